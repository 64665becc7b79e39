// style.cpp: the style sheet: styles, names, inheritance and the defaults.
#include "display/style.h"
#include "shell/config.h"
#include "toolbox/erc.h"
#include "toolbox/htmlutil.h"
#include "toolbox/plexvar.h"
#include "toolbox/screen.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// A name's position here is its style index, and fixed numbers elsewhere depend on it: both parent
// lists, rgdefprop, FCommentStyle, SetSymbolCharsFont (19 is "Symbol Characters"), the version
// steps of ReadStyleSheetXml and IstyFromEarlier. A name put in the middle would shift the later
// styles under all of them.
const char* const rgszStyleName[cStylesBuiltin] = {
    "Default Text", "Number", "Operator", "Delimiter", "Comment", "String", "Keyword", "Control",
    "Special", "Boolean", "Debug", "Null Value", "System", "Declaration", "Ref To Local",
    "Reference", "Directive", "Line Number", "Highlight", "Symbol Characters",
    "Declare Template Parameter", "Ref to Parameter", "Declare Template", "Declare Package",
    "Ref to Template", "Ref to Package", "Ref to Template Parameter", "Selection",
    "Declare Namespace", "Ref to Namespace", "Declare Local", "Declare Member", "Declare Method",
    "Declare Method Inline", "Declare Function", "Declare Macro", "Declare Struct", "Declare Union",
    "Declare Typedef", "Declare Class", "Declare Var", "Declare Constant", "Declare Enum",
    "Declare Enum Const", "Declare Edit Macro", "Declare Prototype", "Preprocessor",
    "Search Result Heading", "Label", "Declare Interface", "Declare Resource", "File",
    "Declare Custom Tag", "Ref to Func", "Ref to Macro", "Ref to Struct", "Ref to Union",
    "Ref to Typedef", "Ref to Global Var", "Ref to Const", "Ref to Enum", "Ref to Custom",
    "Ref to EdMacro", "Ref to Class", "Ref to Method", "Ref to EnumConst", "Ref to Proto",
    "Ref to Preproc", "Ref to Search", "Ref to Label", "Ref to Member", "Ref to Interface",
    "Ref to Resource", "Ref to File", "Comment Heading 1", "Comment Heading 2", "Comment Heading 3",
    "Comment Heading 4", "Comment Right", "Ref to Base Class", "Ref to Inline Type",
    "Inactive Code", "Declare Parameter", "Auto Annotations", "HTML or XML Element", "HTML Title",
    "Perl POD", "Perl End Script", "Declare Method Prototype", "Ref to Method Prototype",
    "Comment To Do", "Ref to IDL Module", "Ref to IDL Library", "Declare IDL Module",
    "Declare IDL Library", "Comment Single Line", "Comment Multi Line", "Parentheses",
    "HTML Body Text", "HTML Tag", "Standard Property", "Standard Function", "Standard Object",
    "Declare CSS Selector", "Declare C# Property", "Ref to C# Property", "Mono Font View",
    "Declare C# Event", "Declare C# Indexer", "Ref to C# Event", "Ref to C# Indexer",
    "Ref to Alias", "Declare Alias", "CDATA Section", "Declare Type Parameter",
    "Ref to Type Parameter", "Snippet Input Field", "Register", "Python Doc String", "Instruction",
    "Reference Highlight", "Declare VHDL Entity", "Declare VHDL Architecture",
    "Declare VHDL Component", "Declare VHDL Process", "Declare VHDL Config", "Ref to VHDL Entity",
    "Ref to VHDL Architecture", "Ref to VHDL Component", "Ref to VHDL Process",
    "Ref to VHDL Config",
};

// The built-in order's declaration and reference styles: their parents 13 and 15 go first.
const uint8_t rgistyDeclarations[] = {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                                      44, 45, 88, 46, 47, 48, 49, 50, 51, 52, 23, 22, 28, 82,
                                      93, 94, 20, 103, 104, 107, 108, 112, 114, 121, 122, 123, 124, 125};
// These get parent 15 before the rows of rgdefprop run. Style 54, for example, starts under 15,
// and its row PA(54, 53) then changes the value inside the same item, so the parent keeps its
// place at the front of the list.
const uint8_t rgistyReferences[] = {14, 70, 64, 53, 54, 55, 56, 57, 63, 58, 59, 60, 65, 62,
                                    66, 89, 67, 68, 69, 71, 72, 73, 61, 79, 80, 21, 25, 24,
                                    29, 91, 92, 26, 105, 109, 110, 111, 115, 126, 127, 128, 129, 130};

// One default property. Faces: 1 the default fixed font, 2 the sans font, 3 the symbol font;
// colour 0xFF000000 the system window-text colour; BackColor 0xFE000000 only on displays of more
// than 256 colours.
struct DefProp {
    uint8_t  isty;
    uint8_t  type;
    // When nonzero, the face decides the item's value too: FInitDefaultStyleSheet overwrites the
    // row's value, so the 0 in the FONT rows is a filler.
    uint8_t  face;
    uint32_t value;
};
// A marker compared as a whole, while crRichOnly is recognised by its high byte alone and carries
// a colour in the low three. Both high bytes are stripped before anything is stored, since a
// stored colour has 24 bits.
constexpr uint32_t crSysText = 0xFF000000u;
constexpr uint32_t crRichOnly = 0xFE000000u;
// Turns the usual rrggbb order into the stored one with red in the low byte: Cr(0xff0000) is
// 0x0000FF, Cr(0x008080) is 0x808000.
constexpr uint32_t Cr(uint32_t rrggbb) { return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16); }

#define TC(i, c) {i, sptTextColor, 0, Cr(c)}
#define BC(i, c) {i, sptBackColor, 0, Cr(c)}
#define SH(i) {i, sptShadowColor, 0, Cr(0xc0c0c0)}
#define PA(i, p) {i, sptParentStyle, 0, p}
#define BO(i) {i, sptBold, 0, 1}
#define IT(i) {i, sptItalic, 0, 1}
#define UL(i, k) {i, sptUnderline, 0, k}
#define SC(i, n) {i, sptScale, 0, n}
#define KN(i) {i, sptKeepWithNextLine, 0, 1}
// A value of 0 is still an item: it makes ApplyStyle clear the mono layout flag that the caller's
// base font may have set, which a missing item would leave alone.
#define FW(i) {i, sptFixedWhiteSpace, 0, 0}
#define FONT(i, f) {i, sptFontName, f, 0}

