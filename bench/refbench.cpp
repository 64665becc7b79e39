// refbench: every reference of a name through the reference search, over a project built from a
// real tree. "refbench FOLDER DATADIR NAME FILES REFS [MAXFILES]" builds a project of the files
// under FOLDER (the first MAXFILES when given) in DATADIR (made, and removed at the end) as the
// editor builds one and makes it current; then NAME is looked up as a function and all its
// references are found twice: with the reference check (each match looked up where it stands
// and kept when it is that function) and without it (every whole-word match of the name outside
// comments and strings). One untimed pass first, so that both timed passes meet the same file
// cache. FILES receives the project's files relative to FOLDER ("/" between folders) for the
// peers' indexes; REFS the references of both passes ("checked" or "plain", TAB, file, TAB,
// line from 1) for the script to set beside the peers' lines.
// Without arguments it prints its usage and ends at once (the script times that as Wine's start).
// Prints figures; asserts nothing.
#include "benchproj.h"
#include "benchtree.h"
#include "search/search.h"
#include "symbols/lookup.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int ilangCpp = 3;   // what the default document types give ".c" and ".h" files

// One pass: its seconds, or -1 when the search failed.
double SecondsOfSearch(const SadInfo* pinfo, SymbolRefList* plist)
{
    EmptySymbolRefList(plist);
    double t0 = SecondsNow();
    bool fOk = FFindSymbolReferences(pinfo, false, false, nullptr, plist);
    return fOk ? SecondsNow() - t0 : -1;
}

void Row(const char* szWhat, double s, const SymbolRefList* plist)
{
    if (s < 0) {
        printf("%-44s failed\n", szWhat);
        return;
    }
    std::set<std::string> files;
    for (int i = 0; i < CSymbolRefs(plist); ++i)
        files.insert(PsymrefAt(plist, i)->container.sad.szPath);
    printf("%-44s %8.3f s  (%d references in %zu files, %d files unread)\n", szWhat, s, CSymbolRefs(plist),
           files.size(), plist->cFilesUnread);
}

void WriteRefs(FILE* pf, const char* szKind, const char* szRoot, const SymbolRefList* plist)
{
    for (int i = 0; i < CSymbolRefs(plist); ++i) {
        const SymbolRef* pref = PsymrefAt(plist, i);
        fprintf(pf, "%s\t%s\t%d\n", szKind, BenchRelPath(szRoot, pref->container.sad.szPath).c_str(), pref->ln + 1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        printf("usage: refbench FOLDER DATADIR NAME FILES REFS [MAXFILES]\n");
        return 2;
    }
    char szRoot[256], szData[256];
    if (!FStartProjBench("refbench", argv[1], argv[2], szRoot, szData))
        return 1;
    const char* szName = argv[3];
    std::vector<std::string> paths = BenchTreeFiles(szRoot);
    long cMaxFiles = argc > 6 ? atol(argv[6]) : 0;
    if (cMaxFiles > 0 && (size_t)cMaxFiles < paths.size()) {
        paths.resize((size_t)cMaxFiles);
        printf("the first %ld files only (MAXFILES)\n", cMaxFiles);
    }
    if (!FWriteBenchFileList(argv[4], szRoot, paths))
        printf("refbench: cannot write %s\n", argv[4]);
    int32_t iproj = IprojBuildCurrentBenchProject("refbench", szRoot, szData, paths);
    if (iproj < 0)
        return 1;

    // The function the name stands for, as a jump to its declaration finds it.
    TagRef ref;
    InitTagRef(&ref, szName, 0, 0, nullptr, 0, ilangCpp, &ttmFunctionLike, &ttmFunctionLike);
    TagLoc loc;
    bool fFound = FTagRefLookupOne(&ref, grfLookupSymbols | grfLookupQuiet, &loc);
    SadInfo plain;
    ClearSadInfo(&plain);
    SadSetSimpleName(&plain.sad, szName, 0);
    plain.tt = ttNotFound;
    if (fFound)
        printf("%s: type %d in %s, line %d\n", szName, loc.info.tt, loc.info.sad.szPath + strlen(szRoot) + 1,
               loc.info.lnName + 1);
    else
        printf("%s: no function of that name; only the plain search is timed\n", szName);

    SymbolRefList warm, checked, unchecked;
    double sWarm = SecondsOfSearch(&plain, &warm);
    printf("first pass, file cache cold (not a row)       %8.3f s\n", sWarm);
    double sChecked = fFound ? SecondsOfSearch(&loc.info, &checked) : -1;
    double sPlain = SecondsOfSearch(&plain, &unchecked);
    if (fFound)
        Row("references, reference check on", sChecked, &checked);
    Row("references, reference check off", sPlain, &unchecked);
    if (FILE* pf = fopen(argv[5], "wb")) {
        WriteRefs(pf, "checked", szRoot, &checked);
        WriteRefs(pf, "plain", szRoot, &unchecked);
        fclose(pf);
    } else {
        printf("refbench: cannot write %s\n", argv[5]);
    }

    iprojCurrent = -1;
    ProjClose(iproj, false);
    FDeleteDirTree(szData);
    return 0;
}
