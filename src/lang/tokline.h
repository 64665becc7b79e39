// tokline.h: the generic syntax scanner, line formatting into styled runs, the lexer state at a
// position and the filtered line reader. Every language's scanner keeps the scan record, the
// state word and the run list below.
//
// Lexer state word (16 bits): bits 0-3 the language classes', 4-6 the range nesting depth, 7-9
// the index of the open range, 10-12 the parenthesis depth, 13-15 the parenthesis colour level.
#pragma once
#include <cstdint>

struct Doc;
struct Sln;
class Lang;

constexpr int cRunsMax = 299;

inline int RangeDepthOf(uint16_t s) { return (s >> 4) & 7; }
inline int RangeIndexOf(uint16_t s) { return (s >> 7) & 7; }
inline int ParenDepthOf(uint16_t s) { return (s >> 10) & 7; }
inline int ParenLevelOf(uint16_t s) { return (s >> 13) & 7; }
inline uint16_t WithRange(uint16_t s, int depth, int i)
{
    return static_cast<uint16_t>((s & ~0x3F0u) | ((depth & 7) << 4) | ((i & 7) << 7));
}
inline uint16_t WithParenDepth(uint16_t s, int depth) { return static_cast<uint16_t>((s & ~0x1C00u) | ((depth & 7) << 10)); }
inline uint16_t WithParenLevel(uint16_t s, int level) { return static_cast<uint16_t>((s & ~0xE000u) | ((level & 7) << 13)); }

// Scan modes.
constexpr int scanDisplay = 0;   // keywords are looked up
constexpr int scanParens = 1;    // computing parenthesis colour levels
constexpr int scanStates = 2;    // computing lexer states
constexpr int scanReader = 3;    // the tokenizer or the filtered reader

struct ScanRec {
    Doc*        pdoc;
    int32_t     ln;
    const char* pchLine;     // the line's text, NUL-terminated
    const char* pchTok;      // the current token
    const char* pchEnd;      // just past it (set by the scanner)
    int32_t     mode;        // scanXxx
    uint16_t    stateIn;     // lexer state before the token
    uint16_t    stateOut;    // and after it
    int32_t     style;       // style index, 0x8000 for blanks
    int32_t     ilang;       // the document's language
};

struct Run {
    const char* pch;   // first character
    int32_t     cch;
    int32_t     style;
};

struct RunList {
    Doc*        pdoc;
    int32_t     ln;
    const char* pchLine;          // the line's text, NUL-terminated
    int32_t     cRuns;            // runs before the closing one
    Run         rgrun[cRunsMax + 1];
};

// ---- Scan records ----
void InitScanRecord(ScanRec* psr, Doc* pdoc, int32_t ln, const char* pchLine);
void PositionScanRecord(ScanRec* psr, int32_t ln, int ich);
void PositionScanRecordAtLine(ScanRec* psr, int32_t ln);
void ScanPlainToken(ScanRec* psr);
// The generic scanner and classifier of the base class, for languages that override them.
void ScanTokenGeneric(Lang* plang, ScanRec* psr);
// The state carried into the next line: a line range left open ends at its line's end.
uint16_t StateAtLineEnd(Lang* plang, uint16_t state);

// ---- Run lists ----
void InitRunList(RunList* prl, Doc* pdoc, int32_t ln, const char* pchLine);
bool FAppendRun(RunList* prl, const char* pch, int cch, int style);   // false when full
void CloseRunList(RunList* prl);
int  RunIndexAt(const RunList* prl, const char* pch);   // the closing run past the last
// The language-level runs of a line (the display formatter is display/format): fetches the line
// into szBuf (4096 bytes) and cuts it into styled runs with the document's language.
void FormatLineRuns(RunList* prl, Doc* pdoc, int32_t ln, char* szBuf);
// The same over the whole line: NUL bytes read as blanks, as the window shows them. Returns the
// line's length.
int  FormatWholeLineRuns(RunList* prl, Doc* pdoc, int32_t ln, char* szBuf);

// ---- Lexer states and comments (through the document's language) ----
uint16_t LexStateAt(Doc* pdoc, int32_t ln, int ich);
bool FIsInComment(Doc* pdoc, int32_t ln, int ich);
bool FLineStartsInComment(Doc* pdoc, int32_t ln);
bool FIdentCharW(Lang* plang, uint16_t wch);
const char* PchEndOfClassRun(Lang* plang, const char* pch);
void BlankOutText(char* pchFrom, char* pchTo);

// ---- Filtered reading ----
constexpr uint32_t frdStripComments = 0x1;
constexpr uint32_t frdCommentsOnly = 0x2;
constexpr uint32_t frdSkipInactive = 0x4;
constexpr uint32_t frdBlankStrings = 0x8;
constexpr uint32_t frdInactiveVariant = 0x10;

struct FilteredReader {
    Doc*     pdoc;         // null: not reading
    int32_t  cln;          // line count when set up
    uint32_t grf;          // frdXxx
    Lang*    plang;
    int32_t  ln;           // the next line to look at
    uint16_t state;        // the lexer state at its start
    int32_t  lnSaved;      // the line given last, -1 none
    uint16_t stateSaved;
    char     chFill;       // replaces what is filtered out
    bool     fInterrupt;
};

void InitFilteredReader(FilteredReader* prd);
bool BeginFilteredRead(Doc* pdoc, int32_t ln, bool fStripComments, bool fCommentsOnly, bool fSkipInactive,
                       bool fBlankStrings, bool fInactiveVariant, bool fInterrupt, char chFill,
                       FilteredReader* prd);
bool ReadFilteredLine(FilteredReader* prd, int32_t* pln, Sln* psln);
bool ReadFilteredSz(FilteredReader* prd, int32_t* pln, char* szBuf);   // 4096-byte buffer
