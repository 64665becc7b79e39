// deskzone.cpp: the dock zones' windows: their rectangles, collapsing, following a resize, and
// painting the inner area and the splitter band.
#include "desk/deskzone.h"
#include "desk/desk.h"
#include "desk/deskgeom.h"
#include "desk/desklay.h"
#include "toolbox/draw.h"
#include "toolbox/gui.h"
#include "toolbox/rect.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"
#include <new>

namespace Desk {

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
    int s = MaxInt(deskMgr.dxSplitter, 1);
    RECT rc = {0, 0, s, s};
    if (!FRegisterDeskClasses()
        || !pz->CreateRc(L"cor_dockzone", "DockZone", &rc, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                         hwndParent)) {
        delete pz;
        return nullptr;
    }
    pz->NoteRect();
    return pz;
}

void DockZone::WindowRectClient(RECT* prc) const
{
    *prc = RECT{};
    if (!hwnd)
        return;
    ::GetWindowRect(hwnd, prc);
    ::MapWindowPoints(nullptr, ::GetParent(hwnd), (POINT*)prc, 2);
}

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

void DockZone::NoteRect()
{
    if (hwnd)
        ::GetWindowRect(hwnd, &rectangle);
}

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
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    if (hwnd)
        ::MoveWindow(hwnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    OnResized(false);
}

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
    ++cResizing;
    // The hosts bound to this zone, shown or not; a hidden one keeps its zone.
    Floater* rgphost[cHostsMax];
    RECT rgrc[cHostsMax];
    bool rgfVisible[cHostsMax];
    int c = 0;
    for (int i = 0; i < deskMgr.cHosts; ++i) {
        Floater* p = deskMgr.rgphost[i];
        if (p->pzone != this)
            continue;
        rgphost[c] = p;
        p->boxDocked.ToRc(&rgrc[c]);
        rgfVisible[c] = p->hwnd && ::IsWindowVisible(p->hwnd);
        ++c;
    }
    bool rgfWasVisible[cHostsMax];
    for (int k = 0; k < c; ++k)
        rgfWasVisible[k] = rgfVisible[k];
    ResizeZoneHosts(&rcInnerOld, &rcInner, fScale && cDocking == 0, rgrc, rgfVisible, c, screenInfo.dpiX / 4);
    for (int k = 0; k < c; ++k) {
        Floater* p = rgphost[k];
        if (rgfWasVisible[k] && !rgfVisible[k]) {
            p->ShowHost(false);
            continue;
        }
        if (!rgfVisible[k])
            continue;
        p->SetRect(&rgrc[k], true);
        p->boxDocked = Xywh{rgrc[k].left, rgrc[k].top, rgrc[k].right - rgrc[k].left, rgrc[k].bottom - rgrc[k].top};
    }
    --cResizing;
    NoteRect();
}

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

LRESULT DockZone::OnPaint()
{
    PAINTSTRUCT ps;
    ::BeginPaint(hwnd, &ps);
    ::EndPaint(hwnd, &ps);
    return 0;
}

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

LRESULT DockZone::OnDestroy(WPARAM wp, LPARAM lp)
{
    deskMgr.ForgetZone(this);
    return Win::OnDestroy(wp, lp);
}

LRESULT DockZone::OnCommand(int code, int id, HWND hwndCtl)
{
    if (HWND hwndParent = ::GetParent(hwnd))
        return ::SendMessageW(hwndParent, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)hwndCtl);
    return 0;
}

} // namespace Desk
