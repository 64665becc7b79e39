// langenv.cpp: the document layer and the language table as the editor starts them.
#include <gtest/gtest.h>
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
        ASSERT_TRUE(FInitDiskCache(1024));
        ASSERT_EQ(FRegInit("CorlithLangTest\\4.0"), 1);
        DocIdInit();
        ASSERT_TRUE(FCreateSwapFile());
        ASSERT_TRUE(FCreateBuiltinLangs());
        InitTypeSets();
        ASSERT_TRUE(FInitGlobalConditions());
    }
    void TearDown() override
    {
        while (pdocFirst)
            DocFree(pdocFirst, true);
        fLangShuttingDown = true;
        DestroyLangTable();
        DeleteSwapFile();
        RegShutdown();
    }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new LangEnvironment);

}  // namespace
