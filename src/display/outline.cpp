// outline.cpp: a window's folded blocks, the visible-line arithmetic over them, and the window
// operations that fold and unfold.
#include "display/outline.h"
#include "display/sw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/span.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "toolbox/heap.h"
#include <algorithm>
#include <climits>
#include <cstring>

namespace {

int32_t ClnOf(const OutlineState* pos) { return pos && pos->pdoc ? std::max(pos->pdoc->cln, 0) : 0; }

bool FHasBlocks(const OutlineState* pos) { return pos && pos->pspans && pos->pspans->Count() > 0; }

// Of the folded blocks hiding ln, the one reaching furthest down (fDown) or up: stepping jumps
// out of all of them at once, whatever their nesting.
const SpanEntry* PeFoldedHolding(const OutlineState* pos, int32_t ln, bool fDown)
{
    const SpanEntry* peBest = nullptr;
    for (int i = 0; i < pos->pspans->Count(); ++i) {
        const SpanEntry* pe = pos->pspans->At(i);
        if (pe->value || pe->lnStart > ln || ln >= pe->lnEnd)
            continue;
        if (!peBest || (fDown ? pe->lnEnd > peBest->lnEnd : pe->lnStart < peBest->lnStart))
            peBest = pe;
    }
    return peBest;
}

// The first hidden line of a folded block below ln, INT32_MAX when none.
int32_t LnNextFoldStart(const OutlineState* pos, int32_t ln)
{
    int32_t lnBest = INT32_MAX;
    for (int i = 0; i < pos->pspans->Count(); ++i) {
        const SpanEntry* pe = pos->pspans->At(i);
        if (!pe->value && pe->lnStart > ln && pe->lnEnd > pe->lnStart)
            lnBest = std::min(lnBest, pe->lnStart);
    }
    return lnBest;
}

// The line after the last hidden line of a folded block above ln, 0 when none.
int32_t LnPrevFoldEnd(const OutlineState* pos, int32_t ln)
{
    int32_t lnBest = 0;
    for (int i = 0; i < pos->pspans->Count(); ++i) {
        const SpanEntry* pe = pos->pspans->At(i);
        if (!pe->value && pe->lnEnd <= ln && pe->lnEnd > pe->lnStart)
            lnBest = std::max(lnBest, pe->lnEnd);
    }
    return lnBest;
}

// The block of the given expanded state starting at ln with the most hidden lines.
const SpanEntry* PeStartingAt(const OutlineState* pos, int32_t ln, bool fExpanded)
{
    if (!FHasBlocks(pos) || ln < 0 || ln == INT32_MAX)
        return nullptr;
    const SpanEntry* peBest = nullptr;
    for (int i = 0; i < pos->pspans->Count(); ++i) {
        const SpanEntry* pe = pos->pspans->At(i);
        if (pe->lnStart == ln + 1 && (pe->value != 0) == fExpanded && (!peBest || pe->lnEnd > peBest->lnEnd))
            peBest = pe;
    }
    return peBest;
}

// Counts shown lines forward from ln, at most cMax, before lnLim: *plnLast gets the last one.
int32_t CountShownForward(const OutlineState* pos, int32_t ln, int32_t lnLim, int32_t cMax, int32_t* plnLast)
{
    int32_t c = 0;
    while (c < cMax && ln < lnLim) {
        if (const SpanEntry* pe = PeFoldedHolding(pos, ln, true)) {
            ln = pe->lnEnd;
            continue;
        }
        // The lines up to the next fold are all shown: nothing folded can hide one of them
        // without hiding ln as well.
        int64_t run = std::min<int64_t>({int64_t{LnNextFoldStart(pos, ln)} - ln, int64_t{lnLim} - ln, int64_t{cMax} - c});
        c += static_cast<int32_t>(run);
        ln += static_cast<int32_t>(run);
        if (plnLast)
            *plnLast = ln - 1;
    }
    return c;
}

// Lines lnFirst..lnLast are about to go. A block whose first line goes with them would leave
// its hidden lines under the line before the deletion, a line that never led it (or at the top
// of the document under none): the block goes and what is left of it is shown. Hiding no line,
// the shift drops it.
void DropBlocksLosingFirstLine(OutlineState* pos, int32_t lnFirst, int32_t lnLast)
{
    for (int i = 0; i < pos->pspans->Count(); ++i) {
        SpanEntry* pe = pos->pspans->At(i);
        int64_t lnBlock = int64_t{pe->lnStart} - 1;
        if (lnBlock >= lnFirst && lnBlock <= lnLast)
            pe->lnEnd = pe->lnStart;
    }
}

// Lines lnFirst..lnLast were inserted. The list moves an end at the inserted line along with
// them, so lines typed or pasted on the line after a fold would vanish into it: such a block
// ends where it ended. A block starting before lnFirst whose end is now just past the new
// lines ended exactly at lnFirst.
void KeepInsertAfterBlocks(OutlineState* pos, int32_t lnFirst, int32_t lnLast)
{
    int64_t lnEndMoved = int64_t{lnLast} + 1;
    for (int i = 0; i < pos->pspans->Count(); ++i) {
        SpanEntry* pe = pos->pspans->At(i);
        if (pe->lnStart < lnFirst && pe->lnEnd == lnEndMoved)
            pe->lnEnd = lnFirst;
    }
}

}  // namespace

