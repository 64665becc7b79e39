// sw.h: the source window record, its lifecycle, the layout of its companion windows, the row
// table and the notifications through which document edits reach the windows. Edits only set
// flag bits here; painting reads them later. UI thread only.
#pragma once
#include "doc/sel.h"
#include "toolbox/keyinp.h"
#include <windows.h>
#include <cstdint>

struct Doc;
struct HeapBlock;
struct OutlineState;     // collapsed spans of a window (outlining)
struct SymbolPane;       // the symbol window pane
struct OverviewBar;      // the overview bar at the right edge
struct OverviewPane;     // the overview pane
struct FontDesc;         // a window's own font
struct DoubleBuffer;     // off-screen paint state
struct NestLines;        // painted nesting lines
struct RefHilites;       // highlighted reference spans
struct TagRef;

// Sw::grf.
constexpr uint32_t fSwRowsDirty = 0x2;          // rows marked dirty wait for a line repaint
constexpr uint32_t fSwInvalid = 0x8;            // format and paint everything (row table invalid)
constexpr uint32_t fSwInvalidAll = 0xa;         // what SwInvalidate sets
constexpr uint32_t fSwMarginDirty = 0x10;       // the selection-margin column needs repainting
constexpr uint32_t fSwVisited = 0x20;           // seen during a pass over linked windows
constexpr uint32_t fSwSelDrawn = 0x40;          // the selection highlight is drawn
constexpr uint32_t fSwStateRestored = 0x80;     // another window took the document's saved state
constexpr uint32_t fSwMdi = 0x100;              // MDI window (otherwise embedded)
constexpr uint32_t fSwReadOnlyKeys = 0x200;     // embedded, read-only key table
constexpr uint32_t fSwSymbolWindow = 0x1000;    // set by the symbol-window command
constexpr uint32_t fSwVBarShown = 0x2000;       // the vertical scroll bar is shown
constexpr uint32_t fSwOutlineMarks = 0x4000;    // outline glyphs in the margin
constexpr uint32_t fSwCompareView = 0x8000;     // view of a file-compare panel
constexpr uint32_t fSwOverviewView = 0x10000;   // view inside an overview pane
constexpr uint32_t fSwPlaceholderSel = 0x20000; // the selection is a $placeholder$
constexpr uint32_t fSwSnippetFields = 0x40000;  // an inserted snippet left placeholders: Tab steps to them
constexpr uint32_t fSwSelHeld = 0x80000;        // no selection highlight at all, the current window's
                                                // neither (a replace is editing the document)

// SwRow::grfRow.
constexpr uint32_t fRowBookmark = 0x1;
constexpr uint32_t fRowMark3 = 0x2;
constexpr uint32_t fRowInComment = 0x4;
constexpr uint32_t fRowInConstruct = 0x8;
constexpr uint32_t fRowDirty = 0x10;            // format the row again
constexpr uint32_t fRowInactive = 0x20;
constexpr uint32_t fRowPageStart = 0x40;
constexpr int      sRowLines = 8;               // bits 8-23: document lines the row stands for
constexpr uint32_t maskRowLines = 0xffff00;

// One row on screen; rows lie top to bottom from lnTop.
struct SwRow {
    int32_t  ln;       // first document line of the row; -1 empty or to be painted again
    int16_t  dxRow;    // right end of the row's painted text
    int16_t  dyRow;    // row height in pixels
    uint32_t grfRow;   // fRowXxx, and the line count in bits 8-23
};
inline int32_t ClnOfRow(const SwRow& row)
{
    int32_t c = static_cast<int32_t>((row.grfRow & maskRowLines) >> sRowLines);
    return c > 0 ? c : 1;
}

