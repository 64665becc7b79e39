// project.h: the project list file, the table of open projects and everything that reaches a
// project through its slot: paths, settings, counters, change tracking, idle flushing and
// closing, and the deferred project questions. UI thread only.
//
// Project list file (record file of kind 2068, 776-byte records, written field by field):
//   offset  width  field
//   0       4      live marker (the record-file layer's)
//   4       256    base path: the data folder joined with the project name, no extension,
//                  zero-terminated and zero-filled; the record's key, matched ignoring case.
//                  A record whose 256 bytes hold no terminator is damaged and never used.
//   260     4      flags: bit 0 import project
//   264     512    zero
#pragma once
#include <cstdint>
#include <cstdio>
#include "lang/cond.h"
#include "project/projconf.h"
#include "toolbox/filedb.h"

struct Doc;
struct Stl;
struct Tix;

// Project paths are 256-byte buffers.
inline void CopyCut(char* szOut, const char* sz) { snprintf(szOut, 256, "%s", sz); }

constexpr int cProjSlots = 50;        // the open-project table
constexpr uint32_t cbProjListRec = 776;

// ProjRec flag bits.
constexpr uint32_t fprojDirty = 0x1;          // data changed since the last flush
constexpr uint32_t fprojReadOnly = 0x2;
constexpr uint32_t fprojRebuilt = 0x4;        // every file is stale at its next check
constexpr uint32_t fprojAbandon = 0x8;        // closing after a failed rebuild: nothing is committed
constexpr uint32_t fprojNotOpen = 0x10;       // slot allocated, open or create not finished
constexpr uint32_t fprojWriteError = 0x20;    // szWriteError is pending
constexpr uint32_t fprojImport = 0x40;        // import project
constexpr uint32_t fprojListImport = 0x1;     // list record flag: import project

// The open-project record. Owned by its slot, zeroed on allocation, freed on close.
struct ProjRec {
    Hfdb       hfdbProj;        // ".corproj": the file records
    Hfdb       hfdbSym;         // ".corp_sym": the symbol records
    Hfdb       hfdbXr;          // search-index files, opened on first use, else null
    Hfdb       hfdbXf;
    Hfdb       hfdbXc;
    Fn         fnFileIndex;     // the open ".corp_xm", -1 none
    int32_t    rnList;          // record number in the project list file, -1 none
    int32_t    cUse;            // 1 after open or create, +1 for every further open
    uint32_t   flags;           // fproj... bits
    int32_t    cFiles;          // words of the file index
    HeapBlock* hFileIndex;      // the file index: one word per file (projfile.h)
    Tix*       ptixSym;         // ".corp_xs" index pair, null while not open
    Tix*       ptixAux;         // ".corp_xa" index pair, null while not open
    ProjSettings settings;      // its SourceDir is always a full path while the project is open
    char       szDataDir[256];
    char       szBasePath[256]; // data folder joined with the name; every project file is this plus an extension
    int32_t    cHold;           // above 0: held by running work, neither marked changed nor closed by idle steps
    int32_t    cChange;         // raised by every change notification
    uint32_t   tickLastUse;     // tick count at open or create
    CondSet    condsOwn;        // the project's own parse conditions, from the settings file
    CondSet    condsMerged;     // own and global conditions, built on demand by the condition code
    int32_t    cBatch;          // above 0: the project's files are not flushed
    char*      szWriteError;    // heap text with fprojWriteError, else null
    int32_t    cRebuild;        // above 0 while a rebuild or re-index runs
    FileStamp  stampMasterList; // the master file list when last read or written
    int32_t    fFileListChanged;   // the file list changed since the master file list was written
    char       szParseCacheDir[256];   // made parse-cache folder; "!" when making it failed; "" not yet asked
    int32_t    fVirtualSwitch;  // documents of the project copy it into their virtual-file flag
    int32_t    fFolderPackages; // Java documents take their package from their folder
    int32_t    fSettingsRefused;   // the settings file was refused when read: flushes never write over it
    int32_t    fDamaged;        // a walk found the symbol data damaged: ".corp_sym" is left marked unclean
    HeapBlock* hFileIndexWritten;  // the file index as last written to fnFileIndex, null none,
    uint32_t   cbFileIndexWritten; // its size and the open file's serial then: a flush that would
    uint32_t   serialFileIndexWritten;   // write the same words skips the write
    HeapBlock* hSettingsWritten;   // the settings text last written, null none; with the file's
    FileStamp  stampSettingsWritten;   // stamp then, a flush that would write the same skips it
};

