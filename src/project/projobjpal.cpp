// projobjpal.cpp: the tree panels' base: their list box, rows, filter answers, opening, drops
// and the re-expansion of rows across a refill.
#include "project/projobjpal.h"
#include "desk/desklay.h"
#include "toolbox/filedb.h"
#include "project/projfile.h"
#include "project/project.h"
#include "project/projdb.h"
#include "search/sthist.h"
#include "search/tw.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/keymap.h"
#include "symbols/tagctx.h"
#include "symbols/tagdoc.h"
#include "symbols/comet.h"
#include "symbols/cmdtag.h"
#include "symbols/ttm.h"
#include "project/projpanels.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/keyinp.h"
#include "toolbox/plex.h"
#include "toolbox/screen.h"
#include "toolbox/strings.h"
#include <cstdio>
#include <cstring>
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

// SetList remembers at most this many expanded rows, counted from the top; with 60 expanded, the
// last 10 are not expanded again.
constexpr int cExpandedKeptMax = 50;
constexpr int cmdJumpToDefinition = 86, cmdLookupReferences = 295;
// The question comes at exactly this number: 19 selected rows open at once, 20 ask first.
constexpr int cOpenAskSymbols = 20;

// Indexed by column id, so the order here must match rgsort in OnColumnClick. Ids 5 and up are the
// name columns, to whose titles GetColumnTitle adds the sort name.
const char* const rgszColumnTitles[] = {"File Name", "Directory", "Size", "Modified", "Metrics",
                                        "File Type", "Symbol", "Symbol Type"};

// The field of a row text for the column at position icol (fields are tab-separated).
void CopyField(const char* szText, int icol, char* szOut)
{
    // Skips icol tabs. For "a\tb\tc" and icol 1 the result is "b"; icol 3 runs out of tabs, p
    // becomes null and the field is empty.
    const char* p = szText;
    for (int i = 0; i < icol && p; ++i) {
        p = strchr(p, '\t');
        if (p)
            ++p;
    }
    if (!p) {
        *szOut = 0;
        return;
    }
    const char* pEnd = strchr(p, '\t');
    size_t cb = pEnd ? (size_t)(pEnd - p) : strlen(p);
    // szOut must hold 256 bytes: a longer field is cut to 255 plus the terminator.
    if (cb > 255)
        cb = 255;
    memcpy(szOut, p, cb);
    szOut[cb] = 0;
}

// Turns a column id into its position from the left. An unknown id gives 0, so the caller falls
// back to the first field.
int IColumnOfId(HWND hwnd, int colId)
{
    int c = CLbColumns(hwnd);
    for (int i = 0; i < c; ++i) {
        LbColumn col;
        if (FLbGetColumn(hwnd, i, &col) && col.id == colId)
            return i;
    }
    return 0;
}

bool FQuestionMarkText(const char* sz) { return sz[0] == '?'; }

} // namespace

int CExpandedPanelRows(const PanelTree* ptree)
{
    int c = 0;
    for (int i = 0; ptree && i < ptree->count; ++i)
        c += FTrlNodeExpanded(ptree->At(i)) ? 1 : 0;
    return c;
}

// ---- The list ----

bool LbProjObj::FUsable() const
{
    // The gate of the list's callbacks. While the project is closed, still opening or being
    // rebuilt they give empty answers, so no node is looked up in a project that is not ready. A
    // new callback that reads ptree needs the same test.
    return ptree && iproj >= 0 && PprojIfOpen(iproj) && FProjNotRebuilding(iproj);
}

bool LbProjObj::FSearching() const
{
    // An empty filter does not count as a search, even when a fragment or member mode is still
    // noted from the last one.
    return szRex[0] || ((fFragmentLast || fMemberLast) && szFilterLast[0]);
}

int32_t LbProjObj::GetCount() { return FUsable() ? ptree->count : 0; }

// Text is given only while both stamps agree, which NoteListStamps brings about after a fill. The
// row is formatted whole and then split, so the formatter's fields must stand in the order of the
// columns. With file and metric columns shown, id 4 is at position 2; with the file column hidden
// it is at position 1.
int32_t LbProjObj::GetItemText(int item, int colId, char* szBuf)
{
    szBuf[0] = 0;
    if (!FUsable() || item < 0 || item >= ptree->count || cListStamp != cTextStamp)
        return 0;
    char sz[256];
    FormatPanelNodeText(ptree, PpanelNode(ptree, item), sz, false);
    CopyField(sz, hwnd ? IColumnOfId(hwnd, colId) : 0, szBuf);
    return (int32_t)strlen(szBuf);
}

