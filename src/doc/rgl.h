// rgl.h: growable arrays of fixed-size entries kept sorted by a leading signed 32-bit key; entry
// k stands for the keys from its own key up to the next entry's. The documents' block indexes
// are Rgls keyed by line. UI thread only: one process-wide cache remembers the last lookup.
//
// Heap block layout (the undo and recovery files store it byte for byte):
//   offset  size                  field
//   0       4                     count (i32): entries in use, the terminator included
//   4       4                     capacity (i32): entries the block has room for
//   8       4                     cbEntry (i32): bytes per entry (16 for block indexes)
//   12      capacity x cbEntry    entries; each starts with its key (i32)
#pragma once
#include "toolbox/heap.h"
#include <cstdint>

constexpr int cbRglHeader = 12;

struct RglHeader {
    int32_t count;      // entries in use
    int32_t capacity;   // entries the block holds
    int32_t cbEntry;    // bytes per entry
};

inline RglHeader* PrglOf(HeapBlock* h) { return static_cast<RglHeader*>(h->pv); }
inline int CrglOf(HeapBlock* h) { return PrglOf(h)->count; }
inline uint8_t* PbRglEntry(HeapBlock* h, int i)
{
    RglHeader* p = PrglOf(h);
    return reinterpret_cast<uint8_t*>(p) + cbRglHeader + static_cast<size_t>(i) * p->cbEntry;
}
inline int32_t KeyOfRgl(HeapBlock* h, int i) { return *reinterpret_cast<int32_t*>(PbRglEntry(h, i)); }
inline void SetKeyOfRgl(HeapBlock* h, int i, int32_t key) { *reinterpret_cast<int32_t*>(PbRglEntry(h, i)) = key; }

// Two zeroed entries keyed 0 and 1. Null when memory is short.
HeapBlock* HrglNew(int cbEntry);
// Count n, growing by half again (10..1000 entries) or shrinking when more than 20 are spare.
// False, edit error 2 and the array unchanged when memory is short.
bool FRglSetCount(HeapBlock* h, int n);
// The entry whose range holds key (-1 below the first key); cached.
int  IrglLookup(HeapBlock* h, int32_t key);
// Opens n entries at i (stale bytes, for the caller to fill). False when memory is short.
bool FRglInsert(HeapBlock* h, int i, int n);
void RglDelete(HeapBlock* h, int i, int n);
// Makes an entry start at key inside entry i: i when it already does or i is the last entry,
// else i + 1 (a copy of entry i re-keyed). -1 when memory is short.
int  IrglSplit(HeapBlock* h, int32_t key, int i);
// Inserts n entries of hFrom (from iFrom) into hTo at iTo, re-keyed so the first gets keyNew.
bool FRglCopyEntries(HeapBlock* hFrom, int32_t keyNew, int iFrom, int n, HeapBlock* hTo, int iTo);
// Adds delta to every key at or above key.
void RglShiftKeys(HeapBlock* h, int32_t key, int32_t delta);
void RglInvalidateCache();
