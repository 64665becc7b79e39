// The C language class: the pre-scan's line marks, outline blocks, the comment test, the syntax
// scanner, the directive symbols and the parse's magic comment and second pass; the C# class.
#include <gtest/gtest.h>
#include "langfixture.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "lang/cond.h"
#include "lang/dlex.h"
#include "lang/langc.h"
#include "lang/parse.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "testutil.h"
#include <algorithm>
#include <string>
#include <vector>

namespace {

class LangCTest : public HeapStateTest {
protected:
    DocPtr doc;
    Lang* plang = nullptr;
    Tgl* ptgl = nullptr;

    void Open(const std::vector<std::string>& lines, int ilang = 3)
    {
        FreeTgl(ptgl);
        ptgl = nullptr;
        doc = PdocFromLines(lines);
        plang = PlangInSlot(ilang);
        ASSERT_NE(plang, nullptr);
        BindDoc(doc.get(), plang);
    }
    // "." active, "d" directive (0x2 only), "x" switched off or a directive inside a switched-off
    // branch (0x1 and 0x2).
    std::string Marks()
    {
        EXPECT_TRUE(plang->PreScan(doc.get(), 0, 0, doc->cln - 1, 0, false));
        std::string s;
        for (int32_t ln = 0; ln < doc->cln; ++ln) {
            uint16_t f = DlexLineFlags(doc->dlex, ln) & (dlfOpen | dlfInactive);
            s += f == 0 ? '.' : f == dlfInactive ? 'd' : f == (dlfOpen | dlfInactive) ? 'x' : '?';
        }
        return s;
    }
    bool Parse()
    {
        ptgl = TglNew(doc.get());
        return plang->ParseFile(ptgl, doc.get(), 0, 0, doc->cln - 1, 4096, false);
    }
    void SetUp() override
    {
        HeapStateTest::SetUp();
        ASSERT_TRUE(FSetCondition(&condGlobal, "ZERO", "0"));
        ASSERT_TRUE(FSetCondition(&condGlobal, "ONE", "1"));
    }
    void TearDown() override
    {
        RemoveCondition(&condGlobal, "ZERO");
        RemoveCondition(&condGlobal, "ONE");
        FreeTgl(ptgl);
        doc.reset();
        ErcClear();
        HeapStateTest::TearDown();
    }
};

std::string Names(Tgl* ptgl, int tt)
{
    std::string s;
    for (int i = 0; ptgl && i < CTgle(ptgl); ++i) {
        Tgle* pe = PtgleAt(ptgl, i);
        if (pe->tt == tt) {
            std::string name(pe->rgchName, pe->cchName);
            std::replace(name.begin(), name.end(), '\2', '.');   // the level separator
            s += (s.empty() ? "" : "|") + name;
        }
    }
    return s;
}

TEST_F(LangCTest, PreScanMarksSwitchedOffBranches)
{
    struct Case { std::vector<std::string> lines; const char* szMarks; } rgcase[] = {
        // Unknown: both branches stay active, the directives carry only 0x2.
        {{"#if UNDEFINED_NAME", "a", "#else", "b", "#endif", "c"}, "d.d.d."},
        {{"#ifdef ZERO", "a", "#else", "b", "#endif"}, "dxd.d"},
        {{"#ifndef ZERO", "a", "#else", "b", "#endif"}, "d.dxd"},
        {{"#if ONE && !defined(ZERO)", "a", "#elif 1", "b", "#else", "c", "#endif"}, "d.dxdxd"},
        {{"#if 0", "a", "#elif ONE", "b", "#else", "c", "#endif"}, "dxd.dxd"},
        // Nested inside a switched-off branch: the inner directives are in a switched-off region.
        {{"#if 0", "#if 1", "a", "#endif", "#endif", "b"}, "dxxxd."},
        // Continuation lines and comments: the joined line is one directive; blank lines keep the marks.
        {{"#if 0 \\", "  || 0", "", "a /* #endif */", "#endif"}, "ddxxd"},
        {{"/* #if 0", "*/", "a"}, "..."},
        // What comes before a directive's "#": a comment closed or opened on the line, and the
        // comment marks a string or a line comment hides.
        {{"/* a", "b */ #if 0", "c", "/* */ #else", "d /* e", "#endif */", "#endif"}, ".dxd..d"},
        {{"s = \"/*\";", "#if 0", "a", "#endif"}, ".dxd"},
        {{"a // /* no comment", "#if 0", "b", "#endif"}, ".dxd"},
        {{"a \\", "#if 0", "b"}, "..."},
        // A call is never run: unknown.
        {{"#if f(1)", "a", "#endif"}, "d.d"},
        {{"#if (UNDEFINED_NAME ? 2 : 3) > 1", "a", "#else", "b", "#endif"}, "d.d.d"},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.lines[0]);
        Open(c.lines);
        EXPECT_EQ(Marks(), c.szMarks);
    }
    // Without the C preprocessor (Java) the cache is only emptied.
    Open({"#if 0", "a", "#endif"}, 7);
    EXPECT_TRUE(plang->PreScan(doc.get(), 0, 0, 2, 0, false));
    EXPECT_EQ(doc->dlex ? DlexLineFlags(doc->dlex, 1) & dlfInactive : 0, 0);
}

