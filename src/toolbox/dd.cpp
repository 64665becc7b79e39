// dd.cpp: the name dictionary.
#include "toolbox/dd.h"
#include <cstring>

// Keeps a name-to-value map on a string list whose bucket count, given at creation, decides on
// each insert and lookup between the hash index and binary search.
Dd* DdNew(int count, int, int cBuckets) { return HstlNewHashed(count, cBuckets); }

int FDdInsert(Dd* dd, const char* szName, const int32_t* pval)
{
    if (dd->cBuckets)
        return FInsertSzInStl(dd, -1, szName, *pval);
    unsigned char st[256];
    int i;
    // A failed search leaves in i the place where the name keeps the order.
    if (FFindStInSortedStl(dd, StCutFromSz(szName, st), &i))
        return 0;
    return FInsertInStl(dd, i, st, *pval);
}

Stle* PstleDdLookup(Dd* dd, const char* szName)
{
    if (dd->cBuckets) {
        // Names were cut at 255 when inserted; the key is cut alike.
        char sz[256];
        unsigned char st[256];
        StCutFromSz(szName, st);
        // st[0] is the length, at most 255, so the text and its zero fit.
        memcpy(sz, st + 1, st[0]);
        sz[st[0]] = 0;
        return PstleHashLookup(dd, sz, false);
    }
    int i;
    return FFindSzInSortedStl(dd, szName, &i) ? PstleAt(dd, i) : nullptr;
}

int FDdLookup(Dd* dd, const char* szName, int32_t* pval)
{
    Stle* pstle = PstleDdLookup(dd, szName);
    if (!pstle)
        return 0;
    *pval = pstle->val;
    return 1;
}
