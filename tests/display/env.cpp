// env.cpp: the document layer, the screen and the symbol-type sets as the editor starts them,
// for the source-window tests.
#include <gtest/gtest.h>
#include "docenv.h"
#include "display/formatsym.h"
#include "symbols/ttm.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"

namespace {

class DisplayEnvironment : public ::testing::Environment {
public:
    HKEY hkey = nullptr;
    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CorlithDisplayTest");
        // Painted pixels are compared exactly: glyphs without smoothing, before any font is made.
        ::SystemParametersInfoW(SPI_SETFONTSMOOTHING, FALSE, nullptr, SPIF_UPDATEINIFILE);
        StartDocLayers("CorlithDisplayTest\\4.0", false);
        hkey = HkeyCreateSubkey(HKEY_CURRENT_USER, "Software\\CorlithDisplayTest\\Screen");
        ASSERT_NE(hkey, nullptr);
        ASSERT_TRUE(FInitUtils(hkey));
        ASSERT_TRUE(FInitScreen(hkey));
        // The symbol-type sets, as start-up makes them before any window formats a line.
        InitTypeSets();
        FormatInitTypeMasks();
    }
    void TearDown() override
    {
        FreeScreen();
        ::RegCloseKey(hkey);
        StopDocLayers(false);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CorlithDisplayTest");
    }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace
