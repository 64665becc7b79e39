// projfilebrowser.cpp: the Project Folder Browser: creation and its place, the idle update, the
// title, the file commands, the options dialog and section.
#include "project/projfilebrowser.h"
#include "commands/cmddoc.h"
#include "desk/desklay.h"
#include "display/sw.h"
#include "doc/doc.h"
#include "extras/compare.h"
#include "extras/print.h"
#include "project/cmdproj.h"
#include "project/project.h"
#include "project/stbfile.h"
#include "search/cmdfind.h"
#include "shell/config.h"
#include "shell/help.h"
#include "shell/hubinit.h"
#include "shell/keymap.h"
#include "symbols/tag.h"
#include "toolbox/coreditbox.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/plex.h"
#include "toolbox/screen.h"
#include "toolbox/sound.h"
#include "toolbox/stb.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Runs the file browser as a project panel: it makes the one browser, keeps it in step with its
// project and the document in use, and carries out file commands on the selected rows. A command
// enters through OnCommand, FDoCommand picks the Cmd method, and that method copies the selection
// before it touches a file. Project notices only set a flag or raise a counter, which Update later
// turns into a folder change or a refresh. The options exist both here in optsFolder and in the
// live panel's opts; the section and dialog functions bring the two together.
BrowserOptions optsFolder;
bool (*pfnShowInExplorer)(const char*) = ShowInExplorer;
int (*pfnSearchFiles)(HeapBlock*) = SearchFilesDlg;

// cmdOpenFile is not run here; Update only looks up its key for the path box's hint.
constexpr int cmdOpenFile = 57;
constexpr int cmdOpen = 346, cmdRemoveFromProject = 372, cmdNewFile = 474, cmdDeleteFromDisk = 475;
constexpr int cmdRenameFile = 477, cmdSearchFilesOf = 630, cmdPrintFile = 647, cmdCompareFile = 776;
constexpr int cmdShowInExplorer = 803;

// The panel gets this table as a bare pointer without a count, so the closing 0 must stay last.
const int32_t rgcmdContext[] = {
    cmdNewFile, cmdOpen | (int32_t)0x80000000, cmdRenameFile, cmdDeleteFromDisk, cmdRemoveFromProject,
    cmdShowInExplorer, -1, 496, 368, 42, cmdSearchFilesOf, cmdCompareFile, -1, cmdPrintFile, -1, 75, 76, -1, 465, 116,
    -1, cmdProjFileBrowserOptions, Desk::cmdPanelToolbar, -1, Desk::cmdPanelHide, 0,
};

const ToolbarButton rgbtnFolder[] = {
    {tbkPush, 75, "bmpOpenProj"}, {tbkPush, 465, "bmpAddFile"}, {tbkPush, 81, "bmpProjRep"},
    {tbkSeparator, 0, ""},        {tbkPush, cmdProjFileBrowserOptions, "bmpProps"}, {tbkEnd, 0, ""},
};

// The name filled in is that of the first folder met. The remove and delete commands ask once and
// apply the answer to every later folder of the selection.
const char szTreeQuestion[] = "%s is a directory.\n\nDo you want to remove all selected directory trees?";

void ApplyDefaults(BrowserOptions* p)
{
    *p = BrowserOptions{};
    // InitDefault has to follow the assignment, which would otherwise overwrite the font and
    // colour it sets.
    p->fc.InitDefault();
}

// One chosen entry of the selection: its path and whether it is a folder.
struct Chosen {
    char szPath[256];
    bool fDir;
};

// The walker's paths with their kinds; false when memory runs out.
bool FCollect(FileBrowser* pfb, std::vector<Chosen>* pv)
{
    // The entries are copied out before a command acts, so opening, deleting or refreshing may
    // change the list's rows without disturbing the command's loop.
    return pfb->FForEachSelected(
        [](FileBrowser*, const char* szPath, void* pvOut) {
            Chosen c = {};
            // A path longer than 255 characters is cut to fit; the folder test on the next line
            // still gets the full path.
            snprintf(c.szPath, sizeof c.szPath, "%s", szPath);
            c.fDir = FIsDirectory(szPath);
            ((std::vector<Chosen>*)pvOut)->push_back(c);
            return true;
        },
        pv);
}

