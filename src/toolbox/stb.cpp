// stb.cpp: string tables in one heap block.
#include "toolbox/stb.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/strings.h"
#include <cstdlib>
#include <cstring>

namespace {

// A block is this header, then an entry array sized for the capacity, then the packed strings. An
// entry holds its string's offset from the start of the block and a 32-bit value. With capacity 10
// the strings start at 16 + 8 * 10 = 96.
const uint32_t ibCount = 0;
const uint32_t ibCapFlags = 4;
// Counts header, entry array and strings together, so it is also the offset at which the next
// string goes.
const uint32_t ibUsed = 8;
const uint32_t ibExtra = 12;
const uint32_t cbHeader = 16;
const uint32_t cbEntry = 8;
const uint32_t cEntriesGrow = 10;
const uint32_t cbImageMax = 0x40000000;   // a table image above 1 GB is taken as damage

inline uint32_t Rd(const uint8_t* pb, uint32_t ib)
{
    uint32_t u;
    memcpy(&u, pb + ib, 4);
    return u;
}
inline void Wr(uint8_t* pb, uint32_t ib, uint32_t u) { memcpy(pb + ib, &u, 4); }

inline uint8_t* Pb(const HeapBlock* h) { return (uint8_t*)h->pv; }
inline uint32_t Count(const uint8_t* pb) { return Rd(pb, ibCount); }
inline uint32_t Cap(const uint8_t* pb) { return Rd(pb, ibCapFlags) & cstbCapacityMask; }
inline uint32_t Flags(const uint8_t* pb) { return Rd(pb, ibCapFlags) & ~cstbCapacityMask; }
inline uint32_t Used(const uint8_t* pb) { return Rd(pb, ibUsed); }
inline uint32_t IbEntry(uint32_t i) { return cbHeader + cbEntry * i; }
inline uint32_t OffOf(const uint8_t* pb, uint32_t i) { return Rd(pb, IbEntry(i)); }
inline uint32_t CbExtra(const uint8_t* pb)
{
    // The flag decides, because the size word holds 0xFFFFFFFF while the table has no extra bytes.
    return (Flags(pb) & fstbExtra) ? Rd(pb, ibExtra) : 0;
}
inline void SetCapFlags(uint8_t* pb, uint32_t cap, uint32_t flags) { Wr(pb, ibCapFlags, cap | flags); }

// The bytes a string of cch characters takes in the block.
inline uint32_t CbString(const uint8_t* pb, uint32_t cch)
{
    // Length byte, characters, optional NUL, extra bytes: "abc" in a table with NULs and 4 extra
    // bytes takes 3 + 1 + 1 + 4 = 9.
    return cch + 1 + ((Flags(pb) & fstbNul) ? 1 : 0) + CbExtra(pb);
}

bool FInRange(const HeapBlock* h, int i) { return h && i >= 0 && (uint32_t)i < Count(Pb(h)); }

// The sorts hand qsort the entry array; the table and the comparison live here meanwhile.
const uint8_t* pbSort;
// Being shared, these two allow one sort at a time: a comparison function must not start another.
PfnCmpSt pfnSort;

int CmpEntries(const void* pv1, const void* pv2)
{
    uint32_t off1, off2;
    memcpy(&off1, pv1, 4);
    memcpy(&off2, pv2, 4);
    return pfnSort(pbSort + off1, pbSort + off2);
}

int CmpU32(const void* pv1, const void* pv2)
{
    uint32_t u1 = *(const uint32_t*)pv1, u2 = *(const uint32_t*)pv2;
    // Compared rather than subtracted, because the difference of two unsigned offsets need not fit
    // an int.
    return u1 < u2 ? -1 : u1 > u2;
}

// A table image is trusted only when its strings tile the string area exactly.
bool FValidImage(const uint8_t* pb, uint32_t cb)
{
    if (cb < cbHeader || Used(pb) != cb)
        return false;
    uint32_t capFlags = Rd(pb, ibCapFlags);
    if (capFlags & ~(cstbCapacityMask | fstbNul | fstbExtra))
        return false;
    uint32_t cap = capFlags & cstbCapacityMask, count = Count(pb);
    // Done in 64 bits so that a huge capacity cannot wrap around. Passing this test puts the whole
    // entry array inside the image, which the reads of the offsets below depend on.
    if (count > cap || (uint64_t)cbHeader + (uint64_t)cbEntry * cap > cb)
        return false;
    if ((capFlags & fstbExtra) && Rd(pb, ibExtra) > 0xFFFF)
        return false;
    uint32_t* rgoff = (uint32_t*)PvAlloc(4 * (count ? count : 1));
    if (!rgoff)
        return false;
    for (uint32_t i = 0; i < count; i++)
        rgoff[i] = OffOf(pb, i);
    // Entries stand in table order but strings in the order they were added, so the offsets are
    // sorted before the walk.
    qsort(rgoff, count, 4, CmpU32);
    // ib is where the next string has to start. With capacity 2 and the plain strings "ab" and "c"
    // it goes 32, 35, 37, and the image must be 37 bytes long. Gaps, overlaps and two entries
    // sharing a string all break the chain.
    uint32_t ib = IbEntry(cap);
    bool fOk = true;
    for (uint32_t i = 0; i < count && fOk; i++) {
        // The bound is tested here because the next step reads the length byte at ib.
        fOk = rgoff[i] == ib && ib < cb;
        if (fOk) {
            ib += CbString(pb, pb[ib]);
            fOk = ib <= cb;
        }
    }
    FreePv(rgoff);
    return fOk && ib == cb;
}

} // namespace

