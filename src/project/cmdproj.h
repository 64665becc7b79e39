// cmdproj.h: the Project menu's commands: the projects' (New, Open, Close, Remove, Copy, Rename
// and Rebuild Project, the project chooser and name dialogs, the steps that make a project
// current or close it) and the files' (Add and Remove Project Files, Add File, Remove File, Add
// File List, Synchronize Files, the report, the export of the file list and the master file
// list). Handlers return 0 done, 1 failed, 2 cancelled. UI thread only.
#pragma once
#include <cstdint>

struct Plex;

// Dialog keys of the project name dialog and the chooser, for callers and tests.
enum : int {
    keyPnLocation = 10, keyPnName = 11, keyPnBrowse = 12, keyPnDescription = 13, keyPnBackups = 14,
    keyPcList = 80, keyPcName = 81, keyPcBrowse = 89, keyPcShowImports = 100,
    // Synchronize Files.
    keySyncForce = 19, keySyncCurrentOnly = 20, keySyncAddNew = 21, keySyncRemoveOld = 22, keySyncMasterNote = 23,
    // Add and Remove Project Files, and its "Add to Project" question.
    keyArpAdd = 120, keyArpAddAll = 121, keyArpAddTree = 122, keyArpRemoveFile = 123, keyArpRemoveAll = 124,
    keyArpName = 125, keyArpDirLabel = 126, keyArpDirs = 129, keyArpFiles = 130, keyArpProjList = 131,
    keyArpKnownOnly = 132, keyArpRemoveTree = 133, keyArpProjLabel = 134, keyArpAddFromList = 135,
    keyArpRemoveSpecial = 136, keyAtpIncludeTop = 10, keyAtpRecursive = 11,
    // Project Report.
    keyReportSymbolTypes = 20,
};

// Makes the project of a name or path current (the old current project is let go first);
// fLoadWorkspace loads its workspace. True when it opened.
bool FOpenProjectAsCurrent(const char* szName, bool fLoadWorkspace);
// Closes all files (cancel: 2) and makes the project current with its workspace; 0 opened, 2 not.
int  SwitchToProjectFile(const char* szName);
// Closes the current project with its event and messages; true when none is current afterwards.
bool FCloseCurrentProject(bool fReloadConfig);
// The close without the macro event and message: 0 done, 2 cancelled.
int  CloseCurrentProjectNow(bool fReloadConfig);
// Asks "OK to Close current project: ..." and closes it; none current: saves the layout, true.
bool FCloseProjectAsk();
// Open Project after its chooser: the current project closed (after the offer to synchronise it
// when asked), then the named one made current with its workspace; 0 opened, 2 not.
int  OpenProjectInPlaceOfCurrent(const char* szName, bool fOfferSync);
// Releases every open project but the current one, whatever its use count.
void ReleaseOtherProjects();
// The chooser (szName 256 bytes); 2 when cancelled. With pplRows (Remove) several rows may be
// chosen: *pplRows gets their list record numbers.
int  ChooseProjectDlg(char* szName, const char* szTitle, Plex** pplRows = nullptr);

// The name check of the name dialog: "" when the name and location may be used, else the message
// and *pkeyFocus the box it is about. Nothing is made on disk.
void CheckProjectNameAndLocation(const char* szName, const char* szLocation, char* szMsg, int* pkeyFocus);
// The data folder for a location and a name (256 bytes out): a location in the projects folder
// stays, another gets the subfolder "<name>.cor4project" (made when fCreate, *pfMade set when it
// was). False, nothing made, when the base path would pass 234 characters.
bool FMakeProjectDataDir(const char* szLocation, const char* szName, char* szOut, bool fCreate, bool* pfMade);

// Handlers.
int CmdNewProject(const char* szPath, char* szOutPath);
int CmdOpenProject();
int CmdCloseProject();
int CmdRemoveProject();
int FRemoveProject(const char* szBasePath);
int CmdCopyRenameProject(int icmd);
int CmdRebuildProject();
// ---- Project files ----

// Add and Remove Project Files over the file selection lists; 2 when the files may not be edited.
int CmdAddRemoveProjectFiles();
int CmdAddFile();
int CmdRemoveFile();
int CmdAddFileList();
// 116 asks first; 135 synchronises at once with the saved settings.
int CmdSynchronizeFiles(int icmd);
int CmdProjectReport();
int CmdExportProjectFileList();
int CmdOpenMasterFileList();
// False when files may not be added or removed by hand: a read-only master list that the user
// did not change in the settings it offers.
bool FProjFilesEditable(int32_t iproj);
// One file out of a project: an open document of it is let go of the project too. A path that
// is not the project's: true when quiet, else "File "%s" is not part of project "%s"." and false.
bool FRemoveProjectFile(int32_t iproj, const char* szPath, bool fQuiet, bool fInterruptible);
// The current project's files in a folder (and its subfolders when recursive) removed quietly; a
// path that is no folder is removed as one file. False for "." and "..", a folder that cannot be
// entered, or a failed removal. The current directory is the one before afterwards.
bool FRemoveDirFromProj(const char* szFolder, bool fRecursive);
// The current document alone synchronised with its project: 1 when there is none, else 0.
int SyncCurrentDocument();
// Test seam: the report's symbol listing runs out of memory at the file in that index position
// (-1 never).
void SetReportOutOfMemoryAtForTest(int iFile);

// The idle pass's check of the current project: damaged data is reported and rebuilt, and a
// project whose rebuild did not complete is closed. True when it acted.
bool FCheckCurrentProjectCorruption();
