// dlgutil.cpp: item operations by key. (DlgPressItem, DlgKeepOpen, DlgEndWith and
// DlgMarkHelpShown live with the run loop in dlgrun.cpp, whose state they set.)
#include "toolbox/dlgutil.h"
#include "toolbox/listbox.h"
#include "toolbox/plex.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Finds an item by key. The pointer goes into prs->items, and is null when prs is null or no item
// has the key. When pi is given it is written in every case, with -1 on a miss, which is why
// callers may leave their index uninitialised.
DlgItem* PitOf(DlgRunState* prs, int key, int* pi = nullptr)
{
    int i = DlgIndexFromKey(prs, key);
    if (pi)
        *pi = i;
    return i >= 0 ? &prs->items[i] : nullptr;
}

// Control ids run in step with item indexes, so the item at index 3 has the id idDlgItemFirst + 3.
// Gives null before the dialog window exists, for the -1 of a failed lookup, and for an item that
// has no control.
HWND HwndAt(DlgRunState* prs, int i) { return prs->hwnd && i >= 0 ? ::GetDlgItem(prs->hwnd, idDlgItemFirst + i) : nullptr; }

// Types that have no control of their own to enable (only their flag changes).
bool FFlagOnly(int type)
{
    // The first test is a range over enumerator values, so a type added between ditGroupBox and
    // ditBox would become flag-only too.
    return (type >= ditGroupBox && type <= ditBox) || type == ditNone || type == ditLink || type == ditTabs;
}

void EnableControl(DlgRunState* prs, int i, bool fEnable)
{
    HWND h = HwndAt(prs, i);
    if (!h)
        return;
    // Focus must move on before the control is disabled, since a disabled window that keeps the
    // focus leaves the keyboard dead. IsChild covers a control whose inner window has the focus,
    // such as the edit inside a combo.
    if (!fEnable) {
        HWND hwndFocus = ::GetFocus();
        if (hwndFocus && (hwndFocus == h || ::IsChild(h, hwndFocus)))
            ::SendMessageW(prs->hwnd, WM_NEXTDLGCTL, 0, FALSE);
    }
    ::EnableWindow(h, fEnable);
}

} // namespace

// ---- Lookup and state ----

DlgRunState* PdlgFromHwnd(HWND hwndDlg)
{
    if (!hwndDlg || !::IsWindow(hwndDlg))
        return nullptr;
    // The slot is cast unchecked, so hwndDlg must be a dialog that keeps its DlgRunState pointer,
    // or null, in DWLP_USER.
    return (DlgRunState*)::GetWindowLongPtrW(hwndDlg, DWLP_USER);
}

int DlgIndexFromKey(DlgRunState* prs, int key)
{
    if (!prs)
        return -1;
    // With duplicate keys the lowest index wins, so later items with the same key can't be reached
    // by key.
    for (int i = 0; i < prs->cItems; ++i)
        if (prs->items[i].key == key)
            return i;
    return -1;
}

DlgItem* DlgItemAt(DlgRunState* prs, int i)
{
    if (!prs || i < 0 || i >= prs->cItems)
        return nullptr;
    return &prs->items[i];
}

bool FDlgHasItem(DlgRunState* prs, int key) { return DlgIndexFromKey(prs, key) >= 0; }
HWND HwndDlgItem(DlgRunState* prs, int key) { return prs ? HwndAt(prs, DlgIndexFromKey(prs, key)) : nullptr; }

// From here on the item answers to keyNew only. Nothing checks that keyNew is free, and an earlier
// item with the same key would hide this one.
void DlgSetItemKey(DlgRunState* prs, int key, int keyNew)
{
    if (DlgItem* pit = PitOf(prs, key))
        pit->key = keyNew;
}

void DlgSetItemTextAndKey(DlgRunState* prs, int key, const char* sz, int keyNew)
{
    int i;
    if (DlgItem* pit = PitOf(prs, key, &i)) {
        SetWindowTextUtf8(HwndAt(prs, i), sz ? sz : "");
        DlgLimitItemText(prs, i);
        // The key changes last, so a notification the control sends while its text is being set
        // still finds the item under its old key.
        pit->key = keyNew;
    }
}

int DlgGetItemExtra(DlgRunState* prs, int key)
{
    DlgItem* pit = PitOf(prs, key);
    return pit ? pit->extra : 0;
}

