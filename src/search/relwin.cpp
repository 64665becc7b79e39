// relwin.cpp: the relation window's and Lookup References' services while neither exists.
#include "search/relwin.h"
#include "commands/cmdhandlers.h"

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

int LookupReferencesOfName(const char* /*szName*/) { return CmdNotAvailable(cmdLookupReferences); }
