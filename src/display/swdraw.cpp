// swdraw.cpp: source-window painting and the display update.
//
// The row table is the window's memory of what is on screen. Edits only mark rows (-1, or the
// dirty bit) and set flag bits; the update here walks the rows against the document, scrolls what
// is still right into place and formats and paints only the rows that changed. A full repaint
// goes through one off-screen bitmap shared by every window.
#include "display/swdraw.h"
#include "extras/diffstate.h"
#include "display/outline.h"
#include "display/swsel.h"
#include "display/flipaint.h"
#include "display/format.h"
#include "display/stymain.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "desk/bookmark.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/docmrk.h"
#include "doc/typing.h"
#include "extras/print.h"
#include "lang/dlex.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "symbols/tgl.h"
#include "commands/cmdmisc.h"
#include "toolbox/bmp.h"
#include "toolbox/color.h"
#include "toolbox/draw.h"
#include "toolbox/font.h"
#include "toolbox/pen.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// Colour items of the configured colour table.
constexpr int icrChangeMarks = 2;
constexpr int icrSavedChangeMarks = 3;
constexpr int icrEndOfFile = 4;
constexpr int icrSelectionBack = 6;
constexpr int icrSelectionBar = 11;
constexpr int icrCurLineIndicator = 15;
constexpr COLORREF crEofSeparator = RGB(0x80, 0x80, 0x80);
constexpr int istyLineNumber = 17;
constexpr int symtCodeBlock = 31;

// Margin bitmaps, loaded once.
HBITMAP hbmpOtlPlus, hbmpOtlMinus, hbmpOtlPlusHot, hbmpOtlMinusHot;
HBITMAP hbmpMark, hbmpMarkHot, hbmpBook, hbmpBookHot;
int dxMark, dyMark, dxBook, dyBook, dxGlyph = 9, dyGlyph = 9;
HFONT hfontMargin;        // small margin font of the "^" mark
HFONT hfontPageLabel;     // "Arial" of the page labels

// The shared off-screen bitmap, grown to the largest client size asked for.
HDC hdcOff;
HBITMAP hbmpOff;
HGDIOBJ hbmpOffPrev;
int cxOff, cyOff;

int cRowsPainted;
int cFullRepaints;

// Kept across a window's update: the line formatted ahead of its repaint.
Fli fliProbe;

// Falls back to 2 pixels while the screen metrics are not set; DyUnit does the same with 4.
int DxGap() { return screenInfo.dx2 > 0 ? screenInfo.dx2 : 2; }
int DyUnit() { return screenInfo.dx4 > 0 ? screenInfo.dx4 : 4; }

bool FGlyphColumn(const Sw* psw) { return (psw->grf & fSwMdi) != 0; }
bool FOverview(const Sw* psw) { return (psw->grf & fSwOverviewView) != 0; }

bool FDocHasLinkMarks(Doc* pdoc) { return pdoc && PmrklLinksIfAny(pdoc) != nullptr; }

bool FShowsLineNumbers(Sw* psw)
{
    if (!psw->pdoc || FOverview(psw))
        return false;
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(psw->pdoc, &dt);
    return dt.ShowLineNumbers != 0;
}

bool FShowsPageBreaks(Sw* psw)
{
    if (!psw->pdoc || !FGlyphColumn(psw))
        return false;
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(psw->pdoc, &dt);
    return dt.ShowPageBreaks != 0;
}

// A printed page starts at the line: the first line of its page in the page table.
bool FPageStartsAt(Doc* pdoc, int32_t ln)
{
    int32_t page = PageOfLine(pdoc, ln, false);
    return page >= 0 && (ln == 0 || PageOfLine(pdoc, ln - 1, false) != page);
}

// The strip of the margin that is painted: the margin's width without the gap before the text.
int DxMarginStrip(const Sw* psw) { return std::max(0, psw->dxMargin - DxGap()); }
// From left to right come the margin, the line numbers and the text. With xText 60, numbers 24
// wide and a margin of 16, the margin begins at 20.
int XMarginLeft(const Sw* psw) { return psw->xText - psw->dxLineNums - psw->dxMargin; }

// Margin width (step B1), with the gap before the line numbers or the text folded in.
int DxMarginOf(Sw* psw)
{
    if (!FGlyphColumn(psw))
        return 4 + DxGap();
    int dx = 8;
    if (!FShowsLineNumbers(psw))
        dx += dxGlyph + 1;
    // Offset of the bookmark column, reset first because the link marks that push it right may
    // have gone.
    psw->dxMarginExtra = 0;
    if (hbmpMark && FDocHasLinkMarks(psw->pdoc)) {
        dx += dxMark + 1;
        psw->dxMarginExtra = dxMark + 1;
    }
    if (hbmpBook && DisplayOpts().ShowBookmarks && FBookmarksOfDoc(psw->pdoc))
        dx += dxBook + 1;
    // With line numbers shown the glyph has no column of its own, so this keeps the strip wide
    // enough for it: 8 becomes 10 with a 9-pixel glyph.
    dx = std::max({dx, dxGlyph + 1, 8});
    return dx + DxGap();
}

// Row flags of a formatted line: the comment state at its end, the start state (the previous
// line's end when it was just formatted, else the lexer-state cache's), inactive code, a page
// starting here, and the lines the row stands for.
uint32_t RowFlagsOfFli(Sw* psw, const Fli& fli, int prevEndsIn)
{
    uint32_t grf = 0;
    if (fli.stateEnd & 0x10)
        grf |= fRowInComment;
    Dlex* pdlex = PdlexOfDoc(psw->pdoc);
    // prevEndsIn is -1 when the line above is not known from the row table; only then is the
    // cached lexer state asked, and only if it is valid for this line.
    bool fStartsIn = prevEndsIn >= 0 ? prevEndsIn != 0
                                     : pdlex && FDlexStateValid(pdlex, fli.ln) && (DlexLineState(pdlex, fli.ln) & 0x10);
    if (fStartsIn)
        grf |= fRowInConstruct;
    if (pdlex && (DlexLineFlags(pdlex, fli.ln) & dlfInactive))
        grf |= fRowInactive;
    if (FShowsPageBreaks(psw) && FPageStartsAt(psw->pdoc, fli.ln))
        grf |= fRowPageStart;
    int32_t cln = std::clamp<int32_t>(fli.lnNext - fli.ln, 1, 0xFFFF);
    return grf | (static_cast<uint32_t>(cln) << sRowLines);
}

// Below the last row: the End of File colour, with gradients on shaded from grey over its top four
// units, and the grey separator when the area starts right after the document's last line.
void FillBelowRows(Sw* psw, HDC hdc, int y, bool fAfterLastLine)
{
    if (y >= psw->rcText.bottom)
        return;
    RECT rc = {XMarginLeft(psw), y, psw->rcText.right, psw->rcText.bottom};
    COLORREF cr = GetColor(icrEndOfFile);
    FillRectColor(hdc, &rc, cr);
    if (FCanUseGradients()) {
        RECT rcGrad = rc;
        // The gradient stops at the text bottom when fewer than four units remain.
        rcGrad.bottom = std::min<LONG>(rc.bottom, y + 4 * DyUnit());
        GradientFillV(hdc, &rcGrad, crEofSeparator, cr);
    }
    // Drawn last, or the fill and the gradient would cover it.
    if (fAfterLastLine) {
        RECT rcSep = {rc.left, y, rc.right, y + 1};
        FillRectColor(hdc, &rcSep, crEofSeparator);
    }
}

// The compare views' one shade for the lines of every difference span: darker on a light
// background, lighter on a dark one.
COLORREF DiffShadeOf(COLORREF crBack)
{
    int r = GetRValue(crBack), g = GetGValue(crBack), b = GetBValue(crBack);
    bool fLight = (r + g + b) / 3 >= 128;
    // White, 255, darkens to 255 - 31 = 224; a dark 30 lightens to 30 + 225 / 6 = 67.
    auto f = [fLight](int c) { return fLight ? c - c / 8 : c + (255 - c) / 6; };
    return RGB(f(r), f(g), f(b));
}

// The state of a compare view's document, or null.
DiffState* PdsOfCompareView(Sw* psw)
{
    // Compare views alone read the state; another window on the same document is drawn without
    // difference shades.
    return (psw->grf & fSwCompareView) && psw->pdoc ? psw->pdoc->compareState : nullptr;
}

