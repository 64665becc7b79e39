// style_test.cpp: style property lists and the style sheet: composition rules, inheritance, the
// XML, CSS and earlier binary forms, and damaged input.
#include <gtest/gtest.h>
#include "testutil.h"
#include "display/style.h"
#include "display/stymain.h"
#include "shell/config.h"
#include "shell/confxml.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/plex.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- Helpers ----

// A list buffer at an odd address: items are never read through an aligned pointer.
struct ListBuf {
    // The struct is aligned for its uint32_t member and this array comes first, so rgb + 1 really
    // is odd. A full list of cbStylePropsMax bytes still fits, because the offset takes just one
    // of the eight spare bytes.
    uint8_t rgb[cbStylePropsMax + 8];
    // This is the caller's running size of the list. Each merge takes it by address and updates
    // it, so it has to start at the size of the empty list that the constructor writes.
    uint32_t cb = cbStylePropsEmpty;
    ListBuf() { InitStyleProps(P()); }
    StyleProps* P() { return (StyleProps*)(rgb + 1); }
    std::string Bytes() { return std::string((const char*)rgb + 1, CbStyleProps(P())); }
    // The item is built in a local buffer that is gone when this returns, so the merge has to copy
    // the item into the list. The result is false when the list has no room for it. With fKeep a
    // value already present wins, except that scales still multiply.
    bool Add(uint32_t type, uint32_t value, const char* sz = nullptr, bool fKeep = false)
    {
        StylePropBuf buf;
        return FMergeStyleProp(P(), &cb, MakeStyleProp(&buf, type, value, sz), fKeep);
    }
};

// The items of a list as "type=value" (text types "type=value:text"), dead ones as "dead".
std::string Dump(const StyleProps* pprops)
{
    // Items are written in stored order and dead ones are shown, so comparisons against this text
    // pin the layout of a list as well as its values.
    std::string s;
    for (const StyleProp* p = PFirstStyleProp(pprops); TypeOfStyleProp(p) != sptEnd; p = PNextStyleProp(p)) {
        if (!s.empty())
            s += " ";
        if (TypeOfStyleProp(p) == sptDead) {
            s += "dead";
            continue;
        }
        s += std::to_string(TypeOfStyleProp(p)) + "=" + std::to_string(ValueOfStyleProp(p));
        if (FStylePropHasText(TypeOfStyleProp(p))) {
            char sz[256];
            GetStylePropText(p, sz);
            s += std::string(":") + sz;
        }
    }
    return s;
}

std::string DumpResolved(const StyleSheet* psheet, int isty)
{
    // The resolved list is turned into a string before this stack buffer goes out of scope, so no
    // pointer into it reaches the caller.
    uint8_t rgb[cbStylePropsMax];
    return Dump(PResolveStyle(psheet, isty, (StyleProps*)rgb));
}

// An XmlNode is freed through its own Delete method, so unique_ptr needs this in place of plain
// delete. Nodes got from Root and FindChild are borrowed from the owning document and must not be
// wrapped in an XmlPtr.
struct XmlDel {
    void operator()(XmlNode* p) const
    {
        if (p)
            p->Delete();
    }
};
using XmlPtr = std::unique_ptr<XmlNode, XmlDel>;
// This frees a sheet a test owns. A sheet handed to SetCurStyleSheet must first be let go with
// release, or it would be freed here as well.
struct SheetDel {
    void operator()(StyleSheet* p) const { FreeStyleSheet(p); }
};
using SheetPtr = std::unique_ptr<StyleSheet, SheetDel>;

std::string XmlText(const XmlNode* p)
{
    // The first call asks for the size and the second fills a string of exactly that size, so the
    // two must agree on the length.
    std::string s(p->CbWrite(0), '\0');
    p->PchWrite(0, s.data());
    return s;
}

// The text with every line break and its indent as one blank.
std::string OneLine(const std::string& s)
{
    // A blank is added for the first character of a run of breaks and tabs, and only when the text
    // so far is not empty and does not end in a blank. "a\r\n\tb" becomes "a b", and breaks at the
    // very start vanish.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n' || s[i] == '\t') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            continue;
        }
        out += s[i];
    }
    return out;
}

// The XML text serves the tests as the fingerprint of a whole sheet: two sheets count as equal
// when their Styles sections are the same byte for byte.
std::string SheetXml(const StyleSheet* psheet)
{
    XmlPtr psection(XmlNode::Create("Styles"));
    EXPECT_TRUE(WriteStyleSheetXml(psheet, psection.get()));
    return XmlText(psection.get());
}

// A document's Styles section from text; the root carries appVer when given.
XmlPtr ParseSection(const std::string& styles, const char* szAppVer = nullptr)
{
    // The pieces are joined as they are, with no escaping, so callers pass styles as ready XML and
    // the version as plain attribute text. The result owns the whole document; callers reach the
    // section through Root and FindChild and must keep the document alive while they use it.
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CorlithConfiguration";
    if (szAppVer)
        text += std::string(" AppVer=\"") + szAppVer + "\"";
    text += ">" + styles + "</CorlithConfiguration>";
    XmlNode* pdoc = XmlParseText(text.c_str(), "styles.xml");
    EXPECT_NE(pdoc, nullptr);
    return XmlPtr(pdoc);
}

// The section is read over a fresh default sheet, so styles the text does not name keep their
// built-in lists, while an element replaces the list of the style it names. The document is freed
// on return, so the sheet has to hold its own copies.
SheetPtr SheetFromXml(const std::string& styles, const char* szAppVer = nullptr)
{
    XmlPtr pdoc = ParseSection(styles, szAppVer);
    SheetPtr psheet(StyleSheetNew());
    const XmlNode* psection = pdoc ? pdoc->Root()->FindChild("Styles") : nullptr;
    EXPECT_NE(psection, nullptr);
    if (psection) {
        EXPECT_EQ(ReadStyleSheetXml(psheet.get(), psection), 1);
    }
    return psheet;
}

// These are the attributes a style is applied on top of; what the style leaves unset shows
// through. The size of 40 makes scales easy to check: 150 percent gives 60.
StyleAttrs BaseAttrs()
{
    StyleAttrs a = {};
    FontDescSet(&a.fd, "Courier New", 40);
    a.crText = RGB(0, 0, 0);
    a.crBack = RGB(0xff, 0xff, 0xff);
    return a;
}

// The first call has no buffer and returns the length without the terminator. The second gets one
// byte more for the terminator and must report the same length; the resize then drops that byte
// from the string.
std::string Css(const StyleSheet* psheet, bool fWrap)
{
    StyleAttrs base = BaseAttrs();
    int cch = CchStyleSheetCss(psheet, nullptr, 0, &base, fWrap);
    std::string s(cch + 1, '\0');
    EXPECT_EQ(CchStyleSheetCss(psheet, s.data(), cch + 1, &base, fWrap), cch);
    s.resize(cch);
    return s;
}

// Each test gets a default sheet of its own in psheet, separate from the current sheet that
// functions such as PCurStyleSheet work on. Tests that change the current sheet have to put it
// back themselves with ResetStyleSheet.
class StyleTest : public HeapStateTest {
protected:
    // This runs once per test suite, not per test. StyleBinaryTest inherits it, so the three calls
    // run again in the same process when both suites run.
    static void SetUpTestSuite()
    {
        FInitDiskCache(1024);
        FInitUtils(nullptr);   // the system's version picks the default faces
        FInitScreen(nullptr);
    }
    void SetUp() override
    {
        // The base class is set up before the sheet is allocated, and TearDown goes the other way
        // round, so the sheet's memory lies wholly between the base's two steps.
        HeapStateTest::SetUp();
        psheet.reset(StyleSheetNew());
        ASSERT_TRUE(psheet);
    }
    void TearDown() override
    {
        psheet.reset();
        // Tests that provoke refusals can leave an error pending; it is cleared here so that it
        // does not reach the next test.
        ErcClear();
        HeapStateTest::TearDown();
    }
    // An unknown name gives -1, which a test would then pass on as an index, so a misspelt style
    // name shows up as a failure further on.
    int Sty(const char* sz) { return IStyleFromName(psheet.get(), sz); }
    // The result is false when the sheet refuses the parent, for example because it would close a
    // cycle. Parent 0 removes the parent and succeeds.
    bool SetParent(int isty, int istyParent)
    {
        StylePropBuf buf;
        return FSetStyleSheetProp(psheet.get(), isty, MakeStyleProp(&buf, sptParentStyle, (uint32_t)istyParent));
    }
    bool Set(int isty, uint32_t type, uint32_t value, const char* sz = nullptr)
    {
        StylePropBuf buf;
        return FSetStyleSheetProp(psheet.get(), isty, MakeStyleProp(&buf, type, value, sz));
    }
    SheetPtr psheet;
};

// ---- Property lists ----