// ---- The state ----

OutlineState* OutlineNew(Doc* pdoc)
{
    auto* pos = static_cast<OutlineState*>(PvAlloc(sizeof(OutlineState)));
    if (!pos)
        return nullptr;
    pos->pdoc = pdoc;
    pos->cedit = pdoc ? DocChangeCount(pdoc) : 0;
    pos->pspans = PspansNew(pdoc, 16);
    if (!pos->pspans) {
        FreePv(pos);
        return nullptr;
    }
    return pos;
}

OutlineState* OutlineClone(const OutlineState* pos)
{
    if (!pos)
        return nullptr;
    auto* posNew = static_cast<OutlineState*>(PvAlloc(sizeof(OutlineState)));
    if (!posNew)
        return nullptr;
    *posNew = *pos;
    posNew->pspans = pos->pspans ? pos->pspans->Clone() : PspansNew(pos->pdoc, 16);
    if (!posNew->pspans) {
        FreePv(posNew);
        return nullptr;
    }
    return posNew;
}

void OutlineFree(OutlineState* pos)
{
    if (!pos)
        return;
    delete pos->pspans;
    FreePv(pos);
}

void OutlineOnDocEdit(OutlineState* pos, int kind, int32_t lnFirst, int32_t lnLast)
{
    if (!pos || !pos->pspans)
        return;
    int32_t cedit = pos->pdoc ? DocChangeCount(pos->pdoc) : 0;
    bool fTextChanged = cedit != pos->cedit;
    pos->cedit = cedit;
    // Undo and redo send their line changes after the whole notice: the folds move with those.
    if (kind == kedWhole && FDocRestoreReplayFollows())
        return;
    if (kind == kedDelete)
        DropBlocksLosingFirstLine(pos, lnFirst, lnLast);
    if (kind == kedInsert || kind == kedDelete || (kind == kedWhole && fTextChanged)) {
        pos->pspans->OnDocEdit(kind, lnFirst, lnLast);
        if (kind == kedInsert)
            KeepInsertAfterBlocks(pos, lnFirst, lnLast);
        ++pos->cchange;
    }
}

void OutlineRemoveAll(OutlineState* pos)
{
    if (!pos || !pos->pspans)
        return;
    pos->pspans->OnDocEdit(kedWhole, 0, 0);
    ++pos->cchange;
}

