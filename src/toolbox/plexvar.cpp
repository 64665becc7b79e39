// plexvar.cpp: variable-size arrays over an offset Plex and an append-only item store.
#include "toolbox/plexvar.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/util.h"
#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

// Store sizes are kept in signed 32-bit fields, so size sums are done in 64 bits and checked
// against this before they are narrowed.
const int64_t cbStoreMax = 0x7FFFFFFF;

uint32_t* RgOffsets(const Plv* plv) { return (uint32_t*)plv->pData; }

// An item is a 4-byte length followed directly by its data, and an offset names the length word.
// Items are packed without padding, so the word may lie at any address; hence the memcpy.
uint32_t LenAt(const Plv* plv, uint32_t off)
{
    uint32_t cb;
    memcpy(&cb, plv->PStore() + off, 4);
    return cb;
}

// Sorting state: process-wide, so sorts do not nest.
const Plv* plvSort;
PfnComparePlv pfnSort;
bool fSortAscending;

int CompareOffsets(const void* pv1, const void* pv2)
{
    uint32_t off1, off2;
    memcpy(&off1, pv1, 4);
    memcpy(&off2, pv2, 4);
    const uint8_t* pb = plvSort->PStore();
    // The + 4 skips the length word, so the callback sees item data only. Descending order swaps
    // the arguments instead of negating the result, which would overflow for INT_MIN.
    return fSortAscending ? pfnSort(pb + off1 + 4, pb + off2 + 4) : pfnSort(pb + off2 + 4, pb + off1 + 4);
}

// Searches run over the offsets and compare the key with the item each one points at.
struct PlvKey {
    const Plv* plv;
    const void* pv;
    PfnComparePlv pfn;
};

int CompareKeyWithOffset(const void* pvKey, const void* pvOffset)
{
    auto* pk = (const PlvKey*)pvKey;
    uint32_t off;
    memcpy(&off, pvOffset, 4);
    return pk->pfn(pk->pv, pk->plv->PStore() + off + 4);
}

int CompareU32(const void* pv1, const void* pv2)
{
    uint32_t a = *(const uint32_t*)pv1, b = *(const uint32_t*)pv2;
    return a < b ? -1 : a > b;
}

// Every offset of a store just read names an item that lies inside cbUsed, and no two items
// overlap: a damaged image must not make later deletes move bytes outside the store.
int FPlvItemsSound(const Plv* plv)
{
    int c = plv->count;
    if (c == 0)
        return 1;
    auto* rg = (uint32_t*)PvAllocCb((uint32_t)c * 4, false);
    if (!rg)
        return 0;
    memcpy(rg, plv->pData, (size_t)c * 4);
    qsort(rg, (size_t)c, 4, CompareU32);
    uint64_t offEnd = 0;
    int fOK = 1;
    for (int k = 0; k < c && fOK; ++k) {
        uint64_t off = rg[k];
        // The length word must be known to lie inside the store before LenAt reads it. The sums
        // are 64-bit, so a huge length cannot wrap round to a small end.
        if (off < offEnd || off + 4 > (uint64_t)plv->cbUsed)
            fOK = 0;
        else if ((offEnd = off + 4 + LenAt(plv, rg[k])) > (uint64_t)plv->cbUsed)
            fOK = 0;
    }
    FreePv(rg);
    if (!fOK)
        ERC_RAISE(ercBadPlexImage, "item offsets");
    return fOK;
}

} // namespace

Plv* HplvNew(int cbHeader, int count, bool fShrink)
{
    if (cbHeader < cbPlvHeader)
        cbHeader = cbPlvHeader;
    if (count < 0)
        count = 0;
    // Ten store bytes are reserved per expected item, length word included: count 100 gives room
    // for 100 offsets and 1000 bytes. The list itself still starts empty.
    int64_t cbStore = (int64_t)count * 10;
    if (cbStore > cbStoreMax) {
        ErcRaiseCode(__FILE__, __LINE__, ercLowMemory, 0u);
        return nullptr;
    }
    auto* plv = (Plv*)HplNewCb(cbHeader, 4, count, fShrink);
    if (!plv)
        return nullptr;
    plv->hStore = HAlloc((uint32_t)cbStore);
    if (!plv->hStore) {
        FreeHpl(plv);
        return nullptr;
    }
    plv->cbStore = (int32_t)cbStore;
    return plv;
}

