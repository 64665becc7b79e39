// lbpaint.cpp: the list control's row metrics, layout, row painter, focus rectangle, hot row,
// horizontal scrolling and the truncated-row tip.
#include "toolbox/lbstate.h"
#include "toolbox/color.h"
#include "toolbox/draw.h"
#include "toolbox/font.h"
#include "toolbox/screen.h"
#include "toolbox/theme.h"
#include "toolbox/tooltip.h"
#include "toolbox/winuni.h"
#include <algorithm>
#include <cstring>

namespace {
const UINT_PTR idTimerLbTip = 104;
// Used twice: as the period of the timer set on the tip window and as the age limit that
// FLbTipPreTranslate checks against TipNow, so a tip also ends on time when the clock is the test
// one.
const DWORD msLbTipLife = 10000;
const UINT_PTR idTimerTipOwn = 1;   // the tip window's own lifetime timer, replaced here

// The single tip there can be at a time. A non-null hwndTip is the sign that one is up; the other
// fields mean something only then. EndTip puts the whole record back to empty with row -1.
struct ListTip {
    HWND hwndList;
    HWND hwndTip;
    int row;
    HWND hwndFocus;
    DWORD tStart;
    RECT rcText;   // the row's text in the list's client coordinates: the tip's client area
    char szText[256];
} tip;
DWORD (*pfnTipClock)();

DWORD TipNow() { return pfnTipClock ? pfnTipClock() : ::GetTickCount(); }

int Gap() { return ScaleToDpi(4); }

// The bold font is made on first need and kept in the state. If it cannot be made the plain font
// is returned, and the next call tries again.
HFONT BoldFont(LbState* pls)
{
    if (!pls->hfontBold)
        pls->hfontBold = HfontBoldFrom(0, 0, pls->hfont);
    return pls->hfontBold ? pls->hfontBold : pls->hfont;
}

// Rounds down, where pageRows in LbLayout rounds up: a rows area 105 high with rows of 20 has 5
// whole rows but a page of 6, the last one cut.
int WholeRows(const LbState* pls, const RECT& rcRows)
{
    return pls->dyRow > 0 ? std::max<int>(0, (rcRows.bottom - rcRows.top) / pls->dyRow) : 0;
}

// Tests the bar's own style bit instead of IsWindowVisible, which would also say no while a parent
// is hidden and so make the layout wrong before the list is first shown.
bool FVScrollShown(const LbState* pls) { return pls->hwndVScroll && (::GetWindowLongW(pls->hwndVScroll, GWL_STYLE) & WS_VISIBLE); }

// Cell text pieces: the next tab-separated piece of pch..pchEnd.
const char* PchCellEnd(const char* pch, const char* pchEnd)
{
    const char* p = (const char*)memchr(pch, '\t', pchEnd - pch);
    return p ? p : pchEnd;
}

// Remembers the colours last given to the DC so that runs of like rows skip the GDI calls. It is
// right only while nobody else changes them; after handing the DC out, start again from a fresh
// Colors, whose CLR_INVALID values force the next Set through.
struct Colors {
    COLORREF text = CLR_INVALID, back = CLR_INVALID;
    void Set(HDC hdc, COLORREF t, COLORREF b)
    {
        if (t != text)
            ::SetTextColor(hdc, text = t);
        if (b != back)
            ::SetBkColor(hdc, back = b);
    }
};

// Draws one row's share of the tree lines, so that the shares of adjoining rows meet into
// continuous lines, then the expand glyph on top.
void DrawTree(LbState* pls, HDC hdc, int item, int row, int level, int xRow, int y)
{
    const COLORREF rgbLine = RGB(0x80, 0x80, 0x80);
    int step = pls->dxGlyphs + Gap();
    int ym = y + pls->dyRow / 2;
    auto mid = [&](int l) { return xRow + l * step + pls->dxGlyphs / 2; };
    DrawDottedLineH(hdc, mid(level), mid(level) + step, ym, rgbLine);
    // The vertical line begins at the middle of the list's first row and stops at the middle of
    // its last, so nothing sticks out above or below the tree.
    int yTop = row == 0 ? ym : y;
    int yBottom = row == pls->cRows - 1 ? ym : y + pls->dyRow;
    // Walks from the item's own level out to the root. A level with a further item to come gets a
    // line right through the row; the item's own level without one gets only the upper half, which
    // forms the corner; an outer level that has ended gets nothing.
    for (int l = level; l >= 0; --l) {
        if (LbNextAtLevel(pls, item, l) >= 0)
            DrawDottedLineV(hdc, mid(l), yTop, yBottom, rgbLine);
        else if (l == level)
            DrawDottedLineV(hdc, mid(l), yTop, ym, rgbLine);
    }
    int state = LbExpandStateOf(pls, item);
    // State 1 takes image 1 and state 2 takes image 0; with another state there is no glyph, just
    // the lines.
    int image = state == 1 ? 1 : state == 2 ? 0 : -1;
    if (image >= 0 && pls->dxGlyphs > 0 && HimlLbGlyphs()) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(HimlLbGlyphs(), &cx, &cy);
        ImageList_Draw(HimlLbGlyphs(), image, hdc, xRow + level * step, y + (pls->dyRow - cy) / 2, ILD_TRANSPARENT);
    }
}

