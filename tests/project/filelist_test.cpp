// filelist_test.cpp: file lists of projects and directories with their sort orders, and the
// file-name tables with the cached project table.
#include "projtest.h"
#include "project/lif.h"
#include "project/stbfile.h"
#include "toolbox/file.h"
#include "toolbox/stb.h"
#include "toolbox/util.h"
#include <cstring>
#include <vector>
#include "doctypes.h"

namespace {

// Rows are read in the list's present order, so comparing the result with a literal vector checks
// both the contents and the sort. Project lists give full paths here, directory lists give names
// relative to the folder.
std::vector<std::string> Names(const Lif* plif)
{
    std::vector<std::string> names;
    for (int row = 0; row < CLif(plif); ++row)
        names.push_back(SzOfLifRow(plif, row));
    return names;
}

// Pairs each name with its value, since the value tells the kinds of entry apart: in the tables
// below -2 marks a folder and -1 a file named by its text, while a project file has an empty name
// and a value from 0 up.
std::vector<std::pair<std::string, int32_t>> Entries(const HeapBlock* hstb)
{
    std::vector<std::pair<std::string, int32_t>> entries;
    for (int i = 0; i < CStb(hstb); ++i) {
        char sz[256];
        int32_t val;
        GetStbSzAndValue(hstb, i, sz, &val);
        entries.emplace_back(sz, val);
    }
    return entries;
}

// Sets a file's or folder's write time (in 100 ns units past a fixed date).
void SetWriteTime(const std::string& path, uint64_t t)
{
    // Opening a folder with CreateFileW needs FILE_FLAG_BACKUP_SEMANTICS; without it the calls for
    // sub1 and sub2 would fail. OPEN_EXISTING makes a mistyped path fail instead of creating an
    // empty file.
    HANDLE h = ::CreateFileW(WszFromUtf8(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A fatal assertion leaves only this helper. The calling test is marked as failed but runs on.
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    // One step of t is a whole second, 10,000,000 units of 100 ns. For t = 7 the time is the base
    // plus 70,000,000, the number the stored record is checked against further down.
    uint64_t ft = 130000000000000000ull + t * 10000000ull;
    FILETIME fileTime = {(DWORD)ft, (DWORD)(ft >> 32)};
    EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &fileTime));
    ::CloseHandle(h);
}

// Gives each test an open project rooted in a temporary folder, a small table of document types,
// and a way back from the process-wide state that the tests change: the current directory, the
// type table and the file list cache.
class FileLists : public ProjTest {
protected:
    void SetUp() override
    {
        ProjTest::SetUp();
        // Saved before the first assertion, because TearDown runs even when SetUp fails and would
        // otherwise restore an unset buffer.
        GetCurDir(szDirBefore);
        root = dir / "root";
        ::CreateDirectoryW(WszFromUtf8(root).c_str(), nullptr);
        ::CreateDirectoryW(WszFromUtf8(root + "\\sub").c_str(), nullptr);
        proj = std::make_unique<TestProject>(dir.Path(), root);
        ASSERT_TRUE(proj->FOk());
        TestDocType dtDefault, dtC;
        GetDocType(0, &dtDefault);
        // Starting from a copy of the default type gives the fields not set here valid values.
        dtC = dtDefault;
        strcpy(dtC.szName, "C");
        strcpy(dtC.szFilter, "*.c;*.h");
        // Only the last entry gets the *.c and *.h patterns, which makes those the known types.
        // Directory lists and tables with an empty spec therefore show a.c and c.h but not
        // notes.txt or z.txt.
        TestDocType rg[] = {dtDefault, dtDefault, dtDefault, dtC};
        ASSERT_TRUE(FSetDocTypeTable(rg, 4));
    }
    void TearDown() override
    {
        // The cache goes first, while the project it was built from is still open.
        DropFileListCache();
        // Windows does not remove a folder that is a process's current directory, so this has to
        // come before the base class cleans up.
        FSetCurDir(szDirBefore);
        FSetDocTypeTable(nullptr, 0);
        proj.reset();
        ProjTest::TearDown();
    }
    int32_t I() const { return proj->iproj; }
    // A folder of three files and two subfolders with known sizes and times.
    std::string MakeSortFolder()
    {
        std::string d = dir / "sorts";
        ::CreateDirectoryW(WszFromUtf8(d).c_str(), nullptr);
        // b.c and c.h are both 5 bytes long, so the size orders have a tie that the name must
        // settle. The times 3, 1, 2 differ from both the name order and the size order, so sorting
        // by the wrong key shows.
        struct {
            const char* name;
            const char* text;
            uint64_t t;
        } rgfile[] = {{"a.c", "1", 3}, {"b.c", "22222", 1}, {"c.h", "33333", 2}};
        for (const auto& f : rgfile) {
            dir.Make(std::string("sorts\\") + f.name, f.text);
            // The time is set after the file is written, since writing would replace it with the
            // current time.
            SetWriteTime(d + "\\" + f.name, f.t);
        }
        for (const auto& [name, t] : {std::pair{"sub1", 5}, std::pair{"sub2", 4}}) {
            ::CreateDirectoryW(WszFromUtf8(d + "\\" + name).c_str(), nullptr);
            SetWriteTime(d + "\\" + name, t);
        }
        return d;
    }
    char szDirBefore[256];
    std::string root;
    std::unique_ptr<TestProject> proj;
};

}  // namespace

