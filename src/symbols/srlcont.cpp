// srlcont.cpp: relation expansion by contents: resolving declaration-only entries to what they
// stand for and adding the contained symbols of a location.
#include "symbols/srl.h"
#include "symbols/lookup.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagdoc.h"
#include "symbols/tll.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "lang/parse.h"
#include "lang/tlu.h"
#include "project/projdb.h"
#include "project/project.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/filedb.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {


int cTypeRefsResolving;   // type references being resolved: none is resolved from inside another
int cAliasesResolving;

struct CountScope {
    int* pc;
    explicit CountScope(int* p) : pc(p) { ++*pc; }
    ~CountScope() { --*pc; }
    CountScope(const CountScope&) = delete;
    CountScope& operator=(const CountScope&) = delete;
};

// The entry of an open document's symbol list that a located symbol names, or null.
Tgle* PtgleOfInfo(const SadInfo* pinfo, bool fInterruptible, Tgl** pptgl)
{
    Doc* pdoc = PdocFromPath(pinfo->sad.szPath);
    if (!pdoc || !FTglChild(pdoc->tgl))
        return nullptr;
    int i = -1;
    if (!FTglResolveSad(pdoc->tgl, &pinfo->sad, false, fInterruptible, true, pptgl, &i) || !*pptgl || i < 0)
        return nullptr;
    return PtgleAt(*pptgl, i);
}

// Adds the entries of a symbol list of the types shown, from i on; *pi follows.
bool FAddTglEntries(const Tgl* ptgl, Srl* psrl, int* pi, int level, const SrlExpand* pex)
{
    for (int j = 0; j < CTgle(ptgl); ++j) {
        if (j % 50 == 0 && FCheckInterruptIf(pex->fInterruptible))
            return false;
        const Tgle* pe = PtgleAt(ptgl, j);
        if (pe->tt == ttDirective || !FTtInTtm(pex->ttmShow, pe->tt))
            continue;
        SadInfo info;
        SadInfoFromTgle(&info, ptgl, j);
        if (Srle* pNew = PsrleAdd(psrl, *pi, &info, level, false, false)) {
            pNew->relAdded = relContents;
            if (*pi >= 0)
                ++*pi;
        }
    }
    return true;
}

// The children of a project symbol record. The walk trusts no link: it stops after as many
// records as the file holds live.
bool FAddRecordContents(const TagLoc* ploc, Srl* psrl, int* pi, int level, const SrlExpand* pex)
{
    int32_t iproj = IprojOpenWithId(ploc->info.sad.projectId);
    SymRecSource src;
    if (iproj < 0 || !FSymRecSourceOfProj(iproj, &src))
        return true;
    int32_t rnSym = ploc->info.sad.rnSym;
    if (rnSym < 0) {
        // A location without its record: the project's member search finds it by name and type.
        Tll* ptll = TllCreate();
        if (!ptll)
            return false;
        const Ttm& ttm = ploc->info.tt < cTt ? ttmOneType[ploc->info.tt] : ttmAll;
        bool fOk = ProjSearchMembers(iproj, &ploc->info.sad, &ttm, &ttm, ptll, pex->fInterruptible, true, false, -1);
        if (fOk && CTll(ptll) > 0)
            rnSym = PlocAt(ptll, 0)->info.sad.rnSym;
        FreeTll(ptll);
        if (!fOk)
            return !FCheckInterruptIf(pex->fInterruptible);
        if (rnSym < 0)
            return true;
    }
    SymRec rec;
    if (!src.pfnRead(src.ctx, rnSym, &rec))
        return true;
    int32_t cLive = CRecOfHfdb(PprojOf(iproj)->hfdbSym);
    int32_t rn = rec.rnFirstChild;
    for (int32_t c = 0; rn >= 0 && c < cLive; ++c) {
        if (FCheckInterruptIf(pex->fInterruptible))
            return false;
        SymRec recChild;
        if (!src.pfnRead(src.ctx, rn, &recChild) || recChild.live != wRecLive)
            break;
        int tt = TtOfSymRec(&recChild);
        if (tt != ttDirective && FTtInTtm(pex->ttmShow, tt)) {
            TagLoc loc;
            Srle* pNew = TagLocFromDbRecord(&loc, iproj, rn, &recChild, &src)
                             ? PsrleAdd(psrl, *pi, &loc.info, level, false, false)
                             : nullptr;
            if (pNew) {
                pNew->relAdded = relContents;
                if (*pi >= 0)
                    ++*pi;
            }
        }
        rn = recChild.rnNext;
    }
    return true;
}

