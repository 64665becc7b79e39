// tagsel_test.cpp: symbol references taken at a position: names, kinds, qualifiers, argument
// counts and the cuts of long names; the current window's name.
#include <gtest/gtest.h>
#include "display/swmdi.h"
#include "doc/doclang.h"
#include "doc/sel.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "symbols/tag.h"
#include "symbols/tagsel.h"
#include "symbols/taglocal.h"
#include "docfixture.h"
#include <random>
#include <string>

namespace {

// The built-in languages, made once for the program when no other test made them.
class LangsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!PlangInSlot(1)) {
            ASSERT_TRUE(FCreateBuiltinLangs());
        }
    }
};
const auto* const envLangs = ::testing::AddGlobalTestEnvironment(new LangsEnvironment);

constexpr int ilangC = 1, ilangCpp = 3, ilangJava = 7, ilangPhp = 20;

DocPtr PdocIn(int ilang, const std::vector<std::string>& lines)
{
    DocPtr pdoc = PdocFromLines(lines);
    if (pdoc)
        DocSetLang(pdoc.get(), ilang);
    return pdoc;
}

// The reference at a caret of line 0, "|" in the text marking the caret.
TagRef RefAtCaret(int ilang, std::string line, bool fQualifier = true)
{
    size_t ich = line.find('|');
    line.erase(ich, 1);
    DocPtr pdoc = PdocIn(ilang, {line});
    TagRef ref;
    EXPECT_TRUE(TagRefFromDocPos(&ref, pdoc.get(), 0, (int32_t)ich) || !fQualifier);
    ref.doc = nullptr;   // the document goes with this scope
    return ref;
}

struct RefCase {
    int ilang;
    const char* szLine;   // "|" marks the caret
    const char* szName;
    const char* szQualifier;
    int kind;
    uint32_t grfWant;     // flags that must be set
    int cArgs;
    const char* szCallName;
};

const RefCase rgRefCase[] = {
    {ilangC, "x = p->|m;", "m", "p->", 1, 0, -1, ""},
    {ilangC, "x = a[i].|b;", "b", "a->", 1, 0, -1, ""},
    {ilangC, "y = ((Cls*)x)->|m;", "m", "Cls.", 1, 0, -1, ""},
    {ilangCpp, "y = static_cast<Cls*>(x)->|m;", "m", "Cls.", 1, 0, -1, ""},
    {ilangCpp, "y = ns::Outer<int>::|f(1);", "f", "ns::Outer::", 3, 0, 1, ""},
    {ilangCpp, "return ::|f();", "f", "::", 3, fRefGlobalScope, 0, ""},
    {ilangC, "#include \"x|.h\"", "x.h", "", 2, 0, -1, ""},
    {ilangC, "f|(a, g(b, c), d);", "f", "", 3, 0, 3, ""},
    {ilangC, "f|();", "f", "", 3, 0, 0, ""},
    {ilangC, "foo|;", "foo", "", 1, 0, -1, ""},
    {ilangC, "a +|- b;", "", "", 0, 0, -1, ""},
    {ilangC, "x = 1|23;", "123", "", 10, 0, -1, ""},
    {ilangC, "ret|urn x;", "return", "", 11, 0, -1, ""},
    {ilangC, "g(|a, x);", "a", "", 1, 0, -1, "g"},
    {ilangC, "v[|k] = 1;", "k", "", 1, 0, -1, "v"},
    {ilangC, "s.|m = 1;", "m", "s.", 1, 0, -1, ""},
    {ilangC, "|s.m = 1;", "s", "", 4, 0, -1, ""},
    {ilangCpp, "|p->m = 1;", "p", "", 4, 0, -1, ""},
    {ilangCpp, "|ns::f();", "ns", "", 7, 0, -1, ""},
    {ilangCpp, "x.~|Base();", "~Base", "x.", 3, 0, 0, ""},
    {ilangCpp, "a = ~|b;", "b", "", 1, 0, -1, ""},
    {ilangJava, "a.b.|c(x, y);", "c", "a.b.", 3, 0, 2, ""},
    {ilangJava, "|a.b = 1;", "a", "", 7, 0, -1, ""},
    {ilangPhp, "$p->|m = 1;", "m", "$p->", 1, 0, -1, ""},
    {ilangPhp, "$s = $a.|b;", "b", "", 1, 0, -1, ""},
};