// The selected file rows (not folder ones), after the list was checked to be the file list.
bool FFileRowsOnly(FileBrowser* pfb, std::vector<Chosen>* pv)
{
    BrowserList list;
    Plex* ppl = pfb->GetSelection(&list);
    if (!ppl)
        return false;
    // The folder list can hold a selection too, so the kind of list is tested as well as the
    // count. The answer is kept in fOk because the rows are freed before it is used.
    bool fOk = list == BrowserList::Files && ppl->count > 0;
    FreeHpl(ppl);
    return fOk && FCollect(pfb, pv) && !pv->empty();
}

}  // namespace

// Hands out the record itself. While a panel lives, FWriteProjFolderSection copies the panel's own
// options over it, so a change made here alone does not last; the panel must get it through
// SetOptions.
BrowserOptions& ProjFolderOpts() { return optsFolder; }

// Resets the stored record only. An open panel keeps its own opts until SetOptions is called.
void ResetProjFolderOpts() { ApplyDefaults(&optsFolder); }

// Null puts the real function back, so the pointer is never null and CmdShowInExplorer calls it
// without a test.
void SetShowInExplorerForTest(bool (*pfn)(const char*)) { pfnShowInExplorer = pfn ? pfn : ShowInExplorer; }
void SetSearchFilesForTest(int (*pfn)(HeapBlock*)) { pfnSearchFiles = pfn ? pfn : SearchFilesDlg; }

// ---- The section ----

int FWriteProjFolderSection(XmlNode* psection)
{
    if (ProjFileBrowser* p = PprojFileBrowser()) {
        optsFolder = p->opts;
        // The font is asked of the list after the whole record was copied, so the list's value
        // wins over the one in p->opts.
        if (p->plbFiles)
            p->plbFiles->GetFontColor(&optsFolder.fc);
    }
    const BrowserOptions& o = optsFolder;
    // The chain stops at the first attribute that cannot be added. Those before it stay in the
    // node, and the caller learns of the failure only from the 0.
    return psection->FAddAttrInt("ShowFileSize", o.fShowSize) && psection->FAddAttrInt("ShowFileDate", o.fShowDate)
           && psection->FAddAttrInt("AutoLayout", o.fAutoLayout) && psection->FAddAttrInt("SplitPercent", o.pctSplit)
           && psection->FAddAttrInt("SelectCurFile", o.fSelectCurFile) && o.fc.WriteXml("ListDisplay", psection);
}

void ReadProjFolderSection(const XmlNode* psection)
{
    // Everything is read into a local record that starts from the defaults, so a null section
    // yields the defaults and not a mix with the options in force before.
    BrowserOptions o;
    ApplyDefaults(&o);
    if (psection && psection->attrs) {
        struct Field {
            const char* szName;
            int32_t* pn;
            int32_t nMin, nMax, nMissing, nDefault;
        } rgfield[] = {
            {"ShowFileSize", &o.fShowSize, 0, 1, 0, 0},
            {"ShowFileDate", &o.fShowDate, 0, 1, 0, 0},
            {"AutoLayout", &o.fAutoLayout, 0, 1, 0, 1},
            {"SplitPercent", &o.pctSplit, 0, 100, pctSplitDefault, pctSplitDefault},
            {"SelectCurFile", &o.fSelectCurFile, 0, 1, 0, 1},
        };
        for (const Field& f : rgfield) {
            int32_t n = 0;
            // Above 0 takes the value read, exactly 0 takes nMissing, below 0 takes nDefault.
            // AutoLayout shows the difference: nMissing turns it off, nDefault turns it on.
            int r = psection->ReadAttrIntChecked(f.szName, f.nMin, f.nMax, nullptr, f.nDefault, &n);
            *f.pn = r > 0 ? n : r == 0 ? f.nMissing : f.nDefault;
        }
        // A split stored by hand outside what a drag gives is brought within it.
        o.pctSplit = std::clamp((int)o.pctSplit, pctSplitMin, pctSplitMax);
    }
    // The font is an element of its own, so it is read even when the section has no attributes.
    if (psection)
        o.fc.ReadXml("ListDisplay", psection);
    optsFolder = o;
    if (ProjFileBrowser* p = PprojFileBrowser())
        p->SetOptions(&optsFolder);
}

