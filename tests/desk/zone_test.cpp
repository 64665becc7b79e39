// The dock zones over the frame's desk area: four strips of s around the MDI client after the
// frame layout, a frame resize mapping the zones proportionally (a thin one collapsing), a move
// keeping them, and closing every host collapsing them.
#include "deskfixture.h"
#include "desk/deskgeom.h"
#include "desk/deskzone.h"

using Desk::DockZone;

namespace {

RECT ClientRectOf(HWND hwnd)
{
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    ::MapWindowPoints(nullptr, ::GetParent(hwnd), (POINT*)&rc, 2);
    return rc;
}

std::string Str(const RECT& rc)
{
    return "(" + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + ","
        + std::to_string(rc.bottom) + ")";
}

class ZoneTest : public DeskTest {
protected:
    RECT Zone(int type) { return ClientRectOf(deskMgr.Zone(type)->hwnd); }
    void SetZone(int type, RECT rc)
    {
        ::MoveWindow(deskMgr.Zone(type)->hwnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    }
    // The frame's client area at this size, laid out as the shell does.
    void SizeFrame(int cx, int cy)
    {
        ::SetWindowPos(hwndFrame, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        LayoutMainFrame();
    }
};

} // namespace

TEST_F(ZoneTest, TheZonesAreStripsOfSAroundTheWorkArea)
{
    LayoutMainFrame();
    int s = deskMgr.dxSplitter;
    ASSERT_GE(s, 3);
    const RECT c = deskMgr.rcDeskClient;
    ASSERT_GT(c.right - c.left, 100);
    for (int type = 0; type < 4; ++type) {
        DockZone* pz = deskMgr.Zone(type);
        ASSERT_NE(pz, nullptr) << type;
        wchar_t wsz[32];
        ::GetClassNameW(pz->hwnd, wsz, 32);
        EXPECT_STREQ(L"cor_dockzone", wsz);
        ::GetWindowTextW(pz->hwnd, wsz, 32);
        EXPECT_STREQ(L"DockZone", wsz);
        EXPECT_EQ(::GetParent(pz->hwnd), hwndFrame);
        EXPECT_TRUE(::IsWindowVisible(pz->hwnd));
        RECT rcIn;
        pz->InnerRect(&rcIn, false);
        EXPECT_TRUE(::IsRectEmpty(&rcIn)) << type;
    }
    EXPECT_EQ(Str({c.left, c.top, c.right, c.top + s}), Str(Zone(Desk::sideTop)));
    EXPECT_EQ(Str({c.left, c.bottom - s, c.right, c.bottom}), Str(Zone(Desk::sideBottom)));
    EXPECT_EQ(Str({c.left, c.top + s, c.left + s, c.bottom - s}), Str(Zone(Desk::sideLeft)));
    EXPECT_EQ(Str({c.right - s, c.top + s, c.right, c.bottom - s}), Str(Zone(Desk::sideRight)));
    EXPECT_EQ(Str({c.left + s, c.top + s, c.right - s, c.bottom - s}), Str(ClientRectOf(hwndMdiClient)));
    // The drag cursors are the program's own resources, every one of them found.
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(deskMgr.rghcur[i], nullptr) << i;
}

TEST_F(ZoneTest, AFrameResizeMapsTheZonesAndAThinOneCollapses)
{
    SizeFrame(900, 700);
    int s = deskMgr.dxSplitter;
    RECT c = deskMgr.rcDeskClient;
    // A top zone that halves to less than half an inch plus s, a left one that stays wide.
    int top = deskMgr.dyZoneMin + 10;
    ASSERT_LT(top / 2, deskMgr.dyZoneMin);
    SetZone(Desk::sideTop, {c.left, c.top, c.right, c.top + top});
    SetZone(Desk::sideLeft, {c.left, c.top + top, c.left + 400, c.bottom - s});
    deskMgr.LayoutZones(false);
    EXPECT_EQ(400, Zone(Desk::sideLeft).right - Zone(Desk::sideLeft).left);
    EXPECT_EQ(top, Zone(Desk::sideTop).bottom);
    EXPECT_EQ(400, ClientRectOf(hwndMdiClient).left);

    SizeFrame(450, 350);
    c = deskMgr.rcDeskClient;
    RECT rcTop = Zone(Desk::sideTop), rcLeft = Zone(Desk::sideLeft);
    EXPECT_EQ(s, rcTop.bottom - rcTop.top);
    EXPECT_EQ(::MulDiv(400, 450, 900), rcLeft.right - rcLeft.left);
    EXPECT_EQ(rcTop.bottom, rcLeft.top);
    RECT rcWork = ClientRectOf(hwndMdiClient);
    EXPECT_EQ(Str({rcLeft.right, rcTop.bottom, c.right - s, c.bottom - s}), Str(rcWork));

    // Only moved: the zones keep their sizes.
    ::SetWindowPos(hwndFrame, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    deskMgr.ReapplyDeskRect();
    EXPECT_EQ(Str(rcLeft), Str(Zone(Desk::sideLeft)));
    EXPECT_EQ(Str(rcWork), Str(ClientRectOf(hwndMdiClient)));

    // Closing every host collapses the zones and the work area takes the rest.
    deskMgr.CloseAllHosts();
    EXPECT_EQ(s, Zone(Desk::sideLeft).right - Zone(Desk::sideLeft).left);
    EXPECT_EQ(Str({c.left + s, c.top + s, c.right - s, c.bottom - s}), Str(ClientRectOf(hwndMdiClient)));
}

TEST_F(ZoneTest, ZonesNeverPassSeventyFivePercentOfTheDesk)
{
    SizeFrame(800, 600);
    RECT c = deskMgr.rcDeskClient;
    SetZone(Desk::sideRight, {c.left, c.top, c.right, c.bottom});
    SetZone(Desk::sideBottom, {c.left, c.top, c.right, c.bottom});
    deskMgr.LayoutZones(false);
    RECT rcR = Zone(Desk::sideRight), rcB = Zone(Desk::sideBottom);
    EXPECT_EQ(((c.right - c.left) * 75 + 50) / 100, rcR.right - rcR.left);
    EXPECT_EQ(((c.bottom - c.top) * 75 + 50) / 100, rcB.bottom - rcB.top);
    EXPECT_EQ(c.right, rcR.right);
    EXPECT_EQ(c.bottom, rcB.bottom);
}
