// tgv.cpp: the symbol tree model of a symbol window.
#include "search/tgv.h"
#include "commands/cmdmisc.h"
#include "doc/doc.h"
#include "doc/doclines.h"
#include "search/find.h"
#include "symbols/lookup.h"
#include "toolbox/erc.h"
#include "toolbox/rex.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Builds and keeps the rows of a symbol list. TgvBuild walks a document's nested symbol lists into
// one flat array of entries, each a list pointer with an index, a level and mark bits, then sorts
// it, corrects levels, sets marks and makes a tree whose nodes hold entry indices. The row
// functions go from a row through the selected tree to the entry and on to the document's symbol.
// The entries point into the document's lists without owning them, so the model must be rebuilt
// when those change. Interruptible steps poll for input and give up with 0 or false.
constexpr int ilangCs = 14, ilangTagList = 18, ilangPython = 22;
constexpr int cDepthMax = 15;
constexpr int cLevelMax = 127;
constexpr int cMarkMin = 2, cMarkMax = 2000;

// Line and source order share slot 0, and modeTree0 records which of the two its tree was built
// for.
int TreeSlotOfMode(int mode) { return mode == tgvSortName ? 1 : mode == tgvSortType ? 2 : 0; }

Tgle* PtgleOf(const TgvEntry& e) { return PtgleAt(e.ptgl, ITgvEntry(e)); }

void SetLevel(TgvEntry* pe, int level)
{
    // The level has seven bits in w; a larger value would spill into the neighbouring bits.
    level = std::clamp(level, 0, cLevelMax);
    pe->w = (pe->w & ~(0x7fu << sTgvLevel)) | ((uint32_t)level << sTgvLevel);
}

TgvEntry* PEntries(const Tgv* ptgv) { return ptgv->pplEntries ? (TgvEntry*)PInPl(ptgv->pplEntries, 0) : nullptr; }

void FreeTrees(Tgv* ptgv)
{
    for (Trl*& ptrl : ptgv->rgptrl) {
        FreeTrl(ptrl);
        ptrl = nullptr;
    }
    // ptrl only points at one of the trees just freed and owns nothing, so it must be cleared with
    // them.
    ptgv->ptrl = nullptr;
}

// What one build walks by: the sets of listed and expanded types and the document's rules.
struct Walk {
    Tgv*  ptgv;
    Ttm   ttmListed;
    Ttm   ttmExpanded;
    bool  fAll;          // everything listed and expanded
    bool  fShowHidden;
    bool  fPython;
    bool  fCs;
    bool  fLocals;
    REX*  prex;          // the filter, or null
    bool  fInterruptible;
    int   cSeen;
    bool  fStopped;
    bool  fFailed;       // out of memory
};

bool FStopWalk(Walk* pw)
{
    // Polls at every 20th symbol. fStopped stays set, so every level of the recursion returns in
    // turn.
    if (pw->fInterruptible && ++pw->cSeen % 20 == 0 && FCheckInterrupt())
        pw->fStopped = true;
    return pw->fStopped || pw->fFailed;
}

bool FListed(const Walk& w, const Tgl* ptgl, const Tgle* pe)
{
    // Parse errors pass whatever the type set says, but the tests below still apply to them.
    bool f = pe->tt == ttParseError || w.fAll || FTtInTtm(w.ttmListed, pe->tt);
    if (!f)
        return false;
    if ((pe->flags & fTgleHidden) && !FTtInTtm(ttmContainer, pe->tt) && !w.fShowHidden)
        return false;
    // With locals expanded, a code block that has no children is left out.
    if (pe->tt == ttCodeBlock && w.fLocals && !w.fAll && !(FTglChild(pe->child) && CTgle(pe->child) > 0))
        return false;
    // Inside a Python function only nested functions and classes are listed.
    if (w.fPython) {
        const Tgle* pparent = TglParentEntry(ptgl);
        if (pparent && pparent->tt == ttFunction && pe->tt != ttFunction && pe->tt != ttClass)
            return false;
    }
    // The filter needs a terminated name and a match position back at 0 for each symbol. A symbol
    // it refuses takes its children with it, since WalkList does not descend into an unlisted
    // entry.
    if (w.prex) {
        SetRexIch(w.prex, 0);
        char sz[cchTgleNameMax + 1];
        memcpy(sz, pe->rgchName, pe->cchName);
        sz[pe->cchName] = 0;
        if (!FMatchRex(w.prex, sz, pe->cchName))
            return false;
    }
    return true;
}

