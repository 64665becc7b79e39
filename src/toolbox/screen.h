// screen.h: the screen record filled by the "screen" start-up stage (DPI, shared fonts,
// cursors, system colours, pens, metrics, the GDI+ switch, monitors) and the DPI and unit
// conversions. UI thread only; every drawing module reads the record directly.
#pragma once
#include <windows.h>
#include <cstdint>
#include "toolbox/font.h"
#include "toolbox/rect.h"

extern const char ercScratchHdc[];   // "Can't create scratch HDC"

struct ScreenInfo {
    int      dpiX, dpiY;             // logical pixels per inch of the screen
    HFONT    hfontUi;                // the system message font
    int      dyUiText;               // its text height, at least 4
    int      dxUiAveChar;            // its average character width
    int      dxUiSpace;              // width of " " in it
    int      dxUiN;                  // width of "N" in it
    FontDesc fontDescUi;             // its description (screen units)
    HFONT    hfontMono;              // Consolas 9 points, fixed pitch
    FontDesc fontDescList;           // default font of lists and panels
    HFONT    hfontList;              // made from fontDescList
    COLORREF rgbWindowText, rgbWindow;
    HCURSOR  hcurArrow, hcurIBeam, hcurWait, hcurSizeWE, hcurSizeNS, hcurSizeAll;
    HCURSOR  hcurHand;               // empty before Windows 2000 / 98
    HCURSOR  hcurBackArrow, hcurDrag, hcurDragAdd, hcurNoAccess, hcurLineIns;   // the program's own
    uint32_t cColors;                // colours of the display; UINT32_MAX for 32 bits and more
    COLORREF rgbBtnFace, rgbBtnText, rgbBtnShadow, rgbBtnHighlight, rgb3dDkShadow;
    COLORREF rgbHighlight, rgbHighlightText, rgbGrayText, rgbAppWorkspace;
    HPEN     hpenLightGray, hpenGray, hpenDotLightGray;   // one pixel wide
    HBITMAP  hbmpSizeBox;            // the system's size-box bitmap
    Rc       rcScreen;               // {0, 0, width, height} of the primary screen
    int      dxFrame, dxVScroll, dyHScroll, dyBorder;
    int      dxSplitter;             // splitter thickness: dxUiN / 2, at least 2
    bool     fThemedAtSetup;         // visual styles were active at set-up
    COLORREF rgbCaptionLight, rgbCaptionDark;   // ends of the caption-coloured gradient
    HDC      hdcScratch;             // memory DC for measuring
    int      dx1, dx2, dx3, dx4;     // 1 .. 4 pixels at the screen's DPI
    HFONT    hfontDefaultGui;        // the stock default GUI font
    FontDesc fontDescDefaultGui;     // its description
    bool     fMultiMonitor;          // several monitors are taken into account
    int      cMonitors;              // 1 unless fMultiMonitor
    bool     fGdiPlus;               // anti-aliased drawing through GDI+ is on
};
extern ScreenInfo screenInfo;

// The start-up stage: clears the record, decides the GDI+ switch (and starts GDI+), runs the
// set-up. hkeyOptions is read for "MultiMonitor" (null: the value counts as missing). False with
// "Can't create scratch HDC" pending when there is no screen or scratch DC.
bool FInitScreen(HKEY hkeyOptions);
// After a settings change: deletes pens, scratch DC and size-box bitmap and runs the set-up
// again; fonts already made and the GDI+ switch stay.
bool ReinitScreen(HKEY hkeyOptions);
// At exit: deletes what the set-up made and shuts GDI+ down. The handles are cleared.
void FreeScreen();

// The two ends of the caption gradient from the active caption's colour (greys become blue).
void ComputeCaptionColors(COLORREF rgbCaption, COLORREF* prgbLight, COLORREF* prgbDark);

int  ScaleToDpi(int n);   // n at 96 DPI scaled to dpiX, rounded
bool FMoreThan256Colors();
void GetUiFontDesc(FontDesc* pdesc);
void GetDefaultMonoFontDesc(FontDesc* pdesc);

const int deviceScreen = 0;
const int devicePrinter = 1;
// The printer's DC (made on demand) for devicePrinter; hdcScratch otherwise, and also when
// there is no printer.
HDC  HdcForDevice(int device);
// DPI of the device; without a printer the screen's (never 0).
void GetDeviceDpi(int device, POINT* ppt);

int DxScreenToPrinter(int n);
int DyScreenToPrinter(int n);
int DxCentiPointToPrinter(int n);
int DyCentiPointToPrinter(int n);
int QpFromPrinterPixels(int n);
int QpFromScreenPixels(int n);
int PrinterPixelsFromQp(int n);
int ScreenPixelsFromQp(int n);

// Test seams, all off by default: a DPI in place of the screen's (0: the screen's), no screen
// DC, no scratch DC, a failing GDI+ start.
struct ScreenSeams {
    int  dpiOverride;
    bool fNoScreenDc;
    bool fNoScratchDc;
    bool fFailGdipStart;
};
extern ScreenSeams screenSeams;
bool FGdipStarted();   // GDI+ was started and not shut down
