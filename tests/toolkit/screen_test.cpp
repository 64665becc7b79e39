// The screen set-up: DPI and sizes, cursors and pens, the GDI+ switch, failures, conversions.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolkit_util.h"
#include "shell/appidle.h"
#include "toolbox/color.h"
#include "toolbox/erc.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"
#include <algorithm>

namespace {

// These numbers hold only on a 96 DPI screen, where scaling changes nothing; ScaledSizesAt144Dpi
// covers the case where it does.
TEST_F(ScreenTest, SetUpUnderXvfb)
{
    const ScreenInfo& si = screenInfo;
    EXPECT_EQ(si.dpiX, 96);
    EXPECT_EQ(si.dpiY, 96);
    for (int n : {-7, 0, 1, 13, 500, 100000})
        EXPECT_EQ(ScaleToDpi(n), n);
    EXPECT_GT(si.cColors, 256u);
    EXPECT_TRUE(FMoreThan256Colors());
    // Half of dxUiN by integer division, but not under 2: a dxUiN of 7 gives 3, one of 3 gives 2.
    EXPECT_EQ(si.dxSplitter, std::max(2, si.dxUiN / 2));
    EXPECT_GE(si.dyUiText, 4);
    EXPECT_GT(si.dxUiN, 0);
    EXPECT_EQ(si.rcScreen.right, ::GetSystemMetrics(SM_CXSCREEN));
    EXPECT_NE(si.hdcScratch, nullptr);
    EXPECT_NE(si.hfontUi, nullptr);
    EXPECT_NE(si.hfontMono, nullptr);
    EXPECT_NE(si.hfontList, nullptr);
    EXPECT_GT(si.fontDescUi.qpSize, 0);
    for (HCURSOR hcur : {si.hcurArrow, si.hcurWait, si.hcurHand, si.hcurBackArrow, si.hcurDrag, si.hcurDragAdd,
                         si.hcurNoAccess, si.hcurLineIns})
        EXPECT_NE(hcur, nullptr);
    LOGPEN lp;
    // GetObjectW returns the number of bytes it stored, so this must match before any field of lp
    // is read; on failure lp would hold garbage.
    ASSERT_EQ(::GetObjectW(si.hpenGray, sizeof lp, &lp), (int)sizeof lp);
    EXPECT_EQ(lp.lopnColor, RGB(128, 128, 128));
    ASSERT_EQ(::GetObjectW(si.hpenDotLightGray, sizeof lp, &lp), (int)sizeof lp);
    EXPECT_EQ(lp.lopnStyle, (UINT)PS_DOT);
    EXPECT_EQ(si.dx1, 1);
    EXPECT_EQ(si.dx4, 4);

    // No printer in the test prefix: the printer is measured as the screen.
    POINT pt;
    GetDeviceDpi(devicePrinter, &pt);
    EXPECT_EQ(pt.x, 96);
    EXPECT_EQ(pt.y, 96);
    EXPECT_EQ(HdcForDevice(devicePrinter), si.hdcScratch);
    EXPECT_EQ(DxScreenToPrinter(37), 37);
    // 7200 hundredths of a point are 72 points, which is one inch, so 96 pixels.
    EXPECT_EQ(DxCentiPointToPrinter(7200), 96);
    // At 96 DPI one pixel makes 3 units in both directions: 12 gives 36, 16 gives 48, and 39 goes
    // back to 13.
    EXPECT_EQ(QpFromScreenPixels(12), 36);
    EXPECT_EQ(QpFromPrinterPixels(16), 48);
    EXPECT_EQ(ScreenPixelsFromQp(36), 12);
    EXPECT_EQ(PrinterPixelsFromQp(39), 13);
}

TEST_F(ScreenTest, MonitorsFromTheOptionsKey)
{
    // ReinitScreen reads the value from the key it is given, so each write must come before its
    // call. With 0 the count is 1 however many monitors the system reports.
    ASSERT_EQ(RegWriteInt(hkeyOptions, "MultiMonitor", 0), ERROR_SUCCESS);
    ASSERT_TRUE(ReinitScreen(hkeyOptions));
    EXPECT_FALSE(screenInfo.fMultiMonitor);
    EXPECT_EQ(screenInfo.cMonitors, 1);
    ASSERT_EQ(RegWriteInt(hkeyOptions, "MultiMonitor", 1), ERROR_SUCCESS);
    ASSERT_TRUE(ReinitScreen(hkeyOptions));
    EXPECT_TRUE(screenInfo.fMultiMonitor);
    EXPECT_EQ(screenInfo.cMonitors, ::GetSystemMetrics(SM_CMONITORS));
}

TEST_F(ScreenTest, ScaledSizesAt144Dpi)
{
    // 144 / 96 is a factor of 1.5, and the override must be set before ReinitScreen computes the
    // sizes. Halves go up: 1 gives 1.5 and so 2, 3 gives 4.5 and so 5.
    screenSeams.dpiOverride = 144;
    ASSERT_TRUE(ReinitScreen(hkeyOptions));
    EXPECT_EQ(screenInfo.dx1, 2);
    EXPECT_EQ(screenInfo.dx2, 3);
    EXPECT_EQ(screenInfo.dx3, 5);
    EXPECT_EQ(screenInfo.dx4, 6);
    EXPECT_EQ(ScaleToDpi(100), 150);
    EXPECT_EQ(ScaleToDpi(-3), -5);   // rounded half away from zero
    // Scaled in place, each side for itself: 10 gives 15, and 41 gives 61.5, rounded to 62.
    Rc rc(10, 20, 30, 41);
    rc.ScaleToDpi();
    EXPECT_EQ(rc.left, 15);
    EXPECT_EQ(rc.bottom, 62);
}

TEST_F(ScreenTest, ReinitKeepsFontsAndRemakesPens)
{
    // The handles are copied first because ReinitScreen works on the shared screenInfo, which
    // would leave nothing to compare with afterwards.
    HFONT hfontUi = screenInfo.hfontUi, hfontMono = screenInfo.hfontMono;
    ASSERT_TRUE(ReinitScreen(hkeyOptions));
    EXPECT_EQ(screenInfo.hfontUi, hfontUi);
    EXPECT_EQ(screenInfo.hfontMono, hfontMono);
    EXPECT_NE(screenInfo.hpenGray, nullptr);
    EXPECT_NE(screenInfo.hdcScratch, nullptr);
    EXPECT_NE(screenInfo.hbmpSizeBox, nullptr);
    // Unlike ReinitScreen this drops the fonts too and stops GDI+, so the full FInitScreen below
    // is needed to fill the shared screenInfo again.
    FreeDrawingObjects();
    EXPECT_EQ(screenInfo.hfontUi, nullptr);
    EXPECT_EQ(screenInfo.hpenGray, nullptr);
    EXPECT_EQ(screenInfo.hdcScratch, nullptr);
    EXPECT_FALSE(FGdipStarted());
    ASSERT_TRUE(FInitScreen(hkeyOptions));
}

TEST_F(ScreenTest, NoScreenOrScratchDcFails)
{
    struct Case {
        bool fNoScreen, fNoScratch;
    } rgcase[] = {{true, false}, {false, true}};
    for (const Case& c : rgcase) {
        // Cleared in each pass, or the code left by the first case would satisfy the check in the
        // second.
        ErcClear();
        screenSeams.fNoScreenDc = c.fNoScreen;
        screenSeams.fNoScratchDc = c.fNoScratch;
        EXPECT_FALSE(ReinitScreen(hkeyOptions));
        EXPECT_EQ(ErcGetLast(), ercScratchHdc);
        char sz[256];
        FGetErcText(sz, sizeof sz);
        EXPECT_STREQ(sz, "Can't create scratch HDC");
        // After a failure the handle must be null, not the one from the set-up before.
        EXPECT_EQ(screenInfo.hdcScratch, nullptr);
    }
    // Resets both switches at once; the call below then shows that a failed set-up can be repeated
    // with success.
    screenSeams = ScreenSeams{};
    ErcClear();
    EXPECT_TRUE(ReinitScreen(hkeyOptions));
}

TEST(CaptionColorsTest, GreyBecomesBlue)
{
    COLORREF rgbLight, rgbDark;
    // A dark grey: the light end is blue lightened twice, the dark end the blue itself.
    ComputeCaptionColors(RGB(100, 100, 100), &rgbLight, &rgbDark);
    EXPECT_EQ(rgbDark, RGB(102, 102, 255));
    EXPECT_NE(rgbLight, rgbDark);
    // A light grey: blue is the light end.
    ComputeCaptionColors(RGB(200, 200, 200), &rgbLight, &rgbDark);
    EXPECT_EQ(rgbLight, RGB(102, 102, 255));
    EXPECT_LT(RgbBrightness(rgbDark), RgbBrightness(rgbLight));
    // A colour keeps its own hue.
    ComputeCaptionColors(RGB(0, 84, 227), &rgbLight, &rgbDark);
    EXPECT_EQ(rgbDark, RGB(0, 84, 227));
}

// Exit code: bit 0 GDI+ was started, bit 1 the switch is on.
TEST_CHILD(gdip_switch)
{
    FInitUtils(nullptr);
    // Only the first letter counts, so "fail" works. It must be set before FInitScreen, which
    // makes the decision.
    if (szArg && szArg[0] == 'f')
        screenSeams.fFailGdipStart = true;
    if (!FInitScreen(nullptr))
        return 100;
    // 3 means started and on, 0 neither. The failures 100 and 101 lie outside the range 0 to 3, so
    // they cannot be taken for a state.
    int code = (FGdipStarted() ? 1 : 0) | (screenInfo.fGdiPlus ? 2 : 0);
    // The variable read again later changes nothing.
    ::SetEnvironmentVariableW(L"COR_NOGDIPLUS", screenInfo.fGdiPlus ? L"1" : L"0");
    // The variable now says the opposite of the decision in force, so a second reading would flip
    // fGdiPlus and end in 101.
    if (!ReinitScreen(nullptr) || ((screenInfo.fGdiPlus ? 2 : 0) != (code & 2)))
        return 101;
    FreeScreen();
    return code;
}

TEST(GdiPlusSwitchTest, DecidedOnceFromTheVariable)
{
    // Only "1" switches GDI+ off; "0", other text, an empty value and no value leave it on. A
    // failed start gives 0 and not 2, so it must clear the switch as well.
    struct Case {
        const wchar_t* wszValue;   // null: not set
        const char* szArg;
        int expected;
    } rgcase[] = {
        {L"1", "", 0}, {L"0", "", 3}, {L"abc", "", 3}, {nullptr, "", 3}, {L"", "", 3}, {L"0", "fail", 0},
    };
    for (const Case& c : rgcase) {
        ::SetEnvironmentVariableW(L"COR_NOGDIPLUS", c.wszValue);
        // The child inherits the environment, so the variable is set here before it starts.
        // Passing null to SetEnvironmentVariableW, as after the loop, deletes it.
        EXPECT_EQ(RunChild("gdip_switch", c.szArg), c.expected) << (c.wszValue ? Utf8FromWsz(c.wszValue) : "unset");
    }
    ::SetEnvironmentVariableW(L"COR_NOGDIPLUS", nullptr);
}

} // namespace
