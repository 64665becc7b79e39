// searchfiles: search in files over a project built from a real tree, into the search-results
// buffer, quiet. "searchfiles FOLDER DATADIR FILES RARE" builds a project of every file under
// FOLDER in DATADIR (synchronised, so every file has its word signatures) and makes it current;
// FILES receives the project's files relative to FOLDER for the peers. Then each row runs
// SearchFileList over the project's file list three times and prints the first and the median
// time, the lines listed and the files searched: an absent word, the rare identifier RARE, a
// common one (palloc), "return" (a keyword of C: never in the signatures), a regular expression
// and a keyword expression. Then Search Project for RARE by methods 0 and 2, with the word index
// and with it bypassed, and with RENAME a Smart Rename of that function over the tree (the
// script hands over a copy). Without arguments it prints its usage and ends at once (the script
// times that as Wine's start). Prints figures; asserts nothing.
#include "benchproj.h"
#include "benchtree.h"
#include "search/find.h"
#include "search/searcher.h"
#include "shell/config.h"
#include "project/stbfile.h"
#include "toolbox/stb.h"
#include "doc/doc.h"
#include "project/project.h"
#include "search/findref.h"
#include "search/searchproj.h"
#include "search/wordidx.h"
#include "symbols/lookup.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include "symbols/ttm.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Query {
    const char* szRow;
    std::string pattern;
    int method;
};

struct Outcome {
    double s = -1;
    int cLines = 0, cSearched = 0, cMatched = 0;
};

Outcome RunOnce(const Query& q, const HeapBlock* hstb)
{
    SearchOptions o;
    SetDefaultSearchOptions(&o, q.method);
    o.IgnoreCase = 0;
    o.FindWholeWords = 1;
    o.ResultContainer = 0;
    o.ResultFileName = o.ResultLineNumber = o.ResultLineText = 1;
    if (q.method == smKeyword) {
        o.FindWordVariations = 0;
        o.FindFragments = 0;
    }
    SearchRun run;
    run.Init();
    Outcome out;
    double t0 = SecondsNow();
    int r = SearchFilesIntoResults(&run, &o, q.pattern.c_str(), hstb, nullptr, -1, fSearchNoDisplay);
    out.s = SecondsNow() - t0;
    if (r != 1)
        out.s = -1;
    out.cSearched = run.cFilesSearched;
    out.cMatched = run.cFilesMatched;
    if (Doc* pdoc = PdocSearchResultsIfOpen())
        out.cLines = q.method == smKeyword ? run.cMatches : pdoc->cln - 1;   // the header is the first line
    run.Free();
    return out;
}

// Every file's word signature untrusted (fBypass) or trusted again: a run reads every file.
void BypassIndex(int32_t iproj, bool fBypass)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    uint32_t* rgw = pproj ? RgwFileIndex(pproj) : nullptr;
    for (int32_t pos = 0; rgw && pos < pproj->cFiles; ++pos)
        rgw[pos] = fBypass ? rgw[pos] | grfFileSignatureUntrusted : rgw[pos] & ~grfFileSignatureUntrusted;
}

