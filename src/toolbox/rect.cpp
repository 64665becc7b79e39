// rect.cpp: rectangle geometry. Sums and differences of far coordinates are taken in 64 bits so
// that they do not wrap.
#include "toolbox/rect.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"

namespace {
// Computes with rectangles held as edges (Rc) or as position and size (Xywh): conversion, hit
// tests, snapping, moving, centring and scaling. Points on the right and bottom edges count as
// outside. The methods that move a rectangle work in 64 bits and bring the result back through
// ClampToInt, while MapRect goes through MapCoord in 128 bits. The plain conversions between the
// two forms stay in 32 bits and need extents that fit.
int32_t ClampToInt(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v; }
int MinI(int a, int b) { return a < b ? a : b; }
int MaxI(int a, int b) { return a > b ? a : b; }

// (v - from0) * dTo / dFrom + to0, rounded half away from zero.
int32_t MapCoord(int v, int from0, int64_t dFrom, int to0, int64_t dTo)
{
    // Two spans of up to 32 bits multiplied and then doubled for rounding do not fit in 64 bits.
    // dFrom must not be 0; MapRect sees to that.
    __int128 num = (__int128)((int64_t)v - from0) * dTo, den = dFrom;
    // With a positive divisor the sign of num alone decides which way to round.
    if (den < 0)
        num = -num, den = -den;
    // Adding half the divisor rounds to nearest: 15 / 10 is (30 + 10) / 20 = 2. A negative value
    // is rounded as its positive twin, so -15 / 10 gives -2.
    __int128 q = num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
    q += to0;
    return q < INT32_MIN ? INT32_MIN : q > INT32_MAX ? INT32_MAX : (int32_t)q;
}
} // namespace

void Rc::ToXywh(Xywh* pout) const
{
    pout->x = left;
    pout->y = top;
    pout->dx = right - left;
    pout->dy = bottom - top;
}

// The edges are read before anything is written, so pout may overlay this rectangle.
void Rc::GetXywh(Xywh* pout) const
{
    int l = left, t = top, r = right, b = bottom;
    *pout = Xywh{l, t, r - l, b - t};
}

void Xywh::ToRc(RECT* pout) const
{
    pout->left = x;
    pout->top = y;
    pout->right = x + dx;
    pout->bottom = y + dy;
}

// Reads everything before writing, as Rc::GetXywh does.
void Xywh::GetRc(RECT* pout) const
{
    int32_t x0 = x, y0 = y, w = dx, h = dy;
    *pout = RECT{x0, y0, x0 + w, y0 + h};
}

// Takes two opposite corners in either order: (9, 2) and (3, 7) give 3, 2, 9, 7.
void Rc::SetFromPoints(int x1, int y1, int x2, int y2)
{
    left = MinI(x1, x2);
    right = MaxI(x1, x2);
    top = MinI(y1, y2);
    bottom = MaxI(y1, y2);
}

// The system call cuts only where the other rectangle spans this one fully in one direction;
// otherwise the result is this rectangle unchanged.
void Rc::Subtract(const RECT& rcOther, RECT* pout) const
{
    RECT rcSelf = *this;
    ::SubtractRect(pout, &rcSelf, &rcOther);
}

int64_t Rc::Area() const { return ((int64_t)right - left) * ((int64_t)bottom - top); }

// An empty rectangle overlaps nothing, as with the system's intersection.
bool Rc::FIntersects(const RECT& o) const
{
    // Edges that merely touch do not count: 0..10 and 10..20 do not intersect.
    return left < right && top < bottom && o.left < o.right && o.top < o.bottom && left < o.right && o.left < right && top < o.bottom && o.top < bottom;
}

bool Rc::FContainsPoint(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }

bool Rc::FContains(const RECT& o) const
{
    // Both ends are included here, unlike in FContainsPoint, so a rectangle sharing the right or
    // bottom edge is still contained.
    auto inX = [this](int v) { return left <= v && v <= right; };
    auto inY = [this](int v) { return top <= v && v <= bottom; };
    return inX(o.left) && inX(o.right) && inY(o.top) && inY(o.bottom);
}

bool Rc::FContainsXywh(const Xywh& box) const
{
    Rc rc;
    box.ToRc(&rc);
    return FContains(rc);
}

