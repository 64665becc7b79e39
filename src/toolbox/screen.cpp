// screen.cpp: the screen set-up stage and the unit conversions.
#include "toolbox/screen.h"
#include "toolbox/color.h"
#include "toolbox/erc.h"
#include "toolbox/gdip.h"
#include "toolbox/printman.h"
#include "toolbox/reg.h"
#include "toolbox/theme.h"
#include "toolbox/util.h"
#include <cstdlib>
#include <cstring>
#include <cwchar>

// Collects the display's metrics, colours, fonts, cursors and drawing objects in the global
// screenInfo, and converts lengths between screen pixels, printer pixels and fractions of a point.
// FInitScreen clears screenInfo, starts GDI+ if wanted and runs FSetupScreen; ReinitScreen frees
// part of the objects and runs the set-up again; FreeScreen releases what is held. The conversions
// get their resolution from GetDeviceDpi, which asks the printer's DC or falls back to screenInfo.
// ScaleToDpi reads screenInfo directly, so it needs the set-up to have run. The fields of
// screenSeams can force a failure or a fixed resolution.
const char ercScratchHdc[] = "Can't create scratch HDC";

ScreenInfo screenInfo;
ScreenSeams screenSeams;

namespace {
// FInitScreen clears screenInfo but not this flag, so FreeScreen can still tell that a start has
// to be paired with GdipShutdown.
bool fGdipStarted;

// A missing or empty variable counts as 0; text that is no number also reads 0.
bool FGdiPlusWanted()
{
    char sz[64];
    if (!FGetEnvVar("COR_NOGDIPLUS", sz, sizeof sz) || !sz[0])
        return true;
    // The variable switches GDI+ off: "1" gives false here, "0" gives true.
    return atoi(sz) == 0;
}

// Clears the handle after deleting it, so a second call on the same field does nothing.
template <typename T> void DeleteObj(T* ph)
{
    if (*ph)
        ::DeleteObject(*ph);
    *ph = nullptr;
}

// Frees just the objects that FSetupScreen makes anew on each run. The fonts are left out because
// the set-up creates them only when their handles are null.
void FreeSetupObjects()
{
    DeleteObj(&screenInfo.hpenLightGray);
    DeleteObj(&screenInfo.hpenGray);
    DeleteObj(&screenInfo.hpenDotLightGray);
    DeleteObj(&screenInfo.hbmpSizeBox);
    if (screenInfo.hdcScratch)
        ::DeleteDC(screenInfo.hdcScratch);
    screenInfo.hdcScratch = nullptr;
}

HFONT HfontFromDescScreen(const FontDesc* pdesc)
{
    LOGFONTW lf;
    FontDescToLogFont(deviceScreen, pdesc, &lf);
    return ::CreateFontIndirectW(&lf);
}

int DxTextOf(HDC hdc, const wchar_t* wsz)
{
    // Starts at zero, so a failed measurement gives width 0.
    SIZE size = {};
    ::GetTextExtentPoint32W(hdc, wsz, (int)wcslen(wsz), &size);
    return size.cx;
}

// Order matters: the resolution is needed before fonts are described and lengths scaled, and the
// UI font before its text is measured. False, with the error raised, when the screen DC or the
// scratch DC cannot be had; the fields set after that point then keep their earlier values.
bool FSetupScreen(HKEY hkeyOptions)
{
    ScreenInfo& si = screenInfo;
    si.fThemedAtSetup = FThemeActive();

    si.rcScreen = Rc(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    si.dxFrame = ::GetSystemMetrics(SM_CXFRAME);
    si.dxVScroll = ::GetSystemMetrics(SM_CXVSCROLL);
    si.dyHScroll = ::GetSystemMetrics(SM_CYHSCROLL);
    si.dyBorder = ::GetSystemMetrics(SM_CYBORDER);

    HDC hdcScreen = screenSeams.fNoScreenDc ? nullptr : ::GetDC(nullptr);
    if (!hdcScreen) {
        ERC_RAISE(ercScratchHdc);
        return false;
    }
    si.dpiX = screenSeams.dpiOverride ? screenSeams.dpiOverride : ::GetDeviceCaps(hdcScreen, LOGPIXELSX);
    si.dpiY = screenSeams.dpiOverride ? screenSeams.dpiOverride : ::GetDeviceCaps(hdcScreen, LOGPIXELSY);
    // The resolution serves as a divisor later, so it must not be zero.
    if (si.dpiX <= 0)
        si.dpiX = 96;
    if (si.dpiY <= 0)
        si.dpiY = 96;
    int bits = ::GetDeviceCaps(hdcScreen, PLANES) * ::GetDeviceCaps(hdcScreen, BITSPIXEL);
    // A 32-bit value cannot be shifted by 32, so deep displays get the largest value instead. 8
    // bits give 256, 24 bits give 16777216.
    si.cColors = bits < 32 ? (uint32_t)1 << MaxInt(bits, 0) : UINT32_MAX;

    if (!si.hfontDefaultGui)
        si.hfontDefaultGui = (HFONT)::GetStockObject(DEFAULT_GUI_FONT);
    FontDescFromHfont(si.hfontDefaultGui, deviceScreen, &si.fontDescDefaultGui);

    NONCLIENTMETRICSW ncm;
    memset(&ncm, 0, sizeof ncm);
    // Windows tells the layout of the structure by this size, so it must be set before the call.
    ncm.cbSize = 504;
    static_assert(sizeof ncm >= 504, "the metrics are read with the 504-byte layout");
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0)) {
        if (!si.hfontUi)
            si.hfontUi = ::CreateFontIndirectW(&ncm.lfMessageFont);
        LogFontToFontDesc(deviceScreen, &ncm.lfMessageFont, &si.fontDescUi);
    }

