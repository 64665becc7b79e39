// Panel hosts: the tab row, Ctrl+Tab, hiding and closing, the panel limit, the caption toolbars,
// tips and menu, hit codes, zoom, the transparency pop-up and its refusal, and the modal state.
#include "deskfixture.h"
#include <commctrl.h>
#include <atomic>

namespace {

// Drives real panel host windows with direct calls, sent messages and injected mouse and keyboard
// input, then reads back window state, tabs, toolbars and hit codes. HostWith supplies the host
// under test and Panel picks one of its panels by index, while NewPanel makes a panel that belongs
// to no host until it is added. Option changes, lookups by id and minimising go through the shared
// deskMgr and ptray. Input that opens a modal loop is sent through FRunInput, or from a worker
// thread or timer, because the thread running the test is busy inside that loop. HostOpaqueTest
// repeats part of the checks on a desk set up without transparency.
class HostTest : public DeskTest {};

TEST_F(HostTest, ASecondShownPanelBringsTheTabRowAndHidingItTakesItAway)
{
    Floater* p = HostWith({"Solo"});
    ASSERT_NE(p, nullptr);
    // With one shown panel the tab row may be missing altogether or exist hidden; either state
    // passes.
    EXPECT_TRUE(p->ptabs == nullptr || !::IsWindowVisible(p->ptabs->hwnd));
    TestPanel* pSecond = NewPanel("TestSecond", "Second");
    ASSERT_TRUE(p->AddPanel(pSecond, true));
    ASSERT_NE(p->ptabs, nullptr);
    EXPECT_TRUE(::IsWindowVisible(p->ptabs->hwnd));
    EXPECT_EQ(p->ptabs->TabCount(), 2);
    EXPECT_STREQ(p->ptabs->SzTabLabel(1), "Second");
    // Each tab carries its panel's address as its user value, so the selection is checked by
    // identity and not by label.
    EXPECT_EQ(p->ptabs->GetSelectedUser(), (intptr_t)pSecond);
    // The panels share the content area under the tab row.
    RECT rcTabs, rcPanel;
    GetWindowRectInParent(p->ptabs->hwnd, &rcTabs);
    GetWindowRectInParent(pSecond->hwnd, &rcPanel);
    EXPECT_EQ(rcPanel.top, rcTabs.bottom);
    EXPECT_FALSE(::IsWindowVisible(Panel(p, 0)->hwnd));
    // A tab click (selection notice) activates its panel.
    p->ptabs->SelectTab(0);
    EXPECT_EQ(p->ActivePanel(), Panel(p, 0));
    EXPECT_TRUE(::IsWindowVisible(Panel(p, 0)->hwnd));
    EXPECT_FALSE(::IsWindowVisible(pSecond->hwnd));
    // Hiding leaves the panel in the host, so it is the count of shown panels, not of panels held,
    // that takes the tab row away.
    pSecond->Show(false);
    EXPECT_FALSE(::IsWindowVisible(p->ptabs->hwnd));
    EXPECT_EQ(p->ActivePanel(), Panel(p, 0));
}

TEST_F(HostTest, CtrlTabAndCtrlShiftTabWrapOverShownPanelsSkippingHiddenOnes)
{
    Floater* p = HostWith({"A", "B", "C", "D"});
    ASSERT_NE(p, nullptr);
    // Leaves indices 0, 1 and 3 shown; starting from 3 makes the very first forward step a wrap.
    Panel(p, 2)->Show(false);
    p->SetActive(3);
    ::SetActiveWindow(p->hwnd);
    ::SetFocus(Panel(p, 3)->hwnd);
    ASSERT_EQ(::GetActiveWindow(), p->hwnd);
    std::vector<int> seen;
    auto step = [&](bool fBack) {
        int before = p->active;
        // An ASSERT inside the lambda returns only from the lambda. The failed step then adds
        // nothing to seen, and the comparison of the whole sequence fails too.
        ASSERT_TRUE(FRunInput([&] {
            if (fBack)
                InputKeys({{VK_CONTROL, true}, {VK_SHIFT, true}, {VK_TAB, true}, {VK_TAB, false}, {VK_SHIFT, false},
                           {VK_CONTROL, false}});
            else
                InputChord(VK_CONTROL, VK_TAB);
        }, 0));
        // The switch may be handled after the input call returns, so messages are pumped until the
        // active index changes. If it doesn't change, the old index is recorded and shows up in
        // the sequence.
        FPumpUntil([&] { return p->active != before; });
        seen.push_back(p->active);
    };
    for (bool fBack : {false, false, false, true, true, true})
        step(fBack);
    // From 3, forward wraps to 0, goes to 1, then jumps over the hidden 2 to 3; backward gives 1,
    // 0 and wraps to 3.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 3, 1, 0, 3}));
    // Without the host active, Ctrl+Tab is not the host's.
    ::SetActiveWindow(hwndFrame);
    int before = p->active;
    // No change is expected here, so there is nothing to wait for as step does; the index is
    // compared once the input has run.
    ASSERT_TRUE(FRunInput([] { InputChord(VK_CONTROL, VK_TAB); }));
    EXPECT_EQ(p->active, before);
}

TEST_F(HostTest, HidingTheOnlyShownPanelHidesTheHostAndShowingItBringsTheHostBack)
{
    Floater* p = HostWith({"Only", "Hidden"});
    ASSERT_NE(p, nullptr);
    Panel(p, 1)->Show(false);
    ASSERT_TRUE(::IsWindowVisible(p->hwnd));
    Panel(p, 0)->Show(false);
    EXPECT_FALSE(::IsWindowVisible(p->hwnd));
    // Shown and held panels are counted apart: none is shown now, yet both still belong to the
    // host.
    EXPECT_EQ(p->CountShownPanels(), 0);
    EXPECT_EQ(p->cPanels, 2);
    // Showing the other panel, not the one just hidden, proves that any panel can bring the host
    // back and becomes the active one.
    Panel(p, 1)->Show(true);
    EXPECT_TRUE(::IsWindowVisible(p->hwnd));
    EXPECT_EQ(p->ActivePanel(), Panel(p, 1));
    // Ctrl+W hides a floating host; its panels stay.
    ::SendMessageW(Panel(p, 1)->hwnd, msgCommandKey, kcCtrl | 'W', 0);
    EXPECT_FALSE(::IsWindowVisible(p->hwnd));
    EXPECT_EQ(p->cPanels, 2);
}

TEST_F(HostTest, CloseKeepsAHostWhoseOnlyPanelStaysAndNeverDestroysOneWithTwo)
{
    // fDelete is set on each panel of the case. It lets the host go only when there is a single
    // panel; with two the host stays whatever the flag says, and an empty host goes with no flag
    // to ask.
    struct Case {
        int cPanels;
        bool fDelete;
        bool fHostGoes;
    } rgcase[] = {{1, false, false}, {1, true, true}, {2, true, false}, {2, false, false}, {0, false, true}};
    for (const Case& c : rgcase) {
        std::vector<std::string> titles;
        for (int i = 0; i < c.cPanels; ++i)
            titles.push_back("P" + std::to_string(i));
        Floater* p = HostWith(titles);
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < c.cPanels; ++i)
            Panel(p, i)->fDelete = c.fDelete;
        // Close may destroy the host, so the id is copied first and p is not touched afterwards;
        // the lookup by id tells whether the host still exists.
        std::string id = p->szId;
        int cLive = TestPanel::cLive;
        p->Close();
        Floater* pAfter = deskMgr.FindHost(id.c_str());
        EXPECT_EQ(pAfter == nullptr, c.fHostGoes) << c.cPanels << c.fDelete;
        if (pAfter) {
            EXPECT_FALSE(::IsWindowVisible(pAfter->hwnd));
            EXPECT_EQ(pAfter->cPanels, c.cPanels);
            EXPECT_EQ(TestPanel::cLive, cLive);
        } else {
            // A host that goes takes its panels with it: one live panel fewer for the single-panel
            // case, none fewer for the empty host.
            EXPECT_EQ(TestPanel::cLive, cLive - c.cPanels);
        }
    }
}

