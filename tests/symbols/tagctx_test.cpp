// tagctx_test.cpp: context lookup on small C++, Java and C# documents: qualifiers, this and super,
// imports and the language fall-backs, constants standing for functions, the nesting guard, the
// scope walk with base lists, the choice among several locations and directive names.
#include <gtest/gtest.h>
#include "dlgsteps.h"
#include "hangguard.h"
#include "display/swmdi.h"
#include "doc/doclang.h"
#include "doc/mrklink.h"
#include "doc/sel.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "project/project.h"
#include "shell/config.h"
#include "symbols/lookup.h"
#include "symbols/scopewalk.h"
#include "symbols/srl.h"
#include "symbols/syminfo.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/taglocal.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/tll.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/listbox.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include "docfixture.h"
#include "parseddoc.h"
#include "projfixture.h"
#include "testutil.h"
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ilangCpp = 3, ilangJava = 7, ilangCs = 14;

// The reference at the first occurrence of szAt (at its ichOff-th byte) in line ln.
TagRef RefAt(Doc* pdoc, int32_t ln, const char* szAt, int ichOff = 0)
{
    TagRef ref;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    std::string line(sln.rgch, sln.cch);
    size_t ich = line.find(szAt);
    EXPECT_NE(ich, std::string::npos) << szAt << " not on line " << ln;
    TagRefFromDocPos(&ref, pdoc, ln, (int32_t)ich + ichOff);
    return ref;
}

std::string Dotted(const TagLoc& loc)
{
    char sz[256];
    strcpy(sz, loc.info.sad.szName);
    SymSepToDots(sz);
    return sz;
}

const std::vector<std::string> linesCpp = {
    "namespace ns {",                       // 0
    "int f(int a);",                        // 1
    "int nsvar;",                           // 2
    "class B { public: int bm; int v; };",  // 3
    "class A : public B {",                 // 4
    "public:",                              // 5
    "  int m;",                             // 6
    "  class C { public: int n; };",        // 7
    "  void g()",                           // 8
    "  {",                                  // 9
    "    int loc = 0;",                     // 10
    "    this->m = 1;",                     // 11
    "    bm = nsvar + m;",                  // 12
    "    auto l = [&]() {",                 // 13
    "      return loc;",                    // 14
    "    };",                               // 15
    "    auto k = []() {",                  // 16
    "      return loc;",                    // 17
    "    };",                               // 18
    "  }",                                  // 19
    "};",                                   // 20
    "class X : public B { public: int v; };",    // 21
    "class Y : public X { void h() { v = 1; } };",  // 22
    "}",                                    // 23
    "void user()",                          // 24
    "{",                                    // 25
    "  ns::f(1);",                          // 26
    "  ns::A::C::n = 0;",                   // 27
    "  K1();",                              // 28
    "  C1();",                              // 29
    "}",                                    // 30
    "#define K1 K2",                        // 31
    "#define K2 K3",                        // 32
    "#define K3 K4",                        // 33
    "#define K4 K5",                        // 34
    "#define K5 realf",                     // 35
    "#define C1 C2",                        // 36
    "#define C2 C3",                        // 37
    "#define C3 C4",                        // 38
    "#define C4 C5",                        // 39
    "#define C5 C6",                        // 40
    "#define C6 realg",                     // 41
    "int realf();",                         // 42
    "int realg();",                         // 43
};

class TagCtxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetConfigurationDefaults();
        MissingCacheFree();
        MemberTypeCacheFree();
        ClearInterrupt();
        fLookupCaching = true;
        ParseOpts() = ParsingOptions{};
        ParseOpts().fIgnorePackages = 0;   // the cases were written with Java packages kept
    }
    void TearDown() override
    {
        ResetConfigurationDefaults();
        ParseOpts() = ParsingOptions{};
        MissingCacheFree();
        MemberTypeCacheFree();
        SetLocalsParser(nullptr);
        ClearInterrupt();
        fLookupCaching = true;
        EXPECT_EQ(CLookupNesting(), 0);
        EXPECT_FALSE(FImportSearchActive());
    }
    // The one location of a quiet lookup of the reference, "" when none.
    static std::string One(TagRef ref, uint32_t grf = grfLookupSymbols | grfLookupQuiet, TagLoc* plocOut = nullptr)
    {
        TagLoc loc;
        if (!FTagRefLookupOne(&ref, grf, &loc))
            return "";
        if (plocOut)
            *plocOut = loc;
        return Dotted(loc);
    }
};

// ---- Qualifiers, this and super, imports and the fall-backs ----

TEST_F(TagCtxTest, CppQualifiersThisAndConstants)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\a.cpp", linesCpp);
    ASSERT_TRUE(pdoc);
    struct Case {
        int32_t ln;
        const char* szAt;
        int ichOff;
        const char* szWant;   // "" nothing
    } rgcase[] = {
        {26, "f(", 0, "ns.f"},
        {27, "n =", 0, "ns.A.C.n"},
        {11, "m =", 0, "ns.A.m"},
        {28, "K1", 0, "realf"},   // five constants, then the function
        {29, "C1", 0, "C1"},      // six: the chain stops after five steps
    };
    for (const Case& c : rgcase) {
        TagRef ref = RefAt(pdoc.get(), c.ln, c.szAt, c.ichOff);
        EXPECT_EQ(One(ref), c.szWant) << c.ln << " " << c.szAt;
    }
}

TEST_F(TagCtxTest, IgnoredStdLevelOnlyForStd)
{
    ParseOpts().fIgnoreNamespaces = 1;
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\std.cpp",
                             {"namespace std { class vector { }; }", "namespace stdext { int x; }",
                              "void u() { std::vector v; stdext::x = 1; }"});
    ASSERT_TRUE(pdoc);
    EXPECT_EQ(One(RefAt(pdoc.get(), 2, "vector v")), "vector");
    EXPECT_EQ(One(RefAt(pdoc.get(), 2, "x =")), "");
    ParseOpts().fIgnoreNamespaces = 0;
    EXPECT_EQ(One(RefAt(pdoc.get(), 2, "vector v")), "") << "std:: kept without the option";
}

