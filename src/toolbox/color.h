// color.h: colour tests and the HSV arithmetic that derives shades, highlights and readable
// text colours. Colours are COLORREF (red in bits 0-7); HSV hue in degrees 0..359, saturation
// and value 0..255. No state; any thread.
#pragma once
#include <windows.h>

inline int RgbR(COLORREF c) { return c & 0xFF; }
inline int RgbG(COLORREF c) { return (c >> 8) & 0xFF; }
inline int RgbB(COLORREF c) { return (c >> 16) & 0xFF; }

bool FRgbGray(COLORREF c);        // every pair of channels within 10
bool FRgbLight(COLORREF c);       // every channel >= 100 and average >= 128
bool FRgbVeryLight(COLORREF c);   // every channel >= 180 and average >= 190
bool FRgbDark(COLORREF c);        // every channel <= 100 and average <= 80
bool FRgbClose(COLORREF a, COLORREF b);   // every channel within 20
COLORREF RgbUnlessLightBack(COLORREF c, COLORREF rgbBack);
COLORREF RgbInvert(COLORREF c);
int      RgbBrightness(COLORREF c);       // (r + g + b) / 3
COLORREF RgbScale(COLORREF c, int percent);   // rounded, capped at 255
COLORREF RgbMix(COLORREF a, COLORREF b);      // per channel (a + b) / 2, rounded down
int      RgbLightness(COLORREF c);            // HLS lightness 0..255
// A grey (max = min) gives hue 0 and saturation 0.
void     RgbToHsv(COLORREF c, int* phue, int* pvalue, int* psat);
COLORREF HsvToRgb(int hue, int value, int sat);
COLORREF RgbScaleSaturation(COLORREF c, int percent);
COLORREF RgbScaleValue(COLORREF c, int percent);
COLORREF RgbHighlightShade(COLORREF c);       // deeper and darker
COLORREF RgbDarken(COLORREF c, int percent);
COLORREF RgbLighten(COLORREF c, int percent); // dark colours are lightened from (40, 40, 40)
COLORREF RgbLightShade(COLORREF c);
COLORREF RgbContrastShade(COLORREF c);
COLORREF RgbReadableOn(COLORREF rgbText, COLORREF rgbBack);
