// Plex growable arrays: the grow and shrink rules, growth that fails and is retried, element
// moves; and the raw images of Plex, Plv and Stl against hand-made fixtures of the stored layout,
// with truncated and inconsistent images that must be refused without leaking.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/plex.h"
#include "toolbox/plexvar.h"
#include "toolbox/stl.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

class PlexTest : public HeapStateTest {};

int CompareInt(const void* pv1, const void* pv2)
{
    int a = *(const int*)pv1, b = *(const int*)pv2;
    return a < b ? -1 : a > b;
}

std::vector<int> Ints(const Plex* pl)
{
    return std::vector<int>((const int*)pl->pData, (const int*)pl->pData + pl->count);
}

TEST_F(PlexTest, GrowthFollowsCapacityStepAndNeed)
{
    struct Case {
        int capacity, growStep, n, capacityAfter;
    } rgcase[] = {
        {0, 0, 1, 10},          // small arrays grow by at least 10
        {4000, 0, 4001, 5000},  // large ones by at most 1000
        {20, 300, 21, 320},     // never by less than the grow step
        {100, 0, 101, 200},     // in between they double
        {10, 0, 50, 50},        // nor by less than the need
        {30, 0, 30, 30},        // within capacity nothing grows
    };
    for (const Case& c : rgcase) {
        Plex* pl = HplNew(4, c.capacity, false);
        ASSERT_NE(pl, nullptr);
        SetPlGrowStep(pl, c.growStep, false);
        EXPECT_EQ(SizePl(pl, c.n), 1);
        EXPECT_EQ(pl->capacity, c.capacityAfter) << c.capacity << " -> " << c.n;
        EXPECT_EQ(pl->count, c.n);
        EXPECT_GE(pl->hBlock->cb, (uint32_t)(c.capacityAfter * 4));
        EXPECT_EQ(pl->pData, pl->hBlock->pv);
        FreeHpl(pl);
    }
}

TEST_F(PlexTest, ShrinkingGivesBackOnlyWhatIsWorthIt)
{
    struct Case {
        bool fShrink;
        int growStep, n, capacityAfter;
    } rgcase[] = {
        {true, 0, 95, 100},    // 5 spare: kept
        {true, 0, 80, 80},     // 20 spare: given back
        {true, 30, 80, 100},   // not more than the grow step
        {true, 0, 89, 89},
        {true, 0, 90, 100},    // exactly 10 spare: kept
        {false, 0, 0, 100},    // without fShrink never
    };
    for (const Case& c : rgcase) {
        Plex* pl = HplNew(4, 100, c.fShrink);
        ASSERT_EQ(SizePl(pl, 100), 1);
        SetPlGrowStep(pl, c.growStep, c.fShrink);
        uint8_t* pDataBefore = pl->pData;
        EXPECT_EQ(SizePl(pl, c.n), 1);
        EXPECT_EQ(pl->capacity, c.capacityAfter) << c.n;
        EXPECT_EQ(pl->count, c.n);
        if (c.capacityAfter == 100) {
            EXPECT_EQ(pl->pData, pDataBefore);
        }
        FreeHpl(pl);
    }

    Plex* pl = HplNew(4, 50, true);
    SizePl(pl, 50);
    EmptyPl(pl);
    EXPECT_EQ(pl->capacity, 0);
    EXPECT_EQ(pl->hBlock->cb, 4u);
    FreeHpl(pl);
}

