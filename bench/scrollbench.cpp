// scrollbench: scrolling a source window of the 1,000,000-line document on screen: a page down
// and a page up (SwScrollLines by the rows shown), a jump to a far line (SwScrollToLine), a page
// to the right and back (SwScrollH), each beside the same window's full paint in the same run;
// medians and worst times in microseconds, and the scroll bars' update. Prints figures; asserts
// nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "display/stymain.h"
#include "display/sw.h"
#include "display/swdraw.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "shell/applyopts.h"
#include "shell/dta.h"
#include "toolbox/mdi.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Passes every message on and reads hwndMdiClient afresh each time, since CreateWindowExW already
// sends messages here before MdiCreateClient has run.
LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return FrameDefProc(hwnd, hwndMdiClient, msg, wp, lp);
}

// Sorts the caller's vector in place, so the order of the samples is lost. With 200 samples the
// median is v[100], the upper of the two middle values; an empty vector prints zeros.
void Report(const char* szWhat, std::vector<double>& v)
{
    std::sort(v.begin(), v.end());
    double med = v.empty() ? 0 : v[v.size() / 2];
    double worst = v.empty() ? 0 : v.back();
    printf("%-34s median %10.1f us  worst %10.1f us  (%zu)\n", szWhat, med * 1e6, worst * 1e6, v.size());
}

template <class F> std::vector<double> Time(int c, F f)
{
    std::vector<double> v;
    for (int i = 0; i < c; ++i) {
        double t0 = SecondsNow();
        f(i);
        // The elapsed time is computed before push_back runs, so growth of the vector is not
        // counted in the sample.
        v.push_back(SecondsNow() - t0);
    }
    return v;
}

}  // namespace

int main()
{
    if (!FStartDocBench())
        return 1;
    HKEY hkey = HkeyCreateSubkey(HKEY_CURRENT_USER, "Software\\CorlithBench\\Screen");
    if (!hkey || !FInitUtils(hkey) || !FInitScreen(hkey) || !FCreateBuiltinLangs())
        return 1;
    SetDefaultDocTypes();
    if (!PCurStyleSheet())
        SetCurStyleSheet(StyleSheetNew(), false);
    DisplayOpts().fNoCascade = 1;
    DisplayOpts().MaximizeNewWindows = 0;
    DisplayOpts().SmoothScrolling = 0;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"corScrollBenchFrame";
    ::RegisterClassW(&wc);
    HWND hwndFrame = ::CreateWindowExW(0, wc.lpszClassName, L"scrollbench", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 820,
                                       620, nullptr, nullptr, wc.hInstance, nullptr);
    hwndMainFrame = hwndFrame;
    if (!hwndFrame || !MdiCreateClient(hwndFrame, nullptr, -1, 5000))
        return 1;
    ::ShowWindow(hwndFrame, SW_SHOW);
    SetSwForegroundForTest(1);
    char szDir[256], szPath[300];
    GetTempDir(szDir);
    // The process id in the name keeps two runs at once from writing the same file.
    snprintf(szPath, sizeof szPath, "%s\\scrollbench-%lu.c", szDir, ::GetCurrentProcessId());
    const int cln = 1000000;
    Doc* pdoc = PdocWriteBenchLines(szPath, cln);
    if (!pdoc)
        return 1;
    Sw* psw = SwCreatePlain(pdoc, 0);
    if (!psw)
        return 1;
    // A maximized window is restored first, so that the 800 x 600 set below applies to its normal
    // state.
    if (::IsZoomed(psw->hwnd))
        MdiRestore(psw->hwnd);
    ::MoveWindow(psw->hwnd, 0, 0, 800, 600, TRUE);
    ::UpdateWindow(psw->hwnd);
    SwUpdate(psw);
    printf("%d lines, %d rows shown\n", pdoc->cln, psw->crow);
    const int c = 200;
    auto full = Time(c, [&](int) {
        // Invalidating inside the timed step gives every SwUpdate the whole window to paint.
        SwInvalidate(psw);
        SwUpdate(psw);
    });
    Report("full paint", full);
    // At least one row, so that the page steps below never become scrolls by zero lines.
    int32_t crow = std::max<int32_t>(1, psw->crow);
    auto down = Time(c, [&](int) { SwScrollLines(psw, crow); });
    Report("page down (SwScrollLines)", down);
    // Needs the page-down run before it: with 40 rows shown, that run moves up to 8,000 lines
    // down, and these 200 calls go back over them.
    auto up = Time(c, [&](int) { SwScrollLines(psw, -crow); });
    Report("page up (SwScrollLines)", up);
    auto line = Time(c, [&](int) { SwScrollLines(psw, 1); });
    Report("line down (blit)", line);
    auto jump = Time(c, [&](int i) { SwScrollToLine(psw, i % 2 ? 900000 - i : 1000 + i, true); });
    Report("jump to a far line", jump);
    // Right on even steps and back on odd ones; as c is even, the moves cancel out.
    auto right = Time(c, [&](int i) { SwScrollH(psw, i % 2 ? -96 : 96); });
    Report("horizontal page (SwScrollH)", right);
    auto bars = Time(c, [&](int) { SwUpdateScrollBars(psw, true); });
    Report("scroll bars with ranges", bars);
    // The window goes before the document it shows, and the document before its file is deleted.
    SwDestroy(psw);
    DocFree(pdoc, false);
    ::DeleteFileA(szPath);
    ::DestroyWindow(hwndFrame);
    return 0;
}