extern ProjRec* OpenProjects[cProjSlots];   // null for an empty slot
extern int32_t iprojCurrent;      // the current project, -1 none
extern bool fParseCaching;        // the project layer's parse-caching switch
extern int32_t fSyncDeferred;     // nonzero while project synchronisation is deferred

#include "project/projil.h"

// ---- Slots and lookup ----

// A slot (iprojWanted, or the first empty one for -1) with a zeroed record marked not yet open,
// fnFileIndex -1, rnList -1 and the default settings. -1 when the given slot is taken, when
// every slot is ("Too many projects are already open." pending) or memory runs out.
int32_t IprojAllocSlot(int32_t iprojWanted);
void    FreeProjSlot(int32_t iproj);       // frees the record and its lists, empties the slot
// At start-up: a missing list file is copied from "PROJECTS.DB3" in the projects folder.
void    EnsureProjectList();
int32_t IprojFromBasePath(const char* szBasePath);   // the first open slot of that base path, -1
int32_t IprojFromListRecord(int32_t rnList);         // the current project first; -1 when none
// Opens or creates the list file; null after logging and alerting "Unable to open or create the
// project directory file: %s.". The caller closes it (CloseHfdb).
Hfdb    HfdbOpenProjectsDb();
// A list record in its stored form and back. Decoding fails ("File is corrupted: %s." with the
// list's path pending) for a base path without its terminator.
struct ProjListRec {
    char     szBasePath[256];
    uint32_t flags;   // fprojListImport
};
void EncodeProjListRec(const ProjListRec* prec, uint8_t* pb);   // cbProjListRec bytes
bool FDecodeProjListRec(Hfdb hfdb, const uint8_t* pb, ProjListRec* prec);
// The 256-byte path at offset 4 of a record holds its terminator; else "File is corrupted: %s."
// with the file's path is raised.
bool FRecPathIntact(Hfdb hfdb, const uint8_t* pb);
// The record of the base path, added when missing (then CurrentProject is written). -1 on failure.
int32_t RnAddProjToList(const ProjListRec* prec);
// The list record of a project name or path (edited in place: ".corproj" cut, a bare name
// replaced by the record's base path). -1 for "" (without opening the list) or when absent.
int32_t RnProjFromPath(char* szPath);
bool    FProjectExists(const char* szPath);
// Writes CurrentProject with the current project's base path ("" none), unless not remembered.
bool    SaveCurrentProjectRegistry();

// ---- Accessors (an open project; the text getters give "" and the others 0 for any other) ----

void GetProjBasePath(int32_t iproj, char* szOut);
void GetProjName(int32_t iproj, char* szOut);         // name part of the base path, display-cased
void GetProjDataDir(int32_t iproj, char* szOut);
void GetProjSourceDir(int32_t iproj, char* szOut);
bool FProjDataDir(int32_t iproj, char* szOut);        // false and "" without a project
int32_t CFilesOfProj(int32_t iproj);
bool FProjReadOnly(int32_t iproj);
bool FProjWritable(int32_t iproj);
bool FProjUsesMasterList(int32_t iproj);
bool FProjIsImport(int32_t iproj);
int32_t GetProjChangeCount(int32_t iproj);
bool FProjNotRebuilding(int32_t iproj);
bool FProjLocked(int32_t iproj);                      // held by running work
uint32_t GetProjIndexFlags(int32_t iproj);            // 2 members, 4 fragments
bool FProjHasMemberIndex(int32_t iproj);
// Entries of the symbol index, entries of the member index (all types) and files; 0 each for a
// project that is not open.
void GetProjCounts(int32_t iproj, int32_t* pcSymbols, int32_t* pcAux, int32_t* pcFiles);
Stl* PImportedLibsOfProj(int32_t iproj);
void GetProjMasterFileListPath(int32_t iproj, char* szOut);   // path variables expanded
void GetProjBackupDir(int32_t iproj, char* szOut);
void GetProjWorkspacePath(int32_t iproj, char* szOut);
int  ProjVirtualSwitch(int32_t iproj);
bool FProjFolderPackages(int32_t iproj);
CondSet* PcondsetOfProj(int32_t iproj);   // the merged set; null for a project that is not open
Stl* StlProjDefines(int32_t iproj);       // the own conditions' list

// ---- Holds and counters ----

void ProjLock(int32_t iproj);
void ProjUnlock(int32_t iproj);
void ProjBeginBatch(int32_t iproj);
void ProjEndBatch(int32_t iproj);
void HoldProjectCloses();
void ReleaseProjectCloses();

