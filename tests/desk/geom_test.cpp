// The desk's geometry over plain rectangles, no windows: gluing, which side a dragged host sits
// at, a zone's answer to a drag (hot bands, free rectangles, splitting a host, floating over it),
// the free area's limit, giving a removed host's space away, pushing hosts aside, scaling hosts
// with their zone, resizing with neighbours, edge snapping and the zones' own rectangles.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "desk/deskgeom.h"

using namespace Desk;

namespace {

std::string Str(const RECT& rc)
{
    return "(" + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + ","
        + std::to_string(rc.bottom) + ")";
}

} // namespace

TEST(DeskGeom, GlueRectMovesTheRectangleOntoNearEdgesInBothModes)
{
    struct Case {
        RECT rc, target;
        int mode;
        RECT want;
        int bits;
    } cases[] = {
        // Outside: beside the target.
        {{100, 100, 200, 150}, {203, 0, 300, 400}, glueOutside, {103, 100, 203, 150}, glueRight},
        {{305, 10, 400, 60}, {203, 0, 300, 400}, glueOutside, {300, 10, 395, 60}, glueLeft},
        {{0, 0, 50, 97}, {0, 100, 300, 200}, glueOutside, {0, 3, 50, 100}, glueBottom},
        {{0, 204, 50, 250}, {0, 100, 300, 200}, glueOutside, {0, 200, 50, 246}, glueTop},
        // Too far, or near on one axis only while far apart on the other.
        {{0, 0, 50, 50}, {100, 100, 200, 200}, glueOutside, {0, 0, 50, 50}, 0},
        {{0, 0, 50, 50}, {53, 500, 100, 600}, glueOutside, {0, 0, 50, 50}, 0},
        // Inside: along the target's own edges.
        {{12, 13, 112, 63}, {10, 10, 500, 500}, glueInside, {10, 10, 110, 60}, glueTop | glueLeft},
        {{395, 446, 497, 498}, {10, 10, 500, 500}, glueInside, {398, 448, 500, 500}, glueBottom | glueRight},
        {{100, 100, 200, 200}, {10, 10, 500, 500}, glueInside, {100, 100, 200, 200}, 0},
        // Both edges of one axis near: the later (left) wins over the right.
        {{10, 0, 13, 10}, {12, 0, 16, 100}, glueInside, {12, 0, 15, 10}, glueLeft | glueTop},
    };
    for (const Case& c : cases) {
        RECT rc = c.rc;
        int bits = GlueRect(&rc, &c.target, c.mode, 5);
        EXPECT_EQ(Str(c.want), Str(rc)) << Str(c.rc) << " mode " << c.mode;
        EXPECT_EQ(c.bits, bits) << Str(c.rc) << " mode " << c.mode;
    }
}

TEST(DeskGeom, SideOfNamesWhereTheDraggedRectangleSits)
{
    const RECT other = {100, 100, 200, 200};
    struct Case {
        RECT dragged;
        int side;
    } cases[] = {
        {{120, 50, 180, 110}, sideTop},       // within its width, over its top
        {{120, 190, 180, 260}, sideBottom},
        {{50, 120, 110, 180}, sideLeft},      // within its height
        {{190, 120, 260, 180}, sideRight},
        {{50, 50, 150, 110}, sideTop},        // a corner, wider than high
        {{50, 50, 110, 150}, sideLeft},       // a corner, higher than wide
        {{190, 50, 260, 150}, sideRight},
        {{50, 50, 250, 150}, sideTop},        // wider than the other
        {{50, 150, 110, 250}, sideLeft},
        {{150, 190, 260, 260}, sideBottom},
        {{50, 150, 250, 250}, sideBottom},
        {{50, 50, 150, 250}, sideLeft},       // taller than the other
        {{150, 50, 250, 250}, sideRight},
        {{50, 50, 250, 250}, sideNone},       // over all of it
        {{300, 300, 400, 400}, sideNone},     // apart
        {{0, 120, 100, 180}, sideNone},       // only touching
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.side, SideOf(&c.dragged, &other)) << Str(c.dragged);
}

