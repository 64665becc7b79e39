// Monitors and work areas on the test screen, window placement, the wheel and wait cursors.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <commctrl.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// The primary monitor's area without the taskbar, asked from the system directly so that it can
// serve as the expected value.
RECT RcWork()
{
    RECT rc;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
    return rc;
}

TEST(WintoolsTest, MonitorsAndWorkAreas)
{
    // The tests count on a display that covers the first rectangle with its primary monitor and
    // has nothing at 5000, 5000.
    RECT rcOn = {10, 10, 200, 200}, rcOff = {5000, 5000, 5100, 5100};
    HMONITOR hmon = MonitorOfRect(&rcOn);
    ASSERT_NE(hmon, nullptr);
    EXPECT_EQ(MonitorOfRect(&rcOff), nullptr);
    RECT rc, rcWork = RcWork();
    GetMonitorWorkArea(hmon, &rc);
    EXPECT_FALSE(FRectDiffers(&rc, &rcWork));
    // The rectangle still holds the work area from the call above, so the zeros must really be
    // written for a null monitor.
    GetMonitorWorkArea(nullptr, &rc);
    EXPECT_TRUE(rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0);
    GetWorkAreaOfRect(&rcOff, &rc);   // no monitor: the primary work area
    EXPECT_FALSE(FRectDiffers(&rc, &rcWork));
    GetWorkAreaAtPoint(-3000, 40, &rc);   // the nearest monitor
    EXPECT_FALSE(FRectDiffers(&rc, &rcWork));
    // Without a window both helpers fall back to the primary work area.
    GetWindowRectOrWorkArea(nullptr, &rc);
    EXPECT_FALSE(FRectDiffers(&rc, &rcWork));
    EXPECT_EQ(WindowWidthOrWorkArea(nullptr), rcWork.right - rcWork.left);

    HWND hwnd = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 30, 40, 120, 90, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // This is the whole monitor, taskbar included, hence the comparison with the screen metrics
    // and not with the work area.
    GetMonitorRectOfWindow(hwnd, &rc);
    EXPECT_EQ(rc.right - rc.left, ::GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(rc.bottom - rc.top, ::GetSystemMetrics(SM_CYSCREEN));
    GetWindowRectOrWorkArea(hwnd, &rc);
    EXPECT_EQ(rc.left, 30);
    // Top 40 plus height 90.
    EXPECT_EQ(rc.bottom, 130);
    ::DestroyWindow(hwnd);
}

TEST(WintoolsTest, ClampRectToWorkArea)
{
    RECT w = RcWork();
    int dxW = w.right - w.left, dyW = w.bottom - w.top;
    // The rows are laid out relative to the real work area, so they do not depend on the screen
    // size. The rectangle is shifted and keeps its size: one that starts 50 to the left and 20
    // above moves by just that much. In the last row the left edge ends up 40 outside, because the
    // right and bottom edges win.
    struct Case {
        RECT rc, rcExpected;
    } rgcase[] = {
        {{w.left + 5, w.top + 5, w.left + 105, w.top + 55}, {w.left + 5, w.top + 5, w.left + 105, w.top + 55}},
        {{w.left - 50, w.top - 20, w.left + 50, w.top + 30}, {w.left, w.top, w.left + 100, w.top + 50}},
        {{w.right - 10, w.bottom - 5, w.right + 90, w.bottom + 45}, {w.right - 100, w.bottom - 50, w.right, w.bottom}},
        // Larger than the work area: aligned to its right and bottom edges.
        {{w.left, w.top, w.left + dxW + 40, w.top + dyW + 30}, {w.right - dxW - 40, w.bottom - dyW - 30, w.right, w.bottom}},
    };
    for (const Case& c : rgcase) {
        RECT rc = c.rc;
        ClampRectToWorkArea(&rc, nullptr);
        EXPECT_FALSE(FRectDiffers(&rc, &c.rcExpected)) << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
    }
}

// The screen set up for the tests that read its DPI or cursors.
struct ScreenScope {
    ScreenScope()
    {
        FInitUtils(nullptr);
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed set-up is
        // recorded and the test carries on.
        EXPECT_TRUE(FInitScreen(nullptr));
    }
    ~ScreenScope() { FreeScreen(); }
};

TEST(WintoolsTest, FitRectOnScreen)
{
    ScreenScope screen;
    // Sizes are given in multiples of the DPI: the minimum of 4 * d by 3 * d is four by three
    // inches, or 384 by 288 pixels at 96 DPI.
    int d = screenInfo.dpiX;
    RECT w;
    GetWorkAreaOfWindow(hwndMainFrame, &w);
    // Lies inside the work area with a moderate size, so it has to come back unchanged.
    RECT rcGood = {w.left + 50, w.top + 50, w.left + 650, w.top + 450};
    RECT rc = rcGood;
    FitRectOnScreen(&rc);
    EXPECT_FALSE(FRectDiffers(&rc, &rcGood));

    // Width and height are settled separately: the empty row gets the minimum width but keeps its
    // height of 390. A size that is too large falls back to the minimum and is not trimmed to the
    // limit.
    struct Case {
        RECT rc;
        int dxExpected, dyExpected;
    } rgcase[] = {
        {{5000, 5000, 5300, 5200}, 4 * d, 3 * d},                       // a monitor no longer attached
        {{6000, 100, 6000 + 6 * d, 100 + 4 * d}, 6 * d, 4 * d},         // kept size, above the minimum
        {{-9000, -9000, -9000 + 4000, -9000 + 3000}, 4 * d, 3 * d},     // too large for 70 %
        {{w.left + 10, w.top - d, w.left + 500, w.top + 300}, 490, 300 + d},   // top too far above
        {{w.left + 10, w.top + 10, w.left + 10, w.top + 400}, 4 * d, 390},   // empty
    };
    for (const Case& c : rgcase) {
        rc = c.rc;
        FitRectOnScreen(&rc);
        // The exact new position is not fixed. It must be the same distance from the left and top
        // of the work area, between 100 and 290 units scaled to the DPI.
        int oMin = ScaleToDpi(100), oMax = ScaleToDpi(290);
        EXPECT_GE(rc.left - w.left, oMin);
        EXPECT_LE(rc.left - w.left, oMax);
        EXPECT_EQ(rc.left - w.left, rc.top - w.top);
        // The table holds pixel sizes that can fall below the minimum on a finer screen: at 144
        // DPI the width 490 gives way to 4 * 144 = 576.
        EXPECT_EQ(rc.right - rc.left, std::max(c.dxExpected, 4 * d)) << c.rc.left;
        EXPECT_EQ(rc.bottom - rc.top, std::max(c.dyExpected, 3 * d)) << c.rc.left;
    }

    HWND hwnd = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 7000, 7000, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    FitWindowOnScreen(hwnd);
    ::GetWindowRect(hwnd, &rc);
    // The window started at 7000, 7000, off the screen; here it is enough that it now touches a
    // monitor.
    EXPECT_NE(MonitorOfRect(&rc), nullptr);
    ::DestroyWindow(hwnd);
}

TEST(WintoolsTest, WheelLines)
{
    FInitUtils(nullptr);
    // The wheel setting belongs to the whole desktop, so it is kept here and put back as soon as
    // the value 5 has been checked.
    UINT cSys = 0;
    ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &cSys, 0);
    ::SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, 5, nullptr, 0);
    // The setting is picked up by this call, which is why it is repeated after each change.
    InitWheel();
    EXPECT_EQ(CWheelScrollLines(), 5);
    EXPECT_FALSE(FWheelByMessage());
    ::SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, cSys, nullptr, 0);
    InitWheel();

    // A notch is a delta of 120, and a positive delta scrolls up, which is negative. With 3 lines
    // a notch, 40 gives one line. -360 would be 9 lines but is held to the page of 5, and a page
    // of 0 still allows one line. -1 lines a notch means a page at a time; there a delta of 0
    // counts as up.
    struct Case {
        int cLinesNotch, delta, page, expected;
    } rgcase[] = {
        {3, 120, 10, -3}, {3, -360, 5, 5}, {3, 40, 10, -1}, {3, -40, 10, 1}, {3, 0, 10, 0},
        {3, 240, 0, -1},  {-1, 120, 10, -10}, {-1, -120, 10, 10}, {-1, 0, 7, -7},
    };
    for (const Case& c : rgcase) {
        SetWheelScrollLinesForTest(c.cLinesNotch);
        // The delta travels as a signed 16-bit number in the upper word of wParam, so negative
        // values are cut to a WORD first.
        EXPECT_EQ(WheelScrollLines(nullptr, MAKEWPARAM(0, (WORD)(short)c.delta), 0, c.page), c.expected)
            << c.cLinesNotch << " " << c.delta << " " << c.page;
    }
    // Replaces the line count set for the test with the system's own again.
    InitWheel();
}

