// Typing commands through the run path: the typing handler runs with the batch still pending,
// and Undo commits it and takes it back.
#include <gtest/gtest.h>
#include "editfixture.h"
#include "commands/cmd.h"
#include "doc/typing.h"
#include "shell/config.h"
#include "shell/main.h"

namespace {

class RunTypingTest : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        ASSERT_TRUE(InitCmdTable());
        stateWas = AppRunState();
        SetAppRunState(appRunNormal);
    }
    int32_t stateWas = 0;
    void TearDown() override
    {
        SetAppRunState(stateWas);
        pdocCurrent = nullptr;
        EditTest::TearDown();
    }
};

}  // namespace

TEST_F(RunTypingTest, EnterRunsWithoutCommittingAndUndoTakesItBack)
{
    ASSERT_NE(Open({"ab"}), nullptr);
    pdocCurrent = doc.get();
    Caret(0, 2);
    Type("x");
    ASSERT_TRUE(FTypingPending());
    EXPECT_TRUE(RunCmd(3, cmdsrcKey));
    EXPECT_TRUE(FTypingPending());   // the batch goes on: Enter belongs to it
    EXPECT_EQ(Text(), "abx||");
    EXPECT_EQ(CaretAt(), "1,0");
    // Undo is not typing: the batch is committed first, then undone as one step.
    EXPECT_TRUE(RunCmd(87, cmdsrcKey));
    EXPECT_FALSE(FTypingPending());
    EXPECT_EQ(Text(), "ab|");
}
