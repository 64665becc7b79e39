// desklay.cpp: the desk manager: start-up, the host list, key pre-translation, modal disabling,
// the desk's preferences, the layout-changed flag and the "PanelArea" element.
#include "desk/desklay.h"
#include "desk/traytabs.h"
#include "desk/deskgeom.h"
#include "desk/deskzone.h"
#include "display/overconf.h"
#include "shell/main.h"
#include "toolbox/erc.h"
#include "toolbox/menu.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include "toolbox/win.h"
#include "toolbox/xmldoc.h"
#include <cstring>
#include <memory>
#include <vector>

// The one manager object: the modal hook, the start-up call and the preferences at the end of the
// file all work through it.
DeskMgr deskMgr;

namespace {
// Raised by MarkLayoutChanged together with the manager's own fLayoutChanged. Saving or loading a
// layout clears only the member; this flag stays up until ClearLayoutDirty is called.
bool fLayoutDirty;
bool fClassesRegistered;
// Set by the constructor of the desk's static data: Init refuses to run before it.
struct DeskStatic {
    bool fReady = true;
} deskStatic;

// The order is the index: Init loads entry i into rghcur[i], so moving a name here changes which
// cursor that slot holds.
const char* const rgszCursor[8] = {"Float_Top", "Float_Bottom", "Float_Left", "Float_Right",
                                   "HorzSplit", "VertSplit",    "FourWay",   "DockVert"};

// A plain function, because SetModalStateHook takes a callback and not a method; FInitDeskMgr
// installs it.
void EnableHostsForModalState(bool fEnable) { deskMgr.EnableAll(fEnable); }

// Case is ignored, and a node without a name matches nothing.
bool FNameIs(const XmlNode* pnode, const char* sz) { return pnode->name && _stricmp(pnode->name, sz) == 0; }
} // namespace

void SetLayoutDirty() { fLayoutDirty = true; }
bool FLayoutDirty() { return fLayoutDirty; }
void ClearLayoutDirty() { fLayoutDirty = false; }

bool FRegisterDeskClasses()
{
    if (fClassesRegistered)
        return true;
    // The flag goes up only when all four registrations succeed. The && chain stops at the first
    // failure, and the next call then starts again from the first class.
    fClassesRegistered = FRegisterWinClass(L"cor_deskpalhost", CS_DBLCLKS | CS_SAVEBITS, nullptr, nullptr, nullptr, 0)
        && FRegisterWinClass(L"cor_deskpalette", CS_DBLCLKS, nullptr, nullptr, nullptr, 0)
        && FRegisterWinClass(L"cor_desktoolbar", 0, nullptr, nullptr, nullptr, 0)
        && FRegisterWinClass(L"cor_dockzone", 0, nullptr, nullptr, nullptr, 0);
    return fClassesRegistered;
}

// fInited is set on the last step, after the classes are registered and all four zones exist. The
// sizes are worked out before the zones are created.
bool DeskMgr::Init(HWND hwndFrameIn, HINSTANCE hinstIn, void*, HWND hwndWorkAreaIn)
{
    if (!deskStatic.fReady)
        return false;
    DefaultPanelFontColor().InitDefault();
    hwndFrame = hwndFrameIn;
    hinst = hinstIn;
    hwndWorkArea = hwndWorkAreaIn;
    // The splitter is at least 3 pixels wide. At 96 dpi with a dxUiSpace of 2, dxSplitter is 3,
    // dxMin 96 and dyMin 48, so a zone's minimum is 99 across and 51 down.
    dxSplitter = MaxInt(screenInfo.dxUiSpace, 3);
    dxMin = screenInfo.dpiX;
    dyMin = screenInfo.dpiY / 2;
    dxZoneMin = dxMin + dxSplitter;
    dyZoneMin = dyMin + dxSplitter;
    // A desk of at most 1 by 1 means "not laid out yet": OnFrameResized tests rcDeskPrev for this
    // and then scales nothing.
    rcDesk = RECT{0, 0, 1, 1};
    rcDeskClient = rcFrame = rcDeskPrev = rcWorkSaved = RECT{};
    if (!FRegisterDeskClasses())
        return false;
    // The desk's cursors belong to dragging; a missing one leaves the arrow.
    for (int i = 0; i < 8; ++i) {
        wchar_t wsz[32];
        CchWszFromSz(rgszCursor[i], wsz, 32);
        rghcur[i] = hinst ? ::LoadCursorW(hinst, wsz) : nullptr;
    }
    cMoveNesting = cLoading = cZoneLoading = 0;
    // All slots are cleared before the first Create, so a failure part way leaves null in the
    // later ones, which the layout methods test for.
    for (Desk::DockZone*& pz : rgpzone)
        pz = nullptr;
    static const int rgtypeCreate[4] = {Desk::sideTop, Desk::sideBottom, Desk::sideLeft, Desk::sideRight};
    for (int type : rgtypeCreate)
        if (!(rgpzone[type] = Desk::DockZone::Create(type, hwndFrame)))
            return false;
    fInited = true;
    return true;
}

