// The status bar in the frame: its strip and pane frames as painted, the caret position display
// and its 250 ms spacing, the message rules (equal texts, suspension, long and non-BMP texts),
// the double clicks on "INS" and "BRO", and Show File Status.
#include <gtest/gtest.h>
#include "testutil.h"
#include "docenv.h"
#include "commands/cmd.h"
#include "commands/macevent.h"
#include "display/swmdi.h"
#include "doc/docload.h"
#include "doc/typing.h"
#include "shell/config.h"
#include "doctypes.h"
#include "shell/cmdline.h"
#include "shell/main.h"
#include "shell/status.h"
#include "toolbox/cmdsvc.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include <string>
#include <vector>

namespace {

// Drives the status bar of a real main frame and checks the text it holds, the pixels it paints
// and whether it asks to be repainted. The fixture opens a three-line file, registers one window
// on it and makes it the current document, so the position on show comes from sw.sel. Time stands
// still until a test adds to tNow, which is why position checks usually advance it before they
// call StatusUpdatePos. After a message, StatusShowPos hands the main pane back to the position.
DWORD tNow;
DWORD FakeNow() { return tNow; }

// Frame, document and window are built anew for each test, while the screen metrics and the
// command table are set up once for the suite. Much of the state touched is global, so TearDown
// puts it back.
class StatusTest : public ::testing::Test {
protected:
    // The DPI override is set ahead of FInitScreen, and PaneRect passes the same 96, so the
    // expected layout does not depend on the monitor.
    static void SetUpTestSuite()
    {
        screenSeams.dpiOverride = 96;
        ASSERT_TRUE(FInitScreen(nullptr));
        ASSERT_TRUE(InitCmdTable());
    }
    void SetUp() override
    {
        StartDocLayers("CorlithStatusTest\\4.0", false);
        ASSERT_TRUE(FRegisterFrameClass(::GetModuleHandleW(nullptr)));
        RECT rc = {20, 20, 820, 520};
        ASSERT_NE(HwndCreateMainFrame(&rc), nullptr);
        ::ShowWindow(hwndMainFrame, SW_SHOW);
        hwndStatus = HwndStatusBar();
        ASSERT_NE(hwndStatus, nullptr);
        SetAppRunState(appRunNormal);
        // From here the bar reads tNow, so the 250 ms spacing can be tested to the millisecond
        // without sleeping.
        SetStatusClockForTest(FakeNow);
        tNow = 1000000;
        fileA = dir.Make("a.c", "\tabc\r\nline two\r\nthree\r\n");
        pdoc = PdocOpen(fileA.c_str(), -1, false);
        ASSERT_NE(pdoc, nullptr);
        sw = Sw{};
        sw.pdoc = pdoc;
        sw.sel.doc = pdoc;
        SwAddWindow(&sw);
        pdocCurrent = pdoc;
        // Clears the text and returns the pane to position display, so that no message from an
        // earlier test is still on show.
        StatusMsg("");
        StatusShowPos();
    }
    void TearDown() override
    {
        // The window list was given the address of a fixture member, so the entry must go before
        // the fixture does. A test that takes sw out early has to add it again.
        SwRemoveWindow(&sw);
        pdocCurrent = nullptr;
        SetStatusClockForTest(nullptr);
        FSetDocTypeTable(nullptr, 0);
        SetMacroEventsEnabled(false);
        ClearMacroEvents();
        EditOpts().fBrowserMode = 0;
        SetTypingMode(false);
        ::DestroyWindow(hwndMainFrame);
        hwndMainFrame = hwndMdiClient = nullptr;
        MSG msg;
        // Empties this thread's message queue, so that nothing left from the destroyed frame
        // reaches the next test.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        SetAppRunState(appRunNormal);
        StopDocLayers(false);
    }
    // Lines and character indexes count from 0, while the bar shows both from 1. Only sw.sel
    // changes here; the bar learns of it at the next StatusUpdatePos.
    void Caret(int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLim)
    {
        sw.sel.lnFirst = lnFirst;
        sw.sel.ichFirst = ichFirst;
        sw.sel.lnLast = lnLast;
        sw.sel.ichLim = ichLim;
    }
    // Computes the pane from the bar's present client width, so the result stays right if the
    // frame is resized. Index 2 is the rightmost pane and 3 the one touching it on the left, so
    // indexes do not run from left to right.
    RECT PaneRect(int i)
    {
        RECT rc;
        ::GetClientRect(hwndStatus, &rc);
        StatusPanes panes;
        ComputeStatusPanes(&rc, 96, screenInfo.dyUiText, screenInfo.dxUiAveChar, &panes);
        return panes.rgrc[i];
    }
    // Aims at the middle of the pane. SendMessageW returns after the bar has handled the click, so
    // the mode can be checked at once.
    void DoubleClick(int pane)
    {
        RECT rc = PaneRect(pane);
        LPARAM lp = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        ::SendMessageW(hwndStatus, WM_LBUTTONDBLCLK, 0, lp);
    }
    TempDir dir;
    std::string fileA;
    HWND hwndStatus = nullptr;
    Doc* pdoc = nullptr;
    Sw sw;
};

TEST_F(StatusTest, StripHeightLayoutAndSunkenPaneFramesAt96Dpi)
{
    int h = screenInfo.dyUiText;
    ASSERT_GE(h, 4);
    // Text height plus half of it, rounded up: 16 gives 24 and 15 gives 23.
    EXPECT_EQ(StatusBarHeight(), h + (h + 1) / 2);
    RECT rcClient, rcBar, rcMdi;
    ::GetClientRect(hwndMainFrame, &rcClient);
    ::GetWindowRect(hwndStatus, &rcBar);
    ::MapWindowPoints(nullptr, hwndMainFrame, reinterpret_cast<POINT*>(&rcBar), 2);
    ::GetWindowRect(hwndMdiClient, &rcMdi);
    ::MapWindowPoints(nullptr, hwndMainFrame, reinterpret_cast<POINT*>(&rcMdi), 2);
    EXPECT_EQ(rcBar.bottom, rcClient.bottom);
    EXPECT_EQ(rcBar.bottom - rcBar.top, StatusBarHeight());
    EXPECT_EQ(rcBar.left, 0);
    EXPECT_EQ(rcBar.right, rcClient.right);
    EXPECT_EQ(rcMdi.bottom, rcBar.top) << "the MDI client ends above the bar";
    EXPECT_TRUE(::IsWindowVisible(hwndStatus));

    // The layout at 96 DPI: w = 12 pixels of margin, e = 5 average characters per small pane.
    int cx = rcBar.right - rcBar.left, cy = rcBar.bottom - rcBar.top;
    int w = 12, d = screenInfo.dxUiAveChar, e = 5 * d;
    // Takes off four margins and the two small panes; what is left is shared by the main and the
    // info pane. With cx = 784 and d = 6, e is 30 and f is 784 - 48 - 60 = 676.
    int f = cx - 4 * w - 2 * e;
    // Above 16 * e the main pane gets half, otherwise about two thirds. With e = 30 the limit is
    // 480: 676 becomes 338, while 300 would lose (600 + 3) / 6 = 100 and become 200.
    f -= 16 * e < f ? (f + 1) / 2 : (2 * f + 3) / 6;
    int top = h / 4 + 1, bottom = cy - h / 4;
    const RECT expected[4] = {{w, top, f, bottom},
                              {f + w, top, cx - 10 * d - 3 * w, bottom},
                              {cx - w - e, top, cx - w, bottom},
                              {cx - w - 2 * e, top, cx - w - e, bottom}};
    // Painting into a bitmap lets pixels be read even when another window covers the frame.
    DibCanvas canvas(cx, cy);
    ::SendMessageW(hwndStatus, WM_PRINTCLIENT, (WPARAM)canvas.Hdc(), PRF_CLIENT);
    COLORREF rgbShadow = ::GetSysColor(COLOR_BTNSHADOW), rgbLight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    for (int i = 0; i < 4; ++i) {
        const RECT& rc = expected[i];
        RECT rcGot = PaneRect(i);
        EXPECT_TRUE(::EqualRect(&rc, &rcGot)) << "pane " << i;
        int ym = (rc.top + rc.bottom) / 2, xm = (rc.left + rc.right) / 2;
        EXPECT_EQ(canvas.At(rc.left, ym), rgbShadow) << "left edge of pane " << i;
        EXPECT_EQ(canvas.At(xm, rc.top), rgbShadow) << "top edge of pane " << i;
        EXPECT_EQ(canvas.At(rc.right - 1, ym), rgbLight) << "right edge of pane " << i;
        EXPECT_EQ(canvas.At(xm, rc.bottom - 1), rgbLight) << "bottom edge of pane " << i;
        // For pane 2 this pixel is the right edge of pane 3, which is painted in the light colour,
        // so the check holds there too.
        EXPECT_NE(canvas.At(rc.left - 1, ym), rgbShadow) << "nothing left of pane " << i;
    }
    // Off, the strip goes and the MDI client takes it back.
    SetStatusBarVisible(false);
    ::GetWindowRect(hwndMdiClient, &rcMdi);
    ::MapWindowPoints(nullptr, hwndMainFrame, reinterpret_cast<POINT*>(&rcMdi), 2);
    EXPECT_EQ(rcMdi.bottom, rcClient.bottom);
    EXPECT_FALSE(::IsWindowVisible(hwndStatus));
    SetStatusBarVisible(true);
}

TEST_F(StatusTest, PositionFollowsTheCaretAtMostEvery250MsWithTabColumnsAndStates)
{
    TestDocType dt;
    GetDocType(0, &dt);
    const struct {
        int tabWidth;
        int32_t lnFirst, ichFirst, lnLast;
        uint32_t flags;
        int32_t codePage;
        std::string text;
    } cases[] = {
        {4, 0, 2, 0, 0, 0, "Line 1  Col 6   [UTF-8]"},
        {8, 0, 2, 0, 0, 0, "Line 1  Col 10   [UTF-8]"},
        {8, 0, 0, 0, 0, 0, "Line 1  Col 1   [UTF-8]"},
        {4, 1, 4, 3, 0, 0, "Line 2  Col 5  (3 lines)  [UTF-8]"},
        {4, 2, 1, 2, fDocReadOnly, 0, "Line 3  Col 2  [R/O]   [UTF-8]"},
    };
    for (const auto& c : cases) {
        dt.TabWidth = c.tabWidth;
        ASSERT_TRUE(FSetDocTypeTable(&dt, 1));
        pdoc->flags = (pdoc->flags & ~fDocReadOnly) | c.flags;
        Caret(c.lnFirst, c.ichFirst, c.lnLast, c.ichFirst);
        tNow += 250;
        // The first two rows differ in tab width alone, with the caret unmoved, so the position is
        // declared stale before the update is asked for.
        StatusInvalidatePos();
        StatusUpdatePos();
        EXPECT_EQ(SzStatusMainText(), c.text);
    }
    // Without a code page the name goes.
    int32_t cp = pdoc->codePage;
    // No StatusInvalidatePos this time: a changed code page has to show by itself, though the
    // caret has not moved. The read-only flag of the last row is still set.
    pdoc->codePage = 0;
    tNow += 250;
    StatusUpdatePos();
    EXPECT_STREQ(SzStatusMainText(), "Line 3  Col 2  [R/O]  ");
    pdoc->codePage = cp;
    pdoc->flags &= ~fDocReadOnly;
    // Two moves within 250 ms in the same document: one update.
    Caret(0, 0, 0, 0);
    tNow += 1000;
    StatusUpdatePos();
    EXPECT_STREQ(SzStatusMainText(), "Line 1  Col 1   [UTF-8]");
    Caret(1, 0, 1, 0);
    // One millisecond short of the limit the old text must stay; the next step reaches exactly
    // 250, which is already enough.
    tNow += 249;
    StatusUpdatePos();
    EXPECT_STREQ(SzStatusMainText(), "Line 1  Col 1   [UTF-8]");
    tNow += 1;
    StatusUpdatePos();
    EXPECT_STREQ(SzStatusMainText(), "Line 2  Col 1   [UTF-8]");
    // Held: a message stays.
    StatusHold();
    StatusMsg("Held");
    tNow += 1000;
    StatusUpdatePos();
    EXPECT_STREQ(SzStatusMainText(), "Held");
    StatusShowPos();
    StatusUpdatePos();
    EXPECT_STREQ(SzStatusMainText(), "Line 2  Col 1   [UTF-8]");
    // Every idle pass asks: nothing changed paints nothing, with a document or without one.
    ::ValidateRect(hwndStatus, nullptr);
    tNow += 1000;
    StatusUpdatePos();
    EXPECT_FALSE(::GetUpdateRect(hwndStatus, nullptr, FALSE));
    SwRemoveWindow(&sw);
    pdocCurrent = nullptr;
    StatusUpdatePos();
    EXPECT_STREQ(SzStatusMainText(), "");
    ::ValidateRect(hwndStatus, nullptr);
    tNow += 1000;
    StatusUpdatePos();
    EXPECT_FALSE(::GetUpdateRect(hwndStatus, nullptr, FALSE)) << "an empty bar is not painted again";
    // Registers the window again, because TearDown removes it.
    SwAddWindow(&sw);
    pdocCurrent = pdoc;
}

TEST_F(StatusTest, ASelectionGrownFromTheCaretShowsItsLines)
{
    Caret(0, 0, 0, 0);
    tNow += 1000;
    StatusUpdatePos();
    EXPECT_STREQ(SzStatusMainText(), "Line 1  Col 1   [UTF-8]");
    Caret(0, 0, 2, 0);
    tNow += 1000;
    StatusUpdatePos();
    EXPECT_STREQ(SzStatusMainText(), "Line 1  Col 1  (3 lines)  [UTF-8]");
}

TEST_F(StatusTest, AGivenWindowsPositionGivesWayToTheCaretOnceThatWindowCloses)
{
    Sw swOther = {};
    swOther.pdoc = pdoc;
    swOther.sel.doc = pdoc;
    SwAddWindow(&swOther);
    Caret(0, 0, 0, 0);
    tNow += 1000;
    StatusShowPosOf(&swOther, 2, 3);
    EXPECT_STREQ(SzStatusMainText(), "Line 3  Col 4   [UTF-8]");
    // Closes the window whose position is on show. The document remains open in sw, whose caret is
    // at the start, so the next update must read that one.
    SwRemoveWindow(&swOther);
    tNow += 1000;
    StatusUpdatePos();
    EXPECT_STREQ(SzStatusMainText(), "Line 1  Col 1   [UTF-8]") << "the closed window's line stays on show";
}

TEST_F(StatusTest, MessagesEqualTextsSuspensionAndTextsBeyondThePane)
{
    SetMacroEventsEnabled(true);
    ClearMacroEvents();
    StatusMsg("Saved %s", "a.c");
    // Matches the earlier message only after formatting, so the comparison has to be made on the
    // finished text; hence one event, not two.
    StatusMsg("Saved a.c");
    ASSERT_EQ(CMacroEventsQueued(), 1);
    char szName[256], szArg[256];
    ASSERT_TRUE(FMacroEventAt(0, szName, szArg));
    EXPECT_STREQ(szName, "StatusbarUpdate");
    EXPECT_STREQ(szArg, "Saved a.c");
    StatusMsg(nullptr);   // empty: no event
    EXPECT_EQ(CMacroEventsQueued(), 1);
    // What other modules say through the toolkit's command source arrives too.
    CommandSource()->StatusMsg("Parsing...");
    EXPECT_STREQ(SzStatusMainText(), "Parsing...");
    // Suspended: lost, not queued.
    StatusSuspend();
    StatusMsg("Lost");
    StatusResume();
    EXPECT_STREQ(SzStatusMainText(), "Parsing...");
    // Busy sections restore what was shown.
    StatusBeginBusy("Working");
    // A nested section leaves the outer text in place, and each begin needs its own end before the
    // earlier message is back.
    StatusBeginBusy("Inner");
    EXPECT_STREQ(SzStatusMainText(), "Working");
    StatusEndBusy();
    StatusEndBusy();
    EXPECT_STREQ(SzStatusMainText(), "Parsing...");
    // Outside the basic plane, and longer than a pane holds: cut before a whole character.
    std::string face = "\xF0\x9F\x98\x80";
    std::string longText;
    for (int i = 0; i < 100; ++i)
        longText += face;
    StatusMsg("%s", longText.c_str());
    std::string got = SzStatusMainText();
    EXPECT_LE(got.size(), 255u);
    EXPECT_EQ(got.size() % 4, 0u) << "no character cut in two";
    EXPECT_EQ(got, longText.substr(0, got.size()));
    StatusInfoMsg("%s", longText.c_str());
    EXPECT_EQ(std::string(SzStatusInfoText()).size() % 4, 0u);
    // It paints without harm.
    RECT rc;
    ::GetClientRect(hwndStatus, &rc);
    DibCanvas canvas(rc.right, rc.bottom);
    ::SendMessageW(hwndStatus, WM_PRINTCLIENT, (WPARAM)canvas.Hdc(), PRF_CLIENT);
    ::RedrawWindow(hwndStatus, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    StatusLockInfo();
    StatusInfoMsg("locked out");
    StatusUnlockInfo();
    EXPECT_NE(std::string(SzStatusInfoText()), "locked out");
    StatusClearInfo();
    EXPECT_STREQ(SzStatusInfoText(), "");
}

TEST_F(StatusTest, DoubleClicksOnInsAndBroToggleTheirModes)
{
    ASSERT_FALSE(FOvertypeMode());
    DoubleClick(2);
    EXPECT_TRUE(FOvertypeMode()) << "INS becomes OVR";
    DoubleClick(2);
    EXPECT_FALSE(FOvertypeMode());
    ASSERT_EQ(EditOpts().fBrowserMode, 0);
    DoubleClick(3);
    EXPECT_EQ(EditOpts().fBrowserMode, 1);
    DoubleClick(3);
    EXPECT_EQ(EditOpts().fBrowserMode, 0);
    DoubleClick(0);   // the main pane does nothing
    EXPECT_FALSE(FOvertypeMode());
    EXPECT_EQ(EditOpts().fBrowserMode, 0);
}

TEST_F(StatusTest, ShowFileStatusGivesLinesBytesAndTheFileState)
{
    EXPECT_TRUE(RunCmd(54, cmdsrcMenu));
    EXPECT_STREQ(SzStatusMainText(), "3 lines; 23 bytes [UTF-8]");
    pdoc->flags |= fDocDirty;
    EXPECT_TRUE(RunCmd(54, cmdsrcMenu));
    EXPECT_STREQ(SzStatusMainText(), "3 lines; 23 bytes [UTF-8] [Modified]");
    pdoc->flags &= ~fDocDirty;
    // A new document with nothing typed in it counts as one line of 2 bytes, and is marked as a
    // new file.
    Doc* pdocNew = PdocNew(nullptr);
    ASSERT_NE(pdocNew, nullptr);
    pdocCurrent = pdocNew;
    EXPECT_TRUE(RunCmd(54, cmdsrcMenu));
    EXPECT_STREQ(SzStatusMainText(), "1 lines; 2 bytes [UTF-8] [New File]");
    // Points the global back at the fixture's document before the new one is freed, so it never
    // refers to freed memory.
    pdocCurrent = pdoc;
    DocFree(pdocNew, true);
}

// The encoding is named as the file has it: with its mark or without.
TEST_F(StatusTest, TheEncodingsNameSaysWhetherTheFileHasItsMark)
{
    const struct {
        int32_t codePage;
        const char* szName;
    } cases[] = {
        {cpUtf8, "UTF-8"},
        {cpUtf8Bom, "UTF-8 with BOM"},
        {cpUtf16, "UTF-16 LE no BOM"},
        {cpUtf16Bom, "UTF-16 LE with BOM"},
        {1252, "Western European (Windows)"},
    };
    for (const auto& c : cases) {
        // Only the field changes, not the loaded text, so the counts stay at 3 lines and 23 bytes
        // while the name varies.
        pdoc->codePage = c.codePage;
        tNow += 250;
        StatusUpdatePos();
        EXPECT_EQ(SzStatusMainText(), std::string("Line 1  Col 1   [") + c.szName + "]");
        EXPECT_TRUE(RunCmd(54, cmdsrcMenu));
        EXPECT_EQ(SzStatusMainText(), std::string("3 lines; 23 bytes [") + c.szName + "]");
        // Drops the file status text, so that the next round's StatusUpdatePos can write the
        // position again.
        StatusShowPos();
    }
}

// A handed-over line's "c" names a command, run by its index after the line is applied.
TEST_F(StatusTest, AHandedOverCommandRunsByName)
{
    StatusMsg("");
    EXPECT_EQ(HandleExternalCommandRequest("other.exe -c \"Show File Status\"", dir.Path().c_str()), 1);
    EXPECT_STREQ(SzStatusMainText(), "3 lines; 23 bytes [UTF-8]");
    // Without this the text of the first run would still be there and the check below would pass
    // even if the command did not run.
    StatusMsg("");
    EXPECT_EQ(HandleExternalCommandRequest("other.exe -c \"show FILE status\"", dir.Path().c_str()), 1)
        << "case ignored";
    EXPECT_STREQ(SzStatusMainText(), "3 lines; 23 bytes [UTF-8]");
    // An unknown name gives 1 as well, so this value must not be read like the 1 returned above,
    // where the command did run.
    EXPECT_EQ(RunCommandOrMacroByName("No Such Command"), 1);
}

}  // namespace
