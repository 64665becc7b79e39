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

// The end of the C-like token at pch.
const char* PchSkipToken(const char* pch);
const char* PchSkipTokenBlanks(const char* pch);

// From an opening quote to its closing quote (a backslash hides the next character); the end
// of the text when unclosed.
const char* PchEndOfQuoted(const char* pch);
const char* PchEndOfQuotedRaw(const char* pch);
// From just after an opening bracket: the position after the matching closer ( ( and [ count
// alike); the end of the text when unmatched.
const char* PchAfterBracketGroup(const char* pch);

void EscapeSzForValue(const char* sz, char* szOut, int cbOut);   // '\' before '"', '=' and '\'
void UnescapeSz(const char* sz, char* szOut);                     // szOut may be sz
void UnescapeTabs(const char* sz, char* szOut);                   // "\\" -> '\', "\t" -> tab

// Tabs to spaces in place, the text never longer than cchMax (see the .cpp).
void ExpandTabsInSz(char* sz, int cchTab, int cchMax);
int  CchIndentOfSz(const char* sz, int cchTab);
