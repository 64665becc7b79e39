// Line buffers: the length and its NUL after every edit, the 4092-byte line limit (what is cut
// and what is refused), UTF-8 overtype, the blank and tab helpers and the stored image.
#include <gtest/gtest.h>
#include "testutil.h"
#include "doc/sln.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

// The text of a buffer; fails the test when the NUL is not at rgch[cch].
std::string Text(const Sln& sln)
{
    // Because the check sits here, each comparison through Text also verifies the terminator. The
    // string is built from cch, so a wrong length shows even when the bytes are right.
    EXPECT_EQ(sln.rgch[sln.cch], 0) << "no NUL at cch " << sln.cch;
    return std::string(sln.rgch, sln.cch);
}

// A buffer holding text (at most cchSlnMax bytes), with stale bytes behind its NUL so that an
// operation reading past the end shows.
Sln SlnOf(const std::string& text)
{
    Sln sln;
    memset(sln.rgch, 'Z', sizeof sln.rgch);
    SlnFromSz(text.c_str(), &sln);
    return sln;
}

TEST(SlnTest, SetCchKeepsTheLengthInsideTheBuffer)
{
    // The bound here is the buffer and not the line limit: cchSlnMax + 2 is kept as it is, and
    // cbSlnText drops by one to leave a place for the NUL.
    struct Case { int cch; int cchWant; } cases[] = {
        {-5, 0}, {0, 0}, {3, 3}, {cchSlnMax + 2, cchSlnMax + 2}, {cbSlnText - 1, cbSlnText - 1},
        {cbSlnText, cbSlnText - 1}, {70000, cbSlnText - 1},
    };
    for (const Case& c : cases) {
        Sln sln;
        // Nonzero filler makes sure that a NUL found at cch was written by SetSlnCch.
        memset(sln.rgch, 'x', sizeof sln.rgch);
        SetSlnCch(&sln, c.cch);
        EXPECT_EQ(sln.cch, c.cchWant) << c.cch;
        EXPECT_EQ(sln.rgch[sln.cch], 0) << c.cch;
    }
}

TEST(SlnTest, CopiesInAndOutCutWhereTheFormsEnd)
{
    Sln sln = SlnOf(std::string(5000, 'a'));
    EXPECT_EQ(Text(sln), std::string(cchSlnMax, 'a'));

    std::string text300(300, 'b');
    // Index 254 is the last byte that a one-byte count of 255 can cover. The marker there reveals
    // a copy that stops one byte early.
    text300[254] = 'L';
    sln = SlnOf(text300);
    unsigned char st[256];
    StFromSln(&sln, st);
    ASSERT_EQ(st[0], 255);
    EXPECT_EQ(std::string((char*)st + 1, 255), text300.substr(0, 255));

    // The count says 4 and no NUL follows, so 'e' shows whether the copy goes by the count or runs
    // on.
    const unsigned char stIn[] = {4, 'a', 'b', 'c', 'd', 'e'};
    SlnFromSt(stIn, &sln);
    EXPECT_EQ(Text(sln), "abcd");
}

TEST(SlnTest, AppendSzCountsFromTheNulAndLeavesRoomForALineEnd)
{
    // A caller that wrote the text straight into the buffer may append without setting cch.
    Sln sln = SlnOf("");
    // Only the bytes are written and cch stays 0. An append that started at cch would overwrite
    // "written".
    strcpy(sln.rgch, "written");
    SlnAppendSz("\r\n", &sln);
    EXPECT_EQ(Text(sln), "written\r\n");

    sln = SlnOf(std::string(cchSlnMax, 'a'));
    // This append may pass the line limit, up to the end of the buffer. A full line of 4092 takes
    // the line end to reach 4094, and then just one more byte, the 'm', before the NUL.
    SlnAppendSz("\r\n", &sln);
    EXPECT_EQ(sln.cch, cchSlnMax + 2);
    SlnAppendSz("more than the buffer holds", &sln);
    EXPECT_EQ(sln.cch, cbSlnText - 1);
    EXPECT_EQ(Text(sln).substr(cchSlnMax), "\r\nm");
}

