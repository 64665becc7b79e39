// tix.h: the symbol index file pair (Tix): a sorted, disk-resident index over a project's symbol
// records, each record entered under its qualified name (main entry), its own name (member
// entry) and the fragments of its name (syllable entries), found by binary search.
// UI thread only.
//
// Directory file (base path + "d"), little-endian 32-bit words, written field by field:
//   0     header, 272 bytes: word 0 magic 5266, word 1 the writer's VersionWord, word 2 256
//         (entries per block), word 34 the position of the block directory image, word 35 the
//         position of the free-slot list image; all other words 0
//   272   the block directory as a Plex image: 28-byte image header (count, capacity, element
//         size 40, grow step, two pointer words 0, flags), then one 40-byte element per block in
//         key order:
//           0   16 bytes  a copy of the block's first entry
//           16  u32       flags (bits 0-2 are only meaningful in memory; cleared when read)
//           20  i32       entries in the block, 0-256
//           24  u32       address slot, written 0
//           28  i32       byte offset of the block's slot in the block file (a 4096 multiple), -1 none
//           32  8 bytes   0
//   then  the free-slot list as a Plex image of 4-byte elements: free slot offsets, ascending.
// Block file (base path + "b"): 4096-byte slots of 256 entries (tira.h) each, reached through
// mapped 64 KB views under a limit of views held at once (least recently used go first).
//
// Nothing read is trusted: a directory that does not hold together is "Project data file is
// corrupted or missing."; a fault while touching a view is "TIX: read error in index. Location
// %d" (or the failing change's own message), never a crash.
//
// Keys are compared: (1) with the prefix shortcut on and neither side starting with "_", the
// 4-byte prefixes ignoring case; (2) the key texts (CompareNameSz); (3) the probe's file record
// number against the record's (-1 sorts before every file: the search ends at the first equal key
// and any equal key is found); (4) the instances; (5) the record number, when given.
#pragma once
#include <windows.h>
#include <cstdint>
#include "symbols/tira.h"
#include "symbols/ttm.h"
#include "toolbox/file.h"
#include "toolbox/plex.h"

// Switches of the index, owned here (the Advanced Options dialog mirrors them).
extern bool FastTagCompareOption;   // the prefix shortcut; on
extern bool TixTreeCheckOption;     // first-entry copies checked at every block access; on
extern bool TixDebugOption;         // member and syllable detail in descriptions; off
// "IndexFileMapPageLimit" of the per-user Options\Advanced key: 1000 when missing, else clamped
// to 5-100000, a stored 762 read as 1000.
int CTixMapPageLimitSetting();

constexpr uint32_t magicTix = 5266;
constexpr int cTiraPerTxb = 256;
constexpr uint32_t cbTxb = 4096;
constexpr uint32_t cbTixHeader = 272;
constexpr uint32_t cbTixView = 65536;
constexpr int cTixViewSlots = 32768;           // 32768 views of 64 KB: the 2 GB limit
constexpr uint32_t cbTixBlockFileMax = 0x80000000;
constexpr int cTixNewBlocksBeforeFlush = 517;  // more created since the last flush: a change flushes first

// One block of the directory, in memory (the stored element has the same 40 bytes, the pointer
// written as 0).
struct Txbd {
    Tira     tiraFirst;  // copy of the block's first entry (record number 0xFFFFFF while empty)
    uint32_t grf;        // fTxbdXxx
    int32_t  cTira;      // entries in the block, 0-256
    uint32_t spare;      // the stored address slot
    int32_t  fcSlot;     // byte offset of the block's slot, -1 none
    Tira*    prgtira;    // the entries while held in memory, else null (reached through a view)
};
static_assert(sizeof(Txbd) == 40);

constexpr uint32_t fTxbdModified = 0x1;   // changed since the last flush
constexpr uint32_t fTxbdInMemory = 0x2;   // held in memory (no slot yet, or being written)
constexpr uint32_t fTxbdNewSlot = 0x4;    // takes a new slot at the end of the block file (in a flush)

// The mapped views of the block file.
struct TixView {
    uint8_t* pb;         // the view, null when not mapped
    uint32_t cb;         // its length (shorter at the end of the file)
    uint32_t stamp;      // the clock at its last use
};
struct FileMultiMap {
    HANDLE   hMap;       // the file mapping, null when nothing is mapped
    bool     fReadOnly;
    uint32_t cb;         // the mapped size
    TixView* rgview;     // cTixViewSlots, one per 64 KB
    int      cViews;     // views mapped
    int      iViewMac;   // highest view slot in use + 1
    int      cViewsMax;  // limit on views held at once
    uint32_t clock;      // incremented at every block access
};

