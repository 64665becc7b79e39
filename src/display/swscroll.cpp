// swscroll.cpp: scrolling of source windows. Rows that stay on screen are blitted; only the
// uncovered ones are formatted and painted.
#include "display/swscroll.h"
#include "display/outline.h"
#include "display/fli.h"
#include "display/format.h"
#include "display/swdraw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/status.h"
#include "toolbox/draw.h"
#include "toolbox/screen.h"
#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

int cScrollNesting;
// -1 is WHEEL_PAGESCROLL as an int, so the override has a flag of its own.
bool fWheelLinesForTest = false;
int cWheelLinesForTest = 0;
// Scratch line record that DyOfOneLine overwrites on every call, so no result may be kept in it
// across calls.
Fli fliScroll;

// Height of one line in pixels, formatted for heights only. The floor of 1 keeps an empty
// measurement from counting as no height.
int32_t DyOfOneLine(Sw* psw, int32_t ln)
{
    SwFormatLineInto(psw, ln, -1, fqmHeights, &fliScroll);
    return std::max(1, fliScroll.dyLine);
}

int DyText(Sw* psw) { return std::max(0, static_cast<int>(psw->rcText.bottom - psw->rcText.top)); }

bool FSeen(Sw* psw)
{
    // A window that fails this test is not blitted; its callers invalidate it instead. An MDI
    // window also counts as unseen while a different current window is zoomed, since that one
    // covers it.
    if (!psw->hwnd || !::IsWindowVisible(psw->hwnd) || ::IsIconic(psw->hwnd))
        return false;
    if (psw->grf & fSwMdi) {
        Sw* pswCur = PswCurrent();
        if (pswCur && pswCur != psw && FSwZoomed(pswCur))
            return false;
    }
    return true;
}

int32_t ClnDoc(Sw* psw) { return psw->pdoc ? psw->pdoc->cln : 0; }

// The caret's row offset from the top, to put back after a scroll that would take it off.
bool FCaretRowToKeep(Sw* psw, int32_t moved, int32_t* pdrow)
{
    // Only a bare caret is kept in place. A real selection stays where it is in the document, and
    // so does the caret during nested scrolls.
    if (cScrollNesting > 0 || !FSelEmpty(&psw->sel) || psw->crow <= 0)
        return false;
    int32_t irow = IrowOfLine(psw, psw->sel.lnFirst);
    // A caret that was already off screen before the scroll is not brought back.
    if (irow < 0)
        return false;
    // With 20 rows, moved = 3 pushes off rows 0 to 2 at the top, and moved = -3 pushes off rows 17
    // to 19 at the bottom.
    bool fOff = moved > 0 ? irow < moved : irow >= psw->crow + moved;
    if (!fOff)
        return false;
    *pdrow = irow;
    return true;
}

}  // namespace

void RaiseScrollNesting() { ++cScrollNesting; }
// The floor at zero keeps an unmatched lower from cancelling a later raise.
void LowerScrollNesting() { cScrollNesting = std::max(0, cScrollNesting - 1); }
int ScrollNesting() { return cScrollNesting; }
void SetWheelLinesForTest(int n)
{
    fWheelLinesForTest = true;
    cWheelLinesForTest = n;
}

void ClearWheelLinesForTest() { fWheelLinesForTest = false; }

// ---- Measuring ----

int32_t DyOfLines(Sw* psw, int32_t lnFrom, int32_t* pn, int32_t* prows)
{
    // The sign of *pn gives the direction: positive measures lnFrom and the shown lines after it,
    // negative the shown lines before it. On return *pn holds the count really measured, with the
    // same sign as the height returned. Measuring stops once the height passes the text area, so
    // the result may exceed that height by part of the last line, and the count may be smaller
    // than asked.
    int32_t n = *pn, dy = 0, rows = 0, cln = 0;
    int dyMax = DyText(psw);
    // Without a document *pn and *prows are left as the caller set them.
    if (!psw->pdoc)
        return 0;
    HDC hdc = ::GetDC(psw->hwnd);
    SwBeginFormat(psw, hdc);
    if (n >= 0) {
        // LnStepVisible returning the same line means that no shown line follows. The loop
        // variable then jumps to the line count to end the loop, which would otherwise measure the
        // last shown line again.
        for (int32_t ln = lnFrom; cln < n && ln < ClnDoc(psw) && dy <= dyMax; ln = LnStepVisible(psw, ln, 1) == ln ? ClnDoc(psw) : LnStepVisible(psw, ln, 1)) {
            FormatSetQuickMode(fqmHeights);
            FormatDocLine(ln);
            dy += PfliCur()->dyLine;
            ++rows;
            ++cln;
        }
    } else {
        // Going up, the step comes before the measurement, so lnFrom itself is not included.
        for (int32_t ln = lnFrom; cln < -n && ln > 0 && dy <= dyMax;) {
            ln = LnStepVisible(psw, ln, -1);
            FormatSetQuickMode(fqmHeights);
            FormatDocLine(ln);
            dy += PfliCur()->dyLine;
            ++rows;
            ++cln;
        }
        dy = -dy;
        cln = -cln;
    }
    SwEndFormat(psw);
    ::ReleaseDC(psw->hwnd, hdc);
    *pn = cln;
    if (prows)
        *prows = rows;
    return dy;
}