// A line's background: the window's (in a compare view shaded inside a difference span),
// blended a quarter towards the selection colour inside a selection shown by whole lines, or the
// current-line colour on the line of a one-line selection.
COLORREF BackColorOfLine(Sw* psw, int32_t ln, COLORREF crBack)
{
    // The shade is applied first, so a whole-line selection is blended over it, while the
    // current-line colour below replaces it.
    if (DiffState* pds = PdsOfCompareView(psw); pds && pds->SpanHolding(ln))
        crBack = DiffShadeOf(crBack);
    const Sel& sel = psw->sel;
    if (sel.doc != psw->pdoc || ln < sel.lnFirst || ln > sel.lnLast)
        return crBack;
    if ((sel.flags & fSelLineHighlight) && !FSelEmpty(&sel)) {
        COLORREF crSel = GetColor(icrSelectionBack);
        // A background channel of 255 and a selection channel of 51 give (765 + 51) / 4 = 204.
        auto mix = [](int a, int b) { return (3 * a + b) / 4; };
        return RGB(mix(GetRValue(crBack), GetRValue(crSel)), mix(GetGValue(crBack), GetGValue(crSel)),
                   mix(GetBValue(crBack), GetBValue(crSel)));
    }
    if (DisplayOpts().ShowCurLineMarker && FGlyphColumn(psw) && sel.lnFirst == sel.lnLast)
        return GetColor(icrCurLineIndicator);
    return crBack;
}

// Makes the window's row table hold at least n rows; false when it cannot grow.
bool FEnsureRows(Sw* psw, int n)
{
    // Only grows the table; dropping rows is left to direct calls of FSwSetRowCount. Growth may
    // move the rows, so callers fetch the row pointer again afterwards.
    return n <= psw->crow || FSwSetRowCount(psw, n);
}

// A pass for the window at its scale: its own font when it has one (no mono-font view then),
// else the mono-font view's or the document type's.
Lang* FormatBeginForSw(Sw* psw, HDC hdc)
{
    Lang* plang = FormatBegin(psw->pdoc, 0, hdc, psw->fMonoFontView != 0 && !psw->pfontOwn);
    if (psw->pfontOwn)
        FormatSetBaseFont(psw->pfontOwn);
    // A scale that is not set, zero or less, counts as 100 percent.
    FormatSetScale(psw->scale > 0 ? psw->scale : 100);
    return plang;
}

// Line numbers of rows [irowFirst, irowLim) in forced style 17 on its own background, each on
// its row's baseline. A compare view numbers its lines by the compared file's lines: a line that
// stands for the same file line as the one above it (a filler, or a line a changed block gained)
// shows none.
void PaintLineNumbers(Sw* psw, int irowFirst, int irowLim, HDC hdc)
{
    if (psw->dxLineNums <= 0 || irowFirst >= irowLim)
        return;
    SwRow* rgrow = ProwsOfSw(psw);
    COLORREF crBack = StyleBackColor(istyLineNumber);
    int xNums = psw->xText - psw->dxLineNums;
    // Uses the bare set-up instead of SwBeginFormat, so the selection, the folding and the minimum
    // heights of the text pass do not apply to the numbers.
    FormatBeginForSw(psw, hdc);
    FormatSetBackColor(crBack);
    FormatSetForcedStyle(istyLineNumber);
    const char* szFmt = FormatLineNumberFormat(psw->pdoc);
    const DiffState* pds = PdsOfCompareView(psw);
    int y = psw->rcText.top + DyRowsBefore(psw, irowFirst);
    for (int i = irowFirst; i < irowLim; ++i) {
        const SwRow& row = rgrow[i];
        // A row marked -1 has no line to number but still takes up its height, so y must move past
        // it.
        if (row.ln < 0) {
            y += row.dyRow;
            continue;
        }
        char sz[32];
        int32_t lnShown = pds ? pds->MapLine(row.ln) : row.ln;
        if (pds && pds->MapLine(row.ln - 1) == lnShown)
            strcpy(sz, " ");   // "" would end the override and show the line's own text
        else
            snprintf(sz, sizeof sz, szFmt, static_cast<unsigned>(lnShown + 1));
        FormatSetOverrideText(sz);
        FormatDocLine(row.ln);
        const Fli* pfli = PfliCur();
        int dyAbove = 0;
        if (pfli->dyLine < row.dyRow) {
            int dyExtra = row.dyRow - pfli->dyLine;
            // Puts about three quarters of the spare height above the number: 6 spare pixels give
            // 6 - 8 / 4 = 4 above and 2 below. Both strips are filled here because FliPaint covers
            // just the number's own height.
            dyAbove = dyExtra - (dyExtra + 2) / 4;
            RECT rcAbove = {xNums, y, psw->xText, y + dyAbove};
            FillRectColor(hdc, &rcAbove, crBack);
            RECT rcBelow = {xNums, y + dyAbove + pfli->dyLine, psw->xText, y + row.dyRow};
            FillRectColor(hdc, &rcBelow, crBack);
        }
        FliPaint(pfli, fFliPaintAll, hdc, xNums, y + dyAbove, xNums, psw->xText);
        y += row.dyRow;
    }
    FormatSetOverrideText(nullptr);
    FormatEnd();
}

// The gap between the margin strip and the numbers or the text.
void PaintGap(Sw* psw, int irowFirst, int irowLim, HDC hdc)
{
    int x = XMarginLeft(psw) + DxMarginStrip(psw);
    int xRight = psw->xText - psw->dxLineNums;
    if (x >= xRight)
        return;
    int yTop = psw->rcText.top + DyRowsBefore(psw, irowFirst);
    int yBottom = psw->rcText.top + DyRowsBefore(psw, irowLim);
    RECT rc = {x, yTop, xRight, yBottom};
    // The gap takes the colour of what lies to its right, the numbers when shown and otherwise the
    // text.
    FillRectColor(hdc, &rc, psw->dxLineNums > 0 ? StyleBackColor(istyLineNumber) : SwGetBackColor(psw));
}

COLORREF RgbBracketShade(COLORREF crGround)
{
    int r = GetRValue(crGround), g = GetGValue(crGround), b = GetBValue(crGround);
    // All three channels must reach 100 for a light ground, so pure yellow with its blue of 0
    // takes the dark branch. A channel of 240 on a light ground becomes 180; one of 30 on a dark
    // ground becomes 105.
    bool fLight = r >= 100 && g >= 100 && b >= 100 && (r + g + b) / 3 >= 128;
    auto f = [fLight](int c) { return fLight ? c * 3 / 4 : c + (255 - c) / 3; };
    return RGB(f(r), f(g), f(b));
}

// The x where the line's first non-blank stands, after horizontal scrolling. It can lie left of
// the text area once the window is scrolled to the right.
int XIndentOfLine(Sw* psw, int32_t ln)
{
    Sln sln;
    DocFetchLine(psw->pdoc, ln, &sln);
    int cch = 0, dx = 0;
    // The blanks as this window draws them: in its own font when it has one.
    FontInfo* pfi = psw->pfontOwn ? FontInfoGet(0, psw->pfontOwn) : FontOfDoc(psw->pdoc, false);
    // Scales the width of a blank as the formatter scales the text, with 7 pixels assumed when the
    // font gives none.
    int dxChar = pfi && pfi->dxSpace > 0 ? MulDiv(pfi->dxSpace, psw->scale > 0 ? psw->scale : 100, 100) : 7;
    int tab = std::max(1, TabWidthOfDoc(psw->pdoc));
    // dx counts columns, and a tab jumps to the next stop: with a tab width of 4, column 5 goes to
    // (5 / 4 + 1) * 4 = 8.
    for (; cch < sln.cch && (sln.rgch[cch] == ' ' || sln.rgch[cch] == '\t'); ++cch)
        dx = sln.rgch[cch] == '\t' ? (dx / tab + 1) * tab : dx + 1;
    return psw->xText - psw->xScroll + dx * dxChar;
}

