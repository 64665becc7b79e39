// file.cpp: the open-file table, the page cache and whole-file mappings.
#include "toolbox/file.h"
#include "toolbox/filesafe.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/fileprim.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include <cstdlib>
#include <cstring>

const char ercFileWriteErrorFor[] = "File write error for %s";
const char ercFileReadErrorFor[] = "File read error for %s";
const char ercTooManyFiles[] = "Too many files are open.";
const char ercFileCorrupted[] = "File is corrupted: %s.";
const char ercPathTooLong[] = "File path is too long: %s.";
const char ercNotDiskFile[] = "Not a disk file: %s.";

namespace {

// ---- The table ----

// The public record and the lookup key: the file's identity (FFileIdentity), so that every
// spelling of a file that the system would take for the same name finds the same entry.
struct FileEntry {
    FileInfo fi;
    char     szKey[cbFileIdentity];
};

FileEntry* rgpfe[cFnMax];
int cFns;
uint32_t serialNext;
uint32_t grfStatus;
bool fMapEnabled = true;
DWORD tickLastIdle;
bool fIdleRan;

const uint32_t cAccessCheck = 100;
const DWORD dtickMapCheck = 5000;
const DWORD dtickIdleRemap = 1001;
const uint32_t cbViewTouchedMax = 16u << 20;

inline FileInfo* Pfi(Fn fn)
{
    return fn >= 0 && fn < cFnMax && rgpfe[fn] ? &rgpfe[fn]->fi : nullptr;
}

// ---- The page cache ----

const uint32_t fnSlotFree = 0xFFFF;
// Failed to load (the zeros are not the file's), or, on a dirty page, its write-back failed.
const uint32_t fslotError = 0x1;
const uint32_t fslotDirty = 0x2;
const int cChains = 131;
const int cPagesRun = 7;           // pages per system write or read-ahead run (57,344 bytes)

struct Slot {
    uint32_t page;    // page number in its file
    uint32_t fn;      // fnSlotFree when the slot holds nothing
    uint32_t flags;   // fslot... bits
    uint32_t stamp;   // LRU stamp
    int32_t  next;    // next slot in the hash chain, -1 ends
};

struct DiskCache {
    uint8_t* pb;                  // cPages x 8192 bytes
    int      cPages;
    Slot     rgslot[cFilePagesMax];
    int32_t  rgiHead[cChains];
    uint32_t clock;               // the next LRU stamp
    int      memoFn;              // the last page found: file (-1 none), page, slot, address
    uint32_t memoPage;
    int      memoSlot;
    uint8_t* memoPb;
    int      fnCopySrc;           // the file FCopyBytesFn reads from: its hits keep their old stamps
    int      cCopyNest;
    bool     fReorder;
    bool     fInit;
};

DiskCache dc = {nullptr, 0, {}, {}, 0, -1, 0, -1, nullptr, -1, 0, true, false};
DiskCacheStats stats;
uint8_t rgbCopy[cbFilePage];      // FCopyBytesFn's chunk buffer (UI thread only)
// SwapSlots' own: a write-back can run in the middle of a copy, between reading a chunk into
// rgbCopy and writing it out.
uint8_t rgbSwap[cbFilePage];

inline uint8_t* PbSlot(int s) { return dc.pb + (size_t)s * cbFilePage; }
inline int IChain(uint32_t fn, uint32_t page) { return (int)((page + fn * 43u) % (uint32_t)cChains); }

void ClearMemo()
{
    dc.memoFn = -1;
    dc.memoSlot = -1;
    dc.memoPb = nullptr;
}

void Unlink(int s)
{
    Slot& slot = dc.rgslot[s];
    if (slot.fn == fnSlotFree)
        return;
    int32_t* pi = &dc.rgiHead[IChain(slot.fn, slot.page)];
    while (*pi >= 0 && *pi != s)
        pi = &dc.rgslot[*pi].next;
    if (*pi == s)
        *pi = slot.next;
    slot.next = -1;
    if (dc.memoSlot == s)
        ClearMemo();
}

void Push(int s)
{
    Slot& slot = dc.rgslot[s];
    int ic = IChain(slot.fn, slot.page);
    slot.next = dc.rgiHead[ic];
    dc.rgiHead[ic] = s;
}

void FreeSlot(int s)
{
    Unlink(s);
    dc.rgslot[s].fn = fnSlotFree;
    dc.rgslot[s].flags = 0;
}

void RebuildChains()
{
    for (int& i : dc.rgiHead)
        i = -1;
    for (int s = 0; s < dc.cPages; s++) {
        dc.rgslot[s].next = -1;
        if (dc.rgslot[s].fn != fnSlotFree)
            Push(s);
    }
    ClearMemo();
}

int ISlotFind(uint32_t fn, uint32_t page)
{
    for (int s = dc.rgiHead[IChain(fn, page)]; s >= 0; s = dc.rgslot[s].next)
        if (dc.rgslot[s].fn == fn && dc.rgslot[s].page == page)
            return s;
    return -1;
}

inline void StampSlot(int s) { dc.rgslot[s].stamp = dc.clock++; }

// The least recently used slot: the smallest stamp - clock - 1 in unsigned arithmetic.
int ISlotVictim()
{
    int sBest = 0;
    uint32_t best = dc.rgslot[0].stamp - dc.clock - 1;
    for (int s = 1; s < dc.cPages; s++) {
        uint32_t v = dc.rgslot[s].stamp - dc.clock - 1;
        if (v < best) {
            best = v;
            sBest = s;
        }
    }
    return sBest;
}

// After fnFailed failed to write back: the least recently used slot that is free, clean, or
// dirty with a file that can be written back (it is), never one of a file that failed; -1 when
// none is left.
bool FWriteBack(Fn fn, bool fReorder);

int ISlotVictimAvoiding(Fn fnFailed)
{
    bool rgfFailed[cFnMax] = {};
    rgfFailed[fnFailed] = true;
    for (;;) {
        int sBest = -1;
        uint32_t best = 0;
        for (int s = 0; s < dc.cPages; s++) {
            const Slot& slot = dc.rgslot[s];
            if (slot.fn != fnSlotFree && (slot.flags & fslotDirty) && rgfFailed[slot.fn])
                continue;
            uint32_t v = slot.stamp - dc.clock - 1;
            if (sBest < 0 || v < best) {
                best = v;
                sBest = s;
            }
        }
        if (sBest < 0)
            return -1;
        const Slot& slot = dc.rgslot[sBest];
        if (slot.fn == fnSlotFree || !(slot.flags & fslotDirty))
            return sBest;
        Fn fn = (Fn)slot.fn;
        if (!FWriteBack(fn, false))   // no reordering: the slots found stay where they are
            rgfFailed[fn] = true;
    }
}

void ForgetPages(Fn fn)
{
    for (int s = 0; s < dc.cPages; s++)
        if (dc.rgslot[s].fn == (uint32_t)fn)
            FreeSlot(s);
    if (dc.memoFn == fn)
        ClearMemo();
}

void ResetSlots()
{
    for (int s = 0; s < cFilePagesMax; s++) {
        dc.rgslot[s] = Slot{0, fnSlotFree, 0, dc.clock++, -1};
    }
    for (int& i : dc.rgiHead)
        i = -1;
    ClearMemo();
    dc.fnCopySrc = -1;
    dc.cCopyNest = 0;
}

// Page memory for kb kilobytes: 2..128 pages, halved twice and then 4 pages when memory is short.
uint8_t* PbAllocCache(uint32_t kb, int* pcPages)
{
    uint64_t cb = (uint64_t)(kb & 0xFFFFFF) * 1024;
    int cPages = (int)((cb + cbFilePage - 1) / cbFilePage);
    if (cPages < 2)
        cPages = 2;
    if (cPages > cFilePagesMax)
        cPages = cFilePagesMax;
    int rgc[4] = {cPages, cPages / 2, cPages / 4, 4};
    for (int c : rgc) {
        if (c < 2)
            continue;
        uint8_t* pb = (uint8_t*)PvGlobalAlloc((uint32_t)c * cbFilePage);
        if (pb) {
            *pcPages = c;
            return pb;
        }
    }
    return nullptr;
}

bool FEnsureCache() { return dc.fInit || FInitDiskCache(cbDiskCacheDefaultKb); }

// ---- System I/O at an offset, counted for the diagnostics ----

void RecordIoError(FileInfo* pfi, Erc erc)
{
    pfi->ercLast = erc;
    pfi->tickErc = ::GetTickCount();
}

bool FSysRead(FileInfo* pfi, uint32_t ib, void* pv, uint32_t cb, uint32_t* pcbGot)
{
    *pcbGot = 0;
    if (!pfi->hFile) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (ErcSeekFile(pfi->hFile, ib))
        return false;
    uint32_t cbGot = cb;
    Erc erc = ErcReadFile(pfi->hFile, pv, &cbGot);
    stats.cSysReads++;
    stats.cbSysRead += cbGot;
    *pcbGot = cbGot;
    return erc == nullptr;
}

// Long reads of a mapped file: Wine faults a fresh view in a page at a time, several times
// slower than one system read of the same bytes (a view and its file read alike). Nothing is
// raised or recorded: when the system read falls short the caller copies from the view.
constexpr uint32_t cbViewSysReadMin = 32768;

bool FSysReadQuiet(FileInfo* pfi, uint32_t ib, void* pv, uint32_t cb)
{
    LARGE_INTEGER li;
    li.QuadPart = ib;
    DWORD cbGot = 0;
    DWORD errSaved = ::GetLastError();
    if (!pfi->hFile || !::SetFilePointerEx(pfi->hFile, li, nullptr, FILE_BEGIN) ||
        !::ReadFile(pfi->hFile, pv, cb, &cbGot, nullptr)) {
        ::SetLastError(errSaved);
        return false;
    }
    stats.cSysReads++;
    stats.cbSysRead += cbGot;
    return cbGot == cb;
}

bool FSysWrite(FileInfo* pfi, uint32_t ib, const void* pv, uint32_t cb)
{
    if (!pfi->hFile) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (ErcSeekFile(pfi->hFile, ib))
        return false;
    stats.cSysWrites++;
    if (ErcWriteFile(pfi->hFile, pv, cb))
        return false;
    stats.cbSysWritten += cb;
    return true;
}

// A read that returns nothing is an error, except at or beyond the system's own end of the file:
// the table's recorded size runs ahead of the disk while written pages wait in the cache or a
// seek went past the end, and those bytes read as zeros.
bool FAtSysEnd(FileInfo* pfi, uint32_t ib)
{
    LARGE_INTEGER li;
    return pfi->hFile && ::GetFileSizeEx(pfi->hFile, &li) && (uint64_t)li.QuadPart <= ib;
}

void ReadFailed(FileInfo* pfi)
{
    RecordIoError(pfi, ercFileReadErrorFor);
    ERC_RAISE(ercFileReadErrorFor, pfi->szPath);
    grfStatus |= fsReadError;
}

void WriteFailed(FileInfo* pfi)
{
    RecordIoError(pfi, ercFileWriteErrorFor);
    ERC_RAISE(ercFileWriteErrorFor, pfi->szPath);
    grfStatus |= fsWriteError;
}

// ---- Write-back ----

void SwapSlots(int s1, int s2)
{
    uint8_t* pb1 = PbSlot(s1);
    uint8_t* pb2 = PbSlot(s2);
    memcpy(rgbSwap, pb1, cbFilePage);
    memcpy(pb1, pb2, cbFilePage);
    memcpy(pb2, rgbSwap, cbFilePage);
    Slot t = dc.rgslot[s1];
    dc.rgslot[s1] = dc.rgslot[s2];
    dc.rgslot[s2] = t;
}

int CmpSlotPages(const void* pv1, const void* pv2)
{
    uint32_t p1 = dc.rgslot[*(const int*)pv1].page, p2 = dc.rgslot[*(const int*)pv2].page;
    return p1 < p2 ? -1 : p1 > p2;
}

// Writes the dirty pages of fn in runs of consecutive slots holding consecutive pages, never
// past the recorded size. With reordering the pages are first moved into slots 0..n-1 in page
// order, so that every run is as long as the pages allow. A failure leaves the pages dirty.
bool FWriteBack(Fn fn, bool fReorder)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return true;
    if (pfi->pbView) {
        if (!::FlushViewOfFile(pfi->pbView, 0) && ::GetLastError() != 0) {
            WriteFailed(pfi);
            return false;
        }
        return true;
    }
    if (!dc.fInit)
        return true;
    int rgs[cFilePagesMax];
    int n = 0;
    for (int s = 0; s < dc.cPages; s++)
        if (dc.rgslot[s].fn == (uint32_t)fn && (dc.rgslot[s].flags & fslotDirty))
            rgs[n++] = s;
    if (!n)
        return true;
    qsort(rgs, n, sizeof rgs[0], CmpSlotPages);
    if (n >= 2 && fReorder) {
        for (int i = 0; i < n; i++) {
            int s = rgs[i];
            if (s == i)
                continue;
            SwapSlots(s, i);
            for (int k = i + 1; k < n; k++)
                if (rgs[k] == i)
                    rgs[k] = s;
            rgs[i] = i;
        }
        RebuildChains();
    }
    for (int i = 0; i < n;) {
        int j = i;
        while (j + 1 < n && j + 1 - i < cPagesRun && rgs[j + 1] == rgs[j] + 1
               && dc.rgslot[rgs[j + 1]].page == dc.rgslot[rgs[j]].page + 1)
            j++;
        uint64_t ib = (uint64_t)dc.rgslot[rgs[i]].page * cbFilePage;
        if (ib < pfi->cb) {
            uint64_t cb = (uint64_t)(j - i + 1) * cbFilePage;
            if (ib + cb > pfi->cb)
                cb = pfi->cb - ib;
            if (!FSysWrite(pfi, (uint32_t)ib, PbSlot(rgs[i]), (uint32_t)cb)) {
                // The pages stay dirty, to be tried again; the mark shows which run failed.
                dc.rgslot[rgs[i]].flags |= fslotError;
                WriteFailed(pfi);
                return false;
            }
        }
        i = j + 1;
    }
    for (int i = 0; i < n; i++)
        dc.rgslot[rgs[i]].flags &= ~(fslotDirty | fslotError);
    pfi->flags |= ffiNeedsSysFlush;
    return true;
}

