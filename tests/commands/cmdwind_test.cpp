// cmdwind_test.cpp: the window commands on real MDI source windows: splitting, switching by
// recent use with real key input (and a window closed by a timer meanwhile), and the Link Window
// and Pick Window dialogs driven by their messages.
#include <gtest/gtest.h>
#include "mdiframe.h"
#include "testutil.h"
#include "toolbox/util.h"
#include <algorithm>
#include "commands/cmdwind.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "shell/applyopts.h"
#include "shell/keymap.h"
#include "toolbox/dlgalert.h"
#include "toolbox/listbox.h"
#include "toolbox/mdi.h"
#include "toolbox/menu.h"
#include "commands/cmd.h"
#include "commands/cmdhandlers.h"
#include <windows.h>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST_F(WindowCmds, SplitTwiceLeavesOneMaximisedWindowWithTheSelection)
{
    Doc* pdoc = NewDoc("C:\\w\\split.c");
    Sw* pswA = NewWindow(pdoc);
    pswA->lnTop = 7;
    pswA->sel.lnFirst = pswA->sel.lnLast = 9;
    pswA->sel.ichFirst = pswA->sel.ichLim = 2;
    ASSERT_EQ(WindowCmd(cmdSplitWindow), 0);
    Pump();
    ASSERT_EQ(CSwOnDoc(pdoc), 2);
    Sw* pswB = PswCurrent();
    ASSERT_NE(pswB, pswA);
    EXPECT_EQ(pswB->lnTop, 7);
    EXPECT_EQ(pswB->sel.lnFirst, 9);
    EXPECT_EQ(pswB->sel.ichFirst, 2);
    EXPECT_FALSE(::IsZoomed(pswA->hwnd) || ::IsIconic(pswA->hwnd));
    EXPECT_FALSE(::IsZoomed(pswB->hwnd) || ::IsIconic(pswB->hwnd));
    ASSERT_EQ(WindowCmd(cmdSplitWindow), 0);
    Pump();
    EXPECT_EQ(CSwOnDoc(pdoc), 1);
    EXPECT_EQ(PswCurrent(), pswB);
    EXPECT_TRUE(::IsZoomed(pswB->hwnd));
    EXPECT_FALSE(FSwListed(pswA));
}

TEST_F(WindowCmds, CloseWindowDestroysOneOfTwoAndClosesTheLastWithItsDocument)
{
    Doc* pdoc = NewDoc("C:\\w\\close.c");
    NewWindow(pdoc);
    ASSERT_EQ(WindowCmd(cmdNewWindow), 0);
    ASSERT_EQ(CSwOnDoc(pdoc), 2);
    ASSERT_EQ(WindowCmd(cmdCloseWindow), 0);
    EXPECT_EQ(CSwOnDoc(pdoc), 1);
    EXPECT_TRUE(FDocListed(pdoc));
    ASSERT_EQ(WindowCmd(cmdCloseWindow), 0);
    EXPECT_FALSE(FDocListed(pdoc));
    EXPECT_EQ(PswFirst(), nullptr);
}

// Ctrl held down over Tab presses: the real keys go to the window while the switch looks at them.
class LastWindow : public WindowCmds {
protected:
    std::thread worker;
    // Ctrl down, cTabs presses of Tab, then Ctrl up after msHold.
    void SendSwitchKeys(int cTabs, int msHold)
    {
        worker = std::thread([cTabs, msHold] { SendCtrlTabs(cTabs, msHold); });
        // The switch starts once the first keys are queued, as it would from the first press.
        DWORD t0 = ::GetTickCount();
        while (!(HIWORD(::GetQueueStatus(QS_KEY)) & QS_KEY) && ::GetTickCount() - t0 < 3000)
            ::Sleep(5);
    }
    void TearDown() override
    {
        if (worker.joinable())
            worker.join();
        Pump();
        WindowCmds::TearDown();
    }
};

