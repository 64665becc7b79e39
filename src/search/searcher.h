// searcher.h: searches and replacements over many files, listed into the search-results buffer.
//
// The buffer is an ordinary document with the results flag and the "Search Results" type, one
// per project ("<project data path>.SearchResults") or, with no project, one per running
// instance ("Sr<process id>.SearchResults" in the temporary folder). Each search appends:
//   ---- <pattern, at most 50 bytes> Matches (<summary>) ----
//   <container> in <path> line <n> : <text>        one line per matching line, with a link
//   ...
//   ---- <pattern> Search Errors Encountered (<n>) ----   only when some file failed
//   The following <n> files could not be processed:
//   <path> : <message>
// The header holds "#count#" while the run goes on; FinishResults writes the summary over it.
//
// The file loops themselves are SearchRun's members (find.h): ListMatches, SearchFile,
// SearchFileList, SearchFileIndexes, ReplaceFile, ReplaceFileIndexes, AddError, WriteErrors and
// FinishResults. A caller sets a run up (Setup, SetupReplace or SetupKeywords) with the document
// OpenSearchResults gave, runs a loop and ends with FinishResults, or calls SearchFilesIntoResults
// for all of it. UI thread only.
#pragma once
#include "search/find.h"
#include <cstdint>

struct Doc;
struct HeapBlock;

// The texts the loops write and test against.
extern const char szSrCountMarker[];      // "#count#"
extern const char szSrCannotOpen[];       // "File could not be opened."
extern const char szSrReadOnly[];         // "Can't save replacement because the file is read-only."
extern const char szSrSaveFailed[];       // "Can't save replacement: %s" (the system's reason)
constexpr int cchSrPatternMax = 50;       // the header's pattern, cut on a whole character
constexpr int cchSrLineMax = 4092;        // a results line, cut on a whole character

// The results buffer's path for the current project (none: the temporary folder's), 256 bytes.
void GetSearchResultsPath(char* szOut);
// The open results buffer of the current project, or null.
Doc* PdocSearchResultsIfOpen();

// Gets the results buffer (asking, by SearchResultsChange, whether to replace or append when it
// holds text), appends the header for the pattern with "#count#" in its own edit, gives it the
// results flag and type and shows it at its last line unless fQuiet. *plnHeader (may be null)
// gets the header's line. Null when cancelled or the buffer cannot be had.
Doc* OpenSearchResults(const char* szPattern, int32_t* plnHeader = nullptr, bool fQuiet = false);
// The run's error list freed (SearchRun::Free calls it).
void FreeSearchErrors(SearchRun* prun);
// The header line itself, with the marker.
void FormatResultsHeader(const char* szPattern, char* szOut, int cchOut);

// One whole search over a file-name table into the results buffer: opens it, sets the run up
// for the pattern (grf: fSearch* run flags), runs SearchFileList (or SearchFileIndexes over rgi
// when ci >= 0) and finishes. With SearchMethod 2 the pattern is a keyword expression, parsed
// first: one that does not parse is alerted and nothing is opened or searched. The run is left
// set up for its caller to read (counts, errors; no terms); the caller frees it. 1 done, 0
// cancelled or failed, -1 a pattern that does not compile or parse.
// Makes the results lines a listing has written so far whole in the results document: they go in
// by a bulk append whose lines a window cannot paint yet. Before the run lets messages through.
void CommitResultsLines();
int SearchFilesIntoResults(SearchRun* prun, const SearchOptions* popt, const char* szPattern,
                           const HeapBlock* hstb, const int32_t* rgi, int ci, uint32_t grf);

// ---- Keyword expressions ----

// Lists the spans of [lnFirst, lnEnd) where the run's expression holds into the run's results
// document: a results line for the span's first line (empty line text) with its link, then
// every line of the span verbatim. 0 on low memory or when interrupted, else 1.
int KeywordSearchDoc(SearchRun* prun, Doc* pdoc, int32_t lnFirst, int32_t lnEnd);

// ---- Statistics, kept from start-up to exit ----

struct SearchStats {
    int32_t cFilesMatched;    // files with matches, every listed search
    int32_t cFilesSearched;   // files searched
    int32_t cFilesListed;     // files of the last list
};
const SearchStats& SearchStatsSoFar();
// For the tests: the counts as given.
void SetSearchStatsForTest(const SearchStats& stats);