TEST_F(PlexTest, FailedGrowthRetriesWithTheLeastStepThenFails)
{
    Plex* pl = HplNew(4, 100, false);
    SizePl(pl, 100);
    for (int i = 0; i < 100; ++i)
        ((int*)pl->pData)[i] = i;

    // The doubling fails once: the retry asks for just the need, and nothing stays pending.
    SetHeapFailCountdown(0, 1);
    EXPECT_EQ(SizePl(pl, 101), 1);
    EXPECT_EQ(pl->capacity, 101);
    EXPECT_EQ(pl->count, 101);
    EXPECT_FALSE(FErcPending());
    EXPECT_EQ(((int*)pl->pData)[99], 99);

    // Both fail: 0, "Low Memory" pending, the array as it was and still usable.
    FHeapReserve();
    uint8_t* pDataBefore = pl->pData;
    SetHeapFailCountdown(0, 2);
    EXPECT_EQ(PInsertInPl(pl, 0, 1, nullptr), nullptr);
    EXPECT_EQ(ErcGetLast(), ercLowMemory);
    EXPECT_EQ(pl->count, 101);
    EXPECT_EQ(pl->capacity, 101);
    EXPECT_EQ(pl->pData, pDataBefore);
    EXPECT_EQ(((int*)pl->pData)[0], 0);
    ErcClear();
    int v = 7;
    EXPECT_NE(PInsertInPl(pl, 0, 1, &v), nullptr);
    EXPECT_EQ(((int*)pl->pData)[0], 7);
    EXPECT_EQ(((int*)pl->pData)[100], 99);
    FreeHpl(pl);

    // The class form fails the same way.
    FHeapReserve();
    Plex plex(4, 8, false);
    plex.Resize(8);
    SetHeapFailCountdown(0, 2);
    EXPECT_EQ(plex.Resize(9), 0);
    EXPECT_EQ(plex.capacity, 8);
    EXPECT_TRUE(FErcLowMemory());
}

TEST_F(PlexTest, InsertDeleteAndSearch)
{
    Plex* pl = HplNew(4, 0, false);
    int rg[] = {10, 20, 30};
    ASSERT_NE(PInsertInPl(pl, -1, 3, rg), nullptr);
    ASSERT_NE(PInsertInPl(pl, 1, 2, nullptr), nullptr);   // zeros, the rest moves up
    EXPECT_EQ(Ints(pl), (std::vector<int>{10, 0, 0, 20, 30}));
    int v = 40;
    EXPECT_EQ(FAppendToPl(pl, &v), 1);
    // An element of the array itself as the source, while the block must grow.
    SetPlGrowStep(pl, 0, false);
    CompactPl(pl);
    ASSERT_EQ(pl->capacity, pl->count);
    ASSERT_NE(PInsertInPl(pl, 0, 1, PInPl(pl, 5)), nullptr);
    EXPECT_EQ(Ints(pl), (std::vector<int>{40, 10, 0, 0, 20, 30, 40}));

    DeleteFromPl(pl, 1, 3);
    EXPECT_EQ(Ints(pl), (std::vector<int>{40, 20, 30, 40}));
    DeleteAtPFromPl(pl, PInPl(pl, 0), 1);
    EXPECT_EQ(Ints(pl), (std::vector<int>{20, 30, 40}));
    pl->Delete(-1, 1);   // out of range: nothing
    pl->Delete(2, 5);    // cut to what exists
    EXPECT_EQ(Ints(pl), (std::vector<int>{20, 30}));

    // Searching: found, insertion point, past the end, the first of equal ones.
    int i = -1;
    int key = 30;
    EXPECT_EQ(FSearchPl(pl, &key, &i, CompareInt), 1);
    EXPECT_EQ(i, 1);
    key = 25;
    EXPECT_EQ(FSearchPl(pl, &key, &i, CompareInt), 0);
    EXPECT_EQ(i, 1);
    key = 99;
    EXPECT_EQ(FSearchPl(pl, &key, &i, CompareInt), 0);
    EXPECT_EQ(i, 2);
    int rgDup[] = {5, 5, 5, 5};
    PInsertInPl(pl, 0, 4, rgDup);
    key = 5;
    EXPECT_EQ(pl->FSearchFirst(&key, &i, CompareInt), 1);
    EXPECT_EQ(i, 0);
    key = 6;
    EXPECT_EQ(pl->FSearchFirst(&key, &i, CompareInt), 0);
    EXPECT_EQ(i, 4);
    EmptyPl(pl);
    EXPECT_EQ(FSearchPl(pl, &key, &i, CompareInt), 0);
    EXPECT_EQ(i, 0);

    int rgSort[] = {3, -2147483647, 2147483647, 0, -5};
    PInsertInPl(pl, 0, 5, rgSort);
    SortPlByFirstWord(pl);   // extremes must not wrap
    EXPECT_EQ(Ints(pl), (std::vector<int>{-2147483647, -5, 0, 3, 2147483647}));
    FreeHpl(pl);
}

