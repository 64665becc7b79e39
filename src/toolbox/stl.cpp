// stl.cpp: St string lists and their hash index.
#include "toolbox/stl.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/strings.h"

// Keeps a list of counted strings with values as Plv items and finds them by index, binary search,
// store walk or hash. Inserts and replacements pack the value and St into one item, then mark the
// index stale. The index is built lazily: a lookup by hash first rebuilds it if needed, then
// follows one bucket chain to a pointer into the item store. Two orders matter throughout: index
// order, used by reads and binary searches, and store order, used by linear searches, value shifts
// and the hash build. Reading a saved list checks that both cover the same entries.
static_assert(sizeof(Stl) <= CbMemOfPlexHeader(cbStlHeader), "Stl fits the header made for 64 stored bytes");

namespace {

// The entry every out-of-range read gets: length word 5, value 0, the empty St.
struct alignas(4) EmptyStlItem {
    // The length word stands directly before the entry bytes, as it does for an item in the store.
    uint32_t cb = 5;
    uint8_t rgb[sizeof(Stle)] = {};
};
const EmptyStlItem emptyItem;

void Trace(int line, const char* szFunc, const Stl* stl)
{
    if (FTraceMode())
        TraceCall(__FILE__, line, szFunc, "size=%d", stl->count);
}

// Joins the value and the St into one item of st[0] + 5 bytes: "abc" takes 4 + 4 = 8. A failed
// insert returns before the index is marked stale.
int FInsertEntry(Stl* stl, int i, const unsigned char* st, int32_t val)
{
    PlvPiece rgpiece[2] = {{&val, 4}, {st, st[0] + 1}};
    if (!InsertPiecesInPlv(stl, i, rgpiece, 2))
        return 0;
    MarkStlHashStale(stl);
    return 1;
}

// Searches compare a key with the St of an item's entry.
struct StKey {
    const unsigned char* st;
    PfnCompareSt pfn;
};

int CompareStKey(const void* pvKey, const void* pvItem)
{
    auto* pk = (const StKey*)pvKey;
    // The key is passed first, so the sign tells where the key lies relative to the item; a custom
    // pfn must keep that sense.
    return pk->pfn(pk->st, ((const Stle*)pvItem)->st);
}

int CompareStleNames(const void* pv1, const void* pv2) { return CompareNameSt(((const Stle*)pv1)->st, ((const Stle*)pv2)->st); }
int CompareStleNamesCase(const void* pv1, const void* pv2) { return CompareNameStCase(((const Stle*)pv1)->st, ((const Stle*)pv2)->st); }

int CompareStleValues(const void* pv1, const void* pv2)
{
    int32_t a = ((const Stle*)pv1)->val, b = ((const Stle*)pv2)->val;
    // Compares instead of subtracting, because a difference can overflow: -2147483648 against 1
    // gives -1 here.
    return a < b ? -1 : a > b;
}

// Walks the item store in its own order: pfn(entry) returns true to stop. The walk
// trusts no length beyond cbUsed.
template <typename F>
bool FWalkStore(const Stl* stl, F pfn)
{
    const uint8_t* pb = stl->PStore();
    // 64-bit offsets keep off + 4 + cb from wrapping when a length word is huge. Items of 8 and 5
    // bytes have their length words at 0 and 12, and the walk ends at 21.
    uint64_t off = 0, cbUsed = (uint64_t)stl->cbUsed;
    while (off + 4 <= cbUsed) {
        uint32_t cb;
        // Entries have odd sizes, so a length word may be unaligned and is copied out rather than
        // read in place.
        memcpy(&cb, pb + off, 4);
        if (off + 4 + cb > cbUsed)
            break;
        if (pfn((Stle*)(pb + off + 4)))
            return true;
        off += 4 + (uint64_t)cb;
    }
    return false;
}

// Case is folded by setting bit 0x20, so names that differ only in ASCII case share a bucket. "Ab"
// gives 97, then 98 + 97 * 4 = 486. Unrelated characters such as [ and { fold together too, which
// costs only a longer chain, since the lookup still compares names. Each step shifts by two bits,
// so only the last 16 characters affect the result.
uint32_t HashName(const char* sz)
{
    uint32_t h = 0;
    for (; *sz; ++sz)
        h = (uint32_t)((int32_t)(signed char)*sz | 0x20) + h * 4;
    return h;
}

bool FEqualNameBytes(const unsigned char* st, const char* sz, int cch, bool fExact)
{
    // The length test comes first so that the comparisons below stay within both strings.
    if (st[0] != cch)
        return false;
    return fExact ? memcmp(st + 1, sz, (size_t)cch) == 0 : FEqualRgchNoCase((const char*)st + 1, sz, cch);
}

// Leaves cBuckets alone: the null pvBuckets makes the next FEnsureStlHash build an index of the
// same size.
void FreeHash(Stl* stl)
{
    FreePv(stl->pvHashNodes);
    FreePv(stl->pvBuckets);
    stl->pvHashNodes = stl->pvBuckets = nullptr;
    stl->cHashed = 0;
}

} // namespace

