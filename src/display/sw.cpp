// sw.cpp: source window records and their windows, their messages and keys, the companion-window
// layout, the row table and the document notifications. Caret, mouse and scrolling are not here.
#include "display/sw.h"
#include "display/swchild.h"
#include "commands/cmd.h"
#include "display/outline.h"
#include "display/swdraw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "search/refhilite.h"
#include "search/smw.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/doclang.h"
#include "doc/docsave.h"
#include "doc/span.h"
#include "doc/typing.h"
#include "shell/applyopts.h"
#include "shell/dta.h"
#include "shell/keymap.h"
#include "shell/main.h"
#include "toolbox/color.h"
#include "toolbox/erc.h"
#include "toolbox/font.h"
#include "toolbox/heap.h"
#include "toolbox/keyinp.h"
#include "toolbox/mdi.h"
#include "toolbox/menu.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <imm.h>
#include <windowsx.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Creates, lays out and destroys source windows and routes their messages and keys. An Sw record
// is made first and travels through the creation parameters to SwWndProc; OnCreate ties it to its
// window and OnDestroy frees it. SwLayout divides the client area into bars, panes and the text
// rectangle, from which the row table's y positions are counted. Document edits arrive as
// notifications, which correct lines, selection and top line and set dirty flags in the record for
// a later paint. Keys become commands or typed characters, run with their window as the current
// one.
constexpr int idVBar = 10000;
constexpr int idHBar = 10001;
constexpr int posBarMax = 32767;
constexpr int pctOverviewBar = 100;     // overview bar width in percent of a scroll bar's
constexpr int pctOverviewBarMax = 8;    // of the text width
constexpr int pctOverviewPaneMax = 33;
constexpr int32_t dxMarginMax = 256;     // limits of a stored layout's margin and text start
constexpr int32_t dxTextMax = 4096;
const wchar_t wszSwClass[] = L"cor_Sw";

Sw* pswAll;               // all windows, newest first
// Only windows whose creation succeeded count: OnCreate raises it after its one failing exit, and
// OnDestroy lowers it.
int cswLive;              // windows between their creation and destruction messages
uint32_t cListChanges;    // window list and tab panels refresh from this
uint32_t idSwLast;
bool fClassRegistered;
// Placement for the next new window, written when an MDI window is destroyed.
RECT rcRemembered;
// The branches of SwCreate that use the remembered state set it back to -1, so one closed window
// places at most one new one.
int stateRemembered = -1;   // -1 none, 0 normal, 1 maximised, 2 minimised
HICON rghiconDoc[6][2];     // per document kind: 16 and 32 pixels

HBITMAP hbmpLineIns;

int ShowStateOf(HWND hwnd)
{
    if (!hwnd)
        return -1;
    return ::IsZoomed(hwnd) ? 1 : ::IsIconic(hwnd) ? 2 : 0;
}

// The window's rectangle in its parent's client coordinates, kept while it is neither
// minimised nor maximised.
void NoteNormalRect(Sw* psw)
{
    if (!psw->hwnd || !(psw->grf & fSwMdi) || ::IsIconic(psw->hwnd) || ::IsZoomed(psw->hwnd))
        return;
    // Both corners are converted in one call, from the screen to the parent's client area, the
    // coordinates in which an MDI child is placed again.
    RECT rc;
    ::GetWindowRect(psw->hwnd, &rc);
    ::MapWindowPoints(nullptr, ::GetParent(psw->hwnd), reinterpret_cast<POINT*>(&rc), 2);
    psw->rcNormal = rc;
}

HWND HwndCreateBar(Sw* psw, bool fVert)
{
    HWND hwnd = ::CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | (fVert ? SBS_VERT : SBS_HORZ), 0, 0,
                                  0, 0, psw->hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(fVert ? idVBar : idHBar)),
                                  ::GetModuleHandleW(nullptr), nullptr);
    // The bar is made without a size; SwLayout places it. The upper limit of 32767 lets a thumb
    // position fit the 16 bits a scroll message has for it.
    if (hwnd)
        ::SetScrollRange(hwnd, SB_CTL, 0, posBarMax, FALSE);
    return hwnd;
}

// Lines only: an index past a line's stored length may be the typing engine's, on a line whose
// text is still pending.
void SelRevalidate(Sw* psw)
{
    Sel& sel = psw->sel;
    if (sel.doc != psw->pdoc || !psw->pdoc)
        return;
    int32_t lnLast = LnLastOfDoc(psw->pdoc);
    if (sel.lnFirst > lnLast || sel.lnFirst < 0) {
        SelSetPos(&sel, std::clamp(sel.lnFirst, 0, lnLast), 0, std::clamp(sel.lnFirst, 0, lnLast), 0);
    } else if (sel.lnLast > lnLast) {
        sel.lnLast = lnLast;
        sel.ichLim = ichCarEol;
    }
}

void ClampTop(Sw* psw)
{
    int32_t lnLast = psw->pdoc ? LnLastOfDoc(psw->pdoc) : 0;
    // std::clamp needs an upper bound that is not below the lower one; the max with 0 keeps that
    // true even for a last line of -1.
    psw->lnTop = std::clamp(psw->lnTop, 0, std::max(0, lnLast));
}

// The document layer's kinds: 1 inserts and 2 deletes, 5 changes lines in place; 3 is the
// symbols' repaint of lines whose text stayed.
bool FKindInPlace(int kind) { return kind == 3 || kind == kedChange; }

LRESULT OnCreate(HWND hwnd, Sw* psw)
{
    ::SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(psw));
    psw->hwnd = hwnd;
    psw->hdc = nullptr;
    psw->hwndVBar = nullptr;
    const DisplayOptions& opts = DisplayOpts();
    // On failure the record is taken off the window before -1 is returned. The system then
    // destroys the window, whose WM_DESTROY finds no record, so OnDestroy does not run. The null
    // psw->hwnd tells the creating function that the record is still its own to free.
    if (opts.HorizScrollBar && !(psw->hwndHBar = HwndCreateBar(psw, false))) {
        ::SetWindowLongPtrW(hwnd, 0, 0);
        psw->hwnd = nullptr;
        return -1;
    }
    ++cswLive;
    // No overview bar exists yet: the system bar stands in for it, so that a window is never
    // left without a vertical bar.
    FSwAddVScrollBar(psw, opts.VertScrollBar != 0);
    SwLayout(psw, hwnd);
    SwRenumber(true);
    if (psw->grf & fSwMdi)
        SetCurSw(psw);
    return 0;
}

void OnDestroy(HWND hwnd, Sw* psw)
{
    if (psw->grf & fSwMdi) {
        // The placement must be read while the window still exists; the next SwCreate may take it
        // over.
        NoteNormalRect(psw);
        rcRemembered = psw->rcNormal;
        stateRemembered = ShowStateOf(hwnd);
    }
    --cswLive;
    SmwDestroy(psw->psympane);
    psw->psympane = nullptr;
    psw->dxSymPane = 0;
    if (!(psw->grf & fSwMdi))
        SetSwChildMouseOwner(psw, nullptr, nullptr);
    // The current window has to change before SwFree, or PswCurrent would go on naming a freed
    // record.
    if ((psw->grf & fSwMdi) && PswCurrent() == psw)
        SetCurSw(SwNextMdiMru(psw));
    // The Window menu's entry for this window names nothing any more.
    if (int icmd = IcmdFindAllocated(cmdUserWindow, static_cast<int32_t>(psw->idSw)))
        RemoveAllocatedCmd(icmd);
    ::SetWindowLongPtrW(hwnd, 0, 0);
    // With the window's slot and psw->hwnd cleared, messages that still follow destruction, such
    // as WM_NCDESTROY, find no record and go to the default procedure.
    psw->hwnd = nullptr;
    psw->hwndVBar = psw->hwndHBar = nullptr;   // children go with the window
    SwFree(psw);
    SwRenumber(true);
}

// ---- Keys ----

struct KeyCmd {
    KeyCode kc;
    int32_t cmd;
};
const KeyCmd rgkcEmbedded[] = {
    {8, 4},  {9, 5},   {13, 3}, {kcCtrl | 'A', 44}, {kcCtrl | 'C', 91}, {kcCtrl | 'V', 92}, {kcCtrl | 'X', 90},
    {kcCtrl | 'Z', 87}, {kcNonChar | VK_PRIOR, 12}, {kcNonChar | VK_NEXT, 11}, {kcNonChar | VK_LEFT, 9},
    {kcNonChar | VK_UP, 7}, {kcNonChar | VK_RIGHT, 10}, {kcNonChar | VK_DOWN, 8}, {kcNonChar | VK_DELETE, 15},
};
const KeyCmd rgkcReadOnly[] = {
    {kcNonChar | VK_PRIOR, 12}, {kcNonChar | VK_NEXT, 11}, {kcNonChar | VK_LEFT, 124},
    {kcNonChar | VK_UP, 26},    {kcNonChar | VK_RIGHT, 123}, {kcNonChar | VK_DOWN, 25},
};

// 0 stands for an unbound key, so no table entry may carry command 0. The array's size comes from
// its type, so entries can be added without changing a count.
template <int N>
int32_t CmdOfTable(const KeyCmd (&rg)[N], KeyCode kc)
{
    for (const KeyCmd& e : rg)
        if (e.kc == kc)
            return e.cmd;
    return 0;
}

constexpr int cmdActivateContextMenu = 320;
constexpr int cmdCloseWindow = 153;
constexpr int cmdExpand = 480, cmdCollapse = 481;
constexpr int cmdSpecialColor = 672, cmdRemoveSpecialColor = 673;
constexpr int ilangSearchResults = 5;

PfnSwPopup pfnPopupForTest;
bool fInSetCursor;

// The typing engine would take a mouse code's buttons for a character (a double click is 0x4002).
bool FTypable(KeyCode kc) { return !(kc & kcMouse); }

// An MDI child needs the MDI default procedure for its activation, maximising and menu keys. The
// kind is passed in rather than read from the record, which may be null or already freed.
LRESULT DefaultProc(HWND hwnd, bool fMdi, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return fMdi ? MdiChildDefProc(hwnd, msg, wParam, lParam) : DefaultWindowProc(hwnd, msg, wParam, lParam);
}

