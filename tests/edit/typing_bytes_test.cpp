// Typed characters as bytes: characters of two to four UTF-8 bytes (a surrogate pair typed as its
// two halves) at the line limit, and NUL bytes in the line being edited.
#include "editfixture.h"
#include "commands/cmdedit.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include <string>
#include <vector>

namespace {

using TypingBytesTest = EditTest;

// Sends each UTF-16 unit as a keystroke of its own, so a character beyond the BMP arrives as two
// TypeChar calls and its halves have to be joined before they can become bytes.
void TypeUnits(const std::vector<wchar_t>& units)
{
    for (wchar_t wch : units)
        TypeChar(static_cast<uint16_t>(wch));
}

TEST_F(TypingBytesTest, CharactersOfSeveralBytesAtTheLineLimit)
{
    // The units 0xD83D 0xDE00 stand for U+1F600, whose UTF-8 form is the four bytes of grin;
    // 0x20AC takes three bytes.
    const std::string euro = "\xE2\x82\xAC", grin = "\xF0\x9F\x98\x80";
    struct Case {
        const char* what;
        std::string line;
        std::vector<wchar_t> units;
        std::string want;   // the line afterwards
        int cBeeps;
    };
    // The limit the cases meet is 4092 bytes: 4089 + 3 and 4088 + 4 just fit, while 4090 + 3 and
    // 4089 + 4 make 4093, leave the line as it was and beep once, not once per half.
    const std::string a4089(4089, 'a'), a4088(4088, 'a');
    const Case cases[] = {
        {"euro fills the line", a4089, {0x20AC}, a4089 + euro, 0},
        {"euro one byte over", a4089 + "a", {0x20AC}, a4089 + "a", 1},
        {"pair as four bytes", "ab", {0xD83D, 0xDE00}, "ab" + grin, 0},
        {"pair fills the line", a4088, {0xD83D, 0xDE00}, a4088 + grin, 0},
        {"pair one byte over", a4089, {0xD83D, 0xDE00}, a4089, 1},
        {"a second half alone", "ab", {0xDE00}, "ab", 0},
        {"a first half before a letter", "ab", {0xD83D, 'x'}, "abx", 0},
        {"two pairs", "", {0xD83D, 0xDE00, 0xD83D, 0xDE00}, grin + grin, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorBeeps() = 0;
        Open({c.line});
        Caret(0, static_cast<int>(c.line.size()));
        TypeUnits(c.units);
        CommitTyping();
        // Compared inside EXPECT_TRUE so that a failure prints the length instead of thousands of
        // characters.
        EXPECT_TRUE(LineOf(doc.get(), 0) == c.want) << LineOf(doc.get(), 0).size();
        EXPECT_EQ(ErrorBeeps(), c.cBeeps);
    }
    // Overtyping with a pair replaces one character; Backspace takes the four bytes back.
    Open({"\xC3\xA9" "b"});
    // In overtype mode the two-byte character at offset 0 gives way to four bytes, and the b after
    // it must survive.
    SetTypingMode(true);
    Caret(0, 0);
    TypeUnits({0xD83D, 0xDE00});
    EXPECT_EQ(LineOf(doc.get(), 0), grin + "b");
    SetTypingMode(false);
    // Caret positions count bytes, so 4 is the place just after the pair.
    Caret(0, 4);
    TypingCommand(cmdBackspace);
    CommitTyping();
    EXPECT_EQ(LineOf(doc.get(), 0), "b");
}

TEST_F(TypingBytesTest, NulBytesStayInTheLine)
{
    // Opens two lines and swaps the first for the given bytes through an Sln whose length is set
    // explicitly, so a NUL counts as an ordinary byte. The swap has its own begin and end of edit,
    // finished before the case types anything.
    auto openWithNul = [&](const std::string& line) {
        ASSERT_NE(Open({"x", "y"}), nullptr);
        Sln sln;
        memcpy(sln.rgch, line.data(), line.size());
        SetSlnCch(&sln, static_cast<int>(line.size()));
        ASSERT_TRUE(FDocBeginEdit(doc.get()));
        ASSERT_TRUE(FDocReplaceLine(doc.get(), 0, &sln));
        ASSERT_TRUE(FDocEndEdit(doc.get()));
    };
    // The length is passed because a string built from the literal alone would end at the NUL and
    // hold just "a".
    const std::string nul("a\0b", 3);
    struct Case {
        const char* what;
        int ich;
        int cmd;    // 0: type 'z'
        std::string want;
    } cases[] = {
        {"type after it", 2, 0, std::string("a\0zb", 4) + "|y|"},
        {"type before it", 1, 0, std::string("az\0b", 4) + "|y|"},
        {"backspace over it", 2, cmdBackspace, "ab|y|"},
        {"delete it", 1, cmdDeleteChar, "ab|y|"},
        {"enter before it", 1, cmdEnter, std::string("a|\0b", 4) + "|y|"},
        {"join after it", 3, cmdDeleteChar, std::string("a\0by", 4) + "|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openWithNul(nul);
        Caret(0, c.ich);
        if (c.cmd)
            TypingCommand(c.cmd);
        else
            TypeChar('z');
        CommitTyping();
        EXPECT_TRUE(Text() == c.want) << Text().size();
    }
}

}  // namespace
