// lookbench: jumping to a definition in process, over a project built from a real tree.
// "lookbench FOLDER DATADIR NAMES FILES [MAXFILES]" builds a project of the files under FOLDER (the
// first MAXFILES of them when given) in DATADIR (made, and removed at the end) as the editor
// builds one, makes it current, then opens C files of it as its documents (parsed, as a document
// shown in a window is) and takes carets at identifiers sampled with a fixed seed. At each caret
// the reference is taken as the editor takes it and looked up through the sources, the current
// project's records among them, and the results filtered: per lookup the median, 99th percentile
// and worst. Then names that no source holds, looked up twice: the first miss searches
// everything, the repeat is answered by the missing-symbol cache. NAMES receives the first
// names looked up ("name TAB results" a line), for the peers the script runs over the same names;
// FILES the project's files relative to FOLDER with "/" between folders, for the peers' indexes.
// Without arguments it prints its usage and ends at once (the script times that as Wine's start).
// Then a member reached through a variable's declared type ("lbp->m", lbp declared in a closed
// file of the project): each lookup cold (the member-type cache emptied first, so the variable's
// declaration is read back), then the same lookups answered from the member-type cache.
// Then Jump To Definition as the command runs it: from a caret, the whole lookup road to one
// location and its document loaded and brought in line (then released), split by whether the
// target's file is open (goal: median at most 1 ms) or closed (opened and closed again each
// time). Last, members used in a method defined outside its class ("bm" through the scope walk,
// "this->bm" through the qualifier), both declared only in a base class of a closed file.
// Prints figures; asserts nothing.
#include "benchproj.h"
#include "benchtree.h"
#include "doc/docfetch.h"
#include "project/projdb.h"
#include "project/projfile.h"
#include "symbols/lookup.h"
#include "symbols/tagctx.h"
#include "symbols/tagdoc.h"
#include "symbols/tagsel.h"
#include "symbols/tll.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t cDocsMax = 200;      // C files opened to take carets in
constexpr size_t cCaretsMax = 3000;
constexpr size_t cPeerNames = 300;    // names handed to the peers, one process each
constexpr size_t cMissNames = 500;
constexpr uint32_t grfJump = grfLookupSymbols | grfLookupQuiet;
constexpr int cMemberLookups = 300;   // each of the two member rows
constexpr size_t cJumpsMax = 600;     // carets jumped from, each of the two jump rows

struct Caret {
    Doc* pdoc;
    int32_t ln;
    int ich;
};

bool FCFile(const std::string& path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('\\', dot) != std::string::npos)
        return false;
    std::string ext = path.substr(dot + 1);
    return ext == "c" || ext == "h" || ext == "C" || ext == "H";
}

bool FIdStart(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_'; }
bool FIdChar(char ch) { return FIdStart(ch) || (ch >= '0' && ch <= '9'); }

// The identifiers of a C document outside comments, literals, include lines and the directive
// words after "#", each with a caret somewhere on it, as a user clicks.
void CollectCarets(Doc* pdoc, std::mt19937* prng, std::vector<Caret>* pcarets)
{
    bool fInComment = false;
    std::string line;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        DocLineText(pdoc, ln, &line);
        const char* pch = line.c_str();
        int cch = (int)line.size();
        int ich = 0;
        if (!fInComment) {
            while (ich < cch && (pch[ich] == ' ' || pch[ich] == '\t'))
                ++ich;
            if (ich < cch && pch[ich] == '#') {
                if (line.find("include", ich) != std::string::npos)
                    continue;
                for (++ich; ich < cch && (pch[ich] == ' ' || pch[ich] == '\t' || FIdChar(pch[ich])); ++ich) {
                }
            }
        }
        while (ich < cch) {
            if (fInComment) {
                const char* pchEnd = strstr(pch + ich, "*/");
                if (!pchEnd) {
                    ich = cch;
                    break;
                }
                ich = int(pchEnd - pch) + 2;
                fInComment = false;
                continue;
            }
            char ch = pch[ich];
            if (ch == '/' && ich + 1 < cch && pch[ich + 1] == '*') {
                fInComment = true;
                ich += 2;
            } else if (ch == '/' && ich + 1 < cch && pch[ich + 1] == '/') {
                break;
            } else if (ch == '"' || ch == '\'') {
                for (++ich; ich < cch && pch[ich] != ch; ++ich)
                    if (pch[ich] == '\\')
                        ++ich;
                ++ich;
            } else if (FIdStart(ch)) {
                int ichFirst = ich;
                while (ich < cch && FIdChar(pch[ich]))
                    ++ich;
                pcarets->push_back({pdoc, ln, ichFirst + int((*prng)() % unsigned(ich - ichFirst))});
            } else if (ch >= '0' && ch <= '9') {
                while (ich < cch && (FIdChar(pch[ich]) || pch[ich] == '.'))
                    ++ich;
            } else {
                ++ich;
            }
        }
    }
}

