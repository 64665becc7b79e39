// fselbench: the file selection lists over a folder of 20,000 files beside a plain FindFirstFileW
// walk of the same folder in the same run: FselStart until the rows are listed with their icons
// and painted, a sort by size with its paint, and one type-ahead key (which sorts by name again
// and selects the first match) from the key's arrival to its paint. Goals: listed within twice the
// walk, the key answered within 50 ms. Best of three rounds, the first (cold) round beside it.
// Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchfolder.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgutil.h"
#include "toolbox/fsel.h"
#include "toolbox/listbox.h"
#include "toolbox/screen.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace {

const int cFiles = 20000;
const int cRounds = 3;
enum { kEdit = 10, kFiles = 11, kDirs = 12, kLabel = 13 };

const DlgItem rgitHost[] = {
    {0, 2, 1, 50, "", ditEdit, 0, kEdit, 0, 256},
    {3, 2, 20, 50, nullptr, ditList, difSetByProgram, kFiles, 0, 0},
    {3, 54, 20, 40, nullptr, ditList, 0, kDirs, 0, 0},
    {1, 2, 1, 92, "", ditLabel, 0, kLabel, 0, 0},
    {24, 82, 1, 12, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

FselDesc desc;
FselState* pfs;

int32_t HostProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    if (msg == dlgmInit) {
        pfs = FselCreate(&desc, prs);
        return 0;
    }
    int32_t r = 0;
    if (pfs && FFselDialogHook(pfs, prs, msg, key, p1, p2, &r))
        return r;
    return 0;
}

int CDistinctIcons()
{
    std::set<int> icons;
    for (int i = 0; i < pfs->stlFiles->count; i++) {
        FselEntry entry;
        GetFselEntry(pfs->stlFiles, i, nullptr, &entry);
        icons.insert(entry.iIcon);
    }
    return (int)icons.size();
}

void PumpPending()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// The key as a user's key arrives, then the messages it brings until the file list shows its
// selection.
double MsTypeAheadKey(wchar_t wch, int iWanted)
{
    HWND hwndFiles = pfs->desc.hwndFiles;
    INPUT rgin[2] = {};
    for (int k = 0; k < 2; k++) {
        rgin[k].type = INPUT_KEYBOARD;
        rgin[k].ki.wScan = wch;
        rgin[k].ki.dwFlags = KEYEVENTF_UNICODE | (k ? KEYEVENTF_KEYUP : 0);
    }
    double t0 = SecondsNow();
    ::SendInput(2, rgin, sizeof(INPUT));
    while (SecondsNow() - t0 < 5) {
        MSG msg;
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (LbCurSel(hwndFiles) == iWanted && FLbIsSelected(hwndFiles, iWanted))
            break;
    }
    ::UpdateWindow(hwndFiles);
    return (SecondsNow() - t0) * 1000;
}

}  // namespace

int main()
{
    HINSTANCE hinst = ::GetModuleHandleW(nullptr);
    DlgInit(hinst);
    // The screen's DPI and fonts size the lists' columns and header strips, as in the program.
    if (!FInitScreen(nullptr) || !DlgRegisterClasses(hinst) || !FLbRegisterClass() || !FselInit()) {
        printf("fselbench: cannot set the dialogs up\n");
        return 1;
    }
    wchar_t wszTemp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, wszTemp);
    std::wstring dir = std::wstring(wszTemp) + L"fselbench-" + std::to_wstring(::GetCurrentProcessId());
    double t0 = SecondsNow();
    if (!FMakeFolder(dir, cFiles)) {
        printf("fselbench: cannot make the folder\n");
        RemoveFolder(dir);
        return 1;
    }
    printf("folder of %d files made in %.0f ms\n", cFiles, (SecondsNow() - t0) * 1000);
    char szDir[256];
    ::WideCharToMultiByte(CP_UTF8, 0, dir.c_str(), -1, szDir, sizeof szDir, nullptr, nullptr);

    FselDescInit(&desc);
    desc.flags |= fselSizeColumn | fselDateColumn;
    desc.keyEdit = kEdit, desc.keyLabel = kLabel, desc.keyFiles = kFiles, desc.keyDirs = kDirs;
    DlgTable dt = {0, 0, 26, 96, "Choose Files", HostProc, dlgfRowFirst, 0, rgitHost};

    double rgmsWalk[cRounds], rgmsStart[cRounds], rgmsSort[cRounds], rgmsKey[cRounds];
    int cWalked = 0, cListed = 0, cIcons = 0;
    for (int round = 0; round < cRounds; round++) {
        rgmsWalk[round] = MsWalk(dir, &cWalked);
        pfs = nullptr;
        DlgRunState* prs = DlgRunModeless(&dt, 0, nullptr, nullptr);
        if (!prs || !pfs) {
            printf("fselbench: cannot open the dialog\n");
            RemoveFolder(dir);
            return 1;
        }
        ::SetForegroundWindow(prs->hwnd);
        PumpPending();
        HWND hwndFiles = pfs->desc.hwndFiles;

        t0 = SecondsNow();
        FselStart(pfs, szDir);
        ::UpdateWindow(hwndFiles);
        rgmsStart[round] = (SecondsNow() - t0) * 1000;
        cListed = pfs->stlFiles->count;
        cIcons = CDistinctIcons();
        // Figures of lists set up short of what the program shows would measure something else.
        LbColumn colSize = {};
        if (!HwndLbHeader(hwndFiles) || !HwndLbHeader(pfs->desc.hwndDirs) || CLbColumns(hwndFiles) != 3
            || !FLbGetColumn(hwndFiles, 1, &colSize) || colSize.width <= 0) {
            printf("fselbench: the lists show no header strip or no Size and Modified columns\n");
            DlgDestroyModeless(prs);
            FselFree(pfs);
            ::SetCurrentDirectoryW(wszTemp);
            RemoveFolder(dir);
            return 1;
        }
        PumpPending();

        t0 = SecondsNow();
        FselSort(pfs, fseloSize);
        ::UpdateWindow(hwndFiles);
        rgmsSort[round] = (SecondsNow() - t0) * 1000;
        PumpPending();

        // "f" after the size sort: back to names, then the first file beginning with it, row 1.
        ::SetFocus(pfs->desc.hwndEdit);
        PumpPending();
        rgmsKey[round] = MsTypeAheadKey(L'f', 1);
        PumpPending();

        DlgDestroyModeless(prs);
        FselFree(pfs);
        pfs = nullptr;
        PumpPending();
    }
    auto best = [](const double* rg) { return *std::min_element(rg, rg + cRounds); };
    printf("files walked %d (with \".\" and \"..\"), listed %d (with \"..\"), %d icons\n", cWalked, cListed, cIcons);
    printf("%-44s %9.1f ms  (first %.1f)\n", "FindFirstFileW walk, 20000 files", best(rgmsWalk), rgmsWalk[0]);
    printf("%-44s %9.1f ms  (first %.1f)  %.2fx the walk, goal 2x\n", "FselStart listed with icons, painted",
           best(rgmsStart), rgmsStart[0], best(rgmsStart) / std::max(0.001, best(rgmsWalk)));
    printf("%-44s %9.1f ms  (first %.1f)\n", "size sort, painted", best(rgmsSort), rgmsSort[0]);
    printf("%-44s %9.1f ms  (first %.1f)  goal 50 ms\n", "type-ahead key after the size sort", best(rgmsKey),
           rgmsKey[0]);
    FselTerm();
    // The lists made the folder the process's current one, which cannot be removed.
    ::SetCurrentDirectoryW(wszTemp);
    RemoveFolder(dir);
    return 0;
}
