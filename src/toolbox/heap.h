// heap.h: the program's allocator over the C runtime, with a 1 MB emergency reserve, the
// "Low Memory" error on failure, a no-free mode for shutdown and allocation statistics.
// Thread-safe: the UI thread and the workers allocate through it.
#pragma once
#include <cstdint>
#include <cstddef>

// Movable data block. The handle stays put while pv moves on resize: containers keep the
// handle and refresh their cached data pointer after every resize.
struct HeapBlock {
    void*    pv;   // the data block, allocated from this heap
    uint32_t cb;   // size of the data block as last requested (at least 4)
};

// Creates the heap lock, zeroes both counters and takes the reserve. 1 when the reserve is held.
int FHeapInit();

// Allocates cb bytes (at least 4), zero-filled when fZero. Null on failure, with "Low Memory"
// pending (unless suppressed, erc.h) and the failure logged. A second try after releasing the
// reserve may succeed, leaving "Low Memory" pending all the same.
void* PvAllocCb(uint32_t cb, bool fZero);
inline void* PvAlloc(uint32_t cb) { return PvAllocCb(cb, true); }
void* PvAllocNoZero(uint32_t cb);

// Resizes (at least 4 bytes). Null on failure, the old block untouched.
void* PvReallocCb(void* pv, uint32_t cb);
void  FreePv(void* pv);        // accepts null; nothing in no-free mode
size_t CbOfPv(const void* pv); // the runtime's size of the allocation
void  ZeroPv(void* pv);        // zero-fills the whole runtime size

// Handle with a zero-filled block of cb bytes (at least 4). Null on failure, reported as for
// PvAllocCb plus the line "HAlloc Failure: ..."; the live-handle count only grows on success.
HeapBlock* HAlloc(uint32_t cb);
HeapBlock* HAllocCopy(uint32_t cb, const void* pvSrc);
HeapBlock* HDup(const HeapBlock* h);
inline void* PvOfH(const HeapBlock* h) { return h->pv; }
// Without fExact only grows (a block already large enough is left alone, result 1); with it the
// block takes exactly cb (at least 4). Added bytes are zeroed. 0 on failure, handle unchanged.
int  FResizeH(HeapBlock* h, uint32_t cb, bool fExact);
int  FResizeHGetPv(HeapBlock* h, uint32_t cb, void** ppv);
void FreeH(HeapBlock* h);      // accepts null; nothing in no-free mode
void FreePh(HeapBlock** ph);   // FreeH, then clears the variable (also in no-free mode)

int  FHeapReserve();           // 1 when the reserve is held afterwards
void HeapReleaseReserve();     // frees a held reserve and raises "Low Memory"; else nothing
bool FHeapReserveHeld();

void BeginNoFree();
void EndNoFree();
bool FNoFree();

int32_t  CHeapBlocks();        // live heap block handles
uint32_t CbHeapAllocated();    // bytes allocated while trace mode was on
// Requests that failed so far. A caller whose callees may have handled a failure quietly (and
// cleared "Low Memory") compares it before and after to know that its result may be short.
int32_t  CHeapFailures();
// True, with "Low Memory" pending, when a request failed since the count was cFailuresBefore.
bool     FHeapShortSince(int32_t cFailuresBefore);

// System information of the allocator (heapwin.cpp).
uint32_t CbAvailVirtual();     // available virtual address space, clamped to 32 bits; 0 on failure
void     LogMemoryStatus();
void*    PvGlobalAlloc(uint32_t cb);  // zero-initialised global memory for handing to the system
void     GlobalFreePv(void* pv);

// Test seam: after nSucceed more runtime allocations, the next cFail ones fail. 0, 0 turns it off.
void SetHeapFailCountdown(int nSucceed, int cFail);