// Targets resolved during the current lookup. A base or placeholder is resolved by a lookup
// of its own, whose scope walk resolves the bases of every enclosing class again: without this,
// nested classes with base lists cost a number of lookups exponential in their depth. Kept until
// the outermost lookup ends; keyed by what the resolution sees, the nesting included (a deeper
// one may meet the nesting limit where a shallower one does not).
struct ResolvedTarget {
    uint32_t hash;        // of the key below, the order of the cache
    SadInfo  info;        // the entry resolved
    Tgl*     ptglScope;
    int32_t  cchgScope;   // the scope list's change count then
    uint32_t grf;         // the flags of the resolving lookup
    int32_t  nesting;     // lookups in progress then
    uint8_t  state;       // type reference, alias and import searches in progress
    bool     fFound;
    TagLoc   loc;         // the target, when found
};
constexpr int cResolvedTargetsMax = 2048;   // past this, targets are resolved again
Plex* pplResolved;   // sorted by hash, null until first use

uint32_t HashMix(uint32_t h, const void* pv, size_t cb)
{
    const uint8_t* pb = (const uint8_t*)pv;
    for (size_t i = 0; i < cb; ++i)
        h = (h ^ pb[i]) * 16777619u;
    return h;
}

void ResolvedTargetKey(ResolvedTarget* prt, const SadInfo* pinfo, uint32_t grf, Tgl* ptglScope)
{
    memset(prt, 0, sizeof *prt);
    CopySadInfo(&prt->info, pinfo);
    prt->ptglScope = ptglScope;
    prt->cchgScope = ptglScope ? ptglScope->cchg : 0;
    prt->grf = grf;
    prt->nesting = CLookupNesting();
    prt->state = (uint8_t)((FTypeRefResolving() ? 1 : 0) | (FAliasResolving() ? 2 : 0) | (FImportSearchActive() ? 4 : 0));
    const Sad& sad = pinfo->sad;
    int cLevels = sad.cLevels > (uint32_t)cLevelsMax ? cLevelsMax : (int)sad.cLevels;
    uint32_t h = 2166136261u;
    h = HashMix(h, sad.szName, strlen(sad.szName));
    h = HashMix(h, sad.szPath, strlen(sad.szPath));
    h = HashMix(h, sad.rgInstance, cLevels);
    const int32_t rg[] = {(int32_t)sad.cLevels, sad.projectId, sad.rnSym, sad.rnFile, pinfo->lnName, pinfo->ichName,
                          pinfo->tt, pinfo->ilang, prt->cchgScope, (int32_t)grf, prt->nesting, prt->state};
    h = HashMix(h, rg, sizeof rg);
    h = HashMix(h, &ptglScope, sizeof ptglScope);
    prt->hash = h;
}

bool FSameResolvedKey(const ResolvedTarget* pa, const ResolvedTarget* pb)
{
    const Sad& a = pa->info.sad;
    const Sad& b = pb->info.sad;
    int cLevels = a.cLevels > (uint32_t)cLevelsMax ? cLevelsMax : (int)a.cLevels;
    return pa->hash == pb->hash && pa->ptglScope == pb->ptglScope && pa->cchgScope == pb->cchgScope &&
           pa->grf == pb->grf && pa->nesting == pb->nesting && pa->state == pb->state &&
           pa->info.tt == pb->info.tt && pa->info.ilang == pb->info.ilang && pa->info.lnName == pb->info.lnName &&
           pa->info.ichName == pb->info.ichName && a.cLevels == b.cLevels && a.projectId == b.projectId &&
           a.rnSym == b.rnSym && a.rnFile == b.rnFile && memcmp(a.rgInstance, b.rgInstance, cLevels) == 0 &&
           strcmp(a.szName, b.szName) == 0 && strcmp(a.szPath, b.szPath) == 0;
}

