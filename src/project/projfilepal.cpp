// projfilepal.cpp: the Project File List: its rows and columns, the scope and directory modes,
// Enter on a text, the drop-down of scopes, the options and the commands.
#include "project/projfilepal.h"
#include "commands/cmddoc.h"
#include "desk/desklay.h"
#include "display/sw.h"
#include "doc/doc.h"
#include "toolbox/filedb.h"
#include "project/projfile.h"
#include "project/projpals.h"
#include "project/projpanels.h"
#include "project/project.h"
#include "project/projobjpal.h"
#include "search/sthist.h"
#include "search/tw.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "symbols/comet.h"
#include "toolbox/coreditbox.h"
#include "toolbox/dlgalert.h"
#include "toolbox/filepath.h"
#include "toolbox/fileprim.h"
#include "toolbox/keyinp.h"
#include "toolbox/plex.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/sound.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include <cstdio>
#include <cstring>
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

// Shows the files of a project, or of one directory, as a list with columns and a text box that
// sets its scope. Typed text and drop-down choices reach ApplyScope, which stores szScope, has
// FRebuildList make a new plif and renews the title; LbProjFile reads its cells from plif whenever
// they are asked for. Update rebuilds through the same FRebuildList when a change was noted, and
// NoteBuilt follows each build that succeeded. pfilepal names the single panel: the constructor
// sets it, the destructor clears it, and it is read again after a dialog that may have outlived
// the panel.
ProjFilePal* pfilepal;

constexpr int cmdProjectFileList = 460, cmdActivateFileList = 817, cmdFileListOptions = 448, cmdOpen = 346;
constexpr int cOpenAskFiles = 10;
// Row numbers in the drop-down; RefreshDropDown has to add these two entries first and in this
// order.
constexpr int iChoiceAllProject = 0, iChoiceCurrentDir = 1;
constexpr char szSeparator[] = "----------";

const int32_t rgcmdContext[] = {474, (int32_t)(cmdOpen | 0x80000000u), 477, 475, 372, 803, -1, 496, 368, 42, 630, 776,
                                -1, 647, -1, 75, 76, -1, 465, 116, -1, cmdFileListOptions, Desk::cmdPanelToolbar, -1,
                                Desk::cmdPanelHide, 0};

const ToolbarButton rgbtn[] = {
    {tbkPush, 75, "bmpOpenProj"}, {tbkPush, 465, "bmpAddFile"}, {tbkPush, 81, "bmpProjRep"}, {tbkSeparator, 0, ""},
    {tbkPush, cmdFileListOptions, "bmpProps"}, {tbkEnd, 0, ""},
};

// Counted by sizeof where it is added, so it needs no closing entry as the menu and toolbar tables
// do. The Delete key runs 372, which takes a file out of the project, and not 475, which deletes
// it from disk.
const KeyBinding rgkb[] = {
    {474, kcCtrl | 'N'}, {372, kcCtrl | 'R'}, {372, kcNonChar | VK_DELETE}, {647, kcCtrl | 'P'},
    {cmdFileListOptions, kcCtrl | 'Q'},
};

// The scopes and entries of the drop-down, as its rows were made.
std::vector<int> rgdoctypeChoice;   // per row: -1 scope or history, else the document type
int iFirstHistory = 3, iAfterHistory = 3;

// One of the two section hooks the constructor registers: this one pulls the font from the list
// into the options, ApplyOptions pushes the options into the panel.
void CaptureFont()
{
    if (pfilepal && pfilepal->plb)
        pfilepal->plb->GetFontColor(&ProjFileListOpts().ListDisplay);
}

void ApplyOptions()
{
    if (pfilepal)
        pfilepal->SetOptions(ProjFileListOpts());
}

// Column ids and their sort modes: name 0, directory 2, size 4, date 6, metric 8.
int SortModeOfColumn(int colId) { return colId >= 0 && colId <= 4 ? colId * 2 : 0; }

} // namespace

// ---- The list ----

int32_t LbProjFile::GetCount() { return ppal ? CLif(ppal->plif) : 0; }

