// tagctx.cpp: context lookup: qualifiers, this and super, imports and the language fall-backs,
// the nesting guard, the one-location choice and its chooser, bare names and directive names.
#include "symbols/tagctx.h"
#include "symbols/lookup.h"
#include "symbols/scopewalk.h"
#include "symbols/srl.h"
#include "symbols/syminfo.h"
#include "symbols/tagdesc.h"
#include "symbols/taglocal.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/tll.h"
#include "symbols/cmdtag.h"
#include "display/swchild.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/docload.h"
#include "lang/langbase.h"
#include "lang/langc.h"
#include "lang/parse.h"
#include "lang/tlu.h"
#include "project/projdb.h"
#include "project/project.h"
#include "search/tw.h"
#include "shell/config.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/listbox.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstdio>
#include <cstring>

namespace {

constexpr int ilangC = 1, ilangCpp = 3, ilangJava = 7, ilangCs = 14, ilangPhp = 20, ilangObjC = 21, ilangPython = 22;
constexpr int cMemberTypesMax = 20;   // the cache is emptied when it would hold more

int cNesting;        // lookups in progress, one inside the other
bool fImportSearch;  // an import search is running: imports are not followed from inside it

bool FCOrCpp(int lang) { return lang == ilangC || lang == ilangCpp; }
bool FCFamilyDirectives(int lang) { return FCOrCpp(lang) || lang == ilangCs || lang == ilangObjC; }

// The nesting counter follows every way out of a lookup, interruptions included.
struct NestGuard {
    // False when cLookupNestMax lookups are already in progress. A refused guard did not raise the
    // count, so the destructor must not lower it; both of its actions hang on this flag.
    bool fOk;
    NestGuard() : fOk(cNesting < cLookupNestMax) { if (fOk) ++cNesting; }
    ~NestGuard()
    {
        // Only the guard that brings the count back to zero forgets the resolved targets, so a
        // lookup that ends inside another one leaves them in place for the outer one.
        if (fOk && --cNesting == 0)
            ForgetResolvedTargets();
    }
    NestGuard(const NestGuard&) = delete;
    NestGuard& operator=(const NestGuard&) = delete;
};

// Takes a copy of a variable when constructed and writes it back at the end of the scope, so a
// function may change a field of the caller's reference and still return from any point without
// undoing it by hand.
template <typename T>
struct Restore {
    T* p;
    T v;
    explicit Restore(T* pv) : p(pv), v(*pv) {}
    ~Restore() { *p = v; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;
};

// Enters a state for a scope when asked to, and leaves it on every way out.
struct StateScope {
    // Null when the state was not entered; the destructor then leaves nothing, which keeps enter
    // and leave calls paired.
    void (*pfnLeave)();
    StateScope(bool f, void (*pfnEnter)(), void (*pfnLeaveIn)()) : pfnLeave(f ? pfnLeaveIn : nullptr)
    {
        if (f)
            pfnEnter();
    }
    ~StateScope() { if (pfnLeave) pfnLeave(); }
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;
};
void LeaveQuiet() { ResumeAlerts(); }

bool FInterruptible(uint32_t grf) { return (grf & grfLookupInterruptible) != 0; }
// Polls only under the interruptible flag, so a lookup without it never counts as interrupted.
// Callers test this after a false result to tell a lookup that was broken off from one that found
// nothing.
bool FInterrupted(uint32_t grf) { return FInterruptible(grf) && FCheckInterrupt(); }

void EmptyTll(Tll* ptll) { TllDeleteAt(ptll, 0, CTll(ptll)); }

// A tilde passes in every language, so that destructor names can be looked up. A negative language
// has no rules of its own and falls back on the general symbol test.
bool FIdentStartOrTilde(int lang, char ch) { return ch == '~' || (lang >= 0 ? FLangIdentStart(lang, ch) : FIsSymStartCh(ch)); }

// "a::b" and "a->b" read as "a.b".
void ScopeSeparatorsToDots(const char* sz, char* szOut, int cbOut)
{
    int n = 0;
    // Stops one byte short of cbOut to leave room for the zero. A lone ':' or '-' is copied as it
    // is: "a::b->c" becomes "a.b.c", while "a:b" stays "a:b".
    for (const char* p = sz; *p && n < cbOut - 1;) {
        if ((p[0] == ':' && p[1] == ':') || (p[0] == '-' && p[1] == '>')) {
            szOut[n++] = '.';
            p += 2;
        } else {
            szOut[n++] = *p++;
        }
    }
    szOut[n] = 0;
}

// The qualifier and the name as one dotted name, without a trailing dot, cut at cchMax bytes.
void JoinQualifierAndName(const TagRef* pref, char* szOut, int cchMax)
{
    char sz[600];
    snprintf(sz, sizeof sz, "%s%s", pref->szQualifier, pref->szName);
    char szDots[600];
    ScopeSeparatorsToDots(sz, szDots, sizeof szDots);
    int n = (int)strlen(szDots);
    // An empty name leaves the qualifier's separator at the end: qualifier "a::" with no name
    // gives "a." and, after this loop, "a".
    while (n > 0 && szDots[n - 1] == '.')
        szDots[--n] = 0;
    CopyUtf8Cut(szOut, szDots, n, cchMax);
}

bool FWordOfLanguage(int lang, bool fSuper, const char* szName)
{
    // PHP has two words for the object or class itself, so they are compared here; the other
    // languages have at most one, asked of the language. The comparison respects case everywhere.
    if (lang == ilangPhp && !fSuper)
        return strcmp(szName, "$this") == 0 || strcmp(szName, "self") == 0;
    char sz[256];
    if (!(fSuper ? FLangBaseKeyword(lang, sz) : FLangSelfKeyword(lang, sz)))
        return false;
    return strcmp(sz, szName) == 0;
}

// ---- The member-type cache ----

struct MemberType {
    char    szName[256];
    SadInfo type;
};
Plex* pplMemberTypes;   // sorted by name, null until first use

bool FFindMemberType(const char* szName, int* pi)
{
    // A lower-bound search: *pi ends at the first entry not less than the name, found or not, so
    // MemberTypeCacheAdd can insert there and keep the order. With a, c, e stored, "d" looks at c
    // (lo = 2), then at e (hi = 2) and returns false with *pi = 2, between c and e.
    int lo = 0, hi = pplMemberTypes ? pplMemberTypes->count : 0;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = strcmp(((const MemberType*)pplMemberTypes->At(mid))->szName, szName);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *pi = lo;
    return pplMemberTypes && lo < pplMemberTypes->count &&
           strcmp(((const MemberType*)pplMemberTypes->At(lo))->szName, szName) == 0;
}

}  // namespace

// Copies the cached type out, so the caller holds nothing inside the cache. On a miss *pinfo stays
// as it was.
bool FMemberTypeCached(const char* szName, SadInfo* pinfo)
{
    int i;
    if (!FFindMemberType(szName, &i))
        return false;
    CopySadInfo(pinfo, &((const MemberType*)pplMemberTypes->At(i))->type);
    return true;
}

// Adding never fails for the caller: without memory the type is just not remembered, and the error
// is cleared so that it does not show up as a failure of the lookup in progress.
void MemberTypeCacheAdd(const char* szName, const SadInfo* pinfo)
{
    if (!pplMemberTypes) {
        Plex* ppl = (Plex*)PvAlloc(sizeof(Plex));
        if (!ppl) {
            ErcClear();   // not cached; the lookup goes on
            return;
        }
        // PvAlloc returns raw memory, so the Plex is constructed in place. MemberTypeCacheFree has
        // to match this with an explicit destructor call followed by FreePv.
        new (ppl) Plex(sizeof(MemberType), cMemberTypesMax + 1, false);
        pplMemberTypes = ppl;
    }
    int i;
    // A name already present keeps the type stored first.
    if (FFindMemberType(szName, &i))
        return;
    // No single entry is aged out: at 20 entries the whole cache is dropped. The index found above
    // belonged to the old contents, so it goes back to 0, the one valid place in an empty list.
    if (pplMemberTypes->count >= cMemberTypesMax) {
        pplMemberTypes->Empty();
        i = 0;
    }
    MemberType mt;
    memset(&mt, 0, sizeof mt);
    CopyUtf8Cut(mt.szName, szName, (int)strlen(szName), cchSadNameMax);
    CopySadInfo(&mt.type, pinfo);
    if (!pplMemberTypes->PInsert(i, 1, &mt))
        ErcClear();
}

namespace {

// ---- Constants standing for something else ----

// ---- Steps of the lookup ----

// The entry that owns the reference's innermost list and is class-like, or null.
bool FRefInsideClass(const TagRef* pref)
{
    // Without a document, or with one whose symbol list has no entries, there is nothing that
    // could enclose the reference, and the answer is no.
    if (!pref->doc || !FTglChild(pref->doc->tgl))
        return false;
    Tgl* ptgl = TglInnermostListAtPos(pref->doc, pref->lnName, pref->ichName, false);
    if (!ptgl)
        return false;
    Tgl* ptglOut = nullptr;
    int iOut = -1;
    // The out parameters are there for the call alone; only whether an ancestor of a class-like
    // type exists matters here.
    return TglAncestorOfTypes(ptgl, &ptglOut, &iOut, &ttmClassLike) != nullptr;
}

// The directive names that begin with the name, as name-only Constants.
bool FAddDirectiveNames(TagRef* pref, Tll* ptll)
{
    static const char* const rgsz[] = {"include", "define", "ifdef", "if", "else", "endif", "end", "pragma"};
    // An empty name is refused because a comparison over zero characters would match every
    // directive in the table.
    if (!FCFamilyDirectives(pref->lang) || !pref->szName[0])
        return false;
    char szName[256];
    ScopeSeparatorsToDots(pref->szName, szName, sizeof szName);
    int cch = (int)strlen(szName);
    // The typed name is compared as a prefix and the hits keep the table's order: "i" gives
    // include, ifdef and if, while "end" gives endif and then end.
    for (const char* sz : rgsz)
        if (strncmp(sz, szName, cch) == 0 && !FAddNamedToTll(ptll, sz, ttConstant))
            return false;
    ptll->iCur = 0;
    return CTll(ptll) > 0;
}

// Looks up the name of *pref as szName, results into ptll; the reference's name is restored.
bool FLookupAsName(TagRef* pref, const char* szName, uint32_t grf, Tll* ptll)
{
    // The name is overwritten in the caller's own reference, so it is saved here and copied back
    // after the lookup, whether that found something or not.
    char szSaved[256];
    strcpy(szSaved, pref->szName);
    Restore<int32_t> kind(&pref->kind);
    CopyUtf8Cut(pref->szName, szName, (int)strlen(szName), cchSadNameMax);
    EmptyTll(ptll);
    // Not as a call: the steps are counted here, not by a lookup inside the lookup.
    pref->kind = refkName;
    // With the kind set to a plain name, FTagRefLookupCore would no longer add constants to the
    // accepted types by itself. The flag asks for them, so that a constant whose value names
    // another constant can still be followed.
    bool f = FTagRefLookupCore(pref, grf | grfLookupCallConstant, ptll) && CTll(ptll) > 0;
    strcpy(pref->szName, szSaved);
    return f;
}

// Python: the qualifier and the name as one name whose dots are byte 2, looked up quietly.
bool FLookupPythonWhole(TagRef* pref, uint32_t grf, Tll* ptll)
{
    char sz[256];
    JoinQualifierAndName(pref, sz, cchSadNameMax);
    DotsToSymSep(sz);
    // Works on a copy, since the caller still needs its own name and qualifier for the fall-backs
    // that may follow.
    TagRef ref = *pref;
    TagRefSetQualifier(&ref, "");
    CopyUtf8Cut(ref.szName, sz, (int)strlen(sz), cchSadNameMax);
    EmptyTll(ptll);
    return FTagRefLookupCore(&ref, grf | grfLookupQuiet, ptll) && CTll(ptll) > 0;
}

// The imported names: each entry of the file's base-and-import list is tried in front of the name.
bool FSearchImports(TagRef* pref, uint32_t grf, Tll* ptll, bool fAll, bool* pfFound)
{
    *pfFound = false;
    Doc* pdoc = pref->doc;
    // Returning true with *pfFound false means that imports have nothing to offer and the lookup
    // should go on. False is kept for a search that failed or was interrupted. A known container
    // rules imports out, because the name is then to be found in that container.
    if (fImportSearch || pref->container.sad.cLevels > 0 || !pdoc || !FTglChild(pdoc->tgl))
        return true;
    Srl* psrl = TglBaseImports(pdoc->tgl, FInterruptible(grf));
    // A null list can mean no imports or an interruption while the list was being built; only the
    // second ends the lookup.
    if (!psrl)
        return !FInterrupted(grf);
    Restore<bool> guard(&fImportSearch);
    fImportSearch = true;
    Sad sadSaved = pref->qualName;
    int ttSaved = pref->ttContainer;
    // The list belongs to the symbol list: a copy survives a search that rebuilds it.
    Srl* pcopy = PsrlCopy(psrl);
    if (!pcopy) {
        ErcClear();
        return true;
    }
    bool fOk = true;
    for (int i = 0; i < CSrle(pcopy) && fOk; ++i) {
        const Srle* pe = PsrleAt(pcopy, i);
        if (pe->info.tt != ttImportedPackage)
            continue;
        Sad& q = pref->qualName;
        ClearSad(&q);
        char szImport[256];
        strcpy(szImport, pe->info.sad.szName);
        SymSepToDots(szImport);
        // For Java and the name List, "java.util.List" matches on its last part and is searched as
        // it stands. "java.util.*" loses its star and becomes java.util with List appended.
        // "java.util.Map" gets List appended too, which covers a type nested in the imported one.
        if (pref->lang == ilangJava) {
            const char* pchLast = PchLastNameSep(szImport);
            const char* szLast = *pchLast ? pchLast + 1 : szImport;
            if (strcmp(szLast, pref->szName) == 0) {
                SadSetQualName(&q, szImport, 0);
            } else {
                if (strcmp(szLast, "*") == 0 && *pchLast)
                    szImport[pchLast - szImport] = 0;
                SadSetQualName(&q, szImport, 0);
                SadAppendNamed(&q, pref->szName, 0);
            }
        } else {
            SadSetQualName(&q, szImport, 0);
            SadAppendNamed(&q, pref->szName, 0);
        }
        // The search below needs a containing level in front of the name, and the index cLevels -
        // 2 on the next line would be negative without one.
        if (q.cLevels < 2)
            continue;
        // The level just above the name takes instance 255, which stands for any instance, so the
        // container matches whichever of its same-named entries is meant.
        q.rgInstance[q.cLevels - 2] = 255;
        pref->ttContainer = ttClass;
        fOk = FTagRefSearchSources(pref, grf, ptll);
        if (fOk && CTll(ptll) > 0) {
            *pfFound = true;
            // One import with a result is enough for an ordinary lookup. When all candidates are
            // wanted the loop goes on, and the results of the later imports join those already in
            // the list.
            if (!fAll)
                break;
        }
    }
    FreeSrl(pcopy);
    // A failed search leaves the loop through its condition rather than by returning, so the copy
    // is freed and the reference restored on that way too.
    pref->qualName = sadSaved;
    pref->ttContainer = ttSaved;
    return fOk;
}

// A qualified name searched in the sources as a class member with any container instance.
bool FSearchQualified(TagRef* pref, uint32_t grf, Tll* ptll, const char* szQual)
{
    // The search reads its target from the reference, so the qualified name is put there for one
    // call and the former name and container type come back whatever the result.
    Sad sadSaved = pref->qualName;
    int ttSaved = pref->ttContainer;
    ClearSad(&pref->qualName);
    SadSetQualName(&pref->qualName, szQual, 0);
    if (pref->qualName.cLevels >= 2)
        pref->qualName.rgInstance[pref->qualName.cLevels - 2] = 255;
    pref->ttContainer = ttClass;
    bool f = FTagRefSearchSources(pref, grf, ptll);
    pref->qualName = sadSaved;
    pref->ttContainer = ttSaved;
    return f;
}

// Gives the reference a document when it has only a path. *pfOpened is set only when the file was
// opened here, and the caller must then close it and clear pref->doc. A document that was already
// open is simply attached. With no path the result is true and pref->doc stays null.
bool FOpenForLookup(TagRef* pref, bool* pfOpened)
{
    *pfOpened = false;
    if (pref->doc || !pref->szPath[0])
        return true;
    if (Doc* pdoc = PdocFromPath(pref->szPath)) {
        pref->doc = pdoc;
        return true;
    }
    int32_t iproj = IprojOpenWithId(pref->projectId);
    Doc* pdoc = PdocOpen(pref->szPath, iproj, false);
    if (!pdoc)
        return false;
    pref->doc = pdoc;
    *pfOpened = true;
    return true;
}

bool FRebuildRunning()
{
    ProjRec* pproj = PprojIfOpen(iprojCurrent);
    return pproj && pproj->cRebuild > 0;
}

}  // namespace

int CLookupNesting() { return cNesting; }
bool FImportSearchActive() { return fImportSearch; }

// Empties the entries but keeps the Plex for the next use. MemberTypeCacheFree gives up the Plex
// as well and nulls the pointer, after which MemberTypeCacheAdd builds a new one.
void MemberTypeCacheClear()
{
    if (pplMemberTypes)
        pplMemberTypes->Empty();
}

void MemberTypeCacheFree()
{
    if (!pplMemberTypes)
        return;
    pplMemberTypes->~Plex();
    FreePv(pplMemberTypes);
    pplMemberTypes = nullptr;
}

int CMemberTypeCacheEntries() { return pplMemberTypes ? pplMemberTypes->count : 0; }

void ReportSymbolNotFound(const TagRef* pref) { AlertWarning("Symbol not found: %s", pref->szName); }

bool FLookupSymbolName(const char* szName, TagLoc* plocOut, uint32_t grf)
{
    ClearTagLoc(plocOut);
    Sw* psw = PswCurrent();
    Doc* pdoc = psw ? psw->pdoc : nullptr;
    TagRef ref;
    InitTagRefAllTypes(&ref, szName, 0, 0, pdoc, 0, -1);
    // No language is set for a name given as bare text, which makes FTagRefLookupCore search the
    // symbols of all languages.
    ref.lang = -1;
    if (FNameWantsCase(szName))
        ref.flags |= fRefMatchCase;
    else
        ref.flags &= ~fRefMatchCase;
    if (FTagRefLookupOne(&ref, grf, plocOut))
        return true;
    // A chooser the user cancelled is not a missing symbol. FTagRefLookupOne clears the location
    // first and sets the cancelled bit afterwards, so the bit can still be read here after its
    // false result.
    if (!(grf & grfLookupQuiet) && !(plocOut->grf & fLocCancelled))
        ReportSymbolNotFound(&ref);
    return false;
}

// Reduces the list of FTagRefLookup to one location. A single result is taken as it is; among
// several the flags decide whether to take one silently or to ask. The list is owned here and
// freed on every path once it exists, after the chosen location has been copied out.
bool FTagRefLookupOne(TagRef* pref, uint32_t grf, TagLoc* plocOut)
{
    ClearTagLoc(plocOut);
    Tll* ptll = nullptr;
    if (!FTagRefLookup(pref, grf, &ptll))
        return false;
    int c = CTll(ptll);
    int i = 0;
    if (c > 1) {
        int iLast = c - 1;
        // With all candidates wanted, a member function at the end of the list wins over the
        // entries before it: of 3 locations ending in one, index 2 is taken.
        if ((grf & grfLookupAllCandidates) && FTtInTtm(ttmMemberFunction, PlocAt(ptll, iLast)->info.tt)) {
            i = iLast;
        } else if (grf & (grfLookupInterruptible | grfLookupQuiet)) {
            // A background or quiet lookup must not put up a dialog. It takes the first location
            // and marks it, so the caller can see that there were others. The mark is set before
            // the copy below so that it travels with the location.
            i = 0;
            PlocAt(ptll, 0)->grf |= fLocTakenUnasked;
        } else {
            i = IChooseLocation(pref->szName, ptll);
            if (i < 0) {
                FreeTll(ptll);
                plocOut->grf |= fLocCancelled;
                return false;
            }
        }
    }
    CopyTagLoc(plocOut, PlocAt(ptll, i));
    if (grf & grfLookupInterruptible)
        plocOut->grf |= fLocInterruptible;
    FreeTll(ptll);
    return true;
}

// Turns the qualifier into a container, runs the lookup within it, and then tries fall-backs.
// False covers a miss as well as an interruption or a refused name. Where the name and qualifier
// had to be joined for the search, both are put back before returning.
bool FTagRefLookup(TagRef* pref, uint32_t grf, Tll** pptll)
{
    const int lang = pref->lang;
    if (lang >= 0 && pref->szName[0]) {
        if (!FIdentStartOrTilde(lang, pref->szName[0]))
            return false;
        char szAlias[256];
        // Keywords are turned away only as whole names, since the start of a longer name may
        // happen to spell one. The language's words for the object and its base pass, and so do C#
        // type keywords while type mapping is on.
        if ((pref->flags & fRefExactName) && FLangIsKeyword(lang, pref->szName) &&
            !FWordOfLanguage(lang, false, pref->szName) && !FWordOfLanguage(lang, true, pref->szName) &&
            !(lang == ilangCs && CsTypeMappingOption && FGetCsharpTypeAlias(pref->szName, szAlias, sizeof szAlias)))
            return false;
    }
    char szNameSaved[256], szQualSaved[256];
    strcpy(szNameSaved, pref->szName);
    strcpy(szQualSaved, pref->szQualifier);
    bool fRenamed = false;
    if (pref->szQualifier[0] && pref->container.sad.cLevels == 0) {
        // The failure count is noted before the qualifier is resolved, so that a shortage during
        // that work can be told from a qualifier that is really unknown. The fill flag is dropped
        // because the caller's list is meant for the final results only.
        const int32_t cHeapFailuresBefore = CHeapFailures();
        if (!FTagRefResolveQualifier(pref, grf & ~grfLookupFillResults)) {
            if (FInterrupted(grf))
                return false;
            // A qualifier that failed for memory is not unresolved: the fall-backs below would
            // look for another name, miss, and remember the miss.
            if (FHeapShortSince(cHeapFailuresBefore))
                return false;
            if (lang == ilangPython) {
                char sz[256];
                JoinQualifierAndName(pref, sz, cchSadNameMax);
                // The qualifier without its name: its declared type is the container.
                char szQual[256];
                CopyUtf8Cut(szQual, pref->szQualifier, (int)strlen(pref->szQualifier), cchSadNameMax);
                int n = (int)strlen(szQual);
                while (n > 0 && szQual[n - 1] == '.')
                    szQual[--n] = 0;
                DotsToSymSep(szQual);
                TagRef ref = *pref;
                TagRefSetQualifier(&ref, "");
                strcpy(ref.szName, szQual);
                Tll* ptllQ = TllCreate();
                // Looks up the whole qualifier as one name and takes the first hit's declared type
                // as the container, so the call of FTagRefLookupList below searches the name
                // inside that type. If any of this fails the container stays empty and the name is
                // searched by itself.
                if (ptllQ && FTagRefLookupCore(&ref, grf | grfLookupQuiet, ptllQ) && CTll(ptllQ) > 0) {
                    TagLoc loc;
                    CopyTagLoc(&loc, PlocAt(ptllQ, 0));
                    if (FTagLocDeclaredType(&loc, false, grf))
                        CopySadInfo(&pref->container, &loc.info);
                }
                FreeTll(ptllQ);
            } else {
                char sz[256];
                // In the other languages an unresolved qualifier becomes part of the name:
                // qualifier "a::" and name "b" are searched as "a.b" with no qualifier. fRenamed
                // makes sure that the two texts are split again at the end.
                JoinQualifierAndName(pref, sz, cchLookupTextMax);
                strcpy(pref->szName, sz);
                TagRefSetQualifier(pref, "");
                fRenamed = true;
            }
        }
    }
    bool fFound = FTagRefLookupList(pref, grf, pptll);
    if (!fFound && !FInterrupted(grf)) {
        // A list the caller handed in for filling is used again; otherwise a new one is made. The
        // test against *pptll further down relies on this to free only a list created here.
        Tll* ptll = (grf & grfLookupFillResults) && *pptll ? *pptll : TllCreate();
        if (ptll) {
            if (lang == ilangPython && szQualSaved[0]) {
                strcpy(pref->szQualifier, szQualSaved);
                fFound = FLookupPythonWhole(pref, grf, ptll);
            }
            if (!fFound && (grf & grfLookupContainerFallBack) && pref->container.sad.cLevels > 0) {
                // The container itself stands in for the member that was not found.
                TagRef ref = *pref;
                char szContainer[256];
                strcpy(szContainer, pref->container.sad.szName);
                // The container's name is now itself the thing searched for, so it must not also
                // limit the search. Every type is accepted, since the container may be of any
                // type.
                ClearSadInfo(&ref.container);
                TagRefSetQualifier(&ref, "");
                strcpy(ref.szName, szContainer);
                TtmSetAllBits(&ref.ttmAccept);
                TtmSetAllBits(&ref.ttmPrefer);
                EmptyTll(ptll);
                fFound = FTagRefLookupCore(&ref, grf, ptll) && CTll(ptll) > 0;
            }
            if (fFound) {
                if (ptll->iCur < 0)
                    ptll->iCur = 0;
                *pptll = ptll;
            } else if (ptll != *pptll) {
                FreeTll(ptll);
            }
        }
    }
    if (fRenamed) {
        strcpy(pref->szName, szNameSaved);
        strcpy(pref->szQualifier, szQualSaved);
    }
    return fFound;
}

// Provides the result list around FTagRefLookupCore. On success *pptll holds at least one
// location, and a newly made list belongs to the caller. On failure after the search has begun, a
// new list is freed and *pptll is null, while a list given for filling is emptied and stays the
// caller's.
bool FTagRefLookupList(TagRef* pref, uint32_t grf, Tll** pptll)
{
    // A name that cannot start an identifier is refused only when nothing else could give a
    // result: no qualifier, no directive names wanted and no container whose members could be
    // listed.
    if ((!pref->szName[0] || !FIdentStartOrTilde(pref->lang, pref->szName[0])) && !pref->szQualifier[0] &&
        !(grf & grfLookupDirectives) && pref->container.sad.cLevels == 0)
        return false;
    StateScope quiet((grf & grfLookupQuiet) != 0, SuppressAlerts, LeaveQuiet);
    Tll* ptll = nullptr;
    bool fReuse = (grf & grfLookupFillResults) && *pptll;
    grf &= ~grfLookupFillResults;
    if (fReuse) {
        ptll = *pptll;
        EmptyTll(ptll);
    } else if (!(ptll = TllCreate())) {
        return false;
    }
    bool fOk;
    // Directive names replace the symbol search altogether; the two kinds of results are never
    // mixed.
    if (grf & grfLookupDirectives)
        fOk = FAddDirectiveNames(pref, ptll);
    else
        fOk = FTagRefLookupCore(pref, grf, ptll) && CTll(ptll) > 0;
    if (!fOk) {
        if (!fReuse)
            FreeTll(ptll);
        else
            EmptyTll(ptll);
        if (!fReuse)
            *pptll = nullptr;
        return false;
    }
    // Callers may use the current index without a check, so one that is unset or past the end is
    // moved to the first entry.
    if (ptll->iCur < 0 || ptll->iCur >= CTll(ptll))
        ptll->iCur = 0;
    *pptll = ptll;
    return true;
}

// True means only that the search ran to its end, and the list may still be empty, which is why
// callers also test CTll. False means refused, failed or interrupted.
bool FTagRefLookupCore(TagRef* pref, uint32_t grf, Tll* ptll)
{
    if (!pref->szName[0] && pref->container.sad.cLevels == 0)
        return false;
    // The bare package root is not looked up. A qualifier "java.util." therefore fails at its
    // first part, and FTagRefLookup goes on to search the joined name, such as "java.util.List".
    if (pref->lang == ilangJava && strcmp(pref->szName, "java") == 0)
        return false;
    // Refuses to search while the current project is being rebuilt, when its records are in the
    // middle of changing.
    if (FRebuildRunning())
        return false;
    NestGuard nest;
    if (!nest.fOk)
        return false;
    // The flag is taken out of grf and handed on as a separate argument, so the further lookups
    // made below, for constructors, alias targets and constants, run without it.
    const bool fAll = (grf & grfLookupAllCandidates) != 0;
    grf &= ~grfLookupAllCandidates;
    if (grf & grfLookupNoOpenDocs)
        grf |= grfLookupNoDeclAtRef | grfLookupPaired;
    if (pref->flags & fRefGlobalScope)
        grf |= grfLookupNoFunctionScopes;
    if (pref->lang < 0 || (pref->flags & fRefLangUnknown) || LookupPrefs().MatchAllLanguages)
        grf |= grfLookupAllLanguages;
    if (pref->kind == refkInclude)
        grf |= grfLookupFilePath;

    // The accepted types are widened for this one search. The caller's mask comes back on every
    // return, so repeated lookups with the same reference do not add up.
    Restore<Ttm> accept(&pref->ttmAccept);
    Ttm& ttm = pref->ttmAccept;
    if (FTtInTtm(ttm, ttClass))
        TtmUnion(&ttm, &ttmMemberOwner);
    // Somebody looking for a function is also served by its declaration: a mask holding only
    // Function gains Prototype and Member Prototype here and, for a call, Constant as well.
    if (FTtInTtm(ttm, ttFunction) || FTtInTtm(ttm, ttMemberFunction)) {
        TtmAdd(&ttm, ttPrototype);
        TtmAdd(&ttm, ttMemberPrototype);
    }
    if ((grf & grfLookupCallConstant) || pref->kind == refkCall)
        TtmAdd(&ttm, ttConstant);
    TtmRemove(&ttm, ttDirective);
    TtmRemove(&ttm, ttSearchResult);
    TtmRemove(&ttm, ttAliasTarget);
    // While an alias is being resolved, other aliases are not accepted as its target, so the
    // resolution cannot run from one alias into the next.
    if (FAliasResolving())
        TtmRemove(&ttm, ttAlias);
    else
        TtmAdd(&ttm, ttAlias);

    StateScope background(FInterruptible(grf), EnterBackgroundWork, LeaveBackgroundWork);
    bool fFound = false;
    if (!(grf & grfLookupNoDeclAtRef)) {
        if (!FTagRefLookupLocal(pref, grf, ptll))
            return false;
        // A local hit normally ends the search. When all candidates are wanted and the last hit is
        // a member function, the scoped search still runs to collect the others.
        fFound = CTll(ptll) > 0 && !(fAll && FTtInTtm(ttmMemberFunction, TypeOfLastLoc(ptll)));
    }
    if (!fFound) {
        if (FInterrupted(grf))
            return false;
        if (!FTagRefLookupScoped(pref, grf, ptll, fAll, pref->tglScope == ptglRefScopeNone ? nullptr : pref->tglScope))
            return false;
    }

    // A call of a class's name inside that class: its constructor.
    if (CTll(ptll) == 0 && FTtInTtm(pref->ttmPrefer, ttFunction) && pref->szName[0] && FRefInsideClass(pref)) {
        // Inside class Foo a call of Foo that found nothing is tried once more as "Foo.Foo",
        // member functions only. The new preferred mask no longer contains Function, so the inner
        // lookup cannot come back into this block and recurse.
        TagRef ref = *pref;
        char sz[256];
        snprintf(sz, sizeof sz, "%s.%s", pref->szName, pref->szName);
        if ((int)strlen(sz) <= cchSadNameMax) {
            strcpy(ref.szName, sz);
            TtmSetSingle(&ref.ttmAccept, ttMemberFunction);
            TtmSetSingle(&ref.ttmPrefer, ttMemberFunction);
            if (!FTagRefLookupCore(&ref, grf, ptll))
                return false;
        }
    }

    // Only whole names are replaced by what their alias stands for; a partly typed name keeps the
    // aliases in its list. The first alias that resolves empties the list, and its target becomes
    // the only result.
    if ((pref->flags & fRefExactName) && CTll(ptll) > 0) {
        for (int i = 0; i < CTll(ptll); ++i) {
            TagLoc* ploc = PlocAt(ptll, i);
            if (ploc->info.tt != ttAlias)
                continue;
            TagLoc locTarget;
            if (TagLocResolveTarget(&ploc->info, grf, &locTarget, nullptr)) {
                EmptyTll(ptll);
                FAddToTll(ptll, &locTarget);
                break;
            }
            if (FInterrupted(grf))
                return false;
        }
    }

    // A call of a constant that stands for a function: the function.
    if (pref->kind == refkCall && CTll(ptll) == 1 && PlocAt(ptll, 0)->info.tt == ttConstant &&
        FTtInTtm(pref->ttmPrefer, ttFunction)) {
        Tll* ptllStep = TllCreate();
        // Running out of memory at this point is no failure: the constant already found remains
        // the answer.
        if (!ptllStep)
            return true;
        TagLoc loc;
        CopyTagLoc(&loc, PlocAt(ptll, 0));
        // Follows constants by value: if A has the value B and B has the value f, the first step
        // finds the constant B and the second the function f, whose locations replace A in the
        // list. The step limit ends chains that lead back to themselves.
        for (int step = 0; step < cConstantStepsMax; ++step) {
            char szValue[cchLookupTextMax + 1];
            // A value such as 42 names no symbol. The chase stops there and the original constant
            // stays in the list.
            if (!FConstantValueText(&loc, szValue, sizeof szValue) || !FIsSymStartCh(szValue[0]))
                break;
            if (!FLookupAsName(pref, szValue, grf, ptllStep))
                break;
            const TagLoc* pfirst = PlocAt(ptllStep, 0);
            if (FTtInTtm(ttmFunctionOrProto, pfirst->info.tt)) {
                EmptyTll(ptll);
                TllMergeFrom(ptll, ptllStep);
                break;
            }
            if (pfirst->info.tt != ttConstant)
                break;
            // The location is copied out because the next step empties ptllStep before filling it
            // again.
            CopyTagLoc(&loc, pfirst);
        }
        FreeTll(ptllStep);
        if (FInterrupted(grf))
            return false;
    }
    return true;
}

// Searches from near to far: the scopes of the document, its imports, the project sources, then
// names the language supplies by itself. Each fall-back runs only while the list is empty, and
// what is left passes through FTagRefFilterResults. As in FTagRefLookupCore, true may come with an
// empty list.
bool FTagRefLookupScoped(TagRef* pref, uint32_t grf, Tll* ptll, bool fAll, Tgl* ptglScope)
{
    if (!pref->szQualifier[0]) {
        // The flags are worked out afresh, because the same reference can be searched again under
        // another name. Behind a qualifier the words for the object and its base have no special
        // meaning, so both flags are simply cleared.
        pref->flags &= ~(fRefThis | fRefSuper);
        if (FWordOfLanguage(pref->lang, false, pref->szName))
            pref->flags |= fRefThis;
        else if (FWordOfLanguage(pref->lang, true, pref->szName))
            pref->flags |= fRefSuper;
    } else {
        pref->flags &= ~(fRefPathName | fRefThis | fRefSuper);
    }
    TagRefSetQualName(pref, pref->szName);
    const bool fInterruptible = FInterruptible(grf);
    if (!fInterruptible)
        BeginWaitCursor();
    // Ends the wait cursor on each of the many returns below, and only if it was begun.
    struct WaitEnd {
        bool f;
        ~WaitEnd() { if (f) EndWaitCursor(); }
    } waitEnd{!fInterruptible};

    if ((grf & grfLookupSymbols) && !(pref->flags & fRefGlobalScope) && !(grf & grfLookupNoOpenDocs) &&
        (pref->doc || pref->szPath[0] || ptglScope)) {
        bool fOpened = false;
        if (!FOpenForLookup(pref, &fOpened))
            ErcClear();   // no document: the sources are searched all the same
        Doc* pdoc = pref->doc;
        bool fWalk = true;
        // The document is parsed first when the caller or the preferences ask for it, or when it
        // has no symbols yet, but not while a parse of it is already running.
        if (pdoc && ((grf & grfLookupParse) || LookupPrefs().ParseBeforeLookup || !FTglChild(pdoc->tgl)) &&
            FDocParsable(pdoc) && !FDocParsing(pdoc) && !FDocParsed(pdoc)) {
            if (!FUpdateDocSymbols(pdoc, fInterruptible)) {
                // An interrupted parse gives up the walk and with it the lookup. After any other
                // failure the walk still runs over whatever symbols the document has.
                if (FInterrupted(grf))
                    fWalk = false;
                ErcClear();
            }
        }
        bool fOk = fWalk && FTagRefScopeWalk(pref, grf, ptll, fAll, ptglScope ? ptglScope : ptglWalkInnermost);
        if (fOpened) {
            // A document opened just for this lookup is closed again unless the option keeps it, a
            // window shows it or it has been modified. pref->doc is reset in each case, since the
            // reference came without a document and must not be left pointing at one that was
            // freed.
            if (CloseLookupDocsOption && !FDocHasWindow(pdoc) && !(pdoc->flags & fDocDirty))
                DocFree(pdoc, false);
            pref->doc = nullptr;
        }
        if (!fOk)
            return false;
    }

    TagLoc locRemembered;
    bool fRemembered = false;
    if ((pref->flags & fRefExactName) && CTll(ptll) > 0) {
        bool fAllExtern = true;
        for (int i = 0; i < CTll(ptll) && fAllExtern; ++i)
            fAllExtern = FTtInTtm(ttmExternDecl, PlocAt(ptll, i)->info.tt);
        // If the walk gave nothing but extern declarations, the definition may be elsewhere, so
        // the first one is set aside and the wider search goes on. It returns to the list further
        // down if nothing better turns up. A trailing member function takes the same way when all
        // candidates are wanted.
        if (fAllExtern || (fAll && FTtInTtm(ttmMemberFunction, TypeOfLastLoc(ptll)))) {
            CopyTagLoc(&locRemembered, PlocAt(ptll, 0));
            fRemembered = true;
            EmptyTll(ptll);
        } else {
            if (!FTagRefFilterResults(ptll, pref, grf, fAll, fInterruptible))
                return false;
            ErcClear();
            return true;
        }
    }

    const char* pchName = pref->szName;
    // A name made of underscores alone, or an empty one, is not searched for in the imports and
    // sources.
    while (*pchName == '_')
        ++pchName;
    if (*pchName) {
        bool fImported = false;
        if (CTll(ptll) == 0 && !FSearchImports(pref, grf, ptll, fAll, &fImported))
            return false;
        if (!fImported) {
            // An include name with a dot in it is a file path, not a chain of scopes, so it
            // becomes a single level with backslashes: "sys/types.h" is searched as "sys\types.h".
            // The slashes are changed in the reference's own name and stay changed.
            if ((grf & grfLookupFilePath) && strchr(pref->szName, '.')) {
                pref->flags |= fRefPathName;
                for (char* p = pref->szName; *p; ++p)
                    if (*p == '/')
                        *p = '\\';
                ClearSad(&pref->qualName);
                SadSetSimpleName(&pref->qualName, pref->szName, 0);
                pref->ttContainer = -1;
            }
            if (!FTagRefSearchSources(pref, grf, ptll))
                return false;
            // Path matching applied to that one search only; the steps after it treat the name as
            // a symbol again.
            grf &= ~grfLookupFilePath;
            char szAlias[256];
            if (CTll(ptll) == 0 && pref->lang == ilangCs && CsTypeMappingOption &&
                FGetCsharpTypeAlias(pref->szName, szAlias, sizeof szAlias)) {
                TagRef ref;
                InitTagRef(&ref, szAlias, pref->lnName, pref->ichName, pref->doc, pref->value, pref->lang,
                           &pref->ttmAccept, &pref->ttmPrefer);
                // The C# keyword is searched under the name it maps to. If that name has a
                // container level, the container may have any instance, just as for imports; a
                // name of one level is searched with no container type.
                TagRefSetQualName(&ref, szAlias);
                if (ref.qualName.cLevels >= 2)
                    ref.qualName.rgInstance[ref.qualName.cLevels - 2] = 255;
                ref.ttContainer = ref.qualName.cLevels >= 2 ? ttClass : -1;
                if (!FTagRefSearchSources(&ref, grf, ptll))
                    return false;
            }
            if (CTll(ptll) == 0 && pref->lang == ilangJava) {
                char sz[300];
                // Java makes java.lang visible without an import, so no import entry leads there:
                // String is tried as "java.lang.String".
                snprintf(sz, sizeof sz, "java.lang.%s", pref->szName);
                if (!FSearchQualified(pref, grf, ptll, sz))
                    return false;
            }
        }
    }
    if (CTll(ptll) == 0 && fRemembered && !FAddToTll(ptll, &locRemembered))
        return false;
    if (!FTagRefFilterResults(ptll, pref, grf, fAll, fInterruptible))
        return false;
    // Errors from steps the lookup got past, such as a document that could not be opened, must not
    // outlive a search that completed.
    ErcClear();
    return true;
}

bool FTagRefLookupForCompletion(TagRef* pref, Tll** pptll, bool fInterruptible)
{
    uint32_t grf = fInterruptible ? 0x5040901 : 0x5040801;
    if (pref->flags & fRefDirectiveLine)
        grf |= grfLookupDirectives;
    // A list already present in *pptll is filled again instead of being replaced, so the caller
    // can keep one list while the name is being typed. After a failure it must be prepared to find
    // that list empty.
    if (*pptll)
        grf |= grfLookupFillResults;
    if (KeepProjectsClosedOption)
        grf |= grfLookupNoOtherProjects;
    if (!TagRefClearExactAtWordEnd(pref))
        TagRefMergeNameIntoQualifier(pref);
    return FTagRefLookup(pref, grf, pptll);
}

// ---- Qualifiers ----

// Past a group of template arguments starting at pch ('<'), nested groups included; the end of
// the text when the group is not closed.
static const char* PchPastAngles(const char* pch)
{
    // For "<a<b>>::c" the depth goes 1, 2, 1, 0 and the result points at "::c". A closing ">>"
    // needs no special case, as each character counts by itself.
    int depth = 0;
    for (; *pch; ++pch) {
        if (*pch == '<')
            ++depth;
        else if (*pch == '>' && --depth == 0)
            return pch + 1;
    }
    return pch;
}

// Reads the qualifier from left to right and resolves each part inside the container the part
// before it gave. For "a.b->" first a is resolved with no container, then b inside the type of a,
// and the type of b becomes pref->container. With an unknown language it returns true and touches
// nothing.
bool FTagRefResolveQualifier(TagRef* pref, uint32_t grf)
{
    const int lang = pref->lang;
    if (lang < 0)
        return true;
    ClearSadInfo(&pref->container);
    char szQual[256];
    strcpy(szQual, pref->szQualifier);
    const char* pch = szQual;
    // With packages ignored, "java." and the part after it are skipped: "java.util.Map." is
    // resolved as "Map." alone. If nothing is left, the result is true with an empty container.
    if (lang == ilangJava && ParseOpts().fIgnorePackages && strncmp(pch, "java.", 5) == 0) {
        pch += 5;
        while (*pch && *pch != '.')
            ++pch;
        if (*pch == '.')
            ++pch;
        if (!*pch)
            return true;
    } else if (FCOrCpp(lang) && ParseOpts().fIgnoreNamespaces && strncmp(pch, "std", 3) == 0) {
        // "std" is skipped only when a separator follows, so "std::vector::" is read as "vector::"
        // while a name like "stdx" is left whole.
        if (pch[3] == '.')
            pch += 4;
        else if (pch[3] == ':' && pch[4] == ':')
            pch += 5;
    }
    // Each part must come down to one container, for which FResolveQualifierPart takes the first
    // location, so a request for all candidates is not passed on.
    grf = (grf & ~(grfLookupAllCandidates | grfLookupNoFunctionScopes)) | 0x8;
    SadInfo container;
    ClearSadInfo(&container);
    if (pch[0] == ':' && pch[1] == ':')
        pch += 2;
    while (*pch) {
        if (*pch == '<') {
            pch = PchPastAngles(pch);
            continue;
        }
        const char* pchFirst = pch;
        while (*pch && *pch != '.' && *pch != '<' && !(pch[0] == ':' && pch[1] == ':') &&
               !(pch[0] == '-' && pch[1] == '>'))
            ++pch;
        char szPart[256];
        CopyUtf8Cut(szPart, pchFirst, (int)(pch - pchFirst), cchSadNameMax);
        if (*pch == '<')
            pch = PchPastAngles(pch);   // template arguments between the part and its separator
        int kind;
        bool fPointer = false;
        if (pch[0] == '-' && pch[1] == '>') {
            kind = refkMember;
            fPointer = true;
            pch += 2;
        } else if (pch[0] == '.') {
            // In Java and C# a dot follows packages and types as well as objects, so it is first
            // taken for a scope; in the other languages it means member access.
            kind = lang == ilangJava || lang == ilangCs ? refkScope : refkMember;
            pch += 1;
        } else if (pch[0] == ':' && pch[1] == ':') {
            kind = refkScope;
            pch += 2;
        } else {
            break;   // a part without a separator is not a part
        }
        // A kind fixed by the reference overrides the one read from the separator, but fPointer
        // still tells whether it was an arrow.
        if (pref->partKind)
            kind = pref->partKind;
        if (!szPart[0])
            continue;
        // The containers are built up in a local variable. When a part fails, pref->container
        // therefore stays cleared and never names the container of half a qualifier.
        if (!FResolveQualifierPart(pref, &container, szPart, grf, kind, fPointer))
            return false;
    }
    CopySadInfo(&pref->container, &container);
    return true;
}

// Looks the part up inside *pcontainer and replaces that with what the part stands for: a type or
// namespace stands for itself, anything else for its declared type. It works on a copy of the
// reference and always matches whole names with case, however loosely the name itself is searched.
bool FResolveQualifierPart(TagRef* pref, SadInfo* pcontainer, const char* szPart, uint32_t grf, int kind,
                           bool fPointer)
{
    TagRef ref = *pref;
    TagRefSetQualifier(&ref, "");
    CopySadInfo(&ref.container, pcontainer);
    CopyUtf8Cut(ref.szName, szPart, (int)strlen(szPart), cchSadNameMax);
    ref.flags |= fRefExactName | fRefMatchCase;
    ref.kind = kind;
    ref.cArgs = -1;
    const int lang = pref->lang;
    if (FCOrCpp(lang) || lang == ilangObjC) {
        // The separator narrows what the part can be. Before "::" only scopes count, so a variable
        // with the same name does not get in the way; before a dot or an arrow the part must have
        // a type, or be a class placeholder or namespace.
        if (kind == refkScope) {
            ref.ttmAccept = ttmScope;
        } else {
            ref.ttmAccept = ttmTyped;
            TtmAdd(&ref.ttmAccept, ttClassPlaceholder);
            TtmAdd(&ref.ttmAccept, ttNamespace);
        }
        ref.ttmPrefer = ref.ttmAccept;
    } else if (lang == ilangCs) {
        TtmSetAllBits(&ref.ttmAccept);
        if (kind == refkScope)
            TtmSubtract(&ref.ttmAccept, &ttmFunctionOrProto);
        ref.ttmPrefer = ref.ttmAccept;
    } else {
        TtmSetAllBits(&ref.ttmAccept);
        TtmSubtract(&ref.ttmAccept, &ttmFunctionOrProto);
        ref.ttmPrefer = ttmScope;
    }
    // A part resolved while memory ran short may stand for the wrong container (a smart pointer
    // for itself, the first of a list cut short): it fails, and nothing of it is remembered.
    const int32_t cFailures = CHeapFailures();
    auto fShort = [&] { return FHeapShortSince(cFailures); };
    Tll* ptll = nullptr;
    bool fFound = FTagRefLookupList(&ref, grf | grfLookupQuiet, &ptll);
    // In Java and C# the part before a member may be a class name rather than an object. If the
    // first search misses, types that own members are tried alone before giving up.
    if (!fFound && (lang == ilangJava || lang == ilangCs) && kind != refkScope && !FInterrupted(grf)) {
        ref.ttmAccept = ttmMemberOwner;
        ref.ttmPrefer = ttmMemberOwner;
        fFound = FTagRefLookupList(&ref, grf | grfLookupQuiet, &ptll);
    }
    if (!fFound)
        return false;
    TagLoc loc;
    CopyTagLoc(&loc, PlocAt(ptll, 0));
    FreeTll(ptll);
    if (fShort())
        return false;
    int tt = loc.info.tt;
    if (FTtInTtm(ttmClassLike, tt) || tt == ttEnum || tt == ttPackage || tt == ttNamespace) {
        // A namespace or a placeholder can occur many times. Instance 255 stands for all of them,
        // so that members are not looked for only in the one occurrence that happened to be found.
        if (FTtInTtm(ttmPlaceholderOrNamespace, tt) && loc.info.sad.cLevels > 0)
            SadSetLevelInstance(&loc.info.sad, -1, 255);
        CopySadInfo(pcontainer, &loc.info);
        return true;
    }
    // A variable, member or function stands for its declared type.
    bool fOpen = loc.doc != nullptr;
    // The cache is passed over in both directions for symbols of an open document: their type is
    // neither taken from it here nor stored in it below.
    if (!fOpen && FMemberTypeCached(szPart, pcontainer))
        return true;
    if (!TluToBottomBaseType(&loc, fPointer, grf) || fShort())
        return false;
    // What a template yields depends on the arguments of one declaration, so it must not be
    // remembered under the part's name and handed to another variable.
    if (loc.info.tt != ttClassTemplate && loc.info.tt != ttClassTemplatePlaceholder &&
        !(loc.grf & fLocFromTemplateArg) && !fOpen)
        MemberTypeCacheAdd(szPart, &loc.info);
    CopySadInfo(pcontainer, &loc.info);
    return true;
}

// When *ploc is a smart pointer, replaces it with the class named first between the angle brackets
// of the declaration. True does not mean replaced: it also covers text with no usable argument,
// where the location stays. False is returned only for an interruption or a memory shortage.
bool FResolveTemplateArgClass(const char* szDeclText, int32_t ln, int32_t ich, Doc* pdoc, int32_t value, TagLoc* ploc,
                              uint32_t grf)
{
    // Memory that ran short on the way leaves the smart pointer standing for itself, and its own
    // members would pass for those of the class it points to: that fails instead.
    const int32_t cFailures = CHeapFailures();
    auto fShort = [&] { return FHeapShortSince(cFailures); };
    const char* pch = strchr(szDeclText, '<');
    if (!pch || !FTagLocIsSmartPointer(ploc, FInterruptible(grf)))
        return !FInterrupted(grf) && !fShort();
    auto skipBlanks = [&] {
        while (*pch == ' ' || *pch == '\t')
            ++pch;
    };
    auto fIdentCh = [](char ch) { return FIsSymStartCh(ch) || (ch >= '0' && ch <= '9'); };
    ++pch;
    skipBlanks();
    for (const char* szWord : {"class", "struct"}) {
        size_t cch = strlen(szWord);
        // The blank after the word is required, so an argument type called "classy" does not lose
        // its first five letters.
        if (strncmp(pch, szWord, cch) == 0 && (pch[cch] == ' ' || pch[cch] == '\t')) {
            pch += cch;
            skipBlanks();
            break;
        }
    }
    if (!FIsSymStartCh(*pch))
        return true;
    // The qualified name, its parts joined by "." or "::", written as dots.
    char szName[256];
    int cch = 0;
    // Reads "<class ns::Widget>" as "ns.Widget": ns is copied, "::" becomes a dot, Widget follows,
    // and the '>' ends the loop. Blanks around the separators are allowed.
    for (;;) {
        while (fIdentCh(*pch) && cch < (int)sizeof szName - 1)
            szName[cch++] = *pch++;
        // A name cut short, or one that goes on in characters not read here (beyond ASCII),
        // would name another class: the location stays.
        if (fIdentCh(*pch) || (unsigned char)*pch >= 0x80)
            return true;
        skipBlanks();
        int cchSep = *pch == '.' ? 1 : (pch[0] == ':' && pch[1] == ':') ? 2 : 0;
        if (!cchSep)
            break;
        pch += cchSep;
        skipBlanks();
        // A separator with no name behind it ends the reading without adding a dot. The size test
        // keeps room for the dot, one more character and the zero.
        if (!FIsSymStartCh(*pch) || cch >= (int)sizeof szName - 2)
            break;
        szName[cch++] = '.';
    }
    szName[cch] = 0;
    TagRef ref;
    InitTagRefAllTypes(&ref, szName, ln, ich, pdoc, value, pdoc ? -1 : ploc->info.ilang);
    // Without a document the reference carries the path and project of the smart pointer's own
    // location, so the lookup can open that file and search from there; its language comes from
    // the same location.
    if (!pdoc) {
        snprintf(ref.szPath, sizeof ref.szPath, "%s", ploc->info.sad.szPath);
        ref.projectId = ploc->info.sad.projectId;
    }
    TagRefSplitQualifier(&ref);
    TtmSetAllBits(&ref.ttmAccept);
    TtmSubtract(&ref.ttmAccept, &ttmRefEntries);
    ref.ttmPrefer = ttmClassLike;
    Tll* ptll = nullptr;
    if (!FTagRefLookup(&ref, grf | grfLookupQuiet, &ptll))
        return !FInterrupted(grf) && !fShort();
    TagLoc loc;
    CopyTagLoc(&loc, PlocAt(ptll, 0));
    FreeTll(ptll);
    if (fShort())
        return false;
    // Only a type may take the place of the smart pointer; an argument that names something else
    // leaves *ploc alone. The flag keeps FResolveQualifierPart from caching the result, which
    // belongs to this one set of arguments.
    if (FTtInTtm(ttmTypeName, loc.info.tt)) {
        loc.grf |= fLocFromTemplateArg;
        CopyTagLoc(ploc, &loc);
    }
    return true;
}

// ---- The chooser ----

namespace {

constexpr int keyChooserCaption = 10, keyChooserList = 11, keyChooserPreview = 13, keyChooserInfo = 15;

// The state IChooseLocation shares with ChooserProc while the dialog runs. The list and the name
// are borrowed from the caller and must outlive the dialog. pswPreview stays null until the init
// message creates it.
struct Chooser {
    const Tll* ptll;
    const char* szName;
    char szCaption[300];
    Sw* pswPreview;
};
Chooser* pchooserRunning;   // the chooser whose dialog runs (a chooser inside it saves it)

int32_t ChooserProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    Chooser* pch = pchooserRunning;
    if (!pch)
        return 0;
    switch (msg) {
    case dlgmInit: {
        // The window's id comes from the item's key and not from a fixed position, so items can be
        // moved in the table without touching this procedure.
        HWND hwndPane = ::GetDlgItem(prs->hwnd, idDlgItemFirst + DlgIndexFromKey(prs, keyChooserPreview));
        if (hwndPane) {
            RECT rc;
            ::GetClientRect(hwndPane, &rc);
            pch->pswPreview = SwCreateChild(hwndPane, &rc, nullptr, fSwChildNoOverview);
        }
        if (HWND hwndList = ::GetDlgItem(prs->hwnd, idDlgItemFirst + DlgIndexFromKey(prs, keyChooserList)))
            LbSetImageList(hwndList, HimlSymbolTypes());
        return 0;
    }
    case dlgmRowIcon:
        return key == keyChooserList && p2 >= 0 && p2 < CTll(pch->ptll)
                   ? ISymbolTypeImage(PlocAt(pch->ptll, (int)p2)->info.tt)
                   : -1;
    case dlgmRowCount:
        return key == keyChooserList ? CTll(pch->ptll) : 0;
    case dlgmRowText: {
        // The dialog takes row text with its length in the first byte and no closing zero. One
        // byte can count to 255, so longer text is cut there, at a place that does not split a
        // UTF-8 character.
        unsigned char* st = (unsigned char*)p1;
        char sz[512];
        ChooserRowText(pch->ptll, (int)p2, sz);
        int cch = (int)strlen(sz);
        cch = CchUtf8Fit(sz, cch, 255);
        st[0] = (unsigned char)cch;
        memcpy(st + 1, sz, cch);
        return 1;
    }
    case dlgmDoubleClick:
        if (key == keyChooserList)
            DlgEndWith(prs, dlgKeyOk);
        return 0;
    case dlgmCommand: {
        // Only the Info button is handled here, and only with a valid row selected; a list without
        // a selection does nothing.
        int i = (int)DlgGetItemValue(prs, keyChooserList);
        if (key != keyChooserInfo || i < 0 || i >= CTll(pch->ptll))
            return 0;
        TagLoc loc;
        CopyTagLoc(&loc, PlocAt(pch->ptll, i));
        // Jump from the information takes the row.
        if (ShowSymbolInfo(&loc, true, false) == keyInfoJump)
            DlgPressItem(prs, dlgKeyOk);
        return 0;
    }
    }
    return 0;
}

}  // namespace

