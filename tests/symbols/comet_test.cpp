// comet_test.cpp: code metric values, names, the metric list in a dialog, and bar pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "lang/parc.h"
#include "lang/parse.h"
#include "symbols/comet.h"
#include "testutil.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgutil.h"
#include "toolbox/draw.h"
#include "toolbox/font.h"
#include "toolbox/screen.h"
#include "toolbox/winuni.h"

namespace {

// A compact word as the parser packs it, so that the packing and the metrics cannot drift apart.
uint32_t WordOf(int d, int b, int l)
{
    PAR par;
    ParCRaiseBranches(&par, d);
    for (int i = 0; i < b; ++i)
        ParCRaiseGotos(&par);
    par.clnRead = l;
    return ParCMetricsWord(&par);
}

uint32_t WideWord0(uint32_t d, uint32_t b) { return d | (b << 18); }

struct ValueCase {
    int d, b, l, metric;
    uint32_t value;
};

TEST(Comet, CompactValues)
{
    const ValueCase rg[] = {
        // An ordinary function, every metric.
        {7, 3, 40, 0, 0}, {7, 3, 40, 1, 40}, {7, 3, 40, 2, 7}, {7, 3, 40, 3, 3}, {7, 3, 40, 4, 10},
        {7, 3, 40, 5, 50}, {7, 3, 40, 6, 21}, {7, 3, 40, 7, 18} /* 17.5 rounds up */, {7, 3, 40, 8, 8},
        {7, 3, 40, 9, 25}, {7, 3, 40, 10, 105}, {7, 3, 40, 11, 0}, {7, 3, 40, -1, 0},
        // Rounding down, and no decisions.
        {1, 0, 3, 7, 33}, {2, 0, 3, 7, 67}, {0, 5, 3, 7, 0},
        // No decisions: the product is 0 whatever the branches.
        {0, 63, 10, 6, 0}, {0, 1, 1, 6, 0},
        // Every counter full and no lines: densities over one line, not 100.
        {1023, 63, 0, 7, 102300}, {1023, 63, 0, 8, 6300}, {1023, 63, 0, 9, 108600},
        {1023, 63, 0, 6, 64449}, {1023, 63, 0, 5, 1086}, {1023, 63, 0, 10, 5745},
        {0, 0, 0, 7, 0}, {0, 0, 0, 9, 0},
        // The widest line count.
        {0, 0, 65535, 1, 65535}, {1023, 63, 65535, 10, 65535 + 630 + 5115}, {1023, 0, 65535, 7, 2},
    };
    for (const ValueCase& c : rg)
        EXPECT_EQ(CometValue(WordOf(c.d, c.b, c.l), c.metric), c.value)
            << "D " << c.d << " B " << c.b << " L " << c.l << " metric " << c.metric;
}

TEST(Comet, WideValues)
{
    struct Case {
        uint32_t w0, w1;
        int metric;
        uint32_t value;
    };
    const uint32_t wFull = 0xFFFFFFFF;   // 262,143 decisions and 16,383 branches
    const Case rg[] = {
        {WideWord0(10, 2), 1000, 1, 1000}, {WideWord0(10, 2), 1000, 2, 10}, {WideWord0(10, 2), 1000, 3, 2},
        {WideWord0(10, 2), 1000, 7, 1}, {WideWord0(10, 2), 1000, 8, 0}, {WideWord0(10, 2), 1000, 10, 1070},
        {wFull, 0, 2, 262143}, {wFull, 0, 3, 16383}, {wFull, 0, 6, 4294688769u},
        {wFull, 0, 7, 26214300}, {wFull, 0, 9, 27852600},
        // A negative line count is no lines to the densities; the sums saturate.
        {WideWord0(5, 0), wFull, 7, 500}, {WideWord0(5, 0), 0x80000000, 7, 500}, {WideWord0(5, 0), wFull, 1, wFull},
        {WideWord0(5, 0), wFull, 5, wFull}, {wFull, wFull, 10, wFull}, {WideWord0(5, 0), 1, 0, 0},
        {WideWord0(5, 0), 1, 11, 0},
    };
    for (const Case& c : rg) {
        const uint32_t rgw[2] = {c.w0, c.w1};
        EXPECT_EQ(CometValueWide(rgw, c.metric), c.value) << std::hex << c.w0 << " " << c.w1 << " metric " << c.metric;
    }
    EXPECT_EQ(CometValueWide(nullptr, 1), 0u);

    uint32_t rgw[2] = {1, 1};
    CometWideFromWord(0xABCD1234, rgw);
    EXPECT_EQ(rgw[0], 0xABCD1234u);
    EXPECT_EQ(rgw[1], 0u);
}

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(Comet, CompareByValueThenLines)
{
    struct Case {
        int da, la, db, lb, metric, sign;
    };
    const Case rg[] = {
        {5, 10, 5, 30, 2, -1}, {5, 30, 5, 10, 2, 1}, {5, 30, 5, 30, 2, 0},
        {6, 1, 5, 100, 2, 1},     // the value decides before the lines
        {0, 1, 0, 9, 6, -1},      // equal products of 0 fall to the lines
        {3, 0, 3, 65535, 7, 1},   // 300 % against 0 %
        {1, 7, 1, 3, 0, 1},       // metric None: every value 0, lines order
    };
    for (const Case& c : rg)
        EXPECT_EQ(Sign(CometCompare(WordOf(c.da, 0, c.la), WordOf(c.db, 0, c.lb), c.metric)), c.sign)
            << c.da << "/" << c.la << " vs " << c.db << "/" << c.lb << " metric " << c.metric;
    EXPECT_EQ(CometCompare(WordOf(4, 0, 20), WordOf(4, 0, 20 + 13), 2), -13) << "ties give the difference of lines";

    const uint32_t a[2] = {WideWord0(5, 0), 10}, b[2] = {WideWord0(5, 0), 30};
    const uint32_t neg[2] = {WideWord0(5, 0), 0xFFFFFFFF}, big[2] = {WideWord0(5, 0), 0x7FFFFFFF};
    EXPECT_LT(CometCompareWide(a, b, 2), 0);
    EXPECT_GT(CometCompareWide(b, a, 2), 0);
    EXPECT_EQ(CometCompareWide(a, a, 2), 0);
    // The line difference does not wrap when it passes 32 bits.
    EXPECT_LT(CometCompareWide(neg, big, 2), 0);
    EXPECT_GT(CometCompareWide(big, neg, 2), 0);
}

TEST(Comet, NamesBothWays)
{
    EXPECT_EQ(CometMetricFromName("composite score"), 10);
    EXPECT_EQ(CometMetricFromName("DECISION X BRANCH COUNT"), 6);
    for (const char* sz : {"Composite", "composite score ", "", "LOC", "Score"})
        EXPECT_EQ(CometMetricFromName(sz), 0) << sz;
    EXPECT_EQ(CometMetricFromName(nullptr), 0);
    EXPECT_EQ(CometMetricFromName(std::string(100000, 'a').c_str()), 0);
    for (int i = 0; i < cCometMetrics; ++i) {
        char sz[256];
        CometMetricName(i, sz, sizeof sz);
        EXPECT_EQ(CometMetricFromName(sz), i) << sz;
    }
    char sz[256] = "x";
    CometMetricName(11, sz, sizeof sz);
    EXPECT_STREQ(sz, "");
    CometMetricName(7, sz, 8);
    EXPECT_STREQ(sz, "Decisio");
    CometMetricName(7, sz, 1);
    EXPECT_STREQ(sz, "");
}

TEST(Comet, ListMessages)
{
    EXPECT_EQ(CometMetricListProc(nullptr, dlgmRowCount, 5, 0, 0), 11);
    for (int row = -1; row <= 11; ++row) {
        unsigned char st[257];
        memset(st, 0xEE, sizeof st);
        EXPECT_EQ(CometMetricListProc(nullptr, dlgmRowText, 5, (intptr_t)st, row), 0);
        char szWant[256];
        CometMetricName(row, szWant, sizeof szWant);
        EXPECT_EQ(std::string((char*)st + 1, st[0]), szWant) << row;
    }
    for (int msg : {0, 1, 2, 13, 22, 100})
        EXPECT_EQ(CometMetricListProc(nullptr, msg, 5, 0, 0), 0) << msg;
}

// ---- On screen ----

class CometScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        screenSeams = ScreenSeams{};
        ASSERT_TRUE(FInitScreen(nullptr));
    }
    void TearDown() override { FreeScreen(); }
};

