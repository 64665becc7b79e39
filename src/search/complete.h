// complete.h: what the typing code asks of completion and search: whether the completion list is
// up, replacing a text throughout a
// document (snippet variables), and the bracket match of the indentation analysis.
#pragma once
#include <cstdint>

struct Doc;
struct Sln;

// Completion options, read by the declaration texts: a space after a function's name ("Insert
// space after function name") and after each comma between parameters ("Insert spaces between
// parameters"), as the editing options hold them.
bool FAutoCompleteSpaceAfterFunction();
bool FAutoCompleteSpaceBetweenParams();

// The completion pop-up (autocomp.cpp): shown; brought up to date with the current window's
// typing; hidden; its chosen entry inserted (nothing while it is hidden).
bool FCompletionListVisible();
void CompletionRefresh();
void CompletionHide();
void CompletionAccept();

// Replaces every occurrence of szOld (case counts) in the document by szNew in one edit
// (ReplaceInDoc); the number of replacements, -1 for an empty szOld, -2 when the replacing fails
// or the edit is refused.
int  ReplaceAllInDoc(Doc* pdoc, const char* szOld, const char* szNew);
// The index of the first character at or after ich that is neither a space nor a tab.
int  IchSkipBlanks(const char* sz, int ich);
// From the close bracket at (*pln, *pich) back to its open bracket, counting nesting, over text
// of the close bracket's class (code, or comments and strings), at most 10,000 lines back; true
// with the open bracket's position. psln is a work buffer.
bool FFindMatchingBrace(Doc* pdoc, int32_t* pln, int* pich, char chOpen, char chClose, Sln* psln);
