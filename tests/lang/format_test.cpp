// Line formatting with the generic scanner, comments and filtered reading on a fixture language.
#include <gtest/gtest.h>
#include "langfixture.h"
#include "display/stylesheet.h"
#include "doc/docedit.h"
#include "doc/sln.h"
#include "lang/dlex.h"
#include "lang/langprop.h"
#include "testutil.h"
#include <cstring>
#include <random>

namespace {

class Format : public LangFixtureTest {
protected:
    Format() : LangFixtureTest("Fixture") {}
    // Builds the document and binds it to plang, the fixture's language, because formatting and
    // lexer states depend on that binding. Changes made to plang's flags after this call still
    // show in the document, and two of the tests count on it.
    DocPtr Doc1(const std::vector<std::string>& lines)
    {
        DocPtr pdoc = PdocFromLines(lines);
        BindDoc(pdoc.get(), plang);
        return pdoc;
    }
};

TEST_F(Format, CommentStylesHeadingsToDoAndCommentRight)
{
    DocPtr pdoc = Doc1({"//1 Heading", "//4x", "//22 no heading", "// TODO: fix", "//TODO: no", "x = 1; // right",
                        "  // alone", "## doc", "# hash"});
    using V = std::vector<RunText>;
    // A single digit right after the slashes makes a heading, and its style rises with the digit:
    // 1 gives 74 and 4 gives 77. No blank is needed after the digit, but a second digit, as in
    // "//22", turns the line back into an ordinary comment of style 95.
    EXPECT_EQ(RunsOf(pdoc.get(), 0), (V{{"//1 Heading", 74}}));
    EXPECT_EQ(RunsOf(pdoc.get(), 1), (V{{"//4x", 77}}));
    EXPECT_EQ(RunsOf(pdoc.get(), 2), (V{{"//22 no heading", 95}}));
    EXPECT_EQ(RunsOf(pdoc.get(), 3), (V{{"// TODO: fix", 90}}));
    EXPECT_EQ(RunsOf(pdoc.get(), 4), (V{{"//TODO: no", 95}}));
    // A line comment with code before it gets 78. Leading blanks do not count as code, so the
    // indented comment of the next check keeps 95.
    EXPECT_EQ(RunsOf(pdoc.get(), 5), (V{{"x", 0}, {"=", 0}, {"1", 1}, {";", 3}, {"// right", 78}}));
    EXPECT_EQ(RunsOf(pdoc.get(), 6), (V{{"// alone", 95}}));
    // The longest start string wins; a range that does not style its delimiters gives them style 3.
    EXPECT_EQ(RunsOf(pdoc.get(), 7), (V{{"## doc", 118}}));
    // The range started by a single "#" does not style its own delimiter, so the line splits into
    // "#" in style 3 and the rest in the range's style 4.
    EXPECT_EQ(RunsOf(pdoc.get(), 8), (V{{"#", 3}, {" hash", 4}}));
}

TEST_F(Format, KeywordsAreLookedUpOutsideCommentsAndStrings)
{
    DocPtr pdoc = Doc1({"if x return \"return\" /* if */ // return"});
    using V = std::vector<RunText>;
    // The same word takes its style from where it stands: 6 as code, part of the style 5 run
    // inside quotes, and the comment's style in the trailing comment. A string is one run with its
    // quotes, while a block comment's opener is a run of its own.
    EXPECT_EQ(RunsOf(pdoc.get(), 0),
              (V{{"if", 7}, {"x", 0}, {"return", 6}, {"\"return\"", 5}, {"/*", 96}, {" if */", 96}, {"// return", 78}}));
    // With the syntax flag off every run must come back as style 0, comments and strings included.
    // The flag takes effect on the next formatting, with no new binding or edit.
    plang->flags &= ~flangSyntax;
    for (const RunText& r : RunsOf(pdoc.get(), 0, true))
        EXPECT_EQ(r.style, 0) << r.text;
}

// One row of the number table: flags to add to the language, the text of the line, and the text
// and style expected of its first run. Style 1 marks a number, 0 plain text.
struct NumberCase {
    uint32_t flags;
    const char* szText;
    const char* szFirst;   // the first run
    int style;
};

TEST_F(Format, NumbersFollowTheNumberFlags)
{
    // Several rows come in pairs, with and without a notation's flag. Without flangCHex "0x1F"
    // stops being a number after "0", and without flangIntelHex "1FH" stops after "1". In the last
    // rows flangNumbers itself is off, so the minus sign is a run apart and digits stay style 0.
    const NumberCase rgcase[] = {
        {flangNumbers | flangCHex, "0x1Fz", "0x1F", 1},
        {flangNumbers, "0x1F", "0", 1},
        {flangNumbers | flangIntelHex, "1FH+", "1FH", 1},
        {flangNumbers, "1FH", "1", 1},
        {flangNumbers | flangIntelOctal, "17O", "17O", 1},
        {flangNumbers | flangQOctal, "17Q", "17Q", 1},
        {flangNumbers | flangMotorolaHex, "$1F", "$1F", 1},
        {flangNumbers | flangBasicHex, "&HFF", "&HFF", 1},
        {flangNumbers | flangBasicOctal, "&O17", "&O17", 1},
        {flangNumbers, "-12.5e+3;", "-12.5e+3", 1},
        {0, "-12", "-", 0},
        {0, "12", "12", 0},
    };
    DocPtr pdoc = Doc1({""});
    for (const NumberCase& c : rgcase) {
        // The bits of 0x17F0 and flangNumbers are cleared first, so that flags from the previous
        // row do not add up. flangSyntax is set for each row because without it all runs would be
        // style 0.
        plang->flags = (plang->flags & ~0x17F0u & ~flangNumbers) | flangSyntax | c.flags;
        Sln sln;
        SlnFromSz(c.szText, &sln);
        ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
        ASSERT_TRUE(FDocReplaceLine(pdoc.get(), 0, &sln));
        ASSERT_TRUE(FDocEndEdit(pdoc.get()));
        std::vector<RunText> v = RunsOf(pdoc.get(), 0);
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v[0], (RunText{c.szFirst, c.style})) << c.szText << " flags " << std::hex << c.flags;
    }
}

