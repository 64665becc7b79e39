// project.h: the open projects, as the document and language layers ask about them.
#pragma once
#include <cstdint>

struct Doc;

extern int32_t iprojCurrent;      // the current project, -1 none
extern bool fParseCaching;        // the project layer's parse-caching switch
extern int32_t fSyncDeferred;     // nonzero while project synchronisation is deferred

// Releases one use of an open project; nothing for -1 or a project that is not open.
void ProjRelease(int32_t iproj);
// The record number of the file in the project's file list, -1 when absent or no project.
int32_t RnProjFile(int32_t iproj, const char* szPath);
bool FProjOpen(int32_t iproj);
struct Iproj;
Iproj* PprojOf(int32_t iproj);         // the open-project record, null for -1 or a closed project
bool FProjReadOnly(int32_t iproj);     // the open project is read-only
bool FProjLocked(int32_t iproj);       // held by a running operation
bool FProjDataDir(int32_t iproj, char* szDir);       // 256 bytes; false without a project
void GetProjSourceDir(int32_t iproj, char* szDir);   // "" without a project
bool FPathUnderProjRoot(int32_t iproj, const char* szPath);
bool FProjFolderPackages(int32_t iproj);   // the project's folder-package flag
void MakeProjRelativePath(int32_t iproj, char* szPath);   // in place, with "..\" steps
// The parse-cache file of a source path: the cache folder joined with the project-relative,
// file-name-safe form of the path plus ".corsc"; false when the project has no cache folder.
bool FGetProjCachePath(int32_t iproj, const char* szSource, char* szOut);
bool IProjFileOfPath(int32_t iproj, const char* szPath, int32_t* pi);
// The project's per-file marks: bits 25, 24 and 26 of the file's flag word; -1 leaves one.
void ProjMarkFile(int32_t iproj, Doc* pdoc, int a, int b, int c);
uint32_t GrfProjFile(int32_t iproj, int32_t iFile);   // the file's flag word, 0 when none
void ProjSetFileFlags(int32_t iproj, int32_t iFile, uint32_t grf);   // ORs bits in
bool FProjFileStale(int32_t iproj, Doc* pdoc, bool fCheckStamp);
bool SetProjNeedsSync(int32_t iproj, bool f);   // false while held
bool FProjNeedsSync(int32_t iproj);
int  ProjVirtualSwitch(int32_t iproj);
void ProjNoteSavedPath(int32_t iproj, const char* szPath);
int32_t ProjAddDocFile(int32_t iproj, Doc* pdoc);    // -1 when it could not be added
void ProjRenameDocFile(Doc* pdoc, const char* szNewPath);
int  DocSyncInProject(int32_t iproj, Doc* pdoc);

// The projects subsystem fills this table when it opens projects. Tests install a project of
// their own: its source root, parse-cache folder ("!" none), and sorted file list.
struct ProjStandIn {
    char     szSourceRoot[256];
    char     szCacheDir[256];
    char     szDataDir[256];
    int32_t  fReadOnly;
    int32_t  cHolds;
    int32_t  fNeedsSync;
    int32_t  fVirtual;
    int32_t  cFiles;
    char     (*rgszFiles)[256];   // sorted, compared ignoring case (caller's storage)
    uint32_t* rggrfFile;          // one flag word per file (caller's storage)
    int32_t  fFolderPackages;     // Java documents take their package from their folder
};
void InstallProjectForTest(int32_t iproj, ProjStandIn* pproj);   // null removes it

// The name of an open project into szBuf (256 bytes); "" for -1 or a project that is not open.
void GetProjName(int32_t iproj, char* szBuf);
// Opens the named project and makes it current; 0 when opened. The table holds no project, so
// no name can be opened: -1.
int FOpenProjectAsCurrent(const char* szName, uint32_t flags);
// The open project's condition set and its own definitions list; null for a project that is not open.
struct CondSet;
struct Stl;
CondSet* PcondsetOfProj(int32_t iproj);
Stl* StlProjDefines(int32_t iproj);
constexpr int cProjSlots = 50;   // the open-project table
