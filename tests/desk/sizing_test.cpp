// Sizing a floating host by its frame: a neighbour touching the moved edge follows it, a change
// that would squeeze the neighbour below its limits is refused whole, and a moving edge snaps
// onto another host's edge.
#include "deskfixture.h"

namespace {

RECT WindowRectOf(HWND hwnd)
{
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    return rc;
}

std::string Str(const RECT& rc)
{
    return "(" + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + ","
        + std::to_string(rc.bottom) + ")";
}

class SizingTest : public DeskTest {
protected:
    Floater* pa = nullptr;
    Floater* pb = nullptr;
    Floater* pc = nullptr;
    void SetUp() override
    {
        DeskTest::SetUp();
        pa = HostWith({"A"}, RECT{100, 100, 400, 400});
        pb = HostWith({"B"}, RECT{400, 100, 700, 400});
        pc = HostWith({"C"}, RECT{100, 500, 300, 640});   // apart from both
        ASSERT_TRUE(pa && pb && pc);
    }
    // What WM_SIZING leaves in the rectangle, which the host then takes as the system's sizing
    // loop gives it.
    RECT Sizing(Floater* p, UINT edge, RECT rc)
    {
        ::SendMessageW(p->hwnd, WM_SIZING, edge, (LPARAM)&rc);
        ::SetWindowPos(p->hwnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        return rc;
    }
};

} // namespace

TEST_F(SizingTest, ATouchingNeighbourFollowsTheMovedEdge)
{
    EXPECT_EQ(Str({100, 100, 450, 400}), Str(Sizing(pa, WMSZ_RIGHT, {100, 100, 450, 400})));
    EXPECT_EQ(Str({450, 100, 700, 400}), Str(WindowRectOf(pb->hwnd)));
    EXPECT_EQ(Str({100, 500, 300, 640}), Str(WindowRectOf(pc->hwnd)));
    EXPECT_FALSE(pb->fPendingMove);
    EXPECT_TRUE(FLayoutDirty());
    // From the other side: B's left edge drags A's right edge back.
    EXPECT_EQ(Str({380, 100, 700, 400}), Str(Sizing(pb, WMSZ_LEFT, {380, 100, 700, 400})));
    EXPECT_EQ(Str({100, 100, 380, 400}), Str(WindowRectOf(pa->hwnd)));
}

TEST_F(SizingTest, AChangeSqueezingTheNeighbourIsRefusedWhole)
{
    SIZE mn, mx;
    pb->GetSizeLimits(&mn, &mx);
    int right = 700 - mn.cx + 20;   // B would be narrower than its minimum
    ASSERT_GT(right, 400);
    EXPECT_EQ(Str({100, 100, 400, 400}), Str(Sizing(pa, WMSZ_RIGHT, {100, 100, right, 400})));
    EXPECT_EQ(Str({400, 100, 700, 400}), Str(WindowRectOf(pb->hwnd)));
}

TEST_F(SizingTest, AMovingEdgeSnapsOntoAnotherHostsEdge)
{
    int d = screenInfo.dxUiN;
    ASSERT_GT(d, 1);
    // A right edge snaps to right edges: C's onto A's.
    EXPECT_EQ(Str({100, 500, 400, 640}), Str(Sizing(pc, WMSZ_RIGHT, {100, 500, 400 - d + 1, 640})));
    // Beyond the snap distance it stays where it is put.
    EXPECT_EQ(Str({100, 500, 400 - d - 5, 640}), Str(Sizing(pc, WMSZ_RIGHT, {100, 500, 400 - d - 5, 640})));
}