HeapBlock* HstbNew(uint32_t cbText, uint32_t cEntries)
{
    if (cEntries > cstbCapacityMask || (uint64_t)cbHeader + (uint64_t)cbEntry * cEntries + cbText > cbImageMax)
        return nullptr;
    HeapBlock* h = HAlloc(cbHeader + cbEntry * cEntries + cbText);
    if (!h)
        return nullptr;
    uint8_t* pb = Pb(h);
    Wr(pb, ibCount, 0);
    SetCapFlags(pb, cEntries, 0);
    // The room for cbText is allocated but not counted as used; an empty table ends right behind
    // its entry array.
    Wr(pb, ibUsed, IbEntry(cEntries));
    Wr(pb, ibExtra, 0xFFFFFFFF);
    return h;
}

HeapBlock* HstbNewForCount(uint32_t cEntries)
{
    if (cEntries > cstbCapacityMask)
        return nullptr;
    return HstbNew(20 * cEntries, cEntries);
}

int FSetStbFormat(HeapBlock* hstb, bool fNul, int cbExtra)
{
    // The format can be set while the table is empty, not later: string sizes are worked out from
    // the flags, so a change would give strings already stored the wrong size.
    if (!hstb || Count(Pb(hstb)) || cbExtra < 0 || cbExtra > 0xFFFF)
        return 0;
    uint8_t* pb = Pb(hstb);
    SetCapFlags(pb, Cap(pb), (fNul ? fstbNul : 0) | (cbExtra ? fstbExtra : 0));
    Wr(pb, ibExtra, cbExtra ? (uint32_t)cbExtra : 0xFFFFFFFF);
    return 1;
}

int CStb(const HeapBlock* hstb) { return hstb ? (int)Count(Pb(hstb)) : 0; }
int CCapacityStb(const HeapBlock* hstb) { return hstb ? (int)Cap(Pb(hstb)) : 0; }
uint32_t CbUsedStb(const HeapBlock* hstb) { return hstb ? Used(Pb(hstb)) : 0; }

