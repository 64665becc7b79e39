// projset_test.cpp: creating, opening (version gates, damage, read-only, busy), renaming,
// deleting and converting a project's file set.
#include "projtest.h"
#include "project/projdb.h"
#include "project/projset.h"
#include "shell/config.h"
#include "doctypes.h"
#include "toolbox/dlgalert.h"
#include "toolbox/file.h"
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

// Fixture for the tests on a project's file set. Its helpers build a closed project, patch words
// in its files on disk, and picture a folder before and after an operation, so a test can show
// that a refused or failed call left the bytes alone.
class ProjSet : public ProjSetTest {
public:
    // Uses the data folder both as source root and as the place of the set, so a file under it can
    // be stored by its short name. Returns the slot, or a negative number with the reason left for
    // Pending().
    int32_t Create(const std::string& name, bool fFragments = true)
    {
        return IprojCreateProjectEx(name.c_str(), data.c_str(), data.c_str(), true, false, true, fFragments);
    }
    // A project of the given files (records only) closed cleanly, its marks cleared.
    void MakeClosed(const std::string& name, const std::vector<std::string>& files, bool fFragments = true)
    {
        // The ASSERTs here end only this helper, not the calling test, so a failed setup is
        // recorded and the test still runs on.
        int32_t iproj = Create(name, fFragments);
        ASSERT_GE(iproj, 0) << Pending();
        for (const std::string& f : files) {
            // The record is filled by hand and no source file is created, so a test can name
            // hundreds of files, or files in folders that do not exist, at little cost.
            FileRec rec;
            InitFileRec(&rec);
            snprintf(rec.szPath, 256, "%s", f.c_str());
            ASSERT_GE(RnAddFileRec(iproj, &rec, -1), 0) << f;
        }
        // Cleared so that any mark a later test finds in the index words was put there by the open
        // under test and not by the adding of the records.
        for (int32_t pos = 0; pos < PprojOf(iproj)->cFiles; ++pos)
            SetProjFileFlagsAt(iproj, pos, 0, 0, 0);
        ProjClose(iproj, false);
        ASSERT_FALSE(PprojOf(iproj));
    }
    // Overwrites 4 bytes of a file of the set.
    void Poke(const std::string& name, const std::string& ext, uint32_t off, uint32_t w)
    {
        // Reads the whole file, changes four bytes and writes it all back. The project must be
        // closed at this point, and the word must lie wholly inside the file, so a Poke never
        // lengthens it.
        std::string bytes, path = Base(name) + ext;
        ASSERT_TRUE(FReadWholeFile(path, &bytes)) << path;
        ASSERT_LE(off + 4, bytes.size()) << path;
        memcpy(&bytes[off], &w, 4);
        ASSERT_TRUE(FWriteWholeFile(path, bytes));
    }
    uint32_t Peek(const std::string& path, uint32_t off)
    {
        std::string bytes;
        // Returned when the file cannot be read or is too short, so that a comparison with an
        // expected word fails instead of matching a zero by chance.
        uint32_t w = 0xDEADBEEF;
        if (FReadWholeFile(path, &bytes) && off + 4 <= bytes.size())
            memcpy(&w, &bytes[off], 4);
        return w;
    }
    // The names of every file under the folder.
    std::vector<std::string> Names(const std::string& folder)
    {
        std::vector<std::string> names;
        // Takes the keys of Snapshot, so the names come sorted, with those in subfolders written
        // as "sub\name".
        for (auto& [name, bytes] : Snapshot(folder))
            names.push_back(name);
        return names;
    }
    // Every file under the folder with its bytes.
    std::map<std::string, std::string> Snapshot(const std::string& folder)
    {
        // Keys are paths relative to the folder. A subfolder adds entries only through the files
        // in it, so an empty one leaves no trace and a test that cares about it must check for it
        // separately. A folder that cannot be listed gives an empty map.
        std::map<std::string, std::string> files;
        WIN32_FIND_DATAW fd;
        HANDLE h = ::FindFirstFileW(WszFromUtf8(folder + "\\*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            return files;
        do {
            std::string name = Utf8FromWsz(fd.cFileName);
            // Both names are directories too, so without this the recursion below would walk the
            // same folder again and again.
            if (name == "." || name == "..")
                continue;
            std::string path = folder + "\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                for (auto& [p, b] : Snapshot(path))
                    files[name + "\\" + p] = b;
            } else {
                // The subscript makes the entry before the read, so a file that cannot be read is
                // still listed, with empty bytes.
                FReadWholeFile(path, &files[name]);
            }
        } while (::FindNextFileW(h, &fd));
        ::FindClose(h);
        return files;
    }
};

}  // namespace

