// The REX front end: PCRE engines, replacement templates and the one-call helpers.
#include <gtest/gtest.h>
#include "toolbox/erc.h"
#include "toolbox/rex.h"
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

std::unique_ptr<REX> Compile(int32_t type, const char* pattern, bool fIgnore = false, bool fWhole = false)
{
    REX* prex = nullptr;
    EXPECT_EQ(FNewRex(type, pattern, true, fIgnore, fWhole, &prex), 1) << pattern;
    return std::unique_ptr<REX>(prex);
}

std::pair<int, int> Find(REX* prex, const char* text, int ichFrom = 0, bool fForward = true)
{
    SetRexForward(prex, fForward);
    SetRexIch(prex, ichFrom);
    if (!FMatchRex(prex, text, (int)strlen(text)))
        return {-1, -1};
    int s, e;
    GetRexMatch(prex, &s, &e);
    return {s, e};
}

std::string Expand(REX* prex, const char* repl, bool fPreserve)
{
    RexRepl r;
    EXPECT_EQ(FParseRexReplacement(&r, repl, true), 1);
    char* sz = nullptr;
    int cch = 0;
    EXPECT_EQ(FExpandRexReplacement(prex, &r, fPreserve, &sz, &cch), 1);
    EXPECT_EQ(cch, CchRexReplacement(prex, &r));
    std::string s(sz, cch);
    FreePv(sz);
    FreeRexReplacement(&r);
    return s;
}

}  // namespace

TEST(RexPcre, CaselessAndMultiLine)
{
    auto rex = Compile(2, "f(o+)", true);
    EXPECT_EQ(Find(rex.get(), "xFOO"), std::make_pair(1, 4));
    EXPECT_STREQ(PgroupsOfRex(rex.get())[0].sz, "OO");
    EXPECT_EQ(Find(Compile(2, "f(o+)").get(), "xFOO"), std::make_pair(-1, -1));

    // Type 3: "^" and "$" at CR LF line ends, "." across them.
    const char* text = "ab\r\nc\r\nd";
    EXPECT_EQ(Find(Compile(3, "^c$").get(), text), std::make_pair(4, 5));
    EXPECT_EQ(Find(Compile(2, "^c$").get(), text), std::make_pair(-1, -1));
    EXPECT_EQ(Find(Compile(3, "b.*d").get(), text), std::make_pair(1, 8));
    EXPECT_EQ(Find(Compile(2, "b.*d").get(), text), std::make_pair(-1, -1));
    EXPECT_TRUE(FRexMultiLine(Compile(3, "a").get()));
    EXPECT_FALSE(FRexMultiLine(Compile(2, "a").get()));
    EXPECT_TRUE(FRexMultiLine(Compile(2, "a\\nb").get()));

    // A match of nothing on a CR LF takes the line end.
    EXPECT_EQ(Find(Compile(3, "$").get(), "a\r\nb"), std::make_pair(1, 3));
}

