// shellsvc.cpp: the shell's and the toolkit's services the toolbox calls.
#include "toolbox/shellsvc.h"

HWND hwndMainFrame;
HWND hwndMdiClient;
bool fAllowWmIniChange = true;

namespace {
int cServerMsgQueued;   // requests of other programs waiting in the server's queue
int cProgressShown;     // nesting of open progress displays
int dxDpi, dyDpi;       // 0 until read
RECT rcPrimaryWork;     // empty until read
bool fPrimaryWorkRead;
DWORD tickLastScroll;
} // namespace

void NoteServerMsgQueued() { ++cServerMsgQueued; }
void NoteServerMsgTaken()
{
    if (cServerMsgQueued > 0)
        --cServerMsgQueued;
}
bool FServerMsgPending() { return cServerMsgQueued > 0; }

void RcToXywh(const RECT* prc, Xywh* pxywh)
{
    RECT rc = *prc;
    *pxywh = Xywh{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
}

void XywhToRc(const Xywh* pxywh, RECT* prc)
{
    Xywh b = *pxywh;
    *prc = RECT{b.x, b.y, b.x + b.dx, b.y + b.dy};
}

void BeginProgressShown() { ++cProgressShown; }
void EndProgressShown() { --cProgressShown; }
bool FProgressShown() { return cProgressShown > 0; }

// The low bit of the asynchronous key state says "pressed since the last call": reading it
// forgets the press.
void ResetCancelKeys()
{
    ::GetAsyncKeyState(VK_ESCAPE);
    ::GetAsyncKeyState(VK_CANCEL);
}

bool FMouseButtonDown(int flags)
{
    bool fLeft = ::GetAsyncKeyState(VK_LBUTTON) < 0;
    bool fRight = ::GetAsyncKeyState(VK_RBUTTON) < 0;
    if ((flags & 1) && (::GetSystemMetrics(SM_SWAPBUTTON) ? fRight : fLeft))
        return true;
    return (flags & 2) && (fLeft || fRight);
}

void InitScreenDpi()
{
    HDC hdc = ::GetDC(nullptr);
    dxDpi = hdc ? ::GetDeviceCaps(hdc, LOGPIXELSX) : 96;
    dyDpi = hdc ? ::GetDeviceCaps(hdc, LOGPIXELSY) : 96;
    if (hdc)
        ::ReleaseDC(nullptr, hdc);
    if (dxDpi <= 0)
        dxDpi = 96;
    if (dyDpi <= 0)
        dyDpi = 96;
}

int DxScreenDpi()
{
    if (!dxDpi)
        InitScreenDpi();
    return dxDpi;
}

int DyScreenDpi()
{
    if (!dyDpi)
        InitScreenDpi();
    return dyDpi;
}

int ScaleToDpi(int n) { return ::MulDiv(n, DxScreenDpi(), 96); }

void GetPrimaryWorkArea(RECT* prc)
{
    if (!fPrimaryWorkRead) {
        if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rcPrimaryWork, 0))
            rcPrimaryWork = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        fPrimaryWorkRead = true;
    }
    *prc = rcPrimaryWork;
}

HCURSOR HcurToolkitWait() { return ::LoadCursorW(nullptr, IDC_WAIT); }

void SkipNextSmoothScroll() { tickLastScroll = ::GetTickCount() + 1000; }
DWORD TickToolkitLastScroll() { return tickLastScroll; }
