// env.cpp: the document layer, the language table and the symbol-type sets as the editor starts them.
#include <gtest/gtest.h>
#include "docenv.h"
#include "symbols/ttm.h"

namespace {

class ProjectEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        StartDocLayers("CorlithProjectTest\\4.0", false);
        ASSERT_TRUE(FCreateBuiltinLangs());
        InitTypeSets();
    }
    void TearDown() override { StopDocLayers(false); }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new ProjectEnvironment);

}  // namespace