TEST(WintoolsTest, WaitCursorsNest)
{
    ScreenScope screen;
    HCURSOR hcurArrow = ::LoadCursorW(nullptr, IDC_ARROW), hcurWait = screenInfo.hcurWait;
    // The arrow is the cursor that the outermost EndWaitCursor has to bring back.
    SetCurrentCursor(hcurArrow);
    BeginWaitCursor();
    BeginWaitCursor();
    EXPECT_EQ(::GetCursor(), hcurWait);
    // The calls are counted: the first end leaves one wait open, so the wait cursor stays until
    // the second.
    EndWaitCursor();
    EXPECT_EQ(::GetCursor(), hcurWait);
    EndWaitCursor();
    EXPECT_EQ(::GetCursor(), hcurArrow);

    // During background work a wait does not touch the cursor, but begin and end must still come
    // in pairs.
    EnterBackgroundWork();
    BeginWaitCursor();
    EXPECT_EQ(::GetCursor(), hcurArrow);
    EndWaitCursor();
    LeaveBackgroundWork();

    for (int i = 0; i < 3; i++)
        BeginWaitCursor();
    // Closes all three open waits at once and brings the count back to 0.
    EndAllWaitCursors();
    EXPECT_EQ(CWaitCursor(), 0);
    EXPECT_EQ(::GetCursor(), hcurArrow);

    // The pair is opened and closed within the suppressed stretch, so after resuming no wait may
    // be left in the count.
    SuppressWaitCursor();
    BeginWaitCursor();
    EXPECT_EQ(::GetCursor(), hcurArrow);
    EndWaitCursor();
    ResumeWaitCursor();
    EXPECT_EQ(CWaitCursor(), 0);
}

