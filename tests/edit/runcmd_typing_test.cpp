// Typing commands through the run path: the typing handler runs with the batch still pending,
// and Undo commits it and takes it back.
#include <gtest/gtest.h>
#include "editfixture.h"
#include "commands/cmd.h"
#include "doc/typing.h"
#include "shell/config.h"
#include "shell/main.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"

namespace {

class RunTypingTest : public EditCmdFixture {};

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

// Every allocation of a command run through the run path failing in turn: the failure is
// reported once and cleared, and the text is the command's result or untouched (and then Undo
// still takes the step back whole).
TEST_F(RunTypingTest, EveryAllocationFailingInTurn)
{
    const struct {
        const char* szWhat;
        int icmd;
        bool fTypeFirst;   // "x" typed and pending before the command
        const char* szBefore;
        const char* szAfter;
    } rgCase[] = {
        {"Enter", 3, false, "ab|cd|", "ab||cd|"},
        {"Enter after typing", 3, true, "abx|cd|", "abx||cd|"},
        {"Undo of pending typing", 87, true, "abx|cd|", "ab|cd|"},
        {"Delete Character", 15, false, "ab|cd|", "abcd|"},
    };
    SuppressAlerts();
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.szWhat);
        bool fDone = false;
        for (int n = 0; n < 2000 && !fDone; ++n) {
            ASSERT_NE(Open({"ab", "cd"}), nullptr);
            pdocCurrent = doc.get();
            Caret(0, 2);
            if (c.fTypeFirst)
                Type("x");
            ASSERT_TRUE(FHeapReserve());
            int cShown = CAlertsSuppressedShown();
            int32_t cFailures = CHeapFailures();
            SetHeapFailCountdown(n, 1);
            bool fOk = RunCmd(c.icmd, cmdsrcKey);
            SetHeapFailCountdown(0, 0);
            // A failed request either fails for good or is met from the reserve: low all the same.
            fDone = CHeapFailures() == cFailures && FHeapReserveHeld();
            FHeapReserve();
            EXPECT_FALSE(FErcLowMemory()) << n;
            EXPECT_LE(CAlertsSuppressedShown() - cShown, 1) << n;
            CommitTyping();
            ErcClear();
            std::string text = Text();
            if (fDone) {
                EXPECT_TRUE(fOk) << n;
                EXPECT_EQ(text, c.szAfter) << n;
                break;
            }
            ASSERT_TRUE(text == c.szBefore || text == c.szAfter) << n << ": " << text;
            if (!fOk) {
                EXPECT_EQ(CAlertsSuppressedShown() - cShown, 1) << n;
            }
            if (text == c.szAfter && c.icmd != 87 && !c.fTypeFirst) {
                EXPECT_TRUE(RunCmd(87, cmdsrcKey)) << n;
                EXPECT_EQ(Text(), c.szBefore) << n;
            }
        }
        EXPECT_TRUE(fDone);
    }
    ResumeAlerts();
}