// ---- Page lookup ----

// Loads one page into slot s (already unlinked). False, with the slot zero-filled from the
// bytes read on and its error bit set, when the read fails.
bool FLoadPage(FileInfo* pfi, int s, uint32_t page)
{
    uint8_t* pb = PbSlot(s);
    uint64_t ib = (uint64_t)page * cbFilePage;
    dc.rgslot[s].flags &= ~fslotError;
    if (ib >= pfi->cb) {
        memset(pb, 0, cbFilePage);
        return true;
    }
    uint32_t cbWant = pfi->cb - (uint32_t)ib < cbFilePage ? pfi->cb - (uint32_t)ib : cbFilePage;
    uint32_t cbGot = 0;
    bool fOk = FSysRead(pfi, (uint32_t)ib, pb, cbWant, &cbGot);
    if (fOk && cbGot == 0 && !FAtSysEnd(pfi, (uint32_t)ib))
        fOk = false;
    memset(pb + cbGot, 0, cbFilePage - cbGot);
    if (!fOk) {
        ReadFailed(pfi);
        dc.rgslot[s].flags |= fslotError;
    }
    return fOk;
}

bool FReadAhead(Fn fn, uint32_t page);

// The memory of page (fn, page), marked dirty for a write; null when it cannot be had.
uint8_t* PbPage(Fn fn, FileInfo* pfi, uint32_t page, bool fWrite)
{
    if (!FEnsureCache())
        return nullptr;
    if (dc.memoFn == fn && dc.memoPage == page && dc.memoPb) {
        if (fWrite)
            dc.rgslot[dc.memoSlot].flags |= fslotDirty;
        return dc.memoPb;
    }
    int s = ISlotFind(fn, page);
    if (s >= 0 && (dc.rgslot[s].flags & fslotError) && !(dc.rgslot[s].flags & fslotDirty)) {
        FreeSlot(s);   // a page that failed to load is tried again
        s = -1;
    }
    if (s < 0 && !fWrite && (pfi->flags & ffiReadAhead)) {
        FReadAhead(fn, page);
        s = ISlotFind(fn, page);
        if (s >= 0 && (dc.rgslot[s].flags & fslotError))
            return nullptr;   // read-ahead has reported it
    }
    if (s >= 0) {
        if (fWrite)
            dc.rgslot[s].flags |= fslotDirty;
        if (fn != dc.fnCopySrc)
            StampSlot(s);
    } else {
        for (;;) {
            s = ISlotVictim();
            Slot& victim = dc.rgslot[s];
            if (victim.fn == fnSlotFree)
                break;
            if (!(victim.flags & fslotDirty)) {
                FreeSlot(s);
                break;
            }
            if (!FWriteBack((Fn)victim.fn, dc.fReorder)) {
                // That file's pages wait for its disk; the other files go on in the other slots
                // (the failure stays reported), or a file that cannot be written would block
                // every other, even a copy of its text elsewhere.
                s = ISlotVictimAvoiding((Fn)victim.fn);
                if (s < 0)
                    return nullptr;
                FreeSlot(s);
                break;
            }
        }
        bool fOk = FLoadPage(pfi, s, page);
        Slot& slot = dc.rgslot[s];
        slot.page = page;
        slot.fn = (uint32_t)fn;
        // A page that could not be read is never marked dirty: its zeros must not reach the disk.
        slot.flags = fOk ? (fWrite ? fslotDirty : 0) : fslotError;
        if (fn != dc.fnCopySrc)
            StampSlot(s);
        Push(s);
        if (!fOk) {
            ClearMemo();
            return nullptr;
        }
    }
    dc.memoFn = fn;
    dc.memoPage = page;
    dc.memoSlot = s;
    dc.memoPb = PbSlot(s);
    return dc.memoPb;
}

// Loads pages from `page` on into LRU victims, in long reads of consecutive slots.
bool FReadAhead(Fn fn, uint32_t page)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi || pfi->pbView)
        return true;
    int64_t cPagesFile = ((int64_t)pfi->cb + cbFilePage - 1) / cbFilePage;
    int64_t count = cPagesFile - page;
    if (count < 1)
        count = 1;
    if (count > dc.cPages)
        count = dc.cPages;
    if (!FWriteBack(fn, dc.fReorder))
        return false;
    ForgetPages(fn);
    int rgv[cFilePagesMax];
    for (int k = 0; k < count; k++) {
        rgv[k] = ISlotVictim();
        StampSlot(rgv[k]);
    }
    qsort(rgv, (size_t)count, sizeof rgv[0], [](const void* pv1, const void* pv2) {
        return *(const int*)pv1 - *(const int*)pv2;
    });
    int cAssigned = 0;
    for (int k = 0; k < count; k++) {
        int s = rgv[k];
        Slot& slot = dc.rgslot[s];
        if (slot.fn != fnSlotFree && (slot.flags & fslotDirty) && !FWriteBack((Fn)slot.fn, false))
            break;
        FreeSlot(s);
        slot.page = page + k;
        slot.fn = (uint32_t)fn;
        slot.flags = 0;
        Push(s);
        cAssigned++;
    }
    if (!cAssigned)
        return false;
    if (pfi->cb == 0) {
        memset(PbSlot(rgv[0]), 0, cbFilePage);
        return true;
    }
    // Once the cache has cycled the victims lie in a row: one system read fills them all. When
    // it falls short the runs below read again, with their error marks.
    int kFirst = 0, cRow = 1;
    while (cRow < cAssigned && rgv[cRow] == rgv[cRow - 1] + 1)
        cRow++;
    if (cRow > cPagesRun) {
        uint32_t ib = page * cbFilePage;
        uint32_t cbRow = (uint32_t)cRow * cbFilePage;
        uint32_t cbWant = ib < pfi->cb ? (pfi->cb - ib < cbRow ? pfi->cb - ib : cbRow) : 0;
        if (cbWant && FSysReadQuiet(pfi, ib, PbSlot(rgv[0]), cbWant)) {
            memset(PbSlot(rgv[0]) + cbWant, 0, cbRow - cbWant);
            kFirst = cRow;
        }
    }
    for (int k = kFirst; k < cAssigned;) {
        int j = k;
        while (j + 1 < cAssigned && j + 1 - k < cPagesRun && rgv[j + 1] == rgv[j] + 1)
            j++;
        uint32_t ib = (page + k) * cbFilePage;
        uint32_t cbRun = (uint32_t)(j - k + 1) * cbFilePage;
        uint32_t cbWant = ib < pfi->cb ? (pfi->cb - ib < cbRun ? pfi->cb - ib : cbRun) : 0;
        uint32_t cbGot = 0;
        bool fOk = cbWant == 0 || FSysRead(pfi, ib, PbSlot(rgv[k]), cbWant, &cbGot);
        if (fOk && cbWant && cbGot == 0 && !FAtSysEnd(pfi, ib))
            fOk = false;
        memset(PbSlot(rgv[k]) + cbGot, 0, cbRun - cbGot);
        if (!fOk) {
            ReadFailed(pfi);
            for (int m = k; m < cAssigned; m++)
                dc.rgslot[rgv[m]].flags |= fslotError;
            return false;
        }
        k = j + 1;
    }
    return true;
}

