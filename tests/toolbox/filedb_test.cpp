// Record files: the free list, the header on disk, shared opens and trimming, the modified flag
// across a killed process, damaged headers and free lists, the 32-bit offset limit, and random
// add/delete/put sequences checked against a plain model.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/filedb.h"
#include "toolbox/heap.h"
#include "toolbox/stb.h"
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t cbRec = 776;

std::string Le(std::initializer_list<uint32_t> words)
{
    std::string s;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            s += (char)(w >> (8 * i));
    return s;
}

uint32_t WordAt(const std::string& s, size_t ib)
{
    uint32_t w = 0;
    for (int i = 3; i >= 0; i--)
        w = w << 8 | (uint8_t)s[ib + i];
    return w;
}

// A header as the file layer would find it, then the given records.
std::string Header(uint32_t magic, uint32_t cLive, uint32_t cAlloc, int32_t rnFree, uint32_t cb, uint32_t flags = 0)
{
    std::string s = Le({magic, 0x04000071, cLive, cAlloc, (uint32_t)rnFree, cb, 0, flags});
    s.resize(cbFdbHeader, '\0');
    return s;
}

std::string Record(uint32_t first, const std::string& name)
{
    std::string s = Le({first}) + name;
    s.resize(cbRec, '\0');
    return s;
}

struct Rec {
    uint8_t rgb[cbRec];
    explicit Rec(const std::string& name = "", uint8_t fill = 0)
    {
        memset(rgb, fill, sizeof rgb);
        memset(rgb, 0, 4);
        memcpy(rgb + 4, name.c_str(), name.size() + 1);
    }
};

class FiledbTest : public HeapStateTest {
protected:
    TempDir dir;
    void SetUp() override
    {
        HeapStateTest::SetUp();
        ClearFileStatus();
        EnableFileMapping(true);
    }
    void TearDown() override
    {
        EXPECT_EQ(CHfdbOpen(), 0);
        EnableFileMapping(true);
        HeapStateTest::TearDown();
    }
    std::string Bytes(const std::string& path)
    {
        std::string s;
        EXPECT_TRUE(FReadWholeFile(path, &s));
        return s;
    }
};

TEST_F(FiledbTest, FreedRecordsAreReusedLastFreedFirst)
{
    Hfdb h = HfdbOpenRW((dir / "PROJECTS.DB3").c_str(), magicProjectList, true, cbRec);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 10; i++) {
        Rec r("p" + std::to_string(i));
        ASSERT_EQ(RnAddRec(h, r.rgb), i);
    }
    ASSERT_TRUE(DeleteRec(h, 3));
    ASSERT_TRUE(DeleteRec(h, 7));
    EXPECT_FALSE(DeleteRec(h, 7));   // a second delete would put 7 on the list twice
    EXPECT_EQ(CRecOfHfdb(h), 8);
    Rec a("a"), b("b");
    EXPECT_EQ(RnAddRec(h, a.rgb), 7);
    EXPECT_EQ(RnAddRec(h, b.rgb), 3);
    Rec c;
    EXPECT_EQ(RnAddRec(h, c.rgb), 10);   // list empty again: at the end

    Rec got;
    EXPECT_EQ(RnFindRecByName(h, got.rgb, "B", nullptr), 3);
    EXPECT_EQ(RnFindRecByName(h, got.rgb, "P9", nullptr), 9);
    EXPECT_EQ(RnFindRecByName(h, got.rgb, "p3", nullptr), -1);

    HeapBlock* hstb = HstbNewForCount(4);
    ASSERT_NE(hstb, nullptr);
    FillStbWithRecNames(hstb, h, got.rgb, 8, nullptr);
    EXPECT_EQ(CStb(hstb), 3);   // records 8, 9 and 10
    FreeH(hstb);

    for (int32_t rn = 0; rn <= 10; rn++)
        ASSERT_TRUE(DeleteRec(h, rn));
    EXPECT_EQ(RnNextRec(h, -1, got.rgb, nullptr), -1);
    EXPECT_FALSE(FGetLiveRec(h, 0, got.rgb));
    EXPECT_FALSE(FGetLiveRec(h, 11, got.rgb));
    EXPECT_EQ(PGetRec(h, -2), nullptr);
    EXPECT_EQ(PGetRec(h, 11), nullptr);
    CloseHfdb(h);
}

