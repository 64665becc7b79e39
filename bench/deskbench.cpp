// deskbench: 50 floating hosts of 20 plain panels each: making them, one tab switch in each host,
// and a "PanelArea" save and load of them all, beside making and destroying as many plain child
// windows (1,050: the hosts and their panels) in the same run. Goal: a tab switch within one
// plain window's creation and destruction. Then 50 hosts docked in the four zones: a frame resize
// to the end of the deferred moves and one idle update pass, beside resizing an MDI frame whose
// 50 plain child windows are moved by DeferWindowPos. Goal: at most twice the plain one. Prints
// figures; asserts nothing.
#include "benchclock.h"
#include "commands/cmd.h"
#include "desk/desk.h"
#include "desk/deskgeom.h"
#include "desk/desklay.h"
#include "desk/deskzone.h"
#include "desk/traytabs.h"
#include "shell/keymap.h"
#include "shell/main.h"
#include "toolbox/dlgalert.h"
#include "toolbox/heap.h"
#include "toolbox/mdi.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <windows.h>
#include <commctrl.h>
#include <cstdio>
#include <cstring>

namespace {

// Measures a docking desk against bare window calls, each in the same process so the two figures
// compare. main sets up one frame, then works through the phases on hosts held in the shared
// deskMgr, which is why the hosts of one phase are closed before the next begins. FrameProc serves
// both the desk frame and the plain one and tells them apart by hwndMainFrame. Pump drains the
// queue inside the timed spans, so work done through messages counts. The printed labels spell
// these counts out as text, so a changed constant needs its labels changed too.
const int cHosts = 50, cPanelsEach = 20;

// As the editor's frame: a resize lays the frame out (the desk places the MDI client), rather
// than the default stretching the client over the whole frame first. The peer's frame has no
// MDI client of its own.
LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // main sets hwndMainFrame only after CreateWindowExW has returned, so messages sent during
    // creation take the default path with no layout.
    bool fDeskFrame = hwnd == hwndMainFrame;
    if (msg == WM_SIZE && fDeskFrame) {
        // A minimized frame has no client area worth laying out. The message still counts as
        // handled, since the default would size the MDI client itself.
        if (wp != SIZE_MINIMIZED)
            LayoutMainFrame();
        return 0;
    }
    return FrameDefProc(hwnd, fDeskFrame ? hwndMdiClient : nullptr, msg, wp, lp);
}

// Returns once the queue is empty, without waiting. Windows hands out WM_PAINT only when nothing
// else is queued, so the loop ends after the pending paints are done too.
void Pump()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// One factory serves both the panels main adds by hand and those LoadXml makes again, so the
// create and load figures cover the same kind of panel.
class BenchFactory : public Desk::PaletteFactory {
public:
    Desk::Palette* CreatePanel(const char* szName) override
    {
        Desk::Palette* p = Desk::Palette::Create(nullptr, szName, szName, 0);
        if (p)
            p->SetImage("bmpShowCNW");
        return p;
    }
};

// ms is the total for the whole run; count only divides it for the last column and must not be
// zero.
void Row(const char* szName, double ms, int count)
{
    printf("%-52s %10.3f ms %10.4f ms each\n", szName, ms, ms / count);
}

} // namespace