// Called with a buffer of at least 256 bytes. The result is the length of the text, 0 for a row
// out of range or a cell left blank.
int32_t LbProjFile::GetItemText(int item, int colId, char* szBuf)
{
    szBuf[0] = 0;
    if (!ppal || item < 0 || item >= CLif(ppal->plif))
        return 0;
    const Lif* plif = ppal->plif;
    const ProjFileListOptions& o = ProjFileListOpts();
    LifEntry e;
    GetLifEntry(plif, item, &e);
    const char* szRow = SzOfLifRow(plif, item);
    char szRel[256], szDirPart[256], szPart[256];
    // Rows of directory mode are taken as they stand; project rows are first made relative to the
    // project, so that the split below gives the folder within it.
    if (ppal->fDirMode)
        CopyCut(szRel, szRow);
    else
        GetProjRelativePathRaw(plif->iproj, szRow, szRel);
    SplitPath(szRel, szDirPart, szPart);
    switch (colId) {
    case 0:
        // With the directory column on, the name stands alone: sub\a.c shows as a.c, and its
        // folder moves to column 1. Where the split leaves no name, the whole text is shown.
        if (o.ShowDirName) {
            CopyCut(szBuf, szPart[0] ? szPart : szRel);
            PrettyCasePath(szBuf);
        } else if (ppal->fDirMode) {
            CopyCut(szBuf, szRow);
        } else {
            GetFileListRelPath(plif, item, szBuf);
        }
        break;
    case 1:
        // In directory mode the folder comes from szDir and not from the row, and is shown
        // relative to the project's source folder.
        if (ppal->fDirMode && ppal->iproj >= 0) {
            char szSource[256], szDirRel[256];
            GetProjSourceDir(ppal->iproj, szSource);
            MakeRelativePath(szSource, ppal->szDir, szDirRel);
            CopyCut(szBuf, szDirRel);
        } else {
            CopyCut(szBuf, szDirPart);
        }
        PrettyCasePath(szBuf);
        break;
    case 2:
        if (!(e.flags & flifFolder))
            snprintf(szBuf, 256, "%u", e.cb);
        break;
    case 3: {
        // FILETIME wants the 64-bit time as a low and a high half. A time of 0 means none is
        // known, and the cell stays blank.
        FILETIME ft = {(DWORD)e.ftWrite, (DWORD)(e.ftWrite >> 32)};
        if (e.ftWrite)
            FormatFileDate(&ft, szBuf, 256);
        break;
    }
    case 4: {
        uint32_t rgw[2] = {e.metricsA, e.metricsB};
        FormatFileMetric(rgw, o.CodeMetricsType, szBuf);
        break;
    }
    default: break;
    }
    return (int32_t)strlen(szBuf);
}

int32_t LbProjFile::GetIcon(int item)
{
    if (!ppal || item < 0 || item >= CLif(ppal->plif))
        return -1;
    LifEntry e;
    GetLifEntry(ppal->plif, item, &e);
    return ISymbolTypeImage(e.flags & flifFolder ? ttDirectory : ttFile);
}

int32_t LbProjFile::GetColumnTitle(int colId, char* szBuf)
{
    static const char* const rgsz[] = {"File Name", "Directory", "Size", "Modified", "Metrics"};
    szBuf[0] = 0;
    if (colId < 0 || colId > 4)
        return 0;
    std::string s = rgsz[colId];
    // ppal is null until ProjFilePalNew has created the list box, so a title asked for during
    // creation must do without it.
    int order = ppal && ppal->plif ? ppal->plif->order : 0;
    // Only the first column names the sort order, and plain name order, 0, goes without a note.
    if (colId == 0 && order != 0) {
        char sz[256];
        GetSortOrderName(order, sz);
        s += std::string(" (") + sz + ")";
    }
    CopyCut(szBuf, s.c_str());
    return (int32_t)strlen(szBuf);
}