// Applied from top to bottom as edits, so the order of a style's rows becomes the order of its
// items. Give a style at most one Scale row: merging multiplies scales, so 140 followed by 120
// would store 168 rather than 120.
const DefProp rgdefprop[] = {
    {0, sptTextColor, 0, crSysText},
    TC(1, 0xff0000), FONT(1, 1), TC(2, 0x008000), TC(3, 0x800080), TC(4, 0x800080),
    TC(5, 0x000080), FW(5), {5, sptBackColor, 0, crRichOnly | Cr(0xffffbb)},
    TC(6, 0x008000), TC(7, 0x000080), BO(7), TC(8, 0x800080), BO(8), IT(8), TC(9, 0x800080),
    TC(10, 0xff0000), IT(10), UL(10, 3), TC(11, 0xff0000), TC(12, 0x008000), BO(13), TC(13, 0x000080),
    PA(14, 15), TC(14, 0x008080), TC(15, 0x008000), PA(16, 7), FONT(17, 1), TC(17, 0xc0c0c0),
    TC(18, 0x000000), BC(18, 0xffff00), BO(18), FONT(19, 3), PA(19, 2), PA(20, 13), UL(20, 1),
    PA(21, 14), BO(21), PA(22, 34), PA(23, 13), PA(24, 15), PA(25, 15), PA(26, 15), UL(26, 1), BO(26),
    TC(27, 0xffffff), BC(27, 0x000080), PA(28, 13), PA(29, 15), PA(30, 13), PA(31, 13), PA(32, 34),
    PA(33, 34), PA(34, 13), SC(34, 140), SH(34), KN(34), PA(35, 13), PA(36, 13), SC(36, 140), SH(36),
    KN(36), PA(37, 36), PA(38, 36), PA(39, 36), SC(39, 120), PA(40, 13), PA(41, 13), PA(42, 36),
    PA(43, 13), PA(44, 34), PA(45, 34), PA(46, 13), PA(47, 13), BO(47), UL(47, 1), PA(48, 13),
    TC(48, 0xff0000), SC(48, 110), UL(48, 1), PA(49, 39), PA(50, 13), PA(51, 13), PA(52, 13),
    PA(53, 15), BO(53), PA(54, 53), PA(55, 15), PA(56, 55), PA(57, 55), PA(58, 15), BO(58), IT(58),
    TC(58, 0x800080), PA(59, 15), TC(59, 0xff0000), PA(60, 15), PA(61, 15), PA(62, 15), PA(63, 55),
    PA(64, 53), PA(65, 59), PA(66, 53), PA(67, 15), PA(68, 15), PA(69, 15), PA(70, 15), PA(71, 63),
    PA(72, 15), PA(73, 15), PA(74, 4), BO(74), SC(74, 150), UL(74, 4), FONT(74, 2), PA(75, 4), BO(75),
    SC(75, 130), UL(75, 1), FONT(75, 2), PA(76, 4), BO(76), SC(76, 120), UL(76, 1), FONT(76, 2),
    PA(77, 4), BO(77), UL(77, 1), FONT(77, 2), PA(78, 4), IT(78), PA(79, 15), PA(80, 15),
    TC(81, 0x808080), PA(82, 13), UL(82, 1), PA(83, 4), SC(83, 90), TC(83, 0x808080),
    TC(85, 0xff0000), BO(85), SC(85, 130), UL(85, 1), PA(88, 32), PA(89, 64), PA(90, 4), BO(90),
    SC(90, 120), BC(90, 0xffff00), FONT(90, 2), PA(91, 15), PA(92, 15), PA(93, 13), SC(93, 150),
    SH(93), KN(93), PA(94, 13), SC(94, 150), SH(94), KN(94), PA(95, 4), PA(96, 4), PA(97, 3), FW(98),
    TC(99, 0x008000), BO(99), PA(100, 70), PA(101, 53), PA(102, 63), PA(103, 13), SC(103, 120),
    PA(104, 13), PA(105, 15), FONT(106, 1), PA(107, 13), PA(108, 13), PA(109, 15), PA(110, 15),
    PA(111, 15), PA(112, 13), TC(113, 0x808080), PA(114, 13), UL(114, 1), PA(115, 15), UL(115, 1),
    BO(115), TC(116, 0x000000), BC(116, 0xa0e1ff), BO(116), TC(117, 0x008000), BO(117),
    TC(118, 0x000080), FW(118), IT(118), PA(119, 7), TC(120, 0x000000), BC(120, 0xaae1ff),
    PA(121, 13), SC(121, 140), SH(121), KN(121), PA(122, 13), SC(122, 140), SH(122), KN(122),
    PA(123, 13), SH(123), KN(123), PA(124, 34), PA(125, 13), SH(125), KN(125), PA(126, 15),
    PA(127, 15), PA(128, 15), PA(129, 15), PA(130, 15),
};

#undef TC
#undef BC
#undef SH
#undef PA
#undef BO
#undef IT
#undef UL
#undef SC
#undef KN
#undef FW
#undef FONT

const char szSymbolFace[] = "Microsoft Sans Serif";
constexpr uint32_t valSymbolFont = 0 | (1u << 16);   // pitch and family 0, character set 1


// Points straight at the style's list inside the sheet, or is null for a bad index or a sheet
// without styles. Write through it only where the list keeps its length, as ShiftParents,
// DeleteUserStyle and BreakStyleCycles do; a change of length has to go through FLoadOwn and
// FStoreOwn.
uint8_t* PbOwn(const StyleSheet* psheet, int isty)
{
    if (!psheet || !psheet->plvStyles || isty < 0 || isty >= psheet->plvStyles->count)
        return nullptr;
    return PvOfPlvItem(psheet->plvStyles, isty);
}

// A style's own list copied into a full-size buffer for editing; false for an unknown index.
bool FLoadOwn(const StyleSheet* psheet, int isty, uint8_t* pb, uint32_t* pcb)
{
    const uint8_t* pbOwn = PbOwn(psheet, isty);
    if (!pbOwn)
        return false;
    *pcb = CbStyleProps((const StyleProps*)pbOwn);
    memcpy(pb, pbOwn, *pcb);
    return true;
}

// The commit step of an edit: until it runs the sheet still holds the old list, so a caller that
// gives up earlier has changed nothing. The index is not checked here; callers have already passed
// it through PbOwn or FLoadOwn.
bool FStoreOwn(StyleSheet* psheet, int isty, const uint8_t* pb, uint32_t cb)
{
    return FPutInPlv(psheet->plvStyles, isty, pb, (int)cb) != 0;
}

// Name order ignoring case and every leading underscore: the names list's sort order without its
// tie-break on underscores, so that a binary search over it finds "_Keyword" as "Keyword".
int CompareStyleNameSt(const unsigned char* st1, const unsigned char* st2)
{
    // Names are length-prefixed: byte 0 is the length and the text follows without a terminator,
    // so 256 bytes hold the longest one. Shortening the name means lowering that byte: "_Keyword"
    // with length 8 is compared as "Keyword" with length 7.
    unsigned char rgst[2][256];
    const unsigned char* rgp[2] = {st1, st2};
    for (int i = 0; i < 2; ++i) {
        int cUnder = 0;
        while (cUnder < rgp[i][0] && rgp[i][1 + cUnder] == '_')
            ++cUnder;
        rgst[i][0] = (unsigned char)(rgp[i][0] - cUnder);
        memcpy(rgst[i] + 1, rgp[i] + 1 + cUnder, rgst[i][0]);
    }
    return CompareNameSt(rgst[0], rgst[1]);
}

// True for an empty name as well as for one of blanks and tabs.
bool FBlankName(const char* sz)
{
    for (; *sz; ++sz)
        if (*sz != ' ' && *sz != '\t')
            return false;
    return true;
}

// Every parent reference at or above istyMin moves by d (in place: the lists keep their sizes).
void ShiftParents(StyleSheet* psheet, int istyMin, int d, int istySkip)
{
    // istySkip names the style whose own list must stay as it is: the one just inserted or about
    // to be deleted. With istyMin 131 and d 1, a parent of 131 becomes 132 while 130 stays.
    for (int i = 0; i < CStyles(psheet); ++i) {
        if (i == istySkip)
            continue;
        uint8_t* pb = PbOwn(psheet, i);
        StyleProp* pprop = PFindStyleProp((StyleProps*)pb, sptParentStyle);
        if (pprop && (int)ValueOfStyleProp(pprop) >= istyMin)
            PutU32(pprop->rgb + 4, 0, ValueOfStyleProp(pprop) + (uint32_t)d);
    }
}

// sz cut to at most cchMax bytes on a character start into szDst (cchMax + 1 bytes).
void CopySzCut(char* szDst, const char* sz, size_t cchMax)
{
    size_t cch = strlen(sz);
    // The loop steps back while the first byte left out is a UTF-8 continuation byte, so no
    // character is split. With cchMax 1, a two-byte letter C3 A9 would be cut before A9; the loop
    // goes back to 0 and the result is "".
    if (cch > cchMax) {
        cch = cchMax;
        while (cch > 0 && ((uint8_t)sz[cch] & 0xC0) == 0x80)
            --cch;
    }
    memcpy(szDst, sz, cch);
    szDst[cch] = 0;
}

// Face text cut to a FontDesc's room.
void CopyFace(char* szFace, const char* sz) { CopySzCut(szFace, sz, cbFontFace - 1); }

// Builds the item on the stack and sends it through the editing path, so the merging rules and the
// parent check apply to defaults as well. sz matters for the text types alone.
bool FSetProp(StyleSheet* psheet, int isty, uint32_t type, uint32_t value, const char* sz = nullptr)
{
    StylePropBuf buf;
    return FSetStyleSheetProp(psheet, isty, MakeStyleProp(&buf, type, value, sz));
}

}  // namespace

// ---- Lifetime ----

StyleSheet* StyleSheetNew()
{
    auto* psheet = (StyleSheet*)PvAlloc(sizeof(StyleSheet));
    if (!psheet)
        return nullptr;
    // The initialiser frees both handles even on this fresh block before it makes new ones, so it
    // relies on PvAlloc handing them out as null.
    if (!FInitDefaultStyleSheet(psheet, true)) {
        FreeStyleSheet(psheet);
        return nullptr;
    }
    return psheet;
}

// The sheet owns both lists. Failure paths also pass half-built sheets here, with one handle or
// both still null.
void FreeStyleSheet(StyleSheet* psheet)
{
    if (!psheet)
        return;
    FreeHplv(psheet->plvStyles);
    FreeHstl(psheet->stlNames);
    FreePv(psheet);
}

