// format.cpp: the line formatter's passes, settings and the line algorithm up to the runs; the
// layout of the runs into operations and widths is fli.cpp's.
#include "display/format.h"
#include "display/formatstate.h"
#include "display/formatsym.h"
#include "display/outline.h"
#include "display/stylesheet.h"
#include "commands/cmdmisc.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/sel.h"
#include "extras/print.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "lang/tokline.h"
#include "shell/applyopts.h"
#include "shell/dta.h"
#include "shell/keywords.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/font.h"
#include "toolbox/strings.h"
#include "toolbox/heap.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// FormatLine compares the source length with this inclusively: a line of 4091 bytes still goes
// through the tokenizer, one of 4092 becomes a single run of style 0.
constexpr int cchPlainMax = 4091;       // longer lines are shown unformatted
constexpr int dyCellSmallFont = 6;      // a base font this small gets no decorations
// The outermost pass needs no saved level, since a level is written when the next pass opens. With
// 32 levels the depth can therefore reach 33 before FormatBegin refuses a pass as excess.
constexpr int cPassLevelsMax = 32;

// The line cache: what the last FormatDocLine was asked, so that a repeated quick call is free.
struct LineCacheKey {
    bool    fValid;
    Doc*    pdoc;
    int32_t ln;
    int32_t mode;
    int32_t ichProbe;
    int32_t styleForced;
    int32_t lnCaret;
    bool    fLineNumbers;
    bool    fVisibleTabs;
    bool    fVisibleSpaces;
    // FSameKey leaves this field and fValid out. FormatLine tests them itself, because a record
    // made by a full pass also answers a layout request, while the reverse does not hold.
    int32_t quick;
};

// One saved level of a nested pass: the outer state, its record and its cache key.
struct PassLevel {
    // Filled and put back with memcpy, as the record below is, so the members of FormatState and
    // Fli must stay copyable as plain bytes. While the level is in use, this copy is what holds
    // the outer pass's device contexts and pen.
    FormatState  fs;
    Fli          fli;
    LineCacheKey key;
    bool         fRefused;   // this FormatBegin opened nothing
};

// The state of the innermost open pass. Hooks and layout code reach it through PfsCur, so they see
// a nested pass while one is open and the outer pass again after its FormatEnd.
FormatState g_fs;
LineCacheKey g_key;
// Depth of the open passes. It counts a pass refused for lack of memory, so that its FormatEnd
// finds a match, but not those counted in g_cExcess.
int g_cPass;
// Levels are made before anything is touched and kept for the next nesting.
PassLevel* g_rglevel[cPassLevelsMax];
// Depth counts from 1 and can reach 33, so 34 entries cover it and entry 0 stays unused.
bool g_rgfRefused[cPassLevelsMax + 2];   // by depth: the FormatBegin of that depth was refused
int g_cExcess;                           // refused passes nested beyond the last level

// The block-comment cache.
struct CommentCache {
    // Remembers one answer of FormatLineStartsInComment: whether line ln of pdoc starts inside a
    // block comment. The key holds no trace of the text, so after an edit the entry has to be
    // dropped through FormatForgetDoc.
    Doc*    pdoc;
    int32_t ln;
    bool    fIn;
};
CommentCache g_cmt = {nullptr, -1, false};

// The scan record and szLineSym point straight into this buffer, so its contents must not change
// while a line's tokens are being turned into runs.
char g_szSrc[cbSlnText];   // the document line being formatted

// ---- Seams ----

// The smallest entry of the list (and of the child lists below it) whose extent holds the
// position.
bool FInnermostEntryAt(Tgl* ptgl, int32_t ln, int ich, Tgl** pptgl, int* pi)
{
    int iBest = -1;
    for (int i = 0; FTglChild(ptgl) && i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        // Extents include their first column and exclude their last: on the entry's last line a
        // position at ichLast is already outside. Entries without lines are passed over.
        if (pe->cln <= 0 || ln < pe->lnFirst || ln > pe->lnLast || (ln == pe->lnFirst && ich < pe->ichFirst) ||
            (ln == pe->lnLast && ich >= pe->ichLast))
            continue;
        // The strict comparison keeps the earlier entry when two cover the same number of lines.
        if (iBest < 0 || pe->cln < PtgleAt(ptgl, iBest)->cln)
            iBest = i;
    }
    if (iBest < 0)
        return false;
    *pptgl = ptgl;
    *pi = iBest;
    // A child entry counts only when it lies strictly inside (a function's own signature entry
    // spans the same lines).
    Tgl* ptglChild = PtgleAt(ptgl, iBest)->child;
    // The child search writes to its own pair of variables, so a child that is found but turned
    // down leaves the parent entry in the results.
    Tgl* ptglIn = nullptr;
    int iIn = -1;
    if (FTglChild(ptglChild) && FInnermostEntryAt(ptglChild, ln, ich, &ptglIn, &iIn) &&
        PtgleAt(ptglIn, iIn)->cln < PtgleAt(ptgl, iBest)->cln) {
        *pptgl = ptglIn;
        *pi = iIn;
    }
    return true;
}

// The built-in answer to "which block holds this position", used for the end-brace notes. When no
// entry holds the position it returns false and leaves the outputs as they were.
bool EnclosingFromSymbolList(Doc* pdoc, int32_t ln, int ich, int32_t* plnStart, int32_t* pcln, int* ptt,
                             char* szName, int cchName)
{
    Tgl* ptgl = nullptr;
    int i = -1;
    if (!pdoc || !FInnermostEntryAt(pdoc->tgl, ln, ich, &ptgl, &i))
        return false;
    const Tgle* pe = PtgleAt(ptgl, i);
    *plnStart = pe->lnFirst;
    *pcln = pe->cln;
    *ptt = pe->tt;
    // Scope separators show as ".".
    int cch = std::min<int>(pe->cchName, cchName - 1);
    for (int ich2 = 0; ich2 < cch; ++ich2)
        szName[ich2] = pe->rgchName[ich2] == 2 ? '.' : pe->rgchName[ich2];
    szName[std::max(cch, 0)] = 0;
    return true;
}

// What g_hooks starts with and what SetFormatSymbolHooks(nullptr) goes back to. The collector,
// called once for a tokenized line, reports its finds through FormatAddDeclaration.
const FormatSymbolHooks hooksBuiltin = {FormatCollectDeclsOfLine, FormatRefStyleOfToken, EnclosingFromSymbolList};
FormatSymbolHooks g_hooks = hooksBuiltin;

FontInfo* FontFromCache(int device, const FontDesc* pdesc) { return FontInfoGet(device, pdesc); }
int ExtentOnDevice(HDC hdc, const FontInfo*, const char* pch, int cb)
{
    // Four bytes is the UTF-8 length of a character above U+FFFF, which takes two UTF-16 units, so
    // it is measured by its code point. The test looks at cb alone and takes pch to be one
    // character.
    return cb == 4 ? DxOfSupplementary(hdc, CpOfUtf8(pch, cb)) : DxTextExtent(hdc, pch, cb);
}
const FormatFontHooks fontsBuiltin = {FontFromCache, ExtentOnDevice};
FormatFontHooks g_fonts = fontsBuiltin;

// ---- Helpers ----

bool FBlankCh(char ch) { return ch == ' ' || ch == '\t'; }

Lang* PlangOfDoc(Doc* pdoc)
{
    if (!pdoc)
        return nullptr;
    // A language object attached to the document wins over the one its language index names.
    return pdoc->lang ? pdoc->lang : PlangOfIlang(pdoc->ilang);
}

// The document type's options; the first type's without a document (an override-text pass).
void DocTypeOf(const Doc* pdoc, DocTypeOptions* pdt)
{
    if (pdoc)
        DocTypeOptionsOfDoc(pdoc, pdt);
    else
        GetDocType(0, pdt);
}

bool FAdvanced(AdvancedOption opt) { return AdvancedOptionValue(opt) != 0; }

void StyleStateFromFontAndColors(const DocFontAndColors& fc, StyleState* pss)
{
    // Clearing the whole state first means no decorations are set at the base. The masks then cut
    // text and background to plain 24-bit RGB, since a COLORREF with a non-zero high byte can
    // select a palette entry instead.
    memset(pss, 0, sizeof(*pss));
    pss->desc = fc.fd;
    pss->coText = fc.crText & 0xFFFFFF;
    pss->coBack = fc.crBack & 0xFFFFFF;
    pss->coShadow = fc.crShadow;
}

// The base state's font with a style's properties folded in (colours and font only).
void MergeStyleIntoState(int isty, StyleState* pss)
{
    StyleSheet* psheet = PCurStyleSheet();
    if (!psheet)
        return;
    // The attributes are seeded from the state before ApplyStyle runs, so that the style is folded
    // over the base font and colours. Without a style sheet the state stays as it was.
    StyleAttrs attrs;
    attrs.grfDecor = pss->grfDeco;
    attrs.crText = pss->coText;
    attrs.crBack = pss->coBack;
    attrs.crShadow = pss->coShadow;
    attrs.fd = pss->desc;
    ApplyStyle(psheet, isty, &attrs);
    pss->grfDeco = attrs.grfDecor;
    pss->coText = attrs.crText;
    pss->coBack = attrs.crBack;
    pss->coShadow = attrs.crShadow;
    pss->desc = attrs.fd;
}

bool FStyleExists(int isty)
{
    StyleSheet* psheet = PCurStyleSheet();
    return psheet ? isty < CStyles(psheet) : isty < cStylesBuiltin;
}

// The marker of the language's special comments: its first line-comment start.
void GetSpecialMarker(Lang* plang, char* szMarker)
{
    // An empty marker means that nothing is hidden in special comments. The caller's buffer must
    // hold cchFormatMarkerMax + 1 bytes.
    szMarker[0] = 0;
    if (!plang || !(plang->flags & flangCommentStyles))
        return;
    // The C family's scanner knows its comments without a range set.
    if (FLangCFamily(plang->ilang)) {
        strcpy(szMarker, "//");
        return;
    }
    for (int i = 0; i < CRanges(&plang->ranges); ++i) {
        const RangeRec* prr = PrangeAt(&plang->ranges, i);
        if (prr && KindOfRange(prr) == rngLine && FCommentStyle(prr->style) && prr->szStart[0]) {
            snprintf(szMarker, cchFormatMarkerMax + 1, "%.15s", prr->szStart);
            return;
        }
    }
}

