// dlgedit.cpp: the typed-string history and the dialog edit and combo procedures over it.
#include "toolbox/dlgedit.h"
#include "toolbox/dlg.h"
#include "toolbox/draw.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/stb.h"
#include "toolbox/strings.h"
#include "toolbox/theme.h"
#include "toolbox/winuni.h"
#include <cstring>

namespace {
HeapBlock* hstbHistory;   // created on first use; most recent first
WNDPROC pfnEditSys;       // the system's procedures, remembered once for all fields
WNDPROC pfnComboSys;
const wchar_t wszPropBrush[] = L"CorComboBrush";   // the combo's brush of the last colour query

const KeyCode kcUp = 0x800026, kcDown = 0x800028, kcPageUp = 0x800021, kcPageDown = 0x800022;

bool FEnsureHistory()
{
    if (!hstbHistory)
        hstbHistory = HstbNewForCount(cDlgHistoryMax + 1);
    return hstbHistory != nullptr;
}

DWORD StyleOf(HWND hwnd) { return (DWORD)::GetWindowLongPtrW(hwnd, GWL_STYLE); }

bool FIsEditClass(HWND hwnd)
{
    wchar_t wsz[16];
    return ::GetClassNameW(hwnd, wsz, 16) && !_wcsicmp(wsz, L"Edit");
}

// Password fields never feed or show the history.
bool FPasswordEdit(HWND hwnd) { return FIsEditClass(hwnd) && (StyleOf(hwnd) & ES_PASSWORD); }
bool FNoHistory(HWND hwnd) { return (StyleOf(hwnd) & (ES_READONLY | ES_PASSWORD)) != 0; }

// The sunken frame over the outer edge, drawn when no visual style does it.
void PaintFrame(HWND hwnd, bool fListFollower)
{
    if (FThemeActive())
        return;
    HDC hdc = ::GetWindowDC(hwnd);
    if (!hdc)
        return;
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    ::OffsetRect(&rc, -rc.left, -rc.top);
    if (fListFollower)
        DrawEdgeColors(hdc, &rc, true, RGB(0x60, 0x60, 0x60), RGB(0x80, 0x80, 0x80));
    else
        DrawShadowEdge(hdc, &rc, true);
    ::ReleaseDC(hwnd, hdc);
}

// The length a text is kept at: 255 bytes at most, not splitting a character.
size_t CbKept(const char* sz)
{
    size_t cb = strnlen(sz, 256);
    if (cb <= 255)
        return cb;
    cb = 255;
    for (size_t i = cb; i >= 252; --i) {
        if (((unsigned char)sz[i] & 0xC0) != 0x80)
            return i;   // sz[i] starts a character (or is a stray byte): cut before it
    }
    return cb;
}

// A field's text as the history keeps it: read whole and cut on a character, so that a long one
// is not lost and a 255-byte entry reads back as itself.
void GetFieldText(HWND hwnd, char (&sz)[256]) { CbControlText(hwnd, sz, sizeof sz); }

// The entry equal to sz (cut as kept), or -1.
int IHistoryOfSz(const char* sz)
{
    size_t cb = CbKept(sz);
    for (int i = 0; i < CStb(hstbHistory); ++i) {
        const unsigned char* st = PstOfStb(hstbHistory, i);
        if (st[0] == cb && !memcmp(st + 1, sz, cb))
            return i;
    }
    return -1;
}

bool FNavKey(KeyCode kc) { return kc == kcUp || kc == kcDown || kc == kcPageUp || kc == kcPageDown; }

LRESULT CALLBACK HistoryEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    bool fSkip = FNoHistory(hwnd);
    switch (msg) {
    case WM_SETFOCUS:
        if (!fSkip)
            FEnsureHistory();
        break;
    case WM_KILLFOCUS:
        if (!fSkip)
            DlgHistoryAddWindowText(hwnd);
        break;
    case WM_PAINT:
    case WM_NCPAINT: {
        LRESULT lr = ::CallWindowProcW(pfnEditSys, hwnd, msg, wParam, lParam);
        PaintFrame(hwnd, false);
        return lr;
    }
    case WM_GETDLGCODE:
        if (StyleOf(hwnd) & ES_WANTRETURN)
            return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
        break;
    case WM_KEYDOWN:
        if (!fSkip && DlgHistoryKey(hwnd, KeyCodeFromKeyDown(wParam, lParam)))
            return 0;
        break;
    case msgCommandKey:
        if (fSkip)
            break;
        if (DlgHistoryKey(hwnd, (KeyCode)wParam))
            return 0;
        if (!((KeyCode)wParam & 0xDC0000))
            return ::CallWindowProcW(pfnEditSys, hwnd, WM_CHAR, wParam & 0xFFFF, 1);
        return 0;
    }
    return ::CallWindowProcW(pfnEditSys, hwnd, msg, wParam, lParam);
}