TEST_F(TagCtxTest, JavaSuperImportsAndJavaLang)
{
    DocPtr pdocList = PdocParsed(ilangJava, "C:\\fix\\List.java", {"package java.util;", "public interface List { }"});
    DocPtr pdocString = PdocParsed(ilangJava, "C:\\fix\\String.java", {"package java.lang;", "public class String { }"});
    DocPtr pdoc = PdocParsed(ilangJava, "C:\\fix\\D.java",
                             {"import java.util.List;", "class Base { int bm; }", "class D extends Base {",
                              "  void h() { super.bm = 1; List x; String s; }", "}"});
    ASSERT_TRUE(pdoc && pdocList && pdocString);
    EXPECT_EQ(One(RefAt(pdoc.get(), 3, "super")), "Base");
    EXPECT_EQ(One(RefAt(pdoc.get(), 3, "bm")), "Base.bm");
    EXPECT_EQ(One(RefAt(pdoc.get(), 3, "List")), "java.util.List");
    EXPECT_EQ(One(RefAt(pdoc.get(), 3, "String")), "java.lang.String");
}

TEST_F(TagCtxTest, CsAliasAndConstructorByClassName)
{
    DocPtr pdocSys = PdocParsed(ilangCs, "C:\\fix\\sys.cs", {"namespace System {", "struct Int32 { }", "}"});
    DocPtr pdoc = PdocParsed(ilangCs, "C:\\fix\\p.cs",
                             {"namespace N {", "class Foo {", "  public Foo() {}", "  void M() { int y = 0; Foo(); }", "}",
                              "}"});
    ASSERT_TRUE(pdoc && pdocSys);
    EXPECT_EQ(One(RefAt(pdoc.get(), 3, "int")), "System.Int32");
    CsTypeMappingOption = false;
    EXPECT_EQ(One(RefAt(pdoc.get(), 3, "int")), "");
    CsTypeMappingOption = true;
    TagLoc loc;
    EXPECT_EQ(One(RefAt(pdoc.get(), 3, "Foo()"), grfLookupSymbols | grfLookupQuiet, &loc), "N.Foo.Foo");
    EXPECT_EQ(loc.info.tt, ttMemberFunction);
}

// ---- Nesting ----

// Each body parsed on demand looks up a name from inside the next body: lookups nest one deeper
// per body.
struct NestProbe {
    Doc* pdoc;
    int cBodies;
    bool fInterruptAt3;
    std::vector<int> nestings;
    std::vector<bool> results;
} *pprobe;

bool FNestingLocals(Doc* pdoc, Tgl* ptgl, int i, bool fInterruptible)
{
    int n = CLookupNesting();
    pprobe->nestings.push_back(n);
    if (pprobe->fInterruptAt3 && n == 3)
        SetInterrupt();
    if (n < pprobe->cBodies) {
        // The body of function n + 1 holds "gv" on line 2 n + 2.
        TagRef ref;
        TagRefFromDocPos(&ref, pdoc, 2 * n + 2, 4);
        TagLoc loc;
        bool f = FTagRefLookupOne(&ref, grfLookupSymbols | grfLookupQuiet | (fInterruptible ? grfLookupInterruptible : 0),
                                  &loc);
        pprobe->results.push_back(f);
    }
    return FLangParseLocals(pdoc->ilang, ptgl, i, fInterruptible);
}

TEST_F(TagCtxTest, EightNestedLookupsAndNoMore)
{
    std::vector<std::string> lines = {"int gv;"};
    for (int i = 1; i <= 10; ++i) {
        lines.push_back("void f" + std::to_string(i) + "() {");
        lines.push_back("    gv = " + std::to_string(i) + "; }");
    }
    for (bool fInterrupt : {false, true}) {
        DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\nest.cpp", lines);
        ASSERT_TRUE(pdoc);
        for (int i = 0; i < CTgle(pdoc->tgl); ++i) {   // as if read from records: no bodies yet
            FreeTgl(PtgleAt(pdoc->tgl, i)->child);
            PtgleAt(pdoc->tgl, i)->child = nullptr;
        }
        LookupPrefs().ParseBeforeLookup = 1;
        NestProbe probe{pdoc.get(), 10, fInterrupt, {}, {}};
        pprobe = &probe;
        SetLocalsParser(FNestingLocals);
        TagRef ref;
        TagRefFromDocPos(&ref, pdoc.get(), 2, 4);
        TagLoc loc;
        bool f = FTagRefLookupOne(&ref, grfLookupSymbols | grfLookupQuiet | (fInterrupt ? grfLookupInterruptible : 0), &loc);
        SetLocalsParser(nullptr);
        EXPECT_EQ(CLookupNesting(), 0);
        EXPECT_FALSE(FImportSearchActive());
        if (fInterrupt) {
            EXPECT_FALSE(f);
            ClearInterrupt();
            continue;
        }
        EXPECT_TRUE(f);
        // Bodies were parsed at nestings 1 to 8; the lookups started there reached 2 to 8, and
        // the one started at the eighth level failed at once (results come deepest first).
        ASSERT_EQ(probe.nestings, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(probe.results, (std::vector<bool>{false, true, true, true, true, true, true, true}));
    }
}

// ---- The scope walk ----

TEST_F(TagCtxTest, ScopeWalkFindsMembersThroughBasesAndEnclosingLevels)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\a.cpp", linesCpp);
    ASSERT_TRUE(pdoc);
    // On its own declaration: that declaration first, marked.
    TagLoc loc;
    EXPECT_EQ(One(RefAt(pdoc.get(), 6, "m;"), grfLookupSymbols | grfLookupQuiet, &loc), "ns.A.m");
    EXPECT_TRUE(loc.grf & fLocAtRef);
    struct Case {
        int32_t ln;
        const char* szAt;
        const char* szWant;
    } rgcase[] = {
        {12, "m;", "ns.A.m"},          // in its class
        {12, "bm", "ns.B.bm"},         // only in a base
        {12, "nsvar", "ns.nsvar"},     // the class's enclosing namespace
        {14, "loc", "ns.A.g.loc"},     // [&]: the function's locals
        {17, "loc", ""},               // no default capture: not seen
    };
    for (const Case& c : rgcase)
        EXPECT_EQ(One(RefAt(pdoc.get(), c.ln, c.szAt)), c.szWant) << c.ln << " " << c.szAt;
    // A direct base's member ends the search: X's v, never B's.
    TagRef ref = RefAt(pdoc.get(), 22, "v =");
    Tll* ptll = nullptr;
    ASSERT_TRUE(FTagRefLookup(&ref, grfLookupSymbols | grfLookupQuiet, &ptll));
    ASSERT_EQ(CTll(ptll), 1);
    EXPECT_EQ(Dotted(*PlocAt(ptll, 0)), "ns.X.v");
    FreeTll(ptll);
}

