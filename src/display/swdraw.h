// swdraw.h: painting a source window: its rows of formatted lines, the margin with its glyphs,
// change marks, marks, bookmarks and page-break labels, the line-number column and the area below
// the last line; the display update that repaints only what edits marked; the formatter set-up
// every other user of a window's lines goes through; the style probe. UI thread only.
#pragma once
#include "display/sw.h"
#include <windows.h>
#include <cstdint>

class Lang;
struct Fli;

// Sw::grf: the document awaited its parse at the last full paint (reference styles come later).
constexpr uint32_t fSwAwaitingParse = 0x40000;

// Opens a format pass for the window (font, scale, colours, line-number column, selection) and
// returns the formatter's language object; SwEndFormat closes it.
Lang* SwBeginFormat(Sw* psw, HDC hdc);
void  SwEndFormat(Sw* psw);
// Formats one line inside a saved pass state and copies the record to pfli (the current record
// itself is allowed); ichProbe -1 and quick 0 mean none.
void  SwFormatLineInto(Sw* psw, int32_t ln, int ichProbe, int quick, Fli* pfli);

// Paints crow rows (below 0: to the bottom) from row irow showing line ln at y; returns the y
// reached, the next line in *plnNext.
int   SwPaintRows(Sw* psw, int y, int32_t ln, int irow, int crow, HDC hdc, int32_t* plnNext);
// The margin of rows [irowFirst, irowLim).
void  SwPaintMargin(Sw* psw, int irowFirst, int irowLim, HDC hdc);
void  SwRepaintLines(Sw* psw, int32_t lnFirst, int32_t lnLast);
void  SwRepaintMargin(Sw* psw);          // when flagged
void  SwRepaintAll(Sw* psw);             // through the shared off-screen bitmap when allowed
void  SwUpdateDisplay(Sw* psw, int grf);
// Every window brought up to date; the idle form stops as soon as pfnInput reports input (true).
bool  SwUpdateAllIdle(bool (*pfnInput)());
void  SwUpdateAll();
void  SwSetScale(Sw* psw, int percent);
// 0 no change mark; 1 in changed lines; 2 lines of the file were deleted just above it.
int   SwLineChangeMark(Sw* psw, int32_t ln);
// The outline glyph rectangle of a line; top and bottom -1 when the line has no row.
void  SwGlyphRect(Sw* psw, int32_t ln, RECT* prc);
int   SwBracketX(Sw* psw, int32_t ln);
bool  SwLineShowsHoverGlyph(Sw* psw, int32_t ln);
COLORREF SwGetBackColor(Sw* psw);
// The window's paint message.
void  SwOnPaint(HWND hwnd);

// The margin bitmaps, loaded once by SwLoadResources; null until then.
HBITMAP HbmpSwMark();
HBITMAP HbmpSwBookmark();
void  LoadSwMarginBitmaps();
void  FreeSwMarginBitmaps();
// The shared off-screen bitmap goes (the next full repaint makes it again).
void  FreeSwOffscreen();

// Test seams: rows formatted and painted since the count was last reset; full repaints since.
int   CSwRowsPaintedForTest();
int   CSwFullRepaintsForTest();
void  ResetSwPaintCountsForTest();
