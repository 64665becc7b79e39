// complete.h: what the typing code asks of completion and search: whether the completion list is
// up (it is never shown until the completion layer exists), replacing a text throughout a
// document (snippet variables), and the bracket match of the indentation analysis.
#pragma once
#include <cstdint>

struct Doc;
struct Sln;

// Completion options, read by the declaration texts: a space after a function's name ("Insert
// space after function name") and after each comma between parameters ("Insert spaces between
// parameters"). Both off until completion has its settings.
extern bool AutoCompleteSpaceAfterFunction;
extern bool AutoCompleteSpaceBetweenParams;

bool FCompletionListVisible();
// Brings the completion list up to date with the current window's typing (nothing without a
// list).
void CompletionRefresh();
void CompletionHide();
// Inserts the chosen entry; nothing without a list.
void CompletionAccept();

// Replaces every occurrence of szOld (case counts) in the document by szNew, line by line in one
// edit; the number of replacements, -1 when the search cannot be prepared (an empty szOld or a
// refused edit), -2 when a replacement fails.
int  ReplaceAllInDoc(Doc* pdoc, const char* szOld, const char* szNew);
// The index of the first character at or after ich that is neither a space nor a tab.
int  IchSkipBlanks(const char* sz, int ich);
// From the close bracket at (*pln, *pich) back to its open bracket, counting nesting, over
// text outside double-quoted strings; true with the open bracket's position. psln is a work
// buffer.
bool FFindMatchingBrace(Doc* pdoc, int32_t* pln, int* pich, char chOpen, char chClose, Sln* psln);
