// The command registry: name lookups over the real table, the records and names it gives, the
// menu prefixes and the user-command list.
#include <gtest/gtest.h>
#include "testutil.h"
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "commands/cmdhandlers.h"
#include "commands/customcmd.h"
#include "project/project.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/menu.h"
#include "toolbox/stl.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

// Pins down how command numbers, names and records belong together, over the real table and over
// commands made at run time. The fixture builds the table once for the suite; the tests then look
// names up, read records back through FillCmdInfo, or allocate user commands and watch slots,
// menus and names follow. The custom-command finder, the allocated commands, the menus and the
// recent files list are global, so tests depend on each other's clean-up: the fixture drops the
// finder and the commands, while the tests reset menus and recent files themselves.
class CmdRegistry : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitCmdTable()); }
    void TearDown() override
    {
        SetCustomCmdFinder(nullptr);
        // These are the bases the tests here allocate from. A slot left in use would break the
        // tests that count on an empty list, such as the one that fills it up to command 3999.
        for (int base : {cmdUserMacro, cmdUserWindow, cmdUserRecentFile})
            RemoveAllocatedCmdsOfBase(base);
    }
    static std::string Name(int icmd, bool fCategory = false, bool fStable = false)
    {
        CmdInfo info;
        // Starting from "junk" shows up a call that leaves the buffer untouched, which could
        // otherwise pass for an empty name.
        char sz[cchCmdNameMax + 1] = "junk";
        FillCmdInfo(icmd, &info, sz, fCategory, fStable);
        return sz;
    }
};

// Compares without regard to case but hands back its own spelling, so a test can tell whether the
// typed or the found name was stored.
bool FindMyTool(const char* szName, char* szFound)
{
    if (_stricmp(szName, "my tool"))
        return false;
    strcpy(szFound, "My Tool");
    return true;
}

}  // namespace

// The old names are ready once the table is: a lookup while memory is short still finds them
// (first of the lookups here, so that no earlier one has made the list ready).
TEST_F(CmdRegistry, OldNamesFoundWhileMemoryIsShort)
{
    // Only the lookup runs under the heap setting. The setting and the error state are put back
    // before the result is checked.
    SetHeapFailCountdown(0, 1000);
    int icmd = IcmdFromName("Revert");
    SetHeapFailCountdown(0, 0);
    ErcClear();
    EXPECT_EQ(icmd, 142);
}

TEST_F(CmdRegistry, NamesFindContextZeroRowsThenOldNames)
{
    // Case is ignored ("open" gives 57) but the rest must match exactly: "Vertical Scroll Bar " is
    // found only with its trailing space. The label shown for 57 is "Open...", yet that text finds
    // nothing, so a menu label can't be passed back in as a name.
    const struct {
        const char* szName;
        int icmd;
    } rgCase[] = {
        {"Open", 57}, {"open", 57}, {"Open...", 0}, {"Revert", 142}, {"STR_TRUNC", 0},
        {"Jump To Definition", 86}, {"Vertical Scroll Bar ", 632}, {"Vertical Scroll Bar", 0},
        {"Line Numbers", 446}, {"Save", 59}, {"Project Options", 67}, {"Hide", 0}, {"", 0},
        {"No Such Command", 0},
    };
    for (const auto& c : rgCase)
        EXPECT_EQ(IcmdFromName(c.szName), c.icmd) << '"' << c.szName << '"';
}

TEST_F(CmdRegistry, CustomCommandNameGivesItsUserCommand)
{
    // With no finder set the name is unknown, so the command found below can only come from the
    // finder.
    EXPECT_EQ(IcmdFromName("my tool"), 0);
    SetCustomCmdFinder(FindMyTool);
    int icmd = IcmdFromName("my tool");
    ASSERT_GE(icmd, icmdUserFirst);
    // IcmdFindUserCmd minds case, so this match shows that the command was stored under the
    // finder's spelling, not as "my tool".
    EXPECT_EQ(icmd, IcmdFindUserCmd("My Tool"));
    EXPECT_EQ(IcmdFromName("MY TOOL"), icmd);   // found again, not made twice
    EXPECT_EQ(Name(icmd), "My Tool");
}