TEST(DeskGeom, FreeAreaIsSplitIntoBandsAndTooManyGiveNone)
{
    RECT inner = {0, 0, 300, 200}, out[cFreeRectsMax];
    RECT left = {0, 0, 100, 200};
    ASSERT_EQ(1, FreeRects(&inner, &left, 1, out, cFreeRectsMax));
    EXPECT_EQ(Str({100, 0, 300, 200}), Str(out[0]));

    RECT middle = {100, 50, 200, 150};
    ASSERT_EQ(4, FreeRects(&inner, &middle, 1, out, cFreeRectsMax));
    EXPECT_EQ(Str({0, 0, 300, 50}), Str(out[0]));
    EXPECT_EQ(Str({0, 50, 100, 150}), Str(out[1]));
    EXPECT_EQ(Str({200, 50, 300, 150}), Str(out[2]));
    EXPECT_EQ(Str({0, 150, 300, 200}), Str(out[3]));

    EXPECT_EQ(0, FreeRects(&inner, &inner, 1, out, cFreeRectsMax));

    // A row of small hosts: 48 leave 51 free rectangles, 101 leave 104, more than allowed.
    RECT wide = {0, 0, 1020, 100};
    std::vector<RECT> hosts;
    for (int k = 0; k < 101; ++k)
        hosts.push_back(RECT{10 * k + 2, 50, 10 * k + 7, 60});
    EXPECT_EQ(51, FreeRects(&wide, hosts.data(), 48, out, cFreeRectsMax));
    EXPECT_EQ(0, FreeRects(&wide, hosts.data(), 101, out, cFreeRectsMax));
}

namespace {

// A probe of the usual metrics: a quarter inch of 24, a snap distance of 10, the desk minimum.
ZoneProbe Probe(int type, RECT inner, POINT pt, RECT dragged = {0, 0, 0, 0}, const RECT* rgrc = nullptr, int c = 0)
{
    ZoneProbe p = {};
    p.type = type;
    p.rcInner = inner;
    p.thickness = (type == sideLeft || type == sideRight) ? inner.right - inner.left + 4 : inner.bottom - inner.top + 4;
    p.extentMax = 10000;
    p.sizePref = SIZE{288, 192};
    p.rcDragged = dragged;
    p.pt = pt;
    p.q = 24;
    p.d = 10;
    p.sizeMin = SIZE{96, 48};
    p.rgrcHost = rgrc;
    p.cHost = c;
    return p;
}

} // namespace

TEST(DeskGeom, DragTestHotBandsMakeANewColumnOrRowOfThePreferredSize)
{
    struct Case {
        int type;
        RECT inner;
        POINT pt;
        int side;
        RECT target;
    } cases[] = {
        // The collapsed left zone: no width, its outer edge is still a hot band.
        {sideLeft, {0, 4, 0, 796}, {5, 300}, sideLeft, {0, 4, 288, 796}},
        {sideLeft, {0, 4, 300, 796}, {3, 300}, sideLeft, {0, 4, 288, 796}},
        {sideLeft, {0, 4, 300, 796}, {310, 300}, sideRight, {300, 4, 588, 796}},
        {sideTop, {0, 0, 1000, 150}, {500, 10}, sideTop, {0, 0, 1000, 192}},
        {sideTop, {0, 0, 1000, 150}, {500, 160}, sideBottom, {0, 150, 1000, 342}},
        {sideRight, {700, 4, 1000, 796}, {690, 300}, sideLeft, {412, 4, 700, 796}},
        {sideRight, {700, 4, 1000, 796}, {990, 300}, sideRight, {712, 4, 1000, 796}},
        {sideBottom, {0, 650, 1000, 800}, {500, 640}, sideTop, {0, 458, 1000, 650}},
        {sideBottom, {0, 650, 1000, 800}, {500, 790}, sideBottom, {0, 608, 1000, 800}},
    };
    for (const Case& c : cases) {
        ZoneAnswer a = DragTest(Probe(c.type, c.inner, c.pt));
        EXPECT_TRUE(a.fAccept) << c.type << " " << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(dsDock, a.state);
        EXPECT_EQ(c.side, a.side) << c.type << " " << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(Str(c.target), Str(a.rcTarget)) << c.type << " " << c.pt.x << "," << c.pt.y;
    }
    // No band once the zone would grow past its extent, and none for a host without a preference.
    ZoneProbe p = Probe(sideLeft, {0, 4, 0, 796}, {5, 300});
    p.extentMax = 4 + 288;
    EXPECT_FALSE(DragTest(p).fAccept);
    p = Probe(sideLeft, {0, 4, 0, 796}, {5, 300});
    p.sizePref.cx = 0;
    EXPECT_FALSE(DragTest(p).fAccept);
    // The largest extent of a side zone leaves two inches and the opposite zone.
    RECT client = {0, 0, 1000, 800};
    EXPECT_EQ(1000 - 192 - 4, DockExtentMax(sideLeft, &client, 4, 96));
    EXPECT_EQ(0, DockExtentMax(sideRight, &client, 900, 96));
    EXPECT_EQ(400, DockExtentMax(sideTop, &client, 4, 96));
}

