// doctemplate.h: snippet variables ("$name$") and their expansion in documents, and the
// placeholders left for the user to fill. UI thread only.
#pragma once
#include <windows.h>
#include "doc/car.h"
#include <cstdint>

struct Doc;
struct Sel;
struct Sw;

constexpr int cSnippetVars = 30;
constexpr int idSnippetVarSelection = 29;

namespace SnippetVars {
void Init();                        // the sorted name table and the user name; once at start-up
int  IdOfName(const char* szName);  // case and leading underscores ignored; -1 for no variable
int  IdOfIndex(int i);              // the identifier at position i of the sorted order; -1 outside
const char* SzName(int id);         // "" outside 0..29
const char* SzDescription(int id);
// Test seam: the clock the date and time variables read (null: the system's).
void SetClockForTest(void (*pfn)(SYSTEMTIME* pstLocal, SYSTEMTIME* pstUtc));
}  // namespace SnippetVars

// The value of a known variable other than "selection" into szOut (256 bytes; possibly empty):
// true. False, szOut empty, for any other name. pdoc and pos give the variable's place.
bool FExpandSnippetVar(const char* szName, char* szOut, Doc* pdoc, LnIch pos, const char* szCurrentWord);
// Expands the variables in the range (one edit): every known one is replaced by its value
// (never expanded again), "selection" by the text of pdocSel when that is given and not empty.
// *pcar gets the range's new end. An expansion that replaced nothing undoes only the step it
// made itself. False when the edit is refused or fails.
bool FExpandSnippetVars(Doc* pdoc, Car* pcar, Doc* pdocSel, const char* szCurrentWord);
// Pastes the text document over the selection of the window, expands its variables and selects
// the first placeholder left (the window then steps through them on Tab); one undo step. False
// when the paste is refused.
bool FInsertSnippetDoc(Doc* pdoc, Sw* psw, Sel* psel, Doc* pdocText, bool fStartOnNewLine);
// The placeholder ("$" letters, digits or '_' "$", case-sensitive) at or after (ln, ich) on line
// ln: true with its range.
bool FFindNextPlaceholder(Doc* pdoc, int32_t ln, int32_t ich, Car* pcar);
int  CmdExpandTextVariables(int icmd);