// Methods defined outside their class hang under a hidden entry of their qualifier: their
// bodies are scopes all the same, "this" is the class the qualifier names, and members are found
// in that class, its bases and its enclosing levels.
TEST_F(TagCtxTest, ScopeWalkInMethodsDefinedOutsideTheirClass)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\ooc.cpp",
                             {"namespace ns { int nsvar; }",                           // 0
                              "class B { public: int bm; };",                          // 1
                              "class D : public B {",                                  // 2
                              "public:",                                               // 3
                              "  int dm;",                                             // 4
                              "  void g();",                                           // 5
                              "};",                                                    // 6
                              "void D::g()",                                           // 7
                              "{",                                                     // 8
                              "  int loc = 0;",                                        // 9
                              "  bm = dm + loc;",                                      // 10
                              "  this->bm = this->dm;",                                // 11
                              "}",                                                     // 12
                              "namespace ns { class E : public D { int em; void h(); }; }",   // 13
                              "void ns::E::h() { em = nsvar + bm + this->bm; }",       // 14
                              "void Q::k() { this->qm = 0; }",                         // 15
                              "void Q2::k()",                                          // 16
                              "{ this->qm = 0; }"});                                   // 17
    ASSERT_TRUE(pdoc);
    struct Case {
        int32_t ln;
        const char* szAt;
        const char* szWant;
    } rgcase[] = {
        {10, "bm", "B.bm"},          // only in a base
        {10, "dm", "D.dm"},          // in the class
        {10, "loc", "D.g.loc"},      // a local of the method
        {11, "this", "D"},           // the class, not its qualifier's entry
        {11, "bm", "B.bm"},          // this->bm: through the class's base list
        {11, "dm;", "D.dm"},
        {14, "em", "ns.E.em"},
        {14, "nsvar", "ns.nsvar"},   // the class's enclosing namespace
        {14, "bm +", "B.bm"},        // a base's base
        {14, "bm;", "B.bm"},
        {15, "this", "Q"},           // no class Q anywhere: its qualifier's entry stands for it
        {17, "this", "Q2"},          // on several lines alike
    };
    for (bool fCaching : {true, false}) {
        fLookupCaching = fCaching;
        for (const Case& c : rgcase)
            EXPECT_EQ(One(RefAt(pdoc.get(), c.ln, c.szAt)), c.szWant) << c.ln << " " << c.szAt << " " << fCaching;
    }
    TagLoc loc;
    ASSERT_EQ(One(RefAt(pdoc.get(), 11, "this"), grfLookupSymbols | grfLookupQuiet, &loc), "D");
    EXPECT_EQ(loc.info.tt, ttClass);
    EXPECT_EQ(loc.info.lnFirst, 2);
}

// A base that names no class is dropped from the list; the bases of the one before it, appended
// behind it meanwhile, are still searched, and a global of the member's name is not taken instead.
TEST_F(TagCtxTest, AMissingBaseLeavesTheOtherBasesSearched)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\gone.cpp",
                             {"int cm;", "class C { public: int cm; };", "class B : public C { };",
                              "class D : public Zq, public B { public: void g() { cm = 1; this->cm = 2; } };"});
    ASSERT_TRUE(pdoc);
    for (bool fCaching : {true, false}) {
        fLookupCaching = fCaching;
        EXPECT_EQ(One(RefAt(pdoc.get(), 3, "cm = 1")), "C.cm") << fCaching;
        EXPECT_EQ(One(RefAt(pdoc.get(), 3, "cm = 2")), "C.cm") << fCaching;
    }
}

// Random class hierarchies (bases that repeat, loop back, name no class; members here and
// there; a global of the member's name; the method in its class, outside it, on one line) against
// a plain model: the member comes from the first breadth-first level of bases that declares it.
struct RandomHierarchy {
    std::vector<std::string> lines;
    int32_t lnRef = 0;
    std::string at;
    std::vector<std::string> want;   // any one of them; "" none
    std::string text;
};