// The string always goes to the end of the packed strings; only the entry array is kept in
// table order. When the array is full the strings move up to make room for ten more entries.
int FInsertInStb(HeapBlock* hstb, int i, const unsigned char* st, int32_t value)
{
    if (!hstb || !st)
        return 0;
    uint8_t* pb = Pb(hstb);
    uint32_t count = Count(pb), cap = Cap(pb), used = Used(pb);
    if (FTraceMode())
        TraceCall(__FILE__, __LINE__, "FInsertInStb", "size=%d", (int)count);
    // Any index outside 0 .. count means the end, which is what the append functions use -1 for.
    if (i < 0 || (uint32_t)i > count)
        i = (int)count;
    uint32_t cch = st[0];
    uint32_t cbStr = CbString(pb, cch);
    bool fFull = count == cap;
    uint32_t cbGrow = fFull ? cbEntry * cEntriesGrow : 0;
    if ((fFull && cap + cEntriesGrow > cstbCapacityMask) || (uint64_t)used + cbStr + cbGrow > cbImageMax)
        return 0;
    unsigned char stCopy[256];   // st may lie inside this very block, which may move
    memcpy(stCopy, st, cch + 1);
    // Nothing in the table has been changed yet, so a failed resize leaves it as it was.
    if (!FResizeH(hstb, used + cbStr + cbGrow, false))
        return 0;
    // The resize may have moved the block, so the old pointer must not be used any more.
    pb = Pb(hstb);
    if (fFull) {
        uint32_t ibStrings = IbEntry(cap);
        // Going from capacity 10 to 20 moves the strings from offset 96 to 176. Offsets count from
        // the start of the block, so each one then grows by the same 80 bytes.
        memmove(pb + ibStrings + cbGrow, pb + ibStrings, used - ibStrings);
        for (uint32_t j = 0; j < count; j++)
            Wr(pb, IbEntry(j), OffOf(pb, j) + cbGrow);
        used += cbGrow;
        cap += cEntriesGrow;
    }
    // Opens the gap at i. A spare slot exists by now, either from before or from the growth above,
    // so the last entry does not run into the strings.
    memmove(pb + IbEntry(i + 1), pb + IbEntry(i), cbEntry * (count - i));
    uint8_t* pbStr = pb + used;
    memcpy(pbStr, stCopy, cch + 1);
    uint32_t ib = cch + 1;
    if (Flags(pb) & fstbNul)
        pbStr[ib++] = 0;
    // The new entry's extra bytes start as zero; callers fill them through PbExtraOfStb.
    memset(pbStr + ib, 0, CbExtra(pb));
    Wr(pb, IbEntry(i), used);
    Wr(pb, IbEntry(i) + 4, (uint32_t)value);
    Wr(pb, ibCount, count + 1);
    Wr(pb, ibUsed, used + cbStr);
    SetCapFlags(pb, cap, Flags(pb));
    return 1;
}

int FAppendToStb(HeapBlock* hstb, const unsigned char* st, int32_t value) { return FInsertInStb(hstb, -1, st, value); }

int FAppendSzToStb(HeapBlock* hstb, const char* sz, int32_t value) { return FInsertSzInStb(hstb, -1, sz, value); }

int FInsertSzInStb(HeapBlock* hstb, int i, const char* sz, int32_t value)
{
    unsigned char st[256];
    return FInsertInStb(hstb, i, StCutFromSz(sz, st), value);
}

int FReplaceInStb(HeapBlock* hstb, int i, const unsigned char* st, int32_t value)
{
    if (!FInRange(hstb, i))
        return 0;
    // Inserting before deleting keeps the old entry if there is no memory and lets st point at it.
    // The delete gives up a slot, so a replace costs one of capacity, or adds nine if the table
    // was full.
    if (!FInsertInStb(hstb, i, st, value))
        return 0;
    DeleteFromStb(hstb, i + 1);
    return 1;
}

int FReplaceSzInStb(HeapBlock* hstb, int i, const char* sz, int32_t value)
{
    unsigned char st[256];
    return FReplaceInStb(hstb, i, StCutFromSz(sz, st), value);
}

// The slot goes and the array shrinks by it (capacity - 1), then the string's bytes go, so the
// string area keeps no garbage.
void DeleteFromStb(HeapBlock* hstb, int i)
{
    if (!FInRange(hstb, i))
        return;
    uint8_t* pb = Pb(hstb);
    uint32_t count = Count(pb), cap = Cap(pb), used = Used(pb);
    // Already the string's offset as it will be once the slot is gone and everything behind it has
    // moved down by 8 bytes.
    uint32_t off = OffOf(pb, i) - cbEntry;
    // Moves the later entries, the unused slots and all strings in one go, so the strings still
    // start right behind the now smaller array.
    memmove(pb + IbEntry(i), pb + IbEntry(i + 1), used - IbEntry(i + 1));
    used -= cbEntry;
    count--;
    cap--;
    for (uint32_t j = 0; j < count; j++)
        Wr(pb, IbEntry(j), OffOf(pb, j) - cbEntry);
    // The size must be taken before the next move overwrites the string's length byte.
    uint32_t cbStr = CbString(pb, pb[off]);
    memmove(pb + off, pb + off + cbStr, used - (off + cbStr));
    used -= cbStr;
    for (uint32_t j = 0; j < count; j++) {
        uint32_t offJ = OffOf(pb, j);
        // Strings in front of the removed one stay where they are. Table order says nothing about
        // string order, so each offset has to be checked.
        if (offJ > off)
            Wr(pb, IbEntry(j), offJ - cbStr);
    }
    Wr(pb, ibCount, count);
    Wr(pb, ibUsed, used);
    SetCapFlags(pb, cap, Flags(pb));
}