bool OutlineCollapsedAt(const OutlineState* pos, int32_t ln, int32_t* pcHidden)
{
    const SpanEntry* pe = PeStartingAt(pos, ln, false);
    if (pcHidden)
        *pcHidden = pe ? pe->lnEnd - pe->lnStart : 0;
    return pe != nullptr;
}

bool OutlineExpandedAt(const OutlineState* pos, int32_t ln, int32_t* pcHidden)
{
    const SpanEntry* pe = PeStartingAt(pos, ln, true);
    if (pcHidden)
        *pcHidden = pe ? pe->lnEnd - pe->lnStart : 0;
    return pe != nullptr;
}

// Overlapping folds (a folded range can be any selection) may hide the line after a block's
// end as well, so the count runs to the next shown line rather than to the block's own end.
int OutlineHiddenAt(const OutlineState* pos, int32_t ln)
{
    if (!OutlineCollapsedAt(pos, ln, nullptr))
        return 0;
    int32_t cln = ClnOf(pos);
    int32_t lnShown = cln;
    int32_t lnLast = ln;
    if (CountShownForward(pos, ln + 1, cln, 1, &lnLast) == 1)
        lnShown = lnLast;
    return std::max(0, lnShown - ln - 1);
}

bool FOutlineLineHidden(const OutlineState* pos, int32_t ln)
{
    return FHasBlocks(pos) && PeFoldedHolding(pos, ln, true) != nullptr;
}

bool OutlineSetBlock(OutlineState* pos, int32_t lnStart, int32_t lnEnd, bool fExpanded)
{
    if (!pos || !pos->pspans || lnStart < 0 || lnStart >= INT32_MAX - 1 || lnEnd <= lnStart + 1)
        return false;
    LnIch start = {lnStart + 1, 0}, end = {lnEnd, 0};
    if (SpanEntry* pe = pos->pspans->FindExact(start, end)) {
        pe->value = fExpanded ? 1 : 0;
    } else {
        SpanEntry e = {lnStart + 1, 0, lnEnd, 0, fExpanded ? 1 : 0};
        if (pos->pspans->Insert(&e) < 0)
            return false;
    }
    ++pos->cchange;
    return true;
}

bool OutlineExpandAt(OutlineState* pos, int32_t ln)
{
    if (!FHasBlocks(pos) || ln < 0 || ln == INT32_MAX)
        return false;
    bool fOpened = false;
    for (int i = 0; i < pos->pspans->Count(); ++i) {
        SpanEntry* pe = pos->pspans->At(i);
        if (pe->lnStart == ln + 1 && !pe->value) {
            pe->value = 1;
            fOpened = true;
        }
    }
    if (fOpened)
        ++pos->cchange;
    return fOpened;
}

bool OutlineReveal(OutlineState* pos, int32_t ln)
{
    if (!FHasBlocks(pos))
        return false;
    bool fOpened = false;
    for (int i = 0; i < pos->pspans->Count(); ++i) {
        SpanEntry* pe = pos->pspans->At(i);
        if (pe->lnStart <= ln && ln < pe->lnEnd && !pe->value) {
            pe->value = 1;
            fOpened = true;
        }
    }
    if (fOpened)
        ++pos->cchange;
    return fOpened;
}

void OutlineExpandAll(OutlineState* pos)
{
    if (!pos || !pos->pspans)
        return;
    for (int i = 0; i < pos->pspans->Count(); ++i)
        pos->pspans->At(i)->value = 1;
    ++pos->cchange;
}

int COutlineBlocks(const OutlineState* pos) { return pos && pos->pspans ? pos->pspans->Count() : 0; }

bool FOutlineBlock(const OutlineState* pos, int i, int32_t* plnFirst, int32_t* plnEnd, bool* pfExpanded)
{
    if (i < 0 || i >= COutlineBlocks(pos))
        return false;
    const SpanEntry* pe = pos->pspans->At(i);
    *plnFirst = pe->lnStart - 1;
    *plnEnd = pe->lnEnd;
    *pfExpanded = pe->value != 0;
    return true;
}

