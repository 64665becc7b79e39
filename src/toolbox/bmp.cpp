// bmp.cpp: scaled bitmap resources, the named bitmap cache and bitmap utilities.
#include "toolbox/bmp.h"
#include "toolbox/screen.h"
#include "toolbox/stldata.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstring>

namespace {
// Loads bitmap resources at the screen's DPI, shares them by name and offers copying, recolouring,
// snapshot and drawing helpers on GDI. HbmpLoadNamed keeps its bitmaps in this sorted list with a
// use count; BmpReleaseNamed lowers the count, and the handle stays valid until PurgeNamedBitmaps
// finds the count at 0. Callers must not delete a handle from the list themselves, while bitmaps
// from the load, copy and snapshot functions belong to the caller. The helpers select a bitmap
// into a memory DC for the work and put the old object back before that DC goes.
Stl* stlNamedBitmaps;   // key: the name; value: the count; data: the handle
// Read by HbmpCompatibleSize and HbmpReplaceColor. Loading a resource does not look at it, so with
// the flag set HbmpLoadScaled falls back to the unscaled bitmap.
bool fBmpCreateFail;

HBITMAP HbmpCompatibleSize(HDC hdc, int cx, int cy)
{
    // GDI answers a zero width or height with a 1 by 1 monochrome bitmap instead of an error, so
    // such sizes are refused here.
    if (fBmpCreateFail || cx <= 0 || cy <= 0)
        return nullptr;
    return ::CreateCompatibleBitmap(hdc, cx, cy);
}

HBITMAP HbmpOfEntry(int i)
{
    HBITMAP hbmp = nullptr;
    PvGetStDataFromStl(stlNamedBitmaps, i, nullptr, &hbmp);
    return hbmp;
}

int IEntryOfHbmp(HBITMAP hbmp)
{
    // Gives -1 for a null handle and before the first named load has created the list. The search
    // is linear because the list is sorted by name, not by handle.
    if (!stlNamedBitmaps || !hbmp)
        return -1;
    for (int i = 0; i < stlNamedBitmaps->count; ++i)
        if (CbStlData(stlNamedBitmaps, i) == (int)sizeof(HBITMAP) && HbmpOfEntry(i) == hbmp)
            return i;
    return -1;
}

// Two memory DCs on the screen DC, for copying between bitmaps.
struct MemDcPair {
    HDC hdcScreen, hdcSrc, hdcDst;
    MemDcPair()
    {
        hdcScreen = ::GetDC(nullptr);
        hdcSrc = hdcScreen ? ::CreateCompatibleDC(hdcScreen) : nullptr;
        hdcDst = hdcScreen ? ::CreateCompatibleDC(hdcScreen) : nullptr;
    }
    // Copes with a half-built pair by freeing just what was obtained. The screen DC is borrowed
    // and must be released, while the memory DCs were created and must be deleted.
    ~MemDcPair()
    {
        if (hdcSrc)
            ::DeleteDC(hdcSrc);
        if (hdcDst)
            ::DeleteDC(hdcDst);
        if (hdcScreen)
            ::ReleaseDC(nullptr, hdcScreen);
    }
    bool FOk() const { return hdcSrc && hdcDst; }
};
} // namespace

unsigned char* StFromSzMax(const char* sz, unsigned char* st, int cbMax)
{
    if (!sz)
        sz = "";
    // The length has to fit in the single byte st[0], hence 255 whatever the caller allows.
    int cbLimit = ClampInt(cbMax, 0, 255);
    int cb = 0;
    while (sz[cb]) {
        // Whole characters are counted: with a limit of 4, three ASCII letters followed by a
        // two-byte character stop at 3, because 3 + 2 exceeds the limit.
        int cbChar = CbUtf8Char(sz + cb);
        if (cb + cbChar > cbLimit)
            break;
        cb += cbChar;
    }
    // No terminating zero is written, so a caller that needs a C string must add one.
    st[0] = (unsigned char)cb;
    memcpy(st + 1, sz, cb);
    return st;
}