// Makes psw current for a command or a typed key; the previous window is current again after,
// unless either went meanwhile (a command may close windows).
struct CurrentFor {
    Sw* psw;
    Sw* pswPrev;
    bool fMdi;
    explicit CurrentFor(Sw* p) : psw(p), pswPrev(PswCurrent()), fMdi((p->grf & fSwMdi) != 0) { SetCurSw(psw); }
    ~CurrentFor()
    {
        if (pswPrev == psw)
            return;
        // Both records are looked up in the window list before use, since the command may have
        // freed either. fMdi was copied at the start, so psw need not be read for it here.
        bool fStill = FSwListed(psw);
        if (!pswPrev || FSwListed(pswPrev))
            SetCurSw(pswPrev);
        // An embedded window leaves the recently-used order again after its command; an MDI window
        // stays in it.
        if (fStill && !fMdi)
            SwLeaveMru(psw);
    }
};

// Ctrl changes the link cursor: the window under the mouse hears of it without a mouse move.
void NoteCtrlKey(HWND hwnd)
{
    POINT pt;
    if (!::GetCursorPos(&pt))
        return;
    HWND hwndUnder = ::WindowFromPoint(pt);
    // The parameters are those the system sends for a real mouse move over the client area, so the
    // normal cursor handling runs. Posting lets the key message finish first.
    if (hwndUnder && (hwndUnder == hwnd || ::IsChild(hwnd, hwndUnder)))
        ::PostMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwndUnder), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

// The keys the translation hands to the default procedure itself (the Alt release, the input
// method's key, Alt+Tab, Alt+Esc, Ctrl+Esc): handing them on again would undo them.
bool FPassedOnByTranslation(UINT msg, WPARAM wParam)
{
    if (msg == WM_SYSKEYUP)
        return wParam == VK_MENU;
    if (msg != WM_KEYDOWN && msg != WM_SYSKEYDOWN)
        return false;
    bool fAlt = ::GetKeyState(VK_MENU) < 0, fCtrl = ::GetKeyState(VK_CONTROL) < 0;
    return wParam == VK_PROCESSKEY || (wParam == VK_TAB && fAlt) || (wParam == VK_ESCAPE && (fAlt || fCtrl));
}

LRESULT OnKeyMessage(HWND hwnd, Sw* psw, bool fMdi, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (wParam == VK_CONTROL)
        NoteCtrlKey(hwnd);
    KeyCode kc = KeyCodeFromMessage(hwnd, msg, wParam, lParam);
    // No key code means that there is nothing to run or type; the message goes to the default
    // procedure unless the translation has already done that.
    if (!kc)
        return FPassedOnByTranslation(msg, wParam) ? 0 : DefaultProc(hwnd, fMdi, msg, wParam, lParam);
    // Embedded windows leave what their table does not bind to the system; Backspace, Tab and
    // Enter come back as their characters.
    if (!fMdi && !(psw->grf & fSwCompareView) && msg != WM_CHAR
        && (!CmdOfEmbeddedKey(kc) || kc == 8 || kc == 9 || kc == 13))
        return DefaultProc(hwnd, fMdi, msg, wParam, lParam);
    return SwOnKeyCode(psw, kc);
}

// ---- Context menus and system commands ----

bool FCtrlOrShiftDown() { return ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_SHIFT) < 0; }

// The margin column and the line-number column, where the glyphs are too.
bool FInMarginArea(Sw* psw, int x, int y)
{
    if (y < psw->rcText.top || y >= psw->rcText.bottom || ::IsIconic(psw->hwnd))
        return false;
    // From the left come the symbol pane, the margin, the line numbers and the text. With xText
    // 48, 40 of line numbers and a margin of 8, x from 0 to 41 counts; without line numbers, xText
    // 8 and the same margin give 0 to 5.
    int32_t xMargin = psw->xText - psw->dxLineNums - psw->dxMargin;
    int32_t xLimit = psw->dxLineNums > 0 ? psw->xText - 6 : psw->xText - psw->dxLineNums - 2;
    return x >= xMargin && x < xLimit;
}

int ShowPopup(HWND hwnd, const int32_t* rgEntry)
{
    if (pfnPopupForTest)
        return pfnPopupForTest(hwnd, rgEntry);
    return PopupCommandMenu(hwnd, rgEntry, true);
}

void ShowContextList(Sw* psw, const int32_t* rgcmd)
{
    // SwFixContextMenu rewrites entries, so the constant table is copied first: at most 63
    // entries, with the last place kept for the closing 0.
    int32_t rg[64];
    int n = 0;
    while (rgcmd[n] && n < 63) {
        rg[n] = rgcmd[n];
        ++n;
    }
    rg[n] = 0;
    SwFixContextMenu(psw, rg);
    HWND hwnd = psw->hwnd;
    int cmd = ShowPopup(hwnd, rg);
    // The menu runs its own message loop, in which the window may go away. From here only the
    // copied handle is used, not psw, and the handle is tested first.
    if (cmd > 0 && ::IsWindow(hwnd))
        ::SendMessageW(hwnd, WM_COMMAND, static_cast<WPARAM>(cmd), 0);
}

LRESULT OnContextMenu(HWND hwnd, Sw* psw, bool fMdi, WPARAM wParam, LPARAM lParam)
{
    if (!fMdi) {
        if (psw->grf & fSwCompareView)
            return 0;   // the compare panel's own menu: none exists yet
        if (psw->fMouseSel) {
            ShowContextList(psw, rgcmdSwEmbeddedMenu);
            return 0;
        }
        // An embedded window without mouse selection leaves the menu to its parent. The position
        // can be passed on unchanged because it is in screen coordinates.
        HWND hwndParent = ::GetParent(hwnd);
        return hwndParent ? ::SendMessageW(hwndParent, WM_CONTEXTMENU, wParam, lParam) : 0;
    }
    if (FCtrlOrShiftDown())
        return 0;
    // A map that binds the right button runs that binding instead, unless the menu was asked for.
    if (MapBindsRightClick(CurrentKeyMap()) && LastCmdRun() != cmdActivateContextMenu)
        return 0;
    // The signed macros matter on monitors to the left of or above the primary one, where
    // coordinates are negative. A position of -1, -1 means the menu was asked for by keyboard; the
    // mouse position is used then.
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (pt.x == -1 && pt.y == -1)
        ::GetCursorPos(&pt);
    ::ScreenToClient(hwnd, &pt);
    if (FInMarginArea(psw, pt.x, pt.y)) {
        int32_t ln = LnAtY(psw, pt.y);
        // The commands act on the selection: an empty one moves to the clicked line, while a
        // selection already made is kept. LnAtY gives -1 for a click below the rows, and then
        // nothing moves.
        if (ln >= 0 && FSelEmpty(&psw->sel))
            SwSetSel(psw, ln, 0, ln, 0);
        ShowContextList(psw, rgcmdSwMarginMenu);
    } else {
        bool fResults = psw->pdoc && psw->pdoc->ilang == ilangSearchResults;
        ShowContextList(psw, fResults ? rgcmdSwSearchResultsMenu : rgcmdSwTextMenu);
    }
    return 0;
}

LRESULT OnSysCommand(HWND hwnd, Sw* psw, bool fMdi, WPARAM wParam, LPARAM lParam)
{
    // The system uses the low four bits of wParam for itself, so they are masked off before the
    // comparison. Closing runs as a command, which acts on the current window, so this window is
    // made current first.
    if (fMdi && (wParam & 0xFFF0) == SC_CLOSE) {
        SetCurSw(psw);
        RunCmd(cmdCloseWindow, cmdsrcMenu);
        return 0;
    }
    return DefaultProc(hwnd, fMdi, WM_SYSCOMMAND, wParam, lParam);
}

// Dark themes: the window's own bars take the frame and panel colours.
LRESULT OnCtlColorScrollBar(Sw* psw, HDC hdc, HWND hwndBar)
{
    static HBRUSH hbr;
    static COLORREF crBrush;
    if (hwndBar != psw->hwndVBar && hwndBar != psw->hwndHBar)
        return 0;
    COLORREF crBack = GetFrameBackColor();
    if (RgbBrightness(crBack) >= 180)
        return 0;
    // One brush serves all source windows, and the system does not delete a brush returned for
    // this message. It is replaced only when the colour changes, and the old one is deleted so
    // that theme changes do not pile up brushes.
    if (!hbr || crBrush != crBack) {
        if (hbr)
            ::DeleteObject(hbr);
        hbr = ::CreateSolidBrush(crBack);
        crBrush = crBack;
    }
    ::SetBkColor(hdc, crBack);
    ::SetTextColor(hdc, GetFrameTextColor());
    return reinterpret_cast<LRESULT>(hbr);
}

void OnGetMinMaxInfo(Sw* psw, MINMAXINFO* pmmi)
{
    int dpiX = screenInfo.dpiX > 0 ? screenInfo.dpiX : 96;
    int dpiY = screenInfo.dpiY > 0 ? screenInfo.dpiY : 96;
    // The least text size is one inch by one and a half: at 96 dpi 96 by 144 pixels, at 120 dpi
    // 120 by 180. The symbol pane's width is added, so that opening it takes nothing from the
    // text.
    pmmi->ptMinTrackSize.x = dpiX + psw->dxSymPane;
    pmmi->ptMinTrackSize.y = dpiY + (dpiY + 1) / 2;
}

