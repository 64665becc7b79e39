// filebrowser.cpp: the file browser panel: listing, tree, sorts, layout and splitter, the Enter
// rules and the selection.
#include "project/filebrowser.h"
#include "desk/desklay.h"
#include "search/sthist.h"
#include "shell/config.h"
#include "toolbox/coreditbox.h"
#include "toolbox/dirt.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/draw.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/plex.h"
#include "toolbox/screen.h"
#include "toolbox/stldata.h"
#include "toolbox/trl.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const char szNotValidDir[] = "Not a valid directory: %s";
const int cLevelsExpandMax = 500;   // below the tree list's level limit

// The fixed-size entry lies straight after the row's length-prefixed name: for a name of 5
// characters it starts at st + 6, past the length byte and the text. The pointer goes into the row
// itself, so a write through it changes the listing, and it is good only as long as the list is.
// Null when the row carries too little data for an entry.
FselEntry* PentryAt(Stl* stl, int i)
{
    Stle* pstle = PstleAt(stl, i);
    if (CbDataOfStle(pstle) < (int)sizeof(FselEntry))
        return nullptr;
    return (FselEntry*)(pstle->st + pstle->st[0] + 1);
}

uint32_t FselColumnFlags(const BrowserOptions& o)
{
    return (o.fShowSize ? fselSizeColumn : 0) | (o.fShowDate ? fselDateColumn : 0);
}

}  // namespace

// ---- The two lists ----

int32_t FileListBox::GetCount() { return pfb && pfb->stlFiles ? pfb->stlFiles->count : 0; }

int32_t FileListBox::GetItemText(int item, int, char* szBuf)
{
    if (!pfb || !pfb->stlFiles) {
        szBuf[0] = 0;
        return 0;
    }
    return CchFselRowText(pfb->stlFiles, item, FselColumnFlags(pfb->opts), szBuf);
}

int32_t FileListBox::GetIcon(int item)
{
    FselEntry entry;
    return pfb && pfb->FEntryAt(item, &entry, nullptr) ? entry.iIcon : 0;
}

int32_t FileListBox::GetColumnTitle(int colId, char* szBuf)
{
    static const char* const rgszTitle[] = {"File Name", "Size", "Modified"};
    snprintf(szBuf, 256, "%s", colId >= 0 && colId < 3 ? rgszTitle[colId] : "");
    return (int32_t)strlen(szBuf);
}

// Sort modes 0 to 2 are the columns ascending and 3 to 5 the same columns descending. Clicking
// Size (1) in mode 1 gives 4; a further click finds mode 4, which is not 1, and goes back to 1.
void FileListBox::OnColumnClick(int colId)
{
    if (!pfb || colId < 0 || colId > 2)
        return;
    // The current ascending column turns descending; any other click sorts ascending.
    pfb->SetSortMode(pfb->sortMode == colId ? colId + 3 : colId);
}

int32_t DirListBox::GetCount() { return pfb && pfb->trlDirs ? pfb->trlDirs->count : 0; }

// The name is copied before PrettyCasePath changes its case, so the tree node keeps the spelling
// it was read with. szBuf must hold 256 bytes.
int32_t DirListBox::GetItemText(int item, int, char* szBuf)
{
    szBuf[0] = 0;
    if (!pfb || !pfb->trlDirs || item < 0 || item >= pfb->trlDirs->count)
        return 0;
    snprintf(szBuf, 256, "%s", PDirtNode(pfb->trlDirs, item)->szName);
    PrettyCasePath(szBuf);
    return (int32_t)strlen(szBuf);
}

int32_t DirListBox::GetIcon(int item)
{
    if (!pfb || !pfb->trlDirs || item < 0 || item >= pfb->trlDirs->count)
        return IconFselClosedDir();
    return FTrlNodeExpanded(pfb->trlDirs->At(item)) ? IconFselOpenDir() : IconFselClosedDir();
}

int32_t DirListBox::GetColumnTitle(int, char* szBuf)
{
    strcpy(szBuf, "Directory");
    return (int32_t)strlen(szBuf);
}

int32_t DirListBox::GetLevel(int item)
{
    if (!pfb || !pfb->trlDirs || item < 0 || item >= pfb->trlDirs->count)
        return 0;
    return LevelOfTrl(pfb->trlDirs, item);
}

// Returns the number of rows added under the item, 0 when the level prompt is cancelled or given a
// number below 1. A single-level expand does not ask. An answer of 9999 is cut to 500.
int32_t DirListBox::Expand(int item, int fAllLevels)
{
    if (!pfb || !pfb->trlDirs || item < 0 || item >= pfb->trlDirs->count)
        return 0;
    int cLevels = 1;
    if (fAllLevels && (!FPromptNumber("Levels to expand:", &cLevels) || cLevels <= 0))
        return 0;
    int cAdded = 0;
    FExpandDirNode(pfb->trlDirs, item, std::min(cLevels, cLevelsExpandMax), &cAdded);
    // The walk leaves the current directory at the last folder it read.
    if (pfb->szDir[0])
        FSetCurDir(pfb->szDir);
    ErcClear();
    return cAdded;
}

int32_t DirListBox::Collapse(int item)
{
    if (!pfb || !pfb->trlDirs || item < 0 || item >= pfb->trlDirs->count)
        return 0;
    return TrlCollapseNode(pfb->trlDirs, item);
}

