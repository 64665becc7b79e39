// Colour tests and shades, and the theme colours derived from the frame colour.
#include <gtest/gtest.h>
#include "toolbox/color.h"
#include "toolbox/gui.h"
#include "toolbox/shellsvc.h"

namespace {

// Checks the colour helpers against fixed values, then the theme colours that follow from a frame
// colour. The first two tests call pure functions, so their order does not matter. The theme test
// works through shared state: it sets an override of the frame's back and text colours, reads the
// derived colours, and repeats this for a dark frame. The override outlives the calls, so the test
// ends by switching it off.
TEST(ColorTest, Tests)
{
    struct Case {
        COLORREF c;
        bool fGray, fLight, fVeryLight, fDark;
    } rgcase[] = {
        {RGB(0, 0, 0), true, false, false, true},
        {RGB(255, 255, 255), true, true, true, false},
        {RGB(128, 138, 118), false, true, false, false},   // a pair 20 apart is not grey
        {RGB(128, 134, 124), true, true, false, false},
        {RGB(128, 136, 120), false, true, false, false},   // 16 between the outer two
        {RGB(100, 100, 100), true, false, false, false},   // average 100 is not dark
        {RGB(80, 80, 80), true, false, false, true},
        {RGB(180, 190, 200), false, true, true, false},
        {RGB(99, 200, 200), false, false, false, false},   // one channel below 100
    };
    for (const Case& c : rgcase) {
        EXPECT_EQ(FRgbGray(c.c), c.fGray) << std::hex << c.c;
        EXPECT_EQ(FRgbLight(c.c), c.fLight) << std::hex << c.c;
        EXPECT_EQ(FRgbVeryLight(c.c), c.fVeryLight) << std::hex << c.c;
        EXPECT_EQ(FRgbDark(c.c), c.fDark) << std::hex << c.c;
    }
    // The limit is inclusive and holds for each channel by itself: 20 apart in all three is close,
    // 21 apart in a single one is not.
    EXPECT_TRUE(FRgbClose(RGB(0, 0, 0), RGB(20, 20, 20)));
    EXPECT_FALSE(FRgbClose(RGB(0, 0, 0), RGB(21, 0, 0)));
    EXPECT_FALSE(FRgbClose(RGB(0, 0, 0), RGB(0, 0, 21)));
}

TEST(ColorTest, Arithmetic)
{
    EXPECT_EQ(RgbLightShade(RGB(0, 0, 0)), RGB(55, 55, 55));   // from (40, 40, 40), p = 37
    EXPECT_EQ(RgbLighten(RGB(255, 255, 255), 40), RGB(255, 255, 255));
    EXPECT_EQ(RgbInvert(RGB(0, 100, 255)), RGB(255, 155, 0));
    // Results are clamped and rounded: 200 * 1.5 = 300 becomes 255, and 3 * 1.5 = 4.5 becomes 5.
    // The mix in the next check truncates instead, so (3 + 0) / 2 gives 1.
    EXPECT_EQ(RgbScale(RGB(200, 100, 3), 150), RGB(255, 150, 5));
    EXPECT_EQ(RgbMix(RGB(0, 255, 3), RGB(255, 0, 0)), RGB(127, 127, 1));
    EXPECT_EQ(RgbLightness(RGB(255, 0, 0)), 128);
    EXPECT_EQ(RgbBrightness(RGB(10, 20, 31)), 20);
    EXPECT_EQ(RgbUnlessLightBack(RGB(9, 9, 9), RGB(255, 255, 255)), RGB(0, 0, 0));
    EXPECT_EQ(RgbUnlessLightBack(RGB(9, 9, 9), RGB(0, 0, 128)), RGB(9, 9, 9));
    EXPECT_EQ(RgbScaleSaturation(RGB(0, 0, 255), 60), RGB(102, 102, 255));
    EXPECT_EQ(RgbContrastShade(RGB(200, 200, 200)), RgbDarken(RGB(200, 200, 200), 10));
    EXPECT_EQ(RgbContrastShade(RGB(20, 20, 90)), RgbLighten(RGB(20, 20, 90), 35));
    // Readable text: the inverse, unless it would vanish into a mid-tone background.
    EXPECT_EQ(RgbReadableOn(RGB(0, 0, 0), RGB(10, 10, 10)), RGB(255, 255, 255));
    // The inverse of 120 is 135, only 5 away from the background's 130, so the colour is kept as
    // it was.
    EXPECT_EQ(RgbReadableOn(RGB(120, 120, 120), RGB(130, 130, 130)), RGB(120, 120, 120));

    // The value comes before the saturation in both HSV functions. Swapped arguments would still
    // compile, since all three are plain ints.
    int h, v, s;
    RgbToHsv(RGB(128, 128, 128), &h, &v, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(v, 128);
    EXPECT_EQ(h, 0);
    RgbToHsv(RGB(0, 0, 0), &h, &v, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(v, 0);

    // Round trips through HSV keep the primaries and mixtures exactly.
    for (COLORREF c : {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0), RGB(0, 255, 255),
                       RGB(255, 0, 255), RGB(40, 40, 40), RGB(102, 102, 255)}) {
        RgbToHsv(c, &h, &v, &s);
        EXPECT_EQ(HsvToRgb(h, v, s), c) << std::hex << c;
    }
    RgbToHsv(RGB(0, 0, 255), &h, &v, &s);
    EXPECT_EQ(h, 240);
    RgbToHsv(RGB(255, 0, 128), &h, &v, &s);
    EXPECT_EQ(h, 329);   // 360 - 30.1: negative hues wrap
}

TEST(GuiTest, ThemeColoursFromTheBase)
{
    SetFrameColorsForTest(true, RGB(255, 255, 255), RGB(10, 20, 30));
    EXPECT_EQ(RgbThemeFieldBack(), RGB(255, 255, 255));
    EXPECT_EQ(RgbThemeFieldText(), RGB(0, 0, 0));
    EXPECT_EQ(RgbThemeBorder(), RGB(191, 191, 191));
    COLORREF rgbA, rgbB;
    GetThemeGreys(&rgbA, &rgbB);
    EXPECT_EQ(rgbA, RGB(192, 192, 192));
    EXPECT_EQ(rgbB, RGB(160, 160, 160));

    SetFrameColorsForTest(true, RGB(0, 0, 0), RGB(200, 210, 220));
    EXPECT_EQ(RgbThemeLighten40(), RGB(64, 64, 64));
    // On the white frame the field text was black; on a dark frame it is the frame's own text
    // colour.
    EXPECT_EQ(RgbThemeFieldText(), RGB(200, 210, 220));   // the field stays dark
    GetThemeGreys(&rgbA, &rgbB);
    EXPECT_EQ(rgbA, RGB(128, 128, 128));
    EXPECT_EQ(rgbB, RGB(96, 96, 96));
    EXPECT_EQ(RgbThemeBorder(), RgbLighten(RGB(0, 0, 0), 50));
    // Without this, later tests in the same process would still see the black frame.
    SetFrameColorsForTest(false, 0, 0);
}

} // namespace
