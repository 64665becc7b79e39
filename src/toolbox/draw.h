// draw.h: the toolkit's drawing layer over GDI: display switches; fills, frames, ellipses,
// gradients and tints; layered windows; animated scrolling, zooms and the splitter drag; the
// off-screen double buffer; regions. UI thread only; reads screenInfo.
#pragma once
#include <windows.h>
#include <cstdint>
#include "toolbox/rect.h"

// Display switches (all on at start), set when the options are applied.
void SetGradients(bool fOn);
void SetSmoothScrollOptions(bool fOn, bool fAccelerate);   // also stamps the last-scroll time
void SetAnimations(bool fOn);
// The remote-access preferences that switch features off in a remote session.
void SetRemoteNoAnimation(bool f);
void SetRemoteNoSmoothScroll(bool f);
void SetRemoteNoDropShadowText(bool f);
void SetRemoteNoDblBuffer(bool f);
bool FSmoothScrollOn();
bool FSmoothScrollAccelerate();
bool FAnimationsOn();
bool FDblBufferAllowed();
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

void GradientFillAngle(HDC hdc, const RECT* prc, COLORREF rgbFrom, COLORREF rgbTo, int angle);  // 0, 45, 90, 135 (mod 180)
void GradientFillSplitH(HDC hdc, const RECT* prc, COLORREF rgbOuter, COLORREF rgbMiddle, int percent);
void GradientFillSplitV(HDC hdc, const RECT* prc, COLORREF rgbOuter, COLORREF rgbMiddle, int percent);
void GradientFillBand(HDC hdc, const RECT* prc, COLORREF rgbFrom, COLORREF rgbTo, bool fVertical, int band);
void TintRect(HDC hdc, const RECT* prc, COLORREF rgb);                  // 20 percent of rgb over the area
void TintRectBuffered(HWND hwnd, HDC hdc, const RECT* prc, COLORREF rgb);   // 50 percent, buffered

// Frames and small shapes. The top-left pen draws the left and top edges, the bottom-right pen
// the right and bottom edges; right and bottom are exclusive.
void DrawRectOutline(HDC hdc, const RECT* prc);   // with the DC's pen; nothing when empty
void DrawEdgePens(HDC hdc, const RECT* prc, HPEN hpenTopLeft, HPEN hpenBottomRight);
void FillRectFramed(HDC hdc, const RECT* prc, COLORREF rgbFrame, COLORREF rgbFill);
void DrawRaisedEdge(HDC hdc, const RECT* prc);
void DrawButtonEdge(HDC hdc, const RECT* prc);
void DrawEdgeColors(HDC hdc, const RECT* prc, bool fAFirst, COLORREF rgbA, COLORREF rgbB);
void DrawEdgeShaded(HDC hdc, const RECT* prc, bool fSunken, COLORREF rgb);
void DrawShadowEdge(HDC hdc, const RECT* prc, bool fSunken);
void DrawSunkenEdge(HDC hdc, const RECT* prc);
void DrawButtonFace(HDC hdc, const RECT* prc, bool fPressed);
void DrawDropShadow(HDC hdc, const RECT* prc, COLORREF rgb);
void DrawTriangle(HDC hdc, const RECT* prc, bool fUp);
void DrawCheckBox(HDC hdc, int x, int y, int size, int state);   // 0 unchecked, 1 checked, 2 mixed
// Every pixel at an even coordinate along the line, end exclusive, within the DC's clip box.
void DrawDottedLineV(HDC hdc, int x, int yTop, int yBottom, COLORREF rgb);
void DrawDottedLineH(HDC hdc, int xLeft, int xRight, int y, COLORREF rgb);
void InvertRectArea(HDC hdc, const RECT* prc);
void ExcludeRect(HDC hdc, const RECT* prc);
void ExcludeWindowArea(HDC hdc, HWND hwndDc, HWND hwnd);
void DrawThemedBackground(HDC hdc, const wchar_t* wszThemeClass, int part, const RECT* prcClip, const RECT* prc, bool fGradient);
void DrawRebarBackground(HDC hdc, const RECT* prc);
void DrawEtchedText(HDC hdc, int x, int y, const char* sz, bool fWhiteHighlight);

