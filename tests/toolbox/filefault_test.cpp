// The open-file table under pressure and failure: copies while other files' pages are reordered,
// failed reads and write-backs, faults in mapped views, and the operations of the table that
// ordinary editing reaches only now and then.
#include <gtest/gtest.h>
#include "filetestutil.h"
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Disk(const std::string& path)
{
    std::string s;
    EXPECT_TRUE(FReadWholeFile(path, &s)) << path;
    return s;
}

class FileFaultTest : public FileTableTest {
protected:
    TempDir dir;
};

// Writes the pages of fn in a scrambled order, so that its dirty pages sit out of slot order.
void WriteScrambled(Fn fn, const std::string& data)
{
    uint32_t cPages = (uint32_t)((data.size() + cbFilePage - 1) / cbFilePage);
    for (uint32_t k = 0; k < cPages; k++) {
        uint32_t page = (k * 5 + 3) % cPages;
        uint32_t ib = page * cbFilePage;
        SeekFn(fn, ib);
        ASSERT_TRUE(FWriteFn(fn, data.data() + ib, std::min<uint32_t>(cbFilePage, (uint32_t)data.size() - ib)));
    }
}

// The destination's writes evict dirty pages of a third file; their reorder must not touch the
// chunk being copied. Both roads that write back on the way: a plain write and the remap check.
TEST_F(FileFaultTest, CopyIsExactWhileAThirdFilesPagesAreReordered)
{
    ASSERT_TRUE(FInitDiskCache(64));
    ASSERT_EQ(CPagesOfDiskCache(), 8);
    std::string src = Pattern(5 * cbFilePage + 123, 1), third = Pattern(8 * cbFilePage, 2);
    std::string srcPath = dir.Make("src.bin", src);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        Fn fnSrc = OpenFnRW(srcPath.c_str(), false);
        ASSERT_NE(PvMappedFn(fnSrc), nullptr) << "the source is read from its view";
        std::string dstPath = dir / ("dst" + std::to_string(round) + ".bin");
        std::string thirdPath = dir / ("third" + std::to_string(round) + ".bin");
        Fn fnDst = OpenFnRW(dstPath.c_str(), true);
        Fn fnThird = OpenFnRW(thirdPath.c_str(), true);
        std::string want = src;
        if (round == 0) {
            WriteScrambled(fnThird, third);
        } else {
            // The destination's own scrambled pages, written back by its remap check at the
            // copy's first write.
            WriteScrambled(fnDst, third);
            want += third.substr(src.size());
            PfiOfFn(fnDst)->cAccess = 99;
            PfiOfFn(fnDst)->tickMapCheck = ::GetTickCount() - 6000;
            SeekFn(fnDst, 0);
        }
        ASSERT_TRUE(FCopyBytesFn(fnSrc, 0, fnDst, (uint32_t)src.size()));
        if (round == 1) {
            EXPECT_NE(PvMappedFn(fnDst), nullptr) << "the check did map the destination";
        }
        EXPECT_TRUE(ReadAllFn(fnDst) == want);
        EXPECT_TRUE(round == 1 || ReadAllFn(fnThird) == third);
        CloseFn(fnDst);
        CloseFn(fnThird);
        CloseFn(fnSrc);
        EXPECT_TRUE(Disk(dstPath) == want);
        EXPECT_TRUE(Disk(thirdPath) == (round == 0 ? third : ""));
    }
}

