// The trackbar: its ticks, and the pop-up's placement, closing rules and scroll notices, driven
// by real input where the rule is about input.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "mouse_util.h"
#include "toolbox/trackbar.h"
#include "toolbox/shellsvc.h"
#include <commctrl.h>
#include <functional>
#include <vector>

namespace {

// Drives the trackbar control and its pop-up on real windows, partly with injected mouse and
// keyboard input. RunModal holds the test's thread while it pumps messages, so whatever has to
// happen meanwhile is queued in gTimed and run by a timer which that same loop dispatches. Scroll
// notices land in the global notices, which tests read once the loop or the sent message has
// returned. The fixture empties both lists and makes a new owner window for each test.
struct Notice {
    int code, value;
};
std::vector<Notice> notices;
// A plain function can't capture a test's locals, so the notices go to a global.
void RecordNotice(int code, int value, HWND) { notices.push_back({code, value}); }

// The event carries no position: the button acts wherever the cursor is, so the cursor has to be
// moved first.
void MouseButton(bool fDown)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = fDown ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    ::SendInput(1, &in, sizeof in);
}
void ClickAt(POINT pt)
{
    ::SetCursorPos(pt.x, pt.y);
    MouseButton(true);
    MouseButton(false);
}
// Press and release go in one SendInput call, so no other input can come between them.
void Key(WORD vk)
{
    INPUT rgin[2] = {};
    rgin[0].type = rgin[1].type = INPUT_KEYBOARD;
    rgin[0].ki.wVk = rgin[1].ki.wVk = vk;
    rgin[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, rgin, sizeof(INPUT));
}

// Work done from a timer while RunModal takes the thread's messages.
std::vector<std::pair<DWORD, std::function<void()>>> gTimed;
// The times in gTimed are milliseconds counted from this tick.
DWORD tTimedStart;
// Runs the steps that are due, from the front. A step that isn't due holds back those behind it,
// so the list has to be in order of time.
void CALLBACK TimedStep(HWND, UINT, UINT_PTR, DWORD)
{
    DWORD t = ::GetTickCount() - tTimedStart;
    while (!gTimed.empty() && gTimed.front().first <= t) {
        // Copied out and erased before the call: the function must not be destroyed while it runs,
        // and a step that pumps messages must not find itself at the front again.
        auto f = gTimed.front().second;
        gTimed.erase(gTimed.begin());
        f();
    }
}

class TrackBarTest : public ScreenTest {
protected:
    Win* pwinOwner = nullptr;
    UINT_PTR idTimer = 0;
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(FRegisterWinClass(L"cor_trackbartest", 0, nullptr, nullptr, (HBRUSH)-1, 0));
        pwinOwner = new Win;
        // The placement cases and the outside click at (450, 150) are worked out from this
        // rectangle.
        RECT rc = {100, 100, 500, 400};
        ASSERT_TRUE(pwinOwner->CreateRc(L"cor_trackbartest", "Owner", &rc, WS_POPUP | WS_VISIBLE, 0, nullptr));
        ::SetForegroundWindow(pwinOwner->hwnd);
        notices.clear();
        gTimed.clear();
        // The idle test's bounds are reckoned from these 300 ms; tests that need longer set their
        // own timeout.
        SetTrackBarTimeoutForTest(300);
        PumpMessages(50);
    }
    void TearDown() override
    {
        if (idTimer)
            ::KillTimer(nullptr, idTimer);
        SetTrackBarTimeoutForTest(0);
        // The system's button state outlives the test, so a test that stopped with the button held
        // would otherwise leave it pressed for the next one.
        MouseButton(false);
        if (pwinOwner)
            pwinOwner->DestroySelf();
        ScreenTest::TearDown();
    }
    // With a null window this is a thread timer: TimedStep is called only when a message loop on
    // this thread dispatches WM_TIMER, which is how steps run inside RunModal.
    void StartTimed(std::vector<std::pair<DWORD, std::function<void()>>> steps)
    {
        gTimed = std::move(steps);
        tTimedStart = ::GetTickCount();
        idTimer = ::SetTimer(nullptr, 0, 10, TimedStep);
    }
    // The range is 20 to 100. The thumb and the pop-up's own value are set together so that they
    // agree before the loop starts. The result may be null, which callers assert on.
    TrackBarPopup* Popup(int value)
    {
        RECT rc = {200, 200, 360, 236};
        TrackBarPopup* ppop = TrackBarPopupCreate(&rc, pwinOwner, 20, 100);
        if (ppop) {
            ppop->ptrack->SetPos(value);
            ppop->value = value;
        }
        return ppop;
    }
    // Gives the thumb's centre, or a point in the channel 10 pixels from the right end. In a
    // client area 150 wide, left becomes 138 and then right 142, so x is 140; left has to be taken
    // before right is reduced.
    static POINT PtInTrack(TrackBarPopup* ppop, bool fThumb)
    {
        RECT rc;
        if (fThumb)
            ::SendMessageW(ppop->ptrack->hwnd, TBM_GETTHUMBRECT, 0, (LPARAM)&rc);
        else
            ::GetClientRect(ppop->ptrack->hwnd, &rc), rc.left = rc.right - 12, rc.right -= 8;
        POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        ::ClientToScreen(ppop->ptrack->hwnd, &pt);
        return pt;
    }
};

