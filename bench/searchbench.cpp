// searchbench: the document search engine and the project word index. "searchbench FILE ABSENT
// COMMON [FOLDER DATADIR]" opens FILE (the script writes one of 1,000,000 lines) as a document and
// times, for both engines (own and Perl-compatible): a whole-word search for ABSENT forward from
// the start and backward from the end (neither finds anything), and a count of the lines holding
// COMMON (the number grep -c gives). Then every COMMON is replaced by a word of the same length
// with a count, beside a plain read of the file into memory and a write of it to another file.
// With FOLDER and DATADIR a project of the C files under FOLDER is built in DATADIR (made, and
// removed at the end) and, for every file, its word signatures are built beside its parse.
// With LASTFILE LASTWORD (a copy of FILE whose last line holds LASTWORD, nowhere else) the search
// commands run in a source window on it: Search Forward from the top to LASTWORD, and "Whole File"
// listing COMMON into the search-results buffer (file, line number and text, as grep -n gives).
// Without arguments it prints its usage and ends at once. Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "benchproj.h"
#include "benchtree.h"
#include "benchkeys.h"
#include "display/style.h"
#include "display/stymain.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "search/cmdfind.h"
#include "search/searcher.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "toolbox/screen.h"
#include "doc/docedit.h"
#include "doc/sel.h"
#include "lang/parse.h"
#include "search/find.h"
#include "search/wordidx.h"
#include "toolbox/rex.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

SearchOptions Options(int32_t rexType, bool fBackward)
{
    SearchOptions o;
    SetDefaultSearchOptions(&o, smSimple);
    o.IgnoreCase = 0;
    o.FindWholeWords = 1;
    o.WrapAround = 0;
    o.FindBackward = fBackward;
    o.UseRegexp = rexType != rexOwn;
    o.RegexType = rexType;
    o.ResultContainer = 0;   // no lexical filter: the plain line search
    return o;
}

const char* SzEngine(int32_t rexType) { return rexType == rexOwn ? "own" : "pcre"; }

void SearchRows(Doc* pdoc, const char* szAbsent, const char* szCommon)
{
    for (int32_t rexType : {rexOwn, rexPcre}) {
        for (bool fBack : {false, true}) {
            SearchOptions o = Options(rexType, fBack);
            SearchRun run;
            run.Init();
            run.grf |= fSearchQuiet;
            if (run.Setup(&o, szAbsent, nullptr, nullptr) < 0) {
                printf("setup failed\n");
                return;
            }
            Sel sel;
            double t0 = SecondsNow();
            bool f = fBack ? run.Find(pdoc, 0, pdoc->cln - 1, ichSearchLineEnd, &sel) : run.Find(pdoc, 0, 0, 0, &sel);
            double s = SecondsNow() - t0;
            printf("absent word %-8s %-4s %8.3f s  %s\n", fBack ? "backward" : "forward", SzEngine(rexType), s,
                   f ? "FOUND (wrong)" : "none");
            run.Free();
        }
        // Lines holding the word: one hit per line, the next search at the next line.
        SearchOptions o = Options(rexType, false);
        o.FindOnePerLine = 1;
        SearchRun run;
        run.Init();
        run.grf |= fSearchQuiet;
        run.Setup(&o, szCommon, nullptr, nullptr);
        Sel sel;
        int cLines = 0;
        double t0 = SecondsNow();
        for (int32_t ln = 0; run.Find(pdoc, 0, ln, 0, &sel); ln = sel.lnFirst + 1)
            ++cLines;
        double s = SecondsNow() - t0;
        printf("common word lines  %-4s %8.3f s  lines=%d\n", SzEngine(rexType), s, cLines);
        run.Free();
    }
}

void ReplaceRows(Doc* pdoc, const char* szFile, const char* szCommon)
{
    std::string rep(strlen(szCommon), 'Q');
    double t0 = SecondsNow();
    int c = ReplaceInDoc(pdoc, szCommon, rep.c_str(), 0, pdoc->cln, false, rexOwn, false, true, false);
    double sReplace = SecondsNow() - t0;
    // The plain operation: the file read whole and written whole.
    t0 = SecondsNow();
    std::string data;
    if (FILE* pf = fopen(szFile, "rb")) {
        char buf[1 << 16];
        for (size_t cb; (cb = fread(buf, 1, sizeof buf, pf)) > 0;)
            data.append(buf, cb);
        fclose(pf);
    }
    std::string copy = std::string(szFile) + ".copy";
    if (FILE* pf = fopen(copy.c_str(), "wb")) {
        fwrite(data.data(), 1, data.size(), pf);
        fclose(pf);
    }
    double sPlain = SecondsNow() - t0;
    remove(copy.c_str());
    printf("replace common word      %8.3f s  replaced=%d\n", sReplace, c);
    printf("plain read and write     %8.3f s  bytes=%zu\n", sPlain, data.size());
    printf("replace / plain          %8.2f x  (goal 1.50)\n", sPlain > 0 ? sReplace / sPlain : 0);
}

