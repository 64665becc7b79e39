// The TOK tokenizer and C-family token boundaries: tokens of C fixtures, backing up, strings
// and comments across lines, line ends, token macros and the read limits.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "lang/ctoken.h"
#include "lang/tok.h"
#include "toolbox/erc.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/util.h"
#include "testutil.h"
#include <windows.h>
#include <string>
#include <vector>

namespace {

// Turns a length-prefixed token into a string: st[0] is the count and the text begins one byte
// later.
std::string St(const unsigned char* st) { return std::string(reinterpret_cast<const char*>(st + 1), st[0]); }

struct Tok {
    std::string text;
    int32_t ln, ich;
};

// Every token of the document from its start, with its start position.
std::vector<Tok> TokensOf(Doc* pdoc, int ilang, uint32_t grfExtra = 0, Stl* stlMacros = nullptr)
{
    TOK tok;
    PtokInit(&tok, nullptr);
    // Language, flags and macro table are set before the position, so they are in force from the
    // first token on.
    tok.SetLanguage(ilang);
    tok.grf |= grfExtra;
    tok.FSetMacroTable(stlMacros);
    tok.SetDocPos(pdoc, 0, 0);
    std::vector<Tok> v;
    unsigned char st[257];
    // The bound ends the loop even if the tokenizer failed to reach the end. In that case the
    // check below fails, because the error would not be szTokEof.
    while (tok.FNextToken(st) && v.size() < 10000)
        v.push_back({St(st), tok.posLast.ln, tok.posLast.ich});
    EXPECT_EQ(tok.szError, szTokEof);
    return v;
}

std::vector<std::string> Texts(const std::vector<Tok>& v)
{
    std::vector<std::string> r;
    for (const Tok& t : v)
        r.push_back(t.text);
    return r;
}

std::vector<std::string> CTokens(int ilang, const char* sz, bool fAngle = false, std::vector<int>* pkinds = nullptr)
{
    std::vector<std::string> v;
    for (const char* p = sz; *p;) {
        int kind = -1;
        const char* pEnd = PchCTokenEnd(ilang, p, &kind, fAngle);
        // An end that does not move forward would loop for good, so it is reported and the walk
        // stops.
        EXPECT_GT(pEnd, p) << sz;
        if (pEnd <= p)
            break;
        // Tokens that begin with a space are dropped from the result. A no-break space does not
        // begin with that character and stays, as one row of the table shows.
        if (*p != ' ') {
            v.emplace_back(p, pEnd - p);
            if (pkinds)
                pkinds->push_back(kind);
        }
        p = pEnd;
    }
    return v;
}

using Strs = std::vector<std::string>;

TEST(CTokenEnd, OperatorsLiteralsPrefixesAndSeparatorsPerLanguage)
{
    // fAngle asks for ">" to come singly, as template lists need it: "a>>=b" gives ">>=" as one
    // token without it and ">", ">", "=" with it. Several rows repeat a text under another
    // language number to show that the cut depends on the language.
    struct Case {
        int ilang;
        const char* sz;
        bool fAngle;
        Strs want;
    } cases[] = {
        {1, "a>>=b", false, {"a", ">>=", "b"}},
        {1, "a>>=b", true, {"a", ">", ">", "=", "b"}},
        {13, "x >>>= 1", false, {"x", ">>>=", "1"}},
        {1, "x >>>= 1", false, {"x", ">>", ">=", "1"}},
        {1, "'\\n' '\\101' 'ab'", false, {"'\\n'", "'\\101'", "'", "ab", "'"}},
        {14, "@\"C:\\dir\" @\"a\"\"b\"", false, {"@\"C:\\dir\"", "@\"a\"\"b\""}},
        {1, "u8\"text\" L\"text\"", false, {"u8\"text\"", "L\"text\""}},
        {3, "1'000'000", false, {"1'000'000"}},
        {1, "1'000'000", false, {"1", "'", "000", "'", "000"}},
        {3, "~Foo () ~x", false, {"~Foo", "(", ")", "~", "x"}},
        {1, "a->b-- c-=d ::e ... f..g", false, {"a", "->", "b", "--", "c", "-=", "d", "::", "e", "...", "f", "..", "g"}},
        {20, "a !== b <=> c ?? d .= e => f === g", false, {"a", "!==", "b", "<=>", "c", "??", "d", ".=", "e", "=>", "f", "===", "g"}},
        {14, "x => y == z", false, {"x", "=>", "y", "==", "z"}},
        {1, "x => y", false, {"x", "=", ">", "y"}},
        {7, "@Override @interface", false, {"@Override", "@interface"}},
        {1, "@interface @\"s\"", false, {"@interface", "@\"s\""}},
        {13, "'single' \"d\"", false, {"'single'", "\"d\""}},
        {1, "\"open to the end", false, {"\"open to the end"}},
        {1, "a/*b*/ c//d", false, {"a", "/*", "b", "*/", "c", "//", "d"}},
        {1, "$name_1 x$", false, {"$name_1", "x$"}},
        {1, "caf\xC3\xA9\xC2\xA0x", false, {"caf\xC3\xA9", "\xC2\xA0", "x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTokens(c.ilang, c.sz, c.fAngle), c.want) << c.sz << " in " << c.ilang;
    std::vector<int> kinds;
    CTokens(1, "u8\"t\" L\"t\" '\\n' x 'ab'", false, &kinds);
    // Seven kinds for five pieces of text: 'ab' is no character literal here and comes as quote,
    // ab, quote, all plain. The three literals before x, with or without a prefix, are strings.
    EXPECT_EQ(kinds, (std::vector<int>{tokkString, tokkString, tokkString, tokkPlain, tokkPlain, tokkPlain, tokkPlain}));
    const char* sz = "\"a\"\"b\" rest";
    // The doubled quote at 2 and 3 does not close the string. The pointer returned is on the
    // closing quote itself, at index 5, and not behind it.
    EXPECT_EQ(PchSkipDoubledQuote(sz), sz + 5);
}

class TokTest : public HeapStateTest {};

TEST_F(TokTest, LongIdentifierIsCutButTheNextTokenStartsAfterItsEnd)
{
    std::string id(300, 'x');
    DocPtr pdoc = PdocFromLines({"int " + id + " = 3;"});
    auto v = TokensOf(pdoc.get(), 1);
    ASSERT_EQ(v.size(), 5u);
    // The length byte can say 255 at most, so 45 of the 300 characters are lost from the text but
    // still stepped over in the line.
    EXPECT_EQ(v[1].text, std::string(255, 'x'));
    EXPECT_EQ(v[2].text, "=");
    // Four columns for "int ", 300 for the name and one for the blank.
    EXPECT_EQ(v[2].ich, 4 + 300 + 1);
}

TEST_F(TokTest, CommentsAreSkippedInCAndReadInLanguageNone)
{
    DocPtr pdoc = PdocFromLines({"a /* one", "", "two */ b // tail \\", "continued", "c"});
    EXPECT_EQ(Texts(TokensOf(pdoc.get(), 1)), (Strs{"a", "b", "c"}));
    EXPECT_EQ(Texts(TokensOf(pdoc.get(), 0)),
              (Strs{"a", "/*", "one", "two", "*/", "b", "//", "tail", "\\", "continued", "c"}));
    // Skipping off: comments come as tokens in C too.
    TOK tok;
    PtokInit(&tok, nullptr);
    tok.SetSkipComments(false);
    tok.SetDocPos(pdoc.get(), 0, 0);
    unsigned char st[257];
    ASSERT_TRUE(tok.FNextToken(st));
    ASSERT_TRUE(tok.FNextToken(st));
    EXPECT_EQ(St(st), "/*");
}

TEST_F(TokTest, StringAcrossLinesGivesItsFirstPartThenWhatFollowsTheClose)
{
    std::vector<std::string> lines(13, "x;");
    lines[10] = "s = \"first \\\" part";
    lines[11] = "middle \\\" still";
    lines[12] = "end\" after;";
    DocPtr pdoc = PdocFromLines(lines);
    auto v = TokensOf(pdoc.get(), 1);
    size_t i = 0;
    while (i < v.size() && v[i].ln < 10)
        ++i;
    ASSERT_LE(i + 4, v.size());
    EXPECT_EQ(v[i].text, "s");
    EXPECT_EQ(v[i + 2].text, "\"first \\\" part");
    EXPECT_EQ(v[i + 2].ln, 10);
    EXPECT_EQ(v[i + 3].text, "after");
    EXPECT_EQ(v[i + 3].ln, 12);
    EXPECT_EQ(v[i + 3].ich, 5);
}

TEST_F(TokTest, LineEndFlagEndsEveryLineWithTextWithACarriageReturn)
{
    DocPtr pdoc = PdocFromLines({"a b", "", "   ", "c", "/* x */"});
    auto v = TokensOf(pdoc.get(), 1, ftokLineEnds);
    // The empty line and the blank one give no line end. The last line gives one although its only
    // text is a skipped comment. The "\r" is placed just behind the text, at column 3 for "a b".
    EXPECT_EQ(Texts(v), (Strs{"a", "b", "\r", "c", "\r", "\r"}));
    EXPECT_EQ(v[2].ln, 0);
    EXPECT_EQ(v[2].ich, 3);
}

TEST_F(TokTest, BackingUpReturnsThroughTheRing)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 150; ++i)
        lines.push_back("t" + std::to_string(i));
    DocPtr pdoc = PdocFromLines(lines);
    TOK tok;
    PtokInit(&tok, nullptr);
    tok.SetDocPos(pdoc.get(), 0, 0);
    unsigned char st[257];
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(tok.FNextToken(st));
    // With 150 tokens read, the next would be t150; 100 back is t50.
    tok.BackUp(100);
    ASSERT_TRUE(tok.FNextToken(st));
    EXPECT_EQ(St(st), "t50");
    tok.BackUp(1);
    // A peek does not move the position: the read after it gives t50 again, and FPrevToken then
    // steps back over it and hands it out once more.
    ASSERT_TRUE(tok.FPeekToken(st));
    EXPECT_EQ(St(st), "t50");
    ASSERT_TRUE(tok.FNextToken(st));
    ASSERT_TRUE(tok.FPrevToken(st));
    EXPECT_EQ(St(st), "t50");
    // At the end: peek gives an empty token, and backing up clears the end-of-file error.
    tok.SetDocPos(pdoc.get(), 149, 0);
    ASSERT_TRUE(tok.FNextToken(st));
    EXPECT_FALSE(tok.FNextToken(st));
    EXPECT_EQ(tok.szError, szTokEof);
    // The failed read at the end does not count as a token, so one step back lands before t149 and
    // not behind it.
    tok.BackUp(1);
    EXPECT_EQ(tok.szError, nullptr);
    ASSERT_TRUE(tok.FNextToken(st));
    EXPECT_EQ(St(st), "t149");
    ASSERT_TRUE(tok.FPeekToken(st));
    EXPECT_EQ(st[0], 0);
}

TEST_F(TokTest, SkippingAndCollectingKeepTheCallersBudget)
{
    DocPtr pdoc = PdocFromLines({"f(a, (b, c), \"(\") { x; { y; } z; } after;"});
    TOK tok;
    PtokInit(&tok, nullptr);
    tok.SetDocPos(pdoc.get(), 0, 0);
    tok.SetLineBudget(7);
    unsigned char st[257];
    ASSERT_TRUE(tok.FNextToken(st));
    ASSERT_TRUE(tok.FNextIsChar('('));
    char sz[256];
    // The opening parenthesis is already consumed, so the skip starts at depth one. It has its own
    // budget of 10 lines, and the caller's 7 must be back afterwards.
    ASSERT_TRUE(tok.FSkipToMatching('(', ')', 10, sz, sizeof(sz)));
    // The closing parenthesis is consumed but not collected. The one inside the string does not
    // count towards the depth.
    EXPECT_STREQ(sz, "a,(b,c),\"(\"");
    EXPECT_EQ(tok.lnLimit, 7);
    ASSERT_TRUE(tok.FNextIsChar('{'));
    ASSERT_TRUE(tok.FSkipBlock());
    EXPECT_TRUE(tok.FPeekIs("after"));
    // The comparison ignores case, and a match consumes the token. The miss on the next line puts
    // ";" back, which is why FNextIsChar still finds it.
    EXPECT_TRUE(tok.FNextIsOrBack("AFTER"));
    EXPECT_FALSE(tok.FNextIsOrBack("x"));
    EXPECT_TRUE(tok.FNextIsChar(';'));
    tok.SetDocPos(pdoc.get(), 0, 0);
    ASSERT_TRUE(tok.FSkipToCharBalanced(';'));
    ASSERT_TRUE(tok.FNextToken(st));
    EXPECT_EQ(St(st), ";");
    // The semicolons at columns 21, 26 and 31 lie inside the braces. The skip stops before the one
    // it finds, so that one is the next token read.
    EXPECT_EQ(tok.posLast.ich, 40);   // the groups on the way are skipped whole
    tok.SetDocPos(pdoc.get(), 0, 0);
    ASSERT_TRUE(tok.FSkipToWord("AFTER", nullptr));
    EXPECT_TRUE(tok.FPeekIs("after"));
    EXPECT_TRUE(tok.FSkipToWord("never", nullptr));   // the end of the file is no failure
}

TEST_F(TokTest, MacrosExpandWithArgumentsPastingAndEmptyBodies)
{
    Stl* stl = HstlNewHashed(10, 101);
    ASSERT_NE(stl, nullptr);
    // DECL(t, n) -> t n ## _v ;   EMPTY -> nothing   NOARG(x) -> nothing   PAIR -> a b
    auto add = [&](std::vector<std::pair<std::string, int>> parts) {
        // The first pair is the macro's name, with 1 if it takes parameters. The others are body
        // parts, with a parameter index or -1 for literal text.
        ASSERT_NE(FAppendSzInStl(stl, parts[0].first.c_str(), parts[0].second), 0);
        for (size_t i = 1; i < parts.size(); ++i)
            ASSERT_NE(FAppendSzPartToMsle(stl, stl->count - 1, parts[i].first.c_str(), parts[i].second), 0);
    };
    add({{"DECL", 1}, {"t", 0}, {"n", 1}, {"##", -1}, {"_v", -1}, {";", -1}});
    add({{"EMPTY", 0}});
    add({{"NOARG", 1}});
    add({{"PAIR", 0}, {"a", -1}, {"b", -1}});
    // The call of DECL runs over a line end, its first argument is two tokens long, and the nested
    // parentheses in NOARG's arguments must not end the call early.
    DocPtr pdoc = PdocFromLines({"x DECL(unsigned int, count", "  ) EMPTY y NOARG(1, (2, 3)) PAIR z", "#define PAIR"});
    auto v = TokensOf(pdoc.get(), 1, 0, stl);
    // "##" joins the argument count and _v into one token. The name after "#define" is not
    // expanded, so the last PAIR comes as it stands.
    EXPECT_EQ(Texts(v), (Strs{"x", "unsigned", "int", "count_v", ";", "y", "a", "b", "z", "#", "define", "PAIR"}));
    // Backing up into an expansion reads it again, also after another expansion replaced it.
    TOK tok;
    PtokInit(&tok, nullptr);
    tok.FSetMacroTable(stl);
    tok.SetDocPos(pdoc.get(), 0, 0);
    unsigned char st[257];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(tok.FNextToken(st));
    EXPECT_EQ(St(st), "int");
    tok.BackUp(1);
    ASSERT_TRUE(tok.FNextToken(st));
    EXPECT_EQ(St(st), "int");
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(tok.FNextToken(st));
    EXPECT_EQ(St(st), "a");   // PAIR's expansion is now the current one
    // Five back from "a" reaches "int", which lies in DECL's expansion, while PAIR's is the
    // current one.
    tok.BackUp(5);
    std::vector<std::string> again;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(tok.FNextToken(st));
        again.push_back(St(st));
    }
    EXPECT_EQ(again, (Strs{"int", "count_v", ";", "y", "a"}));
    // The same table over a line's text, with positions.
    char szLine[256] = "DECL(long, n) PAIR";
    TokPos rgpos[256];
    // Each character starts with its own column. The expansion then replaces these with the places
    // its output came from.
    for (int i = 0; i < 256; ++i)
        rgpos[i] = {0, i, nullptr, 0};
    ASSERT_TRUE(FExpandLineMacros(stl, szLine, 255, rgpos));
    EXPECT_STREQ(szLine, "long n_v ; a b");
    // "DECL(" takes columns 0 to 4, so the argument's text starts at 5.
    EXPECT_EQ(rgpos[0].ich, 5);    // "long" comes from the argument
    EXPECT_EQ(rgpos[9].ich, 0);    // ";" from the body: the macro name's position
    // Names that only share a macro's length or first letter stay (also past 63 characters); a
    // macro added to the table while a tokenizer reads by it expands from then on.
    const std::string szLong(70, 'M'), szLongOther = std::string(69, 'M') + "N";
    add({{szLong, 0}, {"long", -1}});
    DocPtr pdocLong = PdocFromLines({szLongOther + " " + szLong + " " + szLong.substr(0, 64)});
    // Only the full name of 70 characters expands. The one that differs in its last letter and the
    // one cut to 64 are left alone.
    EXPECT_EQ(Texts(TokensOf(pdocLong.get(), 1, 0, stl)), (Strs{szLongOther, "long", szLong.substr(0, 64)}));
    DocPtr pdocLate = PdocFromLines({"PAIX QAIR LATE LATE"});
    TOK tokLate;
    PtokInit(&tokLate, nullptr);
    tokLate.FSetMacroTable(stl);
    tokLate.SetDocPos(pdocLate.get(), 0, 0);
    std::vector<std::string> late;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tokLate.FNextToken(st));
        late.push_back(St(st));
    }
    add({{"LATE", 0}, {"q", -1}});
    ASSERT_TRUE(tokLate.FNextToken(st));
    late.push_back(St(st));
    // The first LATE was read before the macro was added and stays plain; the second becomes q.
    EXPECT_EQ(late, (Strs{"PAIX", "QAIR", "LATE", "q"}));
    FreeHstl(stl);
}

