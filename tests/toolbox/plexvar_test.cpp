// Variable-size arrays: the item store's growth, deletes that keep every offset right, puts in
// place and by moving, sorting both ways, and a store that cannot grow.
#include <gtest/gtest.h>
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/plexvar.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

class PlvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        plv = HplvNewBasic(10, false);
        ASSERT_NE(plv, nullptr);
    }
    void TearDown() override
    {
        FreeHplv(plv);
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
    }
    std::string Item(int i) const { return std::string((const char*)PvOfPlvItem(plv, i), CbOfPlvItem(plv, i)); }
    std::vector<std::string> Items() const
    {
        std::vector<std::string> v;
        for (int i = 0; i < plv->count; ++i)
            v.push_back(Item(i));
        return v;
    }
    void Add(const char* sz) { ASSERT_EQ(FAppendToPlv(plv, sz, (int)strlen(sz)), 1); }
    Plv* plv = nullptr;
};

int CompareItems(const void* pv1, const void* pv2)
{
    return strcmp(std::string((const char*)pv1, CbOfPlvData(pv1)).c_str(), std::string((const char*)pv2, CbOfPlvData(pv2)).c_str());
}

TEST_F(PlvTest, StoreGrowsByHalfAgainWhenTheNeedExceedsIt)
{
    EXPECT_EQ(plv->cbStore, 100);
    Add("fives");
    EXPECT_EQ(plv->cbUsed, 9);
    EXPECT_EQ(plv->cbStore, 100);
    char rgb[200] = {};
    ASSERT_NE(InsertInPlv(plv, -1, rgb, 87), nullptr);   // 9 + 87 + 4 = 100: still fits
    EXPECT_EQ(plv->cbStore, 100);
    ASSERT_NE(InsertInPlv(plv, 0, nullptr, 6), nullptr);   // need 110
    EXPECT_EQ(plv->cbStore, 165);
    EXPECT_EQ(plv->cbUsed, 110);
    EXPECT_EQ(Item(0), std::string(6, '\0'));
    EXPECT_EQ(Item(1), "fives");

    // The half-again growth fails: the store takes need + 40 and nothing stays pending. Then
    // both fail: null, "Low Memory" pending, the list as it was.
    SetHeapFailCountdown(0, 1);
    ASSERT_NE(InsertInPlv(plv, -1, rgb, 100), nullptr);   // need 214
    EXPECT_EQ(plv->cbStore, 254);
    EXPECT_FALSE(FErcPending());
    FHeapReserve();
    SetHeapFailCountdown(0, 2);
    EXPECT_EQ(InsertInPlv(plv, -1, rgb, 100), nullptr);
    EXPECT_TRUE(FErcLowMemory());
    EXPECT_EQ(plv->count, 4);
    EXPECT_EQ(plv->cbUsed, 214);
    EXPECT_EQ(Item(1), "fives");
}

TEST_F(PlvTest, DeletesMoveLaterItemsDownAndFixTheirOffsets)
{
    Add("first");
    Add("second");
    Add("third");
    SwapPlvOffsets(plv, 0, 2);   // order third, second, first; the store keeps first, second, third
    DeleteFromPlv(plv, 2);       // the first item in the store
    EXPECT_EQ(Items(), (std::vector<std::string>{"third", "second"}));
    EXPECT_EQ(plv->OffsetAt(1), 0u);
    EXPECT_EQ(plv->OffsetAt(0), 10u);
    EXPECT_EQ(plv->cbUsed, 10 + 9);
    EXPECT_EQ(IndexOfPvInPlv(plv, PvOfPlvItem(plv, 0)), 0);
    EXPECT_EQ(IndexOfPvInPlv(plv, PvOfPlvItem(plv, 0) + 1), -1);
}

