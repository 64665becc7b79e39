// env.cpp: the document layer and the language table as the editor starts them.
#include <gtest/gtest.h>
#include "doc/doc.h"
#include "doc/history.h"
#include "doc/mrk.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "shell/hubinit.h"
#include "toolbox/file.h"
#include "toolbox/reg.h"

namespace {

class SaveEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(FInitDiskCache(1024));
        ASSERT_EQ(FRegInit("CorlithSaveTest\\4.0"), 1);
        DocIdInit();
        MarkIdInit();
        ASSERT_TRUE(HistoryInit());
        ASSERT_TRUE(FCreateSwapFile());
        ASSERT_TRUE(FCreateBuiltinLangs());
    }
    void TearDown() override
    {
        while (pdocFirst)
            DocFree(pdocFirst, true);
        fLangShuttingDown = true;
        DestroyLangTable();
        HistoryFree();
        DeleteSwapFile();
        RegShutdown();
    }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new SaveEnvironment);

}  // namespace
