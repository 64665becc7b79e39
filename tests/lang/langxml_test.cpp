// The "Languages" section: user languages round trip, version rules and migrations.
#include <gtest/gtest.h>
#include "langfixture.h"
#include "toolbox/xmldoc.h"
#include "testutil.h"
#include <cstring>

namespace {

// Tests how languages are written to and read from a "Languages" XML section. Each test builds a
// small configuration tree in memory, runs FLoadLangsXml or SaveLangsXml on its section, and then
// looks at the language slots. The slots are shared by the whole program, so the fixture empties
// the user slots after each test and rebuilds the one built-in keyword table that a test changes.
// The version on the root node decides what a load may alter, which is why each tree is made with
// an explicit version. The last test repeats loading and saving while allocations fail and
// compares heap block counts after each load.
struct XmlDeleter {
    void operator()(XmlNode* p) const { p->Delete(); }
};
using XmlPtr = std::unique_ptr<XmlNode, XmlDeleter>;

// A configuration root of the given version with an empty "Languages" section.
XmlPtr PconfigNew(VersionWord ver, XmlNode** ppSection)
{
    // The root goes to the caller as owner; the section handed out through ppSection hangs under
    // it, so it may be used while the returned XmlPtr lives and needs no deletion of its own.
    XmlPtr proot(XmlNode::Create("Config"));
    proot->FAddAttrVersion("AppVer", ver);
    *ppSection = proot->AddChild("Languages");
    return proot;
}

// Adds one "Language" node in the shape the loader reads. With fKeywords false the "Keywords" node
// is left out altogether, which is a different case from an empty list: the language then keeps
// the keywords it has.
XmlNode* AddLanguage(XmlNode* pSection, const char* szName, const std::vector<std::pair<const char*, const char*>>& kw,
                     bool fKeywords = true)
{
    XmlNode* p = pSection->AddChild("Language");
    p->FAddAttr("Name", szName);
    if (fKeywords) {
        XmlNode* pk = p->AddChild("Keywords");
        for (auto& [szWord, szStyle] : kw) {
            XmlNode* pi = pk->AddChild("Item");
            pi->FAddAttr("Keyword", szWord);
            pi->FAddAttr("Style", szStyle);
        }
    }
    return p;
}

class LangXml : public HeapStateTest {
protected:
    void TearDown() override
    {
        // Loaded languages stay in the slot table after a test, so they go before the base class's
        // TearDown. Slot 3 is built in and is not deleted; its keyword table is rebuilt because a
        // test adds "frobnicate" to it.
        for (int i = ilangFirstUser; i < cLangSlots; ++i)
            DeleteLang(i);
        PlangInSlot(3)->RebuildKeywordTable();
        HeapStateTest::TearDown();
    }
};

TEST_F(LangXml, UserLanguageKeywordsAndRangesReadBack)
{
    Lang* plang = PlangFixture("Round Trip");
    ASSERT_NE(plang, nullptr);
    ASSERT_TRUE(FAddRangeFields(&plang->ranges, rngLine, false, "REM", "", -1, 0, 95, true));   // read-only
    // Counted after the read-only range is added, so the number written out and read back is one
    // less.
    int cRanges = CRanges(&plang->ranges);
    XmlNode* pSection;
    XmlPtr proot = PconfigNew(VerProgram, &pSection);
    SaveLangsXml(pSection, plang->ilang);
    ASSERT_EQ(pSection->CountChildren("Language"), 1);
    const XmlNode* pRanges = pSection->firstChild->FindChild("Ranges");
    ASSERT_NE(pRanges, nullptr);
    EXPECT_EQ(pRanges->CountChildren("Range"), cRanges - 1);   // read-only ranges are never written
    // A "Range" without "Type" is skipped.
    XmlNode* pBad = const_cast<XmlNode*>(pRanges)->AddChild("Range");
    pBad->FAddAttr("StartString", "@@");
    // The language must be gone before the load; otherwise the checks below could pass on the old
    // one instead of what was read from the XML.
    DeleteLang(plang->ilang);
    ASSERT_EQ(PlangFromName("Round Trip"), nullptr);

    ASSERT_TRUE(FLoadLangsXml(pSection));
    Lang* p = PlangFromName("Round Trip");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, langkUser);
    int isty = -1;
    EXPECT_TRUE(p->FKeywordStyle("return", &isty));
    EXPECT_EQ(isty, 6);
    EXPECT_TRUE(p->FKeywordStyle("if", &isty));
    EXPECT_EQ(isty, 7);
    // Still one less than before: neither the read-only range nor the "Range" node without a type
    // has come back.
    ASSERT_EQ(CRanges(&p->ranges), cRanges - 1);
    const RangeRec* prr = PrangeAt(&p->ranges, 1);
    EXPECT_STREQ(prr->szStart, "/*");
    EXPECT_STREQ(prr->szEnd, "*/");
    EXPECT_EQ(prr->style, 96);
    EXPECT_EQ(prr->flags, rngMulti | rngNest | rngStyleDelim);
    EXPECT_STREQ(PrangeAt(&p->ranges, 2)->szEscape, "\\");
    EXPECT_TRUE(p->flags & flangCommentStyles);
    // The loaded language formats as the saved one did.
    DocPtr pdoc = PdocFromLines({"x // right"});
    BindDoc(pdoc.get(), p);
    EXPECT_EQ(RunsOf(pdoc.get(), 0).back(), (RunText{"// right", 78}));
}

