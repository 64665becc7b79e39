// sthist.h: the search state carried by the workspace file: the three search strings with the
// search layer's word (sections 4 to 6), and the three string histories (file names 1, symbol
// names 2, search strings 3), newest first, each at most 49 entries after an insertion. UI
// thread only.
//
// History section, little-endian: u32 count (3), then per list u32 identifier and the list's
// Stl image (FWriteStl).
#pragma once
#include "toolbox/file.h"
#include <windows.h>
#include <cstdint>

struct Stl;

struct SearchStrings {
    unsigned char stPattern[256];   // last search pattern (St)
    unsigned char stReplace[256];   // last replacement text (St)
    unsigned char stThird[256];     // third search string (St)
    int32_t       word;             // the search layer's word saved with the third string
};
extern SearchStrings searchStrings;
void SearchStringsReset();          // all empty, word 0

constexpr int ihistFileNames = 1, ihistSymbolNames = 2, ihistSearchStrings = 3;
// The history of that identifier, null while none exists (or for another identifier).
Stl* PstlSearchHistory(int ihist);
// Replaces the history (takes ownership; null frees it). False for an unknown identifier.
bool FSetSearchHistory(int ihist, Stl* stl);

// Texts of fewer than 2 characters are ignored (0). A text already there (compared ignoring
// leading underscores, and case unless fCaseSensitive) trades places with the first entry and
// keeps its spelling; else it goes in first and, from 50 entries on, the last one goes. 1 when
// the list holds it first, 0 when ignored or out of memory.
int  AddToHistory(Stl* stl, const char* sz, bool fCaseSensitive);
inline int AddToHistory(Stl* stl, const char* sz) { return AddToHistory(stl, sz, true); }
int  AddFileNameHistory(const char* sz);   // case ignored
int  AddSymbolHistory(const char* sz);
int  AddSearchHistory(const char* sz);
// Inserts every entry in order at pos (advancing), or at the end for -1, into a combo box or the
// list of an edit box's drop-down.
void FillComboFromHistory(HWND hwnd, int pos, const Stl* stl);

// Writes the count 3 and the three lists (an empty image for a list that does not exist).
bool WriteHistories(Fn fn);
// Reads the count and that many pairs; each list read replaces the one of its identifier. False
// at a short read or an unknown identifier (lists read before stay).
bool ReadHistories(Fn fn);
