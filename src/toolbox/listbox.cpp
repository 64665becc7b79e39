// listbox.cpp: the list control's record, creation, owner requests, messages and columns.
// Painting, layout and the truncated-row tip are in lbpaint.cpp.
#include "toolbox/lbstate.h"
#include "toolbox/bmp.h"
#include "toolbox/color.h"
#include "toolbox/drag.h"
#include "toolbox/draw.h"
#include "toolbox/keyinp.h"
#include "toolbox/gui.h"
#include "toolbox/heap.h"
#include "toolbox/menu.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/toolbox.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

// Every list window keeps a pointer to its LbState in its extra bytes; the window procedure
// fetches it, takes an LbHold for the length of the message and hands the work to helpers here or
// in the sibling sources. The list stores no rows: Reload asks the owner for a count, and texts,
// levels and expand states are asked for when needed through LbSend. Because an owner may destroy
// the list while answering, code that goes on after a request relies on a hold and on fDestroyed.
// The public calls near the end either send the window a message or look the record up with PlsOf,
// which gives null for a window that is no list. Row and item numbers differ once a visible window
// or a filter is set, and LbItemOfRow and LbRowOfItem convert between them.
const wchar_t wszLbClass[] = L"cor_Listbox";

namespace {
bool fClassRegistered;
// One image list serves all list windows of the process. A non-null value also tells LbInitGlobals
// that loading is done.
HIMAGELIST himlGlyphs;    // image 0 plus, image 1 minus
int dxGlyph, dyGlyph;
HINSTANCE hinstResForTest;
bool fResSeam;

// Twice this value plus one is exactly the largest 32-bit int, which is the room row sums have.
const int cLbItemsMax = 0x3FFFFFFF;
// A level deeper than this is taken as this: no outline is drawn that deep, and a garbage
// answer must not make a row ask thousands of questions.
const int levelMax = 100;
// The walk that finds the next item at a level for an owner that does not answer stops here
// and takes the line as going on.
const int cLevelWalkMax = 100000;

LRESULT CALLBACK LbWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void FreeState(LbState* pls);

// Gives -1 for no item and the last item for one past the end. With a count of 0, item 0 becomes 0
// - 1 = -1, so an empty list ends up with no selection.
int ClampItem(int item, int count) { return item < -1 ? -1 : item >= count ? count - 1 : item; }

// A linear search, since pplSel is kept in the order of selection and is not sorted.
bool FSelected(const LbState* pls, int item)
{
    for (int i = 0; i < pls->pplSel->count; ++i)
        if (*(int32_t*)PInPl(pls->pplSel, i) == item)
            return true;
    return false;
}

// The current item is entry 0 of the selection, so code that edits pplSel also decides which item
// is current.
int CurItem(const LbState* pls) { return pls->pplSel->count ? *(int32_t*)PInPl(pls->pplSel, 0) : -1; }

void RedrawItem(LbState* pls, int item)
{
    int row = LbRowOfItem(pls, item);
    if (row >= 0)
        LbRedrawRows(pls->hwnd, row, 1);
}

// Makes item the whole selection, or empties it for -1. It neither scrolls nor sends the owner a
// notice itself. The caller passes an item already brought into range, as LB_SETCURSEL does with
// ClampItem.
void SetSelectionTo(LbState* pls, int item)
{
    Plex* ppl = pls->pplSel;
    // Rows whose state changes are redrawn; the focus rectangle moves with the current item.
    LbShowFocusRect(pls, false);
    int cOld = ppl->count;
    // The old items are copied out before the plex is emptied, because they are what has to be
    // redrawn afterwards. Up to 16 are redrawn one by one; with 17 or more the whole window is
    // invalidated instead.
    int32_t rgOld[16];
    int cKept = std::min(cOld, 16);
    for (int i = 0; i < cKept; ++i)
        rgOld[i] = *(int32_t*)PInPl(ppl, i);
    EmptyPl(ppl);
    if (item >= 0) {
        int32_t v = item;
        FAppendToPl(ppl, &v);
    }
    if (cOld > 16)
        ::InvalidateRect(pls->hwnd, nullptr, FALSE);
    else
        for (int i = 0; i < cKept; ++i)
            if (rgOld[i] != item)
                RedrawItem(pls, rgOld[i]);
    if (item >= 0)
        RedrawItem(pls, item);
    LbShowFocusRect(pls, ::GetFocus() == pls->hwnd);
}

// Starts over from the owner's count: the visible window becomes the whole list, and the dimmed
// state, the filter and the hot row go. Selected items that still exist stay selected in their old
// order. It needs a hold by the caller, because the owner may destroy the list while it answers.
void Reload(LbState* pls)
{
    // Row arithmetic (top row plus a page, a count plus one) stays inside 32 bits.
    int c = LbSend(pls, lbrCount, nullptr);
    if (pls->fDestroyed)
        return;
    pls->cItems = std::clamp(c, 0, cLbItemsMax);
    pls->firstItem = 0, pls->endItem = pls->cItems;
    pls->stateBits &= ~lbsDimmed;
    FreeHpl(pls->pplFilter);
    pls->pplFilter = nullptr;
    pls->fFilter = false;
    pls->cRows = pls->cItems;
    // Selected items past the new end go.
    Plex* ppl = pls->pplSel;
    // Runs from the back so that a deletion does not shift entries still to be checked. With 5
    // items left, a selection of 7, 2, 5 becomes 2, which is then the current item.
    for (int i = ppl->count - 1; i >= 0; --i)
        if (*(int32_t*)PInPl(ppl, i) >= pls->cItems)
            DeleteFromPl(ppl, i, 1);
    pls->hotRow = -1, pls->fHot = false;
    LbLayout(pls);
    ::InvalidateRect(pls->hwnd, nullptr, FALSE);
}

// Takes over a full set of options and ends in Reload, so even a small change made this way drops
// the visible window and any filter. The single-option setters such as LbSetCheckBoxes change one
// word in place to keep them.
void ApplyOptions(LbState* pls, const LbOptions* plo)
{
    pls->options = *plo;
    // Word 11 overrules word 9, so a caller who sets both reads back 0 for word 9 from
    // LbGetOptions.
    if (pls->options.w[11])
        pls->options.w[9] = 0;
    if (pls->options.w[3])
        LbComputeRowHeight(pls);
    // This can only turn the header on; a strip already shown stays when word 10 is 0. Hiding it
    // takes LbShowHeader with false.
    if (pls->options.w[10])
        LbShowHeader(pls->hwnd, true);
    if (pls->ptab)
        pls->ptab->SetThemed(pls->options.w[12] != 0);
    // The bar is made at most once and stays for the life of the window, even if word 23 is
    // cleared later.
    if (pls->options.w[23] && !pls->hwndHScroll)
        pls->hwndHScroll = ::CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | SBS_HORZ, 0, 0, 0, 0, pls->hwnd, nullptr,
                                             ::GetModuleHandleW(nullptr), nullptr);
    Reload(pls);
}

// Limits the list to items first up to but not including end, where an end of -1 means the item
// count. A real change moves the view to the top and clears the selection; a call that changes
// nothing leaves both alone.
void SetVisibleRange(LbState* pls, int first, int end)
{
    int count = pls->cItems;
    if (end == -1)
        end = count;
    first = std::clamp(first, 0, count);
    end = std::clamp(end, first, count);
    // An empty range shows the whole list dimmed instead of no rows. With 10 items, first 4 and
    // end 4 become 0 and 10 with lbsDimmed set, and so does first 12 with end -1, since both ends
    // are clamped to 10.
    bool fDim = first == end;
    if (fDim)
        first = 0, end = count;
    bool fChanged = first != pls->firstItem || end != pls->endItem || fDim != ((pls->stateBits & lbsDimmed) != 0)
                    || pls->fFilter;
    if (!fChanged)
        return;
    // Only the full range releases the filter's result list here.
    if (first == 0 && end == count) {
        FreeHpl(pls->pplFilter);
        pls->pplFilter = nullptr;
        pls->fFilter = false;
    }
    pls->firstItem = first, pls->endItem = end;
    pls->stateBits = fDim ? pls->stateBits | lbsDimmed : pls->stateBits & ~lbsDimmed;
    pls->cRows = end - first;
    pls->topRow = 0;
    EmptyPl(pls->pplSel);
    LbUpdateScrollBars(pls);
    ::InvalidateRect(pls->hwnd, nullptr, FALSE);
}

