// gui.cpp: theme colours and fills.
#include "toolbox/gui.h"
#include "toolbox/color.h"
#include "toolbox/draw.h"
#include "toolbox/pen.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"

namespace {
// Derives the theme's colours from one base colour and paints backgrounds, gradient bands and
// edges with them. The base is fetched anew at each use and nothing is cached here, so a changed
// frame colour shows at the next paint. Where a colour must stand out, the lightness of the base
// decides whether it is darkened or lightened.
COLORREF RgbBase() { return GetFrameBackColor(); }

void FillGradientBand(HDC hdc, const RECT* prc, COLORREF rgbBase)
{
    if (!FCanUseGradients()) {
        FillRectColor(hdc, prc, rgbBase);
        return;
    }
    // The band is a quarter inch, clipped to the rectangle.
    RECT rcBand = *prc;
    // Added in 64 bits so that a top near the LONG limit cannot wrap. At 96 dpi the band is 24
    // pixels: a rectangle from 10 to 100 gets its gradient from 10 to 34 and solid colour from 34
    // to 100.
    int64_t bottom = (int64_t)prc->top + screenInfo.dpiY / 4;
    if (bottom < rcBand.bottom)
        rcBand.bottom = (LONG)bottom;
    // The gradient ends in the base colour, so it meets the solid part without a visible step.
    GradientFillV(hdc, &rcBand, RgbLighten(rgbBase, 40), rgbBase);
    if (rcBand.bottom < prc->bottom) {
        RECT rcRest = *prc;
        rcRest.top = rcBand.bottom;
        FillRectColor(hdc, &rcRest, rgbBase);
    }
}
} // namespace

COLORREF RgbThemeLighten40() { return RgbLighten(RgbBase(), 40); }
COLORREF RgbThemeDarken40() { return RgbDarken(RgbBase(), 40); }
COLORREF RgbThemeShade() { return RgbHighlightShade(RgbBase()); }
COLORREF RgbThemeLighten15() { return RgbLighten(RgbBase(), 15); }

COLORREF RgbThemeBorder()
{
    COLORREF b = RgbBase();
    return FRgbLight(b) ? RgbDarken(b, 25) : RgbLighten(b, 50);
}

COLORREF RgbThemeContrast()
{
    COLORREF b = RgbBase();
    return FRgbLight(b) ? RgbDarken(b, 10) : RgbLighten(b, 35);
}

COLORREF RgbThemeFieldBack()
{
    COLORREF b = RgbBase();
    return FRgbVeryLight(b) ? RGB(255, 255, 255) : RgbLighten(b, 70);
}

// Judged by the field's colour, not the base: a base that is not light can still give a light
// field once lightened by 70, and then needs black text.
COLORREF RgbThemeFieldText() { return FRgbLight(RgbThemeFieldBack()) ? RGB(0, 0, 0) : GetFrameTextColor(); }

void GetThemeGreys(COLORREF* prgbLight, COLORREF* prgbDark)
{
    bool fLight = FRgbLight(RgbBase());
    *prgbLight = fLight ? RGB(192, 192, 192) : RGB(128, 128, 128);
    *prgbDark = fLight ? RGB(160, 160, 160) : RGB(96, 96, 96);
}

void FillThemeBack(HDC hdc, const RECT* prc) { FillRectColor(hdc, prc, RgbBase()); }
void FillThemeGradient(HDC hdc, const RECT* prc) { FillGradientBand(hdc, prc, RgbBase()); }

void FillThemeGradientShade(HDC hdc, const RECT* prc, bool fDeep)
{
    FillGradientBand(hdc, prc, fDeep ? RgbThemeShade() : RgbBase());
}

void DrawThemeEdge(HDC hdc, const RECT* prc, bool fRaised)
{
    if (prc->right <= prc->left || prc->bottom <= prc->top)
        return;
    COLORREF rgbLight = RgbLighten(RgbBase(), 25), rgbDark = RgbThemeShade();
    COLORREF rgbTopLeft = fRaised ? rgbLight : rgbDark, rgbBottomRight = fRaised ? rgbDark : rgbLight;
    // The first call's result is kept to restore the caller's pen at the end; the second selection
    // returns only the pen chosen here.
    HGDIOBJ hOld = SelectPenColor(hdc, rgbTopLeft);
    ::MoveToEx(hdc, prc->left, prc->bottom - 1, nullptr);
    ::LineTo(hdc, prc->left, prc->top);
    ::LineTo(hdc, prc->right - 1, prc->top);
    // LineTo leaves out its end point, so the top right pixel is still free and takes this second
    // colour. The last line runs to left - 1 to include the bottom left pixel, repainting the one
    // where the first stroke began. For 0, 0, 10, 5 it goes from (9, 4) through (0, 4).
    SelectPenColor(hdc, rgbBottomRight);
    ::LineTo(hdc, prc->right - 1, prc->bottom - 1);
    ::LineTo(hdc, prc->left - 1, prc->bottom - 1);
    ::SelectObject(hdc, hOld);
}