TEST_F(LastWindow, OneWindowDoesNothing)
{
    Sw* psw = NewWindow(NewDoc("C:\\w\\one.c"));
    EXPECT_EQ(WindowCmd(cmdLastWindow), 0);
    EXPECT_EQ(PswCurrent(), psw);
}

TEST_F(LastWindow, ThreePressesOverThreeWindowsEndOnTheFirstWithTheOrderKept)
{
    Doc* pdoc = NewDoc("C:\\w\\last.c");
    Sw* pswC = NewWindow(pdoc);
    Sw* pswB = NewWindow(pdoc);
    Sw* pswA = NewWindow(pdoc);
    ASSERT_EQ(Mru(), (std::vector<Sw*>{pswA, pswB, pswC}));
    // The command is the first press; two more arrive while Ctrl is held.
    SendSwitchKeys(2, 300);
    EXPECT_EQ(WindowCmd(cmdLastWindow), 0);
    EXPECT_FALSE(FWindowSwitchRunning());
    EXPECT_EQ(PswCurrent(), pswA);
    EXPECT_EQ(Mru(), (std::vector<Sw*>{pswA, pswB, pswC}));
    // One press alone swaps the first two.
    worker.join();
    Pump();
    SendSwitchKeys(0, 100);
    EXPECT_EQ(WindowCmd(cmdLastWindow), 0);
    EXPECT_EQ(PswCurrent(), pswB);
    EXPECT_EQ(Mru(), (std::vector<Sw*>{pswB, pswA, pswC}));
}

TEST_F(LastWindow, AWindowClosedByATimerDuringTheSwitchDoesNoHarm)
{
    struct Case {
        int iDestroy;                 // of A, B, C (most recent first)
        int iEnd;                     // where the switch ends
        std::vector<int> mruAfter;
    } rgcase[] = {
        {2, 0, {0, 1}},   // a window passed over: gone from the order
        {0, 1, {1, 2}},   // the window the switch ends on: the next one is taken
    };
    for (const Case& c : rgcase) {
        Doc* pdoc = NewDoc("C:\\w\\timer.c");
        Sw* rgsw[3];
        rgsw[2] = NewWindow(pdoc);
        rgsw[1] = NewWindow(pdoc);
        rgsw[0] = NewWindow(pdoc);
        static Sw* pswToDestroy;
        pswToDestroy = rgsw[c.iDestroy];
        UINT_PTR idTimer = ::SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
            ::KillTimer(nullptr, id);
            if (pswToDestroy && FSwListed(pswToDestroy))
                SwDestroy(pswToDestroy);
            pswToDestroy = nullptr;
        });
        SendSwitchKeys(2, 600);
        EXPECT_EQ(WindowCmd(cmdLastWindow), 0);
        ::KillTimer(nullptr, idTimer);
        worker.join();
        Pump();
        EXPECT_FALSE(FSwListed(rgsw[c.iDestroy])) << c.iDestroy;
        EXPECT_EQ(PswCurrent(), rgsw[c.iEnd]) << c.iDestroy;
        std::vector<Sw*> want;
        for (int i : c.mruAfter)
            want.push_back(rgsw[i]);
        EXPECT_EQ(Mru(), want) << c.iDestroy;
        while (Sw* psw = PswFirst())
            SwDestroy(psw);
        Pump();
    }
}

int cLinkQuestions;
int AnswerLinkQuestion(const char*, int, int)
{
    ++cLinkQuestions;
    return cLinkQuestions == 1 ? IDNO : IDYES;
}