// Always the first field, whichever column is asked for, and formatted with the last argument
// true, unlike the display text. The stamps are not tested here.
int32_t LbProjObj::GetKeyText(int item, int, char* szBuf)
{
    szBuf[0] = 0;
    if (!FUsable() || item < 0 || item >= ptree->count)
        return 0;
    char sz[256];
    FormatPanelNodeText(ptree, PpanelNode(ptree, item), sz, true);
    CopyField(sz, 0, szBuf);
    return (int32_t)strlen(szBuf);
}

int32_t LbProjObj::GetIcon(int item)
{
    if (!FUsable() || item < 0 || item >= ptree->count)
        return -1;
    const PanelNode* pnode = PpanelNode(ptree, item);
    if (pnode->kind == kindPanelTypeGroup || pnode->kind == kindPanelSymbol)
        return ISymbolTypeImage(NormalizeSymType(TtOfPanelNode(pnode)));
    if (pnode->kind == kindPanelFile)
        return ISymbolTypeImage(ttFile);
    return -1;
}

int32_t LbProjObj::GetColumnTitle(int colId, char* szBuf)
{
    szBuf[0] = 0;
    if (colId < 0 || colId >= (int)(sizeof rgszColumnTitles / sizeof rgszColumnTitles[0]))
        return 0;
    std::string s = rgszColumnTitles[colId];
    // The name columns also tell the current sort: a sort name X turns "Symbol" into "Symbol (X)".
    // An empty sort name leaves the plain title.
    if (colId >= 5 && ptree) {
        char szSort[256];
        GetMetricSortName(ptree->sortType, ptree->fInvert != 0, szSort);
        if (szSort[0])
            s += std::string(" (") + szSort + ")";
    }
    CopyCut(szBuf, s.c_str());
    return (int32_t)strlen(szBuf);
}

void LbProjObj::OnColumnClick(int colId)
{
    if (!FUsable())
        return;
    // Column ids to the tree's sort types: file path, folder, size, date, metric, then names.
    static const int rgsort[] = {0, 1, 2, 3, 4, 5, 5, 5};
    if (colId < 0 || colId > 7)
        return;
    // A new sort moves the rows, so the list is reloaded without a row to select. The header is
    // repainted separately because its titles carry the sort name.
    if (FSetPanelTreeSort(ptree, rgsort[colId], true) && hwnd) {
        LbReloadAndSelect(hwnd, -1);
        if (HWND hwndHeader = HwndLbHeader(hwnd))
            ::InvalidateRect(hwndHeader, nullptr, TRUE);
    }
    deskMgr.MarkLayoutChanged();
}

int32_t LbProjObj::GetLevel(int item)
{
    return FUsable() && item >= 0 && item < ptree->count ? LevelOfTrl(ptree, item) : 0;
}

// Returns the number of rows added, which is 0 for a row outside the list or when the expansion
// fails. Members are asked for only while the member filter option is on.
int32_t LbProjObj::Expand(int item, int)
{
    if (!FUsable() || item < 0 || item >= ptree->count)
        return 0;
    int cAdded = 0;
    uint32_t grf = fPanelExpandInterrupt | (EditOpts().ListBoxFilterMembers ? fPanelExpandMembers : 0);
    if (!FExpandPanelNode(ptree, item, iproj, &cAdded, grf))
        return 0;
    return cAdded;
}

int32_t LbProjObj::Collapse(int item)
{
    if (!FUsable() || item < 0 || item >= ptree->count)
        return 0;
    return TrlCollapseNode(ptree, item);
}

int32_t LbProjObj::GetExpandState(int item)
{
    if (!FUsable() || item < 0 || item >= ptree->count)
        return 3;
    const PanelNode* pnode = PpanelNode(ptree, item);
    if (pnode->kind == kindPanelFile)
        return 3;
    // The cheap tests come first: functions are settled by type, and classes, packages and
    // namespaces go straight to the tree. Structures, unions and the other class-like types need
    // their symbol record read, and one without a first child answers 3. A symbol that is already
    // expanded skips all this.
    if (pnode->kind == kindPanelSymbol && !FTrlNodeExpanded(pnode)) {
        int tt = TtOfPanelNode(pnode);
        if (FTtInTtm(ttmFunctionLike, tt))
            return 3;
        if (tt == ttClass || tt == ttPackage || tt == ttNamespace)
            return TrlNodeState(ptree, item);
        if (!FTtInTtm(ttmClassLike, tt) && tt != ttStructure && tt != ttUnion)
            return 3;
        SymRec rec;
        if (!FGetNodeSymbolRecord(ptree, iproj, item, &rec) || rec.rnFirstChild < 0)
            return 3;
    }
    return TrlNodeState(ptree, item);
}

