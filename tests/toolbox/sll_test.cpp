// Sll string lists and the Sl helpers: entry sizes, puts in place and by moving, sorted search,
// out-of-range reads and the Sl arithmetic.
#include <gtest/gtest.h>
#include "toolbox/erc.h"
#include "toolbox/sll.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

// Exercises lists that pair counted strings with 32-bit values, and the helpers that edit a single
// counted string in a buffer. Text and Texts turn entries back into std::string by their stored
// count, so a step can compare the whole list in order. The first test edits one list from start
// to end, so its steps depend on the contents left by those before them. The sort test and the
// helper test build their own data.
std::string Text(const Sll* sll, int i) { return std::string(SzOfSll(sll, i), CchOfSl(PslOfSll(sll, i))); }

std::vector<std::string> Texts(const Sll* sll)
{
    std::vector<std::string> v;
    for (int i = 0; i < sll->count; ++i)
        v.push_back(Text(sll, i));
    return v;
}

TEST(SllTest, EntriesPutsAndReads)
{
    Sll* sll = HsllNew(4);
    ASSERT_NE(sll, nullptr);
    EXPECT_EQ(sll->cbStore, 40);
    ASSERT_EQ(FAppendSzToSll(sll, "", 1), 1);
    EXPECT_EQ(sll->cbUsed, 4 + 7);   // an empty Sl takes 7 bytes
    unsigned char st[] = {3, 'a', 'b', 'c'};
    ASSERT_EQ(FInsertStInSll(sll, 0, st, 2), 1);
    unsigned char sl[32];
    SlFromRgch(sl, "middle", 6);
    ASSERT_EQ(FInsertInSll(sll, 1, sl, 3), 1);
    EXPECT_EQ(Texts(sll), (std::vector<std::string>{"abc", "middle", ""}));
    EXPECT_EQ(ValOfSll(sll, 1), 3);
    EXPECT_EQ(SzOfSll(sll, 0)[3], 0);   // the NUL after the characters

    // Shorter: in place; longer: the index is pointed at a new entry.
    uint32_t off = sll->OffsetAt(1);
    SlFromRgch(sl, "mid", 3);
    // "mid" needs 3 characters where "middle" had 6, so the entry is overwritten where it lies and
    // its offset must not change.
    ASSERT_EQ(FPutSlInSll(sll, 1, sl, 9), 1);
    EXPECT_EQ(sll->OffsetAt(1), off);
    EXPECT_EQ(Text(sll, 1), "mid");
    EXPECT_EQ(ValOfSll(sll, 1), 9);
    // Longer, from the list itself, while the store has to grow.
    CompactPlv(sll);
    // The source pointer leads into the list's own store. "abc" does not fit the empty entry, so
    // the text must still be copied correctly if growing moves that store.
    ASSERT_EQ(FPutSlInSll(sll, 2, PslOfSll(sll, 0), 4), 1);
    EXPECT_EQ(Texts(sll), (std::vector<std::string>{"abc", "mid", "abc"}));
    EXPECT_EQ(ValOfSll(sll, 2), 4);
    SlFromRgch(sl, "a much longer text", 18);
    ASSERT_EQ(FPutSlInSll(sll, 1, sl, 5), 1);
    EXPECT_NE(sll->OffsetAt(1), off);
    EXPECT_EQ(Texts(sll), (std::vector<std::string>{"abc", "a much longer text", "abc"}));

    ASSERT_EQ(FReplaceInSll(sll, 0, sl, 8), 1);
    EXPECT_EQ(Texts(sll), (std::vector<std::string>{"a much longer text", "a much longer text", "abc"}));
    EXPECT_EQ(ValOfSll(sll, 0), 8);
    uint8_t* pEntry = PvInsertSllEntry(sll, -1, 4);
    ASSERT_NE(pEntry, nullptr);
    // The caller fills in the characters itself, starting 6 bytes into the entry. Index -1
    // appended it, so it is read back at index 3.
    memcpy(pEntry + 6, "room", 4);
    EXPECT_EQ(Text(sll, 3), "room");

    // Out of range: the empty entry and 0.
    EXPECT_STREQ(SzOfSll(sll, 4), "");
    EXPECT_EQ(ValOfSll(sll, -1), 0);
    // Starts at a nonzero value so that the 0 expected below must have been written by the call.
    int32_t val = 77;
    GetSllEntry(sll, 9, sl, &val);
    EXPECT_EQ(CchOfSl(sl), 0);
    EXPECT_EQ(val, 0);
    GetSllEntry(sll, 2, sl, &val);
    EXPECT_TRUE(FEqualSl(sl, PslOfSll(sll, 2)));
    EXPECT_EQ(val, 4);

    DeleteFromSll(sll, 0);
    EXPECT_EQ(Texts(sll), (std::vector<std::string>{"a much longer text", "abc", "room"}));
    Sll* sllCopy = HsllCopy(sll);
    EmptySll(sll);
    EXPECT_EQ(sll->count, 0);
    EXPECT_EQ(Texts(sllCopy), (std::vector<std::string>{"a much longer text", "abc", "room"}));
    FreeHsll(sllCopy);
    FreeHsll(sll);
}