TEST(StyleProps, CompositionRules)
{
    // One call of ListBuf::Add; the steps of a case run in order on the same list.
    struct Step {
        uint32_t type, value;
        const char* sz;
        bool fKeep;
    };
    // The sizes follow from the layout: 16 bytes for an empty list, 8 for each item, and for text
    // its bytes and a terminator. Bold and "Arial" make 16 + 8 + 8 + 6 = 38. A killed scale keeps
    // its 8 bytes as a dead item, so "dead 7=40" is 32, while a scale refused beside a size adds
    // nothing and leaves 24.
    struct Case {
        const char* szWhat;
        std::vector<Step> steps;
        std::string want;
        uint32_t cbWant;
        uint32_t grfWant;
    } rg[] = {
        {"empty", {}, "", 16, 0},
        {"bold", {{sptBold, 1, nullptr, false}}, "3=1", 24, 0},
        {"bold then a face", {{sptBold, 1, nullptr, false}, {sptFontName, 2, "Arial", false}}, "3=1 6=2:Arial", 38, 0},
        {"scales multiply", {{sptScale, 150, nullptr, false}, {sptScale, 120, nullptr, false}}, "8=180", 24, 0},
        {"a size kills a scale", {{sptScale, 120, nullptr, false}, {sptFontSizeQps, 40, nullptr, false}}, "dead 7=40", 32, 0},
        {"a scale beside a size", {{sptFontSizeQps, 40, nullptr, false}, {sptScale, 120, nullptr, false}}, "7=40", 24, 0},
        {"parent 0 removes the parent",
         {{sptBold, 1, nullptr, false}, {sptParentStyle, 13, nullptr, false}, {sptParentStyle, 0, nullptr, false}},
         "3=1", 24, 0},
        {"parent 0 without a parent", {{sptParentStyle, 0, nullptr, false}}, "", 16, 0},
        {"a parent sets the flag", {{sptParentStyle, 13, nullptr, false}}, "19=13", 24, grfStylePropsParent},
        {"a parent replaced", {{sptParentStyle, 13, nullptr, false}, {sptParentStyle, 15, nullptr, false}}, "19=15", 24,
         grfStylePropsParent},
        {"a face replaced goes last",
         {{sptFontName, 1, "Courier New", false}, {sptBold, 1, nullptr, false}, {sptFontName, 0x10002, "Arial", false}},
         "3=1 6=65538:Arial", 38, 0},
        {"keep: the value there wins",
         {{sptTextColor, 0xff, nullptr, false}, {sptTextColor, 0xff00, nullptr, true}}, "1=255", 24, 0},
        {"keep: a scale still multiplies", {{sptScale, 150, nullptr, false}, {sptScale, 120, nullptr, true}}, "8=180", 24, 0},
        {"keep: a face there wins", {{sptFontName, 1, "A", false}, {sptFontName, 2, "B", true}}, "6=1:A", 26, 0},
        {"parent 0 also drops a parent name",
         {{sptParentName, 0, "Keyword", false}, {sptParentStyle, 4, nullptr, false}, {sptParentStyle, 0, nullptr, false}},
         "", 16, 0},
    };
    for (const Case& c : rg) {
        ListBuf l;
        // Each step has to report success, even one that changes nothing, such as a scale added
        // beside a size or a value that loses to the one kept.
        for (const Step& s : c.steps)
            EXPECT_TRUE(l.Add(s.type, s.value, s.sz, s.fKeep)) << c.szWhat;
        EXPECT_EQ(Dump(l.P()), c.want) << c.szWhat;
        // The running size kept by the merges must match the size counted from the list itself,
        // since later merges rely on the running one to find the room left.
        EXPECT_EQ(l.cb, c.cbWant) << c.szWhat;
        EXPECT_EQ(CbStyleProps(l.P()), c.cbWant) << c.szWhat;
        EXPECT_EQ(GetStylePropsFlags(l.P()), c.grfWant) << c.szWhat;
    }
}

TEST(StyleProps, AFullListRefusesAnItemAndStaysAsItWas)
{
    ListBuf l;
    // A face of 255 bytes is 264 bytes of item: two fit, a third would pass 792.
    std::string face(255, 'f');
    ASSERT_TRUE(l.Add(sptFontName, 0, face.c_str()));
    ASSERT_TRUE(l.Add(sptParentName, 0, face.c_str()));
    ASSERT_TRUE(l.Add(sptScale, 120));
    // The two texts and the scale bring the list to 16 + 264 + 264 + 8 = 552 bytes, so 30 plain
    // items of 8 bytes fill it to exactly 792. The types skipped here already stand in the list,
    // carry text or have merge rules of their own, and would not simply add 8 bytes.
    for (uint32_t type = 1; l.cb + 8 <= cbStylePropsMax; ++type) {
        if (type != sptFontName && type != sptScale && type != sptFontSizeQps && type != sptParentStyle &&
            type != sptParentName) {
            ASSERT_TRUE(l.Add(type, 1)) << type;
        }
    }
    // This makes sure the loop really ended for lack of room, otherwise the refusals below would
    // prove nothing.
    ASSERT_GT(l.cb + 8, cbStylePropsMax);
    const std::string before = l.Bytes();
    const uint32_t cbBefore = l.cb;
    // A size would kill the scale on the way, then not fit: even the kill is undone.
    EXPECT_FALSE(l.Add(sptFontSizeQps, 40));
    // A parent is refused for plain lack of room, with no other item touched on the way.
    EXPECT_FALSE(l.Add(sptParentStyle, 5));
    EXPECT_EQ(l.Bytes(), before);
    EXPECT_EQ(l.cb, cbBefore);
    // What needs no room still goes in.
    EXPECT_TRUE(l.Add(sptScale, 200));
    // Bold is in the list already, so its value is replaced in place. Likewise the scale above
    // becomes 120 x 200 / 100 = 240 without growing.
    EXPECT_TRUE(l.Add(sptBold, 0));
    EXPECT_LE(CbStyleProps(l.P()), cbStylePropsMax);
}

// Size and scale edits in turn leave a dead item each time: a list never fills with them.
TEST(StyleProps, RepeatedSizeAndScaleEditsNeverFillAList)
{
    ListBuf l;
    // The long face leaves little space: 16 + 8 + 201 = 225 bytes are taken, so about 70 leftover
    // dead items would fill the list well before the 500 rounds are over.
    ASSERT_TRUE(l.Add(sptFontName, 1, std::string(200, 'x').c_str()));
    for (int i = 0; i < 500; ++i) {
        // The size must go before the scale is added, because a scale beside a size is dropped.
        // The size added afterwards then kills the scale, which is what leaves a dead item in each
        // round.
        FRemoveStyleProp(l.P(), &l.cb, sptFontSizeQps);
        ASSERT_TRUE(l.Add(sptScale, 110)) << i;
        ASSERT_TRUE(l.Add(sptFontSizeQps, (uint32_t)(36 + i % 8))) << i;
        ASSERT_LE(l.cb, cbStylePropsMax);
    }
    uint32_t val;
    EXPECT_TRUE(FGetStyleProp(l.P(), sptFontSizeQps, &val));
    // The last round has i = 499, and 499 % 8 is 3, so the size left is 39. The scale of that
    // round is dead and must not be found.
    EXPECT_EQ(val, 36u + 499 % 8);
    EXPECT_FALSE(FGetStyleProp(l.P(), sptScale, &val));
}

TEST(StyleProps, MergesAndCopies)
{
    ListBuf src;
    ASSERT_TRUE(src.Add(sptScale, 120));
    ASSERT_TRUE(src.Add(sptFontSizeQps, 40));   // leaves a dead item
    ASSERT_TRUE(src.Add(sptBold, 1));
    ASSERT_TRUE(src.Add(sptTextColor, 0x80));
    ASSERT_EQ(Dump(src.P()), "dead 7=40 3=1 1=128");

    ListBuf plain;
    // A copy takes the list as it stands, with its dead item, rather than packing it.
    ASSERT_TRUE(FCopyStyleProps(plain.P(), &plain.cb, src.P()));
    EXPECT_EQ(Dump(plain.P()), "dead 7=40 3=1 1=128");

    ListBuf masked;
    // This item shows that the masked copy replaces the target instead of merging into it: Italic
    // is gone afterwards.
    masked.Add(sptItalic, 1);
    // Each bit of the mask stands for the type of that number. The size and the dead item are
    // outside the mask and are left out.
    CopyStylePropsMasked(masked.P(), &masked.cb, src.P(), (1u << sptBold) | (1u << sptTextColor));
    EXPECT_EQ(Dump(masked.P()), "3=1 1=128");

    ListBuf keep;
    keep.Add(sptTextColor, 0xff);
    // With keep set, the colour 255 already there beats the source's 128, while the items the
    // target lacks are appended in the source's order.
    ASSERT_TRUE(FMergeStyleProps(keep.P(), &keep.cb, src.P(), true));
    EXPECT_EQ(Dump(keep.P()), "1=255 dead 7=40 3=1");

    // A list merged into itself.
    ListBuf self;
    self.Add(sptScale, 150);
    // Source and target are the same memory, so the merge may not lose its place as it changes the
    // list. The scale meets itself: 150 x 150 / 100 = 225.
    ASSERT_TRUE(FMergeStyleProps(self.P(), &self.cb, self.P(), false));
    EXPECT_EQ(Dump(self.P()), "8=225");
}

