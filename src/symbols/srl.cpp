// srl.cpp: relation lists: entries, copies, line shifts and the stored image.
#include "symbols/srl.h"
#include "symbols/lookup.h"
#include "symbols/symio.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "lang/parse.h"
#include "lang/tlu.h"
#include "project/projdb.h"
#include "project/project.h"
#include "toolbox/erc.h"
#include "toolbox/filedb.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstring>
#include <climits>
#include <new>

namespace {

constexpr int cSrlNestMax = 100;

void WriteSrl(SymWriter* pw, const Srl* psrl)
{
    int c = CSrle(psrl);
    pw->I32(c);
    pw->I32(c);
    pw->I32(cbSrleStored);
    pw->I32(10);
    pw->U32(0);
    pw->U32(0);
    pw->U32(0);
    pw->I32(psrl->fOrderDirty);
    pw->I32(cbSrleStored);
    pw->I32(cbSrlHeaderStored);
    pw->U32(psrl->serialLast);
    pw->Zero(12);
    pw->I32(psrl->sortMode);
    pw->I32(psrl->windowWord);
    pw->I32(psrl->reserved);
    pw->I32(psrl->relType);
    for (int i = 0; i < c; ++i) {
        const Srle* pe = PsrleAt(psrl, i);
        pw->U32(pe->node);
        pw->U32(pe->order);
        pw->U32(pe->serial);
        pw->Bytes(&pe->info, sizeof(SadInfo));
        pw->I32(pe->ln);
        pw->I32(pe->col);
        pw->I32(pe->relAdded);
        pw->I32(pe->relExpanded);
        pw->U32(pe->srlChild ? 1 : 0);
        pw->I32(pe->word);
        pw->I32(pe->fRepeat);
        pw->I32(pe->fResolved);
    }
    for (int i = 0; i < c; ++i)
        if (PsrleAt(psrl, i)->srlChild)
            WriteSrl(pw, PsrleAt(psrl, i)->srlChild);
}

int DepthOf(const Srl* psrl, int depth)
{
    int dMax = depth;
    for (int i = 0; i < CSrle(psrl) && dMax <= cSrlNestMax; ++i)
        if (PsrleAt(psrl, i)->srlChild) {
            int d = DepthOf(PsrleAt(psrl, i)->srlChild, depth + 1);
            dMax = d > dMax ? d : dMax;
        }
    return dMax;
}

// A new entry for the symbol at the level, numbered next in the list.
Srle SrleNew(Srl* psrl, const SadInfo* pinfo, int level)
{
    Srle e{};
    e.node = (uint32_t)level & 0x3FF;
    e.serial = ++psrl->serialLast;
    e.order = e.serial;
    CopySadInfo(&e.info, pinfo);
    e.ln = pinfo->lnFirst;
    return e;
}

}  // namespace

Srl* SrlNew()
{
    Srl* psrl = (Srl*)PvAlloc(sizeof(Srl));
    if (!psrl)
        return nullptr;
    new (&psrl->entries) Plex(sizeof(Srle), 0, false);
    psrl->entries.growStep = 10;
    psrl->fOrderDirty = 1;
    psrl->windowWord = 1;
    return psrl;
}

void FreeSrl(Srl* psrl)
{
    if (!psrl)
        return;
    for (int i = 0; i < CSrle(psrl); ++i)
        FreeSrl(PsrleAt(psrl, i)->srlChild);
    psrl->entries.~Plex();
    FreePv(psrl);
}

int CSrle(const Srl* psrl) { return psrl ? psrl->entries.count : 0; }
Srle* PsrleAt(const Srl* psrl, int i) { return (Srle*)psrl->entries.At(i); }

Srle* PsrleAppend(Srl* psrl, const SadInfo* pinfo, int level, int relAdded)
{
    Srle e = SrleNew(psrl, pinfo, level);
    e.relAdded = relAdded;
    return (Srle*)psrl->entries.PInsert(-1, 1, &e);
}