TEST_F(Format, NestingBlockCommentStaysOpenUntilItsSecondEnd)
{
    DocPtr pdoc = Doc1({"a /* one /* two */ still", "inside */ out", "b"});
    using V = std::vector<RunText>;
    EXPECT_EQ(RunsOf(pdoc.get(), 0), (V{{"a", 0}, {"/*", 96}, {" one /*", 96}, {" two */", 96}, {" still", 96}}));
    EXPECT_EQ(RunsOf(pdoc.get(), 1), (V{{"inside */", 96}, {"out", 0}}));
    EXPECT_TRUE(FLineStartsInComment(pdoc.get(), 1));
    EXPECT_FALSE(FLineStartsInComment(pdoc.get(), 2));
    // Column 2 is the "s" of "inside"; column 11 is the "u" of "out", after the closing delimiter.
    EXPECT_TRUE(FIsInComment(pdoc.get(), 1, 2));
    EXPECT_FALSE(FIsInComment(pdoc.get(), 1, 11));
}

TEST_F(Format, IsInCommentOfStringsInCommentsAndCode)
{
    DocPtr pdoc = Doc1({"/* say \"hi\" */ s = \"a \\\" b\"; x"});
    EXPECT_TRUE(FIsInComment(pdoc.get(), 0, 8));    // the "h" of the string in the comment
    EXPECT_FALSE(FIsInComment(pdoc.get(), 0, 21));  // inside the string in code
    EXPECT_FALSE(FIsInComment(pdoc.get(), 0, 29));  // after the escaped quote the string still ends
    EXPECT_FALSE(FIsInComment(pdoc.get(), 0, 500)); // past the end: the closing run
}