    // Still set when ReinitScreen comes through; creating another font here would lose the old
    // handle.
    if (!si.hfontMono) {
        FontDesc desc;
        FontDescSet(&desc, "Consolas", 36);
        desc.bPitchFamily = FIXED_PITCH;
        desc.grfStyle |= grfFontMonoLayout;
        si.hfontMono = HfontFromDescScreen(&desc);
    }

    // Text is measured in the font selected into the DC, so the UI font goes in first. The old one
    // is put back before the DC is released.
    HGDIOBJ hfontOld = ::SelectObject(hdcScreen, si.hfontUi ? (HGDIOBJ)si.hfontUi : ::GetStockObject(SYSTEM_FONT));
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(hdcScreen, &tm);
    si.dyUiText = MaxInt(tm.tmHeight, 4);
    si.dxUiAveChar = tm.tmAveCharWidth;
    si.dxUiSpace = DxTextOf(hdcScreen, L" ");
    si.dxUiN = DxTextOf(hdcScreen, L"N");
    ::SelectObject(hdcScreen, hfontOld);

    si.hdcScratch = screenSeams.fNoScratchDc ? nullptr : ::CreateCompatibleDC(hdcScreen);
    // The screen DC is still held here, so this way out must release it too.
    if (!si.hdcScratch) {
        ::ReleaseDC(nullptr, hdcScreen);
        ERC_RAISE(ercScratchHdc);
        return false;
    }

    si.hcurArrow = ::LoadCursorW(nullptr, IDC_ARROW);
    si.hcurIBeam = ::LoadCursorW(nullptr, IDC_IBEAM);
    si.hcurWait = ::LoadCursorW(nullptr, IDC_WAIT);
    si.hcurSizeWE = ::LoadCursorW(nullptr, IDC_SIZEWE);
    si.hcurSizeNS = ::LoadCursorW(nullptr, IDC_SIZENS);
    // Windows has this cursor only from 98 and 2000 on; before that the handle stays null.
    si.hcurHand = FWin98OrNT5() ? ::LoadCursorW(nullptr, IDC_HAND) : nullptr;
    HINSTANCE hinst = ::GetModuleHandleW(nullptr);
    si.hcurBackArrow = ::LoadCursorW(hinst, L"BackArrow");
    si.hcurDrag = ::LoadCursorW(hinst, L"Drag");
    si.hcurDragAdd = ::LoadCursorW(hinst, L"DragAdd");
    si.hcurNoAccess = ::LoadCursorW(hinst, L"NoAccess");
    si.hcurLineIns = ::LoadCursorW(hinst, L"LineIns");

