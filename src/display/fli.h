// fli.h: the formatted line. The formatter turns one document line into one record: the shown
// text, its runs of one style each, display operations and one advance per shown glyph. There is
// one current record; each formatted line replaces it, and a caller that needs a line later
// copies the whole record (it holds no pointers into formatter state, only handles that live as
// long as the font and pen caches).
//
// In memory only, never stored: operation values are pointer-sized so that a font or pen handle
// is kept whole in the 64-bit build.
#pragma once
#include <windows.h>
#include <cstdint>
#include "doc/sln.h"
#include "toolbox/font.h"

struct Doc;

// ---- Style state ----

// Decorations word: bits 0-2 underline kind, 3-5 border kind, bit 7 inverse.
constexpr uint32_t grfDecoUnderline = 0x07;
constexpr uint32_t grfDecoBorder = 0x38;
constexpr uint32_t grfDecoInverse = 0x80;
inline int UnderlineOfDeco(uint32_t grf) { return static_cast<int>(grf & 7); }
inline int BorderOfDeco(uint32_t grf) { return static_cast<int>((grf >> 3) & 7); }
inline bool FInverseOfDeco(uint32_t grf) { return (grf & grfDecoInverse) != 0; }

// Colours in force and the font: 13 words.
struct StyleState {
    uint32_t grfDeco;    // grfDeco... bits
    uint32_t coText;     // RGB, red in the low byte
    uint32_t coBack;
    uint32_t coShadow;   // low 24 bits RGB, high 8 bits the shadow offset in pixels
    FontDesc desc;       // flags (bold, italic, strikethrough, fixed white space), size, face, charset
};
static_assert(sizeof(StyleState) == 52, "StyleState is 13 words");

inline uint32_t RgbOfShadow(uint32_t co) { return co & 0xFFFFFF; }
inline int DxShadowOffset(uint32_t co) { return static_cast<int>(co >> 24); }

// ---- Display operations ----

constexpr uint32_t fopEnd = 0;
constexpr uint32_t fopText = 2;          // value: low 16 bits display length, high 16 glyph count
constexpr uint32_t fopTextColor = 3;
constexpr uint32_t fopBackColor = 4;
constexpr uint32_t fopShadowColor = 5;   // RGB with the offset in the high byte (0: no shadow)
constexpr uint32_t fopFont = 6;          // value: HFONT
constexpr uint32_t fopBorder = 7;        // kind from here, 0 none, 1-4
constexpr uint32_t fopUnderline = 8;     // kind from here, 0 none, 1-4
constexpr uint32_t fopInverse = 9;       // 1 on, 0 off (the formatter folds inverse into the colours instead)
constexpr uint32_t fopPen = 10;          // drawing list: value HPEN
constexpr uint32_t fopMoveTo = 11;       // drawing list: low 16 bits x, high 16 y (from the line's left and top)
constexpr uint32_t fopLineTo = 12;
constexpr uint32_t fopPrefixEnd = 13;    // tab stops measure from here (painters ignore it)
constexpr uint32_t fopExtraAdvance = 15; // pixels added before the next glyph
constexpr uint32_t fopHtmlSpan = 16;     // HTML passes: open a span for a style index
constexpr uint32_t fopHtmlRaw = 17;      // HTML passes: copy this many bytes of the raw-text buffer

struct FliOp {
    uint32_t  code;    // fop...
    uintptr_t value;   // pointer-sized: handles are held whole
};

inline uintptr_t TextOpValue(int cch, int cglyph)
{
    return static_cast<uintptr_t>((static_cast<uint32_t>(cch) & 0xFFFF) | ((static_cast<uint32_t>(cglyph) & 0xFFFF) << 16));
}
inline int CchOfTextOp(const FliOp& op) { return static_cast<int>(op.value & 0xFFFF); }
inline int CglyphOfTextOp(const FliOp& op) { return static_cast<int>((op.value >> 16) & 0xFFFF); }
inline uintptr_t PointOpValue(int x, int y)
{
    return static_cast<uintptr_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}
inline int XOfPointOp(const FliOp& op) { return static_cast<int16_t>(op.value & 0xFFFF); }
inline int YOfPointOp(const FliOp& op) { return static_cast<int16_t>((op.value >> 16) & 0xFFFF); }
inline HFONT HfontOfOp(const FliOp& op) { return reinterpret_cast<HFONT>(op.value); }
inline HPEN HpenOfOp(const FliOp& op) { return reinterpret_cast<HPEN>(op.value); }