TEST_F(FileLists, AProjectWithoutFilesGivesAnEmptyListNotNull)
{
    // The arguments after the spec are the project, whether an interrupt may stop the listing,
    // whether to sort by name, and an optional filter.
    Lif* plif = HlifProjectFileList("", I(), false, false, nullptr);
    ASSERT_TRUE(plif);
    EXPECT_EQ(CLif(plif), 0);
    EXPECT_EQ(plif->iproj, I());
    FreeLif(plif);
    // Null is kept for failure, so a caller can tell "no project" from "no files".
    EXPECT_EQ(HlifProjectFileList("", -1, false, false, nullptr), nullptr) << "no project";
}

// A record that does not know its size learns it from the disk once: the next list reads the
// record, even when the file has grown since.
TEST_F(FileLists, ARecordOfSizeZeroIsLookedUpOnDiskOnceAndStored)
{
    std::string a = dir.Make("root\\a.c", "abc");
    // The time is fixed before the list is built, because that first listing copies both size and
    // time from the disk into the record.
    SetWriteTime(a, 7);
    int32_t rn = proj->Add(a);
    ASSERT_GE(rn, 0);
    Lif* plif = HlifProjectFileList("", I(), false, false, nullptr);
    ASSERT_TRUE(plif);
    ASSERT_EQ(CLif(plif), 1);
    LifEntry e;
    GetLifEntry(plif, 0, &e);
    EXPECT_EQ(e.cb, 3u);
    EXPECT_EQ(e.flags, flifProjFile);
    EXPECT_EQ(e.rn, rn);
    EXPECT_EQ(std::string(SzOfLifRow(plif, 0)), a);
    FreeLif(plif);
    // Reading the record back shows that the listing stored what it found, and did not just fill
    // in its own entry.
    FileRec rec;
    ASSERT_TRUE(FReadFileRec(I(), rn, &rec));
    EXPECT_EQ(rec.cb, 3u);
    EXPECT_EQ(rec.ftWrite, 130000000000000000ull + 70000000ull);

    // The file grows from 3 to 8 bytes. The record's size is no longer 0, so the disk is not asked
    // again and the entry still says 3.
    ASSERT_TRUE(FWriteWholeFile(a, "abcdefgh"));
    plif = HlifProjectFileList("", I(), false, false, nullptr);
    GetLifEntry(plif, 0, &e);
    EXPECT_EQ(e.cb, 3u) << "the stored size, not the disk's";
    FreeLif(plif);
}

// A missing file of unknown size stays unknown: nothing is written into its record.
TEST_F(FileLists, AMissingFileOfUnknownSizeListsAsZeroAndIsNotStored)
{
    // The path is added without the file being created; a record does not need its file to exist.
    int32_t rn = proj->Add(root + "\\gone.c");
    Lif* plif = HlifProjectFileList("", I(), false, false, nullptr);
    ASSERT_EQ(CLif(plif), 1);
    LifEntry e;
    GetLifEntry(plif, 0, &e);
    EXPECT_EQ(e.cb, 0u);
    EXPECT_EQ(e.ftWrite, 0u);
    FreeLif(plif);
    // The size is still 0 in the record, so the next listing looks at the disk again and finds the
    // 4 bytes of "back". Had the failed lookup been stored as final, this would stay 0.
    dir.Make("root\\gone.c", "back");
    plif = HlifProjectFileList("", I(), false, false, nullptr);
    GetLifEntry(plif, 0, &e);
    EXPECT_EQ(e.cb, 4u) << "learnt once it exists";
    FreeLif(plif);
    FileRec rec;
    ASSERT_TRUE(FReadFileRec(I(), rn, &rec));
    EXPECT_EQ(rec.cb, 4u);
}