LRESULT CALLBACK SwWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Sw* psw = reinterpret_cast<Sw*>(::GetWindowLongPtrW(hwnd, 0));
    // Until WM_CREATE has stored the record, the extended style is the only sign of the window's
    // kind. The value is kept for the whole message because OnDestroy frees the record before
    // DefaultProc is called.
    bool fMdi = psw ? (psw->grf & fSwMdi) != 0 : (::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_MDICHILD) != 0;
    if (msg == WM_CREATE) {
        auto* pcs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        Sw* pswNew = nullptr;
        // For an MDI child the creation parameter points to an MDICREATESTRUCT whose lParam holds
        // the record; for other windows it is the record itself.
        if (::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_MDICHILD)
            pswNew = reinterpret_cast<Sw*>(reinterpret_cast<MDICREATESTRUCTW*>(pcs->lpCreateParams)->lParam);
        else
            pswNew = reinterpret_cast<Sw*>(pcs->lpCreateParams);
        if (!pswNew || OnCreate(hwnd, pswNew) < 0)
            return -1;
        return 0;
    }
    // The record is gone (after destruction) or was never set.
    if (!psw)
        return DefaultProc(hwnd, fMdi, msg, wParam, lParam);
    LRESULT lrSel = 0;
    // The order decides who gets a message: first the owner of an embedded window's mouse, then
    // the selection code, then the cases below. A message taken by one does not reach the next.
    if (!fMdi && FSwChildMouse(psw, msg, wParam, lParam))
        return msg == WM_SETCURSOR ? TRUE : 0;
    if (FSwSelMessage(hwnd, msg, wParam, lParam, &lrSel))
        return lrSel;
    switch (msg) {
    case WM_VSCROLL:
        if (SwOnVScroll(hwnd, wParam, reinterpret_cast<HWND>(lParam)))
            return 0;
        break;
    case WM_HSCROLL:
        SwOnHScroll(hwnd, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_MOUSEWHEEL:
        SwOnMouseWheel(hwnd, wParam, lParam);
        return 0;
    case WM_DESTROY:
        OnDestroy(hwnd, psw);
        break;
    case WM_SIZE:
        SwSetIcon(psw);
        // A minimised window has no text area to lay out, so it keeps the layout it had.
        // NoteNormalRect likewise leaves rcNormal alone then, so the normal placement survives.
        if (wParam != SIZE_MINIMIZED)
            SwLayout(psw, hwnd);
        NoteNormalRect(psw);
        break;
    case WM_MOVE:
        NoteNormalRect(psw);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            if (fMdi) {
                SetCurSw(psw);
                ::SetFocus(hwnd);
            }
        } else {
            CommitTyping();
        }
        return 0;
    case WM_SETFOCUS:
        if (fMdi)
            SetCurSw(psw);
        return 0;
    case WM_KILLFOCUS:
        return 0;
    case WM_PAINT:
        SwOnPaint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return ::IsIconic(hwnd) ? 1 : 0;
    case WM_SETCURSOR:
        if (FSwOnSetCursor(psw))
            return 1;
        break;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(psw, reinterpret_cast<MINMAXINFO*>(lParam));
        // The default procedure still runs after this, because for an MDI child it works out the
        // maximised size.
        break;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(HiconOfSw(psw));
    case WM_CONTEXTMENU:
        return OnContextMenu(hwnd, psw, fMdi, wParam, lParam);
    case WM_NCHITTEST: {
        RECT rc;
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ScreenToClient(hwnd, &pt);
        if (FSwGripRect(psw, &rc) && ::PtInRect(&rc, pt))
            return HTBOTTOMRIGHT;
        break;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
        return OnKeyMessage(hwnd, psw, fMdi, msg, wParam, lParam);
    case WM_IME_CHAR:
        // The message ends here: the default procedure would turn it into WM_CHAR, and the
        // character would be typed a second time.
        return SwOnKeyCode(psw, static_cast<KeyCode>(wParam) & kcValueMask);
    case WM_IME_STARTCOMPOSITION:
        SwPlaceImeWindow(hwnd);
        break;
    case WM_COMMAND:
        SwOnCommand(hwnd, wParam, lParam);
        return 0;
    case WM_SYSCOMMAND:
        return OnSysCommand(hwnd, psw, fMdi, wParam, lParam);
    case WM_CTLCOLORSCROLLBAR:
        return OnCtlColorScrollBar(psw, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
        // The mouse-button handling comes with the caret and selection; the click still activates.
        if (fMdi)
            MdiActivate(hwnd);
        break;
    case WM_MDIACTIVATE:
        // Both the window losing and the window gaining activation receive this message; lParam
        // names the one that gains it.
        if (fMdi && reinterpret_cast<HWND>(lParam) == hwnd) {
            SetCurSw(psw);
            ::SetFocus(hwnd);
        }
        return 0;
    case msgCommandKey:
        return SwOnKeyCode(psw, static_cast<KeyCode>(wParam));
    }
    return DefaultProc(hwnd, fMdi, msg, wParam, lParam);
}

}  // namespace

// ---- Creation and destruction ----

bool FRegisterSwClass()
{
    if (fClassRegistered)
        return true;
    WNDCLASSW wc = {};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = SwWndProc;
    // Room for the record's pointer at offset 0. The system clears these bytes, so messages that
    // come before WM_CREATE read null.
    wc.cbWndExtra = sizeof(Sw*);
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = wszSwClass;
    // A class that is already registered counts as success, so that windows can still be created
    // from it.
    fClassRegistered = ::RegisterClassW(&wc) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return fClassRegistered;
}

int SwLoadResources()
{
    // The order is that of the kind numbers in HiconOfSw, where 2 is a document without a language
    // or parse pattern, 3 command output and 4 search results.
    static const wchar_t* const rgwszIcon[6] = {L"iconDocCode",    L"iconDocHeader", L"iconDocText",
                                                L"iconDocCapture", L"iconDocOutput", L"iconDocMacro"};
    HINSTANCE hinst = ::GetModuleHandleW(nullptr);
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 2; ++k)
            rghiconDoc[i][k] = static_cast<HICON>(::LoadImageW(hinst, rgwszIcon[i], IMAGE_ICON, k ? 32 : 16, k ? 32 : 16, 0));
    LoadSwMarginBitmaps();
    hbmpLineIns = static_cast<HBITMAP>(::LoadImageW(hinst, L"bmpLineIns", IMAGE_BITMAP, 0, 0, 0));
    // An icon that fails to load only leaves its slot null; this bitmap is required, and its
    // absence fails the call.
    if (!hbmpLineIns) {
        ErcRaiseSz(__FILE__, __LINE__, "Cannot load bitmap");
        return 0;
    }
    return 1;
}

void SwFreeResources()
{
    for (auto& pair : rghiconDoc)
        for (HICON& hicon : pair) {
            if (hicon)
                ::DestroyIcon(hicon);
            // Cleared handles let a second call pass over what is already freed.
            hicon = nullptr;
        }
    FreeSwMarginBitmaps();
    if (hbmpLineIns)
        ::DeleteObject(hbmpLineIns);
    hbmpLineIns = nullptr;
}

int CSwLive() { return cswLive; }
uint32_t CSwListChanges() { return cListChanges; }

Sw* SwNew(Doc* pdoc, bool fMdi)
{
    auto* psw = static_cast<Sw*>(PvAlloc(sizeof(Sw)));
    if (!psw)
        return nullptr;
    psw->sel.doc = pdoc;
    psw->hrows = HAlloc(sizeof(SwRow));
    psw->poutline = psw->hrows ? OutlineNew(pdoc) : nullptr;
    // Nothing is linked into the window list before both allocations have succeeded, so a failure
    // here has only memory to give back.
    if (!psw->poutline) {
        FreeH(psw->hrows);
        FreePv(psw);
        return nullptr;
    }
    psw->pdoc = pdoc;
    psw->grfSymPane = 15;
    psw->xText = psw->dxMargin = 8;
    // The new window starts with everything invalid, so that its first paint builds the row table,
    // which has no rows yet.
    psw->grf = (fMdi ? fSwMdi : 0) | fSwInvalidAll;
    const DisplayOptions& opts = DisplayOpts();
    psw->fMonoFontView = opts.MonoFontView;
    // A scale outside 10 to 1000 percent is not clamped but replaced by 100: both 5 and 2000 give
    // 100.
    psw->scale = opts.ScalePercent >= 10 && opts.ScalePercent <= 1000 ? opts.ScalePercent : 100;
    psw->fMouseSel = 1;
    psw->rcNormal = {0, 0, (::GetSystemMetrics(SM_CXSCREEN) + 1) / 2, (::GetSystemMetrics(SM_CYSCREEN) + 1) / 2};
    psw->lnDrop = -1;
    psw->idSw = ++idSwLast;
    psw->pswNext = pswAll;
    pswAll = psw;
    ++cListChanges;
    return psw;
}

// A pane nobody asked for (the document type's or the layout's) that cannot be made leaves the
// window without one: its error stays in the log and is not left pending for the command.
static bool ShowSymbolPaneUnasked(Sw* psw, const SymPaneSettings* pset, int32_t dx)
{
    // An error that was already pending belongs to an earlier step and must outlive this call, so
    // only one raised in here is cleared.
    bool fPendingBefore = FErcPending();
    if (FSwShowSymbolPane(psw, pset, dx))
        return true;
    if (!fPendingBefore)
        ErcClear();
    return false;
}

Sw* SwCreate(Doc* pdoc, int32_t ln, DWORD style)
{
    if (!hwndMdiClient || !FRegisterSwClass())
        return nullptr;
    // WS_MINIMIZE in the caller's style asks for a window that is created without being shown or
    // given the focus.
    bool fHidden = (style & WS_MINIMIZE) != 0;
    Sw* psw = SwNew(pdoc, true);
    if (!psw)
        return nullptr;
    psw->dxMargin = 8;
    psw->xText = psw->dxLineNums + 8;
    bool fWantPane = FDocWantsSymbolPane(pdoc);
    char szCaption[300];
    SwGetCaption(psw, szCaption);

    const DisplayOptions& opts = DisplayOpts();
    int state = -1;
    const RECT* prc = nullptr;
    RECT rc;
    // Without cascading, a new window copies the state and normal rectangle of the current one,
    // else those of the last one closed, else it is maximised. With cascading, only a remembered
    // maximised state or the option to maximise has effect; otherwise the placement is left to the
    // system. State uses the codes of stateRemembered.
    if (opts.fNoCascade) {
        Sw* pswCur = PswCurrent();
        if (opts.MaximizeNewWindows) {
            state = 1;
        } else if (pswCur && pswCur->hwnd) {
            state = ShowStateOf(pswCur->hwnd);
            NoteNormalRect(pswCur);
            rc = pswCur->rcNormal;
            prc = &rc;
        } else if (stateRemembered != -1) {
            state = stateRemembered;
            rc = rcRemembered;
            prc = &rc;
            stateRemembered = -1;
        } else {
            state = 1;
        }
    } else if (stateRemembered == 1) {
        stateRemembered = -1;
        state = 1;
    } else if (opts.MaximizeNewWindows) {
        state = 1;
    }
    if (prc)
        psw->rcNormal = *prc;
    if (!fHidden && state == 1)
        style = WS_MAXIMIZE;
    style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

    HWND hwnd = nullptr;
    if (fHidden) {
        // Made without being shown or activated.
        int x = CW_USEDEFAULT, y = CW_USEDEFAULT, cx = CW_USEDEFAULT, cy = CW_USEDEFAULT;
        if (prc)
            x = prc->left, y = prc->top, cx = prc->right - prc->left, cy = prc->bottom - prc->top;
        WszArg wszTitle(szCaption);
        hwnd = ::CreateMDIWindowW(wszSwClass, wszTitle.Wsz(), style, x, y, cx, cy, hwndMdiClient,
                                  ::GetModuleHandleW(nullptr), reinterpret_cast<LPARAM>(psw));
    } else {
        hwnd = MdiCreateChild(wszSwClass, szCaption, reinterpret_cast<LPARAM>(psw), style, prc);
    }
    if (!hwnd) {
        // A window that failed in its creation message has freed nothing: the record goes here.
        if (!psw->hwnd)
            SwFree(psw);
        return nullptr;
    }
    // An MDI client opens a new child maximised when the active child is; a wanted normal state
    // therefore has to be restored afterwards.
    if (state == 0 && !fHidden && ::IsZoomed(hwnd))
        MdiRestore(hwnd);
    // The pane needs an existing window, so it comes after creation. Failing to make it does not
    // fail the window.
    if (fWantPane)
        ShowSymbolPaneUnasked(psw, nullptr, 0);
    if (opts.AlwaysShowOutlineMarks)
        psw->grf |= fSwOutlineMarks;
    if (ln != -1 && pdoc) {
        // A start line past the end shows the last line: 500 in a document whose last line is 99
        // gives 99. -1 asks for no particular line.
        psw->lnTop = std::clamp(ln, 0, LnLastOfDoc(pdoc));
        SwInvalidate(psw);
    }
    if (!fHidden) {
        ::ShowWindow(hwnd, SW_SHOW);
        SwSetFocus(psw);
    }
    return psw;
}