bool FLangIdIn(int ilang, std::initializer_list<int> ids)
{
    for (int id : ids)
        if (id == ilang)
            return true;
    return false;
}

// Derives the switches that depend on the language, at the start of a pass and again when
// FormatLine meets a line in another language. It reads fSubstOn, fSmallFont, fColorOnly and
// fMonoView, so those must be set before the call.
void SetLanguageSwitches(FormatState* pfs, int ilang)
{
    const DisplayOptions& opts = DisplayOpts();
    Lang* plang = PlangOfIlang(ilang);
    pfs->ilangLine = ilang;
    pfs->plangLine = plang;
    bool fSource = plang && (plang->flags & flangSyntax) && (plang->fContainsSource || FLangIsHtmlPage(ilang));
    pfs->fLangSubst = opts.AliasOperators && !pfs->fColorOnly && plang && (plang->flags & flangSyntax) &&
                      ilang != 0 && !pfs->fMonoView && !pfs->fSmallFont && pfs->fSubstOn;
    pfs->fLangFuncStyles = fSource;
    pfs->fEndBrace = opts.AnnotEndBrace && FLangIdIn(ilang, {1, 3, 7, 12, 13, 14, 20, 21});
    GetSpecialMarker(plang, pfs->szMarker);
}

void ResetPassSettings(FormatState* pfs)
{
    // Sizes are scaled relative to this value, so it must read 100 whenever the base font is
    // freshly set; otherwise the next FormatSetScale would compute its step from the wrong start.
    pfs->percentScale = 100;
    pfs->fBand = false;
    pfs->fTextColorSet = pfs->fBackColorSet = false;
    pfs->poutline = nullptr;
    pfs->pspans = nullptr;
    pfs->ichProbe = -1;
    pfs->fWrap = false;
    pfs->dxWrap = 0;
    pfs->ichWrapFirst = 0;
    pfs->fLineNumbers = false;
    pfs->pdocCaret = nullptr;
    pfs->lnCaret = -1;
    pfs->dyMinAscent = pfs->dyMinDescent = 0;
    pfs->quick = fqmFull;
    pfs->styleForced = -1;
    pfs->fOverride = false;
    pfs->szOverride[0] = 0;
    pfs->fHtml = pfs->fLinks = false;
    memset(pfs->rgbTypeMask, 0xFF, sizeof(pfs->rgbTypeMask));
    pfs->szHtmlFile[0] = pfs->szHtmlSuffix[0] = 0;
    pfs->fSelection = false;
    pfs->lnSelPart = pfs->lnSelTail = -1;
    // First 0 and last -1 make an empty range, so FSelectedWhole finds no line in it.
    pfs->lnWholeFirst = 0;
    pfs->lnWholeLast = -1;
    pfs->ilangLine = -1;
    pfs->plangLine = nullptr;
    pfs->cDecls = 0;
    pfs->linkPending.ln = -1;
    pfs->fNoRefStyles = false;
    // With no previous line, the first line of the pass counts as fresh: its style is reset and
    // its lexer state is looked up instead of carried over.
    pfs->lnPrev = -1;
    pfs->pdocPrev = nullptr;
}

// Metrics of the base font: monospace unit, tabs, heights.
void SetBaseMetrics(FormatState* pfs)
{
    // Without font information the metrics fall back to fixed sizes (8 wide, 12 up, 3 down, 15
    // high). The widths are held to at least 1, so that tab stops cannot collapse to zero.
    FontInfo* pfi = PfiFormatFont(pfs->mode, &pfs->ssBase.desc);
    DocTypeOptions dt;
    DocTypeOf(pfs->pdoc, &dt);
    int cchTab = dt.TabWidth > 0 ? dt.TabWidth : 4;
    pfs->dxAvgChar = pfi ? std::max<int>(1, pfi->tm.tmAveCharWidth) : 8;
    pfs->dxMonoUnit = pfi ? std::max(1, (pfs->ssBase.desc.grfStyle & grfFontMonoLayout) ? pfi->dxSpace
                                                                                         : static_cast<int>(pfi->tm.tmAveCharWidth))
                          : 8;
    int dxSpace = pfi ? std::max(1, pfi->rgdxChar[' ']) : 8;
    // Two tab sizes are kept. With a tab width of 4, a monospace unit of 7 and a space of 5
    // pixels, dxTabMono is 28 and dxTab is 20.
    pfs->dxTabMono = cchTab * pfs->dxMonoUnit;
    pfs->dxTab = cchTab * dxSpace;
    pfs->dyBaseAscent = pfi ? pfi->tm.tmAscent : 12;
    pfs->dyBaseDescent = pfi ? pfi->tm.tmDescent : 3;
    pfs->dyBaseLine = pfi ? pfi->tm.tmHeight : 15;
    pfs->fSmallFont = pfi && pfi->tm.tmHeight <= dyCellSmallFont;
}

// Strips the pass down for text too small to read: no shadows, glyph substitution, reference
// lookups, visible blanks or parenthesis scaling. Clearing fSubstOn as well as fLangSubst matters,
// because SetLanguageSwitches would otherwise turn substitution on again at the next change of
// language.
void ApplyMinimal(FormatState* pfs)
{
    pfs->fNoShadows = true;
    pfs->fSubstOn = false;
    pfs->fLangSubst = false;
    pfs->fRefLookups = false;
    pfs->fNoRefStyles = true;
    pfs->fVisibleTabs = pfs->fVisibleSpaces = false;
    pfs->fParenScale = false;
}

// Builds g_fs for a new pass from the options, the document type and the document's font. The
// order counts: the base style comes before the metrics, the metrics decide fSmallFont, and the
// language switches near the end read what those steps settled.
void OpenFreshPass(Doc* pdoc, int mode, HDC hdc, bool fMonoFontView)
{
    FormatState* pfs = &g_fs;
    ResetPassSettings(pfs);
    const DisplayOptions& opts = DisplayOpts();
    pfs->pdoc = pdoc;
    pfs->mode = mode == fliModePrinter ? fliModePrinter : fliModeScreen;
    pfs->fMonoView = fMonoFontView;
    Lang* plang = PlangOfDoc(pdoc);
    bool fLangFormats = plang && (plang->flags & flangSyntax) && pdoc && pdoc->ilang != 0;
    // Plain formatting applies when syntax formatting is off, when the document has neither a
    // formatting language nor a symbol list, or when "only colour" and "no colour" are both
    // chosen, which together leave nothing to vary.
    pfs->fPlain = !opts.UseSyntaxFormatting || (!fLangFormats && !(pdoc && pdoc->tgl)) ||
                  (opts.UseOnlyColor && opts.UseNoColor);
    pfs->fColorOnly = opts.UseOnlyColor != 0;
    pfs->fNoColor = opts.UseNoColor != 0;
    pfs->fQualifyMembers = opts.QualifyMemberRefs != 0;
    pfs->fQualifyFunctions = opts.QualifyFunctionRefs != 0;
    pfs->fRefLookups = (opts.RefsToFunctionLocals || opts.RefsToNonFunctionLocals) && pdoc && pdoc->tgl;
    pfs->fInactiveStyle = opts.InactiveCode && FStyleExists(81);
    pfs->fParenScale = opts.ScaleNestedParens != 0;
    pfs->fSubstOn = opts.AliasOperators != 0;
    pfs->fNoShadows = false;
    DocTypeOptions dt;
    DocTypeOf(pdoc, &dt);
    pfs->fVisibleTabs = dt.VisibleTabs != 0;
    pfs->fVisibleSpaces = dt.VisibleSpaces != 0;

    DocFontAndColors fc;
    GetDocFontAndColors(pdoc, pfs->mode == fliModePrinter, &fc);
    StyleStateFromFontAndColors(fc, &pfs->ssBase);
    if (fMonoFontView)
        MergeStyleIntoState(106, &pfs->ssBase);
    SetBaseMetrics(pfs);
    if (pfs->fSmallFont)
        ApplyMinimal(pfs);

    // Devices: printing measures on a memory context of the printer, the screen on one of the
    // window's context, or on the shared screen context when there is no window.
    pfs->hdcTarget = hdc;
    pfs->hdcMeasure = nullptr;
    pfs->fOwnMeasure = false;
    if (hdc) {
        pfs->hdcMeasure = ::CreateCompatibleDC(hdc);
        pfs->fOwnMeasure = pfs->hdcMeasure != nullptr;
    }
    if (!pfs->hdcMeasure) {
        pfs->hdcMeasure = ::CreateCompatibleDC(nullptr);
        pfs->fOwnMeasure = pfs->hdcMeasure != nullptr;
    }
    HFONT hfontBase = HfontCached(pfs->mode, &pfs->ssBase.desc);
    // The font that was selected before is kept for ClosePassResources. GDI wants a context's
    // original objects back before it is deleted, and the target context belongs to the caller.
    pfs->hfontMeasureOld = pfs->hdcMeasure && hfontBase ? ::SelectObject(pfs->hdcMeasure, hfontBase) : nullptr;
    pfs->hfontTargetOld = nullptr;
    if (pfs->hdcTarget) {
        if (hfontBase)
            pfs->hfontTargetOld = ::SelectObject(pfs->hdcTarget, hfontBase);
        ::SetTextColor(pfs->hdcTarget, pfs->ssBase.coText);
        ::SetBkColor(pfs->hdcTarget, pfs->ssBase.coBack);
        ::SetTextAlign(pfs->hdcTarget, TA_BASELINE | TA_LEFT);
    }

    // The right-margin guide, on screen only.
    pfs->xGuide = -1;
    pfs->hpenGuide = nullptr;
    if (pfs->mode == fliModeScreen && dt.ShowRightMargin && dt.MarginWidth > 0) {
        FontInfo* pfi = PfiFormatFont(pfs->mode, &pfs->ssBase.desc);
        bool fFixed = pfi && !(pfi->tm.tmPitchAndFamily & TMPF_FIXED_PITCH);   // the bit is set for variable pitch
        int dx = (fFixed || dt.LineUpWhiteSpace) ? pfs->dxMonoUnit : pfs->dxAvgChar;
        // The guide's position in pixels from the text start: a margin of 80 columns with an 8
        // pixel unit gives 640. The monospace unit is used when the font is fixed pitch or white
        // space is lined up, the average width otherwise.
        pfs->xGuide = dt.MarginWidth * dx;
        // The guide is light grey, except on a background of that same grey, where it would vanish
        // and a darker one is taken.
        uint32_t co = DefaultBackColor() == 0xC0C0C0 ? 0x808080 : 0xC0C0C0;
        pfs->hpenGuide = ::CreatePen(PS_SOLID, 1, co);
    }
    pfs->fBand = opts.fMetricsBand != 0;
    FormatSymBeginPass(&pfs->sym, opts.SearchProjectSymbolPath != 0);
    FormatNewStyleGeneration(pfs);
    pfs->ssCur = pfs->ssBase;
    pfs->styleCur = -1;
    pfs->pfiCur = PfiFormatFont(pfs->mode, &pfs->ssBase.desc);
    pfs->fCurSelected = false;
    SetLanguageSwitches(pfs, pdoc ? LangAtPos(pdoc->ilang, pdoc, 0, 0) : 0);
    // The cache key covers only part of the settings, so a record left from an earlier pass must
    // not answer for this one.
    g_key.fValid = false;
    PfliCur()->styleHtmlOpen = -1;
}