// The inner edit of a combo has the combo as parent; a dialog edit the dialog.
HWND HwndDialogOf(HWND hwndEdit, HWND* phwndCombo)
{
    HWND hwndParent = ::GetParent(hwndEdit);
    wchar_t wsz[16];
    if (hwndParent && ::GetClassNameW(hwndParent, wsz, 16) && !_wcsicmp(wsz, L"ComboBox")) {
        *phwndCombo = hwndParent;
        return ::GetParent(hwndParent);
    }
    *phwndCombo = nullptr;
    return hwndParent;
}

// The navigation keys move the list that follows the field while the field has text.
bool FForwardNavKey(HWND hwnd, KeyCode kc)
{
    if (!FNavKey(kc) || ::GetWindowTextLengthW(hwnd) == 0)
        return false;
    HWND hwndCombo;
    HWND hwndDlg = HwndDialogOf(hwnd, &hwndCombo);
    if (hwndCombo && ::SendMessageW(hwndCombo, CB_GETDROPPEDSTATE, 0, 0))
        return false;
    ::SendMessageW(hwndDlg, msgCommandKey, kc, 0);
    return true;
}

LRESULT CALLBACK ListFollowerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT:
    case WM_NCPAINT: {
        LRESULT lr = ::CallWindowProcW(pfnEditSys, hwnd, msg, wParam, lParam);
        HWND hwndCombo;
        HwndDialogOf(hwnd, &hwndCombo);
        if (!hwndCombo)
            PaintFrame(hwnd, true);
        return lr;
    }
    case WM_KEYDOWN:
        if (FForwardNavKey(hwnd, KeyCodeFromKeyDown(wParam, lParam)))
            return 0;
        break;
    case msgCommandKey:
        if (FForwardNavKey(hwnd, (KeyCode)wParam))
            return 0;
        break;
    }
    return ::CallWindowProcW(pfnEditSys, hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK HistoryComboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETFOCUS:
        FEnsureHistory();
        break;
    case WM_KILLFOCUS:
        DlgHistoryAddWindowText(hwnd);
        break;
    case WM_COMMAND:
        // The focus of an editable combo lives in its inner edit.
        if (HIWORD(wParam) == EN_SETFOCUS)
            FEnsureHistory();
        else if (HIWORD(wParam) == EN_KILLFOCUS)
            DlgHistoryAddWindowText(hwnd);
        break;
    case WM_NEXTDLGCTL:
        return ::SendMessageW(::GetParent(hwnd), msg, wParam, lParam);
    case WM_CTLCOLOREDIT: {
        DlgEditColors colors = {::GetSysColor(COLOR_WINDOWTEXT), ::GetSysColor(COLOR_WINDOW), nullptr};
        if (!::SendMessageW(::GetParent(hwnd), msgDlgEditColors, (WPARAM)hwnd, (LPARAM)&colors))
            break;
        HDC hdc = (HDC)wParam;
        ::SetTextColor(hdc, colors.rgbText);
        ::SetBkColor(hdc, colors.rgbBack);
        HBRUSH hbrOld = (HBRUSH)::GetPropW(hwnd, wszPropBrush);
        HBRUSH hbr = ::CreateSolidBrush(colors.rgbBack);
        ::SetPropW(hwnd, wszPropBrush, hbr);
        if (hbrOld)
            ::DeleteObject(hbrOld);
        return (LRESULT)hbr;
    }
    case WM_NCDESTROY: {
        HBRUSH hbr = (HBRUSH)::RemovePropW(hwnd, wszPropBrush);
        if (hbr)
            ::DeleteObject(hbr);
        break;
    }
    }
    return ::CallWindowProcW(pfnComboSys, hwnd, msg, wParam, lParam);
}

// The procedure to call for msg: the subclass may have been installed before pfnEditSys existed
// only through DlgEditSubclass, which sets it first.
void Subclass(HWND hwnd, WNDPROC pfnNew, WNDPROC* ppfnSys)
{
    WNDPROC pfnOld = (WNDPROC)::GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
    if (pfnOld == pfnNew)
        return;
    if (!*ppfnSys)
        *ppfnSys = pfnOld;
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)pfnNew);
}
} // namespace

bool FStEqual(const unsigned char* st1, const unsigned char* st2)
{
    return st1[0] == st2[0] && !memcmp(st1 + 1, st2 + 1, st1[0]);
}

