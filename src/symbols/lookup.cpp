// lookup.cpp: declaration lookup over symbol lists and the project sources, the result filters
// and ranking, the symbol-type weights and the missing-symbol cache.
#include "symbols/lookup.h"
#include "symbols/libimport.h"
#include "symbols/taglocal.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/tll.h"
#include "symbols/ttm.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "project/projdb.h"
#include "project/project.h"
#include "project/projset.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/plex.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>

// Declaration lookup gathers candidates into a result list and then narrows it.
// FTagRefSearchSources runs the sources in a fixed order: open documents, the current project, the
// import projects, the project path and last the Base project. TagRefSearchTgl does the matching
// inside one symbol list. FTagRefFilterResults then trims an exact lookup, or hands a prefix
// lookup to FTagRefRankPrefix for sorting. A false result from a search means it was interrupted
// or failed, not that the name was missing. Exact lookups that end empty go into a sorted cache,
// which the next lookup asks before it searches.
bool CsTypeMappingOption = true;
// With this off, FTagRefSearchSources does not ask the cache and MissingCacheAdd stores nothing;
// entries already there stay until MissingCacheFree.
bool MissingSymbolCacheOption = true;
bool RelationCacheOption = true;
bool ImportLookupOption = true;
bool KeepProjectsClosedOption = false;
bool CloseLookupDocsOption = false;