int32_t LbProjObj::NextAtLevel(int item, int level)
{
    // Without a usable tree the answer is still the following row, so a caller that steps through
    // the list keeps moving forward.
    return FUsable() ? TrlNextAtLevel(ptree, item, level) : item + 1;
}

// The owner's filter of a symbol list: a name search in member or fragment mode, through the
// panel's refill; prefix filtering is the list's own.
int32_t LbProjObj::OnFilterText(const char* szText, int flag)
{
    if (flag != 1 || !ppal || ppal->kindTree != treePanelSymbols || !FUsable())
        return 1;
    if (FQuestionMarkText(szText))
        return 4;
    // The modes start from the user's options and are then adjusted for this text alone; the
    // options themselves are not changed.
    bool fFragment = EditOpts().ListboxFilterFragments != 0;
    bool fMember = EditOpts().ListBoxFilterMembers != 0;
    const char* pch = szText;
    size_t cNonBlank = 0;
    for (const char* p = szText; *p; ++p)
        cNonBlank += *p != ' ' && *p != '\t';
    // A leading blank or ^ flips both modes and is dropped from the text. With fragments on and
    // members off, "^ab" searches "ab" with fragments off and members on. A text with a single
    // visible character, such as "a" or " a", turns both modes off and is kept as typed.
    if (cNonBlank > 1 && (*pch == ' ' || *pch == '^')) {
        ++pch;
        fFragment = !fFragment;
        fMember = !fMember;
    } else if (cNonBlank <= 1) {
        fFragment = fMember = false;
    }
    // Both modes depend on the project's member index; without one the text is left to prefix
    // filtering.
    if (!FProjHasMemberIndex(iproj))
        fFragment = fMember = false;
    // The same text in the same modes has been handled already, so the costly refill is skipped.
    // The modes belong to the test because a changed option gives other rows for the same text.
    if (strcmp(szFilterLast, pch) == 0 && fFragment == fFragmentLast && fMember == fMemberLast)
        return 2;
    // Leaving a mode needs one more refill, since the list still holds the rows of the last
    // search. Only when neither the old nor the new text uses a mode can the fill be skipped.
    bool fWasMode = fFragmentLast || fMemberLast;
    char szKept[256];
    CopyCut(szKept, szFilterLast);
    bool fFragmentKept = fFragmentLast, fMemberKept = fMemberLast;
    CopyCut(szFilterLast, pch);
    fFragmentLast = fFragment;
    fMemberLast = fMember;
    if (!fFragment && !fMember && !fWasMode)
        return 6;
    // The new text and modes are stored before the fill because FSearching reads them. If the fill
    // fails they are put back; otherwise the test for an unchanged text would take the next try as
    // already done.
    if (!ppal->FFillList(pch)) {
        CopyCut(szFilterLast, szKept);
        fFragmentLast = fFragmentKept;
        fMemberLast = fMemberKept;
        return 0;
    }
    ppal->NoteListStamps();
    if (hwnd)
        LbReloadAndSelect(hwnd, rowSelect);
    int cRows = ptree ? ptree->count : 0;
    if ((fFragment || fMember) && cRows > 0)
        return 2;
    return cRows == 0 ? 5 : 6;
}

// ---- The panel ----

ProjObjectPal::~ProjObjectPal() { FreePanelTree(ptree); }

