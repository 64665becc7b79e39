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

// The font dialog under szTitle (null: the system's), preset to the description: the device's
// fonts (screen fonts for the printer when there is none). True when the user confirmed; the
// description then holds the choice, its monospace-layout flag kept (no font carries it), and
// its underline and strikeout (the dialog does not show them).
bool FChooseFontDesc(const char* szTitle, int device, FontDesc* pdesc);
bool FEqualFontDesc(const FontDesc* pa, const FontDesc* pb);   // faces compared ignoring case
void FontDescFromStockFont(int idStock, FontDesc* pdesc);        // screen units
// "%s %d pt %s": face, whole points, "Bold " and/or "Italic" (an empty style part when neither).
void FontDescText(const FontDesc* pdesc, char* szBuf, int cbBuf);
// Size x percent / 100 rounded, clamped to 2..1000 (nothing at 100); gives the new size as a
// percentage of the old (0 when the new is 0, 100 when the old was 0).
int  ScaleFontDescSize(FontDesc* pdesc, int percent);

// ---- Fonts and the cache of measured fonts ----

// One measured font. Widths cover UTF-16 units 0..255.
struct FontInfo {
    FontInfo*  next;            // most-recently-used list
    HFONT      hfont;           // null while trimmed (made again on use)
    int        device;          // 0 screen, 1 printer
    int        dyLine;          // text height plus external leading
    int        dxDelimiter;     // width of the delimiter reference character
    int        dxSpace;         // width of " " (or of the space reference character, monospace layout)
    TEXTMETRICW tm;
    bool       fAbcValid;
    FontDesc   desc;
    int        rgdxChar[256];
    ABC        rgabc[256];
    bool       fLeadBytesHigh;  // every lead-byte bound is 128 or more
    UINT       codePage;        // 0 for charset 0
    CPINFO     cpinfo;
};

// The font of a description for a device (screen sizes scaled by the text scale); on failure
// the error is logged and the stock device-default font stands in.
HFONT FontCreate(int device, const FontDesc* pdesc);
inline HFONT HfontFromDesc(int device, const FontDesc* pdesc) { return FontCreate(device, pdesc); }
HFONT HfontBoldFrom(int deviceDesc, int device, HFONT hfont);
HFONT HfontSizedFrom(int deviceDesc, int device, HFONT hfont, int qp);
int   DyFontLine(int device, HFONT hfont);
void  DeleteFontHandle(HFONT hfont);   // stock fonts are left alone

// The text scale of screen fonts (100 at start). Gives the previous percent; 0 only asks. A new
// percent frees every cached screen FontInfo.
int  SetFontScalePercent(int percent);
bool SetFullLeading(bool fOn);   // the previous switch; a change frees every cached FontInfo
void SetLayoutRefChars(unsigned char chSpace, unsigned char chDelimiter);

// The cached record (moved to the front), made and measured when new; the default record when
// memory runs out.
FontInfo* FontInfoGet(int device, const FontDesc* pdesc);
HGDIOBJ   SelectFontInfo(HDC hdc, int device, const FontDesc* pdesc);   // the font selected before
HFONT     HfontCached(int device, const FontDesc* pdesc);
void      InitDefaultFontInfo();
FontInfo* PfiDefault();
void      FreeFontInfos(int device);   // -1: both devices
void      FreeFontCache();
// With more than 50 records: the first 51 that own a handle keep it, later handles are deleted.
void      TrimFontCache();
int       CFontInfos();
int       CFontHandles();   // records that own a font handle
bool      FIsLeadByte(const FontInfo* pfi, unsigned char b);
UINT      CodePageOfCharset(int charset);

// ---- Measuring UTF-8 text ----

int  DxTextExtent(HDC hdc, const char* pch, int cb);
int  DxSzWidth(HDC hdc, const char* sz);
void GetTextExtentSz(SIZE* psize, HDC hdc, const char* pch, int cb);
int  DxTextExtentBuf(HDC hdc, const char* pch, int cb);
// A code point beyond the BMP as one glyph of the font selected into hdc (GDI under Wine maps
// each UTF-16 unit of a surrogate pair to a glyph of its own). False when the system cannot
// shape it; the caller then draws the pair as text.
bool FGlyphOfSupplementary(HDC hdc, uint32_t cp, WORD* pgi);
// The advance of that glyph; the pair's text extent when it has none.
int  DxOfSupplementary(HDC hdc, uint32_t cp);
// Bytes of the longest prefix of whole characters whose width is at most dxMax.
int  IchFitWidth(HDC hdc, const char* pch, int cb, int dxMax);
