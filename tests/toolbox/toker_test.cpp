// The toolbox tokenizer: token forms, switches, unget and the end of the text.
#include <gtest/gtest.h>
#include "toolbox/toker.h"
#include <string>
#include <vector>

namespace {
// Runs the tokenizer over short texts and compares tokens, positions and errors. The end of the
// text is reported by a thrown TokerErr, not by a return value, so this helper reads until the
// throw and also checks that the tokenizer recorded the same error. Options are fields of the
// Toker and are set before the first read. The interrupt check is shared by all tokenizers, so the
// test that installs one removes it again.
std::vector<std::string> Tokens(Toker& tk)
{
    std::vector<std::string> v;
    char sz[256];
    try {
        for (;;) {
            tk.ReadToken(sz, sizeof sz);
            v.push_back(sz);
        }
    } catch (const TokerErr& err) {
        EXPECT_EQ(err.szError, szTokerEof);
        EXPECT_EQ(tk.szLastError, szTokerEof);
    }
    return v;
}
}

TEST(Toker, TokenForms)
{
    // Letters and digits form separate runs, and an underscore is a token of its own. Line ends
    // are tokens only with fSingleLine, where "\r\n" counts as one; an unclosed quote runs to the
    // end of the text.
    struct Case {
        const char* text;
        bool fStrip;
        bool fSingleLine;
        std::vector<std::string> tokens;
    } cases[] = {
        {"abc_12", true, false, {"abc", "_", "12"}},
        {"\"x\" 'ab' \"cd\"", true, false, {"x", "ab", "cd"}},
        {"\"x\" 'ab'", false, false, {"\"x\"", "'ab'"}},
        {"a</b>c", true, false, {"a", "<", "/", "b", ">", "c"}},
        {"a  \r\nb\nc", true, true, {"a", "\r\n", "b", "\n", "c"}},
        {"a\r\n\tb", true, false, {"a", "b"}},
        {"'open", true, false, {"open"}},
        {"\xC3\xA9t", true, false, {"\xC3", "\xA9", "t"}},
    };
    for (const Case& c : cases) {
        Toker tk(c.text);
        tk.fStripQuotes = c.fStrip;
        tk.fSingleLine = c.fSingleLine;
        EXPECT_EQ(Tokens(tk), c.tokens) << c.text;
    }
}

TEST(Toker, BlanksOnlyRaiseEndOfFile)
{
    for (const char* sz : {"", "   ", " \t\r\n "}) {
        Toker tk(sz);
        char buf[8] = "junk";
        EXPECT_THROW(tk.ReadToken(buf, sizeof buf), TokerErr) << '"' << sz << '"';
        // The buffer is emptied even though the read throws.
        EXPECT_STREQ(buf, "");
    }
    Toker tk("a");
    tk.NextToken();
    EXPECT_THROW(tk.PchSkipWhite(), TokerErr);
}

TEST(Toker, PeekUngetAndSkips)
{
    Toker tk("one two <!-- x --> three");
    const char* p1 = tk.PeekToken();
    EXPECT_EQ(tk.PeekToken(), p1);
    EXPECT_TRUE(tk.FPeekIs("one"));
    EXPECT_TRUE(tk.FNextIs("one"));
    const char* pchAfterOne = tk.pchCur;
    // FNextIs consumes the token even when it does not match, so "two" has to be put back. Only
    // one step is remembered.
    EXPECT_FALSE(tk.FNextIs("three"));
    EXPECT_EQ(tk.UngetToken(), pchAfterOne);
    EXPECT_EQ(tk.UngetToken(), pchAfterOne) << "a second unget leaves the position";
    EXPECT_EQ(tk.PrevPos(), nullptr);
    tk.SkipPastText("-->");
    EXPECT_TRUE(tk.FNextIs("three"));
    Toker tk2("a b c");
    EXPECT_THROW(tk2.SkipPastText("zz"), TokerErr);
    Toker tk3("x = 'q r' ; y");
    EXPECT_EQ(std::string(tk3.SkipToToken("q r"), 3), "q r");
    // The semicolon itself is consumed, which leaves y as the next token.
    tk3.SkipToChar(';');
    EXPECT_TRUE(tk3.FNextIsChar('y'));
}

TEST(Toker, BlankTokensAndCutBuffers)
{
    Toker tk("a  \tb");
    tk.fBlankTokens = true;
    char sz[8];
    tk.ReadToken(sz, sizeof sz);
    tk.ReadToken(sz, sizeof sz);
    EXPECT_STREQ(sz, "  \t");
    Toker tk2("abcdefghij");
    // Four bytes hold three characters and the terminator; the rest of the run is lost.
    char small[4];
    tk2.ReadToken(small, sizeof small);
    EXPECT_STREQ(small, "abc");
    EXPECT_THROW(tk2.ReadToken(small, sizeof small), TokerErr) << "the whole run was consumed";
    Toker tk3("      x");
    tk3.fBlankTokens = true;
    tk3.ReadToken(small, sizeof small);
    EXPECT_STREQ(small, "  ") << "a run of blanks is cut one byte shorter";
    EXPECT_TRUE(tk3.FNextIsChar('x')) << "the whole run was consumed";
}

static int s_cAsked;
// Answers no to the first question and yes from the second on.
static bool FInterruptAfterTwo() { return ++s_cAsked >= 2; }

TEST(Toker, InterruptCheckEvery200Tokens)
{
    std::string text;
    for (int i = 0; i < 1000; i++)
        text += "w ";
    s_cAsked = 0;
    SetTokerInterruptCheck(FInterruptAfterTwo);
    Toker tk(text.c_str());
    tk.fCheckInterrupt = true;
    int cRead = 0;
    try {
        for (;;) {
            tk.NextToken();
            cRead++;
        }
    } catch (const TokerErr& err) {
        EXPECT_EQ(err.szError, szTokerInterrupt);
    }
    SetTokerInterruptCheck(nullptr);
    // The check comes at tokens 200 and 400. The second answer stops the 400th read before it is
    // counted, leaving 399.
    EXPECT_EQ(cRead, 399);
    EXPECT_EQ(s_cAsked, 2);
}
