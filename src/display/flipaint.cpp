// flipaint.cpp: formatted lines on a device and as HTML, and the hit tests of a line.
//
// Painting reads the prepared widths and measures no text but a combining mark's own advance,
// which places the mark over its base: colours, fonts and pens change only where the operation
// list says so.
#include "display/flipaint.h"
#include "display/stymain.h"
#include "symbols/comet.h"
#include "toolbox/draw.h"
#include "toolbox/font.h"
#include "toolbox/heap.h"
#include "toolbox/pen.h"
#include "toolbox/screen.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Twice cFliWidthsMax (4092): a glyph decodes to at most two UTF-16 units, so a piece with one
// stored width per glyph fits.
constexpr int cwchPieceMax = 8184;
constexpr COLORREF crBandFrom = RGB(0xe6, 0xe6, 0xe6);
constexpr COLORREF crBandTo = RGB(0xf8, 0xf8, 0xf8);

// The two border pens, rebuilt only when their colour changes.
HPEN hpenBorderSolid, hpenBorderDot;
COLORREF crBorderSolid = CLR_INVALID, crBorderDot = CLR_INVALID;

// The cache keeps ownership of the pen it returns, so callers must not delete it. A change of
// colour deletes the earlier pen, so that pen must no longer be selected in a device context by
// then.
HPEN HpenBorder(bool fDotted, COLORREF cr)
{
    HPEN& hpen = fDotted ? hpenBorderDot : hpenBorderSolid;
    COLORREF& crPen = fDotted ? crBorderDot : crBorderSolid;
    if (!hpen || crPen != cr) {
        HPEN hpenNew = ::CreatePen(fDotted ? PS_DOT : PS_SOLID, 1, cr);
        // The cached pen and its colour stay as they were, so the next request for this colour
        // tries again.
        if (!hpenNew)
            return static_cast<HPEN>(::GetStockObject(BLACK_PEN));
        if (hpen)
            ::DeleteObject(hpen);
        hpen = hpenNew;
        crPen = cr;
    }
    return hpen;
}

// The right and bottom edges are exclusive, as in a RECT: a box from 0 to 10 has its last column
// at 9. An empty box draws nothing, which lets FliDrawBorder inset a small box without checking it
// first.
void Outline(HDC hdc, int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    POINT rgpt[5] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}};
    ::Polyline(hdc, rgpt, 5);
}

// The bytes of one character as the formatter counted it: a lead byte without all its continuation
// bytes, and any stray byte, is a glyph of its own.
int CbUtf8Seq(const char* pch, int cbMax) { return std::max(1, CbUtf8CharMax(pch, cbMax)); }

// The mark grey steps darker when the default background is that same grey, as the marks would
// vanish on it.
COLORREF MarkColor()
{
    return DefaultBackColor() == RGB(0xa0, 0xa0, 0xa0) ? RGB(0x80, 0x80, 0x80) : RGB(0xa0, 0xa0, 0xa0);
}

// Decodes a UTF-8 piece into UTF-16 with one advance per unit: a glyph's width goes to its first
// unit, a surrogate's second unit gets 0. Returns the units written.
int CwchPiece(const char* pch, int cb, const int32_t* rgdx, wchar_t* rgwch, int* rgdxOut, int cwchMax)
{
    // iGlyph counts sequences while ib counts bytes. rgdx is read once per sequence with no bound
    // checked here, so the caller must supply an advance for each sequence in the piece.
    int cwch = 0, iGlyph = 0;
    for (int ib = 0; ib < cb && cwch < cwchMax;) {
        auto b = static_cast<unsigned char>(pch[ib]);
        int cbSeq = CbUtf8Seq(pch + ib, cb - ib);
        uint32_t cp = b;
        if (cbSeq > 1) {
            // The mask drops the length bits of the lead byte. For C3 A9, cbSeq is 2, the mask is
            // 0x1F, the lead gives 3, and (3 << 6) | 0x29 is 0xE9.
            cp = b & (0xFF >> (cbSeq + 1));
            for (int k = 1; k < cbSeq; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(pch[ib + k]) & 0x3F);
        }
        int dx = rgdx[iGlyph++];
        // A four-byte sequence can carry values above the Unicode limit; these become the
        // replacement character.
        if (cp > 0x10FFFF)
            cp = 0xFFFD;
        // A pair is written only when both halves fit. With one unit left the character becomes
        // U+FFFD, so the output never ends in half a pair.
        if (cp >= 0x10000 && cwch + 1 < cwchMax) {
            // U+1F600 leaves 0xF600 here: the top ten bits are 0x3D and give D83D, the low ten are
            // 0x200 and give DE00.
            cp -= 0x10000;
            rgwch[cwch] = static_cast<wchar_t>(0xD800 + (cp >> 10));
            rgdxOut[cwch++] = dx;
            rgwch[cwch] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
            rgdxOut[cwch++] = 0;
        } else {
            rgwch[cwch] = static_cast<wchar_t>(cp >= 0x10000 ? 0xFFFD : cp);
            rgdxOut[cwch++] = dx;
        }
        ib += cbSeq;
    }
    return cwch;
}

