// What the C-family parser records of bodies, expressions, preprocessor lines and the
// constructs of single languages, as dumps of the symbol lists.
#include <gtest/gtest.h>
#include "langfixture.h"
#include "lang/parc.h"
#include "lang/parse.h"
#include "lang/tokline.h"
#include "shell/config.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "testutil.h"
#include <string>
#include <vector>

namespace {

std::string NameOf(const Tgle* pe)
{
    std::string s(pe->rgchName, pe->cchName);
    for (char& ch : s)
        if (ch == 2)
            ch = '.';
    return s;
}

// "tt:name" per entry in list order, flags "~" synthetic and "!" case label, children in
// braces.
std::string Dump(Tgl* ptgl)
{
    std::string s;
    for (int i = 0; ptgl && i < CTgle(ptgl); ++i) {
        Tgle* pe = PtgleAt(ptgl, i);
        if (!s.empty())
            s += " ";
        s += std::to_string(pe->tt) + ":" + NameOf(pe);
        if (pe->flags & fTgleHidden)
            s += "~";
        if (pe->flags & fTgleCaseLabel)
            s += "!";
        if (FTglChild(pe->child) && CTgle(pe->child) > 0)
            s += "{" + Dump(pe->child) + "}";
    }
    return s;
}

Tgle* Find(Tgl* ptgl, const std::string& name)
{
    for (int i = 0; ptgl && i < CTgle(ptgl); ++i) {
        Tgle* pe = PtgleAt(ptgl, i);
        if (NameOf(pe) == name)
            return pe;
        Tgle* p = FTglChild(pe->child) ? Find(pe->child, name) : nullptr;
        if (p)
            return p;
    }
    return nullptr;
}

class ParCStmt : public ParCContextTest {
protected:
    // The cases were written with COM macros read as functions and Java packages kept.
    void SetUp() override
    {
        ParCContextTest::SetUp();
        ParseOpts().fComMacros = 0;
        ParseOpts().fIgnorePackages = 0;
    }
    void TearDown() override
    {
        ParseOpts() = ParsingOptions{};
        ParCContextTest::TearDown();
    }
    // The body lines inside a function "f": the dump of f's list.
    std::string ParseBody(const std::vector<std::string>& body, int ilang, bool* pfOk = nullptr)
    {
        std::vector<std::string> lines = {"{"};
        lines.insert(lines.end(), body.begin(), body.end());
        lines.push_back("}");
        Open(lines, ilang);
        EXPECT_TRUE(ParPushNewScope(ppar, "f", 0, 0, 0, doc.get()));
        EXPECT_TRUE(ppar->FNextToken(st));
        bool fOk = ParCBlock(ppar, st);
        if (pfOk)
            *pfOk = fOk;
        else
            EXPECT_TRUE(fOk) << (ppar->szError ? ppar->szError : "");
        return Dump(ppar->ptglScope);
    }
    std::string ParseFileLevel(const std::vector<std::string>& lines, int ilang)
    {
        Open(lines, ilang);
        bool fOk = ParCBlock(ppar, st);
        EXPECT_TRUE(fOk) << (ppar->szError ? ppar->szError : "");
        return Dump(ptgl);
    }
};

struct Fixture {
    int ilang;
    std::vector<std::string> body;
    const char* szDump;
};

TEST_F(ParCStmt, BodiesGiveTheirExpectedSymbols)
{
    const Fixture rgfix[] = {
        {3, {"if (x) {}"}, "31:if x"},
        {3, {"while (a < b) {", "}"}, "31:while a<b"},
        {3, {"if (first_condition && second_one) {}"}, "31:if first_condition&&seco..."},
        {3, {"if (x) y();"}, ""},
        // A condition's dots and scopes are the block name's own: no level, no made-up namespace.
        {3, {"if (ls->t.token == c) {", "}"}, "31:if ls->t.token==c"},
        {1, {"while (ls->t.token) { x(); }"}, "31:while ls->t.token"},
        {3, {"switch (a.b.c) {", "}"}, "31:switch a.b.c"},
        {3, {"if (ns::k == v.w) {}"}, "31:if ns.k==v.w"},
        {3, {"if (a) { b(); } else { c(); }"}, "31:else 31:if a"},
        {3, {"for (int i = 0; i < n; ++i) {", "}"}, "31:for inti=0;i<n;++i 5:i{52:int~{8:0~}}"},
        {3, {"switch (k) {", "case FOO + 1: break;", "default: break;", "}"},
         "31:switch k{16:case_default~! 16:case_FOO+1~!}"},
        {3, {"try { a(); } catch (E& e) { }"}, "31:catch E&e 5:e{52:E~} 31:try"},
        {3, {"do { x(); } while (y);"}, "31:do"},
        {3, {"again:", "goto again;"}, "16:again"},
        {3, {"x = y(7, [&a, n = 1](int c) { return a + c; });"},
         "58:{lambda}~{59:a 32:c{52:int~} 59:n}"},
        {3, {"x = sort(v, [=, *this](int q) mutable -> int { if (q) { } });"},
         "58:{lambda}~{59:= 31:if q 32:q{52:int~} 59:this}"},
        {14, {"r = list.Where(x => x > 0);"}, "58:{lambda}~{32:x}"},
        {14, {"r = list.Select((a, b) => { if (a) { } return b; });"}, "58:{lambda}~{32:a 32:b 31:if a}"},
        {14, {"foreach (var item in items) {", "}"}, "31:foreach variteminitems 5:item"},
        {14, {"h = delegate (int z) { return z; };"}, "58:{delegate_1}~{32:z{52:int~}}"},
        {7, {"r = list.map(v -> v + 1);"}, "58:{lambda}~{32:v}"},
        // Lambdas, delegates and functions among a call's arguments.
        {3, {"y(7, [&a](int c) { return a + c; });"}, "58:{lambda}~{59:a 32:c{52:int~}}"},
        {14, {"list.ForEach(x => Print(x));"}, "58:{lambda}~{32:x}"},
        {14, {"p = new Sys.Point(1) { X = 2 };", "q = new { Y = 3 };"}, "31:{init_Sys.Point}~{23:Sys.Point}"},
        {14, {"Run((a, b) => { if (a) { } });"}, "58:{lambda}~{32:a 32:b 31:if a}"},
        {14, {"Run(delegate (int z) { return z; });"}, "58:{delegate_1}~{32:z{52:int~}}"},
        // A query's range variable; the rest of the query is not read.
        {14, {"q = from c in list where c.Any(y => y) select c;"}, "5:c"},
        {13, {"setTimeout(function (a) { if (a) {} }, 10);"}, "58:{anon_function_1}~{32:a 31:if a}"},
        {20, {"if ($a):", "  b();", "endif;"}, "31:if $a"},
        {20, {"if ($a):", "  b();", "else:", "  c();", "endif;"}, "31:else 31:if $a"},
        {20, {"foreach ($rows as $k => $v) {", "}"}, "5:$k 5:$v 31:foreach $rowsas$k=>$v"},
        // A member call through a pointer declares nothing; an object made with arguments does.
        {3, {"Point* pp = &pt;", "pp->Move(1, 2);"}, "5:pp"},
        {1, {"s->run(1);", "o.run(2);"}, ""},
        {3, {"Point q(1, 2);", "q.Move(3, 4);"}, "5:q{52:Point~}"},
    };
    for (const Fixture& fx : rgfix) {
        SCOPED_TRACE(fx.body[0]);
        EXPECT_EQ(ParseBody(fx.body, fx.ilang), fx.szDump);
    }
}

TEST_F(ParCStmt, CodeBlocksSpanTheirBodies)
{
    ParseBody({"if (x) {", "  a();", "}", "b();"}, 3);
    Tgle* pe = Find(ppar->ptglScope, "if x");
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(pe->lnFirst, 1);
    EXPECT_EQ(pe->lnLast, 3);
    EXPECT_EQ(pe->tt, 31);
    // Branch points: "if" once, "while" twice.
    ParseBody({"if (a) {}", "while (b) {}"}, 3);
    EXPECT_EQ(ppar->metrics.c1 & 0x3FF, 3u);
}

TEST_F(ParCStmt, FileLevelConstructsOfSingleLanguages)
{
    const Fixture rgfix[] = {
        {13, {"function g() {", "  function h() {}", "}"}, "0:g{0:h}"},
        {13, {"(function (a) { if (a) {} })();"}, "58:{anon_function_1}~{32:a 31:if a}"},
        {13, {"setTimeout(function (a) { if (a) {} }, 10);"}, "58:{anon_function_1}~{32:a 31:if a}"},
        {3, {"void f(int (*g)(int) = [](int v) { return v; });"}, "13:f{32:g{52:int~{8:[]{returnv;}~}} 52:void~ 58:{lambda}~{32:v{52:int~}}}"},
        {7, {"package org.demo;", "import static java.util.List;"}, "28:demo 42:java.util.List"},
        {21, {"@interface Foo : NSObject <Bar>", "- (int)count;", "@end"}, "10:Foo{36:count}"},
        {21, {"@interface Foo : NSObject <Bar> {", "  int n;", "}", "- (int)count;", "@end"},
         "10:Foo{23:Bar 36:count 17:n 23:NSObject}"},
        // After "@end" no container is open: "-(" starts no method.
        {21, {"@interface Foo : NSObject", "@end", "- (int)count;"}, "10:Foo"},
        {20, {"function g($a, $b = 2) {", "  if ($a) {}", "}"}, "11:g{32:$a 32:$b 31:if $a}"},
        {20, {"function h() { global $cfg, $db; $cfg = 1; }", "define('LIMIT', 10);", "$x = new Foo();"},
         "5:$cfg 5:$db 5:$x{52:Foo~} 11:h{5:$cfg} 6:LIMIT"},
        // "new" puts the variable in the current list with its class; other values at file level.
        {20, {"if ($a) { $y = new Bar(); $z = 1; }"}, "5:$z 31:if $a{5:$y{52:Bar~}}"},
        {20, {"function f() {", "  if ($a) { class K { function k() {} } }", "}"}, "11:f{31:if $a} 10:K{11:k}"},
        {20, {"class C {", "  public $m = 1;", "  public function run() { $t = 2; }", "}"}, "10:C{5:$m 11:run{5:$t}}"},
        {21, {"@implementation Foo", "- (void)run:(int)n { if (n) {} }", "@end"}, "10:Foo{11:run{31:if n 32:n}}"},
    };
    for (const Fixture& fx : rgfix) {
        SCOPED_TRACE(fx.body[0]);
        EXPECT_EQ(ParseFileLevel(fx.body, fx.ilang), fx.szDump);
    }
    // Declarations hand their initializers and accessors over.
    EXPECT_EQ(ParseFileLevel({"var f = function () {};"}, 13), "5:f 58:{anon_function_1}~");
    EXPECT_EQ(ParseBody({"auto f = [&a](int c) { return a + c; };"}, 3), "5:f{52:{auto}~{8:[&a]{returna+c;}~}} 58:{lambda}~{59:a 32:c{52:int~}}");
    EXPECT_EQ(ParseFileLevel({"class C {", "  int P { get { return 1; } set { } }", "}"}, 14),
              "10:C{44:P{5:value{52:int~} 31:{block}~ 31:{block}~}}");
    EXPECT_EQ(ParseFileLevel({"class C {", "  int this[int i, in string k] { get { return i; } }", "}"}, 14),
              "10:C{45:[]{32:i 52:int~ 32:k 5:value 31:{block}~}}");
    // A brace initializer of a named type, not of a built-in one.
    EXPECT_EQ(ParseFileLevel({"Point p = {1, 2};", "int a[] = {1, 2};"}, 3), "5:a 5:p 31:{init_Point}~{23:Point~}");
    // Inside a function, JavaScript's anonymous function is named with the list's next id.
    EXPECT_EQ(ParseBody({"f = function () {};"}, 13), "58:{anon_function_1}~");
}

// The syntax scanner on random lines: every token moves forward and stays inside its line, in
// every C-family language and from every lexer state the scanner keeps.
TEST_F(ParCStmt, ScannerTokensAlwaysMoveForward)
{
    const char rgch[] = "ab1_$~'\"\\/*#<>@?(){}[] \t:=-+.u8LU";
    uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
    for (int ilang : {1, 3, 7, 12, 13, 14, 20, 21}) {
        Lang* plang = PlangInSlot(ilang);
        ASSERT_NE(plang, nullptr);
        for (int trial = 0; trial < 300; ++trial) {
            std::string line;
            int cch = next() % 40;
            for (int i = 0; i < cch; ++i)
                line += rgch[next() % (sizeof(rgch) - 1)];
            ScanRec sr;
            InitScanRecord(&sr, nullptr, 0, line.c_str());
            sr.ilang = ilang;
            uint16_t rgstate[] = {0, WithRange(0, 1, 0), WithRange(0, 1, 1), WithRange(0, 1, 2), WithRange(0, 2, 3),
                                  WithRange(0, 1, 5)};
            sr.stateIn = rgstate[next() % std::size(rgstate)];
            const char* pEnd = line.c_str() + line.size();
            int cTokens = 0;
            while (*sr.pchTok && cTokens++ <= static_cast<int>(line.size())) {
                const char* pPrev = sr.pchTok;
                plang->ScanToken(&sr);
                ASSERT_GT(sr.pchEnd, pPrev) << ilang << " [" << line << "]";
                ASSERT_LE(sr.pchEnd, pEnd) << ilang << " [" << line << "]";
                sr.stateIn = sr.stateOut;
                sr.pchTok = sr.pchEnd;
            }
            EXPECT_LE(cTokens, static_cast<int>(line.size()));
        }
    }
}

TEST_F(ParCStmt, ComMacrosWithTheirOption)
{
    const std::vector<std::string> lines = {"DECLARE_INTERFACE_(IFoo, IUnknown)", "{",
                                            "    STDMETHOD(Run)(THIS_ int n) PURE;",
                                            "    STDMETHOD_(ULONG, Count)(THIS) PURE;", "};"};
    // Without the option the macro reads as a function.
    EXPECT_EQ(ParseFileLevel(lines, 3), "0:DECLARE_INTERFACE_{5:PURE 5:PURE}");
    ParseOpts().fComMacros = 1;
    EXPECT_EQ(ParseFileLevel(lines, 3), "18:IFoo{36:Count 36:Run}");
    Tgle* pe = Find(ptgl, "IFoo");
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(pe->lnLast, 4);
    ParseOpts().fComMacros = 0;
}

TEST_F(ParCStmt, PreprocessorLines)
{
    EXPECT_EQ(ParseFileLevel({"#define MAX(a, b) ((a) > (b) ? (a) : (b))", "#define PI 3.14", "#include <stdio.h>",
                              "#define EMPTY", "#pragma   once   here"},
                             3),
              "6:EMPTY 14:include <stdio.h> 1:MAX{32:a 32:b} 6:PI 14:pragma once here");
    Tgle* pe = Find(ptgl, "MAX");
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(pe->attr, 2);   // parameter count
    // Continued over three lines: the entry spans all three, and nothing in them is code.
    ParseFileLevel({"#define LONG(x) \\", "   do { int y; } \\", "   while (0)", "#define F() 1"}, 3);
    pe = Find(ptgl, "LONG");
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(pe->lnFirst, 0);
    EXPECT_EQ(pe->lnLast, 2);
    EXPECT_EQ(Dump(ptgl), "1:F 1:LONG{32:x}");
    // Inside a function the entries still go to the file-level list; a bare "#endif" adds none.
    Open({"void f()", "{", "#define IN 1", "#if X", "#endif", "}"}, 3);
    ASSERT_TRUE(ParPushNewScope(ppar, "f", 0, 0, 0, doc.get()));
    ppar->SetPos({1, 0, doc.get(), 0});
    ASSERT_TRUE(ppar->FNextToken(st));
    EXPECT_TRUE(ParCBlock(ppar, st));
    ParPopScope(ppar);
    EXPECT_EQ(Dump(ptgl), "0:f 14:if X 6:IN");
}

// A body that nests 35 braced "if" blocks is too complex: the innermost loop would start at
// depth 36; 34 parse.
TEST_F(ParCStmt, ThirtyFiveNestedIfBlocksAreTooComplex)
{
    for (int n : {34, 35}) {
        SCOPED_TRACE(n);
        std::vector<std::string> body;
        for (int i = 0; i < n; ++i)
            body.push_back("if (x) {");
        for (int i = 0; i < n; ++i)
            body.push_back("}");
        bool fOk = false;
        ParseBody(body, 3, &fOk);
        EXPECT_EQ(fOk, n == 34);
        EXPECT_EQ(ppar->szError, n == 34 ? nullptr : szParseTooComplex);
        // The same body in a function defined at file level.
        std::vector<std::string> lines = {"void f()", "{"};
        lines.insert(lines.end(), body.begin(), body.end());
        lines.push_back("}");
        Open(lines, 3);
        EXPECT_EQ(ParCBlock(ppar, st), n == 34);
        EXPECT_EQ(ppar->szError, n == 34 ? nullptr : szParseTooComplex);
    }
    // A C# method's lambda.
    Open({"class K {", "  void M() {", "    var r = list.Where(x => x > 0);", "  }", "}"}, 14);
    ASSERT_TRUE(ParCBlock(ppar, st));
    Tgle* pe = Find(ptgl, "{lambda}");
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(Dump(pe->child), "32:x");
}

// Groups that never close, four thousand deep, in a statement and in an initializer: the parse ends
// (the expression reader's nesting is bounded, not the stack) and what follows is still read.
TEST_F(ParCStmt, ThousandsOfOpenGroupsEnd)
{
    const std::string open(4000, '(');
    for (int ilang : {1, 3, 7, 12, 13, 14, 20, 21}) {
        SCOPED_TRACE(ilang);
        Open({"void f() {", "  x = " + open, "}", "int after;"}, ilang);
        ParCBlock(ppar, st);
        Close();
        Open({"int x = " + open, "int after;", "int last;"}, ilang);
        ParCBlock(ppar, st);
        EXPECT_NE(Find(ptgl, "last"), nullptr);
    }
}

// Work, not time: tokens read while a function holding a statement of hundreds of open groups
// is parsed, counted through the every-token call, against the tokens the document holds. Each
// group is looked at for a lambda's arrow; that look must stay short.
int ctokCounted = 0;
PfnTokError pfnCountedNext = nullptr;
int CountingCallback(TOK* ptok, const char* szMsg)
{
    if (!szMsg) {
        ++ctokCounted;
        return 1;
    }
    return pfnCountedNext(ptok, szMsg);
}

TEST_F(ParCStmt, OpenGroupsAreReadAFewTimesAtMost)
{
    for (int ilang : {3, 7, 14}) {
        SCOPED_TRACE(ilang);
        std::vector<std::string> lines = {"void m() {", "    memcpy(*s, &v = " + std::string(300, '(')};
        for (int i = 0; i < 60; ++i)
            lines.push_back("    x" + std::to_string(i) + " = g(y, z);");
        lines.push_back("}");
        Open(lines, ilang);
        int ctokDoc = 0;
        while (ppar->FNextToken(st))
            ++ctokDoc;
        ErcClear();
        ppar->SetDocPos(doc.get(), 0, 0);
        pfnCountedNext = ppar->pfnError;
        ppar->pfnError = CountingCallback;
        ppar->grf |= ftokCallEveryToken;
        ctokCounted = 0;
        ParCBlock(ppar, st);
        EXPECT_LT(ctokCounted, 12 * ctokDoc) << ctokDoc << " in the document";
    }
}

// Damaged statements in bodies: every parse ends, at the entry depth when it succeeds.
TEST_F(ParCStmt, RandomDamagedBodiesEnd)
{
    const char* const rgszPart[] = {"if", "(", ")", "{", "}", "x", "=", "=>", "->", "[", "]", "&", ",", ";",
                                    "case", ":", "default", "do", "while", "for", "else", "function", "delegate",
                                    "#define", "\\", "#if", "@interface", "@end", "-", "return", "\"s\"", "foreach"};
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
    for (int ilang : {3, 7, 13, 14, 20, 21}) {
        for (int trial = 0; trial < 25; ++trial) {
            std::vector<std::string> body;
            int cLines = 1 + next() % 12;
            for (int l = 0; l < cLines; ++l) {
                std::string s;
                int cParts = next() % 10;
                for (int k = 0; k < cParts; ++k)
                    s += std::string(rgszPart[next() % std::size(rgszPart)]) + " ";
                body.push_back(s);
            }
            bool fOk = false;
            ParseBody(body, ilang, &fOk);
            if (fOk) {
                EXPECT_EQ(ppar->depth, 1) << ilang << " " << trial;
            }
            Close();
        }
    }
}

}  // namespace

