// parse.h: the parse driver and the parser context. The driver brings a document's symbol list
// up to date: it decides whether a document is parsed, activates its project's conditions,
// pre-scans inactive code, runs the language's parser in guards that turn failures and
// exceptions into a log line and a parsing-error symbol, builds the collapsible regions and
// swaps the new list in. PAR is the tokenizer the parsers receive: it keeps the scope stack and
// adds symbols to the current scope. UI thread only; re-entry is refused per document.
#pragma once
#include "lang/tok.h"
#include <cstdint>
#include <cstring>
#include <vector>

struct Doc;
struct Tgl;
struct Tgle;
struct Stl;

// sz into szOut of cb bytes, cut to cb - 1 as snprintf's "%s" would cut it: the readers copy
// names at every statement, and the formatter costs many times the copy.
inline void CopySzCut(char* szOut, size_t cb, const char* sz)
{
    size_t cch = strnlen(sz, cb - 1);
    memmove(szOut, sz, cch);
    szOut[cch] = 0;
}

extern const char szParseTooComplex[];     // "Parse too complex"
extern const char szParseInternal[];       // "Internal parsing error"
extern const char szParseExceptionCaught[];   // "parse exception caught"
extern const char szParseException[];      // "Exception while parsing."

constexpr int32_t clnParseMax = 510000;    // longer documents are not parsed
constexpr uint32_t msParseRetry = 1000;    // after a typing failure
constexpr uint32_t fDocSymbolsReplaced = 0x100000;

extern const char* szLastParseFailure;     // the last parse's failure text, or null
extern int cOutlineDepthLimit;             // regions below this depth of child lists only
extern bool fVerboseParseLog;

// ---- The document's failure reason (kept in its parse-deferral slot) ----
void SetParseFailure(Doc* pdoc, const char* szReason);
const char* SzParseFailure(const Doc* pdoc);
bool FDocParsing(const Doc* pdoc);         // the parse-in-progress flag

// ---- Driving a parse ----
void SuspendParsing();
void ResumeParsing();
bool FParsingSuspended();
bool FUpdateDocSymbols(Doc* pdoc, bool fBackground);
bool FEnsureDocParsed(Doc* pdoc, bool fBackground, bool fNotify);
bool FParseDocGuarded(Doc* pdoc, bool fBackground, bool fNotify);
bool FParseDoc(Doc* pdoc, bool fBackground, bool fNotify);
bool FParseDocInto(Doc* pdoc, bool fInterrupt);
bool FPreScanDoc(Doc* pdoc, bool fInterrupt);
bool FPreScanGuarded(Doc* pdoc, bool fInterrupt);
void SetDocSymbols(Doc* pdoc, Tgl* ptgl, bool fNotify);   // takes the list
void DropDocSymbols(Doc* pdoc);
// The document's list from the project's symbol records (state 1); false with no records.
bool FLoadDocSymbolsFromProject(Doc* pdoc, int32_t cRecordsMax);
void NotifySymbolsChanged(Doc* pdoc, Tgl* ptglOld, Tgl* ptglNew);
void MarkDocWindowsStale(Doc* pdoc);
bool FGetSymbolAtLine(Doc* pdoc, int32_t ln, char* szName, bool fQualified);   // 256-byte buffer
int  IFindSymbolAtPos(Doc* pdoc, int32_t ln, int32_t ich, bool fEnsure);
bool MarkInactivePreproc(Doc* pdoc, bool fInterruptible);
bool FInQuotedString(Doc* pdoc, int32_t ln, int32_t ich);
// The regions of the list's collapsible entries into the document's lexer-state cache.
bool BuildCollapsibleRegions(Tgl* ptgl, Doc* pdoc, bool fInterrupt, int depth);
void GroupTaggedSymbols(Tgl* ptgl);
void LogParseError(const char* szModule, int site, Doc* pdoc, const char* szText);

// ---- The parser context ----
struct ParMetrics {
    uint32_t c1, c2;     // the parsers' two counts
    int32_t  clnRead;    // distinct lines read
    int32_t  lnStart;
    int32_t  cMore;
};

// A brace that the C-family statement skip met on its last walk to the end of the input, with
// the walk's state after it and, for a closing one, the smallest count from there on.
struct ParSkipMark {
    int32_t ln, ich, imac;
    int32_t b, lnA, clnWindow, bMinAfter;
};
struct ParSkipWalk {
    std::vector<ParSkipMark> marks;   // in reading order
    std::vector<ParSkipMark> scratch; // a skip's own marks, kept for the next skip's memory
    int32_t key[9] = {};              // what the tokens read depend on, and the start count
    int32_t lnLastRead = 0, lnA = 0;  // where the walk ended
    bool fValid = false;
};