// A deep copy that shares nothing with its source, which lets FImportEarlierStyleSheet work on it
// and throw it away. Null when the source lacks either list or memory is short.
StyleSheet* StyleSheetCopy(const StyleSheet* psheet)
{
    if (!psheet || !psheet->plvStyles || !psheet->stlNames)
        return nullptr;
    auto* pcopy = (StyleSheet*)PvAlloc(sizeof(StyleSheet));
    if (!pcopy)
        return nullptr;
    pcopy->verFormat = psheet->verFormat;
    pcopy->cBuiltin = psheet->cBuiltin;
    pcopy->plvStyles = HplvCopy(psheet->plvStyles, cbPlvHeader);
    // The names are copied only if the styles were, so the single test of stlNames below catches
    // the failure of either.
    pcopy->stlNames = pcopy->plvStyles ? HstlCopy(psheet->stlNames) : nullptr;
    if (!pcopy->stlNames) {
        FreeStyleSheet(pcopy);
        return nullptr;
    }
    return pcopy;
}

// Every style first gets an empty list and its name; then the defaults go in one at a time
// through the editing path, so that they combine exactly as edits do. The declaration and
// reference lists get their common parents first: a style's own parent later replaces it in place.
bool FInitDefaultStyleSheet(StyleSheet* psheet, bool fFresh)
{
    // A sheet that already has both lists keeps them and is emptied instead. On a later failure
    // the sheet is left with part of the defaults, so false means that its contents must not be
    // relied on.
    if (fFresh || !psheet->plvStyles || !psheet->stlNames) {
        FreeHplv(psheet->plvStyles);
        FreeHstl(psheet->stlNames);
        psheet->plvStyles = HplvNewBasic(cStylesBuiltin, false);
        psheet->stlNames = psheet->plvStyles ? HstlNew(cStylesBuiltin) : nullptr;
        if (!psheet->stlNames)
            return false;
    } else {
        EmptyPlv(psheet->plvStyles);
        EmptyStl(psheet->stlNames);
    }
    psheet->verFormat = verStyleSheetFormat;
    psheet->cBuiltin = cStylesBuiltin;
    uint8_t rgbEmpty[cbStylePropsEmpty];
    InitStyleProps((StyleProps*)rgbEmpty);
    // The names are appended in index order, each with its style index as the entry's value, and
    // sorted once afterwards. The sort has to come before the first lookup by name, because
    // IStyleFromSt searches by halving.
    for (int i = 0; i < cStylesBuiltin; ++i)
        if (!FAppendToPlv(psheet->plvStyles, rgbEmpty, (int)cbStylePropsEmpty) ||
            !FAppendSzInStl(psheet->stlNames, rgszStyleName[i], i))
            return false;
    SortStlByName(psheet->stlNames);

    for (uint8_t isty : rgistyReferences)
        if (!FSetProp(psheet, isty, sptParentStyle, 15))
            return false;
    for (uint8_t isty : rgistyDeclarations)
        if (!FSetProp(psheet, isty, sptParentStyle, 13))
            return false;
    FontDesc fdFixed;
    GetDefaultMonoFontDesc(&fdFixed);
    const char* szSans = FWinVistaOrLater() ? "Segoe UI" : "Arial";
    bool fRich = FMoreThan256Colors();
    for (const DefProp& d : rgdefprop) {
        uint32_t value = d.value;
        const char* szFace = nullptr;
        if (d.face == 1) {
            szFace = fdFixed.szFace;
            value = 1;
        } else if (d.face == 2) {
            szFace = szSans;
            value = 2;
        } else if (d.face == 3) {
            szFace = szSymbolFace;
            value = valSymbolFont;
        }
        // GetSysColor also puts red in the low byte, so its result needs no conversion. The mask
        // leaves a plain colour that the crRichOnly test below cannot take for a marker.
        if (value == crSysText)
            value = GetSysColor(COLOR_WINDOWTEXT) & 0xFFFFFF;
        // With 256 colours or fewer the row is skipped rather than given another colour. String
        // then has no BackColor item, and ApplyStyle leaves the caller's background as it was.
        if ((value & 0xFF000000u) == crRichOnly) {
            if (!fRich)
                continue;
            value &= 0xFFFFFF;
        }
        if (!FSetProp(psheet, d.isty, d.type, value, szFace))
            return false;
    }
    return true;
}

// ---- Names ----

int CStyles(const StyleSheet* psheet) { return psheet && psheet->plvStyles ? psheet->plvStyles->count : 0; }

const char* SzBuiltinStyleName(int isty) { return isty >= 0 && isty < cStylesBuiltin ? rgszStyleName[isty] : ""; }

// Built-in names come from the table, but only below the sheet's own cBuiltin too: in a sheet read
// with 59 built-in styles, index 60 is a user style and its name is looked up in the list. szName
// needs 256 bytes and becomes "" for an unknown index.
char* GetStyleNameOf(const StyleSheet* psheet, int isty, char* szName)
{
    szName[0] = 0;
    if (isty < 0 || isty >= CStyles(psheet))
        return szName;
    if (isty < cStylesBuiltin && isty < psheet->cBuiltin) {
        strcpy(szName, rgszStyleName[isty]);
        return szName;
    }
    int i;
    if (FFindValInStl(psheet->stlNames, isty, &i))
        GetStlSz(psheet->stlNames, i, szName);
    return szName;
}

int IStyleFromSt(const StyleSheet* psheet, const unsigned char* st)
{
    // An empty name names no style: without its underscores a style called "_" would match it.
    if (!psheet || !psheet->stlNames || !st || st[0] == 0)
        return -1;
    int i;
    if (!FBinarySearchStl(psheet->stlNames, st, &i, CompareStyleNameSt))
        return -1;
    // The entry's value, not its position i, is the style index, because the names are in
    // alphabetical order. A value outside the style list counts as no match.
    int32_t isty = PstleAt(psheet->stlNames, i)->val;
    return isty >= 0 && isty < CStyles(psheet) ? isty : -1;
}

// The name is cut exactly as FInsertStyleAt cuts it, so a name longer than 255 bytes still finds
// the style that was stored under its shortened form.
int IStyleFromName(const StyleSheet* psheet, const char* szName)
{
    if (!szName)
        return -1;
    char szCut[cchStyleNameMax + 1];
    CopySzCut(szCut, szName, cchStyleNameMax);
    unsigned char st[256];
    return IStyleFromSt(psheet, StCutFromSz(szCut, st));
}

// Needs no sheet: it runs through the table with the same comparison as the sheet lookup, so case
// and leading underscores do not count and "_number" gives 1.
int IBuiltinStyleFromName(const char* szName)
{
    if (!szName)
        return -1;
    unsigned char st[256], stBuiltin[256];
    StCutFromSz(szName, st);
    for (int i = 0; i < cStylesBuiltin; ++i)
        if (CompareStyleNameSt(st, StCutFromSz(rgszStyleName[i], stBuiltin)) == 0)
            return i;
    return -1;
}

// Goes by index, not by inheritance: a user style whose parent is Comment is not included. Besides
// the comment styles themselves, 113 (CDATA Section) and 118 (Python Doc String) count as
// comments.
bool FCommentStyle(int isty)
{
    return isty == 4 || (isty >= 74 && isty <= 78) || isty == 90 || isty == 95 || isty == 96 || isty == 113 ||
           isty == 118;
}

// ---- Styles ----

bool FInsertStyleAt(StyleSheet* psheet, int isty, const char* szName, const StyleProps* pprops, uint32_t cb)
{
    (void)cb;
    // An index equal to the count appends. The cb argument is ignored because the list's size is
    // worked out from the list itself, and null pprops gives a style without properties. A parent
    // index inside pprops is not shifted below, so it must already be right for the sheet as it is
    // after the insertion.
    if (!psheet || !psheet->plvStyles || isty < 0 || isty > CStyles(psheet) || !szName)
        return false;
    char szCut[cchStyleNameMax + 1];
    CopySzCut(szCut, szName, cchStyleNameMax);
    uint8_t rgb[cbStylePropsMax];
    uint32_t cbList = cbStylePropsEmpty;
    InitStyleProps((StyleProps*)rgb);
    if (pprops) {
        cbList = CbStyleProps(pprops);
        // Copied before the insertion, because IAddStyle passes a pointer into this very sheet,
        // whose storage the insertion changes.
        memcpy(rgb, pprops, cbList);
        UpdateStylePropsFlags((StyleProps*)rgb);
    }
    if (!InsertInPlv(psheet->plvStyles, isty, rgb, (int)cbList))
        return false;
    // The later styles move up, and with them every reference to them (none when appending).
    bool fAppend = isty == CStyles(psheet) - 1;
    // Inserting at 131 turns parent and name references to 131 and 132 into 132 and 133. The new
    // name goes in after this shift; if it were added earlier, its own value of 131 would be moved
    // along with the others.
    if (!fAppend) {
        ShiftParents(psheet, isty, 1, isty);
        ShiftStlValues(psheet->stlNames, isty, 1);
    }
    // A failure here is undone in reverse. After the shift up nothing refers to isty itself, so
    // moving everything from isty + 1 down by one restores the old numbers exactly, and then the
    // new list is removed.
    if (!FInsertSzInSortedStl(psheet->stlNames, szCut, isty)) {
        if (!fAppend) {
            ShiftStlValues(psheet->stlNames, isty + 1, -1);
            ShiftParents(psheet, isty + 1, -1, isty);
        }
        DeleteFromPlv(psheet->plvStyles, isty);
        return false;
    }
    return true;
}

