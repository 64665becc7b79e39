// stlmult.h: multi-string entries (Msle), and the text scanning helpers (below): Stl entries made of several {value, St} parts laid end
// to end, each part string length + 5 bytes. The first part is an ordinary Stl entry, so every
// Stl operation on the first string and value (search, sort by name, hash lookup) works on them
// unchanged. UI thread only.
#pragma once
#include "toolbox/stl.h"
#include "toolbox/strings.h"

constexpr int cMslePartsMax = 30;   // the splitting operations recognise at most this many parts

// What FInsertMsleInStl inserts: count part pointers (each at a u32 value followed by an St);
// a null pointer ends the list early.
struct MsleDesc {
    int count;
    const uint8_t* rgpPart[cMslePartsMax];
};

// An entry split into its parts (pointers into the item, valid until the list changes).
struct MsleParts {
    int count;
    uint8_t* rgpPart[cMslePartsMax];
};

inline int32_t ValOfMslePart(const uint8_t* pPart) { int32_t v; memcpy(&v, pPart, 4); return v; }
inline const unsigned char* StOfMslePart(const uint8_t* pPart) { return pPart + 4; }

// Inserts at i (-1 = at the end) an entry made of the parts in order; 1 or 0. Marks the index stale.
int FInsertMsleInStl(Stl* stl, int i, const MsleDesc* pdesc);
// The same from two, three or four C strings (each cut at 255) and their values.
int FInsertSzPairInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2);
int FInsertSzTripleInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2,
                         const char* sz3, int32_t val3);
int FInsertSzQuadInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2,
                       const char* sz3, int32_t val3, const char* sz4, int32_t val4);
int FReplaceWithSzTripleInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2,
                              const char* sz3, int32_t val3);   // insert at i, delete i + 1
// One more part for entry i; 0 when it has 30 parts already or cannot grow (then unchanged).
int FAppendPartToMsle(Stl* stl, int i, const unsigned char* st, int32_t val);
int FAppendSzPartToMsle(Stl* stl, int i, const char* sz, int32_t val);

// The first parts of entry i into 256-byte buffers and value variables (which may be null).
// For a part the entry lacks, the buffer becomes empty and its value variable is left alone.
void GetSzPairFromStl(const Stl* stl, int i, char* sz1, int32_t* pval1, char* sz2, int32_t* pval2);
void GetSzTripleFromStl(const Stl* stl, int i, char* sz1, int32_t* pval1, char* sz2, int32_t* pval2,
                        char* sz3, int32_t* pval3);
void GetSzQuadFromStl(const Stl* stl, int i, char* sz1, int32_t* pval1, char* sz2, int32_t* pval2,
                      char* sz3, int32_t* pval3, char* sz4, int32_t* pval4);
// Part k (0 = first) of entry i; empty and 0 when the entry has no part k.
void GetMslePartSz(const Stl* stl, int i, int k, char* sz, int32_t* pval);

// Splits an entry into at most 30 parts; an empty item gives 0. Returns the count. Bytes that do
// not make a whole part (an entry with data) end the split.
int GetMsleParts(const Stle* pstle, MsleParts* pparts);
int GetMslePartsAt(const Stl* stl, int i, MsleParts* pparts);
// All parts, without the limit: in rgpBuf (room for 30) when there are fewer than 30, else in a
// heap array the caller frees with FreePv. *pcParts = the count. Null when out of memory.
uint8_t** PrgMsleParts(const Stle* pstle, uint8_t** rgpBuf, int* pcParts);

// Sort comparisons of two Stle pointers: -1 when either lacks a second (third) part, else
// CompareNameSt of those parts' strings.
int CompareMsleSecond(const void* pv1, const void* pv2);
int CompareMsleThird(const void* pv1, const void* pv2);

// The list's 32-byte content signature: for every entry in index order and every part, the
// part's HashRgch is added to word k % 8, k counting the parts over the list (8-bit counter).
void HashStlParts(const Stl* stl, uint32_t rgw[8]);

// ---- Text scanning helpers ----
// Small scanners over UTF-8 C strings shared by the parsers, the command line,
// custom commands, indentation and word wrap: blanks and list items, C-like character classes
// and tokens, bracket and quote matching, escapes and tabs. They work in place or on pointers
// into the caller's text and allocate nothing. "Blank" means space or tab. No state.

// C-like classes: 0 blank, 1 identifier (letters, digits, $ _ ~ and bytes >= 0x80), 2 control,
// 3 other punctuation; CharClassTok gives 4 for ( ) , ; [ ] { }.
int  CharClassC(unsigned char ch);
int  CharClassTok(unsigned char ch);
bool FBracketPunct(char ch);
bool FIdentCharC(char ch);    // class 1 below 0x80

bool FSpaceOrTab(char ch);
const char* PchSkipBlanks(const char* pch);
const char* PchToBlank(const char* pch);          // the next blank or the end
int  IchToBlank(const char* sz, int ich);
int  CchNonBlank(const char* sz);
void CollapseBlanks(char* sz);                    // leading blanks go, inner runs become one space
const char* PchToListSep(const char* pch);        // blank, ',' or ';' or the end
const char* PchSkipListSeps(const char* pch);
// The next list item into szBuf (cb bytes): a double-quoted item without its quotes (escaped
// characters copied as written), else up to a blank, ',' or ';'. *ppch moves past the item and
// the separators after it. 0 when *ppch is at the end.
int  FScanListWord(const char** ppch, char* szBuf, int cb);

