// projset.h: a project's file set in its data folder, and the operations that create, open
// (with its version gates and questions), rename, copy and delete one, make an import project
// and convert a project of the earlier release. UI thread only.
//
// The set, every file named by the base path plus its extension:
//   ".corproj"      record file 1840 / 328-byte file records; its writer version is the project's
//   ".corp_sym"     record file 1813 / 180-byte symbol records
//   ".corp_xm"      the file index: cFiles little-endian words, nothing else
//   ".corp_xs"      symbol index pair of all symbols (ptixSym)
//   ".corp_xa"      symbol index pair of members and name fragments (ptixAux)
//   ".corp_xr", ".corp_xf", ".corp_xc"   the search index (record files 4113 / 2024)
//   ".corproj_settings.xml", ".corwork", ".config_master.xml", ".bookmarks.xml", ".snippets.xml"
//   "cache\parse"   one parse cache per file record; the folder is shared by every project of
//                   the data folder and may even be a source folder of the user's
//
// Nothing read is trusted. Before use an open checks: ".corp_xm" holds exactly cFiles words,
// each naming a live ".corproj" record, no record twice, bits 27-31 zero; every file record's
// path is terminated and its first symbol -2 or inside ".corp_sym"; every symbol record's name is
// at most 79 bytes and its links (next, parent, first child, file) -2 or inside their files.
// A failed check, an index pair that will not open or a dirty flag left by an unclean end make
// the project damaged: the open asks to rebuild it.
//
// Earlier-release project: ".PR" record file 4131 / 312-byte records, each with a file path at
// offset 4 (relative to the old source root or absolute); ".PO" options, 672-byte header:
//   0 magic 5937, 4 writer version, 8 minimum reader version, 140 option bits (0 GlobalConfiguration,
//   1 GlobalWorkspace, 4 LocalsInDb, 25 IndexMembers, 26 IndexFragments, 27 IsImportProject),
//   160 source root text (relative to the project folder, "" the folder itself), 416 offset of a
//   stored condition set (read from version 0x3000055 on).
#pragma once
#include <cstdint>
#include "lang/cond.h"
#include "toolbox/xmldoc.h"

struct Stl;

// Base paths of this many characters or more are refused: the settings file's name must fit.
constexpr int cchProjBasePathMax = 235;

// Writer versions of ".corproj" that the open tells apart.
constexpr VersionWord verProjOldest = 0x03000020;       // below: the old format, refused
constexpr VersionWord verProjUnsupported = 0x04000021;  // up to it: refused
constexpr VersionWord verProjFragments = 0x04000041;    // below: fragments need a rebuild, else the
                                                        // Python and PHP Page files a reparse
constexpr VersionWord verProjIndex = 0x04000053;        // below, with fragments: re-index
constexpr int cFilesReindexUnasked = 800;               // re-index without asking up to this many files
constexpr int ilangPython = 22, ilangPhpPage = 23;

constexpr uint32_t magicEarlierOptions = 5937;
constexpr uint32_t cbEarlierProjRec = 312;
constexpr uint32_t cbEarlierOptionsHeader = 672;

// Values of the deferred project questions (the message each stands for).
enum : int32_t {
    projqNone = 0,
    projqRebuild = 1,    // "project needs rebuilding."
    projqReindex = 2,    // "project needs re-indexing."
    projqCorrupted = 3,  // "File is corrupted: %s."
    projqConvert = 4,    // "project needs converting."
};
const char* SzProjQuestionValue(int32_t val);   // "" for 0 and unknown values

extern const char ercProjOldFormat[];        // "Unabled to open this old project format: %s"
extern const char ercProjUnsupported[];      // "Unsupported project version: %s; it cannot be opened."
extern const char ercProjNeedsRebuild[];     // "project needs rebuilding."
extern const char ercProjNeedsReindex[];     // "project needs re-indexing."
extern const char ercProjNoDir[];            // "Directory does not exist: %s"
extern const char ercProjRenameOpen[];       // "Cannot rename project to %s.\n\n The project is already open."
extern const char ercProjRenameExists[];     // "Cannot rename project %s: a project named %s already exists."
extern const char ercProjDeleteOpen[];       // "Cannot delete project %s while it is open."
extern const char ercProjCreateOpen[];       // "Cannot create project %s.\n\n The project is already open."
extern const char ercProjLongNames[];        // "Long file name support is required: %s"
extern const char ercProjImportOpen[];       // "Unable to open project %s for import."

