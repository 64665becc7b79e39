// tixalloc.cpp: blocks, views and block writes of the symbol index.
#include "symbols/tixalloc.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "toolbox/erc.h"
#include "toolbox/heap.h"

namespace {

// Keeps each block of a symbol index either in heap memory (prgtira) or in a 4096-byte slot of the
// block file, reached through mapped views. PrgtiraMapBlock returns the entries from whichever
// place holds them, and the split, merge and delete functions edit them there and update the
// directory plDir. TixWriteBlocks later moves the heap blocks into slots and rebuilds the free
// list plFree, and TixForceBlocks pushes the file to disk. Mapping one slot can unmap another
// view, so a view pointer must not be kept across block accesses.
int iStepFail = -1;   // the write step that fails, -1 none
int iStepNext = 0;

// The last view is cut to what the file still holds: in a file of two and a half views, view 2
// gets half a view. The view must start inside the file, or the unsigned subtraction wraps.
uint32_t CbViewAt(const FileMultiMap* pmm, int iView)
{
    uint32_t ib = (uint32_t)iView * cbTixView;
    return pmm->cb - ib < cbTixView ? pmm->cb - ib : cbTixView;
}

void UnmapView(FileMultiMap* pmm, int iView)
{
    TixView* pv = &pmm->rgview[iView];
    if (!pv->pb)
        return;
    ::UnmapViewOfFile(pv->pb);
    pv->pb = nullptr;
    pv->cb = 0;
    pmm->cViews--;
    // iViewMac stays one past the highest mapped view, which bounds every scan of rgview. With
    // views 0 and 5 mapped, unmapping 5 takes it from 6 to 1.
    while (pmm->iViewMac > 0 && !pmm->rgview[pmm->iViewMac - 1].pb)
        pmm->iViewMac--;
}

// Callback for the guard: tells whether a faulting address lies in a mapped view. Testing a >= pb
// first keeps a - pb from wrapping.
bool FOwnsAddress(void* pvOwns, const void* addr)
{
    const FileMultiMap* pmm = &((Tix*)pvOwns)->map;
    uintptr_t a = (uintptr_t)addr;
    for (int i = 0; i < pmm->iViewMac; i++) {
        uintptr_t pb = (uintptr_t)pmm->rgview[i].pb;
        if (pb && a >= pb && a - pb < pmm->rgview[i].cb)
            return true;
    }
    return false;
}

// The 4096 bytes of slot fc through its view: the view is mapped when needed, the least recently
// used one unmapped first when the limit is reached.
uint8_t* PbMapSlot(Tix* ptix, int32_t fc)
{
    FileMultiMap* pmm = &ptix->map;
    // Refuses a block without a slot (-1), an offset that is not a multiple of 4096, and a slot
    // not wholly inside the mapping. In a mapping of 8192 bytes, 4096 passes with exactly 4096
    // left, while 8192 fails with nothing left.
    if (fc < 0 || (fc & (cbTxb - 1)) || !pmm->hMap || (uint32_t)fc > pmm->cb || pmm->cb - (uint32_t)fc < cbTxb)
        return nullptr;
    int iView = (int)((uint32_t)fc / cbTixView);
    TixView* pv = &pmm->rgview[iView];
    pmm->clock++;
    if (!pv->pb) {
        // The test for cViews > 0 ensures that the scan below finds a view to unmap, and lets one
        // view be mapped even under a limit of zero.
        while (pmm->cViews >= pmm->cViewsMax && pmm->cViews > 0) {
            int iOld = -1;
            uint32_t dMax = 0;
            for (int i = 0; i < pmm->iViewMac; i++) {
                // The greatest distance from the clock marks the oldest view: at clock 10, stamps
                // 4 and 9 give ages 6 and 1, so the first goes. The test iOld < 0 accepts the
                // first mapped view whatever its age.
                if (pmm->rgview[i].pb && (iOld < 0 || pmm->clock - pmm->rgview[i].stamp > dMax)) {
                    iOld = i;
                    dMax = pmm->clock - pmm->rgview[i].stamp;
                }
            }
            UnmapView(pmm, iOld);
        }
        uint32_t ib = (uint32_t)iView * cbTixView;
        uint32_t cb = CbViewAt(pmm, iView);
        // Windows wants the offset to be a multiple of its allocation granularity, so cbTixView
        // must be one too. The access asked for here has to agree with the page protection chosen
        // in FFileMultiMap.
        void* pvView = ::MapViewOfFile(pmm->hMap, pmm->fReadOnly ? FILE_MAP_READ : FILE_MAP_WRITE, 0, ib, cb);
        if (!pvView)
            return nullptr;
        pv->pb = (uint8_t*)pvView;
        pv->cb = cb;
        pmm->cViews++;
        if (iView >= pmm->iViewMac)
            pmm->iViewMac = iView + 1;
    }
    // Stamped for a view that was already mapped as well, so that use, not mapping time, decides
    // which one is unmapped.
    pv->stamp = pmm->clock;
    return pv->pb + ((uint32_t)fc % cbTixView);
}

void SetEmptyFirst(Txbd* ptxbd)
{
    memset(&ptxbd->tiraFirst, 0, sizeof(Tira));
    ptxbd->tiraFirst.rnTt = rnTiraNone;
}

// A block holding heap memory gives that back and lists no slot; otherwise its slot goes on the
// free list. The caller still has to remove or reuse the directory entry.
void ReleaseSlot(Tix* ptix, Txbd* ptxbd)
{
    if (ptxbd->prgtira) {
        FreePv(ptxbd->prgtira);
        ptxbd->prgtira = nullptr;
    } else if (ptxbd->fcSlot >= 0) {
        // Ascending; a slot that cannot be listed (memory short) is only lost space.
        int32_t* rg = (int32_t*)ptix->plFree->pData;
        // The sorted position keeps low slots at the front, where TixWriteBlocks takes them first;
        // this lets the end of the file fall free and be cut.
        int32_t* p = std::lower_bound(rg, rg + ptix->plFree->count, ptxbd->fcSlot);
        PInsertInPl(ptix->plFree, (int)(p - rg), 1, &ptxbd->fcSlot);
    }
    ptxbd->fcSlot = -1;
}

struct CopyArgs {
    void* pvDst;
    const void* pvSrc;
};

void CopyBlockStep(void* pv)
{
    CopyArgs* pa = (CopyArgs*)pv;
    memcpy(pa->pvDst, pa->pvSrc, cbTxb);
}

bool FRemapBlockFile(Tix* ptix, uint32_t cb)
{
    FFileMultiMap(ptix, 0);   // a mapped file cannot change its size
    // When this fails the old mapping is already gone, so the caller must map again before any
    // slot can be read.
    if (cb != CbOfFn(ptix->fnBlocks) && !FSetSizeFn(ptix->fnBlocks, cb))
        return false;
    return TixRemap(ptix, cb) != 0;
}

}  // namespace