void WalkList(Walk* pw, Tgl* ptgl, int depth)
{
    if (depth >= cDepthMax || !FTglChild(ptgl))
        return;
    // The list's own order is by name: the walk goes by position, as the source has them.
    int c = CTgle(ptgl);
    std::vector<int> order(c);
    for (int i = 0; i < c; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [ptgl](int a, int b) {
        const Tgle* pa = PtgleAt(ptgl, a);
        const Tgle* pb = PtgleAt(ptgl, b);
        return pa->lnFirst != pb->lnFirst ? pa->lnFirst < pb->lnFirst : pa->ichFirst < pb->ichFirst;
    });
    for (int i : order) {
        if (FStopWalk(pw))
            return;
        Tgle* pe = PtgleAt(ptgl, i);
        if (!FListed(*pw, ptgl, pe))
            continue;
        // Stores the symbol's index in its own list, not its rank in the walk, because PtgleOf
        // looks it up there.
        TgvEntry e = {ptgl, (uint32_t)i & maskTgvIndex};
        int level = depth + (pe->tt == ttEnumConstant && !pw->fCs ? 1 : 0);
        SetLevel(&e, level);
        if (!FAppendToPl(pw->ptgv->pplEntries, &e)) {
            pw->fFailed = true;
            return;
        }
        if (!FTglChild(pe->child) || !(pw->fAll || FTtInTtm(pw->ttmExpanded, pe->tt)))
            continue;
        // For nested namespaces that end in a package, the walk goes straight on to the package's
        // children. The outermost symbol keeps the only entry, and the links between get none.
        char szChain[256];
        Tgl* ptglChild = pe->child;
        if (!TgvBlockName(pe, szChain, &ptglChild))
            ptglChild = pe->child;
        WalkList(pw, ptglChild, depth + 1);
    }
}

bool FSpecialForLevel(const Tgle* pe)
{
    return pe->tt == ttConstant || pe->tt == ttMacro || (pe->tt == ttDirective && TgvDirectiveKind(pe) != 0);
}

// Constants, macros and conditional directives are listed where the parser found them, often
// outside the function whose lines hold them: they take the level of the container they lie in.
bool FRelevel(Tgv* ptgv, bool fInterruptible)
{
    TgvEntry* rg = PEntries(ptgv);
    int c = CTgvEntries(ptgv);
    // Level of the last entry that is not a constant, macro or conditional; at 0 there is no
    // container to look for.
    int f = 0;
    for (int i = 0; i < c; ++i) {
        if (fInterruptible && i % 100 == 99 && FCheckInterrupt())
            return false;
        const Tgle* pe = PtgleOf(rg[i]);
        if (!FSpecialForLevel(pe)) {
            f = LevelOfTgvEntry(rg[i]);
            continue;
        }
        if (f <= 0)
            continue;
        // b is the deepest level still accepted while going back. After an ordinary entry at level
        // 2, b is 1: the nearest earlier entry at level 1 or less is tried, and if it is at level
        // 1 and its lines hold the symbol, the symbol gets level 2. Otherwise b drops below that
        // entry's level and the search goes on outwards.
        int b = f - 1;
        for (int j = i - 1; j >= 0 && b >= 0; --j) {
            int levelJ = LevelOfTgvEntry(rg[j]);
            if (levelJ > b)
                continue;
            const Tgle* pj = PtgleOf(rg[j]);
            if (pe->lnFirst >= pj->lnFirst && pe->lnFirst < pj->lnFirst + pj->cln) {
                SetLevel(&rg[i], levelJ + 1);
                break;
            }
            b = levelJ - 1;
        }
    }
    return true;
}

