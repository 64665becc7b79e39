// formatbench: the line formatter over a 1,000,000-line C file, in lines/s: every line in order
// (the lexer state carries from line to line), lines in a scattered order (each formatted fresh,
// its state from the lexer-state cache) and one line asked again in quick mode (the cache
// answers), each beside DocFetchLine of the same lines in the same order in the same run.
// Given "TREE DATADIR [FILE]" (formatbench.sh passes Debian's postgresql-15 sources) it instead
// builds a project of FILE's folder and times, over FILE (default
// src/backend/utils/adt/ruleutils.c) as a document of that project, the lines per second with
// symbol styling beside styling off, and the keystroke to repaint of an 800 x 600 window on it
// with styling beside styling off, median and worst of 400.
// Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "benchkeys.h"
#include "benchproj.h"
#include "benchtree.h"
#include "commands/cmd.h"
#include "display/fli.h"
#include "display/format.h"
#include "display/stymain.h"
#include "display/sw.h"
#include "display/swdraw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/typing.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "lang/tokline.h"
#include "shell/applyopts.h"
#include "shell/dta.h"
#include "shell/keymap.h"
#include "toolbox/filepath.h"
#include "toolbox/keyinp.h"
#include "toolbox/mdi.h"
#include "symbols/tgl.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char* const rgszBody[] = {
    "/* Counts the entries of a table.",
    "   Returns the count, or -1 on error. */",
    "static int count_entries(const struct table *pt, int limit)",
    "{",
    "\tint n = 0;   // entries seen",
    "\tif (pt == NULL || limit <= 0)",
    "\t\treturn -1;",
    "\tfor (int i = 0; i < pt->size && n != limit; i++) {",
    "\t\tif (pt->rows[i].flags & 0x1f)",
    "\t\t\tn += 1;",
    "\t}",
    "\tprintf(\"%d entries in \\\"%s\\\"\\n\", n, pt->name);",
    "\treturn n >= 100 ? 100 : n * 2 / 3;",
    "}",
    "",
};
constexpr int cBody = sizeof(rgszBody) / sizeof(rgszBody[0]);

Doc* PdocWriteCLines(const char* szPath, int cln)
{
    FILE* pf = fopen(szPath, "wb");
    if (!pf)
        return nullptr;
    for (int i = 0; i < cln; ++i)
        fprintf(pf, "%s\r\n", rgszBody[i % cBody]);
    fclose(pf);
    Doc* pdoc = PdocOpen(szPath, -1, false);
    if (!pdoc)
        printf("cannot open %s\n", szPath);
    return pdoc;
}

double Rate(int c, double s) { return s > 0 ? c / s : 0; }

// ---- The tree mode: symbol styling over a real file in its project ----

void SetSymbolStyling(bool fOn)
{
    DisplayOptions& opts = DisplayOpts();
    opts.Declarations = opts.RefsToFunctionLocals = opts.RefsToNonFunctionLocals = opts.RefsToTypeMembers = fOn;
    FormatResetCache();
}

// Every line of the document in one pass, best of three.
double SecondsOfAllLines(Doc* pdoc, long long* pcch)
{
    double sBest = 1e9;
    for (int round = 0; round < 3; ++round) {
        FormatBegin(pdoc, 0, nullptr, false);
        double t0 = SecondsNow();
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            FormatDocLine(ln);
            *pcch += PfliCur()->crun;
        }
        sBest = std::min(sBest, SecondsNow() - t0);
        FormatEnd();
    }
    return sBest;
}

// Keystrokes on lines from lnFrom on, each timed until the window has painted it: median and
// worst in milliseconds.
void TimeKeystrokes(Sw* psw, int32_t lnFrom, double* pmed, double* pworst)
{
    const int cSamples = 400, cKeysPerLine = 20;
    CommitTyping();
    SwScrollToLine(psw, std::max<int32_t>(0, lnFrom - 5), true);
    SwInvalidate(psw);
    SwUpdate(psw);
    std::vector<double> v = KeystrokeSeconds(psw, lnFrom, 0, cSamples, cKeysPerLine, [] { TypeChar('x'); });
    std::sort(v.begin(), v.end());
    *pmed = v[v.size() / 2] * 1e3;
    *pworst = v.back() * 1e3;
}

