// draw.cpp: display switches, solid fills and gradients.
#include "toolbox/draw.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"

namespace {
bool fGradients = true;
bool fNoGradientsRemote;

typedef BOOL(WINAPI* PfnGradientFill)(HDC, TRIVERTEX*, ULONG, void*, ULONG, ULONG);
PfnGradientFill pfnGradientFill;
bool fGradientLooked;
const wchar_t* wszGradientLib = L"msimg32.dll";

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

void SetGradientLibraryForTest(const wchar_t* wszName)
{
    wszGradientLib = wszName ? wszName : L"msimg32.dll";
    fGradientLooked = false;
    pfnGradientFill = nullptr;
}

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
