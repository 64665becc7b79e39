// car.cpp: positions and character ranges.
#include "doc/car.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/sel.h"
#include <algorithm>
#include <climits>
#include <cstdlib>

static_assert(ichCarEol > cchLineMax, "the end-of-line index lies beyond every real index");

static void SetCar(Car* pcar, int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLim)
{
    pcar->lnFirst = lnFirst;
    pcar->lnLast = lnLast;
    pcar->ichFirst = ichFirst;
    pcar->ichLim = ichLim;
    pcar->fExtended = !FCarEmpty(pcar);
}

static void ClearParts(CarParts* pparts)
{
    *pparts = CarParts{-1, 0, 0, -1, 0, -1, 0};
}

// ---- Positions ----

LnIch* SetLnIch(LnIch* ppos, int32_t ln, int32_t ich)
{
    ppos->ln = ln;
    ppos->ich = ich;
    return ppos;
}

// The difference is taken in 64 bits: lines far apart (lnWholeDoc against -1 and below) would
// wrap in 32 and compare the wrong way round.
int CmpLnIch(int32_t ln1, int32_t ich1, int32_t ln2, int32_t ich2)
{
    int64_t d = ln1 != ln2 ? int64_t{ln1} - ln2 : int64_t{ich1} - ich2;
    return static_cast<int>(std::clamp<int64_t>(d, INT_MIN, INT_MAX));
}

bool FLnIchAtOrAfter(int32_t ln1, int32_t ich1, int32_t ln2, int32_t ich2)
{
    return CmpLnIch(ln1, ich1, ln2, ich2) >= 0;
}

int64_t PosKey(int32_t ln, int32_t ich)
{
    return int64_t{ln} * cchLineMax + std::min(ich, cchLineMax);
}

LnIch* LnIchEndOfDoc(LnIch* ppos, Doc* pdoc)
{
    return SetLnIch(ppos, pdoc->cln, 0);
}

LnIch* LnIchClampToDoc(LnIch* ppos, Doc* pdoc)
{
    if (ppos->ln < 0)
        return SetLnIch(ppos, 0, 0);
    if (ppos->ln >= pdoc->cln)
        return SetLnIch(ppos, pdoc->cln, 0);
    return ppos;
}

// ---- Ranges ----

int CLinesOfCar(const Car* pcar)
{
    int64_t cln = int64_t{pcar->lnLast} - pcar->lnFirst;
    if (pcar->ichLim != 0 || pcar->lnFirst == pcar->lnLast)
        cln++;
    return static_cast<int>(std::clamp<int64_t>(cln, 0, INT_MAX));
}

// An end beyond the last line reaches the end as well (lines there have no text).
bool FCarReachesDocEnd(const Car* pcar, Doc* pdoc)
{
    return pcar->lnLast >= LnLastOfDoc(pdoc) && pcar->ichLim >= CchLineOfDoc(pdoc, pcar->lnLast);
}

// Offsets are sums of stored lengths, so an index is held to its line's stored length first:
// taken as it is, ichCarEol would land 4096 bytes into the line and so inside the lines after it.
static int64_t IbOfCarEnd(Doc* pdoc, int32_t ln, int32_t ich)
{
    return IbOfPos(pdoc, ln, std::min(ich, CbStoredLine(pdoc, ln)));
}

void CarToOffsets(const Car* pcar, Doc* pdoc, int64_t* pibFirst, int64_t* pibLim)
{
    *pibFirst = IbOfCarEnd(pdoc, pcar->lnFirst, pcar->ichFirst);
    *pibLim = IbOfCarEnd(pdoc, pcar->lnLast, pcar->ichLim);
}

// The end is made explicit first; the start test then sees whether the range still spans lines,
// so (ln, past the text) to (ln + 1, 0) keeps the line end of ln rather than becoming empty.
void CarNormalize(Car* pcar, Doc* pdoc)
{
    if (FCarEmpty(pcar))
        return;
    if (pcar->lnLast > pcar->lnFirst && pcar->ichLim == 0) {
        pcar->lnLast--;
        pcar->ichLim = ichCarEol;
    }
    if (pcar->lnLast > pcar->lnFirst && pcar->ichFirst > CchLineOfDoc(pdoc, pcar->lnFirst)) {
        pcar->lnFirst++;
        pcar->ichFirst = 0;
    }
    pcar->fExtended = !FCarEmpty(pcar);
}

