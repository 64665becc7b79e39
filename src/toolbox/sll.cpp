// sll.cpp: Sl string lists and the Sl helpers.
#include "toolbox/sll.h"
#include "toolbox/erc.h"
#include "toolbox/strings.h"

namespace {

// The entry every out-of-range read gets: length word 7, value 0, the empty Sl.
struct alignas(4) EmptySllItem {
    uint32_t cb = 7;
    // Seven of the eight bytes matter: four of value, two of length and the NUL, so a reader that
    // steps 4 or 6 bytes into an entry finds an empty string here as well.
    uint8_t rgb[8] = {};
};
const EmptySllItem emptyItem;

void SetCch(unsigned char* psl, int cch)
{
    // The cast keeps the low 16 bits, so cch must already be at most 65,535. memcpy is used
    // because the length word may sit at an odd address.
    uint16_t w = (uint16_t)cch;
    memcpy(psl, &w, 2);
}

char ChLower(char ch) { return ch >= 'A' && ch <= 'Z' ? (char)(ch + 32) : ch; }
char ChUpper(char ch) { return ch >= 'a' && ch <= 'z' ? (char)(ch - 32) : ch; }

// Inserts {val, u16 cch, pch[cch], NUL}; pch may lie in the list's own store.
int FInsertEntry(Sll* sll, int i, const char* pch, int cch, int32_t val)
{
    uint16_t w = (uint16_t)cch;
    static const char chNul = 0;
    // The four pieces make cch + 7 bytes: "abc" becomes an entry of 4 + 2 + 3 + 1 = 10.
    PlvPiece rgpiece[4] = {{&val, 4}, {&w, 2}, {pch, cch}, {&chNul, 1}};
    return InsertPiecesInPlv(sll, i, rgpiece, 4) != nullptr;
}

// Carries the comparison along with the key, because the search callback receives just a key
// pointer and an item pointer. Each search fills in one of the two functions and leaves the other
// null.
struct SearchKey {
    const void* pvKey;
    PfnCompare pfnSl;
    int (*pfnSz)(const char*, const char*);
};

int CompareKeySl(const void* pvKey, const void* pvItem)
{
    auto* pk = (const SearchKey*)pvKey;
    return pk->pfnSl(pk->pvKey, (const uint8_t*)pvItem + 4);
}

int CompareKeySz(const void* pvKey, const void* pvItem)
{
    auto* pk = (const SearchKey*)pvKey;
    return pk->pfnSz((const char*)pk->pvKey, (const char*)pvItem + 6);
}

void Trace(int line, const char* szFunc, const Sll* sll)
{
    if (FTraceMode())
        TraceCall(__FILE__, line, szFunc, "size=%d", sll->count);
}

} // namespace

// ---- Sl helpers ----

unsigned char* SlFromRgch(unsigned char* psl, const char* pch, int cch)
{
    // The length goes in first, so pch must not lie over the length word; an overlap with the
    // character area is handled by memmove.
    SetCch(psl, cch);
    memmove(psl + 2, pch, (size_t)cch);
    psl[2 + cch] = 0;
    return psl;
}

unsigned char* SlFromChar(unsigned char* psl, char ch) { return SlFromRgch(psl, &ch, 1); }
void ClearSl(unsigned char* psl) { SetSlLength(psl, 0); }

void SetSlLength(unsigned char* psl, int cch)
{
    SetCch(psl, cch);
    psl[2 + cch] = 0;
}

int CchRecountSl(unsigned char* psl)
{
    int cch = (int)strlen(SzOfSl(psl));
    SetCch(psl, cch);
    return cch;
}

void TruncateSl(unsigned char* psl, int cch)
{
    if (cch >= 0 && cch <= CchOfSl(psl))
        SetSlLength(psl, cch);
}

// The target's own length places the appended text, so that a NUL inside it cannot misplace it.
void AppendSlToSl(unsigned char* psl, const unsigned char* psl2)
{
    // Both lengths are read before anything is written, so a string can be appended to itself:
    // "ab" becomes "abab". The sum must fit the length word and the buffer.
    int cch = CchOfSl(psl), cch2 = CchOfSl(psl2);
    memmove(psl + 2 + cch, psl2 + 2, (size_t)cch2);
    SetSlLength(psl, cch + cch2);
}

void LowerSl(unsigned char* psl)
{
    char* pch = SzOfSl(psl);
    for (int ich = 0, cch = CchOfSl(psl); ich < cch; ++ich)
        pch[ich] = ChLower(pch[ich]);
}

void UpperSl(unsigned char* psl)
{
    char* pch = SzOfSl(psl);
    for (int ich = 0, cch = CchOfSl(psl); ich < cch; ++ich)
        pch[ich] = ChUpper(pch[ich]);
}

bool FEqualSl(const unsigned char* psl1, const unsigned char* psl2)
{
    // The 3 extra bytes are the length word and the NUL; strings of unequal length already differ
    // in the first two bytes.
    return memcmp(psl1, psl2, (size_t)CchOfSl(psl1) + 3) == 0;
}

bool FEqualSlNoCase(const unsigned char* psl1, const unsigned char* psl2)
{
    int cch = CchOfSl(psl1);
    return cch == CchOfSl(psl2) && FEqualRgchNoCase(SzOfSl(psl1), SzOfSl(psl2), cch + 1);   // the NUL too
}

