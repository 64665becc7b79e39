// idletip.cpp: the hover tips over source windows shown from the idle pass, and the yield test
// of background work.
#include "shell/idle.h"
#include "display/swsel.h"
#include "shell/config.h"
#include "shell/main.h"
#include "toolbox/dlg.h"
#include "toolbox/keyinp.h"
#include "toolbox/shellsvc.h"
#include "toolbox/tooltip.h"
#include "toolbox/cmdsvc.h"
#include "toolbox/util.h"
#include <cstdio>

namespace {

constexpr DWORD msTipShown = 14999;
constexpr int dxyHover = 3;

HWND hwndTip;
char szTipShown[600];
DWORD tickTipShown;
RECT rcHover;   // the pointer ± 3 pixels when last examined; empty: none
bool fContextWindowDue;
bool fHelpModeForTest;
PfnHoverHitTest pfnHitTest;
PfnHoverLinkAt pfnLinkAt;

// The zones are the source windows' hit codes.
bool FHitTest(HWND hwnd, POINT pt, int* pzone, int32_t* pln, int* pich)
{
    if (pfnHitTest)
        return pfnHitTest(hwnd, pt, pzone, pln, pich);
    return FSwHoverHitTest(hwnd, pt, pzone, pln, pich);
}

bool FLinkAt(HWND hwnd, int32_t ln, HoverLink* plink)
{
    if (pfnLinkAt)
        return pfnLinkAt(hwnd, ln, plink);
    return FSwHoverLinkAt(hwnd, ln, plink->szPath, sizeof plink->szPath, &plink->ln);
}

bool FHelpMode() { return fHelpModeForTest || CommandSource()->FContextHelpMode(); }

void ShowTipText(const char* szText, POINT ptScreen)
{
    if (!szText[0])
        return;
    hwndTip = HwndShowTip(hwndMainFrame, szText, ptScreen.x, ptScreen.y + 20);
    if (hwndTip) {
        tickTipShown = IdleNow();
        snprintf(szTipShown, sizeof szTipShown, "%s", szText);
    }
}

}  // namespace

const char* SzHoverTipText() { return szTipShown; }
HWND HwndHoverTip() { return hwndTip && ::IsWindow(hwndTip) ? hwndTip : nullptr; }

void CloseHoverTip()
{
    if (hwndTip) {
        if (::IsWindow(hwndTip))
            ::DestroyWindow(hwndTip);
        hwndTip = nullptr;
    }
}

void HoverTipSeesMessage(const MSG* pmsg)
{
    if (!hwndTip)
        return;
    switch (pmsg->message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE: {
        POINT pt;
        if (::GetCursorPos(&pt) && ::PtInRect(&rcHover, pt))
            return;
        break;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_ACTIVATE:
    case WM_MOUSEWHEEL:
        break;
    default:
        if (!FIsMouseDownMsg(pmsg->message) && pmsg->message != WM_NCLBUTTONDOWN && pmsg->message != WM_NCRBUTTONDOWN
            && pmsg->message != WM_NCMBUTTONDOWN)
            return;
    }
    CloseHoverTip();
}

bool FHoverTipDue()
{
    if (!GeneralPrefs().UseSourceTips || HwndHoverTip() || !FIdleAppInForeground())
        return false;
    POINT pt;
    if (!::GetCursorPos(&pt))
        return false;
    return !::PtInRect(&rcHover, pt);
}

void ShowHoverTip()
{
    if (hwndTip && !::IsWindow(hwndTip))
        hwndTip = nullptr;
    if (hwndTip) {
        if (IdleNow() - tickTipShown > msTipShown)
            CloseHoverTip();
        return;
    }
    if (!FHoverTipDue())
        return;
    POINT ptScreen;
    if (!::GetCursorPos(&ptScreen))
        return;
    // The spot counts as examined even over no window: a tip left due would make background
    // work yield at every file until the pointer moved.
    rcHover = RECT{ptScreen.x - dxyHover, ptScreen.y - dxyHover, ptScreen.x + dxyHover + 1, ptScreen.y + dxyHover + 1};
    HWND hwnd = ::WindowFromPoint(ptScreen);
    if (!hwnd)
        return;
    POINT pt = ptScreen;
    ::ScreenToClient(hwnd, &pt);
    int zone = 0, ich = 0;
    int32_t ln = 0;
    if (!FHitTest(hwnd, pt, &zone, &ln, &ich))
        return;   // the relation panels' own tips come with them
    char sz[600] = "";
    switch (zone) {
    case 2:
    case 7:
        if (FHelpMode())
            snprintf(sz, sizeof sz, "Click to select whole lines and double click to select functions.");
        break;
    case 3: {
        HoverLink link = {};
        if (FLinkAt(hwnd, ln, &link)) {
            // An open target names itself with the windows that show it; an unopened one by path.
            snprintf(sz, sizeof sz, "Link to %s at line %d", link.szPath, (int)link.ln + 1);
        }
        break;
    }
    default:
        // Symbol tips and bookmark names come with the lookup tips and the bookmark panel.
        break;
    }
    ShowTipText(sz, ptScreen);
}

bool FBackgroundShouldYield(int level)
{
    if (level >= 2 && (FInModalState() || ::GetCapture()))
        return true;
    if (level > 2 && fContextWindowDue)
        return true;
    return level > 3 && FHoverTipDue();
}

void SetContextWindowDue(bool fDue) { fContextWindowDue = fDue; }
void SetHoverHitTestForTest(PfnHoverHitTest pfn) { pfnHitTest = pfn; }
void SetHoverLinkForTest(PfnHoverLinkAt pfn) { pfnLinkAt = pfn; }
void SetHelpModeForTest(bool fOn) { fHelpModeForTest = fOn; }