TEST(SllTest, SortAndSearchInTheNameOrder)
{
    Sll* sll = HsllNew(0);
    for (const char* sz : {"Zeta", "alpha", "_beta", "Gamma", "beta"})
        FAppendSzToSll(sll, sz, 0);
    SortSll(sll);
    // Case is ignored, and leading underscores only break ties, which puts "_beta" straight after
    // "beta".
    EXPECT_EQ(Texts(sll), (std::vector<std::string>{"alpha", "beta", "_beta", "Gamma", "Zeta"}));
    int i = -1;
    EXPECT_EQ(FSearchSzSll(sll, "GAMMA", &i, nullptr), 1);
    EXPECT_EQ(i, 3);
    // A failed search gives the insertion index: "delta" belongs before "Gamma" at 3, and "zz"
    // below goes past all five entries, at 5.
    EXPECT_EQ(FSearchSzSll(sll, "delta", &i, nullptr), 0);
    EXPECT_EQ(i, 3);
    unsigned char sl[16];
    SlFromRgch(sl, "zz", 2);
    EXPECT_EQ(FSearchSll(sll, sl, &i, nullptr), 0);
    EXPECT_EQ(i, 5);
    FreeHsll(sll);
}

TEST(SllTest, SlHelpers)
{
    unsigned char sl[64], sl2[64];
    SlFromRgch(sl, "Hello", 5);
    TruncateSl(sl, 9);   // longer than it is: nothing
    EXPECT_EQ(CchOfSl(sl), 5);
    TruncateSl(sl, 4);
    EXPECT_STREQ(SzOfSl(sl), "Hell");
    SlFromChar(sl2, 'o');
    AppendSlToSl(sl, sl2);
    EXPECT_EQ(CchOfSl(sl), 5);
    EXPECT_STREQ(SzOfSl(sl), "Hello");

    SlFromRgch(sl2, "hELLO", 5);
    EXPECT_FALSE(FEqualSl(sl, sl2));
    EXPECT_TRUE(FNotEqualSl(sl, sl2));
    EXPECT_TRUE(FEqualSlNoCase(sl, sl2));
    UpperSl(sl2);
    EXPECT_STREQ(SzOfSl(sl2), "HELLO");
    LowerSl(sl2);
    EXPECT_STREQ(SzOfSl(sl2), "hello");
    SlFromRgch(sl2, "hell", 4);
    EXPECT_FALSE(FEqualSlNoCase(sl, sl2));

    // Writing a NUL into the characters leaves the stored count at 5. CchRecountSl measures up to
    // the NUL and gives 2.
    SzOfSl(sl)[2] = 0;
    EXPECT_EQ(CchRecountSl(sl), 2);
    ClearSl(sl);
    EXPECT_EQ(CchOfSl(sl), 0);
    EXPECT_EQ(ChOfSl(sl, 0), 0);

    uint32_t rgw[] = {0, 1};
    EXPECT_TRUE(FZeroFirstWord(&rgw[0]));
    EXPECT_FALSE(FZeroFirstWord(&rgw[1]));
}

} // namespace