// A node in state 2 whose folder is known to have no subfolders is reported as 3, the same answer
// as for a row out of range. GoToDirectory sets that knowledge for the folder it lists.
int32_t DirListBox::GetExpandState(int item)
{
    if (!pfb || !pfb->trlDirs || item < 0 || item >= pfb->trlDirs->count)
        return 3;
    int state = TrlNodeState(pfb->trlDirs, item);
    if (state == 2 && FDirtNodeNoSubdirs(pfb->trlDirs, item))
        return 3;
    return state;
}

int32_t DirListBox::NextAtLevel(int item, int level)
{
    if (!pfb || !pfb->trlDirs || item < 0 || item >= pfb->trlDirs->count)
        return -1;
    return TrlNextAtLevel(pfb->trlDirs, item, level);
}

// ---- Creation ----

FileBrowser::FileBrowser() { opts.fc.InitDefault(); }

FileBrowser::~FileBrowser()
{
    FreeHstl(stlFiles);
    if (trlDirs)
        FreeTrl(trlDirs);
}

// Takes over pfb: on failure the object is destroyed here and null comes back, so the caller must
// not touch the pointer it passed in.
FileBrowser* FileBrowser::Create(FileBrowser* pfb, const char* szTitle, const char* szDirIn, const char* szPanelName)
{
    if (!pfb)
        return nullptr;
    if (!FselInit() || !Palette::Create(pfb, szPanelName, szTitle, 0)) {
        pfb->DestroySelf();
        return nullptr;
    }
    pfb->stlFiles = HstlNew(100);
    pfb->trlDirs = HtrlNewDirTree();
    pfb->pbox = CorEditBoxNew(pfb, nullptr, true, true, true);
    pfb->hwndStatic = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 1, 1, pfb->hwnd, nullptr,
                                        ::GetModuleHandleW(nullptr), nullptr);
    LbOptions lo;
    LbInitOptions(&lo);
    pfb->plbDirs = new (std::nothrow) DirListBox;
    pfb->plbFiles = new (std::nothrow) FileListBox;
    bool fOk = pfb->stlFiles && pfb->trlDirs && pfb->pbox && pfb->hwndStatic && pfb->plbDirs && pfb->plbFiles;
    if (fOk) {
        pfb->plbDirs->pfb = pfb;
        pfb->plbFiles->pfb = pfb;
        if (!pfb->plbDirs->Create(pfb->hwnd, nullptr, &lo, true)) {
            delete pfb->plbDirs;
            pfb->plbDirs = nullptr;
            fOk = false;
        }
    }
    if (fOk && !pfb->plbFiles->Create(pfb->hwnd, nullptr, &lo, true)) {
        delete pfb->plbFiles;
        pfb->plbFiles = nullptr;
        fOk = false;
    }
    if (!fOk) {
        // A list object that never got its window is deleted here and its pointer cleared; one
        // that has a window is left for DestroySelf. If the folder list's Create fails, plbDirs is
        // already null at this point and plbFiles, allocated but never created, is deleted below.
        if (!pfb->plbDirs || !pfb->plbDirs->hwnd) {
            delete pfb->plbDirs;
            pfb->plbDirs = nullptr;
        }
        if (!pfb->plbFiles || !pfb->plbFiles->hwnd) {
            delete pfb->plbFiles;
            pfb->plbFiles = nullptr;
        }
        pfb->DestroySelf();
        return nullptr;
    }
    for (HWND h : {pfb->HwndDirs(), pfb->HwndFiles()}) {
        LbSetThemed(h, true);
        LbSetMultiSelect(h, true);
    }
    pfb->plbDirs->SetFontColor(&pfb->opts.fc);
    pfb->plbFiles->SetFontColor(&pfb->opts.fc);
    pfb->BuildColumns();
    // With no start folder "." is used, which SzBaseDir resolves against the process's current
    // directory because szDir is still empty. The listing leaves the folder's path in the box, so
    // the box is cleared after it.
    pfb->GoToDirectory(szDirIn && szDirIn[0] ? szDirIn : ".", "*", true);
    pfb->SetBoxText("");
    pfb->SetUpdatePriority(100);
    pfb->Layout();
    return pfb;
}

// What a relative path is taken against: the browsed folder, or the current one before any.
const char* FileBrowser::SzBaseDir(char* szBuf) const
{
    // The result may be the member itself, with szBuf left unfilled, so callers must use the
    // returned pointer and not their buffer.
    if (szDir[0])
        return szDir;
    GetCurDir(szBuf);
    return szBuf;
}

HWND FileBrowser::HwndBox() const { return pbox ? pbox->hwnd : nullptr; }

// ---- Listing ----

int FileBrowser::IncludeThunk(void* pv, const char* szDirIn, const char* szEntry, FselEntry* pentry)
{
    return ((FileBrowser*)pv)->FIncludeFile(szDirIn, szEntry, pentry) ? 1 : 0;
}

