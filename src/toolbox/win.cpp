// win.cpp: the window base class: binding, dispatch, painting, showing, transparency, deferred
// positions and the zoom animation.
#include "toolbox/win.h"
#include "toolbox/bmp.h"
#include "toolbox/ghostwin.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/strings.h"
#include "toolbox/theme.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <shellapi.h>
#include <vector>

// A dispatch in progress. The destructor marks every open frame, so the dispatcher knows not to
// touch the object after an operation that destroyed it.
struct Win::Frame {
    // Links to the next outer frame. Frames are locals of WindowProc and OnPaint, so the list runs
    // from the innermost running call outwards and needs no allocation.
    Frame* prev;
    // Cleared by the destructor through pframeTop_. It lives on the stack rather than in the
    // object, so it can still be read after the object has been deleted.
    bool   fAlive;
};

namespace {
// The open batch, or null when none is open or a deferred move failed. SetPos checks this alone to
// choose between deferring a move and making it at once.
HDWP hdwpBatch;
// Counts unmatched BeginDeferPositions calls, so that nested layouts share the batch opened by the
// outermost one.
int cDeferNesting;
bool fWinClassRegistered, fPopupClassRegistered;

// A procedure of this file's own gives prevProc and ProcAfterDestroy a fixed address. WM_NCDESTROY
// compares against that address to see whether an override named some other procedure.
LRESULT CALLBACK DefaultProcThunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefaultWindowProc(hwnd, msg, wParam, lParam);
}

// The cast to short keeps the sign: a low word of 0xFFF6 gives -10, not 65526. Negative values
// occur when a captured mouse moves left of the client area, or on a monitor left of the primary
// one.
int XOf(LPARAM lp) { return (short)LOWORD(lp); }
int YOf(LPARAM lp) { return (short)HIWORD(lp); }

// Pushes a frame on construction and pops it when the object still exists.
class FrameGuard {
public:
    FrameGuard(Win::Frame** ppTop, Win::Frame* pframe) : ppTop_(ppTop), pframe_(pframe)
    {
        pframe->prev = *ppTop;
        pframe->fAlive = true;
        *ppTop = pframe;
    }
    // ppTop_ points into the Win itself, so it may be written only while the object exists. Guards
    // are locals and unwind innermost first, so restoring prev leaves the list correct.
    ~FrameGuard()
    {
        if (pframe_->fAlive)
            *ppTop_ = pframe_->prev;
    }
    bool FAlive() const { return pframe_->fAlive; }

private:
    Win::Frame** ppTop_;
    Win::Frame*  pframe_;
};
} // namespace

LRESULT CALLBACK WinThunkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto pwin = (Win*)::GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    // The pointer is null for messages sent while CreateWindowExW is still running, and again once
    // WM_NCDESTROY has unbound the object. Both cases get default handling.
    if (!pwin)
        return DefaultWindowProc(hwnd, msg, wParam, lParam);
    return pwin->WindowProc(msg, wParam, lParam);
}

