// dlgalertprog.cpp: the progress display: a modeless dialog with a text, optionally a bar and a
// Cancel button, polled by long operations.
#include "toolbox/dlgalert.h"
#include "toolbox/dlg.h"
#include "toolbox/draw.h"
#include "toolbox/keyinp.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/sound.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

struct ProgressState {
    int32_t lo, hi;          // range; hi 0 at the start: no bar
    int32_t base;            // added to every position given
    int32_t lastPercent;     // percent last drawn, -1 at the start
    int32_t reserved;
    void* log;               // the text-only dialog has no log
};

const int keyText = 10, keyBar = 11;
const int posKeyProgress = 8192;

// The four variants, as stored (row, column, rows, columns).
const DlgItem rgitText[] = {
    {0, 5, 4, 70, nullptr, ditValueText, 0, keyText, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgItem rgitTextCancel[] = {
    {350, 33, 1, 10, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 5, 3, 70, nullptr, ditValueText, 0, keyText, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
// Below the dialog, so that only Esc reaches it.
const DlgItem rgitTextBar[] = {
    {99, 33, 1, 10, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 5, 250, 70, nullptr, ditValueText, 0, keyText, 0, 0},
    {3, 3, 125, 70, nullptr, ditUser, 0, keyBar, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgItem rgitTextBarCancel[] = {
    {5, 33, 1, 10, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 5, 250, 70, nullptr, ditValueText, 0, keyText, 0, 0},
    {3, 3, 125, 70, nullptr, ditUser, 0, keyBar, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtText = {0, 0, 5, 77, "Corlith", nullptr, 0x12, posKeyProgress, rgitText};
const DlgTable dtTextCancel = {0, 0, 6, 77, "Corlith", nullptr, 0x52, posKeyProgress, rgitTextCancel};
const DlgTable dtTextBar = {0, 0, 7, 77, "Corlith", nullptr, 0x52, posKeyProgress, rgitTextBar};
const DlgTable dtTextBarCancel = {0, 0, 7, 77, "Corlith", nullptr, 0x52, posKeyProgress, rgitTextBarCancel};

int cLevel;                   // nesting of begins
int cHold;                    // while above zero the bar and text stay
DlgRunState* prsProgress;     // the dialog, null when there is none
ProgressState* ppsProgress;   // from the outermost begin until the dialog closes
bool fCancelled;
uint32_t tickBegin, tickLastUpdate;
int dialogResult;             // the key that ended or was pressed in the dialog since the last pump
HWND hwndBar;                 // the bar's control, null without a bar
int posBar;                   // the bar's position
PfnTicks pfnTicksForTest;
WNDPROC pfnStaticSys;

uint32_t Now() { return pfnTicksForTest ? pfnTicksForTest() : ::GetTickCount(); }

void PaintBar(HWND hwnd, HDC hdc)
{
    if (!ppsProgress)
        return;
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    ppsProgress->lastPercent = DrawProgressBar(hdc, &rc, ppsProgress->lo, ppsProgress->hi, posBar);
}

// The bar is a static control of the dialog painted here.
LRESULT CALLBACK BarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(hwnd, &ps);
        PaintBar(hwnd, hdc);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND)
        return 1;
    return ::CallWindowProcW(pfnStaticSys, hwnd, msg, wParam, lParam);
}

int IItemOfKey(const DlgRunState* prs, int key)
{
    for (int i = 0; i < prs->cItems; ++i)
        if (prs->items[i].key == key)
            return i;
    return -1;
}

// The closing of the dialog, by Esc or by the end of the outermost level: the state goes with it.
void OnProgressClosed()
{
    delete ppsProgress;
    ppsProgress = nullptr;
    prsProgress = nullptr;
    hwndBar = nullptr;
    BeepForAlert(8);
}

INT_PTR CALLBACK ProgressDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DlgRunState* prs = (DlgRunState*)::GetWindowLongPtrW(hwnd, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG: {
        prs = (DlgRunState*)lParam;
        ::SetWindowLongPtrW(hwnd, DWLP_USER, (LONG_PTR)prs);
        prs->hwnd = hwnd;
        prs->user = ppsProgress;
        ::SendMessageW(hwnd, WM_SETFONT, (WPARAM)HfontDlg(), FALSE);
        int iText = IItemOfKey(prs, keyText);
        if (iText >= 0)
            SetDlgItemTextUtf8(hwnd, idDlgItemFirst + iText, (const char*)prs->values[0]);
        int iBar = IItemOfKey(prs, keyBar);
        if (iBar >= 0 && (hwndBar = ::GetDlgItem(hwnd, idDlgItemFirst + iBar)) != nullptr) {
            // The bar: the item's width capped at 4 inches, centred, DPI / 5 high, its top kept.
            int dpi = screenInfo.dpiX > 0 ? screenInfo.dpiX : 96;
            RECT rc;
            ::GetWindowRect(hwndBar, &rc);
            ::MapWindowPoints(nullptr, hwnd, (POINT*)&rc, 2);
            int cx = MinInt(rc.right - rc.left, 4 * dpi);
            ::MoveWindow(hwndBar, rc.left + (rc.right - rc.left - cx) / 2, rc.top, cx, dpi / 5, FALSE);
            WNDPROC pfn = (WNDPROC)::SetWindowLongPtrW(hwndBar, GWLP_WNDPROC, (LONG_PTR)BarProc);
            if (!pfnStaticSys)
                pfnStaticSys = pfn;
            posBar = (int)prs->values[1];
        }
        // Over the middle of the owner's work area.
        RECT rcDlg, rcWork;
        ::GetWindowRect(hwnd, &rcDlg);
        GetPrimaryWorkArea(&rcWork);
        ::SetWindowPos(hwnd, nullptr, rcWork.left + (rcWork.right - rcWork.left - (rcDlg.right - rcDlg.left)) / 2,
                       rcWork.top + (rcWork.bottom - rcWork.top - (rcDlg.bottom - rcDlg.top)) / 3, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            // Esc or the close box: the dialog closes at once and counts as a cancel.
            dialogResult = dlgKeyCancel;
            ::DestroyWindow(hwnd);
        } else if (prs) {
            // A press (the Cancel button) keeps the dialog open; its key is the result the poll reads.
            int i = LOWORD(wParam) - idDlgItemFirst;
            if (i >= 0 && i < prs->cItems && HIWORD(wParam) == BN_CLICKED)
                dialogResult = prs->items[i].key;
        }
        return TRUE;
    case WM_CLOSE:
        dialogResult = dlgKeyCancel;
        ::DestroyWindow(hwnd);
        return TRUE;
    case WM_DESTROY:
        if (prs && prs == prsProgress)
            OnProgressClosed();
        return FALSE;
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        delete prs;
        return FALSE;
    }
    return FALSE;
}

// Dispatches the waiting messages, then (ms > 0) goes on until ms have passed. The dialog's result
// meanwhile, 0 for none.
int PumpProgress(int ms)
{
    dialogResult = 0;
    bool fDisableMain = prsProgress && (prsProgress->header.flags & dlgfDisableMain) && hwndMainFrame;
    bool fMainWasEnabled = fDisableMain && ::IsWindowEnabled(hwndMainFrame);
    if (fDisableMain) {
        ::EnableWindow(hwndMainFrame, FALSE);
        EnterModalState();
    }
    uint32_t tickEnd = ::GetTickCount() + (uint32_t)(ms > 0 ? ms : 0);
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage((int)msg.wParam);
                goto Done;
            }
            if (prsProgress && prsProgress->hwnd && ::IsDialogMessageW(prsProgress->hwnd, &msg))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        int32_t msLeft = (int32_t)(tickEnd - ::GetTickCount());
        if (ms <= 0 || msLeft <= 0 || dialogResult)
            break;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, (DWORD)msLeft, QS_ALLINPUT);
    }
Done:
    if (fDisableMain) {
        LeaveModalState();
        if (fMainWasEnabled)
            ::EnableWindow(hwndMainFrame, TRUE);
    }
    return dialogResult;
}

void SetBar(int pos)
{
    if (!hwndBar)
        return;
    posBar = pos;
    ::InvalidateRect(hwndBar, nullptr, FALSE);
    ::UpdateWindow(hwndBar);
}

void Begin(int lo, int hi, bool fCancel, const char* szFormat, va_list ap)
{
    HwndDlgOwner();
    if (cLevel++ > 0)
        return;
    BeepForAlert(7);
    tickBegin = tickLastUpdate = Now();
    fCancelled = false;
    char sz[512];
    FormatAlert(sz, sizeof sz, szFormat, ap);
    ppsProgress = new ProgressState{lo, hi, 0, -1, 0, nullptr};
    const DlgTable* pdt = hi ? (fCancel ? &dtTextBarCancel : &dtTextBar) : (fCancel ? &dtTextCancel : &dtText);
    static intptr_t values[2];
    static char szText[512];
    memcpy(szText, sz, sizeof szText);
    values[0] = (intptr_t)szText;
    values[1] = lo;
    DlgRunState* prs = PrsNewFromTable(pdt, values);
    if (!prs) {
        delete ppsProgress;
        ppsProgress = nullptr;
        return;
    }
    // The bar is a static control painted by its own procedure.
    for (DlgItem& it : prs->items)
        if (it.type == ditUser)
            it.type = ditLabel;
    if (!DlgBuildTemplate(prs, false)) {
        delete prs;
        delete ppsProgress;
        ppsProgress = nullptr;
        return;
    }
    if (pdt->flags & dlgfHidden)
        prs->pTemplate->style &= ~WS_VISIBLE;   // shown by the first poll after 500 ms
    prsProgress = prs;
    hwndBar = nullptr;
    HWND hwnd = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), prs->pTemplate, HwndDlgOwner(),
                                             ProgressDlgProc, (LPARAM)prs);
    if (!hwnd) {
        prsProgress = nullptr;
        delete prs;
        delete ppsProgress;
        ppsProgress = nullptr;
        return;
    }
    PumpProgress(0);
}

// The polls. fUpdate: FProgressUpdate's 50 ms pacing; fWait: ProgressWaitForCancel.
bool Poll(int pos, int ms, bool fUpdate, bool fWait)
{
    if (fCancelled)
        return true;
    uint32_t now = Now();
    if (fUpdate) {
        if (now - tickLastUpdate < 50)
            return false;
        if (pos != -1)
            tickLastUpdate = now;
    }
    if (!prsProgress || now - tickBegin < 500)
        return false;
    if (!::IsWindowVisible(prsProgress->hwnd))
        ::ShowWindow(prsProgress->hwnd, SW_SHOWNOACTIVATE);
    if (!cHold && pos != -1 && ppsProgress)
        SetBar(pos + ppsProgress->base);
    int result;
    if (fWait) {
        do
            result = PumpProgress(100);
        while (!result && prsProgress);
        if (!prsProgress)
            result = dlgKeyCancel;
    } else {
        result = PumpProgress(ms);
    }
    if (result == dlgKeyCancel) {
        // Late in a long operation a stray Esc must not throw the work away unasked.
        if (!fWait && Now() - tickBegin > 29999)
            fCancelled = FAlertYesNoDefNo("Are you sure you want to cancel this operation?");
        else
            fCancelled = true;
    }
    return fCancelled;
}

} // namespace

