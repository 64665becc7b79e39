// stb.h: tables of short strings with a 32-bit value each, held in one HeapBlock.
// Every reference inside the block is an offset from its start, so the block is also the saved
// image. UI thread only (the sorts keep their state in process-wide variables).
//
// Block layout (little-endian 32-bit words; also the image after its leading "used" word):
//   offset            size         field
//   0                 4            count: entries in use
//   4                 4            bits 0-23 capacity; bit 24 a NUL follows each string;
//                                  bit 25 extra bytes follow each string; bits 26-31 zero
//   8                 4            used: end of the packed strings (bytes of the block in use)
//   12                4            extra: bytes after each string with bit 25 (-1 when created)
//   16                8 x cap      entries: u32 offset of the string from the block start, u32 value
//   16 + 8 x cap      used - that  strings, in entry-insertion order: length byte, characters,
//                                  NUL (bit 24), extra bytes (bit 25)
// The strings tile the string area exactly (no gaps, no sharing); the image reader checks that.
#pragma once
#include <cstdint>
#include "toolbox/heap.h"

typedef int (*PfnCmpSt)(const unsigned char* st1, const unsigned char* st2);

constexpr uint32_t fstbNul = 0x01000000;
constexpr uint32_t fstbExtra = 0x02000000;
constexpr uint32_t cstbCapacityMask = 0x00FFFFFF;

// A table with room for cEntries entries and cbText string bytes; null when out of memory.
HeapBlock* HstbNew(uint32_t cbText, uint32_t cEntries);
HeapBlock* HstbNewForCount(uint32_t cEntries);          // 20 string bytes per entry
// Sets the string format of an empty table: a NUL after each string, cbExtra (0..65535) zeroed
// bytes after each. 0 when the table is not empty or the values are out of range.
int  FSetStbFormat(HeapBlock* hstb, bool fNul, int cbExtra);

int  CStb(const HeapBlock* hstb);                        // entries
int  CCapacityStb(const HeapBlock* hstb);
uint32_t CbUsedStb(const HeapBlock* hstb);

// Inserts st (with value) at i (-1 or count: at the end). 1, or 0 with the table unchanged.
int  FInsertInStb(HeapBlock* hstb, int i, const unsigned char* st, int32_t value);
int  FAppendToStb(HeapBlock* hstb, const unsigned char* st, int32_t value);
int  FAppendSzToStb(HeapBlock* hstb, const char* sz, int32_t value);      // cut at 255
int  FInsertSzInStb(HeapBlock* hstb, int i, const char* sz, int32_t value);
int  FReplaceInStb(HeapBlock* hstb, int i, const unsigned char* st, int32_t value);
int  FReplaceSzInStb(HeapBlock* hstb, int i, const char* sz, int32_t value);
void DeleteFromStb(HeapBlock* hstb, int i);              // nothing for an index out of range
void ClearStbEntry(HeapBlock* hstb, int i);              // empty string, value 0
void EmptyStb(HeapBlock* hstb);
void CompactStb(HeapBlock* hstb);                        // capacity = count, block = used bytes

// Reads give an empty string and 0 for an index out of range.
// st holds 256 bytes (257 with the NUL format); *pvalue may be null.
void GetStFromStb(const HeapBlock* hstb, int i, unsigned char* st, int32_t* pvalue);
void GetStbSzAndValue(const HeapBlock* hstb, int i, char* sz, int32_t* pvalue);   // sz holds 256
void SzOfStb(const HeapBlock* hstb, int i, char* sz);
int  CopyStbChars(const HeapBlock* hstb, int i, char* pch);   // the characters only; their count
const unsigned char* PstOfStb(const HeapBlock* hstb, int i);  // inside the block: until the next change
uint8_t* PbExtraOfStb(HeapBlock* hstb, int i);           // the entry's extra bytes, null without them
int32_t ValOfStb(const HeapBlock* hstb, int i);
void SetStbValue(HeapBlock* hstb, int i, int32_t value);
void ShiftStbValues(HeapBlock* hstb, int32_t threshold, int32_t delta);  // values >= threshold
void SwapStbEntries(HeapBlock* hstb, int i1, int i2);
void RotateStb(HeapBlock* hstb, int dir);                // <= 0: first to the end; > 0: last to the front

// Binary search of a table sorted by pfn: 1 and the index, or 0 and the insertion index.
int  FSearchStb(const HeapBlock* hstb, const unsigned char* stKey, PfnCmpSt pfn, int* pi);
int  FFindStbLinear(const HeapBlock* hstb, const unsigned char* stKey, PfnCmpSt pfn, int* pi);
int  FFindSzStbLinear(const HeapBlock* hstb, const char* szKey, PfnCmpSt pfn, int* pi);
int  FFindValInStb(const HeapBlock* hstb, int32_t value, int* pi);
int  INextNonzeroStb(const HeapBlock* hstb, int i);      // after i; -1 when none

void SortStbByName(HeapBlock* hstb);                     // name order, ignoring case and leading "_"
void SortStbWith(HeapBlock* hstb, PfnCmpSt pfn);
void RemoveAdjacentDupsStb(HeapBlock* hstb);             // the last of a run of equal strings stays
int  FAppendStbToStb(HeapBlock* hstbDst, const HeapBlock* hstbSrc);

// Slot tables (value 0 free, 1 used): the first free entry, or a new one at the end; -1 on failure.
int  IPutInFreeStbSlot(HeapBlock* hstb, const unsigned char* st);
int  IPutRgchInFreeStbSlot(HeapBlock* hstb, const char* pch, int cch);

// Image: u32 used, then the first used bytes of the block.
int  FWriteStbToFn(const HeapBlock* hstb, int fn);
// A new table of exactly used bytes; null on a short read, a malformed image ("File is
// corrupted: %s.") or out of memory.
HeapBlock* HstbReadFromFn(int fn);
