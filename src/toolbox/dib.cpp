// dib.cpp: DIB palettes and device bitmaps from resource images.
#include "toolbox/dib.h"
#include "toolbox/heap.h"
#include <cstring>

namespace {
// Reads packed device-independent bitmaps, as bitmap resources hold them, and makes palettes and
// device bitmaps from them. PvDibResource finds the bytes; both makers then pass them through
// FDibShape, whose DibShape counts only once it has returned true, with table and pixels checked
// against cb. The palette is made first when the bitmap is to be created with those colours
// selected.
struct DibShape {
    int  cbHeader;   // 40 or 12
    int  cBits;      // bits per pixel
    int  cColors;    // colour table entries
    int  cbTable;
    int  cx, cy;     // cy taken positive
};

// Checks the header and that table and pixels fit into cb; false for damaged images.
bool FDibShape(const void* pv, int cb, DibShape* ps)
{
    if (!pv || cb < 12)
        return false;
    uint32_t cbHeader;
    memcpy(&cbHeader, pv, 4);
    if (cbHeader == sizeof(BITMAPINFOHEADER)) {
        if (cb < (int)sizeof(BITMAPINFOHEADER))
            return false;
        BITMAPINFOHEADER bih;
        memcpy(&bih, pv, sizeof bih);
        if (bih.biPlanes != 1 || bih.biCompression != BI_RGB || bih.biClrUsed > 256)
            return false;
        ps->cbHeader = 40;
        ps->cBits = bih.biBitCount;
        ps->cx = bih.biWidth;
        // INT32_MIN has no positive counterpart, so it becomes -1 and the size test below refuses
        // it. Other negative heights mark top-down images and are turned positive.
        ps->cy = bih.biHeight == INT32_MIN ? -1 : bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
    } else if (cbHeader == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER bch;
        memcpy(&bch, pv, sizeof bch);
        if (bch.bcPlanes != 1)
            return false;
        ps->cbHeader = 12;
        ps->cBits = bch.bcBitCount;
        ps->cx = bch.bcWidth;
        ps->cy = bch.bcHeight;
    } else {
        return false;
    }
    switch (ps->cBits) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    if (ps->cx <= 0 || ps->cy <= 0 || ps->cx > 0x8000 || ps->cy > 0x8000)
        return false;
    ps->cbTable = CbDibColorTable(pv);
    ps->cColors = ps->cbTable / (ps->cbHeader == 40 ? 4 : 3);
    // Rows are padded to 4 bytes: 3 pixels of 24 bits make 72 bits, so 12 bytes. At the largest
    // size allowed the pixels need 4294967296 bytes, hence the 64-bit arithmetic.
    int64_t cbRow = (((int64_t)ps->cx * ps->cBits + 31) / 32) * 4;
    int64_t cbNeeded = (int64_t)ps->cbHeader + ps->cbTable + cbRow * ps->cy;
    return cbNeeded <= cb;
}
} // namespace

// An explicit biClrUsed wins over the depth and counts for 24-bit images too, as the table still
// lies before the pixels. Otherwise the depth decides: 8 bits give 1024 bytes with 4-byte entries,
// 4 bits give 48 with the 3-byte entries of the core header, and above 8 bits there is no table.
int CbDibColorTable(const void* pvHeader)
{
    uint32_t cbHeader;
    memcpy(&cbHeader, pvHeader, 4);
    auto byBits = [](int cBits, int cbEntry) { return cBits == 1 ? 2 * cbEntry : cBits == 4 ? 16 * cbEntry : cBits == 8 ? 256 * cbEntry : 0; };
    if (cbHeader == sizeof(BITMAPINFOHEADER)) {
        BITMAPINFOHEADER bih;
        memcpy(&bih, pvHeader, sizeof bih);
        if (bih.biClrUsed)
            return bih.biClrUsed <= 256 ? (int)bih.biClrUsed * 4 : 0;
        return byBits(bih.biBitCount, 4);
    }
    if (cbHeader == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER bch;
        memcpy(&bch, pvHeader, sizeof bch);
        return byBits(bch.bcBitCount, 3);
    }
    return 0;
}

const void* PvDibResource(const char* szName, int* pcb)
{
    *pcb = 0;
    wchar_t wsz[300];
    if (!szName || ::MultiByteToWideChar(CP_UTF8, 0, szName, -1, wsz, 300) <= 0)
        return nullptr;
    HMODULE hmod = ::GetModuleHandleW(nullptr);
    HRSRC hrsrc = ::FindResourceW(hmod, wsz, MAKEINTRESOURCEW(2));   // RT_BITMAP
    HGLOBAL hres = hrsrc ? ::LoadResource(hmod, hrsrc) : nullptr;
    // Resource memory stays with the module, so the caller neither frees nor writes it.
    const void* pv = hres ? ::LockResource(hres) : nullptr;
    if (pv)
        *pcb = (int)::SizeofResource(hmod, hrsrc);
    return pv;
}

HPALETTE HpalFromDibResource(const void* pv, int cb)
{
    DibShape s;
    if (!FDibShape(pv, cb, &s) || s.cBits > 8 || s.cColors == 0)
        return nullptr;
    auto plp = (LOGPALETTE*)PvAlloc(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    if (!plp)
        return nullptr;
    plp->palVersion = 0x300;
    plp->palNumEntries = (WORD)s.cColors;
    auto pbTable = (const uint8_t*)pv + s.cbHeader;
    int cbEntry = s.cbHeader == 40 ? 4 : 3;
    for (int i = 0; i < s.cColors; ++i) {
        const uint8_t* pb = pbTable + i * cbEntry;   // blue, green, red
        plp->palPalEntry[i] = PALETTEENTRY{pb[2], pb[1], pb[0], 0};
    }
    HPALETTE hpal = ::CreatePalette(plp);
    FreePv(plp);
    return hpal;
}

HBITMAP HbmpFromDibResource(const void* pv, int cb, HPALETTE hpal)
{
    DibShape s;
    if (!FDibShape(pv, cb, &s))
        return nullptr;
    HDC hdc = ::GetDC(nullptr);
    if (!hdc)
        return nullptr;
    // Selected and realised before the bitmap is made, since its colours are matched through the
    // palette in the context; the old palette goes back before the context is released. hpal stays
    // the caller's.
    HPALETTE hpalOld = hpal ? ::SelectPalette(hdc, hpal, FALSE) : nullptr;
    if (hpal)
        ::RealizePalette(hdc);
    auto pbBits = (const uint8_t*)pv + s.cbHeader + s.cbTable;
    HBITMAP hbmp = ::CreateDIBitmap(hdc, (const BITMAPINFOHEADER*)pv, CBM_INIT, pbBits, (const BITMAPINFO*)pv, DIB_RGB_COLORS);
    if (hpalOld)
        ::SelectPalette(hdc, hpalOld, FALSE);
    ::ReleaseDC(nullptr, hdc);
    return hbmp;
}
