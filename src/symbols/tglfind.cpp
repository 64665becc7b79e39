// tglfind.cpp: searches of symbol lists: by name, by address, by position, and the walks over
// parent links.
#include "symbols/tgl.h"
#include "symbols/sad.h"
#include "symbols/srl.h"
#include "symbols/tag.h"
#include "symbols/taglocal.h"
#include "display/swsymbols.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <climits>
#include <vector>
#include <cstring>

// Answers lookups on a document's tree of symbol lists without changing which symbols it holds.
// Name searches bisect the sorted entries, and address searches repeat that level by level down
// the child lists, parsing bodies on request. Position searches scan extents or an index of name
// lines, and the upward walks go from a list to its parent's row by the stored entry id. Several
// searches leave answers cached in the list itself, so a change to a list must drop those caches.
// A list being filled in bulk is sorted first where a walk needs equal names side by side. Element
// trees from parsed markup are added at the end.
bool fLookupCaching = true;

namespace {

// Each upward walk below counts its steps against this bound, so it ends even on a damaged chain
// of parents and then gives the list reached so far or no result.
constexpr int cParentWalkMax = 200;   // longer chains are never built; a bound against a looping one

// Compares the names byte for byte once leading underscores are dropped from both, so "__foo"
// matches "_foo" but "Foo" does not match "foo". Two names made only of underscores are equal,
// since both shrink to length 0.
bool FNameCaseEqual(const Tgle* pe, const unsigned char* st)
{
    const char* a = pe->rgchName;
    int ca = pe->cchName;
    const char* b = (const char*)st + 1;
    int cb = st[0];
    while (ca && *a == '_') { ++a; --ca; }
    while (cb && *b == '_') { ++b; --cb; }
    return ca == cb && memcmp(a, b, ca) == 0;
}

bool FHolds(const Tgle* pe, int32_t ln) { return ln >= pe->lnFirst && (int64_t)ln < (int64_t)pe->lnFirst + pe->cln; }

}  // namespace