// Gives back what OpenFreshPass took. Fonts are selected out first, because a font still selected
// in a context cannot be deleted properly by its owner. Called before FormatEnd copies the outer
// state over g_fs, which would lose these handles.
void ClosePassResources(FormatState* pfs)
{
    if (pfs->hdcMeasure) {
        if (pfs->hfontMeasureOld)
            ::SelectObject(pfs->hdcMeasure, pfs->hfontMeasureOld);
        ::SelectObject(pfs->hdcMeasure, ::GetStockObject(DEVICE_DEFAULT_FONT));
        if (pfs->fOwnMeasure)
            ::DeleteDC(pfs->hdcMeasure);
    }
    if (pfs->hdcTarget)
        ::SelectObject(pfs->hdcTarget, pfs->hfontTargetOld ? pfs->hfontTargetOld : ::GetStockObject(DEVICE_DEFAULT_FONT));
    if (pfs->hpenGuide)
        ::DeleteObject(pfs->hpenGuide);
    pfs->hdcMeasure = pfs->hdcTarget = nullptr;
    pfs->hpenGuide = nullptr;
    pfs->fOwnMeasure = false;
}

// ---- The line algorithm ----

bool FSameKey(const LineCacheKey& a, const LineCacheKey& b)
{
    return a.pdoc == b.pdoc && a.ln == b.ln && a.mode == b.mode && a.ichProbe == b.ichProbe &&
           a.styleForced == b.styleForced && a.lnCaret == b.lnCaret && a.fLineNumbers == b.fLineNumbers &&
           a.fVisibleTabs == b.fVisibleTabs && a.fVisibleSpaces == b.fVisibleSpaces;
}

// Appends text to the display; false (nothing added) when it would pass the limit.
bool FAppendDisplay(Fli* pfli, const char* pch, int cch)
{
    if (cch < 0 || pfli->slnDisplay.cch + cch > cchSlnMax)
        return false;
    memcpy(pfli->slnDisplay.rgch + pfli->slnDisplay.cch, pch, static_cast<size_t>(cch));
    pfli->slnDisplay.cch = static_cast<uint16_t>(pfli->slnDisplay.cch + cch);
    pfli->slnDisplay.rgch[pfli->slnDisplay.cch] = 0;
    return true;
}

// Adds a run and returns it, or null when the record holds cFliRunsMax runs. The two lengths are
// independent: an arrow or a note has display bytes and no source, a hidden marker has source
// bytes and no display. The source lengths must add up to the source shown, since columns are
// found by summing them.
FliRun* PrunAppend(Fli* pfli, uint16_t grf, int style, int cchDisplay, int cchSource)
{
    if (pfli->crun >= cFliRunsMax)
        return nullptr;
    FliRun* prun = &pfli->rgrun[pfli->crun++];
    prun->grf = grf;
    prun->cglyph = 0;
    prun->style = static_cast<uint16_t>(style);
    prun->styleOverlay = 0;
    prun->cchDisplay = static_cast<uint16_t>(cchDisplay);
    prun->cchSource = static_cast<uint16_t>(cchSource);
    return prun;
}

// Working data of one line, set up by FormatLine and handed through the steps, so that the plain
// fallback can start again from the same facts.
struct LineCtx {
    Fli*   pfli;
    FormatState* pfs;
    int32_t ln;
    int    cchSrc;          // source line length
    int    ichFirst;        // first source character shown
    bool   fWhole;          // wholly selected
    bool   fCollapsed;
    bool   fTrailing;
    bool   fInactive;
    int    cchPrefix;
};

bool FSelectedWhole(const FormatState* pfs, int32_t ln)
{
    return pfs->fSelection && ln >= pfs->lnWholeFirst && ln <= pfs->lnWholeLast;
}

// The tail of every line: " ..." for a collapsed block, then the trailing blank.
void AppendTail(LineCtx* pctx, bool fPlain)
{
    Fli* pfli = pctx->pfli;
    // A forced style (one-style exports) covers the tail as well, so that its span goes on
    // into the next line; a plain line keeps style 0 throughout.
    int style = !fPlain && pctx->pfs->styleForced >= 0 ? pctx->pfs->styleForced : 0;
    // The dots stand for no source character, so their source length is 0 and columns do not
    // shift.
    if (pctx->fCollapsed && FAppendDisplay(pfli, " ...", 4))
        PrunAppend(pfli, runkText, style, 4, 0);
    pctx->fTrailing = FAppendDisplay(pfli, " ", 1);
    if (pctx->fTrailing) {
        // The blank has a source length of 1: it stands for the line end, giving the caret and the
        // selection a place after the last character. FMarkSelection adds the same 1 to the line
        // length.
        FliRun* prun = PrunAppend(pfli, runkText, style, 1, 1);
        if (prun && pctx->fWhole)
            prun->grf |= grfRunSelected;
        pfli->cchTrailing = 1;
    }
}

// Empties the record and writes the line number. FormatPlain calls it again after a failed
// attempt, so everything that the token and layout steps append to must be reset here.
void StartLine(LineCtx* pctx)
{
    Fli* pfli = pctx->pfli;
    FormatState* pfs = pctx->pfs;
    pfli->crun = 0;
    pfli->cop = 0;
    pfli->cdx = 0;
    pfli->slnDisplay.cch = 0;
    pfli->slnDisplay.rgch[0] = 0;
    pfli->cbHtmlRaw = 0;
    pfli->clink = 0;
    pfs->cbHtmlReserve = 0;
    pfli->cchTrailing = 0;
    pfli->fKeepWithNext = false;
    pfli->fDrawOps = false;
    pfli->fBand = false;
    pfli->dxPrefix = 0;
    pctx->cchPrefix = 0;
    if (pfs->fLineNumbers) {
        char sz[32];
        snprintf(sz, sizeof(sz), FormatLineNumberFormat(pfs->pdoc), static_cast<unsigned>(pctx->ln + 1));
        int cch = static_cast<int>(strlen(sz));
        // The prefix gives way to a line that would not fit beside it: the text is what counts.
        if (cch + pctx->cchSrc - pctx->ichFirst <= cchSlnMax && FAppendDisplay(pfli, sz, cch)) {
            PrunAppend(pfli, runkText, 17, cch, 0);
            PrunAppend(pfli, runkPrefixEnd, 0, 0, 0);
            pctx->cchPrefix = cch;
        }
    }
}

// Step 9: one run of style 0 over the source, and the tail.
void FormatPlain(LineCtx* pctx)
{
    StartLine(pctx);
    Fli* pfli = pctx->pfli;
    int cch = pctx->cchSrc - pctx->ichFirst;
    if (cch > 0 && FAppendDisplay(pfli, g_szSrc + pctx->ichFirst, cch)) {
        // The run list was emptied by StartLine and holds at most the two prefix runs here, which
        // is why the result is used directly.
        FliRun* prun = PrunAppend(pfli, runkText, 0, cch, cch);
        if (pctx->fWhole)
            prun->grf |= grfRunSelected;
    }
    AppendTail(pctx, true);
}

// One operator and what may stand for it. The pointer to member names the option that switches the
// pair on; "!=" and "<>" share one option.
struct Subst {
    const char* szOp;
    int32_t DisplayOptions::*popt;
    const char* szGlyph;
    const char* szEntity;   // in HTML passes
};

// The order of the entries does not matter: SzSubstFor wants the whole token to match in length
// and bytes, so "<=" is never taken for "=".
const Subst rgsubst[] = {
    {"->", &DisplayOptions::AliasRightArrow, "\xE2\x86\x92", "&rarr;"},
    {"!=", &DisplayOptions::AliasNE, "\xE2\x89\xA0", "&ne;"},
    {"<>", &DisplayOptions::AliasNE, "\xE2\x89\xA0", "&ne;"},
    {"<=", &DisplayOptions::AliasLE, "\xE2\x89\xA4", "&le;"},
    {">=", &DisplayOptions::AliasGE, "\xE2\x89\xA5", "&ge;"},
    {"==", &DisplayOptions::AliasBoolEQ, "\xE2\x89\x8D", "&#8781;"},
    {"=", &DisplayOptions::AliasAssignment, "\xE2\x86\x90", "&larr;"},
    {"/", &DisplayOptions::AliasDiv, "\xC3\xB7", "&divide;"},
    {"&&", &DisplayOptions::AliasBoolAnd, "\xE2\x88\xA9", "&cap;"},
    {"||", &DisplayOptions::AliasBoolOr, "\xE2\x88\xAA", "&cup;"},
};

// The glyph that stands for the operator token, or null.
const char* SzSubstFor(const FormatState* pfs, const char* pch, int cch)
{
    const DisplayOptions& opts = DisplayOpts();
    // Language 10 has its own operator set: only "/", "<>", "<=" and ">=" are replaced there. In
    // the other languages "<>" is the one entry that is not.
    bool fLang10 = pfs->ilangLine == 10;
    for (const Subst& s : rgsubst) {
        if (static_cast<int>(strlen(s.szOp)) != cch || memcmp(s.szOp, pch, static_cast<size_t>(cch)) != 0)
            continue;
        bool fNE2 = s.szOp[0] == '<' && s.szOp[1] == '>';
        if (fLang10 ? !(strcmp(s.szOp, "/") == 0 || fNE2 || strcmp(s.szOp, "<=") == 0 || strcmp(s.szOp, ">=") == 0)
                    : fNE2)
            return nullptr;
        if (!(opts.*(s.popt)))
            return nullptr;
        return pfs->fHtml ? s.szEntity : s.szGlyph;
    }
    return nullptr;
}