TEST_F(Format, FilteredReadStripsCommentsAndSkipsCommentOnlyLines)
{
    DocPtr pdoc = Doc1({"a = 1;", "// only a comment", "  /* block */", "b = 2; // tail", "/* open", "still */ c = 3;",
                        "s = \"// no\";"});
    FilteredReader rd;
    InitFilteredReader(&rd);
    ASSERT_TRUE(BeginFilteredRead(pdoc.get(), 0, true, false, false, false, false, false, ' ', &rd));
    std::vector<std::pair<int, std::string>> got;
    int32_t ln;
    char sz[4096];
    while (ReadFilteredSz(&rd, &ln, sz))
        got.push_back({ln, sz});
    std::vector<std::pair<int, std::string>> want = {
        {0, "a = 1;"}, {3, "b = 2;        "}, {5, "         c = 3;"}, {6, "s = \"// no\";"}};
    EXPECT_EQ(got, want);

    // Comments only, strings blanked with '.'.
    InitFilteredReader(&rd);
    // Here all that is not comment becomes the fill character, blanks too: the seven characters of
    // "b = 2; " turn into seven dots, and the comment keeps its column.
    ASSERT_TRUE(BeginFilteredRead(pdoc.get(), 3, false, true, false, true, false, false, '.', &rd));
    ASSERT_TRUE(ReadFilteredSz(&rd, &ln, sz));
    EXPECT_EQ(ln, 3);
    EXPECT_STREQ(sz, ".......// tail");
    // Asking again for the line just given rewinds to it.
    ASSERT_TRUE(BeginFilteredRead(pdoc.get(), 3, false, true, false, true, false, false, '.', &rd));
    ASSERT_TRUE(ReadFilteredSz(&rd, &ln, sz));
    EXPECT_EQ(ln, 3);
    ASSERT_TRUE(ReadFilteredSz(&rd, &ln, sz));
    EXPECT_EQ(ln, 4);
    EXPECT_STREQ(sz, "/* open");
}

TEST_F(Format, FilteredReadSkipsInactiveLines)
{
    DocPtr pdoc = Doc1({"a", "b", "c"});
    pdoc->dlex = PdlexNew(pdoc.get(), plang);
    DlexSetLineFlags(pdoc->dlex, 1, dlfInactive);
    FilteredReader rd;
    InitFilteredReader(&rd);
    ASSERT_TRUE(BeginFilteredRead(pdoc.get(), 0, false, false, true, false, false, false, ' ', &rd));
    int32_t ln;
    char sz[4096];
    std::string s;
    while (ReadFilteredSz(&rd, &ln, sz))
        s += std::to_string(ln) + sz;
    EXPECT_EQ(s, "0a2c");
}

// A line of more runs than a list holds keeps its first 299; lookups past them answer from the
// closing run.
TEST_F(Format, LongLinesKeepTheirFirstRuns)
{
    std::string commas(2000, ',');
    std::string mixed;
    for (int i = 0; i < 1000; ++i)
        mixed += "a ";
    mixed += "// end";
    std::string opener;
    for (int i = 0; i < 1500; ++i)
        opener += "x ";
    opener += "/* open";
    DocPtr pdoc = Doc1({commas, mixed, opener, "inside */ y"});
    char szBuf[4096];
    RunList rl;
    FormatLineRuns(&rl, pdoc.get(), 0, szBuf);
    // Each comma is a run of its own, so 2000 of them overflow the list. The kept runs fill
    // indexes 0 to 298, and the closing run lies at index cRuns, outside the count. It has length
    // 0 and points to the first character not covered.
    ASSERT_EQ(rl.cRuns, cRunsMax);
    EXPECT_EQ(rl.rgrun[298].pch, szBuf + 298);
    EXPECT_EQ(rl.rgrun[299].pch, szBuf + 299);
    EXPECT_EQ(rl.rgrun[299].cch, 0);
    EXPECT_EQ(rl.rgrun[299].style, 3);
    EXPECT_EQ(RunIndexAt(&rl, szBuf + 1999), cRunsMax);
    EXPECT_FALSE(FIsInComment(pdoc.get(), 0, 1999));
    // The last character belongs to "// end", but a thousand earlier runs have used up the list.
    // The closing run answers for it, and that is not a comment style.
    EXPECT_FALSE(FIsInComment(pdoc.get(), 1, static_cast<int>(mixed.size()) - 1));
    EXPECT_FALSE(FLineStartsInComment(pdoc.get(), 1));
    // States come from the whole line, not from the runs kept.
    EXPECT_TRUE(FLineStartsInComment(pdoc.get(), 3));
    EXPECT_FALSE(FIsInComment(pdoc.get(), 3, 10));
    FilteredReader rd;
    InitFilteredReader(&rd);
    ASSERT_TRUE(BeginFilteredRead(pdoc.get(), 3, true, false, false, false, false, false, ' ', &rd));
    int32_t ln;
    char sz[4096];
    ASSERT_TRUE(ReadFilteredSz(&rd, &ln, sz));
    EXPECT_EQ(ln, 3);
    EXPECT_STREQ(sz, "          y");
}

