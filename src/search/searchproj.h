// searchproj.h: Search Project and Lookup References: one dialog and one run over the open
// project's files with one of the four search methods, the fourth (Look Up Reference) listing
// only the real references of a symbol; and the same reference lookup for other subsystems and
// the macro language. Results go into the search-results buffer. UI thread only.
#pragma once
#include <cstdint>

struct Doc;
struct SearchOptions;
struct TagRef;

constexpr int cmdSearchProject = 464;
constexpr int cmdLookupRefs = 295;

// The scopes of the "Search In" list besides a document type's index.
constexpr int32_t scopeAllProjectFiles = -3, scopeCurrentFile = -2, scopeSelectedFiles = -1;

// The dialog: title, the first find text, the symbol reference it was opened for (null: none),
// the options instance it edits. 0 after a search, 2 when closed or failed.
int SearchProjectDialog(const char* szTitle, const char* szInitial, const TagRef* pref, SearchOptions* popt);
// One run: the expression by the options' method over the scope's files into pdocResults (null:
// the search-results buffer). 1 when the search ran to its end, 0 when it ended early or found
// nothing to search.
int SearchProjectRun(const char* szExpression, const TagRef* pref, const SearchOptions* popt, int32_t scope,
                     Doc* pdocResults);
// Lookup References for a name at the current position (a name with "." keeps "Smart Reference
// Matching" on for later lookups): the dialog. 0 done, 2 closed.
int LookupReferencesFor(const char* szName);
// The macro language's reference search: the Lookup References options with TouchFiles as
// given, every project file, no dialog, results into pdocResults. 1 done, 0 not.
int SearchRefsInto(const char* szName, bool fTouch, Doc* pdocResults);
inline int SearchForRefsIntoDoc(const char* szName, Doc* pdocResults, bool fTouch)
{
    return SearchRefsInto(szName, fTouch, pdocResults);
}

// Commands 295 (Lookup References...), 347 (Smart Rename...) and 464 (Search Project...).
int RefSearchCmd(int icmd);
