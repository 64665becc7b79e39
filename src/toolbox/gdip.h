// gdip.h: anti-aliased lines, Bezier curves and ellipses through the flat GDI+ interface, used
// while screenInfo.fGdiPlus is on. One process-wide pen state. UI thread only.
#pragma once
#include <windows.h>

bool FGdipStartup();    // starts GDI+ (version 1); true when it answered Ok
void GdipShutdown();    // nothing when it was not started
void SetAaPen(COLORREF rgb, int width);
void SetAaPenFromHpen(HPEN hpen);
void AaMoveTo(HDC hdc, int x, int y);
void AaLineTo(HDC hdc, int x, int y);
void AaBezier(HDC hdc, const POINT* rgpt);   // four points: start, two controls, end
void AaFillEllipse(HDC hdc, const RECT* prc, COLORREF rgb);
void AaDrawEllipse(HDC hdc, const RECT* prc, COLORREF rgb);
