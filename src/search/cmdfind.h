// cmdfind.h: the search commands and their dialogs, the one current search pattern they share with
// the find bar, incremental search and the macro functions, and the small text commands kept with
// them (Go To Line, Renumber, Highlight Word). The pattern and replacement themselves are the
// workspace's search strings (sthist). UI thread only.
#pragma once
#include "search/find.h"
#include "toolbox/dlg.h"
#include <cstdint>
#include <string>
#include <vector>

struct Doc;
struct Sel;
struct Sw;
struct HeapBlock;

// Where the current pattern came from.
constexpr int32_t patOriginTyped = 0, patOriginDocument = 1, patOriginIncremental = 2;

struct SearchState {
    int32_t lnRangeFirst;   // one-shot line range of the next search: first line
    int32_t lnRangeEnd;     // ... and the line after its last; 0 = none
    bool    fLiteral;       // the pattern came from the document: plain text even with UseRegexp
    int32_t icmdDialog;     // the command that opened the current dialog
    bool    fCarry;         // the next Search Files or Replace Files dialog starts with the pattern
    void*   psearchIn;      // the reference search's "Search In" list while its dialog runs
    int32_t origin;         // patOrigin*
};
extern SearchState searchState;

// Stores the pattern (cut at 255 bytes) and the replacement (null keeps the stored one), the
// origin, and copies the pattern into the find bar.
void SetSearchPattern(const char* szPattern, const char* szReplace, int32_t origin);
void GetSearchPattern(char* szOut);   // 256 bytes
void GetSearchReplacement(char* szOut);
// The find bar's copy of the pattern, called by SetSearchPattern (null: none, the default).
void SetFindBarPatternHook(void (*pfn)(const char* szPattern));

// The first text of a pattern field: with LoadSelectionIntoDialog, the selection on its first line
// (at most 235 bytes) or the word at the caret, when it has a non-blank and 2 characters or more;
// else the current pattern. 256 bytes.
void GetInitialPattern(char* szOut);

// Compiles the pattern with the Search options (regular expression unless literal, smart case
// when asked), searches the current window from (ln, ich) without lexical filters and selects
// what it finds. 1 found; 0 not found ("Pattern not Found" and the alert beep unless silent);
// -1 for a bad pattern (its error shown unless silent).
int FindAndSelect(const char* szPattern, int32_t ln, int32_t ich, int32_t lnEnd, bool fSmartCase, bool fSilent);
// From the current window's selection (or the one-shot range, which it clears) in the direction
// FindBackward gives. As FindAndSelect; -2 without a window.
int SearchFromCaret(bool fSmartCase, bool fSilent);

// The macro function's load: the typed-string history, the pattern with origin 0, not literal.
void LoadSearchPattern(const char* sz);

// The selection's text on its first line, or the word at the caret when nothing is selected, at
// most cchMax bytes cut on a whole character (szOut holds cchMax + 1). fCollapse turns each run
// of blanks into one space. False when there is no text.
bool SelTextOrWordAtCaret(Doc* pdoc, const Sel* psel, char* szOut, int cchMax, bool fCollapse);
// The same for the current window; with fSelect the text taken becomes the selection.
bool LoadWordAtCaret(char* szOut, bool fSelect, bool fCollapse, int cchMax);

// Dialog helpers: the answers to the row messages of a regular-expression syntax list and of a
// pattern history combo ("< word under cursor >" first, then the search history). True when the
// message was theirs (*presult holds the answer).
bool FillRegexTypeList(int msg, intptr_t p1, intptr_t p2, int32_t* presult);
bool FillPatternHistory(int msg, intptr_t p1, intptr_t p2, int32_t* presult);
extern const char szWordUnderCursor[];   // "< word under cursor >"

// "Search Results Options": the results words of *popt edited for the command named. 0 when OK
// changed them, 2 when cancelled or unchanged.
int EditResultsOptions(SearchOptions* popt, const char* szCommandName);

// ---- Renumber ----
// A number at pch (cch bytes) in the automatic radix: "0x" hexadecimal, "0" and a digit octal,
// else decimal. The characters taken (0 when none), the value and the radix found.
int CchParseNumber(const char* pch, int cch, int64_t* pn, int* pradix);
void FormatNumber(int64_t n, int radix, char* szOut);   // 32 bytes
constexpr int renumAuto = 0, renumStartAt = 1, renumOffset = 2;
// Rewrites the numbers in the selection's range (a column block between its pixel edges) in one
// edit: the counter or the offset as the mode says, in radix (0: each number's own). Lines whose
// new form would pass 4,091 characters stay as they were and are counted in *pcLong. The lines
// rewritten, or -1 when the edit failed.
int RenumberSel(Sw* psw, const Sel* psel, int radix, int mode, int64_t nStart, int64_t nOffset, int* pcLong);

// ---- Search Files and Replace Files ----
// What a file dialog hands to its run: the options, the pattern, the chosen entries (a folder is
// walked with FindSubdirs), the file specification for the walk ("" for every file) and whether
// the one entry is the file named in the field (counted alone in the summary).
struct FileRunEntry {
    std::string path;
    bool fFolder;
};
struct FileRunRequest {
    SearchOptions opt;
    std::string szPattern, szReplace, szFileSpec;
    std::vector<FileRunEntry> entries;
    bool fSingleFile = false;
};
// The runs: each gives the handler's result (0 done, 1 failed, 2 cancelled).
int RunSearchFiles(const FileRunRequest& req);
int RunReplaceFiles(const FileRunRequest& req);
// "Whole File": every match of the document's lines [lnFirst, lnEnd) (lnEnd -1: to its end)
// listed into the search-results buffer, "%u Matches" in the status.
int ListWholeFileMatches(Doc* pdoc, const char* szPattern, int32_t lnFirst, int32_t lnEnd);
// The dialogs; hstbEntries (taken; null for the list the dialog makes) a prepared file list.
int SearchFilesDlg(HeapBlock* hstbEntries);
int ReplaceFilesDlg(HeapBlock* hstbEntries);
// Search Project, which the Ctrl form of "Search Files..." opens: the project search registers it.
void SetSearchProjectDlg(int (*pfn)());

// Replaces in lines [lnFirst, lnEnd) of the document and, with fWrap, then in [0, lnFirst): one
// edit, one undo step, never through the lexical filters. The replacements made, -1 when the
// pattern or the replacement is bad; *pfStopped when the run was cancelled or failed.
int ReplaceLinesOfDoc(Doc* pdoc, const SearchOptions* popt, const char* szPattern, const char* szReplace,
                      int32_t lnFirst, int32_t lnEnd, bool fWrap, bool* pfStopped);

// The search commands' handler (rows 42, 62, 63, 66, 100, 125, 126, 150, 277-279, 430, 483, 796).
int SearchCmd(int icmd);