// Fifty nested "#if 0": the two levels past the 48 tracked ones are counted, so that the code
// after the last "#endif" is active again.
TEST_F(LangCTest, ConditionalsPastTheTrackedLevelsAreCounted)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 50; ++i)
        lines.push_back("#if 0");
    lines.push_back("inside");
    for (int i = 0; i < 50; ++i)
        lines.push_back("#endif");
    lines.push_back("after");
    Open(lines);
    std::string marks = Marks();
    EXPECT_EQ(marks[50], 'x');
    EXPECT_EQ(marks.back(), '.');
    EXPECT_EQ(marks[100], 'd');
}

// Random balanced conditionals checked against a plain model of which lines are compiled; the
// line after them is always active again.
TEST_F(LangCTest, RandomConditionalsFollowTheModel)
{
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<std::string> lines;
        std::string model;
        // Each open level: the enclosing activity, whether a branch was taken, unknown seen.
        struct Level { bool fEnclosing, fTaken, fActive; };
        std::vector<Level> stack;
        auto active = [&] { return stack.empty() || stack.back().fActive; };
        int cLines = 5 + next() % 60;
        for (int i = 0; i < cLines; ++i) {
            int r = next() % 6;
            if (r == 0 && stack.size() < 60) {
                int c = next() % 3;   // 0 false, 1 true, 2 unknown
                lines.push_back(c == 0 ? "#if ZERO" : c == 1 ? "#if ONE" : "#if UNDEF_X");
                bool fEnc = active();
                model += fEnc ? 'd' : 'x';
                if (stack.size() >= 48) {
                    stack.push_back({fEnc, true, fEnc});   // untracked: follows its enclosing level
                    continue;
                }
                stack.push_back({fEnc, fEnc && c == 1, fEnc && c != 0});
            } else if (r == 1 && !stack.empty()) {
                lines.push_back("#else");
                Level& l = stack.back();
                model += l.fEnclosing ? 'd' : 'x';
                if (stack.size() <= 48) {
                    l.fActive = l.fEnclosing && !l.fTaken;
                    l.fTaken = l.fTaken || l.fActive;
                }
            } else if (r == 2 && !stack.empty()) {
                lines.push_back("#endif");
                model += stack.back().fEnclosing ? 'd' : 'x';
                stack.pop_back();
            } else {
                lines.push_back("code;");
                model += active() ? '.' : 'x';
            }
        }
        while (!stack.empty()) {
            lines.push_back("#endif");
            model += stack.back().fEnclosing ? 'd' : 'x';
            stack.pop_back();
        }
        lines.push_back("after;");
        model += '.';
        Open(lines);
        EXPECT_EQ(Marks(), model) << trial;
    }
}

TEST_F(LangCTest, OutlineBlocksOfDirectives)
{
    Open({"#if A", "#if B", "x", "#elif C", "#endif", "#else", "#endif", "#pragma region R", "#pragma endregion",
          "#region Q", "#endregion", "#regionX", "y", "#endregionZ"});
    // Region keywords are compared over their own length: 11 and 13 pair up as well.
    struct Case { int32_t ln; bool f; int32_t lnFirst, cln; } rgcase[] = {
        {0, true, 0, 6}, {1, true, 1, 3}, {3, false, 0, 0}, {4, true, 1, 3}, {5, true, 5, 1}, {6, true, 0, 6},
        {7, true, 7, 1}, {8, true, 7, 1}, {9, true, 9, 1}, {10, true, 9, 1}, {11, true, 11, 2}, {13, true, 11, 2},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.ln);
        int32_t lnFirst = -1, cln = -1;
        bool f = plang->GetBlockAtLine(doc.get(), c.ln, &lnFirst, &cln);
        EXPECT_EQ(f, c.f);
        if (c.f && f) {
            EXPECT_EQ(lnFirst, c.lnFirst);
            EXPECT_EQ(cln, c.cln);
        }
    }
}