// ---- The sheet: resolving, parents, user styles ----

TEST_F(StyleTest, ResolvedStylesTakeTheNearestValueAndMultiplyScales)
{
    // A resolved list starts with the style's own items and adds from each ancestor what is still
    // missing, so the order of the text shows where a value came from. Colours are Windows
    // COLORREF values with red in the low byte: 8388608 is 0x800000, a dark blue, and 32768 is
    // 0x008000, a dark green.
    struct Case {
        const char* szStyle;
        std::string want;
    } rg[] = {
        // Declare Method -> Declare Function -> Declaration.
        {"Declare Method", "8=140 13=12632256 21=1 3=1 1=8388608"},
        // Declare Class -> Declare Struct -> Declaration.
        {"Declare Class", "8=168 13=12632256 21=1 3=1 1=8388608"},
        {"Keyword", "1=32768"},
        {"Ref to Parameter", "3=1 1=8421376"},   // Ref To Local's colour, its own Bold
    };
    for (const Case& c : rg)
        EXPECT_EQ(DumpResolved(psheet.get(), Sty(c.szStyle)), c.want) << c.szStyle;

    StyleAttrs a = BaseAttrs();
    // ApplyStyle changes attributes that are already filled in, so the base must be set up first;
    // a scale works on the size found there.
    ApplyStyle(psheet.get(), Sty("Declare Class"), &a);
    EXPECT_EQ(a.fd.qpSize, 67);   // 40 x 168 / 100
    EXPECT_TRUE(a.fd.grfStyle & grfFontBold);
    EXPECT_EQ(a.crText, RGB(0, 0, 0x80));
    // Just the 24 colour bits are compared, leaving out the top byte of the value.
    EXPECT_EQ(a.crShadow & 0xFFFFFF, RGB(0xc0, 0xc0, 0xc0));
    EXPECT_STREQ(a.fd.szFace, "Courier New");   // not set by the style: the base's

    // A size in the parent decides alone.
    int iParent = IAddStyle(psheet.get(), "Big", -1), iChild = IAddStyle(psheet.get(), "Child", -1);
    // The built-in styles take the indices 0 to 130, so the first user style is 131.
    ASSERT_EQ(iParent, 131);
    ASSERT_TRUE(Set(iParent, sptFontSizeQps, 40));
    ASSERT_TRUE(Set(iChild, sptScale, 150));
    ASSERT_TRUE(SetParent(iChild, iParent));
    // The child's own scale is in the list first, then the parent's size comes in and kills it. An
    // inherited size therefore overrides even a nearer scale.
    EXPECT_EQ(DumpResolved(psheet.get(), iChild), "dead 7=40");
    a = BaseAttrs();
    // The base is moved to 60 so that the expected 40 can come from nothing but the parent's size:
    // the scale would have given 90 from the base or 60 from the parent.
    FontDescSet(&a.fd, "Courier New", 60);
    ApplyStyle(psheet.get(), iChild, &a);
    EXPECT_EQ(a.fd.qpSize, 40);

    // A negative scale from a hand-edited file gives no size rather than a huge one.
    int iOdd = IAddStyle(psheet.get(), "Odd", -1);
    // Values are stored unsigned, so -50 becomes a number near four billion. Multiplied as
    // unsigned it would give an enormous size; it has to be taken as negative and end at 0.
    ASSERT_TRUE(Set(iOdd, sptScale, (uint32_t)-50));
    a = BaseAttrs();
    ApplyStyle(psheet.get(), iOdd, &a);
    EXPECT_EQ(a.fd.qpSize, 0);
    // So does a negative size.
    ASSERT_TRUE(Set(iOdd, sptFontSizeQps, (uint32_t)-40));
    a = BaseAttrs();
    ApplyStyle(psheet.get(), iOdd, &a);
    EXPECT_EQ(a.fd.qpSize, 0);
}

TEST_F(StyleTest, ParentsThatWouldMakeACycleAreRefused)
{
    // Reference is the default parent of Ref to Func, so making it the child of Ref to Func would
    // close a loop of two.
    const int iRef = Sty("Reference"), iFunc = Sty("Ref to Func");
    EXPECT_FALSE(SetParent(iRef, iFunc));
    EXPECT_FALSE(SetParent(iFunc, iFunc));
    // Default Text, style 0, takes no parent. As a parent value, 0 means that there is none.
    EXPECT_FALSE(SetParent(0, 4));
    EXPECT_FALSE(SetParent(iFunc, 9999));
    // The refused calls must have left the parents as they were: Reference still has none and Ref
    // to Func still has Reference.
    EXPECT_EQ(IParentStyleOrNone(psheet.get(), iRef), -1);
    EXPECT_EQ(IParentStyle(psheet.get(), iFunc), iRef);
    // A change to an unrelated style is accepted, so the refusals above are about the cycle and
    // not about changing a parent as such.
    EXPECT_TRUE(SetParent(iFunc, Sty("Keyword")));
    EXPECT_TRUE(SetParent(iFunc, 0));
    EXPECT_EQ(IParentStyleOrNone(psheet.get(), iFunc), -1);
    // Style 13 is Declaration, from which the Declare styles inherit in the default sheet; nothing
    // inherits from Keyword there.
    EXPECT_TRUE(FStyleIsParent(psheet.get(), 13));
    EXPECT_FALSE(FStyleIsParent(psheet.get(), Sty("Keyword")));
}

TEST_F(StyleTest, DeletingAUserStyleRenumbersThoseAboveIt)
{
    for (const char* sz : {"u131", "u132", "u133", "u134", "u135"})
        ASSERT_GE(IAddStyle(psheet.get(), sz, -1), 0);
    // The parents are chosen to meet the deletion of 132 in different ways: 133 loses its parent,
    // 135 has both its own index and its parent's shifted, and 131 stays in place while its parent
    // moves.
    ASSERT_TRUE(SetParent(133, 132));
    ASSERT_TRUE(SetParent(135, 134));
    ASSERT_TRUE(SetParent(131, 134));
    ASSERT_TRUE(Set(133, sptBold, 1));
    DeleteUserStyle(psheet.get(), 132);
    // There were 131 built-in and 5 user styles, so 136 less one.
    EXPECT_EQ(CStyles(psheet.get()), 135);
    char sz[256];
    EXPECT_STREQ(GetStyleNameOf(psheet.get(), 132, sz), "u133");
    EXPECT_EQ(IParentStyleOrNone(psheet.get(), 132), -1);
    // The old 133 is now 132. Its link to the deleted style is killed in place, so a dead item
    // stands before Bold.
    EXPECT_EQ(DumpResolved(psheet.get(), 132), "dead 3=1");
    // The old 135 is now 134, and its parent has moved from 134 to 133 with it.
    EXPECT_EQ(IParentStyleOrNone(psheet.get(), 134), 133);
    EXPECT_EQ(IParentStyleOrNone(psheet.get(), 131), 133);
    EXPECT_EQ(Sty("u135"), 134);
    EXPECT_EQ(Sty("u132"), -1);
    DeleteUserStyle(psheet.get(), 130);   // built-in: nothing
    EXPECT_EQ(CStyles(psheet.get()), 135);
}

TEST_F(StyleTest, NamesIgnoreCaseAndLeadingUnderscores)
{
    // Case and leading underscores do not matter in a lookup, but a blank inside the name does,
    // and an empty name finds nothing.
    struct Case {
        const char* sz;
        int want;
    } rg[] = {{"Keyword", 6}, {"KEYWORD", 6}, {"__keyword", 6}, {"Ref to C# Property", 105},
              {"Key word", -1}, {"", -1}, {"Ref To Func", 53}};
    for (const Case& c : rg)
        EXPECT_EQ(Sty(c.sz), c.want) << c.sz;
    EXPECT_EQ(IAddStyle(psheet.get(), " \t ", -1), -1);
    EXPECT_EQ(IAddStyle(psheet.get(), "", -1), -1);
    // Names are cut at 255 bytes on a character start, and found by their long form.
    std::string longName = std::string(254, 'n') + "\xc3\xa9xyz";
    // The name is 254 letters and a two-byte character, so a cut at 255 bytes would split that
    // character; it goes back to 254. The lookup below has to cut the long form in the same way to
    // find the style. The last argument, 6, gives the new style a copy of Keyword's list, where -1
    // gives it an empty one.
    int i = IAddStyle(psheet.get(), longName.c_str(), 6);
    ASSERT_EQ(i, 131);
    char sz[256];
    EXPECT_EQ(std::string(GetStyleNameOf(psheet.get(), i, sz)), std::string(254, 'n'));
    EXPECT_EQ(Sty(longName.c_str()), i);
    EXPECT_EQ(DumpResolved(psheet.get(), i), "1=32768");   // Keyword's list copied
    // An index past the end gives an empty name rather than an error.
    EXPECT_STREQ(GetStyleNameOf(psheet.get(), 500, sz), "");
    EXPECT_TRUE(FCommentStyle(118));
    EXPECT_FALSE(FCommentStyle(79));
}