TEST_F(FileLists, PatternsFiltersAndNameSortedProjectLists)
{
    for (const char* f : {"root\\z.c", "root\\sub\\m.c", "root\\b.h", "root\\a.txt"})
        ASSERT_GE(proj->Add(dir.Make(f, "x")), 0);
    // A space separates the patterns, and a.txt matches neither. The name sort works on full
    // paths, which puts sub\m.c between b.h and z.c although it was added second.
    Lif* plif = HlifProjectFileList("*.c *.h", I(), false, true, nullptr);
    EXPECT_EQ(Names(plif), (std::vector<std::string>{root + "\\b.h", root + "\\sub\\m.c", root + "\\z.c"}));
    // The lookup ignores case: SUB\M.C finds row 1. A file that is in the project but not in this
    // list gives -1.
    EXPECT_EQ(RowOfFileListName(plif, (root + "\\SUB\\M.C").c_str()), 1);
    EXPECT_EQ(RowOfFileListName(plif, (root + "\\a.txt").c_str()), -1);
    int32_t rnZ = RnProjFile(I(), (root + "\\z.c").c_str());
    // Row and record number convert both ways: z.c is row 2 of rows 0 to 2, and row 3 lies past
    // the end and gives -1.
    EXPECT_EQ(RowOfFileListRecord(plif, rnZ), 2);
    EXPECT_EQ(RnOfFileListRow(plif, 2), rnZ);
    EXPECT_EQ(RnOfFileListRow(plif, 3), -1);
    char sz[256];
    GetFileListRelPath(plif, 1, sz);
    EXPECT_STREQ(sz, "m.c (sub)");
    FreeLif(plif);
    plif = HlifProjectFileList("", I(), false, false,
                               [](const LifEntry*, const char* szName) { return strstr(szName, "sub") == nullptr; });
    // Four files were added and only sub\m.c is filtered out, so a.txt is counted: with an empty
    // spec a project list is not limited to known types, unlike a directory list.
    EXPECT_EQ(CLif(plif), 3) << "the filter left the file in sub out";
    // In index order: positions rise.
    for (int row = 1; row < CLif(plif); ++row) {
        // The comparison is strict, so it also rules out the same file being listed twice.
        LifEntry e0, e1;
        GetLifEntry(plif, row - 1, &e0);
        GetLifEntry(plif, row, &e1);
        EXPECT_LT(e0.pos, e1.pos);
    }
    FreeLif(plif);
}

// Every order over one directory of three files and two folders (the file times rise c.h, a.c
// from b.c; the folders' sub2 before sub1; ".." has neither size nor time).
TEST_F(FileLists, EveryOrderOfADirectoryList)
{
    std::string d = MakeSortFolder();
    Lif* plif = HlifDirFileList(d.c_str(), "", nullptr);
    ASSERT_TRUE(plif);
    EXPECT_EQ(plif->iproj, -1);
    EXPECT_EQ(plif->order, 0);
    EXPECT_EQ(Names(plif), (std::vector<std::string>{"..", "a.c", "b.c", "c.h", "sub1", "sub2"}));
    // Even orders ascend and odd ones descend. From 4 on, files come before folders in both
    // directions and only the order within each group turns round. In 1 the ".." entry stays on
    // top, while 3 is the full reverse of 2. Directory entries have no metric, so 8 and 9 fall
    // back to size and name and match 4 and 5.
    struct {
        int order;
        std::vector<std::string> names;
    } rgcase[] = {
        {1, {"..", "sub2", "sub1", "c.h", "b.c", "a.c"}},
        {2, {"..", "a.c", "b.c", "c.h", "sub1", "sub2"}},
        {3, {"sub2", "sub1", "c.h", "b.c", "a.c", ".."}},
        {4, {"a.c", "b.c", "c.h", "..", "sub1", "sub2"}},
        {5, {"c.h", "b.c", "a.c", "sub2", "sub1", ".."}},
        {6, {"b.c", "c.h", "a.c", "..", "sub2", "sub1"}},
        {7, {"a.c", "c.h", "b.c", "sub1", "sub2", ".."}},
        {8, {"a.c", "b.c", "c.h", "..", "sub1", "sub2"}},
        {9, {"c.h", "b.c", "a.c", "sub2", "sub1", ".."}},
        {0, {"..", "a.c", "b.c", "c.h", "sub1", "sub2"}},
    };
    // All cases sort the same list in turn, so each starts from the previous arrangement and must
    // not depend on it. The closing order 0 puts the rows back where the checks after the loop
    // expect them: sub1 in row 4 and a.c in row 1.
    for (const auto& c : rgcase) {
        EXPECT_TRUE(FSortFileList(plif, c.order, 0, false)) << c.order;
        EXPECT_EQ(plif->order, c.order);
        EXPECT_EQ(Names(plif), c.names) << "order " << c.order;
    }
    bool fFolder = false;
    char sz[256];
    GetFileListItem(plif, 4, sz, &fFolder);
    EXPECT_STREQ(sz, "sub1");
    EXPECT_TRUE(fFolder);
    GetFileListItem(plif, 1, sz, &fFolder);
    EXPECT_FALSE(fFolder);
    EXPECT_EQ(RnOfFileListRow(plif, 1), -1) << "directory entries have no record";
    FreeLif(plif);
}

