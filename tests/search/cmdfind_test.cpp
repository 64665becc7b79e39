// cmdfind_test.cpp: the search commands through RunCmd on MDI source windows, and their dialogs
// driven by messages: Search Forward and Backward, the selection taken as a literal pattern, smart
// case, folded lines, bad expressions; the Search dialog's scope boxes, direction keys, history
// combo, "&Files..." and stored options; Replace with its scopes, wrap, case and one undo step;
// the file dialogs' option boxes; Renumber by table and through its dialog; Highlight Word.
#include <gtest/gtest.h>
#include "testframe.h"
#include "docfixture.h"
#include "doctypes.h"
#include "dlgsteps.h"
#include "hangguard.h"
#include "testutil.h"
#include "commands/cmd.h"
#include "commands/cmdopen.h"
#include "display/outline.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/docload.h"
#include "doc/mrklink.h"
#include "doc/sel.h"
#include "doc/undo.h"
#include "search/cmdfind.h"
#include "search/find.h"
#include "search/searcher.h"
#include "search/sthist.h"
#include "project/stbfile.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "shell/keymap.h"
#include "shell/keywords.h"
#include "shell/main.h"
#include "shell/status.h"
#include "symbols/tagsel.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgedit.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/strings.h"
#include "toolbox/rex.h"
#include "toolbox/listbox.h"
#include "toolbox/sound.h"
#include "toolbox/stl.h"
#include <algorithm>
#include <string>
#include <vector>

