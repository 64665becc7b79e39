// utilwin.cpp: wait cursors, the mouse wheel, rectangles, window placement and monitors.
#include "toolbox/util.h"
#include "toolbox/dlgalert.h"
#include "toolbox/draw.h"
#include "toolbox/menu.h"
#include "toolbox/rect.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include <cstring>

namespace {
HCURSOR hcurCurrent;   // the cursor last set here
HCURSOR hcurSaved;     // what the outermost wait cursor replaced
// SuppressWaitCursor raises this as well, so a count above 0 doesn't mean that the wait cursor is
// showing.
int cWaitCursor;       // nesting of wait cursors

int cWheelScrollLines = 3;   // lines per notch; -1 a page per notch
bool fWheel;                 // a wheel is supported
bool fNativeWheel;           // the system sends 0x20A itself
HWND hwndWheelDriver;        // the old driver's window
UINT msgWheelRoll;           // its registered messages, 0 before registration
bool fDriverWheelSupport;

// While background work runs or a progress dialog is open, the wait cursor calls leave the cursor
// alone but go on counting.
bool FCursorFree() { return !FInBackgroundWork() && !FProgressDialogOpen(); }
} // namespace

HCURSOR SetCurrentCursor(HCURSOR hcur)
{
    HCURSOR hcurPrev = ::SetCursor(hcur);
    hcurCurrent = hcur;
    return hcurPrev;
}

// The count goes up even when the cursor may not be touched, so each call needs its EndWaitCursor
// in any case. Only the step from 0 to 1 saves and changes the cursor.
void BeginWaitCursor()
{
    if (cWaitCursor++ == 0 && FCursorFree()) {
        hcurSaved = ::GetCursor();
        SetCurrentCursor(screenInfo.hcurWait);
    }
}

void EndWaitCursor()
{
    if (--cWaitCursor == 0 && FCursorFree())
        SetCurrentCursor(hcurSaved);
}

// Unwinds through EndWaitCursor so that the step to 0 restores the saved cursor.
void EndAllWaitCursors()
{
    while (cWaitCursor > 0)
        EndWaitCursor();
    // Brings a negative count, left by surplus ends, back to 0; otherwise the next BeginWaitCursor
    // would not see 0 and would show nothing.
    cWaitCursor = 0;
}

// Raising the count without touching the cursor makes a following BeginWaitCursor look nested, so
// it changes nothing. ResumeWaitCursor lowers the count again and restores no cursor; the two must
// be paired.
void SuppressWaitCursor() { ++cWaitCursor; }
void ResumeWaitCursor() { --cWaitCursor; }
int CWaitCursor() { return cWaitCursor; }

// Starts from a clean state and can be run again. It decides by the version fields, so those
// should be set first; a major version of 0 is treated like a system with its own wheel support.
void InitWheel()
{
    msgWheelRoll = 0;
    hwndWheelDriver = nullptr;
    fWheel = fNativeWheel = false;
    cWheelScrollLines = 3;
    // Windows 98 and NT 5 pass by the first test and NT 4 by the second. Windows 95 (4.0, not NT)
    // and NT 3 fail all three and go on to look for the separate driver.
    if (FWin98OrNT5() || (!FWin9x() && WinVerMajor() >= 4) || WinVerMajor() == 0) {
        fWheel = fNativeWheel = true;
        UINT c = 3;
        // If the query fails, the 3 lines set above remain.
        if (::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &c, 0))
            cWheelScrollLines = c == WHEEL_PAGESCROLL ? -1 : (int)c;
        return;
    }
    int cLines = 3;
    hwndWheelDriver = FindWheelDriver(&msgWheelRoll, &fDriverWheelSupport, &cLines);
    fWheel = hwndWheelDriver != nullptr;
    cWheelScrollLines = cLines;
}

// Every out parameter may be null. Registering a message name gives the same number in all
// programs, which is how the driver's messages are recognised, and it works without the driver
// too. With no driver window the support flag is false and the line count 3.
HWND FindWheelDriver(UINT* pmsgRoll, bool* pfSupport, int* pcLines)
{
    HWND hwnd = FindWindowUtf8("MouseZ", "Magellan MSWHEEL");
    UINT msgRoll = ::RegisterWindowMessageW(L"MSWHEEL_ROLLMSG");
    UINT msgSupport = ::RegisterWindowMessageW(L"MSH_WHEELSUPPORT_MSG");
    UINT msgLines = ::RegisterWindowMessageW(L"MSH_SCROLL_LINES_MSG");
    if (pmsgRoll)
        *pmsgRoll = msgRoll;
    if (pfSupport)
        *pfSupport = hwnd && msgSupport && ::SendMessageW(hwnd, msgSupport, 0, 0) != 0;
    if (pcLines)
        *pcLines = hwnd && msgLines ? (int)::SendMessageW(hwnd, msgLines, 0, 0) : 3;
    return hwnd;
}

