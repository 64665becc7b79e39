// URL encoding, colour texts and markup escaping.
#include <gtest/gtest.h>
#include "toolbox/htmlutil.h"
#include <cstring>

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
    char tight[8] = "<<<";
    EscapeAngleBrackets(tight, sizeof tight);
    EXPECT_STREQ(tight, "&LT;") << "cut at a whole entity within the buffer";
}