// ---- Runs ----

constexpr uint16_t grfRunKind = 0x000F;
constexpr uint16_t runkText = 0;
constexpr uint16_t runkPrefixEnd = 1;
constexpr uint16_t runkLinkStart = 3;
constexpr uint16_t runkLinkEnd = 4;
constexpr uint16_t grfRunParenScale = 0x0010;   // parenthesis scaling applies
constexpr uint16_t grfRunDepth = 0x3FE0;        // bits 5-13: parenthesis depth or link index
constexpr int      shiftRunDepth = 5;
constexpr uint16_t grfRunContinued = 0x4000;    // continuation of a run that was split
constexpr uint16_t grfRunSelected = 0x8000;

struct FliRun {
    uint16_t grf;            // grfRun... and the kind
    uint16_t cglyph;         // advance widths this run produced
    uint16_t style;          // style index
    uint16_t styleOverlay;   // 0 for none
    uint16_t cchDisplay;     // characters of the display text
    uint16_t cchSource;      // characters of the document line it stands for (0: inserted text)
};

inline int KindOfRun(const FliRun& run) { return run.grf & grfRunKind; }
inline int DepthOfRun(const FliRun& run) { return (run.grf & grfRunDepth) >> shiftRunDepth; }

// ---- The record ----

constexpr int cFliOpsMax = 999;       // operations, end markers and drawing list included
constexpr int cFliWidthsMax = 4092;
constexpr int cFliRunsMax = 997;
constexpr int cbFliHtmlRaw = 4096;
constexpr int cFliLinksMax = 100;
constexpr int cchFliLinkFile = 256;

constexpr int fliModeScreen = 0;
constexpr int fliModePrinter = 1;

struct FliLink {
    int32_t ln;                        // target line, 0-based
    char    szFile[cchFliLinkFile];    // target file name
};

struct Fli {
    // Header
    int32_t mode;          // fliMode...
    Doc*    pdoc;
    int32_t ln;
    int32_t lnNext;        // line + 1, or the first line after a collapsed block
    int32_t ichProbe;      // source column whose style was asked for, -1 none
    int32_t dxTotal;       // x extent of the line in pixels (prefix included)
    int32_t dyLine;        // band + space below + space above + descent + ascent
    int32_t dyAscent;
    int32_t dyDescent;
    int32_t dyAbove;
    int32_t dyBelow;
    int32_t dyBand;        // metrics band height (0 without a band)
    StyleState ssInit;     // in force at the line start

    // Display operations: a list ended by fopEnd, then, when fDrawOps, a drawing list ended by fopEnd.
    int32_t cop;           // operations before the first end marker
    FliOp   rgop[cFliOpsMax];
    bool    fDrawOps;

    // One advance per shown glyph (a double-byte pair gives its width and 0).
    int32_t cdx;
    int32_t rgdx[cFliWidthsMax];

    Sln slnDisplay;        // the text as shown, UTF-8

    // Probe result
    StyleState ssProbe;
    int32_t styleProbe;    // -1 when no run held the probe column

    int32_t crun;
    FliRun  rgrun[cFliRunsMax];

    // Line extras
    int32_t  dxPrefix;        // width of the line-number prefix
    bool     fKeepWithNext;   // style property KeepWithNextLine
    int32_t  cchSourceLine;   // length of the document line
    uint32_t coBaseBack;
    uint32_t coBaseText;
    int32_t  ichFirst;        // first source character shown (printed continuations)
    int32_t  cchConsumed;     // source characters consumed
    int32_t  cchLeft;         // source characters left after a wrap (0 when the line ended)
    uint16_t stateEnd;        // lexer state at the line end
    bool     fEndsInRange;    // the line ends inside a multi-line construct

    // HTML
    int32_t cbHtmlRaw;
    char    rgbHtmlRaw[cbFliHtmlRaw];
    int32_t clink;
    FliLink rglink[cFliLinksMax];
    int32_t styleHtmlOpen;    // style of the span open at the line end, -1 none (carried across lines)

    bool     fVisibleTabs;
    bool     fVisibleSpaces;
    int32_t  cchTrailing;     // source characters shown after the document text (the appended blank)
    bool     fBand;           // metrics band shown
    uint32_t rgmetric[2];     // the band's two metric words
};

// The current record: the last line formatted.
Fli* PfliCur();

// The source length of the runs before irun.
int IchSourceOfRun(const Fli* pfli, int irun);
// The display offset of the runs before irun.
int IchDisplayOfRun(const Fli* pfli, int irun);
