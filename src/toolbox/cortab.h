// cortab.h: CorTabControl, the program's own tab strip (window class "cor_tabs"), drawn by the
// program: labels in tip markup, icons, close buttons, a menu button listing every tab when they
// do not all fit (the strip never scrolls), a press held on a tab handed to the owner as a drag,
// and a header mode that serves as a list's column header. Events go to a CorTabEvents sink;
// the control's own sink turns them into messages to its parent. UI thread only.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <cstdint>
#include "toolbox/plex.h"
#include "toolbox/toolbar.h"
#include "toolbox/win.h"

extern const wchar_t wszTabClass[];   // "cor_tabs"

class CorTabControl;

// Private WM_NOTIFY codes of the strip's own sink.
const int tcnGetTip = -96, tcnClose = -97, tcnDragStart = -98, tcnHeaderClick = -322, tcnSelChange = -551;
const int cmdTabMenu = 100;   // the menu button's command

// WM_NOTIFY records of the own sink: the header, then what the code carries.
struct NmTabPoint {   // -98
    NMHDR hdr;
    int32_t x, y;     // screen point of the press
};
struct NmTabTip {     // -96
    NMHDR hdr;
    int32_t index;
    char szText[256];
};
struct NmTabItem {    // -322: iItem the tab, iButton 0
    NMHDR hdr;
    int32_t iItem;
    int32_t iButton;
};

class CorTabEvents {
public:
    virtual ~CorTabEvents() = default;
    virtual int OnDragStart(CorTabControl* ptab, int index, int x, int y);
    virtual int Reserved1(CorTabControl* ptab, int index);
    virtual int OnGetTip(CorTabControl* ptab, int index, char* szOut);   // 256 bytes
    virtual int OnSelect(CorTabControl* ptab, int index, int reserved);
    virtual int Reserved2(CorTabControl* ptab, int index);
    virtual int OnClose(CorTabControl* ptab, int index);
    // Non-zero allows the drag; prcLimits (screen) bounds the tracking line.
    virtual int OnBeginResize(CorTabControl* ptab, int index, RECT* prcLimits);
    virtual int Reserved3(CorTabControl* ptab, intptr_t a, intptr_t b);
    virtual int OnColumnWidth(CorTabControl* ptab, int index, int* pwidth);
};

struct TabRecord {
    char*    szLabel;   // heap copy owned by the tab; may hold markup
    intptr_t user;      // the caller's value (windows and hosts are kept here)
    int32_t  image;     // -1 none
    int32_t  align;     // 0 left (markup), 1 right, 2 centred (plain text)
    int32_t  width;     // fixed width, 0 automatic
    RECT     rc;        // from the last layout
    int32_t  dxText;    // the label's measured width, -1 not measured since it was set
};

const int tabsTabs = 0, tabsFlat1 = 1, tabsFlat2 = 2, tabsButtons = 3, tabsHeader = 4;

class CorTabControl : public Win, public CorTabEvents {
public:
    // A strip in hwndParent at an empty rectangle, or null (everything made is undone).
    static CorTabControl* Create(HWND hwndParent);
    static CorTabControl* CreateIn(Win* pwin);

    ~CorTabControl() override;

    // Tabs. Index -1 inserts at the end; -1 back for a bad index or no memory.
    int  InsertTab(int index, const char* szText, int image, intptr_t user);
    int  InsertTabUser(int index, const char* szText, intptr_t user) { return InsertTab(index, szText, -1, user); }
    int  SetTab(int index, const char* szText, int image, intptr_t user);   // 1, or 0
    int  SetTabTextUser(int index, const char* szText, intptr_t user) { return SetTab(index, szText, -1, user); }
    void DeleteTab(int index);
    void DeleteAllTabs();
    int  TabCount() const { return tabs_ ? tabs_->count : 0; }
    intptr_t GetTabUser(int index) const;   // 0 for a bad index
    int  FindUserValue(intptr_t user) const;
    const char* SzTabLabel(int index) const;   // null for a bad index
    void SetTabWidth(int index, int width);
    void SetTabAlign(int index, int align);

    int  GetSelection() const { return selected_; }
    intptr_t GetSelectedUser() const;   // -1 without a selection
    void SelectTabQuiet(int index);
    void SelectTab(int index);

    void SetStyle(int style);
    int  Style() const { return style_; }
    void SetCloseButtons(int mode);
    void SetHeaderMode(bool fEnabled);
    void Enable(bool fEnabled);
    void SetThemed(bool fOn);
    void SetImageList(HIMAGELIST himl);
    void SetContextMenu(const int32_t* rgCmd);
    // The tab the context menu was last opened for (-1 when none or since deleted).
    int ContextTab() const { return contextTab_; }
    void SetEventSink(CorTabEvents* psink) { sink_ = psink ? psink : this; }
    void SetOverflow(bool fOn);

