// sel.cpp: the selection record: constructors, setters and predicates.
#include "doc/sel.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "toolbox/heap.h"
#include "toolbox/util.h"
#include <algorithm>
#include <climits>
#include <cstring>

namespace {

Sel* PselAlloc(Doc* pdoc)
{
    Sel* psel = static_cast<Sel*>(PvAlloc(sizeof(Sel)));
    if (psel)
        psel->doc = pdoc;
    return psel;
}

// Without a document the length is 0, so the line-end tests below hold for any ichLim from 0 up.
int CchOfLine(const Sel* psel, int32_t ln) { return psel->doc ? CchLineOfDoc(psel->doc, ln) : 0; }

// The window x where unscrolled text begins, moved left by the scroll; scaling takes distances
// from this point.
int32_t XOrigin(Sw* psw) { return psw ? psw->xText - psw->xScroll : 0; }

}  // namespace

// ---- Constructors ----

Sel* PselNew(Doc* pdoc, int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLim)
{
    Sel* psel = PselAlloc(pdoc);
    if (psel)
        SelSetPos(psel, lnFirst, ichFirst, lnLast, ichLim);
    return psel;
}

Sel* PselCaret(Doc* pdoc, int32_t ln, int32_t ich) { return PselNew(pdoc, ln, ich, ln, ich); }

Sel* PselWholeDoc(Doc* pdoc)
{
    if (pdoc->cln <= 0)
        return PselCaret(pdoc, 0, 0);
    int32_t lnLast = pdoc->cln - 1;
    // The stored length takes in the line end, the character length stops before it.
    int ichLim = (pdoc->flags & fDocFinalEol) ? CbStoredLine(pdoc, lnLast) : CchLineOfDoc(pdoc, lnLast);
    return PselNew(pdoc, 0, 0, lnLast, ichLim);
}

Sel* PselFromCar(Doc* pdoc, const Car* pcar) { return PselNew(pdoc, pcar->lnFirst, pcar->ichFirst, pcar->lnLast, pcar->ichLim); }

Sel* PselEmptyOf(Doc* pdoc) { return PselCaret(pdoc, 0, 0); }

Sel* PselDup(const Sel* psel)
{
    Sel* pselNew = PselAlloc(psel->doc);
    // The copy replaces the whole record, document, flags and window included; both selections
    // then refer to the same document and window.
    if (pselNew)
        SelCopy(psel, pselNew);
    return pselNew;
}

Sel* PselClipToLines(const Sel* psel, int32_t lnFrom, int32_t lnTo)
{
    bool fRect = psel->flags & fSelRect;
    Car car = *psel;
    // A block's ichFirst and ichLim belong to two different lines and may even be in reverse
    // order, so the copy is widened to whole lines and only the line numbers decide the
    // intersection.
    if (fRect) {
        car.ichFirst = 0;
        car.ichLim = ichCarEol;
        car.fExtended = 1;
    }
    Car carPart;
    if (!FCarIntersectLines(&car, psel->doc, lnFrom, lnTo, &carPart))
        return nullptr;
    Sel* pselNew = PselFromCar(psel->doc, &carPart);
    if (!pselNew)
        return nullptr;
    if (fRect)
        SelSetColumn(pselNew, carPart.lnFirst, psel->xLeft, carPart.lnLast, psel->xRight, psel->sw);
    // Must come after SelSetColumn, which clears the highlight flag.
    pselNew->flags |= psel->flags & fSelLineHighlight;
    return pselNew;
}

// ---- Setters ----

void SelCopy(const Sel* pselFrom, Sel* pselTo) { memcpy(pselTo, pselFrom, sizeof(Sel)); }

void SelGetCar(const Sel* psel, Car* pcar) { *pcar = *static_cast<const Car*>(psel); }

int32_t SelSetRange(Sel* psel, const Car* pcarOther)
{
    SelSetPos(psel, pcarOther->lnFirst, pcarOther->ichFirst, pcarOther->lnLast, pcarOther->ichLim);
    return psel->fExtended;
}

void SelSetColumn(Sel* psel, int32_t lnFirst, int32_t xLeft, int32_t lnLast, int32_t xRight, Sw* psw)
{
    if (lnFirst > lnLast)
        std::swap(lnFirst, lnLast);
    if (xLeft > xRight)
        std::swap(xLeft, xRight);
    psel->lnFirst = lnFirst;
    psel->lnLast = lnLast;
    psel->xLeft = xLeft;
    psel->xRight = xRight;
    psel->sw = psw;
    // Set without comparing positions, so a block with equal edges is extended too.
    psel->fExtended = 1;
    psel->flags = (psel->flags | fSelRect) & ~fSelLineHighlight;
    // Needs the ordered lines and edges from above. Without a window there is nothing to measure
    // with, and both indexes are 0.
    psel->ichFirst = psw ? SwIchFromX(psw, lnFirst, xLeft) : 0;
    psel->ichLim = psw ? SwIchFromX(psw, lnLast, xRight) : 0;
}