struct Tix {
    uint32_t grf;          // fTixXxx
    Fn       fnBlocks;     // the block file
    Fn       fnDir;        // the directory file
    char     szBase[256];  // base path
    Plex*    plDir;        // Txbd elements, grow step 500
    Plex*    plFree;       // int32 free slot offsets, ascending, grow step 500
    int32_t  cTira;        // entries in all blocks
    int32_t  cNewBlocks;   // blocks created since the last flush
    int32_t  cWalks;       // enumerations in progress
    char     szErr[256];   // the latest recorded error
    FileMultiMap map;
    struct TixLoad* pldHeld;   // inserts held for a bulk load (FTixHoldInserts), null none
    bool     fHeldLost;        // held inserts could not be written: no later flush succeeds
};

constexpr uint32_t fTixNew = 0x1;
constexpr uint32_t fTixModified = 0x2;
constexpr uint32_t fTixError = 0x4;
constexpr uint32_t fTixReadOnly = 0x8;

inline int CTxbOfTix(const Tix* ptix) { return ptix->plDir ? ptix->plDir->count : 0; }
inline Txbd* PtxbdOf(const Tix* ptix, int i) { return (Txbd*)PInPl(ptix->plDir, i); }

// Error texts.
extern const char ercTixCorrupted[];   // "Project data file is corrupted or missing."
extern const char ercTixReadError[];   // "TIX: read error in index. Location %d"

// Location numbers of block accesses (for the tree check and read errors).
enum : int {
    locTixMerge = 1, locTixSplit = 2, locTixInsert = 3, locTixDelete = 4, locTixFind = 5, locTixFindByName = 6,
    locTixFindByNameInBlock = 7, locTixEnum = 9, locTixCursor = 10, locTixEntry = 11, locTixWrite = 12,
    locTixCode = 18,
};

// ---- Files and lifetime (failures record an error: the pending one and the index's own) ----

Tix* TixCreate(const char* szBase);                 // null, both files deleted, on failure
Tix* TixOpen(const char* szBase, bool fReadOnly);   // null, everything closed, on failure
int  TixReadDirectory(Tix* ptix);
// Only when new or modified: compaction (fCompact), the blocks, the directory. 1 or 0; a flush
// that fails keeps every block not written in memory and modified, and the index modified.
int  TixFlush(Tix* ptix, bool fCompact);
int  TixWriteDirectory(Tix* ptix);
void TixClose(Tix* ptix);                           // flushes with compaction; accepts null
void TixDiscard(Tix* ptix);                         // frees it and deletes both files
void TixDeleteFiles(const char* szBase);
// Flushes, closes and moves both files, reopened at the new paths (1). A failing second move puts
// the first back; on failure the old files are reopened (0).
int  TixRename(Tix* ptix, const char* szNewBase);
int  TixCopy(Tix* ptix, const char* szNewBase);     // 1 when both copies were made
int  TixReset(Tix* ptix);                           // no entries, one empty block

// ---- Changes ----

constexpr int opTixInsert = 1, opTixDelete = 2, opTixUpdate = 3;
constexpr uint32_t grfTixMain = 1, grfTixMember = 2, grfTixSyllables = 4;
// The entries of one record: kind 1 its address (psad; null: built from the record), kind 2 its own
// name (only with more than one level), kind 4 the fragments of its name. Member and syllable
// entries are left out for local records, types in ttmPanelExcluded and Code Blocks. A delete
// takes only this record's entries. 1, or 0 on a failure (recorded).
int  ModifyTixEntry(Tix* ptix, int op, uint32_t grfKinds, const SymRecSource* psrc, int32_t rn, const SymRec* prec,
                    const Sad* psad);
