// tlu_test.cpp: declared types and declaration texts on small parsed documents: signatures as
// text and markup, relations for languages outside the C family, type definitions followed to
// their base type with the step and nesting limits, C# and "as" types, "{auto}", and the context
// lookup and tips that use them.
#include <gtest/gtest.h>
#include "../project/projtest.h"
#include "doc/docload.h"
#include "project/projdb.h"
#include "project/projfile.h"
#include "project/projset.h"
#include "symlangs.h"
#include "doc/doclang.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "lang/tlu.h"
#include "lang/tokmacro.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "search/complete.h"
#include "shell/config.h"
#include "symbols/lookup.h"
#include "symbols/sad.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagdesc.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/util.h"
#include "docfixture.h"
#include "parseddoc.h"
#include "testutil.h"
#include <initializer_list>
#include <string>
#include <vector>
#include "doctypes.h"

namespace {

// Resolves declared types and prints signatures on small documents, then follows both into member
// lookups and tips. A test parses a few lines, or builds the symbol list by hand, names a
// declaration by its dotted path and compares the result as text. The resolver, the lookup and the
// allocator keep global counters and caches: step and failure counters are read as differences,
// and the fixtures empty the type caches so that no answer comes from an earlier test. The
// constants are the language numbers that DocSetLang and the parse helper take.
constexpr int ilangCpp = 3, ilangJava = 7, ilangVb = 10, ilangJs = 13, ilangCs = 14, ilangPython = 22;

// A document whose symbol list the test builds itself (languages without a parser here).
DocPtr PdocWithList(int ilang, const char* szPath, const std::vector<std::string>& lines)
{
    DocPtr pdoc = PdocFromLines(lines);
    if (!pdoc)
        return pdoc;
    DocSetLang(pdoc.get(), ilang);
    EXPECT_TRUE(FDocSetPath(pdoc.get(), szPath));
    DocSetScratch(pdoc.get(), false);
    pdoc->tgl = TglNew(pdoc.get());
    TglSetLanguage(pdoc->tgl, ilang);
    // Marks the still empty list as parsed at the document's present change count. A list that
    // looked out of date could be rebuilt from the text, and the symbols that a test adds by hand
    // would be gone.
    pdoc->tgl->state = tglParsed;
    pdoc->tgl->stampDoc = pdoc->changeCount;
    return pdoc;
}

// An unknown name is reported and gives -1. ASSERT cannot be used in a function that returns a
// value.
int RowOf(Tgl* ptgl, const char* szName)
{
    int i = -1;
    EXPECT_TRUE(FTglFindName(ptgl, szName, 0, &i)) << szName;
    return i;
}

// The location of the entry a dotted path names in the document's list.
TagLoc LocOf(Doc* pdoc, const std::string& path)
{
    TagLoc loc;
    ClearTagLoc(&loc);
    Tgl* ptgl = pdoc->tgl;
    size_t from = 0;
    // One pass for each name between dots: "use.r" finds "use" in the document's list, goes to the
    // child list of that entry and finds "r" there. The last name fills the location.
    for (;;) {
        size_t dot = path.find('.', from);
        std::string level = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        int i = -1;
        if (!FTglFindName(ptgl, level.c_str(), 0, &i)) {
            ADD_FAILURE() << path << ": no " << level;
            return loc;
        }
        if (dot == std::string::npos) {
            TagLocFromTgle(&loc, ptgl, i);
            return loc;
        }
        ptgl = PtgleAt(ptgl, i)->child;
        from = dot + 1;
    }
}

// The name is copied before its separators are turned into dots, so the location stays as the
// lookup code needs it.
std::string Dotted(const TagLoc& loc)
{
    char sz[256];
    strcpy(sz, loc.info.sad.szName);
    SymSepToDots(sz);
    return sz;
}

// Starts each test with default settings and empty caches, and checks after it that all three
// nesting counts are back at 0. A resolution that returned early without counting down would
// otherwise use up part of the limit for the tests that follow.
class Tlu : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetConfigurationDefaults();
        MissingCacheFree();
        MemberTypeCacheFree();
        ClearInterrupt();
        // Set here because one C# test leaves it off.
        CsTypeMappingOption = true;
        EditOpts().AutoCompleteSpaceAfterFunction = EditOpts().AutoCompleteSpaceBetweenParams = 0;
    }
    void TearDown() override
    {
        EditOpts().AutoCompleteSpaceAfterFunction = EditOpts().AutoCompleteSpaceBetweenParams = 0;
        // The hook writes through a pointer to a local of the test that set it, so it must not
        // outlive that test.
        SetTluStepHook(nullptr);
        MissingCacheFree();
        MemberTypeCacheFree();
        EXPECT_EQ(CTluNesting(), 0);
        EXPECT_EQ(CTluAutoNesting(), 0);
        EXPECT_EQ(CLookupNesting(), 0);
    }
    // The bottom base type's dotted name, "" when it does not resolve.
    static std::string Bottom(TagLoc loc, int* pttOut = nullptr)
    {
        // Works on its own copy of the location, which the resolver overwrites with the type it
        // finds.
        if (!TluToBottomBaseType(&loc, false, grfLookupSymbols))
            return "";
        if (pttOut)
            *pttOut = loc.info.tt;
        return Dotted(loc);
    }
};

// ---- Signatures ----