// Directive lines inside block comments are no directives; one after a comment that closes on
// its line is (the comment counts as blanks).
TEST_F(LangCTest, DirectiveLinesInsideBlockCommentsAreNotListed)
{
    Open({"/*", "#if A", "*/ #ifdef B", "#endif", "x /* a", "#region R */", "#else"}, 1);
    ptgl = TglNew(doc.get());
    ASSERT_TRUE(FAddCDirectiveSymbols(ptgl, doc.get(), 0, doc->cln - 1, false));
    EXPECT_EQ(Names(ptgl, 14), "else|endif|ifdef B");
}

// The directive symbols take the region keywords over their own length, as the outline's block
// matcher does: a longer word that begins with one is a region line too; "pragma" lines and
// other words are not.
TEST_F(LangCTest, RegionKeywordsMakeDirectiveSymbolsOverTheirLength)
{
    Open({"#region Q", "int a;", "#endregion", "#regionX", "int b;", "#endregionZ", "#reg", "#pragma region P",
          "#pragma endregion", "#ifdef A", "#elif B", "#endif"}, 1);
    // The parser makes a directive of every line; these are the ones added for the outline.
    ptgl = TglNew(doc.get());
    ASSERT_TRUE(FAddCDirectiveSymbols(ptgl, doc.get(), 0, doc->cln - 1, false));
    EXPECT_EQ(Names(ptgl, 14), "elif B|endif|endregion|endregionZ|ifdef A|region Q|regionX");   // by name
    // A whole parse lists each line once: the parser leaves the pass's lines to it.
    FreeTgl(ptgl);
    ASSERT_TRUE(Parse());
    EXPECT_EQ(Names(ptgl, 14), "elif B|endif|endregion|endregionZ|ifdef A|pragma endregion|pragma region P|reg|"
                               "region Q|regionX");
}

TEST_F(LangCTest, CommentTest)
{
    Open({"a /* b */ c // d", "x /* y", "z */ w", "s = \"/* no\"; t"});
    struct Case { int32_t ln; int ich; bool f; } rgcase[] = {
        {0, 0, false}, {0, 5, true}, {0, 10, false}, {0, 15, true}, {1, 0, false}, {1, 5, true},
        {2, 0, true}, {2, 5, false}, {3, 7, false}, {3, 13, false},
    };
    for (const Case& c : rgcase)
        EXPECT_EQ(plang->IsInComment(doc.get(), c.ln, c.ich), c.f) << c.ln << "," << c.ich;
}

using V = std::vector<RunText>;

TEST_F(LangCTest, ScannerStylesCommentsStringsAndNumbers)
{
    Open({"// a \\", "still comment", "s = \"open", "closed\";", "x /* y */", "x /* y */ z", "//2 Head",
          "// TODO: fix", "//TODO: no", "int n = 1'000;", "#include <a b.h>", "u8\"t\" L'c'"});
    EXPECT_EQ(RunsOf(doc.get(), 0), (V{{"// a \\", 95}}));
    EXPECT_EQ(RunsOf(doc.get(), 1), (V{{"still comment", 95}}));
    EXPECT_EQ(RunsOf(doc.get(), 2).back(), (RunText{"\"open", 5}));
    EXPECT_EQ(RunsOf(doc.get(), 3).front(), (RunText{"closed\"", 5}));
    EXPECT_EQ(RunsOf(doc.get(), 4).back(), (RunText{"/* y */", 78}));
    EXPECT_EQ(RunsOf(doc.get(), 5)[1], (RunText{"/* y */", 96}));
    EXPECT_EQ(RunsOf(doc.get(), 6), (V{{"//2 Head", 75}}));
    EXPECT_EQ(RunsOf(doc.get(), 7), (V{{"// TODO: fix", 90}}));
    EXPECT_EQ(RunsOf(doc.get(), 8), (V{{"//TODO: no", 95}}));
    EXPECT_EQ(RunsOf(doc.get(), 9)[3], (RunText{"1'000", 1}));
    EXPECT_EQ(RunsOf(doc.get(), 10).back(), (RunText{"<a b.h>", 5}));
    V v = RunsOf(doc.get(), 11);
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v[0], (RunText{"\"t\"", 5}));
    EXPECT_EQ(v.back(), (RunText{"L'c'", 5}));
    // In C the separators split the number.
    Open({"int n = 1'000;"}, 1);
    EXPECT_EQ(RunsOf(doc.get(), 0)[3], (RunText{"1", 1}));
}

