// The C-family parser's spine: the statement loop's limits, scopes and recovery, statement and
// body skipping, and the hand-over from the language.
#include <gtest/gtest.h>
#include "langfixture.h"
#include "lang/parc.h"
#include "lang/parse.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/util.h"
#include "testutil.h"
#include <windows.h>
#include <string>
#include <vector>

namespace {

// A C/C++ document (or another C-family language), its list and a parser context over it.
class ParC : public ParCContextTest {
protected:
    void Open(const std::vector<std::string>& lines, int ilang = 3, bool fInterrupt = false)
    {
        ParCContextTest::Open(lines, ilang, fInterrupt);
    }
    // Makes the context's scope a function's body, as a reader would before its ParCBlock.
    void EnterBody()
    {
        ASSERT_TRUE(ParPushNewScope(ppar, "f", 0, 0, 0, doc.get()));
    }
    int CountNamed(Tgl* ptglIn, const char* sz)
    {
        int c = 0;
        for (int i = 0; i < CTgle(ptglIn); ++i) {
            Tgle* pe = PtgleAt(ptglIn, i);
            if (std::string(reinterpret_cast<const char*>(pe->StName() + 1), pe->cchName) == sz)
                ++c;
        }
        return c;
    }
    // Every token the context reads from now on is counted in cTokensRead.
    inline static long cTokensRead = 0;
    void CountTokens()
    {
        ppar->SetFlag(ftokCallEveryToken, true);
        ppar->pfnError = [](TOK* ptok, const char* sz) {
            if (!sz)
                ++cTokensRead;
            return ParErrorCallback(ptok, sz);
        };
        cTokensRead = 0;
    }
    // The tokens of the whole document, read plainly; the context is back at its start after.
    long TokensInDoc()
    {
        CountTokens();
        while (ppar->FNextToken(st)) {
        }
        long c = cTokensRead;
        ppar->szError = nullptr;
        ppar->SetPos({0, 0, doc.get(), 0});
        cTokensRead = 0;
        return c;
    }
    uint32_t (*pfnTicksSaved)() = pfnParCTicks;
    bool (*pfnTypingSaved)() = pfnParCTypingWaiting;
    void TearDown() override
    {
        pfnParCTicks = pfnTicksSaved;
        pfnParCTypingWaiting = pfnTypingSaved;
        ParCContextTest::TearDown();
    }
};

std::vector<std::string> Repeat(const std::string& s, int n) { return std::vector<std::string>(n, s); }

TEST_F(ParC, SameLineStatementsAboveAThousandAreTooComplex)
{
    for (int c : {1001, 1002}) {
        SCOPED_TRACE(c);
        Open({"", std::string(c, ';'), "x;"});
        bool fOk = ParCBlock(ppar, st);
        EXPECT_EQ(fOk, c == 1001);
        EXPECT_EQ(ppar->szError, c == 1001 ? nullptr : szParseTooComplex);
        Close();
    }
}

TEST_F(ParC, EntryDepthThirtySixIsTooComplexThirtyFiveRuns)
{
    Open({"{ }", "}"});
    ppar->depth = 36;
    EXPECT_FALSE(ParCBlock(ppar, st));
    EXPECT_EQ(ppar->szError, szParseTooComplex);
    ppar->SetDocPos(doc.get(), 0, 0);
    ppar->depth = 35;
    EXPECT_TRUE(ParCBlock(ppar, st)) << (ppar->szError ? ppar->szError : "");
}

// With the position before a file-level "{", a block that never closes is given up 2000 lines
// after its last "{" and reading goes on from the line after it.
TEST_F(ParC, UnterminatedFileLevelBraceIsGivenUpAfterTwoThousandLines)
{
    std::vector<std::string> lines = Repeat("int x;", 5000);
    lines[0] = "{";
    Open(lines);
    EXPECT_TRUE(ParCSkipStatement(ppar, st, 1));
    EXPECT_EQ(ppar->pos.ln, 1);
    EXPECT_EQ(ParCLinesSkipped(ppar), 2001);
    // A closed block must end on its "}" line or the next: there the ";" ends it; further away the
    // block is given up and read again from the line after the "{".
    Close();
    Open({"{", "int a;", "}", "int b;"});
    EXPECT_TRUE(ParCSkipStatement(ppar, st, 1));
    EXPECT_EQ(ppar->posLast.ln, 3);
    EXPECT_EQ(ParCLinesSkipped(ppar), 0);
    Close();
    Open({"{", "}", "", "", "int b;"});
    EXPECT_TRUE(ParCSkipStatement(ppar, st, 1));
    EXPECT_EQ(ppar->pos.ln, 1);
    EXPECT_EQ(ParCLinesSkipped(ppar), 3);
}

TEST_F(ParC, StatementWindowAndBrokenBlocksTotals)
{
    // No ";" within 200 lines of the start: given up, reading resumes on the next line.
    std::vector<std::string> lines = Repeat("a b c", 400);
    Open(lines);
    EXPECT_TRUE(ParCSkipStatement(ppar, st, 0));
    EXPECT_EQ(ppar->pos.ln, 1);
    Close();
    // Three blocks that never close, 1500 lines apart: the second give-up passes the larger of
    // half the document and 2000 lines.
    lines.clear();
    for (int i = 0; i < 3; ++i) {
        lines.push_back("{");
        for (int j = 0; j < 1500; ++j)
            lines.push_back("x;");
    }
    Open(lines);
    EXPECT_FALSE(ParCBlock(ppar, st));
    EXPECT_EQ(ppar->szError, szParseTooComplex);
    EXPECT_GT(ParCLinesSkipped(ppar), static_cast<intptr_t>(lines.size() / 2));
}

TEST_F(ParC, ExternCAddsNoScopeAndSetsTheExternFlag)
{
    Open({"extern \"C\" {", "int a"});
    EXPECT_TRUE(ParCBlock(ppar, st));
    EXPECT_EQ(ParCExternBraces(ppar), 1);
    EXPECT_TRUE(ParCDeclFlags(ppar) & fParCExtern);
    EXPECT_EQ(ppar->depth, 0);
    Close();
    Open({"extern \"c\" {", "int a;", "}", "int b;"});
    EXPECT_TRUE(ParCBlock(ppar, st));
    EXPECT_EQ(ParCExternBraces(ppar), 0);
    // Inside the braces the declaration is external; after them it is not.
    ASSERT_EQ(CTgle(ptgl), 2);
    EXPECT_EQ(PtgleAt(ptgl, 0)->tt, 53);
    EXPECT_EQ(PtgleAt(ptgl, 1)->tt, 5);
}

TEST_F(ParC, NestedBracesCloseTheInnermostBlockAndTheEntryBraceEndsTheLoop)
{
    Open({"{", "  {", "    { ; }", "  }", "  ;", "}", "after;"});
    EnterBody();
    ASSERT_TRUE(ppar->FNextToken(st));   // the body's own "{", read by the function reader
    ASSERT_TRUE(ParCBlock(ppar, st));
    EXPECT_EQ(ppar->depth, 1);
    EXPECT_EQ(ppar->posLast.ln, 5);   // returned on the body's own "}"
    Tgl* ptglBody = ppar->ptglScope;
    ASSERT_EQ(CTgle(ptglBody), 1);
    Tgle* pe = PtgleAt(ptglBody, 0);
    EXPECT_EQ(pe->tt, 31);
    EXPECT_TRUE(pe->flags & fTgleHidden);
    EXPECT_EQ(pe->lnFirst, 1);
    EXPECT_EQ(pe->lnLast, 3);
    ASSERT_TRUE(FTglChild(pe->child));
    ASSERT_EQ(CTgle(pe->child), 1);
    EXPECT_EQ(PtgleAt(pe->child, 0)->lnFirst, 2);
    EXPECT_EQ(PtgleAt(pe->child, 0)->lnLast, 2);
}

TEST_F(ParC, AnAtWordSwitchesACppParseToObjectiveC)
{
    Open({"int a;", "@interface Foo", "@end", "int b;"});
    EXPECT_EQ(ppar->ilang, 3);
    EXPECT_TRUE(ParCBlock(ppar, st));
    EXPECT_EQ(ppar->ilang, 21);
}

TEST_F(ParC, BodySearchMovesOnToTheNextBraceAfterEachFailedMatch)
{
    // The body opened on line 0 never closes; the one on line 2 does.
    for (bool fKeep : {false, true}) {
        Open({"{", "x;", "{", "y;", "}", "z;"});
        ASSERT_TRUE(ppar->FNextToken(st));
        EXPECT_TRUE(ParCFindBodyEnd(ppar, fKeep));
        EXPECT_EQ(ppar->pos.ln, fKeep ? 4 : 2);
        Close();
    }
    // Nothing ever closes: after 20 failures the search ends at the last "{" found.
    Open(Repeat("{", 30));
    ASSERT_TRUE(ppar->FNextToken(st));
    EXPECT_TRUE(ParCFindBodyEnd(ppar, true));
    EXPECT_EQ(ppar->pos.ln, 19);
    EXPECT_EQ(ppar->pos.ich, 1);
}

// A body search over braces that never close reads the rest of the input once, not once per
// attempt; with the line budgets on, the next "{" must lie within 100 lines.
TEST_F(ParC, BodySearchReadsTheRestOnce)
{
    std::vector<std::string> lines = Repeat("{ x = y + 1; }", 2000);
    lines.insert(lines.begin(), 25, "{");
    Open(lines);
    const long cInFile = TokensInDoc();
    ASSERT_TRUE(ppar->FNextToken(st));
    cTokensRead = 0;
    EXPECT_TRUE(ParCFindBodyEnd(ppar, true));
    EXPECT_EQ(ppar->pos.ln, 19);   // the twentieth "{", as if it had matched
    EXPECT_LT(cTokensRead, 2 * cInFile);
    Close();
    Open({"{", "{", "", "", "{", "}"});
    ppar->SetLimitCheck(true);
    ASSERT_TRUE(ppar->FNextToken(st));
    EXPECT_TRUE(ParCFindBodyEnd(ppar, true));
    EXPECT_EQ(ppar->pos.ln, 5);   // the third "{" matched
    Close();
    std::vector<std::string> distant{"{", "{"};
    distant.insert(distant.end(), 120, "x;");
    distant.push_back("{ }");
    for (bool fCheck : {false, true}) {
        Open(distant);
        ppar->SetLimitCheck(fCheck);
        ASSERT_TRUE(ppar->FNextToken(st));
        EXPECT_EQ(ParCFindBodyEnd(ppar, true), !fCheck);
        Close();
    }
}

// Damage that leaves braces open to the end of the input: a statement skip into it ends where the
// skip before it ended instead of reading to the end again, with the same place to go on from and
// the same totals. (A line budget, which does not limit reading while the check is off, keeps the
// skips from using what came before: the reference.)
TEST_F(ParC, SkipsIntoTheSameDamageReadItOnce)
{
    struct Run {
        std::vector<int32_t> lnNext;
        intptr_t cSkipped;
        long cTokens;
    };
    auto run = [&](const std::vector<std::string>& lines, int cStart, bool fReference) {
        Open(lines);
        CountTokens();
        Run r;
        for (int32_t ln = 0; ln < 40; ++ln) {
            ppar->SetPos({ln, 0, doc.get(), 0});
            if (fReference)
                ppar->SetLineBudget(1000000);
            EXPECT_TRUE(ParCSkipStatement(ppar, st, cStart));
            r.lnNext.push_back(ppar->pos.ln);
        }
        r.cSkipped = ParCLinesSkipped(ppar);
        r.cTokens = cTokensRead;
        Close();
        return r;
    };
    // A table with one "{" too many, read from its rows (brace blocks at file level), and nested
    // blocks that never close, read as statements.
    std::vector<std::string> table = Repeat("    {0x2F9E, QC_NO},", 3000);
    table[20] = "    {0x2F9E, QC{_NO},";
    std::vector<std::string> nested = Repeat("    while (a) {", 40);
    for (int i = 0; i < 3000; ++i)
        nested.push_back("    { x = y + " + std::to_string(i) + "; }");
    for (auto [pLines, cStart] : {std::pair{&table, 1}, std::pair{&nested, 0}}) {
        SCOPED_TRACE(cStart);
        Run r = run(*pLines, cStart, false), ref = run(*pLines, cStart, true);
        EXPECT_EQ(r.lnNext, ref.lnNext);
        EXPECT_EQ(r.cSkipped, ref.cSkipped);
        EXPECT_GT(ref.cTokens, 10 * r.cTokens);
    }
}

// A search from a brace that an earlier search read to the end of the input reads nothing and
// ends where a search of its own would.
TEST_F(ParC, ABodySearchIntoNotedBracesReadsNothing)
{
    std::vector<std::string> lines = Repeat("{", 3);
    for (int i = 0; i < 30; ++i)
        lines.push_back(i % 3 ? "x;" : "{ y; { z; } }");
    lines.push_back("{");
    auto search = [&](int32_t lnBrace, bool fAfterFirst, TokPos* ppos) {
        Open(lines);
        CountTokens();
        if (fAfterFirst) {
            EXPECT_TRUE(ppar->FNextToken(st));
            ParCFindBodyEnd(ppar, true);   // reads to the end: the "{" of lines 0 to 2 never close
        }
        ppar->SetPos({lnBrace, 0, doc.get(), 0});
        EXPECT_TRUE(ppar->FNextToken(st));
        cTokensRead = 0;
        bool f = ParCFindBodyEnd(ppar, true);
        *ppos = ppar->pos;
        long c = cTokensRead;
        Close();
        return std::pair{f, c};
    };
    for (int32_t ln : {1, 2, 3, 33}) {
        SCOPED_TRACE(ln);
        TokPos posNoted, posOwn;
        auto [fNoted, cNoted] = search(ln, true, &posNoted);
        auto [fOwn, cOwn] = search(ln, false, &posOwn);
        EXPECT_EQ(fNoted, fOwn);
        EXPECT_EQ(posNoted.ln, posOwn.ln);
        EXPECT_EQ(posNoted.ich, posOwn.ich);
        EXPECT_EQ(cNoted, 0);
        EXPECT_GT(cOwn, 0);
    }
}

// Blocks left open to the end: when one of them ends with the input, the blocks around it go on
// from the end, not from where a statement inside stopped.
TEST_F(ParC, BlocksEndingWithTheInputLeaveTheReadingAtTheEnd)
{
    std::vector<std::string> lines{"void m0()", "{"};
    for (int i = 0; i < 20; ++i)
        lines.push_back("    while (a) {");
    lines.push_back("    x = 1;");
    lines.push_back("}");
    for (int i = 0; i < 20; ++i) {
        lines.push_back("void m" + std::to_string(i + 1) + "(int a) {");
        for (int j = 0; j < 20; ++j)
            lines.push_back("    int v" + std::to_string(j) + " = a + " + std::to_string(j) + ";");
        lines.push_back("}");
    }
    Open(lines, 14);
    const long cInFile = TokensInDoc();
    EXPECT_TRUE(ParCBlock(ppar, st));
    EXPECT_EQ(CountNamed(ptgl, "m0"), 1);
    EXPECT_LT(cTokensRead, 20 * cInFile);
}

TEST_F(ParC, BodySearchFailsPastFifteenSecondsFromTheSecondAttempt)
{
    static uint32_t tick;
    static int cCalls;
    tick = 1000;
    cCalls = 0;
    pfnParCTicks = [] {
        ++cCalls;
        return tick += 7600;
    };
    Open(Repeat("{", 30));
    ASSERT_TRUE(ppar->FNextToken(st));
    EXPECT_FALSE(ParCFindBodyEnd(ppar, true));
    EXPECT_EQ(cCalls, 3);   // taken after the second attempt, tested after the third and the fourth
}

// A 300-line "[" group at a statement start: whole in a normal parse; after an "unexpected end
// of file" recovery in the same block the 200-line budget gives up the group, and the "{ }"
// inside it are read as blocks.
TEST_F(ParC, SquareGroupIsSkippedWholeUntilAnEndOfFileRecovery)
{
    std::vector<std::string> group = {"["};
    for (int i = 0; i < 300; ++i)
        group.push_back("{ }");
    group.push_back("];");
    for (bool fEofFirst : {false, true}) {
        SCOPED_TRACE(fEofFirst);
        std::vector<std::string> lines;
        if (fEofFirst)
            lines.push_back("[");   // never closed: the skip reaches the end of the input
        lines.insert(lines.end(), group.begin(), group.end());
        lines.push_back("}");
        Open(lines);
        EnterBody();
        EXPECT_TRUE(ParCBlock(ppar, st)) << (ppar->szError ? ppar->szError : "");
        EXPECT_EQ(CountNamed(ppar->ptglScope, "{block}"), fEofFirst ? 300 : 0);
        Close();
    }
}

// End of input inside a construct gives the statement up once; the second ends the block.
TEST_F(ParC, SecondEndOfInputInABlockEndsItNormally)
{
    Open({"[", "[ 1,", "2,"});
    EnterBody();
    EXPECT_TRUE(ParCBlock(ppar, st));
    EXPECT_EQ(ppar->szError, nullptr);
    EXPECT_EQ(ppar->depth, 1);
    // At file level one end of input inside a construct is enough for a normal end.
    Close();
    Open({"int a;", "{", "int b;"});
    EXPECT_TRUE(ParCBlock(ppar, st));
}

// Blocks left open one inside the other up to the end of the input: each level is read a bounded
// number of times, so the tokens read grow with the levels, not with two to their power; the
// function before the damage and the declaration inside it are kept.
TEST_F(ParC, BlocksLeftOpenToTheEndCostInProportionToTheirDepth)
{
    auto tokens = [&](int cLevels) {
        std::vector<std::string> lines{"int k;", "void f(int x)", "{", "    int y;"};
        for (int i = 0; i < cLevels; ++i)
            lines.push_back("    if (x) {");
        lines.push_back("}");
        lines.push_back("void g(void) { }");
        Open(lines, 1);
        CountTokens();
        EXPECT_TRUE(ParCBlock(ppar, st));
        EXPECT_EQ(CountNamed(ptgl, "f"), 1);
        EXPECT_EQ(CountNamed(ptgl, "k"), 1);
        return cTokensRead;
    };
    // Past twenty levels the body search gives up and the body is read level by level.
    long c20 = tokens(20), c23 = tokens(23);
    EXPECT_LT(c23, 2 * c20) << c20;
}

TEST_F(ParC, LanguagesHandTheirRangeToTheLoop)
{
    for (int ilang : {1, 3, 7, 12, 13, 20, 21}) {
        SCOPED_TRACE(ilang);
        DocPtr d = PdocFromLines({"int main() {", "  return 0;", "}", "{"});
        BindDoc(d.get(), PlangInSlot(ilang));
        Tgl* ptglDoc = TglNew(d.get());
        ASSERT_NE(ptglDoc, nullptr);
        EXPECT_TRUE(PlangInSlot(ilang)->ParseFile(ptglDoc, d.get(), 0, 0, 3, 1, false));
        FreeTgl(ptglDoc);
    }
    // A stop empties the list.
    DocPtr d = PdocFromLines({"", std::string(1200, ';')});
    BindDoc(d.get(), PlangInSlot(1));
    Tgl* ptglDoc = TglNew(d.get());
    TglAddSymbol(ptglDoc, 0, "stale", 0, 0, 0, 0, 1, 0, 0, true);
    EXPECT_FALSE(PlangInSlot(1)->ParseFile(ptglDoc, d.get(), 0, 0, 1, 1200, false));
    EXPECT_EQ(CTgle(ptglDoc), 0);
    FreeTgl(ptglDoc);
    ErcClear();
}

TEST_F(ParC, APostedKeyStopsAnInterruptibleParse)
{
    Open(Repeat("x;", 1000), 3, true);
    ClearInterrupt();
    ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, 'A', 0));
    EXPECT_FALSE(ParCBlock(ppar, st));
    EXPECT_EQ(ppar->szError, szTokInterrupted);
    EXPECT_EQ(SzParseFailure(doc.get()), szTokInterrupted);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ClearInterrupt();
    SetParseFailure(doc.get(), nullptr);
}

