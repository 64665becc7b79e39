// toolbar.cpp: toolbars of command buttons and the hover texts of commands.
#include "toolbox/toolbar.h"
#include <cstdio>
#include <cstring>
#include <vector>
#include "toolbox/bmp.h"
#include "toolbox/cmdsvc.h"
#include "toolbox/erc.h"
#include "toolbox/tooltip.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"

// Builds toolbar windows from static button tables and composes the hover text shown for a
// command. ToolbarCreate checks the table, loads the bitmaps into an image list, fills the common
// control and subclasses it last; from then on the window owns its Toolbar record, and
// ToolbarSubclassProc frees it on WM_DESTROY. The small accessors accept a null record or one
// without a window. Hover text is separate from the records: FToolbarTipText takes the command
// from the notification, and GetCmdHoverText asks the command source for its name, key and
// description.
const char ercToolbarCreate[] = "Unable to create toolbar";

namespace {
// The control's own window procedure, saved at the first creation and shared by the toolbars,
// since they have the same window class.
WNDPROC procToolbarSys;
int cToolbars;
// Pixels of this colour in a button bitmap become transparent in the image list.
const COLORREF rgbImageMask = RGB(255, 0, 255);

LRESULT CALLBACK ToolbarSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DESTROY) {
        // The record is detached before the control handles the message, and freed only
        // afterwards, because the control may still use the image list while it shuts down.
        // Pointers to the record kept elsewhere dangle once the window is gone, also when it goes
        // with its parent.
        auto* ptb = (Toolbar*)::GetWindowLongPtrW(hwnd, GWLP_USERDATA);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        LRESULT lr = ::CallWindowProcW(procToolbarSys, hwnd, msg, wParam, lParam);
        if (ptb) {
            ptb->hwnd = nullptr;
            FreeToolbar(ptb);
        }
        return lr;
    }
    return ::CallWindowProcW(procToolbarSys, hwnd, msg, wParam, lParam);
}

// Common failure exit of ToolbarCreate: undoes what exists so far, raises the error and returns
// null, so callers can return its result directly. Either argument may be null. The window goes
// first, as it may already refer to the record's image list.
Toolbar* PtbFail(Toolbar* ptb, HWND hwnd)
{
    if (hwnd)
        ::DestroyWindow(hwnd);   // not yet subclassed: the record is freed here
    FreeToolbar(ptb);
    ErcRaise(__FILE__, __LINE__, ercToolbarCreate);
    return nullptr;
}

BYTE BtnStyleOfKind(int32_t kind)
{
    if (kind == tbkSeparator)
        return BTNS_SEP;
    return kind == tbkCheck ? BTNS_CHECK : BTNS_BUTTON;
}
} // namespace

int CToolbarsForTest() { return cToolbars; }

int ImageListAddBitmapRes(HIMAGELIST himl, const char* szBitmap)
{
    // ImageList_AddMasked copies the pixels, so the loaded bitmap is deleted whether or not the
    // add succeeded.
    HBITMAP hbmp = HbmpLoadScaledApp(szBitmap);
    if (!hbmp)
        return -1;
    int i = ::ImageList_AddMasked(himl, hbmp, rgbImageMask);
    ::DeleteObject(hbmp);
    return i;
}

