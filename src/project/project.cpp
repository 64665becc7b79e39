// project.cpp: the project list file, the open-project table, change tracking, flushing and
// closing, deferred project questions and the path helpers.
#include "project/project.h"
#include "commands/cmdhandlers.h"
#include "project/projdb.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "extras/compare.h"
#include "project/projpals.h"
#include "project/projsync.h"
#include "project/stbfile.h"
#include "search/search.h"
#include "shell/hubinit.h"
#include "symbols/tag.h"
#include "symbols/tix.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/filepath.h"
#include "toolbox/reg.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include <cstdio>
#include <cstring>

// Holds the table of open projects and takes each from its slot to its close, along with the
// project list file, the questions put off for later and the path forms. IprojAllocSlot makes a
// record marked not open; ProjClose flushes it, closes its files and frees the slot once its use
// count has run out. Changes are marked through ProjSetDirty or its quiet form and written by
// FFlushProject. The hold, batch and rebuild counters keep idle closing off a project, and a batch
// also puts off its flushes. The list file is opened for one lookup or change at a time and closed
// again.
ProjRec* OpenProjects[cProjSlots];
int32_t iprojCurrent = -1;
bool fParseCaching = true;
int32_t fSyncDeferred = 0;

const char ercTooManyProjects[] = "Too many projects are already open.";
const char ercProjectListOpen[] = "Unable to open or create the project directory file: %s.";

namespace {

int cHoldCloses;          // HoldProjectCloses nesting
Stl* stlQuestions;        // deferred project questions, sorted by name; made on first use

// CloseIdleProjects passes over a busy project and SetProjNeedsSync refuses it. FFlushProject
// looks at the batch count alone, so a held project is still written.
bool FBusy(const ProjRec* pproj) { return pproj->cHold > 0 || pproj->cBatch > 0 || pproj->cRebuild > 0; }

// A project whose changes are recorded: open or opening, not held, writable.
ProjRec* PprojMarkable(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    return pproj && pproj->cHold <= 0 && !(pproj->flags & fprojReadOnly) ? pproj : nullptr;
}

void ClearWriteError(ProjRec* pproj)
{
    pproj->flags &= ~fprojWriteError;
    FreePsz(&pproj->szWriteError);
}

// Walks the live records of the list file, skipping damaged ones; the first for which pfn is
// true gives its record number, else -1.
template <typename F>
int32_t RnWalkProjList(Hfdb hfdb, F pfn)
{
    uint8_t rgb[cbProjListRec];
    // A damaged record raises its error while being decoded and the walk goes on, so it does not
    // hide the projects behind it. The result is a plain number that stays usable after the file
    // is closed.
    for (int32_t rn = RnNextRec(hfdb, -1, rgb, nullptr); rn >= 0; rn = RnNextRec(hfdb, rn, rgb, nullptr)) {
        ProjListRec rec;
        if (FDecodeProjListRec(hfdb, rgb, &rec) && pfn(rec))
            return rn;
    }
    return -1;
}

// The file name of a base path less a ".corproj" it may carry.
void ProjNameOfBasePath(const char* szBase, char* szName)
{
    SplitPath(szBase, nullptr, szName);
    CmpRemoveExt(szName, ".corproj");
}

// Writes one 4-byte word per file, so 100 files make 400 bytes, and cuts the file to just that
// length so that removed files leave no old words at the end. With no files nothing is written and
// the length becomes 0.
bool FWriteFileIndex(ProjRec* pproj)
{
    if (pproj->fnFileIndex == fnNil)
        return true;
    uint32_t cb = (uint32_t)pproj->cFiles * 4;
    // Most flushes find the words as they were written last: the write and the system's flush
    // of it are the larger part of a flush's cost.
    const FileInfo* pfi = PfiOfFn(pproj->fnFileIndex);
    HeapBlock* hWas = pproj->hFileIndexWritten;
    // The copy's length is compared before the bytes, since memcmp reads cb bytes from it. The
    // length on disk is asked too, so a file that was cut or grown is written again.
    if (hWas && pfi && pfi->serial == pproj->serialFileIndexWritten && pproj->cbFileIndexWritten == cb &&
        CbOfFn(pproj->fnFileIndex) == cb && memcmp(hWas->pv, RgwFileIndex(pproj), cb) == 0)
        return true;
    // The copy goes before the write starts. If the write then fails halfway, no copy claims that
    // the old words are on disk, and the next flush writes them all.
    FreePh(&pproj->hFileIndexWritten);
    SeekFn(pproj->fnFileIndex, 0);
    if (cb && !FWriteFn(pproj->fnFileIndex, RgwFileIndex(pproj), cb))
        return false;
    if (!FSetSizeFn(pproj->fnFileIndex, cb) || !FFlushFn(pproj->fnFileIndex))
        return false;
    // The words are on disk by now, so a copy that cannot be made does not fail the flush. The
    // count shows whether the allocation failed during this very call.
    const int32_t cFailures = CHeapFailures();
    if ((pproj->hFileIndexWritten = HAllocCopy(cb, RgwFileIndex(pproj))) != nullptr) {
        pproj->cbFileIndexWritten = cb;
        pproj->serialFileIndexWritten = PfiOfFn(pproj->fnFileIndex)->serial;
    } else if (CHeapFailures() != cFailures) {
        ErcClearLowMemory();   // the copy only saves later writes
    }
    return true;
}

// A record file with nothing changed since its last commit has nothing to write: its header
// and pages are on disk (a reservation's extra length goes at the next commit or the close).
bool FCommitIfOpen(Hfdb hfdb) { return !hfdb || !FHfdbDirty(hfdb) || FCommitHfdb(hfdb); }
void CleanIfOpen(Hfdb hfdb)
{
    if (hfdb)
        SetHfdbDirty(hfdb, false);
}

// Writing a project's files: the index, the record files, the settings; the first failure stops.
bool FWriteProjectFiles(ProjRec* pproj)
{
    // A failure leaves what follows it unwritten: when the symbol records cannot be committed,
    // neither the indexes nor the settings are tried. Files that are not open count as written.
    return FWriteFileIndex(pproj) && FCommitIfOpen(pproj->hfdbProj) && FCommitIfOpen(pproj->hfdbSym) &&
           FCommitIfOpen(pproj->hfdbXr) && FCommitIfOpen(pproj->hfdbXf) && FCommitIfOpen(pproj->hfdbXc) &&
           (!pproj->ptixSym || TixFlush(pproj->ptixSym, false)) && (!pproj->ptixAux || TixFlush(pproj->ptixAux, false)) &&
           FSaveProjSettings(pproj);
}

// Takes the handle's address so that it can be set to null; a second call then does nothing.
void CloseIfOpen(Hfdb* phfdb, bool fAbandon)
{
    if (!*phfdb)
        return;
    if (fAbandon)
        CloseHfdbNoTrim(*phfdb);
    else
        CloseHfdb(*phfdb);
    *phfdb = nullptr;
}

}  // namespace