// Lists a folder without changing the browser's own state; the caller owns the list and frees it
// with FreeHstl. The folder is made current for the listing and the earlier current directory is
// put back. Null when the folder is null or cannot be entered, or when the listing fails.
Stl* FileBrowser::HstlFileList(const char* szDirIn, const char* szPatternIn, bool fInterruptible)
{
    char szSaved[256];
    GetCurDir(szSaved);
    if (!szDirIn || !FSetCurDir(szDirIn))
        return nullptr;
    char szFull[256];
    GetCurDir(szFull);
    if (FTraceMode())
        TraceCall("filebrowser", __LINE__, "FileBrowser::HstlFileList", "%s", szFull);
    Stl* stl = HstlBrowserList(szFull, szPatternIn && szPatternIn[0] ? szPatternIn : "*", fInterruptible, IncludeThunk,
                               this, msBrowserFileIcons);
    FSetCurDir(szSaved);
    return stl;
}

void FileBrowser::ReloadFiles()
{
    if (HWND h = HwndFiles()) {
        LbReload(h);
        LbClearSelection(h);
    }
}

// The new listing, and the new tree when one is needed, are built before the old ones are freed,
// so a failure in either leaves the previous folder, pattern and rows in place. A folder that
// cannot be entered is different: it empties the file list. An empty pattern means the one in use.
// On success the browsed folder is also the process's current directory.
bool FileBrowser::GoToDirectory(const char* szDirIn, const char* szPatternIn, bool fRebuildTree)
{
    if (!szDirIn)
        return false;
    char szPat[256], szBase[256];
    snprintf(szPat, sizeof szPat, "%s", szPatternIn && szPatternIn[0] ? szPatternIn : szPattern);
    char szFull[256];
    MakeFullPathInDir(SzBaseDir(szBase), szDirIn, szFull);
    if (!szFull[0] || !FSetCurDir(szFull)) {
        // A folder that cannot be entered: nothing listed, the text kept as the folder.
        ErcClear();
        EmptyStl(stlFiles);
        ReloadFiles();
        snprintf(szDir, sizeof szDir, "%s", szFull[0] ? szFull : szDirIn);
        UpdateBox();
        return false;
    }
    GetCurDir(szFull);
    Stl* stl = HstlFileList(szFull, szPat, false);
    if (!stl) {
        ErcClear();
        return false;
    }
    FSetCurDir(szFull);
    int iNode = -1;
    // The existing tree is kept when it already holds the folder, which preserves what the user
    // expanded; then just its row is selected. A path not found in it (-1) forces a rebuild even
    // when the caller did not ask for one.
    if (!fRebuildTree && trlDirs && trlDirs->count > 0 && (iNode = InodeOfPath(trlDirs, szFull)) >= 0) {
        if (HWND h = HwndDirs())
            LbSelectRow(h, iNode);
    } else {
        BeginWaitCursor();
        Trl* trl = HtrlDirTreeOfPath(szFull, &iNode);
        if (trl && trl->count == 1)
            FExpandDirNode(trl, 0, 1, nullptr);
        else if (trl && iNode >= 0 && !strcmp(szPat, "*")) {
            // The tree leaves the path's last folder unprobed: its whole listing says.
            bool fSubdirs = false;
            // Masking both bits leaves out the parent row, which may carry the directory bit too:
            // a folder whose one directory row is ".." counts as having no subfolders. The test
            // runs for the pattern "*" alone, since a filtered listing proves nothing about what
            // is absent.
            for (int i = 0; i < stl->count && !fSubdirs; i++)
                if (FselEntry* pe = PentryAt(stl, i))
                    fSubdirs = (pe->attrs & (fseDirectory | fseParent)) == fseDirectory;
            if (!fSubdirs)
                PDirtNode(trl, iNode)->grf |= grfDirtNoSubdirs;
        }
        EndWaitCursor();
        // Reading the tree can move the current directory, so the browsed folder is entered again
        // before any of the exits below.
        FSetCurDir(szFull);
        if (!trl) {
            ErcClear();
            FreeHstl(stl);
            return false;
        }
        if (trlDirs)
            FreeTrl(trlDirs);
        trlDirs = trl;
        if (HWND h = HwndDirs()) {
            LbReload(h);
            LbSelectRow(h, iNode);
        }
    }
    // From here nothing can fail, and the members are switched over together. Ranking comes before
    // sorting, while the rows are in the order the listing delivered them; that order serves as
    // the name order, so only another sort mode needs a sort.
    FreeHstl(stlFiles);
    stlFiles = stl;
    RankFselListing(stlFiles);
    strcpy(szPattern, szPat);
    strcpy(szDir, szFull);
    // The new rows may lack icons, and FillMissingIcons returns at once while this flag is set.
    fIconsComplete = false;
    if (sortMode != fseloName)
        SortFselListing(stlFiles, sortMode);
    ReloadFiles();
    UpdateBox();
    OnBrowserChanged(fbcDirectory);
    return true;
}

// Shows the folder alone for "*", else folder and pattern joined: C:\src with *.h shows
// C:\src\*.h. A joined text over 255 characters falls back to the folder, as the box's readers use
// 256-byte buffers. The text is selected so that typing replaces it.
void FileBrowser::UpdateBox()
{
    char sz[600];
    if (!strcmp(szPattern, "*"))
        snprintf(sz, sizeof sz, "%s", szDir);
    else
        MakePath(szDir, szPattern, sz);
    if (!sz[0] || strlen(sz) > 255) {
        ErcClear();
        snprintf(sz, 256, "%s", szDir);
    }
    SetBoxText(sz);
    if (pbox)
        pbox->SelectAll();
}

