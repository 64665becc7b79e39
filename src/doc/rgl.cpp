// rgl.cpp: position-keyed arrays and their one-entry lookup cache.
#include "doc/rgl.h"
#include "doc/docedit.h"
#include "toolbox/util.h"
#include <cstring>

namespace {

// The last lookup: documents fetch lines in order, so most lookups land in the same entry.
HeapBlock* hrglCache;
int        irglCache;
int64_t    keyCacheLow, keyCacheHigh;   // [low, high); high is unbounded for the last entry

}  // namespace

// A null block matches no handle, so the next lookup searches afresh. Changes to keys or entry
// positions must come with this call, because the cache holds copies of key values and an index,
// not pointers into the array.
void RglInvalidateCache() { hrglCache = nullptr; }

HeapBlock* HrglNew(int cbEntry)
{
    HeapBlock* h = HAlloc(static_cast<uint32_t>(cbRglHeader + 2 * cbEntry));
    if (!h)
        return nullptr;
    RglHeader* p = PrglOf(h);
    p->count = 2;
    p->capacity = 2;
    p->cbEntry = cbEntry;
    SetKeyOfRgl(h, 1, 1);
    return h;
}

bool FRglSetCount(HeapBlock* h, int n)
{
    RglHeader* p = PrglOf(h);
    int cap = p->capacity;
    if (cap < n) {
        // Room for 12 entries becomes 22 (the minimum of 10 extra), for 100 it becomes 150, and
        // for 5000 it becomes 6000 (the maximum of 1000 extra).
        cap = n + ClampInt(n / 2, 10, 1000);
    } else if (cap - n > 20) {
        cap = n;
    }
    if (cap != p->capacity) {
        // Worked out in 64 bits, so a huge capacity fails the size test instead of wrapping round
        // to a small block.
        uint64_t cb = cbRglHeader + static_cast<uint64_t>(cap) * p->cbEntry;
        if (cb > 0x7FFFFFFF || !FResizeH(h, static_cast<uint32_t>(cb), true)) {
            if (cap > p->capacity) {
                SetEditError(ercEditOutOfMemory, nullptr);
                return false;
            }
            // A failed shrink keeps the larger block, which is still good.
        } else {
            // The resize may have moved the data, so the header pointer must be fetched again
            // before it is written through.
            p = PrglOf(h);
            p->capacity = cap;
        }
    }
    PrglOf(h)->count = n;
    return true;
}

int IrglLookup(HeapBlock* h, int32_t key)
{
    if (hrglCache == h && keyCacheLow <= key && key < keyCacheHigh)
        return irglCache;
    int count = CrglOf(h);
    // Binary search in which i remembers the last entry seen with a key not above the wanted one.
    // With keys 0, 10, 25 and key 12, entry 1 is noted, entry 2 is too high, and the result is 1
    // with the range [10, 25) cached.
    int lo = 0, hi = count - 1, i = -1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int32_t k = KeyOfRgl(h, mid);
        if (k == key) {
            i = mid;
            break;
        }
        if (k < key) {
            i = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // Duplicate keys (an empty run) resolve to the last entry of the key, the one that holds lines.
    while (i >= 0 && i + 1 < count && KeyOfRgl(h, i + 1) == KeyOfRgl(h, i))
        ++i;
    hrglCache = h;
    irglCache = i;
    // A key below the first entry is cached too, as index -1 with no lower bound. The bounds are
    // 64-bit so that even the largest 32-bit key lies under an unbounded high end.
    keyCacheLow = i < 0 ? INT64_MIN : KeyOfRgl(h, i);
    keyCacheHigh = i + 1 < count ? (i + 1 == 0 ? KeyOfRgl(h, 0) : KeyOfRgl(h, i + 1)) : INT64_MAX;
    return i;
}

bool FRglInsert(HeapBlock* h, int i, int n)
{
    RglInvalidateCache();
    // Taken before FRglSetCount raises the count, since the move below needs the number of old
    // entries.
    int count = CrglOf(h);
    if (n <= 0)
        return true;
    if (!FRglSetCount(h, count + n))
        return false;
    int cbEntry = PrglOf(h)->cbEntry;
    memmove(PbRglEntry(h, i + n), PbRglEntry(h, i), static_cast<size_t>(count - i) * cbEntry);
    return true;
}

void RglDelete(HeapBlock* h, int i, int n)
{
    RglInvalidateCache();
    RglHeader* p = PrglOf(h);
    if (n <= 0 || i < 0 || i >= p->count)
        return;
    // A run past the end is cut to what is there. The capacity stays as it is; spare room is given
    // back only by a later FRglSetCount.
    if (i + n > p->count)
        n = p->count - i;
    memmove(PbRglEntry(h, i), PbRglEntry(h, i + n), static_cast<size_t>(p->count - i - n) * p->cbEntry);
    p->count -= n;
}

int IrglSplit(HeapBlock* h, int32_t key, int i)
{
    // The last entry is the terminator and has no following key to bound it, so it is not split.
    // Elsewhere, splitting keys 0, 10 at key 4 in entry 0 gives 0, 4, 10 and returns 1.
    if (KeyOfRgl(h, i) == key || i == CrglOf(h) - 1)
        return i;
    if (!FRglInsert(h, i + 1, 1))
        return -1;
    memcpy(PbRglEntry(h, i + 1), PbRglEntry(h, i), PrglOf(h)->cbEntry);
    SetKeyOfRgl(h, i + 1, key);
    return i + 1;
}

bool FRglCopyEntries(HeapBlock* hFrom, int32_t keyNew, int iFrom, int n, HeapBlock* hTo, int iTo)
{
    if (n <= 0)
        return true;
    // The target's entry size measures both arrays, so they must have the same one.
    int cbEntry = PrglOf(hTo)->cbEntry;
    // The source may be the target itself: copy the entries out before the block moves.
    HeapBlock* hTmp = HAllocCopy(static_cast<uint32_t>(n * cbEntry), PbRglEntry(hFrom, iFrom));
    if (!hTmp) {
        SetEditError(ercEditOutOfMemory, nullptr);
        return false;
    }
    bool fOk = FRglInsert(hTo, iTo, n);
    if (fOk) {
        memcpy(PbRglEntry(hTo, iTo), hTmp->pv, static_cast<size_t>(n) * cbEntry);
        // Read before the loop, whose first pass overwrites this key. Keys 20, 25, 40 with keyNew
        // 100 become 100, 105, 120; entries after the inserted ones keep their keys.
        int32_t keyBase = KeyOfRgl(hTo, iTo);
        for (int k = 0; k < n; ++k)
            SetKeyOfRgl(hTo, iTo + k, keyNew + (KeyOfRgl(hTo, iTo + k) - keyBase));
    }
    FreeH(hTmp);
    return fOk;
}

void RglShiftKeys(HeapBlock* h, int32_t key, int32_t delta)
{
    RglInvalidateCache();
    // Working back from the end, the loop can stop at the first smaller key because the array is
    // sorted. The terminator shifts as well when its key is high enough.
    for (int i = CrglOf(h) - 1; i >= 0; --i) {
        int32_t k = KeyOfRgl(h, i);
        if (k < key)
            break;
        SetKeyOfRgl(h, i, k + delta);
    }
}
