// Movement, selection and navigation commands in MDI source windows, driven by real key input
// under the main loop's dispatch: the smart Home and End steps, Select commands and extend mode,
// Word Right at the document's end, Page Down, Go To Line through its dialog, the change marks
// and Jump To Definition; Search Web through its dialog and the shell seam.
#include <gtest/gtest.h>
#include "testframe.h"
#include "docfixture.h"
#include "dlgsteps.h"
#include "hangguard.h"
#include "testutil.h"
#include "keyinput.h"
#include "../symbols/parseddoc.h"
#include "commands/cmd.h"
#include "commands/cmdsel.h"
#include "display/sw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/docedit.h"
#include "doc/docload.h"
#include "doc/typing.h"
#include "search/websrch.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/keymap.h"
#include "shell/main.h"
#include "shell/status.h"
#include "symbols/ttm.h"
#include "toolbox/dlgalert.h"
#include "toolbox/keyinp.h"
#include "toolbox/mdi.h"
#include "toolbox/shellsvc.h"
#include "toolbox/sound.h"
#include "toolbox/winuni.h"
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int ilangC = 1;
int cBeeps;

// A key with the modifiers held around it.
struct Key {
    WORD vk;
    bool fCtrl = false;
    bool fShift = false;
    bool fAlt = false;
};

void AddKey(std::vector<INPUT>* pv, WORD vk, bool fDown)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = fDown ? 0 : KEYEVENTF_KEYUP;
    if (vk == VK_HOME || vk == VK_END || vk == VK_NEXT || vk == VK_PRIOR || (vk >= VK_LEFT && vk <= VK_DOWN))
        in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    pv->push_back(in);
}

// Groups of keys sent from a worker thread, a pause after each group, while this thread runs the
// main loop's dispatch (modal dialogs the keys open pump for it); true when all went out in time.
bool FSendKeys(const std::vector<std::vector<Key>>& groups, DWORD msPause = 150)
{
    return FRunInputPumping(
        [&] {
            for (const auto& group : groups) {
                std::vector<INPUT> v;
                for (const Key& k : group) {
                    if (k.fCtrl)
                        AddKey(&v, VK_CONTROL, true);
                    if (k.fShift)
                        AddKey(&v, VK_SHIFT, true);
                    if (k.fAlt)
                        AddKey(&v, VK_MENU, true);
                    AddKey(&v, k.vk, true);
                    AddKey(&v, k.vk, false);
                    if (k.fAlt)
                        AddKey(&v, VK_MENU, false);
                    if (k.fShift)
                        AddKey(&v, VK_SHIFT, false);
                    if (k.fCtrl)
                        AddKey(&v, VK_CONTROL, false);
                }
                ::SendInput(static_cast<UINT>(v.size()), v.data(), sizeof(INPUT));
                ::Sleep(msPause);
            }
        },
        15000);
}

// One key, pressed alone.
bool FPress(Key k) { return FSendKeys({{k}}, 30); }

struct Pos {
    int32_t ln, ich;
    bool operator==(const Pos& o) const { return ln == o.ln && ich == o.ich; }
};
std::ostream& operator<<(std::ostream& os, const Pos& p) { return os << "(" << p.ln << "," << p.ich << ")"; }

Pos Caret(Sw* psw) { return {psw->sel.lnFirst, psw->sel.ichFirst}; }
Pos SelEnd(Sw* psw) { return {psw->sel.lnLast, psw->sel.ichLim}; }

std::vector<std::string> openedUrls;