TEST_F(FileLists, TogglingFlipsBetweenAscendingAndDescending)
{
    Lif* plif = HlifDirFileList(MakeSortFolder().c_str(), "", nullptr);
    // The steps share one list that starts in order 0. The result says whether the order changed:
    // asking for 4 twice without toggling gives true, then false. Toggling flips only within the
    // pair already in use, 4 to 5 and back. Coming from 4, a toggled 7 is taken as asked, and only
    // the second 7 flips to 6.
    struct {
        int order;
        bool fToggle;
        bool fResult;
        int orderAfter;
    } rgstep[] = {
        {4, false, true, 4}, {4, false, false, 4}, {4, true, true, 5}, {5, true, true, 4},
        {7, true, true, 7},  {7, true, true, 6},   {0, false, true, 0}, {0, true, true, 1},
    };
    for (const auto& s : rgstep) {
        EXPECT_EQ(FSortFileList(plif, s.order, 0, s.fToggle), s.fResult) << s.order << " " << s.fToggle;
        EXPECT_EQ(plif->order, s.orderAfter) << s.order << " " << s.fToggle;
    }
    // Valid orders run from 0 to 9. Anything past that is refused here, and has an empty name
    // below.
    EXPECT_FALSE(FSortFileList(plif, 10, 0, false));
    FreeLif(plif);
    char sz[256];
    for (const auto& [order, name] : {std::pair{4, "increasing size"}, std::pair{5, "decreasing size"},
                                      std::pair{3, "descending dir order"}, std::pair{10, ""}}) {
        GetSortOrderName(order, sz);
        EXPECT_STREQ(sz, name);
    }
}

// Project lists: orders 0 and 1 by index position, 2 by folder then name, 8 and 9 by the files'
// metric with the size and the name after it.
TEST_F(FileLists, ProjectListOrdersByPositionFolderAndMetric)
{
    // Three files share the value 10, so size has to decide next: p.c and s.c with 2 bytes come
    // before r.c with 4. Between p.c and s.c size ties too, and the name decides.
    struct {
        const char* rel;
        const char* text;
        uint32_t loc;
    } rgfile[] = {{"p.c", "pp", 10}, {"sub\\q.c", "q", 5}, {"r.c", "rrrr", 10}, {"s.c", "ss", 10}};
    for (const auto& f : rgfile) {
        int32_t rn = proj->Add(dir.Make(std::string("root\\") + f.rel, f.text));
        FileRec rec;
        ASSERT_TRUE(FReadFileRec(I(), rn, &rec));
        // The metric is written into the record before the list is built, so the list and its
        // sorting can see it.
        rec.metricsB = f.loc;
        ASSERT_TRUE(FWriteFileRec(I(), rn, &rec));
    }
    // Index order is by display form: "p.c", "q.c (sub)", "r.c", "s.c".
    Lif* plif = HlifProjectFileList("", I(), false, false, nullptr);
    auto rel = [&](std::vector<std::string> v) {
        for (auto& s : v)
            s = root + "\\" + s;
        return v;
    };
    // The descending order is asked for first, so that the following sort to 0 has rows to move
    // and cannot pass by doing nothing.
    EXPECT_TRUE(FSortFileList(plif, 1, 0, false));
    EXPECT_EQ(Names(plif), rel({"s.c", "r.c", "sub\\q.c", "p.c"}));
    EXPECT_TRUE(FSortFileList(plif, 0, 0, false));
    EXPECT_EQ(Names(plif), rel({"p.c", "sub\\q.c", "r.c", "s.c"}));
    EXPECT_TRUE(FSortFileList(plif, 3, 0, false));
    EXPECT_EQ(Names(plif), rel({"sub\\q.c", "s.c", "r.c", "p.c"}));
    // The 1 selects the metric stored in metricsB above. q.c has 5 and leads, then come the three
    // files with 10; order 9 gives the exact reverse.
    EXPECT_TRUE(FSortFileList(plif, 8, 1, false));
    EXPECT_EQ(Names(plif), rel({"sub\\q.c", "p.c", "s.c", "r.c"}));
    EXPECT_TRUE(FSortFileList(plif, 9, 1, false));
    EXPECT_EQ(Names(plif), rel({"r.c", "s.c", "p.c", "sub\\q.c"}));
    FreeLif(plif);
}

