// The run path over the real table with handler doubles: the enable test, the queue of pending
// commands, failures, bad indices and low memory.
#include <gtest/gtest.h>
#include "testutil.h"
#include "docfixture.h"
#include "commands/cmd.h"
#include "commands/cmdmisc.h"
#include "doc/doc.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "shell/keymap.h"
#include "shell/main.h"
#include "symbols/tgl.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/reg.h"
#include "toolbox/sound.h"
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<int> calls;
std::map<int, std::vector<int>> pushes;   // what each command's double queues
std::map<int, int> results;
std::map<int, int> nestedRuns;            // the command each command's double runs itself
std::map<int, bool> nestedResults;        // what that nested RunCmd gave
std::vector<int> pendingSeen;             // commands FCmdPending saw while each handler ran
std::vector<int> watched;                 // the commands looked for
std::vector<bool> ctrlClicked;            // FCtrlClickedCmd as each handler saw it
std::vector<int> pushCounts;
std::map<int, std::function<void()>> actions;   // what else each command's double does
bool fRaiseLowMemory;
int cBeeps;
PfnCmdInfoSource pfnRegistry;

int32_t stateSetBy293 = appRunNormal;   // the run state command 293's double leaves behind

int DoubleHandler(int icmd)
{
    calls.push_back(icmd);
    ctrlClicked.push_back(FCtrlClickedCmd());
    if (icmd == 293)
        SetAppRunState(stateSetBy293);
    for (int icmdPush : pushes[icmd])
        pushCounts.push_back(PushPendingCmd(icmdPush));
    if (auto itAction = actions.find(icmd); itAction != actions.end())
        itAction->second();
    for (int icmdWatched : watched)
        if (FCmdPending(icmdWatched))
            pendingSeen.push_back(icmdWatched);
    auto itNested = nestedRuns.find(icmd);
    if (itNested != nestedRuns.end())
        nestedResults[icmd] = RunCmd(itNested->second, cmdsrcMacro);
    if (fRaiseLowMemory && calls.size() == 1)
        ErcRaiseLowMemory();
    auto it = results.find(icmd);
    return it == results.end() ? 0 : it->second;
}

// The real rows, every handler replaced by the double.
void DoubleSource(int icmd, CmdInfo* pinfo, char* szName)
{
    pfnRegistry(icmd, pinfo, szName);
    if (pinfo->pfnHandler)
        pinfo->pfnHandler = DoubleHandler;
}

class RunCmdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitCmdTable());
        pfnRegistry = CmdInfoSource();
        SetCmdInfoSource(DoubleSource);
        stateWas = AppRunState();
        SetAppRunState(appRunNormal);
        SuppressAlerts();
        SetBeepHook([](UINT) { ++cBeeps; });
        calls.clear();
        pushes.clear();
        results.clear();
        pushCounts.clear();
        actions.clear();
        nestedRuns.clear();
        nestedResults.clear();
        pendingSeen.clear();
        watched.clear();
        ctrlClicked.clear();
        fRaiseLowMemory = false;
        stateSetBy293 = appRunNormal;
        cBeeps = 0;
        pdocCurrent = nullptr;
    }
    int32_t stateWas = 0;
    void TearDown() override
    {
        SetBeepHook(nullptr);
        ResumeAlerts();
        SetAppRunState(stateWas);
        SetCmdInfoSource(pfnRegistry);
        ErcClear();
    }
};

}  // namespace

TEST_F(RunCmdTest, DisabledCommandBeepsFromKeysAndAlertsFromMacros)
{
    // Paste with no document current.
    EXPECT_FALSE(RunCmd(92, cmdsrcKey));
    EXPECT_EQ(cBeeps, 1);
    int cShown = CAlertsSuppressedShown();
    EXPECT_FALSE(RunCmd(92, cmdsrcMacro));
    EXPECT_EQ(cBeeps, 1);
    EXPECT_EQ(CAlertsSuppressedShown(), cShown + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(), "Command is not enabled: Paste");
    EXPECT_TRUE(calls.empty());
}

// A key the frame is sent (message 2025) runs its command as one from a key: refused with the
// error sound alone, no message.
TEST_F(RunCmdTest, KeyBoundToADisabledCommandBeeps)
{
    static UINT typeLast;
    SetBeepHook([](UINT type) {
        ++cBeeps;
        typeLast = type;
    });
    SetKeyBindingsForTest([](KeyCode kc) -> int32_t { return kc == (kcCtrl | 'V') ? 92 : 0; });
    int cShown = CAlertsSuppressedShown();
    EXPECT_EQ(FrameWndProc(nullptr, msgCommandKey, kcCtrl | 'V', 0), 1);
    EXPECT_EQ(cBeeps, 1);
    EXPECT_EQ(typeLast, (UINT)MB_ICONHAND);
    EXPECT_EQ(FrameWndProc(nullptr, msgCommandKey, kcCtrl | 'W', 0), 0);   // not bound
    EXPECT_EQ(cBeeps, 1);
    EXPECT_EQ(CAlertsSuppressedShown(), cShown);
    EXPECT_TRUE(calls.empty());
    SetKeyBindingsForTest(nullptr);
}

