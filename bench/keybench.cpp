// keybench: a keystroke in an MDI source window, from message 2025 to the repainted window: the
// key map's lookup, the typing engine and the window update (SwUpdate, then whatever the window
// still has to paint). Beside it in the same run: the typing engine called directly (TypeChar)
// with the same update, and TypeChar alone. A document of 10,000 lines, 2,000 keystrokes spread
// over it, each with its median and worst time in microseconds. Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "commands/cmd.h"
#include "display/sw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "doc/typing.h"
#include "shell/config.h"
#include "shell/keymap.h"
#include "toolbox/keyinp.h"
#include "toolbox/mdi.h"
#include "toolbox/shellsvc.h"
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void Report(const char* szWhat, std::vector<double>& v)
{
    std::sort(v.begin(), v.end());
    double med = v.empty() ? 0 : v[v.size() / 2];
    double worst = v.empty() ? 0 : v.back();
    printf("%-40s median %9.1f us  worst %9.1f us  (%zu)\n", szWhat, med * 1e6, worst * 1e6, v.size());
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return FrameDefProc(hwnd, hwndMdiClient, msg, wp, lp);
}

void Repaint(Sw* psw)
{
    SwUpdate(psw);
    ::UpdateWindow(psw->hwnd);
    ::GdiFlush();
}

}  // namespace

int main()
{
    if (!FStartDocBench() || !InitCmdTable() || !FRegisterSwClass())
        return 1;
    InitKeyMaps();
    EditOpts().BounceParens = 0;
    SetAppRunState(appRunNormal);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"corKeyBenchFrame";
    ::RegisterClassW(&wc);
    hwndMainFrame = ::CreateWindowExW(0, wc.lpszClassName, L"keybench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                      900, 700, nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwndMainFrame || !MdiCreateClient(hwndMainFrame, nullptr, -1, 5000))
        return 1;
    ::ShowWindow(hwndMainFrame, SW_SHOWNOACTIVATE);
    char szDir[256], szPath[300];
    GetTempDir(szDir);
    snprintf(szPath, sizeof szPath, "%s\\keybench-%lu.txt", szDir, ::GetCurrentProcessId());
    Doc* pdoc = PdocWriteBenchLines(szPath, 10000);
    Sw* psw = pdoc ? SwCreatePlain(pdoc, -1) : nullptr;
    if (!psw)
        return 1;
    psw->dxChar = 8;
    HWND hwnd = psw->hwnd;
    std::vector<double> viaKeyMap, viaTypeChar, typeCharAlone;
    const int cSamples = 2000;
    for (int i = 0; i < cSamples; ++i) {
        int32_t ln = static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % pdoc->cln);
        CommitTyping();
        SwSetSel(psw, ln, 10, ln, 10);
        double t0 = SecondsNow();
        ::SendMessageW(hwnd, msgCommandKey, 'x', 0);
        Repaint(psw);
        double t1 = SecondsNow();
        TypeChar('y');
        Repaint(psw);
        double t2 = SecondsNow();
        TypeChar('z');
        double t3 = SecondsNow();
        viaKeyMap.push_back(t1 - t0);
        viaTypeChar.push_back(t2 - t1);
        typeCharAlone.push_back(t3 - t2);
    }
    CommitTyping();
    Report("keystroke 2025 to repaint", viaKeyMap);
    Report("TypeChar to repaint", viaTypeChar);
    Report("TypeChar alone", typeCharAlone);
    SwDestroy(psw);
    DocFree(pdoc, false);
    ::DeleteFileA(szPath);
    ::DestroyWindow(hwndMainFrame);
    return 0;
}
