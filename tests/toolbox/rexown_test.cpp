// The own pattern language: syntax, item lists, matching rules and pattern errors.
#include <gtest/gtest.h>
#include "toolbox/erc.h"
#include "toolbox/rex.h"
#include <memory>
#include <string>

namespace {

// Checks the own pattern engine from three sides: what a search finds, the item list a pattern
// compiles to, and how bad patterns are refused. Compile hands the new REX to a unique_ptr, which
// is null if compiling failed, since the failed EXPECT does not stop the test. Direction and start
// offset are state in the REX, set before FMatchRex; the match offsets, the groups and the copy of
// the matched text are read from the same object afterwards. The error tests also depend on the
// last recorded error, which is shared and must be cleared first.
std::unique_ptr<REX> Compile(int32_t type, const char* pattern, bool fRegex = true, bool fIgnore = false,
                             bool fWhole = false)
{
    REX* prex = nullptr;
    int res = FNewRex(type, pattern, fRegex, fIgnore, fWhole, &prex);
    EXPECT_EQ(res, 1) << pattern;
    return std::unique_ptr<REX>(prex);
}

// Offsets count bytes in text, and ichEnd is one past the last matched byte. ichEnd is not looked
// at when ichStart is -1.
struct MatchCase {
    const char* pattern;
    const char* text;
    int32_t type;
    bool fIgnore;
    bool fWhole;
    bool fForward;
    int ichFrom;
    int ichStart;   // -1: no match
    int ichEnd;
};

// "a*ab" fails on "aaab" because a* takes all three a's and returns none for the next a, while
// ".*b" on "abcb" stops at the first b and ends at 2. "$" takes the line end into the match: "x$"
// on "ax\r\nb" covers 1 to 4. Going backward, "ab" from 6 skips the match that starts at 6 and
// finds the one at 3, yet "$" from 3 still matches at 3. Both "_" and "$" count as word
// characters, so "$foo" holds no whole word foo.
const MatchCase rgcase[] = {
    // repetitions never give back; the any-character repetition is lazy
    {"a*ab", "aaab", 0, false, false, true, 0, -1, 0},
    {"a*b", "aaab", 0, false, false, true, 0, 0, 4},
    {".*b", "abcb", 0, false, false, true, 0, 0, 2},
    {"ab+c", "xabbbc", 0, false, false, true, 0, 1, 6},
    {"ab+c", "xac", 0, false, false, true, 0, -1, 0},
    {".+b", "bb", 0, false, false, true, 0, 0, 2},
    {"a.*", "xabc\r\nd", 0, false, false, true, 0, 1, 4},
    {"\\(ab\\)*c", "abd", 0, false, false, true, 0, -1, 0},
    // anchors
    {"^foo", "foo bar", 0, false, false, true, 0, 0, 3},
    {"^foo", "foo foo", 0, false, false, true, 1, -1, 0},
    {"^foo", "foo", 0, false, false, false, 3, -1, 0},
    {"x$", "ax\r\nb", 0, false, false, true, 0, 1, 4},
    {"x$", "ax", 0, false, false, true, 0, 1, 2},
    {"x$", "axb", 0, false, false, true, 0, -1, 0},
    {"$", "abc", 0, false, false, true, 0, 3, 3},
    {"$", "abc", 0, false, false, false, 3, 3, 3},
    // classes and ranges
    {"[^0-9]", "12a", 0, false, false, true, 0, 2, 3},
    {"[a-cx]+", "zzbxad", 0, false, false, true, 0, 2, 5},
    {"[a-z]", "Q", 0, true, false, true, 0, 0, 1},
    {"[a-z]", "Q", 0, false, false, true, 0, -1, 0},
    {"[^abc]*d", "abxyd", 0, false, false, true, 0, -1, 0},   // takes the d and never gives it back
    {"[^abc]*", "abxyd", 0, false, false, true, 0, 0, 0},   // an empty match at the start
    {"x[.*]y", "x.y x*y", 0, false, false, true, 1, 4, 7},
    // escapes: line ends, blanks, literal operators
    {"a\\wb", "a\tb", 0, false, false, true, 0, 0, 3},
    {"a\\sb", "a b", 0, false, false, true, 0, 0, 3},
    {"foo\\nbar", "foo\r\nbar", 0, false, false, true, 0, 0, 8},
    {"foo\\nbar", "foo\nbar", 0, false, false, true, 0, 0, 7},
    {"\\.", "a.b", 0, false, false, true, 0, 1, 2},
    {"a\\\\b", "a\\b", 0, false, false, true, 0, 0, 3},
    // the any character takes a line end only in multi-line mode
    {"a.c", "a\nc", 0, false, false, true, 0, -1, 0},
    {"a.c", "a\r\nc", 1, false, false, true, 0, 0, 4},
    // plain text: operators are literal bytes
    {"a.c", "abc a.c", 0, false, false, true, 0, 4, 7},
    {"FOO", "xfoo", 0, true, false, true, 0, 1, 4},
    // backward searches find the last match before the position
    {"ab", "ab ab ab", 0, false, false, false, 8, 6, 8},
    {"ab", "ab ab ab", 0, false, false, false, 6, 3, 5},
    {"a[0-9]", "a1 a2 a3", 0, false, false, false, 7, 6, 8},
    {"ab", "ab", 0, false, false, false, 0, -1, 0},
    // whole words
    {"foo", "foofoo foo_ foo", 0, false, true, true, 0, 12, 15},
    {"f[o]+", "foo_ (foo)", 0, false, true, true, 0, 6, 9},
    {"foo", "foo $foo", 0, false, true, false, 8, 0, 3},
};

}  // namespace