RandomHierarchy MakeRandomHierarchy(std::mt19937& rng)
{
    RandomHierarchy h;
    const int n = 2 + (int)(rng() % 6);
    std::vector<std::vector<int>> bases(n);
    std::vector<std::vector<bool>> members(n, std::vector<bool>(4));
    for (int i = 0; i < n; ++i) {
        for (int k = (int)(rng() % 4); k > 0; --k)
            bases[i].push_back((int)(rng() % (n + 2)));   // n and n + 1 name no class
        for (int k = (int)(rng() % 3); k > 0; --k)
            members[i][rng() % 4] = true;
    }
    const int m = (int)(rng() % 4);
    const bool fGlobal = rng() % 2;
    const int style = (int)(rng() % 3);   // in the class, outside it, outside on one line
    const bool fThis = rng() % 2;
    auto name = [&](int i) { return (i < n ? "C" : "Z") + std::to_string(i); };
    const std::string member = "m" + std::to_string(m);
    const std::string use = (fThis ? "this->" : "") + member + " = 0;";
    if (fGlobal)
        h.lines.push_back("int " + member + ";");
    for (int i = 0; i < n; ++i) {
        std::string s = "class " + name(i);
        for (size_t k = 0; k < bases[i].size(); ++k)
            s += (k ? ", public " : " : public ") + name(bases[i][k]);
        s += " { public:";
        for (int j = 0; j < 4; ++j)
            if (members[i][j])
                s += " int m" + std::to_string(j) + ";";
        if (i == 0 && style == 0) {
            h.lines.push_back(s + " void g() {");
            h.lnRef = (int32_t)h.lines.size();
            h.lines.push_back("  " + use);
            h.lines.push_back("} };");
            continue;
        }
        h.lines.push_back(s + (i == 0 ? " void g(); };" : " };"));
    }
    if (style == 1) {
        h.lines.push_back("void C0::g()");
        h.lines.push_back("{");
        h.lnRef = (int32_t)h.lines.size();
        h.lines.push_back("  " + use);
        h.lines.push_back("}");
    } else if (style == 2) {
        h.lnRef = (int32_t)h.lines.size();
        h.lines.push_back("void C0::g() { " + use + " }");
    }
    h.at = member + " =";
    std::vector<bool> seen(n);
    seen[0] = true;
    for (std::vector<int> level = {0}; !level.empty() && h.want.empty();) {
        std::vector<int> next;
        for (int c : level) {
            if (members[c][m])
                h.want.push_back("C" + std::to_string(c) + "." + member);
            for (int b : bases[c])
                if (b < n && !seen[b]) {
                    seen[b] = true;
                    next.push_back(b);
                }
        }
        level = next;
    }
    if (h.want.empty())
        h.want.push_back(fGlobal && !fThis ? member : "");
    for (const std::string& line : h.lines)
        h.text += line + "\n";
    return h;
}

bool FWanted(const RandomHierarchy& h, const std::string& got)
{
    return std::find(h.want.begin(), h.want.end(), got) != h.want.end();
}

TEST_F(TagCtxTest, ScopeWalkFollowsBasesBreadthFirstOnRandomHierarchies)
{
    std::mt19937 rng(12345);
    HangGuard guard("random hierarchies");
    for (int iter = 0; iter < 200; ++iter) {
        RandomHierarchy h = MakeRandomHierarchy(rng);
        fLookupCaching = rng() % 2;
        DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\hier.cpp", h.lines);
        ASSERT_TRUE(pdoc);
        std::string got = One(RefAt(pdoc.get(), h.lnRef, h.at.c_str()));
        ASSERT_TRUE(FWanted(h, got)) << "got \"" << got << "\", want \"" << h.want[0] << "\"\n" << h.text;
        MissingCacheFree();
    }
}

// Every allocation of such a lookup fails in turn: the lookup finds the member or fails; a scope
// passed over for want of memory never lets an outer declaration
// (the global of the member's name) or a deeper base's member pass for the answer.
TEST_F(TagCtxTest, ScopeWalkShortOfMemoryFailsRatherThanAnswerWrongly)
{
    std::mt19937 rng(777);
    HangGuard guard("random hierarchies short of memory");
    for (int iter = 0; iter < 25; ++iter) {
        RandomHierarchy h = MakeRandomHierarchy(rng);
        DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\hierf.cpp", h.lines);
        ASSERT_TRUE(pdoc);
        fLookupCaching = rng() % 2;
        for (int n = 0;; ++n) {
            ASSERT_LT(n, 5000) << "the lookup never ran to its end";
            MissingCacheFree();
            MemberTypeCacheFree();
            SdbcFlushLookupCaches();
            for (int i = 0; i < CTgle(pdoc->tgl); ++i) {   // base lists built again each time
                FreeSrl(PtgleAt(pdoc->tgl, i)->srl);
                PtgleAt(pdoc->tgl, i)->srl = nullptr;
            }
            const int32_t cFailuresBefore = CHeapFailures();
            TagRef ref = RefAt(pdoc.get(), h.lnRef, h.at.c_str());
            TagLoc loc;
            SetHeapFailCountdown(n, 2);
            bool fOk = FTagRefLookupOne(&ref, grfLookupSymbols | grfLookupQuiet, &loc);
            SetHeapFailCountdown(0, 0);
            const bool fHit = CHeapFailures() != cFailuresBefore;
            if (fOk)
                ASSERT_TRUE(FWanted(h, Dotted(loc))) << n << ": got \"" << Dotted(loc) << "\"\n" << h.text;
            else
                ASSERT_TRUE(FWanted(h, "") || fHit) << n << "\n" << h.text;
            EXPECT_EQ(CLookupNesting(), 0);
            ErcClear();
            if (!fHit)
                break;
        }
    }
}

TEST_F(TagCtxTest, BaseListsStayOnlyWhileCaching)
{
    for (bool fCaching : {true, false}) {
        DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\a.cpp", linesCpp);
        ASSERT_TRUE(pdoc);
        fLookupCaching = fCaching;
        EXPECT_EQ(One(RefAt(pdoc.get(), 12, "bm")), "ns.B.bm");
        int iNs = -1, iA = -1;
        ASSERT_TRUE(FTglFindName(pdoc->tgl, "ns", 0, &iNs));
        Tgl* ptglNs = PtgleAt(pdoc->tgl, iNs)->child;
        ASSERT_TRUE(FTglFindName(ptglNs, "A", 0, &iA));
        EXPECT_EQ(PtgleAt(ptglNs, iA)->srl != nullptr, fCaching);
    }
}

// The remembered types of variables go with the other lookup caches: after a flush a changed
// declaration is read again, and freeing the caches leaves none.
TEST_F(TagCtxTest, MemberTypesGoWithTheLookupCaches)
{
    SadInfo info;
    ClearSadInfo(&info);
    snprintf(info.sad.szName, sizeof info.sad.szName, "K1");
    info.tt = ttClass;
    for (void (*pfnRelease)() : {&SdbcFlushLookupCaches, &SdbcFreeLookupCaches}) {
        MemberTypeCacheAdd("obj", &info);
        SadInfo got;
        ASSERT_TRUE(FMemberTypeCached("obj", &got));
        EXPECT_STREQ(got.sad.szName, "K1");
        pfnRelease();
        EXPECT_EQ(CMemberTypeCacheEntries(), 0);
        EXPECT_FALSE(FMemberTypeCached("obj", &got));
    }
}