TEST_F(StyleTest, CopiesAreDeep)
{
    SheetPtr pcopy(StyleSheetCopy(psheet.get()));
    ASSERT_TRUE(pcopy);
    // The original is changed after the copy was made, once in an existing list and once by adding
    // a style. A copy that shared either the lists or the names would show it.
    ASSERT_TRUE(Set(6, sptBold, 1));
    ASSERT_GE(IAddStyle(psheet.get(), "Mine", -1), 0);
    EXPECT_EQ(DumpResolved(pcopy.get(), 6), "1=32768");
    EXPECT_EQ(IStyleFromName(pcopy.get(), "Mine"), -1);
    // The copy is compared in full with a new default sheet, which catches a shared part that the
    // two checks above do not look at.
    EXPECT_EQ(SheetXml(pcopy.get()), SheetXml(SheetPtr(StyleSheetNew()).get()));
}

// ---- The current sheet ----

TEST_F(StyleTest, TheCurrentSheetAndItsColours)
{
    StyleSheet* psheetOld = PCurStyleSheet();
    (void)psheetOld;
    // The current sheet is global and may carry changes from an earlier test, so the test starts
    // by putting the defaults in force.
    ASSERT_TRUE(ResetStyleSheet());
    char sz[256];
    GetStyleName(105, sz);
    EXPECT_STREQ(sz, "Ref to C# Property");
    EXPECT_EQ(StyleIndexOfName("_selection"), 27);
    // A name that is already taken is refused with -1.
    EXPECT_EQ(IAddCurStyle("Keyword", -1), -1);
    // The new style copies the list of style 27, the selection, so its text and back colours below
    // are those of the selection.
    int i = IAddCurStyle("Mine", 27);
    EXPECT_EQ(i, 131);
    EXPECT_EQ(StyleIndexOfName("mine"), 131);
    EXPECT_EQ(StyleTextColor(i), RGB(0xff, 0xff, 0xff));
    EXPECT_EQ(StyleBackColor(i), RGB(0, 0, 0x80));
    EXPECT_EQ(StyleBackColor(6), DefaultBackColor());   // Keyword sets no back colour
    EXPECT_FALSE(FStyleEmpty(i));
    EXPECT_TRUE(FStyleEmpty(84));
    uint32_t val;
    // This asks the resolved list, so the value may come from the style itself or from an
    // ancestor.
    EXPECT_TRUE(FGetResolvedStyleProp(32, sptKeepWithNextLine, &val));
    EXPECT_EQ(val, 1u);
    DeleteCurUserStyle(i);
    EXPECT_EQ(StyleIndexOfName("Mine"), -1);
    // Guide lines are light grey unless the background is that same grey, in which case they turn
    // darker so that they stay visible. The default background is not set by this test so far, so
    // the expected value is worked out from it.
    EXPECT_EQ(GuideLineColor(), DefaultBackColor() == RGB(0xc0, 0xc0, 0xc0) ? RGB(0x80, 0x80, 0x80) : RGB(0xc0, 0xc0, 0xc0));

    // Default Text with colours of its own gives the defaults.
    StylePropBuf buf;
    ASSERT_TRUE(FSetStyleSheetProp(PCurStyleSheet(), 0, MakeStyleProp(&buf, sptBackColor, RGB(0xa0, 0xa0, 0xa0))));
    EXPECT_EQ(DefaultBackColor(), RGB(0xa0, 0xa0, 0xa0));
    EXPECT_EQ(DefaultShadowColor(), RGB(0xa0, 0xa0, 0xa0));
    // The glyph colour is normally 0xa0 grey, which is now the background, so the darker 0x80 must
    // be chosen.
    EXPECT_EQ(WhiteSpaceGlyphColor(), RGB(0x80, 0x80, 0x80));
    ASSERT_TRUE(ResetStyleSheet());
    EXPECT_EQ(WhiteSpaceGlyphColor(), DefaultBackColor() == RGB(0xa0, 0xa0, 0xa0) ? RGB(0x80, 0x80, 0x80) : RGB(0xa0, 0xa0, 0xa0));
}

// ---- XML form ----

TEST_F(StyleTest, TheDefaultSheetRoundTripsByteForByte)
{
    const std::string first = SheetXml(psheet.get());
    // The version is given on the root, and the section itself carries StyleAppVer, so no upgrade
    // step may alter the sheet on its way back in.
    XmlPtr pdoc = ParseSection(first, "4.00.0113");
    SheetPtr pread(StyleSheetNew());
    ASSERT_EQ(ReadStyleSheetXml(pread.get(), pdoc->Root()->FindChild("Styles")), 1);
    EXPECT_EQ(SheetXml(pread.get()), first);
    char szVer[32];
    // The section records the program's version, from which a later read decides which upgrade
    // steps apply.
    EXPECT_NE(first.find(std::string("StyleAppVer=\"") + SzFromVersionWord(VerProgram, szVer) + "\""),
              std::string::npos);
    // Breaks and indents are flattened so that the searches below can span an element however its
    // attributes are wrapped.
    const std::string flat = OneLine(first);
    EXPECT_NE(flat.find("<Style Name=\"Symbol Characters\" FontName=\"Microsoft Sans Serif\" FontPitchFamily=\"0\" "
                        "FontCharset=\"1\" ParentStyle=\"Operator\" />"),
              std::string::npos)
        << flat;
    EXPECT_NE(flat.find("Name=\"Debug\" TextColor=\"#ff0000\" Italic=\"1\" Underline=\"Dotted\" />"), std::string::npos);

    // User styles with non-ASCII names and faces, parents among them, every attribute kind.
    int iA = IAddStyle(psheet.get(), "Ünïcode style", -1), iB = IAddStyle(psheet.get(), "B \xe6\x97\xa5", -1);
    // The font item's number packs the two attributes: 0x20031 is charset 2 above the low 16 bits
    // and pitch and family 0x31 below. In the same way charset 1 with pitch 2 is 0x10002, shown
    // elsewhere as 65538.
    ASSERT_TRUE(Set(iA, sptFontName, 0x20031, "\xe6\x96\xb0\xe7\xb4\xb0\xe6\x98\x8e\xe9\xab\x94"));
    ASSERT_TRUE(Set(iA, sptCapitals, 4));
    ASSERT_TRUE(Set(iA, sptBorder, 2));
    ASSERT_TRUE(Set(iA, sptInverse, 1));
    ASSERT_TRUE(Set(iA, sptFontSizeQps, 48));
    ASSERT_TRUE(Set(iA, sptSpaceAbove, 25));
    ASSERT_TRUE(SetParent(iB, iA));
    ASSERT_TRUE(Set(iB, sptCharSpacing, 10));
    // Names with the XML writer's special characters, blanks at the ends, tabs and control bytes.
    for (const char* sz : {"a&b\"<c>'d", " padded ", "tab\there", "ctl\x01\x1f"})
        ASSERT_GE(IAddStyle(psheet.get(), sz, iA), 0) << sz;
    const std::string user = SheetXml(psheet.get());
    SheetPtr puser(StyleSheetNew());
    XmlPtr pdocUser = ParseSection(user);
    ASSERT_EQ(ReadStyleSheetXml(puser.get(), pdocUser->Root()->FindChild("Styles")), 1);
    // Byte equality covers names, order and numbers at once. The checks after it look past the
    // text at what the sheet in memory resolves to and finds.
    EXPECT_EQ(SheetXml(puser.get()), user);
    EXPECT_EQ(DumpResolved(puser.get(), iB), DumpResolved(psheet.get(), iB));
    EXPECT_EQ(CStyles(puser.get()), CStyles(psheet.get()));
    for (const char* sz : {"a&b\"<c>'d", " padded ", "tab\there", "ctl\x01\x1f"})
        EXPECT_EQ(IStyleFromName(puser.get(), sz), IStyleFromName(psheet.get(), sz)) << sz;
}