int cCallbacks;
int CountingCallback(TOK*, const char* sz)
{
    // Calls without a text are not counted, so the test sees only those that bring a message.
    if (sz)
        ++cCallbacks;
    return 0;
}

TEST_F(TokTest, InterruptTimeOutAndLineLimitStopTheRead)
{
    std::vector<std::string> lines(400, "a b c");
    DocPtr pdoc = PdocFromLines(lines);
    unsigned char st[257];
    {
        TOK tok;
        PtokInit(&tok, CountingCallback);
        tok.SetInterruptCheck(true, 10);
        tok.SetDocPos(pdoc.get(), 0, 0);
        ClearInterrupt();
        // The key is posted to the queue of the test's own thread, where the interrupt check looks
        // for it. With a check every 10 tokens, no more than 10 can be read before it is noticed.
        ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, 'A', 0));
        int n = 0;
        while (tok.FNextToken(st))
            ++n;
        EXPECT_EQ(tok.szError, szTokInterrupted);
        EXPECT_LE(n, 10);
        EXPECT_TRUE(tok.FInterrupted());
        MSG msg;
        // Empties the queue, so the posted key does not interrupt a later test.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        ClearInterrupt();
    }
    {
        cCallbacks = 0;
        TOK tok;
        PtokInit(&tok, CountingCallback);
        tok.SetTimeout(50);
        // Measured from initialisation, not from the first token. Waited out on the tick count
        // itself: under load Wine may move it later than a sleep ends.
        for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 80;)
            ::Sleep(10);
        tok.SetDocPos(pdoc.get(), 0, 0);
        int n = 0;
        while (tok.FNextToken(st))
            ++n;
        EXPECT_EQ(tok.szError, szTokTimedOut);
        EXPECT_EQ(n, 99);   // the first check comes with the 100th token
        EXPECT_EQ(cCallbacks, 1);
    }
    {
        TOK tok;
        PtokInit(&tok, nullptr);
        tok.SetDocPos(pdoc.get(), 5, 0);
        tok.SetLimitCheck(true);
        EXPECT_EQ(tok.SetLineBudget(3), 0);
        int n = 0;
        while (tok.FNextToken(st))
            ++n;
        EXPECT_EQ(tok.szError, szTokLimit);
        EXPECT_EQ(n, 9);
        tok.SetLimitCheck(false);
        tok.SetDocPos(pdoc.get(), 5, 0);
        n = 0;
        while (tok.FNextToken(st))
            ++n;
        EXPECT_EQ(tok.szError, szTokEof);
        EXPECT_EQ(n, 395 * 3);
    }
}

