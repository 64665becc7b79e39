// winpal.cpp: the Window List panel: its rows, their text, the header click, the commands on the
// selected rows, the options dialog and the window events.
#include "desk/winpal.h"
#include "commands/cmddoc.h"
#include "desk/desklay.h"
#include "desk/wintabpal.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/docsave.h"
#include "lang/parse.h"
#include "shell/config.h"
#include "shell/main.h"
#include "toolbox/coreditbox.h"
#include "toolbox/dlg.h"
#include "toolbox/heap.h"
#include "toolbox/mdi.h"
#include "toolbox/plex.h"
#include "toolbox/screen.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <shellapi.h>
#include <shlwapi.h>

namespace {

// Keeps a list of the open source windows, and on request the open files without one, and runs
// commands on the rows chosen in it. Window events arrive through NotifyWindowList and raise
// cStale; Update builds the rows again when cStale and cBuilt differ and the panel is visible. A
// row is a copy that can outlive its window or document, so it is looked up anew by window id,
// caption, document or path before it is acted on. While DoCommand runs, cBusy holds off the
// events it causes, and it rebuilds the rows itself at the end.
WinPal* pwinpalTheOne;
WindowListOptions optsWindowList;

constexpr int cmdWindowList = 635, cmdActivateWindowList = 636, cmdWindowListOptions = 637;
// DoCommand, OnCommand and WinPalCmd test for the row commands as one range, 690 to 697. The
// numbers must stay together, with cmdCloseWindowRows the lowest and cmdActivateWindow the
// highest.
constexpr int cmdCloseWindowRows = 690, cmdSaveFile = 691, cmdSaveFileAs = 692, cmdMinimizeWindows = 693,
              cmdRestoreWindows = 694, cmdTileHorz = 695, cmdTileVert = 696, cmdActivateWindow = 697;

// The first entry, flagged, is the menu's default item.
const int32_t rgcmdContext[] = {(int32_t)(cmdActivateWindow | 0x80000000u), cmdCloseWindowRows, cmdSaveFile, cmdSaveFileAs, -1,
                                cmdMinimizeWindows, cmdRestoreWindows, cmdTileHorz, cmdTileVert, -1,
                                cmdWindowListOptions, Desk::cmdPanelToolbar, -1, Desk::cmdPanelHide, 0};

const ToolbarButton rgbtnWinPal[] = {
    {tbkPush, cmdCloseWindowRows, "bmpDelFile"}, {tbkPush, cmdSaveFile, "bmpSave"},
    {tbkPush, cmdSaveFileAs, "bmpSaveAs"},       {tbkSeparator, 0, ""},
    {tbkPush, cmdMinimizeWindows, "bmpMinWind"}, {tbkPush, cmdRestoreWindows, "bmpTileOne"},
    {tbkPush, cmdTileHorz, "bmpTileHorz"},       {tbkPush, cmdTileVert, "bmpTileVert"},
    {tbkSeparator, 0, ""},                       {tbkPush, cmdWindowListOptions, "bmpProps"},
    {tbkEnd, 0, ""},
};

// The windows the list shows: MDI source windows on a document that is not hidden.
bool FListedWindow(Sw* psw)
{
    // Null is allowed, as RowWindow passes the result of a lookup straight in; each later test
    // relies on the ones before it.
    return psw && psw->hwnd && FSwPlainMdi(psw) && psw->pdoc && !(psw->pdoc->flags & fDocHidden);
}

// Captions compare ignoring case and leading underscores.
int CompareCaptions(const std::string& a, const std::string& b)
{
    const char* pa = a.c_str();
    const char* pb = b.c_str();
    // "__init.c" and "Init.c" compare equal: the underscores are skipped and case is ignored.
    while (*pa == '_')
        ++pa;
    while (*pb == '_')
        ++pb;
    return _stricmp(pa, pb);
}

void FillWindowRow(WinPalRow* prow, Sw* psw)
{
    char sz[300];
    SwGetCaption(psw, sz);
    prow->key = sz;
    char szPath[256];
    GetDocPath(psw->pdoc, szPath);
    prow->path = szPath;
    prow->ln = psw->sel.lnFirst;
    // Kept as an address to compare, not to follow: the document can close while the row remains,
    // so readers go through PdocIfOpen first.
    prow->pdoc = psw->pdoc;
    prow->idSw = psw->idSw;
    prow->fWindow = true;
    // Needed because OnWindowCaptionChanged refills an existing row, where the old symbol would
    // stay when the line has none now.
    prow->symbol.clear();
    char szSym[256];
    if (optsWindowList.ShowSymbol && FGetSymbolAtLine(psw->pdoc, prow->ln, szSym, true))
        prow->symbol = szSym;
}

// The name of an open file without a window: " *" when modified, "!" before a read-only one
// when the marks are shown.
std::string DisplayNameOfDoc(Doc* pdoc)
{
    char sz[256];
    GetDocCaption(pdoc, sz, false);
    std::string s = sz;
    // Clip and scratch documents get no star even when modified. A modified read-only "a.c" comes
    // out as "!a.c *" when the marks are shown.
    if ((pdoc->flags & fDocDirty) && !(pdoc->flags & (fDocClip | fDocScratch)))
        s += " *";
    if (fShowReadOnlyFileMarks && (pdoc->flags & fDocReadOnly))
        s = "!" + s;
    return s;
}

// Compares addresses along the list of open documents without reading through pdoc, so a pointer
// kept in an old row may be passed. Null means that the document is not open.
Doc* PdocIfOpen(Doc* pdoc)
{
    for (Doc* p = pdocFirst; p; p = p->next)
        if (p == pdoc)
            return p;
    return nullptr;
}

} // namespace