namespace {

// The hooks that fill these two lists get no context argument, so the records live at namespace
// scope. SetUp empties both before it installs the hooks, so a test sees what it caused itself and
// can check exact counts.
std::vector<UINT> beeps;
std::vector<std::string> alerts;

// Stands in for the alert box and answers OK at once, so an error alert can't block a test that
// has nobody to click it. The text is copied, so the caller's buffer need not outlive the call.
int CaptureAlert(const char* sz, int, int)
{
    alerts.push_back(sz);
    return IDOK;
}

// A zero-based line and byte offset. Comparing both as one value makes a failed check show the
// whole position, which the stream operator below prints as (line,offset).
struct Pos {
    int32_t ln, ich;
    bool operator==(const Pos& o) const { return ln == o.ln && ich == o.ich; }
};
std::ostream& operator<<(std::ostream& os, const Pos& p) { return os << "(" << p.ln << "," << p.ich << ")"; }
// The first end of the selection. When a match is selected this is where the match begins, so the
// tests can compare it with the match position whether or not the match was selected.
Pos Caret(Sw* psw) { return {psw->sel.lnFirst, psw->sel.ichFirst}; }
// The end offset is exclusive: "key" found at offset 2 gives an end of 5.
Pos SelEnd(Sw* psw) { return {psw->sel.lnLast, psw->sel.ichLim}; }

std::string Pattern()
{
    // 256 bytes hold the longest pattern, 255 bytes, and its terminator.
    char sz[256];
    GetSearchPattern(sz);
    return sz;
}

void PumpMessages()
{
    MSG msg;
    // PM_REMOVE with PeekMessageW returns at once when the queue is empty, so this handles what is
    // pending and never waits for more, as GetMessage would.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

std::string ItemText(DlgRunState* prs, int key)
{
    // Starts as an empty string, so an item that delivers no text reads as "" and not as stack
    // contents.
    char sz[256] = "";
    DlgGetItemText(prs, key, sz);
    return sz;
}
// Sets an item's text as typing does: its change notification follows.
DlgStep SetText(int key, std::string s)
{
    // The key and text are captured by value because the step runs later, inside the dialog's
    // loop, when the arguments of this call are gone.
    return [key, s](DlgRunState* prs) {
        DlgSetItemText(prs, key, s.c_str());
        DlgItem* pit = DlgItemAt(prs, DlgIndexFromKey(prs, key));
        // A combo gets its edit notification by hand, so the dialog's handler reacts as it would
        // to a keystroke. Other item types just have their text set.
        if (pit && pit->type == ditCombo)
            PressDlgKey(prs, key, CBN_EDITCHANGE);
    };
}
DlgStep Press(int key)
{
    return [key](DlgRunState* prs) { PressDlgKey(prs, key); };
}
DlgStep SetCheck(int key, bool f)
{
    return [key, f](DlgRunState* prs) {
        // A press toggles the box, so it is sent only when the box isn't already in the wanted
        // state. Going through a press and not a plain value change makes the dialog's own handler
        // run, which is what clears the boxes that exclude this one.
        if ((DlgGetItemValue(prs, key) != 0) != f)
            PressDlgKey(prs, key);
    };
}
// Turns a lambda into a step that inspects the dialog. Such lambdas may capture the test's locals
// by reference, because the steps have finished by the time Run returns and the test reads the
// results.
DlgStep Check(std::function<void(DlgRunState*)> f) { return f; }

// Gives each test a real MDI frame, known search options and empty search state, and puts back the
// process-wide settings it changed. The search code keeps its pattern, history and options in
// globals, so without this one test's search would change the next one's.
class CmdFind : public ::testing::Test {
protected:
    HWND hwndFrame = nullptr;
    std::vector<DocPtr> docs;
    int32_t stateWas = 0;
    SearchOptions optWas;
    // A member, so it exists from before SetUp until after TearDown and covers both as well as the
    // test body. It carries the test's name to tell which one hung.
    HangGuard guard{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    void SetUp() override
    {
        // Comes first: the settings made further down are exceptions to these defaults and would
        // be lost if the reset came after them.
        ResetConfigurationDefaults();
        ASSERT_TRUE(InitCmdTable());
        InitKeyMaps();
        KeyMapSetBuiltIn(GlobalKeyMap(), keyMapStandard);
        stateWas = AppRunState();
        SetAppRunState(appRunNormal);
        beeps.clear();
        alerts.clear();
        SetBeepHook([](UINT type) { beeps.push_back(type); });
        ResumeAlerts();
        SetAlertAnswerForTest(CaptureAlert);
        ResetSearchOptionInstances();
        // Saved before the next line changes ReplaceConfirm, so TearDown puts back the value from
        // before that change and not the test's own.
        optWas = *PsearchOptionsGlobal();
        // Without this a Replace would stop to ask at its matches. Tests that want the question
        // turn it on through box 23.
        PsearchOptionsGlobal()->ReplaceConfirm = 0;
        // Clears the pattern, the search state and the stored search strings together. Tests rely
        // on all three: one expects the "no pattern" message, another expects its own entry to be
        // the first in the history.
        SearchStringsReset();
        searchState = {};
        FSetSearchHistory(ihistSearchStrings, nullptr);
        DisplayOpts().fNoCascade = 1;
        DisplayOpts().MaximizeNewWindows = 0;
        hwndFrame = CreateTestMdiFrame(L"corCmdFindTestFrame", true, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 900, 700);
        ASSERT_TRUE(hwndFrame);
        SetSwForegroundForTest(1);
        ASSERT_TRUE(FStartDlgsWithList());
        // Done last, so a status text checked by a test was written by the command it ran and not
        // by the setup.
        StatusClear();
    }
    void TearDown() override
    {
        // The order matters: source windows point at their documents, so the windows go first,
        // then the frame that held them, and only then the documents that docs owns.
        CloseAllSourceWindows();
        DestroyMdiTestFrame(hwndFrame);
        docs.clear();
        FreeHighlightWords();
        SetBeepHook(nullptr);
        SetAlertAnswerForTest(nullptr);
        SuppressAlerts();
        SetAppRunState(stateWas);
        *PsearchOptionsGlobal() = optWas;
        // Handles what the closing windows left in the queue, so that no late message is delivered
        // during the next test.
        PumpMessages();
    }
    Doc* NewDoc(const std::vector<std::string>& lines)
    {
        // The fixture keeps ownership and hands out a plain pointer. It stays good until TearDown,
        // even after a test closes the window that shows the document.
        docs.push_back(PdocFromLines(lines));
        return docs.back().get();
    }
    Sw* Window(const std::vector<std::string>& lines)
    {
        Sw* psw = SwCreatePlain(NewDoc(lines), -1);
        // EXPECT and an explicit return, because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(psw);
        if (!psw)
            return nullptr;
        SwSetFocus(psw);
        ::UpdateWindow(psw->hwnd);
        PumpMessages();
        // Set after the pending messages are handled, so each test starts with the caret at (0,0)
        // whatever focus and painting did before.
        SwSetSel(psw, 0, 0, 0, 0);
        return psw;
    }
    // Runs the command with dialog steps; the handler's result.
    int Run(int icmd, std::vector<DlgStep> steps = {})
    {
        // Goes through the command table as a keystroke would, not straight to the handler. In
        // these tests 0 means done, 1 means failed or nothing found, and 2 means cancelled. With
        // no steps the command is expected to open no dialog.
        RunWithDlgSteps(std::move(steps), [icmd] { return RunCmd(icmd, cmdsrcKey); });
        return LastCmdResult();
    }
};

// ---- Search Forward and Backward ----

TEST_F(CmdFind, SearchForwardWithoutAPatternSaysSoWithTheErrorBeep)
{
    Window({"alpha beta"});
    EXPECT_EQ(Run(42), 1);
    EXPECT_STREQ(SzStatusMainText(), "No search pattern specified");
    EXPECT_EQ(beeps, std::vector<UINT>{MB_ICONHAND});
}

TEST_F(CmdFind, ForwardFindsTheNextMatchAfterTheSelectedOneAndBackwardTheOneBefore)
{
    Sw* psw = Window({"x key y", "key", "  key key"});
    SetSearchPattern("key", nullptr, patOriginTyped);
    // Makes a find select the match and not just move the caret, which the check on the
    // selection's end below needs.
    PsearchOptionsGlobal()->SelectMatch = 1;
    std::vector<Pos> seen;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Run(42), 0);
        seen.push_back(Caret(psw));
    }
    EXPECT_EQ(seen, (std::vector<Pos>{{0, 2}, {1, 0}, {2, 2}}));
    EXPECT_EQ(SelEnd(psw), (Pos{2, 5})) << "the match selected";
    EXPECT_EQ(Run(150), 0);
    EXPECT_EQ(Caret(psw), (Pos{1, 0}));
    EXPECT_EQ(Run(150), 0);
    EXPECT_EQ(Caret(psw), (Pos{0, 2}));
    // A found selection is the start of the next search: forward again goes past it.
    EXPECT_EQ(Run(42), 0);
    EXPECT_EQ(Caret(psw), (Pos{1, 0}));
    EXPECT_TRUE(beeps.empty());
}

TEST_F(CmdFind, NoMatchSaysPatternNotFoundWithTheAlertBeepAndKeepsTheCaret)
{
    Sw* psw = Window({"one", "two"});
    // The caret is put away from (0,0), so a failed search that left it at the document's start
    // would be noticed.
    SwSetSel(psw, 1, 1, 1, 1);
    SetSearchPattern("three", nullptr, patOriginTyped);
    EXPECT_EQ(Run(42), 1);
    EXPECT_STREQ(SzStatusMainText(), "Pattern not Found");
    EXPECT_EQ(beeps, std::vector<UINT>{MB_ICONHAND}) << "the sound of alert kind 5";
    EXPECT_EQ(Caret(psw), (Pos{1, 1}));
}

TEST_F(CmdFind, SelectionTakenAsPatternIsSearchedLiterallyEvenWithRegularExpressions)
{
    Sw* psw = Window({"a.b axb", "aXb a.b"});
    // Read as an expression, "a.b" would match "axb" at (0,4) first. Landing on (1,4) instead
    // shows that text taken from a selection overrides this option.
    PsearchOptionsGlobal()->UseRegexp = 1;
    SwSetSel(psw, 0, 0, 0, 3);
    EXPECT_EQ(Run(277), 0);
    EXPECT_EQ(Pattern(), "a.b");
    EXPECT_TRUE(searchState.fLiteral);
    EXPECT_EQ(Caret(psw), (Pos{1, 4})) << "neither axb nor aXb matches the literal text";
    ASSERT_TRUE(PstlSearchHistory(ihistSearchStrings));
    char sz[256];
    GetStlSz(PstlSearchHistory(ihistSearchStrings), 0, sz);
    EXPECT_STREQ(sz, "a.b");
    // Backward for the word at the caret: the word is selected, then the one before is found.
    SwSetSel(psw, 1, 1, 1, 1);
    EXPECT_EQ(Run(278), 0);
    EXPECT_EQ(Pattern(), "aXb");
    EXPECT_EQ(Caret(psw), (Pos{0, 4})) << "case ignored";
    // Load Search String takes the text without searching.
    SwSetSel(psw, 0, 4, 0, 4);
    EXPECT_EQ(Run(279), 0);
    EXPECT_EQ(Pattern(), "axb");
    EXPECT_EQ(Caret(psw), (Pos{0, 4}));
    GetDlgHistoryEntry(0, sz);
    EXPECT_STREQ(sz, "axb");
}

TEST_F(CmdFind, ASelectionTakenAsPatternIsCutAt255BytesOnAWholeCharacter)
{
    // 254 ASCII bytes, then a two-byte character that would straddle the cut.
    std::string text = std::string(254, 'q') + "\xC3\xA9" + "tail";
    Sw* psw = Window({text});
    // The selection is 260 bytes long. A plain cut at 255 would keep the first byte of the
    // two-byte character and leave invalid UTF-8, so the whole character is dropped and 254 bytes
    // remain.
    SwSetSel(psw, 0, 0, 0, (int32_t)text.size());
    Run(279);
    EXPECT_EQ(Pattern(), std::string(254, 'q'));
}

TEST_F(CmdFind, SmartCaseTable)
{
    // The results don't follow the simple rule "has a capital letter": "_foo" has none and is
    // sensitive, while "FOO1" has three and is not. Check a change to the rule against each row,
    // the empty string included.
    struct Case {
        const char* sz;
        bool fSensitive;
    } cases[] = {{"FOO", true}, {"_foo", true}, {"fooBar", true}, {"Foo", true}, {"", true},
                 {"foo", false}, {"FOO1", false}, {"_FOO", false}, {"1foo", true}, {"foo_1", false}};
    for (const Case& c : cases)
        EXPECT_EQ(FSmartCaseSensitive(c.sz), c.fSensitive) << c.sz;
    // Through the search: "FOO" passes over "foo" in smart-case mode only.
    Sw* psw = Window({"foo FOO"});
    // Smart case is tested with case ignored, since that is where it makes a difference: "FOO"
    // then skips "foo" at offset 0 and finds offset 4. Without smart case the same call stops at
    // 0.
    PsearchOptionsGlobal()->IgnoreCase = 1;
    EXPECT_EQ(FindAndSelect("FOO", 0, 0, psw->pdoc->cln, true, true), 1);
    EXPECT_EQ(Caret(psw), (Pos{0, 4}));
    EXPECT_EQ(FindAndSelect("FOO", 0, 0, psw->pdoc->cln, false, true), 1);
    EXPECT_EQ(Caret(psw), (Pos{0, 0}));
    // Starts at offset 1 to get past the first word. An all-lowercase pattern isn't sensitive, so
    // it still finds "FOO". Note that FindAndSelect returns 1 for found, whereas the commands
    // return 0 for success.
    EXPECT_EQ(FindAndSelect("foo", 0, 1, psw->pdoc->cln, true, true), 1);
    EXPECT_EQ(Caret(psw), (Pos{0, 4}));
}

TEST_F(CmdFind, AMatchOnAFoldedLineIsPassedOver)
{
    Sw* psw = Window({"int f()", "{", "  needle;", "}", "needle"});
    ASSERT_TRUE(SwCollapseAt(psw, 1, 3));
    ASSERT_TRUE(FOutlineLineHidden(psw->poutline, 2));
    SetSearchPattern("needle", nullptr, patOriginTyped);
    EXPECT_EQ(Run(42), 0);
    EXPECT_EQ(Caret(psw), (Pos{4, 0}));
}

TEST_F(CmdFind, ABadExpressionShowsItsErrorAndKeepsThePattern)
{
    Sw* psw = Window({"a(b"});
    SwSetSel(psw, 0, 1, 0, 1);
    PsearchOptionsGlobal()->UseRegexp = 1;
    PsearchOptionsGlobal()->RegexType = rexPcre;
    // The group opened in "a(" is never closed, so PCRE can't compile it. Unlike a pattern that
    // isn't found, this is reported by an alert and not in the status line, which is why alerts is
    // checked here.
    SetSearchPattern("a(", nullptr, patOriginTyped);
    EXPECT_EQ(Run(42), 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("Error in regular expression"), std::string::npos) << alerts[0];
    EXPECT_EQ(Pattern(), "a(");
    EXPECT_EQ(Caret(psw), (Pos{0, 1}));
}

// ---- The Search dialog ----

TEST_F(CmdFind, SearchDialogSelectionBoxStartsOnForWholeLinesOnly)
{
    // The box starts on when the selection covers a full line, crosses a line end or is a column
    // block. "abcdef" has six bytes, so 1 to 4 is only a part, while 0 to 6 on the second line is
    // all of it.
    struct Case {
        const char* what;
        int32_t l1, i1, l2, i2;
        bool fRect;
        bool fOn;
    } cases[] = {
        {"part of a line", 0, 1, 0, 4, false, false},
        {"caret", 0, 2, 0, 2, false, false},
        {"one whole line", 1, 0, 1, 6, false, true},
        {"two lines", 0, 2, 1, 3, false, true},
        {"a column block", 0, 1, 1, 3, true, true},
    };
    for (int icmd : {62, 63})
        for (const Case& c : cases) {
            // Closes the previous case's window first, so the command acts on this case's window
            // and selection.
            CloseAllSourceWindows();
            Sw* psw = Window({"abcdef", "ghijkl"});
            // A column block is given by horizontal positions in the window, not by character
            // offsets, so the offsets in the table are converted first.
            if (c.fRect)
                SelSetColumn(&psw->sel, c.l1, SwXOfIch(psw, c.l1, c.i1), c.l2, SwXOfIch(psw, c.l2, c.i2), psw);
            else
                SwSetSel(psw, c.l1, c.i1, c.l2, c.i2);
            // -1 is neither on nor off, so a step that never ran fails the comparison and can't
            // pass as an unchecked box.
            int fSel = -1, fWhole = -1;
            Run(icmd, {Check([&](DlgRunState* prs) {
                           fSel = (int)DlgGetItemValue(prs, 20);
                           fWhole = (int)DlgGetItemValue(prs, 24);
                       }),
                       Press(dlgKeyCancel)});
            EXPECT_EQ(fSel, c.fOn) << icmd << " " << c.what;
            // Replace's "Whole File" starts on when "Selection" does not; Search's starts off.
            EXPECT_EQ(fWhole, icmd == 63 && !c.fOn) << icmd << " " << c.what;
        }
}

TEST_F(CmdFind, SearchDialogScopeBoxesExcludeEachOther)
{
    Window({"text"});
    std::vector<std::vector<int>> states;
    // Records all three boxes after each press, so the test sees both that the pressed box went on
    // and that the one on before it went off. The sequence ends with Whole File again, which tests
    // that it clears Selection as well as being cleared by Wrap Around.
    auto record = [&states](DlgRunState* prs) {
        states.push_back({(int)DlgGetItemValue(prs, 16), (int)DlgGetItemValue(prs, 20), (int)DlgGetItemValue(prs, 24)});
    };
    Run(62, {SetCheck(24, true), Check(record), SetCheck(16, true), Check(record), SetCheck(20, true), Check(record),
             SetCheck(24, true), Check(record), Press(dlgKeyCancel)});
    // Wrap Around, Selection, Whole File.
    EXPECT_EQ(states, (std::vector<std::vector<int>>{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
}

TEST_F(CmdFind, TheSearchKeysInsideTheDialogSearchForwardAndBack)
{
    Sw* psw = Window({"key one", "key two", "key three"});
    SwSetSel(psw, 1, 1, 1, 1);
    // The key is posted, not sent, so that it passes through the dialog's message loop, where a
    // key can be turned into a command. A sent message would go straight to the edit control. The
    // target is the combo's inner edit window, where typing would go, or the item itself if there
    // is none.
    auto pressKey = [](WORD vk) {
        return [vk](DlgRunState* prs) {
            HWND hwndEdit = ::FindWindowExW(HwndOfDlgKey(prs, 12), nullptr, L"Edit", nullptr);
            ::PostMessageW(hwndEdit ? hwndEdit : HwndOfDlgKey(prs, 12), WM_KEYDOWN, vk, 1);
        };
    };
    // The test depends on these key assignments from the standard key map, so they are checked
    // first. The low bytes 0x73 and 0x72 are VK_F4 and VK_F3.
    ASSERT_EQ(CmdOfKey(0x100073), 42) << "F4";
    ASSERT_EQ(CmdOfKey(0x100072), 150) << "F3";
    EXPECT_EQ(Run(62, {SetText(12, "key"), pressKey(VK_F4)}), 0);
    EXPECT_EQ(Caret(psw), (Pos{2, 0}));
    EXPECT_EQ(PsearchOptionsGlobal()->FindBackward, 0);
    EXPECT_EQ(Run(62, {SetText(12, "key"), pressKey(VK_F3)}), 0);
    EXPECT_EQ(Caret(psw), (Pos{1, 0}));
    EXPECT_EQ(PsearchOptionsGlobal()->FindBackward, 1);
}

TEST_F(CmdFind, TheHistoryComboOffersTheWordUnderTheCursorFirst)
{
    Sw* psw = Window({"alpha   beta_gamma delta"});
    AddSearchHistory("older");
    // Offset 10 lies inside "beta_gamma", which runs from 8 to 17, so the underscore must count as
    // part of the word.
    SwSetSel(psw, 0, 10, 0, 10);
    std::string row0, row1, chosen;
    Run(62, {Check([&](DlgRunState* prs) {
                 // The row text comes back with its length in the first byte and is not read as a
                 // terminated string. 257 bytes leave room for the length, 255 bytes of text and
                 // one spare.
                 unsigned char st[257] = {};
                 DlgCallProc(prs, dlgmRowText, 12, (intptr_t)st, 0);
                 row0.assign((char*)st + 1, st[0]);
                 DlgCallProc(prs, dlgmRowText, 12, (intptr_t)st, 1);
                 row1.assign((char*)st + 1, st[0]);
                 // CB_SETCURSEL sends no notification when a program uses it, so the one a user's
                 // choice would cause is sent by hand. The handler must then put the word itself
                 // into the field, not the row's label.
                 HWND hwndCombo = HwndOfDlgKey(prs, 12);
                 ::SendMessageW(hwndCombo, CB_SETCURSEL, 0, 0);
                 ::SendMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(hwndCombo), CBN_SELENDOK),
                                (LPARAM)hwndCombo);
                 chosen = ItemText(prs, 12);
             }),
             Press(dlgKeyCancel)});
    EXPECT_EQ(row0, "< word under cursor >");
    EXPECT_EQ(row1, "older");
    EXPECT_EQ(chosen, "beta_gamma");
}

TEST_F(CmdFind, SearchDialogStoresOptionsAndMarksTheConfigurationOnlyWhenAWordDiffers)
{
    Sw* psw = Window({"Key key"});
    PsearchOptionsGlobal()->IgnoreCase = 1;
    // Cleared after the test's own option change, so the flag shows what the dialog did and
    // nothing else.
    ClearConfigDirty();
    EXPECT_EQ(Run(62, {SetText(12, "key"), Press(dlgKeyOk)}), 0);
    EXPECT_FALSE(FConfigDirty());
    EXPECT_EQ(Pattern(), "key");
    // With case ignored, "Key" at (0,0) would match too. The search starts one past the caret, so
    // it finds the second word.
    EXPECT_EQ(Caret(psw), (Pos{0, 4})) << "one past the caret";
    SwSetSel(psw, 0, 0, 0, 0);
    // Box 13 makes the search match case, which differs from the stored option and so marks the
    // configuration. Whole File begins at (0,0) itself, so it finds the "Key" under the caret that
    // an ordinary search would skip.
    EXPECT_EQ(Run(62, {SetText(12, "Key"), SetCheck(13, true), SetCheck(24, true), Press(dlgKeyOk)}), 0);
    EXPECT_TRUE(FConfigDirty());
    EXPECT_EQ(PsearchOptionsGlobal()->IgnoreCase, 0);
    EXPECT_EQ(Caret(psw), (Pos{0, 0})) << "Whole File searches from the document's start";
    // Cancel: the result 2, the pattern, options and caret as they were.
    ClearConfigDirty();
    // A copy to compare with after Cancel. Box 14 is changed in the dialog, so a dialog that wrote
    // to the global options before OK would be caught.
    SearchOptions optBefore = *PsearchOptionsGlobal();
    EXPECT_EQ(Run(62, {SetText(12, "other"), SetCheck(14, true), Press(dlgKeyCancel)}), 2);
    EXPECT_EQ(Pattern(), "Key");
    EXPECT_TRUE(FSearchOptionsEqual(&optBefore, PsearchOptionsGlobal()));
    EXPECT_FALSE(FConfigDirty());
    EXPECT_EQ(Caret(psw), (Pos{0, 0}));
}

TEST_F(CmdFind, SearchDialogButtonsNeedAPatternAndSelectionLimitsTheSearch)
{
    Sw* psw = Window({"key", "x key", "key y", "key"});
    // Each flag starts with the opposite of the expected value, so a check that never ran can't
    // pass.
    bool fOkEmpty = true, fWholeEmpty = true, fOkText = false;
    SwSetSel(psw, 1, 0, 3, 0);   // lines 1 and 2
    Run(62, {SetText(12, ""), Check([&](DlgRunState* prs) {
                 fOkEmpty = FDlgItemEnabled(prs, dlgKeyOk);
                 fWholeEmpty = FDlgItemEnabled(prs, 82);
             }),
             SetText(12, "key"), Check([&](DlgRunState* prs) { fOkText = FDlgItemEnabled(prs, dlgKeyOk); }),
             SetCheck(16, true), SetCheck(20, true), SetCheck(15, false), Press(dlgKeyOk)});
    EXPECT_FALSE(fOkEmpty);
    EXPECT_FALSE(fWholeEmpty);
    EXPECT_TRUE(fOkText);
    EXPECT_EQ(Caret(psw), (Pos{1, 2}));
    EXPECT_EQ(searchState.lnRangeEnd, 0) << "the range holds for one search";
}

TEST_F(CmdFind, FilesButtonQueuesSearchFilesCarryingThePattern)
{
    Window({"text"});
    std::string title, pattern;
    // Pressing 17 ends the Search dialog and queues the next one. The steps after it therefore run
    // in Search Files, and the result is the one from closing that second dialog.
    int r = Run(62, {SetText(12, "carried"), Press(17), Check([&](DlgRunState* prs) {
                         title = prs->header.title ? prs->header.title : "";
                         pattern = ItemText(prs, 12);
                     }),
                     Press(flkClose)});
    EXPECT_EQ(title, "Search Files");
    EXPECT_EQ(pattern, "carried");
    EXPECT_EQ(r, 2) << "the queued dialog was closed";
    EXPECT_FALSE(searchState.fCarry);
}

// ---- Replace ----

TEST_F(CmdFind, ReplaceCountsItsReplacementsAsOneUndoStep)
{
    Sw* psw = Window({"old one", "Old two", "OLD three", "none"});
    // The extra steps come after the two texts, so a caller can overwrite a field: the last call
    // types "absent" over "old" in the same dialog.
    auto replace = [&](std::vector<DlgStep> extra) {
        std::vector<DlgStep> steps = {SetText(12, "old"), SetText(22, "new")};
        steps.insert(steps.end(), extra.begin(), extra.end());
        steps.push_back(Press(dlgKeyOk));
        return Run(63, steps);
    };
    EXPECT_EQ(replace({SetCheck(24, true), SetCheck(35, true), SetCheck(13, false)}), 0);
    // Box 35 gives each replacement the case of the text it replaces, and box 13 off lets "old"
    // match all three spellings: "Old" becomes "New" and "OLD" becomes "NEW".
    EXPECT_EQ(TextOf(psw->pdoc), "new one|New two|NEW three|none|");
    EXPECT_STREQ(SzStatusMainText(), "3 replacements");
    char sz[256];
    GetSearchReplacement(sz);
    EXPECT_STREQ(sz, "new");
    ASSERT_TRUE(FUndo(psw->pdoc));
    EXPECT_EQ(TextOf(psw->pdoc), "old one|Old two|OLD three|none|") << "one undo step";
    // Replacing nothing still counts as success, so the result is 0 and the status text tells the
    // difference.
    EXPECT_EQ(replace({SetText(12, "absent"), SetCheck(24, true)}), 0);
    EXPECT_STREQ(SzStatusMainText(), "No replacements");
}

TEST_F(CmdFind, ReplaceScopesAndTheWrapFromTheDocumentsStart)
{
    struct Case {
        const char* what;
        Pos from, to;
        int keyScope;   // 20 Selection, 24 Whole File, 16 Wrap Around, 0 from the caret's line
        const char* text;
    } cases[] = {
        {"selection", {1, 0}, {3, 0}, 20, "ab|xy|xy|ab|"},
        {"whole file", {2, 1}, {2, 1}, 24, "xy|xy|xy|xy|"},
        {"from the line", {2, 1}, {2, 1}, 0, "ab|ab|xy|xy|"},
        {"wrap", {2, 1}, {2, 1}, 16, "xy|xy|xy|xy|"},
    };
    for (const Case& c : cases) {
        CloseAllSourceWindows();
        Sw* psw = Window({"ab", "ab", "ab", "ab"});
        SwSetSel(psw, c.from.ln, c.from.ich, c.to.ln, c.to.ich);
        // The dialog opens with Selection or Whole File already on, depending on the selection.
        // Both are turned off first, so the row with keyScope 0 really runs with no scope.
        std::vector<DlgStep> steps = {SetText(12, "ab"), SetText(22, "xy"), SetCheck(24, false), SetCheck(20, false)};
        if (c.keyScope)
            steps.push_back(SetCheck(c.keyScope, true));
        steps.push_back(Press(dlgKeyOk));
        EXPECT_EQ(Run(63, steps), 0) << c.what;
        EXPECT_EQ(TextOf(psw->pdoc), c.text) << c.what;
        ASSERT_TRUE(FUndo(psw->pdoc)) << c.what;
        EXPECT_EQ(TextOf(psw->pdoc), "ab|ab|ab|ab|") << c.what << ": one undo step";
    }
    EXPECT_EQ(PsearchOptionsGlobal()->WrapAround, optWas.WrapAround) << "Replace's wrap is not stored";
}

TEST_F(CmdFind, SelectAfterReplacingReselectsWholeLinesElseLeavesTheCaretAtTheStart)
{
    Sw* psw = Window({"a a", "a", "b a", "end"});
    SearchPrefs().SelectAfterReplacing = 1;
    SwSetSel(psw, 0, 2, 2, 1);
    Run(63, {SetText(12, "a"), SetText(22, "aa\\n"), SetCheck(14, true), SetCheck(20, true), Press(dlgKeyOk)});
    // Four replacements each add a line: lines 0 to 6 are the old three.
    EXPECT_EQ(TextOf(psw->pdoc), "aa| aa||aa||b aa||end|");
    EXPECT_EQ(Caret(psw), (Pos{0, 0}));
    EXPECT_EQ(psw->sel.lnLast, 6);
    FUndo(psw->pdoc);
    // Now part of a line is selected. There are no whole lines to select again, so an empty
    // selection is expected where the old one began.
    SwSetSel(psw, 2, 2, 2, 3);
    Run(63, {SetText(12, "a"), SetText(22, "c"), SetCheck(14, false), SetCheck(24, true), Press(dlgKeyOk)});
    EXPECT_EQ(TextOf(psw->pdoc), "c c|c|b c|end|");
    EXPECT_EQ(Caret(psw), (Pos{2, 2}));
    EXPECT_TRUE(FSelEmpty(&psw->sel));
}

// ---- The file dialogs ----

TEST_F(CmdFind, FileDialogsProjectWideAndSubdirectoriesExcludeEachOther)
{
    TempDir dir;
    dir.Make("a.c", "needle\r\n");
    char szDirWas[256];
    // The current directory belongs to the whole process, so it is saved here and put back at the
    // end for the tests that follow.
    GetCurDir(szDirWas);
    ASSERT_TRUE(FSetCurDir(dir.Path().c_str()));
    for (int icmd : {125, 126}) {
        std::vector<std::vector<int>> states;
        auto record = [&states](DlgRunState* prs) {
            states.push_back({(int)DlgGetItemValue(prs, 86), (int)DlgGetItemValue(prs, 94)});
        };
        // Without a project "Project Wide" is disabled; the exclusion is of the boxes themselves.
        int r = Run(icmd, {SetCheck(94, true), Check(record), Check([](DlgRunState* prs) {
                               // Sets the box to off as well as enabling it, so the press that
                               // follows is sure to turn it on.
                               DlgEnableItem(prs, 86, true);
                               DlgSetItemValue(prs, 86, 0);
                           }),
                           Press(86), Check(record), Press(94), Check(record), Press(flkClose)});
        EXPECT_EQ(r, 2) << icmd;
        EXPECT_EQ(states, (std::vector<std::vector<int>>{{0, 1}, {1, 0}, {0, 1}})) << icmd;
    }
    FSetCurDir(szDirWas);
}

TEST_F(CmdFind, FileDialogTakesThePreparedEntryListAndThePattern)
{
    TempDir dir;
    dir.Make("a.c", "x\r\n");
    dir.Make("b.c", "x\r\n");
    // The list is built here and handed to SearchFilesDlg, as another command would prepare it.
    // The test doesn't touch hstb after that call.
    HeapBlock* hstb = HstbFileListUncached((dir.Path() + "\\*.*").c_str(), -1, nullptr, false);
    ASSERT_TRUE(hstb);
    Window({"word here"});
    SetSearchPattern("carried pattern", nullptr, patOriginTyped);
    // Set by hand in place of the Search dialog's "&Files..." button. It makes the next file
    // dialog start with the current pattern, and the dialog must clear it so that a later one
    // doesn't do the same.
    searchState.fCarry = true;
    std::vector<std::string> rows;
    std::string pattern;
    int fProjectWide = -1;
    RunWithDlgSteps({Check([&](DlgRunState* prs) {
                         HWND hwndList = HwndOfDlgKey(prs, flkList);
                         for (int i = 0; i < CLbItems(hwndList); ++i)
                             rows.push_back(DlgListRowText(prs, hwndList, i));
                         pattern = ItemText(prs, 12);
                         fProjectWide = (int)DlgGetItemValue(prs, 86);
                     }),
                     Press(flkClose)},
                    [&] { return SearchFilesDlg(hstb); });
    // The rows are full paths, because the prepared list names files outside the current
    // directory.
    EXPECT_EQ(rows, (std::vector<std::string>{dir / "a.c", dir / "b.c"}));
    EXPECT_EQ(pattern, "carried pattern");
    EXPECT_EQ(fProjectWide, 0);
    EXPECT_FALSE(searchState.fCarry) << "the carry is used once";
}

TEST_F(CmdFind, ResultsOptionsCheckFileNamesAgainWhenTheLastPartGoes)
{
    SearchOptions opt = *PsearchOptionsGlobal();
    // Line number is left as the one part shown. Pressing 32 turns it off, which would leave
    // results lines with nothing in them, so the dialog turns file names back on.
    opt.ResultContainer = 0, opt.ResultFileName = 0, opt.ResultLineNumber = 1, opt.ResultLineText = 0;
    std::string label;
    int fFileAfter = -1;
    int r = RunWithDlgSteps({Check([&](DlgRunState* prs) { label = ItemText(prs, 50); }), Press(32),
                             Check([&](DlgRunState* prs) { fFileAfter = (int)DlgGetItemValue(prs, 31); }),
                             Press(dlgKeyOk)},
                            [&] { return EditResultsOptions(&opt, "Search Files"); });
    EXPECT_EQ(label, "These options control what information is included in the Search Results for the Search "
                     "Files command.");
    EXPECT_EQ(fFileAfter, 1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(opt.ResultFileName, 1);
    EXPECT_EQ(opt.ResultLineNumber, 0);
    // OK without a change counts as unchanged.
    EXPECT_EQ(RunWithDlgSteps({Press(dlgKeyOk)}, [&] { return EditResultsOptions(&opt, "Search Files"); }), 2);
}

// ---- Into the search-results buffer ----

// The doc types the results need: the three fixed ones, then C.
void SetSearchDocTypes()
{
    const char* rgsz[][2] = {{"Default", ""}, {"Custom Command Output", ""}, {"Search Results", "*.SearchResults"},
                             {"C", "*.c;*.h"}};
    const int rgilang[] = {0, 0, 5, 3};
    TestDocType rgdt[4];
    for (int i = 0; i < 4; ++i) {
        // Each entry starts as a full copy of type 0, so the fields not set here hold usable
        // values. The name, filter and language are then replaced.
        GetDocType(0, &rgdt[i]);
        rgdt[i].ilang = rgilang[i];
        snprintf(rgdt[i].szName, sizeof rgdt[i].szName, "%s", rgsz[i][0]);
        snprintf(rgdt[i].szFilter, sizeof rgdt[i].szFilter, "%s", rgsz[i][1]);
    }
    ASSERT_TRUE(FSetDocTypeTable(rgdt, 4));
}

// The results buffer's lines from its last header on.
std::vector<std::string> LastResults()
{
    std::vector<std::string> lines;
    Doc* pdoc = PdocSearchResultsIfOpen();
    if (!pdoc)
        return lines;
    int32_t lnHeader = 0;
    // The scan goes to the end and keeps the last header it meets, so listings left from earlier
    // searches are skipped. The result has the header at index 0 and one entry for each line
    // listed, with blank lines left out. It is empty if no results buffer is open.
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        if (LineOf(pdoc, ln).rfind("---- ", 0) == 0 && LineOf(pdoc, ln).find("Matches") != std::string::npos)
            lnHeader = ln;
    for (int32_t ln = lnHeader; ln < pdoc->cln; ++ln)
        if (!LineOf(pdoc, ln).empty())
            lines.push_back(LineOf(pdoc, ln));
    return lines;
}

// Adds a folder of small files as the current directory, the document types the results buffer
// needs, and cleanup of documents that the commands open themselves.
class CmdFindResults : public CmdFind {
protected:
    TempDir dir;
    char szDirWas[256] = "";
    uint32_t appFlagsWas = 0;
    void SetUp() override
    {
        // The base runs first because it resets the configuration. The preferences set below must
        // come after that to last.
        CmdFind::SetUp();
        SetSearchDocTypes();
        SearchPrefs().SearchResultsChange = 1;   // replace
        appFlagsWas = AppFlags();
        PsearchOptionsGlobal()->ResultContainer = 0;
        GetCurDir(szDirWas);
        ASSERT_TRUE(FSetCurDir(dir.Path().c_str()));
        // The counts checked later come from these files: "needle" occurs three times on two lines
        // in a.c, once in b.c and once in sub\c.c.
        dir.Make("a.c", "needle one\r\nnone\r\nneedle needle\r\n");
        dir.Make("b.c", "needle\r\n");
        ::CreateDirectoryW(WszFromUtf8(dir / "sub").c_str(), nullptr);
        dir.Make("sub\\c.c", "x needle\r\n");
    }
    void TearDown() override
    {
        // The base closes the windows and frees the fixture's own documents first. The loop then
        // frees what is left in the global list, such as the results buffer and opened files, and
        // ends when pdocFirst is null.
        CmdFind::TearDown();
        while (pdocFirst)
            DocFree(pdocFirst, false);
        SetAppFlags(appFlagsWas);
        SearchPrefs().SearchResultsChange = 0;
        // Leaves the temporary folder before the dir member is destroyed, since Windows won't
        // remove a directory that is a process's current one.
        FSetCurDir(szDirWas);
    }
    // Selects the rows of these names in the file list.
    static DlgStep SelectRows(std::vector<std::string> names)
    {
        return [names](DlgRunState* prs) {
            HWND hwndList = HwndOfDlgKey(prs, flkList);
            Plex* ppl = HplNew(sizeof(int32_t), 4, false);
            int32_t rowFirst = -1;
            // Finds rows by their text and not by fixed numbers, so the step doesn't depend on the
            // list's order or on what else it shows.
            for (int32_t row = 0; row < CLbItems(hwndList); ++row)
                if (std::find(names.begin(), names.end(), DlgListRowText(prs, hwndList, row)) != names.end()) {
                    FAppendToPl(ppl, &row);
                    rowFirst = rowFirst < 0 ? row : rowFirst;
                }
            // Collected just for the failure message, to show what the list held when a name is
            // missing.
            std::vector<std::string> rows;
            for (int32_t row = 0; row < CLbItems(hwndList); ++row)
                rows.push_back(DlgListRowText(prs, hwndList, row));
            // A name that isn't in the list stops the step here. Otherwise the command would run
            // on fewer files and fail later with a puzzling count.
            ASSERT_EQ(ppl->count, (int)names.size()) << ::testing::PrintToString(rows);
            LbSetCurSel(hwndList, rowFirst);
            LbSetSelection(hwndList, ppl);
            // The selection was set from code, so the notification a click would cause is sent
            // here for the dialog to take notice of it.
            PressDlgKey(prs, flkList, LBN_SELCHANGE);
        };
    }
};

TEST_F(CmdFindResults, WholeFileListsIntoTheResultsBufferButNotTheBufferItself)
{
    Sw* psw = Window({"key one", "none", "key key", "key"});
    SwSetSel(psw, 0, 0, 2, 0);
    // The selection crosses lines, so box 20 starts on and has to be turned off for the whole file
    // to be listed. Button 82 lists the matches instead of moving to the next one.
    EXPECT_EQ(Run(62, {SetText(12, "key"), SetCheck(20, false), Press(82)}), 0);
    std::vector<std::string> lines = LastResults();
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    // The header counts matches, the lines below it count source lines: "key key" adds two to the
    // 4 but takes one line, so there are three lines under the header.
    EXPECT_EQ(lines[0], "---- key Matches (4 in 1 files) ----");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 7), "key key") << lines[2];
    EXPECT_STREQ(SzStatusMainText(), "4 Matches");
    // "Selection" limits the listing to the selection's lines.
    SwSetFocus(psw);
    SetCurSw(psw);
    SwSetSel(psw, 2, 0, 3, 3);
    EXPECT_EQ(Run(62, {SetText(12, "key"), SetCheck(20, true), Press(82)}), 0);
    EXPECT_EQ(LastResults().size(), 3u) << ::testing::PrintToString(LastResults());
    // The buffer itself is not searched.
    Sw* pswResults = SwFindByDoc(PdocSearchResultsIfOpen());
    ASSERT_TRUE(pswResults);
    SetCurSw(pswResults);
    alerts.clear();
    EXPECT_EQ(Run(62, {SetText(12, "key"), SetCheck(20, false), Press(82)}), 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("Can't search ", 0), 0u) << alerts[0];
}

// A long listing: each results line leads to its match, and the document's own link ends,
// published when the listing ends, lead back to the results line that names them.
TEST_F(CmdFindResults, WholeFileLinksLeadBothWaysOverALongListing)
{
    std::vector<std::string> text;
    std::string bytes;
    for (int i = 0; i < 900; ++i) {
        text.push_back(i % 2 ? "key " + std::to_string(i) : "none");
        bytes += text.back() + "\r\n";
    }
    // Opened from disk and not built in memory, because the links name files by path. It isn't in
    // docs, so the loop in TearDown frees it.
    Doc* pdoc = PdocOpen(dir.Make("big.c", bytes).c_str(), -1, false);
    ASSERT_TRUE(pdoc);
    Sw* psw = SwCreatePlain(pdoc, -1);
    ASSERT_TRUE(psw);
    SearchOptions* popt = PsearchOptionsGlobal();
    // ListWholeFileMatches is called without its dialog, so the options that decide what matches
    // and what a results line holds are set directly.
    popt->IgnoreCase = popt->UseRegexp = popt->FindBackward = 0;
    popt->FindWholeWords = 1;
    popt->ResultFileName = popt->ResultLineNumber = popt->ResultLineText = popt->ResultSourceLinks = 1;
    ASSERT_EQ(ListWholeFileMatches(psw->pdoc, "key", 0, -1), 0);
    Doc* pdocRes = PdocSearchResultsIfOpen();
    ASSERT_TRUE(pdocRes);
    std::vector<std::string> lines = LastResults();
    ASSERT_EQ(lines.size(), 451u);
    EXPECT_EQ(lines[0], "---- key Matches (450 in 1 files) ----");
    // Counted back from the end of the buffer: one header and 450 results lines are its last 451
    // lines.
    const int32_t lnHeader = pdocRes->cln - 451;
    char szResults[256], szTarget[256];
    GetDocPath(pdocRes, szResults);
    GetDocPath(psw->pdoc, szTarget);
    for (int32_t i = 0; i < 450; ++i) {
        const int32_t lnRes = lnHeader + 1 + i, ln = 2 * i + 1;
        EXPECT_EQ(lines[(size_t)i + 1].substr(lines[(size_t)i + 1].size() - text[(size_t)ln].size()), text[(size_t)ln]);
        char szPath[256];
        int32_t lnOut = -1;
        ASSERT_TRUE(FResolveSourceLink(pdocRes, lnRes, szPath, &lnOut, nullptr)) << i;
        EXPECT_TRUE(FEqualSzNoCase(szPath, szTarget)) << szPath;
        EXPECT_EQ(lnOut, ln);
        // Reset between the two lookups, so the answer to the first can't pass for an answer to
        // the second.
        lnOut = -1;
        ASSERT_TRUE(FResolveSourceLink(psw->pdoc, ln, szPath, &lnOut, nullptr)) << i;
        EXPECT_TRUE(FEqualSzNoCase(szPath, szResults)) << szPath;
        EXPECT_EQ(lnOut, lnRes);
    }
}

TEST_F(CmdFindResults, SearchFilesOverChosenEntriesANamedFileAndAFolderWalk)
{
    Window({"text"});
    // With this flag the header also tells how many files were searched. TearDown restores the
    // saved flags.
    SetAppFlags(AppFlags() | appfSearchInfo);
    EXPECT_EQ(Run(125, {SetText(12, "needle"), SelectRows({"a.c", "b.c"}), Press(flkMain)}), 0);
    std::vector<std::string> lines = LastResults();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "---- needle Matches (4 found in 2 of 2 files searched) ----");
    EXPECT_EQ(lines.size(), 4u) << "one line per matching line: " << ::testing::PrintToString(lines);
    // No row chosen: the one file named in the field, counted as one searched.
    EXPECT_EQ(Run(125, {SetText(12, "needle"), Check([](DlgRunState* prs) {
                            // An empty list clears the selection, so the command has to fall back
                            // on the name typed into the field.
                            LbSetSelection(HwndOfDlgKey(prs, flkList), HplNew(sizeof(int32_t), 1, false));
                            DlgSetItemText(prs, flkName, "b.c");
                        }),
                        Press(flkMain)}),
              0);
    lines = LastResults();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "---- needle Matches (1 found in 1 of 1 files searched) ----");
    // A folder with Include Subdirectories is walked.
    EXPECT_EQ(Run(125, {SetText(12, "needle"), Press(flkShowDirs), SetCheck(94, true), Press(flkSelectAll),
                        Press(flkMain)}),
              0);
    lines = LastResults();
    // A header and one line: just the match in the subfolder is listed. The matches in a.c and b.c
    // beside it are absent, so the walk covered the chosen folder and not its parent.
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[1].find("c.c"), std::string::npos) << lines[1];
    EXPECT_EQ(PsearchOptionsGlobal()->FindSubdirs, 1) << "stored";
}