    si.rgbWindowText = ::GetSysColor(COLOR_WINDOWTEXT);
    si.rgbWindow = ::GetSysColor(COLOR_WINDOW);
    si.rgbBtnFace = ::GetSysColor(COLOR_BTNFACE);
    si.rgbBtnText = ::GetSysColor(COLOR_BTNTEXT);
    si.rgbBtnShadow = ::GetSysColor(COLOR_BTNSHADOW);
    si.rgbBtnHighlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    si.rgb3dDkShadow = ::GetSysColor(COLOR_3DDKSHADOW);
    si.rgbHighlight = ::GetSysColor(COLOR_HIGHLIGHT);
    si.rgbHighlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    si.rgbGrayText = ::GetSysColor(COLOR_GRAYTEXT);
    si.rgbAppWorkspace = ::GetSysColor(COLOR_APPWORKSPACE);
    si.hpenLightGray = ::CreatePen(PS_SOLID, 1, RGB(192, 192, 192));
    si.hpenGray = ::CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    si.hpenDotLightGray = ::CreatePen(PS_DOT, 1, RGB(192, 192, 192));

    si.hbmpSizeBox = (HBITMAP)::LoadImageW(nullptr, MAKEINTRESOURCEW(32761), IMAGE_BITMAP, 0, 0, 0);
    si.hcurSizeAll = ::LoadCursorW(nullptr, IDC_SIZEALL);

    // Half the width of an "N", but at least 2 pixels: a width of 9 gives 4, a width of 3 gives 2.
    si.dxSplitter = MaxInt(si.dxUiN / 2, 2);
    ::ReleaseDC(nullptr, hdcScreen);

    ComputeCaptionColors(::GetSysColor(COLOR_ACTIVECAPTION), &si.rgbCaptionLight, &si.rgbCaptionDark);

    // Copies a description filled in above, so it must come after both fonts have been described.
    si.fontDescList = FWinVistaOrLater() ? si.fontDescUi : si.fontDescDefaultGui;
    if (!si.hfontList)
        si.hfontList = HfontFromDescScreen(&si.fontDescList);

    int32_t n = 0;
    int cSys = ::GetSystemMetrics(SM_CMONITORS);
    // A stored value overrides detection, either way. Without one, multi-monitor mode is on when
    // Windows reports more than one monitor.
    if (hkeyOptions && FRegGetInt(hkeyOptions, "MultiMonitor", &n))
        si.fMultiMonitor = n != 0;
    else
        si.fMultiMonitor = FWin98OrNT5() && cSys > 1;
    // With the mode off, 1 is stored however many monitors are attached.
    si.cMonitors = si.fMultiMonitor ? MaxInt(cSys, 1) : 1;

    // Uses the dpiX stored above: at 144 dpi, dx2 is 3 and dx4 is 6.
    si.dx1 = ScaleToDpi(1);
    si.dx2 = ScaleToDpi(2);
    si.dx3 = ScaleToDpi(3);
    si.dx4 = ScaleToDpi(4);
    return true;
}
} // namespace

void ComputeCaptionColors(COLORREF c, COLORREF* prgbLight, COLORREF* prgbDark)
{
    // Taken before a gray is replaced by blue, so the gray's own brightness chooses the branch
    // below.
    int b = RgbBrightness(c);
    if (FRgbGray(c))
        c = RgbScaleSaturation(RGB(0, 0, 255), 60);
    // A dark caption colour is kept as the dark one and lightened twice for the other; a bright
    // one is kept as the light one and the dark one is derived from it.
    if (b < 128) {
        *prgbLight = RgbLightShade(RgbLightShade(c));
        *prgbDark = c;
    } else {
        *prgbLight = c;
        *prgbDark = RgbHighlightShade(RgbHighlightShade(c));
    }
}

// GDI+ is on only when the variable asks for it and the start answered Ok; the answer holds
// until FreeScreen.
bool FInitScreen(HKEY hkeyOptions)
{
    bool fWanted = FGdiPlusWanted();
    // Forgets the handles without freeing them, so after an earlier set-up FreeScreen must be
    // called first.
    screenInfo = ScreenInfo{};
    if (fWanted) {
        // With the seam set, FGdipStartup is not called at all.
        fGdipStarted = !screenSeams.fFailGdipStart && FGdipStartup();
        screenInfo.fGdiPlus = fGdipStarted;
    }
    return FSetupScreen(hkeyOptions);
}

bool ReinitScreen(HKEY hkeyOptions)
{
    // Deletes the scratch DC, so a handle obtained earlier from HdcForDevice for the screen must
    // not be used afterwards. Fonts and the GDI+ state stay.
    FreeSetupObjects();
    return FSetupScreen(hkeyOptions);
}