Plv* HplvCopy(const Plv* plv, int cbHeader)
{
    if (cbHeader < cbPlvHeader)
        cbHeader = cbPlvHeader;
    auto* plvNew = (Plv*)HplCopy(plv, cbHeader);
    if (!plvNew)
        return nullptr;
    // Offsets are relative to the start of the store, so they stay valid in the duplicate block.
    plvNew->hStore = HDup(plv->hStore);
    if (!plvNew->hStore) {
        FreeHpl(plvNew);
        return nullptr;
    }
    return plvNew;
}

void FreeHplv(Plv* plv)
{
    if (!plv)
        return;
    FreeH(plv->hStore);
    FreePv(plv->pvHashNodes);
    FreePv(plv->pvBuckets);
    FreeHpl(plv);
}

// The bytes go to the end of the store whatever i is; only the offset is placed at i. The returned
// data pointer holds until the store is next resized or an earlier item is deleted.
void* InsertPiecesInPlv(Plv* plv, int i, const PlvPiece* rgpiece, int cpiece)
{
    int64_t cb = 0;
    for (int k = 0; k < cpiece; ++k)
        cb += rgpiece[k].cb > 0 ? rgpiece[k].cb : 0;
    int64_t need = (int64_t)plv->cbUsed + cb + 4;
    if (need > cbStoreMax) {
        ErcRaiseCode(__FILE__, __LINE__, ercLowMemory, 0u);
        return nullptr;
    }
    // Pieces may come from this store, which the resize can move: keep them as offsets.
    uintptr_t pbOld = (uintptr_t)plv->PStore(), pbOldLim = pbOld + plv->hStore->cb;
    // Growth adds half as much again: cbUsed 100 and 20 new bytes need 124, so the block becomes
    // 186. If that fails, the second try asks for just 124 + 40.
    if (plv->cbStore < need) {
        int64_t cbNew = need + need / 2;
        if (cbNew > cbStoreMax)
            cbNew = cbStoreMax;
        if (!FResizeH(plv->hStore, (uint32_t)cbNew, true)) {
            LogWarning("InsertInPlv(1): failed to grow block: %d bytes requested", (int)cbNew);
            ErcClearLowMemory();
            cbNew = need + 10 * plv->cbElement;
            if (cbNew > cbStoreMax || !FResizeH(plv->hStore, (uint32_t)cbNew, true)) {
                LogError("InsertInPlv(2): failed to grow block: %d bytes requested", (int)cbNew);
                return nullptr;
            }
        }
        plv->cbStore = (int32_t)cbNew;
    }
    uint32_t off = (uint32_t)plv->cbUsed;
    // cbUsed moves only after the offset is in, so a failure here leaves the list's items as they
    // were, with at most a larger store.
    if (!PInsertInPl(plv, i, 1, &off))
        return nullptr;
    plv->cbUsed = (int32_t)need;
    uint8_t* pb = plv->PStore() + off;
    uint32_t cbItem = (uint32_t)cb;
    memcpy(pb, &cbItem, 4);
    uint8_t* pbData = pb + 4;
    uint8_t* pbDst = pbData;
    for (int k = 0; k < cpiece; ++k) {
        int cbPiece = rgpiece[k].cb;
        if (cbPiece <= 0)
            continue;
        uintptr_t pv = (uintptr_t)rgpiece[k].pv;
        // The tail of the store can still hold bytes of deleted items, so a null piece has to be
        // cleared explicitly.
        if (!pv)
            memset(pbDst, 0, (size_t)cbPiece);
        else if (pv >= pbOld && pv < pbOldLim)
            memmove(pbDst, plv->PStore() + (pv - pbOld), (size_t)cbPiece);
        else
            memcpy(pbDst, rgpiece[k].pv, (size_t)cbPiece);
        pbDst += cbPiece;
    }
    return pbData;
}

void* InsertInPlv(Plv* plv, int i, const void* pv, int cb)
{
    PlvPiece piece = {pv, cb};
    return InsertPiecesInPlv(plv, i, &piece, 1);
}

int FAppendToPlv(Plv* plv, const void* pv, int cb) { return InsertInPlv(plv, -1, pv, cb) != nullptr; }

int CbOfPlvItem(const Plv* plv, int i) { return (int)LenAt(plv, plv->OffsetAt(i)); }

int CbCopyFromPlv(const Plv* plv, int i, void* pvBuf)
{
    int cb = CbOfPlvItem(plv, i);
    memcpy(pvBuf, PvOfPlvItem(plv, i), (size_t)cb);
    return cb;
}

