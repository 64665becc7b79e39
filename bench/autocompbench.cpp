// autocompbench: the completion pop-up over a project of a real tree. After each key of a few of
// the tree's names (prefixes of 1 to 11 characters), the time from the end of the typing pause
// to the pop-up shown and painted (median, worst), and again with the names typed a second time;
// beside it in the same run the index's own prefix search (the name search of the project
// symbols) for the same prefixes. Then a snippet inserted and expanded, painted, against one
// frame (16.7 ms). Prints figures; asserts nothing.
// Usage: autocompbench FOLDER DATADIR [MAXFILES]
#include "benchclock.h"
#include "benchkeys.h"
#include "benchproj.h"
#include "benchtree.h"
#include "commands/cmd.h"
#include "display/stymain.h"
#include "display/sw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "doc/typing.h"
#include "doc/undo.h"
#include "extras/doctemplate.h"
#include "extras/templatemgr.h"
#include "extras/templates.h"
#include "search/autocomp.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/keymap.h"
#include "symbols/cit.h"
#include "symbols/tll.h"
#include "toolbox/dlg.h"
#include "toolbox/listbox.h"
#include "toolbox/mdi.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Figures {
    std::vector<double> ms;
    std::vector<int> rows;
};

void Report(const char* szWhat, int n, Figures& f)
{
    std::sort(f.ms.begin(), f.ms.end());
    double med = f.ms.empty() ? 0 : f.ms[f.ms.size() / 2];
    double worst = f.ms.empty() ? 0 : f.ms.back();
    int cRowsMax = f.rows.empty() ? 0 : *std::max_element(f.rows.begin(), f.rows.end());
    printf("%-30s %2d chars  median %8.2f ms  worst %8.2f ms  (%zu names, up to %d rows)\n", szWhat, n, med, worst,
           f.ms.size(), cRowsMax);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        printf("usage: autocompbench FOLDER DATADIR [MAXFILES]\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    char szRoot[256], szData[256];
    if (!FStartProjBench("autocompbench", argv[1], argv[2], szRoot, szData) || !InitCmdTable())
        return 1;
    InitKeyMaps();
    SetAppRunState(appRunNormal);
    HKEY hkey = HkeyCreateSubkey(HKEY_CURRENT_USER, "Software\\CorlithBench\\Screen");
    if (!FInitUtils(hkey) || !FInitScreen(hkey))
        return 1;
    SetCurStyleSheet(StyleSheetNew(), false);
    DlgInit(::GetModuleHandleW(nullptr));
    if (!DlgRegisterClasses(::GetModuleHandleW(nullptr)) || !FLbRegisterClass()) {
        printf("autocompbench: the dialog classes could not be registered\n");
        return 1;
    }
    EditOpts().BounceParens = 0;
    DisplayOpts().MaximizeNewWindows = 0;
    DisplayOpts().fNoCascade = 1;

    std::vector<std::string> paths = BenchTreeFiles(szRoot);
    KeepFirstBenchFiles(&paths, argc > 3 ? argv[3] : nullptr);
    int32_t iproj = IprojBuildCurrentBenchProject("autocompbench", szRoot, szData, paths);
    if (iproj < 0)
        return 1;

    SnippetVars::Init();
    SnippetMgr::SetSnippetDir(szData);
    if (SnippetMgr::FInit())
        SnippetMgr::AddBuiltins();
    else
        printf("autocompbench: the snippets could not be started\n");
    HWND hwndFrame = HwndBenchFrame(L"corAutoCompBenchFrame", L"autocompbench");
    if (!hwndFrame || !PautocompCreate(hwndFrame)) {
        printf("autocompbench: the frame or the pop-up could not be made\n");
        return 1;
    }
    char szPath[300];
    snprintf(szPath, sizeof szPath, "%s\\autocompbench.c", szData);
    FILE* pfile = fopen(szPath, "wb");
    if (!pfile)
        return 1;
    fputs("int bench(void)\r\n{\r\n    \r\n}\r\n", pfile);
    fclose(pfile);
    Doc* pdoc = PdocOpen(szPath, iproj, false);
    Sw* psw = pdoc ? SwCreatePlain(pdoc, 0) : nullptr;
    if (!psw) {
        printf("autocompbench: %s could not be shown\n", szPath);
        return 1;
    }
    if (::IsZoomed(psw->hwnd))
        MdiRestore(psw->hwnd);
    ::MoveWindow(psw->hwnd, 0, 0, 800, 600, TRUE);
    SwSetFocus(psw);
    ::UpdateWindow(psw->hwnd);

    // Names of the tree, each typed a key at a time on the body's blank line.
    const char* const rgszName[] = {"heap_getnext", "ExecInitNode", "pg_strcasecmp", "RelationGetDescr",
                                    "SearchSysCache1", "MemoryContextSwitchTo", "list_make1", "ReleaseBuffer",
                                    "elog_finish", "palloc0"};
    const int cchMax = 11;
    std::vector<Figures> popup(cchMax + 1), cot(cchMax + 1), again(cchMax + 1);
    Ttm ttm;
    TtmSetAllBits(&ttm);
    // Twice: the second time the records the first read are in the cache.
    const int cNames = (int)std::size(rgszName);
    for (int iName = 0; iName < 2 * cNames; ++iName) {
        const int pass = iName / cNames;
        const char* szName = rgszName[iName % cNames];
        CommitTyping();
        SwSetSel(psw, 2, 4, 2, 4);
        std::string typed;
        for (int n = 1; n <= cchMax && szName[n - 1]; ++n) {
            TypeChar((unsigned char)szName[n - 1]);
            typed += szName[n - 1];
            SwUpdate(psw);
            // The pause is over (nothing waits in the queue): the idle pass builds and shows the list.
            for (MSG msg; ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);)
                ::DispatchMessageW(&msg);
            double t0 = SecondsNow();
            pautocomp->Update(psw, false, true, false);
            if (pautocomp->FVisible())
                ::UpdateWindow(pautocomp->hwnd);
            double ms = (SecondsNow() - t0) * 1000;
            if (pautocomp->FVisible()) {
                (pass ? again : popup)[n].ms.push_back(ms);
                (pass ? again : popup)[n].rows.push_back(CTll(pautocomp->ptll));
            }
            if (pass)
                continue;
            t0 = SecondsNow();
            Cot* pcot = PcotBuildSymbolSearch(grfCotMain, &ttm, iproj, typed.c_str(), false);
            cot[n].ms.push_back((SecondsNow() - t0) * 1000);
            cot[n].rows.push_back(CCot(pcot));
            FreeCot(pcot);
        }
        pautocomp->Hide();
        CommitTyping();
        SwSetSel(psw, 2, 4, 2, 4 + (int)typed.size());
        TypeChar('\b');
        CommitTyping();
    }
    for (int n = 1; n <= cchMax; ++n) {
        Report("pop-up shown", n, popup[n]);
        Report("  typed again", n, again[n]);
        Report("  index prefix search", n, cot[n]);
    }

    // A built-in snippet on the blank line, inserted, expanded and painted, then undone.
    Template* ptmpl = PtemplateListProgram() ? PtemplateListProgram()->Find("for", storageGlobal, "All with { }") : nullptr;
    if (!ptmpl || PswCurrent() != psw) {
        printf("autocompbench: no \"for\" snippet or the window is not current; no snippet figure\n");
    } else {
        Figures snip;
        for (int i = 0; i < 50; ++i) {
            CommitTyping();
            SwSetSel(psw, 2, 4, 2, 4);
            double t0 = SecondsNow();
            bool fOk = ptmpl->InsertInCurrentWindow();
            SwUpdate(psw);
            ::UpdateWindow(psw->hwnd);
            double ms = (SecondsNow() - t0) * 1000;
            if (fOk)
                snip.ms.push_back(ms);
            FUndo(pdoc);
        }
        std::sort(snip.ms.begin(), snip.ms.end());
        printf("%-30s median %8.2f ms  worst %8.2f ms  (%zu inserts; one frame is 16.7 ms)\n",
               "snippet inserted and expanded", snip.ms.empty() ? 0 : snip.ms[snip.ms.size() / 2],
               snip.ms.empty() ? 0 : snip.ms.back(), snip.ms.size());
    }
    AutoCompDestroy();
    return 0;
}
