// smw.cpp: the symbol window pane of a source window and the options of every pane.
#include "search/smw.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/paste.h"
#include "shell/config.h"
#include "shell/keymap.h"
#include "symbols/tag.h"
#include "symbols/ttm.h"
#include "toolbox/coreditbox.h"
#include "toolbox/draw.h"
#include "toolbox/drag.h"
#include "toolbox/dlgalert.h"
#include "toolbox/keyinp.h"
#include "toolbox/menu.h"
#include "toolbox/screen.h"
#include "toolbox/toolbar.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include "toolbox/xmldoc.h"
#include <windowsx.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// SmwRegister registers this class, and FSmwPreTranslate compares a parent's class name with it
// before it reads a pane pointer out of that window.
const wchar_t wszSmwClass[] = L"cor_Smw";
constexpr int dragSymbolText = 256;   // the drag data kind of a symbol definition
constexpr int cmdSortName = 316, cmdSortLine = 317, cmdSortType = 318, cmdSaveSettings = 348,
              cmdSearchList = 368, cmdActivate = 329;

SymbolPaneOptions opts;
// False until ResetSymbolPaneOptions has filled opts; SymPaneOpts tests it, so a reader gets
// defaults even if no configuration was read.
bool fOptsSet;
bool fClassRegistered;
HFONT hfontTitle;
// Height of the title font, measured by FEnsureTitleFont when it creates the font. Layout and
// SmwSetTitle use it without creating the font, so it must be set before a pane is laid out.
int dyTitle;

const ToolbarButton rgbtnPane[] = {
    {tbkCheck, cmdSortName, "bmpSmwSortName"},
    {tbkCheck, cmdSortLine, "bmpSmwSortLine"},
    {tbkCheck, cmdSortType, "bmpSmwSortType"},
    {tbkSeparator, 0, ""},
    {tbkPush, 105, "bmpLocalSym"},
    {tbkPush, 445, "bmpProps"},
    {tbkEnd, 0, ""},
};

const int32_t rgcmdPaneMenu[] = {364, 365, 366, 367, 363, -1, 316, 317, 318, -1, 368, 105, -1, 348, 445, -1, 321, 0};

// The pane pointer sits in the window's extra bytes at offset 0. It is null before WM_NCCREATE and
// after WM_NCDESTROY, so the window procedure tests it before use.
SymbolPane* PpaneOf(HWND hwnd) { return hwnd ? (SymbolPane*)::GetWindowLongPtrW(hwnd, 0) : nullptr; }

int DxGap() { return std::max(1, ScaleToDpi(3)); }
int DyBoxUnit() { return HIWORD(::GetDialogBaseUnits()) ? HIWORD(::GetDialogBaseUnits()) : 16; }
// The least pane height that still gets a title, two small icon heights: with 16 pixel icons a
// pane under 32 pixels shows none.
int DyTitleMin() { return 2 * ::GetSystemMetrics(SM_CYSMICON); }

// Creates the bold italic title font once and shares it among the panes until SmwFreeResources
// deletes it. The face comes from the system message font, or Tahoma when that cannot be read. On
// failure it warns and returns false, and a later call tries again.
bool FEnsureTitleFont()
{
    if (hfontTitle)
        return true;
    LOGFONTW lf = {};
    NONCLIENTMETRICSW ncm = {};
    ncm.cbSize = sizeof ncm;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0))
        lf = ncm.lfMessageFont;
    else
        wcscpy(lf.lfFaceName, L"Tahoma");
    HDC hdc = ::GetDC(nullptr);
    // A negative height asks for character height rather than cell height: 11 points at 96 dpi
    // gives MulDiv(11, 96, 72) = 15, so -15.
    lf.lfHeight = -MulDiv(11, ::GetDeviceCaps(hdc, LOGPIXELSY), 72);
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = TRUE;
    hfontTitle = ::CreateFontIndirectW(&lf);
    if (hfontTitle) {
        HGDIOBJ hOld = ::SelectObject(hdc, hfontTitle);
        TEXTMETRICW tm;
        ::GetTextMetricsW(hdc, &tm);
        dyTitle = tm.tmHeight;
        ::SelectObject(hdc, hOld);
    }
    ::ReleaseDC(nullptr, hdc);
    if (!hfontTitle)
        AlertWarning("%s", "Cannot create font");
    return hfontTitle != nullptr;
}

// The caption as the title shows it: cut at its first "*" and "("; *pfModified when it had "*".
void TitleText(SymbolPane* ppane, char* sz, bool* pfModified)
{
    char szCaption[300] = "";
    if (ppane->psw)
        SwGetCaption(ppane->psw, szCaption);
    // The document's flag adds a star when the caption has none, so the mark shows even if the
    // caption lacks it.
    if (ppane->psw && ppane->psw->pdoc && (ppane->psw->pdoc->flags & 0x1) && !strchr(szCaption, '*'))
        strcat(szCaption, " *");
    *pfModified = strchr(szCaption, '*') != nullptr;
    for (char* pch = szCaption; *pch; ++pch)
        if (*pch == '*' || *pch == '(') {
            *pch = 0;
            break;
        }
    // The cut leaves the blank that stood before the mark: "a.c (src) *" becomes "a.c " and then
    // "a.c", with *pfModified true.
    size_t cch = strlen(szCaption);
    while (cch && szCaption[cch - 1] == ' ')
        szCaption[--cch] = 0;
    // The caller's buffer must hold 300 bytes, as the one in Paint does.
    snprintf(sz, 300, "%s", szCaption);
}

