// swmdi.h: the set of open source windows as the document layer sees it: which windows show a
// document, their selections and scroll state, and the notifications that keep them in step
// with edits. The first window of the list is the current one.
#pragma once
#include "doc/sel.h"
#include <cstdint>

struct Doc;

// Sw::flags.
constexpr uint32_t fSwMdi = 0x100;
// Sw::refresh.
constexpr uint32_t fSwRefreshAll = 0x1;        // full re-layout and repaint
constexpr uint32_t fSwRefreshResetTop = 0x2;   // an undo restore: a top line past the end goes to 0

// A source window: the fields the document layer reads.
struct Sw {
    Sw*      next;         // next window in activation order
    Doc*     pdoc;         // the document shown
    Sel      sel;          // the selection; its caret is an empty selection
    int32_t  lnTop;        // top line
    int32_t  xScroll;      // horizontal scroll in pixels
    uint32_t flags;        // fSwXxx
    uint32_t refresh;      // refresh flags
    int32_t  xText;        // left edge of the text in the client area, pixels
    int32_t  dxChar;       // character width of the window's fixed-pitch font, pixels
};

// Windows join the list when they are made (becoming current) and leave it when destroyed.
void SwAddWindow(Sw* psw);
void SwRemoveWindow(Sw* psw);
Sw*  PswFirst();                       // the current window, null when no window is open
inline Sw* PswCurrent() { return PswFirst(); }
Sw*  SwFindByDoc(Doc* pdoc);           // the most recently current window showing it, or null
bool FDocShownInWindow(Doc* pdoc);
// Character index in line ln at pixel x of the window (text origin and scroll applied, tabs
// expanded), at most the line's length; SwXOfIch is the pixel x of an index.
int  SwIchFromX(Sw* psw, int32_t ln, int32_t x);
int32_t SwXOfIch(Sw* psw, int32_t ln, int ich);
// C-like token bounds in a line: identifier characters (letters, digits, '_', bytes from 0x80)
// and runs of blanks form tokens, any other character is a token of its own. IchTokenStart: the
// start of the token holding ich (the line's length at or past it, 0 for a negative index);
// IchTokenEnd: just past the token that begins at ich (the line's length at or past its end).
int  IchTokenStart(Doc* pdoc, int32_t ln, int ich);
int  IchTokenEnd(Doc* pdoc, int32_t ln, int ich);
// Shows the document with the caret at (ln, ich) in its most recent window, which becomes
// current. False when no window shows the document (nothing is opened here).
bool SwShowDocSetCaret(Doc* pdoc, int32_t ln, int ich);
// Edit notification of every window showing the document (every window for null).
void RepaintDocLines(Doc* pdoc, int kind, int32_t lnFirst, int32_t lnLast);
// Marks the lines of every window showing the document (every window for null) for repaint.
void SwInvalidateDocLines(Doc* pdoc, int32_t lnFirst, int32_t lnLast);
void SwShiftLineRecords(Doc* pdoc, int32_t ln, int32_t delta);
void SwAdjustScrollForLines(Doc* pdoc, int32_t ln, int32_t delta);

// Window state of a document, 48 bytes in an open file: the top line, the horizontal scroll and
// the selection (40 bytes, pointer slots zero) of the first window in activation order showing it,
// or -1 in the first word when none does. False on a write or read error.
constexpr uint32_t cbSwDocState = 48;
bool SwWriteDocState(Doc* pdoc, int fn);
// Applies the state read to that window (its top line and scroll only when the selection's first
// line is not on screen there); every other window showing the document is flagged to have a top
// line past the end reset (SwsResetTopLine).
bool SwReadDocState(Doc* pdoc, int fn);
void SwsResetTopLine(Doc* pdoc);

// Window layouts, one 152-byte record per MDI window from the least recently current to the
// current one, then a record whose first word is 0. Offsets: 0 window identifier, 4 document
// identifier (the workspace's, through the pairs), 8 partner, 12 link, 16 normal rectangle,
// 40 xText, 48 the selection (40 bytes, as in the document state), 88 top line, 92 horizontal
// scroll, 96 flags. Identifiers are 32-bit numbers unique within the file; 0 is the end.
constexpr uint32_t cbSwLayout = 152;
struct SwDocPair {
    uint32_t id;     // the document's identifier in the file
    Doc*     pdoc;   // the document it stands for
};
// A window on a document without a pair is left out. False on a write error.
bool SwLayoutsWrite(int fn, const SwDocPair* rgpair, int cpair);
// Reads the records up to the end record and maps their documents through the pairs; windows are
// made only by the window module, so with none open here the records are read and passed over.
// False on a read error. The count of records naming a reopened document goes to *pcMapped.
bool SwLayoutsRead(int fn, const SwDocPair* rgpair, int cpair, uint32_t verWriter, int* pcMapped);
// Hides every MDI child of the frame's client (the client hidden meanwhile); SwShowAll shows them
// again without activating them and gives the focus to the active one. Nothing without a frame.
void SwHideAll();
void SwShowAll();
extern bool fSwScrollLinked;   // the source windows scroll together