TEST_F(LangXml, OldConfigurationsChangeOnlyMissingLanguages)
{
    Lang* pUser = PlangNewUserNamed("Existing User");
    ASSERT_NE(pUser, nullptr);
    XmlNode* pSection;
    // The first of two neighbouring versions. At 0x0400001C the lists for the built-in slots 3 and
    // 25 are ignored, while an existing user language takes its list and an unknown name makes a
    // new language.
    XmlPtr proot = PconfigNew(0x0400001C, &pSection);
    AddLanguage(pSection, "c/c++ language", {{"frobnicate", "Keyword"}});
    AddLanguage(pSection, "JSON", {{"frobnicate", "Keyword"}});
    AddLanguage(pSection, "Brand New", {{"zap", "Control"}});
    AddLanguage(pSection, "Existing User", {{"zip", "Control"}});
    ASSERT_TRUE(FLoadLangsXml(pSection));
    EXPECT_FALSE(PlangInSlot(3)->FIsKeyword("frobnicate"));
    EXPECT_FALSE(PlangInSlot(25)->FIsKeyword("frobnicate"));
    EXPECT_TRUE(pUser->FIsKeyword("zip"));
    Lang* p = PlangFromName("Brand New");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->FIsKeyword("zap"));

    XmlNode* pSection2;
    // One version later the same keyword for slot 3 is accepted, so the boundary lies between 1C
    // and 1D.
    XmlPtr proot2 = PconfigNew(0x0400001D, &pSection2);
    AddLanguage(pSection2, "C/C++ Language", {{"frobnicate", "Keyword"}});
    AddLanguage(pSection2, "Brand New", {}, false);   // no "Keywords": keeps its own
    ASSERT_TRUE(FLoadLangsXml(pSection2));
    EXPECT_TRUE(PlangInSlot(3)->FIsKeyword("frobnicate"));
    EXPECT_TRUE(p->FIsKeyword("zap"));
}

TEST_F(LangXml, SearchResultsLoseFormattingBelowFourPointFifty)
{
    Lang* p5 = PlangInSlot(5);
    for (VersionWord ver : {0x04000031u, 0x04000032u}) {
        // Both flags are set anew for each version, so a cleared flag can come only from this
        // round's load. The low byte 0x31 is 49 and 0x32 is 50: the first load must clear both
        // flags, the second must leave at least one.
        p5->flags |= flangSyntax | flangDecorations;
        XmlNode* pSection;
        XmlPtr proot = PconfigNew(ver, &pSection);
        ASSERT_TRUE(FLoadLangsXml(pSection));
        EXPECT_EQ((p5->flags & (flangSyntax | flangDecorations)) != 0, ver == 0x04000032u) << std::hex << ver;
    }
    // Slot 5 is built in and TearDown does not touch it, so its flags are set by hand here for the
    // tests that follow: syntax on, decorations off.
    p5->flags |= flangSyntax;
    p5->flags &= ~flangDecorations;
}

