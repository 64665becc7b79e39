// syllable.cpp: splitting identifiers into syllables and matching them.
#include "toolbox/syllable.h"
#include "toolbox/erc.h"
#include <cstring>

namespace {

// Plain range tests, independent of locale; bytes of 0x80 and above fail them all, so UTF-8 text
// acts as a separator.
bool FLower(char ch) { return ch >= 'a' && ch <= 'z'; }
bool FUpper(char ch) { return ch >= 'A' && ch <= 'Z'; }
bool FDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool FAlnum(char ch) { return FLower(ch) || FUpper(ch) || FDigit(ch); }

const char* PchSkipLowerThenDigits(const char* pch)
{
    while (FLower(*pch))
        ++pch;
    while (FDigit(*pch))
        ++pch;
    return pch;
}

// Drops one-character pieces. Kept syllables never overlap and take at least two of at most 255
// characters, so one name yields no more than 127.
void Record(SyllableSet* pset, const char* pchStart, const char* pchEnd)
{
    if (pchEnd - pchStart >= 2 && pset->count < cSyllablesMax)
        pset->rgSyl[pset->count++] = {0, pchStart, pchEnd};
}

} // namespace

int SplitIntoSyllables(const char* szName, SyllableSet* pset)
{
    size_t cch = strlen(szName);
    if (cch > 255)
        cch = 255;
    // The ranges must point into the set's own copy, so szName need not outlive the call.
    memcpy(pset->rgchText, szName, cch);
    pset->rgchText[cch] = 0;
    pset->count = 0;
    const char* pch = pset->rgchText;
    while (*pch) {
        char ch = *pch;
        if (!FAlnum(ch)) {
            while (*pch && !FAlnum(*pch))
                ++pch;
        } else if (FDigit(ch)) {
            // Reached only at the start or after a separator, since the other branches consume the
            // digits behind their letters: 3Dview gives Dview.
            while (FDigit(*pch))
                ++pch;
        } else if (FLower(ch)) {
            const char* pchEnd = PchSkipLowerThenDigits(pch);
            Record(pset, pch, pchEnd);
            pch = pchEnd;
        } else if (FLower(pch[1]) || FDigit(pch[1])) {
            const char* pchEnd = PchSkipLowerThenDigits(pch + 1);
            Record(pset, pch, pchEnd);
            pch = pchEnd;
        } else if (FUpper(pch[1])) {
            const char* pchEnd = pch + 1;
            while (FUpper(*pchEnd))
                ++pchEnd;
            // In HTMLParser the run ends at index 5; stepping back to 4 records HTML and leaves
            // Parser. In ABc the step leaves only A, which Record drops, and Bc follows.
            if (FLower(*pchEnd)) {
                --pchEnd;   // that capital starts the next syllable
            } else {
                while (FDigit(*pchEnd))
                    ++pchEnd;
            }
            Record(pset, pch, pchEnd);
            pch = pchEnd;
        } else {
            ++pch;   // a lone capital
        }
    }
    return pset->count;
}

bool FMatchSyllables(const SyllableSet* pa, SyllableSet* pb)
{
    // The marks live in pb, so two threads must not match against the same set at once.
    for (int j = 0; j < pb->count; ++j)
        pb->rgSyl[j].fUsed = 0;
    for (int i = 0; i < pa->count; ++i) {
        const Syllable& syl = pa->rgSyl[i];
        int cch = (int)(syl.pchEnd - syl.pchStart);
        bool fFound = false;
        // The search restarts at b's first syllable each time, so "fac par" also finds
        // ParserFactory. A candidate once taken stays taken.
        for (int j = 0; j < pb->count && !fFound; ++j) {
            Syllable& cand = pb->rgSyl[j];
            if (cand.fUsed)
                continue;
            // The comparison may run on past the candidate into b's text: the syllable is all
            // letters and digits, so b's NUL is a mismatch that stops it.
            if (FEqualRgchNoCase(cand.pchStart, syl.pchStart, cch)) {
                cand.fUsed = 1;
                fFound = true;
            }
        }
        if (!fFound)
            return false;
    }
    return true;
}

void GetSyllable(const SyllableSet* pset, int i, char* szBuf)
{
    if (i < 0 || i >= pset->count) {
        szBuf[0] = 0;
        return;
    }
    // A syllable has at most 255 characters, so it and its NUL fit in 256 bytes.
    size_t cch = (size_t)(pset->rgSyl[i].pchEnd - pset->rgSyl[i].pchStart);
    memcpy(szBuf, pset->rgSyl[i].pchStart, cch);
    szBuf[cch] = 0;
}
