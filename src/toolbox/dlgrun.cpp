// dlgrun.cpp: running dialogs: placement, the modal and modeless loops, the engine's dialog and
// window procedures, values in and out, list requests, type-ahead and remembered positions.
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgedit.h"
#include "toolbox/dlgutil.h"
#include "toolbox/file.h"
#include "toolbox/keyinp.h"
#include "toolbox/listbox.h"
#include "toolbox/plex.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/strings.h"
#include "toolbox/theme.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <commctrl.h>
#include <prsht.h>
#include <uxtheme.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Not an owner: FreeOnDestroy clears it when the dialog it names goes away, and the modal runs put
// the previous one back.
DlgRunState* prsCurrent;    // the dialog started or activated last
// Kept apart from the run state, because DlgPumpFor needs the result after the window and its run
// state are gone.
int resultLast;             // the result of the last dialog that ended
// The loops save it, clear it and restore it, so that a dialog ended inside an inner run is not
// taken for the end of an outer one.
bool fEnded;                // a dialog ended since the flag was cleared
// Only noted by DlgPressItem. DoCommand picks it up after the procedure has returned and runs the
// item in another pass.
int keyPending;             // DlgPressItem, 0 for none
// Cleared before each command and again before dlgmClose, so a request counts for just the step in
// which it was made.
bool fKeepOpen;             // DlgKeepOpen
HWND hwndTypeAhead;         // type-ahead memory: the list, its prefix and when it was typed
char rgchTypeAhead[2];
int cchTypeAhead;
DWORD tickTypeAhead;
Plex* pplPositions;         // remembered positions, 36-byte records
bool fKeepWithAppMonitor;
WNDPROC pfnSysDlgProc;      // the system dialog class's procedure, remembered once

LRESULT CALLBACK DlgWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Mirrors the call depth into the state word from bit 2 up. The field stops at 15 while cCalls
// goes on counting: 3 calls give 12, and 20 calls give 60.
void SyncDepthBits(DlgRunState* prs)
{
    int depth = std::min(prs->cCalls, 15);
    prs->state = (prs->state & ~dlgsDepthMask) | ((uint32_t)depth << 2);
}

// Raises the depth across a procedure call or an engine handler, and keeps the run state alive
// meanwhile: a window destroyed inside frees it when the outermost hold ends.
struct DlgHold {
    DlgRunState* prs;
    explicit DlgHold(DlgRunState* p) : prs(p)
    {
        ++prs->cCalls;
        SyncDepthBits(prs);
    }
    ~DlgHold()
    {
        // The outermost hold deletes the run state when the window was destroyed meanwhile. Code
        // must therefore not touch prs after its own last hold has ended in such a case.
        if (--prs->cCalls == 0 && (prs->state & dlgsFreeLater))
            delete prs;
        else
            SyncDepthBits(prs);
    }
    DlgHold(const DlgHold&) = delete;
    DlgHold& operator=(const DlgHold&) = delete;
    // FreeOnDestroy clears hwnd, so null means the dialog ended under the hold. The run state
    // itself can still be read until the hold ends.
    bool FGone() const { return prs->hwnd == nullptr; }
};

// Item i has the control identifier idDlgItemFirst + i. After the window is destroyed the answer
// is null rather than a stale handle.
HWND HwndItemAt(DlgRunState* prs, int i) { return prs->hwnd ? ::GetDlgItem(prs->hwnd, idDlgItemFirst + i) : nullptr; }
// These types take one entry each of the caller's value array, in table order: for a label, an
// edit and a check box, values[0] is the edit and values[1] the check box. DlgSetValues and
// FDlgGetValues both count by this test and must stay in step.
bool FTakesValue(int type)
{
    switch (type) {
    case ditEdit: case ditValueText: case ditCombo: case ditCheck: case ditRadioGroup: case ditList: case ditChoice:
    case ditUser:
        return true;
    }
    return false;
}
bool FNumberItem(const DlgItem& it) { return (it.flags & (difSigned | difUnsigned)) != 0; }
// On a list difSetByProgram means several rows can be selected, and the value is then a Plex
// pointer. On edits and combos the same bit is a mark that a change by the user clears.
bool FMultiList(const DlgItem& it) { return it.type == ditList && (it.flags & difSetByProgram); }

// The button's extra normally holds its group's index, written by CheckRadios. If that does not
// name a group before the button, the nearest earlier group is taken, or -1 when there is none.
int IGroupOfRadio(DlgRunState* prs, int i)
{
    int g = prs->items[i].extra;
    if (g >= 0 && g < i && prs->items[g].type == ditRadioGroup)
        return g;
    for (g = i - 1; g >= 0; --g)
        if (prs->items[g].type == ditRadioGroup)
            return g;
    return -1;
}
// The radio buttons of group g are the type-6 items that follow it.
int IEndOfGroup(DlgRunState* prs, int g)
{
    // Returns one past the last button, which is g + 1 for a group without buttons.
    int j = g + 1;
    while (j < prs->cItems && prs->items[j].type == ditRadio)
        ++j;
    return j;
}
// The group's value counts from 0 at its first button: with the group at item 4 and value 1, item
// 6 is checked. A value that fits no button, such as -1, leaves them all unchecked. The group's
// extra becomes the index of its last button.
void CheckRadios(DlgRunState* prs, int g)
{
    int iEnd = IEndOfGroup(prs, g);
    for (int j = g + 1; j < iEnd; ++j) {
        prs->items[j].extra = g;
        if (HWND h = HwndItemAt(prs, j))
            ::SendMessageW(h, BM_SETCHECK, (j - g - 1) == prs->items[g].value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    prs->items[g].extra = iEnd - 1;
}

// The text of a number field, read whole: a cut text could read as another number. Longer than
// the 255-character cap, it is no number at all.
void NumberText(HWND hwnd, char* sz, int cb)
{
    // An over-long text becomes empty, which FParseNumber refuses. Callers pass 769 bytes, so 255
    // units at three bytes each still fit whole.
    CbControlText(hwnd, sz, cb);
    if (hwnd && ::GetWindowTextLengthW(hwnd) > 255)
        sz[0] = 0;
}

// A whole decimal number that fits 32 bits (signed, or unsigned with fUnsigned); spaces and tabs
// around it are allowed.
bool FParseNumber(const char* sz, bool fUnsigned, int64_t* pv)
{
    // On failure *pv is left as it was, so callers set it to 0 beforehand.
    while (*sz == ' ' || *sz == '\t')
        ++sz;
    const char* pch = sz;
    bool fNeg = false;
    if (*pch == '+' || *pch == '-') {
        fNeg = *pch == '-';
        // A minus sign is refused in an unsigned field even before a zero.
        if (fNeg && fUnsigned)
            return false;
        ++pch;
    }
    if (*pch < '0' || *pch > '9')
        return false;
    int64_t v = 0;
    for (; *pch >= '0' && *pch <= '9'; ++pch) {
        v = v * 10 + (*pch - '0');
        // Tested after every digit, so v cannot overflow however many digits follow: 4294967295
        // passes and 4294967296 stops here.
        if (v > 0xFFFFFFFFLL)
            return false;
    }
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    // Anything left after the digits and the blanks refuses the whole text, so "12a" is not read
    // as 12.
    if (*pch)
        return false;
    if (fNeg)
        v = -v;
    // The signed range is tested after the sign is applied, since -2147483648 fits while
    // 2147483648 does not.
    if (fUnsigned ? v > 0xFFFFFFFFLL : (v < INT32_MIN || v > INT32_MAX))
        return false;
    *pv = v;
    return true;
}

// An item without difSigned is shown unsigned, so a stored -1 reads 4294967295.
void SetNumberText(HWND hwnd, const DlgItem& it, intptr_t v)
{
    char sz[16];
    if (it.flags & difSigned)
        snprintf(sz, sizeof sz, "%d", (int32_t)v);
    else
        snprintf(sz, sizeof sz, "%u", (uint32_t)v);
    SetWindowTextUtf8(hwnd, sz);
}

// ---- Placement in table units ----

int WholeUnits(int32_t v) { return (uint32_t)v <= 99 ? v : v / 100; }

// Chooses where a dialog goes, in rows and columns of the table's units, and writes it into the
// run state's own header. It has to run before the template is built. If neither branch applies,
// the table's position stays.
void PlaceInUnits(DlgRunState* prs)
{
    DlgTable& h = prs->header;
    // The two flags decide whether x and y hold column and row or the other way round. With
    // neither flag set the row-first order applies, the same default PrsMake writes into the
    // header.
    bool fRowFirst = (h.flags & dlgfRowFirst) || !(h.flags & dlgfColumnFirst);
    int32_t& row = fRowFirst ? h.y : h.x;
    int32_t& col = fRowFirst ? h.x : h.y;
    // WholeUnits takes 0 to 99 as they are and reads other values as hundredths of a unit, so 4550
    // is 45 and -250 is -2.
    int cyOwn = WholeUnits(fRowFirst ? h.cy : h.cx);
    int cxOwn = WholeUnits(fRowFirst ? h.cx : h.cy);
    int dxAve = DxDlgAveChar(), dyLine = DyDlgLine();
    // Pixels become whole rows, rounded down: with lines of 20 pixels, 400 pixels are 4400 / 20 =
    // 220 elevenths, or 20 rows. Columns work the same way with quarters of the average character
    // width.
    auto rowsOf = [dyLine](int px) { return px * 11 / dyLine / 11; };
    auto colsOf = [dxAve](int px) { return px * 4 / dxAve / 4; };
    DlgRunState* prsCur = prsCurrent;
    if ((h.flags & dlgfBelowCurrent) && prsCur && prsCur->hwnd) {
        RECT rc;
        ::GetWindowRect(prsCur->hwnd, &rc);
        int rowsScreen = rowsOf(::GetSystemMetrics(SM_CYSCREEN));
        const DlgTable& hc = prsCur->header;
        bool fRowFirstCur = (hc.flags & dlgfRowFirst) || !(hc.flags & dlgfColumnFirst);
        int yCur = WholeUnits(fRowFirstCur ? hc.y : hc.x), cyCur = WholeUnits(fRowFirstCur ? hc.cy : hc.cx);
        // Placed from the last row of the current dialog, but moved up so that it ends on the
        // screen. On 40 rows, a dialog at 5 with height 10 puts one of height 8 at min(39, 22) - 8
        // = 14; from row 25 it is 39 - 8 = 31.
        row = std::min(rowsScreen - 1, yCur + cyCur + cyOwn - 1) - cyOwn;
        col = (colsOf(::GetSystemMetrics(SM_CXSCREEN)) - cxOwn) / 2;
    } else if (!(h.flags & dlgfKeepPos)) {
        HWND hwndOwner = HwndDlgOwner();
        // The whole screen stands in for the owner when there is none.
        RECT rc = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        if (hwndOwner)
            ::GetWindowRect(hwndOwner, &rc);
        int rowsFree = rowsOf(rc.bottom - rc.top) - cyOwn;
        // A third of the free rows is left above when fewer than 8 are free, otherwise a quarter:
        // 6 free rows give 2, and 20 give 5.
        int y = rowsFree < 8 ? rowsFree / 3 : rowsFree / 4;
        int colsOwner = colsOf(rc.right - rc.left);
        int x = cxOwn > colsOwner ? colsOwner / 3 : (colsOwner - cxOwn) / 2;
        // The upper limit of 99 keeps the numbers in the range read as whole units; 100 would be
        // read as a single unit.
        row = std::min(99, std::max(1, y));
        col = std::min(99, std::max(0, x));
    }
}

// ---- Making and creating ----

DlgRunState* PrsMake(const DlgTable* pdt, intptr_t* values)
{
    // Returns a run state the caller owns, placed and with its template built, or null with
    // nothing left allocated.
    DlgRunState* prs = PrsNewFromTable(pdt, values);
    if (!prs)
        return nullptr;
    prs->state |= dlgsEndByDestroy;
    // The default order is written into the flags before placing and building, so that the later
    // steps find one of the two flags set.
    if (!(prs->header.flags & (dlgfRowFirst | dlgfColumnFirst)))
        prs->header.flags |= dlgfRowFirst;
    PlaceInUnits(prs);
    if (!DlgBuildTemplate(prs, false)) {
        delete prs;
        return nullptr;
    }
    return prs;
}

// Null when the dialog could not be created; the run state is gone then.
HWND HwndCreateDlg(DlgRunState* prs, HWND hwndOwner)
{
    // Imitates a property page: lParam leads to a PROPSHEETPAGEW whose own lParam points at slots
    // with the run state in slot 6. PrsFromCreateParam can then read dialogs and sheet pages
    // alike. The locals may die afterwards, because WM_INITDIALOG comes inside the call.
    intptr_t rgPage[8] = {};
    rgPage[6] = (intptr_t)prs;
    PROPSHEETPAGEW psp = {};
    psp.dwSize = sizeof psp;
    psp.lParam = (LPARAM)rgPage;
    bool fGone = false;
    // Lets FreeOnDestroy report that the run state went with the window. A failed creation can
    // come with or without that, and fGone decides whether the run state still has to be deleted
    // here.
    prs->pfGone = &fGone;
    HWND hwnd = ::CreateDialogIndirectParamW(HinstDlg(), prs->pTemplate, hwndOwner, DlgEngineProc, (LPARAM)&psp);
    if (!hwnd) {
        if (!fGone)
            delete prs;
        return nullptr;
    }
    // The flag is a local, so the pointer must be cleared before this function returns.
    prs->pfGone = nullptr;
    return hwnd;
}

// Ties window and run state together in both directions and puts DlgWindowProc in front. The
// dlgsBound bit makes the procedure swap happen once.
void Bind(HWND hwnd, DlgRunState* prs)
{
    prs->hwnd = hwnd;
    ::SetWindowLongPtrW(hwnd, DWLP_USER, (LONG_PTR)prs);
    if (prs->state & dlgsBound)
        return;
    WNDPROC pfnOld = (WNDPROC)::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)DlgWindowProc);
    // A window of the class registered here already has DlgWindowProc. Remembering that as the
    // system's procedure would make CallSysDlgProc call itself without end.
    if (!pfnSysDlgProc && pfnOld != DlgWindowProc)
        pfnSysDlgProc = pfnOld;
    prs->state |= dlgsBound;
}

