// flipaint.h: a formatted line (fli.h) played onto a device context or as HTML text, and the two
// hit tests between pixels and characters of a line. Every call reads the record it is given,
// usually the formatter's current one. UI thread only.
#pragma once
#include "display/fli.h"
#include <windows.h>
#include <cstdint>

struct HtmlBuf;

// FliPaint flags.
constexpr int fFliPaintDrawOps = 0x1;   // play the drawing operations (the right-margin guide)
constexpr int fFliPaintAll = 0x3;       // what the source windows and printing pass

// Paints the line with its text starting at x and its top at y; left and right bound the painted
// stretch (clip and background fill). The device's text alignment is restored on return.
void FliPaint(const Fli* pfli, int grf, HDC hdc, int x, int y, int left, int right);
// One UTF-8 piece through the wide-character call with its advance widths (at most 8184 UTF-16
// units), then the visible white-space marks of that piece when the pass shows them. ichPiece is
// the piece's offset in the display text.
void FliTextOut(const Fli* pfli, HDC hdc, int x, int yBaseline, UINT eto, const RECT* prcClip, const char* pch,
                int cb, const int32_t* rgdx, int ichPiece);
// Underline kinds 1-4 from x1 to x2 (0 draws nothing); border kinds 1-4 as outlines of the box.
void FliDrawUnderline(int kind, HDC hdc, COLORREF cr, int x1, int x2, int yBaseline, int yTextBottom);
void FliDrawBorder(int kind, HDC hdc, COLORREF cr, int left, int right, int top, int bottom);

// A growable text buffer for HTML output: appending never writes past the block, and a failed
// growth leaves fOom set and the text cut there.
struct HtmlBuf {
    char* pch = nullptr;   // the text, zero-terminated while cch > 0 (allocator block)
    int   cch = 0;         // bytes in use
    int   cchMax = 0;      // bytes the block holds
    bool  fOom = false;    // an append was refused for lack of memory
    HtmlBuf() = default;
    HtmlBuf(const HtmlBuf&) = delete;
    HtmlBuf& operator=(const HtmlBuf&) = delete;
    ~HtmlBuf();
    bool FAppend(const char* pchAdd, int cbAdd);
    bool FAppendSz(const char* sz);
    void Clear() { cch = 0; if (pch) pch[0] = 0; }
};

// Appends the line as HTML (spans of style classes, "<", ">" and "&" as entities, "\r\n" at the
// end) and returns the bytes appended; the span open at the end is kept in the record for the
// next line. -1 when memory ran out (what fitted stays).
int FliToHtml(Fli* pfli, HtmlBuf* pbuf);

// The source character index at x pixels from the text start.
int FliIchAtX(const Fli* pfli, int x);
// The run holding a source column and the column where it starts; -1 with the source total in
// *pichStart when the column lies past every run.
int FliRunAtColumn(const Fli* pfli, int ich, int* pichStart);
