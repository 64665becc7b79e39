// fli.cpp: the current formatted-line record and the last phase of formatting a line: runs into
// display operations and advance widths, word wrap, heights and the right-margin guide.
#include "display/fli.h"
#include "display/formatstate.h"
#include "display/stylesheet.h"
#include "shell/applyopts.h"
#include "toolbox/font.h"
#include "toolbox/screen.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The record PfliCur hands out. FormatAddLink stores links in it before layout, while
// FFliLayoutLine works on whichever record it is given, so links show up only when that is the
// same one.
Fli g_fli;

constexpr int cGuideSlots = 5;   // end marker, pen, move, line, end marker

// Only the space and the tab are blank here; a no-break space counts as text for wrapping and
// alignment.
bool FBlankCh(char ch) { return ch == ' ' || ch == '\t'; }

// The folded properties of one run.
struct RunStyle {
    StyleState ss;
    // 0 leaves the text alone, 1 to 4 are the modes of ApplyCapitals; a 5 gets through the fold
    // but changes nothing there.
    int capitals;
    // Added to the width of single-byte glyphs only; tabs, UTF-8 sequences and double-byte pairs
    // do not get it.
    int dxCharSpacing;
    int dyAbove;
    int dyBelow;
    // A floor for the line's descent, not an addition to it.
    int dyMinDescent;
    bool fKeep;
    // FoldRunStyle leaves it null; the cached path fills it in, and ApplyRunStyle looks the font
    // up itself when it is null.
    FontInfo* pfi;   // the font of ss, when known
};

// The running state of one FFliLayoutLine call. The helpers change it together with the record and
// the FormatState, so whatever a run may alter here must also be in Snapshot.
struct Layout {
    Fli* pfli;
    FormatState* pfs;
    // Measured from the end of the prefix, so the position on the output line is dxPrefix + x.
    int x;
    // Where the next glyph would stand if each cell were dxMonoUnit wide; the real widths do not
    // enter into it.
    int xMono;
    // Stays set once an operation was refused. The helpers can therefore ignore the result of
    // FAddOp, and FFliLayoutLine tests the flag after a run.
    bool fOverflow;
    bool fLastNonBlank;   // the glyph before the next is not blank
    int idxLastGlyph;     // its width entry, -1 none
    unsigned char chLast;
    // MonoSpaces
    bool fMonoSpaces;     // the line qualifies: its tabs and double blanks outnumber its single gaps
    int idxBlankFirst;    // width entry of the first blank since the last non-blank
    int cBlanks;          // blanks since the last non-blank
    bool fBlanksAfterStop;   // they follow ". "
};

// Tabs and runs of two or more blanks against single blanks between words.
bool FMonoSpacesLine(const char* pch, int cch)
{
    // "a   = b" has one wide gap and one single gap, so it qualifies; "a  = b c" has one against
    // two and does not. Each tab counts on its own, and a single blank at either end of the line
    // counts for neither side.
    int cAligned = 0, cSingle = 0;
    for (int i = 0; i < cch; ++i) {
        if (pch[i] == '\t') {
            ++cAligned;
        } else if (pch[i] == ' ') {
            int j = i;
            while (j < cch && pch[j] == ' ')
                ++j;
            if (j - i >= 2)
                ++cAligned;
            else if (i > 0 && j < cch)
                ++cSingle;
            // The loop's own step then lands on the first character after the blanks.
            i = j - 1;
        }
    }
    return cAligned > 0 && cAligned >= cSingle;
}

// Puts the glyph that follows the blanks at its monospace column by narrowing or widening them.
void AlignAfterBlanks(Layout* pl, int xColumn)
{
    Fli* pfli = pl->pfli;
    // Negative when the text already reaches past its column, positive when it falls short.
    int delta = xColumn - pl->x;
    int n = pl->cBlanks;
    if (delta < 0) {
        // Width is taken from the last blank backwards and no blank goes below zero. With x 50,
        // column 44 and two blanks of 4, the last gives 4 and the first 2. If the blanks run out,
        // the glyph stays right of its column.
        for (int j = pl->idxBlankFirst + n - 1; j >= pl->idxBlankFirst && delta < 0; --j) {
            int take = std::min(pfli->rgdx[j], -delta);
            pfli->rgdx[j] -= take;
            delta += take;
            pl->x -= take;
        }
    } else if (delta > 0) {
        if (pl->pfs->quick == fqmLayout || pl->pfs->fVisibleSpaces) {
            // The running quotients spread the remainder without losing a pixel: delta 5 over 3
            // blanks adds 1, 2 and 2.
            for (int k = 0; k < n; ++k)
                pfli->rgdx[pl->idxBlankFirst + k] += delta * (k + 1) / n - delta * k / n;
        } else {
            pfli->rgdx[pl->idxBlankFirst + n - 1] += delta;
        }
        pl->x += delta;
    }
}

// cop does not count the end marker. A refused operation leaves the list as it was.
bool FAddOp(Layout* pl, uint32_t code, uintptr_t value)
{
    Fli* pfli = pl->pfli;
    // Room stays for the end marker.
    if (pfli->cop >= cFliOpsMax - 1) {
        pl->fOverflow = true;
        return false;
    }
    pfli->rgop[pfli->cop++] = FliOp{code, value};
    return true;
}

// Grows the last operation when it is text too, so neighbouring runs with nothing between them
// become one. Both counts share one value as 16-bit halves, hence the 0xFFFF limit, past which a
// new operation starts.
void AddTextOp(Layout* pl, int cch, int cglyph)
{
    Fli* pfli = pl->pfli;
    if (pfli->cop > 0 && pfli->rgop[pfli->cop - 1].code == fopText) {
        FliOp& op = pfli->rgop[pfli->cop - 1];
        int cchNew = CchOfTextOp(op) + cch;
        int cglyphNew = CglyphOfTextOp(op) + cglyph;
        if (cchNew <= 0xFFFF && cglyphNew <= 0xFFFF) {
            op.value = TextOpValue(cchNew, cglyphNew);
            return;
        }
    }
    FAddOp(pl, fopText, TextOpValue(cch, cglyph));
}

bool FGrey(uint32_t co)
{
    int r = co & 0xFF, g = (co >> 8) & 0xFF, b = (co >> 16) & 0xFF;
    // Any two channels may differ by at most 10: 80, 85, 90 is grey, but 80, 88, 96 is not,
    // because its ends are 16 apart.
    return abs(r - g) <= 10 && abs(g - b) <= 10 && abs(r - b) <= 10;
}