TEST(RexOwn, MatchTable)
{
    for (const MatchCase& c : rgcase) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
        // The table has no column for plain text, so its two plain rows are picked out here. "a.c"
        // needs its text compared as well, because other rows use the same pattern as a regular
        // expression. A new plain row must be added to this condition.
        bool fRegex = !(std::string(c.pattern) == "a.c" && std::string(c.text) == "abc a.c") &&
                      !(std::string(c.pattern) == "FOO");
        auto rex = Compile(c.type, c.pattern, fRegex, c.fIgnore, c.fWhole);
        ASSERT_TRUE(rex);
        SetRexForward(rex.get(), c.fForward);
        SetRexIch(rex.get(), c.ichFrom);
        bool f = FMatchRex(rex.get(), c.text, (int)strlen(c.text));
        // A mismatch ends the whole test, so the rows after it are not run.
        ASSERT_EQ(f, c.ichStart >= 0);
        if (f) {
            int ichS, ichE;
            GetRexMatch(rex.get(), &ichS, &ichE);
            EXPECT_EQ(ichS, c.ichStart);
            EXPECT_EQ(ichE, c.ichEnd);
            // pchMatch must hold the matched bytes themselves, so it is compared with the same
            // slice of the text, by length.
            EXPECT_EQ(std::string(rex->pchMatch, ichE - ichS), std::string(c.text + ichS, ichE - ichS));
        }
    }
}

TEST(RexOwn, GroupsNumberedByClosing)
{
    auto rex = Compile(0, "\\(a\\)\\(b\\)");
    ASSERT_TRUE(FMatchRex(rex.get(), "xab", 3));
    ASSERT_EQ(CGroupsOfRex(rex.get()), 2);
    EXPECT_STREQ(PgroupsOfRex(rex.get())[0].sz, "a");
    EXPECT_STREQ(PgroupsOfRex(rex.get())[1].sz, "b");

    // The inner group closes first and becomes group 0; the outer one becomes group 1. The "\(" of
    // the outer group is not remembered past the inner one, so it gets an end but neither a start
    // nor text.
    rex = Compile(0, "\\(a\\(b\\)\\)");
    ASSERT_TRUE(FMatchRex(rex.get(), "ab", 2));
    RexGroup* rg = PgroupsOfRex(rex.get());
    EXPECT_EQ(rg[0].ichStart, 1);
    EXPECT_EQ(rg[0].ichEnd, 2);
    EXPECT_EQ(rg[1].ichStart, -1);   // the outer group has no start of its own
    EXPECT_EQ(rg[1].ichEnd, 2);
    EXPECT_EQ(rg[1].sz, nullptr);

    // The default output pattern of custom commands.
    rex = Compile(0, "^\\([a-zA-Z].*\\)(\\([0-9][0-9]*\\)).*");
    // Bare parentheses are literal in this language and only the escaped ones make groups. The
    // first ".*" stops as soon as "(123)" can follow, which gives "foo.c"; the last one has
    // nothing after it and runs to the end of the line.
    const char* line = "foo.c(123) : error";
    ASSERT_TRUE(FMatchRex(rex.get(), line, (int)strlen(line)));
    int ichS, ichE;
    GetRexMatch(rex.get(), &ichS, &ichE);
    EXPECT_EQ(ichS, 0);
    EXPECT_EQ(ichE, (int)strlen(line));
    EXPECT_STREQ(PgroupsOfRex(rex.get())[0].sz, "foo.c");
    EXPECT_STREQ(PgroupsOfRex(rex.get())[1].sz, "123");
}