namespace {

// Indexed by symbol type; the lower weight ranks first among results that are otherwise equal. A
// new type needs its weight at the same index, since a missing trailing value would be 0 and put
// that type in front.
const int rgWeight[cTt] = {
    130, 100, 40, 50, 70, 110, 90, 60, 10000, 150, 10, 120, 80, 160, 1000, 510, 140, 310, 20, 1500, 2000,
    450, 110, 2500, 2010, 290, 300, 310, 15, 390, 2510, 2200, 105, 3000, 2700, 2700, 155, 1990, 420, 25,
    9999, 104, 3000, 4000, 320, 330, 340, 2800, 2810, 2820, 2830, 2840, 110, 112, 113, 114, 104, 151, 132,
    112, 11000, 11000, 150,
};

constexpr int ttTemplateParam = 41;
constexpr int cInterruptStride = 4;   // the filters look for input every this many results

bool FHtmlFamily(int lang) { return lang >= 0 && FLangIsHtmlPage(lang); }
// A language of 0 or less counts as not set. The list's own value wins, then that of the topmost
// list, then the language of the topmost list's document, and 0 when there is no document either.
int LangOfList(const Tgl* ptgl)
{
    if (ptgl->ilang > 0)
        return ptgl->ilang;
    const Tgl* ptglTop = ptgl;
    // The limit of 200 steps ends the walk even if the parent links were to form a ring.
    for (int c = 0; ptglTop->parent && c < 200; ++c)
        ptglTop = ptglTop->parent;
    if (ptglTop->ilang > 0)
        return ptglTop->ilang;
    return ptglTop->doc ? ptglTop->doc->ilang : 0;
}

// Gives the document of the nearest list upwards that has one. At a topmost list without a
// document the result is null, so callers must compare it rather than follow it.
Doc* DocOfList(const Tgl* ptgl)
{
    for (int c = 0; ptgl && c < 200; ++c, ptgl = ptgl->parent)
        if (ptgl->doc || !ptgl->parent)
            return ptgl->doc;
    return nullptr;
}

bool FParseWanted(uint32_t grf) { return (grf & grfLookupParse) || LookupPrefs().ParseBeforeLookup; }

// The preference stands for the flag until every caller passes it on.
bool FAllLanguages(uint32_t grf) { return (grf & grfLookupAllLanguages) || LookupPrefs().MatchAllLanguages; }

// The last level of a dotted name.
const char* PchLastLevel(const char* sz)
{
    // The separator search is expected to stop on the ending null byte when the name has one level
    // only; the whole name is then the last level.
    const char* pchSep = PchLastNameSep(sz);
    return *pchSep ? pchSep + 1 : sz;
}

// Takes lengths because entry names are counted and compared in place. Unequal lengths fail first,
// which also keeps the loop inside both names.
bool FBytesEqual(const char* a, int ca, const char* b, int cb, bool fCase)
{
    if (ca != cb)
        return false;
    for (int i = 0; i < ca; ++i)
        if (fCase ? a[i] != b[i] : CompareCharFold(a[i], b[i]) != 0)
            return false;
    return true;
}

bool FBeginsWith(const char* pch, int cch, const char* szPrefix, int cchPrefix, bool fCase)
{
    return cch >= cchPrefix && FBytesEqual(pch, cchPrefix, szPrefix, cchPrefix, fCase);
}

// A found entry counts when its type is accepted, it is not a reference entry, a variable of
// the reference's own document was declared at or before it, and it passes the container filter.
bool FEntryCounts(const TagRef* pref, Tgl* ptgl, const Tgle* pe, bool fContainerFilter)
{
    if (!FTtInTtm(pref->ttmAccept, pe->tt) || FTtInTtm(ttmRefEntries, pe->tt))
        return false;
    if ((pe->tt == ttVariable || pe->tt == ttParameter || pe->tt == ttTemplateParam) && pref->doc &&
        DocOfList(ptgl) == pref->doc) {
        if (pe->lnName > pref->lnName || (pe->lnName == pref->lnName && pe->ichName > pref->ichName))
            return false;
    }
    if (fContainerFilter) {
        // The owner's type is folded by TypeClassOf because pref->ttContainer was folded the same
        // way in TagRefSetQualName; comparing the raw type would refuse matching owners. An entry
        // without an owner fails.
        const Tgle* pOwner = TglParentEntry(ptgl);
        if (!pOwner || TypeClassOf(pOwner->tt) != pref->ttContainer)
            return false;
    }
    return true;
}

// Adds entry i: 1 to go on, 0 when the list is full, -1 when it cannot grow (a lookup that lost
// a result must not pass for one that found nothing).
int AddEntry(uint32_t grf, Tll* ptll, Tgl* ptgl, int i, int cMax)
{
    TagLoc loc;
    TagLocFromTgle(&loc, ptgl, i);
    if (grf & grfLookupInterruptible)
        loc.grf |= fLocInterruptible;
    // A directive that could not be added is passed over and the search goes on; for other types
    // the failure ends the whole lookup.
    if (!FAddToTll(ptll, &loc) && loc.info.tt != ttDirective)
        return -1;
    // The entry that brings the count to cMax is kept, and the 0 then tells the caller to stop.
    return CTll(ptll) < cMax ? 1 : 0;
}

// AddEntry for an entry that counts; 1 (go on) for one that does not.
int AddIfCounts(const TagRef* pref, uint32_t grf, Tll* ptll, Tgl* ptgl, int i, bool fContainerFilter, int cMax)
{
    return FEntryCounts(pref, ptgl, PtgleAt(ptgl, i), fContainerFilter) ? AddEntry(grf, ptll, ptgl, i, cMax) : 1;
}

// The count comes from the entry's full qualified name, so it includes the owners above this list
// and not just the depth below it.
int CLevelsOfEntry(const Tgl* ptgl, int i)
{
    Sad sad;
    SetSadFromTgle(ptgl, i, &sad);
    return (int)sad.cLevels;
}

// ---- Missing-symbol cache ----

struct MissingEntry {
    // Holds only the flag bits in grfMissingKey, so lookups that differ in other flags share one
    // entry.
    uint32_t grf;
    Ttm      ttmPrefer;
    Ttm      ttmAccept;
    // Where the name was asked and how: locals, case and language change the answer.
    const Doc* doc;
    // Part of the key because FEntryCounts refuses variables declared after the reference: the
    // same name can be missing at one line and found further down.
    int32_t  lnName, ichName;
    int32_t  lang, ttContainer;
    bool     fMatchCase;
    // The name from its last character to its first. Names that share a long qualifier thus differ
    // within the first few bytes compared, as "A.B.x" and "A.B.y" become "x.B.A" and "y.B.A".
    char     szReversed[256];
};

Plex* pplMissing;   // sorted MissingEntry, null until first use

// A total order over all fields of the key. The search and the insert position both depend on it,
// so a field added to MissingEntry has to be compared here too, or two different questions would
// share one answer.
int CompareMissing(const MissingEntry* pa, const MissingEntry* pb)
{
    int c = strcmp(pa->szReversed, pb->szReversed);
    if (c)
        return c;
    if (pa->grf != pb->grf)
        return pa->grf < pb->grf ? -1 : 1;
    for (int i = 0; i < 8; ++i)
        if (pa->ttmAccept.rgw[i] != pb->ttmAccept.rgw[i])
            return pa->ttmAccept.rgw[i] < pb->ttmAccept.rgw[i] ? -1 : 1;
    for (int i = 0; i < 8; ++i)
        if (pa->ttmPrefer.rgw[i] != pb->ttmPrefer.rgw[i])
            return pa->ttmPrefer.rgw[i] < pb->ttmPrefer.rgw[i] ? -1 : 1;
    // std::less gives an order for pointers into unrelated objects, which a plain < does not
    // promise.
    if (pa->doc != pb->doc)
        return std::less<const Doc*>()(pa->doc, pb->doc) ? -1 : 1;
    const int32_t rga[] = {pa->lnName, pa->ichName, pa->lang, pa->ttContainer, pa->fMatchCase};
    const int32_t rgb[] = {pb->lnName, pb->ichName, pb->lang, pb->ttContainer, pb->fMatchCase};
    for (size_t i = 0; i < sizeof rga / sizeof rga[0]; ++i)
        if (rga[i] != rgb[i])
            return rga[i] < rgb[i] ? -1 : 1;
    return 0;
}

void MakeMissingKey(MissingEntry* pe, const char* szReversed, uint32_t grf, const Ttm* pttmPrefer,
                    const Ttm* pttmAccept, const TagRef* pref)
{
    // Clearing first gives a key made without a reference definite values (no document, position
    // 0), so two such keys compare equal.
    memset(pe, 0, sizeof(*pe));
    if (pref) {
        pe->doc = pref->doc;
        pe->lnName = pref->lnName;
        pe->ichName = pref->ichName;
        pe->lang = pref->lang;
        pe->ttContainer = pref->ttContainer;
        pe->fMatchCase = (pref->flags & fRefMatchCase) != 0;
    }
    // strcmp orders bytes as unsigned: the byte order the cache keeps.
    CopyRangeToSz(pe->szReversed, sizeof pe->szReversed, szReversed, szReversed + strlen(szReversed));
    pe->grf = grf & grfMissingKey;
    pe->ttmPrefer = *pttmPrefer;
    pe->ttmAccept = *pttmAccept;
}

void ReverseName(const char* sz, char* szOut)
{
    // A name longer than cchSadNameMax keeps its beginning, and only that part is reversed. Adding
    // and asking both come through here, so they cut alike.
    int n = (int)strlen(sz);
    n = n > cchSadNameMax ? cchSadNameMax : n;
    for (int i = 0; i < n; ++i)
        szOut[i] = sz[n - 1 - i];
    szOut[n] = 0;
}

// Counts the calls of FProjSourceSearch, including those where no project could be opened.
int cProjSourceSearches;

// Paths ignore the case of letters only: the name fold would make "a[1].c" and "a{1}.c" one file.
int ComparePathNoCase(const char* a, const char* b)
{
    // Only A to Z are folded, and bytes are taken as unsigned, so characters above 127 sort after
    // ASCII whatever the sign of char.
    auto lower = [](char ch) { return (uint8_t)(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch); };
    for (;; ++a, ++b) {
        int c = lower(*a) - lower(*b);
        if (c || !*a)
            return c;
    }
}


// Location order for dropping duplicates: file, first line, qualified name.
int CompareLocOrder(const void* pv1, const void* pv2)
{
    const SadInfo& a = ((const TagLoc*)pv1)->info;
    const SadInfo& b = ((const TagLoc*)pv2)->info;
    int c = ComparePathNoCase(a.sad.szPath, b.sad.szPath);
    if (c)
        return c;
    if (a.lnFirst != b.lnFirst)
        return a.lnFirst < b.lnFirst ? -1 : 1;
    return strcmp(a.sad.szName, b.sad.szName);
}

bool FSameDeclaration(const TagLoc* pa, const TagLoc* pb)
{
    const SadInfo& a = pa->info;
    const SadInfo& b = pb->info;
    // The project and file ids are compared as well as what the sort looks at, so one path and
    // line reached through two projects stays as two results.
    return strcmp(a.sad.szName, b.sad.szName) == 0 && a.sad.projectId == b.sad.projectId &&
           a.sad.rnFile == b.sad.rnFile && ComparePathNoCase(a.sad.szPath, b.sad.szPath) == 0 && a.lnFirst == b.lnFirst;
}

// A function's definition goes before the prototypes and external declarations of the same
// qualified name that come ahead of it; the order stays otherwise.
void DefinitionsBeforeTheirDeclarations(Tll* ptll)
{
    // After a move the declaration stands at i + 1 and is looked at again in the next round, where
    // it can be passed by a further definition of the same name.
    for (int i = 0; i < CTll(ptll); ++i) {
        if (!FTtInTtm(ttmExternDecl, PlocAt(ptll, i)->info.tt))
            continue;
        for (int j = i + 1; j < CTll(ptll); ++j) {
            const TagLoc* pdef = PlocAt(ptll, j);
            // A match is a function type that is not itself a declaration and has exactly the same
            // qualified name, case included.
            if (FTtInTtm(ttmExternDecl, pdef->info.tt) || !FTtInTtm(ttmFunctionOrProto, pdef->info.tt) ||
                strcmp(pdef->info.sad.szName, PlocAt(ptll, i)->info.sad.szName) != 0)
                continue;
            // The definition is copied out because the shift below overwrites its slot. With a
            // prototype P at 0, an unrelated X at 1 and the definition D at 2, the order becomes
            // D, P, X.
            TagLoc loc;
            CopyTagLoc(&loc, pdef);
            for (int k = j; k > i; --k)
                CopyTagLoc(PlocAt(ptll, k), PlocAt(ptll, k - 1));
            CopyTagLoc(PlocAt(ptll, i), &loc);
            break;
        }
    }
}

// Drops the results for which fDrop holds.
template <typename F>
void TllDropIf(Tll* ptll, F fDrop)
{
    // Runs from the end so that a deletion moves only results that were already tested.
    for (int i = CTll(ptll) - 1; i >= 0; --i)
        if (fDrop(PlocAt(ptll, i)))
            TllDeleteAt(ptll, i, 1);
}

// When some result satisfies fKeep, drops those that do not.
template <typename F>
void TllKeepIfAny(Tll* ptll, F fKeep)
{
    // When nothing satisfies fKeep the list stays whole: a preference may narrow the results but
    // never empties them.
    for (int i = 0; i < CTll(ptll); ++i)
        if (fKeep(PlocAt(ptll, i))) {
            TllDropIf(ptll, [&](const TagLoc* ploc) { return !fKeep(ploc); });
            return;
        }
}

bool FAnyOfTypes(const Tll* ptll, std::initializer_list<int> rgtt)
{
    for (int i = 0; i < CTll(ptll); ++i)
        for (int tt : rgtt)
            if (PlocAt(ptll, i)->info.tt == tt)
                return true;
    return false;
}

void DropTypesWhen(Tll* ptll, std::initializer_list<int> rgttKeep, std::initializer_list<int> rgttDrop)
{
    // The types to drop go only when something better is present; a list holding nothing but the
    // weaker types is left alone.
    if (!FAnyOfTypes(ptll, rgttKeep) || !FAnyOfTypes(ptll, rgttDrop))
        return;
    TllDropIf(ptll, [&](const TagLoc* ploc) {
        for (int tt : rgttDrop)
            if (ploc->info.tt == tt)
                return true;
        return false;
    });
}

// Compares language families rather than languages, so results from a related language of the same
// family stay.
void DropOtherFamilies(Tll* ptll, int lang)
{
    int family = IlangFamily(lang);
    TllDropIf(ptll, [&](const TagLoc* ploc) { return IlangFamily(ploc->info.ilang) != family; });
}

// Counts the matching characters up to the first difference or the end of either name. Without
// case, "GetName" and "getnode" have 4 in common.
int CchCommonName(const char* a, const char* b, bool fCase)
{
    int n = 0;
    while (a[n] && b[n] && (fCase ? a[n] == b[n] : CompareCharFold(a[n], b[n]) == 0))
        ++n;
    return n;
}

// The name scan of a prefix goes on while the entry's name begins with the searched one,
// ignoring case and leading underscores.
bool FPrefixContinues(const char* szName, const Tgle* pe)
{
    const char* pch = pe->rgchName;
    int cch = pe->cchName;
    // Underscores are skipped on both sides, so a search for "fo" runs on over "__foo". This test
    // only decides when to stop the scan; whether an entry is a result is decided by FBeginsWith.
    while (cch && *pch == '_') {
        ++pch;
        --cch;
    }
    while (*szName == '_')
        ++szName;
    for (; *szName; ++szName, ++pch, --cch)
        if (!cch || CompareCharFold(*szName, *pch) != 0)
            return false;
    return true;
}

bool FRegionLoc(const TagLoc* ploc) { return (ploc->info.grf & fSadiLocal) != 0; }

}  // namespace

