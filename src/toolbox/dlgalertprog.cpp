// dlgalertprog.cpp: the progress display: a modeless dialog with a text, optionally a bar and a
// Cancel button, polled by long operations.
#include "toolbox/dlgalert.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgcom.h"
#include "toolbox/dlgutil.h"
#include "toolbox/heap.h"
#include "toolbox/draw.h"
#include "toolbox/keyinp.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/sound.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <algorithm>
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

int32_t ProgressProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2);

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
const DlgTable dtText = {0, 0, 5, 77, szProductName, ProgressProc, 0x12, posKeyProgress, rgitText};
const DlgTable dtTextCancel = {0, 0, 6, 77, szProductName, ProgressProc, 0x52, posKeyProgress, rgitTextCancel};
const DlgTable dtTextBar = {0, 0, 7, 77, szProductName, ProgressProc, 0x52, posKeyProgress, rgitTextBar};
const DlgTable dtTextBarCancel = {0, 0, 7, 77, szProductName, ProgressProc, 0x52, posKeyProgress,
                                  rgitTextBarCancel};

int cLevel;                   // nesting of begins
int cHold;                    // while above zero the bar and text stay
DlgRunState* prsProgress;     // the dialog, null when there is none
ProgressState* ppsProgress;   // from the outermost begin until the dialog closes
bool fCancelled;
bool fEndedSaved;             // the engine's ended flag at the outermost begin
uint32_t tickBegin, tickLastUpdate;
PfnTicks pfnTicksForTest;

uint32_t Now() { return pfnTicksForTest ? pfnTicksForTest() : ::GetTickCount(); }

DlgItem* PitBar(DlgRunState* prs)
{
    return prs ? DlgItemAt(prs, DlgIndexFromKey(prs, keyBar)) : nullptr;
}

// The dialog's state goes when it closes, by Esc or by the end of the outermost level.
void FreeProgressState()
{
    FreePv(ppsProgress);
    ppsProgress = nullptr;
}

// The bar: the item's width capped at 4 inches, centred in it, DPI / 5 high, its top kept.
void SizeBar(DlgRunState* prs)
{
    HWND hwndBar = HwndDlgItem(prs, keyBar);
    if (!hwndBar)
        return;
    int dpi = screenInfo.dpiX > 0 ? screenInfo.dpiX : 96;
    RECT rc;
    ::GetWindowRect(hwndBar, &rc);
    ::MapWindowPoints(nullptr, prs->hwnd, (POINT*)&rc, 2);
    int cx = MinInt(rc.right - rc.left, 4 * dpi);
    ::MoveWindow(hwndBar, rc.left + (rc.right - rc.left - cx) / 2, rc.top, cx, dpi / 5, FALSE);
}

int32_t ProgressProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    ProgressState* pps = (ProgressState*)prs->user;
    DlgItem* pitBar = key == keyBar ? PitBar(prs) : nullptr;
    switch (msg) {
    case dlgmInit:
        prs->user = ppsProgress;
        if (DlgItem* pit = PitBar(prs)) {
            pit->extra = pit->value;   // the bar starts at lo
            SizeBar(prs);
        }
        break;
    case dlgmClose:
        if (pps && pps == ppsProgress) {
            FreeProgressState();
            prsProgress = nullptr;
        }
        prs->user = nullptr;
        BeepForAlert(8);
        break;
    case dlgmCommand:
        // Cancel keeps the dialog open: its key is the result the poll reads. Esc still closes it,
        // as the close check that follows clears this.
        DlgKeepOpen(prs);
        break;
    case dlgmUserPaint:
        if (pitBar && pps) {
            RECT rc;
            ::GetClientRect((HWND)p1, &rc);
            pps->lastPercent = DrawProgressBar((HDC)p2, &rc, pps->lo, pps->hi, pitBar->extra);
        }
        break;
    case dlgmUserSetValue:
        if (pitBar) {
            pitBar->extra = (int32_t) * (intptr_t*)p1;
            if (HWND hwndBar = HwndDlgItem(prs, keyBar)) {
                ::InvalidateRect(hwndBar, nullptr, FALSE);
                ::UpdateWindow(hwndBar);
            }
        }
        break;
    case dlgmUserGetValue:
        if (pitBar)
            *(intptr_t*)p1 = pitBar->extra;
        break;
    }
    return 0;
}