// Brings row to the top of the view, clamped so that the last page stays filled. The pixels still
// in view are moved and only the uncovered strip is repainted.
void ScrollToRow(LbState* pls, int row)
{
    RECT rcRows;
    LbGetRowsRect(pls, &rcRows);
    int whole = pls->dyRow > 0 ? (rcRows.bottom - rcRows.top) / pls->dyRow : 0;
    // Counts whole rows, not pageRows, so the last row can be brought fully into view. For 100
    // rows of 20 pixels in an area 190 high, 9 fit whole and the highest top row is 91. The max
    // with 1 keeps the last row reachable when not even one fits.
    int maxTop = std::max(0, pls->cRows - std::max(1, whole));
    row = std::clamp(row, 0, maxTop);
    if (row == pls->topRow)
        return;
    bool fFocus = (pls->stateBits & lbsFocusShown) != 0;
    // The focus rectangle has to be off the screen before the scroll, or its pixels would be
    // copied along with the rows. It comes back after UpdateWindow, and only if it was shown on
    // entry.
    LbShowFocusRect(pls, false);
    LbSetHotRow(pls, -1);
    // Positive when moving towards the start, where the picture moves down. Going from top row 5
    // to 3 gives 2, a shift of two row heights.
    int delta = pls->topRow - row;
    pls->topRow = row;
    // A jump of a page or more leaves no row in view that could be reused, so the rows area is
    // simply invalidated.
    if (std::abs(delta) < pls->pageRows && ::IsWindowVisible(pls->hwnd))
        ::ScrollWindowEx(pls->hwnd, 0, delta * pls->dyRow, &rcRows, &rcRows, nullptr, nullptr, SW_INVALIDATE);
    else
        ::InvalidateRect(pls->hwnd, &rcRows, FALSE);
    LbUpdateScrollBars(pls);
    ::UpdateWindow(pls->hwnd);
    LbShowFocusRect(pls, fFocus);
}

void OnVScroll(LbState* pls, int code)
{
    int row = pls->topRow;
    // pageRows counts a partly shown row, so a page is one less. With 10 counted from row 0, page
    // down makes row 9, the one that may have been cut, the new top row.
    int page = std::max(1, pls->pageRows - 1);
    switch (code) {
    case SB_LINEUP: --row; break;
    case SB_LINEDOWN: ++row; break;
    case SB_PAGEUP: row -= page; break;
    case SB_PAGEDOWN: row += page; break;
    case SB_TOP: row = 0; break;
    case SB_BOTTOM: row = pls->cRows; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The scroll message carries just 16 bits of position, so the 32-bit track position is
        // read from the bar itself. Lists longer than 65535 rows depend on this.
        SCROLLINFO si = {sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        ::GetScrollInfo(pls->hwndVScroll, SB_CTL, &si);
        row = si.nTrackPos;
        break;
    }
    default: return;
    }
    ScrollToRow(pls, row);
}

// Tabs and columns share one numbering. An index outside the columns gives -1, which the callers
// take as nothing to do.
int ColumnOfTab(LbState* pls, int index) { return index >= 0 && index < pls->cColumns ? index : -1; }

// The strip's tab over a column. It takes a fixed width of 0 as "fit the title": a column of no
// width gets the narrowest tab, so the tabs after it stay over their cells.
int DxHeaderTab(int width) { return std::max(1, width); }

// Common end of a resize from either the header notifications or the strip's events. The width is
// stored before the owner is told, so an owner that reads the column while answering sees the new
// value. Callers clamp the width beforehand.
void ColumnResized(LbState* pls, int icol, int width)
{
    LbColumn& col = pls->rgcol[icol];
    col.width = width;
    RECT rc;
    LbGetRowsRect(pls, &rc);
    ::InvalidateRect(pls->hwnd, &rc, FALSE);
    LbNotify n = {};
    n.w[0] = width;
    n.w[1] = n.w[8] = col.id;
    LbSend(pls, lbrColumnResized, &n);
    LbFitStretchColumn(pls->hwnd);
    LbUpdateScrollBars(pls);
}

// The button message goes in word 6 so the owner can tell left, right, middle and double clicks
// apart; word 8 names the column by its id, not its position.
void ColumnClicked(LbState* pls, int icol, UINT msgButton)
{
    LbNotify n = {};
    n.w[6] = msgButton;
    n.w[8] = pls->rgcol[icol].id;
    LbSend(pls, lbrColumnClick, &n);
}

// The header tab of a column: title from the owner, the column id as value.
void SetHeaderTab(LbState* pls, int icol, bool fInsert)
{
    // Without a strip the owner is not asked for titles. LbShowHeader fetches them all through
    // RebuildHeaderTabs when it creates one.
    if (!pls->ptab)
        return;
    char sz[256] = {};
    LbNotify n = {};
    n.item = -1;
    n.w[0] = (intptr_t)sz;
    n.w[1] = pls->rgcol[icol].id;
    int cch = LbSend(pls, lbrColumnTitle, &n);
    // The owner may have destroyed the list while giving the title. The record is still there
    // thanks to the caller's hold, but OnDestroy has set ptab to null.
    if (pls->fDestroyed || !pls->ptab)
        return;
    cch = std::clamp(cch, 0, 255);
    if (cch == 255)
        while (cch > 0 && ((unsigned char)sz[cch] & 0xC0) == 0x80)
            --cch;
    sz[cch] = 0;
    if (fInsert)
        pls->ptab->InsertTab(icol, sz, -1, pls->rgcol[icol].id);
    else
        pls->ptab->SetTab(icol, sz, -1, pls->rgcol[icol].id);
    pls->ptab->SetTabWidth(icol, DxHeaderTab(pls->rgcol[icol].width));
    // Bits 6 and 7 of the column flags hold the alignment: flags of 0x80 give 2.
    pls->ptab->SetTabAlign(icol, (pls->rgcol[icol].flags >> 6) & 3);
}

// Inserts the tabs in column order, which keeps a tab's index equal to its column's, as
// ColumnOfTab expects. If the owner destroys the list during a title request, the remaining rounds
// return at once because ptab is null.
void RebuildHeaderTabs(LbState* pls)
{
    if (!pls->ptab)
        return;
    pls->ptab->DeleteAllTabs();
    for (int i = 0; i < pls->cColumns; ++i)
        SetHeaderTab(pls, i, true);
}

// Widths are kept within what ten columns can add up to without overflowing.
const int dxColumnMax = 1000000;
void NormalizeColumn(LbColumn* pcol)
{
    // The minimum is settled first because it is the lower bound for the width. A minimum of 50
    // with a width of 20 gives a width of 50.
    pcol->minWidth = std::clamp(pcol->minWidth, 0, dxColumnMax);
    pcol->width = std::clamp(pcol->width, pcol->minWidth, dxColumnMax);
}

// The tracking line of a header divider dragged through header notifications.
int xTrackLine = -1;
// Draws with an exclusive-or pen, so a second call at the same x removes the line. Each line drawn
// therefore needs exactly one matching call; xTrackLine remembers where it stands, with -1 for
// none.
void DrawTrackLine(LbState* pls, int x)
{
    HDC hdc = ::GetDC(pls->hwnd);
    RECT rc;
    ::GetClientRect(pls->hwnd, &rc);
    HPEN hpen = ::CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
    HGDIOBJ hold = ::SelectObject(hdc, hpen);
    int rop = ::SetROP2(hdc, R2_XORPEN);
    ::MoveToEx(hdc, x, rc.top, nullptr);
    ::LineTo(hdc, x, rc.bottom);
    ::SetROP2(hdc, rop);
    ::SelectObject(hdc, hold);
    ::DeleteObject(hpen);
    ::ReleaseDC(pls->hwnd, hdc);
}

