// The typing engine: pairing, the editing keys, smart indentation, word wrap, the line limit,
// overtype, the clipboard document and the batch as one undo record.
#include "symbols/sad.h"
#include "symbols/tag.h"
#include "symbols/ttm.h"
#include "editfixture.h"
#include "commands/cmdedit.h"
#include "doc/undo.h"
#include "lang/langman.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct PairCase {
    int ilang;
    const char* line;
    int ich;
    const char* typed;
    const char* after;   // the line, '|' marking the caret
};
const PairCase rgPairCase[] = {
    {0, "", 0, "(", "(|)"},
    {0, " x", 0, "(", "(|) x"},
    {0, ")", 0, "(", "(|))"},
    {0, ",", 0, "(", "(|),"},
    {0, ";", 0, "(", "(|);"},
    {0, "x", 0, "(", "(|x"},
    {0, "\"ab", 2, "(", "\"a(|b"},
    {0, "", 0, "()", "()|"},
    {0, "f(a)", 3, ")", "f(a)|"},
    {0, "", 0, "[", "[|]"},
    {0, "\"a", 2, "[", "\"a[|"},
    {0, "", 0, "\"", "\"|\""},
    {0, "\\", 1, "\"", "\\\"|"},
    {0, "\"\"", 1, "\"", "\"\"|"},
    {0, "x", 0, "\"", "\"|x"},
    {0, "", 0, "'", "'|'"},
    {0, "a", 1, "'", "a'|"},
    {0, "1", 1, "'", "1'|'"},
    {ilangTestC, "1", 1, "'", "1'|"},
    {0, "\\", 1, "'", "\\'|"},
    {0, "", 0, "<", "<|"},
    {ilangTestHtml, "", 0, "<", "<|>"},
    {ilangTestXml, "", 0, "<", "<|>"},
    {ilangTestHtml, "<>", 1, "<", "<<|>"},
    {ilangTestHtml, "<>", 1, ">", "<>|"},
    {ilangTestHtml, "<a>", 2, "/", "<a/>|"},
    {ilangTestXml, "<a/>", 2, "/", "<a/>|"},
    {ilangTestHtml, "<>", 1, "/", "</|>"},
    {ilangTestHtml, "\"<a>", 3, "/", "\"<a/|>"},
    {0, "<a>", 2, "/", "<a/|>"},
};

struct IndentCase {
    std::vector<std::string> lines;
    int32_t ln;
    const char* typed;   // "\n" is Enter
    bool fOpenBrace;
    const char* line;    // the caret line afterwards, '|' marking the caret
};
const IndentCase rgIndentCase[] = {
    {{"    if (x)"}, 0, "\n", false, "        |"},
    {{"    if (x) {", "        y;", "    }"}, 2, "\n", false, "    |"},
    {{"    if (x)", "        y = 1;"}, 1, "\n", false, "    |"},
    {{"    x = 1;"}, 0, "\n", false, "    |"},
    {{"#include <a>"}, 0, "\n", false, "|"},
    {{"    {"}, 0, "\n", false, "        |"},
    {{"    if (x)", "  "}, 1, "{", false, "    {|"},
    {{"    if (x)", "  "}, 1, "{", true, "        {|"},
    {{"    if (x) {", "        y;", "        "}, 2, "}", false, "    }|"},
    {{"    // if (x)"}, 0, "\n", false, "    |"},
};

class TypingTest : public EditTest {
protected:
    void CheckPairing(const PairCase& c, int ilang)
    {
        SCOPED_TRACE(std::string(c.line) + " + " + c.typed);
        ASSERT_NE(Open({c.line}, ilang), nullptr);
        Caret(0, c.ich);
        Type(c.typed);
        std::string s = LineOf(doc.get(), 0);
        s.insert(static_cast<size_t>(sw.sel.ichFirst), "|");
        EXPECT_EQ(s, c.after);
        CommitTyping();
    }
    void CheckSmartIndent(const IndentCase& c, int ilang)
    {
        SCOPED_TRACE(c.lines.back() + " + " + c.typed);
        dt.IndentOpenBrace = c.fOpenBrace;
        ASSERT_NE(Open(c.lines, ilang), nullptr);
        Caret(c.ln, static_cast<int>(c.lines[static_cast<size_t>(c.ln)].size()));
        if (c.typed[0] == '\n')
            TypingCommand(cmdEnter);
        else
            Type(c.typed);
        std::string s = LineOf(doc.get(), sw.sel.lnFirst);
        s.insert(static_cast<size_t>(sw.sel.ichFirst), "|");
        EXPECT_EQ(s, c.line);
        CommitTyping();
    }
};