void LbProjFile::OnColumnClick(int colId)
{
    if (ppal && ppal->plif) {
        int mode = SortModeOfColumn(colId);
        int order = ppal->plif->order;
        // Each column has an even mode and the odd one after it. A click on Size with order 4 or 5
        // in force asks for the other direction; with order 2 in force it sorts by 4 without a
        // toggle.
        bool fToggle = order == mode || order == mode + 1;
        if (FSortFileList(ppal->plif, mode, ProjFileListOpts().CodeMetricsType, fToggle)) {
            // The order in force is kept, so that a rebuild does not turn a descending one back.
            ProjFileListOpts().SortColumn = ppal->plif->order;
            // After the sort the same row number stands for another file, so the old selection is
            // not kept.
            ppal->SelectItem(-1);
            if (hwnd)
                if (HWND hwndHeader = HwndLbHeader(hwnd))
                    ::InvalidateRect(hwndHeader, nullptr, TRUE);
        }
    }
    deskMgr.MarkLayoutChanged();
}

// ---- The panel ----

ProjFilePal::ProjFilePal()
{
    cChanges = 1;
    // The panel registers in three spots: this pointer, the host's place and the section hooks.
    // The destructor takes all three back.
    pfilepal = this;
    SetProjectListPlace(placeProjFileList, this);
    SetProjPanelSectionHooks(ProjPanelSection::FileList, CaptureFont, ApplyOptions);
}

ProjFilePal::~ProjFilePal()
{
    FreeLif(plif);
    // Only the registered panel undoes the registration; any other frees its list and leaves the
    // pointer and the hooks alone.
    if (pfilepal == this) {
        pfilepal = nullptr;
        SetProjectListPlace(placeProjFileList, nullptr);
        SetProjPanelSectionHooks(ProjPanelSection::FileList, nullptr, nullptr);
    }
}

ProjFilePal* ProjFilePal::Get() { return pfilepal; }

bool ProjFilePal::FRowPath(int row, char* szPath, bool* pfFolder) const
{
    szPath[0] = 0;
    if (row < 0 || row >= CLif(plif))
        return false;
    LifEntry e;
    GetLifEntry(plif, row, &e);
    const char* szRow = SzOfLifRow(plif, row);
    // A list that belongs to no project holds names relative to szDir, so a.c in C:\inc becomes
    // C:\inc\a.c. Rows of a project list are copied unchanged.
    if (plif->iproj < 0 && szDir[0])
        MakeFullPathInDir(szDir, szRow, szPath);
    else
        CopyCut(szPath, szRow);
    if (pfFolder)
        *pfFolder = (e.flags & flifFolder) != 0;
    return true;
}

int ProjFilePal::GetItem(int row, const char*, TagLoc* ploc)
{
    char szPath[256];
    bool fFolder = false;
    if (!FRowPath(row, szPath, &fFolder))
        return 0;
    TagLocFromFile(ploc, szPath, iproj, false);
    // Set after TagLocFromFile has filled the record, so that the folder type is the one that
    // remains.
    if (fFolder)
        ploc->info.tt = ttDirectory;
    return 1;
}

void ProjFilePal::UpdateListTitle()
{
    // The scope ** narrows nothing and is left out of the title. In directory mode *.h in C:\inc
    // reads C:\inc\*.h; with neither scope nor directory the title is Project Files.
    std::string s = strcmp(szScope, "**") == 0 ? "" : szScope;
    if (fDirMode && szDir[0]) {
        char sz[256];
        MakePath(szDir, s.c_str(), sz);
        s = sz;
    }
    SetTitle(s.empty() ? "Project Files" : s.c_str(), true);
}