// The glyphs of the blocks the window itself folded or unfolded (a folded range of lines need
// not be a block of the document).
void PaintWindowBlockGlyphs(Sw* psw, int irowFirst, int irowLim, HDC hdc)
{
    SwRow* rgrow = ProwsOfSw(psw);
    if (!rgrow || !hbmpOtlPlus || !hbmpOtlMinus)
        return;
    int xGlyph = XMarginLeft(psw) + (DxMarginStrip(psw) - dxGlyph) / 2;
    for (int i = 0; i < COutlineBlocks(psw->poutline); ++i) {
        int32_t lnFirst, lnEnd;
        bool fExpanded;
        if (!FOutlineBlock(psw->poutline, i, &lnFirst, &lnEnd, &fExpanded))
            continue;
        int irow = IrowOfLine(psw, lnFirst);
        // IrowOfLine may return the row of a fold that contains the line. A glyph is drawn only
        // where the block's first line is the line of the row itself.
        if (irow < irowFirst || irow >= irowLim || rgrow[irow].ln != lnFirst)
            continue;
        bool fFolded = OutlineCollapsedAt(psw->poutline, lnFirst, nullptr);
        int x = DisplayOpts().OutlineIndent ? XIndentOfLine(psw, lnFirst) - dxGlyph - 1 : xGlyph;
        int y = psw->rcText.top + DyRowsBefore(psw, irow) + (rgrow[irow].dyRow - dyGlyph + 1) / 2;
        DrawBitmap(hdc, fFolded ? hbmpOtlPlus : hbmpOtlMinus, x, y, SRCCOPY);
    }
}

// Outline glyphs and nesting brackets of the blocks of the document's lexer-state cache over the
// rows [irowFirst, irowLim).
void PaintOutlineMarks(Sw* psw, int irowFirst, int irowLim, HDC hdc)
{
    // The window's own blocks come first because they need no lexer state; the tests below may
    // return early when the document has none.
    if ((psw->grf & fSwOutlineMarks) && irowFirst < irowLim && ProwsOfSw(psw))
        PaintWindowBlockGlyphs(psw, irowFirst, irowLim, hdc);
    Dlex* pdlex = psw->pdoc ? PdlexOfDoc(psw->pdoc) : nullptr;
    if (!pdlex || !pdlex->spans2 || irowFirst >= irowLim)
        return;
    const DisplayOptions& opts = DisplayOpts();
    bool fGlyphs = (psw->grf & fSwOutlineMarks) != 0;
    if (!fGlyphs && !opts.ShowNestingLines)
        return;
    SwRow* rgrow = ProwsOfSw(psw);
    // The limit is the end of the whole window, not of the painted rows, so blocks starting
    // further down are visited too.
    int32_t lnFirst = rgrow[irowFirst].ln, lnLim = LnAfterLastRow(psw);
    // A first row marked stale gives no line to compare the spans with, so the marks wait for a
    // later margin paint.
    if (lnFirst < 0)
        return;
    int xStrip = XMarginLeft(psw), dxStrip = DxMarginStrip(psw);
    Spans* pspans = pdlex->spans2;
    for (int i = 0; i < pspans->Count(); ++i) {
        const SpanEntry* pspan = pspans->At(i);
        // The early exit relies on the spans being ordered by their start line.
        if (pspan->lnStart >= lnLim)
            break;
        // Skips blocks that end above the painted rows and blocks that lie on a single line, which
        // have nothing to fold or bracket.
        if (pspan->lnEnd < lnFirst || pspan->lnEnd <= pspan->lnStart)
            continue;
        bool fCode = pspan->value == symtCodeBlock;
        bool fFolded = OutlineCollapsedAt(psw->poutline, pspan->lnStart, nullptr);
        // Plain code blocks get a glyph only when the option asks for all blocks, or when folded,
        // so that the fold stays visible.
        bool fGlyph = fGlyphs && (!fCode || opts.OutlineAllBlocks || fFolded);
        if (!fGlyph && !opts.ShowNestingLines)
            continue;
        int irowStart = IrowOfLine(psw, pspan->lnStart);
        if (irowStart >= 0 && rgrow[irowStart].ln != pspan->lnStart)
            continue;   // hidden inside a folded block
        // A block that begins off screen has no row; its bracket then starts at the top of the
        // text area.
        int yStart = irowStart >= 0 ? psw->rcText.top + DyRowsBefore(psw, irowStart) : psw->rcText.top;
        int dyRow = irowStart >= 0 ? rgrow[irowStart].dyRow : 0;
        int yGlyphTop = yStart + (dyRow - dyGlyph + 1) / 2;
        int xGlyph = xStrip + (dxStrip - dxGlyph) / 2;
        if (fGlyph && opts.OutlineIndent && irowStart >= 0)
            xGlyph = XIndentOfLine(psw, pspan->lnStart) - dxGlyph - 1;
        int xBracket = xGlyph + dxGlyph / 2;
        int yBracketTop = yGlyphTop + dyGlyph / 2;
        if (fGlyph && irowStart >= 0 && hbmpOtlMinus) {
            DrawBitmap(hdc, fFolded ? hbmpOtlPlus : hbmpOtlMinus, xGlyph, yGlyphTop, SRCCOPY);
            // Where a glyph is drawn the bracket hangs from its lower edge instead of its centre.
            yBracketTop = yGlyphTop + dyGlyph;
        }
        if (fFolded)
            continue;   // one row: nothing to bracket
        // Without a glyph the bracket moves left of the block's indentation. SwBracketX repeats
        // this formula, so the two must change together.
        if (opts.ShowNestingLines && !fGlyph && irowStart >= 0)
            xBracket = XIndentOfLine(psw, pspan->lnStart) - (dxGlyph + 1) / 2 - 2;
        int yEnd = YOfLine(psw, pspan->lnEnd);
        // When the end line is on screen the bracket stops 3 pixels before its y; otherwise it
        // runs to the end of the painted rows.
        int yBracketBottom = yEnd >= 0 ? yEnd - 3 : psw->rcText.top + DyRowsBefore(psw, irowLim);
        if (irowStart < 0)
            yBracketTop = psw->rcText.top;
        if (yBracketBottom <= yBracketTop)
            continue;
        // The shade must stand out from the ground below it, and an indented bracket may lie over
        // the text rather than the margin strip.
        bool fInStrip = xBracket >= xStrip && xBracket < xStrip + dxStrip;
        COLORREF cr = RgbBracketShade(fInStrip && FGlyphColumn(psw) ? GetColor(icrSelectionBar) : SwGetBackColor(psw));
        // The pen comes from a cache, so it is deselected afterwards and not deleted.
        HGDIOBJ hpenOld = ::SelectObject(hdc, HpenCachedThin(PS_SOLID, cr));
        // A 9-pixel glyph gives 5 - 2 = 3 pixels; the tick never shrinks below 1.
        int dxTick = std::max(1, (dxGlyph + 1) / 2 - 2);
        // The upper tick marks a visible start without a glyph. Drawing it from right to left
        // leaves the pen at the corner, where the vertical line goes on.
        if (irowStart >= 0 && !fGlyph) {
            ::MoveToEx(hdc, xBracket + dxTick, yBracketTop, nullptr);
            ::LineTo(hdc, xBracket, yBracketTop);
        } else {
            ::MoveToEx(hdc, xBracket, yBracketTop, nullptr);
        }
        ::LineTo(hdc, xBracket, yBracketBottom);
        // LineTo leaves out its end point, so the extra pixel makes the lower tick as long as the
        // upper one.
        if (yEnd >= 0)
            ::LineTo(hdc, xBracket + dxTick + 1, yBracketBottom);
        ::SelectObject(hdc, hpenOld);
    }
}

}  // namespace

// ---- Resources ----

void LoadSwMarginBitmaps()
{
    // The first bitmap stands for the whole set: once it is loaded, later calls return here.
    if (hbmpOtlPlus)
        return;
    HINSTANCE hinst = ::GetModuleHandleW(nullptr);
    hbmpOtlPlus = HbmpLoadScaled(hinst, "bmpOtlPlus");
    hbmpOtlMinus = HbmpLoadScaled(hinst, "bmpOtlMinus");
    hbmpOtlPlusHot = HbmpLoadScaled(hinst, "bmpOtlPlusHot");
    hbmpOtlMinusHot = HbmpLoadScaled(hinst, "bmpOtlMinusHot");
    hbmpMark = HbmpLoadScaled(hinst, "FileLink");
    hbmpMarkHot = HbmpLoadScaled(hinst, "FileLinkHot");
    hbmpBook = HbmpLoadScaled(hinst, "BookMark");
    hbmpBookHot = HbmpLoadScaled(hinst, "BookMarkHot");
    // A missing glyph bitmap still leaves room of 9 pixels scaled to the screen, while the sizes
    // of missing marks become 0.
    if (!FGetBitmapSize(hbmpOtlPlus, &dxGlyph, &dyGlyph))
        dxGlyph = dyGlyph = ScaleToDpi(9);
    if (!FGetBitmapSize(hbmpMark, &dxMark, &dyMark))
        dxMark = dyMark = 0;
    if (!FGetBitmapSize(hbmpBook, &dxBook, &dyBook))
        dxBook = dyBook = 0;
}