bool FWheelByMessage() { return fWheel && !fNativeWheel; }
UINT MsgWheelRoll() { return msgWheelRoll; }
int CWheelScrollLines() { return cWheelScrollLines; }
void SetWheelScrollLinesForTest(int c) { cWheelScrollLines = c; }

// Turns a wheel message into lines to scroll, negative meaning up. With 3 lines per notch, a delta
// of 240 gives -(240 / 120) * 3 = -6. A fine wheel's delta of 40 divides to 0 and is raised to one
// line, -1, so small turns still move. The result is then limited to a page.
int WheelScrollLines(HWND, WPARAM wParam, LPARAM, int cLinesPage)
{
    // The cast to short keeps the sign: a high word of 0xFF88 is -120, not 65416.
    int delta = (short)HIWORD(wParam);
    int lines;
    // One page per notch: the huge count is cut down to cLinesPage by the limit at the end.
    if (cWheelScrollLines == -1)
        lines = delta >= 0 ? -0x7FFFFFFF : 0x7FFFFFFF;
    else {
        if (delta == 0)
            return 0;
        lines = -(delta / 120) * cWheelScrollLines;
        if (lines == 0)
            lines = delta > 0 ? -1 : 1;
    }
    // At least 1, so that a window too low for a full line can still be scrolled.
    int lim = cLinesPage < 1 ? 1 : cLinesPage;
    return lines < 0 ? (lines < -lim ? -lim : lines) : (lines > lim ? lim : lines);
}

void ClampPointToRect(POINT* ppt, const RECT* prc)
{
    ppt->x = ClampBetween(ppt->x, prc->left, prc->right);
    ppt->y = ClampBetween(ppt->y, prc->top, prc->bottom);
}

// A RECT is laid out as two POINTs, hence the cast and the count of 2. With exactly 2 points the
// system also keeps left and right in order for a mirrored, right-to-left window, which mapping
// the corners one by one would not.
void RectClientToScreen(HWND hwnd, RECT* prc) { ::MapWindowPoints(hwnd, nullptr, (POINT*)prc, 2); }
void RectScreenToClient(HWND hwnd, RECT* prc) { ::MapWindowPoints(nullptr, hwnd, (POINT*)prc, 2); }

void GetClientRectScreen(HWND hwnd, RECT* prc)
{
    ::GetClientRect(hwnd, prc);
    RectClientToScreen(hwnd, prc);
}

// A null window stands for the work area of the primary monitor.
void GetWindowRectOrWorkArea(HWND hwnd, RECT* prc)
{
    if (hwnd)
        ::GetWindowRect(hwnd, prc);
    else
        GetWorkAreaOfWindow(nullptr, prc);
}

int WindowWidthOrWorkArea(HWND hwnd)
{
    RECT rc;
    GetWindowRectOrWorkArea(hwnd, &rc);
    return rc.right - rc.left;
}

// The style is checked because GetParent returns the owner for a popup window, whose position is
// in screen coordinates and must stay so.
void GetWindowRectInParent(HWND hwnd, RECT* prc)
{
    GetWindowRectOrWorkArea(hwnd, prc);
    HWND hwndParent = hwnd ? ::GetParent(hwnd) : nullptr;
    if (hwndParent && (::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD))
        RectScreenToClient(hwndParent, prc);
}

