// cmdproj.cpp: the Project menu's project commands and the steps that make a project current
// or close it.
#include "project/cmdproj.h"
#include "toolbox/stb.h"
#include "toolbox/heap.h"
#include "toolbox/fileprim.h"
#include "toolbox/fsel.h"
#include "shell/appidle.h"
#include "shell/status.h"
#include "shell/dta.h"
#include "commands/cmdopen.h"
#include "doc/doclines.h"
#include "doc/docfetch.h"
#include "doc/docsave.h"
#include "lang/tlu.h"
#include "display/swmdi.h"
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "commands/cmdhandlers.h"
#include "commands/macevent.h"
#include "desk/bookmark.h"
#include "desk/desk.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "doc/workspace.h"
#include "extras/templatemgr.h"
#include "project/project.h"
#include "toolbox/filedb.h"
#include "project/projfile.h"
#include "project/projdb.h"
#include "project/lif.h"
#include "project/projpals.h"
#include "project/projdoctpal.h"
#include "project/projfilepal.h"
#include "project/projsympal.h"
#include "project/projsymtypepal.h"
#include "project/projrebuild.h"
#include "project/projset.h"
#include "project/projsync.h"
#include "search/search.h"
#include "shell/cmdconf.h"
#include "project/projfilebrowser.h"
#include "shell/config.h"
#include "shell/confxml.h"
#include "shell/hubinit.h"
#include "shell/idle.h"
#include "shell/main.h"
#include "symbols/cmdtag.h"
#include "symbols/tag.h"
#include "symbols/tix.h"
#include "symbols/ttm.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/listbox.h"
#include "toolbox/shellsvc.h"
#include "toolbox/winuni.h"
#include "toolbox/mdi.h"
#include "toolbox/menu.h"
#include "toolbox/plex.h"
#include "toolbox/strings.h"
#include "toolbox/toolbox.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>


namespace {

// Carries out the Project menu's commands, from creating, opening and closing projects to
// rebuilding, synchronizing, reporting and changing their file lists; ProjectCmd maps command
// numbers to them. Most of them work on iprojCurrent. A change of project keeps a fixed order:
// bookmarks and configuration are saved while the old project is still current, then it is
// released, and only then are the new one's workspace, bookmarks and snippets loaded. Several
// dialogs reach their state through a file-level pointer, which is set around the run and put back
// afterwards. Folder walks work through the current directory and restore it.
constexpr int icmdProjectSettings = 67;
constexpr int icmdCopyProject = 710, icmdRenameProject = 711;
constexpr int cBackupsAsk = 200;

void JoinPath(const char* szDir, const char* szName, char* szOut) { MakePath(szDir, szName, szOut); }

// Moves the time of the last scan back by one minute more than the interval, so the idle scan
// finds it overdue. With 15 minutes it goes back 16 * 60000 = 960000 ms; an interval below 1
// counts as 1.
void SetSyncDue()
{
    int32_t cMin = std::max<int32_t>(ProjSyncOpts().RunEveryMinutes, 1);
    IdleSyncRecord().tickScan = IdleNow() - (DWORD)(cMin + 1) * 60000u;
}

// The project's files checked against the disk, then the question when any is out of date.
// False for Cancel.
bool FOfferSyncBeforeLeaving(int32_t iproj)
{
    // The tests run from cheap to costly. With no project, a read-only one or nothing modified,
    // the user is not asked at all.
    if (iproj < 0 || FProjReadOnly(iproj) || !FCheckModifiedFiles(iproj, false, false, -1))
        return true;
    return FSyncPromptBeforeBrowse(0);
}

}  // namespace

// ---- Current project ----

void ReleaseOtherProjects()
{
    for (int32_t iproj = 0; iproj < cProjSlots; ++iproj)
        if (iproj != iprojCurrent && PprojOf(iproj) && !(PprojOf(iproj)->flags & fprojNotOpen)) {
            // The count is forced to 1 so that the single release below gives up the last use,
            // however many were counted.
            PprojOf(iproj)->cUse = 1;
            ProjRelease(iproj);
        }
}

// Makes the named project current in place of the present one. It is opened before anything of the
// old project is given up, so a failed open leaves everything as it was.
bool FOpenProjectAsCurrent(const char* szName, bool fLoadWorkspace)
{
    char sz[256];
    CopyCut(sz, szName);
    int32_t iproj = IprojOpenProject(sz, true);
    if (iproj < 0)
        return false;
    if (iproj == iprojCurrent) {   // already current: the open gave it one use more
        ProjRelease(iproj);
        return true;
    }
    // The bookmarks in force go to their own file before another project's replace them.
    BookmarksProjectClosing();
    // The old project is released only after its bookmarks are written, while iprojCurrent still
    // names it.
    if (iprojCurrent >= 0)
        ProjRelease(iprojCurrent);
    iprojCurrent = iproj;
    char szWork[256];
    GetProjWorkspacePath(iproj, szWork);
    SetWorkspaceFilePath(szWork);
    SdbcFlushLookupCaches();
    char szBackup[256];
    GetProjectBackupDir(szBackup);   // made when missing
    SetProjectOfPanels(iproj);
    // A workspace that cannot be loaded does not undo the open: the project stays current and just
    // the error is cleared.
    if (fLoadWorkspace && FFileExists(szWork) && !FLoadWorkspace(szWork, true))
        ErcClear();
    SaveCurrentProjectRegistry();
    // Comes after the workspace load, so that documents opened by it are matched with the project
    // as well.
    ReassociateDocsWithProjects(iproj);
    SetCurDirToProjSource(iproj);
    // Nothing is synchronized here; the idle scan is only made due.
    if (ProjSyncOpts().SyncOnStartup)
        SetSyncDue();
    ShowProjectHost(true);
    RelationWindowsProjectChanged(iproj);
    LoadProjectBookmarks(iproj);
    UpdateAppTitle();
    InvalidateMenusOfCommand(icmdProjectSettings);
    // Parts of the configuration may live in the project's folders: they are read again, so that
    // the next save writes this project's values into this project's files.
    if (FProjectPartsUsed())
        LoadConfigurationAtStart();
    ReloadSnippets(iproj);
    char szBase[256];
    GetProjBasePath(iproj, szBase);
    // Announced last, when the workspace, bookmarks, configuration and snippets of the project are
    // in place.
    FireProjectOpen(szBase);
    return true;
}

// Closes the current project without asking about the project itself. Gives 0 when it is closed or
// none was open, and 2 when the files could not all be closed, in which case the project stays
// current.
int CloseCurrentProjectNow(bool fReloadConfig)
{
    int32_t iproj = iprojCurrent;
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return 0;
    // Fetched now because the warning below needs it.
    char szName[256];
    GetProjDisplayName(iproj, szName);
    // Saved before the files close, as at exit: closing them may delete their bookmarks.
    BookmarksProjectClosing();
    // A project marked as abandoned skips the closing of files, so that open files cannot hold up
    // the close. FCheckCurrentProjectCorruption sets that mark.
    if (!(pproj->flags & fprojAbandon) && !FCloseAllFiles(false, true)) {
        AlertWarning("Project \"%s\" not closed.", szName);
        return 2;
    }
    // The configuration in memory is this project's while it is current: saved now, it goes
    // into this project's part files and no other's.
    SaveConfigurationIfModified();
    SnippetsProjectClosing();
    ShowProjectHost(false);
    ProjRelease(iproj);
    // From here on no project is current, so the default workspace and the bookmarks and snippets
    // for -1 are what gets loaded.
    iprojCurrent = -1;
    SetProjectOfPanels(-1);
    SaveLayoutIfChanged();
    // When parts of the configuration live with the project, the values in memory are the closed
    // project's and must be replaced even if the caller did not ask for it.
    if (fReloadConfig || FProjectPartsUsed())
        LoadConfigurationAtStart();
    char szWork[256];
    GetDefaultWorkspacePath(szWork);
    SetWorkspaceFilePath(szWork);
    LoadProjectBookmarks(-1);
    ReloadSnippets(-1);
    UpdateAppTitle();
    if (hwndMainFrame)
        ::SetActiveWindow(hwndMainFrame);
    SdbcFlushLookupCaches();
    RelationWindowsProjectChanged(-1);
    return 0;
}

// The close that most commands use: it adds the event and the release of side projects to
// CloseCurrentProjectNow. True also when no project is open.
bool FCloseCurrentProject(bool fReloadConfig)
{
    if (iprojCurrent < 0)
        return true;
    char szBase[256];
    GetProjBasePath(iprojCurrent, szBase);
    // Fired before the close, while the project is still open for whoever handles the event.
    FireProjectClose(szBase);
    if (CloseCurrentProjectNow(fReloadConfig) != 0)
        return false;
    // Projects opened beside the current one go too, but only once the close has succeeded.
    ReleaseOtherProjects();
    UpdateAppTitle();
    InvalidateMenusOfCommand(icmdProjectSettings);
    return true;
}

// Asks before closing. False means that the user declined or the close failed; with no project
// open only the layout is saved.
bool FCloseProjectAsk()
{
    if (iprojCurrent < 0) {
        SaveLayoutIfChanged();
        return true;
    }
    char szName[256];
    GetProjDisplayName(iprojCurrent, szName);
    if (!FAlertOkCancel("OK to Close current project: \"%s\"?", szName))
        return false;
    return FCloseCurrentProject(true);
}

// The open files are closed before the switch, and a refusal there leaves everything unchanged. 0
// when the project was opened, else 2.
int SwitchToProjectFile(const char* szName)
{
    if (!FCloseAllFiles(false, true))
        return 2;
    return FOpenProjectAsCurrent(szName, true) ? 0 : 2;
}

// ---- Names and data folders ----

namespace {

// True for the projects folder itself as well as for anything below it. FMakeProjectDataDir and
// the name dialog both treat such locations specially.
bool FInProjectsFolder(const char* szPath)
{
    char szProjects[256];
    GetProjectsDir(szProjects);
    return FEqualSzNoCase(szProjects, szPath) || FPathInDir(szProjects, szPath);
}

// A name the system keeps as it is typed, and that names no device or other folder.
bool FSimpleFileName(const char* sz)
{
    size_t cch = strlen(sz);
    // Windows drops a trailing dot or space from a name, so the folder made would not bear the
    // name that was typed.
    if (cch == 0 || sz[cch - 1] == '.' || sz[cch - 1] == ' ' || strstr(sz, ".."))
        return false;
    // The cast keeps bytes above 127, as in UTF-8 text, from counting as control characters where
    // char is signed.
    for (const char* pch = sz; *pch; ++pch)
        if ((unsigned char)*pch < 32 || strchr("<>:\"/\\|?*", *pch))
            return false;
    return !FReservedDeviceName(sz);
}

// Every name of the path after its root is one the system keeps as typed.
bool FPlainPathParts(const char* szPath)
{
    // Works on a copy, since the separators are overwritten as the path is cut up.
    char sz[256];
    CopyCut(sz, szPath);
    char* pch = sz;
    // Skips a drive and the leading backslashes, so "C:\Work\Demo" is checked as "Work" and
    // "Demo".
    if (pch[0] && pch[1] == ':')
        pch += 2;
    while (*pch == '\\')
        ++pch;
    while (*pch) {
        char* pchEnd = strchr(pch, '\\');
        if (pchEnd)
            *pchEnd = 0;
        // Empty parts from doubled backslashes pass. A lone "." is let through too, though
        // FSimpleFileName refuses it for ending in a dot.
        if (*pch && (!FSimpleFileName(pch) && strcmp(pch, ".") != 0))
            return false;
        if (!pchEnd)
            break;
        pch = pchEnd + 1;
    }
    return true;
}

}  // namespace

// Works out the folder for a project's data files and, with fCreate, makes it. Inside the projects
// folder the location is used as it is; elsewhere a subfolder is added, so "Demo" at "D:\Data"
// gives "D:\Data\Demo.cor4project". *pfMade is set only when this call made the folder, which lets
// callers take away no more than that. False means that the path is too long.
bool FMakeProjectDataDir(const char* szLocation, const char* szName, char* szOut, bool fCreate, bool* pfMade)
{
    if (pfMade)
        *pfMade = false;
    char szLoc[256], szDir[256], szBase[256];
    CopyCut(szLoc, szLocation);
    CutTrailingBackslash(szLoc);
    if (FInProjectsFolder(szLoc)) {
        CopyCut(szDir, szLoc);
    } else {
        char szSub[256];
        snprintf(szSub, sizeof szSub, "%s.cor4project", szName);
        // The joined path may have at most 255 characters to fit its buffer. An empty szDir
        // carries a failure of this test to the check below.
        if (strlen(szLoc) + 1 + strlen(szSub) > 255)
            szDir[0] = 0;
        else
            JoinPath(szLoc, szSub, szDir);
    }
    // Limits the folder, a backslash and the name together, because the names of the data files
    // are formed by adding extensions to that base path.
    if (!szDir[0] || strlen(szDir) + 1 + strlen(szName) >= (size_t)cchProjBasePathMax) {
        snprintf(szBase, sizeof szBase, "%s\\%s", szDir[0] ? szDir : szLoc, szName);
        ErcSetCode(ERROR_FILENAME_EXCED_RANGE, ercPathTooLong, szBase);
        szOut[0] = 0;
        return false;
    }
    // A subfolder that cannot be made is no failure: the location itself is used and the result is
    // still true.
    if (fCreate && !FEqualSzNoCase(szDir, szLoc) && !FDirExists(szDir)) {
        if (FMakeDir(szDir)) {
            if (pfMade)
                *pfMade = true;
        } else {
            CopyCut(szDir, szLoc);   // the location itself then
            ErcClear();
        }
    }
    CopyCut(szOut, szDir);
    return true;
}

// Checks the dialog's two entries and reports the first problem found: its text in szMsg and the
// item to put right in *pkeyFocus. An empty szMsg means that both are acceptable. Nothing is
// created here.
void CheckProjectNameAndLocation(const char* szName, const char* szLocation, char* szMsg, int* pkeyFocus)
{
    szMsg[0] = 0;
    *pkeyFocus = 0;
    if (!szName[0]) {
        CopyCut(szMsg, "Please enter a project name.");
        *pkeyFocus = keyPnName;
        return;
    }
    if (!FSimpleFileName(szName)) {
        snprintf(szMsg, 256, "%s should be a simple file name, without path characters.", szName);
        *pkeyFocus = keyPnName;
        return;
    }
    if (!szLocation[0] || !FAbsolutePath(szLocation)) {
        CopyCut(szMsg, "Please enter a full directory path for the project data files.");
        *pkeyFocus = keyPnLocation;
        return;
    }
    char szDir[256];
    // A trial run with fCreate off, made only for its check of the length.
    if (!FMakeProjectDataDir(szLocation, szName, szDir, false, nullptr)) {
        FGetErcText(szMsg, 256);
        ErcClear();
        *pkeyFocus = keyPnLocation;
        return;
    }
    // A location that does not exist yet is accepted, since the OK handler makes it. One that
    // exists must be a folder.
    if (!FPlainPathParts(szLocation) || (FPathMissing(szLocation) ? false : !FDirExists(szLocation))) {
        snprintf(szMsg, 256, "%s directory cannot be created.", szLocation);
        *pkeyFocus = keyPnLocation;
    }
}

