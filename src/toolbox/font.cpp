// font.cpp: font descriptions and their LOGFONT forms, font creation, the cache of measured
// fonts and text measuring.
#include "toolbox/font.h"
#include "toolbox/dlgcom.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/printman.h"
#include "toolbox/screen.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <usp10.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
int percentFontScale = 100;
bool fFullLeading = true;
unsigned char chRefSpace = '2', chRefDelimiter = '2';
FontInfo* pfiHead;
int cFontInfo;
FontInfo fiDefault;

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

bool FChooseFontDesc(const char* szTitle, int device, FontDesc* pdesc)
{
    LOGFONTW lf;
    FontDescToLogFont(device, pdesc, &lf);
    bool fPrinter = device == devicePrinter && HdcPrinterEnsure();
    int iPointSize = 0;
    if (!FChooseFontTitled(szTitle, &lf, !fPrinter, fPrinter, &iPointSize))
        return false;
    FontDesc desc;
    LogFontToFontDesc(device, &lf, &desc);
    // The dialog's own size: a height in whole pixels would not give the points back exactly.
    if (iPointSize > 0)
        desc.qpSize = (uint16_t)MinInt(MulDivRound(iPointSize, 4, 10), 0xFFFF);
    // The dialog shows no effects, so underline and strikeout stay as they were.
    desc.grfStyle = (uint8_t)((desc.grfStyle & ~(grfFontUnderline | grfFontStrikeout))
                              | (pdesc->grfStyle & (grfFontMonoLayout | grfFontUnderline | grfFontStrikeout)));
    *pdesc = desc;
    return true;
}

bool FEqualFontDesc(const FontDesc* pa, const FontDesc* pb)
{
    if (memcmp(pa, pb, 4) != 0 || pa->bCharSet != pb->bCharSet)
        return false;
    char szA[cbFontFace], szB[cbFontFace];
    memcpy(szA, pa->szFace, cbFontFace);
    memcpy(szB, pb->szFace, cbFontFace);
    szA[cbFontFace - 1] = szB[cbFontFace - 1] = 0;
    return lstrcmpiA(szA, szB) == 0;
}

void FontDescFromStockFont(int idStock, FontDesc* pdesc) { FontDescFromHfont((HFONT)::GetStockObject(idStock), deviceScreen, pdesc); }

void FontDescText(const FontDesc* pdesc, char* szBuf, int cbBuf)
{
    char szFace[cbFontFace];
    memcpy(szFace, pdesc->szFace, cbFontFace);
    szFace[cbFontFace - 1] = 0;
    char szStyle[16] = "";
    if (pdesc->grfStyle & grfFontBold)
        strcat(szStyle, "Bold ");
    if (pdesc->grfStyle & grfFontItalic)
        strcat(szStyle, "Italic");
    snprintf(szBuf, cbBuf, "%s %d pt %s", szFace, QuarterPointsToPoints(pdesc->qpSize), szStyle);
}

int ScaleFontDescSize(FontDesc* pdesc, int percent)
{
    if (percent == 100)
        return 100;
    int qpOld = pdesc->qpSize;
    int qpNew = ClampInt(MulDivRound(qpOld, percent, 100), 2, 1000);
    pdesc->qpSize = (uint16_t)qpNew;
    if (qpNew == 0)
        return 0;
    return qpOld == 0 ? 100 : MulDivRound(qpNew, 100, qpOld);
}

// ---- Fonts ----

HFONT FontCreate(int device, const FontDesc* pdesc)
{
    FontDesc desc = *pdesc;
    if (device == deviceScreen && percentFontScale != 100)
        ScaleFontDescSize(&desc, percentFontScale);
    LOGFONTW lf;
    FontDescToLogFont(device, &desc, &lf);
    HFONT hfont = ::CreateFontIndirectW(&lf);
    if (!hfont) {
        char szFace[cbFontFace];
        memcpy(szFace, desc.szFace, cbFontFace);
        szFace[cbFontFace - 1] = 0;
        LogError("FontCreate: could not create font %s", szFace);
        hfont = (HFONT)::GetStockObject(DEVICE_DEFAULT_FONT);
    }
    return hfont;
}

