// env.cpp: the document layer as the editor starts it, for the command-state tests.
#include <gtest/gtest.h>
#include "docenv.h"
#include "lang/langman.h"

namespace {

class CmdEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        StartDocLayers("CorlithCmdTest\\4.0", true);
        ASSERT_TRUE(FCreateBuiltinLangs());
    }
    void TearDown() override { StopDocLayers(true); }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new CmdEnvironment);

}  // namespace