// A hand-edited section's "Language" without a name makes no nameless language; the rest loads.
TEST_F(LangXml, ALanguageWithoutANameIsSkipped)
{
    // Counts the filled user slots, so that a nameless language would show up even though it can't
    // be looked up by name.
    auto cUserLangs = [] {
        int c = 0;
        for (int i = ilangFirstUser; i < cLangSlots; ++i)
            c += PlangInSlot(i) != nullptr;
        return c;
    };
    int cBefore = cUserLangs();
    XmlNode* pSection;
    XmlPtr proot = PconfigNew(VerProgram, &pSection);
    // Three ways to have no name: no attribute, an empty one, and one of spaces. Only "Named" may
    // add to the count.
    pSection->AddChild("Language")->AddChild("Keywords");
    AddLanguage(pSection, "", {{"zap", "Control"}});
    AddLanguage(pSection, "   ", {{"zap", "Control"}});
    AddLanguage(pSection, "Named", {{"zap", "Control"}});
    ASSERT_TRUE(FLoadLangsXml(pSection));
    EXPECT_EQ(cUserLangs(), cBefore + 1);
    ASSERT_NE(PlangFromName("Named"), nullptr);
    EXPECT_TRUE(PlangFromName("Named")->FIsKeyword("zap"));
}

TEST_F(LangXml, PropertiesAbsentUseRegexDefaultsOn)
{
    XmlNode* pSection;
    XmlPtr proot = PconfigNew(VerProgram, &pSection);
    XmlNode* pl = AddLanguage(pSection, "Props", {});
    // One attribute has to reach two places, the language itself and its range list; the last two
    // checks cover both. The regex flag has no attribute here and must come out set.
    pl->FAddAttrInt("CaseSensitive", 1);
    ASSERT_TRUE(FLoadLangsXml(pSection));
    Lang* p = PlangFromName("Props");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->flags & flangRegexParse);
    EXPECT_EQ(p->fCaseSensitive, 1);
    EXPECT_EQ(p->ranges.fCaseSensitive, 1);
}
}  // namespace

namespace {

// A failure at every allocation of a load: never a fault, and the languages it made are whole
// (deleting them gives every block back).
TEST_F(LangXml, LoadingSurvivesEveryAllocationFailure)
{
    Lang* plang = PlangFixture("Under Pressure");
    ASSERT_NE(plang, nullptr);
    XmlNode* pSection;
    XmlPtr proot = PconfigNew(VerProgram, &pSection);
    SaveLangsXml(pSection, plang->ilang);
    DeleteLang(plang->ilang);
    // The baseline is taken with the XML tree built and the fixture language deleted, so after
    // each round's clean-up the count must return to exactly this number.
    int32_t cBlocks = CHeapBlocks();
    bool fWhole = false;
    // The failure point moves one allocation further each round until a load brings back all 5
    // ranges and both sample keywords.
    for (int n = 0; n < 400 && !fWhole; ++n) {
        // Two failures in a row, since a single one may be covered by the heap's reserve and a
        // second try.
        SetHeapFailCountdown(n, 2);
        FLoadLangsXml(pSection);
        // Failures are switched off before the checks, then the error is cleared and the reserve
        // taken again, so that each round starts from the same heap state.
        SetHeapFailCountdown(0, 0);
        ErcClear();
        FHeapReserve();
        Lang* p = PlangFromName("Under Pressure");
        fWhole = p && CRanges(&p->ranges) == 5 && p->FIsKeyword("return") && p->FIsKeyword("if");
        for (int i = ilangFirstUser; i < cLangSlots; ++i)
            DeleteLang(i);
        ASSERT_EQ(CHeapBlocks(), cBlocks) << n;
    }
    // Shows that the loop ended on a complete load and not by running out of its 400 rounds.
    EXPECT_TRUE(fWhole);
    // Saving under the same pressure writes what it can and never faults.
    Lang* p = PlangFixture("Saved Under Pressure");
    ASSERT_NE(p, nullptr);
    for (int n = 0; n < 200; ++n) {
        XmlNode* pSection2;
        XmlPtr proot2 = PconfigNew(VerProgram, &pSection2);
        SetHeapFailCountdown(n, 2);
        SaveLangsXml(pSection2, -1);
        SetHeapFailCountdown(0, 0);
        ErcClear();
        FHeapReserve();
    }
}
}  // namespace