// ---- The panel ----

ProjFileBrowser::ProjFileBrowser(int32_t iprojIn) : iproj(iprojIn) { SetProjectFolderPlace(this, this); }

ProjFileBrowser::~ProjFileBrowser()
{
    // The place is emptied only while it still names this browser, so a browser that registered
    // later is not thrown out of it.
    if (PpalProjectPlace(placeProjFolderBrowser) == this)
        SetProjectFolderPlace(nullptr, nullptr);
}

// Only the browser takes the fifth place.
ProjFileBrowser* PprojFileBrowser() { return static_cast<ProjFileBrowser*>(PpalProjectPlace(placeProjFolderBrowser)); }

// Only marks the work. The next Update moves to the project's source folder and then refreshes, so
// several changes in a row cost one move.
void ProjFileBrowser::SetPanelProject(int32_t iprojIn)
{
    iproj = iprojIn;
    RequestRefresh();
    fGoToProjectDir = true;
}

void ProjFileBrowser::OnPanelProjectChanged(int32_t iprojIn)
{
    if (iproj == iprojIn)
        RequestRefresh();
}

void ProjFileBrowser::OnPanelProjectClosed(int32_t iprojIn)
{
    if (iproj == iprojIn) {
        RequestRefresh();
        // With -1 in place FDoCommand refuses the panel's commands and Update no longer looks for
        // a project folder.
        iproj = -1;
    }
}

ProjFileBrowser* ProjFileBrowserNew(int32_t iprojIn)
{
    // The constructor takes the shared place unasked, so a second browser has to be stopped before
    // it is constructed.
    if (PprojFileBrowser())
        return nullptr;
    char szStart[256] = "";
    if (iprojIn >= 0)
        GetProjSourceDir(iprojIn, szStart);
    if (!szStart[0])
        GetCurDir(szStart);
    auto p = new (std::nothrow) ProjFileBrowser(iprojIn);
    if (!p)
        return nullptr;
    // The options go in twice: here as plain data before the window exists, and through SetOptions
    // once Create has succeeded.
    p->opts = optsFolder;
    if (!FileBrowser::Create(p, "Folders", szStart, "ProjectFolderPanel"))
        return nullptr;
    p->rgCmdContext = rgcmdContext;
    p->SetImage("bmpProps");
    p->SetToolbar(rgbtnFolder);
    p->SetOptions(&optsFolder);
    return p;
}

void ProjFileBrowser::OnBrowserChanged(int kind)
{
    if (kind != fbcDirectory && kind != fbcPattern)
        return;
    char sz[600];
    // The pattern is named only when it narrows the list: C:\src with *.c is titled C:\src\*.c,
    // while * gives just C:\src.
    if (strcmp(szPattern, "*") != 0)
        snprintf(sz, sizeof sz, "%s\\%s", szDir, szPattern);
    else
        snprintf(sz, sizeof sz, "%s", szDir);
    SetTitle(sz, true);
}