// Shows a file's folder and selects its row. The folder is listed again only when it differs or a
// pattern is in force, because a filtered list might not hold the file. Without an entry name it
// stops at the folder; a name that is not listed leaves the selection alone.
void FileBrowser::GoToFile(const char* szDirIn, const char* szEntry)
{
    char szFull[256], szBase[256];
    MakeFullPathInDir(SzBaseDir(szBase), szDirIn ? szDirIn : "", szFull);
    if (!szFull[0])
        return;
    if (_stricmp(szFull, szDir) != 0 || strcmp(szPattern, "*") != 0)
        GoToDirectory(szFull, "*", true);
    if (!szEntry || !szEntry[0] || !stlFiles)
        return;
    HWND h = HwndFiles();
    char szRow[256];
    // When the row is already the single selection, nothing is set and no change is announced, so
    // repeated calls for the same file do not disturb the box.
    int cur = h ? LbSingleSel(h) : -1;
    if (cur >= 0 && FEntryAt(cur, nullptr, szRow) && !_stricmp(szRow, szEntry))
        return;
    for (int i = 0; i < stlFiles->count; i++) {
        if (FEntryAt(i, nullptr, szRow) && !_stricmp(szRow, szEntry)) {
            if (h)
                LbSelectRow(h, i);
            fFollowed = true;
            SetBoxText(szRow);
            OnBrowserChanged(fbcSelection);
            return;
        }
    }
}

// Also drops a pattern in force: the folder comes back complete, with a newly built tree.
void FileBrowser::Refresh() { GoToDirectory(szDir, "*", true); }

// Filters the current folder and leaves the tree alone. When the listing fails, the old rows and
// pattern stay. Unlike GoToDirectory it empties the box, so the pattern is not shown there.
void FileBrowser::ApplyPattern(const char* szPatternIn)
{
    const char* szPat = szPatternIn && szPatternIn[0] ? szPatternIn : "*";
    Stl* stl = HstlFileList(szDir, szPat, false);
    if (!stl) {
        ErcClear();
        return;
    }
    FreeHstl(stlFiles);
    stlFiles = stl;
    RankFselListing(stlFiles);
    snprintf(szPattern, sizeof szPattern, "%s", szPat);
    fIconsComplete = false;
    if (sortMode != fseloName)
        SortFselListing(stlFiles, sortMode);
    ReloadFiles();
    SetBoxText("");
    OnBrowserChanged(fbcPattern);
}

// Callers may pass null for the half they do not need. False for a row out of range, with the
// outputs untouched.
bool FileBrowser::FEntryAt(int row, FselEntry* pentry, char* szEntry) const
{
    if (!stlFiles || row < 0 || row >= stlFiles->count)
        return false;
    GetFselEntry(stlFiles, row, szEntry, pentry);
    return true;
}

void FileBrowser::SetSortMode(int mode)
{
    mode = std::clamp(mode, 0, 5);
    // This early return matters to typing: OnBoxChange asks for the name sort on every edit, and
    // without it each keystroke would reload the list and clear its selection.
    if (mode == sortMode)
        return;
    sortMode = mode;
    if (stlFiles)
        SortFselListing(stlFiles, mode);
    ReloadFiles();
}

// True when no icons are left to find, false when interrupted. Rows done before an interruption
// keep fseIconKnown and are skipped by the next call, while fIconsComplete stays false so that
// there is one.
bool FileBrowser::FillMissingIcons(bool fCheckInterrupt)
{
    if (fIconsComplete || !stlFiles)
        return true;
    for (int i = 0; i < stlFiles->count; i++) {
        // The interrupt check comes once per hundred rows, not at row 0: a list of 250 rows asks
        // at 100 and at 200.
        if (fCheckInterrupt && i > 0 && i % 100 == 0 && FCheckInterrupt())
            return false;
        FselEntry* pe = PentryAt(stlFiles, i);
        if (!pe || (pe->attrs & (fseIconKnown | fseParent)))
            continue;
        char szEntry[256];
        GetFselEntry(stlFiles, i, szEntry, nullptr);
        pe->iIcon = IconFselOfName(szEntry, (pe->attrs & fseDirectory) != 0);
        pe->attrs |= fseIconKnown;
    }
    fIconsComplete = true;
    // The rows stay where they are: only their pictures changed, and a row the user picked
    // meanwhile stays picked.
    if (HWND h = HwndFiles())
        ::InvalidateRect(h, nullptr, FALSE);
    return true;
}

// ---- Options, columns, layout ----

void FileBrowser::SetOptions(const BrowserOptions* popts)
{
    // popts must not be null. The options are stored first because the columns, the layout and the
    // listing below read them from opts. The final listing resets the pattern to "*" and fills the
    // box that BuildColumns emptied.
    opts = *popts;
    opts.pctSplit = std::clamp((int)opts.pctSplit, pctSplitMin, pctSplitMax);
    BuildColumns();
    if (plbDirs)
        plbDirs->SetFontColor(&opts.fc);
    if (plbFiles)
        plbFiles->SetFontColor(&opts.fc);
    for (HWND h : {HwndDirs(), HwndFiles()})
        if (h)
            ::InvalidateRect(h, nullptr, TRUE);
    Layout();
    GoToDirectory(szDir, "*", true);
}

void FileBrowser::BuildColumns()
{
    if (!HwndDirs() || !HwndFiles())
        return;
    // The two sizes follow the screen's resolution: 192 and 120 pixels at 96 dpi.
    FselSetupListWindows(HwndDirs(), HwndFiles(), FselColumnFlags(opts), 2 * screenInfo.dpiX,
                         screenInfo.dpiX * 5 / 4);
    SetBoxText("");
}