TEST_F(FiledbTest, HeaderOnDiskMatchesTheLayout)
{
    std::string path = dir / "hdr.db";
    Hfdb h = HfdbOpenRW(path.c_str(), magicProjectList, true, cbRec);
    ASSERT_NE(h, nullptr);
    Rec r("x", 0xAB);
    ASSERT_EQ(RnAddRec(h, r.rgb), 0);
    ASSERT_EQ(RnAddRec(h, r.rgb), 1);
    ASSERT_TRUE(DeleteRec(h, 0));
    EXPECT_TRUE(FHfdbDirty(h));
    CloseHfdb(h);

    const std::string hex =
        "14080000" "71000004" "01000000" "02000000"   // magic 2068, 4.00.0113, 1 live, 2 allocated
        "00000000" "08030000" "00000000" "00000000";  // free head 0, 776 bytes, keep 0, clean
    std::string s = Bytes(path);
    ASSERT_EQ(s.size(), cbFdbHeader + 2 * cbRec);
    char sz[3];
    std::string got;
    for (int i = 0; i < 32; i++) {
        snprintf(sz, sizeof sz, "%02x", (uint8_t)s[i]);
        got += sz;
    }
    EXPECT_EQ(got, hex);
    EXPECT_EQ(s.substr(32, cbFdbHeader - 32), std::string(cbFdbHeader - 32, '\0'));
    EXPECT_EQ(WordAt(s, cbFdbHeader), 0xFFFFFFFEu);              // freed: end of the free list
    EXPECT_EQ(WordAt(s, cbFdbHeader + cbRec), 0xFFFFFFFDu);      // live
    EXPECT_EQ(s.substr(cbFdbHeader + cbRec + 4, 2), std::string("x\0", 2));
}

TEST_F(FiledbTest, OneHandlePerPathTrimmedAtTheLastClose)
{
    std::string path = dir / "Shared.db";
    Hfdb h = HfdbOpenRW(path.c_str(), magicProjectList, true, cbRec);
    ASSERT_NE(h, nullptr);
    Rec r;
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(RnAddRec(h, r.rgb), i);
    for (int i = 10; i < 1000; i++)
        ASSERT_TRUE(DeleteRec(h, i));
    std::string other = dir.Path() + "/SHARED.DB";
    Hfdb h2 = HfdbOpenRW(other.c_str(), magicProjectList, false, cbRec);
    EXPECT_EQ(h2, h);
    EXPECT_EQ(HfdbOpenRW(path.c_str(), magicProjectFile, false, 328), nullptr);   // another kind
    EXPECT_TRUE(GrfFileStatus() & fsBadMagic);
    uint32_t cbOpen = CbOfFile(path.c_str());
    EXPECT_GT(cbOpen, cbFdbHeader + 1000 * cbRec);   // grown ahead of use
    CloseHfdb(h2);
    EXPECT_EQ(CHfdbOpen(), 1);
    EXPECT_EQ(CbOfFile(path.c_str()), cbOpen);
    CloseHfdb(h);
    EXPECT_EQ(CbOfFile(path.c_str()), cbFdbHeader + 1000 * cbRec);   // deleted records stay allocated

    h = HfdbOpenRW(path.c_str(), magicProjectList, false, cbRec);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(FHfdbDirty(h));
    EXPECT_EQ(CRecOfHfdb(h), 10);
    CloseHfdb(h);
}

// Growing a mapped file past the largest growth step: each step remaps, and records written
// before every remap read back.
TEST_F(FiledbTest, GrowthStepsKeepEveryRecord)
{
    std::string path = dir / "grow.db";
    Hfdb h = HfdbOpenRW(path.c_str(), magicWordIndex, true, 2024);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> rec(2024);
    const int cRec = 15000;   // about 29 MB: past the 20 MB step
    for (int i = 0; i < cRec; i++) {
        memcpy(rec.data() + 4, &i, sizeof i);
        ASSERT_EQ(RnAddRec(h, rec.data()), i);
    }
    EXPECT_NE(PvMappedFn(PFromHandle(h)->fn), nullptr);
    for (int i = 0; i < cRec; i += 997) {
        const uint8_t* pb = (const uint8_t*)PGetRec(h, i);
        ASSERT_NE(pb, nullptr);
        int n;
        memcpy(&n, pb + 4, sizeof n);
        ASSERT_EQ(n, i);
    }
    CloseHfdb(h);
    EXPECT_EQ(CbOfFile(path.c_str()), cbFdbHeader + (uint32_t)cRec * 2024);
}