class CmdSelTest : public ::testing::Test {
protected:
    HWND hwndFrame = nullptr;
    DisplayOptions optsSaved;
    std::vector<DocPtr> docs;
    int32_t stateWas = 0;
    HangGuard guard{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    void SetUp() override
    {
        ResetConfigurationDefaults();
        InitTypeSets();
        ASSERT_TRUE(InitCmdTable());
        InitKeyMaps();
        stateWas = AppRunState();
        SetAppRunState(appRunNormal);
        cBeeps = 0;
        SetBeepHook([](UINT) { ++cBeeps; });
        SetSelExtend(false);
        optsSaved = DisplayOpts();
        DisplayOpts().fNoCascade = 1;
        DisplayOpts().MaximizeNewWindows = 0;
        hwndFrame = CreateTestMdiFrame(L"corCmdSelTestFrame", true, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 900, 700);
        ASSERT_TRUE(hwndFrame);
        SetSwForegroundForTest(1);
        ASSERT_TRUE(FStartDlgsWithList());
        openedUrls.clear();
        SetOpenUrlForTest([](const char* sz) { openedUrls.push_back(sz); });
    }
    void TearDown() override
    {
        CommitTyping();
        SetSelExtend(false);
        CloseAllSourceWindows();
        DestroyMdiTestFrame(hwndFrame);
        DisplayOpts() = optsSaved;
        docs.clear();
        SetBeepHook(nullptr);
        SetOpenUrlForTest(nullptr);
        SetAppRunState(stateWas);
        KeyMapSetBuiltIn(GlobalKeyMap(), keyMapStandard);
        PumpAsMainLoop();
    }
    Doc* NewDoc(const std::vector<std::string>& lines)
    {
        docs.push_back(PdocFromLines(lines));
        return docs.back().get();
    }
    // An MDI window on the document with the focus, painted once.
    Sw* Window(Doc* pdoc)
    {
        Sw* psw = SwCreatePlain(pdoc, -1);
        EXPECT_TRUE(psw);
        if (!psw)
            return nullptr;
        SwSetFocus(psw);
        ::UpdateWindow(psw->hwnd);
        PumpAsMainLoop();
        SwSetSel(psw, 0, 0, 0, 0);
        EXPECT_EQ(::GetFocus(), psw->hwnd);
        return psw;
    }
    // Jump To Definition from the caret at `from` of psw lands at `want` in a window of pdocWant.
    void ExpectJumpLands(Sw* psw, Doc* pdocWant, Pos from, Pos want)
    {
        SwSetFocus(psw);
        PumpAsMainLoop();
        SwSetSel(psw, from.ln, from.ich, from.ln, from.ich);
        EXPECT_TRUE(RunCmd(86, cmdsrcKey));
        Sw* pswAt = PswCurrent();
        ASSERT_TRUE(pswAt);
        EXPECT_EQ(pswAt->pdoc, pdocWant);
        EXPECT_EQ(Caret(pswAt), want);
    }
    // The definitions in a window of C++ text: after their declarations in one file (szOneFile),
    // or in szBase + ".cpp" with the declarations in szBase + ".h" beside it. *plnDefs: the
    // window's line of defs[0]; *ppdocHeader: the header, when there is one.
    Sw* DefsWindow(const std::vector<std::string>& decls, const std::vector<std::string>& defs, bool fHeader,
                   const std::string& szBase, const char* szOneFile, int32_t* plnDefs, Doc** ppdocHeader = nullptr)
    {
        constexpr int ilangCpp = 3;
        std::vector<std::string> lines = fHeader ? defs : decls;
        if (!fHeader)
            lines.insert(lines.end(), defs.begin(), defs.end());
        *plnDefs = fHeader ? 0 : (int32_t)decls.size();
        if (fHeader) {
            docs.push_back(PdocParsed(ilangCpp, (szBase + ".h").c_str(), decls));
            EXPECT_TRUE(docs.back());
            if (ppdocHeader)
                *ppdocHeader = docs.back().get();
        }
        docs.push_back(PdocParsed(ilangCpp, fHeader ? (szBase + ".cpp").c_str() : szOneFile, lines));
        Doc* pdoc = docs.back().get();
        EXPECT_TRUE(pdoc);
        return pdoc ? Window(pdoc) : nullptr;
    }
};

// ---- Caret movement by keys ----

TEST_F(CmdSelTest, SmartHomeAndEndStepToTheTextThenTheLineThenTheDocument)
{
    ASSERT_TRUE(KeyMapBind(GlobalKeyMap(), 489, 0x800024));   // Home
    ASSERT_TRUE(KeyMapBind(GlobalKeyMap(), 490, 0x800023));   // End
    Sw* psw = Window(NewDoc({"first", "    indented text  ", "last"}));
    ASSERT_TRUE(psw);
    SwSetSel(psw, 1, 10, 1, 10);
    std::vector<Pos> seen;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(FPress({VK_HOME}));
        seen.push_back(Caret(psw));
    }
    EXPECT_EQ(seen, (std::vector<Pos>{{1, 4}, {1, 0}, {0, 0}}));
    EXPECT_TRUE(FSelEmpty(&psw->sel));

    SwSetSel(psw, 1, 6, 1, 6);
    seen.clear();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(FPress({VK_END}));
        seen.push_back(Caret(psw));
    }
    // Just after the text, the line's end past its trailing blanks, the end of the document.
    EXPECT_EQ(seen, (std::vector<Pos>{{1, 17}, {1, 19}, {2, 4}}));
    EXPECT_EQ(cBeeps, 0);
}

TEST_F(CmdSelTest, SelectKeysGrowAndShrinkFromTheAnchorAndLeaveExtendModeAsItWas)
{
    Sw* psw = Window(NewDoc({"abcdef", "ghi"}));
    ASSERT_TRUE(psw);
    SwSetSel(psw, 0, 2, 0, 2);
    ASSERT_TRUE(FSendKeys({{{VK_RIGHT, false, true}, {VK_RIGHT, false, true}, {VK_RIGHT, false, true}}}, 30));
    EXPECT_EQ(Caret(psw), (Pos{0, 2}));
    EXPECT_EQ(SelEnd(psw), (Pos{0, 5}));
    ASSERT_TRUE(FPress({VK_LEFT, false, true}));
    EXPECT_EQ(SelEnd(psw), (Pos{0, 4}));
    EXPECT_FALSE(FSelExtend());
    // Leftwards past the anchor the selection turns round it.
    ASSERT_TRUE(FSendKeys({{{VK_LEFT, false, true}, {VK_LEFT, false, true}, {VK_LEFT, false, true}}}, 30));
    EXPECT_EQ(Caret(psw), (Pos{0, 1}));
    EXPECT_EQ(SelEnd(psw), (Pos{0, 2}));
    // A plain Right collapses to the selection's end.
    ASSERT_TRUE(FPress({VK_RIGHT}));
    EXPECT_EQ(Caret(psw), (Pos{0, 2}));
    EXPECT_TRUE(FSelEmpty(&psw->sel));

    // In extend mode the Select command extends as before and leaves the mode on.
    EXPECT_TRUE(RunCmd(52, cmdsrcKey));   // Toggle Extend Mode
    ASSERT_TRUE(FSelExtend());
    ASSERT_TRUE(FPress({VK_DOWN, false, true}));
    EXPECT_TRUE(FSelExtend());
    EXPECT_EQ(Caret(psw), (Pos{0, 2}));
    EXPECT_EQ(SelEnd(psw).ln, 1);
    ASSERT_TRUE(FPress({VK_RIGHT}));   // a plain move extends too
    EXPECT_EQ(Caret(psw), (Pos{0, 2}));
    EXPECT_GT(SelEnd(psw).ich, 0);
    EXPECT_TRUE(RunCmd(52, cmdsrcKey));
    EXPECT_FALSE(FSelExtend());
}

