// stl.h: Stl, the general list of short strings (St, at most 255 characters) with a 32-bit value
// each, kept in a Plv, with an optional case-insensitive hash index. UI thread only (the sorts
// keep their state in process-wide variables and do not nest).
//
// Entry (Stle, one Plv item): u32 value, then the St (length byte, characters, no NUL): length
// + 5 bytes. A data entry (stldata.h) has its data after the St; a multi-string entry
// (stlmult.h) has further {value, St} parts after it.
//
// Stored header (64 bytes in memory terms; see plexvar.h for bytes 0-43):
//   offset  size  field
//   44      4     flags: bit 0 fHashStale, the index must be rebuilt before use
//   48      4     cHashed: entries when the index was built
//   52      4     node array slot: 0 (the array is Plex::pvHashNodes)
//   56      4     cBuckets: hash buckets (0: no index wanted yet)
//   60      4     bucket array slot: 0 (the array is Plex::pvBuckets)
// Saved lists use the 44-byte Plv image (FWriteStl): the hash fields are not saved.
//
// The index holds raw pointers into the item store, so every operation that inserts, deletes,
// replaces, grows or reorders entries sets fHashStale; the next lookup rebuilds it.
#pragma once
#include "toolbox/plexvar.h"
#include "toolbox/strings.h"   // StCutFromSz: every text entry point cuts its key at 255 alike

constexpr int cbStlHeader = 64;
constexpr uint32_t fHashStale = 1;   // Stl::flags bit 0
constexpr int cStlBucketsDefault = 101;

#pragma pack(push, 1)
struct Stle {
    int32_t val;              // the entry's value (entries are not aligned in the store)
    unsigned char st[256];    // the St; only its length + 1 bytes are stored
};
#pragma pack(pop)

// One node of a bucket chain.
struct StlHashNode {
    StlHashNode* next;        // next node of the chain, null at its end
    Stle*        pstle;       // the entry, inside the item store
};

struct Stl : Plv {
    uint32_t flags;           // bit 0 fHashStale (the array's own flags are Plex::flags)
    int32_t  cHashed;         // entries when the index was built
    uint32_t rgHashNodeSlot;  // image slot: always 0
    uint32_t cBuckets;        // buckets of the index; 0: no index wanted yet
    uint32_t rgBucketSlot;    // image slot: always 0

    StlHashNode*  RgHashNode() const { return (StlHashNode*)pvHashNodes; }
    StlHashNode** RgBucket() const { return (StlHashNode**)pvBuckets; }
};

typedef int (*PfnCompareSt)(const unsigned char* st1, const unsigned char* st2);

// ---- Lifetime ----

Stl* HstlNew(int count);                     // empty, no index; null when out of memory
Stl* HstlNewHashed(int count, int cBuckets); // with cBuckets, an index of that many, built at first lookup
Stl* HstlCopy(const Stl* stl);               // the entries and bucket count; no index yet
void FreeHstl(Stl* stl);                     // with its index; accepts null
void FreePhstl(Stl** pstl);                  // FreeHstl, then clears the variable
// Moves stlSource's contents into stlTarget (which loses its own) and frees stlSource's header.
void StlMoveFrom(Stl* stlTarget, Stl* stlSource);

// ---- Inserting and changing (each marks the index stale) ----
// Index -1 (or as said, any negative) = at the end. 1, or 0 when the list cannot grow (it is then
// unchanged). A source St may come from this list. Trace records carry "size=%d", the count before.