// ---- Visible lines ----

int32_t OutlineStepForward(const OutlineState* pos, int32_t ln, int32_t count, int32_t* pcounted)
{
    int32_t lnLast = std::max(ClnOf(pos) - 1, 0);
    int32_t counted = 0, lnTo = ln;
    if (count > 0 && !FHasBlocks(pos)) {
        lnTo = static_cast<int32_t>(std::min<int64_t>(int64_t{ln} + count, lnLast));
        lnTo = std::max(lnTo, std::min(ln, lnLast));
        counted = lnTo - ln;
    } else if (count > 0 && ln < lnLast) {
        counted = CountShownForward(pos, ln + 1, lnLast + 1, count, &lnTo);
    }
    if (pcounted)
        *pcounted = counted;
    return lnTo;
}

int32_t OutlineStepBackward(const OutlineState* pos, int32_t ln, int32_t count, int32_t* pcounted)
{
    int32_t counted = 0, lnTo = ln;
    if (count > 0 && !FHasBlocks(pos)) {
        lnTo = static_cast<int32_t>(std::max<int64_t>(int64_t{ln} - count, 0));
        lnTo = std::min(lnTo, std::max(ln, 0));
        counted = ln - lnTo;
    } else if (count > 0) {
        for (int32_t lnCur = ln - 1; counted < count && lnCur >= 0;) {
            if (const SpanEntry* pe = PeFoldedHolding(pos, lnCur, false)) {
                lnCur = pe->lnStart - 1;   // the block's first line, which is shown
                continue;
            }
            int64_t run = std::min<int64_t>(int64_t{lnCur} - LnPrevFoldEnd(pos, lnCur) + 1, int64_t{count} - counted);
            counted += static_cast<int32_t>(run);
            lnCur -= static_cast<int32_t>(run);
            lnTo = lnCur + 1;
        }
    }
    if (pcounted)
        *pcounted = counted;
    return lnTo;
}

int32_t OutlineVisibleBetween(const OutlineState* pos, int32_t ln, int32_t count)
{
    int32_t cln = ClnOf(pos);
    ln = std::max(ln, 0);
    int32_t lnLim = static_cast<int32_t>(std::clamp<int64_t>(int64_t{ln} + std::max(count, 0), ln, cln));
    if (lnLim <= ln)
        return 0;
    if (!FHasBlocks(pos))
        return lnLim - ln;
    return CountShownForward(pos, ln, lnLim, INT32_MAX, nullptr);
}

int32_t OutlineVisibleBefore(const OutlineState* pos, int32_t ln, int32_t count, int32_t* plnReached)
{
    int32_t lnBound = static_cast<int32_t>(std::max<int64_t>(int64_t{ln} - count, 0));
    if (!FHasBlocks(pos) || count <= 0) {
        if (plnReached)
            *plnReached = lnBound;
        return ln - lnBound;
    }
    int32_t c = 1, lnCur = ln - 1;
    while (lnCur > lnBound) {
        if (const SpanEntry* pe = PeFoldedHolding(pos, lnCur, false)) {
            lnCur = pe->lnStart - 1;
            continue;
        }
        // Down to the last fold above, every line is shown: counted as one run.
        int32_t lnStop = std::max(LnPrevFoldEnd(pos, lnCur), lnBound + 1);
        c += lnCur - lnStop + 1;
        lnCur = lnStop - 1;
    }
    if (plnReached)
        *plnReached = std::max(lnCur, 0);
    return c;
}

// ---- Window operations ----

