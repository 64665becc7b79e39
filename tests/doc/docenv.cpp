// docenv.cpp: the document layer as the editor starts it: the disk cache, the registry keys,
// the DocID counter and the swap file.
#include <gtest/gtest.h>
#include "doc/doc.h"
#include "doc/history.h"
#include "doc/mrk.h"
#include "shell/hubinit.h"
#include "toolbox/file.h"
#include "toolbox/reg.h"

namespace {

class DocEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(FInitDiskCache(1024));
        ASSERT_EQ(FRegInit("CorlithDocTest\\4.0"), 1);
        DocIdInit();
        MarkIdInit();
        ASSERT_TRUE(HistoryInit());
        ASSERT_TRUE(FCreateSwapFile());
    }
    void TearDown() override
    {
        while (pdocFirst)
            DocFree(pdocFirst, true);
        HistoryFree();
        DeleteSwapFile();
        RegShutdown();
    }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new DocEnvironment);

}  // namespace
