// The idle pass traced step by step under a clock, power state and foreground of the test's
// own: what typing leaves running, the quiet period, the 2000 ms budget, battery power, the
// timers of the backup purge and the recovery checkpoint, the configuration save, the project
// synchronisation's periods, and input arriving during a pass.
#include <gtest/gtest.h>
#include "testutil.h"
#include "docenv.h"
#include "hangguard.h"
#include "display/swmdi.h"
#include "doc/docedit.h"
#include "doc/workspace.h"
#include "project/project.h"
#include "shell/config.h"
#include "shell/confxml.h"
#include "shell/idle.h"
#include "shell/main.h"
#include "toolbox/dlgalert.h"
#include "toolbox/keyinp.h"
#include "toolbox/shellsvc.h"
#include "toolbox/sound.h"
#include "toolbox/util.h"
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Traces the idle pass under a clock that the tests move by hand. FakeNow answers with tNow, while
// Hook adds each step's name to trace and runs the action a test has stored under that name, so
// the clock can jump or a message can arrive in the middle of a pass. The fixture installs these
// doubles and takes them out again; its PassAt sets the last input some time back, runs one pass
// and returns the trace. The state is global, so SetUp resets it before each test.
DWORD tNow;
DWORD FakeNow() { return tNow; }

std::vector<std::string> trace;
std::map<std::string, std::function<void()>> actions;
// The name is recorded before the action runs, so a step whose action makes the pass stop is still
// the last entry of the trace.
void Hook(const char* sz)
{
    trace.push_back(sz);
    // Looking up with find, not with the index operator, leaves the map without empty functions;
    // calling one of those would throw.
    auto it = actions.find(sz);
    if (it != actions.end())
        it->second();
}

bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }
// Gives the first place of the step, or -1 when the pass never reached it.
int IndexOf(const std::vector<std::string>& v, const std::string& s)
{
    auto it = std::find(v.begin(), v.end(), s);
    return it == v.end() ? -1 : (int)(it - v.begin());
}
std::string Joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v)
        s += x + ", ";
    return s;
}

// Paints are dispatched: a paint left pending comes back at every look.
// One turn of the main loop: keys go through the command-key dispatch first.
void MainLoopTurn()
{
    MSG msg;
    // A key that FKeyDispatch takes goes no further. Translating it as well would add a character
    // message for the same keystroke.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (FKeyDispatch(&msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// Two rounds are needed because reposting refills the queue: the first empties it and puts back
// the messages set aside by earlier checks, the second takes those out. ClearInterrupt comes last,
// so that what was drained does not count as input for the next pass.
void DrainQueue()
{
    MSG msg;
    for (int round = 0; round < 2; ++round) {
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&msg);
        DeferredMsgQueue::FRepostAll();
    }
    ClearInterrupt();
}

