// drawmove.cpp: animated scrolling, the zoom animation and the splitter drag.
#include "toolbox/draw.h"
#include "toolbox/ghostwin.h"
#include "toolbox/keyinp.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"

namespace {
DWORD (*pfnTickSeam)();
// May lie in the future: SkipNextSmoothScroll stamps it ahead, so readers take the difference from
// now as a signed number.
DWORD tickLastScroll;
bool fDragClassRegistered;

// The tick count wraps to zero after about 49.7 days; callers subtract two readings rather than
// compare them, which stays right across the wrap.
DWORD TickNow() { return pfnTickSeam ? pfnTickSeam() : ::GetTickCount(); }
int SignOf(int v) { return v < 0 ? -1 : 1; }

// The bar has no content beyond its grey background. BeginPaint sends the erase message that fills
// it and marks the area valid; without that pair WM_PAINT would keep coming back.
LRESULT CALLBACK DragStaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ERASEBKGND) {
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        FillRectColor((HDC)wParam, &rc, RGB(128, 128, 128));
        return 1;
    }
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        ::BeginPaint(hwnd, &ps);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}
} // namespace

void SetDrawClockForTest(DWORD (*pfnTick)()) { pfnTickSeam = pfnTick; }

void StampLastScroll() { tickLastScroll = TickNow(); }
// With the stamp a second ahead, the elapsed time in ScrollWindowSmooth comes out negative, the
// step figure clamps to 0 and the whole distance moves at once.
void SkipNextSmoothScroll() { tickLastScroll = TickNow() + 1000; }

int ScrollWindowSmooth(HWND hwnd, const RECT* prc, int dx, int dy)
{
    RECT rc;
    if (prc)
        rc = *prc;
    else
        ::GetClientRect(hwnd, &rc);
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    // A sideways shift of the full width or more leaves no pixels worth keeping, so the area is
    // just repainted. An area of zero width ends here too, even with dx 0.
    if (AbsInt(dx) >= cx || AbsInt(dy) > cy) {
        ::InvalidateRect(hwnd, &rc, FALSE);
        return 0;
    }
    // Only short moves along one axis are animated: at 96 dpi, under 48 pixels vertically or under
    // 96 horizontally.
    bool fAnimated = FAnimationsOn() && !FInLayeredWindow(hwnd) && !FMouseButtonDown(2)
                     && ((dx == 0 && AbsInt(dy) < screenInfo.dpiY / 2) || (dy == 0 && AbsInt(dx) < screenInfo.dpiX));
    if (!fAnimated || (dx == 0 && dy == 0)) {
        ::ScrollWindowEx(hwnd, dx, dy, &rc, &rc, nullptr, nullptr, SW_INVALIDATE);
        return 1;
    }
    DWORD now = TickNow();
    int32_t e = (int32_t)(now - tickLastScroll);
    if (e == 0)
        e = 1;
    tickLastScroll = now;
    // The longer since the last scroll, the more steps: 400 ms gives 2.8, rounded to 3, and a
    // second or more gives 7. Scrolls that follow each other quickly get 0 and so don't fall
    // behind the input.
    int s1 = ClampInt(MulDivRound(7, e, 1000), 0, 7);
    int extent = MaxInt(dy != 0 ? cy : cx, 1);
    // Large areas cost more to repaint, so they get fewer steps. If ScaleToDpi(500) is 500, an
    // extent of 700 turns 7 into 5.
    int s = ClampInt(MulDivRound(s1, ScaleToDpi(500), extent), 0, 7);
    int d = dy != 0 ? dy : dx;
    // At least one pixel, or the loop below would never end when the distance is smaller than s +
    // 1. The division drops its remainder, which takes further steps: 40 pixels with s = 5 move by
    // 6 six times, then by 4.
    int step = MaxInt(AbsInt(d) / (s + 1), 1);
    int remaining = AbsInt(d), cSteps = 0;
    while (remaining > 0) {
        DWORD tickStep = ::GetTickCount();
        int n = step;
        // Once 250 ms have gone since the scroll began, the rest moves in one jump, so slow
        // painting can't drag the animation out.
        if (n > remaining || (int32_t)(TickNow() - tickLastScroll) > 250)
            n = remaining;
        int move = n * SignOf(d);
        ::ScrollWindowEx(hwnd, dy != 0 ? 0 : move, dy != 0 ? move : 0, &rc, &rc, nullptr, nullptr,
                         SW_INVALIDATE | SW_ERASE);
        ::UpdateWindow(hwnd);
        remaining -= n;
        ++cSteps;
        // Painting time counts towards the 15 ms of each step. This pacing reads the real tick
        // count even when a test clock is set.
        if (s > 1 && remaining > 0) {
            DWORD used = ::GetTickCount() - tickStep;
            if (used < 15)
                ::Sleep(15 - used);
        }
    }
    return cSteps;
}