TEST(DeskGeom, DragTestInsideAZoneFitsAFreeRectangleOrHalfOfAHostOrFloats)
{
    // A free rectangle below the docked host.
    RECT upper = {0, 4, 300, 400};
    ZoneAnswer a = DragTest(Probe(sideLeft, {0, 4, 300, 796}, {150, 600}, {50, 500, 250, 700}, &upper, 1));
    EXPECT_TRUE(a.fAccept);
    EXPECT_EQ(dsDock, a.state);
    EXPECT_EQ(Str({0, 400, 300, 796}), Str(a.rcTarget));
    EXPECT_EQ(-1, a.iSplit);

    // A tall host filling the zone gives its top half.
    RECT full = {0, 4, 300, 796};
    a = DragTest(Probe(sideLeft, full, {200, 300}, {100, 200, 300, 400}, &full, 1));
    EXPECT_TRUE(a.fAccept);
    EXPECT_EQ(Str({0, 4, 300, 400}), Str(a.rcTarget));
    EXPECT_EQ(0, a.iSplit);

    // A wide one gives the half nearer the cursor.
    RECT wide = {0, 650, 1000, 800};
    a = DragTest(Probe(sideBottom, wide, {800, 700}, {700, 650, 900, 750}, &wide, 1));
    EXPECT_TRUE(a.fAccept);
    EXPECT_EQ(Str({500, 650, 1000, 800}), Str(a.rcTarget));
    a = DragTest(Probe(sideBottom, wide, {100, 700}, {0, 650, 200, 750}, &wide, 1));
    EXPECT_EQ(Str({0, 650, 500, 800}), Str(a.rcTarget));
    EXPECT_EQ(0, a.iSplit);

    // Halves below the desk minimum: the host floats over the zone when a third of it lies there.
    std::vector<RECT> row;
    for (int k = 0; k < 10; ++k)
        row.push_back(RECT{100 * k, 650, 100 * k + 100, 800});
    ZoneProbe p = Probe(sideBottom, wide, {200, 680}, {100, 600, 300, 700}, row.data(), 10);
    p.sizeMin = SIZE{96, 100};
    a = DragTest(p);
    EXPECT_TRUE(a.fAccept);
    EXPECT_EQ(dsFloat, a.state);
    EXPECT_EQ(-1, a.iSplit);
    p.rcDragged = RECT{100, 560, 300, 660};   // a tenth inside
    EXPECT_FALSE(DragTest(p).fAccept);
    p.rcDragged = RECT{100, 500, 300, 655};   // shrunk by 8 it misses the zone
    a = DragTest(p);
    EXPECT_FALSE(a.fAccept);
    EXPECT_EQ(dsFloat, a.state);
}