int32_t SelSetByLength(Sel* psel, Doc* pdoc, LnIch pos, int64_t cch)
{
    psel->doc = pdoc;
    psel->flags &= ~fSelRect;
    int32_t ln = std::max(pos.ln, 0);
    int64_t ich = std::clamp(pos.ich, 0, CbStoredLine(pdoc, ln));
    psel->lnFirst = ln;
    psel->ichFirst = static_cast<int32_t>(ich);
    int64_t cchLeft = std::max<int64_t>(cch, 0);
    while (ln < pdoc->cln - 1) {
        int64_t cchRest = CbStoredLine(pdoc, ln) - ich;
        if (cchLeft < cchRest)
            break;
        cchLeft -= cchRest;
        ++ln;
        ich = 0;
    }
    psel->lnLast = ln;
    psel->ichLim = static_cast<int32_t>(std::min<int64_t>(ich + cchLeft, CbStoredLine(pdoc, ln)));
    return ln;
}

void SelMoveTo(Sel* psel, int32_t ln, int32_t ich, bool fWholeLines)
{
    // Taken before lnFirst is overwritten, and in 64 bits so the sum below cannot overflow.
    int64_t dln = int64_t{psel->lnLast} - psel->lnFirst;
    int32_t ichLim = psel->ichLim;
    // On one line the end moves with the start: 5..9 moved to index 20 becomes 20..24. Over
    // several lines the end index stays, since it counts from the start of its own line.
    if (dln == 0)
        ichLim = static_cast<int32_t>(std::clamp<int64_t>(int64_t{ich} + psel->ichLim - psel->ichFirst, 0, ichCarEol));
    if (fWholeLines)
        ichLim = ichCarEol;
    psel->lnFirst = ln;
    psel->ichFirst = ich;
    psel->lnLast = static_cast<int32_t>(std::min<int64_t>(ln + dln, INT32_MAX));
    psel->ichLim = ichLim;
    psel->fExtended = !FCarEmpty(psel);
}

int32_t SelAdjustLines(Sel* psel, int32_t ln, int32_t delta)
{
    int32_t r = CarAdjustLines(psel, psel->doc, ln, delta);
    // The adjustment can leave the range empty; fExtended must follow, and an empty range cannot
    // stay a column block.
    psel->fExtended = !FCarEmpty(psel);
    if (!psel->fExtended)
        psel->flags &= ~fSelRect;
    return r;
}

int32_t SelClampToDoc(Sel* psel)
{
    CarClampToDoc(psel, psel->doc);
    // Relies on fExtended as CarClampToDoc leaves it; a block clamped down to nothing becomes a
    // plain caret.
    if (!psel->fExtended)
        psel->flags &= ~fSelRect;
    return psel->fExtended;
}

void SelScaleColumns(Sel* psel, Sw* pswFrom, int num, Sw* pswTo, int den)
{
    if (!(psel->flags & fSelRect))
        return;
    // Distances from the text origin are scaled by den / num, so num goes with pswFrom and den
    // with pswTo. With origins 10 and 30, num 8 and den 16, x 50 is 40 from its origin, scales to
    // 80 and lands at 110.
    int32_t xFrom = XOrigin(pswFrom), xTo = XOrigin(pswTo);
    // In 64 bits and held to the int range: a zero num scales to INT_MAX.
    auto xScaled = [&](int32_t x) {
        int d = static_cast<int>(std::clamp<int64_t>(int64_t{x} - xFrom, INT_MIN, INT_MAX));
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{xTo} + MulDivRound(d, den, num), INT_MIN, INT_MAX));
    };
    // Only the edges change: sw, ichFirst and ichLim keep their old values, as they do in
    // SelShiftColumns.
    psel->xLeft = xScaled(psel->xLeft);
    psel->xRight = xScaled(psel->xRight);
}

void SelShiftColumns(Sel* psel, int32_t dx)
{
    psel->xLeft += dx;
    psel->xRight += dx;
}

Sw* SelWindow(const Sel* psel) { return (psel->flags & fSelRect) ? psel->sw : SwFindByDoc(psel->doc); }