TEST(SlnTest, AppendSlnStopsAtTheLineLimit)
{
    // Unlike SlnAppendSz, this append takes all of the source or none of it: 4080 + 12 reaches
    // 4092 and fits, 4080 + 13 leaves the target as it was.
    struct Case { int cchTo; int cchFrom; bool fAppended; } cases[] = {
        {3, 4, true}, {4080, 12, true}, {4080, 13, false}, {0, cchSlnMax, true}, {1, cchSlnMax, false},
    };
    for (const Case& c : cases) {
        Sln to = SlnOf(std::string(c.cchTo, 't'));
        Sln from = SlnOf(std::string(c.cchFrom, 'f'));
        SlnAppendSln(&from, &to);
        std::string want = std::string(c.cchTo, 't') + (c.fAppended ? std::string(c.cchFrom, 'f') : "");
        EXPECT_EQ(Text(to), want) << c.cchTo << " + " << c.cchFrom;
    }
    Sln self = SlnOf("ab");
    // Source and target share one buffer, so the copy has to go by the length from before the
    // append. Copying up to the NUL would overwrite that NUL and find no end.
    SlnAppendSln(&self, &self);
    EXPECT_EQ(Text(self), "abab");
}

TEST(SlnTest, InsertSzRefusesBadIndexesAndOverlongResults)
{
    // Valid indexes run from 0 to cch inclusive. An insertion that would pass 4092 is refused
    // whole and returns 0: 4085 + 10 fails, while 4085 + 7 fits exactly.
    struct Case { std::string line; int ich; const char* sz; int cchRet; std::string want; } cases[] = {
        {"abcdef", 3, "XY", 2, "abcXYdef"},
        {"abcdef", 0, "XY", 2, "XYabcdef"},
        {"abcdef", 6, "XY", 2, "abcdefXY"},
        {"abcdef", 7, "XY", 0, "abcdef"},
        {"abcdef", -1, "XY", 0, "abcdef"},
        {std::string(4085, 'a'), 100, "0123456789", 0, std::string(4085, 'a')},
        {std::string(4085, 'a'), 4085, "0123456", 7, std::string(4085, 'a') + "0123456"},
    };
    for (const Case& c : cases) {
        Sln sln = SlnOf(c.line);
        EXPECT_EQ(CchInsertSzInSln(&sln, c.ich, c.sz), c.cchRet) << c.line.size() << " at " << c.ich;
        EXPECT_EQ(Text(sln), c.want) << c.line.size() << " at " << c.ich;
    }
}

TEST(SlnTest, InsertChAndRepeatedStayWithinTheLimit)
{
    Sln sln = SlnOf("ace");
    SlnInsertCh(&sln, 1, 'b');
    SlnInsertCh(&sln, 3, 'd');
    // Index 5 equals the length at this point, so this insertion appends. The next two indexes lie
    // outside the text and change nothing.
    SlnInsertCh(&sln, 5, 'f');
    SlnInsertCh(&sln, 9, 'z');
    SlnInsertCh(&sln, -1, 'z');
    EXPECT_EQ(Text(sln), "abcdef");

    Sln full = SlnOf(std::string(cchSlnMax, 'a'));
    // A full line refuses the character; making room would push its last byte out.
    SlnInsertCh(&full, 0, 'b');
    EXPECT_EQ(Text(full), std::string(cchSlnMax, 'a'));

    // A repeated insertion is cut to the room left instead of being refused: 20 blanks into a line
    // of 4080 become 12. Index 11 in a line of 10 inserts nothing.
    struct Case { int cchLine; int ich; int n; int cchInserted; } cases[] = {
        {4080, 10, 20, 12}, {4080, 4080, 12, 12}, {cchSlnMax, 0, 5, 0}, {10, 5, 0, 0}, {10, 5, -3, 0},
        {10, 11, 3, 0}, {10, 0, 3, 3},
    };
    for (const Case& c : cases) {
        Sln s = SlnOf(std::string(c.cchLine, 'a'));
        SlnInsertRepeated(&s, c.ich, ' ', c.n);
        std::string want(c.cchLine, 'a');
        // std::string::insert throws when the position is past the end, even for a count of zero,
        // so the case with index 11 must not reach it.
        if (c.cchInserted)
            want.insert(c.ich, c.cchInserted, ' ');
        EXPECT_EQ(Text(s), want) << c.cchLine << " at " << c.ich << " n " << c.n;
    }
}