TEST(RexOwn, ItemLists)
{
    // A class that is a single range is kept as its two bounds, with no set built.
    auto rex = Compile(0, "[^0-9]");
    EXPECT_EQ(rex->rgitem[0].type, ritNotRange);
    EXPECT_EQ(rex->rgitem[0].chLow, '0');
    EXPECT_EQ(rex->rgitem[0].chHigh, '9');
    EXPECT_EQ(rex->rgitem[1].type, ritEnd);

    rex = Compile(0, "[a-cx]");
    // A range together with a single character is spelled out as a set: a-c and x become "abcx".
    EXPECT_EQ(rex->rgitem[0].type, ritSet);
    EXPECT_STREQ(rex->rgitem[0].sz, "abcx");

    // A repetition after a run takes only the run's last byte.
    rex = Compile(0, "abc*");
    // The four items are the run "ab", the star, the character it repeats, and the end marker. The
    // star stands before its operand.
    ASSERT_EQ(rex->cItem, 4);
    EXPECT_STREQ(rex->rgitem[0].sz, "ab");
    EXPECT_EQ(rex->rgitem[1].type, ritStar);
    EXPECT_EQ(rex->rgitem[2].type, ritChar);
    EXPECT_EQ(rex->rgitem[2].chLow, 'c');

    // The regular-expression switch off makes an own-engine literal whatever type was asked.
    rex = Compile(2, "a.*b", false);
    // Type 2 was asked for, but type 0 is stored.
    EXPECT_EQ(rex->rexType, 0);
    EXPECT_TRUE(FRexIsLiteral(rex.get()));
    char sz[256];
    GetRexLiteral(rex.get(), sz, sizeof sz);
    EXPECT_STREQ(sz, "a.*b");
    EXPECT_FALSE(FRexMultiLine(rex.get()));

    rex = Compile(0, "a\\nb");
    // A "\n" escape makes even a type 0 pattern multi-line.
    EXPECT_EQ(rex->cLineEnd, 1);
    EXPECT_TRUE(FRexMultiLine(rex.get()));
    // For type 1 the answer hangs on the anchors: a pattern with "^" or "$" is not multi-line,
    // while plain "ab" is, though it holds no line end.
    EXPECT_FALSE(FRexMultiLine(Compile(1, "^ab").get()));
    EXPECT_TRUE(FRexMultiLine(Compile(1, "ab").get()));
    EXPECT_FALSE(FRexMultiLine(Compile(1, "ab$").get()));
}

TEST(RexOwn, PatternErrors)
{
    // One byte over the longest pattern allowed.
    std::string szLong(256, 'a');
    for (const char* pattern : {"[-a]", "[a-]", "[z-a]", "\\(ab", "ab\\)", "a]", "[ab", "a^b", "*a", "",
                                szLong.c_str()}) {
        SCOPED_TRACE(pattern);
        // Without this, the error left by the pattern before would satisfy the check below.
        ErcClear();
        // A non-null start value, never followed, shows that FNewRex itself stores null when it
        // fails.
        REX* prex = reinterpret_cast<REX*>(1);
        EXPECT_EQ(FNewRex(0, pattern, true, false, false, &prex), -1);
        EXPECT_EQ(prex, nullptr);
        EXPECT_EQ(ErcGetLast(), ercRexSyntax);
    }
    // 255 bytes are still allowed.
    EXPECT_TRUE(Compile(0, std::string(255, 'a').c_str()));

    // Too many items fail without a message.
    std::string szItems;
    // The any character between the a's keeps them from joining into one run, so 75 pairs make 150
    // items from only 150 bytes. The length limit is not reached and the item count alone makes it
    // fail.
    for (int i = 0; i < 75; i++)
        szItems += "a.";
    ErcClear();
    REX* prex = nullptr;
    // 0 rather than -1: a syntax error returns -1 and records an error, while a full item list
    // returns 0 and records nothing.
    EXPECT_EQ(FNewRex(0, szItems.c_str(), true, false, false, &prex), 0);
    EXPECT_EQ(prex, nullptr);
    EXPECT_FALSE(FErcPending());
    // One item fewer fits the list.
    EXPECT_TRUE(Compile(0, szItems.substr(0, 148).c_str()));
}
