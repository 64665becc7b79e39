// Rectangle geometry: a table of the edge cases, and random operations against a plain model.
#include <gtest/gtest.h>
#include "toolbox/rect.h"
#include <climits>
#include <cstdlib>
#include <random>

namespace {

TEST(RectTest, Cases)
{
    Rc a(0, 0, 10, 10), b(10, 0, 20, 10), below(0, 10, 10, 20);
    EXPECT_FALSE(a.FIntersects(b));
    EXPECT_EQ(a.SharedEdges(b), grfEdgeRight);
    EXPECT_EQ(b.SharedEdges(a), grfEdgeLeft);
    EXPECT_EQ(a.SharedEdges(below), grfEdgeBottom);
    EXPECT_EQ(Rc(0, 0, 10, 10).SharedEdges(Rc(20, 10, 30, 20)), 0);   // corners only
    EXPECT_TRUE(a.FContains(a));
    EXPECT_FALSE(a.FContains(Rc(-1, 0, 10, 10)));
    EXPECT_EQ(a.DistanceTo(10, 5), 0);   // on the right edge
    EXPECT_EQ(a.DistanceTo(-3, 14), 3 + 4);
    EXPECT_EQ(Rc(INT_MIN, 0, 0, 1).DistanceTo(INT_MAX, 0), (int64_t)INT_MAX);

    Rc m(2, 3, 6, 9);
    m.MapRect(Rc(0, 0, 100, 100), Rc(5, 5, 5, 50));   // no width: nothing
    EXPECT_EQ(m.left, 2);
    EXPECT_EQ(m.bottom, 9);
    m.MapRect(Rc(100, 100, 300, 400), Rc(0, 0, 10, 10));
    EXPECT_EQ(m.left, 140);
    EXPECT_EQ(m.top, 190);
    EXPECT_EQ(m.right, 220);
    EXPECT_EQ(m.bottom, 370);

    Rc g(5, 6, 25, 46);
    g.GetXywh(reinterpret_cast<Xywh*>(static_cast<RECT*>(&g)));   // into itself
    EXPECT_EQ(g.left, 5);
    EXPECT_EQ(g.top, 6);
    EXPECT_EQ(g.right, 20);
    EXPECT_EQ(g.bottom, 40);
    Xywh box = {5, 6, 20, 40};
    box.GetRc(reinterpret_cast<RECT*>(&box));
    EXPECT_EQ(box.dx, 25);
    EXPECT_EQ(box.dy, 46);

    Rc mv(-20, 90, 0, 130);
    mv.MoveInto(Rc(0, 0, 100, 100));
    EXPECT_EQ(mv.left, 0);
    EXPECT_EQ(mv.top, 60);
    EXPECT_EQ(mv.right, 20);
    Rc big(0, 0, 300, 10);   // wider than the bounds: the left edge wins last
    big.MoveInto(Rc(0, 0, 100, 100));
    EXPECT_EQ(big.left, -200);

    Rc c(0, 0, 3, 3);
    c.CenterIn(Rc(0, 0, 10, 10));
    EXPECT_EQ(c.left, 4);   // (10 - 3) / 2 rounded up
    EXPECT_EQ(c.right, 7);

    Rc s(0, 0, 100, 10);
    s.SnapEdgesTo(Rc(3, -4, 96, 20), 5);
    EXPECT_EQ(s.left, 3);
    EXPECT_EQ(s.top, -4);
    EXPECT_EQ(s.right, 96);
    EXPECT_EQ(s.bottom, 10);   // 10 away: kept
    Rc sEmpty(0, 0, 4, 4);
    sEmpty.SnapEdgesTo(Rc(4, 4, 50, 50), 5);   // left and top jump to 4: empty, becomes other
    EXPECT_EQ(sEmpty.right, 50);

    int v;
    EXPECT_TRUE(a.FSnapY(12, 3, grfEdgeBottom, &v));
    EXPECT_EQ(v, 10);
    EXPECT_FALSE(a.FSnapY(13, 3, grfEdgeBottom, &v));   // the window is half-open
    EXPECT_EQ(v, 13);
    EXPECT_FALSE(a.FSnapX(1, 3, grfEdgeRight, &v));

    Rc clip(0, 0, 10, 10);
    clip.ClipToOrReset(Rc(20, 20, 30, 30));
    EXPECT_EQ(clip.left, 20);

    Rc sq(0, 0, 100, 20);
    sq.SquareAboutCentre();
    EXPECT_EQ(sq.left, 40);
    EXPECT_EQ(sq.right, 60);

    RECT strip;
    Rc(0, 0, 10, 10).GetExposedStrip(Rc(0, 0, 6, 10), &strip);
    EXPECT_EQ(strip.left, 6);
    EXPECT_EQ(strip.right, 10);
    Rc(0, 0, 10, 10).GetExposedStrip(Rc(0, 4, 10, 10), &strip);
    EXPECT_EQ(strip.bottom, 4);

    Rc pts;
    pts.SetFromPoints(9, -1, 2, 7);
    EXPECT_EQ(pts.left, 2);
    EXPECT_EQ(pts.top, -1);
    EXPECT_EQ(pts.right, 9);
    EXPECT_EQ(pts.Area(), 7 * 8);

    Xywh clipBox = {-5, 8, 20, 10};
    EXPECT_EQ(clipBox.ClipToAxis(Rc(0, 0, 10, 12), 0), 10);
    EXPECT_EQ(clipBox.x, 0);
    EXPECT_EQ(clipBox.ClipToAxis(Rc(0, 0, 10, 12), 1), 10);   // gives the width
    EXPECT_EQ(clipBox.dy, 4);
    EXPECT_TRUE(a.FDiffersFromXywh(Xywh{0, 0, 10, 11}));
    EXPECT_FALSE(a.FDiffersFromXywh(Xywh{0, 0, 10, 10}));
}

// The pixel model of a small rectangle: the set of cells it covers.
bool FCovers(const Rc& r, int x, int y) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; }