int MinSpaceOfBorder(int kind)
{
    switch (kind) {
    case 1: case 3: return 2;
    case 2: return 4;
    case 4: return 3;
    default: return 0;
    }
}

int MinDescentOfUnderline(int kind)
{
    switch (kind) {
    case 1: return 2;
    case 2: return 4;
    case 3: case 4: return 3;
    default: return 0;
    }
}

// The property list of a run: its style (in mono font view only the colours, inverse and
// strikethrough, then style 106), parenthesis scaling and the overlay on top.
const StyleProps* PpropsOfRun(const FormatState* pfs, const FliRun& run, uint8_t* rgbOut)
{
    StyleSheet* psheet = PCurStyleSheet();
    if (!psheet)
        return nullptr;
    uint8_t rgbRes[cbStylePropsMax];
    // The list returned lives in the caller's rgbOut, which must outlast its use. rgbRes is only
    // scratch space, overwritten by each resolve after the previous result has been copied or
    // merged.
    StyleProps* pprops = reinterpret_cast<StyleProps*>(rgbOut);
    uint32_t cb = cbStylePropsEmpty;
    InitStyleProps(pprops);
    const StyleProps* pres = PResolveStyle(psheet, run.style, reinterpret_cast<StyleProps*>(rgbRes));
    if (pfs->fMonoView) {
        CopyStylePropsMasked(pprops, &cb, pres,
                             (1u << sptTextColor) | (1u << sptBackColor) | (1u << sptInverse) | (1u << sptStrikethrough));
        FMergeStyleProps(pprops, &cb, PResolveStyle(psheet, 106, reinterpret_cast<StyleProps*>(rgbRes)), false);
    } else {
        FCopyStyleProps(pprops, &cb, pres);
    }
    if (run.style == styParens && (run.grf & grfRunParenScale) && pfs->fParenScale) {
        StylePropBuf buf;
        // The scale grows by 15 percent for each level of depth: depth 2 gives 130.
        FMergeStyleProp(pprops, &cb, MakeStyleProp(&buf, sptScale, static_cast<uint32_t>(DepthOfRun(run) * 15 + 100)), false);
    }
    if (run.styleOverlay != 0)
        FMergeStyleProps(pprops, &cb, PResolveStyle(psheet, run.styleOverlay, reinterpret_cast<StyleProps*>(rgbRes)), false);
    return pprops;
}

void FoldRunStyle(const FormatState* pfs, const FliRun& run, RunStyle* prs)
{
    StyleState& ss = prs->ss;
    // The fold starts from the base state and not from the current one, so its result does not
    // depend on the runs before it. The cache by style index relies on this.
    ss = pfs->ssBase;
    prs->capitals = 0;
    prs->dxCharSpacing = 0;
    prs->dyAbove = prs->dyBelow = prs->dyMinDescent = 0;
    prs->fKeep = false;
    prs->pfi = nullptr;
    uint8_t rgb[cbStylePropsMax];
    const StyleProps* pprops = PpropsOfRun(pfs, run, rgb);
    int qpBase = pfs->ssBase.desc.qpSize;
    for (const StyleProp* p = pprops ? PFirstStyleProp(pprops) : nullptr; p && TypeOfStyleProp(p) != sptEnd;
         p = PNextStyleProp(p)) {
        uint32_t type = TypeOfStyleProp(p);
        uint32_t val = ValueOfStyleProp(p);
        if (type & sptDead)
            continue;
        // With fColorOnly just the two colours get through, except for style 19, which keeps its
        // other properties as well.
        if (pfs->fColorOnly && type != sptTextColor && type != sptBackColor && run.style != 19)
            continue;
        // Without colour, greys still pass, so a style may yet darken or lighten its text.
        if (pfs->fNoColor && (type == sptTextColor || type == sptBackColor) && !FGrey(val & 0xFFFFFF))
            continue;
        auto setFlag = [&](uint8_t grf) {
            // A zero value clears the bit, which lets a style switch off bold or italic that the
            // base state has.
            ss.desc.grfStyle = static_cast<uint8_t>(val ? ss.desc.grfStyle | grf : ss.desc.grfStyle & ~grf);
        };
        switch (type) {
        case sptTextColor: ss.coText = val & 0xFFFFFF; break;
        case sptBackColor: ss.coBack = val & 0xFFFFFF; break;
        case sptBold: setFlag(grfFontBold); break;
        case sptItalic: setFlag(grfFontItalic); break;
        case sptStrikethrough: setFlag(grfFontStrikeout); break;
        case sptFixedWhiteSpace: setFlag(grfFontMonoLayout); break;
        case sptFontName: {
            char sz[cchStyleNameMax + 1];
            GetStylePropText(p, sz);
            snprintf(ss.desc.szFace, sizeof(ss.desc.szFace), "%.30s", sz);
            ss.desc.bPitchFamily = static_cast<uint8_t>(val & 0xFF);
            ss.desc.bCharSet = static_cast<uint8_t>((val >> 16) & 0xFF);
            break;
        }
        case sptFontSizeQps: {
            // A value with its top bit set is read as negative and becomes 0; the floor of 2 below
            // then keeps the size above zero. Size 48 at percentScale 75 becomes 36.
            int qp = static_cast<int>(val) < 0 ? 0 : static_cast<int>(std::min<uint32_t>(val, 0xFFFF));
            if (pfs->percentScale != 100)
                qp = qp * pfs->percentScale / 100;
            ss.desc.qpSize = static_cast<uint16_t>(std::clamp(qp, 2, 0xFFFF));
            break;
        }
        case sptScale: {
            int pct = static_cast<int>(val) < 0 ? 0 : static_cast<int>(std::min<uint32_t>(val, 1000));
            // Taken from the base size, not from the size reached so far, so scales do not
            // compound and a font size earlier in the list is replaced. Base 40 at 130 percent
            // gives 52.
            ss.desc.qpSize = static_cast<uint16_t>(std::clamp(qpBase * pct / 100, 2, 0xFFFF));
            break;
        }
        case sptUnderline: {
            int kind = val > 4 ? 0 : static_cast<int>(val);
            ss.grfDeco = (ss.grfDeco & ~grfDecoUnderline) | static_cast<uint32_t>(kind);
            prs->dyMinDescent = std::max(prs->dyMinDescent, MinDescentOfUnderline(kind));
            break;
        }
        case sptBorder: {
            int kind = val > 4 ? 0 : static_cast<int>(val);
            // The underline kind sits in the lowest bits and the border kind three bits up, so
            // each is masked out and replaced without touching the other.
            ss.grfDeco = (ss.grfDeco & ~grfDecoBorder) | (static_cast<uint32_t>(kind) << 3);
            prs->dyAbove = std::max(prs->dyAbove, MinSpaceOfBorder(kind));
            prs->dyBelow = std::max(prs->dyBelow, MinSpaceOfBorder(kind));
            break;
        }
        case sptInverse: ss.grfDeco = val ? (ss.grfDeco | grfDecoInverse) : (ss.grfDeco & ~grfDecoInverse); break;
        case sptShadowColor:
            if (!pfs->fNoShadows)
                ss.coShadow = (ss.coShadow & 0xFF000000u) | (val & 0xFFFFFF);
            break;
        // The value is a percentage of the base line height, capped at 1000: 50 with dyBaseLine 16
        // asks for 8 pixels. The largest request in the list wins.
        case sptSpaceAbove: prs->dyAbove = std::max(prs->dyAbove, pfs->dyBaseLine * static_cast<int>(std::min<uint32_t>(val, 1000)) / 100); break;
        case sptSpaceBelow: prs->dyBelow = std::max(prs->dyBelow, pfs->dyBaseLine * static_cast<int>(std::min<uint32_t>(val, 1000)) / 100); break;
        case sptCharSpacing: prs->dxCharSpacing = pfs->dxMonoUnit * static_cast<int>(std::min<uint32_t>(val, 1000)) / 100; break;
        case sptCapitals: prs->capitals = val > 5 ? 0 : static_cast<int>(val); break;
        // Style 0 cannot ask for this, whatever its properties say.
        case sptKeepWithNextLine: prs->fKeep = val != 0 && run.style != 0; break;
        default: break;
        }
    }
    // Inverse is carried out on the colours: the painter never inverts again.
    if (ss.grfDeco & grfDecoInverse) {
        ss.coText ^= 0xFFFFFF;
        ss.coBack ^= 0xFFFFFF;
        ss.grfDeco &= ~grfDecoInverse;
    }
    // This comes after the inverse step so that a selected run shows the plain selection colours
    // even when its style is inverse.
    if (run.grf & grfRunSelected) {
        ss.coText = pfs->coSelText;
        ss.coBack = pfs->coSelBack;
    }
    uint32_t coShadow = ss.coShadow & 0xFFFFFF;
    // A shadow in the base background colour would not show, so it gets offset 0 and takes no room
    // below the line.
    int dxShadow = (!pfs->fNoShadows && coShadow != (pfs->ssBase.coBack & 0xFFFFFF)) ? ShadowOffsetOfSize(ss.desc.qpSize) : 0;
    // The top byte carries the offset in pixels and the low three bytes the colour, so a single
    // comparison in ApplyRunStyle notices a change of either.
    ss.coShadow = coShadow | (static_cast<uint32_t>(std::min(dxShadow, 255)) << 24);
}

