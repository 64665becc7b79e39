// coreditbox.cpp: the own one-line edit control and its completion drop-down.
#include "toolbox/coreditbox.h"
#include "toolbox/font.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgedit.h"
#include "toolbox/draw.h"
#include "toolbox/gui.h"
#include "toolbox/listbox.h"
#include "toolbox/menu.h"
#include "toolbox/screen.h"
#include "toolbox/sound.h"
#include "toolbox/toolbox.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <imm.h>
#include <cstring>
#include <new>

namespace {

// Runs a one-line UTF-8 text box that draws its own text, selection and hint, with an optional
// completion list in a pop-up window. Keys, mouse and clipboard edit szText and the offsets
// ichSelStart, ichSelEnd and ichAnchor; the scroll position, caret and picture are then brought up
// to date and psink is told, which starts out as the box itself. The pop-up asks the box for its
// rows, and a chosen row becomes the box's text. Messages and event handlers can destroy the box,
// so several paths keep the window handle in a local and test it before touching members again.
const wchar_t wszEditBoxClass[] = L"cor_editbox";
// One byte of the text buffer is kept for the terminator.
const int cbTextMax = cbEditBoxText - 1;
const int cRowsDropMax = 25;
const int idDropList = 1;
bool fClassRegistered;
bool fWorkAreaForTest;
RECT rcWorkAreaForTest;

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx; any other byte starts
// one. In "é" (C3 A9) only C3 passes. The terminator passes too, so a walk cannot run over it.
bool FLead(char ch) { return ((unsigned char)ch & 0xC0) != 0x80; }

// Returns the length when already at the end, so an unchanged offset tells the caller there is no
// further character. From the start of "é" the result is 2.
int IchNext(const char* sz, int ich)
{
    int cb = (int)strlen(sz);
    if (ich >= cb)
        return cb;
    ++ich;
    while (ich < cb && !FLead(sz[ich]))
        ++ich;
    return ich;
}

int IchPrev(const char* sz, int ich)
{
    if (ich <= 0)
        return 0;
    --ich;
    while (ich > 0 && !FLead(sz[ich]))
        --ich;
    return ich;
}

// Words are split only at spaces and tabs; punctuation belongs to the word it touches.
bool FBlank(char ch) { return ch == ' ' || ch == '\t'; }

// The start of the previous blank-delimited word.
int IchWordLeft(const char* sz, int ich)
{
    // Blanks are crossed first, then the word before them. In "ab cd  ef" a caret at 7 goes back
    // to 5 and then to 3. Testing single bytes is enough, as a blank is never part of a longer
    // UTF-8 character.
    while (ich > 0 && FBlank(sz[ich - 1]))
        --ich;
    while (ich > 0 && !FBlank(sz[ich - 1]))
        --ich;
    return ich;
}

// The start of the next word: past the rest of this one and the blanks after it.
int IchWordRight(const char* sz, int ich)
{
    int cb = (int)strlen(sz);
    while (ich < cb && !FBlank(sz[ich]))
        ++ich;
    while (ich < cb && FBlank(sz[ich]))
        ++ich;
    return ich;
}

// The longest start of sz (cb bytes) of whole characters within cbMax bytes.
int CbWhole(const char* pch, int cb, int cbMax)
{
    if (cb <= cbMax)
        return cb;
    // The byte at n is the first one cut off. If it continues a character, that character would be
    // split, so the cut moves back to where it starts: "é" limited to one byte gives 0.
    int n = cbMax;
    while (n > 0 && !FLead(pch[n]))
        --n;
    return n;
}

void GetWorkAreaBelow(HWND hwnd, RECT* prc)
{
    if (fWorkAreaForTest) {
        *prc = rcWorkAreaForTest;
        return;
    }
    GetWorkAreaOfWindow(hwnd, prc);
}

// Writes one to four bytes without a terminator and returns how many, so pch needs room for four.
// 0xE9 becomes C3 A9: 0xC0 with the top bits 3, then 0x80 with the low six bits 0x29.
int CbUtf8OfCodePoint(uint32_t cp, char* pch)
{
    if (cp < 0x80) {
        pch[0] = (char)cp;
        return 1;
    }
    if (cp < 0x800) {
        pch[0] = (char)(0xC0 | (cp >> 6));
        pch[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        pch[0] = (char)(0xE0 | (cp >> 12));
        pch[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        pch[2] = (char)(0x80 | (cp & 0x3F));
        return 3;
    }
    pch[0] = (char)(0xF0 | (cp >> 18));
    pch[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    pch[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    pch[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace

// The rectangle is copied, so the caller's need not outlive the call. Null goes back to the real
// work area.
void SetEditBoxWorkAreaForTest(const RECT* prc)
{
    fWorkAreaForTest = prc != nullptr;
    if (prc)
        rcWorkAreaForTest = *prc;
}

// ---- The drop-down: a bordered pop-up holding the list, which asks it for the rows ----

class EditBoxDropDown : public Win {
public:
    // Null before the box is linked and again once the box is being destroyed; requests that
    // arrive then are answered with 0.
    CorEditBox* pbox = nullptr;
    HWND hwndList = nullptr;
    LRESULT WindowProc(UINT msgNew, WPARAM wp, LPARAM lp) override
    {
        if (msgNew == msgLbRequest) {
            auto pn = (LbNotify*)lp;
            if (!pbox || !pn)
                return 0;
            switch ((int)wp) {
            case lbrCount:
                return pbox->CListItems();
            case lbrText:
            case lbrKeyText: {
                char sz[256];
                pbox->GetListItem((int)pn->item, sz);
                // A null target means that only the length is wanted. Otherwise the row text is
                // copied to it, at most 255 bytes and a terminator.
                if (pn->w[0])
                    strcpy((char*)pn->w[0], sz);
                return (LRESULT)strlen(sz);
            }
            case lbrMouse:
            case lbrKey:
                return 1;   // the list handles its clicks and keys
            }
            return 0;
        }
        return Win::WindowProc(msgNew, wp, lp);
    }
    LRESULT OnCommand(int code, int, HWND hwndCtl) override
    {
        // A click on a row, or a double click, chooses it.
        if (pbox && hwndCtl == hwndList && (code == LBN_SELCHANGE || code == LBN_DBLCLK))
            pbox->TakeListChoice(true);
        return 0;
    }
    LRESULT OnSize(UINT, int cx, int cy) override
    {
        // The pop-up is sized before its list exists, so the handle can still be null here.
        if (hwndList)
            ::MoveWindow(hwndList, 0, 0, cx, cy, TRUE);
        return 0;
    }
    LRESULT OnDestroy(WPARAM, LPARAM) override
    {
        // When the pop-up goes first, the box must forget it, or its destructor would use a dead
        // object.
        if (pbox)
            pbox->pdrop = nullptr;
        return 0;
    }
};

// ---- Creation ----

CorEditBox::CorEditBox() : pevents(this), psink(this) {}

// The box owns the hint and the completion list. The links to the pop-up are cut in both
// directions before its window is destroyed, so the pop-up's OnDestroy finds no box to write to.
// The handle is copied out first because the pop-up object is not used after that.
CorEditBox::~CorEditBox()
{
    delete[] szHint;
    FreeHstl(stlCompletion);
    if (pdrop) {
        // The pop-up is a window of its own (owned, not a child): it goes with the box.
        pdrop->pbox = nullptr;
        HWND h = pdrop->hwnd;
        pdrop = nullptr;
        if (h)
            ::DestroyWindow(h);
    }
}

// With a null pbox the function allocates the box itself, and deletes it again only in that case
// if the window cannot be made. Null is returned when any part fails, so a completion box is never
// handed out without its button or list.
CorEditBox* CorEditBoxCreate(CorEditBox* pbox, HWND hwndParent, const RECT* prc, bool fVisible, bool fCompletion,
                             bool fForwardKeys)
{
    // A failed registration leaves the flag false, so the next creation tries again.
    if (!fClassRegistered)
        fClassRegistered = FRegisterWinClass(wszEditBoxClass, CS_DBLCLKS, nullptr, nullptr, nullptr, 0);
    if (!fClassRegistered)
        return nullptr;
    bool fOwn = pbox == nullptr;
    if (!pbox && !(pbox = new (std::nothrow) CorEditBox))
        return nullptr;
    pbox->fCompletion = fCompletion;
    pbox->fForwardKeys = fForwardKeys;
    // Without a rectangle the box starts at one pixel, to be moved into place later.
    RECT rc = prc ? *prc : RECT{0, 0, 1, 1};
    // Clipping children keeps the box from painting over its menu button.
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | (fVisible ? WS_VISIBLE : 0);
    if (!pbox->CreateRc(wszEditBoxClass, "", &rc, style, 0, hwndParent)) {
        if (fOwn)
            delete pbox;
        return nullptr;
    }
    if (fCompletion) {
        // Each stage runs only if the one before it succeeded; fOk carries the result down to the
        // single clean-up below.
        bool fOk = (pbox->stlCompletion = HstlNew(20)) != nullptr;
        if (fOk) {
            pbox->ptbMenu = ToolbarCreateSingle(pbox->hwnd, cmdEditBoxMenuButton, "bmpMenuButton");
            fOk = pbox->ptbMenu != nullptr;
        }
        if (fOk) {
            auto pdrop = new (std::nothrow) EditBoxDropDown;
            fOk = pdrop && FLbRegisterClass() && pdrop->CreateSimplePopup(true);
            if (fOk) {
                // Linked before the list window is created, so the pop-up can already answer a
                // request for rows from the list's first message on. From here on the pop-up is no
                // longer deleted directly: a later failure goes through the box's window.
                pdrop->pbox = pbox;
                pbox->pdrop = pdrop;
                // Default options, unsorted rows and no focus on a click; the pop-up is the owner.
                LbCreateBlock cb;
                cb.cb = sizeof(LbOptions);
                LbInitOptions(&cb.options);
                cb.options.w[21] = 0;
                cb.options.w[4] = 0;
                pdrop->hwndList = ::CreateWindowExW(0, wszLbClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                                    1, 1, pdrop->hwnd, (HMENU)(INT_PTR)idDropList,
                                                    ::GetModuleHandleW(nullptr), &cb);
                fOk = pdrop->hwndList != nullptr;
                if (fOk)
                    pbox->ColorDropDownList();
            } else {
                // Reached only before the link is made, so nothing else points at this object. It
                // may be null, which delete accepts.
                delete pdrop;
            }
        }
        if (!fOk) {
            ::DestroyWindow(pbox->hwnd);   // the object goes with its window
            return nullptr;
        }
        ToolbarShow(pbox->ptbMenu, true);
    }
    ::SendMessageW(pbox->hwnd, WM_SIZE, 0, 0);
    return pbox;
}

CorEditBox* CorEditBoxNew(Win* pwinParent, const RECT* prc, bool fVisible, bool fCompletion, bool fForwardKeys)
{
    return CorEditBoxCreate(nullptr, pwinParent ? pwinParent->hwnd : nullptr, prc, fVisible, fCompletion, fForwardKeys);
}

CorEditBox* CorEditBoxNewForHwnd(HWND hwndParent, const RECT* prc, bool fVisible, bool fCompletion, bool fForwardKeys)
{
    return CorEditBoxCreate(nullptr, hwndParent, prc, fVisible, fCompletion, fForwardKeys);
}

HWND CorEditBox::HwndDropDown() const { return pdrop ? pdrop->hwnd : nullptr; }
HWND CorEditBox::HwndDropDownList() const { return pdrop ? pdrop->hwndList : nullptr; }

// ---- Events ----

void CorEditBox::NotifyParent(int id, int code) { SendToParent(WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)hwnd); }

// Gives 0 when there is no window or no parent. The message is sent, not posted, so the parent's
// handler has finished when this returns and may have changed or destroyed the box.
LRESULT CorEditBox::SendToParent(UINT msgSend, WPARAM wp, LPARAM lp)
{
    HWND hwndParent = hwnd ? ::GetParent(hwnd) : nullptr;
    return hwndParent ? ::SendMessageW(hwndParent, msgSend, wp, lp) : 0;
}

// A completion box reports with combo box codes and a plain one with edit control codes, so the
// parent can treat it like the matching system control. The control id in these messages is 0; the
// parent tells boxes apart by the window handle.
void CorEditBox::OnChange() { NotifyParent(0, fCompletion ? CBN_EDITCHANGE : EN_CHANGE); }
void CorEditBox::OnSetFocus() { NotifyParent(0, fCompletion ? CBN_SETFOCUS : EN_SETFOCUS); }
void CorEditBox::OnKillFocus() { NotifyParent(0, fCompletion ? CBN_KILLFOCUS : EN_KILLFOCUS); }
void CorEditBox::OnCaretMove() {}
void CorEditBox::OnDropDown()
{
    // Edit controls have no such notification, so a plain box stays silent.
    if (fCompletion)
        NotifyParent(0, CBN_DROPDOWN);
}
void CorEditBox::OnCloseUp()
{
    if (fCompletion)
        NotifyParent(0, CBN_CLOSEUP);
}

// ---- Text and selection ----

int CorEditBox::GetText(char* szBuf, int cbBuf)
{
    if (cbBuf <= 0)
        return 0;
    // A short buffer gets whole characters only: "aé" is three bytes, and with room for two and
    // the terminator just "a" is copied.
    int cb = CbWhole(szText, (int)strlen(szText), cbBuf - 1);
    memcpy(szBuf, szText, cb);
    szBuf[cb] = 0;
    return cb;
}

// Replaces the text and selects all of it, with the anchor at the start and no scroll. Null counts
// as "", and text that is too long is cut at a character edge. No change event is sent, so an
// owner can call this from its own handlers without hearing itself.
int CorEditBox::FSetText(const char* sz)
{
    if (!sz)
        sz = "";
    int cbAll = (int)strlen(sz);
    int cb = CbWhole(sz, cbAll, cbTextMax);
    // Skips the work only when both the text and the full selection are already in place. The
    // length test is needed because strncmp alone would accept a longer text with the same start.
    if (strncmp(szText, sz, cb) == 0 && (int)strlen(szText) == cb && ichSelStart == 0 && ichSelEnd == cb)
        return 1;
    // The source may lie inside szText itself, which memmove allows.
    memmove(szText, sz, cb);
    szText[cb] = 0;
    ichSelStart = 0;
    ichSelEnd = cb;
    ichAnchor = 0;
    dxScroll = 0;
    PlaceCaret();
    if (hwnd)
        ::InvalidateRect(hwnd, nullptr, FALSE);
    return 1;
}

void CorEditBox::SetTextCaretEnd(const char* sz)
{
    FSetText(sz);
    int cb = (int)strlen(szText);
    // FSetText has selected everything; the three offsets are now joined at the end, and the
    // scroll follows because the end may lie outside the visible part.
    ichSelStart = ichSelEnd = ichAnchor = cb;
    EnsureCaretVisible();
    PlaceCaret();
    if (hwnd)
        ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CorEditBox::Clear()
{
    FSetText("");
    if (fCompletion)
        ClearList();
}

// A negative end means the end of the text, and both offsets are held within it. An end before the
// start gives a caret at the start: (5, 2) becomes 5, 5. Returns the start actually used.
int CorEditBox::SetSel(int ichStart, int ichEnd)
{
    int cb = (int)strlen(szText);
    ichStart = MaxInt(0, MinInt(ichStart, cb));
    ichEnd = MaxInt(ichStart, MinInt(ichEnd < 0 ? cb : ichEnd, cb));
    // Offsets inside a character move to its edges; a caret to its start.
    bool fCaretOnly = ichStart == ichEnd;
    while (ichStart > 0 && !FLead(szText[ichStart]))
        --ichStart;
    while (ichEnd < cb && !FLead(szText[ichEnd]))
        ++ichEnd;
    if (fCaretOnly)
        ichEnd = ichStart;
    // An unchanged selection neither scrolls nor repaints. The anchor goes to the start, so a
    // following Shift+arrow moves the end.
    if (ichStart != ichSelStart || ichEnd != ichSelEnd) {
        ichSelStart = ichStart;
        ichSelEnd = ichEnd;
        ichAnchor = ichStart;
        if (ichStart == ichEnd)
            EnsureCaretVisible();
        PlaceCaret();
        if (hwnd)
            ::InvalidateRect(hwnd, nullptr, FALSE);
    }
    return ichSelStart;
}

void CorEditBox::GetSel(int* pichStart, int* pichEnd) const
{
    *pichStart = ichSelStart;
    *pichEnd = ichSelEnd;
}

void CorEditBox::SelectAll() { SetSel(0, (int)strlen(szText)); }

// Keeps a copy of its own; null removes the hint, and when memory runs out the box simply has
// none. Only an empty box shows it, so only then is a repaint needed.
void CorEditBox::SetHintText(const char* sz)
{
    delete[] szHint;
    szHint = nullptr;
    if (sz) {
        szHint = new (std::nothrow) char[strlen(sz) + 1];
        if (szHint)
            strcpy(szHint, sz);
    }
    if (!szText[0] && hwnd)
        ::InvalidateRect(hwnd, nullptr, FALSE);
}

void CorEditBox::DeleteSel()
{
    if (ichSelStart == ichSelEnd)
        return;
    // The extra byte moves the terminator along with the tail.
    memmove(szText + ichSelStart, szText + ichSelEnd, strlen(szText + ichSelEnd) + 1);
    ichSelEnd = ichAnchor = ichSelStart;
}

// Replaces the selection and leaves the caret after the new text. What does not fit is cut at a
// character edge, even down to nothing, and the selection is gone all the same. Redrawing and
// events are left to the caller.
void CorEditBox::InsertText(const char* pch, int cb)
{
    DeleteSel();
    int cbText = (int)strlen(szText);
    cb = CbWhole(pch, cb, cbTextMax - cbText);
    if (cb <= 0)
        return;
    // The tail makes room first, terminator included: inserting "XY" at 2 in "abcd" moves the
    // three bytes of "cd" to offset 4. Copying the new bytes first would overwrite it.
    memmove(szText + ichSelStart + cb, szText + ichSelStart, cbText - ichSelStart + 1);
    memcpy(szText + ichSelStart, pch, cb);
    ichSelStart = ichSelEnd = ichAnchor = ichSelStart + cb;
}

// ---- Layout, caret and painting ----

int CorEditBox::DxOfPrefix(int cb)
{
    if (cb <= 0 || !hwnd)
        return 0;
    HDC hdc = ::GetDC(hwnd);
    // Measured in the font that Paint uses; another font would put the caret beside the letters.
    HGDIOBJ hfontOld = ::SelectObject(hdc, HfontDlg());
    int dx = DxTextExtent(hdc, szText, cb);
    ::SelectObject(hdc, hfontOld);
    ::ReleaseDC(hwnd, hdc);
    return dx;
}

int CorEditBox::IchFromX(int x)
{
    if (!hwnd)
        return 0;
    // A point outside the text area counts as its nearest edge. Adding the scroll then turns it
    // into a distance from the start of the text.
    x = MaxInt((int)rcText.left, MinInt(x, (int)rcText.right));
    int xRel = x - rcText.left + dxScroll;
    // One device context for the whole walk: a click or drag measures every prefix.
    HDC hdc = ::GetDC(hwnd);
    HGDIOBJ hfontOld = ::SelectObject(hdc, HfontDlg());
    int ich = 0;
    for (;;) {
        int ichNext = IchNext(szText, ich);
        // Stops before the first character that would end beyond the point, so a click anywhere on
        // a character lands in front of it.
        if (ichNext == ich || DxTextExtent(hdc, szText, ichNext) > xRel)
            break;
        ich = ichNext;
    }
    ::SelectObject(hdc, hfontOld);
    ::ReleaseDC(hwnd, hdc);
    return ich;
}

void CorEditBox::EnsureCaretVisible()
{
    if (!hwnd || rcText.right <= rcText.left)
        return;
    // The caret is the end of the selection that is not the anchor, so scrolling follows the end
    // being moved.
    int ichCaret = ichSelEnd == ichAnchor ? ichSelStart : ichSelEnd;
    int x = rcText.left + DxOfPrefix(ichCaret) - dxScroll;
    // Scrolling goes half an inch further than needed, so that some text shows beyond the caret
    // and the next key need not scroll again. At 96 dpi, a caret 10 pixels off the left with a
    // scroll of 100 gives 100 - 10 - 48 = 42.
    int dxHalfInch = screenInfo.dpiX / 2;
    if (x < rcText.left)
        dxScroll = MaxInt(0, dxScroll - (rcText.left - x) - dxHalfInch);
    else if (x >= rcText.right)
        dxScroll = MaxInt(0, dxScroll + (x - rcText.right) + dxHalfInch);
}

void CorEditBox::PlaceCaret()
{
    // The system caret exists only between OnSetFocus and OnKillFocus; without this test the call
    // could move a caret that belongs to another window.
    if (!fCaret)
        return;
    // A selection shows no caret. It is moved far outside instead of being hidden, because
    // HideCaret calls add up and each would need its own ShowCaret.
    if (ichSelStart != ichSelEnd) {
        ::SetCaretPos(-100000, -10000);
        return;
    }
    ::SetCaretPos(rcText.left + DxOfPrefix(ichSelStart) - dxScroll, rcText.top);
}

// The usual last step after a key or mouse action has set the offsets. Scrolling comes first
// because the caret position depends on it, and the event comes last, when the box is consistent.
void CorEditBox::CaretChanged()
{
    EnsureCaretVisible();
    PlaceCaret();
    ::InvalidateRect(hwnd, nullptr, FALSE);
    psink->OnCaretMove();
}

// Reads the client area itself and ignores the size in the message, since creation sends WM_SIZE
// with zeros to lay the box out again once the menu button exists.
LRESULT CorEditBox::OnSize(UINT, int, int)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    int dyChar = DyDlgChar();
    int dx4 = ScaleToDpi(4);
    // The text line is centred vertically with a scaled margin on both sides.
    rcText = RECT{rc.left + dx4, rc.top + (rc.bottom - rc.top - dyChar) / 2, rc.right - dx4, 0};
    rcText.bottom = rcText.top + dyChar;
    if (fCompletion && ptbMenu) {
        RECT rcTb;
        ::GetWindowRect(HwndOfToolbar(ptbMenu), &rcTb);
        int cx = rcTb.right - rcTb.left, cy = rcTb.bottom - rcTb.top;
        RECT rcBtn = {rc.right - dx4 - cx, rc.top + (rc.bottom - rc.top - cy) / 2, rc.right - dx4, 0};
        rcBtn.bottom = rcBtn.top + cy;
        ToolbarSetRect(ptbMenu, &rcBtn);
        // The text ends one margin before the button, so the two do not overlap.
        rcText.right = rcBtn.left - dx4;
    }
    // In a very narrow box the text area becomes empty instead of inverted; EnsureCaretVisible
    // then does nothing.
    if (rcText.right < rcText.left)
        rcText.right = rcText.left;
    if (FDropDownVisible())
        LayoutDropDown();
    ::InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

void CorEditBox::LayoutDropDown()
{
    if (!pdrop || !pdrop->hwnd)
        return;
    RECT rcBox, rcWork;
    ::GetWindowRect(hwnd, &rcBox);
    GetWorkAreaBelow(hwnd, &rcWork);
    // Held at one pixel or more, and the row count at one or more, so even an empty list gets a
    // visible strip.
    int dyRow = MaxInt(1, HwndDropDownList() ? DyLbRow(HwndDropDownList()) : DyDlgLine());
    int cRows = MaxInt(1, MinInt(CListItems(), cRowsDropMax));
    int dyDrop = dyRow * cRows;
    // One row's height stays free at the edge of the work area.
    int dyBelow = MaxInt(0, (int)(rcWork.bottom - rcBox.bottom) - dyRow);
    RECT rc;
    // The list opens upward when less than two inches are left below. With rows of 16 pixels, 40
    // items are held to 25 rows or 400 pixels; if 300 are free below at 96 dpi, 284 remain after
    // the margin and the list opens downward with that height.
    if (dyBelow < 2 * screenInfo.dpiY) {
        int dyAbove = MaxInt(0, (int)(rcBox.top - rcWork.top) - dyRow);
        int dy = MinInt(dyDrop, dyAbove);
        rc = RECT{rcBox.left, rcBox.top - dy, rcBox.right, rcBox.top};
    } else {
        rc = RECT{rcBox.left, rcBox.bottom, rcBox.right, rcBox.bottom + MinInt(dyDrop, dyBelow)};
    }
    // The border grows outward: the list keeps the box's width inside it.
    RECT rcFrame = {0, 0, 0, 0};
    ::AdjustWindowRect(&rcFrame, WS_BORDER, FALSE);
    // The frame was computed around an empty rectangle, so its left and top are negative and its
    // right and bottom positive: adding them widens the pop-up on both sides.
    rc.left += rcFrame.left;
    rc.right += rcFrame.right;
    // The height for the border is added on the side away from the box, so the pop-up keeps
    // touching it.
    if (rc.top < rcBox.top)
        rc.top += rcFrame.top - rcFrame.bottom;
    else
        rc.bottom += rcFrame.bottom - rcFrame.top;
    ::SetWindowPos(pdrop->hwnd, HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOACTIVATE);
}

LRESULT CorEditBox::OnEraseBkgnd(HDC hdc)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    // Only the strip beside the text, behind the menu button, is filled here. Paint covers the
    // whole area anyway, and the result 1 stops Windows from erasing it first, which would
    // flicker.
    RECT rcStrip = {rcText.right, rc.top + 1, rc.right - 1, rc.bottom - 1};
    if (rcStrip.right > rcStrip.left)
        FillRectColor(hdc, &rcStrip, RgbThemeFieldBack());
    return 1;
}

LRESULT CorEditBox::OnPaint() { return Win::OnPaint(); }

LRESULT CorEditBox::Paint(HDC hdc, const RECT*, bool)
{
    COLORREF rgbText = fThemed ? RgbThemeFieldText() : ::GetSysColor(COLOR_WINDOWTEXT);
    COLORREF rgbBack = fThemed ? RgbThemeFieldBack() : ::GetSysColor(COLOR_WINDOW);
    // Drawing under a visible caret would leave traces of it. The ShowCaret at the end balances
    // this call, as hide and show are counted.
    if (fCaret)
        ::HideCaret(hwnd);
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    FillRectColor(hdc, &rc, rgbBack);
    COLORREF rgbLight, rgbDark;
    GetThemeGreys(&rgbLight, &rgbDark);
    DrawEdgeColors(hdc, &rc, false, rgbLight, rgbDark);
    HGDIOBJ hfontOld = ::SelectObject(hdc, HfontDlg());
    ::SetBkMode(hdc, OPAQUE);
    // Scrolled text can start left of the text area and run past its right side; the clip keeps it
    // off the border and the button.
    HRGN hrgn = ::CreateRectRgn(rcText.left, rc.top + 1, rcText.right, rc.bottom - 1);
    ::SelectClipRgn(hdc, hrgn);
    int y = rcText.top;
    if (szText[0]) {
        int x = rcText.left - dxScroll;
        // Draws one stretch in its colours and moves x on by its width, so the next call continues
        // where it ended. The buffer is large enough because UTF-8 text never becomes more UTF-16
        // units than it has bytes.
        auto run = [&](int ichFirst, int ichLim, COLORREF fg, COLORREF bg) {
            if (ichLim <= ichFirst)
                return;
            wchar_t wsz[cbEditBoxText];
            int cwch = ::MultiByteToWideChar(CP_UTF8, 0, szText + ichFirst, ichLim - ichFirst, wsz, cbEditBoxText);
            ::SetTextColor(hdc, fg);
            ::SetBkColor(hdc, bg);
            ::TextOutW(hdc, x, y, wsz, cwch);
            SIZE size = {};
            ::GetTextExtentPoint32W(hdc, wsz, cwch, &size);
            x += size.cx;
        };
        int cb = (int)strlen(szText);
        // Three stretches make up the line, and empty ones draw nothing. "hello" with 1 to 3
        // selected is drawn as "h", "el" and "lo".
        run(0, ichSelStart, rgbText, rgbBack);
        run(ichSelStart, ichSelEnd, ::GetSysColor(COLOR_HIGHLIGHTTEXT), ::GetSysColor(COLOR_HIGHLIGHT));
        run(ichSelEnd, cb, rgbText, rgbBack);
    } else if (szHint && szHint[0] && ::GetFocus() != hwnd) {
        int r = GetRValue(rgbBack), g = GetGValue(rgbBack), b = GetBValue(rgbBack);
        // The same limits as FRgbLight: the hint is a middle grey on light backgrounds and a paler
        // one on dark backgrounds.
        bool fLight = r >= 100 && g >= 100 && b >= 100 && (r + g + b) / 3 >= 128;
        WszArg wsz(szHint);
        ::SetTextColor(hdc, fLight ? RGB(0x80, 0x80, 0x80) : RGB(0xC0, 0xC0, 0xC0));
        ::SetBkColor(hdc, rgbBack);
        ::TextOutW(hdc, rcText.left, y, wsz.Wsz(), (int)wcslen(wsz.Wsz()));
    }
    ::SelectClipRgn(hdc, nullptr);
    ::DeleteObject(hrgn);
    ::SelectObject(hdc, hfontOld);
    if (fCaret)
        ::ShowCaret(hwnd);
    return 0;
}

// ---- Focus ----

LRESULT CorEditBox::OnSetFocus(HWND)
{
    ::CreateCaret(hwnd, nullptr, ScaleToDpi(2), DyDlgChar());
    // Set before PlaceCaret, which does nothing while the flag is false.
    fCaret = true;
    PlaceCaret();
    ::ShowCaret(hwnd);
    // The hint is not drawn while the box has the focus, so an empty box has to be painted again.
    if (!szText[0] && szHint)
        ::InvalidateRect(hwnd, nullptr, FALSE);
    psink->OnSetFocus();
    return 0;
}

LRESULT CorEditBox::OnKillFocus(HWND)
{
    // Closing the list calls the owner, who may destroy the box. The object goes with its window,
    // so the handle must be kept in a local for the test below.
    HWND hwndSelf = hwnd;
    DlgHistoryAddSz(szText);
    if (fCaret) {
        ::DestroyCaret();
        fCaret = false;
    }
    ShowDropDown(false);
    if (!::IsWindow(hwndSelf))
        return 0;
    if (!szText[0] && szHint)
        ::InvalidateRect(hwnd, nullptr, FALSE);
    psink->OnKillFocus();
    return 0;
}

// ---- Mouse ----

LRESULT CorEditBox::OnSetCursor(HWND, int hitTest, UINT)
{
    // The message carries no position, so the pointer is asked for. The text cursor shows only
    // over the text; the margins and the button get the arrow.
    POINT pt;
    ::GetCursorPos(&pt);
    ::ScreenToClient(hwnd, &pt);
    bool fText = hitTest == HTCLIENT && ::PtInRect(&rcText, pt);
    ::SetCursor(::LoadCursorW(nullptr, fText ? IDC_IBEAM : IDC_ARROW));
    return 1;
}

LRESULT CorEditBox::OnLButtonDown(UINT, int x, int y)
{
    POINT pt = {x, y};
    if (FDropDownVisible() && ::PtInRect(&rcText, pt))
        ShowDropDown(false);
    // Noted before the focus is taken, because TrackMouse treats the click that brings the focus
    // differently from later ones.
    bool fHadFocus = ::GetFocus() == hwnd;
    HWND hwndSelf = hwnd;
    if (!fHadFocus)
        ::SetFocus(hwnd);
    // Taking the focus runs handlers in this box and in the window that loses it, and one of them
    // may have closed the dialog.
    if (!::IsWindow(hwndSelf))
        return 0;
    ShowDropDown(false);
    TrackMouse(x, false, fHadFocus);
    return 0;
}

LRESULT CorEditBox::OnLButtonDblClk(UINT, int x, int)
{
    TrackMouse(x, true, true);
    return 0;
}

// Takes the thread's messages until the button is released, so the whole drag happens inside this
// one call. With fWords the selection grows by whole words from the one first clicked.
void CorEditBox::TrackMouse(int x, bool fWords, bool fHadFocus)
{
    HWND hwndSelf = hwnd;
    int ichPress = IchFromX(x);
    int ichFirst = ichPress, ichLim = ichPress;
    if (fWords) {
        int cb = (int)strlen(szText);
        ichFirst = ichPress;
        // The word reaches to the nearest blank or text end on both sides: a double click at 4 in
        // "ab cd ef" selects 3 to 5.
        while (ichFirst > 0 && !FBlank(szText[ichFirst - 1]))
            --ichFirst;
        ichLim = ichPress;
        while (ichLim < cb && !FBlank(szText[ichLim]))
            ++ichLim;
    }
    ichSelStart = ichFirst;
    ichSelEnd = ichLim;
    ichAnchor = ichFirst;
    PlaceCaret();
    ::InvalidateRect(hwnd, nullptr, FALSE);
    bool fMoved = false;
    ::SetCapture(hwnd);
    for (;;) {
        MSG m;
        BOOL r = ::GetMessageW(&m, nullptr, 0, 0);
        if (r == 0 || r == -1) {
            // A quit message taken here is posted again, or the main loop would never see it.
            if (r == 0)
                ::PostQuitMessage((int)m.wParam);
            break;
        }
        if (!::IsWindow(hwndSelf))
            return;
        if (m.message == WM_LBUTTONUP)
            break;
        // Escape ends the drag and keeps what has been selected so far.
        if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE)
            break;
        if (m.message == WM_CAPTURECHANGED && m.hwnd == hwndSelf)
            break;
        if (m.message == WM_MOUSEMOVE && m.hwnd == hwndSelf) {
            // A move without the button held means that the release went elsewhere, so the drag is
            // over.
            if (!(m.wParam & MK_LBUTTON))
                break;
            // The cast keeps the sign: with the mouse captured, positions left of the box are
            // negative.
            int xNow = (short)LOWORD(m.lParam);
            // Outside the text area the text scrolls by as many pixels as the mouse is past the
            // edge, held between the start of the text and the point where its end meets the right
            // edge.
            if (xNow < rcText.left)
                dxScroll = MaxInt(0, dxScroll - (int)(rcText.left - xNow));
            else if (xNow > rcText.right)
                dxScroll = MinInt(MaxInt(0, DxOfPrefix((int)strlen(szText)) - (int)(rcText.right - rcText.left)),
                                  dxScroll + (int)(xNow - rcText.right));
            int ichNow = IchFromX(xNow);
            if (fWords) {
                int cb = (int)strlen(szText);
                // Before the first word the offset moves to the start of the word under the mouse,
                // otherwise to its end.
                if (ichNow < ichFirst)
                    while (ichNow > 0 && !FBlank(szText[ichNow - 1]))
                        --ichNow;
                else
                    while (ichNow < cb && !FBlank(szText[ichNow]))
                        ++ichNow;
            }
            // A plain drag selects from the press to the mouse. With words, the first word always
            // stays selected: in "ab cd ef" with "cd" (3 to 5) clicked, dragging to 7 selects 3 to
            // 8, and dragging to 1 selects 0 to 5.
            int a = MinInt(fWords && ichNow >= ichFirst ? ichFirst : ichPress, ichNow);
            int b = MaxInt(fWords && ichNow < ichFirst ? ichLim : ichPress, ichNow);
            if (fWords && ichNow >= ichFirst) {
                a = ichFirst;
                b = MaxInt(ichLim, ichNow);
            }
            if (a != ichSelStart || b != ichSelEnd) {
                fMoved = true;
                ichSelStart = a;
                ichSelEnd = b;
                // The anchor is the end away from the mouse, so a later Shift+arrow moves the end
                // that was dragged.
                ichAnchor = ichNow <= ichPress ? b : a;
                PlaceCaret();
                ::InvalidateRect(hwnd, nullptr, FALSE);
            }
            continue;
        }
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
        // A dispatched message can destroy the box, after which no member may be touched.
        if (!::IsWindow(hwndSelf))
            return;
    }
    if (::GetCapture() == hwndSelf)
        ::ReleaseCapture();
    if (!::IsWindow(hwndSelf))
        return;
    // A plain click that also brought the focus selects the whole text, so typing replaces it. A
    // drag, a double click or a click in a box that already had the focus keeps its own selection.
    if (!fMoved && !fHadFocus && !fWords) {
        ichSelStart = ichAnchor = 0;
        ichSelEnd = (int)strlen(szText);
    }
    CaretChanged();
}

// ---- Keys ----

LRESULT CorEditBox::OnGetDlgCode(WPARAM, LPARAM) { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

LRESULT CorEditBox::OnKeyDown(UINT vk, LPARAM keyData)
{
    // A loop that translated the key has queued its character already: that one is taken as it
    // comes, or the key would act twice.
    // With Ctrl alone the character is only a control code: the key itself is what counts.
    MSG m;
    if (::PeekMessageW(&m, hwnd, WM_CHAR, WM_CHAR, PM_NOREMOVE)) {
        bool fCtrl = ::GetKeyState(VK_CONTROL) < 0, fAlt = ::GetKeyState(VK_MENU) < 0;
        // Ctrl with Alt is how AltGr arrives, and that types real characters, so the waiting one
        // is left for OnChar. With Ctrl alone it is removed below and the key is handled here.
        if (!fCtrl || fAlt)
            return 0;
        ::PeekMessageW(&m, hwnd, WM_CHAR, WM_CHAR, PM_REMOVE);
    }
    KeyCode kc = KeyCodeFromMessage(hwnd, WM_KEYDOWN, vk, keyData);
    return kc ? OnCommandKey(kc) : 0;
}

LRESULT CorEditBox::OnChar(UINT ch, LPARAM keyData)
{
    KeyCode kc = KeyCodeFromMessage(hwnd, WM_CHAR, ch, keyData);
    return kc ? OnCommandKey(kc) : 0;
}

// Both key messages end here. Printable characters are inserted first of all; everything else is
// treated as an editing command. The result is 1 when the key was used up and 0 when it was not.
LRESULT CorEditBox::OnCommandKey(KeyCode kc)
{
    HWND hwndSelf = hwnd;
    KeyCode mods = kc & (kcShift | kcCtrl | kcAlt);
    KeyCode v = kc & kcValueMask;
    // Shift is left out on purpose: a shifted letter is still a character to insert.
    bool fSpecial = (kc & (kcCtrl | kcAlt | kcNonChar | kcFunction | kcMouse)) != 0;
    if (!fSpecial && v >= 32 && v != 127) {
        // A character outside the basic plane comes as two halves.
        char rgch[4];
        int cb;
        if (v >= 0xD800 && v <= 0xDBFF) {
            // The first half is only stored. It waits for the second, and any other character or
            // command key discards it.
            wchHighSurrogate = (wchar_t)v;
            return 1;
        }
        if (v >= 0xDC00 && v <= 0xDFFF) {
            if (!wchHighSurrogate)
                return 1;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // which is then stored as four bytes.
            uint32_t cp = 0x10000 + (((uint32_t)wchHighSurrogate - 0xD800) << 10) + (v - 0xDC00);
            wchHighSurrogate = 0;
            cb = CbUtf8OfCodePoint(cp, rgch);
        } else {
            wchHighSurrogate = 0;
            cb = CbUtf8OfCodePoint(v, rgch);
        }
        // The length the text would have once the character has replaced the selection. If that is
        // too long the box beeps and changes nothing, where InsertText would drop the selection
        // and insert nothing.
        int cbAfter = (int)strlen(szText) - (ichSelEnd - ichSelStart) + cb;
        if ((int)strlen(szText) > cbTextMax - 1 && ichSelStart == ichSelEnd) {
            BeepError();
            return 1;
        }
        if (cbAfter > cbTextMax) {
            BeepError();
            return 1;
        }
        InsertText(rgch, cb);
        EnsureCaretVisible();
        PlaceCaret();
        ::InvalidateRect(hwnd, nullptr, FALSE);
        psink->OnChange();
        return 1;
    }
    wchHighSurrogate = 0;
    KeyCode kcNav = kc & ~kcShift;
    bool fNavKey = kcNav == (kcNonChar | VK_PRIOR) || kcNav == (kcNonChar | VK_NEXT) || kcNav == (kcNonChar | VK_UP)
                   || kcNav == (kcNonChar | VK_DOWN);
    // These keys serve a list that the parent keeps beside the box. A plain box passes them all
    // on; a completion box does so only while its list is closed and it holds text, so in an empty
    // box Up and Down still open the list.
    if (fForwardKeys && fNavKey && mods == 0) {
        if (!fCompletion) {
            SendToParent(msgCommandKey, kc, 0);
            return 1;
        }
        if (!FDropDownVisible() && szText[0]) {
            SendToParent(msgCommandKey, kc, 0);
            return 1;
        }
    }
    // Done after the forwarding test, which therefore sees the key as it was pressed.
    kc = KeyForEditControl(kc);
    int cb = (int)strlen(szText);
    bool fSel = ichSelStart != ichSelEnd;
    switch (kc) {
    case 8:   // Backspace
        // Without a selection the character before the caret is selected and then deleted like
        // one. At the start of the text nothing gets selected, so no event is sent either.
        if (!fSel)
            ichSelStart = IchPrev(szText, ichSelStart);
        if (ichSelStart == ichSelEnd)
            return 1;
        DeleteSel();
        CaretChanged();
        psink->OnChange();
        return 1;
    case kcNonChar | VK_DELETE:
        if (!fSel)
            ichSelEnd = IchNext(szText, ichSelEnd);
        if (ichSelStart == ichSelEnd)
            return 1;
        DeleteSel();
        CaretChanged();
        psink->OnChange();
        return 1;
    case 13:
        // With the list open Enter only takes the row; otherwise the parent gets the same command
        // as from its OK button. Escape follows the same pattern, so it takes a second press to
        // cancel the dialog.
        if (FDropDownVisible())
            TakeListChoice(true);
        else
            SendToParent(WM_COMMAND, MAKEWPARAM(IDOK, 0), (LPARAM)hwnd);
        return 1;
    case 27:
        if (FDropDownVisible())
            ShowDropDown(false);
        else
            SendToParent(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), (LPARAM)hwnd);
        return 1;
    case kcCtrl | 'A':
        ichSelStart = ichAnchor = 0;
        ichSelEnd = cb;
        CaretChanged();
        return 1;
    case kcCtrl | 'C':
        CopySel(false);
        return 1;
    case kcCtrl | 'X':
        CopySel(true);
        return 1;
    case kcCtrl | 'V':
        Paste();
        return 1;
    case kcCtrl | 'Z':
        return 1;
    case kcNonChar | VK_HOME:
        ichSelStart = ichSelEnd = ichAnchor = 0;
        CaretChanged();
        return 1;
    case kcNonChar | VK_END:
        ichSelStart = ichSelEnd = ichAnchor = cb;
        CaretChanged();
        return 1;
    case kcNonChar | VK_LEFT:
    case kcNonChar | VK_RIGHT: {
        bool fLeft = kc == (kcNonChar | VK_LEFT);
        // With a selection the arrow only drops it, leaving the caret at the edge on that side;
        // without one it moves by a character.
        int ich = fSel ? (fLeft ? ichSelStart : ichSelEnd) : (fLeft ? IchPrev(szText, ichSelStart) : IchNext(szText, ichSelStart));
        ichSelStart = ichSelEnd = ichAnchor = ich;
        CaretChanged();
        return 1;
    }
    case kcCtrl | kcNonChar | VK_LEFT: {
        int ich = fSel ? ichSelStart : IchWordLeft(szText, ichSelStart);
        ichSelStart = ichSelEnd = ichAnchor = ich;
        CaretChanged();
        return 1;
    }
    case kcCtrl | kcNonChar | VK_RIGHT: {
        int ich = fSel ? cb : IchWordRight(szText, ichSelStart);
        ichSelStart = ichSelEnd = ichAnchor = ich;
        CaretChanged();
        return 1;
    }
    case kcShift | kcNonChar | VK_HOME:
        // The fixed end becomes the end of the selection, and the text from there back to the
        // start is selected. Shift+End below mirrors this.
        ichSelEnd = fSel ? ichAnchor : ichSelStart;
        ichAnchor = ichSelEnd;
        ichSelStart = 0;
        CaretChanged();
        return 1;
    case kcShift | kcNonChar | VK_END:
        if (!fSel)
            ichAnchor = ichSelStart;
        ichSelStart = ichAnchor;
        ichSelEnd = cb;
        CaretChanged();
        return 1;
    case kcShift | kcNonChar | VK_LEFT:
    case kcShift | kcNonChar | VK_RIGHT: {
        bool fLeft = kc == (kcShift | kcNonChar | VK_LEFT);
        if (!fSel)
            ichAnchor = ichSelStart;
        // The end opposite the anchor moves. Taking the smaller and larger offset afterwards lets
        // it cross the anchor: with anchor 3 and 3 to 4 selected, two presses of Shift+Left give
        // an empty selection and then 2 to 3.
        int ichMoving = ichAnchor == ichSelStart ? ichSelEnd : ichSelStart;
        ichMoving = fLeft ? IchPrev(szText, ichMoving) : IchNext(szText, ichMoving);
        ichSelStart = MinInt(ichAnchor, ichMoving);
        ichSelEnd = MaxInt(ichAnchor, ichMoving);
        CaretChanged();
        return 1;
    }
    case kcCtrl | kcShift | kcNonChar | VK_LEFT:
        if (!fSel)
            ichAnchor = ichSelStart;
        ichSelStart = IchWordLeft(szText, ichSelStart);
        CaretChanged();
        return 1;
    case kcCtrl | kcShift | kcNonChar | VK_RIGHT:
        if (!fSel)
            ichAnchor = ichSelStart;
        ichSelEnd = IchWordRight(szText, ichSelEnd);
        CaretChanged();
        return 1;
    case kcNonChar | VK_UP:
    case kcNonChar | VK_DOWN: {
        if (!fCompletion || CListItems() == 0)
            return 1;
        bool fUp = kc == (kcNonChar | VK_UP);
        if (FDropDownVisible()) {
            int row = GetListSel();
            // The row stops at both ends of the list and does not wrap round. Its text goes into
            // the box at once, so Enter or Escape afterwards only has to close the list.
            row = fUp ? MaxInt(0, row - 1) : MinInt(CListItems() - 1, row + 1);
            SelectListItem(row);
            TakeListRow(row, fPathMode);
            return 1;
        }
        ShowDropDown(true);
        // Opening the list calls the owner, who may have closed the box or its pop-up.
        if (!::IsWindow(hwndSelf) || !FDropDownVisible())
            return 1;
        SelectListItem(0);
        TakeListRow(0, fPathMode);
        // Returns only when the list has closed. The box may be gone by then, so nothing but the
        // return follows.
        RunDropDownLoop();
        return 1;
    }
    }
    return 0;
}

void CorEditBox::CopySel(bool fCut)
{
    if (ichSelStart == ichSelEnd)
        return;
    // Copied before the cut deletes it. The length is passed because the selection has no
    // terminator of its own.
    FSetClipboardText(hwnd, szText + ichSelStart, ichSelEnd - ichSelStart, true);
    if (fCut) {
        DeleteSel();
        CaretChanged();
        psink->OnChange();
    }
}

void CorEditBox::Paste()
{
    char sz[cbTextMax * 4 + 1];
    int cb = CbGetClipboardText(sz, (int)sizeof sz - 1);
    int n = 0;
    // Takes the text up to the first control character, so only the first line of a longer copy is
    // pasted, and a tab ends it too. The cast matters: bytes of non-ASCII characters would be
    // negative as plain char and stop the loop.
    while (n < cb && (unsigned char)sz[n] >= 32)
        ++n;
    n = CbWhole(sz, n, cbTextMax);
    // Tested before the selection is deleted, so a clipboard without usable text leaves the box
    // unchanged.
    if (n <= 0)
        return;
    // Pasting over a selection reports two changes, one for the deletion and one for the new text.
    if (ichSelStart != ichSelEnd) {
        DeleteSel();
        psink->OnChange();
    }
    InsertText(sz, n);
    EnsureCaretVisible();
    PlaceCaret();
    ::InvalidateRect(hwnd, nullptr, FALSE);
    psink->OnCaretMove();
    psink->OnChange();
}

LRESULT CorEditBox::OnContextMenu(HWND, int, int)
{
    bool fSel = ichSelStart != ichSelEnd;
    // Cut and Copy need a selection, and Paste needs Unicode text on the clipboard. The shortcut
    // after the tab is display text only; the keys themselves are handled in OnCommandKey.
    MenuPopupItem rgitem[] = {{1, "Cut\tCtrl+X", fSel, false},
                              {2, "Copy\tCtrl+C", fSel, false},
                              {3, "Paste\tCtrl+V", ::IsClipboardFormatAvailable(CF_UNICODETEXT) != 0, false}};
    HWND hwndSelf = hwnd;
    int id = ShowMenuItems(rgitem, 3, hwnd);
    // The menu ran messages of its own while it was open, so the box may no longer exist.
    if (!::IsWindow(hwndSelf))
        return 0;
    if (id == 1)
        CopySel(true);
    else if (id == 2)
        CopySel(false);
    else if (id == 3)
        Paste();
    return 0;
}

LRESULT CorEditBox::OnGetText(int cchBuf, wchar_t* pwchBuf)
{
    if (cchBuf <= 0 || !pwchBuf)
        return 0;
    wchar_t wsz[cbEditBoxText];
    int cwch = ::MultiByteToWideChar(CP_UTF8, 0, szText, -1, wsz, cbEditBoxText);
    // The count includes the terminator because -1 was passed as the length; a failed conversion
    // counts as empty text.
    cwch = cwch > 0 ? cwch - 1 : 0;
    int n = MinInt(cwch, cchBuf - 1);
    // A pair is not split by a short buffer.
    if (n > 0 && n < cwch && wsz[n - 1] >= 0xD800 && wsz[n - 1] <= 0xDBFF)
        --n;
    memcpy(pwchBuf, wsz, n * sizeof(wchar_t));
    pwchBuf[n] = 0;
    return n;
}

LRESULT CorEditBox::OnImeStartComposition()
{
    HIMC himc = ::ImmGetContext(hwnd);
    if (himc) {
        // The text being composed is shown in the box's font at the end of the selection, so it
        // looks as if typed in place. Without an input context only the default handling runs.
        LOGFONTW lf = {};
        ::GetObjectW(HfontDlg(), sizeof lf, &lf);
        ::ImmSetCompositionFontW(himc, &lf);
        COMPOSITIONFORM cf = {};
        cf.dwStyle = CFS_POINT;
        cf.ptCurrentPos.x = rcText.left + DxOfPrefix(ichSelEnd) - dxScroll;
        cf.ptCurrentPos.y = rcText.top;
        ::ImmSetCompositionWindow(himc, &cf);
        ::ImmReleaseContext(hwnd, himc);
    }
    return Forward();
}

// ---- Completion ----

void CorEditBox::GetListItem(int i, char* sz) const
{
    // Emptied first, so a row outside the list reads as "". The callers here pass 256 bytes.
    sz[0] = 0;
    if (stlCompletion && i >= 0 && i < stlCompletion->count)
        GetStlSz(stlCompletion, i, sz);
}

// A negative index, or one past the end, appends. The list window keeps no rows of its own and
// asks for them, so it must be reloaded after a change.
void CorEditBox::AddListItems(int index, const Stl* stl)
{
    if (!fCompletion || !stlCompletion || !stl)
        return;
    FInsertStlInStl(stlCompletion, stl, index < 0 || index > stlCompletion->count ? stlCompletion->count : index,
                    false, 0);
    if (HwndDropDownList())
        LbReload(HwndDropDownList());
}

// Answers like the combo box message: the index of the new row, or -1 on failure. The string is
// taken as char text, not as UTF-16, and null inserts an empty row.
LRESULT CorEditBox::OnCbInsertString(int index, LPARAM lpString)
{
    if (!fCompletion || !stlCompletion)
        return -1;
    int i = index < 0 || index > stlCompletion->count ? stlCompletion->count : index;
    if (!FInsertSzInStl(stlCompletion, i, lpString ? (const char*)lpString : "", 0))
        return -1;
    if (HwndDropDownList())
        LbReload(HwndDropDownList());
    return i;
}

void CorEditBox::ClearList()
{
    if (!stlCompletion)
        return;
    EmptyStl(stlCompletion);
    if (HwndDropDownList())
        LbReload(HwndDropDownList());
}

void CorEditBox::SelectListItem(int item)
{
    if (HwndDropDownList())
        LbSetCurSel(HwndDropDownList(), item);
}

int CorEditBox::GetListSel() { return HwndDropDownList() ? LbCurSel(HwndDropDownList()) : -1; }

// The list takes the box's colours, themed or not.
void CorEditBox::ColorDropDownList()
{
    HWND h = HwndDropDownList();
    if (!h)
        return;
    LbSetThemed(h, fThemed);
    if (fThemed)
        LbSetColors(h, RgbThemeFieldText(), RgbThemeFieldBack());
    else
        LbSetColors(h, ::GetSysColor(COLOR_WINDOWTEXT), ::GetSysColor(COLOR_WINDOW));
}

// A pop-up that has already been destroyed counts as hidden, since it clears pdrop on its way out.
bool CorEditBox::FDropDownVisible() { return pdrop && pdrop->hwnd && ::IsWindowVisible(pdrop->hwnd); }

void CorEditBox::ShowDropDown(bool fShow)
{
    if (!fCompletion || !pdrop || !pdrop->hwnd)
        return;
    if (fShow) {
        if (FDropDownVisible()) {
            // Already open: only the place and size are brought up to date, and the owner is not
            // told again.
            LayoutDropDown();
            return;
        }
        HWND hwndSelf = hwnd;
        // The owner hears of it before the list is loaded and measured, so it can fill in the rows
        // now and they count towards the height.
        psink->OnDropDown();
        if (!::IsWindow(hwndSelf) || !pdrop)
            return;
        ColorDropDownList();
        LbReload(pdrop->hwndList);
        LayoutDropDown();
        ::ShowWindow(pdrop->hwnd, SW_SHOWNA);
        return;
    }
    // Hiding twice sends only one event. The window is hidden before the owner is told, so a
    // handler that asks already finds the list closed.
    if (!FDropDownVisible())
        return;
    ::ShowWindow(pdrop->hwnd, SW_HIDE);
    psink->OnCloseUp();
}

LRESULT CorEditBox::OnCbShowDropdown(bool fShow)
{
    ShowDropDown(fShow);
    // Stays here until the list closes. The box may be gone afterwards, so no member is used after
    // the loop.
    if (fShow && FDropDownVisible())
        RunDropDownLoop();
    return 1;
}

void CorEditBox::TakeListRow(int row, bool fCaretEnd)
{
    char sz[256];
    GetListItem(row, sz);
    // A row outside the list leaves the text of the box alone.
    if (row < 0 || row >= CListItems())
        return;
    if (fCaretEnd)
        SetTextCaretEnd(sz);
    else
        FSetText(sz);
}

// Puts the selected row into the box and closes the list, even when no row is selected. Hiding the
// pop-up is also what ends RunDropDownLoop, which tests for it on its next turn.
void CorEditBox::TakeListChoice(bool fSelectAll)
{
    int row = GetListSel();
    if (row >= 0 && row < CListItems()) {
        char sz[256];
        GetListItem(row, sz);
        FSetText(sz);
        if (!fSelectAll)
            SetTextCaretEnd(sz);
    }
    ShowDropDown(false);
}

LRESULT CorEditBox::OnCommand(int code, int id, HWND hwndCtl)
{
    if (id == cmdEditBoxMenuButton && ptbMenu && hwndCtl == HwndOfToolbar(ptbMenu)) {
        // The button works as a switch. Opening is posted, not sent, so the list's message loop
        // starts only after this click has been dealt with and the focus is back in the box.
        if (FDropDownVisible()) {
            ShowDropDown(false);
        } else {
            ::PostMessageW(hwnd, CB_SHOWDROPDOWN, TRUE, 0);
        }
        ::SetFocus(hwnd);
        return 0;
    }
    (void)code;
    return 0;
}

// The loop takes the thread's messages while the list shows, so that a click anywhere else, Tab
// or another window's activation closes it; keys still reach the box.
void CorEditBox::RunDropDownLoop()
{
    HWND hwndSelf = hwnd;
    HWND hwndActive = ::GetActiveWindow();
    if (!hwndActive || !FDropDownVisible())
        return;
    HWND hwndFore = ::GetForegroundWindow();
    // Copied out because the box and its pop-up can both disappear during a dispatch; the tests at
    // the top of the loop need only the handles.
    HWND hwndPopup = pdrop->hwnd, hwndList = pdrop->hwndList;
    ::SetCapture(hwndSelf);
    for (;;) {
        // A handler may have hidden the list or destroyed a window during the last message; this
        // is where the loop notices.
        if (!::IsWindow(hwndSelf) || !::IsWindow(hwndPopup) || !::IsWindowVisible(hwndPopup))
            break;
        if (::GetActiveWindow() != hwndActive || ::GetForegroundWindow() != hwndFore)
            break;
        MSG m;
        BOOL r = ::GetMessageW(&m, nullptr, 0, 0);
        if (r == 0 || r == -1) {
            // Posted again so that the loops outside this one end as well.
            if (r == 0)
                ::PostQuitMessage((int)m.wParam);
            break;
        }
        if (m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE) {
            ::DispatchMessageW(&m);
            break;
        }
        // Tab is delivered before the loop ends, so it still does its normal work as well as
        // closing the list.
        if (m.message == WM_KEYDOWN && m.wParam == VK_TAB) {
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
            break;
        }
        if (m.message == WM_CAPTURECHANGED && m.hwnd == hwndSelf)
            break;
        bool fMouse = (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
                      || (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK);
        if (fMouse) {
            POINT pt;
            // Messages for window borders and the wheel carry screen coordinates, the others
            // coordinates of their own window. Only the latter are converted, so pt is always a
            // screen position for the tests below.
            if (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK) {
                pt = {(short)LOWORD(m.lParam), (short)HIWORD(m.lParam)};
            } else if (m.message == WM_MOUSEWHEEL || m.message == WM_MOUSEHWHEEL) {
                pt = {(short)LOWORD(m.lParam), (short)HIWORD(m.lParam)};
            } else {
                pt = {(short)LOWORD(m.lParam), (short)HIWORD(m.lParam)};
                ::ClientToScreen(m.hwnd, &pt);
            }
            RECT rcPopup;
            ::GetWindowRect(hwndPopup, &rcPopup);
            bool fOverList = ::PtInRect(&rcPopup, pt) != 0;
            bool fPress = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_MBUTTONDOWN
                          || m.message == WM_NCLBUTTONDOWN || m.message == WM_NCRBUTTONDOWN
                          || m.message == WM_NCMBUTTONDOWN || m.message == WM_LBUTTONDBLCLK;
            // The press is not dispatched: a click outside only closes the list and does not also
            // act on what lies under it.
            if (fPress && !fOverList)
                break;
            if (fOverList) {
                // Presses, moves and the wheel go to the list (or its scroll bar) under the point.
                HWND hwndTarget = ::WindowFromPoint(pt);
                // The box holds the capture, so messages meant for the list arrive here under the
                // wrong window. They go to the list or its child under the pointer, and to the
                // list itself if some other window is found there.
                if (!hwndTarget || (hwndTarget != hwndList && !::IsChild(hwndList, hwndTarget) && hwndTarget != hwndPopup))
                    hwndTarget = hwndList;
                // Wheel messages are passed on unchanged, since their receivers expect screen
                // coordinates too.
                if (m.message == WM_MOUSEWHEEL || m.message == WM_MOUSEHWHEEL) {
                    ::SendMessageW(hwndTarget, m.message, m.wParam, m.lParam);
                } else if (m.message < WM_NCMOUSEMOVE || m.message > WM_NCMBUTTONDBLCLK) {
                    // The position is converted again, this time for the window that receives the
                    // message.
                    POINT ptClient = pt;
                    ::ScreenToClient(hwndTarget, &ptClient);
                    ::SendMessageW(hwndTarget, m.message, m.wParam, MAKELPARAM(ptClient.x, ptClient.y));
                }
                continue;
            }
            if (m.message == WM_MOUSELEAVE && m.hwnd == hwndList)
                continue;
        }
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
    // Released only if the box still has it; the loop may have ended because another window took
    // it.
    if (::GetCapture() == hwndSelf)
        ::ReleaseCapture();
    if (::IsWindow(hwndSelf) && FDropDownVisible())
        ShowDropDown(false);
}