// ---- Positions ----

struct DlgPos {
    int32_t key;
    // The owner's rectangle is kept with the window's own, because RestorePositionOf uses a place
    // only while the owner is where it was.
    RECT rc, rcOwner;   // four 32-bit words each
};
static_assert(sizeof(DlgPos) == cbDlgPosRecord, "stored record");

// The list is made on first use, and a null afterwards means that memory ran out. New records are
// allocated 20 at a time.
bool FEnsurePositions()
{
    if (!pplPositions) {
        pplPositions = HplNew(cbDlgPosRecord, 0, false);
        if (pplPositions)
            pplPositions->growStep = 20;
    }
    return pplPositions != nullptr;
}

DlgPos* PposFind(int key)
{
    if (!pplPositions)
        return nullptr;
    for (int i = 0; i < pplPositions->count; ++i) {
        DlgPos* p = (DlgPos*)pplPositions->At(i);
        if (p->key == key)
            return p;
    }
    return nullptr;
}

// Without an owner the rectangle is all zeros, so two ownerless windows compare as having the same
// owner position.
void OwnerRect(HWND hwnd, RECT* prc)
{
    *prc = RECT{};
    HWND hwndOwner = ::GetWindow(hwnd, GW_OWNER);
    if (hwndOwner)
        ::GetWindowRect(hwndOwner, prc);
}

void StorePositionOf(HWND hwnd, int key)
{
    // Key 0 stands for a dialog whose place is not remembered.
    if (!key || !hwnd || !FEnsurePositions())
        return;
    DlgPos pos = {};
    pos.key = key;
    ::GetWindowRect(hwnd, &pos.rc);
    OwnerRect(hwnd, &pos.rcOwner);
    // An existing record is overwritten, so storing adds no second entry for a key.
    if (DlgPos* p = PposFind(key))
        *p = pos;
    else
        FAppendToPl(pplPositions, &pos);
}

void StorePosition(DlgRunState* prs) { StorePositionOf(prs->hwnd, prs->header.posKey); }

// Edges that coincide still count as inside.
bool FRectInside(const RECT& rc, const RECT& rcFrame)
{
    return rc.left >= rcFrame.left && rc.top >= rcFrame.top && rc.right <= rcFrame.right && rc.bottom <= rcFrame.bottom;
}

// Centred in the frame, then raised by a third of the space above.
void CentreRaised(RECT* prc, const RECT& rcFrame)
{
    // In a frame from 0 to 900, a dialog 300 high is centred at 300 and then raised by 100 to 200.
    int dx = prc->right - prc->left, dy = prc->bottom - prc->top;
    int x = rcFrame.left + (rcFrame.right - rcFrame.left - dx) / 2;
    int y = rcFrame.top + (rcFrame.bottom - rcFrame.top - dy) / 2;
    y -= (y - rcFrame.top) / 3;
    *prc = RECT{x, y, x + dx, y + dy};
}

void WorkAreaOf(HWND hwnd, RECT* prc)
{
    // Uses the monitor nearest to the window, and falls back to the primary work area when the
    // monitor cannot be queried.
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    if (::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi))
        *prc = mi.rcWork;
    else
        GetPrimaryWorkArea(prc);
}

// Without fSize the rectangle's size is ignored and only its corner counts.
void MoveDlg(HWND hwnd, const RECT& rc, bool fSize)
{
    ::SetWindowPos(hwnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | (fSize ? 0 : SWP_NOSIZE));
}

// Works in two steps: a default place relative to the main window, then the remembered place if
// there is one that still applies. Each early return leaves the result of the step before.
void RestorePositionOf(HWND hwnd, int key, bool fSize)
{
    HWND hwndMain = hwndMainFrame && ::IsWindow(hwndMainFrame) ? hwndMainFrame : nullptr;
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    if (hwndMain) {
        RECT rcFrame;
        ::GetWindowRect(hwndMain, &rcFrame);
        // A dialog not wholly within the main window is measured against the work area of that
        // window's monitor instead.
        if (!FRectInside(rc, rcFrame))
            WorkAreaOf(hwndMain, &rcFrame);
        if (FRectInside(rc, rcFrame))
            CentreRaised(&rc, rcFrame);
        else {
            // If the dialog is not within the work area either, it goes half an inch from the top
            // left corner: 48 pixels in both directions at 96 dots per inch.
            int d = screenInfo.dpiX / 2;
            ::OffsetRect(&rc, rcFrame.left + d - rc.left, rcFrame.top + d - rc.top);
        }
        MoveDlg(hwnd, rc, false);
    }
    DlgPos* p = key ? PposFind(key) : nullptr;
    if (!p)
        return;
    RECT rcOwner;
    OwnerRect(hwnd, &rcOwner);
    // Once the owner has moved or changed size the remembered place is ignored, and the default
    // placement stands.
    if (!::EqualRect(&rcOwner, &p->rcOwner))
        return;
    // A sizable dialog takes the remembered size too. Others keep the size they were made with, so
    // only the corner is taken over.
    if (fSize)
        rc = p->rc;
    else
        ::OffsetRect(&rc, p->rc.left - rc.left, p->rc.top - rc.top);
    // If the remembered place lies on a different monitor from the main window, it is given up for
    // the centre of the main window's monitor.
    if (fKeepWithAppMonitor && hwndMain
        && ::MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST) != ::MonitorFromWindow(hwndMain, MONITOR_DEFAULTTONEAREST)) {
        RECT rcWork;
        WorkAreaOf(hwndMain, &rcWork);
        CentreRaised(&rc, rcWork);
    } else
        FitRectOnScreen(&rc);
    MoveDlg(hwnd, rc, fSize);
    // Stores the window's final rectangle, so a place corrected for the screen replaces the old
    // record.
    StorePositionOf(hwnd, key);
}

void RestorePosition(DlgRunState* prs, bool fSize) { RestorePositionOf(prs->hwnd, prs->header.posKey, fSize); }

// ---- Ending ----

void EndDlg(DlgRunState* prs, int result)
{
    // Ends a dialog: result, owner, window, flag, in that order. The callers hold the run state,
    // because destroying the window would otherwise free it under them.
    if (prs->pResult)
        *prs->pResult = result;
    resultLast = result;
    HWND hwnd = prs->hwnd;
    if (hwnd) {
        // The owner is enabled before the window is destroyed, so the system can activate it next.
        // A disabled owner would be passed over.
        HWND hwndOwner = ::GetWindow(hwnd, GW_OWNER);
        if (hwndOwner && !::IsWindowEnabled(hwndOwner))
            ::EnableWindow(hwndOwner, TRUE);
        ::DestroyWindow(hwnd);
    }
    // Set after the destruction, so that a loop that sees the flag also finds the window gone.
    fEnded = true;
    ResetCancelKeys();
}

// Asks the procedure whether the dialog may close, and answers false when it called DlgKeepOpen or
// already destroyed the window itself.
bool FCloseCheck(DlgRunState* prs)
{
    ClearInterrupt();
    DlgCallProc(prs, dlgmIdle, 0, 0, 0);
    // Cleared between the two calls: a DlgKeepOpen made in the idle message does not count, only
    // one made in answer to dlgmClose.
    fKeepOpen = false;
    DlgCallProc(prs, dlgmClose, 0, 0, 0);
    return !fKeepOpen && prs->hwnd;
}

void RunHelp(DlgRunState* prs)
{
    // The procedure gets the help key first. Unless it calls DlgMarkHelpShown, the dialog's title
    // serves as the help topic.
    prs->state &= ~dlgsHelpHandled;
    DlgCallProc(prs, dlgmCommand, dlgKeyHelp, 0, 0);
    if (prs->hwnd && !(prs->state & dlgsHelpHandled)) {
        HelpOnTopic(prs->header.title);
        prs->state |= dlgsHelpHandled;
    }
}

void CancelDlg(DlgRunState* prs)
{
    // A cancel that arrives while a procedure or handler of this dialog is running is dropped,
    // because ending the dialog there would pull it away from the running code.
    if (prs->cCalls > 0)
        return;
    DlgHold hold(prs);
    DlgCallProc(prs, dlgmCommand, dlgKeyCancel, 0, 0);
    if (!hold.FGone() && FCloseCheck(prs))
        EndDlg(prs, dlgKeyCancel);
}

bool FCutTextToBuffer(DlgRunState* prs, int i);

// The notification a pressed item stands for.
int CodeOfPress(int type)
{
    // An item pressed by program must take the same branch of DoCommand as one worked by the user,
    // so each type gets the notification its control would send.
    switch (type) {
    case ditEdit: return EN_CHANGE;
    case ditCombo: return CBN_EDITCHANGE;
    case ditList: return LBN_SELCHANGE;
    case ditChoice: return CBN_SELENDOK;
    }
    return BN_CLICKED;
}

void RowText(DlgRunState* prs, int key, int row, char* sz, int cb)
{
    // The procedure answers with a length byte and up to 255 bytes of text. The buffer starts
    // zeroed, so a procedure that does not answer gives an empty text. A longer row is cut to cb -
    // 1 bytes.
    unsigned char st[257] = {};
    DlgCallProc(prs, dlgmRowText, key, (intptr_t)st, row);
    int cch = std::min<int>(st[0], cb - 1);
    memcpy(sz, st + 1, cch);
    sz[cch] = 0;
}

