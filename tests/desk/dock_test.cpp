// Docking and dragging through real input: a worker thread presses, moves and releases the mouse
// (and holds Ctrl or presses Esc) while this thread runs the drag loop, as the user would. Also
// the docked hosts' own behaviour (hit codes on the zone's boundary, hiding and showing), the
// splitter, and the "DockZones" part of layouts.
#include "deskfixture.h"
#include "desk/deskdrag.h"
#include "desk/deskgeom.h"
#include "desk/deskzone.h"

using Desk::DockZone;

namespace {

std::string Str(const RECT& rc)
{
    return "(" + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + ","
        + std::to_string(rc.bottom) + ")";
}

RECT WinRect(HWND hwnd)
{
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    return rc;
}

void InputMoveTo(POINT pt)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = ::MulDiv(pt.x, 65536, ::GetSystemMetrics(SM_CXSCREEN)) + 1;
    in.mi.dy = ::MulDiv(pt.y, 65536, ::GetSystemMetrics(SM_CYSCREEN)) + 1;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &in, sizeof in);
}

// The worker's part of a drag: press at from, move in steps to to, then what end does (the
// release by default). A held key (vkHeld) repeats before every move, as a held key does: Wine
// takes the modifiers of each pointer event from the X server, where no key is down.
void DragScript(POINT from, POINT to, const std::function<void()>& end = nullptr, int msHold = 0, WORD vkHeld = 0)
{
    auto hold = [&] {
        if (vkHeld)
            InputKeys({{vkHeld, true}});
    };
    hold();
    InputMoveTo(from);
    ::Sleep(60);
    hold();
    InputMouse(MOUSEEVENTF_LEFTDOWN);
    ::Sleep(100 + msHold);
    const int n = 8;
    for (int k = 1; k <= n; ++k) {
        InputMoveTo(POINT{from.x + (to.x - from.x) * k / n, from.y + (to.y - from.y) * k / n});
        hold();
        ::Sleep(40);
    }
    ::Sleep(120);
    hold();
    if (end)
        end();
    else
        InputMouse(MOUSEEVENTF_LEFTUP);
    ::Sleep(60);
}

class DockTest : public DeskTest {
protected:
    DockZone* Zone(int type) { return deskMgr.Zone(type); }
    RECT Inner(int type)
    {
        RECT rc;
        Zone(type)->InnerRect(&rc, true);
        return rc;
    }
    // A point on the host's caption, away from its toolbar.
    static POINT CaptionPoint(Floater* p)
    {
        RECT rc;
        p->GetCaptionRect(&rc);
        ::MapWindowPoints(p->hwnd, nullptr, (POINT*)&rc, 2);
        return POINT{rc.left + 30, (rc.top + rc.bottom) / 2};
    }
    void Drag(POINT from, POINT to, const std::function<void()>& end = nullptr, int msHold = 0)
    {
        ASSERT_TRUE(FRunInput([&] { DragScript(from, to, end, msHold); }));
    }
    // A host docked at the edge of this zone, with the given panels.
    Floater* DockedHost(int type, const std::vector<std::string>& titles, RECT rc = RECT{300, 200, 560, 420})
    {
        Floater* p = HostWith(titles, rc);
        if (!p)
            return nullptr;
        deskMgr.DockHostByName(p->szId, type);
        PumpLikeMainLoop(30);
        return p;
    }
    static bool FChildOf(Floater* p, DockZone* pz)
    {
        return p->pzone == pz && (::GetWindowLongW(p->hwnd, GWL_STYLE) & WS_CHILD) && ::GetParent(p->hwnd) == pz->hwnd;
    }
    void SetUp() override
    {
        DeskTest::SetUp();
        LayoutMainFrame();
        PumpLikeMainLoop(20);
    }
};

