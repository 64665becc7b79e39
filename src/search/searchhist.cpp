// searchhist.cpp: the search strings and histories of the workspace file.
#include "search/searchhist.h"
#include "toolbox/plex.h"
#include "toolbox/stl.h"
#include <cstring>

// Keeps the search strings and three history lists in memory, and carries the lists to and from a
// file as a count followed by records of id and list. The slots own their lists, and a list that
// is read replaces and frees the one before it.
SearchStrings searchStrings;

namespace {

Stl* rgstlHistory[3];

}  // namespace

void SearchStringsReset() { memset(&searchStrings, 0, sizeof searchStrings); }

Stl* PstlSearchHistory(int ihist)
{
    return ihist >= 1 && ihist <= 3 ? rgstlHistory[ihist - 1] : nullptr;
}

bool FSetSearchHistory(int ihist, Stl* stl)
{
    if (ihist < 1 || ihist > 3)
        return false;
    Stl*& slot = rgstlHistory[ihist - 1];
    // Setting the list already held must not free it, or the slot would keep a dead pointer.
    if (slot != stl)
        FreeHpl(slot);
    slot = stl;
    return true;
}

bool SearchHistoriesWrite(Fn fn)
{
    uint32_t c = 3;
    if (!FWriteFn(fn, &c, 4))
        return false;
    for (uint32_t id = 1; id <= 3; ++id) {
        Stl* stl = rgstlHistory[id - 1];
        Stl* stlEmpty = nullptr;
        // An empty slot is written as a temporary empty list, so three records always follow the
        // count.
        if (!stl && !(stl = stlEmpty = HstlNew(0)))
            return false;
        bool fOk = FWriteFn(fn, &id, 4) && FWriteStl(stl, fn);
        FreeHpl(stlEmpty);
        if (!fOk)
            return false;
    }
    return true;
}

bool SearchHistoriesRead(Fn fn)
{
    uint32_t c;
    if (!FReadFn(fn, &c, 4))
        return false;
    for (uint32_t i = 0; i < c; ++i) {
        uint32_t id;
        if (!FReadFn(fn, &id, 4) || id < 1 || id > 3)
            return false;
        Stl* stl = HstlReadFromFile(fn);
        if (!stl)
            return false;
        FSetSearchHistory(static_cast<int>(id), stl);
    }
    return true;
}