bool FRegisterWinClass(const wchar_t* wszName, UINT style, HICON hicon, HCURSOR hcur, HBRUSH hbr, int cbClassExtra)
{
    WNDCLASSW wc = {};
    // Style 0 is replaced by 0x48, so a class without any style bits cannot be registered through
    // here.
    wc.style = style ? style : 0x48;
    wc.lpfnWndProc = WinThunkProc;
    wc.cbClsExtra = cbClassExtra;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hIcon = hicon;
    wc.hCursor = hcur ? hcur : ::LoadCursorW(nullptr, IDC_ARROW);
    // The value -1 asks for the standard window colour, given in the Win32 form of colour index
    // plus one. Null stays null: the class then has no background brush, and default erasing
    // paints nothing.
    wc.hbrBackground = hbr == (HBRUSH)-1 ? (HBRUSH)(COLOR_WINDOW + 1) : hbr;
    wc.lpszClassName = wszName;
    // A class that already exists counts as success, so registering the same name twice does no
    // harm. GetLastError is reached only when RegisterClassW has returned 0.
    return ::RegisterClassW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void BeginDeferPositions(int count)
{
    // Only the outermost call opens a batch, so its count is the one that sizes it and an inner
    // count is ignored. Each call needs a matching EndDeferPositions, or the moves stay pending.
    if (cDeferNesting++ == 0)
        hdwpBatch = ::BeginDeferWindowPos(MaxInt(count, 1));
}

void EndDeferPositions()
{
    // A call without a matching begin is ignored, which keeps the count from going negative and
    // spoiling the next pair.
    if (cDeferNesting <= 0)
        return;
    if (--cDeferNesting == 0 && hdwpBatch) {
        // The global is cleared before the batch is applied. Applying it sends size and move
        // messages, and a handler that calls SetPos must then move its window at once instead of
        // adding to a handle already being consumed.
        HDWP hdwp = hdwpBatch;
        hdwpBatch = nullptr;
        ::EndDeferWindowPos(hdwp);
    }
}

Win::Win()
    : hwnd(nullptr), pvUser(nullptr), prevProc(::DefWindowProcW), fHideByTransparency(0), fMouseInside(0),
      fWantHover(0), msg(0), wParam(0), lParam(0), transparency(0), snapshot(nullptr), snapshotCx(0), snapshotCy(0)
{
    buf.Init();
}

Win::~Win()
{
    // Every WindowProc or OnPaint still running on this object has a frame in the list. Marking
    // them all, not just the innermost, lets each level see on return that its members are gone.
    for (Frame* p = pframeTop_; p; p = p->prev)
        p->fAlive = false;
    pframeTop_ = nullptr;
    // A buffer is still open here when the object dies inside its own Paint. It is ended now
    // because OnPaint can no longer reach buf afterwards.
    if (buf.nesting > 0)
        buf.End(true);
    if (snapshot)
        ::DeleteObject(snapshot);
}

// Names the procedure that receives WM_NCDESTROY once the object is gone. A class that wraps a
// control can return the control's own procedure here, so that the control still does its final
// cleanup.
WNDPROC Win::ProcAfterDestroy() const { return DefaultProcThunk; }

LRESULT Win::Forward()
{
    // Sends the message held in the members, not arguments, so it is meaningful only during a
    // dispatch. A handler that changes wParam or lParam before calling it changes what the
    // previous procedure receives.
    return prevProc ? ::CallWindowProcW(prevProc, hwnd, msg, wParam, lParam) : 0;
}

// ---- Creation ----

bool Win::CreateEx(const wchar_t* wszClass, const char* szTitle, const RECT* prc, DWORD style, DWORD exStyle,
                   HWND hwndParent, void* pvParam, WNDPROC procPrev)
{
    // An object binds to one window at a time; a second create is refused and leaves the existing
    // window untouched.
    if (hwnd)
        return false;
    fMouseInside = 0;
    fWantHover = 0;
    // The previous procedure comes from the caller and is not read from the window. For a class
    // with a procedure of its own, such as a system control, the caller must pass that procedure
    // or Forward will bypass it.
    prevProc = procPrev;
    if (!wszClass) {
        if (!fWinClassRegistered)
            fWinClassRegistered = FRegisterWinClass(L"cor_win", 0x48, nullptr, nullptr, nullptr, 0);
        wszClass = L"cor_win";
    }
    // Without a rectangle the window starts as one pixel at the origin, to be placed later.
    RECT rc = prc ? *prc : RECT{0, 0, 1, 1};
    std::vector<wchar_t> wszTitle(1024);
    CchWszFromSz(szTitle ? szTitle : "", wszTitle.data(), (int)wszTitle.size());
    // Messages sent during this call, WM_CREATE and the first WM_SIZE among them, arrive before
    // the object is bound and never reach its handlers. Setup that needs the window belongs in
    // OnCreated.
    HWND hwndNew = ::CreateWindowExW(exStyle, wszClass, wszTitle.data(), style, rc.left, rc.top, rc.right - rc.left,
                                     rc.bottom - rc.top, hwndParent, nullptr, ::GetModuleHandleW(nullptr), pvParam);
    if (!hwndNew)
        return false;
    // Set before the binding below, because from then on WindowProc can run and its handlers rely
    // on hwnd.
    hwnd = hwndNew;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)this);
    // Classes from FRegisterWinClass already use WinThunkProc. A window of another class is
    // subclassed here, so that its messages go through WindowProc as well.
    if ((WNDPROC)::GetWindowLongPtrW(hwnd, GWLP_WNDPROC) != WinThunkProc)
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)WinThunkProc);
    OnCreated();
    return true;
}

bool Win::Create(const wchar_t* wszClass, const char* szTitle, const Xywh* pbox, DWORD style, DWORD exStyle, HWND hwndParent)
{
    RECT rc;
    if (pbox)
        pbox->ToRc(&rc);
    // rc is left unset when there is no box, so null is passed on instead and CreateEx applies its
    // default rectangle.
    return CreateEx(wszClass, szTitle, pbox ? &rc : nullptr, style, exStyle, hwndParent, nullptr, DefaultProcThunk);
}

bool Win::CreateWithParam(const wchar_t* wszClass, const char* szTitle, const RECT* prc, DWORD style, DWORD exStyle,
                          void* pvParam, HWND hwndParent)
{
    return CreateEx(wszClass, szTitle, prc, style, exStyle, hwndParent, pvParam, DefaultProcThunk);
}

bool Win::CreateRc(const wchar_t* wszClass, const char* szTitle, const RECT* prc, DWORD style, DWORD exStyle, HWND hwndParent)
{
    return CreateEx(wszClass, szTitle, prc, style, exStyle, hwndParent, nullptr, DefaultProcThunk);
}

