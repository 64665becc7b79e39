// swbench: a source window painting a 1,000,000-line C document (read from a generated file) in an
// 800 x 600 MDI window. One full paint of the window, beside the keystroke to repaint: a character
// typed through the typing engine until the window's update has painted it, at the document's end
// and in its middle, median and worst of 1,000; then the same keystroke as the window receives it
// from the main loop (message 2025: the key map's lookup, the typing engine and the update).
// Milliseconds. Then a drag held just above the window: the lines scrolled in its first second,
// beside the steps of 33 ms that second holds (the pace allows no more). Prints figures; asserts
// nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "benchkeys.h"
#include "commands/cmd.h"
#include "display/stymain.h"
#include "display/swdraw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "doc/doclang.h"
#include "doc/typing.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/keymap.h"
#include "toolbox/keyinp.h"
#include "toolbox/mdi.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int clnDoc = 1000000;
constexpr int cSamples = 1000;
constexpr int cKeysPerLine = 40;

void Report(const char* szWhat, std::vector<double>& v)
{
    std::sort(v.begin(), v.end());
    double med = v.empty() ? 0 : v[v.size() / 2];
    double worst = v.empty() ? 0 : v.back();
    printf("%-36s %9d lines  median %8.2f ms  worst %8.2f ms  (%zu)\n", szWhat, clnDoc, med * 1e3, worst * 1e3, v.size());
}

Doc* PdocWriteC(const char* szPath)
{
    FILE* pf = fopen(szPath, "wb");
    if (!pf)
        return nullptr;
    for (int i = 0; i < clnDoc; ++i) {
        switch (i % 8) {
        case 0: fprintf(pf, "/* block %d */\r\n", i); break;
        case 1: fprintf(pf, "int function%d(int a, const char* s)\r\n", i); break;
        case 2: fprintf(pf, "{\r\n"); break;
        case 3: fprintf(pf, "    if (a < %d && s)\r\n", i); break;
        case 4: fprintf(pf, "        return printf(\"%%s %d\\n\", s);\r\n", i); break;
        case 5: fprintf(pf, "    return a * %d; // done\r\n", i); break;
        case 6: fprintf(pf, "}\r\n"); break;
        default: fprintf(pf, "\r\n"); break;
        }
    }
    fclose(pf);
    return PdocOpen(szPath, -1, false);
}

// Keystrokes at lnFrom and the lines after it, each timed until the window has painted it; with
// fViaKeyMap the key comes as message 2025, as the main loop sends it.
void TimeKeys(Sw* psw, int32_t lnTop, int32_t lnFrom, const char* szWhat, bool fViaKeyMap = false)
{
    CommitTyping();
    psw->lnTop = lnTop;
    SwInvalidate(psw);
    SwUpdate(psw);
    // The typing engine updates the window itself; the second update finds nothing left.
    std::vector<double> v = KeystrokeSeconds(psw, lnFrom, 4, cSamples, cKeysPerLine, [&] {
        if (fViaKeyMap)
            ::SendMessageW(psw->hwnd, msgCommandKey, 'x', 0);
        else
            TypeChar('x');
    });
    Report(szWhat, v);

}

struct DragAboveRun {
    POINT ptDown, ptAbove;
    Sw* psw;
    int32_t lnBefore, lnAt1s;
    DWORD ms;
};

DWORD WINAPI DragAboveThread(void* pv)
{
    auto* pr = static_cast<DragAboveRun*>(pv);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    ::SetCursorPos(pr->ptDown.x, pr->ptDown.y);
    ::Sleep(30);
    in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    ::SendInput(1, &in, sizeof in);
    ::Sleep(50);
    pr->lnBefore = *static_cast<volatile int32_t*>(&pr->psw->lnTop);
    ::SetCursorPos(pr->ptAbove.x, pr->ptAbove.y);
    DWORD t0 = ::GetTickCount();
    ::Sleep(1000);
    pr->lnAt1s = *static_cast<volatile int32_t*>(&pr->psw->lnTop);
    pr->ms = ::GetTickCount() - t0;
    in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(1, &in, sizeof in);
    return 0;
}

