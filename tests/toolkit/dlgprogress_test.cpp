// The progress display under an injected clock: showing, nesting, the bar, Esc and Cancel.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgutil.h"
#include "toolbox/screen.h"
#include "toolbox/heap.h"
#include <algorithm>
#include <random>
#include <string>

namespace {

// Drives the progress display through its public calls, with a hand-set tick count in place of the
// system clock and a recording procedure in place of the message box. A test moves the clock,
// posts a key or button message to the dialog, and relies on a later FProgressUpdate or
// ProgressWaitForCancel to pump it. The nesting level and the cancelled state live in the display
// and outlast a single call, so teardown ends the levels still active before it removes the hooks.
// The last test runs random call sequences against a small model of the same rules.
uint32_t tickNow;
uint32_t Ticks() { return tickNow; }

// Text of the last question put to the user. SetUp empties it, so an empty string means that
// nothing was asked; answer is not reset, so a test that depends on it sets it first.
std::string asked;
int answer = IDNO;
int RecordAlert(const char* sz, int, int)
{
    asked = sz;
    return answer;
}

// Counts this thread's top-level windows of the system dialog class. Any other dialog on the
// thread counts too, so callers compare with a count taken beforehand.
int CProgressWindows()
{
    int c = 0;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM lp) -> BOOL {
            // A longer class name is cut to 15 characters, which cannot equal the six of #32770.
            wchar_t wsz[16];
            if (::GetClassNameW(hwnd, wsz, 16) && !wcscmp(wsz, L"#32770"))
                ++*(int*)lp;
            return TRUE;
        },
        (LPARAM)&c);
    return c;
}

HWND HwndProgress() { return PdlgProgress() ? PdlgProgress()->hwnd : nullptr; }

class ProgressTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        DlgInit(::GetModuleHandleW(nullptr));
        ASSERT_TRUE(DlgRegisterClasses(::GetModuleHandleW(nullptr)));
        tickNow = 1000000;
        SetProgressClockForTest(Ticks);
        SetAlertAnswerForTest(RecordAlert);
        asked.clear();
    }
    void TearDown() override
    {
        // One EndProgress undoes one begin, and a test that stopped at a failed assertion may have
        // left several levels open.
        while (FProgressActive())
            EndProgress();
        SetProgressClockForTest(nullptr);
        SetAlertAnswerForTest(nullptr);
        ScreenTest::TearDown();
    }
    // Only queues the key: nothing happens until a later call of the display pumps messages.
    static void PressEsc()
    {
        ::PostMessageW(HwndProgress(), WM_KEYDOWN, VK_ESCAPE, 1);
    }
};

TEST_F(ProgressTest, ShortOperationsNeverShowTheDialog)
{
    BeginProgressCancel(0, 100, "Working on %s", "a.c");
    ASSERT_TRUE(FProgressDialogOpen());
    // One tick short of the 500 ms after which an update shows the window. The window exists from
    // the begin on, but hidden.
    tickNow += 499;
    EXPECT_FALSE(FProgressUpdate(10));
    EXPECT_FALSE(ProgressPollFor(10, 10));
    EXPECT_FALSE(::IsWindowVisible(HwndProgress()));
    EndProgress();
    EXPECT_FALSE(FProgressDialogOpen());
    EXPECT_FALSE(FProgressActive());
}

TEST_F(ProgressTest, NestedBeginsShowOneDialogUntilTheOutermostEnd)
{
    int c0 = CProgressWindows();
    BeginProgress(0, 100, "outer");
    // The inner begin joins the open dialog although it is the other variant, so the window count
    // rises by one, not two.
    BeginProgressCancel(0, 10, "inner");
    EXPECT_EQ(CProgressWindows(), c0 + 1);
    tickNow += 600;
    EXPECT_FALSE(FProgressUpdate(3));
    EXPECT_TRUE(::IsWindowVisible(HwndProgress()));
    EndProgress();
    EXPECT_TRUE(FProgressDialogOpen());
    EndProgress();
    EXPECT_FALSE(FProgressDialogOpen());
    EXPECT_EQ(CProgressWindows(), c0);
    EndProgress();   // one too many counts as the last
    EXPECT_FALSE(FProgressActive());
}