// With checks on, the input queue is looked at by the clock, not at every condition or every
// hundred tokens (each look is a trip to the window server); a key posted in the middle of the
// parse still stops it within a few of the clock's milliseconds.
TEST_F(ParC, ChecksLookAtTheQueueByTheClockAndAPostedKeyStillStops)
{
    static uint32_t tick;
    static bool fClockRuns;
    static int cLooks;
    struct ClockBack {
        uint32_t (*pfn)() = pfnTokTicks;
        ~ClockBack() { pfnTokTicks = pfn; }
    } clockBack;
    pfnTokTicks = [] { return fClockRuns ? ++tick : tick; };
    std::vector<std::string> lines = {"void f(int a) {"};
    for (int i = 0; i < 600; ++i)
        lines.push_back("  if (a) a++;");
    lines.push_back("}");
    pfnParCTypingWaiting = [] { return ++cLooks, false; };
    for (bool f : {false, true}) {
        SCOPED_TRACE(f ? "clock running" : "clock standing");
        fClockRuns = f;
        cLooks = 0;
        Open(lines, 1, true);
        ClearInterrupt();
        EXPECT_TRUE(ParCBlock(ppar, st));
        if (f) {
            EXPECT_GT(cLooks, 1);
            EXPECT_LT(cLooks, 300);
        } else {
            EXPECT_LE(cLooks, 1);
        }
        Close();
    }
    // The key goes in after 2000 tokens; the clock moves a millisecond at each reading.
    pfnParCTypingWaiting = pfnTypingSaved;
    fClockRuns = true;
    Open(lines, 1, true);
    ClearInterrupt();
    CountTokens();
    ppar->pfnError = [](TOK* ptok, const char* sz) {
        if (!sz && ++cTokensRead == 2000)
            ::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, 'A', 0);
        return ParErrorCallback(ptok, sz);
    };
    EXPECT_FALSE(ParCBlock(ppar, st));
    EXPECT_TRUE(ppar->szError == szTokInterrupted || ppar->szError == szTokTyping) << ppar->szError;
    EXPECT_GE(cTokensRead, 2000);
    EXPECT_LT(cTokensRead, 2000 + 100 * (int)msTokInputLook + 100);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ClearInterrupt();
    SetParseFailure(doc.get(), nullptr);
    ErcClear();
}