// Places the box on top and divides the rest between the two lists and the splitter bar. It also
// stores rcDirs, rcFiles and rcSplitter, which the mouse handlers use for hit tests and dragging,
// so it must run after any change to the split or the options.
void FileBrowser::Layout()
{
    if (!hwnd)
        return;
    RECT rc;
    LayoutToolbar(&rc);
    int margin = ScaleToDpi(3);
    ::InflateRect(&rc, -margin, -margin);
    // In a very small panel the margins can turn the rectangle inside out; it is flattened to zero
    // size so that no negative width or height goes to MoveWindow.
    if (rc.right < rc.left)
        rc.right = rc.left;
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    int dxBase = 0, dyBase = 0;
    DlgGetBaseUnits(&dxBase, &dyBase);
    // One and a half text lines, the half rounded up: a base height of 15 gives 15 + 8 = 23.
    int dyBox = dyBase + (dyBase + 1) / 2;
    if (HWND h = HwndBox())
        ::MoveWindow(h, rc.left, rc.top, rc.right - rc.left, dyBox, TRUE);
    RECT rcLists = {rc.left, std::min((int)rc.bottom, (int)rc.top + dyBox + margin), rc.right, rc.bottom};
    int cx = rcLists.right - rcLists.left, cy = rcLists.bottom - rcLists.top;
    // A panel wider than tall puts the lists side by side (orientation 1); a taller or square one
    // stacks them. A flip resets the split to its default, since a share chosen for one direction
    // does not carry over to the other. An area without size decides nothing.
    if (opts.fAutoLayout && cx > 0 && cy > 0) {
        int orientNew = cx > cy ? 1 : 0;
        if (orientNew != orientation) {
            orientation = orientNew;
            opts.pctSplit = pctSplitDefault;
        }
    }
    int dxBar = std::max(2, (int)screenInfo.dxSplitter);
    int extent = orientation == 1 ? cx : cy;
    // The percentage applies to what the bar leaves over: an extent of 404 with a 4 pixel bar at
    // 30 percent gives the folder list 120. An extent smaller than the bar gives 0.
    int first = std::max(0, (extent - dxBar) * (int)opts.pctSplit / 100);
    rcDirs = rcFiles = rcSplitter = rcLists;
    if (orientation == 1) {
        rcDirs.right = rcLists.left + first;
        rcSplitter.left = rcDirs.right;
        rcSplitter.right = rcSplitter.left + dxBar;
        rcFiles.left = std::min(rcSplitter.right, rcLists.right);
    } else {
        rcDirs.bottom = rcLists.top + first;
        rcSplitter.top = rcDirs.bottom;
        rcSplitter.bottom = rcSplitter.top + dxBar;
        rcFiles.top = std::min(rcSplitter.bottom, rcLists.bottom);
    }
    if (HWND h = HwndDirs())
        ::MoveWindow(h, rcDirs.left, rcDirs.top, rcDirs.right - rcDirs.left, rcDirs.bottom - rcDirs.top, TRUE);
    if (HWND h = HwndFiles()) {
        ::MoveWindow(h, rcFiles.left, rcFiles.top, rcFiles.right - rcFiles.left, rcFiles.bottom - rcFiles.top, TRUE);
        // Done after the move, because the stretch column is fitted to the list's new width.
        LbFitStretchColumn(h);
    }
}

LRESULT FileBrowser::OnSize(UINT, int, int)
{
    Layout();
    return 0;
}

// Turns a client position back into a percentage, rounded to the nearest: 120 of an extent of 404
// is (12000 + 202) / 404 = 30, from which Layout arrives at 120 again. The clamp keeps the share
// within the split limits, and the settings are marked for saving.
void FileBrowser::SplitAt(int x, int y)
{
    RECT rcLists;
    ::UnionRect(&rcLists, &rcDirs, &rcFiles);
    int extent = orientation == 1 ? rcLists.right - rcLists.left : rcLists.bottom - rcLists.top;
    if (extent <= 0)
        return;
    int pos = orientation == 1 ? x - rcLists.left : y - rcLists.top;
    int pct = (pos * 100 + extent / 2) / extent;
    opts.pctSplit = std::clamp(pct, pctSplitMin, pctSplitMax);
    Layout();
    SetConfigDirty();
}

LRESULT FileBrowser::OnSetCursor(HWND hwndCursor, int hitTest, UINT msgMouse)
{
    // The lists and the box are windows of their own; what lies over them, or outside the client
    // area, goes to the base class. TRUE below tells Windows that the cursor has been set.
    if (hwndCursor != hwnd || hitTest != HTCLIENT)
        return Palette::OnSetCursor(hwndCursor, hitTest, msgMouse);
    POINT pt;
    ::GetCursorPos(&pt);
    ::ScreenToClient(hwnd, &pt);
    const wchar_t* idc = ::PtInRect(&rcSplitter, pt) ? (orientation == 1 ? IDC_SIZEWE : IDC_SIZENS) : IDC_ARROW;
    ::SetCursor(::LoadCursorW(nullptr, idc));
    return TRUE;
}