TEST_F(ProgressTest, BarFollowsPosPlusBaseUnlessHeldOrTooSoon)
{
    BeginProgress(0, 1000, "bar");
    SetProgressBase(100);
    tickNow += 600;
    // The bar shows position plus base: 5 + 100 = 105.
    EXPECT_FALSE(FProgressUpdate(5));
    int lo, hi, pos;
    GetProgress(&lo, &hi, &pos);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1000);
    EXPECT_EQ(pos, 105);
    tickNow += 10;   // within 50 ms of the last update: nothing moves
    FProgressUpdate(7);
    GetProgress(&lo, &hi, &pos);
    EXPECT_EQ(pos, 105);
    // Setting the position directly is not subject to the 50 ms limit: 20 + 100 = 120 shows at
    // once, where the update to 7 was dropped.
    SetProgressPos(20);
    GetProgress(&lo, &hi, &pos);
    EXPECT_EQ(pos, 120);
    HoldProgress();
    // While held, neither the position (it would be 130) nor the new range is taken over, and
    // neither is made up for on release.
    SetProgressPos(30);
    SetProgressRange(0, 50);
    GetProgress(&lo, &hi, &pos);
    EXPECT_EQ(pos, 120);
    EXPECT_EQ(hi, 1000);
    ReleaseProgress();
    // The upper end is exclusive: 120 is brought down to 50 - 1 = 49.
    SetProgressRange(0, 50);   // the bar is clamped into the new range
    GetProgress(&lo, &hi, &pos);
    EXPECT_EQ(pos, 49);
}

TEST_F(ProgressTest, EscWithinThirtySecondsCancelsAtOnceAndClosesTheDialog)
{
    BeginProgressCancel(0, 100, "esc");
    tickNow += 10000;
    EXPECT_FALSE(FProgressUpdate(1));
    PressEsc();
    // Must exceed 50 ms, or the next update would return early and leave the Esc in the queue.
    tickNow += 100;
    EXPECT_TRUE(FProgressUpdate(2));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(FProgressDialogOpen());
    // With the dialog gone every later call finds none.
    SetProgressPos(5);
    SetProgressRange(0, 10);
    ProgressText("later %d", 1);
    ShowProgress();
    EXPECT_TRUE(FProgressUpdate(3));   // the cancel stands until the end
    EndProgress();
    EXPECT_FALSE(FProgressActive());
}

TEST_F(ProgressTest, LateCancelAsksAndNoGoesOn)
{
    ResumeAlerts();   // the question must reach the alert seam
    BeginProgressCancel(0, 100, "late");
    // Past the first 30 seconds a cancel is put to the user as a question instead of being obeyed
    // at once.
    tickNow += 31000;
    EXPECT_FALSE(FProgressUpdate(1));
    // The Cancel button keeps the dialog open; No lets the work go on.
    HWND hwndCancel = ::GetDlgItem(HwndProgress(), idDlgItemFirst);
    ASSERT_NE(hwndCancel, nullptr);
    answer = IDNO;
    ::PostMessageW(HwndProgress(), WM_COMMAND, MAKEWPARAM(idDlgItemFirst, BN_CLICKED), (LPARAM)hwndCancel);
    tickNow += 100;
    EXPECT_FALSE(FProgressUpdate(2));
    EXPECT_EQ(asked, "Are you sure you want to cancel this operation?");
    EXPECT_TRUE(FProgressDialogOpen());
    answer = IDYES;
    ::PostMessageW(HwndProgress(), WM_COMMAND, MAKEWPARAM(idDlgItemFirst, BN_CLICKED), (LPARAM)hwndCancel);
    tickNow += 100;
    // Yes cancels, but unlike Esc the button leaves the dialog up until EndProgress.
    EXPECT_TRUE(FProgressUpdate(3));
    EXPECT_TRUE(FProgressDialogOpen());
    EndProgress();
    SuppressAlerts();
}

TEST_F(ProgressTest, WaitForCancelPumpsUntilEscAndClearsTheFlag)
{
    BeginProgressCancel(0, 0, "wait");
    tickNow += 40000;   // no question for this poll, however late
    PressEsc();
    EXPECT_TRUE(ProgressWaitForCancel());
    // An update with -1 polls without moving the bar. It reports no cancel because the wait has
    // already used up the Esc.
    EXPECT_FALSE(FProgressUpdate(-1));
    EXPECT_TRUE(asked.empty());
}