// Matches a declaration by its first column alone; a token in the middle of a longer declaration
// finds nothing here.
const FormatDecl* PdeclAt(const FormatState* pfs, int ich)
{
    for (int i = 0; i < pfs->cDecls; ++i)
        if (pfs->rgdecl[i].ich == ich)
            return &pfs->rgdecl[i];
    return nullptr;
}

// The first highlight span of the line, through a binary search of the sorted list.
int ISpanFirstOfLine(const HighlightSpanList* plist, int32_t ln)
{
    if (!plist)
        return -1;
    int lo = 0, hi = plist->cspan;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (plist->rgspan[mid].ln < ln)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < plist->cspan && plist->rgspan[lo].ln == ln ? lo : -1;
}

// A span applies to the token that starts exactly at its column. Zero means no overlay. The span
// index from ISpanFirstOfLine is negative when there is no list, so pspans is not touched then.
int OverlayAt(const FormatState* pfs, int ispan, int32_t ln, int ich)
{
    if (ispan < 0)
        return 0;
    for (int i = ispan; i < pfs->pspans->cspan && pfs->pspans->rgspan[i].ln == ln; ++i)
        if (pfs->pspans->rgspan[i].ich == ich)
            return pfs->pspans->rgspan[i].style;
    return 0;
}

bool FSpecialCommentStyle(int style) { return (style >= 74 && style <= 77) || style == 90 || style == 78; }

// Step 14: the name of the block the brace closes, or false.
bool FEndBraceAnnotation(LineCtx* pctx, int ich, char* szName, int cchName)
{
    FormatState* pfs = pctx->pfs;
    int32_t lnStart = 0, cln = 0;
    int tt = 0;
    if (!g_hooks.pfnEnclosing(pfs->pdoc, pctx->ln, ich, &lnStart, &cln, &tt, szName, cchName))
        return false;
    if (lnStart + cln - 1 != pctx->ln)
        return false;
    // With the long-only option, a block of 19 lines gets no note and one of 20 does.
    if (DisplayOpts().AnnotEndBraceLongOnly && cln < 20)
        return false;
    if (tt == 31 && szName[0] == '{')
        return false;
    return szName[0] != 0;
}

// Steps 10 and 11: the tokens into runs. False when the runs ran out.
bool FFormatTokens(LineCtx* pctx, uint16_t stateStart, uint16_t* pstateEnd)
{
    // Scans the source token by token and appends one or more runs for each. A false return means
    // the display text or the run list is full, or no language was found; the caller then drops
    // what was built and formats the line as plain.
    Fli* pfli = pctx->pfli;
    FormatState* pfs = pctx->pfs;
    Lang* plang = pfs->plangLine ? pfs->plangLine : PlangOfDoc(pfs->pdoc);
    if (!plang)
        return false;
    const DisplayOptions& opts = DisplayOpts();
    pfs->cDecls = 0;
    pfs->lnLineSym = pctx->ln;
    pfs->szLineSym = g_szSrc;
    // The hook fills rgdecl for this line, so the count is reset and the line's text published in
    // szLineSym before the call.
    g_hooks.pfnCollectDecls(pfs->pdoc, pctx->ln);
    if (pfs->fHtml && pfs->fLinks && pfs->cDecls > 0)
        pfs->cbHtmlReserve += CbFliAnchor(pctx->ln);
    int ispan = ISpanFirstOfLine(pfs->pspans, pctx->ln);
    DocTypeOptions dt;
    DocTypeOf(pfs->pdoc, &dt);
    bool fCaretLine = pfs->pdocCaret == pfs->pdoc && pfs->lnCaret == pctx->ln;
    int cchMarker = static_cast<int>(strlen(pfs->szMarker));

    ScanRec sr;
    InitScanRecord(&sr, pfs->pdoc, pctx->ln, g_szSrc);
    sr.mode = scanDisplay;
    sr.stateIn = stateStart;
    sr.pchTok = sr.pchEnd = g_szSrc + pctx->ichFirst;
    // The scan stops at the terminating zero, which is why FormatLine has turned any NUL inside
    // the line into a blank.
    while (*sr.pchTok) {
        const char* pchAsked = sr.pchTok;
        plang->ClassifyToken(&sr);
        // A token without length would keep the loop on the same character for ever.
        if (sr.pchEnd <= sr.pchTok)
            break;
        // A classifier may start its token after where it was asked to look (the C family's
        // "u8" before a quote belongs to no token): those characters are shown as plain text,
        // so that every source character has its run and the caret counts what is painted.
        if (sr.pchTok > pchAsked) {
            int cchGap = static_cast<int>(sr.pchTok - pchAsked);
            int styleGap = pfs->styleForced >= 0 ? pfs->styleForced : pctx->fInactive ? 81 : 0;
            if (!FAppendDisplay(pfli, pchAsked, cchGap) ||
                !PrunAppend(pfli, pctx->fWhole ? grfRunSelected : runkText, styleGap, cchGap, cchGap))
                return false;
        }
        const char* pchTok = sr.pchTok;
        int cchTok = static_cast<int>(sr.pchEnd - sr.pchTok);
        int ichTok = static_cast<int>(pchTok - g_szSrc);
        int style = sr.style == styBlanks ? 0 : sr.style;
        uint16_t grf = runkText;
        if (pctx->fWhole)
            grf |= grfRunSelected;
        if (pfs->fParenScale) {
            // The parenthesis depth, held to 0 to 20, shares the bits from shiftRunDepth upward
            // with the link index of a link-start run. Readers must look at the run's kind before
            // using them.
            int depth = std::clamp(static_cast<int>(ParenDepthOf(sr.stateIn)), 0, 20);
            grf = static_cast<uint16_t>(grf | (depth << shiftRunDepth));
            if (ParenDepthOf(sr.stateIn) != 0)
                grf |= grfRunParenScale;
        }
        int overlay = 0;
        const char* pchShow = pchTok;
        int cchShow = cchTok;
        int styleSubst = -1;
        bool fBlank = sr.style == styBlanks || FBlankCh(*pchTok);
        int cchHidden = 0;   // special-comment marker hidden at the token's start
        bool fDecl = false;
        const char* szArrow = nullptr;   // goto arrow before a label's name
        if (!fBlank && style != styParens) {
            bool fInRange = RangeDepthOf(sr.stateIn) != 0;
            if (pfs->cDecls > 0 && !fInRange && !pctx->fInactive) {
                if (const FormatDecl* pd = PdeclAt(pfs, ichTok)) {
                    style = pd->style;
                    // A declaration longer than its first token takes the following tokens into
                    // its run.
                    int ichEnd = pd->ich + pd->cch;
                    // For a declaration at column 4 with 12 characters, such as "operator new",
                    // the first token ends at column 12 and the declaration at 16. The scan goes
                    // on over the blank and "new" until column 16 is reached, and all of it
                    // becomes one run.
                    while (ichEnd > ichTok + cchTok && pfs->pdoc && pfs->pdoc->tgl && *sr.pchEnd) {
                        sr.stateIn = sr.stateOut;
                        sr.pchTok = sr.pchEnd;
                        plang->ClassifyToken(&sr);
                        if (sr.pchEnd <= sr.pchTok)
                            break;
                        cchTok = static_cast<int>(sr.pchEnd - pchTok);
                    }
                    // The start goes back to the first token, while pchEnd and the state stay at
                    // the last one, so the outer loop goes on after the whole declaration.
                    sr.pchTok = pchTok;
                    cchShow = cchTok;
                    fDecl = true;
                }
            }
            overlay = OverlayAt(pfs, ispan, pctx->ln, ichTok);
            // References are looked up only for identifiers still in style 0, so keywords and
            // declarations keep the style they already have.
            if (style == 0 && plang->IsIdentStart(*pchTok) && pfs->fLangFuncStyles && !pctx->fInactive) {
                FormatLinkTarget link;
                link.ln = -1;
                int styleRef = g_hooks.pfnRefStyle(pfs->pdoc, pctx->ln, ichTok, pchTok, cchTok,
                                                   pfs->fHtml && pfs->fLinks ? &link : nullptr);
                if (styleRef >= 0)
                    style = styleRef;
                if (link.ln >= 0)
                    pfs->linkPending = link;
                if (styleRef >= 0 && pfs->sym.dirGoto != 0)
                    szArrow = pfs->sym.dirGoto > 0 ? (pfs->fHtml ? "&darr;" : "\xE2\x86\x93")
                                                   : (pfs->fHtml ? "&uarr;" : "\xE2\x86\x91");
                // The hook reports the direction of a goto through this field. It is cleared after
                // use, or the next identifier would get an arrow too.
                pfs->sym.dirGoto = 0;
            }
            // The word is copied to make it zero-terminated; tokens of 256 bytes or more do not
            // fit the buffer and are left out of the word highlighting.
            if (FHighlightWordsActive() && plang->IsIdentStart(*pchTok) && cchTok < 256) {
                char szWord[256];
                memcpy(szWord, pchTok, static_cast<size_t>(cchTok));
                szWord[cchTok] = 0;
                int styleWord;
                if (HighlightStyleOfWord(szWord, &styleWord))
                    style = styleWord;
            }
            if (cchTok > 2 && pchTok[0] == '$' && pchTok[cchTok - 1] == '$' && dt.AllowSnippets)
                style = 116;
            if (FSpecialCommentStyle(style)) {
                if (!opts.Comments || (pfs->fMonoView && style != 78))
                    style = styCommentLine;
                else if (style != 78 && cchMarker > 0 && !fCaretLine && cchTok > cchMarker + 1 &&
                         strncmp(pchTok, pfs->szMarker, static_cast<size_t>(cchMarker)) == 0) {
                    // Hides the marker, the one character after it and the blanks that follow. For
                    // "//1 Title" the marker has 2 bytes, so i starts at 3, steps over the blank
                    // to 4, and "Title" is what shows. On the caret line the comment appears as
                    // written.
                    int i = cchMarker + 1;
                    while (i < cchTok && FBlankCh(pchTok[i]))
                        ++i;
                    // If only blanks follow, nothing is hidden; the comment would otherwise
                    // disappear from the line.
                    if (i < cchTok)
                        cchHidden = i;
                }
            }
            // Set after the lookups, so that inactive code overrides word highlights, snippets and
            // comment styles. The substitution test below then leaves such tokens as written.
            if (pctx->fInactive)
                style = 81;
            if (!pfs->fMonoView && !pfs->fSmallFont && pfs->fLangSubst && style != 81 && !fDecl) {
                if (const char* szGlyph = SzSubstFor(pfs, pchTok, cchTok)) {
                    pchShow = szGlyph;
                    cchShow = static_cast<int>(strlen(szGlyph));
                    styleSubst = 19;
                }
            }
        } else if (pctx->fInactive) {
            style = 81;
        }
        // The forced style has the last word, above even the style of a substituted glyph, so that
        // a one-style export stays in one style.
        if (pfs->styleForced >= 0)
            style = pfs->styleForced;
        else if (styleSubst >= 0)
            style = styleSubst;

        if (szArrow && pfs->styleForced < 0) {
            int cchArrow = static_cast<int>(strlen(szArrow));
            // An arrow that no longer fits the display is simply left out, because it carries no
            // source text. Running out of runs does fail the line.
            if (FAppendDisplay(pfli, szArrow, cchArrow) && !PrunAppend(pfli, runkText, 19, cchArrow, 0))
                return false;
        }
        int ilink = -1;
        if (pfs->linkPending.ln >= 0 && !fBlank) {
            ilink = FormatAddLink(&pfs->linkPending);
            pfs->linkPending.ln = -1;
            if (ilink >= 0) {
                // The link's index travels in the depth bits of a run with no length. The link-end
                // run after the token closes it, so the two must stay paired around the text.
                FliRun* prunLink = PrunAppend(pfli, static_cast<uint16_t>(runkLinkStart | (ilink << shiftRunDepth)), style, 0, 0);
                if (!prunLink)
                    return false;
            }
        }
        if (cchHidden > 0) {
            // The hidden part gets its own run with source length but no display length. In the
            // "//1 Title" example the runs hold 4 and 5 source characters, so columns after the
            // marker still add up. The visible rest is flagged as a continuation.
            FliRun* prunHide = PrunAppend(pfli, grf, style, 0, cchHidden);
            if (!prunHide)
                return false;
            prunHide->styleOverlay = static_cast<uint16_t>(overlay);
            pchShow += cchHidden;
            cchShow -= cchHidden;
            cchTok -= cchHidden;
            grf |= grfRunContinued;
        }
        // Unlike an arrow or a note, the token's own text cannot be dropped, so a full display
        // sends the whole line to the plain path.
        if (!FAppendDisplay(pfli, pchShow, cchShow))
            return false;
        FliRun* prun = PrunAppend(pfli, grf, style, cchShow, cchTok);
        if (!prun)
            return false;
        prun->styleOverlay = static_cast<uint16_t>(overlay);
        if (ilink >= 0 && !PrunAppend(pfli, runkLinkEnd, style, 0, 0))
            return false;

        // The end-brace annotation goes after the brace's run.
        if (cchTok == 1 && *pchTok == '}' && pfs->fEndBrace && !pfs->fMonoView && !pfs->fSmallFont &&
            RangeDepthOf(sr.stateIn) == 0) {
            char szName[200];
            // The note has no source length and, like the arrow, is left out when the display has
            // no room for it.
            if (FEndBraceAnnotation(pctx, ichTok, szName, sizeof(szName))) {
                char szNote[300];
                snprintf(szNote, sizeof(szNote), pfs->fHtml ? " &laquo; end %s &raquo; " : " \xC2\xAB end %s \xC2\xBB ",
                         szName);
                int cchNote = static_cast<int>(strlen(szNote));
                if (FAppendDisplay(pfli, szNote, cchNote) && !PrunAppend(pfli, runkText, 83, cchNote, 0))
                    return false;
            }
        }
        sr.stateIn = sr.stateOut;
        sr.pchTok = sr.pchEnd;
    }
    *pstateEnd = sr.stateIn;
    return true;
}

