// heap.cpp: allocation with an emergency reserve, failure reporting and statistics.
#include "toolbox/heap.h"
#include "toolbox/counter.h"
#include "toolbox/erc.h"
#include <windows.h>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const uint32_t cbReserve = 1048576;
const int cRetryReserve = 255;   // while the reserve is gone, every 255th allocation retakes it

CRITICAL_SECTION csHeap;
volatile LONG fHeapLock;         // 0 none, 1 being created, 2 ready
void* pvReserve;
// Set while pvReserve is null (written under the lock): every allocation looks at it without
// locking, and a stale look only shifts the count by an allocation.
volatile LONG fReserveMissing = 1;
int cAllocSinceRelease;
int cNoFree;
Counter cntHandles;
Counter cntBytes;
Counter cntFailures;

// Test seam: a countdown of successful runtime allocations before cFailSeam failures.
volatile LONG cSucceedSeam;
volatile LONG cFailSeam;

struct HeapGuard {
    HeapGuard() { EnsureCriticalSection(&csHeap, &fHeapLock, 0); ::EnterCriticalSection(&csHeap); }
    ~HeapGuard() { ::LeaveCriticalSection(&csHeap); }
    HeapGuard(const HeapGuard&) = delete;
    HeapGuard& operator=(const HeapGuard&) = delete;
};

bool FSeamFails()
{
    if (cFailSeam <= 0)
        return false;
    if (::InterlockedDecrement(&cSucceedSeam) >= 0)
        return false;
    ::InterlockedExchange(&cSucceedSeam, 0);
    return ::InterlockedDecrement(&cFailSeam) >= 0;
}

// Zeroed blocks come from calloc: a large one is then fresh zero pages that cost nothing until used,
// where a memset would touch (and fault in) every page at once.
void* PvRuntimeAlloc(size_t cb, bool fZero) { return FSeamFails() ? nullptr : fZero ? calloc(1, cb) : malloc(cb); }
void* PvRuntimeRealloc(void* pv, size_t cb) { return FSeamFails() ? nullptr : realloc(pv, cb); }

// The information line "<szWhat> Failure: ..." of a failed request.
void LogFailureLine(const char* szWhat, uint32_t cb)
{
    char sz[160];
    snprintf(sz, sizeof sz, "%s Failure: %u bytes requested; current total allocated bytes=%u", szWhat, cb,
             CbHeapAllocated());
    LogSz(sz);
}

// A runtime request that failed for good: the reserve goes, the line, the trace and "Low Memory".
// Handle operations fail only through these runtime failures, so they add their own line only.
void ReportHeapFailure(uint32_t cb)
{
    cntFailures.Increment();
    HeapReleaseReserve();
    LogFailureLine("malloc", cb);
    DumpTraceBuffer();
    ErcRaiseLowMemory();
}

// While the reserve is gone, count allocations and try to take it back every 255th.
void CountTowardsReserve()
{
    if (!fReserveMissing)
        return;
    bool fRetake = false;
    {
        HeapGuard lock;
        if (pvReserve)
            return;
        if (++cAllocSinceRelease >= cRetryReserve) {
            cAllocSinceRelease = 0;
            fRetake = true;
        }
    }
    if (fRetake)
        FHeapReserve();
}

} // namespace

int FHeapInit()
{
    EnsureCriticalSection(&csHeap, &fHeapLock, 4000);
    cntHandles.Init(0);
    cntBytes.Init(0);
    return FHeapReserve();
}

int FHeapReserve()
{
    HeapGuard lock;
    if (!pvReserve)
        pvReserve = malloc(cbReserve);
    fReserveMissing = pvReserve == nullptr;
    return pvReserve != nullptr;
}

bool FHeapReserveHeld()
{
    HeapGuard lock;
    return pvReserve != nullptr;
}

void HeapReleaseReserve()
{
    {
        HeapGuard lock;
        if (!pvReserve)
            return;
        free(pvReserve);
        pvReserve = nullptr;
        fReserveMissing = 1;
        cAllocSinceRelease = 0;
    }
    ErcRaiseLowMemory();
}