void ProgressBarFill(int lo, int hi, int pos, int cx, int* ppercent, int* pcxFill)
{
    if (hi <= lo || cx <= 0) {
        *ppercent = 0;
        *pcxFill = 0;
        return;
    }
    int64_t range = (int64_t)hi - lo;
    int64_t at = (int64_t)ClampInt(pos, lo, hi) - lo;
    *ppercent = (int)(at * 100 / range);
    *pcxFill = (int)(at * cx / range);
}

int DrawProgressBar(HDC hdc, const RECT* prc, int lo, int hi, int pos)
{
    RECT rc = *prc;
    int percent, cxFill;
    ProgressBarFill(lo, hi, pos, rc.right - rc.left, &percent, &cxFill);
    if (FRemoteSession() && !FAnimationsOn()) {
        char sz[32];
        snprintf(sz, sizeof sz, "%d%%   ", percent);
        SIZE size = {};
        GetTextExtentUtf8(hdc, sz, (int)strlen(sz), &size);
        ExtTextOutUtf8(hdc, rc.left + (rc.right - rc.left - size.cx) / 2, rc.top, ETO_OPAQUE | ETO_CLIPPED, &rc, sz,
                       (int)strlen(sz), nullptr);
        return percent;
    }
    int dpi = screenInfo.dpiX > 0 ? screenInfo.dpiX : 96;
    RECT rcFill = rc;
    rcFill.right = rc.left + cxFill;
    // Only the leading part of a long fill gets the caption gradient.
    RECT rcHead = rcFill;
    if (rcHead.right - rcHead.left > 4 * dpi)
        rcHead.left = rcHead.right - 4 * dpi;
    RECT rcTail = rcFill;
    rcTail.right = rcHead.left;
    if (rcTail.right > rcTail.left)
        GradientFillSplitV(hdc, &rcTail, RGB(255, 255, 255), RGB(0xC0, 0xC0, 0xC0), 60);
    if (rcHead.right > rcHead.left)
        GradientFillSplitV(hdc, &rcHead, screenInfo.rgbCaptionLight, screenInfo.rgbCaptionDark, 60);
    RECT rcRest = rc;
    rcRest.left = rcFill.right;
    if (rcRest.right > rcRest.left)
        GradientFillSplitV(hdc, &rcRest, RGB(255, 255, 255), RGB(0xC0, 0xC0, 0xC0), 60);
    HGDIOBJ hpenOld = ::SelectObject(hdc, ::GetStockObject(BLACK_PEN));
    ::MoveToEx(hdc, rc.left, rc.bottom - 1, nullptr);
    ::LineTo(hdc, rc.right - 1, rc.bottom - 1);
    ::LineTo(hdc, rc.right - 1, rc.top - 1);
    ::SelectObject(hdc, hpenOld);
    return percent;
}

