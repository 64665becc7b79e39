// fontcolor.cpp: font-and-colour settings, their XML element and the "Font & Colors" dialog.
#include "toolbox/fontcolor.h"
#include "toolbox/color.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/dlgutil.h"
#include "toolbox/draw.h"
#include "toolbox/listbx.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include "toolbox/xmldoc.h"
#include <cstring>

namespace {

const int qpFontColorMax = 1638 * 4;   // the largest point size the system's font dialog takes

PfnPickColorForTest pfnPickColor;
PfnPickFontForTest pfnPickFont;

bool FPickColor(const char* szTitle, COLORREF* prgb)
{
    return pfnPickColor ? pfnPickColor(szTitle, prgb) : FChooseColorTitled(szTitle, prgb);
}

bool FPickFont(const char* szTitle, FontDesc* pdesc)
{
    return pfnPickFont ? pfnPickFont(szTitle, pdesc) : FChooseFontDesc(szTitle, deviceScreen, pdesc);
}

// ---- The dialog ----

struct FcRun {
    FontColor fc;          // the copy being edited
    ListBox* plb;          // the live preview, or null
    const char* szTitle;   // replaces the title when given
    bool fListGone;        // plb went while the dialog ran
    FcRun* prunOuter;      // the run this one nests in
};
FcRun* prunTop;            // the innermost run

void ShowOnList(FcRun* prun)
{
    if (!prun->plb || !prun->plb->hwnd)
        return;
    prun->plb->SetColors(prun->fc.rgbText, prun->fc.rgbBack);
    RedrawWindowAll(prun->plb->hwnd);
}

void PaintSample(const FontColor* pfc, HWND hwndItem, HDC hdc)
{
    // The DC may be the dialog's rather than the item's own.
    RECT rc;
    ::GetClientRect(hwndItem, &rc);
    HWND hwndDc = ::WindowFromDC(hdc);
    if (hwndDc && hwndDc != hwndItem)
        ::MapWindowPoints(hwndItem, hwndDc, (POINT*)&rc, 2);
    char sz[96];
    FontDescText(&pfc->font, sz, sizeof sz);
    HGDIOBJ hfontOld = ::SelectObject(hdc, HfontCached(deviceScreen, &pfc->font));
    COLORREF rgbTextOld = ::SetTextColor(hdc, pfc->rgbText);
    COLORREF rgbBackOld = ::SetBkColor(hdc, pfc->rgbBack);
    ExtTextOutUtf8(hdc, rc.left + 2, rc.top + 2, ETO_OPAQUE | ETO_CLIPPED, &rc, sz, (int)strlen(sz), nullptr);
    ::SetBkColor(hdc, rgbBackOld);
    ::SetTextColor(hdc, rgbTextOld);
    ::SelectObject(hdc, hfontOld);
    DrawSunkenEdge(hdc, &rc);
}

void RepaintSample(DlgRunState* prs)
{
    if (HWND hwndSample = HwndDlgItem(prs, keyFcSample)) {
        ::InvalidateRect(hwndSample, nullptr, FALSE);
        ::UpdateWindow(hwndSample);
    }
}

int32_t FcProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    auto prun = (FcRun*)DlgGetUser(prs);
    if (!prun)
        return 0;
    switch (msg) {
    case dlgmInit:
        if (prun->szTitle)
            DlgSetTitle(prs, prun->szTitle);
        return 0;
    case dlgmUserPaint:
        if (key == keyFcSample)
            PaintSample(&prun->fc, (HWND)p1, (HDC)p2);
        return 0;
    case dlgmCommand:
        switch (key) {
        case dlgKeyOk:
            if (FRgbClose(prun->fc.rgbText, prun->fc.rgbBack)
                && !FAlertYesNoDefNo("It will be difficult to read text because the text and background colors are "
                                     "very similar. Are you sure you want to keep this change?"))
                DlgKeepOpen(prs);
            return 0;
        case keyFcTextColor:
        case keyFcBackColor: {
            bool fText = key == keyFcTextColor;
            COLORREF* prgb = fText ? &prun->fc.rgbText : &prun->fc.rgbBack;
            COLORREF rgb = *prgb;
            if (!FPickColor(fText ? "List Text Color" : "List Background Color", &rgb))
                return 0;
            *prgb = rgb & 0xFFFFFF;
            ShowOnList(prun);
            RepaintSample(prs);
            return 0;
        }
        case keyFcFont: {
            FontDesc desc = prun->fc.font;
            if (!FPickFont("List Font", &desc))
                return 0;
            prun->fc.font = desc;
            if (prun->plb && prun->plb->hwnd) {
                prun->plb->SetFont(&desc);
                RedrawWindowAll(prun->plb->hwnd);
            }
            RepaintSample(prs);
            return 0;
        }
        }
        return 0;
    }
    return 0;
}

