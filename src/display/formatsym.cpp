// formatsym.cpp: declaration and reference styles of the tokens the formatter walks.
#include "display/formatsym.h"
#include "display/formatstate.h"
#include "doc/doc.h"
#include "extras/htmlsave.h"
#include "lang/langbase.h"
#include "project/projdb.h"
#include "project/project.h"
#include "shell/applyopts.h"
#include "symbols/lookup.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/tll.h"
#include "toolbox/dlgalert.h"
#include "toolbox/heap.h"
#include "toolbox/sound.h"
#include "toolbox/util.h"
#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Symbol type to {declaration style, reference style}.
const uint8_t rgstyleOfType[cTt][2] = {
    {34, 53},  {35, 54},  {36, 55},  {37, 56},  {38, 57},  {40, 58},  {41, 59},  {42, 60},  {52, 61},
    {44, 62},  {39, 63},  {32, 64},  {43, 65},  {45, 66},  {46, 67},  {47, 68},  {48, 69},  {31, 70},
    {49, 71},  {50, 72},  {51, 73},  {39, 63},  {80, 15},  {63, 15},  {51, 73},  {22, 24},  {22, 24},
    {22, 24},  {23, 25},  {28, 29},  {35, 54},  {0, 0},    {82, 21},  {39, 63},  {84, 0},   {85, 0},
    {88, 89},  {93, 91},  {94, 92},  {49, 71},  {13, 15},  {20, 26},  {13, 15},  {103, 15}, {104, 105},
    {108, 110}, {107, 109}, {121, 126}, {122, 127}, {123, 128}, {124, 129}, {125, 130}, {13, 15}, {40, 58},
    {112, 111}, {13, 15},  {114, 115}, {44, 62},  {34, 53},  {40, 58},  {13, 15},  {13, 15},  {44, 62},
};

constexpr int styRefLocal = 14, styDeclLocal = 30, styDeclProto = 45, styRefFunc = 53, styRefMethod = 64,
              styRefLabel = 69, styRefMember = 70;
constexpr int cWalkDepthMax = 32;   // nested lists followed at most (a damaged tree must not loop)

bool g_fMasks;
Ttm g_ttmDecl;       // declared on a line
Ttm g_ttmMember;     // members that are not calls
Ttm g_ttmLocal;      // locals a name may stand for
Ttm g_ttmLocalScope; // locals before "::"

int g_cDeclScans;
int g_cDbLookups;

bool FLookupReal(void* pref, uint32_t grf, Tll** pptll) { return FTagRefLookup(static_cast<TagRef*>(pref), grf, pptll); }
PfnFormatLookup g_pfnLookup = FLookupReal;

// Alerts, beeps and the wait cursor stay away while a lookup runs inside a paint.
struct QuietLookup {
    QuietLookup()
    {
        SuppressAlerts();
        SuspendBeeps();
        SuppressWaitCursor();
    }
    ~QuietLookup()
    {
        ResumeWaitCursor();
        ResumeBeeps();
        ResumeAlerts();
    }
    QuietLookup(const QuietLookup&) = delete;
    QuietLookup& operator=(const QuietLookup&) = delete;
};

bool FIdentCh(char ch)
{
    unsigned char b = static_cast<unsigned char>(ch);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b == '$' ||
           b >= 0x80;
}

// The last level of an entry's name.
void LastLevelOf(const Tgle* pe, const char** ppch, int* pcch)
{
    int ich = pe->cchName;
    while (ich > 0 && pe->rgchName[ich - 1] != chSymSep)
        --ich;
    *ppch = pe->rgchName + ich;
    *pcch = pe->cchName - ich;
}

int32_t LnEndOf(const Tgle* pe) { return pe->cln > 0 ? pe->lnFirst + pe->cln - 1 : std::max(pe->lnLast, pe->lnFirst); }