TEST_F(StyleTest, ReadingStyleElements)
{
    // Every case is read over a default sheet and then inspected by its own check. In the case of
    // odd values, unreadable numbers and colours become 0, an empty face name adds no font item
    // even with a charset beside it, and items keep the order of the attributes. A repeated Scale
    // multiplies, 150 twice giving 225, while a repeated face takes the last name.
    struct Case {
        const char* szWhat;
        std::string styles;
        const char* szAppVer;
        std::function<void(const StyleSheet*)> check;
    } rg[] = {
        {"no attributes empties", "<Styles StyleAppVer=\"4.00.0113\"><Style Name=\"Keyword\"/></Styles>", nullptr,
         [](const StyleSheet* p) { EXPECT_EQ(DumpResolved(p, 6), ""); }},
        {"blank names are ignored",
         "<Styles StyleAppVer=\"4.00.0113\"><Style Name=\"_\" Italic=\"1\"/><Style Name=\"  \" Bold=\"1\"/>"
         "<Style Bold=\"1\"/><Style Name=\"\" Bold=\"1\"/></Styles>",
         nullptr, [](const StyleSheet* p) {
             // Four elements give one new style: the name "_" counts as a name, while a missing,
             // empty or all-blank one does not.
             EXPECT_EQ(CStyles(p), 132);
             EXPECT_EQ(DumpResolved(p, 131), "4=1");
         }},
        {"a new name adds a user style",
         "<Styles StyleAppVer=\"4.00.0113\"><Style Name=\"Mine\" bold=\"1\" TEXTCOLOR=\"#102030\" Other=\"x\"/></Styles>",
         nullptr, [](const StyleSheet* p) {
             EXPECT_EQ(CStyles(p), 132);
             EXPECT_EQ(IStyleFromName(p, "mine"), 131);
             // Attribute names are matched without regard to case, and the unknown one is skipped.
             // The colour #102030 is stored with red lowest, as 0x302010, which is 3153936.
             EXPECT_EQ(DumpResolved(p, 131), "3=1 1=3153936");
         }},
        {"an unknown parent leaves none",
         "<Styles StyleAppVer=\"4.00.0113\"><Style Name=\"Ref to Func\" ParentStyle=\"No Such\" Bold=\"1\"/></Styles>",
         nullptr, [](const StyleSheet* p) {
             // The default parent is gone too: the element replaces the whole list, and the name
             // it gives for a parent finds no style.
             EXPECT_EQ(IParentStyleOrNone(p, 53), -1);
             EXPECT_EQ(DumpResolved(p, 53), "3=1");
         }},
        {"an empty parent name names no style, not one called \"_\"",
         "<Styles StyleAppVer=\"4.00.0113\"><Style Name=\"_\" Bold=\"1\"/><Style Name=\"Keyword\" ParentStyle=\"\"/>"
         "</Styles>",
         nullptr, [](const StyleSheet* p) {
             EXPECT_EQ(IStyleFromName(p, "_"), 131);
             // Lookups skip leading underscores, which could make "_" and the empty name look
             // alike; the empty one must still find nothing.
             EXPECT_EQ(IStyleFromName(p, ""), -1);
             EXPECT_EQ(IParentStyleOrNone(p, 6), -1);
         }},
        {"Default Text as parent removes it",
         "<Styles StyleAppVer=\"4.00.0113\"><Style Name=\"Ref to Func\" ParentStyle=\"Default Text\"/></Styles>", nullptr,
         [](const StyleSheet* p) { EXPECT_EQ(IParentStyleOrNone(p, 53), -1); }},
        {"a parent read later than its child, and a cycle refused",
         "<Styles StyleAppVer=\"4.00.0113\"><Style Name=\"Kid\" ParentStyle=\"Mom\"/><Style Name=\"Mom\" ParentStyle=\"Kid\" "
         "Italic=\"1\"/></Styles>",
         nullptr, [](const StyleSheet* p) {
             int iKid = IStyleFromName(p, "Kid"), iMom = IStyleFromName(p, "Mom");
             // Kid names Mom before Mom has been read, so parent names can be turned into indices
             // only once all elements are in. Kid's link is then made first, and Mom's link back
             // would close the loop and is dropped.
             EXPECT_EQ(IParentStyleOrNone(p, iKid), iMom);
             EXPECT_EQ(IParentStyleOrNone(p, iMom), -1);
             EXPECT_EQ(DumpResolved(p, iKid), "4=1");
         }},
        {"odd values", "<Styles StyleAppVer=\"4.00.0113\"><Style Name=\"Keyword\" TextColor=\"red\" Underline=\"wavy\" "
                       "Capitals=\"all upper\" Scale=\"x\" Bold=\"\" FontName=\"\" FontCharset=\"1\"/></Styles>",
         nullptr, [](const StyleSheet* p) { EXPECT_EQ(DumpResolved(p, 6), "1=0 5=0 20=1 8=0 3=0"); }},
        {"a long face is cut on a character start",
         "<Styles StyleAppVer=\"4.00.0113\"><Style Name=\"Keyword\" FontName=\"" + std::string(30, 'a') +
             "\xc3\xa9\" FontPitchFamily=\"2\"/></Styles>",
         nullptr, [](const StyleSheet* p) { EXPECT_EQ(DumpResolved(p, 6), "6=2:" + std::string(30, 'a')); }},
        {"a face's numbers before it, and one repeated", "<Styles StyleAppVer=\"4.00.0113\"><Style Name=\"Keyword\" "
         "FontCharset=\"1\" Bold=\"1\" FontName=\"X\" FontPitchFamily=\"2\" FontName=\"Y\" Scale=\"150\" Scale=\"150\"/></Styles>",
         nullptr, [](const StyleSheet* p) { EXPECT_EQ(DumpResolved(p, 6), "6=65538:Y 3=1 8=225"); }},
        {"no versions: only the symbol font",
         "<Styles><Style Name=\"Symbol Characters\"/><Style Name=\"Declare VHDL Entity\"/><Style Name=\"Delimiter\" "
         "KeepWithNextLine=\"1\"/></Styles>",
         nullptr, [](const StyleSheet* p) {
             // The element has no attributes, so this font comes from the upgrade step alone.
             EXPECT_EQ(DumpResolved(p, 19), "6=65536:Microsoft Sans Serif");
             EXPECT_EQ(IParentStyleOrNone(p, 121), -1);
             EXPECT_EQ(DumpResolved(p, 3), "21=1");
         }},
        {"4.00.0074 gets the VHDL parents back",
         "<Styles StyleAppVer=\"4.00.0074\"><Style Name=\"Symbol Characters\"/><Style Name=\"Declare VHDL Entity\"/>"
         "<Style Name=\"Ref to VHDL Config\"/><Style Name=\"Declare VHDL Process\"/><Style Name=\"Delimiter\" "
         "KeepWithNextLine=\"1\"/></Styles>",
         nullptr, [](const StyleSheet* p) {
             EXPECT_EQ(DumpResolved(p, 19), "");   // 0074 is past the symbol-font step
             // The elements name no parents and would leave the styles without any; the upgrade
             // for versions before 4.00.0075 puts these back.
             EXPECT_EQ(IParentStyleOrNone(p, 121), 13);
             EXPECT_EQ(IParentStyleOrNone(p, 124), 13);
             EXPECT_EQ(IParentStyleOrNone(p, 130), 15);
             // The same upgrade takes KeepWithNextLine away from Delimiter, though the file sets
             // it. In the case above, with no version at all, the attribute stays.
             EXPECT_EQ(DumpResolved(p, 3), "");
         }},
        {"the document's version stands in", "<Styles><Style Name=\"Declare VHDL Entity\"/></Styles>", "4.00.0070",
         [](const StyleSheet* p) {
             EXPECT_EQ(IParentStyleOrNone(p, 121), 13);
             // The section has no StyleAppVer, so the root's AppVer decides. The file does not
             // name style 19, which therefore keeps its default list, parent item first.
             EXPECT_EQ(Dump(PStyleOwnProps(p, 19)), "19=2 6=65536:Microsoft Sans Serif");
         }},
        {"4.00.0075 keeps a file's missing parents",
         "<Styles StyleAppVer=\"4.00.0075\"><Style Name=\"Declare VHDL Entity\"/></Styles>", nullptr,
         [](const StyleSheet* p) { EXPECT_EQ(IParentStyleOrNone(p, 121), -1); }},
        {"a file's own parent wins over the upgrade",
         "<Styles StyleAppVer=\"4.00.0050\"><Style Name=\"Declare VHDL Entity\" ParentStyle=\"Keyword\"/></Styles>", nullptr,
         [](const StyleSheet* p) { EXPECT_EQ(DumpResolved(p, 121), "1=32768"); }},
    };
    for (const Case& c : rg) {
        SCOPED_TRACE(c.szWhat);
        SheetPtr p = SheetFromXml(c.styles, c.szAppVer);
        c.check(p.get());
    }
}