// Stacks the title, the name box, the list and the toolbar from top to bottom; the list takes the
// height the others leave. WM_SIZE can arrive while CreateWindowExW is still running, before the
// children exist, hence the tests on pbox and ptb.
void Layout(SymbolPane* ppane)
{
    RECT rc;
    ::GetClientRect(ppane->hwnd, &rc);
    int cx = rc.right - rc.left;
    bool fTitle = rc.bottom - rc.top >= DyTitleMin();
    // When the title comes or goes, or the width changes, everything moves, including the line on
    // the right edge, so the whole pane is repainted and not just the newly exposed part.
    if (fTitle != ppane->fTitle || cx != ppane->cxLast) {
        ::InvalidateRect(ppane->hwnd, nullptr, TRUE);
        if (ppane->pbox && ppane->pbox->hwnd)
            ::InvalidateRect(ppane->pbox->hwnd, nullptr, TRUE);
    }
    ppane->fTitle = fTitle;
    ppane->cxLast = cx;
    int s = DxGap();
    int du = DyBoxUnit();
    int dyTb = ppane->ptb ? DyToolbar(ppane->ptb) : 0;
    int yTb = rc.bottom - dyTb;
    if (ppane->ptb) {
        RECT rcTb = {8, yTb, rc.right, rc.bottom};
        ToolbarSetRect(ppane->ptb, &rcTb);
    }
    int yBox = fTitle ? dyTitle + s : s;
    // One and a half base units, rounded: a unit of 16 gives 16 + 8 = 24 pixels, a unit of 17
    // gives 17 + 9 = 26.
    int dyBox = du + (du + 1) / 2;
    if (ppane->pbox && ppane->pbox->hwnd)
        ::MoveWindow(ppane->pbox->hwnd, s, yBox, std::max(1, cx - 2 * s - 1), dyBox, TRUE);
    // Box and list both end at cx - s - 1, which leaves a strip on the right where mouse messages
    // reach the pane itself; FOnEdge depends on it. The maximums keep the rectangle at least one
    // pixel wide and high when the pane is tiny.
    RECT rcList = {s, yBox + dyBox + s, std::max<LONG>(s + 1, rc.right - s - 1), std::max<LONG>(yBox + dyBox + s + 1, yTb + 1 - s)};
    TwMove(ppane->ptw, &rcList);
}

void Paint(SymbolPane* ppane)
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(ppane->hwnd, &ps);
    RECT rc;
    ::GetClientRect(ppane->hwnd, &rc);
    ::FillRect(hdc, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
    // fTitle was decided by the last Layout, so the title is drawn only when room was kept for it
    // above the box.
    if (ppane->fTitle && FEnsureTitleFont()) {
        char sz[300];
        bool fModified;
        TitleText(ppane, sz, &fModified);
        WszArg wsz(sz);
        int s = DxGap();
        HGDIOBJ hOld = ::SelectObject(hdc, hfontTitle);
        ::SetBkMode(hdc, TRANSPARENT);
        ::SetTextColor(hdc, ::GetSysColor(COLOR_BTNTEXT));
        int cch = (int)wcslen(wsz.Wsz());
        ::TextOutW(hdc, s, s + 1, wsz.Wsz(), cch);
        // TitleText took the star out of the text, so it is drawn here on its own in red, right
        // after the measured width of the name.
        if (fModified) {
            SIZE size = {};
            ::GetTextExtentPoint32W(hdc, wsz.Wsz(), cch, &size);
            ::SetTextColor(hdc, RGB(255, 0, 0));
            ::TextOutW(hdc, s + size.cx, s + 1, L"*", 1);
        }
        ::SelectObject(hdc, hOld);
    }
    HPEN hpen = ::CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HGDIOBJ hOldPen = ::SelectObject(hdc, hpen);
    ::MoveToEx(hdc, rc.right - 1, rc.top, nullptr);
    ::LineTo(hdc, rc.right - 1, rc.bottom);
    ::SelectObject(hdc, hOldPen);
    ::DeleteObject(hpen);
    ::EndPaint(ppane->hwnd, &ps);
}

// True in the strip one gap wide along the right side, where the pane can be resized. The toolbar
// reaches the full width, so its rows are left out.
bool FOnEdge(SymbolPane* ppane, int x, int y)
{
    RECT rc;
    ::GetClientRect(ppane->hwnd, &rc);
    int yTb = rc.bottom - (ppane->ptb ? DyToolbar(ppane->ptb) : 0);
    return x >= rc.right - DxGap() && x <= rc.right && y < yTb;
}

