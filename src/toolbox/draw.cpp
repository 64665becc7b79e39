// draw.cpp: display switches, fills, frames, ellipses, gradients, tints and layered windows.
#include "toolbox/draw.h"
#include "toolbox/bmp.h"
#include "toolbox/color.h"
#include "toolbox/erc.h"
#include "toolbox/gdip.h"
#include "toolbox/pen.h"
#include "toolbox/screen.h"
#include "toolbox/theme.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <cmath>
#include <cstring>
#include <vector>

const char ercLayeredAlpha[] = "Can't set the window's transparency";

namespace {
bool fGradients = true;
bool fSmoothScroll = true;
bool fAccelerate = true;
bool fAnimations = true;
// The five Remote switches count only while FRemoteSession is true. It is asked at each query, so
// the answers follow a session that changes between local and remote.
bool fNoGradientsRemote;
bool fNoAnimationRemote;
bool fNoSmoothScrollRemote;
bool fNoDropShadowTextRemote;
bool fNoDblBufferRemote;

typedef BOOL(WINAPI* PfnGradientFill)(HDC, TRIVERTEX*, ULONG, void*, ULONG, ULONG);
PfnGradientFill pfnGradientFill;
// Set even when the load fails, so a missing library is tried once and not at each fill.
bool fGradientLooked;
const wchar_t* wszGradientLib = L"msimg32.dll";

// Returns null when the library or its function can't be found. The module is never freed, because
// the cached pointer leads into it.
PfnGradientFill PfnGradient()
{
    if (!fGradientLooked) {
        fGradientLooked = true;
        HMODULE hmod = ::LoadLibraryW(wszGradientLib);
        pfnGradientFill = hmod ? (PfnGradientFill)(void*)::GetProcAddress(hmod, "GradientFill") : nullptr;
    }
    return pfnGradientFill;
}
} // namespace

void SetGradients(bool fOn) { fGradients = fOn; }
void SetRemoteNoGradients(bool f) { fNoGradientsRemote = f; }
void SetAnimations(bool fOn) { fAnimations = fOn; }
void SetRemoteNoAnimation(bool f) { fNoAnimationRemote = f; }
void SetRemoteNoSmoothScroll(bool f) { fNoSmoothScrollRemote = f; }
void SetRemoteNoDropShadowText(bool f) { fNoDropShadowTextRemote = f; }
void SetRemoteNoDblBuffer(bool f) { fNoDblBufferRemote = f; }

void StampLastScroll();   // drawmove.cpp

void SetSmoothScrollOptions(bool fOn, bool fAccelerateNew)
{
    fSmoothScroll = fOn;
    fAccelerate = fAccelerateNew;
    StampLastScroll();
}

bool FSmoothScrollOn() { return fSmoothScroll && !(fNoSmoothScrollRemote && FRemoteSession()); }
bool FSmoothScrollAccelerate() { return fAccelerate; }
bool FAnimationsOn() { return fAnimations && !(fNoAnimationRemote && FRemoteSession()); }
bool FDblBufferAllowed() { return !(fNoDblBufferRemote && FRemoteSession()); }

// Drops the cached result so that the next PfnGradient call loads again; null brings back the
// usual library. Only the pointer is kept, so the caller's string must live until that lookup.
void SetGradientLibraryForTest(const wchar_t* wszName)
{
    wszGradientLib = wszName ? wszName : L"msimg32.dll";
    fGradientLooked = false;
    pfnGradientFill = nullptr;
}

// PfnGradient comes last, so the library is loaded only once the cheaper conditions hold. True
// also means that its pointer is not null, and the fills below rely on this when they call it
// unchecked.
bool FCanUseGradients()
{
    return fGradients && FMoreThan256Colors() && !(fNoGradientsRemote && FRemoteSession()) && PfnGradient();
}

void FillRectColor(HDC hdc, const RECT* prc, COLORREF rgb)
{
    HBRUSH hbr = ::CreateSolidBrush(rgb);
    if (!hbr)
        return;
    ::FillRect(hdc, prc, hbr);
    ::DeleteObject(hbr);
}