struct Spread {
    double median = 0, p99 = 0, worst = 0;
};

Spread SpreadOf(std::vector<double> ms)
{
    Spread s;
    if (ms.empty())
        return s;
    std::sort(ms.begin(), ms.end());
    size_t n = ms.size();
    s.median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    s.p99 = ms[std::min(n - 1, (n * 99 + 99) / 100 - 1)];
    s.worst = ms[n - 1];
    return s;
}

void Row(const char* szWhat, const std::vector<double>& ms, const char* szNote)
{
    if (ms.empty()) {
        printf("%-40s no figures (no %s)\n", szWhat, szNote);
        return;
    }
    Spread s = SpreadOf(ms);
    printf("%-40s median %8.3f ms  p99 %8.3f ms  worst %8.3f ms  (%zu %s)\n", szWhat, s.median, s.p99, s.worst,
           ms.size(), szNote);
}

// One declaration lookup of a reference whose name is set: the sources, then the filter.
// The number of results, -1 when the lookup failed.
int CLookup(TagRef* pref)
{
    TagRefSetQualName(pref, pref->szName);
    Tll* ptll = TllCreate();
    if (!ptll)
        return -1;
    bool fOk = FTagRefSearchSources(pref, grfJump, ptll) && FTagRefFilterResults(ptll, pref, grfJump, false, false);
    int c = fOk ? CTll(ptll) : -1;
    FreeTll(ptll);
    return c;
}

// The first result's name (its last level) is the name looked up, ignoring case.
bool FResultNamesRef(TagRef* pref)
{
    TagRefSetQualName(pref, pref->szName);
    Tll* ptll = TllCreate();
    bool f = ptll && FTagRefSearchSources(pref, grfJump, ptll) && FTagRefFilterResults(ptll, pref, grfJump, false, false);
    if (f && CTll(ptll) > 0) {
        const char* szQual = PlocAt(ptll, 0)->info.sad.szName;
        const char* pchLast = strrchr(szQual, '.');
        f = _stricmp(pchLast ? pchLast + 1 : szQual, pref->szName) == 0;
    }
    FreeTll(ptll);
    return f;
}

bool FWriteText(const std::string& path, const char* sz)
{
    FILE* pf = fopen(path.c_str(), "wb");
    if (!pf)
        return false;
    bool f = fputs(sz, pf) >= 0;
    return fclose(pf) == 0 && f;
}

// "lbp->m" looked up cMemberLookups times, cold or from the member-type cache; false when the
// files could not be made or the member was not found.
bool FMemberRows(int32_t iproj, const char* szData)
{
    std::string defs = std::string(szData) + "\\lbtypes.c", use = std::string(szData) + "\\lbuse.c";
    if (!FWriteText(defs, "struct LbBase {\r\n    int m;\r\n    int n;\r\n};\r\nstruct LbBase* lbp;\r\n") ||
        !FWriteText(use, "void lbuse(void)\r\n{\r\n    lbp->m = 1;\r\n}\r\n") || RnAddPathToProj(iproj, defs.c_str()) < 0)
        return false;
    if (Doc* pdocDefs = PdocOpen(defs.c_str(), iproj, false)) {
        bool f = FMergeDocSymbols(pdocDefs, false);
        DocFree(pdocDefs, false);
        if (!f)
            return false;
    } else {
        return false;
    }
    Doc* pdoc = PdocOpen(use.c_str(), iproj, false);
    if (!pdoc)
        return false;
    FUpdateDocSymbols(pdoc, false);
    std::vector<double> msCold, msCached;
    bool fOk = true;
    for (int pass = 0; pass < 2 && fOk; ++pass) {
        for (int i = 0; i < cMemberLookups && fOk; ++i) {
            if (pass == 0)
                MemberTypeCacheClear();
            TagRef ref{};
            TagRefFromDocPos(&ref, pdoc, 2, 9);   // the "m" of "lbp->m"
            TagLoc loc;
            double tA = SecondsNow();
            fOk = FTagRefLookupOne(&ref, grfJump, &loc);
            (pass ? msCached : msCold).push_back((SecondsNow() - tA) * 1e3);
        }
    }
    DocFree(pdoc, false);
    Row("member through a declared type (p->m), cold", msCold, "lookups");
    Row("member through a declared type, cached", msCached, "lookups");
    printf("the member-type cache holds %d names\n", CMemberTypeCacheEntries());
    return fOk;
}