// A type outside the table, such as -1, gets 10000, which ranks it behind most types instead of
// reading past the array.
int WeightOfType(int tt) { return tt >= 0 && tt < cTt ? rgWeight[tt] : 10000; }

// Folds the class-like types into one, so that a container given as a class also matches a
// structure, union, package or namespace. The template placeholder has a class of its own.
int TypeClassOf(int tt)
{
    switch (tt) {
    case ttStructure: case ttUnion: case ttClassPlaceholder: case ttPackage: case ttNamespace: case ttImportedPackage:
        return ttClass;
    case ttClassTemplatePlaceholder:
        return ttClassTemplate;
    default:
        return tt;
    }
}

// Sorts by name, then puts parameters and locals behind the rest, then entries without a body
// behind those with one, and last by type weight. Each rule is reached only when those before it
// are equal.
int CompareLocForRank(const TagLoc* pa, const TagLoc* pb)
{
    int c = CompareNameSz(pa->info.sad.szName, pb->info.sad.szName);
    if (c)
        return c;
    bool fLateA = pa->info.tt == ttParameter || FRegionLoc(pa);
    bool fLateB = pb->info.tt == ttParameter || FRegionLoc(pb);
    if (fLateA != fLateB)
        return fLateA ? 1 : -1;
    bool fNoBodyA = FTtInTtm(ttmNoBody, pa->info.tt) || FTtInTtm(ttmPrototype, pa->info.tt);
    bool fNoBodyB = FTtInTtm(ttmNoBody, pb->info.tt) || FTtInTtm(ttmPrototype, pb->info.tt);
    if (fNoBodyA != fNoBodyB)
        return fNoBodyA ? 1 : -1;
    // The weights are small, so the difference cannot overflow.
    return WeightOfType(pa->info.tt) - WeightOfType(pb->info.tt);
}

void TagRefSetQualName(TagRef* pref, const char* szName)
{
    const Sad& sadContainer = pref->container.sad;
    if (sadContainer.cLevels > 0) {
        ClearSad(&pref->qualName);
        CopySad(&pref->qualName, &sadContainer);
        // The ids and path copied from the container belong to the container's own record. They
        // are reset so that the new name is not tied to one project or file.
        pref->qualName.projectId = pref->qualName.rnSym = pref->qualName.rnFile = -1;
        pref->qualName.szPath[0] = 0;
        SadAppendNamed(&pref->qualName, szName, 0);
        pref->ttContainer = TypeClassOf(pref->container.tt);
    } else {
        ClearSad(&pref->qualName);
        SadSetQualName(&pref->qualName, szName, 0);
        // -1 turns the container filter off in TagRefSearchTgl.
        pref->ttContainer = -1;
    }
}