// Every allocation of a member lookup through a parameter's declared type fails in turn: the
// lookup finds the member or fails with "Low Memory" pending, and caches no miss, since the
// member is there. A qualifier that failed for memory once sent the lookup on to the joined
// name "b.helper", whose miss was then remembered.
TEST_F(TagCtxTest, MemberLookupShortOfMemoryCachesNoMiss)
{
    DocPtr pdoc = PdocParsed(1, "C:\\fix\\box.c",
                             {"struct box { int helper; };", "int peek(struct box* b) { return b->helper; }"});
    ASSERT_TRUE(pdoc);
    ASSERT_EQ(One(RefAt(pdoc.get(), 1, "helper")), "box.helper");
    MissingCacheFree();
    MemberTypeCacheFree();
    int cFailed = 0;
    for (int n = 0;; ++n) {
        ASSERT_LT(n, 5000) << "the lookup never ran to its end";
        const int32_t cFailuresBefore = CHeapFailures();
        TagRef ref = RefAt(pdoc.get(), 1, "helper");
        TagLoc loc;
        SetHeapFailCountdown(n, 2);
        bool fOk = FTagRefLookupOne(&ref, grfLookupSymbols | grfLookupQuiet, &loc);
        SetHeapFailCountdown(0, 0);
        const bool fHit = CHeapFailures() != cFailuresBefore;
        if (fOk)
            EXPECT_EQ(Dotted(loc), "box.helper") << n;
        else
            EXPECT_TRUE(fHit && FErcLowMemory()) << n;
        EXPECT_EQ(CMissingCacheEntries(), 0) << n;
        ErcClear();
        MissingCacheFree();
        MemberTypeCacheFree();
        if (!fHit)
            break;
        cFailed += !fOk;
    }
    EXPECT_GT(cFailed, 0);
}

// Base lists that lead back to their own class: each base is searched once and the walk ends.
TEST_F(TagCtxTest, CyclicBaseListsEnd)
{
    for (bool fCaching : {false, true}) {
        DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\cyc.cpp",
                                 {"class A : B { int am; };", "class B : A { int bm; };",
                                  "struct D : D, A, B { int m; void f() { am = bm + nowhere; } };"});
        ASSERT_TRUE(pdoc);
        fLookupCaching = fCaching;
        HangGuard guard(fCaching ? "cyclic bases, caching" : "cyclic bases");
        EXPECT_EQ(One(RefAt(pdoc.get(), 2, "am =")), "A.am") << fCaching;
        EXPECT_EQ(One(RefAt(pdoc.get(), 2, "bm +")), "B.bm") << fCaching;
        EXPECT_EQ(One(RefAt(pdoc.get(), 2, "nowhere")), "") << fCaching;
    }
}

// Classes nested deep whose bases repeat and lead back to each other: each base is resolved
// once, not again by every lookup that resolves an enclosing class's bases.
TEST_F(TagCtxTest, DeeplyNestedBaseListsEnd)
{
    static const char* const rgLevel[][2] = {{"A", "Z"}, {"C", "B"}, {"D", "D"}, {"D", "D"}, {"B", "A"},
                                             {"D", "C"}, {"B", "A"}, {"C", "C"}, {"A", "C"}, {"C", "D"},
                                             {"A", "A"}, {"D", "D"}, {"A", "A"}, {"D", "D"}};
    std::string open, close;
    for (const auto& level : rgLevel) {
        open += std::string("class ") + level[0] + " : " + level[1] + " { ";
        close += "};";
    }
    const std::string missing(79, 'q');
    for (bool fCaching : {false, true}) {
        DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\deep.cpp",
                                 {"class Z { public: int zm; };", open, "void g() { zm = " + missing + "; }", close});
        ASSERT_TRUE(pdoc);
        fLookupCaching = fCaching;
        HangGuard guard(fCaching ? "deeply nested bases, caching" : "deeply nested bases");
        EXPECT_EQ(One(RefAt(pdoc.get(), 2, missing.c_str())), "") << fCaching;
        EXPECT_EQ(One(RefAt(pdoc.get(), 2, "zm =")), "Z.zm") << fCaching;
        EXPECT_EQ(CLookupNesting(), 0);
    }
}

// A member of a class nested as deep as an address goes has no address of its own: it is not
// found, and the class whose address would be cut to is not found in its place.
TEST_F(TagCtxTest, NoMemberPastTheDeepestAddress)
{
    std::string open, close;
    for (int i = 1; i <= 20; ++i) {
        open += "class L" + std::to_string(i) + " : Z { ";
        close += "};";
    }
    // Methods defined outside: a qualifier as deep as an address names L20; one level deeper it
    // names no class, and is not cut back to L20.
    std::string qual;
    for (int i = 1; i <= 20; ++i)
        qual += "L" + std::to_string(i) + "::";
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\levels.cpp",
                             {"class Z { public: int zm; };", open, "int m; void g() { m = zm + nowhere; }", close,
                              "void " + qual + "k() { zm = 1; }", "void " + qual + "L21::k() { zm = 2; }",
                              "void " + qual + "L21::k2()", "{ zm = 3; }"});
    ASSERT_TRUE(pdoc);
    EXPECT_EQ(One(RefAt(pdoc.get(), 2, "nowhere")), "");
    EXPECT_EQ(One(RefAt(pdoc.get(), 2, "zm +")), "Z.zm");
    EXPECT_EQ(One(RefAt(pdoc.get(), 4, "zm =")), "Z.zm");
    EXPECT_EQ(One(RefAt(pdoc.get(), 5, "zm =")), "");
    EXPECT_EQ(One(RefAt(pdoc.get(), 7, "zm =")), "");   // on several lines alike
}

// ---- The choice ----

struct Recorded {
    std::string caption;
    std::vector<std::string> rows;
};

