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

// The percent screen drawing is scaled by (100 at start). Returns the previous percent; 0 only
// asks. A new percent first drops the cached drawing objects nobody holds.
int SetDrawScalePercent(int percent);