class Idle : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartDocLayers("CorlithIdleTest\\4.0", false);
        FInitUtils(nullptr);
        // 1048576 ms leaves room to set stamps back, such as the 120000 ms of the synchronisation
        // test, without going below zero.
        tNow = 0x100000;
        SetIdleClockForTest(FakeNow);
        SetPowerStateForTest(1);
        SetForegroundForTest(1);
        SetIdleStepHookForTest(Hook);
        // Every look at the queue is due: the pacing of background checks is not under test.
        SetInterruptClockForTest([] {
            // The counter is static, so it goes on rising from one test to the next instead of
            // starting again.
            static DWORD t;
            return t += 20;
        });
        SetAppRunState(appRunNormal);
        GeneralPrefs() = GeneralPreferences{};
        EditOpts().UseAutoComplete = 1;
        // The purge step still shows in the trace with this at 0, which is what the purge test
        // relies on.
        FileOpts().CleanupBackup = 0;
        pdoc = PdocNew("C:\\idle\\a.c");
        ASSERT_NE(pdoc, nullptr);
        sw = Sw{};
        sw.pdoc = pdoc;
        sw.sel.doc = pdoc;
        SwAddWindow(&sw);
        // The stamp has to follow the installation of the fake clock, or the last input would
        // carry a time from another clock.
        StampInput();
        trace.clear();
        actions.clear();
        // Last of all, so that messages caused by the setup itself do not interrupt the first
        // pass.
        DrainQueue();
    }
    void TearDown() override
    {
        // sw is a member of the fixture, so the window list must let go of it before the fixture
        // is destroyed.
        SwRemoveWindow(&sw);
        SetIdleStepHookForTest(nullptr);
        SetPowerStateForTest(-1);
        SetForegroundForTest(-1);
        SetIdleClockForTest(nullptr);
        SetInterruptClockForTest(nullptr);
        SetConfigWriteForTest(nullptr);
        ClearConfigDirty();
        SetProjectSyncOpsForTest(nullptr);
        SetAnyDocModified(false);
        ClearEditError();
        CloseRecoveryFile();
        DrainQueue();
        StopDocLayers(false);
    }
    // One pass at the clock's time, input msIdle ago; its trace.
    std::vector<std::string> PassAt(uint32_t msIdle)
    {
        // The clock goes back only for the stamp and then returns, so the pass sees exactly msIdle
        // of quiet. With tNow at 1048576 and 600 ms, the input is stamped at 1047976. A larger
        // msIdle than tNow wraps below zero, and the unsigned difference still comes out right.
        DWORD t = tNow;
        tNow = t - msIdle;
        StampInput();
        tNow = t;
        return Pass();
    }
    // Stamps no input, so the quiet time is whatever the clock has moved since the last stamp. The
    // trace is returned as a copy, which a later pass does not change.
    std::vector<std::string> Pass()
    {
        trace.clear();
        DoIdleTasks();
        return trace;
    }
    Doc* pdoc = nullptr;
    Sw sw;
};

TEST_F(Idle, TheStepsAPassReachesFollowQuietPowerAndForeground)
{
    HangGuard guard("pass traces");
    // Steps in neither list are not checked. The rows sit on both sides of a limit: 249 ms of
    // quiet stops before the timed part and 250 ms enters it; on battery 29999 ms runs the timed
    // steps and 30001 ms waits instead, while on mains the same 30001 ms does not wait.
    const struct {
        const char* name;
        uint32_t msIdle;
        int power, foreground;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"just typed", 100, 1, 1, {"drain", "references", "update", "clipboard"}, {"cursor", "timed", "end"}},
        {"249 ms quiet", 249, 1, 1, {"clipboard"}, {"cursor", "timed"}},
        {"250 ms quiet", 250, 1, 1, {"cursor", "timed", "windows", "status", "trim", "end"}, {"battery wait"}},
        {"under 500 ms: no symbols", 400, 1, 1, {"trim", "end"}, {"symbols", "project sync"}},
        {"battery, 30 s", 30001, 0, 1, {"battery wait"}, {"timed", "end"}},
        {"battery, under 30 s", 29999, 0, 1, {"timed", "end"}, {"battery wait"}},
        {"mains, 30 s", 30001, 1, 1, {"timed", "symbols", "end"}, {"battery wait"}},
        {"background, sleeping", 5000, 1, 0, {"timed", "trim"}, {"changed outside", "symbols", "end"}},
    };
    // The wait for a message returns once one arrives.
    actions["battery wait"] = [] { ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0); };
    for (const auto& c : cases) {
        SetPowerStateForTest(c.power);
        SetForegroundForTest(c.foreground);
        std::vector<std::string> t = PassAt(c.msIdle);
        for (const std::string& s : c.present)
            EXPECT_TRUE(Has(t, s)) << c.name << ": " << s << " missing in " << Joined(t);
        for (const std::string& s : c.absent)
            EXPECT_FALSE(Has(t, s)) << c.name << ": " << s << " ran in " << Joined(t);
        // Takes out a posted WM_NULL that is still queued, so that it does not interrupt the next
        // row.
        DrainQueue();
    }
}

TEST_F(Idle, AKeyEvery200MsKeepsTheFirstStepsGoingAndNoTimedStep)
{
    for (int key = 0; key < 20; ++key) {
        // The stamp is made before the clock moves, so the passes run 5, 120 and 199 ms after the
        // key, short of the 250 ms that the timed part needs. They go through Pass, since PassAt
        // would stamp the input anew.
        StampInput();
        DWORD tKey = tNow;
        for (DWORD dt : {5u, 120u, 199u}) {
            tNow = tKey + dt;
            std::vector<std::string> t = Pass();
            EXPECT_TRUE(Has(t, "references") && Has(t, "update") && Has(t, "clipboard")) << Joined(t);
            EXPECT_FALSE(Has(t, "cursor")) << "at " << dt << " ms: " << Joined(t);
        }
        tNow = tKey + 200;
    }
}