TEST_F(WindowCmds, ZoomSyncCycleLinkAllAndScrollBars)
{
    Doc* pdoc = NewDoc("C:\\w\\small.c");
    Doc* pdocOther = NewDoc("C:\\w\\other.c");
    Sw* pswOther = NewWindow(pdocOther);
    Sw* pswB = NewWindow(pdoc);
    Sw* pswA = NewWindow(pdoc);
    // Zoom flips between maximised and normal.
    ASSERT_EQ(PswCurrent(), pswA);
    bool fZoomed = ::IsZoomed(pswA->hwnd);
    ASSERT_EQ(WindowCmd(cmdZoomWindow), 0);
    EXPECT_NE(::IsZoomed(pswA->hwnd) != 0, fZoomed);
    ASSERT_EQ(WindowCmd(cmdZoomWindow), 0);
    EXPECT_EQ(::IsZoomed(pswA->hwnd) != 0, fZoomed);
    // Sync brings the other window on the document, not the window on another one, to the top line.
    pswA->lnTop = 12;
    pswOther->lnTop = 3;
    ASSERT_EQ(WindowCmd(cmdSyncFileWindows), 0);
    EXPECT_EQ(pswB->lnTop, 12);
    EXPECT_EQ(pswOther->lnTop, 3);
    // Next and previous go round the list of all windows (newest first), wrapping.
    std::vector<Sw*> seen;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(WindowCmd(cmdSelectNextWindow), 0);
        seen.push_back(PswCurrent());
    }
    EXPECT_EQ(seen, (std::vector<Sw*>{pswB, pswOther, pswA}));
    ASSERT_EQ(WindowCmd(cmdSelectPrevWindow), 0);
    EXPECT_EQ(PswCurrent(), pswOther);
    // Turning the editor-wide link on asks first: No keeps it off; turning it off asks nothing.
    bool fLinkedBefore = fSwScrollLinked;
    fSwScrollLinked = false;
    cLinkQuestions = 0;
    SetAlertAnswerForTest(AnswerLinkQuestion);
    int cHolds = 0;
    for (; FAlertsSuppressed(); ++cHolds)
        ResumeAlerts();
    EXPECT_EQ(WindowCmd(cmdLinkAllWindows), 2);
    EXPECT_FALSE(fSwScrollLinked);
    EXPECT_EQ(WindowCmd(cmdLinkAllWindows), 0);
    EXPECT_TRUE(fSwScrollLinked);
    EXPECT_EQ(WindowCmd(cmdLinkAllWindows), 0);
    EXPECT_FALSE(fSwScrollLinked);
    EXPECT_EQ(cLinkQuestions, 2);
    while (cHolds-- > 0)
        SuppressAlerts();
    SetAlertAnswerForTest(nullptr);
    fSwScrollLinked = fLinkedBefore;
    // The horizontal bar comes and goes; the special colour goes back to none.
    Sw* psw = PswCurrent();
    bool fHBar = psw->hwndHBar != nullptr;
    ASSERT_EQ(WindowCmd(cmdHorizontalScrollBar), 0);
    EXPECT_NE(psw->hwndHBar != nullptr, fHBar);
    ASSERT_EQ(WindowCmd(cmdHorizontalScrollBar), 0);
    EXPECT_EQ(psw->hwndHBar != nullptr, fHBar);
    SwSetBackColor(psw, true, RGB(1, 2, 3));
    ASSERT_EQ(WindowCmd(cmdRemoveWindowColor), 0);
    EXPECT_FALSE(psw->fOwnBack);
    EXPECT_EQ(psw->crOwnBack, 0xFFFFFFu);
}

TEST_F(WindowCmds, PickWindowGivesAWindowlessDocumentAWindowAndTilesTheSelection)
{
    Doc* pdocA = NewDoc("C:\\w\\pa.c");
    Doc* pdocB = NewDoc("C:\\w\\pb.c");
    Doc* pdocNone = NewDoc("C:\\w\\pnone.c");
    Sw* pswA = NewWindow(pdocA);
    Sw* pswB = NewWindow(pdocB);
    std::vector<PickRow> rows = RgPickRows(true);
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[2].pdoc, pdocNone);
    ASSERT_EQ(PickWindowAction(pickActivate, rows, {2}, 2), 0);
    ASSERT_TRUE(FDocHasWindow(pdocNone));
    EXPECT_EQ(PswCurrent()->pdoc, pdocNone);
    // Tiling: the selected rows stay normal, the others are minimised, the focused row is current.
    rows = RgPickRows(true);
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(PickWindowAction(pickTileVert, rows, {0, 1}, 0), 0);
    Pump();
    EXPECT_FALSE(::IsIconic(pswA->hwnd));
    EXPECT_FALSE(::IsIconic(pswB->hwnd));
    EXPECT_TRUE(::IsIconic(rows[2].psw->hwnd));
    EXPECT_EQ(PswCurrent(), pswA);
    ASSERT_EQ(PickWindowAction(pickMinimize, rows, {1}, 1), 0);
    EXPECT_TRUE(::IsIconic(pswB->hwnd));
    EXPECT_TRUE(::IsWindowVisible(pswB->hwnd));
    ASSERT_EQ(PickWindowAction(pickRestore, rows, {1}, 1), 0);
    EXPECT_FALSE(::IsIconic(pswB->hwnd));
}

