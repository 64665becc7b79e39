// cmdproj.cpp: the Project menu's project commands and the steps that make a project current
// or close it.
#include "project/cmdproj.h"
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "commands/cmdhandlers.h"
#include "commands/macevent.h"
#include "desk/bookmark.h"
#include "desk/desk.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "doc/workspace.h"
#include "extras/templates.h"
#include "project/project.h"
#include "project/projpals.h"
#include "project/projrebuild.h"
#include "project/projset.h"
#include "project/projsync.h"
#include "search/search.h"
#include "shell/cmdconf.h"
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

constexpr int icmdProjectSettings = 67;
constexpr int icmdCopyProject = 710, icmdRenameProject = 711;
constexpr int cBackupsAsk = 200;

void JoinPath(const char* szDir, const char* szName, char* szOut) { MakePath(szDir, szName, szOut); }

void SetSyncDue()
{
    int32_t cMin = std::max<int32_t>(ProjSyncOpts().RunEveryMinutes, 1);
    IdleSyncRecord().tickScan = IdleNow() - (DWORD)(cMin + 1) * 60000u;
}

// The project's files checked against the disk, then the question when any is out of date.
// False for Cancel.
bool FOfferSyncBeforeLeaving(int32_t iproj)
{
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
            PprojOf(iproj)->cUse = 1;
            ProjRelease(iproj);
        }
}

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
    if (fLoadWorkspace && FFileExists(szWork) && !FLoadWorkspace(szWork, true))
        ErcClear();
    SaveCurrentProjectRegistry();
    ReassociateDocsWithProjects(iproj);
    SetCurDirToProjSource(iproj);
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
    FireProjectOpen(szBase);
    return true;
}

int CloseCurrentProjectNow(bool fReloadConfig)
{
    int32_t iproj = iprojCurrent;
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return 0;
    char szName[256];
    GetProjDisplayName(iproj, szName);
    if (!(pproj->flags & fprojAbandon) && !FCloseAllFiles(false, true)) {
        AlertWarning("Project \"%s\" not closed.", szName);
        return 2;
    }
    // The configuration in memory is this project's while it is current: saved now, it goes
    // into this project's part files and no other's.
    SaveConfigurationIfModified();
    ShowProjectHost(false);
    ProjRelease(iproj);
    iprojCurrent = -1;
    SetProjectOfPanels(-1);
    SaveLayoutIfChanged();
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

bool FCloseCurrentProject(bool fReloadConfig)
{
    if (iprojCurrent < 0)
        return true;
    char szBase[256];
    GetProjBasePath(iprojCurrent, szBase);
    FireProjectClose(szBase);
    if (CloseCurrentProjectNow(fReloadConfig) != 0)
        return false;
    ReleaseOtherProjects();
    UpdateAppTitle();
    InvalidateMenusOfCommand(icmdProjectSettings);
    return true;
}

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

int SwitchToProjectFile(const char* szName)
{
    if (!FCloseAllFiles(false, true))
        return 2;
    return FOpenProjectAsCurrent(szName, true) ? 0 : 2;
}

// ---- Names and data folders ----

namespace {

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
    if (cch == 0 || sz[cch - 1] == '.' || sz[cch - 1] == ' ' || strstr(sz, ".."))
        return false;
    for (const char* pch = sz; *pch; ++pch)
        if ((unsigned char)*pch < 32 || strchr("<>:\"/\\|?*", *pch))
            return false;
    return !FReservedDeviceName(sz);
}

// Every name of the path after its root is one the system keeps as typed.
bool FPlainPathParts(const char* szPath)
{
    char sz[256];
    CopyCut(sz, szPath);
    char* pch = sz;
    if (pch[0] && pch[1] == ':')
        pch += 2;
    while (*pch == '\\')
        ++pch;
    while (*pch) {
        char* pchEnd = strchr(pch, '\\');
        if (pchEnd)
            *pchEnd = 0;
        if (*pch && (!FSimpleFileName(pch) && strcmp(pch, ".") != 0))
            return false;
        if (!pchEnd)
            break;
        pch = pchEnd + 1;
    }
    return true;
}

}  // namespace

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
        if (strlen(szLoc) + 1 + strlen(szSub) > 255)
            szDir[0] = 0;
        else
            JoinPath(szLoc, szSub, szDir);
    }
    if (!szDir[0] || strlen(szDir) + 1 + strlen(szName) >= (size_t)cchProjBasePathMax) {
        snprintf(szBase, sizeof szBase, "%s\\%s", szDir[0] ? szDir : szLoc, szName);
        ErcSetCode(ERROR_FILENAME_EXCED_RANGE, ercPathTooLong, szBase);
        szOut[0] = 0;
        return false;
    }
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
    if (!FMakeProjectDataDir(szLocation, szName, szDir, false, nullptr)) {
        FGetErcText(szMsg, 256);
        ErcClear();
        *pkeyFocus = keyPnLocation;
        return;
    }
    if (!FPlainPathParts(szLocation) || (FPathMissing(szLocation) ? false : !FDirExists(szLocation))) {
        snprintf(szMsg, 256, "%s directory cannot be created.", szLocation);
        *pkeyFocus = keyPnLocation;
    }
}