TEST_F(HostTest, ATwentyFirstPanelIsRefused)
{
    Floater* p = HostWith({});
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(p->AddPanel(NewPanel(("Test" + std::to_string(i)).c_str(), "x"), true)) << i;
    TestPanel* p21 = NewPanel("Test21", "21");
    EXPECT_FALSE(p->AddPanel(p21, true));
    EXPECT_FALSE(p->InsertPanel(p21, true, 0));
    // A true result does not mean the panel was taken in: the id names an existing full host, and
    // the checks below show the count still at 20 and the panel without a host.
    EXPECT_TRUE(Floater::FindOrCreateHost(p->szId, "Full", nullptr, p21));
    EXPECT_EQ(p->cPanels, 20);
    EXPECT_EQ(p21->phost, nullptr);
    EXPECT_EQ(p->ptabs->TabCount(), 20);
    // The same panel twice is refused too.
    EXPECT_FALSE(p->AddPanel(Panel(p, 3), true));
    // No host owns this panel, so the test has to destroy it itself.
    p21->DestroySelf();
}

TEST_F(HostTest, TheCaptionToolbarFollowsTheTransparencyOption)
{
    Floater* p = HostWith({"Cap"});
    ASSERT_NE(p, nullptr);
    struct Case {
        bool fOption;
        // A pointer to member, so each case names which of the host's toolbars must be the
        // caption's; the last row switches back to show that the change works both ways.
        Toolbar* Floater::*ptb;
        int cButtons;
    } rgcase[] = {{false, &Floater::ptbFloating, 2}, {true, &Floater::ptbTranslucent, 3}, {false, &Floater::ptbFloating, 2}};
    for (const Case& c : rgcase) {
        deskMgr.SetTransparencyOption(c.fOption);
        EXPECT_EQ(p->ptbCaption, p->*c.ptb) << c.fOption;
        EXPECT_EQ(ToolbarButtonCount(p->ptbCaption), c.cButtons);
        EXPECT_TRUE(::IsWindowVisible(p->ptbCaption->hwnd));
        // The style bit of each toolbar is read directly, because IsWindowVisible would also
        // depend on its parents. Exactly one of the three may have it, or two toolbars would
        // overlap in the caption.
        int cShown = 0;
        for (Toolbar* ptb : {p->ptbFloating, p->ptbTranslucent, p->ptbDocked})
            cShown += (::GetWindowLongW(ptb->hwnd, GWL_STYLE) & WS_VISIBLE) ? 1 : 0;
        EXPECT_EQ(cShown, 1);
        // It sits at the caption's right end, 3 pixels in.
        RECT rcBar, rcClient;
        GetWindowRectInParent(p->ptbCaption->hwnd, &rcBar);
        ::GetClientRect(p->hwnd, &rcClient);
        EXPECT_EQ(rcBar.right, rcClient.right - ScaleToDpi(3));
        EXPECT_EQ(rcBar.top, ScaleToDpi(3) - 1);
    }
}

