// srl.h: relation lists (Srl): a root symbol and the symbols related to it, kept as a tree list
// of 640-byte entries. This module holds the list itself: creation, entries, line shifts,
// copies and the stored image that symbol lists embed.
//
// Stored image (little-endian):
//   0    28   the array header: count, capacity, 640, grow step, 0, 0, flags
//   28   28   the tree-list fields: order-dirty, 640, 72, last serial, 0 x 3
//   56   16   sort mode, window word, reserved, relation type
//   72   640 x count   entries, each:
//        0 node word (level in bits 0-9, bit 10 expanded), 4 order, 8 serial, 12 SadInfo (596),
//        608 line, 612 column, 616 relation added by, 620 relation expanded by,
//        624 child list slot (1 present, 0 absent), 628 window word, 632 repeat, 636 resolved
//   then, for each entry whose slot is 1, its child list in the same form.
#pragma once
#include "symbols/sad.h"
#include "symbols/ttm.h"
#include "toolbox/plex.h"

struct Srl;
struct Tgl;
struct TagLoc;

struct Srle {
    uint32_t node;          // level in bits 0-9, bit 10 expanded
    uint32_t order;
    uint32_t serial;
    SadInfo  info;          // the related symbol
    int32_t  ln;            // where the relation occurs
    int32_t  col;
    int32_t  relAdded;      // relation type by which it was added
    int32_t  relExpanded;   // relation type by which its children were expanded
    Srl*     srlChild;      // own child list, or null
    int32_t  word;
    int32_t  fRepeat;
    int32_t  fResolved;
};

struct Srl {
    Plex     entries;       // of Srle
    int32_t  fOrderDirty;
    uint32_t serialLast;
    int32_t  sortMode;
    int32_t  windowWord;
    int32_t  reserved;
    int32_t  relType;
};

constexpr int cbSrleStored = 640;
constexpr int cbSrlHeaderStored = 72;
constexpr int relNone = 0, relContents = 2, relBaseClasses = 7;

Srl*  SrlNew();                         // empty, sort mode 0, window word 1; null when out of memory
void  FreeSrl(Srl* psrl);               // with every entry's own child list; accepts null
int   CSrle(const Srl* psrl);
Srle* PsrleAt(const Srl* psrl, int i);
// Appends an entry for the symbol at the level; the entry, or null when out of memory.
Srle* PsrleAppend(Srl* psrl, const SadInfo* pinfo, int level, int relAdded);
Srl*  PsrlCopy(const Srl* psrl);        // deep copy; null when out of memory (nothing left)
// Entries at or after ln move by delta (capped at the largest line); child lists follow.
void  SrlShiftLines(Srl* psrl, int32_t ln, int32_t delta);
int   FWriteSrl(const Srl* psrl, Fn fn);
// Reads an image; the list, or null with nothing left allocated. cbLimit bounds what it may
// read; depth bounds the nesting of child lists.
Srl*  PsrlRead(Fn fn, uint32_t cbLimit, int depth);

// ---- Entries as a tree, resolution and contents (what the lookups' base lists need) ----
constexpr uint32_t fSrleExpanded = 0x400;   // bit 10 of the node word
inline int LevelOfSrle(const Srle* pe) { return (int)(pe->node & 0x3FF); }
bool FSameSrlSymbol(const SadInfo* pa, const SadInfo* pb);   // type, levels, name, last instance, ids

// Inserts an entry for the symbol at i (below 0: the end) at the level. An entry repeating a
// sibling just before it is marked repeat and expanded (with fRefuseRepeat nothing is added); one
// repeating its parent is not added; with fDropIfAncestor one repeating any ancestor is removed
// again. The entry, or null (nothing added, or out of memory with the error pending).
Srle* PsrleAdd(Srl* psrl, int i, const SadInfo* pinfo, int level, bool fDropIfAncestor, bool fRefuseRepeat);
bool  FSrleRepeatsAncestor(const Srl* psrl, int i);
// A new list holding the symbol, resolved, as its root; null (nothing kept) when it cannot be
// added or resolved.
Srl*  PsrlNewWithRoot(const SadInfo* pinfo, uint32_t grfLookup, Tgl* ptglScope);
// A prototype, placeholder, reference, alias or external entry is replaced by its target (marked
// resolved); one whose target cannot be found is deleted. Placeholder and namespace entries get
// the instance 255 (any) on their last level. False when deleted or interrupted.
bool  FResolveSrle(Srl* psrl, int i, uint32_t grfLookup, Tgl* ptglScope);
// The declaration such an entry stands for, looked up quietly from the entry's own position.
bool  TagLocResolveTarget(const SadInfo* pinfo, uint32_t grfLookup, TagLoc* plocOut, Tgl* ptglScope);
// Forgets the targets resolved during a lookup; the outermost lookup calls it as it ends.
void  ForgetResolvedTargets();
bool  FTypeRefResolving();   // a type reference is being resolved
bool  FAliasResolving();     // an alias is being resolved

// What one contents expansion needs.
struct SrlExpand {
    Ttm      ttmShow;        // types that may be added
    uint32_t grfLookup;      // for the lookups of the run
    bool     fInterruptible;
    Tgl*     ptglScope;      // used when resolving entries, or null
};
void SrlExpandInit(SrlExpand* pex);   // all types, lookup flags 0x1
// Adds the contained symbols of the location (types of ttmShow, no #-Directive) at i (below 0:
// the end) at the level, relation Contents: from its open document's list, else from its
// project's symbol records. False when interrupted or out of memory; nothing to add is success.
bool  FAddContentsOfLoc(const TagLoc* ploc, Srl* psrl, int i, int level, const SrlExpand* pex);
