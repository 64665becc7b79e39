// keywords.cpp: keyword lists and the highlighted-word list.
#include "shell/keywords.h"
#include "commands/cmddoc.h"
#include "display/stymain.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/docsave.h"
#include "project/project.h"
#include "toolbox/file.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int cHighlightBuckets = 301;
Stl* stlHighlight;

bool FBlank(char ch) { return ch == ' ' || ch == '\t'; }

const char* SkipBlanks(const char* pch)
{
    while (FBlank(*pch))
        ++pch;
    return pch;
}

// The closing quote of a quoted text starting after the opening one; a backslash takes the next
// character with it. Null when the quote is not closed.
const char* PchClosingQuote(const char* pch)
{
    for (; *pch; ++pch) {
        if (*pch == '\\' && pch[1])
            ++pch;
        else if (*pch == '"')
            return pch;
    }
    return nullptr;
}

// The text between the two, blanks trimmed, into a 256-byte buffer; false when it is longer than
// a list entry holds (cut, it would be another word).
bool FCopyCut(char* szOut, const char* pchFrom, const char* pchTo)
{
    while (pchFrom < pchTo && FBlank(*pchFrom))
        ++pchFrom;
    while (pchTo > pchFrom && FBlank(pchTo[-1]))
        --pchTo;
    size_t cch = (size_t)(pchTo - pchFrom);
    if (cch > 255)
        return false;
    memcpy(szOut, pchFrom, cch);
    szOut[cch] = 0;
    return true;
}

// One line of a keyword text file: 1 and its word and style name (256-byte buffers).
int FParseKeywordLine(const char* szLine, char* szWord, char* szStyle)
{
    const char* pch = SkipBlanks(szLine);
    if (!*pch)
        return 0;
    const char* pchStyle;
    if (*pch == '"') {
        const char* pchEnd = PchClosingQuote(pch + 1);
        if (!pchEnd)
            return 0;
        const char* pchComma = strchr(pchEnd + 1, ',');
        if (!pchComma)
            return 0;
        if (!FCopyCut(szWord, pch + 1, pchEnd))
            return 0;
        pchStyle = SkipBlanks(pchComma + 1);
    } else {
        const char* pchComma = strchr(pch, ',');
        if (!pchComma)
            return 0;
        if (!FCopyCut(szWord, pch, pchComma))
            return 0;
        pchStyle = SkipBlanks(pchComma + 1);
    }
    if (*pchStyle == '"') {
        const char* pchEnd = PchClosingQuote(pchStyle + 1);
        if (!pchEnd)
            return 0;
        if (!FCopyCut(szStyle, pchStyle + 1, pchEnd))
            return 0;
    } else {
        if (!FCopyCut(szStyle, pchStyle, pchStyle + strlen(pchStyle)))
            return 0;
    }
    if (!szWord[0] || strchr(szWord, ' ') || strchr(szWord, '\t'))
        return 0;
    return 1;
}

// An entry keeps at most 255 bytes: a longer word would be kept cut, and the cut word found in its
// place.
bool FWordTooLong(const char* szWord) { return strlen(szWord) > 255; }

bool FFindKeyword(const Stl* stl, const char* szWord, int* pi) { return FFindSzInSortedStlCase(stl, szWord, pi) != 0; }

}  // namespace

// ---- Highlighted words ----

int AddHighlightWord(const char* szWord, int32_t isty)
{
    if (FWordTooLong(szWord))
        return 0;
    if (!stlHighlight && !(stlHighlight = HstlNewHashed(10, cHighlightBuckets)))
        return 0;
    // A second entry of the word would be one the lookup may find and the removal may not.
    int i;
    if (FSearchSzInStl(stlHighlight, szWord, &i, nullptr)) {
        PstleAt(stlHighlight, i)->val = isty;
        return 1;
    }
    if (!FAppendSzInStl(stlHighlight, szWord, isty)) {
        if (stlHighlight->count == 0)
            FreePhstl(&stlHighlight);
        return 0;
    }
    // A stale index would be rebuilt at the next lookup anyway; building it now keeps the
    // formatter's lookups free of the cost and of its failure.
    FRebuildStlHash(stlHighlight, cHighlightBuckets);
    return 1;
}

int RemoveHighlightWord(const char* szWord)
{
    if (!stlHighlight || FWordTooLong(szWord))
        return 0;
    int i;
    if (!FSearchSzInStl(stlHighlight, szWord, &i, nullptr))
        return 0;
    DeleteFromStl(stlHighlight, i);
    if (stlHighlight->count == 0)
        FreePhstl(&stlHighlight);
    else
        FRebuildStlHash(stlHighlight, cHighlightBuckets);
    return 1;
}

void FreeHighlightWords() { FreePhstl(&stlHighlight); }

int HighlightStyleOfWord(const char* szWord, int32_t* pisty)
{
    if (!stlHighlight)
        return 0;
    Stle* pstle = PstleHashLookup(stlHighlight, szWord, false);
    if (!pstle)
        return 0;
    *pisty = pstle->val;
    return 1;
}

