// comet.cpp: code metrics, their names, the metric list and the bar.
#include "symbols/comet.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "toolbox/dlg.h"
#include "toolbox/draw.h"
#include "toolbox/font.h"
#include "toolbox/pen.h"
#include "toolbox/screen.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"

namespace {

struct MetricRow {
    const char* szLong;
    const char* szShort;
    int max;          // the value that fills the whole bar
    bool fPercent;    // shown with a percent sign
};

const MetricRow rgMetric[cCometMetrics] = {
    {"None", "None", 300, false},
    {"Lines of Code", "LOC", 300, false},
    {"Decision Count", "DC", 100, false},
    {"Branch/Goto Count", "BC", 100, false},
    {"Decision + Branch Count", "D+B", 200, false},
    {"Decision + Branch + LOC", "D+B+LOC", 300, false},
    {"Decision x Branch Count", "DxB", 10000, false},
    {"Decision Density (% of decisions / line)", "DC%", 100, true},
    {"Branch Density (% of branches / line)", "BC%", 100, true},
    {"Decision + Branch Density", "D%+B%", 100, true},
    {"Composite Score", "Score", 300, false},
};

bool FValidMetric(int metric) { return metric >= 0 && metric < cCometMetrics; }

// Counters unpacked from either form. Lines are signed because the wide form's word may hold a
// negative count, which the densities treat as no lines.
struct Counters {
    uint32_t d, b;
    int64_t  l;
};

Counters CountersOfWord(uint32_t w) { return {w & 0x3FF, (w >> 10) & 0x3F, (int64_t)(w >> 16)}; }
Counters CountersOfWide(const uint32_t* rgw) { return {rgw[0] & 0x3FFFF, rgw[0] >> 18, (int64_t)(int32_t)rgw[1]}; }

uint32_t Clamp32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : (uint32_t)v; }

// X x 100 / L rounded, L taken as 1 when it is not positive. PercentOf is not used: it gives 100
// for a zero whole, where a function of no lines should still show how dense its decisions are.
uint32_t Density(uint64_t x, int64_t l)
{
    uint64_t den = l > 0 ? (uint64_t)l : 1;
    return Clamp32((x * 100 + den / 2) / den);
}

// Lines as the lines metric and sums read them: the word itself, so that a wide count is shown
// as stored.
uint32_t Value(const Counters& c, uint32_t lWord, int metric)
{
    switch (metric) {
    case cometLines: return lWord;
    case cometDecisions: return c.d;
    case cometBranches: return c.b;
    case cometDecBranch: return c.d + c.b;
    case cometDecBranchLines: return Clamp32((uint64_t)c.d + c.b + lWord);
    case cometDecTimesBranch: return Clamp32((uint64_t)c.d * c.b);
    case cometDecDensity: return Density(c.d, c.l);
    case cometBranchDensity: return Density(c.b, c.l);
    case cometDecBranchDensity: return Density((uint64_t)c.d + c.b, c.l);
    case cometScore: return Clamp32((uint64_t)lWord + 10ull * c.b + 5ull * c.d);
    }
    return 0;
}

int Compare(uint32_t va, uint32_t vb, int64_t la, int64_t lb)
{
    if (va != vb)
        return va < vb ? -1 : 1;
    int64_t d = la - lb;
    return d < INT32_MIN ? INT32_MIN : d > INT32_MAX ? INT32_MAX : (int)d;
}

}  // namespace

uint32_t CometValue(uint32_t w, int metric) { return Value(CountersOfWord(w), w >> 16, metric); }

uint32_t CometValueWide(const uint32_t* rgw, int metric)
{
    return rgw ? Value(CountersOfWide(rgw), rgw[1], metric) : 0;
}

int CometCompare(uint32_t a, uint32_t b, int metric)
{
    return Compare(CometValue(a, metric), CometValue(b, metric), a >> 16, b >> 16);
}

int CometCompareWide(const uint32_t* rgwA, const uint32_t* rgwB, int metric)
{
    static const uint32_t rgwZero[2] = {};
    const uint32_t* pa = rgwA ? rgwA : rgwZero;
    const uint32_t* pb = rgwB ? rgwB : rgwZero;
    return Compare(CometValueWide(pa, metric), CometValueWide(pb, metric), (int32_t)pa[1], (int32_t)pb[1]);
}

void CometWideFromWord(uint32_t w, uint32_t* rgwOut)
{
    rgwOut[0] = w;
    rgwOut[1] = 0;
}

void CometMetricName(int metric, char* sz, int cb)
{
    if (!sz || cb <= 0)
        return;
    const char* szName = FValidMetric(metric) ? rgMetric[metric].szLong : "";
    int cch = (int)strlen(szName);
    if (cch > cb - 1)
        cch = cb - 1;
    memcpy(sz, szName, cch);
    sz[cch] = 0;
}

int CometMetricFromName(const char* sz)
{
    if (!sz)
        return 0;
    for (int i = 1; i < cCometMetrics; ++i)
        if (FEqualSzNoCase(sz, rgMetric[i].szLong))
            return i;
    return 0;
}

