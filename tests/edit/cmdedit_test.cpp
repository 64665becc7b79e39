// The editing commands through the run path: commenting, indentation, joining past the line
// limit, dragging lines as one undo step, the clipboard, the character-code insert and the
// per-line conversions that must not pass the line limit.
#include <gtest/gtest.h>
#include "dlgsteps.h"
#include "editfixture.h"
#include "commands/cmd.h"
#include "commands/cmdedit.h"
#include "doc/docedit.h"
#include "doc/undo.h"
#include "shell/main.h"
#include "toolbox/codepage.h"
#include "toolbox/dlgalert.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int ilangBasic = 10, ilangPython = 22, ilangPerl = 9;

BOOL CALLBACK FindEditProc(HWND hwnd, LPARAM lp)
{
    wchar_t wsz[32];
    ::GetClassNameW(hwnd, wsz, 32);
    if (_wcsicmp(wsz, L"Edit") != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(lp) = hwnd;
    return FALSE;
}

HWND HwndFirstEdit(DlgRunState* prs)
{
    HWND h = nullptr;
    ::EnumChildWindows(prs->hwnd, FindEditProc, reinterpret_cast<LPARAM>(&h));
    return h;
}

class EditCmdTest : public EditCmdFixture {
protected:
    // Shows the lines and makes their window the current one.
    bool FOpenCur(const std::vector<std::string>& lines, int ilang = 0)
    {
        if (!Open(lines, ilang))
            return false;
        pdocCurrent = doc.get();
        return true;
    }
    void Select(int32_t l1, int i1, int32_t l2, int i2) { SwSetSel(&sw, l1, i1, l2, i2); }
};

TEST_F(EditCmdTest, CommentLinesUsesTheLanguagesPrefixAndUncommentOnlyALeadingOne)
{
    struct Case {
        int ilang;
        int icmd;
        std::vector<std::string> lines;
        int result;
        const char* after;
    } cases[] = {
        {ilangTestC, 841, {"a;", "", "  b;"}, 0, "//a;|//|//  b;|"},
        {ilangBasic, 841, {"x = 1", "y"}, 0, "'x = 1|'y|"},
        {ilangPython, 841, {"pass", "x"}, 0, "#pass|#x|"},
        {ilangPerl, 841, {"print 1;", "x"}, 1, "print 1;|x|"},
        {0, 841, {"text", "x"}, 1, "text|x|"},
        {ilangTestC, 842, {"  // a", "x = 1; // b", "//c", "/ d"}, 0, "   a|x = 1; // b|c|/ d|"},
        {ilangPython, 842, {"# a", "x # b"}, 0, " a|x # b|"},
        {ilangPerl, 842, {"# a", "x"}, 1, "# a|x|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ilang) + " " + std::to_string(c.icmd) + " " + c.after);
        ASSERT_TRUE(FOpenCur(c.lines, c.ilang));
        Select(0, 1, static_cast<int32_t>(c.lines.size()) - 1, ichCarEol);
        EXPECT_EQ(Run(c.icmd), c.result);
        EXPECT_EQ(Text(), c.after);
    }
    // A selection ending at index 0 of a line leaves that line out.
    ASSERT_TRUE(FOpenCur({"a", "b", "c"}, ilangTestC));
    Select(0, 0, 2, 0);
    EXPECT_EQ(Run(841), 0);
    EXPECT_EQ(Text(), "//a|//b|c|");
    // Without a selection only the caret's line, and the caret moves with its text.
    ASSERT_TRUE(FOpenCur({"a", "b"}, ilangTestC));
    Caret(1, 1);
    EXPECT_EQ(Run(841), 0);
    EXPECT_EQ(Text(), "a|//b|");
    EXPECT_EQ(CaretAt(), "1,3");
}

TEST_F(EditCmdTest, IndentWithTabsOrBlanksSkipsPreprocessorLinesAndEmptyOnes)
{
    struct Case {
        bool fExpand;
        bool fPreproc;
        int icmd;
        std::vector<std::string> lines;
        const char* after;
    } cases[] = {
        {false, false, 98, {"a", "", "#if X", "  b"}, "\ta||#if X|\t  b|"},
        {true, false, 98, {"a", "", "#if X", "\tb"}, "   a||#if X|   \tb|"},
        {true, true, 98, {"a", "#if X"}, "   a|   #if X|"},
        {true, false, 97, {"\t\ta", "     b", "  c", "d"}, "\ta|  b|c|d|"},
        {false, false, 97, {" \ta", "\t b"}, "\ta| b|"},   // one leading tab, else blanks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        dt.ExpandTabs = c.fExpand;
        dt.IndentWidth = 3;
        dt.TabWidth = 8;
        EditOpts().IndentPreprocStatments = c.fPreproc;
        ASSERT_TRUE(FOpenCur(c.lines));
        Select(0, 0, static_cast<int32_t>(c.lines.size()) - 1, 1);
        EXPECT_EQ(Run(c.icmd), 0);
        EXPECT_EQ(Text(), c.after);
        // The selection becomes the whole lines.
        EXPECT_EQ(sw.sel.ichFirst, 0);
        EXPECT_EQ(sw.sel.ichLim, ichCarEol);
    }
    EditOpts().IndentPreprocStatments = 0;
    // The caret's column follows its line.
    dt.ExpandTabs = true;
    dt.IndentWidth = 2;
    ASSERT_TRUE(FOpenCur({"ab"}));
    Caret(0, 1);
    EXPECT_EQ(Run(98), 0);
    EXPECT_EQ(Text(), "  ab|");
    EXPECT_EQ(CaretAt(), "0,3");
    EXPECT_EQ(Run(97), 0);
    EXPECT_EQ(CaretAt(), "0,1");
}

TEST_F(EditCmdTest, JoinLinesPastTheLimitLeavesBothLinesAndSaysSo)
{
    ASSERT_TRUE(FOpenCur({std::string(3000, 'a') + "  ", "  " + std::string(1100, 'b'), "c"}));
    Caret(0, 5);
    int cShown = CAlertsSuppressedShown();
    EXPECT_NE(Run(96), 0);
    EXPECT_EQ(doc->cln, 3);
    EXPECT_EQ(LineOf(doc.get(), 0), std::string(3000, 'a') + "  ");
    EXPECT_EQ(LineOf(doc.get(), 1), "  " + std::string(1100, 'b'));
    EXPECT_GT(CAlertsSuppressedShown(), cShown);
    EXPECT_NE(std::string(SzLastSuppressedAlert()).find(
                  "Join operation results in a line that exceeds the maximum length."),
              std::string::npos)
        << SzLastSuppressedAlert();

    // Within the limit: trailing and leading blanks become one, every selected line joins.
    ASSERT_TRUE(FOpenCur({"a  ", "  b", "c", "d"}));
    Select(0, 0, 2, 1);
    EXPECT_EQ(Run(96), 0);
    EXPECT_EQ(Text(), "a b c|d|");
    // Nothing on the last line.
    Caret(1, 0);
    EXPECT_EQ(Run(96), 0);
    EXPECT_EQ(Text(), "a b c|d|");
}

TEST_F(EditCmdTest, JoinLinesCountsTheJoinedLineNotTheRawLengths)
{
    // Raw lengths at or past the limit; the blanks the join drops bring the line within it
    // (up to 4,092 bytes).
    struct Case {
        int cchA, cchB;   // the letters of each line, around six blanks each side of the join
        bool fJoins;
    } cases[] = {{3000, 1080, true}, {3000, 1091, true}, {3000, 1092, false}};
    for (const Case& c : cases) {
        std::string a = std::string(c.cchA, 'a') + "      ", b = "      " + std::string(c.cchB, 'b');
        ASSERT_TRUE(FOpenCur({a, b}));
        Caret(0, 0);
        int r = Run(96);
        if (c.fJoins) {
            EXPECT_EQ(r, 0) << c.cchB;
            ASSERT_EQ(doc->cln, 1) << c.cchB;
            EXPECT_EQ(LineOf(doc.get(), 0), std::string(c.cchA, 'a') + " " + std::string(c.cchB, 'b'));
        } else {
            EXPECT_NE(r, 0) << c.cchB;
            EXPECT_EQ(Text(), a + "|" + b + "|");
        }
    }
}

TEST_F(EditCmdTest, SpacesToTabsFillsEveryStopARunReaches)
{
    dt.TabWidth = 4;
    struct Case {
        const char* szFrom;
        const char* szTo;
    } cases[] = {
        {"abc     x", "abc\t\tx"},       // one blank reaches the first stop, four the next
        {"abc  x", "abc\t x"},            // past the stop, the rest stays blanks
        {"abc x", "abc x"},                // a lone blank stays
        {"a      bcd  e", "a\t   bcd\te"},  // every run of the line
        {"    a   b", "\ta\tb"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(FOpenCur({c.szFrom}));
        Select(0, 0, 0, static_cast<int>(strlen(c.szFrom)));
        EXPECT_EQ(Run(651), 0);
        EXPECT_EQ(LineOf(doc.get(), 0), c.szTo) << c.szFrom;
        // The display columns are unchanged: tabs back to blanks gives the text again.
        EXPECT_EQ(Run(652), 0);
        EXPECT_EQ(LineOf(doc.get(), 0), c.szFrom) << c.szFrom;
    }
}

TEST_F(EditCmdTest, CommandsThatChangeNothingLeaveNoUndoStep)
{
    ASSERT_TRUE(FOpenCur({"abc", "  x"}));
    DocDeleteAuxFile(doc.get());
    auto UndoRedoBits = [] { return GetCmdStateBits() & (cstUndo | cstRedo); };
    Caret(0, 1);
    EXPECT_EQ(Run(97), 0);    // Indent Left of an unindented line
    EXPECT_EQ(Run(661), 0);   // Trim Whitespace with nothing to trim
    EXPECT_EQ(CUndoRecords(doc.get()), 0);
    EXPECT_EQ(UndoRedoBits(), 0u);

    // After an undo, the same commands leave the redo step in place.
    EXPECT_EQ(Run(98), 0);
    EXPECT_EQ(Text(), "    abc|  x|");
    EXPECT_EQ(UndoRedoBits(), cstUndo);
    EXPECT_EQ(Run(87), 0);
    EXPECT_EQ(Text(), "abc|  x|");
    EXPECT_EQ(UndoRedoBits(), cstRedo);
    Caret(0, 1);
    EXPECT_EQ(Run(97), 0);
    EXPECT_EQ(Run(661), 0);
    EXPECT_EQ(UndoRedoBits(), cstRedo);
    EXPECT_EQ(Run(88), 0);
    EXPECT_EQ(Text(), "    abc|  x|");
    // One Undo takes back the one change.
    EXPECT_EQ(Run(87), 0);
    EXPECT_EQ(Text(), "abc|  x|");
    EXPECT_EQ(UndoRedoBits(), cstRedo);
}

TEST_F(EditCmdTest, DragLinesBeepAtTheTopAndUndoInOneStep)
{
    ASSERT_TRUE(FOpenCur({"a", "b", "c", "d", "e", "f"}));
    Caret(0, 0);
    ErrorBeeps() = 0;
    EXPECT_EQ(Run(436), 1);
    EXPECT_EQ(ErrorBeeps(), 1);
    EXPECT_EQ(Text(), "a|b|c|d|e|f|");

    Select(1, 0, 2, 1);   // lines b and c
    EXPECT_EQ(Run(437), 0);
    EXPECT_EQ(Text(), "a|d|b|c|e|f|");
    EXPECT_TRUE(FDragLineSequenceOpen());
    EXPECT_EQ(Run(437), 0);
    EXPECT_EQ(Run(437), 0);
    EXPECT_EQ(Text(), "a|d|e|f|b|c|");
    // The block reaches the end: one more line down only beeps.
    EXPECT_EQ(Run(437), 1);
    EXPECT_EQ(Run(436), 0);
    EXPECT_EQ(Text(), "a|d|e|b|c|f|");
    EXPECT_EQ(sw.sel.lnFirst, 3);
    EXPECT_EQ(sw.sel.lnLast, 4);
    EXPECT_EQ(Run(87), 0);   // Undo ends the sequence first
    EXPECT_FALSE(FDragLineSequenceOpen());
    EXPECT_EQ(Text(), "a|b|c|d|e|f|");
}

TEST_F(EditCmdTest, TypingOrANewCurrentDocumentEndsADragLineSequence)
{
    ASSERT_TRUE(FOpenCur({"a", "b", "c"}));
    Caret(2, 0);
    EXPECT_EQ(Run(436), 0);
    EXPECT_EQ(Run(436), 0);
    EXPECT_EQ(Text(), "c|a|b|");
    Caret(0, 1);
    Type("x");
    EXPECT_FALSE(FDragLineSequenceOpen());
    CommitTyping();
    EXPECT_EQ(Text(), "cx|a|b|");
    // Undo takes the typing back alone, then the drags.
    EXPECT_EQ(Run(87), 0);
    EXPECT_EQ(Text(), "c|a|b|");
    EXPECT_EQ(Run(87), 0);
    EXPECT_EQ(Text(), "a|b|c|");

    Caret(1, 0);
    EXPECT_EQ(Run(437), 0);
    EXPECT_TRUE(FDragLineSequenceOpen());
    DocPtr other = PdocFromLines({"z"});
    Sw sw2{};
    sw2.pdoc = other.get();
    sw2.sel.doc = other.get();
    SwAddWindow(&sw2);
    SetCurSw(&sw2);
    EXPECT_FALSE(FDragLineSequenceOpen());
    SetCurSw(&sw);
    SwRemoveWindow(&sw2);
    EXPECT_EQ(Text(), "a|c|b|");
}

TEST_F(EditCmdTest, DuplicateReplacesTheClipboardAndCopyLineTakesWholeLines)
{
    ASSERT_TRUE(FOpenCur({"abcd", "ef"}));
    Select(0, 1, 0, 3);
    EXPECT_EQ(Run(248), 0);
    EXPECT_EQ(Text(), "abcbcd|ef|");
    EXPECT_EQ(TextOf(clip.get()), "bc|");

    // Whole lines go in below themselves.
    Select(0, 0, 1, 0);
    EXPECT_EQ(Run(248), 0);
    EXPECT_EQ(Text(), "abcbcd|abcbcd|ef|");

    Caret(2, 1);
    EXPECT_EQ(Run(102), 0);
    EXPECT_EQ(TextOf(clip.get()), "ef|");
    EXPECT_EQ(Run(16), 0);   // Cut Line
    EXPECT_EQ(Text(), "abcbcd|abcbcd|");
}

TEST_F(EditCmdTest, InsertAsciiTakesCodesUpTo255InTheDocumentsCodePage)
{
    struct Case {
        const char* code;
        int radix;
        int cp;
        int result;
        const char* after;
    } cases[] = {
        {"256", 0, cpUtf8, 2, "ab|"},
        {"-5", 0, cpUtf8, 2, "ab|"},
        {"x1", 0, cpUtf8, 2, "ab|"},
        {"", 10, cpUtf8, 2, "ab|"},
        {"233", 0, cpUtf8, 0, "a\xC3\xA9" "b|"},
        {"233", 10, 1251, 0, "a\xD0\xB9" "b|"},   // the code page's own character, never a lone byte
        {"0x41", 0, cpUtf8, 0, "aAb|"},
        {"101", 0, cpUtf8, 0, "aeb|"},
        {"0101", 0, cpUtf8, 0, "aAb|"},
        {"41", 16, cpUtf8, 0, "aAb|"},
        {"101", 8, cpUtf8, 0, "aAb|"},
        {"9", 8, cpUtf8, 2, "ab|"},
        {"13", 10, cpUtf8, 2, "ab|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " radix " + std::to_string(c.radix));
        ASSERT_TRUE(FOpenCur({"ab"}));
        doc->codePage = c.cp;
        Caret(0, 1);
        EXPECT_EQ(InsertCharCode(c.code, c.radix), c.result);
        EXPECT_EQ(Text(), c.after);
    }
}

// The dialog: the code read in the radix picked, and over a selection the code of its first
// character shown in the radix remembered.
TEST_F(EditCmdTest, InsertAsciiDialogReadsItsRadixAndShowsTheSelectedCharactersCode)
{
    ASSERT_TRUE(FStartDlgsWithList());
    ASSERT_TRUE(FOpenCur({"ab"}));
    doc->codePage = cpUtf8;
    Caret(0, 1);
    int r = RunWithDlgSteps({[](DlgRunState* prs) {
                                 ::SetWindowTextW(HwndOfDlgKey(prs, 11), L"351");
                                 PressDlgKey(prs, 15);   // Octal
                             },
                             [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                            [&] { return Run(509); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Text(), "a\xC3\xA9" "b|");

    Select(0, 1, 0, 3);
    std::wstring shown;
    r = RunWithDlgSteps({[&](DlgRunState* prs) {
                             wchar_t wsz[32] = L"";
                             ::GetWindowTextW(HwndOfDlgKey(prs, 11), wsz, 32);
                             shown = wsz;
                             PressDlgKey(prs, dlgKeyCancel);
                         }},
                        [&] { return Run(509); });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(shown, L"351");
    EXPECT_EQ(Text(), "a\xC3\xA9" "b|");
}

TEST_F(EditCmdTest, TabsToSpacesAndSlideInLeaveALineThatWouldPassTheLimit)
{
    ASSERT_TRUE(FStartDlgsWithList());
    dt.TabWidth = 4;
    std::string longLine = std::string(4080, 'x') + "\t\t\t\ty";
    ASSERT_TRUE(FOpenCur({"\ta\tb", longLine, "c"}));
    Select(0, 0, 2, 1);
    int cShown = CAlertsSuppressedShown();
    EXPECT_EQ(Run(652), 0);
    EXPECT_EQ(LineOf(doc.get(), 0), "    a   b");
    EXPECT_EQ(LineOf(doc.get(), 1), longLine);
    EXPECT_GT(CAlertsSuppressedShown(), cShown);

    // Slide In: "\t" is a tab; the long line is left as it was, and said so.
    std::string longX(4091, 'x');
    ASSERT_TRUE(FOpenCur({"ab", longX, "cd"}));
    Select(0, 1, 2, 1);
    cShown = CAlertsSuppressedShown();
    int r = RunWithDlgSteps({[](DlgRunState* prs) {
                                 ::SetWindowTextW(HwndFirstEdit(prs), L"\\t-");
                                 PressDlgKey(prs, dlgKeyOk);
                             }},
                            [&] { return Run(653); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Text(), "a\t-b|" + longX + "|c\t-d|");
    EXPECT_GT(CAlertsSuppressedShown(), cShown);

    // Back to tabs: runs reaching a tab stop with two blanks or more.
    ASSERT_TRUE(FOpenCur({"    a   b"}));
    Select(0, 0, 0, 9);
    EXPECT_EQ(Run(651), 0);
    EXPECT_EQ(LineOf(doc.get(), 0), "\ta\tb");

    // Case changes leave multi-byte characters alone.
    ASSERT_TRUE(FOpenCur({"ab\xC3\xA9Z", "xY"}));
    Select(0, 0, 1, 1);
    EXPECT_EQ(Run(506), 0);
    EXPECT_EQ(Text(), "AB\xC3\xA9Z|XY|");
    EXPECT_EQ(Run(508), 0);
    EXPECT_EQ(Text(), "ab\xC3\xA9z|xY|");
}

}  // namespace