TEST_F(CmdSelTest, WordRightStopsAfterTheBlanksCrossesLinesAndBeepsAtTheLastLinesEnd)
{
    Sw* psw = Window(NewDoc({"int  x=1;", "  next"}));
    ASSERT_TRUE(psw);
    std::vector<Pos> seen;
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(FPress({VK_RIGHT, true}));
        seen.push_back(Caret(psw));
    }
    EXPECT_EQ(seen, (std::vector<Pos>{{0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {1, 2}, {1, 6}}));
    EXPECT_EQ(cBeeps, 0);
    ASSERT_TRUE(FPress({VK_RIGHT, true}));
    EXPECT_EQ(Caret(psw), (Pos{1, 6}));
    EXPECT_EQ(cBeeps, 1);
    EXPECT_EQ(LastCmdResult(), 1);
    // Word Left walks back the same tokens, and across the line start.
    seen.clear();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(FPress({VK_LEFT, true}));
        seen.push_back(Caret(psw));
    }
    EXPECT_EQ(seen, (std::vector<Pos>{{1, 2}, {1, 0}, {0, 9}}));
}

TEST_F(CmdSelTest, WordFragmentsStopAtCaseChangesAcronymsAndUnderscores)
{
    Sw* psw = Window(NewDoc({"getHTMLParser_v2 x"}));
    ASSERT_TRUE(psw);
    std::vector<int> right, left;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(RunCmd(801, cmdsrcKey));
        right.push_back(psw->sel.ichFirst);
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(RunCmd(802, cmdsrcKey));
        left.push_back(psw->sel.ichFirst);
    }
    EXPECT_EQ(right, (std::vector<int>{3, 7, 14, 17, 18}));
    EXPECT_EQ(left, (std::vector<int>{17, 14, 7, 3, 0}));
}

// A combining mark belongs to the character before it, whatever that character's class: word and
// fragment steps both ways stop only where a character step could.
TEST_F(CmdSelTest, WordStepsNeverStopBetweenACharacterAndItsMark)
{
    const std::string line = "+\xCC\x81x \xCC\x81y \t\xE2\x83\x9D" "aB\xCC\x81" "c (\xCC\x81)";
    Sw* psw = Window(NewDoc({line}));
    ASSERT_TRUE(psw);
    std::vector<int> stops = {0};
    while (stops.back() < static_cast<int>(line.size()))
        stops.push_back(IchNextChar(psw->pdoc, 0, stops.back()));
    for (int icmdRight : {801, 14}) {
        SCOPED_TRACE(icmdRight);
        int icmdLeft = icmdRight == 801 ? 802 : 13;
        std::vector<int> seen;
        for (int i = 0; i < 12 && psw->sel.ichFirst < static_cast<int>(line.size()); ++i) {
            RunCmd(icmdRight, cmdsrcKey);
            seen.push_back(psw->sel.ichFirst);
        }
        for (int i = 0; i < 12 && psw->sel.ichFirst > 0; ++i) {
            RunCmd(icmdLeft, cmdsrcKey);
            seen.push_back(psw->sel.ichFirst);
        }
        EXPECT_EQ(psw->sel.ichFirst, 0);
        for (int ich : seen)
            EXPECT_TRUE(std::find(stops.begin(), stops.end(), ich) != stops.end()) << "stopped at " << ich;
    }
}

TEST_F(CmdSelTest, ParenMovesSkipNestedPairsAndBlankLineAndBlockFindTheirTargets)
{
    Sw* psw = Window(NewDoc({"f(a, (b), c)", "  ", "x"}));
    ASSERT_TRUE(psw);
    struct Step {
        int cmd;
        Pos from;
        bool fDone;
        Pos to;
    } steps[] = {
        {37, {0, 3}, true, {0, 11}},   // Paren Right: over the nested pair to the unmatched ")"
        {38, {0, 11}, true, {0, 1}},   // Paren Left: back over it to the unmatched "("
        {38, {0, 1}, false, {0, 1}},   // nothing before: beeps
        {51, {0, 4}, true, {1, 0}},    // Blank Line Down: a line of blanks counts
        {51, {1, 0}, false, {1, 0}},   // none below
        {50, {2, 0}, true, {1, 0}},
    };
    int cBeepsWant = 0;
    for (const Step& st : steps) {
        SwSetSel(psw, st.from.ln, st.from.ich, st.from.ln, st.from.ich);
        EXPECT_EQ(RunCmd(st.cmd, cmdsrcKey), st.fDone) << st.cmd;
        EXPECT_EQ(Caret(psw), st.to) << st.cmd;
        cBeepsWant += !st.fDone;
    }
    EXPECT_EQ(cBeeps, cBeepsWant);
    // Select Block takes the innermost pair around the caret.
    SwSetSel(psw, 0, 6, 0, 6);
    EXPECT_TRUE(RunCmd(131, cmdsrcKey));
    EXPECT_EQ(Caret(psw), (Pos{0, 5}));
    EXPECT_EQ(SelEnd(psw), (Pos{0, 8}));
}