TEST_F(Tlu, SignaturesFromTheSource)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\sig.cpp",
                             {"int f(int a, char *b);",                           // 0
                              "int g(int n = 1 < 2);",                            // 1
                              "class A { public: int m(int q); bool operator<(int x); };",   // 2
                              "#define MAX(a, b) ((a) > (b))",                    // 3
                              "template <class T> T maxOf(T a, T b);",            // 4
                              "int h(vector<int> v);"});                          // 5
    ASSERT_TRUE(pdoc);
    // Signatures are put together from tokens: "char *b" comes out as "char * b". The two space
    // options add a blank before the opening parenthesis and after each comma. Bold output wraps
    // the name, the parentheses and the commas in tags and writes angle brackets from the source
    // as entities. The signature of the operator is its bare name.
    struct Case {
        const char* szLoc;
        bool fWhole, fBold, fSpaceName, fSpaceParams;
        const char* szWant;
    } rgcase[] = {
        {"f", false, false, false, false, "f(int a,char * b)"},
        {"f", false, false, false, true, "f(int a, char * b)"},
        {"f", false, false, true, false, "f (int a,char * b)"},
        {"f", true, false, false, false, "int f(int a,char * b)"},
        {"f", false, true, false, false, "<b>f</b><b>(</b>int a<b>,</b>char * b<b>)</b>"},
        {"f", false, true, false, true, "<b>f</b><b>(</b>int a<b>,</b> char * b<b>)</b>"},
        {"g", false, true, false, false, "<b>g</b><b>(</b>int n = 1 &LT; 2<b>)</b>"},
        {"A.m", true, false, false, false, "int A::m(int q)"},
        {"A.m", true, true, false, false, "int <b>A::m</b><b>(</b>int q<b>)</b>"},
        {"A.operator<", false, false, false, false, "operator<"},
        {"A.operator<", false, true, false, false, "operator&LT;"},
        {"MAX", false, false, false, false, "MAX(a,b)"},
        {"maxOf", true, true, false, false, "template &LT; class T &GT; T <b>maxOf</b><b>(</b>T a<b>,</b>T b<b>)</b>"},
        {"h", false, true, false, false, "<b>h</b><b>(</b>vector &LT; int &GT; v<b>)</b>"},
    };
    for (const Case& c : rgcase) {
        // The options are global, so each case sets both; TearDown clears them again.
        EditOpts().AutoCompleteSpaceAfterFunction = c.fSpaceName;
        EditOpts().AutoCompleteSpaceBetweenParams = c.fSpaceParams;
        TagLoc loc = LocOf(pdoc.get(), c.szLoc);
        char sz[256];
        EXPECT_TRUE(FGetSymbolSignature(&loc, sz, sizeof sz, c.fWhole, c.fBold)) << c.szLoc;
        EXPECT_STREQ(sz, c.szWant) << c.szLoc << " whole " << c.fWhole << " bold " << c.fBold;
    }
}

// The parser may keep or drop the unfinished line, and the test allows for both: the location is
// taken from the list or made by hand. Either way the reading of the parameters meets the end of
// the file before a closing parenthesis and has to report failure, while the complete line above
// it still works.
TEST_F(Tlu, SignatureCutShortByTheEndOfTheFileFails)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\cut.cpp", {"int ok(int a);", "int cut(int a,"});
    ASSERT_TRUE(pdoc);
    char sz[256];
    TagLoc loc = LocOf(pdoc.get(), "ok");
    EXPECT_TRUE(FGetSymbolSignature(&loc, sz, sizeof sz, false, false));
    int i = -1;
    if (FTglFindName(pdoc->tgl, "cut", 0, &i)) {
        TagLocFromTgle(&loc, pdoc->tgl, i);
        EXPECT_FALSE(FGetSymbolSignature(&loc, sz, sizeof sz, false, false)) << sz;
    } else {
        // The parser drops the unfinished declaration: a location made for it reads to the end.
        ClearTagLoc(&loc);
        CopyTagLoc(&loc, &loc);
        TagLocFromTgle(&loc, pdoc->tgl, RowOf(pdoc->tgl, "ok"));
        SadSetSimpleName(&loc.info.sad, "cut", 0);
        loc.info.lnFirst = loc.info.lnName = 1;
        loc.info.ichFirst = loc.info.ichName = 0;
        EXPECT_FALSE(FGetSymbolSignature(&loc, sz, sizeof sz, false, false)) << sz;
    }
}

// Markup is cut before a tag or an entity that would not fit whole, and never holds the
// source's own "<", ">" or "&", also when the allocator fails.
bool FWellFormedMarkup(std::string s)
{
    // Takes out each tag and entity that is allowed, wherever it occurs. A special character that
    // remains comes from a piece cut in two or from source text that was not escaped.
    for (const char* sz : {"<b>", "</b>", "&amp;", "&LT;", "&GT;"})
        for (size_t p; (p = s.find(sz)) != std::string::npos;)
            s.erase(p, strlen(sz));
    return s.find_first_of("<>&") == std::string::npos;
}

TEST_F(Tlu, BoldSignaturesStayWellFormedMarkup)
{
    // The line has what needs care in markup: a comparison, a string with all three special
    // characters, nested template brackets and a shift.
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\mk.cpp",
                             {"int f(int a = b < c, const char* s = \"<&>\", T<U<V>> t = x >> 2);"});
    ASSERT_TRUE(pdoc);
    TagLoc loc = LocOf(pdoc.get(), "f");
    char szFull[256];
    ASSERT_TRUE(FGetSymbolSignature(&loc, szFull, sizeof szFull, true, true));
    ASSERT_TRUE(FWellFormedMarkup(szFull)) << szFull;
    // Goes through each buffer size from the terminator alone up to an exact fit. A signature that
    // is cut still counts as success.
    for (int cb = 1; cb <= (int)strlen(szFull) + 1; ++cb) {
        char sz[256];
        EXPECT_TRUE(FGetSymbolSignature(&loc, sz, cb, true, true)) << cb;
        EXPECT_TRUE(FWellFormedMarkup(sz) && strncmp(sz, szFull, strlen(sz)) == 0) << cb << ": " << sz;
        // cb - 1 characters fit and the longest tag or entity has five, so a shortfall of up to
        // five is let through: with cb = 20 at least 14 characters must be there.
        EXPECT_GT(strlen(sz) + 6, (size_t)cb - 1) << cb << ": more was cut than one tag or entity";
    }
    for (int n = 0;; ++n) {
        ASSERT_LT(n, 2000);
        const int32_t c0 = CHeapFailures();
        // After n allocations a thousand in a row fail. The loop ends at the first n that the call
        // does not reach, seen by an unchanged failure count; the bound of 2000 only stops a run
        // that would never end.
        SetHeapFailCountdown(n, 1000);
        char sz[256];
        bool fOk = FGetSymbolSignature(&loc, sz, sizeof sz, true, true);
        SetHeapFailCountdown(0, 0);
        ErcClear();
        // Checked after a failure too, so the buffer has to hold proper text whatever the return
        // value.
        EXPECT_TRUE(FWellFormedMarkup(sz)) << n << ": " << sz;
        if (fOk) {
            EXPECT_STREQ(sz, szFull) << n;
        }
        if (CHeapFailures() == c0)
            break;
    }
}