// Random pieces of calls, lambdas, initializers and containers: every parse ends, and every list
// it leaves is well formed.
TEST_F(ParCStmt, RandomArgumentListsParseToSoundLists)
{
    const char* rgsz[] = {"f(", ")", "(", "[", "]", "{", "}", ";", ",", "x", "=>", "=", "[&a](int c) {", "delegate (",
                          "function (a) {", "int this[int i]", "Point p = {", "from q in", "class K {", "@interface I : B {",
                          "@end", "new T {", "Run((a, b) =>", "void g(int v = ", "int"};
    const int rgilang[] = {3, 13, 14, 20, 21};
    uint32_t seed = 7;
    int cEntries = 0;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int iter = 0; iter < 300; ++iter) {
        std::vector<std::string> lines;
        const int cLines = 1 + next() % 4;
        for (int i = 0; i < cLines; ++i) {
            std::string line;
            const int cPieces = 1 + next() % 8;
            for (int j = 0; j < cPieces; ++j)
                line += std::string(rgsz[next() % (sizeof rgsz / sizeof rgsz[0])]) + " ";
            lines.push_back(line);
        }
        const int ilang = rgilang[iter % 5];
        SCOPED_TRACE(lines[0]);
        Open(lines, ilang);
        ppar->FNextToken(st);
        ppar->BackUp(1);
        ParCBlock(ppar, st);
        // Every entry's extent runs forward and stays inside the document.
        std::vector<Tgl*> todo = {ptgl};
        while (!todo.empty()) {
            Tgl* p = todo.back();
            todo.pop_back();
            for (int i = 0; i < CTgle(p); ++i) {
                const Tgle* pe = PtgleAt(p, i);
                ++cEntries;
                EXPECT_TRUE(pe->lnFirst < pe->lnLast || (pe->lnFirst == pe->lnLast && pe->ichFirst <= pe->ichLast))
                    << NameOf(pe);
                EXPECT_LE(pe->lnLast, cLines) << NameOf(pe);
                if (FTglChild(pe->child))
                    todo.push_back(pe->child);
            }
        }
        ErcClear();
    }
    EXPECT_GT(cEntries, 50);
}