// A blank measured in another font than the base one would shift the columns after it.
bool FSameFont(const FontDesc& a, const FontDesc& b)
{
    return a.grfStyle == b.grfStyle && a.qpSize == b.qpSize && FEqualFontDesc(&a, &b);
}

// Folded styles of plain runs (no overlay, not selected, not scaled), by style index, for the
// pass generation that made them.
constexpr int cStylesFolded = 512;
struct FoldedStyle {
    uint32_t gen;
    RunStyle rs;
};
FoldedStyle g_rgfolded[cStylesFolded];

void FoldRunStyleCached(const FormatState* pfs, const FliRun& run, RunStyle* prs)
{
    // An overlay, a selection or a scaled parenthesis makes the result depend on more than the
    // style index, so such runs must not use or fill a slot.
    bool fPlainRun = run.style < cStylesFolded && run.styleOverlay == 0 && !(run.grf & grfRunSelected) &&
                     !(run.style == styParens && (run.grf & grfRunParenScale));
    if (!fPlainRun) {
        FoldRunStyle(pfs, run, prs);
        return;
    }
    FoldedStyle& f = g_rgfolded[run.style];
    // The slots start with gen 0, so a pass generation of 0 has to fold again each time, or an
    // empty slot would pass for a folded one. The flags, colours and fonts of the pass must not
    // change without a new genStyles, or old results stay in use.
    if (f.gen != pfs->genStyles || pfs->genStyles == 0) {
        FoldRunStyle(pfs, run, &f.rs);
        f.rs.pfi = PfiFormatFont(pfs->mode, &f.rs.ss.desc);
        f.gen = pfs->genStyles;
    }
    *prs = f.rs;
}

int OverhangOf(const FontInfo* pfi) { return pfi ? static_cast<int>(pfi->tm.tmOverhang) : 0; }

