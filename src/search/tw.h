// tw.h: the symbol-type icons: one bitmap per symbol type 0-62, loaded by name from the
// program's bitmap resources (one name serves several types), and the image list built from
// them (24-bit colour, white transparent), shared by every list that shows symbols and indexed
// through NormalizeSymType. UI thread only.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <vector>

// Start-up: loads the icons and builds the image list; alerts "Cannot load bitmap" and gives 0
// when a bitmap cannot be loaded or the list cannot be made (nothing is then held), else 1.
int  TwInit();
// Shutdown: deletes the bitmaps and the image list; accepts being called twice.
void TwFreeIcons();
// The image list, built on first use when start-up did not build it (tests, tools); null when
// it cannot be made. Image i is the icon of type i.
HIMAGELIST HimlSymbolTypes();
// The icon index of a type code: NormalizeSymType's (63 and above the Custom Tag's, 180 the
// Variable's).
int  ISymbolTypeImage(int tt);
// The bitmap of a type (Custom Tag's for codes 63 and above); null before the icons are loaded.
HBITMAP TwTypeBitmap(int tt);
// The icon size: the Function bitmap's; 0, 0 before the icons are loaded.
void TwIconSize(int* pcx, int* pcy);
// The resource name of a type's bitmap, "" outside 0-62.
const char* SzTwTypeBitmapName(int tt);

// ---- Symbol lists: one per symbol window, all in one chain ----
#include "search/tgv.h"
#include "toolbox/listbx.h"
#include "toolbox/fontcolor.h"

struct Doc;
struct Stl;
struct Tw;

// Tw::grf.
constexpr uint32_t fTwStale = 0x1;      // to be rebuilt
constexpr uint32_t fTwMouse = 0x4;      // a press in the list is being handled
constexpr uint32_t fTwExpanding = 0x8;  // an expansion or collapse is being handled

// What the window holding a list answers for it (the symbol window pane); every hook may stay.
class TwEvents {
public:
    virtual int32_t OnListMouse(Tw*, LbNotify*) { return 1; }                     // 0 swallows
    virtual int32_t OnListKey(Tw*, KeyCode) { return 1; }                         // 0 swallows
    virtual int32_t OnListBeginDrag(Tw*, int /*row*/, POINT) { return 0; }
    virtual LRESULT OnListDrag(Tw*, DragRecord*) { return 0; }
    virtual void    OnListRowStyle(Tw*, int /*row*/, const TgvEntry&) {}           // bold, colours
    virtual bool    FListBusy(Tw*) { return false; }
protected:
    ~TwEvents() = default;
};

class TwList : public ListBox {
public:
    Tw* ptw = nullptr;
    int32_t GetCount() override;
    int32_t GetItemText(int item, int colId, char* szBuf) override;
    int32_t GetRowHeight() override;
    int32_t OnMouse(LbNotify* pn) override;
    int32_t OnKey(KeyCode kc) override;
    int32_t BeginDrag(int item, int x, int y, const RECT* prcRow) override;
    int32_t GetIcon(int item) override;
    int32_t GetLevel(int item) override;
    int32_t Expand(int item, int fAllLevels) override;
    int32_t Collapse(int item) override;
    int32_t GetExpandState(int item) override;
    int32_t NextAtLevel(int item, int level) override;
    LRESULT OnDrag(void* pdrag) override;
    void DeleteSelf(int flags) override;
};

struct Tw {
    uint32_t  grf;          // fTwXxx
    Tw*       ptwNext;      // chain of every list, newest first
    TwList*   plist;        // the list box, owned
    int32_t   dyRow;        // larger of the icon height + 2 and the font's line height
    Ttm       ttm;          // type set
    uint32_t  grfSort;      // sort mode and expansion flags
    Tgv       tgv;          // the model, with the document
    int32_t   lnTracked;    // last caret position tracked, -1 none
    int32_t   ichTracked;
    int32_t   cchgModel;    // counts up at every rebuild
    Stl*      pstlCollapsed;// names of collapsed rows, each with its entry index as value
    TwEvents* pevents;      // the holder's answers, or null
};

// A list over pdoc in hwndParent (stale, nothing tracked); null on failure.
Tw*  TwCreate(HWND hwndParent, const RECT* prc, Doc* pdoc, uint32_t grfSort, const Ttm* pttm, TwEvents* pevents);
void TwDestroy(Tw* ptw);                 // accepts null
Tw*  PtwFirst();                         // the chain
HWND HwndOfTw(const Tw* ptw);
void TwShow(Tw* ptw, bool fShow);
void TwMove(Tw* ptw, const RECT* prc);
void TwSetDoc(Tw* ptw, Doc* pdoc);       // invalidated
void TwInvalidate(Tw* ptw);
// Every list of the document: stale, nothing tracked, the model freed. Called whenever a
// document's symbols change.
void InvalidateDocSymbolTrees(Doc* pdoc);
// The document's symbols were parsed again: its lists rebuilt at once where they are stale.
void SymbolWindowsDocChanged(Doc* pdoc);
// The project symbol panel learns that a document's symbols changed; it keeps no list of its own.
void ProjSymbolPanelDocChanged(Doc* pdoc);
// Rebuilds a stale list; 0 when nothing was done or the build failed (the list stays stale).
int  TwRebuild(Tw* ptw, bool fInterruptible);
// Every stale list of the document (all for null); false when input stopped it.
bool TwRefreshAll(Doc* pdoc, bool fInterruptible);
void TwSetSortMode(Tw* ptw, int mode);
void TwSetFlags(uint32_t grf);           // every list
void TwSetTypeSet(const Ttm* pttm);      // every list but search results and token macros
void TwSetColors(COLORREF crText, COLORREF crBack);
void TwApplyColors();
void TwSetFont(const FontDesc* pdesc);   // the shared list font
void TwGetColors(COLORREF* pcrText, COLORREF* pcrBack);
HFONT HfontTw();
bool TwValid(const Tw* ptw);
int  TwSelectedRow(const Tw* ptw);
void TwSelectRow(Tw* ptw, int row);
Tgle* TwSelectedSymbol(const Tw* ptw);
int32_t TwRowSymbolLine(const Tw* ptw, int row);   // -1 outside
// The selected rows (sorted) into *prows; *pfContiguous when they form one run (outside line
// order only one row counts). False when the selection cannot be read.
bool TwSelection(Tw* ptw, std::vector<int>* prows, int* pfirst, int* plast, bool* pfContiguous);
// The row's symbol into *pe (may be null) and its text (256 bytes) as the list shows it; its
// length, 0 outside.
int  TwRowText(const Tw* ptw, int row, Tgle* pe, char* szOut);
// The same from a model, and the row's icon (the Package's for a namespace chain); -1 outside.
int  TwModelRowText(const Tgv* ptgv, int row, Tgle* pe, char* szOut);
int  TwModelRowIcon(const Tgv* ptgv, int row);
void TwSaveCollapsed(Tw* ptw);
void TwTrackCaret(Tw* ptw, int32_t ln, int32_t ich);