void SetWindowRect(HWND hwnd, const RECT* prc)
{
    ::SetWindowPos(hwnd, nullptr, prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

// The numbers 0, 1 and 2 are those ShowWindowByState takes, so a state read here can be restored
// there. It shows any other number with SW_SHOW.
int GetWindowShowState(HWND hwnd) { return ::IsZoomed(hwnd) ? 1 : ::IsIconic(hwnd) ? 2 : 0; }

void ShowWindowByState(HWND hwnd, int state)
{
    ::ShowWindow(hwnd, state == 0 ? SW_SHOWNORMAL : state == 1 ? SW_SHOWMAXIMIZED : state == 2 ? SW_SHOWMINIMIZED : SW_SHOW);
}

void SetTopmost(HWND hwnd, bool f)
{
    ::SetWindowPos(hwnd, f ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Marks the window as painted without drawing. The system goes on producing WM_PAINT while any
// part is invalid, and taking the message from the queue doesn't change that, but a BeginPaint and
// EndPaint pair does.
void ValidateByPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    if (hwnd && ::BeginPaint(hwnd, &ps))
        ::EndPaint(hwnd, &ps);
}

// ---- Monitors ----

HMONITOR MonitorOfRect(const RECT* prc) { return ::MonitorFromRect(prc, MONITOR_DEFAULTTONULL); }

// A null monitor or a failed query gives an all-zero rectangle, so the caller doesn't see leftover
// values.
void GetMonitorWorkArea(HMONITOR hmon, RECT* prc)
{
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    if (hmon && ::GetMonitorInfoW(hmon, &mi))
        *prc = mi.rcWork;
    else
        *prc = RECT{};
}

void GetWorkAreaAtPoint(int x, int y, RECT* prc)
{
    HMONITOR hmon = ::MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    if (hmon)
        GetMonitorWorkArea(hmon, prc);
    else
        GetPrimaryWorkArea(prc);
}

// Uses the primary monitor if the rectangle touches none, whereas GetWorkAreaAtPoint goes to the
// nearest one.
void GetWorkAreaOfRect(const RECT* prc, RECT* prcWork)
{
    HMONITOR hmon = MonitorOfRect(prc);
    if (hmon)
        GetMonitorWorkArea(hmon, prcWork);
    else
        GetPrimaryWorkArea(prcWork);
}

void GetWorkAreaOfWindow(HWND hwnd, RECT* prc)
{
    HMONITOR hmon = hwnd ? ::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST)
                         : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    GetMonitorWorkArea(hmon, prc);
}

void GetMonitorRectOfWindow(HWND hwnd, RECT* prc)
{
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    HMONITOR hmon = ::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
    if (hmon && ::GetMonitorInfoW(hmon, &mi))
        *prc = mi.rcMonitor;
    else
        *prc = RECT{};
}

// Moves the rectangle and keeps its size: with a work area from 0 to 1000, 900..1100 becomes
// 800..1000. One larger than the work area therefore still sticks out.
void ClampRectToWorkArea(RECT* prc, HWND hwnd)
{
    RECT w;
    GetWorkAreaOfWindow(hwnd, &w);
    int dx = prc->right - prc->left, dy = prc->bottom - prc->top;
    if (prc->left < w.left)
        prc->left = w.left;
    if (prc->left + dx > w.right)
        prc->left = w.right - dx;
    if (prc->top < w.top)
        prc->top = w.top;
    if (prc->top + dy > w.bottom)
        prc->top = w.bottom - dy;
    prc->right = prc->left + dx;
    prc->bottom = prc->top + dy;
}

// Leaves a rectangle alone if enough of it can be seen and its top can be reached; otherwise it
// gets a new place, and perhaps a new size, on the main frame's monitor.
void FitRectOnScreen(RECT* prc)
{
    int d = screenInfo.dpiX, dV = screenInfo.dpiY;
    int dx = prc->right - prc->left, dy = prc->bottom - prc->top;
    // An empty or inverted rectangle counts as off screen and goes straight to the new placement.
    HMONITOR hmon = dx > 0 && dy > 0 ? MonitorOfRect(prc) : nullptr;
    if (hmon && dx >= d / 2 && dy >= d / 2) {
        RECT w, inter;
        GetMonitorWorkArea(hmon, &w);
        if (!::IntersectRect(&inter, prc, &w))
            inter = RECT{};
        int dxIn = inter.right - inter.left, dyIn = inter.bottom - inter.top;
        // At 96 dpi the top may lie up to 12 pixels above the work area, which leaves the title
        // bar within reach, and 48 pixels each way must be inside.
        if (prc->top >= w.top - d / 8 && (dxIn >= d / 2 || dxIn == dx) && (dyIn >= dV / 2 || dyIn == dy))
            return;
    }
    RECT w;
    GetWorkAreaOfWindow(hwndMainFrame, &w);
    // The offset runs from 100 to 290 in steps of 10, taken from the clock, so that windows placed
    // one after another need not cover each other exactly.
    int o = ScaleToDpi(100 + 10 * (int)(::GetTickCount() % 20));
    int dxW = w.right - w.left, dyW = w.bottom - w.top;
    // A size within 70 per cent of the work area (1344 of 1920 pixels) is kept but raised to at
    // least 4 by 3 inches, 384 by 288 pixels at 96 dpi. Anything larger is reset to that minimum.
    if (dx <= MulDivRound(dxW, 70, 100) && dy <= MulDivRound(dyW, 70, 100)) {
        dx = MaxInt(dx, 4 * d);
        dy = MaxInt(dy, 3 * d);
    } else {
        dx = 4 * d;
        dy = 3 * d;
    }
    prc->left = w.left + o;
    prc->top = w.top + o;
    prc->right = prc->left + dx;
    prc->bottom = prc->top + dy;
}

// Sets the position only if it changed, which spares windows already in view the move messages.
void FitWindowOnScreen(HWND hwnd)
{
    RECT rc, rcOld;
    ::GetWindowRect(hwnd, &rc);
    rcOld = rc;
    FitRectOnScreen(&rc);
    if (FRectDiffers(&rc, &rcOld))
        SetWindowRect(hwnd, &rc);
}

// Goes a quarter inch past the work area on each side, 24 pixels at 96 dpi, so the window's
// borders end up outside it.
void ExpandToWorkArea(HWND hwnd)
{
    RECT w;
    GetWorkAreaOfWindow(hwnd, &w);
    int q = screenInfo.dpiX / 4;
    ::InflateRect(&w, q, q);
    SetWindowRect(hwnd, &w);
}

// ---- Smooth scrolling ----

namespace {
// Kept between calls of SmoothScroll, which judges by them how quickly requests follow each other.
// All three at 0 means that nothing has been scrolled yet.
DWORD tickLastScroll, tickLastSmoothEnd, tickLastJump;
}

// Scrolls cLines in small timed steps that speed up and slow down again, or in a single jump when
// fAllowJump is set and requests come fast. pfnStep gets a signed number of lines and can stop the
// animation by returning false. The call blocks until the scrolling is finished.
void SmoothScroll(int cLines, PfnScrollStep pfnStep, void* pv, bool fAllowJump)
{
    SkipNextSmoothScroll();
    int m = AbsInt(cLines), sign = cLines < 0 ? -1 : 1;
    int q = MaxInt(m / 5, 1);
    // The thresholds divide the way into fifths with steps of 2, 3, 4, 3 and 2 lines. For 20 lines
    // q is 4 and the steps are 2, 2, 3, 3, 4, 3, 2 and 1.
    int t1 = q, t2 = 2 * q, t3 = 3 * q, t4 = 4 * q, sMax = INT_MAX;
    // Short distances are capped at 2 lines per step: 7 lines go as 2, 2, 2, 1.
    if (m < 10)
        t2 = m, sMax = 2;
    else if (m < 15)
        t3 = m, sMax = 2;
    // The time allowed per step shrinks with the distance: 25 ms for 20 lines, 0 above 500. MaxInt
    // prevents a division by zero when cLines is 0.
    DWORD msPause = 500 / (DWORD)MaxInt(m, 1);
    DWORD now = ::GetTickCount();
    // Dates the first call's history back beyond the limits tested below (500, 250 and 5000 ms),
    // so that it isn't mistaken for a quick repeat.
    if (!tickLastScroll && !tickLastSmoothEnd && !tickLastJump) {
        tickLastScroll = now - 4000;
        tickLastSmoothEnd = now - 4000;
        tickLastJump = now - 10000;
    }
    if (fAllowJump) {
        // For 5 seconds after a jump further requests jump too. tickLastJump isn't renewed here,
        // so smooth scrolling gets another chance even while requests keep coming.
        if (now - tickLastJump < 5000) {
            tickLastScroll = now;
            pfnStep(pv, cLines);
            return;
        }
        // Starts jumping if the last request is under 500 ms old, if an animation ended under 250
        // ms ago, or if the distance is 200 lines or more.
        if (now - tickLastScroll < 500 || now - tickLastSmoothEnd < 250 || m >= 200) {
            tickLastScroll = now;
            pfnStep(pv, cLines);
            tickLastJump = now;
            return;
        }
    }
    tickLastScroll = now;
    for (int done = 0; done < m;) {
        int step = done < t1 ? 2 : done < t2 ? 3 : done < t3 ? 4 : done < t4 ? 3 : 2;
        step = MinInt(MinInt(step, sMax), m - done);
        DWORD tickStep = ::GetTickCount();
        if (!pfnStep(pv, step * sign))
            break;
        // The time the step took to draw is deducted from the pause, so slow drawing doesn't slow
        // the scrolling further.
        DWORD dt = ::GetTickCount() - tickStep;
        if (dt < msPause)
            ::Sleep(msPause - dt);
        done += step;
    }
    tickLastSmoothEnd = ::GetTickCount();
}

// ---- Help cursor, mouse tracking and the default window procedure ----

namespace {
HCURSOR hcurHelp;   // loaded on first use
// Remembers a failed load as well, so a missing cursor isn't looked for on each call.
bool fHelpCursorTried;
}

void SetHelpCursor()
{
    if (!fHelpCursorTried) {
        hcurHelp = LoadCursorUtf8(::GetModuleHandleW(nullptr), "help");
        fHelpCursorTried = true;
    }
    if (hcurHelp)
        SetCurrentCursor(hcurHelp);
}

// Clearing the flag together with the handle lets SetHelpCursor load the cursor again later.
void DestroyHelpCursor()
{
    if (hcurHelp)
        ::DestroyCursor(hcurHelp);
    hcurHelp = nullptr;
    fHelpCursorTried = false;
}

// Waits in slices of up to 100 ms and gives up once the button is released: 250 ms goes as 100,
// 100 and 50. Below 100 ms it sleeps without looking at the button, and a negative time counts as
// 0.
void SleepWhileMouseDown(int flagsButton, int ms)
{
    if (ms < 100) {
        ::Sleep((DWORD)MaxInt(ms, 0));
        return;
    }
    for (int slept = 0; slept < ms && FMouseButtonDown(flagsButton); slept += 100)
        ::Sleep((DWORD)MinInt(100, ms - slept));
}

// The request is used up when WM_MOUSELEAVE arrives, so it has to be made again each time the
// mouse returns.
void TrackMouseLeave(HWND hwnd)
{
    TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, hwnd, 0};
    ::TrackMouseEvent(&tme);
}

void TrackMouseLeaveHover(HWND hwnd, DWORD msHover)
{
    TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE | TME_HOVER, hwnd, msHover};
    ::TrackMouseEvent(&tme);
}

