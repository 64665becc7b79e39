// refbench: every reference of a name through the reference search, over a project built from a
// real tree. "refbench FOLDER DATADIR NAME FILES REFS [MAXFILES [CALLS]]" builds a project of the files
// under FOLDER (the first MAXFILES when given) in DATADIR (made, and removed at the end) as the
// editor builds one and makes it current; then NAME is looked up as a function and all its
// references are found twice: with the reference check (each match looked up where it stands
// and kept when it is that function) and without it (every whole-word match of the name outside
// comments and strings). One untimed pass first, so that both timed passes meet the same file
// cache. Then the same two through the References relation (a relation list one level deep, a
// holder once per reference), a Calls tree three levels deep from CALLS (default: NAME), and an
// index name search for NAME (main entries, members and syllables). FILES receives the project's files relative to FOLDER ("/" between folders) for the
// peers' indexes; REFS the references of both passes ("checked" or "plain", TAB, file, TAB,
// line from 1) for the script to set beside the peers' lines. Every search is the full
// FindReferences with the word index warm; the rows "index bypassed" read every file. NAMES, when
// given, receives 32 function names at spread reference counts with the seconds of each one's
// search, for the script to time cscope on each.
// Without arguments it prints its usage and ends at once (the script times that as Wine's start).
// Prints figures; asserts nothing.
#include "benchproj.h"
#include "benchtree.h"
#include "doc/doc.h"
#include "doc/docload.h"
#include "lang/parse.h"
#include "project/project.h"
#include "search/findref.h"
#include "search/search.h"
#include "search/wordidx.h"
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "symbols/cit.h"
#include "symbols/lookup.h"
#include "symbols/srl.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int ilangCpp = 3;   // what the default document types give ".c" and ".h" files

// One pass of the full reference search: its seconds, or -1 when the search failed.
double SecondsOfSearch(const SadInfo* pinfo, SymbolRefList* plist)
{
    EmptySymbolRefList(plist);
    double t0 = SecondsNow();
    bool fOk = FindReferences(pinfo, false, false, nullptr, plist, nullptr);
    return fOk ? SecondsNow() - t0 : -1;
}

// Every file's word signature marked untrusted (fBypass) or trusted again: the search reads
// every file, as with no index.
void BypassIndex(int32_t iproj, bool fBypass)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    uint32_t* rgw = pproj ? RgwFileIndex(pproj) : nullptr;
    for (int32_t pos = 0; rgw && pos < pproj->cFiles; ++pos)
        rgw[pos] = fBypass ? rgw[pos] | grfFileSignatureUntrusted : rgw[pos] & ~grfFileSignatureUntrusted;
}

// What the last search read: files listed, read past the index, opened, and reference checks.
void SplitRow(const char* szWhat, const RefSearchStats* pst)
{
    printf("  %s: %d files listed, %d read, %d opened, %d lookups\n", szWhat, pst->cFilesListed, pst->cFilesPassed,
           pst->cFilesOpened, pst->cLookups);
}

