// symlistpal.cpp: the project panels' base: rows as locations, the staleness of the rows, and the
// panel commands on the selected files and symbols.
#include "desk/symlistpal.h"
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "doc/docsave.h"
#include "extras/compare.h"
#include "extras/print.h"
#include "lang/parse.h"
#include "project/cmdproj.h"
#include "project/project.h"
#include "search/cmdfind.h"
#include "search/relwin.h"
#include "search/searchproj.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "symbols/cmdtag.h"
#include "symbols/syminfo.h"
#include "symbols/tagdesc.h"
#include "symbols/tagdoc.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/coreditbox.h"
#include "toolbox/filepath.h"
#include "toolbox/plex.h"
#include "toolbox/sound.h"
#include "toolbox/stb.h"
#include <cstdio>
#include <cstring>

namespace {

// Turns the rows of a project panel into locations, files and folders, and runs the panel's
// commands on them. The derived panel supplies GetItem, and opening, comparing, deleting or
// printing a row starts from the location it fills in. Staleness is kept as counts: events raise
// cChanges, NoteBuilt copies the counts after a build, and FNeedsRebuild compares them. DoCommand
// acts on the current row or hands over to a Cmd method, and those that work on several files go
// through SelectedRows. A command that has changed files updates the list or marks it stale before
// it returns.
enum : int {
    cmdBrowseSymbols = 61, cmdInfo = 82, cmdJumpToDefinition = 86, cmdReferences = 295, cmdOpen = 346,
    cmdRemoveFromProject = 372, cmdFileList = 460, cmdSymbolList = 461, cmdSymbolCategories = 462,
    cmdFolderBrowser = 466, cmdFileTypes = 467, cmdNewFile = 474, cmdDeleteFromDisk = 475, cmdRenameFile = 477,
    cmdSearchSelectedFiles = 630, cmdPrintFile = 647, cmdShowInRelations = 774, cmdCompareFile = 776,
    cmdShowInExplorer = 803,
};

constexpr char szDirectoryQuestion[] = "%s is a directory.\n\nDo you want to remove all selected directory trees?";

// The last part of a path, so that "C:\src\." counts as ".".
bool FDotFolder(const char* szPath)
{
    char szLeaf[256];
    SplitPath(szPath, nullptr, szLeaf);
    // The whole string is tested as well as its last part, so both a bare ".." and a path ending
    // in one are caught. Callers skip such rows, as acting on them would take in the folder itself
    // or its parent.
    return FDotOrDotDot(szLeaf) || FDotOrDotDot(szPath);
}

// The directory question, asked at the first folder only: false when the folder is to be left
// out; *pfStop for Cancel. *panswer keeps the answer (0 not asked yet, 3 Yes, 4 No).
bool FTakeFolder(const char* szPath, int* panswer, bool* pfStop)
{
    if (*panswer == 0) {
        // With three folders selected and Yes at the first, *panswer becomes 3 and the other two
        // are taken without a question. Cancel (2) is not stored but goes out through *pfStop, so
        // the caller can tell "stop" from "leave this one out".
        int a = AlertYesNoCancel(szDirectoryQuestion, szPath);
        if (a == 2) {
            *pfStop = true;
            return false;
        }
        *panswer = a;
    }
    return *panswer == 3;
}

// The last level of a location's name: what the symbol commands look up.
void LocName(const TagLoc* ploc, char* szSym) { GetSadLastLevel(&ploc->info.sad, szSym); }

} // namespace

// ---- ISymListPal ----

int SymListPal::GetCurrentItem(TagLoc* ploc)
{
    int row;
    char szText[cbEditBoxText];
    GetChoice(&row, szText);
    return GetItem(row, szText, ploc);
}

int SymListPal::OpenRow(int row, const char* szFilter)
{
    TagLoc loc;
    ClearTagLoc(&loc);
    if (!GetItem(row, szFilter, &loc))
        return 0;
    // The show state is restored once the row is known to have a location, so a failed lookup
    // leaves the panel as it is.
    RestoreShowState();
    // TagLocJump answers 0 for success; this turns it into the 1 that OpenRow promises.
    return TagLocJump(&loc) == 0 ? 1 : 0;
}