TEST_F(Format, ParenthesisColourLevelsWhenTheOptionIsOn)
{
    SetSwParenColoring(true);
    DocPtr pdoc = Doc1({"f(a(b), (c", "d))", "g()"});
    char szBuf[4096];
    RunList rl;
    FormatLineRuns(&rl, pdoc.get(), 0, szBuf);
    ASSERT_GE(rl.cRuns, 2);
    // Run 0 is "f", so run 1 is the first parenthesis.
    EXPECT_EQ(rl.rgrun[1].style, styParens);
    // The deepest level reached from the first "(" is 2, and it carries into the next line.
    uint16_t s1 = LexStateAt(pdoc.get(), 1, 0);
    EXPECT_EQ(ParenDepthOf(s1), 2);
    EXPECT_EQ(ParenLevelOf(s1), 2);
    uint16_t s2 = LexStateAt(pdoc.get(), 2, 0);
    EXPECT_EQ(ParenDepthOf(s2), 0);
    EXPECT_EQ(ParenLevelOf(s2), 0);
}

TEST_F(Format, NulBytesAndControlCharactersEndOrPassCleanly)
{
    DocPtr pdoc = Doc1({"", "/* \x7f \xff\xfe */"});
    static const char rgch[] = "a\x01\x02 // c\0tail";
    Sln sln;
    memcpy(sln.rgch, rgch, sizeof(rgch));
    // The length drops only the literal's own terminator. The line is 13 characters long, with the
    // embedded NUL at column 8 and "tail" behind it.
    SetSlnCch(&sln, static_cast<int>(sizeof(rgch)) - 1);
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    ASSERT_TRUE(FDocReplaceLine(pdoc.get(), 0, &sln));
    ASSERT_TRUE(FDocEndEdit(pdoc.get()));
    std::vector<RunText> v = RunsOf(pdoc.get(), 0);
    ASSERT_FALSE(v.empty());
    // Formatting stops at the NUL, so "tail" appears in no run.
    EXPECT_EQ(v.back().text, "// c");
    EXPECT_TRUE(FIsInComment(pdoc.get(), 0, 12));   // past the NUL: the closing run, a comment
    EXPECT_TRUE(FIsInComment(pdoc.get(), 1, 5));
    FilteredReader rd;
    InitFilteredReader(&rd);
    ASSERT_TRUE(BeginFilteredRead(pdoc.get(), 0, true, false, false, false, false, false, ' ', &rd));
    int32_t ln;
    Sln slnOut;
    ASSERT_TRUE(ReadFilteredLine(&rd, &ln, &slnOut));
    EXPECT_EQ(ln, 0);
    EXPECT_EQ(slnOut.rgch[0], 'a');
}
}  // namespace

