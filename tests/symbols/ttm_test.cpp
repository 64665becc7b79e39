// ttm_test.cpp: type names, normalisation, the type sets and the XML form of masks.
#include <gtest/gtest.h>
#include "symbols/cmdtag.h"
#include "symbols/ttm.h"
#include "toolbox/xmldoc.h"
#include <cstring>

namespace {

// Checks type numbers against their names, the set operations on masks of types, and a mask's trip
// through XML. XmlRoot owns the document for one test: its constructor creates the root, with an
// AppVer attribute only for a nonzero version, and its destructor deletes it. The XML tests put a
// SymbolTypes element below that root, through TtmWriteXml or by hand, then read it with
// TtmReadXml.
struct XmlRoot {
    XmlNode* p;
    explicit XmlRoot(VersionWord ver) : p(XmlNode::Create("Root"))
    {
        if (ver)
            p->FAddAttrVersion("AppVer", ver);
    }
    ~XmlRoot() { p->Delete(); }
};

TEST(TypeNames, TableNormaliseAndLookup)
{
    struct { int tt; const char* sz; } names[] = {
        {0, "Function"}, {31, "Code Block"}, {32, "Parameter"}, {62, "Editor Macro Function"},
        {180, "Locals inside functions"}, {181, "Reference"}, {63, ""}, {70, ""}, {255, ""},
    };
    for (auto& c : names) {
        char sz[64];
        GetTagTypeName(c.tt, sz);
        EXPECT_STREQ(sz, c.sz) << c.tt;
    }
    EXPECT_STREQ(SzTagTypePluralName(32), "Parameter");
    EXPECT_STREQ(SzTagTypePluralName(24), "Directories");
    // 62 is kept while 63, just past it, becomes 8; a negative number also gets 8 instead of being
    // refused.
    struct { int tt, want; } norm[] = {{0, 0}, {62, 62}, {63, 8}, {180, 5}, {181, 8}, {255, 8}, {-1, 8}};
    for (auto& c : norm)
        EXPECT_EQ(NormalizeSymType(c.tt), c.want) << c.tt;
    EXPECT_EQ(TagTypeFromName("data MEMBER"), 17);
    // This lookup does not know the old name; only the XML reading below accepts it, as 17.
    EXPECT_EQ(TagTypeFromName("Structure Member"), -1);
    EXPECT_EQ(TagTypeFromName("Locals inside functions"), -1);
    // Two types sharing a name would fail here, since the lookup can return only one number for
    // it.
    for (int tt = 0; tt < cTt; ++tt)
        EXPECT_EQ(TagTypeFromName(SzTagTypeName(tt)), tt);
}

TEST(TypeMasks, OperationsAndSets)
{
    Ttm a, b;
    TtmSetFour(&a, 1, 2, 3, 200);
    TtmSetSingle(&b, 2);
    TtmSubtract(&a, &b);
    EXPECT_TRUE(FTtInTtm(a, 200) && FTtInTtm(a, 1) && !FTtInTtm(a, 2));
    // a holds 1, 3 and 200 by now, so b grows from 2 alone to 1, 2, 3 and 200.
    TtmUnion(&b, &a);
    EXPECT_TRUE(FTtInTtm(b, 2) && FTtInTtm(b, 200));
    EXPECT_EQ(TtmCompare(&a, &a), 0);
    EXPECT_LT(TtmCompare(&a, &b), 0);
    Ttm c;
    TtmSetSingle(&c, ttClassTemplate);
    TtmAdd(&c, ttClassPlaceholder);
    TtmSyncPlaceholders(&c);
    EXPECT_TRUE(FTtInTtm(c, 27) && !FTtInTtm(c, 21));
    // The list is passed without a count, so -1 has to end it.
    const int rg[] = {3, 9, -1};
    EXPECT_TRUE(FTypeInList(9, rg));
    EXPECT_FALSE(FTypeInList(4, rg));
    EXPECT_TRUE(FTtInTtm(ttmTypeOrScope, 29) && FTtInTtm(ttmTypeOrScope, 7) && !FTtInTtm(ttmTypeOrScope, 0));
    EXPECT_FALSE(FTtInTtm(ttmDefaultFilter, 23) || FTtInTtm(ttmDefaultFilter, 180));
    EXPECT_TRUE(FTtInTtm(ttmDefaultFilter, 181));
    EXPECT_TRUE(FTtInTtm(ttmOneType[40], 40) && !FTtInTtm(ttmOneType[40], 41));
}

TEST(TypeMasks, SymbolFilterReset)
{
    SymbolFilter f;
    // Filled with junk so that a field the reset forgets cannot pass by happening to be zero.
    memset(&f, 0xAB, sizeof(f));
    SymbolFilterReset(&f);
    EXPECT_EQ(TtmCompare(&f.ttmFirst, &ttmDefaultFilter), 0);
    EXPECT_EQ(TtmCompare(&f.ttmSecond, &ttmDefaultFilter), 0);
    EXPECT_EQ(f.rgw[0], 1);
    EXPECT_EQ(f.rgw[6], 0);
}

TEST(TypeMasksXml, AllTypesWriteAllAndReadAllBits)
{
    XmlRoot root(VerProgram);
    Ttm ttm{};
    for (int tt = 0; tt < cTt; ++tt)
        TtmAdd(&ttm, tt);
    ASSERT_TRUE(TtmWriteXml(&ttm, root.p));
    XmlNode* pnode = root.p->FindChild("SymbolTypes");
    ASSERT_NE(pnode, nullptr);
    EXPECT_EQ(pnode->GetAttrInt("All"), 1);
    EXPECT_EQ(pnode->cChildren, 0);
    Ttm back;
    ASSERT_TRUE(TtmReadXml(&back, root.p));
    // Reading All sets even the bits from cTt up, which the loop never added, so the result is
    // wider than the mask written and is not compared with it.
    for (uint32_t w : back.rgw)
        EXPECT_EQ(w, 0xFFFFFFFFu);
}

TEST(TypeMasksXml, TypeChildrenRoundTripAndOldNames)
{
    XmlRoot root(VerProgram);
    Ttm ttm{};
    // Added as 31, then 0, yet the children come out in number order: Function before Code Block.
    TtmAdd(&ttm, 31);
    TtmAdd(&ttm, 0);
    TtmAdd(&ttm, 180);   // pseudo types are not written
    ASSERT_TRUE(TtmWriteXml(&ttm, root.p));
    XmlNode* pnode = root.p->FindChild("SymbolTypes");
    ASSERT_EQ(pnode->cChildren, 2);
    char sz[64];
    pnode->firstChild->FGetAttr("Name", sz, 63);
    EXPECT_STREQ(sz, "Function");
    pnode->firstChild->next->FGetAttr("Name", sz, 63);
    EXPECT_STREQ(sz, "Code Block");
    pnode->AddChild("Other")->FAddAttr("Name", "structure member");
    // An unknown name and a child with no Name are passed over; neither makes the read fail.
    pnode->AddChild("Type")->FAddAttr("Name", "No Such Type");
    pnode->AddChild("Type");
    Ttm back;
    ASSERT_TRUE(TtmReadXml(&back, root.p));
    Ttm want{};
    TtmAdd(&want, 0);
    TtmAdd(&want, 31);
    TtmAdd(&want, 17);
    EXPECT_EQ(TtmCompare(&back, &want), 0);
}

TEST(TypeMasksXml, EmptyAndMissingAndOldDocuments)
{
    struct { VersionWord ver; bool fElement; bool f62; } cases[] = {
        {VerProgram, true, false}, {0x4000031, true, false}, {0x4000030, true, true}, {0x4000030, false, false},
    };
    for (auto& c : cases) {
        XmlRoot root(c.ver);
        if (c.fElement)
            root.p->AddChild("SymbolTypes");
        Ttm ttm;
        // Starting full shows that the read replaces the mask, even when there is no element to
        // read.
        TtmSetAllBits(&ttm);
        EXPECT_TRUE(TtmReadXml(&ttm, root.p));
        Ttm want{};
        // An empty element gains 62 up to version 0x4000030 but not from 0x4000031; a missing
        // element adds nothing in either.
        if (c.f62)
            TtmAdd(&want, 62);
        EXPECT_EQ(TtmCompare(&ttm, &want), 0) << std::hex << c.ver;
    }
}

}  // namespace
