// swedit.h: what the typing and paste code asks of the source windows: placing the caret and the
// selection, keeping the caret in view, the style at a position and the bracket match at the
// caret. Bringing the display up to date is swdraw's: the calls here are the ones typing makes.
#pragma once
#include "display/swdraw.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include <cstdint>

// The last line on screen: the last row's, else what the text area holds at the window's line
// height (30 rows for a record without a window).
int32_t SwBottomLine(Sw* psw);
void SwUpdate(Sw* psw);
// The idle pass's highlighting of the references of the symbol at the caret (interruptible).
void SwHighlightRefsAtCaret(Sw* psw);
void SwRepaintPending(Sw* psw);
void SwEndTypingState(Sw* psw, int flag);
// Outline regions marked as not editable: windows have no outline yet, so every line is editable.
bool FSwCanEditLine(Sw* psw, int32_t ln);
// The window's font is a Unicode font: no byte is a double-byte lead byte.
bool FSwLeadByteAt(Sw* psw, int32_t ln, int ich, unsigned char b);
bool FSwMdiPlain(Sw* psw);
// Snippet-field mode: an inserted snippet left placeholders for Tab to step to.
bool FSwInSnippetMode(Sw* psw);
// The style the line formatter gives the character at (ln, ich); 0 past the line's end.
int  SwStyleAt(Sw* psw, int32_t ln, int ich);
