// env.cpp: the document layer and the language table as the editor starts them.
#include <gtest/gtest.h>
#include "docenv.h"

namespace {

class ProjectEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        StartDocLayers("CorlithProjectTest\\4.0", false);
        ASSERT_TRUE(FCreateBuiltinLangs());
    }
    void TearDown() override { StopDocLayers(false); }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new ProjectEnvironment);

}  // namespace
