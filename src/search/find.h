// find.h: the document search engine. A search run holds a copy of the options, the compiled
// pattern and the state of one search: it finds the next match forward or backward in a
// document (once around its end when the options ask), or the next one a source window shows,
// passing over the lines its folded blocks hide. UI thread only.
#pragma once
#include "doc/car.h"
#include "search/search.h"
#include <cstdint>

struct Doc;
struct Sel;
struct Sw;
class REX;

// A start index there means the end of the line: a forward search starts at the next line.
constexpr int32_t ichSearchLineEnd = 4096;
constexpr int cSearchGroupsMax = 20;

// SearchRun::grf.
constexpr uint32_t fSearchLexFilter = 0x2;    // lines are read through the language's filter
constexpr uint32_t fSearchBackground = 0x4;   // pending input interrupts; the status bar is left alone

struct SearchRun {
    SearchOptions opt;              // the run's own copy
    uint32_t grf;                   // fSearch*
    REX*     prex;                  // the compiled pattern: the caller's, or compiled by Setup
    bool     fOwnRex;               // compiled by Setup, freed by Free
    char     szPattern[256];
    Doc*     pdocResults;           // the results document, or null
    int32_t  cMatches;              // matches found by the run's loops
    bool     fInterrupted;          // the last search was cancelled or interrupted
    int32_t  cGroups;               // groups of the last match, in rggroup
    Car      rggroup[cSearchGroupsMax];   // their ranges; fExtended 0 for a group that took no part

    // Clears the run: the default options, no pattern.
    void Init();
    // Copies the options and keeps the pattern; compiles it with the options when prex is null.
    // 1 when a lexical filter is needed, else 0; -1 when the pattern does not compile (error pending).
    int  Setup(const SearchOptions* popt, const char* szPatternIn, REX* prexIn, Doc* pdocResultsIn);
    // The next match from (ln, ich): backward down to lnLower with FindBackward, else forward to
    // the document's end; once around the end with WrapAround. False when there is none or the
    // run was cancelled (fInterrupted).
    bool Find(Doc* pdoc, int32_t lnLower, int32_t ln, int32_t ich, Sel* psel);
    // Forward from (ln, ich) over the lines before lnEnd (the line count searches to the end).
    bool FindForward(Doc* pdoc, int32_t ln, int32_t ich, int32_t lnEnd, Sel* psel);
    // Find in the window's document, passing over matches on lines its folded blocks hide: forward
    // the search goes on after the hidden lines, backward on the block's first line.
    bool FindVisible(Sw* psw, int32_t lnLower, int32_t ln, int32_t ich, Sel* psel);
    void Free();   // the pattern compiled by Setup; the run can be set up again

private:
    bool FindLines(Doc* pdoc, int32_t ln, int32_t ich, int32_t lnEnd, Sel* psel);
    bool FindBuffer(Doc* pdoc, int32_t ln, int32_t ich, int32_t lnEnd, Sel* psel);
    bool FindBack(Doc* pdoc, int32_t lnLower, int32_t ln, int32_t ich, Sel* psel);
    bool FindBackOnce(Doc* pdoc, int32_t lnLower, int32_t ln, int32_t ich, int32_t lnStop, int32_t ichStop,
                      Sel* psel);
    void KeepLineGroups(int32_t ln, int cch);
    void BeginStatus();
    void EndStatus();
};