// Makes the run's state current, appending operations for what changed.
void ApplyRunStyle(Layout* pl, const FliRun& run, const RunStyle& rs, const char* pchRun)
{
    FormatState* pfs = pl->pfs;
    Fli* pfli = pl->pfli;
    // The heights pass leaves out the colour, font and shadow operations and the italic
    // corrections, but it still tracks the current font, because the line's height comes from it.
    bool fHeights = pfs->quick == fqmHeights;
    const StyleState& ssNew = rs.ss;
    StyleState& ssCur = pfs->ssCur;
    if (!fHeights) {
        if (ssNew.coText != ssCur.coText)
            FAddOp(pl, fopTextColor, ssNew.coText);
        if (ssNew.coBack != ssCur.coBack)
            FAddOp(pl, fopBackColor, ssNew.coBack);
    }
    if (UnderlineOfDeco(ssNew.grfDeco) != UnderlineOfDeco(ssCur.grfDeco))
        FAddOp(pl, fopUnderline, static_cast<uintptr_t>(UnderlineOfDeco(ssNew.grfDeco)));
    if (BorderOfDeco(ssNew.grfDeco) != BorderOfDeco(ssCur.grfDeco))
        FAddOp(pl, fopBorder, static_cast<uintptr_t>(BorderOfDeco(ssNew.grfDeco)));
    FontInfo* pfi = pfs->pfiCur;
    if (!FEqualFontDesc(&ssNew.desc, &ssCur.desc) || ssNew.desc.grfStyle != ssCur.desc.grfStyle ||
        ssNew.desc.qpSize != ssCur.desc.qpSize || !pfi) {
        FontInfo* pfiNew = rs.pfi ? rs.pfi : PfiFormatFont(pfs->mode, &ssNew.desc);
        if (!fHeights) {
            bool fWasItalic = (ssCur.desc.grfStyle & grfFontItalic) != 0;
            bool fIsItalic = (ssNew.desc.grfStyle & grfFontItalic) != 0;
            // A slanted glyph leans into the upright one after it, so its own width grows by the
            // font's overhang plus any negative C space: overhang 0 and abcC -2 add 2. This
            // changes a width from before the run, which is why TakeSnapshot reaches back to that
            // entry.
            if (pl->fLastNonBlank && fWasItalic && !fIsItalic && pl->idxLastGlyph >= 0) {
                int dx = OverhangOf(pfi);
                if (pfi && pfi->fAbcValid && pfi->rgabc[pl->chLast].abcC < 0)
                    dx -= pfi->rgabc[pl->chLast].abcC;
                pfli->rgdx[pl->idxLastGlyph] += dx;
                pl->x += dx;
            }
            if (pfiNew && pfiNew->hfont)
                FAddOp(pl, fopFont, reinterpret_cast<uintptr_t>(pfiNew->hfont));
            if (pfs->hdcMeasure && pfiNew && pfiNew->hfont)
                ::SelectObject(pfs->hdcMeasure, pfiNew->hfont);
            if (pl->fLastNonBlank && !fWasItalic && fIsItalic) {
                int dx = OverhangOf(pfiNew);
                // Reads the run's first character, so the run must not be empty; the caller checks
                // this.
                unsigned char chNext = static_cast<unsigned char>(*pchRun);
                if (pfiNew && pfiNew->fAbcValid && pfiNew->rgabc[chNext].abcA < 0)
                    dx -= pfiNew->rgabc[chNext].abcA;
                if (dx > 0) {
                    // The gap before an italic run is an operation of its own. It counts in x but
                    // has no entry in rgdx.
                    FAddOp(pl, fopExtraAdvance, static_cast<uintptr_t>(dx));
                    pl->x += dx;
                }
            }
        }
        pfi = pfiNew;
        pfs->pfiCur = pfiNew;
    }
    if ((ssNew.coShadow) != (ssCur.coShadow) && !fHeights)
        FAddOp(pl, fopShadowColor, ssNew.coShadow);
    // Copied only now, since the comparisons above need the old state.
    ssCur = ssNew;
    pfs->styleCur = run.style;
    pfs->fCurSelected = (run.grf & grfRunSelected) != 0;
    if (pfi) {
        pfli->dyAscent = std::max<int>(pfli->dyAscent, pfi->tm.tmAscent);
        // Descents are merged by maximum, and a shadow deepens the font's descent by its offset.
        pfli->dyDescent = std::max<int>(pfli->dyDescent, pfi->tm.tmDescent + DxShadowOffset(ssNew.coShadow));
    }
    // With a font descent of 3, underline kind 2 raises the line to 4; with a descent of 5 it
    // changes nothing.
    pfli->dyDescent = std::max(pfli->dyDescent, rs.dyMinDescent);
    pfli->dyAbove = std::max(pfli->dyAbove, rs.dyAbove);
    pfli->dyBelow = std::max(pfli->dyBelow, rs.dyBelow);
    if (rs.fKeep)
        pfli->fKeepWithNext = true;
}

// The case helpers know only the ASCII letters, so the bytes of a UTF-8 sequence pass through
// unchanged.
bool FUpperCh(char ch) { return ch >= 'A' && ch <= 'Z'; }
bool FLowerCh(char ch) { return ch >= 'a' && ch <= 'z'; }
char UpperCh(char ch) { return FLowerCh(ch) ? static_cast<char>(ch - 32) : ch; }
char LowerCh(char ch) { return FUpperCh(ch) ? static_cast<char>(ch + 32) : ch; }

bool FMixedCase(const char* pch, int cch)
{
    bool fUpper = false, fLower = false;
    // Starts at the second character, so "Word" is not mixed, while "myName" and "WinTabs" are.
    for (int i = 1; i < cch; ++i) {
        fUpper = fUpper || FUpperCh(pch[i]);
        fLower = fLower || FLowerCh(pch[i]);
    }
    return fUpper && fLower;
}

// The Capitals rules on the run's shown text, in place.
void ApplyCapitals(const FormatState* pfs, char* pch, int cch, int mode, bool fContinued)
{
    if (mode < 1 || mode > 4 || cch <= 0 || (cch == 1 && FBlankCh(*pch)))
        return;
    // A continued run does not begin at a word's start, so the test is not made and mode 4 lowers
    // its first letters.
    bool fMixed = !fContinued && FMixedCase(pch, cch);
    for (int i = 0; i < cch; ++i) {
        // A letter, digit or underscore before the character keeps it inside the word, so mode 3
        // turns "foo_bar" into "Foo_bar". Reading text this loop has already changed does no harm:
        // a letter remains a letter.
        bool fWordStart = (i == 0 && !fContinued) || (i > 0 && !((pch[i - 1] >= 'a' && pch[i - 1] <= 'z') ||
                                                                    (pch[i - 1] >= 'A' && pch[i - 1] <= 'Z') ||
                                                                    (pch[i - 1] >= '0' && pch[i - 1] <= '9') || pch[i - 1] == '_'));
        switch (mode) {
        case 1: pch[i] = UpperCh(pch[i]); break;
        case 2: pch[i] = LowerCh(pch[i]); break;
        case 3: pch[i] = fWordStart ? UpperCh(pch[i]) : LowerCh(pch[i]); break;
        case 4:
            // Mode 4 turns "WORD" into "Word" but leaves "myName" as it is written.
            if (!fMixed)
                pch[i] = fWordStart ? UpperCh(pch[i]) : LowerCh(pch[i]);
            break;
        }
    }
    // "0x1F", never "0X1F".
    if (pfs->ilangLine != 0)
        for (int i = 0; i + 1 < cch; ++i)
            if (pch[i] == '0' && pch[i + 1] == 'X' && (i == 0 || !(pch[i - 1] >= '0' && pch[i - 1] <= '9')))
                pch[i + 1] = 'x';
}