// The whole set is made at once, entered in the list, and reopened from disk; a second open
// shares the slot.
TEST_F(ProjSet, CreateWritesTheSetAndASecondOpenSharesTheSlot)
{
    int32_t iproj = Create("alpha");
    ASSERT_GE(iproj, 0) << Pending();
    EXPECT_EQ(PprojOf(iproj)->cUse, 1);
    std::string base = Base("alpha");
    // The word at offset 0 of each record file is checked against magic and the word at offset 20
    // against cbRec. The remaining files of the set are only checked to exist.
    struct {
        const char* ext;
        uint32_t magic, cbRec;
    } rgrec[] = {{".corproj", 1840, 328}, {".corp_sym", 1813, 180}};
    for (auto& r : rgrec) {
        EXPECT_EQ(Peek(base + r.ext, 0), r.magic) << r.ext;
        EXPECT_EQ(Peek(base + r.ext, 20), r.cbRec) << r.ext;
    }
    for (const char* ext : {".corp_xm", ".corp_xsd", ".corp_xsb", ".corp_xad", ".corp_xab", ".corproj_settings.xml"})
        EXPECT_TRUE(FFileExists(base + ext)) << ext;
    char szList[256];
    snprintf(szList, 256, "%s", base.c_str());
    EXPECT_GE(RnProjFromPath(szList), 0) << "a list row";
    EXPECT_EQ(PprojOf(iproj)->rnList, RnProjFromPath(szList));
    std::string src = dir.Make("data\\one.c", "int one;\r\n");
    ASSERT_TRUE(FAddFileToProj(iproj, src.c_str()));
    // The refusal arrives as a pending error, not as an alert, which is why the list of alerts can
    // still be expected empty at the end of the test.
    EXPECT_EQ(Create("alpha"), -1) << "never made over an open project";
    EXPECT_EQ(Pending(), "Cannot create project " + base + ".\n\n The project is already open.");
    ProjClose(iproj, false);
    ASSERT_FALSE(PprojOf(iproj));
    // An index word holds a record number in the rnFileMask bits and marks in the others. The one
    // file is record 0, so the masked word must be 0, while Peek's fallback value would show that
    // the word was never written.
    EXPECT_EQ(Peek(base + ".corp_xm", 0) & rnFileMask, 0u) << "the index word was written";

    int32_t iproj2 = Open("alpha");
    ASSERT_GE(iproj2, 0) << Pending();
    EXPECT_FALSE(FProjReadOnly(iproj2));
    EXPECT_EQ(CFilesOfProj(iproj2), 1);
    EXPECT_EQ(RnProjFile(iproj2, src.c_str()), 0);
    EXPECT_TRUE(PprojOf(iproj2)->ptixSym && PprojOf(iproj2)->ptixAux);
    // Opening the same base path again returns the same slot and raises cUse from 1 to 2. The
    // first close brings it back to 1 and the project stays open; the second frees the slot.
    EXPECT_EQ(IprojOpenProject(base.c_str(), false), iproj2);
    EXPECT_EQ(PprojOf(iproj2)->cUse, 2);
    ProjClose(iproj2, false);
    EXPECT_TRUE(FProjOpen(iproj2)) << "one close of two uses";
    ProjClose(iproj2, false);
    EXPECT_FALSE(PprojOf(iproj2));
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(alertsSeen.empty()) << alertsSeen.front();
}

// Every file of the set must fit in a path: the longest, the settings file, adds 21 characters.
TEST_F(ProjSet, BasePathsFrom235CharactersAreRefusedAndAMissingDataFolderIsNamed)
{
    // With 234 characters the settings file's path has 234 + 21 = 255, which with the terminating
    // zero just fills a 256-byte buffer. With 235 it would need 257, so the create must be refused
    // before any file is written.
    for (size_t cch : {234u, 235u}) {
        size_t cchName = cch - data.size() - 1;
        // Also catches a data folder that is too long by itself: the unsigned subtraction would
        // then wrap to a huge number, which this limit rejects.
        ASSERT_LT(cchName, 200u);
        std::string name(cchName, 'n');
        int32_t iproj = Create(name);
        if (cch == 234) {
            ASSERT_GE(iproj, 0) << Pending();
            EXPECT_TRUE(FFileExists(Base(name) + ".corproj_settings.xml"));
            ProjClose(iproj, false);
            EXPECT_GE(Open(name), 0) << Pending();
        } else {
            EXPECT_EQ(iproj, -1);
            EXPECT_EQ(Pending(), "File path is too long: " + Base(name) + ".");
            EXPECT_FALSE(FFileExists(Base(name) + ".corproj"));
        }
    }
    // Names outside the basic plane, and a name too long to be a path that must not be cut.
    std::string wide = "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82\xF0\x9F\x98\x80";
    int32_t iproj = Create(wide);
    ASSERT_GE(iproj, 0) << Pending();
    ProjClose(iproj, false);
    EXPECT_TRUE(FFileExists(Base(wide) + ".corp_sym"));
    iproj = Open(wide);
    EXPECT_GE(iproj, 0) << Pending();
    ProjClose(iproj, false);
    std::string tooLong = Base(std::string(300, 'x'));
    EXPECT_EQ(IprojOpenProject(tooLong.c_str(), true), -1);
    EXPECT_EQ(Pending(), "File path is too long: " + tooLong + ".");
    // The folder is named in an alert here, unlike the path errors above, which are left pending.
    std::string missing = dir / "nowhere";
    EXPECT_EQ(IprojCreateProjectEx("p", missing.c_str(), missing.c_str(), true, false, true, true), -1);
    ASSERT_FALSE(alertsSeen.empty());
    EXPECT_EQ(alertsSeen.back(), missing + " is not a valid directory.");
}

// The writer version of ".corproj" decides: refused, asked, or opened.
TEST_F(ProjSet, VersionGatesFromCraftedHeaders)
{
    // One row for each writer version tried. The version is written into a finished project, so
    // nothing but that word differs from a good one.
    struct Case {
        uint32_t ver;
        bool fFragments;
        int cFiles;
        std::vector<std::string> alerts;   // prefixes, in order; "@" stands for the base path
        // A prefix of the error left pending; null means the row does not check it.
        const char* pending;
    };
    // The last two rows share a version and differ by one file: 801 files must ask before the
    // re-index, 800 must not.
    const Case rgcase[] = {
        {0x02FFFFFF, true, 1, {"Unabled to open this old project format: @", "There was an error opening project: \"@\"."}, nullptr},
        {0x03000020, true, 1, {"Unsupported project version: @; it cannot be opened."}, "Unsupported"},
        {0x04000021, true, 1, {"Unsupported project version: @; it cannot be opened."}, "Unsupported"},
        {0x04000040, true, 1, {"@ project needs to be automatically rebuilt"}, "project needs rebuilding."},
        {0x04000052, true, 801, {"@ project needs to be re-indexed"}, "project needs re-indexing."},
        // Up to 800 files the re-index runs unasked and the project opens.
        {0x04000052, true, 800, {}, nullptr},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(testing::Message() << std::hex << c.ver << " files " << std::dec << c.cFiles);
        // The loop variable is a reference into the array, so the subtraction gives the row number
        // and each row gets a project of its own: v0, v1 and so on.
        std::string name = "v" + std::to_string(&c - rgcase);
        std::vector<std::string> files;
        for (int i = 0; i < c.cFiles; ++i)
            files.push_back("f" + std::to_string(i) + ".c");
        MakeClosed(name, files, c.fFragments);
        Poke(name, ".corproj", 4, c.ver);
        // Taken after the Poke, so the crafted version word is part of what a refused open must
        // leave unchanged.
        auto before = Snapshot(data);
        alertsSeen.clear();
        // The one row that opens. The version is read from disk after the close and must by then
        // be the current one, or the next open would re-index again.
        if (c.ver == 0x04000052 && c.cFiles == 800) {
            int32_t iproj = Open(name);
            ASSERT_GE(iproj, 0) << Pending();
            EXPECT_TRUE(alertsSeen.empty());
            ProjClose(iproj, false);
            EXPECT_EQ(Peek(Base(name) + ".corproj", 4), VerProgram) << "re-indexed: no second re-index";
            continue;
        }
        EXPECT_EQ(Open(name), -1);
        ASSERT_EQ(alertsSeen.size(), c.alerts.size());
        for (size_t i = 0; i < c.alerts.size(); ++i) {
            std::string want = c.alerts[i];
            // Each expected text holds exactly one "@". A text without it would make find return
            // npos and replace throw, so a new row must keep the mark.
            want.replace(want.find('@'), 1, Base(name));
            EXPECT_EQ(alertsSeen[i].substr(0, want.size()), want);
        }
        // Compared by prefix, because the full message may go on with details such as the path.
        if (c.pending) {
            EXPECT_EQ(Pending().substr(0, strlen(c.pending)), c.pending);
        }
        EXPECT_EQ(Snapshot(data), before) << "a refused open changes nothing";
        EXPECT_EQ(IprojOpenProject((Base(name) + ".corproj").c_str(), false), -1) << "deferred: no second try";
    }
}