// Splits run irun at display-and-source offset ich inside it; false when the runs ran out.
bool FSplitRunAt(Fli* pfli, int irun, int ichInRun)
{
    // Cuts one run in two, the second flagged as a continuation: a run of 10 split at 4 becomes 4
    // and 6. The run is copied first, since the records behind it are moved up and its lengths are
    // then rewritten.
    FliRun run = pfli->rgrun[irun];
    // A column at either edge needs no cut. A run whose display and source lengths differ, such as
    // a substituted operator, stays whole, since an offset in one is not an offset in the other.
    if (ichInRun <= 0 || ichInRun >= run.cchSource || run.cchDisplay != run.cchSource)
        return true;   // only runs shown as written are split
    if (pfli->crun >= cFliRunsMax)
        return false;
    memmove(&pfli->rgrun[irun + 2], &pfli->rgrun[irun + 1], sizeof(FliRun) * static_cast<size_t>(pfli->crun - irun - 1));
    pfli->crun++;
    pfli->rgrun[irun].cchDisplay = pfli->rgrun[irun].cchSource = static_cast<uint16_t>(ichInRun);
    FliRun& second = pfli->rgrun[irun + 1];
    second = run;
    second.cchDisplay = second.cchSource = static_cast<uint16_t>(run.cchSource - ichInRun);
    second.grf |= grfRunContinued;
    return true;
}

// Splits at a source column (the start of the shown part at ichFirst); false when the runs ran out.
bool FSplitAtColumn(Fli* pfli, int ichFirst, int ich)
{
    int ichRun = ichFirst;
    for (int i = 0; i < pfli->crun; ++i) {
        const FliRun& run = pfli->rgrun[i];
        // Number prefixes, arrows, notes and link marks hold no source, so they must not advance
        // the column.
        if (KindOfRun(run) != runkText || run.cchSource == 0) {
            continue;
        }
        if (ich > ichRun && ich < ichRun + run.cchSource)
            return FSplitRunAt(pfli, i, ich - ichRun);
        ichRun += run.cchSource;
    }
    return true;
}

// Flags the runs that lie wholly between the two columns. The caller splits at both ends first; a
// run that could not be split and sticks out of the range stays unflagged.
void FlagSelected(Fli* pfli, int ichFirst, int ichFrom, int ichTo)
{
    int ichRun = ichFirst;
    for (int i = 0; i < pfli->crun; ++i) {
        FliRun& run = pfli->rgrun[i];
        if (KindOfRun(run) != runkText)
            continue;
        if (run.cchSource > 0 && ichRun >= ichFrom && ichRun + run.cchSource <= ichTo)
            run.grf |= grfRunSelected;
        ichRun += run.cchSource;
    }
}

// A selection column inside a multi-byte character moves to the character's start: a run is
// never split inside one.
int IchCharStart(const LineCtx* pctx, int ich)
{
    // A UTF-8 character has at most three continuation bytes, so three steps back are enough.
    for (int i = 0; i < 3 && ich > 0 && ich < pctx->cchSrc && (static_cast<unsigned char>(g_szSrc[ich]) & 0xC0) == 0x80; ++i)
        --ich;
    return ich;
}

// Step 12. False when a split found the runs used up.
bool FMarkSelection(LineCtx* pctx)
{
    FormatState* pfs = pctx->pfs;
    Fli* pfli = pctx->pfli;
    // Partly selected lines are marked here by splitting runs. Wholly selected lines got their
    // flag as each run was made and pass through untouched. Quick passes carry no selection.
    if (!pfs->fSelection || pfs->quick != fqmFull)
        return true;
    int cchAll = pctx->cchSrc + (pctx->fTrailing ? 1 : 0);
    if (pctx->ln == pfs->lnSelPart) {
        // The end is limited to the text plus the trailing blank, so a selection that takes in the
        // line end covers the blank as well.
        int ichFrom = IchCharStart(pctx, pfs->ichSelPartFrom);
        int ichTo = IchCharStart(pctx, std::min(pfs->ichSelPartTo, cchAll));
        if (!FSplitAtColumn(pfli, pctx->ichFirst, ichFrom) || !FSplitAtColumn(pfli, pctx->ichFirst, ichTo))
            return false;
        FlagSelected(pfli, pctx->ichFirst, ichFrom, ichTo);
    } else if (pctx->ln == pfs->lnSelTail) {
        int ichTail = IchCharStart(pctx, pfs->ichSelTail);
        if (!FSplitAtColumn(pfli, pctx->ichFirst, ichTail))
            return false;
        FlagSelected(pfli, pctx->ichFirst, 0, ichTail);
    }
    return true;
}

