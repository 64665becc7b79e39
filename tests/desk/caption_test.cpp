// What a host shows, read back from its window DC: the caption's image, bold italic title and
// subtitle on a wide host and the image alone on a narrow one, and the floating frame's two
// nested outlines.
#include "deskfixture.h"
#include "toolbox/color.h"
#include "toolbox/font.h"

namespace {

class CaptionTest : public DeskTest {
protected:
    static WindowPixels Painted(Floater* p)
    {
        ::RedrawWindow(p->hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpLikeMainLoop(50);
        return ReadWindowPixels(p->hwnd);
    }
    // Dark (text) pixels in the caption's rows between x0 and x1 (window coordinates).
    static int CDark(const WindowPixels& wp, int x0, int x1, int y0, int y1)
    {
        int c = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = MaxInt(x0, 0); x < MinInt(x1, wp.cx); ++x)
                c += RgbBrightness(wp.At(x, y)) < 90 ? 1 : 0;
        return c;
    }
    static int DxText(HFONT hfont, const char* sz)
    {
        HDC hdc = ::GetDC(nullptr);
        HGDIOBJ old = ::SelectObject(hdc, hfont);
        int dx = DxTextExtent(hdc, sz, (int)strlen(sz));
        ::SelectObject(hdc, old);
        ::ReleaseDC(nullptr, hdc);
        return dx;
    }
};

TEST_F(CaptionTest, AWideCaptionShowsImageBoldItalicTitleAndSubtitleANarrowOneTheImageAlone)
{
    LOGFONTW lf = {};
    Floater* p = HostWith({"Caption Title"}, RECT{100, 100, 100 + 4 * screenInfo.dpiX, 400});
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(::GetObjectW(Desk::HfontCaptionTitle(), sizeof lf, &lf));
    EXPECT_GE(lf.lfWeight, FW_BOLD);
    EXPECT_TRUE(lf.lfItalic);
    Panel(p, 0)->SetSubtitle("the subtitle", true);
    ASSERT_NE(p->himlCaption, nullptr);
    int b = ScaleToDpi(4);
    RECT rcCap, rcBar;
    p->GetCaptionRect(&rcCap);
    GetWindowRectInParent(p->ptbCaption->hwnd, &rcBar);
    int y0 = b + rcCap.top, y1 = b + rcCap.bottom;
    int xImage = b + ScaleToDpi(2), xTitle = xImage + ScaleToDpi(22);
    int dxTitle = DxText(Desk::HfontCaptionTitle(), "Caption Title");
    int dxSub = DxText(Desk::HfontCaptionSubtitle(), "the subtitle");
    WindowPixels wp = Painted(p);
    // The image: the panel bitmap's own colours where the caption would be plain.
    int cImage = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = xImage; x < xImage + p->sizeImage.cx; ++x)
            cImage += wp.At(x, y) != wp.At(b + rcBar.left - 2, y) ? 1 : 0;
    EXPECT_GT(cImage, 20);
    EXPECT_GT(CDark(wp, xTitle, xTitle + dxTitle, y0, y1), 20);
    EXPECT_GT(CDark(wp, xTitle + dxTitle + 4, xTitle + dxTitle + 4 + dxSub, y0, y1), 10);
    EXPECT_EQ(CDark(wp, xTitle + dxTitle + 4 + dxSub + 6, b + rcBar.left - 1, y0, y1), 0);

    // Narrower than an inch and a half: the image alone.
    RECT rc = {100, 100, 100 + screenInfo.dpiX * 3 / 2, 400};
    p->SetRect(&rc, true);
    p->GetCaptionRect(&rcCap);
    ASSERT_LT(rcCap.right - rcCap.left, screenInfo.dpiX * 3 / 2);
    GetWindowRectInParent(p->ptbCaption->hwnd, &rcBar);
    wp = Painted(p);
    cImage = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = xImage; x < xImage + p->sizeImage.cx; ++x)
            cImage += wp.At(x, y) != wp.At(b + rcBar.left - 2, y) ? 1 : 0;
    EXPECT_GT(cImage, 20);
    EXPECT_EQ(CDark(wp, xImage + p->sizeImage.cx + 1, b + rcBar.left - 1, y0, y1), 0);
}

TEST_F(CaptionTest, AFloatingFrameHasTwoNestedOutlinesBrightAboveDeepBelow)
{
    Floater* p = HostWith({"Frame"}, RECT{120, 120, 420, 380});
    ASSERT_NE(p, nullptr);
    WindowPixels wp = Painted(p);
    COLORREF rgbBack = GetFrameBackColor();
    COLORREF rgbBright = RgbLighten(RgbLighten(rgbBack, 40), 40), rgbDeep = RgbHighlightShade(rgbBack);
    ASSERT_NE(rgbBright, rgbDeep);
    int xm = wp.cx / 2, ym = wp.cy / 2;
    struct Case {
        int x, y;
        COLORREF rgb;
    } rgcase[] = {
        {0, ym, rgbBright},         {2, ym, rgbBright},         {1, ym, rgbBack},          {3, ym, rgbBack},
        {wp.cx - 1, ym, rgbDeep},   {wp.cx - 3, ym, rgbDeep},   {wp.cx - 2, ym, rgbBack},  {xm, wp.cy - 1, rgbDeep},
        {xm, wp.cy - 3, rgbDeep},   {xm, wp.cy - 2, rgbBack},   {xm, 0, rgbBright},        {xm, 2, rgbBright},
    };
    for (const Case& c : rgcase)
        EXPECT_EQ(wp.At(c.x, c.y), c.rgb) << c.x << "," << c.y;
    // The client area starts inside the four-pixel frame.
    RECT rcClient;
    ::GetClientRect(p->hwnd, &rcClient);
    EXPECT_EQ(rcClient.right, wp.cx - 2 * ScaleToDpi(4));
}

} // namespace