std::string ItemText(DlgRunState* prs, int key)
{
    char sz[512] = {};
    GetWindowTextUtf8(HwndOfDlgKey(prs, key), sz, sizeof sz);
    return sz;
}

void SelectSecondChoice(DlgRunState* prs)
{
    ::SendMessageW(HwndOfDlgKey(prs, 11), LB_SETCURSEL, 1, 0);
    PressDlgKey(prs, 11, LBN_SELCHANGE);
}

TEST_F(TagCtxTest, SeveralLocationsQuietFirstElseChooser)
{
    ASSERT_TRUE(FStartDlgsWithList());

    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\dup.cpp",
                             {"int dup(int a) { return a; }", "int dup(int a, int b)", "{", "  return a;", "}"});
    ASSERT_TRUE(pdoc);
    TagRef ref;
    InitTagRefAllTypes(&ref, "dup", 0, 0, nullptr, 0, ilangCpp);

    TagLoc loc;
    ASSERT_TRUE(FTagRefLookupOne(&ref, grfLookupSymbols | grfLookupQuiet, &loc));
    EXPECT_TRUE(loc.grf & fLocTakenUnasked);

    for (bool fSelect : {true, false}) {
        Recorded rec;
        std::vector<DlgStep> steps = {
            [&](DlgRunState* prs) {
                rec.caption = ItemText(prs, 10);
                for (int row = 0; row < 2; ++row) {
                    char sz[256] = {};
                    LbNotify n = {};
                    n.code = lbrText;
                    n.id = ::GetDlgCtrlID(HwndOfDlgKey(prs, 11));
                    n.hwnd = HwndOfDlgKey(prs, 11);
                    n.item = row;
                    n.w[0] = (intptr_t)sz;
                    ::SendMessageW(prs->hwnd, msgLbRequest, lbrText, (LPARAM)&n);
                    rec.rows.push_back(sz);
                }
            },
            SelectSecondChoice,
            [&](DlgRunState* prs) { PressDlgKey(prs, fSelect ? dlgKeyOk : dlgKeyCancel); },
        };
        TagLoc locChosen;
        bool f = RunWithDlgSteps(std::move(steps), [&] { return FTagRefLookupOne(&ref, grfLookupSymbols, &locChosen); });
        EXPECT_EQ(rec.caption, "dup - 2 locations");
        ASSERT_EQ(rec.rows.size(), 2u);
        EXPECT_EQ(rec.rows[0], "1 dup - Function in C:\\fix\\dup.cpp at line 1");
        EXPECT_EQ(rec.rows[1], "2 dup - Function in C:\\fix\\dup.cpp at line 2 (4 lines)");
        if (fSelect) {
            ASSERT_TRUE(f);
            Tll* ptll = nullptr;
            ASSERT_TRUE(FTagRefLookup(&ref, grfLookupSymbols | grfLookupQuiet, &ptll));
            EXPECT_TRUE(TagLocEqual(&locChosen, PlocAt(ptll, 1)));
            FreeTll(ptll);
        } else {
            EXPECT_FALSE(f);
            EXPECT_TRUE(locChosen.grf & fLocCancelled);
        }
    }
}

// "Info..." on a row of the chooser shows that location in "Symbol Info"; its Jump takes the
// row, its Close goes back to the choice.
TEST_F(TagCtxTest, ChooserRowsOpenSymbolInfo)
{
    ASSERT_TRUE(FStartDlgsWithList());
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\dupi.cpp",
                             {"int dup(int a) { return a; }", "int dup(int a, int b)", "{", "  return a;", "}"});
    ASSERT_TRUE(pdoc);
    TagRef ref;
    InitTagRefAllTypes(&ref, "dup", 0, 0, nullptr, 0, ilangCpp);
    for (bool fJump : {true, false}) {
        struct Seen {
            std::string title, description, declaration;
            bool fChecked = true, fCheckEnabled = false, fRefsEnabled = true;
        } seen;
        std::vector<DlgStep> steps = {
            SelectSecondChoice,
            [&](DlgRunState* prs) { PressDlgKey(prs, 15); },   // runs the information dialog
            [&](DlgRunState* prs) {
                char sz[256] = {};
                GetWindowTextUtf8(prs->hwnd, sz, sizeof sz);
                seen.title = sz;
                seen.description = ItemText(prs, 10);
                seen.declaration = ItemText(prs, 11);
                seen.fChecked = DlgGetItemValue(prs, 21) != 0;
                seen.fCheckEnabled = FDlgItemEnabled(prs, 21);
                seen.fRefsEnabled = FDlgItemEnabled(prs, 51);
                PressDlgKey(prs, fJump ? 50 : 2);
            },
        };
        if (!fJump)
            steps.push_back([&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); });
        TagLoc loc;
        bool f = RunWithDlgSteps(std::move(steps), [&] { return FTagRefLookupOne(&ref, grfLookupSymbols, &loc); });
        EXPECT_EQ(seen.title, "Symbol Info");
        EXPECT_EQ(seen.description, "dup - Function in C:\\fix\\dupi.cpp at line 2 (4 lines)");
        EXPECT_EQ(seen.declaration, "int dup(int a, int b)");
        EXPECT_FALSE(seen.fChecked) << "the file is in no window";
        EXPECT_TRUE(seen.fCheckEnabled);
        EXPECT_FALSE(seen.fRefsEnabled) << "no reference search from the chooser";
        EXPECT_EQ(f, fJump);
        if (fJump)
            EXPECT_EQ(loc.info.lnFirst, 1);
        else
            EXPECT_TRUE(loc.grf & fLocCancelled);
    }
}