// ---- Slots and lookup ----

int32_t IprojAllocSlot(int32_t iprojWanted)
{
    // With -1 the lowest free slot is taken, and a full table raises an error. Any other number
    // asks for just that slot, and fails without an error of its own when it is out of range or in
    // use.
    int32_t iproj = iprojWanted;
    if (iproj == -1) {
        for (iproj = 0; iproj < cProjSlots && OpenProjects[iproj]; ++iproj) {
        }
        if (iproj == cProjSlots) {
            ErcSet(ercTooManyProjects);
            return -1;
        }
    } else if (iproj < 0 || iproj >= cProjSlots || OpenProjects[iproj]) {
        return -1;
    }
    ProjRec* pproj = (ProjRec*)PvAlloc(sizeof(ProjRec));
    if (!pproj)
        return -1;
    // These values mark what the record does not have yet. ProjClose and FWriteFileIndex test for
    // fnNil, and SetProjImportFlag for a negative rnList, so a project that never finished opening
    // can be closed without touching a file. A list number of 0 would pass for a real record.
    pproj->flags = fprojNotOpen;
    pproj->fnFileIndex = fnNil;
    pproj->rnList = -1;
    if (!ResetProjSettings(&pproj->settings)) {
        FreeProjSettings(&pproj->settings);
        FreePv(pproj);
        return -1;
    }
    // The table is changed last, so a failure above leaves the slot free.
    OpenProjects[iproj] = pproj;
    return iproj;
}

// Frees memory only. The record files, the index file and both indexes must be closed before this,
// as ProjClose does, because their handles are lost with the record.
void FreeProjSlot(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return;
    FreeProjSettings(&pproj->settings);
    FreePh(&pproj->hFileIndex);
    ClearCondSet(&pproj->condsOwn);
    ClearCondSet(&pproj->condsMerged);
    FreePsz(&pproj->szWriteError);
    FreePh(&pproj->hSettingsWritten);
    FreePh(&pproj->hFileIndexWritten);
    FreePv(pproj);
    OpenProjects[iproj] = nullptr;
    // A later project in this slot must not inherit the answers given about this one.
    DropRnProjFileCache();
    InvalidateFileListCache(iproj);
    // A number left behind would make the next project to take this slot the current one.
    if (iprojCurrent == iproj)
        iprojCurrent = -1;
}

// Fills in a missing project list from PROJECTS.DB3 in the projects folder. A list that exists is
// not touched. When there is nothing to copy, HfdbOpenProjectsDb creates the list at its first
// use.
void EnsureProjectList()
{
    char szList[256];
    GetProjectListPath(szList);
    if (!szList[0] || !FPathMissing(szList))
        return;
    char szDir[256], szOld[256];
    GetProjectsDir(szDir);
    MakePath(szDir, "PROJECTS.DB3", szOld);
    if (szOld[0] && FFileExists(szOld))
        FCopyFile(szOld, szList);
}

int32_t IprojFromBasePath(const char* szBasePath)
{
    for (int32_t iproj = 0; iproj < cProjSlots; ++iproj) {
        ProjRec* pproj = PprojIfOpen(iproj);
        if (pproj && FEqualSzNoCase(pproj->szBasePath, szBasePath))
            return iproj;
    }
    return -1;
}