// Builds the new list in full before the old one is freed, so a failed build returns false and
// leaves the rows as they were. The scope ** means the whole project, a single dot the current
// directory; other text is a pattern for the mode in force.
bool ProjFilePal::FRebuildList(bool fInterruptible)
{
    Hlif plifNew = nullptr;
    const char* szPattern = szScope;
    // Without an open project the list becomes empty, in directory mode as well.
    if (iproj < 0 || !PprojIfOpen(iproj)) {
        plifNew = HlifNew();
    } else {
        if (strcmp(szScope, "**") == 0) {
            fDirMode = false;
            SetCurDirToProjSource(iproj);
            szPattern = "";
        } else if (strcmp(szScope, ".") == 0) {
            fDirMode = true;
            // The directory is fetched at each rebuild, so with this scope the list follows the
            // current directory.
            GetCurDir(szDir);
            szPattern = "";
        }
        if (fDirMode && szDir[0]) {
            plifNew = HlifDirFileList(szDir, szPattern, nullptr);
        } else {
            // Directory mode without a directory falls back to the project's files.
            fDirMode = false;
            plifNew = HlifProjectFileList(szPattern, iproj, fInterruptible, false, nullptr);
        }
    }
    if (!plifNew)
        return false;
    const ProjFileListOptions& o = ProjFileListOpts();
    // The last argument is the toggle. It is false here, so a stored order of 5 stays 5 through
    // any number of rebuilds.
    FSortFileList(plifNew, o.SortColumn, o.CodeMetricsType, false);
    // LbProjFile reads plif for each cell, so nothing may draw between the free and the
    // assignment; the list box is told to reload only afterwards.
    FreeLif(plif);
    plif = plifNew;
    if (plbf && plbf->hwnd)
        LbReloadAndSelect(plbf->hwnd, -1);
    return true;
}

void ProjFilePal::ApplyScope(const char* szScopeNew)
{
    CopyCut(szScope, szScopeNew);
    // The selection is dropped before the rebuild, while row numbers still belong to the old list.
    SelectItem(-1);
    // A failed build is not noted as done. The title is renewed in either case, since the scope
    // has already changed.
    if (FRebuildList(false))
        NoteBuilt();
    UpdateListTitle();
}

// Tries the text, or the row's path when there is none, as a place to show. True means it was
// dealt with, by a new scope or a warning, and OpenItem stops; false leaves it to OpenItem as
// something to open. A folder becomes the directory shown, a pattern becomes the scope, and an
// existing file gives false.
bool ProjFilePal::FGoToText(int row, const char* szTextIn)
{
    char szText[256];
    bool fFolder = false;
    if (szTextIn && szTextIn[0]) {
        CopyCut(szText, szTextIn);
    } else if (FRowPath(row, szText, &fFolder)) {
        if (!fFolder && !FFileExists(szText))
            return false;
    } else {
        return false;
    }
    TrimTrailingBlanks(szText);
    if (!szText[0])
        return false;
    NormalizePath(szText);
    if (FFileExists(szText)) {
        RestoreShowState();
        return false;
    }
    if (FDirExists(szText)) {
        MakeFullPath(szText, szDir);
        fDirMode = true;
        szScope[0] = 0;
        ApplyScope("");
        return true;
    }
    char szPart[256];
    CopyCut(szPart, szText);
    // Text with a path in it is split: ..\inc\*.h gives ..\inc, made full and taken as the
    // directory, and *.h, which becomes the scope.
    if (ChDriveOfPath(szText) || strchr(szText, '\\') || strstr(szText, "..")) {
        char szDirPart[256], szFull[256];
        SplitPath(szText, szDirPart, szPart);
        MakeFullPath(szDirPart[0] ? szDirPart : ".", szFull);
        if (!FDirExists(szFull)) {
            // Returns true though nothing changed, so that OpenItem does not go on to open the
            // same text as a file after the warning.
            AlertWarning("Not a valid directory: %s", szDirPart[0] ? szDirPart : szText);
            return true;
        }
        CopyCut(szDir, szFull);
        fDirMode = true;
    }
    if (!strpbrk(szPart, "*?")) {
        if (fDirMode && szPart[0] == 0) {
            ApplyScope("");
            return true;
        }
        return false;
    }
    // A bare pattern typed in project mode leaves fDirMode off, so *.h still picks from the
    // project's files and not from the current directory.
    if (!fDirMode)
        GetCurDir(szDir);
    ApplyScope(szPart);
    return true;
}

int ProjFilePal::OpenRowOrText(int row, const char* szText)
{
    // Names may be relative, so the current directory is first set to the one listed, or else to
    // the project's source folder.
    if (fDirMode && szDir[0])
        FSetCurDir(szDir);
    else if (iproj >= 0)
        SetCurDirToProjSource(iproj);
    if (row >= 0) {
        char szPath[256];
        bool fFolder = false;
        if (!FRowPath(row, szPath, &fFolder))
            return 0;
        // A folder row is passed over and still counts as done; entering a folder is the work of
        // FGoToText.
        if (!fFolder && OpenFileInWindow(szPath) != 0)
            return 0;
        RestoreShowState();
        return 1;
    }
    if (!szText[0] || FHasWildcards(szText) || FDirExists(szText)) {
        BeepError();
        return 0;
    }
    int r = OpenFileInWindow(szText);
    RestoreShowState();
    return r == 0 ? 1 : 0;
}