Toolbar* ToolbarCreate(HWND hwndParent, int idOwner, const ToolbarButton* rgbtn, bool fFlat)
{
    int cRows = 0;
    // Counting stops one past the limit: a table of 200 rows plus its end row gives 200, while a
    // longer one gives 201 and is refused without reading further.
    while (rgbtn && rgbtn[cRows].kind != tbkEnd && cRows <= cToolbarRowsMax)
        ++cRows;
    // A null table, or one that begins with the end row, gives null without raising an error.
    if (cRows == 0)
        return nullptr;
    if (cRows > cToolbarRowsMax)
        return PtbFail(nullptr, nullptr);
    // The image size is that of the first row that has a bitmap: separators have none.
    int cxImage = 0, cyImage = 0;
    for (int i = 0; i < cRows; ++i) {
        if (rgbtn[i].kind == tbkSeparator)
            continue;
        char szName[cbToolbarBitmapName + 1];
        // A name may fill all 20 bytes of the row with no terminator, so the precision bounds the
        // read and the copy has one byte more.
        snprintf(szName, sizeof szName, "%.*s", cbToolbarBitmapName, rgbtn[i].szBitmap);
        HBITMAP hbmp = HbmpLoadScaledApp(szName);
        bool fSize = FGetBitmapSize(hbmp, &cxImage, &cyImage);
        if (hbmp)
            ::DeleteObject(hbmp);
        if (!fSize)
            return PtbFail(nullptr, nullptr);
        break;
    }
    // Still 0 when the table holds nothing but separators: there is no image to take a size from.
    if (!cxImage)
        return PtbFail(nullptr, nullptr);

    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    auto* ptb = new (std::nothrow) Toolbar;
    if (!ptb)
        return PtbFail(nullptr, nullptr);
    // Counted as soon as the record exists, so that FreeToolbar's decrement balances on the
    // failure paths below too.
    ++cToolbars;
    HWND hwnd = ::CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                  WS_CHILD | WS_VISIBLE | TBSTYLE_TRANSPARENT | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS
                                      | CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE,
                                  0, 0, 0, 0, hwndParent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd)
        return PtbFail(ptb, nullptr);
    ::SendMessageW(hwnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    ::SendMessageW(hwnd, TB_SETBITMAPSIZE, 0, MAKELPARAM(cxImage, cyImage));
    ::SendMessageW(hwnd, TB_SETBUTTONSIZE, 0, MAKELPARAM(cxImage, cyImage));
    ptb->himl = ::ImageList_Create(cxImage, cyImage, ILC_COLOR24 | ILC_MASK, 2, 2);
    if (!ptb->himl)
        return PtbFail(ptb, hwnd);
    // Collected first and handed over in a single TB_ADDBUTTONSW; the control copies the entries,
    // so the vector may go at the end of the function.
    std::vector<TBBUTTON> rgtbb((size_t)cRows);
    for (int i = 0; i < cRows; ++i) {
        auto* pel = (ToolbarElement*)ptb->PInsert(-1, 1, nullptr);
        if (!pel)
            return PtbFail(ptb, hwnd);
        pel->image = -1;
        if (rgbtn[i].kind != tbkSeparator) {
            char szName[cbToolbarBitmapName + 1];
            snprintf(szName, sizeof szName, "%.*s", cbToolbarBitmapName, rgbtn[i].szBitmap);
            // The images go in row by row, so a button's image index counts only the rows before
            // it that are not separators.
            pel->image = ImageListAddBitmapRes(ptb->himl, szName);
            if (pel->image < 0)
                return PtbFail(ptb, hwnd);
        }
        TBBUTTON& tbb = rgtbb[(size_t)i];
        tbb = TBBUTTON{};
        tbb.iBitmap = pel->image;
        tbb.idCommand = rgbtn[i].kind == tbkSeparator ? 0 : rgbtn[i].cmd;
        tbb.fsState = TBSTATE_ENABLED;
        tbb.fsStyle = BtnStyleOfKind(rgbtn[i].kind);
    }
    ::SendMessageW(hwnd, TB_SETIMAGELIST, 0, (LPARAM)ptb->himl);
    if (!::SendMessageW(hwnd, TB_ADDBUTTONSW, (WPARAM)cRows, (LPARAM)rgtbb.data()))
        return PtbFail(ptb, hwnd);
    ptb->hwnd = hwnd;
    ptb->dxImage = cxImage;
    ptb->dyImage = cyImage;
    ptb->cRows = cRows;
    ptb->idOwner = idOwner;
    if (fFlat)
        ptb->flags |= tbfFlat;
    ::SendMessageW(hwnd, TB_AUTOSIZE, 0, 0);
    // Subclassing waits until nothing below can fail. Done earlier, the DestroyWindow in PtbFail
    // would free the record through WM_DESTROY and PtbFail would free it a second time.
    WNDPROC procOld = (WNDPROC)::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)ToolbarSubclassProc);
    if (!procToolbarSys)
        procToolbarSys = procOld;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)ptb);
    SIZE size = {};
    // If the control reports no usable size, the width is estimated as one image per row, for
    // example 5 rows of 24 pixels give 120, and the present height is kept.
    if (!::SendMessageW(hwnd, TB_GETMAXSIZE, 0, (LPARAM)&size) || size.cx <= 0) {
        RECT rc;
        ::GetWindowRect(hwnd, &rc);
        size.cx = cxImage * cRows;
        size.cy = rc.bottom - rc.top;
    }
    ::SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return ptb;
}

Toolbar* ToolbarCreateSingle(HWND hwndParent, int cmd, const char* szBitmap)
{
    // The zeroed second row has kind tbkEnd and ends the table. A local array is enough because
    // ToolbarCreate keeps no pointer to the table.
    ToolbarButton rg[2] = {};
    rg[0].kind = tbkPush;
    rg[0].cmd = cmd;
    snprintf(rg[0].szBitmap, sizeof rg[0].szBitmap, "%s", szBitmap ? szBitmap : "");
    return ToolbarCreate(hwndParent, 0, rg, true);
}