// A zone goes with its frame: the desk is not laid out again until the next Init.
void DeskMgr::ForgetZone(const Desk::DockZone* pzone)
{
    for (Desk::DockZone*& pz : rgpzone)
        if (pz == pzone) {
            pz = nullptr;
            fInited = false;
        }
    // Hosts may outlive the zone, so their pointers to it are cleared as well.
    for (int i = 0; i < cHosts; ++i)
        if (rgphost[i]->pzone == pzone)
            rgphost[i]->pzone = nullptr;
}

void DeskMgr::CloseAllHosts()
{
    // Works from the end of the list, as DestroySelf shortens it. The count must fall on each pass
    // or the loop would not end.
    while (cHosts > 0) {
        Desk::Floater* p = rgphost[cHosts - 1];
        int cBefore = cHosts;
        p->DestroySelf();
        if (cHosts == cBefore)   // never happens: a host leaves the list as it goes
            RemoveHost(p);
    }
    for (Desk::DockZone* pz : rgpzone)
        if (pz)
            pz->Collapse();
    LayoutWorkArea();
    LayoutMainFrame();
}

// Hosts are asked in list order, and the first to take the message keeps it from the rest.
bool DeskMgr::PreTranslateMessage(MSG* pmsg)
{
    for (int i = 0; i < cHosts; ++i)
        if (rgphost[i]->PreTranslateMessage(pmsg))
            return true;
    return false;
}

namespace {

// IsWindowVisible also looks at the parents, so a host inside a hidden window counts as not shown.
bool FHostShown(const Desk::Floater* p) { return p->hwnd && ::IsWindowVisible(p->hwnd); }

} // namespace

// The panel is still in a host of the list: an update may have closed another panel or host.
bool DeskMgr::FPanelLive(const Desk::Palette* ppal) const
{
    for (int i = 0; i < cHosts; ++i)
        if (rgphost[i]->IndexOfPanel(ppal) >= 0)
            return true;
    return false;
}

// Runs in four steps: drop hidden empty hosts, ask each host through BeforeUpdate, gather the
// panels, then update them by priority. False means that a host refused or that idle work was
// interrupted; the next call starts afresh, as the fUpdated marks are reset.
bool DeskMgr::UpdatePanels(bool fAll, bool fIdle)
{
    // The index moves on only past a host that stays. After a removal the next host has slid into
    // slot i, and stepping on would miss it.
    for (int i = 0; i < cHosts;) {
        Desk::Floater* p = rgphost[i];
        if (FHostShown(p) || p->cPanels > 0 || (p->flags & Desk::hfKeep)) {
            ++i;
            continue;
        }
        int cBefore = cHosts;
        p->DestroySelf();
        if (cHosts == cBefore)
            RemoveHost(p);
    }
    for (int i = 0; i < cHosts; ++i)
        if (!rgphost[i]->BeforeUpdate(fAll, fIdle))
            return false;
    // The chain is kept as an array: a panel's update may destroy others, which are then skipped.
    static Desk::Palette* rgchain[cHostsMax * Desk::cPanelsMax];
    int cChain = 0;
    for (int i = 0; i < cHosts; ++i) {
        Desk::Floater* p = rgphost[i];
        if (!FHostShown(p))
            continue;
        // A plain idle pass takes just the active panel of each shown host; with fAll, or outside
        // idle time, its other panels are taken too.
        if (fIdle && !fAll) {
            if (Desk::Palette* pactive = p->ActivePanel())
                rgchain[cChain++] = pactive;
        } else {
            for (int k = 0; k < p->cPanels; ++k)
                rgchain[cChain++] = p->rgppal[k];
        }
    }
    // The marks are reset and the panels linked in gathering order. pchainUpdate holds the head
    // only while this method runs, and both ways out below clear it.
    for (int k = 0; k < cChain; ++k) {
        rgchain[k]->fUpdated = false;
        rgchain[k]->pnextUpdate = k + 1 < cChain ? rgchain[k + 1] : nullptr;
    }
    pchainUpdate = cChain ? rgchain[0] : nullptr;
    // Each round picks the highest priority not yet updated, reading the priorities anew. Ties go
    // to the earlier panel, and zero or less is not updated. With priorities 5, 0, 9, 5 the third
    // panel runs first, then the first, then the fourth, and the last round finds nothing.
    for (int n = 0; n < cChain; ++n) {
        Desk::Palette* pbest = nullptr;
        for (int k = 0; k < cChain; ++k) {
            Desk::Palette* p = rgchain[k];
            if (p && !p->fUpdated && p->updatePriority > 0 && (!pbest || p->updatePriority > pbest->updatePriority))
                pbest = p;
        }
        if (!pbest)
            continue;
        // Marked before the call, since the panel may be gone when Update returns and pbest must
        // not be touched after it.
        pbest->fUpdated = true;
        // The counter tells cheaply whether something left during the update. Only if it changed
        // is the whole chain checked and dead entries set to null, which the search above skips.
        uint32_t cLeftBefore = cPanelsLeft;
        EnterBackgroundWork();
        pbest->Update(fAll, fIdle);
        LeaveBackgroundWork();
        if (cLeftBefore != cPanelsLeft)
            for (int k = 0; k < cChain; ++k)
                if (rgchain[k] && !FPanelLive(rgchain[k]))
                    rgchain[k] = nullptr;
        // The message queue gets its chance between panels, not within one, and only in idle time.
        if (fIdle && FCheckInterruptIf(true)) {
            pchainUpdate = nullptr;
            return false;
        }
    }
    pchainUpdate = nullptr;
    return true;
}