// Before the fragment change a project without fragments opens and reparses its Python and PHP
// Page files; newer writers are read and never written.
TEST_F(ProjSet, OldFragmentlessProjectsMarkTheirLanguagesAndNewerOnesOpenReadOnly)
{
    TestDocType dtDefault, dtPy, dtPhp;
    GetDocType(0, &dtDefault);
    // The two new types differ from the default one in just their file filter and language, so a
    // difference in the marks comes from the language.
    dtPy = dtPhp = dtDefault;
    strcpy(dtPy.szFilter, "*.py");
    dtPy.ilang = ilangPython;
    strcpy(dtPhp.szFilter, "*.php");
    dtPhp.ilang = ilangPhpPage;
    TestDocType rg[] = {dtDefault, dtDefault, dtDefault, dtPy, dtPhp};
    ASSERT_TRUE(FSetDocTypeTable(rg, 5));
    MakeClosed("old", {"a.c", "b.py", "c.php"}, false);
    // The same version as the row in VersionGatesFromCraftedHeaders that asks for a rebuild. That
    // project was made with fragments; this one was made without them, and so it must open.
    Poke("old", ".corproj", 4, 0x04000040);
    int32_t iproj = Open("old");
    ASSERT_GE(iproj, 0) << Pending();
    std::map<std::string, uint32_t> marks;
    for (int32_t pos = 0; pos < 3; ++pos) {
        char sz[256];
        ASSERT_TRUE(GetProjFilePathOfRec(iproj, RnFileOfProjPos(iproj, pos), sz));
        // Skips the data folder and the backslash after it, so the key is the short name, and
        // keeps just the mark bits of the index word. A plain C file gives 0, the two others
        // grfFileNew.
        marks[sz + data.size() + 1] = RgwFileIndex(PprojOf(iproj))[pos] & ~rnFileMask;
    }
    EXPECT_EQ(marks, (std::map<std::string, uint32_t>{
                         {"a.c", 0}, {"b.py", grfFileNew}, {"c.php", grfFileNew}}));
    ProjClose(iproj, false);

    MakeClosed("newer", {"a.c"});
    Poke("newer", ".corproj", 4, 0x05000000);
    auto before = Snapshot(data);
    iproj = Open("newer");
    ASSERT_GE(iproj, 0) << Pending();
    EXPECT_TRUE(FProjReadOnly(iproj));
    // Marked as changed on purpose: a writable project would now have something to save at the
    // close, so the unchanged bytes show that the read-only state is what holds the write back.
    ProjSetDirty(iproj, true);
    ProjClose(iproj, false);
    EXPECT_EQ(Snapshot(data), before) << "no byte changed";
    EXPECT_TRUE(alertsSeen.empty());
}

