// Paths: taking them apart and putting them together (tables of cases), what they name on
// disk, temporary and backup names, deleting that stays inside the folder named, and walks.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/stb.h"
#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh temporary folder and hands back the state the whole process shares: the
// current directory, the two path display switches and the last error code. TearDown runs before
// the members are destroyed, so the current directory has left the temporary folder by the time
// dir goes.
class FilePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An error left by an earlier test would otherwise be read by the ErcGetLast check in
        // SplitJoinAndRoots.
        ErcClear();
        GetCurDir(szSaved);
        // Both switches are global and DisplayForms turns each of them off, so they are set here
        // and again in TearDown, whichever test ran before.
        SetKeepPathCase(true);
        SetAbbrevPaths(true);
    }
    void TearDown() override
    {
        FSetCurDir(szSaved);
        SetKeepPathCase(true);
        SetAbbrevPaths(true);
        // A test that leaves an Fn open fails here, even if its own checks passed.
        EXPECT_EQ(CFnsOpen(), 0);
        ErcClear();
    }
    // Writes a file directly in the test's folder and returns its full path. A failed write is
    // reported but does not stop the test, so the path comes back either way.
    std::string Make(const std::string& name, const std::string& data = "x")
    {
        std::string path = dir / name;
        EXPECT_TRUE(FWriteWholeFile(path, data));
        return path;
    }
    char szSaved[256];
    TempDir dir;
};

// Lets a function that edits its buffer in place be compared as a value. Input over 255 characters
// would be cut by snprintf before pfn sees it.
std::string S(void (*pfn)(char*), const char* sz)
{
    char buf[256];
    snprintf(buf, sizeof buf, "%s", sz);
    pfn(buf);
    return buf;
}

TEST_F(FilePathTest, SplitJoinAndRoots)
{
    struct Split {
        const char *path, *dir, *name;
    } splits[] = {
        {"C:\\a\\f.c", "C:\\a", "f.c"},   {"C:\\f.c", "C:\\", "f.c"},   {"C:f.c", "C:", "f.c"},
        {"f.c", "", "f.c"},               {"..", "..", ""},             {"C:\\", "C:\\", ""},
        {"\\\\srv\\share", "\\\\srv\\share", ""}, {"\\\\srv\\share\\f", "\\\\srv\\share", "f"},
        {"\\f.c", "\\", "f.c"},           {"a\\b\\", "a\\b", ""},       {".\\x", ".", "x"},
    };
    for (const Split& c : splits) {
        char szDir[256], szName[256];
        SplitPath(c.path, szDir, szName);
        EXPECT_STREQ(szDir, c.dir) << c.path;
        EXPECT_STREQ(szName, c.name) << c.path;
    }
    struct Root {
        const char *path, *root;
        bool fRoot;
    } roots[] = {
        {"C:\\a\\b", "C:\\", false}, {"C:a", "C:", false},  {"C:\\", "C:\\", true},   {"C:", "C:", true},
        {"\\\\s\\sh\\x", "\\\\s\\sh\\", false}, {"\\\\s\\sh", "\\\\s\\sh", true}, {"\\\\s\\sh\\", "\\\\s\\sh\\", true},
        {"\\dir\\f", "\\", false},   {"rel\\f", "rel", false},
    };
    for (const Root& c : roots) {
        char szRoot[256];
        GetPathRoot(c.path, szRoot);
        EXPECT_STREQ(szRoot, c.root) << c.path;
        EXPECT_EQ(FIsPathRoot(c.path), c.fRoot) << c.path;
    }
    // Exactly one backslash ends up between the parts, whether the folder ends in one, the name
    // starts with one, or neither does. An empty folder adds none.
    struct Join {
        const char *dir, *name, *out;
    } joins[] = {{"C:\\a", "f", "C:\\a\\f"}, {"C:\\", "f", "C:\\f"}, {"", "f", "f"}, {"C:\\a", "\\f", "C:\\a\\f"}};
    for (const Join& c : joins) {
        char sz[256];
        MakePath(c.dir, c.name, sz);
        EXPECT_STREQ(sz, c.out);
    }
    // Too long is refused, never cut: the result is empty, not the folder alone.
    std::string dir200(200, 'd'), name100(100, 'n');
    // The joined path would need 3 + 200 + 1 + 100 = 304 characters, more than the 256 the buffer
    // holds with its terminator.
    char sz[256];
    MakePath(("C:\\" + dir200).c_str(), name100.c_str(), sz);
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(ErcGetLast(), ercPathTooLong);
    // The same lengths again, but here the folder is already in the buffer, so refusing must also
    // wipe what was there before the call.
    snprintf(sz, sizeof sz, "C:\\%s", dir200.c_str());
    AppendPathPart(name100.c_str(), sz);
    EXPECT_STREQ(sz, "");
}

