// stldata.h: Stl entries that carry a block of data after their string.
// Entry: u32 value, the St, then the data bytes; the data length is the item length - the St's
// length - 5. UI thread only.
#pragma once
#include "toolbox/stl.h"

// Inserts at i (negative = at the end) an entry with cbData data bytes, copied from pvData or
// zero when it is null. 1, or 0 when the list cannot grow. Marks the index stale.
int FInsertStDataInStl(Stl* stl, int i, const unsigned char* st, int32_t val, const void* pvData, int cbData);
int FInsertSzDataInStl(Stl* stl, int i, const char* sz, int32_t val, const void* pvData, int cbData);  // cut at 255
// Replaces entry i (an existing index): inserts the new entry at i, then deletes i + 1.
int FPutStDataInStl(Stl* stl, int i, const unsigned char* st, int32_t val, const void* pvData, int cbData);
// Copies entry i's St (256-byte buffer) and its data out, either skipped when its buffer is null;
// returns the data in place (valid until the list changes). Out of range: the empty entry's.
void* PvGetStDataFromStl(const Stl* stl, int i, unsigned char* stBuf, void* pvDataBuf);
void* PvGetSzDataFromStl(const Stl* stl, int i, char* szBuf, void* pvDataBuf);
int   CbDataOfStle(const Stle* pstle);   // bytes after the value and the first St
inline int CbStlData(const Stl* stl, int i) { return CbDataOfStle(PstleAt(stl, i)); }
// True when the entry's item is longer than its value and first string (data or further parts).
inline bool FStleHasMore(const Stle* pstle) { return CbDataOfStle(pstle) > 0; }