int32_t IprojFromListRecord(int32_t rnList)
{
    // Slots without a list record hold -1, so a negative number would match one of them if it were
    // let through.
    if (rnList < 0)
        return -1;
    // The current project is tried first; the loop serves the others.
    ProjRec* pproj = PprojIfOpen(iprojCurrent);
    if (pproj && pproj->rnList == rnList)
        return iprojCurrent;
    for (int32_t iproj = 0; iproj < cProjSlots; ++iproj) {
        pproj = PprojIfOpen(iproj);
        if (pproj && pproj->rnList == rnList)
            return iproj;
    }
    return -1;
}

// The caller closes the handle it gets. An empty path counts as a failure, and failures are logged
// and shown here, so callers simply give up on null.
Hfdb HfdbOpenProjectsDb()
{
    char szPath[256];
    GetProjectListPath(szPath);
    bool fCreated = false;
    Hfdb hfdb = szPath[0] ? HfdbOpenOrCreate(szPath, magicProjectList, cbProjListRec, &fCreated) : nullptr;
    if (!hfdb) {
        LogError(ercProjectListOpen, szPath);
        AlertWarning(ercProjectListOpen, szPath);
    }
    return hfdb;
}

// The record holds the live marker at 0, the path in bytes 4 to 259 and the flags at 260. At most
// 255 path bytes go over the zeros, so byte 259 stays 0 and the path passes FRecPathIntact when it
// is read back.
void EncodeProjListRec(const ProjListRec* prec, uint8_t* pb)
{
    memset(pb, 0, cbProjListRec);
    uint32_t wLive = wRecLive;
    memcpy(pb, &wLive, 4);
    memcpy(pb + 4, prec->szBasePath, strnlen(prec->szBasePath, 255));   // zero-filled after the text
    memcpy(pb + 260, &prec->flags, 4);
}

bool FRecPathIntact(Hfdb hfdb, const uint8_t* pb)
{
    // A path field with no zero in its 256 bytes would make every later text call run on past it,
    // so such a record is refused and reported as file corruption.
    if (memchr(pb + 4, 0, 256))
        return true;
    char szPath[256];
    GetFnPath(hfdb->fn, szPath);
    ErcRaise("project", __LINE__, ercFileCorrupted, szPath);
    return false;
}

bool FDecodeProjListRec(Hfdb hfdb, const uint8_t* pb, ProjListRec* prec)
{
    // The test has to come before the copy, as callers use szBasePath as a zero-ended text. On
    // failure *prec is left as it was.
    if (!FRecPathIntact(hfdb, pb))
        return false;
    memcpy(prec->szBasePath, pb + 4, 256);
    memcpy(&prec->flags, pb + 260, 4);
    return true;
}

// A base path already in the list, compared without regard to case, gives its existing record
// number. That record keeps its stored flags; those in *prec are used only for a new record.
int32_t RnAddProjToList(const ProjListRec* prec)
{
    Hfdb hfdb = HfdbOpenProjectsDb();
    if (!hfdb)
        return -1;
    int32_t rn = RnWalkProjList(hfdb, [&](const ProjListRec& rec) { return FEqualSzNoCase(rec.szBasePath, prec->szBasePath); });
    if (rn < 0) {
        uint8_t rgb[cbProjListRec];
        EncodeProjListRec(prec, rgb);
        rn = RnAddRec(hfdb, rgb);
        if (rn >= 0)
            SaveCurrentProjectRegistry();
    }
    CloseHfdb(hfdb);
    return rn;
}

// Changes szPath: the extension is cut off, and a bare name that is found becomes the full base
// path. Given "demo.corproj", the walk looks for the first record whose file name is "demo" and
// writes that record's path back, so the buffer must hold 256 bytes.
int32_t RnProjFromPath(char* szPath)
{
    if (!szPath[0])
        return -1;
    ProjRec* pprojCur = PprojIfOpen(iprojCurrent);
    // This answer needs no list file. It is tried before the extension is cut, so only the exact
    // base path matches here, and szPath is then left unchanged.
    if (pprojCur && FEqualSzNoCase(pprojCur->szBasePath, szPath))
        return pprojCur->rnList;
    CmpRemoveExt(szPath, ".corproj");
    if (!szPath[0])
        return -1;
    char szFull[256] = "";
    // A bare name is compared with the last part of each record's path. Anything else is made a
    // full path first and compared whole.
    bool fBare = FBareFileName(szPath);
    if (!fBare) {
        MakeFullPath(szPath, szFull);
        if (!szFull[0])
            return -1;
    }
    Hfdb hfdb = HfdbOpenProjectsDb();
    if (!hfdb)
        return -1;
    char szFound[256] = "";
    int32_t rn = RnWalkProjList(hfdb, [&](const ProjListRec& rec) {
        if (!fBare)
            return FEqualSzNoCase(rec.szBasePath, szFull);
        char szName[256];
        ProjNameOfBasePath(rec.szBasePath, szName);
        if (!FEqualSzNoCase(szName, szPath))
            return false;
        strcpy(szFound, rec.szBasePath);
        return true;
    });
    CloseHfdb(hfdb);
    // A bare name that was not found stays as it is, less its extension.
    if (rn >= 0 && fBare)
        strcpy(szPath, szFound);
    return rn;
}

bool FProjectExists(const char* szPath)
{
    // A text past 255 bytes names no project; cut, it could name another one.
    if (strlen(szPath) > 255)
        return false;
    // RnProjFromPath rewrites its buffer, so it gets a copy of full size.
    char sz[256];
    CopyCut(sz, szPath);
    return RnProjFromPath(sz) >= 0;
}