HFONT HfontBoldFrom(int deviceDesc, int device, HFONT hfont)
{
    FontDesc desc;
    FontDescFromHfont(hfont, deviceDesc, &desc);
    desc.grfStyle |= grfFontBold;
    return FontCreate(device, &desc);
}

HFONT HfontSizedFrom(int deviceDesc, int device, HFONT hfont, int qp)
{
    FontDesc desc;
    FontDescFromHfont(hfont, deviceDesc, &desc);
    desc.qpSize = (uint16_t)ClampInt(qp, 0, 0xFFFF);
    return FontCreate(device, &desc);
}

int DyFontLine(int device, HFONT hfont)
{
    HDC hdc = HdcForDevice(device);
    if (!hdc)
        return 0;
    HGDIOBJ hOld = ::SelectObject(hdc, hfont);
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(hdc, &tm);
    if (hOld)
        ::SelectObject(hdc, hOld);
    return tm.tmHeight + tm.tmExternalLeading;
}

namespace {
bool FStockFont(HGDIOBJ h)
{
    static const int rgid[] = {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                               SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT};
    for (int id : rgid)
        if (::GetStockObject(id) == h)
            return true;
    return false;
}
} // namespace

void DeleteFontHandle(HFONT hfont)
{
    if (hfont && !FStockFont(hfont))
        ::DeleteObject(hfont);
}

// ---- The cache ----

UINT CodePageOfCharset(int charset)
{
    switch (charset) {
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 874;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 1252;
    }
}

namespace {
void MeasureFontInfo(FontInfo* pfi)
{
    HDC hdc = HdcForDevice(pfi->device);
    if (!pfi->hfont)
        pfi->hfont = FontCreate(pfi->device, &pfi->desc);
    if (!hdc)
        return;
    HGDIOBJ hOld = ::SelectObject(hdc, pfi->hfont);
    if (!hOld)
        hOld = ::SelectObject(hdc, ::GetStockObject(DEVICE_DEFAULT_FONT));
    ::GetTextMetricsW(hdc, &pfi->tm);
    if (!fFullLeading) {
        int a = (pfi->tm.tmInternalLeading + 1) / 2;
        pfi->tm.tmHeight -= a;
        pfi->tm.tmAscent -= a;
        pfi->tm.tmInternalLeading -= a;
    }
    pfi->dyLine = pfi->tm.tmHeight + pfi->tm.tmExternalLeading;
    if (!::GetCharWidth32W(hdc, 0, 255, pfi->rgdxChar))
        memset(pfi->rgdxChar, 0, sizeof pfi->rgdxChar);
    pfi->rgdxChar[0] = 0;
    if (pfi->tm.tmOverhang)
        for (int i = 1; i < 256; ++i)
            pfi->rgdxChar[i] -= pfi->tm.tmOverhang;
    pfi->dxDelimiter = pfi->rgdxChar[chRefDelimiter];
    if (pfi->desc.grfStyle & grfFontMonoLayout) {
        for (unsigned char ch : {'!', '-', '/', '|'})
            pfi->rgdxChar[ch] = pfi->dxDelimiter;
        pfi->dxSpace = pfi->rgdxChar[chRefSpace];
    } else {
        pfi->dxSpace = pfi->rgdxChar[' '];
    }
    pfi->fAbcValid = ::GetCharABCWidthsW(hdc, 0, 255, pfi->rgabc) != 0;
    pfi->codePage = 0;
    pfi->fLeadBytesHigh = true;
    memset(&pfi->cpinfo, 0, sizeof pfi->cpinfo);
    if (pfi->desc.bCharSet != 0) {
        pfi->codePage = CodePageOfCharset(pfi->desc.bCharSet);
        if (!::GetCPInfo(pfi->codePage, &pfi->cpinfo))
            memset(&pfi->cpinfo, 0, sizeof pfi->cpinfo);
        for (int i = 0; i < MAX_LEADBYTES && pfi->cpinfo.LeadByte[i]; ++i)
            if (pfi->cpinfo.LeadByte[i] < 128)
                pfi->fLeadBytesHigh = false;
    }
    ::SelectObject(hdc, hOld);
}

void FreeFontInfo(FontInfo* pfi)
{
    DeleteFontHandle(pfi->hfont);
    FreePv(pfi);
}
} // namespace