TEST_F(Idle, TwoSecondsInTheWindowLoopEndTheTimedPartThereAndTheNextPassGoesOn)
{
    for (DWORD ms : {1999u, 2001u}) {
        // The clock stands still during a pass unless an action moves it, so this step alone uses
        // up the time: 1999 ms stays within the budget and 2001 ms goes over it.
        actions["windows"] = [ms] { tNow += ms; };
        std::vector<std::string> t = PassAt(600);
        bool fOver = ms > 2000;
        EXPECT_EQ(Has(t, "over budget"), fOver) << Joined(t);
        EXPECT_EQ(Has(t, "marks"), !fOver) << Joined(t);
        EXPECT_EQ(Has(t, "end"), !fOver) << Joined(t);
        // Without the action the next pass costs no time. It must reach its end, which shows that
        // an overrun stops one pass and leaves nothing behind.
        actions.clear();
        t = PassAt(600);
        EXPECT_TRUE(Has(t, "end")) << "the next pass goes through: " << Joined(t);
    }
}

TEST_F(Idle, BackupPurgeRunsOnTheFirstTimedPassThenEvery30MinutesAcrossTheClockWrap)
{
    // The clock wraps between the purges.
    tNow = 0xFFFFFFFFu - 1000000;
    // Installing the clock again after the jump starts the timers over, as in the checkpoint test
    // below. Otherwise the jump could count as time gone by.
    SetIdleClockForTest(FakeNow);
    std::vector<std::string> t = PassAt(100);
    EXPECT_FALSE(Has(t, "backup purge")) << "not before the timed part";
    DWORD tFirst = tNow + 10;
    tNow = tFirst;
    EXPECT_TRUE(Has(PassAt(600), "backup purge"));
    // The offsets count from the first purge, at 4293967305. Adding 1800000 wraps the clock to
    // 800009, yet the unsigned difference is still 1800000, which is not enough; one millisecond
    // more is. The last row comes 60000 ms after the second purge and fails unless that purge
    // moved the stamp.
    const struct {
        DWORD dt;
        bool fPurge;
    } steps[] = {{1000, false}, {1800000, false}, {1800001, true}, {1800001 + 60000, false}};
    for (const auto& s : steps) {
        tNow = tFirst + s.dt;
        EXPECT_EQ(Has(PassAt(600), "backup purge"), s.fPurge) << s.dt;
    }
}

TEST_F(Idle, RecoveryCheckpointWaitsForItsSecondsAndHalfASecondOfQuiet)
{
    TempDir dir;
    // A checkpoint needs three things at once, and the first four rows take away one at a time or
    // none: 400 ms of quiet is too short, 14999 ms misses the 15 seconds, 15000 ms meets them
    // exactly, and without a modified document nothing is due.
    const struct {
        int32_t seconds;
        uint32_t msSince, msIdle;
        bool fModified, fCheckpoint;
    } cases[] = {
        {15, 20000, 400, true, false},
        {15, 14999, 600, true, false},
        {15, 15000, 600, true, true},
        {15, 20000, 600, false, false},
        // Seconds whose milliseconds pass 32 bits never come round early.
        {2147483647, 4000000000u, 600, true, false},
        {4294968, 4000000000u, 600, true, false},
    };
    for (const auto& c : cases) {
        // 4294968 seconds are 4294968000 ms. Cut to 32 bits that would be 704, and the checkpoint
        // would be due almost at once.
        GeneralPrefs().SaveRecoveryInSeconds = c.seconds;
        SetIdleClockForTest(FakeNow);   // the checkpoint stamp starts with the next pass
        // Input at this very moment keeps the pass out of its timed part, but the pass still
        // starts the checkpoint's wait.
        PassAt(0);
        tNow += c.msSince;
        SetAnyDocModified(c.fModified);
        std::vector<std::string> t = PassAt(c.msIdle);
        EXPECT_EQ(Has(t, "checkpoint"), c.fCheckpoint) << c.seconds << " s, " << c.msSince << " " << c.msIdle << ": " << Joined(t);
        CloseRecoveryFile();
    }
}