// Align 1 is right, 2 is centred, anything else is left. In a cell from 100 to 200 with a pad of
// 6, text 40 wide starts at 154, 130 or 106. ETO_OPAQUE also fills the cell, so no separate erase
// is needed.
void DrawCellText(HDC hdc, const RECT& rcCell, const char* pch, int cb, int align, int dxPad, int yText)
{
    int x = rcCell.left + dxPad;
    if (align == 1 || align == 2) {
        int dx = DxTextExtent(hdc, pch, cb);
        x = align == 1 ? rcCell.right - dxPad - dx : rcCell.left + ((rcCell.right - rcCell.left) - dx) / 2;
    }
    ExtTextOutUtf8(hdc, x, yText, ETO_OPAQUE | ETO_CLIPPED, &rcCell, pch, cb, nullptr);
}

void PaintListTip(HWND hwnd, HDC hdc, const char*, LONG_PTR)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    // Looked up afresh at each paint, since the list can go away while its tip is still up; then
    // only the background is filled.
    LbState* pls = PlsOf(tip.hwndList);
    FillRectColor(hdc, &rc, pls ? pls->rgbBack : ::GetSysColor(COLOR_WINDOW));
    if (!pls)
        return;
    // The row painter draws the row as in the list, shifted so its text lands on the tip.
    LbHold hold(pls);
    RECT rcText = tip.rcText;
    // Moving the origin by the text's top left makes list coordinates usable as they are: text at
    // (120, 40) in the list lands at (0, 0) in the tip, and what lies left of it falls outside the
    // window.
    POINT ptOrg;
    ::SetViewportOrgEx(hdc, -rcText.left, -rcText.top, &ptOrg);
    LbPaintRows(pls, hdc, tip.row, 1, 0, 2, nullptr, nullptr, &rcText);
    ::SetViewportOrgEx(hdc, ptOrg.x, ptOrg.y, nullptr);
}

// The focus goes back to where it was, unless the user has since moved it to another window.
void EndTip(bool fRestoreFocus)
{
    // The handles are copied and the record cleared before any window call, because destroying the
    // tip and setting the focus send messages that can come back into this code; they then find no
    // tip and do not end it twice.
    HWND hwndTip = tip.hwndTip, hwndFocus = tip.hwndFocus;
    tip = ListTip{};
    tip.row = -1;
    HWND hwndNow = ::GetFocus();
    // Read before the tip is destroyed, as that can itself move the focus. The focus counts as
    // ours if nobody has it, the tip has it, or it is under the same top-level window as the one
    // remembered.
    bool fOurs = !hwndNow || hwndNow == hwndTip
                 || (hwndFocus && ::GetAncestor(hwndNow, GA_ROOT) == ::GetAncestor(hwndFocus, GA_ROOT));
    if (hwndTip && ::IsWindow(hwndTip))
        ::DestroyWindow(hwndTip);
    if (fRestoreFocus && fOurs && hwndFocus && ::IsWindow(hwndFocus) && ::GetFocus() != hwndFocus)
        ::SetFocus(hwndFocus);
}
} // namespace

void SetLbTipClockForTest(DWORD (*pfnTick)()) { pfnTipClock = pfnTick; }

// ---- Metrics and layout ----

// Horizontal positions from the row's left edge, kept for hit tests.
void LbComputePositions(LbState* pls)
{
    const LbOptions& o = pls->options;
    const int gap = Gap();
    int x = o.w[8] ? pls->dxGlyphs + gap : ScaleToDpi(2);
    pls->xGlyph = 0;
    pls->dxCheck = o.w[13] ? pls->dyRow * (FThemeActive() ? 90 : 75) / 100 : 0;
    pls->xCheck = x;
    if (o.w[13])
        x += pls->dxCheck + gap;
    pls->xIcon = x;
    if (pls->himl)
        x += pls->dxIcon + gap;
    pls->xText = x;
}

// Must run again whenever hfont changes: text height, cell padding (half of dx2N) and row height
// all come from it. The font is selected out again before the DC is let go, and only a DC obtained
// here is released.
void LbMeasureFont(LbState* pls)
{
    HDC hdc = screenInfo.hdcScratch ? screenInfo.hdcScratch : ::GetDC(nullptr);
    HGDIOBJ hold = ::SelectObject(hdc, pls->hfont);
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(hdc, &tm);
    SIZE size = {};
    ::GetTextExtentPoint32W(hdc, L"N", 1, &size);
    ::SelectObject(hdc, hold);
    if (hdc != screenInfo.hdcScratch)
        ::ReleaseDC(nullptr, hdc);
    pls->dyText = tm.tmHeight;
    pls->dx2N = 2 * size.cx;
    LbComputeRowHeight(pls);
}

// The text height, or the owner's answer held to 0..1000, is raised to fit the icon and to a small
// minimum, then rounded up to even: text 15 with an icon of 16 and a margin of 2 gives 18, text 19
// gives 20. An even height makes the half-row in DrawTree exact.
void LbComputeRowHeight(LbState* pls)
{
    int dy = pls->dyText;
    if (pls->options.w[3])
        dy = std::clamp(LbSend(pls, lbrRowHeight, nullptr), 0, 1000);
    if (pls->himl && pls->dyIcon > 0)
        dy = std::max(dy, pls->dyIcon + ScaleToDpi(2));
    dy = std::max(dy, ScaleToDpi(4));
    if (dy & 1)
        ++dy;
    pls->dyRow = dy;
}

