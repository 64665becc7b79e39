// relwin.cpp: the relation window's services while it does not exist, and Lookup References by name.
#include "search/relwin.h"
#include "search/searchproj.h"
#include "search/search.h"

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

int LookupReferencesOfName(const char* szName) { return LookupReferencesFor(szName) == 0 ? 0 : 1; }

void RelationWindowsProjectChanged(int32_t /*iproj*/) {}