bool FNestConditionals(Tgv* ptgv, bool fInterruptible)
{
    TgvEntry* rg = PEntries(ptgv);
    int c = CTgvEntries(ptgv);
    int adj = 0;
    for (int i = 0; i < c; ++i) {
        if (fInterruptible && i % 100 == 99 && FCheckInterrupt())
            return false;
        int kind = TgvDirectiveKind(PtgleOf(rg[i]));
        // Kind 1 opens a branch, kind 3 closes one and kind 2 does both. Five entries at level 0
        // with kinds 1, 0, 2, 0, 3 come out at levels 0, 1, 0, 1, 0.
        if ((kind == 2 || kind == 3) && i > 0)
            --adj;
        SetLevel(&rg[i], std::max(0, LevelOfTgvEntry(rg[i]) + adj));
        if (kind == 1 || kind == 2)
            ++adj;
    }
    return true;
}

// ---- Sorting ----

struct SortCtx {
    int  mode;
    bool fInterruptible;
    int  cCountdown;
    bool fStopped;
};

int CompareByName(const Tgle* pa, const Tgle* pb)
{
    int d = CompareNameSt(pa->StName(), pb->StName());
    // Equal names are ordered by the weight of their types.
    return d ? d : WeightOfType(pa->tt) - WeightOfType(pb->tt);
}

int CompareEntries(SortCtx* pctx, const TgvEntry& a, const TgvEntry& b)
{
    const Tgle* pa = PtgleOf(a);
    const Tgle* pb = PtgleOf(b);
    switch (pctx->mode) {
    case tgvSortName: return CompareByName(pa, pb);
    case tgvSortLine:
        if (pa->lnFirst != pb->lnFirst)
            return pa->lnFirst < pb->lnFirst ? -1 : 1;
        if (pa->ichFirst != pb->ichFirst)
            return pa->ichFirst < pb->ichFirst ? -1 : 1;
        // At the same start position the outer symbol comes before the one nested in it.
        return LevelOfTgvEntry(a) - LevelOfTgvEntry(b);
    default: {
        int d = WeightOfType(pa->tt) - WeightOfType(pb->tt);
        return d ? d : CompareByName(pa, pb);
    }
    }
}

bool FLess(SortCtx* pctx, const TgvEntry& a, const TgvEntry& b)
{
    // Checks for input once in about 100 comparisons. The true result is returned even after a
    // stop, so the scans in QuickSort still end properly.
    if (pctx->fInterruptible && --pctx->cCountdown <= 0) {
        pctx->cCountdown = 100;
        if (FCheckInterrupt())
            pctx->fStopped = true;
    }
    return CompareEntries(pctx, a, b) < 0;
}

// A quick sort whose comparison may give up: the array is then left as it is.
void QuickSort(SortCtx* pctx, TgvEntry* rg, int lo, int hi)
{
    // Ranges of 17 entries or fewer are left to the insertion sort at the end.
    while (hi - lo > 16 && !pctx->fStopped) {
        // Ordering the first, middle and last entries gives a median pivot and leaves a bound at
        // both ends, which is why the inner scans need no index checks.
        int mid = lo + (hi - lo) / 2;
        if (FLess(pctx, rg[mid], rg[lo]))
            std::swap(rg[mid], rg[lo]);
        if (FLess(pctx, rg[hi], rg[lo]))
            std::swap(rg[hi], rg[lo]);
        if (FLess(pctx, rg[hi], rg[mid]))
            std::swap(rg[hi], rg[mid]);
        // A copy, because the swaps below may move the entry at mid.
        TgvEntry pivot = rg[mid];
        int i = lo, j = hi;
        while (i <= j) {
            while (FLess(pctx, rg[i], pivot))
                ++i;
            while (FLess(pctx, pivot, rg[j]))
                --j;
            if (i <= j)
                std::swap(rg[i++], rg[j--]);
            if (pctx->fStopped)
                return;
        }
        // Recurses into the smaller part and loops on the larger one, which keeps the stack depth
        // logarithmic even for badly split input.
        if (j - lo < hi - i) {
            QuickSort(pctx, rg, lo, j);
            lo = i;
        } else {
            QuickSort(pctx, rg, i, hi);
            hi = j;
        }
    }
    for (int i = lo + 1; i <= hi && !pctx->fStopped; ++i)
        for (int j = i; j > lo && FLess(pctx, rg[j], rg[j - 1]); --j)
            std::swap(rg[j], rg[j - 1]);
}