// Returns the panel itself, or null after DestroySelf, so on failure the caller must not go on
// using the object. The tree belongs to the panel and is freed by its destructor or by SetList;
// the list box only borrows the pointer.
ProjObjectPal* ProjObjectPal::CreatePanel(int32_t iprojIn, int kind, const char* szNameIn, const char* szTitleIn,
                                          const int32_t* rgcmdContextIn, const ToolbarButton* rgbtn)
{
    kindTree = kind;
    if (!ListerPalette::Create(szNameIn, szTitleIn, 0)) {
        DestroySelf();
        return nullptr;
    }
    iproj = iprojIn;
    ptree = HtrlNewPanelTree(iprojIn, kind, 100);
    rgCmdContext = rgcmdContextIn;
    auto plbNew = new (std::nothrow) LbProjObj;
    LbOptions lo = opts.lbo;
    lo.w[19] = kind == treePanelSymbols ? 1 : 0;
    lo.w[11] = 0;   // each column's text is asked for by its id
    if (!ptree || !plbNew || !plbNew->Create(hwnd, nullptr, &lo, false)) {
        delete plbNew;
        DestroySelf();
        return nullptr;
    }
    plbNew->ppal = this;
    plbNew->iproj = iprojIn;
    plbNew->ptree = ptree;
    // Has to be set before the columns are built, because AddColumn does nothing while there is no
    // list window.
    plbo = plbNew;
    LbSetOutline(plbNew->hwnd, true, true);
    LbSetMultiSelect(plbNew->hwnd, true);
    LbSetImageList(plbNew->hwnd, HimlSymbolTypes());
    SetListBox(plbNew);
    if (rgbtn)
        SetToolbar(rgbtn);
    BuildColumns();
    MarkListChanged();
    return this;
}

// The width is given in quarter inches: at 96 dpi, 8 gives 96 * 8 / 4 = 192 pixels, or two inches.
void ProjObjectPal::AddColumn(int id, int inches4, bool fStretch, bool fRight)
{
    if (!plbo || !plbo->hwnd)
        return;
    LbColumn col;
    LbColumnInit(&col);
    col.id = id;
    col.width = screenInfo.dpiX * inches4 / 4;
    col.flags = lbcfResizable | lbcfClickable | (fStretch ? lbcfStretch : 0) | (fRight ? lbcfAlignRight : 0);
    // The first column and a stretching one set the column list anew and the others are appended.
    // The stretching column therefore has to be added first, as BuildSymbolColumns does, also when
    // the columns are rebuilt.
    if (CLbColumns(plbo->hwnd) == 0 || fStretch)
        LbSetSingleColumn(plbo->hwnd, &col);
    else
        LbAddColumn(plbo->hwnd, &col);
}

void ApplyListFontColor(ListerPalette* ppal, const FontColor& fc)
{
    // The panel's copy is stored first because the list is handed the address of that copy's font,
    // not of the caller's, which may be a dialog's local variable.
    ppal->opts.fc = fc;
    if (ppal->plb) {
        ppal->plb->SetFont(&ppal->opts.fc.font);
        if (ppal->plb->hwnd)
            LbSetColors(ppal->plb->hwnd, fc.rgbText, fc.rgbBack);
    }
}

// The columns are rebuilt only when the set of shown columns changes, or when there is no tree to
// compare with. Another metric alone keeps them.
void ProjObjectPal::ApplyTreeOptions(uint32_t grf, int metric, const FontColor& fc)
{
    bool fColumns = true;
    if (ptree) {
        fColumns = grf != ptree->grfOptions;
        ptree->grfOptions = grf;
        ptree->metric = metric;
    }
    if (fColumns)
        BuildColumns();
    ApplyListFontColor(this, fc);
    SelectItem(-1);
}

uint32_t GrfSymbolTreeOptions(const ProjSymbolOptions& o)
{
    return (o.ShowFile ? fPanelShowPath : 0) | (o.ShowMetrics ? fPanelShowMetric : 0);
}

void ProjObjectPal::BuildSymbolColumns(int colName, const ProjSymbolOptions& o, bool fHeaderAlways)
{
    AddColumn(colName, 8, true, false);
    if (o.ShowFile)
        AddColumn(0, 4, false, false);
    if (o.ShowMetrics)
        AddColumn(4, 4, false, true);
    if (plbo && plbo->hwnd) {
        LbShowHeader(plbo->hwnd, fHeaderAlways || o.ShowFile || o.ShowMetrics);
        LbFitStretchColumn(plbo->hwnd);
    }
}

void ProjObjectPal::ApplySymbolOptions(const ProjSymbolOptions& o)
{
    ApplyTreeOptions(GrfSymbolTreeOptions(o), o.Metric, o.ListDisplay);
}

// To be called after each successful fill. It moves the list stamp on and makes the text stamp
// equal to it; while they differ, GetItemText returns empty rows.
void ProjObjectPal::NoteListStamps()
{
    if (plbo) {
        ++plbo->cListStamp;
        plbo->cTextStamp = plbo->cListStamp;
    }
    NoteBuilt();
}

// True also means that nothing had to be done. A failed fill returns before the stamps are noted,
// so the list is not recorded as built. With fForce the fill runs even when the list is current.
bool ProjObjectPal::UpdateList(const char* szFilter, bool fForce)
{
    if (!fForce && !FNeedsRebuild())
        return true;
    if (!FFillList(szFilter))
        return false;
    NoteListStamps();
    return true;
}