namespace {

// Block comments nested deeper than the state word counts: the depth stays at 7, nothing faults,
// and the text after as many ends as the saturated depth is code again.
TEST_F(Format, NestingDeeperThanSevenSaturates)
{
    std::string opens;
    for (int i = 0; i < 2000; ++i)
        opens += "/*";
    // The second line holds six ends, which take the saturated depth from 7 to 1. The one end on
    // the third line then closes the comment, although 2000 were opened, and "x" at column 3 is
    // code.
    DocPtr pdoc = Doc1({opens, "*/*/*/*/*/*/", "*/ x"});
    EXPECT_EQ(RangeDepthOf(LexStateAt(pdoc.get(), 1, 0)), 7);
    EXPECT_EQ(RangeDepthOf(LexStateAt(pdoc.get(), 2, 0)), 1);
    EXPECT_FALSE(FIsInComment(pdoc.get(), 2, 3));
    std::vector<RunText> v = RunsOf(pdoc.get(), 0);
    EXPECT_EQ(v.size(), static_cast<size_t>(cRunsMax));
}
}  // namespace

namespace {

// The state word holds a range index in 3 bits: a range past the eighth that would have to be
// recorded there is not matched, while a line range that styles its delimiters still is.
TEST_F(Format, RangesPastTheEighthAreMatchedOnlyWhenNothingIsRecorded)
{
    Lang* p = PlangNewUserNamed("Many Ranges");
    ASSERT_NE(p, nullptr);
    // These eight line ranges use up every index that 3 bits can express, so the two ranges added
    // next cannot be recorded in the state word.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(FAddRangeFields(&p->ranges, rngLine, false, ("@" + std::to_string(i)).c_str(), "", -1, 0, 4, false));
    ASSERT_TRUE(FAddRangeFields(&p->ranges, rngMulti, false, "<<", ">>", -1, 0, 96, false));
    RangeRec rr;
    BuildRangeRecord(&rr, rngLine, false, "!!", "", -1, 0, 95, false);
    rr.flags |= rngStyleDelim;
    ASSERT_TRUE(FInsertRange(&p->ranges, -1, &rr));
    DocPtr pdoc = PdocFromLines({"a << b", "c !! d", "e"});
    BindDoc(pdoc.get(), p);
    // Column 5 is "b", which would be comment text in style 96 had "<<" matched. The depth of 0 at
    // the next line shows that nothing was opened either.
    EXPECT_FALSE(FIsInComment(pdoc.get(), 0, 5));
    EXPECT_EQ(RangeDepthOf(LexStateAt(pdoc.get(), 1, 0)), 0);
    EXPECT_TRUE(FIsInComment(pdoc.get(), 1, 5));
    // The "!!" range ends with its line, so it leaves no state behind.
    EXPECT_EQ(LexStateAt(pdoc.get(), 2, 0), 0);
    DeleteLang(p->ilang);
}

TEST_F(Format, BuiltinPropertiesKeepTheirNameAndReadOnlyRanges)
{
    // C/C++ brings four read-only ranges of its own; the user's ranges go after them.
    Lang* pcpp = PlangInSlot(3);
    const int cBuiltin = CRanges(&pcpp->ranges);
    ASSERT_EQ(cBuiltin, 4);
    LangProps props;
    LangGetProperties(3, &props);
    strcpy(props.szName, "Renamed");
    props.fCaseSensitive = 0;
    // The properties hold a range set of their own, apart from the language's, so the old one is
    // freed before it is replaced. FreeLangProps later releases the replacement.
    FreeRangeSet(props.pranges);
    props.pranges = PrangesetNew();
    ASSERT_TRUE(FAddRangeFields(props.pranges, rngLine, false, "--", "", -1, 0, 95, false));
    ASSERT_TRUE(FAddRangeFields(props.pranges, rngMulti, false, "/*", "*/", -1, 0, 96, false));   // already there
    int cChanges = pcpp->changeCount;
    LangSetProperties(3, &props);
    FreeLangProps(&props);
    EXPECT_STREQ(pcpp->szName, "C/C++ Language");
    // The new case setting has to reach both the language and its range set, which keeps a copy of
    // the flag.
    EXPECT_EQ(pcpp->fCaseSensitive, 0);
    EXPECT_EQ(pcpp->ranges.fCaseSensitive, 0);
    ASSERT_EQ(CRanges(&pcpp->ranges), cBuiltin + 1);
    for (int i = 0; i < cBuiltin; ++i)
        EXPECT_TRUE(PrangeAt(&pcpp->ranges, i)->flags & rngReadOnly) << i;
    EXPECT_STREQ(PrangeAt(&pcpp->ranges, cBuiltin)->szStart, "--");
    EXPECT_GT(pcpp->changeCount, cChanges);
    // Set back.
    DeleteRange(&pcpp->ranges, cBuiltin);
    pcpp->fCaseSensitive = 1;
    pcpp->ranges.fCaseSensitive = 1;
}
}  // namespace