TEST_F(TokTest, EndPositionEndsTheRangeAndSkipCountersDropText)
{
    DocPtr pdoc = PdocFromLines({"#pragma x", "a <b, <c>> [[attr]] d", "e f", "g"});
    TOK tok;
    PtokInit(&tok, nullptr);
    tok.SetDocPos(pdoc.get(), 0, 0);
    tok.SetEnd(2, 2);
    tok.BeginSkipDirectives();
    tok.BeginSkipAngles();
    tok.BeginSkipAttributes();
    unsigned char st[257];
    std::vector<std::string> v;
    while (tok.FNextToken(st))
        v.push_back(St(st));
    // The ">>" closes both angle levels, so nothing of "<b, <c>>" remains. The directive line and
    // the attribute are dropped as a whole too.
    EXPECT_EQ(v, (Strs{"a", "d", "e"}));
    EXPECT_EQ(tok.szError, szTokEof);
}

// Random reads and backs against a plain list of the document's tokens.
TEST_F(TokTest, RandomBackUpsAgreeWithTheTokenList)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i)
        lines.push_back("w" + std::to_string(i) + " + (x" + std::to_string(i) + ") /* c */ \"s\";");
    DocPtr pdoc = PdocFromLines(lines);
    // A straight read without backing up serves as the reference; i is the index in it that the
    // tokenizer should be at.
    auto all = Texts(TokensOf(pdoc.get(), 1));
    TOK tok;
    PtokInit(&tok, nullptr);
    tok.SetDocPos(pdoc.get(), 0, 0);
    unsigned char st[257];
    size_t i = 0;
    // A fixed seed gives the same steps on each run, so a failing step number can be reproduced.
    uint32_t seed = 12345;
    for (int step = 0; step < 3000; ++step) {
        seed = seed * 1103515245 + 12345;
        int r = (seed >> 16) % 10;
        // Seven values in ten read forward. At the start there is nothing to go back to, so a read
        // is forced there.
        if (r < 7 || i == 0) {
            bool f = tok.FNextToken(st);
            if (i == all.size()) {
                EXPECT_FALSE(f);
                // One step back clears the end-of-file error and returns to before the last token,
                // so i drops by one as well.
                tok.BackUp(1);
                --i;
                continue;
            }
            ASSERT_TRUE(f);
            ASSERT_EQ(St(st), all[i]) << step;
            ++i;
        } else {
            // Gives 1 to the smaller of i and 99, which keeps the step from passing the first
            // token.
            int n = 1 + static_cast<int>((seed >> 8) % (i < 99 ? i : 99));
            tok.BackUp(n);
            i -= n;
        }
    }
}

}  // namespace