inline int TixInsertRecord(Tix* p, uint32_t g, const SymRecSource* s, int32_t rn, const SymRec* r, const Sad* a)
{
    return ModifyTixEntry(p, opTixInsert, g, s, rn, r, a);
}
inline int TixDeleteRecord(Tix* p, uint32_t g, const SymRecSource* s, int32_t rn, const SymRec* r, const Sad* a)
{
    return ModifyTixEntry(p, opTixDelete, g, s, rn, r, a);
}
inline int TixUpdateRecord(Tix* p, uint32_t g, const SymRecSource* s, int32_t rn, const SymRec* r, const Sad* a)
{
    return ModifyTixEntry(p, opTixUpdate, g, s, rn, r, a);
}
// A bulk load: the entries of many records (the same as TixInsertRecord makes for each) collected
// with their keys, sorted in the index's order and written block after block, in place of one
// search and insert per entry. Past the memory bound the collected entries go to the disk as a
// sorted run (a file beside the index, deleted when closed) and the runs are merged as they are
// written. Records given while the index already holds entries, or when a run cannot be
// written, are inserted one at a time; the entries and their order come out the same either way
// (equal entries stand latest given first, as inserts leave them).
struct TixLoad;
TixLoad* PtixLoadNew(Tix* ptix, const SymRecSource* psrc);   // null when memory is short
int  TixLoadRecord(TixLoad* pld, uint32_t grfKinds, int32_t rn, const SymRec* prec);   // as TixInsertRecord
int  TixLoadFinish(TixLoad* pld);   // the collected entries written and the load freed; 1 or 0 (recorded)
void TixLoadFree(TixLoad* pld);     // what is collected dropped; accepts null
// Test seam: the bound on the collected entries' bytes (0: every record inserted one at a time);
// a negative value puts the default back.
void SetTixLoadBoundForTest(int64_t cb);
// Test seam: the collected entries sorted in one step of a write (0 or less: the default).
void SetTixSortChunkForTest(int cEntries);
// Held inserts: from here on TixInsertRecord collects its entries as a bulk load does; while the
// index holds no entries a delete or update is held beside them too (played out where one change
// per entry would have met its entry), and every other use of the index (a search, an entry read
// or count, a delete or update once it holds entries, a flush, a copy, closing) first writes the
// held entries in: as a bulk load into an index holding no entries, else one insert per entry. Either way the index then holds what one insert per entry would
// have made. When the held entries cannot be written, the index records the error and every
// later flush fails, so that its files are never taken for whole. False when memory is short
// (inserts then go in one at a time); true when already holding.
bool FTixHoldInserts(Tix* ptix);
bool FTixHoldsInserts(const Tix* ptix);
// The entries in the blocks and those held.
int32_t CTixEntriesWithHeld(const Tix* ptix);
// The held entries written in now; 1 or 0 (recorded). Nothing held: 1.
int  TixWriteHeld(Tix* ptix);
// The same in bounded steps (a part of the sort, then a block or a block's worth of inserts each), asking
// pfnStop (null: never) after each; -1 when it said stop: the write stands between two steps and
// goes on at the next call, or at once at any other use of the index (as held entries are
// written). The index comes out as TixWriteHeld makes it, however often the write stopped.
int  TixWriteHeldInSteps(Tix* ptix, bool (*pfnStop)());
// The held entries dropped, for a close that commits nothing (the index's files are then short).
void TixDropHeld(Tix* ptix);
// One entry under psadKey (member flag, syllable number or -1). 1 or 0.
int  InsertSingleTixEntry(Tix* ptix, const SymRecSource* psrc, int32_t rn, const SymRec* prec, const Sad* psadKey,
                          bool fMember, int iSyl);

// ---- Queries ----

// 1 when found; else 0 with the position the key would go to. *piPos is -1 when the interrupt
// test fired or a view could not be read, and also ("File read error" pending) when the key may
// stand at an entry whose record cannot be read: such entries are passed over, so that they hide
// no other key. A directory of one empty block gives block 0, position 0.
int  TixFind(Tix* ptix, const SymRecSource* psrc, const Sad* psadKey, int32_t rnFile, int32_t rn, bool fInterrupt,
             int* piBlock, int* piPos);
// The first key that begins with szName (leading underscores skipped; an empty name finds nothing);
// lost records as TixFind's.
int  TixFindByName(Tix* ptix, const SymRecSource* psrc, const char* szName, bool fInterrupt, int* piBlock, int* piPos);
bool FTixEntryAt(Tix* ptix, int iBlock, int iPos, Tira* ptira);   // false when there is none
// Position codes: the block in bits 0-19, the position in bits 20-31.
inline uint32_t TixPositionCode(int iBlock, int iPos) { return ((uint32_t)iBlock & 0xFFFFF) | ((uint32_t)iPos << 20); }
bool FTixEntryAtCode(Tix* ptix, uint32_t code, Tira* ptira);
int  ComparePositionCodes(uint32_t code1, uint32_t code2);
// The entry at the cursor (crossing block ends), then the cursor moved past it; false at the end.
struct TixCursor {
    int iBlock;
    int iPos;
};
bool FTixNextEntry(Tix* ptix, TixCursor* pcur, Tira* ptira);
bool FTixEntryByOrdinal(Tix* ptix, int32_t n, Tira* ptira);
// With ttmAll every entry; else entries of the mask's types, local ones only when it holds 180.
int32_t CTixEntriesOfTypes(Tix* ptix, const Ttm* pttm);
uint32_t TixSizeInBytes(const Tix* ptix);
void TixBeginWalk(Tix* ptix);
void TixEndWalk(Tix* ptix);
void TixDescribeAtCode(Tix* ptix, const SymRecSource* psrc, uint32_t code, char* szOut);   // 256 bytes

// Test seam: the nth write step of later flushes fails (0 the first; -1 never). The steps: growing
// or remapping the block file, each block written into its slot, each directory write.
void SetTixWriteFailureForTest(int iStep);