TEST_F(HostTest, CaptionButtonTipsByTable)
{
    Floater* p = HostWith({"Tips"});
    ASSERT_NE(p, nullptr);
    // Indexed by button id; entry 0 is only a filler, since the loop starts at 1. Ids 6 and 7 must
    // answer with an empty text, not a null pointer.
    const char* rgsz[] = {"",
                          "Closes the panel window",
                          "Maximizes and Restores panel window size",
                          "Minimizes the panel window to the Tab Tray",
                          "Adjusts the panel window transparency",
                          "Click this handle to drag the panel into another window",
                          "",
                          ""};
    for (int id = 1; id <= 7; ++id) {
        // The tip request is sent straight to the host as a tooltip would send it, so no pointer
        // has to hover over a button.
        NMTTDISPINFOW di = {};
        di.hdr.hwndFrom = p->ptbCaption->hwnd;
        di.hdr.idFrom = (UINT_PTR)id;
        di.hdr.code = TTN_GETDISPINFOW;
        ::SendMessageW(p->hwnd, WM_NOTIFY, 0, (LPARAM)&di);
        ASSERT_NE(di.lpszText, nullptr);
        EXPECT_EQ(Utf8FromWsz(di.lpszText), rgsz[id]) << id;
    }
}

TEST_F(HostTest, TheCaptionMenuMaximisesRestoresMinimisesAndCloses)
{
    Floater* p = HostWith({"Menu"});
    ASSERT_NE(p, nullptr);
    RECT rcWork, rcStart;
    GetWorkAreaOfWindow(p->hwnd, &rcWork);
    ::GetWindowRect(p->hwnd, &rcStart);
    // Opens the caption menu with the mouse and picks an entry by pressing Down cDown times and
    // then Return. A menu opened this way starts with nothing selected, so 1 means the first
    // entry.
    auto menu = [&](int cDown) {
        RECT rcCap;
        p->GetCaptionRect(&rcCap);
        ::MapWindowPoints(p->hwnd, nullptr, (POINT*)&rcCap, 2);
        POINT pt = {rcCap.left + 40, (rcCap.top + rcCap.bottom) / 2};
        // Makes sure the point lies on the caption before any real click is sent; otherwise the
        // menu would not open and the keys would go elsewhere.
        ASSERT_EQ(::SendMessageW(p->hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)), HTCAPTION);
        ASSERT_TRUE(FRunInput([&] {
            InputClick(pt, true);
            ::Sleep(300);
            // The pauses give the menu time to open and to take each key before the next one
            // arrives.
            for (int i = 0; i < cDown; ++i)
                InputKey(VK_DOWN), ::Sleep(30);
            InputKey(VK_RETURN);
        }, 300));
    };
    menu(1);   // "Maximize Window"
    RECT rc;
    ::GetWindowRect(p->hwnd, &rc);
    EXPECT_TRUE(::EqualRect(&rc, &rcWork));
    EXPECT_TRUE(p->FZoomed());
    // While the host is zoomed the first entry restores, so the same key count now undoes the step
    // before.
    menu(1);   // "Restore"
    ::GetWindowRect(p->hwnd, &rc);
    EXPECT_TRUE(::EqualRect(&rc, &rcStart));
    menu(2);   // "Minimize"
    EXPECT_TRUE(p->fMinimized);
    EXPECT_FALSE(::IsWindowVisible(p->hwnd));
    EXPECT_TRUE(ptray->FHasHost(p));
    // The minimised host is hidden and has no caption to click, so it must come back before the
    // menu can be used again.
    p->SetMinimized(false);
    PumpLikeMainLoop(50);
    menu(3);   // "Close"
    EXPECT_FALSE(::IsWindowVisible(p->hwnd));
    // Closing and minimising both hide the host; its absence from the tray tells them apart.
    EXPECT_FALSE(ptray->FHasHost(p));
}