bool FIsLeadByte(const FontInfo* pfi, unsigned char b)
{
    if (pfi->desc.bCharSet == 0 || (b < 128 && pfi->fLeadBytesHigh))
        return false;
    for (int i = 0; i + 1 < MAX_LEADBYTES && pfi->cpinfo.LeadByte[i]; i += 2)
        if (pfi->cpinfo.LeadByte[i] <= b && b <= pfi->cpinfo.LeadByte[i + 1])
            return true;
    return false;
}

void InitDefaultFontInfo()
{
    if (fiDefault.hfont)
        return;
    memset(&fiDefault, 0, sizeof fiDefault);
    fiDefault.device = deviceScreen;
    fiDefault.hfont = (HFONT)::GetStockObject(DEVICE_DEFAULT_FONT);
    FontDescFromHfont(fiDefault.hfont, deviceScreen, &fiDefault.desc);
    MeasureFontInfo(&fiDefault);
}

FontInfo* PfiDefault()
{
    InitDefaultFontInfo();
    return &fiDefault;
}

FontInfo* FontInfoGet(int device, const FontDesc* pdesc)
{
    FontInfo** pp = &pfiHead;
    for (FontInfo* p = pfiHead; p; pp = &p->next, p = p->next) {
        if (p->device == device && FEqualFontDesc(&p->desc, pdesc)) {
            *pp = p->next;
            p->next = pfiHead;
            pfiHead = p;
            if (!p->hfont)
                p->hfont = FontCreate(device, &p->desc);
            return p;
        }
    }
    auto pfi = (FontInfo*)PvAlloc(sizeof(FontInfo));
    if (!pfi)
        return PfiDefault();
    pfi->device = device;
    pfi->desc = *pdesc;
    pfi->hfont = FontCreate(device, pdesc);
    pfi->next = pfiHead;
    pfiHead = pfi;
    ++cFontInfo;
    MeasureFontInfo(pfi);
    return pfi;
}

HGDIOBJ SelectFontInfo(HDC hdc, int device, const FontDesc* pdesc)
{
    return ::SelectObject(hdc, FontInfoGet(device, pdesc)->hfont);
}

HFONT HfontCached(int device, const FontDesc* pdesc) { return FontInfoGet(device, pdesc)->hfont; }

void FreeFontInfos(int device)
{
    FontInfo** pp = &pfiHead;
    while (*pp) {
        FontInfo* p = *pp;
        if (device == -1 || p->device == device) {
            *pp = p->next;
            FreeFontInfo(p);
            --cFontInfo;
        } else {
            pp = &p->next;
        }
    }
}

void FreeFontCache() { FreeFontInfos(-1); }

void TrimFontCache()
{
    if (cFontInfo <= 50)
        return;
    int cKept = 0;
    for (FontInfo* p = pfiHead; p; p = p->next) {
        if (!p->hfont)
            continue;
        if (cKept < 51) {
            ++cKept;
            continue;
        }
        DeleteFontHandle(p->hfont);
        p->hfont = nullptr;
    }
}

int CFontInfos() { return cFontInfo; }

int CFontHandles()
{
    int c = 0;
    for (FontInfo* p = pfiHead; p; p = p->next)
        c += p->hfont != nullptr;
    return c;
}

