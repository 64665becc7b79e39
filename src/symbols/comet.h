// comet.h: code metrics: the eleven metrics computed from the counters the parsers gather, their
// names, the list item that offers them in dialogs, and the small bar list rows draw beside an
// item. Values and names are pure; the bar is UI thread only.
//
// Counter packings (the parsers pack the compact word, ParCMetricsWord):
//   compact, one word kept with symbols: bits 0-9 decisions, bits 10-15 branches,
//                                        bits 16-31 lines of code
//   wide, two words kept with files:     word 0 bits 0-17 decisions, bits 18-31 branches;
//                                        word 1 lines of code
//
// Metrics (index, long name, short name, value with D decisions, B branches, L lines, bar
// maximum, value format):
//   0  "None"                                        "None"     0                 300    "%u"
//   1  "Lines of Code"                               "LOC"      L                 300    "%u"
//   2  "Decision Count"                              "DC"       D                 100    "%u"
//   3  "Branch/Goto Count"                           "BC"       B                 100    "%u"
//   4  "Decision + Branch Count"                     "D+B"      D + B             200    "%u"
//   5  "Decision + Branch + LOC"                     "D+B+LOC"  D + B + L         300    "%u"
//   6  "Decision x Branch Count"                     "DxB"      D x B             10000  "%u"
//   7  "Decision Density (% of decisions / line)"    "DC%"      D x 100 / L       100    "%u%%"
//   8  "Branch Density (% of branches / line)"       "BC%"      B x 100 / L       100    "%u%%"
//   9  "Decision + Branch Density"                   "D%+B%"    (D + B) x 100 / L 100    "%u%%"
//   10 "Composite Score"                             "Score"    L + 10 B + 5 D    300    "%u"
// Densities are rounded, with L taken as 1 when it is 0 (and, in the wide form, negative).
// Values that would pass 32 bits (wide counters only) stay at 0xFFFFFFFF.
#pragma once
#include <windows.h>
#include <cstdint>

struct DlgRunState;

enum CometMetric : int {
    cometNone = 0, cometLines = 1, cometDecisions = 2, cometBranches = 3, cometDecBranch = 4,
    cometDecBranchLines = 5, cometDecTimesBranch = 6, cometDecDensity = 7, cometBranchDensity = 8,
    cometDecBranchDensity = 9, cometScore = 10,
};
const int cCometMetrics = 11;

// The metric's value; 0 for an index outside 1-10. The wide form takes the file's two words.
uint32_t CometValue(uint32_t w, int metric);
uint32_t CometValueWide(const uint32_t* rgw, int metric);   // null counters: 0
// Negative, 0 or positive: by the metric's value, then by lines of code (a - b).
int CometCompare(uint32_t a, uint32_t b, int metric);
int CometCompareWide(const uint32_t* rgwA, const uint32_t* rgwB, int metric);
// Word 0 = w, word 1 = 0 (the word is taken as it is, not repacked).
void CometWideFromWord(uint32_t w, uint32_t* rgwOut);

// The long name into sz (cb bytes, cut on a byte boundary: the names are ASCII); the empty text
// for an index outside 0-10.
void CometMetricName(int metric, char* sz, int cb);
// The index whose long name equals sz ignoring case; 0 when none (or null).
int CometMetricFromName(const char* sz);

// Dialog procedure of a list item offering the metrics: message 11 puts the long name of row p2
// as a length-prefixed text at p1 (the empty text for a row outside 0-10), message 12 gives 11;
// every other message gives 0.
int32_t CometMetricListProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2);

// ---- The bar ----
// A bar is a label column of two lines (the short name, the value) followed by a box whose
// left part is filled in proportion to the value over the metric's bar maximum.
struct CometBar {
    HDC      hdc;           // drawn on; null once ended
    HFONT    hfont;         // the texts' font
    bool     fOwnFont;      // made by CometBarBegin, deleted by CometBarEnd
    int      dxBox, dyBox;  // the box's size; 0 or less: only the labels are drawn
    int      dyLine;        // the font's line height: the value's line is this far below the name's
    COLORREF rgbText;       // texts and the box's outline
    COLORREF rgbFill;       // the filled part
    // What CometBarBegin found in the device, put back by CometBarEnd.
    HGDIOBJ  hfontPrev;
    int      bkModePrev;
    UINT     alignPrev;
    COLORREF rgbTextPrev;
};

// Sets the device up for bars: the font (null: "Arial" at percentHeight x 40 / 100 quarter
// points, rounded, kept within 2-1000 and made for the printer when hdc is one), transparent
// background, left-aligned text and the text colour; remembers what it replaced.
void CometBarBegin(CometBar* pbar, HDC hdc, HFONT hfont, int dxBox, int dyBox, COLORREF rgbFill,
                   COLORREF rgbText, int percentHeight);
// Puts the device's settings back and deletes a font Begin made. A second call does nothing.
void CometBarEnd(CometBar* pbar);
// Lays out and draws one bar at x, y for a symbol's compact word or a file's wide counters; the
// box in *prcBox (may be null): x + the label column's width, y, and the bar's box size. The
// filled part is dxBox x value / bar maximum, rounded, at most dxBox.
void CometDrawBar(CometBar* pbar, uint32_t w, int metric, int x, int y, RECT* prcBox);
void CometDrawBarWide(CometBar* pbar, const uint32_t* rgw, int metric, int x, int y, RECT* prcBox);
