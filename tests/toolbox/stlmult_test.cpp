// Multi-string entries: parts in and out, the 30-part limit, the comparisons of later parts and
// the content signature of a list.
#include <gtest/gtest.h>
#include "toolbox/heap.h"
#include "toolbox/stlmult.h"
#include <cstring>
#include <string>

namespace {

TEST(MsleTest, PartsInAndOut)
{
    Stl* stl = HstlNew(0);
    ASSERT_EQ(FInsertSzPairInStl(stl, -1, "name", 1, "", 2), 1);
    ASSERT_EQ(FInsertSzInStl(stl, -1, "single", 5), 1);
    ASSERT_EQ(FInsertSzQuadInStl(stl, 0, "a", 10, "bb", 20, "ccc", 30, "dddd", 40), 1);

    MsleParts parts;
    EXPECT_EQ(GetMslePartsAt(stl, 1, &parts), 2);   // an empty second string is a part
    char sz1[256], sz2[256], sz3[256], sz4[256];
    int32_t v1 = -1, v2 = -1, v3 = -1, v4 = -1;
    GetSzPairFromStl(stl, 1, sz1, &v1, sz2, &v2);
    EXPECT_STREQ(sz1, "name");
    EXPECT_STREQ(sz2, "");
    EXPECT_EQ(v2, 2);

    // Parts the entry lacks: empty buffers, values untouched.
    strcpy(sz2, "junk");
    strcpy(sz3, "junk");
    v2 = v3 = -1;
    GetSzTripleFromStl(stl, 2, sz1, &v1, sz2, &v2, sz3, &v3);
    EXPECT_STREQ(sz1, "single");
    EXPECT_EQ(v1, 5);
    EXPECT_STREQ(sz2, "");
    EXPECT_STREQ(sz3, "");
    EXPECT_EQ(v2, -1);
    EXPECT_EQ(v3, -1);

    GetSzQuadFromStl(stl, 0, sz1, &v1, sz2, &v2, sz3, &v3, sz4, &v4);
    EXPECT_EQ(std::string(sz1) + sz2 + sz3 + sz4, "abbcccdddd");
    EXPECT_EQ(v4, 40);
    GetMslePartSz(stl, 0, 2, sz1, &v1);
    EXPECT_STREQ(sz1, "ccc");
    EXPECT_EQ(v1, 30);
    GetMslePartSz(stl, 0, 4, sz1, &v1);
    EXPECT_STREQ(sz1, "");
    EXPECT_EQ(v1, 0);

    // The first part is an ordinary entry.
    int i;
    EXPECT_EQ(FSearchSzInStl(stl, "NAME", &i, nullptr), 1);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(IStlHashLookup(stl, "a", true), 0);

    ASSERT_EQ(FReplaceWithSzTripleInStl(stl, 2, "x", 1, "y", 2, "z", 3), 1);
    EXPECT_EQ(stl->count, 3);
    EXPECT_EQ(GetMslePartsAt(stl, 2, &parts), 3);
    FreeHstl(stl);
}

TEST(MsleTest, ThirtyPartsAtMost)
{
    Stl* stl = HstlNew(0);
    FInsertSzInStl(stl, -1, "p0", 0);
    for (int k = 1; k < cMslePartsMax; ++k) {
        char sz[8];
        snprintf(sz, sizeof sz, "p%d", k);
        ASSERT_EQ(FAppendSzPartToMsle(stl, 0, sz, k), 1);
    }
    MsleParts parts;
    EXPECT_EQ(GetMslePartsAt(stl, 0, &parts), 30);
    EXPECT_EQ(ValOfMslePart(parts.rgpPart[29]), 29);
    int cbBefore = CbOfPlvItem(stl, 0);
    EXPECT_EQ(FAppendSzPartToMsle(stl, 0, "p30", 30), 0);
    EXPECT_EQ(CbOfPlvItem(stl, 0), cbBefore);
    EXPECT_EQ(FAppendSzPartToMsle(stl, 5, "nope", 0), 0);

    // An entry of more parts, made by hand: the split stops at 30, the full list holds all.
    MsleDesc desc = {0, {}};
    for (int k = 0; k < 30; ++k)
        desc.rgpPart[desc.count++] = parts.rgpPart[k];
    ASSERT_EQ(FInsertMsleInStl(stl, -1, &desc), 1);
    unsigned char st[] = {3, 'x', 'y', 'z'};
    ASSERT_EQ(FAppendPartToMsle(stl, 1, st, 0), 0);   // 30 already
    Plv* plv = stl;
    PlvPiece rgpiece[2] = {{PvOfPlvItem(stl, 1), CbOfPlvItem(stl, 1)}, {"\x07\0\0\0\x03xyz", 8}};
    ASSERT_NE(InsertPiecesInPlv(plv, -1, rgpiece, 2), nullptr);
    uint8_t* rgpBuf[cMslePartsMax];
    int c = 0;
    uint8_t** rgp = PrgMsleParts(PstleAt(stl, 2), rgpBuf, &c);
    ASSERT_NE(rgp, nullptr);
    EXPECT_NE(rgp, rgpBuf);
    EXPECT_EQ(c, 31);
    EXPECT_EQ(ValOfMslePart(rgp[30]), 7);
    FreePv(rgp);
    EXPECT_EQ(PrgMsleParts(PstleAt(stl, 99), rgpBuf, &c), rgpBuf);
    EXPECT_EQ(c, 1);
    FreeHstl(stl);
}

TEST(MsleTest, LaterPartsCompareAndSign)
{
    Stl* stl = HstlNew(0);
    FInsertSzPairInStl(stl, -1, "k1", 1, "zeta", 0);
    FInsertSzPairInStl(stl, -1, "k2", 2, "alpha", 0);
    FInsertSzInStl(stl, -1, "k3", 3);
    EXPECT_GT(CompareMsleSecond(PstleAt(stl, 0), PstleAt(stl, 1)), 0);
    EXPECT_EQ(CompareMsleSecond(PstleAt(stl, 0), PstleAt(stl, 2)), -1);
    EXPECT_EQ(CompareMsleThird(PstleAt(stl, 0), PstleAt(stl, 1)), -1);

    // The signature depends on the strings and their order, not on the values.
    Stl* stl2 = HstlNew(0);
    FInsertSzPairInStl(stl2, -1, "k1", 100, "zeta", 5);
    FInsertSzPairInStl(stl2, -1, "k2", 200, "alpha", 6);
    FInsertSzInStl(stl2, -1, "k3", 300);
    uint32_t rgw1[8], rgw2[8];
    HashStlParts(stl, rgw1);
    HashStlParts(stl2, rgw2);
    EXPECT_EQ(memcmp(rgw1, rgw2, sizeof rgw1), 0);
    EXPECT_NE(rgw1[0], 0u);
    EXPECT_EQ(rgw1[5], 0u);   // five parts: words 5 to 7 stay zero
    SwapStlEntries(stl2, 0, 1);
    HashStlParts(stl2, rgw2);
    EXPECT_NE(memcmp(rgw1, rgw2, sizeof rgw1), 0);
    FreeHstl(stl2);
    FreeHstl(stl);
}

} // namespace