// Outside C, C++, Java and C# the parameter relations give the text; the C family reads the
// source even where relations exist.
TEST_F(Tlu, SignaturesFromRelationsOnlyOutsideTheCFamily)
{
    // Each language gets the same text and the same relations, so the difference comes from the
    // language alone. Python's signature is built from the relations, with the type before the
    // name ("int b"); the C family repeats the tokens of the line ("b : int").
    struct Case {
        int ilang;
        bool fWhole, fBold;
        const char* szWant;
    } rgcase[] = {
        {ilangPython, false, false, "f(a,int b)"},
        {ilangPython, true, false, "str f(a,int b)"},
        {ilangPython, false, true, "<b>f</b><b>(</b>a<b>,</b>int b<b>)</b>"},
        {ilangCpp, false, false, "f(a,b : int)"},
        {ilangJava, false, false, "f(a,b : int)"},
        {ilangCs, false, false, "f(a,b : int)"},
    };
    for (const Case& c : rgcase) {
        DocPtr pdoc = PdocWithList(c.ilang, "C:\\fix\\rel.src", {"def f(a, b: int) -> str:", "    pass"});
        ASSERT_TRUE(pdoc);
        Tgl* ptgl = pdoc->tgl;
        ASSERT_TRUE(TglAddSymbol(ptgl, ttFunction, "f", 0, 0, 0, 1, 8, 0, 4, true));
        int i = RowOf(ptgl, "f");
        // b is added before a, so the wanted order a, b shows that the order of adding does not
        // matter.
        ASSERT_TRUE(TglAddChild(ptgl, i, ttParameter, "b", 0, 9, 0, 15, 0, 9));
        ASSERT_TRUE(TglAddChild(ptgl, i, ttParameter, "a", 0, 6, 0, 7, 0, 6));
        // A type reference directly under the function is its return type, seen in "str f(a,int
        // b)"; the one added under b below is that parameter's type.
        ASSERT_TRUE(TglAddChild(ptgl, i, ttTypeRef, "str", 0, 21, 0, 24, 0, 21));
        Tgl* pchild = PtgleAt(ptgl, i)->child;
        ASSERT_TRUE(TglAddChild(pchild, RowOf(pchild, "b"), ttTypeRef, "int", 0, 12, 0, 15, 0, 12));
        TagLoc loc = LocOf(pdoc.get(), "f");
        char sz[256];
        EXPECT_TRUE(FGetSymbolSignature(&loc, sz, sizeof sz, c.fWhole, c.fBold)) << c.ilang;
        EXPECT_STREQ(sz, c.szWant) << c.ilang;
    }
}

// ---- Declared types ----

TEST_F(Tlu, TypeDefinitionsFollowedToABody)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\td.cpp",
                             {"struct S {",            // 0
                              "  int a;",              // 1
                              "};",                    // 2
                              "typedef struct S T;",   // 3
                              "T x;",                  // 4
                              "struct One { int b; };",   // 5
                              "typedef One TF;",       // 6
                              "TF y;",                 // 7
                              "S* ps;",                // 8
                              "int plain;",            // 9
                              "void use(const S& r, T t) { }",    // 10
                              std::string(300, ' ') + "S far;",     // 11: past a short line buffer
                              std::string(4000, ' ') + "T farthest;"});   // 12
    ASSERT_TRUE(pdoc);
    // An empty szWant means no base type, as for "int", which has no declaration here to end at.
    // For the others pointers, references and const drop away and typedefs are followed until a
    // type with a body is reached, so x goes over T to S.
    struct Case {
        const char* szLoc;
        const char* szWant;   // "" unresolved
        int ttWant;
    } rgcase[] = {
        {"x", "S", ttStructure},
        {"T", "S", ttStructure},
        {"y", "One", ttStructure},   // a definition on one line is as much a base type
        {"ps", "S", ttStructure},
        {"plain", "", 0},
        {"use.r", "S", ttStructure},
        {"use.t", "S", ttStructure},
        {"far", "S", ttStructure},
        {"farthest", "S", ttStructure},
    };
    for (const Case& c : rgcase) {
        int tt = -1;
        EXPECT_EQ(Bottom(LocOf(pdoc.get(), c.szLoc), &tt), c.szWant) << c.szLoc;
        if (c.szWant[0]) {
            EXPECT_EQ(tt, c.ttWant) << c.szLoc;
        }
    }
    // One step only: the type the declaration names.
    TagLoc loc = LocOf(pdoc.get(), "x");
    // The single step stops at the typedef T, where the full resolution of the same x above goes
    // on to S.
    ASSERT_TRUE(FTagLocDeclaredType(&loc, false, grfLookupSymbols));
    EXPECT_EQ(Dotted(loc), "T");
    EXPECT_EQ(loc.info.tt, ttTypedef);
}

// A token macro that stands for nothing: the line is read expanded, the name found again in it.
TEST_F(Tlu, DeclarationLinesAreReadWithTheirTokenMacrosExpanded)
{
    // Taken without parsing, because the macro has to be in the document before the parser sees
    // the lines.
    DocPtr pdoc = PdocFromLines({"struct S {", "  int a;", "};", "EXPORT S x;", "EXPORT EXPORT S* px;"});
    ASSERT_TRUE(pdoc);
    DocSetLang(pdoc.get(), ilangCpp);
    ASSERT_TRUE(FDocSetPath(pdoc.get(), "C:\\fix\\tom.cpp"));
    DocSetScratch(pdoc.get(), false);
    Stl* stl = HstlNew(10);
    ASSERT_TRUE(stl && AddTokenMacro(stl, "EXPORT", false));
    pdoc->stlTokenMacros = stl;
    ASSERT_TRUE(FParseDoc(pdoc.get(), false, false));
    EXPECT_EQ(Bottom(LocOf(pdoc.get(), "x")), "S");
    EXPECT_EQ(Bottom(LocOf(pdoc.get(), "px")), "S");
}

// After the first step ten more are taken: a chain whose body lies further down gives the
// first step's definition.
TEST_F(Tlu, TypeDefinitionChainsStopAfterElevenSteps)
{
    // With 10 typedefs x takes one step to T10 and ten more over T9 down to T1 and S: 11 steps.
    // With 11 typedefs the eleventh step ends at T1, which has no body, and the answer falls back
    // to T11, the type that x names.
    struct Case {
        int cTypedefs;
        const char* szWant;
        int cStepsWant;
    } rgcase[] = {{1, "S", 2}, {10, "S", 11}, {11, "T11", 11}, {12, "T12", 11}};
    for (const Case& c : rgcase) {
        std::vector<std::string> lines = {"struct S {", "  int a;", "};", "typedef S T1;"};
        for (int k = 2; k <= c.cTypedefs; ++k)
            lines.push_back("typedef T" + std::to_string(k - 1) + " T" + std::to_string(k) + ";");
        lines.push_back("T" + std::to_string(c.cTypedefs) + " x;");
        DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\chain.cpp", lines);
        ASSERT_TRUE(pdoc);
        int c0 = CTluResolutions();
        EXPECT_EQ(Bottom(LocOf(pdoc.get(), "x")), c.szWant) << c.cTypedefs;
        EXPECT_EQ(CTluResolutions() - c0, c.cStepsWant) << c.cTypedefs;
    }
}