// The source window record: zero-filled at SwNew, in the list of all windows until SwFree.
struct Sw {
    Doc*     pdoc;             // document shown
    HWND     hwnd;             // the window, set at its creation
    Sw*      pswPartner;       // second window associated with this one (stored with the layout)
    Sw*      pswLink;          // next window of a ring of scroll-linked windows
    Sw*      pswNext;          // next record of the list of all windows (newest first)
    Sw*      pswNextMru;       // next record of the most-recently-used list
    uint32_t grf;              // fSwXxx
    Sel      sel;              // the window's selection, held in the record
    int32_t  xCaretWanted;     // remembered caret x for vertical caret movement
    RECT     rcText;           // text area: client left and top, right and bottom from the layout
    int32_t  xText;            // x where text starts: dxSymPane + dxMargin + dxLineNums
    int32_t  dxSymPane;        // width of the symbol pane, 0 without one
    int32_t  dxMargin;         // selection margin column (8; 4 embedded)
    int32_t  dxMarginExtra;    // bookmark glyph offset in the margin, set by painting
    int32_t  fDocHadMarks;     // mark list seen at the last display update
    int32_t  fDocHadBookmarks; // bookmarks seen at the last display update
    int32_t  scaleNums;        // scale the line-number column was measured at
    int32_t  dxLineNums;       // line-number column width, 0 until measured
    int32_t  dyNumsAscent;     // its text's ascent, every row's least
    int32_t  dyNumsDescent;    // and descent
    int32_t  lnTop;            // first document line shown
    int32_t  xScroll;          // horizontal scroll offset in pixels
    int32_t  iWindow;          // MDI windows on the same document made after this one
    int32_t  crow;             // rows in the row table
    HeapBlock* hrows;          // row table: crow SwRow entries
    OutlineState* poutline;    // folded blocks of this window, owned
    int32_t  dyLine;           // cached line height; 0 = measure again
    RECT     rcNormal;         // last normal rectangle in MDI client coordinates
    HDC      hdc;              // context in use while cdc > 0
    int32_t  cdc;              // nesting of SwGetDC
    SymbolPane* psympane;      // the symbol pane, owned
    uint32_t tickSymSync;      // last symbol-pane synchronisation
    HWND     hwndVBar;         // vertical scroll bar, id 10000
    HWND     hwndHBar;         // horizontal scroll bar, id 10001
    int32_t  lnDrop;           // drop caret of a text drag (-1 none)
    int32_t  ichDrop;
    int32_t  fDropLine;
    uint32_t tickDragHover;    // when the drag point last moved
    POINT    ptDragLast;       // last drag point
    uint32_t grfSymPane;       // low 4 bits: sort mode to restore (15 none)
    FontDesc* pfontOwn;        // own font, owned; null = the document type's
    int32_t  iWindowMenu;      // entry number in the Window menu
    OverviewBar* povbar;       // overview bar, owned
    int32_t  lnBarSelFirst;    // selection lines as the overview bar last showed them
    int32_t  lnBarSelLast;
    int32_t  scale;            // display scale in percent
    int32_t  fOwnBack;         // own background colour on
    COLORREF crOwnBack;
    int32_t  fOwnFore;         // own text colour on
    COLORREF crOwnFore;
    HDC      hdcPaint;         // own context during a double-buffered paint
    int32_t  fMonoFontView;    // "Mono Font View"
    DoubleBuffer* pdblbuf;     // the off-screen paint
    RECT     rcHoverGlyph;     // margin glyph drawn hot
    int32_t  fHoverGlyph;
    void*    psymTip;          // symbol of the overview bar's hover tip
    HWND     hwndTip;          // the overview bar's hover tip window
    int32_t  fHoverNest;       // nesting line drawn hot
    RECT     rcHoverNest;
    int32_t  fMouseSel;        // caret and mouse selection enabled
    OverviewPane* pownerOverview;   // set for the view inside an overview pane
    OverviewPane* povpane;     // overview pane attached at the right, owned
    int32_t  dxOvPane;         // its width
    NestLines* pnestLines;     // nesting line extents painted
    RefHilites* prefHilite;    // reference highlight spans
    TagRef*  ptrefHilite;      // symbol whose references are highlighted
    uint32_t tickScrollBars;   // last scroll-bar update
    // Beyond the display record proper.
    uint32_t idSw;             // unique in a run: names the window in command keys
    int32_t  dxChar;           // character width the typing code measures with until the
                               // formatter gives widths (0 = one pixel per character)
    HWND     hwndOvBarSlot;    // child windows standing in the overview bar's and pane's
    HWND     hwndOvPaneSlot;   // places until those controls exist (laid out only)
};

// ---- Creation and destruction ----
// A record on doc (fMdi: an MDI window) in the all-windows list, without a window; null when
// memory is short (nothing left).
Sw*  SwNew(Doc* pdoc, bool fMdi);
// An MDI source window; ln the first line or -1; a minimised style bit makes it hidden and not
// activated. Null on failure (the record freed).
Sw*  SwCreate(Doc* pdoc, int32_t ln, DWORD style);
inline Sw* SwCreatePlain(Doc* pdoc, int32_t ln) { return SwCreate(pdoc, ln, 0); }
struct SwLayoutRec;
int  SwCreateFromLayout(Sw* psw, const SwLayoutRec* prec);
void SwDestroy(Sw* psw);              // the MDI client destroys it; the record goes at destruction
void SwShow(Sw* psw, bool f);
void SwMove(Sw* psw, const RECT* prc, bool fRepaint);
void SwFree(Sw* psw);                 // accepts null
void SwNoteNormalRect(Sw* psw);       // rcNormal from the window, when it is neither min nor max
bool FRegisterSwClass();
int  SwLoadResources();
void SwFreeResources();
int  CSwLive();                       // windows between their creation and destruction messages
uint32_t CSwListChanges();            // raised on every change to the window lists