// szOut must hold 512 bytes. Rows are numbered from 1, so index 0 gives "1 name - description". A
// file's row has the description alone, without the name in front. An index out of range gives an
// empty string.
void ChooserRowText(const Tll* ptll, int i, char* szOut)
{
    szOut[0] = 0;
    if (i < 0 || i >= CTll(ptll))
        return;
    const TagLoc* ploc = PlocAt(ptll, i);
    char szDesc[256];
    GetTagLocDescription(ploc, szDesc, true);
    if (ploc->info.tt == ttFile) {
        snprintf(szOut, 256, "%d %s", i + 1, szDesc);
        return;
    }
    char szName[256];
    TagLocDisplayName(ploc, szName);
    snprintf(szOut, 512, "%d %s - %s", i + 1, szName, szDesc);
}

// Runs the dialog and returns the index of the chosen row, or -1 when it was cancelled or the row
// is not in the list. The list is only read and stays the caller's.
int IChooseLocation(const char* szName, const Tll* ptll)
{
    static const DlgItem rgit[] = {
        {1, 2, 1, 73, nullptr, ditValueText, 0, keyChooserCaption, 0, 0},
        {2, 2, 9, 73, nullptr, ditList, difCentre, keyChooserList, 0, 0},
        {1, 80, 1, 13, "Select", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
        {3, 80, 1, 13, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
        {5, 80, 1, 13, "Info...", ditButton, 0, keyChooserInfo, 0, 0},
        {12, 2, 12, 92, nullptr, ditUser, 0, keyChooserPreview, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    static const DlgTable dt = {0, 0, 24, 95, "Multiple Locations", ChooserProc, dlgfRowFirst | dlgfSizing, 0, rgit};
    Chooser ch = {};
    ch.ptll = ptll;
    ch.szName = szName;
    snprintf(ch.szCaption, sizeof ch.szCaption, "%s - %d locations", szName, CTll(ptll));
    intptr_t values[3] = {(intptr_t)ch.szCaption, 0, 0};
    // The running chooser is saved and put back because the information shown from a row can lead
    // to another chooser. Without this the outer dialog would go on with the state of one that has
    // ended.
    Chooser* pchSaved = pchooserRunning;
    pchooserRunning = &ch;
    int key = DlgRun(&dt, 0, values);
    pchooserRunning = pchSaved;
    // The preview was created by ChooserProc but is released here, after the dialog has ended and
    // before the result is looked at, so that cancelling releases it too.
    SwDestroyChild(ch.pswPreview);
    if (key != dlgKeyOk)
        return -1;
    int i = (int)values[1];
    return i >= 0 && i < CTll(ptll) ? i : -1;
}

// ---- Callers ----

bool FListCallers(const TagLoc* ploc, Tll** pptllOut, uint32_t grf)
{
    *pptllOut = nullptr;
    // Each entry follows the relation it was added by: the root its own, Referenced by Functions.
    ViewRelationRules rules;
    ViewRelationRulesInit(&rules);
    rules.forTypes = rules.forFunctions = rules.forVariables = rules.forClasses = rules.forFiles = relCallsAndCallers;
    Ttm ttm = ttmFunctionLike;
    Srl* psrl = nullptr;
    if (!FBuildRelationLinks(&ploc->info, &psrl, relRefByFunctions, 1, false, grf, &rules, &ttm, nullptr, nullptr,
                             false, false, 0, 0))
        return false;
    // Entry 0 is the symbol itself, so a list of one means that nobody calls it, and the copying
    // starts at 1. That case ends as a failure with *pptllOut null, just like a shortage of
    // memory.
    Tll* ptll = CSrle(psrl) > 1 ? TllCreate() : nullptr;
    bool fOk = ptll != nullptr;
    for (int j = 1; fOk && j < CSrle(psrl); ++j) {
        TagLoc loc;
        int tt;
        fOk = TagLocOfSrleRef(psrl, j, &loc, &tt) && FAddToTll(ptll, &loc);
    }
    FreeSrl(psrl);
    if (!fOk) {
        FreeTll(ptll);
        return false;
    }
    ptll->iCur = 0;
    *pptllOut = ptll;
    return true;
}

// Despite its name it goes nowhere: it overwrites *ploc with the chosen caller and leaves the jump
// to whoever called it. A single caller is taken without asking. With no callers or a cancelled
// chooser it returns false and *ploc is unchanged.
bool FChooseCallerAndGo(TagLoc* ploc, uint32_t grf)
{
    Tll* ptll = nullptr;
    if (!FListCallers(ploc, &ptll, grf))
        return false;
    int i = 0;
    if (CTll(ptll) > 1) {
        char szName[256];
        GetTagLocDisplayName(ploc, szName);
        i = IChooseLocation(szName, ptll);
    }
    if (i >= 0)
        CopyTagLoc(ploc, PlocAt(ptll, i));
    FreeTll(ptll);
    return i >= 0;
}