TEST_F(RunCmdTest, QueuedCommandsRunLastInFirstOut)
{
    pushes[109] = {115, 293, 327};
    EXPECT_TRUE(RunCmd(109, cmdsrcMenu));
    EXPECT_EQ(calls, (std::vector<int>{109, 327, 293, 115}));
    EXPECT_EQ(pushCounts, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(FCmdPending(115));
}

TEST_F(RunCmdTest, TwentyFirstQueuedCommandIsDropped)
{
    pushes[109] = std::vector<int>(21, 115);
    pushes[109].back() = 293;
    EXPECT_TRUE(RunCmd(109, cmdsrcMenu));
    ASSERT_EQ(calls.size(), 21u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 293), 0);
    EXPECT_EQ(pushCounts.back(), 20);
}

TEST_F(RunCmdTest, FailureStopsTheRest)
{
    pushes[109] = {115, 293};
    results[293] = 1;
    EXPECT_FALSE(RunCmd(109, cmdsrcMenu));
    EXPECT_EQ(calls, (std::vector<int>{109, 293}));
    EXPECT_EQ(LastCmdResult(), 1);
    // The next run starts with an empty queue.
    calls.clear();
    EXPECT_TRUE(RunCmd(327, cmdsrcMenu));
    EXPECT_EQ(calls, (std::vector<int>{327}));
}

// Every way a queued command can end the run (not enabled, an index naming nothing, a row
// without a handler, Exit, Exit and Suspend, a failure) leaves nothing counted as waiting.
TEST_F(RunCmdTest, QueuedCommandsEndingTheRunLeaveNothingPending)
{
    const struct {
        int icmdLast;   // queued last, so run first
        bool fResult;
    } rgCase[] = {{92, false}, {4000, false}, {321, false}, {cmdExit, true}, {141, true}, {293, false}};
    results[293] = 1;
    for (const auto& c : rgCase) {
        calls.clear();
        pushes[109] = {115, c.icmdLast};
        EXPECT_EQ(RunCmd(109, cmdsrcMenu), c.fResult) << c.icmdLast;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), 115), 0) << c.icmdLast;
        EXPECT_FALSE(FCmdPending(115)) << c.icmdLast;
        EXPECT_FALSE(FCmdInUse(115)) << c.icmdLast;
    }
}

// Commands run only while the program runs: a handler that starts a restart or the close ends
// the queue behind it.
TEST_F(RunCmdTest, QueueStopsWhenAHandlerEndsTheRunningState)
{
    for (int32_t state : {appRestart, appClosing}) {
        calls.clear();
        stateSetBy293 = state;
        pushes[109] = {115, 293};
        EXPECT_TRUE(RunCmd(109, cmdsrcMenu));
        EXPECT_EQ(calls, (std::vector<int>{109, 293})) << state;
        EXPECT_FALSE(FCmdPending(115));
        SetAppRunState(appRunNormal);
    }
}

// Ctrl held while a menu command or a button runs; not for keys and macros, nor outside a run.
TEST_F(RunCmdTest, CtrlClickedOnlyForMenuCommandsWithCtrlDown)
{
    BYTE rgbKeys[256], rgbWas[256];
    ASSERT_TRUE(::GetKeyboardState(rgbWas));
    memcpy(rgbKeys, rgbWas, sizeof rgbKeys);
    for (bool fCtrl : {true, false}) {
        rgbKeys[VK_CONTROL] = fCtrl ? 0x80 : 0;
        ASSERT_TRUE(::SetKeyboardState(rgbKeys));
        ctrlClicked.clear();
        for (int source : {cmdsrcMenu, cmdsrcKey, cmdsrcMacro, cmdsrcDde})
            EXPECT_TRUE(RunCmd(109, source));
        EXPECT_EQ(ctrlClicked, (std::vector<bool>{fCtrl, false, false, false}));
        EXPECT_FALSE(FCtrlClickedCmd());
    }
    ::SetKeyboardState(rgbWas);
}

TEST_F(RunCmdTest, CommandQueuedOutsideARunIsDropped)
{
    EXPECT_EQ(PushPendingCmd(115), 0);
    EXPECT_FALSE(FCmdPending(115));
    EXPECT_TRUE(RunCmd(327, cmdsrcMenu));
    EXPECT_EQ(calls, (std::vector<int>{327}));
}

