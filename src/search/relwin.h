// relwin.h: what the symbol commands use of the relation window and of Lookup References. The
// relation window is not built yet: none is ever active, so a list handed to one is the caller's
// to free, and the options are the defaults. UI thread only.
#pragma once
#include "symbols/srl.h"
#include "symbols/ttm.h"

struct Stl;
struct RelationWindow;
struct TagLoc;

// The active relation window's options for a new tree.
struct RelationOptions {
    Ttm ttmShow;              // the type filter
    SrlMetricFilter filter;   // the metric filter
    const Stl* stlExclude;    // names neither expanded nor added, or null
    bool fExcludeMacros;
    int32_t sortMode, sortWindow;
};
// The active window's options, the defaults (every type, no filter, no sorting) without one.
void GetActiveRelationOptions(RelationOptions* popts);
// The active relation window; null while none exists.
RelationWindow* PrelpalActive();
// The window takes the list (shown, refreshed and locked); false, the list still the caller's,
// without a window.
bool FRelationWindowTakeList(RelationWindow* prw, Srl* psrl);

constexpr int cmdLookupReferences = 295;
// Lookup References for a name (the References buttons of the symbol dialogs): 0 done, 1 closed.
int LookupReferencesOfName(const char* szName);

// Shows the location's relations in the active relation window, made when none exists; 1. While
// relation windows do not exist the request is logged and nothing opens.
int ShowRelationsOfLoc(TagLoc* ploc);
// Test seam: sees every location handed to ShowRelationsOfLoc (null: none).
void SetShowRelationsForTest(void (*pfn)(const TagLoc* ploc));