bool FHighSurrogate(wchar_t wch) { return wch >= 0xD800 && wch < 0xDC00; }
bool FLowSurrogate(wchar_t wch) { return wch >= 0xDC00 && wch < 0xE000; }

// A mark has no advance of its own in the line (its base's cell holds it). A font that gives
// the mark no advance draws it over the glyph before its origin; one that gives it a cell of
// its own gets that cell centred on the base. The base's cell width is unchanged.
void PlaceMarks(HDC hdc, const wchar_t* rgwch, int* rgdx, int cwch)
{
    // Starts at 1 because a mark that opens the piece has no base here to sit on. The measuring
    // below uses the font selected in hdc, so the run's font must be selected before the call.
    for (int i = 1; i < cwch; ++i) {
        if (rgdx[i] != 0 || !FCombiningMark(rgwch[i]) || FCombiningMark(rgwch[i - 1]))
            continue;
        // A base outside the 16-bit range takes two units, with its width on the first, so both
        // are counted as the base.
        int iBase = FLowSurrogate(rgwch[i - 1]) && i >= 2 ? i - 2 : i - 1;
        int iEnd = i;
        while (iEnd < cwch && rgdx[iEnd] == 0 && FCombiningMark(rgwch[iEnd]))
            ++iEnd;
        // With a base 10 wide and a mark 6 wide, the mark goes to x 2: the base's advance becomes
        // 2 and the mark's 8, still 10 together. A mark wider than its base gets a negative x,
        // which is fine for an advance array.
        int dxBase = 0;
        for (int k = iBase; k < i; ++k)
            dxBase += rgdx[k];
        // x of each unit from the base's origin: the base's units keep theirs.
        int xPrev = dxBase - rgdx[i - 1];
        // Moving a unit means changing the advance of the unit before it, so the loop carries the
        // previous index and its x along.
        int iPrev = i - 1;
        for (int k = i; k < iEnd; ++k) {
            SIZE size = {};
            ::GetTextExtentPoint32W(hdc, rgwch + k, 1, &size);
            int xMark = size.cx <= 0 ? dxBase : (dxBase - size.cx) / 2;
            rgdx[iPrev] = xMark - xPrev;
            xPrev = xMark;
            iPrev = k;
        }
        // The last mark takes up whatever remains of the cell, so the glyph after the cluster
        // starts where the formatter put it.
        rgdx[iPrev] = dxBase - xPrev;
        i = iEnd - 1;
    }
}

// Draws the units; a surrogate pair goes as the one glyph it stands for.
void TextOutUnits(HDC hdc, int x, int y, UINT eto, const RECT* prc, const wchar_t* rgwch, int* rgdx, int cwch)
{
    // Text without surrogate pairs goes out in one call; the slower split below is only for pieces
    // that hold a pair.
    bool fPairs = false;
    for (int i = 0; i + 1 < cwch && !fPairs; ++i)
        fPairs = FHighSurrogate(rgwch[i]) && FLowSurrogate(rgwch[i + 1]);
    if (!fPairs) {
        ::ExtTextOutW(hdc, x, y, eto, prc, rgwch, static_cast<UINT>(cwch), rgdx);
        return;
    }
    // The background is filled once, with no text, before any glyph. If each part were drawn
    // opaque with the same rectangle, it would wipe out the parts drawn before it.
    if (eto & ETO_OPAQUE)
        ::ExtTextOutW(hdc, x, y, eto, prc, L"", 0, nullptr);
    int bkOld = ::SetBkMode(hdc, TRANSPARENT);
    eto &= ~static_cast<UINT>(ETO_OPAQUE);
    for (int i = 0; i < cwch;) {
        if (i + 1 < cwch && FHighSurrogate(rgwch[i]) && FLowSurrogate(rgwch[i + 1])) {
            uint32_t cp = 0x10000 + ((static_cast<uint32_t>(rgwch[i]) - 0xD800) << 10) + (rgwch[i + 1] - 0xDC00);
            // Both advances count, since PlaceMarks may have changed the second. For a pair 20
            // wide with a mark 8 wide, the units hold 20 and -14, and the mark starts at 6.
            INT dx = rgdx[i] + rgdx[i + 1];
            WORD gi;
            if (FGlyphOfSupplementary(hdc, cp, &gi))
                ::ExtTextOutW(hdc, x, y, eto | ETO_GLYPH_INDEX, prc, reinterpret_cast<LPCWSTR>(&gi), 1, &dx);
            else
                ::ExtTextOutW(hdc, x, y, eto, prc, rgwch + i, 2, rgdx + i);
            x += dx;
            i += 2;
            continue;
        }
        // Gathers the units up to the next complete pair. A surrogate without its partner stays in
        // this stretch and is drawn as an ordinary unit.
        int iEnd = i, dxRun = 0;
        while (iEnd < cwch && !(iEnd + 1 < cwch && FHighSurrogate(rgwch[iEnd]) && FLowSurrogate(rgwch[iEnd + 1])))
            dxRun += rgdx[iEnd++];
        ::ExtTextOutW(hdc, x, y, eto, prc, rgwch + i, static_cast<UINT>(iEnd - i), rgdx + i);
        x += dxRun;
        i = iEnd;
    }
    ::SetBkMode(hdc, bkOld);
}

