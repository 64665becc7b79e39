// env.cpp: the document layer as the editor starts it, for the command-state tests.
#include <gtest/gtest.h>
#include "docenv.h"
#include "lang/langman.h"
#include "shell/hubinit.h"

namespace {

class CmdEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        StartDocLayers("CorlithCmdTest\\4.0", true);
        ASSERT_TRUE(FCreateBuiltinLangs());
        ASSERT_TRUE(FOpenAppRegistryKeys());   // the advanced options live under them
    }
    void TearDown() override
    {
        CloseAppRegistryKeys();
        StopDocLayers(true);
    }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new CmdEnvironment);

}  // namespace