TEST(WintoolsTest, ClampPointEitherOrder)
{
    // The larger value serves as the upper bound whichever field holds it: x goes from 200 down to
    // 100, and y from -3 up to 5. The bounds themselves are allowed, unlike the right and bottom
    // edges of an ordinary RECT.
    RECT rc = {100, 50, 10, 5};   // bounds reversed
    POINT pt = {200, -3};
    ClampPointToRect(&pt, &rc);
    EXPECT_EQ(pt.x, 100);
    EXPECT_EQ(pt.y, 5);
}

} // namespace

namespace {

// Stands in for the scrolling callback: it notes the lines of each step in the vector passed
// through pv and returns true.
bool RecordStep(void* pv, int cLines)
{
    ((std::vector<int>*)pv)->push_back(cLines);
    return true;
}

TEST(WintoolsTest, SmoothScrollSteps)
{
    // The steps of a row add up to the requested lines, for example 2+2+3+3+4+3+2+1 = 20. They
    // grow towards the middle of a longer scroll and shrink again, and scrolling the other way
    // mirrors them.
    struct Case {
        int cLines;
        std::vector<int> steps;
    } rgcase[] = {
        {8, {2, 2, 2, 2}},
        {20, {2, 2, 3, 3, 4, 3, 2, 1}},
        {-20, {-2, -2, -3, -3, -4, -3, -2, -1}},
        {40, {2, 2, 2, 2, 3, 3, 3, 4, 4, 3, 3, 3, 2, 2, 2}},
        {1, {1}},
    };
    for (const Case& c : rgcase) {
        std::vector<int> steps;
        // With false as the last argument the rows are split into steps even though they follow
        // one another directly. With true, as below, the same 20 lines come in a single step.
        SmoothScroll(c.cLines, RecordStep, &steps, false);
        EXPECT_EQ(steps, c.steps) << c.cLines;
    }
    // A long scroll, and a scroll right after another one, jump.
    std::vector<int> steps;
    SmoothScroll(300, RecordStep, &steps, true);
    EXPECT_EQ(steps, std::vector<int>{300});
    steps.clear();
    SmoothScroll(20, RecordStep, &steps, true);
    EXPECT_EQ(steps, std::vector<int>{20});
}

} // namespace

