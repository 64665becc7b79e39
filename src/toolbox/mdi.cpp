// mdi.cpp: the MDI client, its children and the frame's default procedures.
#include "toolbox/mdi.h"
#include <cstdlib>
#include <cstring>
#include "toolbox/cmdsvc.h"
#include "toolbox/draw.h"
#include "toolbox/menu.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"

namespace {
// Creates the frame's MDI client, paints its shaded background and text, and wraps the MDI
// messages that open, activate and arrange children. MdiCreateClient comes first: it sets
// hwndMdiClient, without which the wrappers do nothing, and procClientSys, which gets the messages
// MdiClientProc does not finish. The background setters change the state below and invalidate the
// client, and PaintClient reads that state when it next paints. FrameDefProc and MdiChildDefProc
// take a few messages themselves and leave the rest to the system's default procedures.
WNDPROC procClientSys;
HMENU hmenuWindow;
// Set when the window menu came from CreatePopupMenu; a submenu of the frame's menu belongs to
// that menu and is not destroyed here.
bool fWindowMenuOwned;
COLORREF rgbBack = RGB(128, 128, 128);
// A heap copy, freed when the next text replaces it; null for no text.
char* szBackText;
bool fBackTextShown = true;
// Made at the first draw that has a text, then kept for later paints.
HFONT hfontBack;

// Averages channel by channel, rounding down: 230 and 128 give 179.
COLORREF Mean(COLORREF a, COLORREF b)
{
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
}

void DrawBackText(HDC hdc, const RECT& rc)
{
    if (!szBackText || !szBackText[0] || !fBackTextShown)
        return;
    if (!hfontBack) {
        int dpi = screenInfo.dpiY ? screenInfo.dpiY : 96;
        // The negative height asks for a character height instead of a cell height: 18 points at
        // 96 dpi is -24.
        hfontBack = ::CreateFontW(-MulDiv(18, dpi, 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Verdana");
    }
    HGDIOBJ hfontOld = ::SelectObject(hdc, hfontBack);
    SIZE size = {};
    GetTextExtentUtf8(hdc, szBackText, (int)strlen(szBackText), &size);
    int x = (rc.left + rc.right - size.cx) / 2;
    // Centres the text on the quarter line, where the gradient is lightest: in a client 800 high,
    // a text 30 high starts at 200 - 15 = 185.
    int y = rc.top + (rc.bottom - rc.top) / 4 - size.cy / 2;
    COLORREF rgbOld = ::SetTextColor(hdc, rgbBack);
    DrawEtchedText(hdc, x, y, szBackText, true);
    ::SetTextColor(hdc, rgbOld);
    ::SelectObject(hdc, hfontOld);
}

void PaintClient(HWND hwnd, HDC hdc)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    if (FCanUseGradients()) {
        COLORREF rgbPeak = RgbMdiGradientPeak(rgbBack);
        int yQuarter = rc.top + (rc.bottom - rc.top) / 4;
        // The fade is four inches high whatever the client's height: 384 pixels at 96 dpi.
        int dyFade = 4 * (screenInfo.dpiY ? screenInfo.dpiY : 96);
        RECT rcTop = {rc.left, rc.top, rc.right, yQuarter};
        if (yQuarter > rc.top)
            GradientFillV(hdc, &rcTop, rgbBack, rgbPeak);
        RECT rcFade = {rc.left, yQuarter, rc.right, yQuarter + dyFade};
        GradientFillV(hdc, &rcFade, rgbPeak, rgbBack);
        // A client 800 high lightens down to 200, fades back until 584 and is flat from there. In
        // a low client the fade already passes the bottom and no flat part is left.
        if (rcFade.bottom < rc.bottom) {
            RECT rcRest = {rc.left, rcFade.bottom, rc.right, rc.bottom};
            FillRectColor(hdc, &rcRest, rgbBack);
        }
    } else {
        FillRectColor(hdc, &rc, rgbBack);
    }
    DrawBackText(hdc, rc);
}

LRESULT CALLBACK MdiClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // The gradient's lines and the text's place follow the client's size, so a partial repaint
    // would leave old bands; the message still goes on to the system's procedure.
    case WM_SIZE:
        ::InvalidateRect(hwnd, nullptr, FALSE);
        ::SendMessageW(hwnd, WM_MDIICONARRANGE, 0, 0);
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(hwnd, &ps);
        PaintClient(hwnd, hdc);
        ::EndPaint(hwnd, &ps);
        // Ends here, because EndPaint has already validated the region and the system's procedure
        // would paint again.
        return 1;
    }
    case WM_PRINTCLIENT:
        PaintClient(hwnd, (HDC)wParam);
        return 1;
    case WM_ERASEBKGND:
        // PaintClient covers the whole area when it draws gradients, so erasing first would only
        // flicker.
        if (FCanUseGradients())
            return 1;
        break;
    }
    return ::CallWindowProcW(procClientSys, hwnd, msg, wParam, lParam);
}