// Gives 1 with the row, or 0 with a row that is still of use: in a sorted list the first entry not
// below the name. When the name is present but the instance is not, that is the first entry of the
// name. An instance of 255 takes the first entry of the name.
int FTglFindByName(const Tgl* ptgl, const unsigned char* stName, int inst, int* pi)
{
    if (FTglInBulk(ptgl)) {
        // A list in bulk is not in name order, so bisecting it would miss entries; its name index
        // answers instead, and a miss reports the entry count as the row.
        int i = TglBulkRowNamed(ptgl, stName, inst);
        *pi = i >= 0 ? i : CTgle(ptgl);
        return i >= 0;
    }
    int lo = 0, hi = CTgle(ptgl);
    // First entry whose name is not below the key.
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (CompareNameSt(PtgleAt(ptgl, mid)->StName(), stName) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Entries of one name stand together, so the scan for the instance ends at the first different
    // name.
    for (int i = lo; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (CompareNameSt(pe->StName(), stName) != 0)
            break;
        if (inst == 255 || pe->inst == inst) {
            *pi = i;
            return 1;
        }
    }
    *pi = lo;
    return 0;
}

int FTglFindName(const Tgl* ptgl, const char* szName, int inst, int* pi)
{
    unsigned char st[256];
    return FTglFindByName(ptgl, StCutFromSz(szName, st), inst, pi);
}

int FTglFindTyped(const Tgl* ptgl, const unsigned char* stName, int inst, const Ttm* pttm, bool fDataMembers,
                  int* pi)
{
    return FTglFindTypedAfter(ptgl, stName, inst, pttm, fDataMembers, -1, pi);
}

// Passing the row of the last hit as iAfter steps through the further matches; -1 starts at the
// first. A miss sets the row to -1, unlike FTglFindByName, so it cannot serve as an insertion
// place.
int FTglFindTypedAfter(const Tgl* ptgl, const unsigned char* stName, int inst, const Ttm* pttm, bool fDataMembers,
                       int iAfter, int* pi)
{
    if (FTglInBulk(ptgl))
        TglSortBulk(const_cast<Tgl*>(ptgl));   // the walk below wants same names side by side
    int i;
    // The result is ignored on purpose: found or not, the row is the first not below the name, and
    // the loop checks the name itself.
    FTglFindByName(ptgl, stName, 255, &i);
    if (i <= iAfter)
        i = iAfter + 1;
    for (; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (CompareNameSt(pe->StName(), stName) != 0)
            break;
        // Standing together in the list order is not enough for a match: the type must be in the
        // mask and the spelling must agree too.
        if (!FTtInTtm(*pttm, pe->tt) || !FNameCaseEqual(pe, stName))
            continue;
        if (inst != 255 && pe->inst != inst)
            continue;
        if (pe->tt == ttDataMember && !fDataMembers)
            continue;
        *pi = i;
        return 1;
    }
    *pi = -1;
    return 0;
}

namespace {

// The address split into levels once, so that the recursion below passes only a level number. The
// names carry their length in the first byte, as entry names do. fInterrupted lets a caller tell a
// stopped search from one without a match, as both come back false.
struct ResolveState {
    unsigned char rgst[cLevelsMax][cchTgleNameMax + 1];
    int rginst[cLevelsMax];
    int cLevels;
    bool fParseBodies, fInterruptible, fExact;
    bool fInterrupted;
};

// A depth-first search with backtracking: when an entry matches this level but nothing below it
// matches the rest, the next instance of the same name is tried. The first full match wins. The
// outputs are written only at the last level, so a failed branch leaves them alone.
bool FResolveLevel(ResolveState* prs, Tgl* ptgl, int level, Tgl** pptglOut, int* piOut)
{
    if (FTglInBulk(ptgl))
        TglSortBulk(ptgl);   // the walk below wants same names side by side
    const unsigned char* st = prs->rgst[level];
    int instWant = prs->rginst[level];
    // Without fExact the address's instance number is ignored and the instances are tried upward
    // from 0. With it, a number other than 255 gets a single try.
    bool fAnyInst = !prs->fExact || instWant == 255;
    int inst = fAnyInst ? 0 : instWant;
    for (int cTries = 0; cTries < 256; ++cTries, ++inst) {
        if (FCheckInterruptIf(prs->fInterruptible)) {
            prs->fInterrupted = true;
            return false;
        }
        int i;
        if (!FTglFindByName(ptgl, st, inst, &i)) {
            if (!fAnyInst)
                return false;
            // Instances may skip numbers after deletions: go on while the name is present at all.
            int iAny;
            if (!FTglFindByName(ptgl, st, 255, &iAny) || inst > 255)
                return false;
            bool fHigher = false;
            // With instances 0 and 2 left, the search for 1 fails, but 2 is higher, so the loop
            // goes on; at 3 nothing higher is left and the level fails.
            for (int j = iAny; j < CTgle(ptgl) && CompareNameSt(PtgleAt(ptgl, j)->StName(), st) == 0; ++j)
                fHigher |= PtgleAt(ptgl, j)->inst > inst;
            if (!fHigher)
                return false;
            continue;
        }
        Tgle* pe = PtgleAt(ptgl, i);
        // A stale entry is neither returned nor followed, as its extent lies in an edited range;
        // the next instance may still match.
        if (!(pe->flags & fTgleStale)) {
            if (level == prs->cLevels - 1) {
                *pptglOut = ptgl;
                *piOut = i;
                return true;
            }
            // Bodies are parsed only when the path has to go through this entry and it has no
            // child list yet. The ptglNoLocals marker keeps an entry known to have none from being
            // parsed again at every search.
            if (!FTglChild(pe->child) && pe->child != ptglNoLocals && prs->fParseBodies && ptgl->doc) {
                if (FParseLocalsOfEntry(ptgl->doc, ptgl, i, prs->fInterruptible))
                    SwsNoteSymbolListChanged(ptgl->doc, ptgl, 1);
                // Fetched again because parsing may have changed the list that the old pointer
                // pointed into.
                pe = PtgleAt(ptgl, i);
            }
            if (FTglChild(pe->child) && FResolveLevel(prs, pe->child, level + 1, pptglOut, piOut))
                return true;
            // Without this test an interrupted search below would look like a dead branch, and the
            // loop would go on to the next instance.
            if (prs->fInterrupted)
                return false;
        }
        if (!fAnyInst)
            return false;
    }
    return false;
}

// Every list below the entries that match the levels from level on, the last level's list
// included; false when interrupted or the room is used up.
bool FCollectLevelLists(ResolveState* prs, Tgl* ptgl, int level, Tgl** rgptgl, int cMax, int* pc)
{
    if (level == prs->cLevels) {
        // Two routes can lead to the same list, one by single names and one by a joined name; it
        // is reported once and takes one slot.
        for (int j = 0; j < *pc; ++j)
            if (rgptgl[j] == ptgl)
                return true;
        if (*pc >= cMax)
            return false;
        rgptgl[(*pc)++] = ptgl;
        return true;
    }
    if (FTglInBulk(ptgl))
        TglSortBulk(ptgl);
    // The entries named st, each followed down from level levelNext.
    auto follow = [&](const unsigned char* st, int instWant, int levelNext) {
        int i;
        if (!FTglFindByName(ptgl, st, 255, &i))
            return true;
        while (i > 0 && CompareNameSt(PtgleAt(ptgl, i - 1)->StName(), st) == 0)
            --i;
        for (; i < CTgle(ptgl) && CompareNameSt(PtgleAt(ptgl, i)->StName(), st) == 0; ++i) {
            if (FCheckInterruptIf(prs->fInterruptible)) {
                prs->fInterrupted = true;
                return false;
            }
            Tgle* pe = PtgleAt(ptgl, i);
            if ((pe->flags & fTgleStale) || (prs->fExact && instWant != 255 && pe->inst != instWant))
                continue;
            if (!FTglChild(pe->child) && pe->child != ptglNoLocals && prs->fParseBodies && ptgl->doc) {
                if (FParseLocalsOfEntry(ptgl->doc, ptgl, i, prs->fInterruptible))
                    SwsNoteSymbolListChanged(ptgl->doc, ptgl, 1);
                pe = PtgleAt(ptgl, i);
            }
            if (FTglChild(pe->child) && !FCollectLevelLists(prs, pe->child, levelNext, rgptgl, cMax, pc))
                return false;
        }
        return true;
    };
    if (!follow(prs->rgst[level], prs->rginst[level], level + 1))
        return false;
    // Methods defined outside a class reached through several qualifiers ("a::b::S::m") stand
    // below one placeholder whose one name holds them all, a level's own dots between.
    unsigned char stJoined[cchTgleNameMax + 1];
    int cch = prs->rgst[level][0];
    memcpy(stJoined + 1, prs->rgst[level] + 1, cch);
    // For the qualifier a, b, S at level 0, the plain name "a" goes on at level 1, the joined "a",
    // "b" at level 2, and all three joined at level 3. That equals the level count, so the child
    // list of such an entry is itself collected.
    for (int k = level + 1; k < prs->cLevels; ++k) {
        int cchLevel = prs->rgst[k][0];
        // An entry name holds at most 79 bytes, so a longer join cannot be found, and adding more
        // levels would only lengthen it.
        if (cch + 1 + cchLevel > cchTgleNameMax)
            break;
        stJoined[1 + cch++] = chSymSep;
        memcpy(stJoined + 1 + cch, prs->rgst[k] + 1, cchLevel);
        cch += cchLevel;
        stJoined[0] = (unsigned char)cch;
        // The address has instance numbers for single levels only, so a joined name is followed
        // for every instance.
        if (!follow(stJoined, 255, k + 1))
            return false;
    }
    return true;
}

// The resolve state of an address: its levels (without the last with fQualifierOnly) and the flags.
void StartResolve(ResolveState* prs, const Sad* psad, bool fParseBodies, bool fInterruptible, bool fExact,
                  bool fQualifierOnly)
{
    prs->cLevels = 0;
    prs->fParseBodies = fParseBodies;
    prs->fInterruptible = fInterruptible;
    prs->fExact = fExact;
    prs->fInterrupted = false;
    const char* pch = psad->szName;
    char szLevel[256];
    int cLevels = psad->cLevels > (uint32_t)cLevelsMax ? cLevelsMax : (int)psad->cLevels;
    if (fQualifierOnly)
        --cLevels;
    while (prs->cLevels < cLevels && FNextLevel(&pch, szLevel, sizeof(szLevel))) {
        // Cut to 79 bytes like the entry names, so that a longer level can still match the entry
        // stored for it.
        StFromSzName79(szLevel, prs->rgst[prs->cLevels]);
        prs->rginst[prs->cLevels] = psad->rgInstance[prs->cLevels];
        ++prs->cLevels;
    }
}

}  // namespace

// An address of one level has an empty qualifier, so the answer is then ptgl itself and the count
// is 1. When more lists match than cMax, the first cMax found are returned without a sign that
// there were more.
int CTglListsOfQualifier(Tgl* ptgl, const Sad* psad, bool fParseBodies, bool fInterruptible, bool fExact,
                         Tgl** rgptgl, int cMax)
{
    if (!FTglChild(ptgl) || psad->cLevels == 0 || cMax <= 0)
        return 0;
    ResolveState rs;
    StartResolve(&rs, psad, fParseBodies, fInterruptible, fExact, true);
    int c = 0;
    if (!FCollectLevelLists(&rs, ptgl, 0, rgptgl, cMax, &c) && rs.fInterrupted)
        return -1;
    return c;
}

int FTglResolveSad(Tgl* ptgl, const Sad* psad, bool fParseBodies, bool fInterruptible, bool fExact,
                   Tgl** pptglOut, int* piOut)
{
    *pptglOut = nullptr;
    *piOut = -1;
    if (!FTglChild(ptgl) || psad->cLevels == 0)
        return 0;
    ResolveState rs;
    StartResolve(&rs, psad, fParseBodies, fInterruptible, fExact, false);
    if (!rs.cLevels)
        return 0;
    return FResolveLevel(&rs, ptgl, 0, pptglOut, piOut);
}

// Scans the list's own entries only, not the child lists, and remembers the answer with the range
// of lines it holds for. The cached row may be -1, which is a valid answer of no entry; a negative
// first line marks the cache as empty. Hidden entries are passed over.
int TglEntryAtLine(Tgl* ptgl, int32_t ln)
{
    if (ptgl->iCache >= -1 && ptgl->lnCacheFirst >= 0 && ln >= ptgl->lnCacheFirst && ln < ptgl->lnCacheLim)
        return ptgl->iCache;
    int iBest = -1;
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if ((pe->flags & fTgleHidden) || !FHolds(pe, ln))
            continue;
        if (iBest < 0) {
            iBest = i;
            continue;
        }
        const Tgle* pb = PtgleAt(ptgl, iBest);
        bool fChildren = FTglChild(pe->child), fBestChildren = FTglChild(pb->child);
        // Among entries holding the line, a later start means a tighter one. On an equal first
        // line a typedef gives way to a class-like entry, as when both come from one declaration.
        if (pe->lnFirst > pb->lnFirst ||
            (pe->lnFirst == pb->lnFirst && pb->tt == ttTypedef && FTtInTtm(ttmClassLike, pe->tt)) ||
            (pe->lnFirst <= pb->lnFirst && fChildren && !fBestChildren))
            iBest = i;
    }
    // The cache holds the answer's extent, narrowed so that no other entry starts or ends inside it.
    int32_t lnFirst = ln, lnLim = ln < INT32_MAX ? ln + 1 : INT32_MAX;
    if (iBest >= 0) {
        const Tgle* pb = PtgleAt(ptgl, iBest);
        lnFirst = pb->lnFirst;
        int64_t lim = (int64_t)pb->lnFirst + pb->cln;
        lnLim = lim > INT32_MAX ? INT32_MAX : (int32_t)lim;
    }
    for (int i = 0; i < CTgle(ptgl); ++i) {
        if (i == iBest)
            continue;
        const Tgle* pe = PtgleAt(ptgl, i);
        if (pe->flags & fTgleHidden)
            continue;
        int64_t lim = (int64_t)pe->lnFirst + pe->cln;
        if (lim <= lnFirst || pe->lnFirst >= lnLim)
            continue;
        lnFirst = lnLim = -1;   // another entry overlaps: cache the single line only
        break;
    }
    if (lnFirst < 0) {
        lnFirst = ln;
        lnLim = ln < INT32_MAX ? ln + 1 : INT32_MAX;
    }
    ptgl->lnCacheFirst = lnFirst;
    ptgl->lnCacheLim = lnLim;
    ptgl->iCache = iBest;
    return iBest;
}