int ProjFilePal::OpenItem(int row, const char* szFilter)
{
    const char* szText = szFilter ? szFilter : "";
    int cSelected = plbf && plbf->hwnd ? CLbSelected(plbf->hwnd) : 0;
    if (cSelected >= cOpenAskFiles && !FAlertYesNoDefNo("Are you sure you want to open all %d items?", cSelected))
        return 0;
    // Going to a folder or pattern is tried only for a single choice. With two or more rows
    // selected all of them are opened, and nothing is added to the history.
    if ((row >= 0 || szText[0]) && cSelected <= 1) {
        char szPath[256] = "";
        if (szText[0])
            CopyCut(szPath, szText);
        else
            FRowPath(row, szPath, nullptr);
        // The text goes into the history before it is known whether it names a file, so patterns
        // and folders are offered again too.
        AddFileNameHistory(szPath);
        RefreshDropDown();
        // Typed text wins over the row, which is why -1 is passed along with it.
        if (FGoToText(szText[0] ? -1 : row, szText)) {
            SelectItem(-1);
            ClearFilter();
            return 0;
        }
    }
    if (row < 0 || (szText[0] && FFileExists(szText)))
        return OpenRowOrText(-1, szText);
    // The rows are gathered before the first file opens, so opening does not change what the loop
    // walks over.
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        rows.push_back(row);
    for (int r : rows) {
        // A cancel or the first failure ends the run with 0; files opened before it stay open.
        if (FUserCancel() || !OpenRowOrText(r, ""))
            return 0;
    }
    return 1;
}

int ProjFilePal::DropFiles(HDROP hdrop)
{
    // Without an open project the files are ignored, but the drop handle is released below in
    // either case.
    if (iproj >= 0 && PprojIfOpen(iproj)) {
        AddDroppedFilesToProj(hdrop, iproj);
        // The change has to be noted before Update, which otherwise finds nothing to rebuild.
        MarkListChanged();
        Update(false, false);
    }
    ::DragFinish(hdrop);
    return 1;
}

void ProjFilePal::RefreshDropDown()
{
    if (!pfilter || !(opts.flags & lfFilterShown))
        return;
    // The user's text is kept aside while the entries are replaced and goes back into the box as
    // the last step.
    char szKept[256];
    GetFilterText(szKept);
    Stl* stl = HstlNew(50);
    if (!stl)
        return;
    // Cleared only once the new table exists, so when memory runs out the old entries and their
    // kinds still match.
    rgdoctypeChoice.clear();
    auto add = [&](const char* sz, int doctype) {
        // A kind is pushed only when its text went in. Row i of the box and element i here must
        // stay the same entry, as ApplyFilterChoice looks kinds up by row.
        if (FAppendSzInStl(stl, sz, 0))
            rgdoctypeChoice.push_back(doctype);
    };
    add("All Project Files", -1);
    add("All Files in Current Directory", -1);
    // The kind -2 marks a separator, which ApplyFilterChoice ignores when it is picked.
    add(szSeparator, -2);
    iFirstHistory = (int)rgdoctypeChoice.size();
    if (Stl* stlHist = PstlSearchHistory(ihistFileNames))
        for (int i = 0; i < stlHist->count; ++i) {
            char szHist[256];
            GetStlSz(stlHist, i, szHist);
            add(szHist, -1);
        }
    iAfterHistory = (int)rgdoctypeChoice.size();
    add(szSeparator, -2);
    for (int i = 3; i < CDocTypes(); ++i) {
        char szPart[256], szFilter[256], sz[520];
        GetDocType(i, nullptr, szPart, szFilter);
        snprintf(sz, sizeof sz, "%s  (%s)", szPart, szFilter);
        // The entry is cut to 255 characters, which fits the 256-byte buffer ApplyFilterChoice
        // reads it back into.
        sz[255] = 0;
        add(sz, i);
    }
    pfilter->ClearList();
    pfilter->AddListItems(-1, stl);
    FreeHstl(stl);
    pfilter->FSetText(szKept);
}