bool ProjFileBrowser::FOpenSelection()
{
    std::vector<Chosen> chosen;
    if (!FCollect(this, &chosen))
        return false;
    // Nine entries open without a question; the tenth brings it.
    if (chosen.size() >= 10 && !FAlertYesNoDefNo("Are you sure you want to open all %d items?", (int)chosen.size()))
        return false;
    // The first entry that fails ends the run. The show state is restored only after all of them
    // opened, so after a failure the panel stays as it is.
    for (const Chosen& c : chosen)
        if (OpenFileInWindow(c.szPath) != 0)
            return false;
    RestoreShowState();
    return true;
}

// Both arguments are ignored, so forced and idle calls do the same work. The move to the project's
// folder comes before the move to the current file, so the file wins when both are due in one
// pass.
void ProjFileBrowser::Update(bool, bool)
{
    if (!hwnd)
        return;
    // The FileOpenAction option decides which command's key is named: cmdOpenFile when the option
    // holds this browser's command, else the browser's own command.
    int cmdHint = FileOpts().FileOpenAction == cmdProjFileBrowser ? cmdOpenFile : cmdProjFileBrowser;
    KeyCode kc = KeyOfCmd(cmdHint);
    // kcHint starts at -1, so the first pass sets the text even when the command has no key and kc
    // is 0. Later passes touch the box only after the binding changed.
    if (kc != kcHint) {
        kcHint = kc;
        char sz[300];
        if (kc) {
            char szKey[cbKeyCodeName];
            snprintf(sz, sizeof sz, "File Path (%s)", KeyCodeName(kc, szKey));
        } else
            snprintf(sz, sizeof sz, "File Path");
        SetPathBoxCue(sz);
    }
    // The flag is cleared even when the project has no source folder, so the move is tried once
    // and does not pull the user back later. Without a project it stays set until one arrives.
    if (fGoToProjectDir && iproj >= 0) {
        char szSource[256] = "";
        GetProjSourceDir(iproj, szSource);
        fGoToProjectDir = false;
        if (szSource[0])
            GoToFile(szSource, "");
    }
    // Nothing is followed while the panel has the focus, so the selection does not move while the
    // user works in it.
    if (opts.fSelectCurFile && !FHasFocus()) {
        Sw* psw = PswFromHwnd(::GetFocus());
        if (psw && psw->pdoc) {
            char szPath[256], szFolder[256], szFile[256];
            GetDocPath(psw->pdoc, szPath);
            SplitPath(szPath, szFolder, szFile);
            // A path without a folder or a name, or one whose folder no longer exists, leaves the
            // browser where it is.
            if (szFolder[0] && szFile[0] && FIsDirectory(szFolder))
                GoToFile(szFolder, szFile);
        }
    }
    // Requests are counted, not queued: three before this pass end in one Refresh. The counter is
    // levelled before the call, so a request raised during Refresh is met by the next pass.
    if (cRefreshRequests != cRefreshDone) {
        cRefreshDone = cRefreshRequests;
        Refresh();
    }
    FillMissingIcons(true);
}

void ProjFileBrowser::ShowHelp() { HelpOnCmd(cmdProjFileBrowser); }

bool ProjFileBrowser::FGetSelectedLocation(TagLoc* ploc)
{
    char szPath[256];
    if (!GetSelectedPath(szPath))
        return false;
    TagLocFromFile(ploc, szPath, iproj, true);
    if (FIsDirectory(szPath))
        ploc->info.tt = 24;
    return true;
}

// ---- Commands ----

LRESULT ProjFileBrowser::OnCommand(int code, int id, HWND hwndCtl)
{
    int result = 0;
    // A message from a child control goes on to the base class, since a control's id could equal
    // one of the command numbers.
    if (!hwndCtl || hwndCtl == hwnd) {
        // The command's result is dropped here: the message counts as handled even when the
        // command failed or the user declined.
        if (FDoCommand(id, &result))
            return 0;
    }
    return FileBrowser::OnCommand(code, id, hwndCtl);
}