// Finds how many whole lines fit in *pdy pixels, downwards from lnFrom when positive and upwards
// from the line before it otherwise. The count is in document lines, so a caller can add it to
// lnFrom. *pdy is replaced by the height used: with 16-pixel lines, -70 becomes -64 and the result
// is -4.
int32_t LinesForPixels(Sw* psw, int32_t lnFrom, int32_t* pdy, int32_t* prows)
{
    int32_t dyWant = *pdy, dy = 0, cln = 0, rows = 0;
    if (!psw->pdoc)
        return 0;
    HDC hdc = ::GetDC(psw->hwnd);
    SwBeginFormat(psw, hdc);
    if (dyWant > 0) {
        for (int32_t ln = lnFrom; ln < ClnDoc(psw); ++ln) {
            FormatSetQuickMode(fqmHeights);
            FormatDocLine(ln);
            int d = PfliCur()->dyLine;
            // A line that fits only in part is not counted.
            if (dy + d > dyWant)
                break;
            dy += d;
            ++cln;
            ++rows;
        }
    } else {
        for (int32_t ln = lnFrom; ln > 0;) {
            --ln;
            FormatSetQuickMode(fqmHeights);
            FormatDocLine(ln);
            int d = PfliCur()->dyLine;
            if (dy + d > -dyWant)
                break;
            dy += d;
            ++cln;
            ++rows;
        }
        dy = -dy;
        cln = -cln;
    }
    SwEndFormat(psw);
    ::ReleaseDC(psw->hwnd, hdc);
    *pdy = dy;
    if (prows)
        *prows = rows;
    return cln;
}

int32_t DyOfLineRange(Sw* psw, int32_t a, int32_t b)
{
    // DyOfLines stops measuring soon after the text height is passed, so a long range yields a
    // height just over one window, not its full height.
    int32_t n = b - a;
    return DyOfLines(psw, a, &n, nullptr);
}

int32_t DxMaxRowWidthFrom(Sw* psw, int32_t irow)
{
    // The text area's right edge, not the client's: the vertical bar stands inside the client area.
    RECT rc = {};
    if (psw->hwnd)
        ::GetClientRect(psw->hwnd, &rc);
    // The visible right edge is the least result, so the horizontal range is never narrower than
    // the window.
    int32_t dx = psw->rcText.right > 0 ? std::min<int32_t>(rc.right, psw->rcText.right) : rc.right;
    SwRow* rgrow = ProwsOfSw(psw);
    // Rows with ln -1 carry no document line and have no say in the width.
    for (int32_t i = std::max(0, irow); i < psw->crow; ++i)
        if (rgrow[i].ln != -1)
            dx = std::max<int32_t>(dx, rgrow[i].dxRow);
    return dx;
}

// Rows keep their unscrolled right ends (a horizontal scroll blits them without measuring again), so the
// offset is not added: adding it let every Scroll Right widen the range it was clamped by.
int32_t DxScrollRange(Sw* psw) { return DxMaxRowWidthFrom(psw, 0); }

// ---- The blit ----

void SwTrimRowsAtBottom(Sw* psw)
{
    // Cuts the row table at the first row that crosses the bottom edge and fills its place with
    // background. With a text area from 0 to 100 and 16-pixel rows, row 6 would span 96 to 112, so
    // six rows remain and 96 to 100 is cleared.
    SwRow* rgrow = ProwsOfSw(psw);
    int y = psw->rcText.top;
    for (int32_t i = 0; i < psw->crow; ++i) {
        // A last row without a document line may pass the bottom and is left in the table.
        if (rgrow[i].ln == -1 && i == psw->crow - 1)
            break;
        if (y + rgrow[i].dyRow > psw->rcText.bottom) {
            if (psw->hwnd) {
                HDC hdc = SwGetDC(psw);
                RECT rc = {psw->xText - psw->dxLineNums, y, psw->rcText.right, psw->rcText.bottom};
                HBRUSH hbr = ::CreateSolidBrush(SwGetBackColor(psw));
                ::FillRect(hdc, &rc, hbr);
                ::DeleteObject(hbr);
                SwReleaseDC(psw);
                ::ValidateRect(psw->hwnd, &rc);
            }
            FSwSetRowCount(psw, i);
            return;
        }
        y += rgrow[i].dyRow;
    }
}