TEST_F(PlexTest, CopiesCarryTheExtraHeader)
{
    Plex* pl = HplNewCb(36, 4, 4, true);
    int rg[] = {1, 2, 3};
    PInsertInPl(pl, -1, 3, rg);
    SetPlGrowStep(pl, 7, true);
    memcpy(PbExtraOfPl(pl), "EXTRA-08", 8);

    Plex* plCopy = HplCopy(pl, 36);
    ASSERT_NE(plCopy, nullptr);
    EXPECT_EQ(Ints(plCopy), Ints(pl));
    EXPECT_EQ(plCopy->capacity, 3);
    EXPECT_EQ(plCopy->growStep, 7);
    EXPECT_TRUE(plCopy->flags & fPlexShrink);
    EXPECT_EQ(memcmp(PbExtraOfPl(plCopy), "EXTRA-08", 8), 0);
    EXPECT_NE(plCopy->hBlock, pl->hBlock);

    Plex* plTarget = HplNewCb(36, 4, 0, false);
    ASSERT_EQ(pl->CopyTo(plTarget, 36), 1);
    EXPECT_EQ(Ints(plTarget), Ints(pl));
    EXPECT_EQ(memcmp(PbExtraOfPl(plTarget), "EXTRA-08", 8), 0);
    FreeHpl(plTarget);

    // A copy that fails leaves the target's old contents, element size included.
    Plex* plWide = HplNewCb(36, 8, 0, false);
    int64_t rgWide[] = {0x1111111122222222, 0x3333333344444444};
    PInsertInPl(plWide, -1, 2, rgWide);
    SetHeapFailCountdown(0, 1000);
    EXPECT_EQ(pl->CopyTo(plWide, 36), 0);
    SetHeapFailCountdown(0, 0);
    ErcClear();
    EXPECT_EQ(plWide->cbElement, 8);
    ASSERT_EQ(plWide->count, 2);
    EXPECT_EQ(memcmp(plWide->pData, rgWide, sizeof rgWide), 0);
    ASSERT_EQ(pl->CopyTo(plWide, 36), 1);
    EXPECT_EQ(plWide->cbElement, 4);
    EXPECT_EQ(Ints(plWide), Ints(pl));
    FreeHpl(plWide);
    FreeHpl(plCopy);
    FreeHpl(pl);

    // The embedded form: PplexInit in the caller's storage, the block freed by the destructor.
    int32_t cBefore = CHeapBlocks();
    {
        alignas(Plex) unsigned char rgb[sizeof(Plex)];
        Plex* plIn = PplexInit(rgb, 8, 12, false);
        ASSERT_EQ(plIn, (Plex*)rgb);
        EXPECT_EQ(plIn->growStep, 3);
        EXPECT_EQ(plIn->capacity, 12);
        plIn->~Plex();
    }
    EXPECT_EQ(CHeapBlocks(), cBefore);
}

// ---- Raw images ----

std::string Hex(const std::string& s)
{
    std::string out;
    char sz[4];
    for (unsigned char ch : s) {
        snprintf(sz, sizeof sz, "%02x ", ch);
        out += sz;
    }
    return out;
}

std::string Bytes(std::initializer_list<uint8_t> rgb) { return std::string(rgb.begin(), rgb.end()); }