// Change and emphasis marks are computed only for 2 to 2000 entries; outside that range the
// marking functions succeed without touching anything.
bool FMarkRange(const Tgv* ptgv) { return CTgvEntries(ptgv) >= cMarkMin && CTgvEntries(ptgv) <= cMarkMax; }

int CTrlRows(const Trl* ptrl) { return ptrl ? ptrl->count : 0; }

int AddChildren(Tgv* ptgv, Trl* ptrl, int i)
{
    auto* pnode = (TgvNode*)ptrl->At(i);
    int iEntry = pnode->iEntry;
    int level = LevelOfTgvEntry(PEntries(ptgv)[iEntry]);
    int c = CTgvEntries(ptgv);
    // The first deeper entry sets the level of the direct children. For levels 0, 1, 2, 1, 0,
    // expanding the first entry adds the second and fourth; the one at level 2 waits until its own
    // parent is expanded.
    int levelChild = -1;
    int cAdded = 0;
    TgvEntry* rg = PEntries(ptgv);
    for (int k = iEntry + 1; k < c; ++k) {
        int levelK = LevelOfTgvEntry(rg[k]);
        if (levelK <= level)
            break;
        if (levelChild < 0)
            levelChild = levelK;
        if (levelK != levelChild)
            continue;
        TgvNode node = {};
        node.iEntry = k;
        // Inserted behind the children already added, so that they keep the order of the entries.
        if (!TrlInsertNode(ptrl, i + 1 + cAdded, 1, &node, levelK))
            break;
        // A node with nothing below it is a leaf, not a node still to be expanded.
        bool fLeaf = k + 1 >= c || LevelOfTgvEntry(rg[k + 1]) <= levelK;
        if (fLeaf)
            PTrlNode(ptrl, i + 1 + cAdded)->nodeWord |= fTrlExpanded;
        ++cAdded;
    }
    PTrlNode(ptrl, i)->nodeWord |= fTrlExpanded;
    return cAdded;
}

}  // namespace

void TgvInit(Tgv* ptgv, Doc* pdoc, const Ttm* pttm, uint32_t grf)
{
    // Overwrites pointers without freeing them, so a model in use must go through TgvFree first.
    // pttm must not point into this model, since its set would be cleared before the copy.
    memset(ptgv, 0, sizeof *ptgv);
    ptgv->pdoc = pdoc;
    if (pttm)
        ptgv->ttm = *pttm;
    ptgv->grf = grf;
    // -1 means that slot 0 holds no tree.
    ptgv->modeTree0 = -1;
}

void TgvFree(Tgv* ptgv)
{
    FreeHpl(ptgv->pplEntries);
    // Cleared pointers let the model be freed again or rebuilt; the document, flags and type set
    // stay as they were.
    ptgv->pplEntries = nullptr;
    FreeTrees(ptgv);
    ptgv->modeTree0 = -1;
}

bool TgvValid(const Tgv* ptgv) { return ptgv->pplEntries && ptgv->ptrl && ptgv->pdoc && ptgv->pdoc->tgl; }

int CTgvEntries(const Tgv* ptgv) { return ptgv->pplEntries ? ptgv->pplEntries->count : 0; }
int CTgvRows(const Tgv* ptgv) { return CTrlRows(ptgv->ptrl); }