bool FIdentStart(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_'; }
bool FIdentChar(char ch) { return FIdentStart(ch) || (ch >= '0' && ch <= '9'); }

// Functions defined in every 16th file, with the number of times each name stands as a word in
// all the files: 32 of them at spread counts (from the rarest to the commonest), each with a
// function location.
std::vector<std::pair<std::string, int>> SpreadNames(const std::vector<std::string>& paths, int32_t iproj)
{
    std::map<std::string, int> counts;
    for (size_t i = 0; i < paths.size(); i += 16) {
        Doc* pdoc = PdocOpenTransient(paths[i].c_str(), iproj);
        if (!pdoc)
            continue;
        if (FUpdateDocSymbols(pdoc, false) && pdoc->tgl)
            for (int k = 0; k < CTgle(pdoc->tgl); ++k) {
                const Tgle* pe = PtgleAt(pdoc->tgl, k);
                char sz[256];
                TglEntryName(pdoc->tgl, k, sz);
                if (pe->tt == ttFunction && strlen(sz) >= 4)
                    counts[sz] = 0;
            }
        DocFree(pdoc, false);
    }
    for (const std::string& path : paths) {
        FILE* pf = fopen(path.c_str(), "rb");
        if (!pf)
            continue;
        std::string text;
        char buf[65536];
        for (size_t cb; (cb = fread(buf, 1, sizeof buf, pf)) > 0;)
            text.append(buf, cb);
        fclose(pf);
        for (size_t i = 0; i < text.size();) {
            if (!FIdentStart(text[i])) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < text.size() && FIdentChar(text[j]))
                ++j;
            auto it = counts.find(text.substr(i, j - i));
            if (it != counts.end())
                ++it->second;
            i = j;
        }
    }
    std::vector<std::pair<std::string, int>> v(counts.begin(), counts.end());
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second < b.second || (a.second == b.second && a.first < b.first); });
    std::vector<std::pair<std::string, int>> chosen;
    constexpr int cNames = 32;
    for (int k = 0; k < cNames && !v.empty(); ++k) {
        size_t i = v.size() == 1 ? 0 : (size_t)((double)k * (double)(v.size() - 1) / (cNames - 1));
        if (chosen.empty() || chosen.back().first != v[i].first)
            chosen.push_back(v[i]);
    }
    return chosen;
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

// A relation build of the symbol to the depth, quiet, each entry expanded by the relation it was
// added with; its seconds (-1 when it failed) and its entries.
double SecondsOfRelation(const SadInfo* pinfo, int relation, int depth, int* pcEntries)
{
    ViewRelationRules rules;
    ViewRelationRulesInit(&rules);
    rules.forTypes = rules.forFunctions = rules.forVariables = rules.forClasses = rules.forFiles = relCallsAndCallers;
    Srl* psrl = nullptr;
    double t0 = SecondsNow();
    bool fOk = FBuildRelationLinks(pinfo, &psrl, relation, depth, false, grfLookupSymbols | grfLookupQuiet, &rules,
                                   nullptr, nullptr, nullptr, false, relation == relReferences, 0, 0);
    double s = SecondsNow() - t0;
    *pcEntries = fOk ? CSrle(psrl) : 0;
    FreeSrl(psrl);
    return fOk ? s : -1;
}

void RelationRow(const char* szWhat, double s, int cEntries)
{
    if (s < 0)
        printf("%-44s failed\n", szWhat);
    else
        printf("%-44s %8.3f s  (%d entries, the root included)\n", szWhat, s, cEntries);
}

