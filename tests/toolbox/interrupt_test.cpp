// Interrupt checks and the deferred message list against the real message queue.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <algorithm>
#include <string>
#include <vector>

namespace {

const UINT msgPrivate = WM_APP + 7;
std::vector<std::pair<UINT, WPARAM>> rgReceived;   // private messages and timers, as dispatched

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == msgPrivate || msg == WM_TIMER)
        rgReceived.push_back({msg, wParam});
    if (msg == WM_CLOSE)
        return 0;   // the table test posts one; the window must survive it
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Drops everything queued and everything deferred, so each test sees only its own messages.
void DrainAll()
{
    for (int i = 0; i < 3; i++) {
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&m);
        DeferredMsgQueue::FRepostAll();
    }
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&m);
}

class InterruptTest : public ::testing::Test {
protected:
    HWND hwnd = nullptr;
    HWND hwndFrameSaved = nullptr;
    void SetUp() override
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"CorInterruptTest";
        ::RegisterClassW(&wc);
        // Away from the pointer, so the system sends no moves of its own.
        ::SetCursorPos(1270, 1010);
        hwnd = ::CreateWindowExW(0, L"CorInterruptTest", L"", WS_POPUP, 0, 0, 80, 60, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        ASSERT_NE(hwnd, nullptr);
        hwndFrameSaved = hwndMainFrame;
        hwndMainFrame = hwnd;
        DrainAll();
        ClearInterrupt();
        rgReceived.clear();
    }
    void TearDown() override
    {
        ClearInterrupt();
        DrainAll();
        hwndMainFrame = hwndFrameSaved;
        ::DestroyWindow(hwnd);
        DrainAll();
        ClearInterrupt();
    }
    void PostPrivate(int n)
    {
        for (int i = 0; i < n; i++)
            ::PostMessageW(hwnd, msgPrivate, (WPARAM)i, 0);
    }
    std::vector<WPARAM> PrivatesReceived()
    {
        std::vector<WPARAM> v;
        for (auto& r : rgReceived)
            if (r.first == msgPrivate)
                v.push_back(r.second);
        return v;
    }
};