LRESULT DefaultWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (FWinNT351()) {
        if (msg == WM_RBUTTONUP)
            ::SendMessageW(hwnd, WM_CONTEXTMENU, wParam, lParam);
    } else {
        // Returning here keeps the extra mouse buttons from DefWindowProcW, which would turn their
        // release into a back or forward WM_APPCOMMAND.
        if ((msg >= WM_XBUTTONDOWN && msg <= WM_XBUTTONDBLCLK) || (msg >= WM_NCXBUTTONDOWN && msg <= WM_NCXBUTTONDBLCLK))
            return 1;
        if (msg == msgPrivateDrag)
            return 0;
        if (msg == WM_MENUSELECT)
            MenuSelectStatus((UINT)wParam, (HMENU)lParam);
    }
    // msgWheelRoll is tested for 0 first, because 0 is also the number of WM_NULL. The driver
    // passes the bare delta in wParam; it is moved to the high word, where WM_MOUSEWHEEL carries
    // it and WheelScrollLines looks for it. Without a focus window the message gets the default
    // treatment.
    if (msgWheelRoll && msg == msgWheelRoll && FWheelByMessage()) {
        HWND hwndFocus = ::GetFocus();
        if (hwndFocus)
            return ::SendMessageW(hwndFocus, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)wParam), lParam);
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- Rectangles and placement ----

