// listbx.h: ListBox, the object face of the "cor_Listbox" control: it creates and subclasses a
// list and turns every request of the control into a call of one of the 27 virtual methods of
// IListBox, so owners answer rows as plain methods and never see message 2026. Also the column
// layout record LbColumnSet with its XML form, the list's font and colours, and FloatingListBox,
// the pop-up that carries a list under an edit box. UI thread only.
//
// LbColumnSet XML (under the caller's element), written only for two or more columns:
//   <Columns><Column0 ID="id" Width="px"/><Column1 .../>...</Columns>
// Reading takes the children of "Columns" in document order whatever their names, at most 20; a
// missing attribute leaves its word 0.
#pragma once
#include "toolbox/button.h"
#include "toolbox/fontcolor.h"
#include "toolbox/keyinp.h"
#include "toolbox/listbox.h"

struct XmlNode;
class CorEditBox;

// The owner's side of a list, in the order of its table. Records are the control's request
// (listbox.h); methods given the record read it from its item word on.
class IListBox {
public:
    virtual int32_t GetCount() = 0;                                       // 1
    virtual int32_t GetItemText(int item, int colId, char* szBuf) = 0;    // 2: length written
    virtual int32_t GetRowHeight() = 0;                                   // 4
    virtual int32_t OnMouse(LbNotify* pn) = 0;                            // 5: 0 swallows the click
    virtual int32_t OnKey(KeyCode kc) = 0;                                // 7: 0 swallows the key
    virtual int32_t TranslateKey(KeyCode kc) = 0;                         // 6: 0 the built-in table
    virtual int32_t Reserved6(intptr_t w) = 0;                            // 8
    virtual int32_t Reserved7() = 0;                                      // 11
    virtual int32_t BeginDrag(int item, int x, int y, const RECT* prcRow) = 0;   // 12
    virtual int32_t GetIcon(int item) = 0;                                // 18
    virtual int32_t GetCheck(int item) = 0;                               // 23
    virtual int32_t SetCheck(int item, int state) = 0;                    // 24
    virtual int32_t GetKeyText(int item, int colId, char* szBuf) = 0;     // 26
    virtual int32_t GetColumnTitle(int colId, char* szBuf) = 0;           // 21
    virtual void    OnColumnClick(int colId) = 0;                         // 22
    virtual void    OnColumnResized(int colId, int width) = 0;            // 29
    virtual int32_t OnFilterText(const char* szText, int flag) = 0;       // 27: 0..6
    virtual int32_t Reserved17(LbNotify* pn) = 0;                         // 28
    virtual int32_t GetLevel(int item) = 0;                               // 13
    virtual int32_t Expand(int item, int fAllLevels) = 0;                 // 14 (0), 16 (1): rows added
    virtual int32_t Collapse(int item) = 0;                               // 15: rows removed
    virtual int32_t GetExpandState(int item) = 0;                         // 17
    virtual int32_t NextAtLevel(int item, int level) = 0;                 // 19
    virtual void    OnPaintBegin(LbNotify* pn) = 0;                       // 9
    virtual void    DrawCell(LbNotify* pn) = 0;                           // 3
    virtual void    OnPaintEnd(LbNotify* pn) = 0;                         // 10
    virtual void    MeasureCell(LbNotify* pn) = 0;                        // 25: fills the result words

protected:
    ~IListBox() = default;
};

// Column widths as settings keep them.
const int cLbColumnSetMax = 20;
struct LbColumnSet {
    int32_t cColumns;                  // columns in use
    LbColumn rgcol[cLbColumnSetMax];   // in column order

    // The "Columns" child of pparent into the set (the caller clears it first); false when there
    // is none.
    bool ReadXml(const XmlNode* pparent);
    // A "Columns" child under pparent for two or more columns (nothing for fewer); false only
    // when memory runs out.
    bool WriteXml(XmlNode* pparent) const;
};

class ListBox : public WinWrapper, public IListBox {
public:
    ListBox();
    ~ListBox() override;
    using Win::Create;