int CompareResolvedHash(const void* pvKey, const void* pv)
{
    uint32_t a = ((const ResolvedTarget*)pvKey)->hash, b = ((const ResolvedTarget*)pv)->hash;
    return a < b ? -1 : a > b ? 1 : 0;
}

// The cached entry of the key, or null; *pi where one would go.
const ResolvedTarget* PResolvedTarget(const ResolvedTarget* pkey, int* pi)
{
    *pi = 0;
    if (!pplResolved)
        return nullptr;
    pplResolved->FSearchFirst(pkey, pi, CompareResolvedHash);
    for (int i = *pi; i < pplResolved->count; ++i) {
        const ResolvedTarget* prt = (const ResolvedTarget*)pplResolved->At(i);
        if (prt->hash != pkey->hash)
            break;
        if (FSameResolvedKey(prt, pkey))
            return prt;
    }
    return nullptr;
}

void ResolvedTargetAdd(ResolvedTarget* prt, int i)
{
    if (!pplResolved) {
        Plex* ppl = (Plex*)PvAlloc(sizeof(Plex));
        if (!ppl) {
            ErcClear();   // not cached: resolved again next time
            return;
        }
        new (ppl) Plex(sizeof(ResolvedTarget), 64, false);
        pplResolved = ppl;
    }
    if (pplResolved->count >= cResolvedTargetsMax)
        return;
    if (!pplResolved->PInsert(i, 1, prt))
        ErcClear();
}

}  // namespace

bool FTypeRefResolving() { return cTypeRefsResolving > 0; }
bool FAliasResolving() { return cAliasesResolving > 0; }

void ForgetResolvedTargets()
{
    if (!pplResolved)
        return;
    pplResolved->~Plex();
    FreePv(pplResolved);
    pplResolved = nullptr;
}

bool FResolveSrle(Srl* psrl, int i, uint32_t grfLookup, Tgl* ptglScope)
{
    if (i < 0 || i >= CSrle(psrl))
        return false;
    Srle* pe = PsrleAt(psrl, i);
    if (!pe->fResolved && FTtInTtm(ttmDeclOnly, pe->info.tt)) {
        SadInfo info;
        CopySadInfo(&info, &pe->info);
        TagLoc loc;
        if (!TagLocResolveTarget(&info, grfLookup, &loc, ptglScope)) {
            if (!FCheckInterruptIf((grfLookup & grfLookupInterruptible) != 0)) {
                FreeSrl(PsrleAt(psrl, i)->srlChild);
                psrl->entries.Delete(i, 1);
            }
            return false;
        }
        pe = PsrleAt(psrl, i);
        CopySadInfo(&pe->info, &loc.info);
        pe->fResolved = 1;
    }
    if (FTtInTtm(ttmPlaceholderOrNamespace, pe->info.tt) && pe->info.sad.cLevels > 0)
        SadSetLevelInstance(&pe->info.sad, -1, 255);
    return true;
}