TEST_F(ProgressTest, BarFillIsComputedIn64BitsAndEmptyForAnEmptyRange)
{
    // Results are rounded down: 1999999999 of 2000000000 is 99 percent and 999 of 1000 pixels. A
    // product such as 1000000000 * 400 does not fit in 32 bits, nor does the span of 4000000000
    // from -2000000000 to 2000000000. Positions outside the range give 0 or 100 percent.
    struct Case {
        int lo, hi, pos, cx;
        int percent, fill;
    } cases[] = {
        {0, 100, 50, 400, 50, 200},
        {0, 100, 150, 400, 100, 400},
        {0, 100, -5, 400, 0, 0},
        {5, 5, 5, 400, 0, 0},
        {10, 0, 5, 400, 0, 0},
        {0, 2000000000, 1000000000, 400, 50, 200},
        {-2000000000, 2000000000, 0, 400, 50, 200},
        {0, 2000000000, 1999999999, 1000, 99, 999},
    };
    for (const Case& c : cases) {
        // Neither -1 is an expected result, so the cases that want 0 also prove that both outputs
        // are written.
        int percent = -1, fill = -1;
        ProgressBarFill(c.lo, c.hi, c.pos, c.cx, &percent, &fill);
        EXPECT_EQ(percent, c.percent) << c.lo << " " << c.hi << " " << c.pos;
        EXPECT_EQ(fill, c.fill) << c.lo << " " << c.hi << " " << c.pos;
    }

    // Drawn: the filled part in the caption colours, none of them for an empty range.
    screenInfo.rgbCaptionLight = RGB(255, 0, 0);
    screenInfo.rgbCaptionDark = RGB(160, 0, 0);
    // Counts the columns of row 10 where red exceeds green by more than 60. Both caption colours
    // pass, as do shades between them, while white and greys have equal parts and do not.
    auto cRed = [](const DibCanvas& dc, int x0, int x1) {
        int c = 0;
        for (int x = x0; x < x1; ++x) {
            COLORREF rgb = dc.At(x, 10);
            c += GetRValue(rgb) > GetGValue(rgb) + 60;
        }
        return c;
    };
    RECT rc = {0, 0, 200, 20};
    DibCanvas dc(200, 20);
    EXPECT_EQ(DrawProgressBar(dc.Hdc(), &rc, 0, 2000000000, 1000000000), 50);
    EXPECT_EQ(cRed(dc, 0, 100), 100);
    EXPECT_EQ(cRed(dc, 100, 199), 0);
    // Wipes the first bar, whose red would otherwise be counted for the empty range.
    dc.Fill(RGB(255, 255, 255));
    EXPECT_EQ(DrawProgressBar(dc.Hdc(), &rc, 7, 7, 7), 0);
    EXPECT_EQ(cRed(dc, 0, 200), 0);
}