TEST_F(TypingTest, PairingCases)
{
    for (const PairCase& c : rgPairCase)
        CheckPairing(c, c.ilang);
    dt.AutoInsertPairs = 0;
    Open({""});
    Type("(\"");
    EXPECT_EQ(Text(), "(\"|");
}

TEST_F(TypingTest, BackspaceAndDelete)
{
    struct Case {
        int ilang;
        const char* line;
        int ich;
        const char* after;
    } rgcase[] = {
        {0, "()", 1, "|"},
        {0, "[]", 1, "|"},
        {0, "\"\"", 1, "|"},
        {0, "''", 1, "|"},
        {0, "<>", 1, "|>"},
        {ilangTestHtml, "<>", 1, "|"},
        {0, "(x)", 2, "(|)"},
        {0, "a\xC3\xA9", 3, "a|"},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.line);
        ASSERT_NE(Open({c.line}, c.ilang), nullptr);
        Caret(0, c.ich);
        TypingCommand(cmdBackspace);
        std::string s = LineOf(doc.get(), 0);
        s.insert(static_cast<size_t>(sw.sel.ichFirst), "|");
        EXPECT_EQ(s, c.after);
        CommitTyping();
    }
    // Joining: Backspace at a line start, Delete at a line end; nothing to join beeps.
    Open({"ab", "cd", "ef"});
    Caret(1, 0);
    TypingCommand(cmdBackspace);
    EXPECT_EQ(Text(), "abcd|ef|");
    EXPECT_EQ(CaretAt(), "0,2");
    Type("X");
    TypingCommand(cmdDeleteChar);
    EXPECT_EQ(Text(), "abXd|ef|");
    Caret(1, 2);
    TypingCommand(cmdDeleteChar);
    EXPECT_EQ(Text(), "abXd|ef|");
    EXPECT_EQ(ErrorBeeps(), 1);
    Caret(0, 0);
    TypingCommand(cmdBackspace);
    EXPECT_EQ(ErrorBeeps(), 2);
    Caret(1, 0);
    TypingCommand(cmdDeleteChar);
    EXPECT_EQ(Text(), "abXd|f|");
    // A selection is only deleted.
    SwSetSel(&sw, 0, 1, 0, 3);
    TypingCommand(cmdDeleteChar);
    EXPECT_EQ(Text(), "ad|f|");
}

TEST_F(TypingTest, EnterSplitsAndInsertsAbove)
{
    Open({"    abc def"});
    Caret(0, 0);
    TypingCommand(cmdEnter);
    EXPECT_EQ(Text(), "|    abc def|");
    EXPECT_EQ(CaretAt(), "1,0");
    Caret(1, 7);
    TypingCommand(cmdEnter);
    EXPECT_EQ(Text(), "|    abc|    def|");
    EXPECT_EQ(CaretAt(), "2,4");
    Type("x");
    EXPECT_EQ(LineOf(doc.get(), 2), "    xdef");

    dt.EnterKeyIsEOL = 0;
    Open({"ab", "cd"});
    Caret(0, 1);
    TypingCommand(cmdEnter);
    EXPECT_EQ(Text(), "ab|cd|");
    EXPECT_EQ(CaretAt(), "1,0");
}

TEST_F(TypingTest, SmartIndentCases)
{
    dt.AutoIndentMode = 2;
    for (const IndentCase& c : rgIndentCase)
        CheckSmartIndent(c, ilangTestC);
}

TEST_F(TypingTest, WordWrapContinuesLineComments)
{
    dt.WordWrap = 1;
    dt.MarginWidth = 20;
    Open({"    // one two three"}, ilangTestC);
    Caret(0, 20);
    Type("x");
    EXPECT_EQ(Text(), "    // one two |    // threex|");
    EXPECT_EQ(CaretAt(), "1,13");
    Type("y");
    EXPECT_EQ(LineOf(doc.get(), 1), "    // threexy");

    // The caret inside the word past the margin: the whole word moves, the caret with it.
    Open({"    // one two threeabc"}, ilangTestC);
    Caret(0, 20);
    Type("x");
    EXPECT_EQ(Text(), "    // one two |    // threexabc|");
    EXPECT_EQ(CaretAt(), "1,13");
    // Measured in pixels when the display lays the text out itself.
    dt.fPixelLayout = 1;
    Open({"    // one two three"}, ilangTestC);
    Caret(0, 20);
    Type("x");
    EXPECT_EQ(Text(), "    // one two |    // threex|");
    dt.fPixelLayout = 0;
    // Code, and a language without line comments, move the word alone.
    Open({"    int one = threes"}, ilangTestC);
    Caret(0, 20);
    Type("x");
    EXPECT_EQ(Text(), "    int one = |    threesx|");
    Open({"    // one two three"}, 0);
    Caret(0, 20);
    Type("x");
    EXPECT_EQ(Text(), "    // one two |    threex|");
}

