// deskgeom.cpp: the desk's geometry over plain rectangles.
#include "desk/deskgeom.h"
#include "toolbox/util.h"
#include <cstdlib>
#include <memory>
#include <vector>

namespace Desk {

namespace {

int Dx(const RECT& rc) { return rc.right - rc.left; }
int Dy(const RECT& rc) { return rc.bottom - rc.top; }

// The product is widened to 64 bits before multiplying, so large rectangles can't overflow an int.
// Rectangles that merely touch give 0, because IntersectRect reports no overlap for them.
long long AreaOfIntersection(const RECT& a, const RECT& b)
{
    RECT rc;
    if (!::IntersectRect(&rc, &a, &b))
        return 0;
    return (long long)Dx(rc) * Dy(rc);
}

bool FNear(int a, int b, int d) { return std::abs(a - b) <= d; }

} // namespace

int GlueRect(RECT* prc, const RECT* prcTarget, int mode, int d)
{
    // The grown copies serve only as the gate; since both grow by d, a gap of nearly 2d on one
    // axis still passes. The edge tests below use the original rectangles and demand a distance of
    // at most d.
    RECT a = *prc, b = *prcTarget, rcTmp;
    ::InflateRect(&a, d, d);
    ::InflateRect(&b, d, d);
    if (!::IntersectRect(&rcTmp, &a, &b))
        return 0;
    const RECT& t = *prcTarget;
    // Both offsets are measured from the unmoved rectangle and applied together at the end, so a
    // corner can stick on both axes at once. At most one bit per axis is reported.
    int dx = 0, dy = 0, bitsX = 0, bitsY = 0;
    // Later matches on one axis override earlier ones.
    if (mode == glueOutside) {
        if (FNear(prc->bottom, t.top, d))
            dy = t.top - prc->bottom, bitsY = glueBottom;
        if (FNear(prc->top, t.bottom, d))
            dy = t.bottom - prc->top, bitsY = glueTop;
        if (FNear(prc->right, t.left, d))
            dx = t.left - prc->right, bitsX = glueRight;
        if (FNear(prc->left, t.right, d))
            dx = t.right - prc->left, bitsX = glueLeft;
    } else {
        if (FNear(prc->top, t.top, d))
            dy = t.top - prc->top, bitsY = glueTop;
        if (FNear(prc->bottom, t.bottom, d))
            dy = t.bottom - prc->bottom, bitsY = glueBottom;
        if (FNear(prc->right, t.right, d))
            dx = t.right - prc->right, bitsX = glueRight;
        // Left wins over right here. With d 10, a target from 100 to 300 and a dragged span from
        // 95 to 305, the right test sets dx to -5, then this one sets it to 5, giving 100 to 310
        // and glueLeft alone.
        if (FNear(prc->left, t.left, d))
            dx = t.left - prc->left, bitsX = glueLeft;
    }
    ::OffsetRect(prc, dx, dy);
    return bitsX | bitsY;
}

// Works from which edges of the dragged rectangle fall inside the other's half-open ranges. Two
// opposite edges inside decide the side directly, one edge of each axis makes a corner case, and a
// single edge names its opposite side.
int SideOf(const RECT* pd, const RECT* po)
{
    RECT rcI;
    if (!::IntersectRect(&rcI, pd, po))
        return sideNone;
    bool r = pd->right >= po->left && pd->right < po->right;
    bool l = pd->left >= po->left && pd->left < po->right;
    bool b = pd->bottom >= po->top && pd->bottom < po->bottom;
    bool t = pd->top >= po->top && pd->top < po->bottom;
    // Settles corner cases: an overlap at least as wide as tall counts as above or below,
    // otherwise as beside. Dragged {0,0,100,100} over {80,50,200,200} overlaps 20 by 50, so w is
    // false and the answer is sideLeft.
    bool w = Dx(rcI) >= Dy(rcI);
    if (r && l)
        return b ? sideTop : sideBottom;
    if (b && t)
        return r ? sideLeft : sideRight;
    if (b)
        return r ? (w ? sideTop : sideLeft) : l ? (w ? sideTop : sideRight) : sideTop;
    if (t)
        return r ? (w ? sideBottom : sideLeft) : l ? (w ? sideBottom : sideRight) : sideBottom;
    if (r)
        return sideLeft;
    if (l)
        return sideRight;
    // Reached when the dragged rectangle covers the other on both axes, since none of its edges
    // then lies inside it.
    return sideNone;
}

bool FRectsMeet(const RECT* pa, const RECT* pb)
{
    // The comparisons include equality, unlike IntersectRect, so DragTest can still find a zone
    // whose inner rectangle has collapsed to a line.
    return MaxInt(pa->left, pb->left) <= MinInt(pa->right, pb->right)
        && MaxInt(pa->top, pb->top) <= MinInt(pa->bottom, pb->bottom);
}

// Subtracts each host from a region of the inner rectangle and reads back the region's rectangles.
// An inner {0,0,300,300} with a host {100,100,200,200} gives four: the full-width band above, the
// pieces left and right of the host, and the full-width band below.
int FreeRects(const RECT* prcInner, const RECT* rgrcHost, int cHost, RECT* rgrcOut, int cMax)
{
    if (::IsRectEmpty(prcInner))
        return 0;
    HRGN hrgn = ::CreateRectRgnIndirect(prcInner);
    if (!hrgn)
        return 0;
    for (int i = 0; i < cHost; ++i)
        if (HRGN h = ::CreateRectRgnIndirect(&rgrcHost[i])) {
            ::CombineRgn(hrgn, hrgn, h, RGN_DIFF);
            ::DeleteObject(h);
        }
    int c = 0;
    // Called without a buffer, GetRegionData returns the size needed; the second call must fill
    // exactly that many bytes.
    DWORD cb = ::GetRegionData(hrgn, 0, nullptr);
    if (cb > 0) {
        std::vector<unsigned char> buf(cb);
        auto prd = (RGNDATA*)buf.data();
        // When there are more than cMax rectangles nothing is copied, so the caller gets 0 and not
        // a partial list.
        if (::GetRegionData(hrgn, cb, prd) == cb && prd->rdh.nCount <= (DWORD)cMax) {
            const RECT* rgrc = (const RECT*)prd->Buffer;
            for (DWORD k = 0; k < prd->rdh.nCount; ++k)
                rgrcOut[c++] = rgrc[k];
        }
    }
    ::DeleteObject(hrgn);
    return c;
}

int DockExtentMax(int type, const RECT* prcClient, int thicknessOpposite, int dpiX)
{
    // For 1920 pixels of client width at 96 dpi and an opposite zone of 300, the limit is 1920 -
    // 192 - 300 = 1428. The opposite thickness plays no part for top and bottom zones.
    if (type == sideLeft || type == sideRight)
        return MaxInt(Dx(*prcClient) - 2 * dpiX - thicknessOpposite, 0);
    return Dy(*prcClient) / 2;
}

// First tries a new column or row at the zone's two long edges. If the cursor is in neither strip,
// or the preferred size doesn't fit, it glues a copy of the dragged rectangle to the zone's edges
// and leaves the choice to FitInZone.
ZoneAnswer DragTest(const ZoneProbe& p)
{
    ZoneAnswer ans = {false, dsNone, sideNone, {}, -1};
    const RECT& in = p.rcInner;
    RECT sq = {p.pt.x - p.q, p.pt.y - p.q, p.pt.x + p.q, p.pt.y + p.q};
    if (FRectsMeet(&sq, &in)) {
        bool fVert = p.type == sideLeft || p.type == sideRight;
        int pref = fVert ? p.sizePref.cx : p.sizePref.cy;
        // The preferred size across the zone's axis must be nonzero, and the sum must stay
        // strictly below the limit; otherwise no new column or row is offered.
        if (pref != 0 && p.thickness + pref < p.extentMax) {
            int x = p.pt.x, y = p.pt.y, q = p.q;
            int side = sideNone;
            RECT rc = in;
            // For left and top zones both strips run from an edge towards larger coordinates; for
            // right and bottom zones they end at the edge. With a left zone {0,0,200,600}, q 24
            // and pref 150, x 10 gives sideLeft and {0,0,150,600}, while x 210 gives sideRight and
            // {200,0,350,600}. In a zone of no thickness the first test wins, so the new column or
            // row starts at the outer edge of the desk.
            switch (p.type) {
            case sideLeft:
                if (x >= in.left && x < in.left + q)
                    side = sideLeft, rc.right = in.left + pref;
                else if (x >= in.right && x < in.right + q)
                    side = sideRight, rc.left = in.right, rc.right = in.right + pref;
                break;
            case sideTop:
                if (y >= in.top && y < in.top + q)
                    side = sideTop, rc.bottom = in.top + pref;
                else if (y >= in.bottom && y < in.bottom + q)
                    side = sideBottom, rc.top = in.bottom, rc.bottom = in.bottom + pref;
                break;
            case sideRight:
                if (x >= in.left - q && x < in.left)
                    side = sideLeft, rc.left = in.left - pref, rc.right = in.left;
                else if (x >= in.right - q && x < in.right)
                    side = sideRight, rc.left = in.right - pref;
                break;
            default:
                if (y >= in.top - q && y < in.top)
                    side = sideTop, rc.top = in.top - pref, rc.bottom = in.top;
                else if (y >= in.bottom - q && y < in.bottom)
                    side = sideBottom, rc.top = in.bottom - pref;
                break;
            }
            if (side != sideNone) {
                ans.fAccept = true;
                ans.state = dsDock;
                ans.side = side;
                ans.rcTarget = rc;
                return ans;
            }
        }
    }
    ans.state = dsFloat;
    // The dragged rectangle must reach more than 8 pixels into the zone; a slighter touch returns
    // dsFloat with fAccept false and an empty target.
    RECT rcShrunk = p.rcDragged, rcTmp;
    ::InflateRect(&rcShrunk, -8, -8);
    if (!::IntersectRect(&rcTmp, &rcShrunk, &in))
        return ans;
    // Only this copy is glued. FitInZone receives it as the floating target but still measures the
    // one-third overlap on the unglued p.rcDragged.
    RECT rc = p.rcDragged;
    GlueRect(&rc, &in, glueInside, p.d);
    return FitInZone(p, &rc);
}

// Tries three places in order: a free rectangle, half of a docked host, then floating. A later
// kind is considered only when the earlier ones give no overlap with the square of side 2q around
// the cursor.
ZoneAnswer FitInZone(const ZoneProbe& p, const RECT* prc)
{
    ZoneAnswer ans = {false, dsDock, sideNone, *prc, -1};
    RECT sq = {p.pt.x - p.q, p.pt.y - p.q, p.pt.x + p.q, p.pt.y + p.q};
    RECT rgrcFree[cFreeRectsMax];
    int cFree = FreeRects(&p.rcInner, p.rgrcHost, p.cHost, rgrcFree, cFreeRectsMax);
    long long best = 0;
    for (int i = 0; i < cFree; ++i) {
        const RECT& f = rgrcFree[i];
        // The minimum size is tested on each band piece by itself. Free space that FreeRects cuts
        // into several bands is not joined, even if together it would be large enough.
        if (Dx(f) < p.sizeMin.cx || Dy(f) < p.sizeMin.cy)
            continue;
        long long a = AreaOfIntersection(f, sq);
        // The strict comparison needs a real overlap and keeps the earlier rectangle on a tie, so
        // the upper one wins, then the left one.
        if (a > best)
            best = a, ans.rcTarget = f;
    }
    if (best > 0) {
        ans.fAccept = true;
        return ans;
    }
    for (int i = 0; i < p.cHost; ++i) {
        const RECT& h = p.rgrcHost[i];
        RECT halves[4];
        int c = 0;
        // A host is cut into left and right halves only when wider than 0.6 of its height, and
        // into upper and lower ones only when narrower than 1.5 times its height. So 800 by 400
        // offers left and right, 200 by 400 upper and lower, and 400 by 400 all four.
        if (Dx(h) * 10 > Dy(h) * 6) {
            int xm = h.left + Dx(h) / 2;
            halves[c++] = RECT{h.left, h.top, xm, h.bottom};
            halves[c++] = RECT{xm, h.top, h.right, h.bottom};
        }
        if (Dx(h) * 10 < Dy(h) * 15) {
            int ym = h.top + Dy(h) / 2;
            halves[c++] = RECT{h.left, h.top, h.right, ym};
            halves[c++] = RECT{h.left, ym, h.right, h.bottom};
        }
        for (int k = 0; k < c; ++k) {
            if (Dx(halves[k]) < p.sizeMin.cx || Dy(halves[k]) < p.sizeMin.cy)
                continue;
            long long a = AreaOfIntersection(halves[k], sq);
            // On a tie the left and right halves win, as they come first. In a 400 by 400 host at
            // the origin with q 24, a cursor at (100,100) covers 2304 pixels of both the left and
            // the upper half and picks the left. At (200,100) the left half gets only 1152, so the
            // upper one is picked.
            if (a > best)
                best = a, ans.rcTarget = halves[k], ans.iSplit = i;
        }
    }
    if (best > 0) {
        ans.fAccept = true;
        return ans;
    }
    ans.state = dsFloat;
    ans.rcTarget = *prc;
    ans.iSplit = -1;
    long long area = (long long)Dx(p.rcDragged) * Dy(p.rcDragged);
    // Multiplying by 3 avoids a rounded division: a dragged 300 by 200 needs at least 20000 of its
    // 60000 pixels over the zone. A dragged rectangle with no area is refused.
    ans.fAccept = area > 0 && AreaOfIntersection(p.rcDragged, p.rcInner) * 3 >= area;
    return ans;
}

// Each host that fits grows across the whole freed rectangle, and f shrinks by the slice it took.
// That moves f's edge, so a host that didn't line up before may do so later in the same pass or in
// the next.
RECT RedistributeFreed(RECT f, RECT* rgrc, const bool* rgfVisible, int c)
{
    for (int pass = 0; pass < 10 && !::IsRectEmpty(&f); ++pass) {
        bool fAny = false;
        for (int i = 0; i < c && !::IsRectEmpty(&f); ++i) {
            if (rgfVisible && !rgfVisible[i])
                continue;
            RECT& h = rgrc[i];
            // Edges must coincide exactly; a host even one pixel away from the freed rectangle
            // takes nothing.
            bool fBesideX = h.right == f.left || h.left == f.right;
            bool fBesideY = h.bottom == f.top || h.top == f.bottom;
            // With f {100,0,200,300}, a host {0,0,100,100} becomes {0,0,200,100} and f starts at y
            // 100. A host {0,100,100,300} then lines up with it and takes the rest.
            if (fBesideX && h.top == f.top && Dy(f) >= Dy(h)) {
                h.left = MinInt(h.left, f.left), h.right = MaxInt(h.right, f.right);
                f.top = h.bottom;
            } else if (fBesideX && h.bottom == f.bottom && Dy(h) <= Dy(f)) {
                h.left = MinInt(h.left, f.left), h.right = MaxInt(h.right, f.right);
                f.bottom = h.top;
            } else if (fBesideY && h.left == f.left && Dx(f) >= Dx(h)) {
                h.top = MinInt(h.top, f.top), h.bottom = MaxInt(h.bottom, f.bottom);
                f.left = h.right;
            } else if (fBesideY && h.right == f.right && Dx(h) <= Dx(f)) {
                h.top = MinInt(h.top, f.top), h.bottom = MaxInt(h.bottom, f.bottom);
                f.right = h.left;
            } else {
                continue;
            }
            fAny = true;
        }
        if (!fAny)
            break;
    }
    // The hosts' slices can leave f empty but with odd coordinates; it is returned as all zeros.
    if (::IsRectEmpty(&f))
        f = RECT{};
    return f;
}

namespace {

// Keeps one span [lo, hi) within [limLo, limHi): cut at the limit, at least cMin long.
void KeepSpan(LONG* plo, LONG* phi, LONG limLo, LONG limHi, int cMin)
{
    if (*phi > limHi) {
        *phi = limHi;
        // When the cut leaves too little, the span slides back from the limit. For [90,130) with
        // limits [0,100) and cMin 30, the cut leaves 10, so it becomes [70,100) and may again
        // overlap the host that pushed it.
        if (*phi - *plo < cMin)
            *plo = limHi - cMin;
    }
    // The lower limit is applied last and takes precedence: if the limits are closer together than
    // cMin, the span runs past the upper one.
    if (*plo < limLo) {
        *plo = limLo;
        if (*phi - *plo < cMin)
            *phi = limLo + cMin;
    }
}

} // namespace

// Pushing spreads outward from the dropped host, which itself stays put. A host that has been
// moved is marked placed, isn't moved again, and pushes the unplaced hosts it now overlaps.
int PushAside(RECT* rgrc, const RECT* rgrcLimit, int c, int iDropped, bool fVertical, SIZE sizeMin)
{
    std::vector<char> placed((size_t)MaxInt(c, 0), 0);
    if (iDropped < 0 || iDropped >= c)
        return 0;
    placed[(size_t)iDropped] = 1;
    int cMoved = 0;
    // c - 1 passes are enough, because a pass that places no further host ends the loop.
    for (int pass = 0; pass < c - 1; ++pass) {
        bool fMoved = false;
        for (int ip = 0; ip < c; ++ip) {
            if (!placed[(size_t)ip])
                continue;
            for (int is = 0; is < c; ++is) {
                RECT rcTmp;
                if (placed[(size_t)is] || !::IntersectRect(&rcTmp, &rgrc[ip], &rgrc[is]))
                    continue;
                const RECT& pr = rgrc[ip];
                RECT s = rgrc[is];
                const RECT& lim = rgrcLimit[is];
                if (fVertical) {
                    int dy = Dy(s);
                    // Compares doubled centres, which avoids halving; equal centres go up. A
                    // placed host spanning y 100 to 200 and another spanning 150 to 250 compare
                    // 400 with 300, so the second moves to 200 to 300.
                    if (s.top + s.bottom > pr.top + pr.bottom)
                        s.top = pr.bottom, s.bottom = pr.bottom + dy;
                    else
                        s.bottom = pr.top, s.top = pr.top - dy;
                    KeepSpan(&s.top, &s.bottom, lim.top, lim.bottom, sizeMin.cy);
                } else {
                    int dx = Dx(s);
                    if (s.left + s.right > pr.left + pr.right)
                        s.left = pr.right, s.right = pr.right + dx;
                    else
                        s.right = pr.left, s.left = pr.left - dx;
                    KeepSpan(&s.left, &s.right, lim.left, lim.right, sizeMin.cx);
                }
                rgrc[is] = s;
                placed[(size_t)is] = 1;
                fMoved = true;
                ++cMoved;
            }
        }
        if (!fMoved)
            break;
    }
    return cMoved;
}

// Each edge is mapped by itself, not as origin plus size, so hosts that share an edge still share
// it after rounding. From a width of 300 to 200, an edge at 100 lands on 67 for both neighbours.
RECT MapRectProportional(const RECT* prc, const RECT* pf, const RECT* pt)
{
    // A source without extent on this axis would mean dividing by zero, so the coordinate is only
    // shifted. MulDiv keeps a 64-bit product and rounds to nearest.
    auto mapX = [&](LONG x) { return Dx(*pf) ? pt->left + ::MulDiv(x - pf->left, Dx(*pt), Dx(*pf)) : pt->left + (x - pf->left); };
    auto mapY = [&](LONG y) { return Dy(*pf) ? pt->top + ::MulDiv(y - pf->top, Dy(*pt), Dy(*pf)) : pt->top + (y - pf->top); };
    return RECT{mapX(prc->left), mapY(prc->top), mapX(prc->right), mapY(prc->bottom)};
}

void ResizeZoneHosts(const RECT* prcOld, const RECT* prcNew, bool fScale, RECT* rgrc, bool* rgfVisible, int c, int q)
{
    // A zone that collapses hides its hosts but leaves their rectangles as they were.
    if (!::IsRectEmpty(prcOld) && ::IsRectEmpty(prcNew)) {
        for (int i = 0; i < c; ++i)
            rgfVisible[i] = false;
        return;
    }
    if (fScale && !::EqualRect(prcOld, prcNew) && !::IsRectEmpty(prcNew) && !::IsRectEmpty(prcOld))
        for (int i = 0; i < c; ++i) {
            if (!rgfVisible[i])
                continue;
            RECT rc = MapRectProportional(&rgrc[i], prcOld, prcNew);
            // A host that would become too thin is hidden and keeps its unscaled rectangle.
            if (Dx(rc) < q || Dy(rc) < q)
                rgfVisible[i] = false;
            else
                rgrc[i] = rc;
        }
    const RECT& in = *prcNew;
    for (int i = 0; i < c; ++i) {
        RECT& h = rgrc[i];
        RECT rcU;
        ::UnionRect(&rcU, &h, &in);
        // The union equals the inner rectangle only when the host lies within it. Such hosts are
        // skipped, so edges are snapped just for visible hosts that stick out.
        if (!rgfVisible[i] || ::EqualRect(&rcU, &in))
            continue;
        if (FNear(h.left, in.left, q))
            h.left = in.left;
        if (FNear(h.top, in.top, q))
            h.top = in.top;
        if (FNear(h.right, in.right, q))
            h.right = in.right;
        if (FNear(h.bottom, in.bottom, q))
            h.bottom = in.bottom;
        RECT rcI;
        // A host left with no overlap at all after snapping is given the entire inner rectangle.
        if (!::IntersectRect(&rcI, &h, &in))
            h = in;
    }
}

namespace {

// Working state shared by the whole recursion of FMoveWithNeighbours. After a refusal it may be
// half changed, so ApplySizing passes its own copies here.
struct SizingRun {
    const SizingHost* rghost;
    int c;
    RECT* rgrc;     // pending
    bool* rgfMoved;
};

bool FWithinLimits(const SizingHost& h, const RECT& rcOld, const RECT& rcNew)
{
    if (h.placement >= 0) {
        RECT rcU;
        ::UnionRect(&rcU, &rcNew, &h.rcZone);
        // The union stays equal to the zone's rectangle only if the new rectangle doesn't reach
        // outside it.
        if (!::EqualRect(&rcU, &h.rcZone))
            return false;
    }
    // Limits are checked only on an axis whose length changes, so a host already beyond its limits
    // can still be moved or resized along the other axis.
    if (Dx(rcNew) != Dx(rcOld) && (Dx(rcNew) < h.sizeMin.cx || (h.sizeMax.cx > 0 && Dx(rcNew) > h.sizeMax.cx)))
        return false;
    if (Dy(rcNew) != Dy(rcOld) && (Dy(rcNew) < h.sizeMin.cy || (h.sizeMax.cy > 0 && Dy(rcNew) > h.sizeMax.cy)))
        return false;
    return Dx(rcNew) > 0 && Dy(rcNew) > 0;
}

// Host i goes from its pending rectangle to rcNew; the neighbours touching a moved edge follow.
bool FMoveWithNeighbours(SizingRun& run, int i, const RECT& rcNew, int depth)
{
    const SizingHost& h = run.rghost[i];
    RECT rcOld = run.rgrc[i];
    if (!FWithinLimits(h, rcOld, rcNew))
        return false;
    // Stored before the neighbours are visited: when the recursion comes back to this host, its
    // edge no longer matches the old position, so it isn't pushed a second time.
    run.rgrc[i] = rcNew;
    run.rgfMoved[i] = run.rgfMoved[i] || !::EqualRect(&rcOld, &rcNew);
    // The host at this depth still takes its rectangle, but its own neighbours don't follow; the
    // change reaches at most four steps from the host being resized.
    if (depth >= 4)
        return true;
    for (int k = 0; k < run.c; ++k) {
        const SizingHost& n = run.rghost[k];
        if (k == i || !n.fVisible || n.placement != h.placement)
            continue;
        RECT rcN = run.rgrc[k];
        // Overlap is strict and measured against the old rectangle, so hosts that meet only at a
        // corner don't follow each other.
        bool fOverlapY = rcN.top < rcOld.bottom && rcOld.top < rcN.bottom;
        bool fOverlapX = rcN.left < rcOld.right && rcOld.left < rcN.right;
        RECT rcMoved = rcN;
        // Only the touching edge moves, so the neighbour absorbs the change. If {0,0,100,200}
        // widens to 130, a neighbour {100,0,300,200} becomes {130,0,300,200}. Other hosts that
        // ended at x 100 beside that neighbour follow in turn, which keeps the divider straight.
        if (fOverlapY && rcOld.right != rcNew.right && rcN.left == rcOld.right)
            rcMoved.left = rcNew.right;
        if (fOverlapY && rcOld.left != rcNew.left && rcN.right == rcOld.left)
            rcMoved.right = rcNew.left;
        if (fOverlapX && rcOld.bottom != rcNew.bottom && rcN.top == rcOld.bottom)
            rcMoved.top = rcNew.bottom;
        if (fOverlapX && rcOld.top != rcNew.top && rcN.bottom == rcOld.top)
            rcMoved.bottom = rcNew.top;
        if (!::EqualRect(&rcMoved, &rcN) && !FMoveWithNeighbours(run, k, rcMoved, depth + 1))
            return false;
    }
    return true;
}

} // namespace

bool ApplySizing(const SizingHost* rghost, int c, int iHost, const RECT* prcNew, RECT* rgrcPending, bool* rgfMoved)
{
    if (iHost < 0 || iHost >= c)
        return false;
    std::vector<RECT> rgrc((size_t)c);
    for (int i = 0; i < c; ++i)
        rgrc[(size_t)i] = rghost[i].rc;
    // A plain array is used because std::vector<bool> can't supply a bool pointer; the trailing
    // parentheses clear it.
    std::unique_ptr<bool[]> moved(new bool[(size_t)c]());
    bool* pf = moved.get();
    SizingRun run = {rghost, c, rgrc.data(), pf};
    if (!FMoveWithNeighbours(run, iHost, *prcNew, 0))
        return false;
    // Results are copied out only after the whole chain has succeeded, so a refusal leaves
    // rgfMoved untouched as well.
    for (int i = 0; i < c; ++i) {
        rgrcPending[i] = rgrc[(size_t)i];
        rgfMoved[i] = pf[i];
    }
    return true;
}

namespace {

bool FSnap(int v, bool fLow, bool fX, const SnapCandidate* rg, int c, int d, int* pOut)
{
    for (int i = 0; i < c; ++i) {
        const RECT& r = rg[i].rc;
        int lo = fX ? r.left : r.top, hi = fX ? r.right : r.bottom;
        // A low edge meets the low edge of an inside candidate but the high edge of an outside
        // one, and a high edge the reverse. With an outside candidate from 100 to 300, a left edge
        // snaps to 300 and a right edge to 100.
        int e = fLow != rg[i].fOutside ? lo : hi;
        // The first candidate within d wins, even if a later one is nearer, so the order of the
        // array sets the priority.
        if (FNear(v, e, d)) {
            *pOut = e;
            return true;
        }
    }
    *pOut = v;
    return false;
}

} // namespace

bool SnapX(int x, bool fLow, const SnapCandidate* rg, int c, int d, int* pxOut) { return FSnap(x, fLow, true, rg, c, d, pxOut); }
bool SnapY(int y, bool fLow, const SnapCandidate* rg, int c, int d, int* pyOut) { return FSnap(y, fLow, false, rg, c, d, pyOut); }

void LayoutZoneRects(const RECT* pc, const int rgThickness[4], int s, RECT rgrcZone[4])
{
    const RECT& c = *pc;
    // The 75 percent limit is rounded to nearest, so 801 pixels allow 601. It is raised to s if
    // smaller, which keeps the clamp's lower bound from exceeding its upper one.
    int dyMax = MaxInt(s, (int)((Dy(c) * 75 + 50) / 100)), dxMax = MaxInt(s, (int)((Dx(c) * 75 + 50) / 100));
    int top = ClampInt(rgThickness[sideTop], s, dyMax), bottom = ClampInt(rgThickness[sideBottom], s, dyMax);
    rgrcZone[sideTop] = RECT{c.left, c.top, c.right, c.top + top};
    rgrcZone[sideBottom] = RECT{c.left, c.bottom - bottom, c.right, c.bottom};
    int left = ClampInt(rgThickness[sideLeft], s, dxMax), right = ClampInt(rgThickness[sideRight], s, dxMax);
    // The left and right zones fill what lies between the other two, so the top and bottom
    // rectangles must be computed first.
    LONG yTop = rgrcZone[sideTop].bottom, yBottom = rgrcZone[sideBottom].top;
    rgrcZone[sideLeft] = RECT{c.left, yTop, c.left + left, yBottom};
    rgrcZone[sideRight] = RECT{c.right - right, yTop, c.right, yBottom};
}

void MapZoneRects(RECT rgrc[4], const RECT* pf, const RECT* pt, int dxZoneMin, int dyZoneMin, int s)
{
    for (int k = 0; k < 4; ++k) {
        RECT rc = MapRectProportional(&rgrc[k], pf, pt);
        // Only the thickness across the zone's axis is tested, and the outer edge stays fixed. A
        // left zone mapped to 40 wide with a minimum of 50 and s 4 ends 4 pixels right of its left
        // edge.
        if ((k == sideTop || k == sideBottom) && Dy(rc) < dyZoneMin) {
            if (k == sideTop)
                rc.bottom = rc.top + s;
            else
                rc.top = rc.bottom - s;
        } else if ((k == sideLeft || k == sideRight) && Dx(rc) < dxZoneMin) {
            if (k == sideLeft)
                rc.right = rc.left + s;
            else
                rc.left = rc.right - s;
        }
        rgrc[k] = rc;
    }
}

RECT SplitterRect(int type, const RECT* pz, const RECT* pc, int delta, int s)
{
    RECT rc = *pz;
    // Only the edge facing the desk's middle moves. The bounds are taken from the client
    // rectangle, so the minimum of s holds for a zone that sits on its client edge: a left zone
    // from 0 to 200 with delta -250 and s 4 stops at 4.
    switch (type) {
    case sideLeft:
        rc.right = ClampInt(rc.right + delta, pc->left + s, pc->right);
        break;
    case sideTop:
        rc.bottom = ClampInt(rc.bottom + delta, pc->top + s, pc->bottom);
        break;
    case sideRight:
        rc.left = ClampInt(rc.left + delta, pc->left, pc->right - s);
        break;
    default:
        rc.top = ClampInt(rc.top + delta, pc->top, pc->bottom - s);
        break;
    }
    return rc;
}

} // namespace Desk