bool ProjFileBrowser::FDoCommand(int cmd, int* presult)
{
    // Without a project all the commands are refused, and OnCommand then passes them to the base
    // class.
    if (iproj < 0)
        return false;
    switch (cmd) {
    case cmdOpen: *presult = CmdOpen(); break;
    case cmdRemoveFromProject: *presult = CmdRemoveFromProject(); break;
    case cmdNewFile: *presult = CmdNewFile(); break;
    case cmdDeleteFromDisk: *presult = CmdDelete(); break;
    case cmdRenameFile: *presult = CmdRename(); break;
    case cmdSearchFilesOf: *presult = CmdSearchFiles(); break;
    case cmdPrintFile: *presult = CmdPrint(); break;
    case cmdCompareFile: *presult = CmdCompare(); break;
    case cmdShowInExplorer: *presult = CmdShowInExplorer(); break;
    default: return false;
    }
    return true;
}

// Here, as in the remove, new, delete and rename commands, 0 means done, 1 failed or nothing
// usable selected, 2 declined by the user. A file that does not open does not stop the others.
int ProjFileBrowser::CmdOpen()
{
    std::vector<Chosen> chosen;
    if (!FFileRowsOnly(this, &chosen)) {
        BeepError();
        return 1;
    }
    if (chosen.size() >= 3 && !FAlertYesNoDefNo("Are you sure you to open all %d files?", (int)chosen.size()))
        return 2;
    bool fFirst = true;
    for (const Chosen& c : chosen) {
        if (c.fDir)
            continue;
        // The user can break off only after the first file; files opened by then stay open.
        if (!fFirst && FUserCancel())
            return 2;
        fFirst = false;
        OpenFileInWindow(c.szPath);
    }
    return 0;
}

int ProjFileBrowser::CmdRemoveFromProject()
{
    std::vector<Chosen> chosen;
    if (!FCollect(this, &chosen) || chosen.empty()) {
        BeepError();
        return 1;
    }
    if (!FAlertYesNoDefNo("Are you sure you want to remove the selected files and directories from the project?"))
        return 2;
    int answerDirs = 0;   // 3 Yes, 4 No, once asked
    for (const Chosen& c : chosen) {
        if (!c.fDir) {
            FRemoveProjectFile(iproj, c.szPath, true, false);
            continue;
        }
        // The question comes at the first folder. With a.c selected ahead of two folders, a.c is
        // already out of the project by then, and Cancel does not bring it back.
        if (!answerDirs) {
            answerDirs = AlertYesNoCancel(szTreeQuestion, c.szPath);
            if (answerDirs == 2)
                return 2;
        }
        if (answerDirs == 3 && !FRemoveDirFromProj(c.szPath, true))
            return 1;
    }
    return 0;
}

int ProjFileBrowser::CmdNewFile()
{
    char szPath[256];
    MakePath(szDir, "", szPath);
    if (!szPath[0])
        snprintf(szPath, sizeof szPath, "%s", szDir);
    ErcClear();
    int kind = 4;
    if (FChooseSavePath("New File", szPath, true, &kind) != 1)
        return 2;
    // A document of this path is already open, and a second one under the same path would compete
    // with it for the file.
    if (PdocFromPath(szPath)) {
        AlertWarning("Cannot create %s because it is already open.", szPath);
        return 1;
    }
    Doc* pdoc = PdocNew(szPath);
    if (!pdoc)
        return 1;
    // Saving may close the document, so its id is kept and the pointer is looked up again before
    // it is used.
    int32_t docId = pdoc->docId;
    int r = SaveDocTo(pdoc, false, szPath);
    // The document served only to write the file, so it is closed without a question, after a
    // failed save too.
    if (Doc* pdocLeft = PdocFromDocId(docId))
        FCloseDocNoAsk(pdocLeft);
    Refresh();
    Update(false, false);
    return r == 0 ? 0 : 1;
}