// Scrolls the rows from irow down by n, keeping the rows above irow. Positive n moves the text up,
// negative n moves it down. The top line changes only when irow is 0 and fSetTop is set.
void SwScrollRows(Sw* psw, int32_t irow, int32_t n, bool fSetTop)
{
    if (!psw->pdoc || n == 0)
        return;
    SwClearHover(psw);
    // A drawn column highlight is taken off before the blit, which would otherwise carry its
    // pixels along with the text.
    bool fCol = (psw->sel.flags & fSelRect) && (psw->grf & fSwSelDrawn);
    if (fCol)
        SwHideSelHighlight(psw);
    // At most the rows now in the table can move, so a larger request is cut to one window.
    n = std::clamp(n, -psw->crow, psw->crow - irow);
    if (n == 0 && psw->crow > 0)
        return;
    int32_t lnTop = psw->lnTop;
    int32_t lnNewFirst;
    int32_t dy;
    // Scrolling up, or down past the last row, leads to lines that the row table does not hold, so
    // the target is found by stepping through the document. Otherwise the table already has both
    // the line and the height.
    if (n < 0 || irow + n >= psw->crow) {
        int32_t c = 0;   // rows moved, signed
        lnNewFirst = LnStepVisibleCount(psw, lnTop, n, &c);
        if (c == 0)
            return;
        dy = std::abs(DyOfLines(psw, c < 0 ? lnTop : lnTop, &c, nullptr));
        // DyOfLines writes back the count it measured, and n takes it so that the rows shifted
        // agree with the pixels blitted.
        n = c;
    } else {
        lnNewFirst = LnOfRow(psw, irow + n);
        dy = DyRows(psw, irow, irow + n);
    }
    // Set before any painting, because the branch that paints everything afresh starts from lnTop.
    if (irow == 0 && fSetTop)
        psw->lnTop = lnNewFirst;
    if (FSeen(psw) && psw->crow > 0) {
        RECT rcScroll = {psw->dxSymPane, psw->rcText.top + DyRowsBefore(psw, irow), psw->rcText.right, psw->rcText.bottom};
        if (n < 0) {
            int32_t c = -n;
            // The table must grow before its rows can shift down. If that fails, the whole window
            // is repainted from the new top.
            if (!FSwSetRowCount(psw, psw->crow + c)) {
                SwInvalidate(psw);
                SwUpdate(psw);
                return;
            }
            SwRow* rgrow = ProwsOfSw(psw);
            // crow already includes the c new rows, hence the subtraction. With 20 rows, irow 0
            // and c = 3, the count is now 23 and 20 rows move to index 3.
            memmove(&rgrow[irow + c], &rgrow[irow], sizeof(SwRow) * (psw->crow - c - irow));
            // The gap holds copies of rows that have moved on; they are blanked until SwPaintRows
            // fills them in.
            for (int32_t i = irow; i < irow + c; ++i)
                rgrow[i] = SwRow{-1, 0, 0, 0};
            HDC hdc = SwGetDC(psw);
            ScrollWindowSmooth(psw->hwnd, &rcScroll, 0, dy);
            int32_t lnNext;
            SwPaintRows(psw, rcScroll.top, lnNewFirst, irow, c, hdc, &lnNext);
            SwReleaseDC(psw);
            ::ValidateRect(psw->hwnd, &psw->rcText);
            // The rows pushed down may now reach past the bottom edge, so the surplus is cut off.
            SwTrimRowsAtBottom(psw);
        } else if (n >= psw->crow - irow) {
            // Everything moves off: the rows are painted afresh.
            FSwSetRowCount(psw, irow);
            HDC hdc = SwGetDC(psw);
            int32_t lnNext;
            SwPaintRows(psw, rcScroll.top, irow == 0 ? psw->lnTop : LnAfterLastRow(psw), irow, -1, hdc, &lnNext);
            SwReleaseDC(psw);
            ::ValidateRect(psw->hwnd, &psw->rcText);
        } else {
            int32_t c = n;
            SwRow* rgrow = ProwsOfSw(psw);
            // Here the rows shift before the table shrinks, as shrinking first would drop rows
            // that are still needed. With 20 rows and c = 3, rows 3 to 19 become 0 to 16 and the
            // count becomes 17.
            memmove(&rgrow[irow], &rgrow[irow + c], sizeof(SwRow) * (psw->crow - irow - c));
            FSwSetRowCount(psw, psw->crow - c);
            HDC hdc = SwGetDC(psw);
            ScrollWindowSmooth(psw->hwnd, &rcScroll, 0, -dy);
            // Painting starts right below the last row kept, where the blit has uncovered the
            // window.
            int yEnd = psw->rcText.top + DyRows(psw, 0, psw->crow);
            int32_t lnNext;
            SwPaintRows(psw, yEnd, LnAfterLastRow(psw), psw->crow, -1, hdc, &lnNext);
            SwReleaseDC(psw);
            ::ValidateRect(psw->hwnd, &psw->rcText);
        }
    } else {
        SwInvalidate(psw);
    }
    if (fCol)
        SwShowSelHighlight(psw);
}

// ---- Scrolling ----