// A negative istyCopyFrom starts with an empty list; otherwise the source's own items are copied,
// its parent included, but not what it inherits. A name already in use is not refused:
// ReadStyleSheetXml and FImportInto look the name up first.
int IAddStyle(StyleSheet* psheet, const char* szName, int istyCopyFrom)
{
    if (!psheet || !szName || FBlankName(szName))
        return -1;
    const StyleProps* pprops = nullptr;
    uint32_t cb = cbStylePropsEmpty;
    if (istyCopyFrom >= 0 && !(pprops = PStyleOwnProps(psheet, istyCopyFrom, &cb)))
        return -1;
    int isty = CStyles(psheet);
    return FInsertStyleAt(psheet, isty, szName, pprops, cb) ? isty : -1;
}

// References to the deleted style become dead items in place, so that nothing here can fail
// for want of memory.
void DeleteUserStyle(StyleSheet* psheet, int isty)
{
    if (isty < cStylesBuiltin || isty >= CStyles(psheet))
        return;
    // This has to come before the shift. When 131 is deleted, references to 132 become 131, and
    // from then on they could not be told from references to the deleted style. The children end
    // up without a parent; they do not move to the deleted style's parent.
    for (int i = 0; i < CStyles(psheet); ++i) {
        uint8_t* pb = PbOwn(psheet, i);
        StyleProp* pprop = PFindStyleProp((StyleProps*)pb, sptParentStyle);
        if (!pprop || (int)ValueOfStyleProp(pprop) != isty)
            continue;
        PutU32(pprop->rgb, 0, sptDead);
        UpdateStylePropsFlags((StyleProps*)pb);
    }
    ShiftParents(psheet, isty + 1, -1, isty);
    int i;
    if (FFindValInStl(psheet->stlNames, isty, &i))
        DeleteFromStl(psheet->stlNames, i);
    // The deleted style's own name entry is gone by now, so the later entries can move down
    // without two of them sharing a value. The list itself goes last, since the steps above still
    // count styles by their old indexes.
    ShiftStlValues(psheet->stlNames, isty + 1, -1);
    DeleteFromPlv(psheet->plvStyles, isty);
}

// The items set on the style itself, nothing inherited, seen in place in the sheet; do not keep
// the pointer across a change of the sheet. When the index is unknown the result is null and *pcb
// is left alone.
const StyleProps* PStyleOwnProps(const StyleSheet* psheet, int isty, uint32_t* pcb)
{
    const uint8_t* pb = PbOwn(psheet, isty);
    if (pb && pcb)
        *pcb = CbStyleProps((const StyleProps*)pb);
    return (const StyleProps*)pb;
}

// Keeps "no parent" (-1) apart from "parent is Default Text" (0). Merging does not store a parent
// of 0, but FImportInto can put one into a list through FPutStyleProps.
int IParentStyleOrNone(const StyleSheet* psheet, int isty)
{
    const StyleProps* pprops = PStyleOwnProps(psheet, isty);
    uint32_t val;
    if (!pprops || !FGetStyleProp(pprops, sptParentStyle, &val))
        return -1;
    return (int)val;
}

// Folds the two cases together: a style without a parent, or an unknown one, reports Default Text.
int IParentStyle(const StyleSheet* psheet, int isty)
{
    int i = IParentStyleOrNone(psheet, isty);
    return i < 0 ? 0 : i;
}

// Walks up from the proposed parent and refuses when it meets isty, which would close a ring.
// Declare Function (34) has parent 13, so putting 13 under 34 fails at the first step. Default
// Text takes no parent, but 0 is accepted as a parent: merging then removes the parent item.
bool FStyleParentAllowed(const StyleSheet* psheet, int istyParent, int isty)
{
    int c = CStyles(psheet);
    if (isty <= 0 || isty >= c || istyParent < 0 || istyParent >= c || istyParent == isty)
        return false;
    int i = istyParent;
    // The limit of c steps ends the walk if the parents above already form a ring that does not
    // contain isty.
    for (int step = 0; step < c && i > 0; ++step) {
        i = IParentStyleOrNone(psheet, i);
        if (i == isty)
            return false;
    }
    return true;
}

// Reads the direct parent of every style in turn; a style that names itself does not count.
bool FStyleIsParent(const StyleSheet* psheet, int isty)
{
    for (int i = 0; i < CStyles(psheet); ++i)
        if (i != isty && IParentStyleOrNone(psheet, i) == isty)
            return true;
    return false;
}

// Use the returned pointer, not pbuf: a style without a parent is answered with its own list in
// the sheet and pbuf stays unwritten. That shortcut trusts the flag bit, so code that changes a
// parent item in place must call UpdateStylePropsFlags. pbuf needs cbStylePropsMax bytes.
const StyleProps* PResolveStyle(const StyleSheet* psheet, int isty, StyleProps* pbuf)
{
    const StyleProps* pown = PStyleOwnProps(psheet, isty);
    if (!pown) {
        InitStyleProps(pbuf);
        return pbuf;
    }
    if (!(GetStylePropsFlags(pown) & grfStylePropsParent))
        return pown;
    InitStyleProps(pbuf);
    uint32_t cb = cbStylePropsEmpty;
    int c = CStyles(psheet);
    // Goes from the style up to its ancestors, merging with fKeep set, so the nearest value wins.
    // Scale is the exception and multiplies: Declare Class has 120 and its parent Declare Struct
    // 140, which gives 168. The step limit ends the walk should the parents form a ring.
    for (int step = 0, i = isty; step < c + 2 && i >= 0 && i < c; ++step) {
        const StyleProps* pprops = PStyleOwnProps(psheet, i);
        int iNext = -1;
        for (const StyleProp* p = PFirstStyleProp(pprops); TypeOfStyleProp(p) != sptEnd; p = PNextStyleProp(p)) {
            uint32_t type = TypeOfStyleProp(p);
            if (type == sptParentStyle) {
                if (iNext < 0)
                    iNext = (int)ValueOfStyleProp(p);
            } else if (type != sptParentName) {
                // The parent items themselves stay out, so the result stands alone and its flags
                // remain 0. An item that no longer fits is left out and the walk goes on.
                FMergeStyleProp(pbuf, &cb, p, true);
            }
        }
        if (iNext == i)
            break;
        i = iNext;
    }
    return pbuf;
}

const StyleProp* PStyleOwnProp(const StyleSheet* psheet, int isty, uint32_t type)
{
    const StyleProps* pprops = PStyleOwnProps(psheet, isty);
    return pprops ? PFindStyleProp(pprops, type) : nullptr;
}

// Edits a copy, so a refused parent or a full list leaves the sheet untouched. Setting follows the
// merging rules and is not a plain overwrite: Scale 120 on a style that has 140 stores 168, and a
// ParentStyle of 0 takes the parent away.
bool FSetStyleSheetProp(StyleSheet* psheet, int isty, const StyleProp* pprop)
{
    uint8_t rgb[cbStylePropsMax];
    uint32_t cb;
    if (!FLoadOwn(psheet, isty, rgb, &cb))
        return false;
    if (TypeOfStyleProp(pprop) == sptParentStyle && !FStyleParentAllowed(psheet, (int)ValueOfStyleProp(pprop), isty))
        return false;
    if (!FSetStyleProp((StyleProps*)rgb, &cb, pprop))
        return false;
    return FStoreOwn(psheet, isty, rgb, cb);
}

// Replaces the whole list without merging and without checking the parent. Callers that put in
// parents from outside must deal with rings afterwards, as ReadStyleSheetXml does through
// FResolveParentName and FImportInto through BreakStyleCycles. The flags are recomputed and cb is
// ignored.
bool FPutStyleProps(StyleSheet* psheet, int isty, const StyleProps* pprops, uint32_t cb)
{
    (void)cb;
    if (!PbOwn(psheet, isty))
        return false;
    uint8_t rgb[cbStylePropsMax];
    uint32_t cbList = CbStyleProps(pprops);
    memcpy(rgb, pprops, cbList);
    UpdateStylePropsFlags((StyleProps*)rgb);
    return FStoreOwn(psheet, isty, rgb, cbList);
}

