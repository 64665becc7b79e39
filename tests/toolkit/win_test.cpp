// The window base class: binding and dispatch, deletion from inside an operation, mouse
// tracking, showing, transparency, deferred positions and the zoom animations.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolkit_util.h"
#include "toolbox/draw.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"
#include "toolbox/win.h"
#include <string>
#include <vector>

namespace {

// Checks the window base class on real windows, largely through small subclasses that log the
// operations they receive or count their own deletion. Destroying a window deletes its Win object,
// so tests keep the HWND for later checks and zero the counter just before the destruction they
// examine. Animation and scrolling run on a fake clock, which makes step counts independent of the
// machine; hover and splitter tests use the real cursor or injected input and pump messages to let
// it arrive. The last tests send messages from inside handlers, to see that each level keeps its
// own message and answer.
int cProbeDeleted;

// Records the operations it sees, in order, with their arguments.
class ProbeWin : public Win {
public:
    // Borrowed from the test, so the vector has to outlive the window.
    std::vector<std::string>* plog;
    explicit ProbeWin(std::vector<std::string>* plogNew) : plog(plogNew) {}
    ~ProbeWin() override { ++cProbeDeleted; }
    void Note(const std::string& s) { plog->push_back(s); }
    void OnCreated() override { Note("created"); }
    // Each logging handler that answers a message has its own number (11, 22, 33, 44), so the
    // result of SendMessage tells which one was reached and that its answer came back unchanged.
    LRESULT OnSize(UINT kind, int cx, int cy) override
    {
        Note("size " + std::to_string(kind) + " " + std::to_string(cx) + " " + std::to_string(cy));
        return 11;
    }
    LRESULT OnLButtonDown(UINT keys, int x, int y) override
    {
        Note("ldown " + std::to_string(keys) + " " + std::to_string(x) + " " + std::to_string(y));
        if (keys & MK_SHIFT)
            ::DestroyWindow(hwnd);   // the object is gone when this returns
        // A constant, so nothing is read from the object once its window has been destroyed.
        return 22;
    }
    // Only the presence of a control handle is logged, because its value differs from run to run.
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override
    {
        Note("command " + std::to_string(code) + " " + std::to_string(id) + (hwndCtl ? " ctl" : " -"));
        if (id == 999)
            ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_SHIFT, 0);   // destroys the window and the object
        return 33;
    }
    LRESULT OnCommandKey(KeyCode kc) override
    {
        Note("key " + std::to_string(kc));
        return 44;
    }
    void OnMouseEnter() override { Note("enter"); }
    // Goes on to the base class, as the hover test looks at fMouseInside after the mouse has left.
    LRESULT OnMouseLeave() override
    {
        Note("leave");
        return Win::OnMouseLeave();
    }
    LRESULT OnMouseHover() override
    {
        Note("hover");
        return 0;
    }
};

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "size" takes "size 2 300 200" but not a line with "size" further in.
std::vector<std::string> LogOf(const std::vector<std::string>& log, const char* szPrefix)
{
    std::vector<std::string> v;
    for (const std::string& s : log)
        if (s.rfind(szPrefix, 0) == 0)
            v.push_back(s);
    return v;
}

// Passed to CreateEx as the previous procedure. Its answer to WM_USER + 5 is one the default
// procedure wouldn't give, so getting it proves that an unhandled message came through here.
LRESULT CALLBACK AnswerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_USER + 5)
        return 1234 + (LRESULT)wParam;
    return DefaultWindowProc(hwnd, msg, wParam, lParam);
}

// Keeps dispatching until the time is up, even when the queue is empty. The signed difference
// survives the tick count's wrap: 100 ms from 0xFFFFFFF0 ends at 0x54, and the subtraction still
// gives 100.
void PumpFor(DWORD ms)
{
    DWORD tickEnd = ::GetTickCount() + ms;
    while ((int32_t)(tickEnd - ::GetTickCount()) > 0) {
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
        ::Sleep(10);
    }
}

class WinTest : public ScreenTest {};