bool DeskMgr::FFocusInHost() const
{
    HWND hwnd = ::GetFocus();
    // GetFocus knows only this thread's focus, so with the application in the background the
    // frame's last active popup is the starting point.
    if (!FAppInForeground() && hwndFrame)
        hwnd = ::GetLastActivePopup(hwndFrame);
    // The focus is usually on a control deep inside a host, so each parent is tried in turn.
    // GA_PARENT does not go on to an owner window.
    for (; hwnd; hwnd = ::GetAncestor(hwnd, GA_PARENT))
        if (IndexOfHwnd(hwnd) >= 0)
            return true;
    return false;
}

// A null handle would match a host that has no window, so the caller must rule out null first, as
// FFocusInHost does in its loop condition.
int DeskMgr::IndexOfHwnd(HWND hwnd) const
{
    for (int i = 0; i < cHosts; ++i)
        if (rgphost[i]->hwnd == hwnd)
            return i;
    return -1;
}

void DeskMgr::UpdateCommandStates()
{
    for (int i = 0; i < cHosts; ++i)
        rgphost[i]->UpdateCommandStates();
}

// Only the panel that owns the window sets the menu check; a window that belongs to no panel
// leaves the menu as it was.
void DeskMgr::ToolbarCommandState(HWND hwnd)
{
    for (int i = 0; i < cHosts; ++i)
        for (int k = 0; k < rgphost[i]->cPanels; ++k)
            if (rgphost[i]->rgppal[k]->hwnd == hwnd) {
                CheckMenuCommand(Desk::cmdPanelToolbar, rgphost[i]->rgppal[k]->fViewToolbar);
                return;
            }
}

void DeskMgr::RelayoutPanels()
{
    for (int i = 0; i < cHosts; ++i)
        for (int k = 0; k < rgphost[i]->cPanels; ++k)
            rgphost[i]->rgppal[k]->LayoutToolbar(nullptr);
}

void DeskMgr::SetTransparencyOption(bool f)
{
    // Stored before the loop, because ChooseCaptionToolbar is not passed the new value.
    fTransparencyOption = f;
    for (int i = 0; i < cHosts; ++i)
        rgphost[i]->ChooseCaptionToolbar();
}

void DeskMgr::RemoveTransparency()
{
    for (int i = 0; i < cHosts; ++i) {
        Desk::Floater* p = rgphost[i];
        p->SetTransparency(0);
        RECT rc;
        ::GetWindowRect(p->hwnd, &rc);
        SIZE mn, mx;
        p->GetSizeLimits(&mn, &mx);
        // Opaque hosts must meet their minimum size again. Only the right and bottom edges move
        // and a side that is long enough stays: 200 by 40 with a minimum of 150 by 60 becomes 200
        // by 60.
        if (rc.right - rc.left < mn.cx || rc.bottom - rc.top < mn.cy) {
            rc.right = rc.left + MaxInt(rc.right - rc.left, mn.cx);
            rc.bottom = rc.top + MaxInt(rc.bottom - rc.top, mn.cy);
            p->SetScreenRect(&rc, true);
        }
    }
}

void DeskMgr::RedrawAll()
{
    for (int i = 0; i < cHosts; ++i)
        RedrawWindowAll(rgphost[i]->hwnd);
}

void DeskMgr::KeepHostsReachable()
{
    for (int i = 0; i < cHosts; ++i)
        rgphost[i]->KeepReachable();
}

void DeskMgr::EnableAll(bool f)
{
    for (int i = 0; i < cHosts; ++i)
        if (rgphost[i]->hwnd)
            ::EnableWindow(rgphost[i]->hwnd, f);
}

void DeskMgr::MarkLayoutChanged()
{
    fLayoutChanged = true;
    SetLayoutDirty();
}