// ---- Link Window and Pick Window ----

void SelectRow(DlgRunState* prs, int key, int row)
{
    HWND hList = HwndOfDlgKey(prs, key);
    LbSelectRow(hList, row);
    LbSetCurSel(hList, row);
}

TEST_F(WindowCmds, LinkWindowTwoWayAndBackToNone)
{
    // Made b, c, a: the list of all windows runs c, b, the dialog's rows by name b, c.
    Sw* pswB = NewWindow(NewDoc("C:\\w\\b.c"));
    Sw* pswC = NewWindow(NewDoc("C:\\w\\c.c"));
    Sw* pswA = NewWindow(NewDoc("C:\\w\\a.c"));
    ASSERT_EQ(PswCurrent(), pswA);
    int cRows = -1, iSelAtStart = -1;
    auto readRows = [&](DlgRunState* prs) {
        cRows = DlgGetItemRowCount(prs, linkListKey);
        iSelAtStart = LbCurSel(HwndOfDlgKey(prs, linkListKey));
    };
    int r = RunWithDlgSteps({readRows, [](DlgRunState* prs) { SelectRow(prs, linkListKey, 2); },
                             [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                            [] { return WindowCmd(cmdLinkWindow); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(cRows, 3);
    EXPECT_EQ(iSelAtStart, 0);
    EXPECT_EQ(pswA->pswLink, pswC);
    EXPECT_EQ(pswC->pswLink, pswA);
    EXPECT_EQ(pswB->pswLink, nullptr);
    // The linked window is selected at first; "<none>" with Two Way unlinks both.
    r = RunWithDlgSteps({readRows, [](DlgRunState* prs) { SelectRow(prs, linkListKey, 0); },
                         [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                        [] { return WindowCmd(cmdLinkWindow); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(iSelAtStart, 2);
    EXPECT_EQ(pswA->pswLink, nullptr);
    EXPECT_EQ(pswC->pswLink, nullptr);
    // Cancel changes nothing.
    r = RunWithDlgSteps({[](DlgRunState* prs) { SelectRow(prs, linkListKey, 1); },
                         [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }},
                        [] { return WindowCmd(cmdLinkWindow); });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(pswA->pswLink, nullptr);
}

// A window closed while the dialog is open, a new one made in its place: the choice of the one
// that is gone links nothing, to no window that took over its memory either.
TEST_F(WindowCmds, LinkWindowToAWindowClosedMeanwhileLinksNothing)
{
    Sw* pswB = NewWindow(NewDoc("C:\\w\\b.c"));
    Sw* pswC = NewWindow(NewDoc("C:\\w\\c.c"));
    Sw* pswA = NewWindow(NewDoc("C:\\w\\a.c"));
    Doc* pdocD = NewDoc("C:\\w\\d.c");
    Sw* pswNew = nullptr;
    int r = RunWithDlgSteps({[](DlgRunState* prs) { SelectRow(prs, linkListKey, 2); },   // c.c
                             [&](DlgRunState*) {
                                 SwDestroy(pswC);
                                 pswNew = NewWindow(pdocD);
                             },
                             [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                            [] { return WindowCmd(cmdLinkWindow); });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(pswA->pswLink, nullptr);
    ASSERT_TRUE(pswNew);
    EXPECT_EQ(pswNew->pswLink, nullptr) << (pswNew == pswC ? "the new window took the closed one's record" : "");
    EXPECT_EQ(pswB->pswLink, nullptr);
}

// Rows read before a timer closed a window and another one opened in its record: the buttons
// act on nothing that was not listed, and a window gone has nothing left to close.
TEST_F(WindowCmds, PickWindowRowsOfAWindowClosedMeanwhileActOnNothing)
{
    Doc* pdoc = NewDoc("C:\\w\\two.c");
    Doc* pdocNew = NewDoc("C:\\w\\new.c");
    Sw* psw1 = NewWindow(pdoc);
    NewWindow(pdoc);
    std::vector<PickRow> rows = RgPickRows(false);
    int iRow = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].psw == psw1)
            iRow = static_cast<int>(i);
    ASSERT_GE(iRow, 0);
    SwDestroy(psw1);
    Sw* pswNew = NewWindow(pdocNew);
    for (int key : {pickClose, pickMinimize, pickActivate}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(PickWindowAction(key, rows, {iRow}, iRow), key == pickActivate ? 1 : 0);
        EXPECT_TRUE(FSwListed(pswNew));
        EXPECT_FALSE(::IsIconic(pswNew->hwnd));
        EXPECT_TRUE(FDocListed(pdoc));
        EXPECT_EQ(CSwOnDoc(pdoc), 1);
    }
}

TEST_F(WindowCmds, PickWindowRowsInBothOrders)
{
    Doc* pdocZ = NewDoc("C:\\w\\zeta.c");
    Doc* pdocA = NewDoc("C:\\w\\alpha.c");
    NewDoc("C:\\w\\nowin.c");
    Sw* pswA = NewWindow(pdocA);
    Sw* pswZ = NewWindow(pdocZ);
    std::vector<PickRow> byName = RgPickRows(true);
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_EQ(byName[0].psw, pswA);
    EXPECT_EQ(byName[1].psw, pswZ);
    EXPECT_EQ(byName[0].text.substr(0, 3), "1  ");
    EXPECT_EQ(byName[2].text, "3  C:\\w\\nowin.c\tno window");
    EXPECT_EQ(byName[2].psw, nullptr);
    std::vector<PickRow> byUse = RgPickRows(false);
    ASSERT_EQ(byUse.size(), 3u);
    EXPECT_EQ(byUse[0].psw, pswZ);
    EXPECT_EQ(byUse[1].psw, pswA);
}

// A click on the column header switches the order and keeps the choice.
TEST_F(WindowCmds, PickWindowHeaderClickSwitchesTheOrder)
{
    Sw* pswB = NewWindow(NewDoc("C:\\w\\bravo.c"));
    Sw* pswA = NewWindow(NewDoc("C:\\w\\alpha.c"));
    NewWindow(NewDoc("C:\\w\\charlie.c"));
    SetPickWindowByName(true);
    std::vector<Sw*> before, after;
    auto firstTwo = [](std::vector<Sw*>* pv) {
        std::vector<PickRow> rows = RgPickRows(FPickWindowByName());
        *pv = {rows[0].psw, rows[1].psw};
    };
    RunWithDlgSteps({[&](DlgRunState*) { firstTwo(&before); },
                     [](DlgRunState* prs) {
                         LbNotify n = {};
                         n.code = lbrColumnClick;
                         n.id = idDlgItemFirst + DlgIndexFromKey(prs, pickListKey);
                         n.hwnd = HwndOfDlgKey(prs, pickListKey);
                         n.item = -1;
                         ::SendMessageW(prs->hwnd, msgLbRequest, lbrColumnClick, reinterpret_cast<LPARAM>(&n));
                     },
                     [&](DlgRunState*) { firstTwo(&after); },
                     [](DlgRunState* prs) { PressDlgKey(prs, pickDone); }},
                    [] { return WindowCmd(cmdPickWindow); });
    EXPECT_FALSE(FPickWindowByName());
    EXPECT_EQ(before, (std::vector<Sw*>{pswA, pswB}));
    EXPECT_NE(after, before);
    SetPickWindowByName(true);
}

TEST_F(WindowCmds, PickWindowClosesOneOfADocumentsTwoWindowsKeepingIt)
{
    Doc* pdoc = NewDoc("C:\\w\\pick.c");
    Doc* pdocOther = NewDoc("C:\\w\\other.c");
    Sw* psw1 = NewWindow(pdoc);
    Sw* psw2 = NewWindow(pdoc);
    NewWindow(pdocOther);
    SetPickWindowByName(false);
    int iRow1 = -1;
    std::vector<PickRow> rows = RgPickRows(false);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].psw == psw1)
            iRow1 = static_cast<int>(i);
    ASSERT_GE(iRow1, 0);
    int cRowsAfter = -1;
    RunWithDlgSteps({[iRow1](DlgRunState* prs) { SelectRow(prs, pickListKey, iRow1); },
                     [](DlgRunState* prs) { PressDlgKey(prs, pickClose); },
                     [&cRowsAfter](DlgRunState* prs) { cRowsAfter = DlgGetItemRowCount(prs, pickListKey); },
                     [](DlgRunState* prs) { PressDlgKey(prs, pickDone); }},
                    [] { return WindowCmd(cmdPickWindow); });
    EXPECT_TRUE(FDocListed(pdoc));
    EXPECT_FALSE(FSwListed(psw1));
    EXPECT_TRUE(FSwListed(psw2));
    EXPECT_EQ(CSwOnDoc(pdoc), 1);
    EXPECT_EQ(cRowsAfter, 2);
    SetPickWindowByName(true);
}

// ---- The Window menu's windows ----

class WindowMenu : public WindowCmds {
protected:
    void SetUp() override
    {
        WindowCmds::SetUp();
        MenuSetInit();
        static const int32_t rgcmdOther[] = {57, 0};
        for (int i = 0; i < 7; ++i)
            ASSERT_EQ(AddMenu("Other", -1, rgcmdOther), 1);
        static const int32_t rgcmdWindow[] = {110, 153, -1, cmdPickWindow, -1, 0};
        ASSERT_EQ(AddMenu("Window", -1, rgcmdWindow), 1);
    }
    void TearDown() override
    {
        WindowCmds::TearDown();
        MenuSetInit();
    }
    // The names of the items after the menu's own five, with a '*' on a checked one.
    static std::vector<std::string> Listed()
    {
        RebuildWindowMenuList();
        std::vector<std::string> v;
        MenuDesc* pmd = PmdOfMenu(7);
        for (int pos = 5; pos < MenuItemCount(7); ++pos) {
            char sz[256];
            GetCmdName(CmdOfMenuItem(7, pos), sz);
            v.push_back(std::string(sz) + (pmd->rgitem[pos].flags & mifChecked ? "*" : ""));
        }
        return v;
    }
};

// The windows in recent use under numbers, the current one checked, then Pick Window; an entry
// brings its window to the front and keeps its command while the window lives; a closed window's
// command is gone.
TEST_F(WindowMenu, EntriesFollowRecentUseActivateTheirWindowAndGoWithIt)
{
    Sw* pswA = NewWindow(NewDoc("C:\\w\\a&b.c"));
    Sw* pswB = NewWindow(NewDoc("C:\\w\\b.c"));
    NewWindow(NewDoc("C:\\w\\c.c"));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"&1  c.c*", "&2  b.c", "&3  a&&b.c", "Pick Window..."}));
    int icmdA = IcmdWindowEntry(pswA, false), icmdB = IcmdWindowEntry(pswB, false);
    ASSERT_NE(icmdA, 0);
    EXPECT_EQ(FileCmd(icmdA), 0);
    EXPECT_EQ(PswCurrent(), pswA);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"&1  a&&b.c*", "&2  c.c", "&3  b.c", "Pick Window..."}));
    EXPECT_EQ(IcmdWindowEntry(pswA, false), icmdA);
    SwDestroy(pswB);
    Pump();
    int imenu, pos;
    EXPECT_FALSE(FFindMenuCommand(icmdB, &imenu, &pos));
    CmdInfo info;
    FillCmdInfo(icmdB, &info, nullptr, false, true);
    EXPECT_NE(info.icmd, cmdUserWindow);
    EXPECT_EQ(FileCmd(icmdB), 1);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"&1  a&&b.c*", "&2  c.c", "Pick Window..."}));
}

