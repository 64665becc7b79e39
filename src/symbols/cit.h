// cit.h: symbol lists from the index (Cot): references to entries of a project's index pairs, not
// copies of symbols, read back through the index. They back the browse and symbol-search lists
// and the Project Symbols panel. In memory only (an item holds a full pointer to its index), so
// a list lives no longer than the indexes its items point into. UI thread only.
#pragma once
#include <cstdint>
#include "symbols/tag.h"
#include "symbols/tix.h"
#include "toolbox/plex.h"

struct CotItem {
    Tix*     ptix;   // the index pair the entry belongs to
    uint32_t code;   // its position code (TixPositionCode)
    uint32_t key;    // bits 0-23 record number, 24-25 entry kind, 26-31 match rank
};

struct Cot {
    uint32_t grf;          // fCotXxx
    Plex     items;        // CotItem, grow step 100
    char     szText[256];  // a name search's text as searched
};

constexpr uint32_t fCotNameSearch = 0x1;
// Kinds of a name search.
constexpr uint32_t grfCotMain = 1, grfCotMember = 2, grfCotSyllables = 4;
// Entry kinds in a sort key.
constexpr int kindCotMain = 0, kindCotMember = 1, kindCotSyllable = 2;
// A name search keeps its items ordered and unique up to this many, stops a kind past it, and
// sorts this many.
constexpr int cCotOrderedMax = 1000;

extern const char ercCitReadErrors[];   // "CIT100: Database read errors while creating a symbol list."

inline int CCot(const Cot* pcot) { return pcot ? pcot->items.count : 0; }
inline CotItem* PcotItemAt(const Cot* pcot, int i) { return (CotItem*)pcot->items.At(i); }
inline int32_t RnOfCotItem(const CotItem* pitem) { return (int32_t)(pitem->key & 0xFFFFFF); }
inline int KindOfCotItem(const CotItem* pitem) { return (int)((pitem->key >> 24) & 3); }
inline int RankOfCotItem(const CotItem* pitem) { return (int)(pitem->key >> 26); }

Cot* CotNew();            // null when memory is short ("Low Memory" pending)
void FreeCot(Cot* pcot);  // accepts null

// Every entry of the mask's types in index order, local ones only when the mask holds 180.
// Null on a read error ("TIX: Error while enumerating index.", the index's error too) or when
// memory is short.
Cot* PcotNewCopyOfTix(Tix* ptix, const Ttm* pttm);
// The project's main entries of the mask's types whose record name matches the pattern (PCRE);
// a pattern of blanks and tabs lists them all. A bad pattern is shown (ErcAlertPending) and gives
// null; so do read errors, a cancel key (tested every 100 entries unless fNoInterrupt) and
// shortage of memory.
Cot* PcotBuildWithRexFilter(const Ttm* pttm, int32_t iproj, const char* szPattern, bool fNoInterrupt);
// The record names of a list's items, each as PcotBuildWithRexFilter matches it (the record's own
// name, cut to 79 bytes), read once so that the list can be filtered again and again without
// reading a record. Null when a record cannot be read (nothing raised) or memory is short ("Low
// Memory" pending).
struct CotNames;
CotNames* PcotNamesNew(const Cot* pcot, int32_t iproj);
void FreeCotNames(CotNames* pnames);   // accepts null
// The items of pcot whose names (pnames, made from pcot) match the pattern, in pcot's order: for
// pcot = PcotNewCopyOfTix of the project's first index under a mask, the same list as
// PcotBuildWithRexFilter under that mask. Blanks and tabs give a copy of pcot. A bad pattern is
// shown and gives null; so do a cancel key (unless fNoInterrupt) and shortage of memory.
Cot* PcotFilterByNames(const Cot* pcot, const CotNames* pnames, const char* szPattern, bool fNoInterrupt);
// The name search: entries whose keys begin with the text, of the kinds asked (grfCotXxx), see
// cit.cpp. A text of blanks lists the mask's main entries. "(" in the text asks for function-like
// and prototype types only. Null on a read error (ercCitReadErrors, the index's error too), an
// interrupt (fInterrupt: tested every 20 entries) or shortage of memory.
Cot* PcotBuildSymbolSearch(uint32_t grfKinds, const Ttm* pttm, int32_t iproj, const char* szText, bool fInterrupt);

// Item i read through the project's records: its description (TixDescribeAtCode), its qualified
// name, its location (false when the entry or its record cannot be read), its entry.
void CotItemText(const Cot* pcot, int i, int32_t iproj, char* szOut);   // 256 bytes, empty on failure
void CotItemName(const Cot* pcot, int i, int32_t iproj, char* szOut);   // 256 bytes, empty on failure
bool CotItemLocation(const Cot* pcot, int i, int32_t iproj, TagLoc* ploc);
bool CotItemEntry(const Cot* pcot, int i, Tira* ptira);

// The item that best answers a typed name, among the first 50 by their descriptions: the exact
// text, else the first beginning with it (case, then any case), else the first holding it (case,
// then any case); 0 when none does, -1 for an empty list.
int  CotFindBest(const Cot* pcot, const char* szName);
// The order of a name search: kind, rank (syllable items), type weight, position code.
int  CotCompareItems(const CotItem* pa, const CotItem* pb);
