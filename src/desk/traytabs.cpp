// traytabs.cpp: the tab tray: its window and tabs, hosts entering and leaving it, tab clicks,
// its menu and the "Tab Tray" command.
#include "desk/traytabs.h"
#include "shell/main.h"
#include "toolbox/bmp.h"
#include "toolbox/cortab.h"
#include "toolbox/dlgalert.h"
#include "toolbox/gui.h"
#include "toolbox/heap.h"
#include "toolbox/menu.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <cstring>

namespace {
// Keeps a tab for each host added to the tray and turns clicks on the tabs into minimising and
// restoring. rgphost is the master list, with its first cHosts entries in use; each host's tab
// carries the host's address as its user value, so the two are matched by that value and not by
// position. Create must have succeeded before hosts are added or restored, as those methods use
// the tab control without a test. A change of the host list or the tray's visibility ends in
// LayoutMainFrame, because the strip takes its height from the frame.
TrayTabs* ptrayTheOne;
bool fTrayClassRegistered;
bool fCloseHintDue = true;   // the hint of the first "Close" of a run
const int32_t rgCmdTray[] = {Desk::cmdPanelClose, 0};
const char szTrayHint[] =
    "The Tab Tray can be enabled again by selecting Options > Preferences: Display, and clicking 'Tab Tray'.";
} // namespace

void ResetTrayHintForTest() { fCloseHintDue = true; }

void* TrayTabs::operator new(size_t cb, const std::nothrow_t&) noexcept { return PvAllocCb((uint32_t)cb, true); }
void* TrayTabs::operator new(size_t cb)
{
    // This form of new may not answer null, so a failed allocation becomes an exception; the
    // nothrow form above hands the null to Create, which tests for it.
    void* pv = PvAllocCb((uint32_t)cb, true);
    if (!pv)
        throw std::bad_alloc();
    return pv;
}
void TrayTabs::operator delete(void* pv) noexcept { FreePv(pv); }

TrayTabs::TrayTabs() : ptabs(nullptr), hfont(nullptr), himl(nullptr), cHosts(0), rgphost{} {}

TrayTabs::~TrayTabs()
{
    // A half-made tray that Create gives up was never stored here, so only the tray on record
    // clears the pointer.
    if (ptrayTheOne == this)
        ptrayTheOne = nullptr;
    if (himl)
        ::ImageList_Destroy(himl);
    himl = nullptr;
}

TrayTabs* TrayTabs::Get() { return ptrayTheOne; }

TrayTabs* TrayTabs::Create()
{
    if (ptrayTheOne)
        return ptrayTheOne;
    auto p = new (std::nothrow) TrayTabs;
    if (!p)
        return nullptr;
    // The class is registered once and the result kept; after a failure the next Create tries
    // again.
    if (!fTrayClassRegistered)
        fTrayClassRegistered = FRegisterWinClass(L"cor_traytabs", 0, nullptr, nullptr, nullptr, 0);
    HWND hwndFrame = deskMgr.hwndFrame ? deskMgr.hwndFrame : hwndMainFrame;
    RECT rc = {0, 0, 1, 1};
    if (!fTrayClassRegistered || !hwndFrame
        || !p->CreateRc(L"cor_traytabs", "", &rc, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, hwndFrame)) {
        delete p;
        return nullptr;
    }
    p->ptabs = CorTabControl::Create(p->hwnd);
    HBITMAP hbmp = p->ptabs ? HbmpLoadNamed("bmpFtpBrowse") : nullptr;
    int cx = 0, cy = 0;
    // The bitmap is loaded just to learn the size of a tab image, so it can be released before the
    // image list is made.
    bool fSized = hbmp && FGetBitmapSize(hbmp, &cx, &cy);
    if (hbmp)
        BmpReleaseNamed(hbmp);
    p->himl = fSized ? ::ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, 2, 2) : nullptr;
    if (!p->himl) {
        p->DestroySelf();
        return nullptr;
    }
    p->ptabs->SetContextMenu(rgCmdTray);
    p->ptabs->SetCloseButtons(2);
    // Borrowed from screenInfo: the destructor frees the image list but leaves this font alone.
    p->hfont = screenInfo.hfontUi;
    if (p->hfont)
        ::SendMessageW(p->ptabs->hwnd, WM_SETFONT, (WPARAM)p->hfont, FALSE);
    p->ptabs->SetImageList(p->himl);
    ::ShowWindow(p->ptabs->hwnd, SW_SHOWNA);
    // Stored only when all parts exist, so Get does not give out a half-built tray, and before
    // Show, so the layout it starts can already find the tray.
    ptrayTheOne = p;
    p->Show(true);
    return p;
}