Srl* PsrlCopy(const Srl* psrl)
{
    Srl* pcopy = SrlNew();
    if (!pcopy)
        return nullptr;
    pcopy->fOrderDirty = psrl->fOrderDirty;
    pcopy->serialLast = psrl->serialLast;
    pcopy->sortMode = psrl->sortMode;
    pcopy->windowWord = psrl->windowWord;
    pcopy->reserved = psrl->reserved;
    pcopy->relType = psrl->relType;
    if (!pcopy->entries.Assign(CSrle(psrl), psrl->entries.pData)) {
        FreeSrl(pcopy);
        return nullptr;
    }
    for (int i = 0; i < CSrle(pcopy); ++i)
        PsrleAt(pcopy, i)->srlChild = nullptr;
    for (int i = 0; i < CSrle(pcopy); ++i) {
        const Srl* pchild = PsrleAt(psrl, i)->srlChild;
        if (pchild && !(PsrleAt(pcopy, i)->srlChild = PsrlCopy(pchild))) {
            FreeSrl(pcopy);
            return nullptr;
        }
    }
    return pcopy;
}

void SrlShiftLines(Srl* psrl, int32_t ln, int32_t delta)
{
    auto shift = [ln, delta](int32_t* pv) {
        if (*pv < ln)
            return;
        int64_t r = (int64_t)*pv + delta;
        *pv = (int32_t)(r < ln ? ln : r > INT32_MAX - 1 ? INT32_MAX - 1 : r);
    };
    for (int i = 0; i < CSrle(psrl); ++i) {
        Srle* pe = PsrleAt(psrl, i);
        shift(&pe->ln);
        shift(&pe->info.lnFirst);
        shift(&pe->info.lnLast);
        shift(&pe->info.lnName);
        if (pe->srlChild)
            SrlShiftLines(pe->srlChild, ln, delta);
    }
}

int FWriteSrl(const Srl* psrl, Fn fn)
{
    if (DepthOf(psrl, 0) > cSrlNestMax)
        return 0;
    SymWriter w(fn);
    WriteSrl(&w, psrl);
    return w.Flush() ? 1 : 0;
}

Srl* PsrlRead(Fn fn, uint32_t cbLimit, int depth)
{
    if (depth > cSrlNestMax)
        return nullptr;
    SymReader r(fn);
    uint32_t hdr[18];
    for (uint32_t& w : hdr)
        w = r.U32();
    int32_t c = (int32_t)hdr[0];
    uint32_t cbLeft = r.CbLeft() < cbLimit ? r.CbLeft() : cbLimit;
    if (!r.fOk || c < 0 || hdr[2] != (uint32_t)cbSrleStored || hdr[8] != (uint32_t)cbSrleStored ||
        hdr[9] != (uint32_t)cbSrlHeaderStored || (uint64_t)c * cbSrleStored > cbLeft)
        return nullptr;
    Srl* psrl = SrlNew();
    if (!psrl || !psrl->entries.Resize(c)) {
        FreeSrl(psrl);
        return nullptr;
    }
    memset(psrl->entries.pData, 0, (size_t)c * sizeof(Srle));
    psrl->fOrderDirty = (int32_t)hdr[7];
    psrl->serialLast = hdr[10];
    psrl->sortMode = (int32_t)hdr[14];
    psrl->windowWord = (int32_t)hdr[15];
    psrl->reserved = (int32_t)hdr[16];
    psrl->relType = (int32_t)hdr[17];
    std::vector<uint8_t> rgChild(c);
    for (int i = 0; i < c; ++i) {
        Srle* pe = PsrleAt(psrl, i);
        pe->node = r.U32();
        pe->order = r.U32();
        pe->serial = r.U32();
        r.Read(&pe->info, sizeof(SadInfo));
        pe->info.sad.szName[255] = 0;
        pe->info.sad.szPath[255] = 0;
        if (pe->info.sad.cLevels > (uint32_t)cLevelsMax)
            pe->info.sad.cLevels = cLevelsMax;
        pe->ln = r.I32();
        pe->col = r.I32();
        pe->relAdded = r.I32();
        pe->relExpanded = r.I32();
        rgChild[i] = FSlotPresent(r.U32());
        pe->word = r.I32();
        pe->fRepeat = r.I32();
        pe->fResolved = r.I32();
    }
    if (!r.fOk) {
        FreeSrl(psrl);
        return nullptr;
    }
    for (int i = 0; i < c; ++i) {
        if (!rgChild[i])
            continue;
        if (!(PsrleAt(psrl, i)->srlChild = PsrlRead(fn, cbLimit, depth + 1))) {
            FreeSrl(psrl);
            return nullptr;
        }
    }
    return psrl;
}

// ---- Entries as a tree, resolution and contents ----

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