// An allocation failing anywhere in a resolution: the right type or none, never another one
// (a definition of the chain passed for the base type, say).
TEST_F(Tlu, ResolutionShortOfMemoryGivesTheTypeOrNone)
{
    std::vector<std::string> lines = {"struct S {", "  int a;", "};", "typedef S T1;"};
    for (int k = 2; k <= 4; ++k)
        lines.push_back("typedef T" + std::to_string(k - 1) + " T" + std::to_string(k) + ";");
    lines.push_back("T4 x;");
    lines.push_back("auto y = x;");
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\oom.cpp", lines);
    ASSERT_TRUE(pdoc);
    for (const char* szLoc : {"x", "y"}) {
        for (int cFail : {2, 1000}) {   // one failure (the allocator's retry fails too), or all from there on
            // n moves the failing allocation one further each time, until the resolution runs to
            // its end without meeting it.
            for (int n = 0;; ++n) {
                ASSERT_LT(n, 5000) << szLoc;
                // A type found in the pass before could be answered from the caches, without the
                // allocations that are to be tested.
                MissingCacheFree();
                MemberTypeCacheFree();
                TagLoc loc = LocOf(pdoc.get(), szLoc);
                const int32_t c0 = CHeapFailures();
                SetHeapFailCountdown(n, cFail);
                const bool fOk = TluToBottomBaseType(&loc, false, grfLookupSymbols);
                SetHeapFailCountdown(0, 0);
                ErcClear();
                // No type at all is accepted as long as an allocation did fail; another type than
                // S never is.
                if (fOk) {
                    EXPECT_EQ(Dotted(loc), "S") << szLoc << " allocation " << n;
                }
                // This holds after a failed pass too: each early return has to count its nesting
                // down again.
                EXPECT_EQ(CTluNesting() + CTluAutoNesting() + CLookupNesting(), 0) << szLoc << " allocation " << n;
                if (CHeapFailures() == c0) {
                    EXPECT_TRUE(fOk) << szLoc;
                    break;
                }
            }
        }
    }
}

TEST_F(Tlu, CsNullableAndFrameworkTypes)
{
    // This second document has to stay open during the test, as the framework types are found in
    // its symbol list.
    DocPtr pdocSys = PdocParsed(ilangCs, "C:\\fix\\sys.cs",
                                {"namespace System {", "struct Nullable<T> {", "}", "struct Int32 {", "}", "}"});
    DocPtr pdoc = PdocParsed(ilangCs, "C:\\fix\\n.cs", {"class C {", "  int? n;", "  int i;", "  void M(int? p) { }", "}"});
    ASSERT_TRUE(pdoc && pdocSys);
    EXPECT_EQ(Bottom(LocOf(pdoc.get(), "C.n")), "System.Nullable");
    EXPECT_EQ(Bottom(LocOf(pdoc.get(), "C.i")), "System.Int32");
    EXPECT_EQ(Bottom(LocOf(pdoc.get(), "C.M.p")), "System.Nullable");
    // With the mapping off "int" no longer stands for System.Int32 and has no type to go to.
    CsTypeMappingOption = false;
    EXPECT_EQ(Bottom(LocOf(pdoc.get(), "C.i")), "");
}

TEST_F(Tlu, VisualBasicAndJavaScriptTypesAfterAs)
{
    for (int ilang : {ilangVb, ilangJs}) {
        DocPtr pdoc = PdocWithList(ilang, "C:\\fix\\as.src", {"Dim x As Foo", "Dim y", "Class Foo", "End Class"});
        ASSERT_TRUE(pdoc);
        ASSERT_TRUE(TglAddSymbol(pdoc->tgl, ttVariable, "x", 0, 0, 0, 0, 12, 0, 4, true));
        // y has no As clause and so no type; it must not pick up the one from the line above.
        ASSERT_TRUE(TglAddSymbol(pdoc->tgl, ttVariable, "y", 0, 1, 0, 1, 5, 1, 4, true));
        ASSERT_TRUE(TglAddSymbol(pdoc->tgl, ttClass, "Foo", 0, 2, 0, 3, 9, 2, 6, true));
        EXPECT_EQ(Bottom(LocOf(pdoc.get(), "x")), "Foo") << ilang;
        EXPECT_EQ(Bottom(LocOf(pdoc.get(), "y")), "") << ilang;
    }
}

TEST_F(Tlu, AutoFromItsInitializerThreeDeep)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\auto.cpp",
                             {"struct S {", "  int a;", "};", "S s;", "auto a1 = s;", "auto a2 = a1;", "auto a3 = a2;",
                              "auto a4 = a3;", "S make();", "auto mk = make();"});
    ASSERT_TRUE(pdoc);
    // a3 goes through three initializers, a3 to a2 to a1 to s, and still resolves; a4 would need a
    // fourth and gives nothing. mk takes the return type of the function that it calls.
    struct Case {
        const char* szLoc;
        const char* szWant;
    } rgcase[] = {{"a1", "S"}, {"a3", "S"}, {"a4", ""}, {"mk", "S"}};
    for (const Case& c : rgcase)
        EXPECT_EQ(Bottom(LocOf(pdoc.get(), c.szLoc)), c.szWant) << c.szLoc;
}

// Each step starts another resolution from inside it: ten nest, the eleventh fails at once.
struct NestProbe {
    // Filled on the way in, so the outermost level comes first.
    std::vector<int> nestings;
    // Filled when the inner resolution has returned, so the deepest comes first.
    std::vector<bool> results;
} *pprobe;

// Runs inside a resolution and starts another on a copy of its location, whose own step calls the
// hook again. The recursion has no end of its own; the resolver's nesting limit stops it.
void NestingStep(const TagLoc* ploc, int nesting)
{
    pprobe->nestings.push_back(nesting);
    TagLoc loc;
    CopyTagLoc(&loc, ploc);
    pprobe->results.push_back(TluToBottomBaseType(&loc, false, grfLookupSymbols));
}

TEST_F(Tlu, ElevenNestedResolutionsFailAndTheCountsReturnToZero)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\nest.cpp", {"struct S {", "  int a;", "};", "S x;"});
    ASSERT_TRUE(pdoc);
    NestProbe probe;
    pprobe = &probe;
    SetTluStepHook(NestingStep);
    TagLoc loc = LocOf(pdoc.get(), "x");
    // This is level 1; the hook called from it starts level 2, and so on. The attempt at level 11
    // fails before it takes a step, so the hook runs ten times and only the innermost result is
    // false.
    EXPECT_TRUE(TluToBottomBaseType(&loc, false, grfLookupSymbols));
    SetTluStepHook(nullptr);
    EXPECT_EQ(Dotted(loc), "S");
    ASSERT_EQ(probe.nestings, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    std::vector<bool> want(10, true);
    want[0] = false;   // deepest first: the one started at the tenth level
    EXPECT_EQ(probe.results, want);
    EXPECT_EQ(CTluNesting(), 0);
}