// A read-only project that needs a re-index stops before anything is made over its files.
TEST_F(ProjSet, AReadOnlyProjectNeedingReindexStopsAndKeepsItsFiles)
{
    MakeClosed("ro", {"a.c"});
    Poke("ro", ".corproj", 4, 0x04000052);
    std::string proj = Base("ro") + ".corproj";
    // With a single file this version would be re-indexed without a question, as in the 800-file
    // case, so the read-only attribute on the project file is what stops the open.
    ASSERT_TRUE(::SetFileAttributesW(WszFromUtf8(proj).c_str(), FILE_ATTRIBUTE_READONLY));
    auto before = Snapshot(data);
    EXPECT_EQ(Open("ro"), -1);
    ASSERT_FALSE(alertsSeen.empty());
    EXPECT_EQ(alertsSeen.front(), "Cannot continue because the project is read-only.\n\n" + Base("ro"));
    EXPECT_EQ(Snapshot(data), before);
    ::SetFileAttributesW(WszFromUtf8(proj).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Damage of every kind is found before use and asks for a rebuild; declined, the project stays
// closed and its files as they were.
TEST_F(ProjSet, DamagedSetsAskToRebuildAndStayClosed)
{
    // A record with nothing wrong in it: a three-letter name, links that all end the chain, and an
    // existing file, record 0. Each symbol row below spoils one field of a copy, so one check at a
    // time is put to the test.
    SymRec symGood = {};
    symGood.cchName = 3;
    memcpy(symGood.rgchName, "one", 3);
    symGood.rnNext = symGood.rnParent = symGood.rnFirstChild = rnChainEnd;
    symGood.rnFile = 0;
    // damage alters the closed set on disk, and answer is the reply to the rebuild question. The
    // fixture is passed in, so a row can use Poke and Base.
    struct Case {
        const char* what;
        std::function<void(ProjSet*, const std::string&)> damage;
        int answer;
    };
    // Turns a change of one field into a damage function: it copies the good record, applies the
    // change and writes the result over symbol record 0, which starts at byte 512. Both captures
    // are by value because the returned function runs long after this call has ended.
    auto symWith = [symGood](std::function<void(SymRec*)> f) {
        return [symGood, f](ProjSet* pt, const std::string& name) {
            SymRec rec = symGood;
            f(&rec);
            std::string bytes, path = pt->Base(name) + ".corp_sym";
            ASSERT_TRUE(FReadWholeFile(path, &bytes));
            // The record goes straight into the file without RnAddRec, and symGood leaves this
            // field 0, so the live mark has to be set by hand. Without it the record would not
            // count as live and the damaged field might not be looked at.
            rec.live = wRecLive;
            memcpy(&bytes[512], &rec, sizeof rec);
            ASSERT_TRUE(FWriteWholeFile(path, bytes));
        };
    };
    // The intact index holds the words 0 and 1 at offsets 0 and 4, for a.c and b.c. So a 5 at
    // offset 4 names a record that is not there, and a 0 repeats the first file. The symbol file
    // has just record 0, which puts a next link of 1 or a first symbol of 9 outside it. A symbol's
    // file number of 2 is past the two file records.
    const Case rgcase[] = {
        {"intact", [](ProjSet*, const std::string&) {}, IDNO},
        {"dirty flag of a killed process", [](ProjSet* pt, const std::string& n) { pt->Poke(n, ".corp_sym", 28, 1); }, IDNO},
        {"short index", [](ProjSet* pt, const std::string& n) {
             // Four bytes are one index word, while the project has two files.
             std::string b, path = pt->Base(n) + ".corp_xm";
             ASSERT_TRUE(FReadWholeFile(path, &b));
             ASSERT_TRUE(FWriteWholeFile(path, b.substr(0, 4)));
         }, IDNO},
        {"word of a dead record", [](ProjSet* pt, const std::string& n) {
             // Records 0 and 1 are the two files, so the freed record added here is number 2:
             // inside the file, yet not in use.
             pt->AddFreedFileRecord(n);
             pt->Poke(n, ".corp_xm", 4, 2);
         }, IDNO},
        {"word outside", [](ProjSet* pt, const std::string& n) { pt->Poke(n, ".corp_xm", 4, 5); }, IDNO},
        {"word twice", [](ProjSet* pt, const std::string& n) { pt->Poke(n, ".corp_xm", 4, 0); }, IDNO},
        {"bit 27", [](ProjSet* pt, const std::string& n) { pt->Poke(n, ".corp_xm", 0, 1u << 27); }, IDNO},
        {"words out of path order", [](ProjSet* pt, const std::string& n) {
             // Both records are still named once each; what is wrong is just that b.c now stands
             // before a.c.
             pt->Poke(n, ".corp_xm", 0, 1);
             pt->Poke(n, ".corp_xm", 4, 0);
         }, IDNO},
        {"first symbol outside", [](ProjSet* pt, const std::string& n) { pt->Poke(n, ".corproj", 512 + 268, 9); }, IDNO},
        {"name of 80", symWith([](SymRec* r) { r->cchName = 80; }), IDNO},
        {"next outside", symWith([](SymRec* r) { r->rnNext = 1; }), IDNO},
        {"child negative", symWith([](SymRec* r) { r->rnFirstChild = -7; }), IDNO},
        {"file outside", symWith([](SymRec* r) { r->rnFile = 2; }), IDNO},
        {"mutated index directory", [](ProjSet* pt, const std::string& n) { pt->Poke(n, ".corp_xsd", 8, 77); }, IDNO},
        {"rebuild accepted", [](ProjSet* pt, const std::string& n) { pt->Poke(n, ".corp_xm", 4, 5); }, IDYES},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.what);
        std::string name = "d" + std::to_string(&c - rgcase);
        MakeClosed(name, {"a.c", "b.c"});
        // One symbol record, the first file's.
        {
            // The symbol file is opened directly, as no project is open at this point. The block
            // closes it again before the damage is done, since the damage functions rewrite whole
            // files.
            Hfdb hfdb = HfdbOpen((Base(name) + ".corp_sym").c_str(), magicSymbolRecs, false, sizeof(SymRec), false);
            ASSERT_TRUE(hfdb);
            SymRec rec = symGood;
            ASSERT_EQ(RnAddRec(hfdb, &rec), 0);
            ASSERT_TRUE(FCommitHfdb(hfdb));
            // A set dirty flag is itself damage, as the killed-process row shows. It must be down
            // in the closed file, or the intact row would fail and the other rows would not prove
            // their own check.
            SetHfdbDirty(hfdb, false);
            CloseHfdb(hfdb);
        }
        c.damage(this, name);
        // Taken after the damage: a declined rebuild must keep even the damaged bytes.
        auto before = Snapshot(data);
        alertsSeen.clear();
        answerYesNo = c.answer;
        int32_t iproj = Open(name);
        // After an accepted rebuild the project must be open and usable, and its last alert must
        // report success. Its files may change, so they are not compared.
        if (c.answer == IDYES) {
            ASSERT_GE(iproj, 0) << Pending();
            EXPECT_EQ(alertsSeen.back(), "Project: " + Base(name) + " has been rebuilt.");
            ProjClose(iproj, false);
            continue;
        }
        if (std::string(c.what) == "intact") {
            ASSERT_GE(iproj, 0) << Pending();
            EXPECT_TRUE(alertsSeen.empty());
            ProjClose(iproj, false);
            continue;
        }
        EXPECT_EQ(iproj, -1);
        // Matters when the check above failed: it frees the slot the project took, so the next row
        // does not start with it open.
        ProjClose(iproj, false);
        // Comparing the whole list also proves that the question is asked once and that no second
        // alert follows it.
        EXPECT_EQ(alertsSeen, (std::vector<std::string>{"Project: " + Base(name) +
                                                        " is corrupted and needs rebuilding.  Do you want to rebuild "
                                                        "it now?"}));
        EXPECT_EQ(Pending(), "File is corrupted: " + Base(name) + ".");
        EXPECT_EQ(Snapshot(data), before);
    }
}

TEST_F(ProjSet, AProjectHeldByAnotherProcessIsBusy)
{
    MakeClosed("held", {"a.c"});
    // Keeps the project file open, as another running instance would, until Release.
    FileHolder holder(Base("held") + ".corproj");
    ASSERT_TRUE(holder.FHeld());
    EXPECT_EQ(Open("held"), -1);
    holder.Release();
    EXPECT_EQ(alertsSeen, (std::vector<std::string>{"Project " + Base("held") +
                                                    " is busy and cannot be opened. Another instance of Corlith may "
                                                    "be modifying it."}));
    // The busy state is told by the alert alone; no error may stay pending to be reported a second
    // time.
    EXPECT_FALSE(FErcPending());

    // A delete while it is held takes nothing: neither its settings nor its list row.
    FileHolder holderAgain(Base("held") + ".corproj");
    ASSERT_TRUE(holderAgain.FHeld());
    // Names and not bytes are compared, because the held file may be unreadable now and readable
    // after the release, which would look like a change.
    auto before = Names(data);
    EXPECT_FALSE(DeleteProjectFiles(Base("held").c_str()));
    EXPECT_EQ(Pending(), Base("held") + ".corproj could not be deleted.");
    holderAgain.Release();
    EXPECT_EQ(Names(data), before);
    char sz[256];
    snprintf(sz, 256, "%s", Base("held").c_str());
    EXPECT_GE(RnProjFromPath(sz), 0) << "its list row";
    EXPECT_GE(Open("held"), 0) << "free again";
}

// A rename copies the set, its side files and its own parse caches; the open project goes on
// with its own files and still flushes and closes.
TEST_F(ProjSet, RenameCopiesTheSetAndTheOldProjectStillFlushesAndCloses)
{
    // The source root lies beside the data folder and not in it, so the last part of the test can
    // tell whether the root is still found from the new folder.
    std::string src = dir / "src";
    ::CreateDirectoryW(WszFromUtf8(src).c_str(), nullptr);
    std::string a = dir.Make("src\\a.c", "int a;\r\n"), b = dir.Make("src\\b.c", "int b;\r\n");
    int32_t iproj = IprojCreateProjectEx("old", src.c_str(), data.c_str(), true, false, true, true);
    ASSERT_GE(iproj, 0) << Pending();
    ASSERT_TRUE(FAddFileToProj(iproj, a.c_str()));
    char szCache[256];
    ASSERT_TRUE(FGetFileParseCachePath(iproj, RnProjFile(iproj, a.c_str()), szCache));
    // Any text will do, since the rename has only to copy the file byte for byte.
    ASSERT_TRUE(FWriteWholeFile(szCache, "cache of a"));
    dir.Make("data\\old.bookmarks.xml", "<b/>");
    std::string to = dir / "to";
    ::CreateDirectoryW(WszFromUtf8(to).c_str(), nullptr);

    // The same path in capitals is still the project's own name, as file names ignore case on
    // Windows. The call returns false but leaves no error.
    EXPECT_FALSE(FRenameProject(iproj, (Base("OLD") + ".corproj").c_str())) << "its own name";
    EXPECT_FALSE(FErcPending());
    EXPECT_FALSE(FRenameProject(iproj, (dir / "none\\new").c_str()));
    EXPECT_EQ(Pending(), "Directory does not exist: " + dir / "none");
    int32_t iprojOther = Create("other");
    ASSERT_GE(iprojOther, 0);
    // A project that is open cannot be renamed over, even when given by its base path without the
    // extension.
    EXPECT_FALSE(FRenameProject(iproj, Base("other").c_str()));
    EXPECT_EQ(Pending(), "Cannot rename project to " + Base("other") + ".\n\n The project is already open.");
    ProjClose(iprojOther, false);

    ASSERT_TRUE(FRenameProject(iproj, (to + "\\new.corproj").c_str())) << Pending();
    for (const char* ext : {".corproj", ".corp_sym", ".corp_xm", ".corp_xsd", ".corp_xsb", ".corp_xad", ".corp_xab",
                            ".corproj_settings.xml", ".bookmarks.xml"})
        EXPECT_TRUE(FFileExists(to + "\\new" + ext)) << ext;
    std::string copied;
    // Cutting off the data folder leaves the rest of the cache path with its leading backslash, so
    // the copy is expected at the same relative place under the new folder.
    EXPECT_TRUE(FReadWholeFile(to + std::string(szCache).substr(data.size()), &copied));
    EXPECT_EQ(copied, "cache of a");
    EXPECT_STREQ(PprojOf(iproj)->szBasePath, Base("old").c_str()) << "the open record keeps its path";
    // Added after the rename to see which set receives it: the old one must then hold two files
    // and the new copy still one.
    ASSERT_TRUE(FAddFileToProj(iproj, b.c_str()));
    EXPECT_TRUE(FFlushProject(iproj));
    ProjClose(iproj, false);

    int32_t iprojOld = Open("old");
    ASSERT_GE(iprojOld, 0) << Pending();
    EXPECT_EQ(CFilesOfProj(iprojOld), 2) << "the old set took the later change";
    ProjClose(iprojOld, false);
    int32_t iprojNew = IprojOpenProject((to + "\\new").c_str(), true);
    ASSERT_GE(iprojNew, 0) << Pending();
    EXPECT_EQ(CFilesOfProj(iprojNew), 1);
    char szRoot[256];
    GetProjSourceDir(iprojNew, szRoot);
    EXPECT_EQ(std::string(szRoot), src) << "the root, stored relative to the new folder, is the same";
    EXPECT_EQ(RnProjFile(iprojNew, a.c_str()), 0);
    ProjClose(iprojNew, false);
    EXPECT_TRUE(alertsSeen.empty());
}

// A rename that fails part way takes away what it copied and nothing that was there before: the
// new name stays free for the next try.
TEST_F(ProjSet, AFailedRenameLeavesNothingAtTheNewName)
{
    int32_t iproj = Create("old");
    ASSERT_GE(iproj, 0) << Pending();
    ASSERT_TRUE(FAddFileToProj(iproj, dir.Make("data\\a.c", "int a;\r\n").c_str()));
    dir.Make("data\\old.bookmarks.xml", "<b/>");
    std::string to = dir / "to";
    ::CreateDirectoryW(WszFromUtf8(to).c_str(), nullptr);
    // This file already belongs to the new name but not to the project, so the clean-up after the
    // failure must not take it for one of its own copies.
    dir.Make("to\\new.snippets.xml", "<mine/>");
    // The bookmarks cannot be copied onto a folder.
    ::CreateDirectoryW(WszFromUtf8(to + "\\new.bookmarks.xml").c_str(), nullptr);
    auto before = Snapshot(to);

    EXPECT_FALSE(FRenameProject(iproj, (to + "\\new").c_str()));
    // The folder that blocks the copy is empty and so does not show in Names or Snapshot. It gets
    // its own check below.
    EXPECT_EQ(Names(to), (std::vector<std::string>{"new.snippets.xml"}));
    EXPECT_EQ(Snapshot(to), before);
    EXPECT_TRUE(FDirExists((to + "\\new.bookmarks.xml").c_str()));
    ErcClear();

    ::RemoveDirectoryW(WszFromUtf8(to + "\\new.bookmarks.xml").c_str());
    // Works once the blocking folder is gone. The snippets file that is still there must not count
    // as the name being taken.
    ASSERT_TRUE(FRenameProject(iproj, (to + "\\new").c_str())) << Pending();
    ProjClose(iproj, false);
    int32_t iprojNew = IprojOpenProject((to + "\\new").c_str(), true);
    ASSERT_GE(iprojNew, 0) << Pending();
    EXPECT_EQ(CFilesOfProj(iprojNew), 1);
    ProjClose(iprojNew, false);
}

// "cache" is the folder's, shared by its projects, and may be a source folder: a delete takes
// only the project's set and its own files' parse caches.
TEST_F(ProjSet, DeleteSparesACacheSourceFolderAndAnotherProjectsCaches)
{
    ::CreateDirectoryW(WszFromUtf8(data + "\\cache").c_str(), nullptr);
    // A user's source file inside the folder that also holds the parse caches: a delete that
    // removed the whole folder would destroy it.
    std::string userFile = dir.Make("data\\cache\\main.c", "int main;\r\n");
    std::string mine = dir.Make("data\\mine.c", "int mine;\r\n"), theirs = dir.Make("data\\theirs.c", "int t;\r\n");
    std::map<std::string, std::string> caches;
    // "kept" holds mine too: that cache is both projects'.
    const std::vector<std::pair<std::string, std::vector<std::string>>> rgproj = {{"gone", {mine, userFile}},
                                                                                   {"kept", {theirs, mine}}};
    for (auto& [name, files] : rgproj) {
        int32_t iproj = Create(name);
        ASSERT_GE(iproj, 0) << Pending();
        for (const std::string& f : files) {
            ASSERT_TRUE(FAddFileToProj(iproj, f.c_str()));
            char sz[256];
            ASSERT_TRUE(FGetFileParseCachePath(iproj, RnProjFile(iproj, f.c_str()), sz));
            // The project's name is the content. For mine.c both projects write to the same path,
            // and "kept" comes second, so its text is what must survive the delete.
            ASSERT_TRUE(FWriteWholeFile(sz, name));
            caches[name + f] = sz;
        }
        ProjClose(iproj, false);
    }
    ASSERT_NE(caches["gone" + mine], caches["kept" + theirs]);
    dir.Make("data\\gone.snippets.xml", "<s/>");
    auto before = Snapshot(data);

    DeleteProjectFiles((Base("gone") + ".corproj").c_str());
    char sz[256];
    snprintf(sz, 256, "%s", Base("gone").c_str());
    EXPECT_EQ(RnProjFromPath(sz), -1) << "its list row";
    snprintf(sz, 256, "%s", Base("kept").c_str());
    EXPECT_GE(RnProjFromPath(sz), 0);
    auto after = Snapshot(data);
    std::vector<std::string> removed;
    // Sorts the earlier files into removed ones and ones that must be unchanged.
    for (auto& [p, bytes] : before) {
        auto it = after.find(p);
        if (it == after.end())
            removed.push_back(p);
        else
            EXPECT_EQ(it->second, bytes) << p;
    }
    // Proves that the delete created nothing: one new file would make the sum one larger than
    // before.
    EXPECT_EQ(after.size() + removed.size(), before.size());
    std::vector<std::string> want = {"gone.corp_sym", "gone.corp_xab", "gone.corp_xad", "gone.corp_xm",
                                     "gone.corp_xsb", "gone.corp_xsd", "gone.corproj", "gone.corproj_settings.xml"};
    // The deleted project's own cache went, the shared one and "kept"'s stayed.
    ASSERT_EQ(caches["gone" + mine], caches["kept" + mine]);
    // Snapshot keys have no data folder in front, so it is cut off together with the backslash.
    // The name is appended out of order, hence the sort before the comparison.
    want.push_back(caches["gone" + userFile].substr(data.size() + 1));
    std::sort(want.begin(), want.end());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, want);
    EXPECT_TRUE(FFileExists(userFile));
    // The snippets share the project's base name but are the user's own text, so they outlive the
    // project.
    EXPECT_TRUE(FFileExists(Base("gone") + ".snippets.xml"));
}