int SymListPal::GetRowFile(int row, char* szPath, bool* pfFolder)
{
    TagLoc loc;
    ClearTagLoc(&loc);
    // A symbol row has a location too, but of another type, so it ends here with szPath and
    // *pfFolder untouched. Callers must not read them after a 0.
    if (!GetItem(row, "", &loc) || (loc.info.tt != ttFile && loc.info.tt != ttDirectory))
        return 0;
    // The caller's buffer must hold 256 bytes; a longer path is cut, with its ending zero kept.
    snprintf(szPath, 256, "%s", loc.info.sad.szPath);
    *pfFolder = loc.info.tt == ttDirectory;
    return 1;
}

int SymListPal::GetFocusedItem(TagLoc* ploc)
{
    if (!FIsVisible() || !FHasFocus())
        return 0;
    return GetCurrentItem(ploc);
}

void SymListPal::SetProject(int32_t iprojNew)
{
    // Counted even when iprojNew is the project already shown, so setting it again is a change as
    // well.
    ++cChanges;
    iproj = iprojNew;
}

void SymListPal::ProjectChanged(int32_t iprojChanged)
{
    if (iprojChanged == iproj)
        ++cChanges;
}

void SymListPal::ProjectClosed(int32_t iprojClosed)
{
    if (iprojClosed != iproj)
        return;
    ++cChanges;
    // With -1 here DoCommand refuses its commands and FNeedsRebuild asks for no project count. It
    // is set before the filter and the selection are cleared, so whatever those calls set off
    // already sees a panel without a project.
    iproj = -1;
    ClearFilter();
    SelectItem(-1);
}

void SymListPal::ProjectOpened(int32_t iprojOpened) { SetProject(iprojOpened); }

int SymListPal::FNeedsRebuild()
{
    if (cChanges != cBuilt)
        return 1;
    // This catches changes that no event reported to the panel: with projStamp 7 from the last
    // build and a count of 8 now, the rows are stale. A panel without a project skips the test, as
    // -1 names none.
    if (iproj != -1 && GetProjChangeCount(iproj) != projStamp)
        return 1;
    return DocTypesChangeCount() != docTypeStamp ? 1 : 0;
}

int SymListPal::DocTypeOfCurrentRow()
{
    char szPath[256];
    bool fFolder = false;
    if (!GetCurrentRowFile(szPath, &fFolder) || fFolder)
        return 0;
    return DocTypeOfFile(szPath);
}

// ---- Helpers ----

void SymListPal::NoteBuilt()
{
    // The copies declare everything counted so far as shown. A change that came in between the
    // building and this call would be lost, so the call must follow the build directly.
    cBuilt = cChanges;
    projStamp = iproj != -1 ? GetProjChangeCount(iproj) : -1;
    docTypeStamp = DocTypesChangeCount();
}

int SymListPal::GetCurrentRowFile(char* szPath, bool* pfFolder)
{
    int row = HwndList() ? LbCurSel(HwndList()) : -1;
    if (row < 0)
        return 0;
    return GetRowFile(row, szPath, pfFolder);
}

std::vector<int> SymListPal::SelectedRows()
{
    std::vector<int> rows;
    // A null selection gives an empty vector through the loop's test. The row numbers are copied
    // out so that the plex can be freed here and callers have nothing to release.
    Plex* ppl = HplexSelection();
    for (int i = 0; ppl && i < ppl->count; ++i)
        rows.push_back(*(int32_t*)PInPl(ppl, i));
    FreeHpl(ppl);
    return rows;
}

void SymListPal::UpdateNow() { Update(true, false); }