void ClearStbEntry(HeapBlock* hstb, int i)
{
    static const unsigned char stEmpty[1] = {0};
    // Value 0 also marks the slot as free for IPutInFreeStbSlot.
    FReplaceInStb(hstb, i, stEmpty, 0);
}

void EmptyStb(HeapBlock* hstb)
{
    if (!hstb)
        return;
    uint8_t* pb = Pb(hstb);
    Wr(pb, ibCount, 0);
    // Capacity, format and the size of the block stay, so the table can be refilled without new
    // slots.
    Wr(pb, ibUsed, IbEntry(Cap(pb)));
}

void CompactStb(HeapBlock* hstb)
{
    if (!hstb)
        return;
    uint8_t* pb = Pb(hstb);
    uint32_t count = Count(pb), cap = Cap(pb), used = Used(pb);
    // The bytes of the unused slots: capacity 10 with 3 entries gives 56. Afterwards the table is
    // full, and the next insert adds ten slots again.
    uint32_t dcb = cbEntry * (cap - count);
    if (dcb) {
        memmove(pb + IbEntry(count), pb + IbEntry(cap), used - IbEntry(cap));
        for (uint32_t j = 0; j < count; j++)
            Wr(pb, IbEntry(j), OffOf(pb, j) - dcb);
        used -= dcb;
        Wr(pb, ibUsed, used);
        SetCapFlags(pb, count, Flags(pb));
    }
    FResizeH(hstb, used, true);   // shrinking a block cannot lose its bytes; a failure keeps the larger one
}

void GetStFromStb(const HeapBlock* hstb, int i, unsigned char* st, int32_t* pvalue)
{
    if (!FInRange(hstb, i)) {
        st[0] = 0;
        if (pvalue)
            *pvalue = 0;
        return;
    }
    const uint8_t* pb = Pb(hstb);
    const uint8_t* pst = pb + OffOf(pb, i);
    // st needs 256 bytes, or 257 in a table with NULs, as the NUL is copied too.
    memcpy(st, pst, pst[0] + 1 + ((Flags(pb) & fstbNul) ? 1 : 0));
    if (pvalue)
        *pvalue = (int32_t)Rd(pb, IbEntry(i) + 4);
}

void GetStbSzAndValue(const HeapBlock* hstb, int i, char* sz, int32_t* pvalue)
{
    sz[0] = 0;
    if (pvalue)
        *pvalue = 0;
    if (!FInRange(hstb, i))
        return;
    const uint8_t* pb = Pb(hstb);
    const uint8_t* pst = pb + OffOf(pb, i);
    memcpy(sz, pst + 1, pst[0]);
    sz[pst[0]] = 0;
    if (pvalue)
        *pvalue = (int32_t)Rd(pb, IbEntry(i) + 4);
}

void SzOfStb(const HeapBlock* hstb, int i, char* sz) { GetStbSzAndValue(hstb, i, sz, nullptr); }

int CopyStbChars(const HeapBlock* hstb, int i, char* pch)
{
    if (!FInRange(hstb, i))
        return 0;
    const uint8_t* pst = PstOfStb(hstb, i);
    // No NUL is added; the caller works with the returned length, at most 255.
    memcpy(pch, pst + 1, pst[0]);
    return pst[0];
}

const unsigned char* PstOfStb(const HeapBlock* hstb, int i)
{
    // Two zeros, so that the result reads as an empty string both by its length byte and as
    // zero-terminated text.
    static const unsigned char stEmpty[2] = {0, 0};
    if (!FInRange(hstb, i))
        return stEmpty;
    const uint8_t* pb = Pb(hstb);
    // Points into the block: an insert, a delete or a compaction can move the string, so the
    // pointer must not be kept across one.
    return pb + OffOf(pb, i);
}

uint8_t* PbExtraOfStb(HeapBlock* hstb, int i)
{
    if (!FInRange(hstb, i) || !(Flags(Pb(hstb)) & fstbExtra))
        return nullptr;
    uint8_t* pb = Pb(hstb);
    uint8_t* pst = pb + OffOf(pb, i);
    return pst + pst[0] + 1 + ((Flags(pb) & fstbNul) ? 1 : 0);
}

int32_t ValOfStb(const HeapBlock* hstb, int i)
{
    return FInRange(hstb, i) ? (int32_t)Rd(Pb(hstb), IbEntry(i) + 4) : 0;
}