// Linear search. pvData must be the start of an item's data; a pointer into the middle of an item
// gives -1.
int IndexOfPvInPlv(const Plv* plv, const void* pvData)
{
    intptr_t off = (const uint8_t*)pvData - plv->PStore() - 4;
    for (int i = 0; i < plv->count; ++i) {
        if (RgOffsets(plv)[i] == (uint32_t)off)
            return i;
    }
    return -1;
}

// Closes the gap in the store, so data pointers to items stored behind this one go stale. With
// items at 0, 10 and 16 (lengths 6, 2, 4), deleting the second moves 8 bytes from 16 to 10, turns
// offset 16 into 10 and cbUsed 24 into 18.
void DeleteFromPlv(Plv* plv, int i)
{
    if (i < 0 || i >= plv->count)
        return;
    uint32_t off = plv->OffsetAt(i);
    uint32_t cbItem = LenAt(plv, off) + 4;
    DeleteFromPl(plv, i, 1);
    uint8_t* pb = plv->PStore();
    memmove(pb + off, pb + off + cbItem, plv->cbUsed - off - cbItem);
    plv->cbUsed -= (int32_t)cbItem;
    uint32_t* rg = RgOffsets(plv);
    for (int k = 0; k < plv->count; ++k) {
        if (rg[k] > off)
            rg[k] -= cbItem;
    }
}

int FPutInPlv(Plv* plv, int i, const void* pv, int cb)
{
    if (i < 0 || i >= plv->count)
        return 0;
    if (cb == CbOfPlvItem(plv, i)) {
        if (pv)
            memmove(PvOfPlvItem(plv, i), pv, (size_t)cb);
        return 1;
    }
    // The new item goes in before the old one is removed, so a failure keeps the old value and pv
    // may point into it.
    if (!InsertInPlv(plv, i, pv, cb))
        return 0;
    DeleteFromPlv(plv, i + 1);
    return 1;
}

void* PvGrowPlvItem(Plv* plv, int i, int cb)
{
    if (i < 0 || i >= plv->count)
        return nullptr;
    int cbOld = CbOfPlvItem(plv, i);
    if (cbOld >= cb)
        return PvOfPlvItem(plv, i);
    PlvPiece rgpiece[2] = {{PvOfPlvItem(plv, i), cbOld}, {nullptr, cb - cbOld}};
    if (!InsertPiecesInPlv(plv, i, rgpiece, 2))
        return nullptr;
    DeleteFromPlv(plv, i + 1);
    // Fetched again because deleting the old item moved the new one down in the store.
    return PvOfPlvItem(plv, i);
}

void* PvPutInPlvInPlace(Plv* plv, int i, const void* pv, int cb)
{
    if (i < 0 || i >= plv->count)
        return nullptr;
    // An item that is already large enough keeps its length word, so its reported length can
    // exceed cb.
    if (CbOfPlvItem(plv, i) >= cb) {
        void* pvData = PvOfPlvItem(plv, i);
        if (pv)
            memmove(pvData, pv, (size_t)cb);
        return pvData;
    }
    if (!InsertInPlv(plv, -1, pv, cb))
        return nullptr;
    int iLast = plv->count - 1;
    // Slot i takes over the appended item. Only the spare last offset is then dropped:
    // DeleteFromPlv would remove the bytes slot i now uses. The old item's bytes stay in the
    // store, still counted in cbUsed.
    RgOffsets(plv)[i] = RgOffsets(plv)[iLast];
    DeleteFromPl(plv, iLast, 1);
    return PvOfPlvItem(plv, i);
}

void SwapPlvOffsets(Plv* plv, int a, int b)
{
    uint32_t* rg = RgOffsets(plv);
    uint32_t t = rg[a];
    rg[a] = rg[b];
    rg[b] = t;
}

void EmptyPlv(Plv* plv)
{
    if (plv->cbUsed == 0 && plv->count == 0)
        return;
    // cbStore is 0 whatever the resize returns, so the next insertion sizes the block afresh.
    plv->cbUsed = plv->cbStore = 0;
    FResizeH(plv->hStore, 0, true);
    EmptyPl(plv);
}

void CompactPlv(Plv* plv)
{
    if (plv->cbUsed < plv->cbStore && FResizeH(plv->hStore, (uint32_t)plv->cbUsed, true))
        plv->cbStore = plv->cbUsed;
    CompactPl(plv);
}