// True means the search may go on with the next source, also when nothing was found or the result
// list is full. False means an interrupt or a result that could not be stored, and the caller must
// give up the whole lookup.
bool TagRefSearchTgl(TagRef* pref, uint32_t grf, Tll* ptll, Tgl* ptgl)
{
    // An empty name being typed lists the list's names; an empty exact name has none.
    if (!FTglChild(ptgl) || (pref->qualName.cLevels == 0 && (pref->flags & fRefExactName)))
        return true;
    int langList = LangOfList(ptgl);
    // Pages of the HTML family can hold code in other languages, so the language test is skipped
    // when either side is one.
    if (!FAllLanguages(grf) && !FHtmlFamily(langList) && !FHtmlFamily(pref->lang) &&
        IlangFamily(langList) != IlangFamily(pref->lang))
        return true;
    // A list still being filled in bulk is not in order, and both branches below rely on names
    // being sorted.
    if (FTglInBulk(ptgl))
        TglSortBulk(ptgl);
    const bool fInterruptible = (grf & grfLookupInterruptible) != 0;
    const bool fCase = (pref->flags & fRefMatchCase) != 0;
    const Sad& qual = pref->qualName;
    // Kept between 1 and cLevelsMax: an empty name still counts as one level, and the indexes into
    // rgInstance below stay inside the array.
    int cLevels = qual.cLevels > (uint32_t)cLevelsMax ? cLevelsMax : qual.cLevels < 1 ? 1 : (int)qual.cLevels;
    char szName[256];
    snprintf(szName, sizeof szName, "%s", PchLastLevel(qual.szName));
    int cchName = (int)strlen(szName);
    // The filter is on only for a known container that is not class-like. An instance of 255 on
    // the level above the name switches it off; with two levels that is rgInstance[0].
    bool fContainerFilter = pref->ttContainer >= 0 && TypeClassOf(pref->ttContainer) != ttClass &&
                            !(cLevels >= 2 && qual.rgInstance[cLevels - 2] == 255);

    if (pref->flags & fRefExactName) {
        // The name in every list its qualifier leads to: a method defined outside its class
        // stands below a placeholder of the class's name, beside the class.
        Tgl* rgptglAt[cQualifierListsMax];
        int cLists = CTglListsOfQualifier(ptgl, &qual, FParseWanted(grf), fInterruptible, false, rgptglAt,
                                          cQualifierListsMax);
        // A negative count means that finding the lists was cut short, so the lookup must not go
        // on as if there were none.
        if (cLists < 0)
            return false;
        unsigned char stName[256];
        StCutFromSz(szName, stName);
        for (int iList = 0; iList < cLists; ++iList) {
            Tgl* ptglAt = rgptglAt[iList];
            if (FTglInBulk(ptglAt))
                TglSortBulk(ptglAt);
            int iAt = -1;
            if (!FTglFindByName(ptglAt, stName, 255, &iAt))
                continue;
            // The search may land anywhere in a run of equal names. Stepping back to the first one
            // keeps earlier overloads from being missed.
            while (iAt > 0 && CompareNameSt(PtgleAt(ptglAt, iAt - 1)->StName(), stName) == 0)
                --iAt;
            for (int i = iAt; i < CTgle(ptglAt); ++i) {
                const Tgle* pe = PtgleAt(ptglAt, i);
                if (CompareNameSt(pe->StName(), stName) > 0)
                    break;
                if (pe->flags & fTgleHidden)
                    continue;
                // The name order can treat different spellings as equal, so the bytes are compared
                // again, with case when the reference asks for it.
                if (!FBytesEqual(pe->rgchName, pe->cchName, szName, cchName, fCase))
                    continue;
                int r = AddIfCounts(pref, grf, ptll, ptglAt, i, fContainerFilter, cExactResultsMax);
                // Both outcomes leave all the lists: a full result list ends with true, a failed
                // addition with false.
                if (r <= 0)
                    return r == 0;
            }
        }
        // No interrupt test runs between the entries above, so one that arrived meanwhile is
        // reported here.
        return !FCheckInterruptIf(fInterruptible);
    }

    // A prefix: the list itself for one level, the container's list for more.
    Tgl* ptglScan = ptgl;
    if (cLevels >= 2) {
        Sad sadQual;
        ClearSad(&sadQual);
        char szQual[256];
        SadGetQualifier(&qual, szQual);
        SadSetQualName(&sadQual, szQual, 0);
        // The qualifier keeps the instance numbers of its own levels: for "A.B.c" the first two
        // are copied, so the scan stays with the same A and B.
        memcpy(sadQual.rgInstance, qual.rgInstance, cLevels - 1);
        Tgl* ptglAt = nullptr;
        int iAt = -1;
        // A qualifier that leads nowhere gives an empty result, unless the failure came from an
        // interrupt.
        if (!FTglResolveSad(ptgl, &sadQual, FParseWanted(grf), fInterruptible, false, &ptglAt, &iAt))
            return !FCheckInterruptIf(fInterruptible);
        ptglScan = PtgleAt(ptglAt, iAt)->child;
        if (!FTglChild(ptglScan))
            return true;
        if (FTglInBulk(ptglScan))
            TglSortBulk(ptglScan);
    }
    // With an empty last name after a qualifier, one more level is allowed: two levels then accept
    // entries of up to three.
    int cLevelsMaxMatch = cLevels + (cchName == 0 && cLevels >= 2 ? 1 : 0);
    int iStart = 0;
    if (cchName) {
        unsigned char stName[256];
        // The return value is not used, because a prefix need not be the whole name of an entry;
        // only the starting index matters.
        FTglFindByName(ptglScan, StCutFromSz(szName, stName), 255, &iStart);
    }
    for (int i = iStart; i < CTgle(ptglScan); ++i) {
        if ((i - iStart) % cInterruptStride == 0 && FCheckInterruptIf(fInterruptible))
            return false;
        const Tgle* pe = PtgleAt(ptglScan, i);
        // Ends the scan at the first entry outside the loose prefix. The stricter case test
        // further down only skips, since matching entries can follow one that differs in case.
        if (!FPrefixContinues(szName, pe))
            break;
        if (pe->flags & fTgleHidden)
            continue;
        if (!FBeginsWith(pe->rgchName, pe->cchName, szName, cchName, fCase))
            continue;
        // Local entries are exempt from the depth limit, as their qualified names carry the levels
        // of the function around them.
        if (!(pe->flags & fTgleLocal) && CLevelsOfEntry(ptglScan, i) > cLevelsMaxMatch)
            continue;
        int r = AddIfCounts(pref, grf, ptll, ptglScan, i, fContainerFilter, cPrefixResultsMax);
        if (r <= 0)
            return r == 0;
    }
    return true;
}