TEST(TagRefFromPos, ReferenceTable)
{
    for (const RefCase& c : rgRefCase) {
        SCOPED_TRACE(std::string(c.szLine) + " in language " + std::to_string(c.ilang));
        TagRef ref = RefAtCaret(c.ilang, c.szLine);
        EXPECT_STREQ(ref.szName, c.szName);
        EXPECT_STREQ(ref.szQualifier, c.szQualifier);
        EXPECT_EQ(ref.kind, c.kind);
        EXPECT_EQ(ref.flags & c.grfWant, c.grfWant);
        EXPECT_EQ(ref.cArgs, c.cArgs);
        EXPECT_STREQ(ref.szCallName, c.szCallName);
        EXPECT_EQ(ref.lang, c.ilang);
    }
}

TEST(TagRefFromPos, KindsGiveTheirMasks)
{
    TagRef call = RefAtCaret(ilangC, "f|(x);");
    EXPECT_TRUE(FTtInTtm(call.ttmPrefer, ttFunction));
    EXPECT_FALSE(FTtInTtm(call.ttmPrefer, ttVariable));
    EXPECT_TRUE(FTtInTtm(call.ttmAccept, ttCustomTag));
    TagRef member = RefAtCaret(ilangC, "|p->m;");
    EXPECT_TRUE(FTtInTtm(member.ttmAccept, ttMemberFunction));   // p may be a call's result
    EXPECT_TRUE(FTtInTtm(member.ttmPrefer, ttVariable));
    EXPECT_FALSE(FTtInTtm(member.ttmPrefer, ttFunction));
    TagRef scope = RefAtCaret(ilangCpp, "|ns::f();");
    EXPECT_TRUE(FTtInTtm(scope.ttmAccept, ttNamespace));
    EXPECT_FALSE(FTtInTtm(scope.ttmAccept, ttVariable));
    // The include's file name matches without regard to case.
    TagRef inc = RefAtCaret(ilangC, "#include <sys/|x.h>");
    EXPECT_STREQ(inc.szName, "sys/x.h");
    EXPECT_FALSE(inc.flags & fRefMatchCase);
    EXPECT_EQ(inc.ichName, 10);
    EXPECT_EQ(inc.ichNameLim, 17);
    TagRef onWord = RefAtCaret(ilangC, "#inc|lude \"x.h\"");
    EXPECT_STREQ(onWord.szName, "include");
    EXPECT_NE(onWord.kind, refkInclude);
}

// A user language keeps a dotted word whole, its dots as byte 2.
TEST(TagRefFromPos, UserLanguageDottedName)
{
    Lang* plang = PlangNewUserNamed("DottedWords");
    ASSERT_NE(plang, nullptr);
    {
        DocPtr pdoc = PdocIn(plang->ilang, {"call a.b.c now"});
        ASSERT_TRUE(pdoc);
        Sel sel = {};
        sel.doc = pdoc.get();
        SelSetPos(&sel, 0, 5, 0, 10);
        TagRef ref;
        ASSERT_TRUE(TagRefFromSel(&ref, &sel, true));
        EXPECT_STREQ(ref.szName, "a\2b\2c");
        EXPECT_EQ(ref.kind, refkName);
        EXPECT_STREQ(ref.szQualifier, "");
    }
    DeleteLang(plang->ilang);
}