// Ellipses: anti-aliased with GDI+ when it is on, plain GDI otherwise.
void FillEllipseColor(HDC hdc, const RECT* prc, COLORREF rgb, bool fOutline);
void DrawShadedEllipse(HDC hdc, const RECT* prc, COLORREF rgb, COLORREF rgbShadow);
void DrawSphere(HDC hdc, const RECT* prc, COLORREF rgbCentre, COLORREF rgbEdge, int cSegments, bool fShadow, COLORREF rgbShadow);

// Layered windows.
bool FInLayeredWindow(HWND hwnd);
void SetWindowTransparency(HWND hwnd, int percent, bool fForce);
// True when the routine is missing; false with "Can't set the window's transparency" pending
// (and the system's error) when the call fails.
bool FSetLayeredAlpha(HWND hwnd, int alpha);
extern const char ercLayeredAlpha[];

// Movement. The step counts are returned for callers that pace themselves by them.
// Scrolls rc (null: the client area) by dx, dy: animated in up to 8 steps, or in one; 0 when
// the area was only invalidated.
int  ScrollWindowSmooth(HWND hwnd, const RECT* prc, int dx, int dy);
void SkipNextSmoothScroll();   // the next animated scroll within a second moves in one step
int  AnimateZoomRect(const RECT* prcFrom, const RECT* prcTo);   // steps taken; 0 without animations
int  AnimateZoomWindows(HWND hwndFrom, HWND hwndTo);
// Moves hwndGhost from rcFrom to rcTo in (width or height change) / 25 steps, clamped to
// cStepsMin..12, 8 ms each, stopping after 500 ms; the steps taken.
int  ZoomSteps(const RECT* prcFrom, const RECT* prcTo, int cStepsMin, HWND hwndGhost);
// Screen coordinates; orientation 0 a vertical bar moving sideways, 1 a horizontal bar. True
// when the splitter moved; false when cancelled (ptDelta and ptEnd unchanged).
bool FTrackSplitter(POINT ptStart, const RECT* prcBounds, int orientation, POINT* pptDelta, POINT* pptEnd);
bool FTrackSplitterSnap(POINT ptStart, const RECT* prcBounds, int orientation, POINT* pptDelta, POINT* pptEnd,
                        const RECT* prcSnap);

// The off-screen double buffer: nesting levels over one memory DC; callers draw in target
// coordinates. Bitmaps live only until the outermost End.
struct DblBuf {
    int     nesting;    // open Begin calls
    HDC     hdcTarget;  // receives the picture at the end
    HDC     hdcMem;     // the memory DC while buffering
    HBITMAP hbmp;       // the off-screen bitmap
    HGDIOBJ hbmpPrev;   // what the memory DC held before
    Xywh    area;       // buffered area in target coordinates
    bool    fOff;       // buffering refused for this buffer
    int     nestingDirect;  // the level drawing straight to the target (no larger bitmap); 0 none

    void Init();
    HDC  Begin(HDC hdcTarget, HWND hwnd, bool fCopy, const RECT* prc);
    HDC  BeginClient(HDC hdcTarget, HWND hwnd, bool fCopy);
    HDC  End(bool fAll);
    void Discard(bool fAll);
    void Flush();
    void Copy();
};

// Regions.
HRGN HrgnThickLine(int x1, int y1, int x2, int y2, int halfWidth);
bool FPointNearLine(int x, int y, int x1, int y1, int x2, int y2, int halfWidth);
HRGN HrgnFromRect(const RECT* prc);
void GetRgnBounds(HRGN hrgn, RECT* prc);
int  CombineRgnDiff(HRGN hrgnDst, HRGN hrgnA, HRGN hrgnB);
int  CombineRgnUnion(HRGN hrgnDst, HRGN hrgnA, HRGN hrgnB);

// Test seams: the clock the animations read (null: the tick count); the count of copies to
// buffer targets.
void SetDrawClockForTest(DWORD (*pfnTick)());
int  CDblBufCopiesForTest();
// Test seam: bitmaps of more pixels than this are refused as the system refuses them (0: no limit).
void SetDblBufMaxPixelsForTest(int64_t cpx);

// Test seam: the gradient routine's library (null: "msimg32.dll" again); forgets the look-up.
void SetGradientLibraryForTest(const wchar_t* wszName);
