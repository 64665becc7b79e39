// env.cpp: the document layer and the language table as the editor starts them.
#include <gtest/gtest.h>
#include "docenv.h"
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
        StartDocLayers("CorlithSaveTest\\4.0", true);
        ASSERT_TRUE(FCreateBuiltinLangs());
    }
    void TearDown() override
    {
        StopDocLayers(true);
    }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new SaveEnvironment);

}  // namespace