bool FHighlightWordsActive() { return stlHighlight != nullptr; }

int CHighlightWords() { return stlHighlight ? stlHighlight->count : 0; }

// ---- Keyword lists ----

void ResolveKeywordStyles(Stl* stl)
{
    if (!stl)
        return;
    for (int i = 0; i < stl->count; ++i) {
        MsleParts parts;
        int cParts = GetMslePartsAt(stl, i, &parts);
        Stle* pstle = PstleAt(stl, i);
        int32_t isty = pstle->val;
        if (cParts >= 2) {
            // Named entries are how keywords refer to user styles, whose indices move.
            char szName[256];
            GetMslePartSz(stl, i, 1, szName, nullptr);
            isty = StyleIndexOfName(szName);
            if (isty < 0)
                isty = 0;
        } else if (isty < 0 || isty >= cStylesBuiltin) {
            isty = 0;
        }
        pstle->val = isty;
    }
}

int SetKeywordEntry(Stl* stl, int ipos, const char* szWord, int32_t isty)
{
    if (isty >= cStylesBuiltin) {
        char szName[256];
        GetStyleName(isty, szName);
        if (szName[0])
            return FInsertSzPairInStl(stl, ipos, szWord, isty, szName, 0);
    }
    return FInsertSzInStl(stl, ipos, szWord, isty);
}

int SetKeywordStyle(Stl* stl, int i, int32_t isty)
{
    if (i < 0 || i >= stl->count)
        return 0;
    char szWord[256];
    GetStlSz(stl, i, szWord);
    if (!SetKeywordEntry(stl, i, szWord, isty))
        return 0;
    DeleteFromStl(stl, i + 1);
    return 1;
}

int ExportKeywordList(Stl* stl, const char* szPath)
{
    char szFull[256];
    if (!FCanonicalFilePath(szPath, szFull))
        snprintf(szFull, sizeof szFull, "%s", szPath);
    bool fWasOpen = PdocFromPath(szFull) != nullptr;
    Doc* pdoc = PdocOutputBuffer(szFull, true, false, false);
    if (!pdoc) {
        FreeHstl(stl);
        return 0;
    }
    bool fOk = FDocBeginAppend(pdoc);
    for (int i = 0; fOk && stl && i < stl->count; ++i) {
        char szWord[256], szStyle[256], szLine[600];
        GetStlSz(stl, i, szWord);
        GetStyleName(PstleAt(stl, i)->val, szStyle);
        snprintf(szLine, sizeof szLine, strchr(szWord, ',') ? "\"%s\", %s" : "%s, %s", szWord, szStyle);
        fOk = FDocAppendLine(pdoc, szLine);
    }
    bool fEnded = FDocEndAppend(pdoc);
    fOk = fOk && fEnded;
    pdoc->flags |= fDocGenerated;
    if (fOk)
        fOk = FDocSave(pdoc, szFull, 1, false) != 0;
    FreeHstl(stl);
    if (!fWasOpen)
        FCloseDocNoAsk(pdoc);
    return fOk ? 1 : 0;
}

int ImportKeywordList(const Stl* stlCurrent, const char* szPath, Stl** pstlOut)
{
    *pstlOut = nullptr;
    char szFull[256];
    if (!FCanonicalFilePath(szPath, szFull))
        snprintf(szFull, sizeof szFull, "%s", szPath);
    bool fWasOpen = PdocFromPath(szFull) != nullptr;
    Doc* pdoc = PdocOpenInteractiveInProject(szFull, 0, 0, -1);
    if (!pdoc)
        return 0;
    Stl* stl = HstlNewHashed(50, 301);
    bool fOk = stl != nullptr;
    for (int32_t ln = 0; fOk && ln < pdoc->cln; ++ln) {
        // A line the loader cut in pieces is far too long for a word: its tail is no line.
        if (FDocLineIsPiece(pdoc, ln) || (ln > 0 && FDocLineIsPiece(pdoc, ln - 1)))
            continue;
        // The whole line: an exported 255-byte word and its style do not fit a short fetch.
        std::string line;
        DocLineText(pdoc, ln, &line);
        char szWord[256], szStyle[256];
        if (!FParseKeywordLine(line.c_str(), szWord, szStyle))
            continue;
        int isty = StyleIndexOfName(szStyle);
        if (isty < 0)
            continue;
        int i;
        if (FFindKeyword(stl, szWord, &i))
            continue;   // the first line of a word wins
        fOk = SetKeywordEntry(stl, i, szWord, isty) != 0;
    }
    if (!fWasOpen)
        FCloseDocNoAsk(pdoc);
    for (int j = 0; fOk && stlCurrent && j < stlCurrent->count; ++j) {
        char szWord[256];
        GetStlSz(stlCurrent, j, szWord);
        int i;
        if (!FFindKeyword(stl, szWord, &i))
            fOk = SetKeywordEntry(stl, i, szWord, PstleAt(stlCurrent, j)->val) != 0;
    }
    if (!fOk) {
        FreeHstl(stl);
        return 0;
    }
    *pstlOut = stl;
    return 1;
}
