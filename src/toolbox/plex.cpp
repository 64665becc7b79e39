// plex.cpp: growable arrays and their raw image.
#include "toolbox/plex.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/util.h"
#include <cstdlib>
#include <cstring>
#include <new>

// Keeps arrays of fixed-size elements in one resizable heap block behind a Plex header, and stores
// them in files as a byte image. The Plex methods and the C-style functions are two fronts over
// the same helpers: inserts, deletes and resizes end in FResizePlex, which picks the capacity, and
// FResizeBlock, which sizes the memory and refreshes pData. Since the block may move, element
// pointers must not be kept across a resize. Headers made by HplNewCb or the image reader go back
// through FreeHpl, while the destructor frees just the element block.
const char ercBadPlexImage[] = "Damaged array image (%s)";

static_assert(sizeof(Plex) % 8 == 0, "the extra header fields start 8-aligned behind Plex");

namespace {

const int cbBlockMax = 0x7FFFFFFF;

// Bytes of n elements, or -1 when that does not fit a block.
int64_t CbOfElements(int64_t n, int cbElement)
{
    // The product is taken in 64 bits, so 300,000,000 elements of 8 bytes give 2,400,000,000 and
    // then -1 instead of a wrapped int.
    int64_t cb = n * cbElement;
    return cb > cbBlockMax ? -1 : cb;
}

// A caller's header is Plex plus its own fields, and cbHeader counts both in stored bytes. With
// the 28-byte stored Plex part, a cbHeader of 40 means 12 extra bytes; anything up to 28 means
// none.
int CbExtra(int cbHeader) { return cbHeader > cbPlexHeader ? cbHeader - cbPlexHeader : 0; }
int CbHeaderClamped(int cbHeader) { return cbHeader < cbPlexHeader ? cbPlexHeader : cbHeader; }

// Sizes the element block to cb bytes (exactly, or at least when !fExact), creating it when the
// Plex has none yet. 0 on failure, the block as it was.
int FResizeBlock(Plex* pl, int64_t cb, bool fExact)
{
    // The -1 of CbOfElements is refused here, so callers can pass its result on unchecked.
    if (cb < 0 || cb > cbBlockMax)
        return 0;
    if (!pl->hBlock) {
        HeapBlock* h = HAlloc((uint32_t)cb);
        if (!h)
            return 0;
        pl->hBlock = h;
    } else if (!FResizeH(pl->hBlock, (uint32_t)cb, fExact)) {
        return 0;
    }
    // The resize may have moved the memory, so pData is taken again from the block each time.
    pl->pData = (uint8_t*)pl->hBlock->pv;
    return 1;
}

// The shared body of SizePl and Plex::Resize; szWho names the caller in the log lines.
int FResizePlex(Plex* pl, int n, const char* szWho)
{
    if (n < 0)
        n = 0;
    int c = pl->capacity;
    if (n <= c) {
        // Memory is given back only when more than 10 elements and more than growStep would be
        // freed, so small deletions do not reallocate each time. With capacity 40 and growStep 8,
        // going to 25 shrinks the block, going to 30 does not. A failed shrink is harmless: the
        // larger capacity stays and the call still succeeds.
        if ((pl->flags & fPlexShrink) && c - n > 10 && c - n > pl->growStep
            && FResizeBlock(pl, CbOfElements(n, pl->cbElement), true))
            pl->capacity = n;
        pl->count = n;
        return 1;
    }
    int64_t need = (int64_t)n - c;
    int64_t step = pl->growStep > need ? pl->growStep : need;
    // Growth is at least the shortfall and growStep, and otherwise doubles the array within limits
    // of 10 and 1000 elements. For one more element and growStep 0, capacity 0 becomes 10, 200
    // becomes 400 and 5000 becomes 6000.
    int64_t extra = c < 10 ? 10 : c > 1000 ? 1000 : c;
    int64_t cap = c + (extra > step ? extra : step);
    int64_t cb = CbOfElements(cap, pl->cbElement);
    if (!FResizeBlock(pl, cb, false)) {
        LogWarning("%s(1): failed to grow block: %d bytes requested, cbElement=%d", szWho, (int)cb, pl->cbElement);
        ErcClearLowMemory();
        // The second try drops the generous part and asks for the larger of growStep and the
        // shortfall. In the 5000 case that is 5001 elements instead of 6000. If it fails too,
        // count and capacity are still the old ones.
        cap = c + step;
        cb = CbOfElements(cap, pl->cbElement);
        if (!FResizeBlock(pl, cb, false)) {
            LogError("%s(2): failed to grow block: %d bytes requested, cbElement=%d", szWho, (int)cb, pl->cbElement);
            ErcRaiseCode(__FILE__, __LINE__, ercLowMemory, 0u);
            return 0;
        }
    }
    pl->capacity = (int)cap;
    pl->count = n;
    return 1;
}

// Opens a gap of n elements at i and fills it from pv, or with zeros when pv is null. An i outside
// 0 to count means the end, which is how FAppendToPl appends with -1. Returns the first new
// element, or null with the array unchanged when it cannot grow.
void* PInsertPlex(Plex* pl, int i, int n, const void* pv, const char* szWho)
{
    int cOld = pl->count;
    if (i < 0 || i > cOld)
        i = cOld;
    if (n < 0)
        n = 0;
    // pv may lie in this very block, which the resize can move.
    intptr_t ibSrc = -1;
    // An offset survives the move where the pointer would not; -1 marks a source outside the
    // block.
    if (pv && pl->hBlock && (const uint8_t*)pv >= pl->pData && (const uint8_t*)pv < pl->pData + pl->hBlock->cb)
        ibSrc = (const uint8_t*)pv - pl->pData;
    if (!FResizePlex(pl, cOld + n, szWho))
        return nullptr;
    // The address is computed after the resize, because pData may have changed.
    uint8_t* p = (uint8_t*)pl->At(i);
    size_t cb = (size_t)n * pl->cbElement;
    memmove(p + cb, p, (size_t)(cOld - i) * pl->cbElement);
    if (ibSrc >= 0) {
        // Elements that moved up now sit n places later.
        if (ibSrc >= (intptr_t)i * pl->cbElement)
            ibSrc += cb;
        memmove(p, pl->pData + ibSrc, cb);
    } else if (pv) {
        memcpy(p, pv, cb);
    } else {
        memset(p, 0, cb);
    }
    return p;
}

// Removes n elements at i (the arguments cut to what exists) and resizes with szWho's messages.
void DeletePlex(Plex* pl, int i, int n, const char* szWho)
{
    if (i < 0 || i >= pl->count || n <= 0)
        return;
    if (n > pl->count - i)
        n = pl->count - i;
    // The tail closes the gap before the resize, as a shrinking block would otherwise cut off
    // elements still to be moved.
    uint8_t* p = (uint8_t*)pl->At(i);
    memmove(p, p + (size_t)n * pl->cbElement, (size_t)(pl->count - i - n) * pl->cbElement);
    FResizePlex(pl, pl->count - n, szWho);
}

void CompactPlex(Plex* pl)
{
    if (pl->count < pl->capacity && FResizeBlock(pl, CbOfElements(pl->count, pl->cbElement), true))
        pl->capacity = pl->count;
}

int CompareFirstWord(const void* pv1, const void* pv2)
{
    int32_t a, b;
    // Copying the bytes puts no alignment demand on the elements, but each must hold at least 4
    // bytes.
    memcpy(&a, pv1, 4);
    memcpy(&b, pv2, 4);
    return a < b ? -1 : a > b;   // a difference would wrap for far-apart values
}

// A heap header for cbHeader with the Plex part constructed; the extras are zero.
Plex* PplAllocHeader(int cbHeader)
{
    void* pv = PvAllocCb(CbMemOfPlexHeader(cbHeader), true);
    if (!pv)
        return nullptr;
    Plex* pl = new (pv) Plex();
    pl->cbHeaderMax = CbHeaderClamped(cbHeader);
    return pl;
}

// Frees the header memory alone and runs no destructor, so the element block must already be
// freed, handed over or not yet made.
void FreeHeader(Plex* pl) { FreePv(pl); }

} // namespace