TEST(SlnTest, Utf8InsertAndOvertype)
{
    Sln sln = SlnOf("ab");
    EXPECT_EQ(CchInsertUtf8Char(&sln, 1, L'\u00e9'), 2);
    // The literal is split because a hex escape takes in all hex digits that follow, and the 'b'
    // would become part of it.
    EXPECT_EQ(Text(sln), "a\xC3\xA9"
                         "b");
    // Indexes count bytes, not characters: after the two-byte character the end of the text is at
    // 4.
    EXPECT_EQ(CchInsertUtf8Char(&sln, 4, L'\u20ac'), 3);
    EXPECT_EQ(Text(sln), "a\xC3\xA9"
                         "b\xE2\x82\xAC");
    // Past the end nothing goes in, but the caller still learns the form's length.
    EXPECT_EQ(CchInsertUtf8Char(&sln, 20, L'x'), 1);
    EXPECT_EQ(sln.cch, 7);

    // The return value is the byte length of the new character, not the change in length.
    // Replacing three bytes by two returns 2 although the line gets one byte shorter.
    struct Case { std::string line; int ich; wchar_t wch; int cbRet; std::string want; } cases[] = {
        {"a\xC3\xA9z", 1, L'x', 1, "axz"},                 // a two-byte character: one byte shorter
        {"a\xE2\x82\xACz", 1, L'\u00e9', 2, "a\xC3\xA9z"}, // three bytes by two
        {"abc", 1, L'\u20ac', 3, "a\xE2\x82\xAC"
                                 "c"},
        {"abc", 3, L'd', 1, "abcd"},                       // at the end it simply appends
        {"a\xC3", 1, L'b', 1, "ab"},                       // a lead byte with nothing behind counts 1
        {"a\xC3z", 1, L'b', 1, "abz"},                     // so does a lead byte without its follower
    };
    for (const Case& c : cases) {
        Sln s = SlnOf(c.line);
        EXPECT_EQ(CchReplaceUtf8Char(&s, c.ich, c.wch), c.cbRet) << c.line;
        EXPECT_EQ(Text(s), c.want) << c.line;
    }
}

TEST(SlnTest, Utf8EditsOfAFullLineAreRefusedWithoutLosingText)
{
    std::string line = std::string(cchSlnMax - 1, 'a') + "q";
    Sln sln = SlnOf(line);
    // A full line returns 0, unlike an index past the end, which still returns the length of the
    // form.
    EXPECT_EQ(CchInsertUtf8Char(&sln, 0, L'b'), 0);
    // Replacing the final 'q' by three bytes would need 4091 + 3 = 4094. The room must be checked
    // before the old character is removed, or the refusal would lose it.
    EXPECT_EQ(CchReplaceUtf8Char(&sln, cchSlnMax - 1, L'\u20ac'), 0);
    EXPECT_EQ(Text(sln), line);
    // One byte for one byte still fits.
    EXPECT_EQ(CchReplaceUtf8Char(&sln, cchSlnMax - 1, L'r'), 1);
    EXPECT_EQ(Text(sln).back(), 'r');
}

TEST(SlnTest, DeletionsChangeNothingOutsideTheText)
{
    // The return value is the length after the call, whether or not a byte was removed. An index
    // equal to cch removes the byte before it, as long as there is one.
    struct DelCh { std::string line; int ich; int cchRet; std::string want; } delCh[] = {
        {"abc", 1, 2, "ac"}, {"abc", 0, 2, "bc"}, {"abc", 3, 2, "ab"},   // at cch: the last byte
        {"abc", 4, 3, "abc"}, {"abc", -1, 3, "abc"}, {"", 0, 0, ""},
    };
    for (const DelCh& c : delCh) {
        Sln sln = SlnOf(c.line);
        EXPECT_EQ(SlnDeleteCh(&sln, c.ich), c.cchRet) << c.line << " at " << c.ich;
        EXPECT_EQ(Text(sln), c.want) << c.line << " at " << c.ich;
    }

    // The range has to lie within the text. Deleting 3 bytes from index 4 of 6 is not shortened to
    // the 2 that exist but leaves the line alone.
    struct Del { int ich; int n; std::string want; } dels[] = {
        {1, 2, "adef"}, {4, 2, "abcd"}, {0, 6, ""}, {4, 3, "abcdef"}, {-1, 2, "abcdef"}, {2, 0, "abcdef"},
        {2, -2, "abcdef"},
    };
    for (const Del& c : dels) {
        Sln sln = SlnOf("abcdef");
        DeleteFromSln(&sln, c.ich, c.n);
        EXPECT_EQ(Text(sln), c.want) << c.ich << ", " << c.n;
    }
}