void ProjObjectPal::ActivatePanel()
{
    SaveShowState();
    ActivateWithFilter();
    if (FNeedsRebuild())
        UpdateList(nullptr, false);
    Show(true);
}

// Takes ownership of the new tree and frees the old one. Null leaves the present tree in place.
void ProjObjectPal::SetList(PanelTree* ptreeNew, bool fKeepExpansion)
{
    if (!ptreeNew)
        return;
    // Rows are remembered by number, not by name. If row 0 is expanded with three children and row
    // 4 is expanded too, the new tree starts with that second node at row 1; expanding row 0 first
    // moves it down to 4, where the loop finds it.
    std::vector<int> expanded;
    if (fKeepExpansion && ptree) {
        for (int i = 0; i < ptree->count && (int)expanded.size() < cExpandedKeptMax; ++i)
            if (FTrlNodeExpanded(ptree->At(i)))
                expanded.push_back(i);
        // The new tree takes over the old sort before anything is expanded, since the remembered
        // numbers hold only in the same order.
        if (ptree->sortType != ptreeNew->sortType || ptree->fInvert != ptreeNew->fInvert)
            SortPanelTree(ptreeNew, ptree->sortType, ptree->fInvert != 0, ptree->levelSort);
    }
    PanelTree* ptreeOld = ptree;
    ptree = ptreeNew;
    if (plbo) {
        // The list must point to the new tree before the old one is freed, as it shares the
        // panel's pointer.
        plbo->ptree = ptreeNew;
        plbo->iproj = iproj;
    }
    FreePanelTree(ptreeOld);
    // Rows expanded in order keep their numbers: each expansion lies below the ones before.
    for (int row : expanded)
        if (row < ptree->count && !FTrlNodeExpanded(ptree->At(row)))
            FExpandPanelNode(ptree, row, iproj, nullptr, 0);
    if (plbo && plbo->hwnd)
        LbReloadAndSelect(plbo->hwnd, -1);
}

void ProjObjectPal::UpdateTitle()
{
    if (!FIsVisible() || !plbo || !plbo->hwnd)
        return;
    int row = LbCurSel(plbo->hwnd);
    if (row < 0 || !ptree || row >= ptree->count)
        return;
    char sz[256];
    FormatPanelNodeText(ptree, PpanelNode(ptree, row), sz, true);
    SetTitle(sz, true);
}

// Only activation refreshes the list, not the loss of it. Alerts are held back during the update,
// so that no message box takes the activation away again.
LRESULT ProjObjectPal::OnActivate(WPARAM wp, LPARAM lp)
{
    LRESULT r = SymListPal::OnActivate(wp, lp);
    if (LOWORD(wp) != WA_INACTIVE) {
        OnActivated();
        SuppressAlerts();
        Update(false, false);
        ResumeAlerts();
    }
    return r;
}

LRESULT ProjObjectPal::OnCommand(int code, int id, HWND hwndCtl)
{
    // For the list and the filter box the id is that of a control, not of a command, so their
    // notifications go straight to the base class.
    bool fFromList = hwndCtl && (hwndCtl == HwndList() || hwndCtl == HwndFilter());
    if (!fFromList && DoCommand(id)) {
        // The command may have closed this panel, so the window is tested before the open is
        // finished.
        if (::IsWindow(hwnd))
            FinishOpen();
        return 0;
    }
    return SymListPal::OnCommand(code, id, hwndCtl);
}

// Ctrl+T and Ctrl+R work here whatever the key map assigns to them. Other keys count only when
// they are mapped to one of the three symbol commands; the rest, and a command that was not
// carried out, go to the base class.
LRESULT ProjObjectPal::OnCommandKey(KeyCode kc)
{
    int cmd = 0;
    if (kc == (kcCtrl | 'T'))
        cmd = cmdSymbolInfo;
    else if (kc == (kcCtrl | 'R'))
        cmd = cmdLookupReferences;
    else if (int c = CmdOfKey(kc); c == cmdSymbolInfo || c == cmdJumpToDefinition || c == cmdLookupReferences)
        cmd = c;
    if (cmd && DoCommand(cmd))
        return 0;
    return SymListPal::OnCommandKey(kc);
}