bool Rc::FDiffersFromXywh(const Xywh& box) const
{
    return left != box.x || top != box.y || right - left != box.dx || bottom - top != box.dy;
}

int64_t Rc::DistanceTo(int x, int y) const
{
    // The horizontal and vertical gaps are added, not combined as a straight line. For a rectangle
    // 0..10 both ways, the point (13, -4) is 3 + 4 = 7 away. A point exactly on the right edge is
    // at 0 although FContainsPoint excludes it.
    int64_t dxOut = x < left ? (int64_t)left - x : x >= right ? (int64_t)x - right : 0;
    int64_t dyOut = y < top ? (int64_t)top - y : y >= bottom ? (int64_t)y - bottom : 0;
    return dxOut + dyOut;
}

// The bits name edges of this rectangle that line up with either parallel edge of o, provided the
// two overlap along the other axis. For 0, 0, 10, 10 and 10, 2, 20, 8 only grfEdgeRight is set.
int Rc::SharedEdges(const RECT& o) const
{
    int grf = 0;
    if (FRangesOverlap(top, bottom, o.top, o.bottom)) {
        if (left == o.left || left == o.right)
            grf |= grfEdgeLeft;
        if (right == o.left || right == o.right)
            grf |= grfEdgeRight;
    }
    if (FRangesOverlap(left, right, o.left, o.right)) {
        if (top == o.top || top == o.bottom)
            grf |= grfEdgeTop;
        if (bottom == o.top || bottom == o.bottom)
            grf |= grfEdgeBottom;
    }
    return grf;
}

namespace {
// The range is half open: edge 100 with distance 5 accepts 95 to 104. Distance 0 accepts nothing.
bool FNearEdge(int v, int edge, int distance) { return (int64_t)edge - distance <= v && v < (int64_t)edge + distance; }
} // namespace

// The top is tried first and wins when both edges are near. Without a match pout gets y unchanged.
bool Rc::FSnapY(int y, int distance, int flags, int* pout) const
{
    if ((flags & grfEdgeTop) && FNearEdge(y, top, distance)) {
        *pout = top;
        return true;
    }
    if ((flags & grfEdgeBottom) && FNearEdge(y, bottom, distance)) {
        *pout = bottom;
        return true;
    }
    *pout = y;
    return false;
}

// The same for x, with the left edge tried first.
bool Rc::FSnapX(int x, int distance, int flags, int* pout) const
{
    if ((flags & grfEdgeLeft) && FNearEdge(x, left, distance)) {
        *pout = left;
        return true;
    }
    if ((flags & grfEdgeRight) && FNearEdge(x, right, distance)) {
        *pout = right;
        return true;
    }
    *pout = x;
    return false;
}

void Rc::SnapEdgesTo(const RECT& o, int distance)
{
    left = SnapTo(left, o.left, distance);
    top = SnapTo(top, o.top, distance);
    right = SnapTo(right, o.right, distance);
    bottom = SnapTo(bottom, o.bottom, distance);
    // The edges snap one by one and may end up leaving nothing between them; the rectangle then
    // becomes o.
    if (FEmpty())
        *static_cast<RECT*>(this) = o;
}

void Rc::ClipToOrReset(const RECT& o)
{
    RECT rcSelf = *this, rcOut;
    // The system returns zero when nothing overlaps, and the result is then all of o, not an empty
    // rectangle.
    if (!::IntersectRect(&rcOut, &rcSelf, &o))
        rcOut = o;
    *static_cast<RECT*>(this) = rcOut;
}

void Rc::MoveInto(const RECT& b)
{
    int64_t dx = (int64_t)right - left, dy = (int64_t)bottom - top;
    int64_t l = left, t = top;
    if (l < b.left)
        l = b.left;
    // Tested after the left side, so a rectangle too wide for b ends at b's right edge and sticks
    // out on the left: width 15 in 0..10 gives left -5.
    if (l + dx > b.right)
        l = b.right - dx;
    if (t < b.top)
        t = b.top;
    if (t + dy > b.bottom)
        t = b.bottom - dy;
    left = ClampToInt(l);
    top = ClampToInt(t);
    right = ClampToInt(l + dx);
    bottom = ClampToInt(t + dy);
}