TEST_F(FileLists, ADirectoryListTakesTheSpecWordsOnceEachAndSkipsHiddenEntries)
{
    std::string d = MakeSortFolder();
    std::string hidden = dir.Make("sorts\\h.c", "h");
    ::SetFileAttributesW(WszFromUtf8(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN);
    dir.Make("sorts\\notes.txt", "n");
    // a.c matches both *.c and a* yet is listed once. The doubled space and the quotes do no harm,
    // h.c matches *.c but is hidden, and c.h matches no word. Folders are listed whatever the spec
    // says.
    Lif* plif = HlifDirFileList(d.c_str(), "*.c a*  \"*.txt\"", nullptr);
    EXPECT_EQ(Names(plif), (std::vector<std::string>{"..", "a.c", "b.c", "notes.txt", "sub1", "sub2"}));
    FreeLif(plif);
    // With an empty spec notes.txt already drops out as an unknown type. The filter then removes
    // b.c and c.h, which have 5 bytes.
    plif = HlifDirFileList(d.c_str(), "", [](const LifEntry* pe, const char*) { return pe->cb < 5; });
    EXPECT_EQ(Names(plif), (std::vector<std::string>{"..", "a.c", "sub1", "sub2"}))
        << "known types only, through the filter; folders always";
    FreeLif(plif);
    // A folder that does not exist gives an empty list rather than null, without even a ".."
    // entry.
    plif = HlifDirFileList((d + "\\missing").c_str(), "", nullptr);
    ASSERT_TRUE(plif);
    EXPECT_EQ(CLif(plif), 0);
    FreeLif(plif);
}

TEST_F(FileLists, ADriveRootHasNoParentEntry)
{
    // The pattern is meant to match no file, so what remains are the folders of the root.
    Lif* plif = HlifDirFileList("C:\\", "*.none-such", nullptr);
    ASSERT_TRUE(plif);
    EXPECT_EQ(RowOfFileListName(plif, ".."), -1);
    EXPECT_GT(CLif(plif), 0) << "the root's folders are listed";
    FreeLif(plif);
    ASSERT_TRUE(FSetCurDir("C:\\"));
    // A project of -1 makes the table describe the current directory, which is why that was
    // changed just before.
    HeapBlock* hstb = HstbFileList("*.none-such", -1, nullptr);
    ASSERT_TRUE(hstb);
    ASSERT_GT(CStb(hstb), 0);
    char sz[256];
    // Directory tables put ".." first when there is one, so looking at entry 0 is enough.
    SzOfStb(hstb, 0, sz);
    EXPECT_STRNE(sz, "..");
    FreeFileList(hstb);
}

// ---- File-name tables ----

TEST_F(FileLists, TheProjectTableIsACopyOfTheCacheAndChangesWithTheFileList)
{
    for (const char* f : {"root\\a.c", "root\\b.c"})
        ASSERT_GE(proj->Add(dir.Make(f, "x")), 0);
    // A null spec and an empty one ask for the same cached table. Each call still returns its own
    // block, which the caller frees with FreeFileList.
    HeapBlock* h1 = HstbFileList(nullptr, I(), nullptr);
    HeapBlock* h2 = HstbFileList("", I(), nullptr);
    ASSERT_TRUE(h1 && h2);
    EXPECT_NE(h1, h2);
    EXPECT_NE(h1->pv, h2->pv);
    EXPECT_EQ(Entries(h1), (std::vector<std::pair<std::string, int32_t>>{{"", 0}, {"", 1}}));
    // Changing and freeing the first copy would show in h2 if the two shared storage, and in h3 if
    // the change had reached the cache.
    SetStbValue(h1, 0, 7);
    FreeFileList(h1);
    EXPECT_EQ(Entries(h2), (std::vector<std::pair<std::string, int32_t>>{{"", 0}, {"", 1}}))
        << "the copies are independent";
    FreeFileList(h2);
    HeapBlock* h3 = HstbFileList(nullptr, I(), nullptr);
    EXPECT_EQ(ValOfStb(h3, 0), 0) << "the cache is not the changed copy";
    FreeFileList(h3);

    ASSERT_GE(proj->Add(dir.Make("root\\c.c", "x")), 0);
    h1 = HstbFileList(nullptr, I(), nullptr);
    EXPECT_EQ(CStb(h1), 3) << "a new file makes the cached table stale";
    FreeFileList(h1);
    // Removing a record must make the cache stale just as adding one does. b.c then moves up to
    // entry 0, and its path is looked up through the project because the entry has no name of its
    // own.
    ASSERT_TRUE(FRemoveFileRec(I(), RnProjFile(I(), (root + "\\a.c").c_str()), false));
    h1 = HstbFileList(nullptr, I(), nullptr);
    EXPECT_EQ(CStb(h1), 2);
    char sz[256];
    EXPECT_TRUE(FGetFileListPathOf(I(), h1, 0, sz));
    EXPECT_EQ(std::string(sz), root + "\\b.c");
    FreeFileList(h1);
}

// A closed project's cached table is not handed to the next project in its slot.
TEST_F(FileLists, TheCacheDoesNotOutliveItsProject)
{
    ASSERT_GE(proj->Add(dir.Make("root\\a.c", "x")), 0);
    // The slot number is copied because I() reads it through proj, which is null after the reset.
    int32_t iproj = I();
    // Builds and frees a table only to fill the cache with one entry. If it survived the change of
    // project, the count below would be 1.
    FreeFileList(HstbFileList(nullptr, iproj, nullptr));
    proj.reset();
    TempDir other;
    // The slot number is passed in so that the new project takes over the old one's place; the
    // test proves nothing in any other slot, hence the assertion that follows.
    TestProject next(other.Path(), other.Path(), iproj);
    ASSERT_EQ(next.iproj, iproj);
    HeapBlock* hstb = HstbFileList(nullptr, iproj, nullptr);
    ASSERT_TRUE(hstb);
    EXPECT_EQ(CStb(hstb), 0);
    FreeFileList(hstb);
    EXPECT_EQ(HstbFileList(nullptr, 49, nullptr), nullptr) << "a slot that is not open";
}

TEST_F(FileLists, TheProjectTableWithASpecNamesTheMatchingFiles)
{
    for (const char* f : {"root\\a.c", "root\\sub\\b.c", "root\\c.h"})
        ASSERT_GE(proj->Add(dir.Make(f, "x")), 0);
    // With a spec the entries hold full paths as their names, unlike the nameless entries of the
    // whole project table, so the stored name and the resolved path must be equal.
    HeapBlock* hstb = HstbFileList("*.c", I(), nullptr);
    ASSERT_EQ(CStb(hstb), 2);
    char sz[256];
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(FGetFileListPathOf(I(), hstb, i, sz));
        char szName[256];
        SzOfStb(hstb, i, szName);
        EXPECT_STREQ(sz, szName);
    }
    FreeFileList(hstb);
}