// Refuses null, a full list and a host already listed, so a host is never in the list twice and
// RemoveHost need take out only one entry.
bool DeskMgr::AddHost(Desk::Floater* phost)
{
    if (!phost || cHosts >= cHostsMax || IndexOfHost(phost) >= 0)
        return false;
    rgphost[cHosts++] = phost;
    return true;
}

// Takes the host off the list without destroying it; a host not listed is ignored. With five hosts
// and i = 1, three pointers move down and the freed last slot becomes null.
void DeskMgr::RemoveHost(Desk::Floater* phost)
{
    int i = IndexOfHost(phost);
    if (i < 0)
        return;
    // This count only goes up; UpdatePanels compares it before and after each panel's update.
    ++cPanelsLeft;
    memmove(&rgphost[i], &rgphost[i + 1], sizeof(rgphost[0]) * (size_t)(cHosts - i - 1));
    rgphost[--cHosts] = nullptr;
}

// The match is exact, with case, and the first host in the list wins.
Desk::Floater* DeskMgr::FindHost(const char* szId) const
{
    if (!szId)
        return nullptr;
    for (int i = 0; i < cHosts; ++i)
        if (strcmp(rgphost[i]->szId, szId) == 0)
            return rgphost[i];
    return nullptr;
}

int DeskMgr::IndexOfZone(const Desk::DockZone* pzone) const
{
    // The null test matters: a zone slot may itself be null and would otherwise match a null
    // argument.
    for (int k = 0; k < 4; ++k)
        if (pzone && rgpzone[k] == pzone)
            return k;
    return -1;
}

