// trl.cpp: tree lists.
#include "toolbox/trl.h"
#include "toolbox/erc.h"
#include "toolbox/util.h"
#include <algorithm>

// Keeps a tree as one flat pre-order array and answers parent, child and sibling questions by
// scanning neighbouring levels. Insertion stamps level and serial; the expansion walk has a
// callback insert children behind a node, and collapsing deletes them again, so indexes and node
// pointers held across either may go stale. The sorts renumber the order words first when the
// dirty flag asks for it, then move whole subtrees or single nodes. The stop tests and the count
// of running walks are shared by all lists. The assertion keeps the struct's fields inside the
// smallest header that is allocated.
static_assert(sizeof(Trl) <= CbMemOfPlexHeader(cbTrlHeaderMin), "Trl fits the header made for 56 stored bytes");

namespace {

int cExpansionsRunning;
bool (*pfnStopInterrupt)() = FCheckInterrupt;
bool (*pfnStopCancel)();

int ExpandNothing(Trl*, int, TrlExpand*) { return 1; }

int IndexOfNode(const Trl* trl, const void* pnode) { return IndexOfPInPl(trl, pnode); }
void* PNodeOrNull(const Trl* trl, int i) { return i < 0 ? nullptr : trl->At(i); }

// Renumbers once, then leaves the order words alone until the flag is set again, so a later
// comparison can still read the positions from before earlier sorts.
void PrepareSort(Trl* trl)
{
    if (trl->fOrderDirty) {
        TrlRenumberOrder(trl);
        trl->fOrderDirty = 0;
    }
}

// Moves the subtree [iFrom, iLim) in front of iTo (< iFrom), in place.
void MoveSubtreeBack(Trl* trl, int iTo, int iFrom, int iLim)
{
    uint8_t* pb = trl->pData;
    size_t cb = (size_t)trl->cbElement;
    // The rotation covers only [iTo, iLim): with 1, 3, 5, nodes 3 and 4 land at 1 and 2, and the
    // old 1 and 2 move to 3 and 4.
    std::rotate(pb + iTo * cb, pb + iFrom * cb, pb + iLim * cb);
}

// Stable insertion sort of the siblings starting at f, each moving with its subtree; the
// children of every sibling are sorted first.
void SortSiblings(Trl* trl, int f, PfnCompare pfn)
{
    int level = LevelOfTrl(trl, f);
    if (FTrlHasChildrenAt(trl, f))
        SortSiblings(trl, f + 1, pfn);
    int s = ITrlNextSibling(trl, f);
    while (s >= 0) {
        if (FTrlHasChildrenAt(trl, s))
            SortSiblings(trl, s + 1, pfn);
        int sLim = ITrlAfterSubtree(trl, s);
        for (int t = f; t < s; t = ITrlAfterSubtree(trl, t)) {
            // Only a strictly smaller node moves ahead, so equal siblings keep their order.
            if (pfn(trl->At(s), trl->At(t)) < 0) {
                MoveSubtreeBack(trl, t, s, sLim);
                break;
            }
        }
        // The nodes from sLim on did not move.
        s = sLim < trl->count && LevelOfTrl(trl, sLim) == level ? sLim : -1;
    }
}

} // namespace

Trl* TrlNew(int cbHeader, int cbNode, int capacity, bool fShrink)
{
    if (cbHeader < cbTrlHeaderMin)
        cbHeader = cbTrlHeaderMin;
    if (cbNode < cbTrlNodeMin)
        cbNode = cbTrlNodeMin;
    auto* trl = (Trl*)HplNewCb(cbHeader, cbNode, capacity, fShrink);
    if (!trl)
        return nullptr;
    // Inserted nodes carry order 0, so the first sort has to number them.
    trl->fOrderDirty = 1;
    trl->cbNode = cbNode;
    trl->cbHeader = cbHeader;
    return trl;
}