void ProjFilePal::ApplyFilterChoice()
{
    if (!pfilter)
        return;
    int i = pfilter->GetListSel();
    if (i < 0 || i >= (int)rgdoctypeChoice.size())
        return;
    char sz[256];
    pfilter->GetListItem(i, sz);
    if (i == iChoiceAllProject || i == iChoiceCurrentDir) {
        ApplyScope(i == iChoiceAllProject ? "**" : ".");
        ClearFilter();
    } else if (rgdoctypeChoice[(size_t)i] == -2) {
        return;
    } else if (rgdoctypeChoice[(size_t)i] >= 0) {
        // The pattern is fetched from the document type by its index and not parsed from the row,
        // whose text may have been cut.
        char szFilter[256] = "";
        GetDocType(rgdoctypeChoice[(size_t)i], nullptr, nullptr, szFilter);
        ApplyScope(szFilter);
        ClearFilter();
    } else if (FHasWildcards(sz)) {
        // From here on the row is a history entry: a pattern becomes the scope, a folder is
        // entered, and other text only filters the rows already listed.
        ApplyScope(sz);
    } else if (FDirExists(sz)) {
        // As typing the folder and Enter does.
        FGoToText(-1, sz);
        ClearFilter();
    } else if (plb && plb->hwnd) {
        FLbFilterText(plb->hwnd, sz, 0);
    }
}

void ProjFilePal::BuildColumns()
{
    if (!plbf || !plbf->hwnd)
        return;
    const ProjFileListOptions& o = ProjFileListOpts();
    LbColumn col;
    LbColumnInit(&col);
    col.id = 0;
    // A quarter more than the dots of one inch: 120 pixels at 96 dpi, while the other columns get
    // 96.
    col.width = screenInfo.dpiX * 5 / 4;
    col.flags = lbcfStretch | lbcfResizable | lbcfClickable;
    // Goes back to a single column first, so repeated calls do not add the optional columns twice.
    LbSetSingleColumn(plbf->hwnd, &col);
    // Entry id - 1 belongs to column id, so the order must match the cases 1 to 4 of GetItemText.
    const int32_t rgfShown[] = {o.ShowDirName, o.ShowFileSize, o.ShowFileDate, o.ShowMetrics};
    for (int id = 1; id <= 4; ++id) {
        if (!rgfShown[id - 1])
            continue;
        LbColumnInit(&col);
        col.id = id;
        col.width = screenInfo.dpiX;
        col.flags = lbcfResizable | lbcfClickable | (id >= 2 ? lbcfAlignRight : 0);
        LbAddColumn(plbf->hwnd, &col);
    }
    LbShowHeader(plbf->hwnd, true);
    // The stretch column is fitted last, when the other columns have their widths.
    LbFitStretchColumn(plbf->hwnd);
}

void ProjFilePal::SetOptions(const ProjFileListOptions& opt)
{
    // ApplyOptions and ProjFilePalNew pass the stored record itself, which needs no copy.
    if (&opt != &ProjFileListOpts())
        ProjFileListOpts() = opt;
    ApplyListFontColor(this, opt.ListDisplay);
    BuildColumns();
    MarkListChanged();
    SelectItem(-2);
}

void ProjFilePal::SelectCurrentDocRow()
{
    // Not done while the panel has the focus, so the row the user is on is left alone.
    if (!plbf || !plbf->hwnd || !PswFromHwnd(::GetFocus()) || FHasFocus())
        return;
    int row = -1;
    if (pdocCurrent) {
        char szPath[256];
        GetDocPath(pdocCurrent, szPath);
        // Only a document that belongs to the project gets a row; for any other, row stays -1 and
        // the selection is cleared.
        if (szPath[0] && iproj >= 0 && RnProjFile(iproj, szPath) >= 0)
            row = RowOfFileListName(plif, szPath);
    }
    // Compared first, so repeated passes do not set the same row again.
    if (row != LbCurSel(plbf->hwnd)) {
        if (row >= 0)
            LbSelectRow(plbf->hwnd, row);
        else
            LbClearSelection(plbf->hwnd);
    }
}