// Halves rounded up: the spare pixel of an odd difference goes to the left and top margins.
void Rc::CenterIn(const RECT& o)
{
    int64_t dx = (int64_t)right - left, dy = (int64_t)bottom - top;
    int64_t mx = ((int64_t)o.right - o.left - dx), my = ((int64_t)o.bottom - o.top - dy);
    // Width 3 in 0..10 leaves 7, so the margins are 4 and 3. Width 17 overhangs by 7, with 3 on
    // the left and 4 on the right.
    int64_t l = o.left + (mx >= 0 ? (mx + 1) / 2 : -((-mx) / 2));
    int64_t t = o.top + (my >= 0 ? (my + 1) / 2 : -((-my) / 2));
    left = ClampToInt(l);
    top = ClampToInt(t);
    right = ClampToInt(l + dx);
    bottom = ClampToInt(t + dy);
}

// Keeps the height and makes the width equal to it about the old centre: 0..10 with height 5
// becomes 3..8.
void Rc::SquareAboutCentre()
{
    int64_t h = (int64_t)bottom - top;
    int64_t centre = ((int64_t)left + right) / 2;
    left = ClampToInt(centre - h / 2);
    // Taken from the clamped left edge, so that the width still matches the height near the
    // limits.
    right = ClampToInt((int64_t)left + h);
}

void Rc::MapRect(const RECT& rcTo, const RECT& rcFrom)
{
    int64_t dxFrom = (int64_t)rcFrom.right - rcFrom.left, dyFrom = (int64_t)rcFrom.bottom - rcFrom.top;
    // A source without width or height has no scale; the rectangle stays as it is on both axes.
    if (dxFrom == 0 || dyFrom == 0)
        return;
    int64_t dxTo = (int64_t)rcTo.right - rcTo.left, dyTo = (int64_t)rcTo.bottom - rcTo.top;
    // Each edge is mapped on its own, so rectangles that shared an edge still share it. From
    // 0..100 to 0..50, 25 becomes 12.5 and rounds to 13.
    left = MapCoord(left, rcFrom.left, dxFrom, rcTo.left, dxTo);
    right = MapCoord(right, rcFrom.left, dxFrom, rcTo.left, dxTo);
    top = MapCoord(top, rcFrom.top, dyFrom, rcTo.top, dyTo);
    bottom = MapCoord(bottom, rcFrom.top, dyFrom, rcTo.top, dyTo);
}

void Rc::GetExposedStrip(const RECT& rcNew, RECT* pout) const
{
    // Starts from the old rectangle and cuts it at the first edge that differs, in the order
    // right, left, bottom, top. Shrinking 0, 0, 100, 50 to a right edge of 80 gives 80, 0, 100,
    // 50. If the right edge moved outward the strip comes out inverted, and so empty.
    RECT rc = *this;
    if (rc.right != rcNew.right)
        rc.left = rcNew.right;
    else if (rc.left != rcNew.left)
        rc.right = rcNew.left;
    else if (rc.bottom != rcNew.bottom)
        rc.top = rcNew.bottom;
    else if (rc.top != rcNew.top)
        rc.bottom = rcNew.top;
    *pout = rc;
}

void Rc::ScaleToDpi()
{
    // The leading :: is needed; without it the name would find this method and not the free
    // function.
    left = ::ScaleToDpi(left);
    top = ::ScaleToDpi(top);
    right = ::ScaleToDpi(right);
    bottom = ::ScaleToDpi(bottom);
}

int Xywh::ClipToAxis(const RECT& b, int axis)
{
    // Axis 1 is vertical; any other value means horizontal.
    int32_t* pos = axis == 1 ? &y : &x;
    int32_t* ext = axis == 1 ? &dy : &dx;
    int lo = axis == 1 ? b.top : b.left, hi = axis == 1 ? b.bottom : b.right;
    int64_t start = *pos, end = (int64_t)*pos + *ext;
    // Cuts the span to the bounds: start 5 and extent 10 within 8..12 become 8 and 4. A span
    // wholly outside gets extent 0.
    if (start < lo)
        start = lo;
    if (end > hi)
        end = hi;
    *pos = ClampToInt(start);
    *ext = ClampToInt(end > start ? end - start : 0);
    return dx;
}
