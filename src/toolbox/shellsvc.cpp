// shellsvc.cpp: the shell's and the toolkit's services the toolbox calls.
#include "toolbox/shellsvc.h"
#include <string>

HWND hwndMainFrame;
HWND hwndMdiClient;
bool fAllowWmIniChange = true;

namespace {
int cServerMsgQueued;   // requests of other programs waiting in the server's queue
bool fFrameColorsFixed;  // the test seam
COLORREF rgbFrameBackFixed, rgbFrameTextFixed;
int cModalState;        // nesting of modal runs
void (*pfnModalHook)(bool fEnable);   // the desk's hosts, disabled while modal
HWND hwndSplash;        // the splash window while it is up
DWORD tickSplashShown;
std::string sHelpFile;  // empty: no help
void (*pfnHelpViewerForTest)(const char* szUrl);
RECT rcPrimaryWork;     // empty until read
bool fPrimaryWorkRead;
} // namespace

void NoteServerMsgQueued() { ++cServerMsgQueued; }
void NoteServerMsgTaken()
{
    if (cServerMsgQueued > 0)
        --cServerMsgQueued;
}
bool FServerMsgPending() { return cServerMsgQueued > 0; }

COLORREF GetFrameBackColor() { return fFrameColorsFixed ? rgbFrameBackFixed : ::GetSysColor(COLOR_BTNFACE); }
COLORREF GetFrameTextColor() { return fFrameColorsFixed ? rgbFrameTextFixed : ::GetSysColor(COLOR_BTNTEXT); }

void SetFrameColorsForTest(bool fSet, COLORREF rgbBack, COLORREF rgbText)
{
    fFrameColorsFixed = fSet;
    rgbFrameBackFixed = rgbBack;
    rgbFrameTextFixed = rgbText;
}


void GetPrimaryWorkArea(RECT* prc)
{
    if (!fPrimaryWorkRead) {
        if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rcPrimaryWork, 0))
            rcPrimaryWork = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        fPrimaryWorkRead = true;
    }
    *prc = rcPrimaryWork;
}


void SetModalStateHook(void (*pfn)(bool fEnable)) { pfnModalHook = pfn; }

void EnterModalState()
{
    if (cModalState++ == 0 && pfnModalHook)
        pfnModalHook(false);
}

void LeaveModalState()
{
    if (cModalState > 0 && --cModalState == 0 && pfnModalHook)
        pfnModalHook(true);
}
bool FInModalState() { return cModalState > 0; }

void SetSplashWindow(HWND hwnd)
{
    hwndSplash = hwnd;
    tickSplashShown = ::GetTickCount();
}

void CloseSplash()
{
    if (!hwndSplash)
        return;
    DWORD dt = ::GetTickCount() - tickSplashShown;
    if (dt < 2000)
        ::Sleep(2000 - dt);
    if (::IsWindow(hwndSplash))
        ::DestroyWindow(hwndSplash);
    hwndSplash = nullptr;
}

void SetHelpFilePath(const char* szPath) { sHelpFile = szPath ? szPath : ""; }
void SetHelpViewerForTest(void (*pfn)(const char* szUrl)) { pfnHelpViewerForTest = pfn; }

// The help viewer is loaded on first use, so that the program runs without it.
void HelpOnTopic(const char* sz)
{
    if (sHelpFile.empty())
        return;
    std::string sTopic = sz ? sz : "";
    while (!sTopic.empty() && sTopic.back() == '.')
        sTopic.pop_back();
    std::string sUrl = sHelpFile;
    if (!sTopic.empty())
        sUrl += "::/" + sTopic + ".htm";
    if (pfnHelpViewerForTest) {
        pfnHelpViewerForTest(sUrl.c_str());
        return;
    }
    typedef HWND(WINAPI * PfnHtmlHelp)(HWND, const wchar_t*, UINT, DWORD_PTR);
    static PfnHtmlHelp pfn;
    if (!pfn) {
        HMODULE hmod = ::LoadLibraryW(L"hhctrl.ocx");
        pfn = hmod ? (PfnHtmlHelp)(void*)::GetProcAddress(hmod, "HtmlHelpW") : nullptr;
        if (!pfn)
            return;
    }
    wchar_t wsz[1024];
    if (!::MultiByteToWideChar(CP_UTF8, 0, sUrl.c_str(), -1, wsz, 1024))
        return;
    pfn(hwndMainFrame, wsz, 0 /* HH_DISPLAY_TOPIC */, 0);
}