// Lets the user drag the right edge, at most to the middle of the source window. Nothing changes
// when the tracking is cancelled.
void TrackEdge(SymbolPane* ppane, int x, int y)
{
    Sw* psw = ppane->psw;
    if (!psw || !psw->hwnd)
        return;
    RECT rcSw;
    ::GetWindowRect(psw->hwnd, &rcSw);
    // The lower bound is the window's edge so that a pane dragged narrow enough closes.
    RECT rcBounds = {rcSw.left, rcSw.top, rcSw.left + (rcSw.right - rcSw.left) / 2, rcSw.bottom};
    POINT pt = {x, y};
    ::ClientToScreen(ppane->hwnd, &pt);
    POINT ptDelta = {}, ptEnd = {};
    if (!FTrackSplitter(pt, &rcBounds, 0, &ptDelta, &ptEnd))
        return;
    RECT rc;
    ::GetClientRect(ppane->hwnd, &rc);
    // The edge stands at rc.right, so adding the horizontal travel gives the new width: a pane 168
    // wide dragged 30 to the left asks for 138. The call may destroy the pane, so ppane must not
    // be used after it.
    SmwEndEdgeDrag(ppane, rc.right + ptDelta.x);
}

// Shows the list's sort mode on the three sort buttons, with one of them checked at most. Call it
// after each change of the mode, as SmwSetSortMode does.
void SortChecks(SymbolPane* ppane)
{
    int mode = SmwSortMode(ppane);
    if (!ppane->ptb)
        return;
    ToolbarCheckButton(ppane->ptb, cmdSortName, mode == 0);
    ToolbarCheckButton(ppane->ptb, cmdSortLine, mode == 1);
    ToolbarCheckButton(ppane->ptb, cmdSortType, mode == 2);
}

// Copies this pane's width, sort flags and type filter into the shared options and marks the
// configuration as changed. Until then a sort chosen in one pane stays in that pane's list.
void SaveSettings(SymbolPane* ppane)
{
    RECT rc;
    ::GetWindowRect(ppane->hwnd, &rc);
    SymbolPaneOptions& o = SymPaneOpts();
    o.Width = rc.right - rc.left;
    o.grfSort = SmwFlags(ppane);
    o.ttm = SmwTypeSet(ppane);
    SetConfigDirty();
}

void OnPaneCommand(SymbolPane* ppane, int cmd, HWND hwndCtl)
{
    if (ppane->pbox && hwndCtl == ppane->pbox->hwnd) {
        // The box's own notices: its text changed, Enter or Esc.
        int code = cmd;
        (void)code;
        return;
    }
    switch (cmd) {
    case cmdSaveSettings: SaveSettings(ppane); return;
    case cmdSearchList:
        // The list window runs this command itself, so it is not passed on to the source window.
        if (HWND hwnd = HwndSmwList(ppane))
            ::SendMessageW(hwnd, WM_COMMAND, cmd, 0);
        return;
    }
    // Everything not handled above, the sort commands included, goes up to the source window.
    if (ppane->psw && ppane->psw->hwnd)
        SendCommandToParent(ppane->hwnd, cmd, ppane->hwnd);
}

// Handles a key that arrived as a command key. It returns 1 whether or not a command was bound to
// the key.
LRESULT OnCommandKey(SymbolPane* ppane, KeyCode kc)
{
    // Shift is dropped only for the comparison; the list receives kc unchanged and so can tell a
    // shifted arrow from a plain one.
    KeyCode kcNav = kc & ~kcShift;
    if (kcNav == (kcNonChar | VK_PRIOR) || kcNav == (kcNonChar | VK_NEXT) || kcNav == (kcNonChar | VK_UP) ||
        kcNav == (kcNonChar | VK_DOWN)) {
        if (HWND hwnd = HwndSmwList(ppane))
            ::SendMessageW(hwnd, msgCommandKey, kc, 0);
        return 1;
    }
    if (kc == 9 || kc == (kcShift | 9)) {
        // With two stops, Tab and Shift+Tab do the same: focus leaves the box for the list, and
        // from anywhere else goes to the box.
        HWND hwndFocus = ::GetFocus();
        ::SetFocus(hwndFocus == HwndSmwBox(ppane) ? HwndSmwList(ppane) : HwndSmwBox(ppane));
        return 1;
    }
    if (kc == 13) {
        SmwOpenSelected(ppane);
        return 1;
    }
    if (int32_t cmd = CmdOfKey(kc))
        OnPaneCommand(ppane, cmd, nullptr);
    return 1;
}