// The link start tag of a target.
int CchLinkTag(const FormatState* pfs, const FliLink& link, char* szOut, int cbOut)
{
    char szHref[3 * cchFliLinkFile + 64];
    int cch = 0;
    auto add = [&](const char* sz) {
        // The 8 spare bytes hold the longest replacement, six characters, and the terminator. A
        // longer name is cut off there. Each character is replaced once, so the percent signs of
        // the escapes are not escaped again.
        for (; *sz && cch < static_cast<int>(sizeof(szHref)) - 8; ++sz) {
            switch (*sz) {
            case '%': cch += snprintf(szHref + cch, 4, "%%25"); break;
            case '#': cch += snprintf(szHref + cch, 4, "%%23"); break;
            case ' ': cch += snprintf(szHref + cch, 4, "%%20"); break;
            case '&': cch += snprintf(szHref + cch, 6, "&amp;"); break;
            case '"': cch += snprintf(szHref + cch, 7, "&quot;"); break;
            case '<': cch += snprintf(szHref + cch, 5, "&lt;"); break;
            case '>': cch += snprintf(szHref + cch, 5, "&gt;"); break;
            default: szHref[cch++] = *sz; break;
            }
        }
        szHref[cch] = 0;
    };
    szHref[0] = 0;
    add(link.szFile);
    add(pfs->szHtmlSuffix);
    // The result is the full length of the tag, which FormatAddLink uses to reserve room.
    return snprintf(szOut, static_cast<size_t>(cbOut), "<a href=\"%s#LN%d\">", szHref, static_cast<int>(link.ln));
}

void AddRaw(Layout* pl, const char* sz)
{
    int cb = static_cast<int>(strlen(sz));
    // The text goes to the side buffer and the operation carries only its length, so a reader must
    // take the bytes in the order of the operations. Text that does not fit gets no operation
    // either, which keeps the two in step.
    if (FFliAppendRawHtml(pl->pfli, sz, cb))
        FAddOp(pl, fopHtmlRaw, static_cast<uintptr_t>(cb));
}

// What is needed to take back a run after it was measured and found to cross the wrap width.
struct Snapshot {
    int cop;
    // AddTextOp may have merged the run into the last operation; setting cop back alone would
    // leave the merged counts there.
    uintptr_t valueLast;
    int cdx;
    int x;
    int xMono;
    StyleState ss;
    int styleCur;
    FontInfo* pfi;
    bool fSelected;
    int cbHtmlRaw;
    // Widths before the run that aligning blanks or an italic overhang may change.
    int idxSavedFrom;
    bool fLastNonBlank;
    int idxLastGlyph;
    unsigned char chLast;
    int idxBlankFirst;
    int cBlanks;
    bool fBlanksAfterStop;
};

// Uses the same indexes as rgdx. There is one such buffer, so only the latest snapshot can be
// restored.
int32_t g_rgdxSaved[cFliWidthsMax];

void TakeSnapshot(const Layout* pl, Snapshot* psnap)
{
    int idxFrom = pl->pfli->cdx;
    // idxBlankFirst is stale when no blanks are pending, hence the test. With cdx 20 and three
    // pending blanks from entry 17, entries 17 to 19 are saved.
    if (pl->cBlanks > 0)
        idxFrom = std::min(idxFrom, pl->idxBlankFirst);
    if (pl->idxLastGlyph >= 0)
        idxFrom = std::min(idxFrom, pl->idxLastGlyph);
    psnap->idxSavedFrom = idxFrom;
    memcpy(g_rgdxSaved + idxFrom, pl->pfli->rgdx + idxFrom, sizeof(int32_t) * static_cast<size_t>(pl->pfli->cdx - idxFrom));
    psnap->fLastNonBlank = pl->fLastNonBlank;
    psnap->idxLastGlyph = pl->idxLastGlyph;
    psnap->chLast = pl->chLast;
    psnap->idxBlankFirst = pl->idxBlankFirst;
    psnap->cBlanks = pl->cBlanks;
    psnap->fBlanksAfterStop = pl->fBlanksAfterStop;
    const Fli* pfli = pl->pfli;
    psnap->cop = pfli->cop;
    psnap->valueLast = pfli->cop > 0 ? pfli->rgop[pfli->cop - 1].value : 0;
    psnap->cdx = pfli->cdx;
    psnap->x = pl->x;
    psnap->xMono = pl->xMono;
    psnap->ss = pl->pfs->ssCur;
    psnap->styleCur = pl->pfs->styleCur;
    psnap->pfi = pl->pfs->pfiCur;
    psnap->fSelected = pl->pfs->fCurSelected;
    psnap->cbHtmlRaw = pfli->cbHtmlRaw;
}

void RestoreSnapshot(Layout* pl, const Snapshot& snap)
{
    Fli* pfli = pl->pfli;
    pfli->cop = snap.cop;
    if (pfli->cop > 0)
        pfli->rgop[pfli->cop - 1].value = snap.valueLast;
    pfli->cdx = snap.cdx;
    pl->x = snap.x;
    pl->xMono = snap.xMono;
    pl->pfs->ssCur = snap.ss;
    pl->pfs->styleCur = snap.styleCur;
    pl->pfs->pfiCur = snap.pfi;
    pl->pfs->fCurSelected = snap.fSelected;
    pfli->cbHtmlRaw = snap.cbHtmlRaw;
    memcpy(pfli->rgdx + snap.idxSavedFrom, g_rgdxSaved + snap.idxSavedFrom,
           sizeof(int32_t) * static_cast<size_t>(snap.cdx - snap.idxSavedFrom));
    pl->fLastNonBlank = snap.fLastNonBlank;
    pl->idxLastGlyph = snap.idxLastGlyph;
    pl->chLast = snap.chLast;
    pl->idxBlankFirst = snap.idxBlankFirst;
    pl->cBlanks = snap.cBlanks;
    pl->fBlanksAfterStop = snap.fBlanksAfterStop;
}

bool FAllBlank(const char* pch, int cch)
{
    // An empty range counts as blank.
    for (int i = 0; i < cch; ++i)
        if (!FBlankCh(pch[i]))
            return false;
    return true;
}

}  // namespace

Fli* PfliCur() { return &g_fli; }

