// gdip.cpp: GDI+ drawing. Each call makes its graphics object, pen or brush and deletes them
// again, also when drawing fails; GDI+ statuses are not reported.
#include "toolbox/gdip.h"
#include <algorithm>
#include <objidl.h>
using std::max;
using std::min;
#include <gdiplus.h>

using namespace Gdiplus;

namespace {
// Draws smooth lines, curves and ellipses on a caller's device context. Lines and Bezier curves
// take colour and width from the pen state kept here, while ellipse outlines take only the width
// from it and filled ellipses neither. AaMoveTo and AaLineTo chain through a current point of
// their own, separate from the one GDI keeps in the device context. FGdipStartup has to succeed
// first, since GDI+ creates no graphics object before that and the calls then draw nothing.
ULONG_PTR tokenGdip;
COLORREF rgbAaPen;
int dxAaPen = 1;
POINT ptAaCurrent;

// COLORREF keeps red in the lowest byte and ARGB keeps blue there, so the channels are moved one
// by one; alpha is opaque. RGB(255, 128, 0), stored as 0x000080FF, becomes 0xFFFF8000.
ARGB ArgbOf(COLORREF rgb)
{
    return 0xFF000000u | ((ARGB)GetRValue(rgb) << 16) | ((ARGB)GetGValue(rgb) << 8) | GetBValue(rgb);
}

// Runs fn with an anti-aliased graphics object on hdc.
template <typename F> void WithGraphics(HDC hdc, F fn)
{
    GpGraphics* pg = nullptr;
    if (DllExports::GdipCreateFromHDC(hdc, &pg) != Ok || !pg)
        return;
    DllExports::GdipSetSmoothingMode(pg, SmoothingModeHighQuality);
    fn(pg);
    DllExports::GdipDeleteGraphics(pg);
}

template <typename F> void WithPen(HDC hdc, COLORREF rgb, F fn)
{
    WithGraphics(hdc, [&](GpGraphics* pg) {
        GpPen* ppen = nullptr;
        if (DllExports::GdipCreatePen1(ArgbOf(rgb), (REAL)dxAaPen, UnitWorld, &ppen) != Ok || !ppen)
            return;
        fn(pg, ppen);
        DllExports::GdipDeletePen(ppen);
    });
}
} // namespace

bool FGdipStartup()
{
    if (tokenGdip)
        return true;
    GdiplusStartupInput input;   // version 1, no debug callback
    ULONG_PTR token = 0;
    if (GdiplusStartup(&token, &input, nullptr) != Ok)
        return false;
    // Stored only on success, so a failed start leaves 0 and a later call tries again.
    tokenGdip = token;
    SetAaPen(RGB(0, 0, 0), 1);
    return true;
}

void GdipShutdown()
{
    if (tokenGdip)
        GdiplusShutdown(tokenGdip);
    tokenGdip = 0;
}

void SetAaPen(COLORREF rgb, int width)
{
    rgbAaPen = rgb;
    dxAaPen = width;
}

void SetAaPenFromHpen(HPEN hpen)
{
    LOGPEN lp;
    // Any other result, such as for an invalid handle, leaves the previous pen state in force.
    if (hpen && ::GetObjectW(hpen, sizeof lp, &lp) == (int)sizeof lp)
        SetAaPen(lp.lopnColor, lp.lopnWidth.x);
}

void AaMoveTo(HDC, int x, int y) { ptAaCurrent = POINT{x, y}; }

void AaLineTo(HDC hdc, int x, int y)
{
    POINT pt = ptAaCurrent;
    WithPen(hdc, rgbAaPen, [&](GpGraphics* pg, GpPen* ppen) { DllExports::GdipDrawLineI(pg, ppen, pt.x, pt.y, x, y); });
    // Moves on even when nothing could be drawn, so the next segment still starts at the right
    // place.
    ptAaCurrent = POINT{x, y};
}

void AaBezier(HDC hdc, const POINT* rgpt)
{
    WithPen(hdc, rgbAaPen, [&](GpGraphics* pg, GpPen* ppen) {
        DllExports::GdipDrawBezierI(pg, ppen, rgpt[0].x, rgpt[0].y, rgpt[1].x, rgpt[1].y, rgpt[2].x, rgpt[2].y,
                                    rgpt[3].x, rgpt[3].y);
    });
}

void AaFillEllipse(HDC hdc, const RECT* prc, COLORREF rgb)
{
    WithGraphics(hdc, [&](GpGraphics* pg) {
        GpSolidFill* pbr = nullptr;
        if (DllExports::GdipCreateSolidFill(ArgbOf(rgb), &pbr) != Ok || !pbr)
            return;
        // GDI+ wants a width and height instead of the far edges: left 10 and right 30 give a
        // width of 20.
        DllExports::GdipFillEllipseI(pg, pbr, prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top);
        DllExports::GdipDeleteBrush(pbr);
    });
}

void AaDrawEllipse(HDC hdc, const RECT* prc, COLORREF rgb)
{
    WithPen(hdc, rgb, [&](GpGraphics* pg, GpPen* ppen) {
        DllExports::GdipDrawEllipseI(pg, ppen, prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top);
    });
}