// ---- Options ----

void WindowListOptions::SetDefaults()
{
    SortByName = 0;
    ShowAllFiles = 0;
    ShowSymbol = 1;
    ListDisplay.InitDefault();
}

bool WindowListOptions::WriteXml(XmlNode* psection) const
{
    return psection->FAddAttrInt("SortByName", SortByName) && psection->FAddAttrInt("ShowAllFiles", ShowAllFiles)
           && psection->FAddAttrInt("ShowSymbol", ShowSymbol) && ListDisplay.WriteXml("ListDisplay", psection);
}

void WindowListOptions::ReadXml(const XmlNode* psection)
{
    // The options start from 0 here and not from SetDefaults, where ShowSymbol is 1, so one that
    // the reads leave alone counts as off.
    SortByName = ShowAllFiles = ShowSymbol = 0;
    psection->ReadAttrIntChecked("SortByName", 0, 1, nullptr, 0, &SortByName);
    psection->ReadAttrIntChecked("ShowAllFiles", 0, 1, nullptr, 0, &ShowAllFiles);
    psection->ReadAttrIntChecked("ShowSymbol", 0, 1, nullptr, 0, &ShowSymbol);
    ListDisplay.ReadXml("ListDisplay", psection);
}

WindowListOptions& WindowListOpts() { return optsWindowList; }

// ---- The list ----

void LbWind::SetupColumns()
{
    if (!hwnd)
        return;
    LbOptions lo;
    // The present options are read first, so that just the entries set below change.
    LbGetOptions(hwnd, &lo);
    lo.w[8] = 0;
    lo.w[10] = lo.w[11] = lo.w[12] = 1;
    // The typed name is looked up here: the toolkit's own lookup needs rows sorted by name.
    lo.w[19] = 1;
    LbSetOptions(hwnd, &lo);
    // An inch and a half at the screen's resolution, for example 144 pixels at 96 dpi.
    int dx = screenInfo.dpiX * 3 / 2;
    LbColumn col;
    LbColumnInit(&col);
    col.flags = lbcfStretch | lbcfResizable | lbcfClickable;
    col.width = dx;
    col.id = 0;
    // ApplyOptions runs this again on a list that may have two columns, so the set-up goes back to
    // one before the symbol column is added.
    LbSetSingleColumn(hwnd, &col);
    if (optsWindowList.ShowSymbol) {
        LbColumnInit(&col);
        col.flags = lbcfResizable | lbcfClickable;
        col.width = dx;
        col.id = 1;
        LbAddColumn(hwnd, &col);
    }
    LbShowHeader(hwnd, true);
    LbFitStretchColumn(hwnd);
}

