// tll.h: location lists (Tll): the locations a lookup or a panel hands on, with a current index.
#pragma once
#include "symbols/tag.h"
#include "toolbox/plex.h"

struct Tll {
    Plex    locs;      // of TagLoc
    int32_t iCur;      // -1 none
};

Tll* TllCreate();                 // room for 50; null when out of memory ("TLL Create failed" is the callers' text)
void FreeTll(Tll* ptll);          // accepts null
inline int CTll(const Tll* ptll) { return ptll ? ptll->locs.count : 0; }
inline TagLoc* PlocAt(const Tll* ptll, int i) { return (TagLoc*)ptll->locs.At(i); }
// 0 for a #-Directive and for a hidden location other than an Alias or Enum Constant; 1 when
// added or already present.
int  FAddToTll(Tll* ptll, const TagLoc* ploc);
int  TllMergeFrom(Tll* ptll, const Tll* pother);
int  FAddNamedToTll(Tll* ptll, const char* szName, int tt);
void TllSortByName(Tll* ptll);
int  CompareTagLocChoice(const TagLoc* pa, const TagLoc* pb);
