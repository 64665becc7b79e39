// Position-keyed arrays: lookup ranges and the cache, splits, copies and key shifts.
#include <gtest/gtest.h>
#include "doc/rgl.h"
#include <vector>

namespace {

struct Entry {
    int32_t key;
    int32_t value;
};

// An Rgl with the given keys, each entry's value its index.
HeapBlock* HrglOfKeys(const std::vector<int32_t>& keys)
{
    HeapBlock* h = HrglNew(sizeof(Entry));
    EXPECT_TRUE(FRglSetCount(h, static_cast<int>(keys.size())));
    for (size_t i = 0; i < keys.size(); ++i)
        *reinterpret_cast<Entry*>(PbRglEntry(h, static_cast<int>(i))) = {keys[i], static_cast<int32_t>(i)};
    RglInvalidateCache();
    return h;
}

std::vector<int32_t> KeysOf(HeapBlock* h)
{
    std::vector<int32_t> keys;
    for (int i = 0; i < CrglOf(h); ++i)
        keys.push_back(KeyOfRgl(h, i));
    return keys;
}

TEST(Rgl, NewHoldsTwoEntriesKeyedZeroAndOne)
{
    HeapBlock* h = HrglNew(16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(CrglOf(h), 2);
    EXPECT_EQ(PrglOf(h)->capacity, 2);
    EXPECT_EQ(KeysOf(h), (std::vector<int32_t>{0, 1}));
    FreeH(h);
}

TEST(Rgl, LookupFindsTheEntryWhoseRangeHoldsTheKey)
{
    HeapBlock* h = HrglOfKeys({0, 10, 20, 500});
    struct {
        int32_t key;
        int index;
    } cases[] = {{-5, -1}, {0, 0}, {9, 0}, {10, 1}, {19, 1}, {20, 2}, {499, 2}, {500, 3}, {100000, 3}};
    // Twice: the second pass answers from the cache wherever the key stays in the cached range.
    for (int pass = 0; pass < 2; ++pass)
        for (auto& c : cases)
            EXPECT_EQ(IrglLookup(h, c.key), c.index) << "key " << c.key << " pass " << pass;
    // In order, as fetching walks lines.
    for (int32_t key = 0; key < 30; ++key)
        EXPECT_EQ(IrglLookup(h, key), key / 10 < 3 ? key / 10 : 2);
    FreeH(h);
}

TEST(Rgl, CacheIsEmptiedByEveryChange)
{
    HeapBlock* h = HrglOfKeys({0, 10, 20});
    EXPECT_EQ(IrglLookup(h, 15), 1);
    RglShiftKeys(h, 10, 10);   // keys 0, 20, 30: 15 now lies in entry 0
    EXPECT_EQ(IrglLookup(h, 15), 0);
    EXPECT_EQ(IrglLookup(h, 25), 1);
    ASSERT_TRUE(FRglInsert(h, 0, 1));
    *reinterpret_cast<Entry*>(PbRglEntry(h, 0)) = {-10, 99};
    EXPECT_EQ(IrglLookup(h, 25), 2);
    RglDelete(h, 0, 2);
    EXPECT_EQ(IrglLookup(h, 25), 0);
    FreeH(h);
}

TEST(Rgl, SplitMakesAnEntryStartAtTheKey)
{
    HeapBlock* h = HrglOfKeys({0, 10, 20});
    EXPECT_EQ(IrglSplit(h, 10, 1), 1);    // already starts there
    EXPECT_EQ(IrglSplit(h, 25, 2), 2);    // the last entry is never split
    EXPECT_EQ(CrglOf(h), 3);
    EXPECT_EQ(IrglSplit(h, 5, 0), 1);
    EXPECT_EQ(KeysOf(h), (std::vector<int32_t>{0, 5, 10, 20}));
    EXPECT_EQ(reinterpret_cast<Entry*>(PbRglEntry(h, 1))->value, 0);   // a copy of the split entry
    FreeH(h);
}

TEST(Rgl, ShiftLeavesKeysBelowThePointAlone)
{
    HeapBlock* h = HrglOfKeys({0, 10, 20, 30});
    RglShiftKeys(h, 20, -5);
    EXPECT_EQ(KeysOf(h), (std::vector<int32_t>{0, 10, 15, 25}));
    RglShiftKeys(h, 0, 3);
    EXPECT_EQ(KeysOf(h), (std::vector<int32_t>{3, 13, 18, 28}));
    FreeH(h);
}

TEST(Rgl, CopyEntriesRekeysFromTheNewKey)
{
    HeapBlock* hFrom = HrglOfKeys({0, 4, 9, 12});
    HeapBlock* hTo = HrglOfKeys({0, 100});
    ASSERT_TRUE(FRglCopyEntries(hFrom, 50, 1, 2, hTo, 1));
    EXPECT_EQ(KeysOf(hTo), (std::vector<int32_t>{0, 50, 55, 100}));
    EXPECT_EQ(reinterpret_cast<Entry*>(PbRglEntry(hTo, 2))->value, 2);
    // Copying within one array reads the entries before the block moves.
    ASSERT_TRUE(FRglCopyEntries(hTo, 200, 0, 4, hTo, 4));
    EXPECT_EQ(KeysOf(hTo), (std::vector<int32_t>{0, 50, 55, 100, 200, 250, 255, 300}));
    FreeH(hFrom);
    FreeH(hTo);
}

TEST(Rgl, CapacityGrowsByHalfAndShrinksPastTwentySpare)
{
    HeapBlock* h = HrglNew(16);
    ASSERT_TRUE(FRglSetCount(h, 3));
    EXPECT_EQ(PrglOf(h)->capacity, 3 + 10);      // at least 10 more
    ASSERT_TRUE(FRglSetCount(h, 4000));
    EXPECT_EQ(PrglOf(h)->capacity, 4000 + 1000); // at most 1000 more
    ASSERT_TRUE(FRglSetCount(h, 4980));
    EXPECT_EQ(PrglOf(h)->capacity, 5000);        // 20 spare: kept
    ASSERT_TRUE(FRglSetCount(h, 100));
    EXPECT_EQ(PrglOf(h)->capacity, 100);
    EXPECT_EQ(h->cb, static_cast<uint32_t>(cbRglHeader + 100 * 16));
    FreeH(h);
}

}  // namespace