int ProjFileBrowser::CmdDelete()
{
    std::vector<Chosen> chosen;
    if (!FCollect(this, &chosen) || chosen.empty()) {
        BeepError();
        return 1;
    }
    if (FileOpts().ConfirmDelete
        && !FAlertYesNoDefNo("Are you sure you want to permanently DELETE the selected files? This cannot be undone."))
        return 2;
    // This second question does not depend on the ConfirmDelete option: with that option off, ten
    // entries still bring one question, and with it on they bring two.
    if (chosen.size() >= 10
        && !FAlertYesNoDefNo("Are you sure you to DELETE all %d files from disk? This cannot be undone.",
                             (int)chosen.size()))
        return 2;
    int cDeleted = 0;
    int answerDirs = 0;
    for (const Chosen& c : chosen) {
        if (c.fDir) {
            if (!answerDirs) {
                answerDirs = AlertYesNoCancel(szTreeQuestion, c.szPath);
                // Every early way out of the loop refreshes, because entries handled before this
                // one may already be gone from the disk.
                if (answerDirs == 2) {
                    Refresh();
                    return 2;
                }
            }
            if (answerDirs != 3)
                continue;
            // Leaving the folder first: a folder that is current cannot go.
            if (FPathInDir(c.szPath, szDir) || !_stricmp(c.szPath, szDir)) {
                // When the folder shown is itself the one to go, say C:\a\b, C:\a becomes the
                // current directory.
                char szParent[256];
                SplitPath(c.szPath, szParent, nullptr);
                FSetCurDir(szParent);
            }
            if (!FDeleteDirTreeShell(c.szPath)) {
                ErcClear();
                AlertWarning("%s could not be deleted.", c.szPath);
                Refresh();
                return 1;
            }
            ++cDeleted;
            continue;
        }
        int r = DeleteFileAndDoc(c.szPath);
        if (r == 2)
            continue;   // the user kept the file's modified document
        if (r != 0) {
            ErcClear();
            AlertWarning("%s could not be deleted.", c.szPath);
            Refresh();
            return 1;
        }
        ++cDeleted;
    }
    // Reached with 0 when the user answered No for the folders or kept each modified document; the
    // message tells that nothing happened.
    if (cDeleted == 0)
        AlertInfo("No files were deleted.");
    Refresh();
    return 0;
}

int ProjFileBrowser::CmdRename()
{
    char szPath[256];
    if (!GetSelectedPath(szPath)) {
        BeepError();
        return 1;
    }
    if (FIsDirectory(szPath)) {
        AlertWarning("Cannot rename directory in this view.");
        return 1;
    }
    char szCaption[300], szNew[256];
    snprintf(szCaption, sizeof szCaption, "Rename %s", szPath);
    snprintf(szNew, sizeof szNew, "%s", szPath);
    int kind = 4;
    if (FChooseSavePath(szCaption, szNew, false, &kind) != 1)
        return 2;
    // The rename works on a document, so a file that is not open is opened for it. fWasOpen then
    // decides whether the document is closed again; one the user had open stays.
    Doc* pdoc = PdocFromPath(szPath);
    bool fWasOpen = pdoc != nullptr;
    if (!pdoc)
        pdoc = PdocOpenInteractive(szPath, false, false, -1, iproj, 0, -1);
    if (!pdoc)
        return 1;
    int32_t docId = pdoc->docId;
    int r = RenameDocFile(pdoc, szNew, true);
    Doc* pdocLeft = PdocFromDocId(docId);
    if (!fWasOpen && pdocLeft)
        FCloseDocNoAsk(pdocLeft);
    Refresh();
    return r == 0 ? 0 : 1;
}