bool FHasBar() { return PitBar(prsProgress) != nullptr; }

// pos + base, which callers may push past the 32-bit range.
int PosWithBase(int pos) { return (int)std::clamp<int64_t>((int64_t)pos + ppsProgress->base, INT32_MIN, INT32_MAX); }

void SetBar(int pos)
{
    if (FHasBar())
        DlgSetItemValue(prsProgress, keyBar, pos);
}

void Begin(int lo, int hi, bool fCancel, const char* szFormat, va_list ap)
{
    HWND hwndOwner = HwndDlgOwner();
    if (cLevel++ > 0)
        return;
    BeepForAlert(7);
    tickBegin = tickLastUpdate = Now();
    fCancelled = false;
    fEndedSaved = DlgEndedFlag();
    static char szText[512];
    FormatAlert(szText, sizeof szText, szFormat, ap);
    ppsProgress = (ProgressState*)PvAlloc(sizeof(ProgressState));
    if (!ppsProgress)
        return;   // the level still counts; every call finds no dialog
    *ppsProgress = ProgressState{lo, hi, 0, -1, 0, nullptr};
    const DlgTable* pdt = hi ? (fCancel ? &dtTextBarCancel : &dtTextBar) : (fCancel ? &dtTextCancel : &dtText);
    static intptr_t values[2];
    values[0] = (intptr_t)szText;
    values[1] = lo;
    DlgRunState* prs = DlgRunModeless(pdt, 0, values, hwndOwner);
    if (prs)
        prsProgress = prs;
    else
        FreeProgressState();   // not made, or closed by its first pump
}

// The dialog's result over one pump, the Cancel key when it went meanwhile.
int Pump(int ms)
{
    int result = DlgPumpFor(prsProgress, ms, false);
    return prsProgress ? result : dlgKeyCancel;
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
    if (prsProgress->header.flags & dlgfHidden)
        DlgShow(prsProgress);
    if (!cHold && pos != -1 && ppsProgress)
        SetBar(PosWithBase(pos));
    int result;
    if (fWait) {
        MSG msg;
        do
            result = Pump(100);
        while (!result && !::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
        if (!result)
            result = dlgKeyCancel;   // the program is quitting
    } else {
        result = Pump(ms);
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
    if (prsProgress)
        DlgDestroyModeless(prsProgress);
    FreeProgressState();   // a dialog that never came up leaves its state behind
    prsProgress = nullptr;
    fCancelled = false;
    DlgSetEndedFlag(fEndedSaved);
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
    DlgSetItemText(prsProgress, keyText, sz);
}

void SetProgressPos(int pos)
{
    if (cHold || !prsProgress || !ppsProgress || pos == -1)
        return;
    SetBar(PosWithBase(pos));
}

void SetProgressRange(int lo, int hi)
{
    if (cHold || !ppsProgress)
        return;
    ppsProgress->lo = lo;
    ppsProgress->hi = hi;
    if (FHasBar())
        SetBar(hi > lo ? ClampInt((int)DlgGetItemValue(prsProgress, keyBar), lo, hi - 1) : lo);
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
    *ppos = FHasBar() ? (int)DlgGetItemValue(prsProgress, keyBar) : 0;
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

// A dialog not yet shown by a poll stays hidden.
void ShowProgress()
{
    if (prsProgress && prsProgress->hwnd)
        ::ShowWindow(prsProgress->hwnd, SW_SHOWNA);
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
