// font.h: font descriptions as settings store them, and the text scale of screen drawing.
// UI thread only.
//
// FontDesc, 36 bytes, stored whole in settings and copied as plain memory:
//   offset 0   8 bits   style flags: 0x1 bold, 0x2 italic, 0x4 strikethrough, 0x8 underline,
//                       0x10 monospace layout
//   offset 1   8 bits   pitch and family (the system's byte, masked with 0x73)
//   offset 2   16 bits  size in quarter points (36 = 9 points), unsigned
//   offset 4   31 bytes face name, UTF-8, zero-terminated (at most 30 bytes of text)
//   offset 35  8 bits   character set (the system's charset number)
#pragma once
#include <windows.h>
#include <cstdint>

const uint8_t grfFontBold = 0x1;
const uint8_t grfFontItalic = 0x2;
const uint8_t grfFontStrikeout = 0x4;
const uint8_t grfFontUnderline = 0x8;
const uint8_t grfFontMonoLayout = 0x10;
const int cbFontFace = 31;   // face buffer with its terminator

struct FontDesc {
    uint8_t  grfStyle;            // grfFont... flags
    uint8_t  bPitchFamily;        // the system's pitch-and-family byte
    uint16_t qpSize;              // size in quarter points
    char     szFace[cbFontFace];  // face name, zero-terminated
    uint8_t  bCharSet;            // the system's character set number
};
static_assert(sizeof(FontDesc) == 36, "FontDesc is stored as 36 bytes");

// Quarter points to whole points, halves rounded up (38 -> 10).
inline int QuarterPointsToPoints(int qp) { return (qp + 2) / 4; }

// Clears the description, then sets face (cut at 30 bytes on a character boundary) and size.
void FontDescSet(FontDesc* pdesc, const char* szFace, int qp);
void FontDescInit(FontDesc* pdesc, const char* szFace, int points, bool fBold, bool fItalic);

// LOGFONT of a description for a device (0 screen, 1 printer): weight 700 or 400, the style
// flags, pitch and family, charset, face (a leading "@" dropped), height = -pixels of the size.
void FontDescToLogFont(int device, const FontDesc* pdesc, LOGFONTW* plf);
// The description of a LOGFONT: bold from weight 600; the face cut at 30 bytes on a UTF-8
// character boundary; size from the absolute height in the device's pixels.
void LogFontToFontDesc(int device, const LOGFONTW* plf, FontDesc* pdesc);
// LogFontToFontDesc of an existing font; a cleared description when the font cannot be read.
void FontDescFromHfont(HFONT hfont, int device, FontDesc* pdesc);

// The percent screen drawing is scaled by (100 at start). Returns the previous percent; 0 only
// asks. A new percent first drops the cached drawing objects nobody holds.
int SetDrawScalePercent(int percent);