bool TagLocResolveTarget(const SadInfo* pinfo, uint32_t grfLookup, TagLoc* plocOut, Tgl* ptglScope)
{
    const uint32_t grf = (grfLookup & 0x2180) | 0x80801;
    const int tt = pinfo->tt;
    ClearTagLoc(plocOut);
    Doc* pdoc = PdocFromPath(pinfo->sad.szPath);
    if ((tt == ttInlineTypeRef && FTypeRefResolving()) || tt == ttImportedPackage || (tt == ttAlias && FAliasResolving())) {
        CopySadInfo(&plocOut->info, pinfo);
        plocOut->doc = pdoc;
        return true;
    }
    char szName[256];
    if (tt == ttAlias) {
        Tgl* ptgl = nullptr;
        const Tgle* pe = PtgleOfInfo(pinfo, (grf & grfLookupInterruptible) != 0, &ptgl);
        const Tgl* pchild = pe ? pe->child : nullptr;
        int iTarget = -1;
        for (int j = 0; FTglChild(pchild) && j < CTgle(pchild) && iTarget < 0; ++j)
            if (PtgleAt(pchild, j)->tt == ttAliasTarget)
                iTarget = j;
        if (iTarget < 0)
            return false;
        TglEntryName(pchild, iTarget, szName);
    } else if (tt == ttPrototype || tt == ttClassPlaceholder || tt == ttInlineTypeRef || tt == ttBaseClassRef ||
               tt == ttClassTemplatePlaceholder || tt == ttMemberPrototype || tt == ttExternVariable) {
        strcpy(szName, pinfo->sad.szName);
        SymSepToDots(szName);
    } else {
        CopySadInfo(&plocOut->info, pinfo);
        plocOut->doc = pdoc;
        return true;
    }
    TagRef ref;
    InitTagRefAllTypes(&ref, szName, pinfo->lnName, pinfo->ichName, pdoc, 0, pdoc ? -1 : pinfo->ilang);
    if (!pdoc) {
        CopyRangeToSz(ref.szPath, sizeof ref.szPath, pinfo->sad.szPath, pinfo->sad.szPath + strlen(pinfo->sad.szPath));
        ref.projectId = pinfo->sad.projectId;
    }
    ref.tglScope = ptglScope ? ptglScope : ptglRefScopeNone;
    TagRefSplitQualifier(&ref);
    int* pcounter = nullptr;
    switch (tt) {
    case ttPrototype:
        TtmSetSingle(&ref.ttmAccept, ttFunction);
        ref.ttmPrefer = ref.ttmAccept;
        break;
    case ttClassPlaceholder:
        ref.ttmAccept = ttmScope;
        TtmSubtract(&ref.ttmAccept, &ttmPlaceholder);
        break;
    case ttInlineTypeRef:
        TtmSetAllBits(&ref.ttmAccept);
        TtmSubtract(&ref.ttmAccept, &ttmRefEntries);
        TtmSubtract(&ref.ttmAccept, &ttmClassOnly);
        ref.ttmPrefer = ref.ttmAccept;
        pcounter = &cTypeRefsResolving;
        break;
    case ttBaseClassRef:
        ref.ttmAccept = ttmMemberOwner;
        TtmAdd(&ref.ttmAccept, ttTypedef);
        ref.ttmPrefer = ref.ttmAccept;
        break;
    case ttClassTemplatePlaceholder:
        TtmSetSingle(&ref.ttmAccept, ttClassTemplate);
        ref.ttmPrefer = ref.ttmAccept;
        break;
    case ttMemberPrototype:
        TtmSetSingle(&ref.ttmAccept, ttMemberFunction);
        ref.ttmPrefer = ref.ttmAccept;
        break;
    case ttAlias:
        TtmRemove(&ref.ttmAccept, ttAlias);
        pcounter = &cAliasesResolving;
        break;
    default:
        break;
    }
    ResolvedTarget key;
    ResolvedTargetKey(&key, pinfo, grf, ptglScope);
    int iCache;
    if (const ResolvedTarget* prt = PResolvedTarget(&key, &iCache)) {
        if (prt->fFound) {
            CopyTagLoc(plocOut, &prt->loc);
            // The document may have been closed since.
            plocOut->doc = plocOut->doc ? PdocFromPath(plocOut->info.sad.szPath) : nullptr;
        }
        return prt->fFound;
    }
    int cDummy = 0;
    CountScope counting(pcounter ? pcounter : &cDummy);
    const int32_t cFailures = CHeapFailures();
    bool fFound = FTagRefLookupOne(&ref, grf, plocOut);
    if (!fFound && tt == ttClassPlaceholder && !FCheckInterruptIf((grf & grfLookupInterruptible) != 0)) {
        ref.ttmAccept = ttmScope;
        ref.ttmPrefer = ttmScope;
        fFound = FTagRefLookupOne(&ref, grf, plocOut);
    }
    if (fFound && plocOut->info.tt == ttTypedef) {
        TagLoc loc;
        CopyTagLoc(&loc, plocOut);
        if (TluToBottomBaseType(&loc, false, grf))
            CopyTagLoc(plocOut, &loc);
    }
    // A miss for want of memory is no miss: remembered, it would drop the target for good.
    if (CLookupNesting() > 0 && !FCheckInterruptIf((grf & grfLookupInterruptible) != 0) &&
        (fFound || CHeapFailures() == cFailures)) {
        key.fFound = fFound;
        if (fFound)
            CopyTagLoc(&key.loc, plocOut);
        // Found again: the lookup may have cached others at the same hash meanwhile.
        if (!PResolvedTarget(&key, &iCache))
            ResolvedTargetAdd(&key, iCache);
    }
    return fFound;
}