namespace {

// The comparator receives only two index elements, so the list they refer to is passed through
// this variable, which has to be set just before each sort.
Tgl* s_ptglSortIndex;   // the list whose index the comparator reads (the sort does not nest)

int CompareNameLines(const void* pv1, const void* pv2)
{
    const Tgle* pa = PtgleAt(s_ptglSortIndex, *(const int32_t*)pv1);
    const Tgle* pb = PtgleAt(s_ptglSortIndex, *(const int32_t*)pv2);
    if (pa->lnName != pb->lnName)
        return pa->lnName < pb->lnName ? -1 : 1;
    // Equal name lines fall back to the row, which gives one definite order whatever the sort does
    // with ties. Rows are never negative, so the subtraction cannot overflow.
    return *(const int32_t*)pv1 - *(const int32_t*)pv2;
}

}  // namespace

// The index holds row numbers, so it is good only while rows stay where they are. Building it
// costs a sort once; later calls bisect to the last name at or before the line and walk back from
// there.
int TglEntryAtLineSorted(Tgl* ptgl, int32_t ln)
{
    int c = CTgle(ptgl);
    if (!ptgl->lineIndex) {
        Plex* pl = HplNew(sizeof(int32_t), c > 0 ? c : 1, false);
        // Without memory for the index the plain scan answers, so the caller still gets a result.
        if (!pl)
            return TglEntryAtLine(ptgl, ln);
        for (int32_t i = 0; i < c; ++i)
            FAppendToPl(pl, &i);
        s_ptglSortIndex = ptgl;
        SortPl(pl, CompareNameLines);
        ptgl->lineIndex = pl;
    }
    const Plex* pl = ptgl->lineIndex;
    int lo = 0, hi = pl->count;
    while (lo < hi) {   // the first index entry whose name line lies after ln
        int mid = (lo + hi) / 2;
        if (PtgleAt(ptgl, *(int32_t*)pl->At(mid))->lnName <= ln)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Going back from the nearest name line, the first entry whose extent holds the line is taken;
    // entries that already ended before the line are passed over.
    for (int k = lo - 1; k >= 0; --k) {
        int i = *(int32_t*)pl->At(k);
        const Tgle* pe = PtgleAt(ptgl, i);
        if ((pe->flags & fTgleHidden) || !FHolds(pe, ln))
            continue;
        if (pe->tt == ttTypedef && k > 0) {
            int iPrev = *(int32_t*)pl->At(k - 1);
            const Tgle* pPrev = PtgleAt(ptgl, iPrev);
            if (pPrev->tt == ttStructure && FHolds(pPrev, ln))
                return iPrev;
        }
        return i;
    }
    return -1;
}

int TglEntryAtName(const Tgl* ptgl, int32_t ln, int32_t ich)
{
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (pe->flags & fTgleHidden)
            continue;
        // The length as written in the source sets the range: a name at column 4 with 3 characters
        // covers columns 4 to 6, and column 7 is already outside.
        if (pe->lnName == ln && ich >= pe->ichName && (int64_t)ich < (int64_t)pe->ichName + pe->cchSource)
            return i;
    }
    return -1;
}

