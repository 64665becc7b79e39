// Text scanning helpers: C-like tokens, list items, quotes, brackets, escapes and tabs.
#include <gtest/gtest.h>
#include "toolbox/scanmore.h"
#include <string>

// Feeds literal strings to the scanning helpers and checks where each scan stops or what text it
// leaves. Helpers that return a pointer are checked by its distance from the start of the text, so
// expected values are byte offsets and a two-byte UTF-8 letter counts as 2. The tests share no
// state.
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
    EXPECT_EQ(*PchSkipTokenBlanks("ab  c"), 'c');
    EXPECT_EQ(CharClassTok('('), 4);
    EXPECT_EQ(CharClassC('('), 3);
    EXPECT_EQ(CharClassC(0xC3), 1);
    EXPECT_FALSE(FIdentCharC((char)0xC3));
}

TEST(ScanMore, ListWordsAndQuotes)
{
    // One pointer runs through all four calls: each call moves it past the item and its separator,
    // and the end of the text gives 0. The quoted item loses its outer quotes but keeps its
    // backslash.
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

    const char* q = "'it\\'s' x";
    EXPECT_EQ(PchEndOfQuoted(q) - q, 6);
    EXPECT_EQ(PchEndOfQuotedRaw(q) - q, 4);
    const char* b = "a[(b)]) rest";
    EXPECT_EQ(std::string(PchAfterBracketGroup(b)), " rest");
    const char* open = "(never";
    EXPECT_EQ(*PchAfterBracketGroup(open + 1), 0);
}

TEST(ScanMore, BlanksEscapesAndTabs)
{
    // A leading run of blanks vanishes, while an inner or trailing run shrinks to one space.
    char sz[64] = "  a \t b   c ";
    CollapseBlanks(sz);
    EXPECT_STREQ(sz, "a b c ");
    EXPECT_EQ(CchNonBlank(" a\tb "), 2);
    char out[64];
    EscapeSzForValue("a=\"b\\", out, sizeof out);
    EXPECT_STREQ(out, "a\\=\\\"b\\\\");
    // The lone backslash at the end has nothing to escape and is dropped.
    UnescapeSz("a\\=\\\"b\\\\x\\", out);
    EXPECT_STREQ(out, "a=\"b\\x");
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
        ExpandTabsInSz(buf, c.cchTab, c.cchMax);
        EXPECT_STREQ(buf, c.expected) << c.text;
    }
    // The space gives column 1, the tab moves to 4 and the last space makes 5.
    EXPECT_EQ(CchIndentOfSz(" \t x", 4), 5);
}
