// cortab.cpp: the program's own tab strip.
#include "toolbox/cortab.h"
#include "toolbox/bmp.h"
#include "toolbox/color.h"
#include "toolbox/draw.h"
#include "toolbox/gui.h"
#include "toolbox/heap.h"
#include "toolbox/keyinp.h"
#include "toolbox/menu.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/strings.h"
#include "toolbox/tooltip.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Implements a horizontal tab strip window that can also act as a row of buttons or a column
// header, depending on style_. Tab records live in a growable list, and Layout turns them into
// rectangles that painting and hit testing share, so those paths call EnsureLayout or check
// layoutDirty_ first. Mouse handlers update hot_, hotPart_ and selected_, then report through
// sink_, which is the strip itself by default and passes events to the parent window as messages.
// The receiver may destroy the strip while it handles an event, so code that goes on afterwards
// tests a saved window handle before touching members.
const wchar_t wszTabClass[] = L"cor_tabs";

namespace {
bool fClassRegistered;
// Test hooks: when set, the first replaces the system tick count and the second replaces the popup
// in ShowTabMenu.
DWORD (*pfnTickForTest)();
int (*pfnMenuHookForTest)(const char* const*, const bool*, int);

DWORD TickNow() { return pfnTickForTest ? pfnTickForTest() : ::GetTickCount(); }

// Paint chooses among the first three; the pressed look is drawn directly by OnLButtonDown and is
// never stored.
const int stateNormal = 0, stateHot = 1, stateSelected = 2, statePressed = 3;

// The label with its markup tags removed and entities resolved, at most 255 bytes.
std::string PlainLabel(const char* sz)
{
    std::string s;
    if (!sz)
        return s;
    for (const char* pch = sz; *pch;) {
        TipToken tok;
        pch = PchNextTipToken(pch, &tok);
        if (tok.tag == tipTagText)
            s.append(tok.pch, tok.cb);
        else if (tok.tag == tipTagBr)
            s += ' ';
    }
    if (s.size() > 255) {
        // Cuts on a character boundary: while the first byte to be dropped is a UTF-8 continuation
        // byte, the cut moves back. A three-byte character starting at offset 254 is thus removed
        // whole, leaving 254 bytes.
        size_t cb = 255;
        while (cb > 0 && ((unsigned char)s[cb] & 0xC0) == 0x80)
            --cb;
        s.resize(cb);
    }
    return s;
}

// Fills the common header and sends WM_NOTIFY synchronously, so a caller can read what the parent
// wrote into the structure. A zero wp is replaced by the control id, which is why OnClose, whose
// wParam may be tab 0, does not go through here.
void NotifyParent(HWND hwnd, NMHDR* phdr, int code, WPARAM wp)
{
    phdr->hwndFrom = hwnd;
    phdr->idFrom = (UINT_PTR)::GetDlgCtrlID(hwnd);
    phdr->code = (UINT)code;
    ::SendMessageW(::GetParent(hwnd), WM_NOTIFY, wp ? wp : phdr->idFrom, (LPARAM)phdr);
}

// Selects a font for the life of a scope. With a null font nothing is selected and the destructor
// leaves the DC alone.
struct SelectFont {
    HDC hdc;
    HGDIOBJ hold;
    SelectFont(HDC h, HFONT hf) : hdc(h), hold(hf ? ::SelectObject(h, hf) : nullptr) {}
    ~SelectFont()
    {
        if (hold)
            ::SelectObject(hdc, hold);
    }
};
} // namespace

// ---- Default sink ----

int CorTabEvents::OnDragStart(CorTabControl*, int, int, int) { return 0; }
int CorTabEvents::Reserved1(CorTabControl*, int) { return 0; }
int CorTabEvents::OnGetTip(CorTabControl*, int, char*) { return 0; }
int CorTabEvents::OnSelect(CorTabControl*, int, int) { return 0; }
int CorTabEvents::Reserved2(CorTabControl*, int) { return 0; }
int CorTabEvents::OnClose(CorTabControl*, int) { return 0; }
// Zero refuses the drag: ResizeColumn returns at once, so a sink must override this to let columns
// be resized.
int CorTabEvents::OnBeginResize(CorTabControl*, int, RECT*) { return 0; }
int CorTabEvents::Reserved3(CorTabControl*, intptr_t, intptr_t) { return 0; }
// Leaving the int untouched accepts the width the drag produced.
int CorTabEvents::OnColumnWidth(CorTabControl*, int, int*) { return 0; }

// ---- Creation ----

CorTabControl::CorTabControl() { sink_ = this; }

// Also runs for a half-built strip when Create fails, hence the null checks. The labels and the
// close-button images belong to the strip; the icon list set by SetImageList is the caller's and
// is not destroyed.
CorTabControl::~CorTabControl()
{
    DropTip();
    if (himlClose_)
        ImageList_Destroy(himlClose_);
    if (tabs_) {
        for (int i = 0; i < tabs_->count; ++i)
            FreePv(Tab(i)->szLabel);
        FreeHpl(tabs_);
    }
}

