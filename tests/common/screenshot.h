// screenshot.h: the screen's pixels of a rectangle and a BMP file of them, for the tests that
// run the built program and keep a look at what the user saw.
#pragma once
#include <windows.h>
#include "testutil.h"
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// The screen's pixels of a rectangle (screen coordinates), top row first.
inline std::vector<COLORREF> ScreenPixels(const RECT& rc)
{
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    std::vector<COLORREF> v;
    if (cx <= 0 || cy <= 0)
        return v;
    HDC hdcScreen = ::GetDC(nullptr);
    HDC hdc = ::CreateCompatibleDC(hdcScreen);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = cx;
    bmi.bmiHeader.biHeight = -cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* pvBits = nullptr;
    HBITMAP hbmp = ::CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &pvBits, nullptr, 0);
    HGDIOBJ hold = ::SelectObject(hdc, hbmp);
    ::BitBlt(hdc, 0, 0, cx, cy, hdcScreen, rc.left, rc.top, SRCCOPY);
    ::GdiFlush();
    auto* pu = (const uint32_t*)pvBits;
    for (int i = 0; i < cx * cy; ++i)
        v.push_back(RGB((pu[i] >> 16) & 0xFF, (pu[i] >> 8) & 0xFF, pu[i] & 0xFF));
    ::SelectObject(hdc, hold);
    ::DeleteObject(hbmp);
    ::DeleteDC(hdc);
    ::ReleaseDC(nullptr, hdcScreen);
    return v;
}

// The 24-bit BMP file of the screen's rectangle.
inline bool FSaveBmp(const std::string& path, const RECT& rc)
{
    std::vector<COLORREF> v = ScreenPixels(rc);
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    if (v.empty())
        return false;
    int cbRow = (cx * 3 + 3) & ~3;
    std::string data;
    BITMAPFILEHEADER bf = {};
    BITMAPINFOHEADER bi = {};
    bf.bfType = 0x4D42;
    bf.bfOffBits = sizeof bf + sizeof bi;
    bf.bfSize = bf.bfOffBits + cbRow * cy;
    bi.biSize = sizeof bi;
    bi.biWidth = cx;
    bi.biHeight = cy;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    data.append((const char*)&bf, sizeof bf);
    data.append((const char*)&bi, sizeof bi);
    for (int y = cy - 1; y >= 0; --y) {
        std::string row(cbRow, '\0');
        for (int x = 0; x < cx; ++x) {
            COLORREF cr = v[(size_t)y * cx + x];
            row[x * 3] = (char)GetBValue(cr);
            row[x * 3 + 1] = (char)GetGValue(cr);
            row[x * 3 + 2] = (char)GetRValue(cr);
        }
        data += row;
    }
    return FWriteWholeFile(path, data);
}

// Where kept screenshots go: COR_SHOT_DIR, else the test program's folder.
inline std::string ShotPath(const char* szName)
{
    const char* sz = getenv("COR_SHOT_DIR");
    if (sz && *sz)
        return std::string(sz) + "\\" + szName;
    wchar_t wsz[MAX_PATH];
    ::GetModuleFileNameW(nullptr, wsz, MAX_PATH);
    std::string exe = Utf8FromWsz(wsz);
    return exe.substr(0, exe.find_last_of('\\') + 1) + szName;
}
