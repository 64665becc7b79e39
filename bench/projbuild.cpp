// projbuild: a full project build over a real tree, phase by phase, as the editor does it.
// "projbuild FOLDER DATADIR" creates a project in DATADIR (made, and removed at the end) whose
// source root is FOLDER, adds every file under FOLDER (paths of at most 255 bytes), opens each
// file as a document bound to the project and synchronises it into the project (the parse and
// the merge of its symbols into the records and both index pairs), flushes, rebuilds the files
// (mode 1) and re-indexes, then closes. Each phase: seconds and the peak working set while it
// ran, the parse and merge also split into opening (beside plain reads of the same files),
// parsing, merging and freeing; a phase that
// fails prints its reason instead. "projbuild FOLDER DATADIR sync" builds through the
// synchronisation pass instead: every file recorded, then one FSyncProject parses and merges
// them all and flushes; then one file is touched and a pass finds and re-parses it alone; then a
// first index of its own in which every 50th file is merged, removed and merged again.
// "projbuild FOLDER DATADIR --lists=DIR" also writes the files parsed as C, C++, Java and C# into
// DIR ("C.txt", "C++.txt", "Java.txt", "C#.txt": paths relative to FOLDER, one a line), for
// peers that index the same files of one language. "--keep" leaves DATADIR with the project as
// the re-index left it, for two builds' files to be compared byte for byte; "--keep=first" as
// the first index left it (no rebuild, no re-index). "--steps" writes the held index entries of
// the flush in the idle pass's bounded steps, stopped after each, and prints the steps and the
// longest (what input waits for at most); the files come out as the one write makes them.
// Without arguments it prints its usage and ends at once (the scripts time that run as Wine's
// start).
// Prints figures; asserts nothing.
#include "benchproj.h"
#include "benchtree.h"
#include "project/projdb.h"
#include "project/projrebuild.h"
#include "project/projsync.h"
#include "shell/config.h"
#include "symbols/tix.h"
#include "symbols/ttm.h"
#include "toolbox/filepath.h"
#include <psapi.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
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

// The working set sampled every 5 ms on a thread of its own: the process peak only rises, so a
// phase that stays below an earlier one's peak needs the samples for its own. (Under Wine each
// sample reads /proc: every millisecond it took a core's share from the build it measures.)
std::atomic<size_t> cbSampledMax{0};
std::atomic<bool> fSamplerStop{false};