// Succeeds too when the style has no such item; false means an unknown style or a failed store.
bool FRemoveStyleSheetProp(StyleSheet* psheet, int isty, uint32_t type)
{
    uint8_t rgb[cbStylePropsMax];
    uint32_t cb;
    if (!FLoadOwn(psheet, isty, rgb, &cb))
        return false;
    FRemoveStyleProp((StyleProps*)rgb, &cb, type);
    return FStoreOwn(psheet, isty, rgb, cb);
}

// Adds the style's own items under the fKeep rules: values already in pprops stay, while scales
// multiply. Parents are not followed. If an item does not fit the result is false, and those
// merged before it stay in pprops.
bool FMergeStyleInto(const StyleSheet* psheet, int isty, StyleProps* pprops, uint32_t* pcb)
{
    const StyleProps* pown = PStyleOwnProps(psheet, isty);
    return pown && FMergeStyleProps(pprops, pcb, pown, true);
}

// Lays the resolved style over *pattrs, which the caller must have filled with base values: what
// the style does not set keeps its base value, and a Scale is taken from the base size. Types
// without a case, such as Capitals or SpaceAbove, have no effect here.
void ApplyStyle(const StyleSheet* psheet, int isty, StyleAttrs* pattrs)
{
    uint8_t rgb[cbStylePropsMax];
    const StyleProps* pprops = PResolveStyle(psheet, isty, (StyleProps*)rgb);
    // A value of 0 clears the bit, so a style can switch off what the base font or an ancestor has
    // on.
    auto setFlag = [&](uint8_t grf, uint32_t val) {
        pattrs->fd.grfStyle = (uint8_t)(val ? pattrs->fd.grfStyle | grf : pattrs->fd.grfStyle & ~grf);
    };
    // The field is cleared before the new value goes in, so one kind replaces another instead of
    // mixing bits with it.
    auto setDecor = [&](uint32_t grfMask, int shift, uint32_t val) {
        pattrs->grfDecor = (pattrs->grfDecor & ~grfMask) | ((val << shift) & grfMask);
    };
    for (const StyleProp* p = PFirstStyleProp(pprops); TypeOfStyleProp(p) != sptEnd; p = PNextStyleProp(p)) {
        uint32_t val = ValueOfStyleProp(p);
        switch (TypeOfStyleProp(p)) {
        case sptTextColor: pattrs->crText = val & 0xFFFFFF; break;
        case sptBackColor: pattrs->crBack = val & 0xFFFFFF; break;
        case sptBold: setFlag(grfFontBold, val); break;
        case sptItalic: setFlag(grfFontItalic, val); break;
        case sptStrikethrough: setFlag(grfFontStrikeout, val); break;
        case sptFixedWhiteSpace: setFlag(grfFontMonoLayout, val); break;
        // A kind above 4 becomes none, which matches FWriteStyle: it writes such a value as
        // "None".
        case sptUnderline: setDecor(grfDecorUnderline, 0, val > 4 ? 0 : val); break;
        case sptBorder: setDecor(grfDecorBorder, 3, val > 4 ? 0 : val); break;
        case sptInverse: setDecor(grfDecorInverse, 7, val ? 1 : 0); break;
        // The high byte of crShadow belongs to the caller and is kept; the style supplies the
        // colour below it.
        case sptShadowColor: pattrs->crShadow = (pattrs->crShadow & 0xFF000000u) | (val & 0xFFFFFF); break;
        case sptFontName: {
            char sz[cchStyleNameMax + 1];
            GetStylePropText(p, sz);
            CopyFace(pattrs->fd.szFace, sz);
            pattrs->fd.bPitchFamily = (uint8_t)(val & 0xFF);
            pattrs->fd.bCharSet = (uint8_t)((val >> 16) & 0xFF);
            break;
        }
        case sptFontSizeQps:
            // Negative (from a hand-edited file) is no size, as for a scale, not the largest.
            pattrs->fd.qpSize = (uint16_t)((int)val < 0 ? 0 : val > 0xFFFF ? 0xFFFF : val);
            break;
        case sptScale: {
            // A negative scale (from a hand-edited file) shrinks to nothing rather than wrapping.
            int qp = MulDivRound(pattrs->fd.qpSize, (int)val < 0 ? 0 : (int)val, 100);
            pattrs->fd.qpSize = (uint16_t)(qp < 0 ? 0 : qp > 0xFFFF ? 0xFFFF : qp);
            break;
        }
        default: break;
        }
    }
}

void SetSymbolCharsFont(StyleSheet* psheet) { FSetProp(psheet, 19, sptFontName, valSymbolFont, szSymbolFace); }

// A style whose walk up its parents comes back to itself loses its parent; the rest of the
// chain then ends there.
void BreakStyleCycles(StyleSheet* psheet)
{
    int c = CStyles(psheet);
    for (int isty = 0; isty < c; ++isty) {
        int i = isty;
        bool fCycle = false;
        // A style that merely leads into a ring without being part of it does not meet itself; the
        // step limit ends its walk and it keeps its parent. With 140 and 141 naming each other,
        // 140 loses its parent first, and 141, which now ends at 140, keeps its own.
        for (int step = 0; step <= c; ++step) {
            i = IParentStyleOrNone(psheet, i);
            if (i < 0 || i >= c)
                break;
            // Tested before the check for 0, so that a ring through Default Text is also noticed
            // when the walk started at Default Text.
            if (i == isty) {
                fCycle = true;
                break;
            }
            if (i == 0)
                break;
        }
        if (!fCycle)
            continue;
        uint8_t* pb = PbOwn(psheet, isty);
        if (StyleProp* pprop = PFindStyleProp((StyleProps*)pb, sptParentStyle)) {
            // Marked dead rather than removed: the list keeps its size, so this needs no memory
            // and cannot fail.
            PutU32(pprop->rgb, 0, sptDead);
            UpdateStylePropsFlags((StyleProps*)pb);
        }
    }
}

// ---- CSS form ----

namespace {

// Appends within the caller's buffer, counting what does not fit.
struct CssOut {
    char* pch;
    int cchMax;
    // The length the whole text needs, stored or not, without the terminator. With a null pch the
    // output is only measured.
    int cch = 0;
    void Add(const char* sz, int cchAdd = -1)
    {
        if (cchAdd < 0)
            cchAdd = (int)strlen(sz);
        // One byte is held back for End. With cchMax 4, "color" stores "col" and counts 5, and End
        // puts the zero at index 3.
        for (int i = 0; i < cchAdd; ++i, ++cch)
            if (pch && cch < cchMax - 1)
                pch[cch] = sz[i];
    }
    void Addf(const char* szFormat, int n)
    {
        char sz[64];
        snprintf(sz, sizeof sz, szFormat, n);
        Add(sz);
    }
    // Colours hold red in the low byte, so 0x0000FF comes out as "#ff0000".
    void Color(uint32_t cr)
    {
        char sz[16];
        snprintf(sz, sizeof sz, "#%02x%02x%02x", cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF);
        Add(sz);
    }
    void End()
    {
        if (pch && cchMax > 0)
            pch[cch < cchMax - 1 ? cch : cchMax - 1] = 0;
    }
};

// The blank after the digits belongs to the escape: it ends the number, so that a following letter
// such as "a" is not read as one more hex digit. "<a" becomes "\3c a".
void AddCssHex(CssOut* pout, uint8_t ch)
{
    char sz[8];
    snprintf(sz, sizeof sz, "\\%x ", ch);
    pout->Add(sz);
}

// A class selector that matches the name with blanks and tabs as "_": every other character that
// is not a letter, a digit, "_" or "-" is escaped, so that "#", "." or "</style>" in a user's
// style name can neither start another selector nor close the style block ("<" and ">" by their
// code, so that the text holds neither). Bytes of 0x80 and up (UTF-8) are identifier characters
// in CSS and stay as they are.
void AddCssClass(CssOut* pout, const char* szName)
{
    for (const char* pch = szName; *pch; ++pch) {
        uint8_t ch = (uint8_t)*pch;
        // A CSS identifier may not begin with a digit, nor with "-" and a digit. There the digit
        // is written by its code: "3D" becomes "\33 D", while the digit in "D3" stays as it is.
        bool fIdentStart = pch == szName || (pch == szName + 1 && szName[0] == '-');
        if (ch == ' ' || ch == '\t')
            pout->Add("_");
        else if (ch >= 0x80 || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == '-')
            pout->Add((const char*)&ch, 1);
        else if (ch >= '0' && ch <= '9' && !fIdentStart)
            pout->Add((const char*)&ch, 1);
        else if (ch < 0x21 || ch >= 0x7F || (ch >= '0' && ch <= '9') || ch == '<' || ch == '>')
            AddCssHex(pout, ch);
        else {
            // These two characters have no terminator, so the length must be passed along.
            char sz[2] = {'\\', (char)ch};
            pout->Add(sz, 2);
        }
    }
}

// A face inside double quotes: '"' and '\' would end or break the string, '<' and '>' could
// close the block in a page.
void AddCssString(CssOut* pout, const char* sz)
{
    for (; *sz; ++sz) {
        uint8_t ch = (uint8_t)*sz;
        // The backslash goes out first and the character itself follows through the last branch
        // below, so both '"' and '\' end up with one backslash in front.
        if (ch == '"' || ch == '\\')
            pout->Add("\\");
        if (ch < 0x20 || ch == '<' || ch == '>')
            AddCssHex(pout, ch);
        else
            pout->Add(sz, 1);
    }
}

}  // namespace