// Turns a control's notification into a command for the procedure: update the item, report its
// key, then perhaps close or go on with a pressed item. Commands that arrive during a procedure
// call are ignored, so changes made by a procedure do not come back as commands.
void DoCommand(DlgRunState* prs, int i, int code, intptr_t p1)
{
    if (i < 0 || i >= prs->cItems || prs->cCalls > 0 || (prs->items[i].flags & difDisabled))
        return;
    DlgHold hold(prs);
    // Each pass handles one item. Another follows only when the procedure named a next item
    // through DlgPressItem.
    for (;;) {
        fKeepOpen = false;
        keyPending = 0;
        prs->fEndRequested = false;
        DlgItem* pit = &prs->items[i];
        HWND hwndItem = HwndItemAt(prs, i);
        // The item whose key is reported, which can differ from the one notified: a radio button
        // reports its group, a double click the pressed or default item.
        int iCmd = i;
        bool fGoOn = false, fDouble = false;
        switch (pit->type) {
        case ditEdit:
            // A change clears the set-by-program mark and counts as a command. Losing the focus is
            // just told to the procedure and ends the pass.
            if (code == EN_CHANGE)
                pit->flags &= ~difSetByProgram, fGoOn = true;
            else if (code == EN_KILLFOCUS)
                DlgCallProc(prs, dlgmKillFocus, pit->key, 0, 0);
            break;
        case ditCheck:
            if (code == BN_CLICKED) {
                // The engine turns the value round and sets the mark itself, so value and control
                // change together.
                pit->value = !pit->value;
                ::SendMessageW(hwndItem, BM_SETCHECK, pit->value ? BST_CHECKED : BST_UNCHECKED, 0);
                fGoOn = true;
            }
            break;
        case ditRadio:
            if (code == BN_DOUBLECLICKED)
                fDouble = true;
            else if (code == BN_CLICKED) {
                int g = IGroupOfRadio(prs, i);
                if (g >= 0) {
                    // The value is the button's place after its group: with the group at item 4,
                    // button 7 gives 2.
                    prs->items[g].value = i - g - 1;
                    CheckRadios(prs, g);
                    iCmd = g;
                }
                fGoOn = true;
            }
            break;
        case ditList:
            if (code == LBN_SELCHANGE)
                pit->value = LbCurSel(hwndItem), fGoOn = true;
            else if (code == LBN_DBLCLK && (pit->flags & difCentre))
                fDouble = true;
            break;
        case ditChoice:
        case ditCombo:
            if (code == CBN_SELENDOK) {
                // The chosen row becomes the value even when it is -1, but the mark and the text
                // below change only for a real row.
                int row = (int)::SendMessageW(hwndItem, CB_GETCURSEL, 0, 0);
                pit->value = row;
                if (row >= 0) {
                    pit->flags &= ~difSetByProgram;
                    // The combo is filled with row numbers and not with texts, so the chosen row's
                    // text is asked for and put into the field here. It is then cut to the
                    // caller's buffer like typed text.
                    if (pit->type == ditCombo) {
                        char sz[256];
                        RowText(prs, pit->key, row, sz, sizeof sz);
                        SetWindowTextUtf8(hwndItem, sz);
                        FCutTextToBuffer(prs, i);
                    }
                }
                fGoOn = true;
            } else if (code == CBN_EDITCHANGE)
                pit->flags &= ~difSetByProgram, fGoOn = true;
            else if (code == CBN_KILLFOCUS)
                DlgCallProc(prs, dlgmKillFocus, pit->key, 0, 0);
            break;
        case ditButton:
        case ditUser:
            fGoOn = true;
            break;
        }
        // The calls above may have ended the dialog, and the hold is what still allows this test.
        // The same test follows each later call to the procedure.
        if (hold.FGone())
            return;
        if (fDouble) {
            // The procedure hears of the double click first and may choose an item with
            // DlgPressItem. Otherwise the default item is carried out, and without one the double
            // click ends here.
            DlgCallProc(prs, dlgmDoubleClick, pit->key, 0, 0);
            if (hold.FGone())
                return;
            iCmd = keyPending ? DlgIndexFromKey(prs, keyPending) : prs->iDefault;
            keyPending = 0;
            if (iCmd < 0)
                return;
            fGoOn = true;
        }
        if (!fGoOn)
            return;
        const DlgItem& itCmd = prs->items[iCmd];
        int key = itCmd.key;
        // Written even if the dialog stays open; DlgPumpFor returns it as the key pressed during
        // the pump.
        if (prs->pResult)
            *prs->pResult = key;
        if (key == dlgKeyHelp)
            RunHelp(prs);
        else
            DlgCallProc(prs, dlgmCommand, key, p1, 0);
        if (hold.FGone())
            return;
        // A result requested with DlgEndWith goes before the item's own ending. The close check
        // can still refuse it, and values are not read back on this path.
        if (prs->fEndRequested) {
            if (FCloseCheck(prs))
                EndDlg(prs, prs->endResult);
            return;
        }
        // An ending item closes the dialog once the procedure agrees. With difReadBack the values
        // are read first, and a number out of range keeps the dialog open.
        if (!fKeepOpen && (itCmd.flags & difEnds) && FCloseCheck(prs)) {
            if (!(itCmd.flags & difReadBack) || FDlgGetValues(prs, prs->values, true))
                EndDlg(prs, key);
            return;
        }
        if (hold.FGone() || !keyPending)
            return;
        int iNext = DlgIndexFromKey(prs, keyPending);
        if (iNext < 0 || (prs->items[i].flags & difDisabled))
            return;
        i = iNext;
        // The next pass runs as if the user had worked that item, without an extra parameter.
        code = CodeOfPress(prs->items[i].type);
        p1 = 0;
    }
}

// ---- Initialisation ----

bool FFillCombo(DlgRunState* prs, int i)
{
    DlgItem& it = prs->items[i];
    HWND hwnd = HwndItemAt(prs, i);
    ::SendMessageW(hwnd, CB_RESETCONTENT, 0, 0);
    // The rows are counted and fetched through the procedure, so this can end the dialog; InitDlg
    // tests for that after the call.
    int c = DlgCallProc(prs, dlgmRowCount, it.key, 0, 0);
    for (int row = 0; row < c; ++row) {
        LRESULT lr;
        if (it.type == ditCombo)   // owner-drawn: the row number is the item, its text comes from message 11
            lr = ::SendMessageW(hwnd, CB_ADDSTRING, 0, (LPARAM)row);
        else {
            char sz[256];
            RowText(prs, it.key, row, sz, sizeof sz);
            // Leading underscores of a row's text are left out of what a choice list shows.
            const char* pch = sz;
            while (*pch == '_')
                ++pch;
            lr = SendMessageTextUtf8(hwnd, CB_ADDSTRING, 0, pch);
        }
        if (lr == CB_ERR || lr == CB_ERRSPACE)
            return false;
    }
    it.flags |= difSorted;
    return true;
}

bool FFocusable(DlgRunState* prs, int i)
{
    HWND h = HwndItemAt(prs, i);
    return h && ::IsWindowEnabled(h) && !(prs->items[i].flags & difDisabled);
}

// The first enabled, writable edit unless an enabled editable combo comes earlier; else the
// first editable combo; else the first list; else the first choice list.
int IFirstFocus(DlgRunState* prs)
{
    for (int i = 0; i < prs->cItems; ++i) {
        const DlgItem& it = prs->items[i];
        if (it.type == ditCombo && FFocusable(prs, i))
            return i;
        if (it.type == ditEdit && !(it.flags & difReadOnly) && FFocusable(prs, i))
            return i;
    }
    for (int type : {ditCombo, ditList, ditChoice})
        for (int i = 0; i < prs->cItems; ++i)
            if (prs->items[i].type == type && FFocusable(prs, i))
                return i;
    return -1;
}