// A caption longer than a menu label keeps whole characters: a long name of characters outside
// the basic plane (four bytes each) or of two-byte letters, with ampersands, is cut between them.
TEST_F(WindowMenu, LongCaptionsAreCutBetweenCharacters)
{
    std::string emoji, cyrillic;
    for (int i = 0; i < 30; ++i)
        emoji += "&&&&\xf0\x9f\x98\x80";
    for (int i = 0; i < 80; ++i)
        cyrillic += "&\xd0\x96";
    ASSERT_LT(emoji.size() + 7, 256u);   // paths fit, their doubled ampersands do not
    ASSERT_LT(cyrillic.size() + 8, 256u);
    NewWindow(NewDoc(("C:\\w\\" + emoji + ".c").c_str()));
    NewWindow(NewDoc(("C:\\w\\x" + cyrillic + ".c").c_str()));
    std::vector<std::string> v = Listed();
    ASSERT_EQ(v.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        std::string s = v[i];
        if (!s.empty() && s.back() == '*')
            s.pop_back();
        EXPECT_GT(s.size(), 200u);
        EXPECT_GT(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), (int)s.size(), nullptr, 0), 0);
        // No lone ampersand at the cut.
        size_t cAmp = s.size() - s.find_last_not_of('&') - 1;
        EXPECT_EQ(cAmp % 2, 0u) << s;
    }
}