int32_t LbWind::GetCount() { return ppal ? (int32_t)ppal->rows.size() : 0; }

int32_t LbWind::GetItemText(int item, int colId, char* szBuf)
{
    // An empty string is in place before the range test, so a row number outside the list still
    // leaves a valid text.
    szBuf[0] = 0;
    if (!ppal || item < 0 || item >= (int)ppal->rows.size())
        return 0;
    const WinPalRow& row = ppal->rows[(size_t)item];
    const std::string& s = colId == 1 ? row.symbol : row.key;
    snprintf(szBuf, 256, "%s", s.c_str());
    // The mark is taken from the live document each time the text is asked for, so it can change
    // without a rebuild of the rows. A document closed since the build gives null and no mark.
    Doc* pdoc = PdocIfOpen(row.pdoc);
    if (pdoc && (pdoc->flags & fDocDirty))
        LbMarkRow(hwnd, true);
    return (int32_t)strlen(szBuf);
}

int32_t LbWind::GetColumnTitle(int colId, char* szBuf)
{
    snprintf(szBuf, 256, "%s", colId == 1 ? "Symbol" : "Name");
    return (int32_t)strlen(szBuf);
}

// The first row whose name begins with the typed text (case and leading underscores aside), else
// the first that holds it; without either every row is shown dimmed and none selected.
int32_t LbWind::OnFilterText(const char* szText, int flag)
{
    if (flag != 1 || !ppal || !hwnd)
        return 1;
    const char* szBare = szText;
    while (*szBare == '_')
        ++szBare;
    // Text made of underscores alone leaves nothing to look for and is treated like no text.
    if (!*szBare)
        return 4;
    int rowFound = -1;
    // The first pass goes over all rows before the second starts, so a name that begins with the
    // text wins over an earlier one that merely holds it. With the rows "mainwin.c" and
    // "winpal.c", typing "win" selects the second.
    for (int pass = 0; pass < 2 && rowFound < 0; ++pass)
        for (size_t i = 0; i < ppal->rows.size() && rowFound < 0; ++i) {
            const char* sz = ppal->rows[i].key.c_str();
            if (pass == 0 ? FPrefixNameNoCase(szText, sz) : ::StrStrIA(sz, szBare) != nullptr)
                rowFound = (int)i;
        }
    if (rowFound < 0)
        return 5;
    LbSetVisibleRange(hwnd, 0, -1);
    LbSelectRow(hwnd, rowFound);
    return 3;
}

void LbWind::OnColumnClick(int colId)
{
    if (ppal)
        ppal->OnHeaderClick(colId);
}

// ---- The panel ----

WinPal::WinPal()
{
    snprintf(szName, sizeof szName, "%s", "WindowPanel");
    optsWindowList.SortByName = 0;
    pwinpalTheOne = this;
}

WinPal::~WinPal()
{
    if (pwinpalTheOne == this)
        pwinpalTheOne = nullptr;
}

WinPal* WinPal::Get() { return pwinpalTheOne; }