int FRebuildTixFreeList(Tix* ptix)
{
    int n = CTxbOfTix(ptix);
    // The extra element keeps the request above zero bytes for an index without blocks.
    int32_t* rgUsed = (int32_t*)PvAllocNoZero((uint32_t)(n + 1) * sizeof(int32_t));
    if (!rgUsed)
        return 0;
    int cUsed = 0;
    for (int i = 0; i < n; i++)
        if (PtxbdOf(ptix, i)->fcSlot >= 0)
            rgUsed[cUsed++] = PtxbdOf(ptix, i)->fcSlot;
    std::sort(rgUsed, rgUsed + cUsed);
    Plex* plFree = ptix->plFree;
    EmptyPl(plFree);
    int fOk = 1;
    // A partial slot at the end of the file is left out. With 12288 bytes mapped and slot 4096
    // held, the list becomes 0 and 8192, in the ascending order ReleaseSlot relies on.
    for (uint32_t fc = 0; fOk && fc < ptix->map.cb && ptix->map.cb - fc >= cbTxb; fc += cbTxb) {
        int32_t fcSlot = (int32_t)fc;
        if (!std::binary_search(rgUsed, rgUsed + cUsed, fcSlot))
            fOk = FAppendToPl(plFree, &fcSlot);
    }
    FreePv(rgUsed);
    return fOk;
}

// Reads the text of the pending error, so the error must be set first. Without an index the text
// is only logged.
void TixNoteError(Tix* ptix)
{
    char sz[256];
    FGetErcText(sz, sizeof sz);
    LogError("%s", sz);
    if (ptix) {
        ptix->grf |= fTixError;
        CopySzMax(ptix->szErr, sizeof ptix->szErr, sz);
    }
}

bool FRunGuardedTix(Tix* ptix, void (*pfn)(void*), void* pv)
{
    int iFault = -1;
    // No fixed range is passed, because pfn may map and unmap views while it runs; FOwnsAddress
    // looks at the views as they stand at the fault.
    return FRunGuarded(nullptr, 0, nullptr, 0, FOwnsAddress, ptix, pfn, pv, &iFault);
}

