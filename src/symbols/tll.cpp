// tll.cpp: location lists.
#include "symbols/tll.h"
#include "symbols/lookup.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include <cstring>
#include <new>

namespace {

// Builds lists of symbol locations without duplicates and orders their entries. Adding one
// location compares it exactly with those present, while merging lists compares loosely, with -1
// standing for an unknown project, record or file. Both paths refuse directives, and hidden
// locations other than aliases and enum constants. The list owns its array of TagLoc, built in
// TllCreate and destroyed in FreeTll.
bool FRefused(const TagLoc* ploc)
{
    int tt = ploc->info.tt;
    return tt == ttDirective || ((ploc->grf & fLocHidden) && tt != ttAlias && tt != ttEnumConstant);
}

int LastInstance(const Sad* psad)
{
    // Compared as unsigned, so an oversized count is cut to cLevelsMax and not turned negative. No
    // levels gives instance 0.
    int c = psad->cLevels > (uint32_t)cLevelsMax ? cLevelsMax : (int)psad->cLevels;
    return c > 0 ? psad->rgInstance[c - 1] : 0;
}

// The part both comparisons share. Types may differ as long as both or neither are files; snippets
// must also have the same itemId.
bool FSameCore(const TagLoc* pa, const TagLoc* pb)
{
    const Sad& a = pa->info.sad;
    const Sad& b = pb->info.sad;
    return a.cLevels == b.cLevels && strcmp(a.szName, b.szName) == 0 && LastInstance(&a) == LastInstance(&b) &&
           (pa->info.tt == ttFile) == (pb->info.tt == ttFile) && pa->info.depth == pb->info.depth &&
           (pa->info.tt != ttSnippet || pa->info.itemId == pb->info.itemId);
}

bool FSamePath(const char* p, const char* q)
{
    for (;; ++p, ++q) {
        // The terminator takes part in the comparison, so a shorter path ends the loop before
        // either string is overrun.
        if (CompareCharFold(*p, *q) != 0)
            return false;
        if (!*p)
            return true;
    }
}

bool FSameExact(const TagLoc* pa, const TagLoc* pb)
{
    const Sad& a = pa->info.sad;
    const Sad& b = pb->info.sad;
    // Here -1 equals only -1, so a location with a known record and one without are both kept.
    if (!FSameCore(pa, pb) || a.projectId != b.projectId || a.rnSym != b.rnSym || a.rnFile != b.rnFile)
        return false;
    // Without a record the place tells symbols apart: a prototype in its class and the
    // definition below the class's placeholder share name, instance and depth.
    return a.rnSym >= 0 || (FSamePath(a.szPath, b.szPath) && pa->info.lnName == pb->info.lnName &&
                            pa->info.ichName == pb->info.ichName);
}

bool FSameLoose(const TagLoc* pa, const TagLoc* pb)
{
    const Sad& a = pa->info.sad;
    const Sad& b = pb->info.sad;
    // This match does not carry over: 5 matches -1 and -1 matches 7, yet 5 does not match 7. What
    // a merge keeps can therefore depend on the order of the entries.
    auto eq = [](int32_t x, int32_t y) { return x == y || x == -1 || y == -1; };
    if (!FSameCore(pa, pb) || !eq(a.projectId, b.projectId) || !eq(a.rnSym, b.rnSym) || !eq(a.rnFile, b.rnFile))
        return false;
    return FSamePath(a.szPath, b.szPath);
}

}  // namespace

Tll* TllCreate()
{
    Tll* ptll = (Tll*)PvAlloc(sizeof(Tll));
    if (!ptll)
        return nullptr;
    // PvAlloc gives raw memory, so the Plex is constructed in place and needs its destructor
    // called by hand before the memory is freed.
    new (&ptll->locs) Plex(sizeof(TagLoc), 50, false);
    if (!ptll->locs.hBlock) {
        ptll->locs.~Plex();
        FreePv(ptll);
        return nullptr;
    }
    ptll->iCur = -1;
    return ptll;
}

void FreeTll(Tll* ptll)
{
    if (!ptll)
        return;
    ptll->locs.~Plex();
    FreePv(ptll);
}

// A location already present also gives 1; 0 means it was refused or could not be stored.
int FAddToTll(Tll* ptll, const TagLoc* ploc)
{
    if (FRefused(ploc))
        return 0;
    for (int i = 0; i < CTll(ptll); ++i)
        if (FSameExact(PlocAt(ptll, i), ploc))
            return 1;
    return ptll->locs.PInsert(-1, 1, ploc) ? 1 : 0;
}

int TllMergeFrom(Tll* ptll, const Tll* pother)
{
    for (int j = 0; j < CTll(pother); ++j) {
        const TagLoc* ploc = PlocAt(pother, j);
        // A refused entry ends the merge with 0, and the entries appended before it stay in the
        // list.
        if (FRefused(ploc))
            return 0;
        bool fPresent = false;
        for (int i = 0; i < CTll(ptll) && !fPresent; ++i)
            fPresent = FSameLoose(PlocAt(ptll, i), ploc);
        if (!fPresent && !ptll->locs.PInsert(-1, 1, ploc))
            return 0;
    }
    return 1;
}

int FAddNamedToTll(Tll* ptll, const char* szName, int tt)
{
    TagLoc loc;
    ClearTagLoc(&loc);
    SadSetSingle(&loc.info.sad, szName, 0);
    loc.info.tt = (uint8_t)tt;
    return FAddToTll(ptll, &loc);
}

void TllSortByName(Tll* ptll)
{
    ptll->locs.Sort([](const void* a, const void* b) {
        return CompareNameSz(((const TagLoc*)a)->info.sad.szName, ((const TagLoc*)b)->info.sad.szName);
    });
}

int CompareTagLocChoice(const TagLoc* pa, const TagLoc* pb)
{
    const SadInfo& a = pa->info;
    const SadInfo& b = pb->info;
    // Enum constants sort shallow first, everything else deep first: depths 2 and 1 give 1 for two
    // constants but -1 otherwise.
    if (a.tt == ttEnumConstant && b.tt == ttEnumConstant)
        return (int)a.depth - (int)b.depth;
    if (a.depth != b.depth)
        return (int)b.depth - (int)a.depth;
    int wa = WeightOfType(a.tt), wb = WeightOfType(b.tt);
    if (wa != wb)
        return wa - wb;
    bool fSameFile = CompareCharFold(a.sad.szPath[0], b.sad.szPath[0]) == 0 && [&] {
        for (const char *p = a.sad.szPath, *q = b.sad.szPath;; ++p, ++q) {
            if (CompareCharFold(*p, *q) != 0)
                return false;
            if (!*p)
                return true;
        }
    }();
    // Within one file the earlier first line wins, except between two type names, which tie at 0
    // like locations in different files.
    if (fSameFile && !(FTtInTtm(ttmTypeName, a.tt) && FTtInTtm(ttmTypeName, b.tt)))
        return a.lnFirst < b.lnFirst ? -1 : a.lnFirst > b.lnFirst ? 1 : 0;
    return 0;
}
