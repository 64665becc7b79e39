// env.cpp: the document layer and the languages as the editor starts them, for the list panel
// tests that show real documents in source windows.
#include <gtest/gtest.h>
#include "docenv.h"
#include "lang/langman.h"

namespace {

class DeskDocEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        StartDocLayers("CorlithDeskDocTest\\4.0", true);
        ASSERT_TRUE(FCreateBuiltinLangs());
    }
    void TearDown() override { StopDocLayers(true); }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new DeskDocEnvironment);

}  // namespace
