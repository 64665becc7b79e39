// toker.h: the toolbox tokenizer over a zero-terminated text, for the small readers (XML and
// JSON, the source formatter). A token is a run of ASCII letters and digits, one other
// character, a quoted string, a line end (single-line mode) or optionally a run of blanks.
// Running off the end or being interrupted throws TokerErr, which the readers catch.
// UI thread only; the text must stay unchanged and terminated while it is read.
#pragma once
#include <cstdint>

extern const char szTokerEof[];        // "End of file"
extern const char szTokerInterrupt[];  // "Interrupt"

// The exception; its text is one of the two constants above (compare by identity).
struct TokerErr {
    const char* szError;
};

// The question the interrupt check asks every 200 tokens: FCheckInterrupt unless a test sets
// its own (null restores FCheckInterrupt).
typedef bool (*PfnTokerInterrupt)();
void SetTokerInterruptCheck(PfnTokerInterrupt pfn);

class Toker {
public:
    explicit Toker(const char* sz);
    virtual ~Toker();

    // The token's start; copied into pchBuf (cut to cb - 1 bytes, a run of blanks to cb - 2, and
    // terminated) when given.
    virtual const char* ReadToken(char* pchBuf, int cb);
    virtual const char* NextToken();
    virtual const char* PeekToken();
    virtual bool FNextIsChar(char ch);          // the token is consumed either way
    virtual bool FNextIs(const char* sz);       // exact, case-sensitive; consumed either way
    virtual bool FPeekIs(const char* sz);       // consumes nothing
    virtual const char* PrevPos();
    virtual void SkipToChar(char ch);           // reads tokens until one begins with ch
    virtual const char* SkipToToken(const char* sz);
    virtual const char* SkipPastText(const char* sz);   // plain search; throws "End of file" when absent
    virtual const char* UngetToken();
    const char* PchSkipWhite();                 // throws "End of file" at the end of the text

    [[noreturn]] void Throw(const char* szError);

    const char* pchStart;     // start of the text
    const char* pchCur;       // current position
    const char* pchUnget;     // where the last token's scan began; null when none
    bool fSingleLine;         // only blanks and tabs are skipped; line ends are tokens
    bool fBlankTokens;        // a run of blanks and tabs is a token
    bool fStripQuotes;        // quoted strings come without their quotes
    bool fQuotedStrings;      // a quote begins a string token
    bool fCheckInterrupt;     // ask the interrupt check every 200 tokens
    int32_t cTokens;          // tokens read, for the interrupt check
    const char* szLastError;  // null, szTokerEof or szTokerInterrupt
};