void FreeSwMarginBitmaps()
{
    // Clearing each handle matters as much as deleting it: hbmpOtlPlus at null lets the next
    // LoadSwMarginBitmaps load the set again.
    for (HBITMAP* p : {&hbmpOtlPlus, &hbmpOtlMinus, &hbmpOtlPlusHot, &hbmpOtlMinusHot, &hbmpMark, &hbmpMarkHot, &hbmpBook,
                       &hbmpBookHot}) {
        if (*p)
            ::DeleteObject(*p);
        *p = nullptr;
    }
    // Both fonts are made on first use in SwPaintMargin, so a null handle is enough to have them
    // made anew.
    for (HFONT* p : {&hfontMargin, &hfontPageLabel}) {
        if (*p)
            ::DeleteObject(*p);
        *p = nullptr;
    }
    FreeSwOffscreen();
}

void FreeSwOffscreen()
{
    // GDI does not delete a bitmap that is selected into a context, so the original one goes back
    // in before the context and the bitmap are freed.
    if (hdcOff) {
        ::SelectObject(hdcOff, hbmpOffPrev);
        ::DeleteDC(hdcOff);
    }
    if (hbmpOff)
        ::DeleteObject(hbmpOff);
    hdcOff = nullptr;
    hbmpOff = nullptr;
    // Zero sizes make the next FGrowOffscreen take its size from the new request alone.
    cxOff = cyOff = 0;
}

HBITMAP HbmpSwMark() { return hbmpMark; }
HBITMAP HbmpSwBookmark() { return hbmpBook; }

int CSwRowsPaintedForTest() { return cRowsPainted; }
int CSwFullRepaintsForTest() { return cFullRepaints; }
void ResetSwPaintCountsForTest() { cRowsPainted = cFullRepaints = 0; }

COLORREF SwGetBackColor(Sw* psw) { return psw->fOwnBack ? psw->crOwnBack : DefaultBackColor(); }

// ---- Formatter set-up ----

Lang* SwBeginFormat(Sw* psw, HDC hdc)
{
    // Loaded here because DxMarginOf below needs the bitmap sizes.
    if (!hbmpOtlPlus)
        LoadSwMarginBitmaps();
    Doc* pdoc = psw->pdoc;
    Lang* plang = FormatBeginForSw(psw, hdc);
    FormatSetCaretLine(pdoc, LnCommentCaretLine(pdoc));
    int scale = psw->scale > 0 ? psw->scale : 100;
    if (FOverview(psw) && scale < 30)
        FormatSetMinimal();
    if (FOverview(psw))
        FormatSetMetricsBand(false);
    if (psw->fOwnBack)
        FormatSetBackColor(psw->crOwnBack);
    if (psw->fOwnFore)
        FormatSetTextColor(psw->crOwnFore);
    if (FShowsLineNumbers(psw)) {
        // The column is measured again only after a scale change or while it has no width. The
        // trial line in style 17 runs between a save and a restore of the formatter state, so the
        // override text and forced style do not reach the text pass.
        if (psw->scaleNums != scale || psw->dxLineNums <= 0) {
            void* pstate = FormatSaveState();
            char sz[32];
            snprintf(sz, sizeof sz, FormatLineNumberFormat(pdoc), 0u);
            FormatSetOverrideText(sz);
            FormatSetForcedStyle(istyLineNumber);
            FormatDocLine(0);
            const Fli* pfli = PfliCur();
            psw->dxLineNums = pfli->dxTotal;
            psw->dyNumsAscent = pfli->dyAscent;
            psw->dyNumsDescent = pfli->dyDescent;
            psw->scaleNums = scale;
            FormatRestoreState(pstate);
        }
    } else {
        psw->dxLineNums = psw->dyNumsAscent = psw->dyNumsDescent = 0;
    }
    psw->dxMargin = DxMarginOf(psw);
    psw->xText = psw->dxSymPane + psw->dxMargin + psw->dxLineNums;
    FormatSetOutline(psw->poutline);
    // Rows become at least as tall as the line numbers need, so a number beside small text is not
    // cut off.
    FormatSetMinLineMetrics(psw->dyNumsAscent, psw->dyNumsDescent);
    // An MDI window shows its selection when it is current or is flagged to draw it anyway; an
    // embedded window shows it without being current. The held flag overrides both.
    bool fSel = !(psw->grf & fSwSelHeld) && ((psw->grf & fSwSelDrawn) || PswCurrent() == psw || !(psw->grf & fSwMdi));
    // Rectangular and whole-line selections are kept from the formatter; the whole-line kind is
    // coloured through BackColorOfLine.
    FormatSetSelection(fSel && !(psw->sel.flags & (fSelRect | fSelLineHighlight)) && !FSelEmpty(&psw->sel), &psw->sel);
    return plang;
}

void SwEndFormat(Sw* /*psw*/) { FormatEnd(); }

void SwFormatLineInto(Sw* psw, int32_t ln, int ichProbe, int quick, Fli* pfli)
{
    // Works both inside a running pass and on its own. Inside one it saves and restores the
    // formatter state; alone it borrows the window's context and opens and closes a pass.
    bool fOwnPass = !FormatPassActive();
    HDC hdc = nullptr;
    if (fOwnPass) {
        hdc = ::GetDC(psw->hwnd);
        SwBeginFormat(psw, hdc);
    }
    void* pstate = fOwnPass ? nullptr : FormatSaveState();
    FormatSetProbeColumn(ichProbe);
    FormatSetQuickMode(quick);
    FormatDocLine(ln);
    // Copied before the pass ends or the state is restored, while the current line is still the
    // one just formatted. A caller that passes the current line itself needs no copy.
    if (pfli != PfliCur())
        *pfli = *PfliCur();
    if (fOwnPass) {
        SwEndFormat(psw);
        ::ReleaseDC(psw->hwnd, hdc);
    } else {
        FormatRestoreState(pstate);
    }
}

int SwStyleAt(Sw* psw, int32_t ln, int ich)
{
    // A line outside the document gives style 0, as does a column for which the formatter reports
    // no style.
    if (!psw || !psw->pdoc || ln < 0 || ln >= psw->pdoc->cln)
        return 0;
    // The bare set-up suffices for a style and leaves the window's margin and text position
    // unchanged.
    FormatBeginForSw(psw, nullptr);
    FormatSetProbeColumn(ich);
    FormatDocLine(ln);
    int isty = PfliCur()->styleProbe;
    FormatEnd();
    return isty >= 0 ? isty : 0;
}

// ---- Painting rows ----

