// search.h: search options and the document matcher that finds an expression's matches in a
// document, line by line or, for expressions that span lines, over the document's text view.
// UI thread only.
#pragma once
#include "symbols/sad.h"
#include "toolbox/plex.h"
#include <cstdint>

struct Doc;
class REX;

// The Context Window learns that a project changed or closes (it drops what it showed of it).
void ContextWindowProjectChanged(int32_t iproj);
// The relation windows follow the current project (-1 none); none exists yet.
void RelationWindowsProjectChanged(int32_t iproj);
// The idle pass's Context Window steps: whether it is shown, and its update (stopping at input);
// while it does not exist it is never shown and has nothing to update.
bool FContextWindowVisible();
void ContextWindowIdleUpdate(bool fStopAtInput);
// The idle steps of the find bar and the project search bar (neither exists yet).
void FindBarIdleStep();
void SearchProjIdleStep();
// True when the keyboard focus is inside the find bar or the project search bar.
bool FFocusInSearchBars();
// The search statistics for the second status pane ("%d%% skips;  %d%% false finds; %d searched;
// %d found"), into a buffer of cch bytes.
void SearchStatsText(char* szOut, int cch);

// The search options the document and language layers use.
struct SearchOptions {
    int32_t kind;           // 0 find, 1 replace, 2 find in files, 3 replace in files
    int32_t fRegex;         // the pattern is an expression (else literal text)
    int32_t rexType;        // expression kind 0..3
    int32_t fIgnoreCase;
    int32_t fWholeWord;
    int32_t reuseResults;   // search-results documents: 0 ask, 1 replace, 2 append
    int32_t cContextLines;  // 1..300
    int32_t WrapAround;     // go on from the other end of the document once (default on)
    int32_t FindNonMatch;   // lines without a match are the hits
    int32_t FindOnePerLine; // at most one match per line
    int32_t FindBackward;   // towards the document's start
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

// ---- References of a symbol ----

// What a reference search reads of each file. InitRefSearchOptions: case-sensitive, comments and
// string literals skipped, every file of the search.
struct RefSearchOptions {
    int32_t fIgnoreCase;     // the name matches in any case
    int32_t fSkipComments;   // comments are not searched
    int32_t fOnlyComments;   // only comments are searched
    int32_t fSkipDeadCode;   // inactive preprocessor branches are not searched
    int32_t fSkipStrings;    // string literals are not searched (with one of the comment filters)
    Doc*    pdoc;            // the one document to search, or null
};
void InitRefSearchOptions(RefSearchOptions* popt);

// One reference: where the name stands and the innermost symbol holding it; the file itself
// (type File) when no symbol holds it, and always for a files-only search. container's path is
// the reference's file.
struct SymbolRef {
    int32_t ln, ich;                   // the name's first character
    char    szName[cchSadNameMax + 1]; // the name as it stands there
    SadInfo container;
};

// The references a search found, in file order, then by position. Files that could not be read
// (gone, unreadable, a damaged file record) do not stop the search: they are counted, the first
// is named, and each is written to the log.
struct SymbolRefList {
    Plex    refs{sizeof(SymbolRef), 16, false};   // of SymbolRef
    int32_t cFilesUnread = 0;
    char    szFirstUnread[256] = "";
};
inline int CSymbolRefs(const SymbolRefList* plist) { return plist->refs.count; }
inline SymbolRef* PsymrefAt(const SymbolRefList* plist, int i) { return (SymbolRef*)plist->refs.At(i); }
void EmptySymbolRefList(SymbolRefList* plist);

// Appends the references of the symbol to plistOut: the target it stands for (a prototype,
// placeholder or external declaration is looked up first), searched by the last component of
// its name as a whole word in the project's files (no project: the open documents that are
// neither hidden nor internal; a target local to a function: that function's lines only). Each
// match is looked up where it stands and kept only when it resolves to the target, unless the
// symbol's type is 255 (not found: every match of the name counts). A File gets the references
// of each of its symbols. Interruptible runs give up on pending input. popt null: the defaults.
// False when interrupted, out of memory (error pending) or for a name that cannot be searched
// (empty, or beginning with a digit); what was found until then stays in the list.
bool FFindSymbolReferences(const SadInfo* pinfo, bool fInterruptible, bool fFilesOnly, const RefSearchOptions* popt,
                           SymbolRefList* plistOut);