TEST_F(FilePathTest, NormaliseAbsoluteAndExtensions)
{
    // A trailing backslash goes from a relative path but stays on one that starts at a drive or a
    // root. For trailing blanks the order counts: a space then a tab are both removed, a tab then
    // a space are both kept.
    struct Norm {
        const char *in, *out;
    } norms[] = {{"dir/sub/", "dir\\sub"}, {"C:\\dir\\", "C:\\dir\\"}, {"\\dir\\", "\\dir\\"},
                 {"a b  ", "a b"},         {"ab\t ", "ab\t "},          {"ab \t", "ab"}};
    for (const Norm& c : norms)
        EXPECT_EQ(S(NormalizePath, c.in), c.out) << c.in;
    // Absolute here means a drive with a backslash, or a share, and no ".." part anywhere.
    // C:\a..b\f passes because its dots are inside a name and not a part of their own.
    struct Abs {
        const char* path;
        bool f;
    } abss[] = {{"\\dir\\f", false}, {".\\f", false}, {"C:\\a\\..\\f", false}, {"C:\\a\\f", true},
                {"\\\\srv\\sh\\f", true}, {"C:..", false}, {"C:\\a..b\\f", true}, {"f", false}};
    for (const Abs& c : abss)
        EXPECT_EQ(FAbsolutePath(c.path), c.f) << c.path;

    // The four functions share one signature, so the row carries the function to call. ChangeExt
    // leaves f.C alone because the extensions match apart from case, AddDefaultExt leaves any
    // existing extension, and ReplaceExt looks only at the last part of the path, so the dot in
    // d.x is not touched.
    struct Ext {
        void (*pfn)(char*, const char*);
        const char *path, *ext, *out;
    } exts[] = {
        {AppendExt, "f", "c", "f.c"},          {AppendExt, "f", ".c", "f.c"},
        {ChangeExt, "f.C", ".c", "f.C"},       {ChangeExt, "f.h", ".c", "f.c"},     {ChangeExt, "f", ".c", "f.c"},
        {AddDefaultExt, "f", ".c", "f.c"},     {AddDefaultExt, "f.h", ".c", "f.h"},
        {ReplaceExt, "d.x\\f", ".c", "d.x\\f.c"}, {ReplaceExt, "a.b.c", ".d", "a.b.d"},
    };
    for (const Ext& c : exts) {
        char sz[256];
        snprintf(sz, sizeof sz, "%s", c.path);
        c.pfn(sz, c.ext);
        EXPECT_STREQ(sz, c.out) << c.path << " " << c.ext;
    }
    // A dot in a folder name starts no extension, and having none gives an empty string, not a
    // null pointer.
    EXPECT_STREQ(PchExtOfPath("dir.d\\name"), "");
    EXPECT_TRUE(FHasExt("x.CPP", ".cpp"));
    char sz[256] = "a.txt", szExt[256];
    RemoveExt(sz, szExt);
    EXPECT_STREQ(sz, "a");
    EXPECT_STREQ(szExt, ".txt");
    // Characters are replaced one for one, so the length does not change: the plus becomes a p,
    // the rest, the space included, become underscores. Two bad characters in a row give two
    // underscores.
    char szV[256] = "a+b*c?<d>:e/f\\g|h\"i j";
    MakeValidFileName(szV);
    EXPECT_STREQ(szV, "apb_c__d__e_f_g_h_i_j");
}