HBITMAP HbmpLoadScaled(HINSTANCE hinst, const char* szName)
{
    if (!szName)
        return nullptr;
    wchar_t wsz[300];
    // The 300 units include the terminator; a name that does not fit makes the conversion return 0
    // and the load fail.
    if (::MultiByteToWideChar(CP_UTF8, 0, szName, -1, wsz, 300) <= 0)
        return nullptr;
    auto hbmp = (HBITMAP)::LoadImageW(hinst, wsz, IMAGE_BITMAP, 0, 0, 0);
    if (!hbmp || screenInfo.dpiX == 96 || screenInfo.dpiX <= 0)
        return hbmp;
    // Both directions use dpiX, which keeps the proportions: a 16 by 16 bitmap at 144 DPI becomes
    // 24 by 24. The original is deleted once the copy exists, so the caller owns exactly one
    // bitmap.
    HBITMAP hbmpScaled = HbmpScale(hbmp, 96, screenInfo.dpiX);
    if (!hbmpScaled)
        return hbmp;
    ::DeleteObject(hbmp);
    return hbmpScaled;
}

HBITMAP HbmpLoadScaledApp(const char* szName) { return HbmpLoadScaled(::GetModuleHandleW(nullptr), szName); }

// A bitmap that cannot be recorded is deleted: nobody could release it.
HBITMAP HbmpLoadNamed(const char* szName)
{
    unsigned char st[256];
    StFromSzMax(szName, st, 255);
    if (!stlNamedBitmaps && !(stlNamedBitmaps = HstlNew(100)))
        return nullptr;
    int i;
    // On a miss, i is the position where the name belongs, and the insertion below uses it.
    // Nothing may change the list in between.
    if (FFindStInSortedStl(stlNamedBitmaps, st, &i)) {
        ++PstleAt(stlNamedBitmaps, i)->val;
        return HbmpOfEntry(i);
    }
    // Up to 255 bytes plus the zero just fit. The resource is looked up by this possibly shortened
    // name, the same one that serves as the key.
    char szKey[256];
    memcpy(szKey, st + 1, st[0]);
    szKey[st[0]] = 0;
    HBITMAP hbmp = HbmpLoadScaledApp(szKey);
    if (!hbmp)
        return nullptr;
    if (!FInsertStDataInStl(stlNamedBitmaps, i, st, 1, &hbmp, sizeof hbmp)) {
        ::DeleteObject(hbmp);
        return nullptr;
    }
    return hbmp;
}

void BmpReleaseNamed(HBITMAP hbmp)
{
    // A bitmap that is not in the list is ignored. One whose count drops to 0 can still be handed
    // out again by HbmpLoadNamed until the next purge.
    int i = IEntryOfHbmp(hbmp);
    if (i >= 0 && PstleAt(stlNamedBitmaps, i)->val > 0)
        --PstleAt(stlNamedBitmaps, i)->val;
}

void PurgeNamedBitmaps()
{
    if (!stlNamedBitmaps)
        return;
    // Runs from the end so that a deletion does not shift entries still to be visited. The handle
    // is read and deleted before its entry, which is the place that stores it.
    for (int i = stlNamedBitmaps->count - 1; i >= 0; --i) {
        if (PstleAt(stlNamedBitmaps, i)->val > 0)
            continue;
        ::DeleteObject(HbmpOfEntry(i));
        DeleteFromStl(stlNamedBitmaps, i);
    }
}

int CRefNamedBitmap(HBITMAP hbmp)
{
    int i = IEntryOfHbmp(hbmp);
    return i >= 0 ? PstleAt(stlNamedBitmaps, i)->val : -1;
}

HBITMAP HbmpStretchCopy(HBITMAP hbmp, int cx, int cy)
{
    int cxSrc, cySrc;
    if (!FGetBitmapSize(hbmp, &cxSrc, &cySrc))
        return nullptr;
    MemDcPair dcs;
    if (!dcs.FOk())
        return nullptr;
    // Made compatible with the screen DC, because a fresh memory DC holds a monochrome bitmap and
    // would yield a monochrome copy.
    HBITMAP hbmpNew = HbmpCompatibleSize(dcs.hdcScreen, cx, cy);
    if (!hbmpNew)
        return nullptr;
    // A bitmap can be selected into one DC at a time, so hbmp must not be selected elsewhere when
    // this runs.
    HGDIOBJ hOldSrc = ::SelectObject(dcs.hdcSrc, hbmp);
    HGDIOBJ hOldDst = ::SelectObject(dcs.hdcDst, hbmpNew);
    ::SetStretchBltMode(dcs.hdcDst, COLORONCOLOR);
    // COLORONCOLOR drops or repeats pixels instead of blending them, so a mask colour keeps its
    // exact value along the edges after scaling.
    bool fOk = ::StretchBlt(dcs.hdcDst, 0, 0, cx, cy, dcs.hdcSrc, 0, 0, cxSrc, cySrc, SRCCOPY) != 0;
    ::SelectObject(dcs.hdcSrc, hOldSrc);
    ::SelectObject(dcs.hdcDst, hOldDst);
    if (!fOk) {
        ::DeleteObject(hbmpNew);
        return nullptr;
    }
    return hbmpNew;
}