// Steps count from 0 and only while a failure is set. With iStepFail 2 the first two calls
// succeed, the third fails and later ones succeed again until the counter is reset.
bool FTixWriteStepOk() { return iStepFail < 0 || iStepNext++ != iStepFail; }
void ResetTixWriteSteps() { iStepNext = 0; }
void SetTixWriteFailureForTest(int iStep)
{
    iStepFail = iStep;
    iStepNext = 0;
}

int TixForceBlocks(Tix* ptix)
{
    FileMultiMap* pmm = &ptix->map;
    bool fOk = true;
    // Flushing a view hands its pages to the file system without waiting for the disk, which is
    // why the file itself is forced afterwards.
    for (int i = 0; fOk && i < pmm->iViewMac; i++)
        if (pmm->rgview[i].pb && !::FlushViewOfFile(pmm->rgview[i].pb, 0) && ::GetLastError() != 0)
            fOk = false;
    fOk = fOk && FTixWriteStepOk() && FForceFnToDisk(ptix->fnBlocks);
    if (!fOk)
        TixRaise(ptix, ercFileWriteErrorFor, ptix->szBase);
    return fOk ? 1 : 0;
}

// ---- Mapping ----

void TixUnmapAll(Tix* ptix)
{
    FileMultiMap* pmm = &ptix->map;
    // UnmapView lowers iViewMac during the walk, so the loop takes its start once and counts down.
    if (pmm->rgview)
        for (int i = pmm->iViewMac - 1; i >= 0; i--)
            UnmapView(pmm, i);
    pmm->cViews = 0;
    pmm->iViewMac = 0;
}

bool FFileMultiMap(Tix* ptix, uint32_t cb)
{
    FileMultiMap* pmm = &ptix->map;
    TixUnmapAll(ptix);
    if (pmm->hMap) {
        ::CloseHandle(pmm->hMap);
        pmm->hMap = nullptr;
    }
    // The size stays 0 until a mapping exists, so after any failure below PbMapSlot refuses every
    // slot.
    pmm->cb = 0;
    if (cb > cbTixBlockFileMax) {
        LogError("FileMultiMap: too large: size=%u", cb);
        return false;
    }
    if (cb == 0)
        return true;
    FileInfo* pfi = PfiOfFn(ptix->fnBlocks);
    if (!pfi || !pfi->hFile)
        return false;
    pmm->hMap = ::CreateFileMappingW(pfi->hFile, nullptr, pmm->fReadOnly ? PAGE_READONLY : PAGE_READWRITE, 0, cb,
                                     nullptr);
    if (!pmm->hMap)
        return false;
    pmm->cb = cb;
    return true;
}

int TixRemap(Tix* ptix, uint32_t cb)
{
    if (FFileMultiMap(ptix, cb))
        return 1;
    TixRaise(ptix, "Unable to create index file mapping: file=%s, size=%u", ptix->szBase, cb);
    return 0;
}

Tira* PrgtiraMapBlock(Tix* ptix, int iBlock, int loc)
{
    if (iBlock < 0 || iBlock >= CTxbOfTix(ptix))
        return nullptr;
    Txbd* ptxbd = PtxbdOf(ptix, iBlock);
    Tira* prg = ptxbd->prgtira;
    if (!prg) {
        prg = (Tira*)PbMapSlot(ptix, ptxbd->fcSlot);
        if (!prg) {
            TixRaise(ptix, "Unable to map index file block into memory: file=%s, fc=%u", ptix->szBase,
                     (uint32_t)ptxbd->fcSlot);
            return nullptr;
        }
    }
    // Compares the directory's copy of the first entry with the block itself. A mismatch is
    // recorded, but the entries are still returned.
    if (TixTreeCheckOption && ptxbd->cTira > 0) {
        int code = 0;
        if (ptxbd->tiraFirst.rgchPrefix[0] == 0)
            code = 1;
        else if (RnOfTira(&ptxbd->tiraFirst) != RnOfTira(&prg[0]))
            code = 2;
        else if (ptxbd->tiraFirst.rgchPrefix[0] != prg[0].rgchPrefix[0])
            code = 3;
        if (code)
            TixRaise(ptix, "TIX: Tree problem in index: code %d, location %d", code, loc);
    }
    return prg;
}

// ---- Blocks ----

Txbd* PtxbInsert(Tix* ptix, int i)
{
    Tira* prg = (Tira*)PvAlloc(cbTxb);
    if (!prg)
        return nullptr;
    Txbd txbd = {};
    SetEmptyFirst(&txbd);
    // In memory, modified and without a slot: this state makes the next TixWriteBlocks find a slot
    // for the block.
    txbd.grf = fTxbdModified | fTxbdInMemory;
    txbd.fcSlot = -1;
    txbd.prgtira = prg;
    Txbd* ptxbd = (Txbd*)PInsertInPl(ptix->plDir, i, 1, &txbd);
    if (!ptxbd) {
        FreePv(prg);
        return nullptr;
    }
    ptix->cNewBlocks++;
    ptix->grf |= fTixModified;
    if (FTraceMode())
        LogMsg("itxbMac=%d", CTxbOfTix(ptix));
    return ptxbd;
}