TEST_F(PlvTest, PutsOverwriteInPlaceOrMove)
{
    Add("aaa");
    Add("bbb");
    uint32_t off = plv->OffsetAt(0);
    ASSERT_EQ(FPutInPlv(plv, 0, "xyz", 3), 1);   // same length: in place
    EXPECT_EQ(plv->OffsetAt(0), off);
    ASSERT_EQ(FPutInPlv(plv, 0, "longer", 6), 1);   // moves to the store's end, keeps its index
    EXPECT_EQ(Items(), (std::vector<std::string>{"longer", "bbb"}));
    EXPECT_GT(plv->OffsetAt(0), plv->OffsetAt(1));
    EXPECT_EQ(plv->cbUsed, 7 + 10);

    // In place when long enough (the length word stays), else appended with the old bytes left.
    auto* pv = (char*)PvPutInPlvInPlace(plv, 0, "ab", 2);
    ASSERT_NE(pv, nullptr);
    EXPECT_EQ(Item(0), "abnger");
    int cbUsed = plv->cbUsed;
    ASSERT_NE(PvPutInPlvInPlace(plv, 1, "much longer", 11), nullptr);
    EXPECT_EQ(Item(1), "much longer");
    EXPECT_EQ(plv->count, 2);
    EXPECT_EQ(plv->cbUsed, cbUsed + 15);

    // Growing an item keeps its bytes, the rest zero; its source may come from the store.
    auto* pb = (uint8_t*)PvGrowPlvItem(plv, 0, 10);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(Item(0), std::string("abnger\0\0\0\0", 10));
    CompactPlv(plv);
    ASSERT_NE(InsertInPlv(plv, 0, PvOfPlvItem(plv, 1), 11), nullptr);
    EXPECT_EQ(Item(0), "much longer");
}

TEST_F(PlvTest, SortsBothWaysAndSearches)
{
    for (const char* sz : {"pear", "apple", "fig", "kiwi", "date"})
        Add(sz);
    SortPlv(plv, CompareItems, true);
    EXPECT_EQ(Items(), (std::vector<std::string>{"apple", "date", "fig", "kiwi", "pear"}));
    // Keys carry their own length word, as items do.
    Plv* plvKeys = HplvNewBasic(2, false);
    FAppendToPlv(plvKeys, "fig", 3);
    FAppendToPlv(plvKeys, "grape", 5);
    int i = -1;
    EXPECT_EQ(FSearchPlv(plv, PvOfPlvItem(plvKeys, 0), &i, CompareItems), 1);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(FSearchPlv(plv, PvOfPlvItem(plvKeys, 1), &i, CompareItems), 0);
    EXPECT_EQ(i, 3);
    FreeHplv(plvKeys);
    SortPlv(plv, CompareItems, false);
    EXPECT_EQ(Items(), (std::vector<std::string>{"pear", "kiwi", "fig", "date", "apple"}));
}

TEST_F(PlvTest, EmptyCompactCopyAndMove)
{
    uint32_t cbStore = plv->hStore->cb;
    EmptyPlv(plv);   // nothing stored: nothing changes
    EXPECT_EQ(plv->cbStore, 100);
    EXPECT_EQ(plv->hStore->cb, cbStore);

    Add("one");
    Add("two");
    Plv* plvCopy = HplvCopy(plv, cbPlvHeader);
    ASSERT_NE(plvCopy, nullptr);
    EXPECT_NE(plvCopy->hStore, plv->hStore);
    EXPECT_EQ(plvCopy->cbUsed, plv->cbUsed);
    CompactPlv(plv);
    EXPECT_EQ(plv->cbStore, 14);
    EXPECT_EQ(plv->hStore->cb, 14u);
    EmptyPlv(plv);
    EXPECT_EQ(plv->count, 0);
    EXPECT_EQ(plv->cbUsed, 0);

    int32_t cBlocks = CHeapBlocks();
    MovePlvFrom(plv, plvCopy);   // plv's blocks go, plvCopy's header goes
    EXPECT_EQ(CHeapBlocks(), cBlocks - 2);
    EXPECT_EQ(Items(), (std::vector<std::string>{"one", "two"}));
    Add("three");
    EXPECT_EQ(Item(2), "three");
}

} // namespace