TEST(SlnTest, SetChAndFillGrowOnlyFromTheEnd)
{
    // Writing at cch makes the line one byte longer, unless it is already at the limit. A chWant
    // of 0 marks the rows where no 'X' may appear.
    struct SetCh { int cchLine; int ich; int cchWant; char chWant; } setCh[] = {
        {3, 1, 3, 'X'}, {3, 3, 4, 'X'}, {3, 4, 3, 0}, {3, -1, 3, 0}, {cchSlnMax, cchSlnMax, cchSlnMax, 0},
    };
    for (const SetCh& c : setCh) {
        Sln sln = SlnOf(std::string(c.cchLine, 'a'));
        SlnSetCh(&sln, c.ich, 'X');
        std::string text = Text(sln);
        EXPECT_EQ((int)text.size(), c.cchWant) << c.cchLine << " at " << c.ich;
        if (c.chWant)
            EXPECT_EQ(text[c.ich], c.chWant);
        else
            EXPECT_EQ(text.find('X'), std::string::npos);
    }

    // A fill may begin inside the text and run past its end: 5 bytes from index 4 overwrite "ef"
    // and add three, giving a length of 9.
    struct Fill { int ich; int n; std::string want; } fills[] = {
        {1, 2, "a--def"}, {4, 2, "abcd--"}, {4, 5, "abcd-----"}, {6, 2, "abcdef--"},
        {7, 2, "abcdef"},   // a gap of stale bytes would open between the text and the fill
        {-1, 2, "abcdef"}, {2, 0, "abcdef"},
    };
    for (const Fill& c : fills) {
        Sln sln = SlnOf("abcdef");
        SlnFill(&sln, c.ich, '-', c.n);
        EXPECT_EQ(Text(sln), c.want) << c.ich << ", " << c.n;
    }
    Sln sln = SlnOf(std::string(4090, 'a'));
    // Here the fill is cut at the line limit. Of the 10 bytes, two overwrite the last characters
    // and two more bring the line to 4092.
    SlnFill(&sln, 4088, '-', 10);
    EXPECT_EQ(Text(sln), std::string(4088, 'a') + std::string(4, '-'));
}

TEST(SlnTest, ReplaceReturnsTheGrowthOrRefusesAsAWhole)
{
    // The result is the new length minus the old, so 0 can mean an even exchange or a refusal, and
    // only the text tells them apart. The limit applies to the outcome: 4090 - 1 + 4 = 4093 is
    // refused, 4090 - 2 + 4 = 4092 is accepted.
    struct Case { std::string line; int ich; int cchOld; std::string sNew; int dcch; std::string want; } cases[] = {
        {"abcdef", 1, 2, "XYZW", 2, "aXYZWdef"},
        {"abcdef", 1, 4, "X", -3, "aXf"},
        {"abcdef", 2, 2, "XY", 0, "abXYef"},
        {"abcdef", 6, 0, "XY", 2, "abcdefXY"},
        {"abcdef", 0, 6, "", -6, ""},
        {"abcdef", 5, 2, "XY", 0, "abcdef"},    // old bytes past the end
        {"abcdef", -1, 1, "XY", 0, "abcdef"},
        {std::string(4090, 'a'), 0, 1, "XYZW", 0, std::string(4090, 'a')},
        {std::string(4090, 'a'), 0, 2, "XYZW", 2, "XYZW" + std::string(4088, 'a')},
    };
    for (const Case& c : cases) {
        Sln sln = SlnOf(c.line);
        EXPECT_EQ(SlnReplace(&sln, c.ich, c.cchOld, c.sNew.data(), (int)c.sNew.size()), c.dcch)
            << c.line.size() << " at " << c.ich;
        EXPECT_EQ(Text(sln), c.want) << c.line.size() << " at " << c.ich;
    }
}