namespace {

// Tests the stored end position and not the line count used by FHolds. Both ends count as inside,
// the end column included; with fByLine the columns play no part.
bool FTgleHoldsPos(const Tgle* pe, int32_t ln, int32_t ich, bool fByLine)
{
    bool fAfterStart = ln > pe->lnFirst || (ln == pe->lnFirst && (fByLine || ich >= pe->ichFirst));
    bool fBeforeEnd = ln < pe->lnLast || (ln == pe->lnLast && (fByLine || ich <= pe->ichLast));
    return fAfterStart && fBeforeEnd;
}

bool FTgleShown(const Tgle* pe) { return !(pe->flags & fTgleHidden); }

}  // namespace

// Equal sizes keep the lower row. An interrupt, looked for at every hundredth entry, gives -1 even
// when a candidate had been found, so the caller cannot tell it from no match.
int TglSmallestWhere(const Tgl* ptgl, int32_t ln, int32_t ich, bool fByLine, bool fInterruptible,
                     bool (*pfnAccept)(const Tgle*))
{
    int iBest = -1;
    int64_t sizeBest = 0;
    for (int i = 0; i < CTgle(ptgl); ++i) {
        if (i % 100 == 99 && FCheckInterruptIf(fInterruptible))
            return -1;
        const Tgle* pe = PtgleAt(ptgl, i);
        if (!pfnAccept(pe) || !FTgleHoldsPos(pe, ln, ich, fByLine))
            continue;
        int64_t size = ((int64_t)pe->lnLast - pe->lnFirst) * 4092 + pe->ichLast - pe->ichFirst;
        if (iBest < 0 || size < sizeBest) {
            iBest = i;
            sizeBest = size;
        }
    }
    return iBest;
}

int TglSmallestAt(const Tgl* ptgl, int32_t ln, int32_t ich)
{
    return TglSmallestWhere(ptgl, ln, ich, false, true, FTgleShown);
}

namespace {

// The best entry so far is shared by the whole recursion, so entries from different lists compete
// directly. The comparisons are strict: an entry starting on ln itself is no candidate, and of two
// on the same line the one met first stays.
void NearestRec(const Tgl* ptgl, int32_t ln, int dir, const Ttm* pttm, int depth, const Tgl** pptglBest,
                int* piBest)
{
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (FTtInTtm(*pttm, pe->tt)) {
            bool fCandidate = dir == 0 ? pe->lnFirst > ln : pe->lnFirst < ln;
            if (fCandidate) {
                const Tgle* pb = *piBest >= 0 ? PtgleAt(*pptglBest, *piBest) : nullptr;
                if (!pb || (dir == 0 ? pe->lnFirst < pb->lnFirst : pe->lnFirst > pb->lnFirst)) {
                    *pptglBest = ptgl;
                    *piBest = i;
                }
            }
        }
        // Children are searched even when their parent is outside the mask or on the wrong side of
        // ln. The depth limit bounds the recursion.
        if (depth < 20 && FTglChild(pe->child) && FTtInTtm(ttmScope, pe->tt))
            NearestRec(pe->child, ln, dir, pttm, depth + 1, pptglBest, piBest);
    }
}

}  // namespace

// A null mask means every type here, and both outputs may be null.
int32_t TglNearest(const Tgl* ptgl, int32_t ln, int dir, const Ttm* pttm, const Tgl** pptglOut, int* piOut)
{
    const Tgl* ptglBest = nullptr;
    int iBest = -1;
    NearestRec(ptgl, ln, dir, pttm ? pttm : &ttmAll, 0, &ptglBest, &iBest);
    if (pptglOut)
        *pptglOut = ptglBest;
    if (piOut)
        *piOut = iBest;
    if (iBest < 0)
        return -1;
    const Tgle* pe = PtgleAt(ptglBest, iBest);
    if (dir == 2) {
        int64_t lnEnd = (int64_t)pe->lnFirst + pe->cln;
        return lnEnd > INT32_MAX - 1 ? INT32_MAX - 1 : (int32_t)lnEnd;
    }
    return pe->lnFirst;
}