int SetFontScalePercent(int percent)
{
    int percentOld = percentFontScale;
    if (percent != 0 && percent != percentFontScale) {
        FreeFontInfos(deviceScreen);
        percentFontScale = percent;
    }
    return percentOld;
}

bool SetFullLeading(bool fOn)
{
    bool fOld = fFullLeading;
    if (fOn != fFullLeading) {
        FreeFontCache();
        fFullLeading = fOn;
    }
    return fOld;
}

void SetLayoutRefChars(unsigned char chSpace, unsigned char chDelimiter)
{
    chRefSpace = chSpace;
    chRefDelimiter = chDelimiter;
}

// ---- Measuring ----

namespace {
// UTF-16 of cb bytes through a stack buffer of 512 units, the heap beyond.
template <typename F> auto WithWide(const char* pch, int cb, F fn)
{
    wchar_t rgwch[512];
    int cwch = cb > 0 ? ::MultiByteToWideChar(CP_UTF8, 0, pch, cb, nullptr, 0) : 0;
    if (cwch <= 512) {
        if (cwch > 0)
            ::MultiByteToWideChar(CP_UTF8, 0, pch, cb, rgwch, cwch);
        return fn(rgwch, MaxInt(cwch, 0));
    }
    std::vector<wchar_t> v(cwch);
    ::MultiByteToWideChar(CP_UTF8, 0, pch, cb, v.data(), cwch);
    return fn(v.data(), cwch);
}
} // namespace

void GetTextExtentSz(SIZE* psize, HDC hdc, const char* pch, int cb)
{
    *psize = WithWide(pch, cb, [hdc](const wchar_t* pwch, int cwch) {
        SIZE size = {0, 0};
        if (!::GetTextExtentPoint32W(hdc, pwch, cwch, &size))
            size = SIZE{0, 0};
        return size;
    });
}

int DxTextExtent(HDC hdc, const char* pch, int cb)
{
    SIZE size;
    GetTextExtentSz(&size, hdc, pch, cb);
    return size.cx;
}

int DxSzWidth(HDC hdc, const char* sz) { return DxTextExtent(hdc, sz, (int)strlen(sz)); }
int DxTextExtentBuf(HDC hdc, const char* pch, int cb) { return DxTextExtent(hdc, pch, cb); }

bool FGlyphOfSupplementary(HDC hdc, uint32_t cp, WORD* pgi)
{
    if (cp < 0x10000 || cp > 0x10FFFF)
        return false;
    wchar_t rgwch[2] = {static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)),
                        static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
    SCRIPT_ITEM rgitem[3];
    int citem = 0;
    if (FAILED(::ScriptItemize(rgwch, 2, 2, nullptr, nullptr, rgitem, &citem)) || citem != 1)
        return false;
    SCRIPT_CACHE sc = nullptr;
    WORD rggi[4], rgclust[2];
    SCRIPT_VISATTR rgva[4];
    int cgi = 0;
    HRESULT hr = ::ScriptShape(hdc, &sc, rgwch, 2, 4, &rgitem[0].a, rggi, rgclust, rgva, &cgi);
    ::ScriptFreeCache(&sc);
    if (FAILED(hr) || cgi != 1)
        return false;
    *pgi = rggi[0];
    return true;
}

int DxOfSupplementary(HDC hdc, uint32_t cp)
{
    WORD gi;
    INT dx = 0;
    if (FGlyphOfSupplementary(hdc, cp, &gi) && ::GetCharWidthI(hdc, gi, 1, &gi, &dx))
        return dx;
    char sz[4] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                  static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    return DxTextExtent(hdc, sz, 4);
}