bool FEntryHoldsLine(const Tgle* pe, int32_t ln) { return ln >= pe->lnFirst && ln <= LnEndOf(pe); }

// Where the name stands in the line: at its recorded column, else its first whole-word
// occurrence; -1 when it is not there.
int IchNameInLine(const char* szLine, int cchLine, int ichRecorded, const char* pchName, int cchName)
{
    if (cchName <= 0)
        return -1;
    auto fAt = [&](int ich) {
        return ich >= 0 && ich <= cchLine - cchName && memcmp(szLine + ich, pchName, static_cast<size_t>(cchName)) == 0 &&
               (ich == 0 || !FIdentCh(szLine[ich - 1])) && (ich + cchName == cchLine || !FIdentCh(szLine[ich + cchName]));
    };
    if (fAt(ichRecorded))
        return ichRecorded;
    for (int ich = 0; ich + cchName <= cchLine; ++ich)
        if (fAt(ich))
            return ich;
    return -1;
}

struct DeclWalk {
    FormatState* pfs;
    int32_t ln;
    const char* szLine;
    int cchLine;
    int32_t lnAbove;
    int32_t lnBelow;
    bool fNested;
    Ttm ttmDecl;   // the declaration mask as the line's language narrows it
};

void WalkDecls(DeclWalk* pw, Tgl* ptgl, int depth)
{
    if (!FTglChild(ptgl) || depth > cWalkDepthMax)
        return;
    FormatSymState* pss = &pw->pfs->sym;
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        bool fHolds = FEntryHoldsLine(pe, pw->ln);
        if (pe->lnName < pw->ln) {
            pw->lnAbove = std::max(pw->lnAbove, pe->lnName);
        } else if (pe->lnName > pw->ln) {
            pw->lnBelow = std::min(pw->lnBelow, pe->lnName);
        } else if (FTtInTtm(pw->ttmDecl, pe->tt) && !(pe->flags & fTgleHidden)) {
            const char* pchName;
            int cchName;
            LastLevelOf(pe, &pchName, &cchName);
            int ich = IchNameInLine(pw->szLine, pw->cchLine, pe->ichName, pchName, cchName);
            if (ich >= 0)
                FormatAddDeclaration(ich, cchName, DeclStyleOfSymbol(ptgl, i));
            if (FTtInTtm(ttmFunctionLike, pe->tt) && !pss->fBandCandidate) {
                pss->fBandCandidate = true;
                int cch = std::min<int>(pe->cchName, cchFormatBandName);
                memcpy(pss->szBandName, pe->rgchName, static_cast<size_t>(cch));
                pss->szBandName[cch] = 0;
                pss->rgmetricBand[0] = pe->metrics[0];
                pss->rgmetricBand[1] = pe->metrics[1];
            }
        }
        if (!pw->fNested || !FTglChild(pe->child) || CTgle(pe->child) == 0)
            continue;
        // A nested list is walked where its owner holds the line; elsewhere the owner's extent
        // bounds the lines its locals may stand on.
        if (fHolds)
            WalkDecls(pw, pe->child, depth + 1);
        else if (LnEndOf(pe) < pw->ln)
            pw->lnAbove = std::max(pw->lnAbove, LnEndOf(pe));
        else if (pe->lnFirst > pw->ln)
            pw->lnBelow = std::min(pw->lnBelow, pe->lnFirst);
    }
}

// The lists from the function's own down to the innermost block holding the line; their count.
int CScopesAt(Tgl* ptglFunc, int32_t ln, Tgl** rgptgl)
{
    int c = 0;
    Tgl* ptgl = ptglFunc;
    while (FTglChild(ptgl) && c < cWalkDepthMax) {
        rgptgl[c++] = ptgl;
        Tgl* ptglNext = nullptr;
        for (int i = 0; i < CTgle(ptgl); ++i) {
            const Tgle* pe = PtgleAt(ptgl, i);
            if (FTglChild(pe->child) && FEntryHoldsLine(pe, ln) && (pe->tt == ttCodeBlock || pe->tt == ttLambda)) {
                ptglNext = pe->child;
                break;
            }
        }
        ptgl = ptglNext;
    }
    return c;
}