// ---- The project name dialog ----

namespace {

struct NameDlgRun {
    const char* szTitle;
    const char* szDescription;
    bool fBackupBox;
    bool fSettingLocation = false;
    bool fMadeLocation = false;   // the check made the location folder
    char szMadeLocation[256] = "";
};
NameDlgRun* pndrRunning;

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
        if (key == keyPnName && !pr->fSettingLocation) {   // its text changed
            char szLoc[256], szName[256], szProjects[256], szNew[256];
            DlgGetItemText(prs, keyPnLocation, szLoc);
            DlgGetItemText(prs, keyPnName, szName);
            CutTrailingBackslash(szLoc);
            if (szLoc[0] && FInProjectsFolder(szLoc)) {
                GetProjectsDir(szProjects);
                JoinPath(szProjects, szName, szNew);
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
    NameDlgRun run{szTitle, szDescription, fBackupBox};
    char szDesc[512];
    snprintf(szDesc, sizeof szDesc, "%s", szDescription);
    intptr_t values[] = {(intptr_t)szName, (intptr_t)szLocation, *pfBackups ? 1 : 0, (intptr_t)szDesc};
    NameDlgRun* prunOuter = pndrRunning;
    pndrRunning = &run;
    int r = DlgRunWithProc(&dtProjName, sizeof dtProjName, values, ProjNameProc);
    pndrRunning = prunOuter;
    *pfBackups = values[2] != 0;
    if (szMadeLocation)
        CopyCut(szMadeLocation, run.fMadeLocation ? run.szMadeLocation : "");
    if (r != dlgKeyOk)
        return 2;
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
    CopyCut(opt.szSourceDir, szLoc);
    bool fMadeData = false;
    if (!FMakeProjectDataDir(szLoc, szName, opt.szDataDir, true, &fMadeData)) {
        AlertWarningWithError("There was an error creating project \"%s\".", szName);
        RemoveMadeFolder(szMadeLoc);
        return 1;
    }
    auto undoFolders = [&]() {
        if (fMadeData)
            RemoveMadeFolder(opt.szDataDir);
        RemoveMadeFolder(szMadeLoc);
    };
    int r = RunNewProjectSettings(&opt);
    if (r != 0) {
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
    if (!FProjUsesMasterList(iproj))
        return 0;   // Add and Remove Project Files comes with the file commands
    FSyncProject(iproj, true, false, false, false, false);
    return 2;
}

// ---- The chooser ----

namespace {

struct ProjChoice {
    std::string text;
    std::string basePath;
    int32_t rn;
};

bool fShowImportProjects;          // the chooser's remembered choice
bool fShowImportsLastBuilt;        // the choice the last table was built with

std::string SortKey(const std::string& s)
{
    size_t i = s.find_first_not_of('_');
    std::string k = i == std::string::npos ? "" : s.substr(i);
    for (char& ch : k)
        ch = (char)tolower((unsigned char)ch);
    return k;
}

std::vector<ProjChoice> BuildChoices(bool fImports)
{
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
        if (FEqualSzNoCase(szDir, szInProjects) || FPathInDir(szInProjects, szDir))
            snprintf(szText, sizeof szText, "%s", szName);
        else
            snprintf(szText, sizeof szText, "%s (%s)", szName, szDir);
        if (szBaseCur[0] && FEqualSzNoCase(szBaseCur, rec.szBasePath))
            strncat(szText, "   (currently open)", sizeof szText - strlen(szText) - 1);
        szText[255] = 0;
        PrettyCasePath(szText);
        v.push_back({szText, rec.szBasePath, rn});
    }
    CloseHfdb(hfdb);
    ErcClear();
    std::stable_sort(v.begin(), v.end(),
                     [](const ProjChoice& a, const ProjChoice& b) { return SortKey(a.text) < SortKey(b.text); });
    return v;
}

struct ChooserRun {
    const char* szTitle;
    bool fMulti;
    std::vector<ProjChoice> choices;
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

void UpdateChooserOk(DlgRunState* prs) { DlgEnableItem(prs, dlgKeyOk, !FDlgItemTextEmpty(prs, keyPcName)); }

int SelectedChoice(DlgRunState* prs, ChooserRun* pr)
{
    int row = (int)DlgGetItemValue(prs, keyPcList);
    if (pr->fMulti)
        row = LbCurSel(HwndDlgItem(prs, keyPcList));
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
        return key == keyPcList ? (int32_t)pr->choices.size() : 0;
    case dlgmRowText:
        if (key == keyPcList && p2 >= 0 && p2 < (intptr_t)pr->choices.size())
            StCutFromSz(pr->choices[p2].text.c_str(), (unsigned char*)p1);
        return 0;
    case dlgmIdle:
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
            pr->choices = BuildChoices(fShowImportProjects);
            DlgRefillList(prs, keyPcList, -1);
            return 0;
        case keyPcBrowse: {
            char szCurDir[256], szPath[256] = "";
            GetCurDir(szCurDir);
            if (FDlgItemTextEmpty(prs, keyPcName)) {
                char szProjects[256];
                GetProjectsDir(szProjects);
                FSetCurDir(szProjects);
            }
            if (FChooseOpenFile(pr->szTitle, "Project Files (*.corproj)\0*.corproj\0", "corproj", szPath)) {
                DlgSetItemText(prs, keyPcName, szPath);
                UpdateChooserOk(prs);
                DlgPressItem(prs, dlgKeyOk);
            }
            FSetCurDir(szCurDir);
            return 0;
        }
        case dlgKeyOk: {
            int row = SelectedChoice(prs, pr);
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

int ChooseProjectDlg(char* szName, const char* szTitle, Plex** pplRows)
{
    bool fMulti = pplRows != nullptr;
    bool fImports = fMulti ? fShowImportsLastBuilt : (FCtrlClickedCmd() ? true : fShowImportProjects);
    ChooserRun run{szTitle, fMulti, BuildChoices(fImports)};
    szName[0] = 0;
    intptr_t values[] = {(intptr_t)szName, fMulti ? 0 : -1, fImports ? 1 : 0};
    ChooserRun* prunOuter = pcrRunning;
    pcrRunning = &run;
    int r = DlgRunWithProc(fMulti ? &dtChooseRemove : &dtChooseOpen, 0, values, ChooserProc);
    pcrRunning = prunOuter;
    if (r == dlgKeyCancel) {
        if (fMulti)
            FreeHpl((Plex*)values[1]);
        return 2;
    }
    if (fMulti) {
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

int OpenProjectInPlaceOfCurrent(const char* szName, bool fOfferSync)
{
    if (iprojCurrent < 0) {
        SaveLayoutIfChanged();
    } else {
        if (fOfferSync && !FOfferSyncBeforeLeaving(iprojCurrent))
            return 2;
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
    if (iprojCurrent >= 0 && !FOfferSyncBeforeLeaving(iprojCurrent))
        return 2;
    return FCloseCurrentProject(true) ? 0 : 2;
}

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
        AlertWarning("Cannot remove \"%s\".  Some project files are open.", szName);
        return 1;
    } else {
        int answer = AlertYesNoCancel("Project %s is currently open.\n\nAre you sure you want to delete it?", szName);
        if (answer == 2)
            return 2;
        if (answer != 3)
            return 0;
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
    CloseIdleProjects(0);
    int r = 0;
    std::vector<std::string> bases;
    if (Hfdb hfdb = HfdbOpenProjectsDb()) {
        std::vector<uint8_t> rgb(cbProjListRec);
        for (int i = 0; ppl && i < ppl->count; ++i) {
            ProjListRec rec;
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
    return szDir[0] && FDirExists(szDir) ? CFilesInDir(szDir, nullptr) : 0;
}

}  // namespace

int CmdCopyRenameProject(int icmd)
{
    if (iprojCurrent < 0)
        return 1;
    bool fRename = icmd == icmdRenameProject;
    char szOldBase[256], szDir[256], szName[256];
    GetProjBasePath(iprojCurrent, szOldBase);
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
        RemoveMadeFolder(szMadeLoc);
    }
    CloseDeferredDocs(0, false);
    if (!FCloseCurrentProject(true)) {
        RemoveMadeFolder(szMadeLoc);
        return 2;
    }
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
    JoinPath(szDataDir, szName, szNewBase);
    auto undoFolders = [&]() {
        if (fMadeData)
            RemoveMadeFolder(szDataDir);
        RemoveMadeFolder(szMadeLoc);
    };
    char szOldBackup[256] = "", szBackupRaw[256];
    if (fBackups) {
        GetProjBackupDir(iprojCurrent, szBackupRaw);
        if (!ExpandPathVars(szBackupRaw, szOldBackup, iprojCurrent))
            szOldBackup[0] = 0;
        ErcClear();
        int c = CFilesIn(szOldBackup);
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
    if (!FOpenProjectAsCurrent(szNewBase, true)) {
        FOpenProjectAsCurrent(szOldBase, true);
        return 2;
    }
    if (fBackups && szOldBackup[0] && FDirExists(szOldBackup)) {
        char szNewBackup[256], szNewRaw[256];
        GetProjBackupDir(iprojCurrent, szNewRaw);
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

ProjCounts GetProjCounts(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    ProjCounts c{0, 0, 0};
    if (!pproj)
        return c;
    c.cSyms = pproj->ptixSym ? pproj->ptixSym->cTira : 0;
    c.cEntries = c.cSyms + (pproj->ptixAux ? CTixEntriesOfTypes(pproj->ptixAux, &ttmAll) : 0);
    c.cFiles = pproj->cFiles;
    return c;
}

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
    intptr_t values[] = {2, (intptr_t)szCounts};
    if (DlgRun(&dtRebuild, sizeof dtRebuild, values) != dlgKeyOk)
        return 2;
    int mode = (int)values[0];
    if (!FAlertYesNoDefNo("Rebuilding project %s may take a few minutes.  Once started, you will be able to cancel, but "
                          "your project will still require rebuilding.\n\nDo you want to continue with rebuilding?",
                          szName))
        return 2;
    DWORD tickStart = ::GetTickCount();
    if (!FRebuildProjectMode(iproj, mode < 0 || mode > 2 ? 2 : mode))
        return 2;
    DWORD ms = ::GetTickCount() - tickStart;
    ::MessageBeep(MB_OK);
    int cSec = (int)((ms + 500) / 1000);
    c = GetProjCounts(iproj);
    char szSummary[600];
    snprintf(szSummary, sizeof szSummary, "Project: %s\nSymbols: %d\nIndex entries: %d\nFiles: %d", szName, (int)c.cSyms,
             (int)c.cEntries, (int)c.cFiles);
    AlertInfo("Project has been rebuilt.\nElapsed time for rebuilding: %d:%02d\n\n%s", cSec / 60, cSec % 60, szSummary);
    return 0;
}

bool FCheckCurrentProjectCorruption()
{
    ProjRec* pproj = PprojOf(iprojCurrent);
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
        if (iprojCurrent >= 0) {
            AlertInfo("The project rebuild was not completed.  The project will now close.");
            if (ProjRec* p = PprojOf(iprojCurrent))
                p->flags |= fprojAbandon;
            FCloseCurrentProject(true);
        }
    }
    return true;
}

// ---- The command table's rows ----

int ProjectCmd(int icmd)
{
    switch (icmd) {
    case 74: return CmdNewProject(nullptr, nullptr);
    case 75: return CmdOpenProject();
    case 76: return CmdCloseProject();
    case 77: return CmdRemoveProject();
    case 250: return CmdRebuildProject();
    case icmdCopyProject:
    case icmdRenameProject: return CmdCopyRenameProject(icmd);
    }
    return CmdNotAvailable(icmd);
}