bool Win::CreateSimplePopup(bool fBorder)
{
    if (!fPopupClassRegistered)
        fPopupClassRegistered = FRegisterWinClass(L"cor_simplepopup", 0x80B, nullptr, nullptr, nullptr, 0);
    // An empty rectangle: the popup has no size until the caller positions it. As WS_VISIBLE is
    // not set, it also stays hidden until shown.
    RECT rc = {1, 1, 1, 1};
    DWORD style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (fBorder ? WS_BORDER : 0);
    DWORD exStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOPARENTNOTIFY;
    return CreateEx(L"cor_simplepopup", "", &rc, style, exStyle, hwndMainFrame, nullptr, DefaultProcThunk);
}

// Bit 0 clear runs the destructor only, for objects whose memory belongs to someone else.
void Win::DeleteSelf(int flags)
{
    // With bit 0 set the object must have come from new. WM_NCDESTROY and DestroySelf both pass 1.
    if (flags & 1)
        delete this;
    else
        this->~Win();
}

void Win::DestroySelf()
{
    // With a window, the delete happens inside DestroyWindow, when WM_NCDESTROY arrives; without
    // one it happens directly. Either way the caller must not use the object afterwards.
    if (hwnd)
        ::DestroyWindow(hwnd);
    else
        DeleteSelf(1);
}

// ---- Position and visibility ----

void Win::SetRect(const RECT* prc, bool fRedraw) { SetPos(prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top, fRedraw); }
void Win::SetXywh(const Xywh* pbox, bool fRedraw) { SetPos(pbox->x, pbox->y, pbox->dx, pbox->dy, fRedraw); }

void Win::SetPos(int x, int y, int cx, int cy, bool fRedraw)
{
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (fRedraw ? 0 : SWP_NOREDRAW);
    if (hdwpBatch) {
        // DeferWindowPos may return a different handle, so the result must replace the old one. A
        // deferred move takes effect only at the outermost EndDeferPositions; until then
        // GetWindowRect still reports the old place.
        hdwpBatch = ::DeferWindowPos(hdwpBatch, hwnd, nullptr, x, y, cx, cy, flags);
        if (hdwpBatch)
            return;
        // The batch failed and is gone: what follows moves at once.
    }
    ::SetWindowPos(hwnd, nullptr, x, y, cx, cy, flags);
}

void Win::SetScreenRect(const RECT* prc, bool fRedraw)
{
    // Works on a copy, since the caller's rectangle is const. Child windows are placed relative to
    // the parent's client area: with that area's corner at screen (100, 50), a left and top of
    // (130, 70) become (30, 20).
    RECT rc = *prc;
    if (::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)
        ::MapWindowPoints(nullptr, ::GetParent(hwnd), (POINT*)&rc, 2);
    SetRect(&rc, fRedraw);
}

void Win::BringToTop() { ::SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }
void Win::EnsureOnScreen() { FitWindowOnScreen(hwnd); }

LRESULT Win::SetTransparency(int percent)
{
    // Stored before the window changes, so code that runs during the change reads the new value.
    // As ShowEx uses it, 0 is fully opaque and 100 fully invisible.
    transparency = percent;
    SetWindowTransparency(hwnd, percent, fHideByTransparency != 0);
    return OnTransparencyChanged(transparency);
}

// A fade-hidden window stays shown and becomes fully transparent; without layered windows it is
// hidden the ordinary way.
int Win::ShowEx(bool fShow, bool fNoActivate)
{
    int cmdShow = fNoActivate ? SW_SHOWNA : SW_SHOW;
    bool fVisible = ::IsWindowVisible(hwnd) != 0;
    if (fHideByTransparency && FUseTransparency()) {
        if (fShow) {
            // A faded window still counts as visible to Windows, so ShowWindow would send no
            // WM_SHOWWINDOW. The handler is called directly so that it still learns of the change.
            if (fVisible)
                OnShowWindow(true, 0);
            else
                ::ShowWindow(hwnd, cmdShow);
            // On this path the result is whatever OnTransparencyChanged returns, which is 0 in the
            // base class, and not a success flag.
            return (int)SetTransparency(0);
        }
        // The handler is told by hand here too, because the window is never really hidden and no
        // message would come.
        SetTransparency(100);
        OnShowWindow(false, 0);
        return 1;
    }
    if (::GetWindowLongW(hwnd, GWL_STYLE) & WS_POPUP) {
        if (fShow) {
            if (fVisible)
                return 1;
            // An opaque popup is made invisible, shown and painted by UpdateWindow, and only then
            // made opaque, so its unpainted content never flashes up. A popup that is already
            // partly transparent keeps its level and is simply shown.
            if (transparency == 0) {
                SetTransparency(100);
                ::ShowWindow(hwnd, cmdShow);
                ::UpdateWindow(hwnd);
                SetTransparency(0);
            } else {
                ::ShowWindow(hwnd, cmdShow);
            }
            return 1;
        }
        // Returns 0 when there was nothing to hide; the other popup cases return 1.
        if (!fVisible)
            return 0;
        ::ShowWindow(hwnd, SW_HIDE);
        return 1;
    }
    ::ShowWindow(hwnd, fShow ? cmdShow : SW_HIDE);
    return 1;
}