namespace {

// Moves the top of a single window by n, choosing between a blit through SwScrollRows and a full
// repaint, then puts the caret back on its row if asked to and refreshes the scroll bars.
void ScrollBy(Sw* psw, int32_t n, bool fEx)
{
    if (!psw || !psw->pdoc || n == 0)
        return;
    int32_t lnOld = psw->lnTop;
    // Rows, not document lines: a folded block moves by one row. The Ex form is given a span
    // of document lines and moves by the rows shown among them.
    int32_t rows = n;
    if (fEx && psw->poutline) {
        int32_t lnFrom = n > 0 ? lnOld + 1 : static_cast<int32_t>(std::max<int64_t>(int64_t{lnOld} + n, 0));
        int32_t cln = n > 0 ? n : lnOld - lnFrom;
        rows = OutlineVisibleBetween(psw->poutline, lnFrom, cln);
        if (n < 0)
            rows = -rows;
    }
    int32_t moved = 0;
    int32_t lnNew = LnStepVisibleCount(psw, lnOld, rows, &moved);
    bool fKeep = EditOpts().KeepCursorInWindow && psw == PswCurrent();
    // With nothing left above, scrolling up takes the caret to the start of the document instead.
    if (fKeep && n < 0 && moved == 0 && cScrollNesting == 0) {
        SwSetCaret(psw, 0, 0);
        return;
    }
    int32_t drow = 0;
    // The caret's row and column are read before the scroll, while the row table still describes
    // the old position.
    bool fRestore = fKeep && FCaretRowToKeep(psw, moved, &drow);
    int ichCaret = psw->sel.ichFirst;
    if (moved == 0)
        return;
    int32_t crow = std::max<int32_t>(psw->crow, 1);
    // A blit pays only if at least a fifth of the rows survive: with 50 rows, a move of 40 is
    // blitted and a move of 41 repainted. Invalid or dirty rows also force a repaint, since the
    // table cannot be trusted to match the screen.
    bool fRepaint = crow - std::abs(moved) < crow / 5 || (psw->grf & fSwOverviewView) ||
                    (!fEx && (psw->sel.flags & fSelRect)) || psw->crow <= 0 || (psw->grf & (fSwInvalid | fSwRowsDirty));
    if (fRepaint) {
        psw->lnTop = lnNew;
        psw->grf |= fSwInvalidAll;
        SwUpdate(psw);
        SkipNextSmoothScroll();
    } else {
        SwScrollRows(psw, 0, moved, true);
    }
    if (fRestore) {
        // The caret lands on the line now shown at its old screen row, so it stays still while the
        // text moves beneath it.
        int32_t lnCaret = LnStepVisible(psw, psw->lnTop, drow);
        SwSetCaret(psw, lnCaret, ichCaret);
    }
    SwUpdateScrollBars(psw, false);
}

// Every window that scrolls with this one, each once.
template <class F> void ForLinked(Sw* psw, F f)
{
    // Overview windows and windows outside the MDI set scroll alone.
    if (!(psw->grf & fSwMdi) || (psw->grf & fSwOverviewView)) {
        f(psw);
        return;
    }
    // With linking on for all, the walk covers each MDI window that can be seen, and psw takes
    // part only if it is seen too.
    if (fSwScrollLinked) {
        for (Sw* p = PswFirst(); p; p = p->pswNext)
            if ((p->grf & fSwMdi) && FSeen(p))
                f(p);
        return;
    }
    f(psw);
    // The marks end the walk when the links lead back to a window already handled. They are
    // cleared on all windows afterwards, or the next call would skip them. The link is read after
    // f runs, so f must not destroy the window.
    psw->grf |= fSwVisited;
    for (Sw* p = psw->pswLink; p && !(p->grf & fSwVisited); p = p->pswLink) {
        p->grf |= fSwVisited;
        f(p);
    }
    for (Sw* p = PswFirst(); p; p = p->pswNext)
        p->grf &= ~fSwVisited;
}

}  // namespace

// Here n counts rows shown, so a folded block is one step.
void SwScrollBy(Sw* psw, int32_t n) { ScrollBy(psw, n, false); }
// Here n is a difference between document line numbers, which ScrollBy turns into rows.
void SwScrollByEx(Sw* psw, int32_t n) { ScrollBy(psw, n, true); }

void SwScrollLines(Sw* psw, int32_t n)
{
    if (!psw)
        return;
    ForLinked(psw, [n](Sw* p) { SwScrollBy(p, n); });
}

void SwScrollLinesEx(Sw* psw, int32_t n)
{
    if (!psw)
        return;
    // Each window converts the span through its own outline, so linked windows may move by
    // different numbers of rows.
    ForLinked(psw, [n](Sw* p) { SwScrollByEx(p, n); });
}

void SwSmoothScrollLines(Sw* psw, int32_t n)
{
    // The animation of the blit is the smooth scroll; a long jump goes at once.
    if (!FSmoothScrollOn() || std::abs(n) > 2 * std::max<int32_t>(1, psw->crow))
        SkipNextSmoothScroll();
    SwScrollLines(psw, n);
}

