// tok.h: TOK, the language layer's tokenizer. Reads a document as a stream of tokens for the
// parsers, the macro interpreter and the keyword search: one line at a time into its own
// buffer, skipping blank and inactive lines and comments, joining strings that span lines,
// expanding token macros, remembering the starts of the last 100 tokens so that a parser can
// back up, and watching a line limit, user input and a time-out.
//
// A token is a Pascal string: a length byte, at most 255 characters, then a NUL (256-byte
// buffers). Errors are the texts below, compared by identity; every error goes through the
// error callback, and a read fails when the callback returns 0.
// UI thread only: the re-synchronisation depth is process-wide.
#pragma once
#include "doc/sln.h"
#include "lang/tokline.h"
#include <cstdint>

struct Doc;
struct Stl;
class Lang;
class TOK;

extern const char szTokEof[];          // "unexpected end of file"
extern const char szTokLimit[];        // "exceeded probable limits"
extern const char szTokInterrupted[];  // "user interrupted"
extern const char szTokTimedOut[];     // "parser timed out"
extern const char szTokSyntax[];       // "syntax"
extern const char szTokTyping[];       // "Parse failed due to typing"

// Option flags (TOK::grf).
constexpr uint32_t ftokSkipCommas = 0x1;
constexpr uint32_t ftokSkipSemis = 0x2;
constexpr uint32_t ftokSkipComments = 0x4;
constexpr uint32_t ftokInterruptCheck = 0x8;
constexpr uint32_t ftokLimitCheck = 0x10;
constexpr uint32_t ftokCallEveryToken = 0x20;
constexpr uint32_t ftokLineEnds = 0x40;

constexpr int cTokRing = 100;
constexpr int ichNextLine = 4096;   // in a position given to SetPos: the start of the next line

// With the interrupt check on, the input queue is looked at once per this many milliseconds at
// most: a look is a trip to the window server, far dearer than the tokens read meanwhile.
constexpr uint32_t msTokInputLook = 4;
extern uint32_t (*pfnTokTicks)();   // the clock of those looks (a test may stand it still)

struct TokPos {
    int32_t ln;
    int32_t ich;
    Doc*    pdoc;
    int32_t imac;   // 0 outside a macro expansion, else the expansion tokens already returned
};

// (tokenizer, message or null) -> non-zero to ignore the error and go on.
typedef int (*PfnTokError)(TOK* ptok, const char* szMsg);
int TokDefaultError(TOK* ptok, const char* szMsg);   // returns 0

class TOK {
public:
    TOK();
    virtual ~TOK();
    TOK(const TOK&) = delete;
    TOK& operator=(const TOK&) = delete;
    static void* operator new(size_t cb) noexcept;
    static void operator delete(void* pv) noexcept;

    // ---- Setting up ----
    void SetDocPos(Doc* pdoc, int32_t ln, int32_t ich);
    void SetPos(const TokPos& pos);
    void SetLanguage(int ilang);
    void SetLangScanner(bool f) { fLangScan = f; }
    bool FSetMacroTable(Stl* stl);    // not owned; false only when out of memory
    void SetSkipComments(bool f) { SetFlag(ftokSkipComments, f); }
    void SetLimitCheck(bool f) { SetFlag(ftokLimitCheck, f); }
    void SetInterruptCheck(bool f, int cInterval);
    // True when the input queue is due a look, noting the look: the first time after
    // SetInterruptCheck, then once per msTokInputLook.
    bool FInputLookDue();
    void SetTimeout(uint32_t ms) { msTimeout = ms; }
    int32_t SetLineBudget(int32_t cln);   // the previous budget; 0 = no limit
    void SetLexLowBits(int bits) { lexLowBits = bits & 0xF; }
    void SetEnd(int32_t ln, int32_t ich) { lnEnd = ln; ichEnd = ich; }
    void SetFlag(uint32_t f, bool fOn) { grf = fOn ? grf | f : grf & ~f; }
    void BeginSkipDirectives() { ++cSkipDirectives; }
    void EndSkipDirectives() { if (cSkipDirectives > 0) --cSkipDirectives; }
    void BeginSkipAngles() { ++cSkipAngles; }
    void EndSkipAngles() { if (cSkipAngles > 0) --cSkipAngles; }
    int  SetSkipAngles(int c) { int old = cSkipAngles; cSkipAngles = c; return old; }
    void BeginSkipAttributes() { ++cSkipAttributes; }
    void EndSkipAttributes() { if (cSkipAttributes > 0) --cSkipAttributes; }
    void SuspendMacros() { ++cSuspendMacros; lnBuf = -1; }
    void ResumeMacros() { if (cSuspendMacros > 0) --cSuspendMacros; lnBuf = -1; }

    // ---- Reading: false at the end of the range or on an error (szError says why) ----
    bool FNextToken(unsigned char* st);
    void BackUp(int n);
    bool FNextSz(char* sz);
    bool FPeekToken(unsigned char* st);
    bool FPeekIs(const char* sz);
    bool FNextIsChar(char ch);
    bool FExpectChar(char ch);
    bool FNextIs(const char* szWord);
    bool FNextIsOrBack(const char* szWord);
    bool FPeekPos(TokPos* ppos);
    bool FReadTokenAt(const TokPos& pos, unsigned char* st);
    bool FPrevToken(unsigned char* st);   // the token before; moves back to it, counts no line read
    void RereadAt(const TokPos& pos);
    void SkipRestOfLine();
    bool FInterrupted();
    void FailDueToTyping();

