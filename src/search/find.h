// find.h: the options record of every search, its four kept instances with their XML form, and
// the document search engine. A search run holds a copy of the options, the compiled pattern and
// the state of one search or replace: it finds the next match forward or backward in a document
// (once around its end when the options ask), or the next one a source window shows, passing over
// the lines its folded blocks hide; it replaces matches in a range as one edit. The document
// services (FindPatternInRange, FindPatternInDoc, ReplaceInDoc) each run a search of their own;
// the bracket and character-set scanners serve the editing and display layers. UI thread only.
#pragma once
// The system's ReplaceFile macro would rename SearchRun::ReplaceFile in some files only.
#include <windows.h>
#undef ReplaceFile
#include "doc/car.h"
#include "symbols/sad.h"
#include <cstdint>

typedef int Fn;   // open file number (file.h)

struct Doc;
struct HeapBlock;
struct Sel;
struct Sln;
struct Sw;
struct XmlNode;
struct SymbolRefList;
struct RefSearchOptions;
class REX;

// ---- Options ----

// Methods (SearchMethod) and the engine types of RegexType are named in XML by these tables.
enum : int32_t { smSimple = 0, smRegex = 1, smKeyword = 2, smReference = 3 };
extern const char* const rgszSearchMethod[];   // "Simple String", ... null-ended
extern const char* const rgszRegexType[];      // "Corlith", ... null-ended

// One plain record of 32-bit words, compared word by word after a dialog. Words 14, 17 and 18
// carry nothing but keep the record's shape.
struct SearchOptions {
    int32_t IgnoreCase;
    int32_t UseRegexp;
    int32_t WrapAround;
    int32_t SelectMatch;
    int32_t ReplaceConfirm;
    int32_t ReplaceConfirmFile;
    int32_t FindNonMatch;
    int32_t ResultFileName;
    int32_t ResultLineNumber;
    int32_t ResultLineText;
    int32_t FindOnePerLine;
    int32_t FindBackward;
    int32_t ResultNormalizeFileNames;
    int32_t ResultSourceLinks;
    int32_t Word14;              // 1 by every default
    int32_t FindWholeWords;
    int32_t TouchFiles;
    int32_t Word17, Word18;
    int32_t ShowResults;
    int32_t ReplacePreserveCase;
    int32_t SkipComments;
    int32_t OnlyComments;
    int32_t FindExactReference;
    int32_t SkipDeadCode;
    int32_t FindWordVariations;
    int32_t ReplaceInReadOnlyFiles;
    int32_t FindSubdirs;
    int32_t SkipStrings;
    int32_t ResultContainer;
    int32_t FindFragments;
    int32_t SearchMethod;        // sm*
    int32_t LinesOfContext;      // keyword-expression span, 1..300
    int32_t RegexType;           // rexOwn .. rexPcreMulti

    // The instance's element under parent, named szElement ("Search", "LookupReferences",
    // "SearchProject", "SmartRename"): its keys only. 1, or 0 when memory runs out.
    int SaveXml(const char* szElement, XmlNode* pparent) const;
    // 0, the record untouched, when the element is missing; else the record is reset to the
    // instance's base defaults and every key read (a missing one as the instance says).
    int LoadXml(const char* szElement, const XmlNode* pparent);
};
constexpr int cwSearchOptions = 34;
static_assert(sizeof(SearchOptions) == cwSearchOptions * 4, "one word per option");

void SetDefaultSearchOptions(SearchOptions* popt, int method);
// Before a search that writes a results buffer.
void NormalizeSearchOptions(SearchOptions* popt);
// Word by word, every word compared.
bool FSearchOptionsEqual(const SearchOptions* pa, const SearchOptions* pb);

// The four kept instances.
enum class SearchKind { Search, LookupReferences, SearchProject, SmartRename, Count };
SearchOptions* PsearchOptions(SearchKind kind);
inline SearchOptions* PsearchOptionsGlobal() { return PsearchOptions(SearchKind::Search); }
const char* SzSearchKindElement(SearchKind kind);   // its XML element name
// The start-up defaults of all four (before the configuration is read).
void ResetSearchOptionInstances();

// ---- The engine ----

// A start index there means the end of the line: a forward search starts at the next line.
constexpr int32_t ichSearchLineEnd = 4096;
constexpr int cSearchGroupsMax = 20;
constexpr int cchSearchLineMax = 4091;   // a replaced line may not grow past this