// Search Project over every project file, as its dialog runs it: the median of three.
double MedianSearchProject(const char* szPattern, int method)
{
    SearchOptions o;
    SetDefaultSearchOptions(&o, method);
    o.IgnoreCase = 0;
    o.FindWholeWords = 1;
    o.FindWordVariations = o.FindFragments = 0;
    std::vector<double> s;
    for (int i = 0; i < 3; ++i) {
        double t0 = SecondsNow();
        int r = SearchProjectRun(szPattern, nullptr, &o, scopeAllProjectFiles, nullptr);
        s.push_back(r == 1 ? SecondsNow() - t0 : -1);
    }
    std::sort(s.begin(), s.end());
    return s[1];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        printf("usage: searchfiles FOLDER DATADIR FILES RARE [RENAME]\n");
        return 2;
    }
    char szRoot[256], szData[256];
    if (!FStartProjBench("searchfiles", argv[1], argv[2], szRoot, szData))
        return 1;
    std::vector<std::string> paths = BenchTreeFiles(szRoot);
    if (!FWriteBenchFileList(argv[3], szRoot, paths))
        printf("searchfiles: cannot write %s\n", argv[3]);
    int32_t iproj = IprojBuildCurrentBenchProject("searchfiles", szRoot, szData, paths);
    if (iproj < 0)
        return 1;
    ProjRec* pproj = PprojOf(iproj);
    HfdbOpenSearchIndex(iproj);
    printf("word signatures: %d records\n", pproj && pproj->hfdbXr ? (int)CRecOfHfdb(pproj->hfdbXr) : 0);
    HeapBlock* hstb = HstbFileList(nullptr, iproj, nullptr);
    if (!hstb) {
        printf("searchfiles: no file list\n");
        return 1;
    }
    SearchPrefs().SearchResultsChange = 1;   // each run replaces the buffer
    const Query rgq[] = {
        {"absent word", "zqxjvwordnotthere", smSimple},
        {"rare identifier", argv[4], smSimple},
        {"common identifier", "palloc", smSimple},
        {"keyword (return)", "return", smSimple},
        {"regular expression", "pg_[a-z]+_internal", smRegex},
        {"keyword expression", "palloc AND pfree", smKeyword},
    };
    for (const Query& q : rgq) {
        std::vector<Outcome> rg;
        for (int i = 0; i < 3; ++i)
            rg.push_back(RunOnce(q, hstb));
        std::vector<double> s;
        for (const Outcome& o : rg)
            s.push_back(o.s);
        std::sort(s.begin(), s.end());
        printf("searchfiles %-20s first %8.3f s  median %8.3f s  lines=%d  searched=%d of %d  with matches=%d\n",
               q.szRow, rg[0].s, s[1], rg[2].cLines, rg[2].cSearched, CStb(hstb), rg[2].cMatched);
    }
    // Search Project for the rare identifier, methods 0 and 2, with the index and without.
    for (int method : {smSimple, smKeyword}) {
        double sIndex = MedianSearchProject(argv[4], method);
        BypassIndex(iproj, true);
        double sBypass = MedianSearchProject(argv[4], method);
        BypassIndex(iproj, false);
        char szRow[64];
        snprintf(szRow, sizeof szRow, "search project m%d rare", method);
        printf("searchfiles %-20s median %8.3f s  index bypassed %8.3f s  (%.1fx faster with the index)\n", szRow, sIndex,
               sBypass, sIndex > 0 ? sBypass / sIndex : 0);
        printf("goal: %s at least 10x faster with the index: %s\n", szRow,
               sIndex > 0 && sBypass >= 10 * sIndex ? "met" : "not met");
    }
    // Smart Rename of RENAME (argument 5) to RENAME_renamed on the tree, which is the script's copy.
    if (argc > 5) {
        TagRef ref;
        InitTagRef(&ref, argv[5], 0, 0, nullptr, 0, 3, &ttmFunctionLike, &ttmFunctionLike);
        TagLoc loc;
        if (FTagRefLookupOne(&ref, grfLookupSymbols | grfLookupQuiet, &loc)) {
            FileOpts().MakeBackup = 0;
            SearchOptions o = *PsearchOptions(SearchKind::SmartRename);
            o.ShowResults = o.ReplaceConfirm = o.ReplaceConfirmFile = 0;
            o.SkipComments = 1;
            std::string szNew = std::string(argv[5]) + "_renamed";
            SearchRun run;
            run.Init();
            double t0 = SecondsNow();
            int r = run.SetupSymbolRename(&loc.info, &o, szNew.c_str(), nullptr) >= 0 ? run.RenameReferences() : -1;
            double sRename = SecondsNow() - t0;
            printf("searchfiles %-20s %8.3f s  (%d replacements%s)\n", "smart rename", sRename, run.cMatches,
                   r == 1 ? "" : ", failed");
            run.Free();
        } else {
            printf("searchfiles smart rename: no function %s\n", argv[5]);
        }
    }
    FreeFileList(hstb);
    ProjClose(iproj, false);
    FDeleteDirTree(szData);
    return 0;
}