int SwCreateFromLayout(Sw* psw, const SwLayoutRec* prec)
{
    if (!hwndMdiClient || !FRegisterSwClass()) {
        // The record is handed over to this function, so an early failure has to free it here.
        SwFree(psw);
        return 0;
    }
    // A damaged record must not place the text off every screen or overflow the layout.
    psw->dxMargin = std::clamp(prec->dxMargin, 0, dxMarginMax);
    // The lower limit is the margin just clamped to at most 256, so it cannot pass the upper limit
    // of 4096. With a margin of 8, a stored 2 becomes 8 and a stored 9000 becomes 4096.
    psw->xText = std::clamp(prec->xText, psw->dxMargin, dxTextMax);
    psw->xScroll = std::max(0, prec->xScroll);
    psw->lnTop = prec->lnTop;
    if (psw->pdoc)
        ClampTop(psw);
    SetFlagBits(&psw->grf, fSwSymbolWindow, (prec->grf & fLaySymbolWindow) != 0);
    DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (prec->grf & fLayMaximized)
        style |= WS_MAXIMIZE;
    else if (prec->grf & fLayMinimized)
        style |= WS_MINIMIZE;
    RECT rc = prec->rcNormal;
    // The rectangle is taken whole or not at all: if it is empty or one coordinate lies outside
    // the signed 16-bit range, the record keeps the normal rectangle it already has.
    auto fCoord = [](LONG v) { return v >= -32768 && v <= 32767; };
    if (rc.right > rc.left && rc.bottom > rc.top && fCoord(rc.left) && fCoord(rc.top) && fCoord(rc.right) &&
        fCoord(rc.bottom))
        psw->rcNormal = rc;
    char szCaption[300];
    SwGetCaption(psw, szCaption);
    HWND hwnd = MdiCreateChild(wszSwClass, szCaption, reinterpret_cast<LPARAM>(psw), style, &psw->rcNormal);
    if (!hwnd) {
        if (!psw->hwnd)
            SwFree(psw);
        return 0;
    }
    // When a record carries both flags, maximised wins, here as in the style above.
    if ((prec->grf & fLayMinimized) && !(prec->grf & fLayMaximized) && !::IsIconic(hwnd))
        MinimizeWindow(hwnd);
    if (prec->grf & fLaySymPane) {
        // The text started after the pane: it starts after the margin until the pane is made.
        SymPaneSettings set;
        set.grfSort = prec->symPaneState;
        memcpy(set.rgwTypes, prec->rgbSymPane, sizeof set.rgwTypes);
        int32_t dxPane = std::clamp(prec->dxSymPane, 0, dxTextMax);
        // With a stored text start of 208, a pane of 200 and a margin of 8, this gives 8;
        // FSwShowSymbolPane adds the 200 again. Without the subtraction the pane's width would
        // count twice.
        psw->xText = std::max(psw->dxMargin, psw->xText - dxPane);
        // A successful call lays the window out itself; after a failure the changed text start
        // still needs a layout.
        if (!ShowSymbolPaneUnasked(psw, &set, dxPane))
            SwLayout(psw, psw->hwnd);
    }
    // OnCreate has already made the bars according to the display options. The stored flags now
    // overrule them in both directions.
    if (!(prec->grf & fLayVertBar)) {
        if (psw->hwndVBar)
            SwShowVScrollBar(psw, false);
    } else if (!FSwHasVertBar(psw)) {
        SwShowVScrollBar(psw, true);
    }
    if (prec->grf & fLayHBar) {
        if (!psw->hwndHBar)
            FSwAddHScrollBar(psw);
    } else if (psw->hwndHBar) {
        SwRemoveHScrollBar(psw);
    }
    if (prec->grf & fLayOwnBack)
        SwSetBackColor(psw, true, prec->crOwnBack);
    if (prec->grf & fLayOutlineMarks)
        psw->grf |= fSwOutlineMarks;
    psw->dxOvPane = prec->dxOvPane;
    SwInvalidate(psw);
    SwSetFocus(psw);
    return 1;
}

void SwDestroy(Sw* psw)
{
    if (!psw || !psw->hwnd)
        return;
    // OnDestroy runs inside the destroy call and frees the record, so psw must not be used after
    // this function returns.
    if (!(psw->grf & fSwMdi)) {
        ::DestroyWindow(psw->hwnd);
        return;
    }
    // The next window is the most recently used one, whatever the client's own order.
    if (PswCurrent() == psw)
        if (Sw* pswNext = SwNextMdiMru(psw))
            SwActivate(pswNext);
    MdiDestroy(psw->hwnd);
}

void SwShow(Sw* psw, bool f)
{
    if (psw && psw->hwnd)
        ::ShowWindow(psw->hwnd, f ? SW_SHOWNA : SW_HIDE);
}

void SwMove(Sw* psw, const RECT* prc, bool fRepaint)
{
    if (psw && psw->hwnd)
        ::MoveWindow(psw->hwnd, prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top, fRepaint);
}

// Also serves a record that never got a window. If A links to B, B to C and C to A, freeing B
// makes A link to C. If only A and B link to each other, B's link is A itself, so A's link becomes
// null instead of pointing at itself.
void SwFree(Sw* psw)
{
    if (!psw)
        return;
    // No scroll or layout write may follow a pointer to a freed record.
    for (Sw* p = pswAll; p; p = p->pswNext) {
        // The ring closes over the window that goes; a ring of one is no ring.
        if (p->pswLink == psw)
            p->pswLink = psw->pswLink != p ? psw->pswLink : nullptr;
        if (p->pswPartner == psw)
            p->pswPartner = nullptr;
        if (p->sel.sw == psw)
            p->sel.sw = nullptr;
    }
    // The rows go first, with pointer and count cleared, so that code reached from the calls below
    // sees an empty row table and not freed memory.
    FreeH(psw->hrows);
    psw->hrows = nullptr;
    psw->crow = 0;
    SwClearRefHighlight(psw, false);
    SwRemoveWindow(psw);
    OutlineFree(psw->poutline);
    psw->poutline = nullptr;
    FreePv(psw->pfontOwn);
    FreePv(psw);
}

void SwNoteNormalRect(Sw* psw) { NoteNormalRect(psw); }

// ---- Queries ----

Sw* PswFromHwnd(HWND hwnd)
{
    // Records without a window hold a null handle, so a null argument must not match one of them.
    for (Sw* psw = pswAll; psw; psw = psw->pswNext)
        if (psw->hwnd == hwnd && hwnd)
            return psw;
    return nullptr;
}

Sw* PswFromId(uint32_t idSw)
{
    for (Sw* psw = pswAll; psw; psw = psw->pswNext)
        if (psw->idSw == idSw)
            return psw;
    return nullptr;
}

bool FSwZoomed(Sw* psw) { return psw && psw->hwnd && ::IsZoomed(psw->hwnd); }

void SwGetCaption(Sw* psw, char* szBuf)
{
    char szName[256] = "";
    if (psw->pdoc)
        GetDocCaption(psw->pdoc, szName, false);
    // iWindow counts from 0: the first window shows the bare name, the one with iWindow 1 shows
    // "name:2". The buffer must hold 300 bytes.
    if (psw->iWindow > 0)
        snprintf(szBuf, 300, "%s:%d", szName, psw->iWindow + 1);
    else
        snprintf(szBuf, 300, "%s", szName);
}

void SwGetTextRect(Sw* psw, RECT* prc) { *prc = psw->rcText; }

void SwGetNumTextRect(Sw* psw, RECT* prc)
{
    *prc = psw->rcText;
    prc->left = psw->xText - psw->dxLineNums;
}

void SwGetMarginRect(Sw* psw, RECT* prc)
{
    *prc = psw->rcText;
    // With xText 248, 40 of line numbers and a margin of 8, the margin runs from 200 to 208 and
    // the line numbers from 208 to 248; what lies left of 200 is the symbol pane.
    prc->left = psw->xText - psw->dxLineNums - psw->dxMargin;
    prc->right = prc->left + psw->dxMargin;
}

bool FSwHasVertBar(Sw* psw) { return (psw->grf & fSwVBarShown) || psw->povbar; }
bool FSwPlainMdi(Sw* psw) { return psw && (psw->grf & fSwMdi) && !(psw->grf & (fSwCompareView | fSwOverviewView)); }
// 0 means that a collapsed block stands at the line; 1 covers all else, a null window included.
int SwOutlineValueAtLine(Sw* psw, int32_t ln) { return psw && OutlineCollapsedAt(psw->poutline, ln, nullptr) ? 0 : 1; }

int32_t DyRowOfLine(Sw* psw, int32_t ln)
{
    SwRow* prow = ProwOfLine(psw, ln);
    return prow ? prow->dyRow : 0;
}

