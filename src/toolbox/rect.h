// rect.h: the toolkit's two rectangle shapes, corners (Rc) and origin with size (Xywh), and
// the plain integer geometry on them. No state; any thread.
#pragma once
#include <windows.h>
#include <cstdint>

struct Xywh;

// Edge flags of Rc::SharedEdges and the snap tests.
const int grfEdgeTop = 1;
const int grfEdgeLeft = 2;
const int grfEdgeBottom = 4;
const int grfEdgeRight = 8;

// Corners in the system's layout; right and bottom lie outside the rectangle.
struct Rc : RECT {
    Rc() : RECT{} {}
    Rc(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    Rc(const RECT& rc) : RECT(rc) {}

    int Dx() const { return right - left; }
    int Dy() const { return bottom - top; }
    bool FEmpty() const { return right <= left || bottom <= top; }

    void ToXywh(Xywh* pout) const;    // field by field: pout must not be this rectangle
    void GetXywh(Xywh* pout) const;   // reads every corner first: pout may be this rectangle
    void SetFromPoints(int x1, int y1, int x2, int y2);
    void Subtract(const RECT& rcOther, RECT* pout) const;   // the system's subtraction
    int64_t Area() const;
    bool FIntersects(const RECT& other) const;       // overlap; shared edges do not count
    bool FContainsPoint(int x, int y) const;         // half-open
    bool FContains(const RECT& other) const;         // ends included
    bool FContainsXywh(const Xywh& box) const;
    bool FDiffersFromXywh(const Xywh& box) const;
    int64_t DistanceTo(int x, int y) const;          // 0 inside; horizontal plus vertical distance
    int SharedEdges(const RECT& other) const;        // grfEdge... flags of this rectangle's edges
    bool FSnapY(int y, int distance, int flags, int* pout) const;
    bool FSnapX(int x, int distance, int flags, int* pout) const;
    void SnapEdgesTo(const RECT& other, int distance);
    void ClipToOrReset(const RECT& other);
    void MoveInto(const RECT& bounds);
    void CenterIn(const RECT& other);
    void SquareAboutCentre();
    void MapRect(const RECT& rcTo, const RECT& rcFrom);   // nothing when rcFrom has no area
    void GetExposedStrip(const RECT& rcNew, RECT* pout) const;
    void ScaleToDpi();
};

struct Xywh {
    int32_t x;    // left
    int32_t y;    // top
    int32_t dx;   // width
    int32_t dy;   // height

    void ToRc(RECT* pout) const;    // field by field
    void GetRc(RECT* pout) const;   // reads every field first
    // Cuts the vertical (axis 1) or horizontal (axis 0) extent to bounds (an extent outside them
    // becomes 0); gives the width afterwards, whichever axis was cut.
    int ClipToAxis(const RECT& bounds, int axis);
};