int SwPaintRows(Sw* psw, int y, int32_t ln, int irow, int crow, HDC hdc, int32_t* plnNext)
{
    Doc* pdoc = psw->pdoc;
    int irowStart = irow;
    int yStart = y;
    bool fToBottom = crow < 0;
    bool fFromTop = irow == 0 && y == psw->rcText.top;
    if (!pdoc) {
        if (plnNext)
            *plnNext = ln;
        return y;
    }
    SwBeginFormat(psw, hdc);
    // Read after SwBeginFormat, which may just have moved xText.
    int xLeft = psw->xText;
    int xRight = psw->rcText.right;
    bool fReachedEnd = false;
    COLORREF crBack = SwGetBackColor(psw), crBackSet = crBack;
    for (int c = 0; fToBottom || c < crow; ++c) {
        if (ln >= pdoc->cln) {
            fReachedEnd = true;
            break;
        }
        COLORREF crLine = BackColorOfLine(psw, ln, crBack);
        if (crLine != crBackSet) {
            // The formatter is told only when the colour changes, so crBackSet must follow each
            // change.
            FormatSetBackColor(crLine);
            crBackSet = crLine;
        }
        FormatDocLine(ln);
        const Fli* pfli = PfliCur();
        int dy = pfli->dyLine;
        // A row that does not fit completely is not painted; the area it would take is filled
        // below. The table must hold the row before it is written.
        if (y + dy > psw->rcText.bottom || !FEnsureRows(psw, irow + 1))
            break;
        SwRow& row = ProwsOfSw(psw)[irow];
        // The mark flags survive only if the row already showed this line. SwPaintMargin works
        // them out again from the document.
        uint32_t grfKeep = row.ln == ln ? row.grfRow & (fRowBookmark | fRowMark3) : 0;
        row.ln = ln;
        // The width is stored in 16 bits, so a very long line is capped at 32767.
        row.dxRow = static_cast<int16_t>(std::min(32767, psw->xText + pfli->dxTotal + DxGap()));
        row.dyRow = static_cast<int16_t>(dy);
        int prevEndsIn = -1;
        if (irow > 0) {
            const SwRow& rowPrev = ProwsOfSw(psw)[irow - 1];
            if (rowPrev.ln >= 0 && rowPrev.ln + ClnOfRow(rowPrev) == ln)
                prevEndsIn = (rowPrev.grfRow & fRowInComment) != 0;
        }
        row.grfRow = RowFlagsOfFli(psw, *pfli, prevEndsIn) | grfKeep;
        FliPaint(pfli, fFliPaintAll, hdc, xLeft - psw->xScroll, y, xLeft, xRight);
        ++cRowsPainted;
        y += dy;
        // Moves on by at least one line, so the loop ends even if lnNext does not lie beyond ln.
        ln = std::max(ln + 1, pfli->lnNext);
        ++irow;
    }
    // The text pass must end here because PaintLineNumbers opens a pass of its own.
    SwEndFormat(psw);
    PaintLineNumbers(psw, irowStart, irow, hdc);
    PaintGap(psw, irowStart, irow, hdc);
    SwPaintMargin(psw, irowStart, irow, hdc);
    if (fToBottom) {
        // Whatever rows lay below belong to nothing on screen any more.
        if (irow < psw->crow)
            FSwSetRowCount(psw, irow);
        FillBelowRows(psw, hdc, y, fReachedEnd || ln >= pdoc->cln);
        // Only a paint from the first row down to the bottom brings the whole window up to date; a
        // partial one must leave the flags for the rows it did not touch.
        if (fFromTop) {
            psw->grf &= ~(fSwRowsDirty | fSwInvalid | fSwMarginDirty);
            // Remembers that the rows were drawn before the document's symbols were parsed.
            bool fAwaiting = pdoc->lang && (!pdoc->tgl || pdoc->tgl->state != tglParsed);
            SetFlagBits(&psw->grf, fSwAwaitingParse, fAwaiting);
        }
    }
    (void)yStart;
    if (plnNext)
        *plnNext = ln;
    return y;
}

// ---- The margin ----

void SwPaintMargin(Sw* psw, int irowFirst, int irowLim, HDC hdc)
{
    irowFirst = std::max(0, irowFirst);
    irowLim = std::min(irowLim, psw->crow);
    if (irowFirst >= irowLim || !psw->pdoc)
        return;
    SwRow* rgrow = ProwsOfSw(psw);
    // The flags are cleared first and set again where a mark is really drawn, so they describe
    // what the strip shows now.
    for (int i = irowFirst; i < irowLim; ++i)
        rgrow[i].grfRow &= ~(fRowBookmark | fRowMark3);
    if (!hbmpOtlPlus)
        LoadSwMarginBitmaps();
    Doc* pdoc = psw->pdoc;
    const DisplayOptions& opts = DisplayOpts();
    int xStrip = XMarginLeft(psw);
    int dxStrip = DxMarginStrip(psw);
    int yFirst = psw->rcText.top + DyRowsBefore(psw, irowFirst);
    int yLim = yFirst + DyRows(psw, irowFirst, irowLim);
    // This fill erases the old marks. What follows is layered on top in order: current line,
    // change marks, link marks and bookmarks, page breaks, and last the outline.
    RECT rcStrip = {xStrip, yFirst, xStrip + dxStrip, yLim};
    FillRectColor(hdc, &rcStrip, FGlyphColumn(psw) ? GetColor(icrSelectionBar) : SwGetBackColor(psw));

    // Current line indicator.
    const Sel& sel = psw->sel;
    if (opts.ShowCurLineMarker && FGlyphColumn(psw) && sel.lnFirst == sel.lnLast) {
        int irow = IrowOfLine(psw, sel.lnFirst);
        if (irow >= irowFirst && irow < irowLim) {
            int y = psw->rcText.top + DyRowsBefore(psw, irow);
            RECT rc = {xStrip, y, xStrip + dxStrip, y + rgrow[irow].dyRow};
            FillRectColor(hdc, &rc, GetColor(icrCurLineIndicator));
        }
    }

    // Change marks, beside each row whose line lies in a changed block, "^" where lines of the
    // file were deleted just above.
    if (opts.ShowChangemarks && !FOverview(psw)) {
        int y = yFirst;
        // The height is added in the loop header, so a continue still moves y on; the addition
        // must come before the index changes.
        for (int i = irowFirst; i < irowLim; y += rgrow[i].dyRow, ++i) {
            int kind = 0;
            if (rgrow[i].ln < 0 || !KindOfLineChange(pdoc, rgrow[i].ln, &kind))
                continue;
            int irun = IrglLookup(pdoc->hrglBlocks, rgrow[i].ln);
            bool fSaved = false;
            if (kind == 1 && irun >= 0) {
                // Both generations are compared in their low 16 bits. A block of generation 3 in a
                // document saved at generation 5 gets the saved colour; one of generation 5 or
                // later keeps the unsaved colour.
                uint32_t gen = PrunOfDoc(pdoc, irun)->generation & 0xFFFF;
                fSaved = gen < (static_cast<uint32_t>(pdoc->saveGeneration) & 0xFFFF);
            }
            COLORREF cr = GetColor(fSaved ? icrSavedChangeMarks : icrChangeMarks);
            RECT rc = {xStrip, y, xStrip + dxStrip, y + rgrow[i].dyRow};
            FillRectColor(hdc, &rc, cr);
            if (kind == 2) {
                // Made once and kept for all windows until FreeSwMarginBitmaps.
                if (!hfontMargin) {
                    FontDesc fd;
                    FontDescSet(&fd, "Arial", 24);
                    hfontMargin = FontCreate(0, &fd);
                }
                HGDIOBJ hfontOld = ::SelectObject(hdc, hfontMargin);
                int bkOld = ::SetBkMode(hdc, TRANSPARENT);
                COLORREF crOld = ::SetTextColor(hdc, RGB(0, 0, 0));
                UINT taOld = ::SetTextAlign(hdc, TA_LEFT | TA_TOP);
                ::ExtTextOutW(hdc, xStrip + std::min(5, std::max(0, dxStrip - 5)), y, ETO_CLIPPED, &rc, L"^", 1, nullptr);
                ::SetTextAlign(hdc, taOld);
                ::SetTextColor(hdc, crOld);
                ::SetBkMode(hdc, bkOld);
                ::SelectObject(hdc, hfontOld);
            }
        }
    }

    // Marks of the source-link list and bookmarks.
    if (psw->dxMargin - DxGap() > 7) {
        MarkList* pmrkl = PmrklLinksIfAny(pdoc);
        bool fBooks = opts.ShowBookmarks && FBookmarksOfDoc(pdoc);
        int y = yFirst;
        for (int i = irowFirst; i < irowLim; y += rgrow[i].dyRow, ++i) {
            int32_t ln = rgrow[i].ln;
            if (ln < 0)
                continue;
            if (pmrkl && hbmpMark && ImarkAtLine(pmrkl, ln) >= 0) {
                DrawBitmap(hdc, hbmpMark, xStrip, y + (rgrow[i].dyRow - dyMark) / 2, SRCCOPY);
                rgrow[i].grfRow |= fRowMark3;
            }
            if (fBooks && hbmpBook && FBookmarkAtLine(pdoc, ln)) {
                // The offset keeps bookmarks in their own column, even on rows that have no link
                // mark.
                DrawBitmap(hdc, hbmpBook, xStrip + psw->dxMarginExtra, y + (rgrow[i].dyRow - dyBook) / 2, SRCCOPY);
                rgrow[i].grfRow |= fRowBookmark;
            }
        }
    }

    // Page breaks: a guide-coloured line over the text and the page's label.
    if (FShowsPageBreaks(psw)) {
        int y = yFirst;
        for (int i = irowFirst; i < irowLim; y += rgrow[i].dyRow, ++i) {
            if (!(rgrow[i].grfRow & fRowPageStart) || rgrow[i].ln < 0)
                continue;
            if (rgrow[i].ln > 0) {
                RECT rc = {psw->xText, y, psw->rcText.right, y + 1};
                FillRectColor(hdc, &rc, GuideLineColor());
            }
            // A link mark or bookmark takes the place of the label, which would be drawn over it.
            // This relies on the flags set just above.
            if (rgrow[i].grfRow & (fRowBookmark | fRowMark3))
                continue;
            if (!hfontPageLabel) {
                FontDesc fd;
                FontDescSet(&fd, "Arial", 32);
                hfontPageLabel = FontCreate(0, &fd);
            }
            char sz[24];
            // Page numbers count from 0 in the table, so page 0 is labelled "p1".
            snprintf(sz, sizeof sz, "p%d", PageOfLine(pdoc, rgrow[i].ln, false) + 1);
            wchar_t wsz[24];
            // With a length of -1 the count includes the closing null, which must not be drawn.
            int cwch = ::MultiByteToWideChar(CP_UTF8, 0, sz, -1, wsz, 24) - 1;
            HGDIOBJ hfontOld = ::SelectObject(hdc, hfontPageLabel);
            int bkOld = ::SetBkMode(hdc, TRANSPARENT);
            COLORREF crOld = ::SetTextColor(hdc, RGB(0, 0, 0));
            UINT taOld = ::SetTextAlign(hdc, TA_LEFT | TA_TOP);
            RECT rc = {xStrip, y, psw->xText, y + rgrow[i].dyRow};
            ::ExtTextOutW(hdc, xStrip, y, ETO_CLIPPED, &rc, wsz, cwch, nullptr);
            ::SetTextAlign(hdc, taOld);
            ::SetTextColor(hdc, crOld);
            ::SetBkMode(hdc, bkOld);
            ::SelectObject(hdc, hfontOld);
        }
    }

    if (!FOverview(psw) && !(psw->grf & fSwCompareView))
        PaintOutlineMarks(psw, irowFirst, irowLim, hdc);
}