// ---- Lifetime ----

Stl* HstlNew(int count) { return (Stl*)HplvNew(cbStlHeader, count, false); }

Stl* HstlNewHashed(int count, int cBuckets)
{
    Stl* stl = HstlNew(count);
    if (stl) {
        stl->cBuckets = cBuckets > 0 ? (uint32_t)cBuckets : 0;
        stl->flags = fHashStale;
    }
    return stl;
}

Stl* HstlCopy(const Stl* stl)
{
    auto* stlNew = (Stl*)HplvCopy(stl, cbStlHeader);
    if (stlNew) {
        stlNew->cHashed = 0;
        // Index nodes point into the store they were built from, so the copy has to build its own.
        stlNew->flags |= fHashStale;
    }
    return stlNew;
}

void FreeHstl(Stl* stl) { FreeHplv(stl); }

void FreePhstl(Stl** pstl)
{
    FreeHstl(*pstl);
    *pstl = nullptr;
}

void StlMoveFrom(Stl* stlTarget, Stl* stlSource) { MovePlvFrom(stlTarget, stlSource); }

// ---- Inserting and changing ----

int FInsertInStl(Stl* stl, int i, const unsigned char* st, int32_t val)
{
    Trace(__LINE__, "FInsertInStl", stl);
    return FInsertEntry(stl, i, st, val);
}

int FInsertSzInStl(Stl* stl, int i, const char* sz, int32_t val)
{
    Trace(__LINE__, "FInsertSzInStl", stl);
    unsigned char st[256];
    return FInsertEntry(stl, i, StCutFromSz(sz, st), val);
}

int IInsertSzInStl(Stl* stl, int i, const char* sz, int32_t val)
{
    // The position is settled before the insert, while count is still the old one: appending to a
    // list of 3 returns 3.
    if (i < 0 || i > stl->count)
        i = stl->count;
    return FInsertSzInStl(stl, i, sz, val) ? i : -1;
}

int FInsertSzInSortedStl(Stl* stl, const char* sz, int32_t val)
{
    unsigned char st[256];
    StCutFromSz(sz, st);
    int i;
    // The result is ignored because i is set either way, to an equal name or to the insertion
    // point. The list must already be in CompareNameSt order.
    FFindStInSortedStl(stl, st, &i);
    return FInsertEntry(stl, i, st, val);
}

int FPutStInStl(Stl* stl, int i, const unsigned char* st, int32_t val)
{
    Trace(__LINE__, "FPutStInStl", stl);
    if (i < 0 || i >= stl->count)
        return 0;
    // The item is assembled in a local buffer, so st may point into this list even if the store
    // moves. The longest St needs 4 + 256 bytes, exactly sizeof(Stle).
    uint8_t rgb[sizeof(Stle)];
    memcpy(rgb, &val, 4);
    memcpy(rgb + 4, st, (size_t)st[0] + 1);
    if (!FPutInPlv(stl, i, rgb, st[0] + 5))
        return 0;
    MarkStlHashStale(stl);
    return 1;
}

int FInsertStleFrom(Stl* stl, int i, const Stl* stlSrc, int iSrc)
{
    if (iSrc < 0 || iSrc >= stlSrc->count)
        return 0;
    if (!InsertInPlv(stl, i, PvOfPlvItem(stlSrc, iSrc), CbOfPlvItem(stlSrc, iSrc)))
        return 0;
    MarkStlHashStale(stl);
    return 1;
}

