// color.cpp: colour tests and HSV arithmetic.
#include "toolbox/color.h"
#include "toolbox/util.h"
#include <cmath>

namespace {
// Classifies colours by comparing their channels, and derives shades by converting to HSV, scaling
// one component and converting back. ScaleComponent is that round trip; a shade that changes both
// components calls it twice, and the colour is cut to whole channel values in between, so swapping
// the two steps can change the result.
int Max3(int a, int b, int c) { return MaxInt(a, MaxInt(b, c)); }
int Min3(int a, int b, int c) { return MinInt(a, MinInt(b, c)); }
int Clamp255(int v) { return ClampInt(v, 0, 255); }
int Avg(COLORREF c) { return (RgbR(c) + RgbG(c) + RgbB(c)) / 3; }

enum { compSat, compValue };

// One step of the compound operations: to HSV, scale one component, back.
COLORREF ScaleComponent(COLORREF c, int comp, int percent)
{
    int h, v, s;
    RgbToHsv(c, &h, &v, &s);
    if (comp == compSat)
        s = Clamp255(MulDivRound(s, percent, 100));
    else
        v = Clamp255(MulDivRound(v, percent, 100));
    return HsvToRgb(h, v, s);
}
} // namespace

bool FRgbGray(COLORREF c)
{
    int r = RgbR(c), g = RgbG(c), b = RgbB(c);
    // All three pairs are needed: with 100, 90 and 110, red is within 10 of both others, yet green
    // and blue are 20 apart.
    return AbsInt(r - g) <= 10 && AbsInt(r - b) <= 10 && AbsInt(g - b) <= 10;
}

bool FRgbLight(COLORREF c) { return Min3(RgbR(c), RgbG(c), RgbB(c)) >= 100 && Avg(c) >= 128; }
bool FRgbVeryLight(COLORREF c) { return Min3(RgbR(c), RgbG(c), RgbB(c)) >= 180 && Avg(c) >= 190; }
bool FRgbDark(COLORREF c) { return Max3(RgbR(c), RgbG(c), RgbB(c)) <= 100 && Avg(c) <= 80; }

bool FRgbClose(COLORREF a, COLORREF b)
{
    return AbsInt(RgbR(a) - RgbR(b)) <= 20 && AbsInt(RgbG(a) - RgbG(b)) <= 20 && AbsInt(RgbB(a) - RgbB(b)) <= 20;
}

COLORREF RgbUnlessLightBack(COLORREF c, COLORREF rgbBack) { return FRgbLight(rgbBack) ? RGB(0, 0, 0) : c; }
COLORREF RgbInvert(COLORREF c) { return RGB(255 - RgbR(c), 255 - RgbG(c), 255 - RgbB(c)); }
int RgbBrightness(COLORREF c) { return Avg(c); }

COLORREF RgbScale(COLORREF c, int percent)
{
    auto ch = [percent](int v) { return MinInt(MaxInt(MulDivRound(v, percent, 100), 0), 255); };
    return RGB(ch(RgbR(c)), ch(RgbG(c)), ch(RgbB(c)));
}

COLORREF RgbMix(COLORREF a, COLORREF b)
{
    return RGB((RgbR(a) + RgbR(b)) / 2, (RgbG(a) + RgbG(b)) / 2, (RgbB(a) + RgbB(b)) / 2);
}

int RgbLightness(COLORREF c)
{
    int mx = Max3(RgbR(c), RgbG(c), RgbB(c)), mn = Min3(RgbR(c), RgbG(c), RgbB(c));
    // Half the divisor is added so that the division rounds: a sum of 255 gives 65280 / 510 = 128.
    return ((mx + mn) * 255 + 255) / 510;
}

// Value and saturation come from the integer channels, so exact fractions are not lost to
// floating-point truncation.
void RgbToHsv(COLORREF c, int* phue, int* pvalue, int* psat)
{
    int r = RgbR(c), g = RgbG(c), b = RgbB(c);
    int mx = Max3(r, g, b), mn = Min3(r, g, b);
    *pvalue = mx;
    if (mx == mn) {
        // Black and the greys: no hue, and no division by max - min.
        *phue = 0;
        *psat = 0;
        return;
    }
    // Here mx is above mn and so above 0, which keeps both divisions below from dividing by zero.
    double d = mx - mn, h;
    if (r == mx)
        h = (g - b) / d;
    else if (g == mx)
        h = 2 + (b - r) / d;
    else
        h = 4 + (r - g) / d;
    h *= 60;
    // Reds that lean to blue come out negative: (255, 0, 128) gives about -30.1, which becomes
    // 329.
    if (h < 0)
        h += 360;
    *phue = (int)(h + 1e-9);
    *psat = (mx - mn) * 255 / mx;
}

COLORREF HsvToRgb(int hue, int value, int sat)
{
    double s = sat / 255.0, v = value / 255.0, r, g, b;
    if (sat == 0)
        return RGB(Clamp255(value), Clamp255(value), Clamp255(value));
    {
        double hh = hue / 60.0;
        // The whole part picks one of six sectors and f is the position inside it. Hue 30 at full
        // value and saturation has i = 0, f = 0.5 and t = 0.5, giving (255, 127, 0).
        int i = (int)std::floor(hh);
        double f = hh - i;
        double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
        switch (i) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
        }
    }
    // The small bias keeps exact products (0.4 x 255 = 102) from truncating one below.
    auto ch = [](double x) { return Clamp255((int)(x * 255 + 1e-7)); };
    return RGB(ch(r), ch(g), ch(b));
}

COLORREF RgbScaleSaturation(COLORREF c, int percent) { return ScaleComponent(c, compSat, percent); }
COLORREF RgbScaleValue(COLORREF c, int percent) { return ScaleComponent(c, compValue, percent); }

COLORREF RgbHighlightShade(COLORREF c) { return ScaleComponent(ScaleComponent(c, compSat, 130), compValue, 80); }

COLORREF RgbDarken(COLORREF c, int p)
{
    return ScaleComponent(ScaleComponent(c, compValue, 100 - p), compSat, 100 + p);
}

COLORREF RgbLighten(COLORREF c, int p)
{
    int avg = Avg(c);
    // Dark colours get half as much again: 25 becomes 37.
    if (avg <= 50)
        p += p / 2;
    // Scaling black would leave it black, so the darkest colours start from a fixed grey and lose
    // their hue. Black with 25 becomes (55, 55, 55).
    if (avg <= 39)
        c = RGB(40, 40, 40);
    return ScaleComponent(ScaleComponent(c, compValue, 100 + p), compSat, 100 - p);
}

COLORREF RgbLightShade(COLORREF c) { return RgbLighten(c, 25); }

COLORREF RgbContrastShade(COLORREF c) { return FRgbLight(c) ? RgbDarken(c, 10) : RgbLighten(c, 35); }

COLORREF RgbReadableOn(COLORREF rgbText, COLORREF rgbBack)
{
    COLORREF rgbInv = RgbInvert(rgbText);
    // On a middle tone the inverse can vanish into the background: text 120 inverts to 135, too
    // close to a background of 130, so the text keeps its colour.
    if (!FRgbDark(rgbBack) && !FRgbVeryLight(rgbBack) && FRgbClose(rgbInv, rgbBack))
        return rgbText;
    return rgbInv;
}