void SwRepaintMargin(Sw* psw)
{
    if (!(psw->grf & fSwMarginDirty) || !psw->hwnd)
        return;
    // Cleared before painting, so a request made in the meantime is not lost.
    psw->grf &= ~fSwMarginDirty;
    HDC hdc = SwGetDC(psw);
    SwPaintMargin(psw, 0, psw->crow, hdc);
    SwReleaseDC(psw);
}

// ---- Repainting ----

namespace {

// The client picture of a full repaint: rows from the top line, to the bottom.
void PaintAll(Sw* psw, HDC hdc)
{
    SwRow* rgrow = ProwsOfSw(psw);
    (void)rgrow;
    // Emptying the table first makes the painter build each row anew and keeps the old rows from
    // counting as predecessors.
    FSwSetRowCount(psw, 0);
    int32_t lnNext;
    SwPaintRows(psw, psw->rcText.top, psw->lnTop, 0, -1, hdc, &lnNext);
}

bool FOffscreenAllowed(const Sw* psw)
{
    return !FOverview(psw) && FDblBufferAllowed() && !(AppFlags() & appfNoDoubleBuffer);
}

// The shared bitmap at least cx by cy; false when it cannot be had (direct painting).
bool FGrowOffscreen(HDC hdcRef, int cx, int cy)
{
    if (hdcOff && cx <= cxOff && cy <= cyOff)
        return true;
    // Grows in both directions and never shrinks: after 800 by 600, a request for 600 by 900 gives
    // 800 by 900.
    int cxNew = std::max(cx, cxOff), cyNew = std::max(cy, cyOff);
    RECT rc = {0, 0, cxNew, cyNew};
    HBITMAP hbmp = HbmpCompatible(hdcRef, &rc);
    // Nothing has been replaced yet, so an older, smaller bitmap stays usable for other windows.
    if (!hbmp)
        return false;
    if (!hdcOff) {
        hdcOff = ::CreateCompatibleDC(hdcRef);
        if (!hdcOff) {
            ::DeleteObject(hbmp);
            return false;
        }
        // The context's original bitmap is kept for FreeSwOffscreen. On later growth the new
        // bitmap is selected first, which frees the old one for deletion.
        hbmpOffPrev = ::SelectObject(hdcOff, hbmp);
    } else {
        ::SelectObject(hdcOff, hbmp);
        ::DeleteObject(hbmpOff);
    }
    hbmpOff = hbmp;
    cxOff = cxNew;
    cyOff = cyNew;
    return true;
}

}  // namespace

void SwRepaintAll(Sw* psw)
{
    if (!psw->hwnd || !psw->pdoc)
        return;
    ++cFullRepaints;
    RECT rcClient;
    ::GetClientRect(psw->hwnd, &rcClient);
    HDC hdcWin = SwGetDC(psw);
    bool fOff = FOffscreenAllowed(psw) && FGrowOffscreen(hdcWin, rcClient.right, rcClient.bottom);
    if (fOff) {
        psw->hdcPaint = hdcWin;
        // While the picture is built, the window's current context is the off-screen one and
        // hdcPaint holds the real one. Both are put back before SwReleaseDC.
        psw->hdc = hdcOff;
        PaintAll(psw, hdcOff);
        // The copy starts right of the symbol pane, which PaintAll does not draw.
        int x = psw->dxSymPane;
        ::BitBlt(hdcWin, x, psw->rcText.top, psw->rcText.right - x, psw->rcText.bottom - psw->rcText.top, hdcOff, x,
                 psw->rcText.top, SRCCOPY);
        psw->hdc = hdcWin;
        psw->hdcPaint = nullptr;
    } else {
        PaintAll(psw, hdcWin);
    }
    SwReleaseDC(psw);
    SwUpdateScrollBars(psw, true);
}

void SwRepaintLines(Sw* psw, int32_t lnFirst, int32_t lnLast)
{
    if (!psw->hwnd || psw->crow <= 0)
        return;
    int32_t lnTopRow = psw->lnTop, lnAfter = LnAfterLastRow(psw);
    if (lnLast < lnTopRow || lnFirst >= lnAfter)
        return;
    // The range is cut to the lines on screen, so lines above or below it cost nothing.
    lnFirst = std::max(lnFirst, lnTopRow);
    lnLast = std::min(lnLast, lnAfter - 1);
    int irowFirst = IrowOfLine(psw, lnFirst), irowLast = IrowOfLine(psw, lnLast);
    if (irowFirst < 0 || irowLast < irowFirst)
        return;
    HDC hdc = SwGetDC(psw);
    int y = psw->rcText.top + DyRowsBefore(psw, irowFirst);
    int32_t lnNext;
    // Starts from the row's own line, because lnFirst may lie inside a fold whose row begins
    // earlier. The rows are counted, so those below keep their place.
    SwPaintRows(psw, y, ProwsOfSw(psw)[irowFirst].ln, irowFirst, irowLast - irowFirst + 1, hdc, &lnNext);
    SwReleaseDC(psw);
}

// ---- The display update ----