int IchSourceOfRun(const Fli* pfli, int irun)
{
    int ich = 0;
    // Source and display lengths are kept apart because a run may show other text than it stands
    // for. An irun past the end gives the total.
    for (int i = 0; i < irun && i < pfli->crun; i++)
        ich += pfli->rgrun[i].cchSource;
    return ich;
}

int IchDisplayOfRun(const Fli* pfli, int irun)
{
    int ich = 0;
    for (int i = 0; i < irun && i < pfli->crun; i++)
        ich += pfli->rgrun[i].cchDisplay;
    return ich;
}

int CbFliAnchor(int32_t ln)
{
    char sz[64];
    return snprintf(sz, sizeof(sz), "<a name=\"LN%d\"></a>", static_cast<int>(ln));
}

bool FFliAppendRawHtml(Fli* pfli, const char* pch, int cb)
{
    // All or nothing: a piece that does not fit leaves the buffer untouched. No terminator is
    // written; cbHtmlRaw marks the end.
    if (cb < 0 || pfli->cbHtmlRaw + cb > cbFliHtmlRaw)
        return false;
    memcpy(pfli->rgbHtmlRaw + pfli->cbHtmlRaw, pch, static_cast<size_t>(cb));
    pfli->cbHtmlRaw += cb;
    return true;
}

int FormatAddLink(const FormatLinkTarget* ptarget)
{
    Fli* pfli = PfliCur();
    FormatState* pfs = PfsCur();
    if (pfli->clink >= cFliLinksMax || !ptarget || ptarget->ln < 0)
        return -1;
    FliLink& link = pfli->rglink[pfli->clink];
    link.ln = ptarget->ln;
    snprintf(link.szFile, sizeof(link.szFile), "%s", ptarget->szFile);
    char sz[4 * cchFliLinkFile];
    // The tag is built here just to count its bytes; FFliLayoutLine builds it again when it
    // reaches the link's run.
    int cb = CchLinkTag(pfs, link, sz, sizeof(sz)) + 4;   // and "</a>"
    // A link that would not fit the raw buffer is refused, as the 101st is.
    if (pfs->cbHtmlReserve + cb > cbFliHtmlRaw)
        return -1;
    pfs->cbHtmlReserve += cb;
    // The slot was written above, but it only counts from here on, so a refused link leaves clink
    // unchanged. The index returned is the one a link run carries as its depth.
    return pfli->clink++;
}

