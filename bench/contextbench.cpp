// contextbench: the Context window following the caret over a project built from a real tree.
// "contextbench FOLDER DATADIR [MAXFILES]" builds a project of the files under FOLDER (the first
// MAXFILES when given) in DATADIR (made, and removed at the end) as the editor builds one, makes
// it current, opens C files of it in source windows of an MDI frame with the Context window docked
// below, and takes carets at identifiers sampled with a fixed seed. At each caret the window has
// the focus and the caret has stopped (the input clock says 300 ms): the span measured runs from
// the Context window's idle pass to its view painted (the pass, the lookup it makes, the location
// shown and the view's paint). Beside it, in the same run and over the same carets, the jump
// bench's lookup of the same names (the reference taken, the sources searched and filtered).
// Median, 99th percentile and worst in milliseconds; goal: the panel at most 16 ms (median).
// Prints figures; asserts nothing.
#include "benchproj.h"
#include "benchtree.h"
#include "commands/cmd.h"
#include "desk/desklay.h"
#include "display/sw.h"
#include "display/swcon.h"
#include "display/swdraw.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/docfetch.h"
#include "search/detailpal.h"
#include "shell/applyopts.h"
#include "shell/keymap.h"
#include "symbols/lookup.h"
#include "symbols/tagsel.h"
#include "symbols/tll.h"
#include "toolbox/mdi.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <commctrl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t cDocsMax = 40;
constexpr size_t cCaretsMax = 1000;
constexpr uint32_t grfJump = grfLookupSymbols | grfLookupQuiet;

DWORD tickNow = 1000000;
DWORD BenchTick() { return tickNow; }
uint32_t BenchSinceInput() { return 300; }

// The window's log lines (why a pass showed nothing), counted by their text before any "=".
std::map<std::string, size_t> logCounts;
void NoteLog(const char* sz) { ++logCounts[std::string(sz, strcspn(sz, "="))]; }

struct Caret {
    Sw* psw;
    int32_t ln;
    int ich;
    int iWin;   // the window's place in the opening order
};

bool FIdStart(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_'; }
bool FIdChar(char ch) { return FIdStart(ch) || (ch >= '0' && ch <= '9'); }

// Identifiers of code lines (not comments, literals or directives), a caret somewhere on each.
void CollectCarets(Sw* psw, int iWin, std::mt19937* prng, std::vector<Caret>* pcarets)
{
    Doc* pdoc = psw->pdoc;
    bool fInComment = false;
    std::string line;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        DocLineText(pdoc, ln, &line);
        const char* pch = line.c_str();
        int cch = (int)line.size();
        int ich = 0;
        while (ich < cch && (pch[ich] == ' ' || pch[ich] == '\t'))
            ++ich;
        if (!fInComment && ich < cch && pch[ich] == '#')
            continue;
        while (ich < cch) {
            if (fInComment) {
                const char* pchEnd = strstr(pch + ich, "*/");
                if (!pchEnd)
                    break;
                ich = int(pchEnd - pch) + 2;
                fInComment = false;
            } else if (pch[ich] == '/' && ich + 1 < cch && pch[ich + 1] == '*') {
                fInComment = true;
                ich += 2;
            } else if (pch[ich] == '/' && ich + 1 < cch && pch[ich + 1] == '/') {
                break;
            } else if (pch[ich] == '"' || pch[ich] == '\'') {
                char chQuote = pch[ich];
                for (++ich; ich < cch && pch[ich] != chQuote; ++ich)
                    if (pch[ich] == '\\')
                        ++ich;
                ++ich;
            } else if (FIdStart(pch[ich])) {
                int ichFirst = ich;
                while (ich < cch && FIdChar(pch[ich]))
                    ++ich;
                pcarets->push_back({psw, ln, ichFirst + int((*prng)() % unsigned(ich - ichFirst)), iWin});
            } else {
                ++ich;
            }
        }
    }
}