TEST_F(CmdRegistry, RowKindsAndHandlers)
{
    int rgcKind[3] = {};
    for (int i = 0; i < cCmdRows; ++i) {
        // Must come before the count, because kind is the index into the three counters.
        ASSERT_LT(CommandTable[i].kind, 3u) << i;
        ++rgcKind[CommandTable[i].kind];
        ASSERT_NE(CommandTable[i].szName, nullptr) << i;
    }
    // The three counts add up to 865 rows; adding a row or changing its kind means changing a
    // number here.
    EXPECT_EQ(rgcKind[0], 588);
    EXPECT_EQ(rgcKind[1], 267);
    EXPECT_EQ(rgcKind[2], 10);
    // Statements and the no-handler rows have none; the stub rows fail with the stub.
    for (int i : {0, 27, 165, 194, 321, 348, 513})
        EXPECT_EQ(CommandTable[i].pfnHandler, nullptr) << i;
    for (int i : {48, 368, 370, 457, 803})
        EXPECT_EQ(CommandTable[i].pfnHandler, CmdNotAvailable) << i;
    EXPECT_STREQ(CommandTable[164].szSignature, "iii");
    // Row 92 is the Paste row that the state word tests use as their example.
    EXPECT_EQ(CommandTable[92].maskDisable, 0x44u);
    EXPECT_EQ(CommandTable[92].maskRequire, 0x20u);
}

TEST_F(CmdRegistry, RecordsAndNames)
{
    CmdInfo info;
    char sz[cchCmdNameMax + 1];
    FillCmdInfo(57, &info, sz, false, false);
    EXPECT_STREQ(sz, "Open...");
    EXPECT_EQ(info.icmd, 57);
    EXPECT_EQ(info.maskDisable, 0x40u);
    EXPECT_EQ(info.kind, cmdkCommand);
    EXPECT_EQ(info.pfnHandler, FileCmd);
    EXPECT_EQ(Name(57, true), "File: Open...");
    EXPECT_EQ(Name(690, true), "Close Window");   // category 0: no prefix
    EXPECT_EQ(Name(608, true), "");               // category 1, no name
    EXPECT_EQ(Name(-1, true), "---Menu Separator---");
    // The name of row 67 depends on whether a project is open, so the next checks hold only
    // without one. The last flag asks for a name that leaves this state out: "Project Settings..."
    // without "Default".
    ASSERT_LT(iprojCurrent, 0);
    EXPECT_EQ(Name(67), "Default Project Settings...");
    EXPECT_EQ(Name(67, true), "Options: Default Project Settings...");
    EXPECT_EQ(Name(67, false, true), "Project Settings...");
    // Past the table: the Unimplemented Command row.
    FillCmdInfo(900, &info, sz, false, false);
    // 900 lies past the 865 table rows but below the user commands, and gets a real row to stand
    // in; the next test covers indices that get an empty record instead.
    EXPECT_EQ(info.icmd, icmdUnimplemented);
    EXPECT_STREQ(sz, "Unimplemented Command");
    EXPECT_EQ(info.pfnHandler, CmdNotAvailable);
}

TEST_F(CmdRegistry, IndicesThatNameNothingGiveEmptyRecords)
{
    // Allocating and removing gives an index inside the user range whose slot is free, a different
    // case from an index outside it.
    AllocatedCmd ac = {cmdUserRecentFile, 4, ""};
    int icmdFreed = IcmdAllocate(&ac);
    ASSERT_NE(icmdFreed, 0);
    RemoveAllocatedCmd(icmdFreed);
    // 4000 is one past the last user command. -1 is left out because it names the menu separator.
    for (int icmd : {4000, -5, icmdFreed, 19999, INT32_MIN}) {
        CmdInfo info;
        char sz[cchCmdNameMax + 1] = "junk";
        FillCmdInfo(icmd, &info, sz, true, false);
        EXPECT_EQ(info.icmd, 0) << icmd;
        EXPECT_EQ(info.kind, 0) << icmd;
        EXPECT_EQ(info.pfnHandler, nullptr) << icmd;
        EXPECT_STREQ(sz, "") << icmd;
    }
}

TEST_F(CmdRegistry, MenuPrefixes)
{
    // The number counts from 0: 0 to 8 give the digits 1 to 9, 9 gives 10 with the 0 as access
    // key, 10 to 35 give A to Z, and 36 has no key left and gives blanks. Leaving out the
    // ampersand, which a menu doesn't draw, each prefix is three characters wide, so the names
    // line up.
    const struct {
        int n;
        const char* szWith;
        const char* szWithout;
    } rgCase[] = {
        {0, "&1  ", "1  "}, {8, "&9  ", "9  "}, {9, "1&0 ", "0  "},
        {10, "&A  ", "A  "}, {35, "&Z  ", "Z  "}, {36, "   ", "   "},
    };
    for (const auto& c : rgCase) {
        char sz[16];
        GetMenuPrefix(c.n, true, sz);
        EXPECT_STREQ(sz, c.szWith) << c.n;
        GetMenuPrefix(c.n, false, sz);
        EXPECT_STREQ(sz, c.szWithout) << c.n;
    }
}