void* PvAllocCb(uint32_t cb, bool fZero)
{
    if (cb < 4)
        cb = 4;
    CountTowardsReserve();
    void* pv = PvRuntimeAlloc(cb, fZero);
    if (!pv) {
        HeapReleaseReserve();
        pv = PvRuntimeAlloc(cb, fZero);
    }
    if (!pv) {
        ReportHeapFailure(cb);
        return nullptr;
    }
    if (FTraceMode())
        cntBytes.Add((int32_t)_msize(pv));
    return pv;
}

void* PvAllocNoZero(uint32_t cb) { return PvAllocCb(cb, false); }

void* PvReallocCb(void* pv, uint32_t cb)
{
    if (cb < 4)
        cb = 4;
    size_t cbOld = pv ? _msize(pv) : 0;
    void* pvNew = PvRuntimeRealloc(pv, cb);
    if (!pvNew) {
        ReportHeapFailure(cb);
        return nullptr;
    }
    if (FTraceMode())
        cntBytes.Add((int32_t)(_msize(pvNew) - cbOld));
    return pvNew;
}

void FreePv(void* pv)
{
    if (!pv || FNoFree())
        return;
    if (FTraceMode())
        cntBytes.Subtract((int32_t)_msize(pv));
    free(pv);
}

size_t CbOfPv(const void* pv) { return pv ? _msize(const_cast<void*>(pv)) : 0; }

void ZeroPv(void* pv)
{
    if (pv)
        memset(pv, 0, _msize(pv));
}

HeapBlock* HAlloc(uint32_t cb)
{
    if (cb < 4)
        cb = 4;
    auto* h = (HeapBlock*)PvAllocCb(sizeof(HeapBlock), true);
    void* pv = h ? PvAllocCb(cb, true) : nullptr;
    if (!pv) {
        FreePv(h);
        LogFailureLine("HAlloc", cb);
        return nullptr;
    }
    h->pv = pv;
    h->cb = cb;
    cntHandles.Increment();
    return h;
}

HeapBlock* HAllocCopy(uint32_t cb, const void* pvSrc)
{
    HeapBlock* h = HAlloc(cb);
    if (h && cb)
        memcpy(h->pv, pvSrc, cb);
    return h;
}

HeapBlock* HDup(const HeapBlock* h)
{
    return h ? HAllocCopy(h->cb, h->pv) : nullptr;
}

int FResizeH(HeapBlock* h, uint32_t cb, bool fExact)
{
    if (cb < 4)
        cb = 4;
    if (!fExact && h->cb >= cb)
        return 1;
    void* pv = PvReallocCb(h->pv, cb);
    if (!pv) {
        LogFailureLine("HAlloc", cb);
        return 0;
    }
    if (cb > h->cb)
        memset((uint8_t*)pv + h->cb, 0, cb - h->cb);
    h->pv = pv;
    h->cb = cb;
    return 1;
}

int FResizeHGetPv(HeapBlock* h, uint32_t cb, void** ppv)
{
    int f = FResizeH(h, cb, true);
    *ppv = h->pv;
    return f;
}

void FreeH(HeapBlock* h)
{
    if (!h || FNoFree())
        return;
    FreePv(h->pv);
    FreePv(h);
    cntHandles.Decrement();
}

void FreePh(HeapBlock** ph)
{
    FreeH(*ph);
    *ph = nullptr;
}

void BeginNoFree() { ++cNoFree; }
void EndNoFree() { --cNoFree; }
bool FNoFree() { return cNoFree > 0; }

int32_t CHeapBlocks() { return cntHandles.Value(); }
uint32_t CbHeapAllocated() { return (uint32_t)cntBytes.Value(); }
int32_t CHeapFailures() { return cntFailures.Value(); }

bool FHeapShortSince(int32_t cFailuresBefore)
{
    if (CHeapFailures() == cFailuresBefore)
        return false;
    if (!FErcLowMemory())
        ErcRaiseLowMemory();
    return true;
}

void SetHeapFailCountdown(int nSucceed, int cFail)
{
    ::InterlockedExchange(&cSucceedSeam, nSucceed);
    ::InterlockedExchange(&cFailSeam, cFail);
}