// Handles header notifications that arrive as WM_NOTIFY; the strip's own events come through
// LbTabEvents. The ANSI and wide codes share a case because the fields read here lie at the same
// place in both structures.
LRESULT OnHeaderNotify(LbState* pls, NMHDR* pnmh)
{
    NMHEADERW* pnm = (NMHEADERW*)pnmh;
    int icol = ColumnOfTab(pls, pnm->iItem);
    if (icol < 0)
        return 0;
    const LbColumn& col = pls->rgcol[icol];
    static const UINT rgmsgDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT rgmsgDbl[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
    // Buttons 0, 1 and 2 are left, right and middle and index the message tables; any other value
    // is taken as the left button.
    int button = pnm->iButton >= 0 && pnm->iButton < 3 ? pnm->iButton : 0;
    switch (pnmh->code) {
    case HDN_BEGINTRACKW:
    case HDN_BEGINTRACKA:
        // TRUE tells the header to refuse the drag.
        return (col.flags & lbcfResizable) ? FALSE : TRUE;
    case HDN_TRACKW:
    case HDN_TRACKA:
        if (xTrackLine >= 0)
            DrawTrackLine(pls, xTrackLine);
        if (pnm->pitem && (pnm->pitem->mask & HDI_WIDTH)) {
            RECT rcTab = {};
            if (pls->ptab)
                pls->ptab->GetTabRect(icol, &rcTab);
            xTrackLine = rcTab.left + pnm->pitem->cxy;
            DrawTrackLine(pls, xTrackLine);
        }
        return 0;
    case HDN_ENDTRACKW:
    case HDN_ENDTRACKA:
        // The line is removed and forgotten first, because ColumnResized invalidates the rows and
        // may run owner code, after which a second exclusive-or draw would no longer cancel the
        // first.
        if (xTrackLine >= 0)
            DrawTrackLine(pls, xTrackLine);
        xTrackLine = -1;
        if (pnm->pitem && (pnm->pitem->mask & HDI_WIDTH)) {
            // The stored width may be 0 while the tab gets at least 1 pixel, so the two are set
            // separately.
            int width = std::clamp(pnm->pitem->cxy, col.minWidth, dxColumnMax);
            if (pls->ptab)
                pls->ptab->SetTabWidth(icol, DxHeaderTab(width));
            ColumnResized(pls, icol, width);
        }
        return 0;
    case HDN_ITEMCLICKW:
    case HDN_ITEMCLICKA:
        if (col.flags & lbcfClickable)
            ColumnClicked(pls, icol, rgmsgDown[button]);
        return 0;
    case HDN_ITEMDBLCLICKW:
    case HDN_ITEMDBLCLICKA:
        if (col.flags & lbcfClickable)
            ColumnClicked(pls, icol, rgmsgDbl[button]);
        return 0;
    }
    return 0;
}

// Themed lists on a dark frame colour their scroll bars, unless the user's option says not.
HBRUSH hbrScrollBar;
int fColorScrollBar = -1;   // read once
// Returns 0 to leave the bar to the default colours. That happens for an unthemed list, when the
// option is off, or when the frame's lightness is 180 or more.
LRESULT CtlColorScrollBar(LbState* pls, HDC hdc)
{
    if (!pls->fThemed)
        return 0;
    // The option counts as on when the key or the value is missing. A change in the registry is
    // not noticed later, because the answer is kept for the process.
    if (fColorScrollBar < 0) {
        fColorScrollBar = 1;
        if (HKEY hkeyUser = HkeyRegUser()) {
            if (HKEY hkey = HkeyOpenKey(hkeyUser, "Options", false)) {
                fColorScrollBar = FRegGetBool(hkey, "ColorLbScrollBar", 1) != 0;
                ::RegCloseKey(hkey);
            }
        }
    }
    if (!fColorScrollBar || RgbLightness(GetFrameBackColor()) >= 180)
        return 0;
    return (LRESULT)CtlColorBrush(hdc, GetFrameTextColor(), RgbThemeContrast(), &hbrScrollBar);
}

// Lets Windows paint the standard frame first and then draws the edge over it. The window
// rectangle is moved to 0,0 because a window DC counts from the window's own corner.
void NcPaint(LbState* pls, HWND hwnd, WPARAM wParam)
{
    ::DefWindowProcW(hwnd, WM_NCPAINT, wParam, 0);
    if (!(::GetWindowLongW(hwnd, GWL_STYLE) & WS_BORDER))
        return;
    HDC hdc = ::GetWindowDC(hwnd);
    if (!hdc)
        return;
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    ::OffsetRect(&rc, -rc.left, -rc.top);
    COLORREF a, b;
    if (pls->fThemed) {
        a = RgbDarken(GetFrameBackColor(), 40);
        b = RgbLighten(GetFrameBackColor(), 40);
        if (FRgbVeryLight(b))
            b = RGB(0xE6, 0xE6, 0xE6);
    } else {
        a = ::GetSysColor(COLOR_BTNSHADOW);
        b = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    }
    DrawEdgeColors(hdc, &rc, true, a, b);
    ::ReleaseDC(hwnd, hdc);
}
} // namespace

// ---- Shared with the other sources of the control ----

void LbScrollToRow(LbState* pls, int row) { ScrollToRow(pls, row); }
void LbReloadRows(LbState* pls) { Reload(pls); }
void LbSetVisibleWindow(LbState* pls, int first, int end) { SetVisibleRange(pls, first, end); }
bool FLbItemSelected(const LbState* pls, int item) { return FSelected(pls, item); }
int LbCurItem(const LbState* pls) { return CurItem(pls); }

// The answer is at least 1, even with no row height yet or an area lower than one row, so paging
// by it still moves.
int CLbWholeRows(const LbState* pls)
{
    RECT rc;
    LbGetRowsRect(pls, &rc);
    return std::max(1, pls->dyRow > 0 ? (int)(rc.bottom - rc.top) / pls->dyRow : 1);
}

// ---- Module ----

bool LbInitGlobals()
{
    if (himlGlyphs)
        return true;
    HINSTANCE hinst = fResSeam ? hinstResForTest : ::GetModuleHandleW(nullptr);
    HBITMAP hbmpPlus = HbmpLoadScaled(hinst, "bmpOtlPlusList");
    HBITMAP hbmpMinus = HbmpLoadScaled(hinst, "bmpOtlMinusList");
    int cx = 0, cy = 0;
    bool fOk = hbmpPlus && hbmpMinus && FGetBitmapSize(hbmpPlus, &cx, &cy);
    if (fOk)
        himlGlyphs = ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, 2, 0);
    // ImageList_AddMasked returns the index of the added image, so comparing with 0 and 1 checks
    // both success and the fixed order plus, minus. Magenta pixels become the transparent ones.
    if (himlGlyphs && (ImageList_AddMasked(himlGlyphs, hbmpPlus, RGB(255, 0, 255)) != 0
                       || ImageList_AddMasked(himlGlyphs, hbmpMinus, RGB(255, 0, 255)) != 1)) {
        ImageList_Destroy(himlGlyphs);
        himlGlyphs = nullptr;
    }
    // The image list holds its own copies, so the loaded bitmaps are deleted whether or not it was
    // built.
    for (HBITMAP h : {hbmpPlus, hbmpMinus})
        if (h)
            ::DeleteObject(h);
    if (!himlGlyphs)
        return false;
    dxGlyph = cx, dyGlyph = cy;
    return true;
}

