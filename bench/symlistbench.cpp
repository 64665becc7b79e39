// symlistbench.cpp: the project symbol browser over a real tree. A project of the tree is built
// (not measured); then the browser's dialog runs as the user runs it and, in process, the bench
// times: the full list the browser opens with, each key typed into its field (the text set, the
// list rebuilt or re-positioned and refilled, as the edit's change notice does it), a key with
// the "^" switch (the list rebuilt through the pattern filter), and List: every listed symbol
// with its file and line written into "SymList.txt". The script times readtags -l beside it.
// Usage: symlistbench FOLDER DATADIR [MAXFILES]
#include "benchproj.h"
#include "benchtree.h"
#include "commands/cmddoc.h"
#include "doc/docsave.h"
#include "symbols/cit.h"
#include "symbols/cmdtag.h"
#include "project/projfile.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgutil.h"
#include "toolbox/listbox.h"
#include "toolbox/winuni.h"
#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int keyFilter = 10, keyCount = 16, keyList = 17;

struct Timed {
    const char* szText;
    double ms;
    int cRows;
};

std::vector<std::function<void(DlgRunState*)>> steps;
size_t iStep;

void CALLBACK StepTimer(HWND, UINT, UINT_PTR, DWORD)
{
    DlgRunState* prs = PdlgCurrent();
    if (!prs || !prs->hwnd || iStep >= steps.size())
        return;
    steps[iStep++](prs);
}

HWND HwndOfKey(DlgRunState* prs, int key) { return ::GetDlgItem(prs->hwnd, idDlgItemFirst + DlgIndexFromKey(prs, key)); }

int CRowsShown(DlgRunState* prs)
{
    char sz[32] = "";
    GetWindowTextUtf8(HwndOfKey(prs, keyCount), sz, sizeof sz);
    return atoi(sz);
}

void Press(DlgRunState* prs, int key)
{
    int id = idDlgItemFirst + DlgIndexFromKey(prs, key);
    ::PostMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(prs->hwnd, id));
}