int TreeBench(int argc, char** argv)
{
    char szRoot[256], szData[256];
    if (!FStartProjBench("formatbench", argv[1], argv[2], szRoot, szData) || !InitCmdTable())
        return 1;
    InitKeyMaps();
    SetAppRunState(appRunNormal);
    HKEY hkey = HkeyCreateSubkey(HKEY_CURRENT_USER, "Software\\CorlithBench\\Screen");
    if (!hkey || !FInitUtils(hkey) || !FInitScreen(hkey) || !ResetStyleSheet()) {
        printf("cannot start the display layers\n");
        return 1;
    }
    std::string rel = argc > 3 ? argv[3] : "src\\backend\\utils\\adt\\ruleutils.c";
    for (char& ch : rel)
        if (ch == '/')
            ch = '\\';
    std::string path = std::string(szRoot) + "\\" + rel;
    std::string folder = path.substr(0, path.rfind('\\'));
    std::vector<std::string> all, paths;
    int cLong = 0;
    CollectBenchTree(std::wstring(folder.begin(), folder.end()), &all, &cLong);
    for (const std::string& p : all)
        if (p.size() > 2 && (p.compare(p.size() - 2, 2, ".c") == 0 || p.compare(p.size() - 2, 2, ".h") == 0))
            paths.push_back(p);
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
        printf("formatbench: %s is not in the tree\n", path.c_str());
        return 1;
    }
    int32_t iproj = IprojBuildCurrentBenchProject("formatbench", szRoot, szData, paths);
    if (iproj < 0)
        return 1;
    Doc* pdoc = PdocOpen(path.c_str(), iproj, false);
    if (!pdoc) {
        printf("cannot open %s\n", path.c_str());
        return 1;
    }
    DocDetectType(pdoc);
    FParseDoc(pdoc, false, false);
    printf("%s: %d lines, %d symbols at the top level\n", rel.c_str(), pdoc->cln, CTgle(pdoc->tgl));

    long long cch = 0;
    SetSymbolStyling(false);
    SecondsOfAllLines(pdoc, &cch);   // the lexer-state cache and the file cache filled
    double sOff = SecondsOfAllLines(pdoc, &cch);
    SetSymbolStyling(true);
    SecondsOfAllLines(pdoc, &cch);   // the lookup caches as a window that has shown the file has them
    double sOn = SecondsOfAllLines(pdoc, &cch);
    printf("symbol styling, consecutive lines: format %.0f lines/s, styling off %.0f lines/s\n", Rate(pdoc->cln, sOn),
           Rate(pdoc->cln, sOff));

    SetDefaultDocTypes();
    SetCurStyleSheet(StyleSheetNew(), false);
    EditOpts().BounceParens = 0;
    DisplayOpts().MaximizeNewWindows = 0;
    DisplayOpts().fNoCascade = 1;
    HWND hwndFrame = HwndBenchFrame(L"corFormatBenchFrame", L"formatbench");
    if (!hwndFrame)
        return 1;
    Sw* psw = SwCreatePlain(pdoc, 0);
    if (!psw)
        return 1;
    if (::IsZoomed(psw->hwnd))
        MdiRestore(psw->hwnd);
    ::MoveWindow(psw->hwnd, 0, 0, 800, 600, TRUE);
    ::UpdateWindow(psw->hwnd);
    int32_t lnMid = pdoc->cln / 2;
    double medOn, worstOn, medOff, worstOff;
    SetSymbolStyling(true);
    TimeKeystrokes(psw, lnMid, &medOn, &worstOn);
    SetSymbolStyling(false);
    TimeKeystrokes(psw, lnMid, &medOff, &worstOff);
    printf("keystroke to repaint, symbol styling  median %8.2f ms  worst %8.2f ms; styling off median %8.2f ms  "
           "worst %8.2f ms\n",
           medOn, worstOn, medOff, worstOff);
    printf("(checksum %lld)\n", cch);
    SwDestroy(psw);
    ::DestroyWindow(hwndFrame);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3)
        return TreeBench(argc, argv);
    if (argc == 2) {
        printf("usage: formatbench [TREE DATADIR [FILE]]\n");
        return 2;
    }
    if (!FStartDocBench())
        return 1;
    HKEY hkey = HkeyCreateSubkey(HKEY_CURRENT_USER, "Software\\CorlithBench\\Screen");
    if (!hkey || !FInitUtils(hkey) || !FInitScreen(hkey) || !FCreateBuiltinLangs() || !ResetStyleSheet()) {
        printf("cannot start the display layers\n");
        return 1;
    }
    SetDefaultDocTypes();
    const int cln = 1000000;
    char szPath[MAX_PATH];
    ::GetTempPathA(MAX_PATH, szPath);
    strcat(szPath, "formatbench.c");
    Doc* pdoc = PdocWriteCLines(szPath, cln);
    if (!pdoc)
        return 1;
    pdoc->ilang = 1;
    pdoc->lang = PlangOfIlang(1);
    pdoc->dlex = PdlexNewForDoc(pdoc);

    Sln sln;
    long long cch = 0;
    double t0 = SecondsNow();
    for (int32_t ln = 0; ln < cln; ++ln) {
        DocFetchLine(pdoc, ln, &sln);
        cch += sln.cch;
    }
    double sFetch = SecondsNow() - t0;

    FormatBegin(pdoc, 0, nullptr, false);
    t0 = SecondsNow();
    for (int32_t ln = 0; ln < cln; ++ln) {
        FormatDocLine(ln);
        cch += PfliCur()->crun;
    }
    double sFormat = SecondsNow() - t0;
    FormatEnd();
    printf("consecutive lines: format %.0f lines/s, DocFetchLine %.0f lines/s\n", Rate(cln, sFormat),
           Rate(cln, sFetch));

    // The lexer states of every line, made once, as an editor has them after its first scan.
    t0 = SecondsNow();
    LexStateAt(pdoc, cln - 1, 0);
    printf("lexer-state cache filled: %.0f lines/s\n", Rate(cln, SecondsNow() - t0));

    const int cFresh = 200000;
    std::vector<int32_t> rgln(cFresh);
    for (int i = 0; i < cFresh; ++i)
        rgln[i] = static_cast<int32_t>((static_cast<long long>(i) * 7919 * 2 + 13) % cln);
    t0 = SecondsNow();
    for (int32_t ln : rgln) {
        DocFetchLine(pdoc, ln, &sln);
        cch += sln.cch;
    }
    sFetch = SecondsNow() - t0;
    FormatBegin(pdoc, 0, nullptr, false);
    t0 = SecondsNow();
    for (int32_t ln : rgln) {
        FormatDocLine(ln);
        cch += PfliCur()->crun;
    }
    sFormat = SecondsNow() - t0;
    FormatEnd();
    printf("lines formatted fresh (scattered): format %.0f lines/s, DocFetchLine %.0f lines/s\n",
           Rate(cFresh, sFormat), Rate(cFresh, sFetch));

    const int cHits = 1000000;
    const int32_t lnHit = 500007;
    t0 = SecondsNow();
    for (int i = 0; i < cHits; ++i) {
        DocFetchLine(pdoc, lnHit, &sln);
        cch += sln.cch;
    }
    sFetch = SecondsNow() - t0;
    FormatBegin(pdoc, 0, nullptr, false);
    FormatSetQuickMode(fqmLayout);
    t0 = SecondsNow();
    for (int i = 0; i < cHits; ++i) {
        FormatDocLine(lnHit);
        cch += PfliCur()->crun;
    }
    sFormat = SecondsNow() - t0;
    FormatEnd();
    printf("cache hits (one line, quick mode): format %.0f lines/s, DocFetchLine %.0f lines/s\n",
           Rate(cHits, sFormat), Rate(cHits, sFetch));
    printf("(checksum %lld)\n", cch);

    DocFree(pdoc, false);
    ::DeleteFileA(szPath);
    return 0;
}
