// gui.h: the colours of the themed frame, panels, bars and fields, all derived from the base
// colour B ("Frame and Panel Background" of the current theme) at each call, and fills with it.
// UI thread only.
#pragma once
#include <windows.h>

COLORREF RgbThemeLighten40();
COLORREF RgbThemeDarken40();
COLORREF RgbThemeShade();
COLORREF RgbThemeLighten15();   // find and search bars
COLORREF RgbThemeBorder();      // borders of tabs and panels
COLORREF RgbThemeContrast();
COLORREF RgbThemeFieldBack();   // themed edit fields and their lists
COLORREF RgbThemeFieldText();
void GetThemeGreys(COLORREF* prgbLight, COLORREF* prgbDark);   // field frames

void FillThemeBack(HDC hdc, const RECT* prc);
// lighten(B, 40) at the top down to B over the top dpiY / 4 pixels, solid B below; solid B
// without gradients.
void FillThemeGradient(HDC hdc, const RECT* prc);
void FillThemeGradientShade(HDC hdc, const RECT* prc, bool fDeep);
void DrawThemeEdge(HDC hdc, const RECT* prc, bool fRaised);
