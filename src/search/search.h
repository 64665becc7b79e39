// search.h: the search layer's panels as the shell's idle pass sees them, and the references of
// a symbol. UI thread only.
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
// A document closes (before its windows go): the Context window lets go of it. A document's
// symbols were replaced: the Context window shows it again when it shows that document.
void ContextWindowDocClosing(Doc* pdoc);
void ContextWindowDocParsed(Doc* pdoc);
// Before the file is deleted: the Context window lets go of its document when it shows it.
void ContextWindowReleaseFile(const char* szPath);
// With its stored visibility on and no panel yet, the Context window is made and shown (start-up).
void RestoreContextWindow();
// The idle steps of the find bar and the project search bar (neither exists yet).
void FindBarIdleStep();
void SearchProjIdleStep();
// True when the keyboard focus is inside the find bar or the project search bar.
bool FFocusInSearchBars();
// The search statistics for the second status pane ("%d%% skips;  %d%% false finds; %d searched;
// %d found"), into a buffer of cch bytes.
void SearchStatsText(char* szOut, int cch);

// ---- References of a symbol ----

// What a reference search reads of each file. InitRefSearchOptions: case-sensitive, comments and
// string literals skipped, every file of the search.
struct RefSearchOptions {
    int32_t fIgnoreCase;     // the name matches in any case
    int32_t fSkipComments;   // comments are not searched
    int32_t fOnlyComments;   // only comments are searched
    int32_t fSkipDeadCode;   // inactive preprocessor branches are not searched
    int32_t fSkipStrings;    // string literals are not searched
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
// The same as FindReferences (findref.h) with no path to skip.
bool FFindSymbolReferences(const SadInfo* pinfo, bool fInterruptible, bool fFilesOnly, const RefSearchOptions* popt,
                           SymbolRefList* plistOut);