    void CalcSize(SIZE* psize);
    void AddStripHeight(SIZE* psize);
    int  GetTabRect(int index, RECT* prc);   // 1, or 0 with an empty rectangle
    bool FGetCloseRect(int index, RECT* prc);   // where the tab's close button stands; false without one
    int  GetTabWidth(int index);
    bool FTabShown(int index);
    int  ShownCount();
    int  TabFromPoint(int x, int y);
    void Repaint();
    // While held, changes to the tabs mark the layout stale without asking for a paint each
    // time (a strip refilled with hundreds of tabs); letting go asks for one paint.
    void HoldPaint(bool fHold);
    void Layout(const RECT* prcArea);
    RECT MenuButtonRect() { EnsureLayout(); return rcMenu_; }
    HWND HwndMenuButton() const { return ptbMenu_ ? ptbMenu_->hwnd : nullptr; }
    // The overflow menu, as the button shows it (also called by the button).
    void ShowTabMenu();
    void ShowTabTip();   // the hot tab's tip from the sink, at the cursor

    // The control's own sink: messages to the parent.
    int OnDragStart(CorTabControl* ptab, int index, int x, int y) override;
    int OnGetTip(CorTabControl* ptab, int index, char* szOut) override;
    int OnSelect(CorTabControl* ptab, int index, int reserved) override;
    int OnClose(CorTabControl* ptab, int index) override;

    // Win operations.
    LRESULT OnEraseBkgnd(HDC hdc) override;
    LRESULT Paint(HDC hdc, const RECT* prcPaint, bool fErase) override;
    LRESULT OnPrintClient(HDC hdc, UINT flags) override;
    LRESULT OnSize(UINT kind, int cx, int cy) override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    LRESULT OnSetCursor(HWND hwndCursor, int hitTest, UINT msgMouse) override;
    LRESULT OnLButtonDown(UINT keys, int x, int y) override;
    LRESULT OnLButtonUp(UINT keys, int x, int y) override;
    LRESULT OnRButtonUp(UINT keys, int x, int y) override;
    LRESULT OnMButtonUp(UINT keys, int x, int y) override;
    LRESULT OnLButtonDblClk(UINT keys, int x, int y) override { return OnLButtonDown(keys, x, y); }
    LRESULT OnMouseMove(UINT keys, int x, int y) override;
    LRESULT OnMouseLeave() override;
    LRESULT OnMouseHover() override;

    // Test seams: the tick count the control reads (null: the system's); the overflow menu's
    // choice made by a function in place of the pop-up (null: the pop-up).
    static void SetClockForTest(DWORD (*pfnTick)());
    static void SetMenuHookForTest(int (*pfn)(const char* const* rgszItems, const bool* rgfChecked, int count));

private:
    CorTabControl();
    void EnsureLayout();
    void DrawTab(HDC hdc, int index, const RECT& rc, int state);
    void GetTabParts(const RECT& rc, bool fImage, POINT* pptIcon, POINT* pptText, RECT* prcClose, RECT* prcText);
    int  DyLine();
    int  IDividerAt(int x, int y);
    bool FOverClose(int index, int x, int y);
    void SetHot(int index, int part);
    void DropTip();
    void ResizeColumn(int index, int x, int y);
    void Invalidate() { layoutDirty_ = true; if (hwnd && !holdPaint_) ::InvalidateRect(hwnd, nullptr, FALSE); }
    TabRecord* Tab(int index) const { return (TabRecord*)PInPl(tabs_, index); }
    bool FValid(int index) const { return index >= 0 && index < TabCount(); }
    void Colors(COLORREF* prgbFace, COLORREF* prgbText, COLORREF* prgbBorder);

    Plex* tabs_ = nullptr;           // TabRecord, grow step 100
    int selected_ = -1;
    bool layoutDirty_ = true;
    int holdPaint_ = 0;
    int shown_ = 0;
    int hot_ = -1;
    int hotPart_ = 0;                // 0 tab, 1 close hot, 2 close pressed
    DWORD createdAt_ = 0;
    int dxClose_ = 0, dyClose_ = 0;
    HIMAGELIST himlClose_ = nullptr; // normal, hot, pushed
    Toolbar* ptbMenu_ = nullptr;
    RECT rcMenu_ = {};
    int dxIcon_ = 0, dyIcon_ = 0;
    HIMAGELIST himlIcons_ = nullptr; // the caller's
    HFONT hfont_ = nullptr;
    int dyLine_ = 0;
    const int32_t* rgCmdContext_ = nullptr;
    int contextTab_ = -1;
    HWND hwndTip_ = nullptr;
    int endX_ = 0;
    int tabsEndX_ = 0;
    CorTabEvents* sink_ = nullptr;
    int style_ = 0;
    int closeMode_ = 0;
    bool disabled_ = false;
    bool overflow_ = true;
    bool themed_ = true;
    int pad5_ = 5, pad4_ = 4, pad4b_ = 4, pad3_ = 3;
};