// Builds the window, the hidden overflow button and the close images, and returns null if any step
// fails. How a failure is undone depends on how far it got: before the window exists the object is
// deleted, afterwards it goes through DestroySelf.
CorTabControl* CorTabControl::Create(HWND hwndParent)
{
    if (!fClassRegistered)
        fClassRegistered = FRegisterWinClass(wszTabClass, CS_DBLCLKS, nullptr, nullptr, nullptr, 0);
    if (!fClassRegistered)
        return nullptr;
    auto ptab = new (std::nothrow) CorTabControl;
    if (!ptab)
        return nullptr;
    // OnLButtonUp measures the strip's age from this moment to ignore closes that come too early.
    ptab->createdAt_ = TickNow();
    ptab->pad5_ = ScaleToDpi(5), ptab->pad4_ = ScaleToDpi(4), ptab->pad4b_ = ScaleToDpi(4), ptab->pad3_ = ScaleToDpi(3);
    ptab->hfont_ = FWinVistaOrLater() && screenInfo.hfontUi ? screenInfo.hfontUi : (HFONT)::GetStockObject(DEFAULT_GUI_FONT);
    ptab->tabs_ = HplNew(sizeof(TabRecord), 0, false);
    RECT rc = {0, 0, 0, 0};
    if (!ptab->tabs_ || !ptab->CreateRc(wszTabClass, "", &rc, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, hwndParent)) {
        delete ptab;
        return nullptr;
    }
    SetPlGrowStep(ptab->tabs_, 100, false);
    ptab->ptbMenu_ = ToolbarCreateSingle(ptab->hwnd, cmdTabMenu, "bmpMenuButton");
    bool fOk = ptab->ptbMenu_ != nullptr;
    if (fOk) {
        ToolbarShow(ptab->ptbMenu_, false);
        // The order matters: hotPart_ (0 not over the button, 1 over it, 2 pressed) is used
        // directly as the image index in DrawTab.
        HBITMAP rghbmp[3] = {HbmpLoadScaledApp("bmpCloseTabNormal"), HbmpLoadScaledApp("bmpCloseSmallHot"),
                             HbmpLoadScaledApp("bmpCloseSmallPushed")};
        // The first bitmap's size becomes the cell size for all three images and the close-button
        // size used in layout.
        fOk = rghbmp[0] && rghbmp[1] && rghbmp[2] && FGetBitmapSize(rghbmp[0], &ptab->dxClose_, &ptab->dyClose_);
        if (fOk)
            ptab->himlClose_ = ImageList_Create(ptab->dxClose_, ptab->dyClose_, ILC_COLOR24 | ILC_MASK, 3, 0);
        fOk = fOk && ptab->himlClose_;
        // Runs to the end even after a failure, so each bitmap that did load is deleted. The image
        // list keeps its own copy of the pixels.
        for (HBITMAP hbmp : rghbmp) {
            // Magenta pixels become the transparent part of the image.
            if (fOk && ImageList_AddMasked(ptab->himlClose_, hbmp, RGB(255, 0, 255)) < 0)
                fOk = false;
            if (hbmp)
                ::DeleteObject(hbmp);
        }
    }
    if (!fOk) {
        ptab->DestroySelf();
        return nullptr;
    }
    return ptab;
}

CorTabControl* CorTabControl::CreateIn(Win* pwin) { return pwin ? Create(pwin->hwnd) : nullptr; }

void CorTabControl::SetClockForTest(DWORD (*pfnTick)()) { pfnTickForTest = pfnTick; }
void CorTabControl::SetMenuHookForTest(int (*pfn)(const char* const*, const bool*, int)) { pfnMenuHookForTest = pfn; }

// ---- Tabs ----

int CorTabControl::InsertTab(int index, const char* szText, int image, intptr_t user)
{
    // -1 means append, and any other index out of range fails. With three tabs, 3 and -1 both
    // append, while 4 and -5 turn into -2 and return -1.
    if (index < 0 || index > TabCount())
        index = index == -1 ? TabCount() : -2;
    if (index < 0)
        return -1;
    TabRecord tr = {};
    tr.szLabel = SzDup(szText ? szText : "");
    if (!tr.szLabel)
        return -1;
    // A dxText of -1 marks the label as not yet measured; Layout fills it in when it needs it.
    tr.user = user, tr.image = image, tr.align = 0, tr.dxText = -1;
    // The list stores the record's bytes, including the label pointer, so the label is freed here
    // only if the insertion fails.
    if (!PInsertInPl(tabs_, index, 1, &tr)) {
        FreePv(tr.szLabel);
        return -1;
    }
    // Stored indices at or after the insertion point move up so they keep naming the same tabs:
    // with tab 2 selected, inserting at 1 makes the selection 3. The value -1 is never moved,
    // because index is at least 0 here.
    if (selected_ >= index)
        ++selected_;
    if (hot_ >= index)   // the hot (maybe pressed) tab is the same tab
        ++hot_;
    if (contextTab_ >= index)
        ++contextTab_;
    Invalidate();
    return index;
}

int CorTabControl::SetTab(int index, const char* szText, int image, intptr_t user)
{
    if (!FValid(index))
        return 0;
    // The new label is copied before the old one is freed, so running out of memory leaves the tab
    // as it was, and szText may even point at the current label. The tab's fixed width and
    // alignment are kept.
    char* sz = SzDup(szText ? szText : "");
    if (!sz)
        return 0;
    TabRecord* ptr = Tab(index);
    FreePv(ptr->szLabel);
    ptr->szLabel = sz, ptr->image = image, ptr->user = user, ptr->dxText = -1;
    Invalidate();
    return 1;
}

// A tab removed before the selected one moves the selection down with it, so the same tab
// stays selected.
void CorTabControl::DeleteTab(int index)
{
    if (!FValid(index))
        return;
    // The record holds just a pointer, so the label has to be freed before the list drops the
    // record.
    FreePv(Tab(index)->szLabel);
    DeleteFromPl(tabs_, index, 1);
    // Removing the selected tab leaves nothing selected. No neighbour is chosen and the sink is
    // not called, so the owner picks the next tab.
    if (selected_ == index)
        selected_ = -1;
    else if (selected_ > index)
        --selected_;
    if (hot_ == index)
        hot_ = -1, hotPart_ = 0;
    else if (hot_ > index)
        --hot_;
    if (contextTab_ == index)
        contextTab_ = -1;
    else if (contextTab_ > index)
        --contextTab_;
    Invalidate();
}

// Frees each label before the list is emptied, and drops the selection without telling the sink.
void CorTabControl::DeleteAllTabs()
{
    for (int i = 0; i < TabCount(); ++i)
        FreePv(Tab(i)->szLabel);
    EmptyPl(tabs_);
    selected_ = hot_ = -1;
    hotPart_ = 0;
    Invalidate();
}

// Returns 0 for an invalid index, whereas GetSelectedUser returns -1 when nothing is selected.
intptr_t CorTabControl::GetTabUser(int index) const { return FValid(index) ? Tab(index)->user : 0; }

// Returns the first tab carrying the value, or -1. Values need not be unique, so later duplicates
// are not found.
int CorTabControl::FindUserValue(intptr_t user) const
{
    for (int i = 0; i < TabCount(); ++i)
        if (Tab(i)->user == user)
            return i;
    return -1;
}

