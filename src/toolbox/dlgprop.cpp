// dlgprop.cpp: property sheets of dialog-table pages.
#include "toolbox/dlgprop.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/dlgutil.h"
#include "toolbox/shellsvc.h"
#include "toolbox/strings.h"
#include "toolbox/heap.h"
#include "toolbox/winuni.h"
#include <commctrl.h>
#include <prsht.h>
#include <algorithm>
#include <cstring>

namespace {

// One running sheet; sheets nest through the saved outer run.
struct SheetRun {
    // The caller's own record, reached from the page handlers through psrCurrent while the sheet
    // runs.
    PropSheet* psh = nullptr;
    // Stays null until PropertySheetW has returned, so pages that initialise inside that call
    // still see no current sheet.
    HWND hwnd = nullptr;
    // 2 is the cancelled result and stands unless PSN_APPLY sets 1. PSN_RESET puts it back to 2,
    // so a cancel after a refused or an earlier accept still reports 2.
    int result = 2;
    int iLastActive = -1;   // the page record shown last
    bool fPlaced = false;   // the first page put the sheet at its remembered place
    bool rgfCreated[cPropPagesMax] = {};   // the page's window was made (it frees its run state)
    SheetRun* psrOuter = nullptr;
};
// Points at a local of DlgRunPropSheet. It is null when no sheet runs, so the handlers test it
// before use, and the run puts the outer one back before its local dies.
SheetRun* psrCurrent;

// A page without a procedure answers 1, so it passes the prepare, create and accept steps as if it
// had agreed.
int CallPage(PropSheetPage* ppg, int msg)
{
    return ppg->pfn ? ppg->pfn(ppg, msg, 0, 0) : 1;
}

// A dialog procedure's own return value only says that the message was handled; the answer to a
// notification has to be left in DWLP_MSGRESULT.
void SetMsgResult(HWND hwnd, LONG_PTR lr) { ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, lr); }

// Pages are matched by address, so ppg must be an element of psh->pages itself and not a copy. The
// index also selects the page's rgfCreated entry.
int IndexOfPage(const PropSheet* psh, const PropSheetPage* ppg)
{
    for (int i = 0; i < psh->count; ++i)
        if (&psh->pages[i] == ppg)
            return i;
    return -1;
}