// Searches a list for a visible local of the mask named szName.
int IFindLocal(const Tgl* ptgl, const char* szName, int cchName, int32_t ln, int ich, const Ttm* pttm)
{
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if ((pe->flags & fTgleHidden) || !FTtInTtm(*pttm, pe->tt))
            continue;
        const char* pchName;
        int cch;
        LastLevelOf(pe, &pchName, &cch);
        if (cch != cchName || memcmp(pchName, szName, static_cast<size_t>(cch)) != 0)
            continue;
        // Labels count everywhere in their function (a goto may jump forward), other locals
        // from their declaration on.
        if (pe->tt == ttLabel || pe->tt == ttParameter || pe->lnName < ln || (pe->lnName == ln && pe->ichName < ich))
            return i;
    }
    return -1;
}

bool FMemberLang(int ilang) { for (int id : {1, 3, 7, 12, 13, 14, 20, 21, 23}) if (id == ilang) return true; return false; }
bool FScopeLang(int ilang) { for (int id : {1, 3, 14, 20, 21, 23}) if (id == ilang) return true; return false; }
bool FDotLang(int ilang) { return ilang == 10 || ilang == 13 || ilang == 22; }

// Member access by the operator before the name: "." (and "->", "::" in the C family).
bool FMemberAccessBefore(int ilang, const char* szLine, int ich)
{
    int i = ich;
    while (i > 0 && (szLine[i - 1] == ' ' || szLine[i - 1] == '\t'))
        --i;
    if (i <= 0)
        return false;
    if (szLine[i - 1] == '.')
        return FMemberLang(ilang) || FDotLang(ilang);
    if (i >= 2 && szLine[i - 2] == '-' && szLine[i - 1] == '>')
        return FMemberLang(ilang);
    if (i >= 2 && szLine[i - 2] == ':' && szLine[i - 1] == ':') {
        // "::" at the start of a qualifier is the global scope, not member access.
        int j = i - 2;
        while (j > 0 && (szLine[j - 1] == ' ' || szLine[j - 1] == '\t'))
            --j;
        return FScopeLang(ilang) && j > 0 && (FIdentCh(szLine[j - 1]) || szLine[j - 1] == '>');
    }
    return false;
}

bool FSameProject(const FormatState* pfs, const TagLoc* ploc)
{
    int32_t iproj = pfs->pdoc ? pfs->pdoc->iproj : -1;
    if (ploc->doc)
        return ploc->doc == pfs->pdoc || ploc->doc->iproj == iproj;
    return iproj >= 0 && ploc->info.sad.projectId == ProjIdOf(iproj);
}

void FillLink(const FormatState* pfs, const TagLoc* ploc, FormatLinkTarget* plink)
{
    if (!plink || !pfs->fHtml || !pfs->fLinks || !FSameProject(pfs, ploc))
        return;
    int tt = ploc->info.tt;
    if (!(tt < 256 && (pfs->rgbTypeMask[tt >> 3] >> (tt & 7)) & 1))
        return;
    if (!HtmlLinkTarget(TagLocPath(ploc), pfs->szHtmlFile, plink->szFile, sizeof(plink->szFile)))
        return;
    plink->ln = ploc->info.lnName >= 0 ? ploc->info.lnName : ploc->info.lnFirst;
}

