// scopewalk.cpp: the declaration at the reference, the walk through the enclosing scopes, and
// member lookup through base lists.
#include "symbols/scopewalk.h"
#include "symbols/lookup.h"
#include "symbols/srl.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagdoc.h"
#include "symbols/taglocal.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/tll.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "lang/parse.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/util.h"
#include <cstdint>
#include <cctype>
#include <cstring>

namespace {

constexpr int cWalkMax = 200;     // no list nests deeper; a bound against a looping parent chain
constexpr int cBusyMax = 32;
constexpr int ilangC = 1, ilangCpp = 3;

// Owners whose base lists are being built or searched, and lists whose own bases are: a nested
// lookup that comes back to one of them goes on without those bases, rather than working on a list
// that is changing under it or resolving the same bases again, one level deeper each time.
struct BusyOwner {
    const Tgl* ptgl;
    uint32_t   id;
    bool       fList;   // the list's own bases and imports, not an entry's
};
BusyOwner rgBusy[cBusyMax];
int cBusy;

bool FOwnerBusy(const Tgl* ptgl, uint32_t id, bool fList = false)
{
    for (int i = 0; i < cBusy; ++i)
        if (rgBusy[i].ptgl == ptgl && rgBusy[i].id == id && rgBusy[i].fList == fList)
            return true;
    return false;
}

struct BusyScope {
    bool f;
    BusyScope(const Tgl* ptgl, uint32_t id, bool fList = false) : f(cBusy < cBusyMax)
    {
        if (f)
            rgBusy[cBusy++] = {ptgl, id, fList};
    }
    ~BusyScope() { if (f) --cBusy; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// A step that could not be taken is passed over, unless memory ran short meanwhile: the walk
// would then go on to outer scopes and pass an outer declaration off as the answer. False (with
// "Low Memory" pending) when the lookup must fail; true, the error cleared, to go on.
bool FPassOver(int32_t cFailuresBefore, bool fInterruptible)
{
    if (FCheckInterruptIf(fInterruptible))
        return false;
    if (FHeapShortSince(cFailuresBefore))
        return false;
    ErcClear();
    return true;
}

bool FCppScopes(int ilang) { return ilang == ilangC || ilang == ilangCpp; }
bool FIdentByte(unsigned char ch) { return isalnum(ch) || ch == '_' || ch == '$' || ch >= 0x80; }

bool FNameIs(const Tgle* pe, const char* szName)
{
    int cch = (int)strlen(szName);
    return pe->cchName == cch && memcmp(pe->rgchName, szName, cch) == 0;
}

// The list of the innermost lambda of ptgl holding the position (lambdas are hidden entries).
Tgl* PtglLambdaAt(Tgl* ptgl, int32_t ln, int32_t ich)
{
    Tgl* ptglBest = nullptr;
    int64_t sizeBest = INT64_MAX;
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (pe->tt != ttLambda || !FTglChild(pe->child))
            continue;
        bool fAfterFirst = ln > pe->lnFirst || (ln == pe->lnFirst && ich >= pe->ichFirst);
        bool fBeforeLast = ln < pe->lnLast || (ln == pe->lnLast && ich < pe->ichLast);
        int64_t size = ((int64_t)(pe->lnLast - pe->lnFirst) << 16) + (pe->ichLast - pe->ichFirst);
        if (fAfterFirst && fBeforeLast && size < sizeBest) {
            sizeBest = size;
            ptglBest = pe->child;
        }
    }
    return ptglBest;
}

bool FHasName(const Srl* psrl, const char* szName)
{
    for (int i = 0; i < CSrle(psrl); ++i)
        if (strcmp(PsrleAt(psrl, i)->info.sad.szName, szName) == 0)
            return true;
    return false;
}

// The class a function defined outside it names by its qualifier (void ns::D::g() { }), as a
// Class Placeholder, when no class-like entry encloses the function's body list ptglBody. Such
// definitions are gathered under an entry of their qualifier; where one was left in place (a
// qualifier too deep for an address, memory short) it is read where it is written, before the
// function's name.
bool FWrittenQualifierScope(Doc* pdoc, Tgl* ptglBody, SadInfo* pinfo)
{
    Tgl* ptglOut = nullptr;
    int iOut = -1;
    if (!pdoc || TglAncestorOfTypes(ptglBody, &ptglOut, &iOut, &ttmClassLike))
        return false;
    Tgl* ptglFn = ptglBody->parent;
    int iFn = ptglFn ? ItgleParent(ptglBody) : -1;
    // Only a member function's name is read: free functions, the common case, cost nothing.
    if (iFn < 0 || PtgleAt(ptglFn, iFn)->tt != ttMemberFunction || !FCppScopes(pdoc->ilang))
        return false;
    const Tgle* pe = PtgleAt(ptglFn, iFn);
    TagRef ref;
    if (!TagRefFromDocPos(&ref, pdoc, pe->lnName, pe->ichName) || !FNameIs(pe, ref.szName))
        return false;
    // Identifiers joined by "::" only; a leading "::" names the global scope.
    const char* pch = ref.szQualifier;
    if (pch[0] == ':' && pch[1] == ':')
        pch += 2;
    char szDotted[256];
    int cch = 0;
    while (*pch) {
        if (pch[0] == ':' && pch[1] == ':') {
            if (cch == 0 || szDotted[cch - 1] == '.')
                return false;
            szDotted[cch++] = '.';
            pch += 2;
        } else if (FIdentByte((unsigned char)*pch) && cch < (int)sizeof szDotted - 1) {
            szDotted[cch++] = *pch++;
        } else {
            return false;
        }
    }
    if (cch > 0 && szDotted[cch - 1] == '.')
        --cch;
    szDotted[cch] = 0;
    if (cch == 0)
        return false;
    SadInfoFromTgle(pinfo, ptglFn, iFn);
    Sad sad;
    ClearSad(&sad);
    SadSetQualName(&sad, szDotted, 0);
    // A qualifier deeper than any address would be cut to another class's name.
    int cLevels = 1;
    for (const char* p = szDotted; *p; ++p)
        cLevels += *p == '.';
    if (sad.cLevels == 0 || (int)sad.cLevels != cLevels)
        return false;
    SadSetLevelInstance(&sad, -1, 255);
    strcpy(sad.szPath, pinfo->sad.szPath);
    sad.projectId = pinfo->sad.projectId;
    sad.rnFile = pinfo->sad.rnFile;
    pinfo->sad = sad;
    pinfo->tt = ttClassPlaceholder;
    return true;
}

// The members of the class named by the qualifier of the function that owns ptglBody.
bool FLookupInWrittenQualifier(TagRef* pref, uint32_t grf, Tll* ptll, bool fAll, Tgl* ptglBody)
{
    const bool fInterruptible = (grf & grfLookupInterruptible) != 0;
    SadInfo info;
    if (!FWrittenQualifierScope(pref->doc, ptglBody, &info))
        return true;
    Tgl* ptglFn = ptglBody->parent;
    uint32_t id = ptglBody->idParent;
    if (FOwnerBusy(ptglFn, id))
        return true;
    BusyScope busy(ptglFn, id);
    const int32_t cFailures = CHeapFailures();
    Srl* psrl = PsrlBaseListOf(&info, grf, ptglFn);
    if (!psrl)
        return FPassOver(cFailures, fInterruptible);   // a base list that cannot be made is skipped
    bool fOk = FTagRefLookupMembers(pref, psrl, grf, fInterruptible, fAll, ptglFn, ptll);
    FreeSrl(psrl);
    return fOk;
}

// "this": the nearest enclosing class as a Class; "super": its first base class.
bool FAddThisOrSuper(TagRef* pref, uint32_t grf, Tll* ptll, Tgl* ptgl)
{
    Tgl* ptglOut = nullptr;
    int iOut = -1;
    Tgle* pe = TglAncestorOfTypes(ptgl, &ptglOut, &iOut, &ttmMemberOwner);
    if (!pe)
        pe = TglAncestorOfTypes(ptgl, &ptglOut, &iOut, &ttmClassLike);
    TagLoc loc;
    if (pe) {
        TagLocFromTgle(&loc, ptglOut, iOut);
    } else {
        SadInfo info;
        bool fQualifier = false;
        Tgl* p = ptgl;
        for (int c = 0; p && p->parent && !fQualifier && c < cWalkMax; p = p->parent, ++c)
            fQualifier = FWrittenQualifierScope(pref->doc, p, &info);
        if (!fQualifier)
            return true;
        ClearTagLoc(&loc);
        SetTagLocSadInfo(&loc, &info);
        loc.doc = pref->doc;
    }
    if (FTtInTtm(ttmPlaceholder, loc.info.tt)) {
        // A method defined outside its class: "this" is the class its qualifier names.
        TagLoc locClass;
        const int32_t cFailures = CHeapFailures();
        if (TagLocResolveTarget(&loc.info, grf, &locClass, ptgl) && FTtInTtm(ttmClassLike, locClass.info.tt) &&
            !FTtInTtm(ttmPlaceholder, locClass.info.tt))
            CopyTagLoc(&loc, &locClass);
        else if (!FPassOver(cFailures, (grf & grfLookupInterruptible) != 0))
            return false;
        else
            loc.grf &= ~fLocHidden;   // no such class: the qualifier's own hidden entry stands for it
        ErcClear();
    }
    if (pref->flags & fRefSuper) {
        Srl* psrl = TagLocBaseClasses(&loc, grf);
        if (!psrl || CSrle(psrl) == 0) {
            FreeSrl(psrl);
            return true;
        }
        SadInfo infoBase;
        CopySadInfo(&infoBase, &PsrleAt(psrl, 0)->info);
        FreeSrl(psrl);
        TagLoc locBase;
        if (TagLocResolveTarget(&infoBase, grf, &locBase, nullptr))
            CopyTagLoc(&loc, &locBase);
        else if (FCheckInterruptIf((grf & grfLookupInterruptible) != 0))
            return false;
        else
            SetTagLocSadInfo(&loc, &infoBase);
    }
    loc.info.tt = ttClass;
    if (grf & grfLookupInterruptible)
        loc.grf |= fLocInterruptible;
    FAddToTll(ptll, &loc);
    return true;
}

// The members of the owner entry's base list: attached to the entry while caching is on.
bool FLookupInOwnerBases(TagRef* pref, uint32_t grf, Tll* ptll, bool fAll, Tgl* ptglOwner, int iOwner)
{
    const bool fInterruptible = (grf & grfLookupInterruptible) != 0;
    uint32_t id = PtgleAt(ptglOwner, iOwner)->id;
    if (FOwnerBusy(ptglOwner, id))
        return true;
    BusyScope busy(ptglOwner, id);
    Srl* psrl = fLookupCaching ? PtgleAt(ptglOwner, iOwner)->srl : nullptr;
    if (!psrl) {
        SadInfo info;
        SadInfoFromTgle(&info, ptglOwner, iOwner);
        const int32_t cFailures = CHeapFailures();
        psrl = PsrlBaseListOf(&info, grf, ptglOwner);
        if (!psrl)
            return FPassOver(cFailures, fInterruptible);   // a base list that cannot be made is skipped
        int i = TglRowOfId(ptglOwner, id);
        if (fLookupCaching && i >= 0) {
            Tgle* pe = PtgleAt(ptglOwner, i);
            FreeSrl(pe->srl);
            pe->srl = psrl;
        }
    }
    bool fOk = FTagRefLookupMembers(pref, psrl, grf, fInterruptible, fAll, ptglOwner, ptll);
    if (!fLookupCaching)
        FreeSrl(psrl);
    return fOk;
}

// Whether one of the first c entries is the symbol.
bool FSrlHoldsBefore(const Srl* psrl, int c, const SadInfo* pinfo)
{
    for (int j = 0; j < c; ++j)
        if (FSameSrlSymbol(&PsrleAt(psrl, j)->info, pinfo))
            return true;
    return false;
}

// Appends the bases of entry i that the list does not hold yet.
bool FExpandBases(Srl* psrl, int i, uint32_t grf, bool fInterruptible, Tgl* ptglOwner)
{
    const Srle* pe = PsrleAt(psrl, i);
    TagLoc loc;
    SetTagLocSadInfo(&loc, &pe->info);
    loc.doc = PdocFromPath(pe->info.sad.szPath);
    // The project's records hold no base lists: a class known only from them has its file read,
    // and a list loaded from them is parsed.
    if (FTtInTtm(ttmClassLike, pe->info.tt) && !FTtInTtm(ttmPlaceholder, pe->info.tt)) {
        if (!loc.doc && pe->info.sad.szPath[0]) {
            loc.grf |= fLocReadOnlyDoc;
            if (!TagLocLoadDoc(&loc))
                loc.doc = nullptr;
        }
        Doc* pdoc = loc.doc;
        if (pdoc && FDocParsable(pdoc) && !FDocParsing(pdoc) &&
            (!FTglChild(pdoc->tgl) || TglStateOfDoc(pdoc) == tglFromRecords) &&
            !FUpdateDocSymbols(pdoc, fInterruptible))
            ErcClearParseFailure();
    }
    struct Release {
        TagLoc* ploc;
        ~Release() { TagLocReleaseDoc(ploc); }
    } release{&loc};
    SrlExpand ex;
    SrlExpandInit(&ex);
    TtmSetSingle(&ex.ttmShow, ttBaseClassRef);
    if (!FTypeRefResolving())
        TtmAdd(&ex.ttmShow, ttInlineTypeRef);
    ex.grfLookup = grf | 0x20800;
    ex.fInterruptible = fInterruptible;
    ex.ptglScope = ptglOwner;
    Srl* psrlBases = SrlNew();
    if (!psrlBases)
        return false;
    bool fOk = FAddContentsOfLoc(&loc, psrlBases, -1, 0, &ex);
    for (int j = 0; fOk && j < CSrle(psrlBases); ++j) {
        const SadInfo* pinfo = &PsrleAt(psrlBases, j)->info;
        if (!FSrlHoldsBefore(psrl, CSrle(psrl), pinfo) && !PsrleAppend(psrl, pinfo, 0, relBaseClasses))
            fOk = false;
    }
    FreeSrl(psrlBases);
    return fOk;
}

}  // namespace

bool FTagRefLookupLocal(TagRef* pref, uint32_t grf, Tll* ptll)
{
    Doc* pdoc = pref->doc;
    if (!pdoc || !FTglChild(pdoc->tgl) || !pref->szName[0])
        return true;
    const bool fInterruptible = (grf & grfLookupInterruptible) != 0;
    Tgl* ptgl = TglInnermostListAtPos(pdoc, pref->lnName, pref->ichName, fInterruptible);
    if (!ptgl)
        return !FCheckInterruptIf(fInterruptible);
    for (int c = 0; ptgl && c < cWalkMax; ++c, ptgl = ptgl->parent) {
        int i = TglEntryAtName(ptgl, pref->lnName, pref->ichName);
        if (i < 0)
            continue;
        const Tgle* pe = PtgleAt(ptgl, i);
        if (FTtInTtm(pref->ttmAccept, pe->tt) && !FTtInTtm(ttmDeclOnly, pe->tt) && FNameIs(pe, pref->szName)) {
            TagLoc loc;
            TagLocFromTgle(&loc, ptgl, i);
            loc.grf |= fLocAtRef;
            if (fInterruptible)
                loc.grf |= fLocInterruptible;
            if (!FAddToTll(ptll, &loc))
                return false;
        }
        break;
    }
    return true;
}

namespace {

bool FScopeWalk(TagRef* pref, uint32_t grf, Tll* ptll, bool fAll, Tgl* ptglStart)
{
    const bool fInterruptible = (grf & grfLookupInterruptible) != 0;
    Doc* pdoc = pref->doc;
    if (pdoc && FTglChild(pdoc->tgl) && ptglStart != ptglWalkNone) {
        Tgl* ptgl = ptglStart && ptglStart != ptglWalkInnermost
                        ? ptglStart
                        : TglInnermostListAtPos(pdoc, pref->lnName, pref->ichName, fInterruptible);
        if (!ptgl && FCheckInterruptIf(fInterruptible))
            return false;
        // The innermost list passes over lambdas as transparent; the walk wants the lambda's own
        // list, whose captures decide what of the function it sees.
        // The lambda may hang beside the list reached (a variable it initialises owns that one).
        Tgl* ptglLambda = nullptr;
        for (Tgl* p = ptgl; p && !ptglLambda; p = p->parent)
            ptglLambda = PtglLambdaAt(p, pref->lnName, pref->ichName);
        for (int c = 0; ptglLambda && c < cWalkMax; ++c) {
            ptgl = ptglLambda;
            ptglLambda = PtglLambdaAt(ptgl, pref->lnName, pref->ichName);
        }
        DocLockSymbols(pdoc);
        bool fOk = FTagRefWalkScopes(pref, grf, ptll, fAll, ptgl);
        DocUnlockSymbols(pdoc);
        if (!fOk)
            return false;
    }
    if (pref->container.sad.cLevels == 0 || (CTll(ptll) > 0 && !fAll))
        return true;
    const int32_t cFailures = CHeapFailures();
    Srl* psrl = PsrlNewWithRoot(&pref->container, grf, nullptr);
    if (!psrl)
        return FPassOver(cFailures, fInterruptible);
    TagRef ref;
    InitTagRef(&ref, pref->szName, pref->container.lnFirst, pref->container.ichFirst, nullptr, 0, pref->lang,
               &pref->ttmAccept, &pref->ttmPrefer);
    ref.flags = (ref.flags & ~(fRefExactName | fRefMatchCase)) | (pref->flags & (fRefExactName | fRefMatchCase));
    bool fOk = FTagRefLookupMembers(&ref, psrl, grf, fInterruptible, fAll, nullptr, ptll);
    FreeSrl(psrl);
    return fOk;
}

}  // namespace

bool FTagRefScopeWalk(TagRef* pref, uint32_t grf, Tll* ptll, bool fAll, Tgl* ptglStart)
{
    // Memory that ran short anywhere in the walk (a step passed over, a list cut short, a nested
    // lookup that answered "none") leaves scopes unsearched: the lookup would go on to outer
    // declarations and pass one off as the answer.
    const int32_t cFailures = CHeapFailures();
    if (!FScopeWalk(pref, grf, ptll, fAll, ptglStart))
        return false;
    return !FHeapShortSince(cFailures);
}

bool FTagRefWalkScopes(TagRef* pref, uint32_t grf, Tll* ptll, bool fAll, Tgl* ptgl)
{
    const bool fInterruptible = (grf & grfLookupInterruptible) != 0;
    const bool fExact = (pref->flags & fRefExactName) != 0;
    auto fDone = [&] { return fExact && !fAll && FTllHasRealResult(ptll); };
    for (int c = 0; ptgl && c < cWalkMax; ++c) {
        if (FCheckInterruptIf(fInterruptible))
            return false;
        Tgl* ptglUp = ptgl->parent;
        int iOwner = ptglUp ? ItgleParent(ptgl) : -1;
        const Tgle* pOwner = iOwner >= 0 ? PtgleAt(ptglUp, iOwner) : nullptr;
        int ttOwner = pOwner ? pOwner->tt : -1;
        // A package ends the walk, its own members seen first: a VHDL package body's functions
        // are called by their plain names inside it.
        if (ttOwner == ttPackage)
            return TagRefSearchTgl(pref, grf, ptll, ptgl);
        if (pOwner && FTtInTtm(ttmQualifier, ttOwner)) {
            if (!FLookupInOwnerBases(pref, grf, ptll, fAll, ptglUp, iOwner))
                return false;
            if (fDone())
                return true;
        }
        if (pOwner && FTtInTtm(ttmClassOrEnum, ttOwner)) {
            if (!TagRefSearchTgl(pref, grf, ptll, ptgl))
                return false;
            if (fDone())
                return true;
        }
        if (!(grf & grfLookupNoFunctionScopes) && pOwner && FTtInTtm(ttmBodyBlock, ttOwner)) {
            if (pref->flags & (fRefThis | fRefSuper))
                return FAddThisOrSuper(pref, grf, ptll, ptgl);
            if (!TagRefSearchTgl(pref, grf, ptll, ptgl))
                return false;
            // Outer declarations of a name found among the locals are never wanted.
            if (fExact && FTllHasRealResult(ptll))
                return true;
            if (ttOwner == ttLambda && (pref->lang == ilangCpp || pref->lang == -2) && !FTglHasCaptureDefault(ptgl))
                return true;
            if (!FLookupInWrittenQualifier(pref, grf, ptll, fAll, ptgl))
                return false;
            if (fDone())
                return true;
        }
        // The list's bases and imports; a copy, since a nested lookup may rebuild the list's own.
        // Not again from a lookup inside their own search.
        if (!FOwnerBusy(ptgl, 0, true)) {
            BusyScope busy(ptgl, 0, true);
            const int32_t cFailures = CHeapFailures();
            Srl* psrlBases = TglBaseImports(ptgl, fInterruptible);
            if (!psrlBases) {
                if (!FPassOver(cFailures, fInterruptible))
                    return false;
            } else if (CSrle(psrlBases) > 0) {
                Srl* pcopy = PsrlCopy(psrlBases);
                if (pcopy) {
                    bool fOk = FTagRefLookupMembers(pref, pcopy, grf, fInterruptible, false, ptgl, ptll);
                    FreeSrl(pcopy);
                    if (!fOk)
                        return false;
                    if (fExact && FTllHasRealResult(ptll))
                        return true;
                } else if (!FPassOver(cFailures, fInterruptible)) {
                    return false;
                }
            }
        }
        if (!pOwner)
            return true;
        ptgl = ptglUp;
    }
    return true;
}

bool FTagRefLookupMembers(TagRef* pref, Srl* psrl, uint32_t grf, bool fInterruptible, bool fAll, Tgl* ptglOwner,
                          Tll* ptll)
{
    if (CSrle(psrl) == 0)
        return true;
    const bool fExact = (pref->flags & fRefExactName) != 0;
    const Sad sadSaved = pref->qualName;
    const int ttSaved = pref->ttContainer;
    Sad sadRef;
    ClearSad(&sadRef);
    if (pref->container.sad.cLevels > 0 && FTtInTtm(ttmClassLike, pref->container.tt) &&
        FSadInfoEqual(&pref->container, &PsrleAt(psrl, 0)->info)) {
        SadSetQualName(&sadRef, pref->szName, 0);
    } else {
        TagRefSetQualName(pref, pref->szName);
        sadRef = pref->qualName;
    }
    bool fOk = true;
    for (int i = 0; i < CSrle(psrl);) {
        if (FCheckInterruptIf(fInterruptible)) {
            fOk = false;
            break;
        }
        const int cBefore = CSrle(psrl);
        const int32_t cFailures = CHeapFailures();
        if (!FResolveSrle(psrl, i, grf, ptglOwner)) {
            // A base lost for want of memory would let a member of another class pass for it.
            if (!FPassOver(cFailures, fInterruptible)) {
                fOk = false;
                break;
            }
            // A removed entry leaves the next one at i, which may be unresolved too.
            if (CSrle(psrl) == cBefore)
                ++i;   // not removed (out of memory): passed over
            continue;
        }
        // A base reached again through another (a class among its own bases, two classes each
        // the other's base) was searched and expanded where it came first: its resolved entry
        // would never match the reference it was, and the list would grow for ever.
        if (FSrlHoldsBefore(psrl, i, &PsrleAt(psrl, i)->info)) {
            PsrleAt(psrl, i)->node |= fSrleExpanded;
            ++i;
            continue;
        }
        const Srle* pe = PsrleAt(psrl, i);
        Sad& q = pref->qualName;
        ClearSad(&q);
        SadSetQualName(&q, pe->info.sad.szName, 0);
        int cLevelsClass = (int)q.cLevels;
        memcpy(q.rgInstance, pe->info.sad.rgInstance, cLevelsClass);
        SadAppendSad(&q, &sadRef);
        // Past the longest address no member can be; the cut address would name the class.
        const bool fAddressable = (int)q.cLevels == cLevelsClass + (int)sadRef.cLevels;
        pref->ttContainer = TypeClassOf(pe->info.tt);
        if (pref->ttContainer == ttClass && cLevelsClass > 0)
            q.rgInstance[cLevelsClass - 1] = 255;
        uint32_t grfClass = grf;
        if (pe->info.tt == ttImportedPackage)
            grfClass &= ~grfLookupNoOtherProjects;
        else if (!ImportLookupOption)
            grfClass |= grfLookupNoOtherProjects;
        if (fAddressable && !FTagRefSearchSources(pref, grfClass, ptll)) {
            fOk = false;
            break;
        }
        if (fExact && FTllHasRealResult(ptll) && (!fAll || !FTtInTtm(ttmMemberFunction, TypeOfLastLoc(ptll))))
            break;
        if (!(PsrleAt(psrl, i)->node & fSrleExpanded)) {
            PsrleAt(psrl, i)->node |= fSrleExpanded;
            if (!FExpandBases(psrl, i, grf, fInterruptible, ptglOwner)) {
                fOk = false;
                break;
            }
        }
        ++i;
    }
    pref->qualName = sadSaved;
    pref->ttContainer = ttSaved;
    return fOk;
}

bool FBuildBaseList(Srl* psrl, const SadInfo* pinfo, uint32_t grf, Tgl* ptglOwner)
{
    if (FHasName(psrl, pinfo->sad.szName))
        return true;
    if (!PsrleAppend(psrl, pinfo, 0, relBaseClasses))
        return false;
    int i = CSrle(psrl) - 1;
    const int32_t cFailures = CHeapFailures();
    if (!FResolveSrle(psrl, i, grf, ptglOwner))
        return FPassOver(cFailures, (grf & grfLookupInterruptible) != 0);
    SadInfo info;
    CopySadInfo(&info, &PsrleAt(psrl, i)->info);
    if (info.sad.cLevels < 2 || info.tt == ttBaseClassRef || info.tt == ttPackage || info.tt == ttImportedPackage)
        return true;
    SadInfo container;
    bool fContainer = FSadInfoContainer(&info, &container);
    bool fOneLevel = fContainer && (container.tt == ttPackage || container.tt == ttNamespace);
    Sad sad = info.sad;
    while (sad.cLevels > 1) {
        char szQual[256];
        SadGetQualifier(&sad, szQual);
        uint8_t rgInstance[cLevelsMax];
        memcpy(rgInstance, sad.rgInstance, sizeof rgInstance);
        ClearSad(&sad);
        SadSetQualName(&sad, szQual, 0);
        memcpy(sad.rgInstance, rgInstance, sad.cLevels);
        strcpy(sad.szPath, info.sad.szPath);
        sad.projectId = info.sad.projectId;
        sad.rnFile = info.sad.rnFile;
        if (FHasName(psrl, sad.szName))
            continue;
        SadInfo level;
        CopySadInfo(&level, &info);
        level.sad = sad;
        level.sad.rnSym = -1;
        level.tt = fOneLevel ? container.tt : ttClassPlaceholder;
        if (!PsrleAppend(psrl, &level, 0, relBaseClasses))
            return false;
        if (fOneLevel)
            break;
    }
    return true;
}

Srl* PsrlBaseListOf(const SadInfo* pinfo, uint32_t grf, Tgl* ptglOwner)
{
    Srl* psrl = SrlNew();
    if (!psrl)
        return nullptr;
    psrl->relType = relBaseClasses;
    if (!FBuildBaseList(psrl, pinfo, grf, ptglOwner)) {
        FreeSrl(psrl);
        return nullptr;
    }
    return psrl;
}