void Row(const char* szWhat, std::vector<double> ms, const char* szNote)
{
    if (ms.empty()) {
        printf("%-44s no figures (no %s)\n", szWhat, szNote);
        return;
    }
    std::sort(ms.begin(), ms.end());
    size_t n = ms.size();
    double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    printf("%-44s median %8.3f ms  p99 %8.3f ms  worst %8.3f ms  (%zu %s)\n", szWhat, median,
           ms[std::min(n - 1, (n * 99 + 99) / 100 - 1)], ms[n - 1], n, szNote);
}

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        printf("usage: contextbench FOLDER DATADIR [MAXFILES]\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    char szRoot[256], szData[256];
    if (!FStartProjBench("contextbench", argv[1], argv[2], szRoot, szData))
        return 1;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    FInitUtils(nullptr);
    if (!FInitScreen(nullptr) || !InitCmdTable()) {
        printf("contextbench: no screen\n");
        return 1;
    }
    InitKeyMaps();
    DisplayOpts().fNoCascade = 1;
    DisplayOpts().MaximizeNewWindows = 0;
    SetSwForegroundForTest(1);
    std::vector<std::string> paths = BenchTreeFiles(szRoot);
    long cMaxFiles = argc > 3 ? atol(argv[3]) : 0;
    if (cMaxFiles > 0 && (size_t)cMaxFiles < paths.size()) {
        paths.resize((size_t)cMaxFiles);
        printf("the first %ld files only (MAXFILES)\n", cMaxFiles);
    }
    int32_t iproj = IprojBuildCurrentBenchProject("contextbench", szRoot, szData, paths);
    if (iproj < 0)
        return 1;

    WNDCLASSW wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"contextbench_frame";
    ::RegisterClassW(&wc);
    HWND hwndFrame = ::CreateWindowExW(0, L"contextbench_frame", L"contextbench", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                       0, 0, 1200, 900, nullptr, nullptr, nullptr, nullptr);
    hwndMainFrame = hwndFrame;
    if (!hwndFrame || !MdiCreateClient(hwndFrame, nullptr, -1, 5000) || !FInitDeskMgr(hwndFrame, hwndMdiClient)) {
        printf("contextbench: no frame\n");
        return 1;
    }
    ::SetForegroundWindow(hwndFrame);
    ContextWindowOpts().SetDefaults();
    SetContextClockForTest(BenchTick, BenchSinceInput);
    SetContextLogHookForTest(NoteLog);
    if (!FEnsureContextWindow() || !DetailPal::Get()) {
        printf("contextbench: no Context window\n");
        return 1;
    }
    DetailPal* ppal = DetailPal::Get();
    ppal->Show(true);
    if (ppal->phost)
        ppal->phost->ShowHost(true);
    Pump();

    std::mt19937 rng(43);
    std::vector<const std::string*> cfiles;
    for (const std::string& p : paths) {
        size_t dot = p.rfind('.');
        if (dot != std::string::npos && (p.compare(dot, 2, ".c") == 0 && p.size() == dot + 2))
            cfiles.push_back(&p);
    }
    std::shuffle(cfiles.begin(), cfiles.end(), rng);
    if (cfiles.size() > cDocsMax)
        cfiles.resize(cDocsMax);
    std::vector<Caret> carets;
    int iWin = 0;
    for (const std::string* pp : cfiles) {
        Doc* pdoc = PdocOpen(pp->c_str(), iproj, false);
        if (!pdoc)
            continue;
        FUpdateDocSymbols(pdoc, false);
        Sw* psw = SwCreatePlain(pdoc, -1);
        if (!psw)
            continue;
        CollectCarets(psw, iWin++, &rng, &carets);
        Pump();
    }
    std::shuffle(carets.begin(), carets.end(), rng);
    if (carets.size() > cCaretsMax)
        carets.resize(cCaretsMax);
    // Window by window, as a reader moves about a file: activating an MDI window under Wine takes
    // far longer than anything measured here, and is not part of it.
    std::stable_sort(carets.begin(), carets.end(), [](const Caret& a, const Caret& b) { return a.iWin < b.iWin; });
    printf("%zu carets at identifiers of %zu C files in source windows (fixed seed)\n", carets.size(), cfiles.size());

    std::vector<double> msPanel, msLookup;
    size_t cShown = 0, cFound = 0;
    for (const Caret& car : carets) {
        if (PswCurrent() != car.psw)
            SwActivate(car.psw);
        SwSetFocus(car.psw);
        SwSetSel(car.psw, car.ln, car.ich, car.ln, car.ich);
        Pump();
        // The jump bench's lookup of the same reference.
        TagRef ref{};
        double t0 = SecondsNow();
        TagRefFromDocPos(&ref, car.psw->pdoc, car.ln, car.ich);
        if (!ref.szName[0] || ref.kind == refkPunct || ref.kind == refkNumber || ref.kind == refkKeyword)
            continue;
        TagRefSetQualName(&ref, ref.szName);
        Tll* ptll = TllCreate();
        bool fFound = ptll && FTagRefSearchSources(&ref, grfJump, ptll) &&
                      FTagRefFilterResults(ptll, &ref, grfJump, false, false) && CTll(ptll) > 0;
        double t1 = SecondsNow();
        FreeTll(ptll);
        msLookup.push_back((t1 - t0) * 1e3);
        cFound += fFound;
        // The Context window's pass with its view painted.
        tickNow += 1100;
        int cLoadsBefore = ppal->cShowLoads;
        std::string shownBefore = ppal->locShown.info.sad.szName;
        double t2 = SecondsNow();
        ppal->Update(false, false);
        SwUpdateDisplay(ppal->psw, 0);
        ::UpdateWindow(ppal->hwnd);
        double t3 = SecondsNow();
        msPanel.push_back((t3 - t2) * 1e3);
        cShown += ppal->cShowLoads != cLoadsBefore || shownBefore != ppal->locShown.info.sad.szName;
    }
    printf("%zu names: %zu found by the lookup, %zu changed what the Context window shows\n", msPanel.size(), cFound,
           cShown);
    size_t cLines = 0;
    for (const auto& [line, c] : logCounts)
        if (cLines++ < 12)
            printf("  %zu x log \"%s\"\n", c, line.c_str());
    Row("Context window: caret stopped to view painted", msPanel, "carets");
    Row("jump bench's lookup of the same names", msLookup, "lookups");
    SetContextClockForTest(nullptr, nullptr);
    SetContextLogHookForTest(nullptr);
    deskMgr.CloseAllHosts();
    ProjClose(iproj, true);
    FDeleteDirTree(szData);
    return 0;
}