TEST_F(FilePathTest, FullRelativeAndStripped)
{
    ASSERT_TRUE(FSetCurDir(("\"" + dir.Path() + "\"").c_str())) << "quotes are taken off";
    ASSERT_TRUE(FMakeDir((dir / "sub").c_str()));
    // Relative input is resolved against the current directory set above. The folder need not
    // exist, as the "missing" row shows, and forward slashes and ".." are worked out on the way.
    struct Full {
        const char* in;
        std::string out;
    } fulls[] = {
        {"f.c", dir / "f.c"},           {"sub\\f.c", dir / "sub\\f.c"}, {"sub/../f.c", dir / "f.c"},
        {"..", dir.Path().substr(0, dir.Path().rfind('\\'))}, {".", dir.Path()},
        {"missing\\f.c", dir / "missing\\f.c"}, {"C:\\x\\f", "C:\\x\\f"},
    };
    for (const Full& c : fulls) {
        char sz[256];
        MakeFullPath(c.in, sz);
        EXPECT_EQ(std::string(sz), c.out) << c.in;
    }
    char szCur[256];
    GetCurDir(szCur);
    EXPECT_EQ(std::string(szCur), dir.Path()) << "the current directory is restored";
    char sz[256];
    // The base is an argument here, not the current directory: ".." climbs out of sub, so g lands
    // in dir.
    MakeFullPathInDir((dir / "sub").c_str(), "..\\g", sz);
    EXPECT_EQ(std::string(sz), dir / "g");
    // The first argument is a file, so its last part is dropped before the name is added, and
    // file.c need not exist.
    MakeFullPathBeside((dir / "sub\\file.c").c_str(), "h.h", sz);
    EXPECT_EQ(std::string(sz), dir / "sub\\h.h");

    // The first path is taken as a folder. From C:\a\b to C:\a\c\d.txt the common part is C:\a, so
    // one step up and then c\d.txt. With no common drive the target comes back whole, and equal
    // paths, ignoring case, give a dot.
    struct Rel {
        const char *from, *to, *out;
    } rels[] = {{"C:\\a\\b", "C:\\a\\c\\d.txt", "..\\c\\d.txt"}, {"C:\\a", "D:\\x", "D:\\x"}, {"C:\\a", "c:\\A", "."},
                {"C:\\a", "C:\\a\\b\\c", "b\\c"},               {"C:\\a\\b\\c", "C:\\a", "..\\.."}};
    for (const Rel& c : rels) {
        MakeRelativePath(c.from, c.to, sz);
        EXPECT_STREQ(sz, c.out) << c.from << " -> " << c.to;
    }
    // The base must match, ignoring case, up to the end of a part: C:\ab is not below C:\a. When
    // it does not match the path is copied unchanged, which is also what a base with a trailing
    // backslash leads to.
    struct Strip {
        const char *base, *path, *out;
    } strips[] = {{"C:\\a", "C:\\A\\b\\c", "b\\c"}, {"C:\\a", "c:\\a", ""}, {"C:\\a", "C:\\ab", "C:\\ab"},
                  {"C:\\a\\", "C:\\a\\b", "C:\\a\\b"}};
    for (const Strip& c : strips) {
        StripBaseDir(c.base, c.path, sz);
        EXPECT_STREQ(sz, c.out) << c.base << " " << c.path;
    }
}