WinPal* WinPal::Create()
{
    // A panel without a window does not count; a new one is made, and its constructor takes over
    // pwinpalTheOne.
    if (pwinpalTheOne && pwinpalTheOne->hwnd)
        return pwinpalTheOne;
    auto p = new (std::nothrow) WinPal;
    if (!p)
        return nullptr;
    p->opts.fc = optsWindowList.ListDisplay;
    if (!p->ListerPalette::Create("WindowPanel", "Window List", 0)) {
        p->DestroySelf();
        return nullptr;
    }
    p->SetImage("bmpShowWL");
    p->SetToolbar(rgbtnWinPal);
    p->rgCmdContext = rgcmdContext;
    auto plbw = new (std::nothrow) LbWind;
    LbOptions lo;
    LbInitOptions(&lo);
    for (int i : {0, 1, 2, 4, 7, 11, 12, 21})
        lo.w[i] = 1;
    if (!plbw || !plbw->Create(p->hwnd, nullptr, &lo, false)) {
        // The list is not linked to the panel yet, so it is deleted by hand; deleting a null
        // pointer is allowed.
        delete plbw;
        p->DestroySelf();
        return nullptr;
    }
    // Set before the columns are made and the list is handed over, because LbWind answers with no
    // rows while ppal is null.
    plbw->ppal = p;
    p->plbw = plbw;
    plbw->SetupColumns();
    p->SetListBox(plbw);
    p->SetCueText("Window Name");
    p->SetCueCommand(cmdActivateWindowList);
    p->ShowFilter(true);
    RECT rc = {ScaleToDpi(100), ScaleToDpi(200), ScaleToDpi(450), ScaleToDpi(400)};
    if (!Desk::Floater::FindOrCreateHost("WindowPanelHost", "Window List", &rc, p)) {
        p->DestroySelf();
        return nullptr;
    }
    return p;
}

int WinPal::IRowOfSw(Sw* psw) const
{
    if (!psw)
        return -1;
    // Rows of files without a window are passed over by fWindow, as their idSw does not stand for
    // a window.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].fWindow && rows[i].idSw == psw->idSw)
            return (int)i;
    return -1;
}

// The row's own window while it lives, else the window of its caption.
Sw* WinPal::RowWindow(const WinPalRow& r)
{
    if (!r.fWindow)
        return nullptr;
    Sw* psw = PswFromId(r.idSw);
    if (FListedWindow(psw))
        return psw;
    psw = SwFindByCaption(r.key.c_str());
    // A window found by its caption has to pass the same test as one found by id, or a command
    // could act on a window the list does not show.
    return FListedWindow(psw) ? psw : nullptr;
}

void WinPal::BuildRows()
{
    std::vector<WinPalRow> rowsNew;
    rowsNew.reserve(10);
    if (optsWindowList.SortByName) {
        std::vector<Sw*> created;
        for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
            if (FListedWindow(psw))
                created.push_back(psw);
        // The windows are taken in reverse of the PswFirst chain, and the stable sort keeps that
        // order among equal names: of two "a.c" rows, the one later in the chain comes first.
        for (auto it = created.rbegin(); it != created.rend(); ++it) {
            rowsNew.emplace_back();
            FillWindowRow(&rowsNew.back(), *it);
        }
        std::stable_sort(rowsNew.begin(), rowsNew.end(),
                         [](const WinPalRow& a, const WinPalRow& b) { return CompareCaptions(a.key, b.key) < 0; });
    } else {
        // Starts at the current window and follows the chain of use. That order moves with every
        // activation, which is why OnWindowActivated marks the rows stale in this mode.
        for (Sw* psw = PswCurrent(); psw; psw = psw->pswNextMru)
            if (FListedWindow(psw)) {
                rowsNew.emplace_back();
                FillWindowRow(&rowsNew.back(), psw);
            }
    }
    if (optsWindowList.ShowAllFiles) {
        for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
            if (pdoc->flags & (fDocClip | fDocScratch | fDocHidden))
                continue;
            // A document with a window is left to the window loops above; listing it here as well
            // would give it a second row.
            if (FDocHasWindow(pdoc))
                continue;
            WinPalRow row;
            row.key = DisplayNameOfDoc(pdoc);
            char szPath[256];
            GetDocPath(pdoc, szPath);
            row.path = szPath;
            row.pdoc = pdoc;
            rowsNew.push_back(std::move(row));
        }
    }
    // The rows are swapped in when complete and before the list window reloads, so that it does
    // not read a half-filled list.
    rows.swap(rowsNew);
    if (plbw && plbw->hwnd)
        LbReloadAndSelect(plbw->hwnd, IRowOfSw(PswCurrent()));
    // Copied and not reset: a later ++cStale makes the two differ again, however many changes came
    // before.
    cBuilt = cStale;
}

