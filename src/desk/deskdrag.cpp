// deskdrag.cpp: the modal drag of hosts and panels, its proxies and its drop.
#include "desk/deskdrag.h"
#include "desk/deskgeom.h"
#include "desk/desklay.h"
#include "desk/deskzone.h"
#include "shell/main.h"
#include "toolbox/cortab.h"
#include "toolbox/draw.h"
#include "toolbox/erc.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace Desk {

namespace {

const UINT_PTR idDragTimer = 0x4452;
// State, cancelled, dropped. RunDragLoop fills it when a drag ends; Drop also stores the state it
// acted on.
DragRecord lastDrag = {0, false, false};

int Dx(const RECT& rc) { return rc.right - rc.left; }
int Dy(const RECT& rc) { return rc.bottom - rc.top; }
RECT RectOfBox(const Xywh& box) { return RECT{box.x, box.y, box.x + box.dx, box.y + box.dy}; }
Xywh BoxOfRect(const RECT& rc) { return Xywh{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top}; }
bool FShown(const Floater* p) { return p && p->hwnd && ::IsWindowVisible(p->hwnd); }
// The pointer is looked up in the manager's list before it is read, so a host that went away
// during the drag fails the test without being touched.
bool FLiveHost(const Floater* p) { return p && deskMgr.IndexOfHost(p) >= 0 && p->hwnd && ::IsWindow(p->hwnd); }
HWND HwndFrame() { return deskMgr.hwndFrame ? deskMgr.hwndFrame : hwndMainFrame; }
// In pixels, at least 2. Besides snapping, it is how far the cursor must go before a docked host
// leaves its zone.
int SnapDistance() { return MaxInt(screenInfo.dxUiN, 2); }

// Moves a pop-up host without noting anything: the drop decides what it keeps.
void PlaceWindow(HWND hwnd, const RECT& rc)
{
    ::SetWindowPos(hwnd, nullptr, rc.left, rc.top, Dx(rc), Dy(rc), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Set once the window class is registered. A failed registration leaves it false, so the next
// Create tries again.
bool fProxyClass;

// Called once for each monitor; lp is the vector that collects the work areas. TRUE keeps the
// enumeration going.
BOOL CALLBACK AddWorkArea(HMONITOR hmon, HDC, LPRECT, LPARAM lp)
{
    RECT rc;
    GetMonitorWorkArea(hmon, &rc);
    reinterpret_cast<std::vector<RECT>*>(lp)->push_back(rc);
    return TRUE;
}

// The cursor of a drag state: beside a host by its side, docking, or the arrow.
HCURSOR CursorFor(int state, int side)
{
    // Slots in rghcur: 0 top, 1 bottom, 2 left, 3 right, 7 docking. A state without a slot, such
    // as dsFloat or dsTab, and a slot with no cursor loaded both end at the arrow.
    int i = -1;
    if (state == dsBeside)
        i = side == sideLeft ? 2 : side == sideTop ? 0 : side == sideRight ? 3 : side == sideBottom ? 1 : -1;
    else if (state == dsDock || state == dsKeepZone)
        i = 7;
    HCURSOR h = i >= 0 ? deskMgr.rghcur[i] : nullptr;
    return h ? h : ::LoadCursorW(nullptr, IDC_ARROW);
}

} // namespace

const DragRecord& LastDragRecord() { return lastDrag; }

// ---- Proxies ----

DraggerProxy* DraggerProxy::Create()
{
    if (!fProxyClass)
        fProxyClass = FRegisterWinClass(L"cor_draggerproxy", CS_SAVEBITS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr,
                                        nullptr, nullptr, 0);
    if (!fProxyClass)
        return nullptr;
    auto p = new (std::nothrow) DraggerProxy;
    if (!p)
        return nullptr;
    // A one-pixel placeholder: the window is created hidden, and Place gives it its real rectangle
    // when it is first shown.
    RECT rc = {0, 0, 1, 1};
    if (!p->CreateRc(L"cor_draggerproxy", "dragproxy", &rc, WS_POPUP | WS_BORDER | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                     WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, HwndFrame())) {
        delete p;
        return nullptr;
    }
    p->SetTransparency(70);
    return p;
}

// Shows the proxy above other windows without activating it, so the focus stays where it was, and
// repaints it before returning instead of waiting for a paint message.
void DraggerProxy::Place(const RECT* prc)
{
    ::SetWindowPos(hwnd, HWND_TOPMOST, prc->left, prc->top, Dx(*prc), Dy(*prc), SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void DraggerProxy::Hide()
{
    if (hwnd && ::IsWindowVisible(hwnd))
        ::ShowWindow(hwnd, SW_HIDE);
}

// All of the proxy's drawing is done here. The fill depends on transparency being in use; the
// outlines are drawn either way.
LRESULT DraggerProxy::OnEraseBkgnd(HDC hdc)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    if (FUseTransparency())
        FillRectColor(hdc, &rc, RGB(120, 120, 190));
    // Three nested outlines in the average of black and the fill.
    HPEN hpen = ::CreatePen(PS_SOLID, 1, RGB(60, 60, 95));
    HGDIOBJ hpenOld = ::SelectObject(hdc, hpen);
    HGDIOBJ hbrOld = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
    // The size test stops before an outline would turn inside out: a proxy 4 pixels wide gets two,
    // since 4 > 4 fails at k = 2, and one 5 pixels wide gets all three.
    for (int k = 0; k < 3 && rc.right - rc.left > 2 * k && rc.bottom - rc.top > 2 * k; ++k)
        ::Rectangle(hdc, rc.left + k, rc.top + k, rc.right - k, rc.bottom - k);
    ::SelectObject(hdc, hbrOld);
    ::SelectObject(hdc, hpenOld);
    ::DeleteObject(hpen);
    return 1;
}

LRESULT DraggerProxy::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(hwnd, &ps);
    // fErase is still set when the background was not erased beforehand. The erase draws
    // everything, so there is nothing more to paint.
    if (hdc && ps.fErase)
        OnEraseBkgnd(hdc);
    ::EndPaint(hwnd, &ps);
    return 0;
}

LRESULT DraggerProxy::WindowProc(UINT msgNew, WPARAM wp, LPARAM lp)
{
    // lp is the window that gains the capture. The flag alone would not be seen while the loop
    // sleeps in GetMessageW, hence the posted message. Outside the loop pfCaptureLost is null and
    // this does nothing.
    if (msgNew == WM_CAPTURECHANGED && pfCaptureLost && (HWND)lp != hwnd) {
        *pfCaptureLost = true;
        ::PostMessageW(hwnd, WM_NULL, 0, 0);   // wakes the drag loop
    }
    if (msgNew == WM_MOUSEACTIVATE)
        return MA_NOACTIVATE;
    return Win::WindowProc(msgNew, wp, lp);
}

// Makes an empty panel that carries just a title. TearOff puts it where the torn panel was, so
// that the source host keeps a tab there until the drag ends.
DummyPal* DummyPal::Make(const char* szTabTitle)
{
    auto p = new (std::nothrow) DummyPal;
    if (!p)
        return nullptr;
    if (!Palette::Create(p, "$tab_dummy", "dummy", 0)) {
        delete p;
        return nullptr;
    }
    p->SetTitle(szTabTitle ? szTabTitle : "", false);
    p->SetTabTitle(szTabTitle ? szTabTitle : "");
    return p;
}

// ---- The loop ----

DraggerBase::~DraggerBase()
{
    // Still set when RunDragLoop gave up before its loop began; a loop that ran to its end has
    // destroyed the proxy and cleared the pointer.
    if (pproxy)
        pproxy->DestroySelf();
}

void DraggerBase::Show(bool fShow)
{
    if (!pproxy)
        return;
    if (!fShow) {
        pproxy->Hide();
        return;
    }
    if (!::EqualRect(&rcTarget, &rcShown)) {
        pproxy->Place(&rcTarget);
        rcShown = rcTarget;
    }
}

// Keeps the grabbed point under the cursor and the size unchanged. With ptGrab (10, 5) and the
// cursor at (300, 200), the top left corner goes to (290, 195).
void DraggerBase::Move(int x, int y)
{
    OffsetRect(&rcTarget, x - ptGrab.x - rcTarget.left, y - ptGrab.y - rcTarget.top);
}

// Runs the drag modally and returns true when Drop was called. pt is in screen coordinates. Each
// pass goes Move, then Show; the end is either Drop or Cancel, never both. A failure before the
// capture is taken returns false with neither called.
bool DraggerBase::RunDragLoop(POINT pt)
{
    ptStart = ptLast = pt;
    if (hwndDragged)
        ::GetWindowRect(hwndDragged, &rcStart);
    rcTarget = rcDragged = rcStart;
    // The cursor's offset inside the window, not a screen position.
    ptGrab = POINT{pt.x - rcStart.left, pt.y - rcStart.top};
    tickStart = tickLastMove = ::GetTickCount();
    pproxy = DraggerProxy::Create();
    if (!pproxy || !FStart())
        return false;
    HWND hwndCapture = pproxy->hwnd;
    pproxy->pfCaptureLost = &fCaptureLost;
    // The timer re-evaluates the drag while the mouse rests. FloaterDragger::Move needs that, as
    // it looks for a host to sit beside only after the cursor has been still for more than 500 ms.
    fTimer = ::SetTimer(hwndCapture, idDragTimer, 500, nullptr) != 0;
    ::SetCapture(hwndCapture);
    rcShown = RECT{};
    bool fResult = false, fDone = false, fDropped = false;
    // Reads the cursor's present position rather than the message's, so queued moves do not make
    // the drag lag. fForce re-evaluates at an unchanged position, for modifier keys and the timer.
    // FLive is asked after Move because Move can make the drag inert.
    auto evaluate = [&](bool fForce) {
        POINT ptNow;
        ::GetCursorPos(&ptNow);
        if (fForce || ptNow.x != ptLast.x || ptNow.y != ptLast.y) {
            Move(ptNow.x, ptNow.y);
            if (FLive())
                Show(true);
            ptLast = ptNow;
        }
    };
    while (!fDone) {
        // A capture taken away, or the host gone, ends the drag as Esc does: no button-up comes.
        if (fCaptureLost || ::GetCapture() != hwndCapture || !FLive())
            break;
        MSG msg;
        BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
        // Zero is WM_QUIT: it is posted again so that the outer message loop gets it too. Either
        // way the drag ends as cancelled.
        if (r <= 0) {
            if (r == 0)
                ::PostQuitMessage((int)msg.wParam);
            break;
        }
        switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // fDropped stays false, so Cancel runs after the loop.
            if (msg.wParam == VK_ESCAPE) {
                fDone = true;
                break;
            }
            evaluate(true);   // Ctrl or Shift take effect without a move
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            evaluate(true);
            break;
        case WM_TIMER:
            // Timers of other windows go on working during the drag.
            if (msg.hwnd == hwndCapture && msg.wParam == idDragTimer)
                evaluate(true);
            else
                ::DispatchMessageW(&msg);
            break;
        case WM_MOUSEMOVE:
            // Restarts the resting time that Move measures, even when no button is held.
            tickLastMove = ::GetTickCount();
            if (msg.wParam & MK_LBUTTON)
                evaluate(false);
            break;
        // A press during the loop starts the drag afresh from here: new start point, new grab
        // offset and the window's present rectangle.
        case WM_LBUTTONDOWN: {
            POINT ptNow = msg.pt;
            ptStart = ptLast = ptNow;
            if (hwndDragged && ::IsWindow(hwndDragged)) {
                ::GetWindowRect(hwndDragged, &rcDragged);
                rcTarget = rcDragged;
                ptGrab = POINT{ptNow.x - rcDragged.left, ptNow.y - rcDragged.top};
            }
            break;
        }
        // Evaluates once more before dropping, so that the state and target belong to the final
        // position and not to the last mouse move handled.
        case WM_LBUTTONUP: {
            POINT ptNow = msg.pt;   // where the button came up
            evaluate(false);
            // Leaves the switch only; the test at the top of the loop then ends the drag as
            // cancelled.
            if (!FLive())
                break;
            // A button released exactly on the start point counts as a click: nothing is dropped,
            // Cancel runs and the result is false.
            if (ptNow.x != ptStart.x || ptNow.y != ptStart.y) {
                Show(false);
                Drop();
                fDropped = true;
                fResult = true;
            }
            fDone = true;
            break;
        }
        // Swallowed, so that scrolling and right clicks do nothing during a drag.
        case WM_NCMOUSEMOVE:
        case WM_MOUSEWHEEL:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            break;
        default:
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
            break;
        }
    }
    bool fCancelled = !fDropped;
    lastDrag = DragRecord{state, fCancelled && !(fDone && fResult), fDropped};
    // Cleared before the capture is released, since ReleaseCapture itself sends WM_CAPTURECHANGED
    // and would set the flag.
    pproxy->pfCaptureLost = nullptr;
    if (fTimer)
        ::KillTimer(hwndCapture, idDragTimer);
    if (::GetCapture() == hwndCapture)
        ::ReleaseCapture();
    // Reached by Esc, a lost capture, a host that is gone, the end of the program and a plain
    // click alike.
    if (!fDropped)
        Cancel();
    pproxy->DestroySelf();
    pproxy = nullptr;
    lastDrag.fCancelled = !fDropped;
    return fResult;
}

// ---- Hosts ----

FloaterDragger::FloaterDragger(Floater* phostIn, Palette* ppanelIn) : phost(phostIn), ppanel(ppanelIn)
{
    hwndDragged = phost ? phost->hwnd : nullptr;
}

FloaterDragger::~FloaterDragger()
{
    if (pghost)
        pghost->DestroySelf();
    if (pmarker)
        pmarker->DestroySelf();
}

// Once fInert is set the loop stops at its next pass and cancels.
bool FloaterDragger::FLive() const { return FLiveHost(phost) && !fInert; }

bool FloaterDragger::FStart()
{
    pzoneSource = phost->pzone;
    fStartedDocked = phost->FInZoneWindow();
    fUndockPending = fStartedDocked;
    // Dragging a panel: until it is torn off, the ghost follows the cursor and the source host
    // stays where it is.
    if (ppanel) {
        fTearOffPending = true;
        iPanel = phost->IndexOfPanel(ppanel);
        if (phost->ptabs)
            tabPos = phost->ptabs->FindUserValue((intptr_t)ppanel);
        pghost = DraggerProxy::Create();
        pmarker = nullptr;
        if (!pghost)
            return false;
    }
    pmarker = DraggerProxy::Create();
    if (!pmarker)
        return false;
    // Marks the host as being dragged; DragHost and DragPanelOut refuse a host whose count is
    // above zero. It is raised last, so a failed start leaves it unchanged.
    ++phost->cDrag;
    return true;
}

// A host lifted out of its zone goes back in at prc.
void FloaterDragger::PutBackLifted(const RECT* prc)
{
    // A lifted host is one whose pzone is still set though its window is no longer inside the
    // zone's. For a host in any other condition this does nothing.
    if (!FLiveHost(phost) || !phost->pzone || phost->FInZoneWindow())
        return;
    DockZone* pz = phost->pzone;
    pz->AttachHost(phost);
    phost->SetScreenRect(prc, true);
    phost->boxDocked = BoxOfRect(*prc);
    if (!::IsWindowVisible(phost->hwnd))
        ::ShowWindow(phost->hwnd, SW_SHOWNA);
}

// Puts the desk back as it was before the drag, with one exception: a panel that was torn off is
// not returned to its source.
void FloaterDragger::Cancel()
{
    if (pghost)
        pghost->Hide();
    if (pmarker)
        pmarker->Hide();
    // Only a host that left its zone, or a torn panel, changed the desk: anything else is as it was.
    bool fChanged = pplaceholder != nullptr;
    if (FLiveHost(phost)) {
        // Three cases: a lifted host goes back into its zone, a floating one back to where it
        // started, and one still inside its zone has not moved. After a tear-off rcStart is the
        // new host's first rectangle, so that is where it returns.
        fChanged = fChanged || (phost->pzone && !phost->FInZoneWindow());
        if (phost->pzone && !phost->FInZoneWindow())
            PutBackLifted(&rcStart);
        else if (!phost->FInZoneWindow())
            PlaceWindow(phost->hwnd, rcStart);
        if (!::IsWindowVisible(phost->hwnd) && phost->CountShownPanels() > 0)
            ::ShowWindow(phost->hwnd, SW_SHOWNA);
        phost->NoteWindowRect();
        phost->cDrag = 0;
        phost->AfterDrag();
    }
    // A panel already torn off stays in its new host; the stand-in tab goes.
    if (pplaceholder) {
        // Taken out of its host before it is destroyed. The host is checked first, as it may have
        // gone during the drag.
        if (FLiveHost(phostPlaceholder) && phostPlaceholder->IndexOfPanel(pplaceholder) >= 0)
            phostPlaceholder->RemovePanel(pplaceholder);
        pplaceholder->DestroySelf();
        pplaceholder = nullptr;
    }
    if (fChanged)
        LayoutMainFrame();
}

// Moves ppanel into a new floating host and makes that host the dragged one. On failure fInert
// ends the drag, with the panel still in its source.
void FloaterDragger::TearOff()
{
    Floater* psource = phost;
    // The last panel of a host cannot be torn off, as the source would be left empty.
    if (psource->cPanels < 2 || psource->IndexOfPanel(ppanel) < 0) {
        fInert = true;
        return;
    }
    Floater* pnew = Floater::CreateHost(true);
    if (!pnew) {
        LogError("Floater.Create: cannot create");
        fInert = true;
        return;
    }
    // Takes over the source's hfCarried bit, set or clear, and leaves the new host's other flags
    // alone.
    pnew->flags = (pnew->flags & ~hfCarried) | (psource->flags & hfCarried);
    pnew->SetRect(&rcTarget, true);
    const char* szTab = ppanel->szTabTitle ? ppanel->szTabTitle : "";
    int pos = psource->IndexOfPanel(ppanel);
    if (DummyPal* pd = DummyPal::Make(szTab)) {
        if (psource->InsertPanel(pd, true, pos)) {
            pplaceholder = pd;
            phostPlaceholder = psource;
        } else {
            pd->DestroySelf();
        }
    }
    psource->RemovePanel(ppanel);
    // The tick count names it; a clash with a host of the same tick moves on.
    DWORD tick = ::GetTickCount();
    // Ends when looking up the name finds the new host itself. If PanelHost_5000 is taken,
    // PanelHost_5001 is tried next.
    do
        snprintf(pnew->szId, sizeof pnew->szId, "PanelHost_%d", (int)tick++);
    while (deskMgr.FindHost(pnew->szId) != pnew);
    pnew->AddPanel(ppanel, true);
    pnew->SetRect(&rcTarget, true);
    pnew->Show(true);
    ::SetWindowPos(pnew->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The drag count passes from the source to the new host, so the source is free for other work
    // while the drag goes on.
    psource->cDrag = 0;
    phost = pnew;
    hwndDragged = pnew->hwnd;
    ++pnew->cDrag;
    // From here the drag is that of a floating host: no source zone, nothing left to undock, and a
    // start rectangle at the place of the tear-off.
    pzoneSource = nullptr;
    fStartedDocked = fUndockPending = false;
    rcStart = rcTarget;
    state = dsFloat;
}

bool FloaterDragger::FTabDropAt(POINT pt)
{
    // Drop moves just the active panel into the target, so a host showing several panels is not
    // offered as a tab.
    if (phost->CountShownPanels() != 1)
        return false;
    for (int i = 0; i < deskMgr.cHosts; ++i) {
        Floater* p = deskMgr.rgphost[i];
        if (p == phost || p == phostPlaceholder || !FShown(p))
            continue;
        RECT rcArea;
        // A host showing several panels is hit on its tab strip, one without a visible strip on
        // its caption.
        bool fTabs = p->ptabs && ::IsWindowVisible(p->ptabs->hwnd) && p->CountShownPanels() > 1;
        if (fTabs)
            ::GetWindowRect(p->ptabs->hwnd, &rcArea);
        else {
            p->GetCaptionRect(&rcArea);
            ::MapWindowPoints(p->hwnd, nullptr, (POINT*)&rcArea, 2);
        }
        if (!::PtInRect(&rcArea, pt))
            continue;
        state = dsTab;
        phostTarget = p;
        rcTargetTab = rcArea;
        rcTarget = rcArea;
        // Minus one means no particular tab: the panel is then added at the end.
        iTab = -1;
        if (fTabs) {
            POINT ptc = pt;
            ::ScreenToClient(p->ptabs->hwnd, &ptc);
            iTab = p->ptabs->TabFromPoint(ptc.x, ptc.y);
        }
        pzoneTarget = p->pzone;
        return true;
    }
    return false;
}

bool FloaterDragger::FZoneDropAt(POINT pt)
{
    // The first zone that accepts wins, so where two would accept near a corner, right and left
    // come before top and bottom.
    static const int rgorder[4] = {sideRight, sideLeft, sideTop, sideBottom};
    SIZE sizePref;
    phost->GetPreferredSize(&sizePref);
    RECT rcClient = deskMgr.rcDesk;
    for (int type : rgorder) {
        DockZone* pz = deskMgr.Zone(type);
        if (!pz || !pz->hwnd)
            continue;
        RECT rgrc[cHostsMax];
        Floater* rgphost[cHostsMax];
        ZoneProbe probe = {};
        probe.type = type;
        pz->InnerRect(&probe.rcInner, true);
        // The size across the zone: the width of a vertical zone, the height of a horizontal one.
        probe.thickness = pz->vertical ? Dx(probe.rcInner) : Dy(probe.rcInner);
        RECT rcOpp = {};
        // Opposite zones are two apart in numbering, so 1 gives 3 and 3 gives (3 + 2) % 4 = 1.
        // Without an opposite zone rcOpp stays empty and takes nothing from the largest extent.
        if (DockZone* po = deskMgr.Zone((type + 2) % 4))
            po->InnerRect(&rcOpp, true);
        probe.extentMax = DockExtentMax(type, &rcClient, pz->vertical ? Dx(rcOpp) : Dy(rcOpp), screenInfo.dpiX);
        probe.sizePref = sizePref;
        probe.rcDragged = rcDragged;
        probe.pt = pt;
        // A quarter of an inch: 24 pixels at 96 dpi.
        probe.q = screenInfo.dpiX / 4;
        probe.d = SnapDistance();
        probe.sizeMin = SIZE{deskMgr.dxMin, deskMgr.dyMin};
        // rgrc and rgphost run in parallel, so the index DragTest returns in iSplit leads back to
        // the host to be split.
        probe.cHost = pz->ShownHostRects(phost, rgrc, rgphost);
        probe.rgrcHost = rgrc;
        ZoneAnswer ans = DragTest(probe);
        if (!ans.fAccept)
            continue;
        state = ans.state;
        side = ans.side;
        rcTarget = ans.rcTarget;
        phostSplit = ans.iSplit >= 0 && ans.iSplit < probe.cHost ? rgphost[ans.iSplit] : nullptr;
        pzoneTarget = pz;
        return true;
    }
    return false;
}

void FloaterDragger::SnapToHosts()
{
    int d = SnapDistance();
    // Only hosts within half an inch of the target are considered, 48 pixels at 96 dpi. rcNear
    // stays fixed while rc is glued, so snapping to one host does not bring further ones into
    // reach.
    RECT rcNear = rcTarget, rc = rcTarget;
    ::InflateRect(&rcNear, screenInfo.dpiX / 2, screenInfo.dpiY / 2);
    bool fStuck = false;
    for (int i = 0; i < deskMgr.cHosts; ++i) {
        Floater* p = deskMgr.rgphost[i];
        if (p == phost || !FShown(p))
            continue;
        RECT rcHost, rcI;
        ::GetWindowRect(p->hwnd, &rcHost);
        if (!::IntersectRect(&rcI, &rcNear, &rcHost))
            continue;
        // GlueRect stands before the || so that it is called even when an earlier edge has already
        // stuck.
        fStuck = GlueRect(&rc, &rcHost, glueOutside, d) != 0 || fStuck;
        fStuck = GlueRect(&rc, &rcHost, glueInside, d) != 0 || fStuck;
    }
    if (fStuck)
        rcTarget = rc;
    std::vector<RECT> rgwork;
    ::EnumDisplayMonitors(nullptr, nullptr, AddWorkArea, (LPARAM)&rgwork);
    // Monitor edges come last and may shift what the hosts gave; the first work area that glues
    // ends the search.
    for (const RECT& work : rgwork)
        if (GlueRect(&rcTarget, &work, glueInside, d))
            break;
}

// Works out state, side, targets and rcTarget afresh for each cursor position; Show displays them
// and Drop carries them out. Apart from tearing off and lifting out, which happen once, it leaves
// the desk's structure alone.
void FloaterDragger::Move(int x, int y)
{
    state = dsNone;
    side = sideNone;
    pzoneTarget = nullptr;
    phostSplit = nullptr;
    phostTarget = nullptr;
    if (fInert)
        return;
    // The keyboard itself: a modifier pressed before the drag began may not be in this queue's state.
    bool fCtrl = ::GetKeyState(VK_CONTROL) < 0 || ::GetAsyncKeyState(VK_CONTROL) < 0;
    bool fShift = ::GetKeyState(VK_SHIFT) < 0 || ::GetAsyncKeyState(VK_SHIFT) < 0;
    if (fTearOffPending) {
        OffsetRect(&rcTarget, x - ptGrab.x - rcTarget.left, y - ptGrab.y - rcTarget.top);
        // A move of (7, 7) from the start is not yet a tear-off, one of (8, 0) is. Until then just
        // the ghost's rectangle moves.
        if (std::abs(x - ptStart.x) < 8 && std::abs(y - ptStart.y) < 8)
            return;
        fTearOffPending = false;
        if (pghost)
            pghost->Hide();
        TearOff();
        if (fInert)
            return;
    }
    int d = SnapDistance();
    // A docked host stays put until the cursor has gone the snap distance in either direction, so
    // a slight tremor does not undock it.
    if (fUndockPending) {
        if (std::abs(x - ptStart.x) < d && std::abs(y - ptStart.y) < d)
            return;
        fUndockPending = false;
        // Out of the zone at its floating size, centred on the cursor, its top a little above it.
        RECT rcPre = RectOfBox(phost->boxPredock);
        // Each floating dimension counts if it lies between 1 and 31999; otherwise the docked one
        // is used.
        int cx = Dx(rcPre) > 0 && Dx(rcPre) < 32000 ? Dx(rcPre) : Dx(rcStart);
        int cy = Dy(rcPre) > 0 && Dy(rcPre) < 32000 ? Dy(rcPre) : Dy(rcStart);
        phost->LiftOut();
        // With the cursor at (500, 300), a width of 200 and d = 4, the left edge is 400 and the
        // top 296. The grab offset becomes (100, 4), replacing the one taken on the docked window.
        rcDragged = RECT{x - cx / 2, y - d, x - cx / 2 + cx, y - d + cy};
        ptGrab = POINT{x - rcDragged.left, y - rcDragged.top};
        PlaceWindow(phost->hwnd, rcDragged);
    }
    // rcDragged follows the cursor without snapping, and rcTarget starts from it each time. Were
    // the snapped rectangle carried over, a host could not come loose from an edge again.
    OffsetRect(&rcDragged, x - ptGrab.x - rcDragged.left, y - ptGrab.y - rcDragged.top);
    rcTarget = rcDragged;
    POINT pt = {x, y};
    // Ctrl turns off tabs, docking, snapping and placing beside, so the host just floats where it
    // is. A tab target is tried before a zone.
    if (!fCtrl && (FTabDropAt(pt) || FZoneDropAt(pt)))
        goto cursor;
    {
        Floater* pbeside = nullptr;
        // Needs a cursor at rest, so merely passing a host does not choose it. Docked hosts are
        // left out, and the search stops at the first match. The unsigned subtraction stays right
        // when the tick count wraps.
        if (!fCtrl && ::GetTickCount() - tickLastMove > 500)
            for (int i = 0; i < deskMgr.cHosts && !pbeside; ++i) {
                Floater* p = deskMgr.rgphost[i];
                if (p == phost || !FShown(p) || p->FInZoneWindow())
                    continue;
                RECT rcHost;
                ::GetWindowRect(p->hwnd, &rcHost);
                int s = SideOf(&rcDragged, &rcHost);
                if (s != sideNone)
                    side = s, pbeside = p;
            }
        if (!fCtrl) {
            int bits = 0;
            HWND hwndFrame = HwndFrame();
            // A maximized frame has no outer edges worth snapping to.
            if (hwndFrame && !::IsZoomed(hwndFrame)) {
                RECT rc;
                ::GetWindowRect(hwndFrame, &rc);
                bits |= GlueRect(&rcTarget, &rc, glueOutside, d);
            }
            bits |= GlueRect(&rcTarget, &deskMgr.rcDesk, glueInside, d);
            if (deskMgr.hwndWorkArea) {
                RECT rc;
                ::GetWindowRect(deskMgr.hwndWorkArea, &rc);
                bits |= GlueRect(&rcTarget, &rc, glueInside, d);
            }
            if (bits)
                state = dsFloat;
            SnapToHosts();
        }
        // A neighbour outranks the dsFloat set by snapping. With Shift, a host that still has its
        // zone is moved but keeps that zone.
        if (pbeside)
            state = phost->pzone && fShift ? dsKeepZone : dsBeside;
        else if (state == dsNone)
            state = dsFloat;
    }
cursor:
    ::SetCursor(CursorFor(state, side));
}

void FloaterDragger::Show(bool fShow)
{
    if (!fShow) {
        if (pproxy)
            pproxy->Hide();
        if (pghost)
            pghost->Hide();
        if (pmarker)
            pmarker->Hide();
        return;
    }
    if (fInert || !FLiveHost(phost))
        return;
    bool fLifted = !phost->FInZoneWindow();
    // Before the tear-off neither the host nor the main proxy shows anything; the ghost alone is
    // moved.
    if (fTearOffPending) {
        if (pghost && !::EqualRect(&rcTarget, &rcGhost)) {
            pghost->Place(&rcTarget);
            rcGhost = rcTarget;
        }
        return;
    }
    if (fUndockPending)
        return;
    // Placed before the test for an unchanged target: while docking, the target can stay the same
    // as the cursor moves, and the window must still follow.
    if (state != dsFloat && fLifted)
        PlaceWindow(phost->hwnd, rcDragged);
    if (::EqualRect(&rcTarget, &rcShown) && state == stateShown)
        return;
    rcShown = rcTarget;
    stateShown = state;
    if (state != dsTab && pmarker)
        pmarker->Hide();
    switch (state) {
    // The window itself, at its snapped place, is the feedback, so no proxy is needed.
    case dsFloat:
        if (fLifted)
            PlaceWindow(phost->hwnd, rcTarget);
        if (!::IsWindowVisible(phost->hwnd))
            ::ShowWindow(phost->hwnd, SW_SHOWNA);
        pproxy->Hide();
        break;
    // The dragged host is hidden so that it does not cover the tabs. The proxy outlines the target
    // from its top to the lower edge of its tabs or caption.
    case dsTab: {
        ::ShowWindow(phost->hwnd, SW_HIDE);
        RECT rcOutline;
        ::GetWindowRect(phostTarget->hwnd, &rcOutline);
        rcOutline.bottom = rcTargetTab.bottom;
        pproxy->Place(&rcOutline);
        // The marker: at the tab under the cursor, after the last tab, or a half-inch slot at the left.
        RECT rcMark = {rcTargetTab.left, rcTargetTab.top, rcTargetTab.left + screenInfo.dpiX / 2, rcTargetTab.bottom};
        CorTabControl* ptabs = phostTarget->ptabs;
        if (ptabs && ::IsWindowVisible(ptabs->hwnd) && ptabs->TabCount() > 0) {
            RECT rcTab;
            int index = iTab >= 0 ? iTab : ptabs->TabCount() - 1;
            if (ptabs->GetTabRect(index, &rcTab)) {
                ::MapWindowPoints(ptabs->hwnd, nullptr, (POINT*)&rcTab, 2);
                // A bar 5 pixels wide across the tab's edge: a tab starting at 100 is marked from
                // 98 to 103.
                rcMark = iTab >= 0 ? RECT{rcTab.left - 2, rcTab.top, rcTab.left + 3, rcTab.bottom}
                                   : RECT{rcTab.right - 2, rcTab.top, rcTab.right + 3, rcTab.bottom};
            }
        }
        if (pmarker)
            pmarker->Place(&rcMark);
        break;
    }
    case dsDock:
        if (!::IsWindowVisible(phost->hwnd))
            ::ShowWindow(phost->hwnd, SW_SHOWNA);
        pproxy->Place(&rcTarget);
        break;
    default:
        if (!::IsWindowVisible(phost->hwnd))
            ::ShowWindow(phost->hwnd, SW_SHOWNA);
        pproxy->Hide();
        break;
    }
}

void FloaterDragger::Drop()
{
    Show(false);
    if (!FLiveHost(phost)) {
        lastDrag.state = state;
        return;
    }
    // Kept apart from phost because the tab case may close the host; it is then null and the
    // closing steps skip it.
    Floater* pdropped = phost;
    DockZone* pzoneFrom = phost->pzone;
    bool fLifted = pzoneFrom && !phost->FInZoneWindow();
    switch (state) {
    case dsFloat:
    case dsBeside: {
        if (pzoneFrom) {
            // A lifted host has already left the zone's window, so its old space at rcStart is all
            // there is to give up. Undock does the whole job for one still inside.
            if (fLifted) {
                phost->pzone = nullptr;
                pzoneFrom->RemoveHost(phost, &rcStart);
            } else {
                phost->Undock();
            }
        }
        RECT rc = rcTarget;
        if (state == dsBeside) {
            // Inside the desk, at least the desk minimum, and the others pushed off it.
            const RECT& desk = deskMgr.rcDesk;
            // MaxInt keeps the upper bound from falling below the lower one on a small desk. On a
            // desk from 0 to 1000, a host 300 wide with its left edge at 900 is moved to 700.
            int cx = ClampInt(Dx(rc), deskMgr.dxMin, MaxInt(Dx(desk), deskMgr.dxMin));
            int cy = ClampInt(Dy(rc), deskMgr.dyMin, MaxInt(Dy(desk), deskMgr.dyMin));
            rc.left = ClampInt(rc.left, desk.left, MaxInt(desk.left, desk.right - cx));
            rc.top = ClampInt(rc.top, desk.top, MaxInt(desk.top, desk.bottom - cy));
            rc.right = rc.left + cx, rc.bottom = rc.top + cy;
        }
        if (!::IsWindowVisible(phost->hwnd))
            ::ShowWindow(phost->hwnd, SW_SHOWNA);
        // Done before the rectangles are gathered below, so that the dropped host enters the list
        // at its final place.
        phost->SetRect(&rc, true);
        if (state == dsBeside) {
            std::vector<RECT> rgrc, rgrcLimit;
            std::vector<Floater*> rgp;
            int iDropped = -1;
            for (int i = 0; i < deskMgr.cHosts; ++i) {
                Floater* p = deskMgr.rgphost[i];
                if (p->FIsDocked())
                    continue;
                RECT r, lim = deskMgr.rcDesk, rcU;
                ::GetWindowRect(p->hwnd, &r);
                ::UnionRect(&rcU, &r, &lim);
                // The union equals the desk when the host lies wholly inside it, and the desk is
                // then its limit. A host reaching outside is limited by its monitor's work area
                // instead.
                if (!::EqualRect(&rcU, &lim))
                    GetWorkAreaOfWindow(p->hwnd, &lim);
                if (p == phost)
                    iDropped = (int)rgp.size();
                rgp.push_back(p), rgrc.push_back(r), rgrcLimit.push_back(lim);
            }
            // The old rectangles tell which hosts were pushed, so the others are not set again.
            std::vector<RECT> rgrcBefore = rgrc;
            PushAside(rgrc.data(), rgrcLimit.data(), (int)rgrc.size(), iDropped, side == sideTop || side == sideBottom,
                      SIZE{deskMgr.dxMin, deskMgr.dyMin});
            for (size_t k = 0; k < rgp.size(); ++k)
                if ((int)k != iDropped && !::EqualRect(&rgrc[k], &rgrcBefore[k]))
                    rgp[k]->SetRect(&rgrc[k], true);
        }
        break;
    }
    case dsDock: {
        // The floating place that Move returns to at the next undocking. A host that came from a
        // zone keeps the one it had.
        if (!pzoneFrom)
            phost->boxPredock = BoxOfRect(rcStart);
        if (!pzoneTarget)
            break;
        // Dropped where it came from: it goes back in without a new docking.
        if (pzoneTarget == pzoneFrom && ::EqualRect(&rcTarget, &rcStart)) {
            PutBackLifted(&rcStart);
            break;
        }
        // A stand-in keeps the source zone's space while the host docks, so that the zones do
        // not move under the target; then its space goes to the neighbours.
        Floater* pstand = nullptr;
        if (pzoneFrom && fLifted) {
            pstand = Floater::CreateHost(false);
            if (!pstand) {
                LogError("Floater.Create: cannot create");
                PutBackLifted(&rcStart);
                break;
            }
            pstand->SetRect(&rcStart, false);
            pzoneFrom->AttachHost(pstand);
            pstand->SetScreenRect(&rcStart, false);
            pstand->boxDocked = BoxOfRect(rcStart);
            ::ShowWindow(pstand->hwnd, SW_SHOWNA);
            phost->pzone = nullptr;
        } else if (pzoneFrom) {
            phost->Undock();
        }
        if (!::IsWindowVisible(phost->hwnd))
            ::ShowWindow(phost->hwnd, SW_SHOWNA);
        pzoneTarget->DockInto(phost, &rcTarget, side, phostSplit);
        if (pstand) {
            RECT rc;
            ::GetWindowRect(pstand->hwnd, &rc);
            ::ShowWindow(pstand->hwnd, SW_HIDE);
            DockZone* pz = pstand->pzone;
            pz->RemoveHost(pstand, &rc);
            pstand->DestroySelf();
        }
        ::SetWindowPos(phost->hwnd, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    case dsTab: {
        Palette* ppal = phost->ActivePanel();
        if (!FLiveHost(phostTarget) || !ppal)
            break;
        if (!pzoneFrom)
            phost->boxPredock = BoxOfRect(rcStart);
        // The host goes back to its start first, because the panel is what moves to the target and
        // the host may live on with others.
        if (fLifted)
            PutBackLifted(&rcStart);
        else if (!pzoneFrom)
            PlaceWindow(phost->hwnd, rcStart);
        // Shown again, so that leaving it empty hides it the ordinary way (a docked one gives its
        // space back).
        if (!::IsWindowVisible(phost->hwnd))
            ::ShowWindow(phost->hwnd, SW_SHOWNA);
        // The tab's stored panel is looked up to turn a tab index into a panel index. The position
        // is found before the panel leaves its old host.
        int pos = -1;
        if (iTab >= 0 && phostTarget->ptabs)
            pos = phostTarget->IndexOfPanel((Palette*)phostTarget->ptabs->GetTabUser(iTab));
        phost->RemovePanel(ppal);
        // A floating host left empty is closed, and pdropped is cleared so that nothing below
        // touches it.
        if (!pzoneFrom && phost->cPanels == 0) {
            phost->Close();
            pdropped = nullptr;
        }
        phostTarget->InsertPanel(ppal, true, pos);
        phostTarget->ShowPanel(ppal, true);
        break;
    }
    default: {   // none, or moved keeping its zone
        if (fLifted) {
            RECT rcInner, rc;
            pzoneFrom->InnerRect(&rcInner, true);
            // The part of the target inside the zone becomes the new place. With no overlap at all
            // the host returns to where it started.
            if (!::IntersectRect(&rc, &rcTarget, &rcInner))
                rc = rcStart;
            PutBackLifted(&rc);
        } else if (!pzoneFrom) {
            phost->SetRect(&rcTarget, true);
        }
        break;
    }
    }
    // Removed after the switch, so the source host keeps its tab until the drop has been carried
    // out.
    if (pplaceholder) {
        if (FLiveHost(phostPlaceholder) && phostPlaceholder->IndexOfPanel(pplaceholder) >= 0)
            phostPlaceholder->RemovePanel(pplaceholder);
        pplaceholder->DestroySelf();
        pplaceholder = nullptr;
    }
    if (pdropped && FLiveHost(pdropped)) {
        pdropped->AfterDrag();
        pdropped->cDrag = 0;
        pdropped->NoteWindowRect();
    }
    lastDrag.state = state;
    LayoutMainFrame();
    deskMgr.MarkLayoutChanged();
}

// Drags a whole host from the screen point (x, y) and returns when the drag is over; true means it
// was dropped. A host already being dragged is refused, so drags do not nest on it.
bool DragHost(Floater* phost, int x, int y)
{
    if (!FLiveHost(phost) || phost->cDrag > 0)
        return false;
    FloaterDragger drag(phost, nullptr);
    return drag.RunDragLoop(POINT{x, y});
}

// The same for one panel: it starts in its host and is torn off once the cursor has moved far
// enough. A panel without a live host is refused.
bool DragPanelOut(Palette* ppanel, int x, int y)
{
    if (!ppanel || !FLiveHost(ppanel->phost) || ppanel->phost->cDrag > 0)
        return false;
    FloaterDragger drag(ppanel->phost, ppanel);
    return drag.RunDragLoop(POINT{x, y});
}

} // namespace Desk