// A read that runs out of memory anywhere keeps the sheet in force whole; one that completes
// puts the new one in force.
TEST_F(StyleTest, AReadShortOfMemoryKeepsTheSheetInForce)
{
    ASSERT_TRUE(ResetStyleSheet());
    ASSERT_GE(IAddCurStyle("Old", 6), 0);
    // Each attempt below has to end in one of two states, and both are recorded as text in
    // advance. This one holds the extra style "Old"; the other, built further down with memory to
    // spare, does not, since a read starts from the default styles.
    const std::string before = SheetXml(PCurStyleSheet());
    XmlPtr pdoc = ParseSection("<Styles StyleAppVer=\"4.00.0113\"><Style Name=\"Keyword\" Bold=\"1\"/>"
                               "<Style Name=\"New\" ParentStyle=\"Keyword\" Scale=\"120\"/></Styles>");
    const XmlNode* psection = pdoc->Root()->FindChild("Styles");
    SheetPtr pwant = SheetFromXml("<Styles StyleAppVer=\"4.00.0113\"><Style Name=\"Keyword\" Bold=\"1\"/>"
                                  "<Style Name=\"New\" ParentStyle=\"Keyword\" Scale=\"120\"/></Styles>");
    const std::string after = SheetXml(pwant.get());
    bool fWhole = false;
    int cShort = 0;
    // Each round lets the allocations fail a little later, until one round meets no failure at
    // all. The first 400 points are tried one by one and the rest in steps of 37 to keep the run
    // short.
    for (int n = 0; n < 20000 && !fWhole; n += (n < 400 ? 1 : 37)) {
        int32_t cFailures = CHeapFailures();
        // Two failures in a row: the first one only costs the heap its reserve.
        SetHeapFailCountdown(n, 2);
        ReadStylesSection(psection);
        // The failures are switched off before anything is checked, because writing the sheet to
        // XML allocates too.
        SetHeapFailCountdown(0, 0);
        // The reserve spent by the first failure is taken again, so that each round starts from
        // the same position.
        FHeapReserve();
        ErcClear();
        // An unchanged failure count means the countdown outlasted the read, so the loop has
        // covered it from beginning to end.
        fWhole = CHeapFailures() == cFailures;
        std::string now = SheetXml(PCurStyleSheet());
        EXPECT_TRUE(now == before || now == after) << n;
        if (now == before)
            ++cShort;
        // A read can complete in spite of a failure. The new sheet is then in force, so the old
        // state is rebuilt for the next round to compare with.
        if (now == after && !fWhole) {
            ASSERT_TRUE(ResetStyleSheet());
            ASSERT_GE(IAddCurStyle("Old", 6), 0);
        }
    }
    EXPECT_TRUE(fWhole);
    // At least one round must have kept the old sheet, or the failures never hit the read at all.
    EXPECT_GT(cShort, 0);
    EXPECT_EQ(SheetXml(PCurStyleSheet()), after);
}

// The configuration's section table reads and writes the current sheet.
TEST_F(StyleTest, TheStylesSectionGoesThroughTheConfiguration)
{
    ASSERT_TRUE(ResetStyleSheet());
    XmlPtr pdoc = ParseSection("<Styles StyleAppVer=\"4.00.0113\"><Style Name=\"Mine\" Bold=\"1\"/></Styles>"
                               "<GeneralPreferences/>",
                               "4.00.0113");
    // The mask is 0, so the section is present in the document but must be passed over.
    ASSERT_TRUE(ApplyConfigurationDoc(pdoc.get(), 0, 0));   // Styles not asked for
    EXPECT_EQ(StyleIndexOfName("Mine"), -1);
    ASSERT_TRUE(ApplyConfigurationDoc(pdoc.get(), maskConfigStyles, 0));
    EXPECT_EQ(StyleIndexOfName("Mine"), 131);
    XmlPtr pout(BuildConfigurationDoc(maskConfigStyles, 0));
    ASSERT_TRUE(pout);
    const XmlNode* psection = pout->Root()->FindChild("Styles");
    ASSERT_NE(psection, nullptr);
    // The configuration must contain the very text the sheet's own writer produces, with nothing
    // added on the way.
    EXPECT_EQ(XmlText(psection), SheetXml(PCurStyleSheet()));
    EXPECT_NE(XmlText(psection).find("Name=\"Mine\" Bold=\"1\""), std::string::npos);
    ASSERT_TRUE(ResetStyleSheet());
}

// ---- CSS form ----

TEST_F(StyleTest, TheDefaultSheetsCssMatchesItsGoldenFile)
{
    const std::string css = Css(psheet.get(), false);
    // With this variable set the run writes the golden file from its own output, and the
    // comparison below then reads that same text back. Such a run accepts the present output, so
    // the changed file needs to be looked over.
    if (getenv("COR_UPDATE_GOLDEN"))
        FWriteWholeFile(SzTestData("display\\styles.css"), css);
    std::string golden;
    ASSERT_TRUE(FReadWholeFile(SzTestData("display\\styles.css"), &golden));
    EXPECT_EQ(css, golden);
    // Wrapping adds just the opening and closing lines; the rules in between are unchanged.
    EXPECT_EQ(Css(psheet.get(), true), "<style><!--\r\n" + golden + "--></style>\r\n");
    // In a class name blanks turn into underscores, and the # is escaped because it would
    // otherwise begin an id selector.
    EXPECT_NE(css.find(".Declare_C\\#_Property {"), std::string::npos);
    // A buffer too small gets what fits, terminated, and the length it needs.
    char sz[10];
    StyleAttrs base = BaseAttrs();
    EXPECT_EQ(CchStyleSheetCss(psheet.get(), sz, sizeof sz, &base, false), (int)css.size());
    // Ten bytes hold nine characters and the terminator, while the returned length is still that
    // of the whole text, so a caller can tell that it was cut.
    EXPECT_EQ(std::string(sz), css.substr(0, 9));
}

TEST_F(StyleTest, StyleNamesAndFacesCannotBreakOutOfTheirRule)
{
    int iA = IAddStyle(psheet.get(), "x\"</style>", -1);
    int iB = IAddStyle(psheet.get(), "9.a#b{c}", -1);
    ASSERT_TRUE(Set(iA, sptFontName, 0, "a\"b\\c</style>"));
    ASSERT_TRUE(Set(iB, sptBold, 1));
    // The text is wrapped in its style block so that a closing tag coming from a name or a face
    // would show up before the block's own, which stands 3 characters into the last line, after
    // the comment's end.
    const std::string css = Css(psheet.get(), true);
    // Angle brackets are written as hexadecimal escapes, each ended by a blank, both in the
    // selector and in the quoted face. A quote or backslash inside the face gets a backslash
    // before it.
    EXPECT_NE(css.find(".x\\\"\\3c \\/style\\3e  {font-family: \"a\\\"b\\\\c\\3c /style\\3e \"; "), std::string::npos)
        << css;
    // A class name may not begin with a plain digit, so the 9 becomes the escape \39 and a blank.
    // The dot, the # and the braces would end or extend the selector and are escaped as well.
    EXPECT_NE(css.find(".\\39 \\.a\\#b\\{c\\} {font-family: \"Courier New\"; font-weight: bold; "), std::string::npos)
        << css;
    // The only closing tag is the block's own.
    EXPECT_EQ(css.find("</style>"), css.size() - strlen("--></style>\r\n") + 3);
}

// ---- The earlier binary form ----

std::string List(const std::vector<std::pair<uint32_t, uint32_t>>& items, const std::string& face = "")
{
    // A stored list is 8 bytes of header, the items, and 8 zero bytes as terminator. An item is
    // its type and value of 4 bytes each, followed by zero-ended text for the text types. One Bold
    // item gives 24 bytes, the same size as in memory.
    std::string s(8, '\0');
    for (auto [type, value] : items) {
        AddU32(&s, type);
        AddU32(&s, value);
        if (FStylePropHasText(type))
            s += face + '\0';
    }
    return s + std::string(8, '\0');
}

// An earlier sheet: 146 built-in styles and one user style, in the earlier numbering.
std::string EarlierImage(uint16_t cBuiltin = 146, std::vector<std::string>* prgList = nullptr)
{
    // Lists and names are joined by index: entry i here belongs to the name made with index i
    // below. Styles not given a list of their own have an empty one.
    std::vector<std::string> rgList(147, List({}));
    rgList[17] = List({{sptBold, 1}});                                       // -> 13 Declaration
    rgList[14] = List({{sptTextColor, 0x123456}});                           // no current place
    rgList[59] = List({{sptParentStyle, 14}, {sptItalic, 1}});               // -> 30, parent unmapped
    rgList[60] = List({{sptParentStyle, 17}, {sptFontName, 0x10002}}, "Lucida");   // -> 31, parent -> 13
    rgList[146] = List({{sptParentStyle, 60}, {sptScale, 150}});             // user, parent -> 31
    rgList[0] = List({{sptTextColor, 0x000001}});
    // The lists are handed out before they are packed, so a test can alter one and build an image
    // that differs in that respect alone.
    if (prgList)
        *prgList = rgList;
    std::vector<std::string> rgName;
    for (int i = 0; i < 146; ++i)
        rgName.push_back(StleImage(i, "Earlier " + std::to_string(i)));
    rgName.push_back(StleImage(146, "My Style"));
    // The 12 bytes after the common header hold the format version at offset 4 and the number of
    // built-in styles at offset 8; the rest stays zero.
    std::string extra(12, '\0');
    uint32_t ver = verStyleSheetFormat;
    memcpy(&extra[4], &ver, 4);
    memcpy(&extra[8], &cBuiltin, 2);
    // The names come first in the file and the lists second, and the reader takes them in that
    // order from one open file.
    return PlvImage(rgName, 44) + PlvImage(rgList, cbStyleSheetHeader, extra);
}