// ---- Faults in mapped views ----

// Touching a view faults when its file can no longer give the page (cut short from outside, a
// removed medium). The few routines that touch views do it under a guard: a vectored handler
// that takes only faults inside the guarded views, on the guarding thread, resumes at the
// guard's recovery point, and the routine reports a read or write error. Windows raises an
// in-page error there, Wine an access violation: both are taken. Guards nest (a guarded walk
// of one file's views may read another file through the table): the innermost guard that
// holds the address takes the fault, and the guards inside it are dropped with their frames.
struct ViewGuard {
    const uint8_t* rgpb[2];   // the views guarded (null: none) and their sizes
    size_t rgcb[2];
    PfnOwnsAddress pfnOwns;   // the caller's own views beside them, or null
    void* pvOwns;
    DWORD tid;
    int iFault;               // 0 or 1: that view faulted; 2: one of the caller's own; -1 none
    ViewGuard* pgOuter;       // the guard this one nests in
    void* jb[5];              // __builtin_setjmp's buffer
};

ViewGuard* volatile pguardCur;
PVOID hViewFaultHandler;

[[noreturn]] void ResumeAfterViewFault(ViewGuard* pg) { __builtin_longjmp(pg->jb, 1); }

int IFaultOfGuard(const ViewGuard* pg, uintptr_t addr)
{
    for (int i = 0; i < 2; i++) {
        uintptr_t pb = (uintptr_t)pg->rgpb[i];
        if (pb && addr >= pb && addr - pb < pg->rgcb[i])
            return i;
    }
    return pg->pfnOwns && pg->pfnOwns(pg->pvOwns, (const void*)addr) ? 2 : -1;
}