void ProjFilePal::Update(bool fAll, bool fIdle)
{
    SetCueCommand(cmdProjectFileList);
    ListerPalette::Update(fAll, fIdle);
    if (!FIsVisible())
        return;
    // A full update outside idle time goes past the tests for a locked list, a hidden panel and
    // the focus.
    bool fForce = fAll && !fIdle;
    if (!fForce) {
        if (ProjFileListOpts().IsLocked || !fShown)
            return;
        // While the user is in a list that has rows, it is not rebuilt under them; an empty one
        // may still be filled.
        if (FHasFocus() && CLif(plif) > 0) {
            SyncSelectionToFilter(false);
            return;
        }
    }
    if (FNeedsRebuild()) {
        // An idle build may be interrupted. It is then not noted as built, and a later pass tries
        // again.
        if (!FRebuildList(fIdle))
            return;
        NoteBuilt();
        UpdateListTitle();
    }
    SyncSelectionToFilter(false);
    SelectCurrentDocRow();
}

LRESULT ProjFilePal::OnActivate(WPARAM wp, LPARAM lp)
{
    LRESULT r = SymListPal::OnActivate(wp, lp);
    // The history and the document types may have changed while the panel was inactive, so the
    // drop-down is filled anew.
    if (LOWORD(wp) != WA_INACTIVE)
        RefreshDropDown();
    return r;
}

void ProjFilePal::OnHostActivate(bool fActive)
{
    SymListPal::OnHostActivate(fActive);
    if (fActive)
        RefreshDropDown();
}

LRESULT ProjFilePal::OnCommand(int code, int id, HWND hwndCtl)
{
    bool fOwn = !hwndCtl || hwndCtl == hwnd;
    // Open is turned into IDOK for the base class and does not go through DoCommand.
    if (fOwn && id == cmdOpen)
        return SymListPal::OnCommand(code, IDOK, nullptr);
    if (fOwn && id == cmdFileListOptions) {
        ProjFilePalCmd(id);
        return 0;
    }
    if (fOwn && DoCommand(id)) {
        if (::IsWindow(hwnd))
            FinishOpen();
        return 0;
    }
    return SymListPal::OnCommand(code, id, hwndCtl);
}

bool ProjFilePal::LoadSettings(const XmlNode* pnode)
{
    SetProjectListPlace(placeProjFileList, this);
    return SymListPal::LoadSettings(pnode);
}

void ProjFilePal::ShowHelp() { HelpOnTopic("Project File List"); }

void ProjFilePal::SetProject(int32_t iprojNew)
{
    SymListPal::SetProject(iprojNew);
    // The rest serves only the case of no project: the list is emptied at once, without waiting
    // for Update.
    if (iprojNew >= 0)
        return;
    fDirMode = false;
    if (FRebuildList(false))
        NoteBuilt();
    UpdateListTitle();
}

void ProjFilePal::ProjectClosed(int32_t iprojIn)
{
    if (iprojIn != iproj)
        return;
    SymListPal::ProjectClosed(iprojIn);
    // Cleared before the rebuild, because FRebuildList gives an empty list only when it finds no
    // open project.
    iproj = -1;
    fDirMode = false;
    if (FRebuildList(false))
        NoteBuilt();
    SelectItem(-1);
    UpdateListTitle();
}