TEST_F(HostTest, EdgeAndCornerHitCodesByTable)
{
    Floater* p = HostWith({"Hits"}, RECT{200, 150, 560, 450});
    ASSERT_NE(p, nullptr);
    RECT wr;
    ::GetWindowRect(p->hwnd, &wr);
    // cs is the side of the corner squares and e the depth of the edge bands, both taken from
    // system metrics so that the table holds for other frame sizes and DPI.
    int cs = ::GetSystemMetrics(SM_CXVSCROLL), d1 = ScaleToDpi(1), e = ::GetSystemMetrics(SM_CXSIZEFRAME) + d1;
    RECT rcCap;
    p->GetCaptionRect(&rcCap);
    ::MapWindowPoints(p->hwnd, nullptr, (POINT*)&rcCap, 2);
    // The window's right and bottom are exclusive. With e = 5 the left band is left to left + 4
    // and the right band right - 5 to right - 1, so left + e is already client while right - e is
    // still the edge.
    int xm = (wr.left + wr.right) / 2, ym = (wr.top + wr.bottom) / 2, yCap = (rcCap.top + rcCap.bottom) / 2;
    struct Case {
        int x, y, code;
    } rgcase[] = {
        {wr.left, wr.top, HTTOPLEFT},
        {wr.left + cs - 1, wr.top + cs - 1, HTTOPLEFT},
        {wr.right - 1, wr.top, HTTOPRIGHT},
        {wr.right - cs - d1, wr.top + 2, HTTOPRIGHT},   // one pixel further in on the right
        {wr.left + 2, wr.bottom - cs - d1, HTBOTTOMLEFT},
        {wr.right - 1, wr.bottom - 1, HTBOTTOMRIGHT},
        {xm, wr.top, HTTOP},
        {xm, yCap, HTCAPTION},
        {wr.left, ym, HTLEFT},
        {wr.left + e - 1, ym, HTLEFT},
        {wr.right - e, ym, HTRIGHT},
        {xm, wr.bottom - e, HTBOTTOM},
        {xm, ym, HTCLIENT},
        {wr.left + e, ym, HTCLIENT},
        {wr.right + 5, ym, HTNOWHERE},
    };
    for (const Case& c : rgcase)
        EXPECT_EQ(::SendMessageW(p->hwnd, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.code)
            << c.x - wr.left << "," << c.y - wr.top;
}

TEST_F(HostTest, ZoomFillsTheWorkAreaOpaqueAndComesBack)
{
    Floater* p = HostWith({"Zoom"}, RECT{150, 120, 500, 420});
    ASSERT_NE(p, nullptr);
    // Starts from a transparency other than 0, so that the zero seen after zooming is the zoom's
    // doing.
    p->SetTransparency(30);
    RECT rcStart, rcWork, rc;
    ::GetWindowRect(p->hwnd, &rcStart);
    GetWorkAreaOfWindow(p->hwnd, &rcWork);
    // A double click on the caption zooms, another comes back.
    ::SendMessageW(p->hwnd, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(rcStart.left + 30, rcStart.top + 8));
    ::GetWindowRect(p->hwnd, &rc);
    EXPECT_TRUE(::EqualRect(&rc, &rcWork));
    EXPECT_EQ(p->transparency, 0);
    EXPECT_FALSE(::GetWindowLongW(p->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    p->Zoom(true);   // already zoomed: the rectangle to come back to stays
    ::SendMessageW(p->hwnd, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(rc.left + 30, rc.top + 8));
    ::GetWindowRect(p->hwnd, &rc);
    EXPECT_TRUE(::EqualRect(&rc, &rcStart));
    EXPECT_FALSE(p->FZoomed());
}

TEST_F(HostTest, TheTransparencyPopupSetsAHundredLessItsValueCappedAtNinety)
{
    ASSERT_TRUE(FUseTransparency());
    deskMgr.SetTransparencyOption(true);
    Floater* p = HostWith({"See"}, RECT{100, 100, 600, 450});
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->ptbCaption, p->ptbTranslucent);
    RECT rcButton;
    ::SendMessageW(p->ptbCaption->hwnd, TB_GETITEMRECT, 0, (LPARAM)&rcButton);
    ::MapWindowPoints(p->ptbCaption->hwnd, nullptr, (POINT*)&rcButton, 2);
    int posRead = -1;
    // Looks through this thread's top-level windows for a visible one with a trackbar as direct
    // child. The callback captures nothing, as the API requires, and hands the result back through
    // its LPARAM; returning FALSE ends the search.
    auto findTrack = [] {
        HWND hwndTrack = nullptr;
        ::EnumThreadWindows(::GetCurrentThreadId(), [](HWND h, LPARAM lp) -> BOOL {
            HWND t = ::FindWindowExW(h, nullptr, TRACKBAR_CLASSW, nullptr);
            if (t && ::IsWindowVisible(h)) {
                *(HWND*)lp = t;
                return FALSE;
            }
            return TRUE;
        }, (LPARAM)&hwndTrack);
        return hwndTrack;
    };
    // The pop-up runs its own loop on this thread: a timer reads and moves its trackbar.
    static std::function<void()> timed;
    HWND hwndTrackSeen = nullptr;
    int step = 0;
    // Static because the timer callback cannot capture. It holds references to this test's locals,
    // so it is cleared once the timer is killed. Each tick does one step at most, and ticks before
    // the pop-up is open do nothing.
    timed = [&] {
        HWND t = findTrack();
        if (!t)
            return;
        hwndTrackSeen = t;
        if (step == 0) {
            EXPECT_EQ(::SendMessageW(t, TBM_GETPOS, 0, 0), 100);   // from 100 - 0
            ::SendMessageW(t, TBM_SETPOS, TRUE, 15);                // below the range: 20
            ::SendMessageW(::GetParent(t), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 20), (LPARAM)t);
            step = 1;
        } else if (step == 1) {
            // Read one tick after the 15 was set, when the pop-up has handled the scroll message
            // and brought the slider back into its range.
            posRead = (int)::SendMessageW(t, TBM_GETPOS, 0, 0);
            step = 2;
            POINT ptOutside = {50, 600};
            // The closing click comes from another thread because this code runs inside the
            // pop-up's own loop. The point is copied, as the detached thread can outlive this
            // call; (50, 600) lies left of and below the host.
            std::thread([ptOutside] { InputClick(ptOutside); }).detach();
        }
    };
    // A timer without a window is dispatched by whichever message loop runs on this thread, the
    // pop-up's included; its returned id is needed to kill it.
    UINT_PTR idTimer = ::SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) { timed(); });
    // The pause after the click leaves time for several 100 ms ticks, enough to move the slider,
    // read it and close the pop-up.
    ASSERT_TRUE(FRunInput([&] { InputClick(CentreOf(rcButton)); ::Sleep(1500); }, 500));
    ::KillTimer(nullptr, idTimer);
    timed = nullptr;
    ASSERT_NE(hwndTrackSeen, nullptr);
    EXPECT_EQ(posRead, 20);
    EXPECT_EQ(p->transparency, 80);   // min(100 - 20, 90)
    BYTE alpha = 0;
    ASSERT_TRUE(::GetLayeredWindowAttributes(p->hwnd, nullptr, &alpha, nullptr));
    // The slider's value is opacity in percent: 254 * 20 / 100 = 50.8, rounded to 51.
    EXPECT_EQ(alpha, MulDivRound(254, 20, 100));
    EXPECT_FALSE(::IsWindow(hwndTrackSeen));
}