// A scan through a mapped file larger than the view's window: the view is mapped afresh on the
// way (its pages leave the working set), and every record written on one side of a re-map reads
// back on the other, in the process and on disk.
TEST_F(FiledbTest, ScansPastTheViewWindowKeepEveryWrite)
{
    std::string path = dir / "window.db";
    const int cRec = 15000;   // about 29 MB: the window is 16 MB
    std::vector<uint8_t> rec(2024);
    Hfdb h = HfdbOpenRW(path.c_str(), magicWordIndex, true, 2024);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < cRec; i++) {
        memcpy(rec.data() + 4, &i, sizeof i);
        ASSERT_EQ(RnAddRec(h, rec.data()), i);
    }
    CloseHfdb(h);
    h = HfdbOpenRW(path.c_str(), magicWordIndex, false, 2024);
    ASSERT_NE(h, nullptr);
    Fn fn = PFromHandle(h)->fn;
    ASSERT_NE(PvMappedFn(fn), nullptr);
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < cRec; i++) {
            ASSERT_TRUE(GetRec(h, i, rec.data()));
            int n, m;
            memcpy(&n, rec.data() + 4, sizeof n);
            memcpy(&m, rec.data() + 8, sizeof m);
            ASSERT_EQ(n, i);
            ASSERT_EQ(m, pass == 0 ? 0 : 3 * i + 1) << "record " << i;
            m = 3 * i + 1;
            memcpy(rec.data() + 8, &m, sizeof m);
            ASSERT_TRUE(FPutRec(h, i, rec.data()));
        }
        EXPECT_NE(PvMappedFn(fn), nullptr) << "pass " << pass;
        EXPECT_LT(PfiOfFn(fn)->cbViewTouched, 16u << 20) << "the view was mapped afresh on the way";
    }
    CloseHfdb(h);
    std::string bytes = Bytes(path);
    ASSERT_EQ(bytes.size(), cbFdbHeader + (size_t)cRec * 2024);
    for (int i = 0; i < cRec; i += 499)
        EXPECT_EQ(WordAt(bytes, cbFdbHeader + (size_t)i * 2024 + 8), (uint32_t)(3 * i + 1)) << "record " << i;
}

TEST_CHILD(filedb_killed)
{
    Hfdb h = HfdbOpenRW(szArg, magicProjectList, true, cbRec);
    if (!h)
        return 1;
    Rec r("before the kill");
    if (RnAddRec(h, r.rgb) != 0)
        return 2;
    ::TerminateProcess(::GetCurrentProcess(), 7);
    return 3;
}

TEST_F(FiledbTest, KilledProcessLeavesTheModifiedFlag)
{
    std::string path = dir / "killed.db";
    ASSERT_EQ(RunChild("filedb_killed", path), 7);
    std::string s = Bytes(path);
    ASSERT_GE(s.size(), cbFdbHeader);
    EXPECT_EQ(WordAt(s, 28), 1u);
    Hfdb h = HfdbOpenRW(path.c_str(), magicProjectList, false, cbRec);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(FHfdbDirty(h));
    CloseHfdb(h);   // a clean close ends it
    EXPECT_EQ(WordAt(Bytes(path), 28), 0u);
}

TEST_F(FiledbTest, WrongMagicAndDamagedHeadersFailCleanly)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool fMagic;   // a wrong magic (status only) rather than a damaged header
    } cases[] = {
        {"wrong magic", Header(1840, 0, 0, -2, cbRec), true},
        {"too short", Header(2068, 0, 0, -2, cbRec).substr(0, 100), true},
        {"empty", "", true},
        {"record size", Header(2068, 0, 0, -2, 775), false},
        {"live past allocated", Header(2068, 3, 2, -2, cbRec) + Record(wRecLive, "") + Record(wRecLive, ""), false},
        {"free head past allocated", Header(2068, 0, 1, 5, cbRec) + Record(0xFFFFFFFE, ""), false},
        {"free head negative", Header(2068, 0, 1, -7, cbRec) + Record(0xFFFFFFFE, ""), false},
        {"records past 4 GB", Header(2068, 0, 0x7FFFFFFF, -2, cbRec), false},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.Make("bad" + std::to_string(i++) + ".db", c.bytes);
        ClearFileStatus();
        ErcClear();
        EXPECT_EQ(HfdbOpenRW(path.c_str(), magicProjectList, false, cbRec), nullptr);
        EXPECT_TRUE(GrfFileStatus() & fsBadMagic);
        if (!c.fMagic) {
            EXPECT_EQ(ErcGetLast(), ercFileCorrupted);
        }
        EXPECT_EQ(Bytes(path), c.bytes);   // never written

        bool fCreated = false;
        Hfdb h = HfdbOpenOrCreate(path.c_str(), magicProjectList, cbRec, &fCreated);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(fCreated);
        EXPECT_EQ(CRecOfHfdb(h), 0);
        CloseHfdb(h);
        EXPECT_EQ(Bytes(path), Header(2068, 0, 0, -2, cbRec));
        // The old bytes are kept beside it.
        WIN32_FIND_DATAW fd;
        std::wstring pattern = WszFromUtf8(dir / ("Backup of bad" + std::to_string(i - 1) + "-*.db"));
        HANDLE hFind = ::FindFirstFileW(pattern.c_str(), &fd);
        ASSERT_NE(hFind, INVALID_HANDLE_VALUE);
        ::FindClose(hFind);
        EXPECT_EQ(Bytes(dir / Utf8FromWsz(fd.cFileName)), c.bytes);
    }
}