// An earlier-release project converts into a project of its name in the projects folder, with
// its options and files.
TEST_F(ProjSet, AnEarlierReleaseProjectConverts)
{
    std::string old = dir / "old";
    ::CreateDirectoryW(WszFromUtf8(old).c_str(), nullptr);
    ::CreateDirectoryW(WszFromUtf8(old + "\\src").c_str(), nullptr);
    std::string rel = dir.Make("old\\src\\rel.c", "int r;\r\n"), abs = dir.Make("elsewhere.c", "int e;\r\n");
    {
        // Builds the old project file with 312-byte records that have the path at offset 4 and
        // zeros elsewhere. One path is relative to the source root and one is full, so both forms
        // must be resolved.
        Hfdb hfdb = HfdbOpen((old + "\\legacy.PR").c_str(), magicEarlierProject, true, 312, false);
        ASSERT_TRUE(hfdb);
        for (const std::string& p : {std::string("rel.c"), abs}) {
            uint8_t rgb[312] = {};
            memcpy(rgb + 4, p.c_str(), p.size());
            ASSERT_GE(RnAddRec(hfdb, rgb), 0);
        }
        ASSERT_TRUE(FCommitHfdb(hfdb));
        CloseHfdb(hfdb);
    }
    std::string po(672, '\0');
    // Writes one word into the options in memory. It refers to po itself, so the later call can
    // spoil a single word of the same, otherwise good, options.
    auto put = [&](size_t off, uint32_t w) { memcpy(&po[off], &w, 4); };
    put(0, 5937);
    put(4, 0x03000060);
    put(8, 0x03000000);
    // The sum is 1 + 16 + 33554432 = 0x02000011. The converted settings must show these three
    // options on and IndexFragments off.
    put(140, (1u << 0) | (1u << 4) | (1u << 25));   // global configuration, locals, members
    // A relative source root, taken from the folder of the old project; after the conversion it
    // must come out as the full path of old\src.
    memcpy(&po[160], "src", 3);
    ASSERT_TRUE(FWriteWholeFile(old + "\\legacy.PO", po));

    // Declining must leave no project behind, so the same file can be converted by the second
    // call.
    answerYesNo = IDNO;
    EXPECT_EQ(IprojOpenProject((old + "\\legacy.PR").c_str(), true), -1) << "declined";
    EXPECT_FALSE(FFileExists(projectsDir + "\\legacy\\legacy.corproj"));
    answerYesNo = IDYES;
    alertsSeen.clear();
    int32_t iproj = IprojOpenProject((old + "\\legacy.PR").c_str(), true);
    ASSERT_GE(iproj, 0) << Pending();
    ASSERT_EQ(alertsSeen.size(), 2u);
    EXPECT_EQ(alertsSeen[0].substr(0, 30), "Do you want to convert project");
    EXPECT_EQ(alertsSeen[1], "The project has been converted successfully.");
    char sz[256];
    GetProjBasePath(iproj, sz);
    // The new project gets a subfolder of its own name, which is why the name appears twice.
    EXPECT_EQ(std::string(sz), projectsDir + "\\legacy\\legacy");
    GetProjSourceDir(iproj, sz);
    EXPECT_EQ(std::string(sz), old + "\\src");
    const ProjSettings& s = PprojOf(iproj)->settings;
    EXPECT_EQ(std::vector<int>({s.GlobalConfiguration, s.LocalsInDb, s.IndexMembers, s.IndexFragments}),
              std::vector<int>({1, 1, 1, 0}));
    EXPECT_EQ(CFilesOfProj(iproj), 2);
    EXPECT_GE(RnProjFile(iproj, rel.c_str()), 0);
    EXPECT_GE(RnProjFile(iproj, abs.c_str()), 0);
    ProjClose(iproj, false);

    // A damaged options file converts nothing.
    put(0, 5938);
    // Just the first word is wrong, 5938 in place of 5937, and the project file is a plain copy of
    // the good one, so the failure can come only from the options.
    ASSERT_TRUE(FWriteWholeFile(old + "\\broken.PO", po));
    ASSERT_TRUE(::CopyFileW(WszFromUtf8(old + "\\legacy.PR").c_str(), WszFromUtf8(old + "\\broken.PR").c_str(), FALSE));
    alertsSeen.clear();
    EXPECT_EQ(IprojOpenProject((old + "\\broken.PR").c_str(), true), -1);
    // First the question, again answered with yes, then the bad file, then the outcome.
    ASSERT_EQ(alertsSeen.size(), 3u);
    EXPECT_EQ(alertsSeen[1], "Invalid Project Options file: " + old + "\\broken.PO");
    EXPECT_EQ(alertsSeen[2], "There was an error converting the project. The project has not been created.");
    EXPECT_FALSE(FFileExists(projectsDir + "\\broken\\broken.corproj"));
}