HICON HiconOfSw(Sw* psw)
{
    int kind = 0;
    Doc* pdoc = psw->pdoc;
    // The first match decides, so captured output keeps its own icon even when the document also
    // has a language.
    if (pdoc && (pdoc->flags & fDocCmdOutput))
        kind = 3;
    else if (pdoc && (pdoc->flags & fDocSearchResults))
        kind = 4;
    else if (!pdoc || (!pdoc->lang && !pdoc->parsePatternId))
        kind = 2;
    else if (pdoc->ilang == 4)
        kind = 5;
    // A maximised child's icon sits in the menu bar, otherwise in the caption, hence the two
    // metrics. From a height of 24 pixels the 32-pixel icon is used.
    int dyButton = ::GetSystemMetrics(FSwZoomed(psw) ? SM_CYMENU : SM_CYSIZE);
    return rghiconDoc[kind][dyButton < 24 ? 0 : 1];
}

void SwSetIcon(Sw* psw)
{
    if (!psw->hwnd)
        return;
    HICON hicon = HiconOfSw(psw);
    ::SendMessageW(psw->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hicon));
    ::SendMessageW(psw->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hicon));
}

// ---- Display options ----

void SwInvalidate(Sw* psw) { psw->grf |= fSwInvalidAll; }
void SwInvalidateMargin(Sw* psw) { psw->grf |= fSwMarginDirty; }

void SwSetFocus(Sw* psw)
{
    if (!psw || !psw->hwnd)
        return;
    if (psw->grf & fSwMdi)
        SwActivate(psw);
    ::SetFocus(psw->hwnd);
}

void SelSetLines(Sel* psel, int32_t lnA, int32_t lnB)
{
    SelSetPos(psel, std::min(lnA, lnB), 0, std::max(lnA, lnB), ichCarEol);
    psel->fExtended = 1;
    psel->flags &= ~fSelRect;
}

void SwSetBackColor(Sw* psw, bool f, COLORREF cr)
{
    psw->fOwnBack = f;
    psw->crOwnBack = cr;
    SwInvalidate(psw);
}

void SwSetForeColor(Sw* psw, bool f, COLORREF cr)
{
    psw->fOwnFore = f;
    psw->crOwnFore = cr;
    SwInvalidate(psw);
}

void SwSetMonoFontView(Sw* psw, bool f)
{
    psw->fMonoFontView = f;
    // Zero means not measured: DySwLine works out the height again at its next call.
    psw->dyLine = 0;
    SwInvalidate(psw);
}

void SwSetFont(Sw* psw, const FontDesc* pdesc)
{
    if (!psw)
        return;
    if (pdesc) {
        // The description is copied into memory the window owns, allocated once and reused by
        // later calls. SwFree releases it.
        if (!psw->pfontOwn && !(psw->pfontOwn = static_cast<FontDesc*>(PvAlloc(sizeof(FontDesc)))))
            return;   // the window keeps its font
        *psw->pfontOwn = *pdesc;
    } else {
        FreePv(psw->pfontOwn);
        psw->pfontOwn = nullptr;
    }
    // Line height and the line-number column follow the font.
    psw->dyLine = 0;
    psw->dxLineNums = 0;
    SwInvalidate(psw);
    if (psw->hwnd)
        SwLayout(psw, psw->hwnd);
}

void SwMakeCompareView(Sw* psw)
{
    // SwWndProc reads the kind from this flag at each message, so from now on the window is
    // handled as an embedded one.
    psw->grf &= ~fSwMdi;
    psw->grf |= fSwCompareView;
}

void SwSetScaleAll(int scale)
{
    for (Sw* psw = pswAll; psw; psw = psw->pswNext)
        if (psw->grf & fSwMdi) {
            psw->scale = scale;
            psw->dyLine = 0;
            SwInvalidate(psw);
        }
}

void SwSetDoc(Sw* psw, Doc* pdoc)
{
    // The whole-document notice goes out while the record still names the old document, so that
    // highlights, outline and top line are settled against that one.
    SwOnDocChange(psw, 4, 0, lnWholeDoc);
    psw->sel = Sel{};
    psw->sel.doc = pdoc;
    // pdocCurrent has to follow when the current window changes its document, or commands would go
    // on acting on the old one.
    if (PswCurrent() == psw)
        pdocCurrent = pdoc;
    psw->pdoc = pdoc;
    psw->grf &= ~fSwSelDrawn;
    psw->grf |= fSwInvalid;
    psw->xScroll = psw->dyLine = psw->lnTop = 0;
    // With no rows, ProwsOfSw returns null, and nothing can be looked up in rows that describe the
    // old document.
    FSwSetRowCount(psw, 0);
    // Blocks folded in the old document mean nothing in the new one. Without memory for a new
    // state the old one stays, emptied, and still answers for the new document.
    if (OutlineState* pos = OutlineNew(pdoc)) {
        OutlineFree(psw->poutline);
        psw->poutline = pos;
    } else if (psw->poutline) {
        OutlineRemoveAll(psw->poutline);
        psw->poutline->pdoc = pdoc;
        psw->poutline->cedit = pdoc ? DocChangeCount(pdoc) : 0;
        if (psw->poutline->pspans)
            psw->poutline->pspans->doc = pdoc;
    }
    if (psw->psympane)
        SmwSetDoc(psw->psympane, pdoc);
    if (psw->hwnd)
        SwLayout(psw, psw->hwnd);
}

HDC SwGetDC(Sw* psw)
{
    // Calls nest: the first gets the context and hides the caret, later ones share it. The system
    // counts caret hiding, so one hide must be matched by one show, in the last SwReleaseDC.
    if (psw->cdc++ == 0) {
        psw->hdc = ::GetDC(psw->hwnd);
        ::HideCaret(psw->hwnd);
    }
    return psw->hdc;
}

void SwReleaseDC(Sw* psw)
{
    // A release without a matching get is ignored, so the count cannot fall below zero.
    if (psw->cdc <= 0)
        return;
    if (--psw->cdc == 0) {
        ::ShowCaret(psw->hwnd);
        ::ReleaseDC(psw->hwnd, psw->hdc);
        psw->hdc = nullptr;
    }
}

// ---- Row table ----

SwRow* ProwsOfSw(Sw* psw) { return psw->hrows && psw->crow > 0 ? static_cast<SwRow*>(PvOfH(psw->hrows)) : nullptr; }

bool FSwSetRowCount(Sw* psw, int32_t n)
{
    if (n < 0)
        return false;
    // Room for at least one row is asked for, so that a count of 0 does not lead to an empty
    // block.
    uint32_t cb = static_cast<uint32_t>(std::max(n, 1)) * sizeof(SwRow);
    if (!psw->hrows) {
        if (!(psw->hrows = HAlloc(cb)))
            return false;
    } else if (psw->hrows->cb < cb && !FResizeH(psw->hrows, cb, false)) {
        return false;
    }
    auto* rgrow = static_cast<SwRow*>(PvOfH(psw->hrows));
    // Rows from the old count up are cleared: going from 10 rows to 3 and back to 10 keeps rows 0
    // to 2 and resets 3 to 9 to no line.
    for (int32_t i = psw->crow; i < n; ++i)
        rgrow[i] = SwRow{-1, 0, 0, 0};
    psw->crow = n;
    return true;
}

int32_t IrowOfLine(Sw* psw, int32_t ln)
{
    if (ln < psw->lnTop)
        return -1;
    SwRow* rgrow = ProwsOfSw(psw);
    for (int32_t i = 0; i < psw->crow; ++i)
        if (rgrow[i].ln != -1 && rgrow[i].ln <= ln && int64_t{ln} < int64_t{rgrow[i].ln} + ClnOfRow(rgrow[i]))
            return i;
    return -1;
}

bool FSwLineShown(Sw* psw, int32_t ln) { return IrowOfLine(psw, ln) >= 0; }

SwRow* ProwOfLine(Sw* psw, int32_t ln)
{
    int32_t i = IrowOfLine(psw, ln);
    return i >= 0 ? ProwsOfSw(psw) + i : nullptr;
}

int32_t DyRows(Sw* psw, int32_t i, int32_t j)
{
    SwRow* rgrow = ProwsOfSw(psw);
    int32_t dy = 0;
    // Counts rows i up to but not including j, clipped to the table, so bounds outside it add
    // nothing.
    for (int32_t k = std::max(0, i); k < std::min(j, psw->crow); ++k)
        dy += rgrow[k].dyRow;
    return dy;
}

int32_t DyRowsBefore(Sw* psw, int32_t i) { return DyRows(psw, 0, i); }

int32_t YOfLine(Sw* psw, int32_t ln)
{
    int32_t i = IrowOfLine(psw, ln);
    return i < 0 ? -1 : psw->rcText.top + DyRowsBefore(psw, i);
}

int32_t YOfLineExact(Sw* psw, int32_t ln)
{
    SwRow* rgrow = ProwsOfSw(psw);
    // Unlike YOfLine, this accepts only a line that starts a row: one hidden inside a folded row
    // gives -1. The line just after the last row gives that row's lower edge.
    for (int32_t i = 0; i < psw->crow; ++i)
        if (rgrow[i].ln == ln)
            return psw->rcText.top + DyRowsBefore(psw, i);
    if (ln == LnAfterLastRow(psw))
        return psw->rcText.top + DyRowsBefore(psw, psw->crow);
    return -1;
}

int32_t YOfLineClamped(Sw* psw, int32_t ln)
{
    if (ln < psw->lnTop)
        return psw->rcText.top;
    int32_t y = YOfLine(psw, ln);
    // A line that no row covers is put far below the text, so that comparing y values orders it
    // after the visible lines.
    return y >= 0 ? y : psw->rcText.bottom + 1000;
}

int32_t LnOfRow(Sw* psw, int32_t i)
{
    // Row 0 answers from lnTop, which holds even when the table is empty or its first row has lost
    // its line. The index just past the last row is valid too and gives the line that would
    // follow.
    if (i == 0)
        return psw->lnTop;
    if (i == psw->crow)
        return LnAfterLastRow(psw);
    if (i < 0 || i > psw->crow)
        return -1;
    return ProwsOfSw(psw)[i].ln;
}

