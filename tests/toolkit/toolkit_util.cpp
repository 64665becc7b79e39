// toolkit_util.cpp: the toolkit tests' shared fixture, canvas and history reader.
#include "toolkit_util.h"
#include "testutil.h"
#include "toolbox/dlgedit.h"
#include "toolbox/draw.h"
#include "toolbox/erc.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"

const char szToolkitTestKey[] = "Software\\CorlithToolkitTest\\Options";

void ScreenTest::SetUp()
{
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CorlithToolkitTest");
    hkeyOptions = HkeyCreateSubkey(HKEY_CURRENT_USER, szToolkitTestKey);
    ASSERT_NE(hkeyOptions, nullptr);
    ASSERT_TRUE(FInitUtils(hkeyOptions));
    screenSeams = ScreenSeams{};
    ASSERT_TRUE(FInitScreen(hkeyOptions));
    ErcClear();
}

void ScreenTest::TearDown()
{
    screenSeams = ScreenSeams{};
    FreeScreen();
    ::RegCloseKey(hkeyOptions);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CorlithToolkitTest");
    ReadTerminalSettings(nullptr);
    ErcClear();
}

DibCanvas::DibCanvas(int cx, int cy, COLORREF rgbFill) : cx_(cx), cy_(cy)
{
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = cx;
    bmi.bmiHeader.biHeight = -cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* pv = nullptr;
    hbmp_ = ::CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pv, nullptr, 0);
    px_ = (uint32_t*)pv;
    hdc_ = ::CreateCompatibleDC(nullptr);
    hbmpOld_ = ::SelectObject(hdc_, hbmp_);
    Fill(rgbFill);
}

DibCanvas::~DibCanvas()
{
    ::SelectObject(hdc_, hbmpOld_);
    ::DeleteDC(hdc_);
    ::DeleteObject(hbmp_);
}

void DibCanvas::Fill(COLORREF rgb)
{
    RECT rc = {0, 0, cx_, cy_};
    FillRectColor(hdc_, &rc, rgb);
}

COLORREF DibCanvas::At(int x, int y) const
{
    ::GdiFlush();
    if (x < 0 || y < 0 || x >= cx_ || y >= cy_)
        return CLR_INVALID;
    uint32_t p = px_[y * cx_ + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

int DibCanvas::Count(COLORREF rgb) const
{
    int c = 0;
    for (int y = 0; y < cy_; ++y)
        for (int x = 0; x < cx_; ++x)
            c += At(x, y) == rgb;
    return c;
}

std::vector<std::string> DlgHistoryEntries()
{
    std::vector<std::string> v;
    for (int i = 0; i < CDlgHistory(); ++i) {
        char sz[256];
        GetDlgHistoryEntry(i, sz);
        v.push_back(sz);
    }
    return v;
}