TEST_F(CmdRegistry, UserCommandsKeepTheirSlots)
{
    int a = IcmdDefineUserCmd("Alpha"), b = IcmdDefineUserCmd("Beta"), c = IcmdDefineUserCmd("Gamma");
    ASSERT_TRUE(a && b && c);
    // New commands take the lowest free slot, so in an empty list these three are neighbours.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
    RemoveAllocatedCmd(b);
    EXPECT_EQ(IcmdFindUserCmd("Beta"), 0);
    int d = IcmdDefineUserCmd("Delta");
    // The freed middle slot is used again and the others stay put: with Alpha at 2000 and Gamma at
    // 2002, Delta takes 2001. Menus hold command numbers, so moving slots would make them point at
    // other commands.
    EXPECT_EQ(d, b);
    EXPECT_EQ(Name(a), "Alpha");
    EXPECT_EQ(Name(c), "Gamma");
    EXPECT_EQ(Name(d), "Delta");
    // Defining a name that exists gives back its command. The match minds case, unlike
    // IcmdFromName.
    EXPECT_EQ(IcmdDefineUserCmd("Alpha"), a);
    EXPECT_EQ(IcmdFindUserCmd("alpha"), 0);
    EXPECT_EQ(IcmdFindUserCmd("Alpha"), a);
    // A user command reads as its base row with its own key.
    AllocatedCmd ac = {cmdUserRecentFile, 7, ""};
    int r = IcmdAllocate(&ac);
    CmdInfo info;
    FillCmdInfo(r, &info, nullptr, false, false);
    // The record carries the number of the base row, not r; the key is what tells commands of one
    // base apart.
    EXPECT_EQ(info.icmd, cmdUserRecentFile);
    EXPECT_EQ(info.key, 7);
    EXPECT_EQ(info.flags & fCmdFixedName, 0u);
    EXPECT_EQ(IcmdFindAllocated(cmdUserRecentFile, 7), r);
    EXPECT_EQ(GetAllocatedCmdKey(r), 7);
    // Too long a name is refused rather than cut into another command's name.
    EXPECT_EQ(IcmdDefineUserCmd(std::string(cchUserCmdNameMax + 1, 'x').c_str()), 0);
    // Nor is a macro without a name made: nothing could show, save or find it by name.
    EXPECT_EQ(IcmdDefineUserCmd(""), 0);
    EXPECT_EQ(IcmdFindUserCmd(""), 0);
}

TEST_F(CmdRegistry, AtMostTwoThousandUserCommands)
{
    std::vector<int> rg;
    for (int i = 0; i < cUserCmdSlots; ++i) {
        AllocatedCmd ac = {cmdUserWindow, i, ""};
        int icmd = IcmdAllocate(&ac);
        ASSERT_NE(icmd, 0) << i;
        rg.push_back(icmd);
    }
    // 2000 slots starting at 2000 end at 3999.
    EXPECT_EQ(rg.back(), 3999);
    AllocatedCmd ac = {cmdUserWindow, cUserCmdSlots, ""};
    // A full list gives 0 by either way in, with a key or with a name.
    EXPECT_EQ(IcmdAllocate(&ac), 0);
    EXPECT_EQ(IcmdDefineUserCmd("One Too Many"), 0);
    // The walk starts from -1, before the first slot, and moves pos on to the slot it found.
    int pos = -1, c = 0;
    while (FNextAllocatedCmdOfBase(cmdUserWindow, &pos, nullptr))
        ++c;
    EXPECT_EQ(c, cUserCmdSlots);
}

TEST_F(CmdRegistry, RemovedUserCommandLeavesBuiltMenus)
{
    // Menus left by another test could already hold the command and would change the index that
    // AddMenu returns.
    MenuSetInit();
    int icmd = IcmdDefineUserCmd("On A Menu");
    ASSERT_NE(icmd, 0);
    EXPECT_FALSE(FCmdInUse(icmd));
    // The 0 ends the list.
    int32_t rg[] = {57, icmd, 0};
    ASSERT_EQ(AddMenu("&File", -1, rg), 1);
    EXPECT_TRUE(FCmdInUse(icmd));
    RemoveAllocatedCmd(icmd);
    EXPECT_FALSE(FCmdInUse(icmd));
    int imenu, pos;
    EXPECT_FALSE(FFindMenuCommand(icmd, &imenu, &pos));
    // Only the removed command leaves the menu; its neighbour stays.
    EXPECT_TRUE(FFindMenuCommand(57, &imenu, &pos));
    MenuSetInit();
}