// An import project is made where there was none, with its own source root and options.
TEST_F(ProjSet, AnImportProjectIsMadeWithItsRootAndOptions)
{
    std::string lib = dir / "lib";
    ::CreateDirectoryW(WszFromUtf8(lib).c_str(), nullptr);
    ASSERT_TRUE(FMakeImportProject(Base("imp").c_str(), lib.c_str()));
    int32_t iproj = Open("imp");
    ASSERT_GE(iproj, 0) << Pending();
    char sz[256];
    GetProjSourceDir(iproj, sz);
    EXPECT_EQ(std::string(sz), lib);
    const ProjSettings& s = PprojOf(iproj)->settings;
    // Compared as lists so that a failure prints the four options together.
    EXPECT_EQ(std::vector<int>({s.IsImportProject, s.IndexMembers, s.IndexFragments, s.LocalsInDb}),
              std::vector<int>({1, 1, 0, 1}));
    EXPECT_TRUE(FProjIsImport(iproj));
    ProjClose(iproj, false);
}

// A new root rewrites every stored path and keeps the index in path order.
TEST_F(ProjSet, ANewSourceRootRewritesTheStoredPaths)
{
    ::CreateDirectoryW(WszFromUtf8(data + "\\sub").c_str(), nullptr);
    // One file lies inside the new root and one outside it. Before the change both are under the
    // root, which is the data folder.
    std::string a = dir.Make("data\\sub\\z.c", "z\r\n"), b = dir.Make("data\\a.c", "a\r\n");
    int32_t iproj = Create("root");
    ASSERT_GE(iproj, 0);
    ASSERT_TRUE(FAddFileToProj(iproj, a.c_str()));
    ASSERT_TRUE(FAddFileToProj(iproj, b.c_str()));
    // With the root moved down to data\sub, z.c shortens to its bare name, while a.c is no longer
    // under the root and needs its full path. The files are then still found by their full names,
    // so search order and stored paths agree.
    ChangeProjSourceDir(iproj, (data + "\\sub").c_str());
    std::vector<std::string> stored;
    for (int32_t pos = 0; pos < CFilesOfProj(iproj); ++pos) {
        FileRec rec;
        ASSERT_TRUE(FReadFileRec(iproj, RnFileOfProjPos(iproj, pos), &rec));
        stored.push_back(rec.szPath);
    }
    EXPECT_EQ(stored, (std::vector<std::string>{b, "z.c"})) << "an outside file keeps its full path";
    EXPECT_GE(RnProjFile(iproj, a.c_str()), 0);
    EXPECT_GE(RnProjFile(iproj, b.c_str()), 0);
}