void SrlExpandInit(SrlExpand* pex)
{
    TtmSetAllBits(&pex->ttmShow);
    pex->grfLookup = grfLookupSymbols;
    pex->fInterruptible = false;
    pex->ptglScope = nullptr;
    pex->grfExpand = 0;
    pex->depth = 0;
    pex->levelBase = 0;
    ViewRelationRulesInit(&pex->rules);
    pex->grfOptions = fSrlReuseExpansions;
    pex->filter = SrlMetricFilter{0, 0, 0};
    pex->stlExclude = nullptr;
    pex->fExcludeMacros = false;
    pex->fIndexErrorShown = false;
}

bool FAddContentsOfLoc(const TagLoc* ploc, Srl* psrl, int i, int level, const SrlExpand* pex)
{
    int iAt = i;
    if (ploc->info.tt == ttFile) {
        TagLoc loc;
        CopyTagLoc(&loc, ploc);
        if (!loc.doc && !TagLocLoadDoc(&loc))
            return true;
        bool fOk = true;
        Doc* pdoc = loc.doc;
        if ((!FTglChild(pdoc->tgl) || !FDocParsed(pdoc)) && !FUpdateDocSymbols(pdoc, pex->fInterruptible))
            ErcClearParseFailure();
        if (FCheckInterruptIf(pex->fInterruptible))
            fOk = false;
        else if (FTglChild(pdoc->tgl)) {
            DocLockSymbols(pdoc);
            fOk = FAddTglEntries(pdoc->tgl, psrl, &iAt, level, pex);
            DocUnlockSymbols(pdoc);
        }
        TagLocReleaseDoc(&loc);
        return fOk;
    }
    if (!(pex->grfOptions & fSrlFromRecords)) {
        Tgl* ptgl = nullptr;
        if (const Tgle* pe = PtgleOfInfo(&ploc->info, pex->fInterruptible, &ptgl))
            return !FTglChild(pe->child) || FAddTglEntries(pe->child, psrl, &iAt, level, pex);
        if (FCheckInterruptIf(pex->fInterruptible))
            return false;
        if (PdocFromPath(ploc->info.sad.szPath))
            return true;   // an open document without the symbol: nothing to add
    }
    return FAddRecordContents(ploc, psrl, &iAt, level, pex);
}

// ---- Contents expansion ----