int main(int argc, char** argv)
{
    // "docked": only the docked resize and its peer.
    bool fDockedOnly = argc > 1 && strcmp(argv[1], "docked") == 0;
    SuppressAlerts();
    FHeapInit();
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    FInitUtils(nullptr);
    if (!FInitScreen(nullptr) || !InitCmdTable()) {
        printf("no screen\n");
        return 1;
    }
    InitKeyMaps();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"deskbench_frame";
    ::RegisterClassW(&wc);
    HWND hwndFrame = ::CreateWindowExW(0, L"deskbench_frame", L"deskbench", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                       0, 0, 1000, 800, nullptr, nullptr, nullptr, nullptr);
    hwndMainFrame = hwndFrame;
    // The order matters: the || chain reads hwndMdiClient for the desk manager only after
    // MdiCreateClient has succeeded.
    if (!hwndFrame || !MdiCreateClient(hwndFrame, nullptr, -1, 5000) || !FInitDeskMgr(hwndFrame, hwndMdiClient)
        || !TrayTabs::Create()) {
        printf("no frame\n");
        return 1;
    }
    // Clears what setup left in the queue, so that it is not charged to the first timing.
    Pump();
    BenchFactory factory;
    double t0 = 0;
    if (!fDockedOnly) {
        printf("%d floating hosts of %d panels each\n", cHosts, cPanelsEach);

        t0 = SecondsNow();
        for (int h = 0; h < cHosts; ++h) {
            Desk::Floater* p = Desk::Floater::CreateHost(true);
            if (!p) {
                printf("host %d could not be made\n", h);
                return 1;
            }
            // Ten hosts to a row, each 400 by 300 and 40 pixels on from the last: host 23 gets
            // left 140, top 100, right 540, bottom 400.
            RECT rc = {20 + (h % 10) * 40, 20 + (h / 10) * 40, 420 + (h % 10) * 40, 320 + (h / 10) * 40};
            p->SetRect(&rc, false);
            for (int k = 0; k < cPanelsEach; ++k) {
                char sz[32];
                snprintf(sz, sizeof sz, "BenchPanel%d", k);
                p->AddPanel(factory.CreatePanel(sz), true);
            }
            p->ShowHost(true);
        }
        Pump();
        double msCreate = (SecondsNow() - t0) * 1000;
        Row("desk: 50 hosts of 20 panels made and shown", msCreate, cHosts);

        t0 = SecondsNow();
        for (int h = 0; h < deskMgr.cHosts; ++h) {
            Desk::Floater* p = deskMgr.rgphost[h];
            // Seven on, wrapping round, lands on a different tab in a host of 20: from 19 it goes
            // to 26 % 20 = 6. Without a real change there would be no switch to time.
            p->SetActive((p->active + 7) % p->cPanels);
            ::UpdateWindow(p->hwnd);
        }
        Pump();
        double msSwitch = (SecondsNow() - t0) * 1000;
        Row("desk: a tab switch in each host, painted", msSwitch, cHosts);

        XmlNode* proot = XmlNode::Create("Layout");
        t0 = SecondsNow();
        bool fSaved = deskMgr.SaveXml(proot);
        double msSave = (SecondsNow() - t0) * 1000;
        Row("desk: PanelArea save of all hosts", msSave, cHosts);
        t0 = SecondsNow();
        // A failed save skips the load and leaves fLoaded false, so the check below reports it.
        bool fLoaded = fSaved && deskMgr.LoadXml(proot, &factory);
        Pump();
        double msLoad = (SecondsNow() - t0) * 1000;
        Row("desk: PanelArea load of all hosts (made again)", msLoad, cHosts);
        // The tree must outlive LoadXml, which reads from it.
        proot->Delete();
        if (!fLoaded || deskMgr.cHosts != cHosts)
            printf("the layout did not come back whole: %d hosts\n", deskMgr.cHosts);

        // The peer: as many plain child windows made and destroyed.
        const int cWindows = cHosts * (cPanelsEach + 1);
        HWND* rghwnd = new HWND[cWindows];
        t0 = SecondsNow();
        for (int i = 0; i < cWindows; ++i)
            rghwnd[i] = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, i % 500, i / 500, 40, 20, hwndFrame,
                                          nullptr, nullptr, nullptr);
        // Destroyed before the queue is pumped, so these windows get no WM_PAINT: the plain figure
        // is creation and destruction alone, while the tab switch includes its painting.
        for (int i = 0; i < cWindows; ++i)
            ::DestroyWindow(rghwnd[i]);
        Pump();
        double msPlain = (SecondsNow() - t0) * 1000;
        delete[] rghwnd;
        Row("plain: 1,050 child windows made and destroyed", msPlain, cWindows);
        double msOneWindow = msPlain / cWindows, msOneSwitch = msSwitch / cHosts;
        printf("%-52s %10s (%.4f ms against %.4f ms)\n", "goal: a tab switch within one window's creation",
               msOneSwitch <= msOneWindow ? "met" : "not met", msOneSwitch, msOneWindow);
    }

    // Docked: 50 hosts of 2 panels, about 12 in each zone, each new one taking half of the
    // zone's largest host.
    deskMgr.CloseAllHosts();
    Pump();
    const int cDocked = 50;
    for (int h = 0; h < cDocked; ++h) {
        Desk::Floater* p = Desk::Floater::CreateHost(true);
        if (!p) {
            printf("docked host %d could not be made\n", h);
            return 1;
        }
        RECT rc = {100, 100, 400, 300};
        p->SetRect(&rc, false);
        for (int k = 0; k < 2; ++k)
            p->AddPanel(factory.CreatePanel(k ? "BenchDockB" : "BenchDockA"), true);
        p->ShowHost(true);
        Desk::DockZone* pz = deskMgr.Zone(h % 4);
        // The first four hosts seed one zone each. Later ones split a host already there, so the
        // search below relies on finding at least one entry.
        if (h < 4) {
            deskMgr.DockHostByName(p->szId, h % 4);
            continue;
        }
        RECT rgrc[cHostsMax];
        Desk::Floater* rgp[cHostsMax];
        // The two arrays run in parallel: rgp[k] is the host that fills rgrc[k]. On equal areas
        // the earlier entry stays the biggest.
        int c = pz->ShownHostRects(p, rgrc, rgp), iBig = 0;
        for (int k = 1; k < c; ++k)
            if ((rgrc[k].right - rgrc[k].left) * (rgrc[k].bottom - rgrc[k].top)
                > (rgrc[iBig].right - rgrc[iBig].left) * (rgrc[iBig].bottom - rgrc[iBig].top))
                iBig = k;
        RECT half = rgrc[iBig];
        // Cuts across the longer side so that hosts do not shrink to slivers. A 400 by 300 host at
        // the origin gives up its right half, {200, 0, 400, 300}; a square one gives up its bottom
        // half.
        if (half.right - half.left > half.bottom - half.top)
            half.left = (half.left + half.right) / 2;
        else
            half.top = (half.top + half.bottom) / 2;
        pz->DockInto(p, &half, Desk::sideNone, rgp[iBig]);
        p->AfterDrag();
    }
    LayoutMainFrame();
    Pump();
    // Printed so the reader can tell how many hosts the resize figures really stand for.
    int cInZones = 0;
    for (int h = 0; h < deskMgr.cHosts; ++h)
        cInZones += deskMgr.rgphost[h]->FInZoneWindow() && ::IsWindowVisible(deskMgr.rgphost[h]->hwnd);
    printf("%d hosts docked and shown in the four zones\n", cInZones);
    const int cResizes = 20;
    double msLayout = 0, msUpdate = 0, msPaint = 0;
    t0 = SecondsNow();
    for (int i = 0; i < cResizes; ++i) {
        // Starts from 1000 by 800 and goes to 1200 by 900 first, so each step is a real change of
        // size; an unchanged size would bring no WM_SIZE.
        int cx = i % 2 ? 1000 : 1200, cy = i % 2 ? 800 : 900;
        double tStep = SecondsNow();
        ::SetWindowPos(hwndFrame, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // SetWindowPos has already sent WM_SIZE, and FrameProc has run the layout, by the time it
        // returns. Applying the deferred moves here puts them in the layout span rather than in
        // the paint span.
        deskMgr.ApplyPendingMoves();
        double tLaidOut = SecondsNow();
        deskMgr.UpdatePanels(false, true);
        double tUpdated = SecondsNow();
        Pump();
        msLayout += (tLaidOut - tStep) * 1000;
        msUpdate += (tUpdated - tLaidOut) * 1000;
        msPaint += (SecondsNow() - tUpdated) * 1000;
    }
    double msDockResize = (SecondsNow() - t0) * 1000;
    Row("desk: frame resized, 50 docked hosts follow, idle pass", msDockResize, cResizes);
    Row("  of which the layout and the moves", msLayout, cResizes);
    Row("  of which the idle update pass", msUpdate, cResizes);
    Row("  of which the messages after (paints)", msPaint, cResizes);

    // The peer: an MDI frame of as many plain children, each moved to its share of the new size.
    HWND hwndFrame2 = ::CreateWindowExW(0, L"deskbench_frame", L"plain", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                        1000, 800, nullptr, nullptr, nullptr, nullptr);
    HWND rghwndPlain[cDocked];
    // Ten columns by five rows of 100 by 160 cells fill the 1000 by 800 frame.
    for (int i = 0; i < cDocked; ++i)
        rghwndPlain[i] = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, (i % 10) * 100,
                                           (i / 10) * 160, 100, 160, hwndFrame2, nullptr, nullptr, nullptr);
    Pump();
    double msPlainMoves = 0;
    t0 = SecondsNow();
    for (int i = 0; i < cResizes; ++i) {
        int cx = i % 2 ? 1000 : 1200, cy = i % 2 ? 800 : 900;
        double tStep = SecondsNow();
        ::SetWindowPos(hwndFrame2, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        HDWP hdwp = ::BeginDeferWindowPos(cDocked);
        // Each call may return a different handle, so the result replaces the old one. A null ends
        // the loop, and the batch must then not be ended.
        for (int k = 0; k < cDocked && hdwp; ++k)
            hdwp = ::DeferWindowPos(hdwp, rghwndPlain[k], nullptr, (k % 10) * cx / 10, (k / 10) * cy / 5, cx / 10, cy / 5,
                                    SWP_NOZORDER | SWP_NOACTIVATE);
        if (hdwp)
            ::EndDeferWindowPos(hdwp);
        msPlainMoves += (SecondsNow() - tStep) * 1000;
        Pump();
    }
    double msPlainResize = (SecondsNow() - t0) * 1000;
    Row("plain: MDI frame resized, 50 children by DeferWindowPos", msPlainResize, cResizes);
    Row("  of which the moves", msPlainMoves, cResizes);
    // Taken by subtraction, where the desk's paint row is timed directly.
    Row("  of which the messages after (paints)", msPlainResize - msPlainMoves, cResizes);
    // Both totals cover the same 20 resizes, so comparing them equals comparing the per-resize
    // figures printed.
    printf("%-52s %10s (%.3f ms against %.3f ms)\n", "goal: a docked resize within twice the plain one",
           msDockResize <= 2 * msPlainResize ? "met" : "not met", msDockResize / cResizes, msPlainResize / cResizes);
    ::DestroyWindow(hwndFrame2);

    deskMgr.CloseAllHosts();
    ::DestroyWindow(hwndFrame);
    // A missed goal still exits with 0; 1 means that setup failed or a host could not be made.
    return 0;
}