// An allocation failing anywhere in a create or an open leaves no slot, no open record file and
// no half-made set; the project opens cleanly afterwards.
TEST_F(ProjSet, FailedAllocationsInCreateAndOpenLeaveNothingBehind)
{
    // Counted before the first run, so handles that were already open are not taken for leaks.
    int cHfdb = CHfdbOpen();
    // Runs op with the allocations failing from every point up to 40, then further apart, until
    // it passes; after each run nothing may stay open. The failed runs' count.
    auto failing = [&](std::function<int32_t(int)> op, std::function<void(int)> checkFailed) {
        int cFailed = 0;
        // Steps by one up to 40, then by an eighth: 40, 45, 50, 56 and so on. Early failures are
        // tried one by one, and a long operation still ends in a reasonable number of runs.
        for (int n = 0; n < 20000; n = n < 40 ? n + 1 : n + n / 8) {
            SetHeapFailCountdown(n, 1000000);
            int32_t iproj = op(n);
            // Switched off before the checks, because they build strings and would otherwise hit
            // the failing heap themselves.
            SetHeapFailCountdown(0, 0);
            FHeapReserve();
            ErcClear();
            if (iproj >= 0)
                ProjClose(iproj, false);
            else
                checkFailed(n);
            // Checked after a passed run too, once its project is closed, so a leak on the good
            // path is found as well.
            EXPECT_EQ(CHfdbOpen(), cHfdb) << n;
            for (int32_t i = 0; i < cProjSlots; ++i)
                EXPECT_FALSE(PprojOf(i)) << n;
            if (iproj >= 0)
                return cFailed;
            ++cFailed;
        }
        ADD_FAILURE() << "never passed";
        return cFailed;
    };
    // A name for each run, so files left by one failed create cannot be mistaken for those of the
    // next.
    auto name = [](int n) { return "c" + std::to_string(n); };
    EXPECT_GT(failing([&](int n) { return Create(name(n)); },
                      [&](int n) {
                          EXPECT_FALSE(FFileExists(Base(name(n)) + ".corproj")) << n;
                          EXPECT_FALSE(FFileExists(Base(name(n)) + ".corp_xsd")) << n;
                      }),
              10);
    MakeClosed("o", {"a.c", "b.c"});
    // More than ten failed runs are required, to show that the failures really struck inside the
    // operation. The same project is used throughout, so damage done by any failed open would show
    // in the clean open below.
    EXPECT_GT(failing([&](int) { return Open("o"); }, [](int) {}), 10);
    alertsSeen.clear();
    int32_t iproj = Open("o");
    ASSERT_GE(iproj, 0) << Pending();
    EXPECT_EQ(CFilesOfProj(iproj), 2);
    EXPECT_TRUE(alertsSeen.empty()) << "no damage was left";
    ProjClose(iproj, false);
    DeleteProjectFiles(Base("o").c_str());
    EXPECT_FALSE(FFileExists(Base("o") + ".corp_xm")) << "no handle left open";
}