// Without the hook: a variable whose type is named through the variable before it nests one
// resolution per link. Nine links nest ten resolutions and resolve; ten links would need an
// eleventh nested one, which fails.
TEST_F(Tlu, TypesNamedThroughVariablesNestOneResolutionPerLink)
{
    std::vector<std::string> lines = {"struct S {", "  int a;", "  typedef S Y;", "};", "S v0;"};
    // Gives "v0.Y v1;", "v1.Y v2;" and so on: the type of each variable is known only after that
    // of the one before.
    for (int k = 1; k <= 11; ++k)
        lines.push_back("v" + std::to_string(k - 1) + ".Y v" + std::to_string(k) + ";");
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\links.cpp", lines);
    ASSERT_TRUE(pdoc);
    // k links take 2k + 1 resolutions: k + 1 nested ones down to v0 and k steps from Y to S, so 3
    // for v1 and 19 for v9. v10 would need an eleventh level for v0, which is refused and not
    // counted, and v11 gets no further than v2; both show 10.
    struct Case {
        const char* szLoc;
        const char* szWant;
        int cSteps;   // resolutions taken, every one nested in the one before until the deepest returns
    } rgcase[] = {{"v1", "S", 3}, {"v9", "S", 19}, {"v10", "", 10}, {"v11", "", 10}};
    for (const Case& c : rgcase) {
        const int c0 = CTluResolutions();
        EXPECT_EQ(Bottom(LocOf(pdoc.get(), c.szLoc)), c.szWant) << c.szLoc;
        EXPECT_EQ(CTluResolutions() - c0, c.cSteps) << c.szLoc;
        EXPECT_EQ(CTluNesting(), 0) << c.szLoc;
        EXPECT_EQ(CLookupNesting(), 0) << c.szLoc;
    }
}

// ---- With the context lookup ----

TagRef RefAt(Doc* pdoc, int32_t ln, const char* szAt)
{
    TagRef ref;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    std::string line(sln.rgch, sln.cch);
    // The first match counts, so szAt must be long enough not to match earlier in the line, such
    // as "m =" instead of "m".
    size_t ich = line.find(szAt);
    EXPECT_NE(ich, std::string::npos) << szAt;
    TagRefFromDocPos(&ref, pdoc, ln, (int32_t)ich);
    return ref;
}

// A lookup that finds nothing is an expected result here and gives an empty string, so that wanted
// and found names compare as text.
std::string One(TagRef ref)
{
    TagLoc loc;
    if (!FTagRefLookupOne(&ref, grfLookupSymbols | grfLookupQuiet, &loc))
        return "";
    return Dotted(loc);
}

// The dotted name each reference (at szAt on line ln) finds; "" for none.
struct MemberCase {
    // Counted from 0, like the numbers beside the test lines.
    int32_t ln;
    const char* szAt;
    const char* szWant;
};
void ExpectMembersAt(Doc* pdoc, std::initializer_list<MemberCase> cases)
{
    for (const MemberCase& c : cases)
        EXPECT_EQ(One(RefAt(pdoc, c.ln, c.szAt)), c.szWant) << c.ln << " " << c.szAt;
}

TEST_F(Tlu, MembersThroughAVariablesDeclaredType)
{
    // bm is declared in the base class B but reached through a pointer to A; the wanted name shows
    // the class that declares the member, not the one it was used through.
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\pm.cpp",
                             {"class B { public: int bm; };",            // 0
                              "class A : public B { public: int m; };",  // 1
                              "void f(A* p)",                            // 2
                              "{",                                       // 3
                              "  p->m = 1;",                             // 4
                              "  p->bm = 2;",                            // 5
                              "  A a;",                                  // 6
                              "  a.m = 3;",                              // 7
                              "  p->none = 4;",                          // 8
                              "}"});
    ASSERT_TRUE(pdoc);
    ExpectMembersAt(pdoc.get(), {{4, "m =", "A.m"}, {5, "bm", "B.bm"}, {7, "m =", "A.m"}, {8, "none", ""}});
}

// Typedefs of another name than their type's, named or anonymous, one after another, in C and
// C++: the member is the bottom type's. A cycle of typedefs has no base type and ends.
TEST_F(Tlu, MembersThroughTypedefsOfAnotherName)
{
    // Language 1 with a ".c" path is C. The same lines must give the same answers in both
    // languages, although only C++ makes a struct's name a type without the word struct.
    for (int ilang : {1, ilangCpp}) {
        DocPtr pdoc = PdocParsed(ilang, ilang == 1 ? "C:\\fix\\tdm.c" : "C:\\fix\\tdm.cpp",
                                 {"struct Point { int x; int y; };",          // 0
                                  "typedef struct Point Point_t;",            // 1
                                  "typedef struct { int w; } Anon_t;",        // 2
                                  "typedef Point_t Again_t;",                 // 3
                                  "typedef struct Q { int q; } Q;",           // 4
                                  "typedef Cy2_t Cy1_t;",                     // 5
                                  "typedef Cy1_t Cy2_t;",                     // 6
                                  "typedef Anon_t *AnonP_t;",                 // 7
                                  "Point_t* pp;",                             // 8
                                  "Anon_t la;",                               // 9
                                  "Again_t ag;",                              // 10
                                  "Q qv;",                                    // 11
                                  "Cy1_t cv;",                                // 12
                                  "void f(Anon_t* pa, AnonP_t ap)",           // 13
                                  "{",                                        // 14
                                  "  pp->x = 1;",                             // 15
                                  "  la.w = 2;",                              // 16
                                  "  ag.y = 3;",                              // 17
                                  "  qv.q = 4;",                              // 18
                                  "  cv.m = 5;",                              // 19
                                  "  pa->w = 6; ap->w = 7;",                  // 20
                                  "}"});
        ASSERT_TRUE(pdoc);
        SCOPED_TRACE(ilang);
        ExpectMembersAt(pdoc.get(), {{15, "x =", "Point.x"},
                                     {16, "w =", "{anonAnon_t}.w"},
                                     {17, "y =", "Point.y"},
                                     {18, "q =", "Q.q"},
                                     {19, "m =", ""},
                                     {20, "w = 6", "{anonAnon_t}.w"},
                                     {20, "w = 7", "{anonAnon_t}.w"}});
        int tt = -1;
        EXPECT_EQ(Bottom(LocOf(pdoc.get(), "Anon_t"), &tt), "{anonAnon_t}");
        EXPECT_EQ(tt, ttStructure);
        const int c0 = CTluResolutions();
        EXPECT_EQ(Bottom(LocOf(pdoc.get(), "cv")), "") << "a cycle has no base type";
        // cv to Cy1_t, on to Cy2_t and back to Cy1_t are three steps; if the repeat went
        // unnoticed, the chain could run on to the limit of eleven.
        EXPECT_LE(CTluResolutions() - c0, 4) << "the cycle is seen when a typedef comes again";
    }
}

