// env.cpp: the document layer, the language table and the symbol-type sets as the editor starts them.
#include <gtest/gtest.h>
#include "docenv.h"
#include "symbols/ttm.h"
#include "toolbox/dlg.h"
#include "toolbox/screen.h"

namespace {

class SearchEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        StartDocLayers("CorlithSearchTest\\4.0", true);
        ASSERT_TRUE(FCreateBuiltinLangs());
        InitTypeSets();
        // The confirmation dialog needs the screen's metrics and the dialog engine.
        ASSERT_TRUE(FInitScreen(nullptr));
        DlgInit(::GetModuleHandleW(nullptr));
        ASSERT_TRUE(DlgRegisterClasses(::GetModuleHandleW(nullptr)));
    }
    void TearDown() override
    {
        StopDocLayers(true);
        FreeScreen();
    }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new SearchEnvironment);

}  // namespace