// The lookup into the pass's reused list; the hit, or null.
const TagLoc* PlocLookup(TagRef* pref, uint32_t grf, Tll** pptll)
{
    if (!*pptll && !(*pptll = TllCreate()))
        return nullptr;
    g_cDbLookups++;
    bool fFound;
    {
        QuietLookup quiet;
        fFound = g_pfnLookup(pref, grf | grfLookupFillResults | grfLookupQuiet, pptll);
    }
    if (!fFound || !*pptll || CTll(*pptll) == 0)
        return nullptr;
    int i = (*pptll)->iCur >= 0 && (*pptll)->iCur < CTll(*pptll) ? (*pptll)->iCur : 0;
    return PlocAt(*pptll, i);
}

}  // namespace

// The database answers of a pass: a name asked again in the same function (calls, types and
// globals repeat from line to line) costs no second lookup. Direct-mapped; an answer is only
// kept where no link target is wanted.
constexpr int cRefCacheSlots = 512;
constexpr int cchRefCacheName = 47;
struct FormatRefCacheEntry {
    const void* pfunc;      // the enclosing function's entry, null outside functions
    int16_t     style;      // -1: no hit
    uint8_t     grf;        // 1 call, 2 scope name
    uint8_t     cch;        // 0: empty slot
    char        rgchName[cchRefCacheName + 1];
};
struct FormatRefCache {
    FormatRefCacheEntry rgentry[cRefCacheSlots];
};

namespace {

FormatRefCacheEntry* PentryRefCache(FormatSymState* pss, const char* szName, int cch, uint8_t grf, const void* pfunc,
                                    bool fMake)
{
    if (cch <= 0 || cch > cchRefCacheName)
        return nullptr;
    if (!pss->prefcache) {
        if (!fMake)
            return nullptr;
        pss->prefcache = static_cast<FormatRefCache*>(PvAllocCb(sizeof(FormatRefCache), true));
        if (!pss->prefcache)
            return nullptr;
    }
    uint32_t h = 2166136261u ^ grf;
    for (int i = 0; i < cch; ++i)
        h = (h ^ static_cast<unsigned char>(szName[i])) * 16777619u;
    h ^= static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pfunc) >> 4);
    return &pss->prefcache->rgentry[h % cRefCacheSlots];
}

}  // namespace

int RefStyleOfType(int tt) { return tt >= 0 && tt < cTt ? rgstyleOfType[tt][1] : 0; }

void FormatInitTypeMasks()
{
    TtmClear(&g_ttmDecl);
    for (int tt = 0; tt < cTt; ++tt)
        TtmAdd(&g_ttmDecl, tt);
    for (int tt : {ttDirective, ttClassPlaceholder, ttClassTemplatePlaceholder, ttCodeBlock, ttElement, ttLambda})
        TtmRemove(&g_ttmDecl, tt);
    g_ttmMember = g_ttmDecl;
    TtmRemove(&g_ttmMember, ttFunction);
    TtmRemove(&g_ttmMember, ttMacro);
    TtmClear(&g_ttmLocal);
    for (int tt : {0 + ttStructure, 0 + ttUnion, 0 + ttTypedef, 0 + ttVariable, 0 + ttConstant, 0 + ttEnum, 0 + ttClass,
                   0 + ttEnumConstant, 0 + ttLabel, 0 + ttParameter, 41, 56, 0 + ttCapturedVariable})
        TtmAdd(&g_ttmLocal, tt);
    TtmClear(&g_ttmLocalScope);
    for (int tt : {ttStructure, ttUnion, ttTypedef, ttEnum, ttClass, ttPackage, ttNamespace})
        TtmAdd(&g_ttmLocalScope, tt);
    g_fMasks = true;
}

int DeclStyleOfSymbol(const Tgl* ptgl, int i)
{
    const Tgle* pe = PtgleAt(ptgl, i);
    int tt = pe->tt;
    if (tt >= cTt)
        return 0;
    if (tt == ttCodeBlock || tt == ttParameter || tt == 41)
        return rgstyleOfType[tt][0];
    const Tgle* pParent = TglParentEntry(ptgl);
    if (pParent && FTtInTtm(ttmFunctionLike, pParent->tt) && tt != ttLabel && tt != ttDataMember &&
        !FTtInTtm(ttmFunctionLike, tt))
        return styDeclLocal;
    if ((tt == ttPrototype || tt == ttMemberPrototype) && pParent && FTtInTtm(ttmMemberOwner, pParent->tt))
        return styDeclProto;
    return rgstyleOfType[tt][0];
}