// Page notifications from the sheet; the rest of a page's messages are the engine's.
INT_PTR OnPageNotify(HWND hwnd, PropSheetPage* ppg, const NMHDR* pnm)
{
    DlgRunState* prs = ppg->prs;
    switch (pnm->code) {
    case PSN_SETACTIVE:
        // The page coming to the front becomes the engine's current dialog, because DlgIdle
        // ignores any other run state.
        DlgSetCurrent(prs);
        if (psrCurrent)
            psrCurrent->iLastActive = IndexOfPage(psrCurrent->psh, ppg);
        // Zero accepts the activation; another value would send the sheet to a different page.
        SetMsgResult(hwnd, 0);
        return TRUE;
    case PSN_KILLACTIVE: {
        // Values are read back first: a number out of range keeps the page (with its warning), and
        // so does a procedure that refuses to let it go.
        bool fLeave = FDlgGetValues(prs, ppg->values, true) && (!prs->header.proc || DlgCallProc(prs, dlgmPageLeave, 0, 0, 0));
        // The answer is inverted: TRUE refuses to let the page go. A page with a bad number never
        // gets as far as dlgmPageLeave, because the test before it stops at the first failure.
        SetMsgResult(hwnd, fLeave ? FALSE : TRUE);
        return TRUE;
    }
    case PSN_APPLY:
        if (psrCurrent)
            psrCurrent->result = 1;
        // A page that answers 0 keeps the sheet open and the page where it is. The run's result is
        // already 1 by then, and a later cancel resets it through PSN_RESET.
        SetMsgResult(hwnd, CallPage(ppg, pgmAccept) ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
        return TRUE;
    case PSN_RESET:
        if (psrCurrent)
            psrCurrent->result = 2;
        CallPage(ppg, pgmCancel);
        return TRUE;
    case PSN_HELP:
        // The flag is cleared first so that it tells whether this very request was answered. If
        // the procedure does not set it with DlgMarkHelpShown, the page title is used as the help
        // topic.
        prs->state &= ~dlgsHelpHandled;
        DlgCallProc(prs, dlgmCommand, dlgKeyHelp, 0, 0);
        if (!(prs->state & dlgsHelpHandled)) {
            HelpOnTopic(ppg->title);
            prs->state |= dlgsHelpHandled;
        }
        return TRUE;
    }
    return FALSE;
}

// Wraps DlgEngineProc for a page: it notes who owns the run state, restores and stores the sheet's
// position, and answers the sheet's notifications. What it does not answer goes on to the engine.
INT_PTR CALLBACK PageDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        PropSheetPage* ppg = (PropSheetPage*)((PROPSHEETPAGEW*)lParam)->lParam;
        if (psrCurrent) {
            // The index is looked up in the running sheet, and the mark is set before the engine
            // sees the message: once bound, the run state is freed by the window's destruction,
            // and FreePages must not delete it again.
            int i = IndexOfPage(psrCurrent->psh, ppg);
            if (i >= 0)
                psrCurrent->rgfCreated[i] = true;   // from here on the window owns the run state
        }
        // lParam is passed on unchanged. The engine finds the run state in the seventh
        // pointer-sized slot of the page record, which is where PropSheetPage has prs, so fields
        // before prs cannot be added or removed freely.
        INT_PTR lr = DlgEngineProc(hwnd, msg, wParam, lParam);
        // The first page to initialise moves the whole sheet, its parent, and fPlaced keeps later
        // pages from moving it again. A key of 0 means that no position is remembered.
        if (psrCurrent && !psrCurrent->fPlaced && ppg->sheetKey) {
            psrCurrent->fPlaced = true;
            DlgRestoreWindowPosition(::GetParent(hwnd), ppg->sheetKey);
        }
        return lr;
    }
    if (msg == WM_DESTROY) {
        // The position is stored here because the run state is still attached to the window; it is
        // detached and freed at WM_NCDESTROY. Each page stores the same sheet under the same key,
        // so repeats just overwrite.
        DlgRunState* prs = (DlgRunState*)::GetWindowLongPtrW(hwnd, DWLP_USER);
        PropSheetPage* ppg = prs ? (PropSheetPage*)prs->sheet : nullptr;
        if (ppg && ppg->sheetKey)
            DlgStoreWindowPosition(::GetParent(hwnd), ppg->sheetKey);
    }
    // The codes are negative numbers held as unsigned, so PSN_FIRST is the largest and PSN_LAST
    // the smallest of the range. Other notifications, such as a click on a link, fall through to
    // the engine.
    if (msg == WM_NOTIFY && ((const NMHDR*)lParam)->code <= (UINT)PSN_FIRST &&
        ((const NMHDR*)lParam)->code >= (UINT)PSN_LAST) {
        DlgRunState* prs = (DlgRunState*)::GetWindowLongPtrW(hwnd, DWLP_USER);
        PropSheetPage* ppg = prs ? (PropSheetPage*)prs->sheet : nullptr;
        if (ppg)
            return OnPageNotify(hwnd, ppg, (const NMHDR*)lParam);
        return FALSE;
    }
    return DlgEngineProc(hwnd, msg, wParam, lParam);
}

// Called by the system around a page's life. For PSPCB_CREATE a 0 stops the page from being made,
// so a page procedure can still refuse here after it agreed to prepare.
UINT CALLBACK PageCallback(HWND, UINT msg, PROPSHEETPAGEW* psp)
{
    PropSheetPage* ppg = (PropSheetPage*)psp->lParam;
    DlgSetCurrent(ppg->prs);
    if (msg == PSPCB_CREATE)
        return CallPage(ppg, pgmCreate) ? 1 : 0;
    if (msg == PSPCB_RELEASE)
        CallPage(ppg, pgmRelease);
    return 0;
}

// The head of an extended dialog template (the system's layout).
struct DlgTemplateExHead {
    WORD dlgVer;
    WORD signature;   // 0xFFFF
    DWORD helpID;
    DWORD exStyle;
    DWORD style;
};

// PSCB_PRECREATE hands over the template in memory before the sheet window exists, so changing the
// styles here is enough and no window has to be altered later.
int CALLBACK SheetCallback(HWND, UINT msg, LPARAM lParam)
{
    // The sheet's template: no context-help button.
    if (msg == PSCB_PRECREATE && lParam) {
        DLGTEMPLATE* pdt = (DLGTEMPLATE*)lParam;
        DlgTemplateExHead* pdtx = (DlgTemplateExHead*)lParam;
        // Both layouts are read from the same address. In the plain one these two bytes are the
        // upper half of the style, which is not 0xFFFF in a usual sheet template.
        if (pdtx->signature == 0xFFFF) {
            pdtx->style &= ~DS_CONTEXTHELP;
            pdtx->exStyle &= ~WS_EX_CONTEXTHELP;
        } else {
            pdt->style &= ~DS_CONTEXTHELP;
            pdt->dwExtendedStyle &= ~WS_EX_CONTEXTHELP;
        }
    }
    return 0;
}