TEST_F(FilePathTest, DisplayForms)
{
    // Whole folders are dropped from the right until the text fits: 27 characters become 26, or 21
    // with util gone as well. The limit is not a hard bound. The shortest form has 13 characters
    // and is still used for a limit of 10, while for 7 the path is left whole, so a caller must
    // not size a buffer by it.
    struct Abbrev {
        const char* in;
        int cchMax;
        const char* out;
    } abbrevs[] = {
        {"C:\\src\\lib\\util\\deep\\file.c", 26, "C:\\src\\lib\\util\\...\\file.c"},
        {"C:\\src\\lib\\util\\deep\\file.c", 21, "C:\\src\\lib\\...\\file.c"},
        {"C:\\src\\lib\\util\\deep\\file.c", 10, "C:\\...\\file.c"},
        {"C:\\src\\lib\\util\\deep\\file.c", 7, "C:\\src\\lib\\util\\deep\\file.c"},
        {"C:\\averyveryverylongfilename.c", 10, "C:\\averyveryverylongfilename.c"},
        {"\\\\srv\\share\\a\\b\\file.c", 20, "\\\\srv\\share\\...\\file.c"},
    };
    for (const Abbrev& c : abbrevs) {
        char sz[256];
        snprintf(sz, sizeof sz, "%s", c.in);
        AbbrevPath(sz, c.cchMax);
        EXPECT_STREQ(sz, c.out) << c.in << " " << c.cchMax;
    }
    // With the switch off even the limit of 10, which shortened this same path above, changes
    // nothing.
    SetAbbrevPaths(false);
    char sz[256] = "C:\\src\\lib\\util\\deep\\file.c";
    AbbrevPath(sz, 10);
    EXPECT_STREQ(sz, "C:\\src\\lib\\util\\deep\\file.c");

    EXPECT_EQ(S(PrettyCasePath, "C:\\SRC\\FILE.C"), "C:\\SRC\\FILE.C") << "keep-case is on";
    SetKeepPathCase(false);
    // The folder goes to lower case. A name all in capitals keeps only its first one, while a name
    // of mixed case is taken as deliberate and kept. The "name (folder)" form follows the same
    // rules.
    struct Pretty {
        const char *in, *out;
    } prettys[] = {{"C:\\SRC\\FILE.C", "c:\\src\\File.c"}, {"C:\\SRC\\MyFile.c", "c:\\src\\MyFile.c"},
                   {"FILE.C (C:\\SRC)", "File.c (c:\\src)"}, {"MyFile.c (C:\\SRC)", "MyFile.c (c:\\src)"}};
    for (const Pretty& c : prettys)
        EXPECT_EQ(S(PrettyCasePath, c.in), c.out) << c.in;
    // Keep-case is still off, yet the capital C stays: this function only reorders the parts.
    // FormatPathForDisplay below reorders and changes case as well.
    EXPECT_EQ(S(MakeNameDirDisplay, "C:\\src\\f.c"), "f.c (C:\\src)");
    EXPECT_EQ(S(FormatPathForDisplay, "C:\\SRC\\F.C"), "F.c (c:\\src)");
}

TEST_F(FilePathTest, WhatPathsNameOnDisk)
{
    std::string file = Make("f.txt", "12345");
    ASSERT_TRUE(FMakeDir((dir / "sub").c_str()));
    EXPECT_TRUE(FFileExists(file.c_str()));
    EXPECT_FALSE(FFileExists(dir.Path().c_str()));
    EXPECT_TRUE(FIsDirectory(dir.Path().c_str()));
    EXPECT_TRUE(FPathMissing((dir / "none").c_str()));
    EXPECT_TRUE(FFileFound(file.c_str(), nullptr));
    EXPECT_FALSE(FFileFound((dir / "sub").c_str(), nullptr)) << "a folder is not a file";
    // A pattern is not a name, so this is false although f.txt would match it.
    EXPECT_FALSE(FFileFound((dir / "*.txt").c_str(), nullptr));
    EXPECT_EQ(CbOfFile(file.c_str()), 5u);
    EXPECT_TRUE(FDirHasSubdirs(dir.Path().c_str()));
    // The "." and ".." entries that a Windows folder search returns must not count as subfolders.
    EXPECT_FALSE(FDirHasSubdirs((dir / "sub").c_str()));
    EXPECT_TRUE(FDirExists(dir.Path().c_str()));
    // The checks that follow use relative names, which are looked up from here.
    ASSERT_TRUE(FSetCurDir(dir.Path().c_str()));
    EXPECT_TRUE(FDirExists("sub"));
    EXPECT_FALSE(FDirExists("none"));
    // Only the folder part has to exist: there is no sub\x, but there is a sub.
    EXPECT_TRUE(FParentDirExists("sub\\x"));
    EXPECT_FALSE(FParentDirExists("none\\x"));
    ASSERT_TRUE(FSetReadOnlyAttr(file.c_str(), 1));
    EXPECT_TRUE(FFileReadOnly(file.c_str()));
    // The attribute has to come off again, since Windows will not delete a read-only file. Values
    // other than 0 and 1 are refused, as the next line checks with 2.
    ASSERT_TRUE(FSetReadOnlyAttr(file.c_str(), 0));
    EXPECT_FALSE(FSetReadOnlyAttr(file.c_str(), 2));
    FileStamp stamp;
    EXPECT_TRUE(FGetFileStamp(file.c_str(), &stamp));
    EXPECT_EQ(stamp.cb, 5u);
    // The same stamp is passed again on purpose: a failed call must set the time to zero and not
    // leave the one from f.txt.
    EXPECT_FALSE(FGetFileStamp((dir / "none").c_str(), &stamp));
    EXPECT_EQ(stamp.ftLastWrite, 0u);
    // Zero is the time of a missing file, so an existing file is newer than a missing one, and two
    // missing files are equal, which is not newer.
    EXPECT_TRUE(FFileTimeNewer(2, 1));
    EXPECT_TRUE(FFileTimeNewer(2, 0));
    EXPECT_FALSE(FFileTimeNewer(0, 0));
    EXPECT_GT(CbFreeDiskSpace(dir.Path().c_str()), 0u);
    // Failure reads as 0, so a caller cannot tell an absent drive from a full one.
    EXPECT_EQ(CbFreeDiskSpace("Q:\\no such drive"), 0u);
    // All three levels are made in one call, p and q included.
    ASSERT_TRUE(FMakeDirPath((dir / "p\\q\\r").c_str()));
    EXPECT_TRUE(FIsDirectory((dir / "p\\q\\r").c_str()));
}