// What FliPaint carries from one operation to the next. A decoration is not drawn when it starts:
// its kind, start x and colour are kept here, and the Close methods draw it once its end is known.
struct PaintState {
    HDC      hdc;
    int      left, right;
    // From top to bottom: below the metrics band, below the space above, the baseline, the end of
    // the descent, and the end of the line.
    int      yTextArea, yTextTop, yBase, yTextBottom, yBottom;
    COLORREF crText, crBack, crShadow, crBaseBack;
    int      dxShadow;
    bool     fBase, fShadow;
    int      underline = 0, xUnderline = 0;
    COLORREF crUnderline = 0;
    int      border = 0, xBorder = 0;
    COLORREF crBorder = 0;
    bool     fInverse = false;
    int      xInverse = 0;

    // Has to run after each change to the background, shadow colour or shadow offset, because the
    // text drawing relies on both flags. A shadow in the run's own background colour could not be
    // seen, so it is turned off.
    void Recompute()
    {
        fBase = crBack == crBaseBack;
        fShadow = dxShadow > 0 && crShadow != crBack;
    }
    // Draws the pending underline up to x but leaves the state alone; the caller sets the new kind
    // and start afterwards. The span is cut to left and right here, and FliDrawUnderline ignores
    // it if nothing is left.
    void CloseUnderline(int x)
    {
        if (underline && x > xUnderline) {
            int x1 = std::max(xUnderline, left), x2 = std::min(x, right);
            // The shadow goes first so that the real underline lies over it where the two overlap.
            if (fShadow)
                FliDrawUnderline(underline, hdc, crShadow, x1 + dxShadow, x2 + dxShadow, yBase + dxShadow,
                                 yTextBottom + dxShadow);
            FliDrawUnderline(underline, hdc, crUnderline, x1, x2, yBase, yTextBottom);
        }
    }
    // fTwice adds a second frame around the text rows alone, inside the one that also takes in the
    // space above and below. Only the close at the end of the line asks for it.
    void CloseBorder(int x, bool fTwice)
    {
        if (border && x > xBorder) {
            int x1 = std::max(xBorder, left), x2 = std::min(x, right);
            FliDrawBorder(border, hdc, crBorder, x1, x2, yTextArea, yBottom);
            if (fTwice)
                FliDrawBorder(border, hdc, crBorder, x1, x2, yTextTop, yTextBottom);
        }
    }
    // Inverts pixels already on the device, so it must follow the drawing of the text it covers,
    // and must happen once: a second inversion of the same area would undo the first.
    void CloseInverse(int x)
    {
        if (fInverse && x > xInverse) {
            RECT rc = {std::max(xInverse, left), yTextTop, std::min(x, right), yTextBottom};
            if (rc.right > rc.left)
                ::InvertRect(hdc, &rc);
        }
    }
};

// The metrics band above a function's line: ground, gradient under the text, three bars.
void PaintBand(const Fli* pfli, HDC hdc, int x, int y, int left, int right)
{
    // The band is filled in three side-by-side parts: a plain strip of gap pixels, the gradient up
    // to the line's width, and plain ground to the right edge. Each is cut to the visible range
    // and skipped when empty.
    int xVis = std::max(x, left);
    int dyBand = pfli->dyBand;
    int gap = screenInfo.dx2 > 0 ? screenInfo.dx2 : 2;
    COLORREF crBack = pfli->coBaseBack;
    RECT rc = {xVis, y, std::min(right, x + gap), y + dyBand};
    if (rc.right > rc.left)
        FillRectColor(hdc, &rc, crBack);
    RECT rcGrad = {std::max(xVis, x + gap), y, std::min(right, x + pfli->dxTotal), y + dyBand};
    if (rcGrad.right > rcGrad.left)
        GradientFillRect(hdc, &rcGrad, crBandFrom, crBandTo, false);
    RECT rcRest = {std::max<LONG>(xVis, rcGrad.right), y, right, y + dyBand};
    if (rcRest.right > rcRest.left)
        FillRectColor(hdc, &rcRest, crBack);
    int inset = screenInfo.dx2 > 0 ? screenInfo.dx2 : 2;
    int dyBox = std::max(2, dyBand - 2 * inset);
    // The two label lines of a bar (the metric's name, its value) share the box's height: the
    // bar painter takes the labels' size as a percentage of 40 quarter points, and a line is
    // about 1.15 times the size.
    int dpi = screenInfo.dpiY > 0 ? screenInfo.dpiY : 96;
    // Solves for the size whose line fills half the box, in quarter points: pixels * 4 * 72 / (dpi
    // * 1.15). A box 32 high at 96 dpi gives about 42 quarter points, passed on as about 105
    // percent of 40.
    int qpLabel = MulDivRound(dyBox / 2, 4 * 72 * 100, dpi * 115);
    CometBar bar;
    CometBarBegin(&bar, hdc, nullptr, 40, dyBox / 2, RGB(0x80, 0x80, 0xc0), RGB(0x40, 0x40, 0x40),
                  MulDivRound(qpLabel, 100, 40));
    int xBar = x + gap + (screenInfo.dx4 > 0 ? screenInfo.dx4 : 4);
    static const int rgmetric[] = {cometLines, cometDecisions, cometBranches};
    for (int metric : rgmetric) {
        RECT rcBox = {};
        CometDrawBar(&bar, pfli->rgmetric[0], metric, xBar, y + inset, &rcBox);
        // The next bar starts at least 40 pixels on, or three gaps past the box just reported when
        // that reaches further, so wide labels do not run into each other.
        xBar = std::max<int>(xBar + 40, rcBox.right + 3 * gap);
        if (xBar >= right)
            break;
    }
    CometBarEnd(&bar);
}

}  // namespace

