// projsync.h: keeping a project's records in step with its files on disk: the change check
// that sets the stale bits of the file index, the re-parse that works them off, adding the new
// files of the project's folders, and master file lists (read, followed, exported). UI thread only.
//
// A pass changes only the stale bits, the records of the files it adds, renames or removes, and
// the symbol records; it can stop after any file and resume later from the bits. A background
// pass tests for input before each file and yields at level 4; it never takes a hold of its own
// (the merge refuses held projects), and a held or busy project is left alone.
//
// Master file list and exported list (one format): one entry per line; lines beginning with ";"
// after blanks and empty lines are skipped; trailing blanks are trimmed and at most 255
// characters of an entry used (its quotes and the blanks before it not counted); an entry is a file, a wildcard or a folder, quoted when it holds a
// blank or begins with ";" (a quoted entry is never a comment), relative entries relative to the
// source root. An export writes the eight header lines
// (ExportHeader below) and one line per file, in file-name order.
//
// With the project's search index on and not excluded by the caller, a pass also renews the
// word signatures of each file whose bit 24 is set (search/wordidx.h).
#pragma once
#include <cstdint>
#include "lang/langbase.h"

struct Doc;
struct HeapBlock;
struct Stl;

constexpr int ilangHtml = 8;
extern const char szMasterListMissing[];   // "Cannot find the project master file list: %s"
extern const char szFileListHeader[];      // "; Corlith Project File List"

// ---- Whole passes ----

// In one go under a progress display with Cancel: the master list when the project follows one
// (else, when asked, the new files of its folders), the change check when asked (fMarkAll: every
// file of the language marked), the re-parse, and the flush. False for a read-only project, a
// cancel, or a failed step.
bool FSyncProject(int32_t iproj, bool fCheck, bool fMarkAll, bool fQuiet, bool fAddNew, bool fNoSearch);
bool FSyncProjectEx(int32_t iproj, bool fCheck, bool fMarkAll, bool fQuiet, bool fAddNew, bool fNoSearch, int ilang);
// Sets the stale bits from the disk: a stamp that differs gives 24-26 (unless an open document
// of the file has unsaved changes), a case change on disk renames the record and the open
// document, and with RemoveOldFiles a missing file leaves the project, but only while the
// source root and the file's drive or share can be reached. With fMarkAll, or the rebuilt
// flag, every file of the language (-1 all) is marked instead. ilang -1: every file.
bool FCheckModifiedFiles(int32_t iproj, bool fBackground, bool fMarkAll, int ilang);
// Works off the stale bits. In the foreground Page Down held at the start parses without
// merging, Page Up does search work only. True when every position was done.
bool FReparseFiles(int32_t iproj, bool fBackground, bool fQuiet, bool fNoSearch);
// The background form of a whole pass, for the shell's idle step: the master list or the new
// files (AddNewFiles) and the change check when fCheck, then the re-parse. *pfChecked: the check
// ran to its end. False when stopped, for a held, busy or read-only project, or a failed step.
bool FSyncProjectInBackground(int32_t iproj, bool fCheck, bool* pfChecked);

// ---- Adding files ----

bool FAddNewFiles(int32_t iproj, bool fBackground);
// The adding loop over a file-name table: folders recursed into when asked, files not yet in the
// project and not unsaved documents added with AddFileToProjQuiet. False when stopped.
bool FAddFilesFromTable(int32_t iproj, HeapBlock* hstb, bool fBackground, bool fRecurse, bool fInterruptible);
bool FAddFolderFiles(int32_t iproj, const char* szFolder, bool fInterruptible);
// The current directory's files by the spec (filtered: through the scan filter), added in the
// foreground; *pcAdded grows by the table's size. False when memory ran low or the progress
// was cancelled.
bool FAddMatchingFilesInCurDir(int32_t iproj, int32_t* pcAdded, bool fFiltered, const char* szSpec, bool fRecurse);
// The files of the spec in the source root, added through the adding loop.
bool FAddWildcardFilesToProj(int32_t iproj, const char* szSpec);
// Each path with AddFileToProjQuiet. True.
bool FAddFileList(int32_t iproj, const Stl* stlPaths);
// Files of each folder of the table that the scan filter lets through.
int32_t CFilesInFolders(int32_t iproj, HeapBlock* hstbFolders);

// ---- Master file lists ----

// The list's files as full paths (value -1), read through an open document of it when there is
// one; null when interrupted (background), unreadable or out of memory.
HeapBlock* HstbReadMasterList(int32_t iproj, const char* szListPath, bool fBackground);
bool FSyncMasterList(int32_t iproj, bool fBackground);
// The project made to hold exactly the table's files (FSyncMasterList's steps 4 to 6).
bool FSyncToFileTable(int32_t iproj, HeapBlock* hstb, bool fBackground);
bool FSyncMasterListIfChanged(int32_t iproj, bool fBackground);
bool FAddFilesFromList(int32_t iproj, const char* szListPath, bool fBackground);
// Every project file whose full path is not in the table is removed.
bool FRemoveFilesNotInTable(int32_t iproj, HeapBlock* hstb, bool fBackground);
// Writes the header and the matching files ("*" or null: all). Refused (the write error pending,
// nothing written) when an open document of the target has unsaved changes, or when the target
// is a file of another kind: it exists and its first line is not szFileListHeader.
bool FExportFileList(int32_t iproj, const char* szSpec, const char* szOutPath);
// With UseMasterFileList and a changed file list: the list is written and its stamp kept. A
// refused write leaves fFileListChanged set and the project's write error naming the file.
bool FSaveMasterListIfDue(int32_t iproj);

// The file's short display form for progress and status texts (256 bytes): its name, then its
// folder, shortened.
void ShortDisplayName(const char* szPath, char* szOut);

// ---- Marks and single documents ----

void MarkAllParseCachesStale(int32_t iproj);
void MarkLangFilesForReparse(int32_t iproj, int ilang);
void AskReparseAfterConditionChange(int32_t iproj);
// A document of the project was edited or added: its symbols merged and its project state
// refreshed. False when the merge failed.
bool FUpdateDocProjectData(int32_t iproj, Doc* pdoc);
