// URL encoding, colour texts and markup escaping.
#include <gtest/gtest.h>
#include "toolbox/htmlutil.h"
#include <cstring>

// Checks the text conversions, above all what they leave behind when the buffer is too small.
// FUrlEncode returns 0 but still terminates its output, EscapeAngleBrackets grows the text in
// place and returns its new end, and StripHtmlTags cuts the input to the buffer before it removes
// tags.
TEST(HtmlUtil, UrlEncode)
{
    char sz[64];
    EXPECT_EQ(FUrlEncode("a b_c", sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "a+b%5fc");
    EXPECT_EQ(FUrlEncode("\xC3\xA9-.~", sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "%c3%a9-.~");
    char small[8];
    EXPECT_EQ(FUrlEncode("abcdefghij", small, sizeof small), 0);
    EXPECT_LT(strlen(small), sizeof small);
}

TEST(HtmlUtil, ColoursPathsAndEscaping)
{
    char sz[8];
    EXPECT_STREQ(FormatHtmlColor(RGB(0x12, 0xab, 0xff), sz), "#12abff");
    // COLORREF keeps red in the lowest byte, so "#ff0000" is 255. Texts without "#" or with too
    // few digits give 0, the same value as black.
    EXPECT_EQ(ColorFromHtml("#ff0000"), (COLORREF)255);
    EXPECT_EQ(ColorFromHtml("#12abff"), RGB(0x12, 0xab, 0xff));
    EXPECT_EQ(ColorFromHtml("ff0000"), (COLORREF)0);
    EXPECT_EQ(ColorFromHtml("#ff00"), (COLORREF)0);
    char szPath[] = "a\\b\\c";
    SlashPath(szPath);
    EXPECT_STREQ(szPath, "a/b/c");
    char buf[64] = "a<b>&c";
    char* pchEnd = EscapeAngleBrackets(buf, sizeof buf);
    EXPECT_STREQ(buf, "a&LT;b&GT;&amp;c");
    EXPECT_EQ(pchEnd, buf + strlen(buf));
    // Each "<" grows to four characters. Two would need 8 plus the terminator, one byte too many,
    // so only the first is kept.
    char tight[8] = "<<<";
    EscapeAngleBrackets(tight, sizeof tight);
    EXPECT_STREQ(tight, "&LT;") << "cut at a whole entity within the buffer";
}

TEST(HtmlUtil, StripTags)
{
    struct Case {
        const char* text;
        int cbBuf;
        const char* expected;
    } cases[] = {
        {"<b>bold</b> text", 64, "bold text"},
        {"a <A HREF=\"x\">link</A>.", 64, "a link."},      // each tag by itself, upper case too
        {"<p><i>x</i></p>", 64, "x"},
        {"no tags", 64, "no tags"},
        {"1 < 2", 64, "1 < 2"},
        {"<b>x</b>\r\n<i>y</i>", 64, "x\r\ny"},
        {"<b>abcdef</b>", 8, "abcd"},                        // cut to the buffer first: "<b>abcd"
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9"},         // the cut keeps whole characters
    };
    for (const Case& c : cases) {
        char sz[64];
        StripHtmlTags(c.text, sz, c.cbBuf);
        EXPECT_STREQ(sz, c.expected) << c.text;
    }
}