// Frees the run states no page window took over, and the titles.
void FreePages(PropSheet* psh, int c, const bool* rgfCreated)
{
    // A null rgfCreated means that no window was ever made, so each run state is deleted here.
    // Pages never reached hold null pointers, and deleting null does nothing.
    for (int i = 0; i < c; ++i) {
        PropSheetPage* ppg = &psh->pages[i];
        if (!rgfCreated || !rgfCreated[i])
            delete ppg->prs;
        ppg->prs = nullptr;
        FreePv(ppg->wszTitle);
        ppg->wszTitle = nullptr;
    }
}

// Makes the pages' run states and system records; false when a page refused or memory ran out
// (what was made is freed by FreePages).
bool FMakePages(PropSheet* psh, PROPSHEETPAGEW* rgpsp)
{
    // On failure the loop simply returns. What the earlier pages got is already stored in their
    // records, where FreePages finds it.
    for (int i = 0; i < psh->count; ++i) {
        PropSheetPage* ppg = &psh->pages[i];
        // The page is asked before its table and values are read, so the procedure can still fill
        // them in while preparing.
        if (!CallPage(ppg, pgmPrepare))
            return false;
        DlgRunState* prs = PrsNewFromTable(ppg->table, ppg->values);
        if (!prs)
            return false;
        // The link back to the page lets PageDlgProc find the record from the window, and it tells
        // InitDlg that the sheet does the placing.
        prs->sheet = ppg;
        // Stored before the next steps that can fail, so that FreePages frees the run state if the
        // title or the template cannot be made.
        ppg->prs = prs;
        ppg->sheetKey = psh->posKey;
        ppg->wszTitle = WszDupFromSz(ppg->title ? ppg->title : "");
        if (!ppg->wszTitle || !DlgBuildTemplate(prs, true))
            return false;
        PROPSHEETPAGEW& psp = rgpsp[i];
        memset(&psp, 0, sizeof psp);
        psp.dwSize = sizeof psp;
        // PSP_PREMATURE has the pages created together with the sheet, so FitPagesInSheet can
        // measure them all. PSP_DLGINDIRECT makes pResource a template in memory, which belongs to
        // the run state and must live as long as the page.
        psp.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE | PSP_HASHELP | PSP_USECALLBACK | PSP_PREMATURE;
        psp.pResource = prs->pTemplate;
        psp.pszTitle = ppg->wszTitle;
        psp.pfnDlgProc = PageDlgProc;
        psp.lParam = (LPARAM)ppg;
        psp.pfnCallback = PageCallback;
    }
    return true;
}

