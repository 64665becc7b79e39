// plexvar.h: variable-size arrays (Plv): a Plex of 32-bit offsets into an item store that grows
// at its end and is compacted when items are deleted. The string lists are Plvs with larger
// headers. UI thread only (the sorts keep their state in process-wide variables).
//
// Stored header (a Plex raw image with cbHeader >= 44, see plex.h):
//   offset  size  field
//   28      4     cbUsed: bytes of the item store in use
//   32      4     cbStore: size of the store's block when written
//   36      4     store handle slot: written 0, ignored when read
//   40      4     store data slot: written 0, ignored when read
//   44      ...   the derived list's fields, up to cbHeader
// The Plv image is that Plex image (count u32 offsets), then cbUsed bytes of store exactly as in
// memory: each item a u32 length n and n bytes, no alignment. Unreferenced bytes left by
// PvPutInPlvInPlace travel with it. The reader checks every offset and length against cbUsed.
#pragma once
#include "toolbox/plex.h"
#include <cstring>

constexpr int cbPlvHeader = 44;

struct Plv : Plex {
    int32_t  cbUsed;        // bytes of the item store in use
    int32_t  cbStore;       // size of the store's block
    uint32_t hStoreSlot;    // image slot of the store handle: always 0 (the handle is Plex::hStore)
    uint32_t pStoreSlot;    // image slot of the store's data pointer: always 0

    uint8_t* PStore() const { return (uint8_t*)hStore->pv; }
    uint32_t OffsetAt(int i) const { return ((const uint32_t*)pData)[i]; }
};
static_assert(sizeof(Plv) == sizeof(Plex) + cbPlvHeader - cbPlexHeader, "Plv fields in their stored layout");

// Comparison of two items' data (sorts) or of a key and an item's data (searches).
typedef int (*PfnComparePlv)(const void* pv1, const void* pv2);

// New Plv with cbHeader (raised to 44) of zeroed header, capacity for count offsets and a store
// of count x 10 bytes. Null when out of memory.
Plv* HplvNew(int cbHeader, int count, bool fShrink);
inline Plv* HplvNewBasic(int count, bool fShrink) { return HplvNew(cbPlvHeader, count, fShrink); }
// Copy of the offsets with the extra header (HplCopy) and of the whole store. Null when out of memory.
Plv* HplvCopy(const Plv* plv, int cbHeader);
void FreeHplv(Plv* plv);   // the store, the offsets and the header; accepts null

// Inserts an item of cb bytes at i (-1 = at the end), copied from pv, else zero. Its data, or
// null when the store or the offsets cannot grow. pv may point into this Plv's store.
void* InsertInPlv(Plv* plv, int i, const void* pv, int cb);
int   FAppendToPlv(Plv* plv, const void* pv, int cb);
// The same for an item put together from pieces (each copied, or zeroed when its pv is null).
struct PlvPiece {
    const void* pv;
    int cb;
};
void* InsertPiecesInPlv(Plv* plv, int i, const PlvPiece* rgpiece, int cpiece);

inline uint8_t* PvOfPlvItem(const Plv* plv, int i) { return plv->PStore() + plv->OffsetAt(i) + 4; }
inline int CbOfPlvData(const void* pvData) { uint32_t cb; memcpy(&cb, (const uint8_t*)pvData - 4, 4); return (int)cb; }
int  CbOfPlvItem(const Plv* plv, int i);
int  CbCopyFromPlv(const Plv* plv, int i, void* pvBuf);   // copies the item; its length
int  IndexOfPvInPlv(const Plv* plv, const void* pvData); // -1 when no item starts there
// Removes item i: its offset goes, the later store bytes move down over it, and the offsets
// beyond it drop by its size (length + 4).
void DeleteFromPlv(Plv* plv, int i);
// Same length: copies pv over the item (when given); else a new item at i and the old deleted.
// 1, or 0 when inserting failed (the old item kept).
int   FPutInPlv(Plv* plv, int i, const void* pv, int cb);
// The item when it holds at least cb bytes; else a new one of cb bytes starting with its contents
// (the rest zero). Its data, or null on failure (the old item kept).
void* PvGrowPlvItem(Plv* plv, int i, int cb);
// Long enough: pv over the first cb bytes, the length word kept; else a new item appended and i
// pointed at it, the old bytes left unreferenced until the list is emptied. Data or null.
void* PvPutInPlvInPlace(Plv* plv, int i, const void* pv, int cb);
void  SwapPlvOffsets(Plv* plv, int a, int b);
void  EmptyPlv(Plv* plv);     // with anything stored: store and offsets to their least
void  CompactPlv(Plv* plv);
// Frees the target's blocks, takes the source's header over (as much as both have room for)
// and frees the source's header: the target owns the source's blocks.
void  MovePlvFrom(Plv* plvTarget, Plv* plvSource);
void  SortPlv(Plv* plv, PfnComparePlv pfn, bool fAscending);
inline void SortPlvAscending(Plv* plv, PfnComparePlv pfn) { SortPlv(plv, pfn, true); }
// Binary search, pfn(key, item data): 1 and the index, or 0 and the insertion index.
int   FSearchPlv(const Plv* plv, const void* pvKey, int* pi, PfnComparePlv pfn);

// The image: 1 when everything was written / read. The reader gives a new Plv (store of exactly
// cbUsed bytes) or 0 with nothing left allocated and the error pending.
int FWritePlvToFn(const Plv* plv, int cbHeader, Fn fn);
int FReadHplvFromFn(Plv** pplv, int cbHeader, Fn fn);
// The same into a header with room for cbHeaderAlloc (extra bytes beyond the image zero).
int FReadHplvFromFnInto(Plv** pplv, int cbHeader, int cbHeaderAlloc, Fn fn);