TEST_F(CmdSelTest, PageDownMovesTheWindowsLinesLessOne)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i)
        lines.push_back("line " + std::to_string(i));
    Sw* psw = Window(NewDoc(lines));
    ASSERT_TRUE(psw);
    // Rows of 16 pixels under a text area that holds ten of them whole and a part of the eleventh.
    auto rows = [&] {
        psw->rcText.bottom = psw->rcText.top + 10 * 16 + 8;
        ASSERT_TRUE(FSwSetRowCount(psw, 11));
        for (int i = 0; i < 11; ++i)
            ProwsOfSw(psw)[i] = SwRow{psw->lnTop + i, 0, 16, 1u << sRowLines};
    };
    rows();
    ASSERT_TRUE(FPress({VK_NEXT}));
    EXPECT_EQ(psw->lnTop, 9);
    rows();
    ASSERT_TRUE(FPress({VK_NEXT}));
    EXPECT_EQ(psw->lnTop, 18);
}

TEST_F(CmdSelTest, GoBackAndForwardRestoreTheColumn)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i)
        lines.push_back(i == 200 ? "" : "line number " + std::to_string(i));
    Sw* psw = Window(NewDoc(lines));
    ASSERT_TRUE(psw);
    SwSetSel(psw, 150, 7, 150, 7);
    ASSERT_TRUE(RunCmd(51, cmdsrcKey));   // Blank Line Down: a jump that pushes the history
    ASSERT_EQ(psw->sel.lnFirst, 200);
    ASSERT_TRUE(RunCmd(43, cmdsrcKey));   // Go Back
    EXPECT_EQ(psw->sel.lnFirst, 150);
    EXPECT_EQ(psw->sel.ichFirst, 7);
    // The window's caret stands there too: the next Down keeps the column.
    EXPECT_EQ(psw->xCaretWanted, XOfPos(psw, 150, 7));
    ASSERT_TRUE(RunCmd(106, cmdsrcKey));  // Go Forward
    EXPECT_EQ(psw->sel.lnFirst, 200);
    EXPECT_EQ(psw->sel.ichFirst, 0);
    // A selection comes back whole.
    SwSetSel(psw, 120, 2, 122, 5);
    ASSERT_TRUE(RunCmd(51, cmdsrcKey));
    ASSERT_EQ(psw->sel.lnFirst, 200);
    ASSERT_TRUE(RunCmd(43, cmdsrcKey));
    EXPECT_EQ(psw->sel.lnFirst, 120);
    EXPECT_EQ(psw->sel.ichFirst, 2);
    EXPECT_EQ(psw->sel.lnLast, 122);
    EXPECT_EQ(psw->sel.ichLim, 5);
}

// ---- Go To Line ----

TEST_F(CmdSelTest, GoToLineRefusesZeroAndTakesALinePastTheEndAsTheLast)
{
    Sw* psw = Window(NewDoc({"a", "b", "c", "d", "e"}));
    ASSERT_TRUE(psw);
    SwSetSel(psw, 1, 1, 1, 1);
    int cAlerts = CAlertsSuppressedShown();
    // Ctrl+G, then 0 and Enter (refused: the dialog stays), then 99 and Enter.
    ASSERT_TRUE(FSendKeys({{{'G', true}}, {{'0'}, {VK_RETURN}}, {{VK_END}, {VK_BACK}, {'9'}, {'9'}, {VK_RETURN}}}, 400));
    EXPECT_EQ(CAlertsSuppressedShown(), cAlerts + 1);   // the bounds warning for 0
    EXPECT_EQ(LastCmdResult(), 0);
    EXPECT_EQ(Caret(psw), (Pos{4, 0}));
    EXPECT_TRUE(FSelEmpty(&psw->sel));

    ASSERT_TRUE(FSendKeys({{{'G', true}}, {{'2'}, {VK_RETURN}}}, 400));
    EXPECT_EQ(Caret(psw), (Pos{1, 0}));
    // Cancel leaves the caret where it was.
    ASSERT_TRUE(FSendKeys({{{'G', true}}, {{'5'}, {VK_ESCAPE}}}, 400));
    EXPECT_EQ(Caret(psw), (Pos{1, 0}));
    EXPECT_EQ(LastCmdResult(), 2);
}

// Typed line numbers through the dialog: a number of the line (blanks around it allowed), the
// largest one taken as the last line; anything else is refused in the dialog with its bounds.
TEST_F(CmdSelTest, GoToLineTakesOnlyWholeLineNumbers)
{
    Sw* psw = Window(NewDoc({"a", "b", "c", "d", "e"}));
    ASSERT_TRUE(psw);
    struct Case {
        const char* text;
        int32_t lnWant;   // -1: refused
    } cases[] = {
        {"3", 2}, {"  4  ", 3}, {"+2", 1}, {"2147483647", 4}, {"-1", -1}, {"-2147483648", -1}, {"abc", -1},
        {"", -1}, {"99999999999", -1}, {"4294967295", -1}, {"2147483648", -1}, {"1e3", -1}, {"0x10", -1},
        {"3 4", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SwSetSel(psw, 0, 1, 0, 1);
        int cAlerts = CAlertsSuppressedShown();
        std::vector<DlgStep> steps = {[&](DlgRunState* prs) {
            EXPECT_STREQ(prs->header.title, "Go To Line");
            SetWindowTextUtf8(HwndOfDlgKey(prs, 10), c.text);
            PressDlgKey(prs, dlgKeyOk);
        }};
        if (c.lnWant < 0)
            steps.push_back([](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); });
        int r = RunWithDlgSteps(steps, [] {
            RunCmd(66, cmdsrcKey);
            return LastCmdResult();
        });
        if (c.lnWant < 0) {
            EXPECT_EQ(r, 2);
            EXPECT_EQ(CAlertsSuppressedShown(), cAlerts + 1);
            EXPECT_EQ(Caret(psw), (Pos{0, 1}));
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(Caret(psw), (Pos{c.lnWant, 0}));
        }
    }
}