void SwScrollH(Sw* psw, int32_t dx)
{
    if (!psw || !psw->pdoc)
        return;
    // The offset may grow until the widest row ends at the right edge. With a widest row of 1000
    // and an edge at 800 it stays within 0 to 200, so at 150 a dx of 100 moves by only 50.
    int32_t xMax = std::max<int32_t>(0, DxScrollRange(psw) - psw->rcText.right);
    int32_t xNew = static_cast<int32_t>(std::clamp<int64_t>(int64_t{psw->xScroll} + dx, 0, xMax));
    if (xNew == psw->xScroll)
        return;
    int32_t d = xNew - psw->xScroll;
    // A column selection is kept in window coordinates and has to shift with the text.
    if (psw->sel.flags & fSelRect) {
        psw->sel.xLeft -= d;
        psw->sel.xRight -= d;
    }
    SwClearHover(psw);
    // Must be set before SwPaintRows, which draws the uncovered strip at the new offset.
    psw->xScroll = xNew;
    if (FSeen(psw)) {
        RECT rc = {psw->xText, psw->rcText.top, psw->rcText.right, psw->rcText.bottom};
        HDC hdc = SwGetDC(psw);
        ::ScrollDC(hdc, -d, 0, &rc, &rc, nullptr, nullptr);
        // The strip uncovered: repainted with the rows at the new offset.
        int32_t lnNext;
        if (psw->crow > 0) {
            // All rows are painted, but the clip limits drawing to the strip the blit uncovered.
            // With text from 50 to 800, d = 40 clips to 760 to 800 and d = -40 to 50 to 90.
            HRGN hrgn = ::CreateRectRgn(d > 0 ? std::max(psw->xText, static_cast<int32_t>(rc.right - d)) : psw->xText,
                                        rc.top, d > 0 ? rc.right : std::min<LONG>(rc.right, psw->xText - d), rc.bottom);
            ::SelectClipRgn(hdc, hrgn);
            SwPaintRows(psw, psw->rcText.top, psw->lnTop, 0, psw->crow, hdc, &lnNext);
            ::SelectClipRgn(hdc, nullptr);
            ::DeleteObject(hrgn);
        }
        SwReleaseDC(psw);
        ::ValidateRect(psw->hwnd, &rc);
    } else {
        SwInvalidate(psw);
    }
    SwUpdateScrollBars(psw, false);
    SwPlaceCaret(psw);
}

void SwScrollHLinked(Sw* psw, int32_t dx)
{
    if (!psw)
        return;
    ForLinked(psw, [dx](Sw* p) { SwScrollH(p, dx); });
}

// Tries the cheapest move first: nothing if the line is wholly shown, a small scroll if it is just
// outside, and otherwise a jump that leaves about a quarter of the window above it. Returns 1 on
// every path.
int SwScrollToLine(Sw* psw, int32_t ln, bool fRedraw)
{
    if (!psw || !psw->pdoc || ln < 0)
        return 1;
    int32_t cln = ClnDoc(psw);
    ln = std::min(ln, std::max(0, cln - 1));
    if (!psw->hwnd) {
        // A record without a window keeps the line within the rows it would show.
        int32_t lnBottom = SwBottomLine(psw);
        if (ln < psw->lnTop || ln > lnBottom)
            psw->lnTop = std::max(0, ln < psw->lnTop ? ln : ln - (lnBottom - psw->lnTop));
        return 1;
    }
    int dyLine = std::max(1, DySwLine(psw));
    int dyText = DyText(psw);
    int32_t rowsFit = dyText / dyLine;
    // When the row table is current, the scroll is done on screen even if the caller did not ask
    // for it.
    if (!(psw->grf & fSwRowsDirty) && psw->hwnd && psw->crow > 0)
        fRedraw = true;
    else if (fRedraw)
        SwUpdate(psw);
    // Without valid rows there is nothing to blit, so only the top is moved and the paint comes
    // later.
    if (psw->crow <= 0 || !psw->hwnd || (psw->grf & fSwInvalid))
        fRedraw = false;
    if (!fRedraw && (psw->grf & fSwRowsDirty) && psw->crow > 0 && ln >= psw->lnTop) {
        // Typing asks without redraw while its rows are pending, so the row table still shows the lines
        // before the edit: count lines from the top instead. A line just below the window moves the top
        // only by the lines it needs (an Enter on the last row scrolls one row, not most of a page).
        int32_t dyRows = DyRowsBefore(psw, psw->crow);
        // Blank space under the last row counts as room for more lines. With 18 rows using 288 of
        // 330 pixels and 16-pixel lines, two more fit, making 20.
        int32_t cFit = psw->crow + (dyRows < dyText ? (dyText - dyRows) / dyLine : 0);
        int32_t lnBottom = LnStepVisible(psw, psw->lnTop, cFit - 1);
        if (ln <= lnBottom)
            return 1;
        int32_t cBelow = 0;
        LnStepVisibleCount(psw, lnBottom, ln - lnBottom, &cBelow);
        // Up to two shown lines below are reached by moving the top that far; anything further
        // goes on to the general jump. A line taller than the window is left to it as well.
        if (cBelow <= 2 && DyOfOneLine(psw, ln) <= dyText) {
            psw->lnTop = LnStepVisible(psw, psw->lnTop, std::max(1, cBelow));
            psw->grf |= fSwInvalidAll;
            return 1;
        }
    }
    // A line cut by the bottom edge does not count as in view.
    if (FSwLineShown(psw, ln) && (!psw->hwnd || YOfLine(psw, ln) + DyRowOfLine(psw, ln) <= psw->rcText.bottom))
        return 1;
    int32_t lnTop = psw->lnTop;
    // A line at most three shown lines above the top becomes the new top, so stepping up past the
    // edge does not jump.
    if (ln < lnTop && LnStepVisible(psw, ln, 3) >= lnTop) {
        if (fRedraw)
            SwScrollLinesEx(psw, ln - lnTop);
        else {
            psw->lnTop = ln;
            psw->grf |= fSwInvalidAll;
        }
        return 1;
    }
    int32_t lnAfter = LnAfterLastRow(psw);
    if (fRedraw && ln >= lnAfter && ln < lnAfter + 2 && DyOfOneLine(psw, ln) <= dyText) {
        // Rows can differ in height, so one step may not bring the line in; it takes up to four
        // and stops when the top no longer moves.
        for (int i = 0; i < 4 && !FSwLineShown(psw, ln); ++i) {
            int32_t lnWas = psw->lnTop;
            SwScrollLines(psw, 1);
            if (psw->lnTop == lnWas)
                break;
        }
        return 1;
    }
    int32_t lnNew;
    if (rowsFit > 3) {
        // Puts a quarter of the spare height above the line. With 336 pixels of text and 16-pixel
        // lines that is 80 pixels, so the top is five lines before ln. Windows with room for three
        // rows or fewer put the line at the top instead.
        int32_t dy = (dyText - DyOfOneLine(psw, ln)) / 4;
        int32_t dyUp = -dy;
        int32_t back = psw->hwnd ? LinesForPixels(psw, ln, &dyUp, nullptr) : -(dy / dyLine);
        lnNew = std::clamp(ln + back, 0, std::max(0, cln));
        // Near the end the top is pulled back to fill the last page. With 100 lines, room for 21
        // and ln = 98, the first choice is 93, but a full page starts at 79, so 79 is used.
        if (cln - lnNew < rowsFit) {
            int32_t dyPage = -dyText;
            int32_t lnLast = std::max(0, cln - 1);
            int32_t backPage = psw->hwnd ? LinesForPixels(psw, lnLast + 1, &dyPage, nullptr) : -rowsFit;
            int32_t lnPage = std::max(0, lnLast + 1 + backPage);
            lnNew = std::min(lnNew, lnPage);
        }
    } else {
        lnNew = ln;
    }
    if (fRedraw) {
        // The difference is in document lines, hence the Ex form.
        SwScrollLinesEx(psw, lnNew - psw->lnTop);
    } else {
        psw->lnTop = lnNew;
        psw->grf |= fSwInvalidAll;
    }
    return 1;
}