// "dir name": makes 50 temporary files with one prefix in the folder and writes its own
// process id into each. 0 when all were made.
TEST_CHILD(TempMaker)
{
    std::string arg = szArg;
    for (int i = 0; i < 50; i++) {
        char szPath[256];
        Fn fn = FnCreateTemp("TFXXXXXX", ".tmp", arg.c_str(), szPath);
        // The exit code is the only thing the parent sees of this process, so a failure has to end
        // in a value other than 0.
        if (fn < 0)
            return 1;
        std::string id = std::to_string(::GetCurrentProcessId());
        FWriteFn(fn, id.data(), (uint32_t)id.size());
        CloseFn(fn);
    }
    return 0;
}

TEST_F(FilePathTest, TemporaryNamesNeverCollide)
{
    char sz[256];
    ASSERT_TRUE(FMakeTempName("xy", ".tmp", dir.Path().c_str(), sz));
    std::string name = std::string(sz).substr(dir.Path().size() + 1);
    // 2 for the prefix, 6 digits and 4 for the extension make 12.
    ASSERT_EQ(name.size(), 12u) << name;
    EXPECT_EQ(name.substr(0, 2), "xy");
    EXPECT_TRUE(std::all_of(name.begin() + 2, name.begin() + 8, ::isdigit));
    EXPECT_EQ(name.substr(8), ".tmp");

    // Two processes at once, with the same prefix and the same clock: every file is one's own.
    HANDLE hChild = HStartChild("TempMaker", dir.Path());
    ASSERT_TRUE(hChild);
    std::set<std::string> ours;
    for (int i = 0; i < 50; i++) {
        Fn fn = FnCreateTemp("TFXXXXXX", ".tmp", dir.Path().c_str(), sz);
        ASSERT_GE(fn, 0);
        // insert reports false for a path already in the set, which catches a repeat within this
        // process. Clashes with the child are caught by the contents and the count below.
        EXPECT_TRUE(ours.insert(sz).second);
        std::string id = std::to_string(::GetCurrentProcessId());
        FWriteFn(fn, id.data(), (uint32_t)id.size());
        CloseFn(fn);
    }
    // The files are read and counted only after the child has ended, when its writes are done and
    // the number of files is final.
    ASSERT_EQ(::WaitForSingleObject(hChild, 60000), WAIT_OBJECT_0);
    // Starting at 1 makes a failed query of the exit code count as a failed child.
    DWORD code = 1;
    ::GetExitCodeProcess(hChild, &code);
    ::CloseHandle(hChild);
    EXPECT_EQ(code, 0u);
    std::string idOurs = std::to_string(::GetCurrentProcessId());
    int cTemp = 0;
    for (const std::string& path : ours) {
        std::string data;
        ASSERT_TRUE(FReadWholeFile(path, &data));
        // Had the child been given the same file, its process id would be in here in place of ours
        // or mixed with it.
        EXPECT_EQ(data, idOurs) << path;
    }
    // The callback decides what counts: 1 for names starting with TF, 0 for the rest. 50 files
    // from each process give 100, and a shared name would make it fewer.
    EXPECT_EQ(CFilesInDir(dir.Path().c_str(), [](const WIN32_FIND_DATAA* pfd) {
                  return strncmp(pfd->cFileName, "TF", 2) == 0 ? 1 : 0;
              }),
              100);
    (void)cTemp;

    // Without an extension the system makes the name and the file.
    Fn fn = FnCreateTemp("TFXXXXXX", nullptr, dir.Path().c_str(), sz);
    ASSERT_GE(fn, 0);
    CloseFn(fn);
    EXPECT_TRUE(FFileExists(sz));
    // Failure is told by the return value. The buffer then holds display text that is not a path,
    // so it must not be opened or deleted.
    EXPECT_EQ(FnCreateTemp("TF", ".tmp", (dir / "missing").c_str(), sz), -1);
    EXPECT_STREQ(sz, "<temp file>");
}