TEST(SlnTest, BlanksAndTabsRecountTheLength)
{
    Sln sln = SlnOf(" \t a \t\t b  c");
    SlnCollapseBlanks(&sln);
    // Leading blanks disappear altogether, while a run between words becomes one space, even if it
    // contains tabs.
    EXPECT_EQ(Text(sln), "a b c");

    sln = SlnOf("a\tbc\td");
    // A tab's width depends on its column: the one after 'a' fills columns 1 to 3, the one after
    // "bc" columns 6 and 7. Tabify turns the same runs back into tabs.
    SlnExpandTabs(&sln, 4);
    EXPECT_EQ(Text(sln), "a   bc  d");
    SlnTabify(&sln, 4);
    EXPECT_EQ(Text(sln), "a\tbc\td");

    sln = SlnOf("        x");
    SlnTabify(&sln, 4);
    EXPECT_EQ(Text(sln), "\t\tx");

    // Expanding never passes the line limit.
    sln = SlnOf(std::string(4088, 'a') + "\t\tb");
    SlnExpandTabs(&sln, 8);
    EXPECT_EQ(sln.cch, cchSlnMax);
    EXPECT_EQ(Text(sln).substr(0, 4088), std::string(4088, 'a'));

    // An empty line counts as blank, and the full line checks that the scan ends properly at the
    // maximum length.
    struct Blank { std::string line; bool f; } blanks[] = {
        {"", true}, {" \t ", true}, {"  x", false}, {"x  ", false}, {std::string(cchSlnMax, ' '), true},
    };
    for (const Blank& c : blanks) {
        Sln s = SlnOf(c.line);
        EXPECT_EQ(FSlnBlank(&s), c.f) << '"' << c.line << '"';
    }
}

class SlnFileTest : public ::testing::Test {
protected:
    // The pending error is state shared between tests. Clearing it on both sides keeps a failure
    // provoked in one test from being seen in another.
    void SetUp() override { ErcClear(); }
    void TearDown() override { ErcClear(); }
    // Writes data as the whole of a file and opens it.
    Fn FnWithBytes(const std::string& data)
    {
        std::string path = dir.Make("image.bin", data);
        return OpenFnRW(path.c_str(), false);
    }
    TempDir dir;
};

TEST_F(SlnFileTest, ImagesReadBackInOrder)
{
    std::string path = dir / "lines.bin";
    Fn fn = OpenFnRW(path.c_str(), true);
    ASSERT_NE(fn, fnNil);
    std::vector<std::string> lines = {"", "abc", std::string(cchSlnMax, 'q'), "tail\r\n"};
    for (const std::string& line : lines) {
        Sln sln = SlnOf(line);
        ASSERT_TRUE(FWriteSln(fn, &sln));
    }
    SeekFn(fn, 0);
    for (const std::string& line : lines) {
        // The old text must be fully replaced, most visibly by the first image, whose length is
        // zero.
        Sln sln = SlnOf("left over");
        ASSERT_TRUE(ReadSln(fn, &sln));
        EXPECT_EQ(Text(sln), line);
    }
    // Reading up to the exact end of the file must not raise an error.
    EXPECT_FALSE(FErcPending());
    CloseFn(fn);

    std::string data;
    ASSERT_TRUE(FReadWholeFile(path, &data));
    // Each image is a two-byte length with the low byte first, the text and a NUL; FC 0F is 4092.
    // The literals need explicit sizes because they contain NULs, at which a plain conversion
    // would stop.
    std::string want = std::string("\0\0\0\3\0abc\0", 9) + std::string("\xFC\x0F", 2) + std::string(cchSlnMax, 'q') +
                       std::string("\0\6\0tail\r\n\0", 10);
    EXPECT_EQ(data, want);
}

TEST_F(SlnFileTest, DamagedImagesFailWithAnEmptyLine)
{
    // The first case declares 4096 bytes, one more than fits beside the NUL, and supplies enough
    // data that the length itself must cause the failure. In the second, the byte after the three
    // of text is 'd' where the NUL belongs.
    struct Case { const char* what; std::string data; } cases[] = {
        {"length past the buffer", std::string("\x00\x10", 2) + std::string(4097, 'a')},
        {"no NUL behind the text", std::string("\3\0abcd", 6)},
        {"truncated text", std::string("\5\0ab", 4)},
        {"truncated length", std::string("\5", 1)},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        Fn fn = FnWithBytes(c.data);
        ASSERT_NE(fn, fnNil) << c.what;
        // Clearing after the open ties the pending error checked below to ReadSln alone.
        ErcClear();
        Sln sln = SlnOf("left over");
        EXPECT_FALSE(ReadSln(fn, &sln)) << c.what;
        EXPECT_TRUE(FErcPending()) << c.what;
        // A failed read must not leave the earlier text or part of the new one, so a caller that
        // goes on sees an empty, terminated line.
        EXPECT_EQ(Text(sln), "") << c.what;
        CloseFn(fn);
    }
}

}   // namespace