namespace {

// A project opened for a lookup is let go; it stays open in the background unless the option
// keeps such projects closed.
void ReleaseLookupProject(int32_t iproj)
{
    if (KeepProjectsClosedOption) {
        ProjRelease(iproj);
        return;
    }
    // The release has to fall between these two calls; they are what lets the project stay open in
    // the background once the lookup lets go of it.
    HoldProjectCloses();
    ProjRelease(iproj);
    ReleaseProjectCloses();
}

// Opens a project read-only and quietly: -1, with no error left, when it cannot be had.
int32_t IprojOpenForLookup(const char* szPath, bool fAlertsAllowed)
{
    char szFile[256];
    // The length test catches a cut path: ".corproj" takes 8 characters, so a path of 247 still
    // fits in the 256 bytes and one of 248 is refused.
    if (snprintf(szFile, sizeof szFile, "%s.corproj", szPath) >= (int)sizeof szFile || !FFileExists(szFile)) {
        ErcClear();
        return -1;
    }
    if (!fAlertsAllowed)
        SuppressAlerts();
    int32_t iproj = IprojOpenProjectEx(szPath, false, -1, true, true);
    // Resumed before the result is looked at, so alerts come back whether or not the project
    // opened.
    if (!fAlertsAllowed)
        ResumeAlerts();
    if (iproj < 0)
        ErcClear();
    return iproj;
}

bool FSearchOpenedProject(TagRef* pref, uint32_t grf, Tll* ptll, int32_t iproj)
{
    // The current project has its own step in FTagRefSearchSources, so it is not searched again
    // when a list names it. The open is released all the same, also after a search that was cut
    // short.
    bool fOk = iproj == iprojCurrent || ProjSearchSymbols(iproj, pref, grf, ptll);
    ReleaseLookupProject(iproj);
    return fOk;
}

// The listed item named as the list has it: a bare name in the project list becomes its path.
void ResolveListedProject(const char* szItem, char* szPath)
{
    snprintf(szPath, 256, "%s", szItem);
    char szTry[256];
    // The item is tried in a copy because RnProjFromPath can replace a bare name with its path;
    // when it finds no project, the text as listed is used without its extension.
    snprintf(szTry, sizeof szTry, "%s", szItem);
    if (RnProjFromPath(szTry) >= 0)
        snprintf(szPath, 256, "%s", szTry);
    else
        CmpRemoveExt(szPath, ".corproj");
    ErcClear();
}

// The Base project's path once its folder could be had, and the projects folder it is in: a
// new projects folder (the Paths key changed) finds it again.
char szBaseProject[256];
char szBaseProjectsDir[256];

}  // namespace

void GetBaseProjectPath(char* szBuf)
{
    char szProjects[256], szDir[256];
    GetProjectsDir(szProjects);
    // The kept path is good only while the projects folder is the one it was made for.
    if (szBaseProject[0] && strcmp(szProjects, szBaseProjectsDir) == 0) {
        strcpy(szBuf, szBaseProject);
        return;
    }
    // Forgotten first, so a failure below leaves nothing cached and the next call tries again.
    szBaseProject[0] = 0;
    MakePath(szProjects, "Base", szDir);
    if (FDirExists(szDir) || FMakeDir(szDir)) {
        MakePath(szDir, "Base", szBaseProject);
        strcpy(szBaseProjectsDir, szProjects);
        strcpy(szBuf, szBaseProject);
        return;
    }
    ErcClear();
    // When the folder can be neither found nor made, the caller gets the folder's path without a
    // project name, and no error stays pending.
    strcpy(szBuf, szDir);
}

// After true the caller holds an open project and must release it, as FSearchOpenedProject does.
bool FOpenBaseProject(int32_t* piproj, bool fAlertsAllowed)
{
    char szPath[256];
    GetBaseProjectPath(szPath);
    *piproj = IprojOpenForLookup(szPath, fAlertsAllowed);
    return *piproj >= 0;
}

// A source that cannot be had is not a failure: the result is true, and *pfOpened tells whether
// anything was searched. False comes only from the search itself.
bool FProjSourceSearch(TagRef* pref, uint32_t grf, Tll* ptll, ProjSource src, const char* szProject, bool* pfOpened)
{
    ++cProjSourceSearches;
    if (pfOpened)
        *pfOpened = false;
    int32_t iproj = -1;
    switch (src) {
    case projsrcCurrent:
        if (iprojCurrent < 0 || !FProjOpen(iprojCurrent))
            return true;
        if (pfOpened)
            *pfOpened = true;
        // The current project was not opened here, so unlike the other two sources it is not
        // released.
        return ProjSearchSymbols(iprojCurrent, pref, grf, ptll);
    case projsrcListed: {
        char szPath[256];
        ResolveListedProject(szProject ? szProject : "", szPath);
        if (!szPath[0] || (iproj = IprojOpenForLookup(szPath, false)) < 0)
            return true;
        break;
    }
    case projsrcBase:
        if (!FOpenBaseProject(&iproj, false))
            return true;
        break;
    }
    if (pfOpened)
        *pfOpened = true;
    return FSearchOpenedProject(pref, grf, ptll, iproj);
}

int CProjSourceSearches() { return cProjSourceSearches; }

namespace {

// One item of a project list: ".corproj" dropped; one that cannot be had is passed over.
bool FSearchListItem(TagRef* pref, uint32_t grf, Tll* ptll, char* szItem)
{
    if (FSuffixSzNoCase(szItem, ".corproj"))
        szItem[strlen(szItem) - 8] = 0;
    if (!szItem[0])
        return true;
    bool fOpened = false;
    if (!FProjSourceSearch(pref, grf, ptll, projsrcListed, szItem, &fOpened))
        return false;
    if (!fOpened)
        ErcClear();
    return true;
}

// The import projects of an imported-library list, in its order.
bool FSearchImportList(TagRef* pref, uint32_t grf, Tll* ptll, const Stl* stl)
{
    // A null list has nothing to search and gives true.
    for (int i = 0; stl && i < stl->count; ++i) {
        // Asked before each item, because opening a project can take long.
        if (FCheckInterruptIf((grf & grfLookupInterruptible) != 0))
            return false;
        char szProject[256];
        GetImportedLibProject(stl, i, szProject);
        if (!FSearchListItem(pref, grf, ptll, szProject))
            return false;
    }
    return true;
}

}  // namespace