class PlexImageTest : public PlexTest {
protected:
    // The bytes written by pfnWrite into a fresh file.
    template <typename F>
    std::string Written(F pfnWrite)
    {
        std::string path = dir / "out.bin";
        Fn fn = OpenFnRW(path.c_str(), true);
        EXPECT_GE(fn, 0);
        EXPECT_EQ(pfnWrite(fn), 1);
        CloseFn(fn);
        std::string s;
        EXPECT_TRUE(FReadWholeFile(path, &s));
        return s;
    }
    // An open file holding image at offset 3 (behind a stand-in for the embedding format's own
    // header), positioned there.
    Fn FnWithImage(const std::string& image)
    {
        std::string path = dir / ("in" + std::to_string(++cFiles) + ".bin");
        EXPECT_TRUE(FWriteWholeFile(path, "HDR" + image));
        Fn fn = OpenFnRW(path.c_str(), false);
        EXPECT_GE(fn, 0);
        SeekFn(fn, 3);
        return fn;
    }
    // Every cut of image, and each mutation, must be refused with the error pending and leave
    // neither a heap block nor header bytes behind.
    template <typename FRead>
    void ExpectRefused(const std::string& image, const std::vector<std::pair<int, uint8_t>>& rgmut, FRead pfnRead)
    {
        std::vector<std::string> rgbad;
        for (size_t cb = 0; cb < image.size(); ++cb)
            rgbad.push_back(image.substr(0, cb));
        size_t cCut = rgbad.size();
        for (auto [ib, b] : rgmut) {
            std::string s = image;
            s[ib] = (char)b;
            rgbad.push_back(s);
        }
        SetTraceMode(true);   // counts the bytes the heap holds
        for (size_t k = 0; k < rgbad.size(); ++k) {
            const std::string& s = rgbad[k];
            Fn fn = FnWithImage(s);
            ErcClear();
            int32_t cBlocks = CHeapBlocks();
            uint32_t cbHeld = CbHeapAllocated();
            EXPECT_EQ(pfnRead(fn), 0) << Hex(s);
            EXPECT_TRUE(FErcPending()) << Hex(s);
            EXPECT_FALSE(FErcLowMemory()) << Hex(s);
            if (k >= cCut) {
                EXPECT_EQ(ErcGetLast(), ercBadPlexImage) << Hex(s);
            }
            EXPECT_EQ(CHeapBlocks(), cBlocks) << Hex(s);
            EXPECT_EQ(CbHeapAllocated(), cbHeld) << Hex(s);
            CloseFn(fn);
        }
        SetTraceMode(false);
        ErcClear();
    }
    TempDir dir;
    int cFiles = 0;
};

// A Plex of two i32 elements, grow step 5, fShrink, header 28.
const std::string imagePlex = Bytes({
    0x02, 0, 0, 0,  0x02, 0, 0, 0,  0x04, 0, 0, 0,  0x05, 0, 0, 0,   // count, capacity, cbElement, growStep
    0, 0, 0, 0,  0, 0, 0, 0,  0x01, 0, 0, 0,                          // handle, data, flags
    0x07, 0, 0, 0,  0xFF, 0xFF, 0xFF, 0xFF,                           // 7, -1
});

// A Plv of the items "ab" and "xyz".
const std::string imagePlv = Bytes({
    0x02, 0, 0, 0,  0x02, 0, 0, 0,  0x04, 0, 0, 0,  0, 0, 0, 0,
    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    0x0D, 0, 0, 0,  0x0D, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,          // cbUsed, cbStore, store slots
    0x00, 0, 0, 0,  0x06, 0, 0, 0,                                    // offsets
    0x02, 0, 0, 0, 'a', 'b',  0x03, 0, 0, 0, 'x', 'y', 'z',           // store
});

// An Stl of {5, "ab"} and {-2, "c"}, saved as a Plv image with header 44.
const std::string imageStl = Bytes({
    0x02, 0, 0, 0,  0x02, 0, 0, 0,  0x04, 0, 0, 0,  0, 0, 0, 0,
    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    0x15, 0, 0, 0,  0x15, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    0x00, 0, 0, 0,  0x0B, 0, 0, 0,
    0x07, 0, 0, 0,  0x05, 0, 0, 0,  0x02, 'a', 'b',
    0x06, 0, 0, 0,  0xFE, 0xFF, 0xFF, 0xFF,  0x01, 'c',
});