int TgvBuild(Tgv* ptgv, const Ttm* pttm, uint32_t grf, Doc* pdoc, const char* szFilter, bool fInterruptible)
{
    Tgl* ptgl = pdoc ? pdoc->tgl : nullptr;
    TgvFree(ptgv);
    if (!ptgl)
        return 0;
    TgvInit(ptgv, pdoc, pttm, grf);
    Walk w = {};
    w.ptgv = ptgv;
    if (szFilter && *szFilter) {
        // A filter that does not compile is reported and leaves the model without entries or
        // trees.
        int r = FNewRex(PsearchOptionsGlobal()->RegexType, szFilter, true, true, false, &w.prex);
        if (r != 1) {
            ErcAlertPending();
            return 0;
        }
    }
    ptgv->pplEntries = HplNew(sizeof(TgvEntry), std::max(1, CTgle(ptgl)), false);
    if (!ptgv->pplEntries) {
        delete w.prex;
        return 0;
    }
    // A working copy: the changes below affect this walk, while the model keeps the caller's set.
    w.ttmListed = ptgv->ttm;
    TtmAdd(&w.ttmListed, ttPackage);
    TtmRemove(&w.ttmListed, 41);
    if (grf & fTgvExpandEnums) {
        TtmAdd(&w.ttmListed, ttEnum);
        TtmAdd(&w.ttmListed, ttEnumConstant);
    } else {
        TtmRemove(&w.ttmListed, ttEnumConstant);
    }
    // These types are expanded whatever the flags say.
    for (int tt : {7, 28, 29, 34, 37, 38, 43, 48})
        TtmAdd(&w.ttmExpanded, tt);
    if (grf & fTgvExpandClasses) {
        // Types 2, 3 and 4 are taken out here because the struct flag below decides about them.
        Ttm ttm = ttmClassLike;
        for (int tt : {2, 3, 4})
            TtmRemove(&ttm, tt);
        TtmUnion(&w.ttmExpanded, &ttm);
    }
    if (grf & fTgvExpandStructs)
        for (int tt : {2, 3, 4})
            TtmAdd(&w.ttmExpanded, tt);
    w.fLocals = (grf & fTgvExpandLocals) != 0;
    if (w.fLocals) {
        TtmUnion(&w.ttmExpanded, &ttmFunctionLike);
        for (int tt : {44, 45, 47, 48, 49, 50, 51})
            TtmAdd(&w.ttmExpanded, tt);
    }
    w.fPython = pdoc->ilang == ilangPython;
    w.fCs = pdoc->ilang == ilangCs;
    if (w.fPython)
        TtmAdd(&w.ttmExpanded, ttFunction);
    w.fShowHidden = AdvancedOptionValue(advShowHiddenTags) != 0;
    // Showing hidden tags also lists and expands every type, whatever the type set says; a name
    // filter still applies.
    w.fAll = pdoc->ilang == ilangTagList || w.fShowHidden;
    w.fInterruptible = fInterruptible;
    WalkList(&w, ptgl, 0);
    delete w.prex;
    // Each later failure empties the model, so callers never see a half-built one.
    auto fail = [ptgv]() {
        TgvFree(ptgv);
        return 0;
    };
    if (w.fStopped || w.fFailed)
        return fail();
    // The entries are still in walk order. Marking them unsorted lets TgvSort accept source order,
    // which it refuses after any other sort.
    ptgv->grf = (grf & ~maskTgvSort) | tgvUnsorted;
    if (!TgvMarkChanges(ptgv, fInterruptible))
        return fail();
    int mode = (int)(grf & maskTgvSort);
    // A mode beyond tgvSortSource falls back to line order.
    if (mode > tgvSortSource)
        mode = tgvSortLine;
    // No tree is made yet: the next two steps change levels by looking at neighbouring entries, so
    // they need the final order, and the tree takes over the levels they leave.
    if (!TgvSort(ptgv, mode, false, fInterruptible) || FCheckInterruptIf(fInterruptible))
        return fail();
    if (!FRelevel(ptgv, fInterruptible) || FCheckInterruptIf(fInterruptible))
        return fail();
    if (!FNestConditionals(ptgv, fInterruptible) || FCheckInterruptIf(fInterruptible))
        return fail();
    if (!TgvMarkEmphasis(ptgv, fInterruptible) || !TgvBuildTree(ptgv, fInterruptible))
        return fail();
    TgvSelectTree(ptgv);
    return 1;
}