// Items are separated by blanks, commas, semicolons or line ends, and quotes keep blanks inside an
// item. The text "C:\My Libs\a";b, c gives three items. They are searched in the order written.
bool FTagRefSearchProjectList(TagRef* pref, uint32_t grf, Tll* ptll, const char* szList)
{
    const char* pch = szList;
    char szItem[256];
    for (;;) {
        while (*pch == ' ' || *pch == '\t' || *pch == ',' || *pch == ';' || *pch == '\r' || *pch == '\n')
            ++pch;
        if (!*pch)
            return true;
        const char* pchFirst = pch;
        const char* pchLim;
        if (*pch == '"') {
            pchFirst = ++pch;
            // A missing closing quote lets the item run to the end of the text.
            while (*pch && *pch != '"')
                ++pch;
            pchLim = pch;
            if (*pch)
                ++pch;
        } else {
            while (*pch && *pch != ' ' && *pch != '\t' && *pch != ',' && *pch != ';' && *pch != '\r' && *pch != '\n')
                ++pch;
            pchLim = pch;
        }
        // pch already stands behind the item, so skipping it cannot loop.
        if (pchLim - pchFirst >= (int)sizeof szItem)
            continue;   // no project path is this long
        CopyRangeToSz(szItem, sizeof szItem, pchFirst, pchLim);
        if (!FSearchListItem(pref, grf, ptll, szItem))
            return false;
    }
}

bool FTagRefSearchSources(TagRef* pref, uint32_t grf, Tll* ptll)
{
    const bool fExact = (pref->flags & fRefExactName) != 0;
    const bool fInterruptible = (grf & grfLookupInterruptible) != 0;
    // A hit is an answer: the function returns true with nothing added, and no source is opened.
    // Prefix lookups are not cached, since each typed character changes the question.
    if (fExact && MissingSymbolCacheOption &&
        FMissingCacheHas(pref->qualName.szName, grf, &pref->ttmPrefer, &pref->ttmAccept, pref))
        return true;
    const bool fCurrentProject = iprojCurrent >= 0;
    const bool fParse = FParseWanted(grf);
    if ((grf & grfLookupSymbols) && !(grf & grfLookupNoOpenDocs)) {
        for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
            if (FCheckInterruptIf(fInterruptible))
                return false;
            if (pdoc->flags & (fDocClip | fDocHidden | fDocScratch))
                continue;
            if (fCurrentProject) {
                // Documents that belong to no project are still searched under this preference.
                if (LookupPrefs().SearchOnlyProjectFiles && pdoc->iproj >= 0 && pdoc->iproj != iprojCurrent)
                    continue;
                if (grf & grfLookupNoCurrentProject) {
                    // With the current project left out, only the reference's own document remains
                    // of the open ones.
                    if (pdoc != pref->doc)
                        continue;
                } else if (pdoc != pref->doc && pdoc->iproj == iprojCurrent &&
                           !(pdoc->flags & (fDocDirty | fDocProjFileStale))) {
                    continue;   // the project's records hold it
                }
            }
            // Only macro files and documents of language 4 are brought up to date here. One that
            // is being parsed right now is left alone, so the parse is not entered a second time.
            if (fParse && ((pdoc->flags & fDocMacroFile) || pdoc->ilang == 4) && !FDocParsing(pdoc))
                FUpdateDocSymbols(pdoc, false);
            if (!TagRefSearchTgl(pref, grf, ptll, pdoc->tgl))
                return false;
        }
    }
    if (fCurrentProject && !(grf & grfLookupNoCurrentProject)) {
        if (FCheckInterruptIf(fInterruptible))
            return false;
        if (!FProjSourceSearch(pref, grf, ptll, projsrcCurrent, nullptr, nullptr))
            return false;
    }
    if (!(grf & grfLookupNoOtherProjects)) {
        const LookupPreferences& prefs = LookupPrefs();
        // An exact lookup turns to the libraries only while it has no result; a prefix lookup
        // gathers from them in any case. The test is made once for both lists, so the list for all
        // projects is searched even when the project's own list had a match.
        if (prefs.SearchImportLibs && (CTll(ptll) == 0 || !fExact)) {
            if (fCurrentProject && !FSearchImportList(pref, grf, ptll, PImportedLibsOfProj(iprojCurrent)))
                return false;
            if (!FSearchImportList(pref, grf, ptll, PGlobalImportedLibs()))
                return false;
        }
        // Without results the path is searched whenever the preference allows it. With results an
        // exact lookup skips it, and a prefix lookup searches it only on grfLookupAlwaysPath, or
        // on the preference unless grfLookupNotPathAlways forbids that.
        bool fPath = prefs.SearchProjectPath &&
                     (CTll(ptll) == 0 ||
                      (!fExact && ((grf & grfLookupAlwaysPath) ||
                                   (prefs.AlwaysSearchProjectPath && !(grf & grfLookupNotPathAlways)))));
        if (fPath && !FTagRefSearchProjectList(pref, grf, ptll, prefs.ProjectSymbolPathPath))
            return false;
        if (FCheckInterruptIf(fInterruptible))
            return false;
        // The Base project is a last resort, opened only when every source before it gave nothing.
        if (CTll(ptll) > 0)
            return true;
        bool fOpened = false;
        if (!FProjSourceSearch(pref, grf, ptll, projsrcBase, nullptr, &fOpened))
            return false;
    } else if (FCheckInterruptIf(fInterruptible)) {
        return false;
    }
    // Only a completed search gets here, since interrupts return earlier. The reference's document
    // must have been parsed: before that its own names could still be unknown, and the cache would
    // go on denying them.
    if (CTll(ptll) == 0 && fExact && pref->doc && FDocParsed(pref->doc))
        MissingCacheAdd(pref->qualName.szName, grf, &pref->ttmPrefer, &pref->ttmAccept, pref);
    return true;
}

bool FTagRefFilterResults(Tll* ptll, TagRef* pref, uint32_t grf, bool fAll, bool fInterruptible)
{
    if (!(grf & grfLookupSymbols))
        return true;
    if (!(pref->flags & fRefExactName))
        return FTagRefRankPrefix(ptll, pref, grf, fInterruptible);
    // fAll keeps the alternatives and removes only the types that a stronger one stands in for;
    // otherwise the preferred types narrow the list and duplicates go.
    if (CTll(ptll) > 1 && fAll) {
        DropTypesWhen(ptll, {ttMemberFunction, ttMemberPrototype}, {ttFunction, ttPrototype});
        DropTypesWhen(ptll, {ttClass}, {ttClassPlaceholder});
        DropTypesWhen(ptll, {ttClassTemplate}, {ttClassTemplatePlaceholder});
    } else if (CTll(ptll) > 1) {
        auto fPreferred = [&](const TagLoc* ploc) {
            int tt = ploc->info.tt;
            // Aliases count as preferred whatever the mask says, while a preferred type without a
            // body does not, so a real definition pushes out mere declarations.
            return tt == ttAlias || (FTtInTtm(pref->ttmPrefer, tt) && !FTtInTtm(ttmNoBody, tt));
        };
        TllKeepIfAny(ptll, fPreferred);
        if (CTll(ptll) > 1) {
            // Sorting brings equal declarations next to each other, which the comparison of
            // neighbours needs. The move of definitions comes afterwards, because a sort would
            // undo it.
            ptll->locs.Sort(CompareLocOrder);
            for (int i = CTll(ptll) - 1; i > 0; --i)
                if (FSameDeclaration(PlocAt(ptll, i - 1), PlocAt(ptll, i)))
                    TllDeleteAt(ptll, i, 1);
            DefinitionsBeforeTheirDeclarations(ptll);
        }
    }
    if (FCheckInterruptIf(fInterruptible))
        return false;
    if (!FAllLanguages(grf) && pref->lang >= 0)
        DropOtherFamilies(ptll, pref->lang);
    // A negative cArgs means the number of arguments is unknown. With 2 arguments and overloads
    // taking 1 and 2, only the second stays; if no overload fits, all stay.
    if (pref->cArgs >= 0 && CTll(ptll) > 1) {
        auto fTakes = [&](const TagLoc* ploc) {
            return FTtInTtm(ttmFunctionOrProto, ploc->info.tt) && (int)ploc->info.parserA == pref->cArgs;
        };
        TllKeepIfAny(ptll, fTakes);
    }
    return true;
}

