// list_test.cpp: the project list file, the slot table, change tracking, idle closing and the
// deferred project questions.
#include "projtest.h"
#include "doc/doc.h"
#include "symbols/tag.h"
#include "toolbox/dlgalert.h"
#include "toolbox/file.h"
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace {

// The bytes a ".hex" fixture describes: "size N", then "offset: hex bytes" lines; the rest zero.
std::string BytesOfHexFixture(const std::string& path)
{
    // The result starts empty, and a missing fixture gives an empty string: EXPECT_TRUE records
    // the failure but does not return, since an ASSERT cannot be used in a function that returns a
    // value. The caller's size check then stops the test.
    std::string text, bytes;
    EXPECT_TRUE(FReadWholeFile(path, &text)) << path;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // A fresh stream for each line keeps std::hex, set while reading bytes, from reaching the
        // next line's offset. Offsets are therefore decimal and bytes hexadecimal: "260: 43 3A"
        // puts 0x43 at 260 and 0x3A at 261.
        std::istringstream ls(line);
        if (line.rfind("size ", 0) == 0) {
            std::string word;
            size_t cb;
            ls >> word >> cb;
            // The size line has to come before the byte lines, because it replaces the whole
            // buffer with zeros and at() below throws for an offset beyond it.
            bytes.assign(cb, '\0');
            continue;
        }
        size_t off;
        char colon;
        ls >> off >> colon;
        unsigned b;
        // The loop ends when no further hex number can be read, which is the normal end of a line.
        while (ls >> std::hex >> b)
            bytes.at(off++) = (char)b;
    }
    return bytes;
}

// A list file with the given base paths (records in order); false when it could not be made.
bool FMakeList(const std::vector<std::string>& paths)
{
    for (const std::string& p : paths) {
        // Zeroing the record first gives the bytes after the path's terminator a fixed value;
        // snprintf cuts a path longer than 255 bytes.
        ProjListRec rec = {};
        snprintf(rec.szBasePath, 256, "%s", p.c_str());
        if (RnAddProjToList(&rec) < 0)
            return false;
    }
    return true;
}

}  // namespace

using ProjList = ProjTest;

