// tgv.h: the symbol tree model of a symbol window: the symbols of a document's symbol list that
// pass the window's type set and filter, each with a display level, sorted in one of four
// orders, with an outline tree (Trl) over them for the list box. Building and sorting may give up
// on pending input; the model then holds nothing. UI thread only.
#pragma once
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "toolbox/plex.h"
#include "toolbox/trl.h"
#include <cstdint>

struct Doc;

// The flags word (stored as the element "SymbolSorting").
constexpr uint32_t maskTgvSort = 0xf;          // 0 name, 1 line, 2 type, 3 source order; 15 unsorted
constexpr uint32_t fTgvExpandClasses = 0x400;
constexpr uint32_t fTgvExpandStructs = 0x800;
constexpr uint32_t fTgvExpandLocals = 0x1000;
constexpr uint32_t fTgvExpandEnums = 0x2000;
constexpr uint32_t grfTgvDefault = 0x2C01;     // line order, classes, structures and enums expanded
constexpr int tgvSortName = 0, tgvSortLine = 1, tgvSortType = 2, tgvSortSource = 3, tgvUnsorted = 15;

// Entry word: bits 0-22 the symbol's index in its list, 23 changed since the last save, 24-30 the
// display level, 31 emphasised (a long function or a container).
struct TgvEntry {
    Tgl*     ptgl;   // the document's list or one of its child lists (not owned)
    uint32_t w;
};
constexpr uint32_t maskTgvIndex = 0x7fffff;
constexpr uint32_t fTgvChanged = 0x800000;
constexpr int      sTgvLevel = 24;
constexpr uint32_t fTgvEmphasis = 0x80000000u;
inline int  ITgvEntry(const TgvEntry& e) { return (int)(e.w & maskTgvIndex); }
inline int  LevelOfTgvEntry(const TgvEntry& e) { return (int)((e.w >> sTgvLevel) & 0x7f); }

// Outline node: the tree list's node, then the entry's index.
struct TgvNode {
    TrlNode node;
    int32_t iEntry;
};

struct Tgv {
    Plex*    pplEntries;   // TgvEntry, owned; null when the model holds nothing
    Doc*     pdoc;
    Ttm      ttm;          // the owning window's type set
    uint32_t grf;          // flags word; the low four bits the order the entries are in
    Trl*     ptrl;         // the active tree: one of the three below (not owned apart from them)
    Trl*     rgptrl[3];    // cached trees: 0 line and source order, 1 name order, 2 type order
    int32_t  modeTree0;    // the order tree 0 was built in (line and source order differ)
};

void TgvInit(Tgv* ptgv, Doc* pdoc, const Ttm* pttm, uint32_t grf);
void TgvFree(Tgv* ptgv);               // entries and trees; the model becomes empty
bool TgvValid(const Tgv* ptgv);        // entries, an active tree and the document's symbol list
// Builds the model; 1 on success. 0 without a symbol list, when the filter does not compile (the
// error shown once) or when interrupted (everything built is freed).
int  TgvBuild(Tgv* ptgv, const Ttm* pttm, uint32_t grf, Doc* pdoc, const char* szFilter, bool fInterruptible);
// Sorts into mode (source order only from the walk order); 0 when interrupted, when the entries
// cannot take the order or the tree cannot be made. With fBuildTree the mode's tree is made
// (line order reuses its cached tree) and selected.
int  TgvSort(Tgv* ptgv, int mode, bool fBuildTree, bool fInterruptible);
void TgvSelectTree(Tgv* ptgv);
int  TgvBuildTree(Tgv* ptgv, bool fInterruptible);
int  TgvMarkChanges(Tgv* ptgv, bool fInterruptible);
int  TgvMarkEmphasis(Tgv* ptgv, bool fInterruptible);
// 1 "#if", 2 "#else" or "#elif", 3 "#endif", else 0.
inline int TgvDirectiveKind(const Tgle* pe) { return DirectiveKindOfTgle(pe); }

int  CTgvEntries(const Tgv* ptgv);
int  CTgvRows(const Tgv* ptgv);
inline int TgvSortMode(const Tgv* ptgv) { return (int)(ptgv->grf & maskTgvSort); }
// By row (a node of the active tree); null or -1 outside.
TgvEntry* PtgvEntryOfRow(const Tgv* ptgv, int row);
int   ITgvEntryOfRow(const Tgv* ptgv, int row);
Tgle* PtgleOfRow(const Tgv* ptgv, int row);
int   TgvRowState(const Tgv* ptgv, int row);   // 1 expanded with children, 2 collapsed, 3 none
int   TgvRowLevel(const Tgv* ptgv, int row);
// The row holding the entry, -1 when it is not shown.
int   TgvRowOfEntry(const Tgv* ptgv, int iEntry);
// The row whose symbol's range holds the position, the smallest such range; -1 when none.
int   TgvRowAt(const Tgv* ptgv, int32_t ln, int32_t ich);
int   TgvExpandRow(Tgv* ptgv, int row);        // rows added
int   TgvCollapseRow(Tgv* ptgv, int row);      // rows removed
// A chain of namespaces, each with exactly one child, ending in a package: the dotted name into
// szOut (256 bytes) and the package's child list; false (nothing set) otherwise.
bool  TgvBlockName(const Tgle* pe, char* szOut, Tgl** pptglChild);
