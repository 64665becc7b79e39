// Text scanning helpers: C-like tokens, list items, quotes, brackets, escapes and tabs.
#include <gtest/gtest.h>
#include "toolbox/stlmult.h"
#include <cstdio>
#include <cstring>
#include <string>

// Checks text scanning helpers by running tables of literal strings through them, forward and
// backward. A row gives a start offset and, for backward scans, a lower bound; the returned
// pointer is turned back into a byte offset and compared, with -1 standing for null. Offsets and
// columns count bytes, so a two-byte UTF-8 letter counts as 2. Helpers that edit in place work on
// a local copy, since the table texts are literals. Some tests also check helpers against each
// other: token start against token end, and tabifying against tab expansion.
TEST(ScanMore, SkipToken)
{
    struct Case {
        const char* text;
        int cch;   // token length from the start
    } cases[] = {
        {">>=1", 3}, {"~Widget(", 7}, {"~x +", 1}, {"\xC3\xA9t\xC3\xA9 x", 5}, {"!=x", 2}, {"*/ a", 2},
        {"->x", 2}, {"::x", 2}, {"&&b", 2}, {"+=1", 2}, {"(a", 1}, {"abc_1$ d", 6}, {"   x", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PchSkipToken(c.text) - c.text, c.cch) << c.text;
    // Skips the token and then the blanks behind it, so the result is the start of the next token.
    EXPECT_EQ(*PchSkipTokenBlanks("ab  c"), 'c');
    // The two classifiers number their classes differently: the same '(' is 4 in one and 3 in the
    // other, so their results cannot be mixed.
    EXPECT_EQ(CharClassTok('('), 4);
    EXPECT_EQ(CharClassC('('), 3);
    EXPECT_EQ(CharClassC(0xC3), 1);
    EXPECT_FALSE(FIdentCharC((char)0xC3));
}

TEST(ScanMore, ListWordsAndQuotes)
{
    // The pointer is both input and output: each call leaves it at the next item, past the
    // separator and blanks. Here the first call goes past the quoted item, the ';' and the space,
    // to "next".
    const char* pch = "\"a b\\\"c\"; next,third";
    char sz[64];
    ASSERT_EQ(FScanListWord(&pch, sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "a b\\\"c");
    EXPECT_EQ(std::string(pch), "next,third");
    ASSERT_EQ(FScanListWord(&pch, sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "next");
    ASSERT_EQ(FScanListWord(&pch, sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "third");
    EXPECT_EQ(FScanListWord(&pch, sz, sizeof sz), 0);

    // The quote at offset 4 follows a backslash. The first helper steps over it to the real
    // closing quote at 6; the raw one takes no notice of backslashes and stops at 4.
    const char* q = "'it\\'s' x";
    EXPECT_EQ(PchEndOfQuoted(q) - q, 6);
    EXPECT_EQ(PchEndOfQuotedRaw(q) - q, 4);
    // The scan starts inside an open group, not on its bracket. The nested "[(b)]" balances
    // itself, so the ')' at offset 6 is the one that ends the group. With no closer, as in the
    // next case, the scan ends on the NUL.
    const char* b = "a[(b)]) rest";
    EXPECT_EQ(std::string(PchAfterBracketGroup(b)), " rest");
    const char* open = "(never";
    EXPECT_EQ(*PchAfterBracketGroup(open + 1), 0);
}

TEST(ScanMore, BlanksEscapesAndTabs)
{
    char sz[64] = "  a \t b   c ";
    CollapseBlanks(sz);
    EXPECT_STREQ(sz, "a b c ");
    EXPECT_EQ(CchNonBlank(" a\tb "), 2);
    char out[64];
    EscapeSzForValue("a=\"b\\", out, sizeof out);
    EXPECT_STREQ(out, "a\\=\\\"b\\\\");
    // The backslash at the very end has nothing to escape and is dropped.
    UnescapeSz("a\\=\\\"b\\\\x\\", out);
    EXPECT_STREQ(out, "a=\"b\\x");
    // Only the tab and backslash escapes are decoded here; the unknown "\d" keeps its backslash.
    UnescapeTabs("a\\tb\\\\c\\d", out);
    EXPECT_STREQ(out, "a\tb\\c\\d");

    struct Case {
        const char* text;
        int cchTab;
        int cchMax;
        const char* expected;
    } cases[] = {
        {"a\tb", 4, 60, "a   b"},
        {"\t\tx", 4, 60, "        x"},
        {"ab\tc", 4, 4, "ab c"},      // no room: the tab becomes one space
        {"a\tb\tc", 4, 7, "a   b c"}, // the second tab fits only its own space
    };
    for (const Case& c : cases) {
        char buf[64];
        strcpy(buf, c.text);
        // The limit bounds the expanded length. In "ab\tc" with limit 4, a full tab would give "ab
        // c", 5 characters, so the tab shrinks to one space.
        ExpandTabsInSz(buf, c.cchTab, c.cchMax);
        EXPECT_STREQ(buf, c.expected) << c.text;
    }
    // The space gives column 1, the tab moves to the stop at 4 and the last space makes 5.
    EXPECT_EQ(CchIndentOfSz(" \t x", 4), 5);
}

TEST(ScanMore, BackwardBlanksAndWords)
{
    using PfnBack = const char* (*)(const char*, const char*);
    // The first two helpers differ by one position: for "ab \t" from offset 4, one lands on the
    // last non-blank character (1), the other on the first blank of the run (2). Previous-word
    // rows leave the word at the given position altogether, so both 13 and 10 in "one two three"
    // lead to "two" at 4. A scan that finds nothing ends on the lower bound.
    struct Case {
        const char* name;
        PfnBack pfn;
        const char* text;
        int ich;        // the position given
        int ichMin;     // the lower bound
        int expected;
    } cases[] = {
        {"BackOverBlanks", PchBackOverBlanks, "ab \t", 4, 0, 1},    // from the NUL over blanks
        {"BackOverBlanks", PchBackOverBlanks, "ab", 1, 0, 1},
        {"BackOverBlanks", PchBackOverBlanks, "   ", 3, 0, 0},
        {"BackOverBlanks", PchBackOverBlanks, "x   ", 3, 2, 2},      // stops at the bound
        {"TrailingBlanks", PchStartOfTrailingBlanks, "ab \t", 4, 0, 2},
        {"TrailingBlanks", PchStartOfTrailingBlanks, "ab", 1, 0, 1},
        {"TrailingBlanks", PchStartOfTrailingBlanks, "   ", 3, 0, 0},
        {"TrailingBlanks", PchStartOfTrailingBlanks, "a \t ", 4, 2, 2},
        {"BackToBlank", PchBackToBlank, "ab cd", 4, 0, 2},          // a space is returned
        {"BackToBlank", PchBackToBlank, "ab\tcd", 4, 0, 3},         // a tab gives the next character
        {"BackToBlank", PchBackToBlank, "ab cd", 2, 0, 2},
        {"BackToBlank", PchBackToBlank, "abcd", 3, 0, 0},
        {"BackToBlank", PchBackToBlank, "a b cd", 5, 4, 4},         // the space at 3 is below the bound
        {"PrevWordStart", PchPrevWordStart, "one two three", 13, 0, 4},
        {"PrevWordStart", PchPrevWordStart, "one two three", 10, 0, 4},
        {"PrevWordStart", PchPrevWordStart, "one two", 7, 2, 2},
        {"PrevWordStart", PchPrevWordStart, "two", 3, 0, 0},
        {"PrevWordStart", PchPrevWordStart, "\xC3\xA9t\xC3\xA9 x", 7, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pfn(c.text + c.ich, c.text + c.ichMin) - c.text, c.expected) << c.name << " '" << c.text << "' "
                                                                                 << c.ich;

    // From inside a word or from just behind it, the answer is that word's start: in "ab cd"
    // offsets 3, 4 and 5 all give 3. From a blank it is the word before, and with no word before
    // it, 0.
    struct CaseIch {
        const char* text;
        int ich;
        int expected;
    } casesIch[] = {
        {"ab cd", 4, 3}, {"ab cd", 3, 3}, {"ab cd", 5, 3}, {"ab cd", 2, 0}, {"ab  ", 4, 0}, {"  x", 1, 0},
        {"", 0, 0}, {"x", 0, 0},
        {"a \xC3\xA9\xC3\xA9", 5, 2},   // from inside a UTF-8 sequence
        {"x \xC3\xA9", 4, 2},
        {"\xC3\xA9 \xC3\xA9", 2, 0},    // from the blank after a two-byte word at the start
    };
    for (const CaseIch& c : casesIch)
        EXPECT_EQ(IchWordStartBack(c.text, c.ich), c.expected) << "'" << c.text << "' " << c.ich;
}

TEST(ScanMore, TokenStartMirrorsSkipToken)
{
    const char* rgszOp[] = {"->", "::", ">>=", "<<=", ">>", "<<", "<>", "&&", "||", "++", "--", "&=", "*=",
                            "+=", "-=", "/=", "==", "^=", "|=", "!=", "<=", ">=", "<", ">", "(", ")", ",",
                            ";", "[", "]", "{", "}", "!", "%", ".", "*/"};
    for (const char* szOp : rgszOp) {
        // The operator is tried both between spaces and tight against letters, because its
        // neighbours must not change where the token begins or ends.
        for (const char* szFmt : {"x %s y", "x%sy"}) {
            char sz[32];
            snprintf(sz, sizeof sz, szFmt, szOp);
            const char* pchOp = strstr(sz, szOp);
            const char* pchEnd = PchSkipToken(pchOp);
            EXPECT_EQ(pchEnd - pchOp, (int)strlen(szOp)) << sz;
            // Going back from the operator's last byte must reach the same start the forward skip
            // began from, so the two scanners have to agree on every operator in the list. An
            // operator added to one alone would break this.
            EXPECT_EQ(PchTokenStart(pchEnd - 1, sz), pchOp) << sz;
        }
    }

    // The last flag makes '>' a token by itself. In "v<v<int>>" offset 8 then gives 8 instead of
    // 7, and in "a>=b" the '=' at 2 is no longer joined to the '>' before it.
    struct Case {
        const char* text;
        int ich;
        int ichMin;
        bool fAngleSingle;
        int expected;
    } cases[] = {
        {"a \xC3\xA9t\xC3\xA9", 6, 0, false, 2},   // from the last byte of a UTF-8 word
        {"abc", 3, 0, false, 0},                   // at the NUL: the token before it
        {"ab   ", 5, 0, false, 0},                 // back over blanks first
        {"~Widget(", 6, 0, false, 0},              // a destructor name keeps its '~'
        {"~x +", 1, 0, false, 1},                  // a lone '~' is not part of the name
        {"a ~= b", 3, 0, false, 2},
        {"abcdef", 5, 2, false, 2},                // bounded below
        {"(", 0, 0, false, 0},
        {"", 0, 0, false, 0},
        {"v<v<int>>", 8, 0, false, 7},             // a shift without the flag
        {"v<v<int>>", 8, 0, true, 8},              // template closers with it
        {"a>=b", 2, 0, true, 2},
        {"a>=b", 2, 0, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PchTokenStartEx(c.text + c.ich, c.text + c.ichMin, c.fAngleSingle) - c.text, c.expected)
            << "'" << c.text << "' " << c.ich << " " << c.fAngleSingle;

    EXPECT_EQ(IchAfterTokenBlanks("f ab  cd", 2), 6);
    // The call takes no buffer size, and a long token fills 255 bytes plus the NUL, so the buffer
    // needs 256 bytes.
    char szTok[256];
    GetTokenAt("foo(bar)", szTok);
    EXPECT_STREQ(szTok, "foo");
    std::string strLong(300, 'a');
    GetTokenAt(strLong.c_str(), szTok);
    EXPECT_EQ(strlen(szTok), 255u);
    // 200 two-byte letters make 400 bytes. A cut at 255 would split the 128th letter, so 127 whole
    // letters, 254 bytes, are kept.
    std::string strUtf8;
    for (int i = 0; i < 200; i++)
        strUtf8 += "\xC3\xA9";
    GetTokenAt(strUtf8.c_str(), szTok);
    EXPECT_EQ(strlen(szTok), 254u) << "cut at a whole character";
}

TEST(ScanMore, WordsAt)
{
    // The name must match from the first character, with case, and must not run on into a longer
    // word. A UTF-8 byte continues a word just as a letter or '_' does, so "caf" is not found at
    // the start of "café".
    struct Case {
        const char* text;
        const char* name;
        bool expected;
    } cases[] = {
        {"foo bar", "foo", true}, {"foobar", "foo", false}, {"foo_", "foo", false}, {"foo(", "foo", true},
        {"foo", "foo", true}, {"caf\xC3\xA9", "caf", false}, {"operator==", "operator", true},
        {"x+=", "x+", true},   // the name ends with punctuation: what follows does not matter
        {"Foo", "foo", false}, {"fo", "foo", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FWordAt(c.text, c.name), c.expected) << c.text << " / " << c.name;

    EXPECT_TRUE(FTwoWordsAt("unsigned  int x", "unsigned", "int"));
    EXPECT_TRUE(FTwoWordsAt("unsigned\tint", "unsigned", "int"));
    // No blank is needed where the second word is punctuation, but two names must be separated, as
    // the next check shows.
    EXPECT_TRUE(FTwoWordsAt("operator(", "operator", "("));
    EXPECT_FALSE(FTwoWordsAt("unsignedint", "unsigned", "int"));
    EXPECT_FALSE(FTwoWordsAt("unsigned integer", "unsigned", "int"));
    EXPECT_FALSE(FTwoWordsAt("signed int", "unsigned", "int"));

    // A match inside a longer word is passed over and the search goes on: "intx int y" gives 5,
    // not 0. An empty name matches at the start.
    struct CaseFind {
        const char* text;
        const char* name;
        int expected;   // -1 for none
    } casesFind[] = {
        {"intx int y", "int", 5}, {"integer", "int", -1}, {"a.size()", "size", 2},
        {"\xC3\xA9t\xC3\xA9_x \xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 8}, {"ab", "", 0}, {"", "a", -1},
    };
    for (const CaseFind& c : casesFind) {
        const char* pch = PszFindWord(c.text, c.name);
        EXPECT_EQ(pch ? (int)(pch - c.text) : -1, c.expected) << c.text << " / " << c.name;
    }
}

TEST(ScanMore, BracketMatching)
{
    using PfnBack = const char* (*)(const char*, const char*);
    // The backward scan starts on the closing bracket and counts nesting: in "f(a, (b)) x" the
    // closer at 8 passes the inner pair and ends at 1. If the count never balances, the lower
    // bound comes back, not null, so a caller cannot tell the two apart by the pointer alone.
    struct CaseBack {
        const char* name;
        PfnBack pfn;
        const char* text;
        int ich;
        int ichMin;
        int expected;
    } casesBack[] = {
        {"Bracket", PchOpenBracketBack, "f(a, (b)) x", 8, 0, 1},
        {"Bracket", PchOpenBracketBack, "a[i(j)]", 6, 0, 1},
        {"Bracket", PchOpenBracketBack, "a(i]", 3, 0, 1},      // either kind closes either
        {"Bracket", PchOpenBracketBack, "x)", 1, 0, 0},        // unmatched: the bound
        {"Bracket", PchOpenBracketBack, "(a(b))", 5, 1, 1},    // the real match is below the bound
        {"Angle", PchOpenAngleBack, "map<int, vector<x>>", 18, 0, 3},
        {"Angle", PchOpenAngleBack, "a>b", 1, 0, 0},
    };
    for (const CaseBack& c : casesBack)
        EXPECT_EQ(c.pfn(c.text + c.ich, c.text + c.ichMin) - c.text, c.expected) << c.name << " " << c.text;

    using PfnFwd = const char* (*)(const char*);
    // Forward scans start on the opening bracket. The Close helpers return the closer itself, the
    // After helpers the position behind it: "(a(b))c" gives 6, one past the ')' at 5. Without a
    // match both kinds return the end of the text, even when it ends in a lone backslash.
    struct CaseFwd {
        const char* name;
        PfnFwd pfn;
        const char* text;
        int expected;
    } casesFwd[] = {
        {"CloseAngle", PchCloseAngle, "<a<b>c>d", 6},
        {"CloseAngle", PchCloseAngle, "<a<b>", 5},              // unmatched: the end
        {"CloseParen", PchCloseParen, "(a(b)c)d", 6},
        {"CloseParen", PchCloseParen, "(a(b", 4},
        {"CloseParen", PchCloseParen, "(a\\)b)c", 3},
        {"CloseParenEsc", PchCloseParenEsc, "(a\\)b)c", 5},     // the escaped ')' does not close
        {"CloseParenEsc", PchCloseParenEsc, "(a\\(b)c)", 5},    // nor does an escaped '(' open
        {"CloseParenEsc", PchCloseParenEsc, "(a\\\\)b)", 4},    // an escaped backslash hides nothing
        {"CloseParenEsc", PchCloseParenEsc, "(a\\", 3},
        {"AfterParen", PchAfterParenGroup, "(a(b))c", 6},
        {"AfterParen", PchAfterParenGroup, "(a(b)", 5},
        {"AfterParenEsc", PchAfterParenGroupEsc, "(\\))x", 4},
        {"AfterParenEsc", PchAfterParenGroupEsc, "(\\)x", 4},
    };
    for (const CaseFwd& c : casesFwd)
        EXPECT_EQ(c.pfn(c.text) - c.text, c.expected) << c.name << " " << c.text;
}

TEST(ScanMore, ArgumentsAndQuotes)
{
    // A quoted argument loses its quotes but keeps its backslashes, and the returned position is
    // behind the closing quote. Without quotes only a space ends it; a tab stays part of the
    // argument.
    struct CaseArg {
        const char* text;
        const char* arg;
        int ichRest;
    } casesArg[] = {
        {"\"a b\" c", "a b", 5}, {"'it\\'s' x", "it\\'s", 7}, {"abc def", "abc", 3}, {"abc", "abc", 3},
        {"\"open", "open", 5}, {"a\tb c", "a\tb", 3},
    };
    for (const CaseArg& c : casesArg) {
        char sz[64];
        EXPECT_EQ(PchTakeArg(c.text, sz, sizeof sz) - c.text, c.ichRest) << c.text;
        EXPECT_STREQ(sz, c.arg) << c.text;
    }
    char szSmall[4];
    const char* szLong = "abcdefgh next";
    // A small buffer cuts the copy to 3 characters plus the NUL, yet the scan still goes past the
    // whole word, so the caller does not resume in its middle.
    EXPECT_EQ(PchTakeArg(szLong, szSmall, sizeof szSmall) - szLong, 8);
    EXPECT_STREQ(szSmall, "abc");

    // Looks for a quote still open at the limit, and the limit itself is not scanned. In "x 'y'
    // \"z" the closing quote stands at 4: with limit 4 the quote at 2 is still open, with limit 5
    // it is closed and the result is null.
    struct CaseOpen {
        const char* text;
        int ichLim;     // -1: the end of the text
        int expected;   // -1: null
    } casesOpen[] = {
        {"a \"b\" c \"d", -1, 8}, {"a \"b\" c", -1, -1}, {"a \"bcd\" e", 4, 2}, {"a \"b\\\"c", -1, 2},
        {"x 'y' \"z", 5, -1}, {"x 'y' \"z", 4, 2},
    };
    for (const CaseOpen& c : casesOpen) {
        const char* pchLim = c.ichLim < 0 ? c.text + strlen(c.text) : c.text + c.ichLim;
        const char* pch = PchOpenQuoteBefore(c.text, pchLim);
        EXPECT_EQ(pch ? (int)(pch - c.text) : -1, c.expected) << c.text << " " << c.ichLim;
    }

    // Backslashes are plain characters here, so a path ending in one still loses its closing
    // quote. Text behind the closing quote is dropped, and a missing closing quote costs only the
    // opening one.
    struct CaseUnquote {
        const char* text;
        const char* expected;
    } casesUnquote[] = {
        {"\"a b\" c", "a b"}, {"'x'", "x"}, {"\"C:\\dir\\\"", "C:\\dir\\"}, {"plain", "plain"}, {"\"open", "open"},
        {"\"\"", ""},
    };
    for (const CaseUnquote& c : casesUnquote) {
        char sz[64];
        strcpy(sz, c.text);
        UnquoteSz(sz);
        EXPECT_STREQ(sz, c.expected) << c.text;
    }

    using PfnFind = const char* (*)(const char*, char);
    // An open quote hides everything up to the end, so "\"a;b" gives null. Searching for the
    // backslash itself works, as the row with offset 1 shows, so the match is tested before the
    // escape is applied.
    struct CaseFind {
        const char* name;
        PfnFind pfn;
        const char* text;
        char ch;
        int expected;   // -1: null
    } casesFind[] = {
        {"Outside", PchFindOutsideQuotes, "a \"b;c\" ;d", ';', 8},
        {"Outside", PchFindOutsideQuotes, "a 'x;' \\; ;", ';', 10},
        {"Outside", PchFindOutsideQuotes, "a\\b", '\\', 1},
        {"Outside", PchFindOutsideQuotes, "\"a;b", ';', -1},
        {"Outside", PchFindOutsideQuotes, "abc", 'x', -1},
        {"Unescaped", PchFindUnescaped, "a\\,b,c", ',', 4},
        {"Unescaped", PchFindUnescaped, "a\\\\,b", ',', 3},
        {"Unescaped", PchFindUnescaped, "\\,", ',', -1},
        {"Unescaped", PchFindUnescaped, "\",\"", ',', 1},   // quotes mean nothing here
    };
    for (const CaseFind& c : casesFind) {
        const char* pch = c.pfn(c.text, c.ch);
        EXPECT_EQ(pch ? (int)(pch - c.text) : -1, c.expected) << c.name << " " << c.text;
    }

    // Quotes are added when the text holds a character of the set, but text that already holds a
    // quote is left alone. The size counts the NUL: "a b" needs 3 + 2 + 1 = 6 bytes, so with 5 it
    // stays unquoted.
    struct CaseQuote {
        const char* text;
        const char* set;
        int cbBuf;
        const char* expected;
    } casesQuote[] = {
        {"a b", " ", 64, "\"a b\""}, {"ab", " ", 64, "ab"}, {"", " ", 64, ""}, {"a \"b", " ", 64, "a \"b"},
        {"a b", " \"", 64, "a b"},
        {"a;b", " ;", 64, "\"a;b\""},
        {"a b", " ", 5, "a b"},        // the quotes would not fit
        {"a b", " ", 6, "\"a b\""},    // exactly fits
    };
    for (const CaseQuote& c : casesQuote) {
        char sz[64];
        strcpy(sz, c.text);
        QuoteSzIfNeeded(sz, c.cbBuf, c.set);
        EXPECT_STREQ(sz, c.expected) << c.text << " " << c.cbBuf;
    }
}

TEST(ScanMore, TabifyAndColumns)
{
    // A run of two or more blanks becomes a tab where it reaches a stop. In "  x      y" with
    // width 8 the blanks cover columns 3 to 8; those up to the stop at 8 become the tab, and the
    // one at column 8 remains.
    struct Case {
        const char* text;
        int cchTab;
        const char* expected;
    } cases[] = {
        {"    x", 4, "\tx"},
        {"        x", 4, "\t\tx"},    // each full cell becomes its own tab
        {"a   b", 4, "a\tb"},
        {"abc b", 4, "abc b"},        // a single blank stays
        {"a  \tb", 4, "a\tb"},
        {"\tx", 4, "\tx"},
        {"  x", 4, "  x"},            // does not reach a stop
        {"x   ", 4, "x\t"},
        {"\xC3\xA9  b", 4, "\xC3\xA9\tb"},   // columns count bytes, as in ExpandTabsInSz
        {"  x      y", 8, "  x\t y"},   // the blank after the stop stays
    };
    for (const Case& c : cases) {
        char sz[64];
        strcpy(sz, c.text);
        TabifySz(sz, c.cchTab);
        EXPECT_STREQ(sz, c.expected) << c.text;
        // Expanding both gives the same text: tabifying never moves a character.
        char szOrig[64];
        strcpy(szOrig, c.text);
        // The original is expanded as well because some rows already contain tabs. The limit of 60
        // is above every expanded length here, so no tab is cut short and the comparison is exact.
        ExpandTabsInSz(szOrig, c.cchTab, 60);
        ExpandTabsInSz(sz, c.cchTab, 60);
        EXPECT_STREQ(sz, szOrig) << c.text;
    }

    const char* szLine = "\tab\tc";
    EXPECT_EQ(ColOfPch(szLine, szLine, 4), 0);
    // The column is that of the character pointed at, counting what stands before it: the tab
    // reaches 4 and 'a' makes 5. For 'c' the second tab moves from 6 to 8.
    EXPECT_EQ(ColOfPch(szLine, szLine + 2, 4), 5);
    EXPECT_EQ(ColOfPch(szLine, szLine + 4, 4), 8);
    std::string strLong(300, 'x');
    EXPECT_EQ(ColOfPch(strLong.c_str(), strLong.c_str() + 280, 4), 255) << "at most 255 characters are counted";
}