HBITMAP HbmpScale(HBITMAP hbmp, int from, int to)
{
    int cx, cy;
    // A zero divisor is refused here; a target size that comes out as 0 or less is refused later
    // by HbmpCompatibleSize, again with null.
    if (from == 0 || !FGetBitmapSize(hbmp, &cx, &cy))
        return nullptr;
    return HbmpStretchCopy(hbmp, MulDivRound(cx, to, from), MulDivRound(cy, to, from));
}

// The pixels go through a 32-bit top-down image, so any bit depth compares by colour.
HBITMAP HbmpReplaceColor(HBITMAP hbmp, COLORREF rgbFrom, COLORREF rgbTo)
{
    BITMAP bm;
    if (!hbmp || ::GetObjectW(hbmp, sizeof bm, &bm) != (int)sizeof bm || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return nullptr;
    // Multiplied in 64 bits so that the check itself cannot overflow. The limit of 67,108,864
    // pixels keeps the buffer at 256 MB or less.
    if ((int64_t)bm.bmWidth * bm.bmHeight > 0x4000000)
        return nullptr;
    // Takes planes and depth from the source, so the result has the same format rather than that
    // of the screen.
    HBITMAP hbmpNew = fBmpCreateFail ? nullptr : ::CreateBitmap(bm.bmWidth, bm.bmHeight, bm.bmPlanes, bm.bmBitsPixel, nullptr);
    if (!hbmpNew)
        return nullptr;
    uint32_t cpx = (uint32_t)bm.bmWidth * bm.bmHeight;
    auto rgpx = (uint32_t*)::HeapAlloc(::GetProcessHeap(), 0, (size_t)cpx * 4);
    HDC hdc = ::GetDC(nullptr);
    bool fOk = rgpx && hdc;
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = bm.bmWidth;
    bmi.bmiHeader.biHeight = -bm.bmHeight;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    // Fewer lines than the full height count as failure, since the rest of the buffer would be
    // uninitialised. GDI requires that hbmp is not selected into a DC during this call.
    if (fOk)
        fOk = ::GetDIBits(hdc, hbmp, 0, bm.bmHeight, rgpx, &bmi, DIB_RGB_COLORS) == bm.bmHeight;
    if (fOk) {
        // The image holds blue in the low byte.
        auto bgr = [](COLORREF c) { return (uint32_t)(GetBValue(c) | (GetGValue(c) << 8) | (GetRValue(c) << 16)); };
        // COLORREF keeps red in the low byte, so pure red, 0x0000FF, becomes 0xFF0000 here. The
        // comparison below masks off the top byte, which carries no colour in this format.
        uint32_t pxFrom = bgr(rgbFrom), pxTo = bgr(rgbTo);
        for (uint32_t i = 0; i < cpx; ++i)
            if ((rgpx[i] & 0xFFFFFF) == pxFrom)
                rgpx[i] = pxTo;
        fOk = ::SetDIBits(hdc, hbmpNew, 0, bm.bmHeight, rgpx, &bmi, DIB_RGB_COLORS) == bm.bmHeight;
    }
    if (hdc)
        ::ReleaseDC(nullptr, hdc);
    if (rgpx)
        ::HeapFree(::GetProcessHeap(), 0, rgpx);
    if (!fOk) {
        ::DeleteObject(hbmpNew);
        return nullptr;
    }
    return hbmpNew;
}

HBITMAP HbmpCompatible(HDC hdc, const RECT* prc)
{
    return HbmpCompatibleSize(hdc, prc->right - prc->left, prc->bottom - prc->top);
}

// The rectangle's top left corner lands at 0,0: from 10,20-110,70 comes a 100 by 50 bitmap. An
// empty rectangle gives null.
HBITMAP HbmpSnapshot(HDC hdc, const RECT* prc)
{
    HBITMAP hbmp = HbmpCompatible(hdc, prc);
    if (!hbmp)
        return nullptr;
    HDC hdcMem = ::CreateCompatibleDC(hdc);
    if (!hdcMem) {
        ::DeleteObject(hbmp);
        return nullptr;
    }
    HGDIOBJ hOld = ::SelectObject(hdcMem, hbmp);
    ::BitBlt(hdcMem, 0, 0, prc->right - prc->left, prc->bottom - prc->top, hdc, prc->left, prc->top, SRCCOPY);
    ::SelectObject(hdcMem, hOld);
    ::DeleteDC(hdcMem);
    return hbmp;
}

// The window's own DC is in client coordinates already, so rc is used as given there.
HBITMAP HbmpSnapshotWindow(HWND hwnd, const RECT* prc)
{
    HDC hdc = ::GetDC(hwnd);
    if (!hdc)
        return nullptr;
    HBITMAP hbmp = HbmpSnapshot(hdc, prc);
    ::ReleaseDC(hwnd, hdc);
    return hbmp;
}

bool FGetBitmapSize(HBITMAP hbmp, int* pcx, int* pcy)
{
    BITMAP bm = {};
    // Both outputs are written even on failure, as 0, so callers may read them without testing the
    // result.
    if (!hbmp || ::GetObjectW(hbmp, sizeof bm, &bm) != (int)sizeof bm)
        bm.bmWidth = bm.bmHeight = 0;
    *pcx = bm.bmWidth;
    *pcy = bm.bmHeight;
    return bm.bmWidth > 0 && bm.bmHeight > 0;
}

namespace {

// Runs draw(hdcMem, cx, cy) with the bitmap selected into a memory DC compatible with hdc;
// nothing for a bitmap without size or when no DC can be had.
template <class F>
void WithBitmapSelected(HDC hdc, HBITMAP hbmp, F draw)
{
    int cx, cy;
    if (!FGetBitmapSize(hbmp, &cx, &cy))
        return;
    HDC hdcMem = ::CreateCompatibleDC(hdc);
    if (!hdcMem)
        return;
    HGDIOBJ hOld = ::SelectObject(hdcMem, hbmp);
    draw(hdcMem, cx, cy);
    ::SelectObject(hdcMem, hOld);
    ::DeleteDC(hdcMem);
}

}  // namespace

void DrawBitmap(HDC hdc, HBITMAP hbmp, int x, int y, DWORD rop)
{
    WithBitmapSelected(hdc, hbmp, [&](HDC hdcMem, int cx, int cy) { ::BitBlt(hdc, x, y, cx, cy, hdcMem, 0, 0, rop); });
}

void AlphaBlendBitmap(HDC hdc, HBITMAP hbmp, int x, int y, int percent)
{
    // Turns a percentage into a constant alpha: 40 gives 102, and 150 is clamped to 255. The final
    // 0 means that alpha values in the bitmap's own pixels are ignored.
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, (BYTE)ClampInt(MulDivRound(255, percent, 100), 0, 255), 0};
    WithBitmapSelected(hdc, hbmp, [&](HDC hdcMem, int cx, int cy) {
        ::GdiAlphaBlend(hdc, x, y, cx, cy, hdcMem, 0, 0, cx, cy, bf);
    });
}