// A handle that can only write, or only read: the system refuses the rest.
HANDLE HOpenOnly(const std::string& path, DWORD access)
{
    return ::CreateFileW(WszFromUtf8(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, 0, nullptr);
}

TEST_F(FileFaultTest, FailedReadMarksThePageAndIsTriedAgain)
{
    std::string data = Pattern(3 * cbFilePage, 3);
    for (bool fReadAhead : {false, true}) {
        SCOPED_TRACE(fReadAhead);
        std::string path = dir.Make(fReadAhead ? "ahead.bin" : "read.bin", data);
        Fn fn = OpenFnRW(path.c_str(), false);
        ASSERT_GE(fn, 0);
        SetFnMapAllowed(fn, false);
        SetFnReadAhead(fn, fReadAhead);
        // The table's handle lets no one else write: the failing one is of another file.
        HANDLE hWriteOnly = HOpenOnly(dir / "writeonly.bin", GENERIC_WRITE);
        ASSERT_NE(hWriteOnly, INVALID_HANDLE_VALUE);
        HANDLE hOld = HSwapFnHandleForTest(fn, hWriteOnly);

        char buf[100];
        SeekFn(fn, cbFilePage + 10);
        EXPECT_EQ(CbReadWriteFn(fn, buf, sizeof buf, false), -1);
        EXPECT_EQ(ErcGetLast(), ercFileReadErrorFor);
        EXPECT_TRUE(GrfFileStatus() & fsReadError);
        EXPECT_EQ(PfiOfFn(fn)->ercLast, ercFileReadErrorFor);
        EXPECT_EQ(GrfCachedPageOfFn(fn, 1), fcpError) << "kept zero-filled and marked, never dirty";
        uint32_t cbOut = 0;
        EXPECT_EQ(PvReadAtFn(fn, cbFilePage + 10, buf, 10, &cbOut), nullptr);
        SeekFn(fn, 2 * cbFilePage + 5);
        EXPECT_FALSE(FWriteFn(fn, "abc", 3)) << "a page that cannot be read is not written into";
        ErcClear();
        ClearFileStatus();

        HSwapFnHandleForTest(fn, hOld);
        ::CloseHandle(hWriteOnly);
        EXPECT_TRUE(ReadAllFn(fn) == data) << "the marked page is read again";
        EXPECT_EQ(GrfCachedPageOfFn(fn, 1), 0);
        CloseFn(fn);
        EXPECT_TRUE(Disk(path) == data) << "no zeros reached the disk";
    }
}

TEST_F(FileFaultTest, FailedWriteBackKeepsPagesDirtyAndMarked)
{
    std::string data = Pattern(2 * cbFilePage + 50, 4);
    std::string path = dir.Make("write.bin", std::string(data.size(), 'x'));
    Fn fn = OpenFnRW(path.c_str(), false);
    ASSERT_GE(fn, 0);
    SetFnMapAllowed(fn, false);
    ASSERT_TRUE(FWriteFn(fn, data.data(), (uint32_t)data.size()));
    HANDLE hReadOnly = HOpenOnly(path, GENERIC_READ);
    ASSERT_NE(hReadOnly, INVALID_HANDLE_VALUE);
    HANDLE hOld = HSwapFnHandleForTest(fn, hReadOnly);

    EXPECT_FALSE(FFlushFn(fn));
    EXPECT_EQ(ErcGetLast(), ercFileWriteErrorFor);
    EXPECT_TRUE(GrfFileStatus() & fsWriteError);
    EXPECT_EQ(GrfCachedPageOfFn(fn, 0), fcpError | fcpDirty) << "the failed run is marked";
    EXPECT_EQ(GrfCachedPageOfFn(fn, 2) & fcpDirty, fcpDirty);
    EXPECT_FALSE(FFlushAllFns());
    EXPECT_TRUE(ReadAllFn(fn) == data) << "a marked dirty page still reads as written";
    ErcClear();

    HSwapFnHandleForTest(fn, hOld);
    ::CloseHandle(hReadOnly);
    EXPECT_TRUE(FFlushAllFns());
    for (uint32_t page = 0; page < 3; page++)
        EXPECT_EQ(GrfCachedPageOfFn(fn, page), 0) << page;
    EXPECT_TRUE(Disk(path) == data);
    CloseFn(fn);
}

// A mapped file whose handle refuses to be flushed reports the failure and stays marked, so
// that the next flush tries again.
TEST_F(FileFaultTest, AMappedFileThatCannotBeForcedToTheDiskSaysSo)
{
    std::string path = dir.Make("mapped.bin", Pattern(3 * cbFilePage, 5));
    Fn fn = OpenFnRW(path.c_str(), false);
    ASSERT_TRUE(fn >= 0 && PvMappedFn(fn));
    ASSERT_TRUE(FWriteFn(fn, "abc", 3));
    HANDLE hReadOnly = HOpenOnly(path, GENERIC_READ);
    ASSERT_NE(hReadOnly, INVALID_HANDLE_VALUE);
    HANDLE hOld = HSwapFnHandleForTest(fn, hReadOnly);
    EXPECT_FALSE(FFlushFn(fn));
    EXPECT_EQ(ErcGetLast(), ercFileWriteErrorFor);
    EXPECT_TRUE(GrfFileStatus() & fsWriteError);
    EXPECT_TRUE(PfiOfFn(fn)->flags & ffiNeedsSysFlush);
    ErcClear();
    ClearFileStatus();
    HSwapFnHandleForTest(fn, hOld);
    ::CloseHandle(hReadOnly);
    EXPECT_TRUE(FFlushFn(fn));
    EXPECT_FALSE(PfiOfFn(fn)->flags & ffiNeedsSysFlush);
    CloseFn(fn);
}

// A file whose pages cannot be written back keeps them, and the others go on in the clean
// slots: its text can still be copied to another file.
TEST_F(FileFaultTest, AFileThatCannotBeWrittenDoesNotBlockTheOthers)
{
    ASSERT_TRUE(FInitDiskCache(64));
    std::string data = Pattern(6 * cbFilePage, 10), other = Pattern(20 * cbFilePage, 11);
    std::string aPath = dir.Make("a.bin", std::string(data.size(), 'a'));
    std::string bPath = dir.Make("b.bin", other);
    Fn fnA = OpenFnRW(aPath.c_str(), false);
    SetFnMapAllowed(fnA, false);
    ASSERT_TRUE(FWriteFn(fnA, data.data(), (uint32_t)data.size()));   // 6 of the 8 slots dirty
    HANDLE hReadOnly = HOpenOnly(aPath, GENERIC_READ);
    ASSERT_NE(hReadOnly, INVALID_HANDLE_VALUE);
    HANDLE hOld = HSwapFnHandleForTest(fnA, hReadOnly);

    Fn fnB = OpenFnRW(bPath.c_str(), false);
    SetFnMapAllowed(fnB, false);
    EXPECT_TRUE(ReadAllFn(fnB) == other) << "read through the two clean slots";
    EXPECT_TRUE(GrfFileStatus() & fsWriteError) << "the failure stays reported";
    ErcClear();
    ClearFileStatus();
    std::string copyPath = dir / "rescue.bin";
    Fn fnCopy = OpenFnRW(copyPath.c_str(), true);
    SetFnMapAllowed(fnCopy, false);
    ASSERT_TRUE(FCopyFnToFn(fnA, fnCopy));
    CloseFn(fnCopy);
    EXPECT_TRUE(Disk(copyPath) == data);
    ErcClear();
    ClearFileStatus();

    HSwapFnHandleForTest(fnA, hOld);
    ::CloseHandle(hReadOnly);
    CloseFn(fnB);
    CloseFn(fnA);
    EXPECT_TRUE(Disk(aPath) == data);
}

// A copy whose destination cannot be written back reports it, and what it did write waits in
// the cache until the disk takes it.
TEST_F(FileFaultTest, CopyIntoAFileThatCannotBeWrittenFails)
{
    ASSERT_TRUE(FInitDiskCache(64));
    std::string src = Pattern(12 * cbFilePage, 9);
    std::string srcPath = dir.Make("csrc.bin", src);
    std::string dstPath = dir.Make("cdst.bin", std::string(100, 'd'));
    Fn fnSrc = OpenFnRW(srcPath.c_str(), false);
    Fn fnDst = OpenFnRW(dstPath.c_str(), false);
    ASSERT_TRUE(fnSrc >= 0 && fnDst >= 0);
    SetFnMapAllowed(fnDst, false);
    HANDLE hReadOnly = HOpenOnly(dstPath, GENERIC_READ);
    ASSERT_NE(hReadOnly, INVALID_HANDLE_VALUE);
    HANDLE hOld = HSwapFnHandleForTest(fnDst, hReadOnly);
    SeekFn(fnDst, 0);
    EXPECT_FALSE(FCopyBytesFn(fnSrc, 0, fnDst, (uint32_t)src.size())) << "the cache is too small to hold it all";
    EXPECT_EQ(ErcGetLast(), ercFileWriteErrorFor);
    ErcClear();
    ClearFileStatus();
    HSwapFnHandleForTest(fnDst, hOld);
    ::CloseHandle(hReadOnly);
    uint32_t cbDone = PosOfFn(fnDst);
    EXPECT_GT(cbDone, 0u);
    ASSERT_TRUE(FFlushFn(fnDst));
    std::string want = src.substr(0, cbDone);
    if (want.size() < 100)
        want += std::string(100 - want.size(), 'd');
    EXPECT_TRUE(ReadAllFn(fnDst) == want);
    CloseFn(fnDst);
    CloseFn(fnSrc);
    EXPECT_TRUE(Disk(dstPath) == want);
}

// The operations that ordinary editing reaches only now and then, each on its main path.
TEST_F(FileFaultTest, SeldomUsedOperationsDoTheirWork)
{
    std::string data = Pattern(20000, 5);
    std::string path = dir.Make("ops.bin", data);
    Fn fn = OpenFnRW(path.c_str(), false);
    ASSERT_GE(fn, 0);

    SeekFn(fn, 100);
    SeekFnRelative(fn, 50);
    EXPECT_EQ(PosOfFn(fn), 150u);
    SeekFnRelative(fn, -1000);
    EXPECT_EQ(PosOfFn(fn), 0u) << "never before the start";
    SeekFnFromEnd(fn, 10);
    EXPECT_EQ(PosOfFn(fn), 19990u);
    SeekFnFromEnd(fn, 30000);
    EXPECT_EQ(PosOfFn(fn), 0u);

    // Mapping on demand, growing the mapping, unmapping everything.
    ASSERT_NE(PvMappedFn(fn), nullptr);
    UnmapAllFns();
    EXPECT_EQ(PvMappedFn(fn), nullptr);
    SeekFn(fn, 5);
    ASSERT_TRUE(FWriteFn(fn, "dirty", 5));   // a cache page, written back before mapping
    ASSERT_TRUE(FRemapFn(fn));
    ASSERT_NE(PvMappedFn(fn), nullptr);
    std::string want = data;
    want.replace(5, 5, "dirty");
    EXPECT_EQ(memcmp(PvMappedFn(fn), want.data(), want.size()), 0);
    ASSERT_TRUE(FRemapFnSize(fn, 30000));
    EXPECT_EQ(CbOfFn(fn), 30000u);
    EXPECT_EQ(((const char*)PvMappedFn(fn))[29999], 0);
    ASSERT_TRUE(FRemapFnSize(fn, 100)) << "never less than the recorded size";
    EXPECT_EQ(CbOfFn(fn), 30000u);
    ASSERT_TRUE(FSetSizeFn(fn, 20000));

    // A copy of the open file, with its unwritten bytes.
    UnmapAllFns();
    SeekFn(fn, 0);
    ASSERT_TRUE(FWriteFn(fn, "HEAD", 4));
    want.replace(0, 4, "HEAD");
    std::string copyPath = dir / "copy.bin";
    ASSERT_TRUE(FCopyFnToPath(fn, copyPath.c_str()));
    EXPECT_TRUE(Disk(copyPath) == want);

    // Appending one open file to another; a refresh and a reopen take the size from the disk.
    std::string grown = want + "tail";
    CloseFn(fn);
    ASSERT_TRUE(FWriteWholeFile(path, grown.substr(0, 10)));
    fn = OpenFnRW(path.c_str(), false);
    ASSERT_GE(fn, 0);
    ASSERT_TRUE(FWriteWholeFile(copyPath, grown));
    Fn fnCopy = OpenFnRW(copyPath.c_str(), false);
    ASSERT_GE(fnCopy, 0);
    EXPECT_TRUE(ReadAllFn(fnCopy) == grown);
    EXPECT_EQ(CbOfFn(fn), 10u);
    SeekFnFromEnd(fn, 0);
    ASSERT_TRUE(FCopyFnToFn(fnCopy, fn));
    ASSERT_TRUE(FFlushFn(fn));
    EXPECT_EQ(CbOfFn(fn), 10u + grown.size());
    ASSERT_TRUE(RefreshFnSize(fn));
    EXPECT_EQ(CbOfFn(fn), 10u + grown.size());
    ASSERT_TRUE(FReopenFn(fn));
    EXPECT_TRUE(ReadAllFn(fn) == grown.substr(0, 10) + grown);

    // Read-only from now on: writes are refused and nothing is left dirty.
    ReopenFnReadOnly(fn);
    EXPECT_TRUE(PfiOfFn(fn)->flags & ffiReadOnly);
    EXPECT_FALSE(FWriteFn(fn, "x", 1));
    ErcClear();
    ClearFileStatus();
    CloseFn(fn);

    // Truncating, touching a file by name.
    fn = OpenFnRW(path.c_str(), false);
    TruncateFn(fn);
    EXPECT_EQ(CbOfFn(fn), 0u);
    EXPECT_EQ(PosOfFn(fn), 0u);
    CloseFn(fn);
    EXPECT_EQ(Disk(path), "");
    FileStamp before, after;
    ASSERT_TRUE(FGetPathStamp(copyPath.c_str(), &before));
    CloseFn(fnCopy);
    ::Sleep(20);
    ASSERT_TRUE(TouchFile(copyPath.c_str()));
    ASSERT_TRUE(FGetPathStamp(copyPath.c_str(), &after));
    EXPECT_TRUE(FFileTimeNewer(after.ftLastWrite, before.ftLastWrite));
    EXPECT_FALSE(TouchFile((dir / "missing.bin").c_str()));
    ErcClear();
    ClearFileStatus();
}

// Shutting down drops one reference of each file: the last users' files are written and closed,
// the cache goes, and a file still in use works on with a new cache.
TEST_F(FileFaultTest, ShutdownClosesWhatNoOneElseHolds)
{
    std::string a = dir / "a.bin", b = dir / "b.bin";
    Fn fnA = OpenFnRW(a.c_str(), true);
    Fn fnB = OpenFnRW(b.c_str(), true);
    ASSERT_EQ(OpenFnRW(b.c_str(), false), fnB);
    std::string data = Pattern(30000, 6);
    ASSERT_TRUE(FWriteFn(fnA, data.data(), (uint32_t)data.size()));
    ASSERT_TRUE(FWriteFn(fnB, data.data(), (uint32_t)data.size()));
    ShutdownFileTable();
    EXPECT_EQ(CPagesOfDiskCache(), 0);
    EXPECT_EQ(PfiOfFn(fnA), nullptr);
    ASSERT_NE(PfiOfFn(fnB), nullptr);
    EXPECT_EQ(CFnsOpen(), 1);
    EXPECT_TRUE(Disk(a) == data);
    EXPECT_TRUE(Disk(b) == data) << "written before the cache went";
    ASSERT_TRUE(FWriteFn(fnB, "more", 4));
    EXPECT_GT(CPagesOfDiskCache(), 0);
    CloseFn(fnB);
    EXPECT_TRUE(Disk(b) == data + "more");
}

// Cuts the file short from the Linux side (Wine runs Linux programs), while it is mapped here.
// False where that cannot be done.
bool FCutShortFromOutside(const std::string& path)
{
    typedef char*(CDECL * PfnUnixName)(const wchar_t*);
    auto pfn = (PfnUnixName)(void*)::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name");
    char* szUnix = pfn ? pfn(WszFromUtf8(path).c_str()) : nullptr;
    if (!szUnix)
        return false;
    std::wstring cmd = L"/usr/bin/truncate -s 0 " + WszFromUtf8(szUnix);
    ::HeapFree(::GetProcessHeap(), 0, szUnix);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Wine starts a Linux program without a process handle and leaves the rest of pi as it
    // finds it: closing those values would close some other handle of ours (stdout, say).
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(L"/usr/bin/truncate", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hProcess) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    // A Linux process cannot be waited for: its work shows in the file's size.
    for (int i = 0; i < 500; i++) {
        WIN32_FILE_ATTRIBUTE_DATA fad;
        if (::GetFileAttributesExW(WszFromUtf8(path).c_str(), GetFileExInfoStandard, &fad) && fad.nFileSizeLow == 0)
            return true;
        ::Sleep(10);
    }
    return false;
}

// Faults in a view (the file cut short from outside, or a page made inaccessible) are read and
// write errors of the file, never a crash; the program goes on.
TEST_F(FileFaultTest, FaultsInMappedViewsAreReportedNotCrashes)
{
    std::string data = Pattern(5 * cbFilePage, 7);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        std::string path = dir.Make("view" + std::to_string(round) + ".bin", data);
        std::string otherPath = dir.Make("other" + std::to_string(round) + ".bin", data);
        Fn fn = OpenFnRW(path.c_str(), false);
        Fn fnOther = OpenFnRW(otherPath.c_str(), false);
        ASSERT_GE(fn, 0);
        uint8_t* pbView = (uint8_t*)PvMappedFn(fn);
        ASSERT_NE(pbView, nullptr);
        ASSERT_NE(PvMappedFn(fnOther), nullptr);
        DWORD protOld = 0;
        if (round == 0) {
            ASSERT_TRUE(::VirtualProtect(pbView + 2 * cbFilePage, 4096, PAGE_NOACCESS, &protOld));
        } else if (!FCutShortFromOutside(path)) {
            CloseFn(fn);
            CloseFn(fnOther);
            GTEST_SKIP() << "cannot cut a file short from outside here";
        }
        std::string buf(3 * cbFilePage, '\0');
        auto expectFailed = [](const char* what, bool fOk, Erc ercWant) {
            EXPECT_FALSE(fOk) << what;
            EXPECT_EQ(ErcGetLast(), ercWant) << what;
            ErcClear();
        };
        SeekFn(fn, cbFilePage);
        expectFailed("read", FReadFn(fn, buf.data(), (uint32_t)buf.size()) != 0, ercFileReadErrorFor);
        SeekFn(fn, 2 * cbFilePage);
        expectFailed("line", CchReadLineFn(fn, buf.data(), 100) >= 0, ercFileReadErrorFor);
        SeekFn(fn, 2 * cbFilePage + 8);
        expectFailed("write", FWriteFn(fn, "abc", 3) != 0, ercFileWriteErrorFor);
        SeekFn(fn, 0);
        expectFailed("copy into", FCopyBytesFn(fnOther, 0, fn, 4 * cbFilePage) != 0, ercFileWriteErrorFor);
        SeekFn(fnOther, 0);
        expectFailed("copy out", FCopyBytesFn(fn, 0, fnOther, 4 * cbFilePage) != 0, ercFileReadErrorFor);
        EXPECT_TRUE(GrfFileStatus() & fsReadError);
        EXPECT_TRUE(GrfFileStatus() & fsWriteError);
        EXPECT_EQ(PfiOfFn(fn)->ercLast, ercFileReadErrorFor) << "the last failure was a read";
        ErcClear();
        ClearFileStatus();

        // Before the bad page the view still reads (a file cut to nothing has no such part),
        // and the other file is untouched.
        SeekFn(fn, 0);
        if (round == 0) {
            ASSERT_TRUE(FReadFn(fn, buf.data(), 100));
            EXPECT_TRUE(buf.compare(0, 100, data, 0, 100) == 0);
        } else {
            EXPECT_EQ(CbReadWriteFn(fn, buf.data(), 100, false), -1);
        }
        EXPECT_TRUE(ReadAllFn(fnOther) == data);
        if (round == 0)
            ::VirtualProtect(pbView + 2 * cbFilePage, 4096, protOld, &protOld);
        CloseFn(fnOther);
        CloseFn(fn);
        ErcClear();
        ClearFileStatus();
    }
}