bool SaveCurrentProjectRegistry()
{
    // Where projects are not to be remembered there is nothing to save, which counts as success.
    // With no current project an empty text is stored.
    if (FProjectNotRemembered())
        return true;
    char szBase[256];
    GetProjBasePath(iprojCurrent, szBase);
    // The Data subkey is where the start looks for it.
    return HkeyAppData() && FRegSetSz(HkeyAppData(), "CurrentProject", szBase);
}

// ---- Accessors ----

void GetProjBasePath(int32_t iproj, char* szOut)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    CopyCut(szOut, pproj ? pproj->szBasePath : "");
}

void GetProjName(int32_t iproj, char* szOut)
{
    szOut[0] = 0;
    if (ProjRec* pproj = PprojIfOpen(iproj)) {
        ProjNameOfBasePath(pproj->szBasePath, szOut);
        PrettyCasePath(szOut);
    }
}

void GetProjDataDir(int32_t iproj, char* szOut)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    CopyCut(szOut, pproj ? pproj->szDataDir : "");
}

void GetProjSourceDir(int32_t iproj, char* szOut)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    CopyCut(szOut, pproj ? pproj->settings.SourceDir : "");
}

bool FProjDataDir(int32_t iproj, char* szOut)
{
    GetProjDataDir(iproj, szOut);
    return szOut[0] != 0;
}

int32_t CFilesOfProj(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj ? pproj->cFiles : 0;
}

bool FProjReadOnly(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj && (pproj->flags & fprojReadOnly);
}

bool FProjWritable(int32_t iproj) { return FProjOpen(iproj) && !FProjReadOnly(iproj); }

bool FProjUsesMasterList(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj && pproj->settings.UseMasterFileList;
}

bool FProjIsImport(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj && pproj->settings.IsImportProject;
}

int32_t GetProjChangeCount(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj ? pproj->cChange : 0;
}

bool FProjNotRebuilding(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj && pproj->cRebuild == 0;
}

bool FProjLocked(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj && pproj->cHold > 0;
}

// Members give 2 and fragments 4, so both together give 6. This tells what the settings ask for;
// FProjHasMemberIndex also wants the index itself to be open.
uint32_t GetProjIndexFlags(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return 0;
    return (pproj->settings.IndexMembers ? 2u : 0u) | (pproj->settings.IndexFragments ? 4u : 0u);
}

bool FProjHasMemberIndex(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj && (pproj->settings.IndexMembers || pproj->settings.IndexFragments) && pproj->ptixAux;
}

void GetProjCounts(int32_t iproj, int32_t* pcSymbols, int32_t* pcAux, int32_t* pcFiles)
{
    *pcSymbols = *pcAux = *pcFiles = 0;
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return;
    if (pproj->ptixSym)
        *pcSymbols = CTixEntriesOfTypes(pproj->ptixSym, &ttmAll);
    if (pproj->ptixAux)
        *pcAux = CTixEntriesOfTypes(pproj->ptixAux, &ttmAll);
    *pcFiles = pproj->cFiles;
}

// The list stays with the project's settings, which FreeProjSlot frees, so the pointer must not be
// kept past a close.
Stl* PImportedLibsOfProj(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj ? pproj->settings.stlImportedLibs : nullptr;
}

void GetProjMasterFileListPath(int32_t iproj, char* szOut)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    ExpandPathVars(pproj ? pproj->settings.MasterFileList : "", szOut, iproj);
}

void GetProjBackupDir(int32_t iproj, char* szOut)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    ExpandPathVars(pproj ? pproj->settings.BackupDir : "", szOut, iproj);
}

void GetProjWorkspacePath(int32_t iproj, char* szOut)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    // A project has its own workspace file beside its base path unless it is set to share the
    // global one. Without an open project the default path is given.
    if (pproj && !pproj->settings.GlobalWorkspace) {
        MakePathWithExt(pproj->szBasePath, ".corwork", szOut);
        return;
    }
    GetDefaultWorkspacePath(szOut);
}

int ProjVirtualSwitch(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj ? pproj->fVirtualSwitch : 0;
}

bool FProjFolderPackages(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj && pproj->fFolderPackages;
}

// Gives the merged set, while StlProjDefines gives the list of the project's own one. Both belong
// to the project and end with its slot.
CondSet* PcondsetOfProj(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj ? &pproj->condsMerged : nullptr;
}

Stl* StlProjDefines(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj ? pproj->condsOwn.stl : nullptr;
}

// ---- Holds and counters ----

// One of the counters that keep idle steps off a project; never below 0.
static void StepProjCounter(int32_t iproj, int32_t ProjRec::*pc, int d)
{
    ProjRec* pproj = PprojOf(iproj);
    // A step below 0 is dropped, so one release too many at 0 changes nothing and cannot cancel a
    // later hold.
    if (pproj && pproj->*pc + d >= 0)
        pproj->*pc += d;
}

