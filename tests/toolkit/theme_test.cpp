// Visual styles without their library and barred remotely; theme fills and GDI+ ellipses in pixels.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolkit_util.h"
#include "toolbox/color.h"
#include "toolbox/draw.h"
#include "toolbox/gdip.h"
#include "toolbox/gui.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/theme.h"
#include "toolbox/util.h"

namespace {

// The theme, gradient and frame colour settings are global and outlast a test. Googletest runs
// TearDown even after a failed ASSERT, so the next test starts from the defaults however this one
// ended.
class ThemeTest : public ScreenTest {
protected:
    void TearDown() override
    {
        SetThemeLibraryNameForTest(nullptr);
        SetRemoteNoThemes(false);
        SetRemoteNoGradients(false);
        SetGradients(true);
        SetGradientLibraryForTest(nullptr);
        SetAppTheming(true);
        SetFrameColorsForTest(false, 0, 0);
        ScreenTest::TearDown();
    }
};

TEST_F(ThemeTest, WithoutTheLibraryEverythingIsOff)
{
    // The name has to be replaced before FLoadThemeLibrary runs, so that the load fails and the
    // wrappers below meet the state without a library.
    SetThemeLibraryNameForTest(L"corlith-no-such-theme-library.dll");
    EXPECT_FALSE(FLoadThemeLibrary());
    EXPECT_FALSE(FThemeActive());
    EXPECT_FALSE(FAppThemed());
    HWND hwnd = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(HthemeOpen(hwnd, L"BUTTON"), nullptr);
    // From here each wrapper gets a null theme and must still return, with false or 1, instead of
    // calling into a library that is not loaded.
    EXPECT_FALSE(FThemePartDefined(nullptr, 1, 1));
    EXPECT_EQ(ThemeClose(nullptr), 1);
    RECT rc = {0, 0, 4, 4};
    DibCanvas canvas(4, 4);
    EXPECT_EQ(ThemeDrawBackground(nullptr, canvas.Hdc(), 1, 1, &rc, &rc), 1);
    // The canvas starts white, so all 4 x 4 = 16 pixels being white means the call drew nothing.
    EXPECT_EQ(canvas.Count(RGB(255, 255, 255)), 16);
    LOGFONTW lf = {};
    EXPECT_EQ(ThemeGetFont(nullptr, canvas.Hdc(), 1, 1, &lf), 1);
    // These two give no result to check; it is enough that they return without the library.
    ThemeSetWindowTheme(hwnd, L" ", L" ");
    ThemeEnableDialogTexture(hwnd, 6);
    // Allowing themes cannot make them active while the library is absent.
    SetAppTheming(true);
    EXPECT_FALSE(FThemeActive());
    ::DestroyWindow(hwnd);
    // The set-up records that no styles were active.
    ASSERT_TRUE(ReinitScreen(hkeyOptions));
    EXPECT_FALSE(screenInfo.fThemedAtSetup);
}

TEST_F(ThemeTest, RemoteSessionWithNoThemes)
{
    ASSERT_TRUE(FLoadThemeLibrary());   // Wine has the library
    // The key is only read by ReadTerminalSettings, so a changed value counts from that call on.
    ASSERT_EQ(RegWriteInt(hkeyOptions, "TerminalServerSession", 1), ERROR_SUCCESS);
    ReadTerminalSettings(hkeyOptions);
    ASSERT_TRUE(FRemoteSession());
    SetRemoteNoThemes(false);
    // Two things must hold to bar themes, a remote session and the preference. This checks the
    // session alone; the end of the test checks the preference alone.
    EXPECT_FALSE(FThemesBarredRemotely());
    SetRemoteNoThemes(true);
    EXPECT_TRUE(FThemesBarredRemotely());
    EXPECT_FALSE(FThemeActive());
    EXPECT_FALSE(FAppThemed());
    // Not remote: the preference alone bars nothing.
    ASSERT_EQ(RegWriteInt(hkeyOptions, "TerminalServerSession", 0), ERROR_SUCCESS);
    ReadTerminalSettings(hkeyOptions);
    EXPECT_FALSE(FThemesBarredRemotely());
    // Switched off by the user.
    SetAppTheming(false);
    // The session is local again, so the remote bar plays no part in this result.
    EXPECT_FALSE(FThemeActive());
    FreeThemeLibrary();
}

// The theme gradient: lighten(B, 40) on row 0 falling to B over a quarter inch, B below.
TEST_F(ThemeTest, ThemeGradientInPixels)
{
    const COLORREF b = RGB(90, 120, 200);
    // Fixed colours make the pixels below independent of the system's colour scheme.
    SetFrameColorsForTest(true, b, RGB(0, 0, 0));
    const int cy = 60, dyBand = screenInfo.dpiY / 4;
    // 96 / 4. The sample rows 5, 15 and 23 all rely on this height, so the test stops if it
    // differs.
    ASSERT_EQ(dyBand, 24);
    RECT rc = {0, 0, 10, cy};
    DibCanvas canvas(10, cy, RGB(1, 1, 1));
    // Without gradients the fill would be solid B and the checks on the band would mean nothing.
    ASSERT_TRUE(FCanUseGradients());
    FillThemeGradient(canvas.Hdc(), &rc);
    COLORREF rgbTop = canvas.At(5, 0), rgbLight = RgbLighten(b, 40);
    EXPECT_NEAR(GetRValue(rgbTop), GetRValue(rgbLight), 2);
    EXPECT_NEAR(GetBValue(rgbTop), GetBValue(rgbLight), 2);
    COLORREF rgbLast = canvas.At(5, dyBand - 1);
    // Row 23 may still be a step short of the end colour, hence a wider tolerance than at the top.
    EXPECT_NEAR(GetRValue(rgbLast), GetRValue(b), 4);
    EXPECT_GE(GetRValue(canvas.At(5, 5)), GetRValue(canvas.At(5, 15)));   // falling
    for (int y = dyBand; y < cy; ++y)
        ASSERT_EQ(canvas.At(7, y), b) << y;

    // A rectangle lower than the band: the band is cut to it.
    canvas.Fill(RGB(1, 1, 1));
    // Only 10 rows high against a band of 24. The bottom is exclusive, so row 39 is the last one
    // painted, and rows 29 and 40 must keep the old fill.
    RECT rcLow = {0, 30, 10, 40};
    FillThemeGradient(canvas.Hdc(), &rcLow);
    EXPECT_EQ(canvas.At(5, 29), RGB(1, 1, 1));
    EXPECT_EQ(canvas.At(5, 40), RGB(1, 1, 1));
    EXPECT_NE(canvas.At(5, 39), RGB(1, 1, 1));

    // Gradients off, barred remotely or without their routine: solid B.
    struct Case {
        // One reason per case, since each alone must be enough to turn gradients off.
        bool fOff, fRemote, fNoLib;
    } rgcase[] = {{true, false, false}, {false, true, false}, {false, false, true}};
    for (const Case& c : rgcase) {
        SetGradients(!c.fOff);
        SetRemoteNoGradients(c.fRemote);
        // The preference counts only in a remote session, so the case with fRemote needs the key
        // written and read again as well.
        RegWriteInt(hkeyOptions, "TerminalServerSession", c.fRemote ? 1 : 0);
        ReadTerminalSettings(hkeyOptions);
        SetGradientLibraryForTest(c.fNoLib ? L"corlith-no-such-gradient.dll" : nullptr);
        EXPECT_FALSE(FCanUseGradients());
        canvas.Fill(RGB(1, 1, 1));
        FillThemeGradient(canvas.Hdc(), &rc);
        EXPECT_EQ(canvas.Count(b), 10 * cy);
        // Undone in every pass, or the next case would have two reasons and prove neither.
        SetGradients(true);
        SetRemoteNoGradients(false);
        SetGradientLibraryForTest(nullptr);
    }
}

TEST_F(ThemeTest, ThemeEdgeAndBack)
{
    const COLORREF b = RGB(200, 200, 200);
    SetFrameColorsForTest(true, b, RGB(0, 0, 0));
    DibCanvas canvas(8, 8, RGB(1, 1, 1));
    RECT rc = {1, 1, 7, 7};
    FillThemeBack(canvas.Hdc(), &rc);
    // The rectangle runs from 1 up to but not including 7, so 6 x 6 = 36 pixels.
    EXPECT_EQ(canvas.Count(b), 36);
    DrawThemeEdge(canvas.Hdc(), &rc, true);
    // Samples lie in the middle of the sides, because a corner belongs to two of them. Right and
    // bottom lie at 6, one inside the exclusive 7.
    EXPECT_EQ(canvas.At(1, 3), RgbLighten(b, 25));   // left
    EXPECT_EQ(canvas.At(3, 1), RgbLighten(b, 25));   // top
    EXPECT_EQ(canvas.At(6, 3), RgbHighlightShade(b));   // right
    EXPECT_EQ(canvas.At(3, 6), RgbHighlightShade(b));   // bottom
    EXPECT_EQ(canvas.At(3, 3), b);
    EXPECT_EQ(canvas.At(0, 0), RGB(1, 1, 1));
    EXPECT_EQ(canvas.At(7, 7), RGB(1, 1, 1));
}

TEST_F(ThemeTest, AaEllipseFillsTheCentreOnly)
{
    ASSERT_TRUE(screenInfo.fGdiPlus);
    DibCanvas canvas(40, 30);
    RECT rc = {0, 0, 40, 30};
    AaFillEllipse(canvas.Hdc(), &rc, RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(20, 15), RGB(0, 0, 255));
    // Well outside the ellipse: at (1, 1) the squared distances are about 0.86 and 0.81 of the
    // radii, and a sum over 1 is outside.
    for (POINT pt : {POINT{1, 1}, POINT{38, 1}, POINT{1, 28}, POINT{38, 28}})
        EXPECT_EQ(canvas.At(pt.x, pt.y), RGB(255, 255, 255)) << pt.x << "," << pt.y;
    canvas.Fill(RGB(255, 255, 255));
    // The pen is set without a DC and AaMoveTo leaves the start point for AaLineTo, so the three
    // calls must come in this order.
    SetAaPen(RGB(255, 0, 0), 1);
    AaMoveTo(canvas.Hdc(), 2, 10);
    AaLineTo(canvas.Hdc(), 37, 10);
    EXPECT_EQ(canvas.At(20, 10), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(20, 20), RGB(255, 255, 255));
    AaDrawEllipse(canvas.Hdc(), &rc, RGB(0, 128, 0));
    EXPECT_EQ(canvas.At(20, 15), RGB(255, 255, 255));   // an outline only
    // The outline is about 110 pixels long, but smoothing blends many of them with white, and only
    // pure green is counted. So 60 is a loose lower bound.
    EXPECT_GT(canvas.Count(RGB(0, 128, 0)), 60);
}

} // namespace
