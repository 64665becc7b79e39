// env.cpp: the document layer, the screen, the symbol-type sets and the built-in languages as
// the editor starts them, for the comparison tests.
#include <gtest/gtest.h>
#include "docenv.h"
#include "symlangs.h"
#include "display/formatsym.h"
#include "shell/dta.h"
#include "symbols/ttm.h"
#include "toolbox/dlgalert.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"

namespace {

class ExtrasEnvironment : public ::testing::Environment {
public:
    HKEY hkey = nullptr;
    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CorlithExtrasTest");
        ::SystemParametersInfoW(SPI_SETFONTSMOOTHING, FALSE, nullptr, SPIF_UPDATEINIFILE);
        StartDocLayers("CorlithExtrasTest\\4.0", false);
        ASSERT_TRUE(FOpenAppRegistryKeys());
        // Utilities and screen setup share this key, which stays open until TearDown closes it
        // after FreeScreen.
        hkey = HkeyCreateSubkey(HKEY_CURRENT_USER, "Software\\CorlithExtrasTest\\Screen");
        ASSERT_NE(hkey, nullptr);
        ASSERT_TRUE(FInitUtils(hkey));
        ASSERT_TRUE(FInitScreen(hkey));
        InitTypeSets();
        FormatInitTypeMasks();
        EnsureBuiltinLangs();
        SetDefaultDocTypes();
        SuppressAlerts();
    }
    // Undoes SetUp from the end backwards; the test's registry tree is deleted only when its keys
    // have been closed.
    void TearDown() override
    {
        ResumeAlerts();
        FreeScreen();
        ::RegCloseKey(hkey);
        CloseAppRegistryKeys();
        StopDocLayers(false);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CorlithExtrasTest");
    }
};

// Registration happens while statics are initialised, before main runs the tests. Googletest owns
// the environment and deletes it, so this pointer must not be deleted.
const auto* const env = ::testing::AddGlobalTestEnvironment(new ExtrasEnvironment);

}  // namespace