void CarSplit(const Car* pcar, Doc* pdoc, CarParts* pparts)
{
    ClearParts(pparts);
    if (FCarEmpty(pcar))
        return;
    Car car = *pcar;
    CarNormalize(&car, pdoc);

    bool fPart = car.ichFirst > 0;
    int32_t lnWholeFirst = car.lnFirst;
    if (fPart) {
        pparts->lnPart = car.lnFirst;
        pparts->ichPartFrom = car.ichFirst;
        pparts->ichPartTo = car.ichLim;
        lnWholeFirst++;
    }
    // A one-line range with a partial first line has no last line of its own.
    if (!fPart || car.lnLast > car.lnFirst) {
        int32_t lnWholeLim = car.lnLast + 1;
        if (CchLineOfDoc(pdoc, car.lnLast) >= car.ichLim) {
            pparts->lnTail = car.lnLast;
            pparts->ichTail = car.ichLim;
            lnWholeLim = car.lnLast;
        }
        if (lnWholeLim > lnWholeFirst) {
            pparts->lnWhole = lnWholeFirst;
            pparts->clnWhole = lnWholeLim - lnWholeFirst;
        }
        if (fPart)
            pparts->ichPartTo = ichCarEol;
    }
    if (fPart && pparts->ichPartTo < ichCarEol && pparts->ichPartTo > CchLineOfDoc(pdoc, pparts->lnPart))
        pparts->ichPartTo = ichCarEol;
}

void CarSplitOrCaret(const Car* pcar, Doc* pdoc, CarParts* pparts)
{
    if (!FCarEmpty(pcar)) {
        CarSplit(pcar, pdoc, pparts);
        return;
    }
    ClearParts(pparts);
    pparts->lnPart = pcar->lnFirst;
    pparts->ichPartFrom = pcar->ichFirst;
    pparts->ichPartTo = pcar->ichFirst;
}

int32_t CarAdjustLines(Car* pcar, Doc* pdoc, int32_t ln, int32_t delta)
{
    ln = std::min(ln, LnLastOfDoc(pdoc));
    int64_t lnEnd = int64_t{ln} + std::llabs(int64_t{delta});
    auto fTouched = [&](int32_t lnEdge) { return lnEdge >= ln && lnEdge <= lnEnd; };
    if (fTouched(pcar->lnFirst) || fTouched(pcar->lnLast)) {
        SetCar(pcar, ln, 0, ln, 0);
    } else {
        if (pcar->lnFirst >= ln)
            pcar->lnFirst += delta;
        if (pcar->lnLast >= ln)
            pcar->lnLast += delta;
    }
    return static_cast<int32_t>(std::min<int64_t>(lnEnd, INT32_MAX));
}

int32_t CarClampToDoc(Car* pcar, Doc* pdoc)
{
    int32_t lnMax = LnLastOfDoc(pdoc);
    if (pcar->lnFirst > lnMax)
        SetCar(pcar, lnMax, 0, lnMax, 0);
    else if (pcar->lnLast > lnMax)
        pcar->lnLast = lnMax;
    if (pdoc->cln <= 0) {
        pcar->ichFirst = 0;
        pcar->ichLim = 0;
    } else if (FCarEmpty(pcar)) {
        int cch = CchLineOfDoc(pdoc, pcar->lnFirst);
        pcar->ichFirst = std::min(pcar->ichFirst, cch);
        pcar->ichLim = pcar->ichFirst;
    } else {
        pcar->ichFirst = std::min(pcar->ichFirst, CbStoredLine(pdoc, pcar->lnFirst));
        pcar->ichLim = std::min(pcar->ichLim, CbStoredLine(pdoc, pcar->lnLast));
    }
    pcar->fExtended = !FCarEmpty(pcar);
    return pcar->fExtended;
}

// The range is normalised before it is cut as well as after: a start past the text of a first
// line that spans lines belongs to the next line, and cutting the end off on that first line
// would otherwise leave a start after the end.
bool FCarIntersectLines(const Car* pcar, Doc* pdoc, int32_t lnFrom, int32_t lnTo, Car* pcarOut)
{
    *pcarOut = Car{0, 0, 0, 0, 0};
    Car car = *pcar;
    CarNormalize(&car, pdoc);
    if (lnFrom > lnTo || car.lnLast < lnFrom || car.lnFirst > lnTo)
        return false;
    if (car.lnFirst < lnFrom) {
        car.lnFirst = lnFrom;
        car.ichFirst = 0;
    }
    if (car.lnLast > lnTo) {
        car.lnLast = lnTo;
        car.ichLim = CchLineOfDoc(pdoc, lnTo) + 1;
    }
    car.fExtended = !FCarEmpty(&car);
    CarNormalize(&car, pdoc);
    *pcarOut = car;
    return car.fExtended != 0;
}

// ---- Selections ----

// Ends given the wrong way round are swapped, so the range stays ordered.
void SelSetPos(Sel* psel, int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLim)
{
    if (CmpLnIch(lnFirst, ichFirst, lnLast, ichLim) > 0) {
        std::swap(lnFirst, lnLast);
        std::swap(ichFirst, ichLim);
    }
    SetCar(psel, lnFirst, ichFirst, lnLast, ichLim);
    psel->flags &= ~fSelRect;
}