void DragAboveOnce(Sw* psw)
{
    SwScrollToLine(psw, 5000, true);
    SwUpdate(psw);
    POINT ptDown = {psw->xText + 20, psw->rcText.top + 5}, ptAbove = {psw->xText + 20, -2};
    ::ClientToScreen(psw->hwnd, &ptDown);
    ::ClientToScreen(psw->hwnd, &ptAbove);
    DragAboveRun run = {ptDown, ptAbove, psw, 0, 0, 0};
    HANDLE h = ::CreateThread(nullptr, 0, DragAboveThread, &run, 0, nullptr);
    if (!h)
        return;
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (::MsgWaitForMultipleObjectsEx(1, &h, 5000, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0)
            break;
    }
    ::CloseHandle(h);
    printf("%-36s %9d lines  in %5lu ms  beside %4lu steps of 33 ms\n", "drag above the window, first second",
           static_cast<int>(run.lnBefore - run.lnAt1s), static_cast<unsigned long>(run.ms),
           static_cast<unsigned long>(run.ms / 33));
}

}  // namespace

int main()
{
    if (!FStartDocBench() || !FCreateBuiltinLangs() || !InitCmdTable())
        return 1;
    InitKeyMaps();
    SetAppRunState(appRunNormal);
    HKEY hkey = HkeyCreateSubkey(HKEY_CURRENT_USER, "Software\\CorlithBench\\Screen");
    if (!FInitUtils(hkey) || !FInitScreen(hkey))
        return 1;
    SetDefaultDocTypes();
    SetCurStyleSheet(StyleSheetNew(), false);
    EditOpts().BounceParens = 0;
    DisplayOpts().MaximizeNewWindows = 0;
    DisplayOpts().fNoCascade = 1;

    HWND hwndFrame = HwndBenchFrame(L"corSwBenchFrame", L"swbench");
    if (!hwndFrame)
        return 1;

    char szDir[256], szPath[300];
    GetTempDir(szDir);
    snprintf(szPath, sizeof szPath, "%s\\swbench-%lu.c", szDir, ::GetCurrentProcessId());
    Doc* pdoc = PdocWriteC(szPath);
    if (!pdoc) {
        printf("cannot open %s\n", szPath);
        return 1;
    }
    DocDetectType(pdoc);
    Sw* psw = SwCreatePlain(pdoc, 0);
    if (!psw)
        return 1;
    if (::IsZoomed(psw->hwnd))
        MdiRestore(psw->hwnd);
    ::MoveWindow(psw->hwnd, 0, 0, 800, 600, TRUE);
    ::UpdateWindow(psw->hwnd);

    std::vector<double> full;
    psw->lnTop = clnDoc / 2;
    for (int i = 0; i < 50; ++i) {
        double t0 = SecondsNow();
        SwInvalidate(psw);
        SwUpdate(psw);
        ::GdiFlush();
        full.push_back(SecondsNow() - t0);
    }
    Report("full paint of the window", full);
    TimeKeys(psw, clnDoc - 30, clnDoc - 25, "keystroke to repaint, at the end");
    TimeKeys(psw, clnDoc / 2, clnDoc / 2 + 5, "keystroke to repaint, in the middle");
    TimeKeys(psw, clnDoc - 30, clnDoc - 25, "key 2025 to repaint, at the end", true);
    TimeKeys(psw, clnDoc / 2, clnDoc / 2 + 5, "key 2025 to repaint, in the middle", true);

    // Scrolling the same window, beside the full paint above.
    SwScrollToLine(psw, 1000, true);
    SwUpdate(psw);
    int32_t crow = std::max<int32_t>(1, psw->crow);
    auto timeSteps = [&](const char* szWhat, int c, auto f) {
        std::vector<double> v;
        for (int i = 0; i < c; ++i) {
            double t0 = SecondsNow();
            f(i);
            ::GdiFlush();
            v.push_back(SecondsNow() - t0);
        }
        Report(szWhat, v);
    };
    timeSteps("page down (SwScrollLines)", 200, [&](int) { SwScrollLines(psw, crow); });
    timeSteps("page up (SwScrollLines)", 200, [&](int) { SwScrollLines(psw, -crow); });
    timeSteps("line down (blit)", 200, [&](int) { SwScrollLines(psw, 1); });
    timeSteps("jump to a far line", 100, [&](int i) { SwScrollToLine(psw, i % 2 ? clnDoc - 1000 - i : 1000 + i, true); });
    timeSteps("horizontal page (SwScrollH)", 200, [&](int i) { SwScrollH(psw, i % 2 ? -96 : 96); });
    timeSteps("scroll bars with ranges", 200, [&](int) { SwUpdateScrollBars(psw, true); });
    DragAboveOnce(psw);

    SwDestroy(psw);
    DocFree(pdoc, false);
    ::DeleteFileA(szPath);
    ::DestroyWindow(hwndFrame);
    return 0;
}