LRESULT CALLBACK SmwWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    SymbolPane* ppane = PpaneOf(hwnd);
    switch (msg) {
    case WM_NCCREATE: {
        auto* pcs = (CREATESTRUCTW*)lParam;
        // Stored at the first chance, so that the messages that follow during creation find the
        // pane. The message still goes on to DefWindowProcW, whose result lets creation continue.
        ppane = (SymbolPane*)pcs->lpCreateParams;
        ::SetWindowLongPtrW(hwnd, 0, (LONG_PTR)ppane);
        ppane->hwnd = hwnd;
        break;
    }
    case WM_SIZE:
        if (ppane)
            Layout(ppane);
        return 0;
    // Paint fills the whole client area itself, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
        if (ppane) {
            Paint(ppane);
            return 0;
        }
        break;
    case WM_SETCURSOR:
        if (ppane && LOWORD(lParam) == HTCLIENT) {
            POINT pt;
            ::GetCursorPos(&pt);
            ::ScreenToClient(hwnd, &pt);
            if (FOnEdge(ppane, pt.x, pt.y)) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
                return TRUE;
            }
        }
        break;
    case WM_LBUTTONDOWN:
        if (ppane && FOnEdge(ppane, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
            TrackEdge(ppane, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_COMMAND:
        if (ppane) {
            HWND hwndCtl = (HWND)lParam;
            if (ppane->pbox && hwndCtl == ppane->pbox->hwnd) {
                // The high word carries the edit notice and the low word the IDOK or IDCANCEL that
                // Enter or Esc sends. The box is handled here in full, so its messages do not
                // reach the command switch.
                int code = HIWORD(wParam);
                if (code == EN_CHANGE) {
                    // Counted before the refilter, which compares this number with the one it last
                    // acted on.
                    ++ppane->cchgBox;
                    SmwRefilter(ppane);
                } else if (LOWORD(wParam) == IDOK) {
                    SmwOpenSelected(ppane);
                } else if (LOWORD(wParam) == IDCANCEL && ppane->psw) {
                    SwSetFocus(ppane->psw);
                }
                return 0;
            }
            OnPaneCommand(ppane, LOWORD(wParam), hwndCtl);
        }
        return 0;
    case WM_NOTIFY:
        if (FToolbarTipText((NMHDR*)lParam))
            return 0;
        break;
    case WM_CONTEXTMENU:
        if (ppane)
            TrackCommandPopup(hwnd, rgcmdPaneMenu);
        return 0;
    case msgCommandKey:
        return ppane ? OnCommandKey(ppane, (KeyCode)wParam) : 0;
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(hwnd, 0, 0);
        // The parent may destroy the window before SmwDestroy runs. Clearing the handle keeps
        // SmwDestroy from destroying it a second time.
        if (ppane)
            ppane->hwnd = nullptr;
        break;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Whole lines from the first row's symbol to the end of the last row's.
bool FRunRange(SymbolPane* ppane, int rowFirst, int rowLast, int32_t* plnFirst, int32_t* plnLim)
{
    const Tgv* ptgv = &ppane->ptw->tgv;
    const Tgle* peFirst = PtgleOfRow(ptgv, rowFirst);
    const Tgle* peLast = PtgleOfRow(ptgv, rowLast);
    if (!peFirst || !peLast)
        return false;
    *plnFirst = peFirst->lnFirst;
    *plnLim = std::max(peFirst->lnFirst, peLast->lnLast) + 1;
    for (int row = rowFirst; row <= rowLast; ++row)
        if (const Tgle* pe = PtgleOfRow(ptgv, row))
            *plnLim = std::max(*plnLim, pe->lnLast + 1);
    return true;
}

}  // namespace

// ---- Options ----

int DxSymPaneColumnUnit() { return screenInfo.dpiX > 0 ? screenInfo.dpiX : 96; }

// Fills every shared option with its default. It changes only opts; the lists see nothing of it
// until ApplySymbolPaneOptions runs.
void ResetSymbolPaneOptions()
{
    opts.grfSort = grfTgvDefault;
    opts.ttm = ttmDefaultFilter;
    TtmSyncPlaceholders(&opts.ttm);
    // One and three quarter units: 96 * 7 / 4 = 168 pixels at 96 dpi.
    opts.Width = DxSymPaneColumnUnit() * 7 / 4;
    opts.TextColor = RGB(0, 0, 0);
    opts.BackColor = FMoreThan256Colors() ? RGB(197, 210, 222) : RGB(220, 228, 238);
    FontColor fc;
    fc.InitDefault();
    opts.Font = fc.font;
    opts.ShowChanges = 1;
    opts.ShowLongFunctions = 1;
    fOptsSet = true;
}

SymbolPaneOptions& SymPaneOpts()
{
    if (!fOptsSet)
        ResetSymbolPaneOptions();
    return opts;
}

// Writes the shared options as attributes of the section, with the sort mode and expand flags in a
// child node. It stops at the first write that fails and returns 0, which can leave the section
// partly filled.
int FWriteSymbolPaneOptions(XmlNode* psection)
{
    const SymbolPaneOptions& o = SymPaneOpts();
    if (!psection->FAddAttrInt("Width", o.Width) || !psection->FAddAttrColor("TextColor", o.TextColor & 0xFFFFFF) ||
        !psection->FAddAttrColor("BackColor", o.BackColor & 0xFFFFFF) || !psection->FAddFont(&o.Font) ||
        !psection->FAddAttrInt("ShowChanges", o.ShowChanges) ||
        !psection->FAddAttrInt("ShowLongFunctions", o.ShowLongFunctions) || !TtmWriteXml(&o.ttm, psection))
        return 0;
    XmlNode* psort = psection->AddChild("SymbolSorting");
    return psort && psort->FAddAttrInt("SortMode", (int32_t)(o.grfSort & maskTgvSort)) &&
           psort->FAddAttrInt("ExpandClasses", (o.grfSort & fTgvExpandClasses) != 0) &&
           psort->FAddAttrInt("ExpandStructs", (o.grfSort & fTgvExpandStructs) != 0) &&
           psort->FAddAttrInt("ExpandLocals", (o.grfSort & fTgvExpandLocals) != 0) &&
           psort->FAddAttrInt("ExpandEnums", (o.grfSort & fTgvExpandEnums) != 0);
}

// Rebuilds the sort flags that FWriteSymbolPaneOptions split into attributes. Without the child
// node the result is the default flags; with it, a missing attribute counts as 0, so defaults are
// not mixed in.
uint32_t GrfSortFromXml(const XmlNode* pnode)
{
    const XmlNode* psort = pnode ? pnode->FindChild("SymbolSorting") : nullptr;
    if (!psort)
        return grfTgvDefault;
    // The clamp keeps a damaged value from setting bits outside the sort mode: 9 becomes 3 and -1
    // becomes 0.
    uint32_t grf = (uint32_t)std::clamp(psort->GetAttrIntOr("SortMode", 0), 0, 3);
    if (psort->GetAttrIntOr("ExpandClasses", 0) & 1)
        grf |= fTgvExpandClasses;
    if (psort->GetAttrIntOr("ExpandStructs", 0) & 1)
        grf |= fTgvExpandStructs;
    if (psort->GetAttrIntOr("ExpandLocals", 0) & 1)
        grf |= fTgvExpandLocals;
    if (psort->GetAttrIntOr("ExpandEnums", 0) & 1)
        grf |= fTgvExpandEnums;
    return grf;
}

// Starts from the defaults and overwrites only what the section holds, so a null or incomplete
// section still leaves a full set of options.
void ReadSymbolPaneOptions(const XmlNode* psection)
{
    ResetSymbolPaneOptions();
    if (!psection)
        return;
    SymbolPaneOptions& o = opts;
    int32_t n;
    if (psection->FGetAttrInt("Width", &n))
        o.Width = std::clamp(n, 0, 4096);
    COLORREF cr;
    if (psection->FGetAttrColor("TextColor", &cr))
        o.TextColor = cr & 0xFFFFFF;
    if (psection->FGetAttrColor("BackColor", &cr))
        o.BackColor = cr & 0xFFFFFF;
    FontDesc desc;
    // A font without a face name or with no positive size is ignored, and the default font stays.
    if (psection->FGetFont(&desc) && desc.szFace[0] && desc.qpSize > 0)
        o.Font = desc;
    o.ShowChanges = psection->GetAttrIntOr("ShowChanges", 1) != 0;
    o.ShowLongFunctions = psection->GetAttrIntOr("ShowLongFunctions", 1) != 0;
    // Read only when the node is there, so a section without it keeps the default type filter.
    if (psection->FindChild("SymbolTypes")) {
        TtmReadXml(&o.ttm, psection);
        TtmSyncPlaceholders(&o.ttm);
    }
    o.grfSort = GrfSortFromXml(psection);
}

// Hands the shared options to the list module. It must follow a change of opts, since resetting
// and reading do not call it.
void ApplySymbolPaneOptions()
{
    const SymbolPaneOptions& o = SymPaneOpts();
    TwSetColors(o.TextColor, o.BackColor);
    TwSetFont(&o.Font);
    TwSetFlags(o.grfSort);
    TwSetTypeSet(&o.ttm);
}

// ---- The pane ----

bool SmwRegister()
{
    if (fClassRegistered)
        return true;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = SmwWndProc;
    // Room for the one pointer that PpaneOf reads.
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = wszSmwClass;
    // A class that is already registered counts as success.
    fClassRegistered = ::RegisterClassW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return fClassRegistered;
}

void SmwFreeResources()
{
    if (hfontTitle)
        ::DeleteObject(hfontTitle);
    // Clearing the handle lets FEnsureTitleFont create the font again if a pane is painted later.
    hfontTitle = nullptr;
}

// Builds the pane window with its box, list and toolbar, and returns null when the window, the
// list or the toolbar cannot be made. A missing box is tolerated, which is why the other functions
// test pbox. The caller ends the pane with SmwDestroy.
SymbolPane* SmwCreate(Sw* psw, const RECT* prc, uint32_t grfSort, const Ttm* pttm)
{
    if (!psw || !psw->hwnd || !SmwRegister())
        return nullptr;
    // Comes before the window so that dyTitle is known to the first Layout.
    FEnsureTitleFont();
    auto* ppane = new (std::nothrow) SymbolPane();
    if (!ppane)
        return nullptr;
    // A value no real shortcut is expected to have, so the first SmwRefreshHint sees a change and
    // sets the hint.
    ppane->kcHint = (KeyCode)-1;
    ppane->psw = psw;
    char szCaption[300];
    SwGetCaption(psw, szCaption);
    WszArg wsz(szCaption);
    HWND hwnd = ::CreateWindowExW(0, wszSmwClass, wsz.Wsz(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                  prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top, psw->hwnd,
                                  nullptr, ::GetModuleHandleW(nullptr), ppane);
    if (!hwnd) {
        delete ppane;
        return nullptr;
    }
    // Only a starting size; Layout places the box and the list below.
    RECT rcBox = {0, 0, 10, 10};
    ppane->pbox = CorEditBoxNewForHwnd(hwnd, &rcBox, true, false, true);
    if (ppane->pbox)
        ppane->pbox->SetHintText("Symbol Name");
    ppane->ptw = TwCreate(hwnd, &rcBox, psw->pdoc, grfSort, pttm, ppane);
    ppane->ptb = ppane->ptw ? ToolbarCreate(hwnd, 0, rgbtnPane, true) : nullptr;
    if (!ppane->ptw || !ppane->ptb) {
        SmwDestroy(ppane);
        return nullptr;
    }
    TwRebuild(ppane->ptw, false);
    TwShow(ppane->ptw, true);
    ToolbarShow(ppane->ptb, true);
    LbSetThemed(HwndOfTw(ppane->ptw), true);
    SortChecks(ppane);
    Layout(ppane);
    SmwRefreshHint(ppane);
    return ppane;
}

void SmwDestroy(SymbolPane* ppane)
{
    if (!ppane)
        return;
    Tw* ptw = ppane->ptw;
    // Cleared first, so that messages reaching the pane during the teardown do not find a list
    // that is being destroyed.
    ppane->ptw = nullptr;
    TwDestroy(ptw);
    if (ppane->hwnd)
        ::DestroyWindow(ppane->hwnd);
    // Must come last, because WM_NCDESTROY still writes to the pane while its window is destroyed.
    delete ppane;
}

void SmwSetRect(SymbolPane* ppane, const RECT* prc)
{
    if (ppane && ppane->hwnd)
        ::MoveWindow(ppane->hwnd, prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top, TRUE);
}

void SmwSetDoc(SymbolPane* ppane, Doc* pdoc)
{
    if (ppane)
        TwSetDoc(ppane->ptw, pdoc);
}

int SmwRebuild(SymbolPane* ppane, bool fInterruptible) { return ppane ? TwRebuild(ppane->ptw, fInterruptible) : 0; }

// Moves the list's selection to the symbol at the caret. When that changes the row, the typed name
// no longer matches the selection and is cleared; while the caret stays in the same symbol the
// text is kept.
void SmwTrackCaret(SymbolPane* ppane, int32_t ln, int32_t ich)
{
    if (!ppane)
        return;
    int rowBefore = TwSelectedRow(ppane->ptw);
    TwTrackCaret(ppane->ptw, ln, ich);
    if (TwSelectedRow(ppane->ptw) != rowBefore && ppane->pbox && ppane->pbox->SzText()[0])
        ppane->pbox->Clear();
}

Tgle* SmwSelectedSymbol(SymbolPane* ppane) { return ppane ? TwSelectedSymbol(ppane->ptw) : nullptr; }
int SmwSelectedRow(SymbolPane* ppane) { return ppane ? TwSelectedRow(ppane->ptw) : -1; }

// Describes the selected symbol in *ploc. False when no row is selected, the row has no symbol
// behind it, or the symbol has no name; in the last case *ploc has already been written.
bool FSmwSelectedLoc(SymbolPane* ppane, TagLoc* ploc)
{
    int row = SmwSelectedRow(ppane);
    const TgvEntry* pe = row >= 0 ? PtgvEntryOfRow(&ppane->ptw->tgv, row) : nullptr;
    if (!pe || !pe->ptgl)
        return false;
    TagLocFromTgle(ploc, pe->ptgl, ITgvEntry(*pe));
    return ploc->info.sad.szName[0] != 0;
}
void SmwSelectRow(SymbolPane* ppane, int row)
{
    if (ppane)
        TwSelectRow(ppane->ptw, row);
}

// 0 is by name, 1 by line and 2 by type, as SortChecks shows them. A pane without a list reports
// 1.
int SmwSortMode(SymbolPane* ppane) { return ppane && ppane->ptw ? (int)(ppane->ptw->grfSort & maskTgvSort) : 1; }

void SmwSetSortMode(SymbolPane* ppane, int mode)
{
    if (!ppane || !ppane->ptw)
        return;
    // The mode is set first, since both the button checks and the rebuild read it from the list.
    TwSetSortMode(ppane->ptw, mode);
    SortChecks(ppane);
    TwRebuild(ppane->ptw, false);
}

uint32_t SmwFlags(SymbolPane* ppane) { return ppane && ppane->ptw ? ppane->ptw->grfSort : grfTgvDefault; }

Ttm SmwTypeSet(SymbolPane* ppane) { return ppane && ppane->ptw ? ppane->ptw->ttm : SymPaneOpts().ttm; }

void SmwSetTitle(SymbolPane* ppane)
{
    if (!ppane || !ppane->hwnd || !ppane->psw)
        return;
    char szCaption[300];
    SwGetCaption(ppane->psw, szCaption);
    char szOld[300] = "";
    GetWindowTextUtf8(ppane->hwnd, szOld, sizeof szOld);
    // The window text serves only as a record of the last caption, since Paint asks for the
    // caption anew. An equal caption costs no repaint.
    if (strcmp(szOld, szCaption) == 0)
        return;
    SetWindowTextUtf8(ppane->hwnd, szCaption);
    RECT rc;
    ::GetClientRect(ppane->hwnd, &rc);
    // Only the strip above the name box is repainted.
    rc.bottom = dyTitle + DxGap();
    ::InvalidateRect(ppane->hwnd, &rc, TRUE);
}

// Shows the shortcut of the activate command in the empty box's hint, such as "Symbol Name (F8)"
// if F8 is bound to it. Call it after key assignments change; it does nothing while the key is the
// same.
void SmwRefreshHint(SymbolPane* ppane)
{
    if (!ppane || !ppane->pbox)
        return;
    KeyCode kc = KeyOfCmd(cmdActivate);
    if (kc == ppane->kcHint)
        return;
    ppane->kcHint = kc;
    char sz[300] = "Symbol Name";
    if (kc) {
        char szKey[100] = "";
        KeyCodeName(kc, szKey);
        snprintf(sz, sizeof sz, "Symbol Name (%s)", szKey);
    }
    ppane->pbox->SetHintText(sz);
    if (ppane->pbox->hwnd)
        ::InvalidateRect(ppane->pbox->hwnd, nullptr, TRUE);
}

// Selects the row that fits the text in the box. It works only while the list is valid and sorted
// by name.
void SmwRefilter(SymbolPane* ppane)
{
    if (!ppane || !ppane->ptw || !ppane->pbox || SmwSortMode(ppane) != tgvSortName || !TwValid(ppane->ptw))
        return;
    // Skips the work when neither the text nor the list's contents changed since the last time, so
    // a repeated call does not override a row selected in between.
    if (ppane->cchgBox == ppane->cchgBoxSel && ppane->ptw->cchgModel == ppane->cchgModelSel)
        return;
    ppane->cchgBoxSel = ppane->cchgBox;
    ppane->cchgModelSel = ppane->ptw->cchgModel;
    FLbSelectFromWindowText(HwndOfTw(ppane->ptw), ppane->pbox->hwnd, 4);
}

bool FSmwFocusInBox(SymbolPane* ppane)
{
    return ppane && ppane->pbox && ppane->pbox->hwnd && ::GetFocus() == ppane->pbox->hwnd;
}

HWND HwndSmwBox(SymbolPane* ppane) { return ppane && ppane->pbox ? ppane->pbox->hwnd : nullptr; }
HWND HwndSmwList(SymbolPane* ppane) { return ppane ? HwndOfTw(ppane->ptw) : nullptr; }

// Takes the width asked for by a drag. Less than one column unit closes the pane; otherwise the
// source window is laid out again and the width becomes the shared option.
void SmwEndEdgeDrag(SymbolPane* ppane, int cx)
{
    Sw* psw = ppane ? ppane->psw : nullptr;
    if (!psw)
        return;
    if (cx < DxSymPaneColumnUnit()) {
        SwHideSymbolPane(psw);   // the pane is gone after this
        return;
    }
    int dx = cx - psw->dxSymPane;
    // The text's left edge moves with the pane: going from 168 to 200 shifts it by 32.
    psw->xText += dx;
    psw->dxSymPane = cx;
    SwLayout(psw, psw->hwnd);
    SwInvalidate(psw);
    ::InvalidateRect(psw->hwnd, nullptr, FALSE);
    ::UpdateWindow(psw->hwnd);
    SymPaneOpts().Width = cx;
    SetConfigDirty();
}

// Puts the text of the selected rows before the symbol at rowTarget, or after the last line when
// rowTarget is negative. The selection must be one unbroken run. False means the drop was refused
// or the edit failed.
bool FSmwDropRows(SymbolPane* ppane, int rowTarget, bool fMove)
{
    if (!ppane || !TwValid(ppane->ptw) || !ppane->psw)
        return false;
    std::vector<int> rows;
    int first, last;
    bool fRun;
    if (!TwSelection(ppane->ptw, &rows, &first, &last, &fRun) || !fRun || first < 0)
        return false;
    // A drop on the run itself would move the text into its own range.
    if (rowTarget >= first && rowTarget <= last)
        return false;
    int32_t lnFirst, lnLim;
    if (!FRunRange(ppane, first, last, &lnFirst, &lnLim))
        return false;
    Doc* pdoc = ppane->psw->pdoc;
    int32_t lnTo = pdoc->cln;
    if (rowTarget >= 0) {
        const Tgle* pe = PtgleOfRow(&ppane->ptw->tgv, rowTarget);
        if (!pe)
            return false;
        lnTo = pe->lnFirst;
        // A row outside the run can still name a symbol whose lines lie inside it, which the row
        // test above cannot catch.
        if (lnTo > lnFirst && lnTo < lnLim)
            return false;
    }
    // Whole lines with their line ends. A run at the end of a document without a final line end
    // takes the line end before it instead, and goes in after the line before the target.
    auto cchOf = [pdoc](int32_t ln) {
        Sln sln;
        DocFetchLine(pdoc, ln, &sln);
        return (int32_t)sln.cch;
    };
    Sel sel = ppane->psw->sel;
    sel.doc = pdoc;
    sel.flags = 0;
    sel.fExtended = 1;
    // args holds the address of sel, so the range filled in below is what FMoveSelText gets.
    MoveSelArgs args = {pdoc, lnTo, 0, fMove, &sel};
    bool fAtEnd = lnLim >= pdoc->cln;
    if (rowTarget < 0) {
        // Below the last row: after the last line.
        if (fAtEnd)
            return false;
        if (cchOf(pdoc->cln - 1) == 0) {
            sel.lnFirst = lnFirst;
            sel.ichFirst = 0;
            sel.lnLast = lnLim;
            sel.ichLim = 0;
            args.ln = pdoc->cln - 1;
            args.ich = 0;
        } else {
            if (lnFirst == 0)
                return false;
            sel.lnFirst = lnFirst - 1;
            sel.ichFirst = cchOf(lnFirst - 1);
            sel.lnLast = lnLim - 1;
            sel.ichLim = cchOf(lnLim - 1);
            args.ln = pdoc->cln - 1;
            args.ich = cchOf(pdoc->cln - 1);
        }
    } else if (!fAtEnd) {
        sel.lnFirst = lnFirst;
        sel.ichFirst = 0;
        sel.lnLast = lnLim;
        sel.ichLim = 0;
    } else {
        if (lnFirst == 0 || lnTo == 0)
            return false;
        sel.lnFirst = lnFirst - 1;
        sel.ichFirst = cchOf(lnFirst - 1);
        sel.lnLast = pdoc->cln - 1;
        sel.ichLim = cchOf(pdoc->cln - 1);
        args.ln = lnTo - 1;
        args.ich = cchOf(lnTo - 1);
    }
    if (!FMoveSelText(&args))
        return false;
    SwSetSelFromSel(ppane->psw, &sel);
    SwInvalidate(ppane->psw);
    return true;
}

void SmwOpenSelected(SymbolPane* ppane)
{
    const Tgle* pe = SmwSelectedSymbol(ppane);
    if (!pe || !ppane->psw)
        return;
    // A negative lnName means the position of the name is not known, and the caret goes to the
    // start of the symbol instead.
    int32_t ln = pe->lnName >= 0 ? pe->lnName : pe->lnFirst;
    int32_t ich = pe->lnName >= 0 ? pe->ichName : pe->ichFirst;
    SwSetSel(ppane->psw, ln, ich, ln, ich);
    SwSetFocus(ppane->psw);
}

// Call it for each message before it is dispatched; true means the message has been used up.
bool FSmwPreTranslate(MSG* pmsg)
{
    // Tab between the box and the list: the box would take it as a character otherwise.
    if (pmsg->message != WM_KEYDOWN || pmsg->wParam != VK_TAB)
        return false;
    HWND hwndParent = ::GetParent(pmsg->hwnd);
    SymbolPane* ppane = nullptr;
    wchar_t wszClass[32];
    // The class must match before PpaneOf is called, since the extra bytes of another window class
    // hold something else.
    if (hwndParent && ::GetClassNameW(hwndParent, wszClass, 32) && wcscmp(wszClass, wszSmwClass) == 0)
        ppane = PpaneOf(hwndParent);
    if (!ppane || (pmsg->hwnd != HwndSmwBox(ppane) && pmsg->hwnd != HwndSmwList(ppane)))
        return false;
    ::SetFocus(pmsg->hwnd == HwndSmwBox(ppane) ? HwndSmwList(ppane) : HwndSmwBox(ppane));
    return true;
}

// ---- List notifications ----

int32_t SymbolPane::OnListMouse(Tw* ptwList, LbNotify* pn)
{
    UINT msg = (UINT)pn->w[6];
    if (msg == WM_RBUTTONDOWN) {
        ::SetFocus(nullptr);
        return 1;
    }
    if (msg != WM_LBUTTONDOWN || !TwValid(ptwList))
        return 1;
    // fMouseDown is set only by a left press on a row with a symbol. OnListBeginDrag demands it,
    // so a press on empty space cannot start a drag.
    fMouseDown = false;
    const Tgle* pe = PtgleOfRow(&ptwList->tgv, (int)pn->item);
    if (!pe)
        return 1;
    fMouseDown = true;
    return 1;
}

int32_t SymbolPane::OnListKey(Tw*, KeyCode kc)
{
    if (kc == 13) {
        SmwOpenSelected(this);
        return 0;
    }
    return 1;
}

int32_t SymbolPane::OnListBeginDrag(Tw* ptwList, int, POINT pt)
{
    if (!fMouseDown || !psw || !TwValid(ptwList))
        return 0;
    // Used up here, so one press starts one drag at most.
    fMouseDown = false;
    std::vector<int> rows;
    int first, last;
    bool fRun;
    if (!TwSelection(ptwList, &rows, &first, &last, &fRun) || !fRun)
        return 0;
    // The pane itself is the drag data, and OnListDrag compares it with the pane under the mouse.
    FDragDrop(HwndOfTw(ptwList), dragSymbolText, this, pt, false);
    return 1;
}

LRESULT SymbolPane::OnListDrag(Tw* ptwList, DragRecord* pdr)
{
    if (!pdr || pdr->type != dragSymbolText || !TwValid(ptwList))
        return 0;
    HWND hwndList = HwndOfTw(ptwList);
    if (pdr->phase != dragDrop)
        return LbDragOver(hwndList, pdr);
    LbDragOver(hwndList, pdr);
    int row = LbItemFromPoint(hwndList, pdr->x, pdr->y);
    auto* ppaneFrom = (SymbolPane*)pdr->pvData;
    // A drop from another pane is refused, because FSmwDropRows works on this pane's own selection
    // and document.
    if (ppaneFrom != this)
        return 0;
    return FSmwDropRows(this, row, pdr->fMove != 0) ? 1 : 0;
}

void SymbolPane::OnListRowStyle(Tw* ptwList, int, const TgvEntry& e)
{
    HWND hwndList = HwndOfTw(ptwList);
    const Tgle* pe = PtgleAt(e.ptgl, ITgvEntry(e));
    const SymbolPaneOptions& o = SymPaneOpts();
    // ShowLongFunctions governs only function-like symbols; an emphasized symbol of another kind
    // is bold whatever the option says.
    bool fFunction = FTtInTtm(ttmFunctionLike, pe->tt);
    if ((e.w & fTgvEmphasis) && (o.ShowLongFunctions || !fFunction))
        LbSetRowBold(hwndList, true);
    if ((e.w & fTgvChanged) && o.ShowChanges)
        LbSetRowColors(hwndList, RGB(200, 0, 0), CLR_INVALID);
}
