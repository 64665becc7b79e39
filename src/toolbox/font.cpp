// font.cpp: font descriptions and their LOGFONT forms, and the text scale of screen drawing.
#include "toolbox/font.h"
#include "toolbox/screen.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstring>

namespace {
int percentDrawScale = 100;

// Copies at most 30 bytes of sz, never splitting a UTF-8 character.
void CopyFaceCut(char* szFace, const char* sz)
{
    int cb = 0;
    while (sz[cb]) {
        int cbChar = CbUtf8Char(sz + cb);
        if (cb + cbChar > cbFontFace - 1)
            break;
        cb += cbChar;
    }
    memcpy(szFace, sz, cb);
    szFace[cb] = 0;
}
} // namespace

// No drawing objects are cached yet, so a change has nothing to drop.
int SetDrawScalePercent(int percent)
{
    int percentOld = percentDrawScale;
    if (percent != 0)
        percentDrawScale = percent;
    return percentOld;
}

void FontDescSet(FontDesc* pdesc, const char* szFace, int qp)
{
    memset(pdesc, 0, sizeof *pdesc);
    CopyFaceCut(pdesc->szFace, szFace ? szFace : "");
    pdesc->qpSize = (uint16_t)ClampInt(qp, 0, 0xFFFF);
}

void FontDescInit(FontDesc* pdesc, const char* szFace, int points, bool fBold, bool fItalic)
{
    FontDescSet(pdesc, szFace, points * 4);
    if (fBold)
        pdesc->grfStyle |= grfFontBold;
    if (fItalic)
        pdesc->grfStyle |= grfFontItalic;
}

void FontDescToLogFont(int device, const FontDesc* pdesc, LOGFONTW* plf)
{
    memset(plf, 0, sizeof *plf);
    int px = device == devicePrinter ? PrinterPixelsFromQp(pdesc->qpSize) : ScreenPixelsFromQp(pdesc->qpSize);
    plf->lfHeight = -px;
    plf->lfWeight = (pdesc->grfStyle & grfFontBold) ? FW_BOLD : FW_NORMAL;
    plf->lfItalic = (pdesc->grfStyle & grfFontItalic) ? 1 : 0;
    plf->lfUnderline = (pdesc->grfStyle & grfFontUnderline) ? 1 : 0;
    plf->lfStrikeOut = (pdesc->grfStyle & grfFontStrikeout) ? 1 : 0;
    plf->lfPitchAndFamily = pdesc->bPitchFamily;
    plf->lfCharSet = pdesc->bCharSet;
    char szFace[cbFontFace];
    memcpy(szFace, pdesc->szFace, cbFontFace);
    szFace[cbFontFace - 1] = 0;
    const char* pchFace = szFace[0] == '@' ? szFace + 1 : szFace;
    int cwch = ::MultiByteToWideChar(CP_UTF8, 0, pchFace, -1, plf->lfFaceName, LF_FACESIZE);
    if (cwch <= 0)
        plf->lfFaceName[0] = 0;
    plf->lfFaceName[LF_FACESIZE - 1] = 0;
}

void LogFontToFontDesc(int device, const LOGFONTW* plf, FontDesc* pdesc)
{
    memset(pdesc, 0, sizeof *pdesc);
    if (plf->lfWeight >= 600)
        pdesc->grfStyle |= grfFontBold;
    if (plf->lfItalic)
        pdesc->grfStyle |= grfFontItalic;
    if (plf->lfUnderline)
        pdesc->grfStyle |= grfFontUnderline;
    if (plf->lfStrikeOut)
        pdesc->grfStyle |= grfFontStrikeout;
    pdesc->bPitchFamily = plf->lfPitchAndFamily & 0x73;
    pdesc->bCharSet = plf->lfCharSet;
    wchar_t wszFace[LF_FACESIZE + 1];
    memcpy(wszFace, plf->lfFaceName, sizeof plf->lfFaceName);
    wszFace[LF_FACESIZE] = 0;
    char szFace[4 * LF_FACESIZE + 1];
    int cb = ::WideCharToMultiByte(CP_UTF8, 0, wszFace, -1, szFace, sizeof szFace, nullptr, nullptr);
    if (cb <= 0)
        szFace[0] = 0;
    CopyFaceCut(pdesc->szFace, szFace);
    int px = AbsInt(plf->lfHeight);
    int qp = device == devicePrinter ? QpFromPrinterPixels(px) : QpFromScreenPixels(px);
    pdesc->qpSize = (uint16_t)ClampInt(qp, 0, 0xFFFF);
}

void FontDescFromHfont(HFONT hfont, int device, FontDesc* pdesc)
{
    LOGFONTW lf;
    if (!hfont || ::GetObjectW(hfont, sizeof lf, &lf) != (int)sizeof lf) {
        memset(pdesc, 0, sizeof *pdesc);
        return;
    }
    LogFontToFontDesc(device, &lf, pdesc);
}
