// A workspace write killed at any moment, or meeting a full disk, leaves the last good workspace
// whole: its old bytes or the new ones, never a cut file.
#include <gtest/gtest.h>
#include "diskfull.h"
#include "testutil.h"
#include "workspace_util.h"
#include "doc/docload.h"
#include "doc/mrk.h"
#include "toolbox/dlgalert.h"
#include "doc/workspace.h"
#include "shell/hubinit.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filesafe.h"
#include "toolbox/reg.h"
#include <windows.h>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

int stepKill = -1;
std::string expectPath;
// Keeps a copy of the new bytes once they are all written (what the workspace must hold when the
// write gets past its replace), then ends the process at the step asked for.
bool KillAtStep(int step, Fn fn, const char* szTemp)
{
    if (step == swsWritten) {
        FWriteBackFn(fn);
        ::CopyFileW(WszFromUtf8(szTemp).c_str(), WszFromUtf8(expectPath).c_str(), FALSE);
    }
    if (step == stepKill) {
        if (fn != fnNil)
            FWriteBackFn(fn);
        ::TerminateProcess(::GetCurrentProcess(), 3);
    }
    return true;
}

std::vector<std::string> Split(const std::string& s)
{
    std::vector<std::string> parts;
    size_t ich = 0;
    for (size_t i; (i = s.find('|', ich)) != std::string::npos; ich = i + 1)
        parts.push_back(s.substr(ich, i - ich));
    parts.push_back(s.substr(ich));
    return parts;
}

// arg: "step|count|journal|event|target|docdir": opens f0.txt.. of docdir, says it is ready and
// writes the workspace, killing itself at the step named (-1: none). Exit: the milliseconds the
// write took, or 1000000 + a failure.
TEST_CHILD(WriteWorkspace)
{
    std::vector<std::string> a = Split(szArg);
    if (a.size() != 6)
        return 1000000;
    if (!(FInitDiskCache(1024) && FRegInit("CorlithWorkspaceKillTest\\4.0") == 1 && (DocIdInit(), MarkIdInit(), true) &&
          HistoryInit() && FCreateSwapFile()))
        return 1000001;
    SuppressAlerts();
    SetSafeWriteJournalDir(a[2].c_str());
    int count = atoi(a[1].c_str());
    for (int i = 0; i < count; ++i)
        if (!PdocOpen((a[5] + "\\f" + std::to_string(i) + ".txt").c_str(), -1, false))
            return 1000002;
    stepKill = atoi(a[0].c_str());
    expectPath = a[5] + "\\expect.bin";
    SetSafeWriteStepHookForTest(KillAtStep);
    HANDLE hev = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, WszFromUtf8(a[3]).c_str());
    if (hev)
        ::SetEvent(hev);
    DWORD tick = ::GetTickCount();
    if (!FWriteWorkspaceFile(a[4].c_str()))
        return 1000003;
    return (int)(::GetTickCount() - tick);
}

class WorkspaceKilled : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 200; ++i)
            docs.Make("f" + std::to_string(i) + ".txt", "line " + std::to_string(i) + "\r\n");
        SetSafeWriteJournalDir(journal.Path().c_str());
    }
    void TearDown() override { SetSafeWriteJournalDir(nullptr); }
    int Run(int step, int count, int msDelay)
    {
        std::wstring event = L"CorlithWsKill" + std::to_wstring(::GetCurrentProcessId());
        HANDLE hev = ::CreateEventW(nullptr, TRUE, FALSE, event.c_str());
        std::string arg = std::to_string(step) + "|" + std::to_string(count) + "|" + journal.Path() + "|" +
                          Utf8FromWsz(event) + "|" + target + "|" + docs.Path();
        HANDLE h = HStartChild("WriteWorkspace", arg);
        EXPECT_TRUE(h);
        return ChildExitOrKillAfter(h, hev, msDelay);
    }
    TempDir docs, dir, journal;
    std::string target = dir / "work.cws";
};

// 20 points: each step of the write, then random moments; every time the file is the old
// workspace or the new one, and the next start's sweep leaves nothing else in its folder.
TEST_F(WorkspaceKilled, AtAnyPointTheLastGoodWorkspaceStaysWhole)
{
    int msWrite = Run(-1, 40, -1);
    ASSERT_LT(msWrite, 1000000);
    std::string old;
    ASSERT_TRUE(FReadWholeFile(target, &old));
    ASSERT_GT(old.size(), 8192u);
    std::mt19937 rng(8);
    int cNew = 0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(FWriteWholeFile(target, old));
        std::string expect = docs / "expect.bin";
        ::DeleteFileW(WszFromUtf8(expect).c_str());
        int step = i <= swsReplaced ? i : -1;
        int msDelay = step >= 0 ? -1 : (int)(rng() % 60);
        SCOPED_TRACE(testing::Message() << "step " << step << ", " << msDelay << " ms");
        int code = Run(step, 200, msDelay);
        EXPECT_TRUE(code == -1 || code == 3 || (code >= 0 && code < 1000000)) << code;
        std::string disk, fresh;
        ASSERT_TRUE(FReadWholeFile(target, &disk));
        bool fWritten = FReadWholeFile(expect, &fresh);
        EXPECT_TRUE(disk == old || (fWritten && disk == fresh))
            << "the workspace holds " << disk.size() << " bytes of neither";
        if (step >= 0)
            EXPECT_TRUE(step == swsReplaced ? fWritten && disk == fresh && fresh.size() > old.size() : disk == old);
        cNew += fWritten && disk == fresh;
        CSweepSafeWriteLeftovers();
        WIN32_FIND_DATAW fd;
        HANDLE h = ::FindFirstFileW(WszFromUtf8(dir / "~cor-*").c_str(), &fd);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "a temporary file stayed";
        if (h != INVALID_HANDLE_VALUE)
            ::FindClose(h);
    }
    EXPECT_GT(cNew, 0);
}

// The full disk keeps the last good workspace whole (it was cut to its first 8,192 bytes).
TEST_F(WorkspaceKilled, AFullDiskKeepsTheLastGoodWorkspace)
{
    ASSERT_LT(Run(-1, 200, -1), 1000000);
    std::string old;
    ASSERT_TRUE(FReadWholeFile(target, &old));
    ASSERT_GT(old.size(), 8192u);
    {
        DiskFull full;
        EXPECT_EQ(FWriteWorkspaceFile(target.c_str()), 0);
    }
    ErcClear();
    std::string disk;
    ASSERT_TRUE(FReadWholeFile(target, &disk));
    EXPECT_TRUE(disk == old);
    EXPECT_TRUE(NoWriteLeftovers(dir.Path()));
}

}  // namespace