int ProjFileBrowser::CmdSearchFiles()
{
    BrowserList list;
    Plex* ppl = GetSelection(&list);
    int cRows = ppl ? ppl->count : 0;
    FreeHpl(ppl);
    std::vector<Chosen> chosen;
    // Any number of rows will do from the file list, but from the folder list exactly one.
    if (list == BrowserList::None || (list == BrowserList::Dirs && cRows != 1) || !FCollect(this, &chosen)
        || chosen.empty()) {
        BeepError();
        return 1;
    }
    HeapBlock* hstb = HstbNewForCount((uint32_t)chosen.size() + 1);
    if (!hstb)
        return 1;
    // Each path is stored with a value that tells its kind: valStbFolder for a folder, -1 for a
    // file.
    for (const Chosen& c : chosen)
        if (!FAppendSzToStb(hstb, c.szPath, c.fDir ? valStbFolder : -1)) {
            // The table passes to the dialog only with the call below, so a failure before that
            // has to free it here.
            FreeFileList(hstb);
            return 1;
        }
    return pfnSearchFiles(hstb);
}

int ProjFileBrowser::CmdPrint()
{
    std::vector<Chosen> chosen;
    if (!FFileRowsOnly(this, &chosen)) {
        BeepError();
        return 1;
    }
    if (chosen.size() > 1 && !FAlertYesNoDefNo("Are you sure you to print all %d files?", (int)chosen.size()))
        return 2;
    bool fFirst = true;
    for (const Chosen& c : chosen) {
        if (c.fDir)
            continue;
        // The flag is true for the first file printed and false for the rest. A failure returns at
        // once, so it is never passed as true twice.
        bool fOk = PrintFile(c.szPath, fFirst);
        if (!fOk)
            return 1;
        fFirst = false;
    }
    return 0;
}

int ProjFileBrowser::CmdCompare()
{
    char szPath[256];
    if (!GetSelectedPath(szPath) || FIsDirectory(szPath)) {
        BeepError();
        return 1;
    }
    return CompareFilesDialog(szPath);
}

int ProjFileBrowser::CmdShowInExplorer()
{
    char szPath[256];
    if (!GetSelectedPath(szPath)) {
        BeepError();
        return 1;
    }
    return pfnShowInExplorer(szPath) ? 0 : 1;
}

// ---- Creation, showing, the host ----

bool FEnsureProjFileBrowser()
{
    ProjFileBrowser* p = PprojFileBrowser();
    if (!p && !(p = ProjFileBrowserNew(iprojCurrent)))
        return false;
    if (FAddProjectPanel(p, p->iproj))
        return true;
    // A browser no host holds (the desk not up yet) would stand alone in the frame.
    if (!p->phost)
        p->DestroySelf();
    return false;
}

void ShowProjFileBrowser(bool fShow)
{
    deskMgr.MarkLayoutChanged();
    // Hiding must not create a browser, so it is made only when it is to be shown.
    if (fShow && !FEnsureProjFileBrowser())
        return;
    if (ProjFileBrowser* p = PprojFileBrowser()) {
        p->Show(fShow);
        if (fShow && p->phost)
            p->phost->ShowHost(true);
    }
}

void ActivateProjFileBrowser()
{
    if (!FEnsureProjFileBrowser())
        return;
    ProjFileBrowser* p = PprojFileBrowser();
    // The state is saved before Activate changes it; FOpenSelection goes back to it once the files
    // are open.
    p->SaveShowState();
    p->Activate();
    p->Update(false, false);
}

int CmdToggleProjFileBrowser()
{
    // Showing the panel may move the focus, so the window that has it is noted first and gets it
    // back at the end, if it still exists.
    HWND hwndFocus = ::GetFocus();
    ProjFileBrowser* p = PprojFileBrowser();
    if (p && p->phost && p->FIsVisible()) {
        p->Show(false);
    } else {
        if (!FEnsureProjFileBrowser())
            return 2;
        p = PprojFileBrowser();
        p->Show(true);
        if (p->phost)
            p->phost->ShowHost(true);
    }
    deskMgr.MarkLayoutChanged();
    if (PprojFileBrowser() && PprojFileBrowser()->FIsVisible() && hwndFocus && ::IsWindow(hwndFocus))
        ::SetFocus(hwndFocus);
    return 0;
}

