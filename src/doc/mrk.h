// mrk.h: mark lists. A mark is a named (line, character) position that moves with its line as
// lines are inserted and deleted. A list is a Plex of MarkEntry with a sorted name list; the
// source-link kind also keeps a file list and a partner list. UI thread only.
//
// Saved image of one list (FWriteMrkl), little-endian, at the file's position:
//   offset  size        field
//   0       4           element count (u32), or 0xFFFFFFFF for no list (nothing follows)
//   4       52          Plex raw image header (plex.h) with these extra words:
//                         28 link flags   32 current index   36 name list present (1)
//                         40 file list present (1/0)   44 partner list present (1/0)   48 spare
//   56      count x 28  MarkEntry elements (seven i32 each)
//   ...                 name list, Stl image (stl.h)
//   ...                 file list, compacted Stl image, when present
//   ...                 partner list, compacted Stl image, when present
// The reader trusts nothing: counts must agree, every name value must name a distinct element,
// file and partner indexes must lie in their lists.
#pragma once
#include "toolbox/plex.h"
#include "toolbox/stl.h"
#include <cstdint>
#include <vector>

// Mark types (MarkEntry::type).
constexpr int tmrkHistory = 1;
constexpr int tmrkNamed = 2;
constexpr int tmrkLinkSource = 3;
constexpr int tmrkLinkTarget = 4;

// Link flags (MarkList::linkFlags).
constexpr uint32_t fMrklTargets = 0x1;   // holds a link target end
constexpr uint32_t fMrklSources = 0x2;   // holds a link source end

constexpr int cbMarkEntry = 28;
constexpr int cbMrklHeader = 52;         // stored header
constexpr int cbMrklHeaderMem = 76;      // stored header plus the three list pointers

struct MarkEntry {
    int32_t type;          // tmrkXxx
    int32_t ln;            // line of the mark
    int32_t ich;           // character index in that line
    int32_t id;            // history: sequence number; link ends: index in the file list
    int32_t iPartner;      // link ends: index of the partner's name in the partner list
    int32_t lnTarget;      // link ends: last known line of the other end
    int32_t docIdTarget;   // link ends: DocID holding the other end, 0 when it was not open
};
static_assert(sizeof(MarkEntry) == cbMarkEntry);

struct MarkList : Plex {
    // Stored layout of the extra header words.
    uint32_t linkFlags;    // fMrklXxx; both cleared when the list becomes empty
    int32_t  iCur;         // current index, -1 at creation
    uint32_t fNames;       // image word: 1, the name list always exists
    uint32_t fFiles;       // image word: 1 when stlFiles exists
    uint32_t fPartners;    // image word: 1 when stlPartners exists
    uint32_t spare;
    // In memory only.
    Stl* stlNames;         // sorted by name; value = element index
    Stl* stlFiles;         // link lists: file names, value = reference count; else null
    Stl* stlPartners;      // link lists: partner mark names; else null

    MarkEntry* At(int i) const { return (MarkEntry*)Plex::At(i); }
};
static_assert(sizeof(MarkList) == CbMemOfPlexHeader(cbMrklHeaderMem), "mark list header in its stored layout");

// ---- Lists ----
MarkList* PmrklNew();                     // empty, no link lists; null when out of memory
bool MrklAddLinkLists(MarkList* pmrkl);   // false (nothing added) when out of memory
void FreeMrkl(MarkList* pmrkl);           // accepts null

// Stores entry under szName (cut to 255): a mark of that name is overwritten, else the name goes
// in at its sorted place and the entry at the end. Type 1 takes a fresh history id. 1, or 0 with
// the list unchanged.
int FSetMark(MarkList* pmrkl, const MarkEntry* pentry, const char* szName);
// A new zeroed entry {type, ln, ich} at element index (count appends); names are not tested for
// uniqueness. 1, or 0 with the list unchanged.
int FInsertMarkAt(MarkList* pmrkl, int index, int type, int32_t ln, int32_t ich, const char* szName);
// Deletes the mark of name entry iName (a link end releases its file and partner entries); the
// new current index.
int MrklDeleteAt(MarkList* pmrkl, int iName);
// Copies the entry of name entry iName and, when stName is given (256 bytes), its name. False
// for an index out of range.
bool MrklGetAt(const MarkList* pmrkl, int iName, MarkEntry* pentry, unsigned char* stName);

// ---- Lookups (-1 / null when absent; a null list holds nothing) ----
int ImarkFindByName(const MarkList* pmrkl, const char* szName);
MarkEntry* PmarkFindByName(const MarkList* pmrkl, const unsigned char* stName);
int ImarkOfNameIndex(const MarkList* pmrkl, int iName);
int InameOfMark(const MarkList* pmrkl, int iElement);
const unsigned char* PstMarkName(const MarkList* pmrkl, int iElement);   // "" for none
// The name index of every element (-1 for one without a name), for a walk over many elements:
// InameOfMark searches the names each time. Good until a name is added or deleted.
void GetMarkNameIndexes(const MarkList* pmrkl, std::vector<int>* prgiName);
int ImarkFindById(const MarkList* pmrkl, int32_t id);
int InameOfMarkId(const MarkList* pmrkl, int32_t id);
int ImarkAtLine(const MarkList* pmrkl, int32_t ln);

// ---- Following edits ----
void MrklDeleteLines(MarkList* pmrkl, int32_t lnFrom, int32_t lnLim);   // lnFrom <= ln < lnLim
// lnFrom <= ln <= lnTo gets ln + delta, held to 0..INT32_MAX.
void MrklShiftLines(MarkList* pmrkl, int32_t lnFrom, int32_t lnTo, int32_t delta);

// ---- Image ----
bool FWriteMrkl(Fn fn, MarkList* pmrkl);          // compacts the link lists it writes
// *ppmrkl gets the list read (null for the -1 word). False, nothing left allocated, when the
// image is truncated or does not hold together.
bool FReadMrkl(Fn fn, MarkList** ppmrkl);

// ---- Counters ----
int32_t HistoryMarkIdNext();   // the process-wide history-mark counter, from 1
int32_t HistoryMarkCounter();  // the last id handed out (saved with a workspace)
void    SetHistoryMarkCounter(int32_t n);
void    MarkIdInit();          // reads "MarkID" (0 written when missing)
int32_t MarkIdNext();          // raises "MarkID" by one and writes it back; the new value
int32_t MarkIdTake(int32_t n); // raises it by n under one hold; the first of the n values