void XywhScreenToClient(HWND hwnd, Xywh* pxywh)
{
    // Only the corner is converted; the width and height stay as they are.
    POINT pt = {pxywh->x, pxywh->y};
    ::ScreenToClient(hwnd, &pt);
    pxywh->x = pt.x, pxywh->y = pt.y;
}

void MapPointBetweenWindows(POINT* ppt, HWND hwndFrom, HWND hwndTo) { ::MapWindowPoints(hwndFrom, hwndTo, ppt, 1); }

void GetClientXywh(HWND hwnd, Xywh* pxywh)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    Rc(rc).ToXywh(pxywh);
}

void GetWindowXywh(HWND hwnd, Xywh* pxywh)
{
    RECT rc;
    GetWindowRectOrWorkArea(hwnd, &rc);
    Rc(rc).ToXywh(pxywh);
}

// Without an MDI client the result stays in screen coordinates.
void GetWindowRectInMdiClient(HWND hwnd, RECT* prc)
{
    ::GetWindowRect(hwnd, prc);
    if (hwndMdiClient)
        RectScreenToClient(hwndMdiClient, prc);
}

// An estimate from the average character width, so wide text may need more room. A window that
// reports no font gives 0.
int CchFitInWindow(HWND hwnd)
{
    HFONT hfont = (HFONT)::SendMessageW(hwnd, WM_GETFONT, 0, 0);
    if (!hfont)
        return 0;
    HDC hdc = ::GetDC(hwnd);
    if (!hdc)
        return 0;
    HGDIOBJ hfontOld = ::SelectObject(hdc, hfont);
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(hdc, &tm);
    ::SelectObject(hdc, hfontOld);
    ::ReleaseDC(hwnd, hdc);
    // Guards the division below against an average width of 0, which remains if the metrics can't
    // be read.
    int dxAvg = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : ScaleToDpi(8);
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    return (rc.right - rc.left) / dxAvg;
}