LRESULT FileBrowser::OnLButtonDown(UINT keys, int x, int y)
{
    POINT pt = {x, y};
    if (!::PtInRect(&rcSplitter, pt))
        return Palette::OnLButtonDown(keys, x, y);
    RECT rcBounds;
    ::UnionRect(&rcBounds, &rcDirs, &rcFiles);
    // Three quarters of an inch, 72 pixels at 96 dpi, is kept from both ends, so a drag cannot
    // squeeze either list to nothing.
    int inset = screenInfo.dpiX * 3 / 4;
    if (orientation == 1) {
        rcBounds.left += inset;
        rcBounds.right -= inset;
    } else {
        rcBounds.top += inset;
        rcBounds.bottom -= inset;
    }
    ::MapWindowPoints(hwnd, nullptr, (POINT*)&rcBounds, 2);
    // Tracking runs in screen coordinates, so the bounds and the start point are converted first
    // and the end point is converted back for SplitAt. If tracking reports false, the split stays
    // as it was.
    POINT ptScreen = pt;
    ::ClientToScreen(hwnd, &ptScreen);
    POINT ptDelta = {}, ptEnd = ptScreen;
    if (FTrackSplitter(ptScreen, &rcBounds, orientation == 1 ? 0 : 1, &ptDelta, &ptEnd)) {
        ::ScreenToClient(hwnd, &ptEnd);
        SplitAt(ptEnd.x, ptEnd.y);
    }
    return 0;
}

// ---- The box ----

void FileBrowser::SetBoxText(const char* sz)
{
    if (!pbox)
        return;
    // The flag makes OnBoxChange ignore the edit notification this text causes. The old value is
    // saved and restored, not simply cleared, so that a caller which has set the flag itself keeps
    // its protection.
    bool fWas = fSettingText;
    fSettingText = true;
    pbox->FSetText(sz ? sz : "");
    if (pbox->hwnd)
        ::InvalidateRect(pbox->hwnd, nullptr, TRUE);
    fSettingText = fWas;
    // Only typed text is followed: a type-ahead that finds no row clears the selection.
    fFollowed = true;
}

void FileBrowser::GetBoxText(char* sz)
{
    sz[0] = 0;
    if (pbox)
        pbox->GetText(sz, cbEditBoxText);
}

void FileBrowser::SetPathBoxCue(const char* sz)
{
    if (pbox)
        pbox->SetHintText(sz ? sz : "");
}

// Selects the file row that matches the typed text. It runs on each edit, when idle, and before
// the selection is read, so readers see a row that fits the box. fFollowed is set on a match;
// without one the text is tried again on the next call. With the focus in the file list the user's
// own choice there stands.
void FileBrowser::FollowBox()
{
    HWND hFiles = HwndFiles(), hBox = HwndBox();
    if (fFollowed || !hFiles || !hBox || ::GetFocus() == hFiles)
        return;
    char sz[256];
    GetBoxText(sz);
    if (!sz[0])
        return;
    bool fWas = fSettingText;
    fSettingText = true;   // the selection it makes is no choice of the user's
    if (FLbSelectFromWindowText(hFiles, hBox, 4))
        fFollowed = true;
    fSettingText = fWas;
}

void FileBrowser::OnBoxChange()
{
    if (fSettingText)
        return;
    fFollowed = false;
    // The sort has to come before the match: a change of mode reloads the list and clears its
    // selection, which would lose the row just found.
    SetSortMode(fseloName);
    FollowBox();
}

LRESULT FileBrowser::OnEnterIdle(WPARAM, LPARAM)
{
    FollowBox();
    return 0;
}

// The selections of both lists are taken before the box is cleared and put back afterwards, so the
// user finds the same rows chosen after an open.
void FileBrowser::ResetAfterOpen()
{
    Plex* pplFiles = HwndFiles() ? HplexLbSelection(HwndFiles()) : nullptr;
    Plex* pplDirs = HwndDirs() ? HplexLbSelection(HwndDirs()) : nullptr;
    SetBoxText("");
    if (pplFiles)
        LbSetSelection(HwndFiles(), pplFiles);
    if (pplDirs)
        LbSetSelection(HwndDirs(), pplDirs);
    RestoreShowState();
}

// ---- The selection ----

bool FileBrowser::GetSelectionPath(BrowserList list, int row, char* szPath)
{
    szPath[0] = 0;
    if (list == BrowserList::Files) {
        FselEntry entry;
        char szEntry[256];
        if (!FEntryAt(row, &entry, szEntry))
            return false;
        if (entry.attrs & fseParent)
            MakeFullPathInDir(szDir, "..", szPath);
        else
            MakePath(szDir, szEntry, szPath);
    } else if (list == BrowserList::Dirs && trlDirs) {
        GetDirtNodePath(trlDirs, row, szPath);
    }
    if (!szPath[0])
        ErcClear();
    return szPath[0] != 0;
}

// Looks in a fixed order: the selected file row, then the typed text, then the current tree row.
// Typed text is resolved against the browsed folder but not checked for existence, so the path may
// name no file.
bool FileBrowser::GetSelectedPath(char* szPath)
{
    szPath[0] = 0;
    FollowBox();
    HWND hFiles = HwndFiles();
    int i = hFiles ? LbCurSel(hFiles) : -1;
    // The current row can be one that is not selected, so both are tested; otherwise a leftover
    // current row would win over the typed text.
    if (i >= 0 && FLbIsSelected(hFiles, i))
        return GetSelectionPath(BrowserList::Files, i, szPath);
    char szText[256];
    GetBoxText(szText);
    if (szText[0]) {
        NormalizePath(szText);
        MakeFullPathInDir(szDir, szText, szPath);
        if (!szPath[0])
            ErcClear();
        return szPath[0] != 0;
    }
    int iNode = HwndDirs() ? LbCurSel(HwndDirs()) : -1;
    return iNode >= 0 && GetSelectionPath(BrowserList::Dirs, iNode, szPath);
}