TEST_F(DockTest, AFloatingHostDroppedOnTheCollapsedLeftZonesOuterEdgeDocksAsAColumnOfItsPreferredWidth)
{
    Floater* p = HostWith({"One"}, RECT{300, 200, 560, 420});
    ASSERT_NE(p, nullptr);
    SIZE pref;
    p->GetPreferredSize(&pref);
    int s = deskMgr.dxSplitter;
    RECT rcBefore = WinRect(p->hwnd), inner = Inner(Desk::sideLeft);
    ASSERT_TRUE(::IsRectEmpty(&inner));
    POINT from = CaptionPoint(p);
    Drag(from, POINT{inner.left + 2, (inner.top + inner.bottom) / 2});
    EXPECT_EQ(Desk::dsDock, Desk::LastDragRecord().state);
    ASSERT_TRUE(FChildOf(p, Zone(Desk::sideLeft)));
    RECT rcZone = WinRect(Zone(Desk::sideLeft)->hwnd), rcHost = WinRect(p->hwnd);
    inner = Inner(Desk::sideLeft);
    EXPECT_EQ(pref.cx + s, rcZone.right - rcZone.left);
    EXPECT_EQ(Str(inner), Str(rcHost));
    EXPECT_EQ(Xywh({rcBefore.left, rcBefore.top, rcBefore.right - rcBefore.left, rcBefore.bottom - rcBefore.top}).dx,
              p->boxPredock.dx);
    // The work area starts at the zone's edge; the host is opaque with the docked caption toolbar.
    EXPECT_EQ(rcZone.right, WinRect(hwndMdiClient).left);
    EXPECT_EQ(p->ptbCaption, p->ptbDocked);
    EXPECT_FALSE(::GetWindowLongW(p->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(0, p->cDrag);

    // The last host dragged out to the work area floats and the zone collapses to s.
    RECT work = WinRect(hwndMdiClient);
    Drag(CaptionPoint(p), POINT{(work.left + work.right) / 2, (work.top + work.bottom) / 2});
    EXPECT_FALSE(p->FIsDocked());
    EXPECT_FALSE(::GetWindowLongW(p->hwnd, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(::IsWindowVisible(p->hwnd));
    rcZone = WinRect(Zone(Desk::sideLeft)->hwnd);
    EXPECT_EQ(s, rcZone.right - rcZone.left);
    EXPECT_EQ(rcZone.right, WinRect(hwndMdiClient).left);
    // It floats at its floating size again.
    EXPECT_EQ(rcBefore.right - rcBefore.left, WinRect(p->hwnd).right - WinRect(p->hwnd).left);
}

TEST_F(DockTest, AHostDroppedOntoAWideDockedHostTakesTheHalfNearerTheCursor)
{
    Floater* pwide = DockedHost(Desk::sideBottom, {"Wide"});
    ASSERT_NE(pwide, nullptr);
    ASSERT_TRUE(FChildOf(pwide, Zone(Desk::sideBottom)));
    RECT rcWide = WinRect(pwide->hwnd);
    ASSERT_GT(rcWide.right - rcWide.left, (rcWide.bottom - rcWide.top) * 6 / 10);
    Floater* p = HostWith({"Dropped"}, RECT{300, 150, 560, 330});
    ASSERT_NE(p, nullptr);
    // Over the right part of the wide host, away from the zone's hot bands.
    POINT to = {rcWide.right - (rcWide.right - rcWide.left) / 4, (rcWide.top + rcWide.bottom) / 2};
    Drag(CaptionPoint(p), to);
    ASSERT_TRUE(FChildOf(p, Zone(Desk::sideBottom)));
    int xm = rcWide.left + (rcWide.right - rcWide.left) / 2;
    EXPECT_EQ(Str({xm, rcWide.top, rcWide.right, rcWide.bottom}), Str(WinRect(p->hwnd)));
    EXPECT_EQ(Str({rcWide.left, rcWide.top, xm, rcWide.bottom}), Str(WinRect(pwide->hwnd)));
}

TEST_F(DockTest, CtrlMovesFreelyAndAReleaseAtTheStartChangesNothing)
{
    Floater* p = HostWith({"One"}, RECT{300, 200, 560, 420});
    Floater* pother = HostWith({"Two"}, RECT{620, 200, 860, 420});
    ASSERT_TRUE(p && pother);
    RECT rc0 = WinRect(p->hwnd);
    POINT from = CaptionPoint(p);
    // Held Ctrl over the left zone's outer edge, and then over the other host's caption: neither
    // docks nor tabs, and no edge is glued.
    RECT inner = Inner(Desk::sideLeft);
    POINT to = {inner.left + 2, (inner.top + inner.bottom) / 2};
    ASSERT_TRUE(FRunInput([&] {
        DragScript(from, to, nullptr, 0, VK_CONTROL);
        InputKeys({{VK_CONTROL, false}});
    }));
    EXPECT_FALSE(p->FIsDocked());
    EXPECT_EQ(Desk::dsFloat, Desk::LastDragRecord().state);
    RECT rc = WinRect(p->hwnd);
    EXPECT_EQ(Str({rc0.left + to.x - from.x, rc0.top + to.y - from.y, rc0.right + to.x - from.x, rc0.bottom + to.y - from.y}),
              Str(rc));
    POINT from2 = CaptionPoint(p);
    POINT toTab = CaptionPoint(pother);
    ASSERT_TRUE(FRunInput([&] {
        DragScript(from2, toTab, nullptr, 0, VK_CONTROL);
        InputKeys({{VK_CONTROL, false}});
    }));
    EXPECT_EQ(1, p->cPanels);
    EXPECT_EQ(1, pother->cPanels);

    // Pressed and released where it started: nothing moves and no layout change is recorded.
    RECT rcNow = WinRect(p->hwnd);
    deskMgr.fLayoutChanged = false;
    POINT at = CaptionPoint(p);
    // Wine may raise the frame over a floating host after a drag; a press that missed the host would
    // leave the last drag's record in place and read as a drop.
    p->BringToTop();
    PumpLikeMainLoop(50);
    ASSERT_EQ(p->hwnd, ::GetAncestor(::WindowFromPoint(at), GA_ROOT));
    // (past the double-click time, so that this press is not taken for a double click)
    ASSERT_TRUE(FRunInput([&] {
        ::Sleep(::GetDoubleClickTime() + 100);
        DragScript(at, at);
    }));
    EXPECT_EQ(Str(rcNow), Str(WinRect(p->hwnd)));
    EXPECT_FALSE(Desk::LastDragRecord().fDropped);
    EXPECT_FALSE(deskMgr.fLayoutChanged);
}

TEST_F(DockTest, EscRestoresAFloatingHostAndALiftedDockedHostGoesBackIntoItsZone)
{
    Floater* p = HostWith({"One"}, RECT{300, 200, 560, 420});
    ASSERT_NE(p, nullptr);
    RECT rc0 = WinRect(p->hwnd), inner = Inner(Desk::sideLeft);
    Drag(CaptionPoint(p), POINT{inner.left + 2, (inner.top + inner.bottom) / 2}, [] { InputKey(VK_ESCAPE); });
    InputMouse(MOUSEEVENTF_LEFTUP);
    PumpLikeMainLoop(50);
    EXPECT_TRUE(Desk::LastDragRecord().fCancelled);
    EXPECT_FALSE(p->FIsDocked());
    EXPECT_EQ(Str(rc0), Str(WinRect(p->hwnd)));
    RECT z = WinRect(Zone(Desk::sideLeft)->hwnd);
    EXPECT_EQ(deskMgr.dxSplitter, z.right - z.left);

    Floater* pd = DockedHost(Desk::sideTop, {"Docked"});
    ASSERT_TRUE(FChildOf(pd, Zone(Desk::sideTop)));
    RECT rcDocked = WinRect(pd->hwnd), rcZone = WinRect(Zone(Desk::sideTop)->hwnd);
    RECT work = WinRect(hwndMdiClient);
    // Lifted out (a pop-up during the drag), then Esc: back in the zone at its place.
    bool fLifted = false;
    Drag(CaptionPoint(pd), POINT{(work.left + work.right) / 2, (work.top + work.bottom) / 2}, [&] {
        fLifted = !(::GetWindowLongW(pd->hwnd, GWL_STYLE) & WS_CHILD);
        InputKey(VK_ESCAPE);
    });
    InputMouse(MOUSEEVENTF_LEFTUP);
    PumpLikeMainLoop(50);
    EXPECT_TRUE(fLifted);
    EXPECT_TRUE(FChildOf(pd, Zone(Desk::sideTop)));
    EXPECT_TRUE(::IsWindowVisible(pd->hwnd));
    EXPECT_EQ(Str(rcDocked), Str(WinRect(pd->hwnd)));
    EXPECT_EQ(Str(rcZone), Str(WinRect(Zone(Desk::sideTop)->hwnd)));
    EXPECT_EQ(0, pd->cDrag);
}

// The capture taken away, or the host destroyed, in the middle of a drag: it ends as Esc does.
TEST_F(DockTest, ADragEndsAsEscDoesWhenItsCaptureIsTakenOrItsHostDestroyed)
{
    static HWND hwndTake;
    static Floater* phostKill;
    struct Case {
        const char* name;
        TIMERPROC proc;
    } cases[] = {
        {"capture", [](HWND, UINT, UINT_PTR id, DWORD) {
             ::KillTimer(nullptr, id);
             ::SetCapture(hwndTake);
         }},
        {"destroyed", [](HWND, UINT, UINT_PTR id, DWORD) {
             ::KillTimer(nullptr, id);
             if (deskMgr.IndexOfHost(phostKill) >= 0)
                 phostKill->DestroySelf();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Floater* pd = DockedHost(Desk::sideLeft, {"Docked"});
        ASSERT_TRUE(FChildOf(pd, Zone(Desk::sideLeft)));
        RECT rcDocked = WinRect(pd->hwnd);
        hwndTake = hwndFrame;
        phostKill = pd;
        RECT work = WinRect(hwndMdiClient);
        POINT from = CaptionPoint(pd), to = {(work.left + work.right) / 2, (work.top + work.bottom) / 2};
        UINT_PTR idTimer = ::SetTimer(nullptr, 0, 700, c.proc);
        ASSERT_NE(idTimer, 0u);
        // The button is held past the timer and never released while the loop runs.
        ASSERT_TRUE(FRunInput([&] {
            InputMoveTo(from);
            ::Sleep(60);
            InputMouse(MOUSEEVENTF_LEFTDOWN);
            for (int k = 1; k <= 8; ++k) {
                InputMoveTo(POINT{from.x + (to.x - from.x) * k / 8, from.y + (to.y - from.y) * k / 8});
                ::Sleep(40);
            }
            ::Sleep(1500);
            InputMouse(MOUSEEVENTF_LEFTUP);
        }));
        ::ReleaseCapture();
        EXPECT_TRUE(Desk::LastDragRecord().fCancelled);
        if (c.proc == cases[0].proc) {
            EXPECT_TRUE(FChildOf(pd, Zone(Desk::sideLeft)));
            EXPECT_EQ(Str(rcDocked), Str(WinRect(pd->hwnd)));
            EXPECT_EQ(0, pd->cDrag);
            pd->DestroySelf();
        } else {
            EXPECT_LT(deskMgr.IndexOfHost(pd), 0);
        }
        // Nothing of the drag is left: no proxy window, and the zone collapses without its host.
        EXPECT_EQ(nullptr, ::FindWindowW(L"cor_draggerproxy", nullptr));
        RECT z = WinRect(Zone(Desk::sideLeft)->hwnd);
        EXPECT_EQ(deskMgr.dxSplitter, z.right - z.left);
    }
}

TEST_F(DockTest, ADropOnAnotherHostsCaptionAddsATabAndATornPanelMakesAHostOfItsOwn)
{
    Floater* ptarget = HostWith({"Target"}, RECT{620, 150, 900, 400});
    Floater* p = HostWith({"Moved"}, RECT{250, 150, 520, 400});
    ASSERT_TRUE(ptarget && p);
    TestPanel* pmoved = Panel(p, 0);
    Drag(CaptionPoint(p), CaptionPoint(ptarget));
    EXPECT_EQ(Desk::dsTab, Desk::LastDragRecord().state);
    ASSERT_EQ(2, ptarget->cPanels);
    EXPECT_EQ(pmoved, ptarget->rgppal[1]);
    EXPECT_EQ(pmoved, ptarget->ActivePanel());
    // The floating host left without panels is gone.
    EXPECT_LT(deskMgr.IndexOfHost(p), 0);
    ASSERT_NE(ptarget->ptabs, nullptr);
    ASSERT_EQ(2, ptarget->ptabs->TabCount());

    // The tab held half a second and dragged away: a new host with that panel, named by the tick.
    RECT rcTab;
    ASSERT_TRUE(ptarget->ptabs->GetTabRect(1, &rcTab));
    ::MapWindowPoints(ptarget->ptabs->hwnd, nullptr, (POINT*)&rcTab, 2);
    POINT from = CentreOf(rcTab);
    // Wine stacks the frame over its own pop-ups once it is activated again (the closed host
    // gave it the activation); Windows keeps owned windows above their owner.
    ptarget->BringToTop();
    PumpLikeMainLoop(20);
    Drag(from, POINT{from.x - 300, from.y + 250}, nullptr, 700);
    ASSERT_EQ(1, ptarget->cPanels);
    EXPECT_STREQ("TestTarget", ptarget->rgppal[0]->szName);
    Floater* pnew = pmoved->phost;
    ASSERT_NE(pnew, nullptr);
    ASSERT_NE(pnew, ptarget);
    EXPECT_EQ(0, strncmp(pnew->szId, "PanelHost_", 10)) << pnew->szId;
    EXPECT_TRUE(::IsWindowVisible(pnew->hwnd));
    EXPECT_FALSE(pnew->FIsDocked());
    EXPECT_EQ(0, pnew->cDrag);
    // No stand-in tab is left behind.
    for (int i = 0; i < deskMgr.cHosts; ++i)
        for (int k = 0; k < deskMgr.rgphost[i]->cPanels; ++k)
            EXPECT_STRNE("$tab_dummy", deskMgr.rgphost[i]->rgppal[k]->szName);
}

TEST_F(DockTest, TheSplitterResizesItsZoneWithItsHostsAndNeverLeavesItThinnerThanS)
{
    Floater* p = DockedHost(Desk::sideLeft, {"One"});
    ASSERT_TRUE(FChildOf(p, Zone(Desk::sideLeft)));
    RECT z0 = WinRect(Zone(Desk::sideLeft)->hwnd), band;
    Zone(Desk::sideLeft)->BandRect(&band, true);
    POINT from = CentreOf(band);
    Drag(from, POINT{from.x + 60, from.y});
    RECT z1 = WinRect(Zone(Desk::sideLeft)->hwnd);
    EXPECT_EQ(z0.right + 60, z1.right);
    EXPECT_EQ(z1.right, WinRect(hwndMdiClient).left);
    RECT inner = Inner(Desk::sideLeft);
    EXPECT_EQ(Str(inner), Str(WinRect(p->hwnd)));
    // Dragged far past the desk's left edge: the zone keeps at least s.
    Zone(Desk::sideLeft)->BandRect(&band, true);
    from = CentreOf(band);
    Drag(from, POINT{MaxInt(from.x - 2000, 0), from.y});
    RECT z2 = WinRect(Zone(Desk::sideLeft)->hwnd);
    EXPECT_GE(z2.right - z2.left, deskMgr.dxSplitter);
}

// Hit codes of a docked host: the edges on the zone's boundary cannot be sized, the inner ones can.
TEST_F(DockTest, ADockedHostsEdgesOnTheZoneBoundaryGiveNoSizingCode)
{
    Floater* pa = DockedHost(Desk::sideLeft, {"A"});
    ASSERT_TRUE(FChildOf(pa, Zone(Desk::sideLeft)));
    RECT inner = Inner(Desk::sideLeft);
    // A second host below the first: the first's bottom edge is now inside the zone.
    RECT rcTop = {inner.left, inner.top, inner.right, (inner.top + inner.bottom) / 2};
    RECT rcLow = {inner.left, rcTop.bottom, inner.right, inner.bottom};
    Floater* pb = HostWith({"B"}, rcLow);
    ASSERT_NE(pb, nullptr);
    Zone(Desk::sideLeft)->AttachHost(pb);
    pa->SetScreenRect(&rcTop, true);
    pb->SetScreenRect(&rcLow, true);
    int e = 1;
    struct Case {
        POINT pt;
        LRESULT code;
    } cases[] = {
        {{rcTop.left + e, (rcTop.top + rcTop.bottom) / 2}, HTNOWHERE},       // the zone's outer edge
        {{rcTop.right - 1 - e, (rcTop.top + rcTop.bottom) / 2}, HTNOWHERE},  // on the inner right edge
        {{(rcTop.left + rcTop.right) / 2, rcTop.top + e}, HTNOWHERE},        // the zone's top
        {{(rcTop.left + rcTop.right) / 2, rcTop.bottom - 1 - e}, HTBOTTOM},  // shared with the host below
        {{rcTop.left + e, rcTop.bottom - 1 - e}, HTNOWHERE},                 // a corner needs both edges free
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, ::SendMessageW(pa->hwnd, WM_NCHITTEST, 0, MAKELPARAM(c.pt.x, c.pt.y)))
            << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(HTTOP, ::SendMessageW(pb->hwnd, WM_NCHITTEST, 0, MAKELPARAM((rcLow.left + rcLow.right) / 2, rcLow.top + e)));
    // The docked caption menu offers Close only; a right click shows it (Esc leaves it).
    EXPECT_EQ(HTCAPTION, ::SendMessageW(pa->hwnd, WM_NCHITTEST, 0, MAKELPARAM(CaptionPoint(pa).x, CaptionPoint(pa).y)));
}

TEST_F(DockTest, AHiddenDockedHostGivesItsSpaceAwayAndComesBackIntoItsZoneWhenShown)
{
    Floater* pa = DockedHost(Desk::sideRight, {"A"});
    ASSERT_TRUE(FChildOf(pa, Zone(Desk::sideRight)));
    RECT rcA = WinRect(pa->hwnd), rcZone = WinRect(Zone(Desk::sideRight)->hwnd);
    pa->ShowHost(false);
    EXPECT_FALSE(::IsWindowVisible(pa->hwnd));
    EXPECT_EQ(Zone(Desk::sideRight), pa->pzone);
    RECT z = WinRect(Zone(Desk::sideRight)->hwnd);
    EXPECT_EQ(deskMgr.dxSplitter, z.right - z.left);
    EXPECT_EQ(z.left, WinRect(hwndMdiClient).right);
    // Showing its panel puts the host back: the zone is empty, so at the zone's edge as it was.
    pa->ShowPanel(pa->rgppal[0], true);
    EXPECT_TRUE(::IsWindowVisible(pa->hwnd));
    EXPECT_TRUE(FChildOf(pa, Zone(Desk::sideRight)));
    EXPECT_EQ(Str(rcZone), Str(WinRect(Zone(Desk::sideRight)->hwnd)));
    EXPECT_EQ(Str(rcA), Str(WinRect(pa->hwnd)));

    // Two docked hosts side by side: hiding one gives its space to the other, showing it again
    // (its old place now taken) docks it at the edge again.
    Floater* pb = DockedHost(Desk::sideRight, {"B"});
    ASSERT_TRUE(FChildOf(pb, Zone(Desk::sideRight)));
    RECT inner = Inner(Desk::sideRight);
    pb->ShowHost(false);
    EXPECT_EQ(Str(Inner(Desk::sideRight)), Str(inner));
    EXPECT_EQ(Str(inner), Str(WinRect(pa->hwnd)));
    pb->ShowHost(true);
    EXPECT_TRUE(::IsWindowVisible(pb->hwnd));
    RECT ra = WinRect(pa->hwnd), rb = WinRect(pb->hwnd), rcI;
    EXPECT_FALSE(::IntersectRect(&rcI, &ra, &rb));
    EXPECT_TRUE(FChildOf(pb, Zone(Desk::sideRight)));
}

TEST_F(DockTest, ADockedHostWithTwoPanelsShowsItsTabRowWithTheGrip)
{
    Floater* p = DockedHost(Desk::sideBottom, {"One", "Two"});
    ASSERT_TRUE(FChildOf(p, Zone(Desk::sideBottom)));
    EXPECT_TRUE(p->flags & Desk::hfTabRow);
    EXPECT_EQ(ScaleToDpi(12), p->dyCaption);
    PumpLikeMainLoop(50);
    ::RedrawWindow(p->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // The grip's dark lines in the middle of the flat caption: some pixel there differs from the fill.
    HDC hdc = ::GetDC(p->hwnd);
    RECT rc;
    p->GetCaptionRect(&rc);
    int xm = (rc.left + rc.right) / 2, cDiffer = 0;
    COLORREF fill = ::GetPixel(hdc, rc.left + 4, rc.top + 1);
    for (int y = rc.top; y < rc.bottom; ++y)
        if (::GetPixel(hdc, xm, y) != fill)
            ++cDiffer;
    ::ReleaseDC(p->hwnd, hdc);
    EXPECT_GE(cDiffer, 4);
    // Floating again, the caption is the full one.
    p->Undock();
    p->Layout();
    EXPECT_FALSE(p->flags & Desk::hfTabRow);
    EXPECT_GT(p->dyCaption, ScaleToDpi(12));
}

} // namespace

namespace {

std::string XmlOf(const XmlNode* p)
{
    int cb = p->CbWrite(0);
    std::string s((size_t)cb + 1, '\0');
    char* pchEnd = p->PchWrite(0, s.data());
    s.resize((size_t)(pchEnd - s.data()));
    return s;
}

class DockLayoutTest : public DockTest {
protected:
    TestFactory factory;
    std::string SavedArea()
    {
        XmlNode* proot = XmlNode::Create("Root");
        EXPECT_TRUE(deskMgr.SaveXml(proot));
        std::string s = XmlOf(proot);
        proot->Delete();
        return s;
    }
    bool Load(const std::string& text)
    {
        XmlNode* proot = XmlParseText(text.c_str(), "");
        if (!proot)
            return false;
        bool f = deskMgr.LoadXml(proot, &factory);
        proot->Delete();
        PumpLikeMainLoop(20);
        return f;
    }
};

// Docked hosts in two zones (one with two panels) and a floating one: saved, loaded and saved
// again to the same text, each host back in its zone at its place.
TEST_F(DockLayoutTest, DockedAndFloatingHostsRoundTripAndASmallerDeskMapsTheZones)
{
    Floater* pa = DockedHost(Desk::sideLeft, {"A"});
    Floater* pb = DockedHost(Desk::sideBottom, {"B1", "B2"});
    Floater* pc = HostWith({"C"}, RECT{400, 200, 650, 420});
    ASSERT_TRUE(pa && pb && pc);
    pc->boxPredock = Xywh{380, 190, 250, 220};
    // Ids of their own, so that the stored file does not hang on how many hosts ran before.
    strcpy(pa->szId, "LeftHost");
    strcpy(pb->szId, "BottomHost");
    strcpy(pc->szId, "FloatingHost");
    ASSERT_TRUE(FChildOf(pa, Zone(Desk::sideLeft)) && FChildOf(pb, Zone(Desk::sideBottom)));
    RECT rcA = WinRect(pa->hwnd), rcB = WinRect(pb->hwnd), rcZoneL = WinRect(Zone(Desk::sideLeft)->hwnd);
    const std::string idA = pa->szId, idB = pb->szId;   // the hosts go with the load
    std::string saved = SavedArea();
    std::string lf = saved;
    for (size_t at; (at = lf.find('\r')) != std::string::npos;)
        lf.erase(at, 1);
    CheckGoldenFile(lf, "desk/panelarea_docked.xml");
    EXPECT_NE(saved.find("<DockZones>"), std::string::npos);
    EXPECT_LT(saved.find("<Left>"), saved.find("<Top>"));
    EXPECT_LT(saved.find("<Right>"), saved.find("<Bottom>"));

    ASSERT_TRUE(Load(saved));
    ASSERT_EQ(3, deskMgr.cHosts);
    Floater* pa2 = deskMgr.FindHost(idA.c_str());
    Floater* pb2 = deskMgr.FindHost(idB.c_str());
    ASSERT_TRUE(pa2 && pb2);
    EXPECT_TRUE(FChildOf(pa2, Zone(Desk::sideLeft)));
    EXPECT_TRUE(FChildOf(pb2, Zone(Desk::sideBottom)));
    EXPECT_EQ(2, pb2->cPanels);
    EXPECT_TRUE(pb2->flags & Desk::hfTabRow);
    EXPECT_EQ(Str(rcA), Str(WinRect(pa2->hwnd)));
    EXPECT_EQ(Str(rcB), Str(WinRect(pb2->hwnd)));
    EXPECT_EQ(Str(rcZoneL), Str(WinRect(Zone(Desk::sideLeft)->hwnd)));
    EXPECT_EQ(WinRect(Zone(Desk::sideLeft)->hwnd).right, WinRect(hwndMdiClient).left);
    EXPECT_EQ(saved, SavedArea());

    // The same layout stored on a desk twice as wide: the zone comes back at its share of this one.
    RECT desk = deskMgr.rcDesk;
    RECT wide = {desk.left, desk.top, desk.left + 2 * (desk.right - desk.left), desk.bottom};
    XmlNode* proot = XmlParseText(saved.c_str(), "");
    ASSERT_NE(proot, nullptr);
    XmlNode* parea = proot->FindChild("PanelArea");
    ASSERT_NE(parea, nullptr);
    XmlNode* pwork = parea->FindChild("WorkArea");
    ASSERT_NE(pwork, nullptr);
    pwork->Delete();
    ASSERT_TRUE(parea->FAddRectElement("WorkArea", &wide));
    XmlNode* pleft = parea->FindChild("DockZones")->FindChild("Left");
    XmlNode* prect = pleft->FindChild("Rect");
    prect->Delete();
    RECT rcWideLeft = {rcZoneL.left, rcZoneL.top, rcZoneL.left + 2 * (rcZoneL.right - rcZoneL.left), rcZoneL.bottom};
    ASSERT_TRUE(pleft->FAddRectElement("Rect", &rcWideLeft));
    XmlNode* phostA = pleft->FindChild("Contents")->FindChild("PanelHost");
    ASSERT_NE(phostA, nullptr);
    phostA->FindChild("WindowRect")->Delete();
    RECT rcWideA = {rcA.left, rcA.top, rcA.left + 2 * (rcA.right - rcA.left), rcA.bottom};
    ASSERT_TRUE(phostA->FAddRectElement("WindowRect", &rcWideA));
    std::string text = XmlOf(proot);
    proot->Delete();
    ASSERT_TRUE(Load(text));
    RECT z = WinRect(Zone(Desk::sideLeft)->hwnd);
    EXPECT_NEAR(rcZoneL.right - rcZoneL.left, z.right - z.left, 2);
    Floater* pa3 = deskMgr.FindHost(idA.c_str());
    ASSERT_NE(pa3, nullptr);
    RECT in = Inner(Desk::sideLeft), rcA3 = WinRect(pa3->hwnd);
    EXPECT_NEAR(in.right, rcA3.right, 2);

    // Cut short anywhere, the layout loads soundly or not at all: every shown docked host sits in
    // its zone's window.
    for (size_t cut = saved.size() / 3; cut < saved.size(); cut += saved.size() / 25) {
        SCOPED_TRACE(cut);
        Load(saved.substr(0, cut));
        for (int i = 0; i < deskMgr.cHosts; ++i) {
            Floater* p = deskMgr.rgphost[i];
            if (!p->FIsDocked() || !::IsWindowVisible(p->hwnd))
                continue;
            EXPECT_TRUE(FChildOf(p, p->pzone));
            RECT rcZ = WinRect(p->pzone->hwnd), rcH = WinRect(p->hwnd), rcU;
            ::UnionRect(&rcU, &rcZ, &rcH);
            EXPECT_EQ(Str(rcZ), Str(rcU));
        }
    }
}

} // namespace

namespace {

// The screen as this program's windows show it, composed from each window's own picture (Xvfb
// does not composite: the windows after the frame show as boxes on the X screen). Later windows
// in the list go on top.
WindowPixels Compose(const RECT& rcScreen, const std::vector<HWND>& rghwnd)
{
    WindowPixels all;
    all.cx = rcScreen.right - rcScreen.left, all.cy = rcScreen.bottom - rcScreen.top;
    all.px.assign((size_t)all.cx * all.cy, 0);
    for (HWND hwnd : rghwnd) {
        if (!hwnd || !::IsWindowVisible(hwnd))
            continue;
        WindowPixels wp = ReadWindowPixels(hwnd);
        RECT rc = WinRect(hwnd);
        for (int y = 0; y < wp.cy; ++y)
            for (int x = 0; x < wp.cx; ++x) {
                int X = rc.left + x - rcScreen.left, Y = rc.top + y - rcScreen.top;
                if (X >= 0 && Y >= 0 && X < all.cx && Y < all.cy)
                    all.px[(size_t)Y * all.cx + X] = wp.px[(size_t)y * wp.cx + x];
            }
    }
    return all;
}

// Written as a 24-bit BMP when CORLITH_SCREENSHOTS names a folder, for a person to look at.
void SaveShot(const WindowPixels& wp, const char* szName)
{
    char szDir[MAX_PATH];
    DWORD cch = ::GetEnvironmentVariableA("CORLITH_SCREENSHOTS", szDir, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return;
    std::string path = std::string(szDir) + "\\" + szName;
    FILE* pf = fopen(path.c_str(), "wb");
    if (!pf)
        return;
    int stride = (wp.cx * 3 + 3) & ~3;
    BITMAPFILEHEADER bfh = {0x4D42, (DWORD)(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + stride * wp.cy), 0, 0,
                            sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    BITMAPINFOHEADER bih = {sizeof bih, wp.cx, wp.cy, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    fwrite(&bfh, sizeof bfh, 1, pf);
    fwrite(&bih, sizeof bih, 1, pf);
    std::vector<unsigned char> row((size_t)stride);
    for (int y = wp.cy - 1; y >= 0; --y) {
        for (int x = 0; x < wp.cx; ++x) {
            uint32_t v = wp.px[(size_t)y * wp.cx + x];
            row[(size_t)x * 3] = v & 0xFF, row[(size_t)x * 3 + 1] = (v >> 8) & 0xFF, row[(size_t)x * 3 + 2] = (v >> 16) & 0xFF;
        }
        fwrite(row.data(), 1, row.size(), pf);
    }
    fclose(pf);
}

// Hosts docked left and bottom (the bottom one with two panels in tab row mode, its grip drawn),
// a floating host beside, and a proxy during a drag over the left zone: the proxy is the
// translucent rectangle of its colours where the host would dock.
TEST_F(DockTest, TheDeskDuringADragShowsTheProxyOverTheZoneBesideDockedAndFloatingHosts)
{
    Floater* pleft = DockedHost(Desk::sideLeft, {"Left"});
    Floater* pbottom = DockedHost(Desk::sideBottom, {"One", "Two"});
    Floater* pfloat = HostWith({"Floating"}, RECT{560, 120, 840, 330});
    ASSERT_TRUE(pleft && pbottom && pfloat);
    ASSERT_TRUE(pbottom->flags & Desk::hfTabRow);
    RECT inner = Inner(Desk::sideLeft);
    // Over the left zone's docked host, in the hot band beyond its inner edge: a new column.
    POINT from = CaptionPoint(pfloat), to = {inner.right + 4, (inner.top + inner.bottom) / 2};
    HWND hwndProxy = nullptr;
    BYTE alpha = 0;
    DWORD lwa = 0;
    RECT rcProxy = {};
    bool fVisible = false;
    ASSERT_TRUE(FRunInput([&] {
        DragScript(from, to, [&] {
            ::Sleep(200);
            for (HWND h = ::FindWindowW(L"cor_draggerproxy", nullptr); h; h = ::FindWindowExW(nullptr, h, L"cor_draggerproxy", nullptr))
                if (::IsWindowVisible(h))
                    hwndProxy = h;
            if (hwndProxy) {
                fVisible = true;
                ::GetLayeredWindowAttributes(hwndProxy, nullptr, &alpha, &lwa);
                rcProxy = WinRect(hwndProxy);
            }
            InputKey(VK_ESCAPE);
        });
        InputMouse(MOUSEEVENTF_LEFTUP);
    }));
    ASSERT_TRUE(fVisible);
    // 70 percent transparent: 30 percent of the layered scale.
    EXPECT_TRUE(lwa & LWA_ALPHA);
    EXPECT_EQ(::MulDiv(254, 30, 100), (int)alpha);
    EXPECT_EQ(inner.right, rcProxy.left);
    EXPECT_EQ(inner.top, rcProxy.top);
    EXPECT_EQ(inner.bottom, rcProxy.bottom);
    // Esc: nothing moved.
    EXPECT_FALSE(pfloat->FIsDocked());

    // The same picture composed again with a proxy placed where it stood.
    Desk::DraggerProxy* pproxy = Desk::DraggerProxy::Create();
    ASSERT_NE(pproxy, nullptr);
    pproxy->Place(&rcProxy);
    PumpLikeMainLoop(50);
    std::vector<HWND> rghwnd = {hwndFrame};
    for (int k = 0; k < 4; ++k)
        rghwnd.push_back(Zone(k)->hwnd);
    rghwnd.push_back(pleft->hwnd);
    rghwnd.push_back(pbottom->hwnd);
    rghwnd.push_back(pfloat->hwnd);
    rghwnd.push_back(pproxy->hwnd);
    RECT rcFrame = WinRect(hwndFrame);
    WindowPixels shot = Compose(rcFrame, rghwnd);
    SaveShot(shot, "desk-drag.bmp");
    POINT ptIn = CentreOf(rcProxy);
    EXPECT_EQ(RGB(120, 120, 190), shot.At(ptIn.x - rcFrame.left, ptIn.y - rcFrame.top));
    EXPECT_EQ(RGB(60, 60, 95), shot.At(rcProxy.left + 1 - rcFrame.left, ptIn.y - rcFrame.top));
    pproxy->DestroySelf();
}

} // namespace