void FormatSymBeginPass(FormatSymState* pss, bool fSearchPath)
{
    if (!g_fMasks)
        FormatInitTypeMasks();
    memset(pss, 0, sizeof(*pss));
    pss->fDeclRange = false;
    pss->ptglFunc = nullptr;
    pss->iFunc = -1;
    pss->lnNoFuncAt = -1;
    pss->grfLookup = fSearchPath ? grfFormatLookupPath : grfFormatLookup;
}

void FormatSymEndPass(FormatSymState* pss)
{
    FreeTll(pss->ptllRef);
    FreeTll(pss->ptllMember);
    FreePv(pss->prefcache);
    pss->ptllRef = pss->ptllMember = nullptr;
    pss->prefcache = nullptr;
}

void FormatSymKeepLists(FormatSymState* pss, const FormatSymState* pssNow)
{
    auto keep = [](Tll** pptll, Tll* ptllNow) {
        if (*pptll == ptllNow)
            return;
        if (*pptll)
            FreeTll(ptllNow);
        else
            *pptll = ptllNow;
    };
    keep(&pss->ptllRef, pssNow->ptllRef);
    keep(&pss->ptllMember, pssNow->ptllMember);
    if (pss->prefcache != pssNow->prefcache) {
        if (pss->prefcache)
            FreePv(pssNow->prefcache);
        else
            pss->prefcache = pssNow->prefcache;
    }
}

// Drops what the pass learnt from another state of the document or its symbol list.
static void CheckSymCachesCurrent(FormatSymState* pss, const Doc* pdoc)
{
    const Tgl* ptgl = pdoc ? pdoc->tgl : nullptr;
    int32_t cchgTgl = FTglChild(ptgl) ? ptgl->cchg : -1;
    int32_t cchgDoc = pdoc ? DocChangeCount(pdoc) : -1;
    if (pss->pdocSym == pdoc && pss->ptglSym == ptgl && pss->cchgTglSym == cchgTgl && pss->cchgDocSym == cchgDoc)
        return;
    pss->pdocSym = pdoc;
    pss->ptglSym = ptgl;
    pss->cchgTglSym = cchgTgl;
    pss->cchgDocSym = cchgDoc;
    pss->fDeclRange = false;
    pss->ptglFunc = nullptr;
    pss->iFunc = -1;
    pss->lnNoFuncAt = -1;
    if (pss->prefcache)
        memset(pss->prefcache, 0, sizeof(*pss->prefcache));
}

void FormatPrepareLineSymbols(const char* szDisplay)
{
    FormatState* pfs = PfsCur();
    FormatSymState* pss = &pfs->sym;
    pss->fQual = false;
    pss->szQual[0] = 0;
    pss->fBandCandidate = false;
    pss->dirGoto = 0;
    int32_t ln = pfs->lnLineSym;
    Doc* pdoc = pfs->pdoc;
    CheckSymCachesCurrent(pss, pdoc);
    if (!pdoc || !FTglChild(pdoc->tgl) || !DisplayOpts().Declarations || pfs->fOverride || !szDisplay)
        return;
    if (pss->fDeclRange && ln > pss->lnDeclAbove && ln < pss->lnDeclBelow)
        return;
    g_cDeclScans++;
    DeclWalk w = {pfs, ln, szDisplay, static_cast<int>(strlen(szDisplay)), -1, INT_MAX,
                  DisplayOpts().FunctionLocalDeclarations != 0, g_ttmDecl};
    if (pfs->plangLine)
        pfs->plangLine->AdjustTypeSet(&w.ttmDecl);
    int cBefore = pfs->cDecls;
    WalkDecls(&w, pdoc->tgl, 0);
    // A line with declarations bounds the range from above: the lines after it up to the next
    // declaring line hold none.
    pss->fDeclRange = true;
    pss->lnDeclAbove = pfs->cDecls > cBefore ? ln : w.lnAbove;
    pss->lnDeclBelow = w.lnBelow;
}