int FInsertStlInStl(Stl* stl, const Stl* stlSrc, int i, bool fVal, int32_t val)
{
    // Inserting a list into itself reads from a copy, so that the entries still to come stay put.
    Stl* stlCopy = nullptr;
    if (stlSrc == stl) {
        if (!(stlCopy = HstlCopy(stl)))
            return 0;
        stlSrc = stlCopy;
    }
    int fOK = 1;
    for (int k = 0; k < stlSrc->count && fOK; ++k) {
        Trace(__LINE__, "FInsertInStl", stl);
        // Worked out anew on each pass because count grows. A negative i stays negative and keeps
        // appending; i = 1 with three source entries uses 1, 2 and 3. Entries inserted before a
        // failure stay in the list.
        int iAt = i < 0 || i > stl->count ? stl->count : i;
        if (!FInsertStleFrom(stl, iAt, stlSrc, k)) {
            fOK = 0;
        } else {
            // The value is the first four bytes of the item and may be unaligned, hence memcpy.
            if (fVal)
                memcpy(PvOfPlvItem(stl, iAt), &val, 4);
            if (i >= 0)
                ++i;
        }
    }
    FreeHstl(stlCopy);
    return fOK;
}

void DeleteFromStl(Stl* stl, int i)
{
    DeleteFromPlv(stl, i);
    MarkStlHashStale(stl);
}

void EmptyStl(Stl* stl)
{
    EmptyPlv(stl);
    MarkStlHashStale(stl);
}

void SwapStlEntries(Stl* stl, int a, int b)
{
    SwapPlvOffsets(stl, a, b);
    MarkStlHashStale(stl);
}

void ShiftStlValues(Stl* stl, int32_t valMin, int32_t dval)
{
    // Values change in place and the hash covers only names, so the index stays valid. With valMin
    // 10 and dval -3, 9 stays and 10 becomes 7. In a multi-string entry only the first value is
    // shifted.
    FWalkStore(stl, [&](Stle* pstle) {
        // The sum is done unsigned so that it wraps instead of being a signed overflow.
        if (pstle->val >= valMin)
            pstle->val = (int32_t)((uint32_t)pstle->val + (uint32_t)dval);
        return false;
    });
}

// ---- Reading ----

Stle* PstleAt(const Stl* stl, int i)
{
    if (i < 0 || i >= stl->count)
        return (Stle*)emptyItem.rgb;
    // Points into the item store, so it must not be kept across a call that changes the list.
    return (Stle*)PvOfPlvItem(stl, i);
}

void GetStlSz(const Stl* stl, int i, char* sz) { GetStlSzAndValue(stl, i, sz, nullptr); }

void GetStlSzAndValue(const Stl* stl, int i, char* sz, int32_t* pval)
{
    const Stle* pstle = PstleAt(stl, i);
    memcpy(sz, pstle->st + 1, pstle->st[0]);
    sz[pstle->st[0]] = 0;
    if (pval)
        *pval = pstle->val;
}

void GetStlStAndValue(const Stl* stl, int i, unsigned char* st, int32_t* pval)
{
    const Stle* pstle = PstleAt(stl, i);
    memcpy(st, pstle->st, (size_t)pstle->st[0] + 1);
    if (pval)
        *pval = pstle->val;
}

void GetStlStz(const Stl* stl, int i, unsigned char* stz)
{
    GetStlStAndValue(stl, i, stz, nullptr);
    // The NUL goes after the length byte and the characters: for "abc" at index 4, for 255
    // characters at 256.
    stz[stz[0] + 1] = 0;
}

// ---- Searching ----

int FBinarySearchStl(const Stl* stl, const unsigned char* st, int* pi, PfnCompareSt pfn)
{
    // pfn must be the order the list is sorted by, or the halving goes astray.
    StKey key = {st, pfn};
    return FSearchPlv(stl, &key, pi, CompareStKey);
}

int FFindStInSortedStl(const Stl* stl, const unsigned char* st, int* pi) { return FBinarySearchStl(stl, st, pi, CompareNameSt); }