// The pointer is to the strip's own copy and is valid until that tab is relabelled or removed.
const char* CorTabControl::SzTabLabel(int index) const { return FValid(index) ? Tab(index)->szLabel : nullptr; }

// A width of 0 means automatic: Layout then sizes the tab from its label, icon and close button.
// Negative widths are stored as 0.
void CorTabControl::SetTabWidth(int index, int width)
{
    if (FValid(index))
        Tab(index)->width = std::max(0, width), Invalidate();
}

// Alignment 0 draws the label as markup from the left; 1 draws it right-aligned and other values
// centred, both as plain text with an ellipsis.
void CorTabControl::SetTabAlign(int index, int align)
{
    if (FValid(index))
        Tab(index)->align = align, Invalidate();
}

intptr_t CorTabControl::GetSelectedUser() const { return FValid(selected_) ? Tab(selected_)->user : -1; }

// Selects without calling the sink; an invalid index clears the selection. The hot state is
// dropped too, because Paint would otherwise show the tab as hot instead of selected. The repaint
// is immediate, so the new selection is on screen before any event handler runs.
void CorTabControl::SelectTabQuiet(int index)
{
    selected_ = FValid(index) ? index : -1;
    hot_ = -1, hotPart_ = 0;
    if (hwnd)
        ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The sink receives selected_, not the argument, so an invalid index is reported as -1. The
// handler may destroy the strip, so callers must not use members afterwards without checking the
// window.
void CorTabControl::SelectTab(int index)
{
    SelectTabQuiet(index);
    sink_->OnSelect(this, selected_, 0);
}

// ---- Settings ----

void CorTabControl::SetStyle(int style)
{
    if (style == style_)
        return;
    style_ = style;
    Invalidate();
}

// Mode 0 shows no close buttons, 1 shows one on every tab, and any other value shows one on the
// hot and the selected tab. Layout reserves the room on every automatically sized tab whenever the
// mode is not 0, so widths don't jump as the mouse moves.
void CorTabControl::SetCloseButtons(int mode)
{
    closeMode_ = mode;
    Invalidate();
}

void CorTabControl::SetHeaderMode(bool fEnabled)
{
    style_ = tabsHeader, closeMode_ = 0, overflow_ = false, disabled_ = !fEnabled;
    Invalidate();
}

// Affects the mouse handlers alone; painting does not look at disabled_, so no repaint is needed.
void CorTabControl::Enable(bool fEnabled) { disabled_ = !fEnabled; }
void CorTabControl::SetThemed(bool fOn) { themed_ = fOn, Invalidate(); }
void CorTabControl::SetOverflow(bool fOn) { overflow_ = fOn, Invalidate(); }

// The list is borrowed and must stay valid while the strip uses it. Without a list the icon size
// is 0, so the strip height follows the font alone.
void CorTabControl::SetImageList(HIMAGELIST himl)
{
    himlIcons_ = himl;
    dxIcon_ = dyIcon_ = 0;
    if (himl)
        ImageList_GetIconSize(himl, &dxIcon_, &dyIcon_);
    Invalidate();
}

// Keeps the pointer, not a copy, so the array must outlive its use here. Null turns the context
// menu off.
void CorTabControl::SetContextMenu(const int32_t* rgCmd) { rgCmdContext_ = rgCmd; }

// ---- Geometry ----

int CorTabControl::DyLine()
{
    // Measured once and cached; 0 means not measured yet.
    if (!dyLine_)
        dyLine_ = DyFontLine(0, hfont_);
    return dyLine_;
}

// Places tabs from left to right inside prcArea and sets shown_, the number of leading tabs that
// have a rectangle. With overflow on, it stops at the first tab that does not fit and puts the
// menu button after the last one placed; with overflow off, every tab is placed even if it runs
// past the edge.
void CorTabControl::Layout(const RECT* prcArea)
{
    // Labels are measured once after they are set: a layout runs at every resize and paint.
    HDC hdc = nullptr;
    HGDIOBJ hfontOld = nullptr;
    SIZE sizeMenu = {0, 0};
    if (ptbMenu_)
        ToolbarGetMaxSize(ptbMenu_, &sizeMenu);
    int x = prcArea->left, top = prcArea->top;
    if (style_ != tabsHeader)
        ++x, top += 2;
    int dxCloseRoom = closeMode_ ? pad5_ + dxClose_ : 0;
    shown_ = 0;
    tabsEndX_ = x;
    int n = TabCount();
    for (int i = 0; i < n; ++i) {
        TabRecord* ptr = Tab(i);
        int dx = ptr->width;
        if (!dx) {
            // The measuring DC is created at the first unmeasured label, so a layout with all
            // widths known needs none.
            if (ptr->dxText < 0 && !hdc && (hdc = ::CreateCompatibleDC(nullptr)) != nullptr)
                hfontOld = ::SelectObject(hdc, hfont_);
            if (ptr->dxText < 0 && hdc) {
                SIZE size = {0, 0};
                MeasureMarkupText(&size, hdc, ptr->szLabel, markupLabels);
                ptr->dxText = size.cx;
            }
            int dxText = MaxInt(ptr->dxText, 0);   // no DC to measure with: as an empty label
            // With 5-pixel padding, a 40-pixel label and a 16-pixel icon give 40 + 15 + 16 = 71,
            // or 50 without the icon. A 13-pixel close button adds 18 more.
            dx = ptr->image >= 0 && himlIcons_ ? dxText + 3 * pad5_ + dxIcon_ : dxText + 2 * pad5_;
            dx += dxCloseRoom;
        }
        RECT rc = {x, top, x + dx, prcArea->bottom};
        // Every tab but the last must leave room for the menu button, since a later tab may not
        // fit. With a 16-pixel button, 3-pixel padding and an area ending at 300, such a tab must
        // end by 277, while the last may end at 299.
        int right = rc.right + (i < n - 1 ? sizeMenu.cx + 2 * pad3_ : 0);
        if (overflow_ && right >= prcArea->right)
            break;
        ptr->rc = rc;
        ++shown_;
        tabsEndX_ = rc.right;
        // Neighbouring tabs overlap by one pixel so that they share a single border line.
        x = rc.right - 1;
    }
    // Tabs left out get an empty rectangle, so none keeps a position from an earlier layout.
    for (int i = shown_; i < n; ++i)
        Tab(i)->rc = RECT{};
    endX_ = tabsEndX_;
    rcMenu_ = RECT{};
    // A measurement (CalcSize's unbounded width) leaves the menu button as the strip shows it.
    const bool fPlaced = hwnd && prcArea->right - prcArea->left < 100000;
    if (shown_ == n || !overflow_) {
        if (ptbMenu_ && fPlaced)
            ToolbarShow(ptbMenu_, false);
    } else if (ptbMenu_) {
        int yTop = prcArea->top + ((prcArea->bottom - prcArea->top) - sizeMenu.cy) / 2;
        rcMenu_ = {tabsEndX_ + pad3_, yTop, tabsEndX_ + pad3_ + sizeMenu.cx, yTop + sizeMenu.cy};
        if (fPlaced) {
            ToolbarSetRect(ptbMenu_, &rcMenu_);
            ToolbarShow(ptbMenu_, true);
        }
        // endX_ includes the menu button, while tabsEndX_ stops at the tabs; CalcSize uses the
        // former and OnEraseBkgnd the latter.
        endX_ = rcMenu_.right;
    }
    if (hdc) {
        ::SelectObject(hdc, hfontOld);
        ::DeleteDC(hdc);
    }
    layoutDirty_ = false;
}

// Lets setters simply mark the layout stale; the work is done once, when a position is next
// needed. Before the window exists the area is empty.
void CorTabControl::EnsureLayout()
{
    if (!layoutDirty_)
        return;
    RECT rc = {0, 0, 0, 0};
    if (hwnd)
        ::GetClientRect(hwnd, &rc);
    Layout(&rc);
}

// Measures the strip as if it had unlimited width. An empty strip is given a temporary tab so that
// it still reports a usable width.
void CorTabControl::CalcSize(SIZE* psize)
{
    bool fTemp = TabCount() == 0;
    if (fTemp)
        InsertTab(-1, "Temp", -1, 0);
    // The width of 100000 is the limit Layout tests to recognise a measurement and leave the real
    // menu button alone; the two numbers must change together.
    RECT rc = {0, 0, 100000, 100};
    Layout(&rc);
    psize->cx = endX_ - rc.left + 2;
    psize->cy = 0;
    if (fTemp)
        DeleteTab(0);
    // The rectangles now describe the imaginary area, so they must be computed again before
    // painting or hit testing.
    layoutDirty_ = true;
    AddStripHeight(psize);
}

// Adds to cy instead of setting it, so the caller must initialise it. A 16-pixel line with 4-pixel
// padding adds 24, or 25 in header style, which has a line at the bottom.
void CorTabControl::AddStripHeight(SIZE* psize)
{
    psize->cy += std::max(DyLine(), dyIcon_) + 2 * pad4_ + (style_ == tabsHeader ? 1 : 0);
}

// Gives client coordinates and returns 1; for an invalid tab or one left out by overflow it
// returns 0 and an empty rectangle.
int CorTabControl::GetTabRect(int index, RECT* prc)
{
    EnsureLayout();
    if (!FValid(index) || index >= shown_) {
        *prc = RECT{};
        return 0;
    }
    *prc = Tab(index)->rc;
    return 1;
}

// A fixed width is returned even for a tab that is not shown; an automatic one is known only from
// the layout, so a hidden tab gives 0.
int CorTabControl::GetTabWidth(int index)
{
    RECT rc;
    if (FValid(index) && Tab(index)->width)
        return Tab(index)->width;
    return GetTabRect(index, &rc) ? rc.right - rc.left : 0;
}

bool CorTabControl::FTabShown(int index)
{
    EnsureLayout();
    return FValid(index) && index < shown_;
}

int CorTabControl::ShownCount()
{
    EnsureLayout();
    return shown_;
}

// Right and bottom edges are exclusive. In the pixel column two neighbours share, the left tab
// wins because it is tested first.
int CorTabControl::TabFromPoint(int x, int y)
{
    EnsureLayout();
    for (int i = 0; i < shown_; ++i) {
        const RECT& rc = Tab(i)->rc;
        if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom)
            return i;
    }
    return -1;
}