// A function of the name as a jump to its declaration finds it.
bool FFunctionNamed(const char* szName, TagLoc* ploc)
{
    TagRef ref;
    InitTagRef(&ref, szName, 0, 0, nullptr, 0, ilangCpp, &ttmFunctionLike, &ttmFunctionLike);
    return FTagRefLookupOne(&ref, grfLookupSymbols | grfLookupQuiet, ploc);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        printf("usage: refbench FOLDER DATADIR NAME FILES REFS [MAXFILES [CALLS [NAMES]]]\n");
        return 2;
    }
    char szRoot[256], szData[256];
    if (!FStartProjBench("refbench", argv[1], argv[2], szRoot, szData))
        return 1;
    const char* szName = argv[3];
    std::vector<std::string> paths = BenchTreeFiles(szRoot);
    // EVERYNTH: a small tree of C files spread over the whole, every Nth of them.
    if (const char* szNth = getenv("EVERYNTH"); szNth && atol(szNth) > 1) {
        long nth = atol(szNth);
        std::vector<std::string> kept;
        long k = 0;
        for (const std::string& p : paths)
            if (p.size() > 2 && p.compare(p.size() - 2, 2, ".c") == 0 && k++ % nth == 0)
                kept.push_back(p);
        paths.swap(kept);
        printf("every %ldth C file only (EVERYNTH): %zu files\n", nth, paths.size());
    }
    KeepFirstBenchFiles(&paths, argc > 6 ? argv[6] : nullptr);
    if (!FWriteBenchFileList(argv[4], szRoot, paths))
        printf("refbench: cannot write %s\n", argv[4]);
    int32_t iproj = IprojBuildCurrentBenchProject("refbench", szRoot, szData, paths);
    if (iproj < 0)
        return 1;

    TagLoc loc;
    bool fFound = FFunctionNamed(szName, &loc);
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
    const RefSearchStats stChecked = *PrefSearchStatsLast();
    double sPlain = SecondsOfSearch(&plain, &unchecked);
    const RefSearchStats stPlain = *PrefSearchStatsLast();
    if (fFound) {
        Row("references, reference check on", sChecked, &checked);
        SplitRow("reference check on", &stChecked);
    }
    Row("references, reference check off", sPlain, &unchecked);
    SplitRow("reference check off", &stPlain);
    BypassIndex(iproj, true);
    if (fFound) {
        double s = SecondsOfSearch(&loc.info, &warm);
        Row("references, check on, index bypassed", s, &warm);
        SplitRow("check on, index bypassed", PrefSearchStatsLast());
    }
    double sBypass = SecondsOfSearch(&plain, &warm);
    Row("references, check off, index bypassed", sBypass, &warm);
    BypassIndex(iproj, false);

    int cEntries = 0;
    if (fFound) {
        double sRel = SecondsOfRelation(&loc.info, relReferences, 1, &cEntries);
        RelationRow("References relation, reference check on", sRel, cEntries);
    }
    double sRelPlain = SecondsOfRelation(&plain, relReferences, 1, &cEntries);
    RelationRow("References relation, reference check off", sRelPlain, cEntries);
    const char* szCalls = argc > 7 ? argv[7] : szName;
    TagLoc locCalls;
    if (FFunctionNamed(szCalls, &locCalls)) {
        double sCalls = SecondsOfRelation(&locCalls.info, relCalls, 3, &cEntries);
        char szWhat[64];
        snprintf(szWhat, sizeof szWhat, "Calls tree of %.30s, depth 3", szCalls);
        RelationRow(szWhat, sCalls, cEntries);
    } else {
        printf("%s: no function of that name; no Calls tree\n", szCalls);
    }
    // One search takes well under a millisecond: the mean of several.
    constexpr int cCotRuns = 20;
    int cItems = -1;
    double t0 = SecondsNow();
    for (int k = 0; k < cCotRuns; ++k) {
        Cot* pcot = PcotBuildSymbolSearch(grfCotMain | grfCotMember | grfCotSyllables, &ttmAll, iproj, szName, false);
        cItems = pcot ? CCot(pcot) : -1;
        FreeCot(pcot);
        if (cItems < 0)
            break;
    }
    double msCot = (SecondsNow() - t0) * 1000 / cCotRuns;
    if (cItems >= 0)
        printf("%-44s %8.3f ms (%d items, mean of %d searches)\n", "index name search (Cot)", msCot, cItems, cCotRuns);
    else
        printf("%-44s failed\n", "index name search (Cot)");

    // 32 names at spread reference counts, each searched in full (index warm); NAMES gets
    // "name TAB seconds" for the script to time cscope on each.
    if (argc > 8) {
        std::vector<std::pair<std::string, int>> names = SpreadNames(paths, iproj);
        FILE* pfNames = fopen(argv[8], "wb");
        double sTotal = 0;
        int cDone = 0;
        for (const auto& [name, cWords] : names) {
            TagLoc locName;
            if (!FFunctionNamed(name.c_str(), &locName))
                continue;
            SymbolRefList list;
            SecondsOfSearch(&locName.info, &list);   // its files into the cache, as cscope's runs have them
            double s = SecondsOfSearch(&locName.info, &list);
            if (s < 0)
                continue;
            sTotal += s;
            ++cDone;
            if (pfNames)
                fprintf(pfNames, "%s\t%.6f\t%d\t%d\n", name.c_str(), s, CSymbolRefs(&list), cWords);
        }
        if (pfNames)
            fclose(pfNames);
        printf("%-44s %8.3f s  (%d names, %d to %d words each)\n", "32 names, reference check on, summed", sTotal, cDone,
               names.empty() ? 0 : names.front().second, names.empty() ? 0 : names.back().second);
    }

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