// Options of a new project; InitNewProjOptions fills the defaults. The caller owns the
// conditions and the list (the create copies them).
struct NewProjectOptions {
    char    szName[256];             // "Untitled"
    char    szSourceDir[256];        // the projects folder joined with the name
    char    szDataDir[256];          // the same
    char    szBackupDir[256];        // the new-project default BackupDir
    char    szMasterFileList[256];   // the new-project default MasterFileList
    int32_t GlobalConfiguration;     // 1
    int32_t LocalsInDb;              // 0
    int32_t IndexMembers;            // BrowseMemberNames
    int32_t IndexFragments;          // BrowseFragments
    int32_t UseMasterFileList;       // the new-project default
    CondSet conds;                   // empty
    Stl*    stlImportedLibs;         // null: none
};
void InitNewProjOptions(NewProjectOptions* popt);

// ---- Create ----

// Creates the set in the slot (allocated by the caller, freed on failure). -1 with the reason
// pending, or after the alert "%s is not a valid directory." for a missing data folder.
int32_t IprojCreateProjectAt(const NewProjectOptions* popt, int32_t iproj);
int32_t IprojCreateProject(const NewProjectOptions* popt);
// A bare name gets a folder of that name in the projects folder (made when missing); a path
// names the project itself. The source root is the data folder.
int32_t IprojCreateProjectNamed(const char* szNameOrPath);
int32_t IprojCreateProjectAtPath(const char* szPath);
int32_t IprojCreateProjectEx(const char* szNameOrPath, const char* szSourceDir, const char* szDataDir,
                             bool fGlobalConfig, bool fLocalsInDb, bool fIndexMembers, bool fIndexFragments);

// ---- Open ----

// Opens the project of a name or path (".corproj" or an earlier ".PR" project), or gives one
// more use of it when it is open already. fRetry forgets a deferred question about it first;
// without it a deferred name gives -1 at once. A writer newer than this program opens it
// read-only. fSilent asks nothing and runs what the version needs.
int32_t IprojOpenProjectEx(const char* szName, bool fRetry, int32_t iprojWanted, bool fReadOnly, bool fSilent);
int32_t IprojOpenProject(const char* szName, bool fRetry);
int32_t IprojOpenProjectReadOnly(const char* szName, bool fRetry);
// Opens; a project that cannot be opened ("Cannot open file: %s" or "File is corrupted: %s.")
// is created anew at the path (*pfCreated set).
int32_t IprojOpenOrRecreate(const char* szPath, bool* pfCreated);

// ---- Rename, delete, import ----

// Copies the set to the new base path (with or without ".corproj"); the open project keeps its
// files, base path and handles: the caller closes it and opens the copy, and for a rename
// deletes the old set. False (reason pending, nothing for the same path) on failure, with
// nothing of the copy left at the new name.
bool FRenameProject(int32_t iproj, const char* szNewPath);
// Removes the project's list record, its set and the parse caches of its own file records
// (only inside its data folder, and none that another project of the folder names too);
// ".snippets.xml" and everything else in the folder stay.
// An open project, or one whose ".corproj" cannot be deleted (another program has it open), is
// left alone: false with "Cannot delete project %s while it is open." or "%s could not be
// deleted." pending.
bool DeleteProjectFiles(const char* szPath);
bool FMakeImportProject(const char* szBasePath, const char* szSourceDir);
// Makes the paths of every file record fit the new source root and rebuilds the file index.
void ChangeProjSourceDir(int32_t iproj, const char* szNewDir);

// ---- The earlier release ----

// Offers to convert the earlier project at the base path into a project of its name in the
// projects folder: the new Iproj, or -1 (declined, failed, not an earlier project).
int32_t IprojOfferConversion(const char* szBasePath);
// Adds the files of an earlier ".PR" project to an open project.
bool FImportOldProject(const char* szOldPath, int32_t iproj);

// ---- Checks (exposed for the rebuild) ----

// The file index words and both record files hold together (see above); false with
// "File is corrupted: %s." pending otherwise.
bool FProjFilesIntact(int32_t iproj);
