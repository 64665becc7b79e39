// dd.h: the name dictionary, a name -> 32-bit value map on an Stl (the command-name dictionary,
// the macro interpreter's names). UI thread only.
// With a hash index (a bucket count given) names are appended and looked up through the index,
// ignoring ASCII case; without one they are kept in the name order ignoring case and leading
// underscores, and looked up by binary search.
#pragma once
#include "toolbox/stl.h"

typedef Stl Dd;

// HstlNewHashed(count, cBuckets); the second argument is not used.
Dd* DdNew(int count, int unused, int cBuckets);
inline void FreeDd(Dd* dd) { FreeHstl(dd); }
// Inserts a name (cut at 255) with *pval. With an index: appended, no duplicate check. Without:
// at its place in the order, and a name already present is refused (0, the first value kept).
// 0 also when the list cannot grow.
int FDdInsert(Dd* dd, const char* szName, const int32_t* pval);
Stle* PstleDdLookup(Dd* dd, const char* szName);   // null when absent
int FDdLookup(Dd* dd, const char* szName, int32_t* pval);   // 1 and the value, or 0