// Sets up a new dialog in a fixed order: binding, place, items, values, focus, and the procedure's
// dlgmInit last. The hold keeps the run state alive if a call to the procedure destroys the
// window.
INT_PTR InitDlg(HWND hwnd, DlgRunState* prs)
{
    DlgHold hold(prs);
    Bind(hwnd, prs);
    if (!prs->sheet)
        RestorePosition(prs, (prs->header.flags & dlgfSizing) != 0);
    else
        ThemeEnableDialogTexture(hwnd, ETDT_ENABLETAB);   // the sheet places itself
    for (int i = 0; i < prs->cItems; ++i) {
        DlgItem& it = prs->items[i];
        HWND h = HwndItemAt(prs, i);
        // The disabled flag comes from the table and is carried over to the control here.
        if (it.flags & difDisabled)
            DlgEnableItemAt(prs, i, false);
        if (!h)
            continue;
        if ((it.type == ditLabel || it.type == ditValueText) && (it.flags & difBold))
            ::SendMessageW(h, WM_SETFONT, (WPARAM)HfontDlgBold(), FALSE);
        if ((it.type == ditEdit || it.type == ditLabel || it.type == ditValueText) && (it.flags & difMono)
            && screenInfo.hfontMono)
            ::SendMessageW(h, WM_SETFONT, (WPARAM)screenInfo.hfontMono, FALSE);
        if (it.type == ditIcon)
            ::SendMessageW(h, STM_SETICON, (WPARAM)DlgIconFromName(it.text), 0);
        // The typing limit is set before the values arrive, so a field has its limit by the time
        // its text is set.
        DlgLimitItemText(prs, i);
        if (it.type == ditChoice || it.type == ditCombo) {
            if (!FFillCombo(prs, i))
                return FALSE;
            if (hold.FGone())
                return FALSE;
            if (it.type == ditCombo) {
                // A combo directly followed by a list passes the navigation keys on, so that they
                // move that list.
                DlgComboSubclass(h, prs->items[i + 1].type == ditList);
                ::SendMessageW(h, CB_SETEXTENDEDUI, TRUE, 0);
                ::SendMessageW(h, CB_SETCURSEL, 0, 0);
            }
        }
        if (it.type == ditList) {
            LbOptions lo;
            LbInitOptions(&lo);
            for (int w : {0, 1, 2, 4, 6, 23})
                lo.w[w] = 1;
            lo.w[3] = (it.flags & 0x1000) != 0;
            lo.w[7] = (it.flags & 0x400) != 0;
            lo.w[20] = (it.flags & 0x20000) != 0;
            lo.w[21] = (it.flags & 0x800) != 0;
            lo.w[14] = 0;
            LbSetOptions(h, &lo);
            LbReload(h);
        }
    }
    // Filling the combos has already called the procedure, so whatever it pressed or requested
    // there is dropped before the dialog starts.
    keyPending = 0;
    fKeepOpen = false;
    prs->fEndRequested = false;
    // Has to follow the filling of the combos, since a row cannot be selected in an empty one.
    DlgSetValues(prs, prs->values);
    int iFocus = IFirstFocus(prs);
    if (iFocus >= 0) {
        HWND h = HwndItemAt(prs, iFocus);
        ::SetFocus(h);
        if (prs->items[iFocus].type == ditEdit)
            ::SendMessageW(h, EM_SETSEL, 0, -1);
        else if (prs->items[iFocus].type == ditCombo)
            ::SendMessageW(h, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    }
    // Comes last, so the procedure finds values and focus in place and can change either.
    DlgCallProc(prs, dlgmInit, 0, 0, 0);
    // FALSE tells the system that the focus has been set here; TRUE lets it choose the first
    // control itself.
    return iFocus >= 0 ? FALSE : TRUE;
}

// ---- Lists: requests and type-ahead ----

char ChFold(char ch) { return (ch >= 'A' && ch <= 'Z') ? (char)(ch + 32) : ch; }

// Compares the first cch characters without regard to ASCII case. The sign in *pcmp is -1 when the
// row comes before the text, so a row that ends too early gives -1.
bool FRowMatches(DlgRunState* prs, int key, int row, const char* pch, int cch, int* pcmp)
{
    char sz[256];
    RowText(prs, key, row, sz, sizeof sz);
    for (int k = 0; k < cch; ++k) {
        // Only the row is folded, because pch must already be in lower case, as RowTypeAhead
        // passes it.
        char a = ChFold(sz[k]), b = pch[k];
        if (a != b) {
            *pcmp = (unsigned char)a < (unsigned char)b ? -1 : 1;
            return false;
        }
        if (!a)
            break;
    }
    *pcmp = 0;
    return true;
}

// Finds the row for a typed character, or -1 to leave the selection alone. Keys with modifiers and
// keys that are not text are refused first.
int RowTypeAhead(DlgRunState* prs, int i, KeyCode kc)
{
    if (kc & (kcCtrl | kcAlt | kcFunction | kcMouse | kcKeypad | kcNonChar))
        return -1;
    unsigned ch = kc & kcValueMask;
    if (ch < 32 || ch > 255)
        return -1;
    HWND hwndList = HwndItemAt(prs, i);
    DWORD tick = ::GetTickCount();
    char chTyped = ChFold((char)ch);
    // A second character within half a second on the same list joins the first, and a third starts
    // anew: s, then e after 300 ms looks for "se", then t looks for "t". The unsigned difference
    // stays right when the tick count wraps.
    if (hwndList == hwndTypeAhead && cchTypeAhead == 1 && tick - tickTypeAhead < 500)
        rgchTypeAhead[1] = chTyped, cchTypeAhead = 2;
    else
        rgchTypeAhead[0] = chTyped, cchTypeAhead = 1;
    hwndTypeAhead = hwndList;
    tickTypeAhead = tick;
    const DlgItem& it = prs->items[i];
    int c = DlgCallProc(prs, dlgmRowCount, it.key, 0, 0);
    if (c <= 0)
        return -1;
    int cmp;
    if (it.flags & difSorted) {
        // Sorted rows are in the name order ("_" after the letters); a landing row that does not begin
        // with the text (rows in another order) falls back to the walk below.
        char szTyped[3] = {rgchTypeAhead[0], cchTypeAhead > 1 ? rgchTypeAhead[1] : '\0', '\0'};
        // A binary search for the first row that does not come before the typed text. With c rows
        // it fetches about log2(c) texts through the procedure instead of all of them.
        int lo = 0, hi = c;
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            char sz[256];
            RowText(prs, it.key, mid, sz, sizeof sz);
            if (ComparePrefixName(szTyped, sz) > 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // The search can end past the last row or on a row that begins otherwise, so the row is
        // checked before it is accepted.
        if (lo < c && FRowMatches(prs, it.key, lo, rgchTypeAhead, cchTypeAhead, &cmp))
            return lo;
    }
    // One character starts after the current row, so repeating a letter steps through its rows.
    // Two characters start at the current row, which may still match. From row 4 the walk begins
    // at 5 or at 4.
    int rowStart = std::max(0, LbCurSel(hwndList)) + (cchTypeAhead == 1 ? 1 : 0);
    for (int k = 0; k < c; ++k) {
        // The walk wraps past the last row and visits each row once; the current one comes last
        // when a single letter was typed.
        int row = (rowStart + k) % c;
        if (FRowMatches(prs, it.key, row, rgchTypeAhead, cchTypeAhead, &cmp))
            return row;
    }
    return -1;
}

// Translates a list's request into a message to the dialog procedure and returns its answer.
// Requests from a control that is not an item of this dialog, and unknown codes, answer 0.
LRESULT ListRequest(DlgRunState* prs, int code, LbNotify* pn)
{
    if (!pn)
        return 0;
    int i = (int)pn->id - idDlgItemFirst;
    if (i < 0 || i >= prs->cItems)
        return 0;
    int key = prs->items[i].key;
    DlgHold hold(prs);
    switch (code) {
    case lbrCount:
        return DlgCallProc(prs, dlgmRowCount, key, 0, 0);
    case lbrText:
    case lbrKeyText: {
        // Zeroed first, so an unanswered request yields an empty text of length 0.
        unsigned char st[257] = {};
        DlgCallProc(prs, code == lbrText ? dlgmRowText : 20, key, (intptr_t)st, pn->item);
        char* sz = (char*)pn->w[0];
        if (!sz)
            return 0;
        // The length byte allows 255 bytes of text, so the list's buffer in w[0] must have room
        // for 256 with the terminator.
        int cch = st[0];
        memcpy(sz, st + 1, cch);
        sz[cch] = 0;
        return cch;
    }
    case lbrDrawCell: return DlgCallProc(prs, 15, key, (intptr_t)pn, 0);
    case lbrRowHeight: return DlgCallProc(prs, 14, key, 0, 0);
    case lbrMouse: {
        // The procedure gets the row, nine words of the request and, in the last slot, the answer.
        // That slot starts as 1, so a procedure that ignores the message answers 1.
        intptr_t rg[11];
        rg[0] = pn->item;
        memcpy(rg + 1, pn->w, 9 * sizeof(intptr_t));
        rg[10] = 1;
        DlgCallProc(prs, 13, key, (intptr_t)rg, 0);
        return rg[10];
    }
    case lbrKey: return 1;
    case lbrTypeAhead: return RowTypeAhead(prs, i, (KeyCode)pn->w[0]);
    case lbrPaintBegin: return DlgCallProc(prs, 16, key, (intptr_t)pn, 0);
    case lbrPaintEnd: return DlgCallProc(prs, 17, key, (intptr_t)pn, 0);
    case lbrLevel: case lbrExpand: case lbrCollapse: case lbrExpandAll: case lbrExpandState: case lbrNextAtLevel:
        // These six requests reach the procedure under their own code plus 80, so their numbers
        // cannot be changed on one side alone.
        return DlgCallProc(prs, code + 80, key, (intptr_t)pn, 0);
    case lbrIcon: return DlgCallProc(prs, dlgmRowIcon, key, (intptr_t)pn, pn->item);
    case lbrColumnTitle: case lbrColumnClick: return DlgCallProc(prs, code, key, (intptr_t)pn, 0);
    case lbrGetCheck: return DlgCallProc(prs, 70, key, (intptr_t)pn, pn->item);
    case lbrSetCheck: return DlgCallProc(prs, 71, key, (intptr_t)pn, pn->item);
    case lbrMeasureCell: return DlgCallProc(prs, 19, key, (intptr_t)pn, 0);
    }
    return 0;
}

// ---- Painting ----

void DrawVSeparators(DlgRunState* prs, HDC hdc)
{
    // Each separator is a dark line at its left edge with a light one a pixel to the right, which
    // looks engraved.
    HPEN hpenDark = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    HPEN hpenLight = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    // The first object is kept so that it can be selected back at the end; a pen must not be
    // deleted while the device context still uses it.
    HGDIOBJ hOld = ::SelectObject(hdc, hpenDark);
    for (int i = 0; i < prs->cItems; ++i) {
        if (prs->items[i].type != ditVSeparator)
            continue;
        RECT rc;
        DlgGetItemRect(prs, prs->items[i].key, &rc);
        ::SelectObject(hdc, hpenDark);
        ::MoveToEx(hdc, rc.left, rc.top, nullptr);
        ::LineTo(hdc, rc.left, rc.bottom);
        ::SelectObject(hdc, hpenLight);
        ::MoveToEx(hdc, rc.left + 1, rc.top, nullptr);
        ::LineTo(hdc, rc.left + 1, rc.bottom);
    }
    ::SelectObject(hdc, hOld);
    ::DeleteObject(hpenDark);
    ::DeleteObject(hpenLight);
}

void DrawComboRow(DlgRunState* prs, DRAWITEMSTRUCT* pdis)
{
    int i = (int)pdis->CtlID - idDlgItemFirst;
    if (!prs || i < 0 || i >= prs->cItems)
        return;
    const DlgItem& it = prs->items[i];
    COLORREF crText, crBack;
    if (pdis->itemState & ODS_SELECTED)
        crText = ::GetSysColor(COLOR_HIGHLIGHTTEXT), crBack = ::GetSysColor(COLOR_HIGHLIGHT);
    else if ((pdis->itemState & ODS_DISABLED) || it.type == ditChoice)
        crText = ::GetSysColor((pdis->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT),
        crBack = ::GetSysColor(COLOR_BTNFACE);
    else
        crText = ::GetSysColor(COLOR_WINDOWTEXT), crBack = ::GetSysColor(COLOR_WINDOW);
    HBRUSH hbr = ::CreateSolidBrush(crBack);
    ::FillRect(pdis->hDC, &pdis->rcItem, hbr);
    ::DeleteObject(hbr);
    // An empty combo asks for item -1, and then only the background is painted.
    if ((int)pdis->itemID < 0)
        return;
    char sz[256];
    RowText(prs, it.key, (int)pdis->itemID, sz, sizeof sz);
    wchar_t wsz[256];
    int cch = CchWszFromSz255(sz, wsz);
    ::SetTextColor(pdis->hDC, crText);
    int iOldMode = ::SetBkMode(pdis->hDC, TRANSPARENT);
    RECT rc = pdis->rcItem;
    // An eighth of an inch of margin, 12 pixels at 96 dots per inch.
    rc.left += screenInfo.dpiX / 8;
    ::DrawTextW(pdis->hDC, wsz, cch, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    ::SetBkMode(pdis->hDC, iOldMode);
}

// ---- The window procedure of every dialog window ----

LRESULT CallSysDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Nothing is remembered until a window of the system's class has been bound. Until then, and
    // for windows of the own class alone, the default dialog procedure is called directly.
    if (pfnSysDlgProc)
        return ::CallWindowProcW(pfnSysDlgProc, hwnd, msg, wParam, lParam);
    return ::DefDlgProcW(hwnd, msg, wParam, lParam);
}

void FreeOnDestroy(HWND hwnd, DlgRunState* prs)
{
    ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    // A null hwnd is how FGone and the procedure's callers learn that the dialog has ended.
    prs->hwnd = nullptr;
    if (prsCurrent == prs)
        prsCurrent = nullptr;
    // Tells HwndCreateDlg that the run state is taken care of here, so that it does not delete it
    // a second time.
    if (prs->pfGone)
        *prs->pfGone = true;
    // While a call or handler is running the run state is only marked, and the last DlgHold
    // deletes it. Deleting at once would leave that code with freed memory.
    if (prs->cCalls > 0)
        prs->state |= dlgsFreeLater;
    else
        delete prs;
}

LRESULT CALLBACK DlgWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DlgRunState* prs = (DlgRunState*)::GetWindowLongPtrW(hwnd, DWLP_USER);
    // The procedure sees a window message before anyone else and can take it over. WM_NCDESTROY is
    // kept from it, because it could otherwise swallow the message that frees the run state.
    if (prs && (prs->state & dlgsBound) && prs->header.proc && msg != WM_NCDESTROY) {
        DlgWindowMsg m = {hwnd, msg, wParam, lParam};
        int fHandled = 0;
        DlgCallProc(prs, dlgmWindowMessage, 0, (intptr_t)&m, (intptr_t)&fHandled);
        // The answer travels back in the record's wParam, which the procedure overwrites when it
        // handles the message.
        if (fHandled)
            return (LRESULT)m.wParam;
        prs = (DlgRunState*)::GetWindowLongPtrW(hwnd, DWLP_USER);   // the procedure may have ended it
    }
    // The number of the wheel message can be 0, so the second test keeps WM_NULL from matching.
    // The message is sent on to whichever control inside the dialog has the focus.
    if (prs && msg == MsgWheelRoll() && msg && FWheelByMessage()) {
        HWND hwndFocus = ::GetFocus();
        if (hwndFocus && ::IsChild(hwnd, hwndFocus))
            return ::SendMessageW(hwndFocus, msg, wParam, lParam);
    }
    switch (msg) {
    case WM_SIZE:
        if (prs)
            DlgCallProc(prs, dlgmSize, 0, (intptr_t)wParam, (intptr_t)lParam);
        break;
    case WM_GETMINMAXINFO: {
        MINMAXINFO* pmmi = (MINMAXINFO*)lParam;
        // Three inches each way at the least, so 288 pixels at 96 dots per inch.
        pmmi->ptMinTrackSize.x = 3 * screenInfo.dpiX;
        pmmi->ptMinTrackSize.y = 3 * screenInfo.dpiY;
        return 0;
    }
    case WM_WINDOWPOSCHANGING:
        // Taking the show flag out here keeps a hidden dialog hidden whichever call tries to show
        // it.
        if (prs && (prs->header.flags & dlgfHidden))
            ((WINDOWPOS*)lParam)->flags &= ~SWP_SHOWWINDOW;
        break;
    case WM_MOUSEWHEEL:
        if (prs) {
            HWND hwndFocus = ::GetFocus();
            // The wheel goes to the focused control only if it is a list that is a direct child.
            // An index of -1 leaves the message to the system.
            int i = hwndFocus && ::GetParent(hwndFocus) == hwnd ? ::GetDlgCtrlID(hwndFocus) - idDlgItemFirst : -1;
            if (i >= 0 && i < prs->cItems && prs->items[i].type == ditList)
                return ::SendMessageW(hwndFocus, msg, wParam, lParam);
        }
        break;
    case msgCommandKey:
        // The codes for Down, Up, Page Up and Page Down as they come from a field with a list
        // after it. They move that list while the field has text; with an empty field they get the
        // usual handling.
        if (prs && (wParam == 0x800026 || wParam == 0x800028 || wParam == 0x800021 || wParam == 0x800022)) {
            HWND hwndFocus = ::GetFocus();
            if (hwndFocus && ::GetParent(hwndFocus) != hwnd)   // a combo's inner edit
                hwndFocus = ::GetParent(hwndFocus);
            int i = hwndFocus ? ::GetDlgCtrlID(hwndFocus) - idDlgItemFirst : -1;
            if (i >= 0 && i + 1 < prs->cItems && (prs->items[i].type == ditEdit || prs->items[i].type == ditCombo)
                && prs->items[i + 1].type == ditList && ::GetWindowTextLengthW(hwndFocus) > 0)
                return ::SendMessageW(HwndItemAt(prs, i + 1), msgCommandKey, wParam, lParam);
        }
        break;
    case msgLbRequest:
        return prs ? ListRequest(prs, (int)wParam, (LbNotify*)lParam) : 0;
    case WM_NCDESTROY: {
        // The system finishes with the window first, and only then is the run state detached and
        // freed.
        LRESULT lr = CallSysDlgProc(hwnd, msg, wParam, lParam);
        if (prs)
            FreeOnDestroy(hwnd, prs);
        return lr;
    }
    }
    return CallSysDlgProc(hwnd, msg, wParam, lParam);
}

// ---- "HLINE" and "USERITEM" ----

LRESULT CALLBACK HlineProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(hwnd, &ps);
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        HFONT hfont = HfontDlg(), hfontTheme = nullptr;
        // The theme supplies the typeface and the dialog font the height, so the heading suits
        // both. If either cannot be read, the dialog font is used as it is.
        if (FThemeActive()) {
            // The group-box font of the button theme, at the dialog font's height.
            if (Htheme htheme = HthemeOpen(hwnd, L"BUTTON")) {
                LOGFONTW lf, lfDlg;
                if (ThemeGetFont(htheme, hdc, 4 /* group box */, 1, &lf) == S_OK
                    && ::GetObjectW(hfont, sizeof lfDlg, &lfDlg)) {
                    lf.lfHeight = lfDlg.lfHeight;
                    hfontTheme = ::CreateFontIndirectW(&lf);
                }
                ThemeClose(htheme);
            }
        }
        wchar_t wsz[256];
        int cch = ::GetWindowTextW(hwnd, wsz, 256);
        HGDIOBJ hOld = ::SelectObject(hdc, hfontTheme ? hfontTheme : hfont);
        int xLine = rc.left;
        if (cch > 0) {
            ::SetBkMode(hdc, TRANSPARENT);
            ::SetTextColor(hdc, ::GetSysColor(COLOR_BTNTEXT));
            RECT rcText = rc;
            ::DrawTextW(hdc, wsz, cch, &rcText, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            // Measured with the heading's font still selected, because the line has to start where
            // the drawn text ends, plus the width of an average character.
            SIZE sz;
            ::GetTextExtentPoint32W(hdc, wsz, cch, &sz);
            xLine += sz.cx + screenInfo.dxUiAveChar;
        }
        ::SelectObject(hdc, hOld);
        // Only the font made here is deleted; the dialog font is shared and stays.
        if (hfontTheme)
            ::DeleteObject(hfontTheme);
        int yMid = (rc.top + rc.bottom) / 2;
        // A heading that fills the width leaves no line. Otherwise a dark and a light line run
        // just above the middle: in a control 20 pixels high, at 8 and 9.
        if (xLine < rc.right) {
            HPEN hpenDark = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
            HPEN hpenLight = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
            HGDIOBJ hpenOld = ::SelectObject(hdc, hpenDark);
            ::MoveToEx(hdc, xLine, yMid - 2, nullptr);
            ::LineTo(hdc, rc.right - 1, yMid - 2);
            ::SelectObject(hdc, hpenLight);
            ::MoveToEx(hdc, xLine, yMid - 1, nullptr);
            ::LineTo(hdc, rc.right, yMid - 1);
            ::SetPixel(hdc, rc.right - 1, yMid - 2, ::GetSysColor(COLOR_BTNHIGHLIGHT));   // the end mark
            ::SelectObject(hdc, hpenOld);
            ::DeleteObject(hpenDark);
            ::DeleteObject(hpenLight);
        }
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    }
    return DefaultWindowProc(hwnd, msg, wParam, lParam);
}

// The user item's run state and item index; false when it is not in an engine dialog.
bool FUserItemOf(HWND hwnd, DlgRunState** pprs, int* pi)
{
    *pprs = PdlgFromHwnd(::GetParent(hwnd));
    *pi = ::GetDlgCtrlID(hwnd) - idDlgItemFirst;
    return *pprs && *pi >= 0 && *pi < (*pprs)->cItems;
}

// Passes size, focus, painting and keys of a user item to the dialog procedure. Outside an engine
// dialog the window behaves like a plain static control.
LRESULT CALLBACK UserItemProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DlgRunState* prs;
    int i;
    if (!FUserItemOf(hwnd, &prs, &i))
        return msg == WM_GETDLGCODE ? DLGC_STATIC : DefaultWindowProc(hwnd, msg, wParam, lParam);
    const DlgItem& it = prs->items[i];
    // This flag bit makes the item take keys, tabs and arrows included, so the dialog's own
    // navigation does not get them while the item has the focus.
    bool fKeys = (it.flags & 0x8) != 0;
    switch (msg) {
    case WM_GETDLGCODE:
        return fKeys ? (DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS) : DLGC_STATIC;
    case WM_SIZE:
        DlgCallProc(prs, dlgmUserSize, it.key, (intptr_t)wParam, (intptr_t)lParam);
        return 0;
    case WM_SETFOCUS:
        DlgCallProc(prs, dlgmUserFocus, it.key, 0, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(hwnd, &ps);
        // The procedure paints through the given device context, and beginning and ending the
        // painting stay here. The area is thus marked as painted even if the procedure draws
        // nothing.
        DlgCallProc(prs, dlgmUserPaint, it.key, (intptr_t)hwnd, (intptr_t)hdc);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
        if (fKeys) {
            KeyCode kc = KeyCodeFromMessage(hwnd, msg, wParam, lParam);
            // A message that yields no key code is not reported, but it is still taken as handled.
            if (kc)
                DlgCallProc(prs, dlgmUserKey, it.key, (intptr_t)kc, 0);
            return 0;
        }
        break;
    case msgCommandKey:
        if (fKeys) {
            // The message already carries a key code in wParam, so it needs no conversion.
            DlgCallProc(prs, dlgmUserKey, it.key, (intptr_t)wParam, 0);
            return 0;
        }
        break;
    }
    return DefaultWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace

namespace {

// Units of the longest start of pwch whose UTF-8 form fits cbMax bytes, never ending inside a
// surrogate pair; *pcb (when given) gets those bytes. A lone surrogate converts to U+FFFD.
int CwchFitUtf8(const wchar_t* pwch, int cwch, int64_t cbMax, int64_t* pcb)
{
    // Walks the text one character at a time and stops before the first that does not fit. An a, a
    // two-byte letter and a three-byte sign with 4 bytes allowed give 2 units and 3 bytes.
    int i = 0;
    int64_t cb = 0;
    while (i < cwch) {
        wchar_t wch = pwch[i];
        int cwchChar = 1, cbChar = 3;
        if (wch < 0x80)
            cbChar = 1;
        else if (wch < 0x800)
            cbChar = 2;
        else if (IS_HIGH_SURROGATE(wch) && i + 1 < cwch && IS_LOW_SURROGATE(pwch[i + 1]))
            cbChar = 4, cwchChar = 2;
        if (cb + cbChar > cbMax)
            break;
        cb += cbChar;
        i += cwchChar;
    }
    if (pcb)
        *pcb = cb;
    return i;
}

// For typed text extra is the size in bytes of the caller's buffer, terminator included; 0 or less
// stands for 256.
int CbTextBuffer(const DlgItem& it) { return it.extra > 0 ? it.extra : 256; }
// Fields the user types text into for a buffer of the caller's.
bool FTypedText(const DlgItem& it)
{
    return (it.type == ditEdit || it.type == ditCombo) && !FNumberItem(it) && !(it.flags & difReadOnly);
}
HWND HwndTextEdit(DlgRunState* prs, int i)
{
    HWND h = HwndItemAt(prs, i);
    // The text of a combo lives in its inner edit, which is the window that knows selection and
    // caret.
    return h && prs->items[i].type == ditCombo ? ::FindWindowExW(h, nullptr, L"Edit", nullptr) : h;
}

bool fCuttingText;   // a cut's own change notifications are not reported twice

// The limit counts UTF-16 units, but a letter beyond ASCII takes two to four bytes of the
// caller's buffer. A text that no longer fits gives up what a change put before the caret (that
// is what was typed or pasted), or its end when the text after the caret is too long by itself
// (a text set as a whole). True when the text was cut.
bool FCutTextToBuffer(DlgRunState* prs, int i)
{
    const DlgItem& it = prs->items[i];
    HWND hwndEdit = FTypedText(it) ? HwndTextEdit(prs, i) : nullptr;
    if (!hwndEdit)
        return false;
    // One byte is left for the terminator.
    int cbMax = CbTextBuffer(it) - 1;
    // A quick way out that reads no text: with a 256-byte buffer, up to 85 units need at most 255
    // bytes. A pair takes four bytes for two units, so it stays below the bound as well.
    if (3LL * ::GetWindowTextLengthW(hwndEdit) <= cbMax)
        return false;   // no unit takes more than three bytes
    WindowTextW text(hwndEdit, INT_MAX);
    const wchar_t* pwch = text.Pwch();
    int cwch = text.Cwch();
    int cwchFit = CwchFitUtf8(pwch, cwch, cbMax, nullptr);
    if (!text.FWhole()) {
        // Out of memory only a start of the text could be read: what of it fits stays.
        fCuttingText = true;
        ::SendMessageW(hwndEdit, EM_SETSEL, (WPARAM)cwchFit, -1);
        ::SendMessageW(hwndEdit, EM_REPLACESEL, FALSE, (LPARAM)L"");
        fCuttingText = false;
        return true;
    }
    if (cwchFit == cwch)
        return false;
    // The end of the selection is taken as the caret, which stands just behind what was typed or
    // pasted.
    DWORD ichSelEnd = 0;
    ::SendMessageW(hwndEdit, EM_GETSEL, 0, (LPARAM)&ichSelEnd);
    int ichCaret = std::min((int)ichSelEnd, cwch);
    // A position between the two halves of a pair is moved behind it, so that the cut does not
    // leave half a character.
    if (ichCaret > 0 && ichCaret < cwch && IS_HIGH_SURROGATE(pwch[ichCaret - 1]) && IS_LOW_SURROGATE(pwch[ichCaret]))
        ++ichCaret;
    int64_t cbAfter = 0;
    CwchFitUtf8(pwch + ichCaret, cwch - ichCaret, INT64_MAX, &cbAfter);
    int ichFrom = 0, ichTo = cwch;
    // With 9 bytes allowed and the caret in abcdefgh|xyz, the 3 bytes after it leave room for 6
    // before it. The letters gh are removed, and abcdefxyz stays.
    if (cbAfter <= cbMax) {
        ichFrom = CwchFitUtf8(pwch, ichCaret, cbMax - cbAfter, nullptr);
        ichTo = ichCaret;
    } else
        ichFrom = CwchFitUtf8(pwch, cwch, cbMax, nullptr);
    // Replacing the text makes the control report a change at once. The flag lets DlgEngineProc
    // swallow that report, since the change that led here is still being handled.
    fCuttingText = true;
    ::SendMessageW(hwndEdit, EM_SETSEL, (WPARAM)ichFrom, (LPARAM)ichTo);
    ::SendMessageW(hwndEdit, EM_REPLACESEL, FALSE, (LPARAM)L"");
    fCuttingText = false;
    return true;
}

bool FTextChangeCode(const DlgItem& it, int code)
{
    return (it.type == ditEdit && code == EN_CHANGE) || (it.type == ditCombo && code == CBN_EDITCHANGE);
}

} // namespace

// Reads at most cwchMax UTF-16 units, into the inline buffer when they fit and into heap memory
// otherwise. FWhole tells whether that was the whole text.
WindowTextW::WindowTextW(HWND hwnd, int cwchMax)
{
    int cwchLen = hwnd ? ::GetWindowTextLengthW(hwnd) : 0;
    int cwchWant = std::min(std::max(cwchLen, 0), cwchMax);
    wchar_t* pwchBuf = rgwch;
    if (cwchWant >= cwchInline) {
        pwchHeap = (wchar_t*)PvAllocCb((uint32_t)(cwchWant + 1) * sizeof(wchar_t), false);
        // Without memory the read falls back to what the inline buffer holds. FWhole is then
        // false, which FCutTextToBuffer relies on.
        if (pwchHeap)
            pwchBuf = pwchHeap;
        else
            cwchWant = cwchInline - 1;
    }
    cwch = cwchWant > 0 ? std::max(::GetWindowTextW(hwnd, pwchBuf, cwchWant + 1), 0) : 0;
    fWhole = cwchWant >= cwchLen;
    // A read that was cut short may end on the first half of a pair, which is dropped. A lone half
    // at the true end of a text is kept.
    if (cwch > 0 && cwch == cwchWant && !fWhole && IS_HIGH_SURROGATE(pwchBuf[cwch - 1]))
        --cwch;
}

WindowTextW::~WindowTextW() { FreePv(pwchHeap); }

void DlgLimitItemText(DlgRunState* prs, int i)
{
    if (!prs || i < 0 || i >= prs->cItems || !FTypedText(prs->items[i]))
        return;
    HWND h = HwndItemAt(prs, i);
    // The control counts UTF-16 units, so this is just the outer limit; FCutTextToBuffer holds the
    // text to the bytes of the buffer.
    WPARAM cwchMax = (WPARAM)(CbTextBuffer(prs->items[i]) - 1);
    if (h)
        ::SendMessageW(h, prs->items[i].type == ditCombo ? CB_LIMITTEXT : EM_LIMITTEXT, cwchMax, 0);
    FCutTextToBuffer(prs, i);
}

int CbControlText(HWND hwnd, char* sz, int cb)
{
    if (cb <= 0 || !sz)
        return 0;
    // From here on the result is terminated on every path, and a null window reads as an empty
    // text of length 0.
    sz[0] = 0;
    if (!hwnd)
        return 0;
    // cb - 1 bytes never hold more than cb - 1 units; one more shows whether a pair is cut there.
    WindowTextW text(hwnd, cb);
    // The length is settled first on whole characters, because the conversion fails altogether
    // when its output does not fit, instead of cutting the text.
    int cwch = CwchFitUtf8(text.Pwch(), text.Cwch(), cb - 1, nullptr);
    int cbOut = cwch > 0 ? ::WideCharToMultiByte(CP_UTF8, 0, text.Pwch(), cwch, sz, cb - 1, nullptr, nullptr) : 0;
    cbOut = std::max(cbOut, 0);
    sz[cbOut] = 0;
    return cbOut;
}


// ---- The engine's dialog procedure ----

INT_PTR CALLBACK DlgEngineProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        DlgRunState* prs = PrsFromCreateParam(lParam);
        return prs ? InitDlg(hwnd, prs) : TRUE;
    }
    // The owner-drawn combos ask for their row height while the dialog is still being created,
    // before WM_INITDIALOG. This must therefore be answered before the run state is looked up.
    if (msg == WM_MEASUREITEM) {
        ((MEASUREITEMSTRUCT*)lParam)->itemHeight = DyDlgLine();
        return TRUE;
    }
    DlgRunState* prs = (DlgRunState*)::GetWindowLongPtrW(hwnd, DWLP_USER);
    if (!prs)
        return FALSE;
    switch (msg) {
    case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        // Escape arrives as this identifier. It cancels through the same steps as closing the
        // window.
        if (id == IDCANCEL && code == 0)
            CancelDlg(prs);
        else if (id == IDOK) {
            // Enter arrives as IDOK and stands for a click on the default item; without a default
            // it does nothing.
            if (prs->iDefault >= 0)
                DoCommand(prs, prs->iDefault, BN_CLICKED, 0);
        } else {
            int i = id - idDlgItemFirst;
            if (i >= 0 && i < prs->cItems && FTextChangeCode(prs->items[i], code)) {
                // The cut's own report ends here, or the procedure would hear of one change twice.
                if (fCuttingText)
                    return TRUE;
                // Cut before the command is passed on, so the procedure finds a text that fits the
                // buffer.
                FCutTextToBuffer(prs, i);
            }
            DoCommand(prs, i, code, 0);
        }
        return TRUE;
    }
    case WM_CLOSE:
        CancelDlg(prs);
        return TRUE;
    case WM_SYSCOMMAND:
        // The system uses the lowest four bits of the command for itself, so they are masked off.
        // FALSE lets it go on to send WM_CLOSE, where the dialog really is cancelled.
        if ((wParam & 0xFFF0) == SC_CLOSE && prs->pResult)
            *prs->pResult = dlgKeyCancel;
        return FALSE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            prsCurrent = prs;
            DlgCallProc(prs, dlgmActivate, 0, 0, 0);
        }
        return FALSE;
    case WM_NOTIFY: {
        NMHDR* pnm = (NMHDR*)lParam;
        int i = (int)pnm->idFrom - idDlgItemFirst;
        // A click or Enter on a link is reported as a command. Like other commands it is ignored
        // while a procedure call is running.
        if ((pnm->code == NM_CLICK || pnm->code == NM_RETURN) && i >= 0 && i < prs->cItems && prs->cCalls == 0) {
            DlgHold hold(prs);
            keyPending = 0;
            fKeepOpen = false;
            prs->fEndRequested = false;
            // Only a link control sends the larger record that holds the link's index; for other
            // controls just the common header may be read.
            intptr_t p1 = prs->items[i].type == ditLink ? ((NMLINK*)lParam)->item.iLink : 0;
            DlgCallProc(prs, dlgmCommand, prs->items[i].key, p1, 0);
            // A link has no ending flag in play here, so the dialog closes only if the procedure
            // asked for it with DlgEndWith.
            if (!hold.FGone() && prs->fEndRequested && FCloseCheck(prs))
                EndDlg(prs, prs->endResult);
        }
        return FALSE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(hwnd, &ps);
        DrawVSeparators(prs, hdc);
        ::EndPaint(hwnd, &ps);
        return TRUE;
    }
    case WM_DRAWITEM:
        DrawComboRow(prs, (DRAWITEMSTRUCT*)lParam);
        return TRUE;
    case WM_CHARTOITEM: {
        int i = ::GetDlgCtrlID((HWND)lParam) - idDlgItemFirst;
        // -1 asks the list box to do its usual search. RowTypeAhead uses the same value when it
        // finds nothing.
        if (i < 0 || i >= prs->cItems)
            return -1;
        return RowTypeAhead(prs, i, LOWORD(wParam));
    }
    case WM_HELP:
        RunHelp(prs);
        return TRUE;
    case WM_DESTROY:
        // Stored here, while the window still has its rectangle and the run state is still
        // attached.
        StorePosition(prs);
        return FALSE;
    }
    return FALSE;
}