HIMAGELIST HimlFromNamedBitmap(const char* szName, COLORREF rgbMask, SIZE* psize)
{
    // Stays 0,0 on each failure path; the real size is stored once the image list is complete.
    psize->cx = psize->cy = 0;
    HBITMAP hbmp = HbmpLoadScaledApp(szName);
    int cx, cy;
    if (!FGetBitmapSize(hbmp, &cx, &cy)) {
        if (hbmp)
            ::DeleteObject(hbmp);
        return nullptr;
    }
    HIMAGELIST himl = ::ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, 1, 0);
    // The image list copies the pixels, so the bitmap can be deleted afterwards. This call may
    // also blacken the masked pixels in its source, which is one reason to use a private copy
    // instead of a cached bitmap.
    if (himl && ::ImageList_AddMasked(himl, hbmp, rgbMask) < 0) {
        ::ImageList_Destroy(himl);
        himl = nullptr;
    }
    ::DeleteObject(hbmp);
    if (himl)
        psize->cx = cx, psize->cy = cy;
    return himl;
}

void GetImageSize(HIMAGELIST himl, int index, SIZE* psize)
{
    IMAGEINFO ii = {};
    if (himl && ::ImageList_GetImageInfo(himl, index, &ii)) {
        psize->cx = ii.rcImage.right - ii.rcImage.left;
        psize->cy = ii.rcImage.bottom - ii.rcImage.top;
    } else {
        psize->cx = psize->cy = 0;
    }
}

void SetBmpCreateFailForTest(bool f) { fBmpCreateFail = f; }