TEST_F(FilePathTest, BackupsBesideTheFile)
{
    std::string file = Make("layout.xml", "<layout/>");
    ASSERT_TRUE(FBackupFile(file.c_str()));
    std::string data;
    ASSERT_TRUE(FReadWholeFile(dir / "Backup of layout.xml", &data));
    EXPECT_EQ(data, "<layout/>");
    EXPECT_TRUE(FBackupFile((dir / "missing.xml").c_str())) << "nothing to back up";

    char sz1[256], sz2[256];
    ASSERT_TRUE(BackupFileStamped(file.c_str(), "Backup-", sz1));
    // Called at once after the first, most likely within the same second, so the second backup has
    // to move on to a later stamp and not overwrite the first.
    ASSERT_TRUE(BackupFileStamped(file.c_str(), "Backup-", sz2));
    std::string n1 = std::string(sz1).substr(dir.Path().size() + 1), n2 = std::string(sz2).substr(dir.Path().size() + 1);
    EXPECT_NE(n1, n2);
    ASSERT_EQ(n1.size(), strlen("Backup-layout-20201231235959.xml")) << n1;
    // The prefix and "layout-" take 7 characters each, so the stamp fills positions 14 to 27 and
    // the extension starts at 28. With a fixed number of digits, comparing the names as text
    // compares their times.
    EXPECT_EQ(n1.substr(0, 14), "Backup-layout-");
    EXPECT_EQ(n1.substr(28), ".xml");
    EXPECT_LT(n1, n2) << "a later second";
    ASSERT_TRUE(FReadWholeFile(sz2, &data));
    EXPECT_EQ(data, "<layout/>");
}