// ---- Change marks ----

TEST_F(CmdSelTest, GoToNextChangeWrapsAndSaysSoWhenThereIsNone)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    std::string path = dir.Make("marks.txt", text);
    Doc* pdoc = PdocOpen(path.c_str(), -1, false);
    ASSERT_TRUE(pdoc);
    Sw* psw = Window(pdoc);
    ASSERT_TRUE(psw);

    EXPECT_FALSE(RunCmd(486, cmdsrcKey));
    EXPECT_EQ(cBeeps, 1);
    EXPECT_STREQ(SzStatusMainText(), "No changes found.");
    EXPECT_EQ(Caret(psw), (Pos{0, 0}));

    // Lines 3-4 edited, line 8 deleted (so line 8, once line 9, stands below a deletion).
    ASSERT_TRUE(FDocBeginEdit(pdoc));
    Sln sln;
    for (int32_t ln : {3, 4}) {
        SlnFromSz("edited", &sln);
        ASSERT_TRUE(FDocReplaceLine(pdoc, ln, &sln));
    }
    ASSERT_TRUE(FDocDeleteLines(pdoc, 8, 1));
    ASSERT_TRUE(FDocEndEdit(pdoc));
    std::vector<Pos> seen;
    std::vector<std::string> texts;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(RunCmd(486, cmdsrcKey));
        seen.push_back(Caret(psw));
        // The idle pass's position update, past its spacing, leaves the message standing.
        ::Sleep(300);
        StatusUpdatePos();
        texts.push_back(SzStatusMainText());
    }
    EXPECT_EQ(seen, (std::vector<Pos>{{3, 0}, {8, 0}, {3, 0}}));
    EXPECT_EQ(texts, (std::vector<std::string>{"New or edited lines", "Deleted lines", "New or edited lines"}));
    EXPECT_TRUE(RunCmd(487, cmdsrcKey));   // backwards from the first block wraps to the last mark
    EXPECT_EQ(Caret(psw), (Pos{8, 0}));
    EXPECT_EQ(cBeeps, 1);
    EXPECT_EQ(LnNextChange(pdoc, 3, 1), 8);
    EXPECT_EQ(LnNextChange(pdoc, 9, -1), 8);
}

// ---- Jump To Definition ----

TEST_F(CmdSelTest, JumpToDefinitionMatchesABracketFindsASymbolAndReportsAnUnknownOne)
{
    DocPtr pdoc = PdocParsed(ilangC, "c:\\jump\\jump.c",
                             {"int helper(int a)", "{", "    return a;", "}", "int main(void)", "{",
                              "    return helper((1 + 2)) + missing;", "}"});
    ASSERT_TRUE(pdoc);
    docs.push_back(std::move(pdoc));   // freed after its window
    Doc* pdocJump = docs.back().get();
    Sw* psw = Window(pdocJump);
    ASSERT_TRUE(psw);
    // On the inner "(" no name stands: the caret goes to its ")".
    SwSetSel(psw, 6, 18, 6, 18);
    ASSERT_EQ(ChOfDoc(pdocJump, 6, 18), '(');
    EXPECT_TRUE(RunCmd(86, cmdsrcKey));
    EXPECT_EQ(psw->sel.lnFirst, 6);
    EXPECT_TRUE(psw->sel.ichFirst == 24 || psw->sel.ichFirst == 25) << psw->sel.ichFirst;

    // On a call of helper: its definition, name selected.
    SwSetSel(psw, 6, 13, 6, 13);
    EXPECT_TRUE(RunCmd(86, cmdsrcKey));
    EXPECT_EQ(Caret(psw), (Pos{0, 4}));
    EXPECT_EQ(SelEnd(psw), (Pos{0, 10}));

    // An unknown name: the lookup's message, the caret stays.
    int cAlerts = CAlertsSuppressedShown();
    SwSetSel(psw, 6, 32, 6, 32);
    EXPECT_FALSE(RunCmd(86, cmdsrcKey));
    EXPECT_EQ(CAlertsSuppressedShown(), cAlerts + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(), "Symbol not found: missing");
    EXPECT_EQ(Caret(psw), (Pos{6, 32}));
}