// Applies, measures and records the runs in order and decides about wrapping after each one. It
// edits the display text in place and shortens the run list when the line wraps. False means the
// operation list was full.
bool FFliLayoutLine(Fli* pfli, FormatState* pfs)
{
    Layout l = {pfli, pfs, 0, 0, false, false, -1, 0, false, 0, 0, false};
    Layout* pl = &l;
    const DisplayOptions& opts = DisplayOpts();
    l.fMonoSpaces = opts.MonoSpaces && FMonoSpacesLine(pfli->slnDisplay.rgch, pfli->slnDisplay.cch);
    bool fHeights = pfs->quick == fqmHeights;
    // The heights pass needs widths only when wrapping, because they decide which runs stand on
    // this line.
    bool fMeasure = !fHeights || pfs->fWrap;
    // Only these three counts are reset. The heights must arrive cleared, as runs can only raise
    // them, and the links must stay, as they were added earlier.
    pfli->cop = 0;
    pfli->cdx = 0;
    pfli->cbHtmlRaw = 0;
    if (pfs->fHtml && pfs->fLinks && pfs->cDecls > 0) {
        char sz[64];
        snprintf(sz, sizeof(sz), "<a name=\"LN%d\"></a>", static_cast<int>(pfli->ln));
        AddRaw(pl, sz);
    }
    int ichDisplay = 0;
    int ichSource = 0;   // from the first shown character
    int ichProbe = pfs->ichProbe;
    bool fLineEnded = false;
    int crunKept = pfli->crun;
    bool fTextBefore = false;   // a text glyph before the current run on this output line
    int ichDisplayLine = 0;     // display offset where the output line's text starts

    for (int irun = 0; irun < pfli->crun && !fLineEnded; ++irun) {
        FliRun& run = pfli->rgrun[irun];
        int kind = KindOfRun(run);
        if (kind == runkPrefixEnd) {
            ichDisplayLine = ichDisplay;
            fTextBefore = false;
            // Positions start again at zero after the prefix, so tab stops are counted from the
            // text and do not shift with the width of the line number.
            pfli->dxPrefix = l.x;
            l.x = 0;
            l.xMono = 0;
            FAddOp(pl, fopPrefixEnd, 0);
            continue;
        }
        if (kind == runkLinkStart || kind == runkLinkEnd) {
            if (pfs->fHtml) {
                // For a link run the depth is the index from FormatAddLink. Such runs have no
                // glyphs and leave the offsets alone.
                int ilink = DepthOfRun(run);
                if (kind == runkLinkStart && ilink < pfli->clink) {
                    char sz[4 * cchFliLinkFile];
                    CchLinkTag(pfs, pfli->rglink[ilink], sz, sizeof(sz));
                    AddRaw(pl, sz);
                } else if (kind == runkLinkEnd) {
                    AddRaw(pl, "</a>");
                }
            }
            continue;
        }
        Snapshot snap;
        // Taken before each run, since only measuring shows whether the run has to move to the
        // next line.
        TakeSnapshot(pl, &snap);
        int cchRun = run.cchDisplay;
        char* pchRun = pfli->slnDisplay.rgch + ichDisplay;
        bool fSelected = (run.grf & grfRunSelected) != 0;
        // A blank run may stay in the current state, which saves operations, as long as nothing of
        // that state shows on a blank: base background, no underline or border, same selection.
        bool fLoneBlank = cchRun > 0 && FAllBlank(pchRun, cchRun) && run.styleOverlay == 0 &&
                          fSelected == pfs->fCurSelected && pfs->ssCur.coBack == pfs->ssBase.coBack &&
                          (pfs->ssCur.grfDeco & (grfDecoUnderline | grfDecoBorder)) == 0;
        // Parentheses are left out because two runs of that style can differ in depth, and so in
        // size.
        bool fSame = run.style == pfs->styleCur && fSelected == pfs->fCurSelected && run.styleOverlay == 0 &&
                     run.style != styParens && run.style != 19;
        RunStyle rs = {};
        if (cchRun > 0 && !fSame && !fLoneBlank) {
            FoldRunStyleCached(pfs, run, &rs);
            ApplyRunStyle(pl, run, rs, pchRun);
        } else if (cchRun > 0) {
            // Same state: only the run's own spacing and case rules are read again.
            FoldRunStyleCached(pfs, run, &rs);
            if (pfs->pfiCur) {
                pfli->dyAscent = std::max<int>(pfli->dyAscent, pfs->pfiCur->tm.tmAscent);
                pfli->dyDescent = std::max<int>(pfli->dyDescent, pfs->pfiCur->tm.tmDescent);
            }
        }
        if (pfs->fHtml && cchRun > 0)
            FAddOp(pl, fopHtmlSpan, run.style);

        // The first run whose source range holds the probe supplies the state. With ichFirst 10,
        // ichSource 5 and a run of 3, it answers for 15 to 17.
        if (ichProbe >= 0 && ichProbe >= pfli->ichFirst + ichSource && ichProbe < pfli->ichFirst + ichSource + run.cchSource) {
            pfli->ssProbe = pfs->ssCur;
            pfli->styleProbe = run.style;
            ichProbe = -1;
        }

        // Glyphs. A blank left in another font takes the base font's width, so that the columns
        // after it do not move.
        FontInfo* pfi = pfs->pfiCur;
        if (fLoneBlank && !fSame && !FSameFont(pfs->ssCur.desc, pfs->ssBase.desc))
            pfi = PfiFormatFont(pfs->mode, &pfs->ssBase.desc);
        bool fFixedWs = (pfs->ssCur.desc.grfStyle & grfFontMonoLayout) != 0;
        // Done before measuring, so that the widths belong to the letters shown.
        if (cchRun > 0 && rs.capitals >= 1 && rs.capitals <= 4)
            ApplyCapitals(pfs, pchRun, cchRun, rs.capitals, (run.grf & grfRunContinued) != 0);
        // The line-number prefix is never cut: every output line shows it whole.
        bool fPrefixRun = irun + 1 < pfli->crun && KindOfRun(pfli->rgrun[irun + 1]) == runkPrefixEnd;
        int cglyph = 0;
        int ichCross = -1;       // display offset of the glyph that crosses the wrap width
        int cglyphBeforeCross = 0;
        for (int i = 0; i < cchRun && fMeasure;) {
            unsigned char ch = static_cast<unsigned char>(pchRun[i]);
            int cb = 1;
            int dx = 0;
            int cEntries = 1;
            if (ch == '\t') {
                int unit = std::max(1, pfs->dxMonoUnit);
                int tabMono = std::max(unit, pfs->dxTabMono);
                // The next stop strictly after the current cell: with tabMono 32, cell position 40
                // goes to 64, and 64 goes to 96.
                int xMonoNext = (l.xMono / tabMono + 1) * tabMono;
                if (opts.MonospaceTabs && fFixedWs) {
                    // Aims for the monospace stop from the real position. When proportional text
                    // has already passed that stop, the tab still gets one unit.
                    dx = xMonoNext - l.x;
                    if (dx <= 0)
                        dx = unit;
                } else {
                    int tab = std::max(1, pfs->dxTab);
                    // With a tab of 32, x 70 gets 26; exactly on a stop, the tab is a full 32
                    // wide.
                    dx = tab - l.x % tab;
                }
                l.xMono = xMonoNext;
                // Only the text changes; ch still holds the tab for the tests below.
                if (!pfs->fVisibleTabs && !pfs->fVisibleSpaces && !pfs->fHtml)
                    pchRun[i] = ' ';
            } else if (ch >= 0xC0) {
                cb = CbUtf8CharMax(pchRun + i, cchRun - i);
                // At the start of the output line there is no cell to join, so a mark there is
                // measured like any other character.
                if (ichDisplay + i > ichDisplayLine && FJoinsCellBefore(CpOfUtf8(pchRun + i, cb))) {
                    // A mark or a zero-width character joins the cell of the character before
                    // it: no width, no column.
                    dx = 0;
                } else {
                    dx = DxFormatExtent(pfs->hdcMeasure, pfi, pchRun + i, cb);
                    l.xMono += pfs->dxMonoUnit;
                }
            } else if (pfi && pfi->codePage != 0 && FIsLeadByte(pfi, ch) && i + 1 < cchRun) {
                // A double-byte pair takes two width entries, the whole width in the first and 0
                // in the second. A lead byte at the end of the run is measured as a single
                // character.
                cb = 2;
                cEntries = 2;
                dx = DxFormatExtent(pfs->hdcMeasure, pfi, pchRun + i, 2);
                l.xMono += 2 * pfs->dxMonoUnit;
            } else {
                // Only a glyph after at least two blanks is moved, and not within the first three
                // characters of the line. Two blanks after a full stop in a comment are sentence
                // spacing, not a column.
                if (ch != ' ' && l.cBlanks >= 2 && l.fMonoSpaces && fFixedWs && ichDisplay + i - ichDisplayLine > 2 &&
                    !(l.fBlanksAfterStop && FCommentStyle(run.style)))
                    AlignAfterBlanks(pl, l.xMono);
                // Without a font a glyph counts as 8 wide.
                dx = (pfi ? pfi->rgdxChar[ch] : 8) + rs.dxCharSpacing;
                l.xMono += pfs->dxMonoUnit;
            }
            if (ch == ' ') {
                if (l.cBlanks++ == 0) {
                    l.idxBlankFirst = pfli->cdx;
                    l.fBlanksAfterStop = i + ichDisplay > 0 && pfli->slnDisplay.rgch[ichDisplay + i - 1] == '.';
                }
            } else {
                // A tab ends the blanks too, so the entries from idxBlankFirst on are all single
                // spaces.
                l.cBlanks = 0;
            }
            if (pfli->cdx + cEntries > cFliWidthsMax)
                break;
            // Reaching the wrap width exactly already counts as crossing: prefix 40, x 550 and
            // width 10 cross at 600. Only the first crossing is kept; the run is measured to its
            // end, and the surplus is dropped below.
            if (pfs->fWrap && ichCross < 0 && !fPrefixRun && pfli->dxPrefix + l.x + dx >= pfs->dxWrap) {
                ichCross = i;
                cglyphBeforeCross = cglyph;
            }
            pfli->rgdx[pfli->cdx++] = dx;
            if (cEntries == 2)
                pfli->rgdx[pfli->cdx++] = 0;
            l.idxLastGlyph = pfli->cdx - cEntries;
            l.chLast = ch;
            l.fLastNonBlank = !FBlankCh(static_cast<char>(ch));
            cglyph += cEntries;
            l.x += dx;
            i += cb;
        }
        run.cglyph = static_cast<uint16_t>(cglyph);
        if (cchRun > 0)
            AddTextOp(pl, cchRun, cglyph);

        // Word wrap at the run's end.
        if (ichCross >= 0) {
            // Indentation alone does not count as text before the run, as moving the run would
            // leave an output line of nothing but blanks.
            if (fTextBefore && !FAllBlank(pfli->slnDisplay.rgch + ichDisplayLine, ichDisplay - ichDisplayLine)) {
                // A later word moves to the next output line whole.
                RestoreSnapshot(pl, snap);
                // The run is left out of ichSource as well, so cchConsumed ends just before it.
                crunKept = irun;
                fLineEnded = true;
                break;
            }
            int cchKeep = ichCross;
            int cglyphKeep = cglyphBeforeCross;
            if (cchKeep == 0 && !fTextBefore && cchRun > 0) {
                // Nothing fits at the line start: one glyph goes all the same, so that every
                // output line moves on.
                unsigned char ch0 = static_cast<unsigned char>(pchRun[0]);
                cchKeep = ch0 >= 0xC0 ? CbUtf8CharMax(pchRun, cchRun) : 1;
                cglyphKeep = 1;
                if (pfi && pfi->codePage != 0 && FIsLeadByte(pfi, ch0) && cchRun > 1) {
                    cchKeep = 2;
                    cglyphKeep = 2;
                }
            }
            // Only blanks stand before the run and its first glyph already crosses, so the line
            // keeps the blanks and the run moves on.
            if (cchKeep == 0) {
                RestoreSnapshot(pl, snap);
                crunKept = irun;
                fLineEnded = true;
                break;
            }
            // The run is cut before the crossing glyph and ends the line.
            int cdxDrop = cglyph - cglyphKeep;
            // The widths are read back from the end, so this must come before cdx is lowered.
            for (int i = 0; i < cdxDrop; ++i)
                l.x -= pfli->rgdx[pfli->cdx - 1 - i];
            pfli->cdx -= cdxDrop;
            // This is the operation AddTextOp just wrote, perhaps merged with earlier runs, so the
            // cut is subtracted: 12 characters with a run of 8 cut to 3 leave 7.
            FliOp& op = pfli->rgop[pfli->cop - 1];
            if (op.code == fopText)
                op.value = TextOpValue(CchOfTextOp(op) - (cchRun - cchKeep), CglyphOfTextOp(op) - cdxDrop);
            // Compared before cchDisplay changes. Equal lengths let the source be cut at the same
            // place; otherwise the whole source of the run counts as consumed.
            if (run.cchSource == run.cchDisplay)
                run.cchSource = static_cast<uint16_t>(cchKeep);
            run.cchDisplay = static_cast<uint16_t>(cchKeep);
            run.cglyph = static_cast<uint16_t>(cglyphKeep);
            ichDisplay += cchKeep;
            ichSource += run.cchSource;
            crunKept = irun + 1;
            fLineEnded = true;
            break;
        }
        ichDisplay += cchRun;
        ichSource += run.cchSource;
        if (cchRun > 0)
            fTextBefore = true;
        if (l.fOverflow)
            return false;
    }
    if (l.fOverflow)
        return false;
    if (fLineEnded)
        pfli->crun = crunKept;

    // Line end.
    pfli->dxTotal = pfli->dxPrefix + l.x;
    int cchShown = std::max(0, pfli->cchSourceLine - pfli->ichFirst);
    // With a source line of 100, ichFirst 60 and runs covering 25, 40 are available, 25 are
    // consumed and cchLeft is 15.
    pfli->cchConsumed = std::min(ichSource, cchShown);
    pfli->cchLeft = std::max(0, pfli->cchSourceLine - pfli->ichFirst - pfli->cchConsumed);
    // No run gave a height, as on an empty line, so the base font supplies it.
    if (pfli->dyAscent <= 0) {
        pfli->dyAscent = std::max(pfli->dyAscent, pfs->dyBaseAscent);
        pfli->dyDescent = std::max(pfli->dyDescent, pfs->dyBaseDescent);
    }
    pfli->dyBand = 0;
    pfli->fBand = false;
    // The metrics band goes above a function declared on the line, once it is long enough to
    // be worth a bar (its line count in the first metric word's high half).
    const FormatSymState& sym = pfs->sym;
    if (pfs->fBand && sym.fBandCandidate && (sym.rgmetricBand[0] >> 16) > 4) {
        // One and a half times the height of the interface text: 13 gives 19, and the least
        // possible is 6.
        pfli->dyBand = 3 * std::max(4, screenInfo.dyUiText) / 2;
        pfli->fBand = true;
        pfli->rgmetric[0] = sym.rgmetricBand[0];
        pfli->rgmetric[1] = sym.rgmetricBand[1];
    }
    pfli->dyLine = pfli->dyBand + pfli->dyBelow + pfli->dyAbove + pfli->dyDescent + pfli->dyAscent;
    if (pfli->cop >= cFliOpsMax)
        return false;
    // The end marker is written at cop but not counted in it.
    pfli->rgop[pfli->cop] = FliOp{fopEnd, 0};
    pfli->fDrawOps = false;
    if (pfs->quick == fqmFull && !pfs->fOverride && pfs->xGuide >= 0 && pfs->hpenGuide) {
        // The guide's operations follow the first end marker and close with their own, so a reader
        // that stops at the first marker sees only the text; fDrawOps tells that the second list
        // exists.
        if (pfli->cop + cGuideSlots > cFliOpsMax)
            return false;
        int xGuide = pfli->dxPrefix + pfs->xGuide;
        pfli->rgop[pfli->cop + 1] = FliOp{fopPen, reinterpret_cast<uintptr_t>(pfs->hpenGuide)};
        pfli->rgop[pfli->cop + 2] = FliOp{fopMoveTo, PointOpValue(xGuide, 0)};
        // Runs the full height of the line, so dyLine must be final before this point.
        pfli->rgop[pfli->cop + 3] = FliOp{fopLineTo, PointOpValue(xGuide, pfli->dyLine)};
        pfli->rgop[pfli->cop + 4] = FliOp{fopEnd, 0};
        pfli->fDrawOps = true;
    }
    return true;
}
