// The open-file table: one entry per file however it is named, sharing with other processes,
// write-back in runs, the three read roads agreeing byte for byte, stamps, device names, and
// failures that leave what is open intact.
#include <gtest/gtest.h>
#include "filetestutil.h"
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The folder is a member of the fixture, so each test gets a new one and files left by one test
// cannot be seen by the next.
class FileTest : public FileTableTest {
protected:
    std::string Make(const std::string& name, const std::string& data) { return dir.Make(name, data); }
    TempDir dir;
};

// ---- A second process ----

// "r path" / "w path": opens the file for reading or writing with full sharing of its own.
// 0 when it could, else the system error.
TEST_CHILD(FileAccess)
{
    std::string arg = szArg;
    DWORD access = arg[0] == 'w' ? GENERIC_WRITE : GENERIC_READ;
    // The child shares everything, so a sharing violation it reports comes from how the parent
    // holds the file and not from the child's own demands.
    HANDLE h = ::CreateFileW(WszFromUtf8(arg.substr(2)).c_str(), access,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return (int)::GetLastError();
    ::CloseHandle(h);
    return 0;
}

// "path": rewrites the file with other bytes of the same size, then gives it a later time.
TEST_CHILD(FileRewrite)
{
    std::string data;
    if (!FReadWholeFile(szArg, &data))
        return 1;
    // Inverting the bits changes each byte but not the length, so a stamp can reveal the rewrite
    // only by its time.
    for (char& ch : data)
        ch = (char)~ch;
    if (!FWriteWholeFile(szArg, data))
        return 2;
    // Changing the time needs no more than the right to write attributes. The results 1 to 4 tell
    // the parent which step failed.
    HANDLE h = ::CreateFileW(WszFromUtf8(szArg).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 3;
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    // A FILETIME counts units of 100 ns split over two halves. They are joined into one 64-bit
    // number so that the addition carries from the low half into the high one.
    ULARGE_INTEGER u = {{ft.dwLowDateTime, ft.dwHighDateTime}};
    u.QuadPart += 30ull * 10000000;   // 30 s on: a clock of coarse resolution still sees a change
    ft.dwLowDateTime = u.LowPart;
    ft.dwHighDateTime = u.HighPart;
    BOOL f = ::SetFileTime(h, nullptr, nullptr, &ft);
    ::CloseHandle(h);
    return f ? 0 : 4;
}

TEST_F(FileTest, OneEntryPerFileHoweverNamedAndOthersMayOnlyRead)
{
    std::string path = Make("Data Long Name.txt", "hello");
    Fn fn = OpenFnRW(path.c_str(), false);
    ASSERT_GE(fn, 0);

    std::string upper = path;
    for (char& ch : upper)
        ch = (char)toupper((unsigned char)ch);
    std::string slashes = path;
    for (char& ch : slashes)
        if (ch == '\\')
            ch = '/';
    // No folder "sub" exists here: "sub\.." is removed from the text of the path before the disk
    // is asked.
    std::vector<std::string> names = {upper, slashes, dir.Path() + "\\.\\sub\\..\\Data Long Name.txt"};
    wchar_t wszShort[MAX_PATH];
    // The short name joins the list only if the system gives one that differs, so the test also
    // runs where short names are turned off.
    if (::GetShortPathNameW(WszFromUtf8(path).c_str(), wszShort, MAX_PATH) && Utf8FromWsz(wszShort) != path)
        names.push_back(Utf8FromWsz(wszShort));
    char szCur[256];
    GetCurDir(szCur);
    // The relative name is resolved against the current folder, which is changed for this one open
    // and put back before the results are checked.
    ASSERT_TRUE(FSetCurDir(dir.Path().c_str()));
    Fn fnRel = OpenFnRW("data long name.TXT", false);
    FSetCurDir(szCur);
    EXPECT_EQ(fnRel, fn);
    for (const std::string& name : names)
        EXPECT_EQ(OpenFnRW(name.c_str(), false), fn) << name;
    EXPECT_EQ(CFnsOpen(), 1);
    EXPECT_EQ(FnFindOpen(upper.c_str()), fn);

    // Creating what is open is refused and leaves it alone.
    EXPECT_EQ(OpenFnRW(upper.c_str(), true), -1);
    EXPECT_EQ(ReadAllFn(fn), "hello");

    EXPECT_EQ(RunChild("FileAccess", "r " + path), 0);
    EXPECT_EQ(RunChild("FileAccess", "w " + path), ERROR_SHARING_VIOLATION);

    // The file was opened once at first, once by its relative name and once for each listed name.
    // This loop closes one time fewer than that: with three names, five opens and four closes, so
    // one user is left.
    for (size_t i = 0; i < names.size() + 1; i++)
        CloseFn(fn);
    EXPECT_EQ(FnFindOpen(path.c_str()), fn) << "still open before the last close";
    CloseFn(fn);
    EXPECT_EQ(FnFindOpen(path.c_str()), -1);
    EXPECT_EQ(RunChild("FileAccess", "w " + path), 0);
}

// The table's key form of each way a path can be written: full, long names, the system's own
// separators, "." and ".." gone, trailing dots and blanks gone from the name.
TEST_F(FileTest, CanonicalPathsOfEveryForm)
{
    wchar_t wsz[MAX_PATH];
    // The temporary folder may itself be given with short names, while canonical paths use long
    // ones. The expected results are therefore built on the long form of the folder.
    ASSERT_TRUE(::GetLongPathNameW(WszFromUtf8(dir.Path()).c_str(), wsz, MAX_PATH));
    const std::string root = Utf8FromWsz(wsz);
    const std::string astral = "\xF0\x9F\x98\x80 emoji.txt";   // U+1F600: outside the basic plane
    Make("Long File Name.txt", "x");
    // A '~' in an ordinary long name must not be taken for a short name; the table below expects
    // this one back as it is.
    Make("back~up.c", "x");
    Make(astral, "x");
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(dir / "Long Folder Name").c_str(), nullptr));
    Make("Long Folder Name\\inner file.h", "x");
    auto shortOf = [](const std::string& path) {
        wchar_t wszShort[MAX_PATH];
        // When the buffer is too small the call returns the size it needs, not 0, so both ends are
        // tested. An empty result means that no short form was had.
        DWORD cwch = ::GetShortPathNameW(WszFromUtf8(path).c_str(), wszShort, MAX_PATH);
        return cwch && cwch < MAX_PATH ? Utf8FromWsz(wszShort) : std::string();
    };
    std::string shortFile = shortOf(dir / "Long File Name.txt");
    std::string shortFolder = shortOf(dir / "Long Folder Name");
    std::string shortAstral = shortOf(dir / astral);
    ASSERT_NE(shortFile.find('~'), std::string::npos) << shortFile;
    ASSERT_NE(shortFolder.find('~'), std::string::npos) << shortFolder;

    char szCur[256];
    GetCurDir(szCur);
    ASSERT_TRUE(FSetCurDir(root.c_str()));
    std::string drive = root.substr(0, 2);   // "C:": a drive-relative path takes that drive's folder
    // In the first refused case the name is relative and short enough by itself, but the folder, a
    // separator, 262 - root.size() letters and ".c" add up to 265 bytes. The limit thus applies to
    // the full form, not to what was passed in.
    struct Case {
        std::string in, out;   // out empty: refused as too long
    } cases[] = {
        {root + "\\Long File Name.txt", root + "\\Long File Name.txt"},
        {"Long File Name.txt", root + "\\Long File Name.txt"},
        {drive + "Long File Name.txt", root + "\\Long File Name.txt"},
        {drive + "sub\\..\\Long File Name.txt", root + "\\Long File Name.txt"},
        {root + "/./Long Folder Name/../Long File Name.txt", root + "\\Long File Name.txt"},
        {root + "\\\\Long Folder Name\\\\\\inner file.h", root + "\\Long Folder Name\\inner file.h"},
        {root + "\\Long File Name.txt. . ", root + "\\Long File Name.txt"},
        {"\\\\?\\" + root + "\\Long File Name.txt", root + "\\Long File Name.txt"},
        {shortFile, root + "\\Long File Name.txt"},
        {shortFolder + "\\inner file.h", root + "\\Long Folder Name\\inner file.h"},
        {shortFolder + "\\not yet made.h", root + "\\Long Folder Name\\not yet made.h"},
        {root + "\\back~up.c", root + "\\back~up.c"},
        {root + "\\" + astral, root + "\\" + astral},
        {shortAstral.empty() ? root + "\\" + astral : shortAstral, root + "\\" + astral},
        {root + "\\missing folder\\missing.c", root + "\\missing folder\\missing.c"},
        {"\\\\server\\share\\dir\\..\\file.c", "\\\\server\\share\\file.c"},
        {"\\\\server\\share\\dir\\.\\file.c ", "\\\\server\\share\\dir\\file.c"},
        {root + "\\aux.c", root + "\\aux.c"},
        {std::string(262 - root.size(), 'n') + ".c", ""},   // its full form past 260 bytes
        {root + "\\" + std::string(300, 'n'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // The buffer starts with other text, so that the comparison shows a refusal emptying it
        // and not merely leaving it alone.
        char szOut[256] = "unchanged";
        ErcClear();
        int f = FCanonicalFilePath(c.in.c_str(), szOut);
        EXPECT_EQ(f != 0, !c.out.empty());
        EXPECT_EQ(std::string(szOut), c.out);
        if (c.out.empty())
            EXPECT_EQ(ErcGetLast(), ercPathTooLong);
    }
    FSetCurDir(szCur);
}

// Two spellings are one file exactly when the disk takes them for one (the second name, made
// new, finds the first), and exactly then their identities are equal and the table gives one
// entry: every letter folds as the file system folds it, punctuation never does.
TEST_F(FileTest, IdentitiesAgreeWithTheDiskOnWhichNamesAreOneFile)
{
    wchar_t wsz[MAX_PATH];
    ASSERT_TRUE(::GetLongPathNameW(WszFromUtf8(dir.Path()).c_str(), wsz, MAX_PATH));
    const std::string root = Utf8FromWsz(wsz);
    // The last pair lies in this folder, which has to exist before its files can be made.
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(root + "\\Long Folder Name").c_str(), nullptr));
    // The pairs '[' and '{', '^' and '~', ']' and '}' differ by the same bit, 0x20, as a capital
    // and its small letter in ASCII. Folding by that bit alone would wrongly join them.
    struct Case {
        std::string a, b;
        bool fSame;
    } cases[] = {
        {"\xC3\x89T\xC3\x89.c", "\xC3\xA9t\xC3\xA9.c", true},             // ÉTÉ.c / été.c
        {"\xD0\x96uk.c", "\xD0\xB6UK.c", true},                           // Жuk.c / жUK.c
        {"Stra\xC3\x9F" "e.c", "STRA\xC3\x9F" "E.c", true},                // ß has no capital of its own
        {"Stra\xC3\x9F" "e2.c", "STRASSE2.c", false},
        {"a[1].c", "a{1}.c", false},
        {"x^y.c", "x~y.c", false},
        {"p]q.c", "p}q.c", false},
        {"\xF0\x90\x90\x80.c", "\xF0\x90\x90\xA8.c", false},   // beyond 16 bits no letter folds
        {"\xCF\x82.c", "\xCF\x83.c", false},                       // final and plain sigma
        {"Long Folder Name\\In.c", "long folder name\\IN.C", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        std::string a = root + "\\" + c.a, b = root + "\\" + c.b;
        ASSERT_TRUE(FWriteWholeFile(a, "a"));
        // CREATE_NEW makes the disk itself the judge: it fails with ERROR_FILE_EXISTS if the
        // second spelling finds the first file, and otherwise makes a second file.
        HANDLE h = ::CreateFileW(WszFromUtf8(b).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        bool fSameOnDisk = h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS;
        // This handle shares nothing, so it must be closed before the table can open the same file
        // below.
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
        EXPECT_EQ(fSameOnDisk, c.fSame) << "the disk";
        EXPECT_EQ(FSameFile(a.c_str(), b.c_str()), c.fSame);
        // Both stay open together. If the spellings are one file, the second open returns the
        // first entry with one more user, so two closes are right in either case.
        Fn fnA = OpenFnRW(a.c_str(), false), fnB = OpenFnRW(b.c_str(), false);
        EXPECT_GE(fnA, 0);
        EXPECT_EQ(fnA == fnB, c.fSame);
        CloseFn(fnA);
        CloseFn(fnB);
    }

    // The other spellings of one file: short names (where the system makes them), "\\?\",
    // doubled and forward separators, letter case; the identity is the canonical path folded.
    std::string file = root + "\\Long Folder Name\\In.c";
    std::vector<std::string> names = {
        "\\\\?\\" + file,
        root + "\\\\Long Folder Name\\\\\\In.c",
        root + "/Long Folder Name//In.c",
        root + "\\LONG FOLDER NAME\\in.C",
    };
    if (::GetShortPathNameW(WszFromUtf8(file).c_str(), wsz, MAX_PATH) && wcschr(wsz, L'~'))
        names.push_back(Utf8FromWsz(wsz));
    // Four spellings are listed above and the short one makes five. A missing short name is thus
    // reported, while the other four are still checked.
    EXPECT_EQ(names.size(), 5u) << "this Wine makes no short names";
    char szIdent[cbFileIdentity], szOther[cbFileIdentity], szCanon[256];
    ASSERT_TRUE(FFileIdentity(file.c_str(), szIdent));
    ASSERT_TRUE(FCanonicalFilePath(file.c_str(), szCanon));
    char szFold[cbFileIdentity];
    FoldFileIdentity(szCanon, szFold);
    // This ties the two functions together: the identity is what folding the canonical path gives.
    // A change to one of them alone would split or merge entries.
    EXPECT_STREQ(szIdent, szFold);
    // The folder and file name are found in capitals right after the root and its separator, so
    // folding has left the length of what precedes them as it was.
    EXPECT_EQ(std::string(szIdent).find("LONG FOLDER NAME\\IN.C"), root.size() + 1) << szIdent;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(FFileIdentity(name.c_str(), szOther));
        EXPECT_STREQ(szOther, szIdent);
        char szCanonOther[256];
        ASSERT_TRUE(FCanonicalFilePath(name.c_str(), szCanonOther));
        EXPECT_TRUE(FSameFile(szCanonOther, file.c_str()));
    }
    EXPECT_FALSE(FSameFile(file.c_str(), (root + "\\Long Folder Name\\In.h").c_str()));
    // An empty path is not the same file as any real one; it gets no match by default.
    EXPECT_FALSE(FSameFile("", file.c_str()));
}

// ---- Write-back ----

TEST_F(FileTest, DirtyPagesGoOutInRunsOfSevenAndNeverPastTheSize)
{
    struct Case {
        uint32_t cb;            // bytes written from offset 0
        bool fScrambled;        // pages written out of order
        uint32_t cWrites;       // system writes of the flush
    } cases[] = {
        {8 * cbFilePage, false, 2},   // 7 + 1
        {8 * cbFilePage, true, 2},    // reordering makes the runs all the same
        {8193, false, 1},             // 8192 + 1 in one run
        {1, false, 1},
        {15 * cbFilePage + 5, true, 3},  // 7 + 7 + 1 (the last page partly)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cb);
        std::string path = dir / "runs.bin";
        Fn fn = OpenFnRW(path.c_str(), true);
        ASSERT_GE(fn, 0);
        std::string data = Pattern(c.cb, c.cb);
        // Rounds up, so that a partly filled page counts: 8193 bytes are 2 pages.
        uint32_t cPages = (c.cb + cbFilePage - 1) / cbFilePage;
        for (uint32_t k = 0; k < cPages; k++) {
            // Steps of 5 visit each page once as long as the number of pages is not a multiple of
            // 5. For 8 pages the order is 3, 0, 5, 2, 7, 4, 1, 6.
            uint32_t page = c.fScrambled ? (k * 5 + 3) % cPages : k;
            uint32_t ib = page * cbFilePage;
            // The last page may be short: of 8193 bytes, page 1 gets 1.
            uint32_t cb = std::min<uint32_t>(cbFilePage, c.cb - ib);
            SeekFn(fn, ib);
            ASSERT_TRUE(FWriteFn(fn, data.data() + ib, cb));
        }
        if (c.fScrambled) {
            // Pages of another file between them, so that the slots are not in page order.
            Fn fnOther = OpenFnRW((dir / "other.bin").c_str(), true);
            ASSERT_TRUE(FWriteFn(fnOther, "x", 1));
            CloseFn(fnOther);
        }
        // The counters are cleared only now, after the other file has been closed, so that its
        // write is not counted with this flush.
        ResetDiskCacheStats();
        ASSERT_TRUE(FFlushFn(fn));
        DiskCacheStats stats;
        GetDiskCacheStats(&stats);
        EXPECT_EQ(stats.cSysWrites, c.cWrites);
        // The bytes written add up to the file's size and not to whole pages, so the last write
        // stops at the end of the data.
        EXPECT_EQ(stats.cbSysWritten, c.cb);
        ResetDiskCacheStats();
        ASSERT_TRUE(FFlushFn(fn));
        GetDiskCacheStats(&stats);
        EXPECT_EQ(stats.cSysWrites, 0u) << "clean pages are not written again";
        CloseFn(fn);
        std::string disk;
        ASSERT_TRUE(FReadWholeFile(path, &disk));
        EXPECT_TRUE(disk == data);
    }
}

// Every way a file changes (a write through the cache or the view, a copy between views, a new
// size, a mapping that lengthens it) is forced to the disk by the next flush, once: a flush with
// nothing written since the last one waits for nothing.
TEST_F(FileTest, AFlushForcesEveryChangeToTheDiskOnce)
{
    std::string data = Pattern(20000, 7);
    struct Case {
        const char* name;
        bool fMapped;              // opened over an existing file, so mapped
        // Each lambda captures nothing, so it converts to this plain function pointer. It makes
        // one change to the first file; the second serves as the source of the copy between views.
        bool (*change)(Fn fn, Fn fnOther);
        uint32_t cbAfter;          // the size on disk afterwards
    } cases[] = {
        {"cached write", false, [](Fn fn, Fn) { SeekFn(fn, 100); return FWriteFn(fn, "abc", 3) != 0; }, 20000},
        {"view write", true, [](Fn fn, Fn) { SeekFn(fn, 100); return FWriteFn(fn, "abc", 3) != 0; }, 20000},
        {"view to view copy", true, [](Fn fn, Fn fnOther) { SeekFn(fn, 0); return FCopyBytesFn(fnOther, 0, fn, 500) != 0; },
         20000},
        {"shortened while cached", false, [](Fn fn, Fn) { return FSetSizeFn(fn, 100) != 0; }, 100},
        {"shortened while mapped", true, [](Fn fn, Fn) { return FSetSizeFn(fn, 100) != 0; }, 100},
        {"truncated", true, [](Fn fn, Fn) { TruncateFn(fn); return true; }, 0},
        {"lengthened by its mapping", true, [](Fn fn, Fn) { return FRemapFnSize(fn, 30000) != 0; }, 30000},
        {"written, then shortened", false,
         [](Fn fn, Fn) {
             SeekFn(fn, 0);
             if (!FWriteFn(fn, "abc", 3))
                 return false;
             // Cleared between the write and the new size, so that only a flush made by FSetSizeFn
             // itself would be counted. The single flush expected later must cover both changes.
             ResetDiskCacheStats();
             bool f = FSetSizeFn(fn, 100) != 0;
             DiskCacheStats stats;
             GetDiskCacheStats(&stats);
             EXPECT_EQ(stats.cSysFlushes, 0u) << "the bytes and the size wait for one flush together";
             return f;
         },
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are made anew for each case, because the changes alter their bytes and sizes
        // and the next case relies on 20000 bytes.
        std::string path = Make("once.bin", data);
        std::string pathOther = Make("other.bin", Pattern(20000, 8));
        Fn fn = OpenFnRW(path.c_str(), false);
        Fn fnOther = OpenFnRW(pathOther.c_str(), false);
        ASSERT_GE(fn, 0);
        ASSERT_GE(fnOther, 0);
        // Refusing the mapping after the open turns an existing file into one read and written
        // through the cache. The assertion below makes sure that the case runs on the road its
        // name tells.
        if (!c.fMapped) {
            SetFnMapAllowed(fn, false);
            SetFnMapAllowed(fnOther, false);
        }
        ASSERT_EQ(PvMappedFn(fn) != nullptr, c.fMapped);
        DiskCacheStats stats;
        ResetDiskCacheStats();
        // A flush before any change must cost nothing; otherwise the one counted after the change
        // could be owed to the open.
        ASSERT_TRUE(FFlushFn(fn));
        GetDiskCacheStats(&stats);
        EXPECT_EQ(stats.cSysFlushes, 0u) << "nothing written since the open";
        ASSERT_TRUE(c.change(fn, fnOther));
        ResetDiskCacheStats();
        ASSERT_TRUE(FFlushFn(fn));
        GetDiskCacheStats(&stats);
        EXPECT_EQ(stats.cSysFlushes, 1u);
        // The flag records that the system still has to be told to flush. It must go with the
        // flush, or the next one would force the file out again.
        EXPECT_FALSE(PfiOfFn(fn)->flags & ffiNeedsSysFlush);
        ResetDiskCacheStats();
        ASSERT_TRUE(FFlushFn(fn));
        GetDiskCacheStats(&stats);
        EXPECT_EQ(stats.cSysFlushes, 0u) << "nothing written since the last flush";
        CloseFn(fnOther);
        CloseFn(fn);
        EXPECT_EQ(CbOfFile(path.c_str()), c.cbAfter);
    }
}

// A stamp that must be on the disk forces a mapped file's writes out as a flush does.
TEST_F(FileTest, AStampToTheDiskForcesAViewsWrites)
{
    std::string path = Make("stamp.bin", Pattern(9000, 2));
    Fn fn = OpenFnRW(path.c_str(), false);
    ASSERT_TRUE(fn >= 0 && PvMappedFn(fn));
    ASSERT_TRUE(FWriteFn(fn, "abc", 3));
    FileStamp stamp;
    DiskCacheStats stats;
    ResetDiskCacheStats();
    ASSERT_TRUE(FGetFnStampEx(fn, &stamp, false));
    GetDiskCacheStats(&stats);
    EXPECT_EQ(stats.cSysFlushes, 0u);
    ASSERT_TRUE(FGetFnStampEx(fn, &stamp, true));
    GetDiskCacheStats(&stats);
    EXPECT_EQ(stats.cSysFlushes, 1u);
    // The counters are not cleared before this flush, so the expected 1 is still the one caused by
    // the stamp.
    ASSERT_TRUE(FFlushFn(fn));
    GetDiskCacheStats(&stats);
    EXPECT_EQ(stats.cSysFlushes, 1u) << "already on the disk";
    CloseFn(fn);
}

// A table of writes across page edges, applied through the cache (large and tiny, with and
// without read-ahead) and through a view; the cache, the view and a plain read must agree.
TEST_F(FileTest, CacheViewAndPlainReadsAgreeAfterRandomWrites)
{
    // The offsets lie around multiples of the 8192-byte page. {65535, 8194} takes the last byte of
    // page 7, the whole of page 8 and the first byte of page 9. {200000, 1} starts beyond the
    // 150000 bytes the file has, so it leaves a gap.
    struct W {
        uint32_t ib, cb;
    } writes[] = {
        {0, 1}, {8191, 2}, {8190, 8196}, {16383, 1}, {16384, 8192}, {20000, 30000}, {65535, 8194},
        {100000, 5}, {3, 70000}, {131071, 2}, {57343, 1}, {57344, 57344}, {0, 8192}, {200000, 1},
        {180000, 30000}, {4095, 12289},
    };
    // 16 KB hold just two pages, so longer writes must push dirty pages out while they run; 1024
    // KB leave far more of them waiting. The last mode goes through the view.
    struct Mode {
        uint32_t kbCache;
        bool fReadAhead;
        bool fMapped;
    } modes[] = {{1024, false, false}, {16, false, false}, {16, true, false}, {1024, true, false}, {1024, false, true}};
    int iMode = 0;
    for (const Mode& m : modes) {
        SCOPED_TRACE(iMode);
        // The cache is set up anew for each mode, after the files of the mode before have been
        // closed.
        ASSERT_TRUE(FInitDiskCache(m.kbCache));
        std::string model = Pattern(150000, iMode);
        std::string path = Make("random" + std::to_string(iMode++) + ".bin", model);
        Fn fn = OpenFn(path.c_str(), false, false, false, m.fMapped);
        ASSERT_GE(fn, 0);
        EXPECT_EQ(PvMappedFn(fn) != nullptr, m.fMapped);
        if (m.fReadAhead)
            SetFnReadAhead(fn, true);
        // Each write gets a pattern from its own seed, so that bytes left over from an earlier
        // write show as a difference.
        unsigned seed = 100;
        for (const W& w : writes) {
            std::string bytes = Pattern(w.cb, seed++);
            SeekFn(fn, w.ib);
            ASSERT_TRUE(FWriteFn(fn, bytes.data(), w.cb));
            // The model grows with zeros, as the file must when a write begins past its end. At
            // {200000, 1} the bytes 150000 to 199999 become zeros.
            if (model.size() < w.ib + w.cb)
                model.resize(w.ib + w.cb, '\0');
            model.replace(w.ib, w.cb, bytes);
            // Reads between the writes, through pages and across them.
            uint32_t cbOut;
            char rgb[3 * cbFilePage];
            // The read begins up to 10 bytes before the write, to cover its leading edge, but not
            // before the file: a write at 3 is read from 0.
            uint32_t ibRead = w.ib > 10 ? w.ib - 10 : 0;
            // The result is read through the returned pointer and not from rgb, since the bytes
            // need not have been copied there.
            const char* pv = (const char*)PvReadAtFn(fn, ibRead, rgb, sizeof rgb, &cbOut);
            ASSERT_TRUE(pv);
            // A read near the end returns fewer bytes than asked for. After {200000, 1} the file
            // has 200001 bytes and the read starts at 199990, so 11 come back.
            ASSERT_EQ(cbOut, std::min<uint32_t>(sizeof rgb, (uint32_t)model.size() - ibRead));
            ASSERT_EQ(std::string(pv, cbOut), model.substr(ibRead, cbOut));
        }
        EXPECT_EQ(CbOfFn(fn), model.size());
        EXPECT_TRUE(ReadAllFn(fn) == model) << "through the table";
        // The close writes back what is still waiting in the cache; the plain read that follows
        // sees only what has left the table.
        CloseFn(fn);

        std::string disk;
        ASSERT_TRUE(FReadWholeFile(path, &disk));
        EXPECT_TRUE(disk == model) << "plain read";
        Fn fnMap = OpenFnSeq(path.c_str(), false, true);
        ASSERT_GE(fnMap, 0);
        ASSERT_TRUE(PvMappedFn(fnMap));
        EXPECT_EQ(CbOfFn(fnMap), model.size());
        EXPECT_EQ(memcmp(PvMappedFn(fnMap), model.data(), model.size()), 0) << "through a view";
        CloseFn(fnMap);
        Fn fnCache = OpenFn(path.c_str(), false, true, true, false);
        SetFnReadAhead(fnCache, true);
        EXPECT_TRUE(ReadAllFn(fnCache) == model) << "through the cache with read-ahead";
        CloseFn(fnCache);
    }
}

TEST_F(FileTest, GapsAndShrinkingNeverBringBackOldBytes)
{
    std::string path = dir / "gap.bin";
    Fn fn = OpenFnRW(path.c_str(), true);
    ASSERT_GE(fn, 0);
    std::string a(30000, 'A');
    ASSERT_TRUE(FWriteFn(fn, a.data(), (uint32_t)a.size()));
    // The shrink drops 29900 bytes whose pages may still be in the cache. If their old contents
    // survived, the letter A would come back in the gap made next.
    ASSERT_TRUE(FSetSizeFn(fn, 100));
    SeekFn(fn, 29000);   // past the end: the bytes between read as zeros
    ASSERT_TRUE(FWriteFn(fn, "BBBB", 4));
    // After this flush the disk file ends at 29004. The write at 70000 lies in page 8, and the
    // read at 60000 in page 7, which begins at 57344: a page that the disk does not have yet.
    ASSERT_TRUE(FFlushFn(fn));
    std::string expect = std::string(100, 'A') + std::string(28900, '\0') + "BBBB";
    EXPECT_TRUE(ReadAllFn(fn) == expect);
    // A page that begins beyond the end of the disk file reads as zeros, without an error.
    SeekFn(fn, 70000);
    ASSERT_TRUE(FWriteFn(fn, "C", 1));
    char rgb[10];
    ClearFileStatus();
    SeekFn(fn, 60000);
    ASSERT_TRUE(FReadFn(fn, rgb, sizeof rgb));
    EXPECT_EQ(std::string(rgb, 10), std::string(10, '\0'));
    // The system has no bytes to give for such a page, and that must not be counted as a failed
    // read.
    EXPECT_EQ(GrfFileStatus() & fsReadError, 0u);
    CloseFn(fn);
    std::string disk;
    ASSERT_TRUE(FReadWholeFile(path, &disk));
    // The second gap is 70000 - 29004 = 40996 zeros, followed by the single C.
    EXPECT_TRUE(disk == expect + std::string(70000 - 29004, '\0') + "C");
}

TEST_F(FileTest, MappedFileOutgrowsItsViewAndIsMappedAgainWhenIdle)
{
    std::string path = Make("grow.bin", Pattern(10000, 1));
    Fn fn = OpenFnRW(path.c_str(), false);
    ASSERT_GE(fn, 0);
    ASSERT_TRUE(PvMappedFn(fn));
    SeekFn(fn, 9998);
    // Bytes 9998 and 9999 are the last two of the view, so nothing has to grow. The position is
    // now 10000, and the next write continues there without a seek.
    ASSERT_TRUE(FWriteFn(fn, "xy", 2));   // within the view
    EXPECT_TRUE(PvMappedFn(fn));
    ::Sleep(1100);
    FnIdleRemap();                        // runs now, so the next run is a second away
    ASSERT_TRUE(FWriteFn(fn, "zzzz", 4)); // beyond: on through the cache
    // The view covers 10000 bytes and cannot hold the four new ones, so it is given up. The file
    // stays usable under the same number.
    EXPECT_FALSE(PvMappedFn(fn));
    EXPECT_EQ(CbOfFn(fn), 10004u);
    FnIdleRemap();
    EXPECT_FALSE(PvMappedFn(fn)) << "less than a second after the last run";
    ::Sleep(1100);
    FnIdleRemap();
    ASSERT_TRUE(PvMappedFn(fn));
    EXPECT_EQ(CbOfFn(fn), 10004u);
    // "xy" went in through the view and "zzzz" through the cache. Finding them side by side in the
    // new view shows that neither was lost when the road changed.
    EXPECT_EQ(memcmp((char*)PvMappedFn(fn) + 9998, "xyzzzz", 6), 0);
    CloseFn(fn);
}

// ---- Stamps ----

TEST_F(FileTest, StampsSeeChangesByAnotherProcessAndByTheTable)
{
    std::string path = Make("stamp.txt", "0123456789");
    FileStamp before, after;
    ASSERT_TRUE(FGetPathStamp(path.c_str(), &before));
    EXPECT_EQ(before.cb, 10u);
    EXPECT_NE(before.ftLastWrite, 0u);
    ASSERT_TRUE(FGetPathStamp(path.c_str(), &after));
    EXPECT_TRUE(FEqualFileStamps(&before, &after));

    // The file is not open in the table at this point. If it were, the child would be refused
    // write access and return an error.
    ASSERT_EQ(RunChild("FileRewrite", path), 0);
    ASSERT_TRUE(FGetPathStamp(path.c_str(), &after));
    EXPECT_EQ(after.cb, 10u);
    EXPECT_FALSE(FEqualFileStamps(&before, &after)) << "same size, new contents";
    EXPECT_TRUE(FFileTimeNewer(after.ftLastWrite, before.ftLastWrite));

    Fn fn = OpenFnRW(path.c_str(), false);
    ASSERT_GE(fn, 0);
    FileStamp open1, open2;
    ASSERT_TRUE(FGetFnStamp(fn, &open1));
    // Opening the file for writing must not alter its stamp, or each open would look like a change
    // from outside.
    EXPECT_TRUE(FEqualFileStamps(&open1, &after));
    SeekFn(fn, 10);
    ASSERT_TRUE(FWriteFn(fn, "+", 1));
    // The stamp already counts the byte just written, 11 in all, although the file has not been
    // flushed by the test or closed.
    ASSERT_TRUE(FGetFnStamp(fn, &open2));
    EXPECT_EQ(open2.cb, 11u);
    EXPECT_FALSE(FEqualFileStamps(&open1, &open2));
    CloseFn(fn);

    EXPECT_FALSE(FGetPathStamp((dir / "missing").c_str(), &after));
    // The stamp held a real time from before, so this shows that a failure clears it and leaves no
    // old value to be compared by mistake.
    EXPECT_EQ(after.ftLastWrite, 0u);
}

// ---- Failures ----

TEST_F(FileTest, MissingFilesLongPathsAndDevicesFailClearly)
{
    // The status separates a file or folder that is not there from a path that cannot be opened at
    // all, such as one that is too long, empty or a device.
    struct Case {
        std::string path;
        Erc erc;
        uint32_t status;
    } cases[] = {
        {dir / "missing.txt", ercCannotOpenFile, fsOpenNotFound},
        {dir / "nodir\\missing.txt", ercCannotOpenFile, fsOpenNotFound},
        {dir / std::string(300, 'n'), ercPathTooLong, fsOpenFailed},
        {"\\\\.\\NUL", ercNotDiskFile, fsOpenFailed},
        {"", ercCannotOpenFile, fsOpenFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ErcClear();
        ClearFileStatus();
        EXPECT_EQ(OpenFn(c.path.c_str(), false, false, false, true), -1);
        EXPECT_EQ(ErcGetLast(), c.erc);
        // Only the two open-failure bits are compared, so other status bits cannot disturb the
        // result.
        EXPECT_EQ(GrfFileStatus() & (fsOpenNotFound | fsOpenFailed), c.status);
        EXPECT_EQ(CFnsOpen(), 0);
    }
    char sz[600];
    ErcClear();
    OpenFnRW((dir / "missing.txt").c_str(), false);
    FGetErcText(sz, sizeof sz);
    EXPECT_EQ(std::string(sz), "Cannot open file: " + dir / "missing.txt");
    // A later open that works clears the open-failure bits.
    std::string path = Make("here.txt", "x");
    Fn fn = OpenFnRW(path.c_str(), false);
    EXPECT_EQ(GrfFileStatus() & (fsOpenNotFound | fsOpenFailed), 0u);
    CloseFn(fn);
}

TEST_F(FileTest, ReservedDeviceNamesAreOrdinaryFiles)
{
    for (const char* name : {"aux.c", "con.h", "nul.txt", "COM1.c", "lpt2"}) {
        SCOPED_TRACE(name);
        std::string path = dir / name;
        Fn fn = OpenFnRW(path.c_str(), true);
        ASSERT_GE(fn, 0);
        ASSERT_TRUE(FWriteFn(fn, "data", 4));
        CloseFn(fn);
        WIN32_FIND_DATAW fd;
        // The folder is listed because opening and writing would also succeed on a device like
        // "nul", and then no file would appear. The first entry comes with this call, hence the
        // loop that tests at its end.
        HANDLE h = ::FindFirstFileW(WszFromUtf8(dir / "*").c_str(), &fd);
        bool fListed = false;
        do
            fListed |= _wcsicmp(fd.cFileName, WszFromUtf8(name).c_str()) == 0;
        while (::FindNextFileW(h, &fd));
        ::FindClose(h);
        EXPECT_TRUE(fListed) << "a file of that name is in the folder";
        fn = OpenFnSeq(path.c_str(), false, true);
        ASSERT_GE(fn, 0);
        EXPECT_EQ(ReadAllFn(fn), "data");
        CloseFn(fn);
        EXPECT_TRUE(FFileExists(path.c_str()));
        EXPECT_TRUE(FDeleteFile(path.c_str()));
        EXPECT_TRUE(FPathMissing(path.c_str()));
    }
}

TEST_F(FileTest, FullTableIsReportedAndWhatIsOpenIsKept)
{
    std::string first = dir / "first.txt";
    Fn fnFirst = OpenFnRW(first.c_str(), true);
    ASSERT_GE(fnFirst, 0);
    std::string data = Pattern(20000, 7);
    ASSERT_TRUE(FWriteFn(fnFirst, data.data(), (uint32_t)data.size()));   // dirty in the cache
    std::vector<Fn> fns;
    // Starts at 1 because the first file already holds an entry; cFnMax - 1 more fill the table.
    for (int i = 1; i < cFnMax; i++) {
        Fn fn = OpenFn((dir / ("f" + std::to_string(i))).c_str(), true, false, false, false);
        ASSERT_GE(fn, 0) << i;
        fns.push_back(fn);
    }
    EXPECT_EQ(CFnsOpen(), cFnMax);
    ErcClear();
    EXPECT_EQ(OpenFnRW((dir / "one-too-many").c_str(), true), -1);
    EXPECT_EQ(ErcGetLast(), ercTooManyFiles);
    char sz[100];
    FGetErcText(sz, sizeof sz);
    EXPECT_STREQ(sz, "Too many files are open.");
    // The full table is noticed before the disk is touched, so the refused create leaves no empty
    // file behind.
    EXPECT_FALSE(FFileExists(dir / "one-too-many"));
    // A file already in the table needs no new entry, only one more user. The close that follows
    // gives that use back, and the entry stays open for its first user.
    EXPECT_EQ(OpenFnRW(first.c_str(), false), fnFirst) << "an open file is still found";
    CloseFn(fnFirst);
    EXPECT_TRUE(ReadAllFn(fnFirst) == data);
    for (Fn fn : fns)
        CloseFn(fn);
    CloseFn(fnFirst);
    std::string disk;
    ASSERT_TRUE(FReadWholeFile(first, &disk));
    EXPECT_TRUE(disk == data);
}

TEST_F(FileTest, ReadOnlyFilesRefuseWritesWithoutDirtyPages)
{
    std::string path = Make("ro.txt", "readonly");
    ASSERT_TRUE(FSetReadOnlyAttr(path.c_str(), 1));
    // Asking for write access to a file marked read-only still gives an entry, but one that is
    // flagged and refuses a new size.
    Fn fn = OpenFnRW(path.c_str(), false);
    ASSERT_GE(fn, 0);
    EXPECT_TRUE(PfiOfFn(fn)->flags & ffiReadOnly) << "the attribute is seen";
    EXPECT_FALSE(FFnWritableOnDisk(fn));
    EXPECT_FALSE(FSetSizeFn(fn, 0));
    CloseFn(fn);
    // The attribute is taken off again because the last part of the test has to open this same
    // file for writing.
    ASSERT_TRUE(FSetReadOnlyAttr(path.c_str(), 0));

    // A handle without write access takes no bytes, so none can wait in the cache for ever.
    fn = OpenFnSeq(path.c_str(), false, true);
    ASSERT_GE(fn, 0);
    ClearFileStatus();
    EXPECT_EQ(CbReadWriteFn(fn, (void*)"xx", 2, true), -1);
    EXPECT_TRUE(GrfFileStatus() & fsWriteError);
    EXPECT_EQ(ErcGetLast(), ercFileWriteErrorFor);
    // The flush succeeds because the refused bytes never became a dirty page; one that could not
    // be written would make this flush, and the close, fail.
    EXPECT_TRUE(FFlushFn(fn));
    EXPECT_EQ(ReadAllFn(fn), "readonly");
    CloseFn(fn);

    // A file opened for reading first is reopened writable for a user that asks for that.
    fn = OpenFnSeq(path.c_str(), false, true);
    EXPECT_TRUE(PfiOfFn(fn)->fHandleReadOnly);
    // The entry keeps its number while its handle is replaced by a writable one, so the first
    // user's Fn remains valid. There are now two users, hence the two closes.
    EXPECT_EQ(OpenFnRW(path.c_str(), false), fn);
    EXPECT_FALSE(PfiOfFn(fn)->flags & ffiReadOnly);
    SeekFn(fn, 0);
    EXPECT_TRUE(FWriteFn(fn, "W", 1));
    CloseFn(fn);
    CloseFn(fn);
    std::string disk;
    FReadWholeFile(path, &disk);
    EXPECT_EQ(disk, "Weadonly");
}

// ---- Lines, strings, placeholders ----

TEST_F(FileTest, LinesAndStringsReadBackOnEveryRoad)
{
    // The lines end in "\r\n", "\n" or nothing, one is empty, and the fourth has 3 + 9000
    // characters, more than a page, so it must be put together from two pages when read through
    // the cache.
    std::string text = "a\r\nbb\n\nccc";
    text += std::string(9000, 'l') + "\n" + "last";
    std::string path = Make("lines.txt", text);
    for (bool fMapped : {false, true}) {
        SCOPED_TRACE(fMapped);
        Fn fn = OpenFn(path.c_str(), false, true, true, fMapped);
        ASSERT_GE(fn, 0);
        EXPECT_EQ(PvMappedFn(fn) != nullptr, fMapped);
        std::vector<std::string> lines;
        static char sz[10000];
        while (FReadLineSzFn(fn, sz, sizeof sz))
            lines.push_back(sz);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], "a");
        EXPECT_EQ(lines[1], "bb");
        EXPECT_EQ(lines[2], "");
        EXPECT_EQ(lines[3], "ccc" + std::string(9000, 'l'));
        EXPECT_EQ(lines[4], "last");
        SeekFn(fn, 0);
        char rgch[3];
        // The first line is "a\r\n". Two characters are "a\r", so the limit may fall within a line
        // end, and the next call returns the "\n" left over as a line of 1.
        EXPECT_EQ(CchReadLineFn(fn, rgch, 2), 2) << "at most the maximum";
        EXPECT_EQ(CchReadLineFn(fn, rgch, 3), 1);
        EXPECT_EQ(rgch[0], '\n');
        CloseFn(fn);
    }

    Fn fn = OpenFnRW((dir / "st.bin").c_str(), true);
    // Such a string begins with its length in one byte and has no terminator in the file:
    // "\x05hello" takes 6 bytes, the empty one a single byte.
    const unsigned char st1[] = "\x05hello", st0[] = "\x00";
    ASSERT_TRUE(FWriteStToFn(fn, st1));
    ASSERT_TRUE(FWriteStToFn(fn, st0));
    unsigned char st[256];
    SeekFn(fn, 0);
    ASSERT_TRUE(FReadStFromFn(fn, st));
    EXPECT_EQ(std::string((char*)st, 6), "\x05hello");
    ASSERT_TRUE(FReadStFromFn(fn, st));
    EXPECT_EQ(st[0], 0);
    EXPECT_FALSE(FReadStFromFn(fn, st)) << "the end";
    SeekFn(fn, 0);
    // The file has 6 + 1 = 7 bytes. After the new length byte 6 are left, but 9 are promised, so
    // the read must fail. The literal is split because "\x09abc" would be read as one long
    // hexadecimal number.
    ASSERT_TRUE(FWriteFn(fn, "\x09" "abc", 4));   // a length beyond the file
    SeekFn(fn, 0);
    EXPECT_FALSE(FReadStFromFn(fn, st));

    // A placeholder goes through the same calls without touching the file: reads give question
    // marks, a line reads as empty, and writes report success while the size stays as it was.
    SetFnPlaceholder(fn, true);
    char rgb[4] = {};
    EXPECT_TRUE(FReadFn(fn, rgb, 4));
    EXPECT_EQ(std::string(rgb, 4), "????");
    char szLine[10];
    EXPECT_EQ(CchReadLineFn(fn, szLine, sizeof szLine), 2);
    EXPECT_EQ(std::string(szLine, 2), "\r\n");
    uint32_t cb = CbOfFn(fn);
    EXPECT_TRUE(FWriteFn(fn, "dropped", 7));
    EXPECT_EQ(CbOfFn(fn), cb);
    CloseFn(fn);
}

// ---- Whole-file operations ----

TEST_F(FileTest, CopiesAndComparisons)
{
    std::string data = Pattern(100000, 3);
    std::string src = Make("src.bin", data);
    // Each pass copies the same source by one of the two roads, to a file of its own, so that the
    // second result cannot be left over from the first.
    for (bool fMap : {true, false}) {
        SCOPED_TRACE(fMap);
        EnableFileMapping(fMap);
        std::string dst = dir / (fMap ? "dst1.bin" : "dst2.bin");
        ASSERT_TRUE(FCopyFile(src.c_str(), dst.c_str()));
        std::string disk;
        ASSERT_TRUE(FReadWholeFile(dst, &disk));
        EXPECT_TRUE(disk == data);
        EXPECT_EQ(CmpFileContents(src.c_str(), dst.c_str()), 0);
    }
    // Mapping was turned off by the last pass and is turned on again for the rest of the test.
    EnableFileMapping(true);
    EXPECT_FALSE(FCopyFile(src.c_str(), src.c_str())) << "a file is not copied onto itself";
    std::string disk;
    ASSERT_TRUE(FReadWholeFile(src, &disk));
    EXPECT_TRUE(disk == data);

    std::string prefix = Make("prefix.bin", data.substr(0, 5000));
    std::string other = Make("other.bin", data.substr(0, 99999) + "!");
    EXPECT_EQ(CmpFileContents(src.c_str(), src.c_str()), 0);
    EXPECT_NE(CmpFileContents(src.c_str(), prefix.c_str()), 0);
    // The comparison goes in blocks of 4096. The first blocks are equal; the second gives 904
    // bytes from the shorter file and 4096 from the longer, and the result is 904 - 4096 = -3192.
    EXPECT_EQ(CmpFileContents(prefix.c_str(), src.c_str()), (5000 - 4096) - 4096) << "the counts' difference";
    EXPECT_EQ(CmpFileContents(src.c_str(), other.c_str()), -1);
    EXPECT_NE(CmpFileContents(src.c_str(), (dir / "missing").c_str()), 0);

    // Copying within the table, at the destination's position.
    Fn fnSrc = OpenFnSeq(src.c_str(), false, true);
    Fn fnDst = OpenFnRW((dir / "cat.bin").c_str(), true);
    ASSERT_TRUE(FWriteFn(fnDst, "head", 4));
    // The position stands after "head", so the copy is added there and moves it on. The 20000
    // bytes taken from offset 10 of the source then follow directly.
    ASSERT_TRUE(FCopyFnToFn(fnSrc, fnDst));
    ASSERT_TRUE(FCopyBytesFn(fnSrc, 10, fnDst, 20000));
    EXPECT_TRUE(ReadAllFn(fnDst) == "head" + data + data.substr(10, 20000));
    CloseFn(fnSrc);
    CloseFn(fnDst);
    EXPECT_EQ(CFnsOpen(), 0);
}

TEST_F(FileTest, RenameDeleteAndSwapRespectOtherUsers)
{
    std::string a = Make("a.txt", "AAAA"), b = Make("b.txt", "BBBB");
    Fn fnA = OpenFnRW(a.c_str(), false);
    ASSERT_EQ(OpenFnRW(a.c_str(), false), fnA);
    // With two users neither a rename nor a delete may happen, since the other user still counts
    // on the file under its old name. The refused delete takes no user away: after the one close
    // below, fnA goes on working.
    EXPECT_FALSE(FRenameFn(fnA, (dir / "c.txt").c_str()));
    DeleteOpenFile(fnA);
    EXPECT_TRUE(FFileExists(a));
    EXPECT_FALSE(FFileExists(dir / "c.txt"));
    CloseFn(fnA);

    SeekFn(fnA, 4);
    ASSERT_TRUE(FWriteFn(fnA, "+", 1));   // dirty, then renamed: the byte goes along
    ASSERT_TRUE(FRenameFn(fnA, (dir / "c.txt").c_str()));
    char szPath[256];
    GetFnPath(fnA, szPath);
    EXPECT_EQ(FnFindOpen((dir / "c.txt").c_str()), fnA);
    EXPECT_EQ(FnFindOpen(a.c_str()), -1);
    EXPECT_EQ(ReadAllFn(fnA), "AAAA+");

    Fn fnB = OpenFnRW(b.c_str(), false);
    SeekFn(fnB, 0);
    ASSERT_TRUE(FWriteFn(fnB, "b", 1));
    // The swap exchanges what the two numbers stand for, not the bytes in the files: fnA now reads
    // b.txt, and after the closes b.txt still holds its own "bBBB" on the disk.
    SwapFns(fnA, fnB);
    EXPECT_EQ(ReadAllFn(fnA), "bBBB");
    EXPECT_EQ(ReadAllFn(fnB), "AAAA+");
    CloseFn(fnA);
    CloseFn(fnB);
    std::string disk;
    FReadWholeFile(b, &disk);
    EXPECT_EQ(disk, "bBBB");

    Fn fnC = OpenFnRW((dir / "c.txt").c_str(), false);
    // Now there is a single user, so the file goes. The delete also ends that use, which is why no
    // close follows.
    DeleteOpenFile(fnC);
    EXPECT_FALSE(FFileExists(dir / "c.txt"));
}

TEST_F(FileTest, ExclusiveAccessIsOnlyForTheMomentOfATouch)
{
    std::string path = Make("touch.txt", "t");
    Fn fn = OpenFnRW(path.c_str(), false);
    ASSERT_GE(fn, 0);
    FileStamp before, after;
    FGetFnStamp(fn, &before);
    ASSERT_TRUE(FGetExclusiveFn(fn, true));
    // While access is exclusive, even a reader in another process is refused; a read-write open by
    // the table normally lets readers in. The second call gives this sharing back.
    EXPECT_EQ(RunChild("FileAccess", "r " + path), ERROR_SHARING_VIOLATION);
    ASSERT_TRUE(FGetExclusiveFn(fn, false));
    EXPECT_EQ(RunChild("FileAccess", "r " + path), 0);
    ::Sleep(20);
    ASSERT_TRUE(TouchFn(fn));
    // Checked again because the touch must not leave the file exclusive after it has set the new
    // time.
    EXPECT_EQ(RunChild("FileAccess", "r " + path), 0);
    FGetFnStamp(fn, &after);
    EXPECT_TRUE(FFileTimeNewer(after.ftLastWrite, before.ftLastWrite));
    CloseFn(fn);
}

TEST_F(FileTest, ResizingTheCacheKeepsDirtyPages)
{
    std::string path = dir / "resize.bin";
    Fn fn = OpenFnRW(path.c_str(), true);
    std::string data = Pattern(300000, 9);
    ASSERT_TRUE(FWriteFn(fn, data.data(), (uint32_t)data.size()));
    // 300000 bytes are 37 pages, and 16 KB hold 2. The dirty pages that no longer fit have to
    // reach the disk before their room goes, or the read below would miss them.
    ASSERT_TRUE(FResizeDiskCache(16));
    EXPECT_EQ(CPagesOfDiskCache(), 2);
    EXPECT_TRUE(ReadAllFn(fn) == data);
    ASSERT_TRUE(FResizeDiskCache(3000));
    // 3000 KB would be 375 pages of 8 KB, but the number is held at the maximum instead of the
    // request being refused.
    EXPECT_EQ(CPagesOfDiskCache(), cFilePagesMax);
    CloseFn(fn);
    std::string disk;
    FReadWholeFile(path, &disk);
    EXPECT_TRUE(disk == data);
}

} // namespace