// A brace that the C-family body search met on its last read to the end of the input.
struct ParBlockBrace {
    TokPos posAfter;
    int iMatch;   // an opening brace: the index of its closing one, -1 none
    bool fOpen;
};
struct ParBlockWalk {
    std::vector<ParBlockBrace> braces;   // in reading order
    // A search's own braces and open ones, kept for the next search's memory.
    std::vector<ParBlockBrace> scratch;
    std::vector<int> open;
    int32_t key[9] = {};
    bool fValid = false;
    // The last search that met its match without a second attempt: a function's body is searched
    // when its declaration is read and again before it is parsed, and the second search would
    // read the same tokens to the same end.
    struct Matched {
        TokPos posFrom;               // just after its "{"
        int32_t key[9];
        const Stl* stlMacros;
        int32_t angleMode, lexLowBits;
        int32_t lnHighest;            // the highest line read once it had read
        int32_t kind;                 // the kind of the "}" it ended on
        int32_t lnBuf;                // the line it left buffered
        TokPos ring[cTokRing];        // the starts of its last tokens, oldest first (it read a ringful)
        bool fNoDirectives;           // it met no "#": skipping directive lines or not reads the same
        bool fValid;
    } matched = {};
};

class PAR : public TOK {
public:
    PAR();
    ~PAR() override;

    uint32_t grfPar = 1;        // bit 0 set at creation
    uint32_t wPar = 0;
    int32_t  depth = 0;         // scope depth, 0 at the document level
    Tgl*     ptglScope = nullptr;   // the list symbols are added to
    intptr_t rgWork[9] = {};    // the parsers' own working fields
    ParMetrics metrics = {};
    Stl*     stl = nullptr;     // owned
    TokPos   posSaved = {};
    Tgl*     ptglDoc = nullptr; // the outermost list
    ParSkipWalk skipWalk;       // forgotten whenever the tokens read may change
    ParBlockWalk blockWalk;     // likewise
    bool     fDirectiveSymbols = false;   // the language records conditional and region lines itself
    bool     fFileListKept = false;       // a function read again: its directives stay as first listed
    // The body skips' look at typed characters: a look is a trip to the window server, and a
    // file has a body every few lines, so one look's answer serves for msTokInputLook.
    uint32_t tickTypingLook = 0;
    bool     fTypingLooked = false;
    bool     fTypingWaiting = false;
};

PAR* PparNew(Doc* pdoc, Tgl* ptgl, int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLast, int depth,
             bool fInterrupt);
void FreePar(PAR* ppar);    // accepts null
void ParInit(PAR* ppar, Doc* pdoc, Tgl* ptgl);
void ParSetScopeList(PAR* ppar, Tgl* ptgl);
bool ParPushScope(PAR* ppar, int row);
bool ParPushNewScope(PAR* ppar, const char* szName, int tt, int32_t ln, int32_t ich, Doc* pdoc);
bool ParPushNewScopeHere(PAR* ppar, const char* szName, int tt);
Tgle* ParPopScope(PAR* ppar);
void ParDiscardToDepth(PAR* ppar, int depth);
int  ParAddSymbol(PAR* ppar, int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLast, int32_t lnName,
                  int32_t ichName, int tt, const char* szName);
int  ParAddSymbolAtLastToken(PAR* ppar, const char* szName, int tt);
int  ParAddTokenAt(PAR* ppar, const TokPos& pos, int tt);
int  ParScopeType(PAR* ppar);
Tgle* ParScopeEntry(PAR* ppar);
bool FParInFunction(PAR* ppar);
bool FParInClass(PAR* ppar);
bool FParInPackage(PAR* ppar);
bool FParAtNamespaceLevel(PAR* ppar);
void ParSetLanguage(PAR* ppar, int ilang);
void ParSaveResetMetrics(PAR* ppar, ParMetrics* pout);
void ParStoreMetrics(PAR* ppar, uint32_t* rgMetrics);   // the entry's two metrics words
void ParRestoreMetrics(PAR* ppar, const ParMetrics* psaved);
bool ParReadQuoted(PAR* ppar, TokPos* pposAfter, char* szText, int cbText);
void ShiftTglDepth(Tgl* ptgl, int amount);
int  TglAddSymbolTo(Tgl* ptgl, int tt, const char* szName, int32_t lnFirst, int32_t ichFirst, int32_t lnLast,
                    int32_t ichLast, int32_t lnName, int32_t ichName);
bool FReadDottedName(TOK* ptok, char* szName, int cbName, TokPos* pposFirst, TokPos* pposLast);
int  ParErrorCallback(TOK* ptok, const char* szMsg);

// ---- Token macros ----
void GetTokenMacroPath(int32_t iproj, int ilang, char* szPath);   // 260-byte buffer; "" when none
bool FLoadTokenMacros(int32_t iproj, int ilang);
bool FCollectTokenMacros(int32_t iproj, const char* szPath, Stl* stlTable);
void DropAllTokenMacros();
void InvalidateTokenMacros(Doc* pdocChanged);
void AddMicrochipKeywords(Stl* stlTable);
bool FIsTokenMacroDoc(const Doc* pdoc);