TEST_F(PlexImageTest, PlexImageMatchesTheLayoutAndReadsBack)
{
    int rg[] = {7, -1};
    Plex* pl = HplNewFromRg(28, 4, 2, rg, true);
    SetPlGrowStep(pl, 5, true);
    EXPECT_EQ(Hex(Written([&](Fn fn) { return FWritePlToFn(pl, 28, fn); })), Hex(imagePlex));

    // Read behind other bytes, then written again: the same bytes, capacity = count.
    Fn fn = FnWithImage(imagePlex + "tail");
    Plex* plRead = nullptr;
    ASSERT_EQ(FReadHplFromFn(&plRead, 28, fn), 1);
    EXPECT_EQ(PosOfFn(fn), 3 + imagePlex.size());
    CloseFn(fn);
    EXPECT_EQ(Ints(plRead), (std::vector<int>{7, -1}));
    EXPECT_EQ(plRead->capacity, 2);
    EXPECT_EQ(plRead->growStep, 5);
    EXPECT_EQ(Hex(Written([&](Fn fn2) { return FWritePlToFn(plRead, 28, fn2); })), Hex(imagePlex));
    FreeHpl(plRead);

    // A capacity beyond the count is written as it is and ignored when read.
    SetPlGrowStep(pl, 5, false);
    SizePl(pl, 40);
    SizePl(pl, 2);
    std::string image = Written([&](Fn fn2) { return FWritePlToFn(pl, 28, fn2); });
    EXPECT_EQ(image[4], (char)pl->capacity);
    FreeHpl(pl);

    // Header 44: the extra 16 bytes travel.
    Plex* plBig = HplNewFromRg(44, 4, 2, rg, false);
    memcpy(PbExtraOfPl(plBig), "sixteen extra by", 16);
    image = Written([&](Fn fn2) { return FWritePlToFn(plBig, 44, fn2); });
    ASSERT_EQ(image.size(), 44u + 8u);
    EXPECT_EQ(image.substr(28, 16), "sixteen extra by");
    fn = FnWithImage(image);
    ASSERT_EQ(FReadHplFromFn(&plRead, 44, fn), 1);
    EXPECT_EQ(memcmp(PbExtraOfPl(plRead), "sixteen extra by", 16), 0);
    CloseFn(fn);

    // Over an existing Plex: the old contents go only once the image is read.
    Plex plex(4, 3, false);
    int rgOld[] = {1, 2, 3};
    plex.PInsert(-1, 3, rgOld);
    fn = FnWithImage(imagePlex.substr(0, 30));
    EXPECT_EQ(plex.FReadFromFn(28, fn), 0);
    EXPECT_EQ(Ints(&plex), (std::vector<int>{1, 2, 3}));
    CloseFn(fn);
    fn = FnWithImage(imagePlex);
    EXPECT_EQ(plex.FReadFromFn(28, fn), 1);
    EXPECT_EQ(Ints(&plex), (std::vector<int>{7, -1}));
    CloseFn(fn);
    FreeHpl(plRead);
    FreeHpl(plBig);
}

TEST_F(PlexImageTest, BadPlexImagesAreRefused)
{
    ExpectRefused(imagePlex,
                  {
                      {3, 0xFF},              // a negative count
                      {0, 0xFF}, {2, 0x7F},   // counts far beyond the file: no huge allocation
                      {8, 0x00},              // element size 0
                      {15, 0x80},             // negative grow step
                  },
                  [](Fn fn) {
                      Plex* pl = (Plex*)1;
                      int f = FReadHplFromFn(&pl, 28, fn);
                      EXPECT_EQ(pl, nullptr);
                      return f;
                  });
}