int TgvSort(Tgv* ptgv, int mode, bool fBuildTree, bool fInterruptible)
{
    int modeNow = TgvSortMode(ptgv);
    if (modeNow != mode && CTgvEntries(ptgv) > 0) {
        if (mode == tgvSortSource) {
            // The walk order is gone once the entries were sorted.
            if (modeNow != tgvUnsorted)
                return 0;
        } else {
            SortCtx ctx = {mode, fInterruptible, 100, false};
            // The wait cursor appears only when the sort cannot be interrupted by input.
            if (!fInterruptible)
                BeginWaitCursor();
            QuickSort(&ctx, PEntries(ptgv), 0, CTgvEntries(ptgv) - 1);
            if (!fInterruptible)
                EndWaitCursor();
            if (ctx.fStopped)
                return 0;
        }
    }
    ptgv->grf = (ptgv->grf & ~maskTgvSort) | (uint32_t)mode;
    if (fBuildTree) {
        int slot = TreeSlotOfMode(mode);
        // Only a line-order tree still in slot 0 is used again; any other order gets a new tree.
        if (!(mode == tgvSortLine && ptgv->rgptrl[0] && ptgv->modeTree0 == tgvSortLine) &&
            !TgvBuildTree(ptgv, fInterruptible))
            return 0;
        (void)slot;
        TgvSelectTree(ptgv);
    }
    return 1;
}

void TgvSelectTree(Tgv* ptgv)
{
    int mode = TgvSortMode(ptgv);
    // A mode past tgvSortSource selects no tree, and TgvValid is then false.
    ptgv->ptrl = mode <= tgvSortSource ? ptgv->rgptrl[TreeSlotOfMode(mode)] : nullptr;
}

int TgvBuildTree(Tgv* ptgv, bool fInterruptible)
{
    int mode = TgvSortMode(ptgv);
    int c = CTgvEntries(ptgv);
    // The new tree is finished before the old one is replaced, so a failure or an interrupt leaves
    // the old tree in place.
    Trl* ptrl = TrlNew(cbTrlHeaderMin, sizeof(TgvNode), std::max(1, c), false);
    if (!ptrl)
        return 0;
    TgvEntry* rg = PEntries(ptgv);
    for (int i = 0; i < c; ++i) {
        if (fInterruptible && i % 100 == 99 && FCheckInterrupt()) {
            FreeTrl(ptrl);
            return 0;
        }
        TgvNode node = {};
        node.iEntry = i;
        if (!TrlInsertNode(ptrl, -1, 1, &node, LevelOfTgvEntry(rg[i]))) {
            FreeTrl(ptrl);
            return 0;
        }
        // Nodes are appended in entry order, so row i of a new tree shows entry i, with everything
        // expanded.
        PTrlNode(ptrl, i)->nodeWord |= fTrlExpanded;
    }
    int slot = TreeSlotOfMode(mode);
    // The selected tree is about to be freed. The caller has to run TgvSelectTree afterwards to
    // select the new one.
    if (ptgv->ptrl == ptgv->rgptrl[slot])
        ptgv->ptrl = nullptr;
    FreeTrl(ptgv->rgptrl[slot]);
    ptgv->rgptrl[slot] = ptrl;
    if (slot == 0)
        ptgv->modeTree0 = mode;
    return 1;
}