// ---- Drawing primitives ----

void FliDrawUnderline(int kind, HDC hdc, COLORREF cr, int x1, int x2, int yBaseline, int yTextBottom)
{
    if (kind <= 0 || kind > 4 || x2 <= x1)
        return;
    // The middle of the descent, rounded up: baseline 20 and text bottom 24 give row 22.
    int m = (yBaseline + yTextBottom + 1) / 2;
    auto line = [&](int y) {
        RECT rc = {x1, y, x2, y + 1};
        FillRectColor(hdc, &rc, cr);
    };
    switch (kind) {
    case 1:
        line(m);
        break;
    case 2: {
        int d = (yTextBottom - yBaseline) / 3;
        line(yBaseline + d);
        // The second line is at least two rows below the first, so a blank row stays between them
        // even in a small font. Baseline 20 and bottom 24 give rows 21 and 23.
        line(yBaseline + d + std::max(d, 2));
        break;
    }
    case 3:
        DrawDottedLineH(hdc, x1, x2, m, cr);
        break;
    case 4:
        line(m - 1);
        line(m);
        break;
    }
}

void FliDrawBorder(int kind, HDC hdc, COLORREF cr, int left, int right, int top, int bottom)
{
    if (kind <= 0 || kind > 4 || right <= left || bottom <= top)
        return;
    // The earlier pen is selected again before returning, since HpenBorder may delete this one
    // when the next border has another colour.
    HGDIOBJ hpenOld = ::SelectObject(hdc, HpenBorder(kind == 3, cr));
    HGDIOBJ hbrOld = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
    Outline(hdc, left, top, right, bottom);
    // An inset of 2 leaves one clear pixel between the outlines and reads as a double frame; an
    // inset of 1 puts them side by side as one thick frame.
    int inset = kind == 2 ? 2 : kind == 4 ? 1 : 0;
    if (inset)
        Outline(hdc, left + inset, top + inset, right - inset, bottom - inset);
    ::SelectObject(hdc, hbrOld);
    ::SelectObject(hdc, hpenOld);
}

void FliTextOut(const Fli* pfli, HDC hdc, int x, int yBaseline, UINT eto, const RECT* prcClip, const char* pch,
                int cb, const int32_t* rgdx, int ichPiece)
{
    // Static because of their size, so this function must not be entered again, or from a second
    // thread, while a call is running.
    static wchar_t rgwch[cwchPieceMax];
    static int rgdxW[cwchPieceMax];
    int cwch = CwchPiece(pch, cb, rgdx, rgwch, rgdxW, cwchPieceMax);
    // Must come after the decoding and before the drawing: it rewrites the advances, and the
    // visible-space pass below reuses them so that its signs line up with the text.
    PlaceMarks(hdc, rgwch, rgdxW, cwch);
    TextOutUnits(hdc, x, yBaseline, eto, prcClip, rgwch, rgdxW, cwch);
    if (!pfli->fVisibleSpaces && !pfli->fVisibleTabs)
        return;
    // The blank the formatter appended after the text gets no mark.
    int cchMark = cwch;
    // cchMark > 0 is tested before pch[cb - 1], as an empty piece has no last byte.
    if (ichPiece + cb >= pfli->slnDisplay.cch && pfli->cchTrailing > 0 && cchMark > 0 && pch[cb - 1] == ' ')
        --cchMark;
    bool fAny = false;
    // The text is already drawn, so its buffer is overwritten: blanks and tabs become visible
    // signs, and other units become spaces that keep their advances and so hold the signs in
    // place.
    for (int i = 0; i < cchMark; ++i) {
        wchar_t wch = rgwch[i];
        if (wch == ' ' && pfli->fVisibleSpaces) {
            rgwch[i] = 0x00B7;
            fAny = true;
        } else if (wch == '\t' && pfli->fVisibleTabs) {
            rgwch[i] = 0x00BB;
            fAny = true;
        } else {
            rgwch[i] = ' ';
        }
    }
    if (!fAny)
        return;
    // Transparent, so that the spaces standing in for letters do not paint over the text beneath.
    int bkOld = ::SetBkMode(hdc, TRANSPARENT);
    COLORREF crOld = ::SetTextColor(hdc, MarkColor());
    ::ExtTextOutW(hdc, x, yBaseline, eto & ~ETO_OPAQUE, prcClip, rgwch, static_cast<UINT>(cchMark), rgdxW);
    ::SetTextColor(hdc, crOld);
    ::SetBkMode(hdc, bkOld);
}

