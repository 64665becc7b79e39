// symicons_test.cpp: the symbol-type icons: one per type from the program's own bitmaps, shared
// names giving equal pictures, white transparent in the list while each type's bitmap keeps its
// white ground, odd codes on the Custom Tag and Variable icons, and the GDI objects given back.
#include <gtest/gtest.h>
#include "testutil.h"
#include "search/tw.h"
#include "symbols/ttm.h"
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Pixels(HBITMAP hbmp, int cx, int cy)
{
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), cx, -cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint8_t> v((size_t)cx * cy * 4);
    HDC hdc = ::GetDC(nullptr);
    int c = ::GetDIBits(hdc, hbmp, 0, cy, v.data(), &bi, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, hdc);
    EXPECT_EQ(c, cy);
    return v;
}

// Image i of the list drawn on a ground colour, read back.
std::vector<COLORREF> Drawn(HIMAGELIST himl, int i, int cx, int cy, COLORREF rgbGround)
{
    HDC hdcScreen = ::GetDC(nullptr);
    HDC hdc = ::CreateCompatibleDC(hdcScreen);
    HBITMAP hbmp = ::CreateCompatibleBitmap(hdcScreen, cx, cy);
    ::ReleaseDC(nullptr, hdcScreen);
    HGDIOBJ hOld = ::SelectObject(hdc, hbmp);
    HBRUSH hbr = ::CreateSolidBrush(rgbGround);
    RECT rc = {0, 0, cx, cy};
    ::FillRect(hdc, &rc, hbr);
    ::DeleteObject(hbr);
    EXPECT_TRUE(::ImageList_Draw(himl, i, hdc, 0, 0, ILD_TRANSPARENT));
    std::vector<COLORREF> v;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            v.push_back(::GetPixel(hdc, x, y));
    ::SelectObject(hdc, hOld);
    ::DeleteObject(hbmp);
    ::DeleteDC(hdc);
    return v;
}

TEST(SymbolTypeIcons, OneIconPerTypeWhiteTransparent)
{
    HIMAGELIST himl = HimlSymbolTypes();
    ASSERT_TRUE(himl);
    EXPECT_EQ(HimlSymbolTypes(), himl);   // one list, shared
    EXPECT_EQ(::ImageList_GetImageCount(himl), 63);
    int cx = 0, cy = 0;
    TwIconSize(&cx, &cy);
    BITMAP bm;
    ASSERT_TRUE(::GetObjectW(TwTypeBitmap(ttFunction), sizeof bm, &bm));
    EXPECT_EQ(cx, bm.bmWidth);
    EXPECT_EQ(cy, bm.bmHeight);
    EXPECT_GE(cx, 16);
    int cxList = 0, cyList = 0;
    ::ImageList_GetIconSize(himl, &cxList, &cyList);
    EXPECT_EQ(cxList, cx);
    EXPECT_EQ(cyList, cy);
    std::map<std::string, std::vector<uint8_t>> byName;
    std::map<std::vector<uint8_t>, std::string> namesOfPicture;
    for (int tt = 0; tt < 63; ++tt) {
        SCOPED_TRACE(tt);
        std::string name = SzTwTypeBitmapName(tt);
        ASSERT_NE(name, "");
        HBITMAP hbmp = TwTypeBitmap(tt);
        ASSERT_TRUE(hbmp);
        std::vector<uint8_t> px = Pixels(hbmp, cx, cy);
        // The corner is the white ground (kept: the list was given a copy), the middle is drawn.
        EXPECT_EQ(px[0] | px[1] << 8 | px[2] << 16, 0xFFFFFF);
        auto [it, fNew] = byName.emplace(name, px);
        if (!fNew)
            EXPECT_EQ(it->second, px) << name << " is one picture";
        else
            EXPECT_TRUE(namesOfPicture.emplace(px, name).second) << name << " looks like " << namesOfPicture[px];
        // In the list the white ground is transparent and the picture is not.
        for (COLORREF ground : {RGB(255, 0, 0), RGB(0, 0, 255)}) {
            std::vector<COLORREF> drawn = Drawn(himl, tt, cx, cy, ground);
            EXPECT_EQ(drawn[0], ground);
            EXPECT_NE(drawn[(cy / 2) * cx + cx / 2], ground);
        }
    }
    EXPECT_EQ(byName.size(), 46u);
    EXPECT_EQ(ISymbolTypeImage(70), ttCustomTag);
    EXPECT_EQ(ISymbolTypeImage(ttLocalsPseudo), ttVariable);
    EXPECT_EQ(ISymbolTypeImage(ttClass), ttClass);
    EXPECT_EQ(TwTypeBitmap(200), TwTypeBitmap(ttCustomTag));
    EXPECT_STREQ(SzTwTypeBitmapName(63), "");
}

// Freeing gives back every GDI object; the list is made again on the next use, and start-up's
// load succeeds over a list already made.
TEST(SymbolTypeIcons, FreeGivesBackTheGdiObjects)
{
    TwFreeIcons();
    int cBefore = CGdiObjects();
    ASSERT_GT(cBefore, 0);
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(HimlSymbolTypes());
        EXPECT_EQ(TwInit(), 1);
        EXPECT_GE(CGdiObjects(), cBefore + 63);   // the bitmaps, the list's images
        TwFreeIcons();
        EXPECT_EQ(TwTypeBitmap(ttFunction), nullptr);
        int cx = -1, cy = -1;
        TwIconSize(&cx, &cy);
        EXPECT_EQ(cx, 0);
        EXPECT_EQ(CGdiObjects(), cBefore) << k;
        TwFreeIcons();
    }
}

}  // namespace