void PositionWindow(HWND hwnd, HWND hwndAfter, int x, int y, int dx, int dy, UINT flags)
{
    ::SetWindowPos(hwnd, hwndAfter, x, y, dx, dy, flags);
}

void SetWindowRectFlags(HWND hwnd, const RECT* prc, UINT flags)
{
    ::SetWindowPos(hwnd, nullptr, prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top,
                   flags | SWP_NOZORDER);
}

// prc is in the parent's client coordinates, so the current position is converted to those before
// the two are compared. If they are equal, nothing is done, which avoids needless repainting.
void PlaceChildWindow(HWND hwnd, const RECT* prc)
{
    RECT rcNow;
    if (!::GetWindowRect(hwnd, &rcNow))
        return;
    if (HWND hwndParent = ::GetParent(hwnd))
        ::MapWindowPoints(nullptr, hwndParent, (POINT*)&rcNow, 2);
    if (!::EqualRect(&rcNow, prc))
        ::SetWindowPos(hwnd, nullptr, prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_DEFERERASE);
}

void SetWindowRectZ(HWND hwnd, HWND hwndAfter, const RECT* prc, UINT flags)
{
    ::SetWindowPos(hwnd, hwndAfter, prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top, flags);
}

void MoveWindowToRect(HWND hwnd, const RECT* prc, bool fRepaint)
{
    ::MoveWindow(hwnd, prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top, fRepaint);
}

void MoveWindowToXywh(HWND hwnd, const Xywh* pxywh, bool fRepaint)
{
    ::MoveWindow(hwnd, pxywh->x, pxywh->y, pxywh->dx, pxywh->dy, fRepaint);
}

void ShowWindowFlag(HWND hwnd, bool fShow) { ::ShowWindow(hwnd, fShow ? SW_SHOW : SW_HIDE); }

void BringToTopNoActivate(HWND hwnd)
{
    ::SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Works for styles and extended styles, but the system caches the frame: after a change to border
// or caption bits, SetWindowPos with SWP_FRAMECHANGED is needed before it shows.
void SetWindowLongBits(HWND hwnd, int index, LONG bits)
{
    ::SetWindowLongW(hwnd, index, ::GetWindowLongW(hwnd, index) | bits);
}

void ClearWindowLongBits(HWND hwnd, int index, LONG bits)
{
    ::SetWindowLongW(hwnd, index, ::GetWindowLongW(hwnd, index) & ~bits);
}

WNDPROC GetWindowProcOf(HWND hwnd) { return (WNDPROC)::GetWindowLongPtrW(hwnd, GWLP_WNDPROC); }

void RepaintWindowNow(HWND hwnd)
{
    ::InvalidateRect(hwnd, nullptr, FALSE);
    ::UpdateWindow(hwnd);
}

void RedrawWindowAll(HWND hwnd)
{
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Sends the frame a WM_SIZE with its present client size, which makes it lay out its contents
// again although the size hasn't changed.
void ResizeFrameNow()
{
    if (!hwndMainFrame)
        return;
    RECT rc;
    ::GetClientRect(hwndMainFrame, &rc);
    ::SendMessageW(hwndMainFrame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right - rc.left, rc.bottom - rc.top));
}

// lParam names hwnd itself when no source is given, so the parent sees the command as coming from
// that control.
void SendCommandToParent(HWND hwnd, int idCmd, HWND hwndSource)
{
    ::SendMessageW(::GetParent(hwnd), WM_COMMAND, (WPARAM)idCmd, (LPARAM)(hwndSource ? hwndSource : hwnd));
}

void NotifyParent(HWND hwndCtl, int code)
{
    ::SendMessageW(::GetParent(hwndCtl), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(hwndCtl), code), (LPARAM)hwndCtl);
}