namespace {

bool FAllTypesShown(const Ttm& ttm)
{
    for (uint32_t w : ttm.rgw)
        if (w != 0xFFFFFFFFu)
            return false;
    return true;
}

constexpr uint32_t grfContentsDrop = 0x11006, grfContentsAdd = 0xA01;

// Member order: qualified name (bytes), then other types by number, then the definitions, then
// the prototypes.
int MemberRank(int tt)
{
    return tt == ttMemberFunction ? 1000 : tt == ttPrototype || tt == ttMemberPrototype ? 1001 : tt;
}

// Placeholders are hidden entries, which position lookups pass over: they are taken from the
// open documents' lists (every level) and, for files that are not open, from the project's
// records.
void CollectTglPlaceholders(Tgl* ptgl, const char* szQual, Tll* ptll)
{
    for (int j = 0; j < CTgle(ptgl); ++j) {
        const Tgle* pe = PtgleAt(ptgl, j);
        if (FTtInTtm(ttmPlaceholder, pe->tt)) {
            TagLoc loc;
            TagLocFromTgle(&loc, ptgl, j);
            if (strcmp(loc.info.sad.szName, szQual) == 0 && loc.tgl) {
                loc.info.grf &= ~(uint16_t)fSadiRecordBits;
                loc.grf &= ~fLocHidden;
                ptll->locs.PInsert(-1, 1, &loc);
            }
        }
        if (FTglChild(pe->child))
            CollectTglPlaceholders(pe->child, szQual, ptll);
    }
}

// The placeholder's own entry when it came from a list (its name may also be the class's, which
// an address would find first), else its contents by address.
bool FAddPlaceholderContents(const TagLoc* pph, Srl* psrl, int i, int level, const SrlExpand* pex)
{
    for (int j = 0; pph->tgl && j < CTgle(pph->tgl); ++j) {
        const Tgle* pe = PtgleAt(pph->tgl, j);
        if (pe->id == pph->idEntry)
            return FTglChild(pe->child) ? FAddTglEntries(pe->child, psrl, &i, level, pex) : false;
    }
    return FAddContentsOfLoc(pph, psrl, i, level, pex);
}

bool FCollectPlaceholders(const TagLoc* ploc, Tll* ptll, const SrlExpand* pex)
{
    const char* szQual = ploc->info.sad.szName;
    for (Doc* pdoc = nullptr; FDocIterNext(&pdoc);) {
        if (FCheckInterruptIf(pex->fInterruptible))
            return false;
        if (!(pdoc->flags & fDocHidden) && FTglChild(pdoc->tgl))
            CollectTglPlaceholders(pdoc->tgl, szQual, ptll);
    }
    int32_t iproj = IprojOpenWithId(ploc->info.sad.projectId);
    if (iproj < 0)
        return true;
    Tll* ptllRecs = TllCreate();
    if (!ptllRecs)
        return false;
    bool fOk = ProjSearchMembers(iproj, &ploc->info.sad, &ttmPlaceholder, &ttmPlaceholder, ptllRecs,
                                 pex->fInterruptible, true, true, -1);
    for (int k = 0; fOk && k < CTll(ptllRecs); ++k)
        if (!PdocFromPath(PlocAt(ptllRecs, k)->info.sad.szPath))
            ptll->locs.PInsert(-1, 1, PlocAt(ptllRecs, k));
    FreeTll(ptllRecs);
    return fOk;
}

}  // namespace