DlgRunState* PrsFromCreateParam(LPARAM lParam)
{
    // Slot 6 is filled by HwndCreateDlg for dialogs and is the prs field of PropSheetPage for
    // sheet pages, so the two layouts must agree.
    const PROPSHEETPAGEW* psp = (const PROPSHEETPAGEW*)lParam;
    if (!psp || !psp->lParam)
        return nullptr;
    return (DlgRunState*)((const intptr_t*)psp->lParam)[6];
}

int32_t DlgCallProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    // A dialog without a procedure answers 0 to everything. The hold lets the procedure destroy
    // its window, but a caller without a hold of its own must not use prs afterwards unless the
    // window is still there.
    if (!prs || !prs->header.proc)
        return 0;
    DlgHold hold(prs);
    return prs->header.proc(prs, msg, key, p1, p2);
}

DlgRunState* PdlgCurrent() { return prsCurrent; }
void DlgSetCurrent(DlgRunState* prs) { prsCurrent = prs; }
bool DlgEndedFlag() { return fEnded; }
void DlgSetEndedFlag(bool f) { fEnded = f; }
// The size is not restored, only the place; a property sheet sizes itself.
void DlgRestoreWindowPosition(HWND hwnd, int key) { RestorePositionOf(hwnd, key, false); }
void DlgStoreWindowPosition(HWND hwnd, int key) { StorePositionOf(hwnd, key); }