// Works like TglNearest but stays in this list, and needs a mask, since pttm is used without a
// null test.
int32_t TglNextSymbolLine(const Tgl* ptgl, int32_t ln, int dir, int* piOut, const Ttm* pttm)
{
    int iBest = -1;
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (!FTtInTtm(*pttm, pe->tt))
            continue;
        bool fCandidate = dir == 0 ? pe->lnFirst > ln : pe->lnFirst < ln;
        if (!fCandidate)
            continue;
        const Tgle* pb = iBest >= 0 ? PtgleAt(ptgl, iBest) : nullptr;
        if (!pb || (dir == 0 ? pe->lnFirst < pb->lnFirst : pe->lnFirst > pb->lnFirst))
            iBest = i;
    }
    if (piOut)
        *piOut = iBest;
    if (iBest < 0)
        return -1;
    const Tgle* pe = PtgleAt(ptgl, iBest);
    return dir == 2 ? (int32_t)((int64_t)pe->lnFirst + pe->cln) : pe->lnFirst;
}

TglPos* TglLineTable(const Tgl* ptgl, const Ttm* pttm, int32_t* pcln, bool fInterruptible)
{
    int32_t cln = ptgl->doc ? ptgl->doc->cln : 0;
    *pcln = cln;
    // A document without lines still gets one slot, so null stays reserved for failure.
    TglPos* rg = (TglPos*)PvAlloc((uint32_t)(cln > 0 ? cln : 1) * sizeof(TglPos));
    if (!rg)
        return nullptr;
    int cSeen = 0;
    struct Local {
        static bool Fill(const Tgl* p, const Ttm* pttm, TglPos* rg, int32_t cln, int depth, int* pcSeen, bool fInt)
        {
            for (int i = 0; i < CTgle(p); ++i) {
                if (++*pcSeen % 100 == 0 && FCheckInterruptIf(fInt))
                    return false;
                const Tgle* pe = PtgleAt(p, i);
                // Entries whose first line lies outside the document are left out, which keeps the
                // write below within the array.
                if (FTtInTtm(*pttm, pe->tt) && pe->lnFirst >= 0 && pe->lnFirst < cln) {
                    // A later entry overwrites an earlier one. As a parent is stored before its
                    // children are visited, a class on the same line as its namespace takes the
                    // slot.
                    rg[pe->lnFirst].ptgl = p;
                    rg[pe->lnFirst].i = i;
                }
                if (depth < 8 && FTglChild(pe->child) && !Fill(pe->child, pttm, rg, cln, depth + 1, pcSeen, fInt))
                    return false;
            }
            return true;
        }
    };
    if (!Local::Fill(ptgl, pttm, rg, cln, 0, &cSeen, fInterruptible)) {
        FreePv(rg);
        return nullptr;
    }
    return rg;
}

// The walk has to visit entries in the same order and to the same depth as the one in
// TglLineTable, or the two would disagree about which entry stands for a line.
bool FTglFirstLineEntries(const Tgl* ptgl, const Ttm* pttm, std::vector<TglPos>* prg, bool fInterruptible)
{
    prg->clear();
    const int32_t cln = ptgl->doc ? ptgl->doc->cln : 0;
    // The entries in the table's filling order; a later one at the same line takes the slot.
    struct Found {
        // iSeen is the place in the visiting order. The sort by line may shuffle equal elements,
        // so this number restores which of them came last.
        int32_t ln, iSeen;
        TglPos pos;
    };
    // The room is kept from call to call; taken out meanwhile, so that a call made during an
    // interrupt check would find none and make its own.
    static std::vector<Found> rgKept;
    std::vector<Found> rgFound;
    rgFound.swap(rgKept);
    rgFound.clear();
    int cSeen = 0;
    struct Local {
        static bool Walk(const Tgl* p, const Ttm* pttm, int32_t cln, int depth, int* pcSeen, bool fInt,
                         std::vector<Found>& rgFound)
        {
            for (int i = 0; i < CTgle(p); ++i) {
                if (++*pcSeen % 100 == 0 && FCheckInterruptIf(fInt))
                    return false;
                const Tgle* pe = PtgleAt(p, i);
                if (FTtInTtm(*pttm, pe->tt) && pe->lnFirst >= 0 && pe->lnFirst < cln)
                    rgFound.push_back({pe->lnFirst, (int32_t)rgFound.size(), {p, i}});
                if (depth < 8 && FTglChild(pe->child) && !Walk(pe->child, pttm, cln, depth + 1, pcSeen, fInt, rgFound))
                    return false;
            }
            return true;
        }
    };
    bool fDone = Local::Walk(ptgl, pttm, cln, 0, &cSeen, fInterruptible, rgFound);
    std::sort(rgFound.begin(), rgFound.end(),
              [](const Found& a, const Found& b) { return a.ln != b.ln ? a.ln < b.ln : a.iSeen < b.iSeen; });
    for (size_t k = 0; k < rgFound.size(); ++k)
        if (k + 1 == rgFound.size() || rgFound[k + 1].ln != rgFound[k].ln)
            prg->push_back(rgFound[k].pos);
    // Handed back after an interrupted walk too, so the room is not lost.
    rgFound.swap(rgKept);
    return fDone;
}

// Rows of the parent list shift as entries come and go, so a child stores its parent's id and
// looks up the row. The const list is written to here, but only in its cache fields.
int ItgleParent(const Tgl* ptgl)
{
    if (!ptgl || !ptgl->parent)
        return -1;
    Tgl* p = const_cast<Tgl*>(ptgl);
    const Tgl* par = ptgl->parent;
    // The cached row counts only while the parent's change count is the same, the row is in range
    // and the entry there still has the wanted id. A failed search is cached as -1, which never
    // passes this test, so it is tried again next time.
    if (p->iParentCached >= 0 && p->cchgParentCached == par->cchg && p->iParentCached < CTgle(par) &&
        PtgleAt(par, p->iParentCached)->id == ptgl->idParent)
        return p->iParentCached;
    int i = TglRowOfId(par, ptgl->idParent);
    p->iParentCached = i;
    p->cchgParentCached = par->cchg;
    return i;
}