// Returns the length of the complete text without its terminator, even when cchMax cut it short. A
// caller can pass a null pch to measure, then allocate one byte more and call again. pbase must
// not be null.
int CchStyleSheetCss(const StyleSheet* psheet, char* pch, int cchMax, const StyleAttrs* pbase, bool fWrap)
{
    CssOut out{pch, cchMax};
    if (fWrap)
        out.Add("<style><!--\r\n");
    for (int isty = 0; isty < CStyles(psheet); ++isty) {
        char szName[256];
        GetStyleNameOf(psheet, isty, szName);
        out.Add(".");
        AddCssClass(&out, szName);
        out.Add(" {");
        // Every style starts again from the base; with shared attributes the bold or scale of one
        // style would carry over into the next.
        StyleAttrs attrs = *pbase;
        ApplyStyle(psheet, isty, &attrs);
        if (attrs.fd.szFace[0]) {
            out.Add("font-family: \"");
            // The face field is copied in full and ended in a buffer one byte larger, so a face
            // that fills the field without a terminator is still read correctly.
            char szFace[cbFontFace + 1];
            memcpy(szFace, attrs.fd.szFace, cbFontFace);
            szFace[cbFontFace] = 0;
            AddCssString(&out, szFace);
            out.Add("\"; ");
        }
        if (attrs.fd.grfStyle & grfFontBold)
            out.Add("font-weight: bold; ");
        if (attrs.fd.grfStyle & grfFontItalic)
            out.Add("font-style: italic; ");
        out.Add("color: ");
        out.Color(attrs.crText);
        out.Add("; background-color: ");
        out.Color(attrs.crBack);
        out.Add("; ");
        out.Addf("font-size: %dpt ", QuarterPointsToPoints(attrs.fd.qpSize));
        out.Add("}\r\n\r\n");
    }
    out.Add("a:link {text-decoration: none}\r\n");
    out.Add("a:visited { text-decoration: none}\r\n");
    out.Add("a:hover {text-decoration: underline}\r\n");
    if (fWrap)
        out.Add("--></style>\r\n");
    out.End();
    return out.cch;
}

// ---- XML form ----

namespace {

// The position is the stored value, so the order is fixed: "Dotted" stands for 3. The closing null
// ends the search in IOfName.
const char* const rgszLineKind[] = {"None", "Single", "Double", "Dotted", "Thick", nullptr};
const char* const rgszCapitals[] = {"None", "All Upper", "All Lower", "First Upper", "Partial First Upper",
                                    "Expand Cap Words", nullptr};

enum class AttrKind { color, decimal, line, capitals, face, pitch, charset, parent };
struct StyleAttrName {
    const char* szName;
    uint32_t type;
    AttrKind kind;
};
// Three rows share sptFontName, and PattrOfType returns the first row of a type. "FontName" must
// therefore stay ahead of the pitch and charset rows: its kind makes FWriteStyle write all three
// attributes, while the other two kinds write nothing. A type without a row is not written.
const StyleAttrName rgattr[] = {
    {"TextColor", sptTextColor, AttrKind::color},
    {"BackColor", sptBackColor, AttrKind::color},
    {"ShadowColor", sptShadowColor, AttrKind::color},
    {"Bold", sptBold, AttrKind::decimal},
    {"Italic", sptItalic, AttrKind::decimal},
    {"Scale", sptScale, AttrKind::decimal},
    {"Inverse", sptInverse, AttrKind::decimal},
    {"FixedWhiteSpace", sptFixedWhiteSpace, AttrKind::decimal},
    {"Strikethrough", sptStrikethrough, AttrKind::decimal},
    {"SpaceAbove", sptSpaceAbove, AttrKind::decimal},
    {"SpaceBelow", sptSpaceBelow, AttrKind::decimal},
    {"CharSpacing", sptCharSpacing, AttrKind::decimal},
    {"KeepWithNextLine", sptKeepWithNextLine, AttrKind::decimal},
    {"FontSizeQps", sptFontSizeQps, AttrKind::decimal},
    {"Underline", sptUnderline, AttrKind::line},
    {"Border", sptBorder, AttrKind::line},
    {"Capitals", sptCapitals, AttrKind::capitals},
    {"FontName", sptFontName, AttrKind::face},
    {"FontPitchFamily", sptFontName, AttrKind::pitch},
    {"FontCharset", sptFontName, AttrKind::charset},
    {"ParentStyle", sptParentStyle, AttrKind::parent},
};

const StyleAttrName* PattrOfType(uint32_t type)
{
    for (const StyleAttrName& a : rgattr)
        if (a.type == type)
            return &a;
    return nullptr;
}

// Case does not matter. Null for an attribute that is no property, such as "Name", which lets the
// reader pass over it.
const StyleAttrName* PattrOfName(const char* sz)
{
    for (const StyleAttrName& a : rgattr)
        if (FEqualSzNoCase(a.szName, sz))
            return &a;
    return nullptr;
}

// An unknown word gives 0, which is "None" in both tables.
int IOfName(const char* sz, const char* const* rgsz)
{
    for (int i = 0; rgsz[i]; ++i)
        if (FEqualSzNoCase(rgsz[i], sz))
            return i;
    return 0;
}

// A negative number survives as a wrapped value: "-5" is kept as 0xFFFFFFFB, which FWriteStyle
// writes back as -5 and ApplyStyle treats as 0 for a size or scale.
uint32_t DecimalOf(const char* sz)
{
    if (!sz)
        return 0;
    return (uint32_t)strtol(sz, nullptr, 10);
}

const char* SzAttrValue(const XmlNode* pattr) { return pattr->value ? pattr->value : ""; }

// Writes the style's own items in list order and nothing inherited. Returns 0 as soon as an
// attribute cannot be added, leaving the element half filled.
int FWriteStyle(const StyleSheet* psheet, int isty, XmlNode* pstyle)
{
    char szName[256];
    if (!pstyle->FAddAttr("Name", GetStyleNameOf(psheet, isty, szName)))
        return 0;
    const StyleProps* pprops = PStyleOwnProps(psheet, isty);
    for (const StyleProp* p = PFirstStyleProp(pprops); TypeOfStyleProp(p) != sptEnd; p = PNextStyleProp(p)) {
        uint32_t type = TypeOfStyleProp(p), val = ValueOfStyleProp(p);
        const StyleAttrName* pa = PattrOfType(type);
        if (!pa)
            continue;
        char sz[cchStyleNameMax + 1];
        int fOk = 1;
        switch (pa->kind) {
        case AttrKind::color: {
            char szColor[16];
            snprintf(szColor, sizeof szColor, "#%02x%02x%02x", val & 0xFF, (val >> 8) & 0xFF, (val >> 16) & 0xFF);
            fOk = pstyle->FAddAttr(pa->szName, szColor);
            break;
        }
        case AttrKind::decimal: fOk = pstyle->FAddAttrInt(pa->szName, (int32_t)val); break;
        case AttrKind::line: fOk = pstyle->FAddAttr(pa->szName, rgszLineKind[val <= 4 ? val : 0]); break;
        case AttrKind::capitals: fOk = pstyle->FAddAttr(pa->szName, rgszCapitals[val <= 5 ? val : 0]); break;
        case AttrKind::face:
            GetStylePropText(p, sz);
            // One item becomes three attributes: the value 0x00010000 gives FontPitchFamily 0 and
            // FontCharset 1. FReadStyleElement joins them again.
            fOk = pstyle->FAddAttr("FontName", sz) && pstyle->FAddAttrInt("FontPitchFamily", (int32_t)(val & 0xFF)) &&
                  pstyle->FAddAttrInt("FontCharset", (int32_t)((val >> 16) & 0xFF));
            break;
        case AttrKind::parent: {
            // The parent is stored by name, because an index holds only for this sheet's order. A
            // parent without a name is left out.
            char szParent[256];
            if (GetStyleNameOf(psheet, (int)val, szParent)[0])
                fOk = pstyle->FAddAttr("ParentStyle", szParent);
            break;
        }
        default: break;
        }
        if (!fOk)
            return 0;
    }
    return 1;
}

// One Style element's list. The face, its pitch and its character set come in three attributes:
// they make one item, which stands where the first of them stood, so that a list written and
// read back keeps its order. Parent names stay as text until every style is known.
bool FReadStyleElement(const XmlNode* pstyle, uint8_t* pb, uint32_t* pcb)
{
    InitStyleProps((StyleProps*)pb);
    *pcb = cbStylePropsEmpty;
    const XmlNode* pattrFirst = pstyle->attrs ? pstyle->attrs->firstChild : nullptr;
    // First the face and its two numbers, wherever they stand.
    const XmlNode* pattrFont = nullptr;
    char szFace[cchStyleFaceMax + 1] = "";
    uint32_t bPitch = 0, bCharset = 0;
    for (const XmlNode* pattr = pattrFirst; pattr; pattr = pattr->next) {
        const StyleAttrName* pa = PattrOfName(pattr->name);
        if (!pa || pa->type != sptFontName)
            continue;
        // Remembers where the first of the three stands; the second pass builds the item there and
        // skips the others.
        if (!pattrFont)
            pattrFont = pattr;
        if (pa->kind == AttrKind::face)
            CopySzCut(szFace, SzAttrValue(pattr), cchStyleFaceMax);
        else if (pa->kind == AttrKind::pitch)
            bPitch = DecimalOf(SzAttrValue(pattr)) & 0xFF;
        else
            bCharset = DecimalOf(SzAttrValue(pattr)) & 0xFF;
    }
    for (const XmlNode* pattr = pattrFirst; pattr; pattr = pattr->next) {
        const StyleAttrName* pa = PattrOfName(pattr->name);
        if (!pa || (pa->type == sptFontName && pattr != pattrFont))
            continue;
        const char* szVal = SzAttrValue(pattr);
        StylePropBuf buf;
        const StyleProp* pprop = nullptr;
        switch (pa->kind) {
        case AttrKind::color: pprop = MakeStyleProp(&buf, pa->type, ColorFromHtml(szVal) & 0xFFFFFF); break;
        case AttrKind::decimal: pprop = MakeStyleProp(&buf, pa->type, DecimalOf(szVal)); break;
        case AttrKind::line: pprop = MakeStyleProp(&buf, pa->type, (uint32_t)IOfName(szVal, rgszLineKind)); break;
        case AttrKind::capitals: pprop = MakeStyleProp(&buf, pa->type, (uint32_t)IOfName(szVal, rgszCapitals)); break;
        case AttrKind::parent: pprop = MakeStyleProp(&buf, sptParentName, 0, szVal); break;
        case AttrKind::face:
        case AttrKind::pitch:
        case AttrKind::charset:
            // Pitch and character set without a face make no item at all.
            if (szFace[0])
                pprop = MakeStyleProp(&buf, sptFontName, bPitch | (bCharset << 16), szFace);
            break;
        }
        // The result is not looked at: an item that no longer fits is left out and reading
        // continues, so this function returns true in every case.
        if (pprop)
            FSetStyleProp((StyleProps*)pb, pcb, pprop);
    }
    return true;
}

// The parent name of a style read from a file becomes its parent index, in the name's place;
// an unknown name, "Default Text" or a cycle leaves the style without a parent.
bool FResolveParentName(StyleSheet* psheet, int isty)
{
    uint8_t rgb[cbStylePropsMax];
    uint32_t cb;
    if (!FLoadOwn(psheet, isty, rgb, &cb))
        return true;
    StyleProp* pname = PFindStyleProp((StyleProps*)rgb, sptParentName);
    if (!pname)
        return true;
    char szParent[cchStyleNameMax + 1];
    GetStylePropText(pname, szParent);
    // Taken before the removal, which closes the gap: afterwards pname points at whatever item
    // followed.
    uint32_t ib = (uint32_t)(pname->rgb - rgb);
    RemoveStylePropAt((StyleProps*)rgb, &cb, pname);
    int istyParent = IStyleFromName(psheet, szParent);
    // The name's place is free now: the parent goes there unless the list already has one,
    // whose value it then takes.
    StyleProp* pparent = PFindStyleProp((StyleProps*)rgb, sptParentStyle);
    // Parents still waiting as names are not seen by the check, so in a ring the link resolved
    // last is the one refused. If 131 and 132 name each other, 131 gets its parent first and 132
    // ends without one.
    bool fAllowed = istyParent > 0 && FStyleParentAllowed(psheet, istyParent, isty);
    // Both items can be present: for older files ReadStyleSheetXml gives styles 121 to 130 a
    // parent index before the names are resolved. The name read from the file then decides, even
    // if that means no parent.
    if (pparent) {
        if (fAllowed)
            PutU32(pparent->rgb + 4, 0, (uint32_t)istyParent);
        else
            RemoveStylePropAt((StyleProps*)rgb, &cb, pparent);
    } else if (fAllowed) {
        // Opens 8 bytes at the old place, moving the terminator along. There is room without a
        // check, since the name item just removed took at least 9 bytes: with "Comment" it took
        // 16.
        memmove(rgb + ib + cbStylePropHead, rgb + ib, cb - ib);
        PutU32(rgb + ib, 0, sptParentStyle);
        PutU32(rgb + ib + 4, 0, (uint32_t)istyParent);
        cb += cbStylePropHead;
    }
    UpdateStylePropsFlags((StyleProps*)rgb);
    return FStoreOwn(psheet, isty, rgb, cb);
}

}  // namespace