// Puts the globals back to their unloaded state, so a later LbInitGlobals loads afresh.
void LbFreeGlobals()
{
    LbDropTip();
    if (himlGlyphs)
        ImageList_Destroy(himlGlyphs);
    himlGlyphs = nullptr;
    dxGlyph = dyGlyph = 0;
    if (hbrScrollBar)
        ::DeleteObject(hbrScrollBar);
    hbrScrollBar = nullptr;
}

void SetLbResourceModuleForTest(HINSTANCE hinst)
{
    // The glyphs already loaded are dropped first; otherwise LbInitGlobals would see them and not
    // look at the new module. A null module goes back to the program's own resources.
    LbFreeGlobals();
    hinstResForTest = hinst;
    fResSeam = hinst != nullptr;
}

bool FLbGlyphsReady() { return himlGlyphs != nullptr; }
HIMAGELIST HimlLbGlyphs() { return himlGlyphs; }
int DxLbGlyph() { return dxGlyph; }

bool FLbRegisterClass()
{
    if (fClassRegistered)
        return true;
    WNDCLASSW wc = {};
    // Without CS_DBLCLKS Windows would send no double-click messages to the list.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = LbWndProc;
    // Room for the record pointer, which the window procedure and PlsOf read at offset 0.
    wc.cbWndExtra = sizeof(LbState*);
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = wszLbClass;
    fClassRegistered = ::RegisterClassW(&wc) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return fClassRegistered;
}

// The options travel in a block on this stack, which is enough because WM_CREATE is handled before
// CreateWindowExW returns. The owner is asked for its count during the call, so it gets requests
// before it has the returned handle and must use the hwnd in the notify record.
HWND HwndLbCreate(HWND hwndParent, const RECT* prc, const LbOptions* plo, bool fVisible)
{
    if (!FLbRegisterClass())
        return nullptr;
    LbCreateBlock cb = {};
    cb.cb = sizeof(LbOptions);
    if (plo)
        cb.options = *plo;
    else
        LbInitOptions(&cb.options);
    RECT rc = prc ? *prc : RECT{0, 0, 0, 0};
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_TABSTOP | (fVisible ? WS_VISIBLE : 0);
    return ::CreateWindowExW(0, wszLbClass, L"", style, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                             hwndParent, nullptr, ::GetModuleHandleW(nullptr), &cb);
}

// Turns a window handle into its record. The class's window procedure is compared before the extra
// bytes are read, so another class's data is not taken for an LbState. Null also comes back for a
// list that is being destroyed.
LbState* PlsOf(HWND hwnd)
{
    if (!hwnd || !fClassRegistered)
        return nullptr;
    if ((WNDPROC)::GetClassLongPtrW(hwnd, GCLP_WNDPROC) != LbWndProc)
        return nullptr;
    LbState* pls = (LbState*)::GetWindowLongPtrW(hwnd, 0);
    return pls && !pls->fDestroyed ? pls : nullptr;
}

// Accepts null, so callers can take the hold straight after PlsOf and test the record later.
LbHold::LbHold(LbState* p) : pls(p)
{
    if (pls)
        ++pls->cHolds;
}

LbHold::~LbHold()
{
    // The last hold to go frees a destroyed record. If an owner destroys the list while answering
    // a request, WM_DESTROY runs at count 2; its own hold drops that to 1 and frees nothing, and
    // the outer message's hold reaches 0 and frees the record.
    if (pls && --pls->cHolds == 0 && pls->fDestroyed)
        FreeState(pls);
}

// The one road for requests to the owner: the callback from the options if there is one, else
// msgLbRequest to the parent window. A destroyed list or one without an owner answers 0, so
// callers must be able to live with 0 as a reply.
int32_t LbSend(LbState* pls, int code, LbNotify* pn)
{
    if (pls->fDestroyed)
        return 0;
    LbNotify nLocal = {};
    // A request without data gets a local, zeroed record with item -1.
    if (!pn) {
        pn = &nLocal;
        pn->item = -1;
    }
    if (pls->id == -1)
        pls->id = ::GetDlgCtrlID(pls->hwnd);
    pn->code = code;
    pn->id = pls->id;
    pn->hwnd = pls->hwnd;
    if (pls->options.pfnNotify)
        return pls->options.pfnNotify(pn);
    if (!pls->hwndOwner)
        return 0;
    return (int32_t)::SendMessageW(pls->hwndOwner, msgLbRequest, (WPARAM)code, (LPARAM)pn);
}

// With a filter, the row indexes the result list; otherwise it counts from firstItem, so row 3
// with firstItem 5 is item 8. Rows past either end give -1, which hit testing uses to recognise
// the empty space below the last item.
int LbItemOfRow(const LbState* pls, int row)
{
    if (row < 0)
        return -1;
    if (pls->fFilter && pls->pplFilter)
        return row < pls->pplFilter->count ? *(int32_t*)PInPl(pls->pplFilter, row) : -1;
    int item = row + pls->firstItem;
    return item < pls->endItem && item < pls->cItems ? item : -1;
}

// The inverse of LbItemOfRow. With a filter it searches the results one by one, because they are
// in display order and not sorted by item.
int LbRowOfItem(const LbState* pls, int item)
{
    if (item < 0)
        return -1;
    if (pls->fFilter && pls->pplFilter) {
        for (int i = 0; i < pls->pplFilter->count; ++i)
            if (*(int32_t*)PInPl(pls->pplFilter, i) == item)
                return i;
        return -1;
    }
    return item >= pls->firstItem && item < pls->endItem ? item - pls->firstItem : -1;
}

// Owners answer a length; the text is cut at 255 bytes, never inside a character.
int CchLbItemText(LbState* pls, int item, int colId, char* sz)
{
    // Row colours and bold last for one text. They are reset before the request so that what the
    // owner sets with LbSetRowColors or LbSetRowBold while answering does not carry over to the
    // next one.
    pls->rgbRowText = pls->rgbRowBack = CLR_INVALID;
    pls->cRowBold = 0;
    // Zeroed: an owner that answers more than it wrote shows nothing of this stack.
    memset(sz, 0, 256);
    LbNotify n = {};
    n.item = item;
    n.w[0] = (intptr_t)sz;
    n.w[1] = colId;
    int cch = LbSend(pls, lbrText, &n);
    if (cch < 0)
        cch = 0;
    if (cch >= 255) {
        cch = 255;
        // The byte at the cut is tested: if it continues a UTF-8 character, the cut moves back to
        // that character's first byte. With 0xC3 at 254 and 0xA9 at 255 the length becomes 254 and
        // the whole character goes.
        while (cch > 0 && ((unsigned char)sz[cch] & 0xC0) == 0x80)
            --cch;
    }
    sz[cch] = 0;
    return cch;
}

int LbLevel(LbState* pls, int item)
{
    LbNotify n = {};
    n.item = item;
    return std::clamp(LbSend(pls, lbrLevel, &n), 0, levelMax);
}

// Finds the next item at the given level within the same branch. A later item from the owner is
// taken as it is and -1 means there is none; anything else, including the 0 of an owner that
// ignores the request, leads to the walk.
int LbNextAtLevel(LbState* pls, int item, int level)
{
    LbNotify n = {};
    n.item = item;
    n.w[0] = level;
    int next = LbSend(pls, lbrNextAtLevel, &n);
    if (next > item && next < pls->cItems)
        return next;
    if (next == -1)
        return -1;
    // No (or no usable) answer: walk the following items.
    int end = std::min(pls->endItem, pls->cItems);
    for (int i = item + 1, c = 0; i < end; ++i, ++c) {
        if (c >= cLevelWalkMax)
            return i;
        // Deeper items are passed over, and a shallower one ends the branch. With levels 1, 2, 2,
        // 1, the walk from item 0 at level 1 passes items 1 and 2 and returns 3.
        int l = LbLevel(pls, i);
        if (l == level)
            return i;
        if (l < level)
            return -1;
    }
    return -1;
}