TEST_F(WinTest, CreationAndDispatch)
{
    std::vector<std::string> log;
    auto pwin = new ProbeWin(&log);
    RECT rc = {10, 10, 210, 110};
    ASSERT_TRUE(pwin->CreateEx(nullptr, "Probe \xC3\xA9", &rc, WS_POPUP, 0, nullptr, nullptr, AnswerProc));
    HWND hwnd = pwin->hwnd;
    // An object that already has a window refuses a second creation.
    EXPECT_FALSE(pwin->CreateEx(nullptr, "again", &rc, WS_POPUP, 0, nullptr, nullptr, AnswerProc));
    // The creation's own messages went to the default procedure: the object saw OnCreated first.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "created");
    wchar_t wszClass[64];
    ::GetClassNameW(hwnd, wszClass, 64);
    EXPECT_STREQ(wszClass, L"cor_win");
    EXPECT_EQ(::GetClassLongW(hwnd, GCL_STYLE), 0x48u);
    char sz[64];
    // The length is in UTF-8 bytes and not characters: six for "Probe " and two for the accented
    // letter.
    EXPECT_EQ(pwin->GetText(sz, sizeof sz), 8);
    EXPECT_STREQ(sz, "Probe \xC3\xA9");

    // The negative mouse position checks that coordinates are sign-extended: taken as plain words,
    // -5 would be logged as 65531. WM_COMMAND has the id in the low word and the code in the high
    // word, and the id stays unsigned, so 0xFFFF is logged as 65535. The key code 0x1234 is 4660
    // in decimal.
    struct Case {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        LRESULT expected;
        const char* szLog;
    } rgcase[] = {
        {WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(300, 200), 11, "size 2 300 200"},
        {WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(-5, -7), 22, "ldown 1 -5 -7"},
        {WM_COMMAND, MAKEWPARAM(77, 3), (LPARAM)hwnd, 33, "command 3 77 ctl"},
        {WM_COMMAND, MAKEWPARAM(0xFFFF, 0), 0, 33, "command 0 65535 -"},
        {msgCommandKey, 0x1234, 0, 44, "key 4660"},
        {WM_USER + 5, 6, 0, 1240, nullptr},   // unhandled: prevProc's answer
    };
    for (const Case& c : rgcase) {
        log.clear();
        EXPECT_EQ(::SendMessageW(hwnd, c.msg, c.wp, c.lp), c.expected) << c.msg;
        if (c.szLog) {
            // Exactly one entry: a message must not reach a second handler or the same one twice.
            ASSERT_EQ(log.size(), 1u) << c.msg;
            EXPECT_EQ(log[0], c.szLog);
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
    // A base operation forwards with the recorded arguments.
    EXPECT_EQ(::SendMessageW(hwnd, WM_GETDLGCODE, 0, 0), ::DefWindowProcW(hwnd, WM_GETDLGCODE, 0, 0));

    cProbeDeleted = 0;
    ::DestroyWindow(hwnd);
    EXPECT_EQ(cProbeDeleted, 1);
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(WinTest, DestroyedInsideAnOperation)
{
    std::vector<std::string> log;
    // The first turn destroys the window straight from OnLButtonDown. In the second, OnCommand
    // sends that click itself, so two operations of the object are under way when its window goes;
    // the outer one must still deliver its 33.
    for (int nested = 0; nested < 2; ++nested) {
        auto pwin = new ProbeWin(&log);
        ASSERT_TRUE(pwin->Create(nullptr, "", nullptr, WS_POPUP, 0, nullptr));
        HWND hwnd = pwin->hwnd;
        cProbeDeleted = 0;
        if (nested)   // destroyed by a message sent from inside another operation
            EXPECT_EQ(::SendMessageW(hwnd, WM_COMMAND, 999, 0), 33);
        else
            EXPECT_EQ(::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_SHIFT, 0), 22);
        // One means neither leaked nor deleted a second time as the outer operation unwinds.
        EXPECT_EQ(cProbeDeleted, 1);
        EXPECT_FALSE(::IsWindow(hwnd));
    }
    // A Win without a window deletes itself directly.
    cProbeDeleted = 0;
    (new ProbeWin(&log))->DestroySelf();
    EXPECT_EQ(cProbeDeleted, 1);
}

TEST_F(WinTest, SimplePopupClass)
{
    auto pwin = new Win;
    ASSERT_TRUE(pwin->CreateSimplePopup(true));
    // The class style belongs to the window class, so a value other than the default class's 0x48
    // shows that simple pop-ups have a class of their own.
    EXPECT_EQ(::GetClassLongW(pwin->hwnd, GCL_STYLE), 0x80Bu);
    LONG exStyle = ::GetWindowLongW(pwin->hwnd, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(exStyle & WS_EX_NOACTIVATE);
    EXPECT_TRUE(::GetWindowLongW(pwin->hwnd, GWL_STYLE) & WS_BORDER);
    pwin->DestroySelf();
}

TEST_F(WinTest, MouseEnterHoverLeave)
{
    std::vector<std::string> log;
    auto pwin = new ProbeWin(&log);
    RECT rc = {100, 100, 300, 300};
    // Topmost, so that no ordinary window lies over it and takes the mouse.
    ASSERT_TRUE(pwin->CreateRc(nullptr, "", &rc, WS_POPUP, WS_EX_TOPMOST, nullptr));
    pwin->fWantHover = 1;
    ::ShowWindow(pwin->hwnd, SW_SHOWNA);
    ::SetCursorPos(600, 600);
    // The cursor first rests outside, so the move to (150, 150) is a real entry; whatever was
    // logged before that is then dropped.
    PumpFor(200);
    log.clear();
    ::SetCursorPos(150, 150);
    // Long enough for the hover to come, and for an unwanted second enter or hover to show in the
    // counts.
    PumpFor(1700);
    EXPECT_EQ(LogOf(log, "enter").size(), 1u);
    EXPECT_EQ(LogOf(log, "hover").size(), 1u);
    ::SetCursorPos(700, 700);
    PumpFor(700);
    EXPECT_EQ(LogOf(log, "leave").size(), 1u);
    EXPECT_FALSE(pwin->fMouseInside);
    ::SetCursorPos(200, 200);
    PumpFor(200);
    // The log hasn't been cleared since the first entry, so the count is now two.
    EXPECT_EQ(LogOf(log, "enter").size(), 2u);
    ::SetCursorPos(700, 700);
    PumpFor(100);
    pwin->DestroySelf();
}

TEST_F(WinTest, ShowingAndTransparency)
{
    auto pwin = new Win;
    RECT rc = {50, 50, 150, 150};
    ASSERT_TRUE(pwin->CreateRc(nullptr, "", &rc, WS_POPUP, 0, nullptr));
    EXPECT_EQ(pwin->ShowEx(false, true), 0);   // hiding a hidden pop-up
    // The window was hidden until now, so the 1 is not the earlier visibility that ShowWindow
    // would return.
    EXPECT_EQ(pwin->ShowEx(true, true), 1);
    EXPECT_TRUE(::IsWindowVisible(pwin->hwnd));
    EXPECT_EQ(pwin->ShowEx(true, true), 1);   // already visible
    EXPECT_EQ(pwin->transparency, 0);
    EXPECT_FALSE(::GetWindowLongW(pwin->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);

    ASSERT_TRUE(FUseTransparency());
    pwin->SetTransparency(50);
    EXPECT_TRUE(::GetWindowLongW(pwin->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(::GetLayeredWindowAttributes(pwin->hwnd, nullptr, &alpha, &flags));
    // Transparency is a percentage and alpha its reverse: 255 * (100 - 50) / 100 is 127.5, cut to
    // 127.
    EXPECT_EQ(alpha, 127);
    pwin->SetTransparency(0);
    EXPECT_FALSE(::GetWindowLongW(pwin->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    // From here on hiding goes through alpha, so transparency 0 no longer takes the layered style
    // away.
    pwin->fHideByTransparency = 1;
    pwin->SetTransparency(0);   // forced: stays layered at 254
    EXPECT_TRUE(::GetWindowLongW(pwin->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    ASSERT_TRUE(::GetLayeredWindowAttributes(pwin->hwnd, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 254);

    // Fade-hidden: still visible to the system, fully transparent.
    pwin->ShowEx(false, true);
    // IsWindowVisible only looks at the visible style, so it can't tell a fade-hidden window;
    // transparency and alpha have to be checked as well.
    EXPECT_TRUE(::IsWindowVisible(pwin->hwnd));
    EXPECT_EQ(pwin->transparency, 100);
    ASSERT_TRUE(::GetLayeredWindowAttributes(pwin->hwnd, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 0);
    pwin->ShowEx(true, true);
    EXPECT_EQ(pwin->transparency, 0);

    // With transparent windows switched off the fade-hidden window is hidden the ordinary way.
    ASSERT_EQ(RegWriteInt(hkeyOptions, "TransparentWindows", 0), ERROR_SUCCESS);
    // Run again to take up the option just written.
    ASSERT_TRUE(FInitUtils(hkeyOptions));
    EXPECT_FALSE(FUseTransparency());
    pwin->ShowEx(false, true);
    EXPECT_FALSE(::IsWindowVisible(pwin->hwnd));
    pwin->DestroySelf();
    ASSERT_EQ(RegWriteInt(hkeyOptions, "TransparentWindows", 1), ERROR_SUCCESS);
    FInitUtils(hkeyOptions);
}

TEST_F(WinTest, DeferredPositionsApplyOnce)
{
    auto pwin = new Win;
    RECT rc = {10, 10, 60, 60};
    ASSERT_TRUE(pwin->CreateRc(nullptr, "", &rc, WS_POPUP, 0, nullptr));
    // Deferrals nest. The first EndDeferPositions only closes the inner one, so the window is
    // still at left 10; the second applies the move. SetPos takes a width and a height, hence
    // bottom 220 + 40 = 260.
    BeginDeferPositions(2);
    BeginDeferPositions(1);
    pwin->SetPos(200, 220, 30, 40, false);
    EndDeferPositions();
    RECT rcNow;
    ::GetWindowRect(pwin->hwnd, &rcNow);
    EXPECT_EQ(rcNow.left, 10);
    EndDeferPositions();
    ::GetWindowRect(pwin->hwnd, &rcNow);
    EXPECT_EQ(rcNow.left, 200);
    EXPECT_EQ(rcNow.bottom, 260);
    EndDeferPositions();   // one too many: nothing

    // A child's screen rectangle lands in its parent's client coordinates.
    auto pchild = new Win;
    ASSERT_TRUE(pchild->CreateRc(nullptr, "", nullptr, WS_CHILD, 0, pwin->hwnd));
    RECT rcClient;
    GetClientRectScreen(pwin->hwnd, &rcClient);
    // Set 3 right and 4 down from the parent's client corner and 10 by 20 in size, so in the
    // parent's coordinates the child runs from (3, 4) to bottom 24, wherever the parent is.
    RECT rcScreen = {rcClient.left + 3, rcClient.top + 4, rcClient.left + 13, rcClient.top + 24};
    pchild->SetScreenRect(&rcScreen, true);
    RECT rcChild;
    GetWindowRectInParent(pchild->hwnd, &rcChild);
    EXPECT_EQ(rcChild.left, 3);
    EXPECT_EQ(rcChild.top, 4);
    EXPECT_EQ(rcChild.bottom, 24);
    // Far off every monitor: brought back onto one.
    pwin->SetPos(9000, 9000, 40, 30, false);
    pwin->EnsureOnScreen();
    ::GetWindowRect(pwin->hwnd, &rcNow);
    EXPECT_NE(MonitorOfRect(&rcNow), nullptr);
    pwin->SetPos(5, 6, 7, 8, true);
    ::GetWindowRect(pwin->hwnd, &rcNow);
    EXPECT_EQ(rcNow.left, 5);
    // Destroying the parent window destroys the child window too, so pchild needs no call of its
    // own.
    pwin->DestroySelf();
}

// Stands still unless a test changes it, so an animation timed by it sees no time pass and takes
// all its steps.
DWORD tickFake;
DWORD TickFake() { return tickFake; }
// Each reading is 600 ms after the one before, as if every step had been very slow.
DWORD TickFakeRacing() { return tickFake += 600; }

TEST_F(WinTest, ZoomStepCounts)
{
    SetDrawClockForTest(TickFake);
    RECT rcSmall = {100, 100, 110, 110}, rcBig = {100, 100, 500, 400}, rcMid = {100, 100, 200, 150};
    // The count grows with the change in size: 12 steps up to 400 by 300, 6 up to 100 by 50. The
    // window's own animation below takes 4 for that smaller change.
    EXPECT_EQ(AnimateZoomRect(&rcSmall, &rcBig), 12);
    EXPECT_EQ(AnimateZoomRect(&rcSmall, &rcMid), 6);
    auto pwin = new Win;
    ASSERT_TRUE(pwin->CreateRc(nullptr, "", &rcSmall, WS_POPUP, 0, nullptr));
    pwin->Show(true);
    // The last argument decides whether the window is left visible: shown after this call, hidden
    // after the one with false.
    EXPECT_EQ(pwin->AnimateRect(&rcSmall, &rcMid, true, true), 4);
    RECT rcNow;
    ::GetWindowRect(pwin->hwnd, &rcNow);
    EXPECT_EQ(rcNow.right, 200);
    EXPECT_TRUE(::IsWindowVisible(pwin->hwnd));
    EXPECT_EQ(pwin->AnimateRect(&rcMid, &rcBig, true, false), 12);
    EXPECT_FALSE(::IsWindowVisible(pwin->hwnd));
    // A clock racing ahead stops after the first step.
    SetDrawClockForTest(TickFakeRacing);
    EXPECT_EQ(AnimateZoomRect(&rcSmall, &rcBig), 1);
    SetDrawClockForTest(nullptr);
    SetAnimations(false);
    EXPECT_EQ(AnimateZoomRect(&rcSmall, &rcBig), 0);
    // With animations off no step is drawn, but the outcome still holds: the window, hidden by the
    // call with false above, is visible again.
    EXPECT_EQ(pwin->AnimateRect(&rcBig, &rcMid, true, true), 0);
    EXPECT_TRUE(::IsWindowVisible(pwin->hwnd));
    // The setting isn't tied to this window, so it is switched back on before the test ends.
    SetAnimations(true);
    pwin->DestroySelf();
}

TEST_F(WinTest, SmoothScrollSteps)
{
    auto pwin = new Win;
    // A pop-up without a border has a client area of the full 300 by 500, which the whole-width
    // and whole-height scrolls below rely on.
    RECT rc = {0, 0, 300, 500};
    ASSERT_TRUE(pwin->CreateRc(nullptr, "", &rc, WS_POPUP, 0, nullptr));
    pwin->Show(true);
    SetDrawClockForTest(TickFake);
    tickFake = 100000;
    // The result isn't checked: this call only gives the next one an earlier scroll at a known
    // time.
    ScrollWindowSmooth(pwin->hwnd, nullptr, 0, 10);
    // The test alone moves the clock, so the time between scrolls doesn't depend on the machine's
    // speed.
    tickFake += 100;
    EXPECT_EQ(ScrollWindowSmooth(pwin->hwnd, nullptr, 0, 10), 2);   // s1 = 1, s = 1: two halves
    tickFake += 100;
    // Holds for one scroll: the next goes in a single step, and the one after it is smooth again.
    SkipNextSmoothScroll();
    EXPECT_EQ(ScrollWindowSmooth(pwin->hwnd, nullptr, 0, 10), 1);
    tickFake += 1000;
    EXPECT_EQ(ScrollWindowSmooth(pwin->hwnd, nullptr, 0, -16), 8);   // s = 7: eight steps of 2
    EXPECT_EQ(ScrollWindowSmooth(pwin->hwnd, nullptr, 300, 0), 0);   // the whole width: invalidated
    EXPECT_EQ(ScrollWindowSmooth(pwin->hwnd, nullptr, 0, 500), 1);   // the whole height still scrolls
    EXPECT_EQ(ScrollWindowSmooth(pwin->hwnd, nullptr, 3, 3), 1);     // both ways: one step
    SetDrawClockForTest(nullptr);
    pwin->DestroySelf();
}

TEST_F(WinTest, SplitterDragEndedByEsc)
{
    // FTrackSplitter doesn't return until the drag is over, so the input has to be sent
    // beforehand. Neither the button nor Esc is released before the call, so both are still down
    // when tracking starts.
    INPUT rgin[2] = {};
    rgin[0].type = INPUT_MOUSE;
    rgin[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    rgin[1].type = INPUT_KEYBOARD;
    rgin[1].ki.wVk = VK_ESCAPE;
    ASSERT_EQ(::SendInput(2, rgin, sizeof(INPUT)), 2u);
    PumpFor(50);
    RECT rcBounds = {100, 100, 400, 300};
    // Values no drag within the bounds would give, to show that Esc leaves both results unwritten.
    POINT ptDelta = {-99, -99}, ptEnd = {-99, -99};
    EXPECT_FALSE(FTrackSplitter(POINT{200, 150}, &rcBounds, 0, &ptDelta, &ptEnd));
    EXPECT_EQ(ptDelta.x, -99);
    EXPECT_EQ(ptEnd.y, -99);
    // The same two entries become releases; without them the button and Esc would stay down for
    // the call below and for later tests.
    rgin[0].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    rgin[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, rgin, sizeof(INPUT));
    PumpFor(50);
    // With no button held the drag ends at once where it started: not moved.
    EXPECT_FALSE(FTrackSplitter(POINT{50, 150}, &rcBounds, 0, &ptDelta, &ptEnd));
    // Here the results are written although the answer is false. The start at x = 50 is brought up
    // to the left bound, 100, and the delta is 0 rather than 50, so the clamping doesn't count as
    // movement.
    EXPECT_EQ(ptEnd.x, 100);   // clamped into the bounds
    EXPECT_EQ(ptDelta.x, 0);
}

} // namespace

namespace {

std::vector<UINT> msgsForwarded;
// Notes only the two messages the test sends, as creating and destroying the window bring others
// through here.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_KEYDOWN || msg == WM_CHAR)
        msgsForwarded.push_back(msg);
    return DefaultWindowProc(hwnd, msg, wParam, lParam);
}

// Sends a second message to itself before forwarding its own.
class NestingWin : public Win {
public:
    // Forward takes no arguments and so relies on the message recorded in the object. The nested
    // WM_CHAR replaces that record while it is dispatched; if it weren't put back, WM_CHAR would
    // be forwarded a second time and WM_KEYDOWN not at all.
    LRESULT OnKeyDown(UINT, LPARAM) override
    {
        ::SendMessageW(hwnd, WM_CHAR, 'a', 0);
        return Forward();
    }
};

TEST_F(WinTest, ForwardAfterANestedMessageSendsItsOwn)
{
    auto pwin = new NestingWin;
    RECT rc = {0, 0, 10, 10};
    ASSERT_TRUE(pwin->CreateEx(nullptr, "", &rc, WS_POPUP, 0, nullptr, nullptr, RecordingProc));
    msgsForwarded.clear();
    ::SendMessageW(pwin->hwnd, WM_KEYDOWN, VK_F5, 0);
    ASSERT_EQ(msgsForwarded.size(), 2u);
    // The nested message is complete before OnKeyDown goes on to Forward, so it comes first.
    EXPECT_EQ(msgsForwarded[0], (UINT)WM_CHAR);
    EXPECT_EQ(msgsForwarded[1], (UINT)WM_KEYDOWN);
    EXPECT_EQ(pwin->msg, 0u);   // nothing being dispatched any more
    pwin->DestroySelf();
}

// Nested dispatches to the depth asked, the window destroyed at one of them: the object goes once
// and every level returns its own answer.
int cChainDeleted;
class ChainWin : public Win {
public:
    // No depth is ever -1, so by default the chain runs through without destroying anything.
    int depthDestroy = -1;
    ~ChainWin() override { ++cChainDeleted; }
    // The timer id serves as the depth: each level sends the next lower one and answers 100 plus
    // its own, so a mixed-up answer can be traced to its level.
    LRESULT OnTimer(UINT_PTR depth) override
    {
        // A local copy, so that the handler reads no member after the window has been destroyed.
        HWND hwndSelf = hwnd;
        if ((int)depth == depthDestroy) {
            ::DestroyWindow(hwndSelf);
            return 100 + depth;
        }
        if (depth > 0)
            ::SendMessageW(hwndSelf, WM_TIMER, depth - 1, 0);
        return 100 + depth;
    }
};

TEST_F(WinTest, DestroyedAtAnyDepthOfNesting)
{
    // Depth 6 is the outermost level, destroyed before anything is nested; at 0 all seven levels
    // are under way.
    for (int depthDestroy = 0; depthDestroy <= 6; ++depthDestroy) {
        auto pwin = new ChainWin;
        ASSERT_TRUE(pwin->Create(nullptr, "", nullptr, WS_POPUP, 0, nullptr));
        pwin->depthDestroy = depthDestroy;
        HWND hwnd = pwin->hwnd;
        cChainDeleted = 0;
        // With depthDestroy 3, levels 6, 5 and 4 each send on, level 3 destroys the window and
        // returns 103 to level 4, and the calls unwind through 104 and 105 to 106. The outermost
        // answer is the same whichever level did the destroying.
        EXPECT_EQ(::SendMessageW(hwnd, WM_TIMER, 6, 0), 106);
        EXPECT_EQ(cChainDeleted, 1) << depthDestroy;
        EXPECT_FALSE(::IsWindow(hwnd));
    }
}

} // namespace
