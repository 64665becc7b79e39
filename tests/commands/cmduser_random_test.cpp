// User commands under random allocate, define and remove sequences, checked against a plain
// model of the slot list; and indices and arguments that name nothing.
#include <gtest/gtest.h>
#include "commands/cmd.h"
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs the user-command list side by side with a simple model and demands the same answer from
// both after each operation. A seeded generator picks allocations, definitions, removals and
// searches; every hundred steps, and at the end, ExpectMatches compares the whole list with the
// model slot by slot and base by base. The model starts empty, so the real list must too, which is
// why the fixture removes the commands after each test. A last test passes arguments at and beyond
// the limits.
struct ModelSlot {
    bool fUsed = false;
    int base = 0, key = 0;
    std::string name;
};

class UserCmdModel {
public:
    std::vector<ModelSlot> slots = std::vector<ModelSlot>(cUserCmdSlots);

    // Takes the lowest free slot, or gives 0 when none is left. Neither a name nor a key has to be
    // unique, so duplicates do arise and the searches must agree on which one they return.
    int Allocate(int base, int key, const std::string& name)
    {
        for (int i = 0; i < cUserCmdSlots; ++i)
            if (!slots[i].fUsed) {
                slots[i] = {true, base, key, name};
                return icmdUserFirst + i;
            }
        return 0;
    }
    // Only macros are searched, case counts, and the lowest slot wins among duplicates. An empty
    // name finds nothing even though Allocate can have stored a macro with one.
    int FindUser(const std::string& name) const
    {
        if (name.empty())
            return 0;   // a macro has a name
        for (int i = 0; i < cUserCmdSlots; ++i)
            if (slots[i].fUsed && slots[i].base == cmdUserMacro && slots[i].name == name)
                return icmdUserFirst + i;
        return 0;
    }
    int Define(const std::string& name)
    {
        int icmd = FindUser(name);
        // An existing macro is returned as it is, and an empty name gives 0; only a new name takes
        // a slot.
        return icmd || name.empty() ? icmd : Allocate(cmdUserMacro, 0, name);
    }
    void Remove(int icmd)
    {
        // Removing a free slot or an index outside the list changes nothing.
        if (icmd >= icmdUserFirst && icmd < icmdUserFirst + cUserCmdSlots)
            slots[icmd - icmdUserFirst] = ModelSlot{};
    }
};

class UserCmdRandom : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitCmdTable()); }
    void TearDown() override
    {
        for (int base : {cmdUserMacro, cmdUserWindow, cmdUserRecentFile, cmdUserTheme})
            RemoveAllocatedCmdsOfBase(base);
    }
};

// The ASSERTs in here leave only this function, so the caller has to ask whether one failed.
void ExpectMatches(const UserCmdModel& model, const char* szStep)
{
    for (int i = 0; i < cUserCmdSlots; ++i) {
        const ModelSlot& slot = model.slots[i];
        int icmd = icmdUserFirst + i;
        CmdInfo info;
        char sz[cchCmdNameMax + 1];
        FillCmdInfo(icmd, &info, sz, false, true);
        if (!slot.fUsed) {
            ASSERT_EQ(info.kind, 0) << szStep << " slot " << i;
            continue;
        }
        ASSERT_EQ(info.icmd, slot.base) << szStep << " slot " << i;
        ASSERT_EQ(info.key, slot.key) << szStep << " slot " << i;
        ASSERT_EQ(GetAllocatedCmdKey(icmd), slot.key) << szStep;
        // Names are compared for macros only; for the other bases just the base and key are
        // checked.
        if (slot.base == cmdUserMacro)
            ASSERT_EQ(sz, slot.name) << szStep << " slot " << i;
    }
    for (int base : {cmdUserMacro, cmdUserWindow, cmdUserTheme}) {
        std::vector<int> got, want;
        int pos = -1;
        AllocatedCmd ac;
        while (FNextAllocatedCmdOfBase(base, &pos, &ac)) {
            // pos is a slot number counted from 0, not a command number. Comparing the lists in
            // order also catches a slot skipped or given twice.
            got.push_back(pos);
            ASSERT_EQ(ac.base, base);
        }
        for (int i = 0; i < cUserCmdSlots; ++i)
            if (model.slots[i].fUsed && model.slots[i].base == base)
                want.push_back(i);
        ASSERT_EQ(got, want) << szStep << " base " << base;
    }
}

}  // namespace

