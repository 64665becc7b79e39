// format.h: the line formatter. A pass is opened for one document, output mode and device; any
// number of lines are formatted into the current record (fli.h), then the pass is closed. Passes
// nest: an inner pass saves the outer state and record and gives them back at its end. UI thread
// only; no allocation per line.
#pragma once
#include <windows.h>
#include <cstdint>
#include "display/fli.h"

struct Doc;
struct Sel;
class Lang;
struct OutlineState;
struct FontDesc;

// Quick-format kinds.
constexpr int fqmFull = 0;
constexpr int fqmLayout = 1;     // no selection marking, no guide
constexpr int fqmHeights = 3;    // line heights only: no glyph measuring, colours or fonts

// Highlight spans: sorted by line, then column.
struct HighlightSpan {
    int32_t ln;
    int32_t ich;
    int32_t cch;
    int32_t style;
};

struct HighlightSpanList {
    HighlightSpan* rgspan;   // owned, grown by HighlightSpansAdd
    int32_t        cspan;
    int32_t        cspanMax;
};

void InitHighlightSpans(HighlightSpanList* plist);
void FreeHighlightSpans(HighlightSpanList* plist);
// Inserts in order (after equal positions); false when out of memory (the list is unchanged).
bool HighlightSpansAdd(HighlightSpanList* plist, const HighlightSpan& span);
// The first entry after (ln, ich) / the last entry before it, or null.
const HighlightSpan* HighlightSpansNext(const HighlightSpanList* plist, int32_t ln, int32_t ich);
const HighlightSpan* HighlightSpansPrev(const HighlightSpanList* plist, int32_t ln, int32_t ich);

// ---- Pass control ----

// Opens a pass; gives the language of the first line (or null). A pass that cannot save the outer
// one is refused: null, the error pending, FormatPassRefused true and the outer pass untouched;
// its FormatEnd is still made and only balances the refusal.
Lang* FormatBegin(Doc* pdoc, int mode, HDC hdc, bool fMonoFontView);
void  FormatEnd();
bool  FormatPassActive();
int   FormatPassDepth();
bool  FormatPassRefused();   // the innermost FormatBegin was refused

// The saved levels nested passes keep for reuse, freed (shutdown; outside a pass).
void FormatFreePassLevels();

// A copy of the whole pass state (freed by FormatRestoreState); 1 when no pass was open, null
// when out of memory.
void* FormatSaveState();
void  FormatRestoreState(void* pv);

// Outside a pass: drop the line cache and the block-comment cache (for pdoc, or any).
void FormatForgetDoc(Doc* pdoc);
void FormatResetCache();

// ---- Settings of the open pass, valid until FormatEnd ----

// A font of its own in place of the document's base font for the rest of the pass, at 100%
// (FormatSetScale afterwards scales it). The document type's line-up flag stays.
void FormatSetBaseFont(const FontDesc* pdesc);
void FormatSetScale(int percent);
void FormatSetMinimal();
void FormatSetMetricsBand(bool fOn);
void FormatSetBackColor(uint32_t co);
void FormatSetTextColor(uint32_t co);
void FormatSetOutline(const OutlineState* poutline);
void FormatSetHighlightSpans(const HighlightSpanList* plist);
void FormatSetProbeColumn(int ich);
void FormatSetWrap(bool fOn, int dxWidth, int ichFirst);
void FormatSetLineNumbers(bool fOn);
void FormatSetCaretLine(Doc* pdoc, int32_t ln);
int32_t FormatGetCaretLine();
void FormatSetMinLineMetrics(int dyAscent, int dyDescent);
void FormatSetQuickMode(int kind);
void FormatSetForcedStyle(int style);
void FormatSetSelection(bool fOn, const Sel* psel);
void FormatSetOverrideText(const char* sz);   // null or "" ends it
// fileName at most 255 characters, suffix at most 23; rgbTypeMask 32 bytes (null: every type).
void FormatSetHtml(bool fHtml, bool fLinks, const uint8_t* rgbTypeMask, const char* szFile,
                   const char* szSuffix);

// ---- Formatting ----

// Formats one line into the current record.
void FormatDocLine(int32_t ln);
// "%7u: " for a document of more than 100000 lines, else "%5u: ".
const char* FormatLineNumberFormat(Doc* pdoc);
// The document's base font for the mode (the mono-font view's inside such a pass).
void FormatGetFont(Doc* pdoc, int mode, FontDesc* pdesc);
// Whether a line of a C-family document starts inside a block comment.
bool FormatLineStartsInComment(Doc* pdoc, int32_t ln);
// The shadow offset in pixels for a size in quarter points.
int ShadowOffsetOfSize(int qp);