LONG CALLBACK ViewFaultHandler(EXCEPTION_POINTERS* pep)
{
    const EXCEPTION_RECORD* per = pep->ExceptionRecord;
    if (per->NumberParameters < 2
        || (per->ExceptionCode != EXCEPTION_IN_PAGE_ERROR && per->ExceptionCode != EXCEPTION_ACCESS_VIOLATION))
        return EXCEPTION_CONTINUE_SEARCH;
    uintptr_t addr = (uintptr_t)per->ExceptionInformation[1];
    for (ViewGuard* pg = pguardCur; pg; pg = pg->pgOuter) {
        if (pg->tid != ::GetCurrentThreadId())
            return EXCEPTION_CONTINUE_SEARCH;
        int iFault = IFaultOfGuard(pg, addr);
        if (iFault < 0)
            continue;
        pg->iFault = iFault;
        pguardCur = pg->pgOuter;
        // Resume in a call of ResumeAfterViewFault on a fresh frame below the faulting one.
        CONTEXT* pctx = pep->ContextRecord;
        pctx->Rcx = (DWORD64)pg;
        pctx->Rsp = ((pctx->Rsp - 256) & ~(DWORD64)15) - 8;
        pctx->Rip = (DWORD64)&ResumeAfterViewFault;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void InstallViewFaultHandler()
{
    if (!hViewFaultHandler)
        hViewFaultHandler = ::AddVectoredExceptionHandler(1, ViewFaultHandler);
}

struct CopyArgs {
    void* pvDst;
    const void* pvSrc;
    size_t cb;
};

void CopyStep(void* pv)
{
    CopyArgs* pa = (CopyArgs*)pv;
    memmove(pa->pvDst, pa->pvSrc, pa->cb);
}

// memmove where the source or the destination lies in a view; a fault is reported as a read
// error of pfiRead's file or a write error of pfiWrite's (either may be null).
bool FCopyGuarded(FileInfo* pfiRead, FileInfo* pfiWrite, void* pvDst, const void* pvSrc, size_t cb)
{
    CopyArgs args = {pvDst, pvSrc, cb};
    int iFault = -1;
    if (FRunGuarded(pfiRead, pfiWrite, CopyStep, &args, &iFault))
        return true;
    if (iFault == 0)
        ReadFailed(pfiRead);
    else
        WriteFailed(pfiWrite);
    return false;
}

// ---- Mapping ----

bool FMapFi(FileInfo* pfi, uint32_t cbMap)
{
    if (!fMapEnabled || !(pfi->flags & ffiMapOK) || pfi->pbView || cbMap == 0 || !pfi->hFile)
        return false;
    HANDLE hMap;
    void* pv;
    if (!FMapFileHandle(pfi->hFile, pfi->fHandleReadOnly, cbMap, &hMap, &pv)) {
        pfi->flags &= ~ffiMapOK;   // not tried again for this file
        return false;
    }
    pfi->hMap = hMap;
    pfi->pbView = (uint8_t*)pv;
    pfi->cb = cbMap;
    pfi->cbViewTouched = 0;
    InstallViewFaultHandler();
    return true;
}

void UnmapFi(FileInfo* pfi)
{
    if (!pfi->pbView && !pfi->hMap)
        return;
    UnmapFileHandle(pfi->hMap, pfi->pbView);
    pfi->hMap = nullptr;
    pfi->pbView = nullptr;
    pfi->tickMapCheck = ::GetTickCount();
}

// Every 100th access, at most every 5 s, a file that may be mapped is mapped again. A windowed
// file's view is mapped afresh once enough has been touched through it: its pages leave the
// working set (written ones stay in the system's cache on their way to the disk).
void AccessCheck(Fn fn, FileInfo* pfi)
{
    if ((pfi->flags & ffiViewWindowed) && pfi->pbView && pfi->cbViewTouched >= cbViewTouchedMax) {
        uint32_t cb = pfi->cb;
        UnmapFi(pfi);
        FMapFi(pfi, cb);   // failing, the file goes through the cache until a later check maps it
    }
    if (++pfi->cAccess < cAccessCheck)
        return;
    pfi->cAccess = 0;
    DWORD tick = ::GetTickCount();
    if (tick - pfi->tickMapCheck > dtickMapCheck) {
        pfi->tickMapCheck = tick;
        FRemapFn(fn);
    }
}

// ---- Paths ----

bool FSep(char ch) { return ch == '\\' || ch == '/'; }

// The last component: after the last separator, or after a drive's colon.
const char* PchLastComponent(const char* sz)
{
    const char* pch = sz;
    for (const char* p = sz; *p; p++)
        if (FSep(*p))
            pch = p + 1;
    if (pch == sz && sz[0] && sz[1] == ':')
        pch = sz + 2;
    return pch;
}

// Copies the UTF-16 text into a 256-byte buffer; false when it needs 256 bytes or more.
bool FUtf8FromWide(const wchar_t* wsz, char* szOut)
{
    char sz[1024];
    SzFromWsz(wsz, sz, sizeof sz - 1);
    size_t cch = strlen(sz);
    if (cch > (size_t)cchSzMax || (cch == 0 && wsz[0]))
        return false;
    memcpy(szOut, sz, cch + 1);
    return true;
}

// The system's full form of a path (GetFullPathNameW). A reserved device name as the last
// component is kept as a file name: the system would turn the whole path into the device.
bool FFullPath(const char* szPath, char* szOut)
{
    const char* pchName = PchLastComponent(szPath);
    bool fDevice = FReservedDeviceName(szPath);
    char szProbe[cbSysPath + 8];
    size_t cchDir = pchName - szPath;
    if (cchDir + 2 > sizeof szProbe)
        return false;
    if (fDevice) {
        memcpy(szProbe, szPath, cchDir);
        szProbe[cchDir] = 'x';
        szProbe[cchDir + 1] = 0;
    } else {
        snprintf(szProbe, sizeof szProbe, "%s", szPath);
    }
    WszArg wszProbe(szProbe);
    wchar_t wsz[1024];
    DWORD cwch = ::GetFullPathNameW(wszProbe.Wsz(), 1024, wsz, nullptr);
    if (cwch == 0 || cwch >= 1024)
        return false;
    char szFull[256];
    if (!FUtf8FromWide(wsz, szFull))
        return false;
    if (fDevice) {
        size_t cch = strlen(szFull);
        if (cch == 0 || szFull[cch - 1] != 'x')
            return false;
        szFull[cch - 1] = 0;
        // Trimmed as the system trims any other name: "nul." is the file "nul".
        size_t cchName = strlen(pchName);
        while (cchName && (pchName[cchName - 1] == '.' || pchName[cchName - 1] == ' '))
            cchName--;
        if (strlen(szFull) + cchName > (size_t)cchSzMax)
            return false;
        strncat(szFull, pchName, cchName);
    }
    memcpy(szOut, szFull, strlen(szFull) + 1);
    return true;
}

// "\\?\" form of a full path, in which the system takes every name literally.
bool FVerbatimPath(const char* szFull, char* szOut, size_t cbOut)
{
    int cch;
    if (szFull[0] == '\\' && szFull[1] == '\\' && szFull[2] == '?')
        cch = snprintf(szOut, cbOut, "%s", szFull);
    else if (szFull[0] == '\\' && szFull[1] == '\\')
        cch = snprintf(szOut, cbOut, "\\\\?\\UNC\\%s", szFull + 2);
    else
        cch = snprintf(szOut, cbOut, "\\\\?\\%s", szFull);
    return cch > 0 && (size_t)cch < cbOut;
}

// Takes "\\?\" back off: "\\?\C:\x" is "C:\x" and "\\?\UNC\s\h" is "\\s\h".
void StripVerbatim(char* sz)
{
    if (strncmp(sz, "\\\\?\\", 4) != 0)
        return;
    if (strncmp(sz + 4, "UNC\\", 4) == 0) {
        memmove(sz + 2, sz + 8, strlen(sz + 8) + 1);
    } else if (sz[4] && sz[5] == ':') {
        memmove(sz, sz + 4, strlen(sz + 4) + 1);
    }
}

// The long form (short 8.3 components expanded) of an existing path; false when it is missing.
bool FLongPath(const char* szFull, char* szOut)
{
    // The literal form only where the plain one would name a device: Wine expands no short
    // names in the literal form.
    char szVerb[cbSysPath + 16];
    if (!FReservedDeviceName(szFull))
        snprintf(szVerb, sizeof szVerb, "%s", szFull);
    else if (!FVerbatimPath(szFull, szVerb, sizeof szVerb))
        return false;
    WszArg wszIn(szVerb);
    wchar_t wsz[1024];
    DWORD cwch = ::GetLongPathNameW(wszIn.Wsz(), wsz, 1024);
    if (cwch == 0 || cwch >= 1024)
        return false;
    char sz[cbSysPath + 16];
    SzFromWsz(wsz, sz, sizeof sz - 1);
    if (!sz[0])
        return false;
    StripVerbatim(sz);
    if (strlen(sz) > (size_t)cchSzMax)
        return false;
    memcpy(szOut, sz, strlen(sz) + 1);
    return true;
}

Fn FnFindKey(const char* szKey)
{
    for (Fn fn = 0; fn < cFnMax; fn++)
        if (rgpfe[fn] && strcmp(rgpfe[fn]->szKey, szKey) == 0)
            return fn;
    return -1;
}

// szKey: KeyOfPath of szFull, which the caller has already looked the entry up by.
void SetPathOfEntry(FileEntry* pfe, const char* szFull, const char* szKey)
{
    snprintf(pfe->fi.szPath, sizeof pfe->fi.szPath, "%s", szFull);
    snprintf(pfe->szKey, sizeof pfe->szKey, "%s", szKey);
}

// ---- Handles ----

// Attributes and times of an open handle. Not GetFileInformationByHandle: it also asks for the
// volume's serial number, which Wine reads from the device, about a millisecond a call.
bool FBasicInfoOfHandle(HANDLE h, FILE_BASIC_INFO* pinfo)
{
    return h && ::GetFileInformationByHandleEx(h, FileBasicInfo, pinfo, sizeof *pinfo);
}

// Opens the handle of an entry with its stored settings (read-only, sequential, share mode).
// fRetryReadOnly: an open for reading and writing that fails is tried again read-only.
bool FOpenHandle(Fn fn, FileInfo* pfi, bool fCreate, bool fRetryReadOnly)
{
    grfStatus &= ~(fsOpenNotFound | fsOpenFailed);
    const char* szSys = pfi->szPath;   // the open takes the literal form itself
    bool fSeq = (pfi->flags & ffiSequential) != 0;
    HANDLE h = nullptr;
    Erc erc = ErcOpenFile(szSys, fCreate, pfi->fHandleReadOnly, fSeq, (int)pfi->shareMode, &h);
    if (erc && !fCreate && !pfi->fHandleReadOnly && fRetryReadOnly) {
        ErcClear();
        erc = ErcOpenFile(szSys, false, true, fSeq, (int)pfi->shareMode, &h);
        if (!erc)
            pfi->fHandleReadOnly = true;
    }
    if (erc) {
        // A device or pipe (refused by the open) is the table's own "not a disk file".
        if (erc == ercNotAFile)
            erc = ercNotDiskFile;
        uint32_t sysErr = ErcSysError();
        ErcSetCode(sysErr, erc, pfi->szPath);   // the message names the path as the table knows it
        grfStatus |= (sysErr == ERROR_FILE_NOT_FOUND || sysErr == ERROR_PATH_NOT_FOUND) ? fsOpenNotFound : fsOpenFailed;
        pfi->flags |= ffiOpenFailed;
        return false;
    }
    uint32_t cbLow = 0, cbHigh = 0;
    if (ErcGetFileSize(h, &cbLow, &cbHigh)) {
        ::CloseHandle(h);
        AlertWarning("File is too large to open: %s", pfi->szPath);
        grfStatus |= fsOpenFailed;
        pfi->flags |= ffiOpenFailed;
        return false;
    }
    pfi->hFile = h;
    pfi->flags &= ~(ffiOpenFailed | ffiReadOnly);
    pfi->ercLast = nullptr;
    FILE_BASIC_INFO info;
    if (pfi->fHandleReadOnly || (FBasicInfoOfHandle(h, &info) && (info.FileAttributes & FILE_ATTRIBUTE_READONLY)))
        pfi->flags |= ffiReadOnly;
    pfi->cb = cbLow;
    if (pfi->pos > pfi->cb)
        pfi->pos = pfi->cb;
    pfi->tickMapCheck = ::GetTickCount();
    if (!fCreate && (pfi->flags & ffiMapOK)) {
        ForgetPages(fn);
        FMapFi(pfi, pfi->cb);
    }
    return true;
}

// Closes the handle for a reopen: the dirty pages are written first (false, handle kept, when
// that fails) and the pages forgotten, since the reopened file may differ.
bool FCloseHandleForReopen(Fn fn, FileInfo* pfi)
{
    if (!FWriteBack(fn, dc.fReorder))
        return false;
    UnmapFi(pfi);
    ForgetPages(fn);
    if (pfi->hFile) {
        ErcCloseHandle(pfi->hFile);
        pfi->hFile = nullptr;
    }
    return true;
}

bool FReopenWith(Fn fn, FileInfo* pfi, bool fReadOnly, uint32_t share, bool fRetryReadOnly)
{
    if (!FCloseHandleForReopen(fn, pfi))
        return false;
    pfi->fHandleReadOnly = fReadOnly;
    pfi->shareMode = share;
    return FOpenHandle(fn, pfi, false, fRetryReadOnly);
}

void FreeEntry(Fn fn)
{
    ForgetPages(fn);
    if (dc.fnCopySrc == fn)
        dc.fnCopySrc = -1;
    FreePv(rgpfe[fn]);
    rgpfe[fn] = nullptr;
    cFns--;
}

int CbClip(FileInfo* pfi, uint32_t pos, uint32_t cb)
{
    uint32_t cbAvail = pos < pfi->cb ? pfi->cb - pos : 0;
    return (int)(cb < cbAvail ? cb : cbAvail);
}

} // namespace

__attribute__((noinline)) bool FRunGuarded(const void* pv1, size_t cb1, const void* pv2, size_t cb2,
                                           PfnOwnsAddress pfnOwns, void* pvOwns, void (*pfn)(void*), void* pv,
                                           int* piFault)
{
    InstallViewFaultHandler();
    ViewGuard guard = {{(const uint8_t*)pv1, (const uint8_t*)pv2}, {pv1 ? cb1 : 0, pv2 ? cb2 : 0}, pfnOwns, pvOwns,
                       ::GetCurrentThreadId(), -1, pguardCur, {}};
    ViewGuard* volatile pg = &guard;
    if (__builtin_setjmp(guard.jb)) {
        asm volatile("" ::: "memory");
        *piFault = pg->iFault;
        return false;
    }
    pguardCur = &guard;
    asm volatile("" ::: "memory");
    pfn(pv);
    asm volatile("" ::: "memory");
    pguardCur = pg->pgOuter;
    return true;
}

// ---- Status ----

uint32_t GrfFileStatus() { return grfStatus; }
void SetFileStatus(uint32_t grf) { grfStatus |= grf; }
void ClearFileStatus(uint32_t grf) { grfStatus &= ~grf; }

// ---- Paths as the table sees them ----

bool FReservedDeviceName(const char* szPath)
{
    if (!szPath)
        return false;
    WszArg wsz(PchLastComponent(szPath));
    return FLastNameIsDeviceW(wsz.Wsz());
}

// "\\.\" names the device namespace itself and "\\?\" is already taken literally: both pass as they are.
static bool FVerbatimOrDevicePath(const char* sz)
{
    return sz[0] == '\\' && sz[1] == '\\' && (sz[2] == '?' || sz[2] == '.') && sz[3] == '\\';
}

const char* SzSysPath(const char* szPath, char* szOut)
{
    if (!szPath || FVerbatimOrDevicePath(szPath) || !FReservedDeviceName(szPath))
        return szPath;
    char szFull[256];
    if (!FFullPath(szPath, szFull) || !FVerbatimPath(szFull, szOut, cbSysPath))
        return szPath;
    return szOut;
}

// A run of separators names one folder step, as the system reads it; the two that open a
// share name stay.
static void CollapseSeparators(char* sz)
{
    char* pchOut = sz;
    const char* pch = sz;
    if (FSep(pch[0]) && FSep(pch[1])) {
        *pchOut++ = '\\';
        *pchOut++ = '\\';
        pch += 2;
    }
    for (; *pch; pch++) {
        if (FSep(*pch) && pchOut > sz && FSep(pchOut[-1]))
            continue;
        *pchOut++ = *pch;
    }
    *pchOut = 0;
}

int FCanonicalFilePath(const char* szPath, char* szOut)
{
    szOut[0] = 0;
    if (!szPath || !*szPath) {
        ErcSetCode(ERROR_INVALID_NAME, ercCannotOpenFile, "");
        return 0;
    }
    if (strlen(szPath) > (size_t)cchSzMax) {
        ErcSetCode(ERROR_FILENAME_EXCED_RANGE, ercPathTooLong, szPath);
        return 0;
    }
    char szIn[256];
    memcpy(szIn, szPath, strlen(szPath) + 1);
    StripVerbatim(szIn);
    if (FVerbatimOrDevicePath(szIn)) {
        memcpy(szOut, szIn, strlen(szIn) + 1);   // the open refuses it unless it is a disk file
        return 1;
    }
    CollapseSeparators(szIn);
    char szFull[256];
    if (!FFullPath(szIn, szFull)) {
        ErcSetCode(ERROR_FILENAME_EXCED_RANGE, ercPathTooLong, szPath);
        return 0;
    }
    // Only a component with a '~' can be a short name the system would expand; asking the
    // system costs a directory search per component.
    char szLong[256];
    if (!strchr(szFull, '~')) {
        memcpy(szLong, szFull, strlen(szFull) + 1);
    } else if (!FLongPath(szFull, szLong)) {
        // A file yet to be made: the long form of its folder, then its name.
        char* pchName = const_cast<char*>(PchLastComponent(szFull));
        memcpy(szLong, szFull, strlen(szFull) + 1);
        if (pchName > szFull && pchName[-1] == '\\' && *pchName) {
            char szDir[256];
            size_t cchDir = pchName - szFull;
            memcpy(szDir, szFull, cchDir);
            szDir[cchDir] = 0;
            char szDirLong[256];
            if (FLongPath(szDir, szDirLong)) {
                size_t cch = strlen(szDirLong);
                bool fSep = cch && szDirLong[cch - 1] == '\\';
                if (cch + !fSep + strlen(pchName) <= (size_t)cchSzMax)
                    snprintf(szLong, sizeof szLong, "%s%s%s", szDirLong, fSep ? "" : "\\", pchName);
            }
        }
    }
    memcpy(szOut, szLong, strlen(szLong) + 1);
    return 1;
}

// Windows compares file names letter by letter through the system's upper-case table (NTFS
// keeps a copy of it on the volume); the invariant mapping is that table, untouched by the
// user's language, so "i" never becomes a dotted capital and "ß" stays "ß". The table has one
// entry per 16-bit unit: a character beyond them (a surrogate pair) never folds, so only the runs
// between pairs are mapped.
void FoldFileIdentity(const char* szPath, char* szIdent)
{
    wchar_t wsz[cbFileIdentity], wszUp[cbFileIdentity];
    int cwch = CchWszFromSz(szPath, wsz, cbFileIdentity - 1);
    bool fOk = cwch > 0;
    for (int iwch = 0; fOk && iwch < cwch;) {
        if (IS_HIGH_SURROGATE(wsz[iwch]) || IS_LOW_SURROGATE(wsz[iwch])) {
            wszUp[iwch] = wsz[iwch];
            ++iwch;
            continue;
        }
        int iwchLim = iwch;
        while (iwchLim < cwch && !IS_HIGH_SURROGATE(wsz[iwchLim]) && !IS_LOW_SURROGATE(wsz[iwchLim]))
            ++iwchLim;
        // The upper-case mapping keeps the length: one unit for one unit.
        fOk = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wsz + iwch, iwchLim - iwch, wszUp + iwch,
                              iwchLim - iwch, nullptr, nullptr, 0) == iwchLim - iwch;
        iwch = iwchLim;
    }
    if (!fOk) {
        snprintf(szIdent, cbFileIdentity, "%s", szPath);
        return;
    }
    wszUp[cwch] = 0;
    SzFromWsz(wszUp, szIdent, cbFileIdentity - 1);
    if (!szIdent[0])
        snprintf(szIdent, cbFileIdentity, "%s", szPath);
}

