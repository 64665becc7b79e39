// trackbar.cpp: the wrapped trackbar and its self-closing pop-up.
#include "toolbox/trackbar.h"
#include "toolbox/shellsvc.h"
#include <commctrl.h>
#include <new>

namespace {
UINT msTimeout;   // test seam; 0 is the default
UINT MsTimeout() { return msTimeout ? msTimeout : 5000; }

// The thumb may be held with either main button swapped in: the primary one is what drags it.
bool FThumbHeld() { return (::GetAsyncKeyState(::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) & 0x8000) != 0; }
} // namespace

void SetTrackBarTimeoutForTest(UINT ms) { msTimeout = ms; }

void TrackBarControl::SetPos(int value) { ::SendMessageW(hwnd, TBM_SETPOS, TRUE, value); }
int TrackBarControl::GetPos() { return (int)::SendMessageW(hwnd, TBM_GETPOS, 0, 0); }

TrackBarControl* TrackBarCreate(const RECT* prc, HWND hwndParent, int minimum, int maximum)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    RECT rc = prc ? *prc : RECT{0, 0, 1, 1};
    HWND h = ::CreateWindowExW(0, TRACKBAR_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBS_AUTOTICKS,
                               rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, hwndParent, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    if (!h)
        return nullptr;
    auto ptb = new (std::nothrow) TrackBarControl;
    if (!ptb || !ptb->Attach(h, nullptr)) {
        delete ptb;
        ::DestroyWindow(h);
        return nullptr;
    }
    // Each end as a whole int: the packed form holds only 16 bits of each.
    ::SendMessageW(h, TBM_SETRANGEMIN, FALSE, minimum);
    ::SendMessageW(h, TBM_SETRANGEMAX, TRUE, maximum);
    int freq = (maximum - minimum) / 10;
    ::SendMessageW(h, TBM_SETTICFREQ, freq < 1 ? 1 : freq, 0);
    return ptb;
}

LRESULT TrackBarPopup::OnHScroll(int code, int pos, HWND hwndBar)
{
    (void)hwndBar;
    if (code > 8 || code == TB_THUMBPOSITION || !ptrack)
        return 0;
    value = ptrack->GetPos();
    if (code == TB_ENDTRACK)
        return 0;
    if (pfnCallback)
        pfnCallback(code, code == TB_THUMBTRACK ? pos : value, hwndCaller);
    return 0;
}

TrackBarPopup* TrackBarPopupCreate(const RECT* prcScreen, Win* pwinOwner, int minimum, int maximum)
{
    RECT rcIn, rc = *prcScreen;
    if (pwinOwner && pwinOwner->hwnd)
        ::GetWindowRect(pwinOwner->hwnd, &rcIn);
    else
        GetPrimaryWorkArea(&rcIn);
    // Right and bottom first, so that a pop-up wider than the owner keeps its left edge inside.
    if (rc.right > rcIn.right)
        ::OffsetRect(&rc, rcIn.right - rc.right, 0);
    if (rc.bottom > rcIn.bottom)
        ::OffsetRect(&rc, 0, rcIn.bottom - rc.bottom);
    if (rc.left < rcIn.left)
        ::OffsetRect(&rc, rcIn.left - rc.left, 0);
    if (rc.top < rcIn.top)
        ::OffsetRect(&rc, 0, rcIn.top - rc.top);
    HWND h = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_BORDER, rc.left, rc.top, rc.right - rc.left,
                               rc.bottom - rc.top, pwinOwner ? pwinOwner->hwnd : nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    if (!h)
        return nullptr;
    auto ppop = new (std::nothrow) TrackBarPopup;
    if (!ppop) {
        ::DestroyWindow(h);
        return nullptr;
    }
    if (!ppop->Attach(h, nullptr)) {
        delete ppop;
        ::DestroyWindow(h);
        return nullptr;
    }
    RECT rcClient;
    ::GetClientRect(h, &rcClient);
    ppop->ptrack = TrackBarCreate(&rcClient, h, minimum, maximum);
    if (!ppop->ptrack) {
        ::DestroyWindow(h);   // the object goes with its window
        return nullptr;
    }
    ::SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return ppop;
}

int TrackBarPopup::RunModal(int* pvalue, TrackBarCallback pfn, HWND hwndCallerIn)
{
    pfnCallback = pfn;
    hwndCaller = hwndCallerIn;
    HWND hwndPopup = hwnd;
    ::SetTimer(hwndPopup, idTimerTrackBarPopup, MsTimeout(), nullptr);
    int result = 0;
    bool fDone = false;
    // After the window is gone the object is too: only hwndPopup is used to test for it.
    while (!fDone && ::IsWindow(hwndPopup)) {
        MSG m;
        BOOL r = ::GetMessageW(&m, nullptr, 0, 0);
        if (r == 0 || r == -1) {
            // The quit belongs to the loop outside: it is passed on and this one cancels.
            if (r == 0)
                ::PostQuitMessage((int)m.wParam);
            break;
        }
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            ::SetTimer(hwndPopup, idTimerTrackBarPopup, MsTimeout(), nullptr);
            if (m.wParam == VK_ESCAPE)
                break;
        } else if (m.message == WM_TIMER && m.hwnd == hwndPopup && m.wParam == idTimerTrackBarPopup) {
            if (!FThumbHeld())
                break;
            continue;
        } else if (m.message == WM_LBUTTONDOWN || m.message == WM_NCLBUTTONDOWN) {
            ::SetTimer(hwndPopup, idTimerTrackBarPopup, MsTimeout(), nullptr);
            POINT pt;
            ::GetCursorPos(&pt);
            RECT rc;
            ::GetClientRect(hwndPopup, &rc);
            ::MapWindowPoints(hwndPopup, nullptr, (POINT*)&rc, 2);
            if (!::PtInRect(&rc, pt)) {
                *pvalue = value;
                result = 1;
                fDone = true;
                continue;
            }
        }
        if (::IsDialogMessageW(hwndPopup, &m))
            continue;
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
    if (::IsWindow(hwndPopup)) {
        ::KillTimer(hwndPopup, idTimerTrackBarPopup);
        ::DestroyWindow(hwndPopup);
    }
    return result;
}