bool FTagRefRankPrefix(Tll* ptll, TagRef* pref, uint32_t grf, bool fInterruptible)
{
    char szFunction[256] = {};
    bool fFunction = false;
    if (pref->doc && pref->lnCaret != 0 && pref->ichCaret != 0 && FTglChild(pref->doc->tgl)) {
        // The function whose body holds the caret: an owner of the innermost list, or, when its
        // body has no list of its own, the entry there.
        Tgl* ptglFn = nullptr;
        int iFn = -1;
        Tgl* ptglIn = TglInnermostListAtPos(pref->doc, pref->lnCaret, pref->ichCaret, fInterruptible);
        // No list at all means the search for it was interrupted.
        if (!ptglIn)
            return false;
        int iAt = TglSmallestAt(ptglIn, pref->lnCaret, pref->ichCaret);
        if (iAt >= 0 && FTtInTtm(ttmFunctionLike, PtgleAt(ptglIn, iAt)->tt)) {
            ptglFn = ptglIn;
            iFn = iAt;
        } else {
            TglAncestorOfTypes(ptglIn, &ptglFn, &iFn, &ttmFunctionLike);
        }
        if (iFn >= 0 && ptglFn) {
            Sad sad;
            SadFromTgle(ptglFn, iFn, &sad);
            snprintf(szFunction, sizeof szFunction, "%s", sad.szName);
            fFunction = true;
        }
    }
    if (!FAllLanguages(grf) && pref->lang >= 0)
        DropOtherFamilies(ptll, pref->lang);
    // Sorting also places results of equal name and type next to each other, which the removal of
    // duplicates below relies on.
    ptll->locs.Sort([](const void* a, const void* b) {
        return CompareLocForRank((const TagLoc*)a, (const TagLoc*)b);
    });
    int cchFunction = (int)strlen(szFunction);
    for (int i = 0; i < CTll(ptll);) {
        if (i % cInterruptStride == 0 && FCheckInterruptIf(fInterruptible))
            return false;
        const TagLoc* ploc = PlocAt(ptll, i);
        // Locals stay only when their qualified name begins with that of the function around the
        // caret. In "A.f" the local "A.f.x" stays and "A.g.x" goes.
        if (fFunction && FRegionLoc(ploc) && strncmp(ploc->info.sad.szName, szFunction, cchFunction) != 0) {
            TllDeleteAt(ptll, i, 1);
            continue;
        }
        if (i > 0) {
            const TagLoc* pPrev = PlocAt(ptll, i - 1);
            int tt = ploc->info.tt;
            // Functions and prototypes of one name may be overloads, so they are never taken as
            // duplicates: two variables "A.x" become one entry, two prototypes "A.f" both stay.
            bool fOverload = tt == ttFunction || tt == ttMemberFunction || tt == ttPrototype || tt == ttMemberPrototype;
            if (!fOverload && tt == pPrev->info.tt && strcmp(ploc->info.sad.szName, pPrev->info.sad.szName) == 0) {
                TllDeleteAt(ptll, i, 1);
                continue;
            }
        }
        // Moves on only after a result was kept; after a deletion the next one already stands at
        // i.
        ++i;
    }
    // The current result: the last with exactly the name, else the longest common prefix.
    const char* szName = pref->szName;
    int iCur = -1;
    for (int i = 0; i < CTll(ptll); ++i)
        if (strcmp(PchLastLevel(PlocAt(ptll, i)->info.sad.szName), szName) == 0)
            iCur = i;
    // The first pass respects case, and the second ignores it but runs only when the first found
    // no common character. For "getN" with "GetName" and "getItem", the first pass finds 0 and 3
    // common characters and picks "getItem". On a tie the earlier result wins.
    for (int pass = 0; pass < 2 && iCur < 0; ++pass) {
        int cchBest = 0;
        for (int i = 0; i < CTll(ptll); ++i) {
            int cch = CchCommonName(PchLastLevel(PlocAt(ptll, i)->info.sad.szName), szName, pass == 0);
            if (cch > cchBest) {
                cchBest = cch;
                iCur = i;
            }
        }
    }
    // With no likeness at all, and also for an empty list, the current index is 0.
    ptll->iCur = iCur < 0 ? 0 : iCur;
    return true;
}

// ---- Missing-symbol cache ----

bool FMissingCacheNew()
{
    if (pplMissing)
        return true;
    Plex* ppl = (Plex*)PvAlloc(sizeof(Plex));
    if (!ppl)
        return false;
    // Built in place in memory from PvAlloc, so it must be taken down by an explicit destructor
    // call and FreePv, not by delete.
    new (ppl) Plex(sizeof(MissingEntry), cMissingCacheInitial, false);
    // The constructor cannot report failure; a missing block shows that its storage was not had.
    // The global is set only after this test, so it never points to a half-made cache.
    if (!ppl->hBlock) {
        ppl->~Plex();
        FreePv(ppl);
        return false;
    }
    pplMissing = ppl;
    return true;
}

// The cache can be used again afterwards: the next MissingCacheAdd builds a new one.
void MissingCacheFree()
{
    if (!pplMissing)
        return;
    pplMissing->~Plex();
    FreePv(pplMissing);
    pplMissing = nullptr;
}

int CMissingCacheEntries() { return pplMissing ? pplMissing->count : 0; }