int FFileIdentity(const char* szPath, char* szIdent)
{
    szIdent[0] = 0;
    char szFull[256];
    if (!FCanonicalFilePath(szPath, szFull))
        return 0;
    FoldFileIdentity(szFull, szIdent);
    return 1;
}

bool FSameFile(const char* szPath1, const char* szPath2)
{
    char szIdent1[cbFileIdentity], szIdent2[cbFileIdentity];
    return FFileIdentity(szPath1, szIdent1) && FFileIdentity(szPath2, szIdent2) && strcmp(szIdent1, szIdent2) == 0;
}

// ---- Table and cache life ----

int FInitDiskCache(uint32_t kb)
{
    if (dc.fInit)
        return FResizeDiskCache(kb);
    int cPages = 0;
    uint8_t* pb = PbAllocCache(kb, &cPages);
    if (!pb) {
        AlertWarning("Out of memory for disk cache.");
        return 0;
    }
    dc.pb = pb;
    dc.cPages = cPages;
    ResetSlots();
    dc.fInit = true;
    return 1;
}

int FResizeDiskCache(uint32_t kb)
{
    if (!dc.fInit)
        return 1;
    for (Fn fn = 0; fn < cFnMax; fn++)
        if (rgpfe[fn] && !FWriteBack(fn, dc.fReorder))
            return 0;   // the pages stay where they are rather than be lost
    int cPages = 0;
    uint8_t* pb = PbAllocCache(kb, &cPages);
    if (!pb)
        return 0;
    GlobalFreePv(dc.pb);
    dc.pb = pb;
    dc.cPages = cPages;
    ResetSlots();
    return 1;
}

void ShutdownFileTable()
{
    for (Fn fn = 0; fn < cFnMax; fn++)
        if (rgpfe[fn])
            CloseFn(fn);
    if (dc.fInit) {
        // Files still referenced keep their dirty pages on disk before the cache goes.
        for (Fn fn = 0; fn < cFnMax; fn++)
            if (rgpfe[fn])
                FWriteBack(fn, false);
        GlobalFreePv(dc.pb);
        dc.pb = nullptr;
        dc.cPages = 0;
        dc.fInit = false;
        ClearMemo();
    }
    CloseSharedFind();
}

int CPagesOfDiskCache() { return dc.fInit ? dc.cPages : 0; }

int GrfCachedPageOfFn(Fn fn, uint32_t page)
{
    if (!dc.fInit || !Pfi(fn))
        return -1;
    int s = ISlotFind((uint32_t)fn, page);
    if (s < 0)
        return -1;
    return ((dc.rgslot[s].flags & fslotError) ? fcpError : 0) | ((dc.rgslot[s].flags & fslotDirty) ? fcpDirty : 0);
}

HANDLE HSwapFnHandleForTest(Fn fn, HANDLE h)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return nullptr;
    HANDLE hOld = pfi->hFile;
    pfi->hFile = h;
    return hOld;
}
void SetDiskCacheReorder(bool fOn) { dc.fReorder = fOn; }
void GetDiskCacheStats(DiskCacheStats* pstats) { *pstats = stats; }
void ResetDiskCacheStats() { stats = DiskCacheStats{}; }

void EnableFileMapping(bool fOn)
{
    fMapEnabled = fOn;
    if (!fOn)
        UnmapAllFns();
}

bool FFileMappingEnabled() { return fMapEnabled; }

// ---- Opening and closing ----

Fn OpenFn(const char* szPath, bool fCreate, bool fReadOnly, bool fSeq, bool fFileMakeOK)
{
    grfStatus &= ~(fsOpenNotFound | fsOpenFailed);
    char szFull[256];
    if (!FCanonicalFilePath(szPath, szFull)) {
        if (ErcGetLast() == ercPathTooLong)
            LogErcAt(__FILE__, __LINE__);
        grfStatus |= fsOpenFailed;
        return -1;
    }
    char szKey[cbFileIdentity];
    FoldFileIdentity(szFull, szKey);
    Fn fn = FnFindKey(szKey);
    if (fn >= 0) {
        FileInfo* pfi = &rgpfe[fn]->fi;
        if (fCreate) {
            ErcSetCode(ERROR_SHARING_VIOLATION, ercCannotCreateFile, szFull);
            return -1;
        }
        if (!fReadOnly) {
            // A user that means to write gets a handle that can: the shared one is reopened.
            bool fWritable = FWritableFile(pfi->szPath);
            if (pfi->fHandleReadOnly && fWritable && !FReopenWith(fn, pfi, false, pfi->shareMode, false)) {
                ErcClear();
                FReopenWith(fn, pfi, true, pfi->shareMode, false);
            }
            if (pfi->fHandleReadOnly || !fWritable)
                pfi->flags |= ffiReadOnly;
            else
                pfi->flags &= ~ffiReadOnly;
        }
        pfi->cRef++;
        return fn;
    }
    FileEntry* pfe = nullptr;
    for (fn = 0; fn < cFnMax; fn++) {
        if (rgpfe[fn])
            continue;
        pfe = (FileEntry*)PvAlloc(sizeof(FileEntry));
        if (pfe)
            break;
    }
    if (!pfe) {
        ErcClearLowMemory();
        ERC_RAISE(ercTooManyFiles);
        LogError("trying to open %s, fCreate=%u, fReadOnly=%u, fSeq=%u, fFileMakeOK=%u, cFns=%u", szFull,
                 (unsigned)fCreate, (unsigned)fReadOnly, (unsigned)fSeq, (unsigned)fFileMakeOK, (unsigned)cFns);
        grfStatus |= fsOpenFailed;
        return -1;
    }
    rgpfe[fn] = pfe;
    cFns++;
    FileInfo* pfi = &pfe->fi;
    SetPathOfEntry(pfe, szFull, szKey);
    pfi->serial = serialNext++;
    pfi->tickMapCheck = ::GetTickCount();
    pfi->flags = (fFileMakeOK ? ffiMapOK : 0) | (fSeq ? ffiSequential : 0);
    pfi->cRef = 1;
    pfi->shareMode = shareRead;
    pfi->fHandleReadOnly = fReadOnly;
    if (!FOpenHandle(fn, pfi, fCreate, true)) {
        FreeEntry(fn);
        return -1;
    }
    return fn;
}