// Holds nest, so two of them need two releases. In between, ProjSetDirty and ProjSetDirtyQuiet do
// nothing, and a flush writes the files but leaves the dirty flag standing.
void ProjLock(int32_t iproj) { StepProjCounter(iproj, &ProjRec::cHold, 1); }
void ProjUnlock(int32_t iproj) { StepProjCounter(iproj, &ProjRec::cHold, -1); }
// Until the batch ends, FFlushProject gives true without writing, and the held index entries are
// not written in steps either.
void ProjBeginBatch(int32_t iproj) { StepProjCounter(iproj, &ProjRec::cBatch, 1); }
void ProjEndBatch(int32_t iproj) { StepProjCounter(iproj, &ProjRec::cBatch, -1); }

// While this count is above 0, ProjRelease leaves a project without users in its slot, unless it
// is the current one. ProjClose with fKeep off is not held up by it.
void HoldProjectCloses() { ++cHoldCloses; }

void ReleaseProjectCloses()
{
    if (cHoldCloses > 0)
        --cHoldCloses;
}

// ---- Change notification ----

void ProjSetDirty(int32_t iproj, bool fOn)
{
    ProjRec* pproj = PprojMarkable(iproj);
    if (!pproj)
        return;
    // Turning the mark off also drops the write error. It does not count as a change and nobody is
    // notified.
    if (!fOn) {
        pproj->flags &= ~fprojDirty;
        ClearWriteError(pproj);
        return;
    }
    pproj->flags |= fprojDirty;
    // Counts each call, also when the project is dirty already, so a caller that compares
    // GetProjChangeCount values sees every recorded change.
    ++pproj->cChange;
    ContextWindowProjectChanged(iproj);
    NotifyProjectChanged(iproj);
    ComparePanelsProjectChanged(iproj);
    SdbcFlushLookupCaches();
}

// Sets the same flag as ProjSetDirty but leaves the change count, the panels and the lookup caches
// alone. The next flush still writes the project.
void ProjSetDirtyQuiet(int32_t iproj, bool fOn)
{
    ProjRec* pproj = PprojMarkable(iproj);
    if (!pproj)
        return;
    if (fOn) {
        pproj->flags |= fprojDirty;
    } else {
        pproj->flags &= ~fprojDirty;
        ClearWriteError(pproj);
    }
}

void ProjSetWriteError(int32_t iproj, bool fOn, const char* szText)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return;
    // The old text is freed first, so repeated errors keep only the latest one. The flag is set
    // apart from the text and stands even if the text cannot be copied.
    ClearWriteError(pproj);
    if (fOn) {
        pproj->flags |= fprojWriteError;
        pproj->szWriteError = SzDup(szText ? szText : "");
    }
}

void SetProjIndexOptions(int32_t iproj, bool fMembers, bool fFragments)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return;
    // Only the settings change here. FProjHasMemberIndex stays false until ptixAux exists as well.
    pproj->settings.IndexMembers = fMembers;
    pproj->settings.IndexFragments = fFragments;
    ProjSetDirty(iproj, true);
}

void SetProjLocalsInDb(int32_t iproj, bool fOn)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return;
    pproj->settings.LocalsInDb = fOn;
    ProjSetDirty(iproj, true);
}

void SetProjMasterFileList(int32_t iproj, bool fUse, const char* szPath)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return;
    pproj->settings.UseMasterFileList = fUse;
    // Null keeps the path that is already set, so the use of the list can be switched on its own.
    if (szPath)
        CopyCut(pproj->settings.MasterFileList, szPath);
    // What was noted about the former list goes with it: its file stamp and the mark that the
    // project's files have changed.
    pproj->stampMasterList = FileStamp{};
    pproj->fFileListChanged = 0;
    ProjSetDirty(iproj, true);
}

void NoteProjFileListChanged(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return;
    pproj->fFileListChanged = 1;
    // Both caches are dropped before ProjSetDirty tells the panels, which may ask for the file
    // list at once and would otherwise be given the old one.
    DropRnProjFileCache();
    InvalidateFileListCache(iproj);
    ProjSetDirty(iproj, true);
}

void SetProjImportFlag(int32_t iproj, bool fOn)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return;
    // The import flag is kept twice, in the open project and in its list record. A project without
    // a list record has only the first.
    pproj->flags = fOn ? pproj->flags | fprojImport : pproj->flags & ~fprojImport;
    if (pproj->rnList < 0)
        return;
    Hfdb hfdb = HfdbOpenProjectsDb();
    if (!hfdb)
        return;
    uint8_t rgb[cbProjListRec];
    ProjListRec rec;
    // The record is read, changed and written back, so its path is kept. One that is gone or
    // damaged is left alone.
    if (FGetLiveRec(hfdb, pproj->rnList, rgb) && FDecodeProjListRec(hfdb, rgb, &rec)) {
        rec.flags = fOn ? rec.flags | fprojListImport : rec.flags & ~fprojListImport;
        EncodeProjListRec(&rec, rgb);
        FPutRec(hfdb, pproj->rnList, rgb);
    }
    CloseHfdb(hfdb);
}

// A saved or restaled file is left to synchronisation: the project is marked changed so that
// the next flush keeps the file's stale bits. Clearing is synchronisation's own work.
bool SetProjNeedsSync(int32_t iproj, bool fOn)
{
    // False means that nothing was noted, because the project is not open, is busy or is
    // read-only. With fOn off a true result changes nothing.
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || FBusy(pproj) || (pproj->flags & fprojReadOnly))
        return false;
    if (fOn)
        ProjSetDirtyQuiet(iproj, true);
    return true;
}