namespace {

TEST(WintoolsTest, DefaultWindowProcEatsExtendedButtonsAndDrag)
{
    HWND hwnd = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    FInitUtils(nullptr);
    // 1 reports the message as handled, while the private drag message is answered with 0.
    EXPECT_EQ(DefaultWindowProc(hwnd, WM_XBUTTONDOWN, 0, 0), 1);
    EXPECT_EQ(DefaultWindowProc(hwnd, WM_NCXBUTTONUP, 0, 0), 1);
    EXPECT_EQ(DefaultWindowProc(hwnd, msgPrivateDrag, 1, 1), 0);
    // Everything else is the system's: the window text comes back through it.
    wchar_t wsz[8] = L"";
    ::SetWindowTextW(hwnd, L"abc");
    // WM_GETTEXT returns the characters copied without the terminator, whereas the 8 passed in
    // counts it.
    EXPECT_EQ(DefaultWindowProc(hwnd, WM_GETTEXT, 8, (LPARAM)wsz), 3);
    ::DestroyWindow(hwnd);
}

TEST(WintoolsTest, OverlapByVisibleHigherWindows)
{
    // This window spans 100 to 200 both ways and the next one 150 to 250, so they share a corner.
    // The third lies far from both.
    HWND hwndLow = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 100, 100, 100, 100, nullptr, nullptr,
                                     nullptr, nullptr);
    // Created without WS_VISIBLE, because the first check needs an overlapping window that is
    // hidden.
    HWND hwndHigh = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 150, 150, 100, 100, nullptr, nullptr, nullptr,
                                      nullptr);
    HWND hwndApart = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 600, 600, 50, 50, nullptr, nullptr,
                                       nullptr, nullptr);
    ASSERT_TRUE(hwndLow && hwndHigh && hwndApart);
    EXPECT_FALSE(FOverlappedBy(hwndLow, hwndHigh));   // hidden
    ::SetWindowPos(hwndHigh, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    EXPECT_TRUE(FOverlappedBy(hwndLow, hwndHigh));
    EXPECT_FALSE(FOverlappedBy(hwndLow, hwndApart));
    // The order matters as well as the overlap: the shown window was put on top, so it covers the
    // low one, while the low one does not count against it.
    EXPECT_TRUE(FOverlappedByHigherWindow(hwndLow));
    EXPECT_FALSE(FOverlappedByHigherWindow(hwndHigh));
    ::DestroyWindow(hwndApart);
    ::DestroyWindow(hwndHigh);
    ::DestroyWindow(hwndLow);
}

} // namespace

