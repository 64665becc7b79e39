// Painting through the window's buffer, a window destroyed from its own Paint, the smaller
// primitives in pixels, and random buffer nesting against a plain model.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "toolbox/color.h"
#include "toolbox/draw.h"
#include "toolbox/font.h"
#include "toolbox/gdip.h"
#include "toolbox/screen.h"
#include "toolbox/win.h"
#include "toolbox/winuni.h"
#include <cstring>
#include <random>
#include <vector>

namespace {

int cPainted, cPaintWinDeleted;

class PaintWin : public Win {
public:
    bool fDestroyInPaint = false;
    HDC hdcSeen = nullptr;
    ~PaintWin() override { ++cPaintWinDeleted; }
    LRESULT Paint(HDC hdc, const RECT*, bool) override
    {
        ++cPainted;
        hdcSeen = hdc;
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        FillRectColor(hdc, &rc, RGB(0, 0, 200));
        if (fDestroyInPaint)
            ::DestroyWindow(hwnd);
        return 1;
    }
    LRESULT OnEraseBkgnd(HDC) override { return 1; }
};

class PaintTest : public ScreenTest {};

TEST_F(PaintTest, PaintGoesThroughTheBuffer)
{
    auto pwin = new PaintWin;
    RECT rc = {40, 40, 140, 120};
    ASSERT_TRUE(pwin->CreateRc(nullptr, "", &rc, WS_POPUP, 0, nullptr));
    HWND hwnd = pwin->hwnd;
    ::ShowWindow(hwnd, SW_SHOWNA);
    cPainted = 0;
    ::InvalidateRect(hwnd, nullptr, FALSE);
    ::UpdateWindow(hwnd);
    EXPECT_EQ(cPainted, 1);
    EXPECT_NE(pwin->hdcSeen, nullptr);
    EXPECT_EQ(pwin->buf.nesting, 0);    // closed again
    EXPECT_EQ(pwin->buf.hdcMem, nullptr);
    HDC hdc = ::GetDC(hwnd);
    EXPECT_EQ(::GetPixel(hdc, 50, 40), RGB(0, 0, 200));
    ::ReleaseDC(hwnd, hdc);

    // Win::GetDC while a level is open opens a further level and no DC of its own.
    HDC hdcWin = pwin->GetDC();
    ASSERT_NE(hdcWin, nullptr);
    HDC hdcBuf = pwin->BeginBuffer(hdcWin, false);
    EXPECT_EQ(pwin->GetDC(), nullptr);
    EXPECT_EQ(pwin->buf.nesting, 2);
    EXPECT_EQ(pwin->ReleaseDC(nullptr), 1);
    EXPECT_EQ(pwin->EndBuffer(), hdcWin);
    EXPECT_NE(hdcBuf, hdcWin);
    pwin->ReleaseDC(hdcWin);

    // Destroyed from inside its own Paint: deleted once, nothing touched afterwards.
    cPaintWinDeleted = 0;
    pwin->fDestroyInPaint = true;
    ::InvalidateRect(hwnd, nullptr, FALSE);
    ::UpdateWindow(hwnd);
    EXPECT_EQ(cPaintWinDeleted, 1);
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(PaintTest, CreationFailureLeavesTheObjectToItsCreator)
{
    auto pwin = new PaintWin;
    EXPECT_FALSE(pwin->Create(L"corlith-no-such-class", "", nullptr, WS_POPUP, 0, nullptr));
    EXPECT_EQ(pwin->hwnd, nullptr);
    cPaintWinDeleted = 0;
    pwin->DeleteSelf(1);
    EXPECT_EQ(cPaintWinDeleted, 1);
}

TEST_F(PaintTest, SmallPrimitives)
{
    DibCanvas canvas(30, 30, RGB(0, 0, 0));
    RECT rc = {5, 5, 15, 15};
    TintRect(canvas.Hdc(), &rc, RGB(255, 255, 255));   // 20 percent white over black
    EXPECT_NEAR(GetRValue(canvas.At(8, 8)), 51, 3);
    EXPECT_EQ(canvas.At(4, 4), RGB(0, 0, 0));

    canvas.Fill(RGB(0, 0, 0));
    TintRectBuffered(nullptr, canvas.Hdc(), &rc, RGB(200, 100, 0));   // half and half
    EXPECT_NEAR(GetRValue(canvas.At(8, 8)), 100, 3);
    EXPECT_NEAR(GetGValue(canvas.At(8, 8)), 50, 3);
    EXPECT_EQ(canvas.At(15, 15), RGB(0, 0, 0));

    canvas.Fill(RGB(255, 255, 255));
    SetAaPen(RGB(0, 0, 255), 2);
    POINT rgpt[4] = {{2, 25}, {2, 2}, {27, 2}, {27, 25}};   // an arch
    AaBezier(canvas.Hdc(), rgpt);
    SetAaPen(RGB(0, 0, 0), 1);
    int cTop = 0;
    for (int y = 4; y < 12; ++y)
        cTop += canvas.At(14, y) == RGB(0, 0, 255) || canvas.At(15, y) == RGB(0, 0, 255);
    EXPECT_GT(cTop, 0);   // the top of the arch, three quarters of the way up
    EXPECT_EQ(canvas.At(14, 20), RGB(255, 255, 255));

    canvas.Fill(RGB(255, 255, 255));
    DrawDropShadow(canvas.Hdc(), &rc, RGB(10, 20, 30));
    EXPECT_EQ(canvas.At(9, 15), RGB(10, 20, 30));    // under the bottom edge
    EXPECT_EQ(canvas.At(16, 9), RGB(10, 20, 30));    // beside the right edge
    EXPECT_EQ(canvas.At(7, 15), RGB(255, 255, 255)); // starts 3 in from the left
    EXPECT_EQ(canvas.At(15, 7), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(10, 10), RGB(255, 255, 255));

    canvas.Fill(RGB(255, 255, 255));
    SelectObject(canvas.Hdc(), GetStockObject(BLACK_PEN));
    DrawCheckBox(canvas.Hdc(), 2, 2, 11, 1);
    EXPECT_EQ(canvas.At(7, 7), RGB(0, 0, 0));   // the diagonals cross in the middle
    EXPECT_EQ(canvas.At(2, 7), RGB(0, 0, 0));   // outline
    EXPECT_EQ(canvas.At(5, 7), RGB(255, 255, 255));
    DrawCheckBox(canvas.Hdc(), 16, 2, 11, 2);
    EXPECT_EQ(canvas.At(19, 7), RGB(192, 192, 192));   // mixed: light grey

    canvas.Fill(RGB(255, 255, 255));
    DrawButtonFace(canvas.Hdc(), &rc, false);   // no theme on a memory DC
    EXPECT_EQ(canvas.At(10, 10), screenInfo.rgbBtnFace);
    EXPECT_EQ(canvas.At(5, 10), screenInfo.rgbBtnHighlight);
    EXPECT_EQ(canvas.At(14, 10), screenInfo.rgb3dDkShadow);
    DrawButtonFace(canvas.Hdc(), &rc, true);
    EXPECT_EQ(canvas.At(5, 10), screenInfo.rgb3dDkShadow);

    canvas.Fill(RGB(255, 255, 255));
    ::SetTextColor(canvas.Hdc(), RGB(0, 0, 255));
    ::SelectObject(canvas.Hdc(), screenInfo.hfontUi);
    DrawEtchedText(canvas.Hdc(), 6, 6, "WW", true);
    EXPECT_GT(canvas.Count(RGB(0, 0, 255)), 5);
    EXPECT_EQ(::GetTextColor(canvas.Hdc()), RGB(0, 0, 255));
    EXPECT_EQ(::GetBkMode(canvas.Hdc()), OPAQUE);
}

// Random Begin, End, Discard and Flush: the nesting follows a counter, the picture reaches the
// target only when the last level closes with End, and nothing is left behind.
TEST_F(PaintTest, RandomBufferNesting)
{
    std::mt19937 rng(17);
    DibCanvas canvas(64, 64);
    DblBuf buf;
    buf.Init();
    int nesting = 0;
    for (int iter = 0; iter < 2000; ++iter) {
        int op = rng() % 4;
        RECT rc = {(LONG)(rng() % 20), (LONG)(rng() % 20), (LONG)(20 + rng() % 44), (LONG)(20 + rng() % 44)};
        HDC hdcTarget = nesting > 0 && buf.hdcMem && rng() % 2 ? buf.hdcMem : canvas.Hdc();
        int cCopies = CDblBufCopiesForTest();
        switch (op) {
        case 0:
            ASSERT_NE(buf.Begin(hdcTarget, nullptr, rng() % 2, &rc), nullptr);
            ++nesting;
            break;
        case 1:
            buf.End(false);
            if (nesting > 0 && --nesting == 0) {
                ASSERT_EQ(buf.hdcMem, nullptr);
            }
            break;
        case 2:
            buf.Discard(rng() % 2 == 0);
            if (nesting > 0) {
                if (buf.nesting == 0)
                    nesting = 0;
                else
                    --nesting;
            }
            ASSERT_EQ(CDblBufCopiesForTest(), cCopies);
            break;
        case 3:
            buf.Flush();
            nesting = 0;
            break;
        }
        ASSERT_EQ(buf.nesting, nesting) << iter;
        ASSERT_EQ(buf.hdcMem == nullptr, nesting == 0 || buf.hbmp == nullptr) << iter;
    }
    buf.Flush();
    EXPECT_EQ(buf.hdcMem, nullptr);
    EXPECT_EQ(buf.hbmp, nullptr);

    // A bitmap that cannot be made, or an empty area: drawing goes to the target, the level counts.
    RECT rcWhole = {0, 0, 64, 64}, rcEmpty = {5, 5, 5, 9};
    SetDblBufMaxPixelsForTest(100);
    EXPECT_EQ(buf.Begin(canvas.Hdc(), nullptr, true, &rcWhole), canvas.Hdc());
    SetDblBufMaxPixelsForTest(0);
    EXPECT_EQ(buf.nesting, 1);
    EXPECT_EQ(buf.Begin(canvas.Hdc(), nullptr, true, &rcEmpty), canvas.Hdc());
    EXPECT_EQ(buf.End(true), canvas.Hdc());
    EXPECT_EQ(buf.nesting, 0);
    EXPECT_EQ(buf.Begin(nullptr, nullptr, false, &rcEmpty), nullptr);
    buf.End(false);
}

// The buffer covers only what the target shows of the rectangle it is given; what is drawn
// there reaches the target at the same place.
TEST_F(PaintTest, BufferCoversOnlyTheShownPart)
{
    DibCanvas canvas(64, 48);
    DblBuf buf;
    buf.Init();
    auto areaOf = [&](const DblBuf& b) { return std::vector<int>{b.area.x, b.area.y, b.area.dx, b.area.dy}; };
    struct Case {
        RECT rc;
        RECT rcClip;   // a clip on the canvas; empty for none
        std::vector<int> area;
    } rgcase[] = {
        {{0, 0, 6000, 6000}, {}, {0, 0, 64, 48}},
        {{-6000, -6000, 30, 20}, {}, {0, 0, 30, 20}},
        {{10, 5, 6000, 40}, {}, {10, 5, 54, 35}},
        {{0, 0, 64, 48}, {8, 4, 40, 30}, {8, 4, 32, 26}},
        {{20, 0, 6000, 6000}, {8, 4, 40, 30}, {20, 4, 20, 26}},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.rc.left);
        canvas.Fill(RGB(255, 255, 255));
        bool fClip = c.rcClip.right > c.rcClip.left;
        if (fClip)
            ::IntersectClipRect(canvas.Hdc(), c.rcClip.left, c.rcClip.top, c.rcClip.right, c.rcClip.bottom);
        HDC hdc = buf.Begin(canvas.Hdc(), nullptr, false, &c.rc);
        ASSERT_NE(hdc, canvas.Hdc());
        EXPECT_EQ(areaOf(buf), c.area);
        // A dot at each corner of the buffered area, in target coordinates.
        int x0 = c.area[0], y0 = c.area[1], x1 = x0 + c.area[2] - 1, y1 = y0 + c.area[3] - 1;
        for (POINT pt : {POINT{x0, y0}, POINT{x1, y0}, POINT{x0, y1}, POINT{x1, y1}}) {
            RECT rcDot = {pt.x, pt.y, pt.x + 1, pt.y + 1};
            FillRectColor(hdc, &rcDot, RGB(200, 0, 0));
        }
        buf.End(false);
        if (fClip)
            ::SelectClipRgn(canvas.Hdc(), nullptr);
        EXPECT_EQ(canvas.Count(RGB(200, 0, 0)), 4);
        for (POINT pt : {POINT{x0, y0}, POINT{x1, y0}, POINT{x0, y1}, POINT{x1, y1}})
            EXPECT_EQ(canvas.At(pt.x, pt.y), RGB(200, 0, 0)) << pt.x << "," << pt.y;
    }
    // Nothing of the rectangle shows: the target itself, with the level counted.
    RECT rcOutside = {100, 100, 6000, 6000};
    EXPECT_EQ(buf.Begin(canvas.Hdc(), nullptr, false, &rcOutside), canvas.Hdc());
    EXPECT_EQ(buf.nesting, 1);
    buf.End(false);
    EXPECT_EQ(buf.nesting, 0);

    // A window's DC: no more than its client area.
    HWND hwnd = CreateWindowExUtf8(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    HDC hdcWin = ::GetDC(hwnd);
    RECT rcHuge = {0, 0, 6000, 6000};
    ASSERT_NE(buf.Begin(hdcWin, hwnd, false, &rcHuge), hdcWin);
    EXPECT_LE(buf.area.dx, 200);
    EXPECT_LE(buf.area.dy, 100);
    EXPECT_GT(buf.area.dx, 0);
    buf.End(false);
    ::ReleaseDC(hwnd, hdcWin);
    ::DestroyWindow(hwnd);
}

// A nested level over a larger area whose bitmap cannot be made draws straight to the target:
// what the outer level drew before and after it, and what it drew inside and outside the first
// area, all arrive.
TEST_F(PaintTest, NestedLevelWithoutABitmapDrawsStraightToTheTarget)
{
    DibCanvas canvas(64, 64);
    DblBuf buf;
    buf.Init();
    const COLORREF rgbOuter = RGB(200, 0, 0), rgbInside = RGB(0, 150, 0), rgbOutside = RGB(0, 0, 220),
                   rgbAfter = RGB(220, 220, 0);
    RECT rcFirst = {10, 10, 30, 30}, rcAll = {0, 0, 64, 64};
    RECT rcOuterDot = {12, 12, 14, 14}, rcInsideDot = {20, 20, 24, 24}, rcOutsideDot = {40, 40, 50, 50},
         rcAfterDot = {26, 26, 28, 28};
    for (bool fDiscardInner : {false, true}) {
        SCOPED_TRACE(fDiscardInner);
        canvas.Fill(RGB(255, 255, 255));
        SetDblBufMaxPixelsForTest(30 * 30);
        HDC hdcOuter = buf.Begin(canvas.Hdc(), nullptr, false, &rcFirst);
        ASSERT_NE(hdcOuter, canvas.Hdc());
        FillRectColor(hdcOuter, &rcOuterDot, rgbOuter);
        HDC hdcInner = buf.Begin(hdcOuter, nullptr, true, &rcAll);
        EXPECT_EQ(hdcInner, canvas.Hdc());
        EXPECT_EQ(canvas.At(12, 12), rgbOuter);   // what was buffered is out first
        FillRectColor(hdcInner, &rcInsideDot, rgbInside);
        FillRectColor(hdcInner, &rcOutsideDot, rgbOutside);
        if (fDiscardInner)
            buf.Discard(false);
        else
            EXPECT_EQ(buf.End(false), canvas.Hdc());
        EXPECT_EQ(buf.nesting, 1);
        FillRectColor(hdcOuter, &rcAfterDot, rgbAfter);
        buf.End(false);
        SetDblBufMaxPixelsForTest(0);
        EXPECT_EQ(buf.hdcMem, nullptr);
        EXPECT_EQ(canvas.At(13, 13), rgbOuter);
        EXPECT_EQ(canvas.At(22, 22), rgbInside);
        EXPECT_EQ(canvas.At(45, 45), rgbOutside);
        EXPECT_EQ(canvas.At(27, 27), rgbAfter);
        EXPECT_EQ(canvas.Count(rgbOutside), 100);
        EXPECT_EQ(canvas.Count(rgbInside), 16);
    }
    // The larger bitmap can be made: the buffer grows and one copy brings everything.
    canvas.Fill(RGB(255, 255, 255));
    int cCopies = CDblBufCopiesForTest();
    HDC hdcOuter = buf.Begin(canvas.Hdc(), nullptr, false, &rcFirst);
    FillRectColor(hdcOuter, &rcOuterDot, rgbOuter);
    EXPECT_EQ(buf.Begin(hdcOuter, nullptr, false, &rcAll), hdcOuter);
    FillRectColor(hdcOuter, &rcOutsideDot, rgbOutside);
    buf.End(false);
    EXPECT_EQ(canvas.At(45, 45), RGB(255, 255, 255));
    buf.End(false);
    EXPECT_EQ(CDblBufCopiesForTest(), cCopies + 1);
    EXPECT_EQ(canvas.At(13, 13), rgbOuter);
    EXPECT_EQ(canvas.At(45, 45), rgbOutside);
}

// A nested level that reaches past the buffered area in part: what it draws there arrives, with
// a bitmap over both or straight on the target, and what lies in neither keeps the target's picture.
TEST_F(PaintTest, NestedLevelOverlappingInPartDrawsEverywhere)
{
    DibCanvas canvas(64, 64);
    DblBuf buf;
    buf.Init();
    const COLORREF rgbOuter = RGB(200, 0, 0), rgbInner = RGB(0, 0, 220), rgbWhite = RGB(255, 255, 255);
    RECT rcOuter = {10, 10, 30, 30}, rcInner = {20, 20, 50, 50};
    for (int64_t cpxMax : {(int64_t)0, (int64_t)(20 * 20)}) {
        SCOPED_TRACE(cpxMax);
        canvas.Fill(rgbWhite);
        SetDblBufMaxPixelsForTest(cpxMax);
        HDC hdcOuter = buf.Begin(canvas.Hdc(), nullptr, false, &rcOuter);
        ASSERT_NE(hdcOuter, canvas.Hdc());
        FillRectColor(hdcOuter, &rcOuter, rgbOuter);
        HDC hdcInner = buf.Begin(hdcOuter, nullptr, false, &rcInner);
        EXPECT_EQ(hdcInner, cpxMax ? canvas.Hdc() : hdcOuter);
        FillRectColor(hdcInner, &rcInner, rgbInner);
        buf.End(false);
        buf.End(false);
        SetDblBufMaxPixelsForTest(0);
        EXPECT_EQ(canvas.Count(rgbInner), 30 * 30);
        EXPECT_EQ(canvas.Count(rgbOuter), 20 * 20 - 10 * 10);
        EXPECT_EQ(canvas.Count(rgbWhite), 64 * 64 - 30 * 30 - 300);
    }
}

TEST_F(PaintTest, DamagedDescriptionsAndVerticalFaces)
{
    FontDesc desc;
    memset(&desc, 'x', sizeof desc);   // no terminator anywhere
    desc.qpSize = 36;
    LOGFONTW lf;
    FontDescToLogFont(deviceScreen, &desc, &lf);
    EXPECT_EQ(wcslen(lf.lfFaceName), 30u);
    char sz[80];
    FontDescText(&desc, sz, sizeof sz);
    EXPECT_EQ(strncmp(sz, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx 9 pt", 35), 0);
    FontInfo* pfi = FontInfoGet(deviceScreen, &desc);
    EXPECT_NE(pfi->hfont, nullptr);
    EXPECT_EQ(FontInfoGet(deviceScreen, &desc), pfi);
    FontDescSet(&desc, "@Tahoma", 36);
    FontDescToLogFont(deviceScreen, &desc, &lf);
    EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
    FontDescSet(&desc, nullptr, 36);
    EXPECT_STREQ(desc.szFace, "");
    FreeFontCache();
}

} // namespace
