// The drag loop driven by SendInput over Win targets inside a frame.
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include "testutil.h"
#include "toolkit_util.h"
#include "toolbox/drag.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/win.h"

namespace {

struct DragEvent {
    HWND hwnd;
    int phase, type, x, y, fMove;
    void* pv;
    HCURSOR hcur;   // the cursor while the message is handled
};

std::mutex mtxLog;
std::vector<DragEvent> logDrag;

std::vector<DragEvent> LogCopy()
{
    std::lock_guard<std::mutex> lock(mtxLog);
    return logDrag;
}

class Target : public Win {
public:
    bool fAcceptEnter = true;
    bool fDestroyOnEnter = false;
    LRESULT OnDrag(void* pv) override
    {
        auto* prec = (DragRecord*)pv;
        EXPECT_EQ(prec, (DragRecord*)wParam) << "the record is in both parameters";
        EXPECT_EQ(prec->hwndTarget, hwnd);
        {
            std::lock_guard<std::mutex> lock(mtxLog);
            logDrag.push_back({hwnd, prec->phase, prec->type, prec->x, prec->y, prec->fMove, prec->pvData, ::GetCursor()});
        }
        if (prec->phase == dragEnter && fDestroyOnEnter) {
            DestroySelf();
            return 1;
        }
        switch (prec->phase) {
        case dragEnter: return fAcceptEnter ? 1 : 0;
        case dragOver: return 1;
        case dragDrop: return 1;
        default: return 0;
        }
    }
};

void SendMouse(DWORD flags, int x = 0, int y = 0)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_MOVE) {
        in.mi.dwFlags |= MOUSEEVENTF_ABSOLUTE;
        in.mi.dx = (x * 65536 + 32768) / ::GetSystemMetrics(SM_CXSCREEN);
        in.mi.dy = (y * 65536 + 32768) / ::GetSystemMetrics(SM_CYSCREEN);
    }
    ::SendInput(1, &in, sizeof in);
}

// Waits (off the UI thread) until pred holds, at most two seconds.
bool FWaitFor(const std::function<bool()>& pred, int ms = 2000)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (pred())
            return true;
        ::Sleep(10);
    }
    return false;
}

// Presses a key until pred holds. Wine takes the keyboard state from the X server when the
// pointer warps of earlier moves arrive there, and a key only sent to Wine then reads as
// released again; a second press after that settles it.
bool FPressUntil(WORD vk, const std::function<bool()>& pred)
{
    for (int i = 0; i < 4; ++i) {
        SendVk(vk, false);
        if (FWaitFor(pred, 500))
            return true;
    }
    return false;
}

int CEvents(HWND hwnd, int phase)
{
    int c = 0;
    for (auto& ev : LogCopy())
        c += ev.hwnd == hwnd && ev.phase == phase;
    return c;
}

class DragTest : public ScreenTest {
protected:
    Win* pframe = nullptr;
    Target* pa = nullptr;
    Target* pb = nullptr;
    int data = 42;
    void SetUp() override
    {
        ScreenTest::SetUp();
        RECT rc = {0, 0, 420, 300};
        pframe = new Win;
        ASSERT_TRUE(pframe->CreateRc(nullptr, "frame", &rc, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, nullptr));
        hwndMainFrame = pframe->hwnd;
        RECT rcA = {20, 20, 140, 140}, rcB = {220, 20, 340, 140};
        pa = new Target;
        ASSERT_TRUE(pa->CreateRc(nullptr, "a", &rcA, WS_CHILD | WS_VISIBLE, 0, pframe->hwnd));
        pb = new Target;
        ASSERT_TRUE(pb->CreateRc(nullptr, "b", &rcB, WS_CHILD | WS_VISIBLE, 0, pframe->hwnd));
        ::SetForegroundWindow(pframe->hwnd);
        ::SetFocus(pframe->hwnd);
        std::lock_guard<std::mutex> lock(mtxLog);
        logDrag.clear();
    }
    void TearDown() override
    {
        SendMouse(MOUSEEVENTF_LEFTUP);
        SendVk(VK_CONTROL, true);
        SendVk(VK_ESCAPE, true);
        if (pframe)
            pframe->DestroySelf();
        hwndMainFrame = nullptr;
        ScreenTest::TearDown();
    }
    // Presses the button at screen (x, y) (the frame itself, which takes no drop) and runs the
    // drag from there while script runs.
    bool FDrag(int x, int y, bool fCopyOnly, const std::function<void()>& script)
    {
        SendMouse(MOUSEEVENTF_MOVE, x, y);
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        for (int i = 0; i < 100 && ::GetAsyncKeyState(VK_LBUTTON) >= 0; ++i)
            ::Sleep(10);
        EXPECT_LT(::GetAsyncKeyState(VK_LBUTTON), 0);
        std::thread t([&] {
            script();
            SendMouse(MOUSEEVENTF_LEFTUP);
        });
        POINT pt = {x, y};
        ::ScreenToClient(pframe->hwnd, &pt);
        bool f = FDragDrop(pframe->hwnd, 7, &data, pt, fCopyOnly);
        t.join();
        EXPECT_FALSE(FDragging());
        return f;
    }
    // Moves to screen (x, y) and waits for the enter or the over there that the move brings to
    // hwnd, and a little more for the X server's answer to the pointer warp (see FPressUntil).
    void MoveOnto(HWND hwnd, int x, int y, int phase = dragOver)
    {
        size_t iFirst = LogCopy().size();
        SendMouse(MOUSEEVENTF_MOVE, x, y);
        POINT pt = {x, y};
        if (phase == dragOver)
            ::ScreenToClient(hwnd, &pt);
        EXPECT_TRUE(FWaitFor([&] {
            auto log = LogCopy();
            for (size_t i = iFirst; i < log.size(); ++i)
                if (log[i].hwnd == hwnd && log[i].phase == phase && log[i].x == pt.x && log[i].y == pt.y)
                    return true;
            return false;
        })) << x << "," << y;
        ::Sleep(100);
    }
};

