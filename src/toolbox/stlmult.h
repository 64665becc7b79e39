// stlmult.h: multi-string entries (Msle): Stl entries made of several {value, St} parts laid end
// to end, each part string length + 5 bytes. The first part is an ordinary Stl entry, so every
// Stl operation on the first string and value (search, sort by name, hash lookup) works on them
// unchanged. UI thread only.
#pragma once
#include "toolbox/stl.h"

constexpr int cMslePartsMax = 30;   // the splitting operations recognise at most this many parts

// What FInsertMsleInStl inserts: count part pointers (each at a u32 value followed by an St);
// a null pointer ends the list early.
struct MsleDesc {
    int count;
    const uint8_t* rgpPart[cMslePartsMax];
};

// An entry split into its parts (pointers into the item, valid until the list changes).
struct MsleParts {
    int count;
    uint8_t* rgpPart[cMslePartsMax];
};

inline int32_t ValOfMslePart(const uint8_t* pPart) { int32_t v; memcpy(&v, pPart, 4); return v; }
inline const unsigned char* StOfMslePart(const uint8_t* pPart) { return pPart + 4; }

// Inserts at i (-1 = at the end) an entry made of the parts in order; 1 or 0. Marks the index stale.
int FInsertMsleInStl(Stl* stl, int i, const MsleDesc* pdesc);
// The same from two, three or four C strings (each cut at 255) and their values.
int FInsertSzPairInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2);
int FInsertSzTripleInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2,
                         const char* sz3, int32_t val3);
int FInsertSzQuadInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2,
                       const char* sz3, int32_t val3, const char* sz4, int32_t val4);
int FReplaceWithSzTripleInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2,
                              const char* sz3, int32_t val3);   // insert at i, delete i + 1
// One more part for entry i; 0 when it has 30 parts already or cannot grow (then unchanged).
int FAppendPartToMsle(Stl* stl, int i, const unsigned char* st, int32_t val);
int FAppendSzPartToMsle(Stl* stl, int i, const char* sz, int32_t val);

// The first parts of entry i into 256-byte buffers and value variables (which may be null).
// For a part the entry lacks, the buffer becomes empty and its value variable is left alone.
void GetSzPairFromStl(const Stl* stl, int i, char* sz1, int32_t* pval1, char* sz2, int32_t* pval2);
void GetSzTripleFromStl(const Stl* stl, int i, char* sz1, int32_t* pval1, char* sz2, int32_t* pval2,
                        char* sz3, int32_t* pval3);
void GetSzQuadFromStl(const Stl* stl, int i, char* sz1, int32_t* pval1, char* sz2, int32_t* pval2,
                      char* sz3, int32_t* pval3, char* sz4, int32_t* pval4);
// Part k (0 = first) of entry i; empty and 0 when the entry has no part k.
void GetMslePartSz(const Stl* stl, int i, int k, char* sz, int32_t* pval);

// Splits an entry into at most 30 parts; an empty item gives 0. Returns the count. Bytes that do
// not make a whole part (an entry with data) end the split.
int GetMsleParts(const Stle* pstle, MsleParts* pparts);
int GetMslePartsAt(const Stl* stl, int i, MsleParts* pparts);
// All parts, without the limit: in rgpBuf (room for 30) when there are fewer than 30, else in a
// heap array the caller frees with FreePv. *pcParts = the count. Null when out of memory.
uint8_t** PrgMsleParts(const Stle* pstle, uint8_t** rgpBuf, int* pcParts);

// Sort comparisons of two Stle pointers: -1 when either lacks a second (third) part, else
// CompareNameSt of those parts' strings.
int CompareMsleSecond(const void* pv1, const void* pv2);
int CompareMsleThird(const void* pv1, const void* pv2);

// The list's 32-byte content signature: for every entry in index order and every part, the
// part's HashRgch is added to word k % 8, k counting the parts over the list (8-bit counter).
void HashStlParts(const Stl* stl, uint32_t rgw[8]);