void FormatLine(int32_t ln)
{
    FormatState* pfs = &g_fs;
    Fli* pfli = PfliCur();
    Doc* pdoc = pfs->pdoc;

    // Step 1: the cache, and whether the lexer state carries over.
    LineCacheKey key = {true, pdoc, ln, pfs->mode, pfs->ichProbe, pfs->styleForced, pfs->lnCaret, pfs->fLineNumbers,
                        pfs->fVisibleTabs, pfs->fVisibleSpaces, pfs->quick};
    if (!FAdvanced(advNoFormatCache)) {
        // Only quick calls may return early, leaving the current record as the answer. A full
        // record serves a layout request too. Override text and wrapping are not part of the key,
        // so they switch the shortcut off.
        if (pfs->quick != fqmFull && g_key.fValid && FSameKey(key, g_key) &&
            (g_key.quick == pfs->quick || (pfs->quick == fqmLayout && g_key.quick == fqmFull)) && !pfs->fOverride &&
            !pfs->fWrap)
            return;
        g_key = key;
    } else {
        g_key.fValid = false;
    }
    // Lexer state and style carry over only from the line directly before in the same document.
    // Any jump, and any start inside a wrapped line, makes the line fresh.
    bool fFresh = !(pfs->pdocPrev == pdoc && pfs->lnPrev >= 0 && ln == pfs->lnPrev + 1 && pfs->ichWrapFirst == 0);
    // A further row of the same wrapped line keeps the running style, although its lexer state is
    // looked up again at the row's first column.
    bool fContinuation = pfs->fWrap && pfs->ichWrapFirst > 0 && pfs->pdocPrev == pdoc && pfs->lnPrev == ln;
    if (fFresh && !fContinuation)
        FormatResetLineStyle(pfs);

    // Step 2: the header.
    pfli->mode = pfs->mode;
    pfli->pdoc = pdoc;
    pfli->ln = ln;
    pfli->lnNext = ln + 1;
    pfli->ichProbe = pfs->ichProbe;
    pfli->dyAscent = pfs->dyMinAscent;
    pfli->dyDescent = pfs->dyMinDescent;
    pfli->dyAbove = pfli->dyBelow = pfli->dyBand = 0;
    pfli->styleProbe = -1;
    pfli->fDrawOps = false;
    // Taken after the possible reset above, so it records the style in force where this line
    // begins; painting needs that start to replay the line's changes.
    pfli->ssInit = pfs->ssCur;
    pfli->coBaseBack = pfs->ssBase.coBack;
    pfli->coBaseText = pfs->ssBase.coText;
    pfli->fVisibleTabs = pfs->fVisibleTabs;
    pfli->fVisibleSpaces = pfs->fVisibleSpaces;
    pfli->rgmetric[0] = pfli->rgmetric[1] = 0;

    // Step 3: the language in force at the line.
    int ilangAt = pdoc ? LangAtPos(pdoc->ilang, pdoc, ln, 0) : 0;
    if (ilangAt != pfs->ilangLine)
        SetLanguageSwitches(pfs, ilangAt);

    // Step 4: a collapsed block.
    LineCtx ctx = {};
    ctx.pfli = pfli;
    ctx.pfs = pfs;
    ctx.ln = ln;
    int cHidden = OutlineHiddenAt(pfs->poutline, ln);
    if (cHidden > 0) {
        pfli->lnNext = ln + cHidden + 1;
        ctx.fCollapsed = true;
    }

    // Step 5: the source text.
    if (pfs->fOverride) {
        snprintf(g_szSrc, sizeof(g_szSrc), "%s", pfs->szOverride);
    } else {
        int cch = 0;
        // A line outside the document is formatted as empty text instead of failing.
        if (pdoc && ln >= 0 && ln < pdoc->cln)
            DocFetchRaw(pdoc, ln, g_szSrc, &cch);
        cch = std::clamp(cch, 0, cchSlnMax);
        // A NUL byte shows as a blank: the scanner reads the line as a C string, and the
        // columns after it must stay where they are.
        for (char* pch = static_cast<char*>(memchr(g_szSrc, 0, static_cast<size_t>(cch))); pch;
             pch = static_cast<char*>(memchr(pch, 0, static_cast<size_t>(g_szSrc + cch - pch))))
            *pch = ' ';
        g_szSrc[cch] = 0;
    }
    ctx.cchSrc = static_cast<int>(strnlen(g_szSrc, cchSlnMax));
    ctx.ichFirst = std::clamp(pfs->fWrap ? pfs->ichWrapFirst : 0, 0, ctx.cchSrc);
    pfli->cchSourceLine = ctx.cchSrc;
    pfli->ichFirst = ctx.ichFirst;

    // Step 6: whole-line selection.
    ctx.fWhole = pfs->quick == fqmFull && FSelectedWhole(pfs, ln);

    // Step 7: page breaks, through the print layout (none until printing exists).
    DocTypeOptions dt;
    DocTypeOf(pdoc, &dt);
    if (dt.ShowPageBreaks && fFresh && pdoc)
        (void)PageOfLine(pdoc, ln, false);

    ctx.fInactive = false;
    if (pfs->fInactiveStyle && !pfs->fOverride && pdoc && pdoc->dlex)
        ctx.fInactive = (DlexLineFlags(pdoc->dlex, ln) & dlfInactive) != 0;

    uint16_t stateStart = 0;
    uint16_t stateEnd = 0;
    bool fPlain = pfs->fPlain || ctx.cchSrc > cchPlainMax;
    if (!fPlain) {
        // The start state comes from the previous line when this one follows it, else from the
        // lexer's own lookup. Override text on a fresh line starts from state 0, as it has no
        // place in the document.
        if (!fFresh)
            stateStart = pfs->stateCarried;
        else if (pdoc && !pfs->fOverride)
            stateStart = LexStateAt(pdoc, ln, ctx.ichFirst);
        StartLine(&ctx);
        bool fOk = FFormatTokens(&ctx, stateStart, &stateEnd);
        if (fOk) {
            // The tail goes on before the selection is marked, because the trailing blank can
            // itself be selected.
            AppendTail(&ctx, false);
            fOk = FMarkSelection(&ctx);
        }
        if (!fOk)
            fPlain = true;
    }
    if (fPlain) {
        FormatPlain(&ctx);
        // The plain path saw no tokens, so it has no end state of its own. Where the pass formats
        // by language, the state at the start of the next line is asked for instead, so that the
        // next line can carry on correctly.
        stateEnd = stateStart;
        if (!pfs->fPlain && pdoc && !pfs->fOverride && ln + 1 < pdoc->cln)
            stateEnd = LexStateAt(pdoc, ln + 1, 0);
        // The plain path rebuilt the run list, so any selection splits made before are gone and
        // must be made again.
        FMarkSelection(&ctx);
    }

    // Step 13: the layout.
    if (!FFliLayoutLine(pfli, pfs)) {
        // A layout that does not fit is tried once more with the few runs of a plain line.
        FormatPlain(&ctx);
        FFliLayoutLine(pfli, pfs);
    }
    Lang* plang = pfs->plangLine ? pfs->plangLine : PlangOfDoc(pdoc);
    pfli->stateEnd = StateAtLineEnd(plang, stateEnd);
    pfli->fEndsInRange = RangeDepthOf(stateEnd) != 0;
    // These three fields let the next call recognise the following line and go on from this state
    // without asking the lexer.
    pfs->stateCarried = pfli->stateEnd;
    pfs->lnPrev = ln;
    pfs->pdocPrev = pdoc;
}

// One pass over a C line from a comment state: whether a block comment is open at its end (a
// "//" outside comments and quotes ends the scan), and the column of the last "/*" opened
// outside quotes (-1 none).
bool FScanCLineComments(const char* sz, bool fIn, int* pichOpener)
{
    // Quotes are tracked within the line alone; the comment state is what passes from line to line
    // through fIn and the result.
    int ich = -1;
    char chQuote = 0;
    for (const char* pch = sz; *pch; ++pch) {
        if (fIn) {
            if (pch[0] == '*' && pch[1] == '/') {
                fIn = false;
                ++pch;
            }
        } else if (chQuote) {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            if (pch[0] == '\\' && pch[1])
                ++pch;
            else if (*pch == chQuote)
                chQuote = 0;
        } else if (*pch == '"' || *pch == '\'') {
            chQuote = *pch;
        } else if (pch[0] == '/' && pch[1] == '/') {
            break;
        } else if (pch[0] == '/' && pch[1] == '*') {
            // Each opener overwrites the one before, so the last is reported, even if its comment
            // closes later on the line.
            ich = static_cast<int>(pch - sz);
            fIn = true;
            ++pch;
        }
    }
    if (pichOpener)
        *pichOpener = ich;
    return fIn;
}

bool FCommentOpenAfter(const char* pch, bool fIn) { return FScanCLineComments(pch, fIn, nullptr); }

int IchLineOpener(const char* sz)
{
    // The line is read as if it began outside a comment, since its true start state is not known
    // during the backward search.
    int ich;
    FScanCLineComments(sz, false, &ich);
    return ich;
}

int g_cCommentScans = 0;

// A line for the comment scans: NUL bytes read as blanks, as the line is shown, so that
// the text after one still counts.
void FetchScanLine(Doc* pdoc, int32_t ln, char* szBuf)
{
    int cch = 0;
    DocFetchRaw(pdoc, ln, szBuf, &cch);
    cch = std::clamp(cch, 0, cchSlnMax);
    for (int i = 0; i < cch; ++i)
        if (szBuf[i] == 0)
            szBuf[i] = ' ';
    szBuf[cch] = 0;
}

bool FScanStartsInComment(Doc* pdoc, int32_t ln)
{
    g_cCommentScans++;
    char szBuf[cbSlnText];
    // The search goes back at most 400 lines. If no line in that stretch opens a comment, the
    // asked line counts as outside one.
    int32_t lnStop = std::max<int32_t>(0, ln - 400);
    for (int32_t l = ln - 1; l >= lnStop; --l) {
        FetchScanLine(pdoc, l, szBuf);
        // A cheap test first: a line without a star cannot hold an opener, so the character scan
        // is spared.
        if (!strchr(szBuf, '*'))
            continue;
        int ich = IchLineOpener(szBuf);
        if (ich < 0)
            continue;
        // Forwards from the opening to the asked line.
        bool fIn = FCommentOpenAfter(szBuf + ich + 2, true);
        for (int32_t l2 = l + 1; l2 < ln; ++l2) {
            FetchScanLine(pdoc, l2, szBuf);
            fIn = FCommentOpenAfter(szBuf, fIn);
        }
        return fIn;
    }
    return false;
}

}  // namespace

// ---- The shared state and seams ----

FormatState* PfsCur() { return &g_fs; }

void SetFormatSymbolHooks(const FormatSymbolHooks* phooks) { g_hooks = phooks ? *phooks : hooksBuiltin; }
void SetFormatFontHooks(const FormatFontHooks* phooks) { g_fonts = phooks ? *phooks : fontsBuiltin; }

FontInfo* PfiFormatFont(int device, const FontDesc* pdesc) { return g_fonts.pfnFont(device, pdesc); }

int DxFormatExtent(HDC hdc, const FontInfo* pfi, const char* pch, int cb) { return g_fonts.pfnExtent(hdc, pfi, pch, cb); }

// Called by the declaration collector while FFormatTokens waits on it. The list is emptied for
// each tokenized line; false means it is full and the declaration was not taken.
bool FormatAddDeclaration(int ich, int cch, int style)
{
    if (g_fs.cDecls >= cFormatDeclsMax)
        return false;
    g_fs.rgdecl[g_fs.cDecls++] = FormatDecl{ich, cch, style};
    return true;
}

void FormatNewStyleGeneration(FormatState* pfs)
{
    // The counter lives outside FormatState, so closing a nested pass restores the outer pass's
    // number without winding the counter back. A later change then still gets a new number.
    static uint32_t s_genNext = 0;
    pfs->genStyles = ++s_genNext;
}

void FormatResetLineStyle(FormatState* pfs)
{
    pfs->ssCur = pfs->ssBase;
    pfs->styleCur = -1;
    pfs->pfiCur = PfiFormatFont(pfs->mode, &pfs->ssBase.desc);
    pfs->fCurSelected = false;
}