TEST_F(FiledbTest, OpenOrCreateNeverReplacesALockedOrGoodFile)
{
    std::string path = dir / "locked.db";
    std::string bytes = Header(1840, 0, 0, -2, 328);
    dir.Make("locked.db", bytes);
    HANDLE hLock = ::CreateFileW(WszFromUtf8(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hLock, INVALID_HANDLE_VALUE);
    bool fCreated = true;
    EXPECT_EQ(HfdbOpenOrCreate(path.c_str(), magicProjectList, cbRec, &fCreated), nullptr);
    EXPECT_FALSE(fCreated);
    ::CloseHandle(hLock);
    EXPECT_EQ(Bytes(path), bytes);

    // Missing: made new. Existing and good: opened as it is.
    std::string pathNew = dir / "new.db";
    Hfdb h = HfdbOpenOrCreate(pathNew.c_str(), magicProjectList, cbRec, &fCreated);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(fCreated);
    Rec r("kept");
    ASSERT_EQ(RnAddRec(h, r.rgb), 0);
    CloseHfdb(h);
    h = HfdbOpenOrCreate(pathNew.c_str(), magicProjectList, cbRec, &fCreated);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(fCreated);
    EXPECT_EQ(CRecOfHfdb(h), 1);
    CloseHfdb(h);

    // A missing folder: nothing can be made.
    std::string pathNoDir = dir / "nodir\\x.db";
    EXPECT_EQ(HfdbOpenOrCreate(pathNoDir.c_str(), magicProjectList, cbRec, &fCreated), nullptr);
    EXPECT_FALSE(fCreated);
}

TEST_F(FiledbTest, DamagedFreeListFailsWhenTaken)
{
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"head names a live record", Header(2068, 2, 2, 1, cbRec) + Record(wRecLive, "a") + Record(wRecLive, "b")},
        {"link past allocated", Header(2068, 0, 2, 0, cbRec) + Record(9, "") + Record(0xFFFFFFFE, "")},
        {"link loops to itself", Header(2068, 1, 2, 0, cbRec) + Record(0, "") + Record(wRecLive, "")},
        {"two-record loop", Header(2068, 0, 2, 0, cbRec) + Record(1, "") + Record(0, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.Make("list.db", c.bytes);
        ClearFileStatus();
        Hfdb h = HfdbOpenRW(path.c_str(), magicProjectList, false, cbRec);
        ASSERT_NE(h, nullptr);
        Rec r("new");
        int32_t rn1 = RnAddRec(h, r.rgb);
        int32_t rn2 = rn1 >= 0 ? RnAddRec(h, r.rgb) : -1;
        int32_t rn3 = rn2 >= 0 ? RnAddRec(h, r.rgb) : -1;
        EXPECT_EQ(rn3, -1);
        EXPECT_TRUE(GrfFileStatus() & fsBadMagic);
        EXPECT_EQ(ErcGetLast(), ercFileCorrupted);
        // No live record was handed out twice.
        EXPECT_TRUE(rn1 != rn2 || rn1 < 0);
        EXPECT_LE(CRecOfHfdb(h), 2);
        CloseHfdb(h);
        // Still a record file that opens.
        h = HfdbOpenRW(path.c_str(), magicProjectList, false, cbRec);
        EXPECT_NE(h, nullptr);
        CloseHfdb(h);
    }
}

TEST_F(FiledbTest, NothingPassesThe32BitOffsets)
{
    std::string path = dir / "big.db";
    Hfdb h = HfdbOpenRW(path.c_str(), magicProjectList, true, cbRec);
    ASSERT_NE(h, nullptr);
    Rec r;
    ASSERT_EQ(RnAddRec(h, r.rgb), 0);
    ASSERT_TRUE(FCommitHfdb(h));
    std::string before = Bytes(path);
    EXPECT_FALSE(FReserveRecs(h, 0x10000000));    // 776 x 2^28 bytes
    EXPECT_FALSE(FReserveRecs(h, 0xFFFFFFFF));
    EXPECT_EQ(Bytes(path), before);
    EXPECT_TRUE(FReserveRecs(h, 500));
    EXPECT_GE(CbOfFile(path.c_str()), cbFdbHeader + 500 * cbRec);
    CloseHfdb(h);
    EXPECT_EQ(CbOfFile(path.c_str()), cbFdbHeader + cbRec);   // trimmed back

    // A file whose allocated records end just below 4 GB takes no record at the end.
    uint32_t cLast = (0xFFFFFFFFu - cbFdbHeader) / cbRec;
    std::string bytes = Header(2068, 0, cLast, -2, cbRec);
    path = dir.Make("edge.db", bytes);
    h = HfdbOpenRW(path.c_str(), magicProjectList, false, cbRec);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(RnAddRec(h, r.rgb), -1);
    EXPECT_EQ(CRecOfHfdb(h), 0);
    CloseHfdbNoTrim(h);
    EXPECT_EQ(Bytes(path), bytes);
}

TEST_F(FiledbTest, RebuildFreeListFitsTheAllocatedCountToTheFile)
{
    // The header claims 300 records, the file holds 250: 5 live, the rest free in any old state.
    std::string bytes = Header(2068, 300, 300, -2, cbRec);
    for (int i = 0; i < 250; i++)
        bytes += Record(i % 50 == 0 ? wRecLive : (uint32_t)(i * 7), "");
    std::string path = dir.Make("rebuild.db", bytes);
    Hfdb h = HfdbOpenRW(path.c_str(), magicProjectList, false, cbRec);
    ASSERT_NE(h, nullptr);
    static std::vector<int32_t> seen;
    static int32_t rnCancel;
    seen.clear();
    rnCancel = 199;
    auto progress = [](int32_t rn) -> int {
        seen.push_back(rn);
        return rn == rnCancel;
    };
    EXPECT_FALSE(FRebuildFreeList(h, progress));
    EXPECT_EQ(seen, (std::vector<int32_t>{99, 199}));
    EXPECT_EQ(CRecOfHfdb(h), 300);   // nothing stored
    seen.clear();
    rnCancel = -1;
    EXPECT_TRUE(FRebuildFreeList(h, progress));
    EXPECT_EQ(seen, (std::vector<int32_t>{99, 199, 250}));
    EXPECT_EQ(CRecOfHfdb(h), 5);
    EXPECT_TRUE(FHfdbDirty(h));
    // The free list runs from the highest free record down.
    Rec r;
    EXPECT_EQ(RnAddRec(h, r.rgb), 249);
    EXPECT_EQ(RnAddRec(h, r.rgb), 248);
    int cFree = 0;
    int32_t rn;
    while ((rn = RnAddRec(h, r.rgb)) >= 0 && rn < 250)
        cFree++;
    EXPECT_EQ(rn, 250);
    EXPECT_EQ(cFree, 250 - 5 - 2);
    CloseHfdb(h);
}

// The writer version changes only when the file is first modified; the modified flag can be set
// and cleared by the caller; a committed copy holds the same bytes.
TEST_F(FiledbTest, VersionStampedAtTheFirstChange)
{
    std::string bytes = Header(2068, 1, 1, -2, cbRec) + Record(wRecLive, "old");
    bytes.replace(4, 4, Le({0x03050001}));
    std::string path = dir.Make("old.db", bytes);
    Hfdb h = HfdbOpenRW(path.c_str(), magicProjectList, false, cbRec);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(VerOfHfdb(h), 0x03050001u);
    CloseHfdb(h);
    EXPECT_EQ(Bytes(path), bytes);   // opened and closed: untouched

    h = HfdbOpenRW(path.c_str(), magicProjectList, false, cbRec);
    ASSERT_NE(h, nullptr);
    // The modified mark is forced to the disk before any change can reach it; the clean mark is
    // handed to the system only (lost in a crash, it costs a check at the next open).
    DiskCacheStats stats;
    ResetDiskCacheStats();
    SetHfdbDirty(h, true);
    GetDiskCacheStats(&stats);
    EXPECT_EQ(stats.cSysFlushes, 1u);
    EXPECT_EQ(WordAt(Bytes(path), 28), 1u);
    EXPECT_EQ(WordAt(Bytes(path), 4), 0x03050001u);
    ResetDiskCacheStats();
    SetHfdbDirty(h, false);
    GetDiskCacheStats(&stats);
    EXPECT_EQ(stats.cSysFlushes, 0u);
    EXPECT_EQ(WordAt(Bytes(path), 28), 0u);
    Rec r("new");
    ASSERT_EQ(RnAddRec(h, r.rgb), 1);
    EXPECT_EQ(VerOfHfdb(h), VerProgram);
    EXPECT_EQ(WordAt(Bytes(path), 4), VerProgram);
    EXPECT_EQ(WordAt(Bytes(path), 28), 1u);
    std::string copy = dir / "copy.db";
    ASSERT_TRUE(FCommitHfdbCopy(h, copy.c_str()));
    EXPECT_EQ(Bytes(copy), Bytes(path));
    CloseHfdb(h);
    EXPECT_EQ(WordAt(Bytes(path), 28), 0u);
}

TEST_F(FiledbTest, ReadOnlyOpensRefuseChanges)
{
    std::string path = dir / "ro.db";
    Hfdb h = HfdbOpenRW(path.c_str(), magicSymbolRecs, true, 180);
    ASSERT_NE(h, nullptr);
    uint8_t rec[180] = {};
    ASSERT_EQ(RnAddRec(h, rec), 0);
    CloseHfdb(h);
    std::string before = Bytes(path);
    h = HfdbOpen(path.c_str(), magicSymbolRecs, false, 180, true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(RnAddRec(h, rec), -1);
    EXPECT_FALSE(FPutRec(h, 0, rec));
    EXPECT_FALSE(DeleteRec(h, 0));
    EXPECT_FALSE(FResetHfdb(h, 0));
    EXPECT_TRUE(FGetLiveRec(h, 0, rec));
    CloseHfdb(h);
    EXPECT_EQ(Bytes(path), before);

    // A read-write open of a file with the read-only attribute gives a read-only record file.
    ASSERT_TRUE(FSetReadOnlyAttr(path.c_str(), 1));
    h = HfdbOpenRW(path.c_str(), magicSymbolRecs, false, 180);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(RnAddRec(h, rec), -1);
    CloseHfdb(h);
    ASSERT_TRUE(FSetReadOnlyAttr(path.c_str(), 0));
    EXPECT_EQ(Bytes(path), before);
}

TEST_F(FiledbTest, PutAndResetAndDelete)
{
    std::string path = dir / "put.db";
    Hfdb h = HfdbOpenRW(path.c_str(), magicProjectList, true, cbRec);
    ASSERT_NE(h, nullptr);
    Rec a("a"), b("b");
    ASSERT_EQ(RnAddRec(h, a.rgb), 0);
    ASSERT_EQ(RnAddRec(h, a.rgb), 1);
    ASSERT_TRUE(DeleteRec(h, 1));
    EXPECT_TRUE(FPutRec(h, 0, b.rgb));
    EXPECT_FALSE(FPutRec(h, 1, b.rgb));   // a free record is not written over
    EXPECT_FALSE(FPutRec(h, 2, b.rgb));
    const uint8_t* pb = (const uint8_t*)PGetRec(h, 0);
    ASSERT_NE(pb, nullptr);
    EXPECT_STREQ((const char*)pb + 4, "b");
    EXPECT_TRUE(FResetHfdb(h, 328));
    EXPECT_EQ(CRecOfHfdb(h), 0);
    uint8_t rec[328] = {};
    EXPECT_EQ(RnAddRec(h, rec), 0);
    DeleteHfdb(h);
    EXPECT_FALSE(FFileExists(path));

    // Held twice: one reference goes. Held by another user of the file table: not deleted, and
    // our reference to the file goes all the same.
    int cFns = CFnsOpen();
    h = HfdbOpenRW(path.c_str(), magicProjectList, true, cbRec);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(HfdbOpenRW(path.c_str(), magicProjectList, false, cbRec), h);
    DeleteHfdb(h);
    EXPECT_EQ(CHfdbOpen(), 1);
    Fn fnOther = OpenFnRW(path.c_str(), false);
    ASSERT_GE(fnOther, 0);
    DeleteHfdb(h);
    EXPECT_EQ(CHfdbOpen(), 0);
    EXPECT_EQ(CFnsOpen(), cFns + 1);
    CloseFn(fnOther);
    EXPECT_EQ(CFnsOpen(), cFns);
    EXPECT_TRUE(FFileExists(path));
}

// Random operations against a map of live records, reopening now and then, with mapping on and
// off; at the end every record reads back and the free list holds exactly the freed slots.
TEST_F(FiledbTest, RandomOperationsMatchAModel)
{
    for (int pass = 0; pass < 2; pass++) {
        EnableFileMapping(pass == 0);
        std::string path = dir / ("random" + std::to_string(pass) + ".db");
        Hfdb h = HfdbOpenRW(path.c_str(), magicWordIndex, true, 2024);
        ASSERT_NE(h, nullptr);
        std::map<int32_t, uint32_t> model;   // rn -> fill seed
        std::mt19937 rng(1234 + pass);
        std::vector<uint8_t> rec(2024), got(2024);
        auto fill = [&](uint32_t seed) {
            for (size_t i = 4; i < rec.size(); i++)
                rec[i] = (uint8_t)(seed * 31 + i);
        };
        int32_t cAlloc = 0;
        for (int step = 0; step < 3000; step++) {
            int op = rng() % 10;
            if (op < 5 || model.empty()) {
                uint32_t seed = rng();
                fill(seed);
                int32_t rn = RnAddRec(h, rec.data());
                ASSERT_GE(rn, 0);
                ASSERT_EQ(model.count(rn), 0u);
                model[rn] = seed;
                if (rn >= cAlloc)
                    cAlloc = rn + 1;
            } else if (op < 8) {
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                ASSERT_TRUE(DeleteRec(h, it->first));
                model.erase(it);
            } else if (op < 9) {
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                it->second = rng();
                fill(it->second);
                ASSERT_TRUE(FPutRec(h, it->first, rec.data()));
            } else {
                switch (rng() % 40) {
                case 0:
                    CloseHfdb(h);
                    h = HfdbOpenRW(path.c_str(), magicWordIndex, false, 2024);
                    ASSERT_NE(h, nullptr);
                    break;
                case 1:
                    ASSERT_TRUE(FRebuildFreeList(h, nullptr));   // another free order, the same records
                    break;
                case 2:
                    ASSERT_TRUE(FReserveRecs(h, (uint32_t)(cAlloc + rng() % 300)));
                    break;
                case 3:
                    ASSERT_TRUE(FCommitHfdb(h));
                    break;
                case 4:
                    EnableFileMapping(!FFileMappingEnabled());   // unmaps or lets it map again
                    break;
                }
            }
            ASSERT_EQ(CRecOfHfdb(h), (int32_t)model.size());
        }
        int32_t rn = -1;
        size_t cSeen = 0;
        while ((rn = RnNextRec(h, rn, got.data(), nullptr)) >= 0) {
            ASSERT_EQ(model.count(rn), 1u) << rn;
            fill(model[rn]);
            ASSERT_EQ(memcmp(got.data() + 4, rec.data() + 4, rec.size() - 4), 0) << rn;
            const uint8_t* pb = (const uint8_t*)PGetRec(h, rn);   // also across cache pages
            ASSERT_NE(pb, nullptr) << rn;
            ASSERT_EQ(memcmp(pb + 4, rec.data() + 4, rec.size() - 4), 0) << rn;
            cSeen++;
        }
        EXPECT_EQ(cSeen, model.size());
        // Filling every free slot takes exactly the gaps, then the end.
        size_t cGaps = cAlloc - model.size();
        for (size_t i = 0; i < cGaps; i++) {
            rn = RnAddRec(h, rec.data());
            ASSERT_LT(rn, cAlloc);
            ASSERT_EQ(model.count(rn), 0u);
            model[rn] = 0;
        }
        EXPECT_EQ(RnAddRec(h, rec.data()), cAlloc);
        CloseHfdb(h);
    }
}

// Writes refused by the file layer (the handle made read-only underneath): every operation fails
// and leaves the counts and the free list as they were, so that the file goes on once writable.
TEST_F(FiledbTest, WriteFailuresLeaveTheCountsAsTheyWere)
{
    for (bool fMap : {true, false}) {
        SCOPED_TRACE(fMap);
        EnableFileMapping(fMap);
        std::string path = dir / (fMap ? "wmap.db" : "wcache.db");
        Hfdb h = HfdbOpenRW(path.c_str(), magicProjectList, true, cbRec);
        ASSERT_NE(h, nullptr);
        Rec r("r");
        for (int i = 0; i < 3; i++)
            ASSERT_EQ(RnAddRec(h, r.rgb), i);
        ASSERT_TRUE(DeleteRec(h, 1));
        Fn fn = PFromHandle(h)->fn;
        ReopenFnReadOnly(fn);
        EXPECT_EQ(RnAddRec(h, r.rgb), -1);   // from the free list
        EXPECT_FALSE(FPutRec(h, 0, r.rgb));
        EXPECT_FALSE(DeleteRec(h, 0));
        EXPECT_EQ(CRecOfHfdb(h), 2);
        ASSERT_TRUE(FGetExclusiveFn(fn, true));
        ASSERT_TRUE(FGetExclusiveFn(fn, false));
        EXPECT_EQ(RnAddRec(h, r.rgb), 1);
        ReopenFnReadOnly(fn);
        EXPECT_EQ(RnAddRec(h, r.rgb), -1);   // from the end
        EXPECT_EQ(CRecOfHfdb(h), 3);
        ASSERT_TRUE(FGetExclusiveFn(fn, true));
        ASSERT_TRUE(FGetExclusiveFn(fn, false));
        EXPECT_EQ(RnAddRec(h, r.rgb), 3);
        EXPECT_EQ(RnAddRec(h, r.rgb), 4);
        CloseHfdb(h);
        h = HfdbOpenRW(path.c_str(), magicProjectList, false, cbRec);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(CRecOfHfdb(h), 5);
        int32_t rn = -1, c = 0;
        while ((rn = RnNextRec(h, rn, r.rgb, nullptr)) >= 0)
            c++;
        EXPECT_EQ(c, 5);
        CloseHfdb(h);
    }
}

// A file shorter than its allocated records takes no record at the end (it would grow by the
// whole gap); a rebuild fits the count to the file and adds go on.
TEST_F(FiledbTest, ShortFileIsRebuiltBeforeItGrows)
{
    std::string bytes = Header(2068, 1, 1000000, -2, cbRec) + Record(wRecLive, "only");
    std::string path = dir.Make("short.db", bytes);
    Hfdb h = HfdbOpenRW(path.c_str(), magicProjectList, false, cbRec);
    ASSERT_NE(h, nullptr);
    Rec r;
    ClearFileStatus();
    EXPECT_EQ(RnAddRec(h, r.rgb), -1);
    EXPECT_TRUE(GrfFileStatus() & fsBadMagic);
    EXPECT_FALSE(GetRec(h, 5, r.rgb));   // past the file's end: a read error, zero-filled
    EXPECT_EQ(r.rgb[0], 0);
    EXPECT_EQ(RnNextRec(h, 0, r.rgb, nullptr), -1);
    EXPECT_EQ(PGetRec(h, 5), nullptr);
    EXPECT_LT(CbOfFile(path.c_str()), 4096u);
    ASSERT_TRUE(FRebuildFreeList(h, nullptr));
    EXPECT_EQ(RnAddRec(h, r.rgb), 1);
    CloseHfdb(h);
    EXPECT_EQ(CbOfFile(path.c_str()), cbFdbHeader + 2 * cbRec);
    ErcClear();
}

// One damaged byte anywhere in the header or the first records, or the file cut at any length:
// opening either fails cleanly or gives a file whose operations stay inside it.
TEST_F(FiledbTest, DamagedAndTruncatedFilesNeverRunWild)
{
    std::string path = dir / "good.db";
    Hfdb h = HfdbOpenRW(path.c_str(), magicProjectList, true, cbRec);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 12; i++) {
        Rec r("name" + std::to_string(i), (uint8_t)i);
        ASSERT_EQ(RnAddRec(h, r.rgb), i);
    }
    for (int rn : {2, 5, 9})
        ASSERT_TRUE(DeleteRec(h, rn));
    CloseHfdb(h);
    std::string good = Bytes(path);
    std::mt19937 rng(99);
    std::vector<std::string> variants;
    for (size_t cb = 0; cb < good.size(); cb += 97)
        variants.push_back(good.substr(0, cb));
    for (int i = 0; i < 300; i++) {
        std::string s = good;
        size_t ib = i < 128 ? (size_t)i % 32 : cbFdbHeader + (rng() % 6) * cbRec + rng() % 8;
        s[ib] = (char)(i < 128 ? (uint8_t)(s[ib] ^ (1u << (i / 32 * 2 + rng() % 2))) : (uint8_t)rng());
        variants.push_back(s);
    }
    int cOpened = 0;
    for (size_t v = 0; v < variants.size(); v++) {
        std::string p = dir.Make("v.db", variants[v]);
        ClearFileStatus();
        ErcClear();
        h = HfdbOpenRW(p.c_str(), magicProjectList, false, cbRec);
        if (!h)
            continue;
        cOpened++;
        Rec r;
        int32_t cAlloc = PFromHandle(h)->cRecAlloc;
        for (int32_t rn = -1; (rn = RnNextRec(h, rn, r.rgb, nullptr)) >= 0;)
            PGetRec(h, rn);
        RnFindRecByName(h, r.rgb, "name3", nullptr);
        for (int i = 0; i < 4; i++)
            RnAddRec(h, r.rgb);
        DeleteRec(h, 0);
        FRebuildFreeList(h, nullptr);
        for (int i = 0; i < 4; i++)
            RnAddRec(h, r.rgb);
        ASSERT_LE(PFromHandle(h)->cRec, PFromHandle(h)->cRecAlloc) << v;
        ASSERT_LE(PFromHandle(h)->cRecAlloc, (cAlloc > 12 ? cAlloc : 12) + 8) << v;
        bool fKeep = PFromHandle(h)->keepLength != 0;   // never trimmed: keeps its growth
        CloseHfdb(h);
        ASSERT_LE(CbOfFile(p.c_str()), fKeep ? 1u << 20 : cbFdbHeader + 40 * cbRec) << v;
    }
    EXPECT_GT(cOpened, 100);
    ErcClear();
}

// A failure at every allocation of open, add and close: never a crash, never a leaked descriptor,
// and the file opens afterwards.
TEST_F(FiledbTest, AllocationFailuresLeaveNothingBehind)
{
    std::string path = dir / "alloc.db";
    int cFns = CFnsOpen();
    Hfdb h = HfdbOpenRW(path.c_str(), magicProjectList, true, cbRec);
    ASSERT_NE(h, nullptr);
    Rec r("x");
    ASSERT_EQ(RnAddRec(h, r.rgb), 0);
    CloseHfdb(h);
    for (int n = 0; n < 40; n++) {
        SetHeapFailCountdown(n, 1);
        h = HfdbOpenRW(path.c_str(), magicProjectList, false, cbRec);
        if (h) {
            RnAddRec(h, r.rgb);
            CloseHfdb(h);
        }
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        ASSERT_EQ(CHfdbOpen(), 0) << n;
        ASSERT_EQ(CFnsOpen(), cFns) << n;
    }
    h = HfdbOpenRW(path.c_str(), magicProjectList, false, cbRec);
    ASSERT_NE(h, nullptr);
    EXPECT_GE(CRecOfHfdb(h), 1);
    CloseHfdb(h);
}

} // namespace