TEST_F(CmdFindResults, ReplaceFilesReplacesInTheChosenFilesAndListsWhatFailed)
{
    Window({"text"});
    std::string pathRo = dir.Make("ro.c", "needle\r\n");
    ::SetFileAttributesW(WszFromUtf8(pathRo).c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Run(126, {SetText(12, "needle"), SetText(22, "pin"), SetCheck(23, false), SetCheck(30, false),
                        SetCheck(41, false), SelectRows({"a.c", "b.c", "ro.c"}), Press(flkMain)}),
              0);
    std::string text;
    ASSERT_TRUE(FReadWholeFile(dir / "a.c", &text));
    // The line ends are still CR LF, so the files are written back in the form they were read.
    EXPECT_EQ(text, "pin one\r\nnone\r\npin pin\r\n");
    ASSERT_TRUE(FReadWholeFile(dir / "b.c", &text));
    EXPECT_EQ(text, "pin\r\n");
    ASSERT_TRUE(FReadWholeFile(pathRo, &text));
    EXPECT_EQ(text, "needle\r\n");
    // Three in a.c, one in b.c and one in ro.c. The count is of replacements made in memory, so a
    // file that couldn't be saved still adds to it, and the error list is what reports the
    // failure.
    EXPECT_STREQ(SzStatusMainText(), "5 replacements") << "the read-only file's too, though not saved";
    Doc* pdocResults = PdocSearchResultsIfOpen();
    ASSERT_TRUE(pdocResults);
    std::string all = TextOf(pdocResults);
    EXPECT_NE(all.find("Search Errors Encountered (1)"), std::string::npos) << all;
    EXPECT_NE(all.find("ro.c : Can't save replacement because the file is read-only."), std::string::npos) << all;
    ::SetFileAttributesW(WszFromUtf8(pathRo).c_str(), FILE_ATTRIBUTE_NORMAL);
}