// The pages were made in the dialog font, which may be larger than the one the sheet sized them
// by: the sheet recomputes its page sizes. Wine answers the request false without doing it, so
// then the tab's display area is grown here to the largest page, and the sheet with it.
void FitPagesInSheet(HWND hwndSheet, const PropSheet* psh)
{
    if (::SendMessageW(hwndSheet, PSM_RECALCPAGESIZES, 0, 0))
        return;
    HWND hwndTab = PropSheet_GetTabControl(hwndSheet);
    if (!hwndTab)
        return;
    // Taken in the sheet's client coordinates, because the tab and the buttons are later moved as
    // children of the sheet.
    RECT rcTab;
    ::GetWindowRect(hwndTab, &rcTab);
    ::MapWindowPoints(nullptr, hwndSheet, (POINT*)&rcTab, 2);
    RECT rcDisplay = rcTab;
    // FALSE converts the tab's outer rectangle into the area left for a page.
    TabCtrl_AdjustRect(hwndTab, FALSE, &rcDisplay);
    int cxNeed = 0, cyNeed = 0;
    for (int i = 0; i < psh->count; ++i) {
        HWND hwndPage = PropSheet_IndexToHwnd(hwndSheet, i);
        const DlgRunState* prs = psh->pages[i].prs;
        if (!hwndPage || !prs || !prs->pTemplate)
            continue;
        // The template's size is in dialog units, and MapDialogRect converts it with the page's
        // own font, which is the font the pages really use.
        RECT rc = {0, 0, prs->pTemplate->cx, prs->pTemplate->cy};
        ::MapDialogRect(hwndPage, &rc);
        cxNeed = std::max<int>(cxNeed, rc.right);
        cyNeed = std::max<int>(cyNeed, rc.bottom);
    }
    // The sheet can grow but not shrink. A page 420 pixels wide in a display area of 400 gives dx
    // 20, and one of 380 gives 0.
    int dx = std::max<int>(0, cxNeed - (rcDisplay.right - rcDisplay.left));
    int dy = std::max<int>(0, cyNeed - (rcDisplay.bottom - rcDisplay.top));
    if (!dx && !dy)
        return;
    RECT rcSheet;
    ::GetWindowRect(hwndSheet, &rcSheet);
    ::SetWindowPos(hwndSheet, nullptr, 0, 0, rcSheet.right - rcSheet.left + dx, rcSheet.bottom - rcSheet.top + dy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(hwndTab, nullptr, 0, 0, rcTab.right - rcTab.left + dx, rcTab.bottom - rcTab.top + dy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The buttons stay at the bottom right.
    for (int id : {IDOK, IDCANCEL, IDHELP, 0x3021 /* Apply Now */}) {
        // The buttons move by the same amount as the sheet grew and keep their size; an identifier
        // the sheet does not have is passed over.
        HWND hwndButton = ::GetDlgItem(hwndSheet, id);
        if (!hwndButton)
            continue;
        RECT rc;
        ::GetWindowRect(hwndButton, &rc);
        ::MapWindowPoints(nullptr, hwndSheet, (POINT*)&rc, 2);
        ::SetWindowPos(hwndButton, nullptr, rc.left + dx, rc.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::GetWindowRect(hwndTab, &rcDisplay);
    ::MapWindowPoints(nullptr, hwndSheet, (POINT*)&rcDisplay, 2);
    // The display area is computed again from the enlarged tab, and then each page is stretched
    // over it, also those that were smaller than the largest.
    TabCtrl_AdjustRect(hwndTab, FALSE, &rcDisplay);
    for (int i = 0; i < psh->count; ++i)
        if (HWND hwndPage = PropSheet_IndexToHwnd(hwndSheet, i))
            ::SetWindowPos(hwndPage, nullptr, rcDisplay.left, rcDisplay.top, rcDisplay.right - rcDisplay.left,
                           rcDisplay.bottom - rcDisplay.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// Must come before the caller fills the record, since it wipes all of it. The caption is a pointer
// to the product name and not a copy.
void PropSheetInit(PropSheet* psh)
{
    memset(psh, 0, sizeof *psh);
    psh->caption = szProductName;
}

HWND HwndCurrentSheet() { return psrCurrent ? psrCurrent->hwnd : nullptr; }

// Makes all pages first, then disables the owners, creates a modeless sheet and runs its messages
// here until no current page is left. The clean-up at the end undoes these steps and restores the
// outer sheet and dialog.
int DlgRunPropSheet(PropSheet* psh)
{
    // A bad page count is refused before anything is touched. The last page is still set, so a
    // caller that reads it back gets its own start page.
    if (!psh || psh->count < 1 || psh->count > cPropPagesMax) {
        if (psh)
            psh->lastPage = psh->startPage;
        return 2;
    }
    HWND hwndOwner = HwndDlgOwner();   // closes the splash too
    HWND hwndFocus = ::GetFocus();
    // Only a window that is enabled now is disabled and enabled again later. In a nested run one
    // already disabled by the outer run therefore stays disabled.
    bool fMainEnabled = hwndMainFrame && ::IsWindowEnabled(hwndMainFrame);
    bool fOwnerEnabled = hwndOwner && hwndOwner != hwndMainFrame && ::IsWindowEnabled(hwndOwner);

    DlgRunState* prsPrev = PdlgCurrent();
    SheetRun run;
    run.psh = psh;
    run.iLastActive = -1;
    run.psrOuter = psrCurrent;

    // Cleared for all pages up front, because after a refusal FreePages runs over the whole count:
    // if page 2 of 5 refuses, the records of the pages after it must hold null.
    for (int i = 0; i < psh->count; ++i) {
        psh->pages[i].prs = nullptr;
        psh->pages[i].wszTitle = nullptr;
    }
    PROPSHEETPAGEW rgpsp[cPropPagesMax];
    if (!FMakePages(psh, rgpsp)) {
        FreePages(psh, psh->count, nullptr);
        psh->lastPage = psh->startPage;
        return 2;
    }

    if (fMainEnabled)
        ::EnableWindow(hwndMainFrame, FALSE);
    if (fOwnerEnabled)
        ::EnableWindow(hwndOwner, FALSE);
    EnterModalState();
    bool fEndedSaved = DlgEndedFlag();
    DlgSetEndedFlag(false);
    // Set before PropertySheetW, since the pages are initialised and the first one activated
    // inside that call, and their handlers need the run.
    psrCurrent = &run;

    WszArg wCaption(psh->caption ? psh->caption : szProductName);
    PROPSHEETHEADERW psph = {};
    psph.dwSize = sizeof psph;
    // With PSH_MODELESS the call returns the window at once instead of running a loop of its own,
    // so the loop below can add the engine's idle work.
    psph.dwFlags = PSH_MODELESS | PSH_USECALLBACK | PSH_PROPSHEETPAGE | ((psh->flags & psfApplyNow) ? 0 : PSH_NOAPPLYNOW);
    psph.hwndParent = hwndOwner;
    psph.pszCaption = wCaption.Wsz();
    psph.nPages = (UINT)psh->count;
    // A start page outside the count falls back to the first page.
    psph.nStartPage = (UINT)(psh->startPage >= 0 && psh->startPage < psh->count ? psh->startPage : 0);
    psph.ppsp = rgpsp;
    psph.pfnCallback = SheetCallback;
    HWND hwndSheet = (HWND)::PropertySheetW(&psph);
    // Failure can be reported as -1 as well as null, so both are tested.
    if (hwndSheet && hwndSheet != (HWND)-1) {
        run.hwnd = hwndSheet;
        HWND hwndTab = PropSheet_GetTabControl(hwndSheet);
        if (hwndTab && HfontDlgTabs())
            ::SendMessageW(hwndTab, WM_SETFONT, (WPARAM)HfontDlgTabs(), TRUE);
        if (HfontDlg())
            ::SendMessageW(hwndSheet, WM_SETFONT, (WPARAM)HfontDlg(), TRUE);
        FitPagesInSheet(hwndSheet, psh);
        for (int i = 0; i < psh->count; ++i)
            psh->pages[i].hwndSheet = hwndSheet;

        MSG msg;
        for (;;) {
            // A modeless sheet is not destroyed by OK or Cancel; it reports no current page
            // instead. That ends the loop, and the window is destroyed further down.
            if (!PropSheet_GetCurrentPageHwnd(hwndSheet))
                break;
            if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    ::PostQuitMessage((int)msg.wParam);   // the outer loop must see it too
                    break;
                }
                if (PropSheet_IsDialogMessage(hwndSheet, &msg))
                    continue;
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            } else {
                // Idle work is done only with an empty queue, and the loop then sleeps until
                // something new arrives.
                DlgIdle(PropSheet_GetCurrentPageHwnd(hwndSheet));
                ::WaitMessage();
            }
        }
    } else {
        run.result = 2;
    }

    // The owners are enabled before the sheet is destroyed; otherwise the system would find them
    // disabled and could activate a window of another program.
    LeaveModalState();
    if (fOwnerEnabled)
        ::EnableWindow(hwndOwner, TRUE);
    if (fMainEnabled)
        ::EnableWindow(hwndMainFrame, TRUE);
    psh->lastPage = run.iLastActive >= 0 ? run.iLastActive : psh->startPage;
    // Destroying the sheet makes its pages store the position and free their run states. FreePages
    // must follow it, to deal with what no window took over.
    if (run.hwnd && ::IsWindow(run.hwnd))
        ::DestroyWindow(run.hwnd);
    FreePages(psh, psh->count, run.rgfCreated);
    psrCurrent = run.psrOuter;
    DlgSetEndedFlag(fEndedSaved);
    // Comes after the pages are gone, because a page's destruction clears the current dialog when
    // it was the current one.
    DlgSetCurrent(prsPrev);
    if (hwndFocus && ::IsWindow(hwndFocus))
        ::SetFocus(hwndFocus);
    return run.result;
}

// The press is posted to the sheet, so it takes effect when the loop next gets messages and not
// inside this call. Without a running sheet nothing happens.
void DlgPressSheetButton(int key)
{
    HWND hwnd = HwndCurrentSheet();
    if (hwnd)
        PropSheet_PressButton(hwnd, key == dlgKeyOk ? PSBTN_OK : PSBTN_CANCEL);
}