int SplitTxb(Tix* ptix, int i)
{
    Txbd* ptxbdNew = PtxbInsert(ptix, i + 1);
    if (!ptxbdNew)
        return 0;
    Tira* prg = PrgtiraMapBlock(ptix, i, locTixSplit);
    // The new block is still empty here, so taking it out again loses no entries.
    if (!prg) {
        FreePv(ptxbdNew->prgtira);
        DeleteFromPl(ptix->plDir, i + 1, 1);
        return 0;
    }
    // Both entries are looked up by index after the insertion, which can move the directory's
    // array.
    Txbd* ptxbd = PtxbdOf(ptix, i);
    ptxbdNew = PtxbdOf(ptix, i + 1);
    // With 5 entries, 2 stay and 3 move. The lower half keeps its place, so only the new block
    // needs its first entry set.
    int n = ptxbd->cTira, cStay = n / 2;
    memcpy(ptxbdNew->prgtira, prg + cStay, (size_t)(n - cStay) * sizeof(Tira));
    ptxbdNew->cTira = n - cStay;
    ptxbd->cTira = cStay;
    ptxbd->grf |= fTxbdModified;
    if (ptxbdNew->cTira)
        ptxbdNew->tiraFirst = ptxbdNew->prgtira[0];
    return 1;
}

int MergeTxbs(Tix* ptix, int i)
{
    if (i < 0 || i + 1 >= CTxbOfTix(ptix))
        return 0;
    Tira* prgDst = PrgtiraMapBlock(ptix, i, locTixMerge);
    Tira* prgSrc = prgDst ? PrgtiraMapBlock(ptix, i + 1, locTixMerge) : nullptr;
    if (!prgSrc)
        return 0;
    Txbd* ptxbd = PtxbdOf(ptix, i);
    Txbd* ptxbdNext = PtxbdOf(ptix, i + 1);
    int a = ptxbd->cTira, b = ptxbdNext->cTira;
    if (a + b > cTiraPerTxb)
        return 0;
    memcpy(prgDst + a, prgSrc, (size_t)b * sizeof(Tira));
    ptxbd->cTira = a + b;
    // An empty block had no first entry to keep, so it takes over that of its neighbour. This must
    // precede ReleaseSlot, which may free the memory behind prgSrc.
    if (a == 0 && b > 0)
        ptxbd->tiraFirst = prgSrc[0];
    ptxbd->grf |= fTxbdModified;
    ReleaseSlot(ptix, ptxbdNext);
    DeleteFromPl(ptix->plDir, i + 1, 1);
    ptix->grf |= fTixModified;
    return 1;
}

int TixDeleteAt(Tix* ptix, int iBlock, int iPos)
{
    Tira* prg = PrgtiraMapBlock(ptix, iBlock, locTixDelete);
    if (!prg)
        return 0;
    Txbd* ptxbd = PtxbdOf(ptix, iBlock);
    if (iPos < 0 || iPos >= ptxbd->cTira)
        return 0;
    memmove(prg + iPos, prg + iPos + 1, (size_t)(ptxbd->cTira - iPos - 1) * sizeof(Tira));
    ptxbd->cTira--;
    ptxbd->grf |= fTxbdModified;
    ptix->cTira--;
    ptix->grf |= fTixModified;
    // An emptied block leaves the directory and later blocks move down one position, so callers
    // must not keep block indexes. Block 0 stays even when empty.
    if (ptxbd->cTira == 0 && iBlock > 0) {
        ReleaseSlot(ptix, ptxbd);
        DeleteFromPl(ptix->plDir, iBlock, 1);
    } else if (ptxbd->cTira == 0) {
        SetEmptyFirst(ptxbd);
    } else if (iPos == 0) {
        ptxbd->tiraFirst = prg[0];
    }
    return 1;
}

int TixCompact(Tix* ptix)
{
    // After a merge i stays, so the grown block is tried against its next neighbour. If a block
    // could hold 10, counts 3, 4, 2, 8 would become 9, 8.
    for (int i = 0; i + 1 < CTxbOfTix(ptix);) {
        if (PtxbdOf(ptix, i)->cTira + PtxbdOf(ptix, i + 1)->cTira <= cTiraPerTxb) {
            if (!MergeTxbs(ptix, i))
                return 0;
        } else {
            i++;
        }
    }
    CompactPl(ptix->plDir);
    return 1;
}