TEST_F(Idle, OnBatteryTheWaitNeverHoldsBackMessagesTheChecksSetAside)
{
    HangGuard guard("battery wait");
    SetPowerStateForTest(0);
    actions["battery wait"] = [] { ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0); };
    // The message is queued before the pass begins, so a check that looks for input may set it
    // aside. By the end of the pass it has to be back in the thread's own queue, where the
    // filtered PeekMessageW below finds it, and the deferred queue has to be empty.
    ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_APP + 5, 0, 0));
    std::vector<std::string> t = PassAt(30001);
    ASSERT_TRUE(Has(t, "battery wait")) << Joined(t);
    EXPECT_EQ(DeferredMsgQueue::Cmsg(), 0) << "a message set aside waits for the next input";
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_APP + 5, WM_APP + 5, PM_REMOVE));
}

TEST_F(Idle, AFailedCheckpointEndsThatPassOnlyAndWaitsItsSecondsBeforeTheNextTry)
{
    GeneralPrefs().SaveRecoveryInSeconds = 15;
    PassAt(0);
    tNow += 15000;
    SetAnyDocModified(true);
    SetRecoveryWriteFailForTest(true);
    std::vector<std::string> t = PassAt(600);
    EXPECT_TRUE(Has(t, "checkpoint")) << Joined(t);
    EXPECT_FALSE(Has(t, "end")) << Joined(t);
    // A recovery file that cannot be written must not stop the rest of every later pass.
    tNow += 1000;
    // Only 1000 ms have passed since the failed try. No second try here means that the failure
    // restarted the 15 seconds instead of leaving the checkpoint due in every pass.
    t = PassAt(600);
    EXPECT_FALSE(Has(t, "checkpoint")) << Joined(t);
    EXPECT_TRUE(Has(t, "status") && Has(t, "end")) << Joined(t);
    // This makes 16000 ms since the failure. Writing still fails, so the check is on the attempt,
    // not on its success.
    tNow += 15000;
    EXPECT_TRUE(Has(PassAt(600), "checkpoint"));
    SetRecoveryWriteFailForTest(false);
    CloseRecoveryFile();
}

TEST_F(Idle, TheFrameTimersCheckpointWaitsForTheRecoverySecondsWithoutInput)
{
    const struct {
        int32_t seconds;
        uint32_t msIdle;
        bool fCheckpoint;
    } cases[] = {
        {15, 14999, false},
        {15, 15000, true},
        {60, 20000, false},
        {60, 60000, true},
        // Seconds whose milliseconds pass 32 bits never come round early.
        {2147483647, 4000000000u, false},
    };
    for (const auto& c : cases) {
        GeneralPrefs().SaveRecoveryInSeconds = c.seconds;
        // Set again for each row, since a checkpoint clears it.
        SetAnyDocModified(true);
        DWORD t = tNow;
        // 4000000000 ms is more than the clock shows, so the stamp wraps, but the unsigned
        // difference is still 4000000000.
        tNow = t - c.msIdle;
        StampInput();
        tNow = t;
        // The timer message goes straight to the window procedure and no idle pass runs, so there
        // is no trace to read. A checkpoint shows itself by clearing the modified flag.
        FrameWndProc(nullptr, WM_TIMER, idTimerMainLoop, 0);
        EXPECT_EQ(!FAnyDocModified(), c.fCheckpoint) << c.seconds << " s, " << c.msIdle << " ms without input";
        CloseRecoveryFile();
    }
}

int cWrites;
bool fWriteWorks;
// Stands in for writing the configuration, so nothing reaches the disk, and answers with
// fWriteWorks. The test asks whether the count grew, not by how much, so one save may call this
// several times.
int CountingWrite(const XmlNode*, const char*)
{
    ++cWrites;
    return fWriteWorks;
}

