// langenv.cpp: the document layer and the language table as the editor starts them.
#include <gtest/gtest.h>
#include "docenv.h"
#include "doc/doc.h"
#include "lang/langbase.h"
#include "lang/cond.h"
#include "lang/langman.h"
#include "symbols/ttm.h"
#include "shell/hubinit.h"
#include "toolbox/file.h"
#include "toolbox/reg.h"

namespace {

class LangEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        StartDocLayers("CorlithLangTest\\4.0", false);
        ASSERT_TRUE(FCreateBuiltinLangs());
        InitTypeSets();
        ASSERT_TRUE(FInitGlobalConditions());
    }
    void TearDown() override
    {
        StopDocLayers(false);
    }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new LangEnvironment);

}  // namespace