int FInsertInStl(Stl* stl, int i, const unsigned char* st, int32_t val);
int FInsertSzInStl(Stl* stl, int i, const char* sz, int32_t val);   // cut at 255
int IInsertSzInStl(Stl* stl, int i, const char* sz, int32_t val);   // the index, or -1
inline int FAppendInStl(Stl* stl, const unsigned char* st, int32_t val) { return FInsertInStl(stl, -1, st, val); }
inline int FAppendSzInStl(Stl* stl, const char* sz, int32_t val) { return FInsertSzInStl(stl, -1, sz, val); }
// At its place in the name order ignoring case (CompareNameSt); equal names at the found place.
int FInsertSzInSortedStl(Stl* stl, const char* sz, int32_t val);
int FPutStInStl(Stl* stl, int i, const unsigned char* st, int32_t val);   // new string and value for i
// Entry iSrc of stlSrc (raw item: data and parts too) into stl at i. 0 also when iSrc is out of range.
int FInsertStleFrom(Stl* stl, int i, const Stl* stlSrc, int iSrc);
// Every entry of stlSrc at i (advancing), each with its own value or, with fVal, val. Stops with
// 0 at the first failure.
int FInsertStlInStl(Stl* stl, const Stl* stlSrc, int i, bool fVal, int32_t val);
void DeleteFromStl(Stl* stl, int i);
void EmptyStl(Stl* stl);
void SwapStlEntries(Stl* stl, int a, int b);
void ShiftStlValues(Stl* stl, int32_t valMin, int32_t dval);   // every value >= valMin gets dval added
inline void MarkStlHashStale(Stl* stl) { stl->flags |= fHashStale; }

// ---- Reading ----

// Entry i; out of range, a shared empty entry (value 0, empty St) that callers must not change.
Stle* PstleAt(const Stl* stl, int i);
void GetStlSz(const Stl* stl, int i, char* sz);                        // 256-byte buffer
void GetStlSzAndValue(const Stl* stl, int i, char* sz, int32_t* pval);
void GetStlStAndValue(const Stl* stl, int i, unsigned char* st, int32_t* pval);
void GetStlStz(const Stl* stl, int i, unsigned char* stz);             // 257-byte buffer

// ---- Searching ----

// Binary search of a list sorted in the name order ignoring case (CompareNameSt) / with case
// (CompareNameStCase): 1 and the index, or 0 and the insertion index.
int FFindStInSortedStl(const Stl* stl, const unsigned char* st, int* pi);
int FFindSzInSortedStl(const Stl* stl, const char* sz, int* pi);
int FFindStInSortedStlCase(const Stl* stl, const unsigned char* st, int* pi);
int FFindSzInSortedStlCase(const Stl* stl, const char* sz, int* pi);
int FBinarySearchStl(const Stl* stl, const unsigned char* st, int* pi, PfnCompareSt pfn);
// Linear, in the item store's order: the first entry whose St compares 0 with the key
// (pfn null: CompareNameSt). 1 and its index, or 0.
int FSearchStInStl(const Stl* stl, const unsigned char* st, int* pi, PfnCompareSt pfn);
int FSearchSzInStl(const Stl* stl, const char* sz, int* pi, PfnCompareSt pfn);
int FFindValInStl(const Stl* stl, int32_t val, int* pi);   // linear, item store order
// Through the hash index (built or rebuilt first as needed): ASCII case ignored unless fExact.
// Null / -1 when absent or when the index cannot be built.
Stle* PstleHashLookup(Stl* stl, const char* sz, bool fExact);
int   IStlHashLookup(Stl* stl, const char* sz, bool fExact);
int   FBuildStlHash(Stl* stl, int cBuckets);     // 1, or 0 (old state kept) when out of memory
int   FRebuildStlHash(Stl* stl, int cBuckets);
int   FEnsureStlHash(Stl* stl);                  // for lists with a bucket count; 1 when usable
// Same count, and a's entries in item-store order compare 0 (pfn) with b's in index order,
// with equal values when fVal.
int FEqualStl(const Stl* stlA, const Stl* stlB, PfnCompareSt pfn, bool fVal);

// ---- Sorting (each marks the index stale; comparisons get two Stle pointers) ----

void SortStlByName(Stl* stl);       // CompareNameSt
void SortStlByNameCase(Stl* stl);   // CompareNameStCase
void SortStlByValue(Stl* stl);      // ascending
void SortStlWith(Stl* stl, PfnComparePlv pfn);
void SortStlDir(Stl* stl, PfnComparePlv pfn, bool fAscending);

// ---- Files ----

int  FWriteStl(const Stl* stl, Fn fn);   // the 44-byte Plv image
// Reads such an image: a 64-byte header with the hash fields zero and fHashStale set. Null, with
// the error pending and nothing allocated, when it is truncated or its entries do not hold together.
Stl* HstlReadFromFile(Fn fn);