TEST_F(TrackBarTest, TicksFollowTheRange)
{
    // TBM_GETTIC leaves out the two end ticks, while TBM_GETNUMTICS counts them. For 20 to 100 the
    // step is 80 / 10 = 8: index 0 is 28, index 1 is 36, and 20, 28 ... 100 make 11. The ranges 0
    // to 5 and 0 to 3 have a tick at every value.
    struct Case {
        int min, max, tic0, tic1, cTics;
    } rgcase[] = {{20, 100, 28, 36, 11}, {0, 5, 1, 2, 6}, {0, 3, 1, 2, 4}, {0, 100000, 10000, 20000, 11}};
    for (const Case& c : rgcase) {
        TrackBarControl* ptb = TrackBarCreate(nullptr, pwinOwner->hwnd, c.min, c.max);
        ASSERT_NE(ptb, nullptr);
        EXPECT_EQ(::SendMessageW(ptb->hwnd, TBM_GETRANGEMAX, 0, 0), c.max);
        EXPECT_EQ(::SendMessageW(ptb->hwnd, TBM_GETTIC, 0, 0), c.tic0) << c.max;
        EXPECT_EQ(::SendMessageW(ptb->hwnd, TBM_GETTIC, 1, 0), c.tic1) << c.max;
        EXPECT_EQ(::SendMessageW(ptb->hwnd, TBM_GETNUMTICS, 0, 0), c.cTics) << c.max;
        ptb->DestroySelf();
    }
}

TEST_F(TrackBarTest, PopupAskedOutsideItsOwnerMovesInsideUnresized)
{
    RECT rcWork;
    GetPrimaryWorkArea(&rcWork);
    // The size stays and only the position gives way. In the second row right 550 is 50 past the
    // owner's 500 and bottom 420 is 20 past 400, so the corner moves from (450, 380) to (400,
    // 360). Without an owner, in the last row, the work area is the limit.
    struct Case {
        RECT rcAsked;
        bool fOwner;
        RECT rcWanted;
    } rgcase[] = {
        {{450, 350, 550, 390}, true, {400, 350, 500, 390}},
        {{450, 380, 550, 420}, true, {400, 360, 500, 400}},
        {{50, 20, 150, 60}, true, {100, 100, 200, 140}},
        {{200, 200, 300, 240}, true, {200, 200, 300, 240}},
        {{rcWork.right - 50, rcWork.bottom - 10, rcWork.right + 50, rcWork.bottom + 30}, false,
         {rcWork.right - 100, rcWork.bottom - 40, rcWork.right, rcWork.bottom}},
    };
    for (const Case& c : rgcase) {
        TrackBarPopup* ppop = TrackBarPopupCreate(&c.rcAsked, c.fOwner ? pwinOwner : nullptr, 0, 10);
        ASSERT_NE(ppop, nullptr);
        RECT rc;
        ::GetWindowRect(ppop->hwnd, &rc);
        EXPECT_TRUE(::EqualRect(&rc, &c.rcWanted)) << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
        EXPECT_TRUE(::IsWindowVisible(ppop->hwnd));
        ppop->DestroySelf();
    }
}

TEST_F(TrackBarTest, IdleTimeCancelsButNotWhileTheThumbIsHeld)
{
    TrackBarPopup* ppop = Popup(50);
    ASSERT_NE(ppop, nullptr);
    // Kept because ppop is not used after RunModal, which ends with the window destroyed.
    HWND hwndPopup = ppop->hwnd;
    // A value outside the range, so a cancel that wrote a result would show.
    int value = -1;
    DWORD t0 = ::GetTickCount();
    EXPECT_EQ(ppop->RunModal(&value, RecordNotice, nullptr), 0);
    DWORD dt = ::GetTickCount() - t0;
    // A little under the timeout, as GetTickCount moves in coarse steps.
    EXPECT_GE(dt, 250u);
    EXPECT_LT(dt, 20000u);   // it ends by itself: far below, it only tells a hang
    EXPECT_FALSE(::IsWindow(hwndPopup));
    EXPECT_EQ(value, -1);

    // Held on the thumb for three idle periods, then released: only then does it cancel.
    ppop = Popup(50);
    ASSERT_NE(ppop, nullptr);
    hwndPopup = ppop->hwnd;
    POINT ptThumb = PtInTrack(ppop, true);
    bool fOpenWhileHeld = false;
    StartTimed({{20, [&] { ::SetCursorPos(ptThumb.x, ptThumb.y); MouseButton(true); }},
                {1000, [&] { fOpenWhileHeld = ::IsWindow(hwndPopup) != 0; MouseButton(false); }}});
    t0 = ::GetTickCount();
    EXPECT_EQ(ppop->RunModal(&value, RecordNotice, nullptr), 0);
    EXPECT_TRUE(fOpenWhileHeld);
    // The release at 1000 ms plus a new idle period of 300 ms, less a margin.
    EXPECT_GE(::GetTickCount() - t0, 1200u);
    EXPECT_FALSE(::IsWindow(hwndPopup));
}

