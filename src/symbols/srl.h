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
#include "toolbox/plex.h"

struct Srl;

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