void SignatureRows(const char* szRoot, const char* szData)
{
    std::vector<std::string> all = BenchTreeFiles(szRoot), paths;
    for (const std::string& p : all)
        if (p.size() > 2 && (p.compare(p.size() - 2, 2, ".c") == 0 || p.compare(p.size() - 2, 2, ".h") == 0))
            paths.push_back(p);
    size_t cAdded = 0;
    int32_t iproj = IprojCreateBenchProject(szRoot, szData, paths, &cAdded);
    if (iproj < 0) {
        printf("the project could not be created\n");
        return;
    }
    iprojCurrent = iproj;
    HfdbOpenSearchIndex(iproj);
    double sParse = 0, sIndex = 0;
    size_t cFiles = 0, cIndexed = 0;
    for (const std::string& p : paths) {
        Doc* pdoc = PdocOpenTransient(p.c_str(), iproj);
        if (!pdoc)
            continue;
        ++cFiles;
        double t0 = SecondsNow();
        FUpdateDocSymbols(pdoc, false);
        double t1 = SecondsNow();
        cIndexed += BuildFileWordIndex(iproj, pdoc, false);
        double t2 = SecondsNow();
        sParse += t1 - t0;
        sIndex += t2 - t1;
        DocFree(pdoc, false);
    }
    printf("parse of %zu files          %8.3f s\n", cFiles, sParse);
    printf("signatures of %zu files     %8.3f s\n", cIndexed, sIndex);
    printf("signatures / parse       %8.2f x  (goal 0.25)\n", sParse > 0 ? sIndex / sParse : 0);
    iprojCurrent = -1;
    ProjClose(iproj, false);
    FDeleteDirTree(szData);
}

// The search commands in a source window of their own, as a user runs them.
void CommandRows(const char* szFile, const char* szLastWord, const char* szCommon)
{
    if (!FInitScreen(nullptr)) {
        printf("screen start-up failed\n");
        return;
    }
    SetDefaultDocTypes();
    SetCurStyleSheet(StyleSheetNew(), false);
    DisplayOpts().MaximizeNewWindows = 0;
    DisplayOpts().fNoCascade = 1;
    SearchPrefs().SearchResultsChange = 1;   // a fresh listing each time, never a question
    HWND hwndFrame = HwndBenchFrame(L"corSearchBenchFrame", L"searchbench");
    Doc* pdoc = hwndFrame ? PdocOpen(szFile, -1, false) : nullptr;
    Sw* psw = pdoc ? SwCreatePlain(pdoc, 0) : nullptr;
    if (!psw) {
        printf("cannot show %s\n", szFile);
        return;
    }
    SearchOptions* popt = PsearchOptionsGlobal();
    popt->IgnoreCase = 0, popt->UseRegexp = 0, popt->FindWholeWords = 0, popt->FindBackward = 0;
    popt->ResultFileName = popt->ResultLineNumber = popt->ResultLineText = 1;
    popt->ResultContainer = 0, popt->ResultSourceLinks = 1;
    SetSearchPattern(szLastWord, nullptr, patOriginTyped);
    SwSetSel(psw, 0, 0, 0, 0);
    double t0 = SecondsNow();
    int r = SearchCmd(42);
    double sForward = SecondsNow() - t0;
    printf("search forward to last line %8.3f s  line=%d%s\n", sForward, psw->sel.lnFirst + 1, r ? " (not found)" : "");
    t0 = SecondsNow();
    r = ListWholeFileMatches(pdoc, szCommon, 0, -1);
    double sList = SecondsNow() - t0;
    Doc* pdocResults = PdocSearchResultsIfOpen();
    printf("whole file list common      %8.3f s  lines=%d%s\n", sList, pdocResults ? pdocResults->cln - 1 : 0,
           r ? " (failed)" : "");
    while (Sw* pswAny = PswFirst())
        SwDestroy(pswAny);
    ::DestroyWindow(hwndFrame);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        printf("usage: searchbench FILE ABSENT COMMON [FOLDER DATADIR [LASTFILE LASTWORD]]\n");
        return 0;
    }
    char szRoot[256] = "", szData[256] = "";
    if (argc >= 6) {
        if (!FStartProjBench("searchbench", argv[4], argv[5], szRoot, szData))
            return 1;
    } else if (!FStartDocBench() || !FCreateBuiltinLangs()) {
        printf("start-up failed\n");
        return 1;
    }
    double t0 = SecondsNow();
    Doc* pdoc = PdocOpen(argv[1], -1, false);
    if (!pdoc) {
        printf("cannot open %s\n", argv[1]);
        return 1;
    }
    printf("open %d lines               %8.3f s\n", pdoc->cln, SecondsNow() - t0);
    SearchRows(pdoc, argv[2], argv[3]);
    ReplaceRows(pdoc, argv[1], argv[3]);
    DocFree(pdoc, false);
    if (argc >= 6)
        SignatureRows(szRoot, szData);
    if (argc >= 8)
        CommandRows(argv[6], argv[7], argv[3]);
    return 0;
}
