// swscroll.h: scrolling a source window by rows and pixels (blitting what stays on screen),
// linked windows, the scroll bars and the wheel, and bringing lines and the caret into view.
// UI thread only.
#pragma once
#include "display/sw.h"
#include <windows.h>
#include <cstdint>

// ---- Measuring ----
int32_t DyOfLines(Sw* psw, int32_t lnFrom, int32_t* pn, int32_t* prows);
int32_t LinesForPixels(Sw* psw, int32_t lnFrom, int32_t* pdy, int32_t* prows);
int32_t DyOfLineRange(Sw* psw, int32_t a, int32_t b);
int32_t DxMaxRowWidthFrom(Sw* psw, int32_t irow);
int32_t DxScrollRange(Sw* psw);

// ---- Scrolling ----
void SwScrollBy(Sw* psw, int32_t n);
void SwScrollByEx(Sw* psw, int32_t n);
void SwScrollLines(Sw* psw, int32_t n);
void SwScrollLinesEx(Sw* psw, int32_t n);
void SwSmoothScrollLines(Sw* psw, int32_t n);
void SwScrollH(Sw* psw, int32_t dx);
void SwScrollHLinked(Sw* psw, int32_t dx);
void SwScrollRows(Sw* psw, int32_t irow, int32_t n, bool fSetTop);
void SwTrimRowsAtBottom(Sw* psw);
// Brings the line into view; fRedraw scrolls on screen, else only the top moves (repainted
// later). Nonzero.
int  SwScrollToLine(Sw* psw, int32_t ln, bool fRedraw);
void SwEnsureLineVisible(Sw* psw, int32_t ln);
void SwEnsureLinesVisible(Sw* psw, int32_t ln, int32_t cln, bool fRedraw);
void SwEnsureXVisible(Sw* psw, int32_t ln, int ich);
void SwEnsurePosVisible(Sw* psw, int32_t ln, int ich);
void CurSwScrollToCaret();
void SwScrollToLineEx(Sw* psw, int32_t ln);
void SwShowCaretAt(Sw* psw, int32_t ln, int ich);
// The scroll nesting count: raised around paging and wheel scrolling.
void RaiseScrollNesting();
void LowerScrollNesting();
int  ScrollNesting();

// ---- Scroll bars and the wheel ----
// The visible lines of the document (plain count while nothing is collapsed).
int32_t SwVisibleLineCount(Sw* psw);
void SwUpdateScrollBars(Sw* psw, bool fRange);
void SwUpdateScrollBarsEx(Sw* psw, bool fRange);
// Returns true when the message counts as handled.
bool SwOnVScrollCode(Sw* psw, int code, int32_t pos);
bool SwOnVScroll(HWND hwnd, WPARAM wParam, HWND hwndControl);
void SwOnHScroll(HWND hwnd, int code, int32_t pos, HWND hwndControl);
void SwOnMouseWheel(HWND hwnd, WPARAM wParam, LPARAM lParam);

// ---- Small setters ----
void SwSetSelRecord(Sw* psw, const Sel* psel);
void SwSetReadOnlyView(Sw* psw, bool f);
void SwSetMouseSel(Sw* psw, bool f);
// Test seam: the wheel's lines per notch (WHEEL_PAGESCROLL page-wise); ClearWheelLinesForTest asks the
// system again.
void SetWheelLinesForTest(int n);
void ClearWheelLinesForTest();