// The caller frees the returned list of row numbers. File rows come first; typed text stops the
// search, with an empty list and BrowserList::None; folder rows count only when the box is empty
// too. Callers seeing None must therefore look at the box themselves, as FForEachSelected does.
Plex* FileBrowser::GetSelection(BrowserList* plist)
{
    *plist = BrowserList::None;
    FollowBox();
    Plex* ppl = HplexLbSelection(HwndFiles());
    if (!ppl)
        return nullptr;
    if (ppl->count > 0) {
        *plist = BrowserList::Files;
        return ppl;
    }
    char szText[256];
    GetBoxText(szText);
    if (szText[0])
        return ppl;
    FreeHpl(ppl);
    ppl = HplexLbSelection(HwndDirs());
    if (ppl && ppl->count > 0)
        *plist = BrowserList::Dirs;
    return ppl;
}

// Calls pfn once per selected path, or once for the typed text, and stops at the first false or at
// a path that cannot be made. With nothing selected or typed it returns true without a call. The
// row numbers are taken beforehand but looked up in the current listing, so pfn must not relist or
// sort. The path buffer is reused between calls.
bool FileBrowser::FForEachSelected(PfnEachPath pfn, void* pv)
{
    BrowserList list;
    Plex* ppl = GetSelection(&list);
    if (!ppl)
        return false;
    bool f = true;
    char szPath[256];
    if (list == BrowserList::None) {
        char szText[256];
        GetBoxText(szText);
        if (szText[0]) {
            NormalizePath(szText);
            MakeFullPathInDir(szDir, szText, szPath);
            f = szPath[0] && pfn(this, szPath, pv);
        }
    } else {
        for (int k = 0; f && k < ppl->count; k++) {
            int row = *(int32_t*)PInPl(ppl, k);
            if (list == BrowserList::Files) {
                FselEntry entry;
                char szEntry[256];
                // The parent and "." rows are passed over without ending the walk, so selecting
                // every row does not act on the folder above.
                if (!FEntryAt(row, &entry, szEntry) || (entry.attrs & fseParent) || !strcmp(szEntry, "."))
                    continue;
            }
            f = GetSelectionPath(list, row, szPath) && pfn(this, szPath, pv);
        }
    }
    FreeHpl(ppl);
    return f;
}

// The callback returns true for every path, so the walk runs on. Typed text counts as one, whether
// or not such a file exists.
int FileBrowser::CSelectedPaths()
{
    int c = 0;
    FForEachSelected([](FileBrowser*, const char*, void* pv) { return ++*(int*)pv > 0; }, &c);
    return c;
}

// ---- Commands ----

void FileBrowser::OnEnter()
{
    FollowBox();
    HWND hFiles = HwndFiles();
    int cSelected = hFiles ? CLbSelected(hFiles) : 0;
    char szText[256] = "";
    // One selected row supplies its full path and none leaves the typed text. With several rows
    // the text stays empty, which skips the navigation below and goes straight to opening them.
    if (cSelected == 1)
        GetSelectionPath(BrowserList::Files, LbSingleSel(hFiles), szText);
    else if (cSelected == 0)
        GetBoxText(szText);
    NormalizePath(szText);
    if (szText[0]) {
        char szFull[256];
        MakeFullPathInDir(szDir, szText, szFull);
        ErcClear();
        if (szFull[0] && FIsDirectory(szFull)) {
            GoToDirectory(szFull, "*", false);
            SetBoxText("");
            return;
        }
        if (szFull[0] && !FFileExists(szFull)) {
            // Text with a drive, a backslash or ".." that names nothing existing is taken as a
            // folder plus a last part. From C:\src\app, "..\inc\*.h" goes to C:\src\inc with the
            // pattern *.h; "..\inc\new.c" goes to the same folder with "*", the name being
            // dropped.
            if (ChDriveOfPath(szText) || strchr(szText, '\\') || strstr(szText, "..")) {
                char szDirPart[256], szEntry[256], szDirFull[256];
                SplitPath(szText, szDirPart, szEntry);
                MakeFullPathInDir(szDir, szDirPart[0] ? szDirPart : ".", szDirFull);
                if (!szDirFull[0] || !FIsDirectory(szDirFull)) {
                    ErcClear();
                    AlertWarning(szNotValidDir, szDirPart[0] ? szDirPart : szText);
                    return;
                }
                GoToDirectory(szDirFull, FHasWildcards(szEntry) ? szEntry : "*", false);
                return;
            }
            // A bare pattern such as *.cpp filters the current folder. A bare name without
            // wildcards falls through to OpenChosen, so FOpenSelection can meet a name that does
            // not exist.
            if (FHasWildcards(szText)) {
                ApplyPattern(szText);
                return;
            }
        }
    }
    OpenChosen();
}