// Names are cut at 255 bytes and extents at 79, both on a whole UTF-8 character.
TEST(TagRefFromPos, LongNamesAndExtentsEndOnWholeCharacters)
{
    const std::string e = "\xC3\xA9";   // two bytes
    struct Case {
        std::string name;
        size_t cchWant;
    } rgName[] = {
        {std::string(300, 'n'), 255},
        {std::string(254, 'n') + e + "tail", 254},
        {std::string(253, 'n') + e + "tail", 255},
    };
    for (const Case& c : rgName) {
        TagRef ref;
        InitTagRefAllTypes(&ref, c.name.c_str(), 0, 0, nullptr, 0, ilangC);
        EXPECT_EQ(strlen(ref.szName), c.cchWant);
        EXPECT_EQ(std::string(ref.szName), c.name.substr(0, c.cchWant));
    }
    // A qualifier too long for its buffer is cut before the character that does not fit.
    std::string lineQual = std::string(254, 'q') + e + "->m";
    DocPtr pdocQual = PdocIn(ilangC, {lineQual});
    ASSERT_TRUE(pdocQual);
    TagRef refQual;
    ASSERT_TRUE(TagRefFromDocPos(&refQual, pdocQual.get(), 0, (int32_t)lineQual.size() - 1));
    EXPECT_STREQ(refQual.szName, "m");
    EXPECT_EQ(std::string(refQual.szQualifier), std::string(254, 'q'));
    struct ExtentCase {
        std::string line;
        int cchWant;
    } rgExtent[] = {
        {std::string(100, 'w'), 79},
        {std::string(78, 'w') + e + std::string(20, 'w'), 78},
        {std::string(60, 'a') + "." + std::string(39, 'b'), 61},   // back to the "." token's end
    };
    for (const ExtentCase& c : rgExtent) {
        DocPtr pdoc = PdocIn(ilangC, {c.line});
        ASSERT_TRUE(pdoc);
        Sel sel = {};
        sel.doc = pdoc.get();
        SelSetPos(&sel, 0, 0, 0, (int32_t)c.line.size());
        int ichFirst, ichLim;
        WordExtentAtSel(&sel, true, &ichFirst, &ichLim);
        EXPECT_EQ(ichFirst, 0);
        EXPECT_EQ(ichLim, c.cchWant) << c.line;
        TagRef ref;
        ASSERT_TRUE(TagRefFromSel(&ref, &sel, false));
        EXPECT_EQ((int)strlen(ref.szName), c.cchWant);
    }
}

TEST(TagRefEdit, SplitMergeAndEquality)
{
    TagRef ref;
    InitTagRefAllTypes(&ref, "ns::Cls.member", 4, 2, nullptr, 7, ilangCpp);
    TagRefSplitQualifier(&ref);
    EXPECT_STREQ(ref.szQualifier, "ns::Cls.");
    EXPECT_STREQ(ref.szName, "member");
    EXPECT_EQ(ref.ichName, 10);

    TagRef copy = ref;
    EXPECT_TRUE(FTagRefEqual(&ref, &copy));
    copy.value = 8;
    EXPECT_FALSE(FTagRefEqual(&ref, &copy));

    // The caret stands after the name: the name joins the qualifier, members are asked for.
    ref.lnCaret = 4;
    ref.ichCaret = 20;
    TagRefMergeNameIntoQualifier(&ref);
    EXPECT_STREQ(ref.szQualifier, "ns::Cls.member.");
    EXPECT_STREQ(ref.szName, "");
    EXPECT_EQ(ref.ichName, 20);
    EXPECT_FALSE(ref.flags & fRefExactName);
    EXPECT_FALSE(FTagRefEmpty(&ref));
    // A name that reaches the caret stays a name.
    TagRef atCaret;
    InitTagRefAllTypes(&atCaret, "abc", 0, 0, nullptr, 0, ilangC);
    atCaret.ichCaret = 3;
    TagRefMergeNameIntoQualifier(&atCaret);
    EXPECT_STREQ(atCaret.szName, "abc");

    TagRef empty;
    InitTagRefAllTypes(&empty, "", 0, 0, nullptr, 0, ilangC);
    EXPECT_TRUE(FTagRefEmpty(&empty));
    for (auto [sz, f] : {std::pair{"lower", false}, {"Mixed", true}, {"UPPER", true}, {"x_1", false}})
        EXPECT_EQ(FNameWantsCase(sz), f) << sz;
}

