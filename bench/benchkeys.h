// benchkeys.h: the frame source-window benches open their windows in, and keystrokes into a
// window, each timed until the window has painted it.
#pragma once
#include "benchclock.h"
#include "display/sw.h"
#include "display/swedit.h"
#include "display/swsel.h"
#include "doc/typing.h"
#include "toolbox/mdi.h"
#include "toolbox/shellsvc.h"
#include <windows.h>
#include <vector>

inline LRESULT CALLBACK BenchFrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return FrameDefProc(hwnd, hwndMdiClient, msg, wp, lp);
}

// An 820 x 620 frame with its MDI client, made the program's main frame and shown without
// activation; null when either cannot be made.
inline HWND HwndBenchFrame(const wchar_t* wszClass, const wchar_t* wszTitle)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = BenchFrameProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = wszClass;
    ::RegisterClassW(&wc);
    HWND hwnd = ::CreateWindowExW(0, wszClass, wszTitle, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 820, 620, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    hwndMainFrame = hwnd;
    if (!hwnd || !MdiCreateClient(hwnd, nullptr, -1, 5000))
        return nullptr;
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    return hwnd;
}

// cSamples keys sent by sendKey over the 20 lines from lnFrom, the caret put at ichCaret of the
// next line every cKeysPerLine keys; the seconds from each key until the window has painted it.
template <class F>
std::vector<double> KeystrokeSeconds(Sw* psw, int32_t lnFrom, int ichCaret, int cSamples, int cKeysPerLine, F sendKey)
{
    std::vector<double> v;
    for (int i = 0; i < cSamples; ++i) {
        if (i % cKeysPerLine == 0) {
            CommitTyping();
            int32_t ln = lnFrom + i / cKeysPerLine % 20;
            SwSetSel(psw, ln, ichCaret, ln, ichCaret);
            SwUpdate(psw);
        }
        double t0 = SecondsNow();
        sendKey();
        SwUpdate(psw);
        ::GdiFlush();
        v.push_back(SecondsNow() - t0);
    }
    CommitTyping();
    return v;
}