// A declaration of several declarators, the later ones pointers, arrays or after an
// initializer: each declarator has the declaration's type, for typedefs and variables alike.
TEST_F(Tlu, MembersThroughTheLaterDeclaratorsOfADeclaration)
{
    for (int ilang : {1, ilangCpp}) {
        SCOPED_TRACE(ilang);
        // The lines put several names behind one type, so the later ones stand far from it, some
        // behind initializers with commas of their own.
        DocPtr pdoc = PdocParsed(ilang, ilang == 1 ? "C:\\fix\\decls.c" : "C:\\fix\\decls.cpp",
                                 {"struct Point { int x; int y; };",                     // 0
                                  "typedef struct Point Pt, *PPt;",                      // 1
                                  "typedef struct Point2 { int x2; } Pt2, *PPt2;",       // 2
                                  "struct Point p1 = {1, 2}, *pp2, ap3[4], *pp4;",       // 3
                                  "Pt q1, q2[2] = {{0, 0}, {1, 1}}, *q3;",               // 4
                                  "int n1, n2;",                                         // 5
                                  "void f(PPt a, PPt2 b)",                               // 6
                                  "{",                                                   // 7
                                  "  a->x = 1; b->x2 = 2; pp2->y = 3; pp4->x = 4;",      // 8
                                  "  q3->y = 5; q1.x = 6; n2.x = 7;",                    // 9
                                  "}"});
        ASSERT_TRUE(pdoc);
        // n2 checks the other side: a later name of an int declaration finds no member x.
        ExpectMembersAt(pdoc.get(), {{8, "x = 1", "Point.x"}, {8, "x2 = 2", "Point2.x2"}, {8, "y = 3", "Point.y"},
                                     {8, "x = 4", "Point.x"}, {9, "y = 5", "Point.y"}, {9, "x = 6", "Point.x"},
                                     {9, "x = 7", ""}});
    }
}

// A smart pointer's members are its argument's: by name (std::unique_ptr) or by its operator->;
// another template keeps its own members.
TEST_F(Tlu, SmartPointersStandForTheirTemplateArgument)
{
    // Box has neither a smart pointer's name nor an operator->, so it is not passed over. The last
    // three uses give Handle an argument that names no type in the list: a number, 300 letters,
    // and a name of which only the ASCII part matches.
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\sp.cpp",
                             {"namespace std { template <class T> class unique_ptr { public: void reset(); }; }",  // 0
                              "namespace ns { struct S { int m; }; }",                                          // 1
                              "template <class T> class Handle { public: T* operator->(); };",                  // 2
                              "template <class T> class Box { public: int bm; };",                              // 3
                              "void f()",                                                                       // 4
                              "{",                                                                              // 5
                              "  std::unique_ptr<ns::S> p;",                                                    // 6
                              "  p->m = 1;",                                                                    // 7
                              "  Handle< struct ns :: S > h;",                                                  // 8
                              "  h->m = 2;",                                                                    // 9
                              "  Box<ns::S> b;",                                                                // 10
                              "  b.bm = 3;",                                                                    // 11
                              "  b.m = 4;",                                                                     // 12
                              "  Handle<42> n;",                                                                // 13
                              "  n->m = 5;",                                                                    // 14
                              "  Handle<" + std::string(300, 'Z') + "> w;",                                     // 15
                              "  w->m = 6;",                                                                    // 16
                              "  Handle<ns::S\xC3\xA9> u;",                                                      // 17
                              "  u->m = 7;",                                                                    // 18
                              "}"});
    ASSERT_TRUE(pdoc);
    // A name that goes on beyond ASCII (Sé) is no name of ns::S's.
    ExpectMembersAt(pdoc.get(),
                    {{7, "m =", "ns.S.m"}, {9, "m =", "ns.S.m"}, {11, "bm", "Box.bm"}, {12, "m =", ""}, {14, "m =", ""},
                     {16, "m =", ""}, {18, "m =", ""}});
    // fFromArg says whether the location is marked as taken from the template argument. For
    // Handle<42> the argument is no type, so the declared type stays Handle and the mark is not
    // set.
    struct Decl {
        int32_t ln;
        const char* szAt;
        const char* szWant;
        bool fFromArg;
    } rgdecl[] = {
        {6, "p;", "ns.S", true}, {8, "h;", "ns.S", true}, {10, "b;", "Box", false}, {13, "n;", "Handle", false},
    };
    for (const Decl& d : rgdecl) {
        TagRef ref = RefAt(pdoc.get(), d.ln, d.szAt);
        TagLoc loc;
        ASSERT_TRUE(FTagRefLookupOne(&ref, grfLookupSymbols | grfLookupQuiet, &loc));
        ASSERT_TRUE(FTagLocDeclaredType(&loc, false, grfLookupSymbols)) << d.szAt;
        EXPECT_EQ(Dotted(loc), d.szWant) << d.szAt;
        EXPECT_EQ((loc.grf & fLocFromTemplateArg) != 0, d.fFromArg) << d.szAt;
    }
}