int WriteStyleSheetXml(const StyleSheet* psheet, XmlNode* psection)
{
    if (!psection->FAddAttrVersion("StyleAppVer", VerProgram))
        return 0;
    for (int isty = 0; isty < CStyles(psheet); ++isty) {
        XmlNode* pstyle = psection->AddChild("Style");
        if (!pstyle || !FWriteStyle(psheet, isty, pstyle))
            return 0;
    }
    return 1;
}

// Starts from the defaults, so a style missing from the section keeps them, while one that is
// present has its whole list replaced. Unknown names become user styles. When it returns 0 the
// sheet may be partly read.
int ReadStyleSheetXml(StyleSheet* psheet, const XmlNode* psection)
{
    if (!FInitDefaultStyleSheet(psheet, false))
        return 0;
    for (const XmlNode* pstyle = psection->firstChild; pstyle; pstyle = pstyle->next) {
        if (strcmp(pstyle->name, "Style") != 0)
            continue;
        char szName[cchStyleNameMax + 1] = "";
        for (const XmlNode* pattr = pstyle->attrs ? pstyle->attrs->firstChild : nullptr; pattr; pattr = pattr->next)
            if (FEqualSzNoCase(pattr->name, "Name")) {
                CopySzCut(szName, SzAttrValue(pattr), cchStyleNameMax);
                break;
            }
        uint8_t rgb[cbStylePropsMax];
        uint32_t cb;
        FReadStyleElement(pstyle, rgb, &cb);
        // A blank name is never looked up: "" would find a style named "_".
        if (FBlankName(szName))
            continue;
        int isty = IStyleFromName(psheet, szName);
        if (isty < 0 && (isty = IAddStyle(psheet, szName, -1)) < 0)
            return 0;
        if (!FPutStyleProps(psheet, isty, (const StyleProps*)rgb, cb))
            return 0;
    }

    VersionWord verStyles = 0, verDoc = 0;
    bool fStyleVer = psection->FGetAttrVersion("StyleAppVer", &verStyles) && verStyles;
    bool fDocVer = psection->Root()->FGetAttrVersion("AppVer", &verDoc) && verDoc;
    // The section's own version goes first and the document's stands in for it. With neither,
    // fKnown is false and the two steps that depend on it are skipped, while the symbol font is
    // still set.
    VersionWord ver = fStyleVer ? verStyles : verDoc;
    bool fKnown = fStyleVer || fDocVer;
    if (!fStyleVer || verStyles < 0x04000042)   // 4.00.0066
        SetSymbolCharsFont(psheet);
    if (fKnown && ver < 0x0400004B) {   // 4.00.0075
        // Runs before the parent names are resolved, so a parent named in the file still replaces
        // 13 or 15.
        for (int isty = 121; isty <= 130; ++isty)
            FSetProp(psheet, isty, sptParentStyle, isty <= 125 ? 13 : 15);
    }
    if (fKnown && ver < 0x04000055)   // 4.00.0085
        FRemoveStyleSheetProp(psheet, 3, sptKeepWithNextLine);

    // Has to wait until all elements are read, because a style may name a parent that stands later
    // in the section.
    for (int isty = 0; isty < CStyles(psheet); ++isty)
        if (!FResolveParentName(psheet, isty))
            return 0;
    return 1;
}

// ---- Earlier forms ----