// Backward scans. None reads below pchMin.
// Back from pch (included) over blanks and NULs: the last character before them, or pchMin.
const char* PchBackOverBlanks(const char* pch, const char* pchMin);
// Back from pch (included) to a space (returned) or a tab (the character after it is
// returned); pchMin when there is neither.
const char* PchBackToBlank(const char* pch, const char* pchMin);
// The first of the blanks and NULs that end at pch; pch itself when it is not one of them.
const char* PchStartOfTrailingBlanks(const char* pch, const char* pchMin);
// Start of the word (run of non-blanks) before the one that holds pch[-1]; pchMin at most.
const char* PchPrevWordStart(const char* pch, const char* pchMin);
// Start of the run of non-blanks that holds sz[ich] (from a blank or the end: of the run
// before it), by UTF-8 characters; 0 when there is none.
int  IchWordStartBack(const char* sz, int ich);

// The end of the C-like token at pch.
const char* PchSkipToken(const char* pch);
const char* PchSkipTokenBlanks(const char* pch);
int  IchAfterTokenBlanks(const char* sz, int ich);   // the same from sz + ich, as an index
// The token at pch into szBuf (256 bytes), cut to 255 bytes at a whole UTF-8 character.
void GetTokenAt(const char* pch, char* szBuf);
// Start of the token whose last character is at pch (the NUL: the character before it),
// after stepping back over blanks; never below pchMin. With fAngleSingle every '<' and '>' is
// a token of its own (template brackets).
const char* PchTokenStart(const char* pch, const char* pchMin);
const char* PchTokenStartEx(const char* pch, const char* pchMin, bool fAngleSingle);
// sz begins with szName, and when the name ends with an identifier character (class 1, so
// UTF-8 bytes too) the character after it in sz is not one. Case counts.
bool FWordAt(const char* sz, const char* szName);
// szName1 as by FWordAt, then (after any blanks) szName2 as by FWordAt.
bool FTwoWordsAt(const char* sz, const char* szName1, const char* szName2);
// First occurrence of szName in sz that FWordAt accepts; null when none.
const char* PszFindWord(const char* sz, const char* szName);

// From an opening quote to its closing quote (a backslash hides the next character); the end
// of the text when unclosed.
const char* PchEndOfQuoted(const char* pch);
const char* PchEndOfQuotedRaw(const char* pch);
// From just after an opening bracket: the position after the matching closer ( ( and [ count
// alike); the end of the text when unmatched.
const char* PchAfterBracketGroup(const char* pch);
// From a closing ')' or ']' at pch back to the matching '(' or '[' (either kind counts for
// either); pchMin when unmatched.
const char* PchOpenBracketBack(const char* pch, const char* pchMin);
// From a '>' at pch back to its '<'; pchMin when unmatched.
const char* PchOpenAngleBack(const char* pch, const char* pchMin);
// From a '<' at pch to its '>' (returned); the end of the text when unmatched.
const char* PchCloseAngle(const char* pch);
// From a '(' at pch to its ')' (returned); the end of the text when unmatched. The Esc form
// skips the character after each backslash, so "\(" and "\)" do not count.
const char* PchCloseParen(const char* pch);
const char* PchCloseParenEsc(const char* pch);
// From a '(' at pch to just after its ')'; the end of the text when unmatched.
const char* PchAfterParenGroup(const char* pch);
const char* PchAfterParenGroupEsc(const char* pch);

// One argument into szBuf (cbBuf bytes): a '"' or '\'' quoted one without its quotes (escaped
// characters copied as written), returning the position after the closing quote (the end
// when unclosed); else up to the first space, returning that space or the end.
const char* PchTakeArg(const char* pch, char* szBuf, int cbBuf);
// Scanning sz up to pchLim over closed '"' and '\'' strings: the opening quote of a string
// still open at pchLim, or null.
const char* PchOpenQuoteBefore(const char* sz, const char* pchLim);
// In place: when sz starts with '"' or '\'', drops it and ends sz at the matching quote.
void UnquoteSz(char* sz);
// First ch outside '"' and '\'' strings, a backslash hiding the next character (unless ch is
// the backslash); null when none.
const char* PchFindOutsideQuotes(const char* sz, char ch);
// First ch not hidden by a backslash before it; null when none.
const char* PchFindUnescaped(const char* sz, char ch);
// In place (sz holds cbBuf bytes): puts sz in double quotes when it is not empty, holds a
// character of szSet and neither holds a '"'. Unchanged when the quotes would not fit.
void QuoteSzIfNeeded(char* sz, int cbBuf, const char* szSet);

void EscapeSzForValue(const char* sz, char* szOut, int cbOut);   // '\' before '"', '=' and '\'
void UnescapeSz(const char* sz, char* szOut);                     // szOut may be sz
void UnescapeTabs(const char* sz, char* szOut);                   // "\\" -> '\', "\t" -> tab

// Tabs to spaces in place, the text never longer than cchMax (see the .cpp).
void ExpandTabsInSz(char* sz, int cchTab, int cchMax);
int  CchIndentOfSz(const char* sz, int cchTab);
// In place: the blanks of a tab cell that end at its tab stop become one tab; a single blank
// stays. Columns as ExpandTabsInSz counts them, so expanding gives the text back.
void TabifySz(char* sz, int cchTab);
// Display column of pch in the line szLine: the text before it (at most 255 characters) with
// tabs expanded.
int  ColOfPch(const char* szLine, const char* pch, int cchTab);
