// cmdconf.cpp: the configuration commands: the Project Settings dialog for the current project,
// the defaults of new projects and a project being created. The key and menu assignment commands
// and the display toggles are not built yet.
#include "shell/cmdconf.h"
#include "commands/cmd.h"
#include "commands/cmdhandlers.h"
#include "doc/workspace.h"
#include "project/project.h"
#include "project/projrebuild.h"
#include "project/projset.h"
#include "project/projsync.h"
#include "shell/config.h"
#include "shell/confxml.h"
#include "shell/hubinit.h"
#include "shell/main.h"
#include "symbols/tix.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/strings.h"
#include <cstdio>
#include <cstring>

namespace {

// Runs one settings dialog for three cases: the current project, the defaults and a project being
// created. The caller copies its settings into a PsValues, whose Bind lays them out as the value
// array of the dialog, and RunPs shows the dialog with the PsRun published in ppsRunning, where
// ProjSettingsProc picks it up. Pressing OK runs the checks, which can keep the dialog open.
// Settings are copied back only after an accepted OK; a cancelled run returns 2 and a completed
// one 0.
constexpr int icmdImportSymbols = 780;
// Both limits are compared with a strict greater-than: a project of 1000 files still gets the
// plain notice, one of 1001 gets the question.
constexpr int32_t cFilesFragmentsAsk = 1000;
constexpr int32_t cSymsFragmentsAsk = 150000;

// The keys count up from 30, so keyPsSource is 32 and keyPsImportNote 44. The item table and the
// procedure both use the names, so a key can be inserted as long as the values stay distinct from
// each other and from the dlgKey values.
enum : int {
    keyPsConditions = 30, keyPsConditionsNote, keyPsSource, keyPsSourcePick, keyPsBackup, keyPsBackupPick,
    keyPsListChoice, keyPsManual, keyPsMaster, keyPsListPath, keyPsListPick, keyPsMembers, keyPsFragments,
    keyPsImport, keyPsImportNote,
};

const char szConditionsNote[] =
    "These condition values are project-specific.  They are merged with the global condition list found in "
    "Preferences: Languages.";
const char szImportNote[] =
    "These imported symbols are project-specific.They are typically used for SDK include files, or external assemblies.";

// The items that carry a value stand in the order of PsValues::rgv: source, backup, list choice,
// list path, members, fragments. Adding, removing or moving such an item means changing Bind and
// the accessors with it. The 256 on the edit items matches the size of the text buffers. In the
// radio group the manual choice is 0 and the master list 1. The two labels without text are filled
// at dlgmInit.
const DlgItem rgitProjSettings[] = {
    {0, 66, 1, 15, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 66, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {4, 66, 1, 15, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 2, 3, 62, "Conditional Parsing", ditGroupBox, 0, 0, 0, 0},
    {1, 3, 1, 16, "Conditions...", ditButton, 0, keyPsConditions, 0, 0},
    {1, 21, 2, 42, nullptr, ditLabel, 0, keyPsConditionsNote, 0, 0},
    {3, 2, 7, 62, "File Paths", ditGroupBox, 0, 0, 0, 0},
    {4, 3, 1, 58, "Project Source Directory - the main location of your source files:", ditLabel, 0, 0, 0, 0},
    {5, 3, 1, 54, nullptr, ditEdit, 0, keyPsSource, 0, 256},
    {5, 58, 1, 5, "...", ditButton, 0, keyPsSourcePick, 0, 0},
    {7, 3, 1, 58, "Project Backup Directory - where source files are backed up:", ditLabel, 0, 0, 0, 0},
    {8, 3, 1, 54, nullptr, ditEdit, 0, keyPsBackup, 0, 256},
    {8, 58, 1, 5, "...", ditButton, 0, keyPsBackupPick, 0, 0},
    {10, 2, 6, 62, "Project Source Files", ditGroupBox, 0, 0, 0, 0},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, keyPsListChoice, 0, 0},
    {11, 3, 1, 58, "Add and remove source files manually", ditRadio, 0, keyPsManual, 0, 0},
    {12, 3, 2, 58,
     "Use a Master File List. The files in the project will be determined by the contents of the Master File List.",
     ditRadio, 0, keyPsMaster, 0, 0},
    {14, 3, 1, 20, "Master File List path:", ditLabel, 0, 0, 0, 0},
    {14, 23, 1, 34, nullptr, ditEdit, 0, keyPsListPath, 0, 256},
    {14, 58, 1, 5, "...", ditButton, 0, keyPsListPick, 0, 0},
    {16, 2, 3, 62, "Database Options", ditGroupBox, 0, 0, 0, 0},
    {17, 3, 1, 58, "Quick browsing for member names", ditCheck, 0, keyPsMembers, 0, 0},
    {18, 3, 1, 58, "Quick browsing for symbol name fragments", ditCheck, 0, keyPsFragments, 0, 0},
    {19, 2, 3, 62, "External Symbols", ditGroupBox, 0, 0, 0, 0},
    {20, 3, 1, 16, "Import Symbols...", ditButton, 0, keyPsImport, 0, 0},
    {20, 21, 2, 42, nullptr, ditLabel, 0, keyPsImportNote, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtProjSettings = {0, 0, 23, 83, "Project Settings", nullptr, 0, 327, rgitProjSettings};

enum class PsKind { Current, Defaults, NewProject };

// What the dialog procedure needs besides the item values. iproj is a real index only for
// PsKind::Current and -1 for the other two kinds. fListWritten is decided while OK is being
// checked and acted on by RunProjectSettings once the dialog has closed.
struct PsRun {
    PsKind kind;
    int32_t iproj;
    char szTitle[300];
    bool fListWritten;     // the master list is to be written from the project's files
    bool fSetting = false;
};
// Null when no settings dialog is running. It points to a local of the function that called RunPs,
// so it must not be kept beyond that call.
PsRun* ppsRunning;

// Called at start and again whenever the list choice changes, so the path and its button follow
// the radio group. The defaults keep both disabled even when the master list is chosen.
void EnableListPath(DlgRunState* prs, PsRun* pr)
{
    bool fMaster = DlgGetItemValue(prs, keyPsListChoice) == 1;
    DlgEnableItem(prs, keyPsListPath, fMaster && pr->kind != PsKind::Defaults);
    DlgEnableItem(prs, keyPsListPick, fMaster && pr->kind != PsKind::Defaults);
}

// The check of the master list path on OK for the current project: false keeps the dialog open.
bool FCheckMasterList(DlgRunState* prs, PsRun* pr)
{
    // Cleared on each OK, because an earlier attempt that kept the dialog open may have left it
    // set.
    pr->fListWritten = false;
    if (DlgGetItemValue(prs, keyPsListChoice) != 1)
        return true;
    char szRaw[256], szExp[256], szFull[256];
    DlgGetItemText(prs, keyPsListPath, szRaw);
    // Variables are expanded for the check only; the text in the field stays as typed and is what
    // gets stored.
    if (!ExpandPathVars(szRaw, szExp, pr->iproj)) {
        AlertWarningWithError("%s", szRaw);
        ErcClear();
        DlgFocusItem(prs, keyPsListPath);
        return false;
    }
    MakeFullPath(szExp, szFull);
    // The old setting and the file on disk give four cases. Not using a list and the file exists:
    // ask whether to overwrite it. Not using one and no file: write it without asking. Using one
    // and no file: ask before creating it. Using one and the file exists: nothing is asked and
    // fListWritten stays false.
    bool fUsing = FProjUsesMasterList(pr->iproj);
    bool fExists = FFileExists(szFull);
    if (!fUsing && fExists) {
        int answer = AlertYesNoCancel(
            "The Master File List already exists. Do you want to over-write it to reflect the state of your current "
            "project?\n\nClick 'Yes' to over-write the Master File List.\nClick 'No' to use it as-is. It may be "
            "different than your current project contents.");
        // 2 is the cancel answer and returns to the dialog. 3 is Yes and has the file written;
        // what remains is No, which accepts the dialog and uses the file as it is.
        if (answer == 2) {
            DlgFocusItem(prs, keyPsListPath);
            return false;
        }
        pr->fListWritten = answer == 3;
    } else if (!fUsing) {
        pr->fListWritten = true;
    } else if (!fExists) {
        if (!FAlertYesNo("The Master File List does not exist. Is it OK to create it now by saving the current "
                         "project's file list?")) {
            DlgFocusItem(prs, keyPsListPath);
            return false;
        }
        pr->fListWritten = true;
    }
    return true;
}

// The checks grow with the kind: none for the defaults, the source folder for a new project, and
// also the backup folder and the master list for the current one. The first failure gets the focus
// and ends the check. A folder created on the way stays, even if a later check fails or the dialog
// is then cancelled.
bool FCheckOk(DlgRunState* prs, PsRun* pr)
{
    if (pr->kind == PsKind::Defaults)
        return true;
    char szSource[256];
    DlgGetItemText(prs, keyPsSource, szSource);
    if (!FEnsureFolder(szSource)) {
        DlgFocusItem(prs, keyPsSource);
        return false;
    }
    if (pr->kind == PsKind::NewProject)
        return true;
    char szRaw[256], szBackup[256];
    DlgGetItemText(prs, keyPsBackup, szRaw);
    // An empty backup path is accepted as it is. The order of the tests matters: szBackup is
    // filled by the expansion, so FEnsureFolder may look at it only after that has succeeded.
    if (szRaw[0] && (!ExpandPathVars(szRaw, szBackup, pr->iproj) || !FEnsureFolder(szBackup))) {
        ErcClear();
        DlgFocusItem(prs, keyPsBackup);
        return false;
    }
    return FCheckMasterList(prs, pr);
}

// Runs after the box has changed, so a value of 0 means it was just cleared and needs no warning.
// Refusing the question for a large project clears the box again.
void FragmentsTicked(DlgRunState* prs, PsRun* pr)
{
    if (DlgGetItemValue(prs, keyPsFragments) == 0)
        return;
    // Left null for the defaults and for a new project, which have no files or symbols to count;
    // they get the plain notice.
    ProjRec* pproj = pr->kind == PsKind::Current ? PprojOf(pr->iproj) : nullptr;
    // One condition is enough: an import project, too many files or too many symbols. The symbol
    // index may be null and is tested before its count is read.
    bool fLarge = pproj && (FProjIsImport(pr->iproj) || CFilesOfProj(pr->iproj) > cFilesFragmentsAsk ||
                            (pproj->ptixSym && pproj->ptixSym->cTira > cSymsFragmentsAsk));
    if (fLarge) {
        if (!FAlertYesNoDefNo("Indexing symbol name fragments with large projects uses a lot of resources and can cause "
                              "Corlith to slow. It is not recommended for import projects.\n\nAre you sure you want to "
                              "turn on symbol name fragment browsing?"))
            DlgSetItemValue(prs, keyPsFragments, 0);
    } else {
        AlertInfo("Indexing symbol name fragments can use a lot of resources with large projects.\n\nIf you experience "
                  "slow performance with a large project, try turning off browsing for symbol name fragments.");
    }
}

int32_t ProjSettingsProc(DlgRunState* prs, int msg, int key, intptr_t /*p1*/, intptr_t /*p2*/)
{
    // The procedure reaches its run through the global, as neither message parameter is used for
    // it.
    PsRun* pr = ppsRunning;
    if (!pr)
        return 0;
    switch (msg) {
    case dlgmInit: {
        DlgSetTitle(prs, pr->szTitle);
        bool fDefaults = pr->kind == PsKind::Defaults;
        DlgSetItemText(prs, keyPsConditionsNote, fDefaults ? "" : szConditionsNote);
        DlgSetItemText(prs, keyPsImportNote, fDefaults ? "" : szImportNote);
        // These items mean something only for a particular project, so the defaults show them
        // disabled. The list path is left to EnableListPath, which reads the radio group and so
        // relies on the initial values being loaded by now.
        for (int k : {keyPsConditions, keyPsSource, keyPsSourcePick, keyPsBackup, keyPsBackupPick, keyPsImport})
            DlgEnableItem(prs, k, !fDefaults);
        EnableListPath(prs, pr);
        return 0;
    }
    case dlgmCommand:
        switch (key) {
        case keyPsManual:
        case keyPsMaster:
        case keyPsListChoice:
            EnableListPath(prs, pr);
            return 0;
        case keyPsFragments:
            FragmentsTicked(prs, pr);
            return 0;
        // Both folder buttons share this code, the key selecting the edit item and the title. The
        // current text is handed to the chooser in sz, and the item changes only if a folder was
        // chosen.
        case keyPsSourcePick:
        case keyPsBackupPick: {
            int keyEdit = key == keyPsSourcePick ? keyPsSource : keyPsBackup;
            char sz[256];
            DlgGetItemText(prs, keyEdit, sz);
            if (FChooseFolder(key == keyPsSourcePick ? "Project Source Directory" : "Project Source Backup Directory", sz))
                DlgSetItemText(prs, keyEdit, sz);
            return 0;
        }
        case keyPsListPick: {
            char sz[256];
            DlgGetItemText(prs, keyPsListPath, sz);
            // The filter is a list of strings, each ended by a null character. The literal's own
            // terminator supplies the second null that closes the list.
            if (FChooseOpenFile("Select Master File List", "Text Files (*.txt)\0*.txt\0", "txt", sz))
                DlgSetItemText(prs, keyPsListPath, sz);
            return 0;
        }
        case keyPsConditions:
            CmdNotAvailable(0);   // the condition list comes with the configuration dialogs
            return 0;
        case keyPsImport:
            RunCmd(icmdImportSymbols, 0);
            return 0;
        case dlgKeyOk:
            // The OK button carries difEnds and would close the dialog, so a failed check has to
            // ask for it to stay open.
            if (!FCheckOk(prs, pr))
                DlgKeepOpen(prs);
            return 0;
        }
        return 0;
    }
    return 0;
}

// Owns the text buffers and the value array that points into them. Do not copy an object after
// Bind: the copy's rgv would still point to the buffers of the original.
struct PsValues {
    char szSource[256] = "";
    char szBackup[256] = "";
    char szList[256] = "";
    intptr_t rgv[6] = {};
    // Must run before RunPs. Flags are reduced to 0 or 1, which the list choice needs because
    // FMaster compares with exactly 1: a stored 5 would otherwise not count as the master list.
    void Bind(int32_t fMaster, int32_t fMembers, int32_t fFragments)
    {
        rgv[0] = (intptr_t)szSource;
        rgv[1] = (intptr_t)szBackup;
        rgv[2] = fMaster ? 1 : 0;
        rgv[3] = (intptr_t)szList;
        rgv[4] = fMembers ? 1 : 0;
        rgv[5] = fFragments ? 1 : 0;
    }
    bool FMaster() const { return rgv[2] == 1; }
    bool FMembers() const { return rgv[4] != 0; }
    bool FFragments() const { return rgv[5] != 0; }
};

int RunPs(PsRun* pr, PsValues* pv)
{
    // The outer run is saved and put back, so a settings dialog opened from within another leaves
    // the first one with its own state.
    PsRun* prOuter = ppsRunning;
    ppsRunning = pr;
    int r = DlgRunWithProc(&dtProjSettings, sizeof dtProjSettings, pv->rgv, ProjSettingsProc);
    ppsRunning = prOuter;
    return r == dlgKeyOk ? 0 : 2;
}

int RunDefaultSettings()
{
    PsRun run{PsKind::Defaults, -1, "Default Project Settings", false};
    PsValues v;
    ProjectDefaults& def = ProjDefaults();
    CopyCut(v.szSource, def.SourceDir);
    CopyCut(v.szBackup, def.BackupDir);
    CopyCut(v.szList, def.MasterFileList);
    v.Bind(def.UseMasterFileList, def.BrowseMemberNames, def.BrowseFragments);
    if (RunPs(&run, &v) != 0)
        return 2;
    // Only the three flags are taken back. The path items are disabled for this kind, so their
    // text is shown but not stored.
    def.UseMasterFileList = v.FMaster();
    def.BrowseMemberNames = v.FMembers();
    def.BrowseFragments = v.FFragments();
    SetConfigDirty();
    return 0;
}

}  // namespace

bool FEnsureFolder(const char* szDir)
{
    if (szDir[0] && FDirExists(szDir))
        return true;
    if (!FAlertYesNo("%s directory does not exist.\n\nDo you want to create it now?", szDir))
        return false;
    char szFull[256];
    MakeFullPath(szDir, szFull);
    // The tests run from left to right, so a folder is created only for a name that is not empty,
    // is absolute and is not a reserved device name. A relative name such as "src" passes if the
    // folder exists, but is refused here if it would have to be made. The pending error is cleared
    // before the warning, which names the folder itself.
    if (!szDir[0] || !FAbsolutePath(szDir) || FReservedDeviceName(szDir) || !FMakeDirPath(szFull)) {
        ErcClear();
        AlertWarning("%s directory cannot be created.", szDir);
        return false;
    }
    return true;
}

int RunProjectSettings()
{
    int32_t iproj = iprojCurrent;
    if (!PprojOf(iproj))
        return RunDefaultSettings();
    ProjRec* pproj = PprojOf(iproj);
    PsRun run{PsKind::Current, iproj, "", false};
    char szName[256];
    GetProjName(iproj, szName);
    snprintf(run.szTitle, sizeof run.szTitle, "%s Project Settings", szName);
    PsValues v;
    GetProjSourceDir(iproj, v.szSource);
    CopyCut(v.szBackup, pproj->settings.BackupDir);
    CopyCut(v.szList, pproj->settings.MasterFileList);
    v.Bind(pproj->settings.UseMasterFileList, pproj->settings.IndexMembers, pproj->settings.IndexFragments);
    if (RunPs(&run, &v) != 0)
        return 2;
    // Looked up again because the dialog can run other commands, such as the symbol import, while
    // it is open. The earlier pointer must not be used after that, and a project that has gone
    // ends the command with 2.
    pproj = PprojOf(iproj);
    if (!pproj)
        return 2;
    char szNewSource[256], szOldSource[256];
    MakeFullPath(v.szSource, szNewSource);
    GetProjSourceDir(iproj, szOldSource);
    // Full paths are compared without regard to case, so going from "C:\Src" to "c:\src" changes
    // nothing. An empty path keeps the old directory.
    if (szNewSource[0] && !FEqualSzNoCase(szNewSource, szOldSource)) {
        ChangeProjSourceDir(iproj, szNewSource);
        UpdateAppTitle();
    }
    if (FProjectPartsUsed())
        LoadConfigurationAtStart();
    // Worked out before the two assignments below; after them the old and new values would be
    // equal and no re-index would ever be offered.
    bool fIndexChanged = (pproj->settings.IndexMembers != 0) != v.FMembers() ||
                         (pproj->settings.IndexFragments != 0) != v.FFragments();
    pproj->settings.IndexMembers = v.FMembers();
    pproj->settings.IndexFragments = v.FFragments();
    CopyCut(pproj->settings.BackupDir, v.szBackup);
    // The setter is called only for a real change of the flag or the path; a path that differs
    // only in case does not count.
    if ((pproj->settings.UseMasterFileList != 0) != v.FMaster() ||
        !FEqualSzNoCase(pproj->settings.MasterFileList, v.szList))
        SetProjMasterFileList(iproj, v.FMaster(), v.szList);
    ProjSetDirty(iproj, true);
    char szWork[256];
    GetProjWorkspacePath(iproj, szWork);
    SetWorkspaceFilePath(szWork);
    // Comes after the settings have been stored, because the path is now asked from the project.
    // The project is synchronised with the list only if the export succeeded. The error is cleared
    // in either case, so a failed export does not stop the steps that follow.
    if (run.fListWritten) {
        char szList[256], szFull[256];
        GetProjMasterFileListPath(iproj, szList);
        MakeFullPath(szList, szFull);
        if (FExportFileList(iproj, "*", szFull))
            FSyncMasterList(iproj, false);
        ErcClear();
    }
    // The new flags are already stored, so answering No keeps them without rebuilding the symbols
    // now. The project files are flushed after either answer.
    if (fIndexChanged) {
        if (FAlertYesNo("You've changed an indexing option for the project's symbol database.\n\nDo you want to "
                        "re-index your whole project now?")) {
            CloseIdleProjects(0);
            BeginProgressCancel(0, 0, "Re-Indexing Project Symbol Database...");
            FReindexProjectSymbols(iproj);
            EndProgress();
        }
        FFlushProjectFiles();
    }
    return 0;
}

int RunNewProjectSettings(NewProjectOptions* popt)
{
    PsRun run{PsKind::NewProject, -1, "New Project Settings", false};
    PsValues v;
    CopyCut(v.szSource, popt->szSourceDir);
    CopyCut(v.szBackup, popt->szBackupDir);
    CopyCut(v.szList, popt->szMasterFileList);
    v.Bind(popt->UseMasterFileList, popt->IndexMembers, popt->IndexFragments);
    // popt is written only after an accepted OK, so a cancelled dialog leaves the caller's options
    // as they were.
    if (RunPs(&run, &v) != 0)
        return 2;
    // The source directory is returned as a full path, whereas the backup directory and the list
    // path are returned as typed, with any path variables still in them.
    MakeFullPath(v.szSource, popt->szSourceDir);
    CopyCut(popt->szBackupDir, v.szBackup);
    CopyCut(popt->szMasterFileList, v.szList);
    popt->UseMasterFileList = v.FMaster();
    popt->IndexMembers = v.FMembers();
    popt->IndexFragments = v.FFragments();
    return 0;
}

// Command 67 is the one handled here; any other number returns the result of CmdNotAvailable.
int AssignCmd(int icmd)
{
    if (icmd == 67)
        return RunProjectSettings();
    return CmdNotAvailable(icmd);
}