// Names of the current directory: spec words once each, hidden files and dot names left out,
// folders after "..", and a folder made later shows in the next table.
TEST_F(FileLists, TheDirectoryTableOfNamesAndFolders)
{
    std::string d = dir / "names";
    ::CreateDirectoryW(WszFromUtf8(d).c_str(), nullptr);
    dir.Make("names\\x.c", "x");
    dir.Make("names\\y.h", "y");
    dir.Make("names\\.dot.c", "d");
    dir.Make("names\\z.txt", "z");
    ::SetFileAttributesW(WszFromUtf8(dir.Make("names\\h.c", "h")).c_str(), FILE_ATTRIBUTE_HIDDEN);
    ::CreateDirectoryW(WszFromUtf8(d + "\\Sub").c_str(), nullptr);
    ASSERT_TRUE(FSetCurDir(d.c_str()));
    using Table = std::vector<std::pair<std::string, int32_t>>;
    // x.c matches both words and appears once. .dot.c and h.c also match *.c, but one starts with
    // a dot and the other is hidden.
    HeapBlock* hstb = HstbFileList("*.c x*", -1, nullptr);
    EXPECT_EQ(Entries(hstb), (Table{{"..", -2}, {"Sub", -2}, {"x.c", -1}}));
    FreeFileList(hstb);
    hstb = HstbFileList("", -1, nullptr);
    EXPECT_EQ(Entries(hstb), (Table{{"..", -2}, {"Sub", -2}, {"x.c", -1}, {"y.h", -1}})) << "known types";
    FreeFileList(hstb);
    // *.* brings in z.txt, which has no known type, and the filter removes y.h by its first
    // letter.
    hstb = HstbFileList("*.*", -1, [](const char* szName, const WIN32_FIND_DATAA*) { return szName[0] != 'y'; });
    EXPECT_EQ(Entries(hstb), (Table{{"..", -2}, {"Sub", -2}, {"x.c", -1}, {"z.txt", -1}}));
    FreeFileList(hstb);
    // With false as the last argument the table holds files only, without ".." or Sub.
    hstb = HstbFileListUncached("*.h", -1, nullptr, false);
    EXPECT_EQ(Entries(hstb), (Table{{"y.h", -1}}));
    FreeFileList(hstb);

    ::CreateDirectoryW(WszFromUtf8(d + "\\Another").c_str(), nullptr);
    hstb = HstbFileList("*.h", -1, nullptr);
    EXPECT_EQ(Entries(hstb), (Table{{"..", -2}, {"Another", -2}, {"Sub", -2}, {"y.h", -1}}))
        << "the folder table follows the directory's contents";
    FreeFileList(hstb);
}