// A comment opened on a directive's line runs on to the line that closes it, the directive with
// it: the lines after it are read again, and the directive's name leaves its comments out.
TEST_F(LangCTest, ACommentLeftOpenOnADirectiveEndsWithTheDirective)
{
    struct Case { std::vector<std::string> lines; const char* szConstants, *szDirectives, *szPrototypes; } rgcase[] = {
        {{"#include \"q.h\"  /* a", "   b */", "#define C_OK 0", "#define C_ERR -1", "int f(void);"},
         "C_ERR|C_OK", "include \"q.h\"", "f"},
        {{"#pragma once // guard", "#include <a.h> /* x */ /* y", "", "*/", "#define Z 1", "int g(void);"},
         "Z", "include <a.h>|pragma once", "g"},
        // The rest of the line that closes the comment still belongs to the directive.
        {{"#define A 1 /* x", "y */ int hidden(void);", "#define B 2 /* one */ /* two */", "int h(void);"},
         "A|B", "", "h"},
        {{"#error \"no /* here\" \\", "  more", "#define D 4", "int k(void);"}, "D", "error \"no /* here\"", "k"},
        // A character literal hides a comment opener; a lone apostrophe does not.
        {{"#define OPEN '/*'", "int a(void);", "#define Q '\"' /* x", "y */ int hidden(void);", "#error don't /* x",
          "*/ int gone(void);", "int b(void);"},
         "OPEN|Q", "error don't", "a|b"},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.lines[0]);
        Open(c.lines, 1);
        ASSERT_TRUE(Parse());
        EXPECT_EQ(Names(ptgl, 6), c.szConstants);
        EXPECT_EQ(Names(ptgl, 14), c.szDirectives);
        EXPECT_EQ(Names(ptgl, 13), c.szPrototypes);
    }
    // A declaration read across such a directive takes the directive whole.
    Open({"int m(int a,", "#if SOME /* (b", "   is gone) */", "      int b);", "int n(void);"}, 1);
    ASSERT_TRUE(Parse());
    EXPECT_EQ(Names(ptgl, 13), "m|n");
    int i = -1;
    ASSERT_TRUE(FTglFindName(ptgl, "m", 255, &i));
    EXPECT_EQ(PtgleAt(ptgl, i)->parserA, 2u);   // both parameters
}

// A function named in parentheses (kept from a function-like macro of its name) is a function;
// a declaration that is not read costs itself only, its body included.
TEST_F(LangCTest, ANameInParenthesesIsAFunctionAndAnUnreadOneCostsItselfOnly)
{
    Open({"int a;", "void (reg)(struct state *s)", "{", "    s->x = 1;", "}", "int (max)(int, int);",
          "void (*signal(int sig, void (*func)(int)))(int) { return 0; }", "int later(void)", "{",
          "    return 0;", "}", "int b;"}, 1);
    ASSERT_TRUE(Parse());
    EXPECT_EQ(Names(ptgl, 0), "later|reg");
    EXPECT_EQ(Names(ptgl, 13), "max");
    EXPECT_EQ(Names(ptgl, 5), "a|b");
    int i = -1;
    ASSERT_TRUE(FTglFindName(ptgl, "reg", 255, &i));
    Tgle* pe = PtgleAt(ptgl, i);
    EXPECT_EQ(pe->lnFirst, 1);
    EXPECT_EQ(pe->lnName, 1);
    EXPECT_EQ(pe->ichName, 6);
    EXPECT_EQ(pe->parserA, 1u);
    EXPECT_EQ(Names(TglChildList(ptgl, i), 32), "s");
}