TEST_F(InterruptTest, KeyIsStickyUntilCleared)
{
    EXPECT_FALSE(FCheckInterrupt());
    ::PostMessageW(hwnd, WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(FCheckInterrupt());
    DrainAll();   // the key is handled, the answer stays
    EXPECT_TRUE(FCheckInterrupt());
    EXPECT_TRUE(FCheckInterruptIf(true));
    EXPECT_FALSE(FCheckInterruptIf(false));
    ClearInterrupt();
    EXPECT_FALSE(FCheckInterrupt());
    SetInterrupt();
    EXPECT_TRUE(FCheckInterrupt());
}

// A change of the frame's state stops the work once: answered by the check or forgotten by a clear.
TEST_F(InterruptTest, WindowStateChangeStopsTheNextCheck)
{
    MarkWindowStateChange();
    EXPECT_TRUE(FCheckInterrupt());
    ClearInterrupt();
    EXPECT_FALSE(FCheckInterrupt());
    MarkWindowStateChange();
    ClearInterrupt();
    EXPECT_FALSE(FCheckInterrupt());
    BeginNoInterrupt();
    MarkWindowStateChange();
    EXPECT_FALSE(FCheckInterrupt());
    EndNoInterrupt();
    EXPECT_TRUE(FCheckInterrupt());
}

TEST_F(InterruptTest, InputMessagesOfTheTable)
{
    struct Case {
        UINT msg;
        WPARAM wParam;
        bool fInput;
    } rgcase[] = {
        {WM_KEYDOWN, 'X', true},     {WM_SYSKEYDOWN, VK_MENU, true}, {WM_LBUTTONDOWN, 0, true},
        {WM_MOUSEWHEEL, 0, true},    {WM_CLOSE, 0, true},            {WM_NCLBUTTONDOWN, 0, true},
        {WM_TIMER, 150, true},       {WM_TIMER, 105, true},          {WM_TIMER, 250, false},
        {WM_COMMAND, 40001, false},  {msgPrivate, 1, false},         {WM_KEYUP, 'X', false},
    };
    for (const Case& c : rgcase) {
        ::PostMessageW(hwnd, c.msg, c.wParam, 0);
        EXPECT_EQ(FCheckInterrupt(), c.fInput) << std::hex << c.msg << " " << c.wParam;
        EXPECT_EQ(DeferredMsgQueue::Cmsg(), c.fInput ? 0 : 1) << std::hex << c.msg;
        ClearInterrupt();
        DrainAll();
    }
}

TEST_F(InterruptTest, PrivateMessagesBeforeKeyAreDeferredAndRepostedInOrder)
{
    PostPrivate(3);
    ::PostMessageW(hwnd, WM_KEYDOWN, 'K', 0);
    EXPECT_FALSE(FCheckInterrupt());   // takes out what stands in front of the key
    EXPECT_EQ(DeferredMsgQueue::Cmsg(), 3);
    EXPECT_TRUE(FCheckInterrupt());    // and then sees the key, still queued
    MSG m;
    ASSERT_TRUE(::PeekMessageW(&m, hwnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(m.wParam, (WPARAM)'K');
    ClearInterrupt();
    EXPECT_TRUE(DeferredMsgQueue::FRepostAll());
    EXPECT_EQ(DeferredMsgQueue::Cmsg(), 0);
    EXPECT_FALSE(DeferredMsgQueue::FRepostAll());
    DrainAll();
    EXPECT_EQ(PrivatesReceived(), (std::vector<WPARAM>{0, 1, 2}));
}

TEST_F(InterruptTest, RealTimersBelow200AreInputOthersDeferred)
{
    struct Case {
        UINT_PTR id;
        bool fInput;
    } rgcase[] = {{150, true}, {250, false}};
    for (const Case& c : rgcase) {
        ::SetTimer(hwnd, c.id, 10, nullptr);
        // Until the timer has come due: a loaded machine may take longer than its period.
        for (int i = 0; i < 1000 && !(HIWORD(::GetQueueStatus(QS_TIMER)) & QS_TIMER); ++i)
            ::Sleep(10);
        EXPECT_EQ(FCheckInterrupt(), c.fInput) << c.id;
        ::KillTimer(hwnd, c.id);
        if (!c.fInput) {
            ASSERT_EQ(DeferredMsgQueue::Cmsg(), 1);
            rgReceived.clear();
            DeferredMsgQueue::FRepostAll();
            DrainAll();
            ASSERT_EQ(rgReceived.size(), 1u);
            EXPECT_EQ(rgReceived[0].second, c.id);
        }
        ClearInterrupt();
        DrainAll();
    }
}

TEST_F(InterruptTest, FullListDropsNothingAndStops)
{
    PostPrivate(DeferredMsgQueue::cmsgMax + 5);
    ::PostMessageW(hwnd, WM_KEYDOWN, 'K', 0);
    // The first 100 are deferred; the 101st finds no room, stays queued, and the check says
    // stop so that the main loop reposts.
    EXPECT_TRUE(FCheckInterrupt());
    EXPECT_EQ(DeferredMsgQueue::Cmsg(), DeferredMsgQueue::cmsgMax);
    ClearInterrupt();
    // The main loop's order: repost, then the queue; the first 100 come back before the rest.
    DeferredMsgQueue::FRepostAll();
    std::vector<WPARAM> v;
    MSG m;
    while (::PeekMessageW(&m, hwnd, msgPrivate, msgPrivate, PM_REMOVE))
        v.push_back(m.wParam);
    ASSERT_EQ(v.size(), (size_t)DeferredMsgQueue::cmsgMax + 5);
    std::vector<WPARAM> vSorted = v;
    std::sort(vSorted.begin(), vSorted.end());
    for (size_t i = 0; i < vSorted.size(); i++)
        EXPECT_EQ(vSorted[i], i);   // every one arrives exactly once
}

TEST_F(InterruptTest, AddToFullListFailsAndLogs)
{
    EnableLogFile(true);
    MSG m = {hwnd, msgPrivate, 0, 0, 0, {0, 0}};
    for (int i = 0; i < DeferredMsgQueue::cmsgMax; i++)
        ASSERT_TRUE(DeferredMsgQueue::FAdd(&m));
    EXPECT_FALSE(DeferredMsgQueue::FAdd(&m));
    EXPECT_EQ(DeferredMsgQueue::Cmsg(), DeferredMsgQueue::cmsgMax);
    FlushLogFile();
    char szDir[256];
    GetLogDir(szDir);
    std::string log;
    FReadWholeFile(std::string(szDir) + "\\COR4.LOG", &log);
    EnableLogFile(false);
    EXPECT_NE(log.find("Dropping window message=32775, 0x8007"), std::string::npos);
}

TEST_F(InterruptTest, DeferRangeTakesOnlyThatRange)
{
    ::PostMessageW(hwnd, WM_COMMAND, 1, 0);
    PostPrivate(2);
    EXPECT_TRUE(DeferredMsgQueue::FDeferRange(hwnd, msgPrivate, msgPrivate));
    EXPECT_EQ(DeferredMsgQueue::Cmsg(), 2);
    EXPECT_FALSE(DeferredMsgQueue::FDeferRange(hwnd, msgPrivate, msgPrivate));
    MSG m;
    EXPECT_TRUE(::PeekMessageW(&m, hwnd, WM_COMMAND, WM_COMMAND, PM_NOREMOVE));
}

TEST_F(InterruptTest, MouseMovesAreCoalescedClicksStop)
{
    // Without coalescing a move to a new place is input and a repeat of it is not.
    ::PostMessageW(hwnd, WM_MOUSEMOVE, 0, MakeLParam(3, 4));
    EXPECT_TRUE(FCheckInterrupt());
    ClearInterrupt();
    DrainAll();
    ::PostMessageW(hwnd, WM_MOUSEMOVE, 0, MakeLParam(3, 4));
    EXPECT_FALSE(FCheckInterrupt());
    DrainAll();

    BeginCoalesceMouseMoves();
    for (int x : {10, 11, 11, 12})
        ::PostMessageW(hwnd, WM_MOUSEMOVE, 0, MakeLParam(x, 5));
    EXPECT_FALSE(FCheckInterrupt());
    EXPECT_EQ(DeferredMsgQueue::Cmsg(), 3);   // the repeated position is dropped
    ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(12, 5));
    EXPECT_TRUE(FCheckInterrupt());
    ClearInterrupt();
    DrainAll();

    // Coalescing started timer 105: once it fires the check stops, so the moves get reposted.
    ::PostMessageW(hwnd, WM_MOUSEMOVE, 0, MakeLParam(20, 5));
    EXPECT_FALSE(FCheckInterrupt());
    DWORD tickStart = ::GetTickCount();
    bool fStopped = false;
    while (!fStopped && ::GetTickCount() - tickStart < 3000) {
        ::Sleep(20);
        fStopped = FCheckInterrupt();
    }
    EndCoalesceMouseMoves();
    EXPECT_TRUE(fStopped);
}

TEST_F(InterruptTest, ButtonsOnlyIgnoresMoves)
{
    BeginMouseButtonsOnly();
    ::PostMessageW(hwnd, WM_MOUSEMOVE, 0, MakeLParam(40, 41));
    EXPECT_FALSE(FCheckInterrupt());
    EXPECT_FALSE(::PeekMessageW(nullptr, hwnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
    ::PostMessageW(hwnd, WM_RBUTTONDOWN, 0, 0);
    EXPECT_TRUE(FCheckInterrupt());
    EndMouseButtonsOnly();
}

DWORD tickFake;

TEST_F(InterruptTest, BackgroundWorkLooksOncePer10Ms)
{
    // A clock of the test's own: a loaded machine must not make the "too soon" look late.
    tickFake = 5000;
    SetInterruptClockForTest([]() -> DWORD { return tickFake; });
    ClearInterrupt();
    EnterBackgroundWork();
    EXPECT_FALSE(FCheckInterrupt());
    ::PostMessageW(hwnd, WM_KEYDOWN, 'B', 0);
    tickFake += 9;
    EXPECT_FALSE(FCheckInterrupt());   // too soon after the last look
    tickFake += 1;
    EXPECT_TRUE(FCheckInterrupt());
    LeaveBackgroundWork();
    SetInterruptClockForTest(nullptr);
}

TEST_F(InterruptTest, NoInterruptAndRequestsOfOtherPrograms)
{
    BeginNoInterrupt();
    ::PostMessageW(hwnd, WM_KEYDOWN, 'N', 0);
    EXPECT_FALSE(FCheckInterrupt());
    EndNoInterrupt();
    EXPECT_TRUE(FCheckInterrupt());
    ClearInterrupt();
    DrainAll();

    NoteServerMsgQueued();
    BeginNoRequestCheck();
    EXPECT_FALSE(FCheckInterrupt());
    EndNoRequestCheck();
    EXPECT_TRUE(FCheckInterrupt());
    NoteServerMsgTaken();
    ClearInterrupt();
    EXPECT_FALSE(FCheckInterrupt());
}

TEST_F(InterruptTest, WindowWithinFollowsParentAndOwner)
{
    HWND hwndOwned = ::CreateWindowExW(0, L"CorInterruptTest", L"", WS_POPUP, 0, 0, 10, 10, hwnd, nullptr,
                                       nullptr, nullptr);
    HWND hwndChild = ::CreateWindowExW(0, L"CorInterruptTest", L"", WS_CHILD, 0, 0, 5, 5, hwndOwned, nullptr,
                                       nullptr, nullptr);
    HWND hwndOther = ::CreateWindowExW(0, L"CorInterruptTest", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       nullptr, nullptr);
    EXPECT_TRUE(FWindowWithin(hwnd, hwnd));
    EXPECT_TRUE(FWindowWithin(hwnd, hwndChild));
    EXPECT_FALSE(FWindowWithin(hwnd, hwndOther));
    EXPECT_TRUE(FWindowOfThisProcess(hwndOther));
    EXPECT_FALSE(FWindowOfThisProcess(::GetDesktopWindow()));
    ::DestroyWindow(hwndOther);
    ::DestroyWindow(hwndOwned);
}

} // namespace