// The all-windows list head, which swmdi walks and sw links; every list change raises the count.
Sw*& PswAllHead();
void NoteSwListChange();

// ---- Queries ----
Sw*  PswFromHwnd(HWND hwnd);
Sw*  PswFromId(uint32_t idSw);
bool FSwZoomed(Sw* psw);
void SwGetCaption(Sw* psw, char* szBuf);    // 300-byte buffer
void SwGetTextRect(Sw* psw, RECT* prc);
void SwGetNumTextRect(Sw* psw, RECT* prc);
void SwGetMarginRect(Sw* psw, RECT* prc);
bool FSwHasVertBar(Sw* psw);
bool FSwPlainMdi(Sw* psw);
int  SwOutlineValueAtLine(Sw* psw, int32_t ln);   // 0 when a folded block starts at ln, else 1
int32_t DyRowOfLine(Sw* psw, int32_t ln);
HICON HiconOfSw(Sw* psw);
void SwSetIcon(Sw* psw);

// ---- Display options ----
void SwInvalidate(Sw* psw);             // 0xa
void SwInvalidateMargin(Sw* psw);       // 0x10
void SwSetFocus(Sw* psw);
void SelSetLines(Sel* psel, int32_t lnA, int32_t lnB);
void SwSetBackColor(Sw* psw, bool f, COLORREF cr);
void SwSetForeColor(Sw* psw, bool f, COLORREF cr);
void SwSetMonoFontView(Sw* psw, bool f);
// A copy of the description becomes the window's own font (null: the document type's again).
void SwSetFont(Sw* psw, const FontDesc* pdesc);
void SwMakeCompareView(Sw* psw);
void SwSetScaleAll(int scale);
void SwSetDoc(Sw* psw, Doc* pdoc);
HDC  SwGetDC(Sw* psw);
void SwReleaseDC(Sw* psw);

// ---- Row table ----
SwRow*  ProwsOfSw(Sw* psw);             // crow entries, null without rows
bool    FSwSetRowCount(Sw* psw, int32_t n);   // false (table unchanged) when memory is short
int32_t IrowOfLine(Sw* psw, int32_t ln);
bool    FSwLineShown(Sw* psw, int32_t ln);
SwRow*  ProwOfLine(Sw* psw, int32_t ln);
int32_t DyRows(Sw* psw, int32_t i, int32_t j);
int32_t DyRowsBefore(Sw* psw, int32_t i);
int32_t YOfLine(Sw* psw, int32_t ln);
int32_t YOfLineExact(Sw* psw, int32_t ln);
int32_t YOfLineClamped(Sw* psw, int32_t ln);
int32_t LnOfRow(Sw* psw, int32_t i);
int32_t LnAtY(Sw* psw, int32_t y);
int32_t LnLastRow(Sw* psw);
int32_t LnAfterLastRow(Sw* psw);
int32_t DySwLine(Sw* psw);
// Stepping over shown lines: folded blocks are one row; *pmoved gets the rows stepped.
int32_t LnNextVisible(Sw* psw, int32_t ln, int32_t n, int32_t* pmoved);
int32_t LnPrevVisible(Sw* psw, int32_t ln, int32_t n, int32_t* pmoved);
int32_t LnStepVisible(Sw* psw, int32_t ln, int32_t delta);
int32_t LnStepVisibleCount(Sw* psw, int32_t ln, int32_t delta, int32_t* pcount);   // count signed
int32_t SwLnBackVisible(Sw* psw, int32_t ln, int32_t n);   // -1 when stepping past line 0

// ---- Companion windows ----
bool FSwAddVScrollBar(Sw* psw, bool fShow);
void SwRemoveVScrollBar(Sw* psw);
bool FSwAddHScrollBar(Sw* psw);
void SwRemoveHScrollBar(Sw* psw);
void SwShowVScrollBar(Sw* psw, bool f);
void SwSetVertBarShown(Sw* psw, bool f);
void SwToggleVertBar(Sw* psw);
// Test seam and the companion Parts' hook: child windows placed in the overview-bar and
// overview-pane slots (null to clear). The layout only moves them.
void SwAttachOverviewWindows(Sw* psw, HWND hwndBar, HWND hwndPane, int32_t dxPane);
void SwLayout(Sw* psw, HWND hwnd);
void SwRelayoutAll();
void SwRelayoutDoc(Doc* pdoc);
void SwResetMarginsAll();