int TgvMarkChanges(Tgv* ptgv, bool fInterruptible)
{
    if (!FMarkRange(ptgv))
        return 1;
    TgvEntry* rg = PEntries(ptgv);
    Doc* pdoc = ptgv->pdoc;
    for (int i = 0; i < CTgvEntries(ptgv); ++i) {
        if (fInterruptible && i % 100 == 99 && FCheckInterrupt())
            return 0;
        const Tgle* pe = PtgleOf(rg[i]);
        if (!FTtInTtm(ttmFunctionLike, pe->tt))
            continue;
        rg[i].w &= ~fTgvChanged;
        int32_t lnEnd = std::min(pdoc->cln, pe->lnFirst + std::max(1, pe->cln));
        for (int32_t ln = std::max(0, pe->lnFirst); ln < lnEnd; ++ln) {
            int kind = 0;
            // One changed line of kind 1 is enough to mark the whole function.
            if (KindOfLineChange(pdoc, ln, &kind) && kind == 1) {
                rg[i].w |= fTgvChanged;
                break;
            }
        }
    }
    return 1;
}

int TgvMarkEmphasis(Tgv* ptgv, bool fInterruptible)
{
    if (!FMarkRange(ptgv))
        return 1;
    TgvEntry* rg = PEntries(ptgv);
    int c = CTgvEntries(ptgv);
    int64_t clnSum = 0;
    int cFunctions = 0;
    for (int i = 0; i < c; ++i) {
        const Tgle* pe = PtgleOf(rg[i]);
        if (FTtInTtm(ttmFunctionLike, pe->tt)) {
            clnSum += pe->cln;
            ++cFunctions;
        }
    }
    // The divisor is at least 1, for lists without functions.
    int64_t avg = clnSum / std::max(1, cFunctions);
    // Long means more than twice the average. Functions of 10, 10 and 70 lines average 30, so the
    // limit is 60 and only the third is bold. The floor of 2 keeps functions of up to 4 lines
    // plain.
    int64_t clnLong = 2 * std::max<int64_t>(avg, 2);
    // Functions are containers too: only the long ones stand out.
    Ttm ttmBold = ttmContainer;
    TtmSubtract(&ttmBold, &ttmBodyBlock);
    TtmRemove(&ttmBold, 13);
    TtmRemove(&ttmBold, 36);
    TtmRemove(&ttmBold, ttEnumConstant);
    for (int i = 0; i < c; ++i) {
        if (fInterruptible && i % 100 == 99 && FCheckInterrupt())
            return 0;
        const Tgle* pe = PtgleOf(rg[i]);
        bool f = FTtInTtm(ttmFunctionLike, pe->tt) ? pe->cln > clnLong : FTtInTtm(ttmBold, pe->tt);
        rg[i].w = f ? rg[i].w | fTgvEmphasis : rg[i].w & ~fTgvEmphasis;
    }
    return 1;
}

TgvEntry* PtgvEntryOfRow(const Tgv* ptgv, int row)
{
    int i = ITgvEntryOfRow(ptgv, row);
    // Points into the entry array, so it must not be kept across a sort or a rebuild.
    return i >= 0 ? &PEntries(ptgv)[i] : nullptr;
}

int ITgvEntryOfRow(const Tgv* ptgv, int row)
{
    if (!ptgv->ptrl || row < 0 || row >= ptgv->ptrl->count || !ptgv->pplEntries)
        return -1;
    int i = ((const TgvNode*)ptgv->ptrl->At(row))->iEntry;
    return i >= 0 && i < CTgvEntries(ptgv) ? i : -1;
}

Tgle* PtgleOfRow(const Tgv* ptgv, int row)
{
    TgvEntry* pe = PtgvEntryOfRow(ptgv, row);
    return pe ? PtgleOf(*pe) : nullptr;
}

int TgvRowState(const Tgv* ptgv, int row)
{
    if (!ptgv->ptrl || row < 0 || row >= ptgv->ptrl->count)
        return 3;
    return TrlNodeState(ptgv->ptrl, row);
}

