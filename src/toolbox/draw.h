// draw.h: the toolkit's drawing layer over GDI: display switches, fills and gradients.
// UI thread only; reads screenInfo.
#pragma once
#include <windows.h>

// Display switches (all on at start), set when the options are applied.
void SetGradients(bool fOn);
// The remote-access preference "NoGradients" (bars gradients in a remote session).
void SetRemoteNoGradients(bool f);
// Gradients on, more than 256 colours, not barred remotely, and the system's gradient routine
// found (looked up once; a failed look-up is not retried).
bool FCanUseGradients();

void FillRectColor(HDC hdc, const RECT* prc, COLORREF rgb);
// From the left (or top) edge in rgbFrom to the right (or bottom) edge in rgbTo; a solid
// rgbFrom fill without gradients.
void GradientFillRect(HDC hdc, const RECT* prc, COLORREF rgbFrom, COLORREF rgbTo, bool fVertical);
inline void GradientFillV(HDC hdc, const RECT* prc, COLORREF rgbTop, COLORREF rgbBottom)
{
    GradientFillRect(hdc, prc, rgbTop, rgbBottom, true);
}

// Test seam: the gradient routine's library (null: "msimg32.dll" again); forgets the look-up.
void SetGradientLibraryForTest(const wchar_t* wszName);