namespace {
// Answers the confirmation from a timer, because the test's own code is blocked inside Run while
// the question is up. A timer with no window is dispatched by whatever message loop runs on the
// thread, including the dialog's own. Ticks that find no such window do nothing.
void CALLBACK CancelTheConfirmation(HWND, UINT, UINT_PTR, DWORD)
{
    HWND hwnd = ::FindWindowW(nullptr, L"Replace ? ");
    HWND hwndYes = hwnd ? ::GetDlgItem(hwnd, 1000) : nullptr;
    // Waits until the Yes button is enabled, so the click on button 1003 comes when the dialog is
    // really asking and not while it is still being set up.
    if (hwndYes && ::IsWindowEnabled(hwndYes))
        ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(1003, BN_CLICKED), (LPARAM)::GetDlgItem(hwnd, 1003));
}
}  // namespace

TEST_F(CmdFindResults, ACancelDuringAFileRunGivesTwo)
{
    Window({"text"});
    // Started before Run, which doesn't return until the file run is over. It repeats each 30 ms,
    // so the question is answered whenever it comes up.
    UINT_PTR idTimer = ::SetTimer(nullptr, 0, 30, CancelTheConfirmation);
    int r = Run(126, {SetText(12, "needle"), SetText(22, "pin"), SetCheck(23, true), SelectRows({"a.c", "b.c"}),
                      Press(flkMain)});
    ::KillTimer(nullptr, idTimer);
    EXPECT_EQ(r, 2);
    std::string text;
    ASSERT_TRUE(FReadWholeFile(dir / "b.c", &text));
    EXPECT_EQ(text, "needle\r\n") << "the run ended at the first question";
}