// Returns 1 when all rows were opened, and 0 when the user declines or cancels or when a row
// fails; rows opened before that stay open. A negative row opens the typed text instead.
int ProjObjectPal::OpenItem(int row, const char* szFilter)
{
    const char* szText = szFilter ? szFilter : "";
    int cSelected = plbo && plbo->hwnd ? CLbSelected(plbo->hwnd) : 0;
    if (cSelected >= cOpenAskSymbols && !FAlertYesNoDefNo("Are you sure you want to open all %d items?", cSelected))
        return 0;
    // Only a single choice enters the symbol history, under the row's name or, without a valid
    // row, the typed text. Opening many rows at once leaves the history alone.
    if ((row >= 0 || szText[0]) && cSelected <= 1) {
        if (kindTree == treePanelSymbols) {
            char szSym[256] = "";
            if (row >= 0 && ptree && row < ptree->count)
                FormatPanelNodeText(ptree, PpanelNode(ptree, row), szSym, true);
            AddSymbolHistory(szSym[0] ? szSym : szText);
        }
        OnActivated();
    }
    if (row < 0)
        return OpenRow(-1, szText);
    // The rows are collected before the first one is opened, so a change of selection while
    // opening does not alter the run.
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        rows.push_back(row);
    for (int r : rows) {
        if (FUserCancel())
            return 0;
        if (!OpenRow(r, szText))
            return 0;
    }
    return 1;
}

// Paths are converted to UTF-8, and one that does not fit in 256 bytes is skipped: 130 two-byte
// letters already need 260. The drop handle is left for the caller to release.
void AddDroppedFilesToProj(HDROP hdrop, int32_t iproj)
{
    UINT c = ::DragQueryFileW(hdrop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < c; ++i) {
        wchar_t wsz[MAX_PATH];
        char sz[256];
        if (::DragQueryFileW(hdrop, i, wsz, MAX_PATH)
            && ::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, sz, sizeof sz, nullptr, nullptr))
            FAddFileToProj(iproj, sz);
    }
}

// The drop handle is released on every way out. The project is noted before the question is asked,
// so the files go to the one that was current at the drop.
int ProjObjectPal::DropFiles(HDROP hdrop)
{
    int32_t iprojDrop = iproj;
    if (iprojDrop < 0 || !PprojIfOpen(iprojDrop)) {
        ::DragFinish(hdrop);
        return 0;
    }
    if (!FAlertYesNo("Do you want to add the files you dropped to the project?")) {
        ::DragFinish(hdrop);
        return 0;
    }
    AddDroppedFilesToProj(hdrop, iprojDrop);
    ::DragFinish(hdrop);
    MarkListChanged();
    Update(false, false);
    return 1;
}

// Sets the stamp one below the project's change count, for example 6 when the count is 7, so that
// it cannot match and the list counts as outdated. Nothing is filled here; the next update does
// that.
void ProjObjectPal::MarkListChanged()
{
    if (iproj >= 0 && PprojIfOpen(iproj))
        projStamp = GetProjChangeCount(iproj) - 1;
    MarkItemsChanged();
}

int ProjObjectPal::GetItem(int row, const char* szFilter, TagLoc* ploc)
{
    if (iproj < 0 || !PprojIfOpen(iproj) || !ptree)
        return 0;
    if (row < 0) {
        char sz[256];
        CopyCut(sz, szFilter ? szFilter : "");
        // Trailing blanks are cut before the comparison below, so typing a space after a name does
        // not start another lookup.
        for (size_t cb = strlen(sz); cb > 0 && (sz[cb - 1] == ' ' || sz[cb - 1] == '\t');)
            sz[--cb] = 0;
        if (!sz[0])
            return 0;
        // The text is stored before the lookup, so the same name is not searched twice in a row,
        // even if it was not found. The repeated call returns 0.
        bool fSame = strcmp(sz, szLastLookup) == 0;
        CopyCut(szLastLookup, sz);
        if (fSame)
            return 0;
        return FLookupSymbolName(sz, ploc, 0) ? 1 : 0;
    }
    if (!FGetNodeLocation(ptree, iproj, row, ploc))
        return 0;
    FTagLocSyncDoc(ploc, false);
    return 1;
}

void ProjObjectPal::SetProject(int32_t iprojIn)
{
    iproj = iprojIn;
    if (plbo) {
        plbo->iproj = iprojIn;
        // With a null tree FUsable is false and the list shows no rows until SetList hands over
        // the next tree. The panel keeps its own pointer, which is still needed to free the old
        // tree.
        plbo->ptree = nullptr;
    }
    MarkItemsChanged();
    MarkListChanged();
    // No project: nothing to show, at once.
    if (iprojIn < 0 && FFillList(nullptr))
        NoteListStamps();
    else if (plbo && plbo->hwnd)
        LbReloadAndSelect(plbo->hwnd, -1);
}