TEST_F(FilePathTest, DeletingStaysInsideTheFolderNamed)
{
    // Makes three levels with one file in each, so a check can tell how deep a deletion went. It
    // is used twice, as the first tree is gone by then.
    auto build = [&](const std::string& root) {
        FMakeDirPath((root + "\\a\\b").c_str());
        FWriteWholeFile(root + "\\f1", "1");
        FWriteWholeFile(root + "\\a\\f2", "2");
        FWriteWholeFile(root + "\\a\\b\\f3", "3");
    };
    // Lies beside the tree and not in it. If a call below took the wrong folder, this file would
    // be lost, so it is checked after the risky steps.
    std::string sentinel = Make("sentinel.txt");
    std::string tree = dir / "tree";
    build(tree);
    ASSERT_TRUE(FSetCurDir(dir.Path().c_str()));
    EXPECT_FALSE(FDeleteDirTree((dir / "missing").c_str()));
    EXPECT_FALSE(FDeleteDirTreeShell("missing"));
    EXPECT_FALSE(FDeleteDirFilesShell("missing"));
    EXPECT_TRUE(FFileExists(sentinel)) << "a missing folder never means the current one";
    // A drive letter without a backslash means the current directory on that drive, not a fixed
    // folder, so it is refused.
    EXPECT_FALSE(FDeleteDirTreeShell("C:"));
    EXPECT_FALSE(FDeletePath("tree")) << "relative";

    ASSERT_TRUE(FDeleteDirFilesShell(tree.c_str()));
    EXPECT_FALSE(FFileExists(tree + "\\f1"));
    EXPECT_TRUE(FFileExists(tree + "\\a\\f2")) << "no recursion";

    // A hidden entry stops the walk; what was not reached stays.
    std::string hidden = tree + "\\a\\b\\h";
    FWriteWholeFile(hidden, "h");
    ::SetFileAttributesW(WszFromUtf8(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(FDeleteDirTree(tree.c_str()));
    EXPECT_TRUE(FFileExists(hidden));
    char szCur[256];
    GetCurDir(szCur);
    // The current directory must be the same as before even when the walk stops halfway.
    EXPECT_EQ(std::string(szCur), dir.Path());
    EXPECT_TRUE(FDeleteDirTreeShell(tree.c_str())) << "the shell form takes hidden files too";
    EXPECT_TRUE(FPathMissing(tree.c_str()));

    build(tree);
    // Windows does not remove a folder that is a process's current directory, so FDeletePath has
    // to step out of the tree before it can delete it.
    ASSERT_TRUE(FSetCurDir((tree + "\\a\\b").c_str()));
    EXPECT_TRUE(FDeletePath(tree.c_str()));
    EXPECT_TRUE(FPathMissing(tree.c_str()));
    GetCurDir(szCur);
    EXPECT_EQ(std::string(szCur), dir.Path()) << "beside the deleted folder";
    std::string open = Make("open.txt");
    // A file held in the toolbox's own table of open files is refused. After CloseFn the same call
    // succeeds.
    Fn fn = OpenFnRW(open.c_str(), false);
    EXPECT_FALSE(FDeletePath(open.c_str())) << "open in the table";
    CloseFn(fn);
    EXPECT_TRUE(FDeletePath(open.c_str()));
    EXPECT_TRUE(FFileExists(sentinel));

    // A drive root: a substituted drive that shows this folder.
    if (!::DefineDosDeviceW(0, L"R:", WszFromUtf8(dir.Path()).c_str()))
        GTEST_SKIP() << "no drive substitution here";
    for (const char* sz : {"R:\\", "R:", "R:\\.", "R:\\sub\\.."}) {
        EXPECT_FALSE(FDeleteDirTree(sz)) << sz;
        EXPECT_FALSE(FDeleteDirTreeShell(sz)) << sz;
        EXPECT_FALSE(FDeleteDirFilesShell(sz)) << sz;
        EXPECT_FALSE(FDeletePath(sz)) << sz;
    }
    // Moving would empty the root just as deleting does, so it is refused as a source too.
    EXPECT_FALSE(FMoveOrCopyDirFiles("R:\\", (dir / "moved").c_str(), false));
    ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, L"R:", nullptr);
    EXPECT_TRUE(FFileExists(sentinel));
}

TEST_F(FilePathTest, CopyMoveAndScanFolders)
{
    std::string src = dir / "src";
    ASSERT_TRUE(FMakeDirPath((src + "\\deep").c_str()));
    FWriteWholeFile(src + "\\a.c", "a");
    FWriteWholeFile(src + "\\b.h", "b");
    FWriteWholeFile(src + "\\deep\\c.c", "c");
    FWriteWholeFile(src + "\\.hidden", "h");
    ::SetFileAttributesW(WszFromUtf8(src + "\\.hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    // a.c and b.h make 2, and the whole tree adds deep\c.c for 3. The hidden file is left out of
    // both.
    EXPECT_EQ(CFilesInDir(src.c_str(), nullptr), 2);
    EXPECT_EQ(CFilesInDirTree(src.c_str(), nullptr), 3);
    // A callback that answers -1 gives a total of 0, not a negative count.
    EXPECT_EQ(CFilesInDirTree(src.c_str(), [](const WIN32_FIND_DATAA*) { return -1; }), 0);

    std::string dst = dir / "dst";
    // The last argument is true to copy and false to move. dst does not exist yet, so the call has
    // to make it.
    ASSERT_TRUE(FMoveOrCopyDirFiles(src.c_str(), dst.c_str(), true));
    EXPECT_TRUE(FFileExists(dst + "\\a.c"));
    EXPECT_FALSE(FFileExists(dst + "\\deep\\c.c")) << "files only";
    // New contents let the move below be told from the copy already in dst.
    FWriteWholeFile(src + "\\a.c", "new");
    ASSERT_TRUE(FMoveOrCopyDirFiles(src.c_str(), dst.c_str(), false));
    std::string data;
    FReadWholeFile(dst + "\\a.c", &data);
    EXPECT_EQ(data, "new") << "replaced without asking";
    EXPECT_FALSE(FFileExists(src + "\\a.c"));
    EXPECT_TRUE(FFileExists(src + "\\deep\\c.c"));

    HeapBlock* h = HstbNewForCount(4);
    // Each name gets the prefix "dst" with a backslash and carries the value -1, which is read
    // back in the loop.
    ASSERT_TRUE(FillStbWithFiles(h, (dst + "\\*").c_str(), -1, nullptr, "dst"));
    std::vector<std::string> names;
    for (int i = 0; i < CStb(h); i++) {
        char sz[256];
        SzOfStb(h, i, sz);
        names.push_back(sz);
        EXPECT_EQ(ValOfStb(h, i), -1);
    }
    // The order in which the system lists files is not something to rely on, so the names are
    // sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dst\\a.c", "dst\\b.h"})) << "no hidden or dot names";
    FreeH(h);

    ASSERT_TRUE(FSetCurDir(dir.Path().c_str()));
    HeapBlock* hSub = HstbSubdirsOfCurDir();
    ASSERT_TRUE(hSub);
    // "..", dst and src, in that order and without sorting here. Folders carry -2.
    ASSERT_EQ(CStb(hSub), 3);
    char sz[256];
    SzOfStb(hSub, 0, sz);
    EXPECT_STREQ(sz, "..");
    SzOfStb(hSub, 1, sz);
    EXPECT_STREQ(sz, "dst");
    EXPECT_EQ(ValOfStb(hSub, 2), -2);
    // The second call returns the same block, so the list is shared, and unlike h it is not freed
    // here.
    EXPECT_EQ(HstbSubdirsOfCurDir(), hSub) << "cached for the same directory";

    struct Walk {
        std::vector<std::string> dirs;
    } walk;
    // FEnumDirTree takes no folder: it starts from the current directory.
    ASSERT_TRUE(FSetCurDir(src.c_str()));
    EXPECT_TRUE(FEnumDirTree(
        [](const char* szDir, const WIN32_FIND_DATAA* pfd, void* pv) {
            EXPECT_TRUE(pfd->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
            ((Walk*)pv)->dirs.push_back(szDir);
            return 1;
        },
        &walk));
    // The starting folder is reported itself, and before what lies below it.
    EXPECT_EQ(walk.dirs, (std::vector<std::string>{src, src + "\\deep"}));
    GetCurDir(sz);
    EXPECT_EQ(std::string(sz), src);
}

// A copy over a read-only file of the same name replaces it: the attribute is taken off first.
TEST_F(FilePathTest, CopyReplacesReadOnlyTarget)
{
    std::string src = dir / "src", dst = dir / "dst";
    ASSERT_TRUE(FMakeDirPath(src.c_str()));
    ASSERT_TRUE(FMakeDirPath(dst.c_str()));
    FWriteWholeFile(src + "\\a.c", "new");
    FWriteWholeFile(dst + "\\a.c", "old");
    // Without this the copy would succeed anyway and prove nothing. The check on the next line
    // makes sure the attribute took hold.
    ASSERT_TRUE(FSetReadOnlyAttr((dst + "\\a.c").c_str(), 1));
    ASSERT_TRUE(FFileReadOnly((dst + "\\a.c").c_str()));
    EXPECT_TRUE(FMoveOrCopyDirFiles(src.c_str(), dst.c_str(), true));
    std::string data;
    FReadWholeFile(dst + "\\a.c", &data);
    EXPECT_EQ(data, "new");
    // The copy takes the source's attributes; a target written through its read-only bit (as a
    // privileged process may) would keep it.
    EXPECT_FALSE(FFileReadOnly((dst + "\\a.c").c_str()));
    FSetReadOnlyAttr((dst + "\\a.c").c_str(), 0);   // lets the folder go at the end either way
}

} // namespace