// Random damage to any file of the set never crashes or hangs an open: the project either opens
// or stays closed with nothing left open, and a project that opened closes again.
TEST_F(ProjSet, MutatedSetsNeverCrashAnOpen)
{
    SuppressAlerts();
    MakeClosed("m", {"a.c", "b.c", "sub\\c.c"});
    const char* const rgext[] = {".corproj", ".corp_sym", ".corp_xm", ".corp_xsd", ".corp_xad"};
    std::map<std::string, std::string> pristine;
    for (const char* ext : rgext)
        ASSERT_TRUE(FReadWholeFile(Base("m") + ext, &pristine[ext]));
    // The fixed seed gives the same damage in every run, so a failing iteration number can be
    // repeated.
    std::mt19937 rng(40);
    int cHfdb = CHfdbOpen();
    for (int iter = 0; iter < 120; ++iter) {
        // The five files are written again from their good bytes each time, so damage does not
        // pile up. The iteration number picks the one to damage: 120 iterations give each of them
        // 24 turns.
        for (auto& [ext, bytes] : pristine) {
            std::string b = bytes;
            if (ext == rgext[iter % 5]) {
                // Changes one to four bytes at random places; a new byte may happen to equal the
                // old one. About one time in five the file is also cut, to any length from nothing
                // to its full size.
                int cFlips = 1 + (int)(rng() % 4);
                for (int k = 0; k < cFlips && !b.empty(); ++k)
                    b[rng() % b.size()] = (char)rng();
                if (rng() % 5 == 0)
                    b.resize(rng() % (b.size() + 1));
            }
            ASSERT_TRUE(FWriteWholeFile(Base("m") + ext, b));
        }
        int32_t iproj = IprojOpenProject(Base("m").c_str(), true);
        ErcClear();
        if (iproj >= 0) {
            // Damage may lose files from the index but must never make the project claim more than
            // the three it was made with.
            EXPECT_LE(CFilesOfProj(iproj), 3) << iter;
            ProjClose(iproj, false);
        }
        EXPECT_EQ(CHfdbOpen(), cHfdb) << iter;
    }
    ResumeAlerts();
}
