// cmdproj.h: the Project menu's project commands (New, Open, Close, Remove, Copy, Rename and
// Rebuild Project), the project chooser and name dialogs, and the steps that make a project
// current or close it. Handlers return 0 done, 1 failed, 2 cancelled. UI thread only.
#pragma once
#include <cstdint>

struct Plex;

// Dialog keys of the project name dialog and the chooser, for callers and tests.
enum : int {
    keyPnLocation = 10, keyPnName = 11, keyPnBrowse = 12, keyPnDescription = 13, keyPnBackups = 14,
    keyPcList = 80, keyPcName = 81, keyPcBrowse = 89, keyPcShowImports = 100,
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
// The idle pass's check of the current project: damaged data is reported and rebuilt, and a
// project whose rebuild did not complete is closed. True when it acted.
bool FCheckCurrentProjectCorruption();