// ---- Disk and idle ----

bool FFlushProject(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    // Nothing to be written now counts as success. A project in a batch keeps its dirty flag for a
    // flush after the batch.
    if (!pproj || pproj->cBatch > 0 || (pproj->flags & fprojReadOnly))
        return true;
    // The record files are asked too, because their records can change while a hold keeps
    // ProjSetDirty from setting the flag.
    bool fFilesDirty = (pproj->hfdbProj && FHfdbDirty(pproj->hfdbProj)) || (pproj->hfdbSym && FHfdbDirty(pproj->hfdbSym));
    if (!(pproj->flags & fprojDirty) && !fFilesDirty)
        return true;
    if (!FWriteProjectFiles(pproj)) {
        // An index whose held entries could not be written is short: the records stay unclean.
        if ((pproj->ptixSym && pproj->ptixSym->fHeldLost) || (pproj->ptixAux && pproj->ptixAux->fHeldLost))
            MarkProjDamaged(iproj);
        // The dirty flag stays set, so the next flush tries again.
        return false;
    }
    if (!pproj->fDamaged)   // damaged symbol data stays marked unclean: the next open rebuilds it
        CleanIfOpen(pproj->hfdbSym);
    // The files are marked clean only after all of them, the indexes and the settings have been
    // written. A failure before this point leaves every one of those marks as it was.
    CleanIfOpen(pproj->hfdbProj);
    CleanIfOpen(pproj->hfdbXr);
    CleanIfOpen(pproj->hfdbXf);
    CleanIfOpen(pproj->hfdbXc);
    // Under a hold further changes are not recorded, so clearing the flag here could lose them. It
    // stays set until a flush after the hold.
    if (pproj->cHold == 0) {
        pproj->flags &= ~fprojDirty;
        ClearWriteError(pproj);
    }
    // A refused list keeps its write error; the project's own files are written all the same.
    FSaveMasterListIfDue(iproj);
    return true;
}

bool FFlushProjectFiles()
{
    // One project's failure is remembered but does not keep the others from being written.
    bool fOk = true;
    for (int32_t iproj = 0; iproj < cProjSlots; ++iproj)
        if (FProjOpen(iproj) && !FFlushProject(iproj))
            fOk = false;
    return fOk;
}

bool FWriteHeldIndexEntriesInSteps(bool (*pfnStop)())
{
    for (int32_t iproj = 0; iproj < cProjSlots; ++iproj) {
        ProjRec* pproj = PprojIfOpen(iproj);
        if (!pproj || pproj->cBatch > 0 || (pproj->flags & fprojReadOnly))
            continue;
        // A negative result ends the whole pass, and the projects after this one wait for another
        // call.
        for (Tix* ptix : {pproj->ptixSym, pproj->ptixAux})
            if (ptix && TixWriteHeldInSteps(ptix, pfnStop) < 0)
                return false;
    }
    return true;
}

void CloseIdleProjects(uint32_t ms)
{
    DWORD tick = GetTickCount();
    for (int32_t iproj = 0; iproj < cProjSlots; ++iproj) {
        ProjRec* pproj = PprojIfOpen(iproj);
        if (!pproj || iproj == iprojCurrent || FBusy(pproj))
            continue;
        // The unsigned difference stays right when the tick count wraps: last used at 0xFFFFFF00
        // and now at 0x100 gives 0x200, which is 512 ms. With ms 0 the age does not matter.
        if (ms == 0 || tick - pproj->tickLastUse >= ms)
            ProjClose(iproj, false);
    }
}

void CloseAllProjects()
{
    for (int32_t iproj = 0; iproj < cProjSlots; ++iproj) {
        if (ProjRec* pproj = PprojIfOpen(iproj)) {
            // ProjClose takes one use off first, so a count of 1 makes it close the project
            // however many users it had.
            pproj->cUse = 1;
            ProjClose(iproj, false);
        }
    }
}

// Gives up one use and closes the project when none is left. The order matters from there on:
// users let go, the data is flushed, held index entries go in, the files and indexes are closed,
// and the slot is freed last.
void ProjClose(int32_t iproj, bool fKeep)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return;
    if (--pproj->cUse > 0)
        return;
    // The count has run out but the slot stays filled. CloseIdleProjects or CloseAllProjects can
    // close the project later.
    if (fKeep && iproj != iprojCurrent && cHoldCloses > 0)
        return;
    LogMsg("Closing project %s", pproj->szBasePath);
    // The panels are told while the record and its files are still there to be read.
    NotifyProjectClosed(iproj);
    ContextWindowProjectChanged(iproj);
    ComparePanelsProjectClosing(iproj);
    // Documents are detached before the slot is freed; one that kept the number would later point
    // at another project.
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (pdoc->iproj == iproj)
            DocSetProjFile(pdoc, -1, -1);
    // An abandoned project and one that never finished opening are not flushed, so what they hold
    // unwritten is lost.
    bool fAbandon = (pproj->flags & fprojAbandon) != 0;
    if (!fAbandon && !(pproj->flags & fprojNotOpen))
        FFlushProject(iproj);
    // Held index entries go in while the records they are read by are open; a close that commits
    // nothing drops them.
    for (Tix* ptix : {pproj->ptixSym, pproj->ptixAux}) {
        if (fAbandon)
            TixDropHeld(ptix);
        else if (ptix && !TixWriteHeld(ptix))
            MarkProjDamaged(iproj);
    }
    CloseIfOpen(&pproj->hfdbProj, fAbandon);
    // fDamaged is read only here, after the held entries, because a failure to write those marks
    // the project damaged.
    CloseIfOpen(&pproj->hfdbSym, fAbandon || pproj->fDamaged);
    CloseIfOpen(&pproj->hfdbXr, false);
    CloseIfOpen(&pproj->hfdbXf, false);
    CloseIfOpen(&pproj->hfdbXc, false);
    if (pproj->fnFileIndex != fnNil)
        CloseFn(pproj->fnFileIndex);
    TixClose(pproj->ptixSym);
    TixClose(pproj->ptixAux);
    pproj->ptixSym = pproj->ptixAux = nullptr;
    FreeProjSlot(iproj);
}