void TrayTabs::Show(bool fShow)
{
    ::ShowWindow(hwnd, fShow ? SW_SHOWNA : SW_HIDE);
    LayoutMainFrame();
}

int TrayTabs::TabCount() const { return ptabs ? ptabs->TabCount() : 0; }

bool TrayTabs::FHasHost(const Desk::Floater* phost) const
{
    for (int i = 0; i < cHosts; ++i)
        if (rgphost[i] == phost)
            return true;
    return false;
}

int TrayTabs::DyWanted() const
{
    // IsWindowVisible is also false while a parent is hidden, so the strip asks for no height then
    // either.
    if (!hwnd || !::IsWindowVisible(hwnd) || !ptabs)
        return 0;
    SIZE size;
    ptabs->CalcSize(&size);
    return size.cy;
}

// Where a new tab would go: right of the last one and as wide, or an inch at the tray's left.
void TrayTabs::GetSlotAfterLastTab(RECT* prc)
{
    RECT rcTray;
    ::GetWindowRect(hwnd, &rcTray);
    int n = TabCount();
    RECT rcTab;
    if (n > 0 && ptabs->GetTabRect(n - 1, &rcTab)) {
        ::MapWindowPoints(ptabs->hwnd, nullptr, (POINT*)&rcTab, 2);
        // Worked in screen coordinates: with the last tab from 200 to 300, the slot runs from 300
        // to 400.
        int dx = rcTab.right - rcTab.left;
        *prc = RECT{rcTab.right, rcTab.top, rcTab.right + dx, rcTab.bottom};
    } else {
        *prc = RECT{rcTray.left, rcTray.top, rcTray.left + screenInfo.dpiX, rcTray.bottom};
    }
}

bool TrayTabs::AddHost(Desk::Floater* phost, bool fAnimate)
{
    if (!phost || !phost->hwnd)
        return false;
    if (!::IsWindowVisible(hwnd))
        Show(true);
    RECT rcHost;
    ::GetWindowRect(phost->hwnd, &rcHost);
    if (FHasHost(phost)) {
        int iTab = ptabs->FindUserValue((intptr_t)phost);
        RECT rcTab;
        if (fAnimate && iTab >= 0 && ptabs->GetTabRect(iTab, &rcTab)) {
            ::MapWindowPoints(ptabs->hwnd, nullptr, (POINT*)&rcTab, 2);
            phost->AnimateRect(&rcHost, &rcTab, false, false);
        }
        return false;
    }
    if (cHosts >= cHostsMax)
        return false;
    // The animation comes before the tab is made, so its target is the computed slot and not a
    // real tab.
    if (fAnimate) {
        RECT rcSlot;
        GetSlotAfterLastTab(&rcSlot);
        phost->AnimateRect(&rcHost, &rcSlot, false, false);
    }
    rgphost[cHosts++] = phost;
    RebuildTabs();
    LayoutMainFrame();
    return true;
}

void TrayTabs::RestoreHost(Desk::Floater* phost, bool fAnimate)
{
    if (!phost || !phost->hwnd)
        return;
    if (!::IsWindowVisible(hwnd))
        Show(true);
    int iTab = ptabs->FindUserValue((intptr_t)phost);
    RECT rcTab, rcHost;
    ::GetWindowRect(phost->hwnd, &rcHost);
    if (fAnimate && iTab >= 0 && ptabs->GetTabRect(iTab, &rcTab)) {
        ::MapWindowPoints(ptabs->hwnd, nullptr, (POINT*)&rcTab, 2);
        phost->AnimateRect(&rcTab, &rcHost, false, true);
    }
    // This does not depend on a tab: a host without one, or a call without fAnimate, is shown with
    // no animation.
    phost->ShowHost(true);
}

void TrayTabs::RemoveHost(Desk::Floater* phost)
{
    int i = 0;
    while (i < cHosts && rgphost[i] != phost)
        ++i;
    if (i >= cHosts)
        return;
    // With four hosts and i at 1, two pointers move down one place and the last slot is then
    // cleared.
    memmove(&rgphost[i], &rgphost[i + 1], sizeof(rgphost[0]) * (size_t)(cHosts - i - 1));
    rgphost[--cHosts] = nullptr;
    if (ptabs) {
        int iTab = ptabs->FindUserValue((intptr_t)phost);
        if (iTab >= 0)
            ptabs->DeleteTab(iTab);
    }
    // Emptied with the last host only. Taking out a single image earlier would shift the image
    // numbers that the remaining tabs hold.
    if (cHosts == 0 && himl)
        ::ImageList_RemoveAll(himl);
    LayoutMainFrame();
}