TEST_F(Idle, ADirtyConfigurationIsSavedAndAFailedWriteKeepsItDirtyUntilTheRetry)
{
    SetConfigWriteForTest(CountingWrite);
    cWrites = 0;
    fWriteWorks = false;
    SetConfigDirty();
    PassAt(300);
    EXPECT_GT(cWrites, 0);
    EXPECT_TRUE(FConfigDirty()) << "a failed write is not taken for saved";
    // Right after a failure idle passes leave the files alone; a minute later they try again.
    fWriteWorks = true;
    // Writing would succeed from here on, so an unchanged count shows that the wait after the
    // failure holds the save back, not another failed write.
    int cBefore = cWrites;
    PassAt(300);
    EXPECT_EQ(cWrites, cBefore);
    tNow += 60000;
    PassAt(300);
    EXPECT_GT(cWrites, cBefore);
    EXPECT_FALSE(FConfigDirty());
    cBefore = cWrites;
    PassAt(300);
    EXPECT_EQ(cWrites, cBefore);
    // Never while typing.
    SetConfigDirty();
    // 100 ms of quiet is too little for a save, and the configuration must stay dirty so that a
    // later pass can still save it.
    PassAt(100);
    EXPECT_EQ(cWrites, cBefore);
    EXPECT_TRUE(FConfigDirty());
}

// Counts the calls to the doubles below and holds the answers they give. Assigning an empty value
// resets both together.
struct SyncCalls {
    int cMaster, cAdd, cScan, cReparse;
    bool fMasterList, fScanFails;
} calls;
// The entries are matched by position, so their order has to follow the members of ProjectSyncOps.
// The comma operator counts the call first and then yields the result. The lambdas capture nothing
// and reach the counters through the global calls.
const ProjectSyncOps opsDouble = {
    [](int32_t) { return calls.fMasterList; },
    [](int32_t) { return ++calls.cMaster, true; },
    [](int32_t) { return ++calls.cAdd, true; },
    [](int32_t) { return ++calls.cScan, !calls.fScanFails; },
    [](int32_t) { return ++calls.cReparse, true; },
};

TEST_F(Idle, ProjectScanPeriodIsComputedWithoutOverflow)
{
    SetProjectSyncOpsForTest(&opsDouble);
    int32_t iprojSaved = iprojCurrent;
    iprojCurrent = 3;
    // The period must be exceeded, not just met: 60000 ms is too early for one minute and 60001 is
    // due. 35792 minutes are 2147520000 ms, more than a signed 32-bit number holds. 71583 minutes
    // are 4294980000 ms, which cut to 32 bits would be 12704 and come round far too early.
    const struct {
        int32_t minutes;
        DWORD elapsed;
        bool fScan;
    } cases[] = {
        {1, 60000, false},
        {1, 60001, true},
        {0, 60001, true},              // at least a minute
        {-5, 59999, false},
        {35792, 2147520000u, false},   // past 31 bits
        {35792, 2147520001u, true},
        {71583, 0xFFFFFFFFu, false},   // past 32 bits
        {2147483647, 0xFFFFFFFFu, false},
    };
    for (const auto& c : cases) {
        ProjSyncOpts().RunEveryMinutes = c.minutes;
        calls = {};
        ProjectSyncRecord rec = {tNow, tNow};
        DWORD t0 = tNow;
        tNow = t0 + c.elapsed;
        EXPECT_TRUE(FBackgroundProjectSync(&rec));
        EXPECT_EQ(calls.cScan, c.fScan ? 1 : 0) << c.minutes << " after " << c.elapsed;
        EXPECT_EQ(calls.cReparse, 1);
        // A scan that ran moves its stamp to the present; one that was not due must leave it, or
        // the period would never run out.
        EXPECT_EQ(rec.tickScan, c.fScan ? tNow : t0);
        tNow = t0;
    }
    // The master list every ten seconds when the project follows one; a failed scan keeps its
    // stamp, returns false and is tried again at the next call.
    ProjSyncOpts().RunEveryMinutes = 1;
    calls = {};
    calls.fMasterList = true;
    calls.fScanFails = true;
    ProjectSyncRecord rec = {tNow, tNow};
    // 10001 ms is enough for the master list but not for the one-minute scan, so this call
    // succeeds although scans are set to fail.
    tNow += 10001;
    EXPECT_TRUE(FBackgroundProjectSync(&rec));
    EXPECT_EQ(calls.cMaster, 1);
    tNow += 60000;
    EXPECT_FALSE(FBackgroundProjectSync(&rec));
    EXPECT_EQ(calls.cScan, 1);
    EXPECT_EQ(calls.cReparse, 1) << "no re-parse after a failed scan";
    calls.fScanFails = false;
    // The clock has not moved since the failed call, so the second scan shows that the failure
    // left the stamp alone.
    EXPECT_TRUE(FBackgroundProjectSync(&rec));
    EXPECT_EQ(calls.cScan, 2);
    EXPECT_EQ(calls.cAdd, 0) << "a master list replaces the search for new files";
    // In a pass: a failed synchronisation ends it there.
    calls = {};
    calls.fScanFails = true;
    // The scan stamp lies 120000 ms back, so a one-minute scan is overdue as soon as the pass
    // reaches the synchronisation.
    IdleSyncRecord() = ProjectSyncRecord{tNow - 120000, tNow};
    std::vector<std::string> t = PassAt(3000);
    EXPECT_TRUE(Has(t, "project sync")) << Joined(t);
    EXPECT_FALSE(Has(t, "end")) << Joined(t);
    calls.fScanFails = false;
    t = PassAt(3000);
    EXPECT_TRUE(Has(t, "end")) << Joined(t);
    EXPECT_EQ(calls.cScan, 2);
    ProjSyncOpts() = ProjectSyncOptions{};
    iprojCurrent = iprojSaved;
}