std::vector<int> Phases(const std::vector<DragEvent>& log, HWND hwnd)
{
    std::vector<int> rg;
    for (auto& ev : log)
        if (ev.hwnd == hwnd && (rg.empty() || rg.back() != ev.phase))
            rg.push_back(ev.phase);
    return rg;
}

TEST_F(DragTest, EnterOverLeaveAndDropInOrder)
{
    HWND a = pa->hwnd, b = pb->hwnd;
    bool f = FDrag(180, 200, false, [&] {
        MoveOnto(a, 70, 70);
        MoveOnto(b, 250, 50);
        MoveOnto(b, 260, 75);
    });
    EXPECT_TRUE(f);
    auto log = LogCopy();
    EXPECT_EQ(Phases(log, a), (std::vector<int>{dragEnter, dragOver, dragLeave}));
    EXPECT_EQ(Phases(log, b), (std::vector<int>{dragEnter, dragOver, dragDrop}));
    ASSERT_FALSE(log.empty());
    const DragEvent& drop = log.back();
    EXPECT_EQ(drop.phase, dragDrop);
    EXPECT_EQ(drop.hwnd, b);
    EXPECT_EQ(drop.x, 260 - 220);   // client coordinates of b
    EXPECT_EQ(drop.y, 75 - 20);
    EXPECT_EQ(drop.fMove, 1);
    EXPECT_EQ(drop.type, 7);
    EXPECT_EQ(drop.pv, &data);
    EXPECT_EQ(log[log.size() - 2].hcur, screenInfo.hcurDrag) << "the last over shows the move cursor";
}

TEST_F(DragTest, CtrlCopies)
{
    HWND a = pa->hwnd;
    bool f = FDrag(180, 200, false, [&] {
        MoveOnto(a, 70, 70);
        EXPECT_TRUE(FPressUntil(VK_CONTROL, [&] {
            auto log = LogCopy();
            return !log.empty() && log.back().phase == dragOver && log.back().fMove == 0;
        }));
        ::Sleep(50);
    });
    SendVk(VK_CONTROL, true);
    EXPECT_TRUE(f);
    auto log = LogCopy();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().phase, dragDrop);
    EXPECT_EQ(log.back().fMove, 0);
    EXPECT_EQ(log[log.size() - 2].hcur, screenInfo.hcurDragAdd) << "the last over shows the copy cursor";
}

TEST_F(DragTest, EscCancelsWithALeave)
{
    HWND a = pa->hwnd;
    bool f = FDrag(180, 200, false, [&] {
        MoveOnto(a, 70, 70);
        int c = CEvents(a, dragLeave);
        EXPECT_TRUE(FPressUntil(VK_ESCAPE, [&] { return CEvents(a, dragLeave) > c; }));
    });
    SendVk(VK_ESCAPE, true);
    EXPECT_FALSE(f);
    EXPECT_EQ(Phases(LogCopy(), a), (std::vector<int>{dragEnter, dragOver, dragLeave}));
}

TEST_F(DragTest, RefusedEnterGivesNoDrop)
{
    HWND a = pa->hwnd;
    pa->fAcceptEnter = false;
    bool f = FDrag(180, 200, false, [&] { MoveOnto(a, 70, 70, dragEnter); ::Sleep(50); });
    EXPECT_FALSE(f);
    EXPECT_EQ(Phases(LogCopy(), a), (std::vector<int>{dragEnter}));
}

TEST_F(DragTest, ComingBackAfterLeavingEntersAgain)
{
    HWND a = pa->hwnd;
    bool f = FDrag(180, 200, false, [&] {
        MoveOnto(a, 70, 70);
        int c = CEvents(a, dragLeave);
        SendMouse(MOUSEEVENTF_MOVE, 700, 700);   // outside the frame: no target
        EXPECT_TRUE(FWaitFor([&] { return CEvents(a, dragLeave) > c; }));
        MoveOnto(a, 75, 75, dragEnter);
        MoveOnto(a, 80, 80);
    });
    EXPECT_TRUE(f) << "the target re-entered takes the drop";
    // Under load the pointer may be seen leaving and coming back more than once on its way: every
    // visit must still be enter, over, leave, and the last one enter, over, drop.
    std::vector<int> rg = Phases(LogCopy(), a);
    ASSERT_GE(rg.size(), 6u) << "left and entered again";
    ASSERT_EQ(rg.size() % 3, 0u);
    for (size_t i = 0; i < rg.size(); i += 3) {
        int last = i + 3 == rg.size() ? dragDrop : dragLeave;
        EXPECT_EQ((std::vector<int>(rg.begin() + i, rg.begin() + i + 3)), (std::vector<int>{dragEnter, dragOver, last}))
            << "visit " << i / 3;
    }
}

TEST_F(DragTest, ATargetThatGoesAwayMidDrag)
{
    HWND a = pa->hwnd, b = pb->hwnd;
    pb->fDestroyOnEnter = true;
    pb = nullptr;
    bool f = FDrag(180, 200, false, [&] {
        SendMouse(MOUSEEVENTF_MOVE, 250, 50);
        EXPECT_TRUE(FWaitFor([&] { return !::IsWindow(b); }));
        MoveOnto(a, 70, 70);
    });
    EXPECT_TRUE(f) << "the drag goes on to the next target";
    EXPECT_EQ(Phases(LogCopy(), a), (std::vector<int>{dragEnter, dragOver, dragDrop}));
}

} // namespace