// By name: case and a leading '!' do not count; a hidden document's window is left out.
TEST_F(WindowMenu, ByNameIgnoresCaseAndALeadingBangAndLeavesHiddenDocumentsOut)
{
    DisplayOpts().SortWindowMenuByName = 1;
    NewWindow(NewDoc("C:\\w\\zeta.c"));
    NewWindow(NewDoc("C:\\w\\!alpha.c"));
    Doc* pdocHidden = NewDoc("C:\\w\\hidden.c");
    NewWindow(pdocHidden);
    NewWindow(NewDoc("C:\\w\\Beta.c"));
    pdocHidden->flags |= fDocHidden;
    NoteSwListChange();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"&1  !alpha.c", "&2  Beta.c*", "&3  zeta.c", "Pick Window..."}));
}

}  // namespace

namespace {

// Two hundred windows: as many entries as the work area holds below the menu's own items (at
// least 15, at most 100), plus one, then Pick Window...
TEST_F(WindowMenu, ManyWindowsListAsManyAsTheScreenHoldsThenPickWindow)
{
    for (int i = 0; i < 200; ++i) {
        char sz[64];
        snprintf(sz, sizeof sz, "C:\\w\\many%03d.c", i);
        NewWindow(NewDoc(sz));
    }
    RECT rcWork;
    GetWorkAreaOfWindow(hwndMainFrame, &rcWork);
    int dyItem = std::max(1, ::GetSystemMetrics(SM_CYMENUSIZE));
    int cRoom = std::clamp((int)(rcWork.bottom - rcWork.top - 20) / dyItem - 5, 15, 100);
    std::vector<std::string> v = Listed();
    ASSERT_EQ((int)v.size(), cRoom + 1 + 1);
    EXPECT_EQ(v.front(), "&1  many199.c*");
    EXPECT_EQ(v.back(), "Pick Window...");
    char szLast[32];
    snprintf(szLast, sizeof szLast, "many%03d.c", 199 - cRoom);
    EXPECT_EQ(v[v.size() - 2].substr(v[v.size() - 2].size() - 9), szLast);
}

}  // namespace