WNDPROC procFrame;
// Notes the key code of each command-key message in the same trace as the steps and then passes
// every message on to the frame's own procedure, so the frame behaves as usual.
LRESULT CALLBACK FrameSpy(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == msgCommandKey)
        trace.push_back("key " + std::to_string((int)wp));
    return ::CallWindowProcW(procFrame, hwnd, msg, wp, lp);
}

TEST_F(Idle, AKeyPostedDuringAPassEndsItAndIsHandledBeforeAnyLaterStep)
{
    HangGuard guard("key during a pass");
    ASSERT_TRUE(FRegisterFrameClass(::GetModuleHandleW(nullptr)));
    RECT rc = {40, 40, 640, 480};
    ASSERT_NE(HwndCreateMainFrame(&rc), nullptr);
    procFrame = (WNDPROC)::SetWindowLongPtrW(hwndMainFrame, GWLP_WNDPROC, (LONG_PTR)FrameSpy);
    ::ShowWindow(hwndMainFrame, SW_SHOW);
    ::SetForegroundWindow(hwndMainFrame);
    ::SetFocus(hwndMdiClient);
    // Showing the window and moving the focus queue messages of their own, which would otherwise
    // interrupt the first pass.
    DrainQueue();
    for (const char* szStep : {"drain", "references", "cursor", "macro events", "timed", "current window"}) {
        actions.clear();
        actions[szStep] = [] { ::PostMessageW(hwndMdiClient, WM_KEYDOWN, 'A', 0x001E0001); };
        std::vector<std::string> t = PassAt(600);
        ASSERT_GE(IndexOf(t, szStep), 0) << Joined(t);
        // The check right after the step ends the pass: no step after it.
        EXPECT_EQ(t.back(), szStep) << Joined(t);
        // The main loop's turn: the key reaches the frame as the command key.
        trace.clear();
        MainLoopTurn();
        // The posted key is 65, 'A'. The frame gets 97, the code of 'a', as no Shift is held.
        EXPECT_EQ(trace, std::vector<std::string>{"key 97"}) << szStep;
        ClearInterrupt();
    }
    // A key at every step of a whole pass: the pass never reaches its end, at most two steps
    // run before the next check, and the key is handled at the main loop's next turn.
    actions.clear();
    // A pass without interruption supplies the list of steps to try, so the loop follows the steps
    // the pass really takes.
    std::vector<std::string> all = PassAt(5000);
    ASSERT_TRUE(Has(all, "end")) << Joined(all);
    for (const std::string& step : all) {
        if (step == "end")
            continue;
        actions.clear();
        actions[step] = [] { ::PostMessageW(hwndMdiClient, WM_KEYDOWN, 'B', 0x00300001); };
        std::vector<std::string> t = PassAt(5000);
        int i = IndexOf(t, step);
        // The clock stands still between these passes, so a step that waits for a period does not
        // come round again.
        if (i < 0) {
            DrainQueue();
            continue;   // a step with its own timer, done already
        }
        EXPECT_FALSE(Has(t, "end")) << step << ": " << Joined(t);
        // The left side counts the steps after the interrupted one: in a trace of seven entries
        // with the step at index 4 it is 7 - 1 - 4 = 2, which is still allowed.
        EXPECT_LE((int)t.size() - 1 - i, 2) << "after " << step << ": " << Joined(t);
        trace.clear();
        MainLoopTurn();
        EXPECT_EQ(trace, std::vector<std::string>{"key 98"}) << step;
        DeferredMsgQueue::FRepostAll();
        DrainQueue();
    }
    actions.clear();
    ::SetWindowLongPtrW(hwndMainFrame, GWLP_WNDPROC, (LONG_PTR)procFrame);
    ::DestroyWindow(hwndMainFrame);
    // The client window goes with its parent, so both handles are stale at once and are cleared
    // together.
    hwndMainFrame = hwndMdiClient = nullptr;
    DrainQueue();
}