int FFindSzInSortedStl(const Stl* stl, const char* sz, int* pi)
{
    unsigned char st[256];
    return FBinarySearchStl(stl, StCutFromSz(sz, st), pi, CompareNameSt);
}

int FFindStInSortedStlCase(const Stl* stl, const unsigned char* st, int* pi)
{
    return FBinarySearchStl(stl, st, pi, CompareNameStCase);
}

int FFindSzInSortedStlCase(const Stl* stl, const char* sz, int* pi)
{
    unsigned char st[256];
    return FBinarySearchStl(stl, StCutFromSz(sz, st), pi, CompareNameStCase);
}

int FSearchStInStl(const Stl* stl, const unsigned char* st, int* pi, PfnCompareSt pfn)
{
    if (!pfn)
        pfn = CompareNameSt;
    int iFound = -1;
    // The index is looked up only for a match, since the walk yields store pointers and not
    // indexes. *pi is left untouched when nothing matches.
    FWalkStore(stl, [&](Stle* pstle) { return pfn(st, pstle->st) == 0 && (iFound = IndexOfPvInPlv(stl, pstle)) >= 0; });
    if (iFound < 0)
        return 0;
    *pi = iFound;
    return 1;
}

int FSearchSzInStl(const Stl* stl, const char* sz, int* pi, PfnCompareSt pfn)
{
    unsigned char st[256];
    return FSearchStInStl(stl, StCutFromSz(sz, st), pi, pfn);
}

int FFindValInStl(const Stl* stl, int32_t val, int* pi)
{
    int iFound = -1;
    FWalkStore(stl, [&](Stle* pstle) { return pstle->val == val && (iFound = IndexOfPvInPlv(stl, pstle)) >= 0; });
    if (iFound < 0)
        return 0;
    *pi = iFound;
    return 1;
}

// Nodes are pushed in item-store order, each at the front of its chain: within a bucket the
// entry stored last is met first.
int FBuildStlHash(Stl* stl, int cBuckets)
{
    if (cBuckets <= 0)
        cBuckets = cStlBucketsDefault;
    // Both arrays are allocated before the old index is released, so running out of memory leaves
    // the old one in place. The chains rely on the bucket heads starting out null.
    auto* rgBucket = (StlHashNode**)PvAllocCb((uint32_t)cBuckets * sizeof(StlHashNode*), true);
    auto* rgNode = rgBucket ? (StlHashNode*)PvAllocCb((uint32_t)stl->count * sizeof(StlHashNode), true) : nullptr;
    if (!rgNode) {
        FreePv(rgBucket);
        return 0;
    }
    int cNode = 0;
    FWalkStore(stl, [&](Stle* pstle) {
        // Keeps the walk within the node array, which has room for count nodes.
        if (cNode >= stl->count)
            return true;
        char sz[256];
        memcpy(sz, pstle->st + 1, pstle->st[0]);
        sz[pstle->st[0]] = 0;
        StlHashNode** pphead = &rgBucket[HashName(sz) % (uint32_t)cBuckets];
        // The new node links to the old head and then becomes the head. With 101 buckets, "Ab" and
        // then "AB" both go to 486 % 101 = 82, whose chain runs AB, Ab.
        rgNode[cNode] = {*pphead, pstle};
        *pphead = &rgNode[cNode++];
        return false;
    });
    // Must come before the assignments below, since it clears the same fields.
    FreeHash(stl);
    stl->pvBuckets = rgBucket;
    stl->pvHashNodes = rgNode;
    stl->cHashed = stl->count;
    stl->cBuckets = (uint32_t)cBuckets;
    stl->flags &= ~fHashStale;
    return 1;
}

int FRebuildStlHash(Stl* stl, int cBuckets)
{
    // Frees the old index first, so unlike FBuildStlHash a failure here leaves none; cBuckets
    // survives for a later attempt.
    FreeHash(stl);
    return FBuildStlHash(stl, cBuckets);
}

int FEnsureStlHash(Stl* stl)
{
    if (!stl->cBuckets)
        return 0;
    if ((stl->flags & fHashStale) || !stl->pvBuckets)
        return FBuildStlHash(stl, (int)stl->cBuckets);
    return 1;
}