int TgvRowLevel(const Tgv* ptgv, int row)
{
    if (!ptgv->ptrl || row < 0 || row >= ptgv->ptrl->count)
        return 0;
    return LevelOfTrl(ptgv->ptrl, row);
}

int TgvRowOfEntry(const Tgv* ptgv, int iEntry)
{
    // After a collapse rows and entries no longer match one to one, hence the search; -1 means
    // that no row shows the entry.
    for (int row = 0; row < CTgvRows(ptgv); ++row)
        if (ITgvEntryOfRow(ptgv, row) == iEntry)
            return row;
    return -1;
}

int TgvRowAt(const Tgv* ptgv, int32_t ln, int32_t ich)
{
    int rowBest = -1;
    int64_t sizeBest = INT64_MAX;
    for (int row = 0; row < CTgvRows(ptgv); ++row) {
        const Tgle* pe = PtgleOfRow(ptgv, row);
        if (!pe)
            continue;
        bool fAfterStart = ln > pe->lnFirst || (ln == pe->lnFirst && ich >= pe->ichFirst);
        bool fBeforeEnd = ln < pe->lnLast || (ln == pe->lnLast && ich <= pe->ichLast);
        if (!fAfterStart || !fBeforeEnd)
            continue;
        // A line counts as 4096 columns, so line span decides before column span: two lines and 10
        // columns less give 8182. The smallest symbol around the position wins, and the first row
        // wins a tie.
        int64_t size = (int64_t)(pe->lnLast - pe->lnFirst) * 4096 + (pe->ichLast - pe->ichFirst);
        if (size < sizeBest) {
            sizeBest = size;
            rowBest = row;
        }
    }
    return rowBest;
}

int TgvExpandRow(Tgv* ptgv, int row)
{
    // Only a node in state 2 is expanded, so a leaf or an open node cannot get its children twice.
    if (!ptgv->ptrl || row < 0 || row >= ptgv->ptrl->count || TrlNodeState(ptgv->ptrl, row) != 2)
        return 0;
    return AddChildren(ptgv, ptgv->ptrl, row);
}

int TgvCollapseRow(Tgv* ptgv, int row)
{
    if (!ptgv->ptrl || row < 0 || row >= ptgv->ptrl->count)
        return 0;
    return TrlCollapseNode(ptgv->ptrl, row);
}

bool TgvBlockName(const Tgle* pe, char* szOut, Tgl** pptglChild)
{
    // szOut needs room for 256 bytes and is written only when the result is true.
    char sz[256] = "";
    size_t cch = 0;
    for (int c = 0; pe && c < cDepthMax; ++c) {
        // Only namespaces that lead to a package count: namespace A whose single child is package
        // B gives "A.B" and the children of B.
        if (pe->tt != ttNamespace && pe->tt != ttPackage)
            return false;
        if (cch && cch + 1 < sizeof sz)
            sz[cch++] = '.';
        // Leaves room for the terminator; once the buffer is full, further names add nothing.
        size_t cchName = std::min<size_t>(pe->cchName, sizeof sz - 1 - cch);
        memcpy(sz + cch, pe->rgchName, cchName);
        // A name cut by the buffer ends on a whole character.
        while (cchName > 0 && cchName < (size_t)pe->cchName && (pe->rgchName[cchName] & 0xC0) == 0x80)
            --cchName;
        cch += cchName;
        sz[cch] = 0;
        if (pe->tt == ttPackage) {
            strcpy(szOut, sz);
            // Character 2 inside a name is shown as a dot, like the separators between the names.
            for (char* pch = szOut; *pch; ++pch)
                if (*pch == '\x02')
                    *pch = '.';
            *pptglChild = pe->child;
            return true;
        }
        // A namespace with several children is no single chain and is listed under its own name.
        if (!FTglChild(pe->child) || CTgle(pe->child) != 1)
            return false;
        pe = PtgleAt(pe->child, 0);
    }
    return false;
}