// A handler that runs a command itself: the inner run has its own queue, and the outer queue
// still runs afterwards and counts as waiting meanwhile.
TEST_F(RunCmdTest, NestedRunKeepsTheOuterQueue)
{
    pushes[109] = {115};
    nestedRuns[109] = 327;
    pushes[327] = {293};
    watched = {115, 293};
    EXPECT_TRUE(RunCmd(109, cmdsrcMenu));
    EXPECT_EQ(calls, (std::vector<int>{109, 327, 293, 115}));
    EXPECT_TRUE(nestedResults[109]);
    // While 327 and 293 ran inside 109's handler, 115 waited; 293 was queued by 327.
    EXPECT_EQ(pendingSeen, (std::vector<int>{115, 115, 293, 115}));
    EXPECT_FALSE(FCmdPending(115));
    // A nested run that fails does not stop the outer queue by itself: the outer handler decides.
    calls.clear();
    results[327] = 1;
    EXPECT_TRUE(RunCmd(109, cmdsrcMenu));
    EXPECT_EQ(calls, (std::vector<int>{109, 327, 115}));
    EXPECT_FALSE(nestedResults[109]);
}

// A user command removed while it waits in the queue is taken out of it: its index, soon another
// command's, runs nothing, and the rest of the queue still runs.
TEST_F(RunCmdTest, RemovedUserCommandLeavesTheQueue)
{
    int icmdOld = IcmdDefineUserCmd("Queued Macro");
    ASSERT_NE(icmdOld, 0);
    int icmdNew = 0;
    pushes[109] = {115, icmdOld};
    nestedRuns[109] = 327;   // the outer queue waits while 327 runs
    pushes[327] = {icmdOld};
    actions[327] = [&] {
        RemoveAllocatedCmd(icmdOld);
        icmdNew = IcmdDefineUserCmd("Another Macro");   // takes the freed slot
    };
    EXPECT_TRUE(RunCmd(109, cmdsrcMenu));
    EXPECT_EQ(icmdNew, icmdOld);
    EXPECT_EQ(calls, (std::vector<int>{109, 327, 115}));
    EXPECT_FALSE(FCmdPending(icmdOld));
    RemoveAllocatedCmd(icmdNew);
}

TEST_F(RunCmdTest, LowMemoryIsReportedOnceAndNothingQueuedRuns)
{
    pushes[109] = {115, 293};
    fRaiseLowMemory = true;
    int cShown = CAlertsSuppressedShown();
    EXPECT_FALSE(RunCmd(109, cmdsrcMenu));
    EXPECT_EQ(calls, (std::vector<int>{109}));
    EXPECT_EQ(CAlertsSuppressedShown(), cShown + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(), "Not enough memory to complete operation.");
    EXPECT_FALSE(FErcLowMemory());
}

namespace {
std::string LogText();
}

// Low memory after a command gives back the documents' symbol lists (a held one is only marked
// stale) and writes the memory report to the log.
TEST_F(RunCmdTest, LowMemoryFreesSymbolListsAndLogsTheReport)
{
    DocPtr pdocFree = PdocFromLines({"int a;"}), pdocHeld = PdocFromLines({"int b;"});
    ASSERT_TRUE(pdocFree && pdocHeld);
    pdocFree->tgl = TglNew(pdocFree.get());
    pdocHeld->tgl = TglNew(pdocHeld.get());
    ASSERT_TRUE(pdocFree->tgl && pdocHeld->tgl);
    TglSetState(pdocHeld->tgl, 3);
    DocLockSymbols(pdocHeld.get());
    EnableLogFile(true);
    size_t cchBefore = LogText().size();
    fRaiseLowMemory = true;
    EXPECT_FALSE(RunCmd(109, cmdsrcMenu));
    EXPECT_EQ(pdocFree->tgl, nullptr);
    ASSERT_NE(pdocHeld->tgl, nullptr);
    EXPECT_EQ(pdocHeld->tgl->state, 0);
    DocUnlockSymbols(pdocHeld.get());
    std::string log = LogText().substr(cchBefore);
    size_t ibBegin = log.find("--BEGIN Memory Info--");
    ASSERT_NE(ibBegin, std::string::npos) << log;
    size_t ibTotal = log.find("Total Heap Allocated: ", ibBegin);
    size_t ibProjects = log.find("--Open Projects--", ibTotal);
    size_t ibEnd = log.find("--END Memory Info--", ibProjects);
    EXPECT_NE(ibTotal, std::string::npos);
    EXPECT_NE(ibProjects, std::string::npos);
    EXPECT_NE(ibEnd, std::string::npos);
    EnableLogFile(false);
}

TEST_F(RunCmdTest, IndicesThatNameNoCommandRunNothing)
{
    for (int icmd : {4000, 19999, -5, 0, icmdSeparator})
        EXPECT_FALSE(RunCmd(icmd, cmdsrcMenu)) << icmd;
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(calls.empty());
}