DWORD WINAPI SamplerProc(void*)
{
    while (!fSamplerStop.load()) {
        size_t cb = CbWorkingSet(nullptr);
        size_t cbMax = cbSampledMax.load();
        while (cb > cbMax && !cbSampledMax.compare_exchange_weak(cbMax, cb)) {
        }
        ::Sleep(5);
    }
    return 0;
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

// The file's last-write time moved by a second (its size kept); false when it cannot be set.
bool FTouch(const std::string& path, int dsec)
{
    HANDLE h = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FILETIME ft;
    bool fOk = ::GetFileTime(h, nullptr, nullptr, &ft);
    ULARGE_INTEGER u{{ft.dwLowDateTime, ft.dwHighDateTime}};
    u.QuadPart += (ULONGLONG)(int64_t)dsec * 10000000ull;
    ft = {u.LowPart, u.HighPart};
    fOk = fOk && ::SetFileTime(h, nullptr, nullptr, &ft);
    ::CloseHandle(h);
    return fOk;
}

// The synchronisation rows: a full build through FSyncProject, then a pass that finds one
// touched file among them all.
// A first index (create, add, parse and merge, flush) in which every 50th file, once merged, has
// its symbols removed and is merged again (a file saved and re-parsed while a new project is
// built): its deletes meet an index whose inserts are held. True when every step succeeded.
bool FFirstIndexWithFilesAgain(const char* szRoot, const char* szData, const std::vector<std::string>& paths,
                               size_t* pcAgain)
{
    *pcAgain = 0;
    size_t cAdded = 0;
    if (!FMakeDirPath(szData))
        return false;
    int32_t iproj = IprojCreateProjectEx("again", szRoot, szData, true, false, ProjDefaults().BrowseMemberNames != 0,
                                         ProjDefaults().BrowseFragments != 0);
    if (iproj < 0)
        return false;
    for (const std::string& p : paths)
        cAdded += RnAddPathToProj(iproj, p.c_str()) >= 0;
    bool fOk = true;
    std::vector<bool> rgfSynced;
    for (size_t i = 0; i < paths.size(); ++i) {
        Doc* pdoc = PdocOpenTransient(paths[i].c_str(), iproj);
        if (!pdoc)
            continue;
        if (pdoc->rnFile >= 0) {
            if ((size_t)pdoc->rnFile >= rgfSynced.size())
                rgfSynced.resize((size_t)pdoc->rnFile + 1);
            if (rgfSynced[pdoc->rnFile]) {
                DocFree(pdoc, false);
                continue;
            }
            rgfSynced[pdoc->rnFile] = true;
        }
        FUpdateDocSymbols(pdoc, false);
        DocSyncInProject(iproj, pdoc);
        if (i % 50 == 25 && pdoc->rnFile >= 0) {
            fOk = FRemoveFileSymbols(iproj, pdoc->rnFile, false) && FMergeDocSymbols(pdoc, false) && fOk;
            ++*pcAgain;
        }
        DocFree(pdoc, false);
    }
    fOk = FFlushProject(iproj) && fOk;
    ProjClose(iproj, false);
    FDeleteDirTree(szData);
    return fOk;
}

int RunSyncRows(const char* szRoot, const char* szData, const std::vector<std::string>& paths)
{
    HANDLE hSampler = ::CreateThread(nullptr, 0, SamplerProc, nullptr, 0, nullptr);
    Phase phFull("sync full build"), phTouched("sync 1 touched");
    BeginPhase(&phFull);
    ProjSyncOpts().RunInBackground = 1;   // the adds only record; the pass parses
    size_t cAdded = 0;
    int32_t iproj = IprojCreateBenchProject(szRoot, szData, paths, &cAdded);
    bool fOk = iproj >= 0 && FSyncProject(iproj, true, false, true, false, true);
    EndPhase(&phFull, fOk);
    int32_t cSymRecs = iproj >= 0 && PprojOf(iproj)->hfdbSym ? CRecOfHfdb(PprojOf(iproj)->hfdbSym) : 0;
    int32_t cLeft = 0;
    for (int32_t pos = 0; iproj >= 0 && pos < PprojOf(iproj)->cFiles; ++pos)
        cLeft += (RgwFileIndex(PprojOf(iproj))[pos] & grfFileSymStale) != 0;
    std::string touched = paths.empty() ? "" : paths[paths.size() / 2];
    if (fOk && !touched.empty()) {
        bool fTouched = FTouch(touched, 1);
        BeginPhase(&phTouched);
        EndPhase(&phTouched, fTouched && FSyncProject(iproj, true, false, true, false, true));
        FTouch(touched, -1);
    }
    if (iproj >= 0)
        ProjClose(iproj, false);
    Phase phAgain("first index, 1 in 50 again");
    std::string again = std::string(szData) + "-again";
    size_t cAgain = 0;
    BeginPhase(&phAgain);
    EndPhase(&phAgain, FFirstIndexWithFilesAgain(szRoot, again.c_str(), paths, &cAgain));
    fSamplerStop.store(true);
    if (hSampler) {
        ::WaitForSingleObject(hSampler, INFINITE);
        ::CloseHandle(hSampler);
    }
    printf("added %zu, symbol records %d, files left unparsed %d\n", cAdded,
           (int)cSymRecs, (int)cLeft);
    PrintPhase(phFull);
    PrintPhase(phTouched);
    printf("  touched: %s\n", touched.c_str());
    PrintPhase(phAgain);
    printf("  %zu files had their symbols removed and merged again right after their first merge\n", cAgain);
    FDeleteDirTree(szData);
    return phFull.fOk && phTouched.fOk && phAgain.fOk ? 0 : 3;
}

// The held entries' write in steps: each stop test takes the time since the last.
double tStepStart = 0, sLongestStep = 0;
int cHeldSteps = 0;
bool FTimeStep()
{
    double now = SecondsNow();
    sLongestStep = std::max(sLongestStep, now - tStepStart);
    ++cHeldSteps;
    tStepStart = SecondsNow();
    return true;
}

void WriteHeldInTimedSteps()
{
    tStepStart = SecondsNow();
    while (!FWriteHeldIndexEntriesInSteps(FTimeStep)) {
    }
    FTimeStep();   // the last step asks nothing
}

// Every file read whole by plain system calls (open, read, close): what opening the documents
// for one pass is set beside. The paths go verbatim ("\\?\"): a file named like a device
// ("aux.c") is the file, not the device (a serial port under Wine, whose read never ends).
double SecondsOfPlainReads(const std::vector<std::string>& paths)
{
    std::vector<char> buf(1 << 20);
    double t0 = SecondsNow();
    for (const std::string& p : paths) {
        wchar_t wsz[270] = L"\\\\?\\";
        if (::MultiByteToWideChar(CP_UTF8, 0, p.c_str(), -1, wsz + 4, 260) <= 0)
            continue;
        HANDLE h = ::CreateFileW(wsz, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        DWORD cb = 0;
        while (::ReadFile(h, buf.data(), (DWORD)buf.size(), &cb, nullptr) && cb == buf.size()) {
        }
        ::CloseHandle(h);
    }
    return SecondsNow() - t0;
}

// The languages whose parse is printed on its own: the index and its name.
struct BenchLang {
    int32_t ilang;
    const char* szName;
};
constexpr BenchLang rglangShown[] = {{1, "C"}, {3, "C++"}, {7, "Java"}, {14, "C#"}};

// The parse of each shown language: files, MB, seconds and MB/s; each one's files listed in
// szListDir when given.
void PrintLangParses(const char* szRoot, const BenchSyncStats& sync, const char* szListDir)
{
    for (const BenchLang& lang : rglangShown) {
        auto it = sync.byLang.find(lang.ilang);
        if (it == sync.byLang.end())
            continue;
        const BenchLangParse& lp = it->second;
        double mb = double(lp.cb) / 1e6;
        printf("  parse %-8s %9.3f s %8zu files %9.2f MB %8.2f MB/s\n", lang.szName, lp.sParse, lp.cFiles, mb,
               lp.sParse > 0 ? mb / lp.sParse : 0.0);
        if (szListDir) {
            std::string list = std::string(szListDir) + "\\" + lang.szName + ".txt";
            if (!FWriteBenchFileList(list.c_str(), szRoot, lp.paths))
                printf("  (the list %s could not be written)\n", list.c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        printf("usage: projbuild FOLDER DATADIR\n");
        return 2;
    }
    char szRoot[256], szData[256];
    if (!FStartProjBench("projbuild", argv[1], argv[2], szRoot, szData))
        return 1;
    size_t cbStart = CbWorkingSet(nullptr);

    std::vector<std::string> paths = BenchTreeFiles(szRoot);
    if (argc > 3 && strcmp(argv[3], "sync") == 0)
        return RunSyncRows(szRoot, szData, paths);
    const char* szListDir = nullptr;
    bool fKeep = false, fFirstOnly = false, fSteps = false;
    for (int i = 3; i < argc; i++) {
        if (strncmp(argv[i], "--lists=", 8) == 0)
            szListDir = argv[i] + 8;
        fFirstOnly = fFirstOnly || strcmp(argv[i], "--keep=first") == 0;
        fSteps = fSteps || strcmp(argv[i], "--steps") == 0;
        fKeep = fKeep || fFirstOnly || strcmp(argv[i], "--keep") == 0;
    }

    double sPlainReads = SecondsOfPlainReads(paths);
    HANDLE hSampler = ::CreateThread(nullptr, 0, SamplerProc, nullptr, 0, nullptr);
    Phase phCreate("create+add"), phParse("parse+merge"), phFlush("flush"), phRebuild("rebuild mode 1"),
        phReindex("re-index"), phClose("close"), phWhole("whole");
    BeginPhase(&phWhole);

    BeginPhase(&phCreate);
    size_t cAdded = 0;
    int32_t iproj = IprojCreateBenchProject(szRoot, szData, paths, &cAdded);
    EndPhase(&phCreate, iproj >= 0);

    BenchSyncStats sync;
    if (iproj >= 0) {
        BeginPhase(&phParse);
        SyncBenchFiles(iproj, paths, &sync);
        EndPhase(&phParse, true);

        BeginPhase(&phFlush);
        if (fSteps)
            WriteHeldInTimedSteps();
        EndPhase(&phFlush, FFlushProject(iproj));
    }
    ProjRec* pproj = iproj >= 0 ? PprojOf(iproj) : nullptr;
    int32_t cSymRecs = pproj && pproj->hfdbSym ? CRecOfHfdb(pproj->hfdbSym) : 0;
    int32_t cEntries = pproj && pproj->ptixSym ? pproj->ptixSym->cTira : 0;
    int32_t cAux = pproj && pproj->ptixAux ? CTixEntriesOfTypes(pproj->ptixAux, &ttmAll) : 0;
    bool fDamaged = pproj && pproj->fDamaged;

    if (iproj >= 0) {
        if (!fFirstOnly) {
            BeginPhase(&phRebuild);
            EndPhase(&phRebuild, FRebuildProjectMode(iproj, 1));
            BeginPhase(&phReindex);
            EndPhase(&phReindex, FReindexProject(iproj));
        }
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

    printf("added %zu, opened %zu, synchronised %zu, symbol records %d, index entries %d + %d%s\n", cAdded, sync.cOpened,
           sync.cSynced, (int)cSymRecs, (int)cEntries, (int)cAux, fDamaged ? ", symbol data damaged" : "");
    if (sync.cSameFile)
        printf("  %zu paths name a file already synchronised (its name in another case): opened, not synchronised again\n",
               sync.cSameFile);
    printf("working set at the start: %.1f MiB\n", Mib(cbStart));
    Phase* rgph[] = {&phCreate, &phParse, &phFlush, &phRebuild, &phReindex, &phClose};
    std::string failed;
    for (Phase* pph : rgph) {
        PrintPhase(*pph);
        if ((!pph->fRan && !(fFirstOnly && (pph == &phRebuild || pph == &phReindex))) || (pph->fRan && !pph->fOk))
            failed += std::string(failed.empty() ? "" : ", ") + pph->szName;
        if (pph == &phParse && phParse.fRan) {
            printf("  open documents %9.3f s\n", sync.sOpen);
            printf("  plain reads    %9.3f s (the same files opened, read whole and closed, beside the opens)\n",
                   sPlainReads);
            printf("  parse          %9.3f s\n", sync.sParse);
            printf("  merge          %9.3f s\n", sync.sMerge);
            printf("  free documents %9.3f s\n", sync.sFree);
            PrintLangParses(szRoot, sync, szListDir);
        }
        if (pph == &phFlush && fSteps)
            printf("  held index entries written in %d steps, the longest %.1f ms\n", cHeldSteps, sLongestStep * 1000);
    }
    if (failed.empty()) {
        PrintPhase(phWhole);
        // The first index as New Project makes it: create, add, parse and merge, flush.
        double sFirst = phCreate.s + phParse.s + phFlush.s;
        printf("%-16s %9.3f s %9.1f MiB peak working set\n", "first index", sFirst,
               Mib(std::max({phCreate.cbPeak, phParse.cbPeak, phFlush.cbPeak})));
        // Goal 2: the rebuild and the re-index each at most 0.3x the first index.
        for (const Phase* pph : {&phRebuild, &phReindex})
            if (pph->fRan)
                printf("goal 2: %s %.3f s, %.2fx the first index's %.3f s (at most 0.3x): %s\n", pph->szName, pph->s,
                       sFirst > 0 ? pph->s / sFirst : 0.0, sFirst, pph->s <= 0.3 * sFirst ? "met" : "not met");
    } else {
        printf("%-16s %9.3f s %9.1f MiB peak working set (not a full build: %s failed)\n", phWhole.szName, phWhole.s,
               Mib(phWhole.cbPeak), failed.c_str());
    }
    if (!fKeep)
        FDeleteDirTree(szData);
    return failed.empty() ? 0 : 3;
}