class StyleBinaryTest : public StyleTest {
protected:
    // Each image gets a file of its own, numbered by cFiles. The checks here are EXPECT because
    // the ASSERT macros return without a value and cannot be used in a function that returns one.
    Fn FnWithImage(const std::string& image)
    {
        std::string path = dir / ("in" + std::to_string(++cFiles) + ".bin");
        EXPECT_TRUE(FWriteWholeFile(path, image));
        Fn fn = OpenFnRW(path.c_str(), false);
        EXPECT_GE(fn, 0);
        return fn;
    }
    // The file is closed whether or not the read succeeds, and a refused image comes back as an
    // empty pointer, so callers test the pointer.
    SheetPtr Read(const std::string& image, VersionWord ver)
    {
        Fn fn = FnWithImage(image);
        SheetPtr p(StyleSheetReadBinary(fn, ver));
        CloseFn(fn);
        return p;
    }
    TempDir dir;
    int cFiles = 0;
};

TEST_F(StyleBinaryTest, AnEarlierSheetIsReadAndImportedByItsNumbering)
{
    // The version word holds the major number in its top byte, the minor in the next and the build
    // in the low half: 0x32 is 50 and 0x14 is 20.
    SheetPtr pearlier = Read(EarlierImage(), 0x03320014);   // 3.50.0020
    ASSERT_TRUE(pearlier) << ErcGetLast();
    EXPECT_EQ(CStyles(pearlier.get()), 147);
    EXPECT_EQ(pearlier->cBuiltin, 146);
    EXPECT_EQ(IStyleFromName(pearlier.get(), "my style"), 146);
    EXPECT_EQ(IStyleFromName(pearlier.get(), "Earlier 100"), 100);
    // Before the import, indices are still in the earlier numbering, so the parent is 60 here and
    // becomes 31 below.
    EXPECT_EQ(IParentStyle(pearlier.get(), 146), 60);

    ASSERT_TRUE(FImportEarlierStyleSheet(psheet.get(), pearlier.get()));
    // The built-in styles are matched to their current places and add nothing to the count; the
    // one user style is appended after the 131.
    EXPECT_EQ(CStyles(psheet.get()), 132);
    EXPECT_EQ(Dump(PStyleOwnProps(psheet.get(), 13)), "3=1");
    EXPECT_EQ(Dump(PStyleOwnProps(psheet.get(), 30)), "19=0 4=1");   // stored parent 0: Default Text
    // Italic is the style's own. The text colour 1 is that of the imported Default Text, which a
    // stored parent of 0 reaches.
    EXPECT_EQ(DumpResolved(psheet.get(), 30), "4=1 1=1");
    EXPECT_EQ(Dump(PStyleOwnProps(psheet.get(), 31)), "19=13 6=65538:Lucida");
    int iMine = Sty("My Style");
    ASSERT_EQ(iMine, 131);
    EXPECT_EQ(IParentStyle(psheet.get(), iMine), 31);
    // The items follow the chain: the style's own scale, the face from 31, and Bold from 13, which
    // is the parent of 31.
    EXPECT_EQ(DumpResolved(psheet.get(), iMine), "8=150 6=65538:Lucida 3=1");
    EXPECT_EQ(Dump(PStyleOwnProps(psheet.get(), 14)), "");   // earlier 21's list; earlier 14 has no place
    char sz[256];
    // The import brings over property lists; the names of built-in styles stay those of the
    // current sheet.
    EXPECT_STREQ(GetStyleNameOf(psheet.get(), 13, sz), "Declaration");
}

TEST_F(StyleBinaryTest, OlderFilesGetTheirBuiltInCountAndNamesMended)
{
    // The rows sit on both sides of each version boundary. Names are mended at 16 up to 3.00.0005
    // and at 90 up to 3.50.0010, and in the oldest row the built-in count becomes 59 although the
    // file says 146. The configuration is marked as changed in the first two rows but not where
    // name 90 alone is mended.
    struct Case {
        VersionWord ver;
        int cBuiltin;
        bool fDirty;
        const char* szName16;
        const char* szName90;
    } rg[] = {
        {0x03000002, 59, true, "Directive", "Comment To Do"},
        {0x03000005, 146, true, "Directive", "Comment To Do"},
        {0x03000006, 146, false, "Earlier 16", "Comment To Do"},
        {0x0332000A, 146, false, "Earlier 16", "Comment To Do"},
        {0x0332000B, 146, false, "Earlier 16", "Earlier 90"},
    };
    for (const Case& c : rg) {
        // The flag is global, so it is cleared before each read to show what that read alone does.
        ClearConfigDirty();
        SheetPtr p = Read(EarlierImage(), c.ver);
        ASSERT_TRUE(p) << c.ver;
        EXPECT_EQ(p->cBuiltin, c.cBuiltin) << c.ver;
        EXPECT_EQ(FConfigDirty(), c.fDirty) << c.ver;
        // The names list itself, whatever the built-in count says.
        EXPECT_EQ(IStyleFromName(p.get(), c.szName16), 16) << c.ver;
        EXPECT_EQ(IStyleFromName(p.get(), c.szName90), 90) << c.ver;
    }
    ClearConfigDirty();
}

// Every cut of the image, and damaged bytes, are refused with an error, leaving nothing behind;
// a parent cycle is broken.
TEST_F(StyleBinaryTest, DamagedImagesAreRefused)
{
    const std::string image = EarlierImage();
    // The count is taken before the first damaged read. Each refused read must give back whatever
    // it had allocated by the time it met the damage.
    const int32_t cBlocks = CHeapBlocks();
    // The first 2000 bytes are cut at each position and the rest at every 97th, which keeps the
    // number of files within reason.
    for (size_t cb = 0; cb < image.size(); cb += (cb < 2000 ? 1 : 97)) {
        ErcClear();
        SheetPtr p = Read(image.substr(0, cb), 0x03320014);
        EXPECT_FALSE(p) << cb;
        EXPECT_TRUE(FErcPending()) << cb;
    }
    ErcClear();
    EXPECT_EQ(CHeapBlocks(), cBlocks);

    std::vector<std::string> rgList;
    EarlierImage(146, &rgList);
    std::string names;
    {
        std::vector<std::string> rgName;
        for (int i = 0; i < 146; ++i)
            rgName.push_back(StleImage(i, "E" + std::to_string(i)));
        rgName.push_back(StleImage(146, "Mine"));
        names = PlvImage(rgName, 44);
    }
    // This packs the good lists with one of them replaced, so any refusal is due to that list or
    // to the built-in count. The version field is left zero, which the reader accepts, as the
    // cycle test further down shows.
    auto withList = [&](int i, const std::string& list, uint16_t cBuiltin = 146) {
        std::vector<std::string> rg = rgList;
        rg[i] = list;
        std::string extra(12, '\0');
        memcpy(&extra[8], &cBuiltin, 2);
        return names + PlvImage(rg, cbStyleSheetHeader, extra);
    };
    std::string noEnd = List({{sptBold, 1}});
    // Dropping the last 8 bytes leaves the header and one whole item, so a reader looking for the
    // terminator runs off the end of the list.
    noEnd.resize(noEnd.size() - 8);
    std::string textOff = List({{sptBold, 1}});
    textOff.resize(8);
    // Type 6 is the font name, with value 0 and then three letters without an ending zero. The
    // length is given because the literal contains zero bytes and would otherwise stop at the
    // first one.
    textOff += std::string("\x06\0\0\0\0\0\0\0abc", 11);
    // The oversized case has 98 items: 8 + 98 x 8 + 8 = 800 bytes, against the limit of 792. The
    // short case has 8 bytes, where even an empty list needs 16.
    struct Case {
        const char* szWhat;
        std::string image;
    } rg[] = {
        {"no terminator", withList(5, noEnd)},
        {"a face without its end", withList(5, textOff)},
        {"too short a list", withList(5, std::string(8, '\0'))},
        {"a list past 792 bytes", withList(5, List(std::vector<std::pair<uint32_t, uint32_t>>(98, {sptBold, 1})))},
        {"bytes after the terminator", withList(5, List({}) + "x")},
        {"more built-in styles than styles", withList(5, List({}), 200)},
    };
    for (const Case& c : rg) {
        ErcClear();
        EXPECT_FALSE(Read(c.image, 0x03320014)) << c.szWhat;
        EXPECT_EQ(ErcGetLast(), ercBadPlexImage) << c.szWhat;
    }
    // A name of a style that does not exist.
    std::vector<std::string> rgName;
    for (int i = 0; i < 146; ++i)
        rgName.push_back(StleImage(i, "E" + std::to_string(i)));
    // There are 147 lists, with indices 0 to 146, so index 147 belongs to no style.
    rgName.push_back(StleImage(147, "Ghost"));
    std::string extra(12, '\0');
    uint16_t c146 = 146;
    memcpy(&extra[8], &c146, 2);
    ErcClear();
    EXPECT_FALSE(Read(PlvImage(rgName, 44) + PlvImage(rgList, cbStyleSheetHeader, extra), 0x03320014));
    ErcClear();

    // A cycle of parents among user styles, and a style its own parent, come out broken.
    std::vector<std::string> rgCycle = rgList;
    // The two user styles name each other as parent, each with a scale of 200, so a resolver that
    // followed the loop would not come to an end.
    rgCycle.push_back(List({{sptParentStyle, 146}, {sptScale, 200}}));
    rgCycle[146] = List({{sptParentStyle, 147}, {sptScale, 200}});
    rgCycle[5] = List({{sptParentStyle, 5}, {sptScale, 200}});
    // The name refused above is replaced by a valid one, which leaves the cycles as the only
    // irregularity in the image.
    rgName.back() = StleImage(146, "Mine");
    rgName.push_back(StleImage(147, "Yours"));
    SheetPtr p = Read(PlvImage(rgName, 44) + PlvImage(rgCycle, cbStyleSheetHeader, extra), 0x03320014);
    ASSERT_TRUE(p) << ErcGetLast();
    // The style's link to itself is killed where it stood, and the scale counts once.
    EXPECT_EQ(DumpResolved(p.get(), 5), "dead 8=200");
    // One parent of the pair goes: the first style met.
    EXPECT_EQ(IParentStyleOrNone(p.get(), 146), -1);
    EXPECT_EQ(IParentStyleOrNone(p.get(), 147), 146);
    ASSERT_TRUE(FImportEarlierStyleSheet(psheet.get(), p.get()));
    // The link that was kept still works after the import: Yours multiplies its own 200 with that
    // of Mine to 400.
    EXPECT_EQ(DumpResolved(psheet.get(), Sty("Yours")), "8=400 dead");
}