// ---- Painting ----

void FliPaint(const Fli* pfli, int grf, HDC hdc, int x, int y, int left, int right)
{
    // The text calls pass the baseline as y, and TA_NOUPDATECP makes them use the x given rather
    // than the current position. The previous alignment, modes, colours and font are put back at
    // the end.
    UINT taOld = ::SetTextAlign(hdc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
    int bkOld = ::GetBkMode(hdc);
    COLORREF crTextOld = ::GetTextColor(hdc), crBkOld = ::GetBkColor(hdc);
    // The operation list holds only changes from ssInit, so the starting font, colours and
    // decorations must be set up before the first operation.
    HGDIOBJ hfontOld = ::SelectObject(hdc, HfontCached(pfli->mode == fliModePrinter ? 1 : 0, &pfli->ssInit.desc));

    PaintState ps;
    ps.hdc = hdc;
    ps.left = left;
    ps.right = right;
    ps.yTextArea = y + pfli->dyBand;
    ps.yTextTop = ps.yTextArea + pfli->dyAbove;
    ps.yBase = ps.yTextTop + pfli->dyAscent;
    ps.yTextBottom = ps.yBase + pfli->dyDescent;
    ps.yBottom = y + pfli->dyLine;
    const StyleState& ss = pfli->ssInit;
    ps.underline = UnderlineOfDeco(ss.grfDeco);
    ps.border = BorderOfDeco(ss.grfDeco);
    ps.fInverse = FInverseOfDeco(ss.grfDeco);
    ps.crText = ss.coText & 0xFFFFFF;
    ps.crBack = ss.coBack & 0xFFFFFF;
    ps.crShadow = RgbOfShadow(ss.coShadow);
    ps.dxShadow = DxShadowOffset(ss.coShadow);
    ps.crBaseBack = pfli->coBaseBack & 0xFFFFFF;
    ps.crUnderline = ps.crBorder = ps.crText;
    ps.xUnderline = ps.xBorder = ps.xInverse = x;
    ps.Recompute();

    if (pfli->fBand && pfli->dyBand > 0)
        PaintBand(pfli, hdc, x, y, left, right);

    // xCur, iGlyph and ich are the pixel, width and display-byte positions. Text operations move
    // all three together; style operations leave them alone and take effect from xCur.
    int xCur = x, dxPending = 0;
    int iGlyph = 0, ich = 0;
    bool fFilledToRight = false;
    int cop = std::min(pfli->cop, cFliOpsMax);
    for (int iop = 0; iop < cop; ++iop) {
        const FliOp& op = pfli->rgop[iop];
        if (op.code == fopEnd)
            break;
        switch (op.code) {
        case fopText: {
            // The counts are cut to what the record still holds, so the text and width arrays are
            // not read past their filled part.
            int cch = std::min(CchOfTextOp(op), pfli->slnDisplay.cch - ich);
            int cglyph = std::min(CglyphOfTextOp(op), pfli->cdx - iGlyph);
            if (cch < 0 || cglyph < 0)
                break;
            int dxPiece = 0;
            for (int k = 0; k < cglyph; ++k)
                dxPiece += pfli->rgdx[iGlyph + k];
            bool fLast = iop + 1 >= cop || pfli->rgop[iop + 1].code == fopEnd;
            // The extra pixels are already part of the first glyph's stored width. With 5 pending
            // and a width of 12, the glyph is drawn 5 further right with an advance of 7, and the
            // next one still starts at 12.
            int xPiece = xCur + dxPending;
            static int32_t rgdx[cFliWidthsMax];
            std::copy(pfli->rgdx + iGlyph, pfli->rgdx + iGlyph + cglyph, rgdx);
            if (cglyph > 0)
                rgdx[0] -= dxPending;
            // When the last piece is on the base background, its own opaque rectangle reaches the
            // right edge, which saves a separate fill after the loop.
            bool fToRight = fLast && ps.fBase;
            RECT rc = {std::max(xCur, left), ps.fBase ? ps.yTextArea : ps.yTextTop, fToRight ? right : std::min(xCur + dxPiece, right),
                       ps.fBase ? ps.yBottom : ps.yTextBottom};
            if (rc.right > rc.left && cch > 0) {
                const char* pch = pfli->slnDisplay.rgch + ich;
                // A run with its own background colours only the text rows; the space above and
                // below is filled with the base background.
                if (!ps.fBase) {
                    RECT rcAbove = {rc.left, ps.yTextArea, rc.right, ps.yTextTop};
                    FillRectColor(hdc, &rcAbove, ps.crBaseBack);
                    RECT rcBelow = {rc.left, ps.yTextBottom, rc.right, ps.yBottom};
                    FillRectColor(hdc, &rcBelow, ps.crBaseBack);
                }
                ::SetBkMode(hdc, OPAQUE);
                ::SetBkColor(hdc, ps.crBack);
                // The shadow pass clears the rectangle and the text pass goes over it
                // transparently; in the other order the clearing would erase the text. Runs on
                // their own background are drawn without a shadow.
                if (ps.fBase && ps.fShadow) {
                    ::SetTextColor(hdc, ps.crShadow);
                    FliTextOut(pfli, hdc, xPiece + ps.dxShadow, ps.yBase + ps.dxShadow, ETO_OPAQUE | ETO_CLIPPED, &rc,
                               pch, cch, rgdx, ich);
                    ::SetBkMode(hdc, TRANSPARENT);
                    ::SetTextColor(hdc, ps.crText);
                    FliTextOut(pfli, hdc, xPiece, ps.yBase, ETO_CLIPPED, &rc, pch, cch, rgdx, ich);
                } else {
                    ::SetTextColor(hdc, ps.crText);
                    FliTextOut(pfli, hdc, xPiece, ps.yBase, ETO_OPAQUE | ETO_CLIPPED, &rc, pch, cch, rgdx, ich);
                }
            } else if (rc.right > rc.left) {
                // A piece with width but no text bytes still has to cover what was on the device
                // before.
                FillRectColor(hdc, &rc, ps.crBack);
            }
            xCur += dxPiece;
            dxPending = 0;
            iGlyph += cglyph;
            ich += cch;
            fFilledToRight = fToRight;
            break;
        }
        case fopTextColor:
            ps.crText = static_cast<COLORREF>(op.value) & 0xFFFFFF;
            break;
        case fopBackColor:
            ps.crBack = static_cast<COLORREF>(op.value) & 0xFFFFFF;
            ps.Recompute();
            break;
        case fopShadowColor:
            ps.crShadow = RgbOfShadow(static_cast<uint32_t>(op.value));
            ps.dxShadow = DxShadowOffset(static_cast<uint32_t>(op.value));
            ps.Recompute();
            break;
        case fopFont:
            if (op.value)
                ::SelectObject(hdc, HfontOfOp(op));
            break;
        case fopBorder:
            // The old border ends here before the new one is recorded. The new one takes the text
            // colour in force now, so a colour change meant for it must come earlier in the list.
            // Underlines work the same way.
            ps.CloseBorder(xCur, false);
            ps.border = static_cast<int>(op.value);
            ps.xBorder = xCur;
            ps.crBorder = ps.crText;
            break;
        case fopUnderline:
            ps.CloseUnderline(xCur);
            ps.underline = static_cast<int>(op.value);
            ps.xUnderline = xCur;
            ps.crUnderline = ps.crText;
            break;
        case fopInverse:
            ps.CloseInverse(xCur);
            ps.fInverse = op.value != 0;
            ps.xInverse = xCur;
            break;
        case fopExtraAdvance:
            // Going through intptr_t keeps the sign of a negative adjustment stored in the
            // unsigned value. It holds for the next text operation only.
            dxPending = static_cast<int>(static_cast<intptr_t>(op.value));
            break;
        default:
            break;
        }
    }
    // The rest of the line to the right takes the base background, never a run's own colour.
    if (!fFilledToRight) {
        RECT rc = {std::max(xCur, left), ps.yTextArea, right, ps.yBottom};
        if (rc.right > rc.left)
            FillRectColor(hdc, &rc, ps.crBaseBack);
    }
    // Decorations still open end with the text. Inversion comes last, so underline and border in
    // its range are inverted along with the text.
    ps.CloseUnderline(xCur);
    ps.CloseBorder(xCur, true);
    ps.CloseInverse(xCur);

    // The drawing list after the first end marker: the right-margin guide.
    if ((grf & fFliPaintDrawOps) && pfli->fDrawOps) {
        HGDIOBJ hpenOld = nullptr;
        bool fPen = false;
        // cop counts the operations before the first end marker, so the search normally stops at
        // once; the loop after it starts one past the marker.
        int iop = cop;
        while (iop < cFliOpsMax && pfli->rgop[iop].code != fopEnd)
            ++iop;
        for (++iop; iop < cFliOpsMax && pfli->rgop[iop].code != fopEnd; ++iop) {
            const FliOp& op = pfli->rgop[iop];
            if (op.code == fopPen && op.value) {
                HGDIOBJ h = ::SelectObject(hdc, HpenOfOp(op));
                // Only the first selection returns the caller's pen; later ones return pens from
                // this list, so just the first is kept for restoring.
                if (!fPen)
                    hpenOld = h;
                fPen = true;
            } else if (op.code == fopMoveTo) {
                ::MoveToEx(hdc, x + XOfPointOp(op), y + YOfPointOp(op), nullptr);
            } else if (op.code == fopLineTo) {
                ::LineTo(hdc, x + XOfPointOp(op), y + YOfPointOp(op));
            }
        }
        if (fPen)
            ::SelectObject(hdc, hpenOld);
    }

    ::SelectObject(hdc, hfontOld);
    ::SetBkColor(hdc, crBkOld);
    ::SetTextColor(hdc, crTextOld);
    ::SetBkMode(hdc, bkOld);
    ::SetTextAlign(hdc, taOld);
}

// ---- HTML ----

HtmlBuf::~HtmlBuf() { FreePv(pch); }

// A failure is remembered in fOom and later appends then do nothing, so callers can ignore single
// results and test fOom once at the end. Appending nothing reports the current state.
bool HtmlBuf::FAppend(const char* pchAdd, int cbAdd)
{
    if (cbAdd <= 0)
        return !fOom;
    if (fOom)
        return false;
    // The sum is taken in 64 bits so that it cannot wrap, with one byte more for the terminating
    // zero. Capacity at least doubles and starts at 1024, so many small appends cause few
    // reallocations.
    if (static_cast<int64_t>(cch) + cbAdd + 1 > cchMax) {
        int64_t cbNew = std::max<int64_t>(static_cast<int64_t>(cchMax) * 2, static_cast<int64_t>(cch) + cbAdd + 1);
        cbNew = std::max<int64_t>(cbNew, 1024);
        if (cbNew > 0x7FFFFFFF) {
            fOom = true;
            return false;
        }
        char* pchNew = static_cast<char*>(PvReallocCb(pch, static_cast<uint32_t>(cbNew)));
        if (!pchNew) {
            fOom = true;
            return false;
        }
        pch = pchNew;
        cchMax = static_cast<int>(cbNew);
    }
    memcpy(pch + cch, pchAdd, static_cast<size_t>(cbAdd));
    cch += cbAdd;
    pch[cch] = 0;
    return true;
}

bool HtmlBuf::FAppendSz(const char* sz) { return FAppend(sz, static_cast<int>(strlen(sz))); }

namespace {

// Unchanged stretches are copied whole between entities. Attribute values are written in single
// quotes, so there the apostrophe must be escaped while '>' may stay. Bytes of multi-byte UTF-8
// characters match none of the tests and pass through.
bool FAppendEscaped(HtmlBuf* pbuf, const char* pch, int cb, bool fAttr)
{
    int ibRun = 0;
    for (int ib = 0; ib < cb; ++ib) {
        const char* szEntity = nullptr;
        char ch = pch[ib];
        if (ch == '<')
            szEntity = "&LT;";
        else if (ch == '>' && !fAttr)
            szEntity = "&GT;";
        else if (ch == '&')
            szEntity = "&AMP;";
        else if (ch == '\'' && fAttr)
            szEntity = "&#39;";
        if (!szEntity)
            continue;
        pbuf->FAppend(pch + ibRun, ib - ibRun);
        pbuf->FAppendSz(szEntity);
        ibRun = ib + 1;
    }
    return pbuf->FAppend(pch + ibRun, cb - ibRun);
}

void OpenSpan(HtmlBuf* pbuf, int isty)
{
    char szName[256];
    GetStyleName(isty, szName);
    // Blanks separate class names in HTML, so a style name with a space would otherwise become two
    // classes.
    for (char* p = szName; *p; ++p)
        if (*p == ' ' || *p == '\t')
            *p = '_';
    pbuf->FAppendSz("<span class='");
    FAppendEscaped(pbuf, szName, static_cast<int>(strlen(szName)), true);
    pbuf->FAppendSz("'>");
}

}  // namespace

int FliToHtml(Fli* pfli, HtmlBuf* pbuf)
{
    int cchStart = pbuf->cch;
    // The span left open by the line before carries on here, and the one open at the end is handed
    // back in styleHtmlOpen. The caller has to pass that value to the next line and close the last
    // span itself.
    int istyOpen = pfli->styleHtmlOpen;
    int ich = 0, ibRaw = 0;
    // The blank the formatter appends after the text (a place for the caret) is no part of the
    // export, nor is any span that only it would open.
    int ichEnd = std::max(0, pfli->slnDisplay.cch - std::max(0, pfli->cchTrailing));
    int cop = std::min(pfli->cop, cFliOpsMax);
    for (int iop = 0; iop < cop && ich < ichEnd; ++iop) {
        const FliOp& op = pfli->rgop[iop];
        if (op.code == fopEnd)
            break;
        if (op.code == fopText) {
            int cch = std::clamp(CchOfTextOp(op), 0, ichEnd - ich);
            FAppendEscaped(pbuf, pfli->slnDisplay.rgch + ich, cch, false);
            ich += cch;
        } else if (op.code == fopHtmlSpan) {
            int isty = static_cast<int>(op.value);
            // Style 0 means no span. For styles 5, 5, 0 in turn, one span is opened, nothing is
            // written for the second, and the third only closes it.
            if (isty == istyOpen || (isty == 0 && istyOpen < 0))
                continue;
            if (istyOpen > 0)
                pbuf->FAppendSz("</span>");
            istyOpen = -1;
            if (isty > 0) {
                OpenSpan(pbuf, isty);
                istyOpen = isty;
            }
        } else if (op.code == fopHtmlRaw) {
            // Raw bytes are copied without escaping and may hold markup of their own, so an open
            // span is closed first. Text after them has no span until the next span operation.
            if (istyOpen > 0)
                pbuf->FAppendSz("</span>");
            istyOpen = -1;
            int cb = std::clamp(static_cast<int>(op.value), 0, std::max(0, std::min(pfli->cbHtmlRaw, cbFliHtmlRaw) - ibRaw));
            pbuf->FAppend(pfli->rgbHtmlRaw + ibRaw, cb);
            ibRaw += cb;
        }
    }
    pfli->styleHtmlOpen = istyOpen;
    pbuf->FAppend("\r\n", 2);
    // The count includes the line break: "a<b" without spans gives 8 bytes. An allocation failure
    // on an earlier line also gives -1 here, since the flag stays set.
    return pbuf->fOom ? -1 : pbuf->cch - cchStart;
}

// ---- Hit tests ----

int FliIchAtX(const Fli* pfli, int x)
{
    // x is measured from the line's own left edge, prefix included. Source, display and width
    // positions advance separately, because a run may show text that has no source or differs from
    // it in length.
    int ichSource = 0, ichDisplay = 0, iGlyph = 0, xRun = 0;
    for (int irun = 0; irun < pfli->crun; ++irun) {
        const FliRun& run = pfli->rgrun[irun];
        int cglyph = std::min<int>(run.cglyph, pfli->cdx - iGlyph);
        if (run.cchDisplay > 0 && cglyph > 0) {
            int dxRun = 0;
            for (int k = 0; k < cglyph; ++k)
                dxRun += pfli->rgdx[iGlyph + k];
            if (x < xRun + dxRun) {
                int xGlyph = xRun, ich = 0;
                for (int k = 0; k < cglyph && ich < run.cchDisplay; ++k) {
                    int dx = pfli->rgdx[iGlyph + k];
                    // The left half of a glyph gives the position before it and the right half the
                    // one after. For a glyph 9 wide, offsets 0 to 4 stay before it and 5 to 8 go
                    // past it.
                    if (xGlyph + (dx + 1) / 2 > x)
                        break;
                    int ib = ichDisplay + ich;
                    // Steps by whole UTF-8 sequences, so the result does not fall inside a
                    // character.
                    int cb = CbUtf8Seq(pfli->slnDisplay.rgch + ib, std::min<int>(run.cchDisplay - ich, pfli->slnDisplay.cch - ib));
                    ich += cb;
                    xGlyph += dx;
                }
                // The blank after the text has no source character: its right half is the line end.
                return std::min<int>(pfli->cchSourceLine, ichSource + std::min<int>(ich, run.cchSource));
            }
            xRun += dxRun;
        }
        // An inserted run adds 0 here, so a hit on it gives the source column at which it was
        // inserted.
        ichSource += run.cchSource;
        ichDisplay += run.cchDisplay;
        iGlyph += cglyph;
    }
    return std::min(pfli->cchSourceLine, ichSource);
}

// Returns the run that holds source column ich and where that run starts. Inserted runs cover no
// column and are passed over: with source lengths 3, 0 and 4, column 3 gives run 2 starting at 3.
int FliRunAtColumn(const Fli* pfli, int ich, int* pichStart)
{
    int ichRun = 0;
    for (int irun = 0; irun < pfli->crun; ++irun) {
        int cch = pfli->rgrun[irun].cchSource;
        if (ichRun + cch > ich) {
            if (pichStart)
                *pichStart = ichRun;
            return irun;
        }
        ichRun += cch;
    }
    // Past the last run the start is the total source length, so a caller can still tell where the
    // runs ended: column 7 in lengths 3, 0 and 4 gives -1 and 7.
    if (pichStart)
        *pichStart = ichRun;
    return -1;
}
