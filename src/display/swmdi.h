// swmdi.h: the set of open source windows as the document layer sees it: which windows show a
// document, and the notifications that keep them in step with edits.
#pragma once
#include <cstdint>

struct Doc;

// A source window: the fields the document layer reads.
struct Sw {
    Sw*  next;     // next window of the window list
    Doc* pdoc;     // the document shown
};

Sw*  PswFirst();                       // the window list, null when no window is open
Sw*  SwFindByDoc(Doc* pdoc);           // the most recently current window showing it, or null
bool FDocShownInWindow(Doc* pdoc);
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