void TrayTabs::RedrawHostTab(Desk::Floater* phost)
{
    int iTab = ptabs ? ptabs->FindUserValue((intptr_t)phost) : -1;
    RECT rc;
    if (iTab >= 0 && ptabs->GetTabRect(iTab, &rc))
        ::InvalidateRect(ptabs->hwnd, &rc, FALSE);
}

void TrayTabs::RebuildTabs()
{
    if (!ptabs)
        return;
    // The blank tab has user value 0 and no entry in rgphost, so it has to be noted before the
    // tabs are deleted, or it would be lost.
    bool fBlank = ptabs->FindUserValue(0) >= 0;
    ptabs->DeleteAllTabs();
    if (himl)
        ::ImageList_RemoveAll(himl);
    if (fBlank)
        ptabs->InsertTab(-1, " ", -1, 0);
    for (int i = 0; i < cHosts; ++i) {
        Desk::Floater* phost = rgphost[i];
        Desk::Palette* ppal = phost->ActivePanel();
        int image = ppal && ppal->szBitmap && himl ? ImageListAddBitmapRes(himl, ppal->szBitmap) : -1;
        ptabs->InsertTab(-1, phost->szCapTitle ? phost->szCapTitle : "", image, (intptr_t)phost);
    }
    ptabs->Repaint();
}

void TrayTabs::AddBlankTab()
{
    if (!ptabs || ptabs->FindUserValue(0) >= 0)
        return;
    ptabs->InsertTab(0, " ", -1, 0);
    // Show lays out the frame itself, so the direct call is needed only when the tray is visible
    // already.
    if (!::IsWindowVisible(hwnd))
        Show(true);
    else
        LayoutMainFrame();
}

void TrayTabs::RemoveBlankTab()
{
    int i = ptabs ? ptabs->FindUserValue(0) : -1;
    if (i >= 0) {
        ptabs->DeleteTab(i);
        LayoutMainFrame();
    }
}

LRESULT TrayTabs::OnNotify(int, NMHDR* pnmh)
{
    if (!pnmh || !ptabs || pnmh->hwndFrom != ptabs->hwnd)
        return Forward();
    int code = (int)pnmh->code;
    if (code == tcnSelChange) {
        auto phost = (Desk::Floater*)ptabs->GetSelectedUser();
        // The user value is used as a pointer only after it is found in the host list. Docked
        // hosts are left alone.
        if (phost && phost != (Desk::Floater*)-1 && FHasHost(phost) && !phost->FIsDocked()) {
            if (phost->fMinimized) {
                phost->SetMinimized(false);
                // Restoring can change the host list, so membership is tested again before phost
                // is used.
                if (FHasHost(phost))
                    if (Desk::Palette* ppal = phost->ActivePanel())
                        ppal->Activate();
            } else {
                phost->SetMinimized(true);
            }
        }
    } else if (code == tcnClose) {
        auto phost = (Desk::Floater*)ptabs->GetTabUser((int)pnmh->idFrom);
        // The blank tab's 0 and a host no longer listed both end here with nothing closed.
        if (phost && FHasHost(phost))
            phost->Close();
    }
    return 0;
}

LRESULT TrayTabs::OnCommand(int code, int id, HWND hwndCtl)
{
    if (id != Desk::cmdPanelClose)
        return Forward();
    Show(false);
    if (fCloseHintDue && !::IsWindowVisible(hwnd))
        AlertInfo(szTrayHint);
    fCloseHintDue = false;
    (void)code, (void)hwndCtl;
    return 0;
}

void TrayTabs::ShowContextMenu() { TrackCommandPopup(hwnd, rgCmdTray); }

LRESULT TrayTabs::OnRButtonUp(UINT, int, int)
{
    ShowContextMenu();
    return 0;
}

LRESULT TrayTabs::OnParentNotify(UINT event, UINT idChild, LPARAM lp)
{
    (void)idChild, (void)lp;
    if (event == WM_RBUTTONUP) {
        ShowContextMenu();
        return 0;
    }
    return Forward();
}

LRESULT TrayTabs::OnSize(UINT, int cx, int)
{
    if (ptabs) {
        SIZE size;
        ptabs->CalcSize(&size);
        ::SetWindowPos(ptabs->hwnd, nullptr, 0, 0, cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

LRESULT TrayTabs::OnEraseBkgnd(HDC hdc)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    FillThemeBack(hdc, &rc);
    // 1 tells Windows that the background is painted, so it does no erasing of its own.
    return 1;
}

int TabTrayCmd(int)
{
    TrayTabs* ptray = TrayTabs::Get();
    if (!ptray)
        return 2;
    // The new state comes from the window and not from a flag, so a tray hidden through its menu
    // is shown by the next call.
    ptray->Show(!::IsWindowVisible(ptray->hwnd));
    LayoutMainFrame();
    return 0;
}