// Adding returns the record's number, counted from 0, and for a path already listed the number of
// the existing record. The third add brings a different flag, so the byte comparison also shows
// whether record 0 was changed by it.
TEST_F(ProjList, RecordsAreWrittenFieldByFieldAsTheFixtureShows)
{
    ProjListRec alpha = {"C:\\Proj\\Alpha", 0}, beta = {"C:\\Proj\\Beta", fprojListImport};
    ProjListRec alphaAgain = {"c:\\proj\\ALPHA", fprojListImport};
    EXPECT_EQ(RnAddProjToList(&alpha), 0);
    EXPECT_EQ(RnAddProjToList(&beta), 1);
    EXPECT_EQ(RnAddProjToList(&alphaAgain), 0) << "the key ignores case; nothing is added";
    std::string bytes;
    ASSERT_TRUE(FReadWholeFile(listPath, &bytes));
    std::string want = BytesOfHexFixture(SzTestData("project\\list2.hex"));
    // The sizes must agree before the loop, which indexes both strings with one counter.
    ASSERT_EQ(bytes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ((uint8_t)bytes[i], (uint8_t)want[i]) << "offset " << i;
}

// A lone "PROJECTS.DB3" becomes the list; with neither file an empty list is made.
TEST_F(ProjList, AnOlderListIsCopiedAndUsedElseAnEmptyOneIsMade)
{
    // The round with the old file runs first, so the next one must delete both files to begin with
    // neither.
    for (bool fOld : {true, false}) {
        DeleteFileW(WszFromUtf8(listPath).c_str());
        std::string oldPath = projectsDir + "\\PROJECTS.DB3";
        DeleteFileW(WszFromUtf8(oldPath).c_str());
        if (fOld) {
            // The list path points at the old name only while the record is added, so the record
            // lands in that file and not in listPath.
            SetProjectListPath(oldPath.c_str());
            ASSERT_TRUE(FMakeList({"C:\\Old\\Gamma"}));
            SetProjectListPath("");
        }
        EnsureProjectList();
        // With neither file present, EnsureProjectList itself creates nothing; the empty list
        // appears only with the lookup or the open that follows, as the last check of the round
        // confirms.
        EXPECT_EQ(FFileExists(listPath), fOld);
        // The buffer is both input and output: a match replaces the bare name with the stored
        // path, a miss leaves it alone.
        char sz[256] = "Gamma";
        EXPECT_EQ(RnProjFromPath(sz), fOld ? 0 : -1) << fOld;
        EXPECT_STREQ(sz, fOld ? "C:\\Old\\Gamma" : "Gamma");
        Hfdb hfdb = HfdbOpenProjectsDb();
        ASSERT_TRUE(hfdb);
        EXPECT_EQ(CRecOfHfdb(hfdb), fOld ? 1 : 0);
        CloseHfdb(hfdb);
        EXPECT_TRUE(FFileExists(listPath));
    }
}

TEST_F(ProjList, ARecordIsFoundByPathWithOrWithoutItsExtensionAndByBareName)
{
    // Two records share the name Alpha, so a bare name has to settle on the lower number while the
    // full path still reaches record 2.
    ASSERT_TRUE(FMakeList({"C:\\Proj\\Alpha", "C:\\Other\\Beta", "C:\\Third\\Alpha"}));
    struct Case {
        const char* in;
        int32_t rn;
        const char* out;   // the text afterwards
    } cases[] = {
        {"C:\\Proj\\Alpha", 0, "C:\\Proj\\Alpha"},
        {"C:\\Proj\\Alpha.corproj", 0, "C:\\Proj\\Alpha"},
        {"c:\\proj\\ALPHA.CORPROJ", 0, "c:\\proj\\ALPHA"},
        {"Alpha", 0, "C:\\Proj\\Alpha"},          // the first record of that name
        {"beta.corproj", 1, "C:\\Other\\Beta"},
        {"C:\\Third\\Alpha", 2, "C:\\Third\\Alpha"},
        {"Delta", -1, "Delta"},
        {"C:\\Proj\\Alph", -1, "C:\\Proj\\Alph"},
    };
    // The lookup writes into its argument, hence the 256-byte copy. A full path loses its
    // extension but keeps the caller's letter case, a bare name becomes the stored path, and a
    // mere prefix such as "C:\Proj\Alph" does not match.
    for (const Case& c : cases) {
        char sz[256];
        strcpy(sz, c.in);
        EXPECT_EQ(RnProjFromPath(sz), c.rn) << c.in;
        EXPECT_STREQ(sz, c.out) << c.in;
    }
    EXPECT_TRUE(FProjectExists("Beta"));
    EXPECT_FALSE(FProjectExists("Delta"));
    // A text past 255 bytes is no project, even one whose first 255 bytes name one.
    std::string full = "C:\\" + std::string(252, 'q');
    // The path is 3 + 252 = 255 bytes, the longest that fits a 256-byte field with its terminator.
    // Adding "\more" makes 260 bytes, which would match this record if the text were cut to 255
    // before comparing.
    ASSERT_TRUE(FMakeList({full}));
    EXPECT_TRUE(FProjectExists(full.c_str()));
    EXPECT_FALSE(FProjectExists((full + "\\more").c_str()));
}

// An unopenable list alerts once per operation; an empty text and the current project's own
// base path are answered without it.
TEST_F(ProjList, AnUnopenableListIsReportedAndNotNeededForTheCurrentProject)
{
    ::CreateDirectoryW(WszFromUtf8(listPath).c_str(), nullptr);   // a folder where the file should be
    TestProject proj(dir.Path(), dir.Path());
    ASSERT_TRUE(proj.FOk());
    // No list can be opened here, so getting 7 back proves that the number came from the open
    // project's own record.
    proj.P()->rnList = 7;
    iprojCurrent = proj.iproj;
    int cShown = CAlertsSuppressedShown();
    char sz[256] = "";
    EXPECT_EQ(RnProjFromPath(sz), -1);
    strcpy(sz, proj.P()->szBasePath);
    EXPECT_EQ(RnProjFromPath(sz), 7);
    EXPECT_EQ(CAlertsSuppressedShown(), cShown) << "the list was not opened";
    strcpy(sz, "Elsewhere");
    EXPECT_EQ(RnProjFromPath(sz), -1);
    // The count rises by exactly one, so the failed open is not reported again within the same
    // lookup.
    EXPECT_EQ(CAlertsSuppressedShown(), cShown + 1);
    EXPECT_EQ(std::string(SzLastSuppressedAlert()),
              "Unable to open or create the project directory file: " + listPath + ".");
    iprojCurrent = -1;
}

// A base path filling its 256 bytes without a terminator is a damaged record: never matched,
// reported, and the records after it still found.
TEST_F(ProjList, ADamagedRecordIsReportedAndNeverUsed)
{
    ASSERT_TRUE(FMakeList({"C:\\Proj\\Alpha", "C:\\Proj\\Beta"}));
    std::string bytes;
    ASSERT_TRUE(FReadWholeFile(listPath, &bytes));
    // This overwrites all 256 bytes of record 0's path, terminator included, from offset 516 to
    // 771. Record 1 stays intact.
    memset(&bytes[512 + 4], 'A', 256);
    ASSERT_TRUE(FWriteWholeFile(listPath, bytes));
    char sz[256] = "Beta";
    EXPECT_EQ(RnProjFromPath(sz), 1);
    // 255 letters and a terminator just fill the buffer. A comparison limited to 255 bytes would
    // take the damaged record for a match.
    strcpy(sz, std::string(255, 'A').c_str());
    // Whatever the first lookup left pending is cleared, so the message checked below belongs to
    // the second one.
    ErcClear();
    EXPECT_EQ(RnProjFromPath(sz), -1);
    EXPECT_EQ(Pending(), "File is corrupted: " + listPath + ".");
}

// Every third byte of a list changed in turn, and cuts: lookups end with an answer, and only a
// record whose own name is intact is found.
TEST_F(ProjList, MutatedAndTruncatedListsNeverHangOrMisread)
{
    ASSERT_TRUE(FMakeList({"C:\\Proj\\Alpha", "C:\\Proj\\Beta"}));
    std::string good;
    ASSERT_TRUE(FReadWholeFile(listPath, &good));
    // The fixed seed gives the same bytes on every run, so a failing offset can be reproduced.
    std::mt19937 rng(39);
    for (size_t i = 0; i < good.size() + 1; i += 3) {
        std::string bad = i < good.size() ? good : good.substr(0, rng() % good.size());
        if (i < good.size())
            bad[i] = (char)(rng() & 0xFF);
        ASSERT_TRUE(FWriteWholeFile(listPath, bad));
        char sz[256] = "Beta";
        int32_t rn = RnProjFromPath(sz);
        std::string found = sz;
        // Only the ending is compared, because a changed byte in the folder part, as in
        // "C:\Prxj\Beta", still leaves a record that is rightly found by its bare name.
        bool fBeta = found.size() >= 5 && found.compare(found.size() - 5, 5, "\\Beta") == 0;
        // Record 0 is never an acceptable answer: Beta is either found as record 1 or not found.
        EXPECT_TRUE(rn == -1 || (rn == 1 && fBeta)) << i << " " << rn << " " << sz;
        // An error left pending by one damaged list must not carry over into the next round.
        ErcClear();
    }
}

using ProjSlots = ProjTest;

// Passing -1 asks for any free slot and fills the table in ascending order; any other number asks
// for that very slot.
TEST_F(ProjSlots, TheFiftyFirstIsRefusedAndTheFiftyStay)
{
    std::vector<int32_t> slots;
    for (int i = 0; i < cProjSlots; ++i)
        slots.push_back(IprojAllocSlot(-1));
    for (int i = 0; i < cProjSlots; ++i)
        ASSERT_EQ(slots[i], i);
    ErcClear();
    EXPECT_EQ(IprojAllocSlot(-1), -1);
    EXPECT_EQ(Pending(), "Too many projects are already open.");
    for (int i = 0; i < cProjSlots; ++i)
        EXPECT_TRUE(PprojOf(i) && (PprojOf(i)->flags & fprojNotOpen)) << i;
    // One slot is freed so that the refusals below cannot come from a full table: 18 is taken,
    // while -2 and cProjSlots lie outside the range.
    FreeProjSlot(17);
    EXPECT_EQ(IprojAllocSlot(18), -1) << "a taken slot";
    for (int32_t iproj : {-2, cProjSlots})
        EXPECT_EQ(IprojAllocSlot(iproj), -1) << iproj << " is no slot, and 17 is free";
    EXPECT_EQ(IprojAllocSlot(17), 17);
    // The slots were taken without a TestProject, so the test gives them back itself.
    for (int i = 0; i < cProjSlots; ++i)
        FreeProjSlot(i);
}

// While held, nothing marks the project or reaches a listener; a read-only project is never
// marked or flushed.
TEST_F(ProjSlots, HeldAndReadOnlyProjectsAreNeitherMarkedNorFlushed)
{
    TestProject proj(dir.Path(), dir.Path());
    ASSERT_TRUE(proj.FOk());
    ProjRec* p = proj.P();
    std::string settings = std::string(p->szBasePath) + ".corproj_settings.xml";
    struct Case {
        const char* what;
        bool fHeld, fReadOnly;
    } cases[] = {{"held", true, false}, {"read-only", false, true}, {"free", false, false}};
    // Each case starts with the dirty flag cleared and sets both conditions anew, so nothing
    // carries over from the case before.
    for (const Case& c : cases) {
        p->flags &= ~fprojDirty;
        p->cHold = c.fHeld;
        p->flags = c.fReadOnly ? p->flags | fprojReadOnly : p->flags & ~fprojReadOnly;
        int32_t cChange = p->cChange;
        int cFlushes = CSdbcFlushes();
        bool fMarks = !c.fHeld && !c.fReadOnly;
        // Each of these two calls adds one to cChange and causes one flush when marking is
        // allowed, hence the expected 2; a held or read-only project gets 0.
        ProjSetDirty(proj.iproj, true);
        NoteProjFileListChanged(proj.iproj);
        EXPECT_EQ((p->flags & fprojDirty) != 0, fMarks) << c.what;
        EXPECT_EQ(p->cChange, cChange + (fMarks ? 2 : 0)) << c.what;
        EXPECT_EQ(CSdbcFlushes(), cFlushes + (fMarks ? 2 : 0)) << c.what;
        // The flag is set directly because ProjSetDirty has no effect in two of the cases, and the
        // flush needs something to write.
        p->flags |= fprojDirty;
        DeleteFileW(WszFromUtf8(settings).c_str());
        // The flush reports success even for a read-only project, where it writes nothing. A held
        // project's settings are written, but it stays dirty.
        EXPECT_TRUE(FFlushProject(proj.iproj)) << c.what;
        EXPECT_EQ(FFileExists(settings), !c.fReadOnly) << c.what;
        EXPECT_EQ((p->flags & fprojDirty) != 0, c.fHeld || c.fReadOnly) << c.what << ": cleared after writing, not while held";
    }
    // Marking the project clean also drops a recorded write error, both its flag and its text.
    ProjSetWriteError(proj.iproj, true, "disk full");
    ProjSetDirty(proj.iproj, false);
    EXPECT_FALSE(p->flags & (fprojDirty | fprojWriteError));
    EXPECT_FALSE(p->szWriteError);
}

// Four projects are protected by their state and two differ only in the time of last use, so the
// two calls with different limits separate the two reasons for staying open.
TEST_F(ProjSlots, IdleClosingKeepsTheCurrentAHeldAndABusyProject)
{
    TestProject current(dir.Path(), dir.Path(), -1, "current"), held(dir.Path(), dir.Path(), -1, "held"),
        batch(dir.Path(), dir.Path(), -1, "batch"), rebuilding(dir.Path(), dir.Path(), -1, "rebuilding"),
        recent(dir.Path(), dir.Path(), -1, "recent"), idle(dir.Path(), dir.Path(), -1, "idle");
    iprojCurrent = current.iproj;
    held.P()->cHold = 1;
    batch.P()->cBatch = 1;
    rebuilding.P()->cRebuild = 1;
    recent.P()->tickLastUse = GetTickCount();
    // Ticks are milliseconds: this use was an hour ago, beyond the half hour (1800000) given to
    // the first call.
    idle.P()->tickLastUse = GetTickCount() - 3600000;
    Doc* pdoc = PdocNew("bound");
    ASSERT_TRUE(pdoc);
    // Closing must reset this index to -1, or the document would go on naming a slot that another
    // project may take.
    pdoc->iproj = idle.iproj;
    CloseIdleProjects(1800000);
    EXPECT_FALSE(PprojOf(idle.iproj));
    EXPECT_EQ(pdoc->iproj, -1) << "its documents are let go";
    for (const TestProject* p : {&current, &held, &batch, &rebuilding, &recent})
        EXPECT_TRUE(PprojOf(p->iproj)) << p->iproj;
    // With a limit of 0 recent use no longer protects a project, but being current, held, in a
    // batch or rebuilding still does.
    CloseIdleProjects(0);
    EXPECT_FALSE(PprojOf(recent.iproj));
    for (const TestProject* p : {&current, &held, &batch, &rebuilding})
        EXPECT_TRUE(PprojOf(p->iproj)) << p->iproj;
    // Lookups in other projects keep a released project open.
    held.P()->cHold = 0;
    // Two uses are matched by the two releases below, so only HoldProjectCloses keeps the project
    // open once the count is used up.
    held.P()->cUse = 2;
    HoldProjectCloses();
    ProjRelease(held.iproj);
    ProjRelease(held.iproj);
    EXPECT_TRUE(PprojOf(held.iproj));
    ReleaseProjectCloses();
    iprojCurrent = -1;
    DocFree(pdoc, false);
}

using ProjQuestions = ProjTest;

namespace {
// A test sets both before installing Answer: cAsked counts the questions that reach it, and answer
// is the button it returns.
int cAsked;
int answer;
int Answer(const char*, int, int)
{
    ++cAsked;
    return answer;
}
}  // namespace

// A question returns 1 only for Yes; fAsked tells a real No from a question that was not shown.
// Both a barred and a declined question stay in the list, which keeps them from being asked again.
TEST_F(ProjQuestions, ADeclinedQuestionIsNotAskedAgainAndABarredOneIsDeferred)
{
    bool fAsked;
    // Alerts are still suppressed here, so the question is stored with its value, 42, instead of
    // being shown.
    EXPECT_EQ(FAskProjQuestion("Rebuild %s?", "Barred", 42, &fAsked), 0);
    EXPECT_FALSE(fAsked);
    ASSERT_EQ(ResumeAlerts(), 0);
    SetAlertAnswerForTest(Answer);
    cAsked = 0;
    answer = IDNO;
    // The name is already listed, so nothing is shown although alerts now work, and the stored 42
    // is not replaced by 1.
    EXPECT_EQ(FAskProjQuestion("Rebuild %s?", "Barred", 1, &fAsked), 0) << "pending from before";
    EXPECT_FALSE(fAsked);
    EXPECT_EQ(FAskProjQuestion("Rebuild %s?", "Declined", 7, &fAsked), 0);
    EXPECT_TRUE(fAsked);
    EXPECT_EQ(FAskProjQuestion("Rebuild %s?", "Declined", 7, &fAsked), 0);
    EXPECT_FALSE(fAsked);
    answer = IDYES;
    EXPECT_EQ(FAskProjQuestion("Rebuild %s?", "Accepted", 7, &fAsked), 1);
    // Only the first "Declined" and "Accepted" reached the answer function.
    EXPECT_EQ(cAsked, 2);
    SetAlertAnswerForTest(nullptr);
    // This balances the ResumeAlerts above.
    SuppressAlerts();
    // The list in name order with the values it was given.
    std::vector<std::pair<std::string, int32_t>> got;
    char sz[256];
    int32_t val;
    // FNextProjQuestion advances i itself, starting from -1, so the loop has no step of its own.
    for (int i = -1; FNextProjQuestion(&i, sz, &val);)
        got.push_back({sz, val});
    // "Declined" carries 0 rather than the 7 it was asked with, and "Accepted" is absent because a
    // Yes leaves no entry.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int32_t>>{{"Barred", 42}, {"Declined", 0}}));
    SetProjQuestionValue("Declined", 5);
    // The lower-case name removes "Barred", so names are matched without regard to case.
    ForgetProjQuestion("barred");
    EXPECT_FALSE(FProjQuestionPending("Barred"));
    std::string longName(300, 'n');
    // Names are cut to 255 bytes when added and when forgotten, so the 300-byte name and its first
    // 255 bytes mean the same entry.
    AddProjQuestion(longName.c_str(), 1);
    EXPECT_TRUE(FProjQuestionPending(longName.substr(0, 255).c_str()));
    ForgetProjQuestion(longName.c_str());
    EXPECT_FALSE(FProjQuestionPending(longName.substr(0, 255).c_str()));
    int i = -1;
    ASSERT_TRUE(FNextProjQuestion(&i, sz, &val));
    EXPECT_EQ(val, 5);
}

TEST_F(ProjQuestions, ParseCacheFolderThatCannotBeMadeIsNeverTriedAgain)
{
    TestProject proj(dir.Path(), dir.Path());
    ASSERT_TRUE(proj.FOk());
    std::string cache = dir / "cache";
    ASSERT_TRUE(FWriteWholeFile(cache, "a file where the folder should be"));
    char sz[256];
    EXPECT_FALSE(FGetProjParseCacheDir(proj.iproj, sz));
    // The obstacle is gone, yet the next call must still fail, because the project remembers the
    // first failure.
    DeleteFileW(WszFromUtf8(cache).c_str());
    EXPECT_FALSE(FGetProjParseCacheDir(proj.iproj, sz));
    EXPECT_FALSE(FFileExists(cache + "\\parse"));
    // The remembered outcome lives in szParseCacheDir; emptying it makes the next call try again
    // and create the folder.
    proj.P()->szParseCacheDir[0] = 0;
    ASSERT_TRUE(FGetProjParseCacheDir(proj.iproj, sz));
    EXPECT_EQ(std::string(sz), cache + "\\parse");
}
