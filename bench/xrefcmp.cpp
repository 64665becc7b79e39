// xrefcmp: the references and callers of named functions over a project built from a real tree,
// for the script to set beside cscope's. "xrefcmp FOLDER DATADIR NAMES FILES OUT" builds a project
// of the C and C++ files under FOLDER in DATADIR (made, and removed at the end) as the editor
// builds one and makes it current; FILES receives those files relative to FOLDER ("/" between
// folders) for cscope's index. Each name of NAMES (one a line, a plain name)
// stands for every function of that name in the project's index (definitions, prototypes and
// members of any class, as cscope's name does); the references of each (the reference check on)
// and its callers (the functions that refer to it, as Jump To Caller lists them) go to OUT,
// joined, one a line: "ref TAB name TAB file TAB line" and "caller TAB name TAB file TAB
// function", lines from 1; each function taken is named on a line "found TAB name TAB qualified
// name TAB file TAB line TAB type". A name that is not found gets "missing TAB name".
// Without arguments it prints its usage and ends at once.
// Prints counts; asserts nothing.
#include "benchproj.h"
#include "benchtree.h"
#include "search/search.h"
#include "symbols/cit.h"
#include "symbols/lookup.h"
#include "symbols/sad.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include "symbols/tll.h"
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {


bool FSourceFile(const std::string& path)
{
    static const char* const rgszExt[] = {".c", ".h", ".cc", ".cpp", ".hpp", ".cxx", ".hh"};
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('\\', dot) != std::string::npos)
        return false;
    std::string ext = path.substr(dot);
    for (char& ch : ext)
        ch = (char)tolower((unsigned char)ch);
    for (const char* sz : rgszExt)
        if (ext == sz)
            return true;
    return false;
}

// Every function the name stands for in the project's index (definitions, prototypes, members
// of any class, overloads), each once.
std::vector<TagLoc> FunctionsNamed(int32_t iproj, const std::string& name)
{
    std::vector<TagLoc> locs;
    Ttm ttm;
    TtmClear(&ttm);
    for (int tt : {ttFunction, ttMemberFunction, ttPrototype, ttMemberPrototype, ttFunctionTemplate})
        TtmAdd(&ttm, tt);
    Cot* pcot = PcotBuildSymbolSearch(grfCotMain | grfCotMember, &ttm, iproj, name.c_str(), false);
    std::set<std::string> seen;
    for (int i = 0; i < CCot(pcot); ++i) {
        TagLoc loc;
        if (!CotItemLocation(pcot, i, iproj, &loc) || !FTtInTtm(ttm, loc.info.tt))
            continue;
        char sz[256];
        snprintf(sz, sizeof sz, "%s", loc.info.sad.szName);
        SymSepToDots(sz);
        const char* pchLast = strrchr(sz, '.');
        const std::string key = std::string(sz) + "\t" + loc.info.sad.szPath + "\t" + std::to_string(loc.info.lnName);
        if (strcmp(pchLast ? pchLast + 1 : sz, name.c_str()) != 0 || !seen.insert(key).second)
            continue;
        locs.push_back(loc);
    }
    FreeCot(pcot);
    return locs;
}

std::string LastLevel(const char* szName)
{
    char sz[256];
    snprintf(sz, sizeof sz, "%s", szName);
    SymSepToDots(sz);
    const char* pch = strrchr(sz, '.');
    return pch ? pch + 1 : sz;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        printf("usage: xrefcmp FOLDER DATADIR NAMES FILES OUT\n");
        return 2;
    }
    char szRoot[256], szData[256];
    if (!FStartProjBench("xrefcmp", argv[1], argv[2], szRoot, szData))
        return 1;
    std::vector<std::string> names;
    if (FILE* pf = fopen(argv[3], "rb")) {
        char sz[512];
        while (fgets(sz, sizeof sz, pf)) {
            std::string s = sz;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
                s.pop_back();
            if (!s.empty())
                names.push_back(s);
        }
        fclose(pf);
    }
    if (names.empty()) {
        printf("xrefcmp: no names in %s\n", argv[3]);
        return 1;
    }
    std::vector<std::string> paths;
    for (const std::string& p : BenchTreeFiles(szRoot))
        if (FSourceFile(p))
            paths.push_back(p);
    printf("%zu C and C++ files\n", paths.size());
    if (!FWriteBenchFileList(argv[4], szRoot, paths))
        printf("xrefcmp: cannot write %s\n", argv[4]);
    int32_t iproj = IprojBuildCurrentBenchProject("xrefcmp", szRoot, szData, paths);
    if (iproj < 0)
        return 1;
    FILE* pfOut = fopen(argv[5], "wb");
    if (!pfOut) {
        printf("xrefcmp: cannot write %s\n", argv[5]);
        return 1;
    }
    int cMissing = 0;
    size_t cRefs = 0, cCallers = 0;
    double t0 = SecondsNow();
    for (const std::string& name : names) {
        std::vector<TagLoc> locs = FunctionsNamed(iproj, name);
        if (locs.empty()) {
            fprintf(pfOut, "missing\t%s\n", name.c_str());
            ++cMissing;
            continue;
        }
        std::set<std::pair<std::string, int>> lines;
        std::set<std::pair<std::string, std::string>> callers;
        for (TagLoc& loc : locs) {
            char szQual[256];
            snprintf(szQual, sizeof szQual, "%s", loc.info.sad.szName);
            SymSepToDots(szQual);
            fprintf(pfOut, "found\t%s\t%s\t%s\t%d\t%d\n", name.c_str(), szQual,
                    BenchRelPath(szRoot, loc.info.sad.szPath).c_str(), loc.info.lnName + 1, loc.info.tt);
            SymbolRefList refs;
            if (FFindSymbolReferences(&loc.info, false, false, nullptr, &refs)) {
                for (int i = 0; i < CSymbolRefs(&refs); ++i) {
                    const SymbolRef* pref = PsymrefAt(&refs, i);
                    lines.insert({BenchRelPath(szRoot, pref->container.sad.szPath), pref->ln + 1});
                }
            } else {
                fprintf(pfOut, "failed\t%s\t%s\n", name.c_str(), szQual);
            }
            Tll* ptll = nullptr;
            if (FListCallers(&loc, &ptll, grfLookupSymbols | grfLookupQuiet))
                for (int i = 0; i < CTll(ptll); ++i) {
                    const TagLoc* pcaller = PlocAt(ptll, i);
                    callers.insert(
                        {BenchRelPath(szRoot, pcaller->info.sad.szPath), LastLevel(pcaller->info.sad.szName)});
                }
            FreeTll(ptll);
        }
        for (const auto& [file, ln] : lines)
            fprintf(pfOut, "ref\t%s\t%s\t%d\n", name.c_str(), file.c_str(), ln);
        for (const auto& [file, fn] : callers)
            fprintf(pfOut, "caller\t%s\t%s\t%s\n", name.c_str(), file.c_str(), fn.c_str());
        cRefs += lines.size();
        cCallers += callers.size();
    }
    fclose(pfOut);
    printf("%zu names: %d not found; %zu reference lines and %zu callers in %.1f s\n", names.size(), cMissing, cRefs,
           cCallers, SecondsNow() - t0);
    iprojCurrent = -1;
    ProjClose(iproj, false);
    FDeleteDirTree(szData);
    return 0;
}