Fn OpenFnRW(const char* szPath, bool fCreate) { return OpenFn(szPath, fCreate, false, false, true); }
Fn OpenFnSeq(const char* szPath, bool fCreate, bool fReadOnly) { return OpenFn(szPath, fCreate, fReadOnly, true, true); }

void CloseFn(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi || --pfi->cRef > 0)
        return;
    FWriteBack(fn, dc.fReorder);   // a failure is pending and logged; the file is closed all the same
    UnmapFi(pfi);
    if (pfi->hFile)
        ErcCloseHandle(pfi->hFile);
    pfi->hFile = nullptr;
    FreeEntry(fn);
}

Fn FnFindOpen(const char* szPath)
{
    char szFull[256];
    if (!FCanonicalFilePath(szPath, szFull))
        return -1;
    char szKey[cbFileIdentity];
    FoldFileIdentity(szFull, szKey);
    return FnFindKey(szKey);
}

int CFnsOpen() { return cFns; }

int FReopenFn(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return 0;
    if (pfi->hFile)
        return 1;
    return FOpenHandle(fn, pfi, false, true);
}

void DeleteOpenFile(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return;
    if (pfi->cRef > 1) {
        LogError("DeleteOpenFile: trying to delete a file that is in use: %s, refcount=%d", pfi->szPath, pfi->cRef);
        return;
    }
    UnmapFi(pfi);
    ForgetPages(fn);   // the pages of a file about to go are not written
    if (pfi->hFile)
        ErcCloseHandle(pfi->hFile);
    pfi->hFile = nullptr;
    char szPath[256], szSys[cbSysPath];
    memcpy(szPath, pfi->szPath, sizeof szPath);
    FreeEntry(fn);
    DeleteFileUtf8(SzSysPath(szPath, szSys));
}

int FRenameFn(Fn fn, const char* szNewPath)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return 0;
    if (pfi->cRef > 1) {
        LogError("FRenameFn: trying to rename file that is in use: %s -> %s, refcount=%d", pfi->szPath,
                 SzOrEmpty(szNewPath), pfi->cRef);
        return 0;
    }
    char szFull[256], szKey[cbFileIdentity];
    if (!FCanonicalFilePath(szNewPath, szFull))
        return 0;
    FoldFileIdentity(szFull, szKey);
    Fn fnOther = FnFindKey(szKey);
    if (fnOther >= 0 && fnOther != fn) {
        ErcSetCode(ERROR_SHARING_VIOLATION, ercCannotCreateFile, szFull);
        return 0;
    }
    if (!FCloseHandleForReopen(fn, pfi))
        return 0;
    char szSysOld[cbSysPath], szSysNew[cbSysPath];
    bool fOk = MoveFileUtf8(SzSysPath(pfi->szPath, szSysOld), SzSysPath(szFull, szSysNew)) != 0;
    if (fOk)
        SetPathOfEntry(rgpfe[fn], szFull, szKey);
    else
        ErcSet(ercCannotCreateFile, szFull);
    bool fReopened = FReopenFn(fn) != 0;
    return fOk && fReopened;
}

void SwapFns(Fn fn1, Fn fn2)
{
    if (fn1 < 0 || fn1 >= cFnMax || fn2 < 0 || fn2 >= cFnMax || fn1 == fn2)
        return;
    FileEntry* pfe = rgpfe[fn1];
    rgpfe[fn1] = rgpfe[fn2];
    rgpfe[fn2] = pfe;
    for (int s = 0; s < dc.cPages; s++) {
        if (dc.rgslot[s].fn == (uint32_t)fn1)
            dc.rgslot[s].fn = (uint32_t)fn2;
        else if (dc.rgslot[s].fn == (uint32_t)fn2)
            dc.rgslot[s].fn = (uint32_t)fn1;
    }
    if (dc.fInit)
        RebuildChains();
    if (dc.fnCopySrc == fn1)
        dc.fnCopySrc = fn2;
    else if (dc.fnCopySrc == fn2)
        dc.fnCopySrc = fn1;
}

// ---- Access ----

void SeekFn(Fn fn, uint32_t pos)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return;
    if (pos > pfi->cb) {
        UnmapFi(pfi);   // a view ends at the old size: the bytes beyond go through the cache
        pfi->cb = pos;
    }
    pfi->pos = pos;
}

void SeekFnRelative(Fn fn, int32_t dpos)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return;
    int64_t pos = (int64_t)pfi->pos + dpos;
    SeekFn(fn, pos < 0 ? 0 : pos > 0xFFFFFFFF ? 0xFFFFFFFF : (uint32_t)pos);
}

void SeekFnFromEnd(Fn fn, uint32_t dpos)
{
    FileInfo* pfi = Pfi(fn);
    if (pfi)
        pfi->pos = dpos > pfi->cb ? 0 : pfi->cb - dpos;
}

uint32_t PosOfFn(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    return pfi ? pfi->pos : 0;
}

uint32_t CbOfFn(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    return pfi ? pfi->cb : 0;
}

FileInfo* PfiOfFn(Fn fn) { return Pfi(fn); }

void GetFnPath(Fn fn, char* szBuf)
{
    FileInfo* pfi = Pfi(fn);
    snprintf(szBuf, 256, "%s", pfi ? pfi->szPath : "");
}

void* PvMappedFn(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    return pfi ? pfi->pbView : nullptr;
}

int CbReadWriteFn(Fn fn, void* pv, uint32_t cb, bool fWrite)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi) {
        ErcSetCode(ERROR_INVALID_HANDLE, fWrite ? ercFileWrite : ercFileRead);
        return -1;
    }
    if (cb > 0x7FFFFFFF) {
        ErcSetCode(ERROR_INVALID_PARAMETER, fWrite ? ercFileWriteErrorFor : ercFileReadErrorFor, pfi->szPath);
        return -1;
    }
    if (pfi->flags & ffiPlaceholder) {
        if (!fWrite)
            memset(pv, '?', cb);
        return (int)cb;
    }
    if (!fWrite) {
        cb = (uint32_t)CbClip(pfi, pfi->pos, cb);
    } else if (pfi->fHandleReadOnly || (uint64_t)pfi->pos + cb > 0xFFFFFFFF) {
        // Bytes that could never reach the disk are refused at once, never left dirty in the cache.
        ::SetLastError(pfi->fHandleReadOnly ? ERROR_ACCESS_DENIED : ERROR_FILE_TOO_LARGE);
        WriteFailed(pfi);
        return -1;
    }
    AccessCheck(fn, pfi);
    if (cb == 0)
        return 0;
    if (pfi->pbView) {
        if (!fWrite) {
            if (cb >= cbViewSysReadMin && FSysReadQuiet(pfi, pfi->pos, pv, cb)) {
                pfi->pos += cb;
                return (int)cb;
            }
            if (!FCopyGuarded(pfi, nullptr, pv, pfi->pbView + pfi->pos, cb))
                return -1;
            pfi->pos += cb;
            pfi->cbViewTouched += cb;
            return (int)cb;
        }
        if ((uint64_t)pfi->pos + cb <= pfi->cb) {
            if (!FCopyGuarded(nullptr, pfi, pfi->pbView + pfi->pos, pv, cb))
                return -1;
            pfi->pos += cb;
            pfi->cbViewTouched += cb;
            pfi->flags |= ffiWritten | ffiNeedsSysFlush;
            pfi->cWrites++;
            return (int)cb;
        }
        UnmapFi(pfi);   // outgrown: on through the cache, mapped again by a later check
    }
    uint8_t* pbUser = (uint8_t*)pv;
    uint32_t cbMoved = 0;
    while (cbMoved < cb) {
        uint32_t page = pfi->pos / cbFilePage, ib = pfi->pos % cbFilePage;
        uint32_t cbPart = cbFilePage - ib < cb - cbMoved ? cbFilePage - ib : cb - cbMoved;
        uint8_t* pb = PbPage(fn, pfi, page, fWrite);
        if (!pb)
            return -1;
        if (fWrite)
            memcpy(pb + ib, pbUser + cbMoved, cbPart);
        else
            memcpy(pbUser + cbMoved, pb + ib, cbPart);
        cbMoved += cbPart;
        pfi->pos += cbPart;
        if (fWrite && pfi->pos > pfi->cb)
            pfi->cb = pfi->pos;
    }
    if (fWrite) {
        pfi->flags |= ffiWritten;
        pfi->cWrites++;
    }
    return (int)cbMoved;
}

int FReadFn(Fn fn, void* pv, uint32_t cb)
{
    int cbRead = CbReadWriteFn(fn, pv, cb, false);
    if (cbRead == (int)cb)
        return 1;
    if (cbRead >= 0)
        ErcSetCode(ERROR_HANDLE_EOF, ercFileReadErrorFor, Pfi(fn)->szPath);   // short: the file ended
    return 0;
}

int FWriteFn(Fn fn, const void* pv, uint32_t cb)
{
    return CbReadWriteFn(fn, const_cast<void*>(pv), cb, true) == (int)cb;
}