void* TrlInsertNode(Trl* trl, int i, int n, const void* pv, int level)
{
    if (FTraceMode())
        TraceCall(__FILE__, __LINE__, "TrlInsertNode", "ctln=%d", n);
    if (i < 0 || i > trl->count)
        i = trl->count;
    auto* pb = (uint8_t*)PInsertInPl(trl, i, n, pv);
    if (!pb)
        return nullptr;
    for (int k = 0; k < n; ++k) {
        auto* pnode = (TrlNode*)(pb + (size_t)k * trl->cbElement);
        // Replaces any word copied from pv, so new nodes start unexpanded. The mask keeps negative
        // levels: -1 is stored as 0x3FF and reads back as -1.
        pnode->nodeWord = (uint32_t)level & 0x3FF;
        pnode->order = 0;
        // The counter only goes up, so deleting nodes does not free their serials for reuse.
        pnode->serial = ++trl->serialLast;
    }
    return pb;
}

void TrlRenumberOrder(Trl* trl)
{
    for (int i = 0; i < trl->count; ++i)
        PTrlNode(trl, i)->order = i;
}

int ITrlOfSerial(const Trl* trl, int serial)
{
    for (int i = 0; i < trl->count; ++i) {
        if (PTrlNode(trl, i)->serial == serial)
            return i;
    }
    return -1;
}

int ITrlNextSibling(const Trl* trl, int i)
{
    return TrlNextAtLevel(trl, i, LevelOfTrl(trl, i));
}

void* TrlNextSibling(const Trl* trl, const void* pnode) { return PNodeOrNull(trl, ITrlNextSibling(trl, IndexOfNode(trl, pnode))); }

void* PTrlPrevSibling(const Trl* trl, const void* pnode)
{
    int i = IndexOfNode(trl, pnode);
    int level = LevelOfTrl(trl, i);
    for (int j = i - 1; j >= 0; --j) {
        int l = LevelOfTrl(trl, j);
        if (l == level)
            return trl->At(j);
        // A shallower node is the parent, and what precedes it belongs to other branches.
        if (l < level)
            break;
    }
    return nullptr;
}

bool FTrlHasChildrenAt(const Trl* trl, int i) { return i + 1 < trl->count && LevelOfTrl(trl, i + 1) > LevelOfTrl(trl, i); }
bool FTrlHasChildren(const Trl* trl, const void* pnode) { return FTrlHasChildrenAt(trl, IndexOfNode(trl, pnode)); }

void* TrlFirstChild(const Trl* trl, const void* pnode)
{
    int i = IndexOfNode(trl, pnode);
    return FTrlHasChildrenAt(trl, i) ? trl->At(i + 1) : nullptr;
}

int ITrlParent(const Trl* trl, int i)
{
    int level = LevelOfTrl(trl, i);
    for (int j = i - 1; j >= 0; --j) {
        if (LevelOfTrl(trl, j) < level)
            return j;
    }
    return -1;
}

void* PTrlParent(const Trl* trl, const void* pnode) { return PNodeOrNull(trl, ITrlParent(trl, IndexOfNode(trl, pnode))); }

int ITrlAfterSubtree(const Trl* trl, int i)
{
    int level = LevelOfTrl(trl, i);
    int j = i + 1;
    while (j < trl->count && LevelOfTrl(trl, j) > level)
        ++j;
    return j;
}

void* PTrlAfterSubtree(const Trl* trl, const void* pnode) { return trl->At(ITrlAfterSubtree(trl, IndexOfNode(trl, pnode))); }

bool FTrlIsAncestorAt(const Trl* trl, int iAnc, int i) { return i == iAnc || (iAnc < i && i < ITrlAfterSubtree(trl, iAnc)); }

bool FTrlIsAncestor(const Trl* trl, const void* pnodeAnc, const void* pnode)
{
    return FTrlIsAncestorAt(trl, IndexOfNode(trl, pnodeAnc), IndexOfNode(trl, pnode));
}

// The level need not be that of i: one level deeper than i finds its first child at that level.
int TrlNextAtLevel(const Trl* trl, int i, int level)
{
    for (int j = i + 1; j < trl->count; ++j) {
        int l = LevelOfTrl(trl, j);
        if (l == level)
            return j;
        if (l < level)
            break;
    }
    return -1;
}

int TrlNodeState(const Trl* trl, int i)
{
    if (FTrlHasChildrenAt(trl, i))
        return 1;
    return FTrlNodeExpanded(trl->At(i)) ? 3 : 2;
}

int TrlCollapseNode(Trl* trl, int i)
{
    // Counted before the deletion, since the span is read from the nodes about to go.
    int n = CTrlDescendants(trl, i);
    DeleteFromPl(trl, i + 1, n);
    PTrlNode(trl, i)->nodeWord &= ~fTrlExpanded;
    return n;
}