// Outside C and C++ a body is skipped by the body search only while typed characters wait: the
// look at the queue is made by the clock, not at every body, and a look that sees typing still
// turns the skips into searches (the same members either way).
TEST_F(ParC, BodySkipsLookForTypingByTheClock)
{
    static uint32_t tick;
    static bool fClockRuns, fTyping;
    static int cLooks;
    struct ClockBack {
        uint32_t (*pfn)() = pfnTokTicks;
        ~ClockBack() { pfnTokTicks = pfn; }
    } clockBack;
    pfnTokTicks = [] { return fClockRuns ? ++tick : tick; };
    pfnParCTypingWaiting = [] { return ++cLooks, fTyping; };
    std::vector<std::string> lines = {"class A {"};
    for (int i = 0; i < 100; ++i)
        lines.push_back("  void f" + std::to_string(i) + "() { g(); }");
    lines.push_back("}");
    for (int ilang : {7, 14}) {
        for (int k = 0; k < 3; ++k) {
            fClockRuns = k == 1;
            fTyping = k == 2;
            SCOPED_TRACE(std::to_string(ilang) + (k == 0 ? " clock standing" : k == 1 ? " clock running" : " typing"));
            cLooks = 0;
            Open(lines, ilang);
            ASSERT_TRUE(ParCBlock(ppar, st)) << (ppar->szError ? ppar->szError : "");
            ASSERT_EQ(CTgle(ptgl), 1);
            EXPECT_EQ(CTgle(PtgleAt(ptgl, 0)->child), 100);
            if (k == 1) {
                EXPECT_GT(cLooks, 1);
                EXPECT_LT(cLooks, 100);
            } else {
                EXPECT_LE(cLooks, 1);
            }
            Close();
        }
    }
}

