// docmrk.cpp: the per-document mark lists.
#include "doc/docmrk.h"
#include "doc/mrklink.h"
#include <climits>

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