Stle* PstleHashLookup(Stl* stl, const char* sz, bool fExact)
{
    // A list with no bucket count gets the default one here. Success also ensures that cBuckets is
    // nonzero for the modulo below.
    if (!(stl->cBuckets ? FEnsureStlHash(stl) : FBuildStlHash(stl, cStlBucketsDefault)))
        return nullptr;
    size_t cch = strlen(sz);
    // A length byte cannot exceed 255, so a longer key matches nothing; it is not cut as in the
    // searches above.
    if (cch > 255)
        return nullptr;
    for (StlHashNode* pnode = stl->RgBucket()[HashName(sz) % stl->cBuckets]; pnode; pnode = pnode->next) {
        // Because the hash ignores case, one chain serves both modes and fExact matters only in
        // this comparison.
        if (FEqualNameBytes(pnode->pstle->st, sz, (int)cch, fExact))
            return pnode->pstle;
    }
    return nullptr;
}

int IStlHashLookup(Stl* stl, const char* sz, bool fExact)
{
    Stle* pstle = PstleHashLookup(stl, sz, fExact);
    return pstle ? IndexOfPvInPlv(stl, pstle) : -1;
}

int FEqualStl(const Stl* stlA, const Stl* stlB, PfnCompareSt pfn, bool fVal)
{
    if (stlA->count != stlB->count)
        return 0;
    int k = 0;
    bool fDiffer = FWalkStore(stlA, [&](Stle* pstle) {
        if (k >= stlB->count)
            return true;
        const Stle* pstleB = PstleAt(stlB, k++);
        return pfn(pstle->st, pstleB->st) != 0 || (fVal && pstle->val != pstleB->val);
    });
    // The walk can also end early at a bad length, so k must have reached the count as well.
    return !fDiffer && k == stlB->count;
}

// ---- Sorting ----

void SortStlDir(Stl* stl, PfnComparePlv pfn, bool fAscending)
{
    SortPlv(stl, pfn, fAscending);
    // Sorting changes the index order, and the stale mark is set here for all the sort variants.
    MarkStlHashStale(stl);
}

void SortStlWith(Stl* stl, PfnComparePlv pfn) { SortStlDir(stl, pfn, true); }
void SortStlByName(Stl* stl) { SortStlDir(stl, CompareStleNames, true); }
void SortStlByNameCase(Stl* stl) { SortStlDir(stl, CompareStleNamesCase, true); }
void SortStlByValue(Stl* stl) { SortStlDir(stl, CompareStleValues, true); }

// ---- Files ----

int FWriteStl(const Stl* stl, Fn fn) { return FWritePlvToFn(stl, cbPlvHeader, fn); }

Stl* HstlReadFromFile(Fn fn)
{
    Plv* plv;
    if (!FReadHplvFromFnInto(&plv, cbPlvHeader, cbStlHeader, fn))
        return nullptr;
    auto* stl = (Stl*)plv;
    // The bucket count is zero after a read, so the first hash lookup builds the default number of
    // buckets.
    stl->flags = fHashStale;
    // Every item must be a whole entry, and the items must fill the store: the store walks
    // (hash build, value shifts, linear searches) then meet exactly the list's entries.
    int64_t cbItems = 0;
    bool fBad = false;
    for (int i = 0; i < stl->count && !fBad; ++i) {
        int cb = CbOfPlvItem(stl, i);
        // The size test comes first so that the length byte is known to lie inside the item. An
        // entry "abc" needs at least 8 bytes; more is accepted, as data or further parts may
        // follow.
        fBad = cb < 5 || ((const Stle*)PvOfPlvItem(stl, i))->st[0] + 5 > cb;
        // Counts the length word too: items of 8 and 5 bytes add up to 21, which must equal
        // cbUsed. The 64-bit sum cannot overflow.
        cbItems += (int64_t)cb + 4;
    }
    if (fBad || cbItems != stl->cbUsed) {
        ERC_RAISE(ercBadPlexImage, "entries");
        FreeHstl(stl);
        return nullptr;
    }
    return stl;
}
