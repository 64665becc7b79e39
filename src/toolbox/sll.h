// sll.h: Sll, lists of strings with 16-bit lengths (Sl) and a 32-bit value each, kept in a Plv;
// and the Sl helpers the macro language does its string arithmetic with. UI thread only.
//
// Sl: u16 length n (unaligned), n characters, NUL; at most 65,535 characters (callers keep within
// that). The length word is the authority; the operations keep the NUL after the last character.
// Entry (one Plv item of n + 7 bytes): u32 value, then the Sl.
// Order: insertion order unless sorted; nothing keeps an Sll sorted by itself.
#pragma once
#include "toolbox/plexvar.h"
#include <cstring>

constexpr int cbSllHeader = 84;

struct Sll : Plv {
    uint8_t rgbOwner[40];   // the owners' fields: neither read nor written here (zero when created)
};
static_assert(sizeof(Sll) == sizeof(Plex) + cbSllHeader - cbPlexHeader, "Sll fields in their stored layout");

// ---- Sl helpers (psl points at the length word) ----

inline int CchOfSl(const unsigned char* psl) { uint16_t cch; memcpy(&cch, psl, 2); return cch; }
inline char* SzOfSl(unsigned char* psl) { return (char*)psl + 2; }
inline const char* SzOfSl(const unsigned char* psl) { return (const char*)psl + 2; }
unsigned char* SlFromRgch(unsigned char* psl, const char* pch, int cch);   // cch bytes and a NUL
unsigned char* SlFromChar(unsigned char* psl, char ch);
void ClearSl(unsigned char* psl);
void SetSlLength(unsigned char* psl, int cch);   // the length, and the NUL there
int  CchRecountSl(unsigned char* psl);           // the length from the zero-terminated characters
void TruncateSl(unsigned char* psl, int cch);    // nothing when cch is not below the length
// Appends psl2's characters and NUL after psl's and adds the lengths; psl's buffer holds the result.
void AppendSlToSl(unsigned char* psl, const unsigned char* psl2);
inline char* PchOfSl(unsigned char* psl, int ich) { return (char*)psl + 2 + ich; }
inline char ChOfSl(const unsigned char* psl, int ich) { return (char)psl[2 + ich]; }
void LowerSl(unsigned char* psl);   // ASCII letters
void UpperSl(unsigned char* psl);
bool FEqualSl(const unsigned char* psl1, const unsigned char* psl2);   // length, characters and NUL
inline bool FNotEqualSl(const unsigned char* psl1, const unsigned char* psl2) { return !FEqualSl(psl1, psl2); }
bool FEqualSlNoCase(const unsigned char* psl1, const unsigned char* psl2);
// True when the first 32-bit word of a record is 0 (a shared test of several record types).
bool FZeroFirstWord(const void* pv);

// ---- Lists ----

Sll* HsllNew(int count);                       // room for count (store count x 10 bytes); no shrink
Sll* HsllNewShrink(int count, bool fShrink);
Sll* HsllCopy(const Sll* sll);                 // with its header
void FreeHsll(Sll* sll);                       // accepts null

// Inserts at i (-1 = at the end): 1, or 0 when the list cannot grow (unchanged). In trace mode
// each appends a trace record with "size=%d" (the count before). The source may be in the list.
int FInsertInSll(Sll* sll, int i, const unsigned char* psl, int32_t val);
int FInsertSzInSll(Sll* sll, int i, const char* sz, int32_t val);
int FInsertStInSll(Sll* sll, int i, const unsigned char* st, int32_t val);
inline int FAppendSlToSll(Sll* sll, const unsigned char* psl, int32_t val) { return FInsertInSll(sll, -1, psl, val); }
inline int FAppendSzToSll(Sll* sll, const char* sz, int32_t val) { return FInsertSzInSll(sll, -1, sz, val); }
inline int FAppendStToSll(Sll* sll, const unsigned char* st, int32_t val) { return FInsertStInSll(sll, -1, st, val); }
int FReplaceInSll(Sll* sll, int i, const unsigned char* psl, int32_t val);   // insert at i, delete i + 1
// Overwrites entry i in place when the new entry is not longer, else points i at a new entry.
int FPutSlInSll(Sll* sll, int i, const unsigned char* psl, int32_t val);
// Inserts an entry with room for cch characters (zero, length cch, value 0); the entry, or null.
uint8_t* PvInsertSllEntry(Sll* sll, int i, int cch);
void DeleteFromSll(Sll* sll, int i);
void EmptySll(Sll* sll);

// Reads; out of range: an empty entry with value 0 (shared, not to be changed).
uint8_t* PEntryOfSll(const Sll* sll, int i);   // the value word
inline unsigned char* PslOfSll(const Sll* sll, int i) { return PEntryOfSll(sll, i) + 4; }
inline char* SzOfSll(const Sll* sll, int i) { return (char*)PEntryOfSll(sll, i) + 6; }
int32_t ValOfSll(const Sll* sll, int i);
// Copies entry i's Sl (length, characters and NUL) into pslBuf; its value into *pval when given.
void GetSllEntry(const Sll* sll, int i, unsigned char* pslBuf, int32_t* pval);

void SortSll(Sll* sll);   // CompareNameSz of the entries' texts
// Binary search, pfn(key Sl, entry Sl) (null: CompareSlNames): 1 and the index, or 0 and the
// insertion index.
int FSearchSll(const Sll* sll, const unsigned char* pslKey, int* pi, PfnCompare pfn);
// The same with a C-string key, pfn(key, entry characters) (null: CompareNameSz).
int FSearchSzSll(const Sll* sll, const char* szKey, int* pi, int (*pfn)(const char*, const char*));
int CompareSllEntries(const void* pvEntry1, const void* pvEntry2);   // CompareNameSz of the texts
int CompareSlNames(const void* psl1, const void* psl2);