// ---- Renumber ----

TEST_F(CmdFind, RenumberTable)
{
    // Radix 0 keeps each number's own base and 8 or 16 forces one. Auto counts on from the first
    // number: in "010 5" that is octal 8, so the decimal 5 becomes 9. Start 10 in radix 16 gives
    // 0xa, 0xb, 0xc. Digits inside a name such as id7 are not numbers and take no part.
    struct Case {
        const char* line;
        int radix, mode;
        int64_t start, offset;
        const char* out;
    } cases[] = {
        {"1 7 3", 0, renumAuto, 0, 0, "1 2 3"},
        {"1 7 3", 0, renumOffset, 0, 10, "11 17 13"},
        {"1 7 3", 16, renumStartAt, 10, 0, "0xa 0xb 0xc"},
        {"x = 010;", 0, renumAuto, 0, 0, "x = 010;"},
        {"010 5", 0, renumAuto, 0, 0, "010 9"},
        {"0x1F, 3", 0, renumOffset, 0, 1, "0x20, 4"},
        {"id7 = 4", 10, renumStartAt, 100, 0, "id7 = 100"},
        {"no numbers", 0, renumAuto, 0, 0, "no numbers"},
        {"9 9", 8, renumStartAt, 8, 0, "010 011"},
    };
    for (const Case& c : cases) {
        CloseAllSourceWindows();
        Sw* psw = Window({c.line});
        int cLong = 0;
        // The selection is just a caret, yet all numbers of the line are expected to change: an
        // empty selection limits nothing.
        Sel sel = psw->sel;
        RenumberSel(psw, &sel, c.radix, c.mode, c.start, c.offset, &cLong);
        EXPECT_EQ(LineOf(psw->pdoc, 0), c.out) << c.line;
    }
}