// Does not touch the window. To dispose of a finished toolbar destroy its window, which leads
// here; calling this directly would leave the window's user data pointing at freed memory.
void FreeToolbar(Toolbar* ptb)
{
    if (!ptb)
        return;
    for (int i = 0; i < ptb->count; ++i)
        if (ptb->Element(i)->hobj)
            ::DeleteObject(ptb->Element(i)->hobj);
    if (ptb->himl)
        ::ImageList_Destroy(ptb->himl);
    delete ptb;
    --cToolbars;
}

HWND HwndOfToolbar(const Toolbar* ptb) { return ptb ? ptb->hwnd : nullptr; }

// Layouts call these on every resize of their window: a toolbar already as asked is left alone,
// since even an empty move or show costs the window messages and a repaint.
void ToolbarShow(Toolbar* ptb, bool fShow)
{
    // Tests the toolbar's own WS_VISIBLE bit, not IsWindowVisible, so a hidden parent does not
    // make a shown toolbar look hidden. SW_SHOWNA shows it without activating.
    if (ptb && ptb->hwnd && ((::GetWindowLongW(ptb->hwnd, GWL_STYLE) & WS_VISIBLE) != 0) != fShow)
        ::ShowWindow(ptb->hwnd, fShow ? SW_SHOWNA : SW_HIDE);
}

void ToolbarSetRect(Toolbar* ptb, const RECT* prc)
{
    if (!ptb || !ptb->hwnd)
        return;
    PlaceChildWindow(ptb->hwnd, prc);
}

int DyToolbar(const Toolbar* ptb)
{
    if (!ptb || !ptb->hwnd)
        return 0;
    RECT rc;
    ::GetWindowRect(ptb->hwnd, &rc);
    return rc.bottom - rc.top;
}

