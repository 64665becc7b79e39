// outline.h: the folded blocks of a source window. Each window (and each overview view) keeps an
// OutlineState, a span list of the blocks it has folded or unfolded, which the formatter, the
// margin painter and every caret and scroll step ask which lines are hidden. A block covers the
// lines start .. end - 1; its first line stays visible, the rest are hidden while it is folded.
// UI thread only.
#pragma once
#include <cstdint>

struct Doc;
struct Sw;
class Spans;

struct OutlineState {
    Doc*     pdoc;      // the document whose lines the blocks refer to
    Spans*   pspans;    // {start + 1, 0, end, 0, expanded}: each span holds exactly the hidden lines
    uint32_t cchange;   // raised on every change; views compare it to know when to rebuild
    int32_t  cedit;     // the document's edit count when last told of an edit
};

// ---- The state ----
OutlineState* OutlineNew(Doc* pdoc);                    // empty; null when memory is short
OutlineState* OutlineClone(const OutlineState* pos);    // own list, same counter; null on failure
void OutlineFree(OutlineState* pos);                    // accepts null
// Keeps the blocks in step with an edit of the document (kinds of doc/docedit.h). A whole
// change empties the list only when the text changed: a new language or lexer cache is announced
// the same way and leaves the folds, and so does the notice of an undo or redo whose line
// changes follow.
void OutlineOnDocEdit(OutlineState* pos, int kind, int32_t lnFirst, int32_t lnLast);
void OutlineRemoveAll(OutlineState* pos);               // empties the list, counting a change

// True, with the hidden count (end - start - 1), when a folded (expanded) block starts at ln.
bool OutlineCollapsedAt(const OutlineState* pos, int32_t ln, int32_t* pcHidden);
bool OutlineExpandedAt(const OutlineState* pos, int32_t ln, int32_t* pcHidden);
// The lines the formatter skips after ln: up to the next shown line; 0 unless a folded block
// starts at ln.
int  OutlineHiddenAt(const OutlineState* pos, int32_t ln);
bool FOutlineLineHidden(const OutlineState* pos, int32_t ln);

// Sets the flag of the block with exactly these bounds, or adds it; false (nothing folded) when
// the block hides no line or the list cannot grow.
bool OutlineSetBlock(OutlineState* pos, int32_t lnStart, int32_t lnEnd, bool fExpanded);
inline bool OutlineCollapse(OutlineState* pos, int32_t lnFirst, int32_t lnEnd)
{
    return OutlineSetBlock(pos, lnFirst, lnEnd, false);
}
bool OutlineExpandAt(OutlineState* pos, int32_t ln);    // true when a folded block opened
// Opens every folded block that hides ln (the innermost and all around it); true when one opened.
bool OutlineReveal(OutlineState* pos, int32_t ln);
void OutlineExpandAll(OutlineState* pos);

// The blocks in list order, for painting: first line, end line (exclusive), expanded flag.
int  COutlineBlocks(const OutlineState* pos);
bool FOutlineBlock(const OutlineState* pos, int i, int32_t* plnFirst, int32_t* plnEnd, bool* pfExpanded);

// ---- Visible lines ----
// The line reached by stepping count shown lines forward (backward) from ln, never past the last
// line (line 0); *pcounted (may be null) gets the steps made. Without a state plain arithmetic.
int32_t OutlineStepForward(const OutlineState* pos, int32_t ln, int32_t count, int32_t* pcounted);
int32_t OutlineStepBackward(const OutlineState* pos, int32_t ln, int32_t count, int32_t* pcounted);
// The shown lines among [ln, ln + count), capped at the line count.
int32_t OutlineVisibleBetween(const OutlineState* pos, int32_t ln, int32_t count);
// Walks back from ln - 1 over the document lines above ln - count (not below 0), jumping out of
// folded blocks to their first lines; *plnReached gets the line reached, the result the shown
// lines passed, counting from 1.
int32_t OutlineVisibleBefore(const OutlineState* pos, int32_t ln, int32_t count, int32_t* plnReached);

// ---- Window operations ----
// Each re-lays the window out and updates it when something changed.
bool SwRevealLine(Sw* psw, int32_t ln);                 // true when a block opened
bool SwOutlineCollapsedAt(Sw* psw, int32_t ln, int32_t* pcHidden);
bool SwOutlineExpandedAt(Sw* psw, int32_t ln, int32_t* pcHidden);
bool SwExpandAt(Sw* psw, int32_t ln);
void SwExpandAll(Sw* psw);
void SwSetOutlineGlyphs(Sw* psw, bool fOn);             // glyph-column windows only, no repaint
void SwShowOutlineGlyphs(Sw* psw, bool fOn);            // the same, then re-laid out
void SwShowOutlineMarksAll(bool fOn);                   // every MDI window
// Folds lines lnFirst..lnLast when lnLast > lnFirst, else the block of the line lnFirst; false
// when there is no block.
bool SwCollapseAt(Sw* psw, int32_t lnFirst, int32_t lnLast);
bool SwToggleAt(Sw* psw, int32_t ln);                   // opens a folded block at ln, else folds
void SwRemoveOutlining(Sw* psw);
// Folds every collapsible block of the symbol list inside the selection (the whole document when
// it is empty), to a nesting depth of 10.
void SwCollapseAll(Sw* psw);
constexpr int depthCollapseAllMax = 10;