TEST_F(TypingTest, LineLimitOvertypeAndClipboard)
{
    Open({std::string(4092, 'a')});
    Caret(0, 10);
    Type("b");
    EXPECT_EQ(LineOf(doc.get(), 0), std::string(4092, 'a'));
    EXPECT_EQ(ErrorBeeps(), 1);
    // A tab expanding to spaces and a pair stop at the limit too.
    Open({std::string(4090, 'a')});
    Caret(0, 4090);
    Type("(((");
    EXPECT_EQ(LineOf(doc.get(), 0).size(), 4092u);
    Type("\t");
    EXPECT_EQ(LineOf(doc.get(), 0).size(), 4092u);

    // Joins that would pass the limit beep and keep both lines.
    ErrorBeeps() = 0;
    Open({std::string(4000, 'a'), std::string(100, 'b')});
    Caret(1, 0);
    TypingCommand(cmdBackspace);
    Caret(0, 4000);
    TypingCommand(cmdDeleteChar);
    EXPECT_EQ(ErrorBeeps(), 2);
    EXPECT_EQ(doc->cln, 2);
    EXPECT_EQ(LineOf(doc.get(), 1), std::string(100, 'b'));

    Open({"\xC3\xA9" "b"});
    SetTypingMode(true);
    Caret(0, 0);
    Type("x");
    EXPECT_EQ(LineOf(doc.get(), 0), "xb");
    SetTypingMode(false);

    ErrorBeeps() = 0;
    Open({"clip"});
    Doc* pdocWas = pdocClipboard;
    pdocClipboard = doc.get();
    Caret(0, 0);
    Type("x");
    TypingCommand(cmdEnter);
    pdocClipboard = pdocWas;
    EXPECT_EQ(Text(), "clip|");
    EXPECT_EQ(ErrorBeeps(), 2);
    EXPECT_FALSE(FTypingPending());
}

TEST_F(TypingTest, OneBatchIsOneUndoRecord)
{
    Open({"abc", "def"});
    int cBefore = CUndoRecords(doc.get());
    Caret(0, 3);
    Type("xyz");
    TypingCommand(cmdBackspace);
    Type("\t");
    EXPECT_TRUE(FTypingPending());
    EXPECT_EQ(doc->editDepth, 1);
    EXPECT_EQ(CommitTyping(), 1);
    EXPECT_FALSE(FTypingPending());
    EXPECT_EQ(doc->editDepth, 0);
    EXPECT_EQ(Text(), "abcxy   |def|");
    EXPECT_EQ(CUndoRecords(doc.get()), cBefore + 1);
    ASSERT_TRUE(FUndo(doc.get()));
    EXPECT_EQ(Text(), "abc|def|");
    // Another window's keystroke commits the batch first.
    Caret(1, 0);
    Type("q");
    Sw swOther{};
    DocPtr pdocOther = PdocFromLines({"zz"});
    swOther.pdoc = pdocOther.get();
    swOther.sel.doc = pdocOther.get();
    SwAddWindow(&swOther);
    TypeChar('w');
    EXPECT_EQ(doc->editDepth, 0);
    EXPECT_EQ(LineOf(pdocOther.get(), 0), "wzz");
    CommitTyping();
    SwRemoveWindow(&swOther);
    EXPECT_EQ(Text(), "abc|qdef|");
}