// A copy within one file whose ranges overlap gives what a copy through a separate buffer would,
// in either direction, through the cache and through the view.
TEST_F(FileFaultTest, OverlappingCopyWithinOneFile)
{
    std::string data = Pattern(40000, 8);
    struct Case {
        uint32_t posSrc, posDst, cb;
    } cases[] = {{0, 100, 30000}, {100, 0, 30000}, {5, 8192, 20000}, {8192, 5, 20000}, {0, 0, 1000}};
    int k = 0;
    for (bool fMap : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(fMap) + " " + std::to_string(c.posSrc) + "->" + std::to_string(c.posDst));
            std::string path = dir.Make("overlap" + std::to_string(k++) + ".bin", data);
            Fn fn = OpenFnRW(path.c_str(), false);
            ASSERT_GE(fn, 0);
            SetFnMapAllowed(fn, fMap);
            ASSERT_EQ(PvMappedFn(fn) != nullptr, fMap);
            SeekFn(fn, c.posDst);
            ASSERT_TRUE(FCopyBytesFn(fn, c.posSrc, fn, c.cb));
            std::string want = data;
            want.replace(c.posDst, c.cb, data.substr(c.posSrc, c.cb));
            EXPECT_TRUE(ReadAllFn(fn) == want);
            CloseFn(fn);
            EXPECT_TRUE(Disk(path) == want);
        }
    }
}