void SetProgressClockForTest(PfnTicks pfn) { pfnTicksForTest = pfn; }

void BeginProgress(int lo, int hi, const char* szFormat, ...)
{
    va_list ap;
    va_start(ap, szFormat);
    Begin(lo, hi, false, szFormat, ap);
    va_end(ap);
}

void BeginProgressCancel(int lo, int hi, const char* szFormat, ...)
{
    va_list ap;
    va_start(ap, szFormat);
    Begin(lo, hi, true, szFormat, ap);
    va_end(ap);
}

void EndProgress()
{
    if (cLevel < 1)
        cLevel = 1;
    if (--cLevel > 0)
        return;
    if (prsProgress && prsProgress->hwnd)
        ::DestroyWindow(prsProgress->hwnd);
    // A dialog that never came up leaves its state behind.
    delete ppsProgress;
    ppsProgress = nullptr;
    prsProgress = nullptr;
    hwndBar = nullptr;
    fCancelled = false;
}

bool FProgressActive() { return cLevel > 0; }
bool FProgressDialogOpen() { return prsProgress != nullptr; }
DlgRunState* PdlgProgress() { return prsProgress; }

void ProgressText(const char* szFormat, ...)
{
    if (!prsProgress || cHold)
        return;
    char sz[512];
    va_list ap;
    va_start(ap, szFormat);
    FormatAlert(sz, sizeof sz, szFormat, ap);
    va_end(ap);
    int i = IItemOfKey(prsProgress, keyText);
    if (i >= 0)
        SetDlgItemTextUtf8(prsProgress->hwnd, idDlgItemFirst + i, sz);
}