TEST_F(TrackBarTest, ClickOutsideAcceptsClickOnTheTrackbarDoesNotEscCancels)
{
    TrackBarPopup* ppop = Popup(60);
    ASSERT_NE(ppop, nullptr);
    // Long enough that idle time can't end the loop before the clicks do.
    SetTrackBarTimeoutForTest(4000);
    // Inside the owner but outside the pop-up, which covers (200, 200) to (360, 236).
    StartTimed({{20, [] { ClickAt(POINT{450, 150}); }}});
    int value = -1;
    EXPECT_EQ(ppop->RunModal(&value, RecordNotice, nullptr), 1);
    EXPECT_EQ(value, 60);

    ppop = Popup(60);
    ASSERT_NE(ppop, nullptr);
    HWND hwndPopup = ppop->hwnd;
    POINT ptChannel = PtInTrack(ppop, false);
    bool fOpenAfterInside = false;
    StartTimed({{20, [&] { ClickAt(ptChannel); }},
                {300, [&] { fOpenAfterInside = ::IsWindow(hwndPopup) != 0; Key(VK_ESCAPE); }}});
    value = -1;
    EXPECT_EQ(ppop->RunModal(&value, RecordNotice, nullptr), 0);
    EXPECT_TRUE(fOpenAfterInside);
    EXPECT_EQ(value, -1);
    // The click in the channel right of the thumb paged up the value, and the callback was told.
    ASSERT_FALSE(notices.empty());
    // Only the first notice is checked, as more may follow the click; the page size is left open.
    EXPECT_EQ(notices.front().code, TB_PAGEDOWN);
    EXPECT_GT(notices.front().value, 60);
}

TEST_F(TrackBarTest, CallbackGetsLinePageAndThumbCodesOnly)
{
    TrackBarPopup* ppop = Popup(40);
    ASSERT_NE(ppop, nullptr);
    // RunModal isn't called here, so the callback is set by hand.
    ppop->pfnCallback = RecordNotice;
    // Only TB_THUMBTRACK takes its value from the message, here 77. The other reported codes,
    // TB_TOP among them, give the control's position, still 40 because a hand-sent WM_HSCROLL
    // doesn't move the thumb.
    struct Case {
        int code, pos;
        bool fNotice;
        int value;
    } rgcase[] = {{TB_LINEUP, 0, true, 40},     {TB_LINEDOWN, 0, true, 40}, {TB_PAGEUP, 0, true, 40},
                  {TB_PAGEDOWN, 0, true, 40},   {TB_THUMBTRACK, 77, true, 77}, {TB_THUMBPOSITION, 77, false, 0},
                  {TB_TOP, 0, true, 40},        {TB_ENDTRACK, 0, false, 0}, {9, 0, false, 0}};
    for (const Case& c : rgcase) {
        notices.clear();
        ::SendMessageW(ppop->hwnd, WM_HSCROLL, MAKEWPARAM(c.code, c.pos), (LPARAM)ppop->ptrack->hwnd);
        ASSERT_EQ(notices.size(), c.fNotice ? 1u : 0u) << c.code;
        if (c.fNotice) {
            EXPECT_EQ(notices[0].code, c.code);
            EXPECT_EQ(notices[0].value, c.value) << c.code;
        }
    }
    ppop->DestroySelf();
}

TEST_F(TrackBarTest, QuitOrADestroyedPopupEndsTheLoop)
{
    TrackBarPopup* ppop = Popup(50);
    ASSERT_NE(ppop, nullptr);
    SetTrackBarTimeoutForTest(60000);   // far past the bound below, however slow the machine
    StartTimed({{20, [] { ::PostQuitMessage(7); }}});
    int value = -1;
    DWORD t0 = ::GetTickCount();
    EXPECT_EQ(ppop->RunModal(&value, RecordNotice, nullptr), 0);
    EXPECT_LT(::GetTickCount() - t0, 20000u);
    MSG m;
    // Removing the quit also keeps it from ending the next RunModal below.
    ASSERT_TRUE(::PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit is passed on";
    EXPECT_EQ(m.wParam, 7u);

    ppop = Popup(50);
    ASSERT_NE(ppop, nullptr);
    HWND hwndPopup = ppop->hwnd;
    // The window goes in the middle of a message the loop is dispatching, so RunModal has to
    // notice that and return 0 rather than wait for the timeout.
    StartTimed({{20, [hwndPopup] { ::DestroyWindow(hwndPopup); }}});
    t0 = ::GetTickCount();
    EXPECT_EQ(ppop->RunModal(&value, RecordNotice, nullptr), 0);
    EXPECT_LT(::GetTickCount() - t0, 20000u);
}

} // namespace