// Fills st with a length byte followed by the text, without a terminator. The length is cut to
// 255, the most that byte can hold. With cb of 1 or 2 the text is empty, and with 0 or less
// nothing is written.
void GetWindowTextSt(HWND hwnd, unsigned char* st, int cb)
{
    char sz[512];
    int cbText = cb - 2 < (int)sizeof sz ? cb - 2 : (int)sizeof sz;
    int cch = cbText > 0 ? GetWindowTextUtf8(hwnd, sz, cbText) : 0;
    if (cch < 0)
        cch = 0;
    if (cch > 255)
        cch = 255;
    if (cb <= 0)
        return;
    st[0] = (unsigned char)cch;
    memcpy(st + 1, sz, (size_t)cch);
}

void SetCueBanner(HWND hwndEdit, const char* sz)
{
    // Lets 5.1 and later through; on 5.0 and older the call does nothing.
    if (!(WinVerMajor() > 5 || (WinVerMajor() == 5 && WinVerMinor() > 0)))
        return;
    wchar_t wsz[1024] = L"";
    CchWszFromSz(sz ? sz : "", wsz, 1024);   // "" when it does not fit
    wsz[254] = 0;   // the banner holds 255 units
    ::SendMessageW(hwndEdit, 0x1501 /* EM_SETCUEBANNER */, 0, (LPARAM)wsz);
}

// Sets the colours and makes the matching background brush for a WM_CTLCOLOR answer. The system
// doesn't free such a brush, so the caller keeps it in *phbr: it must be null before the first
// call, each call deletes the previous brush, and the caller deletes the last one.
HBRUSH CtlColorBrush(HDC hdc, COLORREF crText, COLORREF crBack, HBRUSH* phbr)
{
    if (*phbr)
        ::DeleteObject(*phbr);
    ::SetTextColor(hdc, crText);
    ::SetBkColor(hdc, crBack);
    *phbr = ::CreateSolidBrush(crBack);
    return *phbr;
}

// Reads the thumb position from the scroll bar because the scroll messages carry only 16 bits of
// it. A failed query gives 1.
int GetScrollTrackPos(HWND hwnd, int bar)
{
    SCROLLINFO si = {sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    return ::GetScrollInfo(hwnd, bar, &si) ? si.nTrackPos : 1;
}

void SetScrollInfoCompat(HWND hwnd, int bar, SCROLLINFO* psi, bool fRedraw)
{
    if (FWinNT351()) {
        // The range goes first, since a position outside the range in force would be cut to it.
        // The page size has no counterpart in these older calls and is left out.
        if (psi->fMask & SIF_RANGE)
            ::SetScrollRange(hwnd, bar, psi->nMin, psi->nMax, fRedraw);
        if (psi->fMask & SIF_POS)
            ::SetScrollPos(hwnd, bar, psi->nPos, fRedraw);
        return;
    }
    ::SetScrollInfo(hwnd, bar, psi, fRedraw);
}

// Compares the outer rectangles, so windows that merely touch at an edge don't overlap. A hidden
// hwndOther doesn't count.
bool FOverlappedBy(HWND hwnd, HWND hwndOther)
{
    RECT rc, rcOther, rcInter;
    if (!::IsWindowVisible(hwndOther))
        return false;
    ::GetWindowRect(hwnd, &rc);
    ::GetWindowRect(hwndOther, &rcOther);
    return ::IntersectRect(&rcInter, &rc, &rcOther) != 0;
}

bool FOverlappedByHigherWindow(HWND hwnd)
{
    int c = 0;
    // GW_HWNDPREV leads to the next window higher in the stacking order. The count ends the walk
    // even if that order keeps changing meanwhile.
    for (HWND hwndAbove = ::GetWindow(hwnd, GW_HWNDPREV); hwndAbove && c < 10000;
         hwndAbove = ::GetWindow(hwndAbove, GW_HWNDPREV), c++)
        if (FOverlappedBy(hwnd, hwndAbove))
            return true;
    return false;
}