// The pointer leads into the parent's entry store, so it should not be kept across an addition or
// deletion there.
Tgle* TglParentEntry(const Tgl* ptgl)
{
    int i = ItgleParent(ptgl);
    return i >= 0 ? PtgleAt(ptgl->parent, i) : nullptr;
}

Tgl* TglOutermost(Tgl* ptgl)
{
    for (int c = 0; ptgl && ptgl->parent && c < cParentWalkMax; ++c)
        ptgl = ptgl->parent;
    return ptgl;
}

// Counts the parent links and does not read the stored depth field, so the result does not depend
// on that field being up to date.
int TglDepth(const Tgl* ptgl)
{
    int c = 0;
    while (ptgl && ptgl->parent && c < cParentWalkMax) {
        ptgl = ptgl->parent;
        ++c;
    }
    return c;
}

// The search starts with the entry that owns ptgl, so the entry at the given row is never its own
// result, and its row is not needed.
int TglFindAncestor(Tgl* ptgl, int /*i*/, const Ttm* pttm, Tgl** pptglOut)
{
    for (int c = 0; ptgl && ptgl->parent && c < cParentWalkMax; ++c) {
        int iParent = ItgleParent(ptgl);
        if (iParent < 0)
            break;
        if (FTtInTtm(*pttm, PtgleAt(ptgl->parent, iParent)->tt)) {
            *pptglOut = ptgl->parent;
            return iParent;
        }
        ptgl = ptgl->parent;
    }
    *pptglOut = nullptr;
    return -1;
}

// A encloses B when A's child list is B's list or one above it. B's row does not matter, as all
// entries of a list share their ancestors, and an entry does not enclose itself.
bool FTglIsAncestor(Tgl* ptglA, int iA, Tgl* ptglB, int /*iB*/)
{
    if (iA < 0 || iA >= CTgle(ptglA))
        return false;
    const Tgl* pchild = PtgleAt(ptglA, iA)->child;
    for (int c = 0; ptglB && c < cParentWalkMax; ++c) {
        if (ptglB == pchild)
            return true;
        ptglB = ptglB->parent;
    }
    return false;
}

bool FTglCommonAncestor(Tgl* ptglA, int iA, Tgl* ptglB, int iB, Tgl** pptglOut, int* piOut)
{
    // Walk A's chain of (list, entry) pairs and test each against B's chain.
    Tgl* pa = ptglA;
    int ia = iA;
    for (int c = 0; pa && c < cParentWalkMax; ++c) {
        Tgl* pb = ptglB;
        int ib = iB;
        for (int d = 0; pb && d < cParentWalkMax; ++d) {
            // The two starting entries are never the answer. So when A itself encloses B, the
            // result is the nearest entry above A that encloses both, or none when A is outermost.
            if (pb == pa && ib == ia && !(pa == ptglA && ia == iA) && !(pb == ptglB && ib == iB)) {
                *pptglOut = pa;
                *piOut = ia;
                return true;
            }
            ib = ItgleParent(pb);
            pb = pb->parent;
        }
        // The row has to be found before the list moves up, because it is looked up through the
        // child's stored parent id.
        ia = ItgleParent(pa);
        pa = pa->parent;
    }
    *pptglOut = nullptr;
    *piOut = -1;
    return false;
}

void TglBlockRange(Tgl* ptgl, int i, int32_t* plnFirst, int32_t* plnLast)
{
    const Tgle* pe = PtgleAt(ptgl, i);
    int32_t lnStart = 0;
    for (int j = 0; j < CTgle(ptgl); ++j) {
        const Tgle* po = PtgleAt(ptgl, j);
        int64_t lnEnd = (int64_t)po->lnFirst + po->cln;
        if (j != i && lnEnd <= pe->lnFirst && lnEnd > lnStart)
            lnStart = (int32_t)lnEnd;
    }
    *plnFirst = lnStart;
    *plnLast = pe->lnLast;
    // Enclosing placeholders that start on the same line take the block with them.
    Tgl* p = ptgl;
    for (int c = 0; p && p->parent && c < cParentWalkMax; ++c) {
        Tgle* pParent = TglParentEntry(p);
        if (!pParent || !FTtInTtm(ttmPlaceholder, pParent->tt) || pParent->lnFirst != pe->lnFirst)
            break;
        if (pParent->lnLast > *plnLast)
            *plnLast = pParent->lnLast;
        p = p->parent;
    }
}

// A default capture of a C++ lambda, written [&] or [=], is recorded as a captured variable whose
// whole name is that one character.
bool FTglHasCaptureDefault(const Tgl* ptgl)
{
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (pe->tt == ttCapturedVariable && pe->cchName == 1 && (pe->rgchName[0] == '&' || pe->rgchName[0] == '='))
            return true;
    }
    return false;
}

// The entries are ordered by name and not by id, so outside a bulk each one may have to be looked
// at. ItgleParent caches the row to avoid repeating this.
int TglRowOfId(const Tgl* ptgl, uint32_t id)
{
    if (FTglInBulk(ptgl))
        return TglBulkRowOfId(ptgl, id);
    for (int i = 0; i < CTgle(ptgl); ++i)
        if (PtgleAt(ptgl, i)->id == id)
            return i;
    return -1;
}

Tgle* TglLastAdded(const Tgl* ptgl)
{
    return ptgl->iLastAdded >= 0 && ptgl->iLastAdded < CTgle(ptgl) ? PtgleAt(ptgl, ptgl->iLastAdded) : nullptr;
}

// Compares type, instance and exact name only; position, children and the lists the entries stand
// in are ignored.
bool FTgleSameSymbol(const Tgle* pa, const Tgle* pb)
{
    return pa->tt == pb->tt && pa->inst == pb->inst && pa->cchName == pb->cchName &&
           memcmp(pa->rgchName, pb->rgchName, pa->cchName) == 0;
}

void TgleNameEnd(const Tgle* pe, int32_t* pln, int32_t* pich)
{
    *pln = pe->lnName;
    *pich = pe->ichName + pe->cchName;
}