void SwEnsureLineVisible(Sw* psw, int32_t ln) { SwScrollToLine(psw, ln, true); }

void SwEnsureLinesVisible(Sw* psw, int32_t ln, int32_t cln, bool fRedraw)
{
    if (!psw || !psw->pdoc)
        return;
    if (cln <= 1) {
        SwScrollToLine(psw, ln, fRedraw);
        return;
    }
    if (!(psw->grf & fSwRowsDirty) && psw->crow > 0)
        fRedraw = true;
    else if (fRedraw)
        SwUpdate(psw);
    // Nothing moves if the first line is shown and the block ends no later than the last row.
    if (FSwLineShown(psw, ln) && ln + cln <= LnAfterLastRow(psw))
        return;
    // The block's first line goes about a quarter of the way down, leaving some context above it.
    int32_t dy = -DyText(psw) / 4;
    int32_t back = psw->hwnd ? LinesForPixels(psw, ln, &dy, nullptr) : 0;
    int32_t lnNew = std::clamp(ln + back, 0, std::max(0, ClnDoc(psw) - 1));
    if (fRedraw && psw->crow > 0 && !(psw->grf & fSwInvalid)) {
        SwScrollLinesEx(psw, lnNew - psw->lnTop);
    } else {
        psw->lnTop = lnNew;
        psw->grf |= fSwRowsDirty | fSwInvalid;
    }
}

void SwEnsureXVisible(Sw* psw, int32_t ln, int ich)
{
    if (!psw || !psw->pdoc || !psw->hwnd)
        return;
    // The least move is two average characters, so typing at the edge does not scroll by a pixel
    // at a time.
    int step = 2 * std::max(1, screenInfo.dxUiAveChar);
    int x = XOfPos(psw, ln, ich);
    int right = psw->rcText.right;
    if (x < psw->xText) {
        SwScrollHLinked(psw, -std::max(psw->xText - x, step));
    } else if (x >= right) {
        int over = x - right + 1;
        // A small overshoot scrolls by one step, a larger one brings the position to the middle.
        // With the edge at 800 and x at 900 the scroll is 501, leaving x at 399.
        SwScrollHLinked(psw, over >= step ? x + right / 2 - right + 1 : step);
    }
}

void SwEnsurePosVisible(Sw* psw, int32_t ln, int ich)
{
    SwScrollToLine(psw, ln, true);
    SwEnsureXVisible(psw, ln, ich);
}

void CurSwScrollToCaret()
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return;
    int32_t ln = psw->sel.lnFirst;
    SwScrollToLine(psw, ln, false);
    // An empty document has no caret position to measure, so the window just returns to its left
    // edge.
    if (psw->pdoc->cln <= 0) {
        SwScrollH(psw, -psw->xScroll);
        return;
    }
    SwEnsureXVisible(psw, ln, psw->sel.ichFirst);
}

void SwScrollToLineEx(Sw* psw, int32_t ln) { SwScrollLinesEx(psw, ln - psw->lnTop); }

void SwShowCaretAt(Sw* psw, int32_t ln, int ich)
{
    if (!psw)
        return;
    SwScrollToLine(psw, ln, false);
    SwEnsureXVisible(psw, ln, ich);
    SwPlaceCaret(psw);
}

// ---- Scroll bars ----

int32_t SwVisibleLineCount(Sw* psw)
{
    int32_t cln = ClnDoc(psw);
    if (cln <= 1)
        return cln;
    int32_t cAfterFirst = 0;
    LnStepVisibleCount(psw, 0, INT32_MAX, &cAfterFirst);
    return cAfterFirst + 1;
}

