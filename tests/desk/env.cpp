// env.cpp: the document layer and the languages as the editor starts them, for the list panel
// tests that show real documents in source windows.
#include <gtest/gtest.h>
#include "docenv.h"
#include "lang/langman.h"
#include "symbols/ttm.h"

namespace {

class DeskDocEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        StartDocLayers("CorlithDeskDocTest\\4.0", true);
        ASSERT_TRUE(FCreateBuiltinLangs());
        InitTypeSets();   // what counts as a function or a container for the symbol at a caret
    }
    void TearDown() override { StopDocLayers(true); }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new DeskDocEnvironment);

}  // namespace