namespace {

// After a fold or unfold: the window is laid out again and repainted.
void Refresh(Sw* psw)
{
    SwInvalidate(psw);
    if (psw->hwnd) {
        SwLayout(psw, psw->hwnd);
        SwUpdate(psw);
    }
}

bool FGlyphWindow(const Sw* psw) { return (psw->grf & fSwMdi) != 0; }

// The innermost block of the document's block list that holds ln and spans more than one line.
bool FDocBlockAt(Doc* pdoc, int32_t ln, int32_t* plnFirst, int32_t* plnLast)
{
    Dlex* pdlex = pdoc ? pdoc->dlex : nullptr;
    if (!pdlex || !pdlex->spans2)
        return false;
    const SpanEntry* peBest = nullptr;
    for (int i = 0; i < pdlex->spans2->Count(); ++i) {
        const SpanEntry* pe = pdlex->spans2->At(i);
        if (pe->lnStart <= ln && ln < pe->lnEnd && pe->lnEnd - pe->lnStart > 1 &&
            (!peBest || pe->lnEnd - pe->lnStart < peBest->lnEnd - peBest->lnStart))
            peBest = pe;
    }
    if (!peBest)
        return false;
    *plnFirst = peBest->lnStart;
    *plnLast = peBest->lnEnd - 1;
    return true;
}

// The name's first word ("if", "ifdef", "else", "region" ...); "region" over its own length, as
// the matcher finds the block ("regionX" too).
bool FDirectiveNamed(const Tgle* pe)
{
    char sz[cchTgleNameMax + 1];
    memcpy(sz, pe->rgchName, pe->cchName);
    sz[pe->cchName] = 0;
    const char* p = sz;
    while (*p == '#' || *p == ' ' || *p == '\t')
        ++p;
    size_t cch = strcspn(p, " \t(");
    return (cch >= 2 && strncmp(p, "if", 2) == 0) || (cch == 4 && strncmp(p, "else", 4) == 0) ||
           (cch >= 6 && strncmp(p, "region", 6) == 0);
}

// A directive's symbol covers its own line only: the extent that must lie in the range is the
// block the language finds for it.
void CollapseList(Sw* psw, const Tgl* ptgl, const Ttm& ttm, int32_t lnFirst, int32_t lnLim, int depth)
{
    auto fInRange = [&](int32_t ln, int32_t cln) { return ln >= lnFirst && int64_t{ln} + cln <= lnLim && cln > 1; };
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (pe->tt == ttDirective) {
            int32_t lnBlock = 0, clnBlock = 0;
            if (FDirectiveNamed(pe) && pe->lnFirst >= lnFirst &&
                DocGetBlockAtLine(psw->pdoc, pe->lnFirst, &lnBlock, &clnBlock) && fInRange(lnBlock, clnBlock))
                OutlineCollapse(psw->poutline, lnBlock, lnBlock + clnBlock);
        } else if (FTtInTtm(ttm, pe->tt) && fInRange(pe->lnFirst, pe->cln)) {
            OutlineCollapse(psw->poutline, pe->lnFirst, pe->lnFirst + pe->cln);
        }
        if (FTglChild(pe->child) && depth < depthCollapseAllMax)
            CollapseList(psw, pe->child, ttm, lnFirst, lnLim, depth + 1);
    }
}

}  // namespace

bool SwRevealLine(Sw* psw, int32_t ln)
{
    if (!psw || !OutlineReveal(psw->poutline, ln))
        return false;
    Refresh(psw);
    return true;
}

bool SwOutlineCollapsedAt(Sw* psw, int32_t ln, int32_t* pcHidden)
{
    return psw && OutlineCollapsedAt(psw->poutline, ln, pcHidden);
}

bool SwOutlineExpandedAt(Sw* psw, int32_t ln, int32_t* pcHidden)
{
    return psw && OutlineExpandedAt(psw->poutline, ln, pcHidden);
}

bool SwExpandAt(Sw* psw, int32_t ln)
{
    if (!psw)
        return false;
    bool f = OutlineExpandAt(psw->poutline, ln);
    SwSetOutlineGlyphs(psw, true);
    Refresh(psw);
    return f;
}

void SwExpandAll(Sw* psw)
{
    if (!psw)
        return;
    OutlineExpandAll(psw->poutline);
    SwSetOutlineGlyphs(psw, true);
    Refresh(psw);
}