class HostOpaqueTest : public DeskTest {
protected:
    // Replaces the usual set-up instead of extending it; passing false is what makes
    // FUseTransparency answer false in the test below.
    void SetUp() override { SetUpDesk(false); }
};

TEST_F(HostOpaqueTest, WithTransparencyOffTheButtonSaysItIsNotSupported)
{
    ASSERT_FALSE(FUseTransparency());
    deskMgr.SetTransparencyOption(true);
    Floater* p = HostWith({"Plain"});
    ASSERT_NE(p, nullptr);
    // Alerts are counted, not shown, here; comparing with the count before keeps earlier alerts
    // out of the result.
    int cBefore = CAlertsSuppressedShown();
    ::SendMessageW(p->hwnd, WM_COMMAND, MAKEWPARAM(Desk::idCapTransparency, 0), (LPARAM)p->ptbCaption->hwnd);
    EXPECT_EQ(CAlertsSuppressedShown(), cBefore + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(), "Window transparency is not supported or is disabled.");
    EXPECT_EQ(p->transparency, 0);
    // A layout's transparency is kept as a number but no window becomes layered.
    p->SetTransparency(50);
    EXPECT_FALSE(::GetWindowLongW(p->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(::SendMessageW(p->hwnd, WM_NCHITTEST, 0, MAKELPARAM(250, 250)), HTCLIENT);
}

TEST_F(HostTest, AModalDialogDisablesFloatingHostsAndTheLastOneClosedEnablesThem)
{
    Floater* p1 = HostWith({"M1"});
    Floater* p2 = HostWith({"M2"}, RECT{500, 100, 800, 400});
    ASSERT_TRUE(p1 && p2);
    EnterModalState();
    EXPECT_FALSE(::IsWindowEnabled(p1->hwnd));
    EXPECT_FALSE(::IsWindowEnabled(p2->hwnd));
    // Modal states nest: two entries and one leave still keep the hosts disabled, and only the
    // second leave enables them.
    EnterModalState();
    LeaveModalState();
    EXPECT_FALSE(::IsWindowEnabled(p1->hwnd));
    LeaveModalState();
    EXPECT_TRUE(::IsWindowEnabled(p1->hwnd));
    EXPECT_TRUE(::IsWindowEnabled(p2->hwnd));
    // A real message box: while it is up the hosts are disabled; its close enables them.
    std::atomic<int> enabledDuring{-1};
    // The handle is taken beforehand, so the worker thread asks Windows about the window and never
    // reads the host object.
    HWND hwnd1 = p1->hwnd;
    // AlertBox blocks this thread until it is answered, so a second thread must look at the host
    // and press Return. A value still at -1 would mean it never looked.
    std::thread worker([&] {
        ::Sleep(600);
        enabledDuring = ::IsWindowEnabled(hwnd1) ? 1 : 0;
        InputKey(VK_RETURN);
    });
    AlertBox("modal", kalertOk, 0);
    // The worker uses locals by reference and writes the result, so it must have ended before the
    // value is read.
    worker.join();
    EXPECT_EQ(enabledDuring.load(), 0);
    EXPECT_TRUE(::IsWindowEnabled(p1->hwnd));
}

} // namespace

namespace {

class TabImageTest : public DeskTest {};

// Rebuilding the tabs for every panel added once loaded every panel's bitmap again; each bitmap
// now goes into the tabs' image list once, and the list is started again when it fills.
TEST_F(TabImageTest, EachBitmapIsInTheTabImagesOnceHoweverOftenTheTabsAreRebuilt)
{
    Floater* p = HostWith({"A", "B", "C", "D", "E", "F"});
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->himlTabs, nullptr);
    // All six panels were made without naming a bitmap and share one, so one image serves six
    // tabs.
    EXPECT_EQ(::ImageList_GetImageCount(p->himlTabs), 1);
    TestPanel* pOther = NewPanel("TestOther", "Other", "bmpCascade");
    ASSERT_TRUE(p->AddPanel(pOther, true));
    EXPECT_EQ(::ImageList_GetImageCount(p->himlTabs), 2);
    EXPECT_EQ(p->ptabs->TabCount(), 7);
    // Hiding and showing a panel rebuilds the tabs; the image count must stay at two through all
    // three rounds.
    for (int k = 0; k < 3; ++k) {
        Panel(p, 1)->Show(false);
        Panel(p, 1)->Show(true);
    }
    EXPECT_EQ(::ImageList_GetImageCount(p->himlTabs), 2);
    EXPECT_EQ(p->ptabs->TabCount(), 7);
    // Panels of many bitmaps come and go: the list never holds more than its bound.
    const char* rgszBmp[] = {"bmpTileHorz", "bmpTileOne", "bmpTileTwo", "bmpCascade", "bmpLayoutA", "bmpLayoutB"};
    // (all 16 by 16, as the list is; a bitmap of another size gets no tab image)
    for (int round = 0; round < 8; ++round) {
        for (const char* sz : rgszBmp) {
            TestPanel* pt = NewPanel("TestCome", "Come", sz);
            ASSERT_TRUE(p->AddPanel(pt, true));
            // Seven lasting panels and the visitor; the count returns to eight each time only
            // because the previous visitor was removed from the host.
            EXPECT_EQ(p->ptabs->TabCount(), 8);
            EXPECT_LE(::ImageList_GetImageCount(p->himlTabs), Floater::cTabImagesMax);
            // The host keeps its own image count beside the list's; the two must agree even after
            // the list has been started again, or the bound would be judged on a wrong number.
            EXPECT_EQ(p->cTabImages, ::ImageList_GetImageCount(p->himlTabs));
            pt->DestroyInHost();
        }
    }
}

}  // namespace