namespace {

// Moves the window content of [yFrom, bottom) by dy (rows below the text area are cut off).
void ScrollContent(Sw* psw, HDC hdc, int yFrom, int dy)
{
    if (dy == 0)
        return;
    // Moving up takes the content from further down: with yFrom 100 and dy -20 the source begins
    // at 120 and lands at 100. The clip rectangle keeps what lies above yFrom untouched.
    RECT rcScroll = {psw->dxSymPane, yFrom, psw->rcText.right, psw->rcText.bottom};
    if (dy < 0)
        rcScroll.top = yFrom - dy;
    RECT rcClip = {psw->dxSymPane, yFrom, psw->rcText.right, psw->rcText.bottom};
    ::ScrollDC(hdc, 0, dy, &rcScroll, &rcClip, nullptr, nullptr);
}

// Drops rows from irow on whose top lies at or below the text bottom.
void CutRowsBelow(Sw* psw)
{
    int y = psw->rcText.top;
    SwRow* rgrow = ProwsOfSw(psw);
    for (int i = 0; i < psw->crow; ++i) {
        // The test is on the row's lower edge, so a row that is only partly visible is dropped
        // too, matching the limit in SwPaintRows.
        if (y + rgrow[i].dyRow > psw->rcText.bottom) {
            FSwSetRowCount(psw, i);
            return;
        }
        y += rgrow[i].dyRow;
    }
}

bool FInactiveInDoc(Sw* psw, int32_t ln)
{
    Dlex* pdlex = PdlexOfDoc(psw->pdoc);
    return pdlex && (DlexLineFlags(pdlex, ln) & dlfInactive) != 0;
}

// Walks the rows with three values in step: the row index, its y and the line it should show. A
// row is kept, preceded by an inserted line, closed up after a deletion or repainted in place; if
// none fits, the table is cut there and the rest is painted from the document. Each step must
// leave y and lnExpected matching row i.
void IncrementalUpdate(Sw* psw, HDC hdc)
{
    Doc* pdoc = psw->pdoc;
    SwRow* rgrow = ProwsOfSw(psw);
    for (int i = 0; i < psw->crow; ++i)
        if (rgrow[i].ln != -1) {
            // The first row that still knows its line may now stand above the old top line; the
            // top follows it so that the row can stay.
            if (rgrow[i].ln < psw->lnTop)
                psw->lnTop = rgrow[i].ln;
            break;
        }
    int32_t lnExpected = psw->lnTop;
    int y = psw->rcText.top;
    int i = 0;
    int irowMoved = -1;   // rows from here on moved: their numbers are repainted at the end
    while (i < psw->crow && y < psw->rcText.bottom) {
        rgrow = ProwsOfSw(psw);
        // The document ends above this row, so the remaining rows go and the area is filled after
        // the loop.
        if (lnExpected >= pdoc->cln) {
            FSwSetRowCount(psw, i);
            break;
        }
        // A copy, because the calls below can change or move the table; rgrow is fetched again
        // after each of them.
        SwRow row = rgrow[i];
        bool fDirty = row.ln == -1 || (row.grfRow & fRowDirty);
        if (row.ln != -1 && !fDirty) {
            if (row.ln != lnExpected) {
                // The rows above already cover this line, so the row can only be repainted.
                if (row.ln < lnExpected) {
                    fDirty = true;
                } else {
                    // Lines were inserted above this row: a new row goes in, the content below
                    // moves down by its height.
                    SwFormatLineInto(psw, lnExpected, -1, 3, &fliProbe);
                    int dy = fliProbe.dyLine;
                    if (!FSwSetRowCount(psw, psw->crow + 1))
                        break;
                    rgrow = ProwsOfSw(psw);
                    // The table has grown by one, so crow - 1 - i old rows shift down: inserting
                    // at row 2 of 5 makes crow 6 and moves 3.
                    memmove(&rgrow[i + 1], &rgrow[i], sizeof(SwRow) * (psw->crow - 1 - i));
                    // The placeholder has no line, so SwPaintRows takes over no mark flags from
                    // the row that stood here.
                    rgrow[i] = SwRow{-1, 0, static_cast<int16_t>(dy), 0};
                    ScrollContent(psw, hdc, y, dy);
                    if (irowMoved < 0)
                        irowMoved = i;
                    int32_t lnNext;
                    SwPaintRows(psw, y, lnExpected, i, 1, hdc, &lnNext);
                    CutRowsBelow(psw);
                    rgrow = ProwsOfSw(psw);
                    // The cut can remove the new row itself when it does not fit above the text
                    // bottom.
                    if (i >= psw->crow)
                        break;
                    y += rgrow[i].dyRow;
                    lnExpected += ClnOfRow(rgrow[i]);
                    ++i;
                    continue;
                }
            } else {
                bool fStartsIn = (row.grfRow & fRowInConstruct) != 0;
                bool fPrevEndsIn = i > 0 && (rgrow[i - 1].grfRow & fRowInComment) != 0;
                bool fInactive = (row.grfRow & fRowInactive) != 0;
                // Catches rows whose own text did not change: opening a comment above alters the
                // state they start in, and conditional code may have turned inactive. The first
                // row has no row above to compare with, so only its inactive state is tested.
                if ((i > 0 && fStartsIn != fPrevEndsIn) || fInactive != FInactiveInDoc(psw, row.ln))
                    fDirty = true;
            }
        }
        if (!fDirty) {
            y += row.dyRow;
            lnExpected += ClnOfRow(row);
            ++i;
            continue;
        }
        if (row.ln == -1) {
            int j = i + 1;
            while (j < psw->crow && rgrow[j].ln == -1)
                ++j;
            // If two lines before the one now numbered 10 were deleted, the table reads -1, -1, 10
            // while 10 is expected. The stale rows are then removed instead of being painted.
            if (j < psw->crow && rgrow[j].ln == lnExpected && !(rgrow[j].grfRow & fRowDirty)) {
                // The rows between stand for deleted lines: the content below closes the gap.
                int dy = DyRows(psw, i, j);
                ScrollContent(psw, hdc, y, -dy);
                if (irowMoved < 0)
                    irowMoved = i;
                memmove(&rgrow[i], &rgrow[j], sizeof(SwRow) * (psw->crow - j));
                FSwSetRowCount(psw, psw->crow - (j - i));
                // The index stays, so the row that moved up is examined next like any other.
                continue;
            }
        }
        // The row shows the expected line again: in place when the height holds.
        SwFormatLineInto(psw, lnExpected, -1, 3, &fliProbe);
        int dyNew = fliProbe.dyLine;
        // A changed height is still handled in place when the next row continues directly after
        // this one, as when a larger style is applied to a single line.
        if (dyNew == row.dyRow || (row.ln == lnExpected && i + 1 < psw->crow &&
                                   rgrow[i + 1].ln == lnExpected + ClnOfRow(row))) {
            // The rows below move first, by the difference in height, so that painting the taller
            // row does not overwrite them.
            if (dyNew != row.dyRow)
                ScrollContent(psw, hdc, y + row.dyRow, dyNew - row.dyRow);
            int32_t lnNext;
            SwPaintRows(psw, y, lnExpected, i, 1, hdc, &lnNext);
            if (dyNew != row.dyRow)
                CutRowsBelow(psw);
            rgrow = ProwsOfSw(psw);
            if (i >= psw->crow)
                break;
            y += rgrow[i].dyRow;
            lnExpected += ClnOfRow(rgrow[i]);
            ++i;
            continue;
        }
        // Anything else: everything from this row down.
        FSwSetRowCount(psw, i);
        break;
    }
    // Reached when the rows ran out or were cut: what remains below is filled with further lines
    // or, past the last line or without room, with the end-of-file area.
    if (i >= psw->crow) {
        int32_t lnNext;
        if (lnExpected < pdoc->cln && y < psw->rcText.bottom)
            SwPaintRows(psw, y, lnExpected, i, -1, hdc, &lnNext);
        else
            FillBelowRows(psw, hdc, y, lnExpected >= pdoc->cln);
    }
    // Scrolling carried the old line numbers along, so they are painted again from the first moved
    // row. The margin is flagged for SwRepaintMargin, which the caller runs afterwards.
    if (irowMoved >= 0 && irowMoved < psw->crow) {
        PaintLineNumbers(psw, irowMoved, psw->crow, hdc);
        psw->grf |= fSwMarginDirty;
    }
    psw->grf &= ~(fSwRowsDirty | fSwInvalid);
    bool fAwaiting = pdoc->lang && (!pdoc->tgl || pdoc->tgl->state != tglParsed);
    SetFlagBits(&psw->grf, fSwAwaitingParse, fAwaiting);
}

// The caption follows the document's name and state; the window is retitled only when it changed.
void UpdateCaptionIfChanged(Sw* psw)
{
    if (!(psw->grf & fSwMdi))
        return;
    char szCaption[300];
    SwGetCaption(psw, szCaption);
    wchar_t wszNow[300] = L"", wszWant[300] = L"";
    ::GetWindowTextW(psw->hwnd, wszNow, 300);
    ::MultiByteToWideChar(CP_UTF8, 0, szCaption, -1, wszWant, 300);
    if (wcscmp(wszNow, wszWant) != 0)
        SwUpdateCaptions(psw->pdoc);
}

}  // namespace