void DlgSetItemExtra(DlgRunState* prs, int key, int extra)
{
    int i;
    if (DlgItem* pit = PitOf(prs, key, &i)) {
        pit->extra = extra;
        // DlgGetItemText takes extra as its buffer size, so the text limit is applied again
        // whenever extra changes.
        DlgLimitItemText(prs, i);
    }
}

int DlgGetItemExtent(DlgRunState* prs, int key)
{
    DlgItem* pit = PitOf(prs, key);
    if (!pit)
        return 0;
    // Row first is the default: it holds when neither flag is set, and wins when both are.
    bool fRowFirst = (prs->header.flags & dlgfRowFirst) || !(prs->header.flags & dlgfColumnFirst);
    // The two flags together pick the slot. With column first and a height wanted, fHeight is true
    // and fRowFirst false, so the cx slot is returned, which is where that order stores the
    // height.
    bool fHeight = (pit->flags & difExtentHeight) != 0;
    // Row first stores (y, x, cy, cx); column first (x, y, cx, cy) in the same slots.
    return fHeight == fRowFirst ? pit->cy : pit->cx;
}

void DlgSetItemUnmodified(DlgRunState* prs, int key, bool f)
{
    // The flag marks text that the user has not changed; FDlgSelectListFromEdit skips its search
    // while it is set.
    if (DlgItem* pit = PitOf(prs, key))
        pit->flags = f ? pit->flags | difSetByProgram : pit->flags & ~difSetByProgram;
}

bool FDlgItemUnmodified(DlgRunState* prs, int key)
{
    DlgItem* pit = PitOf(prs, key);
    return pit && (pit->flags & difSetByProgram);
}

void DlgSetItemSorted(DlgRunState* prs, int key, bool f)
{
    if (DlgItem* pit = PitOf(prs, key))
        pit->flags = f ? pit->flags | difSorted : pit->flags & ~difSorted;
}

void DlgSetUser(DlgRunState* prs, void* pv)
{
    if (prs)
        prs->user = pv;
}
void* DlgGetUser(DlgRunState* prs) { return prs ? prs->user : nullptr; }

// ---- Text ----

