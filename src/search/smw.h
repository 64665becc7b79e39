// smw.h: the symbol window pane on the left of a source window (class "cor_Smw"): the window's
// caption, a "Symbol Name" box that selects symbols by typing, the document's symbol list and a
// small toolbar; it follows the caret, selects, cuts, copies, pastes, duplicates and drags whole
// definitions and is resized by its right edge. The source window owns it. Also the options of
// every pane (section "SymbolPane"). UI thread only.
//
// Section "SymbolPane": attributes Width, TextColor, BackColor, ShowChanges, ShowLongFunctions;
// child elements Font, SymbolTypes (the type set) and SymbolSorting (SortMode 0-3,
// ExpandClasses, ExpandStructs, ExpandLocals, ExpandEnums; missing: 0x2C01).
#pragma once
#include "search/tw.h"
#include "toolbox/font.h"
#include <windows.h>
#include <cstdint>

struct Sw;
struct TagLoc;
struct Toolbar;
struct XmlNode;
class CorEditBox;

struct SymbolPaneOptions {
    uint32_t grfSort;           // sort mode and expansion flags ("SymbolSorting")
    Ttm      ttm;               // type set ("SymbolTypes")
    int32_t  Width;             // width of new panes in pixels
    COLORREF TextColor;
    COLORREF BackColor;
    FontDesc Font;
    int32_t  ShowChanges;       // symbols edited since the last save in the changed-text colour
    int32_t  ShowLongFunctions; // long functions bold
};
SymbolPaneOptions& SymPaneOpts();
void ResetSymbolPaneOptions();
int  FWriteSymbolPaneOptions(XmlNode* psection);   // 0 when memory runs out
void ReadSymbolPaneOptions(const XmlNode* psection);
// Colours, font, flags and type set to every list.
void ApplySymbolPaneOptions();
int  DxSymPaneColumnUnit();     // the toolkit's standard column unit: an inch of the screen
uint32_t GrfSortFromXml(const XmlNode* pnode);   // the "SymbolSorting" child, 0x2C01 without one

struct SymbolPane : TwEvents {
    HWND        hwnd;           // the pane window
    Tw*         ptw;            // its symbol list
    Toolbar*    ptb;            // its toolbar
    int32_t     spare;
    CorEditBox* pbox;           // "Symbol Name"
    int32_t     cchgBox;        // changes of the box's text
    int32_t     cchgBoxSel;     // the box's and the model's change counts the last type-ahead used
    int32_t     cchgModelSel;
    KeyCode     kcHint;         // key shown in the hint, -1 before the first
    Sw*         psw;            // the source window
    bool        fTitle;         // tall enough for the title
    int32_t     cxLast;         // width at the last layout
    bool        fMouseDown;     // a press on a row may start a drag
    bool        fOpenedByCmd;   // made by "Activate Symbol Window"

    int32_t OnListMouse(Tw* ptw, LbNotify* pn) override;
    int32_t OnListKey(Tw* ptw, KeyCode kc) override;
    int32_t OnListBeginDrag(Tw* ptw, int row, POINT pt) override;
    LRESULT OnListDrag(Tw* ptw, DragRecord* pdr) override;
    void    OnListRowStyle(Tw* ptw, int row, const TgvEntry& e) override;
};

bool SmwRegister();
void SmwFreeResources();   // the title font
// A pane in psw at *prc with the sort and expansion flags and type set; null on failure.
SymbolPane* SmwCreate(Sw* psw, const RECT* prc, uint32_t grfSort, const Ttm* pttm);
void SmwDestroy(SymbolPane* ppane);   // accepts null
void SmwSetRect(SymbolPane* ppane, const RECT* prc);
void SmwSetDoc(SymbolPane* ppane, Doc* pdoc);
int  SmwRebuild(SymbolPane* ppane, bool fInterruptible);
void SmwTrackCaret(SymbolPane* ppane, int32_t ln, int32_t ich);
Tgle* SmwSelectedSymbol(SymbolPane* ppane);
// The selected row's symbol as a location of the pane's document; false without one.
bool FSmwSelectedLoc(SymbolPane* ppane, TagLoc* ploc);
int  SmwSelectedRow(SymbolPane* ppane);
void SmwSelectRow(SymbolPane* ppane, int row);
int  SmwSortMode(SymbolPane* ppane);
void SmwSetSortMode(SymbolPane* ppane, int mode);   // and the toolbar's check marks
uint32_t SmwFlags(SymbolPane* ppane);
Ttm  SmwTypeSet(SymbolPane* ppane);
void SmwSetTitle(SymbolPane* ppane);   // from the source window's caption
void SmwRefreshHint(SymbolPane* ppane);
void SmwRefilter(SymbolPane* ppane);   // type-ahead, name order only
bool FSmwFocusInBox(SymbolPane* ppane);
HWND HwndSmwBox(SymbolPane* ppane);
HWND HwndSmwList(SymbolPane* ppane);
// The edge drag's end: below a column unit the pane is closed (Width kept), otherwise it takes
// cx and cx becomes the default width.
void SmwEndEdgeDrag(SymbolPane* ppane, int cx);
// The run of selected rows moved (or copied) before the symbol of rowTarget (after the last line
// for -1); a drop on a row of the run itself changes nothing. True when the text moved.
bool FSmwDropRows(SymbolPane* ppane, int rowTarget, bool fMove);
// Opens the selected row: the caret at its symbol's name in the source window, focused there.
void SmwOpenSelected(SymbolPane* ppane);
// The pane whose edit box or list has the focus, for the main loop's filter.
bool FSmwPreTranslate(MSG* pmsg);