bool FExpandContents(Srl* psrl, int i, SrlExpand* pex)
{
    const uint32_t grf = (pex->grfLookup & ~grfContentsDrop) | grfContentsAdd;
    if (!FResolveSrle(psrl, i, grf, pex->ptglScope))
        return false;
    // A base or placeholder may stand for one of its own ancestors (a class deriving from itself,
    // or from a class that derives from it): expanded, it would repeat them down to the depth.
    if ((pex->grfExpand & fSrlDropRepeats) && FSrleRepeatsAncestor(psrl, i)) {
        SrlDeleteEntry(psrl, i);
        return false;
    }
    TagLoc loc;
    TagLocFromSrle(psrl, i, &loc);
    loc.grf |= fLocReadOnlyDoc;
    if (pex->fInterruptible)
        loc.grf |= fLocInterruptible;
    if (FReuseIdenticalExpansion(psrl, pex, i, &loc.info))
        return true;
    const int level = LevelOfSrle(PsrleAt(psrl, i)) + 1;
    if (pex->grfOptions & fSrlTypeOfMode) {
        TagLoc base;
        CopyTagLoc(&base, &loc);
        if (!TluToBottomBaseType(&base, false, grf))
            return !FCheckInterruptIf(pex->fInterruptible);
        if (Srle* pNew = PsrleAdd(psrl, i + 1, &base.info, level, (pex->grfExpand & fSrlDropRepeats) != 0, false))
            pNew->relAdded = relTypeOf;
        return true;
    }
    bool fOk = true;
    switch (loc.info.tt) {
    case ttStructure: case ttUnion: case ttClass: case ttInterface: case ttClassTemplate: case ttIdlInterface:
        if (FTtInTtm(pex->ttmShow, ttMemberFunction))
            return FExpandMemberFunctions(&loc, psrl, i, level, pex);
        fOk = FAddContentsOfLoc(&loc, psrl, i + 1, level, pex);
        break;
    case ttEnum: case ttFile: case ttClassPlaceholder: case ttClassTemplatePlaceholder: case ttPackage:
    case ttNamespace:
        fOk = FAddContentsOfLoc(&loc, psrl, i + 1, level, pex);
        break;
    case ttTypedef: case ttVariable: case ttDataMember: case ttParameter: {
        TagLoc base;
        CopyTagLoc(&base, &loc);
        if (!TluToBottomBaseType(&base, false, grf | 0x801)) {
            if (FCheckInterruptIf(pex->fInterruptible))
                return false;
            CopyTagLoc(&base, &loc);
        }
        if (FReuseIdenticalExpansion(psrl, pex, i, &base.info))
            return true;
        fOk = FAddContentsOfLoc(&base, psrl, i + 1, level, pex);
        break;
    }
    default:
        return true;
    }
    SrlSortRange(psrl, i, psrl->sortMode, psrl->windowWord);
    return fOk;
}

bool FExpandMemberFunctions(const TagLoc* ploc, Srl* psrl, int i, int level, SrlExpand* pex)
{
    const int iFirst = i + 1;
    int cBefore = CSrle(psrl);
    if (!FAddContentsOfLoc(ploc, psrl, iFirst, level, pex))
        return false;
    int iLim = iFirst + (CSrle(psrl) - cBefore);
    // Members defined outside the class body hang from placeholders of the class's name.
    Tll* ptll = TllCreate();
    bool fOk = ptll != nullptr;
    if (ptll && FCollectPlaceholders(ploc, ptll, pex)) {
        for (int k = 0; fOk && k < CTll(ptll); ++k) {
            const TagLoc* pph = PlocAt(ptll, k);
            if (!FTtInTtm(ttmPlaceholder, pph->info.tt))
                continue;
            cBefore = CSrle(psrl);
            if (!FAddPlaceholderContents(pph, psrl, iLim, level, pex)) {
                if (FCheckInterruptIf(pex->fInterruptible)) {
                    fOk = false;
                    break;
                }
                if (Srle* pNew = PsrleAdd(psrl, iLim, &pph->info, level, false, false))
                    pNew->relAdded = relContents;
            }
            iLim += CSrle(psrl) - cBefore;
        }
    } else {
        fOk = false;
    }
    FreeTll(ptll);
    if (iLim - iFirst > 1) {
        Srle* pFirst = PsrleAt(psrl, iFirst);
        std::stable_sort(pFirst, pFirst + (iLim - iFirst), [](const Srle& a, const Srle& b) {
            int r = strcmp(a.info.sad.szName, b.info.sad.szName);
            return r ? r < 0 : MemberRank(a.info.tt) < MemberRank(b.info.tt);
        });
        // A definition stands for its prototypes and for further definitions of the name.
        for (int j = iFirst; j < iLim; ++j) {
            if (PsrleAt(psrl, j)->info.tt != ttMemberFunction)
                continue;
            while (j + 1 < iLim) {
                const Srle* pn = PsrleAt(psrl, j + 1);
                if ((pn->info.tt != ttMemberFunction && pn->info.tt != ttMemberPrototype) ||
                    strcmp(pn->info.sad.szName, PsrleAt(psrl, j)->info.sad.szName) != 0)
                    break;
                SrlDeleteEntry(psrl, j + 1);
                --iLim;
            }
        }
        psrl->fOrderDirty = 1;
    }
    SrlSortRange(psrl, i, psrl->sortMode, psrl->windowWord);
    return fOk;
}