// ---- Plex class ----

Plex::Plex(int cbElem, int cap, bool fShrink)
{
    cbElement = cbElem;
    if (cap < 0)
        cap = 0;
    // A quarter of the initial capacity: 40 gives a step of 10, and anything below 4 gives 0.
    growStep = cap / 4;
    flags = fShrink ? fPlexShrink : 0;
    int64_t cb = CbOfElements(cap, cbElement);
    // A constructor cannot report failure, so a null hBlock is the sign of it; PplexInit tests for
    // that.
    hBlock = cb >= 0 ? HAlloc((uint32_t)cb) : nullptr;
    if (hBlock) {
        pData = (uint8_t*)hBlock->pv;
        capacity = cap;
    }
}

Plex::~Plex() { FreeH(hBlock); }

int Plex::Resize(int n) { return FResizePlex(this, n, "Plex::Resize"); }
void* Plex::PInsert(int i, int n, const void* pv) { return PInsertPlex(this, i, n, pv, "Plex::Resize"); }

void Plex::Delete(int i, int n)
{
    if (i < 0 || i > count)
        return;
    DeletePlex(this, i, n, "Plex::Resize");
}

void Plex::DeleteAtP(const void* p, int n)
{
    if (!pData || !cbElement)
        return;
    Delete(IndexOfPInPl(this, p), n);
}