// Holds nest: each true needs its own false, and the strip is invalidated when the count returns
// to 0. Surplus releases are ignored instead of making the count negative.
void CorTabControl::HoldPaint(bool fHold)
{
    holdPaint_ += fHold ? 1 : -1;
    if (holdPaint_ < 0)
        holdPaint_ = 0;
    if (!holdPaint_)
        Invalidate();
}

// Forces a new layout and paints before returning, as ResizeColumn needs after changing a width.
void CorTabControl::Repaint()
{
    layoutDirty_ = true;
    if (hwnd)
        ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Splits a tab rectangle into icon, text and close button; drawing and hit testing both use it, so
// they agree. Icon and button are centred on the text line: with top 2, padding 4 and a 16-pixel
// line the middle is 14, and a 16-pixel icon starts at 6.
void CorTabControl::GetTabParts(const RECT& rc, bool fImage, POINT* pptIcon, POINT* pptText, RECT* prcClose, RECT* prcText)
{
    int h = DyLine();
    int m = rc.top + pad4_ + h / 2;
    if (fImage) {
        *pptIcon = {rc.left + pad5_, m - dyIcon_ / 2};
        pptText->x = rc.left + pad4b_ + dxIcon_ + pad5_;
    } else {
        *pptIcon = {0, 0};
        pptText->x = rc.left + pad5_;
    }
    pptText->y = rc.top + pad4_;
    // The image is drawn at the left of this rectangle, but the rectangle reaches the tab's right
    // edge, so clicks in the padding beside the image count as the button.
    prcClose->left = rc.right - dxClose_ - pad5_ - 1;
    prcClose->top = m - dyClose_ / 2;
    prcClose->right = rc.right;
    prcClose->bottom = prcClose->top + dyClose_;
    *prcText = {pptText->x, pptText->y, prcClose->left - pad5_, rc.bottom};
}

// The rectangle is empty when there is no button to hit: close buttons are off, or the tab is
// invalid or not shown.
bool CorTabControl::FGetCloseRect(int index, RECT* prc)
{
    *prc = RECT{};
    if (!closeMode_ || !FTabShown(index))
        return false;
    POINT ptIcon, ptText;
    RECT rcText;
    GetTabParts(Tab(index)->rc, Tab(index)->image >= 0 && himlIcons_, &ptIcon, &ptText, prc, &rcText);
    return true;
}

bool CorTabControl::FOverClose(int index, int x, int y)
{
    RECT rc;
    return FGetCloseRect(index, &rc) && x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

// A divider zone is as wide as "N" in the interface font, centred on a tab's right edge.
int CorTabControl::IDividerAt(int x, int y)
{
    if (style_ != tabsHeader)
        return -1;
    EnsureLayout();
    // With an "N" 9 pixels wide, half is 4, so a right edge at 100 is caught from 96 to 103. The
    // minimum of 1 keeps the zone from vanishing.
    int half = std::max(1, screenInfo.dxUiN / 2);
    for (int i = 0; i < shown_; ++i) {
        const RECT& rc = Tab(i)->rc;
        if (y >= rc.top && y < rc.bottom && x >= rc.right - half && x < rc.right + half)
            return i;
    }
    return -1;
}

// ---- Painting ----

void CorTabControl::Colors(COLORREF* prgbFace, COLORREF* prgbText, COLORREF* prgbBorder)
{
    COLORREF face = themed_ ? GetFrameBackColor() : RgbDarken(::GetSysColor(COLOR_BTNFACE), 10);
    *prgbFace = face;
    *prgbText = themed_ ? GetFrameTextColor() : ::GetSysColor(COLOR_BTNTEXT);
    *prgbBorder = themed_ ? RgbThemeBorder() : FRgbLight(face) ? RgbDarken(face, 25) : RgbLighten(face, 50);
}

// Draws one tab completely: background, border, icon, label and close button. The caller selects
// the font into hdc beforehand.
void CorTabControl::DrawTab(HDC hdc, int index, const RECT& rc, int state)
{
    TabRecord* ptr = Tab(index);
    COLORREF face, text, border;
    Colors(&face, &text, &border);
    bool fSelectedTab = index == selected_;
    // Buttons and header columns have no lasting selected look.
    if ((style_ == tabsButtons || style_ == tabsHeader) && state == stateSelected)
        state = stateNormal;
    if (state == statePressed) {
        // Brightens each channel by 1.4 and caps it at 255: 100 becomes 140, while 200 would be
        // 280 and is cut to 255.
        COLORREF top = RGB(std::min(255, RgbR(face) * 14 / 10), std::min(255, RgbG(face) * 14 / 10),
                           std::min(255, RgbB(face) * 14 / 10));
        RECT rcGrad = rc;
        rcGrad.bottom = rc.top + (rc.bottom - rc.top) * 85 / 100;
        GradientFillV(hdc, &rcGrad, top, RgbHighlightShade(face));
        RECT rcRest = rc;
        rcRest.top = rcGrad.bottom;
        FillRectColor(hdc, &rcRest, RgbHighlightShade(face));
    } else {
        COLORREF f = RgbLighten(face, 25);
        int extra = state == stateSelected ? 2 : state == stateHot && style_ != tabsButtons ? 1 : 0;
        for (int i = 0; i < extra; ++i)
            f = RgbLighten(f, 25);
        RECT rcBand = rc;
        // The highlight band is a quarter inch high, 24 pixels at 96 dpi, and never taller than
        // the tab; the remainder is a flat fill.
        rcBand.bottom = std::min<LONG>(rc.bottom, rc.top + screenInfo.dpiY / 4);
        GradientFillV(hdc, &rcBand, RgbLighten(f, 40), f);
        RECT rcRest = rc;
        rcRest.top = rcBand.bottom;
        FillRectColor(hdc, &rcRest, f);
        // The fill is lighter than the face the text colour was chosen for, so the text is
        // switched to black when the fill counts as light.
        if (FRgbLight(f))
            text = RGB(0, 0, 0);
    }
    HPEN hpen = ::CreatePen(PS_SOLID, 1, border);
    HGDIOBJ hpenOld = ::SelectObject(hdc, hpen);
    auto line = [&](int x1, int y1, int x2, int y2) {
        ::MoveToEx(hdc, x1, y1, nullptr);
        ::LineTo(hdc, x2, y2);
    };
    // r is the last column inside the tab, but b is one past the last row, because LineTo leaves
    // out its end point.
    int l = rc.left, t = rc.top, r = rc.right - 1, b = rc.bottom;
    bool fFull = state == stateHot || state == statePressed;
    if (style_ == tabsButtons || style_ == tabsHeader) {
        if (fFull) {
            RECT rcOut = rc;
            ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
            ::Rectangle(hdc, rcOut.left, rcOut.top, rcOut.right, rcOut.bottom);
        } else {
            line(r, t, r, b);
            // The first header column has no left line, as there is no neighbour to separate it
            // from.
            if (style_ == tabsButtons || index > 0)
                line(l, t, l, b);
        }
    } else {
        // A selected tab keeps its selected outline while the mouse is over it, although its state
        // is then stateHot.
        bool fBox = state == stateSelected || (state == stateHot && fSelectedTab);
        if (!fBox) {
            line(l, t, l, b);
            line(r, t, r, b);
        } else if (style_ == tabsTabs) {
            line(l, b, l, t);
            line(l, t, r, t);
            line(r, t, r, b);
        } else {
            int cut = style_ == tabsFlat1 ? 2 : 1;
            line(l, t, l, b - cut);
            line(r, t, r, b - cut);
        }
    }
    ::SelectObject(hdc, hpenOld);
    ::DeleteObject(hpen);
    bool fImage = ptr->image >= 0 && himlIcons_;
    POINT ptIcon, ptText;
    RECT rcClose, rcText;
    GetTabParts(rc, fImage, &ptIcon, &ptText, &rcClose, &rcText);
    if (fImage)
        ImageList_Draw(himlIcons_, ptr->image, hdc, ptIcon.x, ptIcon.y, ILD_TRANSPARENT);
    ::SetTextColor(hdc, text);
    ::SetBkMode(hdc, TRANSPARENT);
    if (ptr->align == 0) {
        DrawMarkupTextAt(hdc, ptText.x, ptText.y, ptr->szLabel, markupLabels);
    } else {
        UINT fmt = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | (ptr->align == 1 ? DT_RIGHT : DT_CENTER);
        DrawTextUtf8(hdc, ptr->szLabel, -1, &rcText, fmt);
    }
    // image stays -1 when this tab shows no button. A tab that is not hot uses image 0, since
    // hotPart_ describes the hot tab alone.
    if (closeMode_ && himlClose_) {
        int image = -1;
        bool fHot = index == hot_;
        if (closeMode_ == 1)
            image = fHot ? hotPart_ : 0;
        else if (fHot)
            image = hotPart_;
        else if (fSelectedTab)
            image = 0;
        if (image >= 0)
            ImageList_Draw(himlClose_, image, hdc, rcClose.left, rcClose.top, ILD_TRANSPARENT);
    }
}

// Fills just the area right of the tabs. Paint covers the tabs from its buffer, so erasing them
// here first would make them flicker.
LRESULT CorTabControl::OnEraseBkgnd(HDC hdc)
{
    EnsureLayout();
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    rc.left = std::max<LONG>(rc.left, tabsEndX_);
    if (rc.left < rc.right) {
        COLORREF face, text, border;
        Colors(&face, &text, &border);
        FillRectColor(hdc, &rc, face);
    }
    return 1;
}

// Draws the whole client area into an off-screen buffer and copies it at End. The clip rectangle
// and erase flag are ignored.
LRESULT CorTabControl::Paint(HDC hdcTarget, const RECT*, bool)
{
    RECT rcClient;
    ::GetClientRect(hwnd, &rcClient);
    if (layoutDirty_)
        Layout(&rcClient);
    DblBuf dbuf;
    dbuf.Init();
    HDC hdc = dbuf.Begin(hdcTarget, hwnd, false, &rcClient);
    SelectFont sf(hdc, hfont_);
    COLORREF face, text, border;
    Colors(&face, &text, &border);
    if (themed_) {
        FillThemeGradient(hdc, &rcClient);
    } else if (FCanUseGradients()) {
        RECT rcGrad = rcClient;
        rcGrad.bottom = std::max(rcGrad.top, rcGrad.bottom - 4);
        GradientFillV(hdc, &rcGrad, RgbLighten(face, 40), face);
        RECT rcRest = rcClient;
        rcRest.top = rcGrad.bottom;
        FillRectColor(hdc, &rcRest, face);
    } else {
        FillRectColor(hdc, &rcClient, face);
    }
    for (int i = 0; i < shown_; ++i) {
        // Hot wins over selected; DrawTab compares the index with selected_ itself to restore the
        // outline.
        int state = i == hot_ ? stateHot : i == selected_ ? stateSelected : stateNormal;
        DrawTab(hdc, i, Tab(i)->rc, state);
    }
    int y = rcClient.bottom - 1;
    // The bottom line is interrupted under the selected tab, so the tab appears joined to the page
    // below. With that tab from 50 to 120 in a 300-pixel strip, the pieces are 0 to 50 and 120 to
    // 300. If no selected tab is visible, the line is unbroken.
    if (style_ == tabsTabs && selected_ >= 0 && selected_ < shown_) {
        const RECT& rcSel = Tab(selected_)->rc;
        RECT rcA = {rcClient.left, y, rcSel.left, y + 1}, rcB = {rcSel.right, y, rcClient.right, y + 1};
        FillRectColor(hdc, &rcA, border);
        FillRectColor(hdc, &rcB, border);
    } else if (style_ == tabsTabs || style_ == tabsHeader) {
        RECT rcLine = {rcClient.left, y, rcClient.right, y + 1};
        FillRectColor(hdc, &rcLine, border);
    }
    dbuf.End(true);
    return 1;
}

LRESULT CorTabControl::OnPrintClient(HDC hdc, UINT)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    return Paint(hdc, &rc, true);
}

LRESULT CorTabControl::OnSize(UINT, int, int)
{
    Invalidate();
    return 0;
}

// ---- Mouse ----

void CorTabControl::DropTip()
{
    // The tip window may already have gone by itself, so the handle is tested before it is
    // destroyed.
    if (hwndTip_ && ::IsWindow(hwndTip_))
        ::DestroyWindow(hwndTip_);
    hwndTip_ = nullptr;
}

// Repaints just the tab losing the highlight and the one gaining it. The tip goes away when the
// tab changes, but stays when the mouse merely moves on or off the close button.
void CorTabControl::SetHot(int index, int part)
{
    if (index == hot_ && part == hotPart_)
        return;
    int old = hot_;
    if (index != hot_)
        DropTip();
    hot_ = index, hotPart_ = part;
    for (int i : {old, index})
        if (FTabShown(i))
            ::InvalidateRect(hwnd, &Tab(i)->rc, FALSE);
}

LRESULT CorTabControl::OnMouseMove(UINT, int x, int y)
{
    if (disabled_)
        return 0;
    int i = TabFromPoint(x, y);
    // A pressed close button stays pressed while the mouse is on it. Moving off sets the part to 0
    // and coming back gives 1, not 2, so a release after that does not close the tab.
    int part = i >= 0 && FOverClose(i, x, y) ? (hotPart_ == 2 && i == hot_ ? 2 : 1) : 0;
    bool fChanged = i != hot_;
    SetHot(i, part);
    if (fChanged || i >= 0) {
        // Leave tracking is asked for again on moves because Windows cancels it once WM_MOUSELEAVE
        // is sent. Hover is requested only on entering another tab, so a tip comes up after one
        // second and not again at every pause.
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE | (fChanged && i >= 0 ? TME_HOVER : 0u), hwnd, 1000};
        ::TrackMouseEvent(&tme);
    }
    return 0;
}