TEST_F(PlexImageTest, PlvImageMatchesTheLayoutAndReadsBack)
{
    Plv* plv = HplvNewBasic(2, false);
    FAppendToPlv(plv, "ab", 2);
    FAppendToPlv(plv, "xyz", 3);
    CompactPlv(plv);
    EXPECT_EQ(Hex(Written([&](Fn fn) { return FWritePlvToFn(plv, 44, fn); })), Hex(imagePlv));
    FreeHplv(plv);

    Fn fn = FnWithImage(imagePlv);
    Plv* plvRead = nullptr;
    ASSERT_EQ(FReadHplvFromFn(&plvRead, 44, fn), 1);
    CloseFn(fn);
    EXPECT_EQ(plvRead->cbStore, 13);
    EXPECT_EQ(std::string((char*)PvOfPlvItem(plvRead, 1), CbOfPlvItem(plvRead, 1)), "xyz");
    EXPECT_EQ(Hex(Written([&](Fn fn2) { return FWritePlvToFn(plvRead, 44, fn2); })), Hex(imagePlv));
    // The list read is a working list.
    ASSERT_NE(InsertInPlv(plvRead, 0, "first", 5), nullptr);
    DeleteFromPlv(plvRead, 1);
    EXPECT_EQ(std::string((char*)PvOfPlvItem(plvRead, 1), 3), "xyz");
    FreeHplv(plvRead);
}

TEST_F(PlexImageTest, BadPlvImagesAreRefused)
{
    ExpectRefused(imagePlv,
                  {
                      {8, 0x08},    // offsets of 8 bytes
                      {28, 0xFF},   // cbUsed beyond the file
                      {31, 0x80},   // negative cbUsed
                      {44, 0x0A},   // an offset whose item runs past cbUsed
                      {48, 0x00},   // two offsets naming one item
                      {48, 0x03},   // overlapping items
                      {48, 0x20},   // an offset beyond cbUsed
                      {52, 0x05},   // an item running into the next
                      {58, 0x09},   // an item running past cbUsed
                  },
                  [](Fn fn) {
                      Plv* plv;
                      return FReadHplvFromFn(&plv, 44, fn);
                  });
}

TEST_F(PlexImageTest, StlImageMatchesTheLayoutAndReadsBack)
{
    Stl* stl = HstlNew(2);
    FAppendSzInStl(stl, "ab", 5);
    FAppendSzInStl(stl, "c", -2);
    CompactPlv(stl);
    EXPECT_EQ(Hex(Written([&](Fn fn) { return FWriteStl(stl, fn); })), Hex(imageStl));
    FreeHstl(stl);

    Fn fn = FnWithImage(imageStl);
    Stl* stlRead = HstlReadFromFile(fn);
    CloseFn(fn);
    ASSERT_NE(stlRead, nullptr);
    EXPECT_EQ(stlRead->count, 2);
    EXPECT_EQ(stlRead->cBuckets, 0u);
    EXPECT_TRUE(stlRead->flags & fHashStale);
    char sz[256];
    int32_t val;
    GetStlSzAndValue(stlRead, 1, sz, &val);
    EXPECT_STREQ(sz, "c");
    EXPECT_EQ(val, -2);
    EXPECT_EQ(IStlHashLookup(stlRead, "AB", false), 0);   // the first lookup builds 101 buckets
    EXPECT_EQ(stlRead->cBuckets, 101u);
    EXPECT_EQ(Hex(Written([&](Fn fn2) { return FWriteStl(stlRead, fn2); })), Hex(imageStl));
    FreeHstl(stlRead);
}

TEST_F(PlexImageTest, BadStlImagesAreRefused)
{
    std::string gap = imageStl;   // a store with bytes no entry owns
    gap[28] = gap[32] = 0x16;
    gap += 'z';
    ExpectRefused(imageStl,
                  {
                      {60, 0x09},   // a string longer than its entry
                      {63, 0x04},   // an entry too short for its value and length byte
                  },
                  [](Fn fn) { return HstlReadFromFile(fn) != nullptr; });
    Fn fn = FnWithImage(gap);
    EXPECT_EQ(HstlReadFromFile(fn), nullptr);
    EXPECT_EQ(ErcGetLast(), ercBadPlexImage);
    CloseFn(fn);
    ErcClear();
}

} // namespace
