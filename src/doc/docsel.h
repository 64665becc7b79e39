// docsel.h: what a selection does with its document's text: its size, the language and
// options in effect, walking its lines and deleting its text.
#pragma once
#include "doc/sel.h"
#include "doc/sln.h"

struct DocTypeOptions;

int64_t CchSel(const Sel* psel);   // characters from start to end through the stored lengths
int  IlangAtSel(const Sel* psel);
DocTypeOptions* SelDocTypeOptions(const Sel* psel, DocTypeOptions* pdt);   // returns pdt

// Called once per line touched with the line and the part [ichFrom, ichTo) of it (ichTo
// ichCarEol: to the end with the line end); 0 stops the walk.
typedef int (*PfnSelLine)(const Sel* psel, void* pvArg, int32_t ln, Sln* psln, int ichFrom, int ichTo);
// 0 when the callback stopped the walk, else 1. With fCaretLine an empty selection on a line
// gives that line once at the caret.
int SelForEachLine(const Sel* psel, void* pvArg, PfnSelLine pfn, bool fCaretLine);
// Deletes the text in one edit (a column block its part of each line); the selection becomes
// the caret where the text was, and the current window's caret goes on the history. 0 when
// the edit could not be opened or closed.
int SelDeleteText(Sel* psel);
int SelDeleteColumn(Sel* psel);   // inside the caller's edit; 0 when a line could not be replaced