// A named row whose work nothing does here says so instead of doing nothing silently.
TEST_F(RunCmdTest, ANamedRowWithoutAHandlerSaysItIsNotAvailable)
{
    SetCmdInfoSource(pfnRegistry);
    for (int icmd : {27, 321, 348, 513}) {
        int cShown = CAlertsSuppressedShown();
        EXPECT_FALSE(RunCmd(icmd, cmdsrcMenu)) << icmd;
        EXPECT_EQ(CAlertsSuppressedShown(), cShown + 1) << icmd;
        EXPECT_STREQ(SzLastSuppressedAlert(), "Command not available.") << icmd;
    }
}

TEST_F(RunCmdTest, CommandPastTheTableIsNotAvailable)
{
    SetCmdInfoSource(pfnRegistry);
    int cShown = CAlertsSuppressedShown();
    EXPECT_FALSE(RunCmd(900, cmdsrcMenu));
    EXPECT_EQ(CAlertsSuppressedShown(), cShown + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(), "Command not available.");
    EXPECT_EQ(LastCmdRun(), 900);
}

TEST_F(RunCmdTest, BrowserModeTogglesTheMode)
{
    SetCmdInfoSource(pfnRegistry);
    EditOpts().fBrowserMode = 0;
    int cShown = CAlertsSuppressedShown();
    EXPECT_TRUE(RunCmd(cmdBrowserMode, cmdsrcMenu));
    EXPECT_EQ(EditOpts().fBrowserMode, 1);
    EXPECT_TRUE(RunCmd(cmdBrowserMode, cmdsrcKey));
    EXPECT_EQ(EditOpts().fBrowserMode, 0);
    EXPECT_EQ(CAlertsSuppressedShown(), cShown);
}

// WM_COMMAND from a menu, an accelerator or a button runs the command; another notification of
// a control that happens to have a command's identifier does not.
TEST_F(RunCmdTest, FrameRunsMenuAcceleratorAndButtonCommandsOnly)
{
    SetCmdInfoSource(pfnRegistry);
    EditOpts().fBrowserMode = 0;
    HWND hwndControl = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hwndControl, nullptr);
    const struct {
        WORD code;
        HWND hwnd;
        int32_t fToggles;
    } rgCase[] = {
        {0, nullptr, 1}, {1, nullptr, 1}, {BN_CLICKED, hwndControl, 1},
        {EN_CHANGE, hwndControl, 0}, {CBN_SELCHANGE, hwndControl, 0}, {EN_SETFOCUS, nullptr, 0},
    };
    for (const auto& c : rgCase) {
        int32_t fWas = EditOpts().fBrowserMode;
        EXPECT_EQ(FrameWndProc(nullptr, WM_COMMAND, MAKEWPARAM(cmdBrowserMode, c.code), (LPARAM)c.hwnd), 0);
        EXPECT_EQ(EditOpts().fBrowserMode, fWas ^ c.fToggles) << c.code << (c.hwnd ? " control" : "");
    }
    ::DestroyWindow(hwndControl);
    EditOpts().fBrowserMode = 0;
}

namespace {

std::string LogText()
{
    char szDir[256];
    GetLogDir(szDir);
    FlushLogFile();
    std::string data;
    FReadWholeFile(std::string(szDir) + "\\COR4.LOG", &data);
    return data;
}

void SetLogCommands(int32_t value)
{
    ASSERT_TRUE(HkeyAppAdvanced());
    RegWriteInt(HkeyAppAdvanced(), "LogCommands", value);
    LoadAdvancedOptions();
}

}  // namespace

TEST_F(RunCmdTest, CommandsAreLoggedWhenAskedForExceptTheCursorKeys)
{
    DocPtr pdoc = PdocFromLines({"text"});
    ASSERT_TRUE(pdoc);
    pdocCurrent = pdoc.get();
    EnableLogFile(true);
    SetLogCommands(0);
    size_t cchBefore = LogText().size();
    EXPECT_TRUE(RunCmd(109, cmdsrcMenu));
    EXPECT_EQ(LogText().find("command: ", cchBefore), std::string::npos);

    SetLogCommands(1);
    for (int icmd : {109, 7, 8, 9, 10, 18})
        EXPECT_TRUE(RunCmd(icmd, cmdsrcKey)) << icmd;
    std::string log = LogText().substr(cchBefore);
    EXPECT_NE(log.find("command: Redraw Screen\r\n"), std::string::npos);
    EXPECT_NE(log.find("command: Top Of File\r\n"), std::string::npos);
    for (const char* sz : {"Cursor Up", "Cursor Down", "Cursor Left", "Cursor Right"})
        EXPECT_EQ(log.find(sz), std::string::npos) << sz;
    EXPECT_EQ(calls.size(), 7u);
    SetLogCommands(0);
    EnableLogFile(false);
    pdocCurrent = nullptr;
}
