// winlistbench: 500 source windows open in an MDI frame with the Window List shown and the window
// tabs strip. After each of 200 activations of a window picked at random: the Window List's
// rebuild (its rows and the list reloaded, the active row selected) and the tabs' rebuild (by
// most recent use and by tab name, painted), beside enumerating the same 500 windows with their
// captions through the system (the MDI client's children and their texts) in the same run.
// The list and the strip are painted inside the measured span. The source windows' own repaint
// after each activation is dropped unmeasured: Wine repaints every overlapping MDI child on each
// activation, which at 500 windows takes seconds and is no part of either rebuild.
// Median and worst in milliseconds; goal: each rebuild at most three times the enumeration.
// Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "commands/cmd.h"
#include "desk/desk.h"
#include "desk/desklay.h"
#include "desk/winpal.h"
#include "desk/wintabpal.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "shell/applyopts.h"
#include "shell/keymap.h"
#include "shell/main.h"
#include "toolbox/mdi.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

int cWindows = 500;   // a first argument gives another count
constexpr int cSamples = 200;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return FrameDefProc(hwnd, hwndMdiClient, msg, wp, lp);
}

// Every waiting message handled, except that the source windows' paints are dropped (see above).
void Pump()
{
    MSG msg;
    for (int round = 0; round < 3; ++round) {
        if (hwndMdiClient)
            ::RedrawWindow(hwndMdiClient, nullptr, nullptr, RDW_VALIDATE | RDW_NOERASE | RDW_ALLCHILDREN);
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

struct Stats {
    double med, worst;
};
Stats StatsOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2] * 1e3, v.back() * 1e3};
}

void Row(const char* szName, const Stats& s, const Stats& base)
{
    printf("%-48s median %8.3f ms  worst %8.3f ms  %6.2fx the enumeration\n", szName, s.med, s.worst,
           base.med > 0 ? s.med / base.med : 0.0);
}

// The system's own walk: every MDI child of the client and its caption.
int CEnumerateWithCaptions()
{
    int c = 0;
    for (HWND h = ::GetWindow(hwndMdiClient, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        wchar_t wsz[300];
        if (::GetWindowTextW(h, wsz, 300) >= 0)
            ++c;
    }
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        cWindows = std::max(1, atoi(argv[1]));
    if (!FStartDocBench()) {
        printf("no document layers\n");
        return 1;
    }
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    FInitUtils(nullptr);
    if (!FInitScreen(nullptr) || !InitCmdTable()) {
        printf("no screen\n");
        return 1;
    }
    InitKeyMaps();
    DisplayOpts().fNoCascade = 1;
    DisplayOpts().MaximizeNewWindows = 0;
    SetSwForegroundForTest(1);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"winlistbench_frame";
    ::RegisterClassW(&wc);
    HWND hwndFrame = ::CreateWindowExW(0, L"winlistbench_frame", L"winlistbench", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                       0, 0, 1200, 900, nullptr, nullptr, nullptr, nullptr);
    hwndMainFrame = hwndFrame;
    if (!hwndFrame || !MdiCreateClient(hwndFrame, nullptr, -1, 5000) || !FInitDeskMgr(hwndFrame, hwndMdiClient)) {
        printf("no frame\n");
        return 1;
    }
    std::vector<Sw*> windows;
    double tStart = SecondsNow();
    for (int i = 0; i < cWindows; ++i) {
        Doc* pdoc = PdocNew(nullptr);
        char szPath[64];
        snprintf(szPath, sizeof szPath, "C:\\bench\\dir%02d\\file_%03d.c", i % 17, (i * 7919) % cWindows);
        if (!pdoc || !FDocSetPath(pdoc, szPath)) {
            printf("no document\n");
            return 1;
        }
        Sw* psw = SwCreatePlain(pdoc, -1);
        if (!psw) {
            printf("no window %d\n", i);
            return 1;
        }
        windows.push_back(psw);
        if (i % 50 == 0)
            Pump();
    }
    Pump();
    double tMade = SecondsNow();
    if (WinPalCmd(636) != 0 || !WinPal::Get()) {
        printf("no window list\n");
        return 1;
    }
    WinTabs::SetVisible(true);
    if (!WinTabs::Get()) {
        printf("no window tabs\n");
        return 1;
    }
    Pump();
    WinPal* ppal = WinPal::Get();
    printf("%d source windows made in %.1f s; %zu rows in the Window List\n", cWindows, tMade - tStart, ppal->rows.size());

    std::mt19937 rng(89);
    std::vector<double> vEnum, vList, vTabsUsage, vTabsName;
    int cSeen = 0;
    for (int k = 0; k < cSamples; ++k) {
        Sw* psw = windows[rng() % windows.size()];
        SwActivate(psw);
        Pump();
        double t0 = SecondsNow();
        cSeen += CEnumerateWithCaptions();
        double t1 = SecondsNow();
        ppal->BuildRows();
        if (ppal->plbw && ppal->plbw->hwnd)
            ::UpdateWindow(ppal->plbw->hwnd);
        double t2 = SecondsNow();
        WindowTabOpts().SortOrder = k % 2;
        WinTabs::MarkStale();
        double t3 = SecondsNow();
        RefreshWindowTabs(0, 0);
        ::UpdateWindow(WinTabs::Get()->hwnd);
        double t4 = SecondsNow();
        vEnum.push_back(t1 - t0);
        vList.push_back(t2 - t1);
        (k % 2 ? vTabsName : vTabsUsage).push_back(t4 - t3);
    }
    Stats base = StatsOf(vEnum);
    printf("(%d windows seen by the enumeration)\n", cSeen / cSamples);
    char szEnum[64];
    snprintf(szEnum, sizeof szEnum, "enumerate %d windows with their captions", cWindows);
    Row(szEnum, base, base);
    Row("Window List rebuild after an activation", StatsOf(vList), base);
    Row("window tabs rebuild, most recent first", StatsOf(vTabsUsage), base);
    Row("window tabs rebuild, by tab name", StatsOf(vTabsName), base);
    deskMgr.CloseAllHosts();
    ::DestroyWindow(hwndFrame);
    return 0;
}