Rc RandomRc(std::mt19937& rng, int lo, int hi)
{
    std::uniform_int_distribution<int> d(lo, hi);
    Rc r;
    r.SetFromPoints(d(rng), d(rng), d(rng), d(rng));
    return r;
}

TEST(RectTest, RandomAgainstCells)
{
    std::mt19937 rng(16);
    for (int iter = 0; iter < 3000; ++iter) {
        Rc a = RandomRc(rng, -6, 6), b = RandomRc(rng, -6, 6);
        bool fShared = false;
        int64_t distMin = INT64_MAX;
        std::uniform_int_distribution<int> d(-8, 8);
        int px = d(rng), py = d(rng);
        for (int y = -8; y <= 8; ++y)
            for (int x = -8; x <= 8; ++x) {
                fShared |= FCovers(a, x, y) && FCovers(b, x, y);
                if (FCovers(a, x, y))
                    distMin = std::min<int64_t>(distMin, std::abs(x - px) + std::abs(y - py));
            }
        ASSERT_EQ(a.FIntersects(b), fShared) << iter;
        EXPECT_EQ(a.FContainsPoint(px, py), FCovers(a, px, py));
        // Distance to the nearest covered cell, for points left of or above the rectangle.
        if (!a.FEmpty() && px < a.right && py < a.bottom) {
            ASSERT_EQ(a.DistanceTo(px, py), distMin) << iter;
        }
        RECT rcI;
        bool fSys = ::IntersectRect(&rcI, &a, &b) != 0;
        ASSERT_EQ(fSys, fShared);

        // Moving into bounds large enough keeps the size and lands inside.
        Rc bounds(-10, -10, 10, 10), mv = a;
        mv.MoveInto(bounds);
        ASSERT_EQ(mv.Dx(), a.Dx());
        ASSERT_TRUE(bounds.FContains(mv));
        Rc ctr = a;
        ctr.CenterIn(b);
        ASSERT_EQ(ctr.Dx(), a.Dx());
        ASSERT_LE(std::abs((ctr.left - b.left) - (b.right - ctr.right)), 1);
        ASSERT_GE(ctr.left - b.left, b.right - ctr.right);
        // Mapping there and back is the identity on integer-scaled frames.
        Rc frame(0, 0, 12, 12), frame3(30, -60, 66, -24), mp = a;
        mp.MapRect(frame3, frame);
        mp.MapRect(frame, frame3);
        ASSERT_EQ(mp.left, a.left);
        ASSERT_EQ(mp.bottom, a.bottom);
        // The shared-edge flags against the cell model: this rectangle's left edge shares cells'
        // boundary with other when a column touches and the rows overlap.
        int grf = a.SharedEdges(b);
        bool fRows = a.top < b.bottom && b.top < a.bottom;
        ASSERT_EQ((grf & grfEdgeLeft) != 0, fRows && (a.left == b.left || a.left == b.right)) << iter;
        Xywh box;
        a.GetXywh(&box);
        ASSERT_FALSE(a.FDiffersFromXywh(box));
        ASSERT_TRUE(a.FContainsXywh(box));
    }
}

TEST(RectTest, FarCoordinatesDoNotWrap)
{
    Rc r(INT_MIN + 10, 0, INT_MIN + 20, 10);
    r.CenterIn(Rc(INT_MAX - 100, 0, INT_MAX, 10));
    EXPECT_EQ(r.left, INT_MAX - 55);
    Rc sq(INT_MAX - 10, INT_MIN, INT_MAX, INT_MAX);
    sq.SquareAboutCentre();   // a height beyond int: clamped, no wrap
    EXPECT_LE(sq.left, sq.right);
    Rc m(0, 0, 10, 10);
    m.MapRect(Rc(INT_MIN, INT_MIN, INT_MAX, INT_MAX), Rc(0, 0, 1, 1));
    EXPECT_EQ(m.right, INT_MAX);
    Xywh box = {INT_MAX - 5, 0, 100, 1};
    EXPECT_EQ(box.ClipToAxis(Rc(INT_MIN, 0, INT_MAX, 1), 0), 5);
}

} // namespace