namespace {

constexpr int keyShowSize = 16, keyShowDate = 17, keyAutoLayout = 20, keySelectCur = 21, keyFontColor = 14;

// The font button changes the live lists at once, before OK. On Cancel, CmdProjFileBrowserOptions
// puts its saved copy back.
int32_t FolderOptionsProc(DlgRunState*, int msg, int key, intptr_t, intptr_t)
{
    if (msg == dlgmCommand && key == keyFontColor) {
        ProjFileBrowser* p = PprojFileBrowser();
        if (p && p->plbFiles && p->plbFiles->EditFontColor()) {
            p->plbFiles->GetFontColor(&p->opts.fc);
            // Only the file list was edited, so the folder list is given the same font and colour
            // to match.
            if (p->plbDirs)
                p->plbDirs->SetFontColor(&p->opts.fc);
        }
    }
    return 0;
}

// The check boxes must keep the order of values[] in CmdProjFileBrowserOptions: size, date,
// layout, current file.
const DlgItem rgitFolderOptions[] = {
    {0, 60, 1, 15, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 60, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 1, 4, 57, "Show Columns", ditGroupBox, 0, 0, 0, 0},
    {1, 3, 1, 14, "File Size", ditCheck, 0, keyShowSize, 0, 0},
    {2, 3, 1, 14, "File Date", ditCheck, 0, keyShowDate, 0, 0},
    {4, 1, 4, 57, "Options", ditGroupBox, 0, 0, 0, 0},
    {5, 3, 1, 50, "Layout based on window shape", ditCheck, 0, keyAutoLayout, 0, 0},
    {6, 3, 1, 50, "Select the folder and file entry of the current file", ditCheck, 0, keySelectCur, 0, 0},
    {4, 60, 1, 15, "Font & Color...", ditButton, 0, keyFontColor, 0, 0},
    {6, 60, 1, 15, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtFolderOptions = {0, 0, 900, 77, "Project Folder Browser Options", nullptr, dlgfCaption, 151,
                                  rgitFolderOptions};

}  // namespace

int CmdProjFileBrowserOptions()
{
    ProjFileBrowser* p = PprojFileBrowser();
    if (!p)
        return 0;
    BrowserOptions saved = p->opts;
    intptr_t values[] = {p->opts.fShowSize, p->opts.fShowDate, p->opts.fAutoLayout, p->opts.fSelectCurFile};
    int key = DlgRunWithProc(&dtFolderOptions, sizeof dtFolderOptions, values, FolderOptionsProc);
    // The panel may have been closed while the dialog ran, so it is looked up again before use.
    p = PprojFileBrowser();
    if (!p)
        return 2;
    if (key != dlgKeyOk) {
        p->SetOptions(&saved);
        optsFolder = saved;
        return 2;
    }
    deskMgr.MarkLayoutChanged();
    SetConfigDirty();
    // Starts from p->opts and not from saved, so a font picked in the dialog is kept along with
    // the split.
    BrowserOptions o = p->opts;
    o.fShowSize = values[0] != 0;
    o.fShowDate = values[1] != 0;
    o.fAutoLayout = values[2] != 0;
    o.fSelectCurFile = values[3] != 0;
    optsFolder = o;
    p->SetOptions(&o);
    return 0;
}

// ---- Add File's start ----

bool FProjFileBrowserStartPath(char* szPath)
{
    szPath[0] = 0;
    ProjFileBrowser* p = PprojFileBrowser();
    if (!p || !p->FHasFocus() || !p->GetSelectedPath(szPath) || FIsDirectory(szPath)) {
        // GetSelectedPath may have filled the buffer before the folder test failed, so it is
        // emptied again.
        szPath[0] = 0;
        return false;
    }
    return true;
}
