// symenv.cpp: the document layer as the editor starts it, and the symbol-type sets.
#include <gtest/gtest.h>
#include "doc/doc.h"
#include "shell/hubinit.h"
#include "symbols/ttm.h"
#include "toolbox/file.h"
#include "toolbox/reg.h"

namespace {

class SymEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(FInitDiskCache(1024));
        ASSERT_EQ(FRegInit("CorlithSymTest\\4.0"), 1);
        DocIdInit();
        ASSERT_TRUE(FCreateSwapFile());
        InitTypeSets();
    }
    void TearDown() override
    {
        while (pdocFirst)
            DocFree(pdocFirst, true);
        DeleteSwapFile();
        RegShutdown();
    }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new SymEnvironment);

}  // namespace
