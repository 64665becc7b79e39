// lbstate.h: the list control's per-window record and the module's internal calls, shared by
// its sources (listbox.cpp: model, messages, columns; lbpaint.cpp: metrics, layout, painting and
// the truncated-row tip). Not for callers of the control.
#pragma once
#include "toolbox/listbox.h"
#include "toolbox/cortab.h"
#include "toolbox/keyinp.h"
#include "toolbox/plex.h"

struct LbState;

// The header strip's sink: header events of the list's columns.
class LbTabEvents : public CorTabEvents {
public:
    explicit LbTabEvents(LbState* pls) : pls_(pls) {}
    int OnSelect(CorTabControl* ptab, int index, int reserved) override;
    int OnBeginResize(CorTabControl* ptab, int index, RECT* prcLimits) override;
    int OnColumnWidth(CorTabControl* ptab, int index, int* pwidth) override;

private:
    LbState* pls_;
};

struct LbState {
    LbOptions options;
    int cItems;                 // the owner's answer to request 1
    int firstItem, endItem;     // the visible item window
    int cRows;                  // rows shown
    int topRow, pageRows;       // first row in view; rows that fit, a partly shown one counted
    Plex* pplSel;               // 32-bit items in the order selected; [0] the current item
    HWND hwnd, hwndOwner;
    HWND hwndVScroll, hwndHScroll;
    int id;                     // control id, -1 until fetched
    HFONT hfont, hfontBold;     // hfontBold made on first use, owned
    int dyText, dx2N, dyRow, dyHeader;
    int dxClientLast;           // client width at the last layout
    uint32_t stateBits;         // lbsDimmed, lbsFocusShown
    COLORREF rgbText, rgbBack;
    bool fThemed;
    DWORD tDragMoved;           // drag-over: when the position last changed
    POINT ptDrag;
    int dropRow;                // -1 none
    int dragItem;
    HIMAGELIST himl;            // the caller's
    int dxIcon, dyIcon;
    int cColumns;
    LbColumn rgcol[cLbColumnsMax];
    int reserved;
    int cRowBold;               // bold while above 0 (request 2)
    int dxGlyphs;               // the glyph column while outline glyphs are on, else 0
    bool fFilter;
    Plex* pplFilter;            // {item, score} in display order while a filter is on
    bool fOwnerFilter;
    int anchor;
    COLORREF rgbRowText, rgbRowBack;   // CLR_INVALID: the list's
    int clickedColumn;
    bool fHot;
    int hotRow;
    int xScroll;                // horizontal scroll offset
    int dxCheck, xGlyph, xCheck, xIcon, xText;   // from the last paint
    CorTabControl* ptab;        // the header strip, null until shown
    LbTabEvents* psink;
    bool fDestroyed;
    int cHolds;                 // calls under way that may reach the owner (LbHold)
    bool fInLayoutNotice;       // request 20 is being answered
    bool fPressing;             // the press loop runs
    bool fDropShown;            // the drop row's highlight is drawn
};

// Held by every call that may reach the owner: an owner that destroys the list while answering
// leaves the record alive, marked destroyed and asked nothing more, until the last hold goes.
struct LbHold {
    explicit LbHold(LbState* pls);
    ~LbHold();
    LbHold(const LbHold&) = delete;
    LbHold& operator=(const LbHold&) = delete;
    LbState* pls;
};

const uint32_t lbsDimmed = 1, lbsFocusShown = 4;

LbState* PlsOf(HWND hwnd);   // null for a window that is no list
int32_t LbSend(LbState* pls, int code, LbNotify* pn);   // fills words 0..2, answers the owner's reply
int LbItemOfRow(const LbState* pls, int row);   // -1 without an item
int LbRowOfItem(const LbState* pls, int item);  // -1 when not shown
// The item's text into sz (256 bytes) for the column id; the length, cut at 255 bytes on a
// whole character.
int CchLbItemText(LbState* pls, int item, int colId, char* sz);
int LbLevel(LbState* pls, int item);
int LbExpandStateOf(LbState* pls, int item);
int LbNextAtLevel(LbState* pls, int item, int level);

// lbpaint.cpp
void LbMeasureFont(LbState* pls);
void LbComputeRowHeight(LbState* pls);
void LbLayout(LbState* pls);
void LbUpdateScrollBars(LbState* pls);
void LbPaintClient(LbState* pls, HDC hdc, const RECT* prcUpdate, bool fErase);
void LbShowFocusRect(LbState* pls, bool fShow);
// Paints rows first .. first + count - 1 (mode 0 as they are, 1 selected, 2 unselected) for
// purpose 0 screen, 1 measure (*pdxWidest the widest, *pfCut whether the row's text is cut,
// *prcText its text), 2 tip (the one row, at the text rectangle *prcText, as wide as its text).
void LbPaintRows(LbState* pls, HDC hdc, int first, int count, int mode, int purpose, int* pdxWidest, bool* pfCut,
                 RECT* prcText);
void LbGetRowsRect(const LbState* pls, RECT* prc);
void LbSetHotRow(LbState* pls, int row);
bool FLbGlyphsReady();
HIMAGELIST HimlLbGlyphs();
int DxLbGlyph();
void LbTipOnListGone(HWND hwnd);
void LbOnHScroll(LbState* pls, int code, int pos);
// The horizontal positions of check box, icon and text from the row's left edge, as painted.
void LbComputePositions(LbState* pls);

// listbox.cpp
void LbScrollToRow(LbState* pls, int row);   // row becomes the top row, clamped
void LbReloadRows(LbState* pls);
void LbSetVisibleWindow(LbState* pls, int first, int end);   // message 2030
bool FLbItemSelected(const LbState* pls, int item);
int LbCurItem(const LbState* pls);
int CLbWholeRows(const LbState* pls);   // rows wholly in view, at least 1

// lbinput.cpp: selection, keys, mouse, outline expansion, check boxes, type-ahead, drag over
// (mode 0 replace, 1 add, 2 remove).
void LbChangeSelection(LbState* pls, int firstRow, int lastRow, bool fNotify, int mode);
void LbScrollIntoView(LbState* pls, int row);
void LbNotifyParent(LbState* pls, int code);   // WM_COMMAND with the code in the high word
void LbOnKey(LbState* pls, KeyCode kc);
void LbOnMouseButton(LbState* pls, UINT msg, WPARAM wParam, LPARAM lParam);
void LbOnWheel(LbState* pls, int delta);
void LbRunCommand(LbState* pls, int cmd);   // actions 1-12 and the list commands
LRESULT LbOnDragMessage(LbState* pls, WPARAM wParam, LPARAM lParam);

// lbfilter.cpp: prefix selection, filtering, Search List and Copy List Items.
bool FLbFilterTextOf(LbState* pls, const char* szText, int flags);
void LbSearchList(LbState* pls, bool fAlwaysAsk);
void LbCopyListItems(LbState* pls);