// Takes over the source's blocks and frees its header, so plvSource is invalid afterwards. The two
// must be different lists, and the source header must be a heap one.
void MovePlvFrom(Plv* plvTarget, Plv* plvSource)
{
    FreeH(plvTarget->hBlock);
    FreeH(plvTarget->hStore);
    FreePv(plvTarget->pvHashNodes);
    FreePv(plvTarget->pvBuckets);
    plvTarget->count = plvSource->count;
    plvTarget->capacity = plvSource->capacity;
    plvTarget->cbElement = plvSource->cbElement;
    plvTarget->growStep = plvSource->growStep;
    plvTarget->hBlock = plvSource->hBlock;
    plvTarget->pData = plvSource->pData;
    plvTarget->flags = plvSource->flags;
    plvTarget->hStore = plvSource->hStore;
    plvTarget->pvHashNodes = plvSource->pvHashNodes;
    plvTarget->pvBuckets = plvSource->pvBuckets;
    // Only extra fields both headers have room for are copied: 44 against 84 gives 16 bytes.
    int cbHeader = plvTarget->cbHeaderMax < plvSource->cbHeaderMax ? plvTarget->cbHeaderMax : plvSource->cbHeaderMax;
    memcpy(PbExtraOfPl(plvTarget), PbExtraOfPl(plvSource), (size_t)(cbHeader - cbPlexHeader));
    FreePv(plvSource);
}

void SortPlv(Plv* plv, PfnComparePlv pfn, bool fAscending)
{
    assert(!plvSort);   // sorts do not nest
    plvSort = plv;
    pfnSort = pfn;
    fSortAscending = fAscending;
    // Only the offsets are reordered; the items stay where they are, so data pointers remain
    // valid.
    SortPl(plv, CompareOffsets);
    plvSort = nullptr;
}

// The list must already be in ascending order under the same pfn.
int FSearchPlv(const Plv* plv, const void* pvKey, int* pi, PfnComparePlv pfn)
{
    PlvKey key = {plv, pvKey, pfn};
    return FBinarySearch(&key, plv->pData, plv->count, 4, CompareKeyWithOffset, pi);
}

int FWritePlvToFn(const Plv* plv, int cbHeader, Fn fn)
{
    if (cbHeader < cbPlvHeader)
        cbHeader = cbPlvHeader;
    return FWritePlToFn(plv, cbHeader, fn) && (plv->cbUsed == 0 || FWriteFn(fn, plv->PStore(), (uint32_t)plv->cbUsed));
}

int FReadHplvFromFnInto(Plv** pplv, int cbHeader, int cbHeaderAlloc, Fn fn)
{
    *pplv = nullptr;
    if (cbHeader < cbPlvHeader)
        cbHeader = cbPlvHeader;
    Plex* pl;
    if (!FReadHplFromFnInto(&pl, cbHeader, cbHeaderAlloc, fn))
        return 0;
    auto* plv = (Plv*)pl;
    plv->hStoreSlot = plv->pStoreSlot = 0;
    const char* szBad = plv->cbElement != 4 ? "offset size" : plv->cbUsed < 0 ? "store size" : nullptr;
    // Checked against the rest of the file before allocating, so a damaged size cannot demand a
    // huge block.
    if (!szBad && (int64_t)plv->cbUsed > (int64_t)CbOfFn(fn) - (int64_t)PosOfFn(fn))
        szBad = "truncated";
    if (szBad) {
        ERC_RAISE(ercBadPlexImage, szBad);
        FreeHpl(plv);
        return 0;
    }
    plv->hStore = HAlloc((uint32_t)plv->cbUsed);
    // The stored cbStore may include slack that was not written; the new block holds exactly
    // cbUsed bytes.
    plv->cbStore = plv->cbUsed;
    if (!plv->hStore || (plv->cbUsed && !FReadFn(fn, plv->PStore(), (uint32_t)plv->cbUsed)) || !FPlvItemsSound(plv)) {
        // A failed allocation or the item check may already have raised its own error, which is
        // kept.
        if (plv->hStore && !FErcPending())
            ERC_RAISE(ercBadPlexImage, "truncated");
        FreeHplv(plv);
        return 0;
    }
    *pplv = plv;
    return 1;
}

int FReadHplvFromFn(Plv** pplv, int cbHeader, Fn fn) { return FReadHplvFromFnInto(pplv, cbHeader, cbHeader, fn); }