void Plex::Empty()
{
    count = 0;
    if (flags & fPlexShrink)
        Compact();
}

void Plex::Compact() { CompactPlex(this); }

// Replaces the contents with n elements from pv; with a null pv the new elements are not filled in
// here. The new block is complete before the old one is freed, so pv may point into this array and
// a failure leaves it untouched.
int Plex::Assign(int n, const void* pv)
{
    if (n < 0)
        n = 0;
    int64_t cb = CbOfElements(n, cbElement);
    HeapBlock* h = cb >= 0 ? (pv ? HAllocCopy((uint32_t)cb, pv) : HAlloc((uint32_t)cb)) : nullptr;
    if (!h)
        return 0;
    FreeH(hBlock);
    hBlock = h;
    pData = (uint8_t*)h->pv;
    count = capacity = n;
    return 1;
}

int Plex::CopyTo(Plex* plTarget, int cbHeader) const
{
    // Assign sizes the new block by the target's element size; on failure the old one is back.
    int cbElementOld = plTarget->cbElement;
    plTarget->cbElement = cbElement;
    if (!plTarget->Assign(count, pData)) {
        plTarget->cbElement = cbElementOld;
        return 0;
    }
    plTarget->flags = (plTarget->flags & ~fPlexShrink) | (flags & fPlexShrink);
    plTarget->growStep = growStep;
    int cbExtra = CbExtra(cbHeader);
    // The extra fields copied are limited by three sizes: the caller's cbHeader and what each of
    // the two headers has room for.
    int cbHave = CbExtra(cbHeaderMax < plTarget->cbHeaderMax ? cbHeaderMax : plTarget->cbHeaderMax);
    memcpy(PbExtraOfPl(plTarget), PbExtraOfPl(this), cbExtra < cbHave ? cbExtra : cbHave);
    return 1;
}

int Plex::FSearch(const void* pvKey, int* pi, PfnCompare pfn) const
{
    return FBinarySearch(pvKey, pData, count, cbElement, pfn, pi);
}

