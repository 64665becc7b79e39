// relwin.cpp: the relation window's services while it does not exist, and Lookup References by name.
#include "search/relwin.h"
#include "search/search.h"
#include "search/searchproj.h"
#include "symbols/tag.h"
#include "toolbox/erc.h"

namespace {
// Answers for the relation window with fixed results: default options, no active window and no
// list taken. A request for a location's relations goes to the test hook, if one is set, and then
// to the log, while a lookup by name is passed on to the search layer.
void (*pfnShowRelationsTest)(const TagLoc* ploc);
}

void GetActiveRelationOptions(RelationOptions* popts)
{
    TtmSetAllBits(&popts->ttmShow);
    popts->filter = {};
    popts->stlExclude = nullptr;
    popts->fExcludeMacros = false;
    popts->sortMode = popts->sortWindow = 0;
}

RelationWindow* PrelpalActive() { return nullptr; }

bool FRelationWindowTakeList(RelationWindow* prw, Srl* /*psrl*/) { return prw != nullptr && false; }

// Folds every nonzero result into 1.
int LookupReferencesOfName(const char* szName) { return LookupReferencesFor(szName) == 0 ? 0 : 1; }

int ShowRelationsOfLoc(TagLoc* ploc)
{
    if (pfnShowRelationsTest)
        pfnShowRelationsTest(ploc);
    char szName[256];
    TagLocDisplayName(ploc, szName);
    LogMsg("Relations requested: %s", szName);
    return 1;
}

void SetShowRelationsForTest(void (*pfn)(const TagLoc* ploc)) { pfnShowRelationsTest = pfn; }

void RelationWindowsProjectChanged(int32_t /*iproj*/) {}