// ---- Highlight spans ----

void InitHighlightSpans(HighlightSpanList* plist) { *plist = HighlightSpanList{nullptr, 0, 0}; }

void FreeHighlightSpans(HighlightSpanList* plist)
{
    FreePv(plist->rgspan);
    InitHighlightSpans(plist);
}

namespace {
bool FSpanBefore(const HighlightSpan& a, int32_t ln, int32_t ich) { return a.ln < ln || (a.ln == ln && a.ich < ich); }
bool FSpanAfter(const HighlightSpan& a, int32_t ln, int32_t ich) { return a.ln > ln || (a.ln == ln && a.ich > ich); }
}  // namespace

bool HighlightSpansAdd(HighlightSpanList* plist, const HighlightSpan& span)
{
    if (plist->cspan >= plist->cspanMax) {
        // Room doubles from 16 entries. The fields are updated only after the memory is there, so
        // a failed growth leaves the list as it was.
        int cMax = plist->cspanMax ? plist->cspanMax * 2 : 16;
        void* pv = plist->rgspan ? PvReallocCb(plist->rgspan, static_cast<uint32_t>(cMax * sizeof(HighlightSpan)))
                                 : PvAlloc(static_cast<uint32_t>(cMax * sizeof(HighlightSpan)));
        if (!pv)
            return false;
        plist->rgspan = static_cast<HighlightSpan*>(pv);
        plist->cspanMax = cMax;
    }
    int i = plist->cspan;
    // Walks back from the end, which is quick when spans arrive in order. A span at a position
    // already in the list goes behind the older one, and OverlayAt takes the first match, so the
    // older one wins.
    while (i > 0 && FSpanAfter(plist->rgspan[i - 1], span.ln, span.ich))
        --i;
    memmove(&plist->rgspan[i + 1], &plist->rgspan[i], sizeof(HighlightSpan) * static_cast<size_t>(plist->cspan - i));
    plist->rgspan[i] = span;
    plist->cspan++;
    return true;
}

// Strictly after the position: a span at exactly (ln, ich) is not returned, so repeated calls from
// each result move forward. A null list gives null.
const HighlightSpan* HighlightSpansNext(const HighlightSpanList* plist, int32_t ln, int32_t ich)
{
    for (int i = 0; plist && i < plist->cspan; ++i)
        if (FSpanAfter(plist->rgspan[i], ln, ich))
            return &plist->rgspan[i];
    return nullptr;
}

const HighlightSpan* HighlightSpansPrev(const HighlightSpanList* plist, int32_t ln, int32_t ich)
{
    for (int i = plist ? plist->cspan - 1 : -1; i >= 0; --i)
        if (FSpanBefore(plist->rgspan[i], ln, ich))
            return &plist->rgspan[i];
    return nullptr;
}

// ---- Passes ----

Lang* FormatBegin(Doc* pdoc, int mode, HDC hdc, bool fMonoFontView)
{
    if (g_cPass > 0) {
        // The outer pass is saved before anything changes; without a level the pass is refused.
        int ilevel = g_cPass - 1;
        // Once one pass is refused as excess, those opened inside it are too, until the count is
        // back at zero. They are counted apart, so g_cPass stays within the level and refusal
        // arrays.
        if (g_cExcess > 0 || ilevel >= cPassLevelsMax) {
            ErcSet("Format passes nested too deeply");
            g_cExcess++;
            return nullptr;
        }
        if (!g_rglevel[ilevel])
            g_rglevel[ilevel] = static_cast<PassLevel*>(PvAllocCb(sizeof(PassLevel), false));
        if (!g_rglevel[ilevel]) {
            // The depth rises although nothing was opened, so the caller's matching FormatEnd
            // takes back this refused pass and not the outer one.
            g_cPass++;
            g_rgfRefused[g_cPass] = true;
            return nullptr;
        }
        PassLevel* plevel = g_rglevel[ilevel];
        memcpy(&plevel->fs, &g_fs, sizeof(FormatState));
        memcpy(&plevel->fli, PfliCur(), sizeof(Fli));
        plevel->key = g_key;
    }
    g_cPass++;
    g_rgfRefused[g_cPass] = false;
    OpenFreshPass(pdoc, mode, hdc, fMonoFontView);
    // Null is also the result for a document without a language, so it does not by itself mean
    // refusal; FormatPassRefused tells the two apart.
    return PlangOfDoc(pdoc);
}

void FormatEnd()
{
    // Unwinds in the reverse order of FormatBegin: excess passes first, then a refused one, and
    // only then a pass that really holds resources.
    if (g_cExcess > 0) {
        g_cExcess--;
        return;
    }
    if (g_cPass <= 0)
        return;
    if (g_rgfRefused[g_cPass]) {
        // A refused pass opened nothing: the outer one goes on as it was.
        g_rgfRefused[g_cPass] = false;
        g_cPass--;
        return;
    }
    ClosePassResources(&g_fs);
    FormatSymEndPass(&g_fs.sym);
    g_cPass--;
    if (g_cPass > 0) {
        PassLevel* plevel = g_rglevel[g_cPass - 1];
        // The outer pass gets back its settings, its formatted line and its cache key together; a
        // key without its record would let a quick call return the wrong line.
        memcpy(&g_fs, &plevel->fs, sizeof(FormatState));
        memcpy(PfliCur(), &plevel->fli, sizeof(Fli));
        g_key = plevel->key;
    } else {
        g_fs.pdoc = nullptr;
        g_fs.lnPrev = -1;
    }
}

void FormatFreePassLevels()
{
    // Levels below g_cPass - 1 hold outer passes still open and must stay. At depth 3, levels 0
    // and 1 are in use and freeing starts at 2.
    for (int i = std::max(0, g_cPass - 1); i < cPassLevelsMax; ++i) {
        FreePv(g_rglevel[i]);
        g_rglevel[i] = nullptr;
    }
}

int FormatCommentScans() { return g_cCommentScans; }

bool FormatPassActive() { return g_cPass > 0; }
int  FormatPassDepth() { return g_cPass + g_cExcess; }
bool FormatPassRefused() { return g_cExcess > 0 || (g_cPass > 0 && g_rgfRefused[g_cPass]); }

void* FormatSaveState()
{
    // The value 1 says there was no pass to save, as distinct from null, which means memory ran
    // out. FormatRestoreState ignores both.
    if (g_cPass <= 0)
        return reinterpret_cast<void*>(1);
    void* pv = PvAllocCb(sizeof(FormatState) + sizeof(LineCacheKey), false);
    if (!pv)
        return nullptr;
    memcpy(pv, &g_fs, sizeof(FormatState));
    memcpy(static_cast<char*>(pv) + sizeof(FormatState), &g_key, sizeof(LineCacheKey));
    return pv;
}

void FormatRestoreState(void* pv)
{
    if (!pv || pv == reinterpret_cast<void*>(1))
        return;
    // Location lists made since the save belong to the pass, not to the copy.
    FormatSymState symNow = g_fs.sym;
    memcpy(&g_fs, pv, sizeof(FormatState));
    FormatSymKeepLists(&g_fs.sym, &symNow);
    memcpy(&g_key, static_cast<char*>(pv) + sizeof(FormatState), sizeof(LineCacheKey));
    // Restoring releases the block, so a saved pointer may be given back once.
    FreePv(pv);
}

void FormatForgetDoc(Doc* pdoc)
{
    if (!pdoc || g_key.pdoc == pdoc)
        g_key.fValid = false;
    if (!pdoc || g_cmt.pdoc == pdoc)
        g_cmt = CommentCache{nullptr, -1, false};
    // Makes the next line fresh, so that it does not start from a lexer state carried out of text
    // that may have changed.
    if (g_fs.pdocPrev == pdoc || !pdoc)
        g_fs.lnPrev = -1;
}

void FormatResetCache() { FormatForgetDoc(nullptr); }

// ---- Settings ----

void FormatSetBaseFont(const FontDesc* pdesc)
{
    if (g_cPass <= 0 || FormatPassRefused() || !pdesc)
        return;
    // The line-up bit is the pass's own and survives the change; everything else comes from the
    // new font. The metrics, style generation and running style are then rebuilt, as all of them
    // depend on the base font.
    uint32_t grfLineUp = g_fs.ssBase.desc.grfStyle & grfFontMonoLayout;
    g_fs.ssBase.desc = *pdesc;
    g_fs.ssBase.desc.grfStyle = static_cast<uint8_t>((pdesc->grfStyle & ~grfFontMonoLayout) | grfLineUp);
    g_fs.percentScale = 100;
    SetBaseMetrics(&g_fs);
    FormatNewStyleGeneration(&g_fs);
    FormatResetLineStyle(&g_fs);
    g_key.fValid = false;
    g_fs.lnPrev = -1;
}

void FormatSetScale(int percent)
{
    if (g_cPass <= 0 || FormatPassRefused())
        return;
    percent = std::clamp(percent, 1, 1000);
    if (percent != g_fs.percentScale) {
        FontDesc desc = g_fs.ssBase.desc;
        // The base font already carries the present scale, so the step is relative: going from 50
        // to 100 percent scales by 100 * 100 / 50 = 200.
        ScaleFontDescSize(&desc, percent * 100 / g_fs.percentScale);
        g_fs.ssBase.desc = desc;
        g_fs.percentScale = percent;
        SetBaseMetrics(&g_fs);
        FormatNewStyleGeneration(&g_fs);
        FormatResetLineStyle(&g_fs);
    }
    // Below 30 percent the decorations go. Scaling up again in the same pass does not bring them
    // back.
    if (percent < 30)
        FormatSetMinimal();
}

void FormatSetMinimal()
{
    if (g_cPass > 0 && !FormatPassRefused()) {
        ApplyMinimal(&g_fs);
        FormatNewStyleGeneration(&g_fs);
    }
}

void FormatSetMetricsBand(bool fOn) { if (!FormatPassRefused()) g_fs.fBand = fOn; }

void FormatSetBackColor(uint32_t co)
{
    if (FormatPassRefused())
        return;
    g_fs.ssBase.coBack = co & 0xFFFFFF;
    g_fs.fBackColorSet = true;
    g_fs.coBackSet = co & 0xFFFFFF;
    FormatNewStyleGeneration(&g_fs);
    FormatResetLineStyle(&g_fs);
}

