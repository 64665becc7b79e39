// plex.h: growable arrays of fixed-size elements on a movable heap block, and their raw image.
// UI thread only (the sorts keep their state in process-wide variables and do not nest).
//
// The raw image is embedded in the symbol index, workspace, recovery, lexer-state and mark
// files. Little-endian, no padding, at the file's current position:
//
//   offset    size                 field
//   0         4                    count (i32)
//   4         4                    capacity when written (i32; ignored when read)
//   8         4                    cbElement (i32)
//   12        4                    growStep (i32)
//   16        4                    block handle slot: written 0, ignored when read
//   20        4                    data pointer slot: written 0, ignored when read
//   24        4                    flags (bit 0 fShrink)
//   28        cbHeader - 28        the derived record's extra header fields
//   cbHeader  count x cbElement    the elements, in order
//
// The image holds neither its header size nor a magic: the embedding format knows both, and
// reader and writer must be given the same header size.
//
// Header sizes. Every "cbHeader" argument is the stored header size: 28 for a plain Plex, 28 +
// the extra fields of a derived record (Plv 44, Stl 64, Sll 84, Trl 56 and up); values below 28
// are raised to 28. In memory the extra fields follow the Plex struct in exactly their stored
// layout, so they are copied, written and read as bytes. A derived record whose stored layout
// has a pointer keeps a 32-bit slot there (always 0) and the real pointer in one of the
// in-memory-only fields of Plex below.
#pragma once
#include "toolbox/heap.h"
#include <cstdint>

typedef int Fn;   // open file number (file.h)

constexpr int cbPlexHeader = 28;      // the stored Plex header
constexpr uint32_t fPlexShrink = 1;   // Plex::flags bit 0

// Comparison of a key and an element (searches) or of two elements (sorts): negative, 0, positive.
typedef int (*PfnCompare)(const void* pv1, const void* pv2);

// "Damaged array image (%s)": a raw image that is truncated or does not hold together.
extern const char ercBadPlexImage[];

struct Plex {
    int32_t    count = 0;        // elements in use
    int32_t    capacity = 0;     // elements the block holds
    int32_t    cbElement = 0;    // size of one element in bytes
    int32_t    growStep = 0;     // least growth; also the slack a shrinking array may keep (0 = none)
    HeapBlock* hBlock = nullptr; // owns the element block (at least capacity x cbElement bytes)
    uint8_t*   pData = nullptr;  // cached from hBlock, refreshed after every resize
    uint32_t   flags = 0;        // bit 0 fShrink: give the block back when the array shrinks
    // In memory only, never in the image:
    int32_t    cbHeaderMax = cbPlexHeader;  // stored header size this header has room for
    HeapBlock* hStore = nullptr;            // Plv: the item store
    void*      pvHashNodes = nullptr;       // Stl: the hash index's nodes
    void*      pvBuckets = nullptr;         // Stl: the hash index's chain heads

    Plex() = default;
    // A 28-byte header with a zeroed block of capacity elements, growStep = capacity / 4. When the
    // block cannot be had, hBlock stays null (the array is empty and grows on first use).
    Plex(int cbElem, int cap, bool fShrink);
    ~Plex();   // frees the block only: the header belongs to whoever holds it
    Plex(const Plex&) = delete;
    Plex& operator=(const Plex&) = delete;

    void* At(int i) const { return pData + (intptr_t)i * cbElement; }
    // Sets count, growing or shrinking the block; 1, or 0 when it cannot grow ("Low Memory" pending).
    int   Resize(int n);
    // Room for n elements at i (-1 = at the end), copied from pv or zeroed; the first, or null.
    void* PInsert(int i, int n, const void* pv);
    void  Delete(int i, int n);             // nothing when i < 0 or i > count; n cut to the end
    void  DeleteAtP(const void* p, int n);  // the same by element pointer
    void  Empty();                          // count 0; with fShrink, Compact
    void  Compact();                        // capacity = count, the block exactly that size
    // A new block of exactly n elements (copied from pv when given); 0 when out of memory, with
    // the old contents kept.
    int   Assign(int n, const void* pv);
    // Assign on target, then fShrink, growStep and the extra header bytes up to cbHeader. 0 on failure.
    int   CopyTo(Plex* plTarget, int cbHeader) const;
    int   FSearch(const void* pvKey, int* pi, PfnCompare pfn) const;       // any equal element
    int   FSearchFirst(const void* pvKey, int* pi, PfnCompare pfn) const;  // the first equal one
    void  Sort(PfnCompare pfn);
    int   FWriteToFn(int cbHeader, Fn fn) const;
    // Reads an image over this Plex: the old block goes only once the whole image was read; on
    // failure this Plex is untouched. The extra fields land behind this header (cbHeaderMax).
    int   FReadFromFn(int cbHeader, Fn fn);
};

