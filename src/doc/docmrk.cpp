// docmrk.cpp: the per-document mark lists.
#include "doc/docmrk.h"
#include "doc/mrklink.h"
#include <climits>
#include <vector>

// Gives each document up to three mark lists, made on first request and reached through one
// accessor that maps kinds 1 to 3 to slots 0 to 2. Line edits are handed on to the three slots.
// Around an edit transaction the lists are copied into a table of snapshots; the end call either
// moves the copies back into the document or frees them.
MarkList* PmrklOfDocIf(Doc* pdoc, int kind, bool fCreate)
{
    if (!pdoc || kind < kmrkHistory || kind > kmrkLinks)
        return nullptr;
    MarkList*& pmrkl = pdoc->mrkl[kind - 1];
    if (pmrkl || !fCreate)
        return pmrkl;
    MarkList* pmrklNew = PmrklNew();
    if (pmrklNew && kind == kmrkLinks && !MrklAddLinkLists(pmrklNew)) {
        FreeMrkl(pmrklNew);
        pmrklNew = nullptr;
    }
    pmrkl = pmrklNew;
    return pmrkl;
}

MarkList* PmrklOfDoc(Doc* pdoc, int kind) { return PmrklOfDocIf(pdoc, kind, true); }

MarkList* PmrklLinksIfAny(Doc* pdoc)
{
    MarkList* pmrkl = PmrklOfDocIf(pdoc, kmrkLinks, false);
    return pmrkl && pmrkl->count > 0 ? pmrkl : nullptr;
}

int CLinkMarks(Doc* pdoc)
{
    MarkList* pmrkl = PmrklOfDocIf(pdoc, kmrkLinks, false);
    return pmrkl ? pmrkl->count : 0;
}

void DocMarksShiftLines(Doc* pdoc, int32_t lnFrom, int32_t lnTo, int32_t delta)
{
    for (MarkList* pmrkl : pdoc->mrkl)
        MrklShiftLines(pmrkl, lnFrom, lnTo, delta);
}

void DocMarksDeleteLines(Doc* pdoc, int32_t lnFrom, int32_t lnLim)
{
    if (lnFrom == 0 && lnLim == INT32_MAX) {
        RemoveLinkTargetsOfDoc(pdoc);
        DocFreeMarkLists(pdoc);
        return;
    }
    for (MarkList* pmrkl : pdoc->mrkl)
        MrklDeleteLines(pmrkl, lnFrom, lnLim);
}

void DeleteLinkMarksInLines(Doc* pdoc, int32_t lnFrom, int32_t lnLim)
{
    MrklDeleteLines(PmrklOfDocIf(pdoc, kmrkLinks, false), lnFrom, lnLim);
}

// ---- Rollback copies ----

namespace {

struct MarkSnapshot {
    Doc*      pdoc;      // null for a free slot
    MarkList* rgmrkl[3];
};

std::vector<MarkSnapshot> rgsnap;

MarkSnapshot* PsnapOf(Doc* pdoc)
{
    for (MarkSnapshot& snap : rgsnap)
        if (snap.pdoc == pdoc)
            return &snap;
    return nullptr;
}

void FreeSnapshot(MarkSnapshot* psnap)
{
    for (MarkList*& pmrkl : psnap->rgmrkl) {
        FreeMrkl(pmrkl);
        pmrkl = nullptr;
    }
    psnap->pdoc = nullptr;
}

}  // namespace

MarkList* PmrklCopy(const MarkList* pmrkl)
{
    if (!pmrkl)
        return nullptr;
    // The copied header may still hold the source's string lists. The next three assignments
    // overwrite each of those pointers with a copy or null, so that FreeMrkl on failure cannot
    // release lists the source owns.
    auto* pmrklNew = static_cast<MarkList*>(HplCopy(pmrkl, cbMrklHeaderMem));
    if (!pmrklNew)
        return nullptr;
    pmrklNew->stlNames = HstlCopy(pmrkl->stlNames);
    pmrklNew->stlFiles = pmrkl->stlFiles ? HstlCopy(pmrkl->stlFiles) : nullptr;
    pmrklNew->stlPartners = pmrkl->stlPartners ? HstlCopy(pmrkl->stlPartners) : nullptr;
    if (!pmrklNew->stlNames || (pmrkl->stlFiles && !pmrklNew->stlFiles) ||
        (pmrkl->stlPartners && !pmrklNew->stlPartners)) {
        FreeMrkl(pmrklNew);
        return nullptr;
    }
    return pmrklNew;
}

// A copy that cannot be made leaves the marks as the failed edit put them, as before.
void DocMarksBeginEdit(Doc* pdoc)
{
    // A nested begin finds the snapshot already held and leaves it, so the copy stays that of the
    // outermost start.
    if (PsnapOf(pdoc) || (!pdoc->mrkl[0] && !pdoc->mrkl[1] && !pdoc->mrkl[2]))
        return;
    MarkSnapshot snap{pdoc, {}};
    for (int i = 0; i < 3; ++i) {
        // Copying is all or nothing: one failed copy frees those already made.
        if (pdoc->mrkl[i] && !(snap.rgmrkl[i] = PmrklCopy(pdoc->mrkl[i]))) {
            FreeSnapshot(&snap);
            return;
        }
    }
    // A released slot has a null pdoc, so looking up null finds one to reuse before the table
    // grows.
    if (MarkSnapshot* psnapFree = PsnapOf(nullptr)) {
        *psnapFree = snap;
        return;
    }
    try {
        rgsnap.push_back(snap);
    } catch (...) {
        FreeSnapshot(&snap);
    }
}

void DocMarksEndEdit(Doc* pdoc, bool fRolledBack)
{
    MarkSnapshot* psnap = PsnapOf(pdoc);
    if (!psnap)
        return;
    if (fRolledBack) {
        for (int i = 0; i < 3; ++i) {
            FreeMrkl(pdoc->mrkl[i]);
            // Ownership moves to the document; clearing the snapshot's pointer keeps FreeSnapshot
            // from freeing the list now in use.
            pdoc->mrkl[i] = psnap->rgmrkl[i];
            psnap->rgmrkl[i] = nullptr;
        }
    }
    FreeSnapshot(psnap);
}
