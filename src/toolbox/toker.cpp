// toker.cpp: the toolbox tokenizer.
#include "toolbox/toker.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstring>

// Splits a null-terminated text into tokens, reading it in place. ReadToken does the scanning and
// the other token readers wrap it, sharing pchCur, the reading position, and pchUnget, a single
// step of undo. Running out of text is reported by throwing TokerErr, which is also what ends the
// skip loops when nothing matches.
const char szTokerEof[] = "End of file";
const char szTokerInterrupt[] = "Interrupt";

static PfnTokerInterrupt s_pfnInterrupt = FCheckInterrupt;

void SetTokerInterruptCheck(PfnTokerInterrupt pfn) { s_pfnInterrupt = pfn ? pfn : FCheckInterrupt; }

static inline bool FAlnumAscii(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

Toker::Toker(const char* sz)
    : pchStart(sz), pchCur(sz), pchUnget(nullptr), fSingleLine(false), fBlankTokens(false), fStripQuotes(true),
      fQuotedStrings(true), fCheckInterrupt(false), cTokens(0), szLastError(nullptr)
{
}

Toker::~Toker() {}

// Keeps just the pointer, so szError must outlive the tokenizer, as the constants above do.
void Toker::Throw(const char* szError)
{
    szLastError = szError;
    throw TokerErr{szError};
}

const char* Toker::ReadToken(char* pchBuf, int cb)
{
    // The interrupt check runs once every 200 tokens, and tokens are counted just while
    // fCheckInterrupt is on.
    if (fCheckInterrupt && ++cTokens % 200 == 0 && s_pfnInterrupt && s_pfnInterrupt())
        Throw(szTokerInterrupt);
    if (pchBuf && cb > 0)
        pchBuf[0] = 0;
    const char* pchBefore = pchCur;
    const char* p = pchCur;
    if (fBlankTokens && (*p == ' ' || *p == '\t')) {
        const char* pchLim = p;
        while (*pchLim == ' ' || *pchLim == '\t')
            pchLim++;
        // A run of blanks is cut one byte shorter than other tokens.
        if (pchBuf && cb > 0)
            CopyRangeToSz(pchBuf, cb - 1, p, pchLim);
        pchUnget = pchBefore;
        pchCur = pchLim;
        return p;
    }
    // In single-line mode line ends are not skipped and come out as tokens, CR LF together as one.
    while (*p == ' ' || *p == '\t' || (!fSingleLine && (*p == '\r' || *p == '\n')))
        p++;
    if (*p == 0) {
        pchCur = p;
        Throw(szTokerEof);
    }
    const char* pchTok = p;      // what the caller gets
    const char* pchLim;          // end of the token's text
    const char* pchNext;         // where reading goes on
    char ch = *p;
    if (ch == '/' || ch == '<' || ch == '>') {
        pchLim = pchNext = p + 1;
    } else if (ch == '"' && fStripQuotes && p[1] && p[1] != '"' && p[2] == '"') {
        // A quoted single character such as "x" loses its quotes even when fQuotedStrings is off.
        pchTok = p + 1;
        pchLim = p + 2;
        pchNext = p + 3;
    } else if ((ch == '"' || ch == '\'') && fQuotedStrings) {
        // An unclosed quote runs to the end of the text. Stripping 'ab c' gives ab c, and reading
        // resumes after the closing quote.
        const char* pchClose = strchr(p + 1, ch);
        const char* pchEnd = pchClose ? pchClose : p + 1 + strlen(p + 1);
        pchNext = pchClose ? pchClose + 1 : pchEnd;
        if (fStripQuotes) {
            pchTok = p + 1;
            pchLim = pchEnd;
        } else {
            pchLim = pchNext;
        }
    } else if (ch == '\r' && fSingleLine) {
        pchLim = pchNext = p + (p[1] == '\n' ? 2 : 1);
    } else if (FAlnumAscii(ch)) {
        // Underscores and bytes outside ASCII end a word: a_b1 gives a, _ and b1.
        pchLim = p + 1;
        while (FAlnumAscii(*pchLim))
            pchLim++;
        pchNext = pchLim;
    } else {
        pchLim = pchNext = p + 1;
    }
    if (pchBuf && cb > 0)
        CopyRangeToSz(pchBuf, cb, pchTok, pchLim);
    pchUnget = pchBefore;
    pchCur = pchNext;
    return pchTok;
}

const char* Toker::NextToken()
{
    return ReadToken(nullptr, 255);
}

// Leaves no undo step, so an UngetToken straight after it does nothing.
const char* Toker::PeekToken()
{
    const char* pch = NextToken();
    UngetToken();
    return pch;
}

// Uses up the token whether or not it matches, and compares its first character alone, so 'a'
// accepts abc.
bool Toker::FNextIsChar(char ch)
{
    char sz[4];
    ReadToken(sz, sizeof sz);
    return sz[0] == ch;
}

bool Toker::FNextIs(const char* sz)
{
    char szTok[256];
    ReadToken(szTok, sizeof szTok);
    return strcmp(szTok, sz) == 0;
}

bool Toker::FPeekIs(const char* sz)
{
    bool f = FNextIs(sz);
    UngetToken();
    return f;
}

const char* Toker::PrevPos()
{
    return pchUnget;
}

void Toker::SkipToChar(char ch)
{
    while (!FNextIsChar(ch)) {
    }
}

const char* Toker::SkipToToken(const char* sz)
{
    char szTok[256];
    for (;;) {
        const char* pch = ReadToken(szTok, sizeof szTok);
        if (strcmp(szTok, sz) == 0)
            return pch;
    }
}

// Searches the raw text, inside quotes too, and clears the undo step on success.
const char* Toker::SkipPastText(const char* sz)
{
    const char* pch = strstr(pchCur, sz);
    if (!pch) {
        pchCur += strlen(pchCur);
        Throw(szTokerEof);
    }
    pchCur = pch + strlen(sz);
    pchUnget = nullptr;
    return pch;
}

const char* Toker::UngetToken()
{
    if (pchUnget) {
        pchCur = pchUnget;
        pchUnget = nullptr;
    }
    return pchCur;
}

// Throws only when already at the end on entry; blanks that run to the end give a pointer to the
// final null.
const char* Toker::PchSkipWhite()
{
    if (*pchCur == 0)
        Throw(szTokerEof);
    while (*pchCur == ' ' || *pchCur == '\t' || *pchCur == '\r' || *pchCur == '\n')
        pchCur++;
    return pchCur;
}