// Typed view of a Plex-based list: TList is the derived list class, TElem its element.
template <typename TList, typename TElem>
struct PlexType : Plex {
    PlexType(int cap = 0, bool fShrink = false) : Plex(sizeof(TElem), cap, fShrink) {}
    TElem* At(int i) const { return (TElem*)Plex::At(i); }
    TElem* PInsert(int i, const TElem* p = nullptr) { return (TElem*)Plex::PInsert(i, 1, p); }
    TElem* begin() const { return (TElem*)pData; }
    TElem* end() const { return (TElem*)pData + count; }
};

// ---- Creation and destruction ----

// New heap header of cbHeader (raised to 28) zeroed bytes, a zeroed block of capacity elements,
// growStep 0. Null when out of memory (nothing left allocated).
Plex* HplNewCb(int cbHeader, int cbElement, int capacity, bool fShrink);
inline Plex* HplNew(int cbElement, int capacity, bool fShrink) { return HplNewCb(cbPlexHeader, cbElement, capacity, fShrink); }
// HplNewCb with capacity = count, then count elements copied from pv (zero when pv is null).
Plex* HplNewFromRg(int cbHeader, int cbElement, int count, const void* pv, bool fShrink);
// Copy with capacity = count: element size, elements, fShrink, growStep and the extra header bytes.
Plex* HplCopy(const Plex* pl, int cbHeader);
// Initialises a Plex in pvStorage (sizeof(Plex) bytes), or in a new ordinary object when null
// (the caller deletes it). Null when the block cannot be had; an object made here is deleted again.
Plex* PplexInit(void* pvStorage, int cbElement, int capacity, bool fShrink);
inline Plex* PplexNew(int cbElement, int capacity, bool fShrink) { return PplexInit(nullptr, cbElement, capacity, fShrink); }
void FreeHpl(Plex* pl);   // frees the block and the heap header; accepts null
void FreeHplThunk(void* pv);

// ---- Size and contents ----

int   SizePl(Plex* pl, int n);   // Plex::Resize with the SizePl messages
void* PInsertInPl(Plex* pl, int i, int n, const void* pv);
int   FAppendToPl(Plex* pl, const void* pv);   // one element, copied or zeroed; 1 or 0
// Removes n elements at i (later ones move down), then SizePl to count - n. Out-of-range
// arguments are cut to the elements that exist.
void  DeleteFromPl(Plex* pl, int i, int n);
inline void DeleteFromList(Plex* pl, int i, int n) { DeleteFromPl(pl, i, n); }
void  DeleteAtPFromPl(Plex* pl, const void* p, int n);
void  EmptyPl(Plex* pl);   // count 0; with fShrink and a capacity, capacity 0 and the least block
void  EmptyPlThunk(void* pv);
void  CompactPl(Plex* pl);
void  SetPlGrowStep(Plex* pl, int growStep, bool fShrink);
void  SetPlCount(Plex* pl, int count);   // the caller keeps it within capacity
uint32_t CbOfPl(const Plex* pl);         // the block's size plus the header's

// The inline element helpers.
inline void* PInPl(const Plex* pl, int i) { return pl->pData + (intptr_t)i * pl->cbElement; }
inline void* PLimPl(const Plex* pl) { return PInPl(pl, pl->count); }
inline int   IndexOfPInPl(const Plex* pl, const void* p) { return (int)(((const uint8_t*)p - pl->pData) / pl->cbElement); }
void  GetPlElem(const Plex* pl, int i, void* pvBuf);
// The derived record's extra header fields (stored layout) behind the Plex struct.
inline uint8_t* PbExtraOfPl(Plex* pl) { return (uint8_t*)pl + sizeof(Plex); }
inline const uint8_t* PbExtraOfPl(const Plex* pl) { return (const uint8_t*)pl + sizeof(Plex); }
// Bytes of a heap header made for cbHeader: the struct and the extras, rounded up to 8.
constexpr uint32_t CbMemOfPlexHeader(int cbHeader)
{
    return sizeof(Plex) + (((uint32_t)(cbHeader < cbPlexHeader ? 0 : cbHeader - cbPlexHeader) + 7) & ~7u);
}

// ---- Searching and sorting ----

int  FSearchPl(const Plex* pl, const void* pvKey, int* pi, PfnCompare pfn);
void SortPl(Plex* pl, PfnCompare pfn);
void SortPlRange(Plex* pl, int i, int n, PfnCompare pfn);
void SortPlByFirstWord(Plex* pl);   // first signed 32-bit word, ascending

// ---- Raw image ----

// Writes the image of pl with cbHeader (raised to 28) at fn's position; 1 when all was written.
int FWritePlToFn(const Plex* pl, int cbHeader, Fn fn);
// Reads an image into a new heap Plex; 1 and *ppl, or 0 with nothing left allocated (*ppl null)
// and the error pending.
int FReadHplFromFn(Plex** ppl, int cbHeader, Fn fn);
// The same into a header with room for cbHeaderAlloc (>= cbHeader): the extra bytes beyond the
// image's header are zero. For lists whose stored form carries a shorter header than memory.
int FReadHplFromFnInto(Plex** ppl, int cbHeader, int cbHeaderAlloc, Fn fn);