#include "langfixture.h"

namespace {

class TokLangScanTest : public LangFixtureTest {
protected:
    TokLangScanTest() : LangFixtureTest("Tok Scan Fixture") {}
};

// A "//" comment, a "#" comment and a block comment over two lines are skipped by their styles and
// not by the C rules, and y after the close is read again.
TEST_F(TokLangScanTest, TheLanguageScannerCutsTokensAndCommentStylesAreSkipped)
{
    DocPtr pdoc = PdocFromLines({"return x // note", "  \"str\" if # hash", "/* a", "b */ y"});
    BindDoc(pdoc.get(), plang);
    pdoc->dlex = PdlexNew(pdoc.get(), plang);
    TOK tok;
    PtokInit(&tok, nullptr);
    tok.SetLanguage(plang->ilang);
    // With the scanner on, kind carries the language's style number for the token, which the check
    // on the string relies on.
    tok.SetLangScanner(true);
    tok.SetDocPos(pdoc.get(), 0, 0);
    unsigned char st[257];
    std::vector<std::string> v;
    std::vector<int> kinds;
    while (tok.FNextToken(st)) {
        v.push_back(St(st));
        kinds.push_back(tok.kind);
    }
    // The "#" range leaves its delimiter unstyled, so only the text after it is comment.
    EXPECT_EQ(v, (Strs{"return", "x", "\"str\"", "if", "#", "y"}));
    ASSERT_EQ(kinds.size(), 6u);
    EXPECT_EQ(kinds[2], 5);   // the string style
    EXPECT_EQ(tok.szError, szTokEof);
}

TEST_F(TokTest, AnUnclosedGroupWithTypingPendingFailsDueToTyping)
{
    DocPtr pdoc = PdocFromLines({"f(a, b", "c"});
    TOK tok;
    PtokInit(&tok, nullptr);
    // The interval is far larger than the number of tokens here, so the regular check does not
    // come into play. The typing failure has to come from reaching the end with the group still
    // open.
    tok.SetInterruptCheck(true, 100000);
    tok.SetDocPos(pdoc.get(), 0, 2);
    ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, 'A', 0));
    EXPECT_FALSE(tok.FSkipToMatching('(', ')', 0, nullptr, 0));
    EXPECT_EQ(tok.szError, szTokTyping);
    // The reason is stored on the document too, and not only in the tokenizer.
    EXPECT_EQ(pdoc->parseDeferral, szTokTyping);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ClearInterrupt();
    ErcClear();
}

}  // namespace