// Jump To Definition from a caret: the reference, the lookup to one location, its document loaded.
bool FJumpOnce(const Caret& car, TagLoc* plocOut)
{
    TagRef ref{};
    TagRefFromDocPos(&ref, car.pdoc, car.ln, car.ich);
    if (!FTagRefLookupOne(&ref, grfJump, plocOut))
        return false;
    bool f = FTagLocLoadDoc(plocOut);
    TagLocReleaseDoc(plocOut);
    return f;
}

// Jumps from the sampled carets whose name is found, by whether the target's file was open.
void JumpRows(const std::vector<Caret>& carets)
{
    std::vector<double> msOpen, msClosed;
    size_t cFailed = 0;
    for (const Caret& car : carets) {
        if (msOpen.size() >= cJumpsMax && msClosed.size() >= cJumpsMax)
            break;
        TagRef ref{};
        TagRefFromDocPos(&ref, car.pdoc, car.ln, car.ich);
        if (!ref.szName[0] || ref.kind == refkPunct || ref.kind == refkNumber || ref.kind == refkKeyword)
            continue;
        TagLoc loc;
        if (!FTagRefLookupOne(&ref, grfJump, &loc) || loc.info.tt == ttFile)
            continue;
        bool fOpen = PdocFromPath(loc.info.sad.szPath) != nullptr;
        std::vector<double>& ms = fOpen ? msOpen : msClosed;
        if (ms.size() >= cJumpsMax)
            continue;
        double tA = SecondsNow();
        bool f = FJumpOnce(car, &loc);
        double t = (SecondsNow() - tA) * 1e3;
        if (!f) {
            ++cFailed;
            continue;
        }
        ms.push_back(t);
    }
    Row("jump: caret to location + document, open", msOpen, "jumps");
    Row("jump: caret to location + document, closed", msClosed, "jumps");
    if (!msOpen.empty()) {
        Spread s = SpreadOf(msOpen);
        printf("goal: jump to an open target, median %.3f ms against 1 ms: %s\n", s.median, s.median <= 1.0 ? "met" : "not met");
    }
    if (cFailed)
        printf("  %zu jumps found a location whose document could not be loaded\n", cFailed);
}

