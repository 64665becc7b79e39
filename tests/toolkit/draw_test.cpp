// Drawing primitives in pixels, and the double buffer.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "toolbox/color.h"
#include "toolbox/draw.h"
#include "toolbox/pen.h"
#include "toolbox/screen.h"
#include <climits>

namespace {

class DrawTest : public ScreenTest {
protected:
    void TearDown() override
    {
        FreePenCache();
        ScreenTest::TearDown();
    }
};

const COLORREF rgbWhite = RGB(255, 255, 255);

TEST_F(DrawTest, EdgeOrderAndOutline)
{
    DibCanvas canvas(8, 8);
    RECT rc = {1, 1, 7, 6};
    const COLORREF a = RGB(255, 0, 0), b = RGB(0, 0, 255);
    DrawEdgeColors(canvas.Hdc(), &rc, true, a, b);
    EXPECT_EQ(canvas.At(1, 3), a);   // left
    EXPECT_EQ(canvas.At(3, 1), a);   // top
    EXPECT_EQ(canvas.At(6, 3), b);   // right
    EXPECT_EQ(canvas.At(3, 5), b);   // bottom
    EXPECT_EQ(canvas.At(6, 1), a);   // the shared corners go to the first pen
    EXPECT_EQ(canvas.At(1, 5), a);
    EXPECT_EQ(canvas.At(6, 5), b);
    EXPECT_EQ(canvas.At(7, 1), rgbWhite);   // right and bottom are exclusive
    EXPECT_EQ(canvas.At(3, 6), rgbWhite);
    EXPECT_EQ(canvas.At(3, 3), rgbWhite);
    canvas.Fill(rgbWhite);
    DrawEdgeColors(canvas.Hdc(), &rc, false, a, b);   // exchanged
    EXPECT_EQ(canvas.At(1, 3), b);
    EXPECT_EQ(canvas.At(6, 3), a);

    canvas.Fill(rgbWhite);
    HGDIOBJ hOld = SelectPenColor(canvas.Hdc(), a);
    DrawRectOutline(canvas.Hdc(), &rc);
    ::SelectObject(canvas.Hdc(), hOld);
    EXPECT_EQ(canvas.Count(a), 2 * 6 + 2 * 3);
    canvas.Fill(rgbWhite);
    RECT rcEmpty = {3, 3, 3, 6};
    DrawRectOutline(canvas.Hdc(), &rcEmpty);
    DrawEdgeColors(canvas.Hdc(), &rcEmpty, true, a, b);
    EXPECT_EQ(canvas.Count(rgbWhite), 64);

    FillRectFramed(canvas.Hdc(), &rc, a, b);
    EXPECT_EQ(canvas.At(1, 1), a);
    EXPECT_EQ(canvas.At(3, 3), b);
    EXPECT_EQ(canvas.At(6, 5), a);
}

TEST_F(DrawTest, DottedLinesAtEvenCoordinates)
{
    DibCanvas canvas(16, 16);
    const COLORREF c = RGB(0, 128, 0);
    DrawDottedLineH(canvas.Hdc(), 3, 12, 1, c);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(canvas.At(x, 1) == c, x >= 4 && x < 12 && x % 2 == 0) << x;
    DrawDottedLineV(canvas.Hdc(), 5, -7, 5, c);
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(canvas.At(5, y) == c, y < 5 && y % 2 == 0) << y;
    // Far ends are cut to the clip box: no endless walk.
    canvas.Fill(rgbWhite);
    DrawDottedLineH(canvas.Hdc(), INT_MIN, INT_MAX, 9, c);
    DrawDottedLineV(canvas.Hdc(), 9, INT_MIN + 1, INT_MAX, c);
    EXPECT_EQ(canvas.Count(c), 8 + 8 - 0);   // (8, 9)... x even on row 9; y even on column 9
    DrawDottedLineH(canvas.Hdc(), 0, 16, 40, c);   // outside: nothing
    EXPECT_EQ(canvas.Count(c), 16);
}

TEST_F(DrawTest, Gradients)
{
    ASSERT_TRUE(FCanUseGradients());
    const COLORREF from = RGB(0, 0, 0), to = RGB(255, 255, 255);
    RECT rc = {0, 0, 32, 32};
    DibCanvas c30(32, 32, RGB(1, 2, 3)), c45(32, 32), c225(32, 32), c135(32, 32);
    GradientFillAngle(c30.Hdc(), &rc, from, to, 30);
    EXPECT_EQ(c30.Count(RGB(1, 2, 3)), 32 * 32);   // untouched
    GradientFillAngle(c45.Hdc(), &rc, from, to, 45);
    GradientFillAngle(c225.Hdc(), &rc, from, to, 225);
    GradientFillAngle(c135.Hdc(), &rc, from, to, 135);
    for (int i = 0; i < 32; i += 3)
        for (int j = 0; j < 32; j += 5)
            ASSERT_EQ(c45.At(i, j), c225.At(i, j)) << i << "," << j;
    EXPECT_LT(GetRValue(c45.At(0, 0)), 20);      // top-left from
    EXPECT_GT(GetRValue(c45.At(31, 31)), 235);   // bottom-right to
    EXPECT_NEAR(GetRValue(c45.At(31, 0)), 127, 12);
    EXPECT_LT(GetRValue(c135.At(31, 0)), 20);    // mirrored: top-right from
    EXPECT_GT(GetRValue(c135.At(0, 31)), 235);

    // Split vertically from y = 37: the two halves meet at the split in the middle colour.
    DibCanvas cs(4, 140);
    RECT rcS = {0, 37, 4, 137};
    const COLORREF outer = RGB(0, 0, 0), middle = RGB(200, 100, 0);
    GradientFillSplitV(cs.Hdc(), &rcS, outer, middle, 50);
    EXPECT_EQ(cs.At(1, 36), rgbWhite);
    EXPECT_LT(GetRValue(cs.At(1, 37)), 8);
    EXPECT_NEAR(GetRValue(cs.At(1, 86)), 200, 6);
    EXPECT_NEAR(GetRValue(cs.At(1, 87)), 200, 6);
    EXPECT_LT(GetRValue(cs.At(1, 136)), 8);
    EXPECT_EQ(cs.At(1, 137), rgbWhite);
    for (int y = 38; y < 86; ++y)
        ASSERT_LE(GetRValue(cs.At(1, y - 1)), GetRValue(cs.At(1, y))) << y;   // rising to the split

    // A band: the rest is solid in the second colour.
    DibCanvas cb(4, 40);
    RECT rcB = {0, 0, 4, 40};
    GradientFillBand(cb.Hdc(), &rcB, from, RGB(10, 200, 30), true, 10);
    for (int y = 10; y < 40; ++y)
        ASSERT_EQ(cb.At(2, y), RGB(10, 200, 30)) << y;
    SetGradients(false);
    GradientFillAngle(c30.Hdc(), &rc, RGB(9, 9, 9), to, 30);
    EXPECT_EQ(c30.Count(RGB(9, 9, 9)), 32 * 32);   // without gradients: solid from
    SetGradients(true);
}

TEST_F(DrawTest, EllipsesWithAndWithoutGdiPlus)
{
    RECT rc = {2, 2, 42, 32};
    const COLORREF c = RGB(200, 0, 0);
    int rgcount[2];
    for (int i = 0; i < 2; ++i) {
        screenInfo.fGdiPlus = i == 0;
        DibCanvas canvas(44, 34);
        FillEllipseColor(canvas.Hdc(), &rc, c, false);
        EXPECT_EQ(canvas.At(22, 17), c) << i;
        EXPECT_EQ(canvas.At(3, 3), rgbWhite) << i;
        EXPECT_EQ(canvas.At(40, 30), rgbWhite) << i;
        EXPECT_EQ(canvas.At(1, 17), rgbWhite) << i;
        rgcount[i] = canvas.Count(c);
    }
    screenInfo.fGdiPlus = true;
    // Both cover about the ellipse's area (pi / 4 of the box).
    for (int n : rgcount)
        EXPECT_NEAR(n, 0.785 * 40 * 30, 60);
}

TEST_F(DrawTest, DblBufReachesTheTargetOnce)
{
    DibCanvas canvas(40, 40);
    DblBuf buf;
    buf.Init();
    RECT rc = {5, 5, 25, 25};
    int cBefore = CDblBufCopiesForTest();
    HDC hdc1 = buf.Begin(canvas.Hdc(), nullptr, false, &rc);
    ASSERT_NE(hdc1, canvas.Hdc());
    HDC hdc2 = buf.Begin(hdc1, nullptr, false, &rc);
    HDC hdc3 = buf.Begin(hdc2, nullptr, false, &rc);
    EXPECT_EQ(hdc2, hdc1);
    EXPECT_EQ(hdc3, hdc1);
    RECT rcRed = {6, 6, 10, 10};
    FillRectColor(hdc3, &rcRed, RGB(255, 0, 0));   // target coordinates
    EXPECT_EQ(buf.End(false), canvas.Hdc());
    EXPECT_EQ(buf.End(false), canvas.Hdc());
    EXPECT_EQ(canvas.At(7, 7), rgbWhite);   // nothing yet
    EXPECT_EQ(CDblBufCopiesForTest(), cBefore);
    buf.End(false);
    EXPECT_EQ(CDblBufCopiesForTest(), cBefore + 1);
    EXPECT_EQ(canvas.At(7, 7), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(5, 5), RGB(0, 0, 0));   // not copied in: a fresh bitmap
    EXPECT_EQ(buf.hdcMem, nullptr);

    // A larger nested area keeps the memory DC and what was drawn.
    canvas.Fill(rgbWhite);
    RECT rcSmall = {10, 10, 20, 20}, rcLarge = {0, 0, 40, 40};
    HDC hdcA = buf.Begin(canvas.Hdc(), nullptr, true, &rcSmall);
    RECT rcDot = {12, 12, 14, 14};
    FillRectColor(hdcA, &rcDot, RGB(0, 0, 255));
    HDC hdcB = buf.Begin(hdcA, nullptr, true, &rcLarge);
    EXPECT_EQ(hdcB, hdcA);
    RECT rcFar = {30, 30, 33, 33};
    FillRectColor(hdcB, &rcFar, RGB(0, 255, 0));
    buf.End(false);
    FillRectColor(hdcA, &rcDot, RGB(0, 0, 255));   // the outer level still draws into it
    buf.End(false);
    EXPECT_EQ(canvas.At(12, 12), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(31, 31), RGB(0, 255, 0));
    EXPECT_EQ(canvas.At(2, 2), rgbWhite);

    // Discard drops the picture; an off buffer draws straight into the target.
    buf.Begin(canvas.Hdc(), nullptr, false, &rc);
    buf.Discard(true);
    EXPECT_EQ(canvas.At(7, 7), rgbWhite);
    buf.fOff = true;
    EXPECT_EQ(buf.Begin(canvas.Hdc(), nullptr, false, &rc), canvas.Hdc());
    buf.End(true);
}

TEST_F(DrawTest, RegionsAndTriangles)
{
    EXPECT_TRUE(FPointNearLine(5, 6, 0, 0, 10, 10, 2));
    EXPECT_FALSE(FPointNearLine(5, 9, 0, 0, 10, 10, 2));
    EXPECT_FALSE(FPointNearLine(11, 11, 0, 0, 10, 10, 3));   // outside the segment's box
    EXPECT_TRUE(FPointNearLine(20, 1, 0, 0, 40, 0, 2));      // horizontal: no box test
    RECT rcA = {1, 2, 5, 9}, rcB = {3, 2, 5, 9}, rc;
    HRGN hrgn = HrgnFromRect(&rcA), hrgnB = HrgnFromRect(&rcB);
    CombineRgnDiff(hrgn, hrgn, hrgnB);
    GetRgnBounds(hrgn, &rc);
    EXPECT_EQ(rc.right, 3);
    ::DeleteObject(hrgn);
    ::DeleteObject(hrgnB);

    DibCanvas canvas(20, 20);
    RECT rcT = {2, 2, 18, 18};
    DrawTriangle(canvas.Hdc(), &rcT, true);
    EXPECT_EQ(canvas.At(10, 8), RGB(0, 0, 0));   // inside, filled black
    EXPECT_EQ(canvas.At(3, 3), rgbWhite);        // beside the apex
    EXPECT_EQ(canvas.At(10, 12), rgbWhite);      // below the base (half as high as wide)
}

} // namespace
