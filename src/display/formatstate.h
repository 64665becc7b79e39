// formatstate.h: the pass state the formatter (format.cpp) and the layout of a line (fli.cpp)
// share, and the seams through which symbol knowledge and fonts reach them. Inside the display
// layer only.
#pragma once
#include <windows.h>
#include <cstdint>
#include "display/fli.h"
#include "display/format.h"
#include "display/formatsym.h"

struct FontInfo;
class Lang;

constexpr int cFormatDeclsMax = 60;
constexpr int cchFormatMarkerMax = 15;

struct FormatDecl {
    int32_t ich;     // source column
    int32_t cch;
    int32_t style;
};

struct FormatLinkTarget {
    int32_t ln;                   // 0-based line of the target, -1 none
    char    szFile[cchFliLinkFile];
};

// The whole pass state, copied whole when passes nest.
struct FormatState {
    int32_t  percentScale;     // text scale, 100 default
    Doc*     pdoc;
    int32_t  mode;             // fliMode...
    HDC      hdcTarget;
    HDC      hdcMeasure;
    bool     fOwnMeasure;      // hdcMeasure was made for this pass
    HGDIOBJ  hfontMeasureOld;  // selected in hdcMeasure before the pass
    HGDIOBJ  hfontTargetOld;

    // Switches copied at pass start
    bool fPlain;
    bool fVisibleTabs;
    bool fVisibleSpaces;
    bool fSubstOn;             // operator substitutions (master switch and not minimal)
    bool fRefLookups;
    bool fQualifyMembers;
    bool fQualifyFunctions;
    bool fFuncStyles;
    bool fInactiveStyle;
    bool fColorOnly;
    bool fNoColor;
    bool fNoShadows;
    bool fParenScale;
    bool fSmallFont;           // the base font is too small for decorations
    bool fMonoView;
    bool fBand;                // code-metrics band
    bool fNoRefStyles;         // minimal pass: names keep their classifier styles

    StyleState ssBase;
    uint32_t genStyles;        // changes with every new base state: folded styles are kept by it
    int32_t  dxAvgChar;
    int32_t  dxMonoUnit;       // one monospace column
    int32_t  dxTabMono;        // tab spacing in monospace pixels
    int32_t  dxTab;            // tab width in pixels
    int32_t  dyBaseAscent;
    int32_t  dyBaseDescent;
    int32_t  dyBaseLine;       // base font height
    int32_t  xGuide;           // right-margin guide, -1 none
    HPEN     hpenGuide;        // owned by the pass

    // Per-line style state
    StyleState ssCur;
    int32_t  styleCur;         // -1: the base state
    FontInfo* pfiCur;
    bool     fCurSelected;

    // Language of the line and its switches
    int32_t  ilangLine;        // -1 none yet
    Lang*    plangLine;
    bool     fLangSubst;
    bool     fLangFuncStyles;
    bool     fEndBrace;
    char     szMarker[cchFormatMarkerMax + 1];   // special-comment marker, "" none

    // Selection
    bool     fSelection;
    int32_t  lnSelPart;        // first partial line, -1 none
    int32_t  ichSelPartFrom;
    int32_t  ichSelPartTo;
    int32_t  lnWholeFirst;     // wholly selected lines [first, last], first > last for none
    int32_t  lnWholeLast;
    int32_t  lnSelTail;        // last partial line, -1 none
    int32_t  ichSelTail;
    uint32_t coSelText;
    uint32_t coSelBack;

    // Declarations of the line
    int32_t    cDecls;
    FormatDecl rgdecl[cFormatDeclsMax];
    FormatLinkTarget linkPending;
    int32_t    lnLineSym;      // the line being styled and its source text, for the symbol rules
    const char* szLineSym;
    FormatSymState sym;        // symbol styling's caches (formatsym.h)
    int32_t    cbHtmlReserve;  // raw HTML bytes the line's anchor and accepted links will take

    // Settings of the pass
    bool     fTextColorSet;
    bool     fBackColorSet;
    uint32_t coTextSet;
    uint32_t coBackSet;
    const OutlineState* poutline;
    const HighlightSpanList* pspans;
    int32_t  ichProbe;
    bool     fWrap;
    int32_t  dxWrap;
    int32_t  ichWrapFirst;
    bool     fLineNumbers;
    Doc*     pdocCaret;
    int32_t  lnCaret;
    int32_t  dyMinAscent;
    int32_t  dyMinDescent;
    int32_t  quick;            // fqm...
    int32_t  styleForced;      // -1 none
    bool     fOverride;
    char     szOverride[cbSlnText];
    bool     fHtml;
    bool     fLinks;
    uint8_t  rgbTypeMask[32];
    char     szHtmlFile[cchFliLinkFile];
    char     szHtmlSuffix[24];

    // Line to line
    int32_t  lnPrev;           // the line formatted last in this pass, -1 none
    uint16_t stateCarried;     // lexer state at the start of lnPrev + 1
    Doc*     pdocPrev;
};

FormatState* PfsCur();

// ---- Seams: symbol knowledge (formatsym.h by default) and fonts. Tests install doubles. ----

struct FormatSymbolHooks {
    // Calls FormatAddDeclaration for each symbol declared on the line.
    void (*pfnCollectDecls)(Doc* pdoc, int32_t ln);
    // The reference style of the identifier at (ln, ich), -1 none; may fill a link target.
    int (*pfnRefStyle)(Doc* pdoc, int32_t ln, int ich, const char* pch, int cch, FormatLinkTarget* plink);
    // The innermost symbol holding (ln, ich): start line, line count, type and display name.
    bool (*pfnEnclosing)(Doc* pdoc, int32_t ln, int ich, int32_t* plnStart, int32_t* pcln, int* ptt,
                         char* szName, int cchName);
};
// Null restores the built-in hooks.
void SetFormatSymbolHooks(const FormatSymbolHooks* phooks);
// False when the line holds 60 declarations already.
bool FormatAddDeclaration(int ich, int cch, int style);
// A link entry of the current record: its index, or -1 when the line holds 100 links or the raw
// HTML buffer has no room for it.
int FormatAddLink(const FormatLinkTarget* ptarget);

struct FormatFontHooks {
    FontInfo* (*pfnFont)(int device, const FontDesc* pdesc);
    int (*pfnExtent)(HDC hdc, const FontInfo* pfi, const char* pch, int cb);   // one UTF-8 sequence
};
void SetFormatFontHooks(const FormatFontHooks* phooks);   // null: the font cache and the device
FontInfo* PfiFormatFont(int device, const FontDesc* pdesc);
int DxFormatExtent(HDC hdc, const FontInfo* pfi, const char* pch, int cb);

// Bytes of the raw anchor a line with declarations gets in an HTML pass with links.
int CbFliAnchor(int32_t ln);
// Backward scans the block-comment question made so far.
int FormatCommentScans();

// Appends raw HTML to the record's buffer; false (nothing added) when it does not fit.
bool FFliAppendRawHtml(Fli* pfli, const char* pch, int cb);

// The layout phase: the record's runs into operations and widths, wrap, heights and the guide.
// False when the operation list overflowed (the caller formats the line plain).
bool FFliLayoutLine(Fli* pfli, FormatState* pfs);
// A new generation of folded styles: after the base state or the style sheet changed.
void FormatNewStyleGeneration(FormatState* pfs);
// Back to the base state (colours, font, style).
void FormatResetLineStyle(FormatState* pfs);