// Three files under a small cache, worked on at random through every road (cache, views,
// copies, remaps, resizes, reopens) and checked against plain copies in memory.
TEST_F(FileFaultTest, RandomWorkOnThreeFilesMatchesAPlainModel)
{
    ASSERT_TRUE(FInitDiskCache(64));
    std::mt19937 rng(2024);
    auto rnd = [&](uint32_t n) { return n ? (uint32_t)(rng() % n) : 0u; };
    std::string paths[3];
    std::string model[3];
    Fn rgfn[3];
    for (int i = 0; i < 3; i++) {
        model[i] = Pattern(rnd(150000), 100 + i);
        paths[i] = dir.Make("m" + std::to_string(i) + ".bin", model[i]);
        rgfn[i] = OpenFnRW(paths[i].c_str(), false);
        ASSERT_GE(rgfn[i], 0);
    }
    auto check = [&](int i, uint32_t pos, uint32_t cb, const std::string& what) {
        std::string buf(cb, '\0');
        SeekFn(rgfn[i], pos);
        int cbRead = CbReadWriteFn(rgfn[i], buf.data(), cb, false);
        uint32_t cbWant = pos < model[i].size() ? std::min<uint32_t>(cb, (uint32_t)model[i].size() - pos) : 0;
        ASSERT_EQ(cbRead, (int)cbWant) << what;
        ASSERT_TRUE(buf.compare(0, cbWant, model[i], pos, cbWant) == 0) << what << " at " << pos;
    };
    for (int step = 0; step < 3000; step++) {
        int i = (int)rnd(3);
        Fn fn = rgfn[i];
        std::string& m = model[i];
        std::string what = "step " + std::to_string(step) + " file " + std::to_string(i);
        ASSERT_EQ(CbOfFn(fn), m.size()) << what;
        uint32_t op = rnd(100);
        if (op < 30) {   // write, sometimes past the end
            uint32_t pos = rnd((uint32_t)m.size() + 20000), cb = 1 + rnd(20000);
            std::string data = Pattern(cb, step);
            SeekFn(fn, pos);
            ASSERT_TRUE(FWriteFn(fn, data.data(), cb)) << what;
            if (m.size() < pos + cb)
                m.resize(pos + cb, '\0');
            m.replace(pos, cb, data);
        } else if (op < 55) {   // read
            // Not past the end: a seek there raises the recorded size, which no write makes real.
            check(i, rnd((uint32_t)m.size() + 1), 1 + rnd(30000), what);
        } else if (op < 62) {   // bytes at a position, in place or through the buffer
            uint32_t pos = rnd((uint32_t)m.size() + 10), cb = 1 + rnd(20000), cbOut = 0;
            std::string buf(cb, '\0');
            const char* pv = (const char*)PvReadAtFn(fn, pos, buf.data(), cb, &cbOut);
            ASSERT_NE(pv, nullptr) << what;
            uint32_t cbWant = pos < m.size() ? std::min<uint32_t>(cb, (uint32_t)m.size() - pos) : 0;
            ASSERT_EQ(cbOut, cbWant) << what;
            ASSERT_TRUE(cbOut == 0 || std::string(pv, cbOut) == m.substr(pos, cbOut)) << what;
        } else if (op < 68) {   // a line
            uint32_t pos = rnd((uint32_t)m.size() + 1);
            SeekFn(fn, pos);
            std::string buf(5000, '\0');

            int cch = CchReadLineFn(fn, buf.data(), 5000);
            size_t ibLf = m.find('\n', pos);
            size_t cchWant = std::min<size_t>(5000, (ibLf == std::string::npos ? m.size() : ibLf + 1) - pos);
            ASSERT_EQ(cch, (int)cchWant) << what;
            ASSERT_TRUE(buf.compare(0, cchWant, m, pos, cchWant) == 0) << what;
        } else if (op < 78) {   // a copy from another file, or within the file
            int j = rnd(4) ? (int)(i + 1 + rnd(2)) % 3 : i;
            uint32_t posSrc = rnd((uint32_t)model[j].size() + 1);
            uint32_t cb = rnd((uint32_t)model[j].size() - posSrc + 1);
            uint32_t posDst = rnd((uint32_t)m.size() + 1);
            SeekFn(fn, posDst);
            ASSERT_TRUE(FCopyBytesFn(rgfn[j], posSrc, fn, cb)) << what;
            std::string part = model[j].substr(posSrc, cb);
            if (m.size() < posDst + cb)
                m.resize(posDst + cb, '\0');
            m.replace(posDst, cb, part);
        } else if (op < 82) {   // size
            uint32_t cb = rnd(200000);
            ASSERT_TRUE(FSetSizeFn(fn, cb)) << what;
            m.resize(cb, '\0');
        } else if (op < 86) {
            ASSERT_TRUE(rnd(2) ? FFlushFn(fn) : FFlushAllFns()) << what;
        } else if (op < 90) {   // mapping on and off, the remap check due
            switch (rnd(4)) {
            case 0: SetFnMapAllowed(fn, rnd(2) != 0); break;
            case 1: FRemapFn(fn); break;
            case 2: UnmapAllFns(); break;
            default:
                PfiOfFn(fn)->cAccess = 99;
                PfiOfFn(fn)->tickMapCheck = ::GetTickCount() - 6000;
            }
        } else if (op < 93) {
            SetFnReadAhead(fn, rnd(2) != 0);
            SetDiskCacheReorder(rnd(4) != 0);
        } else if (op < 95) {
            ASSERT_TRUE(FResizeDiskCache(16 + 16 * rnd(4))) << what;
        } else if (op < 97) {   // closed and opened again: the disk holds it all
            CloseFn(fn);
            ASSERT_TRUE(Disk(paths[i]) == m) << what;
            rgfn[i] = OpenFnRW(paths[i].c_str(), false);
            ASSERT_GE(rgfn[i], 0) << what;
        } else {
            ASSERT_TRUE(FReopenFn(fn)) << what;
        }
        if (::testing::Test::HasFatalFailure())
            return;
    }
    for (int i = 0; i < 3; i++) {
        check(i, 0, (uint32_t)model[i].size() + 1, "end");
        CloseFn(rgfn[i]);
        EXPECT_TRUE(Disk(paths[i]) == model[i]) << i;
    }
}

} // namespace