void WinPal::RebuildRows()
{
    // A hidden panel skips the work, but the counts stay different, so the first call after it is
    // shown again builds the rows.
    if (FIsVisible() && cBuilt != cStale)
        BuildRows();
}

void WinPal::ApplyOptions()
{
    if (plbw) {
        plbw->SetupColumns();
        opts.fc = optsWindowList.ListDisplay;
        plbw->SetFont(&opts.fc.font);
        if (plbw->hwnd)
            LbSetColors(plbw->hwnd, opts.fc.rgbText, opts.fc.rgbBack);
    }
    // Only marked here, since the options can change which rows there are; CmdOptions calls
    // RebuildRows afterwards.
    ++cStale;
}

void WinPal::Update(bool fAll, bool fIdle)
{
    ListerPalette::Update(fAll, fIdle);
    // While the user works in the panel the rows stay put and do not shift under the selection. An
    // empty list may be filled even then. The pending change is not lost, as cStale still differs
    // at the next update.
    if (FHasFocus() && !rows.empty())
        return;
    RebuildRows();
}

void WinPal::OnHeaderClick(int col)
{
    if (col != 0)
        return;
    optsWindowList.SortByName = !optsWindowList.SortByName;
    ++cStale;
    // Built directly, because Update would leave the rows alone while the panel has the focus.
    BuildRows();
    if (plbw && plbw->hwnd)
        LbReloadAndSelect(plbw->hwnd, -1);
    deskMgr.MarkLayoutChanged();
}

Sw* WinPal::WindowOfRow(int row)
{
    if (row < 0 || row >= (int)rows.size())
        return nullptr;
    const WinPalRow& r = rows[(size_t)row];
    if (Sw* psw = RowWindow(r))
        return psw;
    // A row without a live window falls back on its path. If that document is open, SwShowDoc
    // gives it a window, so asking for a row's window can create one; a file no longer open gives
    // null.
    Doc* pdoc = r.path.empty() ? nullptr : PdocFromPath(r.path.c_str());
    return pdoc ? SwShowDoc(pdoc, -1) : nullptr;
}

int WinPal::OpenItem(int row, const char*)
{
    if (row < 0)
        return 0;
    Sw* psw = WindowOfRow(row);
    if (psw)
        SwActivate(psw);
    // A chosen row counts as handled even when no window could be found for it.
    return 1;
}

int WinPal::DropFiles(HDROP hdrop)
{
    UINT c = ::DragQueryFileW(hdrop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < c; ++i) {
        wchar_t wsz[MAX_PATH];
        if (!::DragQueryFileW(hdrop, i, wsz, MAX_PATH))
            break;
        char sz[256];
        // A path that takes more than 256 bytes in UTF-8, its ending zero included, fails here,
        // and the rest of the drop is left out. The loop is left by break so that DragFinish still
        // frees the drop.
        if (!::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, sz, sizeof sz, nullptr, nullptr))
            break;
        if (OpenFileInWindow(sz) != 0)
            break;
    }
    ::DragFinish(hdrop);
    return 1;
}