TEST_F(ProgressTest, TheBarIsAUserItemPaintedAtItsPosition)
{
    screenInfo.rgbCaptionLight = RGB(255, 0, 0);
    screenInfo.rgbCaptionDark = RGB(160, 0, 0);
    BeginProgress(0, 2000000000, "bar");
    tickNow += 600;
    EXPECT_FALSE(FProgressUpdate(1000000000));
    HWND hwndBar = HwndDlgItem(PdlgProgress(), 11);
    ASSERT_NE(hwndBar, nullptr);
    wchar_t wszClass[16] = {};
    ::GetClassNameW(hwndBar, wszClass, 16);
    EXPECT_STREQ(wszClass, L"USERITEM");
    // The expected height is a fifth of an inch, 96 / 5 = 19 pixels at 96 dpi, and the width at
    // most four inches, 384 pixels.
    int dpi = screenInfo.dpiX > 0 ? screenInfo.dpiX : 96;
    RECT rc;
    ::GetClientRect(hwndBar, &rc);
    EXPECT_EQ(rc.bottom, dpi / 5);
    EXPECT_LE(rc.right, 4 * dpi);
    ::RedrawWindow(hwndBar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // The forced redraw above has finished painting by now, so these pixels show the current
    // position. A pixel that cannot be read comes back as CLR_INVALID, whose red and green are
    // equal, and counts as not red.
    HDC hdc = ::GetDC(hwndBar);
    int cRedLeft = 0, cRedRight = 0;
    for (int x = 0; x < rc.right - 1; ++x) {
        COLORREF rgb = ::GetPixel(hdc, x, rc.bottom / 2);
        bool fRed = GetRValue(rgb) > GetGValue(rgb) + 60;
        (x < rc.right / 2 ? cRedLeft : cRedRight) += fRed;
    }
    ::ReleaseDC(hwndBar, hdc);
    EXPECT_EQ(cRedLeft, rc.right / 2);
    EXPECT_EQ(cRedRight, 0);
}

TEST_F(ProgressTest, TheDialogComesBackWhereItWasLeft)
{
    BeginProgressCancel(0, 0, "here");
    ASSERT_TRUE(HwndProgress());
    ::SetWindowPos(HwndProgress(), nullptr, 37, 41, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EndProgress();
    BeginProgress(0, 100, "again");   // another variant, the same place
    ASSERT_TRUE(HwndProgress());
    RECT rc;
    ::GetWindowRect(HwndProgress(), &rc);
    EXPECT_EQ(rc.left, 37);
    EXPECT_EQ(rc.top, 41);
}

TEST_F(ProgressTest, AFailureAtEachAllocationOfABeginLeavesEveryCallHarmless)
{
    int cNoDialog = 0;
    // Each round lets n more allocations succeed before two fail. With a large n the begin may get
    // its dialog after all, so both outcomes are accepted and the count at the end proves that the
    // failing path was taken.
    for (int n = 0; n < 12; ++n) {
        int cBlocks = CHeapBlocks();
        SetHeapFailCountdown(n, 2);   // the first failure only costs the heap its reserve
        BeginProgressCancel(0, 100, "no memory %d", n);
        // Ends the simulated shortage, so that it strikes the begin alone and not the calls
        // checked below.
        SetHeapFailCountdown(0, 0);
        // The level is counted even when no dialog could be made, so the caller's EndProgress
        // still has its match.
        EXPECT_TRUE(FProgressActive());
        bool fOpen = FProgressDialogOpen();
        tickNow += 1000;
        SetProgressPos(5);
        SetProgressRange(0, 10);
        SetProgressBase(3);
        ProgressText("x");
        if (!fOpen) {
            ++cNoDialog;
            EXPECT_FALSE(FProgressUpdate(4));
            EXPECT_FALSE(ProgressWaitForCancel());   // nothing to wait for
            int lo, hi, pos;
            GetProgress(&lo, &hi, &pos);
            EXPECT_EQ(hi, 0);
        }
        EndProgress();
        EXPECT_FALSE(FProgressActive());
        EXPECT_FALSE(FProgressDialogOpen());
        EXPECT_EQ(CHeapBlocks(), cBlocks) << n;
    }
    EXPECT_GT(cNoDialog, 0);
}

// Random begins, ends, positions, ranges, holds, clock steps, Esc and Cancel presses against a
// plain model of what the display must report.
TEST_F(ProgressTest, RandomSequencesMatchAModel)
{
    ResumeAlerts();
    // The rules restated as plain state. The bar exists when the outermost begin had a nonzero
    // upper end; the Cancel button exists with a bar or when a cancel was asked for.
    struct Model {
        int level = 0, hold = 0;
        bool open = false, bar = false, button = false, cancelled = false, shown = false;
        int lo = 0, hi = 0, base = 0, pos = 0;
        uint32_t tickBegin = 0, tickLast = 0;
        int pending = 0;   // 1 Esc, 2 Cancel pressed, waiting for a pump
    } m;
    // A fixed seed repeats the same sequence in every run, so a reported step number can be
    // reproduced.
    std::mt19937 rng(19);
    auto pick = [&](std::initializer_list<int> rg) { return rg.begin()[rng() % rg.size()]; };
    // Position plus base is added in 64 bits and held at the limits of int: 1999999999 + INT32_MAX
    // gives INT32_MAX.
    auto sat = [](int64_t v) { return (int)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); };
    int cShown = 0;
    for (int step = 0; step < 400 && !HasFailure(); ++step) {
        int op = (int)(rng() % 12);
        int v = pick({0, 1, 7, 50, 99, 100, -1, 1999999999, -2000000000, INT32_MAX});
        switch (op) {
        case 0: {
            if (m.level == 0 && cShown >= 12)
                break;   // each dialog shown costs the display's activation
            bool fCancel = rng() % 2;
            int lo = pick({0, 0, -2000000000, 5}), hi = pick({0, 100, 2000000000, 5});
            (fCancel ? BeginProgressCancel : BeginProgress)(lo, hi, "step %d", step);
            // Only the outermost begin sets range, variant and start time; a nested one merely
            // raises the level.
            if (m.level++ == 0) {
                m.open = true, m.shown = false, m.bar = hi != 0, m.button = fCancel || m.bar, m.cancelled = false;
                m.lo = lo, m.hi = hi, m.base = 0, m.pos = lo, m.pending = 0;
                m.tickBegin = m.tickLast = tickNow;
            }
            break;
        }
        case 1:
            EndProgress();
            m.level = std::max(m.level, 1) - 1;
            if (m.level == 0) {
                m.open = false, m.cancelled = false, m.pending = 0;
                MSG msg;
                // Takes leftover key and command messages off the thread's queue, so a press meant
                // for the closed dialog cannot disturb the next one.
                while (::PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_COMMAND, PM_REMOVE)) {
                }
            }
            break;
        case 2:
            tickNow += pick({10, 60, 200, 600, 31000});
            break;
        case 3:
        case 4: {
            if (step % 5 == 0)
                answer = rng() % 2 ? IDYES : IDNO;
            bool f = FProgressUpdate(v);
            bool fWant;
            // The order matters: a standing cancel is reported even within 50 ms of the last
            // update, where anything else would be skipped.
            if (m.cancelled)
                fWant = true;
            else if (tickNow - m.tickLast < 50)
                fWant = false;
            else {
                // A poll with -1 does not restart the 50 ms interval.
                if (v != -1)
                    m.tickLast = tickNow;
                // Messages are pumped only from 500 ms after the begin, so an Esc posted at 200 ms
                // stays pending until a later update.
                if (m.open && tickNow - m.tickBegin >= 500) {
                    if (!m.shown)
                        m.shown = true, ++cShown;
                    if (!m.hold && v != -1 && m.bar)
                        m.pos = sat((int64_t)v + m.base);
                    if (m.pending) {
                        // Esc closes the dialog whatever the answer. After a late No the work goes
                        // on without a display, since cancelled stays false.
                        if (m.pending == 1)
                            m.open = false;
                        m.cancelled = tickNow - m.tickBegin > 29999 ? answer == IDYES : true;
                        m.pending = 0;
                    }
                }
                fWant = m.cancelled;
            }
            EXPECT_EQ(f, fWant) << "step " << step;
            break;
        }
        case 5:
            SetProgressPos(v);
            if (!m.hold && m.open && v != -1 && m.bar)
                m.pos = sat((int64_t)v + m.base);
            break;
        case 6: {
            int lo = pick({0, -5, 1999999999}), hi = pick({0, 10, 2000000000, INT32_MIN});
            SetProgressRange(lo, hi);
            if (!m.hold && m.open) {
                m.lo = lo, m.hi = hi;
                // An empty range such as 0 to INT32_MIN puts the bar at its lower end, as there is
                // no hi - 1 to clamp to.
                if (m.bar)
                    m.pos = hi > lo ? std::clamp(m.pos, lo, hi - 1) : lo;
            }
            break;
        }
        case 7:
            SetProgressBase(v);
            // The base is taken over even while the display is held, unlike position and range.
            if (m.open)
                m.base = v;
            break;
        case 8:
            // Holds are counted and a surplus release stays at zero. Neither a begin nor an end
            // resets the count, so a hold carries over into the next dialog.
            if (rng() % 2)
                HoldProgress(), ++m.hold;
            else
                ReleaseProgress(), m.hold = std::max(0, m.hold - 1);
            break;
        case 9:
            ProgressText("text %d", v);
            break;
        case 10:
        case 11:
            // At most one press is outstanding, because the model remembers just one. Without a
            // Cancel button the press becomes an Esc.
            if (m.open && !m.pending && !m.cancelled) {
                if (op == 10 || !m.button) {
                    ::PostMessageW(HwndProgress(), WM_KEYDOWN, VK_ESCAPE, 1);
                    m.pending = 1;
                } else {
                    ::PostMessageW(HwndProgress(), WM_COMMAND, MAKEWPARAM(idDlgItemFirst, BN_CLICKED), 0);
                    m.pending = 2;
                }
            }
            break;
        }
        EXPECT_EQ(FProgressActive(), m.level > 0) << "step " << step;
        // Stops the test on a mismatch, since the values below are comparable only when both sides
        // agree that a dialog is open.
        ASSERT_EQ(FProgressDialogOpen(), m.open) << "step " << step;
        int lo, hi, pos;
        GetProgress(&lo, &hi, &pos);
        if (m.open) {
            EXPECT_EQ(lo, m.lo) << "step " << step;
            EXPECT_EQ(hi, m.hi) << "step " << step;
            EXPECT_EQ(pos, m.bar ? m.pos : 0) << "step " << step;
            EXPECT_EQ(GetProgressBase(), m.base) << "step " << step;
        }
    }
    while (FProgressActive())
        EndProgress();
    SuppressAlerts();
}

} // namespace