// ---- Change notification (nothing while held or read-only) ----

void ProjSetDirty(int32_t iproj, bool fOn);        // on: counter, listeners, lookup caches
void ProjSetDirtyQuiet(int32_t iproj, bool fOn);
void ProjSetWriteError(int32_t iproj, bool fOn, const char* szText);
void SetProjIndexOptions(int32_t iproj, bool fMembers, bool fFragments);
void SetProjLocalsInDb(int32_t iproj, bool fOn);
void SetProjMasterFileList(int32_t iproj, bool fUse, const char* szPath);
void NoteProjFileListChanged(int32_t iproj);
void SetProjImportFlag(int32_t iproj, bool fOn);
// The project is marked as needing synchronisation; false, with nothing done, while it is held
// or busy (batch or rebuild running) or read-only.
bool SetProjNeedsSync(int32_t iproj, bool fOn);

// ---- Disk and idle ----

bool FFlushProject(int32_t iproj);
bool FFlushProjectFiles();
// The index entries every open project holds for a bulk load written in bounded steps, pfnStop
// asked after each (FFlushProjectFiles would write them in one). False when it said stop: the
// writes go on at the next call; a write that fails is left to the flush to report.
bool FWriteHeldIndexEntriesInSteps(bool (*pfnStop)());
// Releases one use of every open project but the current one idle for ms (0: all), leaving
// alone a project that running work holds (hold, batch or rebuild count above 0).
void CloseIdleProjects(uint32_t ms);
void CloseAllProjects();
// Releases one use; the last closes the project. With fKeep a project other than the current
// one stays open while HoldProjectCloses is in force.
void ProjClose(int32_t iproj, bool fKeep);
void ProjRelease(int32_t iproj);   // ProjClose with the keep rule; nothing for -1

// ---- Deferred project questions ----

void AddProjQuestion(const char* szName, int32_t val);
bool FNextProjQuestion(int* pi, char* szName, int32_t* pval);   // *pi from -1 upward
void ForgetProjQuestion(const char* szName);
bool FProjQuestionPending(const char* szName);
void SetProjQuestionValue(const char* szName, int32_t val);
// 1 when the yes/no question (with the name for its "%s") was answered Yes. 0 unasked when the
// name is pending; alerts barred: deferred with val and 0; No: deferred with 0.
int  FAskProjQuestion(const char* szQuestion, const char* szName, int32_t val, bool* pfAsked);
void FreeProjQuestions();

// ---- Path helpers (copies of at most 255 characters) ----

void GetProjRelativePath(int32_t iproj, const char* szPath, char* szOut);
void GetProjRelativePathRaw(int32_t iproj, const char* szPath, char* szOut);
void GetFileRecRelativePath(int32_t iproj, int32_t rn, char* szOut);
void MakeProjRelativePath(int32_t iproj, char* szPath);   // with "..\" steps outside the root
void MakeProjFullPath(int32_t iproj, char* szPath);
bool FInProjSourceTree(int32_t iproj, const char* szPath);
inline bool FPathUnderProjRoot(int32_t iproj, const char* szPath) { return FInProjSourceTree(iproj, szPath); }
bool SetCurDirToProjSource(int32_t iproj);
void MakeDisplayPath(char* szPath, bool fRelative);
void GetProjDisplayName(int32_t iproj, char* szOut);
void GetProjDisplayNameOfPath(const char* szPath, char* szOut);
void GetProjShortPath(const char* szPath, char* szOut);
bool FGetProjCacheDir(int32_t iproj, char* szOut);
bool FGetProjParseCacheDir(int32_t iproj, char* szOut);

// ---- What the document layer asks of projects ----

// Opens the named project and makes it current (project/cmdproj); true when it opened.
bool FOpenProjectAsCurrent(const char* szName, bool fLoadWorkspace);
// Closes all files and makes the project of a path current with its workspace (the Ctrl+OK of
// the import list; project/cmdproj); 0 when opened, 2 not.
int  SwitchToProjectFile(const char* szPath);
void ProjNoteSavedPath(int32_t iproj, const char* szPath);   // the file is flagged for synchronisation
void ProjRenameDocFile(Doc* pdoc, const char* szNewPath);
// Synchronises the document into its project now: its symbols are merged and the file's symbols
// mark cleared (XML only clears the mark). 1, or 0 when the merge failed.
int  DocSyncInProject(int32_t iproj, Doc* pdoc);

#include "project/projfile.h"
