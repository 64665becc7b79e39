// taglocal.cpp: the innermost list at a position and the walks up through enclosing entries.
#include "symbols/taglocal.h"
#include "display/swsymbols.h"
#include "doc/doc.h"
#include "toolbox/erc.h"
#include "toolbox/util.h"

bool fParseBeforeLookup = true;

namespace {

PfnParseLocals pfnParseLocals;
constexpr int cWalkMax = 200;   // no list nests deeper; a bound against a looping parent chain

bool FTransparent(int tt)
{
    return tt == ttInlineTypeRef || tt == ttBaseClassRef || tt == ttClassPlaceholder ||
           tt == ttClassTemplatePlaceholder || tt == ttImportedPackage || tt == ttLambda;
}

bool FFunctionLikeWithProto(int tt) { return FTtInTtm(ttmFunctionLike, tt) || tt == ttPrototype || tt == ttMemberPrototype; }

bool FParseAllowed(Doc* pdoc) { return pdoc && pfnParseLocals && DocSymbolHolds(pdoc) == 0; }

// The child list of the first real scope above ptgl's transparent owners.
Tgl* PtglRealScope(Tgl* ptgl)
{
    Tgl* ptglOut = nullptr;
    int iOut = -1;
    Tgle* pe = TglSkipTransparentAncestors(ptgl, &ptglOut, &iOut, nullptr);
    if (pe && FTglChild(pe->child))
        return pe->child;
    return ptglOut ? ptglOut : TglOutermost(ptgl);
}

}  // namespace

void SetLocalsParser(PfnParseLocals pfn) { pfnParseLocals = pfn; }

bool FParseLocalsOfEntry(Doc* pdoc, Tgl* ptgl, int i, bool fInterruptible)
{
    if (!FParseAllowed(pdoc) || i < 0 || i >= CTgle(ptgl))
        return false;
    if (!pfnParseLocals(pdoc, ptgl, i, fInterruptible)) {
        ErcClear();
        return false;
    }
    return true;
}

Tgl* TglInnermostListAt(Doc* pdoc, Tgl* ptgl, int32_t ln, int32_t ich, bool fInterruptible, bool fByLine)
{
    if (!FTglChild(ptgl))
        return nullptr;
    for (int c = 0; c < cWalkMax; ++c) {
        int i = fByLine ? TglEntryAtLine(ptgl, ln) : TglSmallestAt(ptgl, ln, ich);
        if (i < 0)
            break;
        if (FCheckInterruptIf(fInterruptible))
            return nullptr;
        Tgle* pe = PtgleAt(ptgl, i);
        if (pe->child == ptglNoLocals)
            break;
        if (!FTglChild(pe->child)) {
            if (!fParseBeforeLookup || !FParseLocalsOfEntry(pdoc, ptgl, i, fInterruptible))
                break;
            pe = PtgleAt(ptgl, i);
            if (!FTglChild(pe->child))
                break;
            SwsNoteSymbolListChanged(pdoc, ptgl, 1);
        }
        ptgl = pe->child;
    }
    if (fByLine)
        return ptgl;
    if (Tgle* pOwner = TglParentEntry(ptgl)) {
        bool fOnHeader = ln < pOwner->lnName || (ln == pOwner->lnName && ich <= pOwner->ichName);
        if (FFunctionLikeWithProto(pOwner->tt) && pOwner->tt != ttFunctionTemplate && fOnHeader) {
            ptgl = ptgl->parent;
            Tgle* pUp = TglParentEntry(ptgl);
            if (pUp && (pUp->tt == ttClassPlaceholder || pUp->tt == ttClassTemplatePlaceholder))
                ptgl = PtglRealScope(ptgl);
        } else if (FTransparent(pOwner->tt)) {
            ptgl = PtglRealScope(ptgl);
        } else if ((pOwner->tt == ttStructure || pOwner->tt == ttUnion || pOwner->tt == ttClass ||
                    pOwner->tt == ttInterface || pOwner->tt == ttIdlInterface) &&
                   ln == pOwner->lnName) {
            ptgl = PtglRealScope(ptgl->parent);   // on the class's name line: its enclosing scope
        }
    }
    int iAt = TglEntryAtName(ptgl, ln, ich);
    if (iAt >= 0 && PtgleAt(ptgl, iAt)->tt == ttBaseClassRef && ptgl->parent)
        ptgl = PtglRealScope(ptgl->parent);
    return ptgl;
}

Tgl* TglInnermostListAtLine(Doc* pdoc, int32_t ln, bool fInterruptible)
{
    return pdoc ? TglInnermostListAt(pdoc, pdoc->tgl, ln, 0, fInterruptible, true) : nullptr;
}

Tgl* TglInnermostListAtPos(Doc* pdoc, int32_t ln, int32_t ich, bool fInterruptible)
{
    return pdoc ? TglInnermostListAt(pdoc, pdoc->tgl, ln, ich, fInterruptible, false) : nullptr;
}

Tgle* TglAncestorOfTypes(Tgl* ptgl, Tgl** pptglOut, int* piOut, const Ttm* pttm)
{
    Tgl* p = ptgl;
    for (int c = 0; p && p->parent && c < cWalkMax; ++c) {
        int i = ItgleParent(p);
        if (i < 0)
            break;
        Tgle* pe = PtgleAt(p->parent, i);
        if (FTtInTtm(*pttm, pe->tt)) {
            *pptglOut = p->parent;
            *piOut = i;
            return pe;
        }
        p = p->parent;
    }
    *pptglOut = TglOutermost(ptgl);
    *piOut = -1;
    return nullptr;
}

Tgle* ScopeEntryOfList(Tgl* ptgl, Tgl** pptglOut, int* piOut) { return TglAncestorOfTypes(ptgl, pptglOut, piOut, &ttmScope); }

Tgle* TglSkipTransparentAncestors(Tgl* ptgl, Tgl** pptglOut, int* piOut, const Tgl* ptglStop)
{
    Tgl* p = ptgl;
    for (int c = 0; p && p->parent && p != ptglStop && c < cWalkMax; ++c) {
        int i = ItgleParent(p);
        if (i < 0)
            break;
        Tgle* pe = PtgleAt(p->parent, i);
        if (!FTransparent(pe->tt)) {
            *pptglOut = p->parent;
            *piOut = i;
            return pe;
        }
        p = p->parent;
    }
    *pptglOut = p;
    *piOut = -1;
    return nullptr;
}

Tgl* TglFunctionScope(Tgl* ptgl)
{
    Tgl* ptglOut = nullptr;
    int iOut = -1;
    Tgle* pe = TglAncestorOfTypes(ptgl, &ptglOut, &iOut, &ttmFunctionLike);
    if (pe && FTglChild(pe->child))
        return pe->child;
    return TglOutermost(ptgl);
}