int32_t CometMetricListProc(DlgRunState* /*prs*/, int msg, int /*key*/, intptr_t p1, intptr_t p2)
{
    switch (msg) {
    case dlgmRowText:
        if (p1)
            StCutFromSz(p2 >= 0 && p2 < cCometMetrics ? rgMetric[p2].szLong : "", (unsigned char*)p1);
        return 0;
    case dlgmRowCount:
        return cCometMetrics;
    }
    return 0;
}

// ---- The bar ----

void CometBarBegin(CometBar* pbar, HDC hdc, HFONT hfont, int dxBox, int dyBox, COLORREF rgbFill,
                   COLORREF rgbText, int percentHeight)
{
    *pbar = CometBar{};
    pbar->hdc = hdc;
    pbar->dxBox = dxBox;
    pbar->dyBox = dyBox;
    pbar->rgbText = rgbText;
    pbar->rgbFill = rgbFill;
    if (!hfont) {
        FontDesc desc;
        FontDescSet(&desc, "Arial", ClampInt(MulDivRound(percentHeight, 40, 100), 2, 1000));
        int device = ::GetDeviceCaps(hdc, TECHNOLOGY) == DT_RASPRINTER ? devicePrinter : deviceScreen;
        hfont = FontCreate(device, &desc);
        pbar->fOwnFont = true;
    }
    pbar->hfont = hfont;
    pbar->hfontPrev = ::SelectObject(hdc, hfont);
    pbar->bkModePrev = ::SetBkMode(hdc, TRANSPARENT);
    pbar->alignPrev = ::SetTextAlign(hdc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    pbar->rgbTextPrev = ::SetTextColor(hdc, rgbText);
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(hdc, &tm);
    pbar->dyLine = tm.tmHeight + tm.tmExternalLeading;
}

void CometBarEnd(CometBar* pbar)
{
    HDC hdc = pbar->hdc;
    if (!hdc)
        return;
    if (pbar->hfontPrev)
        ::SelectObject(hdc, pbar->hfontPrev);
    ::SetBkMode(hdc, pbar->bkModePrev);
    ::SetTextAlign(hdc, pbar->alignPrev);
    ::SetTextColor(hdc, pbar->rgbTextPrev);
    if (pbar->fOwnFont)
        DeleteFontHandle(pbar->hfont);
    pbar->hdc = nullptr;
    pbar->hfont = nullptr;
    pbar->fOwnFont = false;
}

namespace {

// A coordinate past the int range stays at its end: a row drawn far off still gets a box whose
// edges are in order.
int AddCoord(int a, int64_t b)
{
    int64_t v = (int64_t)a + b;
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

void DrawBarValue(CometBar* pbar, uint32_t value, int metric, int x, int y, RECT* prcBox)
{
    const MetricRow& row = rgMetric[FValidMetric(metric) ? metric : cometNone];
    char szValue[16];
    snprintf(szValue, sizeof szValue, row.fPercent ? "%u%%" : "%u", (unsigned)value);
    int dxBox = pbar->dxBox > 0 ? pbar->dxBox : 0;
    int dx = value >= (uint32_t)row.max ? dxBox : MulDivRound(dxBox, (int)value, row.max);

    HDC hdc = pbar->hdc;
    int dxLabel = 0;
    if (hdc) {
        int dxName = DxSzWidth(hdc, row.szShort), dxValue = DxSzWidth(hdc, szValue);
        dxLabel = (dxName > dxValue ? dxName : dxValue) + screenInfo.dxUiAveChar / 2;
    }
    RECT rc;
    rc.left = AddCoord(x, dxLabel);
    rc.top = y;
    rc.right = AddCoord(rc.left, dxBox);
    rc.bottom = AddCoord(y, pbar->dyBox > 0 ? pbar->dyBox : 0);
    if (prcBox)
        *prcBox = rc;
    if (!hdc)
        return;
    TextOutUtf8(hdc, x, y, row.szShort, (int)strlen(row.szShort));
    TextOutUtf8(hdc, x, AddCoord(y, pbar->dyLine), szValue, (int)strlen(szValue));
    if (::IsRectEmpty(&rc))
        return;
    // The fill goes first so that the outline stays whole over a full bar.
    RECT rcFill = {rc.left, rc.top, AddCoord(rc.left, dx), rc.bottom};
    if (dx > 0)
        FillRectColor(hdc, &rcFill, pbar->rgbFill);
    HGDIOBJ hpenPrev = SelectPenColor(hdc, pbar->rgbText);
    DrawRectOutline(hdc, &rc);
    ::SelectObject(hdc, hpenPrev);
}

}  // namespace

void CometDrawBar(CometBar* pbar, uint32_t w, int metric, int x, int y, RECT* prcBox)
{
    DrawBarValue(pbar, CometValue(w, metric), metric, x, y, prcBox);
}

void CometDrawBarWide(CometBar* pbar, const uint32_t* rgw, int metric, int x, int y, RECT* prcBox)
{
    DrawBarValue(pbar, CometValueWide(rgw, metric), metric, x, y, prcBox);
}