bool FZeroFirstWord(const void* pv)
{
    uint32_t w;
    memcpy(&w, pv, 4);
    return w == 0;
}

// ---- Lists ----

Sll* HsllNew(int count) { return HsllNewShrink(count, false); }
Sll* HsllNewShrink(int count, bool fShrink) { return (Sll*)HplvNew(cbSllHeader, count, fShrink); }
Sll* HsllCopy(const Sll* sll) { return (Sll*)HplvCopy(sll, cbSllHeader); }
void FreeHsll(Sll* sll) { FreeHplv(sll); }

int FInsertInSll(Sll* sll, int i, const unsigned char* psl, int32_t val)
{
    Trace(__LINE__, "FInsertInSll", sll);
    return FInsertEntry(sll, i, SzOfSl(psl), CchOfSl(psl), val);
}

int FInsertSzInSll(Sll* sll, int i, const char* sz, int32_t val)
{
    Trace(__LINE__, "FInsertSzInSll", sll);
    size_t cch = strlen(sz);
    return FInsertEntry(sll, i, sz, cch > 0xFFFF ? 0xFFFF : (int)cch, val);
}

int FInsertStInSll(Sll* sll, int i, const unsigned char* st, int32_t val)
{
    Trace(__LINE__, "FInsertStInSll", sll);
    return FInsertEntry(sll, i, (const char*)st + 1, st[0], val);
}

int FReplaceInSll(Sll* sll, int i, const unsigned char* psl, int32_t val)
{
    // Inserting first keeps the old entry when the list cannot grow, and lets psl be the entry
    // being replaced. i must be the index of an existing entry, since the delete counts on the old
    // one having moved to i + 1.
    if (!FInsertEntry(sll, i, SzOfSl(psl), CchOfSl(psl), val))
        return 0;
    DeleteFromSll(sll, i + 1);
    return 1;
}

int FPutSlInSll(Sll* sll, int i, const unsigned char* psl, int32_t val)
{
    if (i < 0 || i >= sll->count)
        return 0;
    int cch = CchOfSl(psl);
    // An entry made for "hello" has 12 bytes, so up to five characters fit in place. The item's
    // size is left alone; the length word tells how much of it is in use.
    if (CbOfPlvItem(sll, i) >= cch + 7) {
        uint8_t* pb = PvOfPlvItem(sll, i);
        memmove(pb + 6, psl + 2, (size_t)cch);   // psl may be this very entry
        pb[6 + cch] = 0;
        SetCch(pb + 4, cch);
        memcpy(pb, &val, 4);
        return 1;
    }
    if (!FInsertEntry(sll, -1, SzOfSl(psl), cch, val))
        return 0;
    // Fetched after the insert, which may have moved the store. Slot i takes over the new entry's
    // offset and the surplus last slot is dropped, so the other entries keep their indexes.
    auto* rg = (uint32_t*)sll->pData;
    int iLast = sll->count - 1;
    rg[i] = rg[iLast];
    DeleteFromPl(sll, iLast, 1);
    return 1;
}

uint8_t* PvInsertSllEntry(Sll* sll, int i, int cch)
{
    auto* pb = (uint8_t*)InsertInPlv(sll, i, nullptr, cch + 7);
    if (pb)
        SetCch(pb + 4, cch);
    return pb;
}

void DeleteFromSll(Sll* sll, int i) { DeleteFromPlv(sll, i); }
void EmptySll(Sll* sll) { EmptyPlv(sll); }

uint8_t* PEntryOfSll(const Sll* sll, int i)
{
    if (i < 0 || i >= sll->count)
        return const_cast<uint8_t*>(emptyItem.rgb);
    return PvOfPlvItem(sll, i);
}

int32_t ValOfSll(const Sll* sll, int i)
{
    int32_t val;
    memcpy(&val, PEntryOfSll(sll, i), 4);
    return val;
}

void GetSllEntry(const Sll* sll, int i, unsigned char* pslBuf, int32_t* pval)
{
    const uint8_t* pb = PEntryOfSll(sll, i);
    // pslBuf needs room for the text plus 3 bytes, 65,538 at the longest.
    memcpy(pslBuf, pb + 4, (size_t)CchOfSl(pb + 4) + 3);
    if (pval)
        memcpy(pval, pb, 4);
}

int CompareSllEntries(const void* pvEntry1, const void* pvEntry2)
{
    return CompareNameSz((const char*)pvEntry1 + 6, (const char*)pvEntry2 + 6);
}

int CompareSlNames(const void* psl1, const void* psl2)
{
    return CompareNameSz((const char*)psl1 + 2, (const char*)psl2 + 2);
}

void SortSll(Sll* sll) { SortPlvAscending(sll, CompareSllEntries); }

int FSearchSll(const Sll* sll, const unsigned char* pslKey, int* pi, PfnCompare pfn)
{
    // The list must already be in the order of the comparison used. The default compares the same
    // text as SortSll, so a list sorted by that can be searched with a null pfn.
    SearchKey key = {pslKey, pfn ? pfn : CompareSlNames, nullptr};
    return FSearchPlv(sll, &key, pi, CompareKeySl);
}

int FSearchSzSll(const Sll* sll, const char* szKey, int* pi, int (*pfn)(const char*, const char*))
{
    SearchKey key = {szKey, nullptr, pfn ? pfn : CompareNameSz};
    return FSearchPlv(sll, &key, pi, CompareKeySz);
}