TEST(TagRefEdit, CaseFollowsTheLanguage)
{
    struct Case {
        int ilangDoc;   // -1: no document
        int lang;
        bool fCase;
    } rg[] = {{ilangC, -1, true}, {ilangPhp, -1, false}, {0, -1, true}, {ilangPhp, ilangC, false},
              {-1, ilangPhp, false}, {-1, ilangC, true}, {-1, -1, true}};
    for (const Case& c : rg) {
        DocPtr pdoc = c.ilangDoc >= 0 ? PdocIn(c.ilangDoc, {"name"}) : nullptr;
        TagRef ref;
        InitTagRefAllTypes(&ref, "name", 0, 0, pdoc.get(), 0, c.lang);
        EXPECT_EQ((ref.flags & fRefMatchCase) != 0, c.fCase) << c.ilangDoc << " " << c.lang;
        EXPECT_TRUE(ref.flags & fRefExactName);
        EXPECT_EQ(ref.lang, c.lang == -1 && pdoc ? c.ilangDoc : c.lang);
    }
    // Taken from a document of language None: unknown, and case-sensitive.
    TagRef none = RefAtCaret(0, "Na|me");
    EXPECT_EQ(none.lang, -1);
    EXPECT_TRUE(none.flags & fRefMatchCase);
}

TEST(TagRefEdit, ExactnessAtTheWordEnd)
{
    // Completing after "p->": no name, a qualifier.
    TagRef afterArrow = RefAtCaret(ilangC, "p->|");
    EXPECT_STREQ(afterArrow.szQualifier, "p->");
    EXPECT_FALSE(TagRefClearExactAtWordEnd(&afterArrow));
    struct Case {
        const char* szLine;
        bool fExact;
    } rg[] = {{"fo|", false}, {"fo|o x", false}, {"fo|o(x)", true}, {"foo|(x)", false}};
    for (const Case& c : rg) {
        std::string line = c.szLine;
        size_t ich = line.find('|');
        line.erase(ich, 1);
        DocPtr pdoc = PdocIn(ilangC, {line});
        TagRef ref;
        ASSERT_TRUE(TagRefFromDocPos(&ref, pdoc.get(), 0, (int32_t)ich));
        EXPECT_EQ(TagRefClearExactAtWordEnd(&ref), c.fExact) << c.szLine;
    }
}

// Part of what a lookup of a name at a window's caret relies on: the window's name, selected.
TEST(TagRefFromSw, CurrentWindowNameAndSelection)
{
    char sz[256] = "x";
    GetCurSymbolName(sz, false);
    EXPECT_STREQ(sz, "");   // no window
    DocPtr pdoc = PdocIn(ilangC, {"int x;", "  total = count + 1;"});
    ASSERT_TRUE(pdoc);
    Sw sw = {};
    sw.pdoc = pdoc.get();
    SelSetPos(&sw.sel, 1, 12, 1, 12);   // inside "count"
    sw.sel.doc = pdoc.get();
    SwAddWindow(&sw);
    GetCurSymbolName(sz, false);
    EXPECT_STREQ(sz, "count");
    EXPECT_EQ(sw.sel.ichFirst, 12);
    EXPECT_FALSE(GetCurQualifiedSymbolName(sz, true, true));   // the qualified form is not resolved here
    EXPECT_STREQ(sz, "count");
    EXPECT_EQ(sw.sel.lnFirst, 1);
    EXPECT_EQ(sw.sel.ichFirst, 10);
    EXPECT_EQ(sw.sel.ichLim, 15);
    // A column block gives no reference, and leaves it reset.
    sw.sel.flags |= fSelRect;
    TagRef ref;
    strcpy(ref.szName, "stale");
    EXPECT_FALSE(TagRefFromCurSw(&ref, false));
    EXPECT_STREQ(ref.szName, "");
    SwRemoveWindow(&sw);
}

