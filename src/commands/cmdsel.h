// cmdsel.h: the movement, selection, scrolling and navigation commands of the current source
// window, and the ones other modules run directly. UI thread only.
#pragma once
#include <cstdint>

struct Sw;
struct Doc;

// The movement a Select command makes with extend mode on, or 0 for any other command.
int  SelectMoveCommand(int icmd);
// Looks the name up among the symbols and jumps to its declaration (a File symbol opens its file):
// 0, 1 not found (reported), 2 the choice was cancelled.
int  JumpToSymbolNamed(const char* szName);
// Runs one of the caret movements for the current window: 0 done, 1 failed (after a beep).
int  MoveCaretCmd(int icmd);
// Runs one of the scroll commands on the window: 0 done, 1 failed.
int  ScrollWindowCmd(Sw* psw, int icmd);
// Moves to the next (850) or previous (851) reference highlight: 0, or 2 without highlights.
int  StepReferenceHighlight(int icmd);

// The first line in the direction (+1, -1) from ln, after the run of marked lines ln stands in,
// that carries a change mark, wrapping once over the document; -1 when no line has one.
int32_t LnNextChange(Doc* pdoc, int32_t ln, int dir);