// SearchRun::grf.
constexpr uint32_t fSearchOneWord = 0x1;       // the pattern is one indexable word
constexpr uint32_t fSearchLexFilter = 0x2;     // lines are read through the language's filter
constexpr uint32_t fSearchBackground = 0x4;    // pending input interrupts; the status bar is left alone
constexpr uint32_t fSearchNoDisplay = 0x8;     // no results display
constexpr uint32_t fSearchRefsContainers = 0x40;
constexpr uint32_t fSearchRefsFiles = 0x80;
constexpr uint32_t fSearchQuiet = 0x100;       // a service's run: no status, never cancelled

constexpr int32_t idtAnySearch = -3;   // the type filter of every document type

// Confirmation keys of "Replace ? ".
constexpr int keyReplaceYes = 3, keyReplaceNo = 4, keyReplaceCancel = 2, keyReplaceAll = 82;

struct KeyTerms;

// The confirmation state of a replacement pass over reference locations.
struct ReplaceConfirmState {
    bool    fDialog;      // the "Replace ? " dialog is held (EndConfirmReplace lets it go)
    bool    fAsk;         // ask before each replacement (until All)
    int32_t lnListed;     // the last line listed in the results, of pdocListed
    Doc*    pdocListed;
    bool    fCancelled;
};
void EndConfirmReplace(ReplaceConfirmState* pconfirm);

struct SearchRun {
    SearchOptions opt;              // the run's own copy
    uint32_t grf;                   // fSearch*
    int32_t  idtFilter;             // idtAnySearch, or the one document type the file loops search
    REX*     prex;                  // the compiled pattern: the caller's, or compiled by Setup
    bool     fOwnRex;               // compiled by Setup, freed by Free
    KeyTerms* pterms;               // keyword terms (the caller's), or null
    char     szPattern[256];
    char     szReplace[256];
    uint32_t wordHash;              // 0xFFFFFFFF when none
    Doc*     pdocResults;           // the results document, or null
    int32_t  clnResultsStart;       // its line count when the run started
    int32_t  cMatches;              // matches found (replacements made) by the run's loops
    SymbolRefList* prefs;           // collected reference locations, or null
    SadInfo  target;                // the looked-up symbol of the reference check
    uint32_t grfLookup;             // lookup flags of the reference check
    int32_t  cFilesMatched, cFilesSearched;
    int32_t  ercLast;
    void*    perrors;               // the file loops' error list, or null
    char     szFileSpec[256];       // subdirectory descent ("" = "*")
    char     szSkipPath[256];
    bool     fInterrupted;          // the last search was cancelled or interrupted
    bool     fSymbolsReady;         // the document's symbols were brought up to date this run
    Doc*     pdocSymbols;           // ... for this document
    int32_t  cGroups;               // groups of the last match, in rggroup
    Car      rggroup[cSearchGroupsMax];   // their ranges; fExtended 0 for a group that took no part

    // Clears the run: the method-0 options, no pattern, every document type, lookup flags 1.
    void Init();
    // Copies the options (FindExactReference only for method 3) and keeps the pattern; compiles
    // it with the options when prex is null. 1 when a lexical filter is needed, else 0; -1 when
    // the pattern does not compile (error pending).
    int  Setup(const SearchOptions* popt, const char* szPatternIn, REX* prexIn, Doc* pdocResultsIn);
    // A keyword-expression run over the parsed terms: method 2, no compiled pattern; the word
    // index is used when a term has a hash. 1 when a lexical filter is needed, else 0.
    int  SetupKeywords(const SearchOptions* popt, const char* szExpression, KeyTerms* ptermsIn, Doc* pdocResultsIn);
    int  SetupReplace(const SearchOptions* popt, const char* szPatternIn, const char* szReplaceIn, REX* prexIn,
                      Doc* pdocResultsIn);
    // The next match from (ln, ich): backward down to lnLower with FindBackward, else forward to
    // the document's end; once around the end with WrapAround. False when there is none or the
    // run was cancelled (fInterrupted).
    bool Find(Doc* pdoc, int32_t lnLower, int32_t ln, int32_t ich, Sel* psel);
    // Forward from (ln, ich) over the lines before lnEnd (the line count searches to the end).
    bool FindForward(Doc* pdoc, int32_t ln, int32_t ich, int32_t lnEnd, Sel* psel);
    // Find in the window's document, passing over matches on lines its folded blocks hide: forward
    // the search goes on after the hidden lines, backward on the block's first line.
    bool FindVisible(Sw* psw, int32_t lnLower, int32_t ln, int32_t ich, Sel* psel);
    // Replaces every (confirmed) match from lnFirst up to the lines before lnEnd, in one edit.
    // 1, or 0 when cancelled, refused or failed (what was replaced stays, one undo step).
    int  ReplaceInRange(Doc* pdoc, int32_t lnFirst, int32_t lnEnd);
    void Free();   // the pattern compiled by Setup and the error list; the run can be set up again