void DeskMgr::DockHostByName(const char* szId, int side)
{
    Desk::Floater* phost = FindHost(szId);
    if (!phost || !phost->hwnd)
        return;
    // A side out of range falls back to the bottom. The test relies on sideLeft being the lowest
    // side value and sideRight the highest.
    if (side < Desk::sideLeft || side > Desk::sideRight)
        side = Desk::sideBottom;
    Desk::DockZone* pz = Zone(side);
    if (!pz)
        return;
    // A host docked in another zone leaves it first; one already visible in the wanted zone is
    // left alone, and the layout is not marked as changed.
    if (phost->pzone && phost->pzone != pz)
        phost->Undock();
    else if (phost->pzone == pz && phost->FInZoneWindow() && ::IsWindowVisible(phost->hwnd))
        return;
    // Remembers the floating place in screen coordinates. A host that still counts as docked keeps
    // the box it had, so a docked rectangle does not overwrite it.
    if (!phost->FIsDocked()) {
        RECT rc;
        ::GetWindowRect(phost->hwnd, &rc);
        phost->boxPredock = Xywh{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
    }
    Desk::DockAtZoneEdge(phost, pz);
    LayoutMainFrame();
    MarkLayoutChanged();
}

int DeskMgr::IndexOfHost(const Desk::Floater* phost) const
{
    for (int i = 0; i < cHosts; ++i)
        if (rgphost[i] == phost)
            return i;
    return -1;
}

// The rectangle comes in the frame's client coordinates and is kept that way; OnFrameResized gets
// it in screen coordinates.
void DeskMgr::SetDeskRect(const RECT* prcClient)
{
    rcDeskClient = *prcClient;
    ReapplyDeskRect();
}

// When the frame moves, the same client rectangle lands elsewhere on the screen, so it is mapped
// again on each call.
void DeskMgr::ReapplyDeskRect()
{
    RECT rc = rcDeskClient;
    if (hwndFrame)
        ::MapWindowPoints(hwndFrame, nullptr, (POINT*)&rc, 2);
    OnFrameResized(&rc);
}

void DeskMgr::OnFrameResized(const RECT* prc)
{
    // A minimised frame is ignored before anything is stored, so the restored size is compared
    // with the last real one.
    if (hwndFrame && ::IsIconic(hwndFrame))
        return;
    if (hwndFrame)
        ::GetWindowRect(hwndFrame, &rcFrame);
    RECT rcBefore = rcDeskPrev;
    rcDesk = *prc;
    // Tells the first layout from a move and from a true resize. From 1000 by 700 to the same size
    // elsewhere is a move; any other size sends the zones through scaling.
    bool fFirst = rcBefore.right - rcBefore.left <= 1 && rcBefore.bottom - rcBefore.top <= 1;
    bool fSameSize = !fFirst && rcBefore.right - rcBefore.left == prc->right - prc->left
        && rcBefore.bottom - rcBefore.top == prc->bottom - prc->top;
    if (fSameSize) {
        // Only moved: the docked rectangles and the zones' own follow the frame.
        for (int i = 0; i < cHosts; ++i)
            if (rgphost[i]->FIsDocked())
                rgphost[i]->NoteWindowRect();
        for (Desk::DockZone* pz : rgpzone)
            if (pz)
                pz->NoteRect();
    } else {
        RECT rgrc[4];
        bool fZones = true;
        for (int k = 0; k < 4; ++k) {
            if (!rgpzone[k]) {
                fZones = false;
                break;
            }
            ::GetWindowRect(rgpzone[k]->hwnd, &rgrc[k]);
        }
        // Scaling needs both an old and a new desk, so the first layout skips it and only arranges
        // the zones as they are.
        if (fZones && !fFirst) {
            Desk::MapZoneRects(rgrc, &rcBefore, &rcDesk, dxZoneMin, dyZoneMin, dxSplitter);
            for (int k = 0; k < 4; ++k) {
                // The mapping was done in screen coordinates, but a child window is placed in its
                // parent's client coordinates.
                RECT rc = rgrc[k];
                ::MapWindowPoints(nullptr, hwndFrame, (POINT*)&rc, 2);
                PlaceChildWindow(rgpzone[k]->hwnd, &rc);
            }
        }
        if (fZones)
            LayoutZones(true);
    }
    // Becomes the "before" rectangle of the next call, so it is stored only after the zones have
    // been scaled from the old one.
    rcDeskPrev = rcDesk;
    LayoutWorkArea();
    MarkLayoutChanged();
}

// Needs all four zones and does nothing if one is missing. Each zone keeps its present thickness,
// and LayoutZoneRects fits the four into the desk.
void DeskMgr::LayoutZones(bool fScale)
{
    for (Desk::DockZone* pz : rgpzone)
        if (!pz)
            return;
    // Raised while the zones are placed and lowered before the closing LayoutWorkArea, which does
    // nothing while FLoading() is true.
    ++cLoading;
    int rgThick[4];
    for (int k = 0; k < 4; ++k) {
        RECT rc;
        rgpzone[k]->WindowRectClient(&rc);
        // Thickness is measured across the zone: a vertical zone of 200 by 600 gives 200, a
        // horizontal one of 600 by 150 gives 150.
        rgThick[k] = rgpzone[k]->vertical ? rc.right - rc.left : rc.bottom - rc.top;
    }
    RECT rgrc[4];
    Desk::LayoutZoneRects(&rcDeskClient, rgThick, dxSplitter, rgrc);
    static const int rgorder[4] = {Desk::sideTop, Desk::sideBottom, Desk::sideLeft, Desk::sideRight};
    for (int k : rgorder) {
        PlaceChildWindow(rgpzone[k]->hwnd, &rgrc[k]);
        rgpzone[k]->OnResized(fScale);
    }
    --cLoading;
    LayoutWorkArea();
}

// The work area is what the zones leave free. With the left zone ending at 200, the top at 50, the
// right starting at 800 and the bottom at 600, it is {200, 50, 800, 600}. Without all four zones
// it fills the desk.
void DeskMgr::LayoutWorkArea()
{
    if (FLoading() || !hwndWorkArea)
        return;
    RECT rc = rcDeskClient;
    if (rgpzone[0] && rgpzone[1] && rgpzone[2] && rgpzone[3]) {
        RECT rcL, rcT, rcR, rcB;
        rgpzone[Desk::sideLeft]->WindowRectClient(&rcL);
        rgpzone[Desk::sideTop]->WindowRectClient(&rcT);
        rgpzone[Desk::sideRight]->WindowRectClient(&rcR);
        rgpzone[Desk::sideBottom]->WindowRectClient(&rcB);
        rc = RECT{rcL.right, rcT.bottom, rcR.left, rcB.top};
        // Zones that overlap would give a negative size; the work area shrinks to nothing instead.
        if (rc.right < rc.left)
            rc.right = rc.left;
        if (rc.bottom < rc.top)
            rc.bottom = rc.top;
    }
    PlaceChildWindow(hwndWorkArea, &rc);
}

// Moves the hosts whose fPendingMove is set to rcPending, in one batch if possible. Moving windows
// sends messages that may lead back here, so a nested call returns at once.
void DeskMgr::ApplyPendingMoves()
{
    if (cMoveNesting > 0)
        return;
    ++cMoveNesting;
    int c = 0;
    for (int i = 0; i < cHosts; ++i)
        if (rgphost[i]->fPendingMove && FHostShown(rgphost[i]))
            ++c;
    HDWP hdwp = c ? ::BeginDeferWindowPos(c) : nullptr;
    for (int i = 0; i < cHosts; ++i) {
        Desk::Floater* p = rgphost[i];
        if (!p->fPendingMove || !FHostShown(p))
            continue;
        RECT rc = p->rcPending;
        // rcPending is in screen coordinates; a child host is placed relative to its parent, a
        // floating one takes the rectangle as it is.
        if (HWND hwndParent = (::GetWindowLongW(p->hwnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(p->hwnd) : nullptr)
            ::MapWindowPoints(nullptr, hwndParent, (POINT*)&rc, 2);
        // Erased at their next paint, not once for each sibling moved after them.
        const UINT swp = SWP_NOZORDER | SWP_NOACTIVATE | SWP_DEFERERASE;
        if (hdwp)
            hdwp = ::DeferWindowPos(hdwp, p->hwnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, swp);
        if (!hdwp)   // out of deferral: the rest move one by one
            ::SetWindowPos(p->hwnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, swp);
    }
    if (hdwp)
        ::EndDeferWindowPos(hdwp);
    // Done after EndDeferWindowPos, because the batched windows move only there and NoteWindowRect
    // would otherwise see the old places. Hidden hosts drop their flag too, so no old move is left
    // for later.
    for (int i = 0; i < cHosts; ++i)
        if (rgphost[i]->fPendingMove) {
            rgphost[i]->fPendingMove = false;
            rgphost[i]->NoteWindowRect();
        }
    --cMoveNesting;
}

namespace {

struct MonitorList {
    std::vector<RECT> rgrc;
};

BOOL CALLBACK AddMonitorRect(HMONITOR, HDC, LPRECT prc, LPARAM lp)
{
    reinterpret_cast<MonitorList*>(lp)->rgrc.push_back(*prc);
    // TRUE keeps the enumeration going to the next monitor.
    return TRUE;
}

} // namespace

// Called with the rectangle proposed for a host being sized; prc is changed in place. It is first
// snapped to nearby edges, then ApplySizing works out what the neighbours must do. On refusal prc
// gets the host's current rectangle back and the result is false.
bool DeskMgr::FSizeHost(Desk::Floater* phost, UINT edge, RECT* prc)
{
    int iHost = IndexOfHost(phost);
    if (iHost < 0 || !phost->hwnd)
        return false;
    bool fDocked = phost->FIsDocked();
    // Candidate edges in order: the frame from outside, the work area, the zones, the other
    // hosts, the other monitors.
    std::vector<Desk::SnapCandidate> rgX, rgY;
    // A maximised frame offers no edges to snap to.
    if (hwndFrame && !::IsZoomed(hwndFrame)) {
        RECT rc;
        ::GetWindowRect(hwndFrame, &rc);
        rgX.push_back({rc, true});
        rgY.push_back({rc, true});
    }
    if (hwndWorkArea) {
        RECT rc;
        ::GetWindowRect(hwndWorkArea, &rc);
        // A docked host does not snap sideways to the work area; among the zones, too, only its
        // own counts sideways, while up and down all of them do.
        if (!fDocked)
            rgX.push_back({rc, false});
        rgY.push_back({rc, false});
    }
    for (Desk::DockZone* pz : rgpzone) {
        if (!pz)
            continue;
        RECT rc;
        pz->InnerRect(&rc, true);
        if (fDocked && phost->pzone == pz)
            rgX.push_back({rc, false});
        rgY.push_back({rc, false});
    }
    for (int i = 0; i < cHosts; ++i)
        if (i != iHost && FHostShown(rgphost[i])) {
            RECT rc;
            ::GetWindowRect(rgphost[i]->hwnd, &rc);
            rgX.push_back({rc, false});
            rgY.push_back({rc, false});
        }
    MonitorList monitors;
    ::EnumDisplayMonitors(nullptr, nullptr, AddMonitorRect, (LPARAM)&monitors);
    // The frame's own monitor is left out. Without a frame this stays empty and equals no real
    // monitor, so all of them are candidates.
    RECT rcFrameMonitor = {};
    if (hwndFrame)
        GetMonitorRectOfWindow(hwndFrame, &rcFrameMonitor);
    for (const RECT& rc : monitors.rgrc)
        if (!::EqualRect(&rc, &rcFrameMonitor)) {
            rgX.push_back({rc, false});
            rgY.push_back({rc, false});
        }
    int d = screenInfo.dxUiN;
    int v;
    // A corner sets two flags: WMSZ_TOPLEFT gives fLeft and fTop, so both edges are snapped, each
    // on its own.
    bool fLeft = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    bool fRight = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
    bool fTop = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    bool fBottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
    if (fLeft && Desk::SnapX(prc->left, true, rgX.data(), (int)rgX.size(), d, &v))
        prc->left = v;
    if (fRight && Desk::SnapX(prc->right, false, rgX.data(), (int)rgX.size(), d, &v))
        prc->right = v;
    if (fTop && Desk::SnapY(prc->top, true, rgY.data(), (int)rgY.size(), d, &v))
        prc->top = v;
    if (fBottom && Desk::SnapY(prc->bottom, false, rgY.data(), (int)rgY.size(), d, &v))
        prc->bottom = v;

    // Entry i describes rgphost[i], and the two result arrays use the same index, so the list must
    // not change until the results are read back.
    std::vector<Desk::SizingHost> rghost((size_t)cHosts);
    for (int i = 0; i < cHosts; ++i) {
        Desk::Floater* p = rgphost[i];
        Desk::SizingHost& h = rghost[(size_t)i];
        ::GetWindowRect(p->hwnd, &h.rc);
        h.fVisible = FHostShown(p);
        // -1 stands for a host without a zone.
        h.placement = p->pzone ? p->pzone->type : -1;
        p->GetSizeLimits(&h.sizeMin, &h.sizeMax);
        h.rcZone = RECT{};
        if (p->pzone && p->pzone->hwnd)
            ::GetWindowRect(p->pzone->hwnd, &h.rcZone);
    }
    std::vector<RECT> rgrcPending((size_t)cHosts);
    // A plain array, since vector<bool> cannot hand out a bool pointer; the trailing () sets all
    // entries to false.
    std::unique_ptr<bool[]> rgfMoved(new bool[(size_t)cHosts]());
    if (!Desk::ApplySizing(rghost.data(), cHosts, iHost, prc, rgrcPending.data(), rgfMoved.get())) {
        ::GetWindowRect(phost->hwnd, prc);
        return false;
    }
    // The sized host itself takes its rectangle from the system; its neighbours move here.
    for (int i = 0; i < cHosts; ++i)
        if (i != iHost && rgfMoved[i]) {
            rgphost[i]->rcPending = rgrcPending[(size_t)i];
            rgphost[i]->fPendingMove = true;
        }
    ApplyPendingMoves();
    MarkLayoutChanged();
    return true;
}

// ---- "PanelArea" ----

bool DeskMgr::SaveXml(XmlNode* proot)
{
    XmlNode* parea = proot ? proot->AddChild("PanelArea") : nullptr;
    if (!parea || !parea->FAddRectElement("WorkArea", &rcDesk))
        return false;
    XmlNode* ptray = parea->AddChild("TabTray");
    TrayTabs* ptt = TrayTabs::Get();
    // A tray without tabs is saved as not visible, even if its window is shown.
    bool fTray = ptt && ptt->hwnd && ::IsWindowVisible(ptt->hwnd) && ptt->TabCount() > 0;
    if (!ptray || !ptray->FAddAttrInt("IsVisible", fTray ? 1 : 0))
        return false;
    XmlNode* pzones = parea->AddChild("DockZones");
    if (!pzones)
        return false;
    // This array gives the order of writing, while rgszZone is indexed by the side value itself:
    // its names must stay in the order of the side constants.
    static const int rgorderSave[4] = {Desk::sideLeft, Desk::sideTop, Desk::sideRight, Desk::sideBottom};
    static const char* const rgszZone[4] = {"Left", "Top", "Right", "Bottom"};
    for (int type : rgorderSave)
        if (rgpzone[type] && !rgpzone[type]->SaveXml(pzones, rgszZone[type]))
            return false;
    XmlNode* pfloat = parea->AddChild("Floating");
    if (!pfloat)
        return false;
    for (int i = 0; i < cHosts; ++i)
        if (!rgphost[i]->FIsDocked() && !rgphost[i]->SaveXml(pfloat))
            return false;
    // Reached only when everything was written; a failure above leaves the layout marked as
    // changed.
    fLayoutChanged = false;
    return true;
}

// Loads one host of the layout as a floating one; false when it could not be made.
static bool FLoadFloatingHost(const XmlNode* pnode, Desk::PaletteFactory* pfactory)
{
    Desk::Floater* phost = Desk::Floater::CreateHost(true);
    if (!phost) {
        LogError("Floater.Create: cannot create");
        return false;
    }
    phost->LoadXml(pnode, pfactory, nullptr);
    return true;
}

bool DeskMgr::LoadXml(const XmlNode* proot, Desk::PaletteFactory* pfactory)
{
    const XmlNode* parea = proot ? proot->FindChild("PanelArea") : nullptr;
    // Tested before CloseAllHosts, so a document without a layout leaves the present desk
    // untouched.
    if (!parea)
        return false;
    CloseAllHosts();
    TrayTabs* ptray = TrayTabs::Get();
    const XmlNode* ptrayNode = parea->FindChild("TabTray");
    bool fTrayVisible = ptrayNode && ptrayNode->GetAttrIntOr("IsVisible", 0) == 1;
    // The blank tab holds the tray's place while the zones and hosts are loaded; it is taken out
    // again near the end.
    if (fTrayVisible && ptray)
        ptray->AddBlankTab();
    // Without a stored area the current one stands in for it, so an unchanged desk compares equal
    // below and the frame is not moved.
    if (!parea->FGetRectElement("WorkArea", &rcWorkSaved))
        rcWorkSaved = rcDesk;
    ++cZoneLoading;
    if (const XmlNode* pzones = parea->FindChild("DockZones")) {
        static const int rgorderLoad[4] = {Desk::sideTop, Desk::sideLeft, Desk::sideBottom, Desk::sideRight};
        static const char* const rgszZone[4] = {"Left", "Top", "Right", "Bottom"};
        for (int type : rgorderLoad)
            if (const XmlNode* pz = pzones->FindChild(rgszZone[type]); pz && rgpzone[type])
                rgpzone[type]->LoadXml(pz, pfactory, &rcWorkSaved);
        // The zones as stored, within [s, 75 percent]; a zone left without a shown host collapses.
        LayoutZones(false);
        for (Desk::DockZone* pz : rgpzone)
            if (pz && pz->CountShownHosts(nullptr) == 0)
                pz->Collapse();
        // Laid out once more, because the collapsed zones have given up their space.
        LayoutZones(false);
        for (Desk::DockZone* pz : rgpzone)
            if (pz)
                pz->NoteRect();
    }
    --cZoneLoading;
    ++cLoading;
    // Two element names are accepted, and others are passed over. A host that cannot be made is
    // logged and does not stop the rest.
    if (const XmlNode* pfloat = parea->FindChild("Floating"))
        for (const XmlNode* ph = pfloat->firstChild; ph; ph = ph->next)
            if (FNameIs(ph, "PanelHost") || FNameIs(ph, "Floater"))
                FLoadFloatingHost(ph, pfactory);
    --cLoading;
    LayoutMainFrame();
    if (!::EqualRect(&rcDesk, &rcWorkSaved) && hwndFrame && !::IsIconic(hwndFrame) && !::IsZoomed(hwndFrame)) {
        // A layout of another screen: the frame is kept on its monitor, a quarter inch of slack.
        RECT rc, work;
        ::GetWindowRect(hwndFrame, &rc);
        GetWorkAreaOfWindow(hwndFrame, &work);
        ::InflateRect(&work, screenInfo.dpiX / 4, screenInfo.dpiY / 4);
        RECT rcKept = rc;
        // The frame is cut to the enlarged work area and then shifted inside it. At 96 dpi a work
        // area of 0 to 1920 becomes -24 to 1944; a frame 800 wide at 1900 moves to 1144 and ends
        // at 1944. As dx is at most the area's width, the clamp's upper limit is not below its
        // lower one.
        int dx = MinInt(rc.right - rc.left, work.right - work.left), dy = MinInt(rc.bottom - rc.top, work.bottom - work.top);
        rcKept.left = ClampInt(rc.left, work.left, work.right - dx), rcKept.right = rcKept.left + dx;
        rcKept.top = ClampInt(rc.top, work.top, work.bottom - dy), rcKept.bottom = rcKept.top + dy;
        if (!::EqualRect(&rc, &rcKept))
            MoveWindowToRect(hwndFrame, &rcKept, true);
    }
    if (ptray) {
        // A minimised host is reached only by its tab: it gets one even when the tray was closed,
        // which then stays closed until "Tab Tray" shows it.
        bool fWasShown = ptray->hwnd && ::IsWindowVisible(ptray->hwnd);
        bool fAdded = false;
        // AddHost stands before the || so that it runs for each minimised floating host, even
        // after one has been added.
        for (int i = 0; i < cHosts; ++i)
            if (rgphost[i]->fMinimized && !rgphost[i]->FIsDocked())
                fAdded = ptray->AddHost(rgphost[i], false) || fAdded;
        if (fTrayVisible) {
            ptray->RemoveBlankTab();
        } else if (fAdded && !fWasShown) {
            ptray->Show(false);
            LayoutMainFrame();
        }
    }
    // Cleared last, since the layout steps above can mark the layout as changed.
    fLayoutChanged = false;
    return true;
}

// ---- The shell's calls ----

bool FInitDeskMgr(HWND hwndFrame, HWND hwndMdiClientIn)
{
    if (!deskMgr.Init(hwndFrame, ::GetModuleHandleW(nullptr), nullptr, hwndMdiClientIn))
        return false;
    // Installed only once Init has succeeded, so modal changes do not reach a manager that failed
    // to start.
    SetModalStateHook(EnableHostsForModalState);
    return true;
}

void ApplyDeskPreferences(bool fPanelToolbarBottom, bool fTransparentPanels)
{
    // Compared before the new value is stored, and stored before RelayoutPanels runs. Preferences
    // that did not change cause no new layout and no new choice of caption toolbars.
    bool fBottomChanged = deskMgr.fPanelToolbarBottom != fPanelToolbarBottom;
    deskMgr.fPanelToolbarBottom = fPanelToolbarBottom;
    if (fBottomChanged)
        deskMgr.RelayoutPanels();
    if (deskMgr.fTransparencyOption != fTransparentPanels)
        deskMgr.SetTransparencyOption(fTransparentPanels);
}