// Every allocation of a member lookup through a smart pointer fails in turn: the member is the
// pointed-to class's or the lookup fails; the smart pointer never stands for itself, whose own
// member of that name would pass for the answer.
TEST_F(Tlu, SmartPointerMembersShortOfMemoryNeverTheSmartPointers)
{
    // Here unique_ptr has a member m of its own, so a lookup that gave up on the argument would
    // find that one and look successful.
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\spm.cpp",
                             {"namespace std { template <class T> class unique_ptr { public: int m; }; }",
                              "namespace ns { struct S { int m; }; }", "void f()", "{", "  std::unique_ptr<ns::S> p;",
                              "  p->m = 1;", "}"});
    ASSERT_TRUE(pdoc);
    ASSERT_EQ(One(RefAt(pdoc.get(), 5, "m =")), "ns.S.m");
    int cFailed = 0;
    for (int n = 0;; ++n) {
        ASSERT_LT(n, 5000) << "the lookup never ran to its end";
        // All three caches are emptied in each pass, or the answer found before could be given
        // again without allocating.
        MissingCacheFree();
        MemberTypeCacheFree();
        SdbcFlushLookupCaches();
        const int32_t cFailuresBefore = CHeapFailures();
        TagRef ref = RefAt(pdoc.get(), 5, "m =");
        TagLoc loc;
        // Two failures in a row, so that the allocator's second try fails as well. The reference
        // is made before this line, so its allocations stay out of the count.
        SetHeapFailCountdown(n, 2);
        bool fOk = FTagRefLookupOne(&ref, grfLookupSymbols | grfLookupQuiet, &loc);
        SetHeapFailCountdown(0, 0);
        const bool fHit = CHeapFailures() != cFailuresBefore;
        // Either the right member, or a failed lookup in a pass where an allocation did fail; a
        // failure without that reason is an error too.
        if (fOk)
            EXPECT_EQ(Dotted(loc), "ns.S.m") << n;
        else
            EXPECT_TRUE(fHit) << n;
        ErcClear();
        if (!fHit)
            break;
        cFailed += !fOk;
    }
    // Shows that at least one failed allocation reached the lookup and was not made up for.
    EXPECT_GT(cFailed, 0);
}

TEST_F(Tlu, VariableTipsShowTheTypeWhenVerbose)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\tip.cpp", {"struct S {", "  int a;", "};", "S x;"});
    ASSERT_TRUE(pdoc);
    TagLoc loc = LocOf(pdoc.get(), "x");
    char sz[cbTipHtmlMax];
    UseVerboseSourceTips = true;
    GetTagLocTooltipHtml(&loc, sz);
    std::string tip = sz;
    // The type line has eight characters with its line break and must be the end of the tip. The
    // length test keeps substr from getting a start beyond the end, where it would throw.
    EXPECT_EQ(tip.substr(tip.size() >= 8 ? tip.size() - 8 : 0), "\nType: S") << tip;
    UseVerboseSourceTips = false;
    GetTagLocTooltipHtml(&loc, sz);
    EXPECT_EQ(std::string(sz).find("Type:"), std::string::npos) << sz;
    UseVerboseSourceTips = true;
}

// x declared in a closed file of the current project: x.m resolves x's type once, then the
// member-type cache answers without another declared-type step.
class TluClosedFile : public ProjTest {
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so that the caches and documents
        // made on top of it are gone before it ends.
        ProjTest::SetUp();
        EnsureBuiltinLangs();
        // Files that the project opens by path get their language from this pattern, while the
        // parsed documents of the tests are given theirs directly.
        SetDocTypeFor(ilangCpp, "*.cpp");
        MemberTypeCacheFree();
        MissingCacheFree();
    }
    void TearDown() override
    {
        MemberTypeCacheFree();
        MissingCacheFree();
        FSetDocTypeTable(nullptr, 0);
        CloseAllDocsAndProjects();
        ProjTest::TearDown();
        EXPECT_EQ(CTluNesting(), 0);
    }
    // A project "name" (its data in dir\name) holding one file, whose symbols are merged into its
    // records and the file closed again; -1 on a failure, reported.
    int32_t IprojWithMergedFile(const std::string& name, const std::string& path)
    {
        std::string data = dir / name;
        ::CreateDirectoryW(WszFromUtf8(data).c_str(), nullptr);
        int32_t iproj = IprojCreateProjectEx(name.c_str(), data.c_str(), data.c_str(), true, false, true, true);
        EXPECT_GE(iproj, 0) << Pending();
        // A failed EXPECT does not leave the function, so it has to return by itself before a bad
        // project number is used.
        if (iproj < 0)
            return -1;
        EXPECT_GE(RnAddPathToProj(iproj, path.c_str()), 0);
        Doc* pdocDefs = PdocOpen(path.c_str(), iproj, false);
        EXPECT_TRUE(pdocDefs);
        // Puts the document's symbols into the project's records. Once the document is freed
        // below, the records are what the project still knows of the file; this is the state the
        // tests call closed.
        bool fMerged = pdocDefs && FMergeDocSymbols(pdocDefs, false);
        EXPECT_TRUE(fMerged) << Pending();
        if (pdocDefs)
            DocFree(pdocDefs, false);
        return fMerged ? iproj : -1;
    }
};

TEST_F(TluClosedFile, MemberThroughAClosedVariableResolvesOnceThenFromTheCache)
{
    std::string path = dir.Make("defs.cpp", "struct S {\r\n  int m;\r\n};\r\nS gx;\r\n");
    int32_t iproj = IprojWithMergedFile("mt", path);
    ASSERT_GE(iproj, 0);
    // The test means nothing if the file is still open: the type could then come from the open
    // document.
    ASSERT_FALSE(PdocFromPath(path.c_str()));
    iprojCurrent = iproj;
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\use.cpp", {"void u()", "{", "  gx.m = 1;", "}"});
    ASSERT_TRUE(pdoc);
    std::vector<int> steps;
    // The first pass has to read the type from the closed file, the second must find it in the
    // cache; nothing is emptied between them.
    for (int pass = 0; pass < 2; ++pass) {
        int c0 = CTluResolutions();
        EXPECT_EQ(One(RefAt(pdoc.get(), 2, "m =")), "S.m") << pass;
        steps.push_back(CTluResolutions() - c0);
    }
    EXPECT_GT(steps[0], 0);
    EXPECT_EQ(steps[1], 0) << "the second lookup takes x's type from the cache";
    EXPECT_EQ(CMemberTypeCacheEntries(), 1);
    EXPECT_FALSE(PdocFromPath(path.c_str())) << "the file read for the type is closed again";
}