    // ---- Skipping and collecting ----
    bool FSkipToMatching(char chOpen, char chClose, int32_t clnBudget, char* szText, int cbText);
    bool FSkipToChar(char ch);
    bool FSkipToCharBalanced(char ch);
    bool FSkipToTokenBalanced(const char* sz, bool fCase);
    bool FSkipBlock();
    bool FSkipToWord(const char* sz1, const char* sz2, int32_t clnBudget = 100);
    bool FCollectUntil(const char* szStops, char* pchStop, bool fBalanced, char* szText, const TokPos& posEnd);
    bool FCollectTextUntil(const TokPos& posEnd, char* szText, int cbText);
    bool FSkipParenGroup();
    bool FSkipOptionalParenGroup();
    bool FSkipWords(const char* sz1, const char* sz2 = nullptr, const char* sz3 = nullptr,
                    const char* sz4 = nullptr);

    // Stores the error and calls the callback; the callback's result.
    int  Raise(const char* szMsg);

    // ---- State (fields in the order the parsers know them) ----
    TokPos      pos = {};            // the next character to read
    TokPos      posLast = {};        // start of the last token
    int32_t     kind = 0;            // the last token's kind (character scanner) or style (language scanner)
    const char* szError = nullptr;   // the last error, or null
    uint32_t    grf = ftokSkipComments;
    Doc*        pdocLine = nullptr;  // the buffered line's document; null forces a reload
    int32_t     clnDoc = 0;
    int32_t     lnBuf = -1;          // the buffered line, -1 none
    Sln         sln;                 // its text
    TokPos      rgposRing[cTokRing] = {};
    int32_t     iRing = 0;
    ScanRec     sr = {};             // language scanning over the buffered line
    int32_t     lnMacro = -1, ichMacro = 0;   // the macro name being expanded
    Stl*        stlExpansion = nullptr;       // owned
    int32_t     lnAfter = 0, ichAfter = 0;    // just after the invocation
    Stl*        stlMacros = nullptr;          // not owned
    PfnTokError pfnError = TokDefaultError;
    int32_t     cInterval = 100;
    int32_t     cCountdown = 100;
    uint32_t    tickStart = 0;
    uint32_t    tickInputLook = 0;
    bool        fInputLooked = false;
    uint32_t    msTimeout = 60000;   // 0 = none
    int32_t     lnEnd = -1, ichEnd = 0;
    int32_t     clnBudget = 0;
    int32_t     lnLimit = -1;
    int32_t     cSkipDirectives = 0, cSkipAngles = 0, cSkipAttributes = 0, cSuspendMacros = 0;
    int32_t     angleMode = 0;
    int32_t     ilang = 1;
    Lang*       plang = nullptr;
    bool        fLangScan = false;
    int32_t     lexLowBits = 0;
    int32_t     lnHighest = -1;      // the highest line read so far
    int32_t     clnRead = 0;         // distinct lines read
    int32_t     cDirectivesSkipped = 0;   // directive lines passed over while skipping them

private:
    // Which names the macro table may hold, by length and first byte: most names are looked up
    // no further. Made again when the table is set or its count changes.
    const Stl*  stlMacroFilter = nullptr;
    int32_t     cMacroFilter = -1;
    uint64_t    grfMacroLengths = 0;
    uint64_t    rgfMacroFirst[4] = {};
    void BuildMacroFilter();
    bool FMayBeMacro(const unsigned char* st);
    bool FLoadLine();
    bool FLoadNextLine();            // the line after the buffered one
    bool FScanLine(unsigned char* st, bool* pfGot);
    bool FSkipBlockComment(int32_t ich);
    bool FSkipMultiLineString(int32_t ich, bool fVerbatim);
    bool FSkipToTripleQuote(int32_t ich);
    bool FExpandMacro(int imacro, int32_t ichName, int32_t ichAfterName, unsigned char* st, bool* pfGot);
    bool FResync();
    bool FCheckEnd(int32_t ln, int32_t ich);
    bool FSkipAngleGroup(int32_t* pich);
    int32_t IchAttributeGroupEnd(int32_t ich);
    void MoveToNextLine();
};

// Allocates a tokenizer when ptok is null; resets every field (skip comments, the callback or
// the default, language 1, interval 100, end line -1, start tick now, time-out 60000 ms), then
// calls the callback with no message. Null when out of memory.
TOK* PtokInit(TOK* ptok, PfnTokError pfn);

// The last line of the C preprocessor directive whose text starts at (ln, ich): a line ending in
// "\" goes on while the next line is not blank, and a block comment left open goes on to the line
// that closes it, whose rest still belongs to the directive.
int32_t LnDirectiveLast(Doc* pdoc, int32_t ln, int32_t ich);

// Expands every token macro of a line text, passes repeated while something changed (at most
// 21). rgpos holds a source position per character (in and out, cchMax entries). False when out
// of memory (the text unchanged).
bool FExpandLineMacros(Stl* stlMacros, char* szText, int cchMax, TokPos* rgpos);
// One pass: *pfChanged tells whether anything was expanded.
bool FExpandMacrosOnce(Stl* stlMacros, char* szText, int cchMax, TokPos* rgpos, bool* pfChanged);