// On a hit *pi is the entry's index, on a miss the place where it must be inserted to keep the
// order. Without a cache it is 0.
bool FMissingCacheSearch(const char* szReversed, uint32_t grf, const Ttm* pttmPrefer, const Ttm* pttmAccept, int* pi,
                         const TagRef* pref)
{
    *pi = 0;
    if (!pplMissing)
        return false;
    MissingEntry key;
    MakeMissingKey(&key, szReversed, grf, pttmPrefer, pttmAccept, pref);
    return pplMissing->FSearchFirst(&key, pi, [](const void* a, const void* b) {
        return CompareMissing((const MissingEntry*)a, (const MissingEntry*)b);
    }) != 0;
}

bool FMissingCacheHas(const char* szQualName, uint32_t grf, const Ttm* pttmPrefer, const Ttm* pttmAccept,
                      const TagRef* pref)
{
    if (!pplMissing)
        return false;
    char szReversed[256];
    ReverseName(szQualName, szReversed);
    int i;
    return FMissingCacheSearch(szReversed, grf, pttmPrefer, pttmAccept, &i, pref);
}

void MissingCacheAdd(const char* szQualName, uint32_t grf, const Ttm* pttmPrefer, const Ttm* pttmAccept,
                     const TagRef* pref)
{
    if (!MissingSymbolCacheOption)
        return;
    if (!FMissingCacheNew()) {
        ErcClear();   // nothing is cached; the lookup is done all the same
        return;
    }
    // The whole cache is emptied when full, with no single entry chosen to go. This must happen
    // before the search below, whose index would otherwise point into the old contents.
    if (pplMissing->count >= cMissingCacheMax)
        pplMissing->Empty();
    char szReversed[256];
    ReverseName(szQualName, szReversed);
    int i;
    if (FMissingCacheSearch(szReversed, grf, pttmPrefer, pttmAccept, &i, pref))
        return;
    MissingEntry entry;
    MakeMissingKey(&entry, szReversed, grf, pttmPrefer, pttmAccept, pref);
    if (!pplMissing->PInsert(i, 1, &entry))
        ErcClear();   // not cached; the lookup goes on
}

// ---- Small helpers ----

bool TagLocFromProjRecord(int32_t iproj, int32_t rn, TagLoc* ploc)
{
    // Cleared before anything can fail, so after false the caller has an empty location and not
    // the previous one.
    ClearTagLoc(ploc);
    SymRecSource src;
    SymRec rec;
    if (!FSymRecSourceOfProj(iproj, &src) || !src.pfnRead(src.ctx, rn, &rec))
        return false;
    return TagLocFromDbRecord(ploc, iproj, rn, &rec, &src) != 0;
}

// Finds the symbol again by its qualified name and takes over its present position in the
// document. The failing paths return before any position is written, so the old location remains
// after false.
bool TagLocRefreshFromTgl(TagLoc* ploc, Doc* pdoc, bool fInterruptible)
{
    if (!pdoc || !FTglChild(pdoc->tgl))
        return false;
    Tgl* ptgl = nullptr;
    int i = -1;
    if (!FTglResolveSad(pdoc->tgl, &ploc->info.sad, false, fInterruptible, true, &ptgl, &i))
        return false;
    const Tgle* pe = PtgleAt(ptgl, i);
    SadInfo& info = ploc->info;
    int32_t clnOffset = info.cln;   // a Reference keeps its line offset inside the symbol
    info.lnFirst = pe->lnFirst;
    info.ichFirst = pe->ichFirst;
    info.lnLast = pe->lnLast;
    info.ichLast = pe->ichLast;
    info.lnName = pe->lnName;
    info.ichName = pe->ichName;
    info.cln = pe->cln;
    // The offset is kept within the symbol's present size: in a symbol of 10 lines an offset of 15
    // becomes 9, and in one of 0 or 1 lines it becomes 0.
    if (info.tt == ttReferencePseudo)
        info.cln = ClampInt(clnOffset, 0, pe->cln > 1 ? pe->cln - 1 : 0);
    ploc->doc = pdoc;
    ploc->tgl = ptgl;
    ploc->idEntry = pe->id;
    ploc->kind = kindLocFromList;
    // Records the document's change count at this moment, so the location can later be checked
    // against further edits.
    ploc->version = pdoc->changeCount;
    return true;
}

// A list with nothing but external declarations counts as having no real result, and so does an
// empty one.
bool FTllHasRealResult(const Tll* ptll)
{
    for (int i = 0; i < CTll(ptll); ++i)
        if (!FTtInTtm(ttmExternDecl, PlocAt(ptll, i)->info.tt))
            return true;
    return false;
}

int TypeOfLastLoc(const Tll* ptll) { return CTll(ptll) ? PlocAt(ptll, CTll(ptll) - 1)->info.tt : -1; }

void TllDeleteAt(Tll* ptll, int i, int c)
{
    if (!ptll || i < 0 || i >= CTll(ptll) || c <= 0)
        return;
    ptll->locs.Delete(i, c);
    // The current index is only pulled back to the last result, and becomes -1 when the list runs
    // empty. It is not shifted when an earlier result goes, so FTagRefRankPrefix sets it after its
    // deletions.
    if (ptll->iCur >= CTll(ptll))
        ptll->iCur = CTll(ptll) - 1;
}

bool FSadIdsMatch(const Sad* pa, const Sad* pb)
{
    // -1 stands for an unknown id and matches any other. This makes the test unfit for sorting: 5
    // matches -1 and -1 matches 7, but 5 does not match 7.
    auto match = [](int32_t a, int32_t b) { return a == b || a == -1 || b == -1; };
    return match(pa->projectId, pb->projectId) && match(pa->rnSym, pb->rnSym) && match(pa->rnFile, pb->rnFile)
           && FEqualSzNoCase(pa->szPath, pb->szPath);
}

bool FSadNameDiffers(const Sad* pa, const Sad* pb)
{
    if (pa->cLevels != pb->cLevels || strcmp(pa->szName, pb->szName) != 0)
        return true;
    int c = pa->cLevels > (uint32_t)cLevelsMax ? cLevelsMax : (int)pa->cLevels;
    // Only the instance of the last level is compared; two names that differ just in an outer
    // level's instance are taken as the same.
    return c > 0 && pa->rgInstance[c - 1] != pb->rgInstance[c - 1];
}

bool FSadDiffers(const Sad* pa, const Sad* pb) { return FSadNameDiffers(pa, pb) || !FSadIdsMatch(pa, pb); }

// Compares the name, its number of levels and the last instance. Type, position, project and file
// are left out, so the same symbol seen in two places is equal here.
bool FSadInfoEqual(const SadInfo* pa, const SadInfo* pb)
{
    const Sad& a = pa->sad;
    const Sad& b = pb->sad;
    if (a.cLevels != b.cLevels || strcmp(a.szName, b.szName) != 0)
        return false;
    int c = a.cLevels > (uint32_t)cLevelsMax ? cLevelsMax : (int)a.cLevels;
    return c == 0 || a.rgInstance[c - 1] == b.rgInstance[c - 1];
}