TEST(RexPcre, BadPatternMessage)
{
    ErcClear();
    REX* prex = nullptr;
    EXPECT_EQ(FNewRex(2, "a(b", true, false, false, &prex), -1);
    EXPECT_EQ(prex, nullptr);
    EXPECT_EQ(ErcGetLast(), ercRexPcre);
    char sz[256];
    ASSERT_EQ(FGetErcText(sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "Error in regular expression: 'a(b' at position 3");

    ErcClear();
    EXPECT_EQ(FNewRex(3, "", true, false, false, &prex), -1);
    EXPECT_EQ(ErcGetLast(), ercRexSyntax);
    EXPECT_EQ(FNewRex(4, "a", true, false, false, &prex), 0);
    EXPECT_EQ(ValidRexType(4), 0);
    EXPECT_EQ(ValidRexType(-1), 0);
    EXPECT_EQ(ValidRexType(3), 3);
}

TEST(RexPcre, NestedGroupsAndReferences)
{
    auto rex = Compile(2, "a(b(c))d");
    ASSERT_EQ(CGroupsOfRex(rex.get()), 2);
    EXPECT_EQ(Find(rex.get(), "xabcd"), std::make_pair(1, 5));
    EXPECT_STREQ(PgroupsOfRex(rex.get())[0].sz, "bc");
    EXPECT_STREQ(PgroupsOfRex(rex.get())[1].sz, "c");
    EXPECT_EQ(Expand(rex.get(), "\\2\\1\\m", false), "cbcabcd");

    // Twenty groups are all reported.
    std::string pattern;
    for (int i = 0; i < 20; i++)
        pattern += "(" + std::string(1, (char)('a' + i)) + ")";
    rex = Compile(2, pattern.c_str());
    ASSERT_EQ(CGroupsOfRex(rex.get()), 20);
    EXPECT_EQ(Find(rex.get(), "abcdefghijklmnopqrst"), std::make_pair(0, 20));
    EXPECT_STREQ(PgroupsOfRex(rex.get())[19].sz, "t");
    // An unset optional group expands to nothing.
    rex = Compile(2, "(x)?y");
    EXPECT_EQ(Find(rex.get(), "y"), std::make_pair(0, 1));
    EXPECT_EQ(PgroupsOfRex(rex.get())[0].sz, nullptr);
    EXPECT_EQ(Expand(rex.get(), "<\\1>", false), "<>");
}

TEST(RexPcre, BackwardAndWholeWord)
{
    auto rex = Compile(2, "a[0-9]");
    EXPECT_EQ(Find(rex.get(), "a1 a2 a3", 7, false), std::make_pair(6, 8));
    EXPECT_EQ(Find(rex.get(), "a1 a2 a3", 6, false), std::make_pair(3, 5));
    EXPECT_EQ(Find(rex.get(), "a1 a2 a3", 0, false), std::make_pair(-1, -1));
    EXPECT_EQ(Find(rex.get(), "a1 a2 a3", 8, true), std::make_pair(-1, -1));

    rex = Compile(2, "fo+", false, true);
    EXPECT_EQ(Find(rex.get(), "foobar _foo foo"), std::make_pair(12, 15));
    EXPECT_EQ(Find(rex.get(), "foo foobar", 10, false), std::make_pair(0, 3));
}

// A pattern with exponential backtracking must give up, not hang.
TEST(RexPcre, BacktrackingIsBounded)
{
    auto rex = Compile(2, "(a+)+b");
    std::string text(40, 'a');
    EXPECT_EQ(Find(rex.get(), text.c_str()), std::make_pair(-1, -1));
    rex = Compile(2, "(a|aa)*(b|c)?$x");
    EXPECT_EQ(Find(rex.get(), std::string(5000, 'a').c_str()), std::make_pair(-1, -1));
    // The object still works afterwards.
    EXPECT_EQ(Find(Compile(2, "(a+)+b").get(), "aaab"), std::make_pair(0, 4));
}

// A backward search has one budget for all its starts: thousands of starts that each cost a
// few thousand steps use it up before the match at the front is reached, where one budget per
// start would reach it (slowly). Matches that need little work are still found far back, and a
// start that alone needs more than its share still matches.
TEST(RexPcre, BackwardSearchSharesOneBudget)
{
    auto rex = Compile(2, "a{0,100}a{0,100}a{0,100}c");
    std::string text = "c" + std::string(4000, 'a');
    EXPECT_EQ(Find(rex.get(), text.c_str(), (int)text.size(), false), std::make_pair(-1, -1));
    EXPECT_EQ(Find(rex.get(), text.c_str(), 1, false), std::make_pair(0, 1));

    rex = Compile(2, "c[a-z]");
    std::string far = "ca" + std::string(60000, 'x');
    EXPECT_EQ(Find(rex.get(), far.c_str(), (int)far.size(), false), std::make_pair(0, 2));

    // A long line whose every start costs a little more than an even share: still found.
    rex = Compile(2, "[ab]{0,150}[ab]{0,150}c");
    std::string line = "c";
    for (int i = 0; i < 30000; i++)
        line += "ab";
    EXPECT_EQ(Find(rex.get(), line.c_str(), (int)line.size(), false), std::make_pair(0, 1));

    rex = Compile(2, "^(?:a{0,150}a{0,150}a{0,150}z|a+!)");
    std::string one = std::string(150, 'a') + "!" + std::string(3000, ' ');
    EXPECT_EQ(Find(rex.get(), one.c_str(), (int)one.size(), false), std::make_pair(0, 151));
}

// Backward from any position, the match found is the one that starts last before it: the same
// as trying forward searches from each start down.
TEST(RexPcre, BackwardFindsTheLastStartLikeForwardTries)
{
    const char* const rgszPattern[] = {"a+b", "(a|b)*c", "b?",      "a{2,}", "^a",
                                       "b$",  "(?=ab)a", "a\\r?\\n", ".b",    "c|ab"};
    std::mt19937 rng(5);
    for (const char* szPattern : rgszPattern) {
        auto rex = Compile(2, szPattern);
        for (int iter = 0; iter < 60; iter++) {
            std::string text;
            int cch = 1 + (int)(rng() % 40);
            for (int k = 0; k < cch; k++)
                text += "abc\r\n"[rng() % 5];
            int ich = (int)(rng() % (text.size() + 1));
            std::pair<int, int> want = {-1, -1};
            for (int s = ich - 1; s >= 0 && want.first < 0; s--) {
                auto m = Find(rex.get(), text.c_str(), s, true);
                if (m.first == s)
                    want = m;
            }
            EXPECT_EQ(Find(rex.get(), text.c_str(), ich, false), want)
                << szPattern << " in " << text << " from " << ich;
        }
    }
}

TEST(RexRepl, TemplatesAndPreserveCase)
{
    auto rex = Compile(0, "\\(ab\\)\\(cd\\)");
    ASSERT_EQ(Find(rex.get(), "abcd"), std::make_pair(0, 4));
    EXPECT_EQ(Expand(rex.get(), "\\2-\\1", false), "cd-ab");
    EXPECT_EQ(Expand(rex.get(), "[\\m]\\n\\s\\t\\\\\\q\\3\\", false), "[abcd]\r\n \t\\q");

    RexRepl r;
    ASSERT_EQ(FParseRexReplacement(&r, "x\\ny\\1", true), 1);
    EXPECT_EQ(r.fLineEnd, 1);
    EXPECT_EQ(r.cPart, 2);
    FreeRexReplacement(&r);
    ASSERT_EQ(FParseRexReplacement(&r, "\\1\\2", false), 1);   // no escapes: one literal
    ASSERT_EQ(r.cPart, 1);
    EXPECT_EQ(r.rgpart[0].kind, rrkLiteral);
    FreeRexReplacement(&r);

    std::string szMany;
    for (int i = 0; i < 51; i++)
        szMany += "\\m";
    EXPECT_EQ(FParseRexReplacement(&r, szMany.c_str(), true), 0);
    EXPECT_EQ(FParseRexReplacement(&r, szMany.substr(0, 100).c_str(), true), 1);
    FreeRexReplacement(&r);
    EXPECT_EQ(FParseRexReplacement(&r, std::string(256, 'x').c_str(), true), 0);
    EXPECT_EQ(FParseRexReplacement(&r, std::string(256, 'x').c_str(), false), 0);

    // Case of the matched text carries over to the literal, its last byte's state beyond its end.
    for (auto [text, want] : {std::pair{"Foo", "Bar"}, {"FOO", "BAR"}, {"foo", "bar"}, {"fOo", "bAr"}}) {
        auto rexFoo = Compile(0, "foo", true);
        ASSERT_NE(Find(rexFoo.get(), text).first, -1);
        EXPECT_EQ(Expand(rexFoo.get(), "bar", true), want);
        EXPECT_EQ(Expand(rexFoo.get(), "bar", false), "bar");
    }
    auto rexF = Compile(0, "F", true);
    ASSERT_NE(Find(rexF.get(), "F").first, -1);
    EXPECT_EQ(Expand(rexF.get(), "bar", true), "BAR");
}

TEST(RexRepl, ReplaceInBuffer)
{
    char sz[64] = "a<b>c</b>d";
    EXPECT_EQ(FRexReplaceAll("<.+>", "", 0, true, false, sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "acd");
    EXPECT_EQ(FRexReplaceAll("<.+>", "", 0, true, false, sz, sizeof sz), 0);

    strcpy(sz, "%PROJECT_NAME%\\%PROJECT_NAME%.x");
    EXPECT_EQ(FRexReplaceAll("%PROJECT_NAME%", "Corlith", 0, false, false, sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "Corlith\\Corlith.x");
    // Ignoring case, the case of what was found carries over.
    strcpy(sz, "Foo FOO");
    EXPECT_EQ(FRexReplaceAll("foo", "bar", 0, true, false, sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "Bar BAR");

    // Empty matches advance instead of inserting at the same place forever.
    strcpy(sz, "abc");
    EXPECT_EQ(FRexReplaceAll("x*", "-", 0, false, false, sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "-a-b-c");

    // A replacement that does not fit leaves the buffer as it was.
    char szSmall[8] = "aaa";
    EXPECT_EQ(FRexReplaceFirst("a", "xxxxxx", 0, 0x4, szSmall, sizeof szSmall), 0);
    EXPECT_STREQ(szSmall, "aaa");
    EXPECT_EQ(FRexReplaceFirst("a", "xxxx", 0, 0x4, szSmall, sizeof szSmall), 1);
    EXPECT_STREQ(szSmall, "xxxxaa");

    strcpy(sz, "int fooBar foo(x)");
    EXPECT_EQ(FRexReplaceFirst("FOO\\((.)\\)", "g(\\1,\\1)", 2, 0x4 | 0x1 | 0x2 | 0x8, sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "int fooBar g(x,x)");
    strcpy(sz, "ab AB");
    EXPECT_EQ(FRexReplaceFirst("AB", "-", 0, 0x0, sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "ab -");

    int s, e;
    EXPECT_EQ(FRexFind("c[0-9]+", 0, false, "abc12d", &s, &e), 1);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(2, 5));
    EXPECT_EQ(FRexFind("C\\d", 2, true, "abc12d", &s, &e), 1);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(2, 4));
    EXPECT_EQ(FRexFind("z", 2, false, "abc", &s, &e), 0);
}

TEST(RexRepl, StringAndCopies)
{
    auto rex = Compile(0, "b+");
    unsigned char st[300];
    st[0] = 255;
    memset(st + 1, 'a', 255);
    st[255] = 'b';   // byte 255 of the string falls outside the 254 that are searched
    EXPECT_FALSE(FMatchRexSt(rex.get(), st));
    st[254] = 'b';
    EXPECT_TRUE(FMatchRexSt(rex.get(), st));
    // Long matches leave the inline buffer.
    std::string text(300, 'b');
    ASSERT_EQ(Find(rex.get(), text.c_str()), std::make_pair(0, 300));
    EXPECT_NE(rex->pchMatch, rex->rgchMatch);
    EXPECT_EQ(std::string(rex->pchMatch, 300), text);
    char sz[4];
    GetRexPattern(rex.get(), sz, sizeof sz);
    EXPECT_STREQ(sz, "b+");
    // An empty text stands in as a line end but offsets never leave the text's copy.
    auto rexP = Compile(2, "\\r\\n");
    EXPECT_TRUE(FMatchRex(rexP.get(), "", 0));
}

// Plain-text patterns pass over lines without their text before PCRE runs; the matches must be
// those of the pattern itself, wherever the text lies and whatever the case and start offset.
TEST(RexPcre, PlainTextPatternsFindWhatPcreFinds)
{
    struct Case {
        const char* pattern;
        bool        fIgnore;
        bool        fWhole;
        const char* text;
        int         ichFrom;
        int         ichStart;  // -1: no match
        int         ichEnd;
    } cases[] = {
        {"return", false, false, "x = 0; return x;", 0, 7, 13},
        {"return", false, false, "x = 0; retur", 0, -1, -1},
        {"return", false, false, "return", 1, -1, -1},
        {"return", false, false, "return return", 1, 7, 13},
        {"return", true, false, "RETURN x", 0, 0, 6},
        {"ReTuRn", true, false, "a return", 0, 2, 8},
        {"return", false, false, "RETURN x", 0, -1, -1},
        {"a-b_1", false, false, "xa-b_1", 0, 1, 6},
        {"int", false, true, "print int", 0, 6, 9},
        {"int", false, true, "print", 0, -1, -1},
        {"x", false, false, "", 0, -1, -1},
        {"@=", true, false, "a@=b", 0, 1, 3},
    };
    for (const Case& c : cases) {
        auto rex = Compile(2, c.pattern, c.fIgnore, c.fWhole);
        EXPECT_EQ(Find(rex.get(), c.text, c.ichFrom), std::make_pair(c.ichStart, c.ichEnd))
            << c.pattern << " in \"" << c.text << "\" from " << c.ichFrom;
    }
    // Random lines against the same pattern written as a class, which takes PCRE's own path.
    std::mt19937 rng(3);
    auto plain = Compile(2, "ab", true), general = Compile(2, "a[b]", true);
    for (int i = 0; i < 2000; ++i) {
        std::string line(rng() % 40, 'x');
        for (char& ch : line)
            ch = "aAbBx "[rng() % 6];
        const int ichFrom = line.empty() ? 0 : (int)(rng() % line.size());
        EXPECT_EQ(Find(plain.get(), line.c_str(), ichFrom), Find(general.get(), line.c_str(), ichFrom)) << line;
    }
}