// ---- Predicates ----

bool FSelContainsPos(const Sel* psel, int32_t ln, int32_t ich)
{
    return FPosInRange(ln, ich, psel->lnFirst, psel->ichFirst, psel->lnLast, psel->ichLim);
}

bool FPosInRange(int32_t ln, int32_t ich, int32_t ln1, int32_t ich1, int32_t ln2, int32_t ich2)
{
    // Line and index are compared as one key, so (2, 5) to (4, 0) contains (3, 900) but not (4,
    // 0), and an empty range contains nothing.
    int64_t key = PosKey(ln, ich);
    return PosKey(ln1, ich1) <= key && key < PosKey(ln2, ich2);
}

bool FSelIsLineBlock(const Sel* psel)
{
    // Part of one line does not count. On a line of 12 characters 0..12 passes and 1..12 does not;
    // the test is >= because ichLim may also take in the line end.
    return psel->fExtended && ((psel->flags & fSelRect) || psel->lnFirst < psel->lnLast ||
                               (psel->ichFirst == 0 && psel->ichLim >= CchOfLine(psel, psel->lnFirst)));
}

bool FSelSpansLines(const Sel* psel)
{
    // Gives the same answer as FSelIsLineBlock as long as lnFirst is not after lnLast.
    return psel->fExtended && ((psel->flags & fSelRect) || psel->lnFirst != psel->lnLast ||
                               (psel->ichFirst == 0 && psel->ichLim >= CchOfLine(psel, psel->lnFirst)));
}

bool FSelInOneLine(const Sel* psel)
{
    // Not the opposite of FSelSpansLines: exactly 0..12 on a line of 12 characters satisfies both.
    // A caret passes, while a range that takes in the line end fails.
    return !psel->fExtended || (!(psel->flags & fSelRect) && psel->lnFirst == psel->lnLast &&
                                psel->ichLim <= CchOfLine(psel, psel->lnFirst));
}

bool FSelReachesLineEnd(const Sel* psel)
{
    return psel->fExtended && !(psel->flags & fSelRect) && psel->ichLim >= CchOfLine(psel, psel->lnLast);
}

bool FSelWholeLinesToEnd(const Sel* psel)
{
    // fExtended is not looked at, so a caret on an empty line passes too when the document ends
    // with a line end.
    return !(psel->flags & fSelRect) && psel->ichFirst <= 0 && psel->ichLim >= CchOfLine(psel, psel->lnLast) &&
           psel->doc && (psel->doc->flags & fDocFinalEol);
}

bool FSelEqual(const Sel* psel, const Sel* pselOther)
{
    if (psel->doc != pselOther->doc || (psel->flags & fSelRect) != (pselOther->flags & fSelRect))
        return false;
    // Blocks are compared by pixel edges alone, without their indexes or window.
    if (psel->flags & fSelRect)
        return psel->lnFirst == pselOther->lnFirst && psel->lnLast == pselOther->lnLast &&
               psel->xLeft == pselOther->xLeft && psel->xRight == pselOther->xRight;
    return psel->lnFirst == pselOther->lnFirst && psel->lnLast == pselOther->lnLast &&
           psel->ichFirst == pselOther->ichFirst && psel->ichLim == pselOther->ichLim;
}

bool FSelIsOneToken(const Sel* psel)
{
    // Refusing an empty range here makes ichLim - 1 below the last selected character.
    if ((psel->flags & fSelRect) || psel->lnFirst != psel->lnLast || psel->ichLim <= psel->ichFirst)
        return false;
    Doc* pdoc = psel->doc;
    int32_t ln = psel->lnFirst;
    return IchTokenStart(pdoc, ln, psel->ichFirst) == psel->ichFirst &&
           IchTokenEnd(pdoc, ln, IchTokenStart(pdoc, ln, psel->ichLim - 1)) == psel->ichLim;
}

bool FSelInOneToken(const Sel* psel)
{
    if ((psel->flags & fSelRect) || psel->lnFirst != psel->lnLast)
        return false;
    // A caret counts as inside a token; returning here also keeps ichLim - 1 from falling before
    // the selection.
    if (psel->ichLim <= psel->ichFirst)
        return true;
    Doc* pdoc = psel->doc;
    // The first and last selected characters must share a token start: in a token at 4..10, the
    // range 5..8 gives 4 for both.
    return IchTokenStart(pdoc, psel->lnFirst, psel->ichLim - 1) == IchTokenStart(pdoc, psel->lnFirst, psel->ichFirst);
}