void FormatSetTextColor(uint32_t co)
{
    if (FormatPassRefused())
        return;
    g_fs.ssBase.coText = co & 0xFFFFFF;
    g_fs.fTextColorSet = true;
    g_fs.coTextSet = co & 0xFFFFFF;
    FormatNewStyleGeneration(&g_fs);
    FormatResetLineStyle(&g_fs);
}

// The pointer is kept, not the contents, so the outline must outlive the pass or be replaced here
// first. The same goes for the span list below.
void FormatSetOutline(const OutlineState* poutline) { if (!FormatPassRefused()) g_fs.poutline = poutline; }
void FormatSetHighlightSpans(const HighlightSpanList* plist) { if (!FormatPassRefused()) g_fs.pspans = plist; }
void FormatSetProbeColumn(int ich) { if (!FormatPassRefused()) g_fs.ichProbe = ich; }

void FormatSetWrap(bool fOn, int dxWidth, int ichFirst)
{
    if (FormatPassRefused())
        return;
    g_fs.fWrap = fOn;
    g_fs.dxWrap = std::max(1, dxWidth);
    g_fs.ichWrapFirst = fOn ? std::max(0, ichFirst) : 0;
    // A wrapped row needs the full passes to find where it breaks, so a heights-only request is
    // raised to a full one.
    if (fOn && g_fs.quick == fqmHeights)
        g_fs.quick = fqmFull;
}

void FormatSetLineNumbers(bool fOn) { if (!FormatPassRefused()) g_fs.fLineNumbers = fOn; }

void FormatSetCaretLine(Doc* pdoc, int32_t ln)
{
    if (FormatPassRefused())
        return;
    g_fs.pdocCaret = pdoc;
    g_fs.lnCaret = ln;
}

int32_t FormatGetCaretLine() { return g_fs.lnCaret; }

void FormatSetMinLineMetrics(int dyAscent, int dyDescent)
{
    if (FormatPassRefused())
        return;
    g_fs.dyMinAscent = std::max(0, dyAscent);
    g_fs.dyMinDescent = std::max(0, dyDescent);
}

void FormatSetQuickMode(int kind)
{
    if (FormatPassRefused())
        return;
    // Kind 2 is accepted as another name for the layout mode; any other unknown kind becomes a
    // full pass.
    if (kind == 2)
        kind = fqmLayout;
    if (kind != fqmLayout && kind != fqmHeights)
        kind = fqmFull;
    if (FAdvanced(advNoQuickFormat))
        kind = fqmFull;
    g_fs.quick = kind;
}

void FormatSetForcedStyle(int style)
{
    if (FormatPassRefused())
        return;
    g_fs.styleForced = style < 0 ? -1 : style;
    // A forced style needs real runs, so it switches plain formatting off, and white-space marks
    // with it. Passing a negative style later clears the style but not these two effects.
    if (style >= 0) {
        g_fs.fPlain = false;
        g_fs.fVisibleTabs = g_fs.fVisibleSpaces = false;
    }
}

void FormatSetSelection(bool fOn, const Sel* psel)
{
    if (FormatPassRefused())
        return;
    FormatState* pfs = &g_fs;
    pfs->fSelection = false;
    pfs->lnSelPart = pfs->lnSelTail = -1;
    pfs->lnWholeFirst = 0;
    pfs->lnWholeLast = -1;
    if (!fOn || !psel || FSelEmpty(psel) || (psel->flags & fSelRect))
        return;
    pfs->fSelection = true;
    pfs->coSelText = StyleTextColor(27) & 0xFFFFFF;
    pfs->coSelBack = StyleBackColor(27) & 0xFFFFFF;
    int32_t lnFirst = psel->lnFirst, lnLast = psel->lnLast;
    Doc* pdoc = psel->doc ? psel->doc : pfs->pdoc;
    auto cchLine = [&](int32_t ln) { return pdoc ? CchLineOfDoc(pdoc, ln) : 0; };
    int32_t lnWholeFrom = lnFirst;
    if (psel->ichFirst > 0) {
        pfs->lnSelPart = lnFirst;
        pfs->ichSelPartFrom = psel->ichFirst;
        // When the selection runs past this line, the end is one beyond the text, which takes in
        // the trailing blank that stands for the line end.
        pfs->ichSelPartTo = lnLast == lnFirst && psel->ichLim != ichCarEol ? psel->ichLim : cchLine(lnFirst) + 1;
        lnWholeFrom = lnFirst + 1;
    }
    int32_t lnWholeTo = lnLast;
    // An end column beyond the text length means the line end is selected too, and the last line
    // then counts as whole.
    bool fEndsInLine = psel->ichLim != ichCarEol && psel->ichLim <= cchLine(lnLast);
    if (fEndsInLine) {
        lnWholeTo = lnLast - 1;
        // A selection inside one line that starts after column 0 is already described by
        // lnSelPart, so no tail is set. One that starts at column 0 is a tail with an empty whole
        // range.
        if (pfs->lnSelPart != lnLast) {
            pfs->lnSelTail = lnLast;
            pfs->ichSelTail = psel->ichLim;
        }
    }
    pfs->lnWholeFirst = lnWholeFrom;
    pfs->lnWholeLast = lnWholeTo;
}

void FormatSetOverrideText(const char* sz)
{
    if (FormatPassRefused())
        return;
    g_fs.fOverride = sz && sz[0];
    // Measuring one byte past the limit is enough to know that the text is too long, without
    // reading it all.
    int cch = g_fs.fOverride ? static_cast<int>(strnlen(sz, cchSlnMax + 1)) : 0;
    if (cch > cchSlnMax) {
        // Cut before a character that would not fit whole.
        cch = cchSlnMax;
        // If a 3-byte character starts at the limit minus 1, the byte at the limit is a
        // continuation; one step back reaches its lead byte and the text is cut there.
        while (cch > cchSlnMax - 3 && (static_cast<unsigned char>(sz[cch]) & 0xC0) == 0x80)
            --cch;
        if ((static_cast<unsigned char>(sz[cch]) & 0xC0) == 0x80)
            cch = cchSlnMax;   // stray continuation bytes, no character to keep whole
    }
    memcpy(g_fs.szOverride, g_fs.fOverride ? sz : "", static_cast<size_t>(cch));
    g_fs.szOverride[cch] = 0;
    // Selection columns count characters of the document line, which override text replaces.
    if (g_fs.fOverride)
        g_fs.fSelection = false;
}

void FormatSetHtml(bool fHtml, bool fLinks, const uint8_t* rgbTypeMask, const char* szFile, const char* szSuffix)
{
    if (FormatPassRefused())
        return;
    g_fs.fHtml = fHtml;
    g_fs.fLinks = fHtml && fLinks;
    // Without a mask the one in force stays, at first the all-ones mask from ResetPassSettings,
    // which excludes no type.
    if (rgbTypeMask)
        memcpy(g_fs.rgbTypeMask, rgbTypeMask, sizeof(g_fs.rgbTypeMask));
    snprintf(g_fs.szHtmlFile, sizeof(g_fs.szHtmlFile), "%.255s", szFile ? szFile : "");
    snprintf(g_fs.szHtmlSuffix, sizeof(g_fs.szHtmlSuffix), "%.23s", szSuffix ? szSuffix : "");
    // A link needs its target resolved, so the lookups and the qualified matching are turned on
    // here whatever the display options say.
    if (g_fs.fLinks) {
        g_fs.fRefLookups = true;
        g_fs.fQualifyFunctions = true;
        g_fs.fQualifyMembers = true;
    }
}

// ---- Formatting ----

void FormatDocLine(int32_t ln)
{
    if (g_cPass <= 0 || FormatPassRefused())
        return;
    FormatLine(ln);
}

// The width depends on the document's length and not on the line, so all numbers of a document
// line up. The result is a printf format taking one unsigned value.
const char* FormatLineNumberFormat(Doc* pdoc) { return pdoc != nullptr && pdoc->cln > 100000 ? "%7u: " : "%5u: "; }

void FormatGetFont(Doc* pdoc, int mode, FontDesc* pdesc)
{
    // In a monospace view the document's own font is not what is painted, so the pass's base font,
    // scaling included, is given instead.
    if (g_cPass > 0 && !FormatPassRefused() && g_fs.fMonoView && g_fs.pdoc == pdoc && g_fs.mode == mode) {
        *pdesc = g_fs.ssBase.desc;
        return;
    }
    FontDescOfDoc(pdoc, mode == fliModePrinter, pdesc);
}

int ShadowOffsetOfSize(int qp)
{
    if (qp <= 27)
        return 0;
    // Integer division with a floor of 1: 28 gives 1, 160 gives 2 and 240 gives 3, while 27 and
    // below get no shadow.
    return std::max(1, qp / 80);
}

bool FormatLineStartsInComment(Doc* pdoc, int32_t ln)
{
    if (!pdoc || ln <= 0 || ln >= pdoc->cln)
        return false;
    if (!FLangCFamily(pdoc->ilang))
        return FLineStartsInComment(pdoc, ln);
    if (g_cmt.pdoc == pdoc && g_cmt.ln == ln)
        return g_cmt.fIn;
    // Serves callers that walk upward: the cached start state of line ln + 1 is the end state of
    // line ln, and a line simple enough passes it back to its own start without a new search.
    if (g_cmt.pdoc == pdoc && g_cmt.ln == ln + 1 && g_cmt.ln < pdoc->cln - 1) {
        // One line back: the line itself decides when it holds no comment marks.
        char szBuf[cbSlnText];
        FetchScanLine(pdoc, ln, szBuf);
        const char* pchOpen = strstr(szBuf, "/*");
        const char* pchClose = strstr(szBuf, "*/");
        const char* pchLine = strstr(szBuf, "//");
        // Without any comment mark the line cannot change the state, so it starts as it ends.
        if (!pchOpen && !pchClose && !pchLine) {
            g_cmt.ln = ln;
            return g_cmt.fIn;
        }
        // A line that ends outside and holds no "*/" cannot have started inside.
        if (!g_cmt.fIn && pchLine && !pchClose && (!pchOpen || pchLine < pchOpen)) {
            g_cmt.ln = ln;
            return false;
        }
    }
    bool fIn = FScanStartsInComment(pdoc, ln);
    g_cmt = CommentCache{pdoc, ln, fIn};
    return fIn;
}