void DlgSetItemText(DlgRunState* prs, int key, const char* sz)
{
    int i;
    DlgItem* pit = PitOf(prs, key, &i);
    HWND h = pit ? HwndAt(prs, i) : nullptr;
    if (!h)
        return;
    SetWindowTextUtf8(h, sz ? sz : "");
    DlgLimitItemText(prs, i);   // a combo or multi-line edit reports no change for a set text
    // Selects the whole text, so the next thing typed replaces it. An end position of -1 means up
    // to the end of the text.
    if (pit->type == ditEdit)
        ::SendMessageW(h, EM_SETSEL, 0, -1);
    else if (pit->type == ditCombo)
        ::SendMessageW(h, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

void DlgSetItemTextSt(DlgRunState* prs, int key, const unsigned char* st)
{
    // A length byte counts at most 255 bytes, so 256 leaves room for the terminator.
    char sz[256];
    DlgSetItemText(prs, key, SzFromSt(st, sz));
}

void DlgSetItemTextF(DlgRunState* prs, int key, const char* szFormat, ...)
{
    char sz[512];
    va_list ap;
    va_start(ap, szFormat);
    // Longer results are cut to 511 bytes plus the terminator.
    vsnprintf(sz, sizeof sz, szFormat ? szFormat : "", ap);
    va_end(ap);
    DlgSetItemText(prs, key, sz);
}

int DlgGetItemText(DlgRunState* prs, int key, char* szBuf)
{
    int i;
    DlgItem* pit = PitOf(prs, key, &i);
    if (!pit || !szBuf)
        return 0;
    // The caller's buffer has no size argument: it must hold extra bytes, or 256 when extra is
    // zero or negative.
    int cb = pit->extra > 0 ? pit->extra : 256;
    // An item without a control thus yields an empty string, whereas an unknown key returns
    // earlier and leaves the buffer untouched.
    szBuf[0] = 0;
    HWND h = HwndAt(prs, i);
    return h ? CbControlText(h, szBuf, cb) : 0;
}

bool FDlgItemHasText(DlgRunState* prs, int key)
{
    HWND h = HwndDlgItem(prs, key);
    return h && ::GetWindowTextLengthW(h) > 0;
}

// Not the plain opposite of FDlgItemHasText: both are false for an unknown key, and an item
// without a control counts as empty here.
bool FDlgItemTextEmpty(DlgRunState* prs, int key)
{
    if (!FDlgHasItem(prs, key))
        return false;
    HWND h = HwndDlgItem(prs, key);
    return !h || ::GetWindowTextLengthW(h) == 0;
}

bool FDlgItemBlank(DlgRunState* prs, int key)
{
    if (!FDlgHasItem(prs, key))
        return false;
    HWND h = HwndDlgItem(prs, key);
    if (!h)
        return true;
    WindowTextW text(h, INT_MAX);
    // Only spaces and tabs count as blank, so a text holding just a line break is not blank. An
    // empty text skips the loop.
    for (int i = 0; i < text.Cwch(); ++i)
        if (text.Pwch()[i] != L' ' && text.Pwch()[i] != L'\t')
            return false;
    return text.FWhole();   // what could not be read (out of memory) may hold anything
}

bool FDlgItemTextEquals(DlgRunState* prs, int key, const char* sz)
{
    HWND h = HwndDlgItem(prs, key);
    if (!h)
        return false;
    WindowTextW text(h, INT_MAX);
    WszArg w(sz ? sz : "");
    if (!text.FWhole() || w.CwchConverted() == 0)
        return false;   // out of memory: a text not read whole is not known to be equal
    // Case is ignored, and the invariant locale keeps the result the same whatever the user's
    // regional settings.
    return ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, text.Pwch(), text.Cwch(), w.Wsz(), -1) == CSTR_EQUAL;
}

void DlgSetCueBanner(DlgRunState* prs, int key, const char* sz)
{
    HWND h = HwndDlgItem(prs, key);
    // Cue banners arrived with Windows XP, which is version 5.1; on 5.0 the call does nothing.
    if (h && (WinVerMajor() > 5 || (WinVerMajor() == 5 && WinVerMinor() >= 1)))
        SetCueBanner(h, sz);
}

void DlgSetTitle(DlgRunState* prs, const char* sz)
{
    if (prs && prs->hwnd)
        SetWindowTextUtf8(prs->hwnd, sz ? sz : "");
}

// ---- Enabling, showing, focus and buttons ----

void DlgEnableItemAt(DlgRunState* prs, int i, bool fEnable)
{
    DlgItem* pit = DlgItemAt(prs, i);
    if (!pit)
        return;
    // The flag is updated even when there is no control to enable, so the item's state is kept
    // either way.
    pit->flags = fEnable ? pit->flags & ~difDisabled : pit->flags | difDisabled;
    if (pit->type == ditRadioGroup) {
        // A group's buttons are the unbroken run of ditRadio items right after it. With the group
        // at 4, radios at 5 to 7 and a button at 8, items 5 to 7 change and 8 does not.
        for (int j = i + 1; j < prs->cItems && prs->items[j].type == ditRadio; ++j) {
            prs->items[j].flags = fEnable ? prs->items[j].flags & ~difDisabled : prs->items[j].flags | difDisabled;
            EnableControl(prs, j, fEnable);
        }
        return;
    }
    if (!FFlagOnly(pit->type))
        EnableControl(prs, i, fEnable);
}

void DlgEnableItem(DlgRunState* prs, int key, bool fEnable) { DlgEnableItemAt(prs, DlgIndexFromKey(prs, key), fEnable); }

void DlgEnableItemRange(DlgRunState* prs, int keyFirst, int keyLast, bool fEnable)
{
    if (!prs)
        return;
    for (int i = 0; i < prs->cItems; ++i) {
        const DlgItem& it = prs->items[i];
        if (it.key < keyFirst || it.key > keyLast)
            continue;
        // A group is skipped so that it can't carry its whole run of radios along; each radio
        // changes only if its own key lies in the range, both ends included.
        if (it.type == ditNone || it.type == ditRadioGroup || it.type == ditSeparator || it.type == ditVSeparator
            || it.type == ditBox)
            continue;
        DlgEnableItemAt(prs, i, fEnable);
    }
}

bool FDlgItemEnabled(DlgRunState* prs, int key)
{
    HWND h = HwndDlgItem(prs, key);
    // Asks the control itself, not difDisabled, so an item without a control reports false.
    return h && ::IsWindowEnabled(h);
}

void DlgShowItemsAt(DlgRunState* prs, int iFirst, int iEnd, bool fShow)
{
    if (!prs)
        return;
    // iEnd is exclusive, and both ends are clamped to the item array.
    for (int i = iFirst < 0 ? 0 : iFirst; i < iEnd && i < prs->cItems; ++i) {
        int type = prs->items[i].type;
        if (type == ditNone || type == ditRadioGroup || type == ditBox)
            continue;
        if (HWND h = HwndAt(prs, i))
            ::ShowWindow(h, fShow ? SW_SHOWNA : SW_HIDE);
    }
}

void DlgShowItemRange(DlgRunState* prs, int keyFirst, int keyLast, bool fShow)
{
    if (!prs)
        return;
    for (int i = 0; i < prs->cItems; ++i) {
        int key = prs->items[i].key;
        // A keyFirst of 0 selects all items, whatever keyLast is.
        if (keyFirst == 0 || (key >= keyFirst && key <= keyLast))
            DlgShowItemsAt(prs, i, i + 1, fShow);
    }
}

void DlgShow(DlgRunState* prs)
{
    if (!prs || !prs->hwnd)
        return;
    // Cleared before ShowWindow, whose messages are handled during the call and would otherwise
    // still see the dialog marked hidden.
    prs->header.flags &= ~dlgfHidden;
    ::ShowWindow(prs->hwnd, SW_SHOW);
}

void DlgFocusItem(DlgRunState* prs, int key)
{
    int i;
    DlgItem* pit = PitOf(prs, key, &i);
    HWND h = pit ? HwndAt(prs, i) : nullptr;
    if (!h)
        return;
    ::SetFocus(h);
    if (pit->type == ditEdit)
        ::SendMessageW(h, EM_SETSEL, 0, -1);
}

void DlgSetDefaultButton(DlgRunState* prs, int key)
{
    int i;
    if (!PitOf(prs, key, &i))
        return;
    // The old default is demoted before the new one is promoted. If both are the same button, the
    // reverse order would leave it without the default style and flag.
    if (HWND hOld = HwndAt(prs, prs->iDefault)) {
        ::SendMessageW(hOld, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        prs->items[prs->iDefault].flags &= ~difDefault;
    }
    if (HWND h = HwndAt(prs, i)) {
        ::SendMessageW(h, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        ::SendMessageW(prs->hwnd, DM_SETDEFID, idDlgItemFirst + i, 0);
    }
    prs->items[i].flags |= difDefault;
    prs->iDefault = i;
}

// ---- Lists and combos ----

void DlgRefillList(DlgRunState* prs, int key, int row)
{
    int i;
    DlgItem* pit = PitOf(prs, key, &i);
    HWND h = pit ? HwndAt(prs, i) : nullptr;
    if (!h)
        return;
    if (pit->type == ditList) {
        LbReload(h);
        // Row -3 asks for the last row, so the count is taken after the reload: 5 rows give row 4,
        // and an empty list gives 0.
        if (row == -3) {
            int c = CLbItems(h);
            row = c > 0 ? c - 1 : 0;
        }
        pit->value = row;
        LbSetCurSel(h, row);
    } else if (pit->type == ditChoice || pit->type == ditCombo) {
        ::SendMessageW(h, CB_RESETCONTENT, 0, 0);
        int c = DlgCallProc(prs, dlgmRowCount, pit->key, 0, 0);
        for (int r = 0; r < c; ++r) {
            // The row number is passed where a string pointer would normally go, which needs an
            // owner-drawn combo that stores no strings; the number becomes the row's item data.
            if (pit->type == ditCombo)
                ::SendMessageW(h, CB_ADDSTRING, 0, (LPARAM)r);
            else {
                // Zeroed for each row, so a dialog procedure that writes nothing leaves length 0
                // and the row gets an empty text.
                unsigned char st[257] = {};
                DlgCallProc(prs, dlgmRowText, pit->key, (intptr_t)st, r);
                char sz[256];
                memcpy(sz, st + 1, st[0]);
                sz[st[0]] = 0;
                const char* pch = sz;
                // Leading underscores are dropped from the shown text, so "__Red" is added as
                // "Red".
                while (*pch == '_')
                    ++pch;
                SendMessageTextUtf8(h, CB_ADDSTRING, 0, pch);
            }
        }
        pit->value = row;
        ::SendMessageW(h, CB_SETCURSEL, (WPARAM)row, 0);
    }
}

int DlgGetItemRowCount(DlgRunState* prs, int key)
{
    int i;
    DlgItem* pit = PitOf(prs, key, &i);
    HWND h = pit ? HwndAt(prs, i) : nullptr;
    if (!h)
        return 0;
    if (pit->type == ditList)
        return CLbItems(h);
    if (pit->type == ditChoice) {
        int c = (int)::SendMessageW(h, CB_GETCOUNT, 0, 0);
        // CB_GETCOUNT reports failure as a negative number, which callers see as no rows.
        return c < 0 ? 0 : c;
    }
    return 0;
}

Plex* HplexDlgListSelection(DlgRunState* prs, int key)
{
    int i;
    DlgItem* pit = PitOf(prs, key, &i);
    if (!pit || pit->type != ditList)
        return nullptr;
    return HplexLbSelection(HwndAt(prs, i));
}

bool FDlgSelectListFromEdit(DlgRunState* prs, int keyEdit, int keyList, bool fLoose)
{
    int iEdit, iList;
    DlgItem* pitEdit = PitOf(prs, keyEdit, &iEdit);
    DlgItem* pitList = PitOf(prs, keyList, &iList);
    if (!pitEdit || !pitList)
        return false;
    // The text is unchanged since it was last matched or set by the program, so the list is left
    // as it is and the call succeeds.
    if (pitEdit->flags & difSetByProgram)
        return true;
    HWND hwndList = HwndAt(prs, iList);
    if (!FLbSelectFromWindowText(hwndList, HwndAt(prs, iEdit), fLoose ? 0 : 4))
        return false;
    pitList->value = LbCurSel(hwndList);
    // Marks the edit as matched, so further calls return at once until the flag is cleared.
    pitEdit->flags |= difSetByProgram;
    return true;
}

void DlgSendItemMessage(DlgRunState* prs, int key, WPARAM wParam, LPARAM lParam)
{
    // Whatever the item, the message sent is msgLbSetVisibleRange; the caller chooses only its two
    // parameters.
    if (HWND h = HwndDlgItem(prs, key))
        ::SendMessageW(h, msgLbSetVisibleRange, wParam, lParam);
}

// ---- Rectangles ----

void DlgGetClientRect(DlgRunState* prs, RECT* prc)
{
    *prc = RECT{};
    if (prs && prs->hwnd)
        ::GetClientRect(prs->hwnd, prc);
}

void DlgGetItemClientRect(DlgRunState* prs, int key, RECT* prc)
{
    *prc = RECT{};
    if (HWND h = HwndDlgItem(prs, key))
        ::GetClientRect(h, prc);
}

void DlgGetItemRect(DlgRunState* prs, int key, RECT* prc)
{
    *prc = RECT{};
    // The result is in the dialog's client coordinates, the same ones DlgSetItemRect takes, so a
    // rectangle can be read, changed and written back. It stays all zero if there is no control.
    HWND h = HwndDlgItem(prs, key);
    if (!h)
        return;
    ::GetWindowRect(h, prc);
    ::MapWindowPoints(nullptr, prs->hwnd, (POINT*)prc, 2);
}

void DlgSetItemRect(DlgRunState* prs, int key, const RECT* prc)
{
    if (HWND h = HwndDlgItem(prs, key))
        ::MoveWindow(h, prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top, TRUE);
}

void DlgMoveItemX(DlgRunState* prs, int key, int x)
{
    HWND h = HwndDlgItem(prs, key);
    if (!h)
        return;
    RECT rc;
    // Read only to keep the present top edge; x is in the dialog's client coordinates, and the
    // size is left alone.
    DlgGetItemRect(prs, key, &rc);
    ::SetWindowPos(h, nullptr, x, rc.top, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
}

// ---- User items ----

void DlgRepaintUserItem(DlgRunState* prs, int key)
{
    int i;
    DlgItem* pit = PitOf(prs, key, &i);
    HWND h = pit ? HwndAt(prs, i) : nullptr;
    if (!h)
        return;
    // The DC belongs to the dialog window, not the item's control, so the paint handler draws in
    // dialog client coordinates. It is also given the control's handle, from which it can work out
    // where the item lies.
    HDC hdc = ::GetDC(prs->hwnd);
    if (!hdc)
        return;
    DlgCallProc(prs, dlgmUserPaint, pit->key, (intptr_t)h, (intptr_t)hdc);
    ::ReleaseDC(prs->hwnd, hdc);
}
