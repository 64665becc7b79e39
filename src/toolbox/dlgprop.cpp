// dlgprop.cpp: property sheets of dialog-table pages.
#include "toolbox/dlgprop.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/shellsvc.h"
#include "toolbox/strings.h"
#include "toolbox/heap.h"
#include "toolbox/winuni.h"
#include <commctrl.h>
#include <prsht.h>
#include <cstring>

namespace {

// One running sheet; sheets nest through the saved outer run.
struct SheetRun {
    PropSheet* psh = nullptr;
    HWND hwnd = nullptr;
    int result = 2;
    int iLastActive = -1;   // the page record shown last
    SheetRun* psrOuter = nullptr;
};
SheetRun* psrCurrent;

PropSheetPage* PpgOfHwnd(HWND hwndPage) { return (PropSheetPage*)::GetWindowLongPtrW(hwndPage, DWLP_USER); }

int CallPage(PropSheetPage* ppg, int msg)
{
    return ppg->pfn ? ppg->pfn(ppg, msg, 0, 0) : 1;
}

int32_t CallDlgProc(DlgRunState* prs, int msg, int key)
{
    return prs && prs->header.proc ? prs->header.proc(prs, msg, key, 0, 0) : 1;
}

void SetMsgResult(HWND hwnd, LONG_PTR lr) { ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, lr); }

int IndexOfPage(const PropSheet* psh, const PropSheetPage* ppg)
{
    for (int i = 0; i < psh->count; ++i)
        if (&psh->pages[i] == ppg)
            return i;
    return -1;
}