// A header of many macros in no order: the rows its list moves grow with the count, not with
// its square, and the list ends in name order.
TEST_F(LangCTest, ManyMacrosCostInProportionToTheirCount)
{
    auto moved = [&](int n) {
        std::vector<std::string> lines;
        uint32_t seed = 99;
        for (int k = 0; k < n; ++k) {
            seed = seed * 1103515245 + 12345;
            lines.push_back("#define M" + std::to_string(seed) + "_" + std::to_string(k) + " " + std::to_string(k));
        }
        Open(lines, 1);
        int64_t c0 = cTglRowsMoved;
        EXPECT_TRUE(Parse());
        int64_t c = cTglRowsMoved - c0;
        EXPECT_EQ(CTgle(ptgl), n);
        for (int i = 1; i < CTgle(ptgl); ++i)
            EXPECT_LT(CompareTgle(PtgleAt(ptgl, i - 1), PtgleAt(ptgl, i)), 0);
        return c;
    };
    int64_t cSmall = moved(1500), cLarge = moved(6000);
    EXPECT_LT(cLarge, 6 * cSmall);
    EXPECT_LT(cLarge, 4 * 6000);
}

TEST_F(LangCTest, DirectiveSymbolsGoIntoTheFunctionThatHoldsThem)
{
    Open({"#if A", "void f()", "{", "#ifdef   B   /* c */", "#endif", "}", "#else", "#endif"});
    ptgl = TglNew(doc.get());
    ASSERT_EQ(TglAddSymbol(ptgl, 0, "f", 0, 1, 0, 6, 0, 1, 5, true), 1);
    Tgl* ptglF = TglChildList(ptgl, 0);
    ASSERT_NE(ptglF, nullptr);
    ASSERT_TRUE(FAddCDirectiveSymbols(ptgl, doc.get(), 0, doc->cln - 1, false));
    EXPECT_EQ(Names(ptgl, 14), "else|endif|if A");
    EXPECT_EQ(Names(ptglF, 14), "endif|ifdef B");
    Tgle* pe = PtgleAt(ptglF, 1);
    EXPECT_EQ(pe->lnFirst, 3);
    EXPECT_EQ(pe->lnLast, 4);
}

TEST_F(LangCTest, TheMagicCommentMarksTheParseVirtual)
{
    for (auto [sz, fVirtual] : {std::pair{"  //$COR$ Virtual", true}, {"//$cor$virtual", false},
                                {"//$cor$ virtualx", false}, {"// $cor$ virtual", false}}) {
        SCOPED_TRACE(sz);
        Open({sz, "#define A 1"});
        ASSERT_TRUE(Parse());
        EXPECT_EQ((doc->flags & fDocVirtualFile) != 0, fVirtual);
        ASSERT_EQ(CTgle(ptgl), 1);
        EXPECT_EQ((PtgleAt(ptgl, 0)->flags & fTgleVirtual) != 0, fVirtual);
    }
}

// A parse that stops with "Parse too complex" runs the text-only marking and parses again: the
// "#else" branch is then switched off and the second parse succeeds.
TEST_F(LangCTest, TooComplexParsesAgainAfterTheTextOnlyMarking)
{
    Open({"#if A", "#define IN_IF 1", "#else", std::string(1200, ';'), "#endif", "#define AFTER 2"});
    DocSetDlex(doc.get(), PdlexNewForDoc(doc.get()), false);
    ASSERT_TRUE(Parse());
    EXPECT_EQ(Names(ptgl, 6), "AFTER|IN_IF");
    EXPECT_TRUE(DlexLineFlags(doc->dlex, 3) & dlfInactive);   // marked by the text-only pass
    EXPECT_FALSE(DlexLineFlags(doc->dlex, 1) & dlfInactive);
}

// Through the wrapper, a parse that stays too complex leaves only the parsing-error symbol and
// the message itself as the failure text, whether or not the language runs the second pass.
TEST_F(LangCTest, TooComplexLeavesTheParsingErrorSymbolInEveryLanguage)
{
    for (int ilang : {1, 3, 7, 13, 14, 20, 21}) {
        SCOPED_TRACE(ilang);
        Open({"int before;", std::string(1200, ';'), "int after;"}, ilang);
        DocSetDlex(doc.get(), PdlexNewForDoc(doc.get()), false);
        szLastParseFailure = nullptr;
        ptgl = TglNew(doc.get());
        ASSERT_TRUE(plang->FParseRange(ptgl, doc.get(), 0, 0, doc->cln - 1, 10, false));
        ASSERT_EQ(CTgle(ptgl), 1);
        EXPECT_EQ(PtgleAt(ptgl, 0)->tt, ttParseError);
        EXPECT_EQ(std::string(PtgleAt(ptgl, 0)->rgchName, PtgleAt(ptgl, 0)->cchName).rfind("Parse Too complex in ", 0),
                  0u);
        EXPECT_EQ(szLastParseFailure, szParseTooComplex);
        EXPECT_FALSE(FErcPending());
    }
}