HWND HwndDlgOwner()
{
    // The splash and the list tip are taken down first, so that neither can end up as the popup
    // that is returned.
    CloseSplash();
    LbDropTip();
    if (!hwndMainFrame || !::IsWindow(hwndMainFrame))
        return nullptr;
    // The last active popup rather than the main window, so that a dialog opened from a dialog is
    // owned by that one.
    return ::GetLastActivePopup(hwndMainFrame);
}

// ---- Modal runs ----

int DlgRunWithProc(const DlgTable* pdt, int cb, intptr_t* values, DlgProc proc)
{
    if (!pdt)
        return dlgKeyCancel;
    // The table is constant, so the procedure goes into a local copy. The copy lasts long enough
    // because DlgRun returns only after the dialog has ended.
    DlgTable dt = *pdt;
    dt.proc = proc;
    return DlgRun(&dt, cb, values);
}

// The loop looks at the window after every message, dispatched or taken: a dialog ended by a
// dispatched message would otherwise leave it waiting with its owners disabled. WM_QUIT ends it
// and is posted again for the loop outside.
static void ModalLoop(DlgRunState* prs, HWND hwnd)
{
    for (;;) {
        if (!::IsWindow(hwnd))
            return;
        MSG msg;
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Idle work belongs to the dialog that is current. The procedure may end the dialog
            // there, so the window is tested again before the tip and before waiting.
            if (prsCurrent == prs) {
                DlgCallProc(prs, dlgmIdle, 0, 0, 0);
                if (!::IsWindow(hwnd))
                    return;
                LbTipAtCursor(hwnd);
            }
            ::WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage((int)msg.wParam);
            return;
        }
        // The list tip looks at a message first, then the dialog's keyboard handling; what neither
        // takes is dispatched normally.
        if (!FLbTipPreTranslate(&msg) && !::IsDialogMessageW(hwnd, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (fEnded && !::IsWindow(hwnd))
            return;
    }
}

// Runs a dialog to its end and returns the key or result that ended it, or the cancel key if it
// could not be made. Owners, focus, current dialog and ended flag are put back afterwards.
int DlgRun(const DlgTable* pdt, int cb, intptr_t* values)
{
    (void)cb;
    DlgRunState* prsPrev = prsCurrent;
    LbDropTip();
    DlgRunState* prs = PrsMake(pdt, values);
    if (!prs)
        return dlgKeyCancel;
    int result = dlgKeyCancel;
    // EndDlg and DoCommand write through this pointer, so it may only last as long as this
    // function, which ends after the window.
    prs->pResult = &result;
    prsCurrent = prs;
    // Found before anything is disabled or created, since the new dialog would itself become the
    // last active popup.
    HWND hwndOwner = HwndDlgOwner();
    HWND hwndFocus = ::GetFocus();
    HWND hwnd = HwndCreateDlg(prs, hwndOwner);
    if (hwnd) {
        HWND hwndMain = hwndMainFrame && ::IsWindow(hwndMainFrame) ? hwndMainFrame : nullptr;
        // EnableWindow returns whether the window was disabled before, so the negation says that
        // it was enabled and has to be enabled again.
        bool fMainEnabled = hwndMain && !::EnableWindow(hwndMain, FALSE);
        bool fOwnerEnabled = hwndOwner && hwndOwner != hwndMain && !::EnableWindow(hwndOwner, FALSE);
        EnterModalState();
        bool fEndedSaved = fEnded;
        fEnded = false;
        ModalLoop(prs, hwnd);
        if (::IsWindow(hwnd)) {   // WM_QUIT: the window goes now, without a result of its own
            prs->pResult = nullptr;
            ::DestroyWindow(hwnd);
        }
        fEnded = fEndedSaved;
        LeaveModalState();
        if (fOwnerEnabled && ::IsWindow(hwndOwner))
            ::EnableWindow(hwndOwner, TRUE);
        // The main window goes back to just the state it had. EndDlg enables the owner, which may
        // be the main window, and in a nested run that would otherwise leave it enabled too early.
        if (hwndMain && ::IsWindow(hwndMain))
            ::EnableWindow(hwndMain, fMainEnabled);
        if (hwndFocus && ::IsWindow(hwndFocus))
            ::SetFocus(hwndFocus);
    } else
        result = dlgKeyCancel;
    prsCurrent = prsPrev;
    return result;
}

// ---- Modeless runs ----

DlgRunState* DlgRunModeless(const DlgTable* pdt, int cb, intptr_t* values, HWND hwndParent)
{
    (void)cb;
    DlgRunState* prs = PrsMake(pdt, values);
    if (!prs)
        return nullptr;
    DlgRunState* prsPrev = prsCurrent;
    prsCurrent = prs;
    HWND hwnd = HwndCreateDlg(prs, hwndParent);
    if (!hwnd) {
        prsCurrent = prsPrev;
        return nullptr;
    }
    // Pumps until a round passes in which no dialog ended. After a round with an ending it waits
    // 50 ms and pumps again, so that what follows the ending is dealt with too.
    for (;;) {
        bool fEndedSaved = fEnded;
        fEnded = false;
        DlgPump(prs);
        bool fEndedNow = fEnded;
        // The flag stays set if it was set before or became set in this round, so an outer loop
        // does not miss an ending.
        fEnded = fEndedSaved || fEndedNow;
        // Once the window is gone its run state is freed, so prs must not be returned.
        if (!::IsWindow(hwnd))
            return nullptr;
        if (!fEndedNow)
            break;
        ::Sleep(50);
    }
    return prs;
}

// With no time given the waiting messages are handled once and the call returns at once.
int DlgPump(DlgRunState* prs) { return DlgPumpFor(prs, 0, false); }

// Handles messages for up to ms milliseconds and returns the key pressed meanwhile, the result if
// the dialog ended, or 0. With fHoldOthers, messages neither the tip nor the dialog takes are kept
// back and posted again at the end.
int DlgPumpFor(DlgRunState* prs, int ms, bool fHoldOthers)
{
    if (!prs || !prs->hwnd)
        return 0;
    int result = 0;
    HWND hwnd = prs->hwnd;
    HWND hwndMain = hwndMainFrame && ::IsWindow(hwndMainFrame) ? hwndMainFrame : nullptr;
    bool fDisable = (prs->header.flags & dlgfDisableMain) != 0;
    bool fMainEnabled = false;
    if (fDisable) {
        fMainEnabled = hwndMain && !::EnableWindow(hwndMain, FALSE);
        EnterModalState();
    }
    // A press that keeps the dialog open still makes its key the dialog's result for the pump.
    int keyPressed = 0;
    // A dialog without a result place of its own borrows a local for the length of the pump. It
    // must be taken away again before returning.
    bool fOwnResult = !prs->pResult;
    if (fOwnResult)
        prs->pResult = &keyPressed;
    const UINT_PTR idTimer = 101;
    bool fTimer = false, fFired = false;
    DWORD tickEnd = 0;
    if (ms > 0) {
        // The timer hangs on the main window, and its message wakes the loop. Without a main
        // window the end time is watched instead.
        fTimer = hwndMain && ::SetTimer(hwndMain, idTimer, (UINT)ms, nullptr);
        tickEnd = ::GetTickCount() + (DWORD)ms;
    }
    std::vector<MSG> rgmsgHeld;   // messages kept for after the pump, up to 100
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_NULL)
                break;
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage((int)msg.wParam);
                fFired = true;
                break;
            }
            // The pump's own timer message is taken out here and not dispatched, so the main
            // window never sees it.
            if (fTimer && msg.message == WM_TIMER && msg.hwnd == hwndMain && msg.wParam == idTimer) {
                fFired = true;
                break;
            }
            bool fTaken = FLbTipPreTranslate(&msg) || (::IsWindow(hwnd) && ::IsDialogMessageW(hwnd, &msg));
            if (!fTaken) {
                if (!fHoldOthers) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageW(&msg);
                } else if (msg.message == WM_PAINT) {
                    // A held window is marked as painted without drawing. Otherwise the system
                    // would go on producing the same paint message and this loop would not run
                    // dry.
                    PAINTSTRUCT ps;
                    ::BeginPaint(msg.hwnd, &ps);
                    ::EndPaint(msg.hwnd, &ps);
                } else if (rgmsgHeld.size() < 100)
                    rgmsgHeld.push_back(msg);
            }
            if (!::IsWindow(hwnd)) {
                // The run state went with the window, so the result comes from the copy EndDlg
                // left.
                result = resultLast;
                fFired = true;
                break;
            }
        }
        if (ms <= 0 || fFired)
            break;
        if (fTimer)
            ::WaitMessage();
        else {
            DWORD tick = ::GetTickCount();
            // Compared as a signed difference, which stays right when the tick count wraps round
            // to 0.
            if ((int32_t)(tickEnd - tick) <= 0)
                break;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, tickEnd - tick, QS_ALLINPUT);
        }
    }
    if (fTimer)
        ::KillTimer(hwndMain, idTimer);
    if (::IsWindow(hwnd)) {   // else prs is gone
        if (fOwnResult)
            prs->pResult = nullptr;
        // 0 when no key was pressed, and also when the dialog has a result place of its own,
        // because the key went there.
        result = keyPressed;
    }
    // Posted in the order they came, behind whatever has entered the queue since.
    for (const MSG& m : rgmsgHeld)
        ::PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
    if (fDisable) {
        LeaveModalState();
        // Put back to the earlier state rather than simply enabled, since it may have been
        // disabled before the pump.
        if (hwndMain && ::IsWindow(hwndMain))
            ::EnableWindow(hwndMain, fMainEnabled);
    }
    return result;
}