void FreeTixBlocks(Tix* ptix)
{
    for (int i = 0; i < CTxbOfTix(ptix); i++) {
        Txbd* ptxbd = PtxbdOf(ptix, i);
        FreePv(ptxbd->prgtira);
        ptxbd->prgtira = nullptr;
    }
}

// Unlike a plain pass that clears every block's mark first, a block leaves memory and loses its
// mark only once it is in its slot: whatever step fails, the next flush finds what is left.
int TixWriteBlocks(Tix* ptix)
{
    int n = CTxbOfTix(ptix);
    const int32_t* rgFree = (const int32_t*)ptix->plFree->pData;
    int cFree = ptix->plFree->count, iFree = 0, cNew = 0;
    uint32_t cbOld = ptix->map.cb;
    for (int i = 0; i < n; i++) {
        Txbd* ptxbd = PtxbdOf(ptix, i);
        if (ptxbd->fcSlot >= 0) {
            if (!ptxbd->prgtira)
                ptxbd->grf &= ~fTxbdModified;   // changed in place in its view
            continue;
        }
        ptxbd->grf |= fTxbdInMemory;
        if (iFree < cFree) {
            ptxbd->fcSlot = rgFree[iFree++];
        } else {
            ptxbd->grf |= fTxbdNewSlot;
            cNew++;
        }
    }
    // The end of the highest slot in use, so free slots beyond it are cut off. With slots 0 and
    // 8192 held, 4096 free and two blocks in memory, the first takes 4096, the second goes to
    // 12288 and the file becomes 16384 bytes.
    uint64_t fcHigh = 0;
    for (int i = 0; i < n; i++) {
        const Txbd* ptxbd = PtxbdOf(ptix, i);
        if (ptxbd->fcSlot >= 0 && (uint64_t)ptxbd->fcSlot + cbTxb > fcHigh)
            fcHigh = (uint64_t)ptxbd->fcSlot + cbTxb;
    }
    uint64_t cbNew = fcHigh + (uint64_t)cbTxb * cNew;
    bool fOk = cbNew <= cbTixBlockFileMax;
    if (fOk) {
        uint32_t fcNext = (uint32_t)fcHigh;
        for (int i = 0; i < n; i++) {
            Txbd* ptxbd = PtxbdOf(ptix, i);
            if (ptxbd->grf & fTxbdNewSlot) {
                ptxbd->fcSlot = (int32_t)fcNext;
                fcNext += cbTxb;
            }
        }
        if ((uint32_t)cbNew != ptix->map.cb || !ptix->map.hMap) {
            fOk = FTixWriteStepOk() && FRemapBlockFile(ptix, (uint32_t)cbNew);
            // Going back to the old size makes the blocks already in slots readable again.
            if (!fOk && !FRemapBlockFile(ptix, cbOld))
                TixUnmapAll(ptix);
        }
    }
    for (int i = 0; fOk && i < n; i++) {
        Txbd* ptxbd = PtxbdOf(ptix, i);
        if (!(ptxbd->grf & fTxbdInMemory))
            continue;
        CopyArgs args = {PbMapSlot(ptix, ptxbd->fcSlot), ptxbd->prgtira};
        int iFault = -1;
        // The step is counted only once the slot is mapped. The guard turns a fault while writing
        // to the view into a failed flush.
        fOk = args.pvDst && FTixWriteStepOk()
            && FRunGuarded(args.pvDst, cbTxb, nullptr, 0, nullptr, nullptr, CopyBlockStep, &args, &iFault);
        if (fOk) {
            FreePv(ptxbd->prgtira);
            ptxbd->prgtira = nullptr;
            ptxbd->grf &= ~(fTxbdInMemory | fTxbdModified | fTxbdNewSlot);
        }
    }
    // The blocks not written give their slots back; the free list becomes every slot inside the
    // file that no block holds (the old free ones, and new ones a failed flush left unused).
    for (int i = 0; i < n; i++) {
        Txbd* ptxbd = PtxbdOf(ptix, i);
        if (ptxbd->grf & fTxbdInMemory) {
            ptxbd->fcSlot = -1;
            ptxbd->grf &= ~fTxbdNewSlot;
        }
    }
    if (!FRebuildTixFreeList(ptix))
        fOk = false;
    if (!fOk)
        TixRaise(ptix, ercFileWriteErrorFor, ptix->szBase);
    return fOk ? 1 : 0;
}
