// stymain.cpp: the current style sheet.
#include "display/stymain.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "lang/langbase.h"
#include "shell/config.h"
#include "toolbox/erc.h"
#include "toolbox/xmldoc.h"
#include <cstring>

namespace {

// Holds the one style sheet in force and answers questions about names, indices, properties and
// colours from it. A new sheet is built or read completely first and only then handed to
// SetCurStyleSheet, which frees the one before. Adding or deleting a user style here ends in
// StylesChanged, so that the languages look up their style indices again. A colour query resolves
// the style through its parents, falls back to style 0 and then to a configured colour; with no
// sheet in force it ends at the configured colour.
StyleSheet* psheetCur = nullptr;

}  // namespace

StyleSheet* PCurStyleSheet() { return psheetCur; }

void SetCurStyleSheet(StyleSheet* psheet, bool fNotify)
{
    // Handing in the sheet already in force frees nothing, so such a call serves as a plain
    // notification.
    if (psheet != psheetCur) {
        FreeStyleSheet(psheetCur);
        psheetCur = psheet;
    }
    if (fNotify)
        StylesChanged();
}

bool ResetStyleSheet()
{
    StyleSheet* psheet = StyleSheetNew();
    if (!psheet) {
        LogWarning("The default styles could not be made for lack of memory; the styles in force stay");
        return false;
    }
    SetCurStyleSheet(psheet, true);
    return true;
}

void StylesChanged()
{
    for (int ilang = 0; FLangIterNext(&ilang);)
        RefreshLangStyles(ilang);
}

void RepaintAllSourceWindows()
{
    SwInvalidateDoc(nullptr);
}

void GetStyleName(int isty, char* szName)
{
    if (psheetCur)
        GetStyleNameOf(psheetCur, isty, szName);
    else
        strcpy(szName, SzBuiltinStyleName(isty));
}

int StyleIndexOfName(const char* szName)
{
    return psheetCur ? IStyleFromName(psheetCur, szName) : IBuiltinStyleFromName(szName);
}

int IAddCurStyle(const char* szName, int istyCopyFrom)
{
    // IAddStyle does not check for a taken name, so the check has to come first.
    if (!psheetCur || !szName || IStyleFromName(psheetCur, szName) >= 0)
        return -1;
    int isty = IAddStyle(psheetCur, szName, istyCopyFrom);
    if (isty >= 0)
        StylesChanged();
    return isty;
}

void DeleteCurUserStyle(int isty)
{
    if (!psheetCur)
        return;
    DeleteUserStyle(psheetCur, isty);
    StylesChanged();
}

const StyleProp* PCurStyleOwnProp(int isty, uint32_t type) { return PStyleOwnProp(psheetCur, isty, type); }

// The resolved list lives in this call's buffer: only the value leaves it.
bool FGetResolvedStyleProp(int isty, uint32_t type, uint32_t* pvalue)
{
    if (!psheetCur)
        return false;
    uint8_t rgb[cbStylePropsMax];
    return FGetStyleProp(PResolveStyle(psheetCur, isty, (StyleProps*)rgb), type, pvalue);
}

bool FStyleEmpty(int isty)
{
    const StyleProps* pprops = PStyleOwnProps(psheetCur, isty);
    return !pprops || FStylePropsEmpty(pprops);
}

COLORREF DefaultTextColor()
{
    uint32_t cr;
    // The mask drops the top byte of the stored value: 0xFF102030 gives 0x102030.
    return FGetResolvedStyleProp(0, sptTextColor, &cr) ? cr & 0xFFFFFF : GetColor(1);
}

COLORREF DefaultBackColor()
{
    uint32_t cr;
    return FGetResolvedStyleProp(0, sptBackColor, &cr) ? cr & 0xFFFFFF : GetColor(0);
}

COLORREF DefaultShadowColor()
{
    uint32_t cr;
    // A style 0 without a shadow colour lends its back colour instead; the configured colour is
    // the last resort.
    if (FGetResolvedStyleProp(0, sptShadowColor, &cr) || FGetResolvedStyleProp(0, sptBackColor, &cr))
        return cr & 0xFFFFFF;
    return GetColor(0);
}

COLORREF StyleTextColor(int isty)
{
    uint32_t cr;
    return FGetResolvedStyleProp(isty, sptTextColor, &cr) ? cr & 0xFFFFFF : DefaultTextColor();
}

COLORREF StyleBackColor(int isty)
{
    uint32_t cr;
    return FGetResolvedStyleProp(isty, sptBackColor, &cr) ? cr & 0xFFFFFF : DefaultBackColor();
}

// The light grey would vanish on a background of that same grey, so there a darker one takes its
// place.
COLORREF GuideLineColor() { return DefaultBackColor() == RGB(0xc0, 0xc0, 0xc0) ? RGB(0x80, 0x80, 0x80) : RGB(0xc0, 0xc0, 0xc0); }

COLORREF WhiteSpaceGlyphColor()
{
    return DefaultBackColor() == RGB(0xa0, 0xa0, 0xa0) ? RGB(0x80, 0x80, 0x80) : RGB(0xa0, 0xa0, 0xa0);
}

// ---- The configuration section ----

int FWriteStylesSection(XmlNode* psection)
{
    if (psheetCur)
        return WriteStyleSheetXml(psheetCur, psection);
    // The temporary sheet is freed on both outcomes; when it could not be made, f is 0 and null
    // goes to FreeStyleSheet, which accepts it.
    StyleSheet* psheet = StyleSheetNew();
    int f = psheet && WriteStyleSheetXml(psheet, psection);
    FreeStyleSheet(psheet);
    return f;
}

// The section is read into a sheet of its own: a read cut short by memory would otherwise leave
// a half-made sheet in force, and the next save would write it over the user's styles.
void ReadStylesSection(const XmlNode* psection)
{
    StyleSheet* psheet = StyleSheetNew();
    if (!psheet || !ReadStyleSheetXml(psheet, psection)) {
        FreeStyleSheet(psheet);
        LogWarning("The styles could not be read for lack of memory; the styles in force stay");
        return;
    }
    SetCurStyleSheet(psheet, true);
    RepaintAllSourceWindows();
}

bool FRestoreBuiltinStyles()
{
    if (!psheetCur || psheetCur->cBuiltin >= cStylesBuiltin)
        return false;
    StyleSheet* psheetDefault = StyleSheetNew();
    if (!psheetDefault)
        return false;
    bool fAny = false;
    // Each style goes in at the end of the built-in ones: with cBuiltin 59, the first insertion
    // moves the first user style from 59 to 60, and the last leaves it at 131.
    for (int isty = psheetCur->cBuiltin; isty < cStylesBuiltin; ++isty) {
        uint32_t cb;
        const StyleProps* pprops = PStyleOwnProps(psheetDefault, isty, &cb);
        if (!FInsertStyleAt(psheetCur, isty, SzBuiltinStyleName(isty), pprops, cb))
            break;
        // Raised after each insertion, so that a run stopped by lack of memory leaves a count that
        // fits the sheet and a later call goes on from there.
        psheetCur->cBuiltin = (uint16_t)(isty + 1);
        fAny = true;
    }
    FreeStyleSheet(psheetDefault);
    return fAny;
}
