// tooltip.h: the program's tip window (class "cor_Tip": a borderless topmost pop-up that hides
// itself) and the small markup its texts are written in, which also draws tab labels.
//
// Markup: a line feed or "<br>" breaks the line, "<hr>" draws a rule, "<f1>" "<f2>" "<f3>"
// (closed by "</f1>" ...) set the base size, the base + 2 and + 4 points, "<fmono>" the face
// "Consolas", "<b>" "<i>" bold and italic, "<c-red>" red text until "</c>". Tags match without
// regard to case; "&lt;" "&gt;" "&amp;" are the three entities; anything else is text.
// UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>

extern const wchar_t wszTipClass[];   // "cor_Tip"

// Paints a tip's client area in place of the default painter.
typedef void (*TipPainter)(HWND hwnd, HDC hdc, const char* szText, LONG_PTR data);

// Registers "cor_Tip" and the common bar classes; false when registration fails.
bool FRegisterTipClass();

const int tipLeftOfPoint = 0;   // placements of FCalcTipRect
const int tipRightOfPoint = 2;
const int tipDefault = -1;      // a quarter of the tip's width left of the point

// The tip's screen rectangle for text near (x, y), inside the work area of the nearest monitor;
// false for an empty text.
bool FCalcTipRect(const char* szText, int x, int y, int placement, RECT* prc);
// A shown tip (the caller owns it and may destroy it at any time); null for an empty text or
// when the window cannot be made.
HWND HwndShowTip(HWND hwndParent, const char* szText, int x, int y);
HWND HwndShowTipAligned(HWND hwndParent, const char* szText, int x, int y, int placement);
HWND HwndCreateTip(HWND hwndParent, const char* szText, const RECT* prc);
HWND HwndCreateTipPainted(HWND hwndParent, const char* szText, const RECT* prc, TipPainter pfn);

const int markupLabels = 0x1;   // runs draw "&x" as an underlined x and measure without the "&"

// Draws (or with fMeasure, only sets prc's right and bottom to hold) the text from prc's
// top-left in the DC's font and colour; the font and colour at entry are selected again after.
void DrawMarkupText(HDC hdc, RECT* prc, const char* szText, bool fMeasure, int options);
void MeasureMarkupText(SIZE* psize, HDC hdc, const char* szText, int options);
void DrawMarkupTextAt(HDC hdc, int x, int y, const char* szText, int options);

// One token of markup: a tag (1 "<br>" .. 16 "</c>") or a text run of at most cbTipRunMax bytes,
// cut on a character boundary.
const int cbTipRunMax = 509;
enum {
    tipTagText = 0, tipTagBr, tipTagHr, tipTagF1, tipTagF1End, tipTagF2, tipTagF2End, tipTagF3, tipTagF3End,
    tipTagMono, tipTagMonoEnd, tipTagBold, tipTagBoldEnd, tipTagItalic, tipTagItalicEnd, tipTagRed, tipTagColorEnd,
};
struct TipToken {
    int         tag;    // tipTag...
    const char* pch;    // the run (tipTagText)
    int         cb;
};
// The token at pch (which is not at the text's end) and the position after it.
const char* PchNextTipToken(const char* pch, TipToken* ptok);

// Test seam: the tip's lifetime in ms (0 restores 5000).
void SetTipLifetimeForTest(UINT ms);