namespace {

// The shown lines above ln: the scroll bars' position of a window whose top is ln.
int32_t CVisibleAbove(Sw* psw, int32_t ln)
{
    int32_t c = 0;
    // One more than INT32_MIN, so that the step count can still be negated within 32 bits.
    LnStepVisibleCount(psw, ln, INT32_MIN + 1, &c);
    return -c;
}

}  // namespace

// Positions are counted in shown lines, so a folded block takes one unit of the bar. fRange
// governs only the vertical bar's range and page; its position and the whole horizontal bar are
// brought up to date either way.
void SwUpdateScrollBars(Sw* psw, bool fRange)
{
    if (!psw || !psw->pdoc || !psw->hwnd)
        return;
    int32_t total = SwVisibleLineCount(psw);
    int32_t pos = CVisibleAbove(psw, psw->lnTop);
    psw->tickScrollBars = ::GetTickCount();
    if (psw->hwndVBar) {
        SCROLLINFO si = {sizeof si, SIF_ALL};
        ::GetScrollInfo(psw->hwndVBar, SB_CTL, &si);
        int32_t nMax = total;
        // Setting the range redraws the bar at once, so it is done only when something differs.
        if (fRange && (si.nMax != nMax || si.nPage != static_cast<UINT>(std::max(1, psw->crow)))) {
            SCROLLINFO siSet = {sizeof siSet, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, nMax,
                                static_cast<UINT>(std::max(1, psw->crow))};
            ::SetScrollInfo(psw->hwndVBar, SB_CTL, &siSet, TRUE);
        }
        if (si.nPos != pos) {
            // The bar repaints with the next paint pass, not inside every scroll step.
            SCROLLINFO siPos = {sizeof siPos, SIF_POS, 0, 0, 0, pos};
            ::SetScrollInfo(psw->hwndVBar, SB_CTL, &siPos, FALSE);
            ::InvalidateRect(psw->hwndVBar, nullptr, FALSE);
        }
    }
    if (psw->hwndHBar) {
        int32_t xMax = DxScrollRange(psw);
        SCROLLINFO si = {sizeof si, SIF_ALL};
        ::GetScrollInfo(psw->hwndHBar, SB_CTL, &si);
        // With the text's right edge as the page, the thumb's travel matches the limit SwScrollH
        // clamps to, within a pixel.
        UINT page = static_cast<UINT>(std::max<LONG>(1, psw->rcText.right));
        if (si.nPos != std::max(0, psw->xScroll) || si.nMax != xMax || si.nPage != page) {
            SCROLLINFO siSet = {sizeof siSet, SIF_RANGE | SIF_PAGE | SIF_POS, 0, xMax, page, std::max(0, psw->xScroll)};
            ::SetScrollInfo(psw->hwndHBar, SB_CTL, &siSet, FALSE);
            ::InvalidateRect(psw->hwndHBar, nullptr, FALSE);
        }
    }
}

void SwUpdateScrollBarsEx(Sw* psw, bool fRange) { SwUpdateScrollBars(psw, fRange); }

bool SwOnVScrollCode(Sw* psw, int code, int32_t pos)
{
    if (!psw)
        return true;
    if (::GetFocus() != psw->hwnd)
        ::SetFocus(psw->hwnd);
    SkipNextSmoothScroll();
    switch (code) {
    case SB_LINEUP:
        SwRunCmd(psw, 26);
        return true;
    case SB_LINEDOWN:
        SwRunCmd(psw, 25);
        return true;
    case SB_PAGEUP:
        if (psw->lnTop > 0) {
            RaiseScrollNesting();
            SwRunCmd(psw, 12);
            LowerScrollNesting();
        }
        return true;
    case SB_PAGEDOWN:
        RaiseScrollNesting();
        SwRunCmd(psw, 11);
        LowerScrollNesting();
        return true;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        RaiseScrollNesting();
        // The thumb position and CVisibleAbove both count shown lines, so the difference is a
        // number of rows: position 120 with 100 shown lines above the top scrolls down 20.
        SwScrollLines(psw, pos - CVisibleAbove(psw, psw->lnTop));
        LowerScrollNesting();
        // Thumb moves alone report false, which the caller takes as not handled.
        return false;
    default:
        return true;
    }
}

bool SwOnVScroll(HWND hwnd, WPARAM wParam, HWND hwndControl)
{
    Sw* psw = PswFromHwnd(hwnd);
    if (!psw)
        return false;
    int32_t pos = HIWORD(wParam);
    int code = LOWORD(wParam);
    // The message carries only 16 bits of position, too few beyond 65535 lines, so the full value
    // is read from the bar. If that fails, the 16-bit value is used.
    if ((code == SB_THUMBTRACK || code == SB_THUMBPOSITION) && hwndControl) {
        SCROLLINFO si = {sizeof si, SIF_TRACKPOS};
        if (::GetScrollInfo(hwndControl, SB_CTL, &si))
            pos = si.nTrackPos;
    }
    return SwOnVScrollCode(psw, code, pos);
}