void SwUpdateDisplay(Sw* psw, int /*grf*/)
{
    if (!psw || !psw->hwnd || !psw->pdoc || !::IsWindowVisible(psw->hwnd) || ::IsIconic(psw->hwnd))
        return;
    // An empty text area has no room for rows; the flags stay set until the window has a size.
    if (psw->rcText.right <= psw->rcText.left || psw->rcText.bottom <= psw->rcText.top)
        return;
    bool fMarks = FDocHasLinkMarks(psw->pdoc);
    bool fBooks = FBookmarksOfDoc(psw->pdoc);
    // Gaining the first mark or losing the last one changes the margin width and so moves the
    // text, which takes a full repaint.
    if ((psw->fDocHadMarks != 0) != fMarks || (psw->fDocHadBookmarks != 0) != fBooks) {
        psw->fDocHadMarks = fMarks;
        psw->fDocHadBookmarks = fBooks;
        psw->grf |= fSwInvalid;
    }
    if (!(psw->grf & (fSwInvalid | fSwRowsDirty))) {
        SwRepaintMargin(psw);
        UpdateCaptionIfChanged(psw);
        return;
    }
    AdvancedOptions adv;
    ReadAdvancedOptions(&adv);
    // Row-by-row updating needs a valid table to start from. Overview windows and the option that
    // turns smart updates off also go the full way.
    if ((psw->grf & fSwInvalid) || FOverview(psw) || adv.rgval[advNoSmartUpdate] || psw->crow <= 0) {
        SwRepaintAll(psw);
    } else {
        HDC hdc = SwGetDC(psw);
        IncrementalUpdate(psw, hdc);
        SwReleaseDC(psw);
        // While typing goes on the bars follow at most twice a second.
        if (!FTypingPending() || PswTyping() != psw || ::GetTickCount() - psw->tickScrollBars >= 500)
            SwUpdateScrollBars(psw, true);
    }
    // Comes after either path because the incremental update may just have flagged the margin.
    SwRepaintMargin(psw);
    UpdateCaptionIfChanged(psw);
}

void SwUpdate(Sw* psw) { SwUpdateDisplay(psw, 0); }

void SwRepaintPending(Sw* psw)
{
    if (psw && (psw->grf & (fSwInvalid | fSwRowsDirty | fSwMarginDirty)))
        SwUpdate(psw);
}

bool SwUpdateAllIdle(bool (*pfnInput)())
{
    // The first pass updates MDI windows and the second the others. Input is asked for after each
    // window; the updates not reached keep their flags, and true tells the caller that work was
    // cut short.
    for (int pass = 0; pass < 2; ++pass)
        for (Sw* psw = PswFirst(); psw; psw = psw->pswNext) {
            if (FGlyphColumn(psw) != (pass == 0))
                continue;
            SwUpdate(psw);
            if (pfnInput && pfnInput())
                return true;
        }
    return false;
}

void SwUpdateAll() { SwUpdateAllIdle(nullptr); }

void SwSetScale(Sw* psw, int percent)
{
    if (percent <= 0 || percent == psw->scale)
        return;
    psw->scale = percent;
    // The kept line height belongs to the old scale.
    psw->dyLine = 0;
    SwInvalidate(psw);
}

int SwLineChangeMark(Sw* psw, int32_t ln)
{
    int kind = 0;
    // Gives 0 for an unchanged line as well as for a window without a document.
    return psw && psw->pdoc && KindOfLineChange(psw->pdoc, ln, &kind) ? kind : 0;
}

void SwGlyphRect(Sw* psw, int32_t ln, RECT* prc)
{
    int irow = IrowOfLine(psw, ln);
    int x = XMarginLeft(psw) + (DxMarginStrip(psw) - dxGlyph) / 2;
    prc->left = x;
    prc->right = x + dxGlyph;
    // A line that is off screen or hidden in a fold gets top and bottom of -1; left and right are
    // valid all the same.
    if (irow < 0 || ProwsOfSw(psw)[irow].ln != ln) {
        prc->top = prc->bottom = -1;
        return;
    }
    int y = psw->rcText.top + DyRowsBefore(psw, irow) + (ProwsOfSw(psw)[irow].dyRow - dyGlyph + 1) / 2;
    prc->top = y;
    prc->bottom = y + dyGlyph;
}

int SwBracketX(Sw* psw, int32_t ln)
{
    // Must give the same x as the bracket in PaintOutlineMarks, or the answer would not match what
    // is drawn.
    if (DisplayOpts().ShowNestingLines && !(psw->grf & fSwOutlineMarks))
        return XIndentOfLine(psw, ln) - (dxGlyph + 1) / 2 - 2;
    return XMarginLeft(psw) + (DxMarginStrip(psw) - dxGlyph) / 2 + dxGlyph / 2;
}

bool SwLineShowsHoverGlyph(Sw* psw, int32_t ln)
{
    // Blocks folded or unfolded in this window count first, since they need not exist in the
    // document's lexer state.
    if ((psw->grf & fSwOutlineMarks) &&
        (OutlineCollapsedAt(psw->poutline, ln, nullptr) || OutlineExpandedAt(psw->poutline, ln, nullptr)))
        return true;
    Dlex* pdlex = psw->pdoc ? PdlexOfDoc(psw->pdoc) : nullptr;
    if (!pdlex || !pdlex->spans2)
        return false;
    if (!(psw->grf & fSwOutlineMarks) && !DisplayOpts().ShowOutlineHover)
        return false;
    for (int i = 0; i < pdlex->spans2->Count(); ++i) {
        const SpanEntry* p = pdlex->spans2->At(i);
        // Spans are ordered by start line, so none further on can start at ln.
        if (p->lnStart > ln)
            break;
        if (p->lnStart == ln && p->lnEnd > ln)
            return true;
    }
    return false;
}

// ---- The paint message ----

void SwOnPaint(HWND hwnd)
{
    Sw* psw = PswFromHwnd(hwnd);
    PAINTSTRUCT ps;
    if (::IsIconic(hwnd)) {
        HDC hdc = ::BeginPaint(hwnd, &ps);
        ::FillRect(hdc, &ps.rcPaint, reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1));
        ::EndPaint(hwnd, &ps);
        return;
    }
    if (psw && psw->cdc > 0)
        return;   // left unprocessed: the window's context is held
    HDC hdc = ::BeginPaint(hwnd, &ps);
    if (!psw || !psw->pdoc) {
        ::FillRect(hdc, &ps.rcPaint, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
        ::EndPaint(hwnd, &ps);
        return;
    }
    bool fOverview = FOverview(psw);
    if (!fOverview) {
        // Marks the context as held for the duration, so a paint message arriving meanwhile
        // returns at the test above.
        psw->cdc = 1;
        psw->hdc = hdc;
    }
    if (!::IsRectEmpty(&ps.rcPaint) && !fOverview) {
        // During an edit the document is not read for painting; the window is flagged instead and
        // a later update draws it.
        if (psw->pdoc->editDepth == 0) {
            bool fOff = FOffscreenAllowed(psw);
            RECT rcClient;
            ::GetClientRect(hwnd, &rcClient);
            ++cFullRepaints;
            if (fOff && FGrowOffscreen(hdc, rcClient.right, rcClient.bottom)) {
                psw->hdcPaint = hdc;
                psw->hdc = hdcOff;
                // The whole picture is built even for a small update region, because the row table
                // must describe the full window; only the region is copied.
                PaintAll(psw, hdcOff);
                ::BitBlt(hdc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                         ps.rcPaint.bottom - ps.rcPaint.top, hdcOff, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
                psw->hdc = hdc;
                psw->hdcPaint = nullptr;
            } else {
                PaintAll(psw, hdc);
            }
        } else {
            psw->grf |= fSwInvalidAll;
        }
    }
    if (psw->hwndHBar) {
        RECT rcClient;
        ::GetClientRect(hwnd, &rcClient);
        int dx = ::GetSystemMetrics(SM_CXVSCROLL), dy = ::GetSystemMetrics(SM_CYHSCROLL);
        // The size grip fills the corner between the two bars, so it is drawn only if the vertical
        // bar is shown and the window can be dragged larger.
        if ((psw->grf & fSwMdi) && !::IsZoomed(hwnd) && (psw->grf & fSwVBarShown)) {
            RECT rcGrip = {rcClient.right - dx, rcClient.bottom - dy, rcClient.right, rcClient.bottom};
            ::DrawFrameControl(hdc, &rcGrip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
        }
    }
    ::EndPaint(hwnd, &ps);
    // The context became invalid with EndPaint, so it is forgotten before the scroll bars are
    // updated.
    if (!fOverview) {
        psw->cdc = 0;
        psw->hdc = nullptr;
    }
    SwUpdateScrollBars(psw, true);
}