bool FormatFindEnclosingFunction()
{
    FormatState* pfs = PfsCur();
    FormatSymState* pss = &pfs->sym;
    int32_t ln = pfs->lnLineSym;
    if (pss->iFunc >= 0 && ln >= pss->lnFuncFirst && ln <= pss->lnFuncEnd)
        return true;
    if (pss->lnNoFuncAt == ln)
        return false;
    pss->iFunc = -1;
    pss->ptglFunc = nullptr;
    Doc* pdoc = pfs->pdoc;
    Tgl* ptgl = pdoc ? pdoc->tgl : nullptr;
    // Down through the lists to the innermost function-like symbol holding the line (classes and
    // namespaces hold functions too; a lambda is a scope inside its function).
    for (int depth = 0; FTglChild(ptgl) && depth < cWalkDepthMax; ++depth) {
        Tgl* ptglNext = nullptr;
        for (int i = 0; i < CTgle(ptgl); ++i) {
            const Tgle* pe = PtgleAt(ptgl, i);
            if (!FEntryHoldsLine(pe, ln))
                continue;
            if (FTtInTtm(ttmFunctionLike, pe->tt) && pe->tt != ttLambda) {
                pss->ptglFunc = ptgl;
                pss->iFunc = i;
                pss->lnFuncFirst = pe->lnFirst;
                pss->lnFuncEnd = LnEndOf(pe);
            }
            if (FTglChild(pe->child) && pe->tt != ttLambda) {
                ptglNext = pe->child;
                break;
            }
        }
        ptgl = ptglNext;
    }
    if (pss->iFunc < 0)
        pss->lnNoFuncAt = ln;
    return pss->iFunc >= 0;
}

bool FormatLookupLocal(int ich, const char* szName, int* pstyle, Tgl** pptgl, int* pi, const Ttm* pttm)
{
    FormatState* pfs = PfsCur();
    if (!pfs->pdoc || !FTglChild(pfs->pdoc->tgl) || !FormatFindEnclosingFunction())
        return false;
    FormatSymState* pss = &pfs->sym;
    const Tgle* peFunc = PtgleAt(pss->ptglFunc, pss->iFunc);
    Tgl* rgptgl[cWalkDepthMax];
    int c = CScopesAt(peFunc->child, pfs->lnLineSym, rgptgl);
    int cchName = static_cast<int>(strnlen(szName, cchFormatQualMax));
    for (int k = c - 1; k >= 0; --k) {
        Tgl* ptgl = rgptgl[k];
        int i = IFindLocal(ptgl, szName, cchName, pfs->lnLineSym, ich, pttm);
        if (i >= 0) {
            int tt = PtgleAt(ptgl, i)->tt;
            *pstyle = tt == ttVariable || tt == ttCapturedVariable ? styRefLocal
                      : tt == ttLabel                              ? styRefLabel
                                                                   : RefStyleOfType(tt);
            *pptgl = ptgl;
            *pi = i;
            return true;
        }
        // A C++ lambda sees the function's locals only through a default capture.
        const Tgle* pOwner = TglParentEntry(ptgl);
        if (pOwner && pOwner->tt == ttLambda && pfs->ilangLine == 3 && !FTglHasCaptureDefault(ptgl))
            return false;
    }
    return false;
}