void DlgDestroyModeless(DlgRunState* prs)
{
    if (!prs || !prs->hwnd)
        return;
    // The procedure is told of the cancel and the close but cannot prevent them: DlgKeepOpen is
    // not looked at here. The hold makes it harmless if the procedure destroys the window in one
    // of these calls.
    DlgHold hold(prs);
    DlgCallProc(prs, dlgmCommand, dlgKeyCancel, 0, 0);
    if (!hold.FGone())
        DlgCallProc(prs, dlgmClose, 0, 0, 0);
    if (!hold.FGone())
        ::DestroyWindow(prs->hwnd);
}

void DlgIdle(HWND hwnd)
{
    DlgRunState* prs = PdlgFromHwnd(hwnd);
    // A dialog that is not the current one gets no idle call, so of several open dialogs only the
    // active one does idle work.
    if (!prs || prs != prsCurrent)
        return;
    DlgCallProc(prs, dlgmIdle, 0, 0, 0);
    if (::IsWindow(hwnd))
        LbTipAtCursor(hwnd);
}

// ---- Item operations that reach the engine's state ----

void DlgPressItem(DlgRunState* prs, int key)
{
    // An unknown key is ignored, and a later call replaces an earlier one. The press is carried
    // out when the command now running has returned to DoCommand.
    if (prs && DlgIndexFromKey(prs, key) >= 0)
        keyPending = key;
}
void DlgKeepOpen(DlgRunState* prs)
{
    (void)prs;
    // One flag serves all dialogs. It has an effect only during a command or in answer to
    // dlgmClose, since it is cleared before each.
    fKeepOpen = true;
}
void DlgEndWith(DlgRunState* prs, int result)
{
    if (!prs)
        return;
    // The dialog does not end here. The request is carried out after the procedure returns, so prs
    // stays usable for the rest of the call.
    prs->fEndRequested = true;
    prs->endResult = result;
}
void DlgMarkHelpShown(DlgRunState* prs)
{
    if (prs)
        prs->state |= dlgsHelpHandled;
}

// ---- Values ----