// An import that runs out of memory anywhere leaves the sheet as it was: no user styles without
// their lists, no styles half replaced.
TEST_F(StyleBinaryTest, AnImportShortOfMemoryLeavesTheSheetAsItWas)
{
    std::vector<std::string> rgList;
    EarlierImage(146, &rgList);
    std::vector<std::string> rgName;
    for (int i = 0; i < 146; ++i)
        rgName.push_back(StleImage(i, "E" + std::to_string(i)));
    rgName.push_back(StleImage(146, "Mine 0"));
    // Each added style is the child of the one before it and has a face of 100 letters, so the
    // import needs many allocations and must renumber a long chain of parents.
    for (int i = 1; i < 40; ++i) {
        rgName.push_back(StleImage(146 + i, "Mine " + std::to_string(i)));
        rgList.push_back(List({{sptParentStyle, (uint32_t)(145 + i)}, {sptFontName, 1}}, std::string(100, 'q')));
    }
    std::string extra(12, '\0');
    uint16_t c146 = 146;
    memcpy(&extra[8], &c146, 2);
    SheetPtr pearlier = Read(PlvImage(rgName, 44) + PlvImage(rgList, cbStyleSheetHeader, extra), 0x03320014);
    ASSERT_TRUE(pearlier) << ErcGetLast();
    const std::string before = SheetXml(psheet.get());
    SheetPtr pwant(StyleSheetNew());
    ASSERT_TRUE(FImportEarlierStyleSheet(pwant.get(), pearlier.get()));
    // That is 131 built-in and 40 user styles.
    ASSERT_EQ(CStyles(pwant.get()), 171);
    const std::string after = SheetXml(pwant.get());
    bool fWhole = false;
    int cShort = 0;
    for (int n = 0; n < 5000 && !fWhole; ++n) {
        // Every round imports into a new sheet, so a failed attempt cannot affect the next one.
        SheetPtr p(StyleSheetNew());
        ASSERT_TRUE(p);
        int32_t cFailures = CHeapFailures();
        // From the n-th allocation on, two in a row fail, since a single failure is absorbed by
        // the heap's reserve.
        SetHeapFailCountdown(n, 2);
        bool f = FImportEarlierStyleSheet(p.get(), pearlier.get());
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        fWhole = CHeapFailures() == cFailures;
        // The result and the state must agree: true means that everything came over, false that
        // nothing did, with no third outcome.
        EXPECT_EQ(SheetXml(p.get()), f ? after : before) << n;
        cShort += f ? 0 : 1;
    }
    EXPECT_TRUE(fWhole);
    EXPECT_GT(cShort, 0);
}

// Every byte of a small image changed in turn: the reader neither crashes nor accepts a sheet that
// does not hold together.
TEST_F(StyleBinaryTest, MutatedImagesNeverGiveAnUnsoundSheet)
{
    // The image is kept to three styles so that every byte can be tried, yet it holds plain items,
    // text items and a parent, with the last style being a user style.
    std::vector<std::string> rgName = {StleImage(0, "A"), StleImage(1, "B"), StleImage(2, "C")};
    std::vector<std::string> rgList = {List({{sptBold, 1}}), List({{sptParentStyle, 0}, {sptFontName, 1}}, "Face"),
                                       List({{sptParentStyle, 1}, {sptParentName, 0}}, "B")};
    std::string extra(12, '\0');
    uint16_t c = 2;
    memcpy(&extra[8], &c, 2);
    const std::string image = PlvImage(rgName, 44) + PlvImage(rgList, cbStyleSheetHeader, extra);
    // The unchanged image must be accepted, otherwise all the changed ones might be refused for
    // some other reason.
    ASSERT_TRUE(Read(image, 0x03320014));
    for (size_t ib = 0; ib < image.size(); ++ib)
        for (uint8_t b : {(uint8_t)0x00, (uint8_t)0x7F, (uint8_t)0xFF}) {
            // Each change starts from the good image, so exactly one byte is replaced at a time.
            std::string s = image;
            s[ib] = (char)b;
            ErcClear();
            SheetPtr p = Read(s, 0x03320014);
            if (!p)
                continue;
            // Whatever was accepted can be used, resolved and written.
            for (int i = 0; i < CStyles(p.get()); ++i) {
                uint32_t cb;
                const StyleProps* pprops = PStyleOwnProps(p.get(), i, &cb);
                // The stored size is checked together with the bytes, because a list that is sound
                // on its own may still disagree with the size kept for it.
                EXPECT_TRUE(FStylePropsSound((const uint8_t*)pprops, cb)) << ib;
                DumpResolved(p.get(), i);
            }
            SheetXml(p.get());
            // The import is run for its own sake and may fail or succeed; it maps parents and
            // names taken from the accepted sheet, so bad ones would come to light here.
            SheetPtr pcur(StyleSheetNew());
            FImportEarlierStyleSheet(pcur.get(), p.get());
        }
    ErcClear();
}

// A sheet from before all built-in styles existed gets the missing ones back in their places,
// with their defaults; its user styles move up with the references to them.
TEST_F(StyleBinaryTest, MissingBuiltInStylesAreInsertedBeforeTheUserStyles)
{
    std::vector<std::string> rgName, rgList;
    // The built-in styles carry their current names but empty lists, so a default parent found
    // later on one of the added styles was put there by the restore.
    for (int i = 0; i < 59; ++i) {
        rgName.push_back(StleImage(i, SzBuiltinStyleName(i)));
        rgList.push_back(List({}));
    }
    rgName.push_back(StleImage(59, "Mine"));
    rgList.push_back(List({{sptParentStyle, 13}, {sptItalic, 1}}));
    rgName.push_back(StleImage(60, "Child"));
    rgList.push_back(List({{sptParentStyle, 59}}));
    // This link points from below the insertion place to above it, so it has to be renumbered
    // although its own style does not move.
    rgList[6] = List({{sptParentStyle, 60}});   // a built-in style under a user style
    std::string extra(12, '\0');
    // The count of built-in styles is zero in the image; at this version the reader sets it to 59
    // itself.
    SheetPtr pold = Read(PlvImage(rgName, 44) + PlvImage(rgList, cbStyleSheetHeader, extra), 0x03000002);
    ASSERT_TRUE(pold) << ErcGetLast();
    ASSERT_EQ(pold->cBuiltin, 59);
    // The current sheet takes ownership, hence release: keeping the pointer in pold would free the
    // sheet twice.
    SetCurStyleSheet(pold.release(), false);
    ASSERT_TRUE(FRestoreBuiltinStyles());
    StyleSheet* pcur = PCurStyleSheet();
    // The 72 missing styles go in at 59, which moves Mine from 59 to 131 and Child from 60 to 132,
    // for a total of 133.
    EXPECT_EQ(CStyles(pcur), 133);
    EXPECT_EQ(pcur->cBuiltin, 131);
    EXPECT_EQ(IStyleFromName(pcur, "Mine"), 131);
    EXPECT_EQ(IStyleFromName(pcur, "Child"), 132);
    EXPECT_EQ(IParentStyle(pcur, 132), 131);
    EXPECT_EQ(IParentStyle(pcur, 6), 132);
    // A parent below the insertion place keeps its number.
    EXPECT_EQ(IParentStyle(pcur, 131), 13);
    EXPECT_EQ(IParentStyle(pcur, 100), 70);   // Standard Property's default parent
    EXPECT_EQ(IStyleFromName(pcur, "Standard Property"), 100);
    char sz[256];
    EXPECT_STREQ(GetStyleNameOf(pcur, 130, sz), "Ref to VHDL Config");
    // With all built-in styles present a second call has nothing to do and says so.
    EXPECT_FALSE(FRestoreBuiltinStyles());
    ASSERT_TRUE(ResetStyleSheet());
}

}  // namespace