// Random documents through the pre-scan and the whole parse in every C-family language: each
// ends, and what it leaves holds no entry outside the document.
TEST_F(LangCTest, RandomDocumentsPreScanAndParse)
{
    const char* const rgszPart[] = {"#if 0", "#if ONE", "#else", "#elif X", "#endif", "#define M(a) a", "\\",
                                    "void f()", "{", "}", "if (x)", "x = [&](int a) { };", "case 1:", "l:",
                                    "/*", "*/", "//", "\"s", "class C", "@interface I", "@end", "- (int)m;",
                                    "function g(a) {", "$v = 1;", "foreach (var i in l)", "=> 1;", ";", "#region"};
    uint32_t seed = 4242;
    auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
    for (int ilang : {1, 3, 7, 12, 13, 14, 20, 21}) {
        for (int trial = 0; trial < 12; ++trial) {
            std::vector<std::string> lines;
            int cLines = 1 + next() % 40;
            for (int l = 0; l < cLines; ++l) {
                std::string s;
                int cParts = 1 + next() % 4;
                for (int k = 0; k < cParts; ++k)
                    s += std::string(rgszPart[next() % std::size(rgszPart)]) + " ";
                lines.push_back(s);
            }
            Open(lines, ilang);
            ASSERT_TRUE(plang->PreScan(doc.get(), 0, 0, doc->cln - 1, 0, false));
            Parse();
            for (int i = 0; i < CTgle(ptgl); ++i) {
                Tgle* pe = PtgleAt(ptgl, i);
                EXPECT_LT(pe->lnFirst, doc->cln + 1) << ilang << " " << trial;
                EXPECT_GE(pe->lnFirst, 0);
            }
        }
    }
}

TEST_F(LangCTest, CsharpHasItsOwnWordsAndSkipsRegions)
{
    Open({"#region Stuff", "#define X", "#endregion"}, 14);
    EXPECT_EQ(plang->cReserved, 84);
    EXPECT_EQ(plang->cKeywordPairs, 121);
    EXPECT_STREQ(plang->szBase, "base");
    EXPECT_STREQ(plang->szTokMacroFile, "cs.tom");
    ASSERT_TRUE(Parse());
    EXPECT_EQ(Names(ptgl, 14), "endregion|region Stuff");
    EXPECT_EQ(Names(ptgl, 6), "X");
    EXPECT_EQ(RunsOf(doc.get(), 0), (V{{"#region Stuff", 95}}));
    char sz[64];
    EXPECT_TRUE(FGetCsharpTypeAlias("int", sz, sizeof(sz)));
    EXPECT_STREQ(sz, "System.Int32");
    EXPECT_FALSE(FGetCsharpTypeAlias("Int", sz, sizeof(sz)));
    EXPECT_TRUE(FIsCBaseTypeName("DWORD"));
    EXPECT_FALSE(FIsCBaseTypeName("dword"));
}

}  // namespace

namespace {

// The directive symbols of a list and its children, as "line:name".
void CollectDirectives(Tgl* ptgl, std::vector<std::string>* pv, int depth = 0)
{
    for (int i = 0; ptgl && depth < 20 && i < CTgle(ptgl); ++i) {
        Tgle* pe = PtgleAt(ptgl, i);
        if (pe->tt == 14)
            pv->push_back(std::to_string(pe->lnFirst) + ":" + std::string(pe->rgchName, pe->cchName));
        if (FTglChild(pe->child))
            CollectDirectives(pe->child, pv, depth + 1);
    }
}

// The file-level entries, as "type:line:name".
std::string FileListOf(Tgl* ptgl)
{
    std::vector<std::string> v;
    for (int i = 0; i < CTgle(ptgl); ++i) {
        Tgle* pe = PtgleAt(ptgl, i);
        v.push_back(std::to_string(pe->tt) + ":" + std::to_string(pe->lnFirst) + ":" +
                    std::string(pe->rgchName, pe->cchName));
    }
    std::sort(v.begin(), v.end());
    std::string s;
    for (const std::string& e : v)
        s += e + "|";
    return s;
}

}  // namespace