// The path is read before the open, while the box and the selection still stand. The history entry
// and the reset follow only when FOpenSelection reports success.
void FileBrowser::OpenChosen()
{
    char szChosen[256];
    bool fHavePath = GetSelectedPath(szChosen);
    if (FOpenSelection()) {
        if (fHavePath)
            AddFileNameHistory(szChosen);
        ResetAfterOpen();
    }
}

void FileBrowser::OnFileSelChange()
{
    // A selection made by FollowBox must not write back into the box, or the user's half-typed
    // name would be replaced by the matched one.
    if (fSettingText)
        return;
    HWND h = HwndFiles();
    char szEntry[256] = "";
    int i = LbSingleSel(h);
    // Several selected rows have no single name to show, so the box is emptied and the selection
    // speaks for itself.
    if (i < 0 || CLbSelected(h) != 1 || !FEntryAt(i, nullptr, szEntry))
        szEntry[0] = 0;
    SetBoxText(szEntry);
    fFollowed = true;
    OnBrowserChanged(fbcSelection);
}

void FileBrowser::OnFileOpen()
{
    HWND hFiles = HwndFiles(), hDirs = HwndDirs();
    int row = LbCurSel(hFiles);
    int iNode = hDirs ? LbCurSel(hDirs) : -1;
    FselEntry entry;
    char szEntry[256];
    // A folder row is followed from the tree's current node; without a current node, or for a
    // file, the choice is opened through OpenChosen instead.
    if (iNode >= 0 && FEntryAt(row, &entry, szEntry) && (entry.attrs & fseDirectory)) {
        char szNode[256], szPath[256];
        GetDirtNodePath(trlDirs, iNode, szNode);
        if (!szNode[0]) {
            ErcClear();
            return;
        }
        if (entry.attrs & fseParent)
            MakeFullPathInDir(szNode, "..", szPath);
        else {
            MakePath(szNode, szEntry, szPath);
            // Expanding the node first puts the subfolder into the tree, so GoToDirectory can
            // select it there and need not rebuild.
            if (!FTrlNodeExpanded(trlDirs->At(iNode)))
                LbExpand(hDirs, iNode, false);
        }
        if (szPath[0])
            GoToDirectory(szPath, "*", false);
        else
            ErcClear();
        SetBoxText("");
        return;
    }
    OpenChosen();
}

// Picking a folder lists it unless it is the one already shown. Afterwards the box and the file
// selection must both be empty, because GetSelection prefers either of them to the tree, and
// commands would miss the folder just picked.
void FileBrowser::OnDirSelChange()
{
    SetBoxText("");
    HWND hDirs = HwndDirs();
    char szPath[256];
    GetDirtNodePath(trlDirs, LbCurSel(hDirs), szPath);
    if (szPath[0] && _stricmp(szPath, szDir) != 0)
        GoToDirectory(szPath, "*", false);
    ErcClear();
    // Cleared a second time because GoToDirectory has written the folder's path into the box.
    SetBoxText("");
    if (HWND h = HwndFiles())
        LbClearSelection(h);
}

// Code 1 from a list is a change of selection and code 2 an open, which toggles the node in the
// tree. The lists are recognised by window before the id is looked at, so their messages never
// count as Enter.
LRESULT FileBrowser::OnCommand(int code, int id, HWND hwndCtl)
{
    if (hwndCtl && hwndCtl == HwndFiles()) {
        if (code == 1)
            OnFileSelChange();
        else if (code == 2)
            OnFileOpen();
        return 0;
    }
    if (hwndCtl && hwndCtl == HwndDirs()) {
        if (code == 1)
            OnDirSelChange();
        else if (code == 2) {
            int i = LbCurSel(hwndCtl);
            if (i >= 0)
                LbToggleExpand(hwndCtl, i);
        }
        return 0;
    }
    if (id == IDOK) {
        OnEnter();
        return 0;
    }
    // Cancel from the box is let through to the base class; its other notifications end here,
    // whether or not they changed the text.
    if (hwndCtl && hwndCtl == HwndBox() && id != IDCANCEL) {
        if (code == EN_CHANGE || code == CBN_EDITCHANGE)
            OnBoxChange();
        return 0;
    }
    return Palette::OnCommand(code, id, hwndCtl);
}

// ---- Desk::IPalette ----

bool FileBrowser::PreTranslateMessage(MSG* pmsg) { return Palette::PreTranslateMessage(pmsg); }

void FileBrowser::SaveSettings(XmlNode* pnode)
{
    Palette::SaveSettings(pnode);
    if (plbFiles && plbFiles->hwnd) {
        LbColumnSet set = {};
        plbFiles->GetColumns(&set);
        set.WriteXml(pnode);
    }
}

// Returns true whatever was found; without saved columns in the node the current ones stay.
bool FileBrowser::LoadSettings(const XmlNode* pnode)
{
    Palette::LoadSettings(pnode);
    LbColumnSet set = {};
    if (set.ReadXml(pnode) && plbFiles && plbFiles->hwnd)
        plbFiles->SetColumns(&set);
    return true;
}

void FileBrowser::OnHostActivate(bool fActive)
{
    if (!fActive || !pbox || !pbox->hwnd)
        return;
    ::SetFocus(pbox->hwnd);
    pbox->SelectAll();
    // Emptied before filling, so that repeated activations do not pile up the same history
    // entries.
    pbox->ClearList();
    if (const Stl* stl = PstlSearchHistory(ihistFileNames))
        pbox->AddListItems(-1, stl);
}
