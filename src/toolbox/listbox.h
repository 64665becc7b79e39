// listbox.h: the owner-data list control "cor_Listbox". It stores no rows: it keeps the item
// count, a window of visible items, the selection, the columns, the row metrics and the scroll
// state, and asks its owner for every text, level, icon and check through an LbNotify request,
// by the options' callback or by message 2026 to the owner (wParam the request code, lParam the
// record). The calls here talk to a list window; those that go through messages also answer for
// a window of another class. UI thread only.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <cstdint>

struct Plex;

const UINT msgLbRequest = 2026;          // to the owner: wParam code, lParam LbNotify*
const UINT msgLbSetVisibleRange = 2030;  // wParam first, lParam end (-1: the item count)
const UINT msgLbSetOptions = 2034;       // lParam const LbOptions*
const UINT msgLbCopySelection = 2037;    // answer: a new sorted Plex of 32-bit rows
const UINT msgLbReplaceSelection = 2038; // lParam Plex*; non-zero answer: the list took it

extern const wchar_t wszLbClass[];       // "cor_Listbox"

// Request codes of the owner protocol.
enum LbRequest : int32_t {
    lbrCount = 1, lbrText = 2, lbrDrawCell = 3, lbrRowHeight = 4, lbrMouse = 5, lbrTranslateKey = 6,
    lbrKey = 7, lbrTypeAhead = 8, lbrPaintBegin = 9, lbrPaintEnd = 10, lbrBeginDrag = 12, lbrLevel = 13,
    lbrExpand = 14, lbrCollapse = 15, lbrExpandAll = 16, lbrExpandState = 17, lbrIcon = 18,
    lbrNextAtLevel = 19, lbrLayout = 20, lbrColumnTitle = 21, lbrColumnClick = 22, lbrGetCheck = 23,
    lbrSetCheck = 24, lbrMeasureCell = 25, lbrKeyText = 26, lbrFilterText = 27, lbrColumnResized = 29,
    lbrDropHighlight = 31,
};

// The request record: words 0..3 fixed, the rest by code. The words are pointer-sized so that
// buffers, windows and device contexts fit; w[k] is word 4 + k.
//   text 2, 21, 26: w[0] 256-byte buffer, w[1] column id
//   rectangles 3, 12, 25: w[0..3] left, top, right, bottom; 3 and 25: w[4] DC, w[5] state bits
//     (1 selected, 2 dimmed); 3: w[6] column id; 25: w[7] measure flag, w[8] truncated flag out,
//     w[9..12] text rectangle out
//   mouse 5: w[4], w[5] point, w[6] message, w[8] first column's id; 22: w[6] message, w[8] id
//   19: w[0] level; 24: w[0] new state; 29: w[0] width, w[8] column id; 20: w[0..3] rows' area
struct LbNotify {
    intptr_t code;      // 0
    intptr_t id;        // 1 control id
    HWND hwnd;          // 2 list window
    intptr_t item;      // 3 item, -1 none
    intptr_t w[13];     // 4..16
};

typedef int32_t (*PfnLbNotify)(LbNotify* pn);

// Options: 25 switch words and the notification callback (word 25; null: message 2026).
struct LbOptions {
    int32_t w[25];
    PfnLbNotify pfnNotify;
};
// The creation parameter: a size word holding the options record's own size, then the options.
struct LbCreateBlock {
    int32_t cb;          // sizeof(LbOptions)
    LbOptions options;
};

// One column. Flags: lbcfStretch takes the room the others leave; lbcfResizable a header
// divider may be dragged; lbcfClickable header clicks go to the owner (22); bits 4-5 cell
// alignment (0 left, 1 right, 2 centred), bits 6-7 header alignment; lbcfRefitOnWidth refit
// only when the client width changed; lbcfClickColumn a press in the cells records the column.
const int32_t lbcfStretch = 2, lbcfResizable = 4, lbcfClickable = 8, lbcfRefitOnWidth = 512, lbcfClickColumn = 1024;
struct LbColumn {
    int32_t flags;
    int32_t width;      // pixels
    int32_t minWidth;   // pixels
    int32_t id;         // given back with every text request for the column
    int32_t reserved[2];
};
const int cLbColumnsMax = 10;