int32_t LnAtY(Sw* psw, int32_t y)
{
    SwRow* rgrow = ProwsOfSw(psw);
    int32_t yRow = psw->rcText.top;
    for (int32_t i = 0; i < psw->crow; ++i) {
        // Heights are added up row by row because rows may differ in height. A y above the text or
        // below the last row gives -1, as does a row that has lost its line.
        if (y >= yRow && y < yRow + rgrow[i].dyRow)
            return rgrow[i].ln;
        yRow += rgrow[i].dyRow;
    }
    return -1;
}

int32_t LnLastRow(Sw* psw)
{
    int32_t ln = LnAfterLastRow(psw);
    return psw->crow > 0 ? ln - 1 : ln;
}

int32_t LnAfterLastRow(Sw* psw)
{
    SwRow* rgrow = ProwsOfSw(psw);
    // Rows at the end that have lost their line are passed over; if none has one, the top line
    // stands in.
    for (int32_t i = psw->crow; i-- > 0;)
        if (rgrow[i].ln != -1)
            return rgrow[i].ln + ClnOfRow(rgrow[i]);
    return psw->lnTop;
}

// The height of a line in the window's font at its scale: rows not painted yet count this.
int32_t DySwLine(Sw* psw)
{
    if (psw->dyLine > 0)
        return psw->dyLine;
    FontDesc desc;
    if (psw->pfontOwn)
        desc = *psw->pfontOwn;
    else
        FontDescOfDoc(psw->pdoc, false, &desc);
    ScaleFontDescSize(&desc, psw->scale > 0 ? psw->scale : 100);
    FontInfo* pfi = FontInfoGet(0, &desc);
    // The height is kept until something sets dyLine to 0. Without font information 15 is used,
    // and the minimum of 1 lets callers divide by it.
    psw->dyLine = std::max<int32_t>(1, pfi ? pfi->tm.tmHeight : 15);
    return psw->dyLine;
}

int32_t LnNextVisible(Sw* psw, int32_t ln, int32_t n, int32_t* pmoved)
{
    // A temporary outline with no folded blocks lets the same stepping code serve a window that
    // has no outline state of its own.
    OutlineState osPlain = {psw->pdoc, nullptr, 0};
    return OutlineStepForward(psw->poutline ? psw->poutline : &osPlain, ln, n, pmoved);
}

int32_t LnPrevVisible(Sw* psw, int32_t ln, int32_t n, int32_t* pmoved)
{
    OutlineState osPlain = {psw->pdoc, nullptr, 0};
    return OutlineStepBackward(psw->poutline ? psw->poutline : &osPlain, ln, n, pmoved);
}

int32_t LnStepVisible(Sw* psw, int32_t ln, int32_t delta)
{
    // INT32_MIN has no positive counterpart, so it is turned into INT32_MAX rather than negated,
    // which would overflow.
    return delta >= 0 ? LnNextVisible(psw, ln, delta, nullptr) : LnPrevVisible(psw, ln, delta == INT32_MIN ? INT32_MAX : -delta, nullptr);
}

int32_t LnStepVisibleCount(Sw* psw, int32_t ln, int32_t delta, int32_t* pcount)
{
    int32_t moved = 0;
    int32_t lnTo = delta >= 0 ? LnNextVisible(psw, ln, delta, &moved)
                              : LnPrevVisible(psw, ln, delta == INT32_MIN ? INT32_MAX : -delta, &moved);
    // The count reports the lines really stepped, with the sign of delta: if a step of -10 could
    // move only 3 lines, it is -3.
    if (pcount)
        *pcount = delta >= 0 ? moved : -moved;
    return lnTo;
}

int32_t SwLnBackVisible(Sw* psw, int32_t ln, int32_t n)
{
    if (n <= 0)
        return ln;
    int32_t moved = 0;
    int32_t lnTo = LnPrevVisible(psw, ln, n, &moved);
    // -1 tells the caller that fewer than n visible lines lie above; LnPrevVisible alone would
    // return the line it got to.
    return moved < n ? -1 : lnTo;
}

// ---- Companion windows ----

bool FSwAddVScrollBar(Sw* psw, bool fShow)
{
    // The bar is made even when it is not to be shown; showing it later then only changes the flag
    // and the layout.
    if (!psw->hwndVBar && !(psw->hwndVBar = HwndCreateBar(psw, true)))
        return false;
    SetFlagBits(&psw->grf, fSwVBarShown, fShow);
    ::ShowWindow(psw->hwndVBar, fShow ? SW_SHOWNA : SW_HIDE);
    SwLayout(psw, psw->hwnd);
    return true;
}

void SwRemoveVScrollBar(Sw* psw)
{
    if (psw->hwndVBar)
        ::DestroyWindow(psw->hwndVBar);
    psw->hwndVBar = nullptr;
    psw->grf &= ~fSwVBarShown;
    SwLayout(psw, psw->hwnd);
}

bool FSwAddHScrollBar(Sw* psw)
{
    if (!psw->hwndHBar && !(psw->hwndHBar = HwndCreateBar(psw, false)))
        return false;
    SwLayout(psw, psw->hwnd);
    return true;
}

void SwRemoveHScrollBar(Sw* psw)
{
    if (psw->hwndHBar)
        ::DestroyWindow(psw->hwndHBar);
    psw->hwndHBar = nullptr;
    SwLayout(psw, psw->hwnd);
}

void SwShowVScrollBar(Sw* psw, bool f)
{
    if (f) {
        FSwAddVScrollBar(psw, true);
        return;
    }
    psw->grf &= ~fSwVBarShown;
    // The bar is hidden, not destroyed, and can be shown again without being created;
    // SwRemoveVScrollBar is the one that destroys it.
    if (psw->hwndVBar)
        ::ShowWindow(psw->hwndVBar, SW_HIDE);
    SwLayout(psw, psw->hwnd);
}

// Without overview bars the system bar is the vertical bar in both settings.
void SwSetVertBarShown(Sw* psw, bool f)
{
    if (f) {
        if (!FSwHasVertBar(psw))
            SwShowVScrollBar(psw, true);
    } else {
        SwShowVScrollBar(psw, false);
    }
}

void SwToggleVertBar(Sw* psw) { SwSetVertBarShown(psw, !FSwHasVertBar(psw)); }

void SwAttachOverviewWindows(Sw* psw, HWND hwndBar, HWND hwndPane, int32_t dxPane)
{
    psw->hwndOvBarSlot = hwndBar;
    psw->hwndOvPaneSlot = hwndPane;
    psw->dxOvPane = dxPane;
    SwLayout(psw, psw->hwnd);
}

void SwLayout(Sw* psw, HWND hwnd)
{
    if (!hwnd)
        return;
    RECT rcClient;
    ::GetClientRect(hwnd, &rcClient);
    // An empty client area, as in a minimised window, leaves the last layout in place and avoids
    // negative sizes below.
    if (rcClient.right <= rcClient.left || rcClient.bottom <= rcClient.top)
        return;
    int32_t L = rcClient.left, T = rcClient.top, R = rcClient.right, B = rcClient.bottom;
    int32_t dxBar = ::GetSystemMetrics(SM_CXVSCROLL);
    int32_t dyBar = ::GetSystemMetrics(SM_CYHSCROLL);
    if (psw->hwndVBar) {
        // A hidden bar is still sized but shifted 100 pixels to the right: with a right edge of
        // 800 and a bar of 17 it stands at 883 instead of 783, outside the client area, and takes
        // no width from the text.
        bool fShown = (psw->grf & fSwVBarShown) != 0;
        ::MoveWindow(psw->hwndVBar, R - dxBar + (fShown ? 0 : 100), T, dxBar, B - T, TRUE);
        if (fShown)
            R -= dxBar;
    }
    // Measured once, after the vertical bar has taken its width: the limits of both overview
    // windows are percentages of this same value.
    int32_t dxTextAll = R - L - psw->xText;
    if (psw->hwndOvBarSlot) {
        int32_t dx = MulDiv(dxBar, pctOverviewBar, 100);
        dx = std::max(dx, dxBar / 2);
        // With 600 pixels of text the limit is 48, so a 17-pixel bar keeps its width; with 100
        // pixels it shrinks to 8. A negative text width ends at 0 in the next line.
        dx = std::min(dx, dxTextAll * pctOverviewBarMax / 100);
        dx = std::max(dx, 0);
        ::MoveWindow(psw->hwndOvBarSlot, R - dx, T, dx, B - T, TRUE);
        R -= dx;
    }
    if (psw->hwndOvPaneSlot) {
        // The pane is at least two scroll bars wide unless that passes 33 percent of the text: 198
        // pixels for a text of 600.
        int32_t dx = std::max(psw->dxOvPane, 2 * dxBar);
        dx = std::min(dx, dxTextAll * pctOverviewPaneMax / 100);
        dx = std::max(dx, 0);
        ::MoveWindow(psw->hwndOvPaneSlot, R - dx, T, dx, B - T, TRUE);
        R -= dx;
    }
    if (psw->hwndHBar) {
        int32_t xLeft = psw->xText - psw->dxLineNums - psw->dxMargin;
        // The scroll range comes with scrolling: an embedded window shows its bar from then on.
        bool fShown = (psw->grf & fSwMdi) != 0;
        ::MoveWindow(psw->hwndHBar, xLeft, B - dyBar, std::max(0, R - xLeft), dyBar, TRUE);
        ::ShowWindow(psw->hwndHBar, fShown ? SW_SHOWNA : SW_HIDE);
        if (fShown)
            B -= dyBar;
    }
    int32_t bottomOld = psw->rcText.bottom;
    psw->rcText = {L, T, R, B};
    if (psw->psympane) {
        // The symbol pane keeps the full client height, while the horizontal bar starts to its
        // right and shortens only the text.
        RECT rcPane = {L, T, std::max(L, psw->xText - psw->dxLineNums - psw->dxMargin), rcClient.bottom};
        SmwSetRect(psw->psympane, &rcPane);
    }
    SwRow* rgrow = ProwsOfSw(psw);
    if (rgrow && B > bottomOld) {
        // Growing repaints from the top of the last row, since that row may have been drawn cut
        // off. A non-null rgrow means that there is at least one row, so the index is valid.
        RECT rcInval = {L, bottomOld - rgrow[psw->crow - 1].dyRow, rcClient.right, rcClient.bottom};
        ::InvalidateRect(hwnd, &rcInval, FALSE);
    } else if (rgrow && B < bottomOld) {
        int32_t dy = 0;
        for (int32_t i = 0; i < psw->crow; ++i) {
            // Shrinking drops the rows that no longer fit whole: with a top of 0, rows of 16 and a
            // bottom of 40, rows 0 and 1 end at 32 and stay; row 2 would end at 48, so the count
            // becomes 2 and the area from 32 down is repainted.
            if (T + dy + rgrow[i].dyRow > B) {
                RECT rcInval = {L, T + dy, rcClient.right, rcClient.bottom};
                ::InvalidateRect(hwnd, &rcInval, FALSE);
                FSwSetRowCount(psw, i);
                break;
            }
            dy += rgrow[i].dyRow;
        }
    }
    // Comes last because the bars depend on the new text rectangle and row count.
    SwUpdateScrollBars(psw, true);
}