// Answers 1 to 3 come from the owner. Otherwise the state is worked out from the rows shown: 1 if
// the next row is deeper, else 2. Without outline mode it is 2 and the owner is not asked.
int LbExpandStateOf(LbState* pls, int item)
{
    if (!pls->options.w[8])
        return 2;
    LbNotify n = {};
    n.item = item;
    int state = LbSend(pls, lbrExpandState, &n);
    if (state >= 1 && state <= 3)
        return state;
    int row = LbRowOfItem(pls, item);
    int next = LbItemOfRow(pls, row + 1);
    if (row < 0 || next < 0)
        return 2;
    return LbLevel(pls, next) > LbLevel(pls, item) ? 1 : 2;
}

// ---- The window procedure ----

namespace {
// Fills the record that WM_NCCREATE allocated. Returning -1 makes the creation fail.
LRESULT OnCreate(HWND hwnd, LbState* pls, const CREATESTRUCTW* pcs)
{
    pls->hwndOwner = ::GetParent(hwnd);
    pls->id = -1;
    pls->rgbText = ::GetSysColor(COLOR_WINDOWTEXT);
    pls->rgbBack = ::GetSysColor(COLOR_WINDOW);
    pls->rgbRowText = pls->rgbRowBack = CLR_INVALID;
    pls->hfont = (HFONT)::GetStockObject(ANSI_VAR_FONT);
    // A list starts with one column, so the first LbAddColumn makes a second one; LbSetColumn or
    // LbSetSingleColumn replaces the first.
    pls->cColumns = 1;
    pls->rgcol[0] = LbColumn{};
    pls->dxGlyphs = 0;
    pls->dropRow = -1, pls->dragItem = -1, pls->anchor = -1, pls->clickedColumn = -1, pls->hotRow = -1;
    LbOptions lo;
    const LbCreateBlock* pcb = (const LbCreateBlock*)pcs->lpCreateParams;
    // The size field is checked so that a block smaller than LbOptions is not read; the defaults
    // are used then.
    if (pcb && pcb->cb >= (int32_t)sizeof(LbOptions))
        lo = pcb->options;
    else
        LbInitOptions(&lo);
    LbMeasureFont(pls);
    pls->hwndVScroll = ::CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | SBS_VERT, 0, 0, 0, 0, hwnd, nullptr,
                                         ::GetModuleHandleW(nullptr), nullptr);
    if (!pls->hwndVScroll)
        return -1;
    ApplyOptions(pls, &lo);
    return 0;
}

// Reached from the last LbHold. The bold font is the list's own, while hfont and the image list
// belong to the caller and are left alone.
void FreeState(LbState* pls)
{
    FreeHpl(pls->pplSel);
    FreeHpl(pls->pplFilter);
    if (pls->hfontBold)
        ::DeleteObject(pls->hfontBold);
    delete pls->psink;
    delete pls;
}

// The record itself goes with the last hold (the window procedure holds it here).
void OnDestroy(HWND hwnd, LbState* pls)
{
    LbTipOnListGone(hwnd);
    pls->fDestroyed = true;
    // The strip's window outlives this message, as children are destroyed after their parent's
    // WM_DESTROY. Its sink is detached now because FreeState deletes the sink.
    if (pls->ptab)
        pls->ptab->SetEventSink(nullptr);
    pls->ptab = nullptr;   // a child: it goes with the window
    ::SetWindowLongPtrW(hwnd, 0, 0);
}