namespace {

// Random documents read with comments stripped: every kept character is one the line formatter
// puts outside comment styles, lines with nothing else are skipped, and the reader's state at each
// line is the lexer state there.
TEST_F(Format, RandomFilteredReadsAgreeWithTheFormatter)
{
    static const char* const rgszPiece[] = {"/*", "*/", "//", "\"", "\\\"", "x", " ", "##", "1", "//1", "(", ")"};
    // The fixed seed produces the same documents on every run, so a reported document and line can
    // be found again.
    std::mt19937 rng(31);
    for (int iDoc = 0; iDoc < 60; ++iDoc) {
        std::vector<std::string> lines;
        for (int i = 0; i < 25; ++i) {
            std::string s;
            for (int n = static_cast<int>(rng() % 6); n > 0; --n)
                s += rgszPiece[rng() % std::size(rgszPiece)];
            lines.push_back(s);
        }
        lines.back() += "x";
        DocPtr pdoc = Doc1(lines);
        ASSERT_NE(pdoc, nullptr);
        // Both want and got start as empty strings, so a line the reader skips matches one
        // expected to hold nothing but comments and blanks.
        std::vector<std::string> want(lines.size());
        for (size_t l = 0; l < lines.size(); ++l) {
            char szBuf[4096];
            RunList rl;
            FormatLineRuns(&rl, pdoc.get(), static_cast<int32_t>(l), szBuf);
            std::string s = lines[l];
            bool fAny = false;
            for (size_t i = 0; i < s.size(); ++i) {
                if (FCommentStyle(rl.rgrun[RunIndexAt(&rl, szBuf + i)].style))
                    s[i] = ' ';
                // Tested after the blanking above, so comment characters no longer count. Blanks
                // in code do not count either, and a line with only those is expected to be
                // skipped.
                fAny = fAny || s[i] != ' ';
            }
            want[l] = fAny ? s : "";
        }
        FilteredReader rd;
        InitFilteredReader(&rd);
        ASSERT_TRUE(BeginFilteredRead(pdoc.get(), 0, true, false, false, false, false, false, ' ', &rd));
        std::vector<std::string> got(lines.size());
        int32_t ln;
        char sz[4096];
        while (ReadFilteredSz(&rd, &ln, sz)) {
            got[ln] = sz;
            if (ln + 1 < pdoc->cln) {
                // Once line ln has been returned, the reader's state is the one in which line ln +
                // 1 begins. The last line has no successor to compare with, hence the guard.
                ASSERT_EQ(rd.state, LexStateAt(pdoc.get(), ln + 1, 0)) << "doc " << iDoc << " line " << ln;
            }
        }
        // Comparing after the whole read also catches lines the reader left out wrongly, since
        // their entry in got is still empty.
        for (size_t l = 0; l < lines.size(); ++l)
            ASSERT_EQ(got[l], want[l]) << "doc " << iDoc << " line " << l << ": " << lines[l];
    }
}
}  // namespace
