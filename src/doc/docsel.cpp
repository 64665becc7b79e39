// docsel.cpp: selections over document text.
#include "doc/docsel.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/history.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "shell/dta.h"
#include <algorithm>

namespace {

// A column block's part of line ln; without a window the block's own indexes.
void ColumnPart(const Sel* psel, int32_t ln, int cch, int* pichFrom, int* pichTo)
{
    // With a window, the block is held as x positions, so the character indexes must be worked out
    // afresh for each line. The clamps then fit them to the line: indexes 5 to 9 give 5 to 7 on a
    // line of 7 characters, and the empty range 3 to 3 on a line of 3.
    int ichFrom = psel->sw ? SwIchFromX(psel->sw, ln, psel->xLeft) : psel->ichFirst;
    int ichTo = psel->sw ? SwIchFromX(psel->sw, ln, psel->xRight) : psel->ichLim;
    *pichFrom = std::clamp(ichFrom, 0, cch);
    *pichTo = std::clamp(ichTo, *pichFrom, cch);
}

}  // namespace

int64_t CchSel(const Sel* psel)
{
    int64_t ibFirst, ibLim;
    CarToOffsets(psel, psel->doc, &ibFirst, &ibLim);
    return ibLim - ibFirst;
}

int IlangAtSel(const Sel* psel) { return psel->doc ? psel->doc->ilang : 0; }

// Fills the caller's buffer and returns the same pointer. A selection without a document gets the
// options of language 0.
DocTypeOptions* SelDocTypeOptions(const Sel* psel, DocTypeOptions* pdt)
{
    // In the document's own language its own options hold, a per-document copy included.
    if (psel->doc && IlangAtSel(psel) == psel->doc->ilang)
        DocTypeOptionsOfDoc(psel->doc, pdt);
    else
        GetDocType(IndexOfDocTypeForLang(IlangAtSel(psel)), pdt);
    return pdt;
}

// Lines past the document's end are never walked: a range near the largest line would
// otherwise call back two billion times.
int SelForEachLine(const Sel* psel, void* pvArg, PfnSelLine pfn, bool fCaretLine)
{
    Doc* pdoc = psel->doc;
    Sln sln;
    // A column block also calls back for lines too short to reach it, with an empty range, so
    // callbacks must accept ichFrom equal to ichTo.
    if (psel->flags & fSelRect) {
        int32_t lnLast = std::min(psel->lnLast, pdoc->cln - 1);
        for (int32_t ln = std::max(psel->lnFirst, 0); ln <= lnLast; ++ln) {
            DocFetchLine(pdoc, ln, &sln);
            int ichFrom, ichTo;
            ColumnPart(psel, ln, sln.cch, &ichFrom, &ichTo);
            if (!pfn(psel, pvArg, ln, &sln, ichFrom, ichTo))
                return 0;
        }
        return 1;
    }
    if (FCarEmpty(psel)) {
        if (fCaretLine && psel->lnFirst >= 0 && psel->lnFirst < pdoc->cln) {
            DocFetchLine(pdoc, psel->lnFirst, &sln);
            return pfn(psel, pvArg, psel->lnFirst, &sln, psel->ichFirst, psel->ichFirst) ? 1 : 0;
        }
        return 1;
    }
    // The range is visited in document order: a partial first line, the whole lines, then the
    // start of the last line. A negative line number marks a part that is absent.
    CarParts parts;
    CarSplit(psel, pdoc, &parts);
    if (parts.lnPart >= 0 && parts.lnPart < pdoc->cln) {
        DocFetchLine(pdoc, parts.lnPart, &sln);
        if (!pfn(psel, pvArg, parts.lnPart, &sln, parts.ichPartFrom, parts.ichPartTo))
            return 0;
    }
    if (parts.lnWhole >= 0) {
        // The sum is taken in 64 bits because a start and a count of 2,000,000,000 each would
        // overflow int32_t before the limit to the document's line count applied.
        int64_t lnLim = std::min<int64_t>(int64_t{parts.lnWhole} + parts.clnWhole, pdoc->cln);
        for (int32_t ln = parts.lnWhole; ln < lnLim; ++ln) {
            DocFetchLine(pdoc, ln, &sln);
            if (!pfn(psel, pvArg, ln, &sln, 0, sln.cch))
                return 0;
        }
    }
    if (parts.lnTail >= 0 && parts.lnTail < pdoc->cln) {
        DocFetchLine(pdoc, parts.lnTail, &sln);
        if (!pfn(psel, pvArg, parts.lnTail, &sln, 0, parts.ichTail))
            return 0;
    }
    return 1;
}

int SelDeleteColumn(Sel* psel)
{
    Doc* pdoc = psel->doc;
    // Must come before the clamp below, whose upper bound would be -1 in an empty document, under
    // its lower bound of 0.
    if (pdoc->cln <= 0) {
        SelSetPos(psel, 0, 0, 0, 0);
        return 1;
    }
    int ichCaret = 0;
    int32_t lnFirst = std::clamp(psel->lnFirst, 0, pdoc->cln - 1);
    int32_t lnLast = std::min(psel->lnLast, pdoc->cln - 1);
    int fOk = 1;
    for (int32_t ln = lnFirst; ln <= lnLast; ++ln) {
        Sln sln;
        DocFetchLine(pdoc, ln, &sln);
        int ichFrom, ichTo;
        ColumnPart(psel, ln, sln.cch, &ichFrom, &ichTo);
        if (ln == lnFirst)
            ichCaret = ichFrom;
        // Lines that end before the block are not rewritten.
        if (ichTo <= ichFrom)
            continue;
        DeleteFromSln(&sln, ichFrom, ichTo - ichFrom);
        if (!FDocReplaceLine(pdoc, ln, &sln)) {
            fOk = 0;
            break;
        }
    }
    // The selection collapses to the block's left edge on its first line, even when a replacement
    // failed part way.
    SelSetPos(psel, lnFirst, ichCaret, lnFirst, ichCaret);
    return fOk;
}

int SelDeleteText(Sel* psel)
{
    Doc* pdoc = psel->doc;
    if (!FDocBeginEdit(pdoc))
        return 0;
    if (psel->flags & fSelRect) {
        SelDeleteColumn(psel);
    } else {
        Car car = *psel;
        FDocDeleteRange(pdoc, &car);
        SelSetRange(psel, &car);
    }
    if (!FDocEndEdit(pdoc))
        return 0;
    // The position is recorded only once the edit has closed successfully, with the caret already
    // at its new place.
    HistoryPushCurPos();
    return 1;
}