// ---- The project name dialog ----

namespace {

// The state of one run of the name dialog. fBackupBox is set for Copy and Rename and clear for New
// Project, and ProjNameProc tells the commands apart by it.
struct NameDlgRun {
    const char* szTitle;
    const char* szDescription;
    bool fBackupBox;
    bool fSettingLocation = false;
    bool fMadeLocation = false;   // the check made the location folder
    char szMadeLocation[256] = "";
};
// Null while no name dialog runs, and ProjNameProc then does nothing.
NameDlgRun* pndrRunning;

// RunProjNameDlg passes its values in the order of the items that hold one: name, location, backup
// box, description.
const DlgItem rgitProjName[] = {
    {0, 65, 1, 15, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 65, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 2, 2, 50, "New project name:", ditLabel, 0, 0, 0, 0},
    {1, 2, 1, 60, nullptr, ditEdit, 0, keyPnName, 0, 256},
    {3, 2, 2, 50, "Where do you want to store the project data files?", ditLabel, 0, 0, 0, 0},
    {4, 2, 1, 60, nullptr, ditEdit, 0, keyPnLocation, 0, 256},
    {4, 65, 1, 15, "Browse...", ditButton, 0, keyPnBrowse, 0, 0},
    {6, 2, 1, 50, "Also copy the project's source backup files", ditCheck, 0, keyPnBackups, 0, 0},
    {7, 2, 1, 60, nullptr, ditSeparator, 0, 0, 0, 0},
    {8, 2, 3, 60, nullptr, ditValueText, 0, keyPnDescription, 0, 512},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtProjName = {0, 0, 12, 82, "New Project", nullptr, 0, 321, rgitProjName};

int32_t ProjNameProc(DlgRunState* prs, int msg, int key, intptr_t /*p1*/, intptr_t /*p2*/)
{
    NameDlgRun* pr = pndrRunning;
    if (!pr)
        return 0;
    switch (msg) {
    case dlgmInit:
        DlgSetTitle(prs, pr->szTitle);
        DlgShowItemRange(prs, keyPnBackups, keyPnBackups, pr->fBackupBox);
        return 0;
    case dlgmCommand:
        // While the location lies in the projects folder it follows the name: typing "Demo" gives
        // that folder plus "\Demo", and an empty name gives the folder alone. A location chosen
        // elsewhere is left as it is.
        if (key == keyPnName && !pr->fSettingLocation) {   // its text changed
            char szLoc[256], szName[256], szProjects[256], szNew[256];
            DlgGetItemText(prs, keyPnLocation, szLoc);
            DlgGetItemText(prs, keyPnName, szName);
            CutTrailingBackslash(szLoc);
            if (szLoc[0] && FInProjectsFolder(szLoc)) {
                GetProjectsDir(szProjects);
                JoinPath(szProjects, szName, szNew);
                // Up while the program itself sets the location, so that a message raised by it
                // does not run this branch again.
                pr->fSettingLocation = true;
                DlgSetItemText(prs, keyPnLocation, szName[0] ? szNew : szProjects);
                pr->fSettingLocation = false;
            }
            return 0;
        }
        if (key == keyPnBrowse) {
            char szLoc[256], szStart[256];
            DlgGetItemText(prs, keyPnLocation, szLoc);
            CopyCut(szStart, szLoc);
            // The folder chooser starts at the typed folder or, when that does not exist, at its
            // parent if there is one.
            if (!FDirExists(szStart)) {
                char szParent[256];
                SplitPath(szLoc, szParent, nullptr);
                if (FDirExists(szParent))
                    CopyCut(szStart, szParent);
            }
            if (FChooseFolder("Project Data Directory", szStart))
                DlgSetItemText(prs, keyPnLocation, szStart);
            return 0;
        }
        if (key == dlgKeyOk) {
            char szName[256], szLoc[256], szMsg[256];
            int keyFocus;
            DlgGetItemText(prs, keyPnName, szName);
            DlgGetItemText(prs, keyPnLocation, szLoc);
            CheckProjectNameAndLocation(szName, szLoc, szMsg, &keyFocus);
            // New Project over a project that is there would empty its files: the name is asked
            // again, as Copy and Rename ask after their dialog.
            char szData[256], szBase[300];
            // The clear backup box marks New Project. The folder is only computed here, to find
            // the base path the project would get.
            if (!szMsg[0] && !pr->fBackupBox && FMakeProjectDataDir(szLoc, szName, szData, false, nullptr)) {
                snprintf(szBase, sizeof szBase, "%s\\%s", szData, szName);
                // Either sign is enough: a project known under the path, or a project file lying
                // there.
                if (FProjectExists(szBase) || FFileExists((std::string(szBase) + ".corproj").c_str())) {
                    snprintf(szMsg, sizeof szMsg,
                             "A project already exists with that name. Please specify a different project name.");
                    keyFocus = keyPnName;
                }
            }
            // The folder is made only after all other checks have passed, and it is recorded so
            // that the command can remove it if it fails later.
            if (!szMsg[0] && !FDirExists(szLoc)) {
                if (FMakeDirPath(szLoc)) {
                    pr->fMadeLocation = true;
                    CopyCut(pr->szMadeLocation, szLoc);
                } else {
                    ErcClear();
                    snprintf(szMsg, sizeof szMsg, "%s directory cannot be created.", szLoc);
                    keyFocus = keyPnLocation;
                }
            }
            if (szMsg[0]) {
                AlertWarning("%s", szMsg);
                DlgFocusItem(prs, keyFocus);
                // The OK button ends the dialog by itself, so a rejected entry has to hold it open
                // explicitly.
                DlgKeepOpen(prs);
            }
        }
        return 0;
    }
    return 0;
}

// The name dialog; *pfMadeLocation tells that its check made the location's folder (to be taken
// away again when the command fails later). 1 OK, 2 cancelled.
int RunProjNameDlg(const char* szTitle, const char* szDescription, bool fBackupBox, char* szName, char* szLocation,
                   bool* pfBackups, char* szMadeLocation)
{
    // The members not named here start from their defaults: nothing made and no location being
    // set.
    NameDlgRun run{szTitle, szDescription, fBackupBox};
    char szDesc[512];
    snprintf(szDesc, sizeof szDesc, "%s", szDescription);
    // The text values are the caller's own buffers, so szName and szLocation need room for the 256
    // bytes that the dialog items allow.
    intptr_t values[] = {(intptr_t)szName, (intptr_t)szLocation, *pfBackups ? 1 : 0, (intptr_t)szDesc};
    // The former pointer is kept and put back, so an outer run of the dialog finds its own state
    // again.
    NameDlgRun* prunOuter = pndrRunning;
    pndrRunning = &run;
    int r = DlgRunWithProc(&dtProjName, sizeof dtProjName, values, ProjNameProc);
    pndrRunning = prunOuter;
    *pfBackups = values[2] != 0;
    // Filled in before the result is tested, so the caller's buffer holds a valid string, perhaps
    // empty, after Cancel as well.
    if (szMadeLocation)
        CopyCut(szMadeLocation, run.fMadeLocation ? run.szMadeLocation : "");
    if (r != dlgKeyOk)
        return 2;
    // Gives the commands one form of the path to compare and join.
    CutTrailingBackslash(szLocation);
    return 1;
}

// Takes away a folder this command made, when nothing was put into it.
void RemoveMadeFolder(const char* szDir)
{
    if (szDir && szDir[0] && FDirExists(szDir))
        RemoveDirectoryUtf8(szDir);   // refused while anything is in it
}

}  // namespace

// ---- New Project ----

int CmdNewProject(const char* szPath, char* szOutPath)
{
    // szPath, if given, only supplies the suggested name: "C:\x\Demo.corproj" suggests "Demo".
    // szOutPath, if given, receives the base path of the project made.
    char szName[256] = "Untitled Project", szProjects[256], szLoc[256];
    if (szPath && szPath[0]) {
        char szFile[256];
        SplitPath(szPath, nullptr, szFile);
        RemoveExt(szFile, nullptr);
        if (szFile[0])
            CopyCut(szName, szFile);
    }
    GetProjectsDir(szProjects);
    JoinPath(szProjects, szName, szLoc);
    FSetCurDir(szProjects);
    if (iprojCurrent >= 0) {
        // Being told that the close worked is not enough: the new project needs the current slot
        // to be empty.
        if (!FCloseProjectAsk() || iprojCurrent >= 0)
            return 2;
    } else {
        SaveLayoutIfChanged();
    }
    ReleaseOtherProjects();
    bool fBackups = false;
    char szMadeLoc[256];
    if (RunProjNameDlg("New Project",
                       "Enter the name of the new project and the location where its data files will be stored. We "
                       "recommend a local non-networked drive. Your source files can still be in a separate location.",
                       false, szName, szLoc, &fBackups, szMadeLoc) != 1)
        return 2;
    NewProjectOptions opt;
    InitNewProjOptions(&opt);
    CopyCut(opt.szName, szName);
    // The project's location serves as the first suggestion for the source folder, set before the
    // settings dialog runs.
    CopyCut(opt.szSourceDir, szLoc);
    bool fMadeData = false;
    // The data folder exists from here on, before the settings are confirmed. Each later way of
    // giving up must therefore go through undoFolders.
    if (!FMakeProjectDataDir(szLoc, szName, opt.szDataDir, true, &fMadeData)) {
        AlertWarningWithError("There was an error creating project \"%s\".", szName);
        RemoveMadeFolder(szMadeLoc);
        return 1;
    }
    // The data folder goes first, because it can lie inside the location and a folder that holds
    // anything cannot be removed.
    auto undoFolders = [&]() {
        if (fMadeData)
            RemoveMadeFolder(opt.szDataDir);
        RemoveMadeFolder(szMadeLoc);
    };
    int r = RunNewProjectSettings(&opt);
    if (r != 0) {
        // The condition set in opt has to be released on this path as well as after the creation.
        ClearCondSet(&opt.conds);
        undoFolders();
        return 2;
    }
    int32_t iproj = IprojCreateProject(&opt);
    ClearCondSet(&opt.conds);
    if (iproj < 0) {
        AlertWarningWithError("There was an error creating project \"%s\".", szName);
        ErcClear();
        undoFolders();
        return 1;
    }
    if (szOutPath)
        GetProjBasePath(iproj, szOutPath);
    // The new project is made current directly and not through FOpenProjectAsCurrent, since no
    // workspace is to be loaded for it. The steps below repeat what is needed of that function.
    iprojCurrent = iproj;
    char szWork[256];
    GetProjWorkspacePath(iproj, szWork);
    SetWorkspaceFilePath(szWork);
    // A new project starts without windows: its own workspace file, if an old one lay there,
    // goes; the global workspace is never its to delete.
    if (!PprojOf(iproj)->settings.GlobalWorkspace && FFileExists(szWork))
        FDeleteFile(szWork);
    SdbcFlushLookupCaches();
    SaveCurrentProjectRegistry();
    SetProjectOfPanels(iproj);
    ShowProjectHost(true);
    ReassociateDocsWithProjects(iproj);
    SetConfigDirty();
    FFlushProjectFiles();
    UpdateAppTitle();
    InvalidateMenusOfCommand(icmdProjectSettings);
    SetCurDirToProjSource(iproj);
    char szBase[256];
    GetProjBasePath(iproj, szBase);
    FireProjectOpen(szBase);
    // Without a master file list the user now picks the files by hand; with one, a synchronization
    // brings them in.
    if (!FProjUsesMasterList(iproj))
        return CmdAddRemoveProjectFiles();
    FSyncProject(iproj, true, false, false, false, false);
    return 2;
}

// ---- The chooser ----

namespace {

// One row of the chooser: the text shown, the base path that opens the project and its record
// number in the projects database. Remove Project works with the record number.
struct ProjChoice {
    std::string text;
    std::string basePath;
    int32_t rn;
};

bool fShowImportProjects;          // the chooser's remembered choice
bool fShowImportsLastBuilt;        // the choice the last table was built with

// Ignores case and leading underscores, so "_Tools" sorts as "tools". A text of underscores alone
// gets the empty key and comes first.
std::string SortKey(const std::string& s)
{
    size_t i = s.find_first_not_of('_');
    std::string k = i == std::string::npos ? "" : s.substr(i);
    for (char& ch : k)
        ch = (char)tolower((unsigned char)ch);
    return k;
}

// Reads the projects database into sorted rows. The list is empty when the database cannot be
// opened, and records that cannot be decoded or have no path are left out.
std::vector<ProjChoice> BuildChoices(bool fImports)
{
    // Remove Project builds its list with this value, so it shows the same kinds of project as the
    // last list built.
    fShowImportsLastBuilt = fImports;
    std::vector<ProjChoice> v;
    Hfdb hfdb = HfdbOpenProjectsDb();
    if (!hfdb)
        return v;
    char szProjects[256], szBaseCur[256];
    GetProjectsDir(szProjects);
    GetProjBasePath(iprojCurrent, szBaseCur);
    std::vector<uint8_t> rgb(cbProjListRec);
    for (int32_t rn = RnNextRec(hfdb, -1, rgb.data(), nullptr); rn >= 0; rn = RnNextRec(hfdb, rn, rgb.data(), nullptr)) {
        ProjListRec rec;
        if (!FDecodeProjListRec(hfdb, rgb.data(), &rec) || !rec.szBasePath[0])
            continue;
        char szDir[256], szName[256], szInProjects[256];
        SplitPath(rec.szBasePath, szDir, szName);
        if (!fImports && _strnicmp(szName, "_import_", 8) == 0)
            continue;
        JoinPath(szProjects, szName, szInProjects);
        char szText[600];
        // A project in its usual place, the folder of its own name under the projects folder,
        // shows the name alone. Any other also shows its folder, which tells equal names apart.
        if (FEqualSzNoCase(szDir, szInProjects) || FPathInDir(szInProjects, szDir))
            snprintf(szText, sizeof szText, "%s", szName);
        else
            snprintf(szText, sizeof szText, "%s (%s)", szName, szDir);
        if (szBaseCur[0] && FEqualSzNoCase(szBaseCur, rec.szBasePath))
            strncat(szText, "   (currently open)", sizeof szText - strlen(szText) - 1);
        // Keeps the row within the 255 characters that a row text can have.
        szText[255] = 0;
        PrettyCasePath(szText);
        v.push_back({szText, rec.szBasePath, rn});
    }
    CloseHfdb(hfdb);
    ErcClear();
    // The stable sort leaves rows with equal keys in database order.
    std::stable_sort(v.begin(), v.end(),
                     [](const ProjChoice& a, const ProjChoice& b) { return SortKey(a.text) < SortKey(b.text); });
    return v;
}

struct ChooserRun {
    const char* szTitle;
    bool fMulti;
    std::vector<ProjChoice> choices;
    // Up while a row's path is written into the name box, so that this is not taken for typing.
    bool fSettingName = false;
    bool fNameTyped = false;   // the list follows the name box only after typing, so that a
                               // name set from a row never takes back a selection of several
};
ChooserRun* pcrRunning;

const DlgItem rgitChooser[] = {
    {1, 66, 1, 15, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {3, 66, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {5, 66, 1, 15, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 2, 1, 24, "Project Name:", ditLabel, 0, 0, 0, 0},
    {1, 2, 1, 62, nullptr, ditEdit, 0, keyPcName, 0, 256},
    {250, 2, 15, 62, nullptr, ditList, difCentre, keyPcList, 0, 0},
    {18, 2, 1, 50, "Show import projects", ditCheck, 0, keyPcShowImports, 0, 0},
    {15, 66, 1, 15, "Browse...", ditButton, 0, keyPcBrowse, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
// The form for removing. Its list is marked difSetByProgram, and its value comes back as a Plex of
// the selected rows and not as one row number.
const DlgItem rgitChooserMulti[] = {
    {1, 66, 1, 15, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {3, 66, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {5, 66, 1, 15, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 2, 1, 24, "Project Name:", ditLabel, 0, 0, 0, 0},
    {1, 2, 1, 62, nullptr, ditEdit, 0, keyPcName, 0, 256},
    {250, 2, 15, 62, nullptr, ditList, difCentre | difSetByProgram, keyPcList, 0, 0},
    {18, 2, 1, 50, "Show import projects", ditCheck, 0, keyPcShowImports, 0, 0},
    {15, 66, 1, 15, "Browse...", ditButton, 0, keyPcBrowse, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtChooseOpen = {0, 0, 20, 84, "Corlith", nullptr, 0, 320, rgitChooser};
const DlgTable dtChooseRemove = {0, 0, 20, 84, "Remove Project", nullptr, 0, 324, rgitChooserMulti};

// OK is available only while the name box holds text.
void UpdateChooserOk(DlgRunState* prs) { DlgEnableItem(prs, dlgKeyOk, !FDlgItemTextEmpty(prs, keyPcName)); }

int SelectedChoice(DlgRunState* prs, ChooserRun* pr)
{
    int row = (int)DlgGetItemValue(prs, keyPcList);
    // With several selections the item's value is not a row number, so the list itself is asked
    // for its current row.
    if (pr->fMulti)
        row = LbCurSel(HwndDlgItem(prs, keyPcList));
    // The range is checked against the present rows, because the list can be rebuilt while the
    // dialog is open.
    return row >= 0 && row < (int)pr->choices.size() ? row : -1;
}

int32_t ChooserProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    ChooserRun* pr = pcrRunning;
    if (!pr)
        return 0;
    switch (msg) {
    case dlgmInit:
        DlgSetTitle(prs, pr->szTitle);
        UpdateChooserOk(prs);
        return 0;
    case dlgmRowCount:
        // The list asks for its row count and texts when it needs them. New choices therefore take
        // only a refill.
        return key == keyPcList ? (int32_t)pr->choices.size() : 0;
    case dlgmRowText:
        if (key == keyPcList && p2 >= 0 && p2 < (intptr_t)pr->choices.size())
            StCutFromSz(pr->choices[p2].text.c_str(), (unsigned char*)p1);
        return 0;
    case dlgmIdle:
        // The list follows the typed name at idle time, not at each keystroke. The flag stays up
        // until the selection reports success.
        if (pr->fNameTyped && FDlgSelectListFromEdit(prs, keyPcName, keyPcList, true))
            pr->fNameTyped = false;
        return 0;
    case dlgmCommand:
        switch (key) {
        case keyPcName:
            if (!pr->fSettingName) {
                pr->fNameTyped = true;
                UpdateChooserOk(prs);
            }
            return 0;
        case keyPcList: {
            int row = SelectedChoice(prs, pr);
            if (row >= 0) {
                char sz[256];
                // The box shows the path in tidied case; choices keeps the stored form for the OK
                // handler.
                CopyCut(sz, pr->choices[row].basePath.c_str());
                PrettyCasePath(sz);
                pr->fSettingName = true;
                DlgSetItemText(prs, keyPcName, sz);
                pr->fSettingName = false;
                DlgEnableItem(prs, dlgKeyOk, true);
            }
            return 0;
        }
        case keyPcShowImports:
            fShowImportProjects = DlgGetItemValue(prs, keyPcShowImports) != 0;
            // Replaces all rows, so a row number from before no longer means the same project.
            pr->choices = BuildChoices(fShowImportProjects);
            DlgRefillList(prs, keyPcList, -1);
            return 0;
        case keyPcBrowse: {
            char szCurDir[256], szPath[256] = "";
            // Kept because the folder is changed below and the file dialog may change it too; it
            // is put back on both outcomes.
            GetCurDir(szCurDir);
            if (FDlgItemTextEmpty(prs, keyPcName)) {
                char szProjects[256];
                GetProjectsDir(szProjects);
                FSetCurDir(szProjects);
            }
            if (FChooseOpenFile(pr->szTitle, "Project Files (*.corproj)\0*.corproj\0", "corproj", szPath)) {
                DlgSetItemText(prs, keyPcName, szPath);
                UpdateChooserOk(prs);
                // Choosing a file completes the dialog as if OK had been pressed.
                DlgPressItem(prs, dlgKeyOk);
            }
            FSetCurDir(szCurDir);
            return 0;
        }
        case dlgKeyOk: {
            int row = SelectedChoice(prs, pr);
            // In the single form a selected row decides: its stored path replaces the displayed
            // one.
            if (row >= 0 && !pr->fMulti)
                DlgSetItemText(prs, keyPcName, pr->choices[row].basePath.c_str());
            return 0;
        }
        }
        return 0;
    }
    return 0;
}

}  // namespace

// Lets the user choose one project, or several when pplRows is given. Gives 0 with the name in
// szName, or 2 for Cancel. The Plex put in *pplRows holds record numbers and is the caller's to
// free.
int ChooseProjectDlg(char* szName, const char* szTitle, Plex** pplRows)
{
    bool fMulti = pplRows != nullptr;
    // A Ctrl-click shows the import projects for this run without touching the remembered choice.
    bool fImports = fMulti ? fShowImportsLastBuilt : (FCtrlClickedCmd() ? true : fShowImportProjects);
    ChooserRun run{szTitle, fMulti, BuildChoices(fImports)};
    szName[0] = 0;
    // In the multiple form the list's value starts as a null Plex, in the single form as row -1
    // for none.
    intptr_t values[] = {(intptr_t)szName, fMulti ? 0 : -1, fImports ? 1 : 0};
    ChooserRun* prunOuter = pcrRunning;
    pcrRunning = &run;
    int r = DlgRunWithProc(fMulti ? &dtChooseRemove : &dtChooseOpen, 0, values, ChooserProc);
    pcrRunning = prunOuter;
    // The dialog can have left a selection behind even after Cancel, so it is freed here.
    if (r == dlgKeyCancel) {
        if (fMulti)
            FreeHpl((Plex*)values[1]);
        return 2;
    }
    if (fMulti) {
        // Rows become record numbers now, because the vector they index ends with this function.
        Plex* pplSel = (Plex*)values[1];
        Plex* ppl = HplNew(sizeof(int32_t), 4, false);
        for (int i = 0; ppl && pplSel && i < pplSel->count; ++i) {
            int row = *(int32_t*)PInPl(pplSel, i);
            if (row >= 0 && row < (int)run.choices.size())
                FAppendToPl(ppl, &run.choices[row].rn);
        }
        FreeHpl(pplSel);
        *pplRows = ppl;
    }
    // A name becomes the project's base path: the extension goes, a path is made full.
    CmpRemoveExt(szName, ".corproj");
    // A bare name stays bare. Anything with a path is made full, so that it no longer depends on
    // the current directory.
    if (szName[0] && !FBareFileName(szName)) {
        char szFull[256];
        MakeFullPath(szName, szFull);
        CopyCut(szName, szFull);
    }
    RnProjFromPath(szName);
    ErcClear();
    return 0;
}

// ---- Open, Close and Remove ----

int CmdOpenProject()
{
    char szName[256];
    if (ChooseProjectDlg(szName, "Open Project") != 0 || !szName[0])
        return 2;
    return OpenProjectInPlaceOfCurrent(szName, true);
}

// Leaves the current project and opens another. The questions come in order, first the
// synchronization and then the closing of files, and a refusal of either returns 2 before the
// other project is touched.
int OpenProjectInPlaceOfCurrent(const char* szName, bool fOfferSync)
{
    if (iprojCurrent < 0) {
        SaveLayoutIfChanged();
    } else {
        if (fOfferSync && !FOfferSyncBeforeLeaving(iprojCurrent))
            return 2;
        // With false the configuration is read again only when parts of it live with the project.
        if (!FCloseCurrentProject(false))
            return 2;
    }
    int r = SwitchToProjectFile(szName);
    if (iprojCurrent < 0 && FProjectPartsUsed())
        LoadConfigurationAtStart();   // the closed project's parts are not the global ones
    return r;
}

int CmdCloseProject()
{
    // The offer to synchronize comes while the project is still open; cancelling it cancels the
    // close.
    if (iprojCurrent >= 0 && !FOfferSyncBeforeLeaving(iprojCurrent))
        return 2;
    return FCloseCurrentProject(true) ? 0 : 2;
}

// Deletes one project's data files after asking. 2 means cancelled and 1 that it could not be
// done. CmdRemoveProject goes on to its next project only after 0.
int FRemoveProject(const char* szBasePath)
{
    SetProjectNotRemembered(false);
    char szName[256];
    GetProjDisplayNameOfPath(szBasePath, szName);
    int32_t iprojOpen = IprojFromBasePath(szBasePath);
    if (iprojOpen < 0) {
        if (!FAlertYesNoDefNo("Are you sure you want to remove project \"%s\"?", szName))
            return 2;
    } else if (iprojOpen != iprojCurrent) {
        // A project that is open without being current is refused and not closed.
        AlertWarning("Cannot remove \"%s\".  Some project files are open.", szName);
        return 1;
    } else {
        int answer = AlertYesNoCancel("Project %s is currently open.\n\nAre you sure you want to delete it?", szName);
        if (answer == 2)
            return 2;
        // 2 was Cancel and 3 is Yes, so this is No: 0 is returned with nothing deleted, and a
        // removal of several goes on with the next one.
        if (answer != 3)
            return 0;
        // The current project must be closed before its data files can be deleted.
        if (!FCloseCurrentProject(true))
            return 2;
    }
    if (!DeleteProjectFiles(szBasePath)) {
        AlertWarningWithError("Cannot remove \"%s\".", szName);
        ErcClear();
        return 1;
    }
    return 0;
}

int CmdRemoveProject()
{
    char szName[256];
    Plex* ppl = nullptr;
    if (ChooseProjectDlg(szName, "Remove Project", &ppl) != 0) {
        FreeHpl(ppl);
        return 2;
    }
    // Projects kept open without use are closed first, or FRemoveProject would take them for open
    // ones and refuse.
    CloseIdleProjects(0);
    int r = 0;
    // The base paths are collected and the database is closed before the first deletion, so the
    // record numbers are not needed once removal begins.
    std::vector<std::string> bases;
    if (Hfdb hfdb = HfdbOpenProjectsDb()) {
        std::vector<uint8_t> rgb(cbProjListRec);
        for (int i = 0; ppl && i < ppl->count; ++i) {
            ProjListRec rec;
            // A record that is no longer live or cannot be decoded is passed over.
            if (FGetLiveRec(hfdb, *(int32_t*)PInPl(ppl, i), rgb.data()) && FDecodeProjListRec(hfdb, rgb.data(), &rec))
                bases.push_back(rec.szBasePath);
        }
        CloseHfdb(hfdb);
    }
    FreeHpl(ppl);
    ErcClear();
    for (const std::string& base : bases)
        if ((r = FRemoveProject(base.c_str())) != 0)
            break;
    return r;
}

// ---- Copy and Rename ----

namespace {

int CFilesIn(const char* szDir)
{
    // An empty or missing folder counts as holding no files, so no question is asked about it.
    return szDir[0] && FDirExists(szDir) ? CFilesInDir(szDir, nullptr) : 0;
}

}  // namespace

// Copies the current project's data to a new place and opens it there; Rename then deletes the old
// data as well. Until that last step the old project is still on disk, and it is opened again if
// the new one cannot be.
int CmdCopyRenameProject(int icmd)
{
    if (iprojCurrent < 0)
        return 1;
    bool fRename = icmd == icmdRenameProject;
    char szOldBase[256], szDir[256], szName[256];
    GetProjBasePath(iprojCurrent, szOldBase);
    // The dialog starts with the present folder and name. Both buffers are used again in each
    // round, so a rejected entry can be corrected without typing it anew.
    SplitPath(szOldBase, szDir, szName);
    bool fBackups = true;
    char szNewBase[256], szMadeLoc[256];
    for (;;) {
        if (RunProjNameDlg(fRename ? "Rename Project" : "Copy Project",
                           fRename ? "You can use this to rename the current project, or to move the data file location. "
                                     "Your source files will not be moved or touched. We recommend a local "
                                     "non-networked drive for the project data directory."
                                   : "This creates a new project by cloning the current project. Only project data "
                                     "files are copied. Your source files will not be copied. We recommend a local "
                                     "non-networked drive for the project data directory.",
                           true, szName, szDir, &fBackups, szMadeLoc) != 1)
            return 2;
        JoinPath(szDir, szName, szNewBase);
        char szCheck[256];
        // The lookup gets a copy, so that szNewBase stays as it was put together.
        CopyCut(szCheck, szNewBase);
        if (FEqualSzNoCase(szNewBase, szOldBase)) {
            AlertWarning("The project cannot be copied or renamed because the name was not changed. Please specify a "
                         "different project name.");
        } else if (RnProjFromPath(szCheck) >= 0) {
            AlertWarning("The project cannot be copied or renamed because a project already exists with that name. "
                         "Please specify a different project name.");
        } else {
            break;
        }
        ErcClear();
        // A folder made for the rejected entry goes before the next round asks again.
        RemoveMadeFolder(szMadeLoc);
    }
    CloseDeferredDocs(0, false);
    if (!FCloseCurrentProject(true)) {
        RemoveMadeFolder(szMadeLoc);
        return 2;
    }
    // Opened again at once, since FRenameProject works on an open project. Its slot can be a new
    // one, so the code below reads iprojCurrent afresh.
    if (!FOpenProjectAsCurrent(szOldBase, true)) {
        RemoveMadeFolder(szMadeLoc);
        return 1;
    }
    char szDataDir[256];
    bool fMadeData = false;
    if (!FMakeProjectDataDir(szDir, szName, szDataDir, true, &fMadeData)) {
        AlertWarningWithError("The project could not be copied or renamed.");
        ErcClear();
        RemoveMadeFolder(szMadeLoc);
        return 1;
    }
    // The base path is formed again because the data folder can be a subfolder of the location:
    // "Demo" at "D:\Data" ends up as "D:\Data\Demo.cor4project\Demo".
    JoinPath(szDataDir, szName, szNewBase);
    // The inner folder goes before the outer, as only empty folders can be removed.
    auto undoFolders = [&]() {
        if (fMadeData)
            RemoveMadeFolder(szDataDir);
        RemoveMadeFolder(szMadeLoc);
    };
    char szOldBackup[256] = "", szBackupRaw[256];
    if (fBackups) {
        // The old backup folder is looked up while the old project is current. After the switch
        // the same call would answer for the new one.
        GetProjBackupDir(iprojCurrent, szBackupRaw);
        if (!ExpandPathVars(szBackupRaw, szOldBackup, iprojCurrent))
            szOldBackup[0] = 0;
        ErcClear();
        int c = CFilesIn(szOldBackup);
        // From 200 files up the user is asked. No leaves out just the backups and the project is
        // still copied.
        if (c >= cBackupsAsk
            && !FAlertYesNo("The project contains %d backup source files, which may take a while to copy. Do you want to "
                            "copy the backup files?",
                            c))
            fBackups = false;
    }
    BeginProgress(0, 0, "Copying Project Data...");
    bool fCopied = FRenameProject(iprojCurrent, szNewBase);
    EndProgress();
    if (!fCopied) {
        AlertWarningWithError("The project could not be copied or renamed.");
        ErcClear();
        undoFolders();
        return 1;
    }
    if (!FCloseCurrentProject(true)) {
        AlertWarning("The project was not renamed or moved.");
        return 1;
    }
    // If the new project does not open, the user is taken back to the old one.
    if (!FOpenProjectAsCurrent(szNewBase, true)) {
        FOpenProjectAsCurrent(szOldBase, true);
        return 2;
    }
    if (fBackups && szOldBackup[0] && FDirExists(szOldBackup)) {
        char szNewBackup[256], szNewRaw[256];
        GetProjBackupDir(iprojCurrent, szNewRaw);
        // Both projects can resolve to the same backup folder, and then there is nothing to copy.
        if (ExpandPathVars(szNewRaw, szNewBackup, iprojCurrent) && !FSameFile(szNewBackup, szOldBackup)
            && FMakeDirPath(szNewBackup)) {
            BeginProgress(0, 0, "Copying the project backup files...");
            FMoveOrCopyDirFiles(szOldBackup, szNewBackup, true);
            EndProgress();
        }
        ErcClear();
    }
    char szShow[256];
    GetProjDisplayNameOfPath(szNewBase, szShow);
    if (fRename) {
        // The old data is deleted last, when the new project is open and its backups have been
        // dealt with.
        DeleteProjectFiles(szOldBase);
        ErcClear();
        AlertInfo("The project has been renamed to %s", szShow);
    } else {
        AlertInfo("The project has been copied to %s", szShow);
    }
    return 0;
}

// ---- Rebuild ----

namespace {

struct ProjCounts {
    int32_t cSyms, cEntries, cFiles;
};

// Counts for the rebuild messages and the report; all zero when the project has no record.
ProjCounts GetProjCounts(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    ProjCounts c{0, 0, 0};
    if (!pproj)
        return c;
    c.cSyms = pproj->ptixSym ? pproj->ptixSym->cTira : 0;
    // The symbols count as index entries too: 1200 symbols with 300 auxiliary entries give 1500.
    c.cEntries = c.cSyms + (pproj->ptixAux ? CTixEntriesOfTypes(pproj->ptixAux, &ttmAll) : 0);
    c.cFiles = pproj->cFiles;
    return c;
}

// The three radio buttons yield 0, 1 and 2 in this order, the number handed to
// FRebuildProjectMode.
const DlgItem rgitRebuild[] = {
    {0, 70, 1, 15, "Start", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 70, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {4, 70, 1, 15, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 3, 3, 63,
     "This command rebuilds the current project.  You might want to rebuild a project if you suspect its database is "
     "corrupted or you just want to reprocess all source files.",
     ditLabel, 0, 0, 0, 0},
    {3, 2, 5, 64, "Rebuilding Method", ditGroupBox, 0, 0, 0, 0},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, 20, 0, 0},
    {4, 3, 1, 60, "Re-&Parse all source files", ditRadio, 0, 21, 0, 0},
    {5, 3, 1, 60, "Fix database file &corruption, if any", ditRadio, 0, 22, 0, 0},
    {6, 3, 1, 60, "&Re-Create the whole project and data files (recommended)", ditRadio, 0, 23, 0, 0},
    {8, 2, 2, 67, nullptr, ditEdit, difReadOnly | difWantReturn, 24, 0, 256},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtRebuild = {0, 0, 11, 87, "Rebuild Project", nullptr, 0, 325, rgitRebuild};

}  // namespace

// Asks for a method and a confirmation, rebuilds the current project and shows the time and the
// new counts. 0 only when the rebuild was completed; FCheckCurrentProjectCorruption depends on
// that.
int CmdRebuildProject()
{
    int32_t iproj = iprojCurrent;
    if (iproj < 0)
        return 1;
    char szName[256];
    GetProjDisplayName(iproj, szName);
    if (FProjReadOnly(iproj)) {
        AlertWarning("Project %s is currently read-only. Either the data files are read-only, or the project may be "
                     "open by another instance of Corlith. Try closing other instances first.",
                     szName);
        return 2;
    }
    ProjCounts c = GetProjCounts(iproj);
    char szCounts[256];
    snprintf(szCounts, sizeof szCounts, "Project %s contains %d symbol records, %d index entries, and %d files.", szName,
             (int)c.cSyms, (int)c.cEntries, (int)c.cFiles);
    // Starts on the third method, the one labelled as recommended.
    intptr_t values[] = {2, (intptr_t)szCounts};
    if (DlgRun(&dtRebuild, sizeof dtRebuild, values) != dlgKeyOk)
        return 2;
    int mode = (int)values[0];
    if (!FAlertYesNoDefNo("Rebuilding project %s may take a few minutes.  Once started, you will be able to cancel, but "
                          "your project will still require rebuilding.\n\nDo you want to continue with rebuilding?",
                          szName))
        return 2;
    DWORD tickStart = ::GetTickCount();
    // A value outside 0 to 2, such as -1 for no choice, falls back to recreating the project.
    if (!FRebuildProjectMode(iproj, mode < 0 || mode > 2 ? 2 : mode))
        return 2;
    // The unsigned difference stays right when the tick counter wraps around during the rebuild.
    DWORD ms = ::GetTickCount() - tickStart;
    ::MessageBeep(MB_OK);
    // Rounds to the nearest second: 125600 ms gives 126, shown as 2:06.
    int cSec = (int)((ms + 500) / 1000);
    // Counted again, because the numbers from before the rebuild are out of date.
    c = GetProjCounts(iproj);
    char szSummary[600];
    snprintf(szSummary, sizeof szSummary, "Project: %s\nSymbols: %d\nIndex entries: %d\nFiles: %d", szName, (int)c.cSyms,
             (int)c.cEntries, (int)c.cFiles);
    AlertInfo("Project has been rebuilt.\nElapsed time for rebuilding: %d:%02d\n\n%s", cSec / 60, cSec % 60, szSummary);
    return 0;
}

// Looks for damage marks on the current project and its two indexes, names the files concerned and
// offers a rebuild. True means that damage was reported, whether or not the rebuild was completed.
bool FCheckCurrentProjectCorruption()
{
    ProjRec* pproj = PprojOf(iprojCurrent);
    // A project that is already being rebuilt is skipped, so the check does not start a rebuild
    // within a rebuild.
    if (!pproj || (pproj->flags & fprojNotOpen) || pproj->cRebuild > 0)
        return false;
    std::string files;
    if (pproj->fDamaged)
        files += std::string(pproj->szBasePath) + ".corp_sym\n";
    if (pproj->ptixSym && (pproj->ptixSym->grf & fTixError))
        files += std::string(pproj->ptixSym->szBase) + "\n";
    if (pproj->ptixAux && (pproj->ptixAux->grf & fTixError))
        files += std::string(pproj->ptixAux->szBase) + "\n";
    if (files.empty())
        return false;
    char szName[256], szVersion[128];
    GetProjDisplayName(iprojCurrent, szName);
    FormatVersionText(szVersion, sizeof szVersion);
    AlertWarning("Database corruption was detected in project: %s\n%s\nThe project must be rebuilt.\n\n%s", szName,
                 files.c_str(), szVersion);
    if (CmdRebuildProject() != 0) {
        // The rebuild can have ended with no project open, and then there is nothing to close.
        if (iprojCurrent >= 0) {
            AlertInfo("The project rebuild was not completed.  The project will now close.");
            if (ProjRec* p = PprojOf(iprojCurrent))
                p->flags |= fprojAbandon;
            FCloseCurrentProject(true);
        }
    }
    return true;
}

// ---- Project files ----

namespace {

constexpr int icmdAddFile = 78, icmdRemoveFile = 79, icmdProjectReport = 81, icmdAddFileList = 83;
constexpr int icmdSyncFiles = 116, icmdSyncNow = 135, icmdAddRemoveFiles = 465;
constexpr int icmdExportFileList = 819, icmdOpenMasterFileList = 820;
constexpr int cFilesQuiet = 10;   // up to this many files are added or removed without progress or question

// Tells the settings, bookmark and snippet files of a project by a part of their name, so that the
// Add list does not offer them as sources.
bool FSideFileName(const char* szName)
{
    return PchFindSzNoCase(".corproj_settings.xml", szName) || PchFindSzNoCase(".bookmarks.xml", szName) ||
           PchFindSzNoCase(".snippets.xml", szName);
}

// A folder's key by the file system's identity of it (volume and file index), so that a linked
// folder leading back into a tree is met as the folder it is; the path's identity when the
// system gives none.
std::string FolderKey(const char* szDir)
{
    WszArg wsz(szDir);
    wsz.ExtendLongPath(true);
    // FILE_FLAG_BACKUP_SEMANTICS is what allows CreateFileW to open a folder. Reading attributes
    // is all the access that the query needs.
    HANDLE h = ::CreateFileW(wsz.Wsz(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        bool fOk = ::GetFileInformationByHandle(h, &info) != 0;
        ::CloseHandle(h);
        // An index of zero counts as no identity given, since all such folders would share one
        // key.
        if (fOk && (info.nFileIndexHigh || info.nFileIndexLow)) {
            char sz[64];
            // The '#' sets these keys apart from the path identities returned below.
            snprintf(sz, sizeof sz, "#%08lx:%08lx%08lx", (unsigned long)info.dwVolumeSerialNumber,
                     (unsigned long)info.nFileIndexHigh, (unsigned long)info.nFileIndexLow);
            return sz;
        }
    }
    char szIdent[cbFileIdentity];
    FFileIdentity(szDir, szIdent);
    return szIdent;
}

// The subfolders of a folder (full paths, hidden ones left out) in directory order.
std::vector<std::string> SubfoldersOf(const char* szDir)
{
    std::vector<std::string> v;
    char szPattern[300];
    // Adds a backslash only where one is missing: "C:\" gives "C:\*" and "C:\src" gives
    // "C:\src\*".
    snprintf(szPattern, sizeof szPattern, "%s%s*", szDir, szDir[0] && szDir[strlen(szDir) - 1] != '\\' ? "\\" : "");
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileUtf8(szPattern, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return v;
    do {
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) &&
            !FDotOrDotDot(fd.cFileName)) {
            char sz[256];
            MakePath(szDir, fd.cFileName, sz);
            // A path that would not fit into 256 bytes is left out, because a cut one could name
            // another folder.
            if (sz[0] && strlen(szDir) + strlen(fd.cFileName) + 1 < 256)
                v.emplace_back(sz);
        }
    } while (FindNextFileUtf8(h, &fd));
    ::FindClose(h);
    return v;
}

// Calls pfn with each folder of the tree made current, the root first; a folder met again (by a
// link, or as a second root of the same walk) is not entered again. False when pfn stopped it.
// The current directory is the one before the walk afterwards.
template <class F>
bool FWalkFolderTree(const char* szRoot, bool fRecurse, std::vector<std::string>* pseen, F pfn)
{
    // Saved at the start, since each folder is made current for pfn.
    char szWas[256];
    GetCurDir(szWas);
    // An explicit stack takes the place of recursion, so a deep tree does not use up the call
    // stack.
    std::vector<std::string> todo{szRoot};
    bool fGoOn = true;
    while (fGoOn && !todo.empty()) {
        std::string dir = todo.back();
        todo.pop_back();
        std::string key = FolderKey(dir.c_str());
        // The list belongs to the caller. Several roots of one pass share it, and a second pass
        // over the same tree needs an empty one.
        if (std::find(pseen->begin(), pseen->end(), key) != pseen->end())
            continue;
        pseen->push_back(key);
        // A folder that cannot be entered is skipped along with its subtree, and the walk goes on.
        if (!FSetCurDir(dir.c_str()))
            continue;
        fGoOn = pfn(dir.c_str());
        if (fRecurse && fGoOn) {
            std::vector<std::string> subs = SubfoldersOf(dir.c_str());
            // Pushed in reverse so that they come off in directory order: a, b, c are stored as c,
            // b, a. Everything below a is visited before b.
            todo.insert(todo.end(), subs.rbegin(), subs.rend());
        }
    }
    FSetCurDir(szWas);
    return fGoOn;
}

// The project's files whose full paths lie in the folder (directly, or anywhere below it with
// fTree), as record numbers in index order.
std::vector<int32_t> ProjFilesInFolder(int32_t iproj, const char* szDir, bool fTree)
{
    std::vector<int32_t> v;
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return v;
    // The folder's identity once, not again for every file.
    char szDirId[cbFileIdentity], szParentId[cbFileIdentity];
    // The identity is needed only for the direct case; the tree case compares paths alone.
    const bool fDirId = !fTree && FFileIdentity(szDir, szDirId);
    for (int32_t pos = 0; pos < pproj->cFiles; ++pos) {
        int32_t rn = RnFileOfProjPos(iproj, pos);
        char szPath[256], szParent[256];
        if (!GetProjFilePathOfRec(iproj, rn, szPath))
            continue;
        bool fIn;
        if (fTree) {
            fIn = FPathInDir(szDir, szPath);
        } else {
            SplitPath(szPath, szParent, nullptr);
            // The cheap comparison of texts comes first. The identity is asked for only when they
            // differ, to catch another spelling of the same folder.
            fIn = FEqualSzNoCase(szParent, szDir)
                  || (fDirId && FFileIdentity(szParent, szParentId) && !strcmp(szParentId, szDirId));
        }
        if (fIn)
            v.push_back(rn);
    }
    return v;
}

void RefreshProjectPanels(int32_t iproj) { NotifyProjectChanged(iproj); }

}  // namespace

// Takes one file out of the project. With fQuiet a file that is not in the project counts as
// success; otherwise a warning is shown and the result is false.
bool FRemoveProjectFile(int32_t iproj, const char* szPath, bool fQuiet, bool fInterruptible)
{
    char szFull[256];
    MakeFullPath(szPath, szFull);
    if (!szFull[0] || !FProjOpen(iproj))
        return false;
    BeginWaitCursor();
    bool fOk = true, fFound = false;
    Doc* pdoc = PdocFromPath(szFull);
    // An open document already knows its record number, which saves the lookup by path.
    if (pdoc && pdoc->iproj == iproj && pdoc->rnFile >= 0) {
        fFound = true;
        fOk = FRemoveFileRec(iproj, pdoc->rnFile, fInterruptible);
        if (fOk) {
            // The record is gone, so the document must stop referring to it. The caption is
            // updated to match.
            DocSetProjFile(pdoc, -1, -1);
            SwUpdateCaptions(pdoc);
        }
    } else if (int32_t rn = RnProjFile(iproj, szFull); rn >= 0) {
        fFound = true;
        fOk = FRemoveFileRec(iproj, rn, fInterruptible);
    }
    EndWaitCursor();
    if (fFound)
        return fOk;
    if (fQuiet)
        return true;
    char szName[256];
    GetProjDisplayName(iproj, szName);
    AlertWarning("File \"%s\" is not part of project \"%s\".", szFull, szName);
    return false;
}

// Removes the project's files in a folder, with fRecursive also those below it. A path that is no
// existing folder is handled as a single file, so a deleted source can still be removed.
bool FRemoveDirFromProj(const char* szFolder, bool fRecursive)
{
    int32_t iproj = iprojCurrent;
    char szFull[256];
    MakeFullPath(szFolder, szFull);
    if (!szFull[0] || iproj < 0)
        return false;
    if (!FDirExists(szFull))
        return FRemoveProjectFile(iproj, szFull, false, false);
    char szName[256];
    SplitPath(szFolder, nullptr, szName);
    // "." and ".." are refused, so these entries of a list never remove the current or the parent
    // folder's files.
    if (FDotOrDotDot(szName) || FDotOrDotDot(szFolder))
        return false;
    char szWas[256];
    GetCurDir(szWas);
    if (!FSetCurDir(szFull))
        return false;
    // The project's own paths say which files lie in the tree: no folder of the disk is walked,
    // so a link back into the tree cannot make the walk endless.
    std::vector<int32_t> rns = ProjFilesInFolder(iproj, szFull, fRecursive);
    bool fOk = true;
    // Stops at the first file that cannot be removed; those already taken out stay out.
    for (auto it = rns.rbegin(); it != rns.rend() && fOk; ++it) {
        char szPath[256];
        if (GetProjFilePathOfRec(iproj, *it, szPath))
            fOk = FRemoveProjectFile(iproj, szPath, true, false);
    }
    // The panels are told once, after all the files, and not for each of them.
    RefreshProjectPanels(iproj);
    FSetCurDir(szWas);
    return fOk;
}

int SyncCurrentDocument()
{
    if (!pdocCurrent)
        return 1;
    FUpdateDocProjectData(pdocCurrent->iproj, pdocCurrent);
    return 0;
}

// Tells whether files can be added or removed by hand. With a read-only master file list the user
// can go to the settings, and the answer is then yes only if the list was switched off there.
bool FProjFilesEditable(int32_t iproj)
{
    if (!FProjUsesMasterList(iproj))
        return true;
    char szList[256];
    GetProjMasterFileListPath(iproj, szList);
    // A list that does not exist yet is no obstacle either.
    if (szList[0] && (FWritableFile(szList) || !FFileExists(szList)))
        return true;
    if (!FAlertYesNoDefNo("A read-only Master File List is being used to determine the files in the project. Files "
                          "cannot be added or removed manually.\n\nDo you want to edit the Project Settings to change "
                          "the Master File List setting?"))
        return false;
    if (RunProjectSettings() != 0)
        return false;
    return !FProjUsesMasterList(iproj);
}

// ---- Synchronize Files ----

namespace {

const DlgItem rgitSync[] = {
    {0, 69, 1, 15, "Start", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 69, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {4, 69, 1, 15, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 2, 3, 60,
     "This synchronizes the project database with your sources files. This normally happens automatically in the "
     "background, but you may want to do this now if a lot of files have changed and you want to update symbol "
     "information now.",
     ditLabel, 0, 0, 0, 0},
    {4, 2, 1, 60, "Database Updates", ditSeparator, 0, 0, 0, 0},
    {5, 3, 1, 40, "Force all files to be re-parsed", ditCheck, 0, keySyncForce, 0, 0},
    {6, 3, 1, 40, "Synchronize the current source file only", ditCheck, 0, keySyncCurrentOnly, 0, 0},
    {8, 2, 1, 60, "Adding and Removing Files", ditSeparator, 0, 0, 0, 0},
    {9, 3, 1, 40, "Add new files automatically", ditCheck, 0, keySyncAddNew, 0, 0},
    {10, 3, 1, 40, "Remove missing files from project", ditCheck, 0, keySyncRemoveOld, 0, 0},
    {9, 3, 2, 59,
     "A Master File List is being used to determine the files in the project. To change it, select Project > "
     "Project Settings.",
     ditLabel, 0, keySyncMasterNote, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// The two boxes for adding and removing files share their rows with the note about the master
// list, so just one of the two sets is shown.
int32_t SyncDlgProc(DlgRunState* prs, int msg, int, intptr_t, intptr_t)
{
    if (msg != dlgmInit)
        return 0;
    // Without a current document there is no current file to synchronize.
    DlgEnableItem(prs, keySyncCurrentOnly, pdocCurrent != nullptr);
    bool fMaster = FProjUsesMasterList(iprojCurrent);
    DlgShowItemRange(prs, keySyncAddNew, keySyncRemoveOld, !fMaster);
    DlgShowItemRange(prs, keySyncMasterNote, keySyncMasterNote, fMaster);
    return 0;
}
const DlgTable dtSync = {0, 0, 12, 86, "Synchronize Files", SyncDlgProc, 0, 323, rgitSync};

// The common way out once a project is known, after Cancel too: writes pending project data and
// starts the wait for the next background run again.
int EndSync(int r)
{
    FFlushProjectFiles();
    RestartSyncTimer();
    return r;
}

}  // namespace

// Synchronizes the project with the disk. The Sync Now command leaves out the dialog and runs with
// the stored options, without forcing a new parse.
int CmdSynchronizeFiles(int icmd)
{
    int32_t iproj = iprojCurrent;
    if (iproj < 0)
        return 1;
    ProjectSyncOptions& opts = ProjSyncOpts();
    bool fForce = false;
    if (icmd != icmdSyncNow) {
        // In the order of the check boxes: force, current file only, add new, remove missing.
        intptr_t values[] = {0, 0, opts.AddNewFiles ? 1 : 0, opts.RemoveOldFiles ? 1 : 0};
        if (DlgRun(&dtSync, sizeof dtSync, values) != dlgKeyOk)
            return EndSync(0);
        int32_t addNew = values[2] ? 1 : 0, removeOld = values[3] ? 1 : 0;
        // The choices become the stored options and hold for later runs too, but the configuration
        // is marked only when one of them changed.
        if (addNew != opts.AddNewFiles || removeOld != opts.RemoveOldFiles) {
            opts.AddNewFiles = addNew;
            opts.RemoveOldFiles = removeOld;
            SetConfigDirty();
        }
        // "Current file only" takes precedence: the force box has no effect with it.
        if (values[1])
            return EndSync(SyncCurrentDocument());
        fForce = values[0] != 0;
    }
    bool fOk = FSyncProject(iproj, true, fForce, true, opts.AddNewFiles != 0, false);
    return EndSync(fOk ? 0 : 2);
}

// ---- Export, the master file list, lists of files ----

int CmdExportProjectFileList()
{
    int32_t iproj = iprojCurrent;
    if (iproj < 0)
        return 2;
    char szPath[256] = "";
    // A project with a master list suggests that file as the target of the export.
    if (FProjUsesMasterList(iproj))
        GetProjMasterFileListPath(iproj, szPath);
    if (!FChooseSaveFile("Export Project File List", "Text Files (*.txt)\0*.txt\0", "txt", szPath, nullptr))
        return 2;
    if (FExportFileList(iproj, "*", szPath))
        return 0;
    ErcAlertPending();
    return 2;
}

// Opens the master file list in a window. When the project has none, the user can set one up
// first.
int CmdOpenMasterFileList()
{
    int32_t iproj = iprojCurrent;
    if (iproj < 0)
        return 2;
    if (!FProjUsesMasterList(iproj)) {
        if (!FAlertYesNo("The current project does not use a Master File List.\n\nDo you want to edit the Project "
                         "Settings to change the Master File List setting?"))
            return 2;
        if (RunProjectSettings() != 0)
            return 0;
        // Read again, since the current project can be another one after the settings dialog.
        iproj = iprojCurrent;
        if (iproj < 0 || !FProjUsesMasterList(iproj))
            return 2;
    }
    char szList[256];
    GetProjMasterFileListPath(iproj, szList);
    return szList[0] ? OpenFileInWindow(szList) : 2;
}

int CmdAddFileList()
{
    int32_t iproj = iprojCurrent;
    if (iproj < 0)
        return 1;
    if (!FProjFilesEditable(iproj))
        return 2;
    char szPath[256] = "";
    if (!FChooseOpenFile("Add Project Files From List", nullptr, nullptr, szPath))
        return 2;
    // A .PR file is imported as an old project, anything else is read as a list of file names.
    bool fOk = FHasExt(szPath, ".PR") ? FImportOldProject(szPath, iproj) : FAddFilesFromList(iproj, szPath, false);
    if (!fOk)
        ErcAlertPending();
    // Written after a failure as well, because some of the files can have been added before it.
    FFlushProjectFiles();
    return fOk ? 0 : 1;
}

// ---- Add and Remove Project Files ----

namespace {

bool fArpKnownOnly = true;   // "Show only known file types", kept between runs

// The state of one run of the Add and Remove dialog, which its procedure and filter reach through
// parpRunning.
struct ArpState {
    FselState* pfs = nullptr;
    Hlif hlif = nullptr;           // the project's files, index order
    int32_t iproj = -1;
    // The command being carried out, 0 for none. The idle handler does not write the project to
    // disk in the meantime.
    int keyRunning = 0;
    bool fProgress = false;
    bool fIncludeTop = true;
    // The count pass fills cFiles, the add pass counts cRunning up towards it.
    int32_t cFiles = 0, cRunning = 0;
    char szWildcard[256] = "";
    char szFirstAdded[256] = "";
    // Above 0 while another command runs from within the dialog; the project list then reports no
    // rows.
    int cNested = 0;
    RECT rcClient0 = {};            // the layout the table gave, for resizing
    std::vector<std::pair<int, RECT>> rects0;
};
ArpState* parpRunning;

const DlgItem rgitArp[] = {
    {1, 78, 1, 16, "Close", ditButton, difDefault | difEnds, dlgKeyOk, 0, 0},
    {4, 78, 1, 16, "Add", ditButton, 0, keyArpAdd, 0, 0},
    {6, 78, 1, 16, "Add All", ditButton, 0, keyArpAddAll, 0, 0},
    {8, 78, 1, 16, "Add Tree", ditButton, 0, keyArpAddTree, 0, 0},
    {10, 78, 1, 16, "Remove Tree", ditButton, 0, keyArpRemoveTree, 0, 0},
    {24, 78, 1, 16, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {12, 77, 4, 17, "Show only known file types", ditCheck, 0, keyArpKnownOnly, 0, 0},
    {16, 78, 1, 16, "Remove File", ditButton, 0, keyArpRemoveFile, 0, 0},
    {18, 78, 1, 16, "Remove All", ditButton, 0, keyArpRemoveAll, 0, 0},
    {20, 78, 1, 16, "Remove Special...", ditButton, 0, keyArpRemoveSpecial, 0, 0},
    {22, 78, 1, 16, "Add from list...", ditButton, 0, keyArpAddFromList, 0, 0},
    {0, 2, 1, 10, "File Name:", ditLabel, 0, 0, 0, 0},
    {1, 2, 1, 74, "", ditEdit, 0, keyArpName, 0, 256},
    {250, 2, 1, 74, "", ditLabel, 0, keyArpDirLabel, 0, 0},
    {350, 2, 10, 37, nullptr, ditList, difSetByProgram, keyArpDirs, 0, 0},
    {350, 40, 10, 36, nullptr, ditList, difSetByProgram, keyArpFiles, 0, 0},
    {14, 2, 1, 74, "Project Files:", ditLabel, 0, keyArpProjLabel, 0, 0},
    {15, 2, 11, 74, nullptr, ditList, difSetByProgram, keyArpProjList, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

const DlgItem rgitAddToProject[] = {
    {0, 45, 1, 15, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 45, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 2, 1, 40, "&Include top level sub-directories", ditCheck, 0, keyAtpIncludeTop, 0, 0},
    {1, 2, 1, 40, "&Recursively add lower sub-directories", ditCheck, 0, keyAtpRecursive, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtAddToProject = {0, 0, 4, 62, "Add to Project", nullptr, 0, 0, rgitAddToProject};

// The file list's filter: folders always; files of a known type (when asked), not side files,
// not yet in the project.
int ArpFilter(const char* szDir, const char* szName, FselEntry* pentry)
{
    // Gives 1 to show an entry and 0 to hide it. Without a running dialog nothing is hidden.
    ArpState* ps = parpRunning;
    if (!ps || (pentry->attrs & fseDirectory))
        return 1;
    if (FSideFileName(szName) || (fArpKnownOnly && DocTypeOfFile(szName) == 0))
        return 0;
    char szPath[256];
    MakePath(szDir, szName, szPath);
    int32_t pos;
    // Files already in the project are hidden, so the list has to be refreshed after each add or
    // remove.
    return !(szPath[0] && FFindFilePos(ps->iproj, szPath, &pos));
}

void ArpNotify(FselState* pfs, int code)
{
    // Choosing in the folder tree or the file list leaves the project list.
    if (code == fselnSelection || code == fselnDir)
        if (ArpState* ps = parpRunning; ps && ps->pfs == pfs && pfs->prs)
            LbClearSelection(HwndDlgItem(pfs->prs, keyArpProjList));
}

void SetArpLabel(DlgRunState* prs, ArpState* ps)
{
    ProjRec* pproj = PprojIfOpen(ps->iproj);
    int32_t c = pproj ? pproj->cFiles : 0;
    if (FProjUsesMasterList(ps->iproj))
        DlgSetItemTextF(prs, keyArpProjLabel, "Project Files: (%d)  Note: using Master File List", (int)c);
    else
        DlgSetItemTextF(prs, keyArpProjLabel, "Project Files: (%d)", (int)c);
}

// The project list made again; row -1 none, -2 the current row kept, else that row selected.
void RebuildArpList(DlgRunState* prs, ArpState* ps, int row)
{
    HWND hwnd = HwndDlgItem(prs, keyArpProjList);
    // The current row must be read before the list is loaded again.
    if (row == -2)
        row = LbCurSel(hwnd);
    // The rows are a snapshot of the project. Once it is replaced, older row numbers no longer
    // hold.
    FreeLif(ps->hlif);
    ps->hlif = HlifProjectFileList("", ps->iproj, false, false, nullptr);
    int c = CLif(ps->hlif);
    // Keeps the selection inside a shorter list: row 9 with 8 files left becomes row 7, and an
    // empty list gives -1, which clears the selection.
    if (row >= c)
        row = c - 1;
    LbReload(hwnd);
    if (row >= 0)
        LbSelectRow(hwnd, row);
    else
        LbClearSelection(hwnd);
    SetArpLabel(prs, ps);
}

// The row of a path in the project list, or -1 when the path cannot be made full.
int ArpRowOfPath(ArpState* ps, const char* szPath)
{
    char szFull[256];
    MakeFullPath(szPath, szFull);
    return szFull[0] ? RowOfFileListName(ps->hlif, szFull) : -1;
}

void UpdateArpButtons(DlgRunState* prs, ArpState* ps)
{
    HWND hwndProj = HwndDlgItem(prs, keyArpProjList);
    char szPath[256];
    // Keeps the project list in step with the name box: a file of the project has its row
    // selected, and a name without a file clears the selection. An existing file outside the
    // project leaves it alone.
    if (FFselGetPath(ps->pfs, szPath) && !FDirExists(szPath)) {
        int row = FFileExists(szPath) ? ArpRowOfPath(ps, szPath) : -1;
        if (row >= 0)
            LbSelectRow(hwndProj, row);
        else if (!FFileExists(szPath))
            LbClearSelection(hwndProj);
    }
    // A selected project row turns the add buttons and Remove Tree off, so Remove File and the
    // buttons for the upper lists are not available together.
    bool fProjRow = CLbSelected(hwndProj) > 0;
    bool fDirs = FselCountSelectedDirs(ps->pfs) > 0;
    ProjRec* pproj = PprojIfOpen(ps->iproj);
    DlgEnableItem(prs, keyArpAddAll, !fProjRow && ps->pfs->stlFiles && ps->pfs->stlFiles->count > 0);
    DlgEnableItem(prs, keyArpAddTree, !fProjRow && fDirs);
    DlgEnableItem(prs, keyArpRemoveTree, !fProjRow && fDirs);
    DlgEnableItem(prs, keyArpRemoveFile, fProjRow);
    DlgEnableItem(prs, keyArpRemoveAll, pproj && pproj->cFiles > 0);
}

// The files of the current folder that a count or an add takes: the wildcard's (all without one
// when known types are not required) and, with known types, through the scan filter.
HeapBlock* HstbArpFolderFiles(ArpState* ps)
{
    // Null leaves the choice to the scan filter; "*" takes all files when unknown types are
    // allowed.
    const char* szSpec = ps->szWildcard[0] ? ps->szWildcard : fArpKnownOnly ? nullptr : "*";
    // The filter has no parameter for the project, so the target is set around the listing and
    // cleared straight afterwards.
    if (fArpKnownOnly)
        SetProjScanTarget(ps->iproj, false);
    HeapBlock* hstb = HstbFileListUncached(szSpec, -1, fArpKnownOnly ? FProjScanFilter : nullptr, false);
    if (fArpKnownOnly)
        SetProjScanTarget(-1, false);
    return hstb;
}

// What one pass over the selection carries along. The count and the add each get their own, so
// each starts with no folder seen.
struct ArpPass {
    ArpState* ps;
    bool fTree;        // Add Tree: every folder of each selected tree
    bool fCount;       // the count pass, else the add pass
    bool fStopped = false;
    bool fFailed = false;
    std::vector<std::string> seen = {};   // folders met in this pass
};

// Called for each selected entry, once per pass. 1 goes on with the next and 0 ends the pass, with
// fStopped or fFailed telling why.
int ArpEach(FselState*, const char* szPath, void* pv)
{
    ArpPass* pp = (ArpPass*)pv;
    ArpState* ps = pp->ps;
    char szName[256];
    SplitPath(szPath, nullptr, szName);
    if (!FDirExists(szPath)) {
        if (pp->fCount) {
            ++ps->cFiles;
            // FProgressUpdate reports the user's Cancel, which also ends the count.
            return !(pp->fStopped = FProgressUpdate(0));
        }
        if (ps->fProgress && (pp->fStopped = FProgressUpdate(ps->cRunning)))
            return 0;
        ++ps->cRunning;
        if (!FAddFileToProj(ps->iproj, szPath)) {
            pp->fFailed = true;
            return 0;
        }
        // Only the first file is remembered; ArpAdd selects its row at the end.
        if (!ps->szFirstAdded[0])
            MakeFullPath(szPath, ps->szFirstAdded);
        return 1;
    }
    // A plain Add ignores selected folders unless the user chose to include them; Add Tree always
    // enters them.
    if (FDotOrDotDot(szName) || (!pp->fTree && !ps->fIncludeTop))
        return 1;
    bool fGoOn = FWalkFolderTree(szPath, pp->fTree, &pp->seen, [&](const char*) {
        if (pp->fCount) {
            if ((pp->fStopped = FProgressUpdate(0)))
                return false;
            HeapBlock* hstb = HstbArpFolderFiles(ps);
            ps->cFiles += hstb ? CStb(hstb) : 0;
            FreeFileList(hstb);
            return true;
        }
        // Tells the progress display how many files went before, since the call below handles a
        // whole folder.
        SetProgressBase(ps->cRunning);
        bool fOk = FAddMatchingFilesInCurDir(ps->iproj, &ps->cRunning, fArpKnownOnly, ps->szWildcard, false);
        if (!fOk)
            pp->fStopped = true;
        return fOk;
    });
    SetProgressBase(0);
    return fGoOn ? 1 : 0;
}

// Works in two passes over the same selection: the first counts, so that the user can confirm and
// the progress has a total, and the second adds. Nothing is changed before the second pass.
void ArpAdd(DlgRunState* prs, ArpState* ps, int key)
{
    if (key == keyArpAdd && FFselOnOK(ps->pfs))
        return;   // the lists went to the typed folder or pattern
    // Add All is a plain Add with everything selected.
    if (key == keyArpAddAll)
        LbSelectAll(ps->pfs->desc.hwndFiles);
    int cDirs = FselCountSelectedDirs(ps->pfs);
    bool fTree = key == keyArpAddTree;
    ps->fIncludeTop = true;
    // For folders picked with a plain Add the user decides how deep to go. The recursive box
    // counts only along with the first one.
    if (!fTree && cDirs > 0) {
        intptr_t values[] = {1, 0};
        if (DlgRun(&dtAddToProject, sizeof dtAddToProject, values) != dlgKeyOk)
            return;
        ps->fIncludeTop = values[0] != 0;
        if (values[0] && values[1])
            fTree = true;
    }
    // With no folder selected, Add Tree must not work on single files that happen to be selected.
    if (fTree && cDirs == 0)
        LbClearSelection(ps->pfs->desc.hwndFiles);
    FselGetPattern(ps->pfs, ps->szWildcard);
    ps->cFiles = ps->cRunning = 0;
    ps->szFirstAdded[0] = 0;
    bool fSearching = fTree || cDirs > 0;
    if (fSearching)
        BeginProgressCancel(0, 0, "Searching sub-directories for files to add to the project...");
    ArpPass count{ps, fTree, true};
    FFselForEachSelected(ps->pfs, ArpEach, &count);
    if (fSearching)
        EndProgress();
    if (count.fStopped)
        return;
    if (ps->cFiles == 0) {
        AlertInfo("No files found.");
        return;
    }
    // Files picked one by one are added without a question; it is asked only when folders make the
    // number hard to foresee.
    if (cDirs > 0 && !FAlertOkCancel("%d files will be added to the project.\n\nOK to continue?", (int)ps->cFiles))
        return;
    ps->fProgress = ps->cFiles > cFilesQuiet;
    if (ps->fProgress)
        BeginProgressCancel(0, ps->cFiles, "Adding Files...");
    ArpPass add{ps, fTree, false};
    FFselForEachSelected(ps->pfs, ArpEach, &add);
    if (ps->fProgress)
        EndProgress();
    ps->fProgress = false;
    // The list is made again first, because the new file has a row only in the new snapshot.
    RebuildArpList(prs, ps, -1);
    if (ps->szFirstAdded[0]) {
        int row = ArpRowOfPath(ps, ps->szFirstAdded);
        if (row >= 0)
            LbSelectRow(HwndDlgItem(prs, keyArpProjList), row);
    }
    // Takes the files just added out of the upper list.
    FFselRefresh(ps->pfs);
}

void ArpRemoveFiles(DlgRunState* prs, ArpState* ps)
{
    HWND hwnd = HwndDlgItem(prs, keyArpProjList);
    Plex* ppl = HplexLbSelection(hwnd);
    if (!ppl)
        return;
    // The paths are copied out before the first removal, so the loop does not depend on rows that
    // may shift.
    std::vector<std::string> paths;
    for (int i = 0; i < ppl->count; ++i) {
        int row = *(int32_t*)PInPl(ppl, i);
        if (row >= 0 && row < CLif(ps->hlif))
            paths.emplace_back(SzOfLifRow(ps->hlif, row));
    }
    FreeHpl(ppl);
    if (paths.size() > (size_t)cFilesQuiet &&
        !FAlertOkCancel("OK to remove all %d files from the project?", (int)paths.size()))
        return;
    for (const std::string& path : paths)
        FRemoveProjectFile(ps->iproj, path.c_str(), true, false);
    // Keeps the row, so the selection moves to the file that followed the removed one.
    RebuildArpList(prs, ps, -2);
}

void ArpRemoveAll(DlgRunState* prs, ArpState* ps)
{
    ::MessageBeep(MB_ICONEXCLAMATION);
    if (!FAlertOkCancel("OK to remove ALL files from the project?"))
        return;
    // Documents bound to the records that go would name records other files take next.
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (pdoc->iproj == ps->iproj)
            DocSetProjFile(pdoc, -1, -1);
    // Empties the project's data in one go and does not remove the files one at a time.
    if (!FResetProjData(ps->iproj))
        ErcAlertPending();
    NoteProjFileListChanged(ps->iproj);
    RebuildArpList(prs, ps, -1);
}

struct RemoveTreePass {
    ArpState* ps;
    std::vector<std::string> paths = {};
    bool fStopped = false;
};

// Collects the project's files below one selected folder. It asks the project and not the disk, so
// files already deleted from the disk are found too.
int RemoveTreeEach(FselState*, const char* szPath, void* pv)
{
    RemoveTreePass* pp = (RemoveTreePass*)pv;
    if (!FDirExists(szPath))
        return 1;
    char szFull[256];
    MakeFullPath(szPath, szFull);
    if ((pp->fStopped = FProgressUpdate(0)))
        return 0;
    for (int32_t rn : ProjFilesInFolder(pp->ps->iproj, szFull, true)) {
        char sz[256];
        // Selected folders can lie within one another, so a path is taken only once.
        if (GetProjFilePathOfRec(pp->ps->iproj, rn, sz) &&
            std::find(pp->paths.begin(), pp->paths.end(), sz) == pp->paths.end())
            pp->paths.emplace_back(sz);
    }
    return 1;
}

// Collects the paths of all selected trees, asks with the number, then removes them one by one.
void ArpRemoveTree(DlgRunState* prs, ArpState* ps)
{
    if (FselCountSelectedDirs(ps->pfs) == 0)
        LbClearSelection(ps->pfs->desc.hwndFiles);
    RemoveTreePass pass{ps};
    BeginProgressCancel(0, 0, "Counting files to be removed in the selected directories...");
    FFselForEachSelected(ps->pfs, RemoveTreeEach, &pass);
    EndProgress();
    if (pass.fStopped)
        return;
    int c = (int)pass.paths.size();
    if (c == 0) {
        AlertInfo("The selected directory trees did not contain any project files.");
        return;
    }
    if (!FAlertYesNoDefNo("Are you sure you want to remove %d files in the selected directory trees?", c))
        return;
    BeginProgressCancel(0, c, "Removing Files...");
    for (int i = 0; i < c; ++i) {
        char szShort[256];
        ShortDisplayName(pass.paths[i].c_str(), szShort);
        ProgressText("Removing %s...", szShort);
        // Cancel stops between two files; what has been removed by then stays removed.
        if (FProgressUpdate(i))
            break;
        FRemoveProjectFile(ps->iproj, pass.paths[i].c_str(), true, false);
    }
    ProgressText("Refreshing file lists...");
    EndProgress();
    RebuildArpList(prs, ps, -1);
    FFselRefresh(ps->pfs);
}

// Runs one of the other file commands from inside this dialog and brings the lists up to date
// afterwards.
void ArpNested(DlgRunState* prs, ArpState* ps, int icmd)
{
    // Raised before the reload, so the list is empty while the other command changes the project
    // under the old snapshot.
    ++ps->cNested;
    LbReload(HwndDlgItem(prs, keyArpProjList));
    if (icmd == icmdAddFileList)
        CmdAddFileList();
    else
        CmdRemoveFile();
    --ps->cNested;
    // The Remove dialog can queue the Add command through its "Add..." button. That is dropped
    // here, as this dialog is still open.
    if (icmd == icmdRemoveFile)
        DropPendingCmds();
    RebuildArpList(prs, ps, -1);
    FFselRefresh(ps->pfs);
}

// Records where the items lie at the start. LayoutArp works from these rectangles each time, so
// repeated resizing adds up no rounding errors.
void CaptureArpLayout(DlgRunState* prs, ArpState* ps)
{
    DlgGetClientRect(prs, &ps->rcClient0);
    for (const DlgItem& it : rgitArp) {
        if (it.type == ditEnd)
            break;
        if (!it.key || it.key == dlgKeyOk || HwndDlgItem(prs, it.key)) {
            RECT rc;
            // Items without a key cannot be addressed later, so they are not recorded and keep
            // their place.
            if (it.key) {
                DlgGetItemRect(prs, it.key, &rc);
                ps->rects0.emplace_back(it.key, rc);
            }
        }
    }
}

void LayoutArp(DlgRunState* prs, ArpState* ps)
{
    RECT rc;
    DlgGetClientRect(prs, &rc);
    int dx = (rc.right - rc.left) - (ps->rcClient0.right - ps->rcClient0.left);
    int dy = (rc.bottom - rc.top) - (ps->rcClient0.bottom - ps->rcClient0.top);
    // The size message sent while the dialog starts arrives before the layout is captured and must
    // move nothing.
    if (ps->rects0.empty())
        return;
    // Shares the extra height between the upper lists and the project list: 15 pixels give 7 above
    // and 8 below, so an odd pixel is not lost.
    int dyUpper = dy / 2, dyLower = dy - dyUpper;
    for (auto [key, r] : ps->rects0) {
        switch (key) {
        case keyArpName:
        case keyArpDirLabel:
            r.right += dx;
            break;
        case keyArpDirs:
            // The folder list grows by half the extra width and the file list starts that much
            // further right, which keeps the gap between them.
            r.right += dx / 2;
            r.bottom += dyUpper;
            break;
        case keyArpFiles:
            r.left += dx / 2;
            r.right += dx;
            r.bottom += dyUpper;
            break;
        case keyArpProjLabel:
            OffsetRect(&r, 0, dyUpper);
            r.right += dx;
            break;
        case keyArpProjList:
            r.top += dyUpper;
            // The top moves by the upper share and the bottom by the whole, so the list itself
            // grows by the lower share.
            r.bottom += dyUpper + dyLower;
            r.right += dx;
            break;
        default:   // the buttons and the check box keep to the right edge
            OffsetRect(&r, dx, 0);
            break;
        }
        DlgSetItemRect(prs, key, &r);
    }
    FselMeasureLabel(ps->pfs);
    FselUpdateLabel(ps->pfs);
}

// Sets up the file selector at the start, offers it each later message first and handles what it
// leaves.
int32_t ArpProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    ArpState* ps = parpRunning;
    if (!ps)
        return 0;
    if (msg == dlgmInit) {
        DlgSetItemValue(prs, keyArpKnownOnly, fArpKnownOnly ? 1 : 0);
        FselDesc desc;
        FselDescInit(&desc);
        desc.keyEdit = keyArpName;
        desc.keyLabel = keyArpDirLabel;
        desc.keyFiles = keyArpFiles;
        desc.keyDirs = keyArpDirs;
        desc.pfnFilter = ArpFilter;
        desc.pfnNotify = ArpNotify;
        ps->pfs = FselCreate(&desc, prs);
        if (!ps->pfs) {
            // Without the file selector the dialog cannot work, so it ends as cancelled.
            DlgEndWith(prs, dlgKeyCancel);
            return 0;
        }
        char szCur[256];
        GetCurDir(szCur);
        FselStart(ps->pfs, szCur);
        ::SendMessageW(prs->hwnd, WM_SIZE, 0, 0);
        CaptureArpLayout(prs, ps);
        LbReload(HwndDlgItem(prs, keyArpProjList));
        // Starts with the current document, provided it has a file: a file not yet in the project
        // is put in the name box, ready to add, and one of the project has its row selected.
        if (pdocCurrent && pdocCurrent->fnBacking != fnNil) {
            char szPath[256];
            GetDocPath(pdocCurrent, szPath);
            int row = ArpRowOfPath(ps, szPath);
            if (row < 0) {
                DlgSetItemText(prs, keyArpName, szPath);
            } else {
                LbSelectRow(HwndDlgItem(prs, keyArpProjList), row);
                LbClearSelection(ps->pfs->desc.hwndFiles);
            }
        }
        SetArpLabel(prs, ps);
        UpdateArpButtons(prs, ps);
        return 0;
    }
    int32_t r = 0;
    if (FFselDialogHook(ps->pfs, prs, msg, key, p1, p2, &r)) {
        // A command that the selector dealt with can still have changed the selection, so the
        // buttons are set again.
        if (msg == dlgmCommand)
            UpdateArpButtons(prs, ps);
        return r;
    }
    switch (msg) {
    case dlgmRowCount:
        return key == keyArpProjList && !ps->cNested ? CLif(ps->hlif) : 0;
    case dlgmRowText:
        if (key == keyArpProjList && !ps->cNested && p2 >= 0 && p2 < CLif(ps->hlif)) {
            char sz[256];
            CopyCut(sz, SzOfLifRow(ps->hlif, (int)p2));
            PrettyCasePath(sz);
            StCutFromSz(sz, (unsigned char*)p1);
        }
        return 0;
    case dlgmIdle:
        // Changes are written at idle time, but not while a command is still working on them.
        if (!ps->keyRunning)
            FFlushProject(ps->iproj);
        return 0;
    case dlgmSize:
        LayoutArp(prs, ps);
        return 0;
    case dlgmCommand:
        break;
    default:
        return 0;
    }
    ps->keyRunning = key;
    switch (key) {
    case keyArpAdd:
    case keyArpAddAll:
    case keyArpAddTree:
        ArpAdd(prs, ps, key);
        break;
    case keyArpRemoveFile: ArpRemoveFiles(prs, ps); break;
    case keyArpRemoveAll: ArpRemoveAll(prs, ps); break;
    case keyArpRemoveTree: ArpRemoveTree(prs, ps); break;
    case keyArpProjList:
        // The other half of ArpNotify: a selection in the project list clears the name box and the
        // upper list.
        if (CLbSelected(HwndDlgItem(prs, keyArpProjList)) > 0) {
            DlgSetItemText(prs, keyArpName, "");
            LbClearSelection(ps->pfs->desc.hwndFiles);
        }
        break;
    case keyArpKnownOnly:
        fArpKnownOnly = DlgGetItemValue(prs, keyArpKnownOnly) != 0;
        FFselRefresh(ps->pfs);
        break;
    case keyArpAddFromList: ArpNested(prs, ps, icmdAddFileList); break;
    case keyArpRemoveSpecial: ArpNested(prs, ps, icmdRemoveFile); break;
    }
    ps->keyRunning = 0;
    if (key != dlgKeyCancel)
        UpdateArpButtons(prs, ps);
    return 0;
}

const DlgTable dtArp = {0, 0, 27, 96, "Add and Remove Project Files", ArpProc, dlgfRowFirst | dlgfSizing, 326, rgitArp};

}  // namespace

// Runs the dialog for the current project and afterwards matches the open documents with the
// changed file list.
int CmdAddRemoveProjectFiles()
{
    int32_t iproj = iprojCurrent;
    if (iproj < 0)
        return 1;
    if (!FProjFilesEditable(iproj))
        return 2;
    ArpState state;
    state.iproj = iproj;
    SetCurDirToProjSource(iproj);
    // The list must exist before the dialog starts, as its first reload already asks for rows.
    if (!(state.hlif = HlifProjectFileList("", iproj, false, false, nullptr)))
        return 2;
    ArpState* psOuter = parpRunning;
    parpRunning = &state;
    DlgRun(&dtArp, 0, nullptr);
    parpRunning = psOuter;
    // Both are freed after the dialog has ended, since its procedure uses them to the last.
    FselFree(state.pfs);
    FreeLif(state.hlif);
    FFlushProjectFiles();
    if (iprojCurrent >= 0)
        ReassociateDocsWithProjects(iprojCurrent);
    RefreshProjectPanels(iproj);
    return 0;
}

// ---- Project Report ----

namespace {

bool fReportObjSize = true, fReportNormalize = true;   // report options that are not saved
// Test seam: the symbol listing of the report runs out of memory at this file (-1 never).
int iReportOutOfMemoryAt = -1;

const DlgItem rgitReport[] = {
    {0, 48, 1, 15, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 48, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {4, 48, 1, 15, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 2, 5, 45, "Files", ditGroupBox, 0, 0, 0, 0},
    {1, 3, 1, 17, "Size", ditCheck, 0, 30, 0, 0},
    {2, 3, 1, 17, "OBJ Size", ditCheck, 0, 31, 0, 0},
    {3, 3, 1, 17, "Line Count", ditCheck, 0, 32, 0, 0},
    {1, 21, 1, 24, "Modification Date", ditCheck, 0, 33, 0, 0},
    {2, 21, 1, 24, "Normalize File Names", ditCheck, 0, 34, 0, 0},
    {5, 2, 10, 45, "Symbols", ditGroupBox, 0, 0, 0, 0},
    {6, 3, 1, 20, "Include Symbols", ditCheck, 0, 35, 0, 0},
    {7, 3, 1, 20, "Line Numbers", ditCheck, 0, 36, 0, 0},
    {8, 3, 1, 20, "Parameters", ditCheck, 0, 37, 0, 0},
    {10, 3, 4, 18, "Sort by", ditGroupBox, 0, 0, 0, 0},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, 38, 0, 0},
    {11, 4, 1, 16, "Occurrence", ditRadio, 0, 39, 0, 0},
    {12, 4, 1, 16, "Name", ditRadio, 0, 40, 0, 0},
    {6, 27, 1, 15, "Symbol Types...", ditButton, 0, keyReportSymbolTypes, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// CmdProjectReport loads it from the options and writes it back only after OK, so Cancel discards
// the edited mask.
Ttm ttmReportEdit;   // the mask while the dialog runs

int32_t ReportDlgProc(DlgRunState*, int msg, int key, intptr_t, intptr_t)
{
    if (msg == dlgmCommand && key == keyReportSymbolTypes) {
        // The filter dialog gets a copy, so cancelling it leaves the mask as it was.
        Ttm ttm = ttmReportEdit;
        if (TtmFilterDlg(&ttm) == 0) {
            ttmReportEdit = ttm;
            SetConfigDirty();
        }
    }
    return 0;
}
const DlgTable dtReport = {0, 0, 16, 65, "Project Report", ReportDlgProc, 0, 322, rgitReport};

// Ignores leading underscores and case: "_init" sorts as "INIT".
std::string SymbolSortKey(const char* sz)
{
    while (*sz == '_')
        ++sz;
    std::string s = sz;
    for (char& ch : s)
        ch = (char)toupper((unsigned char)ch);
    return s;
}

struct ReportRun {
    int32_t iproj;
    Doc* pdoc;
    Ttm ttm = {};
    SymRecSource src = {};
    // Raised by Cancel, by a line that cannot be appended and by No to the memory question. The
    // report's loops look at it and end.
    bool fStopped = false;
    int iFile = 0;
    char szPath[256] = "";   // the file being listed
};

// Adds one line to the report. A failure is taken as lack of memory and stops the whole report.
bool FAppendReportLine(ReportRun* pr, const char* sz)
{
    if (FDocAppendLine(pr->pdoc, sz))
        return true;
    ErcRaiseLowMemory();
    pr->fStopped = true;
    return false;
}

// The symbols of a chain, members below their parents down to level 4.
void ReportSymbols(ReportRun* pr, int32_t rnFirst, int level)
{
    const ProjectReportOptions& opts = ProjReportOpts();
    // The records are copied, so the chain has been read completely before sorting and output
    // begin.
    struct Entry {
        std::string key;
        int32_t rn;
        SymRec rec;
    };
    std::vector<Entry> entries;
    int cGuard = 0;
    // The cap ends the loop when a damaged chain leads back into itself.
    for (int32_t rn = rnFirst; rn >= 0 && cGuard < 1000000; ++cGuard) {
        SymRec rec;
        if (!pr->src.pfnRead(pr->src.ctx, rn, &rec))
            break;
        if (FTtInTtm(pr->ttm, TtOfSymRec(&rec))) {
            char szName[80];
            memcpy(szName, rec.rgchName, rec.cchName);
            szName[rec.cchName] = 0;
            entries.push_back({SymbolSortKey(szName), rn, rec});
        }
        rn = rec.rnNext;
    }
    // Checked only at the top level, so the question comes at most once for a file.
    if (level == 1 && (pr->iFile == iReportOutOfMemoryAt || FErcLowMemory())) {
        if (!FAlertYesNo("Out of memory while processing %s.  Do you want to continue?", pr->szPath)) {
            pr->fStopped = true;
            return;
        }
        ErcClear();
        iReportOutOfMemoryAt = -1;
    }
    // Without sorting the symbols keep the order of their chain.
    if (opts.SortBySymbolName)
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    for (const Entry& e : entries) {
        if (pr->fStopped)
            return;
        int tt = TtOfSymRec(&e.rec);
        // Skipping a symbol here skips its members too, since they are listed from within this
        // loop.
        if (FTtInTtm(ttmPlaceholder, tt) || (e.rec.typeWord & 0x1000000))
            continue;
        char szText[256];
        memcpy(szText, e.rec.rgchName, e.rec.cchName);
        szText[e.rec.cchName] = 0;
        if (opts.ListParams && FTtInTtm(ttmFunctionOrProto, tt)) {
            TagLoc loc;
            // The signature replaces the bare name only when one is found, so a symbol whose text
            // cannot be read is still listed.
            char szSig[256];
            if (TagLocFromDbRecord(&loc, pr->iproj, e.rn, &e.rec, &pr->src) && FGetSymbolSignature(&loc, szSig, 256, false, false) &&
                szSig[0])
                CopyCut(szText, szSig);
            TagLocCloseDocIfIdle(&loc);
            ClearTagLoc(&loc);
        }
        // Each level is set in by four blanks more: level 3 starts with 8, before the 4 that every
        // entry has.
        std::string line(4 * (level - 1), ' ');
        char szItem[600];
        snprintf(szItem, sizeof szItem, "    %-83s (%s", szText, SzTagTypeName(tt));
        line += szItem;
        if (opts.ListSymbolLine) {
            // Turns the stored zero-based lines into a printed range that is never reversed: first
            // 9 and last 20 print as 10-20, first 9 and last 9 as 10-10.
            int lnEnd = std::max(e.rec.lnFirst, e.rec.lnLast - 1) + 1;
            snprintf(szItem, sizeof szItem, " at line %d-%d", (int)e.rec.lnFirst + 1, lnEnd);
            line += szItem;
        }
        line += ")";
        if (line.size() > 255)
            line.resize(255);
        if (!FAppendReportLine(pr, line.c_str()))
            return;
        // Members follow their parent directly, each chain filtered and sorted by itself.
        if (e.rec.rnFirstChild >= 0 && level < 4)
            ReportSymbols(pr, e.rec.rnFirstChild, level + 1);
    }
}

// Writes the report into an output document and shows it only when it is complete. After a stop
// the unfinished document is deleted and the result is false.
bool FMakeReport(int32_t iproj)
{
    // Offered first, so that the counts and symbols in the report match the files on disk; Cancel
    // ends the report.
    if (!FSyncPromptBeforeBrowse(-1))
        return false;
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return false;
    const ProjectReportOptions& opts = ProjReportOpts();
    char szBase[256], szName[300];
    GetProjBasePath(iproj, szBase);
    snprintf(szName, sizeof szName, "%s.rpt", szBase);
    Doc* pdoc = PdocGetOutputBuffer(szName, false, false);
    if (!pdoc)
        return false;
    // A new document's single empty line goes, so that the report starts on the first line.
    if (pdoc->cln == 1 && CchLineOfDoc(pdoc, 0) == 0)
        DocClear(pdoc);
    ReportRun run{iproj, pdoc};
    memcpy(run.ttm.rgw, opts.rgwTypes, sizeof run.ttm.rgw);
    // Without a source for the symbol records the report still lists the files; the loop checks
    // pfnRead before it asks for symbols.
    if (!FSymRecSourceOfProj(iproj, &run.src))
        run.src = {};
    char sz[1024];
    // From here on each way out must call FDocEndAppend.
    if (!FDocBeginAppend(pdoc))
        return false;
    snprintf(sz, sizeof sz, "Project Report for %s", szBase);
    FAppendReportLine(&run, sz);
    FAppendReportLine(&run, "");
    char szDataDir[256];
    GetProjDataDir(iproj, szDataDir);
    snprintf(sz, sizeof sz, "Project Data Directory: %s", szDataDir);
    FAppendReportLine(&run, sz);
    snprintf(sz, sizeof sz, "Project Source Directory: %s", pproj->settings.SourceDir);
    FAppendReportLine(&run, sz);
    ProjCounts c = GetProjCounts(iproj);
    snprintf(sz, sizeof sz, "Project contains %d symbol records, %d index entries, and %d files.", (int)c.cSyms,
             (int)c.cEntries, (int)c.cFiles);
    FAppendReportLine(&run, sz);
    FAppendReportLine(&run, "");
    FAppendReportLine(&run, "");
    std::string head;
    snprintf(sz, sizeof sz, "%-85s", "File");
    head = sz;
    // The comma expression formats into sz first and then appends sz, which keeps each optional
    // column on one line.
    if (opts.ListFileSize)
        head += (snprintf(sz, sizeof sz, "%9s", "Size"), sz);
    if (fReportObjSize)
        head += (snprintf(sz, sizeof sz, "    %5s", "Obj"), sz);
    if (opts.ListLineCount)
        head += (snprintf(sz, sizeof sz, "  %5s", "Lines"), sz);
    if (opts.ListFileDate)
        head += (snprintf(sz, sizeof sz, "%10s", "Date"), sz);
    FAppendReportLine(&run, head.c_str());
    FAppendReportLine(&run, std::string(78, '-').c_str());
    uint64_t cbTotal = 0, cLinesTotal = 0;
    BeginProgressCancel(0, pproj->cFiles, "Creating Project Report File...");
    StatusSuspend();
    // Signatures can need a file's document, so closing is deferred while symbols are listed.
    // EndDeferDocClose below has to match this under the same condition.
    if (opts.ListSymbols)
        BeginDeferDocClose();
    for (int32_t pos = 0; pos < pproj->cFiles && !run.fStopped; ++pos) {
        run.iFile = pos;
        if (FProgressUpdate(pos)) {
            run.fStopped = true;
            break;
        }
        int32_t rn = RnFileOfProjPos(iproj, pos);
        FileRec rec;
        // A record that cannot be read leaves out its line but is still counted in the total of
        // files.
        if (!FReadFileRec(iproj, rn, &rec))
            continue;
        char szPath[256];
        // The normalized form is the relative path in tidied case, the other one the path as it
        // stands in the record.
        if (fReportNormalize) {
            GetFileRecRelativePath(iproj, rn, szPath);
            PrettyCasePath(szPath);
        } else {
            GetFileRecStoredPath(&rec, szPath);
        }
        snprintf(sz, sizeof sz, "%-85s", szPath);
        std::string line = sz;
        char szFull[256];
        GetProjFileFullPath(iproj, &rec, szFull);
        if (opts.ListFileSize) {
            FileStamp stamp = {};
            // The size on disk is preferred; the recorded one serves when the file cannot be
            // found.
            uint32_t cb = FGetFileStamp(szFull, &stamp) ? (uint32_t)stamp.cb : rec.cb;
            cbTotal += cb;
            line += (snprintf(sz, sizeof sz, "  %7ld", (long)cb), sz);
        }
        if (fReportObjSize) {
            char szObj[256];
            // Looks for the object file beside the source, under the same name with .obj. A dash
            // stands for none.
            CopyCut(szObj, szFull);
            ReplaceExt(szObj, ".obj");
            FileStamp stamp = {};
            if (FFileExists(szObj) && FGetFileStamp(szObj, &stamp))
                line += (snprintf(sz, sizeof sz, "  %7ld", (long)stamp.cb), sz);
            else
                line += "        -";
        }
        if (opts.ListLineCount) {
            // A negative line count adds nothing to the total, though the line itself prints it as
            // recorded.
            cLinesTotal += (uint32_t)std::max(rec.cLines, 0);
            line += (snprintf(sz, sizeof sz, "  %5d", (int)rec.cLines), sz);
        }
        if (opts.ListFileDate) {
            char szDate[64] = "";
            // The record keeps the write time as one 64-bit number, which FILETIME takes as a low
            // and a high half.
            FILETIME ft = {(DWORD)rec.ftWrite, (DWORD)(rec.ftWrite >> 32)};
            FormatFileDate(&ft, szDate, sizeof szDate);
            line += (snprintf(sz, sizeof sz, "  %12s", szDate), sz);
        }
        // The failed append has raised fStopped, so the test after the loop disposes of the
        // report.
        if (!FAppendReportLine(&run, line.c_str()))
            break;
        if (opts.ListSymbols && run.src.pfnRead) {
            CopyCut(run.szPath, szFull);
            ReportSymbols(&run, rec.rnFirstSym, 1);
        }
    }
    if (opts.ListSymbols)
        EndDeferDocClose(true, false);
    StatusResume();
    EndProgress();
    if (run.fStopped) {
        FDocEndAppend(pdoc);
        DocCloseAndDeleteOutput(pdoc);
        return false;
    }
    FAppendReportLine(&run, "");
    snprintf(sz, sizeof sz, "Total Files: %12d", (int)pproj->cFiles);
    FAppendReportLine(&run, sz);
    if (opts.ListFileSize)
        FAppendReportLine(&run, (snprintf(sz, sizeof sz, "Total Bytes: %12lu", (unsigned long)cbTotal), sz));
    if (opts.ListLineCount)
        FAppendReportLine(&run, (snprintf(sz, sizeof sz, "Total Lines: %12lu", (unsigned long)cLinesTotal), sz));
    if (opts.ListSymbols)
        FAppendReportLine(&run, (snprintf(sz, sizeof sz, "Total Symbols:   %8d", (int)c.cSyms), sz));
    FAppendReportLine(&run, "");
    FAppendReportLine(&run, "");
    FDocEndAppend(pdoc);
    // Tested a second time, because appending the totals can fail as well.
    if (run.fStopped) {
        DocCloseAndDeleteOutput(pdoc);
        return false;
    }
    SwShowDoc(pdoc, 0);
    return true;
}

}  // namespace

void SetReportOutOfMemoryAtForTest(int iFile) { iReportOutOfMemoryAt = iFile; }

// Shows the options, stores them and makes the report. The object size and normalizing choices
// last only as long as the program runs.
int CmdProjectReport()
{
    int32_t iproj = iprojCurrent;
    if (iproj < 0)
        return 1;
    ProjectReportOptions& opts = ProjReportOpts();
    memcpy(ttmReportEdit.rgw, opts.rgwTypes, sizeof ttmReportEdit.rgw);
    // Follows the order of the check boxes and ends with the sort choice: 0 for occurrence, 1 for
    // name.
    intptr_t values[] = {opts.ListFileSize, fReportObjSize, opts.ListLineCount, opts.ListFileDate, fReportNormalize,
                         opts.ListSymbols, opts.ListSymbolLine, opts.ListParams, opts.SortBySymbolName ? 1 : 0};
    if (DlgRun(&dtReport, sizeof dtReport, values) != dlgKeyOk)
        return 2;
    opts.ListFileSize = values[0] != 0;
    fReportObjSize = values[1] != 0;
    opts.ListLineCount = values[2] != 0;
    opts.ListFileDate = values[3] != 0;
    fReportNormalize = values[4] != 0;
    opts.ListSymbols = values[5] != 0;
    opts.ListSymbolLine = values[6] != 0;
    opts.ListParams = values[7] != 0;
    opts.SortBySymbolName = values[8] == 1;
    memcpy(opts.rgwTypes, ttmReportEdit.rgw, sizeof opts.rgwTypes);
    SetConfigDirty();
    return FMakeReport(iproj) ? 0 : 1;
}

// ---- Add File and Remove File ----

namespace {

// Shared by the Add and Remove dialog and the functions that act on its rows. The dialog writes
// fSubdirs directly, and fActed records that something was done.
struct FileCmdRun {
    int32_t iproj;
    bool fSubdirs = true;
    bool fActed = false;
};
FileCmdRun* pfcrRunning;

// The files directly in the current folder, or in its whole tree, added: the scan filter's files.
bool FAddFolderToProj(FileCmdRun* pr, const char* szDir)
{
    // With subfolders the tree is walked twice: once to count for the progress display and once to
    // add. A single folder is added without either.
    std::vector<std::string> seen;
    int32_t cFiles = 0;
    if (pr->fSubdirs) {
        FWalkFolderTree(szDir, true, &seen, [&](const char*) {
            SetProjScanTarget(pr->iproj, false);
            HeapBlock* hstb = HstbFileListUncached(nullptr, -1, FProjScanFilter, false);
            SetProjScanTarget(-1, false);
            cFiles += hstb ? CStb(hstb) : 0;
            FreeFileList(hstb);
            return true;
        });
        // Must be emptied between the walks, or the second would find each folder already met and
        // add nothing.
        seen.clear();
        BeginProgressCancel(0, cFiles, "Adding Files...");
    }
    int32_t cRunning = 0;
    bool fOk = FWalkFolderTree(szDir, pr->fSubdirs, &seen, [&](const char*) {
        SetProgressBase(cRunning);
        return FAddMatchingFilesInCurDir(pr->iproj, &cRunning, true, nullptr, false);
    });
    SetProgressBase(0);
    if (pr->fSubdirs)
        EndProgress();
    // Files added before a stop count as well, so the result of the command reflects them.
    pr->fActed = pr->fActed || cRunning > 0;
    return fOk;
}

bool FAddOnePath(FileCmdRun* pr, const char* szPath)
{
    char szName[256];
    SplitPath(szPath, nullptr, szName);
    // "." and ".." are accepted without doing anything, so they do not end a longer selection.
    if (FDirExists(szPath))
        return FDotOrDotDot(szName) || FAddFolderToProj(pr, szPath);
    if (!FAddFileToProj(pr->iproj, szPath))
        return false;
    pr->fActed = true;
    return true;
}

bool FRemoveOnePath(FileCmdRun* pr, const char* szPath)
{
    // A folder goes by the project's own paths and a file by its record. Both happen without
    // fQuiet, so a file outside the project brings a warning.
    bool fOk = FDirExists(szPath) ? FRemoveDirFromProj(szPath, pr->fSubdirs)
                                  : FRemoveProjectFile(pr->iproj, szPath, false, false);
    pr->fActed = pr->fActed || fOk;
    return fOk;
}

// The accepted rows, or the one path, in order until one fails.
int FileCmdAccept(int, const char* szPath, const Plex* pplRows, bool (*pfn)(FileCmdRun*, const char*))
{
    FileCmdRun* pr = pfcrRunning;
    if (!pr)
        return 1;
    // A path given directly takes precedence over the selected rows.
    if (szPath && szPath[0])
        return pfn(pr, szPath) ? 0 : 1;
    for (int i = 0; pplRows && i < pplRows->count; ++i) {
        char sz[256];
        FileListPathAt(*(const int32_t*)PInPl(pplRows, i), sz);
        // The first failure ends the loop with 1; rows handled before it are not undone.
        if (sz[0] && !pfn(pr, sz))
            return 1;
    }
    if (pr->fActed)
        RefreshProjectPanels(pr->iproj);
    return 0;
}
int AddAccept(int key, const char* szPath, const Plex* pplRows) { return FileCmdAccept(key, szPath, pplRows, FAddOnePath); }
int RemoveAccept(int key, const char* szPath, const Plex* pplRows)
{
    return FileCmdAccept(key, szPath, pplRows, FRemoveOnePath);
}

// Remove's list: the files of the current project only.
bool FRemoveListFilter(const char* szName, const WIN32_FIND_DATAA*)
{
    char szFull[256];
    // The list can give bare names, which are made full by the current directory before the
    // project is searched.
    MakeFullPath(szName, szFull);
    return pfcrRunning && szFull[0] && RnProjFile(pfcrRunning->iproj, szFull) >= 0;
}

// The common body of Add File and Remove File. It gives 0 when something was done or the user
// moved on to the other command, and 2 when nothing was done.
int RunFileCmd(bool fAdd)
{
    int32_t iproj = iprojCurrent;
    if (iproj < 0)
        return 1;
    if (!FProjFilesEditable(iproj))
        return 2;
    char szStart[256] = "";
    // The starting path comes from the focused project list, else from the project file browser,
    // else from the current document if it has a file.
    if (!FFocusedProjFilePath(szStart) && !FProjFileBrowserStartPath(szStart) && pdocCurrent
        && pdocCurrent->fnBacking != fnNil)
        GetDocPath(pdocCurrent, szStart);
    char szName[256], szTitle[300];
    GetProjDisplayName(iproj, szName);
    snprintf(szTitle, sizeof szTitle, fAdd ? "Add to Project: \"%s\"" : "Remove from Project: \"%s\"", szName);
    HeapBlock* hstb = nullptr;
    if (fAdd) {
        // The scan filter reads its project from this target, so it is set just around the
        // listing.
        SetProjScanTarget(iproj, false);
        hstb = HstbFileList(nullptr, -1, FProjScanFilter);
        SetProjScanTarget(-1, false);
    } else {
        hstb = GeneralPrefs().OpenDlgProjOnly ? HstbFileList(nullptr, iproj, nullptr) : HstbFileList(nullptr, -1, nullptr);
    }
    FileCmdRun run{iproj};
    FileCmdRun* prOuter = pfcrRunning;
    // Set before the dialog runs, because the accept functions and Remove's filter do nothing
    // useful without it.
    pfcrRunning = &run;
    char szOut[256] = "";
    CopyCut(szOut, szStart);
    int key = RunFileListDlg(szTitle, fAdd ? "Add" : "Remove", fAdd ? "Remove..." : "Add...",
                             fAdd ? "Add Dir" : "Remove Dir", nullptr, &hstb, true, false, true, &run.fSubdirs,
                             fAdd ? AddAccept : RemoveAccept, fAdd ? nullptr : FRemoveListFilter, nullptr, szOut);
    pfcrRunning = prOuter;
    FreeFileList(hstb);
    int r;
    if (key == flkMore) {
        // The button leading to the other command only queues it, so this dialog has ended before
        // the other one opens.
        PushPendingCmd(fAdd ? icmdRemoveFile : icmdAddFile);
        r = 0;
    } else {
        r = run.fActed ? 0 : 2;
    }
    if (fAdd && r != 2 && iprojCurrent >= 0)
        ReassociateDocsWithProjects(iprojCurrent);
    // Written in each case, since files can have been changed before a failure or a cancel.
    FFlushProjectFiles();
    if (!fAdd)
        RefreshProjectPanels(iproj);
    return r;
}

}  // namespace

int CmdAddFile() { return RunFileCmd(true); }
int CmdRemoveFile() { return RunFileCmd(false); }

// ---- The command table's rows ----

int ProjectCmd(int icmd)
{
    // Numbers that match no case fall through to CmdNotAvailable. The two synchronize commands,
    // and Copy and Rename, share a function and pass their number on to be told apart.
    switch (icmd) {
    case 74: return CmdNewProject(nullptr, nullptr);
    case 75: return CmdOpenProject();
    case 76: return CmdCloseProject();
    case 77: return CmdRemoveProject();
    case icmdAddFile: return CmdAddFile();
    case icmdRemoveFile: return CmdRemoveFile();
    case icmdProjectReport: return CmdProjectReport();
    case icmdAddFileList: return CmdAddFileList();
    case icmdSyncFiles:
    case icmdSyncNow: return CmdSynchronizeFiles(icmd);
    case 250: return CmdRebuildProject();
    case icmdAddRemoveFiles: return CmdAddRemoveProjectFiles();
    case icmdExportFileList: return CmdExportProjectFileList();
    case icmdOpenMasterFileList: return CmdOpenMasterFileList();
    case icmdCopyProject:
    case icmdRenameProject: return CmdCopyRenameProject(icmd);
    case cmdProjFileBrowser: return CmdToggleProjFileBrowser();
    case cmdProjFileBrowserOptions: return CmdProjFileBrowserOptions();
    case 289:
    case 328: return ProjectWindowCmd(icmd);
    case 448:
    case 460:
    case 817: return ProjFilePalCmd(icmd);
    case 61:
    case 461:
    case 708:
    case 818: return ProjSymPalCmd(icmd);
    case 462:
    case 709: return ProjSymTypePalCmd(icmd);
    case 467:
    case 739: return ProjFileTypePalCmd(icmd);
    }
    return CmdNotAvailable(icmd);
}
