// bmp.h: bitmaps from the program's resources scaled to the screen DPI, the shared cache of
// named bitmaps with reference counts, and bitmap utilities. UI thread only.
#pragma once
#include <windows.h>
#include <commctrl.h>

// Loads a bitmap resource (name in UTF-8); unless the screen is at 96 DPI it is replaced by a
// copy stretched by dpiX / 96 (the unscaled one is returned when stretching fails). Null when
// the resource cannot be loaded.
HBITMAP HbmpLoadScaled(HINSTANCE hinst, const char* szName);
HBITMAP HbmpLoadScaledApp(const char* szName);

// The shared bitmap of that name (case and leading underscores ignored), its count raised; on
// first use loaded and entered with count 1. Null when it cannot be loaded or recorded.
HBITMAP HbmpLoadNamed(const char* szName);
void BmpReleaseNamed(HBITMAP hbmp);   // lowers the count, never below 0; the bitmap stays
void PurgeNamedBitmaps();             // deletes the bitmaps whose count is 0
int  CRefNamedBitmap(HBITMAP hbmp);   // the count of the entry holding hbmp; -1 when none

HBITMAP HbmpStretchCopy(HBITMAP hbmp, int cx, int cy);   // a screen-compatible copy; null on failure
HBITMAP HbmpScale(HBITMAP hbmp, int from, int to);
HBITMAP HbmpReplaceColor(HBITMAP hbmp, COLORREF rgbFrom, COLORREF rgbTo);   // a new bitmap
HBITMAP HbmpCompatible(HDC hdc, const RECT* prc);
HBITMAP HbmpSnapshot(HDC hdc, const RECT* prc);
// The window's picture of rc (client coordinates, read through the window's own DC); with no
// window, the screen's picture of rc.
HBITMAP HbmpSnapshotWindow(HWND hwnd, const RECT* prc);
bool FGetBitmapSize(HBITMAP hbmp, int* pcx, int* pcy);   // true when both are positive
void DrawBitmap(HDC hdc, HBITMAP hbmp, int x, int y, DWORD rop);
void AlphaBlendBitmap(HDC hdc, HBITMAP hbmp, int x, int y, int percent);
// An image list of one image, the DPI-scaled bitmap with a mask from rgbMask; the bitmap copy
// loaded for it is deleted (a bitmap of the named cache is never touched). Null on failure.
HIMAGELIST HimlFromNamedBitmap(const char* szName, COLORREF rgbMask, SIZE* psize);
void GetImageSize(HIMAGELIST himl, int index, SIZE* psize);

// At most min(cbMax, 255) bytes of sz into the length-prefixed st (256 bytes), cut at a UTF-8
// character boundary. Returns st.
unsigned char* StFromSzMax(const char* sz, unsigned char* st, int cbMax);

// Test seam: bitmap creation in these utilities fails while set.
void SetBmpCreateFailForTest(bool f);