void SendCommandToParent(HWND hwndCtl, int code)
{
    int id = ::GetDlgCtrlID(hwndCtl);
    ::SendMessageW(::GetParent(hwndCtl), WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)hwndCtl);
}

void DlgHistoryAdd(const unsigned char* st)
{
    if (!st || st[0] < 2 || !FEnsureHistory())
        return;
    int c = CStb(hstbHistory);
    for (int i = 0; i < c; ++i) {
        if (FStEqual(PstOfStb(hstbHistory, i), st)) {
            // Exchanged, not moved: the former first entry takes its place.
            SwapStbEntries(hstbHistory, 0, i);
            return;
        }
    }
    if (!FInsertInStb(hstbHistory, 0, st, 0))
        return;
    if (CStb(hstbHistory) > cDlgHistoryMax)
        DeleteFromStb(hstbHistory, CStb(hstbHistory) - 1);
}

void DlgHistoryAddSz(const char* sz)
{
    if (!sz)
        return;
    unsigned char st[256];
    size_t cb = CbKept(sz);
    st[0] = (unsigned char)cb;
    memcpy(st + 1, sz, cb);
    DlgHistoryAdd(st);
}

void DlgHistoryAddWindowText(HWND hwnd)
{
    if (!hwnd || FPasswordEdit(hwnd))
        return;
    char sz[256];
    GetFieldText(hwnd, sz);
    DlgHistoryAddSz(sz);
}

void DlgHistoryClear()
{
    if (hstbHistory)
        EmptyStb(hstbHistory);
}

int CDlgHistory() { return CStb(hstbHistory); }

void GetDlgHistoryEntry(int i, char* sz)
{
    if (!hstbHistory || i < 0 || i >= CStb(hstbHistory)) {
        sz[0] = 0;
        return;
    }
    SzOfStb(hstbHistory, i, sz);
}

bool DlgHistorySave(int fn)
{
    if (!FEnsureHistory())
        return false;
    return FWriteStbToFn(hstbHistory, fn) != 0;
}

bool DlgHistoryLoad(int fn)
{
    bool fErcBefore = FErcPending();
    uint32_t pos = PosOfFn(fn);
    uint32_t cb = 0;
    bool fSizeRead = FReadFn(fn, &cb, 4) != 0;
    SeekFn(fn, pos);
    HeapBlock* h = fSizeRead ? HstbReadFromFn(fn) : nullptr;
    if (h && CStb(h) <= cDlgHistoryMax) {
        FreeH(hstbHistory);
        hstbHistory = h;
    } else {
        FreeH(h);
        FEnsureHistory();
    }
    // Whatever the block held, the reader goes on after it.
    if (fSizeRead && cb <= CbOfFn(fn) - pos - 4)
        SeekFn(fn, pos + 4 + cb);
    if (!fErcBefore)
        ErcClear();
    return true;
}

bool DlgHistoryKey(HWND hwnd, KeyCode kc)
{
    if (kc == kcUp || kc == kcDown) {
        if (FPasswordEdit(hwnd))
            return false;
        char sz[256];
        GetFieldText(hwnd, sz);
        if (IHistoryOfSz(sz) < 0)
            DlgHistoryAddSz(sz);
        if (CStb(hstbHistory) > 0) {
            char szFirst[256];
            SzOfStb(hstbHistory, 0, szFirst);
            if (!strcmp(sz, szFirst))
                RotateStb(hstbHistory, kc == kcUp ? 0 : 1);
            SzOfStb(hstbHistory, 0, szFirst);
            SetWindowTextUtf8(hwnd, szFirst);
            ::SendMessageW(hwnd, EM_SETSEL, 0, -1);
            SendCommandToParent(hwnd, EN_CHANGE);
        }
        return true;
    }
    if (kc & kcFunction) {
        ::SendMessageW(::GetParent(hwnd), msgCommandKey, kc, 0);
        return true;
    }
    return false;
}

void DlgEditSubclass(HWND hwndEdit, bool fListFollows)
{
    if (hwndEdit)
        Subclass(hwndEdit, fListFollows ? ListFollowerProc : HistoryEditProc, &pfnEditSys);
}

void DlgComboSubclass(HWND hwndCombo, bool fListFollows)
{
    if (!hwndCombo)
        return;
    Subclass(hwndCombo, HistoryComboProc, &pfnComboSys);
    if (fListFollows) {
        HWND hwndEdit = ::FindWindowExW(hwndCombo, nullptr, L"Edit", nullptr);
        if (hwndEdit)
            Subclass(hwndEdit, ListFollowerProc, &pfnEditSys);
    }
}