namespace {

// dx and dy are the outer size, borders included. For a popup the parent argument names the owner,
// which the foreground test uses to tie a window to the frame.
HWND HwndPopup(const wchar_t* wszClass, DWORD style, int dx, int dy, HWND hwndOwner = nullptr)
{
    return ::CreateWindowExW(0, wszClass, L"", WS_POPUP | style, 20, 20, dx, dy, hwndOwner, nullptr, nullptr,
                             nullptr);
}

int DxAveChar(HFONT hfont)
{
    // Text metrics describe the font selected into the device context, so the font goes in before
    // they are read. The old one is selected back before the context is released.
    HDC hdc = ::GetDC(nullptr);
    HGDIOBJ hOld = ::SelectObject(hdc, hfont);
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(hdc, &tm);
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(nullptr, hdc);
    return tm.tmAveCharWidth;
}

TEST(WintoolsTest, CharactersFitTheClientWidthInTheWindowsFont)
{
    // The border makes the client area narrower than the window, so a count based on the outer
    // width can be told from the right one.
    HWND hwnd = HwndPopup(L"STATIC", WS_BORDER, 400, 60);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(CchFitInWindow(hwnd), 0) << "no font of its own";
    // A negative height asks for characters 40 pixels high. The result must follow this font,
    // which a window receives through WM_SETFONT and does not own, so it is deleted after the
    // window.
    HFONT hfont = ::CreateFontW(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    ASSERT_NE(hfont, nullptr);
    ::SendMessageW(hwnd, WM_SETFONT, (WPARAM)hfont, FALSE);
    int dxAve = DxAveChar(hfont);
    ASSERT_GT(dxAve, DxAveChar((HFONT)::GetStockObject(SYSTEM_FONT))) << "the big font must tell itself apart";
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    ASSERT_LT(rc.right, 400) << "the border must make the client narrower";
    // Whole characters only, as the division drops the rest.
    EXPECT_EQ(CchFitInWindow(hwnd), rc.right / dxAve);
    ::DestroyWindow(hwnd);
    ::DeleteObject(hfont);
}

// The cue banner lives in version 6 of the common controls, which a program without a manifest
// reaches through an activation context of its own.
struct CommonControls6 {
    HANDLE hactctx = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie = 0;
    bool fActive = false;
    CommonControls6(const TempDir& dir)
    {
        // The manifest has to exist as a file, because the context is created from its path.
        std::string path = dir.Make("cc6.manifest",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
            "<dependency><dependentAssembly><assemblyIdentity type=\"win32\" "
            "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" processorArchitecture=\"*\" "
            "publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/></dependentAssembly></dependency>\r\n"
            "</assembly>\r\n");
        std::wstring wsz = WszFromUtf8(path);
        ACTCTXW ac = {};
        ac.cbSize = sizeof ac;
        ac.lpSource = wsz.c_str();
        hactctx = ::CreateActCtxW(&ac);
        // Activation holds for the calling thread and yields the cookie needed to undo it. A
        // failure is kept in the flag and not reported, and the caller finds out by trying a
        // banner.
        fActive = hactctx != INVALID_HANDLE_VALUE && ::ActivateActCtx(hactctx, &cookie);
    }
    ~CommonControls6()
    {
        // Only what succeeded is undone, and the context is deactivated before its handle is
        // released.
        if (fActive)
            ::DeactivateActCtx(0, cookie);
        if (hactctx != INVALID_HANDLE_VALUE)
            ::ReleaseActCtx(hactctx);
    }
};

std::wstring WszCueBanner(HWND hwndEdit)
{
    wchar_t wsz[512] = L"";
    // Tells a control that does not answer the message from one whose banner is empty.
    if (!::SendMessageW(hwndEdit, EM_GETCUEBANNER, (WPARAM)wsz, 512))
        return L"<none>";
    return wsz;
}

TEST(WintoolsTest, CueBannerFromXpOn)
{
    TempDir dir;
    // Must come before the common controls are set up and the edit control is created, since the
    // active context decides which version of the class is used.
    CommonControls6 cc6(dir);
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&icc);
    HWND hwnd = HwndPopup(L"EDIT", 0, 200, 24);
    ASSERT_NE(hwnd, nullptr);
    ::SendMessageW(hwnd, EM_SETCUEBANNER, 0, (LPARAM)L"probe");
    // The probe was sent with the plain message and not through SetCueBanner, so a control without
    // banners leads to a skip and a fault in the helper still fails.
    if (WszCueBanner(hwnd) != L"probe") {
        ::DestroyWindow(hwnd);
        GTEST_SKIP() << "this edit control keeps no cue banner";
    }
    FInitUtils(nullptr);
    // The text goes in as UTF-8 and is read back as UTF-16. The literal is split before the last
    // letter because the hex escape would otherwise take the e as another digit.
    SetCueBanner(hwnd, "Suche \xe2\x80\x93 Gr\xc3\xb6\xc3\x9f" "e");
    EXPECT_EQ(WszCueBanner(hwnd), L"Suche \u2013 Gr\u00f6\u00dfe");
    SetCueBanner(hwnd, std::string(300, 'x').c_str());
    EXPECT_EQ(WszCueBanner(hwnd).size(), 254u) << "255 units with the terminator";
    // Null clears the banner, which also leaves it empty for the check under the older version.
    SetCueBanner(hwnd, nullptr);
    EXPECT_EQ(WszCueBanner(hwnd), L"");

    SetWinVersionForTest(5, 0, 2195, true, 0x50050);   // Windows 2000: left alone
    SetCueBanner(hwnd, "old");
    EXPECT_EQ(WszCueBanner(hwnd), L"");
    // 5.1 is the first version for which the banner is set.
    SetWinVersionForTest(5, 1, 2600, true, 0x60000);
    SetCueBanner(hwnd, "xp");
    EXPECT_EQ(WszCueBanner(hwnd), L"xp");
    // Ends the pretended Windows version before other tests run.
    FInitUtils(nullptr);
    ::DestroyWindow(hwnd);
}

TEST(WintoolsTest, ScrollInfoAndTrackPosition)
{
    HWND hwndBare = HwndPopup(L"STATIC", 0, 100, 100);
    HWND hwnd = HwndPopup(L"STATIC", WS_VSCROLL, 100, 100);
    ASSERT_TRUE(hwndBare && hwnd);
    // 1 is the fallback value here, not a position.
    EXPECT_EQ(GetScrollTrackPos(hwndBare, SB_VERT), 1) << "no scroll bar to read";

    FInitUtils(nullptr);
    SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 40, 0};
    SetScrollInfoCompat(hwnd, SB_VERT, &si, false);
    SCROLLINFO got = {sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(::GetScrollInfo(hwnd, SB_VERT, &got));
    EXPECT_TRUE(got.nMin == 0 && got.nMax == 100 && got.nPage == 10u && got.nPos == 40);
    EXPECT_EQ(GetScrollTrackPos(hwnd, SB_VERT), 40) << "not tracking: the position";

    // NT 3.51 has no page: only the range and the position are set, each when its bit says so.
    SetWinVersionForTest(3, 50, 807, true, 0x40000);
    SCROLLINFO old = {sizeof old, SIF_RANGE | SIF_PAGE | SIF_POS, 5, 60, 30, 20, 0};
    SetScrollInfoCompat(hwnd, SB_VERT, &old, false);
    ASSERT_TRUE(::GetScrollInfo(hwnd, SB_VERT, &got));
    EXPECT_TRUE(got.nMin == 5 && got.nMax == 60 && got.nPos == 20) << got.nMin << " " << got.nMax << " " << got.nPos;
    // The request asked for a page of 30, but the 10 from the first call remains.
    EXPECT_EQ(got.nPage, 10u) << "the page is not set through the older calls";
    // Only the position bit is set, so the range 0 to 10 must be ignored. Had it been applied, the
    // position 33 would not fit.
    old.fMask = SIF_POS;
    old.nMin = 0, old.nMax = 10, old.nPos = 33;
    SetScrollInfoCompat(hwnd, SB_VERT, &old, false);
    ASSERT_TRUE(::GetScrollInfo(hwnd, SB_VERT, &got));
    EXPECT_TRUE(got.nMin == 5 && got.nMax == 60 && got.nPos == 33) << got.nMin << " " << got.nMax << " " << got.nPos;
    FInitUtils(nullptr);
    ::DestroyWindow(hwnd);
    ::DestroyWindow(hwndBare);
}

// The program is in front when the foreground window is its frame or belongs to it, unless the
// frame is minimised; another window in front counts only while it is minimised.
TEST(WintoolsTest, AppInForegroundFollowsTheFrame)
{
    // The frame handle is shared with the rest of the program, so it is put back both when the
    // test is skipped and at its end.
    HWND hwndFrameSaved = hwndMainFrame;
    HWND hwndFrame = HwndPopup(L"STATIC", WS_VISIBLE | WS_CAPTION, 200, 200);
    HWND hwndOwned = HwndPopup(L"STATIC", WS_VISIBLE, 80, 80, hwndFrame);
    HWND hwndOther = HwndPopup(L"STATIC", WS_VISIBLE | WS_CAPTION, 80, 80);
    ASSERT_TRUE(hwndFrame && hwndOwned && hwndOther);
    hwndMainFrame = hwndFrame;
    // Windows may refuse to change the foreground window, so the result is read back.
    auto front = [](HWND h) {
        ::SetForegroundWindow(h);
        return ::GetForegroundWindow() == h;
    };
    // Destroying the frame also destroys the window it owns, which therefore needs no call of its
    // own here.
    if (!front(hwndFrame)) {
        hwndMainFrame = hwndFrameSaved;
        ::DestroyWindow(hwndOther);
        ::DestroyWindow(hwndFrame);
        GTEST_SKIP() << "the display does not let the test choose the foreground window";
    }
    EXPECT_TRUE(FAppInForeground());
    ASSERT_TRUE(front(hwndOwned));
    EXPECT_TRUE(FAppInForeground()) << "owned by the frame";
    ASSERT_TRUE(front(hwndOther));
    EXPECT_FALSE(FAppInForeground()) << "another window in front";
    ::ShowWindow(hwndOther, SW_MINIMIZE);
    EXPECT_TRUE(::IsIconic(hwndOther));
    // The minimised window must still be the foreground one, or the next check would not test the
    // intended case.
    EXPECT_EQ(::GetForegroundWindow(), hwndOther);
    EXPECT_TRUE(FAppInForeground()) << "the window in front is minimised";
    ::ShowWindow(hwndOther, SW_RESTORE);
    ASSERT_TRUE(front(hwndOwned));
    ::ShowWindow(hwndFrame, SW_MINIMIZE);
    EXPECT_TRUE(::IsIconic(hwndFrame));
    // The same foreground window gave true above, so the changed answer can only come from the
    // minimised frame.
    EXPECT_EQ(::GetForegroundWindow(), hwndOwned);
    EXPECT_FALSE(FAppInForeground()) << "the frame is minimised";
    hwndMainFrame = hwndFrameSaved;
    ::DestroyWindow(hwndOther);
    ::DestroyWindow(hwndOwned);
    ::DestroyWindow(hwndFrame);
}

} // namespace