int SymListPal::CompareSelected()
{
    std::vector<int> rows = SelectedRows();
    // Rows after the second are ignored without a message.
    if (rows.size() < 2) {
        AlertWarning("You must select two symbols to compare.");
        return 0;
    }
    TagLoc rgloc[2];
    // Both are cleared before either is loaded, because release() goes over both even when the
    // first load fails.
    for (TagLoc& loc : rgloc)
        ClearTagLoc(&loc);
    // Released last opened first: a document both symbols share belongs to the first.
    auto release = [&rgloc] {
        TagLocReleaseDoc(&rgloc[1]);
        TagLocReleaseDoc(&rgloc[0]);
    };
    for (int i = 0; i < 2; ++i) {
        bool fLoaded = GetItem(rows[i], "", &rgloc[i]);
        if (fLoaded) {
            // The warning below names the file; the load's own message would be a second one.
            SuppressAlerts();
            fLoaded = FTagLocLoadDoc(&rgloc[i]);
            // Alerts must be on again before the warning below, or that warning would be held back
            // too.
            ResumeAlerts();
        }
        if (!fLoaded) {
            AlertWarning("Could not open %s", TagLocPath(&rgloc[i]));
            release();
            return 0;
        }
    }
    char rgszTitle[2][600];
    bool fOk = true;
    for (int i = 0; i < 2 && fOk; ++i) {
        const TagLoc& loc = rgloc[i];
        char szSym[256], szFile[256];
        GetTagLocDisplayName(&loc, szSym);
        SplitPath(TagLocPath(&loc), nullptr, szFile);
        // The title names the scratch document and is also what ShowAndCompare gets, so it has to
        // outlive the loop. Two names of 255 characters and " in " take 514, which fits the 600.
        snprintf(rgszTitle[i], sizeof rgszTitle[i], "%s in %s", szSym, szFile);
        Doc* pdoc = PdocNewScratch(rgszTitle[i]);
        if (!pdoc) {
            fOk = false;
            break;
        }
        DocSetLang(pdoc, loc.info.ilang);
        int32_t lnFirst = loc.info.lnFirst, lnLast = loc.info.lnLast;
        if (lnLast < lnFirst)
            lnLast = lnFirst;
        int32_t cln = loc.doc ? loc.doc->cln : 0;
        if (lnLast >= cln)
            lnLast = cln - 1;
        fOk = lnFirst >= 0 && lnFirst <= lnLast
              && FDocCopyLines(loc.doc, lnFirst, lnLast - lnFirst + 1, pdoc, 0, pdoc->cln);
        if (fOk)
            FParseDoc(pdoc, false, false);
        else
            DocFree(pdoc, false);
    }
    // The source documents can go before the compare, since the scratch documents hold copies of
    // the lines.
    release();
    if (!fOk) {
        ErcAlertPending();
        return 0;
    }
    ShowAndCompare(rgszTitle[0], rgszTitle[1]);
    return 1;
}

// ---- Commands ----

int SymListPal::DoCommand(int icmd)
{
    // 0 means the command was not handled. A handled one answers 1 even when the row had no
    // location or the user cancelled, so the result says nothing about success.
    if (iproj == -1)
        return 0;
    TagLoc loc;
    ClearTagLoc(&loc);
    char szSym[256], szPath[256];
    bool fFolder = false;
    switch (icmd) {
    case cmdBrowseSymbols:
        if (GetCurrentItem(&loc)) {
            LocName(&loc, szSym);
            BrowseProjectSymbols(szSym);
        }
        return 1;
    case cmdInfo:
        if (GetCurrentItem(&loc)) {
            // The key that closed the dialog decides what follows; one that is neither a jump nor
            // references just ends the command.
            int key = ShowSymbolInfo(&loc, false, true);
            if (key == keyInfoJump) {
                TagLocJump(&loc);
            } else if (key == keyInfoReferences) {
                LocName(&loc, szSym);
                LookupReferencesFor(szSym);
            }
        }
        return 1;
    case cmdJumpToDefinition:
    case cmdOpen: {
        int row;
        char szText[cbEditBoxText];
        GetChoice(&row, szText);
        OpenRow(row, szText);
        return 1;
    }
    case cmdReferences:
        if (GetCurrentItem(&loc)) {
            LocName(&loc, szSym);
            LookupReferencesFor(szSym);
        }
        return 1;
    case cmdRemoveFromProject:
        CmdRemoveFiles();
        return 1;
    case cmdFileList:
    case cmdSymbolList:
    case cmdSymbolCategories:
    case cmdFolderBrowser:
    case cmdFileTypes:
        RunCmd(icmd, 0);
        return 1;
    case cmdNewFile:
        CmdNewFile();
        return 1;
    case cmdDeleteFromDisk:
        CmdDeleteFiles();
        return 1;
    case cmdRenameFile:
        CmdRename();
        return 1;
    case cmdSearchSelectedFiles:
        CmdSearchFiles();
        return 1;
    case cmdPrintFile:
        CmdPrintFiles();
        return 1;
    case cmdShowInRelations:
        if (GetCurrentItem(&loc)) {
            ShowRelationsOfLoc(&loc);
            Activate();
        }
        return 1;
    case cmdCompareFile:
        if (GetCurrentRowFile(szPath, &fFolder) && !fFolder)
            CompareFilesDialog(szPath);
        return 1;
    case cmdShowInExplorer:
        if (GetCurrentRowFile(szPath, &fFolder))
            ShowInExplorer(szPath);
        return 1;
    default:
        return 0;
    }
}