// Zeros, with the default-1 words 0, 1, 2, 4, 11, 12 and 21 set.
void LbInitOptions(LbOptions* plo);
void LbSetOptions(HWND hwnd, const LbOptions* plo);
void LbGetOptions(HWND hwnd, LbOptions* plo);   // defaults for a window that is no list

// Registers the class once (CS_DBLCLKS, one pointer-sized window word, the arrow cursor, no
// brush); false when registration fails.
bool FLbRegisterClass();
// A child list of hwndParent (its owner), or null. plo null: default options.
HWND HwndLbCreate(HWND hwndParent, const RECT* prc, const LbOptions* plo, bool fVisible);
// The module's shared glyph images, colours and font: made on the first list's creation
// (false when a glyph bitmap is missing); freed at shutdown.
bool LbInitGlobals();
void LbFreeGlobals();
// Test seam: the module the glyph bitmaps are loaded from (null: the program's). Frees the
// glyphs so that the next creation loads them again.
void SetLbResourceModuleForTest(HINSTANCE hinst);
// Test seam: the clock of the truncated-row tip's 10-second life (null: the timer alone).
void SetLbTipClockForTest(DWORD (*pfnTick)());

int  LbCurSel(HWND hwnd);                 // the current item, -1 for none
void LbSetCurSel(HWND hwnd, int item);    // no notification
int  CLbItems(HWND hwnd);                 // the item count, 0 when the window gives none
void LbReload(HWND hwnd);                 // asks the owner for the rows again
// A new Plex of 32-bit rows: the selection sorted; empty when the window gives none. Null only
// when memory runs out.
Plex* HplexLbSelection(HWND hwnd);
// Replaces the selection by ppl; the list takes it (freed here when the window does not).
void LbSetSelection(HWND hwnd, Plex* ppl);
void LbSetVisibleRange(HWND hwnd, int first, int end);
void LbGetVisibleRange(HWND hwnd, int* pfirst, int* pend);

// Selection, all without a notification. LbSelectRow: the item (clamped; -1 none) alone, scrolled
// into view. LbSelectAll: every row, with multiple selection on. LbReloadAndSelect: the rows
// asked again, then the item selected (-2 keeps the current one).
void LbSelectRow(HWND hwnd, int item);
void LbSelectAll(HWND hwnd);
void LbClearSelection(HWND hwnd);
void LbReloadAndSelect(HWND hwnd, int item);
int  LbSingleSel(HWND hwnd);          // the item when exactly one is selected, else -1
int  CLbSelected(HWND hwnd);
bool FLbMultipleSelected(HWND hwnd);
bool FLbIsSelected(HWND hwnd, int item);
// A new Plex of the item of every row in row order (-1 for rows past the items); null when
// memory runs out.
Plex* HplexLbRows(HWND hwnd);

// Outline: expand one level or all levels (an expanded item is collapsed first), collapse, and
// toggle (collapse an expanded item, expand a collapsed one).
void LbExpand(HWND hwnd, int item, bool fAll);
void LbCollapse(HWND hwnd, int item);
void LbToggleExpand(HWND hwnd, int item);

// Asks the owner to start a drag of the current item (request 12, pt in client coordinates);
// true when it did.
bool FLbBeginDrag(HWND hwnd, POINT pt);
struct DragRecord;
// The list's part of a drag over it: the drop row's highlight and the auto-scroll; 1 accepts,
// 0 refuses (an item dropped on itself).
int  LbDragOver(HWND hwnd, const DragRecord* pdr);

// Typed text: filters the rows by word fragments or selects by prefix (flags 1 a run of equal
// texts only, 2 the case rules for the chosen item, 4 uninterrupted). False when pending input
// interrupted it; the rows are then as they were.
bool FLbFilterText(HWND hwnd, const char* szText, int flags);
// The same with the text of hwndText (an edit box).
bool FLbSelectFromWindowText(HWND hwnd, HWND hwndText, int flags);
// The regular-expression engine of Search List (rexOwn .. rexPcreMulti).
void LbSetSearchEngine(int engine);
int  LbSearchEngine();
// Fragment filtering for every list (on by default); off, typed text selects by prefix.
void LbSetFilterFragments(bool fOn);
// Test seam: the clock of type-ahead's 500 ms (null: the tick count).
void SetLbTypeAheadClockForTest(DWORD (*pfnTick)());