ProjFilePal* ProjFilePalNew(int32_t iproj)
{
    if (pfilepal)
        return nullptr;
    auto p = new (std::nothrow) ProjFilePal;
    if (!p)
        return nullptr;
    p->opts.fc = ProjFileListOpts().ListDisplay;
    p->opts.flags |= lfFilterDropDown | lfFilterShown;
    if (!p->ListerPalette::Create("ProjectFilePanel", "Project Files", 0)) {
        p->DestroySelf();
        return nullptr;
    }
    p->iproj = iproj;
    // An empty list stands in from the start, so there is one to read before the first build.
    p->plif = HlifNew();
    p->rgCmdContext = rgcmdContext;
    p->AddKeys(rgkb, (int)(sizeof rgkb / sizeof rgkb[0]));
    p->SetToolbar(rgbtn);
    p->SetImage("bmpProjFiles");
    if (iproj >= 0)
        GetProjSourceDir(iproj, p->szDir);
    else
        GetCurDir(p->szDir);
    auto plbNew = new (std::nothrow) LbProjFile;
    LbOptions lo = p->opts.lbo;
    lo.w[11] = 0;   // each column's text is asked for by its id
    if (!p->plif || !plbNew || !plbNew->Create(p->hwnd, nullptr, &lo, false)) {
        // The list box has not been handed to the panel yet, so it is deleted apart from it.
        delete plbNew;
        p->DestroySelf();
        return nullptr;
    }
    plbNew->ppal = p;
    p->plbf = plbNew;
    LbSetMultiSelect(plbNew->hwnd, true);
    LbSetImageList(plbNew->hwnd, HimlSymbolTypes());
    p->SetListBox(plbNew);
    p->SetCueText("File Name");
    p->SetCueCommand(cmdProjectFileList);
    p->ShowFilter(true);
    // Comes after plbf is set, since BuildColumns does nothing without a list box.
    p->SetOptions(ProjFileListOpts());
    return p;
}

bool FEnsureProjFilePal()
{
    ProjFilePal* p = pfilepal;
    if (!p && !(p = ProjFilePalNew(iprojCurrent)))
        return false;
    if (!FAddProjectPanel(p, iprojCurrent))
        return false;
    return true;
}

bool FProjFilePalVisible() { return pfilepal && pfilepal->FIsVisible(); }

bool FFocusedProjFilePath(char* szPath)
{
    szPath[0] = 0;
    bool fFolder = false;
    return pfilepal && pfilepal->FHasFocus() && pfilepal->GetCurrentRowFile(szPath, &fFolder) && !fFolder;
}

int ProjFilePalCmd(int icmd)
{
    ProjFilePal* p = pfilepal;
    switch (icmd) {
    case cmdProjectFileList:
        deskMgr.MarkLayoutChanged();
        return ToggleProjectPanel(placeProjFileList, FEnsureProjFilePal);
    case cmdActivateFileList:
        // The pointer is read again because the call before it may just have made the panel.
        if (!PprojHost() || !FEnsureProjFilePal() || !(p = pfilepal))
            return 1;
        p->SaveShowState();
        p->ActivateWithFilter();
        // Rebuilt here at once: as soon as the panel has the focus, an idle Update leaves a list
        // with rows as it is.
        if (p->FNeedsRebuild() && p->FRebuildList(false)) {
            p->NoteBuilt();
            p->UpdateListTitle();
        }
        if (HWND hwndBox = p->HwndFilter(); hwndBox && ::IsWindowVisible(hwndBox))
            ::SetFocus(hwndBox);
        return 0;
    case cmdFileListOptions: {
        if (!p)
            return 0;
        ProjFileListOptions saved = ProjFileListOpts();
        // The order of these five values is the one in which they are read back after the dialog.
        int32_t rgv[5] = {saved.ShowDirName, saved.ShowFileSize, saved.ShowFileDate, saved.ShowMetrics,
                          saved.CodeMetricsType};
        FontColor fc = saved.ListDisplay;
        int r = RunProjFileOptionsDlg("Project File List Options", 150, rgv, &fc, p);
        // The panel may be gone when the dialog returns, and then there is nothing to apply.
        if (!(p = pfilepal))
            return r;
        if (r != 0) {
            // Goes through SetOptions and not a plain copy, so the list's font and columns return
            // to the saved state along with the record.
            p->SetOptions(saved);
            return 2;
        }
        ProjFileListOptions o = saved;
        o.ShowDirName = rgv[0];
        o.ShowFileSize = rgv[1];
        o.ShowFileDate = rgv[2];
        o.ShowMetrics = rgv[3];
        o.CodeMetricsType = rgv[4];
        o.ListDisplay = fc;
        p->SetOptions(o);
        SetConfigDirty();
        // Forced, so the new options take effect at once even when the list is locked.
        p->Update(true, false);
        return 0;
    }
    default: return 0;
    }
}
