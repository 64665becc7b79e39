// searchfiles: search in files over a project built from a real tree, into the search-results
// buffer, quiet. "searchfiles FOLDER DATADIR FILES RARE" builds a project of every file under
// FOLDER in DATADIR (synchronised, so every file has its word signatures) and makes it current;
// FILES receives the project's files relative to FOLDER for the peers. Then each row runs
// SearchFileList over the project's file list three times and prints the first and the median
// time, the lines listed and the files searched: an absent word, the rare identifier RARE, a
// common one (palloc), "return" (a keyword of C: never in the signatures), a regular expression
// and a keyword expression. Without arguments it prints its usage and ends at once (the script
// times that as Wine's start). Prints figures; asserts nothing.
#include "benchproj.h"
#include "benchtree.h"
#include "search/find.h"
#include "search/searcher.h"
#include "shell/config.h"
#include "project/stbfile.h"
#include "toolbox/stb.h"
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        printf("usage: searchfiles FOLDER DATADIR FILES RARE\n");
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
    FreeFileList(hstb);
    ProjClose(iproj, false);
    FDeleteDirTree(szData);
    return 0;
}