void SetStbValue(HeapBlock* hstb, int i, int32_t value)
{
    if (FInRange(hstb, i))
        Wr(Pb(hstb), IbEntry(i) + 4, (uint32_t)value);
}

void ShiftStbValues(HeapBlock* hstb, int32_t threshold, int32_t delta)
{
    int c = CStb(hstb);
    for (int i = 0; i < c; i++) {
        int32_t v = ValOfStb(hstb, i);
        if (v >= threshold)
            SetStbValue(hstb, i, (int32_t)((uint32_t)v + (uint32_t)delta));
    }
}

void SwapStbEntries(HeapBlock* hstb, int i1, int i2)
{
    if (!FInRange(hstb, i1) || !FInRange(hstb, i2) || i1 == i2)
        return;
    uint8_t* pb = Pb(hstb);
    uint8_t rgb[cbEntry];
    // Just the 8-byte entries change places; the strings stay, so pointers to them remain valid.
    memcpy(rgb, pb + IbEntry(i1), cbEntry);
    memcpy(pb + IbEntry(i1), pb + IbEntry(i2), cbEntry);
    memcpy(pb + IbEntry(i2), rgb, cbEntry);
}

void RotateStb(HeapBlock* hstb, int dir)
{
    int c = CStb(hstb);
    if (c < 2)
        return;
    uint8_t* pb = Pb(hstb);
    uint8_t rgb[cbEntry];
    // A B C becomes B C A here, and C A B for a positive dir.
    if (dir <= 0) {
        memcpy(rgb, pb + IbEntry(0), cbEntry);
        memmove(pb + IbEntry(0), pb + IbEntry(1), cbEntry * (c - 1));
        memcpy(pb + IbEntry(c - 1), rgb, cbEntry);
    } else {
        memcpy(rgb, pb + IbEntry(c - 1), cbEntry);
        memmove(pb + IbEntry(1), pb + IbEntry(0), cbEntry * (c - 1));
        memcpy(pb + IbEntry(0), rgb, cbEntry);
    }
}