TEST_F(TypingTest, HelpersOnLines)
{
    struct Wrap {
        const char* line;
        int l;
        int w;
    } rgwrap[] = {{"ab cd ef", 8, 6}, {"ab cd ef", 7, 6}, {"ab cd ", 6, 3}, {"  abcdef", 8, 8}, {"  abc def", 4, 6}};
    for (const Wrap& c : rgwrap) {
        Sln sln;
        SlnFromSz(c.line, &sln);
        EXPECT_EQ(IchWrapPoint(&sln, c.l), c.w) << c.line << " at " << c.l;
    }
    struct Reindent {
        const char* line;
        int colOld, colNew;
        bool fKeep;
        const char* after;
    } rgre[] = {
        {"        x", 8, 4, true, "    x"},
        {"\t\tx", 8, 4, true, "    x"},
        {"  x", 4, 8, true, "        x"},
        {"  x", 2, 8, true, "        x"},
        {"    x", 4, 2, true, "  x"},
        {"        x", 8, 4, false, "\tx"},
        {"    x", 4, 4, true, "    x"},
        {"\t  x\t\"a    b\"", 6, 8, false, "\t\tx\t\"a    b\""},
        {" \tx  \ty", 4, 0, true, "x  \ty"},
    };
    for (const Reindent& c : rgre) {
        Sln sln;
        SlnFromSz(c.line, &sln);
        ReindentSln(&sln, c.colOld, c.colNew, 4, c.fKeep);
        EXPECT_EQ(std::string(sln.rgch, sln.cch), c.after) << c.line;
    }
    Sln sln;
    SlnFromSz("a = \"x;y\" /* c */ + 'q'; // z", &sln);
    StripCommentsAndStrings(&sln);
    EXPECT_EQ(std::string(sln.rgch, sln.cch), "a = \"   \"         + ' '; ");
    SlnFromSz("\tab", &sln);
    EXPECT_EQ(SlnColumnMod(&sln, 2, 4), 1);
    EXPECT_EQ(SlnColumnMod(&sln, 0, 4), 0);
}

TEST_F(TypingTest, TabAndSpaceOnSelections)
{
    Open({"ab", "cd"});
    SwSetSel(&sw, 0, 0, 1, 2);
    Type(" ");
    EXPECT_EQ(Text(), " ab| cd|");
    Type("\t");   // Indent Right: the indent width in blanks before every line
    EXPECT_EQ(Text(), "     ab|     cd|");
    EXPECT_FALSE(FTypingPending());
    // Smart Tab in an argument list selects the next argument.
    Open({"f(a, bb, c);"}, ilangTestC);
    Caret(0, 2);
    Type("\t");
    EXPECT_EQ(sw.sel.ichFirst, 5);
    EXPECT_EQ(sw.sel.ichLim, 7);
    EXPECT_EQ(Text(), "f(a, bb, c);|");
}

TEST_F(TypingTest, BounceSelectsTheMatchAndComesBack)
{
    EditOpts().BounceParens = 1;
    dt.AutoInsertPairs = 0;
    Open({"f(a"});
    Caret(0, 3);
    Type(")");
    EXPECT_EQ(Text(), "f(a)|");
    EXPECT_EQ(CaretAt(), "0,4");
    EXPECT_FALSE(sw.sel.fExtended);
    EXPECT_EQ(ErrorBeeps(), 0);
}

}  // namespace