// "bm" and "this->bm" in a method defined outside its class, bm declared in a base class whose
// file is closed: the scope walk and the qualifier each reach it through the class's base list.
bool FBaseMemberRows(int32_t iproj, const char* szData)
{
    std::string base = std::string(szData) + "\\lbbase.cpp", derived = std::string(szData) + "\\lbderived.cpp";
    if (!FWriteText(base, "class LbB {\r\npublic:\r\n    int bm;\r\n};\r\n") ||
        !FWriteText(derived, "class LbD : public LbB {\r\npublic:\r\n    void g();\r\n};\r\nvoid LbD::g()\r\n{\r\n"
                             "    bm = 1;\r\n    this->bm = 2;\r\n}\r\n") ||
        RnAddPathToProj(iproj, base.c_str()) < 0 || RnAddPathToProj(iproj, derived.c_str()) < 0)
        return false;
    Doc* pdocBase = PdocOpen(base.c_str(), iproj, false);
    if (!pdocBase)
        return false;
    bool fMerged = FMergeDocSymbols(pdocBase, false);
    DocFree(pdocBase, false);
    Doc* pdoc = fMerged ? PdocOpen(derived.c_str(), iproj, false) : nullptr;
    if (!pdoc)
        return false;
    FUpdateDocSymbols(pdoc, false);
    struct {
        const char* szRow;
        int32_t ln;
        int ich;
    } rg[] = {{"member in a method (scope walk, base list)", 6, 4},
              {"qualified member this->bm (base list)", 7, 10}};
    bool fAll = true;
    for (const auto& r : rg) {
        std::vector<double> ms;
        bool fOk = true;
        for (int i = 0; i < cMemberLookups && fOk; ++i) {
            TagRef ref{};
            TagRefFromDocPos(&ref, pdoc, r.ln, r.ich);
            TagLoc loc;
            double tA = SecondsNow();
            fOk = FTagRefLookupOne(&ref, grfJump, &loc);
            ms.push_back((SecondsNow() - tA) * 1e3);
            size_t cch = strlen(loc.info.sad.szPath);
            fOk = fOk && cch >= 10 && _stricmp(loc.info.sad.szPath + cch - 10, "lbbase.cpp") == 0;
        }
        if (fOk)
            Row(r.szRow, ms, "lookups");
        else
            printf("%-40s no figures (LbB::bm not found)\n", r.szRow);
        fAll = fAll && fOk;
    }
    DocFree(pdoc, false);
    return fAll;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        printf("usage: lookbench FOLDER DATADIR NAMES FILES [MAXFILES]\n");
        return 2;
    }
    char szRoot[256], szData[256];
    if (!FStartProjBench("lookbench", argv[1], argv[2], szRoot, szData))
        return 1;
    std::vector<std::string> paths = BenchTreeFiles(szRoot);
    KeepFirstBenchFiles(&paths, argc > 5 ? argv[5] : nullptr);
    if (!FWriteBenchFileList(argv[4], szRoot, paths))
        printf("lookbench: cannot write %s\n", argv[4]);

    int32_t iproj = IprojBuildCurrentBenchProject("lookbench", szRoot, szData, paths);
    if (iproj < 0)
        return 1;

    // C files of the project opened as its documents and parsed, carets sampled in them.
    std::mt19937 rng(41);
    std::vector<const std::string*> cfiles;
    for (const std::string& p : paths)
        if (FCFile(p))
            cfiles.push_back(&p);
    std::shuffle(cfiles.begin(), cfiles.end(), rng);
    if (cfiles.size() > cDocsMax)
        cfiles.resize(cDocsMax);
    std::vector<Doc*> docs;
    std::vector<const std::string*> docPaths;
    std::vector<Caret> carets;
    size_t cStale = 0;
    for (const std::string* pp : cfiles) {
        Doc* pdoc = PdocOpen(pp->c_str(), iproj, false);
        if (!pdoc)
            continue;
        FUpdateDocSymbols(pdoc, false);
        cStale += (pdoc->flags & (fDocDirty | fDocProjFileStale)) != 0;
        docs.push_back(pdoc);
        docPaths.push_back(pp);
        CollectCarets(pdoc, &rng, &carets);
    }
    std::shuffle(carets.begin(), carets.end(), rng);
    if (carets.size() > cCaretsMax)
        carets.resize(cCaretsMax);
    printf("%zu carets at identifiers of %zu C files (fixed seed)%s\n", carets.size(), docs.size(),
           cStale ? ", some documents differ from the records" : "");

    // Each caret: the reference taken, then looked up. Numbers and keywords are no lookups.
    std::vector<double> msRef, msLookup, msJump;
    std::vector<TagRef> refsLooked;
    std::vector<int> cResults;
    size_t cNoName = 0, cFound = 0, cFailed = 0;
    for (const Caret& car : carets) {
        TagRef ref{};
        double tA = SecondsNow();
        TagRefFromDocPos(&ref, car.pdoc, car.ln, car.ich);
        double tB = SecondsNow();
        if (!ref.szName[0] || ref.kind == refkPunct || ref.kind == refkNumber || ref.kind == refkKeyword) {
            ++cNoName;
            continue;
        }
        TagRef refKept = ref;
        int c = CLookup(&ref);
        double tC = SecondsNow();
        msRef.push_back((tB - tA) * 1e3);
        msLookup.push_back((tC - tB) * 1e3);
        msJump.push_back((tC - tA) * 1e3);
        cFound += c > 0;
        cFailed += c < 0;
        refsLooked.push_back(refKept);
        cResults.push_back(c);
    }
    printf("%zu names looked up (%zu carets gave a keyword, a number or no name): %zu found, %zu not found%s\n",
           refsLooked.size(), cNoName, cFound, refsLooked.size() - cFound - cFailed,
           cFailed ? ", some lookups failed" : "");
    Row("reference at the caret", msRef, "carets");
    Row("declaration lookup (project records)", msLookup, "lookups");
    Row("reference + lookup", msJump, "lookups");
    std::vector<size_t> order(msJump.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return msJump[a] > msJump[b]; });
    if (!order.empty()) {
        printf("  slowest:");
        for (size_t i = 0; i < order.size() && i < 5; ++i)
            printf("%s %s (%d results, %.3f ms)", i ? "," : "", refsLooked[order[i]].szName, cResults[order[i]],
                   msJump[order[i]]);
        printf("\n");
        Spread sJump = SpreadOf(msJump);
        printf("goal: median %.3f ms against 1 ms: %s\n", sJump.median, sJump.median <= 1.0 ? "met" : "not met");
    } else {
        printf("goal (median at most 1 ms): not judged, no lookups\n");
    }

    // Results that do not bear the name looked up would be absurd: counted, the first few shown.
    size_t cOdd = 0;
    for (size_t i = 0; i < refsLooked.size(); ++i) {
        if (cResults[i] <= 0)
            continue;
        TagRef ref = refsLooked[i];
        if (!FResultNamesRef(&ref) && ++cOdd <= 5)
            printf("  result of another name for %s\n", refsLooked[i].szName);
    }
    printf("results naming another symbol: %zu\n", cOdd);
    size_t cShown = 0;
    for (size_t i = 0; i < refsLooked.size() && cShown < 8; ++i) {
        if (cResults[i] != 0)
            continue;
        const TagRef& ref = refsLooked[i];
        const std::string& path = *docPaths[std::find(docs.begin(), docs.end(), ref.doc) - docs.begin()];
        printf("  not found: %s (kind %d, qualifier \"%s\") at %s:%d\n", ref.szName, ref.kind, ref.szQualifier,
               path.c_str() + strlen(szRoot) + 1, (int)ref.lnName + 1);
        ++cShown;
    }

    // Misses: names no source holds, at the sampled carets' documents with their masks.
    std::vector<double> msFirst, msAgain;
    int cSearchesBefore = CProjSourceSearches();
    size_t cMisses = std::min(cMissNames, refsLooked.size());
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            cSearchesBefore = CProjSourceSearches();
        for (size_t i = 0; i < cMisses; ++i) {
            TagRef ref = refsLooked[i];
            snprintf(ref.szName, sizeof ref.szName, "%.200s_zq%zu", refsLooked[i].szName, i);
            double tA = SecondsNow();
            CLookup(&ref);
            (pass ? msAgain : msFirst).push_back((SecondsNow() - tA) * 1e3);
        }
    }
    Row("missing name, first lookup", msFirst, "names");
    Row("missing name again (missing-symbol cache)", msAgain, "names");
    printf("the repeats searched a project %d times; the cache holds %d names\n",
           CProjSourceSearches() - cSearchesBefore, CMissingCacheEntries());

    if (!FMemberRows(iproj, szData))
        printf("lbp->m: the member was not found, or its files could not be made; no figures\n");
    JumpRows(carets);
    if (!FBaseMemberRows(iproj, szData))
        printf("LbB::bm: a row found no member, or the files could not be made\n");

    // The names for the peers, in the order looked up.
    if (FILE* pf = fopen(argv[3], "wb")) {
        for (size_t i = 0; i < refsLooked.size() && i < cPeerNames; ++i)
            fprintf(pf, "%s\t%d\n", refsLooked[i].szName, cResults[i]);
        fclose(pf);
    } else {
        printf("lookbench: cannot write %s\n", argv[3]);
    }

    iprojCurrent = -1;
    for (Doc* pdoc : docs)
        DocFree(pdoc, false);
    ProjClose(iproj, false);
    FDeleteDirTree(szData);
    return 0;
}