bool FExpandContainer(Srl* psrl, int i, SrlExpand* pex)
{
    SadInfo container;
    if (!FSadInfoContainer(&PsrleAt(psrl, i)->info, &container) || !FTtInTtm(pex->ttmShow, container.tt))
        return true;
    int level = LevelOfSrle(PsrleAt(psrl, i)) + 1;
    if (Srle* pNew = PsrleAdd(psrl, i + 1, &container, level, (pex->grfExpand & fSrlDropRepeats) != 0, false))
        pNew->relAdded = relContainer;
    return true;
}

// ---- Reuse of identical expansions ----

int IFindExpandedTwin(const Srl* psrl, const SadInfo* pinfo, int i)
{
    const int relExpanded = i >= 0 && i < CSrle(psrl) ? PsrleAt(psrl, i)->relExpanded : relNone;
    for (int j = 0; j < CSrle(psrl); ++j) {
        const Srle* pe = PsrleAt(psrl, j);
        if (j == i || !(pe->node & fSrleExpanded) || pe->fRepeat || pe->relExpanded != relExpanded ||
            !FSameSrlSymbol(&pe->info, pinfo))
            continue;
        if (i >= 0 && j < i && ISrleAfterSubtree(psrl, j) > i)
            continue;   // an ancestor: its expansion is still being made
        return j;
    }
    return -1;
}

void CopyTwinSubtree(Srl* psrl, const SrlExpand* pex, int i, int level, int iTwin)
{
    const int lim = ISrleAfterSubtree(psrl, iTwin);
    if (iTwin > i && iTwin < ISrleAfterSubtree(psrl, i))
        return;   // the twin lies inside the target's own subtree
    const int delta = level - LevelOfSrle(PsrleAt(psrl, iTwin));
    std::vector<Srle> copy;
    for (int j = iTwin + 1; j < lim; ++j) {
        Srle e = *PsrleAt(psrl, j);
        int levelNew = LevelOfSrle(&e) + delta;
        if (levelNew - pex->levelBase > pex->depth || levelNew > levelSrleMax) {
            // Too deep for this run: the entry above it may be expanded later.
            if (!copy.empty() && LevelOfSrle(&copy.back()) < levelNew)
                copy.back().node &= ~fSrleExpanded;
            continue;
        }
        e.node = (e.node & ~0x3FFu) | ((uint32_t)levelNew & 0x3FF);
        e.srlChild = nullptr;
        e.serial = e.order = ++psrl->serialLast;
        copy.push_back(e);
    }
    if (copy.empty() || !psrl->entries.PInsert(i + 1, (int)copy.size(), copy.data()))
        return;
    psrl->fOrderDirty = 1;
    if (!(pex->grfExpand & fSrlDropRepeats))
        return;
    // What repeats an ancestor of the new place goes, as a fresh expansion would drop it.
    for (int j = i + 1, jLim = i + 1 + (int)copy.size(); j < jLim;) {
        if (FSrleRepeatsAncestor(psrl, j)) {
            int c = ISrleAfterSubtree(psrl, j) - j;
            SrlDeleteEntry(psrl, j);
            jLim -= c;
        } else {
            ++j;
        }
    }
}

bool FReuseIdenticalExpansion(Srl* psrl, SrlExpand* pex, int i, const SadInfo* pinfo)
{
    if (!RelationCacheOption || !(pex->grfOptions & fSrlReuseExpansions) || !FAllTypesShown(pex->ttmShow))
        return false;
    int iTwin = IFindExpandedTwin(psrl, pinfo, i);
    if (iTwin < 0)
        return false;
    PsrleAt(psrl, i)->node |= fSrleExpanded;
    if (pex->grfExpand & fSrlExpandDuplicates)
        CopyTwinSubtree(psrl, pex, i, LevelOfSrle(PsrleAt(psrl, i)), iTwin);
    return true;
}