// The ghost is placed before the rectangle advances, so it shows rcFrom first and stops about one
// step short of rcTo. Without a ghost the same time passes and the steps are still counted.
int ZoomSteps(const RECT* prcFrom, const RECT* prcTo, int cStepsMin, HWND hwndGhost)
{
    int dl = prcTo->left - prcFrom->left, dt = prcTo->top - prcFrom->top;
    int dr = prcTo->right - prcFrom->right, db = prcTo->bottom - prcFrom->bottom;
    int dcx = AbsInt((prcTo->right - prcTo->left) - (prcFrom->right - prcFrom->left));
    int dcy = AbsInt((prcTo->bottom - prcTo->top) - (prcFrom->bottom - prcFrom->top));
    // A change of 200 pixels gives 8 steps; one of 100 gives 4, raised to 6 when cStepsMin is 6.
    // If n is 0 the loop is skipped, and with it the divisions by n.
    int n = ClampInt(MaxInt(dcx, dcy) / 25, cStepsMin, 12);
    RECT rc = *prcFrom;
    DWORD tickStart = TickNow();
    int cSteps = 0;
    for (int i = 0; i < n; ++i) {
        if (hwndGhost) {
            ::SetWindowPos(hwndGhost, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            ::RedrawWindow(hwndGhost, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        }
        BusyWaitMs(8);
        ++cSteps;
        rc.left += dl / n;
        rc.top += dt / n;
        rc.right += dr / n;
        rc.bottom += db / n;
        if (TickNow() - tickStart > 500)
            break;
    }
    return cSteps;
}

int AnimateZoomRect(const RECT* prcFrom, const RECT* prcTo)
{
    if (!FAnimationsOn())
        return 0;
    // Noted before the ghost exists and given back after it is destroyed, provided the window
    // still exists by then.
    HWND hwndFocus = ::GetFocus();
    GhostWin* pghost = GhostWinNew();
    if (pghost)
        ::SetWindowPos(pghost->hwnd, HWND_TOP, prcFrom->left, prcFrom->top, prcFrom->right - prcFrom->left,
                       prcFrom->bottom - prcFrom->top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    int cSteps = ZoomSteps(prcFrom, prcTo, 6, pghost ? pghost->hwnd : nullptr);
    if (pghost)
        pghost->DestroySelf();
    if (hwndFocus && ::IsWindow(hwndFocus))
        ::SetFocus(hwndFocus);
    return cSteps;
}

int AnimateZoomWindows(HWND hwndFrom, HWND hwndTo)
{
    RECT rcFrom, rcTo;
    GetWindowRectOrWorkArea(hwndFrom, &rcFrom);
    GetWindowRectOrWorkArea(hwndTo, &rcTo);
    // Taking a quarter off each side starts the zoom at half size around the same centre: a width
    // of 400 becomes 200.
    int cx = rcFrom.right - rcFrom.left, cy = rcFrom.bottom - rcFrom.top;
    ::InflateRect(&rcFrom, -cx / 4, -cy / 4);
    return AnimateZoomRect(&rcFrom, &rcTo);
}

namespace {
// Each axis snaps by itself, and the left or top edge wins when both are in reach. Right and
// bottom are exclusive, so the last pixel is the goal: with edges 100 and 300, x = 107 becomes 100
// and x = 292 becomes 299.
void SnapPoint(POINT* ppt, const RECT* prcSnap)
{
    if (!prcSnap)
        return;
    if (AbsInt(ppt->x - prcSnap->left) <= 8)
        ppt->x = prcSnap->left;
    else if (AbsInt(ppt->x - (prcSnap->right - 1)) <= 8)
        ppt->x = prcSnap->right - 1;
    if (AbsInt(ppt->y - prcSnap->top) <= 8)
        ppt->y = prcSnap->top;
    else if (AbsInt(ppt->y - (prcSnap->bottom - 1)) <= 8)
        ppt->y = prcSnap->bottom - 1;
}

// Only the coordinate across the bar is used from pt; the other direction spans the bounds, with
// the last pixel included. A dxSplitter of 4 puts 2 pixels before the point and 4 from it on.
void PlaceBar(HWND hwndBar, POINT pt, const RECT* prcBounds, int orientation)
{
    int half = screenInfo.dxSplitter / 2, full = screenInfo.dxSplitter;
    RECT rc;
    if (orientation == 0)
        rc = {pt.x - half, prcBounds->top, pt.x + full, prcBounds->bottom + 1};
    else
        rc = {prcBounds->left, pt.y - half, prcBounds->right + 1, pt.y + full};
    ::SetWindowPos(hwndBar, HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
}
} // namespace

bool FTrackSplitter(POINT ptStart, const RECT* prcBounds, int orientation, POINT* pptDelta, POINT* pptEnd)
{
    return FTrackSplitterSnap(ptStart, prcBounds, orientation, pptDelta, pptEnd, nullptr);
}

bool FTrackSplitterSnap(POINT ptStart, const RECT* prcBounds, int orientation, POINT* pptDelta, POINT* pptEnd,
                        const RECT* prcSnap)
{
    if (!fDragClassRegistered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DragStaticProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"cor_dragstatic";
        // A class that already exists is as good as a new one; after any other failure the next
        // drag tries again.
        fDragClassRegistered = ::RegisterClassW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    RECT rcWork;
    GetWorkAreaAtPoint(ptStart.x, ptStart.y, &rcWork);
    HWND hwndBar = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"cor_dragstatic", L"cor_drag",
                                     WS_POPUP | WS_BORDER, rcWork.left, rcWork.top, 1, 1, nullptr, nullptr,
                                     ::GetModuleHandleW(nullptr), nullptr);
    POINT pt = ptStart;
    SnapPoint(&pt, prcSnap);
    ClampPointToRect(&pt, prcBounds);
    // The movement is measured from the adjusted start, so a jump caused by the first snap or
    // clamp doesn't count as dragging.
    POINT ptFirst = pt, ptShown = pt;
    if (hwndBar)
        PlaceBar(hwndBar, pt, prcBounds, orientation);
    ResetCancelKeys();
    bool fCancelled = false;
    // The drag is polled, not driven by mouse messages. Releasing the button ends it with the
    // position read in the last pass, and if the bar could not be created the drag works without
    // one.
    while (FMouseButtonDown(1)) {
        if (FUserCancel()) {
            fCancelled = true;
            break;
        }
        if (hwndBar && (pt.x != ptShown.x || pt.y != ptShown.y)) {
            PlaceBar(hwndBar, pt, prcBounds, orientation);
            ptShown = pt;
            DispatchPendingPaints();
        }
        POINT ptCursor;
        if (::GetCursorPos(&ptCursor)) {
            // A negative key state means Ctrl is down, which turns snapping off. Clamping comes
            // after snapping so that a snap edge outside the bounds can't win.
            if (::GetKeyState(VK_CONTROL) >= 0)
                SnapPoint(&ptCursor, prcSnap);
            ClampPointToRect(&ptCursor, prcBounds);
            pt = ptCursor;
        }
        ::Sleep(50);
    }
    if (hwndBar)
        ::DestroyWindow(hwndBar);
    if (fCancelled)
        return false;
    *pptEnd = pt;
    *pptDelta = POINT{pt.x - ptFirst.x, pt.y - ptFirst.y};
    // The delta carries both coordinates, but only movement across the bar counts as a change.
    return orientation == 0 ? pt.x != ptFirst.x : pt.y != ptFirst.y;
}
