// scanmore.h: small scanners over UTF-8 C strings shared by the parsers, the command line,
// custom commands, indentation and word wrap: blanks and list items, C-like character classes
// and tokens, bracket and quote matching, escapes and tabs. They work in place or on pointers
// into the caller's text and allocate nothing. "Blank" means space or tab. No state.
// (Line ends and whole-word tests are in scan.h.)
#pragma once
#include "toolbox/scan.h"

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