void ProjRelease(int32_t iproj) { ProjClose(iproj, true); }

// ---- Deferred project questions ----

void AddProjQuestion(const char* szName, int32_t val)
{
    if (!stlQuestions && !(stlQuestions = HstlNew(10)))
        return;
    int i;
    // When the name is missing, i is the place where it belongs, so inserting there keeps the list
    // sorted for the next search. A name already there only gets the new value.
    if (FFindSzInSortedStl(stlQuestions, szName, &i))
        PstleAt(stlQuestions, i)->val = val;
    else
        FInsertSzInStl(stlQuestions, i, szName, val);
}

// Start with *pi at -1. Two questions give 0, then 1, then false with *pi still 1. Forgetting the
// question just given moves the later ones down by one, so a caller that does so must step *pi
// back or it will skip one.
bool FNextProjQuestion(int* pi, char* szName, int32_t* pval)
{
    if (!stlQuestions || *pi + 1 >= stlQuestions->count)
        return false;
    ++*pi;
    GetStlSzAndValue(stlQuestions, *pi, szName, pval);
    return true;
}

void ForgetProjQuestion(const char* szName)
{
    int i;
    if (stlQuestions && FFindSzInSortedStl(stlQuestions, szName, &i))
        DeleteFromStl(stlQuestions, i);
}

bool FProjQuestionPending(const char* szName)
{
    int i;
    return stlQuestions && FFindSzInSortedStl(stlQuestions, szName, &i);
}

// Unlike AddProjQuestion, this does not add a name that is missing.
void SetProjQuestionValue(const char* szName, int32_t val)
{
    int i;
    if (stlQuestions && FFindSzInSortedStl(stlQuestions, szName, &i))
        PstleAt(stlQuestions, i)->val = val;
}

// Gives 1 only for a Yes. A question that cannot be shown now is stored with val, and a No is
// stored with 0; both then answer 0 without asking for as long as the name is on the list.
// *pfAsked tells a No from a question that was not shown.
int FAskProjQuestion(const char* szQuestion, const char* szName, int32_t val, bool* pfAsked)
{
    *pfAsked = false;
    if (FProjQuestionPending(szName))
        return 0;
    if (FAlertsSuppressed()) {
        AddProjQuestion(szName, val);
        return 0;
    }
    *pfAsked = true;
    if (FAlertYesNoDefNo(szQuestion, szName))
        return 1;
    AddProjQuestion(szName, 0);
    return 0;
}

void FreeProjQuestions() { FreePhstl(&stlQuestions); }

// ---- Path helpers ----

void GetProjRelativePathRaw(int32_t iproj, const char* szPath, char* szOut)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (pproj && pproj->settings.SourceDir[0])
        StripBaseDir(pproj->settings.SourceDir, szPath, szOut);
    else
        CopyCut(szOut, szPath);
}

void GetProjRelativePath(int32_t iproj, const char* szPath, char* szOut)
{
    GetProjRelativePathRaw(iproj, szPath, szOut);
    FormatPathForDisplay(szOut);
}

void GetFileRecRelativePath(int32_t iproj, int32_t rn, char* szOut)
{
    char szPath[256];
    GetProjFilePathOfRec(iproj, rn, szPath);
    GetProjRelativePath(iproj, szPath, szOut);
}

void MakeProjRelativePath(int32_t iproj, char* szPath)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || !pproj->settings.SourceDir[0])
        return;
    char szRel[256];
    MakeRelativePath(pproj->settings.SourceDir, szPath, szRel);
    // An empty result leaves the path as it was.
    if (szRel[0])
        strcpy(szPath, szRel);
}

void MakeProjFullPath(int32_t iproj, char* szPath)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    // An empty text stays empty and does not turn into the source folder.
    if (!pproj || !szPath[0] || FAbsolutePath(szPath))
        return;
    char szFull[256];
    MakeFullPathInDir(pproj->settings.SourceDir, szPath, szFull);
    strcpy(szPath, szFull);
}

bool FInProjSourceTree(int32_t iproj, const char* szPath)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj && pproj->settings.SourceDir[0] && FPathInDir(pproj->settings.SourceDir, szPath);
}

