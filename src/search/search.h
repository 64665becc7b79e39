// search.h: search options and the document matcher that finds an expression's matches in a
// document, line by line or, for expressions that span lines, over the document's text view.
// UI thread only.
#pragma once
#include <cstdint>

struct Doc;
class REX;

// The Context Window learns that a project changed or closes (it drops what it showed of it).
void ContextWindowProjectChanged(int32_t iproj);

// The search options the document and language layers use.
struct SearchOptions {
    int32_t kind;           // 0 find, 1 replace, 2 find in files, 3 replace in files
    int32_t fRegex;         // the pattern is an expression (else literal text)
    int32_t rexType;        // expression kind 0..3
    int32_t fIgnoreCase;
    int32_t fWholeWord;
    int32_t reuseResults;   // search-results documents: 0 ask, 1 replace, 2 append
    int32_t cContextLines;  // 1..300
};
void InitSearchOptions(SearchOptions* popt, int kind);
void NormaliseSearchOptions(SearchOptions* popt);
SearchOptions* PsearchOptionsGlobal();     // the saved options
int  SearchResultsReuse();                 // their reuse of search-results documents

// A match: its range and the first group's line and characters (group line -1 when the
// expression has no group, the group took no part or it runs over a line end).
struct DocMatch {
    int32_t lnStart, lnEnd;
    int32_t ichStart, ichEnd;
    int32_t lnGroup;
    int32_t ichGroupStart, ichGroupEnd;
};

struct DocMatcher {
    const SearchOptions* popt;
    char    szPattern[256];
    REX*    prex;          // the compiled expression
    bool    fOwnRex;       // compiled by SetDocMatcher (freed with the matcher)
    Doc*    pdoc;
};

void InitDocMatcher(DocMatcher* pm);
// Binds the matcher; compiles the pattern with the options when no expression is given. False
// (error pending) when it does not compile.
bool SetDocMatcher(DocMatcher* pm, const SearchOptions* popt, const char* szPattern, REX* prex, Doc* pdoc);
// The next match at or after (ln, ich) within lines [lnStart, lnEnd]; false when none.
bool FFindNextMatch(DocMatcher* pm, Doc* pdoc, int32_t lnStart, int32_t lnEnd, int32_t ln, int ich, DocMatch* pmatch);
void FreeDocMatcher(DocMatcher* pm);