TEST_F(CmdRegistry, DescriptionsAndTheMacroCategory)
{
    AllocatedCmd ac = {cmdUserRecentFile, 3, ""};
    int icmdRecent = IcmdAllocate(&ac);
    int icmdMacro = IcmdDefineUserCmd("Some Macro");
    ASSERT_TRUE(icmdRecent && icmdMacro);
    const struct {
        int icmd;
        const char* sz;
    } rgCase[] = {
        {1, "Opens the last file closed."}, {7, "Moves the cursor up one line."},
        {icmdSeparator, "Separates items on menus."}, {136, "Runs a command or macro."},
        {icmdRecent, "Opens a recently used file."}, {icmdMacro, "Custom Command or Editor Macro."},
        {498, "Relationship"}, {4000, ""}, {0, ""},
    };
    for (const auto& c : rgCase)
        EXPECT_STREQ(SzCmdDescription(c.icmd), c.sz) << c.icmd;
    // Macro functions and statements sit in the Macro category; the user commands of macros and
    // custom commands carry no prefix.
    EXPECT_EQ(Name(257, true), "Macro: STRLEN");
    EXPECT_EQ(Name(194, true), "Macro: IF");
    EXPECT_EQ(Name(icmdMacro, true), "Some Macro");
}

TEST_F(CmdRegistry, RecentFileCommandsNameTheirFiles)
{
    // An existing list or an open project could change the names expected below.
    ASSERT_EQ(PstlRecentFiles(), nullptr);
    ASSERT_LT(iprojCurrent, 0);
    Stl* stl = HstlNew(2);
    ASSERT_TRUE(stl && FAppendSzInStl(stl, "C:\\src\\one.c", 0) && FAppendSzInStl(stl, "C:\\src\\two.c", 0));
    SetRecentFilesList(stl);
    // The key is the position in the list counted from 0, so key 1 is the second file and shows
    // "&2". Key 2 is past the two files and gives an empty name.
    AllocatedCmd ac = {cmdUserRecentFile, 1, ""};
    int icmdSecond = IcmdAllocate(&ac);
    ac.key = 2;
    int icmdPast = IcmdAllocate(&ac);
    ASSERT_TRUE(icmdSecond && icmdPast);
    char szShown[256] = "C:\\src\\two.c";
    MakeDisplayPath(szShown, true);
    EXPECT_EQ(Name(icmdSecond), std::string("&2  ") + szShown);
    EXPECT_EQ(Name(icmdSecond, true), std::string("&2  ") + szShown);   // the base has no category
    EXPECT_EQ(Name(icmdPast), "");
    SetRecentFilesList(nullptr);
    // The command outlives the list: its name is looked up at the time of the call, not stored
    // with it.
    EXPECT_EQ(Name(icmdSecond), "");
}

// A recent file's name is menu text: an ampersand in the path is shown, not taken for the
// access key.
TEST_F(CmdRegistry, RecentFileNamesKeepAmpersands)
{
    Stl* stl = HstlNew(1);
    ASSERT_TRUE(stl && FAppendSzInStl(stl, "C:\\R&D\\a&b.c", 0));
    SetRecentFilesList(stl);
    AllocatedCmd ac = {cmdUserRecentFile, 0, ""};
    int icmd = IcmdAllocate(&ac);
    ASSERT_NE(icmd, 0);
    char szShown[256] = "C:\\R&D\\a&b.c";
    MakeDisplayPath(szShown, true);
    std::string strExpected = "&1  ";
    // Doubles the ampersands of the path only. The one in the prefix stays single, since it does
    // mark the access key.
    for (const char* pch = szShown; *pch; ++pch)
        strExpected += *pch == '&' ? std::string("&&") : std::string(1, *pch);
    EXPECT_EQ(Name(icmd), strExpected);
    SetRecentFilesList(nullptr);
}

// A path too long for a name is cut at a whole character: what is left is still UTF-8.
TEST_F(CmdRegistry, LongRecentFileNamesEndOnWholeCharacters)
{
    AllocatedCmd ac = {cmdUserRecentFile, 0, ""};
    int icmd = IcmdAllocate(&ac);
    ASSERT_NE(icmd, 0);
    // The padding shifts the three-byte characters against the cut, so that it meets different
    // places within a character. Before the ending is added the path is 249, 250, 248 and 249
    // bytes long for pads 0 to 3.
    for (int cchPad = 0; cchPad < 4; ++cchPad) {
        std::string strPath = "C:\\" + std::string(cchPad, 'a');
        while (strPath.size() + 3 <= 250)
            strPath += "\xE6\x97\xA5";   // a character of three bytes
        strPath += "\\x.c";
        Stl* stl = HstlNew(1);
        ASSERT_TRUE(stl && FAppendSzInStl(stl, strPath.c_str(), 0));
        SetRecentFilesList(stl);
        std::string strName = Name(icmd);
        // Rules out passing by cutting far too much. The conversion below returns 0 if a character
        // was split.
        EXPECT_GT(strName.size(), 250u) << cchPad;
        EXPECT_GT(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, strName.c_str(), -1, nullptr, 0), 0) << cchPad;
    }
    SetRecentFilesList(nullptr);
}