bool FormatLookupReference(const char* szLine, int ich, int cch, int* pstyle, bool fCall, const Ttm* pttm,
                           FormatLinkTarget* plink)
{
    FormatState* pfs = PfsCur();
    if (!pfs->pdoc || cch <= 0 || cch > cchFormatQualMax)
        return false;
    char szName[cchFormatQualMax + 1];
    memcpy(szName, szLine + ich, static_cast<size_t>(cch));
    szName[cch] = 0;
    const Ttm* pttmUse = fCall ? &ttmFunctionLike : pttm;
    TagRef ref;
    InitTagRef(&ref, szName, pfs->lnLineSym, ich, pfs->pdoc, 0, -1, pttmUse, pttmUse);
    ref.kind = fCall ? refkCall : refkName;
    if (ref.lang > 25)
        DotsToSymSep(ref.szName);
    const TagLoc* ploc = PlocLookup(&ref, pfs->sym.grfLookup, &pfs->sym.ptllRef);
    if (!ploc)
        return false;
    // A definition in a file open under another project counts only through the symbol path.
    if (!DisplayOpts().SearchProjectSymbolPath && ploc->doc && ploc->doc->iproj >= 0 &&
        ploc->doc->iproj != iprojCurrent)
        return false;
    FillLink(pfs, ploc, plink);
    *pstyle = RefStyleOfType(ploc->info.tt);
    return true;
}

bool FormatLookupMember(const char* szLine, int ich, int cch, const Ttm* pttm, int* pstyle, FormatLinkTarget* plink)
{
    FormatState* pfs = PfsCur();
    FormatSymState* pss = &pfs->sym;
    if (!pfs->pdoc || cch <= 0 || cch > cchFormatQualMax)
        return false;
    char szName[cchFormatQualMax + 1];
    memcpy(szName, szLine + ich, static_cast<size_t>(cch));
    szName[cch] = 0;
    TagRef ref;
    InitTagRefAllTypes(&ref, szName, pfs->lnLineSym, ich, pfs->pdoc, 0, -1);
    Ttm ttm = *pttm;
    TtmRemove(&ttm, ttSearchResult);
    ref.ttmAccept = ref.ttmPrefer = ttm;
    if (!TagRefExtractQualifier(&ref, szLine) || !ref.szQualifier[0])
        return false;
    // A simple qualifier ("p->", "obj.") resolved before on this line is not resolved again.
    char szSimple[cchFormatQualMax + 1];
    snprintf(szSimple, sizeof(szSimple), "%s", ref.szQualifier);
    int n = static_cast<int>(strlen(szSimple));
    if (n >= 2 && szSimple[n - 2] == '-' && szSimple[n - 1] == '>')
        n -= 2;
    else if (n >= 1 && szSimple[n - 1] == '.')
        n -= 1;
    szSimple[n] = 0;
    bool fSimple = n > 0;
    for (int i = 0; i < n && fSimple; ++i)
        fSimple = FIdentCh(szSimple[i]);
    if (fSimple && pss->fQual && strcmp(szSimple, pss->szQual) == 0) {
        CopySadInfo(&ref.container, &pss->infoQual);
    } else {
        bool fResolved;
        {
            QuietLookup quiet;
            fResolved = FTagRefResolveQualifier(&ref, grfFormatLookupMember);
        }
        if (!fResolved || ref.container.sad.cLevels == 0)
            return false;
        if (fSimple) {
            pss->fQual = true;
            snprintf(pss->szQual, sizeof(pss->szQual), "%s", szSimple);
            CopySadInfo(&pss->infoQual, &ref.container);
        }
    }
    const TagLoc* ploc = PlocLookup(&ref, grfFormatLookupMember, &pss->ptllMember);
    if (!ploc)
        return false;
    FillLink(pfs, ploc, plink);
    *pstyle = RefStyleOfType(ploc->info.tt);
    return true;
}

void FormatCollectDeclsOfLine(Doc*, int32_t) { FormatPrepareLineSymbols(PfsCur()->szLineSym); }

