// Requests from outside carried out in this process: DDE execute strings by table, the clip files
// and commands by name a DDE client may ask for, and the menus' check marks sent only when they
// change.
#include <gtest/gtest.h>
#include "testutil.h"
#include "docenv.h"
#include "commands/cmd.h"
#include "commands/customcmd.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "shell/applyopts.h"
#include "shell/cmdline.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "shell/main.h"
#include "toolbox/dlgalert.h"
#include <string>

namespace {

class ExternRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartDocLayers("Software\\CorlithTest\\Extern", false);
        SetAppRunState(appRunNormal);
    }
    void TearDown() override
    {
        SetCustomCmdFinder(nullptr);
        SetAlertAnswerForTest(nullptr);
        StopDocLayers(false);
    }
    TempDir dir;
};

// Groups run in order while each goes on; the first malformed one is reported with the whole text
// and acknowledged 0x8001; text after a group that starts no other group ends the run quietly.
TEST_F(ExternRequests, ExecuteStringsByTable)
{
    const struct {
        const char* sz;
        WORD status;
        int cGroups;
        bool fAlert;
    } rgCase[] = {
        {"", 0x8000, 0, false},
        {"[NOP(x)]", 0x8000, 1, false},
        {"[NOP(\"a)b]\")][nop()]", 0x8000, 2, false},   // a quoted argument holds ")" and "]"
        {"[NOP(x)]trailing[NOP(", 0x8000, 1, false},
        {"no group at all", 0x8000, 0, false},
        {"[NOP x]", 0x8001, 0, true},                    // no "("
        {"[NOP]", 0x8001, 0, true},                      // "]" before any "("
        {"[NOP(\"x\"]", 0x8001, 0, true},                // a quoted argument not followed by ")"
        {"[NOP(\"x]", 0x8001, 0, true},                  // no closing quote
        {"[NOP(x]", 0x8001, 0, true},                    // no ")"
        {"[NOP(x)x", 0x8001, 0, true},                   // ")" not followed by "]"
        {"[NOP(x)][NOP(y", 0x8001, 1, true},             // the first group ran
        {"[NOP(x)]\x80\xff[", 0x8000, 1, false},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.sz);
        int cShown = CAlertsSuppressedShown();
        int cGroups = -1;
        EXPECT_EQ(DdeRunExecuteString(c.sz, &cGroups), c.status);
        EXPECT_EQ(cGroups, c.cGroups);
        EXPECT_EQ(CAlertsSuppressedShown() - cShown, c.fAlert ? 1 : 0);
        if (c.fAlert)
            EXPECT_EQ(std::string(SzLastSuppressedAlert()), std::string("DDE Exec syntax error: ") + c.sz);
    }
}

// LOADCLIP loads only a ".CLI" of the clips folder; a refusal stops the groups after it.
TEST_F(ExternRequests, LoadClipTakesOnlyClipFilesOfTheClipsFolder)
{
    const std::string clip = "[ClipInfo]\r\nName=greeting\r\nSource=test\r\nContents=Text\r\n[Data]\r\nhello\r\n";
    char szClips[256];
    GetClipsDir(szClips);
    const std::string clips = szClips;
    const std::string inside = clips + "\\dde greeting.CLI", notClip = clips + "\\dde greeting.txt";
    const std::string above = clips + "\\..\\dde greeting.CLI";
    std::string outside = dir.Make("other.CLI", clip);
    for (const std::string& path : {inside, notClip, above})
        ASSERT_TRUE(FWriteWholeFile(path, clip)) << path;
    const struct {
        std::string path;
        int cGroups;
    } rgCase[] = {
        {outside, 1},
        {notClip, 1},
        {above, 1},
        {clips + "\\missing.CLI", 1},
        {inside, 2},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.path);
        int cGroups = 0;
        EXPECT_EQ(DdeRunExecuteString(("[LOADCLIP(\"" + c.path + "\")][NOP()]").c_str(), &cGroups), 0x8000);
        EXPECT_EQ(cGroups, c.cGroups);
    }
    for (const std::string& path : {inside, notClip, above})
        ::DeleteFileW(WszFromUtf8(path).c_str());
}

bool FindNamedTool(const char* szName, char* szFound)
{
    if (_stricmp(szName, "Named Tool"))
        return false;
    strcpy(szFound, "Named Tool");
    return true;
}

int cAsked;
std::string sAsked;
int AnswerNo(const char* sz, int, int)
{
    ++cAsked;
    sAsked = sz;
    return IDNO;
}

// A custom command named by a DDE client asks the user first and is refused without an answer;
// a command of the table runs without asking.
TEST_F(ExternRequests, ACustomCommandNamedByAnotherProgramAsksFirst)
{
    SetCustomCmdFinder(FindNamedTool);
    cAsked = 0;
    EXPECT_EQ(RunCommandOrMacroByName("Named Tool", cmdsrcDde), 2) << "suppressed: refused unseen";
    ResumeAlerts();
    SetAlertAnswerForTest(AnswerNo);
    EXPECT_EQ(RunCommandOrMacroByName("named tool", cmdsrcDde), 2);
    EXPECT_EQ(cAsked, 1);
    EXPECT_EQ(sAsked, "A program asks to run \"named tool\".\n\nRun it?");
    int cGroups = 0;
    EXPECT_EQ(DdeRunExecuteString("[RUNCMD(Named Tool)][NOP()]", &cGroups), 0x8000);
    EXPECT_EQ(cGroups, 1) << "refused: the groups after it do not run";
    EXPECT_EQ(cAsked, 2);
    EXPECT_EQ(RunCommandOrMacroByName("No Such Command", cmdsrcDde), 1);
    EXPECT_EQ(cAsked, 2);
    SetAlertAnswerForTest(nullptr);
    SuppressAlerts();
}

// The first update sends every mark; the next sends none; a toggle changed sends its own again;
// a reset sends all again.
TEST_F(ExternRequests, MenuMarksAreSentOnlyWhenTheyChange)
{
    ResetMenuStateCache();
    int cAll = UpdateMenuStates(nullptr);
    EXPECT_GE(cAll, 40);
    EXPECT_EQ(UpdateMenuStates(nullptr), 0);
    EditOpts().fBrowserMode = !EditOpts().fBrowserMode;
    EXPECT_EQ(UpdateMenuStates(nullptr), 1);
    int32_t mono = DisplayOpts().MonoFontView;
    DisplayOpts().MonoFontView = !mono;
    fSwScrollLinked = !fSwScrollLinked;
    EXPECT_EQ(UpdateMenuStates(nullptr), 2);
    EditOpts().fBrowserMode = !EditOpts().fBrowserMode;
    DisplayOpts().MonoFontView = mono;
    fSwScrollLinked = !fSwScrollLinked;
    EXPECT_EQ(UpdateMenuStates(nullptr), 3);
    ResetMenuStateCache();
    EXPECT_EQ(UpdateMenuStates(nullptr), cAll);
}

}  // namespace
