// The progress display under an injected clock: showing, nesting, the bar, Esc and Cancel.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/screen.h"
#include <string>

namespace {

uint32_t tickNow;
uint32_t Ticks() { return tickNow; }

std::string asked;
int answer = IDNO;
int RecordAlert(const char* sz, int, int)
{
    asked = sz;
    return answer;
}

int CProgressWindows()
{
    int c = 0;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM lp) -> BOOL {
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
        tickNow = 1000000;
        SetProgressClockForTest(Ticks);
        SetAlertAnswerForTest(RecordAlert);
        asked.clear();
    }
    void TearDown() override
    {
        while (FProgressActive())
            EndProgress();
        SetProgressClockForTest(nullptr);
        SetAlertAnswerForTest(nullptr);
        ScreenTest::TearDown();
    }
    static void PressEsc()
    {
        ::PostMessageW(HwndProgress(), WM_KEYDOWN, VK_ESCAPE, 1);
    }
};

TEST_F(ProgressTest, ShortOperationsNeverShowTheDialog)
{
    BeginProgressCancel(0, 100, "Working on %s", "a.c");
    ASSERT_TRUE(FProgressDialogOpen());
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
    SetProgressPos(20);
    GetProgress(&lo, &hi, &pos);
    EXPECT_EQ(pos, 120);
    HoldProgress();
    SetProgressPos(30);
    SetProgressRange(0, 50);
    GetProgress(&lo, &hi, &pos);
    EXPECT_EQ(pos, 120);
    EXPECT_EQ(hi, 1000);
    ReleaseProgress();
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
    EXPECT_FALSE(FProgressUpdate(-1));
    EXPECT_TRUE(asked.empty());
}

TEST_F(ProgressTest, BarFillIsComputedIn64BitsAndEmptyForAnEmptyRange)
{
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
        int percent = -1, fill = -1;
        ProgressBarFill(c.lo, c.hi, c.pos, c.cx, &percent, &fill);
        EXPECT_EQ(percent, c.percent) << c.lo << " " << c.hi << " " << c.pos;
        EXPECT_EQ(fill, c.fill) << c.lo << " " << c.hi << " " << c.pos;
    }

    // Drawn: the filled part in the caption colours, none of them for an empty range.
    screenInfo.rgbCaptionLight = RGB(255, 0, 0);
    screenInfo.rgbCaptionDark = RGB(160, 0, 0);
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
    dc.Fill(RGB(255, 255, 255));
    EXPECT_EQ(DrawProgressBar(dc.Hdc(), &rc, 7, 7, 7), 0);
    EXPECT_EQ(cRed(dc, 0, 200), 0);
}

} // namespace