// The types in a closed header of the project, the variables in the open file or in the header:
// members through typedefs of another name, named or anonymous, in C and C++.
TEST_F(TluClosedFile, MembersThroughTypedefsInAClosedHeader)
{
    for (int ilang : {1, ilangCpp}) {
        SCOPED_TRACE(ilang);
        const std::string ext = ilang == 1 ? ".c" : ".cpp";
        SetDocTypeFor(ilang, ("*" + ext).c_str());
        MemberTypeCacheFree();
        MissingCacheFree();
        std::string path = dir.Make("types" + ext, "struct Point {\r\n  int x;\r\n  int y;\r\n};\r\n"
                                                   "typedef struct Point Point_t;\r\n"
                                                   "typedef struct { int w; } Anon_t;\r\n"
                                                   "typedef Point_t Again_t;\r\n"
                                                   "Anon_t gla;\r\n");
        // The project's name takes in the language ("tdc", "tdcpp"), so the second pass gets a
        // project and a data directory of its own.
        int32_t iproj = IprojWithMergedFile(("td" + ext.substr(1)), path);
        ASSERT_GE(iproj, 0);
        iprojCurrent = iproj;
        DocPtr pdoc = PdocParsed(ilang, ("C:\\fix\\use" + ext).c_str(),
                                 {"void u(Point_t* pp)",   // 0
                                  "{",                     // 1
                                  "  Anon_t la;",          // 2
                                  "  Again_t ag;",         // 3
                                  "  pp->x = 1;",          // 4
                                  "  la.w = 2;",           // 5
                                  "  ag.y = 3;",           // 6
                                  "  gla.w = 4;",          // 7
                                  "}"});
        ASSERT_TRUE(pdoc);
        // pp, la and ag are declared in the open file and gla in the header, so the lookup crosses
        // to the closed file for the type alone or for the variable as well.
        ExpectMembersAt(pdoc.get(), {{4, "x =", "Point.x"},
                                     {5, "w =", "{anonAnon_t}.w"},
                                     {6, "y =", "Point.y"},
                                     {7, "w =", "{anonAnon_t}.w"}});
        EXPECT_FALSE(PdocFromPath(path.c_str())) << "the header read for the types is closed again";
        // The document goes first, then the current project is unset, then the project is closed,
        // so that nothing is left naming a project that is gone.
        pdoc.reset();
        iprojCurrent = -1;
        ProjClose(iproj, false);
    }
}

// Members reached through a qualifier ("->", "." and "this->") are looked up in the class and
// then its bases, breadth first (Side's v before Root's), with the classes in a header of the
// project that is closed, open, or open with its list loaded from the records.
TEST_F(TluClosedFile, BaseMembersThroughAQualifier)
{
    std::string path = dir.Make("shapes.h", "class Root {\r\npublic:\r\n  int rid;\r\n  int v;\r\n};\r\n"
                                            "class Base : public Root {\r\npublic:\r\n  int id;\r\n};\r\n"
                                            "class Side {\r\npublic:\r\n  int v;\r\n};\r\n"
                                            "class Derived : public Base, public Side {\r\npublic:\r\n"
                                            "  int own;\r\n  int get();\r\n};\r\n");
    // The header itself is the project's file here, so ".h" needs a language too.
    SetDocTypeFor(ilangCpp, "*.cpp;*.h");
    int32_t iproj = IprojWithMergedFile("bc", path);
    ASSERT_GE(iproj, 0);
    iprojCurrent = iproj;
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\use.cpp",
                             {"int Derived::get() { return this->id + id + this->rid; }",   // 0
                              "void u(Derived* pc)",                                         // 1
                              "{",                                                           // 2
                              "  Derived c;",                                                // 3
                              "  pc->id = 1;",                                               // 4
                              "  c.id = 2;",                                                 // 5
                              "  pc->own = 3;",                                              // 6
                              "  c.rid = 4;",                                                // 7
                              "  pc->v = 5;",                                                // 8
                              "  c.none = 6;",                                               // 9
                              "}"});
    ASSERT_TRUE(pdoc);
    // The three states supply the same classes in different ways: from the project's records, from
    // a parse of the open header, and from a symbol list loaded out of the records.
    for (const char* szHeader : {"closed", "open", "open from records"}) {
        SCOPED_TRACE(szHeader);
        // Without this the second and third state could be answered by what the first one left
        // behind.
        MemberTypeCacheFree();
        MissingCacheFree();
        SdbcFlushLookupCaches();
        ASSERT_FALSE(PdocFromPath(path.c_str()));
        if (strcmp(szHeader, "closed") != 0) {
            Doc* pdocHeader = PdocOpen(path.c_str(), iproj, false);
            ASSERT_TRUE(pdocHeader);
            if (strcmp(szHeader, "open") == 0) {
                ASSERT_TRUE(FUpdateDocSymbols(pdocHeader, false));
            } else {
                ASSERT_TRUE(FLoadDocSymbolsFromProject(pdocHeader, 1000));
            }
        }
        // From Derived the search takes Base and Side, then Root, so v is Side's although Root is
        // reached through the base named first. The text "id +" finds the id after "this->", and
        // "id + this" the bare one.
        ExpectMembersAt(pdoc.get(), {{0, "id +", "Base.id"},
                                     {0, "id + this", "Base.id"},
                                     {0, "rid", "Root.rid"},
                                     {4, "id", "Base.id"},
                                     {5, "id", "Base.id"},
                                     {6, "own", "Derived.own"},
                                     {7, "rid", "Root.rid"},
                                     {8, "v =", "Side.v"},
                                     {9, "none", ""}});
        // Lookups keep what they opened: each case starts from the header as it says.
        while (Doc* p = PdocFromPath(path.c_str()))
            DocFree(p, false);
    }
    pdoc.reset();
    iprojCurrent = -1;
    ProjClose(iproj, false);
}

// A member declared with an attribute macro after it ("versions_ GUARDED_BY(mutex_)") in a
// closed header: used in a method, its type's members are found through it.
TEST_F(TluClosedFile, MembersDeclaredWithAttributeMacros)
{
    // The macros after versions_, n_ and LogAndApply look like calls or parameter lists. A parser
    // that took GUARDED_BY for the declared name would lose the member, and with it the way to
    // VersionSet.
    std::string path = dir.Make("db.h", "class VersionSet {\r\n public:\r\n"
                                        "  int LogAndApply(int e) EXCLUSIVE_LOCKS_REQUIRED(mu);\r\n};\r\n"
                                        "class DBImpl {\r\n  void Go();\r\n"
                                        "  VersionSet* const versions_ GUARDED_BY(mutex_);\r\n"
                                        "  int n_ GUARDED_BY(mutex_);\r\n};\r\n");
    SetDocTypeFor(ilangCpp, "*.cpp;*.h");
    int32_t iproj = IprojWithMergedFile("am", path);
    ASSERT_GE(iproj, 0);
    iprojCurrent = iproj;
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\db.cpp",
                             {"void DBImpl::Go()", "{", "  versions_->LogAndApply(n_);", "}"});
    ASSERT_TRUE(pdoc);
    // versions_ is found as a member of the class whose method uses it, its type then leads to
    // LogAndApply, and n_ shows that a plain int member with a macro is read the same way.
    ExpectMembersAt(pdoc.get(), {{2, "versions_", "DBImpl.versions_"},
                                 {2, "LogAndApply", "VersionSet.LogAndApply"},
                                 {2, "n_", "DBImpl.n_"}});
    pdoc.reset();
    iprojCurrent = -1;
    ProjClose(iproj, false);
}

}  // namespace
