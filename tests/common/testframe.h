// testframe.h: the frame and MDI client that the source-window tests open their windows in, and
// taking down what it held.
#pragma once
#include <windows.h>
#include "display/sw.h"
#include "display/swmdi.h"
#include "toolbox/mdi.h"
#include "toolbox/shellsvc.h"

inline LRESULT CALLBACK TestFrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return FrameDefProc(hwnd, hwndMdiClient, msg, wp, lp);
}

// A frame (by default an 820 x 620 popup) with its MDI client, made the program's main frame and
// shown (in the foreground with fActivate); null when the frame or its client cannot be made.
inline HWND CreateTestMdiFrame(const wchar_t* wszClass, bool fActivate, DWORD style = WS_POPUP | WS_CLIPCHILDREN,
                               int cx = 820, int cy = 620)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = TestFrameProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = wszClass;
    ::RegisterClassW(&wc);
    HWND hwnd = ::CreateWindowExW(0, wszClass, L"frame", style, 0, 0, cx, cy, nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwnd)
        return nullptr;
    hwndMainFrame = hwnd;
    if (!MdiCreateClient(hwnd, nullptr, -1, 5000))
        return nullptr;
    ::ShowWindow(hwnd, fActivate ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (fActivate)
        ::SetForegroundWindow(hwnd);
    return hwnd;
}

// Every source window: one with a window through the MDI client, one without freed.
inline void CloseAllSourceWindows()
{
    while (Sw* psw = PswFirst()) {
        if (psw->hwnd)
            SwDestroy(psw);
        else
            SwFree(psw);
    }
    SetSwForegroundForTest(-1);
}

// The frame with its MDI client, and the Window menu made for it.
inline void DestroyMdiTestFrame(HWND hwndFrame)
{
    ::DestroyWindow(hwndFrame);
    hwndMainFrame = hwndMdiClient = nullptr;
    MdiDestroyWindowMenu();
}