// Column first: column, line, width, height. 12.5 lines is 1250 hundredths.
const DlgItem rgitFc[] = {
    {45, 0, 15, 1, "OK", ditButton, difDefault | difEnds, dlgKeyOk, 0, 0},
    {45, 2, 15, 1, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {45, 4, 15, 1, "Font...", ditButton, 0, keyFcFont, 0, 0},
    {45, 6, 15, 1, "Text Color...", ditButton, 0, keyFcTextColor, 0, 0},
    {45, 8, 15, 1, "Back Color...", ditButton, 0, keyFcBackColor, 0, 0},
    {45, 10, 15, 1, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {3, 1, 40, 1, "Font and Color Sample:", ditLabel, 0, 0, 0, 0},
    {3, 2, 40, 3, nullptr, ditUser, 0, keyFcSample, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

const DlgTable dtFc = {0, 0, 62, 1250, "Font & Colors", FcProc, dlgfColumnFirst, 0, rgitFc};

// The dialog procedure finds its run through the run state's user word, set at creation.
FcRun* prunStarting;
int32_t FcProcStart(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    if (msg == dlgmInit && prunStarting) {
        DlgSetUser(prs, prunStarting);
        prunStarting = nullptr;
    }
    return FcProc(prs, msg, key, p1, p2);
}

}  // namespace

// ---- FontColor ----

void FontColor::InitDefault()
{
    // Before the screen is set up its record is empty: the system's colours stand in, and the
    // stored face of lists.
    bool fScreen = screenInfo.dpiX != 0;
    rgbText = fScreen ? screenInfo.rgbWindowText : ::GetSysColor(COLOR_WINDOWTEXT);
    rgbBack = fScreen ? screenInfo.rgbWindow : ::GetSysColor(COLOR_WINDOW);
    if (fScreen && screenInfo.fontDescList.szFace[0])
        font = screenInfo.fontDescList;
    else
        FontDescInit(&font, "Arial", 9, false, false);
}

void FontColor::InitArial()
{
    rgbText = RGB(0, 0, 0);
    rgbBack = RGB(255, 255, 255);
    FontDescInit(&font, "Arial", 9, false, false);
}

bool FontColor::WriteXml(const char* szName, XmlNode* pparent) const
{
    if (!pparent || !szName)
        return false;
    XmlNode* pnode = pparent->AddChild(szName);
    return pnode && pnode->FAddFont(&font) && pnode->FAddAttrColor("TextColor", rgbText & 0xFFFFFF)
           && pnode->FAddAttrColor("BackColor", rgbBack & 0xFFFFFF);
}

bool FontColor::ReadXml(const char* szName, const XmlNode* pparent)
{
    InitDefault();
    const XmlNode* pnode = pparent && szName ? pparent->FindChild(szName) : nullptr;
    if (!pnode)
        return false;
    FontDesc desc;
    if (pnode->FGetFont(&desc)) {
        // A hand-edited element without a face or a size would give whatever the system
        // substitutes: the default's stay instead. So does a size beyond what the font dialog
        // offers, which would take seconds to paint every row.
        if (!desc.szFace[0])
            memcpy(desc.szFace, font.szFace, cbFontFace);
        if (desc.qpSize == 0 || desc.qpSize > qpFontColorMax)
            desc.qpSize = font.qpSize;
        font = desc;
    }
    pnode->FGetAttrColor("TextColor", &rgbText);
    pnode->FGetAttrColor("BackColor", &rgbBack);
    if (FRgbClose(rgbText, rgbBack)) {
        rgbText = RgbReadableOn(rgbText, rgbBack);
        // A middle grey's inverse is the same grey: black or white then, whichever stands out.
        if (FRgbClose(rgbText, rgbBack))
            rgbText = RgbBrightness(rgbBack) >= 128 ? RGB(0, 0, 0) : RGB(255, 255, 255);
    }
    return true;
}

// ---- The dialog ----

bool FEditFontColor(const char* szTitle, FontColor* pfc, ListBox* plb, bool* pfListGone)
{
    FcRun run = {*pfc, plb, szTitle, false, prunTop};
    prunTop = &run;
    FcRun* prunStartingOuter = prunStarting;
    prunStarting = &run;
    int key = DlgRunWithProc(&dtFc, sizeof dtFc, nullptr, FcProcStart);
    prunStarting = prunStartingOuter;
    prunTop = run.prunOuter;
    if (pfListGone)
        *pfListGone = run.fListGone;
    if (key != dlgKeyOk)
        return false;
    *pfc = run.fc;
    return true;
}

void FontColorListGone(ListBox* plb)
{
    for (FcRun* prun = prunTop; prun; prun = prun->prunOuter)
        if (prun->plb == plb) {
            prun->plb = nullptr;
            prun->fListGone = true;
        }
}

void SetFontColorPickersForTest(PfnPickColorForTest pfnColor, PfnPickFontForTest pfnFont)
{
    pfnPickColor = pfnColor;
    pfnPickFont = pfnFont;
}