int WinPal::DoCommand(int icmd)
{
    if (icmd < cmdCloseWindowRows || icmd > cmdActivateWindow)
        return 2;
    HWND hwndList = plbw ? plbw->hwnd : nullptr;
    int cur = hwndList ? LbCurSel(hwndList) : -1;
    // Activation takes the current row alone and returns before cBusy is raised, so its window
    // event updates the panel in the usual way.
    if (icmd == cmdActivateWindow) {
        Sw* psw = WindowOfRow(cur);
        if (!psw)
            return 2;
        SwActivate(psw);
        return 0;
    }
    std::vector<int> selected;
    if (Plex* ppl = HplexSelection()) {
        for (int i = 0; i < ppl->count; ++i)
            selected.push_back(*(int32_t*)PInPl(ppl, i));
        FreeHpl(ppl);
    }
    // With no selection the current row stands in, so a command works on the row the cursor is on.
    if (selected.empty() && cur >= 0)
        selected.push_back(cur);
    // The rows as they are now: the commands below change the windows under them.
    std::vector<WinPalRow> rowsKept = rows;
    // Until the matching decrement, window events neither refresh rows nor mark them stale. No
    // return may be put in between, or the panel would go on ignoring events; the loops below
    // leave by break for that reason.
    ++cBusy;
    int result = 0;
    if (icmd == cmdTileHorz || icmd == cmdTileVert) {
        // Windows are found for all rows and not just the selected ones: with rows A, B, C and A
        // and C selected, B is minimised and the other two are restored before MdiTile runs.
        std::vector<Sw*> windows;
        for (int i = 0; i < (int)rowsKept.size(); ++i)
            windows.push_back(WindowOfRow(i));
        DispatchPendingMessages();
        for (int i = 0; i < (int)windows.size(); ++i) {
            Sw* psw = windows[(size_t)i];
            // Handling the pending messages can destroy windows, so the pointer is checked by
            // FSwListed before its hwnd is read.
            if (!psw || !FSwListed(psw) || !psw->hwnd)
                continue;
            bool fSel = std::find(selected.begin(), selected.end(), i) != selected.end();
            ::ShowWindow(psw->hwnd, fSel ? SW_RESTORE : SW_MINIMIZE);
        }
        DispatchPendingMessages();
        Sw* pswCur = cur >= 0 && cur < (int)windows.size() ? windows[(size_t)cur] : nullptr;
        if (pswCur && FSwListed(pswCur))
            SwActivate(pswCur);
        MdiTile(icmd == cmdTileVert);
    } else if (icmd == cmdMinimizeWindows || icmd == cmdRestoreWindows) {
        std::vector<Sw*> windows;
        // Looked up before SwHideAll, as WindowOfRow can open a window for a row that has none.
        for (int i : selected)
            windows.push_back(WindowOfRow(i));
        SwHideAll();
        for (Sw* psw : windows)
            if (psw && FSwListed(psw) && psw->hwnd)
                ::ShowWindow(psw->hwnd, icmd == cmdMinimizeWindows ? SW_MINIMIZE : SW_RESTORE);
        SwShowAll();
    } else {
        for (int i : selected) {
            if (i < 0 || i >= (int)rowsKept.size())
                continue;
            const WinPalRow& r = rowsKept[(size_t)i];
            Sw* psw = RowWindow(r);
            // Closing an earlier row can have closed this row's document too, so the kept pointer
            // is used only if it is still among the open ones.
            Doc* pdoc = psw ? psw->pdoc : PdocIfOpen(r.pdoc);
            if (!pdoc)
                continue;
            if (icmd == cmdCloseWindowRows) {
                // With a second window on the document just this window goes. If both rows of such
                // a document are selected, the first loses its window, the count is then 1, and
                // the second closes the document.
                if (psw && CSwOnDoc(pdoc) > 1) {
                    SwDestroy(psw);
                    continue;
                }
                // Has to come before FCloseDoc, after which pdoc may no longer exist.
                if (psw)
                    RememberClosedDocPath(pdoc);
                if (!FCloseDoc(pdoc, true)) {
                    // A close that does not go through ends the run: rows closed so far stay
                    // closed and the later ones are not tried.
                    result = 2;
                    break;
                }
            } else if (icmd == cmdSaveFile || icmd == cmdSaveFileAs) {
                int r2 = SaveDoc(pdoc, icmd == cmdSaveFileAs);
                if (r2 == 2 || r2 == 1) {
                    result = r2;
                    break;
                }
            }
        }
    }
    --cBusy;
    // The events were held off, so the change is counted once here. The window is tested because
    // the command may have taken the panel itself down.
    ++cStale;
    if (hwnd && ::IsWindow(hwnd))
        BuildRows();
    return result;
}