TEST_F(CmdFind, RenumberCountsOnAcrossLinesAndChangesAColumnBlockOnlyInside)
{
    Sw* psw = Window({"5 item 5", "5 item 5", "5 item 5"});
    int cLong = 0;
    Sel sel = psw->sel;
    // The block covers the first two columns of all three lines. The 5 at the end of each line
    // lies outside it, so it neither changes nor uses up a number.
    SelSetColumn(&sel, 0, SwXOfIch(psw, 0, 0), 2, SwXOfIch(psw, 2, 2), psw);
    EXPECT_EQ(RenumberSel(psw, &sel, 0, renumStartAt, 1, 0, &cLong), 3);
    EXPECT_EQ(TextOf(psw->pdoc), "1 item 5|2 item 5|3 item 5|");
    ASSERT_TRUE(FUndo(psw->pdoc));
    EXPECT_EQ(TextOf(psw->pdoc), "5 item 5|5 item 5|5 item 5|") << "one undo step";
    // A line whose new form passes the line limit stays as it was.
    std::string longLine;
    // The line is 4080 bytes long as it stands. In hexadecimal most of its numbers take five bytes
    // instead of one, so it would grow to almost 12000.
    for (int i = 0; i < 2040; ++i)
        longLine += "1 ";
    CloseAllSourceWindows();
    psw = Window({longLine, "7"});
    sel = psw->sel;
    EXPECT_EQ(RenumberSel(psw, &sel, 16, renumStartAt, 1, 0, &cLong), 1);
    EXPECT_EQ(cLong, 1);
    EXPECT_EQ(LineOf(psw->pdoc, 0), longLine);
    // The 2040 numbers of the long line used up 1 to 2040 although it was left unchanged, so the
    // next line gets 2041, which is 0x7f9.
    EXPECT_EQ(LineOf(psw->pdoc, 1), "0x7f9") << "the counter went on over the long line";
}