void PrintKeys(const char* szLabel, std::vector<Timed> keys)
{
    if (keys.empty())
        return;
    std::vector<double> ms;
    for (const Timed& t : keys)
        ms.push_back(t.ms);
    std::sort(ms.begin(), ms.end());
    printf("%-44s median %8.3f ms  worst %8.3f ms  (%zu keys:", szLabel, ms[ms.size() / 2], ms.back(), keys.size());
    for (const Timed& t : keys)
        printf(" \"%s\" %.1f ms %d rows;", t.szText, t.ms, t.cRows);
    printf(")\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        printf("usage: symlistbench FOLDER DATADIR [MAXFILES]\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IONBF, 0);   // each line out as it is made: a long build shows its progress
    char szRoot[256], szData[256];
    if (!FStartProjBench("symlistbench", argv[1], argv[2], szRoot, szData))
        return 1;
    DlgInit(::GetModuleHandleW(nullptr));
    if (!DlgRegisterClasses(::GetModuleHandleW(nullptr)) || !FLbRegisterClass()) {
        printf("symlistbench: the dialog classes could not be registered\n");
        return 1;
    }
    std::vector<std::string> paths = BenchTreeFiles(szRoot);
    KeepFirstBenchFiles(&paths, argc > 3 ? argv[3] : nullptr);
    int32_t iproj = IprojBuildCurrentBenchProject("symlistbench", szRoot, szData, paths);
    if (iproj < 0)
        return 1;
    SymbolFilterReset(&symbolFilter);
    // The browser asks to synchronise first when files wait (shown even while alerts are
    // suppressed): the bench answers No and says so.
    static int cAsked = 0;
    SetAlertAnswerForTest([](const char*, int, int) { ++cAsked; return IDNO; });
    printf("files waiting for synchronisation: %d of %d\n", CFilesNeedingParse(iproj), CFilesOfProj(iproj));

    // The full list as the browser builds it, several times: its best and worst.
    Ttm ttm = symbolFilter.ttmSecond;
    for (int tt : {ttDirective, ttPackage, ttNamespace, ttCodeBlock})
        TtmRemove(&ttm, tt);
    std::vector<double> msFull;
    int cFull = 0;
    for (int i = 0; i < 5; ++i) {
        double t0 = SecondsNow();
        Cot* pcot = PcotNewCopyOfTix(PprojOf(iproj)->ptixSym, &ttm);
        msFull.push_back((SecondsNow() - t0) * 1000);
        cFull = CCot(pcot);
        FreeCot(pcot);
    }
    std::sort(msFull.begin(), msFull.end());
    printf("%-44s best %8.3f ms  worst %8.3f ms  (%d symbols)\n", "project browser: full list", msFull[0],
           msFull.back(), cFull);

    // The dialog, a key at a time: each text set as a keystroke sets it.
    const char* const rgszPlain[] = {"h", "he", "hea", "heap", "heap_", "heap_f", "heap_fo", "Exec", "exec_s",
                                     "zz", "p", "pg_", "pg_str", ""};
    const char* const rgszSwitch[] = {"^heap_f", "^exec", " tuple", "^pg_stat"};
    std::vector<Timed> plain, switched;
    double msOpen = 0;
    double tOpen = SecondsNow();
    for (const char* sz : rgszPlain)
        steps.push_back([sz, &plain](DlgRunState* prs) {
            double t0 = SecondsNow();
            SetWindowTextUtf8(HwndOfKey(prs, keyFilter), sz);
            plain.push_back({sz, (SecondsNow() - t0) * 1000, CRowsShown(prs)});
        });
    for (const char* sz : rgszSwitch)
        steps.push_back([sz, &switched](DlgRunState* prs) {
            double t0 = SecondsNow();
            SetWindowTextUtf8(HwndOfKey(prs, keyFilter), sz);
            switched.push_back({sz, (SecondsNow() - t0) * 1000, CRowsShown(prs)});
        });
    // Back to the full list, then List.
    steps.push_back([](DlgRunState* prs) { SetWindowTextUtf8(HwndOfKey(prs, keyFilter), ""); });
    steps.insert(steps.begin(), [&](DlgRunState*) { msOpen = (SecondsNow() - tOpen) * 1000; });
    steps.push_back([](DlgRunState* prs) { Press(prs, keyList); });
    iStep = 0;
    UINT_PTR idTimer = ::SetTimer(nullptr, 0, 20, StepTimer);
    BrowseProjectSymbols("");
    ::KillTimer(nullptr, idTimer);
    printf("%-44s %8.3f ms  (the dialog up, its list filled, first timer tick included)\n",
           "project browser: opened", msOpen);
    if (cAsked)
        printf("(the synchronisation question was asked %d times and answered No)\n", cAsked);
    PrintKeys("project browser: key, plain text", plain);
    PrintKeys("project browser: key, \"^\" or blank switch", switched);

    // List, as the button does it after the dialog closed (the first run above made the document;
    // it is closed and the list written again, timed).
    Doc* pdoc = nullptr;
    for (Doc* p = pdocFirst; p; p = p->next) {
        char sz[256];
        GetDocPath(p, sz);
        const char* pch = strrchr(sz, '\\');
        if (strcmp(pch ? pch + 1 : sz, szSymListDoc) == 0)
            pdoc = p;
    }
    int clnFirst = pdoc ? pdoc->cln : -1;
    if (pdoc)
        FCloseDocNoAsk(pdoc);
    Cot* pcot = PcotNewCopyOfTix(PprojOf(iproj)->ptixSym, &ttm);
    double t0 = SecondsNow();
    int r = WriteProjectSymbolList(pcot, iproj, false);
    double msList = (SecondsNow() - t0) * 1000;
    FreeCot(pcot);
    int cln = -1;
    for (Doc* p = pdocFirst; p; p = p->next) {
        char sz[256];
        GetDocPath(p, sz);
        const char* pch = strrchr(sz, '\\');
        if (strcmp(pch ? pch + 1 : sz, szSymListDoc) == 0)
            cln = p->cln;
    }
    printf("%-44s %8.3f ms  (%d lines, result %d; from the button: %d lines)\n", "List of all symbols (SymList.txt)",
           msList, cln, r, clnFirst);
    fflush(stdout);
    return 0;
}