TEST(NameRangeOfSadInfo, RangesToSelect)
{
    SadInfo info;
    ClearSadInfo(&info);
    SadSetSimpleName(&info.sad, "total", 0);
    info.tt = ttVariable;
    info.lnName = 3;
    info.ichName = 6;
    int32_t ln1, ich1, ln2, ich2;
    NameRangeOfSadInfo(&info, &ln1, &ich1, &ln2, &ich2);   // no document: the name's own length
    EXPECT_EQ(ln1, 3);
    EXPECT_EQ(ich1, 6);
    EXPECT_EQ(ln2, 3);
    EXPECT_EQ(ich2, 11);
    info.tt = ttFile;
    NameRangeOfSadInfo(&info, &ln1, &ich1, &ln2, &ich2);
    EXPECT_EQ(ich1, 0);
    EXPECT_EQ(ich2, 4096);
    info.tt = ttTypedef;
    info.lnFirst = 1;
    info.ichFirst = 2;
    NameRangeOfSadInfo(&info, &ln1, &ich1, &ln2, &ich2);
    EXPECT_EQ(ln1, 1);
    EXPECT_EQ(ich1, 2);
}

// A complete UTF-8 text: no character cut short at its end or inside.
bool FWholeUtf8(const char* sz)
{
    for (const unsigned char* p = (const unsigned char*)sz; *p;) {
        int cb = *p < 0x80 ? 1 : *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : *p >= 0xC0 ? 2 : 0;
        if (!cb)
            return false;
        for (int i = 1; i < cb; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += cb;
    }
    return true;
}

// Lines stitched from the pieces the walks look at, long names and characters of every width,
// at every caret, in the languages the walks tell apart: the texts keep their limits.
TEST(TagRefFromPos, StitchedLinesKeepTheirLimits)
{
    const std::string rgPiece[] = {"p", "->", ".", "::", "(", ")", "[", "]", "<", ">", "~", "*", "&", "\"", ",",
                                   " ", "#include ", "static_cast", "operator", "$x", "\xC3\xA9", "\xF0\x9D\x84\x9E",
                                   "...", std::string(90, 'w'), std::string(40, 'q') + "\xE2\x82\xAC", "123", "return"};
    const int rgLang[] = {0, 1, 2, 3, 7, 12, 13, 14, 20, 21, 22};
    std::mt19937 rng(41);
    for (int iter = 0; iter < 300; ++iter) {
        std::string line;
        int cPieces = 1 + (int)(rng() % 60);
        for (int k = 0; k < cPieces && line.size() < 4000; ++k)
            line += rgPiece[rng() % std::size(rgPiece)];
        int ilang = rgLang[rng() % std::size(rgLang)];
        DocPtr pdoc = PdocIn(ilang, {line});
        ASSERT_TRUE(pdoc);
        int cch = (int)line.size();
        for (int k = 0; k < 12; ++k) {
            int ich = (int)(rng() % (cch + 1));
            TagRef ref;
            ASSERT_TRUE(TagRefFromDocPos(&ref, pdoc.get(), 0, ich));
            SCOPED_TRACE(line + " at " + std::to_string(ich) + " in " + std::to_string(ilang));
            EXPECT_LE(strlen(ref.szName), 255u);
            EXPECT_LE(strlen(ref.szQualifier), 255u);
            EXPECT_LE(strlen(ref.szCallName), 79u);
            EXPECT_TRUE(FWholeUtf8(ref.szName));
            EXPECT_TRUE(FWholeUtf8(ref.szQualifier));
            EXPECT_LE(ref.ichName, ref.ichNameLim);
            EXPECT_LE(ref.ichNameLim, cch);
            EXPECT_GE(ref.cArgs, -1);
        }
    }
}

}  // namespace