// What each kind of entry gives as path, relative path and display name.
TEST_F(FileLists, PathsOfEachKindOfEntry)
{
    ASSERT_GE(proj->Add(dir.Make("root\\sub\\Proj.c", "x")), 0);
    std::string d = dir / "names";
    ::CreateDirectoryW(WszFromUtf8(d).c_str(), nullptr);
    ASSERT_TRUE(FSetCurDir(d.c_str()));
    // One entry of each kind: a folder (-2), a file of the current directory (-1), and a nameless
    // entry that stands for the project's file 0.
    HeapBlock* hstb = HstbNewForCount(4);
    ASSERT_TRUE(FAppendSzToStb(hstb, "Folder", -2));
    ASSERT_TRUE(FAppendSzToStb(hstb, "FILE.TXT", -1));
    ASSERT_TRUE(FAppendSzToStb(hstb, "", 0));
    int32_t iprojBefore = iprojCurrent;
    // FGetFileListPath and FGetFileListDisplayName take no project argument, so nameless entries
    // are resolved through this global. Up to the line that restores it there are only EXPECT
    // checks, which do not leave the test early.
    iprojCurrent = I();
    struct {
        bool fPath;
        std::string path;
        bool fRel;
        std::string rel;
        bool fDisplay;
        bool fFolder;
    } rgwant[] = {
        {false, "Folder", false, "Folder", false, true},
        {true, d + "\\FILE.TXT", true, "FILE.TXT", true, false},
        {true, root + "\\sub\\Proj.c", true, "sub\\Proj.c", true, false},
    };
    for (int i = 0; i < 3; ++i) {
        char sz[256];
        // For a folder the result is false, yet the name is still written to the buffer. A caller
        // must test the result before using the text as a file path.
        EXPECT_EQ(FGetFileListPath(hstb, i, sz), rgwant[i].fPath) << i;
        EXPECT_EQ(std::string(sz), rgwant[i].path) << i;
        EXPECT_EQ(FGetFileListRelPath(I(), hstb, i, sz), rgwant[i].fRel) << i;
        EXPECT_EQ(std::string(sz), rgwant[i].rel) << i;
        EXPECT_EQ(FGetFileListDisplayName(hstb, i, sz), rgwant[i].fDisplay) << i;
        EXPECT_EQ(FFileListFolder(hstb, i, sz), rgwant[i].fFolder) << i;
    }
    char sz[256];
    EXPECT_TRUE(FGetFileListDisplayName(hstb, 2, sz));
    EXPECT_STREQ(sz, "Proj.c (sub)");
    // The table was made for 4 entries but holds 3, so index 3 is already out of range.
    EXPECT_FALSE(FGetFileListPath(hstb, 3, sz)) << "outside the table";
    iprojCurrent = iprojBefore;
    FreeFileList(hstb);
}

TEST_F(FileLists, AnInterruptStopsAnInterruptibleProjectList)
{
    for (int i = 0; i < 30; ++i)
        ASSERT_GE(proj->Add(root + "\\f" + std::to_string(i) + ".c"), 0);
    SetInterrupt();
    // Null here means the listing was stopped, although the project is open. The same call with
    // false ignores the pending interrupt and returns all 30 files.
    EXPECT_EQ(HlifProjectFileList("", I(), true, false, nullptr), nullptr);
    Lif* plif = HlifProjectFileList("", I(), false, false, nullptr);
    ASSERT_TRUE(plif);
    EXPECT_EQ(CLif(plif), 30);
    FreeLif(plif);
    // The interrupt stays set until cleared and would otherwise stop listings in later tests.
    ClearInterrupt();
}

