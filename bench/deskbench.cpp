// deskbench: 50 floating hosts of 20 plain panels each: making them, one tab switch in each host,
// and a "PanelArea" save and load of them all, beside making and destroying as many plain child
// windows (1,050: the hosts and their panels) in the same run. Goal: a tab switch within one
// plain window's creation and destruction. Prints figures; asserts nothing.
#include "benchclock.h"
#include "commands/cmd.h"
#include "desk/desk.h"
#include "desk/desklay.h"
#include "desk/traytabs.h"
#include "shell/keymap.h"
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

const int cHosts = 50, cPanelsEach = 20;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return FrameDefProc(hwnd, hwndMdiClient, msg, wp, lp);
}

void Pump()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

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

void Row(const char* szName, double ms, int count)
{
    printf("%-52s %10.3f ms %10.4f ms each\n", szName, ms, ms / count);
}

} // namespace

int main()
{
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
    if (!hwndFrame || !MdiCreateClient(hwndFrame, nullptr, -1, 5000) || !FInitDeskMgr(hwndFrame, hwndMdiClient)
        || !TrayTabs::Create()) {
        printf("no frame\n");
        return 1;
    }
    Pump();
    printf("%d floating hosts of %d panels each\n", cHosts, cPanelsEach);
    BenchFactory factory;

    double t0 = SecondsNow();
    for (int h = 0; h < cHosts; ++h) {
        Desk::Floater* p = Desk::Floater::CreateHost(true);
        if (!p) {
            printf("host %d could not be made\n", h);
            return 1;
        }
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
    bool fLoaded = fSaved && deskMgr.LoadXml(proot, &factory);
    Pump();
    double msLoad = (SecondsNow() - t0) * 1000;
    Row("desk: PanelArea load of all hosts (made again)", msLoad, cHosts);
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
    for (int i = 0; i < cWindows; ++i)
        ::DestroyWindow(rghwnd[i]);
    Pump();
    double msPlain = (SecondsNow() - t0) * 1000;
    delete[] rghwnd;
    Row("plain: 1,050 child windows made and destroyed", msPlain, cWindows);
    double msOneWindow = msPlain / cWindows, msOneSwitch = msSwitch / cHosts;
    printf("%-52s %10s (%.4f ms against %.4f ms)\n", "goal: a tab switch within one window's creation",
           msOneSwitch <= msOneWindow ? "met" : "not met", msOneSwitch, msOneWindow);

    deskMgr.CloseAllHosts();
    ::DestroyWindow(hwndFrame);
    return 0;
}