TEST(DeskGeom, FreedSpaceGoesToNeighboursSharingAFullEdge)
{
    struct Case {
        std::vector<RECT> hosts;
        std::vector<bool> visible;
        RECT freed;
        std::vector<RECT> want;
        RECT left;
    } cases[] = {
        // A column: the host above takes the gap.
        {{{0, 0, 300, 200}, {0, 300, 300, 500}}, {true, true}, {0, 200, 300, 300},
         {{0, 0, 300, 300}, {0, 300, 300, 500}}, {}},
        // Hidden hosts take nothing: the one below does.
        {{{0, 0, 300, 200}, {0, 300, 300, 500}}, {false, true}, {0, 200, 300, 300},
         {{0, 0, 300, 200}, {0, 200, 300, 500}}, {}},
        // Two half-height neighbours share it, each its own band.
        {{{300, 0, 400, 200}, {300, 200, 400, 400}}, {true, true}, {100, 0, 300, 400},
         {{100, 0, 400, 200}, {100, 200, 400, 400}}, {}},
        // No full edge line: it stays free.
        {{{200, 0, 300, 150}}, {true}, {100, 100, 200, 200}, {{200, 0, 300, 150}}, {100, 100, 200, 200}},
        // Only part of it: the rest beside the taller neighbour stays.
        {{{0, 0, 100, 200}}, {true}, {100, 0, 300, 400}, {{0, 0, 300, 200}}, {100, 200, 300, 400}},
    };
    for (Case& c : cases) {
        std::unique_ptr<bool[]> vis(new bool[c.visible.size()]);
        for (size_t i = 0; i < c.visible.size(); ++i)
            vis[i] = c.visible[i];
        RECT left = RedistributeFreed(c.freed, c.hosts.data(), vis.get(), (int)c.hosts.size());
        for (size_t i = 0; i < c.hosts.size(); ++i)
            EXPECT_EQ(Str(c.want[i]), Str(c.hosts[i])) << Str(c.freed) << " host " << i;
        EXPECT_EQ(Str(c.left), Str(left)) << Str(c.freed);
    }
}

TEST(DeskGeom, PushAsideMovesOverlappingHostsOffWithinTheirLimits)
{
    RECT desk = {0, 0, 1000, 800};
    SIZE mn = {96, 48};
    // Vertically: one below moves down, one above moves up and is cut at the desk's top, one
    // below the first follows it, one apart stays.
    std::vector<RECT> rc = {{100, 100, 300, 300}, {200, 250, 400, 400}, {0, 0, 150, 150}, {200, 420, 400, 500},
                            {600, 600, 700, 700}};
    std::vector<RECT> lim(rc.size(), desk);
    EXPECT_EQ(3, PushAside(rc.data(), lim.data(), (int)rc.size(), 0, true, mn));
    EXPECT_EQ(Str({100, 100, 300, 300}), Str(rc[0]));
    EXPECT_EQ(Str({200, 300, 400, 450}), Str(rc[1]));
    EXPECT_EQ(Str({0, 0, 150, 100}), Str(rc[2]));
    EXPECT_EQ(Str({200, 450, 400, 530}), Str(rc[3]));
    EXPECT_EQ(Str({600, 600, 700, 700}), Str(rc[4]));

    // Pushed past the bottom with less than the minimum left: exactly the minimum at the limit.
    rc = {{0, 700, 200, 790}, {0, 760, 200, 800}};
    EXPECT_EQ(1, PushAside(rc.data(), lim.data(), 2, 0, true, mn));
    EXPECT_EQ(Str({0, 752, 200, 800}), Str(rc[1]));

    // Horizontally.
    rc = {{100, 100, 300, 300}, {250, 100, 450, 300}};
    EXPECT_EQ(1, PushAside(rc.data(), lim.data(), 2, 0, false, mn));
    EXPECT_EQ(Str({300, 100, 500, 300}), Str(rc[1]));
}