int FormatRefStyleOfToken(Doc* pdoc, int32_t, int ich, const char* pch, int cch, FormatLinkTarget* plink)
{
    FormatState* pfs = PfsCur();
    FormatSymState* pss = &pfs->sym;
    pss->dirGoto = 0;
    if (!pdoc || !FTglChild(pdoc->tgl) || cch <= 0 || cch > cchFormatQualMax || !g_fMasks || pfs->fNoRefStyles)
        return -1;
    const DisplayOptions& opts = DisplayOpts();
    const char* szLine = pch - ich;
    int ilang = pfs->ilangLine;
    bool fMember = FMemberAccessBefore(ilang, szLine, ich);
    const char* pchAfter = pch + cch;
    while (*pchAfter == ' ' || *pchAfter == '\t')
        ++pchAfter;
    bool fCall = *pchAfter == '(';
    bool fScope = pchAfter[0] == ':' && pchAfter[1] == ':' && FScopeLang(ilang);

    if (fMember) {
        if (!opts.RefsToTypeMembers && !(pfs->fHtml && pfs->fLinks))
            return -1;
        if (!pfs->fQualifyMembers)
            return fCall ? styRefMethod : styRefMember;
        int style;
        if (FormatLookupMember(szLine, ich, cch, fCall ? &ttmFunctionLike : &g_ttmMember, &style, plink))
            return style;
        return -1;
    }

    if (pfs->fRefLookups) {
        char szName[cchFormatQualMax + 1];
        memcpy(szName, pch, static_cast<size_t>(cch));
        szName[cch] = 0;
        int style;
        Tgl* ptgl;
        int i;
        if (FormatLookupLocal(ich, szName, &style, &ptgl, &i, fScope ? &g_ttmLocalScope : &g_ttmLocal)) {
            const Tgle* pe = PtgleAt(ptgl, i);
            if (pe->tt == ttLabel) {
                if (opts.AnnotGoto && !pfs->fMonoView && !pfs->fSmallFont)
                    pss->dirGoto = pe->lnName > pfs->lnLineSym ? 1 : -1;
                return style;
            }
            return opts.RefsToFunctionLocals ? style : -1;
        }
    }
    if (!opts.RefsToNonFunctionLocals && !(pfs->fHtml && pfs->fLinks))
        return -1;
    if (fCall && !pfs->fQualifyFunctions)
        return styRefFunc;
    if (!pfs->fRefLookups)
        return -1;
    // The enclosing function decides what a name may mean (its class's members); the cache
    // keys by it.
    const void* pfunc = FormatFindEnclosingFunction() ? static_cast<const void*>(PtgleAt(pss->ptglFunc, pss->iFunc)) : nullptr;
    uint8_t grf = static_cast<uint8_t>((fCall ? 1 : 0) | (fScope ? 2 : 0));
    FormatRefCacheEntry* pentry = plink ? nullptr : PentryRefCache(pss, pch, cch, grf, pfunc, true);
    if (pentry && pentry->cch == cch && pentry->grf == grf && pentry->pfunc == pfunc &&
        memcmp(pentry->rgchName, pch, static_cast<size_t>(cch)) == 0)
        return pentry->style;
    int style;
    if (!FormatLookupReference(szLine, ich, cch, &style, fCall, fScope ? &ttmScope : &g_ttmDecl, plink))
        style = -1;
    if (pentry) {
        pentry->pfunc = pfunc;
        pentry->style = static_cast<int16_t>(style);
        pentry->grf = grf;
        pentry->cch = static_cast<uint8_t>(cch);
        memcpy(pentry->rgchName, pch, static_cast<size_t>(cch));
    }
    return style;
}

int CFormatDeclScans() { return g_cDeclScans; }
int CFormatDbLookups() { return g_cDbLookups; }
void SetFormatLookupForTest(PfnFormatLookup pfn) { g_pfnLookup = pfn ? pfn : FLookupReal; }