void ToolbarRedraw(Toolbar* ptb)
{
    if (ptb && ptb->hwnd)
        ::RedrawWindow(ptb->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

int ToolbarButtonCount(const Toolbar* ptb)
{
    return ptb && ptb->hwnd ? (int)::SendMessageW(ptb->hwnd, TB_BUTTONCOUNT, 0, 0) : 0;
}

void ToolbarGetMaxSize(const Toolbar* ptb, SIZE* psize)
{
    *psize = SIZE{0, 0};
    if (ptb && ptb->hwnd)
        ::SendMessageW(ptb->hwnd, TB_GETMAXSIZE, 0, (LPARAM)psize);
}

void ToolbarCheckButton(Toolbar* ptb, int cmd, bool fSet)
{
    if (ptb && ptb->hwnd)
        ::SendMessageW(ptb->hwnd, TB_CHECKBUTTON, (WPARAM)cmd, MAKELPARAM(fSet ? TRUE : FALSE, 0));
}

void ToolbarSetFlat(Toolbar* ptb, bool fFlat)
{
    // The recorded flag decides whether there is anything to do; the window's style is not
    // consulted.
    if (!ptb || ((ptb->flags & tbfFlat) != 0) == fFlat)
        return;
    ptb->flags = fFlat ? (ptb->flags | tbfFlat) : (ptb->flags & ~tbfFlat);
    if (!ptb->hwnd)
        return;
    LONG_PTR style = ::GetWindowLongPtrW(ptb->hwnd, GWL_STYLE);
    ::SetWindowLongPtrW(ptb->hwnd, GWL_STYLE, fFlat ? (style | TBSTYLE_FLAT) : (style & ~(LONG_PTR)TBSTYLE_FLAT));
    ::InvalidateRect(ptb->hwnd, nullptr, TRUE);
}

void GetPanelToolbarRect(const Toolbar* ptb, bool fTop, RECT* prc)
{
    *prc = RECT{0, 0, 0, 0};
    HWND hwndParent = ptb && ptb->hwnd ? ::GetParent(ptb->hwnd) : nullptr;
    if (hwndParent)
        ::GetClientRect(hwndParent, prc);
    // With a 300 by 200 client area and a toolbar 26 high, the top gives (8, 1, 300, 27) and the
    // bottom (8, 174, 300, 200). The 1 pixel offset counts only at the top, as the bottom case
    // sets prc->top anew.
    prc->left += 8;
    prc->top += 1;
    int dy = DyToolbar(ptb);
    if (fTop)
        prc->bottom = prc->top + dy;
    else
        prc->top = prc->bottom - dy;
}

namespace {
// Appends sz to szBuf (cbBuf bytes, holding cb) without splitting a character; the new length.
int CbAppendCut(char* szBuf, int cbBuf, int cb, const char* sz)
{
    const int cbStart = cb;
    for (; *sz && cb < cbBuf - 1; ++sz)
        szBuf[cb++] = *sz;
    // The copy stopped inside a character when the next source byte is a UTF-8 continuation byte.
    // With room for 3 bytes, "ab" and a two-byte character first copy "ab" and the lead byte,
    // which is then dropped, leaving "ab". The cbStart bound keeps this from eating text appended
    // earlier.
    if (((unsigned char)*sz & 0xC0) == 0x80) {
        while (cb > cbStart && ((unsigned char)szBuf[cb - 1] & 0xC0) == 0x80)
            --cb;
        if (cb > cbStart)
            --cb;   // the lead byte of the character that did not fit
    }
    szBuf[cb] = 0;
    return cb;
}
} // namespace

void GetCmdHoverText(int cmd, char* szBuf, int cbBuf)
{
    if (cbBuf <= 0)
        return;
    ICommandSource* psrc = CommandSource();
    char szName[256];
    psrc->GetCmdName(cmd, szName, sizeof szName);
    szName[sizeof szName - 1] = 0;
    // Removes the whole run of trailing dots, so "Open..." becomes "Open"; the description below
    // loses at most one.
    for (size_t cch = strlen(szName); cch > 0 && szName[cch - 1] == '.'; --cch)
        szName[cch - 1] = 0;
    int cb = CbAppendCut(szBuf, cbBuf, 0, szName);
    // Key code 0 means that no key is bound, and the parentheses are left out.
    if (KeyCode kc = psrc->KeyOfCmd(cmd)) {
        char szKey[64];
        psrc->KeyDisplayText(kc, szKey, sizeof szKey);
        szKey[sizeof szKey - 1] = 0;
        if (szKey[0]) {
            cb = CbAppendCut(szBuf, cbBuf, cb, " (");
            cb = CbAppendCut(szBuf, cbBuf, cb, szKey);
            cb = CbAppendCut(szBuf, cbBuf, cb, ")");
        }
    }
    char szDesc[512];
    psrc->GetCmdDescription(cmd, szDesc, sizeof szDesc);
    szDesc[sizeof szDesc - 1] = 0;
    if (szDesc[0]) {
        size_t cch = strlen(szDesc);
        if (szDesc[cch - 1] == '.')
            szDesc[cch - 1] = 0;
        // Only an ASCII capital is lowered, so the text reads on after the dash; a first letter
        // outside ASCII stays as it is.
        if (szDesc[0] >= 'A' && szDesc[0] <= 'Z')
            szDesc[0] = (char)(szDesc[0] - 'A' + 'a');
        cb = CbAppendCut(szBuf, cbBuf, cb, " - ");
        CbAppendCut(szBuf, cbBuf, cb, szDesc);
    }
}

bool FToolbarTipText(NMHDR* pnmh)
{
    if (!pnmh || pnmh->code != TTN_GETDISPINFOW)
        return false;
    // Static because the tip control reads lpszText after this function has returned; the next
    // request overwrites it.
    static wchar_t rgwchTip[256];
    // Large enough that nothing is cut here: 255 bytes of name, 6 of punctuation, 63 of key and
    // 511 of description make 835.
    char szHover[1024];
    GetCmdHoverText((int)pnmh->idFrom, szHover, sizeof szHover);
    int cwch = ::MultiByteToWideChar(CP_UTF8, 0, szHover, -1, nullptr, 0);
    // If the conversion fails, the single zero element yields an empty tip.
    std::vector<wchar_t> rgwch((size_t)(cwch > 0 ? cwch : 1), 0);
    if (cwch > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, szHover, -1, rgwch.data(), cwch);
    // At most 255 units, never half a surrogate pair.
    int cwchCopy = (int)wcslen(rgwch.data());
    if (cwchCopy > 255) {
        cwchCopy = 255;
        // A high surrogate in the last place would lose its partner to the cut, so it is dropped
        // too and 254 units remain.
        if (rgwch[(size_t)cwchCopy - 1] >= 0xD800 && rgwch[(size_t)cwchCopy - 1] <= 0xDBFF)
            --cwchCopy;
    }
    memcpy(rgwchTip, rgwch.data(), sizeof(wchar_t) * (size_t)cwchCopy);
    rgwchTip[cwchCopy] = 0;
    auto* pdi = (NMTTDISPINFOW*)pnmh;
    pdi->lpszText = rgwchTip;
    pdi->szText[0] = 0;
    // With a null instance the control takes lpszText as a string and not as a resource.
    pdi->hinst = nullptr;
    return true;
}

HWND HwndUnderCursor()
{
    POINT pt;
    if (!::GetCursorPos(&pt))
        return nullptr;
    // May be a window of another process, or null where there is none.
    return ::WindowFromPoint(pt);
}