// Answers 0 without a client, which makes the wrappers harmless no-ops and MdiGetActive null
// before the client exists.
LRESULT ClientSend(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return hwndMdiClient ? ::SendMessageW(hwndMdiClient, msg, wParam, lParam) : 0;
}

bool FExtraButtonMsg(UINT msg)
{
    return (msg >= WM_XBUTTONDOWN && msg <= WM_XBUTTONDBLCLK) || (msg >= WM_NCXBUTTONDOWN && msg <= WM_NCXBUTTONDBLCLK);
}
} // namespace

COLORREF RgbMdiGradientPeak(COLORREF rgb)
{
    const COLORREF rgbLight = RGB(0xE6, 0xE6, 0xE6);
    // Mixes three parts of the light grey with one of the given colour: a channel of 128 becomes
    // 179, then 204.
    return Mean(rgbLight, Mean(rgbLight, rgb));
}

bool MdiCreateClient(HWND hwndFrame, const RECT* prc, int posWindowMenu, UINT idFirstChild)
{
    // A position of 0 or more takes that submenu of the frame's bar, or null if there is none. A
    // negative one makes a pop-up on the first call and reuses it afterwards.
    if (posWindowMenu >= 0) {
        HMENU hmenuBar = ::GetMenu(hwndFrame);
        hmenuWindow = hmenuBar ? ::GetSubMenu(hmenuBar, posWindowMenu) : nullptr;
    } else if (!hmenuWindow) {
        hmenuWindow = ::CreatePopupMenu();
        fWindowMenuOwned = true;
    }
    // The system lists the open children in this menu and numbers them upwards from idFirstChild.
    CLIENTCREATESTRUCT ccs = {hmenuWindow, idFirstChild};
    RECT rc = prc ? *prc : RECT{0, 0, 0, 0};
    if (!prc)
        ::GetClientRect(hwndFrame, &rc);
    HWND hwnd = ::CreateWindowExW(0, L"MDICLIENT", nullptr,
                                  WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL,
                                  rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, hwndFrame, nullptr,
                                  ::GetModuleHandleW(nullptr), &ccs);
    if (!hwnd)
        return false;
    hwndMdiClient = hwnd;
    // Replaced after creation, so the system's procedure has handled the creation messages by
    // itself, and before ShowWindow, so the first paint is already ours.
    procClientSys = (WNDPROC)::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)MdiClientProc);
    ::ShowWindow(hwnd, SW_SHOW);
    return true;
}

HWND MdiCreateChild(const wchar_t* wszClass, const char* szTitle, LPARAM lParam, DWORD style, const RECT* prc)
{
    if (!hwndMdiClient)
        return nullptr;
    // A child opened over a maximised one is maximised too, unless the caller asks for it
    // minimised.
    if (!(style & WS_MINIMIZE) && FMdiActiveMaximized())
        style |= WS_MAXIMIZE;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, cx = CW_USEDEFAULT, cy = CW_USEDEFAULT;
    if (prc) {
        x = prc->left;
        y = prc->top;
        cx = prc->right - prc->left;
        cy = prc->bottom - prc->top;
    }
    WszArg wszTitle(szTitle ? szTitle : "");
    HWND hwnd = ::CreateMDIWindowW(wszClass, wszTitle.Wsz(), style, x, y, cx, cy, hwndMdiClient,
                                   ::GetModuleHandleW(nullptr), lParam);
    if (!hwnd)
        return nullptr;
    MdiActivate(hwnd);
    ::SetFocus(hwnd);
    return hwnd;
}