// The check box asks for the file in a window: the document then stays with the location.
TEST_F(TagCtxTest, SymbolInfoKeepsTheDocumentWhenAskedForAWindow)
{
    DlgInit(::GetModuleHandleW(nullptr));
    ASSERT_TRUE(DlgRegisterClasses(::GetModuleHandleW(nullptr)));
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\info.cpp", {"int answer = 42;"});
    ASSERT_TRUE(pdoc);
    TagRef ref;
    InitTagRefAllTypes(&ref, "answer", 0, 0, nullptr, 0, ilangCpp);
    TagLoc found;
    ASSERT_TRUE(FTagRefLookupOne(&ref, grfLookupSymbols | grfLookupQuiet, &found));
    for (bool fCheck : {true, false}) {
        TagLoc loc;
        CopyTagLoc(&loc, &found);
        bool fEnabledAfter = true;
        std::vector<DlgStep> steps = {
            [&](DlgRunState* prs) {
                if (fCheck) {
                    ::SendMessageW(HwndOfDlgKey(prs, 21), BM_CLICK, 0, 0);
                    fEnabledAfter = FDlgItemEnabled(prs, 21);
                }
            },
            [&](DlgRunState* prs) { PressDlgKey(prs, 51); },   // References: offered here
        };
        int key = RunWithDlgSteps(std::move(steps), [&] { return ShowSymbolInfo(&loc, false, true); });
        EXPECT_EQ(key, 51);
        EXPECT_EQ((loc.grf & fLocKeepDoc) != 0, fCheck);
        EXPECT_EQ(fEnabledAfter, !fCheck);
    }
    // A location whose file cannot be had shows nothing and closes at once.
    TagLoc lost;
    CopyTagLoc(&lost, &found);
    snprintf(lost.info.sad.szPath, sizeof lost.info.sad.szPath, "C:\\fix\\gone\\nothere.cpp");
    lost.doc = nullptr;
    lost.grf |= fLocInterruptible;
    EXPECT_EQ(ShowSymbolInfo(&lost, true, true), 2);
}

TEST_F(TagCtxTest, BareNameNotFoundAlertsUnlessQuiet)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\bare.cpp", {"int here;"});
    ASSERT_TRUE(pdoc);
    SuppressAlerts();
    TagLoc loc;
    EXPECT_TRUE(FLookupSymbolName("here", &loc, grfLookupSymbols));
    int c = CAlertsSuppressedShown();
    EXPECT_FALSE(FLookupSymbolName("nowhere", &loc, grfLookupSymbols));
    EXPECT_EQ(CAlertsSuppressedShown(), c + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(), "Symbol not found: nowhere");
    EXPECT_FALSE(FLookupSymbolName("nowhere", &loc, grfLookupSymbols | grfLookupQuiet));
    EXPECT_EQ(CAlertsSuppressedShown(), c + 1);
    ResumeAlerts();
}

TEST_F(TagCtxTest, DirectiveNamesAreCompleted)
{
    struct Case {
        int lang;
        const char* szTyped;
        std::vector<std::string> want;
    } rgcase[] = {
        {ilangCpp, "in", {"include"}},
        {ilangCpp, "e", {"else", "endif", "end"}},
        {ilangCpp, "x", {}},
        {ilangJava, "in", {}},
    };
    for (const Case& c : rgcase) {
        TagRef ref;
        InitTagRefAllTypes(&ref, c.szTyped, 0, 0, nullptr, 0, c.lang);
        ref.flags &= ~fRefExactName;
        Tll* ptll = nullptr;
        bool f = FTagRefLookupList(&ref, grfLookupSymbols | grfLookupDirectives, &ptll);
        std::vector<std::string> got;
        for (int i = 0; i < CTll(ptll); ++i)
            got.push_back(PlocAt(ptll, i)->info.sad.szName);
        EXPECT_EQ(f, !c.want.empty()) << c.szTyped;
        EXPECT_EQ(got, c.want) << c.szTyped;
        FreeTll(ptll);
    }
}

TEST_F(TagCtxTest, RebuildFailsEveryLookup)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\rb.cpp", {"int here;"});
    ASSERT_TRUE(pdoc);
    TempDir dir;
    TestProject proj(dir.Path(), dir.Path());
    ASSERT_TRUE(proj.FOk());
    int32_t iprojSaved = iprojCurrent;
    iprojCurrent = proj.iproj;
    TagRef ref;
    InitTagRefAllTypes(&ref, "here", 0, 0, nullptr, 0, ilangCpp);
    EXPECT_EQ(One(ref), "here");
    proj.P()->cRebuild = 1;
    EXPECT_EQ(One(ref), "");
    proj.P()->cRebuild = 0;
    iprojCurrent = iprojSaved;
}

}  // namespace

// ---- The thing at a window's selection ----

// A window on the document whose caret stands at the first occurrence of szAt (plus ichOff) on ln.
struct CaretWindow {
    Sw sw = {};
    CaretWindow(Doc* pdoc, int32_t ln, const char* szAt, int ichOff = 0)
    {
        Sln sln;
        DocFetchLine(pdoc, ln, &sln);
        size_t ich = std::string(sln.rgch, sln.cch).find(szAt);
        EXPECT_NE(ich, std::string::npos) << szAt;
        sw.pdoc = pdoc;
        sw.sel.doc = pdoc;
        SelSetPos(&sw.sel, ln, (int32_t)ich + ichOff, ln, (int32_t)ich + ichOff);
        SwAddWindow(&sw);
    }
    ~CaretWindow() { SwRemoveWindow(&sw); }
};