int cBeeps;

// A notice, or in browser mode the beep and the question (answered No unseen), once per error.
TEST_F(Idle, APendingEditErrorIsAlertedOnceAndCleared)
{
    SetBeepHook([](UINT) { ++cBeeps; });
    const struct {
        int code;
        int fBrowser;
        int cNotices, cBeepsWanted;
    } cases[] = {{ercEditReadOnly, 0, 1, 0}, {ercEditBrowseMode, 1, 0, 1}, {ercEditBrowseMode, 0, 1, 0}};
    for (const auto& c : cases) {
        EditOpts().fBrowserMode = c.fBrowser;
        SetEditError(c.code, pdoc);
        // The count is not reset between rows, so each row measures from its own starting value.
        int cAlerts = CAlertsSuppressedShown();
        cBeeps = 0;
        PassAt(100);
        EXPECT_TRUE(FEditErrorPending()) << "not while typing";
        // The second pass must change neither count, which shows that the error was cleared when
        // it was reported.
        for (int pass = 0; pass < 2; ++pass) {
            PassAt(300);
            EXPECT_EQ(CAlertsSuppressedShown(), cAlerts + c.cNotices) << c.code << " pass " << pass;
            EXPECT_EQ(cBeeps, c.cBeepsWanted) << c.code << " pass " << pass;
            EXPECT_FALSE(FEditErrorPending());
        }
        EXPECT_EQ(EditOpts().fBrowserMode, c.fBrowser) << "the question's default keeps the mode";
    }
    SetBeepHook(nullptr);
    EditOpts().fBrowserMode = 0;
}

HWND hwndTarget;
int zoneUnder;
bool HitTestDouble(HWND hwnd, POINT, int* pzone, int32_t* pln, int* pich)
{
    if (hwnd != hwndTarget)
        return false;
    *pzone = zoneUnder;
    *pln = 4;
    *pich = 0;
    return true;
}
bool LinkDouble(HWND, int32_t ln, HoverLink* plink)
{
    if (ln != 4)
        return false;
    snprintf(plink->szPath, sizeof plink->szPath, "C:\\other\\t.c");
    plink->ln = 9;
    return true;
}