    // ---- Over files, into the results document (searcher.cpp, searcher.h) ----
    // Lists every match of [lnFirst, lnEnd) into the results document (one line per matching
    // line). False when interrupted or out of memory.
    bool ListMatches(Doc* pdoc, int32_t lnFirst, int32_t lnEnd);
    // Whether a file not open as a document may hold a match: false only when its bytes lack the
    // text every match holds, so that the file need not be opened. *pfnHeld: the file held open
    // for the load that follows (the caller closes it after), or fnNil.
    bool FFileMayMatch(const char* szPath, Fn* pfnHeld);
    // Searches one file: an open document in memory, else opened hidden and closed again. False
    // when the run must stop (interrupted, low memory); a file that cannot be opened is an error.
    bool SearchFile(const char* szPath);
    // The file loop over a file-name table; folders with FindSubdirs are walked. False when
    // cancelled or interrupted.
    bool SearchFileList(const HeapBlock* hstb);
    // The same over chosen entries of the table.
    bool SearchFileIndexes(const int32_t* rgi, int ci, const HeapBlock* hstb);
    // Replaces in one file as the replace loop does: 1 go on, 0 the loop ends.
    int  ReplaceFile(const char* szPath);
    // The replace loop over chosen entries (ci < 0: every entry). 1, or 0 when it ended early.
    int  ReplaceFileIndexes(const int32_t* rgi, int ci, const HeapBlock* hstb);
    void AddError(const char* szPath, const char* szMessage);
    int  CErrors() const;
    // The error block at the end of the results (opened by its path when the run has none).
    void WriteErrors();
    // The summary over the header's marker, the links published, the buffer shown and parsed,
    // then the error block.
    void FinishResults(Doc* pdocResultsIn, int32_t lnHeader);

    int32_t  lnListedLast;          // the last matching line listed, in pdocListed
    Doc*     pdocListed;
    bool     fNoMoreLinks;          // a link could not be made: no more in this run
    bool     fLowMemory;            // the run ended for want of memory
    bool     fInFileLoop;           // the loops' own bookkeeping is on (counts, error list)

    // A reference search for the symbol (target already resolved): its last name component,
    // plain, case-sensitive unless the filter says, whole words; the reference check on unless
    // its type is "not found". -1 when the pattern does not compile.
    int  SetupFromSymbol(const SadInfo* ptargetIn, const RefSearchOptions* pfilter, bool fBackground, bool fFilesOnly,
                         const char* szSkipPathIn);
    // The renaming run: the reference search's options with the SmartRename instance's (popt),
    // the new name as replacement, results into pdocResultsIn (or none).
    int  SetupSymbolRename(const SadInfo* ptargetIn, const SearchOptions* popt, const char* szNewName,
                           Doc* pdocResultsIn);
    // The replacement passes of Smart Rename: over the references in every file, and over a
    // function's local in its own document. 1 done, 0 cancelled, -1 failed (said).
    int  RenameReferences();
    int  RenameLocal();
    // Asks (with the confirmation state) whether the match is replaced, listing its line, as it
    // stands before the change, in the results. True to replace.
    bool ConfirmReplace(Doc* pdoc, const Sel* psel, const Sln* psln, struct ReplaceConfirmState* pconfirm);

    // Why the last ReplaceInRange gave 0: the replacement did not parse (nothing changed).
    bool fBadReplacement;

private:
    // Text every match holds (cchSkip 0: none): stored lines without it are passed over many at
    // a time. Lines of a file that could not be read are searched one by one.
    char     szSkip[64];
    int32_t  cchSkip;
    bool     fSkipUpper;
    Doc*     pdocSkipFailed;
    int32_t  lnSkipFailedFirst, lnSkipFailedLim;
    uint32_t tickCancelPolled;      // the last cancel check that asked the system