const void* PvReadAtFn(Fn fn, uint32_t pos, void* pvBuf, uint32_t cb, uint32_t* pcbOut)
{
    *pcbOut = 0;
    FileInfo* pfi = Pfi(fn);
    if (!pfi) {
        ErcSetCode(ERROR_INVALID_HANDLE, ercFileRead);
        return nullptr;
    }
    if (pfi->flags & ffiPlaceholder) {
        memset(pvBuf, '?', cb);
        *pcbOut = cb;
        return pvBuf;
    }
    AccessCheck(fn, pfi);
    uint32_t cbAvail = (uint32_t)CbClip(pfi, pos, cb);
    if (pfi->pbView) {
        *pcbOut = cbAvail;
        pfi->cbViewTouched += cbAvail;
        return pfi->pbView + (pos < pfi->cb ? pos : pfi->cb);
    }
    if (cbAvail == 0)
        return pvBuf;
    uint32_t page = pos / cbFilePage;
    if (page == (pos + cbAvail - 1) / cbFilePage) {
        uint8_t* pb = PbPage(fn, pfi, page, false);
        if (!pb)
            return nullptr;
        *pcbOut = cbAvail;
        return pb + pos % cbFilePage;
    }
    SeekFn(fn, pos);
    int cbRead = CbReadWriteFn(fn, pvBuf, cb, false);
    if (cbRead < 0)
        return nullptr;
    *pcbOut = (uint32_t)cbRead;
    return pvBuf;
}

namespace {
struct LineArgs {
    const uint8_t* pb;
    uint32_t cbAvail;
    char* pch;
    uint32_t cbOut;
};

void LineStep(void* pv)
{
    LineArgs* pa = (LineArgs*)pv;
    const void* pvLf = memchr(pa->pb, '\n', pa->cbAvail);
    pa->cbOut = pvLf ? (uint32_t)((const uint8_t*)pvLf - pa->pb) + 1 : pa->cbAvail;
    memcpy(pa->pch, pa->pb, pa->cbOut);
}
} // namespace

int CchReadLineFn(Fn fn, char* pch, int cchMax)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi) {
        ErcSetCode(ERROR_INVALID_HANDLE, ercFileRead);
        return -1;
    }
    if (cchMax <= 0)
        return 0;
    if (pfi->flags & ffiPlaceholder) {
        int cch = cchMax < 2 ? cchMax : 2;
        memcpy(pch, "\r\n", cch);
        return cch;
    }
    AccessCheck(fn, pfi);
    uint32_t cbAvail = (uint32_t)CbClip(pfi, pfi->pos, (uint32_t)cchMax);
    if (pfi->pbView) {
        LineArgs args = {pfi->pbView + pfi->pos, cbAvail, pch, 0};
        int iFault;
        if (!FRunGuarded(pfi, nullptr, LineStep, &args, &iFault)) {
            ReadFailed(pfi);
            return -1;
        }
        pfi->pos += args.cbOut;
        return (int)args.cbOut;
    }
    uint32_t cbMoved = 0;
    while (cbMoved < cbAvail) {
        uint32_t ib = pfi->pos % cbFilePage;
        uint32_t cbPart = cbFilePage - ib < cbAvail - cbMoved ? cbFilePage - ib : cbAvail - cbMoved;
        const uint8_t* pb = PbPage(fn, pfi, pfi->pos / cbFilePage, false);
        if (!pb)
            return -1;
        const void* pvLf = memchr(pb + ib, '\n', cbPart);
        uint32_t cb = pvLf ? (uint32_t)((const uint8_t*)pvLf - (pb + ib)) + 1 : cbPart;
        memcpy(pch + cbMoved, pb + ib, cb);
        cbMoved += cb;
        pfi->pos += cb;
        if (pvLf)
            break;
    }
    return (int)cbMoved;
}

int FReadLineSzFn(Fn fn, char* szBuf, int cbBuf)
{
    if (cbBuf <= 0)
        return 0;
    int cch = CchReadLineFn(fn, szBuf, cbBuf - 1);
    if (cch <= 0) {
        szBuf[0] = 0;
        return 0;
    }
    if (szBuf[cch - 1] == '\n') {
        cch--;
        if (cch && szBuf[cch - 1] == '\r')
            cch--;
    }
    szBuf[cch] = 0;
    return 1;
}

int FWriteStToFn(Fn fn, const unsigned char* st) { return FWriteFn(fn, st, st[0] + 1u); }

int FReadStFromFn(Fn fn, unsigned char* st)
{
    if (!FReadFn(fn, st, 1)) {
        st[0] = 0;
        return 0;
    }
    if (st[0] && !FReadFn(fn, st + 1, st[0])) {
        st[0] = 0;
        return 0;
    }
    return 1;
}

namespace {
// Forces what was written since the last time to the disk. A view's flush only hands its pages
// to the system, like a write call: the handle's flush is what waits for the disk, for both
// roads (the write-back has flushed the view first). False when the system refused, recorded
// as a write failure with fReport.
bool FFlushSysBuffers(FileInfo* pfi, bool fReport)
{
    if (!(pfi->flags & ffiNeedsSysFlush) || !pfi->hFile)
        return true;
    stats.cSysFlushes++;
    if (ErcFlushFile(pfi->hFile)) {
        if (fReport)
            WriteFailed(pfi);
        return false;
    }
    pfi->flags &= ~ffiNeedsSysFlush;
    return true;
}
} // namespace

int FFlushFn(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return 0;
    return FWriteBack(fn, dc.fReorder) && FFlushSysBuffers(pfi, true);
}

int FWriteBackFn(Fn fn) { return Pfi(fn) && FWriteBack(fn, dc.fReorder) ? 1 : 0; }

int FForceFnToDisk(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return 0;
    pfi->flags |= ffiNeedsSysFlush;
    return FFlushFn(fn);
}

int FFlushAllFns()
{
    for (Fn fn = 0; fn < cFnMax; fn++)
        if (rgpfe[fn] && !FFlushFn(fn))
            return 0;
    return 1;
}

namespace {
bool FSetEndOfFile(FileInfo* pfi, uint32_t cb)
{
    LARGE_INTEGER li;
    li.QuadPart = cb;
    if (!pfi->hFile || !::SetFilePointerEx(pfi->hFile, li, nullptr, FILE_BEGIN) || !::SetEndOfFile(pfi->hFile)) {
        WriteFailed(pfi);
        return false;
    }
    // The new size is on the disk only after the next forced flush.
    pfi->flags |= ffiNeedsSysFlush;
    return true;
}
} // namespace

int FSetSizeFn(Fn fn, uint32_t cb)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return 0;
    if ((pfi->flags & ffiReadOnly) || pfi->fHandleReadOnly) {
        ErcSetCode(ERROR_ACCESS_DENIED, ercFileWriteErrorFor, pfi->szPath);
        return 0;
    }
    bool fWasMapped = pfi->pbView != nullptr;
    // What was written is not forced out here: the size and the bytes go to the disk together at
    // the next flush, one wait instead of two.
    if (!FWriteBack(fn, dc.fReorder))
        return 0;
    UnmapFi(pfi);
    // Clean pages past a new end would come back as stale bytes if the file grew again.
    ForgetPages(fn);
    if (!FSetEndOfFile(pfi, cb))
        return 0;
    pfi->cb = cb;
    pfi->pos = cb;
    if (fWasMapped)
        FMapFi(pfi, cb);
    return 1;
}

void TruncateFn(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return;
    UnmapFi(pfi);
    ForgetPages(fn);
    FSetEndOfFile(pfi, 0);
    pfi->cb = 0;
    pfi->pos = 0;
}

namespace {
bool FStampFromHandle(HANDLE h, FileStamp* pstamp)
{
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!FBasicInfoOfHandle(h, &basic)
        || !::GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard))
        return false;
    pstamp->ftLastWrite = (uint64_t)basic.LastWriteTime.QuadPart;
    pstamp->cb = (uint32_t)standard.EndOfFile.QuadPart;
    return true;
}

bool FStampFromSearch(const char* szPath, FileStamp* pstamp)
{
    char szSys[cbSysPath];
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileUtf8(SzSysPath(szPath, szSys), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(h);
    pstamp->ftLastWrite = ((uint64_t)fd.ftLastWriteTime.dwHighDateTime << 32) | fd.ftLastWriteTime.dwLowDateTime;
    pstamp->cb = fd.nFileSizeLow;
    return true;
}
} // namespace

int FGetFnStamp(Fn fn, FileStamp* pstamp) { return FGetFnStampEx(fn, pstamp, true); }

int FGetFnStampEx(Fn fn, FileStamp* pstamp, bool fToDisk)
{
    *pstamp = FileStamp{};
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return 0;
    FWriteBack(fn, dc.fReorder);
    if (fToDisk)
        FFlushSysBuffers(pfi, false);
    if (pfi->cWrites != pfi->cWritesAtStamp) {
        // The system may keep the last-write time of an open handle behind: reopening makes it current.
        pfi->cWritesAtStamp = pfi->cWrites;
        RefreshFnSize(fn);
    }
    if (FStampFromHandle(pfi->hFile, pstamp) || FStampFromSearch(pfi->szPath, pstamp))
        return 1;
    *pstamp = FileStamp{};
    return 0;
}

// A path not in the table is asked about through a handle without any access right and with
// full sharing, so that the question never stands in another program's way.
int FGetPathStamp(const char* szPath, FileStamp* pstamp)
{
    *pstamp = FileStamp{};
    Erc ercBefore = ErcGetLast();
    Fn fn = FnFindOpen(szPath);
    if (fn >= 0)
        return FGetFnStamp(fn, pstamp);
    if (!ercBefore)
        ErcClear();
    if (!szPath || !*szPath)
        return 0;
    HANDLE h = nullptr;
    if (FOpenNamedFileQuiet(szPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, &h)) {
        bool fOk = FStampFromHandle(h, pstamp);
        ::CloseHandle(h);
        if (fOk)
            return 1;
    }
    if (FStampFromSearch(szPath, pstamp))
        return 1;
    *pstamp = FileStamp{};
    return 0;
}