// Typed characters waiting while an interruptible parse fails on its limits.
TEST_F(ParC, TypingTurnsTooComplexIntoATypingFailure)
{
    static bool fTyping;
    pfnParCTypingWaiting = [] { return fTyping; };
    for (bool f : {false, true}) {
        fTyping = f;
        // Broken blocks: a statement fails on the lines-skipped totals.
        std::vector<std::string> lines;
        for (int i = 0; i < 3; ++i) {
            lines.push_back("{");
            for (int j = 0; j < 1500; ++j)
                lines.push_back("x;");
        }
        Open(lines, 3, true);
        EXPECT_FALSE(ParCBlock(ppar, st));
        EXPECT_EQ(ppar->szError, f ? szTokTyping : szParseTooComplex);
        Close();
    }
}

// Random fragments, damaged on purpose: the loop always ends, a normal end leaves the scope depth
// where it started, and nothing leaks.
TEST_F(ParC, RandomFragmentsAlwaysEndAtTheEntryDepth)
{
    static const char* const rgszFrag[] = {"{", "}", ";", "[", "]", "extern \"C\" {", "@end", "int a",
                                           "x = 1;", "#define X", "\"str", "/*", "*/", "f(a, b) {",
                                           "break;", "goto l;", "__asm {", "static", "@interface X", "::y;"};
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int iDoc = 0; iDoc < 150; ++iDoc) {
        std::vector<std::string> lines;
        int cln = 1 + static_cast<int>(rnd(120));
        for (int i = 0; i < cln; ++i) {
            std::string s;
            for (int k = static_cast<int>(rnd(4)); k >= 0; --k)
                s += std::string(rgszFrag[rnd(std::size(rgszFrag))]) + " ";
            lines.push_back(s);
        }
        bool fNested = iDoc % 2 == 1;
        Open(lines, iDoc % 3 == 0 ? 1 : 3);
        if (fNested)
            EnterBody();
        const int depthEntry = ppar->depth;
        bool fOk = ParCBlock(ppar, st);
        if (fOk) {
            EXPECT_EQ(ppar->depth, depthEntry) << iDoc;
        } else {
            EXPECT_NE(ppar->szError, nullptr) << iDoc;
        }
        EXPECT_GE(ParCExternBraces(ppar), 0);
        Close();
        ErcClear();
    }
}

}  // namespace