void DlgSetValues(DlgRunState* prs, intptr_t* values)
{
    // Fills the controls from the value array: pointers to UTF-8 texts, numbers, row indexes or
    // Plex pointers, depending on the item. It can be called again later to show new values.
    if (!prs || !values)
        return;
    int iv = 0;
    for (int i = 0; i < prs->cItems; ++i) {
        DlgItem& it = prs->items[i];
        if (!FTakesValue(it.type))
            continue;
        intptr_t v = values[iv++];
        HWND h = HwndItemAt(prs, i);
        switch (it.type) {
        case ditEdit:
        case ditValueText:
        case ditCombo:
            // An edit gets its history or list-following behaviour on the first setting of values;
            // repeating it changes nothing, because the procedure is already installed.
            if (it.type == ditEdit && !(it.flags & difPlainEdit))
                DlgEditSubclass(h, prs->items[i + 1].type == ditList);
            if (FNumberItem(it))
                SetNumberText(h, it, v);
            else {
                SetWindowTextUtf8(h, v ? (const char*)v : "");
                FCutTextToBuffer(prs, i);   // a combo or multi-line edit reports no change for a set text
            }
            break;
        case ditCheck:
            it.value = v != 0;
            ::SendMessageW(h, BM_SETCHECK, it.value ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case ditRadioGroup:
            it.value = (int32_t)v;
            CheckRadios(prs, i);
            break;
        case ditList:
            if (FMultiList(it)) {
                const Plex* ppl = (const Plex*)v;
                // The list gets a copy, so the caller's Plex stays the caller's. The item's value
                // is the first selected row, or -1 for an empty selection.
                Plex* pplCopy = ppl ? HplCopy(ppl, cbPlexHeader) : HplNew(sizeof(int32_t), 0, false);
                it.value = pplCopy && pplCopy->count > 0 ? *(int32_t*)pplCopy->At(0) : -1;
                LbSetSelection(h, pplCopy);
            } else {
                it.value = (int32_t)v;
                LbSetCurSel(h, it.value);
            }
            break;
        case ditChoice:
            it.value = (int32_t)v;
            ::SendMessageW(h, CB_SETCURSEL, (WPARAM)it.value, 0);
            break;
        case ditUser:
            it.value = (int32_t)v;
            break;
        }
    }
}

// Reads the controls back into the array DlgSetValues was given, entry by entry in the same order.
// With fReadTexts false the text buffers are left alone.
bool FDlgGetValues(DlgRunState* prs, intptr_t* values, bool fReadTexts)
{
    if (!prs || !values)
        return true;
    // A bad number does not stop the reading: the other items are still stored and false is
    // returned at the end. With several bad fields each gives its warning, and the last one keeps
    // the focus.
    bool fOk = true;
    int iv = 0;
    for (int i = 0; i < prs->cItems; ++i) {
        DlgItem& it = prs->items[i];
        if (!FTakesValue(it.type))
            continue;
        intptr_t& v = values[iv++];
        HWND h = HwndItemAt(prs, i);
        switch (it.type) {
        case ditEdit:
        case ditValueText:
        case ditCombo:
            if (FNumberItem(it)) {
                char sz[256 * 3 + 1];
                NumberText(h, sz, sizeof sz);
                bool fUnsigned = !(it.flags & difSigned);
                int64_t n = 0;
                bool fNumber = FParseNumber(sz, fUnsigned, &n);
                if (it.type == ditEdit) {
                    // For a number edit, value and extra are the lowest and highest number
                    // allowed. In an unsigned field they are reread without sign, so a stored -1
                    // as upper limit means 4294967295.
                    int64_t lo = fUnsigned ? (int64_t)(uint32_t)it.value : it.value;
                    int64_t hi = fUnsigned ? (int64_t)(uint32_t)it.extra : it.extra;
                    if (!fNumber || n < lo || n > hi) {
                        ::SendMessageW(h, EM_SETSEL, 0, -1);
                        ::SetFocus(h);
                        AlertWarning("Number must be between %d and %d.", it.value, it.extra);
                        // The entry gets the lower limit rather than the bad number, so the array
                        // holds a number in range even when the result is false.
                        v = it.value;
                        fOk = false;
                        break;
                    }
                }
                // Number combos and value texts have no range test. A text there that is no number
                // leaves n at 0.
                v = fUnsigned ? (intptr_t)(uint32_t)n : (intptr_t)(int32_t)n;
            } else if (fReadTexts && v && (it.type != ditValueText || (it.flags & difReadBack)))
                CbControlText(h, (char*)v, it.extra > 0 ? it.extra : 256);
            break;
        case ditList:
            if (FMultiList(it)) {
                // The new selection replaces the old Plex, which is freed here, so the entry must
                // own it and other copies of the pointer go stale. If no selection can be had, the
                // old one stays.
                Plex* ppl = HplexLbSelection(h);
                if (ppl) {
                    FreeHpl((Plex*)v);
                    v = (intptr_t)ppl;
                }
            } else
                v = it.value;
            break;
        default:
            v = it.value;
            break;
        }
    }
    return fOk;
}

// Reads one item without touching the value array. An unknown key, a text that is no number and a
// type without a value all give 0.
intptr_t DlgGetItemValue(DlgRunState* prs, int key)
{
    int i = prs ? DlgIndexFromKey(prs, key) : -1;
    if (i < 0)
        return 0;
    DlgItem& it = prs->items[i];
    HWND h = HwndItemAt(prs, i);
    switch (it.type) {
    case ditEdit:
    case ditValueText:
    case ditCombo: {
        char sz[256 * 3 + 1];
        NumberText(h, sz, sizeof sz);
        int64_t n = 0;
        // Read as signed first and as unsigned if that fails, so both -5 and 3000000000 come back
        // as they stand, whatever the item's flags.
        if (!FParseNumber(sz, false, &n) && !FParseNumber(sz, true, &n))
            return 0;
        return (intptr_t)n;
    }
    case ditList:
        // With several rows selected the answer is the list's current row, since the item's own
        // value dates from when the selection was set.
        if (FMultiList(it))
            return LbCurSel(h);
        return it.value;
    case ditCheck:
    case ditRadioGroup:
    case ditChoice:
        return it.value;
    case ditUser: {
        intptr_t v = 0;
        DlgCallProc(prs, dlgmUserGetValue, it.key, (intptr_t)&v, 0);
        return v;
    }
    }
    return 0;
}

// Sets one item in the control and in the run state; the caller's array changes only when values
// are read back. Text items are written as numbers, so a pointer to a text must not be passed.
void DlgSetItemValue(DlgRunState* prs, int key, intptr_t value)
{
    int i = prs ? DlgIndexFromKey(prs, key) : -1;
    if (i < 0)
        return;
    DlgItem& it = prs->items[i];
    HWND h = HwndItemAt(prs, i);
    switch (it.type) {
    case ditEdit:
    case ditValueText:
    case ditCombo: {
        char sz[24];
        snprintf(sz, sizeof sz, (it.flags & difUnsigned) ? "%u" : "%d", (int32_t)value);
        SetWindowTextUtf8(h, sz);
        break;
    }
    case ditCheck:
        it.value = value != 0;
        ::SendMessageW(h, BM_SETCHECK, it.value ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    case ditRadioGroup:
        it.value = (int32_t)value;
        CheckRadios(prs, i);
        break;
    case ditList:
        it.value = (int32_t)value;
        LbSetCurSel(h, it.value);
        break;
    case ditChoice:
        it.value = (int32_t)value;
        ::SendMessageW(h, CB_SETCURSEL, (WPARAM)it.value, 0);
        break;
    case ditUser:
        // The procedure gets the address of the value, matching the way dlgmUserGetValue hands one
        // back.
        DlgCallProc(prs, dlgmUserSetValue, it.key, (intptr_t)&value, 0);
        break;
    }
}

// ---- Positions: the list and its image ----

void DlgSetKeepWithAppMonitor(bool f) { fKeepWithAppMonitor = f; }
int CDlgPositions() { return pplPositions ? pplPositions->count : 0; }

void DlgInitPositions() { FEnsurePositions(); }
void DlgFreePositions()
{
    // The pointer is cleared, so the next stored position starts a new list.
    FreeHpl(pplPositions);
    pplPositions = nullptr;
}

bool DlgSavePositions(Fn fn)
{
    // Without a list nothing is written and that counts as success, so a reader has to know
    // whether the list is there.
    if (!pplPositions)
        return true;
    return FWritePlToFn(pplPositions, cbPlexHeader, fn) != 0;
}

static void ReplacePositions(Plex* ppl)
{
    // Takes over ppl in every case: it either becomes the list or is freed, and the caller must
    // not use it again. A list with records of another size leaves the current one in place.
    if (ppl->cbElement != cbDlgPosRecord) {   // another layout: dropped
        FreeHpl(ppl);
        return;
    }
    ppl->growStep = 20;
    FreeHpl(pplPositions);
    pplPositions = ppl;
}

bool DlgLoadPositions(Fn fn)
{
    Plex* ppl = nullptr;
    // A failed read keeps the positions there are now.
    if (!FReadHplFromFn(&ppl, cbPlexHeader, fn))
        return false;
    ReplacePositions(ppl);
    return true;
}

static void Put32(uint8_t* pb, uint32_t v)
{
    // Lowest byte first, whatever the machine's own order: 36 is stored as 24 00 00 00 in
    // hexadecimal.
    for (int k = 0; k < 4; ++k)
        pb[k] = (uint8_t)(v >> (8 * k));
}
static uint32_t Get32(const uint8_t* pb) { return pb[0] | pb[1] << 8 | pb[2] << 16 | (uint32_t)pb[3] << 24; }

// 0 without a list, but the size of the header for a list that is empty, so the two can be told
// apart.
int CbDlgPositionsImage() { return pplPositions ? cbPlexHeader + pplPositions->count * cbDlgPosRecord : 0; }

int CbWriteDlgPositions(uint8_t* pb, int cb)
{
    int cbImage = CbDlgPositionsImage();
    // A buffer that is too small gets nothing at all, rather than part of the image.
    if (!cbImage || !pb || cb < cbImage)
        return 0;
    // Zeroed first, so that the header bytes not filled in below are the same in each image. The
    // count is written twice, at offsets 0 and 4.
    memset(pb, 0, cbPlexHeader);
    Put32(pb + 0, (uint32_t)pplPositions->count);
    Put32(pb + 4, (uint32_t)pplPositions->count);
    Put32(pb + 8, cbDlgPosRecord);
    Put32(pb + 12, (uint32_t)pplPositions->growStep);
    Put32(pb + 24, pplPositions->flags);
    uint8_t* pbRec = pb + cbPlexHeader;
    for (int i = 0; i < pplPositions->count; ++i, pbRec += cbDlgPosRecord) {
        const DlgPos* p = (const DlgPos*)pplPositions->At(i);
        // Nine words of four bytes make up the 36-byte record: the key, the window's rectangle and
        // the owner's. FReadDlgPositions takes them apart in the same order.
        const int32_t rgw[9] = {p->key, (int32_t)p->rc.left, (int32_t)p->rc.top, (int32_t)p->rc.right,
                                (int32_t)p->rc.bottom, (int32_t)p->rcOwner.left, (int32_t)p->rcOwner.top,
                                (int32_t)p->rcOwner.right, (int32_t)p->rcOwner.bottom};
        for (int k = 0; k < 9; ++k)
            Put32(pbRec + 4 * k, (uint32_t)rgw[k]);
    }
    return cbImage;
}

// The block must hold exactly the header and count elements of the stated size.
bool FReadDlgPositions(const uint8_t* pb, int cb)
{
    // Reads an image into a new list and swaps it in only when it is complete. The sizes are
    // checked before any record is read, and on false the current list is unchanged.
    if (!pb || cb < cbPlexHeader)
        return false;
    int32_t count = (int32_t)Get32(pb), cbElement = (int32_t)Get32(pb + 8);
    // The product is formed in 64 bits, so a huge count cannot wrap round to a size that fits.
    // Three records of 36 bytes need exactly 108 bytes after the header.
    if (count < 0 || cbElement <= 0 || (int64_t)count * cbElement != (int64_t)cb - cbPlexHeader)
        return false;
    if (cbElement != cbDlgPosRecord)
        return true;   // another layout: dropped
    Plex* ppl = HplNew(cbDlgPosRecord, count, false);
    // An empty list needs no sizing. On any failure the half-made list is freed before returning.
    if (!ppl || (count && !SizePl(ppl, count))) {
        FreeHpl(ppl);
        return false;
    }
    const uint8_t* pbRec = pb + cbPlexHeader;
    for (int i = 0; i < count; ++i, pbRec += cbDlgPosRecord) {
        DlgPos* p = (DlgPos*)ppl->At(i);
        int32_t rgw[9];
        for (int k = 0; k < 9; ++k)
            rgw[k] = (int32_t)Get32(pbRec + 4 * k);
        p->key = rgw[0];
        p->rc = RECT{rgw[1], rgw[2], rgw[3], rgw[4]};
        p->rcOwner = RECT{rgw[5], rgw[6], rgw[7], rgw[8]};
    }
    // Of the stored flags only the shrink bit is taken over, so other bits in the image cannot
    // reach the new list.
    ppl->flags = Get32(pb + 24) & fPlexShrink;
    ReplacePositions(ppl);
    return true;
}

// ---- Classes ----

bool DlgRegisterClasses(HINSTANCE hinst)
{
    // Registers the dialog class and the two control classes that tables can name. It has to run
    // before a dialog that uses them is created, or the creation fails.
    WNDCLASSW wc = {};
    wc.hInstance = hinst;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.style = CS_SAVEBITS | CS_BYTEALIGNCLIENT;
    // Windows of this class run DlgWindowProc from their first message on, before Bind. Messages
    // up to then find no run state and go to the system's handling.
    wc.lpfnWndProc = DlgWindowProc;
    // The dialog manager keeps its data in the first DLGWINDOWEXTRA bytes, so a dialog class must
    // reserve at least those; one pointer is added behind them.
    wc.cbWndExtra = DLGWINDOWEXTRA + sizeof(void*);
    wc.lpszClassName = L"cor_dlg";
    // A class that is already registered counts as success, so calling this again does no harm.
    if (!::RegisterClassW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    // The same record is reused for the two control classes, so the dialog's style and extra bytes
    // are taken out first.
    wc.style = 0;
    wc.cbWndExtra = 0;
    wc.lpfnWndProc = HlineProc;
    wc.lpszClassName = L"HLINE";
    if (!::RegisterClassW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    wc.lpfnWndProc = UserItemProc;
    wc.lpszClassName = L"USERITEM";
    if (!::RegisterClassW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    return true;
}