// Finds the first of several equal elements by halving; the array must be sorted in pfn's order.
// In 2, 5, 5, 9 the key 5 gives *pi 1 and returns 1. The key 6 gives *pi 3, the place to insert
// it, and returns 0.
int Plex::FSearchFirst(const void* pvKey, int* pi, PfnCompare pfn) const
{
    int lo = 0, hi = count;
    while (lo < hi) {
        // The unsigned sum cannot overflow, even with both bounds near the int maximum.
        int mid = (int)(((unsigned)lo + (unsigned)hi) >> 1);
        if (pfn(pvKey, At(mid)) > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *pi = lo;
    return lo < count && pfn(pvKey, At(lo)) == 0;
}

void Plex::Sort(PfnCompare pfn) { SortPl(this, pfn); }

// ---- C-style functions ----

Plex* HplNewCb(int cbHeader, int cbElement, int capacity, bool fShrink)
{
    if (capacity < 0)
        capacity = 0;
    int64_t cb = CbOfElements(capacity, cbElement);
    if (cb < 0) {
        ErcRaiseCode(__FILE__, __LINE__, ercLowMemory, 0u);
        return nullptr;
    }
    Plex* pl = PplAllocHeader(cbHeader);
    if (!pl)
        return nullptr;
    pl->hBlock = HAlloc((uint32_t)cb);
    if (!pl->hBlock) {
        FreeHeader(pl);
        return nullptr;
    }
    pl->pData = (uint8_t*)pl->hBlock->pv;
    pl->capacity = capacity;
    pl->cbElement = cbElement;
    pl->flags = fShrink ? fPlexShrink : 0;
    return pl;
}

Plex* HplNewFromRg(int cbHeader, int cbElement, int count, const void* pv, bool fShrink)
{
    Plex* pl = HplNewCb(cbHeader, cbElement, count, fShrink);
    if (!pl)
        return nullptr;
    // Taken from capacity because HplNewCb has already turned a negative count into 0.
    pl->count = pl->capacity;
    if (pv && pl->count)
        memcpy(pl->pData, pv, (size_t)pl->count * cbElement);
    return pl;
}

// The copy's capacity is the source's count, so spare room is not carried over. Extra fields the
// source lacks stay zero.
Plex* HplCopy(const Plex* pl, int cbHeader)
{
    Plex* plNew = HplNewFromRg(cbHeader, pl->cbElement, pl->count, pl->pData, pl->flags & fPlexShrink);
    if (!plNew)
        return nullptr;
    plNew->growStep = pl->growStep;
    int cbExtra = CbExtra(cbHeader);
    int cbHave = CbExtra(pl->cbHeaderMax);
    memcpy(PbExtraOfPl(plNew), PbExtraOfPl(pl), cbExtra < cbHave ? cbExtra : cbHave);
    return plNew;
}

Plex* PplexInit(void* pvStorage, int cbElement, int capacity, bool fShrink)
{
    // With pvStorage the object is built in the caller's memory, which is not freed here on
    // failure; without it the object comes from new and belongs to delete, not FreeHpl.
    Plex* pl = pvStorage ? new (pvStorage) Plex(cbElement, capacity, fShrink)
                         : new (std::nothrow) Plex(cbElement, capacity, fShrink);
    if (!pl)
        return nullptr;
    if (!pl->hBlock) {
        if (!pvStorage)
            delete pl;
        return nullptr;
    }
    return pl;
}

void FreeHpl(Plex* pl)
{
    if (!pl)
        return;
    FreeH(pl->hBlock);
    FreeHeader(pl);
}

void FreeHplThunk(void* pv) { FreeHpl((Plex*)pv); }

int SizePl(Plex* pl, int n) { return FResizePlex(pl, n, "SizePl"); }
void* PInsertInPl(Plex* pl, int i, int n, const void* pv) { return PInsertPlex(pl, i, n, pv, "SizePl"); }
int FAppendToPl(Plex* pl, const void* pv) { return PInsertPlex(pl, -1, 1, pv, "SizePl") != nullptr; }
void DeleteFromPl(Plex* pl, int i, int n) { DeletePlex(pl, i, n, "SizePl"); }

void DeleteAtPFromPl(Plex* pl, const void* p, int n)
{
    if (pl->pData && pl->cbElement)
        DeletePlex(pl, IndexOfPInPl(pl, p), n, "SizePl");
}

void EmptyPl(Plex* pl)
{
    pl->count = 0;
    if ((pl->flags & fPlexShrink) && pl->capacity && FResizeBlock(pl, 0, true))
        pl->capacity = 0;
}

void EmptyPlThunk(void* pv) { EmptyPl((Plex*)pv); }
void CompactPl(Plex* pl) { CompactPlex(pl); }

void SetPlGrowStep(Plex* pl, int growStep, bool fShrink)
{
    pl->growStep = growStep < 0 ? 0 : growStep;
    pl->flags = (pl->flags & ~fPlexShrink) | (fShrink ? fPlexShrink : 0);
}

// Sets the number alone: no memory is resized and nothing is checked, so the caller must keep
// count within capacity.
void SetPlCount(Plex* pl, int count) { pl->count = count; }

// Counts the block as allocated, spare capacity included, plus the header.
uint32_t CbOfPl(const Plex* pl) { return (pl->hBlock ? pl->hBlock->cb : 0) + CbMemOfPlexHeader(pl->cbHeaderMax); }

void GetPlElem(const Plex* pl, int i, void* pvBuf) { memcpy(pvBuf, pl->At(i), pl->cbElement); }

int FSearchPl(const Plex* pl, const void* pvKey, int* pi, PfnCompare pfn) { return pl->FSearch(pvKey, pi, pfn); }

void SortPl(Plex* pl, PfnCompare pfn) { SortPlRange(pl, 0, pl->count, pfn); }

void SortPlRange(Plex* pl, int i, int n, PfnCompare pfn)
{
    if (i < 0 || i >= pl->count || n <= 1)
        return;
    if (n > pl->count - i)
        n = pl->count - i;
    // qsort promises no order among elements that compare equal.
    qsort(pl->At(i), (size_t)n, (size_t)pl->cbElement, pfn);
}

void SortPlByFirstWord(Plex* pl) { SortPl(pl, CompareFirstWord); }

// ---- Raw image ----
// The 28 header bytes are packed field by field so that the image is the same whatever the
// size of the in-memory pointers; the extra fields are already in their stored layout.

namespace {

void PutU32(uint8_t* pb, uint32_t u)
{
    // Lowest byte first whatever the machine: 0x12345678 is stored as 78 56 34 12.
    pb[0] = (uint8_t)u, pb[1] = (uint8_t)(u >> 8), pb[2] = (uint8_t)(u >> 16), pb[3] = (uint8_t)(u >> 24);
}

// The top byte is widened to unsigned first, since shifting it into an int's sign bit is not
// portable.
int32_t GetI32(const uint8_t* pb) { return (int32_t)(pb[0] | pb[1] << 8 | pb[2] << 16 | (uint32_t)pb[3] << 24); }

// Reads cb bytes; a short read raises the image error unless the file layer left its own.
int FReadImageBytes(Fn fn, void* pv, int cb)
{
    if (cb <= 0 || FReadFn(fn, pv, (uint32_t)cb))
        return 1;
    if (!FErcPending())
        ERC_RAISE(ercBadPlexImage, "truncated");
    return 0;
}

// The header of an image, checked; 0 with the error raised when it does not hold together.
struct ImageHeader {
    int32_t count, cbElement, growStep;
    uint32_t flags;
};

// The stored capacity at offset 4 is not read, as the reader allocates exactly count elements.
// Flag bits other than fPlexShrink are dropped. The size test comes last because it relies on both
// factors being in range.
int FParseHeader(const uint8_t* pb, ImageHeader* ph)
{
    ph->count = GetI32(pb);
    ph->cbElement = GetI32(pb + 8);
    ph->growStep = GetI32(pb + 12);
    ph->flags = (uint32_t)GetI32(pb + 24) & fPlexShrink;
    const char* szBad = nullptr;
    if (ph->count < 0)
        szBad = "count";
    else if (ph->cbElement <= 0)
        szBad = "element size";
    else if (ph->growStep < 0)
        szBad = "grow step";
    else if (CbOfElements(ph->count, ph->cbElement) < 0)
        szBad = "size";
    if (szBad) {
        ERC_RAISE(ercBadPlexImage, szBad);
        return 0;
    }
    return 1;
}

// Elements that the rest of the file can still hold: a damaged count must not make us ask
// the heap for gigabytes (a failure there would spend the low-memory reserve).
int FElementsFitFile(Fn fn, int64_t cb)
{
    // Measured from the current position, so the header and extra fields must have been read
    // before. A count of 1,000,000 with 16-byte elements is refused when 200 bytes remain.
    int64_t cbLeft = (int64_t)CbOfFn(fn) - (int64_t)PosOfFn(fn);
    if (cb <= cbLeft)
        return 1;
    ERC_RAISE(ercBadPlexImage, "truncated");
    return 0;
}

} // namespace

// Writes the 28 packed bytes, the extra fields and then count elements, without spare capacity.
// The header part always fills the clamped cbHeader, because a reader passing the same cbHeader
// expects the elements right behind it.
int FWritePlToFn(const Plex* pl, int cbHeader, Fn fn)
{
    cbHeader = CbHeaderClamped(cbHeader);
    uint8_t rgb[cbPlexHeader];
    PutU32(rgb, (uint32_t)pl->count);
    PutU32(rgb + 4, (uint32_t)pl->capacity);
    PutU32(rgb + 8, (uint32_t)pl->cbElement);
    PutU32(rgb + 12, (uint32_t)pl->growStep);
    PutU32(rgb + 16, 0);
    PutU32(rgb + 20, 0);
    PutU32(rgb + 24, pl->flags);
    if (!FWriteFn(fn, rgb, sizeof rgb))
        return 0;
    int cbExtra = CbExtra(cbHeader);
    int cbHave = CbExtra(pl->cbHeaderMax);
    if (cbHave > cbExtra)
        cbHave = cbExtra;
    if (cbHave > 0 && !FWriteFn(fn, PbExtraOfPl(pl), (uint32_t)cbHave))
        return 0;
    // Extra fields this header has no room for are written as zero.
    static const uint8_t rgbZero[64] = {};
    // A shortfall of 100 bytes is written as 64 and then 36.
    for (int cb = cbExtra - cbHave; cb > 0; cb -= (int)sizeof rgbZero) {
        if (!FWriteFn(fn, rgbZero, (uint32_t)(cb < (int)sizeof rgbZero ? cb : (int)sizeof rgbZero)))
            return 0;
    }
    int64_t cbData = (int64_t)pl->count * pl->cbElement;
    return cbData == 0 || FWriteFn(fn, pl->pData, (uint32_t)cbData);
}

int Plex::FWriteToFn(int cbHeader, Fn fn) const { return FWritePlToFn(this, cbHeader, fn); }

// cbHeader is the header size in the file and cbHeaderAlloc the size in memory, raised to cbHeader
// if smaller; extra fields beyond the stored ones stay zero. *ppl is set only on full success, and
// the caller then owns the Plex.
int FReadHplFromFnInto(Plex** ppl, int cbHeader, int cbHeaderAlloc, Fn fn)
{
    *ppl = nullptr;
    cbHeader = CbHeaderClamped(cbHeader);
    if (cbHeaderAlloc < cbHeader)
        cbHeaderAlloc = cbHeader;
    uint8_t rgb[cbPlexHeader];
    ImageHeader ih;
    if (!FReadImageBytes(fn, rgb, sizeof rgb) || !FParseHeader(rgb, &ih))
        return 0;
    Plex* pl = PplAllocHeader(cbHeaderAlloc);
    if (!pl)
        return 0;
    int64_t cbData = CbOfElements(ih.count, ih.cbElement);
    // The order matters: reading the extra fields moves the file to the elements, the size check
    // measures from there, and only then is memory requested.
    if (!FReadImageBytes(fn, PbExtraOfPl(pl), CbExtra(cbHeader)) || !FElementsFitFile(fn, cbData)
        || !(pl->hBlock = HAlloc((uint32_t)cbData))) {
        FreeHeader(pl);
        return 0;
    }
    pl->pData = (uint8_t*)pl->hBlock->pv;
    pl->count = pl->capacity = ih.count;
    pl->cbElement = ih.cbElement;
    pl->growStep = ih.growStep;
    pl->flags = ih.flags;
    if (!FReadImageBytes(fn, pl->pData, (int)cbData)) {
        // From here on the header owns a block, so both must be freed.
        FreeHpl(pl);
        return 0;
    }
    *ppl = pl;
    return 1;
}

int FReadHplFromFn(Plex** ppl, int cbHeader, Fn fn) { return FReadHplFromFnInto(ppl, cbHeader, cbHeader, fn); }

int Plex::FReadFromFn(int cbHeader, Fn fn)
{
    Plex* plNew;
    // Reading into a separate Plex first leaves this one unchanged when the image is damaged or
    // memory runs out.
    if (!FReadHplFromFnInto(&plNew, cbHeader, cbHeader, fn))
        return 0;
    FreeH(hBlock);
    hBlock = plNew->hBlock;
    pData = plNew->pData;
    count = plNew->count;
    capacity = plNew->capacity;
    cbElement = plNew->cbElement;
    growStep = plNew->growStep;
    flags = (flags & ~fPlexShrink) | plNew->flags;
    int cbExtra = CbExtra(cbHeader);
    int cbHave = CbExtra(cbHeaderMax);
    memcpy(PbExtraOfPl(this), PbExtraOfPl(plNew), cbExtra < cbHave ? cbExtra : cbHave);
    // The element block now belongs to this object, so only the temporary header is freed; FreeHpl
    // would free the block as well.
    FreeHeader(plNew);
    return 1;
}