TEST_F(TagCtxTest, LocationFromTheSelection)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\sel.cpp",
                             {"int realf(int a);",                 // 0
                              "int total;",                        // 1
                              "void user()",                       // 2
                              "{",                                 // 3
                              "  realf(missing);",                 // 4
                              "  total = 1; // total here",        // 5
                              "  const char* s = \"a total\";",    // 6
                              "  int n = 42;",                     // 7
                              "}"});
    ASSERT_TRUE(pdoc);
    struct Case {
        int32_t ln;
        const char* szAt;
        int mode;
        bool fForce;
        bool fWant;
        const char* szWant;   // the dotted name of the result
        int ttWant;
    } rgcase[] = {
        {5, "total =", tagselDeclaration, false, true, "total", ttVariable},
        {4, "missing", tagselDeclaration, false, true, "realf", ttPrototype},       // the callName
        {4, "missing", tagselDeclarationOnly, false, true, "missing", ttNotFound},  // no fall-back
        {5, "total here", tagselDeclaration, false, false, "", 0},                 // a comment
        {6, "total\"", tagselDeclaration, false, false, "", 0},                     // a string
        {6, "total\"", tagselDeclaration, true, true, "total", ttVariable},         // forced
        {7, "42", tagselDeclaration, false, false, "", 0},                         // a number
        {7, "int n", tagselDeclaration, false, false, "", 0},                      // a keyword
        {5, "total =", tagselEnclosing, false, true, "user", ttFunction},
    };
    for (const Case& c : rgcase) {
        CaretWindow win(pdoc.get(), c.ln, c.szAt);
        TagRef refLast;
        ClearTagRef(&refLast);
        TagLoc loc;
        ClearTagLoc(&loc);
        bool f = FTagLocFromSwSel(&win.sw, c.mode, false, c.fForce, 0, false, true, &refLast, &loc);
        ASSERT_EQ(f, c.fWant) << c.ln << " " << c.szAt << " mode " << c.mode;
        if (!f)
            continue;
        EXPECT_EQ(Dotted(loc), c.szWant) << c.ln << " " << c.szAt;
        EXPECT_EQ(loc.info.tt, c.ttWant) << c.ln << " " << c.szAt;
        // The same reference again is nothing new.
        TagLoc locAgain;
        EXPECT_FALSE(FTagLocFromSwSel(&win.sw, c.mode, false, c.fForce, 0, false, true, &refLast, &locAgain));
    }
    // A reference in a comment is kept as the last one handled; without the comment test it is looked up.
    CaretWindow win(pdoc.get(), 5, "total here");
    TagRef refLast;
    ClearTagRef(&refLast);
    TagLoc loc;
    EXPECT_FALSE(FTagLocFromSwSel(&win.sw, tagselDeclaration, false, false, 0, false, true, &refLast, &loc));
    EXPECT_STREQ(refLast.szName, "total");
    ClearTagRef(&refLast);
    ASSERT_TRUE(FTagLocFromSwSel(&win.sw, tagselDeclaration, true, false, 0, false, true, &refLast, &loc));
    EXPECT_EQ(Dotted(loc), "total");
}

// In search results the caret's line stands for the symbol around the line its nearest link
// (at or before it) names; a line before any link is read as text.
TEST_F(TagCtxTest, SearchResultLinesGiveTheSymbolAroundTheirTarget)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\sr.cpp",
                             {"int realf(int a);",   // 0
                              "int total;",          // 1
                              "void user()",         // 2
                              "{",                   // 3
                              "  realf(total);",     // 4
                              "}"});
    ASSERT_TRUE(pdoc);
    DocPtr results = PdocFromLines({"realf here", "C:\\fix\\sr.cpp(5): realf(total);", "  more text", "sr.cpp(2)"});
    ASSERT_TRUE(results);
    DocSetPath(results.get(), "Search Results");
    results->flags |= fDocSearchResults;
    ASSERT_TRUE(FInsertSourceLink(results.get(), 1, tmrkLinkSource, "C:\\fix\\sr.cpp", 4));
    ASSERT_TRUE(FInsertSourceLink(results.get(), 3, tmrkLinkSource, "C:\\fix\\sr.cpp", 1));
    struct Case {
        int32_t ln;
        const char* szAt;
        int mode;
        const char* szWant;
        int ttWant;
        int32_t lnWant;   // the location's first line
    } rgcase[] = {
        {1, "realf(", tagselDeclaration, "user", ttFunction, 2},
        {2, "more", tagselDeclaration, "user", ttFunction, 2},   // the link before it
        {2, "more", tagselEnclosing, "user", ttFunction, 2},
        {3, "sr", tagselDeclaration, "C:\\fix\\sr.cpp", ttFile, 1},   // the nearest link; no symbol there
        {0, "realf", tagselDeclaration, "realf", ttPrototype, 0},   // no link yet: the name is looked up
    };
    for (const Case& c : rgcase) {
        CaretWindow win(results.get(), c.ln, c.szAt);
        TagRef refLast;
        ClearTagRef(&refLast);
        TagLoc loc;
        ClearTagLoc(&loc);
        ASSERT_TRUE(FTagLocFromSwSel(&win.sw, c.mode, false, false, 0, false, true, &refLast, &loc)) << c.ln;
        EXPECT_EQ(Dotted(loc), c.szWant) << c.ln;
        EXPECT_EQ(loc.info.tt, c.ttWant) << c.ln;
        EXPECT_EQ(loc.info.lnFirst, c.lnWant) << c.ln;
    }
}

TEST_F(TagCtxTest, QualifiedNameAtTheCaret)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "C:\\fix\\q.cpp", linesCpp);
    ASSERT_TRUE(pdoc);
    struct Case {
        int32_t ln;
        const char* szAt;
        int ichOff;
        bool fWant;
        const char* szWant;
    } rgcase[] = {
        {27, "n =", 0, true, "ns::A::C::n"},
        {27, "C::n", 0, true, "ns::A::C"},      // on a qualifier part
        {26, "f(", 0, true, "ns::f"},
        {12, "nsvar", 0, false, "nsvar"},      // no qualifier to resolve
    };
    for (const Case& c : rgcase) {
        CaretWindow win(pdoc.get(), c.ln, c.szAt, c.ichOff);
        char sz[80] = "stale";
        EXPECT_EQ(GetCurQualifiedSymbolName(sz, false, true), c.fWant) << c.szAt;
        EXPECT_STREQ(sz, c.szWant) << c.szAt;
        EXPECT_TRUE(GetCurQualifiedSymbolName(sz, false, false));
    }
    DocPtr pdocJava = PdocParsed(ilangJava, "C:\\fix\\Q.java", {"class Q { int m; void h() { zz.m = 1; } }"});
    ASSERT_TRUE(pdocJava);
    CaretWindow win(pdocJava.get(), 0, "m = 1");
    char sz[80];
    EXPECT_FALSE(GetCurQualifiedSymbolName(sz, false, true)) << "zz does not resolve";
    EXPECT_STREQ(sz, "m");
}