int Win::GetText(char* szBuf, int cbBuf) { return GetWindowTextUtf8(hwnd, szBuf, cbBuf); }
// The names are single spaces, which match no theme data, so the control is drawn in the classic
// style. Null names would bring the normal theme back.
void Win::DisableVisualStyle() { ThemeSetWindowTheme(hwnd, L" ", L" "); }

// ---- Drawing ----

HDC Win::BeginBuffer(HDC hdc, bool fCopyScreen) { return buf.BeginClient(hdc, hwnd, fCopyScreen); }
HDC Win::BeginBufferRect(HDC hdc, bool fCopyScreen, const RECT* prc) { return buf.Begin(hdc, hwnd, fCopyScreen, prc); }
HDC Win::EndBuffer() { return buf.End(false); }

HDC Win::GetDC()
{
    // While a buffer is open, drawing must go into it, or the buffer would later cover the result.
    // Pair each call with ReleaseDC at the same buffer depth, since ReleaseDC also picks its path
    // from buf.nesting.
    if (buf.nesting == 0)
        return ::GetDC(hwnd);
    return buf.BeginClient(nullptr, hwnd, false);
}

int Win::ReleaseDC(HDC hdc)
{
    if (buf.nesting > 0) {
        // The innermost buffer level is closed, whatever hdc was passed in.
        buf.End(false);
        return 1;
    }
    return ::ReleaseDC(hwnd, hdc);
}

HDC Win::GetWindowDC(RECT* prc)
{
    ::GetWindowRect(hwnd, prc);
    ::OffsetRect(prc, -prc->left, -prc->top);
    // A window DC has its origin at the window's outer corner, so prc was shifted to match. A
    // window from (200, 100) to (500, 300) yields (0, 0, 300, 200).
    return ::GetWindowDC(hwnd);
}

void Win::ReleaseWindowDC(HDC hdc) { ::ReleaseDC(hwnd, hdc); }

HDC Win::BeginPaint(PAINTSTRUCT* pps)
{
    // A buffer left open from earlier would nest with the one for this paint, so it is ended
    // first.
    if (buf.nesting > 0)
        buf.End(true);
    HDC hdc = ::BeginPaint(hwnd, pps);
    fPaintBuffered_ = false;
    if (hdc && !buf.fOff) {
        // Kept because pps->hdc is about to be replaced by the buffer's DC, while the system's
        // EndPaint needs the one it handed out.
        hdcPaintSaved_ = hdc;
        HDC hdcBuf = buf.BeginClient(hdc, hwnd, true);
        fPaintBuffered_ = true;
        pps->hdc = hdcBuf;
    }
    return pps->hdc;
}

void Win::EndPaint(PAINTSTRUCT* pps)
{
    if (fPaintBuffered_) {
        // The buffer is ended first, while the paint DC it was begun on is still valid; the
        // system's EndPaint releases that DC.
        if (buf.nesting > 0)
            buf.End(true);
        pps->hdc = hdcPaintSaved_;
        fPaintBuffered_ = false;
    }
    ::EndPaint(hwnd, pps);
}

// Paint may destroy the window; the paint is then ended from the saved values only.
LRESULT Win::OnPaint()
{
    PAINTSTRUCT ps;
    HWND hwndSelf = hwnd;
    BeginPaint(&ps);
    // Copied to locals before Paint runs, since these members cannot be read if Paint deletes the
    // object.
    HDC hdcPaint = hdcPaintSaved_;
    bool fBuffered = fPaintBuffered_;
    Frame frame;
    FrameGuard guard(&pframeTop_, &frame);
    Paint(ps.hdc, &ps.rcPaint, ps.fErase != 0);
    if (guard.FAlive()) {
        EndPaint(&ps);
    } else {
        // The destructor has already ended the buffer, so all that remains is to put the system's
        // DC back for EndPaint.
        if (fBuffered)
            ps.hdc = hdcPaint;
        ::EndPaint(hwndSelf, &ps);
    }
    return 0;
}

// ---- The zoom animation ----