void FreeScreen()
{
    ScreenInfo& si = screenInfo;
    FreeSetupObjects();
    if (si.hcurBackArrow)
        ::DestroyCursor(si.hcurBackArrow);
    si.hcurBackArrow = nullptr;
    DeleteObj(&si.hfontMono);
    DeleteObj(&si.hfontList);
    si.hfontDefaultGui = nullptr;   // a stock object: nothing to delete
    DeleteObj(&si.hfontUi);
    if (si.fGdiPlus || fGdipStarted)
        GdipShutdown();
    fGdipStarted = false;
    si.fGdiPlus = false;
}

bool FGdipStarted() { return fGdipStarted; }

// At 120 dpi, 4 becomes 5.
int ScaleToDpi(int n) { return screenInfo.dpiX == 96 ? n : MulDivRound(n, screenInfo.dpiX, 96); }

// An 8-bit display has exactly 256 colours and gives false.
bool FMoreThan256Colors() { return screenInfo.cColors > 256u; }

void GetUiFontDesc(FontDesc* pdesc) { *pdesc = screenInfo.fontDescUi; }

void GetDefaultMonoFontDesc(FontDesc* pdesc)
{
    if (FWinVistaOrLater())
        FontDescSet(pdesc, "Consolas", 36);
    else
        FontDescSet(pdesc, "Courier New", 32);
}

HDC HdcForDevice(int device)
{
    if (device == devicePrinter) {
        HDC hdc = HdcPrinterEnsure();
        if (hdc)
            return hdc;
    }
    // Also reached when no printer DC can be had. This DC belongs to screenInfo, so callers must
    // not delete it.
    return screenInfo.hdcScratch;
}

void GetDeviceDpi(int device, POINT* ppt)
{
    if (device == devicePrinter) {
        HDC hdc = HdcPrinterEnsure();
        if (hdc) {
            ppt->x = ::GetDeviceCaps(hdc, LOGPIXELSX);
            ppt->y = ::GetDeviceCaps(hdc, LOGPIXELSY);
            // A printer that reports no usable resolution is treated like a missing one, and the
            // screen's values are used.
            if (ppt->x > 0 && ppt->y > 0)
                return;
        }
    }
    // Both results are above zero even before the set-up, so the conversions can divide by them.
    ppt->x = screenInfo.dpiX > 0 ? screenInfo.dpiX : 96;
    ppt->y = screenInfo.dpiY > 0 ? screenInfo.dpiY : 96;
}

namespace {
POINT PtDpi(int device)
{
    POINT pt;
    GetDeviceDpi(device, &pt);
    return pt;
}
} // namespace

// With the screen at 96 dpi and the printer at 600, 96 pixels become 600. Without a printer both
// resolutions are the screen's and n comes back unchanged.
int DxScreenToPrinter(int n) { return MulDivRound(n, PtDpi(devicePrinter).x, PtDpi(deviceScreen).x); }
int DyScreenToPrinter(int n) { return MulDivRound(n, PtDpi(devicePrinter).y, PtDpi(deviceScreen).y); }
// An inch has 72 points, so 7200 hundredths: 3600 at 600 dpi give 300 pixels.
int DxCentiPointToPrinter(int n) { return MulDivRound(n, PtDpi(devicePrinter).x, 7200); }
int DyCentiPointToPrinter(int n) { return MulDivRound(n, PtDpi(devicePrinter).y, 7200); }
int QpFromPrinterPixels(int n) { return MulDivRound(4 * n, 72, PtDpi(devicePrinter).y); }
// The result is in quarters of a point: 16 pixels at 96 dpi give 4 * 16 * 72 / 96 = 48, which is
// 12 points.
int QpFromScreenPixels(int n) { return MulDivRound(4 * n, 72, PtDpi(deviceScreen).y); }
int PrinterPixelsFromQp(int n) { return MulDivRound(n, PtDpi(devicePrinter).y, 288); }
// The reverse of QpFromScreenPixels, with 288 = 4 * 72: 48 at 96 dpi gives 16 pixels. Rounding
// means that a round trip need not return the same number.
int ScreenPixelsFromQp(int n) { return MulDivRound(n, PtDpi(deviceScreen).y, 288); }