    // Creates the list in hwndParent (prc null: 1 x 1 at the origin) with the options (null: the
    // defaults) and this object as the answer to every request, then loads its rows. False when
    // the window cannot be made or bound; the caller deletes the object.
    bool Create(HWND hwndParent, const RECT* prc, const LbOptions* plo, bool fVisible);
    // The request router every ListBox's options carry: the object bound to the list answers;
    // 0 when none is.
    static int32_t RouteRequest(LbNotify* pn);
    int32_t Dispatch(LbNotify* pn);

    void SetColors(COLORREF rgbText, COLORREF rgbBack);
    // Makes the font of the description; on success the list takes it, the description is kept
    // and the previous font deleted. False (nothing changed) when the font cannot be made.
    bool SetFont(const FontDesc* pdesc);
    void GetFontColor(FontColor* pfc);
    void SetFontColor(const FontColor* pfc);
    // "Font & Colors" on the list with a live preview: 1 on OK; on Cancel the list gets back
    // what it had and the answer is 0.
    int  EditFontColor();
    // The list's columns (at most 20) with their widths; one default column without a header.
    void GetColumns(LbColumnSet* pset);
    // The widths of the set's columns to the list's, by position, as many as both have.
    void SetColumns(const LbColumnSet* pset);

    HWND Hwnd() const { return hwnd; }
    const FontDesc& Font() const { return fontDesc; }

    // ---- Win ----
    void DeleteSelf(int flags) override;
    LRESULT OnLButtonDown(UINT keys, int x, int y) override;
    LRESULT OnMouseMove(UINT keys, int x, int y) override;
    LRESULT OnDrag(void* pdrag) override;
    // Keys the main loop hands on as message 2025 are the control's own to act on.
    LRESULT OnCommandKey(KeyCode) override { return Forward(); }

    // ---- IListBox defaults ----
    int32_t GetCount() override { return 0; }
    int32_t GetItemText(int, int, char*) override { return 0; }
    int32_t GetRowHeight() override;
    int32_t OnMouse(LbNotify*) override { return 1; }
    int32_t OnKey(KeyCode) override { return 1; }
    int32_t TranslateKey(KeyCode) override { return 0; }
    int32_t Reserved6(intptr_t) override { return 0; }
    int32_t Reserved7() override { return 0; }
    int32_t BeginDrag(int, int, int, const RECT*) override { return 0; }
    int32_t GetIcon(int) override { return 0; }
    int32_t GetCheck(int) override { return 0; }
    int32_t SetCheck(int, int) override { return 0; }
    int32_t GetKeyText(int, int, char*) override { return 0; }
    int32_t GetColumnTitle(int, char*) override { return 0; }
    void    OnColumnClick(int) override {}
    void    OnColumnResized(int, int) override {}
    int32_t OnFilterText(const char*, int) override { return 1; }
    int32_t Reserved17(LbNotify*) override { return 1; }
    int32_t GetLevel(int) override { return 0; }
    int32_t Expand(int, int) override { return 0; }
    int32_t Collapse(int) override { return 0; }
    int32_t GetExpandState(int) override { return 1; }
    int32_t NextAtLevel(int item, int) override { return item + 1; }
    void    OnPaintBegin(LbNotify*) override {}
    void    DrawCell(LbNotify*) override {}
    void    OnPaintEnd(LbNotify*) override {}
    void    MeasureCell(LbNotify*) override {}

protected:
    HFONT hfontOwned = nullptr;   // made from fontDesc; deleted on replacement and with the object
    FontDesc fontDesc = {};       // the list's font as settings keep it
};

// The pop-up that carries a list under an edit box: it sizes the list to itself and hands the
// list's commands to the edit box.
class FloatingListBox : public Win {
public:
    LRESULT OnSize(UINT kind, int cx, int cy) override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;

    Win* pwinInner = nullptr;       // the list it carries
    CorEditBox* pbox = nullptr;     // the edit box that owns it
    // Their windows when the pop-up was made: the objects are used only while still bound to
    // them, as either may go before the pop-up (it belongs to the main frame).
    HWND hwndInner = nullptr;
    HWND hwndBox = nullptr;
};
// Makes the pop-up (hidden), moves the inner window into it and shows the inner window; null
// when the pop-up cannot be made.
FloatingListBox* FloatingListBoxNew(CorEditBox* pbox, Win* pwinInner);
