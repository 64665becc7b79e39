// trl.h: tree lists (Trl): a tree kept flat in a Plex, the nodes in pre-order (each followed by
// its subtree), each carrying its depth. Nothing points from node to node: parent, children and
// siblings follow from the levels of neighbouring elements, so a tree shows as list rows, saves
// as a Plex image and expands lazily (children inserted after a node, deleted on collapse).
// UI thread only.
//
// Stored header: the Plex header, then
//   offset  size  field
//   28      4     fOrderDirty: order words to be renumbered before the next sort (1 when created)
//   32      4     cbNode: element size (copy)
//   36      4     cbHeader: header size (copy)
//   40      4     serialLast: last serial number given
//   44      ...   reserved, zero (the header is at least 56 bytes)
// Node (at least 12 bytes): node word (bits 0-9 the level, signed 10-bit; bit 10 fExpanded),
// order word (position at the last renumbering), serial (1, 2, 3 ... in order of insertion);
// then the owner's data.
//
// Relations: the subtree of i runs over the following nodes deeper than i; i has children when
// i + 1 is deeper; the parent is the nearest earlier shallower node; the next sibling is the
// first later node at i's level before any shallower one.
#pragma once
#include "toolbox/plex.h"
#include <cstring>

constexpr int cbTrlHeaderMin = 56;
constexpr int cbTrlNodeMin = 12;
constexpr uint32_t fTrlExpanded = 0x400;

struct Trl : Plex {
    int32_t fOrderDirty;     // order words must be renumbered before the next sort
    int32_t cbNode;          // element size (copy)
    int32_t cbHeader;        // header size (copy)
    int32_t serialLast;      // last serial number given
    uint8_t rgbReserved[12]; // zero; a larger header's further bytes follow
};

struct TrlNode {
    uint32_t nodeWord;       // bits 0-9 level (signed), bit 10 fExpanded
    int32_t  order;          // position at the last renumbering
    int32_t  serial;         // unique within the list
};

inline int LevelOfTrlNode(const void* pnode)
{
    uint32_t w;
    memcpy(&w, pnode, 4);
    return (int32_t)(w << 22) >> 22;
}
inline bool FTrlNodeExpanded(const void* pnode) { return (((const TrlNode*)pnode)->nodeWord & fTrlExpanded) != 0; }
inline TrlNode* PTrlNode(const Trl* trl, int i) { return (TrlNode*)trl->At(i); }
inline int LevelOfTrl(const Trl* trl, int i) { return LevelOfTrlNode(trl->At(i)); }

// Header size below 56 and node size below 12 are raised to those. Null when out of memory.
Trl* TrlNew(int cbHeader, int cbNode, int capacity, bool fShrink);
inline void FreeTrl(Trl* trl) { FreeHpl(trl); }
// Inserts n nodes at i (negative = at the end), copied from pv or zeroed, each with node word =
// level, order 0 and the next serial. The first new node, or null when the list cannot grow.
void* TrlInsertNode(Trl* trl, int i, int n, const void* pv, int level);
inline void TrlMarkOrderDirty(Trl* trl) { trl->fOrderDirty = 1; }
void TrlRenumberOrder(Trl* trl);            // every order word = the node's index
int  ITrlOfSerial(const Trl* trl, int serial);   // -1 when none

void* TrlNextSibling(const Trl* trl, const void* pnode);   // null when none
int   ITrlNextSibling(const Trl* trl, int i);               // -1 when none
void* PTrlPrevSibling(const Trl* trl, const void* pnode);  // null when none
void* TrlFirstChild(const Trl* trl, const void* pnode);    // null when none
bool  FTrlHasChildren(const Trl* trl, const void* pnode);
bool  FTrlHasChildrenAt(const Trl* trl, int i);
void* PTrlParent(const Trl* trl, const void* pnode);       // null for a root
int   ITrlParent(const Trl* trl, int i);                    // -1 for a root
// True when the first node is the second or one of its ancestors.
bool  FTrlIsAncestor(const Trl* trl, const void* pnodeAnc, const void* pnode);
bool  FTrlIsAncestorAt(const Trl* trl, int iAnc, int i);
void* PTrlAfterSubtree(const Trl* trl, const void* pnode); // may be the end (PLimPl)
int   ITrlAfterSubtree(const Trl* trl, int i);              // count when the subtree runs to the end
inline int CTrlSubtreeSpan(const Trl* trl, int i) { return ITrlAfterSubtree(trl, i) - i; }
inline int CTrlDescendants(const Trl* trl, int i) { return ITrlAfterSubtree(trl, i) - i - 1; }
// The next node at exactly level after i, over nodes at least that deep; -1 otherwise.
int   TrlNextAtLevel(const Trl* trl, int i, int level);
// 1 has children; 3 expanded and found empty; 2 not expanded yet.
int   TrlNodeState(const Trl* trl, int i);
int   TrlCollapseNode(Trl* trl, int i);     // deletes the descendants, clears fExpanded; how many went
void  DeleteTrlSubtree(Trl* trl, int i);   // the node and its subtree
// Collapses every expanded node whose next node is deeper than level.
void  TrlCollapseBelowLevel(Trl* trl, int level);

// Expansion walk. The callback inserts node i's children right after it; 1 goes on, 0 stops.
struct TrlExpand;
typedef int (*PfnTrlExpand)(Trl* trl, int i, TrlExpand* pte);
constexpr uint32_t fTrlExpandInterrupt = 0x4;   // stop (result 0) when the interrupt check fires
constexpr uint32_t fTrlExpandCancel = 0x8;      // end (result 1) when the progress dialog is cancelled
struct TrlExpand {
    uint32_t     flags;       // the two bits above; bits 0 and 1 are set by default and not used
    PfnTrlExpand pfnExpand;   // inserts a node's children
    int32_t      depth;       // levels below the start node that are expanded
    int32_t      levelBase;   // the start node's level (set by the walk)
};
void InitTrlExpand(TrlExpand* pte);   // flags 3, a callback that does nothing and returns 1, depth 0
// Expands, from iStart, every unexpanded node less than depth levels below the start node,
// visiting children as they are inserted. 1 when the walk ended, 0 when stopped.
int  FTrlExpandToDepth(Trl* trl, int iStart, TrlExpand* pte);
int  CTrlExpansionsRunning();   // expansion walks in progress
// The walk's stop tests: the interrupt check and the progress dialog's cancel poll live in
// modules above this one, which install them here. Null: never stop.
void SetTrlStopTests(bool (*pfnInterrupt)(), bool (*pfnCancel)());

// Sorts; each first renumbers the order words when fOrderDirty is set. Comparisons get two nodes.
void SortTrlTree(Trl* trl, PfnCompare pfn);          // siblings under every parent, stable
void SortTrlUnder(Trl* trl, int i, PfnCompare pfn);  // the same below node i
void SortTrlFlat(Trl* trl, PfnCompare pfn);          // all nodes as a flat array
void SortTrlChildrenFlat(Trl* trl, int i, PfnCompare pfn);   // i's descendants as one flat range
// TrlCollapseBelowLevel, then each run from a node at exactly level over nodes at least that deep
// is sorted as a flat range.
void SortTrlLevelRuns(Trl* trl, int level, PfnCompare pfn);