// Answers 1 without a selection, 2 when the question is declined and 0 once the loop has run, even
// if it stopped early. DoCommand drops the value.
int SymListPal::CmdRemoveFiles()
{
    std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        BeepError();
        return 1;
    }
    if (!FAlertYesNoDefNo("Are you sure you want to remove the selected files from the project?"))
        return 2;
    int answer = 0;
    bool fStop = false;
    for (int row : rows) {
        char szPath[256];
        bool fFolder = false;
        if (!GetRowFile(row, szPath, &fFolder))
            continue;
        bool fOk;
        if (fFolder) {
            if (FDotFolder(szPath))
                continue;
            if (!FTakeFolder(szPath, &answer, &fStop)) {
                // Cancel leaves the loop and not the method, so that UpdateNow still shows the
                // removals made before it. A failed removal ends the loop in the same way.
                if (fStop)
                    break;
                continue;
            }
            // Folder trees go through the current project's removal; the panels show that project.
            fOk = iproj == iprojCurrent && FRemoveDirFromProj(szPath, true);
        } else {
            fOk = FRemoveProjectFile(iproj, szPath, false, false);
        }
        if (!fOk)
            break;
    }
    UpdateNow();
    return 0;
}

int SymListPal::CmdNewFile()
{
    int row;
    char szText[cbEditBoxText];
    GetChoice(&row, szText);
    if (szText[0])
        FSetCurDir(szText);   // the filter box may name the new file's folder
    char szPath[256] = "";
    int kind = 4;
    if (FChooseSavePath("New File", szPath, true, &kind) != 1)
        return 2;
    // A second document for a path that is open already would clash with the first, so this is
    // refused before anything is made.
    if (PdocFromPath(szPath)) {
        AlertWarning("Cannot create %s because it is already open.", szPath);
        return 1;
    }
    Doc* pdoc = PdocNew(szPath);
    if (!pdoc) {
        ErcAlertPending();
        return 1;
    }
    int fSaved = FDocSaveAs(pdoc, szPath, true, 0);
    // The document served only to write the file, so it is closed whether or not the save worked;
    // fSaved keeps the outcome for the result.
    FCloseDocNoAsk(pdoc);
    UpdateNow();
    return fSaved ? 0 : 1;
}