namespace {

TEST_F(TypingTest, EmptyDocumentsRefusalsAndCaretsPastTheEnd)
{
    // A document without lines gets one; a caret past the last line types on a new last line.
    Open({"ab"});
    DocClear(doc.get());
    ASSERT_EQ(doc->cln, 0);
    Caret(0, 0);
    Type("x");
    EXPECT_EQ(Text(), "x|");
    CommitTyping();
    // Set in the record itself: the window's own setter clamps to the document.
    SelSetPos(&sw.sel, 5, 3, 5, 3);
    Type("y");
    EXPECT_EQ(Text(), "x|y|");
    EXPECT_EQ(CaretAt(), "1,1");
    // A caret past the line's end types at its end.
    SelSetPos(&sw.sel, 0, 40, 0, 40);
    Type("z");
    EXPECT_EQ(Text(), "xz|y|");
    // A refused edit leaves nothing pending and the text as it was.
    CommitTyping();
    doc->flags |= fDocReadOnly;
    Caret(0, 0);
    EXPECT_EQ(TypeChar('q'), 0);
    EXPECT_EQ(TypingCommand(cmdEnter), 0);
    EXPECT_FALSE(FTypingPending());
    EXPECT_EQ(doc->editDepth, 0);
    doc->flags &= ~fDocReadOnly;
    EXPECT_EQ(Text(), "xz|y|");
    // Not while the application is closing its files.
    SetAppRunState(2);
    EXPECT_EQ(TypeChar('q'), 0);
    SetAppRunState(appRunNormal);
    EXPECT_EQ(Text(), "xz|y|");
}

TEST_F(TypingTest, TypingOverASelection)
{
    Open({"one $var$ two", "x $var$"});
    SwSetSel(&sw, 0, 4, 0, 9);
    Type("abc");
    EXPECT_EQ(Text(), "one abc two|x $var$|");
    // Leaving the line commits the batch, and the snippet variable typed over is replaced
    // everywhere.
    CommitTyping();
    EXPECT_EQ(Text(), "one abc two|x abc|");
    Open({"abcdef"});
    SetTypingMode(true);
    SwSetSel(&sw, 0, 1, 0, 3);
    Type("X");
    EXPECT_EQ(Text(), "aXdef|");
    SetTypingMode(false);
    // A column block goes, and the caret stands at its left edge on the first line.
    Open({"abcd", "efgh"});
    SelSetColumn(&sw.sel, 0, 10, 1, 30, &sw);
    Type("X");
    EXPECT_EQ(Text(), "aXd|eh|");
}

TEST_F(TypingTest, InsertingTextAndCompletions)
{
    Open({"cd"});
    Caret(0, 0);
    Type("ab");
    EXPECT_EQ(FInsertTextAtCaret("XY"), 0);
    EXPECT_FALSE(FTypingPending());
    EXPECT_EQ(Text(), "abXYcd|");
    EXPECT_EQ(CaretAt(), "0,4");
    Open({"int fo = 1;"});
    Caret(0, 6);
    char szOut[256];
    TagLoc loc;
    ClearTagLoc(&loc);
    SadSetSingle(&loc.info.sad, "foo", 0);
    loc.info.tt = ttVariable;
    CompletionInsert(&loc, false, szOut);
    EXPECT_EQ(Text(), "int foo = 1;|");
    EXPECT_STREQ(szOut, "foo");
    EXPECT_EQ(CaretAt(), "0,7");
    // A refused edit inserts nothing and says so.
    doc->flags |= fDocReadOnly;
    EXPECT_EQ(FInsertTextAtCaret("Z"), 1);
    doc->flags &= ~fDocReadOnly;
    EXPECT_EQ(Text(), "int foo = 1;|");
}

TEST_F(TypingTest, EnterInALanguageDocumentStartsAnUndoStep)
{
    Open({"ab"}, ilangTestC);
    int cBefore = CUndoRecords(doc.get());
    Caret(0, 2);
    Type("x");
    TypingCommand(cmdEnter);
    Type("y");
    CommitTyping();
    EXPECT_EQ(Text(), "abx|y|");
    EXPECT_EQ(CUndoRecords(doc.get()), cBefore + 2);
    ASSERT_TRUE(FUndo(doc.get()));
    EXPECT_EQ(Text(), "abx|");
}

// The same tables with the real C and C/C++ languages where the test language stood; rows of no
// language run in the real one too, unless the C rows give the same input a result of their own.
struct RealLang {
    int ilang;
    const char* szName;
};

class RealCTypingTest : public TypingTest, public ::testing::WithParamInterface<RealLang> {
protected:
    void SetUp() override
    {
        TypingTest::SetUp();
        DeleteLang(GetParam().ilang);   // the test language at the C index, if any
        Lang* plang = GetParam().ilang == 1 ? static_cast<Lang*>(new LangC) : new LangCpp;
        ASSERT_TRUE(plang->Init(GetParam().szName, GetParam().ilang));
        ASSERT_TRUE(plang->FinishInit());
        ASSERT_EQ(PlangOfIlang(GetParam().ilang), plang);
    }
    void TearDown() override
    {
        TypingTest::TearDown();
        DeleteLang(GetParam().ilang);
        if (GetParam().ilang == ilangTestC) {   // the test language back for the other tests
            TestLang* plang = new TestLang;
            ASSERT_TRUE(plang->Init("C test", ilangTestC));
            ASSERT_TRUE(plang->FinishInit());
        }
    }
};

TEST_P(RealCTypingTest, PairingAndSmartIndentTablesPass)
{
    const int ilang = GetParam().ilang;
    for (const PairCase& c : rgPairCase) {
        if (c.ilang != 0 && c.ilang != ilangTestC)
            continue;
        bool fOverridden = c.ilang == 0 && std::any_of(std::begin(rgPairCase), std::end(rgPairCase), [&](const PairCase& o) {
            return o.ilang == ilangTestC && strcmp(o.line, c.line) == 0 && o.ich == c.ich && strcmp(o.typed, c.typed) == 0;
        });
        if (!fOverridden)
            CheckPairing(c, ilang);
    }
    dt.AutoIndentMode = 2;
    for (const IndentCase& c : rgIndentCase)
        CheckSmartIndent(c, ilang);
}

INSTANTIATE_TEST_SUITE_P(Languages, RealCTypingTest,
                         ::testing::Values(RealLang{1, "ANSI C Language"}, RealLang{3, "C/C++ Language"}),
                         [](const ::testing::TestParamInfo<RealLang>& pinfo) {
                             return pinfo.param.ilang == 1 ? std::string("LangC") : std::string("LangCpp");
                         });

}  // namespace