namespace {
// The UTF-16 units of a well-formed character of cbChar bytes at pb into pwch (room for 2); 0
// for a damaged one, whose units the system converter chooses together with its neighbours.
int CwchOfUtf8Char(const unsigned char* pb, int cbChar, wchar_t* pwch)
{
    uint32_t cp = pb[0];
    if (cbChar == 2)
        cp = ((cp & 0x1F) << 6) | (pb[1] & 0x3F);
    else if (cbChar == 3)
        cp = ((cp & 0x0F) << 12) | ((pb[1] & 0x3F) << 6) | (pb[2] & 0x3F);
    else if (cbChar == 4)
        cp = ((cp & 0x07) << 18) | ((pb[1] & 0x3F) << 12) | ((pb[2] & 0x3F) << 6) | (pb[3] & 0x3F);
    static const uint32_t rgcpMin[] = {0, 0, 0x80, 0x800, 0x10000};
    bool fValid = cbChar == 1 ? cp < 0x80
                              : cp >= rgcpMin[cbChar] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (!fValid)
        return 0;
    if (cp < 0x10000) {
        pwch[0] = (wchar_t)cp;
        return 1;
    }
    cp -= 0x10000;
    pwch[0] = (wchar_t)(0xD800 + (cp >> 10));
    pwch[1] = (wchar_t)(0xDC00 + (cp & 0x3FF));
    return 2;
}

// Damaged text: a bisection over the character ends, measuring each tried prefix whole.
int IchFitBisect(HDC hdc, const char* pch, int cb, int dxMax)
{
    std::vector<int> vichEnd;
    for (int ich = 0; ich < cb;) {
        int cbChar = CbUtf8CharMax(pch + ich, cb - ich);
        if (cbChar <= 0)
            break;
        vichEnd.push_back(ich += cbChar);
    }
    int iFits = -1, iFails = (int)vichEnd.size();   // the empty prefix always fits
    while (iFails - iFits > 1) {
        int iMid = iFits + (iFails - iFits) / 2;
        if (DxTextExtent(hdc, pch, vichEnd[iMid]) <= dxMax)
            iFits = iMid;
        else
            iFails = iMid;
    }
    return iFits >= 0 ? vichEnd[iFits] : 0;
}
} // namespace

// One measuring call over the whole text: the system gives how many units fit, and each unit
// remembers the byte offset after its character (-1 inside a character), so the fit falls back
// to a character's end.
int IchFitWidth(HDC hdc, const char* pch, int cb, int dxMax)
{
    if (!pch || cb <= 0 || dxMax < 0)
        return 0;
    const int cwchStack = 512;
    wchar_t rgwch[cwchStack];
    int rgichEnd[cwchStack];
    std::vector<wchar_t> vwch;
    std::vector<int> vichEnd;
    wchar_t* pwch = rgwch;
    int* pichEnd = rgichEnd;
    if (cb > cwchStack) {
        // No character has more units than bytes.
        vwch.resize((size_t)cb);
        vichEnd.resize((size_t)cb);
        pwch = vwch.data();
        pichEnd = vichEnd.data();
    }
    int cwch = 0;
    for (int ich = 0; ich < cb;) {
        int cbChar = CbUtf8CharMax(pch + ich, cb - ich);
        int cwchChar = cbChar > 0 ? CwchOfUtf8Char((const unsigned char*)pch + ich, cbChar, pwch + cwch) : 0;
        if (cwchChar <= 0)
            return IchFitBisect(hdc, pch, cb, dxMax);
        ich += cbChar;
        if (cwchChar == 2)
            pichEnd[cwch++] = -1;
        pichEnd[cwch++] = ich;
    }
    INT cwchFit = 0;
    SIZE size;
    if (!::GetTextExtentExPointW(hdc, pwch, cwch, dxMax, &cwchFit, nullptr, &size))
        return 0;
    cwchFit = std::min<int>(cwchFit, cwch);
    while (cwchFit > 0 && pichEnd[cwchFit - 1] < 0)
        --cwchFit;
    return cwchFit > 0 ? pichEnd[cwchFit - 1] : 0;
}