int SymListPal::CmdDeleteFiles()
{
    std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        BeepError();
        return 1;
    }
    if (FileOpts().ConfirmDelete && !FAlertYesNoDefNo("Are you sure you want to permanently DELETE the selected files?"))
        return 2;
    // Four rows or more are asked about even with ConfirmDelete off. The number is that of rows,
    // so a folder counts as one whatever it holds.
    if (rows.size() >= 4 && !FAlertYesNoDefNo("Are you sure you to DELETE all %d files from DISK?", (int)rows.size()))
        return 2;
    int answer = 0, cDeleted = 0;
    bool fStop = false;
    for (int row : rows) {
        char szPath[256];
        bool fFolder = false;
        if (!GetRowFile(row, szPath, &fFolder))
            continue;
        bool fOk;
        if (fFolder) {
            if (FDotFolder(szPath))
                continue;
            if (!FTakeFolder(szPath, &answer, &fStop)) {
                if (fStop) {
                    // Earlier rows may be deleted by now, so the list goes stale on this way out
                    // as well.
                    MarkListChanged();
                    return 2;
                }
                continue;
            }
            fOk = FDeletePath(szPath);
        } else {
            int r = DeleteFileAndDoc(szPath);
            if (r == 2)
                continue;   // the user kept the file's document, or the program holds the file
            fOk = r == 0;
        }
        if (!fOk) {
            AlertWarning("%s could not be deleted.", szPath);
            MarkListChanged();
            return 1;
        }
        ++cDeleted;
    }
    // Reached with 0 when each row was skipped: no file behind it, a dot folder, No to the
    // directory question, or a file that was kept.
    if (cDeleted == 0)
        AlertWarning("No files were deleted.");
    MarkListChanged();
    return 0;
}

int SymListPal::CmdRename()
{
    int row;
    char szText[cbEditBoxText];
    GetChoice(&row, szText);
    char szPath[256];
    bool fFolder = false;
    if (row < 0 || !GetRowFile(row, szPath, &fFolder))
        return 1;
    char szNew[256], szAsk[300];
    // The dialog gets the old path as its proposal in szNew; szPath stays as it is, because the
    // document is still looked up by it below.
    snprintf(szNew, sizeof szNew, "%s", szPath);
    snprintf(szAsk, sizeof szAsk, "Rename %s", szPath);
    int kind = 4;
    // Another open file of the new name is refused by the rename itself, with its own message.
    if (FChooseSavePath(szAsk, szNew, true, &kind) != 1)
        return 2;
    // Noted before the file is opened, since afterwards PdocFromPath would find it in any case. A
    // document opened just for the rename is closed again, while one the user had open stays.
    bool fWasOpen = PdocFromPath(szPath) != nullptr;
    Doc* pdoc = PdocOpenInteractiveInProject(szPath, 0, 0, -1);
    if (!pdoc)
        return 1;
    int r = RenameDocFile(pdoc, szNew, true);
    if (!fWasOpen)
        FCloseDocNoAsk(pdoc);
    UpdateNow();
    return r;
}

int SymListPal::CmdSearchFiles()
{
    std::vector<int> rows = SelectedRows();
    HeapBlock* hstb = rows.empty() ? nullptr : HstbNewForCount((uint32_t)rows.size());
    int cEntries = 0;
    for (int row : rows) {
        char szPath[256];
        bool fFolder = false;
        if (!hstb || !GetRowFile(row, szPath, &fFolder) || (fFolder && FDotFolder(szPath)))
            continue;
        if (!FAppendPathToStb(hstb, szPath, fFolder ? 16 : -1)) {
            FreePh(&hstb);
            ErcAlertPending();
            return 1;
        }
        ++cEntries;
    }
    // Entries are counted and not rows: a selection of symbols or dot folders alone has rows but
    // gives nothing to search.
    if (cEntries == 0) {
        FreePh(&hstb);
        BeepError();
        return 1;
    }
    return SearchFilesDlg(hstb);
}

int SymListPal::CmdPrintFiles()
{
    std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        BeepError();
        return 1;
    }
    if (rows.size() >= 2 && !FAlertYesNoDefNo("Are you sure you to print all %d files?", (int)rows.size()))
        return 2;
    for (size_t i = 0; i < rows.size(); ++i) {
        char szPath[256];
        bool fFolder = false;
        if (!GetRowFile(rows[i], szPath, &fFolder) || fFolder)
            continue;
        // The first failure ends the batch, and the files after it are not tried.
        if (!PrintFile(szPath, i == 0))
            return 1;
    }
    return 0;
}