void ProjObjectPal::ProjectChanged(int32_t iprojIn)
{
    if (iprojIn == iproj)
        MarkListChanged();
}

// Other projects' closing is ignored. For its own, the panel first drops the project number and
// the list's tree, so that nothing reads the closed project while the filter is cleared and the
// list refilled.
void ProjObjectPal::ProjectClosed(int32_t iprojIn)
{
    if (iprojIn != iproj)
        return;
    iproj = -1;
    if (plbo) {
        plbo->iproj = -1;
        plbo->ptree = nullptr;
        // The remembered search is emptied too, so FSearching turns false and an old filter does
        // not carry over to the next project.
        plbo->szFilterLast[0] = 0;
        plbo->szRex[0] = 0;
    }
    ClearFilter();
    MarkListChanged();
    // The rows of a closed project go at once, whatever has the focus.
    if (FFillList(nullptr))
        NoteListStamps();
    else if (plbo && plbo->hwnd)
        LbReloadAndSelect(plbo->hwnd, -1);
}

// Gives 0 when no row is selected, when the row is neither a document type nor a file, or when the
// file's path cannot be found. A document type row carries its type in the low ten bits of data.
int ProjObjectPal::DocTypeOfCurrentRow()
{
    int row = plbo && plbo->hwnd ? LbCurSel(plbo->hwnd) : -1;
    if (row < 0 || !ptree || row >= ptree->count)
        return 0;
    const PanelNode* pnode = PpanelNode(ptree, row);
    if (pnode->kind == kindPanelDocType)
        return (int)(pnode->data & 0x3FF);
    if (pnode->kind == kindPanelFile) {
        char szPath[256];
        if (GetProjFilePathOfRec(iproj, (int32_t)(pnode->data & rnFileMask), szPath))
            return DocTypeOfFile(szPath);
    }
    return 0;
}

// ---- Options dialogs ----

