// testframe.h: the frame and MDI client that the source-window tests open their windows in.
#pragma once
#include <windows.h>
#include "toolbox/mdi.h"
#include "toolbox/shellsvc.h"

inline LRESULT CALLBACK TestFrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return FrameDefProc(hwnd, hwndMdiClient, msg, wp, lp);
}

// An 820 x 620 frame with its MDI client, made the program's main frame and shown (in the
// foreground with fActivate); null when the frame or its client cannot be made.
inline HWND CreateTestMdiFrame(const wchar_t* wszClass, bool fActivate)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = TestFrameProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = wszClass;
    ::RegisterClassW(&wc);
    HWND hwnd = ::CreateWindowExW(0, wszClass, L"frame", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 820, 620, nullptr,
                                  nullptr, wc.hInstance, nullptr);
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
