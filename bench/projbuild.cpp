// projbuild: a full project build over a real tree, phase by phase, as the editor does it.
// "projbuild FOLDER DATADIR" creates a project in DATADIR (made, and removed at the end) whose
// source root is FOLDER, adds every file under FOLDER (paths of at most 255 bytes), opens each
// file as a document bound to the project and synchronises it into the project (the parse and
// the merge of its symbols into the records and both index pairs), flushes, rebuilds the files
// (mode 1) and re-indexes, then closes. Each phase: seconds and the peak working set while it
// ran, the parse and merge also split into opening, parsing, merging and freeing; a phase that
// fails prints its reason instead. Without arguments it prints its usage and
// ends at once (the scripts time that run as Wine's start).
// Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "benchtree.h"
#include "doc/doc.h"
#include "lang/parse.h"
#include "project/projdb.h"
#include "project/project.h"
#include "project/projrebuild.h"
#include "project/projset.h"
#include "shell/dta.h"
#include "symbols/tix.h"
#include "symbols/ttm.h"
#include "toolbox/dlgalert.h"
#include "toolbox/filepath.h"
#include <psapi.h>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

size_t CbWorkingSet(size_t* pcbPeak)
{
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &pmc, sizeof pmc);
    if (pcbPeak)
        *pcbPeak = pmc.PeakWorkingSetSize;
    return pmc.WorkingSetSize;
}

// The working set sampled every millisecond on a thread of its own: the process peak only
// rises, so a phase that stays below an earlier one's peak needs the samples for its own.
std::atomic<size_t> cbSampledMax{0};
std::atomic<bool> fSamplerStop{false};

DWORD WINAPI SamplerProc(void*)
{
    while (!fSamplerStop.load()) {
        size_t cb = CbWorkingSet(nullptr);
        size_t cbMax = cbSampledMax.load();
        while (cb > cbMax && !cbSampledMax.compare_exchange_weak(cbMax, cb)) {
        }
        ::Sleep(1);
    }
    return 0;
}

// The editor's default document types: their filters decide each file's language, so what it is
// parsed as. The program does not install its start-up table yet, so the bench does.
void InstallDefaultDocTypes()
{
    static const struct {
        const char* szFilter;
        int ilang;
    } rgRow[] = {
        {"", 0}, {"", 0}, {"*.SearchResults", 5}, {"", 1},
        {"*.c;*.h;*.cpp;*.hpp;*.cc;*.cxx;*.hxx;*.hh", 3}, {"*.cs", 14}, {"*.m;*.mm", 21}, {"*.py", 22},
        {"*.idl;*.odl", 12}, {"*.asm;*.inc", 2}, {"*.java;*.jav", 7}, {"*.js;*.jse", 13},
        {"*.perl;*.prl;*.pl;*.pm", 9}, {"*.php", 23}, {"*.asp;*.aspx", 24}, {"*.bas;*.frm;*.cls;*.vb;*.vbs", 10},
        {"*.bat;*.cmd", 0}, {"*.ini", 0}, {"*.def", 0}, {"*.mak;makefile", 15}, {"*.json;*.jsn", 25},
        {"*.rc", 6}, {"*.em", 4}, {"*.txt", 0}, {"*.htm;*.html;*.jsp", 8}, {"*.css", 16},
        {"*.out;KeyList.txt;CommandList.txt;SymList.txt", 0}, {"*.tom", 11}, {"*.xml;*.xsl", 19},
        {"*.vhdl;*.vhd", 17}, {"*.cortag", 18},
    };
    std::vector<DocType> rgdt(sizeof rgRow / sizeof rgRow[0]);
    for (size_t i = 0; i < rgdt.size(); ++i) {
        DocTypeOptions(0, &rgdt[i]);
        rgdt[i].ilang = rgRow[i].ilang;
        snprintf(rgdt[i].szFilter, sizeof rgdt[i].szFilter, "%s", rgRow[i].szFilter);
    }
    FSetDocTypeTable(rgdt.data(), (int)rgdt.size());
}

struct Phase {
    explicit Phase(const char* sz) : szName(sz) {}
    const char* szName;
    double t0 = 0, s = 0;
    size_t cbPeakBefore = 0, cbPeak = 0;
    bool fRan = false, fOk = false;
    std::string failure;
};

void BeginPhase(Phase* pph)
{
    CbWorkingSet(&pph->cbPeakBefore);
    cbSampledMax.store(CbWorkingSet(nullptr));
    ErcClear();
    pph->t0 = SecondsNow();
}

void EndPhase(Phase* pph, bool fOk)
{
    pph->s = SecondsNow() - pph->t0;
    size_t cbPeakAfter;
    size_t cbNow = CbWorkingSet(&cbPeakAfter);
    pph->cbPeak = std::max(cbSampledMax.load(), cbNow);
    // A new process peak was reached inside the phase: that is the phase's own, exactly.
    if (cbPeakAfter > pph->cbPeakBefore)
        pph->cbPeak = std::max(pph->cbPeak, cbPeakAfter);
    pph->fRan = true;
    pph->fOk = fOk;
    if (!fOk) {
        char sz[512];
        pph->failure = FGetErcText(sz, sizeof sz) ? sz : "no reason given";
    }
}

double Mib(size_t cb) { return double(cb) / (1024.0 * 1024.0); }

