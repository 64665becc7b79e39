// sthist.cpp: the search strings and the three histories of the workspace file.
#include "search/sthist.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include "toolbox/plex.h"
#include "toolbox/stl.h"
#include <cstring>

// Keeps the search strings and three histories that the workspace file stores. The histories sit
// in rgstlHistory at identifier minus 1 and are created on the first addition or replaced when a
// file is read. Additions go through AddToHistory, which keeps the newest text at index 0, and
// writing and reading pair each list with its identifier.
SearchStrings searchStrings;

namespace {

Stl* rgstlHistory[3];
constexpr int cHistoryInitial = 30;
constexpr int cHistoryFull = 50;   // an insertion that reaches it drops the last entry

const char* PchPastUnderscores(const char* pch)
{
    while (*pch == '_')
        ++pch;
    return pch;
}

bool FSameEntry(const char* a, const char* b, bool fCaseSensitive)
{
    a = PchPastUnderscores(a);
    b = PchPastUnderscores(b);
    return fCaseSensitive ? strcmp(a, b) == 0 : FEqualSzNoCase(a, b);
}

Stl* PstlEnsured(int ihist)
{
    // A reference to the slot, so that a new list is stored there. When creation fails the slot
    // stays null, and AddToHistory then returns 0.
    Stl*& slot = rgstlHistory[ihist - 1];
    if (!slot)
        slot = HstlNew(cHistoryInitial);
    return slot;
}

}  // namespace

int AddToHistory(Stl* stl, const char* sz, bool fCaseSensitive)
{
    if (!stl || !sz || strlen(sz) < 2)
        return 0;
    char szCut[256];
    // Cut to 255 bytes before comparing, so that a longer text matches the entry stored from it
    // earlier.
    snprintf(szCut, sizeof szCut, "%s", sz);
    for (int i = 0; i < stl->count; ++i) {
        char szOld[256];
        GetStlSz(stl, i, szOld);
        if (!FSameEntry(szOld, szCut, fCaseSensitive))
            continue;
        // A swap, not a move to the front: with A, B, C, adding C gives C, B, A.
        if (i > 0)
            SwapStlEntries(stl, 0, i);
        return 1;
    }
    if (!FInsertSzInStl(stl, 0, szCut, 0))
        return 0;
    // With 49 entries the insertion makes 50 and the last one goes, leaving 49.
    if (stl->count >= cHistoryFull)
        DeleteFromStl(stl, stl->count - 1);
    return 1;
}

int AddFileNameHistory(const char* sz) { return AddToHistory(PstlEnsured(ihistFileNames), sz, false); }
int AddSymbolHistory(const char* sz) { return AddToHistory(PstlEnsured(ihistSymbolNames), sz, true); }
int AddSearchHistory(const char* sz) { return AddToHistory(PstlEnsured(ihistSearchStrings), sz, true); }

void FillComboFromHistory(HWND hwnd, int pos, const Stl* stl)
{
    if (!hwnd || !stl)
        return;
    for (int i = 0; i < stl->count; ++i) {
        char sz[256];
        GetStlSz(stl, i, sz);
        SendMessageTextUtf8(hwnd, CB_INSERTSTRING, (WPARAM)(pos < 0 ? -1 : pos), sz);
        if (pos >= 0)
            ++pos;
    }
}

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
    // Setting the list that is already there must not free it.
    if (slot != stl)
        FreeHpl(slot);
    slot = stl;
    return true;
}

bool WriteHistories(Fn fn)
{
    uint32_t c = 3;
    if (!FWriteFn(fn, &c, 4))
        return false;
    for (uint32_t id = 1; id <= 3; ++id) {
        Stl* stl = rgstlHistory[id - 1];
        Stl* stlEmpty = nullptr;
        // stlEmpty is set only for a missing list, so the FreeHpl below releases the temporary and
        // leaves a stored history alone.
        if (!stl && !(stl = stlEmpty = HstlNew(0)))
            return false;
        bool fOk = FWriteFn(fn, &id, 4) && FWriteStl(stl, fn);
        FreeHpl(stlEmpty);
        if (!fOk)
            return false;
    }
    return true;
}

bool ReadHistories(Fn fn)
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