void MdiActivate(HWND hwndChild)
{
    if (!hwndMdiClient || !hwndChild)
        return;
    HWND hwndActive = MdiGetActive();
    // The client has nothing to switch here, so the child gets the message directly, as both the
    // old and the new window, and its activation code still runs.
    if (hwndActive == hwndChild) {
        ::SendMessageW(hwndChild, WM_MDIACTIVATE, (WPARAM)hwndChild, (LPARAM)hwndChild);
    } else if (FMdiActiveMaximized()) {
        // Hidden during the switch, so that the maximised children do not flicker.
        ::SendMessageW(hwndMdiClient, WM_SETREDRAW, FALSE, 0);
        // What changes while redrawing is off is not painted, hence the full redraw of client and
        // children once it is on again.
        ClientSend(WM_MDIACTIVATE, (WPARAM)hwndChild);
        ::SendMessageW(hwndMdiClient, WM_SETREDRAW, TRUE, 0);
        ::RedrawWindow(hwndMdiClient, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
    } else {
        ClientSend(WM_MDIACTIVATE, (WPARAM)hwndChild);
    }
    if (!::IsZoomed(hwndChild))
        ShowWindowByState(hwndChild, 0);
}

HWND MdiGetActive() { return (HWND)ClientSend(WM_MDIGETACTIVE); }

bool FMdiActiveMaximized()
{
    BOOL fMax = FALSE;
    // WM_MDIGETACTIVE returns the child and writes its maximised state through lParam; without a
    // child the answer is false.
    HWND hwnd = hwndMdiClient ? (HWND)ClientSend(WM_MDIGETACTIVE, 0, (LPARAM)&fMax) : nullptr;
    return hwnd && fMax;
}

void MdiDestroy(HWND hwndChild) { ClientSend(WM_MDIDESTROY, (WPARAM)hwndChild); }
void MdiMaximize(HWND hwndChild) { ClientSend(WM_MDIMAXIMIZE, (WPARAM)hwndChild); }
void MdiRestore(HWND hwndChild) { ClientSend(WM_MDIRESTORE, (WPARAM)hwndChild); }
void MinimizeWindow(HWND hwnd) { ::ShowWindow(hwnd, SW_MINIMIZE); }
void MdiCascade() { ClientSend(WM_MDICASCADE); }
void MdiTile(bool fVertical) { ClientSend(WM_MDITILE, fVertical ? MDITILE_VERTICAL : MDITILE_HORIZONTAL); }
void MdiSetMenu(HMENU hmenuFrame, HMENU hmenuWin) { ClientSend(WM_MDISETMENU, (WPARAM)hmenuFrame, (LPARAM)hmenuWin); }
void MdiHideClient() { if (hwndMdiClient) ::ShowWindow(hwndMdiClient, SW_HIDE); }
void MdiShowClient() { if (hwndMdiClient) ::ShowWindow(hwndMdiClient, SW_SHOW); }
HMENU HmenuMdiWindow() { return hmenuWindow; }

void MdiDestroyWindowMenu()
{
    // Clearing both handle and flag lets a later MdiCreateClient with a negative position make a
    // new menu.
    if (fWindowMenuOwned && hmenuWindow)
        ::DestroyMenu(hmenuWindow);
    if (fWindowMenuOwned)
        hmenuWindow = nullptr;
    fWindowMenuOwned = false;
}

void MdiSetBackColor(COLORREF rgb)
{
    rgbBack = rgb;
    if (hwndMdiClient)
        ::InvalidateRect(hwndMdiClient, nullptr, TRUE);
}

void MdiSetBackgroundText(const char* sz)
{
    // Null removes the text. UpdateWindow paints the change at once instead of waiting for the
    // message loop.
    free(szBackText);
    szBackText = sz ? strdup(sz) : nullptr;
    if (hwndMdiClient) {
        ::InvalidateRect(hwndMdiClient, nullptr, TRUE);
        ::UpdateWindow(hwndMdiClient);
    }
}

void MdiShowBackgroundText(bool fShow)
{
    fBackTextShown = fShow;
    if (hwndMdiClient)
        ::InvalidateRect(hwndMdiClient, nullptr, TRUE);
}

void SetWindowTitle(HWND hwnd, const char* szTitle) { SetWindowTextUtf8(hwnd, szTitle ? szTitle : ""); }

LRESULT FrameDefProc(HWND hwndFrame, HWND hwndClient, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (FWinNT351() && msg == WM_RBUTTONUP)
        ::SendMessageW(hwndFrame, WM_CONTEXTMENU, (WPARAM)hwndFrame, lParam);
    // Stops the extra mouse buttons here; the default procedure would turn their release into
    // WM_APPCOMMAND.
    if (FExtraButtonMsg(msg))
        return 1;
    if (msg == msgPrivateDrag)
        return 0;
    if (msg == WM_SETCURSOR && CommandSource()->FContextHelpMode()) {
        SetHelpCursor();
        return 1;
    }
    UINT msgRoll = MsgWheelRoll();
    // The test for 0 keeps an absent roll message from matching WM_NULL.
    if (msgRoll && msg == msgRoll && FWheelByMessage()) {
        HWND hwndFocus = ::GetFocus();
        // The roll message carries the distance in wParam, WM_MOUSEWHEEL in its high word: -120
        // goes there as 0xFF88, with no key flags below it. A focus outside the frame gets
        // nothing.
        if (hwndFocus && (hwndFocus == hwndFrame || ::IsChild(hwndFrame, hwndFocus)))
            return ::SendMessageW(hwndFocus, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)wParam), lParam);
    }
    return ::DefFrameProcW(hwndFrame, hwndClient, msg, wParam, lParam);
}

LRESULT MdiChildDefProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (FWinNT351() && msg == WM_RBUTTONUP)
        ::SendMessageW(hwnd, WM_CONTEXTMENU, (WPARAM)hwnd, lParam);
    if (FExtraButtonMsg(msg))
        return 1;
    // Shows the item's description, then lets the default procedure see the message as well.
    if (msg == WM_MENUSELECT)
        MenuSelectStatus((UINT)wParam, (HMENU)lParam);
    return ::DefMDIChildProcW(hwnd, msg, wParam, lParam);
}