// The client area less header and scroll bars. It relies on dyHeader and the vertical bar's
// visibility, so LbLayout settles both before calling it. The min and max keep the rectangle from
// turning inside out in a tiny window; it becomes empty instead.
void LbGetRowsRect(const LbState* pls, RECT* prc)
{
    ::GetClientRect(pls->hwnd, prc);
    prc->top = std::min(prc->bottom, prc->top + pls->dyHeader);
    if (FVScrollShown(pls))
        prc->right = std::max(prc->left, prc->right - ::GetSystemMetrics(SM_CXVSCROLL));
    if (pls->hwndHScroll)
        prc->bottom = std::max(prc->top, prc->bottom - ::GetSystemMetrics(SM_CYHSCROLL));
}

void LbLayout(LbState* pls)
{
    if (pls->fDestroyed)
        return;
    HWND hwnd = pls->hwnd;
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    // Cleared first so that a list whose header is switched off gets its rows back at the top.
    pls->dyHeader = 0;
    if (pls->ptab && pls->options.w[10]) {
        SIZE size = {};
        pls->ptab->CalcSize(&size);
        // The header is moved left by the scroll distance and made wider by the same amount, so
        // its columns follow the rows while its right end stays at the client edge.
        pls->dyHeader = size.cy;
        ::SetWindowPos(pls->ptab->hwnd, nullptr, -pls->xScroll, 0, rc.right + pls->xScroll, size.cy,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    int dyBar = pls->hwndHScroll ? ::GetSystemMetrics(SM_CYHSCROLL) : 0;
    int dyRows = std::max(0, (int)rc.bottom - pls->dyHeader - dyBar);
    // Rounded up so that a partly visible last row is painted too: 205 pixels with rows of 20 make
    // a page of 11, with 10 whole rows.
    pls->pageRows = pls->dyRow > 0 ? (dyRows + pls->dyRow - 1) / pls->dyRow : 0;
    int whole = pls->dyRow > 0 ? dyRows / pls->dyRow : 0;
    // Cuts the window to whole rows, taking off 5 pixels in the case of 205 and 20. The next pass
    // finds no remainder and goes on, which ends the recursion; with whole at 0 nothing is cut, or
    // the rows would vanish.
    if (pls->options.w[14] && pls->dyRow > 0 && dyRows != whole * pls->dyRow && whole > 0) {
        RECT rcWin;
        ::GetWindowRect(hwnd, &rcWin);
        int dyNew = (rcWin.bottom - rcWin.top) - (dyRows - whole * pls->dyRow);
        ::SetWindowPos(hwnd, nullptr, 0, 0, rcWin.right - rcWin.left, dyNew, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;   // the resize lays out again
    }
    int dxV = ::GetSystemMetrics(SM_CXVSCROLL);
    // Decided by whole rows, so a list whose last row is merely cut off still gets its bar.
    bool fVShown = pls->options.w[23] || pls->cRows > whole;
    if (pls->hwndVScroll) {
        ::SetWindowPos(pls->hwndVScroll, nullptr, rc.right - dxV, pls->dyHeader, dxV, dyRows, SWP_NOZORDER | SWP_NOACTIVATE);
        if (fVShown != FVScrollShown(pls))
            ::ShowWindow(pls->hwndVScroll, fVShown ? SW_SHOWNA : SW_HIDE);
    }
    if (pls->hwndHScroll) {
        ::SetWindowPos(pls->hwndHScroll, nullptr, 0, rc.bottom - dyBar, rc.right - (fVShown ? dxV : 0), dyBar,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    // The extra 1 allows for the cut row in pageRows. With 20 rows, 5 whole and a page of 6, top
    // row 15 shows the last five in full and is kept; 16 is past the end and goes back to 14.
    if (pls->topRow > pls->cRows - pls->pageRows + 1) {
        pls->topRow = std::max(0, pls->cRows - pls->pageRows);
        ::InvalidateRect(hwnd, nullptr, FALSE);
    }
    // Comes after the vertical bar has been shown or hidden, since the width left for columns and
    // the scroll ranges depend on it.
    LbFitStretchColumn(hwnd);
    LbUpdateScrollBars(pls);
    RECT rcRows;
    LbGetRowsRect(pls, &rcRows);
    pls->dxClientLast = rcRows.right - rcRows.left;
    LbNotify n = {};
    n.item = -1;
    n.w[0] = rcRows.left, n.w[1] = rcRows.top, n.w[2] = rcRows.right, n.w[3] = rcRows.bottom;
    // An owner that reloads or resizes the list while answering is not told again from inside
    // its answer, which would never end.
    if (!pls->fInLayoutNotice) {
        pls->fInLayoutNotice = true;
        LbSend(pls, lbrLayout, &n);
        pls->fInLayoutNotice = false;
    }
}

void LbUpdateScrollBars(LbState* pls)
{
    if (pls->fDestroyed)
        return;
    RECT rcRows;
    LbGetRowsRect(pls, &rcRows);
    if (pls->hwndVScroll) {
        int whole = std::max(1, WholeRows(pls, rcRows));
        SCROLLINFO si = {};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | (pls->options.w[23] ? (UINT)SIF_DISABLENOSCROLL : 0u);
        si.nMin = 0;
        // The range is inclusive, so 20 rows give 0..19, and with a page of 5 Windows lets the
        // thumb reach 15, the last top row that shows a full page.
        si.nMax = std::max(0, pls->cRows - 1);
        si.nPage = (UINT)whole;
        si.nPos = pls->topRow;
        ::SetScrollInfo(pls->hwndVScroll, SB_CTL, &si, TRUE);
        if (pls->options.w[23])
            ::EnableWindow(pls->hwndVScroll, pls->cRows > whole);
    }
    if (pls->hwndHScroll) {
        // The painter measures the rows on the page without drawing, so the horizontal range
        // follows what is in view and changes as the list scrolls up or down.
        int dxWidest = 0;
        if (pls->pageRows > 0 && pls->cRows > 0 && ::IsWindowVisible(pls->hwnd)) {
            HDC hdc = ::GetDC(pls->hwnd);
            LbPaintRows(pls, hdc, pls->topRow, pls->pageRows, 0, 1, &dxWidest, nullptr, nullptr);
            ::ReleaseDC(pls->hwnd, hdc);
        }
        // A text's measured right edge has already been moved left by xScroll, so it is added
        // back: text ending at 300 measures 250 when scrolled by 50.
        int extent = dxWidest + pls->xScroll;
        SCROLLINFO si = {};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        si.nMin = 0;
        si.nMax = std::max(0, extent);
        si.nPage = (UINT)std::max<LONG>(0, rcRows.right - rcRows.left);
        si.nPos = pls->xScroll;
        ::SetScrollInfo(pls->hwndHScroll, SB_CTL, &si, TRUE);
    }
}

// ---- Painting ----

void LbPaintRows(LbState* pls, HDC hdc, int first, int count, int mode, int purpose, int* pdxWidest, bool* pfCut,
                 RECT* prcText)
{
    const bool fDraw = purpose != 1;
    // Tip mode: one row, drawn at the text rectangle given in *prcText and as wide as its text.
    const bool fTip = purpose == 2 && prcText;
    RECT rcRows;
    LbGetRowsRect(pls, &rcRows);
    // Taken once, so an owner that scrolls the list while answering cannot shift the remaining
    // rows of this run.
    const int top = pls->topRow, dyRow = pls->dyRow, pageEnd = pls->topRow + pls->pageRows;
    if (dyRow <= 0)
        return;
    const LbOptions& o = pls->options;
    const COLORREF rgbBanded = RgbScale(pls->rgbBack, 93);
    const COLORREF rgbHi = ::GetSysColor(COLOR_HIGHLIGHT), rgbHiText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    const bool fDimmed = (pls->stateBits & lbsDimmed) != 0;
    const bool fBanding = o.w[22] || pls->cColumns > 1;
    const int gap = Gap();
    LbComputePositions(pls);
    const int xRow = rcRows.left - pls->xScroll;
    const int dxPad = pls->dx2N / 2;
    Colors colors;
    colors.Set(hdc, pls->rgbText, pls->rgbBack);
    LbSend(pls, lbrPaintBegin, nullptr);
    HGDIOBJ hfontOld = ::SelectObject(hdc, pls->hfont);
    HFONT hfontCur = pls->hfont;
    // Drawing keeps to the page; measuring takes the rows asked for (the first rows of a pop-up
    // not sized yet, or of a list scrolled elsewhere).
    const bool fPageOnly = purpose == 0;
    // With first 3, count 10, top row 5 and a page of 6, drawing covers rows 5 to 10.
    const int rowFirst = fPageOnly ? std::max(first, top) : first;
    const int rowEnd = fPageOnly ? std::min(first + count, pageEnd) : first + count;
    // The owner may destroy the list while answering: the rest of the run is left.
    for (int row = rowFirst; row < rowEnd && !pls->fDestroyed; ++row) {
        const int y = fTip ? prcText->top : rcRows.top + (row - top) * dyRow;
        RECT rcRow = {rcRows.left, y, fTip ? std::max(rcRows.right, prcText->right) : rcRows.right, y + dyRow};
        int item = LbItemOfRow(pls, row);
        bool fSel = item >= 0 && (mode == 1 ? o.w[0] != 0 : mode == 2 ? false : o.w[0] && FLbItemSelected(pls, item));
        const bool fOdd = (row & 1) != 0;
        // Striping goes by the row's number in the list, not its place on the page, so a row keeps
        // its shade when scrolled.
        COLORREF backPlain = fBanding && fOdd && item >= 0 ? rgbBanded : pls->rgbBack;
        COLORREF back = fSel ? rgbHi : backPlain;
        // Dimmed wins over selected: a selected row in a dimmed list has the highlight behind grey
        // text.
        COLORREF text = fDimmed ? ::GetSysColor(COLOR_GRAYTEXT) : fSel ? rgbHiText : pls->rgbText;
        // Rows past the last item are painted as plain background, which is what clears the space
        // under a short list.
        if (item < 0) {
            if (fDraw)
                FillRectColor(hdc, &rcRow, pls->rgbBack);
            continue;
        }
        // Owner-drawn rows. The request carries the rectangle in w[0..3], the DC in w[4], selected
        // and dimmed as bits 1 and 2 in w[5], and the column id in w[6]. For measuring, w[7] is 1
        // and the answer comes back as the cut flag in w[8] and the text rectangle in w[9..12].
        if (o.w[3]) {
            LbNotify n = {};
            n.item = item;
            n.w[4] = (intptr_t)hdc;
            n.w[5] = (fSel ? 1 : 0) | (fDimmed ? 2 : 0);
            if (!fDraw) {
                n.w[0] = rcRow.left, n.w[1] = rcRow.top, n.w[2] = rcRow.right, n.w[3] = rcRow.bottom;
                n.w[7] = 1;
                LbSend(pls, lbrMeasureCell, &n);
                RECT rcT = {(LONG)n.w[9], (LONG)n.w[10], (LONG)n.w[11], (LONG)n.w[12]};
                if (pdxWidest)
                    *pdxWidest = std::max<int>(*pdxWidest, rcT.right - rcRow.left);
                if (pfCut)
                    *pfCut = n.w[8] != 0;
                if (prcText)
                    *prcText = rcT;
                continue;
            }
            int xCol = xRow;
            for (int c = 0; c < pls->cColumns; ++c) {
                // A single column runs to the row's edge whatever its set width. In a tip the
                // first column is stretched to the measured text, or the owner would cut it again.
                int right = pls->cColumns == 1 ? rcRow.right : xCol + pls->rgcol[c].width;
                if (fTip && c == 0)
                    right = std::max<int>(right, prcText->right);
                n.w[0] = xCol, n.w[1] = rcRow.top, n.w[2] = right, n.w[3] = rcRow.bottom;
                n.w[6] = pls->rgcol[c].id;
                LbSend(pls, lbrDrawCell, &n);
                xCol = right;
            }
            // The owner has had the DC and may have set other colours, so the remembered ones no
            // longer count.
            colors = Colors{};
            continue;
        }
        char sz[256];
        int cch = CchLbItemText(pls, item, pls->rgcol[0].id, sz);
        // CLR_INVALID stands for no colour of the row's own. An own background is shaded for odd
        // rows like the list's, and selection blends the highlight into it instead of covering it,
        // so the row's colour still shows.
        if (pls->rgbRowBack != CLR_INVALID && pls->rgbRowBack != pls->rgbBack) {
            COLORREF own = fBanding && fOdd ? RgbScale(pls->rgbRowBack, 95) : pls->rgbRowBack;
            backPlain = own;
            back = fSel ? RgbMix(own, rgbHi) : own;
        }
        // The row's own text colour also replaces the highlight text colour on a selected row;
        // only dimming overrides it.
        if (pls->rgbRowText != CLR_INVALID && !fDimmed)
            text = pls->rgbRowText;
        // Selected before any measuring below, since bold text is wider and would otherwise be
        // wrongly taken to fit.
        HFONT hfontRow = pls->cRowBold > 0 ? BoldFont(pls) : pls->hfont;
        if (hfontRow != hfontCur)
            ::SelectObject(hdc, hfontCur = hfontRow);
        const char* pchEnd = sz + cch;
        const char* pchCell0End = pchEnd;
        // When set, the one text holds the cells of all columns, parted by tabs. Otherwise the
        // columns after the first each ask for their own text by column id.
        bool fSplit = pls->cColumns > 1 && o.w[11] && !o.w[9];
        if (fSplit)
            pchCell0End = PchCellEnd(sz, pchEnd);
        int level = o.w[8] ? LbLevel(pls, item) : 0;
        int indent = o.w[8] ? level * (pls->dxGlyphs + gap) : 0;
        int xText = xRow + pls->xText + indent;
        int yText = y + (dyRow - pls->dyText) / 2;
        int col0Right = pls->cColumns == 1 ? rcRow.right : xRow + pls->rgcol[0].width;
        if (fTip) {
            int right = xText + DxTextExtent(hdc, sz, (int)(pchCell0End - sz));
            rcRow.right = std::max<int>(rcRow.right, right);
            col0Right = std::max(col0Right, right);
        }
        if (!fDraw) {
            int dx = DxTextExtent(hdc, sz, (int)(pchCell0End - sz));
            if (pdxWidest)
                *pdxWidest = std::max<int>(*pdxWidest, xText + dx - rcRow.left);
            // Cut if the text ends beyond the nearer of column and row edge: text from 40 that is
            // 200 wide ends at 240 and is cut by a column ending at 180.
            if (pfCut)
                *pfCut = xText + dx > std::min<int>(col0Right, rcRow.right);
            if (prcText)
                *prcText = {xText, y, xText + dx, y + dyRow};
            continue;
        }
        // The strip with check box, tree and icon keeps the plain background, so the highlight
        // starts at the text. It is filled before they are drawn, as they do not erase behind
        // themselves.
        RECT rcLeft = {rcRow.left, y, std::min<int>(xText, rcRow.right), y + dyRow};
        if (rcLeft.right > rcLeft.left)
            FillRectColor(hdc, &rcLeft, backPlain);
        if (o.w[13]) {
            LbNotify n = {};
            n.item = item;
            int state = std::clamp(LbSend(pls, lbrGetCheck, &n), 0, 2);
            DrawCheckBox(hdc, xRow + pls->xCheck + indent, y + (dyRow - pls->dxCheck) / 2, pls->dxCheck, state);
        }
        if (o.w[8])
            DrawTree(pls, hdc, item, row, level, xRow, y);
        if (pls->himl) {
            LbNotify n = {};
            n.item = item;
            int image = LbSend(pls, lbrIcon, &n);
            if (image >= 0 && image < ImageList_GetImageCount(pls->himl))
                ImageList_Draw(pls->himl, image, hdc, xRow + pls->xIcon + indent, y + (dyRow - pls->dyIcon) / 2,
                               ILD_TRANSPARENT);
        }
        colors.Set(hdc, text, back);
        // The background is filled first and the text drawn transparent over it, then OPAQUE is
        // restored for the rows that follow. Tab stops count from xText, so they move along with
        // indent and scrolling.
        if (o.w[9]) {
            RECT rcText = {xText, y, rcRow.right, y + dyRow};
            FillRectColor(hdc, &rcText, back);
            ::SetBkMode(hdc, TRANSPARENT);
            TabbedTextOutUtf8(hdc, xText, yText, sz, cch, 0, nullptr, xText);
            ::SetBkMode(hdc, OPAQUE);
        } else if (pls->cColumns == 1) {
            RECT rcText = {xText, y, rcRow.right, y + dyRow};
            if (rcText.right > rcText.left)
                ExtTextOutUtf8(hdc, xText, yText, ETO_OPAQUE | ETO_CLIPPED, &rcText, sz, cch, nullptr);
        } else {
            RECT rcCell = {xText, y, std::max(xText, col0Right), y + dyRow};
            ExtTextOutUtf8(hdc, xText, yText, ETO_OPAQUE | ETO_CLIPPED, &rcCell, sz, (int)(pchCell0End - sz), nullptr);
            // Filling from the first column's edge to the row's end covers the space right of the
            // last column, which no cell paints.
            RECT rcRest = {std::max<LONG>(rcRow.left, col0Right), y, rcRow.right, y + dyRow};
            if (rcRest.right > rcRest.left)
                FillRectColor(hdc, &rcRest, back);
            // Steps over the tab. Once the text runs out pch stays at the end and the remaining
            // cells come out empty: "a", tab, "b" in three columns gives "a", "b" and nothing.
            const char* pch = pchCell0End < pchEnd ? pchCell0End + 1 : pchEnd;
            int xCol = col0Right;
            for (int c = 1; c < pls->cColumns && xCol < rcRow.right; ++c) {
                const LbColumn& col = pls->rgcol[c];
                RECT rcC = {xCol, y, std::min<LONG>(rcRow.right, xCol + col.width), y + dyRow};
                xCol += col.width;
                if (fSplit) {
                    const char* pchCellEnd = PchCellEnd(pch, pchEnd);
                    // Bits 4 and 5 of the flags hold the alignment: 0x10 gives 1, right, and 0x20
                    // gives 2, centred.
                    DrawCellText(hdc, rcC, pch, (int)(pchCellEnd - pch), (col.flags >> 4) & 3, dxPad, yText);
                    pch = pchCellEnd < pchEnd ? pchCellEnd + 1 : pchEnd;
                } else {
                    char szCell[256];
                    int cchCell = CchLbItemText(pls, item, col.id, szCell);
                    DrawCellText(hdc, rcC, szCell, cchCell, (col.flags >> 4) & 3, dxPad, yText);
                }
            }
        }
        // Done last so the tint lies over text and icons alike.
        if (row == pls->hotRow && pls->fHot && !fSel && !fTip)
            TintRect(hdc, &rcRow, rgbHi);
    }
    ::SelectObject(hdc, hfontOld);
    LbSend(pls, lbrPaintEnd, nullptr);
    // With several columns the widths of the columns count, not the texts, so the value gathered
    // in the loop is replaced. Columns of 100, 80 and 60 with a bar of 17 and a pad of 6 give 217.
    if (!fDraw && pdxWidest && pls->cColumns > 1 && !o.w[3]) {
        int sum = 0;
        for (int c = 0; c < pls->cColumns; ++c)
            sum += pls->rgcol[c].width;
        if (FVScrollShown(pls))
            sum -= ::GetSystemMetrics(SM_CXVSCROLL) + dxPad;
        *pdxWidest = sum;
    }
}

namespace {
// Finds the row of the first selected item. If that row is not wholly on the page, the top row
// stands in, so a focused list shows a rectangle even when its selection is scrolled away. False
// means there is nothing to draw.
bool FFocusRowRect(LbState* pls, RECT* prc)
{
    if (!pls->options.w[0] || pls->dyRow <= 0)
        return false;
    RECT rcRows;
    LbGetRowsRect(pls, &rcRows);
    int cur = pls->pplSel->count ? *(int32_t*)PInPl(pls->pplSel, 0) : -1;
    int row = LbRowOfItem(pls, cur);
    int whole = std::max(1, WholeRows(pls, rcRows));
    if (row < pls->topRow || row >= pls->topRow + whole)
        row = pls->topRow;
    int y = rcRows.top + (row - pls->topRow) * pls->dyRow;
    *prc = {rcRows.left, y, rcRows.right, std::min<LONG>(rcRows.bottom, y + pls->dyRow)};
    return prc->bottom > prc->top && prc->right > prc->left;
}

// DrawFocusRect is an XOR: a second call at the same place removes the first. The place is worked
// out anew each time, so hide the rectangle before changing the top row, the selection or the
// layout, and show it afterwards; otherwise the old one stays on screen. The colours are set so
// both calls invert alike.
void XorFocusRect(LbState* pls, HDC hdc)
{
    RECT rc;
    if (!FFocusRowRect(pls, &rc))
        return;
    COLORREF t = ::SetTextColor(hdc, pls->rgbText), b = ::SetBkColor(hdc, pls->rgbBack);
    ::DrawFocusRect(hdc, &rc);
    ::SetTextColor(hdc, t), ::SetBkColor(hdc, b);
}
} // namespace

void LbShowFocusRect(LbState* pls, bool fShow)
{
    if (!pls->options.w[0])
        return;
    bool fShown = (pls->stateBits & lbsFocusShown) != 0;
    if (fShow == fShown)
        return;
    // The flag changes even when the list is hidden; LbPaintClient then draws the rectangle from
    // the flag when the list is painted.
    pls->stateBits ^= lbsFocusShown;
    if (!::IsWindowVisible(pls->hwnd))
        return;
    HDC hdc = ::GetDC(pls->hwnd);
    XorFocusRect(pls, hdc);
    ::ReleaseDC(pls->hwnd, hdc);
}

void LbPaintClient(LbState* pls, HDC hdcTarget, const RECT* prcUpdate, bool fErase)
{
    RECT rcRows;
    LbGetRowsRect(pls, &rcRows);
    DblBuf dbuf;
    dbuf.Init();
    HDC hdc = dbuf.Begin(hdcTarget, pls->hwnd, false, prcUpdate);
    if (fErase)
        FillRectColor(hdc, prcUpdate, pls->rgbBack);
    if (pls->dyRow > 0) {
        // The first row is rounded down and the last up, so rows touched in part are included.
        // With the rows area at 20, rows of 20, top row 3 and an update from 50 to 90, rows 4 to 6
        // are painted.
        int first = pls->topRow + std::max(0, (int)(prcUpdate->top - rcRows.top) / pls->dyRow);
        int last = pls->topRow + ((int)(prcUpdate->bottom - rcRows.top) + pls->dyRow - 1) / pls->dyRow;
        if (last > first)
            LbPaintRows(pls, hdc, first, last - first, 0, 0, nullptr, nullptr, nullptr);
    }
    dbuf.End(true);
    // Drawn on the target after the buffer has been copied there, because the copy replaced the
    // pixels that carried the rectangle.
    if (pls->stateBits & lbsFocusShown)
        XorFocusRect(pls, hdcTarget);
}

// A negative row means no hot row. The focus rectangle is taken off first and put back only after
// UpdateWindow has painted both rows; put back earlier, the repaint and the XOR could cancel each
// other.
void LbSetHotRow(LbState* pls, int row)
{
    if (row == pls->hotRow && pls->fHot == (row >= 0))
        return;
    int old = pls->hotRow;
    pls->hotRow = row;
    pls->fHot = row >= 0;
    bool fFocus = (pls->stateBits & lbsFocusShown) != 0;
    LbShowFocusRect(pls, false);
    if (old >= 0)
        LbRedrawRows(pls->hwnd, old, 1);
    if (row >= 0)
        LbRedrawRows(pls->hwnd, row, 1);
    ::UpdateWindow(pls->hwnd);
    LbShowFocusRect(pls, fFocus);
}

// ---- Horizontal scrolling ----

void LbOnHScroll(LbState* pls, int code, int pos)
{
    if (!pls->hwndHScroll)
        return;
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ::GetScrollInfo(pls->hwndHScroll, SB_CTL, &si);
    RECT rcRows;
    LbGetRowsRect(pls, &rcRows);
    int dxClient = rcRows.right - rcRows.left;
    int x = pls->xScroll;
    int line = std::max(1, screenInfo.dpiX / 8), page = std::max(1, std::min(dxClient, screenInfo.dpiX));
    switch (code) {
    case SB_LINELEFT: x -= line; break;
    case SB_LINERIGHT: x += line; break;
    case SB_PAGELEFT: x -= page; break;
    case SB_PAGERIGHT: x += page; break;
    case SB_THUMBTRACK:
    // The track position from the bar is preferred because the one in the message has only 16
    // bits; a zero falls back to the message.
    case SB_THUMBPOSITION: x = si.nTrackPos ? si.nTrackPos : pos; break;
    case SB_LEFT: x = 0; break;
    case SB_RIGHT: x = si.nMax; break;
    default: return;
    }
    // The furthest position puts the content's right end at the client's edge: a range of 500 in a
    // client width of 300 stops at 200.
    x = std::clamp(x, 0, std::max(0, si.nMax - dxClient));
    if (x == pls->xScroll)
        return;
    bool fFocus = (pls->stateBits & lbsFocusShown) != 0;
    LbShowFocusRect(pls, false);
    ::ScrollWindowEx(pls->hwnd, pls->xScroll - x, 0, &rcRows, &rcRows, nullptr, nullptr, SW_INVALIDATE);
    // Changed only after the scroll call, which needs the old value for its distance, and before
    // LbLayout, which places the header and sets the bar from the new one.
    pls->xScroll = x;
    LbLayout(pls);
    ::InvalidateRect(pls->hwnd, nullptr, FALSE);
    ::UpdateWindow(pls->hwnd);
    LbShowFocusRect(pls, fFocus);
}

// ---- The truncated-row tip ----

void LbDropTip() { EndTip(true); }

// Checks the handle as well, since the tip window can be destroyed without going through EndTip.
HWND HwndLbTip() { return tip.hwndTip && ::IsWindow(tip.hwndTip) ? tip.hwndTip : nullptr; }

// The focus is left alone here: the list is going away, and it may be the very window that would
// get it.
void LbTipOnListGone(HWND hwnd)
{
    if (tip.hwndTip && tip.hwndList == hwnd)
        EndTip(false);
}

// Shows, keeps or ends the tip for the list under the cursor, provided that list is hwnd or lies
// inside it. The row is measured, and a tip appears only if its text is cut and the cursor is on
// that text.
void LbTipAtCursor(HWND hwnd)
{
    if (!hwnd)
        return;
    POINT pt;
    if (!::GetCursorPos(&pt))
        return;
    HWND hwndUnder = ::WindowFromPoint(pt);
    LbState* pls = PlsOf(hwndUnder);
    LbHold hold(pls);
    // The tip covers the text it belongs to, so the cursor is normally over the tip itself. Ending
    // it here would make it vanish and reappear.
    if (tip.hwndTip && hwndUnder == tip.hwndTip)
        return;
    DWORD pid = 0;
    HWND hwndFg = ::GetForegroundWindow();
    if (hwndFg)
        ::GetWindowThreadProcessId(hwndFg, &pid);
    // The foreground window must belong to this process, so no tip pops up over another program's
    // work.
    if (!pls || pid != ::GetCurrentProcessId() || (hwndUnder != hwnd && !::IsChild(hwnd, hwndUnder))) {
        if (tip.hwndTip)
            EndTip(true);
        return;
    }
    POINT ptClient = pt;
    ::ScreenToClient(hwndUnder, &ptClient);
    int item = LbItemFromPoint(hwndUnder, ptClient.x, ptClient.y);
    int row = item >= 0 ? LbRowOfItem(pls, item) : -1;
    if (tip.hwndTip && tip.hwndList == hwndUnder && tip.row == row)
        return;
    if (tip.hwndTip)
        EndTip(true);
    if (row < 0)
        return;
    bool fCut = false;
    RECT rcText = {};
    int dxWidest = 0;
    HDC hdc = ::GetDC(hwndUnder);
    LbPaintRows(pls, hdc, row, 1, 0, 1, &dxWidest, &fCut, &rcText);
    ::ReleaseDC(hwndUnder, hdc);
    // Measuring calls the owner, who may have destroyed the list meanwhile; the hold taken above
    // keeps the state readable for this test.
    if (pls->fDestroyed || !fCut || !::PtInRect(&rcText, ptClient))
        return;
    char sz[256];
    int cch = CchLbItemText(pls, item, pls->rgcol[0].id, sz);
    // Leaves just the first cell's text. Without a tab this writes on the terminator and changes
    // nothing.
    if (pls->cColumns > 1 && pls->options.w[11] && !pls->options.w[9])
        sz[PchCellEnd(sz, sz + cch) - sz] = 0;
    if (pls->fDestroyed || !sz[0])
        return;
    // Kept before the rectangle is enlarged and turned into screen coordinates: PaintListTip needs
    // the bare text rectangle in the list's coordinates, while the window is made a pixel larger
    // on each side.
    tip.rcText = rcText;
    ::InflateRect(&rcText, 1, 1);
    ::MapWindowPoints(hwndUnder, nullptr, (POINT*)&rcText, 2);
    // The record is filled before the window exists, as PaintListTip reads it and may be called
    // during creation. The focus too is noted first, since creating the tip could move it.
    tip.hwndList = hwndUnder;
    tip.row = row;
    tip.hwndFocus = ::GetFocus();
    tip.tStart = TipNow();
    memcpy(tip.szText, sz, sizeof sz);
    tip.hwndTip = HwndCreateTipPainted(hwndUnder, sz, &rcText, PaintListTip);
    if (!tip.hwndTip) {
        tip = ListTip{};
        tip.row = -1;
        return;
    }
    ::KillTimer(tip.hwndTip, idTimerTipOwn);
    ::SetTimer(tip.hwndTip, idTimerLbTip, msLbTipLife, nullptr);
}

// Sees messages before they are dispatched; true means the message is used up. Messages aimed at
// the tip are passed on to the list beneath, so the list can be used as if the tip were not there.
bool FLbTipPreTranslate(MSG* pmsg)
{
    if (!tip.hwndTip)
        return false;
    if (!::IsWindow(tip.hwndTip) || !::IsWindowVisible(tip.hwndTip) || !::IsWindow(tip.hwndList)) {
        EndTip(true);
        return false;
    }
    UINT msg = pmsg->message;
    bool fToTip = pmsg->hwnd == tip.hwndTip;
    if (msg == WM_TIMER && fToTip && pmsg->wParam == idTimerLbTip) {
        EndTip(true);
        return true;
    }
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512.
    // The message at hand has nothing to do with the tip's age, so it goes on its way.
    if (TipNow() - tip.tStart >= msLbTipLife) {
        EndTip(true);
        return false;
    }
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        // Saved first because EndTip clears the record.
        HWND hwndList = tip.hwndList;
        EndTip(true);
        // The key is posted, not sent, so it passes through the message loop again and can be
        // translated into a character for the list.
        if (fToTip) {
            ::PostMessageW(hwndList, msg, pmsg->wParam, pmsg->lParam);
            return true;
        }
        return false;
    }
    case WM_MOUSEWHEEL: {
        HWND hwndList = tip.hwndList;
        EndTip(true);
        // Wheel messages carry screen coordinates, so lParam goes to the list unchanged, unlike
        // the button messages below.
        if (fToTip) {
            ::SendMessageW(hwndList, msg, pmsg->wParam, pmsg->lParam);
            return true;
        }
        return false;
    }
    case WM_MOUSEMOVE:
        return fToTip;
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
        if (fToTip) {
            // Button coordinates are relative to the window hit, so they are mapped from tip to
            // list. The casts to short keep negative ones negative.
            POINT pt = {(short)LOWORD(pmsg->lParam), (short)HIWORD(pmsg->lParam)};
            ::MapWindowPoints(tip.hwndTip, tip.hwndList, &pt, 1);
            ::SendMessageW(tip.hwndList, msg, pmsg->wParam, MAKELPARAM(pt.x, pt.y));
            return true;
        }
        // A press elsewhere ends the tip first, so the focus it moves stays moved.
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)
            EndTip(true);
        return false;
    }
    return false;
}