namespace {

// ib counts from the start of the header as stored in the file, whose first cbPlexHeader bytes are
// held in memory as a Plex of possibly different size. Byte 48 is thus found 48 - cbPlexHeader
// bytes after that struct.
inline uint8_t* PbPlvHeader(Plv* plv, int ib) { return (uint8_t*)plv + sizeof(Plex) + (ib - cbPlexHeader); }

// Gives the style its current built-in name, adding an entry if it had none. The names may be out
// of order afterwards, so the caller has to sort them again before any lookup.
void ReplaceNameOf(StyleSheet* psheet, int isty)
{
    unsigned char st[256];
    StCutFromSz(SzBuiltinStyleName(isty), st);
    int i;
    if (FFindValInStl(psheet->stlNames, isty, &i))
        FPutStInStl(psheet->stlNames, i, st, isty);
    else
        FInsertInStl(psheet->stlNames, -1, st, isty);
}

// Earlier built-in index to the current one, -1 when it has none.
int IstyFromEarlier(int i)
{
    if (i >= 0 && i <= 12)
        return i;
    switch (i) {
    case 17: return 13;
    case 21: return 14;
    case 22: return 15;
    case 24: return 16;
    case 25: return 17;
    case 30: return 18;
    case 31: return 19;
    case 33: return 20;
    case 34: return 21;
    case 44: return 28;
    case 46: return 29;
    default: break;
    }
    // The runs map by a fixed distance: 36 to 41 become 22 to 27, 59 to 113 become 30 to 84, and
    // 115 to 145 become 85 to 115. Index 114 falls between two runs and has no counterpart.
    if (i >= 36 && i <= 41)
        return i - 36 + 22;
    if (i >= 59 && i <= 113)
        return i - 59 + 30;
    if (i >= 115 && i <= 145)
        return i - 115 + 85;
    return -1;
}

}  // namespace

StyleSheet* StyleSheetReadBinary(int fn, VersionWord verFile)
{
    Stl* stl = HstlReadFromFile(fn);
    if (!stl)
        return nullptr;
    Plv* plv = nullptr;
    if (!FReadHplvFromFn(&plv, cbStyleSheetHeader, fn)) {
        FreeHstl(stl);
        return nullptr;
    }
    auto* psheet = (StyleSheet*)PvAlloc(sizeof(StyleSheet));
    if (!psheet) {
        FreeHstl(stl);
        FreeHplv(plv);
        return nullptr;
    }
    // From here the sheet owns both lists, so later failures free them through FreeStyleSheet
    // alone.
    psheet->stlNames = stl;
    psheet->plvStyles = plv;
    psheet->verFormat = U32At(PbPlvHeader(plv, 48), 0);
    uint16_t cBuiltin;
    memcpy(&cBuiltin, PbPlvHeader(plv, 52), 2);
    if (verFile <= 0x03000002)
        cBuiltin = 59;
    psheet->cBuiltin = cBuiltin;
    const char* szBad = nullptr;
    if (plv->count < cBuiltin)
        szBad = "style count";
    // Must come before anything walks the lists: the ordinary accessors find the end of a text
    // with strlen and would run past an item whose text has no terminator.
    for (int i = 0; !szBad && i < plv->count; ++i) {
        // Dead parents and flags are recomputed below; the lists themselves must hold together.
        if (!FStylePropsSound(PvOfPlvItem(plv, i), (uint32_t)CbOfPlvItem(plv, i)))
            szBad = "style list";
    }
    // A name entry's value is used as a style index, so one outside the list rejects the whole
    // sheet.
    for (int i = 0; !szBad && i < stl->count; ++i) {
        int32_t val = PstleAt(stl, i)->val;
        if (val < 0 || val >= plv->count)
            szBad = "style name";
    }
    if (szBad) {
        ERC_RAISE(ercBadPlexImage, szBad);
        FreeStyleSheet(psheet);
        return nullptr;
    }
    // The soundness check does not look at the stored flags, yet PResolveStyle decides by them
    // whether a style inherits at all.
    for (int i = 0; i < plv->count; ++i)
        UpdateStylePropsFlags((StyleProps*)PvOfPlvItem(plv, i));
    BreakStyleCycles(psheet);
    bool fChanged = verFile <= 0x03000002;
    if (verFile < 0x03000006) {
        for (int isty : {16, 14, 19})
            if (isty < plv->count)
                ReplaceNameOf(psheet, isty);
        fChanged = true;
    }
    if (verFile < 0x0332000B && 90 < plv->count)   // 3.50.0011
        ReplaceNameOf(psheet, 90);
    // ReplaceNameOf may have changed names in place, and lookups depend on the sorted order.
    SortStlByName(stl);
    if (fChanged)
        SetConfigDirty();
    return psheet;
}

namespace {

// The earlier built-in styles land at their current places; an earlier user style (from the
// earlier sheet's own built-in count on) replaces the list of a style of its name or is added.
bool FImportInto(StyleSheet* psheet, const StyleSheet* psheetEarlier)
{
    int cEarlier = CStyles(psheetEarlier);
    // The smallest of three counts, so that an earlier sheet with fewer built-in styles has its
    // user styles start at its own boundary, and the index stays inside the list.
    int cBuiltinEarlier = psheetEarlier->cBuiltin < cStylesBuiltinEarlier ? psheetEarlier->cBuiltin : cStylesBuiltinEarlier;
    if (cBuiltinEarlier > cEarlier)
        cBuiltinEarlier = cEarlier;
    int32_t* rgmap = (int32_t*)PvAlloc((uint32_t)(cEarlier > 0 ? cEarlier : 1) * 4);
    if (!rgmap)
        return false;
    bool fOk = true;
    // The whole map is built before any list is copied, since a style's parent may have a higher
    // index than the style. A style left at -1, having a blank name or no current counterpart, is
    // not imported.
    for (int i = 0; i < cEarlier && fOk; ++i) {
        rgmap[i] = -1;
        if (i < cBuiltinEarlier) {
            rgmap[i] = IstyFromEarlier(i);
            continue;
        }
        char szName[256];
        GetStyleNameOf(psheetEarlier, i, szName);
        if (FBlankName(szName))
            continue;
        int isty = IStyleFromName(psheet, szName);
        if (isty < 0 && (isty = IAddStyle(psheet, szName, -1)) < 0)
            fOk = false;
        rgmap[i] = isty;
    }
    for (int i = 0; i < cEarlier && fOk; ++i) {
        int isty = rgmap[i];
        if (isty < 0)
            continue;
        uint8_t rgb[cbStylePropsMax];
        uint32_t cb;
        FLoadOwn(psheetEarlier, i, rgb, &cb);
        for (StyleProp* p = PFirstStyleProp((StyleProps*)rgb); TypeOfStyleProp(p) != sptEnd; p = PNextStyleProp(p)) {
            if (TypeOfStyleProp(p) != sptParentStyle)
                continue;
            uint32_t val = ValueOfStyleProp(p);
            // The unsigned comparison also turns away a negative parent value. An earlier parent
            // of 17 becomes 13 here. The item keeps its size, so the walk over the list can go on.
            int istyParent = val < (uint32_t)cEarlier ? rgmap[val] : -1;
            // Unmapped: Default Text, which the style then inherits from. Default Text itself
            // inherits from nothing.
            PutU32(p->rgb, 0, isty == 0 ? sptDead : sptParentStyle);
            PutU32(p->rgb + 4, 0, istyParent < 0 ? 0 : (uint32_t)istyParent);
        }
        fOk = FPutStyleProps(psheet, isty, (const StyleProps*)rgb, cb);
    }
    FreePv(rgmap);
    // Needed because FPutStyleProps took the translated parents unchecked, and they can form rings
    // with styles that were already in the sheet.
    if (fOk)
        BreakStyleCycles(psheet);
    return fOk;
}

}  // namespace

// The import works on a copy: one cut short by memory would leave user styles without their
// lists and styles half replaced in the sheet in force.
bool FImportEarlierStyleSheet(StyleSheet* psheet, const StyleSheet* psheetEarlier)
{
    StyleSheet* pwork = StyleSheetCopy(psheet);
    if (!pwork)
        return false;
    bool fOk = FImportInto(pwork, psheetEarlier);
    if (fOk) {
        // The lists change places: psheet takes the finished ones, and freeing pwork releases the
        // old ones. The StyleSheet keeps its address, but pointers into its former lists are no
        // longer valid.
        Plv* plv = psheet->plvStyles;
        Stl* stl = psheet->stlNames;
        psheet->plvStyles = pwork->plvStyles;
        psheet->stlNames = pwork->stlNames;
        pwork->plvStyles = plv;
        pwork->stlNames = stl;
    }
    FreeStyleSheet(pwork);
    return fOk;
}