// Calls of methods and namespace functions whose prototypes stand in their class or namespace
// and whose definitions stand outside it, on one line or several, in the same file or in an
// open header beside it: the jump lands on the definition's name. A name with no definition
// lands on its prototype.
TEST_F(CmdSelTest, JumpToDefinitionPassesOverPrototypesToTheDefinition)
{
    const std::vector<std::string> decls = {"struct Sq {",        // 0
                                            "  int side();",      // 1
                                            "  int area();",      // 2
                                            "  int none();",      // 3
                                            "};",                 // 4
                                            "namespace ns {",     // 5
                                            "int g(int a);",      // 6
                                            "int k(int a);",      // 7
                                            "}"};                 // 8
    const std::vector<std::string> defs = {"int Sq::side() { return 4; }",       // +0
                                           "int Sq::area()",                     // +1
                                           "{",                                  // +2
                                           "  return 16;",                       // +3
                                           "}",                                  // +4
                                           "int ns::g(int a) { return a; }",     // +5
                                           "int ns::k(int a)",                   // +6
                                           "{",                                  // +7
                                           "  return a;",                        // +8
                                           "}",                                  // +9
                                           "void u(Sq* s)",                      // +10
                                           "{",                                  // +11
                                           "  s->side(); s->area();",            // +12
                                           "  ns::g(1); ns::k(2); s->none();",   // +13
                                           "}"};
    struct Case {
        int32_t dln, ich;           // the call, from the first line of defs
        int32_t dlnWant, ichWant;   // the name jumped to: from the first line of defs, or -1 - line in decls
    } rgcase[] = {{12, 5, 0, 8}, {12, 16, 1, 8}, {13, 6, 5, 8}, {13, 16, 6, 8}, {13, 25, -1 - 3, 6}};
    for (bool fHeader : {false, true}) {
        SCOPED_TRACE(fHeader ? "header" : "one file");
        int32_t lnDefs = 0;
        Doc* pdocHeader = nullptr;
        Sw* psw = DefsWindow(decls, defs, fHeader, "c:\\jump\\sq", "c:\\jump\\one.cpp", &lnDefs, &pdocHeader);
        ASSERT_TRUE(psw);
        Doc* pdocJump = psw->pdoc;
        ASSERT_EQ(fHeader, pdocHeader != nullptr);
        for (const Case& c : rgcase) {
            SCOPED_TRACE(std::to_string(c.dln) + ":" + std::to_string(c.ich));
            ExpectJumpLands(psw, c.dlnWant >= 0 || !fHeader ? pdocJump : pdocHeader, Pos{lnDefs + c.dln, c.ich},
                            Pos{c.dlnWant >= 0 ? lnDefs + c.dlnWant : -1 - c.dlnWant, c.ichWant});
        }
        CloseAllSourceWindows();   // the next layout's definitions alone
        PumpAsMainLoop();
        docs.clear();
    }
}

// Definitions outside their class and namespaces reached through several qualifiers, on one
// line each, in the same file or beside an open header: the jump lands on the definition.
TEST_F(CmdSelTest, JumpToDefinitionFollowsSeveralQualifiersToTheDefinition)
{
    const std::vector<std::string> decls = {"namespace a { namespace b {",            // 0
                                            "struct S { int m(); int n(int); };",     // 1
                                            "int h(int);",                            // 2
                                            "} }",                                    // 3
                                            "namespace ns { int g(int a); }"};        // 4
    const std::vector<std::string> defs = {"int a::b::S::m() { return 1; }",                       // +0
                                           "int a::b::S::n(int x) { return x; }",                  // +1
                                           "namespace a { namespace b { int h(int v) { return v; } } }",   // +2
                                           "namespace ns {",                                       // +3
                                           "int g(int a) { return a; }",                           // +4
                                           "}",                                                    // +5
                                           "void u(a::b::S* s)",                                   // +6
                                           "{",                                                    // +7
                                           "  s->m(); s->n(1); a::b::h(2);",                       // +8
                                           "  ns::g(3);",                                          // +9
                                           "}"};
    struct Case {
        int32_t dln;
        const char* at;
        int32_t dlnWant;
        const char* atWant;
    } rgcase[] = {{8, "m()", 0, "m()"}, {8, "n(1", 1, "n(int"}, {8, "h(2", 2, "h(int"}, {9, "g(3", 4, "g(int"}};
    for (bool fHeader : {false, true}) {
        SCOPED_TRACE(fHeader ? "header" : "one file");
        int32_t lnDefs = 0;
        Sw* psw = DefsWindow(decls, defs, fHeader, "c:\\jump\\pr", "c:\\jump\\pr1.cpp", &lnDefs);
        ASSERT_TRUE(psw);
        Doc* pdocJump = psw->pdoc;
        for (const Case& c : rgcase) {
            SCOPED_TRACE(c.at);
            ExpectJumpLands(psw, pdocJump, Pos{lnDefs + c.dln, (int32_t)defs[c.dln].find(c.at)},
                            Pos{lnDefs + c.dlnWant, (int32_t)defs[c.dlnWant].find(c.atWant)});
        }
        CloseAllSourceWindows();
        PumpAsMainLoop();
        docs.clear();
    }
}