namespace {

// Both option tables share ProjOptionsProc, which tells the items apart by these keys alone, so a
// key must mean the same in both.
constexpr int keyShowFile = 16, keyShowMetrics = 18, keyMetric = 19, keySymbolTypes = 21, keyFontColor = 14;

// The checks and the choice correspond, in this order, to the values array in
// RunProjSymbolOptionsDlg: file, metrics, metric. An item added or moved here needs the same
// change there.
const DlgItem rgitSymbolOptions[] = {
    {0, 60, 1, 15, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 60, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 1, 4, 57, "Show Columns", ditGroupBox, 0, 0, 0, 0},
    {1, 3, 1, 14, "File", ditCheck, 0, keyShowFile, 0, 0},
    {2, 3, 1, 16, "Code Metrics:", ditCheck, 0, keyShowMetrics, 0, 0},
    {2, 19, 12, 37, nullptr, ditChoice, 0, keyMetric, 0, 0},
    {4, 1, 4, 57, "Options", ditGroupBox, 0, 0, 0, 0},
    {5, 3, 1, 15, "Symbol Types...", ditButton, 0, keySymbolTypes, 0, 0},
    {4, 60, 1, 15, "Font & Color...", ditButton, 0, keyFontColor, 0, 0},
    {6, 60, 1, 15, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// Takes five values in the order of its items: directory, size, date, metrics, then the metric
// chosen.
const DlgItem rgitFileOptions[] = {
    {0, 60, 1, 15, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 60, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 1, 7, 57, "Show Columns", ditGroupBox, 0, 0, 0, 0},
    {1, 3, 1, 14, "File Directory", ditCheck, 0, 30, 0, 0},
    {2, 3, 1, 14, "File Size", ditCheck, 0, 31, 0, 0},
    {3, 3, 1, 14, "File Date", ditCheck, 0, 32, 0, 0},
    {4, 3, 1, 16, "Code Metrics:", ditCheck, 0, keyShowMetrics, 0, 0},
    {4, 19, 12, 37, nullptr, ditChoice, 0, keyMetric, 0, 0},
    {4, 60, 1, 15, "Font & Color...", ditButton, 0, keyFontColor, 0, 0},
    {6, 60, 1, 15, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// What the running options dialog works on.
struct OptionsRun {
    // Null for the file options, which have no symbol types; ProjOptionsProc tests for it.
    ProjSymbolOptions* psym = nullptr;
    FontColor* pfc = nullptr;
    ListerPalette* ppal = nullptr;
    void (*pfnTypesAccepted)(const Ttm&) = nullptr;
    Ttm ttm = {};
};
// The dialog procedure gets no pointer of its own, so it finds its data here. Each run saves the
// outer value and puts it back, which lets one options dialog open above another.
OptionsRun* prunOptions;

int32_t ProjOptionsProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    // The rows of the metric list are answered before the run is looked at, as they do not depend
    // on it.
    if ((msg == dlgmRowText || msg == dlgmRowCount) && key == keyMetric)
        return CometMetricListProc(prs, msg, key, p1, p2);
    OptionsRun* prun = prunOptions;
    if (msg != dlgmCommand || !prun)
        return 0;
    // Turning the metrics on while the choice is still at entry 0 selects entry 1, so the column
    // does not start with the first entry.
    if (key == keyShowMetrics && DlgGetItemValue(prs, keyShowMetrics) && DlgGetItemValue(prs, keyMetric) == 0)
        DlgSetItemValue(prs, keyMetric, 1);
    else if (key == keySymbolTypes) {
        // The types are edited in a copy that is kept only when the inner dialog returns 0. The
        // callback then runs at once, before the options dialog itself has ended.
        Ttm ttm = prun->ttm;
        if (TtmFilterDlg(&ttm) == 0) {
            prun->ttm = ttm;
            if (prun->psym)
                prun->psym->ttm = ttm;
            if (prun->pfnTypesAccepted)
                prun->pfnTypesAccepted(ttm);
        }
    } else if (key == keyFontColor && prun->ppal && prun->ppal->EditFontAndColor() && prun->pfc)
        *prun->pfc = prun->ppal->opts.fc;
    return 0;
}

} // namespace

// Works on a copy: *popt is written only after OK, with result 0. Any other ending returns 2 and
// leaves it untouched.
int RunProjSymbolOptionsDlg(const char* szTitle, ProjSymbolOptions* popt, ProjObjectPal* ppal,
                            void (*pfnTypesAccepted)(const Ttm&))
{
    ProjSymbolOptions edit = *popt;
    OptionsRun run;
    run.psym = &edit;
    run.pfc = &edit.ListDisplay;
    run.ppal = ppal;
    run.pfnTypesAccepted = pfnTypesAccepted;
    run.ttm = edit.ttm;
    OptionsRun* prunOuter = prunOptions;
    prunOptions = &run;
    const DlgTable dt = {0, 0, 900, 77, szTitle, nullptr, 0, 0, rgitSymbolOptions};
    intptr_t values[] = {edit.ShowFile ? 1 : 0, edit.ShowMetrics ? 1 : 0, edit.Metric};
    int key = DlgRunWithProc(&dt, sizeof dt, values, ProjOptionsProc);
    prunOptions = prunOuter;
    if (key != dlgKeyOk)
        return 2;
    edit.ShowFile = values[0] != 0;
    edit.ShowMetrics = values[1] != 0;
    // A choice outside the metric table keeps the earlier metric.
    edit.Metric = values[2] >= 0 && values[2] < cCometMetrics ? (int32_t)values[2] : edit.Metric;
    *popt = edit;
    return 0;
}

// rgv holds five values: four column flags, which come back as 0 or 1, and the metric index. As in
// the symbol dialog, rgv and *pfc change only on OK; otherwise the result is 2.
int RunProjFileOptionsDlg(const char* szTitle, int posKey, int32_t* rgv, FontColor* pfc, ListerPalette* ppal)
{
    FontColor fcEdit = *pfc;
    OptionsRun run;
    run.pfc = &fcEdit;
    run.ppal = ppal;
    OptionsRun* prunOuter = prunOptions;
    prunOptions = &run;
    const DlgTable dt = {0, 0, 850, 77, szTitle, nullptr, 0, posKey, rgitFileOptions};
    intptr_t values[] = {rgv[0], rgv[1], rgv[2], rgv[3], rgv[4]};
    int key = DlgRunWithProc(&dt, sizeof dt, values, ProjOptionsProc);
    prunOptions = prunOuter;
    if (key != dlgKeyOk)
        return 2;
    for (int i = 0; i < 4; ++i)
        rgv[i] = values[i] != 0;
    rgv[4] = values[4] >= 0 && values[4] < cCometMetrics ? (int32_t)values[4] : rgv[4];
    *pfc = fcEdit;
    return 0;
}
