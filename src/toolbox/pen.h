// pen.h: the process-wide cache of GDI pens, most recently used first. Cached pens are never
// deleted while cached. UI thread only.
#pragma once
#include <windows.h>

// The cached pen of these values, moved to the front, or a new one pushed there; the stock
// black pen when the pen or its record cannot be made.
HPEN HpenCached(int style, COLORREF rgb, int width);
inline HPEN HpenCachedThin(int style, COLORREF rgb) { return HpenCached(style, rgb, 1); }
HGDIOBJ SelectPenColor(HDC hdc, COLORREF rgb);   // the object selected before
HGDIOBJ SelectPenColorWidth(HDC hdc, COLORREF rgb, int width);
void FreePenCache();
int  CPensCached();

// Test seam: CreatePen fails while set.
void SetPenCreateFailForTest(bool f);