int Win::AnimateRect(const RECT* prcFrom, const RECT* prcTo, bool fMove, bool fShow)
{
    // Hiding the window can move the focus, so the holder is remembered and restored at the end.
    HWND hwndFocus = ::GetFocus();
    RECT rcWin;
    ::GetWindowRect(hwnd, &rcWin);
    int cxWin = rcWin.right - rcWin.left, cyWin = rcWin.bottom - rcWin.top;
    if (!FAnimationsOn()) {
        // The cached picture serves only the animation, so it is dropped when animations are off.
        if (snapshot)
            ::DeleteObject(snapshot);
        snapshot = nullptr;
        if (fMove)
            SetRect(prcTo, fShow);
        ShowEx(fShow, true);
        return 0;
    }
    GhostWin* pghost = GhostWinNew();
    DispatchPendingMessages();
    if (::IsWindowVisible(hwnd)) {
        // A cached picture is reused while it covers the window both ways. One of 300 by 200
        // serves a window of 280 by 180 but is replaced for one of 320 by 180.
        if (snapshot && !(snapshotCx >= cxWin && snapshotCy >= cyWin)) {
            ::DeleteObject(snapshot);
            snapshot = nullptr;
        }
        // Windows of eight inches or more in either direction are not captured. At 96 dpi the
        // limit is 768 pixels, so an 800 pixel wide window zooms with no new picture.
        if (!snapshot && cxWin < 8 * screenInfo.dpiX && cyWin < 8 * screenInfo.dpiX) {
            snapshot = HbmpSnapshotWindow(nullptr, prcFrom);
            snapshotCx = prcFrom->right - prcFrom->left;
            snapshotCy = prcFrom->bottom - prcFrom->top;
        }
    }
    if (pghost) {
        // The picture remains in the snapshot member after the zoom, for the next call to reuse.
        // It may be null here.
        pghost->SetBitmap(snapshot);
        ::SetWindowPos(pghost->hwnd, HWND_TOP, prcFrom->left, prcFrom->top, prcFrom->right - prcFrom->left,
                       prcFrom->bottom - prcFrom->top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        ::UpdateWindow(pghost->hwnd);
    }
    // The real window disappears before the zoom starts, so that only the ghost is seen moving.
    // The final ShowEx decides whether it comes back.
    if (fHideByTransparency && FUseTransparency()) {
        SetTransparency(100);
        OnShowWindow(false, 0);
    } else if (!(::GetWindowLongW(hwnd, GWL_STYLE) & WS_POPUP) || ::IsWindowVisible(hwnd)) {
        ::ShowWindow(hwnd, SW_HIDE);
    }
    int steps = ZoomSteps(prcFrom, prcTo, 4, pghost ? pghost->hwnd : nullptr);
    // Moved while still hidden, so that it appears directly at its destination.
    if (fMove)
        SetRect(prcTo, fShow);
    ShowEx(fShow, true);
    ::UpdateWindow(hwnd);
    if (pghost)
        pghost->DestroySelf();
    // The remembered window may have been destroyed by messages handled in the meantime, hence the
    // check.
    if (hwndFocus && ::IsWindow(hwndFocus))
        ::SetFocus(hwndFocus);
    return steps;
}

// ---- Dispatch ----

LRESULT Win::WindowProc(UINT msgNew, WPARAM wp, LPARAM lp)
{
    // Handlers often cause further messages to the same window. If WM_SIZE moves the window, a
    // nested WM_MOVE overwrites msg, wParam and lParam, and without these copies a later Forward
    // would send the wrong message.
    UINT msgOuter = msg;
    WPARAM wpOuter = wParam;
    LPARAM lpOuter = lParam;
    // Local copies of the handle and procedure remain usable after a handler has deleted the
    // object.
    HWND hwndSelf = hwnd;
    WNDPROC procPrev = prevProc;
    Frame frame;
    FrameGuard guard(&pframeTop_, &frame);
    msg = msgNew;
    wParam = wp;
    lParam = lp;
    LRESULT lr = 0;
    switch (msgNew) {
    case WM_NCDESTROY: {
        // Unbound first; the object goes; the message then reaches the procedure that outlives it.
        ::SetWindowLongPtrW(hwndSelf, GWLP_USERDATA, 0);
        // Must be asked while the object still exists; its answer is used after the delete.
        WNDPROC procAfter = ProcAfterDestroy();
        if (procAfter != DefaultProcThunk)
            ::SetWindowLongPtrW(hwndSelf, GWLP_WNDPROC, (LONG_PTR)procAfter);
        // Cleared so that destructors do not treat the dying window as usable.
        hwnd = nullptr;
        DeleteSelf(1);
        // Uses locals only, as the object is gone. The guard then finds its frame marked dead and
        // leaves pframeTop_ alone.
        return ::CallWindowProcW(procAfter, hwndSelf, msgNew, wp, lp);
    }
    case WM_DESTROY: OnDestroy(wp, lp); lr = 0; break;
    case WM_ERASEBKGND: lr = OnEraseBkgnd((HDC)wp); break;
    case WM_PAINT: lr = OnPaint(); break;
    case WM_PRINT: lr = OnPrint((HDC)wp, (UINT)lp); break;
    case WM_PRINTCLIENT: lr = OnPrintClient((HDC)wp, (UINT)lp); break;
    case WM_NCPAINT: lr = OnNcPaint((HRGN)wp); break;
    case WM_SIZE: lr = OnSize((UINT)wp, LOWORD(lp), HIWORD(lp)); break;
    case WM_MOVE: lr = OnMove(); break;
    case WM_ACTIVATE: lr = OnActivate(wp, lp); break;
    case WM_COMMAND: lr = OnCommand(HIWORD(wp), LOWORD(wp), (HWND)lp); break;
    case WM_SYSCOMMAND: lr = OnSysCommand((UINT)wp); break;
    // The hit-test code is read as signed because some of its values are negative, such as
    // HTTRANSPARENT, which is -1.
    case WM_SETCURSOR: lr = OnSetCursor((HWND)wp, (short)LOWORD(lp), HIWORD(lp)); break;
    case WM_LBUTTONDOWN: lr = OnLButtonDown((UINT)wp, XOf(lp), YOf(lp)); break;
    case WM_RBUTTONDOWN: lr = OnRButtonDown((UINT)wp, XOf(lp), YOf(lp)); break;
    case WM_MBUTTONDOWN: lr = OnMButtonDown((UINT)wp, XOf(lp), YOf(lp)); break;
    case WM_LBUTTONUP: lr = OnLButtonUp((UINT)wp, XOf(lp), YOf(lp)); break;
    case WM_RBUTTONUP: lr = OnRButtonUp((UINT)wp, XOf(lp), YOf(lp)); break;
    case WM_MBUTTONUP: lr = OnMButtonUp((UINT)wp, XOf(lp), YOf(lp)); break;
    case WM_NCLBUTTONDOWN: lr = OnNcLButtonDown((int)wp, XOf(lp), YOf(lp)); break;
    case WM_NCRBUTTONDOWN: lr = OnNcRButtonDown((int)wp, XOf(lp), YOf(lp)); break;
    case WM_NCMBUTTONDOWN: lr = OnNcMButtonDown((int)wp, XOf(lp), YOf(lp)); break;
    case WM_LBUTTONDBLCLK: lr = OnLButtonDblClk((UINT)wp, XOf(lp), YOf(lp)); break;
    case WM_RBUTTONDBLCLK: lr = OnRButtonDblClk((UINT)wp, XOf(lp), YOf(lp)); break;
    case WM_MBUTTONDBLCLK: lr = OnMButtonDblClk((UINT)wp, XOf(lp), YOf(lp)); break;
    case WM_NCLBUTTONDBLCLK: lr = OnNcLButtonDblClk((int)wp, XOf(lp), YOf(lp)); break;
    case WM_NCRBUTTONDBLCLK: lr = OnNcRButtonDblClk((int)wp, XOf(lp), YOf(lp)); break;
    case WM_NCMBUTTONDBLCLK: lr = OnNcMButtonDblClk((int)wp, XOf(lp), YOf(lp)); break;
    case WM_MOUSEMOVE:
        if (!fMouseInside) {
            // Windows sends no enter message, so the first move after a leave stands in for one.
            // The flag is set before the call, so a nested move does not announce a second enter.
            fMouseInside = 1;
            OnMouseEnter();
            // OnMouseEnter may destroy the window, and both fWantHover and the call to OnMouseMove
            // need the object.
            if (!guard.FAlive())
                return 0;
            if (fWantHover)
                TrackMouseLeaveHover(hwndSelf, 1000);
            else
                TrackMouseLeave(hwndSelf);
        } else if (!fWantHover) {
            TrackMouseLeave(hwndSelf);
        }
        lr = OnMouseMove((UINT)wp, XOf(lp), YOf(lp));
        break;
    case msgCommandKey: lr = OnCommandKey((KeyCode)wp); break;
    case WM_KEYDOWN: lr = OnKeyDown((UINT)wp, lp); break;
    case WM_SYSKEYDOWN: lr = OnSysKeyDown((UINT)wp, lp); break;
    case WM_CHAR: lr = OnChar((UINT)wp, lp); break;
    case WM_VSCROLL: lr = OnVScroll(LOWORD(wp), HIWORD(wp), (HWND)lp); break;
    case WM_HSCROLL: lr = OnHScroll(LOWORD(wp), HIWORD(wp), (HWND)lp); break;
    case WM_NOTIFY: lr = OnNotify((int)wp, (NMHDR*)lp); break;
    case WM_GETMINMAXINFO: lr = OnGetMinMaxInfo((MINMAXINFO*)lp); break;
    case WM_NCHITTEST: lr = OnNcHitTest(XOf(lp), YOf(lp)); break;
    case WM_MOUSEACTIVATE: lr = OnMouseActivate(wp, lp); break;
    case WM_MOUSELEAVE:
        // Cleared first, so that the next move counts as a new enter and asks for leave tracking
        // again.
        fMouseInside = 0;
        lr = OnMouseLeave();
        break;
    case WM_MOUSEHOVER: lr = OnMouseHover(); break;
    case WM_NCACTIVATE: lr = OnNcActivate(wp != 0); break;
    case WM_SIZING: lr = OnSizing((UINT)wp, (RECT*)lp); break;
    case WM_GETDLGCODE: lr = OnGetDlgCode(wp, lp); break;
    case WM_PARENTNOTIFY: lr = OnParentNotify(LOWORD(wp), HIWORD(wp), lp); break;
    case WM_SHOWWINDOW: lr = OnShowWindow(wp != 0, (UINT)lp); break;
    // When the menu is opened from the keyboard, lp is -1 and both coordinates arrive as -1. The
    // signed reading is what lets a handler recognise that.
    case WM_CONTEXTMENU: OnContextMenu((HWND)wp, XOf(lp), YOf(lp)); lr = 0; break;
    case WM_ENTERIDLE: lr = OnEnterIdle(wp, lp); break;
    case WM_SETFOCUS: lr = OnSetFocus((HWND)wp); break;
    case WM_KILLFOCUS: lr = OnKillFocus((HWND)wp); break;
    case WM_DRAWITEM: lr = OnDrawItem((int)wp, (DRAWITEMSTRUCT*)lp); break;
    // The type behind lp depends on wp: a full NCCALCSIZE_PARAMS when wp is nonzero, a single RECT
    // otherwise.
    case WM_NCCALCSIZE: lr = wp ? OnNcCalcSize((NCCALCSIZE_PARAMS*)lp) : OnNcCalcSizeRect((RECT*)lp); break;
    case msgPrivateDrag: lr = OnDrag((void*)lp); break;
    case WM_TIMER: lr = OnTimer(wp); break;
    // The index 0xFFFFFFFF makes DragQueryFileW return the number of dropped files instead of a
    // name.
    case WM_DROPFILES: lr = OnDropFiles((HDROP)wp, (int)::DragQueryFileW((HDROP)wp, 0xFFFFFFFF, nullptr, 0)); break;
    case WM_CTLCOLORSTATIC: lr = OnCtlColorStatic((HDC)wp, (HWND)lp); break;
    case WM_CTLCOLORBTN: lr = OnCtlColorBtn((HDC)wp, (HWND)lp); break;
    case WM_CTLCOLOREDIT: lr = OnCtlColorEdit((HDC)wp, (HWND)lp); break;
    case msgQueryEditColors: lr = OnQueryEditColors(hwndSelf, lp); break;
    case WM_TOUCH: lr = OnTouch(LOWORD(wp), (HANDLE)lp); break;
    case WM_GETTEXT: lr = OnGetText((int)wp, (wchar_t*)lp); break;
    case CB_INSERTSTRING: lr = OnCbInsertString((int)wp, lp); break;
    case CB_SHOWDROPDOWN: lr = OnCbShowDropdown(wp != 0); break;
    case WM_IME_STARTCOMPOSITION:
        OnImeStartComposition();
        if (!guard.FAlive())
            return 0;
        lr = procPrev ? ::CallWindowProcW(procPrev, hwndSelf, msgNew, wp, lp) : 0;
        break;
    case WM_IME_ENDCOMPOSITION: OnImeEndComposition(); lr = 0; break;
    case WM_IME_NOTIFY: lr = OnImeNotify(wp, lp); break;
    case WM_IME_COMPOSITION: OnImeComposition(wp, lp); lr = 0; break;
    default: lr = procPrev ? ::CallWindowProcW(procPrev, hwndSelf, msgNew, wp, lp) : 0; break;
    }
    // Restores the outer message for the handler this dispatch interrupted. After a destroy the
    // members no longer exist and must not be written.
    if (guard.FAlive()) {
        msg = msgOuter;
        wParam = wpOuter;
        lParam = lpOuter;
    }
    return lr;
}

// ---- Base behaviour of the operations ----

void Win::OnCreated() {}
// Forwards the arguments it was given, unlike Forward, so an override can pass changed values to
// the base.
LRESULT Win::OnDestroy(WPARAM wp, LPARAM lp) { return prevProc ? ::CallWindowProcW(prevProc, hwnd, msg, wp, lp) : 0; }
LRESULT Win::OnEraseBkgnd(HDC) { return Forward(); }
LRESULT Win::OnPrint(HDC, UINT) { return Forward(); }
LRESULT Win::OnPrintClient(HDC, UINT) { return Forward(); }
LRESULT Win::OnNcPaint(HRGN) { return Forward(); }
LRESULT Win::OnSize(UINT, int, int) { return Forward(); }
LRESULT Win::OnMove() { return Forward(); }
LRESULT Win::OnActivate(WPARAM, LPARAM) { return Forward(); }
LRESULT Win::Reserved16(WPARAM, LPARAM) { return Forward(); }
LRESULT Win::OnCommand(int, int, HWND) { return Forward(); }
LRESULT Win::OnSysCommand(UINT) { return Forward(); }
LRESULT Win::OnSetCursor(HWND, int, UINT) { return Forward(); }
LRESULT Win::OnLButtonDown(UINT, int, int) { return Forward(); }
LRESULT Win::OnRButtonDown(UINT, int, int) { return Forward(); }
LRESULT Win::OnMButtonDown(UINT, int, int) { return Forward(); }
LRESULT Win::OnLButtonUp(UINT, int, int) { return Forward(); }
LRESULT Win::OnRButtonUp(UINT, int, int) { return Forward(); }
LRESULT Win::OnMButtonUp(UINT, int, int) { return Forward(); }
LRESULT Win::OnNcLButtonDown(int, int, int) { return Forward(); }
LRESULT Win::OnNcRButtonDown(int, int, int) { return Forward(); }
LRESULT Win::OnNcMButtonDown(int, int, int) { return Forward(); }
LRESULT Win::OnLButtonDblClk(UINT, int, int) { return Forward(); }
LRESULT Win::OnRButtonDblClk(UINT, int, int) { return Forward(); }
LRESULT Win::OnMButtonDblClk(UINT, int, int) { return Forward(); }
LRESULT Win::OnNcLButtonDblClk(int, int, int) { return Forward(); }
LRESULT Win::OnNcRButtonDblClk(int, int, int) { return Forward(); }
LRESULT Win::OnNcMButtonDblClk(int, int, int) { return Forward(); }
LRESULT Win::OnMouseMove(UINT, int, int) { return Forward(); }
// Answers 0 without forwarding, so a key that no override handles reports 0 to the sender.
LRESULT Win::OnCommandKey(KeyCode) { return 0; }
LRESULT Win::OnKeyDown(UINT, LPARAM) { return Forward(); }
LRESULT Win::OnSysKeyDown(UINT, LPARAM) { return Forward(); }
LRESULT Win::OnChar(UINT, LPARAM) { return Forward(); }
LRESULT Win::OnVScroll(int, int, HWND) { return Forward(); }
LRESULT Win::OnHScroll(int, int, HWND) { return Forward(); }
LRESULT Win::OnNotify(int, NMHDR*) { return Forward(); }
LRESULT Win::OnGetMinMaxInfo(MINMAXINFO*) { return Forward(); }
LRESULT Win::OnNcHitTest(int, int) { return Forward(); }
LRESULT Win::OnMouseActivate(WPARAM, LPARAM) { return Forward(); }
// Called by WindowProc on the first move, not for a message of its own, so there is nothing to
// forward.
void Win::OnMouseEnter() {}
LRESULT Win::OnMouseLeave() { return Forward(); }
LRESULT Win::OnMouseHover() { return Forward(); }
LRESULT Win::OnNcActivate(bool) { return Forward(); }
LRESULT Win::OnSizing(UINT, RECT*) { return Forward(); }
LRESULT Win::OnGetDlgCode(WPARAM, LPARAM) { return Forward(); }
LRESULT Win::Reserved52(WPARAM, LPARAM) { return Forward(); }
// Takes lp from its argument but wParam from the stored message, because the handler receives
// wParam only as two split words.
LRESULT Win::OnParentNotify(UINT, UINT, LPARAM lp) { return prevProc ? ::CallWindowProcW(prevProc, hwnd, msg, wParam, lp) : 0; }
LRESULT Win::OnShowWindow(bool, UINT) { return Forward(); }
LRESULT Win::OnContextMenu(HWND, int, int) { return Forward(); }
// Called from SetTransparency and not through the switch, so msg may be unrelated or unset and
// must not be forwarded.
LRESULT Win::OnTransparencyChanged(int) { return 0; }
LRESULT Win::OnEnterIdle(WPARAM, LPARAM) { return Forward(); }
LRESULT Win::OnSetFocus(HWND) { return Forward(); }
LRESULT Win::OnKillFocus(HWND) { return Forward(); }
LRESULT Win::OnDrawItem(int, DRAWITEMSTRUCT*) { return Forward(); }
LRESULT Win::OnNcCalcSize(NCCALCSIZE_PARAMS*) { return Forward(); }
LRESULT Win::OnNcCalcSizeRect(RECT*) { return Forward(); }
// Draws nothing by default. OnPaint ignores the result and completes the paint either way, which
// validates the window and stops further WM_PAINT messages.
LRESULT Win::Paint(HDC, const RECT*, bool) { return 1; }
LRESULT Win::OnDrag(void*) { return 0; }
LRESULT Win::OnTimer(UINT_PTR) { return Forward(); }
LRESULT Win::OnDropFiles(HDROP, int) { return Forward(); }
LRESULT Win::OnCtlColorStatic(HDC, HWND) { return Forward(); }
LRESULT Win::OnCtlColorBtn(HDC, HWND) { return Forward(); }
LRESULT Win::OnCtlColorEdit(HDC, HWND) { return Forward(); }
LRESULT Win::OnQueryEditColors(HWND, LPARAM) { return Forward(); }
LRESULT Win::OnTouch(int, HANDLE) { return Forward(); }
LRESULT Win::OnGetText(int, wchar_t*) { return Forward(); }
LRESULT Win::OnCbInsertString(int, LPARAM) { return Forward(); }
LRESULT Win::OnCbShowDropdown(bool) { return Forward(); }
LRESULT Win::OnImeStartComposition() { return Forward(); }
LRESULT Win::OnImeEndComposition() { return Forward(); }
LRESULT Win::OnImeNotify(WPARAM, LPARAM lp) { return prevProc ? ::CallWindowProcW(prevProc, hwnd, msg, wParam, lp) : 0; }
LRESULT Win::OnImeComposition(WPARAM, LPARAM) { return Forward(); }
LRESULT Win::Reserved79() { return 0; }
LRESULT Win::Reserved80() { return 0; }
LRESULT Win::Reserved81() { return 0; }
LRESULT Win::Reserved82() { return 0; }
LRESULT Win::Reserved83() { return 0; }

int RollupCmd(int icmd)
{
    (void)icmd;
    return 0;
}