LRESULT CorTabControl::OnMouseLeave()
{
    DropTip();
    SetHot(-1, 0);
    return 0;
}

LRESULT CorTabControl::OnMouseHover()
{
    if (!disabled_ && hot_ >= 0 && !FMouseButtonDown(2))
        ShowTabTip();
    return 0;
}

void CorTabControl::ShowTabTip()
{
    char sz[256] = {};
    // Copied to the stack because the object's own members may be gone after the callback.
    HWND hwndSelf = hwnd;
    sink_->OnGetTip(this, hot_, sz);
    sz[255] = 0;
    if (!::IsWindow(hwndSelf) || !sz[0])   // the parent may destroy the strip while answering
        return;
    DropTip();
    POINT pt;
    ::GetCursorPos(&pt);
    hwndTip_ = HwndShowTip(hwnd, sz, pt.x, pt.y);
}

LRESULT CorTabControl::OnSetCursor(HWND hwndCursor, int hitTest, UINT msgMouse)
{
    if (hwndCursor == hwnd && hitTest == HTCLIENT) {
        POINT pt;
        GetCursorPosClient(hwnd, &pt);
        ::SetCursor(!disabled_ && IDividerAt(pt.x, pt.y) >= 0 ? ::LoadCursorW(nullptr, IDC_SIZEWE)
                                                              : ::LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
    }
    (void)msgMouse;
    return Forward();
}

// Runs a divider drag: the sink allows it and sets the limits, the drag loop gives the distance,
// and the sink may then adjust the width before it is stored. A column 120 wide dragged 30 to the
// right is offered as 150.
void CorTabControl::ResizeColumn(int index, int x, int y)
{
    RECT rcLimits = {};
    if (!sink_->OnBeginResize(this, index, &rcLimits))
        return;
    ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
    POINT pt = {x, y};
    ::ClientToScreen(hwnd, &pt);
    POINT ptDelta = {0, 0}, ptEnd = pt;
    int widthOld = GetTabWidth(index);
    HWND hwndSelf = hwnd;
    // The drag loop dispatches messages: the strip may be gone or changed when it returns.
    if (!FTrackSplitter(pt, &rcLimits, 0, &ptDelta, &ptEnd) || !::IsWindow(hwndSelf) || !FValid(index))
        return;
    int width = std::max(0, widthOld + (int)ptDelta.x);
    sink_->OnColumnWidth(this, index, &width);
    if (!::IsWindow(hwndSelf) || !FValid(index))
        return;
    // Clamped a second time because the sink can write any value, including a negative one.
    Tab(index)->width = std::max(0, width);
    Repaint();
}

// Handles divider drags, presses on the close button and tab clicks. The close button is merely
// marked as pressed here and OnLButtonUp finishes it; a tab click is followed to its end inside
// this method.
LRESULT CorTabControl::OnLButtonDown(UINT, int x, int y)
{
    if (disabled_)
        return 0;
    // Dividers come first because their zones lie over the tabs' edges, where the tab test would
    // also succeed.
    int iDivider = IDividerAt(x, y);
    if (iDivider >= 0) {
        ResizeColumn(iDivider, x, y);
        return 0;
    }
    int i = TabFromPoint(x, y);
    if (i < 0)
        return Forward();
    if (FOverClose(i, x, y)) {
        hot_ = i, hotPart_ = 2;
        ::InvalidateRect(hwnd, &Tab(i)->rc, FALSE);
        ::UpdateWindow(hwnd);
        return 0;
    }
    HWND hwndSelf = hwnd;
    bool fButtons = style_ == tabsButtons || style_ == tabsHeader;
    if (fButtons) {
        HDC hdc = ::GetDC(hwnd);
        SelectFont sf(hdc, hfont_);
        // Painted straight to the window, since Paint has no pressed state; the invalidation after
        // the loop removes it.
        DrawTab(hdc, i, Tab(i)->rc, statePressed);
        ::ReleaseDC(hwnd, hdc);
    }
    POINT ptPress = {x, y};
    ::ClientToScreen(hwnd, &ptPress);
    // Elapsed time is taken by unsigned subtraction, which stays right when the tick count wraps
    // around.
    DWORD tStart = TickNow();
    // The press is polled: a release ends it as a click, a press held half a second in the tab
    // styles becomes a drag the owner runs.
    for (;;) {
        MSG m;
        // Takes the button-up out of the queue, so OnLButtonUp does not run for this click. The
        // button state is tested too, for a release whose message went elsewhere.
        if (::PeekMessageW(&m, hwnd, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE) || !FMouseButtonDown(1))
            break;
        if (!fButtons && TickNow() - tStart >= 500) {
            // The tab is selected before the drag begins, so the owner starts with the dragged tab
            // as the current one.
            SelectTab(i);
            if (!::IsWindow(hwndSelf))
                return 0;
            MSG mp;
            // Delivers the messages the selection left waiting, such as paints, before the owner
            // takes over. Any of them may destroy the strip, hence the check after the loop.
            while (::PeekMessageW(&mp, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD) && mp.message != WM_LBUTTONUP) {
                if (mp.message == WM_QUIT) {   // the main loop's, not ours
                    ::PostQuitMessage((int)mp.wParam);
                    break;
                }
                ::TranslateMessage(&mp);
                ::DispatchMessageW(&mp);
            }
            if (!::IsWindow(hwndSelf))
                return 0;
            // Passes screen coordinates of the original press, not of where the mouse is now.
            sink_->OnDragStart(this, i, ptPress.x, ptPress.y);
            return 0;
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_MOUSEBUTTON);
    }
    if (fButtons)
        ::InvalidateRect(hwnd, &Tab(i)->rc, FALSE);
    SelectTab(i);
    if (::IsWindow(hwndSelf)) {
        POINT pt;
        // The mouse may have moved during the loop or the handler, so the hot tab is found again
        // from the real cursor position.
        GetCursorPosClient(hwnd, &pt);
        SetHot(TabFromPoint(pt.x, pt.y), 0);
    }
    return 0;
}

// Completes a press on the close button. The comparison with tabsButtons relies on the numeric
// order of the style constants, so they cannot be reordered freely.
LRESULT CorTabControl::OnLButtonUp(UINT, int x, int y)
{
    if (disabled_ || style_ >= tabsButtons || hot_ < 0)
        return Forward();
    // Kept in a local because SelectTabQuiet resets hot_ before the sink is called.
    int i = hot_;
    if (hotPart_ == 2 && FOverClose(i, x, y)) {
        hotPart_ = 0;
        SelectTabQuiet(i);
        // In the strip's first quarter second the tab is selected but not closed, so a click that
        // began before the strip appeared has no such effect.
        if (TickNow() - createdAt_ >= 250)
            sink_->OnClose(this, i);
        return 0;
    }
    SetHot(-1, 0);
    return 0;
}

// A middle click closes a tab anywhere on its surface, whether or not close buttons are shown. The
// tab is selected quietly first, and the sink decides what closing means.
LRESULT CorTabControl::OnMButtonUp(UINT, int x, int y)
{
    if (disabled_ || style_ >= tabsButtons)
        return Forward();
    int i = TabFromPoint(x, y);
    if (i < 0)
        return Forward();
    SelectTabQuiet(i);
    sink_->OnClose(this, i);
    return 0;
}

LRESULT CorTabControl::OnRButtonUp(UINT, int x, int y)
{
    if (disabled_ || !rgCmdContext_)
        return Forward();
    int i = TabFromPoint(x, y);
    // Set before the menu opens, so a command handler can tell which tab was meant. A click on
    // empty strip refers to the selected tab.
    contextTab_ = i >= 0 ? i : selected_;
    TrackCommandPopup(::GetParent(hwnd), rgCmdContext_);
    return 0;
}

LRESULT CorTabControl::OnCommand(int code, int id, HWND hwndCtl)
{
    // Both the id and the window are checked, so a command from another child with the same id is
    // passed on.
    if (id == cmdTabMenu && ptbMenu_ && hwndCtl == ptbMenu_->hwnd) {
        ShowTabMenu();
        return 0;
    }
    (void)code;
    return Forward();
}

// Lists all tabs, not just the hidden ones, sorted by name with the selected one marked, and
// selects the chosen one.
void CorTabControl::ShowTabMenu()
{
    HWND hwndSelf = hwnd;
    int n = TabCount();
    // These strings must live until the menu closes, because the items point into them.
    std::vector<std::string> labels(n);
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        labels[i] = PlainLabel(Tab(i)->szLabel), order[i] = i;
    // Sorts indices, not tabs, so the strip's order is unchanged; equal names keep their strip
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return CompareNameSz(labels[a].c_str(), labels[b].c_str()) < 0; });
    // Holds the tab index plus one, leaving 0 for no choice. With tabs "Zoo" and "Ant", order is
    // {1, 0}; picking the first row gives 2, and so selects tab 1.
    int chosen = 0;
    if (pfnMenuHookForTest) {
        std::vector<const char*> rgsz(n);
        // A plain array, because std::vector<bool> packs its values and cannot supply a bool
        // pointer. At least one element is allocated.
        std::unique_ptr<bool[]> rgf(new bool[n > 0 ? n : 1]);
        for (int k = 0; k < n; ++k)
            rgsz[k] = labels[order[k]].c_str(), rgf[k] = order[k] == selected_;
        int k = pfnMenuHookForTest(rgsz.data(), rgf.get(), n);
        chosen = k >= 0 && k < n ? order[k] + 1 : 0;
    } else {
        std::vector<MenuPopupItem> items(n);
        for (int k = 0; k < n; ++k)
            items[k] = {(UINT_PTR)(order[k] + 1), labels[order[k]].c_str(), true, order[k] == selected_};
        chosen = ShowMenuItems(items.data(), n, hwnd);
    }
    // Messages run while the menu is open, so the strip may have been destroyed or have lost tabs
    // by now.
    if (chosen > 0 && ::IsWindow(hwndSelf) && chosen <= TabCount())
        SelectTab(chosen - 1);
}