// Page notifications from the sheet.
INT_PTR OnPageNotify(HWND hwnd, PropSheetPage* ppg, const NMHDR* pnm)
{
    DlgRunState* prs = ppg->prs;
    switch (pnm->code) {
    case PSN_SETACTIVE:
        if (psrCurrent)
            psrCurrent->iLastActive = IndexOfPage(psrCurrent->psh, ppg);
        SetMsgResult(hwnd, 0);
        return TRUE;
    case PSN_KILLACTIVE: {
        // A page whose procedure refuses to be left keeps the focus.
        bool fLeave = CallDlgProc(prs, 6, 0) != 0;
        SetMsgResult(hwnd, fLeave ? FALSE : TRUE);
        return TRUE;
    }
    case PSN_APPLY:
        if (psrCurrent)
            psrCurrent->result = 1;
        SetMsgResult(hwnd, CallPage(ppg, pgmAccept) ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
        return TRUE;
    case PSN_RESET:
        if (psrCurrent)
            psrCurrent->result = 2;
        CallPage(ppg, pgmCancel);
        return TRUE;
    case PSN_HELP:
        CallDlgProc(prs, 2, dlgKeyHelp);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK PageDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        PropSheetPage* ppg = (PropSheetPage*)((PROPSHEETPAGEW*)lParam)->lParam;
        ::SetWindowLongPtrW(hwnd, DWLP_USER, (LONG_PTR)ppg);
        if (ppg->prs) {
            ppg->prs->hwnd = hwnd;
            CallDlgProc(ppg->prs, 0, 0);
        }
        return TRUE;
    }
    PropSheetPage* ppg = PpgOfHwnd(hwnd);
    if (!ppg)
        return FALSE;
    switch (msg) {
    case WM_NOTIFY:
        return OnPageNotify(hwnd, ppg, (const NMHDR*)lParam);
    case WM_COMMAND: {
        int i = LOWORD(wParam) - idDlgItemFirst;
        DlgRunState* prs = ppg->prs;
        if (prs && i >= 0 && i < prs->cItems && HIWORD(wParam) == BN_CLICKED)
            CallDlgProc(prs, 2, prs->items[i].key);
        return TRUE;
    }
    case WM_DESTROY:
        if (ppg->prs)
            ppg->prs->hwnd = nullptr;
        return FALSE;
    }
    return FALSE;
}

UINT CALLBACK PageCallback(HWND, UINT msg, PROPSHEETPAGEW* psp)
{
    PropSheetPage* ppg = (PropSheetPage*)psp->lParam;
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

int CALLBACK SheetCallback(HWND, UINT msg, LPARAM lParam)
{
    // The sheet's template: no context-help button.
    if (msg == PSCB_PRECREATE && lParam) {
        DLGTEMPLATE* pdt = (DLGTEMPLATE*)lParam;
        DlgTemplateExHead* pdtx = (DlgTemplateExHead*)lParam;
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

void FreePages(PropSheet* psh, int c)
{
    for (int i = 0; i < c; ++i) {
        PropSheetPage* ppg = &psh->pages[i];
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
    for (int i = 0; i < psh->count; ++i) {
        PropSheetPage* ppg = &psh->pages[i];
        if (!CallPage(ppg, pgmPrepare))
            return false;
        DlgRunState* prs = PrsNewFromTable(ppg->table, ppg->values);
        if (!prs)
            return false;
        prs->sheet = ppg;
        ppg->prs = prs;
        ppg->sheetKey = psh->posKey;
        ppg->wszTitle = WszDupFromSz(ppg->title ? ppg->title : "");
        if (!ppg->wszTitle || !DlgBuildTemplate(prs, true))
            return false;
        PROPSHEETPAGEW& psp = rgpsp[i];
        memset(&psp, 0, sizeof psp);
        psp.dwSize = sizeof psp;
        psp.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE | PSP_HASHELP | PSP_USECALLBACK | PSP_PREMATURE;
        psp.pResource = prs->pTemplate;
        psp.pszTitle = ppg->wszTitle;
        psp.pfnDlgProc = PageDlgProc;
        psp.lParam = (LPARAM)ppg;
        psp.pfnCallback = PageCallback;
    }
    return true;
}

} // namespace

void PropSheetInit(PropSheet* psh)
{
    memset(psh, 0, sizeof *psh);
    psh->caption = szProductName;
}

HWND HwndCurrentSheet() { return psrCurrent ? psrCurrent->hwnd : nullptr; }

int DlgRunPropSheet(PropSheet* psh)
{
    if (!psh || psh->count < 1 || psh->count > cPropPagesMax) {
        if (psh)
            psh->lastPage = psh->startPage;
        return 2;
    }
    HWND hwndOwner = HwndAlertOwner();   // closes the splash too
    HWND hwndFocus = ::GetFocus();
    bool fMainEnabled = hwndMainFrame && ::IsWindowEnabled(hwndMainFrame);
    bool fOwnerEnabled = hwndOwner && hwndOwner != hwndMainFrame && ::IsWindowEnabled(hwndOwner);

    SheetRun run;
    run.psh = psh;
    run.iLastActive = -1;
    run.psrOuter = psrCurrent;

    for (int i = 0; i < psh->count; ++i) {
        psh->pages[i].prs = nullptr;
        psh->pages[i].wszTitle = nullptr;
    }
    PROPSHEETPAGEW rgpsp[cPropPagesMax];
    if (!FMakePages(psh, rgpsp)) {
        FreePages(psh, psh->count);
        psh->lastPage = psh->startPage;
        return 2;
    }

    if (fMainEnabled)
        ::EnableWindow(hwndMainFrame, FALSE);
    if (fOwnerEnabled)
        ::EnableWindow(hwndOwner, FALSE);
    EnterModalState();
    psrCurrent = &run;

    WszArg wCaption(psh->caption ? psh->caption : szProductName);
    PROPSHEETHEADERW psph = {};
    psph.dwSize = sizeof psph;
    psph.dwFlags = PSH_MODELESS | PSH_USECALLBACK | PSH_PROPSHEETPAGE | ((psh->flags & psfApplyNow) ? 0 : PSH_NOAPPLYNOW);
    psph.hwndParent = hwndOwner;
    psph.pszCaption = wCaption.Wsz();
    psph.nPages = (UINT)psh->count;
    psph.nStartPage = (UINT)(psh->startPage >= 0 && psh->startPage < psh->count ? psh->startPage : 0);
    psph.ppsp = rgpsp;
    psph.pfnCallback = SheetCallback;
    HWND hwndSheet = (HWND)::PropertySheetW(&psph);
    if (hwndSheet && hwndSheet != (HWND)-1) {
        run.hwnd = hwndSheet;
        HWND hwndTab = PropSheet_GetTabControl(hwndSheet);
        if (hwndTab && HfontDlg())
            ::SendMessageW(hwndTab, WM_SETFONT, (WPARAM)HfontDlg(), TRUE);
        for (int i = 0; i < psh->count; ++i)
            psh->pages[i].hwndSheet = hwndSheet;

        MSG msg;
        for (;;) {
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
                ::WaitMessage();
            }
        }
    } else {
        run.result = 2;
    }

    LeaveModalState();
    if (fOwnerEnabled)
        ::EnableWindow(hwndOwner, TRUE);
    if (fMainEnabled)
        ::EnableWindow(hwndMainFrame, TRUE);
    psh->lastPage = run.iLastActive >= 0 ? run.iLastActive : psh->startPage;
    if (run.hwnd && ::IsWindow(run.hwnd))
        ::DestroyWindow(run.hwnd);
    FreePages(psh, psh->count);
    psrCurrent = run.psrOuter;
    if (hwndFocus && ::IsWindow(hwndFocus))
        ::SetFocus(hwndFocus);
    return run.result;
}

void DlgPressSheetButton(int key)
{
    HWND hwnd = HwndCurrentSheet();
    if (hwnd)
        PropSheet_PressButton(hwnd, key == dlgKeyOk ? PSBTN_OK : PSBTN_CANCEL);
}