// ---- The symbol window pane ----
// What a layout record keeps of a pane: its flags word (sort mode and expansion flags) and its
// type set.
struct SymPaneSettings {
    uint32_t grfSort;
    uint32_t rgwTypes[8];
};
void SwGetSymPaneSettings(Sw* psw, SymPaneSettings* pset);   // the options' when there is no pane
// Creates the pane (null settings: the options'; width 0: the options' Width) at the left and
// moves the text by its width; false, the layout unchanged, when it cannot be made.
bool FSwShowSymbolPane(Sw* psw, const SymPaneSettings* pset, int32_t dx);
void SwHideSymbolPane(Sw* psw);
bool FDocWantsSymbolPane(Doc* pdoc);   // parsable, and its document type asks for the pane
// The pane follows (ln, ich) at most every 250 ms: it selects the symbol there while the focus is
// in the window or the window is not current; with the focus in its box it filters again.
void SwSyncSymbolPane(Sw* psw, int32_t ln, int32_t ich);
void SwSyncSymbolPaneToCaret(Sw* psw);
void SwSyncSymbolPaneToLine(Sw* psw, int32_t ln);
void SwSyncSymbolPanesOfDoc(Doc* pdoc);   // null: every window
void SwSymbolPaneRestoreSort(Sw* psw);
void SwSymbolPaneNotify(Sw* psw, intptr_t data);

// ---- Notifications from documents ----
// The document layer's kinds (doc/docedit.h): 1 inserted, 2 deleted, 4 the whole document, 5
// changed in place; 3, from the symbols, repaints lines in place too.
void SwOnDocChange(Sw* psw, int kind, int32_t lnFirst, int32_t lnLast);
void SwOnDocChangeAll(Doc* pdoc, int kind, int32_t lnFirst, int32_t lnLast);   // null: all windows
void SwOnLinesMoved(Doc* pdoc, int32_t at, int32_t delta);
void SwInvalidateDocLines(Doc* pdoc, int32_t lnFirst, int32_t lnLast);
void SwInvalidateDoc(Doc* pdoc);
void SwInvalidateLang(int ilang);
void SwOnDocReplaced(Doc* pdoc);

// ---- Messages and keys ----
// Every key and mouse code reaches a window as message msgCommandKey (2025, the code in wParam):
// an MDI window runs the command the current key map binds to it (as from a key), restores itself
// when minimised, or types it; embedded windows go by two fixed tables (editing, and read-only
// with fSwReadOnlyKeys) and type what neither binds.
int32_t CmdOfEmbeddedKey(KeyCode kc);   // command index or 0
int32_t CmdOfReadOnlyKey(KeyCode kc);
// Runs cmd (as from a menu) or types kc with psw current for the while; the previous window is
// current again afterwards, and an embedded window that was not current leaves the recent-use list.
int  RunCommandInSw(Sw* psw, int cmd);   // true when the command ran and succeeded
int  TypeCharInSw(Sw* psw, KeyCode kc);  // 1 when typed
LRESULT SwOnKeyCode(Sw* psw, KeyCode kc);   // message 2025; 1
void SwOnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam);
// The input-method composition window at the caret.
void SwPlaceImeWindow(HWND hwnd);
bool FSwOnSetCursor(Sw* psw);
// The size-grip square right of the horizontal bar (MDI windows that are not maximised).
bool FSwGripRect(Sw* psw, RECT* prc);

// Context menus: command lists ending at 0, -1 a separator.
extern const int32_t rgcmdSwTextMenu[];
extern const int32_t rgcmdSwSearchResultsMenu[];
extern const int32_t rgcmdSwMarginMenu[];
extern const int32_t rgcmdSwEmbeddedMenu[];
// Walks the list up to its first Expand or Collapse entry, which becomes Expand when the first
// selected line is collapsed, else Collapse; on the way the entry after Special Window Color...
// becomes Remove Special Window Color while the window has its own background, else -2 (left out).
void SwFixContextMenu(Sw* psw, int32_t* rgEntry);
// Test seam: the pop-up that shows a context menu (null: the toolkit's at the cursor). It gets
// the adjusted list and gives the command chosen (0 none), which goes to the window as WM_COMMAND.
typedef int (*PfnSwPopup)(HWND hwndOwner, const int32_t* rgEntry);
void SetSwPopupForTest(PfnSwPopup pfn);
