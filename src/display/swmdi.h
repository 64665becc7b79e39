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