int FCopyBytesFn(Fn fnSrc, uint32_t posSrc, Fn fnDst, uint32_t cb)
{
    FileInfo* pfiSrc = Pfi(fnSrc);
    FileInfo* pfiDst = Pfi(fnDst);
    if (!pfiSrc || !pfiDst) {
        ErcSetCode(ERROR_INVALID_HANDLE, ercFileRead);
        return 0;
    }
    if ((pfiSrc->flags & ffiMapOK) && !pfiSrc->pbView)
        FRemapFn(fnSrc);
    if (pfiSrc->pbView && pfiDst->pbView && (uint64_t)posSrc + cb <= pfiSrc->cb
        && (uint64_t)pfiDst->pos + cb <= pfiDst->cb && !(pfiDst->flags & ffiPlaceholder)) {
        if (!FCopyGuarded(pfiSrc, pfiDst, pfiDst->pbView + pfiDst->pos, pfiSrc->pbView + posSrc, cb))
            return 0;
        pfiDst->pos += cb;
        pfiDst->flags |= ffiWritten | ffiNeedsSysFlush;
        pfiDst->cWrites++;
        pfiSrc->pos = posSrc + cb;
        return 1;
    }
    int fnCopySrcOld = dc.fnCopySrc;
    dc.fnCopySrc = fnSrc;
    dc.cCopyNest++;
    // Each chunk is read and written at its own position, so a copy within one file works too;
    // when the target overlaps the source further on, the chunks go from the end backwards.
    uint32_t posRead = posSrc, posWrite = pfiDst->pos, posWriteEnd = pfiDst->pos + cb;
    bool fBackward = fnSrc == fnDst && posSrc < posWrite && posWrite - posSrc < cb;
    bool fOk = true;
    while (cb > 0) {
        uint32_t cbChunk = cb < sizeof rgbCopy ? cb : (uint32_t)sizeof rgbCopy;
        uint32_t ib = fBackward ? cb - cbChunk : 0;
        SeekFn(fnSrc, posRead + ib);
        int cbRead = CbReadWriteFn(fnSrc, rgbCopy, cbChunk, false);
        if (cbRead <= 0 || (fBackward && cbRead != (int)cbChunk)) {
            if (cbRead >= 0)
                ErcSetCode(ERROR_HANDLE_EOF, ercFileReadErrorFor, pfiSrc->szPath);
            fOk = false;
            break;
        }
        SeekFn(fnDst, posWrite + ib);
        if (CbReadWriteFn(fnDst, rgbCopy, (uint32_t)cbRead, true) != cbRead) {
            fOk = false;
            break;
        }
        if (!fBackward) {
            posRead += cbRead;
            posWrite += cbRead;
        }
        cb -= cbRead;
    }
    if (fOk && fBackward)
        SeekFn(fnDst, posWriteEnd);
    if (--dc.cCopyNest == 0)
        dc.fnCopySrc = -1;
    else
        dc.fnCopySrc = fnCopySrcOld;
    return fOk;
}

int FCopyFnToFn(Fn fnSrc, Fn fnDst)
{
    FileInfo* pfiDst = Pfi(fnDst);
    if (!Pfi(fnSrc) || !pfiDst)
        return 0;
    uint32_t cbSrc = CbOfFn(fnSrc);
    if ((uint64_t)pfiDst->pos + cbSrc > 0xFFFFFFFF)
        return 0;
    if (cbSrc)
        FRemapFnSize(fnDst, pfiDst->pos + cbSrc);
    return FCopyBytesFn(fnSrc, 0, fnDst, cbSrc);
}

// The copy is written beside the destination and put in its place in one step: a destination
// that existed holds its old bytes or the whole copy, never a part.
int FCopyFile(const char* szSrc, const char* szDst)
{
    Fn fnSrc = OpenFnSeq(szSrc, false, true);
    if (fnSrc < 0)
        return 0;
    int fOk = FWriteFileSafely(szDst, [fnSrc](Fn fnDst) {
        uint32_t cb = CbOfFn(fnSrc);
        if (cb)
            FRemapFnSize(fnDst, cb);
        SeekFn(fnDst, 0);
        return FCopyBytesFn(fnSrc, 0, fnDst, cb);
    });
    CloseFn(fnSrc);
    return fOk;
}

int FCopyFnToPath(Fn fn, const char* szDst)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi || !FFlushFn(fn))
        return 0;
    char szSrc[256];
    memcpy(szSrc, pfi->szPath, sizeof szSrc);
    return FCopyFile(szSrc, szDst);
}

int CmpFileContents(const char* szPath1, const char* szPath2)
{
    Fn fn1 = OpenFn(szPath1, false, true, true, true);
    Fn fn2 = OpenFn(szPath2, false, true, true, true);
    int result = 0;
    if (fn1 >= 0 && fn1 == fn2) {
        result = 0;   // one file under two names
    } else {
        static uint8_t rgb1[4096], rgb2[4096];
        uint32_t pos = 0;
        for (;;) {
            SeekFn(fn1, pos);
            int cb1 = CbReadWriteFn(fn1, rgb1, sizeof rgb1, false);
            SeekFn(fn2, pos);
            int cb2 = CbReadWriteFn(fn2, rgb2, sizeof rgb2, false);
            if (cb1 < 0 || cb2 < 0) {
                result = (cb1 < 0 && cb2 < 0) || cb2 < 0 ? 1 : -1;
                break;
            }
            if (cb1 != cb2) {
                result = cb1 - cb2;
                break;
            }
            if (memcmp(rgb1, rgb2, cb1) != 0) {
                result = -1;
                break;
            }
            if (cb1 == 0)
                break;
            pos += cb1;
        }
    }
    CloseFn(fn1);
    CloseFn(fn2);
    return result;
}

int FGetExclusiveFn(Fn fn, bool fExclusive)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return 0;
    if (!fExclusive) {
        if (pfi->shareMode != shareRead)
            return FReopenWith(fn, pfi, pfi->fHandleReadOnly, shareRead, true);
        return 1;
    }
    if (!FWritableFile(pfi->szPath))
        return 0;
    if (FReopenWith(fn, pfi, false, shareNone, false))
        return 1;
    if (pfi->hFile)   // the write-back failed: the handle is as it was
        return 0;
    Erc erc = ErcGetLast();
    uint32_t sysErr = ErcSysError();
    FReopenWith(fn, pfi, true, shareRead, false);
    if (erc)
        ErcSetCode(sysErr, erc, pfi->szPath);
    return 0;
}

void ReopenFnReadOnly(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi || (pfi->flags & ffiReadOnly) || !FWritableFile(pfi->szPath))
        return;
    FReopenWith(fn, pfi, true, shareRead, false);
}

int TouchFn(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi || !FGetExclusiveFn(fn, true))
        return 0;
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    bool fOk = ::SetFileTime(pfi->hFile, nullptr, nullptr, &ft) != 0;
    if (!fOk)
        WriteFailed(pfi);
    // Exclusive only for the moment of the change: an open file is always readable by others.
    FGetExclusiveFn(fn, false);
    return fOk;
}

int TouchFile(const char* szPath)
{
    Fn fn = OpenFn(szPath, false, false, false, false);
    if (fn < 0)
        return 0;
    int fOk = TouchFn(fn);
    CloseFn(fn);
    return fOk;
}

int RefreshFnSize(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi || !FCloseHandleForReopen(fn, pfi))
        return 0;
    return FOpenHandle(fn, pfi, false, true);
}

void SetFnMapAllowed(Fn fn, bool fAllowed)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return;
    if (fAllowed) {
        pfi->flags |= ffiMapOK;
    } else {
        pfi->flags &= ~ffiMapOK;
        UnmapFi(pfi);
    }
}

void SetFnReadAhead(Fn fn, bool fOn)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return;
    if (fOn) {
        pfi->flags |= ffiReadAhead;
        FRemapFn(fn);
    } else {
        pfi->flags &= ~ffiReadAhead;
    }
}

void SetFnPlaceholder(Fn fn, bool fOn)
{
    FileInfo* pfi = Pfi(fn);
    if (pfi)
        pfi->flags = fOn ? pfi->flags | ffiPlaceholder : pfi->flags & ~ffiPlaceholder;
}

bool FFnPlaceholder(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    return pfi && (pfi->flags & ffiPlaceholder);
}

bool FFnWritableOnDisk(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    return pfi && FWritableFile(pfi->szPath);
}

int FRemapFn(Fn fn)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi)
        return 0;
    if (pfi->pbView)
        return 1;
    if (!fMapEnabled || !(pfi->flags & ffiMapOK) || pfi->cb == 0 || !pfi->hFile)
        return 0;
    if (!FWriteBack(fn, dc.fReorder))
        return 0;
    ForgetPages(fn);
    return FMapFi(pfi, pfi->cb);
}

// Never maps less than the recorded size: a smaller view would cut the file as the table sees it.
int FRemapFnSize(Fn fn, uint32_t cb)
{
    FileInfo* pfi = Pfi(fn);
    if (!pfi || !fMapEnabled)
        return 0;
    pfi->flags |= ffiMapOK;
    if (pfi->pbView) {
        UnmapFi(pfi);
    } else {
        if (!FWriteBack(fn, dc.fReorder))
            return 0;
        ForgetPages(fn);
    }
    if (cb > pfi->cb)
        pfi->flags |= ffiNeedsSysFlush;   // the mapping makes the file longer on disk
    return FMapFi(pfi, cb > pfi->cb ? cb : pfi->cb);
}

void SetFnViewWindowed(Fn fn)
{
    if (FileInfo* pfi = Pfi(fn))
        pfi->flags |= ffiViewWindowed;
}

void UnmapAllFns()
{
    for (Fn fn = 0; fn < cFnMax; fn++)
        if (rgpfe[fn])
            UnmapFi(&rgpfe[fn]->fi);
}

void FnIdleRemap()
{
    DWORD tick = ::GetTickCount();
    if (fIdleRan && tick - tickLastIdle < dtickIdleRemap)
        return;
    fIdleRan = true;
    tickLastIdle = tick;
    CloseSharedFind();
    if (!fMapEnabled)
        return;
    for (Fn fn = 0; fn < cFnMax; fn++) {
        if (!rgpfe[fn])
            continue;
        rgpfe[fn]->fi.cAccess = 0;
        rgpfe[fn]->fi.tickMapCheck = tick;
        FRemapFn(fn);
    }
}