TEST_F(Idle, HoverTipsShowOncePerSpotGoAfter15SecondsAndTheMarginsOnlyInHelpMode)
{
    HangGuard guard("hover tips");
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"IdleHoverTarget";
    ::RegisterClassW(&wc);
    hwndTarget = ::CreateWindowExW(WS_EX_TOPMOST, L"IdleHoverTarget", L"", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300,
                                   nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwndTarget, nullptr);
    SetHoverHitTestForTest(HitTestDouble);
    SetHoverLinkForTest(LinkDouble);
    auto moveTo = [](int x, int y) {
        ::SetCursorPos(x, y);
        // Waits up to 50 times 10 ms for the system to report the new position, since the code
        // under test may read the cursor at once.
        for (int i = 0; i < 50; ++i) {
            POINT pt;
            ::GetCursorPos(&pt);
            if (pt.x == x && pt.y == y)
                break;
            ::Sleep(10);
        }
    };
    // A source-link mark whose target is not open.
    zoneUnder = 3;
    moveTo(200, 200);
    ShowHoverTip();
    ASSERT_NE(HwndHoverTip(), nullptr);
    EXPECT_STREQ(SzHoverTipText(), "Link to C:\\other\\t.c at line 10");
    HWND hwndFirst = HwndHoverTip();
    // Shown 14999 ms it stays; past that it goes.
    tNow += 14999;
    ShowHoverTip();
    EXPECT_EQ(HwndHoverTip(), hwndFirst);
    // Brings the time shown to exactly 15000 ms, the first moment at which the tip goes.
    tNow += 1;
    ShowHoverTip();
    EXPECT_EQ(HwndHoverTip(), nullptr);
    EXPECT_FALSE(::IsWindow(hwndFirst));
    // Within 3 pixels of where it was shown: never a second tip; 4 pixels away: a new one.
    for (POINT pt : {POINT{203, 197}, POINT{197, 203}, POINT{200, 200}}) {
        moveTo(pt.x, pt.y);
        ShowHoverTip();
        EXPECT_EQ(HwndHoverTip(), nullptr) << pt.x << "," << pt.y;
    }
    // Four pixels from where the tip was shown, one more than the spot allows, and the tip may
    // appear again.
    moveTo(204, 200);
    ShowHoverTip();
    EXPECT_NE(HwndHoverTip(), nullptr);
    CloseHoverTip();
    // Input the main loop takes closes a shown tip at once; a movement inside its spot does not.
    struct {
        UINT msg;
        // Where the cursor itself is moved before the message is seen. (302, 301) is still within
        // 3 pixels of the tip's spot at (300, 300); (310, 300) is not.
        POINT ptCursor;
        bool fCloses;
    } inputs[] = {
        {WM_MOUSEMOVE, {302, 301}, false}, {WM_MOUSEMOVE, {310, 300}, true}, {WM_KEYDOWN, {300, 300}, true},
        {WM_SYSKEYDOWN, {300, 300}, true}, {WM_LBUTTONDOWN, {300, 300}, true}, {WM_RBUTTONDOWN, {300, 300}, true},
        {WM_MOUSEWHEEL, {300, 300}, true},  {WM_COMMAND, {300, 300}, true},    {WM_ACTIVATE, {300, 300}, true},
        {WM_TIMER, {300, 300}, false},      {WM_PAINT, {300, 300}, false},
    };
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.msg);
        moveTo(300, 300);
        ShowHoverTip();
        ASSERT_NE(HwndHoverTip(), nullptr);
        moveTo(in.ptCursor.x, in.ptCursor.y);
        // The message carries no coordinates, so the decision about a movement rests on the real
        // cursor.
        MSG msg = {hwndTarget, in.msg, 0, 0};
        HoverTipSeesMessage(&msg);
        EXPECT_EQ(HwndHoverTip() == nullptr, in.fCloses);
        CloseHoverTip();
        // Index 3, for example, gives x 220. Without a tip shown elsewhere, going back to (300,
        // 300) would be the same spot again, and the next row would get no tip.
        moveTo(100 + 40 * (int)(&in - inputs), 380);   // a fresh spot for the next tip
        ShowHoverTip();
        CloseHoverTip();
    }
    // The margin's selection zones: only in help mode.
    zoneUnder = 2;
    moveTo(250, 250);
    ShowHoverTip();
    EXPECT_EQ(HwndHoverTip(), nullptr);
    SetHelpModeForTest(true);
    moveTo(260, 260);
    ShowHoverTip();
    ASSERT_NE(HwndHoverTip(), nullptr);
    EXPECT_STREQ(SzHoverTipText(), "Click to select whole lines and double click to select functions.");
    CloseHoverTip();
    SetHelpModeForTest(false);
    // No tips while the program is in the background.
    SetForegroundForTest(0);
    zoneUnder = 3;
    // This zone has shown tips before, and the spot is well away from the last one at (260, 260),
    // so the background state alone accounts for the missing tip.
    moveTo(300, 300);
    ShowHoverTip();
    EXPECT_EQ(HwndHoverTip(), nullptr);
    SetHoverHitTestForTest(nullptr);
    SetHoverLinkForTest(nullptr);
    ::DestroyWindow(hwndTarget);
}

}  // namespace