// A definition that is the only one of its class in the file, on one line or several, and the
// definition of a class template's method: the jump still lands on the definition.
TEST_F(CmdSelTest, JumpToDefinitionReachesTheOnlyDefinitionOfItsClass)
{
    const std::vector<std::string> decls = {"struct Lone { int one(); };",                         // 0
                                            "template<class T> struct Tq { int side(); };",        // 1
                                            "template<class T> struct Tw { T get(); };",           // 2
                                            "struct Two { int two(); };"};                         // 3
    const std::vector<std::string> defs = {"int Lone::one() { return 1; }",                       // +0
                                           "template<class T> int Tq<T>::side() { return 4; }",   // +1
                                           "template<class T>",                                   // +2
                                           "T Tw<T>::get()",                                      // +3
                                           "{",                                                   // +4
                                           "  return T();",                                       // +5
                                           "}",                                                   // +6
                                           "int Two::two()",                                      // +7
                                           "{ return 2; }",                                       // +8
                                           "void u(Lone* l, Tq<int>* q, Tw<int>* w, Two* t)",     // +9
                                           "{",                                                   // +10
                                           "  l->one(); q->side(); w->get(); t->two();",          // +11
                                           "}"};
    struct Case {
        const char* at;
        int32_t dlnWant;
        const char* atWant;
    } rgcase[] = {{"one()", 0, "one()"}, {"side()", 1, "side()"}, {"get()", 3, "get()"}, {"two()", 7, "two()"}};
    for (bool fHeader : {false, true}) {
        SCOPED_TRACE(fHeader ? "header" : "one file");
        int32_t lnDefs = 0;
        Sw* psw = DefsWindow(decls, defs, fHeader, "c:\\jump\\lone", "c:\\jump\\lone1.cpp", &lnDefs);
        ASSERT_TRUE(psw);
        Doc* pdocJump = psw->pdoc;
        for (const Case& c : rgcase) {
            SCOPED_TRACE(c.at);
            ExpectJumpLands(psw, pdocJump, Pos{lnDefs + 11, (int32_t)defs[11].find(c.at)},
                            Pos{lnDefs + c.dlnWant, (int32_t)defs[c.dlnWant].find(c.atWant)});
        }
        CloseAllSourceWindows();
        PumpAsMainLoop();
        docs.clear();
    }
}