    bool FSkipUsable(bool fFilter) const;
    int32_t LnNextCandidate(Doc* pdoc, int32_t ln, int32_t lnEnd);
    int32_t LnPrevCandidate(Doc* pdoc, int32_t ln, int32_t lnLower);
    bool FSkipFailedAt(Doc* pdoc, int32_t ln) const;
    void NoteSkipFailed(Doc* pdoc, int32_t lnFirst, int32_t lnLim);
    bool FindLines(Doc* pdoc, int32_t ln, int32_t ich, int32_t lnEnd, Sel* psel);
    bool FindBuffer(Doc* pdoc, int32_t ln, int32_t ich, int32_t lnEnd, int32_t lnStop, int32_t ichStop, Sel* psel);
    bool FindBack(Doc* pdoc, int32_t lnLower, int32_t ln, int32_t ich, Sel* psel);
    bool FindBackOnce(Doc* pdoc, int32_t lnLower, int32_t ln, int32_t ich, int32_t lnStop, int32_t ichStop,
                      Sel* psel);
    bool FHitAccepted(Doc* pdoc, int32_t ln, int ich);
    bool FCancelCheck();
    void PrepareSymbols(Doc* pdoc);
    void KeepLineGroups(int32_t ln, int cch);
    void BeginStatus();
    void EndStatus();
};

// The reference check: the match at (ln, ich) stands for the symbol. *pfFailed when interrupted.
bool FMatchRefersTo(Doc* pdoc, int32_t ln, int ich, const SadInfo* ptarget, bool fInterruptible, bool* pfFailed);

// ---- Document services, each with a run of its own ----

// Forward from (lnStart, ichStart): 1 when a match starts before (lnEnd, ichEnd) (in *psel), 0
// when none, -1 for a bad pattern.
int FindPatternInRange(Doc* pdoc, const char* szPattern, int32_t lnStart, int32_t ichStart, int32_t lnEnd,
                       int32_t ichEnd, bool fCaseSensitive, int32_t rexType, bool fRegex, bool fWholeWords, Sel* psel);
int FindPatternInDoc(Doc* pdoc, const char* szPattern, int32_t lnStart, int32_t ichStart, bool fCaseSensitive,
                     int32_t rexType, bool fRegex, bool fWholeWords, Sel* psel);
// The number of replacements in lines lnFirst up to before lnEnd; -1 for a bad pattern, -2 when
// the replacing failed or was cancelled.
int ReplaceInDoc(Doc* pdoc, const char* szPattern, const char* szReplace, int32_t lnFirst, int32_t lnEnd,
                 bool fIgnoreCase, int32_t rexType, bool fRegex, bool fWholeWords, bool fConfirm);

// ---- Scanners ----

// From (*pln, *pich) to the close character that ends the block, over text of the start's class
// only (comments and strings, or code). The start position itself counts; depth is the nesting
// already open (0: the start is the open character). For "(", "<", "{", "[" the depth must fall
// back to zero; any other open character ends at its next close character. A forward start past
// a line's end, with a depth, goes on at the next line. clnReach limits the lines scanned (0: no
// limit). Backward mirrors it (the close character raises the depth).
bool FindMatchingCharForward(Doc* pdoc, int32_t* pln, int32_t* pich, char chOpen, char chClose, Sln* psln, int depth,
                             int32_t clnReach = 0);
bool FindMatchingCharBackward(Doc* pdoc, int32_t* pln, int32_t* pich, char chOpen, char chClose, Sln* psln, int depth,
                              int32_t clnReach = 0);
inline bool FindMatchingCharForward(Doc* pdoc, int32_t* pln, int32_t* pich, char chOpen, char chClose, Sln* psln)
{
    return FindMatchingCharForward(pdoc, pln, pich, chOpen, chClose, psln, 0);
}
inline bool FindMatchingCharBackward(Doc* pdoc, int32_t* pln, int32_t* pich, char chOpen, char chClose, Sln* psln)
{
    return FindMatchingCharBackward(pdoc, pln, pich, chOpen, chClose, psln, 0);
}
// The first character of szSet at or after (*pln, *pich); every cln lines (0: never) the scan
// stops when FCheckInterrupt reports pending work. False when none or stopped.
bool FindCharInSet(Doc* pdoc, int32_t* pln, int32_t* pich, const char* szSet, Sln* psln, int32_t clnCheck);