void PrintPhase(const Phase& ph)
{
    if (!ph.fRan)
        printf("%-16s not run\n", ph.szName);
    else if (!ph.fOk)
        printf("%-16s failed: %s\n", ph.szName, ph.failure.c_str());
    else
        printf("%-16s %9.3f s %9.1f MiB peak working set\n", ph.szName, ph.s, Mib(ph.cbPeak));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        printf("usage: projbuild FOLDER DATADIR\n");
        return 2;
    }
    if (!FStartDocBench() || !FCreateBuiltinLangs()) {
        printf("start-up failed\n");
        return 1;
    }
    InitTypeSets();
    InstallDefaultDocTypes();
    SuppressAlerts();   // the rebuild ends with an information alert; a bench has no one to answer it
    size_t cbStart = CbWorkingSet(nullptr);

    char szRoot[256], szData[256], szList[256];
    MakeFullPath(argv[1], szRoot);
    CutTrailingBackslash(szRoot);
    MakeFullPath(argv[2], szData);
    CutTrailingBackslash(szData);
    if (!szRoot[0] || !FDirExists(szRoot) || !szData[0] || FDirExists(szData) || !FMakeDirPath(szData)) {
        printf("projbuild: %s must be a folder and %s a new one\n", argv[1], argv[2]);
        return 1;
    }
    // The project list, the projects folder and the data stay inside the bench's own folder.
    MakePath(szData, "project_list.cordb", szList);
    FRegSetSz(HkeyAppPaths(), "ProjectsDir", szData);
    ClearFolderBlock();
    SetProjectListPath(szList);

    std::vector<std::string> paths = BenchTreeFiles(szRoot);

    HANDLE hSampler = ::CreateThread(nullptr, 0, SamplerProc, nullptr, 0, nullptr);
    Phase phCreate("create+add"), phParse("parse+merge"), phFlush("flush"), phRebuild("rebuild mode 1"),
        phReindex("re-index"), phClose("close"), phWhole("whole");
    BeginPhase(&phWhole);

    BeginPhase(&phCreate);
    int32_t iproj = IprojCreateProjectEx("bench", szRoot, szData, true, false, ProjDefaults().BrowseMemberNames != 0,
                                         ProjDefaults().BrowseFragments != 0);
    size_t cAdded = 0;
    if (iproj >= 0)
        for (const std::string& p : paths)
            cAdded += RnAddPathToProj(iproj, p.c_str()) >= 0;
    EndPhase(&phCreate, iproj >= 0);

    size_t cOpened = 0, cSynced = 0;
    double sOpen = 0, sParse = 0, sMerge = 0, sFree = 0;
    if (iproj >= 0) {
        // Each file as a document of the project, synchronised into it as a save does.
        // The synchronisation parses a stale document first; parsing it just before splits the
        // phase's time between the two without changing the work.
        BeginPhase(&phParse);
        for (const std::string& p : paths) {
            double t0 = SecondsNow();
            Doc* pdoc = PdocOpen(p.c_str(), iproj, false);
            double t1 = SecondsNow();
            sOpen += t1 - t0;
            if (!pdoc)
                continue;
            ++cOpened;
            FUpdateDocSymbols(pdoc, false);
            double t2 = SecondsNow();
            cSynced += DocSyncInProject(iproj, pdoc) == 1;
            double t3 = SecondsNow();
            DocFree(pdoc, false);
            sParse += t2 - t1;
            sMerge += t3 - t2;
            sFree += SecondsNow() - t3;
        }
        EndPhase(&phParse, true);

        BeginPhase(&phFlush);
        EndPhase(&phFlush, FFlushProject(iproj));
    }
    ProjRec* pproj = iproj >= 0 ? PprojOf(iproj) : nullptr;
    int32_t cSymRecs = pproj && pproj->hfdbSym ? CRecOfHfdb(pproj->hfdbSym) : 0;
    int32_t cEntries = pproj && pproj->ptixSym ? pproj->ptixSym->cTira : 0;
    int32_t cAux = pproj && pproj->ptixAux ? CTixEntriesOfTypes(pproj->ptixAux, &ttmAll) : 0;
    bool fDamaged = pproj && pproj->fDamaged;

    if (iproj >= 0) {
        BeginPhase(&phRebuild);
        EndPhase(&phRebuild, FRebuildProjectMode(iproj, 1));
        BeginPhase(&phReindex);
        EndPhase(&phReindex, FReindexProject(iproj));
        BeginPhase(&phClose);
        ProjClose(iproj, false);
        EndPhase(&phClose, !PprojOf(iproj));
    }
    EndPhase(&phWhole, true);
    fSamplerStop.store(true);
    if (hSampler) {
        ::WaitForSingleObject(hSampler, INFINITE);
        ::CloseHandle(hSampler);
    }

    printf("added %zu, opened %zu, synchronised %zu, symbol records %d, index entries %d + %d%s\n", cAdded, cOpened,
           cSynced, (int)cSymRecs, (int)cEntries, (int)cAux, fDamaged ? ", symbol data damaged" : "");
    printf("working set at the start: %.1f MiB\n", Mib(cbStart));
    Phase* rgph[] = {&phCreate, &phParse, &phFlush, &phRebuild, &phReindex, &phClose};
    std::string failed;
    for (Phase* pph : rgph) {
        PrintPhase(*pph);
        if (!pph->fRan || !pph->fOk)
            failed += std::string(failed.empty() ? "" : ", ") + pph->szName;
        if (pph == &phParse && phParse.fRan) {
            printf("  open documents %9.3f s\n", sOpen);
            printf("  parse          %9.3f s\n", sParse);
            printf("  merge          %9.3f s\n", sMerge);
            printf("  free documents %9.3f s\n", sFree);
        }
    }
    if (failed.empty())
        PrintPhase(phWhole);
    else
        printf("%-16s %9.3f s %9.1f MiB peak working set (not a full build: %s failed)\n", phWhole.szName, phWhole.s,
               Mib(phWhole.cbPeak), failed.c_str());
    FDeleteDirTree(szData);
    return failed.empty() ? 0 : 3;
}