TEST_F(CometScreen, ListFillsAChoiceInADialog)
{
    DlgInit(::GetModuleHandleW(nullptr));
    ASSERT_TRUE(DlgRegisterClasses(::GetModuleHandleW(nullptr)));
    SuppressAlerts();
    const int kMetric = 30;
    const DlgItem rgit[] = {
        {0, 1, 1, 30, nullptr, ditChoice, 0, kMetric, 0, 0},
        {2, 1, 1, 10, "OK", ditButton, difDefault | difEnds, dlgKeyOk, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    const DlgTable dt = {0, 0, 4, 34, "Metric", CometMetricListProc, dlgfRowFirst, 0, rgit};
    intptr_t values[1] = {10};
    DlgRunState* prs = DlgRunModeless(&dt, 0, values, nullptr);
    ASSERT_NE(prs, nullptr);
    HWND hwnd = HwndDlgItem(prs, kMetric);
    ASSERT_EQ(::SendMessageW(hwnd, CB_GETCOUNT, 0, 0), 11);
    for (int i = 0; i < cCometMetrics; ++i) {
        wchar_t wsz[256] = {};
        ::SendMessageW(hwnd, CB_GETLBTEXT, i, (LPARAM)wsz);
        char szWant[256], sz[256];
        CometMetricName(i, szWant, sizeof szWant);
        ::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, sz, sizeof sz, nullptr, nullptr);
        EXPECT_STREQ(sz, szWant);
    }
    EXPECT_EQ(::SendMessageW(hwnd, CB_GETCURSEL, 0, 0), 10);
    DlgDestroyModeless(prs);
    ResumeAlerts();
}

const COLORREF rgbPaper = RGB(255, 255, 255), rgbInk = RGB(0, 0, 160), rgbFill = RGB(220, 30, 30);
const int cxCanvas = 320, cyCanvas = 60, xBar = 7, yBar = 5, dyBox = 14;

TEST_F(CometScreen, BarPixels)
{
    struct Case {
        int dxBox;
        uint32_t w;
        int metric;
        const char* szName;
        const char* szValue;
        int dxFill;
    };
    const Case rg[] = {
        {100, WordOf(50, 0, 9), 2, "DC", "50", 50},
        {101, WordOf(50, 0, 9), 2, "DC", "50", 51},          // 50.5 rounds up
        {200, WordOf(1, 1, 100), 4, "D+B", "2", 2},
        {100, WordOf(150, 0, 9), 2, "DC", "150", 100},         // capped at the box
        {100, WordOf(1023, 63, 0), 7, "DC%", "102300%", 100},
        {100, WordOf(30, 2, 0), 6, "DxB", "60", 1},          // 0.6 of a pixel
        {100, WordOf(0, 0, 40), 0, "None", "0", 0},
        {1, WordOf(50, 0, 9), 2, "DC", "50", 1},
        {1, WordOf(10, 0, 9), 2, "DC", "10", 0},
        {0, WordOf(50, 0, 9), 2, "DC", "50", 0},
    };
    for (const Case& c : rg) {
        SCOPED_TRACE(std::string(c.szName) + " " + c.szValue + " box " + std::to_string(c.dxBox));
        DibCanvas canvas(cxCanvas, cyCanvas), ref(cxCanvas, cyCanvas, rgbPaper);
        CometBar bar;
        CometBarBegin(&bar, canvas.Hdc(), nullptr, c.dxBox, dyBox, rgbFill, rgbInk, 100);
        RECT rc = {};
        CometDrawBar(&bar, c.w, c.metric, xBar, yBar, &rc);

        // The labels as the font draws them, two lines in a column before the box.
        HGDIOBJ hOld = ::SelectObject(ref.Hdc(), bar.hfont);
        ::SetBkMode(ref.Hdc(), TRANSPARENT);
        ::SetTextColor(ref.Hdc(), rgbInk);
        TextOutUtf8(ref.Hdc(), xBar, yBar, c.szName, (int)strlen(c.szName));
        TextOutUtf8(ref.Hdc(), xBar, yBar + bar.dyLine, c.szValue, (int)strlen(c.szValue));
        SIZE sizeName, sizeValue;
        GetTextExtentUtf8(ref.Hdc(), c.szName, (int)strlen(c.szName), &sizeName);
        GetTextExtentUtf8(ref.Hdc(), c.szValue, (int)strlen(c.szValue), &sizeValue);
        ::SelectObject(ref.Hdc(), hOld);
        CometBarEnd(&bar);

        int xBox = xBar + std::max(sizeName.cx, sizeValue.cx) + screenInfo.dxUiAveChar / 2;
        ASSERT_GT(screenInfo.dxUiAveChar, 1);
        EXPECT_EQ(rc.left, xBox);
        EXPECT_EQ(rc.top, yBar);
        EXPECT_EQ(rc.right, xBox + c.dxBox);
        EXPECT_EQ(rc.bottom, yBar + dyBox);
        int cDiff = 0, cInk = 0;
        for (int y = 0; y < cyCanvas; ++y)
            for (int x = 0; x < xBox; ++x) {
                cDiff += canvas.At(x, y) != ref.At(x, y);
                cInk += ref.At(x, y) != rgbPaper;
            }
        EXPECT_EQ(cDiff, 0) << "label column";
        EXPECT_GT(cInk, 20) << "the labels drew nothing";

        // Right of the box and below it nothing is drawn.
        EXPECT_EQ(canvas.CountIn({xBox + c.dxBox, 0, cxCanvas, cyCanvas}, rgbPaper),
                  (cxCanvas - xBox - c.dxBox) * cyCanvas);
        EXPECT_EQ(canvas.CountIn({xBox, yBar + dyBox, xBox + c.dxBox, cyCanvas}, rgbPaper),
                  c.dxBox * (cyCanvas - yBar - dyBox));
        if (c.dxBox == 0)
            continue;
        // Outline all round, in the text colour.
        int cEdge = 0;
        for (int x = xBox; x < xBox + c.dxBox; ++x)
            cEdge += (canvas.At(x, yBar) == rgbInk) + (canvas.At(x, yBar + dyBox - 1) == rgbInk);
        for (int y = yBar + 1; y < yBar + dyBox - 1; ++y)
            cEdge += (canvas.At(xBox, y) == rgbInk) + (canvas.At(xBox + c.dxBox - 1, y) == rgbInk);
        EXPECT_EQ(cEdge, 2 * c.dxBox + 2 * (dyBox - 2));
        // Inside: the fill from the left edge to dxFill, paper after it.
        RECT rcIn = {xBox + 1, yBar + 1, xBox + c.dxBox - 1, yBar + dyBox - 1};
        // The left column and, for a full bar, the right one are the outline's.
        int dxFillSeen = std::max(std::min(c.dxFill, c.dxBox - 1) - 1, 0);
        EXPECT_EQ(canvas.CountIn(rcIn, rgbFill), dxFillSeen * (dyBox - 2));
        EXPECT_EQ(canvas.CountIn({xBox + 1, yBar + 1, xBox + 1 + dxFillSeen, yBar + dyBox - 1}, rgbFill),
                  dxFillSeen * (dyBox - 2));
        if (c.dxFill > 0 && c.dxFill < c.dxBox - 1) {
            EXPECT_EQ(canvas.At(xBox + c.dxFill, yBar + dyBox / 2), rgbPaper);
        }
    }
}

TEST_F(CometScreen, WideBarMatchesItsValue)
{
    DibCanvas canvas(cxCanvas, cyCanvas);
    CometBar bar;
    CometBarBegin(&bar, canvas.Hdc(), nullptr, 120, dyBox, rgbFill, rgbInk, 100);
    const uint32_t rgw[2] = {WideWord0(0, 0), 150};   // 150 of 300 lines
    RECT rc;
    CometDrawBarWide(&bar, rgw, 1, xBar, yBar, &rc);
    CometBarEnd(&bar);
    EXPECT_EQ(canvas.CountIn(rc, rgbFill), (60 - 1) * (dyBox - 2));
    EXPECT_EQ(canvas.At(rc.left + 60, yBar + dyBox / 2), rgbPaper);
}

// Coordinates near the end of the int range: the box is kept in range and in order, never wrapped.
TEST_F(CometScreen, FarCoordinatesStayInOrder)
{
    DibCanvas canvas(8, 8);
    CometBar bar;
    CometBarBegin(&bar, canvas.Hdc(), nullptr, 100, dyBox, rgbFill, rgbInk, 100);
    RECT rc;
    CometDrawBar(&bar, WordOf(50, 0, 9), 2, INT_MAX - 5, INT_MAX - 5, &rc);
    CometBarEnd(&bar);
    EXPECT_GE(rc.left, INT_MAX - 5);
    EXPECT_GE(rc.right, rc.left);
    EXPECT_EQ(rc.top, INT_MAX - 5);
    EXPECT_GE(rc.bottom, rc.top);
}

TEST_F(CometScreen, BeginMakesTheFontAndEndPutsEverythingBack)
{
    DibCanvas canvas(8, 8);
    HDC hdc = canvas.Hdc();
    struct Case {
        int percent, qp;
    };
    for (const Case& c : {Case{100, 40}, Case{150, 60}, Case{37, 15}, Case{0, 2}, Case{-50, 2}, Case{INT_MAX, 1000}}) {
        HFONT hfontMine = (HFONT)::GetStockObject(ANSI_FIXED_FONT);
        HGDIOBJ hfontBefore = ::SelectObject(hdc, hfontMine);
        ::SetBkMode(hdc, OPAQUE);
        ::SetTextAlign(hdc, TA_BASELINE | TA_RIGHT);
        ::SetTextColor(hdc, RGB(1, 2, 3));

        CometBar bar;
        CometBarBegin(&bar, hdc, nullptr, 10, 10, rgbFill, rgbInk, c.percent);
        EXPECT_EQ(::GetCurrentObject(hdc, OBJ_FONT), bar.hfont);
        EXPECT_EQ(::GetBkMode(hdc), TRANSPARENT);
        EXPECT_EQ(::GetTextAlign(hdc) & (TA_BASELINE | TA_RIGHT | TA_CENTER | TA_BOTTOM), (UINT)(TA_LEFT | TA_TOP));
        EXPECT_EQ(::GetTextColor(hdc), rgbInk);
        LOGFONTW lf = {}, lfWant = {};
        ASSERT_NE(::GetObjectW(bar.hfont, sizeof lf, &lf), 0);
        FontDesc desc;
        FontDescSet(&desc, "Arial", c.qp);
        FontDescToLogFont(deviceScreen, &desc, &lfWant);
        EXPECT_STREQ(lf.lfFaceName, L"Arial");
        EXPECT_EQ(lf.lfHeight, lfWant.lfHeight) << c.percent;
        HFONT hfontMade = bar.hfont;

        CometBarEnd(&bar);
        EXPECT_EQ(::GetCurrentObject(hdc, OBJ_FONT), hfontMine);
        EXPECT_EQ(::GetBkMode(hdc), OPAQUE);
        EXPECT_EQ(::GetTextAlign(hdc), (UINT)(TA_BASELINE | TA_RIGHT));
        EXPECT_EQ(::GetTextColor(hdc), RGB(1, 2, 3));
        EXPECT_EQ(::GetObjectType(hfontMade), 0u) << "the font made for the bar is deleted";
        CometBarEnd(&bar);   // a second end leaves the device alone
        EXPECT_EQ(::GetCurrentObject(hdc, OBJ_FONT), hfontMine);
        ::SelectObject(hdc, hfontBefore);
    }

    // A caller's font is used and kept.
    HFONT hfont = ::CreateFontW(-20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
    CometBar bar;
    CometBarBegin(&bar, hdc, hfont, 10, 10, rgbFill, rgbInk, 100);
    EXPECT_EQ(::GetCurrentObject(hdc, OBJ_FONT), hfont);
    CometBarEnd(&bar);
    EXPECT_EQ(::GetObjectType(hfont), (DWORD)OBJ_FONT);
    ::DeleteObject(hfont);
}

}  // namespace
