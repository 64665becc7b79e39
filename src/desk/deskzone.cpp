// deskzone.cpp: the dock zones' windows: their rectangles, collapsing, following a resize,
// docking hosts and giving their space back, the splitter, the zone element of layouts, and
// painting the inner area and the splitter band.
#include "desk/deskzone.h"
#include "desk/desk.h"
#include "desk/deskgeom.h"
#include "desk/desklay.h"
#include "toolbox/draw.h"
#include "toolbox/gui.h"
#include "toolbox/rect.h"
#include "toolbox/screen.h"
#include "toolbox/erc.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <cstring>
#include <new>

namespace Desk {

// The four counters mark work in progress and gate the methods below: FitToHosts returns while one
// of them is raised, ReleaseSpace returns during a resize, and docking turns off both scaling in
// OnResized and collapsing in ReleaseSpace. horizontal is computed from vertical, so vertical has
// to be declared ahead of it in the class.
DockZone::DockZone(int typeIn)
    : vertical(typeIn == sideLeft || typeIn == sideRight), horizontal(!vertical), type(typeIn), rectangle{},
      cDocking(0), cFitting(0), cSplitting(0), cResizing(0)
{
}

DockZone* DockZone::Create(int type, HWND hwndParent)
{
    auto pz = new (std::nothrow) DockZone(type);
    if (!pz)
        return nullptr;
    // The starting square is at least 1 pixel even while the splitter metric is still 0.
    int s = MaxInt(deskMgr.dxSplitter, 1);
    RECT rc = {0, 0, s, s};
    // The classes must be registered before the window can be created; if either step fails, the
    // object is deleted here and the caller gets null.
    if (!FRegisterDeskClasses()
        || !pz->CreateRc(L"cor_dockzone", "DockZone", &rc, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                         hwndParent)) {
        delete pz;
        return nullptr;
    }
    // Gives the first OnResized an old rectangle to measure from.
    pz->NoteRect();
    return pz;
}

// The result is in the parent's client coordinates, the ones MoveWindow takes for a child window;
// it is all zeros without a window.
void DockZone::WindowRectClient(RECT* prc) const
{
    *prc = RECT{};
    if (!hwnd)
        return;
    ::GetWindowRect(hwnd, prc);
    ::MapWindowPoints(nullptr, ::GetParent(hwnd), (POINT*)prc, 2);
}

// The zone less the splitter band, which lies on the side facing the work area. With s = 4, a left
// zone from x = 0 to 200 has an inner area from 0 to 196. The clamps make the inner area empty,
// not inverted, when the zone is thinner than the band.
void DockZone::InnerRect(RECT* prc, bool fScreen) const
{
    RECT rc = {};
    if (hwnd)
        ::GetWindowRect(hwnd, &rc);
    int s = deskMgr.dxSplitter;
    switch (type) {
    case sideLeft: rc.right = MaxInt(rc.left, rc.right - s); break;
    case sideTop: rc.bottom = MaxInt(rc.top, rc.bottom - s); break;
    case sideRight: rc.left = MinInt(rc.right, rc.left + s); break;
    default: rc.top = MinInt(rc.bottom, rc.top + s); break;
    }
    if (!fScreen && hwnd)
        ::MapWindowPoints(nullptr, ::GetParent(hwnd), (POINT*)&rc, 2);
    *prc = rc;
}

// Taken as what InnerRect leaves over, so the two always tile the window without a gap or an
// overlap. A collapsed zone, only s thick, is all band.
void DockZone::BandRect(RECT* prc, bool fScreen) const
{
    RECT rc = {}, in;
    if (hwnd)
        ::GetWindowRect(hwnd, &rc);
    InnerRect(&in, true);
    switch (type) {
    case sideLeft: rc.left = in.right; break;
    case sideTop: rc.top = in.bottom; break;
    case sideRight: rc.right = in.left; break;
    default: rc.bottom = in.top; break;
    }
    if (!fScreen && hwnd)
        ::MapWindowPoints(nullptr, ::GetParent(hwnd), (POINT*)&rc, 2);
    *prc = rc;
}

// Sets the baseline that OnResized measures the next change from. Call it only when the hosts
// already match the window: noting a new size too early hides the change from OnResized.
void DockZone::NoteRect()
{
    if (hwnd)
        ::GetWindowRect(hwnd, &rectangle);
}

// Shrinks the zone to its bare band, so the splitter can still be grabbed. The top and bottom
// strips take the full width and the side strips fit between them: for a desk of 800 by 600 and s
// = 4, the left strip is (0, 4, 4, 596).
void DockZone::Collapse()
{
    const RECT& c = deskMgr.rcDeskClient;
    int s = deskMgr.dxSplitter;
    RECT rc;
    switch (type) {
    case sideLeft: rc = RECT{c.left, c.top + s, c.left + s, c.bottom - s}; break;
    case sideTop: rc = RECT{c.left, c.top, c.right, c.top + s}; break;
    case sideRight: rc = RECT{c.right - s, c.top + s, c.right, c.bottom - s}; break;
    default: rc = RECT{c.left, c.bottom - s, c.right, c.bottom}; break;
    }
    // A desk lower than two bands would turn the side strips upside down; they get zero height
    // instead.
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    if (hwnd)
        ::MoveWindow(hwnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    OnResized(false);
}

// Runs after the window has moved. The member rectangle still holds the former place, and the
// hosts' boxDocked their former screen places, so old and new can be compared although the child
// windows have already been carried along with the zone.
void DockZone::OnResized(bool fScale)
{
    if (!hwnd)
        return;
    RECT rcOld = rectangle, rcInnerOld = rcOld;
    int s = deskMgr.dxSplitter;
    switch (type) {
    case sideLeft: rcInnerOld.right = MaxInt(rcOld.left, rcOld.right - s); break;
    case sideTop: rcInnerOld.bottom = MaxInt(rcOld.top, rcOld.bottom - s); break;
    case sideRight: rcInnerOld.left = MinInt(rcOld.right, rcOld.left + s); break;
    default: rcInnerOld.top = MinInt(rcOld.bottom, rcOld.top + s); break;
    }
    RECT rcInner;
    InnerRect(&rcInner, true);
    // While this is raised ReleaseSpace and FitToHosts return at once, so nothing called from here
    // hands out space on the basis of half-placed hosts.
    ++cResizing;
    // The hosts bound to this zone, shown or not; a hidden one keeps its zone.
    Floater* rgphost[cHostsMax];
    RECT rgrc[cHostsMax];
    bool rgfVisible[cHostsMax];
    int c = 0;
    for (int i = 0; i < deskMgr.cHosts; ++i) {
        Floater* p = deskMgr.rgphost[i];
        // A host lifted out by a drag (a pop-up still bound here) is the drag's to place.
        if (p->pzone != this || (p->hwnd && !(::GetWindowLongW(p->hwnd, GWL_STYLE) & WS_CHILD)))
            continue;
        rgphost[c] = p;
        p->boxDocked.ToRc(&rgrc[c]);
        rgfVisible[c] = p->hwnd && ::IsWindowVisible(p->hwnd);
        ++c;
    }
    // ResizeZoneHosts may clear flags in rgfVisible; this copy tells a host that lost its place
    // just now from one that was hidden before.
    bool rgfWasVisible[cHostsMax];
    for (int k = 0; k < c; ++k)
        rgfWasVisible[k] = rgfVisible[k];
    // No scaling while a host is being docked, because DockInto has placed the hosts itself. The
    // last argument is a quarter of an inch in pixels, 24 at 96 dpi.
    ResizeZoneHosts(&rcInnerOld, &rcInner, fScale && cDocking == 0, rgrc, rgfVisible, c, screenInfo.dpiX / 4);
    for (int k = 0; k < c; ++k) {
        Floater* p = rgphost[k];
        // A host that no longer fits is hidden, and its boxDocked stays as it was, so that
        // ReinsertHost can try the old place later.
        if (rgfWasVisible[k] && !rgfVisible[k]) {
            p->ShowHost(false);
            continue;
        }
        if (!rgfVisible[k])
            continue;
        p->boxDocked = Xywh{rgrc[k].left, rgrc[k].top, rgrc[k].right - rgrc[k].left, rgrc[k].bottom - rgrc[k].top};
        RECT rcNow;
        ::GetWindowRect(p->hwnd, &rcNow);
        // The comparison is with the live window, not the old box: a host already standing in the
        // right place is not moved again.
        if (!::EqualRect(&rcNow, &rgrc[k])) {
            // All of the zone's hosts move in one deferred positioning.
            p->rcPending = rgrc[k];
            p->fPendingMove = true;
        }
    }
    deskMgr.ApplyPendingMoves();
    --cResizing;
    // Last, because the old rectangle was needed until the hosts were placed.
    NoteRect();
}

namespace {

int Dx(const RECT& rc) { return rc.right - rc.left; }
int Dy(const RECT& rc) { return rc.bottom - rc.top; }
RECT RectOfBox(const Xywh& box) { return RECT{box.x, box.y, box.x + box.dx, box.y + box.dy}; }
Xywh BoxOfRect(const RECT& rc) { return Xywh{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top}; }
bool FShown(const Floater* p) { return p->hwnd && ::IsWindowVisible(p->hwnd); }

// The zone's window to a screen rectangle (the zone is a child of the frame).
void MoveZoneTo(DockZone* pz, RECT rc)
{
    ::MapWindowPoints(nullptr, ::GetParent(pz->hwnd), (POINT*)&rc, 2);
    ::MoveWindow(pz->hwnd, rc.left, rc.top, Dx(rc), Dy(rc), TRUE);
}

} // namespace

// The size a zone gets without better information, in frame client coordinates: a quarter of the
// desk's width or a fifth of its height, so 200 wide or 120 high on a desk of 800 by 600. The side
// zones reach from the top zone's current lower edge to the bottom zone's current upper edge.
void DockZone::DefaultRect(RECT* prc) const
{
    RECT c = deskMgr.rcDeskClient, rcT = c, rcB = c;
    if (DockZone* pz = deskMgr.Zone(sideTop))
        pz->WindowRectClient(&rcT);
    if (DockZone* pz = deskMgr.Zone(sideBottom))
        pz->WindowRectClient(&rcB);
    switch (type) {
    case sideLeft: *prc = RECT{c.left, rcT.bottom, c.left + Dx(c) / 4, rcB.top}; break;
    case sideRight: *prc = RECT{c.right - Dx(c) / 4, rcT.bottom, c.right, rcB.top}; break;
    case sideTop: *prc = RECT{c.left, c.top, c.right, c.top + Dy(c) / 5}; break;
    default: *prc = RECT{c.left, c.bottom - Dy(c) / 5, c.right, c.bottom}; break;
    }
}

// Starts from DefaultRect, keeps its outer edge and its length, and only moves the inner edge.
// Adding 50 before the division rounds to the nearest pixel: a width of 801 gives 601, not 600.
void DockZone::MaxRect(RECT* prc) const
{
    DefaultRect(prc);
    const RECT& c = deskMgr.rcDeskClient;
    int dx = (Dx(c) * 75 + 50) / 100, dy = (Dy(c) * 75 + 50) / 100;
    switch (type) {
    case sideLeft: prc->right = prc->left + dx; break;
    case sideRight: prc->left = prc->right - dx; break;
    case sideTop: prc->bottom = prc->top + dy; break;
    default: prc->top = prc->bottom - dy; break;
    }
}

// Collects the visible child hosts of this zone other than pexcept, in list order and with screen
// rectangles; a host lifted out as a pop-up is left out. Either array may be null, and one that is
// given needs room for cHostsMax entries. The same index means the same host in both.
int DockZone::ShownHostRects(const Floater* pexcept, RECT* rgrc, Floater** rgphost) const
{
    int c = 0;
    for (int i = 0; i < deskMgr.cHosts; ++i) {
        Floater* p = deskMgr.rgphost[i];
        if (p == pexcept || p->pzone != this || !FShown(p) || !(::GetWindowLongW(p->hwnd, GWL_STYLE) & WS_CHILD))
            continue;
        if (rgrc)
            ::GetWindowRect(p->hwnd, &rgrc[c]);
        if (rgphost)
            rgphost[c] = p;
        ++c;
    }
    return c;
}

int DockZone::CountShownHosts(const Floater* pexcept) const { return ShownHostRects(pexcept, nullptr, nullptr); }

// Turns a floating host into a child of the zone without a visible jump: the screen rectangle is
// read first and put back after the change of parent, which changes what the window's coordinates
// are relative to.
void DockZone::AttachHost(Floater* p)
{
    if (!p || !p->hwnd || !hwnd)
        return;
    RECT rc;
    ::GetWindowRect(p->hwnd, &rc);
    // A layered window cannot be a child here: a docked host is opaque.
    p->SetTransparency(0);
    // Windows wants WS_CHILD set and WS_POPUP cleared before SetParent. The SWP_FRAMECHANGED call
    // further down makes the changed style take effect on the frame.
    LONG style = ::GetWindowLongW(p->hwnd, GWL_STYLE);
    if (!(style & WS_CHILD))
        ::SetWindowLongW(p->hwnd, GWL_STYLE, (style & ~WS_POPUP) | WS_CHILD);
    if (::GetParent(p->hwnd) != hwnd)
        ::SetParent(p->hwnd, hwnd);
    p->pzone = this;
    ::SetWindowPos(p->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    p->SetScreenRect(&rc, true);
    p->ChooseCaptionToolbar();
    p->Layout();
    deskMgr.MarkLayoutChanged();
}

// Hands the screen rectangle *prc that phost gave up to the remaining hosts. A null or empty
// rectangle redistributes nothing, but the check for an empty zone still runs. phost is passed as
// the exception because it may still be visible and bound here.
void DockZone::ReleaseSpace(Floater* phost, const RECT* prc)
{
    if (cResizing > 0)   // the resize in progress places what is left
        return;
    Floater* rgphost[cHostsMax];
    RECT rgrc[cHostsMax];
    int c = ShownHostRects(phost, rgrc, rgphost);
    if (prc && !::IsRectEmpty(prc) && c > 0) {
        RECT rgrcOld[cHostsMax];
        // RedistributeFreed changes the rectangles in place; the copy shows which hosts really
        // have to move.
        memcpy(rgrcOld, rgrc, sizeof(RECT) * (size_t)c);
        RedistributeFreed(*prc, rgrc, nullptr, c);
        for (int k = 0; k < c; ++k)
            if (!::EqualRect(&rgrc[k], &rgrcOld[k])) {
                rgphost[k]->SetScreenRect(&rgrc[k], true);
                rgphost[k]->boxDocked = BoxOfRect(rgrc[k]);
            }
    }
    // With no shown host left the zone shrinks to its band and the others are laid out again, but
    // not during DockInto, which is sizing the zone for a newcomer.
    if (c == 0 && cDocking == 0) {
        Collapse();
        deskMgr.LayoutZones(false);
    }
    deskMgr.MarkLayoutChanged();
}

void DockZone::RemoveHost(Floater* phost, const RECT* prc)
{
    if (!phost)
        return;
    // Remembers the place the host had, where ReinsertHost looks first.
    if (prc)
        phost->boxDocked = BoxOfRect(*prc);
    if (phost->pzone == this)
        phost->pzone = nullptr;
    ReleaseSpace(phost, prc);
}

// Docks at a screen rectangle in one of two ways. With phostSplit the target is cut out of that
// host, and the zone is then fitted to its hosts. Otherwise the zone grows by the target's
// thickness, unless side is sideNone, and the other hosts make room.
void DockZone::DockInto(Floater* phost, const RECT* prcTarget, int side, Floater* phostSplit)
{
    if (!phost || !hwnd)
        return;
    ++cDocking;
    AttachHost(phost);
    RECT rcTarget = *prcTarget;
    if (phostSplit && phostSplit->hwnd && phostSplit != phost) {
        RECT rcSplit, rcRest;
        ::GetWindowRect(phostSplit->hwnd, &rcSplit);
        // SubtractRect returns zero when nothing would be left, and the split host then keeps its
        // whole rectangle. A host of (0, 0, 200, 400) less a target of (0, 200, 200, 400) keeps
        // (0, 0, 200, 200).
        if (!::SubtractRect(&rcRest, &rcSplit, &rcTarget))
            rcRest = rcSplit;
        phostSplit->SetScreenRect(&rcRest, true);
        phostSplit->boxDocked = BoxOfRect(rcRest);
        phost->SetScreenRect(&rcTarget, true);
        phost->boxDocked = BoxOfRect(rcTarget);
        // Must come before FitToHosts, which does nothing while a docking is in progress.
        --cDocking;
        FitToHosts();
        deskMgr.MarkLayoutChanged();
        return;
    }
    RECT z;
    ::GetWindowRect(hwnd, &z);
    int w = Dx(rcTarget), h = Dy(rcTarget), dxOthers = 0, dyOthers = 0;
    // The zone grows towards the work area. The other hosts shift only when the newcomer goes to
    // the zone's outer edge: in a left zone a target 100 wide moves the right edge by 100, and the
    // others move right by 100 for sideLeft but stay put for any other side.
    if (side != sideNone) {
        switch (type) {
        case sideLeft: z.right += w, dxOthers = side == sideLeft ? w : 0; break;
        case sideTop: z.bottom += h, dyOthers = side == sideTop ? h : 0; break;
        case sideRight: z.left -= w, dxOthers = side == sideRight ? -w : 0; break;
        default: z.top -= h, dyOthers = side == sideBottom ? -h : 0; break;
        }
    }
    Floater* rgphost[cHostsMax];
    RECT rgrc[cHostsMax];
    // Read before the zone moves, because a right or bottom zone shifts its origin and carries its
    // child windows along.
    int c = ShownHostRects(phost, rgrc, rgphost);
    MoveZoneTo(this, z);
    // The grown rectangle becomes the baseline, so a later OnResized does not count this growth as
    // a resize to pass on to the hosts.
    NoteRect();
    for (int k = 0; k < c; ++k) {
        ::OffsetRect(&rgrc[k], dxOthers, dyOthers);
        rgphost[k]->SetScreenRect(&rgrc[k], true);
        rgphost[k]->boxDocked = BoxOfRect(rgrc[k]);
    }
    phost->boxDocked = BoxOfRect(rcTarget);
    // The other zones scale with the space they lose; this one keeps what was placed here.
    deskMgr.LayoutZones(true);
    // The layout may have left the zone smaller than asked for, so the target is cut to the inner
    // area; if they do not meet at all, the host takes the whole inner area.
    RECT rcInner, rcIn;
    InnerRect(&rcInner, true);
    if (::IntersectRect(&rcIn, &rcTarget, &rcInner))
        rcTarget = rcIn;
    else
        rcTarget = rcInner;
    phost->SetScreenRect(&rcTarget, true);
    phost->boxDocked = BoxOfRect(rcTarget);
    --cDocking;
    deskMgr.MarkLayoutChanged();
}

// Moves the zone's inner edge so that the band touches the bounding box of the shown hosts: in a
// left zone whose hosts end at x = 180, s = 4 puts the right edge at 184. A zone without shown
// hosts is left alone; collapsing is up to ReleaseSpace.
void DockZone::FitToHosts()
{
    if (cDocking || cFitting || cSplitting || cResizing || !hwnd)
        return;
    RECT rgrc[cHostsMax];
    int c = ShownHostRects(nullptr, rgrc, nullptr);
    if (c == 0)
        return;
    ++cFitting;
    RECT rcBound = rgrc[0];
    for (int k = 1; k < c; ++k)
        ::UnionRect(&rcBound, &rcBound, &rgrc[k]);
    RECT z;
    ::GetWindowRect(hwnd, &z);
    int s = deskMgr.dxSplitter;
    switch (type) {
    case sideLeft: z.right = rcBound.right + s; break;
    case sideTop: z.bottom = rcBound.bottom + s; break;
    case sideRight: z.left = rcBound.left - s; break;
    default: z.top = rcBound.top - s; break;
    }
    MoveZoneTo(this, z);
    OnResized(false);
    --cFitting;
    deskMgr.LayoutZones(false);
}

// Brings a host back to its remembered place if that is still free, and otherwise docks it anew at
// the zone's edge.
void DockZone::ReinsertHost(Floater* phost)
{
    RECT rcInner, rc = RectOfBox(phost->boxDocked), rcU;
    InnerRect(&rcInner, true);
    // The union with the inner area equals the inner area only when the box lies wholly inside it.
    bool fRoom = !::IsRectEmpty(&rc) && ::UnionRect(&rcU, &rc, &rcInner) && ::EqualRect(&rcU, &rcInner);
    RECT rgrc[cHostsMax];
    int c = ShownHostRects(phost, rgrc, nullptr);
    for (int k = 0; k < c && fRoom; ++k) {
        RECT rcI;
        // Hosts that merely share an edge do not intersect, so a box between two neighbours still
        // counts as free.
        if (::IntersectRect(&rcI, &rc, &rgrc[k]))
            fRoom = false;
    }
    if (fRoom) {
        AttachHost(phost);
        phost->SetScreenRect(&rc, true);
        phost->Show(true);
        phost->boxDocked = BoxOfRect(rc);
    } else {
        // Its old place is taken or gone: a new column or row of the size it had.
        phost->SetScreenRect(&rc, false);
        phost->Show(true);
        DockAtZoneEdge(phost, this);
    }
}

// Adds the host as a new column or row along the zone's whole outer edge, as thick as the host is
// now, within what the zone may still grow.
void DockAtZoneEdge(Floater* phost, DockZone* pz)
{
    if (!phost || !phost->hwnd || !pz || !pz->hwnd)
        return;
    RECT rcHost;
    ::GetWindowRect(phost->hwnd, &rcHost);
    RECT rcInner, rcDefault, rcMax;
    pz->InnerRect(&rcInner, true);
    pz->DefaultRect(&rcDefault);
    pz->MaxRect(&rcMax);
    int s = deskMgr.dxSplitter;
    int thick = pz->vertical ? Dx(rcInner) : Dy(rcInner);
    int want = pz->vertical ? Dx(rcHost) : Dy(rcHost);
    int wantMin = pz->vertical ? deskMgr.dxMin : deskMgr.dyMin;
    // A host thinner than the minimum says nothing useful about its size, so the zone's default
    // thickness less the band is used.
    if (want < wantMin)
        want = (pz->vertical ? Dx(rcDefault) : Dy(rcDefault)) - s;
    // With a largest thickness of 600, s = 4 and an inner area already 400 thick, room is 196, and
    // a host 300 wide gets 196. If room is zero or negative, the second half of the clamp still
    // leaves 1 pixel, so the rectangle never comes out empty or inverted.
    int room = (pz->vertical ? Dx(rcMax) : Dy(rcMax)) - s - thick;
    want = MaxInt(MinInt(want, room), MinInt(wantMin, MaxInt(room, 1)));
    RECT rc = rcInner;
    switch (pz->type) {
    case sideLeft: rc.right = rc.left + want; break;
    case sideTop: rc.bottom = rc.top + want; break;
    case sideRight: rc.left = rc.right - want; break;
    default: rc.top = rc.bottom - want; break;
    }
    if (!FShown(phost))
        phost->Show(true);
    pz->DockInto(phost, &rc, pz->type, nullptr);
    phost->AfterDrag();
}

// The splitter may travel over the whole desk across the zone, while along its length it is held
// to the zone's own extent.
void DockZone::TrackSplitter(POINT pt)
{
    RECT rcLimits = deskMgr.rcDesk, z;
    ::GetWindowRect(hwnd, &z);
    if (vertical)
        rcLimits.top = z.top, rcLimits.bottom = z.bottom;
    else
        rcLimits.left = z.left, rcLimits.right = z.right;
    POINT ptDelta = {}, ptEnd = {};
    // Stays raised through LayoutZones below, so that FitToHosts cannot pull the zone back to its
    // hosts' bounds and undo the dragged size.
    ++cSplitting;
    HWND hwndSelf = hwnd;
    bool fMoved = FTrackSplitter(pt, &rcLimits, vertical ? 0 : 1, &ptDelta, &ptEnd);
    // The window can be destroyed while the drag is tracked. The handle was copied to a local for
    // this test, and after a failure no member may be touched.
    if (!::IsWindow(hwndSelf))
        return;
    if (fMoved) {
        RECT rcZone;
        WindowRectClient(&rcZone);
        // Works in frame client coordinates, as MoveWindow needs; the drag is a difference, so it
        // needs no mapping. There is no NoteRect here: the next OnResized must still measure from
        // the size before the drag.
        RECT rc = SplitterRect(type, &rcZone, &deskMgr.rcDeskClient, vertical ? ptDelta.x : ptDelta.y, deskMgr.dxSplitter);
        ::MoveWindow(hwnd, rc.left, rc.top, Dx(rc), Dy(rc), TRUE);
        deskMgr.MarkLayoutChanged();
        deskMgr.LayoutZones(true);
    }
    --cSplitting;
}

LRESULT DockZone::OnLButtonDown(UINT, int x, int y)
{
    POINT pt = {x, y};
    ::ClientToScreen(hwnd, &pt);
    RECT rcBand;
    BandRect(&rcBand, true);
    if (::PtInRect(&rcBand, pt))
        TrackSplitter(pt);
    return 0;
}

// Only the zone's own client area is handled here; child windows and non-client hits are
// forwarded. TRUE stops further processing, which could replace the cursor just set.
LRESULT DockZone::OnSetCursor(HWND hwndCursor, int hitTest, UINT)
{
    if (hwndCursor != hwnd || hitTest != HTCLIENT)
        return Forward();
    POINT pt;
    ::GetCursorPos(&pt);
    RECT rcBand;
    BandRect(&rcBand, true);
    ::SetCursor(::LoadCursorW(nullptr, !::PtInRect(&rcBand, pt) ? IDC_ARROW : vertical ? IDC_SIZEWE : IDC_SIZENS));
    return TRUE;
}

// Hidden hosts bound to the zone are saved too. The first failure ends the save, and what was
// added to pparent until then stays there.
bool DockZone::SaveXml(XmlNode* pparent, const char* szName)
{
    XmlNode* pnode = pparent ? pparent->AddChild(szName) : nullptr;
    RECT rc = {};
    if (hwnd)
        ::GetWindowRect(hwnd, &rc);
    if (!pnode || !pnode->FAddRectElement("Rect", &rc))
        return false;
    XmlNode* pcontents = pnode->AddChild("Contents");
    if (!pcontents)
        return false;
    for (int i = 0; i < deskMgr.cHosts; ++i)
        if (deskMgr.rgphost[i]->pzone == this && !deskMgr.rgphost[i]->SaveXml(pcontents))
            return false;
    return true;
}

// False only without a node or a window. A missing or unusable "Rect" leaves the zone where it is,
// and the hosts are loaded all the same.
bool DockZone::LoadXml(const XmlNode* pnode, PaletteFactory* pfactory, const RECT* prcWorkSaved)
{
    if (!pnode || !hwnd)
        return false;
    RECT rc;
    const int lim = 32000;
    // The rectangle is read only if it was found. Inverted ones are refused, as are edges at or
    // beyond 32000 either way; one of zero size passes.
    bool fRect = pnode->FGetRectElement("Rect", &rc) && rc.right >= rc.left && rc.bottom >= rc.top && rc.left > -lim
        && rc.top > -lim && rc.right < lim && rc.bottom < lim;
    // The hosts come in the saved screen's coordinates: the zone takes its saved rectangle first,
    // and both are mapped onto this desk together.
    if (fRect) {
        MoveZoneTo(this, rc);
        NoteRect();
    }
    if (const XmlNode* pcontents = pnode->FindChild("Contents"))
        for (const XmlNode* ph = pcontents->firstChild; ph; ph = ph->next) {
            if (!ph->name || (_stricmp(ph->name, "PanelHost") != 0 && _stricmp(ph->name, "Floater") != 0))
                continue;
            Floater* phost = Floater::CreateHost(true);
            // One host that cannot be created does not cost the rest of the layout.
            if (!phost) {
                LogError("Floater.Create: cannot create");
                continue;
            }
            phost->LoadXml(ph, pfactory, this);
        }
    const RECT& rcDesk = deskMgr.rcDesk;
    // Needed only when the layout was saved on a different desk rectangle. OnResized can scale the
    // hosts because NoteRect above recorded the saved rectangle as the old one.
    if (fRect && prcWorkSaved && !::EqualRect(prcWorkSaved, &rcDesk) && !::IsRectEmpty(prcWorkSaved)) {
        MoveZoneTo(this, MapRectProportional(&rc, prcWorkSaved, &rcDesk));
        OnResized(true);
    }
    return true;
}

// Does all the painting of the zone. Both areas come in screen coordinates and are shifted by the
// client origin to suit the device context; returning 1 tells Windows that the background is done.
LRESULT DockZone::OnEraseBkgnd(HDC hdc)
{
    RECT rcIn, rcBand;
    InnerRect(&rcIn, true);
    BandRect(&rcBand, true);
    POINT pt = {0, 0};
    ::ClientToScreen(hwnd, &pt);
    ::OffsetRect(&rcIn, -pt.x, -pt.y);
    ::OffsetRect(&rcBand, -pt.x, -pt.y);
    if (!::IsRectEmpty(&rcIn))
        FillThemeGradient(hdc, &rcIn);
    if (!::IsRectEmpty(&rcBand)) {
        FillThemeGradient(hdc, &rcBand);
        // A one-pixel line on the band's work-area edge.
        RECT rcLine = rcBand;
        switch (type) {
        case sideLeft: rcLine.left = rcLine.right - 1; break;
        case sideTop: rcLine.top = rcLine.bottom - 1; break;
        case sideRight: rcLine.right = rcLine.left + 1; break;
        default: rcLine.bottom = rcLine.top + 1; break;
        }
        FillRectColor(hdc, &rcLine, ::GetSysColor(COLOR_3DSHADOW));
    }
    return 1;
}

// The drawing happens in OnEraseBkgnd, which BeginPaint triggers when an erase is pending. The
// pair is still needed to validate the window, or WM_PAINT would keep coming.
LRESULT DockZone::OnPaint()
{
    PAINTSTRUCT ps;
    ::BeginPaint(hwnd, &ps);
    ::EndPaint(hwnd, &ps);
    return 0;
}

// The band moves with the zone's edge, so its new place is invalidated with erasing, which has
// OnEraseBkgnd draw it again.
LRESULT DockZone::OnSize(UINT, int, int)
{
    RECT rcBand;
    BandRect(&rcBand, true);
    POINT pt = {0, 0};
    ::ClientToScreen(hwnd, &pt);
    ::OffsetRect(&rcBand, -pt.x, -pt.y);
    ::InvalidateRect(hwnd, &rcBand, TRUE);
    return 0;
}

// The manager is told first, while this object is still whole, because its zone table points here.
LRESULT DockZone::OnDestroy(WPARAM wp, LPARAM lp)
{
    deskMgr.ForgetZone(this);
    return Win::OnDestroy(wp, lp);
}

// Passes commands from the hosts on to the zone's parent with the message parts packed again, and
// returns the parent's answer.
LRESULT DockZone::OnCommand(int code, int id, HWND hwndCtl)
{
    if (HWND hwndParent = ::GetParent(hwnd))
        return ::SendMessageW(hwndParent, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)hwndCtl);
    return 0;
}

} // namespace Desk