TEST_F(CmdFind, RenumberDialogRefusesANonNumberAndKeepsTheDialog)
{
    Sw* psw = Window({"1 7 3", "4"});
    // Only the first line is selected, so the 4 on the second must still be there afterwards.
    SwSetSel(psw, 0, 0, 0, 5);
    int cAlertsAtSecond = -1, choice = -1;
    // The first OK is refused and the dialog stays open, so the later steps still find it. The
    // alert count is read between the two OKs, which shows that the alert came from the first.
    EXPECT_EQ(Run(100, {SetText(12, "12z"), Check([&](DlgRunState* prs) { choice = (int)DlgGetItemValue(prs, 11); }),
                        Press(dlgKeyOk), Check([&](DlgRunState*) { cAlertsAtSecond = (int)alerts.size(); }),
                        SetText(12, "20"), Press(dlgKeyOk)}),
              0);
    EXPECT_EQ(choice, renumStartAt) << "typing into the field selects its mode";
    EXPECT_EQ(cAlertsAtSecond, 1);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts[0], "Not a valid number: 12z");
    EXPECT_EQ(TextOf(psw->pdoc), "20 21 22|4|");
    ASSERT_TRUE(FUndo(psw->pdoc));
    EXPECT_EQ(TextOf(psw->pdoc), "1 7 3|4|");
}

// ---- Highlight Word ----

TEST_F(CmdFind, HighlightWordTwiceRemovesItAndClearHighlightsEmptiesTheList)
{
    Sw* psw = Window({"alpha beta alpha"});
    // Offset 7 is inside "beta", which starts at 6. Nothing is selected, so the command takes the
    // word at the caret.
    SwSetSel(psw, 0, 7, 0, 7);
    EXPECT_EQ(Run(430), 0);
    int32_t isty = 0;
    EXPECT_TRUE(HighlightStyleOfWord("beta", &isty));
    EXPECT_EQ(isty, styHighlightWord);
    // The same command works as a switch: run again on a highlighted word, it takes the word off
    // the list.
    EXPECT_EQ(Run(430), 0);
    EXPECT_FALSE(HighlightStyleOfWord("beta", &isty));
    SwSetSel(psw, 0, 1, 0, 1);
    Run(430);
    SwSetSel(psw, 0, 7, 0, 7);
    Run(430);
    // Counts words, not places: "alpha" stands twice in the line but is one entry.
    EXPECT_EQ(CHighlightWords(), 2);
    EXPECT_EQ(Run(483), 0);
    EXPECT_EQ(CHighlightWords(), 0);
}

}  // namespace