bool SetCurDirToProjSource(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj && FSetCurDir(pproj->settings.SourceDir);
}

void MakeDisplayPath(char* szPath, bool fRelative)
{
    if (fRelative && FProjOpen(iprojCurrent))
        MakeProjRelativePath(iprojCurrent, szPath);
    else
        FormatPathForDisplay(szPath);
}

// The bare name stands for a project whose data folder is the projects folder's subfolder of
// its own name (or the projects folder itself).
static bool FProjInProjectsFolder(const char* szBase, char* szName, char* szProjectsDir)
{
    // Asks whether the path made of the projects folder and the name lies in the data folder. With
    // the projects folder C:\P, the base C:\P\demo\demo has the data folder C:\P\demo and
    // C:\P\demo has C:\P; the path C:\P\demo lies in both, so both match. The name and the
    // projects folder are filled in for the caller whatever the answer.
    char szData[256], szInProjects[256];
    SplitPath(szBase, szData, szName);
    GetProjectsDir(szProjectsDir);
    MakePath(szProjectsDir, szName, szInProjects);
    return szInProjects[0] && szData[0] && FPathInDir(szData, szInProjects);
}

void GetProjDisplayNameOfPath(const char* szPath, char* szOut)
{
    char szBase[256], szName[256], szDir[256];
    CopyCut(szBase, szPath);
    CmpRemoveExt(szBase, ".corproj");
    // For C:\P\demo\demo under the projects folder C:\P this gives "demo"; a project elsewhere
    // keeps its whole base path, so equal names in different folders can be told apart.
    CopyCut(szOut, FProjInProjectsFolder(szBase, szName, szDir) ? szName : szBase);
    PrettyCasePath(szOut);
}

void GetProjDisplayName(int32_t iproj, char* szOut)
{
    char szBase[256];
    GetProjBasePath(iproj, szBase);
    GetProjDisplayNameOfPath(szBase, szOut);
}

void GetProjShortPath(const char* szPath, char* szOut)
{
    char szBase[256], szName[256], szDir[256];
    CopyCut(szBase, szPath);
    CmpRemoveExt(szBase, ".corproj");
    if (FProjInProjectsFolder(szBase, szName, szDir)) {
        // Puts the last part of the projects folder before the name: C:\Work\Projects and demo
        // give Projects\demo. The output buffer must hold 256 bytes.
        char szDirName[256];
        SplitPath(szDir, nullptr, szDirName);
        snprintf(szOut, 256, "%s\\%s", szDirName, szName);
    } else {
        CopyCut(szOut, szBase);
    }
    PrettyCasePath(szOut);
}

bool FGetProjCacheDir(int32_t iproj, char* szOut)
{
    szOut[0] = 0;
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj || !pproj->szDataDir[0])
        return false;
    MakePath(pproj->szDataDir, "cache", szOut);
    // When the folder cannot be made, szOut still holds its path, so callers must go by the
    // result.
    return szOut[0] && FEnsureDir(szOut);
}

bool FGetProjParseCacheDir(int32_t iproj, char* szOut)
{
    szOut[0] = 0;
    ProjRec* pproj = PprojOf(iproj);
    // szParseCacheDir remembers the outcome: empty is not tried yet, "!" is failed, and anything
    // else is the folder. A failure is kept for as long as the project has its slot, so the folder
    // is not tried again at each call.
    if (!pproj || strcmp(pproj->szParseCacheDir, "!") == 0)
        return false;
    if (!pproj->szParseCacheDir[0]) {
        char szCache[256], szParse[256] = "";
        if (FGetProjCacheDir(iproj, szCache))
            MakePath(szCache, "parse", szParse);
        CopyCut(pproj->szParseCacheDir, szParse[0] && FEnsureDir(szParse) ? szParse : "!");
        if (pproj->szParseCacheDir[0] == '!')
            return false;
    }
    CopyCut(szOut, pproj->szParseCacheDir);
    return true;
}

// ---- What the document layer asks of projects ----

void ProjNoteSavedPath(int32_t iproj, const char* szPath)
{
    int32_t pos;
    // A path that is not among the project's files is ignored.
    if (FProjOpen(iproj) && FFindFilePos(iproj, szPath, &pos))
        SetProjFileFlagsAt(iproj, pos, 1, -1, -1);
}

void ProjRenameDocFile(Doc* pdoc, const char* szNewPath)
{
    if (pdoc->iproj < 0 || pdoc->rnFile < 0)
        return;
    // The renamed file can end up under another record number, which the document must take over.
    // On failure it keeps the old one.
    int32_t rn = RnRenameFileRec(pdoc->iproj, pdoc->rnFile, szNewPath);
    if (rn >= 0)
        pdoc->rnFile = rn;
}

int DocSyncInProject(int32_t iproj, Doc* pdoc)
{
    if (iproj < 0)
        return 0;
    // Files of such a language have no symbol records to bring up to date, so setting their
    // project flags is all the work and the result is 1. Other documents must belong to iproj
    // itself; one from another project gives 0.
    if (FLangNotStored(pdoc->ilang)) {
        SetDocProjFlags(iproj, pdoc, 0, -1, -1);
        return 1;
    }
    return pdoc->iproj == iproj && FUpdateDocProjectData(iproj, pdoc) ? 1 : 0;
}