// Jump To Definition in Visual Basic, x86 assembler and VHDL: a call lands on its procedure, a
// VHDL call inside a package body on the body's function, not the package's prototype.
TEST_F(CmdSelTest, JumpToDefinitionInVisualBasicAssemblerAndVhdl)
{
    const struct {
        int ilang;
        const char* szPath;
        std::vector<std::string> lines;
        Pos from, want;
    } cases[] = {
        {10, "c:\\jump\\mod.bas", {"Sub Helper()", "    x = 1", "End Sub", "Sub Main()", "    Helper", "End Sub"}, {4, 6}, {0, 4}},
        {2, "c:\\jump\\prog.asm", {"helper proc near", "    ret", "helper endp", "start proc", "    call helper", "    ret",
                                  "start endp"}, {4, 11}, {0, 0}},
        {17, "c:\\jump\\pkg.vhd",
         {"package p is", "  function twice(a : integer) return integer;", "end package p;", "package body p is",
          "  function twice(a : integer) return integer is", "  begin", "    return a + a;", "  end function twice;",
          "  constant four : integer := twice(2);", "end package body p;"},
         {8, 31}, {4, 11}},
        {17, "c:\\jump\\pkg2.vhd",
         {"package body p is", "  function twice(a : integer) return integer is", "  begin", "    return a + a;", "  end function twice;",
          "  function quad(a : integer) return integer is", "  begin", "    return twice(a);", "  end function quad;", "end package body p;"},
         {7, 13}, {1, 11}},
        {17, "c:\\jump\\pkg3.vhd",
         {"package p is", "  function twice(a : integer) return integer;", "end package p;", "package body p is",
          "  function twice(a : integer) return integer is", "  begin", "    return a + a;", "  end function twice;",
          "  function quad(a : integer) return integer is", "  begin", "    return twice(a);", "  end function quad;", "end package body p;"},
         {10, 13}, {4, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szPath);
        docs.push_back(PdocParsed(c.ilang, c.szPath, c.lines));
        ASSERT_TRUE(docs.back());
        Sw* psw = Window(docs.back().get());
        ASSERT_TRUE(psw);
        ExpectJumpLands(psw, docs.back().get(), c.from, c.want);
        CloseAllSourceWindows();
        PumpAsMainLoop();
        docs.clear();
    }
}

// ---- Search Web ----

TEST_F(CmdSelTest, SearchWebEncodesTheQueryForEitherCaseAndRunsNothingButWebUrls)
{
    WebSearchEngines::SetDefaults();
    ASSERT_TRUE(WebSearchEngines::Add("Upper", "http://upper.test/?q=%S"));
    ASSERT_TRUE(WebSearchEngines::Add("lower", "HTTPS://lower.test/find/%s/x"));
    ASSERT_TRUE(WebSearchEngines::Add("Files", "file:///c:/windows/%S"));
    ASSERT_TRUE(WebSearchEngines::Add("Calc", "calc.exe %S"));
    Sw* psw = Window(NewDoc({"word here"}));
    ASSERT_TRUE(psw);
    auto run = [&](const char* szEngine) {
        int iEngine = WebSearchEngines::Find(szEngine);
        EXPECT_GE(iEngine, 0) << szEngine;
        RunWithDlgSteps({[&](DlgRunState* prs) {
                             EXPECT_STREQ(prs->header.title, "Search Web");
                             SetWindowTextUtf8(HwndOfDlgKey(prs, 10), "a b+\xC3\xA9");
                             DlgSetItemValue(prs, 11, iEngine);
                         },
                         [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                        [] { return RunCmd(856, cmdsrcKey); });
        return LastCmdResult();
    };
    EXPECT_EQ(run("Upper"), 0);
    EXPECT_EQ(run("lower"), 0);
    EXPECT_EQ(openedUrls, (std::vector<std::string>{"http://upper.test/?q=a+b%2b%c3%a9",
                                                   "HTTPS://lower.test/find/a+b%2b%c3%a9/x"}));
    char szFavorite[256];
    WebSearchEngines::GetFavorite(szFavorite);
    EXPECT_STREQ(szFavorite, "lower");
    int cAlerts = CAlertsSuppressedShown();
    EXPECT_EQ(run("Files"), 1);
    EXPECT_EQ(run("Calc"), 1);
    EXPECT_EQ(openedUrls.size(), 2u);
    EXPECT_EQ(CAlertsSuppressedShown(), cAlerts + 2);
    WebSearchEngines::SetDefaults();
}

// Hostile engine templates and queries: whatever the user typed, the URL handed to the shell is
// one web address with no blank or quote to end it early, and a query is cut on whole characters.
TEST(WebSearchUrl, HostileTemplatesAndQueriesGiveOneWebAddressOrNone)
{
    struct Case {
        const char* tmpl;
        std::string query;
        bool fOk;
        const char* url;
    } cases[] = {
        {"http://x.test/?q=%S\" --new-window \"calc", "a b", true, "http://x.test/?q=a+b%22%20--new-window%20%22calc"},
        {"http://x.test/?q=%S%", "a", true, "http://x.test/?q=a%"},
        {"http://x.test/%s/%S", "\"'", true, "http://x.test/%22%27/%22%27"},
        {"http://x.test/?q=%S\t<b>`", "1", true, "http://x.test/?q=1%09%3cb%3e%60"},
        {"https://x.test/\xC3\xA9/%S", "\xFF\xFE", true, "https://x.test/%c3%a9/%ff%fe"},
        {"http://x.test/?q=%S", std::string(200, 'a'), true, nullptr},
        {"http://x.test/?q=%S", std::string(300, 'a'), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpl);
        char szUrl[256] = "";
        EXPECT_EQ(FBuildSearchUrl(c.tmpl, c.query.c_str(), szUrl), c.fOk);
        if (c.fOk && c.url) {
            EXPECT_STREQ(szUrl, c.url);
        }
        if (c.fOk) {
            EXPECT_EQ(strpbrk(szUrl, "\" \t"), nullptr) << szUrl;
        }
    }
    // Only web addresses go to the shell, in either case, with nothing before the scheme.
    for (auto [sz, fWeb] : {std::pair{"HTTPS://x", true}, {"http://x", true}, {" http://x", false},
                            {"http:/x", false}, {"file:///c:/x", false}, {"javascript:alert(1)", false},
                            {"calc.exe http://x", false}, {"", false}}) {
        EXPECT_EQ(FWebUrl(sz), fWeb) << sz;
    }
    // A long query of two-byte characters is cut before a character, never inside one.
    std::string query;
    for (int i = 0; i < 100; ++i)
        query += "\xC3\xA9";
    char szOut[256];
    UrlEncodeQuery(query.c_str(), szOut, 20);
    EXPECT_STREQ(szOut, "%c3%a9%c3%a9%c3%a9");
    UrlEncodeQuery("ab\xC3", szOut, 20);   // a lead byte with nothing behind it is one byte
    EXPECT_STREQ(szOut, "ab%c3");
}

TEST_F(CmdSelTest, SearchEnginesAddsReplacesAndDeletesOnlyWhenConfirmedWithOk)
{
    WebSearchEngines::SetDefaults();
    const int cDefault = WebSearchEngines::Count();
    auto rows = [](DlgRunState* prs) { return CLbItems(HwndOfDlgKey(prs, 20)); };
    auto fillPrompt = [](const char* szName, const char* szUrl) {
        return [=](DlgRunState* prs) {
            EXPECT_STREQ(prs->header.title, "New Web Search Engine");
            HWND hwndFirst = nullptr;
            for (int i = 0; i < prs->cItems; ++i)
                if (prs->items[i].type == ditEdit) {
                    HWND h = ::GetDlgItem(prs->hwnd, idDlgItemFirst + i);
                    SetWindowTextUtf8(h, hwndFirst ? szUrl : szName);
                    if (!hwndFirst)
                        hwndFirst = h;
                }
            PressDlgKey(prs, dlgKeyOk);
        };
    };
    int cRowsSeen = -1;
    // New engine, then the same name again (replaced after the question), then OK.
    int r = RunWithDlgSteps({[](DlgRunState* prs) { PressDlgKey(prs, 21); },
                             fillPrompt("Local", "http://localhost/?q=%S"),
                             [](DlgRunState* prs) { PressDlgKey(prs, 21); },
                             fillPrompt("local", "http://localhost/find?%S"),
                             [&](DlgRunState* prs) {
                                 cRowsSeen = rows(prs);
                                 PressDlgKey(prs, dlgKeyOk);
                             }},
                            [] { return RunCmd(857, cmdsrcKey) ? 0 : LastCmdResult(); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(cRowsSeen, cDefault + 1);
    ASSERT_EQ(WebSearchEngines::Count(), cDefault + 1);
    char szName[256], szUrl[256];
    ASSERT_TRUE(WebSearchEngines::Get(WebSearchEngines::Find("local"), szName, szUrl));
    EXPECT_STREQ(szUrl, "http://localhost/find?%S");

    // Deleting the first row and cancelling keeps the list.
    r = RunWithDlgSteps({[](DlgRunState* prs) {
                             DlgSetItemValue(prs, 20, 0);
                             PressDlgKey(prs, 23);
                         },
                         [&](DlgRunState* prs) {
                             cRowsSeen = rows(prs);
                             PressDlgKey(prs, dlgKeyCancel);
                         }},
                        [] { return RunCmd(857, cmdsrcKey) ? 0 : LastCmdResult(); });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(cRowsSeen, cDefault);
    EXPECT_EQ(WebSearchEngines::Count(), cDefault + 1);
    WebSearchEngines::SetDefaults();
}

}  // namespace