TEST(DeskGeom, ZoneResizeScalesHidesAndSnapsItsHosts)
{
    RECT old = {0, 0, 300, 800};
    // Scaled proportionally.
    RECT half = {0, 0, 150, 400};
    RECT rc[2] = {{0, 0, 300, 400}, {0, 400, 300, 800}};
    bool vis[2] = {true, true};
    ResizeZoneHosts(&old, &half, true, rc, vis, 2, 24);
    EXPECT_EQ(Str({0, 0, 150, 200}), Str(rc[0]));
    EXPECT_EQ(Str({0, 200, 150, 400}), Str(rc[1]));
    EXPECT_TRUE(vis[0] && vis[1]);

    // A share below a quarter inch is hidden, not squeezed.
    RECT shorter = {0, 0, 300, 400};
    RECT rc2[2] = {{0, 0, 300, 760}, {0, 760, 300, 800}};
    bool vis2[2] = {true, true};
    ResizeZoneHosts(&old, &shorter, true, rc2, vis2, 2, 24);
    EXPECT_TRUE(vis2[0]);
    EXPECT_FALSE(vis2[1]);
    EXPECT_EQ(Str({0, 0, 300, 380}), Str(rc2[0]));

    // The zone gone empty hides every host.
    RECT empty = {0, 0, 0, 800};
    bool vis3[2] = {true, true};
    ResizeZoneHosts(&old, &empty, true, rc2, vis3, 2, 24);
    EXPECT_FALSE(vis3[0] || vis3[1]);

    // Without scaling, an edge sticking out by less than a quarter inch comes back onto the zone.
    RECT rc4[1] = {{0, 0, 310, 400}};
    bool vis4[1] = {true};
    ResizeZoneHosts(&old, &old, false, rc4, vis4, 1, 24);
    EXPECT_EQ(Str({0, 0, 300, 400}), Str(rc4[0]));
}

TEST(DeskGeom, ApplySizingMovesTouchingNeighboursOrRefusesTheWholeChange)
{
    SizingHost a = {{0, 0, 300, 400}, 0, true, {144, 96}, {0, 0}, {0, 0, 304, 800}};
    SizingHost b = {{0, 400, 300, 800}, 0, true, {144, 96}, {0, 0}, {0, 0, 304, 800}};
    SizingHost fl = {{600, 0, 800, 400}, -1, true, {144, 96}, {0, 0}, {}};
    SizingHost hosts[3] = {a, b, fl};
    RECT pending[3] = {};
    bool moved[3] = {};

    RECT rcNew = {0, 0, 300, 500};
    ASSERT_TRUE(ApplySizing(hosts, 3, 0, &rcNew, pending, moved));
    EXPECT_EQ(Str({0, 0, 300, 500}), Str(pending[0]));
    EXPECT_EQ(Str({0, 500, 300, 800}), Str(pending[1]));
    EXPECT_EQ(Str({600, 0, 800, 400}), Str(pending[2]));
    EXPECT_TRUE(moved[0] && moved[1]);
    EXPECT_FALSE(moved[2]);

    struct Refused {
        RECT rcNew;
        const char* why;
    } refused[] = {
        {{0, 0, 300, 750}, "the neighbour would be lower than its minimum"},
        {{0, 0, 320, 400}, "outside the zone's window"},
        {{0, 0, 100, 400}, "narrower than its own minimum"},
    };
    for (const Refused& r : refused) {
        RECT keep[3] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {1, 1, 2, 2}};
        bool km[3] = {};
        EXPECT_FALSE(ApplySizing(hosts, 3, 0, &r.rcNew, keep, km)) << r.why;
        EXPECT_EQ(Str({1, 1, 2, 2}), Str(keep[1])) << r.why;
    }

    // Floating hosts side by side move together; a hidden one and a docked one stay.
    SizingHost c = {{0, 0, 200, 200}, -1, true, {50, 50}, {0, 0}, {}};
    SizingHost d = {{200, 0, 400, 200}, -1, true, {50, 50}, {0, 0}, {}};
    SizingHost hidden = {{200, 0, 400, 100}, -1, false, {50, 50}, {0, 0}, {}};
    SizingHost docked = {{200, 0, 400, 200}, 1, true, {50, 50}, {0, 0}, {0, 0, 1000, 1000}};
    SizingHost row[4] = {c, d, hidden, docked};
    RECT p4[4];
    bool m4[4];
    rcNew = RECT{0, 0, 250, 200};
    ASSERT_TRUE(ApplySizing(row, 4, 0, &rcNew, p4, m4));
    EXPECT_EQ(Str({250, 0, 400, 200}), Str(p4[1]));
    EXPECT_EQ(Str({200, 0, 400, 100}), Str(p4[2]));
    EXPECT_EQ(Str({200, 0, 400, 200}), Str(p4[3]));
    // The neighbour's maximum refuses.
    row[1].sizeMax = SIZE{210, 0};
    rcNew = RECT{0, 0, 150, 200};
    EXPECT_FALSE(ApplySizing(row, 4, 0, &rcNew, p4, m4));
}