// Nested conditional blocks with switched-off branches, regions and directives inside a function,
// in every C-family language: a whole parse lists each conditional or region line once, and so
// does reading the functions' locals again, which leaves the file's list as it was (macros and
// pragmas inside a function too). Where the language has no directive pass of its own, the parser
// lists a line at most once.
TEST_F(LangCTest, EveryDirectiveLineListedOnceInEveryCFamilyLanguage)
{
    const std::vector<std::string> lines = {
        "#region Outer",            // 0
        "#if ZERO",                 // 1
        "int a;",
        "#  ifdef INNER",           // 3
        "int b;",
        "#  endif",                 // 5
        "#elif ONE",                // 6
        "int c;",
        "#else",                    // 8
        "int d;",
        "#endif",                   // 10
        "int f(int x)",
        "{",
        "#ifdef DEBUG",             // 13
        "    x++;",
        "# if ZERO",                // 15
        "    x--;",
        "# else",                   // 17
        "    x += 2;",
        "# endif",                  // 19
        "#endif",                   // 20
        "#regionX",                 // 21
        "    return x;",
        "#endregion",               // 23
        "}",
        "#endregion Outer",         // 25
        "/* lead */ #ifdef LEAD",   // 26
        "int g;",
        "\t#endif /* LEAD */",      // 28
        "#if defined(A) && \\",     // 29, continued
        "    defined(B)",
        "#endif",                   // 31
        "int h(int y)",
        "{",
        "#pragma message(\"m\")",  // 34
        "#define LOCALDEF 1",
        "#ifdef LOCALDEF",          // 36
        "    return y;",
        "#endif",                   // 38
        "}",
    };
    const int32_t rglnDirective[] = {0, 1, 3, 5, 6, 8, 10, 13, 15, 17, 19, 20, 21, 23, 25, 26, 28, 29, 31, 34, 36, 38};
    for (int ilang : {1, 3, 14, 7, 12, 21}) {
        SCOPED_TRACE(testing::Message() << "language " << ilang);
        ASSERT_NO_FATAL_FAILURE(Open(lines, ilang));
        bool fPass = plang->fCPreprocessor != 0;
        std::string fileListWas;
        FreeTgl(ptgl);
        ASSERT_TRUE(Parse());
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "whole parse" : "locals read again");
            std::vector<std::string> v;
            CollectDirectives(ptgl, &v);
            std::string all;
            for (const std::string& s : v)
                all += s + "|";
            for (const std::string& s : v)   // nothing but those lines
                EXPECT_NE(std::find(std::begin(rglnDirective), std::end(rglnDirective), std::stoi(s)),
                          std::end(rglnDirective)) << s;
            for (int32_t ln : rglnDirective) {
                std::string prefix = std::to_string(ln) + ":";
                int c = static_cast<int>(std::count_if(v.begin(), v.end(), [&](const std::string& s) {
                    return s.compare(0, prefix.size(), prefix) == 0;
                }));
                if (fPass)
                    EXPECT_EQ(c, 1) << "line " << ln << " in " << all;
                else
                    EXPECT_LE(c, 1) << "line " << ln << " in " << all;
            }
            if (round == 1) {
                EXPECT_EQ(FileListOf(ptgl), fileListWas) << "the file's list after reading the locals again";
                break;
            }
            // Both functions' locals, read again, twice: the file's list stays as it was.
            fileListWas = FileListOf(ptgl);
            bool fAny = false;
            for (int iRead = 0; iRead < 2; ++iRead)
                for (int32_t lnFunction : {11, 32}) {
                    int irow = -1;   // found again each time: entries added before it move it
                    for (int i = 0; i < CTgle(ptgl); ++i)
                        if (PtgleAt(ptgl, i)->lnFirst == lnFunction &&
                            (PtgleAt(ptgl, i)->tt == 0 || PtgleAt(ptgl, i)->tt == 11))
                            irow = i;
                    if (irow >= 0) {
                        ASSERT_TRUE(plang->ParseLocals(ptgl, irow, 0));
                        fAny = true;
                    }
                }
            if (!fAny)
                break;   // a language that reads no function here
        }
    }
}