bool FTgleOverlaps(const Tgle* pe, int32_t lnFirst, int32_t lnLast)
{
    int64_t lnEnd = (int64_t)pe->lnFirst + (pe->cln > 0 ? pe->cln : 1);
    return pe->lnFirst <= lnLast && lnEnd > lnFirst;
}

// The copy is shallow: the child list, heap block and relation list in it still belong to the list
// and must not be freed through it. The result is the length in the stored form, 77 plus the name
// length, so 80 for a name of 3 bytes, and not the number of bytes copied.
int CbCopyTgle(const Tgl* ptgl, int i, void* pvBuf)
{
    const Tgle* pe = PtgleAt(ptgl, i);
    memcpy(pvBuf, pe, sizeof(Tgle));
    return cbTgleFixed + 1 + pe->cchName;
}

// The buffer needs room for 80 bytes, the longest name and its terminator.
void TglEntryName(const Tgl* ptgl, int i, char* szOut)
{
    const Tgle* pe = PtgleAt(ptgl, i);
    memcpy(szOut, pe->rgchName, pe->cchName);
    szOut[pe->cchName] = 0;
    SymSepToDots(szOut);
}

// Tells whether two trees would show the same symbols in the same arrangement. Absolute lines are
// mostly ignored, so text that only moved down leaves the lists equal. A missing child list and
// the ptglNoLocals marker count as the same.
bool FTglEqual(const Tgl* pa, const Tgl* pb)
{
    if (!FTglChild(pa) || !FTglChild(pb))
        return FTglChild(pa) == FTglChild(pb);
    int c = CTgle(pa);
    if (c != CTgle(pb))
        return false;
    for (int i = 0; i < c; ++i) {
        const Tgle* ea = PtgleAt(pa, i);
        const Tgle* eb = PtgleAt(pb, i);
        if ((ea->flags & fTgleStale) != (eb->flags & fTgleStale) || ea->tt != eb->tt || ea->inst != eb->inst ||
            ea->cchName != eb->cchName || memcmp(ea->rgchName, eb->rgchName, ea->cchName) != 0)
            return false;
        if (ea->tt == ttImportedPackage && ea->lnFirst != eb->lnFirst)
            return false;
        if (i + 1 < c) {
            auto sign = [](int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
            // Only the order of neighbouring rows in the text is compared: starts 10 and 20 match
            // 12 and 25, but not 30 and 25, where the second symbol now comes first.
            if (sign((int64_t)PtgleAt(pa, i + 1)->lnFirst - ea->lnFirst) !=
                sign((int64_t)PtgleAt(pb, i + 1)->lnFirst - eb->lnFirst))
                return false;
        }
        if (!FTglEqual(FTglChild(ea->child) ? ea->child : nullptr, FTglChild(eb->child) ? eb->child : nullptr))
            return false;
    }
    return true;
}

// Finds the innermost list at the position, then the nearest entry of a mask type on the way up. A
// null mask means the container types. On failure the output list stays null.
int TglFindEnclosing(Doc* pdoc, int32_t ln, int32_t ich, const Ttm* pttm, Tgl** pptglOut)
{
    *pptglOut = nullptr;
    if (!pdoc || !pdoc->tgl)
        return -1;
    Tgl* ptgl = TglInnermostListAt(pdoc, pdoc->tgl, ln, ich, true, false);
    if (!ptgl)
        return -1;
    Tgl* ptglOut = nullptr;
    int iOut = -1;
    if (!TglAncestorOfTypes(ptgl, &ptglOut, &iOut, pttm ? pttm : &ttmContainer))
        return -1;
    *pptglOut = ptglOut;
    return iOut;
}

// The fallback does not apply the mask, so it may give an entry of another type. It also sets the
// output list when the line has no entry, so callers must test the row and not the list.
int TglFindEnclosingOrAt(Doc* pdoc, int32_t ln, int32_t ich, const Ttm* pttm, Tgl** pptglOut)
{
    int i = TglFindEnclosing(pdoc, ln, ich, pttm, pptglOut);
    if (i >= 0 || !pdoc || !FTglChild(pdoc->tgl))
        return i;
    *pptglOut = pdoc->tgl;
    return TglEntryAtLine(pdoc->tgl, ln);
}

bool FTglBlockAtLine(Doc* pdoc, int32_t ln, int32_t* plnFirst, int32_t* plnLast)
{
    Tgl* ptgl;
    int i = TglFindEnclosingOrAt(pdoc, ln, 0, &ttmContainer, &ptgl);
    if (i < 0)
        return false;
    TglBlockRange(ptgl, i, plnFirst, plnLast);
    return true;
}

bool FTglTreeValid(const Doc* pdoc, const Tgl* ptgl) { return pdoc && ptgl && pdoc->tgl; }

// Containers are preferred; a variable is looked for only when no container holds the line. An
// interrupt between the two searches gives false with the row at -1.
bool FFindSymbolAtLine(Doc* pdoc, int32_t ln, Tgl** pptglOut, int* piOut)
{
    *piOut = TglFindEnclosing(pdoc, ln, 0, &ttmContainer, pptglOut);
    if (*piOut >= 0)
        return true;
    if (FCheckInterrupt())
        return false;
    *piOut = TglFindEnclosing(pdoc, ln, 0, &ttmVariable, pptglOut);
    return *piOut >= 0;
}

// The output is emptied first, so it is a valid string even when false is returned.
bool FTglEnclosingName(Doc* pdoc, int32_t ln, int32_t ich, char* szOut, const Ttm* pttm)
{
    szOut[0] = 0;
    Tgl* ptgl;
    int i = TglFindEnclosing(pdoc, ln, ich, pttm, &ptgl);
    if (i < 0)
        return false;
    Sad sad;
    ClearSad(&sad);
    SetSadFromTgle(ptgl, i, &sad);
    SadFormat(&sad, szOut, 4, pdoc->ilang);
    return true;
}

// The list returned stays owned by ptgl. With caching off, the next call frees it, so a caller
// must not hold it across calls. A failed rebuild leaves the earlier list in place.
Srl* TglBaseImports(Tgl* ptgl, bool fInterruptible)
{
    if (fLookupCaching && ptgl->srlBases)
        return ptgl->srlBases;
    Srl* psrl = SrlNew();
    if (!psrl)
        return nullptr;
    if (ptgl->doc)
        DocLockSymbols(ptgl->doc);
    bool fOk = true;
    for (int i = 0; i < CTgle(ptgl); ++i) {
        if (FCheckInterruptIf(fInterruptible)) {
            fOk = false;
            // Failures leave the loop by break and not by return, so the unlock below is reached
            // on every path.
            break;
        }
        const Tgle* pe = PtgleAt(ptgl, i);
        if (!FTtInTtm(ttmBaseOrImport, pe->tt))
            continue;
        SadInfo info;
        SadInfoFromTgle(&info, ptgl, i);
        if (!PsrleAppend(psrl, &info, 0, relBaseClasses)) {
            fOk = false;
            break;
        }
    }
    if (ptgl->doc)
        DocUnlockSymbols(ptgl->doc);
    if (!fOk) {
        FreeSrl(psrl);
        return nullptr;
    }
    // The list owns the result either way, so callers never free it; without caching it is
    // simply rebuilt at every call.
    FreeSrl(ptgl->srlBases);
    ptgl->srlBases = psrl;
    return psrl;
}

// ---- Element trees ----

namespace {

struct XmlAddState {
    Doc* pdoc;
    std::vector<int64_t> lineStarts;   // byte offset of each line in the document's text
    bool fCheckInterrupt;
    int cNodes;
    bool fStop;
    bool fEveryName;
};

// A missing or empty name is refused even with fEveryName.
bool FElementName(const XmlAddState& st, const char* szName)
{
    if (!szName || !szName[0])
        return false;
    return st.fEveryName || (szName[0] != '!' && szName[0] != '?' && szName[0] != '$');
}

void PosOfOffset(const XmlAddState& st, int64_t ib, int32_t* pln, int32_t* pich)
{
    auto it = std::upper_bound(st.lineStarts.begin(), st.lineStarts.end(), ib);
    int32_t ln = (int32_t)(it - st.lineStarts.begin()) - 1;
    if (ln < 0)
        ln = 0;
    *pln = ln;
    int64_t ich = ib - (st.lineStarts.empty() ? 0 : st.lineStarts[ln]);
    *pich = (int32_t)(ich < 0 ? 0 : ich > 4092 ? 4092 : ich);
}

// True means go on, also when this node was left out; false ends the whole build. A node that is
// left out takes its subtree with it.
bool FAddXmlNode(Tgl* ptgl, const XmlNode* pnode, XmlAddState* pst, int depth)
{
    if (!FElementName(*pst, pnode->name))
        return true;
    if (++pst->cNodes % 50 == 0 && FCheckInterruptIf(pst->fCheckInterrupt)) {
        pst->fStop = true;
        return false;
    }
    int32_t lnFirst, ichFirst, lnLast, ichLast;
    PosOfOffset(*pst, pnode->ichStart, &lnFirst, &ichFirst);
    // A node's offset may lie in the blanks before it: start at its first character.
    if (pst->pdoc) {
        Sln sln;
        for (int c = 0; c < 1000 && lnFirst < pst->pdoc->cln; ++c) {
            DocFetchLine(pst->pdoc, lnFirst, &sln);
            while (ichFirst < sln.cch && (sln.rgch[ichFirst] == ' ' || sln.rgch[ichFirst] == '\t'))
                ++ichFirst;
            // Stops at the first character that is not blank, or at the document's last line; a
            // blank line moves the start to the next one.
            if (ichFirst < sln.cch || lnFirst + 1 >= pst->pdoc->cln)
                break;
            ++lnFirst;
            ichFirst = 0;
        }
    }
    PosOfOffset(*pst, pnode->ichEnd, &lnLast, &ichLast);
    if (!TglAddSymbol(ptgl, ttElement, pnode->name, 0, lnFirst, ichFirst, lnLast, ichLast, lnFirst, ichFirst, true))
        return true;   // a name the list refuses is left out
    // Deeper nodes are left out without failing the build, which also bounds the recursion.
    if (depth >= 100)
        return true;
    // Read before the children are added. They go into the child's own list, so this row stays
    // right for the whole loop.
    int i = ptgl->iLastAdded;
    for (const XmlNode* pchild = pnode->firstChild; pchild; pchild = pchild->next) {
        if (!FElementName(*pst, pchild->name))
            continue;
        // Asked for only when a child will be tried, so an element without usable children gets no
        // empty list.
        Tgl* pchildList = TglChildList(ptgl, i);
        if (!pchildList)
            return false;
        if (!FAddXmlNode(pchildList, pchild, pst, depth + 1))
            return false;
    }
    return true;
}

}  // namespace

int TglAddXmlTree(Tgl* ptgl, const XmlNode* pnode, Doc* pdoc, bool fCheckInterrupt, const int64_t* rgibLine,
                  bool fEveryName)
{
    XmlAddState st;
    st.fCheckInterrupt = fCheckInterrupt;
    st.cNodes = 0;
    st.fStop = false;
    st.fEveryName = fEveryName;
    st.pdoc = pdoc;
    if (pdoc && rgibLine) {
        // The caller's array must have one offset for each document line, as that many are copied.
        st.lineStarts.assign(rgibLine, rgibLine + pdoc->cln);
    } else if (pdoc) {
        st.lineStarts.reserve(pdoc->cln);
        int64_t ib = 0;
        const uint16_t* pcb = PcbLines(pdoc);
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            st.lineStarts.push_back(ib);
            ib += pcb[ln];
        }
    }
    // Ends when the function returns, whether or not the build succeeded, so a failed build does
    // not leave the bulk open.
    TglBulk bulk;
    return pnode && FAddXmlNode(ptgl, pnode, &st, 0) ? 1 : 0;
}