int FSearchStb(const HeapBlock* hstb, const unsigned char* stKey, PfnCmpSt pfn, int* pi)
{
    // Finds the first entry not below the key, so the table must be sorted by pfn. For "c" in a,
    // c, c, e the bounds go 0..4, 0..2, 0..1, 1..1, giving index 1, the first of the equals.
    int lo = 0, hi = CStb(hstb);
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (pfn(stKey, PstOfStb(hstb, mid)) > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (pi)
        *pi = lo;
    // lo equals the count when the key is above all entries, hence the test before the string is
    // compared.
    return lo < CStb(hstb) && pfn(stKey, PstOfStb(hstb, lo)) == 0;
}

int FFindStbLinear(const HeapBlock* hstb, const unsigned char* stKey, PfnCmpSt pfn, int* pi)
{
    // Works on an unsorted table. When nothing matches, *pi is left alone, unlike in FSearchStb.
    int c = CStb(hstb);
    for (int i = 0; i < c; i++) {
        if (pfn(stKey, PstOfStb(hstb, i)) == 0) {
            if (pi)
                *pi = i;
            return 1;
        }
    }
    return 0;
}

int FFindSzStbLinear(const HeapBlock* hstb, const char* szKey, PfnCmpSt pfn, int* pi)
{
    unsigned char st[256];
    return FFindStbLinear(hstb, StCutFromSz(szKey, st), pfn, pi);
}

int FFindValInStb(const HeapBlock* hstb, int32_t value, int* pi)
{
    int c = CStb(hstb);
    for (int i = 0; i < c; i++) {
        if (ValOfStb(hstb, i) == value) {
            if (pi)
                *pi = i;
            return 1;
        }
    }
    return 0;
}

int INextNonzeroStb(const HeapBlock* hstb, int i)
{
    int c = CStb(hstb);
    // The search starts behind i, so passing the last result back in walks through the nonzero
    // entries; a negative i starts at the first.
    for (int j = i < 0 ? 0 : i + 1; j < c; j++)
        if (ValOfStb(hstb, j) != 0)
            return j;
    return -1;
}

void SortStbWith(HeapBlock* hstb, PfnCmpSt pfn)
{
    int c = CStb(hstb);
    if (c < 2 || !pfn)
        return;
    pbSort = Pb(hstb);
    pfnSort = pfn;
    // qsort rearranges the entries and leaves the strings in place, so the offsets it compares by
    // stay valid. Entries that compare equal may end up in either order.
    qsort(Pb(hstb) + cbHeader, c, cbEntry, CmpEntries);
    pbSort = nullptr;
    pfnSort = nullptr;
}

void SortStbByName(HeapBlock* hstb) { SortStbWith(hstb, CompareNameSt); }

void RemoveAdjacentDupsStb(HeapBlock* hstb)
{
    int i = 0;
    while (i + 1 < CStb(hstb)) {
        const unsigned char* st1 = PstOfStb(hstb, i);
        const unsigned char* st2 = PstOfStb(hstb, i + 1);
        // Byte for byte, so case counts. The earlier of two equals goes and the later one's value
        // survives; i stays put, so a run of any length shrinks to its last entry. Equal strings
        // that are not neighbours are kept.
        if (st1[0] == st2[0] && memcmp(st1 + 1, st2 + 1, st1[0]) == 0)
            DeleteFromStb(hstb, i);
        else
            i++;
    }
}

int FAppendStbToStb(HeapBlock* hstbDst, const HeapBlock* hstbSrc)
{
    // Taken once, so a table appended to itself is doubled and the loop still ends. If an append
    // fails, the entries added before it remain.
    int c = CStb(hstbSrc);
    for (int i = 0; i < c; i++) {
        unsigned char st[257];
        int32_t value;
        GetStFromStb(hstbSrc, i, st, &value);
        if (!FAppendToStb(hstbDst, st, value))
            return 0;
        uint32_t cbSrc = CbExtra(Pb(hstbSrc)), cbDst = CbExtra(Pb(hstbDst));
        if (cbSrc && cbDst) {
            const HeapBlock* hSrc = hstbSrc;
            // Both pointers are taken after the append, which may have moved the block. The
            // smaller size is copied; further extra bytes in the target keep the zeros from the
            // insert.
            memcpy(PbExtraOfStb(hstbDst, CStb(hstbDst) - 1), PbExtraOfStb(const_cast<HeapBlock*>(hSrc), i),
                   cbSrc < cbDst ? cbSrc : cbDst);
        }
    }
    return 1;
}

int IPutInFreeStbSlot(HeapBlock* hstb, const unsigned char* st)
{
    int i;
    // Value 0 means free and 1 means taken. The first free slot is reused at its index, so the
    // indexes of the other entries do not change; without one the table grows at the end.
    if (FFindValInStb(hstb, 0, &i))
        return FReplaceInStb(hstb, i, st, 1) ? i : -1;
    return FAppendToStb(hstb, st, 1) ? CStb(hstb) - 1 : -1;
}

int IPutRgchInFreeStbSlot(HeapBlock* hstb, const char* pch, int cch)
{
    if (cch < 0)
        cch = 0;
    if (cch > 255)
        cch = 255;
    unsigned char st[256];
    st[0] = (unsigned char)cch;
    memcpy(st + 1, pch, cch);
    return IPutInFreeStbSlot(hstb, st);
}

int FWriteStbToFn(const HeapBlock* hstb, int fn)
{
    if (!hstb)
        return 0;
    uint32_t used = Used(Pb(hstb));
    uint8_t rgb[4];
    Wr(rgb, 0, used);
    // The size goes first so that the reader knows how much to allocate. The image holds offsets
    // and no pointers, so it can be written as it stands.
    return FWriteFn(fn, rgb, 4) && FWriteFn(fn, hstb->pv, used);
}

HeapBlock* HstbReadFromFn(int fn)
{
    uint8_t rgb[4];
    if (!FReadFn(fn, rgb, 4))
        return nullptr;
    uint32_t used = Rd(rgb, 0);
    char szPath[256];
    GetFnPath(fn, szPath);
    // The length is checked against what the file still holds before anything is allocated.
    if (used < cbHeader || used > cbImageMax || used > CbOfFn(fn) - PosOfFn(fn)) {
        ErcSet(ercFileCorrupted, szPath);
        return nullptr;
    }
    HeapBlock* h = HAlloc(used);
    if (!h)
        return nullptr;
    if (!FReadFn(fn, h->pv, used)) {
        FreeH(h);
        return nullptr;
    }
    // The other functions follow offsets and lengths without checking them, so a damaged image has
    // to be refused here.
    if (!FValidImage(Pb(h), used)) {
        FreeH(h);
        ErcSet(ercFileCorrupted, szPath);
        return nullptr;
    }
    return h;
}