void DeleteTrlSubtree(Trl* trl, int i) { DeleteFromPl(trl, i, CTrlSubtreeSpan(trl, i)); }

void TrlCollapseBelowLevel(Trl* trl, int level)
{
    int i = 1;
    while (i < trl->count) {
        // Staying at i after a collapse tests the node that moved up into the gap. A deeper node
        // behind an unexpanded one is kept.
        if (LevelOfTrl(trl, i) > level && FTrlNodeExpanded(trl->At(i - 1)))
            TrlCollapseNode(trl, i - 1);   // then on with the node that now follows it
        else
            ++i;
    }
}

void InitTrlExpand(TrlExpand* pte)
{
    // Neither stop bit is in 3, so a walk polls the stop tests only if the caller adds them.
    pte->flags = 3;
    pte->pfnExpand = ExpandNothing;
    pte->depth = 0;
    pte->levelBase = 0;
}

void SetTrlStopTests(bool (*pfnInterrupt)(), bool (*pfnCancel)())
{
    pfnStopInterrupt = pfnInterrupt;
    pfnStopCancel = pfnCancel;
}

int CTrlExpansionsRunning() { return cExpansionsRunning; }

int FTrlExpandToDepth(Trl* trl, int iStart, TrlExpand* pte)
{
    if (iStart < 0 || iStart >= trl->count)
        return 1;
    pte->levelBase = LevelOfTrl(trl, iStart);
    ++cExpansionsRunning;
    int fResult = 1;
    // The count is read afresh on each pass, so children the callback has just inserted are
    // visited too.
    for (int i = iStart; i < trl->count; ++i) {
        if ((pte->flags & fTrlExpandInterrupt) && pfnStopInterrupt && pfnStopInterrupt()) {
            fResult = 0;
            break;
        }
        if ((pte->flags & fTrlExpandCancel) && pfnStopCancel && pfnStopCancel())
            break;
        int level = LevelOfTrl(trl, i);
        if (i > iStart && level <= pte->levelBase)
            break;
        // With a start level of 2 and depth 2, levels 2 and 3 are expanded; level 4 is inserted
        // but left unexpanded. Nodes already expanded are skipped, yet their descendants are still
        // walked.
        if (!FTrlNodeExpanded(trl->At(i)) && level - pte->levelBase < pte->depth) {
            if (!pte->pfnExpand(trl, i, pte)) {
                fResult = 0;
                break;
            }
            // Set only after the callback succeeds, so a node that stopped the walk is tried again
            // next time.
            PTrlNode(trl, i)->nodeWord |= fTrlExpanded;   // the block may have moved
        }
    }
    --cExpansionsRunning;
    return fResult;
}

void SortTrlTree(Trl* trl, PfnCompare pfn)
{
    PrepareSort(trl);
    if (trl->count > 0)
        SortSiblings(trl, 0, pfn);
}

void SortTrlUnder(Trl* trl, int i, PfnCompare pfn)
{
    PrepareSort(trl);
    if (FTrlHasChildrenAt(trl, i))
        SortSiblings(trl, i + 1, pfn);
}

void SortTrlFlat(Trl* trl, PfnCompare pfn)
{
    // Nodes move singly with their levels, so the array remains the same tree only if the
    // comparison keeps each subtree behind its parent.
    PrepareSort(trl);
    SortPl(trl, pfn);
}

void SortTrlChildrenFlat(Trl* trl, int i, PfnCompare pfn)
{
    PrepareSort(trl);
    SortPlRange(trl, i + 1, CTrlDescendants(trl, i), pfn);
}

void SortTrlLevelRuns(Trl* trl, int level, PfnCompare pfn)
{
    // Collapsing first means a renumbering that is due counts only the surviving nodes.
    TrlCollapseBelowLevel(trl, level);
    PrepareSort(trl);
    int i = 0;
    while (i < trl->count) {
        if (LevelOfTrl(trl, i) != level) {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < trl->count && LevelOfTrl(trl, j) >= level)
            ++j;
        // For level 1 in levels 0, 1, 1, 0, 1, the runs are [1, 3) and [4, 5), so nodes never
        // cross a shallower one.
        SortPlRange(trl, i, j - i, pfn);
        i = j;
    }
}