namespace {

constexpr int keySortGroup = 10, keyUsage = 11, keyName = 12, keyAllFiles = 13, keySymbol = 15, keyFontColor = 14;

const DlgItem rgitWinPalOptions[] = {
    {0, 36, 1, 14, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 36, 1, 14, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {4, 36, 1, 14, "Font & Color...", ditButton, 0, keyFontColor, 0, 0},
    {6, 36, 1, 14, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 1, 4, 33, "Sort List By", ditGroupBox, 0, 0, 0, 0},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, keySortGroup, 0, 0},
    {1, 2, 1, 30, "Usage", ditRadio, 0, keyUsage, 0, 0},
    {2, 2, 1, 30, "Name", ditRadio, 0, keyName, 0, 0},
    {4, 1, 4, 33, "Options", ditGroupBox, 0, 0, 0, 0},
    {5, 2, 1, 30, "Include open files without windows", ditCheck, 0, keyAllFiles, 0, 0},
    {6, 2, 1, 30, "Show current symbol", ditCheck, 0, keySymbol, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtWinPalOptions = {0, 0, 900, 52, "Window List Options", nullptr, dlgfCaption, 0, rgitWinPalOptions};

int32_t WinPalOptionsProc(DlgRunState*, int msg, int key, intptr_t, intptr_t)
{
    if (msg == dlgmCommand && key == keyFontColor)
        if (WinPal* p = WinPal::Get(); p && p->EditFontAndColor())
            optsWindowList.ListDisplay = p->opts.fc;
    return 0;
}

} // namespace

int WinPal::CmdOptions()
{
    // Saved whole because Font & Color writes ListDisplay while the dialog is still open. After
    // Cancel the copy goes back, and ApplyOptions below runs in that case too, so the panel drops
    // the colours that were tried.
    WindowListOptions saved = optsWindowList;
    // One value for each item that holds one, in the order of the dialog table: the radio group,
    // then the two checks. The group's value is the index of its button, 0 for Usage and 1 for
    // Name, so reordering the table means reordering this too.
    intptr_t values[] = {optsWindowList.SortByName ? 1 : 0, optsWindowList.ShowAllFiles, optsWindowList.ShowSymbol};
    int key = DlgRunWithProc(&dtWinPalOptions, sizeof dtWinPalOptions, values, WinPalOptionsProc);
    int result = 0;
    if (key == dlgKeyOk) {
        SetConfigDirty();
        optsWindowList.SortByName = values[0] == 1;
        optsWindowList.ShowAllFiles = values[1] != 0;
        optsWindowList.ShowSymbol = values[2] != 0;
    } else {
        optsWindowList = saved;
        result = 2;
    }
    ApplyOptions();
    RebuildRows();
    if (hwnd)
        RedrawWindowAll(hwnd);
    return result;
}

LRESULT WinPal::OnCommand(int code, int id, HWND hwndCtl)
{
    // A message from the list window itself is not taken for a row command, even if its id falls
    // in the range; it goes on to the base class.
    if (id >= cmdCloseWindowRows && id <= cmdActivateWindow && (!hwndCtl || hwndCtl == hwnd || !plbw || hwndCtl != plbw->hwnd)) {
        DoCommand(id);
        return 0;
    }
    if (id == cmdWindowListOptions) {
        CmdOptions();
        return 0;
    }
    return ListerPalette::OnCommand(code, id, hwndCtl);
}

void WinPal::OnWindowCaptionChanged(Sw* psw)
{
    if (cBusy > 0)
        return;
    int i = IRowOfSw(psw);
    // In usage order a new caption does not move the row, so refreshing it in place is enough. In
    // name order its place may change, and a window without a row may need one, so both count as
    // stale.
    if (i < 0 || optsWindowList.SortByName)
        ++cStale;
    if (i < 0)
        return;
    FillWindowRow(&rows[(size_t)i], psw);
    if (plbw && plbw->hwnd)
        LbInvalidateRow(plbw->hwnd, i, 1);
}

void WinPal::OnWindowActivated(Sw* psw)
{
    if (cBusy > 0)
        return;
    // Activation does not change the order by name, so there only the selection moves. In usage
    // order it changes the rows themselves.
    if (optsWindowList.SortByName) {
        int i = IRowOfSw(psw);
        if (i >= 0 && plbw && plbw->hwnd)
            LbSelectRow(plbw->hwnd, i);
    } else {
        ++cStale;
    }
}

bool WinPal::FFocusInPanel()
{
    WinPal* p = pwinpalTheOne;
    return p && p->hwnd && p->FHasFocus();
}

bool WinPal::GetCurrentRowInfo(Doc** ppdoc, int32_t* pln, char* szPath)
{
    int row = plbw && plbw->hwnd ? LbCurSel(plbw->hwnd) : -1;
    if (row < 0 || row >= (int)rows.size())
        return false;
    // The line is the one from when the row was filled. *ppdoc can be null although the answer is
    // true: the document was closed since, while its path is still known.
    const WinPalRow& r = rows[(size_t)row];
    *ppdoc = PdocIfOpen(r.pdoc);
    *pln = r.ln;
    snprintf(szPath, 256, "%s", r.path.c_str());
    return true;
}

// ---- Commands and events ----

int WinPalCmd(int icmd)
{
    WinPal* p = WinPal::Get();
    switch (icmd) {
    case cmdWindowList: {
        deskMgr.MarkLayoutChanged();
        // Noted before the panel is activated and given back afterwards, so that this command
        // shows the panel without taking the keyboard. cmdActivateWindowList does the opposite and
        // leaves the focus in the filter box.
        HWND hwndFocus = ::GetFocus();
        if (p && p->FIsVisible()) {
            if (p->phost)
                p->phost->Close();
            return 0;
        }
        if (!p && !(p = WinPal::Create()))
            return 1;
        p->Activate();
        ++p->cStale;
        p->RebuildRows();
        if (p->FIsVisible() && hwndFocus && ::IsWindow(hwndFocus))
            ::SetFocus(hwndFocus);
        return 0;
    }
    case cmdActivateWindowList:
        if (!p && !(p = WinPal::Create()))
            return 1;
        // Saved before the panel is brought up, while the state to return to is still there.
        p->SaveShowState();
        p->ActivateWithFilter();
        ++p->cStale;
        p->RebuildRows();
        if (HWND hwndBox = p->HwndFilter(); hwndBox && ::IsWindowVisible(hwndBox))
            ::SetFocus(hwndBox);
        return 0;
    case cmdWindowListOptions:
        if (!p)
            return 2;
        return p->CmdOptions();
    default:
        if (!p || icmd < cmdCloseWindowRows || icmd > cmdActivateWindow)
            return 2;
        return p->DoCommand(icmd);
    }
}

void NotifyWindowList(WindowEvent ev, Sw* psw)
{
    // The panel may not exist, but the window tabs are told of every event all the same.
    WinPal* p = WinPal::Get();
    switch (ev) {
    case WindowEvent::Created:
        if (p && p->cBusy == 0)
            ++p->cStale;
        WinTabs::MarkStale();
        break;
    case WindowEvent::Destroyed:
        if (p && p->cBusy == 0)
            ++p->cStale;
        WinTabs::ForgetWindow(psw);
        break;
    case WindowEvent::Current:
    case WindowEvent::Activated:
        // No test of cBusy here, unlike for created and destroyed windows: OnWindowActivated makes
        // it itself, as does OnWindowCaptionChanged.
        if (p)
            p->OnWindowActivated(psw);
        WinTabs::OnWindowActivated();
        break;
    case WindowEvent::Caption:
        if (p)
            p->OnWindowCaptionChanged(psw);
        WinTabs::OnWindowCaptionChanged(psw);
        break;
    }
}