#include "lang/parse.h"

namespace {

TEST_F(TokTest, CollectingStopsAtDepthZeroAndDottedNamesJoin)
{
    DocPtr pdoc = PdocFromLines({"f(a, (b, c), d); map<a, b<c>> x", "os.path.join(p) end"});
    TOK tok;
    PtokInit(&tok, nullptr);
    tok.SetDocPos(pdoc.get(), 0, 0);
    char chStop = 0;
    char sz[256];
    TokPos posEnd = {1, 0, pdoc.get(), 0};
    // With false the first comma stops the collecting, even inside the parentheses. With true, as
    // in the next call, only a stop at depth zero counts, and the text runs on to the ";".
    ASSERT_TRUE(tok.FCollectUntil(",;", &chStop, false, sz, posEnd));
    EXPECT_EQ(chStop, ',');
    EXPECT_STREQ(sz, "f(a");
    tok.SetDocPos(pdoc.get(), 0, 0);
    ASSERT_TRUE(tok.FCollectUntil(",;", &chStop, true, sz, posEnd));
    EXPECT_EQ(chStop, ';');
    EXPECT_STREQ(sz, "f(a,(b,c),d)");
    unsigned char st[257];
    ASSERT_TRUE(tok.FNextToken(st));   // ";"
    ASSERT_TRUE(tok.FNextToken(st));   // "map"
    ASSERT_TRUE(tok.FNextToken(st));   // "<"
    // With ">" a stop, angle brackets nest and ">>" comes as two.
    ASSERT_TRUE(tok.FCollectUntil(">", &chStop, true, sz, posEnd));
    EXPECT_EQ(chStop, '>');
    EXPECT_STREQ(sz, "a,b<c>");
    ASSERT_TRUE(tok.FNextToken(st));
    EXPECT_EQ(St(st), ">");   // the stop was the second half of ">>"
    // The end position lies before "path", so the text stops after the dot. The call still
    // succeeds, and chStop is 0 because no stop character was met. A blank is kept only where two
    // words would run together.
    ASSERT_TRUE(tok.FCollectUntil(";", &chStop, true, sz, TokPos{1, 3, pdoc.get(), 0}));
    EXPECT_EQ(chStop, 0);   // the end position came first
    EXPECT_STREQ(sz, "x os.");

    tok.SetDocPos(pdoc.get(), 1, 0);
    TokPos posFirst, posLast;
    ASSERT_TRUE(FReadDottedName(&tok, sz, sizeof(sz), &posFirst, &posLast));
    EXPECT_STREQ(sz, "os.path.join");
    EXPECT_EQ(posFirst.ich, 0);
    // The last position is the start of "join", the final part, and not the end of the name.
    EXPECT_EQ(posLast.ich, 8);
    EXPECT_TRUE(tok.FNextIsChar('('));

    tok.SetDocPos(pdoc.get(), 0, 0);
    ASSERT_TRUE(tok.FCollectTextUntil(TokPos{0, 12, pdoc.get(), 0}, sz, sizeof(sz)));
    // Here one blank goes between neighbouring tokens, unlike FCollectUntil, which gives "f(a" for
    // the same start.
    EXPECT_STREQ(sz, "f ( a , ( b , c ) ,");   // "d" starts at 13
}

}  // namespace
