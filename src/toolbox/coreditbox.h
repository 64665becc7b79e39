// coreditbox.h: CorEditBox ("cor_editbox"), the toolkit's own one-line edit control: at most 255
// bytes of UTF-8, caret and selection, mouse and keyboard editing, clipboard, a context menu, a
// grey hint while empty and unfocused, input-method placement, and optionally a completion
// drop-down under the box whose chosen entry replaces the text. It reports to its parent with
// EDIT-like WM_COMMAND codes, or COMBOBOX-like ones with the drop-down. UI thread only.
#pragma once
#include "toolbox/button.h"
#include "toolbox/stl.h"
#include "toolbox/toolbar.h"

class CorEditBoxEvents {
public:
    virtual void OnChange() = 0;      // the user changed the text
    virtual void OnSetFocus() = 0;
    virtual void OnKillFocus() = 0;
    virtual void OnCaretMove() = 0;   // caret or selection moved by the user
    virtual void OnDropDown() = 0;    // the drop-down is about to show
    virtual void OnCloseUp() = 0;     // the drop-down was hidden
    virtual void Reserved6() {}
protected:
    ~CorEditBoxEvents() = default;
};

const int cbEditBoxText = 256;     // 255 bytes and the terminator
const int cmdEditBoxMenuButton = 100;
class EditBoxDropDown;

class CorEditBox : public WinWrapper, public CorEditBoxEvents {
public:
    CorEditBox();
    ~CorEditBox() override;

    // ---- Events: WM_COMMAND (code, 0) to the parent with the box as lParam ----
    void OnChange() override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnCaretMove() override;
    void OnDropDown() override;
    void OnCloseUp() override;

    // ---- Win operations ----
    LRESULT OnEraseBkgnd(HDC hdc) override;
    LRESULT OnPaint() override;
    LRESULT Paint(HDC hdc, const RECT* prcPaint, bool fErase) override;
    LRESULT OnSize(UINT kind, int cx, int cy) override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    LRESULT OnSetCursor(HWND hwndCursor, int hitTest, UINT msgMouse) override;
    LRESULT OnLButtonDown(UINT keys, int x, int y) override;
    LRESULT OnLButtonDblClk(UINT keys, int x, int y) override;
    LRESULT OnCommandKey(KeyCode kc) override;
    LRESULT OnKeyDown(UINT vk, LPARAM keyData) override;
    LRESULT OnChar(UINT ch, LPARAM keyData) override;
    LRESULT OnGetDlgCode(WPARAM wp, LPARAM lp) override;
    LRESULT OnContextMenu(HWND hwndClick, int x, int y) override;
    LRESULT OnSetFocus(HWND hwndLosing) override;
    LRESULT OnKillFocus(HWND hwndGetting) override;
    LRESULT OnGetText(int cchBuf, wchar_t* pwchBuf) override;
    LRESULT OnCbInsertString(int index, LPARAM lpString) override;
    LRESULT OnCbShowDropdown(bool fShow) override;
    LRESULT OnImeStartComposition() override;

    // ---- Text ----
    int  GetText(char* szBuf, int cbBuf);   // at most cbBuf bytes (cut on a character); the count
    int  FSetText(const char* sz);          // all of it selected, scrolled to the start; no event
    void SetTextCaretEnd(const char* sz);   // the same with the caret after the last character
    void Clear();                           // empty text and, with completion, an empty list
    const char* SzText() const { return szText; }

    // ---- Selection ----
    int  SetSel(int ichStart, int ichEnd);  // clamped to the text; the start
    void GetSel(int* pichStart, int* pichEnd) const;
    void SelectAll();

    void SetHintText(const char* sz);

    // ---- Completion ----
    void AddListItems(int index, const Stl* stl);   // -1 appends, in order
    void ClearList();
    void SelectListItem(int item);
    int  GetListSel();
    bool FDropDownVisible();
    void ShowDropDown(bool fShow);
    int  CListItems() const { return stlCompletion ? stlCompletion->count : 0; }
    void GetListItem(int i, char* sz) const;   // 256-byte buffer

    void NotifyParent(int id, int code);
    LRESULT SendToParent(UINT msg, WPARAM wParam, LPARAM lParam);

    // Acts as Enter: the list's choice replaces the text (wholly selected) and the drop-down hides.
    void TakeListChoice(bool fSelectAll);
    void RunDropDownLoop();
    HWND HwndDropDown() const;
    HWND HwndDropDownList() const;
    void ColorDropDownList();   // the list takes the box's colours, themed or not

    // ---- Fields ----
    CorEditBoxEvents* pevents;
    bool fCompletion = false;
    int ichSelStart = 0, ichSelEnd = 0, ichAnchor = 0;
    int dxScroll = 0;
    EditBoxDropDown* pdrop = nullptr;
    Stl* stlCompletion = nullptr;
    char szText[cbEditBoxText] = "";
    char* szHint = nullptr;
    CorEditBoxEvents* psink;
    Toolbar* ptbMenu = nullptr;
    RECT rcText = {};
    bool fThemed = true;
    bool fForwardKeys = false;
    bool fPathMode = false;

protected:
    void InsertText(const char* pch, int cb);   // over the selection, within 255 bytes
    void DeleteSel();
    void CaretChanged();    // caret in view, repaint, OnCaretMove
    void PlaceCaret();
    void EnsureCaretVisible();
    int  DxOfPrefix(int cb);
    int  IchFromX(int x);
    void TrackMouse(int x, bool fWords, bool fHadFocus);
    void Paste();
    void CopySel(bool fCut);
    void TakeListRow(int row, bool fCaretEnd);
    void LayoutDropDown();

    bool fCaret = false;
    wchar_t wchHighSurrogate = 0;
};

// Creates the window (and the object when pbox is null): null on any failure.
CorEditBox* CorEditBoxCreate(CorEditBox* pbox, HWND hwndParent, const RECT* prc, bool fVisible, bool fCompletion,
                             bool fForwardKeys);
CorEditBox* CorEditBoxNew(Win* pwinParent, const RECT* prc, bool fVisible, bool fCompletion, bool fForwardKeys);
CorEditBox* CorEditBoxNewForHwnd(HWND hwndParent, const RECT* prc, bool fVisible, bool fCompletion, bool fForwardKeys);

// The typed-string history step and the error sound are the toolkit's; the work area below a box
// is the monitor's. Test seam: the work area used for the drop-down (null: the monitor's).
void SetEditBoxWorkAreaForTest(const RECT* prc);