namespace {
bool FEmptyRc(const RECT* prc) { return prc->right <= prc->left || prc->bottom <= prc->top; }

// The channels of a TRIVERTEX have 16 bits, so each 8-bit value moves to the high byte: 0x80
// becomes 0x8000.
TRIVERTEX Vertex(int x, int y, COLORREF rgb)
{
    TRIVERTEX v;
    v.x = x;
    v.y = y;
    v.Red = (COLOR16)(GetRValue(rgb) << 8);
    v.Green = (COLOR16)(GetGValue(rgb) << 8);
    v.Blue = (COLOR16)(GetBValue(rgb) << 8);
    v.Alpha = 0;
    return v;
}
} // namespace

// Falls back to a flat fill with rgbFrom. Otherwise two opposite corners describe the whole
// rectangle, and the mode flag decides along which axis the colour changes.
void GradientFillRect(HDC hdc, const RECT* prc, COLORREF rgbFrom, COLORREF rgbTo, bool fVertical)
{
    if (!FCanUseGradients()) {
        FillRectColor(hdc, prc, rgbFrom);
        return;
    }
    TRIVERTEX rgv[2] = {Vertex(prc->left, prc->top, rgbFrom), Vertex(prc->right, prc->bottom, rgbTo)};
    GRADIENT_RECT gr = {0, 1};
    PfnGradient()(hdc, rgv, 2, &gr, 1, fVertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

void GradientFillAngle(HDC hdc, const RECT* prc, COLORREF rgbFrom, COLORREF rgbTo, int angle)
{
    if (!FCanUseGradients()) {
        FillRectColor(hdc, prc, rgbFrom);
        return;
    }
    // Folds any angle, negative ones too, into 0 to 179: -45 gives 135 and 225 gives 45.
    // Directions half a turn apart thus look the same; the two colours are not swapped.
    int a = ((angle % 180) + 180) % 180;
    if (a == 0 || a == 90) {
        GradientFillRect(hdc, prc, rgbFrom, rgbTo, a == 90);
        return;
    }
    if (a != 45 && a != 135)
        return;
    // The two corners beside the gradient's axis get this colour: top-right and bottom-left at 45,
    // top-left and bottom-right at 135, where the run goes from top-right to bottom-left.
    COLORREF rgbMid = RgbMix(rgbFrom, rgbTo);
    // Corners: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
    TRIVERTEX rgv[4] = {
        Vertex(prc->left, prc->top, a == 45 ? rgbFrom : rgbMid),
        Vertex(prc->right, prc->top, a == 45 ? rgbMid : rgbFrom),
        Vertex(prc->right, prc->bottom, a == 45 ? rgbTo : rgbMid),
        Vertex(prc->left, prc->bottom, a == 45 ? rgbMid : rgbTo),
    };
    // The two triangles share the diagonal between the two mixed corners.
    GRADIENT_TRIANGLE rgtri[2];
    if (a == 45)
        rgtri[0] = {0, 1, 3}, rgtri[1] = {1, 2, 3};
    else
        rgtri[0] = {0, 1, 2}, rgtri[1] = {0, 2, 3};
    PfnGradient()(hdc, rgv, 4, rgtri, 2, GRADIENT_FILL_TRIANGLE);
}

void GradientFillSplitH(HDC hdc, const RECT* prc, COLORREF rgbOuter, COLORREF rgbMiddle, int percent)
{
    RECT rcA = *prc, rcB = *prc;
    // Both halves take the same edge, so there is neither a gap nor an overlap. A width of 200
    // with 25 percent splits 50 pixels from the left. The percentage is not clamped, so the caller
    // keeps it within 0 to 100.
    rcA.right = rcB.left = prc->left + MulDivRound(prc->right - prc->left, percent, 100);
    GradientFillRect(hdc, &rcA, rgbOuter, rgbMiddle, false);
    GradientFillRect(hdc, &rcB, rgbMiddle, rgbOuter, false);
}

void GradientFillSplitV(HDC hdc, const RECT* prc, COLORREF rgbOuter, COLORREF rgbMiddle, int percent)
{
    RECT rcA = *prc, rcB = *prc;
    rcA.bottom = rcB.top = prc->top + MulDivRound(prc->bottom - prc->top, percent, 100);
    GradientFillRect(hdc, &rcA, rgbOuter, rgbMiddle, true);
    GradientFillRect(hdc, &rcB, rgbMiddle, rgbOuter, true);
}

// Only the first band pixels carry the gradient and the rest is flat rgbTo. With a height of 100
// and a band of 30, the top 30 rows change colour and 70 rows are plain. A band of 0 or less
// spreads the gradient over everything.
void GradientFillBand(HDC hdc, const RECT* prc, COLORREF rgbFrom, COLORREF rgbTo, bool fVertical, int band)
{
    if (band <= 0) {
        GradientFillRect(hdc, prc, rgbFrom, rgbTo, fVertical);
        return;
    }
    // MinInt keeps a band larger than the rectangle inside it; the rest is then empty and is not
    // filled.
    RECT rcBand = *prc, rcRest = *prc;
    if (fVertical)
        rcBand.bottom = rcRest.top = MinInt(prc->bottom, prc->top + band);
    else
        rcBand.right = rcRest.left = MinInt(prc->right, prc->left + band);
    GradientFillRect(hdc, &rcBand, rgbFrom, rgbTo, fVertical);
    if (!FEmptyRc(&rcRest))
        FillRectColor(hdc, &rcRest, rgbTo);
}

namespace {
// Saves the pixels, covers them with the solid colour, then blends the saved picture back on top.
// The snapshot has to come first, as the fill destroys what it reads. If it fails, the plain
// colour remains. The percentage goes to the blend of the old picture.
void TintWithSnapshot(HDC hdc, const RECT* prc, COLORREF rgb, int percent)
{
    HBITMAP hbmp = HbmpSnapshot(hdc, prc);
    FillRectColor(hdc, prc, rgb);
    if (hbmp) {
        AlphaBlendBitmap(hdc, hbmp, prc->left, prc->top, percent);
        ::DeleteObject(hbmp);
    }
}
} // namespace

void TintRect(HDC hdc, const RECT* prc, COLORREF rgb) { TintWithSnapshot(hdc, prc, rgb, 80); }

void TintRectBuffered(HWND hwnd, HDC hdc, const RECT* prc, COLORREF rgb)
{
    DblBuf buf;
    buf.Init();
    HDC hdcDraw = buf.Begin(hdc, hwnd, true, prc);
    TintWithSnapshot(hdcDraw, prc, rgb, 50);
    buf.End(true);
}

// ---- Frames and small shapes ----

void DrawRectOutline(HDC hdc, const RECT* prc)
{
    if (FEmptyRc(prc))
        return;
    // Right and bottom are exclusive, so the last column and row are one less. The fifth point
    // repeats the first because Polyline does not close the figure. The lines use whichever pen
    // the caller has selected.
    POINT rgpt[5] = {{prc->left, prc->top}, {prc->right - 1, prc->top}, {prc->right - 1, prc->bottom - 1},
                     {prc->left, prc->bottom - 1}, {prc->left, prc->top}};
    ::Polyline(hdc, rgpt, 5);
    ::SetPixelV(hdc, prc->left, prc->top, ::GetPixel(hdc, prc->left, prc->top));
}

// Both corners the two pens share go to the first pen.
void DrawEdgePens(HDC hdc, const RECT* prc, HPEN hpenTopLeft, HPEN hpenBottomRight)
{
    if (FEmptyRc(prc))
        return;
    // LineTo leaves out its end point, hence the r + 1 below. For a rectangle from 0,0 to 10,10
    // the first pen covers column 0 and row 0 in full, including the corners 0,9 and 9,0.
    int l = prc->left, t = prc->top, r = prc->right - 1, b = prc->bottom - 1;
    HGDIOBJ hOld = ::SelectObject(hdc, hpenTopLeft);
    ::MoveToEx(hdc, l, b, nullptr);
    ::LineTo(hdc, l, t);
    ::LineTo(hdc, r + 1, t);
    ::SelectObject(hdc, hpenBottomRight);
    // In a rectangle one pixel high, the start at t + 1 would already lie below it, so the right
    // side is skipped.
    if (b > t) {
        ::MoveToEx(hdc, r, t + 1, nullptr);
        ::LineTo(hdc, r, b);
    }
    // Runs from the bottom-right corner leftwards and stops before column l, which leaves the
    // bottom-left corner to the first pen.
    if (r > l) {
        ::MoveToEx(hdc, r, b, nullptr);
        ::LineTo(hdc, l, b);
    }
    ::SelectObject(hdc, hOld);
}

// The pens come from the pen cache, so they are not deleted here. fAFirst gives rgbA to the top
// and left sides; without it the colours change places.
void DrawEdgeColors(HDC hdc, const RECT* prc, bool fAFirst, COLORREF rgbA, COLORREF rgbB)
{
    HPEN hpenA = HpenCachedThin(PS_SOLID, rgbA), hpenB = HpenCachedThin(PS_SOLID, rgbB);
    DrawEdgePens(hdc, prc, fAFirst ? hpenA : hpenB, fAFirst ? hpenB : hpenA);
}

// The frame lies inside the rectangle, so the fill must come first or it would cover the frame.
void FillRectFramed(HDC hdc, const RECT* prc, COLORREF rgbFrame, COLORREF rgbFill)
{
    FillRectColor(hdc, prc, rgbFill);
    DrawEdgeColors(hdc, prc, true, rgbFrame, rgbFrame);
}

void DrawRaisedEdge(HDC hdc, const RECT* prc) { DrawEdgeColors(hdc, prc, true, screenInfo.rgbBtnHighlight, RGB(128, 128, 128)); }

void DrawButtonEdge(HDC hdc, const RECT* prc)
{
    DrawEdgeColors(hdc, prc, true, RGB(192, 192, 192), RGB(0, 0, 0));
    RECT rcIn = *prc;
    ::InflateRect(&rcIn, -1, -1);
    DrawEdgeColors(hdc, &rcIn, true, RGB(255, 255, 255), RGB(128, 128, 128));
}

void DrawEdgeShaded(HDC hdc, const RECT* prc, bool fSunken, COLORREF rgb)
{
    DrawEdgeColors(hdc, prc, fSunken, RgbHighlightShade(rgb), RgbLightShade(rgb));
}

// Sunken puts the shadow colour at the top and left and the highlight at the bottom and right;
// raised swaps them, as if light fell from the top left.
void DrawShadowEdge(HDC hdc, const RECT* prc, bool fSunken)
{
    DrawEdgeColors(hdc, prc, fSunken, screenInfo.rgbBtnShadow, screenInfo.rgbBtnHighlight);
}

void DrawSunkenEdge(HDC hdc, const RECT* prc) { DrawShadowEdge(hdc, prc, true); }

namespace {
// Draws a part of a theme class for the DC's window; false when themes are off or it failed.
bool FDrawThemePart(HDC hdc, const wchar_t* wszClass, int part, int state, const RECT* prc)
{
    // A memory DC belongs to no window, so drawing into a bitmap yields false here and the caller
    // uses its unthemed look.
    HWND hwnd = ::WindowFromDC(hdc);
    if (!FThemeActive() || !hwnd)
        return false;
    Htheme htheme = HthemeOpen(hwnd, wszClass);
    if (!htheme)
        return false;
    bool fOk = SUCCEEDED(ThemeDrawBackground(htheme, hdc, part, state, prc, nullptr));
    ThemeClose(htheme);
    return fOk;
}
} // namespace

void DrawButtonFace(HDC hdc, const RECT* prc, bool fPressed)
{
    if (FDrawThemePart(hdc, L"BUTTON", 1, fPressed ? 3 : 1, prc))
        return;
    FillRectColor(hdc, prc, screenInfo.rgbBtnFace);
    // Two nested one-pixel rings make the classic bevel, and pressing swaps the light and dark
    // sides of both.
    DrawEdgeColors(hdc, prc, !fPressed, screenInfo.rgbBtnHighlight, screenInfo.rgb3dDkShadow);
    RECT rcIn = *prc;
    ::InflateRect(&rcIn, -1, -1);
    DrawEdgeColors(hdc, &rcIn, !fPressed, screenInfo.rgbBtnFace, screenInfo.rgbBtnShadow);
}

void DrawDropShadow(HDC hdc, const RECT* prc, COLORREF rgb)
{
    COLORREF c = FMoreThan256Colors() ? rgb : RGB(128, 128, 128);
    // Both strips lie outside the rectangle, so the caller's clip area must reach 2 pixels further
    // right and down. For 0,0 to 100,50 the bottom strip is 3,50 to 102,52 and the right one 100,3
    // to 102,50; they meet without overlapping.
    RECT rcBottom = {prc->left + 3, prc->bottom, prc->right + 2, prc->bottom + 2};
    RECT rcRight = {prc->right, prc->top + 3, prc->right + 2, prc->bottom};
    FillRectColor(hdc, &rcBottom, c);
    FillRectColor(hdc, &rcRight, c);
}

void DrawTriangle(HDC hdc, const RECT* prc, bool fUp)
{
    // The height follows from the width and the rectangle's bottom is not used: a width of 10
    // gives a triangle 5 high. Only the brush is set, so the DC's current pen strokes the border.
    int w = prc->right - prc->left, h = w / 2, xMid = prc->left + w / 2;
    POINT rgpt[3];
    if (fUp)
        rgpt[0] = {xMid, prc->top}, rgpt[1] = {prc->right, prc->top + h}, rgpt[2] = {prc->left, prc->top + h};
    else
        rgpt[0] = {prc->left, prc->top}, rgpt[1] = {prc->right, prc->top}, rgpt[2] = {xMid, prc->top + h};
    HGDIOBJ hbrOld = ::SelectObject(hdc, ::GetStockObject(BLACK_BRUSH));
    ::Polygon(hdc, rgpt, 3);
    ::SelectObject(hdc, hbrOld);
}

void DrawCheckBox(HDC hdc, int x, int y, int size, int state)
{
    RECT rc = {x, y, x + size, y + size};
    static const int rgstateTheme[3] = {1, 5, 9};   // unchecked, checked, mixed (normal)
    if (FDrawThemePart(hdc, L"BUTTON", 3, rgstateTheme[ClampInt(state, 0, 2)], &rc))
        return;
    // The grey of the mixed state goes down first, so that the outline and the cross stay visible
    // on it.
    if (state == 2)
        FillRectColor(hdc, &rc, RGB(192, 192, 192));
    DrawRectOutline(hdc, &rc);
    // Each stroke aims one step past its last pixel because LineTo omits the end point. With size
    // 10 at 0,0 the strokes finish at 9,9 and 0,9.
    if (state == 1 || state == 2) {
        ::MoveToEx(hdc, x, y, nullptr);
        ::LineTo(hdc, x + size, y + size);
        ::MoveToEx(hdc, x + size - 1, y, nullptr);
        ::LineTo(hdc, x - 1, y + size);
    }
}

// The walk covers only the part inside the DC's clip box, in 64 bits, so a huge or INT_MAX
// range neither loops forever nor makes billions of calls.
void DrawDottedLineV(HDC hdc, int x, int yTop, int yBottom, COLORREF rgb)
{
    RECT rcClip;
    if (::GetClipBox(hdc, &rcClip) == ERROR || x < rcClip.left || x >= rcClip.right)
        return;
    int64_t y0 = MaxInt(yTop, rcClip.top), y1 = MinInt(yBottom, rcClip.bottom);
    // Rounding the start up to an even coordinate keeps the dots on one fixed grid whatever the
    // clip box is, so parts painted at different times join up. A start of 5 gives 6, and a clip
    // beginning at 7 gives 8.
    for (int64_t y = y0 + (y0 & 1); y < y1; y += 2)
        ::SetPixelV(hdc, x, (int)y, rgb);
}

void DrawDottedLineH(HDC hdc, int xLeft, int xRight, int y, COLORREF rgb)
{
    RECT rcClip;
    if (::GetClipBox(hdc, &rcClip) == ERROR || y < rcClip.top || y >= rcClip.bottom)
        return;
    int64_t x0 = MaxInt(xLeft, rcClip.left), x1 = MinInt(xRight, rcClip.right);
    for (int64_t x = x0 + (x0 & 1); x < x1; x += 2)
        ::SetPixelV(hdc, (int)x, y, rgb);
}

void InvertRectArea(HDC hdc, const RECT* prc) { ::InvertRect(hdc, prc); }
void ExcludeRect(HDC hdc, const RECT* prc) { ::ExcludeClipRect(hdc, prc->left, prc->top, prc->right, prc->bottom); }

// The window's screen rectangle is converted to the client coordinates of hwndDc, so hdc should
// use that window's client origin. If the rectangle can't be read, the clipping stays as it was.
void ExcludeWindowArea(HDC hdc, HWND hwndDc, HWND hwnd)
{
    RECT rc;
    if (!::GetWindowRect(hwnd, &rc))
        return;
    ::MapWindowPoints(nullptr, hwndDc, (POINT*)&rc, 2);
    ExcludeRect(hdc, &rc);
}

void DrawThemedBackground(HDC hdc, const wchar_t* wszThemeClass, int part, const RECT* prcClip, const RECT* prc,
                          bool fGradient)
{
    POINT ptMid = {(prc->left + prc->right) / 2, (prc->top + prc->bottom) / 2};
    // Looks for the window at the middle of the rectangle, which may be a child of the DC's
    // window. A window that is not within the DC's own, such as one lying over it, is passed over
    // for hwndDc. A memory DC leaves hwnd null and so goes on to the unthemed fill.
    HWND hwndDc = ::WindowFromDC(hdc), hwnd = nullptr;
    if (hwndDc) {
        POINT pt = ptMid;
        ::ClientToScreen(hwndDc, &pt);
        hwnd = ::WindowFromPoint(pt);
        if (!hwnd || !FWindowWithin(hwndDc, hwnd))
            hwnd = hwndDc;
    }
    if (hwnd && FInLayeredWindow(hwnd)) {
        FillRectColor(hdc, prcClip, RGB(255, 255, 255));
        return;
    }
    if (hwnd && FThemeActive()) {
        Htheme htheme = HthemeOpen(hwnd, wszThemeClass);
        if (htheme) {
            // A part the theme does not define is replaced by part 0.
            int partUse = FThemePartDefined(htheme, part, 0) ? part : 0;
            ThemeDrawBackground(htheme, hdc, partUse, 1, prc, prcClip);
            ThemeClose(htheme);
            return;
        }
    }
    if (fGradient && FCanUseGradients())
        GradientFillV(hdc, prc, RgbScale(screenInfo.rgbBtnFace, 110), RgbScale(screenInfo.rgbBtnFace, 90));
    else
        FillRectColor(hdc, prcClip, screenInfo.rgbBtnFace);
}

void DrawRebarBackground(HDC hdc, const RECT* prc) { DrawThemedBackground(hdc, L"Rebar", 3, prc, prc, true); }

void DrawEtchedText(HDC hdc, int x, int y, const char* sz, bool fWhiteHighlight)
{
    int cwch = ::MultiByteToWideChar(CP_UTF8, 0, sz, -1, nullptr, 0);
    // The count includes the terminator: 1 means an empty string and 0 a failed conversion.
    if (cwch <= 1)
        return;
    std::vector<wchar_t> wsz(cwch);
    ::MultiByteToWideChar(CP_UTF8, 0, sz, -1, wsz.data(), cwch);
    int modeOld = ::SetBkMode(hdc, TRANSPARENT);
    // Read before the shadow changes it, since the real text is drawn last in this colour, over
    // the grey copy one pixel down and right and the light copy one pixel up and left. Drawing it
    // also leaves the DC with its old text colour.
    COLORREF rgbText = ::GetTextColor(hdc);
    if (!(fNoDropShadowTextRemote && FRemoteSession())) {
        ::SetTextColor(hdc, RGB(128, 128, 128));
        ::TextOutW(hdc, x, y, wsz.data(), cwch - 1);
        if (!screenInfo.fThemedAtSetup) {
            ::SetTextColor(hdc, fWhiteHighlight ? RGB(255, 255, 255) : RGB(192, 192, 192));
            ::TextOutW(hdc, x - 2, y - 2, wsz.data(), cwch - 1);
        }
    }
    ::SetTextColor(hdc, rgbText);
    ::TextOutW(hdc, x - 1, y - 1, wsz.data(), cwch - 1);
    ::SetBkMode(hdc, modeOld);
}

// ---- Ellipses ----

void FillEllipseColor(HDC hdc, const RECT* prc, COLORREF rgb, bool fOutline)
{
    if (screenInfo.fGdiPlus) {
        AaFillEllipse(hdc, prc, rgb);
        if (fOutline)
            AaDrawEllipse(hdc, prc, rgb);
        return;
    }
    HBRUSH hbr = ::CreateSolidBrush(rgb);
    if (!hbr)
        return;
    HGDIOBJ hbrOld = ::SelectObject(hdc, hbr);
    // Ellipse also strokes its border with the selected pen. Without fOutline a pen in the fill
    // colour makes the border blend in; with it the DC's own pen stays, and the null here means
    // there is nothing to put back.
    HGDIOBJ hpenOld = fOutline ? nullptr : ::SelectObject(hdc, HpenCached(PS_SOLID, rgb, screenInfo.dx1));
    ::Ellipse(hdc, prc->left, prc->top, prc->right, prc->bottom);
    if (hpenOld)
        ::SelectObject(hdc, hpenOld);
    ::SelectObject(hdc, hbrOld);
    ::DeleteObject(hbr);
}

namespace {
void SolidEllipse(HDC hdc, const RECT* prc, COLORREF rgb)
{
    if (screenInfo.fGdiPlus) {
        AaFillEllipse(hdc, prc, rgb);
        AaDrawEllipse(hdc, prc, rgb);
        return;
    }
    HBRUSH hbr = ::CreateSolidBrush(rgb);
    if (!hbr)
        return;
    HGDIOBJ hbrOld = ::SelectObject(hdc, hbr);
    ::Ellipse(hdc, prc->left, prc->top, prc->right, prc->bottom);
    ::SelectObject(hdc, hbrOld);
    ::DeleteObject(hbr);
}
} // namespace

void DrawShadedEllipse(HDC hdc, const RECT* prc, COLORREF rgb, COLORREF rgbShadow)
{
    // Drawn first, so that the shape covers all but the part of the shadow that sticks out at the
    // lower right.
    RECT rcShadow = *prc;
    ::OffsetRect(&rcShadow, screenInfo.dx2, screenInfo.dx2);
    SolidEllipse(hdc, &rcShadow, rgbShadow);
    SolidEllipse(hdc, prc, rgb);
}

void DrawSphere(HDC hdc, const RECT* prc, COLORREF rgbCentre, COLORREF rgbEdge, int cSegments, bool fShadow,
                COLORREF rgbShadow)
{
    if (fShadow) {
        RECT rcShadow = *prc;
        ::OffsetRect(&rcShadow, screenInfo.dx2, screenInfo.dx2);
        SolidEllipse(hdc, &rcShadow, rgbShadow);
    }
    // The plain ellipse is the base: it fills the slivers between the fan's straight outer edges
    // and the curve, and it is the whole result when the fan can't be drawn.
    SolidEllipse(hdc, prc, rgbEdge);
    if (cSegments < 3 || cSegments > 1000 || !FCanUseGradients())
        return;
    std::vector<TRIVERTEX> rgv(cSegments + 1);
    std::vector<GRADIENT_TRIANGLE> rgtri(cSegments);
    // Vertex 0 is the fan's hub and the bright spot, centred across but only a quarter of the way
    // down: for 0,0 to 100,100 it is at 50,25.
    rgv[0] = Vertex((prc->left + prc->right) / 2, prc->top + (prc->bottom - prc->top) / 4, rgbCentre);
    double cx = (prc->left + prc->right) / 2.0, cy = (prc->top + prc->bottom) / 2.0;
    double rx = (prc->right - prc->left) / 2.0, ry = (prc->bottom - prc->top) / 2.0;
    for (int i = 0; i < cSegments; ++i) {
        double a = i * 2 * 3.14159265358979323846 / cSegments;
        rgv[i + 1] = Vertex((int)(cx + rx * cos(a)), (int)(cy + ry * sin(a)), rgbEdge);
        // The modulo closes the fan: with 8 segments the last triangle is 0, 8, 1, back to the
        // first rim vertex.
        rgtri[i] = {0, (ULONG)(i + 1), (ULONG)((i + 1) % cSegments + 1)};
    }
    PfnGradient()(hdc, rgv.data(), cSegments + 1, rgtri.data(), cSegments, GRADIENT_FILL_TRIANGLE);
}

// ---- Layered windows ----

bool FInLayeredWindow(HWND hwnd)
{
    if (!FUseTransparency())
        return false;
    // The style may sit on an ancestor, so the chain is climbed to its end. For a popup GetParent
    // gives the owner, so a popup owned by a layered window counts as well.
    for (HWND h = hwnd; h; h = ::GetParent(h))
        if (::GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_LAYERED)
            return true;
    return false;
}

namespace {
typedef BOOL(WINAPI* PfnSetLayered)(HWND, COLORREF, BYTE, DWORD);
PfnSetLayered pfnSetLayered;
bool fSetLayeredLooked;
} // namespace

// Changes only the alpha; the window must already have WS_EX_LAYERED or the system call fails.
// Where the system lacks the function, this returns true, so callers see no error.
bool FSetLayeredAlpha(HWND hwnd, int alpha)
{
    if (!fSetLayeredLooked) {
        fSetLayeredLooked = true;
        HMODULE hmod = ::GetModuleHandleW(L"user32.dll");
        pfnSetLayered = hmod ? (PfnSetLayered)(void*)::GetProcAddress(hmod, "SetLayeredWindowAttributes") : nullptr;
    }
    if (!pfnSetLayered)
        return true;
    if (!pfnSetLayered(hwnd, 0, (BYTE)ClampInt(alpha, 0, 255), LWA_ALPHA)) {
        ErcSet(ercLayeredAlpha);   // with the system's error
        return false;
    }
    return true;
}

void SetWindowTransparency(HWND hwnd, int percent, bool fForce)
{
    if (!FUseTransparency())
        return;
    // The argument is transparency, so 30 percent means an opacity of 70, and values outside 0 to
    // 100 are clamped.
    int opacity = ClampInt(100 - percent, 0, 100);
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    LONG exStyle = ::GetWindowLongW(hwnd, GWL_EXSTYLE);
    // fForce keeps the window layered even when fully opaque. The style bit is set before the
    // alpha, which needs it. Full opacity maps to 254, and 70 percent to about 178.
    if (opacity < 100 || fForce) {
        if (!(exStyle & WS_EX_LAYERED))
            ::SetWindowLongW(hwnd, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
        FSetLayeredAlpha(hwnd, MulDivRound(254, opacity, 100));
    } else if (exStyle & WS_EX_LAYERED) {
        ::SetWindowLongW(hwnd, GWL_EXSTYLE, exStyle & ~WS_EX_LAYERED);
    }
}