bool FSamePath(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (CompareCharFold(*a, *b) != 0)
            return false;
        if (!*a)
            return true;
    }
}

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
    int32_t iproj = -1;
    for (int32_t j = 0; j < cProjSlots && iproj < 0; ++j)
        if (PprojIfOpen(j) && ProjIdOf(j) == ploc->info.sad.projectId)
            iproj = j;
    SymRecSource src;
    if (iproj < 0 || ploc->info.sad.rnSym < 0 || !FSymRecSourceOfProj(iproj, &src))
        return true;
    SymRec rec;
    if (!src.pfnRead(src.ctx, ploc->info.sad.rnSym, &rec))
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

bool FSameSrlSymbol(const SadInfo* pa, const SadInfo* pb)
{
    const Sad& a = pa->sad;
    const Sad& b = pb->sad;
    auto eq = [](int32_t x, int32_t y) { return x == y || x < 0 || y < 0; };
    if (pa->tt != pb->tt || a.cLevels != b.cLevels || strcmp(a.szName, b.szName) != 0)
        return false;
    int c = a.cLevels > (uint32_t)cLevelsMax ? cLevelsMax : (int)a.cLevels;
    if (c > 0 && a.rgInstance[c - 1] != b.rgInstance[c - 1])
        return false;
    return eq(a.projectId, b.projectId) && eq(a.rnSym, b.rnSym) && eq(a.rnFile, b.rnFile) && FSamePath(a.szPath, b.szPath);
}

bool FSrleRepeatsAncestor(const Srl* psrl, int i)
{
    if (i < 0 || i >= CSrle(psrl))
        return false;
    const Srle* pe = PsrleAt(psrl, i);
    int level = LevelOfSrle(pe);
    for (int j = i - 1; j >= 0 && level > 0; --j) {
        const Srle* pj = PsrleAt(psrl, j);
        if (LevelOfSrle(pj) >= level)
            continue;
        level = LevelOfSrle(pj);
        if (FSameSrlSymbol(&pj->info, &pe->info))
            return true;
    }
    return false;
}

Srle* PsrleAdd(Srl* psrl, int i, const SadInfo* pinfo, int level, bool fDropIfAncestor, bool fRefuseRepeat)
{
    int iAt = i < 0 || i > CSrle(psrl) ? CSrle(psrl) : i;
    bool fRepeat = false;
    for (int j = iAt - 1; j >= 0; --j) {
        const Srle* pj = PsrleAt(psrl, j);
        if (LevelOfSrle(pj) != level) {
            if (LevelOfSrle(pj) == level - 1 && FSameSrlSymbol(&pj->info, pinfo))
                return nullptr;   // its own parent
            break;
        }
        if (FSameSrlSymbol(&pj->info, pinfo)) {
            fRepeat = true;
            break;
        }
    }
    if (fRepeat && fRefuseRepeat)
        return nullptr;
    Srle e = SrleNew(psrl, pinfo, level);
    if (fRepeat)
        e.node |= fSrleExpanded;
    e.fRepeat = fRepeat ? 1 : 0;
    Srle* pe = (Srle*)psrl->entries.PInsert(iAt, 1, &e);
    if (!pe)
        return nullptr;
    psrl->fOrderDirty = 1;
    if (fDropIfAncestor && FSrleRepeatsAncestor(psrl, iAt)) {
        psrl->entries.Delete(iAt, 1);
        return nullptr;
    }
    return pe;
}

Srl* PsrlNewWithRoot(const SadInfo* pinfo, uint32_t grfLookup, Tgl* ptglScope)
{
    Srl* psrl = SrlNew();
    if (!psrl)
        return nullptr;
    if (!PsrleAdd(psrl, -1, pinfo, 0, false, false) || !FResolveSrle(psrl, 0, grfLookup, ptglScope)) {
        FreeSrl(psrl);
        return nullptr;
    }
    return psrl;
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
    if (CLookupNesting() > 0 && !FCheckInterruptIf((grf & grfLookupInterruptible) != 0)) {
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
            ErcClear();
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
    Tgl* ptgl = nullptr;
    if (const Tgle* pe = PtgleOfInfo(&ploc->info, pex->fInterruptible, &ptgl))
        return !FTglChild(pe->child) || FAddTglEntries(pe->child, psrl, &iAt, level, pex);
    if (FCheckInterruptIf(pex->fInterruptible))
        return false;
    if (PdocFromPath(ploc->info.sad.szPath))
        return true;   // an open document without the symbol: nothing to add
    return FAddRecordContents(ploc, psrl, &iAt, level, pex);
}