void SwRelayoutAll()
{
    for (Sw* psw = pswAll; psw; psw = psw->pswNext)
        SwLayout(psw, psw->hwnd);
}

void SwRelayoutDoc(Doc* pdoc)
{
    for (Sw* psw = pswAll; psw; psw = psw->pswNext)
        if (psw->pdoc == pdoc)
            SwLayout(psw, psw->hwnd);
}

void SwResetMarginsAll()
{
    for (Sw* psw = pswAll; psw; psw = psw->pswNext) {
        psw->grf |= fSwInvalidAll;
        psw->dyLine = psw->dxLineNums = psw->dyNumsAscent = psw->dyNumsDescent = 0;
        // The line-number width has just been set to 0, so the text starts right after pane and
        // margin until that column is measured again.
        psw->xText = psw->dxSymPane + psw->dxMargin;
        SwLayout(psw, psw->hwnd);
    }
}

// ---- Notifications from documents ----

void SwOnDocChange(Sw* psw, int kind, int32_t a, int32_t b)
{
    OutlineOnDocEdit(psw->poutline, kind, a, b);
    // Highlighted references on changed lines may no longer stand where they were; a whole
    // change leaves none of them (line moves shift them, SwOnLinesMoved).
    if (psw->prefHilite && kind == kedWhole)
        SwClearRefHighlight(psw, false);
    else if (psw->prefHilite && kind == kedChange)
        RefHilitesDropLines(psw->prefHilite, a, b);
    if (a == b)
        SelRevalidate(psw);
    // A window already due for a complete rebuild needs no row marks; only its selection and top
    // line are brought back within the document.
    if (psw->grf & fSwInvalid) {
        SelRevalidate(psw);
        ClampTop(psw);
        return;
    }
    if (kind != 4 && (psw->lnTop < a || b != lnWholeDoc)) {
        int crowHit = 0;
        SwRow* rgrow = ProwsOfSw(psw);
        for (int32_t i = 0; i < psw->crow; ++i) {
            if (rgrow[i].ln == -1 || rgrow[i].ln < a || rgrow[i].ln > b)
                continue;
            // An in-place change keeps the row's line and only asks for a redraw. After an
            // insertion or deletion the row's line number is no longer reliable, so the row loses
            // it.
            if (FKindInPlace(kind))
                rgrow[i].grfRow |= fRowDirty;
            else
                rgrow[i].ln = -1;
            psw->grf |= fSwRowsDirty;
            ++crowHit;
        }
        int32_t lnLast = psw->pdoc ? LnLastOfDoc(psw->pdoc) : 0;
        // Catches changes that hit no row but still alter the picture, such as lines added at the
        // document's end.
        if ((psw->lnTop >= a && psw->lnTop <= b) || (lnLast >= a && lnLast <= b))
            psw->grf |= fSwRowsDirty;
        Sel& sel = psw->sel;
        if (FSelEmpty(&sel)) {
            SelRevalidate(psw);
        } else if (!FKindInPlace(kind) && sel.lnFirst <= b && sel.lnLast >= a) {
            SelSetPos(&sel, a, 0, a, 0);
            sel.flags &= ~fSelRect;
        }
        // From six affected rows on, the window is rebuilt as a whole instead of row by row.
        if (crowHit > 5)
            psw->grf |= fSwInvalid;
        return;
    }
    psw->grf |= fSwInvalidAll;
    ClampTop(psw);
    SelRevalidate(psw);
}

void SwOnDocChangeAll(Doc* pdoc, int kind, int32_t a, int32_t b)
{
    for (Sw* psw = pswAll; psw; psw = psw->pswNext)
        if (!pdoc || psw->pdoc == pdoc)
            SwOnDocChange(psw, kind, a, b);
}

// The document's line count is already the new one here. The top line follows the lines above
// it, and never falls below the first line moved (lines deleted under it leave it there).
void SwOnLinesMoved(Doc* pdoc, int32_t at, int32_t delta)
{
    if (delta == 0)
        return;
    SwShiftCommentLine(pdoc, at, delta);
    for (Sw* psw = pswAll; psw; psw = psw->pswNext) {
        if (psw->pdoc != pdoc)
            continue;
        // The current window's selection is the one edits are made through: whoever edits
        // places it afterwards, and shifting it here as well would move it twice.
        if (psw->sel.doc == pdoc && psw != PswCurrent())
            SelAdjustLines(&psw->sel, at, delta);
        RefHilitesOnLinesMoved(psw->prefHilite, at, delta);
        int32_t lnTopOld = psw->lnTop;
        // Lines inserted exactly at the top line are to be seen, so the top line number stays and
        // everything is redrawn.
        if (at == lnTopOld && delta > 0) {
            psw->grf |= fSwInvalidAll;
            continue;
        }
        // With the top line at 100 and a change at 40, 5 inserted lines give 105, while 80 deleted
        // ones would give 20 and are held at 40. The sum is made in 64 bits against overflow.
        if (at < lnTopOld)
            psw->lnTop = static_cast<int32_t>(std::max<int64_t>(at, int64_t{lnTopOld} + delta));
        ClampTop(psw);
        if (psw->grf & fSwInvalid)
            continue;
        bool fMoved = false;
        SwRow* rgrow = ProwsOfSw(psw);
        // Lines rise from row to row, so going upwards the loop can stop at the first row before
        // the change.
        for (int32_t i = psw->crow; i-- > 0;) {
            if (rgrow[i].ln == -1)
                continue;
            if (rgrow[i].ln < at)
                break;
            rgrow[i].ln = static_cast<int32_t>(std::max<int64_t>(at, int64_t{rgrow[i].ln} + delta));
            fMoved = true;
        }
        // When the change lies above the top line, top line and rows shift together and the
        // picture stays the same; only a change at or below it needs the rows redrawn.
        if (at >= lnTopOld && fMoved)
            psw->grf |= fSwRowsDirty;
    }
}

void SwInvalidateDocLines(Doc* pdoc, int32_t a, int32_t b)
{
    for (Sw* psw = pswAll; psw; psw = psw->pswNext) {
        // Windows that show none of the lines are left alone. Without a document the range is not
        // tested, and every window is marked.
        if (pdoc && (psw->pdoc != pdoc || psw->lnTop > b || LnAfterLastRow(psw) < a))
            continue;
        psw->grf |= fSwRowsDirty | fSwMarginDirty;
    }
}

void SwInvalidateDoc(Doc* pdoc)
{
    for (Sw* psw = pswAll; psw; psw = psw->pswNext)
        if (!pdoc || psw->pdoc == pdoc)
            psw->grf |= fSwInvalidAll;
}

void SwInvalidateLang(int ilang)
{
    for (Sw* psw = pswAll; psw; psw = psw->pswNext)
        if (ilang == -1 || (psw->pdoc && psw->pdoc->ilang == ilang))
            psw->grf |= fSwInvalidAll;
}

void SwOnDocReplaced(Doc* pdoc) { SwOnDocChangeAll(pdoc, 4, 0, pdoc ? LnLastOfDoc(pdoc) : 0); }

// ---- List heads shared with swmdi ----

Sw*& PswAllHead() { return pswAll; }
void NoteSwListChange() { ++cListChanges; }

// ---- Messages and keys ----

const int32_t rgcmdSwTextMenu[] = {90,  91,  92,  248, 44,  -1,  829, -1,  82,  86,  441, 493, 618,
                                   295, 774, -1,  277, 856, 430, 855, -1,  347, -1,  291, 830, 446,
                                   672, 673, -1,  480, 807, -1,  492, 809, 426, -1,  58,  0};
// In these lists 0 ends the list and -1 is an entry without a command, which SwFixContextMenu
// steps over.
const int32_t rgcmdSwSearchResultsMenu[] = {90, 91, 92, 248, 44, -1, 491, -1, 277, 430, -1,
                                            291, 446, 672, 673, -1, 426, 69, 619, -1, 58, 0};
// Select Function or Symbol is the default item.
const int32_t rgcmdSwMarginMenu[] = {90, 91, 92, 248, static_cast<int32_t>(133u | 0x80000000u),
                                     -1, 481, 704, -1, 108, 66, 84, 446, -1, 157, 0};
const int32_t rgcmdSwEmbeddedMenu[] = {87, 88, -1, 90, 91, 92, -1, 44, 0};

int32_t CmdOfEmbeddedKey(KeyCode kc) { return CmdOfTable(rgkcEmbedded, kc); }
int32_t CmdOfReadOnlyKey(KeyCode kc) { return CmdOfTable(rgkcReadOnly, kc); }

int RunCommandInSw(Sw* psw, int cmd)
{
    CurrentFor cur(psw);
    return RunCmd(cmd, cmdsrcMenu) ? 1 : 0;
}

int TypeCharInSw(Sw* psw, KeyCode kc)
{
    CurrentFor cur(psw);
    return TypeChar(kc);
}

LRESULT SwOnKeyCode(Sw* psw, KeyCode kc)
{
    // A compare view hands keys to its panel, which comes with the compare views.
    if (psw->grf & fSwCompareView)
        return 1;
    if (psw->grf & fSwMdi) {
        // The key was the focused window's: commands and typing act on the current one.
        if (PswCurrent() != psw)
            SetCurSw(psw);
        // The key map comes first, so a bound key is not typed. An unbound key on a minimised
        // window restores it, and only otherwise is the key taken as a character.
        int32_t cmd = CmdOfKey(kc);
        if (cmd)
            RunCmd(cmd, cmdsrcKey);
        else if (psw->hwnd && ::IsIconic(psw->hwnd))
            MdiRestore(psw->hwnd);
        else if (FTypable(kc))
            TypeChar(kc);
        return 1;
    }
    // Windows with read-only keys look only in their own table; an unbound key is swallowed and
    // never typed.
    if (psw->grf & fSwReadOnlyKeys) {
        if (int32_t cmd = CmdOfReadOnlyKey(kc))
            RunCommandInSw(psw, cmd);
        return 1;
    }
    if (int32_t cmd = CmdOfEmbeddedKey(kc))
        RunCommandInSw(psw, cmd);
    else if (FTypable(kc))
        TypeCharInSw(psw, kc);
    return 1;
}