void SwSetOutlineGlyphs(Sw* psw, bool fOn)
{
    if (!psw || !FGlyphWindow(psw))
        return;
    if (fOn)
        psw->grf |= fSwOutlineMarks;
    else
        psw->grf &= ~fSwOutlineMarks;
}

void SwShowOutlineGlyphs(Sw* psw, bool fOn)
{
    if (!psw || !FGlyphWindow(psw) || ((psw->grf & fSwOutlineMarks) != 0) == fOn)
        return;
    SwSetOutlineGlyphs(psw, fOn);
    Refresh(psw);
}

void SwShowOutlineMarksAll(bool fOn)
{
    for (Sw* psw = PswAllHead(); psw; psw = psw->pswNext)
        if (psw->grf & fSwMdi)
            SwShowOutlineGlyphs(psw, fOn);
}

bool SwCollapseAt(Sw* psw, int32_t lnFirst, int32_t lnLast)
{
    if (!psw || !psw->pdoc || !psw->poutline)
        return false;
    if (lnLast <= lnFirst) {
        int32_t ln = lnFirst, clnBlock = 0;
        if (!FDocBlockAt(psw->pdoc, ln, &lnFirst, &lnLast)) {
            if (!DocGetBlockAtLine(psw->pdoc, ln, &lnFirst, &clnBlock))
                return false;
            lnLast = lnFirst + clnBlock - 1;
        }
        if (lnLast <= lnFirst)
            return false;
    }
    // A caret left inside the fold would sit on a line nobody sees.
    const Sel& sel = psw->sel;
    if (sel.lnFirst <= lnLast && sel.lnLast >= lnFirst) {
        SwSetCaret(psw, lnFirst, 0);
        if (psw->hwnd)
            SwEnsureLineVisible(psw, lnFirst);
    }
    if (!OutlineCollapse(psw->poutline, lnFirst, lnLast + 1))
        return false;
    psw->grf |= fSwRowsDirty;
    SwSetOutlineGlyphs(psw, true);
    Refresh(psw);
    return true;
}

bool SwToggleAt(Sw* psw, int32_t ln)
{
    if (!psw)
        return false;
    if (OutlineCollapsedAt(psw->poutline, ln, nullptr))
        return SwExpandAt(psw, ln);
    return SwCollapseAt(psw, ln, ln);
}

void SwRemoveOutlining(Sw* psw)
{
    if (!psw)
        return;
    OutlineRemoveAll(psw->poutline);
    SwSetOutlineGlyphs(psw, false);
    Refresh(psw);
}

void SwCollapseAll(Sw* psw)
{
    if (!psw || !psw->pdoc || !psw->poutline)
        return;
    Doc* pdoc = psw->pdoc;
    int32_t lnFirst = 0, lnLim = pdoc->cln;
    Sel sel = psw->sel;
    if (!FSelEmpty(&sel)) {
        if (!(sel.flags & fSelRect)) {
            // A selection ending at column 0 stops at the line before; one starting past its
            // line's end starts on the next line.
            if (sel.ichLim == 0 && sel.lnLast > sel.lnFirst)
                --sel.lnLast;
            if (sel.ichFirst > 0 && sel.ichFirst >= CchLineOfDoc(pdoc, sel.lnFirst) && sel.lnFirst < sel.lnLast)
                ++sel.lnFirst;
        }
        lnFirst = sel.lnFirst;
        lnLim = sel.lnLast + 1;
    }
    if (Lang* plang = PlangOfIlang(pdoc->ilang); plang && FTglChild(pdoc->tgl)) {
        Ttm ttm;
        plang->GetCollapsibleTypes(&ttm);
        CollapseList(psw, pdoc->tgl, ttm, lnFirst, lnLim, 0);
    }
    SwSetOutlineGlyphs(psw, true);
    Refresh(psw);
}
