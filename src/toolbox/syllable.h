// syllable.h: identifiers split into word fragments (syllables) at changes of letter case, at
// digits and at punctuation, so that HTMLParserFactory is found by typing "par fac".
// No state: any thread.
//
// Split rules (ASCII letters and digits; every other byte, '_' too, separates):
//   separators are skipped; a digit run not after a letter of the current syllable is skipped;
//   lower+ digits*                      getX1 -> get, X1... ; x1y -> x1
//   Upper (lower|digit) lower* digits*  Parser2
//   Upper Upper+: to the run's end, but a lowercase letter after it takes the run's last
//   letter along (HTMLParser -> HTML, Parser); digits after the run belong to it (ABC12)
//   Upper followed by anything else is skipped
//   only syllables of two characters or more are kept; at most 200.
#pragma once
#include <cstdint>

constexpr int cSyllablesMax = 200;

struct Syllable {
    int32_t     fUsed;      // scratch of FMatchSyllables
    const char* pchStart;   // first character, in rgchText
    const char* pchEnd;     // just past the last
};

struct SyllableSet {
    int32_t  count;                     // syllables, 0 to 200
    Syllable rgSyl[cSyllablesMax];      // ranges of rgchText
    char     rgchText[256];             // the split name (cut at 255) and its NUL

    SyllableSet() = default;
    SyllableSet(const SyllableSet&) = delete;   // the ranges point into this very set
    SyllableSet& operator=(const SyllableSet&) = delete;
};

int  SplitIntoSyllables(const char* szName, SyllableSet* pset);   // the count
// True when every syllable of a, in order, matches a distinct syllable of b: a's characters
// equal, ignoring case, as many of b's text from the candidate's start. No syllables: true.
bool FMatchSyllables(const SyllableSet* pa, SyllableSet* pb);
void GetSyllable(const SyllableSet* pset, int i, char* szBuf);   // 256 bytes; empty when i >= count
