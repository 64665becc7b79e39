// browserbench: the file browser panel over a folder of 20,000 files (and, given a folder as the
// argument, that folder too) beside a plain FindFirstFileW walk of the same folder in the same
// run: the rows listed and painted, the icons the listing left out filled as idle time fills
// them, and one type-ahead key typed into the path box while they fill, from the key's arrival
// to the file list showing its match. Goals: rows within twice the walk, the key within 50 ms.
// Best of three rounds, the first (cold) round beside it. Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchfolder.h"
#include "desk/desk.h"
#include "desk/desklay.h"
#include "project/filebrowser.h"
#include "shell/main.h"
#include "toolbox/coreditbox.h"
#include "toolbox/dirt.h"
#include "toolbox/dlg.h"
#include "toolbox/listbox.h"
#include "toolbox/shellsvc.h"
#include "toolbox/screen.h"
#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const int cFiles = 20000;
const int cRounds = 3;

class BenchBrowser : public FileBrowser {
public:
    bool FOpenSelection() override { return false; }
};

void PumpPending()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// The key arrives as a user's; between messages the icons fill as the idle pass fills them.
double MsKeyWhileFilling(FileBrowser* p, wchar_t wch, int* pcFillSteps)
{
    INPUT rgin[2] = {};
    for (int k = 0; k < 2; k++) {
        rgin[k].type = INPUT_KEYBOARD;
        rgin[k].ki.wScan = wch;
        rgin[k].ki.dwFlags = KEYEVENTF_UNICODE | (k ? KEYEVENTF_KEYUP : 0);
    }
    HWND hwndFiles = p->HwndFiles();
    double t0 = SecondsNow();
    ::SendInput(2, rgin, sizeof(INPUT));
    double ms = -1;
    *pcFillSteps = 0;
    while (SecondsNow() - t0 < 10) {
        MSG msg;
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        } else if (!p->fIconsComplete) {
            p->FillMissingIcons(true);
            ++*pcFillSteps;
        }
        int cur = LbCurSel(hwndFiles);
        if (ms < 0 && cur > 0 && FLbIsSelected(hwndFiles, cur)) {
            ::UpdateWindow(hwndFiles);
            ms = (SecondsNow() - t0) * 1000;
        }
        if (ms >= 0 && p->fIconsComplete)
            break;
    }
    return ms;
}

int Run(const std::wstring& dir, const char* szLabel, wchar_t wchKey)
{
    char szDir[256];
    ::WideCharToMultiByte(CP_UTF8, 0, dir.c_str(), -1, szDir, sizeof szDir, nullptr, nullptr);
    double rgmsWalk[cRounds], rgmsTree[cRounds], rgmsRows[cRounds], rgmsFill[cRounds], rgmsKey[cRounds];
    int cWalked = 0, cListed = 0, cSteps = 0;
    for (int round = 0; round < cRounds; round++) {
        rgmsWalk[round] = MsWalk(dir, &cWalked);
        auto* p = new BenchBrowser;
        double t0 = SecondsNow();
        if (!FileBrowser::Create(p, "Folders", szDir, "BenchFolderPanel")) {
            printf("browserbench: cannot make the browser\n");
            return 1;
        }
        ::SetWindowPos(p->hwnd, nullptr, 0, 0, 900, 700, SWP_NOZORDER | SWP_SHOWWINDOW);
        ::UpdateWindow(p->hwnd);
        ::UpdateWindow(p->HwndFiles());
        rgmsRows[round] = (SecondsNow() - t0) * 1000;
        cListed = p->stlFiles->count;
        PumpPending();

        // The key while the icons fill: a fresh listing leaves them to idle time.
        p->Refresh();
        ::SetFocus(p->HwndBox());
        PumpPending();
        rgmsKey[round] = MsKeyWhileFilling(p, wchKey, &cSteps);

        p->Refresh();
        t0 = SecondsNow();
        p->FillMissingIcons(false);
        ::UpdateWindow(p->HwndFiles());
        rgmsFill[round] = (SecondsNow() - t0) * 1000;
        p->DestroySelf();
        PumpPending();

        // The folder tree alone, as the browser builds it: part of the rows' figure.
        double tTree = SecondsNow();
        int iNode = -1;
        if (Trl* trl = HtrlDirTreeOfPath(szDir, &iNode))
            FreeTrl(trl);
        rgmsTree[round] = (SecondsNow() - tTree) * 1000;
    }
    auto best = [](const double* rg) { return *std::min_element(rg, rg + cRounds); };
    printf("%s: walked %d entries, listed %d rows\n", szLabel, cWalked, cListed);
    printf("  %-44s %9.1f ms  (first %.1f)\n", "FindFirstFileW walk", best(rgmsWalk), rgmsWalk[0]);
    printf("  %-44s %9.1f ms  (first %.1f)  %.2fx the walk, goal 2x\n", "browser rows listed, painted", best(rgmsRows),
           rgmsRows[0], best(rgmsRows) / std::max(0.001, best(rgmsWalk)));
    printf("  %-44s %9.1f ms  (first %.1f)\n", "  folder tree of the path, built alone", best(rgmsTree), rgmsTree[0]);
    printf("  %-44s %9.1f ms  (first %.1f)\n", "icons filled in idle time", best(rgmsFill), rgmsFill[0]);
    printf("  %-44s %9.1f ms  (first %.1f)  goal 50 ms, %d fill steps\n", "type-ahead key while icons fill",
           best(rgmsKey), rgmsKey[0], cSteps);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    HINSTANCE hinst = ::GetModuleHandleW(nullptr);
    DlgInit(hinst);
    if (!FInitScreen(nullptr) || !DlgRegisterClasses(hinst) || !FLbRegisterClass() || !FselInit()) {
        printf("browserbench: cannot set the toolkit up\n");
        return 1;
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = hinst;
    wc.lpszClassName = L"cor_browserbench";
    ::RegisterClassW(&wc);
    hwndMainFrame = ::CreateWindowExW(0, wc.lpszClassName, L"browserbench", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 1000,
                                      800, nullptr, nullptr, hinst, nullptr);
    ::ShowWindow(hwndMainFrame, SW_SHOW);
    ::SetForegroundWindow(hwndMainFrame);
    wchar_t wszTemp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, wszTemp);
    std::wstring dir = std::wstring(wszTemp) + L"browserbench-" + std::to_wstring(::GetCurrentProcessId());
    double t0 = SecondsNow();
    if (!FMakeFolder(dir, cFiles)) {
        printf("browserbench: cannot make the folder\n");
        RemoveFolder(dir);
        return 1;
    }
    printf("folder of %d files made in %.0f ms\n", cFiles, (SecondsNow() - t0) * 1000);
    int r = Run(dir, "20000 files", L'f');
    if (r == 0 && argc > 1) {
        wchar_t wsz[MAX_PATH];
        ::MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, wsz, MAX_PATH);
        r = Run(wsz, argv[1], L'a');
    }
    ::SetCurrentDirectoryW(wszTemp);
    RemoveFolder(dir);
    return r;
}