LRESULT CALLBACK LbWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null before WM_NCCREATE and again after OnDestroy has cleared it. Messages at those times
    // take the short path below, which does not touch the owner.
    LbState* pls = (LbState*)::GetWindowLongPtrW(hwnd, 0);
    if (msg == WM_NCCREATE) {
        if (!LbInitGlobals())
            return FALSE;
        pls = new (std::nothrow) LbState{};
        if (!pls)
            return FALSE;
        pls->hwnd = hwnd;
        pls->pplSel = HplNew(sizeof(int32_t), 10, false);
        // Allocated here, together with the selection, so that the rest of the code need not test
        // either for null. A failure frees both and refuses the window.
        pls->psink = new (std::nothrow) LbTabEvents(pls);
        if (!pls->pplSel || !pls->psink) {
            FreeHpl(pls->pplSel);
            delete pls->psink;
            delete pls;
            return FALSE;
        }
        ::SetWindowLongPtrW(hwnd, 0, (LONG_PTR)pls);
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    if (!pls || pls->fDestroyed) {
        if (msg == WM_GETFONT)
            return (LRESULT)::GetStockObject(ANSI_VAR_FONT);
        if (msg == LB_GETCURSEL || msg == LB_GETTOPINDEX)
            return -1;
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // Taken before any handler runs, so the record outlasts whatever the owner does during this
    // message.
    LbHold hold(pls);
    switch (msg) {
    case WM_CREATE:
        return OnCreate(hwnd, pls, (const CREATESTRUCTW*)lParam);
    case WM_DESTROY:
        OnDestroy(hwnd, pls);
        return 0;
    case WM_NCDESTROY:   // a creation that failed before WM_DESTROY
        OnDestroy(hwnd, pls);
        break;
    case WM_SIZE: {
        LbShowFocusRect(pls, false);
        LbLayout(pls);
        // When the first column stretches, the cells of all columns after it shift, so the whole
        // window needs painting and not just the part uncovered.
        if (pls->cColumns > 1 && (pls->rgcol[0].flags & lbcfStretch))
            ::InvalidateRect(hwnd, nullptr, FALSE);
        LbShowFocusRect(pls, ::GetFocus() == hwnd);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        LbShowFocusRect(pls, msg == WM_SETFOCUS);
        if (pls->id == -1)
            pls->id = ::GetDlgCtrlID(hwnd);
        // Codes 4 and 5 are those a standard list box sends for gaining and losing the focus. The
        // id may still be unfetched here, hence the test above.
        if (pls->hwndOwner)
            ::SendMessageW(pls->hwndOwner, WM_COMMAND, MAKEWPARAM(pls->id, msg == WM_SETFOCUS ? 4 : 5), (LPARAM)hwnd);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claims the erase as done; the background is left to LbPaintClient, which is told whether
        // an erase was asked for.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(hwnd, &ps);
        LbPaintClient(pls, hdc, &ps.rcPaint, ps.fErase != 0);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: {
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        LbPaintClient(pls, (HDC)wParam, &rc, true);
        return 0;
    }
    case WM_SHOWWINDOW:
        LbTipOnListGone(hwnd);
        break;
    case WM_NCHITTEST: {
        // In a see-through window the empty rows below the last item let the pointer through.
        LRESULT ht = ::DefWindowProcW(hwnd, msg, wParam, lParam);
        if (ht == HTCLIENT && !FDragging() && FInLayeredWindow(hwnd)) {
            POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
            ::ScreenToClient(hwnd, &pt);
            RECT rc;
            LbGetRowsRect(pls, &rc);
            if (::PtInRect(&rc, pt) && LbItemFromPoint(hwnd, pt.x, pt.y) < 0)
                return HTTRANSPARENT;
        }
        return ht;
    }
    case WM_SETFONT:
        pls->hfont = wParam ? (HFONT)wParam : (HFONT)::GetStockObject(ANSI_VAR_FONT);
        // The bold font was derived from the old font, so it is dropped and made again on next
        // use.
        if (pls->hfontBold)
            ::DeleteObject(pls->hfontBold);
        pls->hfontBold = nullptr;
        LbMeasureFont(pls);
        LbLayout(pls);
        if (LOWORD(lParam))
            ::InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return (LRESULT)pls->hfont;
    case WM_NOTIFY: {
        NMHDR* pnmh = (NMHDR*)lParam;
        if (pnmh && pls->ptab && pnmh->hwndFrom == pls->ptab->hwnd)
            return OnHeaderNotify(pls, pnmh);
        return 0;
    }
    case WM_NCPAINT:
        NcPaint(pls, hwnd, wParam);
        return 0;
    case WM_CTLCOLORSCROLLBAR:
        if (LRESULT lr = CtlColorScrollBar(pls, (HDC)wParam))
            return lr;
        break;
    case WM_GETDLGCODE:
        // Arrow keys and characters come to the list, while Tab and Enter stay with the dialog.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN: {
        LbDropTip();
        if (KeyCode kc = KeyCodeFromMessage(hwnd, WM_KEYDOWN, wParam, lParam))
            LbOnKey(pls, kc);
        return 0;
    }
    case msgCommandKey:
        LbDropTip();
        LbOnKey(pls, (KeyCode)wParam);
        return 0;
    case WM_CHAR:
        return 0;
    case WM_COMMAND:
        // The list's own context menu: command indexes, no control.
        if (lParam == 0 && HIWORD(wParam) == 0)
            LbRunCommand(pls, LOWORD(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        LbOnMouseButton(pls, msg, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        LbOnWheel(pls, GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_VSCROLL:
        if ((HWND)lParam == pls->hwndVScroll)
            OnVScroll(pls, LOWORD(wParam));
        return 0;
    case WM_HSCROLL:
        if ((HWND)lParam == pls->hwndHScroll && pls->hwndHScroll)
            LbOnHScroll(pls, LOWORD(wParam), (short)HIWORD(wParam));
        return 0;
    case WM_MOUSEMOVE: {
        int item = LbItemFromPoint(hwnd, (short)LOWORD(lParam), (short)HIWORD(lParam));
        // Only an unselected item can become hot. The owner gets word 0 as 1 and may set it to 0
        // to refuse the highlight.
        int row = item >= 0 && !FSelected(pls, item) ? LbRowOfItem(pls, item) : -1;
        if (row >= 0 && !FDragging()) {
            LbNotify n = {};
            n.item = item;
            n.w[0] = 1;
            LbSend(pls, lbrDropHighlight, &n);
            if (!n.w[0])
                row = -1;
        }
        LbSetHotRow(pls, row);
        if (row >= 0) {
            // Leave tracking ends after one WM_MOUSELEAVE, so it is asked for again on moves over
            // a hot row.
            TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, hwnd, 0};
            ::TrackMouseEvent(&tme);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        LbSetHotRow(pls, -1);
        return 0;
    case LB_GETCOUNT:
        return pls->cItems;
    case LB_RESETCONTENT:
        Reload(pls);
        return 0;
    case LB_SETCURSEL:
        // The cast brings back the -1 that was widened to WPARAM, so LB_SETCURSEL with -1 clears
        // the selection.
        SetSelectionTo(pls, ClampItem((int)(int32_t)wParam, pls->cItems));
        return 0;
    case LB_GETCURSEL:
        return CurItem(pls);
    case LB_GETTOPINDEX:
        // Answers an item, not a row: under a filter or a visible window the two differ. An empty
        // list gives -1.
        return LbItemOfRow(pls, pls->topRow);
    case LB_SETTOPINDEX: {
        int row = LbRowOfItem(pls, (int)(int32_t)wParam);
        if (row < 0)
            return LB_ERR;
        ScrollToRow(pls, row);
        return 0;
    }
    case msgLbSetVisibleRange:
        SetVisibleRange(pls, (int)(int32_t)wParam, (int)(int32_t)lParam);
        return 0;
    case msgLbSetOptions:
        if (lParam) {
            ApplyOptions(pls, (const LbOptions*)lParam);
            LbLayout(pls);
        }
        return 0;
    case 2035:
        return LbOnDragMessage(pls, wParam, lParam);
    // Hands out a copy sorted by item number, which the receiver frees. The list's own plex keeps
    // its order, because entry 0 there is the current item.
    case msgLbCopySelection: {
        Plex* ppl = HplCopy(pls->pplSel, cbPlexHeader);
        if (ppl && ppl->count > 1)
            std::sort((int32_t*)PInPl(ppl, 0), (int32_t*)PLimPl(ppl));
        return (LRESULT)ppl;
    }
    case msgLbReplaceSelection: {
        Plex* ppl = (Plex*)lParam;
        // A result of 0 means the plex was not taken and still belongs to the sender; 1 means the
        // list owns it now. LbSetSelection depends on this to free a refused one.
        if (!ppl || ppl->cbElement != (int32_t)sizeof(int32_t))
            return 0;
        LbShowFocusRect(pls, false);
        FreeHpl(pls->pplSel);
        pls->pplSel = ppl;
        // Items without a row are removed, from the back so that the indexes still to visit stay
        // valid.
        for (int i = ppl->count - 1; i >= 0; --i)
            if (LbRowOfItem(pls, *(int32_t*)PInPl(ppl, i)) < 0)
                DeleteFromPl(ppl, i, 1);
        ::InvalidateRect(hwnd, nullptr, FALSE);
        LbShowFocusRect(pls, ::GetFocus() == hwnd);
        return 1;
    }
    case WM_CONTEXTMENU:
        if (!pls->options.w[6])
            return pls->hwndOwner ? ::SendMessageW(pls->hwndOwner, msg, wParam, lParam) : 0;
        {
            int32_t rgcmd[4] = {CmdOfToolboxEntry(20 - 10), CmdOfToolboxEntry(12 - 10), CmdOfToolboxEntry(13 - 10), 0};
            // The menu appears only when all three commands exist; the fourth entry, 0, ends the
            // array.
            if (rgcmd[0] && rgcmd[1] && rgcmd[2])
                TrackCommandPopup(hwnd, rgcmd);
        }
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}
} // namespace

// ---- Header events ----

int LbTabEvents::OnSelect(CorTabControl*, int index, int)
{
    LbHold hold(pls_);
    int icol = ColumnOfTab(pls_, index);
    if (icol < 0 || !(pls_->rgcol[icol].flags & lbcfClickable))
        return 0;
    ColumnClicked(pls_, icol, WM_LBUTTONDOWN);   // the strip reports left presses only
    LbUpdateScrollBars(pls_);
    return 1;
}

// Sets the drag limits to the list's client area in screen coordinates. Returning 0 refuses the
// resize of a column without lbcfResizable.
int LbTabEvents::OnBeginResize(CorTabControl*, int index, RECT* prcLimits)
{
    int icol = ColumnOfTab(pls_, index);
    if (icol < 0 || !(pls_->rgcol[icol].flags & lbcfResizable))
        return 0;
    ::GetClientRect(pls_->hwnd, prcLimits);
    ::MapWindowPoints(pls_->hwnd, nullptr, (POINT*)prcLimits, 2);
    return 1;
}

int LbTabEvents::OnColumnWidth(CorTabControl*, int index, int* pwidth)
{
    LbHold hold(pls_);
    int icol = ColumnOfTab(pls_, index);
    if (icol < 0)
        return 0;
    // The strip dragged from its tab's width, which is wider than a column of no width.
    int widthFrom = pls_->rgcol[icol].width;
    // Takes off the pixel that a zero-width column's tab has extra: a tab dragged from 1 to 31
    // gives 31 - 1 = 30, while a column of 50 has nothing taken off. The clamped result is written
    // back so the strip's tab matches the column.
    int width = std::clamp(*pwidth - (DxHeaderTab(widthFrom) - widthFrom), pls_->rgcol[icol].minWidth, dxColumnMax);
    *pwidth = DxHeaderTab(width);
    ColumnResized(pls_, icol, width);
    return 1;
}

// ---- Calls on a list window ----

void LbInitOptions(LbOptions* plo)
{
    memset(plo, 0, sizeof *plo);
    for (int i : {0, 1, 2, 4, 11, 12, 21})
        plo->w[i] = 1;
}

void LbSetOptions(HWND hwnd, const LbOptions* plo) { ::SendMessageW(hwnd, msgLbSetOptions, 0, (LPARAM)plo); }

// For a window that is no list this gives the defaults, so the output is filled in either case.
void LbGetOptions(HWND hwnd, LbOptions* plo)
{
    if (LbState* pls = PlsOf(hwnd))
        *plo = pls->options;
    else
        LbInitOptions(plo);
}

int LbCurSel(HWND hwnd)
{
    if (!hwnd)
        return -1;
    return (int)::SendMessageW(hwnd, LB_GETCURSEL, 0, 0);
}

void LbSetCurSel(HWND hwnd, int item) { ::SendMessageW(hwnd, LB_SETCURSEL, (WPARAM)item, 0); }

int CLbItems(HWND hwnd)
{
    int c = hwnd ? (int)::SendMessageW(hwnd, LB_GETCOUNT, 0, 0) : 0;
    return c < 0 ? 0 : c;
}

void LbReload(HWND hwnd) { ::SendMessageW(hwnd, LB_RESETCONTENT, 0, 0); }

// The caller owns the plex and frees it. When the window gives none, an empty plex is made in its
// place.
Plex* HplexLbSelection(HWND hwnd)
{
    Plex* ppl = hwnd ? (Plex*)::SendMessageW(hwnd, msgLbCopySelection, 0, 0) : nullptr;
    return ppl ? ppl : HplNew(sizeof(int32_t), 0, false);
}

// Takes ownership of ppl whatever happens: the list keeps it, or it is freed here when the window
// is null or refuses it.
void LbSetSelection(HWND hwnd, Plex* ppl)
{
    if (!hwnd || !::SendMessageW(hwnd, msgLbReplaceSelection, 0, (LPARAM)ppl))
        FreeHpl(ppl);
}

void LbSetVisibleRange(HWND hwnd, int first, int end)
{
    ::SendMessageW(hwnd, msgLbSetVisibleRange, (WPARAM)first, (LPARAM)end);
}

void LbGetVisibleRange(HWND hwnd, int* pfirst, int* pend)
{
    LbState* pls = PlsOf(hwnd);
    *pfirst = pls ? pls->firstItem : 0;
    *pend = pls ? pls->endItem : 0;
}


// Changes the option in place and repaints without a reload, so the selection and scroll position
// stay. The glyph column can be off while the outline's indentation is on.
void LbSetOutline(HWND hwnd, bool fOutline, bool fGlyphs)
{
    if (LbState* pls = PlsOf(hwnd)) {
        pls->options.w[8] = fOutline;
        pls->dxGlyphs = fGlyphs ? dxGlyph : 0;
        ::InvalidateRect(hwnd, nullptr, FALSE);
    }
}

namespace {
// Sets one option word and repaints. There is no Reload as with LbSetOptions, so the owner is not
// asked for its count again.
void SetWord(HWND hwnd, int w, bool fOn)
{
    if (LbState* pls = PlsOf(hwnd)) {
        pls->options.w[w] = fOn;
        ::InvalidateRect(hwnd, nullptr, FALSE);
    }
}
} // namespace

void LbSetCheckBoxes(HWND hwnd, bool fOn) { SetWord(hwnd, 13, fOn); }
void LbSetTriState(HWND hwnd, bool fOn) { SetWord(hwnd, 15, fOn); }
void LbSetMultiSelect(HWND hwnd, bool fOn) { SetWord(hwnd, 7, fOn); }
void LbSetKeyTextMode(HWND hwnd, bool fOn) { SetWord(hwnd, 17, fOn); }

void LbSetColors(HWND hwnd, COLORREF rgbText, COLORREF rgbBack)
{
    if (LbState* pls = PlsOf(hwnd)) {
        pls->rgbText = rgbText, pls->rgbBack = rgbBack;
        ::InvalidateRect(hwnd, nullptr, FALSE);
    }
}

void LbGetColors(HWND hwnd, COLORREF* prgbText, COLORREF* prgbBack)
{
    LbState* pls = PlsOf(hwnd);
    *prgbText = pls ? pls->rgbText : ::GetSysColor(COLOR_WINDOWTEXT);
    *prgbBack = pls ? pls->rgbBack : ::GetSysColor(COLOR_WINDOW);
}

// The frame-changed flag makes Windows repaint the non-client area, where NcPaint chooses its edge
// colours by this flag; invalidating the client area alone would leave the old edge.
void LbSetThemed(HWND hwnd, bool fThemed)
{
    if (LbState* pls = PlsOf(hwnd)) {
        pls->fThemed = fThemed;
        if (pls->ptab)
            pls->ptab->SetThemed(fThemed);
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
}

void LbSetFont(HWND hwnd, HFONT hfont) { ::SendMessageW(hwnd, WM_SETFONT, (WPARAM)hfont, TRUE); }

HFONT HfontLb(HWND hwnd) { return (HFONT)::SendMessageW(hwnd, WM_GETFONT, 0, 0); }

int DyLbFontLine(HWND hwnd) { return DyFontLine(0, HfontLb(hwnd)); }

// Meant for an owner answering a text request: the next CchLbItemText resets these colours.
void LbSetRowColors(HWND hwnd, COLORREF rgbText, COLORREF rgbBack)
{
    if (LbState* pls = PlsOf(hwnd))
        pls->rgbRowText = rgbText, pls->rgbRowBack = rgbBack;
}

void LbSetRowBold(HWND hwnd, bool fBold)
{
    if (LbState* pls = PlsOf(hwnd))
        pls->cRowBold += fBold ? 1 : -1;
}

int DyLbRow(HWND hwnd)
{
    LbState* pls = PlsOf(hwnd);
    return pls ? pls->dyRow : 0;
}

HWND HwndLbScrollBar(HWND hwnd)
{
    LbState* pls = PlsOf(hwnd);
    return pls ? pls->hwndVScroll : nullptr;
}

int LbDropTargetRow(HWND hwnd)
{
    LbState* pls = PlsOf(hwnd);
    return pls ? pls->dropRow : -1;
}

// The image list stays the caller's and must live as long as the list uses it. The row height is
// worked out again before the layout, because icons can change it.
void LbSetImageList(HWND hwnd, HIMAGELIST himl)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    if (!pls)
        return;
    pls->himl = himl;
    pls->dxIcon = pls->dyIcon = 0;
    if (himl)
        ImageList_GetIconSize(himl, &pls->dxIcon, &pls->dyIcon);
    LbComputeRowHeight(pls);
    LbLayout(pls);
    ::InvalidateRect(hwnd, nullptr, FALSE);
}

// Takes client coordinates and counts from the top row. With top row 5, rows of 20 pixels and y 45
// below the area's top, 45 / 20 = 2 gives row 7. The header and scroll bars lie outside the rows
// area and give -1.
int LbItemFromPoint(HWND hwnd, int x, int y)
{
    LbState* pls = PlsOf(hwnd);
    if (!pls || pls->dyRow <= 0)
        return -1;
    RECT rc;
    LbGetRowsRect(pls, &rc);
    if (x < rc.left || x >= rc.right || y < rc.top || y >= rc.bottom)
        return -1;
    return LbItemOfRow(pls, pls->topRow + (y - rc.top) / pls->dyRow);
}

bool LbGetIconRect(HWND hwnd, int item, RECT* prc)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    *prc = RECT{};
    if (!pls)
        return false;
    int row = LbRowOfItem(pls, item);
    // A hidden item has row -1, which is below any top row, so it fails here along with rows
    // scrolled out of view.
    if (row < pls->topRow || row >= pls->topRow + pls->pageRows || !pls->himl)
        return false;
    RECT rcRows;
    LbGetRowsRect(pls, &rcRows);
    // The indentation grows with the level: at level 2, with glyphs 9 wide and a scaled gap of 4,
    // it is 2 * 13 = 26 pixels. The horizontal start, xIcon, comes from the last paint.
    int indent = pls->options.w[8] ? LbLevel(pls, item) * (pls->dxGlyphs + ScaleToDpi(4)) : 0;
    int y = rcRows.top + (row - pls->topRow) * pls->dyRow + (pls->dyRow - pls->dyIcon) / 2;
    int x = rcRows.left - pls->xScroll + pls->xIcon + indent;
    *prc = {x, y, x + pls->dxIcon, y + pls->dyIcon};
    return true;
}

int LbGetExpandState(HWND hwnd, int item)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    return pls ? LbExpandStateOf(pls, item) : 2;
}

void LbRedrawRows(HWND hwnd, int row, int count)
{
    LbState* pls = PlsOf(hwnd);
    if (!pls || count <= 0)
        return;
    // Cuts the range to the rows in view. With top row 10 and 5 rows in view, a request for 4 rows
    // from row 8 leaves rows 10 and 11.
    int first = std::max(row, pls->topRow), last = std::min(row + count, pls->topRow + pls->pageRows);
    if (first >= last)
        return;
    RECT rc;
    LbGetRowsRect(pls, &rc);
    int top = rc.top + (first - pls->topRow) * pls->dyRow;
    RECT rcRows = {rc.left, top, rc.right, std::min<LONG>(rc.bottom, top + (last - first) * pls->dyRow)};
    ::InvalidateRect(hwnd, &rcRows, FALSE);
}

// Works out a size for a pop-up from at most cRows rows, measured from row 0 and not from the
// scroll position. Measuring asks the owner for texts, hence the hold.
void LbCalcSize(HWND hwnd, int cRows, SIZE* psize)
{
    *psize = SIZE{0, 0};
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    if (!pls)
        return;
    int c = std::min(std::max(cRows, 0), pls->cRows);
    int dxWidest = 0;
    if (c > 0) {
        // No pop-up shows more rows than the screen holds: those are the ones measured.
        int cMeasured = pls->dyRow > 0 ? std::min(c, ::GetSystemMetrics(SM_CYVIRTUALSCREEN) / pls->dyRow + 1) : 0;
        HDC hdc = ::GetDC(hwnd);
        LbPaintRows(pls, hdc, 0, cMeasured, 0, 1, &dxWidest, nullptr, nullptr);
        ::ReleaseDC(hwnd, hdc);
    }
    psize->cx = dxWidest + screenInfo.dpiX / 2;
    // One row more than the count is allowed for. The product is taken in 64 bits and capped,
    // since a long list times its row height can pass the range of an int.
    psize->cy = (LONG)std::min<int64_t>(INT32_MAX, (int64_t)(c + 1) * pls->dyRow);
}

// Tells whether cmd is one of the toolbox commands that lists carry out. Zero and negative values
// do not match, even if an entry has no command.
bool FLbListCommand(int cmd)
{
    if (cmd <= 0)
        return false;
    for (int slot : {12, 13, 14, 20, 24, 25})
        if (CmdOfToolboxEntry(slot - 10) == cmd)
            return true;
    return false;
}

// ---- Columns ----

void LbColumnInit(LbColumn* pcol)
{
    *pcol = LbColumn{};
    // A quarter of an inch: 24 pixels at 96 dpi.
    pcol->minWidth = screenInfo.dpiX / 4;
}

bool LbAddColumn(HWND hwnd, const LbColumn* pcol)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    if (!pls || !pcol || pls->cColumns >= cLbColumnsMax)
        return false;
    LbColumn col = *pcol;
    NormalizeColumn(&col);
    // The count goes up before the title is asked for, so an owner that looks at the columns while
    // answering already finds the new one.
    pls->rgcol[pls->cColumns++] = col;
    SetHeaderTab(pls, pls->cColumns - 1, true);
    LbFitStretchColumn(hwnd);
    ::InvalidateRect(hwnd, nullptr, FALSE);
    return true;
}

bool LbSetColumn(HWND hwnd, int icol, const LbColumn* pcol)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    if (!pls || !pcol || icol < 0 || icol >= pls->cColumns)
        return false;
    LbColumn col = *pcol;
    NormalizeColumn(&col);
    pls->rgcol[icol] = col;
    SetHeaderTab(pls, icol, false);
    LbFitStretchColumn(hwnd);
    ::InvalidateRect(hwnd, nullptr, FALSE);
    return true;
}

// Replaces all columns with one that fills the rows area. The width given in pcol is not used; the
// minimum still holds in a narrow window.
void LbSetSingleColumn(HWND hwnd, const LbColumn* pcol)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    if (!pls || !pcol)
        return;
    LbColumn col = *pcol;
    col.flags |= lbcfStretch;
    NormalizeColumn(&col);
    RECT rc;
    LbGetRowsRect(pls, &rc);
    col.width = std::max<int>(col.minWidth, rc.right - rc.left);
    pls->rgcol[0] = col;
    pls->cColumns = 1;
    RebuildHeaderTabs(pls);
    ::InvalidateRect(hwnd, nullptr, FALSE);
}

int CLbColumns(HWND hwnd)
{
    LbState* pls = PlsOf(hwnd);
    return pls ? pls->cColumns : 0;
}

bool FLbGetColumn(HWND hwnd, int icol, LbColumn* pcol)
{
    LbState* pls = PlsOf(hwnd);
    if (!pls || icol < 0 || icol >= pls->cColumns)
        return false;
    *pcol = pls->rgcol[icol];
    return true;
}

// Gives the stretch column what the others leave. The first column is preferred, then the last; a
// stretch flag on one in between has no effect. Option word 16 turns this off, and the owner is
// not told of the new width.
void LbFitStretchColumn(HWND hwnd)
{
    LbState* pls = PlsOf(hwnd);
    if (!pls || pls->options.w[16] || pls->cColumns <= 0)
        return;
    int icol = (pls->rgcol[0].flags & lbcfStretch) ? 0
             : (pls->rgcol[pls->cColumns - 1].flags & lbcfStretch) ? pls->cColumns - 1 : -1;
    if (icol < 0)
        return;
    RECT rc;
    LbGetRowsRect(pls, &rc);
    LbColumn& col = pls->rgcol[icol];
    // A column with this flag keeps its width, for example one the user dragged, until the rows
    // area differs from the width at the last layout.
    if ((col.flags & lbcfRefitOnWidth) && rc.right - rc.left == pls->dxClientLast)
        return;
    int dxOthers = 0;
    for (int i = 0; i < pls->cColumns; ++i)
        if (i != icol)
            dxOthers += pls->rgcol[i].width;
    // With 500 pixels and other columns of 180 and 120 the column gets 200. If its minimum is 250
    // it gets 250, and the columns together are wider than the area.
    col.width = std::max(col.minWidth, (int)(rc.right - rc.left) - dxOthers);
    if (pls->ptab)
        pls->ptab->SetTabWidth(icol, DxHeaderTab(col.width));
}

void LbShowHeader(HWND hwnd, bool fOn)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    if (!pls)
        return;
    // The strip is created on first use and afterwards only hidden, so its tabs are kept up to
    // date by SetHeaderTab while it is out of sight.
    if (fOn && !pls->ptab) {
        pls->ptab = CorTabControl::Create(hwnd);
        if (!pls->ptab)
            return;
        pls->ptab->SetHeaderMode(true);
        pls->ptab->SetThemed(pls->options.w[12] != 0);
        pls->ptab->SetEventSink(pls->psink);
        RebuildHeaderTabs(pls);
    }
    pls->options.w[10] = fOn;
    // Tested again because RebuildHeaderTabs asks the owner for titles, and a list destroyed
    // meanwhile has no strip any more.
    if (pls->ptab)
        ::ShowWindow(pls->ptab->hwnd, fOn ? SW_SHOWNA : SW_HIDE);
    LbLayout(pls);
    ::InvalidateRect(hwnd, nullptr, FALSE);
}

// A strip that was shown once and then hidden still gives its handle, so a non-null result does
// not mean the header is visible.
HWND HwndLbHeader(HWND hwnd)
{
    LbState* pls = PlsOf(hwnd);
    return pls && pls->ptab ? pls->ptab->hwnd : nullptr;
}
