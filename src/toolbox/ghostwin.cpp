// ghostwin.cpp: the animation ghost.
#include "toolbox/ghostwin.h"
#include "toolbox/bmp.h"
#include "toolbox/shellsvc.h"
#include <new>

namespace {
// Makes the pop-up and paints it: GhostWinNew registers the window class on first use, and Paint
// stretches the bitmap last passed to SetBitmap over the client area, or fills it grey when no
// bitmap size can be read.
bool fGhostClassRegistered;
} // namespace

GhostWin* GhostWinNew()
{
    // The flag takes the result of the registration, so a failed one is tried again for the next
    // ghost.
    if (!fGhostClassRegistered)
        fGhostClassRegistered = FRegisterWinClass(L"cor_ghostwin", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_SAVEBITS,
                                                  nullptr, nullptr, nullptr, 0);
    auto pghost = new (std::nothrow) GhostWin;
    if (!pghost)
        return nullptr;
    RECT rc = {0, 0, 1, 1};
    if (!pghost->CreateRc(L"cor_ghostwin", "", &rc, WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_NOACTIVATE,
                          hwndMainFrame)) {
        pghost->DeleteSelf(1);
        return nullptr;
    }
    pghost->SetTransparency(70);
    return pghost;
}

LRESULT GhostWin::Paint(HDC hdc, const RECT*, bool)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    int cx, cy;
    if (!FGetBitmapSize(hbmp_, &cx, &cy)) {
        HBRUSH hbr = ::CreateSolidBrush(RGB(192, 192, 192));
        if (hbr) {
            ::FillRect(hdc, &rc, hbr);
            ::DeleteObject(hbr);
        }
        return 1;
    }
    HDC hdcMem = ::CreateCompatibleDC(hdc);
    if (!hdcMem)
        return 1;
    // COLORONCOLOR drops surplus rows and columns instead of blending them. The old object goes
    // back in before the DC is deleted, so that the bitmap, which belongs to the caller, is no
    // longer selected anywhere.
    HGDIOBJ hOld = ::SelectObject(hdcMem, hbmp_);
    ::SetStretchBltMode(hdc, COLORONCOLOR);
    ::StretchBlt(hdc, 0, 0, rc.right, rc.bottom, hdcMem, 0, 0, cx, cy, SRCCOPY);
    ::SelectObject(hdcMem, hOld);
    ::DeleteDC(hdcMem);
    return 1;
}