void SwOnHScroll(HWND hwnd, int code, int32_t pos, HWND hwndControl)
{
    Sw* psw = PswFromHwnd(hwnd);
    if (!psw)
        return;
    // A line step is a quarter inch and a page step one inch: 24 and 96 pixels at 96 dpi, which is
    // also assumed when the resolution is not known.
    int dpi = screenInfo.dpiX > 0 ? screenInfo.dpiX : 96;
    int32_t dx = 0;
    switch (code) {
    case SB_LINELEFT: dx = -dpi / 4; break;
    case SB_LINERIGHT: dx = dpi / 4; break;
    case SB_PAGELEFT: dx = -dpi; break;
    case SB_PAGERIGHT: dx = dpi; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SkipNextSmoothScroll();
        if (hwndControl) {
            SCROLLINFO si = {sizeof si, SIF_TRACKPOS};
            if (::GetScrollInfo(hwndControl, SB_CTL, &si))
                pos = si.nTrackPos;
        }
        // The thumb gives an absolute offset, while SwScrollHLinked takes a distance.
        dx = pos - psw->xScroll;
        break;
    }
    default:
        return;
    }
    SwScrollHLinked(psw, dx);
}

void SwOnMouseWheel(HWND hwnd, WPARAM wParam, LPARAM /*lParam*/)
{
    Sw* psw = PswFromHwnd(hwnd);
    if (!psw)
        return;
    SkipNextSmoothScroll();
    // The cast to short keeps the sign; without it, turning the wheel towards the user would read
    // as a large positive delta.
    int delta = static_cast<short>(HIWORD(wParam));
    UINT lines = 3;
    if (fWheelLinesForTest)
        lines = static_cast<UINT>(cWheelLinesForTest);
    else if (!::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0))
        lines = 3;
    bool fCtrl = (LOWORD(wParam) & MK_CONTROL) != 0;
    bool fShift = (LOWORD(wParam) & MK_SHIFT) != 0;
    if (fCtrl && GeneralPrefs().MouseWheelScaling) {
        bool fUp = delta > 0;
        if (psw->grf & fSwOverviewView) {
            int s = psw->scale > 0 ? psw->scale : 100;
            s += fUp ? 5 : -5;
            if (std::abs(s - 100) <= 3)
                s = 100;
            // The overview stays between 5 and 50 percent, so a window with no scale set, taken as
            // 100, goes straight to 50.
            s = std::clamp(s, 5, 50);
            SwSetScale(psw, s);
            StatusMsg("Overview scale %d%%", s);
        } else {
            int s = psw->scale > 0 ? psw->scale : 100;
            s += fUp ? 10 : -10;
            // Lands on exactly 100 when a step comes close to it: 92 plus 10 gives 102, which
            // becomes 100.
            if (std::abs(s - 100) <= 3)
                s = 100;
            s = std::clamp(s, 10, 200);
            SwSetScale(psw, s);
            SwUpdate(psw);
            StatusMsg("Scale %d%%", s);
        }
        return;
    }
    if (lines == WHEEL_PAGESCROLL) {
        SwRunCmd(psw, delta < 0 ? 11 : 12);
        return;
    }
    // A full notch away from the user is 120, so with three lines it gives -3, which scrolls up.
    int32_t n = static_cast<int32_t>(static_cast<int64_t>(lines) * (delta / -120));
    // Fine-grained wheels send less than a notch, which the division turns into 0. Such a message
    // still moves one row: a delta of 60 gives -1.
    if (n == 0 && delta != 0)
        n = delta <= 0 ? 1 : -1;
    if (n == 0)
        return;
    if ((psw->grf & fSwOverviewView) || fShift)
        n *= 3;
    int32_t crow = std::max<int32_t>(1, psw->crow);
    // One message moves by no more than a window of rows, so no text is skipped unseen.
    n = std::clamp(n, -crow, crow);
    // Raised so that turning the wheel does not drag the caret along.
    RaiseScrollNesting();
    SwScrollLines(psw, n);
    LowerScrollNesting();
}

// ---- Small setters ----

void SwSetSelRecord(Sw* psw, const Sel* psel)
{
    // Read before the copy, so it still names the source window even if psel points at this
    // window's own selection.
    Sw* pswFrom = psel->sw;
    psw->sel = *psel;
    psw->sel.doc = psw->pdoc;
    if (psel->flags & fSelRect) {
        if (pswFrom && pswFrom != psw) {
            // Column edges are pixels at the source window's scale, so their distance from the
            // text's left edge is rescaled: 80 pixels at 100 percent becomes 40 at 50 percent.
            int from = pswFrom->scale > 0 ? pswFrom->scale : 100;
            int to = psw->scale > 0 ? psw->scale : 100;
            psw->sel.xLeft = psw->xText + MulDiv(psel->xLeft - pswFrom->xText, to, from);
            psw->sel.xRight = psw->xText + MulDiv(psel->xRight - pswFrom->xText, to, from);
        }
        psw->sel.sw = psw;
    }
}

void SwSetReadOnlyView(Sw* psw, bool f)
{
    if (f)
        psw->grf |= fSwReadOnlyKeys;
    else
        psw->grf &= ~fSwReadOnlyKeys;
}

void SwSetMouseSel(Sw* psw, bool f) { psw->fMouseSel = f ? 1 : 0; }