// A spec word with a folder part names its files with that part, so each entry still leads to
// the file that was found; names outside the basic plane come through whole.
TEST_F(FileLists, EntriesOfASpecWithAFolderLeadToTheFilesFound)
{
    std::string d = dir / "names";
    ::CreateDirectoryW(WszFromUtf8(d).c_str(), nullptr);
    ::CreateDirectoryW(WszFromUtf8(d + "\\Sub").c_str(), nullptr);
    dir.Make("names\\Sub\\deep.c", "d");
    // The second character lies above U+FFFF, so Windows stores it as two UTF-16 units. The name
    // survives only if both are converted together to the four UTF-8 bytes.
    std::string wide = "\xc3\xbc\xf0\x9d\x84\x9e.c";   // u-umlaut, G clef
    dir.Make("names\\Sub\\" + wide, "w");
    ASSERT_TRUE(FSetCurDir(d.c_str()));
    HeapBlock* hstb = HstbFileListUncached("Sub\\*.c", -1, nullptr, false);
    using Table = std::vector<std::pair<std::string, int32_t>>;
    EXPECT_EQ(Entries(hstb), (Table{{"Sub\\deep.c", -1}, {"Sub\\" + wide, -1}}));
    for (int i = 0; i < CStb(hstb); ++i) {
        char sz[256];
        ASSERT_TRUE(FGetFileListPathOf(-1, hstb, i, sz));
        EXPECT_TRUE(FFileExists(std::string(sz))) << sz;
    }
    FreeFileList(hstb);
    Lif* plif = HlifDirFileList(d.c_str(), "Sub\\d*", nullptr);
    EXPECT_EQ(Names(plif), (std::vector<std::string>{"..", "Sub", "Sub\\deep.c"}));
    FreeLif(plif);
}

// The filter of scans that add files: files not yet in the project, of known types that add
// their files, and none of the program's own side files.
TEST_F(FileLists, TheScanFilterPassesNewFilesOfAdmittedTypesOnly)
{
    TestDocType dtDefault, dtC, dtH, dtXml;
    GetDocType(0, &dtDefault);
    dtC = dtH = dtXml = dtDefault;
    strcpy(dtC.szFilter, "*.c");
    strcpy(dtH.szFilter, "*.h");
    // This type is known but barred from being added, which separates "has a type" from "may join
    // the project".
    dtH.NoAddToProject = 1;
    strcpy(dtXml.szFilter, "*.xml");
    TestDocType rg[] = {dtDefault, dtDefault, dtDefault, dtC, dtH, dtXml};
    ASSERT_TRUE(FSetDocTypeTable(rg, 6));
    // Of these eight only b.c and e.xml should pass: a.c is added to the project below, c.h is
    // barred by its type, d.txt has no type, and the three p.* files match *.xml but are side
    // files.
    for (const char* f : {"a.c", "b.c", "c.h", "d.txt", "e.xml", "p.corproj_settings.xml", "p.bookmarks.xml",
                          "p.snippets.xml"})
        dir.Make(std::string("root\\") + f, "x");
    ASSERT_GE(proj->Add(root + "\\a.c"), 0);
    ASSERT_TRUE(FSetCurDir(root.c_str()));
    // The filter gets no project argument, so its target is set beforehand; the second argument
    // says whether an interrupt may stop the scan.
    SetProjScanTarget(I(), true);
    HeapBlock* hstb = HstbFileListUncached("*.*", -1, FProjScanFilter, false);
    using Table = std::vector<std::pair<std::string, int32_t>>;
    EXPECT_EQ(Entries(hstb), (Table{{"b.c", -1}, {"e.xml", -1}}));
    EXPECT_FALSE(FProjScanStopped());
    FreeFileList(hstb);
    SetInterrupt();
    hstb = HstbFileListUncached("*.*", -1, FProjScanFilter, false);
    EXPECT_EQ(CStb(hstb), 0) << "a stop was asked";
    EXPECT_TRUE(FProjScanStopped()) << "the caller must learn that the table is partial";
    FreeFileList(hstb);
    ClearInterrupt();
    // The interrupt is gone, but the stop is remembered. A scan over several folders thus cannot
    // resume halfway and pass for complete.
    hstb = HstbFileListUncached("*.*", -1, FProjScanFilter, false);
    EXPECT_EQ(CStb(hstb), 0) << "a stopped scan stays stopped until its target is set again";
    FreeFileList(hstb);
    SetInterrupt();
    // Setting the target again clears the remembered stop, and false makes the scan ignore the
    // interrupt that is pending, so b.c and e.xml are found again.
    SetProjScanTarget(I(), false);
    hstb = HstbFileListUncached("*.*", -1, FProjScanFilter, false);
    EXPECT_EQ(CStb(hstb), 2) << "a scan that is not interruptible goes on";
    EXPECT_FALSE(FProjScanStopped());
    FreeFileList(hstb);
    ClearInterrupt();
    // Clears the target so that this project's number does not stay behind in the shared scan
    // state.
    SetProjScanTarget(-1, false);
}