void SetProgressPos(int pos)
{
    if (cHold || !prsProgress || !ppsProgress || pos == -1)
        return;
    SetBar(pos + ppsProgress->base);
}

void SetProgressRange(int lo, int hi)
{
    if (cHold || !ppsProgress)
        return;
    ppsProgress->lo = lo;
    ppsProgress->hi = hi;
    if (hwndBar)
        SetBar(hi > lo ? ClampInt(posBar, lo, hi - 1) : lo);
}

void SetProgressBase(int base)
{
    if (ppsProgress)
        ppsProgress->base = base;
}

int GetProgressBase() { return ppsProgress ? ppsProgress->base : 0; }

void GetProgress(int* plo, int* phi, int* ppos)
{
    *plo = ppsProgress ? ppsProgress->lo : 0;
    *phi = ppsProgress ? ppsProgress->hi : 0;
    *ppos = hwndBar ? posBar : 0;
}

void HoldProgress() { ++cHold; }
void ReleaseProgress()
{
    if (cHold > 0)
        --cHold;
}

void HideProgress()
{
    if (prsProgress && prsProgress->hwnd)
        ::ShowWindow(prsProgress->hwnd, SW_HIDE);
}

void ShowProgress()
{
    if (prsProgress && prsProgress->hwnd)
        ::ShowWindow(prsProgress->hwnd, SW_SHOWNOACTIVATE);
}

bool FProgressUpdate(int pos) { return Poll(pos, 0, true, false); }
bool ProgressPollFor(int pos, int ms) { return Poll(pos, ms, false, false); }

bool ProgressWaitForCancel()
{
    bool f = Poll(-1, 0, false, true);
    fCancelled = false;
    return f;
}

bool FCheckCancel(int pos) { return FProgressActive() ? FProgressUpdate(pos) : FUserCancel(); }