TEST(DeskGeom, SnapTakesTheFirstCandidateEdgeInOrder)
{
    SnapCandidate cands[] = {
        {{100, 100, 900, 700}, true},    // the frame, from outside
        {{110, 120, 890, 690}, false},   // the work area, from inside
        {{0, 0, 893, 893}, false},
    };
    struct Case {
        int v;
        bool fLow;
        bool fX;
        bool fSnapped;
        int want;
    } cases[] = {
        {905, true, true, true, 900},     // a left edge beside the frame's right
        {95, false, true, true, 100},     // a right edge beside the frame's left
        {112, true, true, true, 110},     // the work area's left
        {895, false, true, true, 890},    // the work area before the third candidate
        {500, true, true, false, 500},
        {125, true, false, true, 120},
        {697, true, false, true, 700},    // a top edge under the frame's bottom
        {895, false, false, true, 893},
    };
    for (const Case& c : cases) {
        int out = -1;
        bool f = c.fX ? SnapX(c.v, c.fLow, cands, 3, 10, &out) : SnapY(c.v, c.fLow, cands, 3, 10, &out);
        EXPECT_EQ(c.fSnapped, f) << c.v;
        EXPECT_EQ(c.want, out) << c.v;
    }
}

TEST(DeskGeom, ZoneRectanglesClampMapAndCollapse)
{
    RECT client = {0, 0, 1000, 800}, zones[4];
    int thick[4] = {300, 2, 900, 100};   // left, top (below s), right (past 75 percent), bottom
    LayoutZoneRects(&client, thick, 4, zones);
    EXPECT_EQ(Str({0, 4, 300, 700}), Str(zones[sideLeft]));
    EXPECT_EQ(Str({0, 0, 1000, 4}), Str(zones[sideTop]));
    EXPECT_EQ(Str({250, 4, 1000, 700}), Str(zones[sideRight]));
    EXPECT_EQ(Str({0, 700, 1000, 800}), Str(zones[sideBottom]));

    // Half the desk: thin zones collapse onto their outer edges, the wide left one scales.
    RECT z[4] = {{0, 100, 300, 700}, {0, 0, 1000, 100}, {990, 100, 1000, 700}, {0, 700, 1000, 800}};
    RECT half = {0, 0, 500, 400};
    MapZoneRects(z, &client, &half, 96 + 4, 48 + 4, 4);
    EXPECT_EQ(Str({0, 50, 150, 350}), Str(z[sideLeft]));
    EXPECT_EQ(Str({0, 0, 500, 4}), Str(z[sideTop]));
    EXPECT_EQ(Str({496, 50, 500, 350}), Str(z[sideRight]));
    EXPECT_EQ(Str({0, 396, 500, 400}), Str(z[sideBottom]));

    // The splitter never leaves a zone thinner than s.
    struct Case {
        int type;
        RECT zone;
        int delta;
        RECT want;
    } cases[] = {
        {sideLeft, {0, 4, 300, 700}, -400, {0, 4, 4, 700}},
        {sideLeft, {0, 4, 300, 700}, 50, {0, 4, 350, 700}},
        {sideRight, {700, 4, 1000, 700}, 500, {996, 4, 1000, 700}},
        {sideTop, {0, 0, 1000, 100}, -200, {0, 0, 1000, 4}},
        {sideBottom, {0, 700, 1000, 800}, 50, {0, 750, 1000, 800}},
        {sideBottom, {0, 700, 1000, 800}, 300, {0, 796, 1000, 800}},
    };
    for (const Case& c : cases) {
        RECT rc = SplitterRect(c.type, &c.zone, &client, c.delta, 4);
        EXPECT_EQ(Str(c.want), Str(rc)) << c.type << " " << c.delta;
    }
}