TEST_F(UserCmdRandom, SequencesAgreeWithTheModel)
{
    // The fixed seed makes each run draw the same sequence, so the step number in a failure
    // message leads back to the same state.
    std::mt19937 rng(4711);
    const char* const rgszName[] = {"Alpha", "alpha", "Beta", "Gamma", "", "Delta Tool", "x"};
    const int rgBase[] = {cmdUserMacro, cmdUserWindow, cmdUserTheme};
    UserCmdModel model;
    std::vector<int> live;
    for (int step = 0; step < 6000; ++step) {
        int op = (int)(rng() % 10);
        char szStep[64];
        snprintf(szStep, sizeof szStep, "step %d op %d", step, op);
        if (op < 4) {
            // Runs of allocations, so that the list fills up now and then.
            for (int c = (int)(rng() % 40); c >= 0; --c) {
                // Values in braces are evaluated left to right, which keeps the order of the
                // draws, and so the sequence, fixed.
                AllocatedCmd ac = {rgBase[rng() % 3], (int)(rng() % 50), ""};
                std::string name = rgszName[rng() % 7];
                strcpy(ac.szName, name.c_str());
                int icmd = IcmdAllocate(&ac);
                ASSERT_EQ(icmd, model.Allocate(ac.base, ac.key, name)) << szStep;
            }
        } else if (op < 6) {
            std::string name = rgszName[rng() % 7];
            ASSERT_EQ(IcmdDefineUserCmd(name.c_str()), model.Define(name)) << szStep;
            ASSERT_EQ(IcmdFindUserCmd(name.c_str()), model.FindUser(name)) << szStep;
        } else if (op < 9) {
            // Remove a random slot, used or free, or an index outside the list.
            int icmd = rng() % 8 ? icmdUserFirst + (int)(rng() % cUserCmdSlots)
                                 : std::vector<int>{0, 1999, 4000, -1, -2001, INT_MAX, INT_MIN}[rng() % 7];
            // Makes 1 to 60 attempts against 1 to 40 in an allocation run, but many of them hit
            // free slots, so the list can still fill. Only the first attempt may use an index
            // outside the list.
            for (int c = (int)(rng() % 60); c >= 0; --c) {
                RemoveAllocatedCmd(icmd);
                model.Remove(icmd);
                icmd = icmdUserFirst + (int)(rng() % cUserCmdSlots);
            }
        } else {
            int base = rgBase[rng() % 3], key = (int)(rng() % 50);
            int want = 0;
            // Three bases with 50 keys make 150 pairs for up to 2000 slots, so several slots often
            // match; the lowest is wanted.
            for (int i = 0; i < cUserCmdSlots && !want; ++i)
                if (model.slots[i].fUsed && model.slots[i].base == base && model.slots[i].key == key)
                    want = icmdUserFirst + i;
            ASSERT_EQ(IcmdFindAllocated(base, key), want) << szStep;
        }
        // A full comparison reads all 2000 slots, too slow to do at every step.
        if (step % 100 == 0)
            ExpectMatches(model, szStep);
        if (HasFatalFailure())
            return;
    }
    // The last comparison in the loop is at step 5900; this one covers the 99 steps after it.
    ExpectMatches(model, "end");
}

TEST_F(UserCmdRandom, ArgumentsThatNameNothing)
{
    int icmd = IcmdDefineUserCmd("Only");
    ASSERT_NE(icmd, 0);
    // At INT_MAX, adding one to reach the next slot would overflow. The last value is the slot of
    // the only macro, and a search goes on after the given slot, so it finds nothing more.
    for (int pos : {INT_MAX, INT_MAX - 1, cUserCmdSlots, cUserCmdSlots + 5, icmd - icmdUserFirst}) {
        int p = pos;
        AllocatedCmd ac;
        EXPECT_FALSE(FNextAllocatedCmdOfBase(cmdUserMacro, &p, &ac)) << pos;
    }
    EXPECT_EQ(IcmdFindUserCmd(nullptr), 0);
    EXPECT_EQ(IcmdDefineUserCmd(nullptr), 0);
    EXPECT_EQ(IcmdAllocate(nullptr), 0);
    // 57 is a real command but not an allocated one; 1999 and 4000 lie just outside the user
    // range.
    for (int bad : {0, 57, 1999, 4000, -1, INT_MIN})
        EXPECT_EQ(GetAllocatedCmdKey(bad), 0) << bad;
    // A name of exactly the longest length is kept whole; an unterminated one is refused.
    AllocatedCmd ac = {cmdUserMacro, 0, ""};
    memset(ac.szName, 'n', cchUserCmdNameMax);
    ac.szName[cchUserCmdNameMax] = 0;
    int icmdLong = IcmdAllocate(&ac);
    ASSERT_NE(icmdLong, 0);
    char sz[cchCmdNameMax + 1];
    GetCmdName(icmdLong, sz);
    EXPECT_EQ(strlen(sz), (size_t)cchUserCmdNameMax);
    // Only the terminator differs from the name accepted above.
    ac.szName[cchUserCmdNameMax] = 'n';
    EXPECT_EQ(IcmdAllocate(&ac), 0);
}