// Switches and looks.
void LbSetOutline(HWND hwnd, bool fOutline, bool fGlyphs);
void LbSetCheckBoxes(HWND hwnd, bool fOn);
void LbSetTriState(HWND hwnd, bool fOn);
void LbSetMultiSelect(HWND hwnd, bool fOn);
void LbSetKeyTextMode(HWND hwnd, bool fOn);
void LbSetColors(HWND hwnd, COLORREF rgbText, COLORREF rgbBack);
void LbGetColors(HWND hwnd, COLORREF* prgbText, COLORREF* prgbBack);
void LbSetThemed(HWND hwnd, bool fThemed);
void LbSetFont(HWND hwnd, HFONT hfont);
HFONT HfontLb(HWND hwnd);
int  DyLbFontLine(HWND hwnd);
// While the owner answers request 2: this row's colours (CLR_INVALID keeps the list's) and
// bold (each true adds one, each false takes one; bold while above 0).
void LbSetRowColors(HWND hwnd, COLORREF rgbText, COLORREF rgbBack);
void LbSetRowBold(HWND hwnd, bool fBold);
int  DyLbRow(HWND hwnd);
HWND HwndLbScrollBar(HWND hwnd);
int  LbDropTargetRow(HWND hwnd);
// The icons of the rows (the caller keeps the list); sets the row height from image 0.
void LbSetImageList(HWND hwnd, HIMAGELIST himl);
int  LbItemFromPoint(HWND hwnd, int x, int y);            // client point; -1 none
bool LbGetIconRect(HWND hwnd, int item, RECT* prc);     // false when not on a shown row
int  LbGetExpandState(HWND hwnd, int item);              // 1 expanded, 2 collapsed, 3 leaf
void LbRedrawRows(HWND hwnd, int row, int count);
// Size a popup list needs for at most cRows rows.
void LbCalcSize(HWND hwnd, int cRows, SIZE* psize);
bool FLbListCommand(int cmd);   // one of the six list commands of the toolbox command slots

// Columns. Init: flags 0, width 0, minimum a quarter inch, id 0. Add refuses an eleventh (false).
void LbColumnInit(LbColumn* pcol);
bool LbAddColumn(HWND hwnd, const LbColumn* pcol);
bool LbSetColumn(HWND hwnd, int icol, const LbColumn* pcol);
void LbSetSingleColumn(HWND hwnd, const LbColumn* pcol);
int  CLbColumns(HWND hwnd);
bool FLbGetColumn(HWND hwnd, int icol, LbColumn* pcol);
void LbFitStretchColumn(HWND hwnd);
void LbShowHeader(HWND hwnd, bool fOn);
HWND HwndLbHeader(HWND hwnd);   // the header strip's window, null before it is shown

// The truncated-row tip: one at most, shown over a cut row of a list under the cursor.
void LbDropTip();
bool FLbTipPreTranslate(MSG* pmsg);   // true when the tip took the message
void LbTipAtCursor(HWND hwnd);
HWND HwndLbTip();                      // the tip window, null when none is up

// The same calls under the names other parts of the program know them by.
inline void LbMarkRow(HWND hwnd, bool fOn) { LbSetRowBold(hwnd, fOn); }
inline void LbIdealSize(HWND hwnd, int cRows, SIZE* psize) { LbCalcSize(hwnd, cRows, psize); }
inline void LbInvalidateRow(HWND hwnd, int row, int count) { LbRedrawRows(hwnd, row, count); }
inline int  LbDropRow(HWND hwnd) { return LbDropTargetRow(hwnd); }
inline void LbSelectRows(HWND hwnd, Plex* ppl) { LbSetSelection(hwnd, ppl); }
inline bool FListBoxCommand(int cmd) { return FLbListCommand(cmd); }