// Commands go on to the frame, the symbol pane's with this window current so that they act on it.
void SwOnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    Sw* psw = PswFromHwnd(hwnd);
    // Commands from the pane are recognised by the sending control's handle in lParam. LOWORD
    // leaves out the notification code in the upper half.
    if (psw && psw->psympane && psw->psympane->hwnd && (HWND)lParam == psw->psympane->hwnd) {
        RunCommandInSw(psw, LOWORD(wParam));
        return;
    }
    if (hwndMainFrame)
        ::PostMessageW(hwndMainFrame, WM_COMMAND, wParam, lParam);
}

// The caret's point until the formatter gives widths: its line's row and dxChar per character.
void SwPlaceImeWindow(HWND hwnd)
{
    Sw* psw = PswFromHwnd(hwnd);
    if (!psw)
        return;
    HIMC himc = ::ImmGetContext(hwnd);
    if (!himc)
        return;
    int32_t ln = psw->sel.lnFirst, ich = psw->sel.ichFirst;
    int32_t y = FSwLineShown(psw, ln) ? YOfLine(psw, ln)
                                      : psw->rcText.top + (ln - psw->lnTop) * DySwLine(psw);
    int32_t dx = psw->dxChar > 0 ? psw->dxChar : 1;
    COMPOSITIONFORM cf = {};
    cf.dwStyle = CFS_POINT;
    // With the text at 48, no scrolling and 8 pixels per character, index 10 gives x 128.
    cf.ptCurrentPos.x = psw->xText - psw->xScroll + ich * dx;
    cf.ptCurrentPos.y = y;
    ::ImmSetCompositionWindow(himc, &cf);
    ::ImmReleaseContext(hwnd, himc);
}

// The cursor shapes come with the mouse handling: a window without mouse selection shows the
// arrow, one with it the class cursor.
bool FSwOnSetCursor(Sw* psw)
{
    // Setting the cursor can lead back into this function; the inner call then declines and leaves
    // the cursor to the default handling.
    if (fInSetCursor)
        return false;
    fInSetCursor = true;
    bool fSet = false;
    if (!psw->fMouseSel) {
        ::SetCursor(screenInfo.hcurArrow ? screenInfo.hcurArrow : ::LoadCursorW(nullptr, IDC_ARROW));
        fSet = true;
    }
    fInSetCursor = false;
    return fSet;
}

bool FSwGripRect(Sw* psw, RECT* prc)
{
    // The grip exists only in the corner that a visible horizontal bar leaves free, and not when
    // the window is maximised, as it cannot be sized then.
    if (!psw->hwnd || !psw->hwndHBar || !(psw->grf & fSwMdi) || ::IsZoomed(psw->hwnd) || !::IsWindowVisible(psw->hwndHBar))
        return false;
    RECT rcBar;
    ::GetWindowRect(psw->hwndHBar, &rcBar);
    ::MapWindowPoints(nullptr, psw->hwnd, reinterpret_cast<POINT*>(&rcBar), 2);
    *prc = {rcBar.right, rcBar.top, rcBar.right + ::GetSystemMetrics(SM_CXVSCROLL), rcBar.bottom};
    return true;
}

void SwFixContextMenu(Sw* psw, int32_t* rgEntry)
{
    for (int i = 0; rgEntry[i]; ++i) {
        // The top bit, which marks a default item, is removed for the comparison: 0x80000085
        // compares as 133.
        int32_t cmd = rgEntry[i] & 0x7FFFFFFF;
        if (rgEntry[i] == -1)
            continue;
        if (cmd == cmdExpand || cmd == cmdCollapse) {
            bool fCollapsed = SwOutlineValueAtLine(psw, psw->sel.lnFirst) != 1;
            rgEntry[i] = fCollapsed ? cmdExpand : cmdCollapse;
            // The scan ends at the expand or collapse entry, so the special colour pair has to
            // stand before it in a list, as it does in the text menu.
            return;
        }
        // The entry after the special colour command is overwritten whatever it is, so a list must
        // keep the removal command directly behind it.
        if (cmd == cmdSpecialColor && rgEntry[i + 1])
            rgEntry[i + 1] = psw->fOwnBack ? cmdRemoveSpecialColor : -2;
    }
}

void SetSwPopupForTest(PfnSwPopup pfn) { pfnPopupForTest = pfn; }

// ---- The symbol window pane ----

void SwGetSymPaneSettings(Sw* psw, SymPaneSettings* pset)
{
    const SymbolPaneOptions& o = SymPaneOpts();
    // An open pane answers with its live settings, so changes made in it are included; without one
    // the stored options are copied.
    Ttm ttm = psw && psw->psympane ? SmwTypeSet(psw->psympane) : o.ttm;
    pset->grfSort = psw && psw->psympane ? SmwFlags(psw->psympane) : o.grfSort;
    memcpy(pset->rgwTypes, ttm.rgw, sizeof pset->rgwTypes);
}

bool FDocWantsSymbolPane(Doc* pdoc)
{
    if (!pdoc || !FDocParsable(pdoc))
        return false;
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdoc, &dt);
    return dt.UseSymbolPane != 0;
}

bool FSwShowSymbolPane(Sw* psw, const SymPaneSettings* pset, int32_t dx)
{
    // A pane that is already open counts as success, and the settings passed in are then not
    // applied to it.
    if (!psw || !psw->hwnd || psw->psympane)
        return psw && psw->psympane;
    const SymbolPaneOptions& o = SymPaneOpts();
    uint32_t grf = o.grfSort;
    Ttm ttm = o.ttm;
    if (pset) {
        // A sort mode above 3 reads as line order.
        grf = pset->grfSort;
        // The sort mode is in the low four bits and the other bits are kept: 0x17 has mode 7 and
        // becomes 0x11.
        if ((grf & 0xf) > 3)
            grf = (grf & ~0xfu) | 1;
        memcpy(ttm.rgw, pset->rgwTypes, sizeof ttm.rgw);
    }
    // Without a width given here or in the options, the pane is one and three quarters of a column
    // unit wide: 140 pixels for a unit of 80.
    if (dx <= 0)
        dx = o.Width > 0 ? o.Width : DxSymPaneColumnUnit() * 7 / 4;
    RECT rc;
    ::GetClientRect(psw->hwnd, &rc);
    RECT rcPane = {rc.left, rc.top, rc.left + dx, rc.bottom};
    SymbolPane* ppane = SmwCreate(psw, &rcPane, grf, &ttm);
    if (!ppane)
        return false;
    // Pane and text start are recorded before the layout, which places the pane in the space left
    // of the margin.
    psw->psympane = ppane;
    psw->xText += dx;
    psw->dxSymPane = dx;
    SwLayout(psw, psw->hwnd);
    SwInvalidate(psw);
    ::InvalidateRect(psw->hwnd, nullptr, FALSE);
    return true;
}

void SwHideSymbolPane(Sw* psw)
{
    if (!psw || !psw->psympane)
        return;
    psw->xText = psw->dxLineNums + psw->dxMargin;
    psw->dxSymPane = 0;
    SymbolPane* ppane = psw->psympane;
    // The pointer is cleared before the pane is destroyed, so that messages sent to this window
    // meanwhile find no pane.
    psw->psympane = nullptr;
    SmwDestroy(ppane);
    if (psw->hwnd) {
        SwLayout(psw, psw->hwnd);
        SwInvalidate(psw);
        ::InvalidateRect(psw->hwnd, nullptr, FALSE);
        SwSetFocus(psw);
    }
}

void SwSyncSymbolPane(Sw* psw, int32_t ln, int32_t ich)
{
    if (!psw || !psw->psympane)
        return;
    uint32_t now = ::GetTickCount();
    // The pane follows at most once in 250 milliseconds. The unsigned difference survives the wrap
    // of the tick count: from 0xFFFFFFF0 to 0x50 is 96. A stored 0 means that it has not followed
    // yet.
    if (psw->tickSymSync && now - psw->tickSymSync < 250)
        return;
    psw->tickSymSync = now;
    HWND hwndFocus = ::GetFocus();
    // While this window has the focus or is not the current one, the list follows the caret. With
    // the focus in the pane's own box the list is filtered again instead, so that what the user
    // types there stays in charge.
    if (hwndFocus == psw->hwnd || PswCurrent() != psw)
        SmwTrackCaret(psw->psympane, ln, ich);
    else if (FSmwFocusInBox(psw->psympane))
        SmwRefilter(psw->psympane);
}

void SwSyncSymbolPaneToCaret(Sw* psw)
{
    if (psw)
        SwSyncSymbolPane(psw, psw->sel.lnFirst, psw->sel.ichFirst);
}

void SwSyncSymbolPaneToLine(Sw* psw, int32_t ln) { SwSyncSymbolPane(psw, ln, 0); }

void SwSyncSymbolPanesOfDoc(Doc* pdoc)
{
    for (Sw* psw = PswCurrent(); psw; psw = psw->pswNextMru) {
        if (!(psw->grf & fSwMdi) || (pdoc && psw->pdoc != pdoc) || !psw->psympane)
            continue;
        SwSyncSymbolPane(psw, psw->sel.lnFirst, psw->sel.ichFirst);
        SmwRefreshHint(psw->psympane);
    }
}

void SwSymbolPaneRestoreSort(Sw* psw)
{
    if (!psw)
        return;
    // 15 in the low four bits means that no sort mode is waiting to be restored. SwNew starts with
    // it, and it is set again below, so a saved mode is applied only once.
    if ((psw->grfSymPane & 0xf) != 15 && psw->psympane)
        SmwSetSortMode(psw->psympane, (int)(psw->grfSymPane & 0xf));
    psw->grfSymPane = (psw->grfSymPane & ~0xfu) | 15;
}

void SwSymbolPaneNotify(Sw* psw, intptr_t data)
{
    if (psw && psw->psympane && data == 1)
        SmwOpenSelected(psw->psympane);
}