// ---- The own sink: messages to the parent ----

int CorTabControl::OnDragStart(CorTabControl*, int, int x, int y)
{
    NmTabPoint nm = {};
    nm.x = x, nm.y = y;
    NotifyParent(hwnd, &nm.hdr, tcnDragStart, 0);
    return 0;
}

int CorTabControl::OnGetTip(CorTabControl*, int index, char* szOut)
{
    // The structure starts zeroed, so a parent that does not answer leaves an empty text, which
    // means no tip.
    NmTabTip nm = {};
    nm.index = index;
    NotifyParent(hwnd, &nm.hdr, tcnGetTip, 0);
    nm.szText[255] = 0;
    // Copies the full 256 bytes whatever the text length, so szOut must be at least that large.
    memcpy(szOut, nm.szText, 256);
    return szOut[0] != 0;
}

int CorTabControl::OnSelect(CorTabControl*, int index, int)
{
    // In button style the click looks like an ordinary button command: the low 16 bits of the
    // tab's user value are the command id and the notification code is 0. A user value of 70000
    // would arrive as 4464.
    if (style_ == tabsButtons) {
        ::SendMessageW(::GetParent(hwnd), WM_COMMAND, MAKEWPARAM((WORD)GetTabUser(index), 0), (LPARAM)hwnd);
    } else if (style_ == tabsHeader) {
        NMHEADERW nm = {};
        nm.iItem = index;
        NotifyParent(hwnd, &nm.hdr, tcnHeaderClick, 0);
    } else {
        // The message carries no index; selected_ is already set, so the parent can ask the strip
        // for the selection.
        NMHDR nm = {};
        NotifyParent(hwnd, &nm, tcnSelChange, 0);
    }
    return 0;
}

int CorTabControl::OnClose(CorTabControl*, int index)
{
    // Both idFrom and wParam carry the tab index here, not the control id. The tab itself is not
    // removed; the parent does that by calling DeleteTab.
    NMHDR nm = {hwnd, (UINT_PTR)index, (UINT)tcnClose};
    ::SendMessageW(::GetParent(hwnd), WM_NOTIFY, (WPARAM)index, (LPARAM)&nm);
    return 0;
}
