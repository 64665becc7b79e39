// Whole-file writes that leave the old bytes or the new ones at every moment: every failing step,
// a disk that takes no more bytes, a process killed at each step, and the start-up sweep that
// removes only what a killed write left.
#include <gtest/gtest.h>
#include "diskfull.h"
#include "filetestutil.h"
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filesafe.h"
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(WszFromUtf8(dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = Utf8FromWsz(fd.cFileName);
        if (name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

std::string Disk(const std::string& path)
{
    std::string s;
    EXPECT_TRUE(FReadWholeFile(path, &s)) << path;
    return s;
}

int WriteString(Fn fn, void* pv)
{
    const std::string& s = *static_cast<const std::string*>(pv);
    return FWriteFn(fn, s.data(), (uint32_t)s.size());
}

class SafeWrite : public FileTableTest {
protected:
    void SetUp() override
    {
        FileTableTest::SetUp();
        SetSafeWriteJournalDir(journal.Path().c_str());
    }
    void TearDown() override
    {
        SetSafeWriteStepHookForTest(nullptr);
        SetSafeWriteJournalDir(nullptr);
        FileTableTest::TearDown();
    }
    TempDir dir, journal;
};

int stepFail = -1;
bool FailAtStep(int step, Fn, const char*) { return step != stepFail; }

TEST_F(SafeWrite, ReplacesAWholeFileAndMakesANewOneLeavingNothingElse)
{
    std::string path = dir.Make("a.txt", "old bytes, longer than the new ones");
    ::SetFileAttributesW(WszFromUtf8(path).c_str(), FILE_ATTRIBUTE_HIDDEN);
    std::string text = Pattern(100000, 3);
    ASSERT_EQ(FWriteFileSafely(path.c_str(), WriteString, &text), 1);
    EXPECT_TRUE(Disk(path) == text);
    EXPECT_TRUE(::GetFileAttributesW(WszFromUtf8(path).c_str()) & FILE_ATTRIBUTE_HIDDEN) << "attributes kept";
    std::string fresh = dir / "new.txt";
    ASSERT_EQ(FWriteFileSafely(fresh.c_str(), [](Fn fn) { return FWriteFn(fn, "n", 1); }), 1);
    EXPECT_EQ(Disk(fresh), "n");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a.txt", "new.txt"}));
    EXPECT_TRUE(Names(journal.Path()).empty());
    EXPECT_EQ(CFnsOpen(), 0);
}

// Every step that can fail, the writer's own failure and the file table holding the target:
// the target keeps its bytes (or stays missing), nothing is left beside it and the error is there.
TEST_F(SafeWrite, AFailureAtAnyStepLeavesTheOldFileWholeAndNoTemporaryFile)
{
    std::string old = Pattern(70000, 1), text = Pattern(90000, 2);
    SetSafeWriteStepHookForTest(FailAtStep);
    for (bool fExists : {true, false}) {
        for (int step = -2; step <= swsClosed; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step << (fExists ? "" : ", new file"));
            std::string path = dir / "t.bin";
            ::DeleteFileW(WszFromUtf8(path).c_str());
            if (fExists)
                ASSERT_TRUE(FWriteWholeFile(path, old));
            ErcClear();
            stepFail = step;
            Fn fnHeld = fnNil;
            int f;
            if (step == -2) {
                stepFail = -1;
                f = FWriteFileSafely(path.c_str(), [&](Fn fn) {
                    FWriteFn(fn, text.data(), 5000);
                    ErcSet("writer failed");
                    return false;
                });
            } else {
                if (step == -1 && fExists)
                    fnHeld = OpenFnSeq(path.c_str(), false, true);
                f = FWriteFileSafely(path.c_str(), WriteString, &text);
            }
            DWORD err = ::GetLastError();
            if (fnHeld != fnNil)
                CloseFn(fnHeld);
            if (step == -1 && !fExists) {
                EXPECT_EQ(f, 1);   // nothing held it
                continue;
            }
            EXPECT_EQ(f, 0);
            EXPECT_TRUE(FErcPending());
            EXPECT_NE(err, 0u);
            if (step == -1)
                EXPECT_EQ(err, (DWORD)ERROR_SHARING_VIOLATION);
            if (step == -2) {
                char sz[100];
                FGetErcText(sz, sizeof sz);
                EXPECT_STREQ(sz, "writer failed");
            }
            EXPECT_EQ(FFileExists(path), fExists);
            if (fExists)
                EXPECT_TRUE(Disk(path) == old);
            EXPECT_EQ(Names(dir.Path()), fExists ? std::vector<std::string>{"t.bin"} : std::vector<std::string>{});
            EXPECT_TRUE(Names(journal.Path()).empty());
            EXPECT_EQ(CFnsOpen(), 0);
        }
    }
}

// A read-only target or a folder in the target's place is refused at the replace: the file stays.
TEST_F(SafeWrite, ATargetThatCannotBeReplacedStaysAndSaysWhy)
{
    std::string ro = dir.Make("ro.txt", "read-only");
    ASSERT_TRUE(::SetFileAttributesW(WszFromUtf8(ro).c_str(), FILE_ATTRIBUTE_READONLY));
    std::string folder = dir / "sub";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(folder).c_str(), nullptr));
    for (const std::string& path : {ro, folder}) {
        SCOPED_TRACE(path);
        ErcClear();
        EXPECT_EQ(FWriteFileSafely(path.c_str(), [](Fn fn) { return FWriteFn(fn, "new", 3); }), 0);
        char sz[300];
        FGetErcText(sz, sizeof sz);
        EXPECT_EQ(std::string(sz), "Cannot replace file: " + path);
        EXPECT_NE(::GetLastError(), 0u);
    }
    EXPECT_EQ(Disk(ro), "read-only");
    EXPECT_TRUE(::GetFileAttributesW(WszFromUtf8(folder).c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"ro.txt", "sub"}));
    ::SetFileAttributesW(WszFromUtf8(ro).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SafeWrite, AFullDiskLeavesTheOldFileWhole)
{
    std::string old = Pattern(40000, 5);
    std::string path = dir.Make("full.bin", old);
    DiskFull full;
    for (size_t cb : {(size_t)10, (size_t)3 * 1024 * 1024}) {
        std::string text = Pattern(cb, 6);
        ErcClear();
        EXPECT_EQ(FWriteFileSafely(path.c_str(), WriteString, &text), 0) << cb;
        EXPECT_TRUE(FErcPending());
        EXPECT_TRUE(Disk(path) == old) << cb;
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"full.bin"});
    }
}

// The child writes arg's target with the new pattern and ends itself at the step named.
int stepKill = -1;
bool KillAtStep(int step, Fn fn, const char*)
{
    if (step == stepKill) {
        if (fn != fnNil)
            FWriteBackFn(fn);   // what was written so far reaches the system, as a long write's pages do
        ::TerminateProcess(::GetCurrentProcess(), 3);
    }
    return true;
}

TEST_CHILD(SafeWriteKilled)
{
    std::string arg = szArg;   // step|journal|target
    size_t i1 = arg.find('|'), i2 = arg.find('|', i1 + 1);
    stepKill = atoi(arg.substr(0, i1).c_str());
    std::string journal = arg.substr(i1 + 1, i2 - i1 - 1), path = arg.substr(i2 + 1);
    SetSafeWriteJournalDir(journal.c_str());
    SetSafeWriteStepHookForTest(KillAtStep);
    std::string text = Pattern(2 * 1024 * 1024, 8);
    return FWriteFileSafely(path.c_str(), WriteString, &text) ? 0 : 1;
}

// Writes arg's target (target|text) for checks made from outside (links made by the host).
TEST_CHILD(SafeWriteText)
{
    std::string arg = szArg;
    size_t i = arg.find('|');
    std::string text = arg.substr(i + 1);
    return FWriteFileSafely(arg.substr(0, i).c_str(), WriteString, &text) ? 0 : 1;
}

TEST_F(SafeWrite, AWriteKilledAtAnyStepLeavesOldOrNewBytesAndTheSweepRemovesItsFile)
{
    std::string old = Pattern(1024 * 1024, 7), text = Pattern(2 * 1024 * 1024, 8);
    for (int step = swsCreated; step <= swsReplaced; ++step) {
        SCOPED_TRACE(step);
        std::string path = dir.Make("k.bin", old);
        EXPECT_EQ(RunChild("SafeWriteKilled", std::to_string(step) + "|" + journal.Path() + "|" + path), 3);
        EXPECT_TRUE(Disk(path) == (step == swsReplaced ? text : old));
        std::vector<std::string> names = Names(dir.Path());
        size_t cLeft = names.size() - 1;
        EXPECT_EQ(cLeft, step == swsReplaced ? 0u : 1u);
        for (const std::string& name : names)
            EXPECT_TRUE(name == "k.bin" || FSafeWriteTempName(name.c_str())) << name;
        EXPECT_EQ(Names(journal.Path()).size(), 1u);
        // The next start.
        EXPECT_EQ(CSweepSafeWriteLeftovers(), (int)cLeft);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"k.bin"});
        EXPECT_TRUE(Names(journal.Path()).empty());
    }
}

// The sweep leaves a file that only looks like a temporary one, and a running write's file.
int cSweptDuringWrite = -1;
bool SweepMidway(int step, Fn, const char*)
{
    if (step == swsWritten)
        cSweptDuringWrite = CSweepSafeWriteLeftovers();
    return true;
}

TEST_F(SafeWrite, TheSweepTakesOnlyWhatAKilledWriteLeft)
{
    std::string lookalike = dir.Make("~cor-0000ABCD.saving", "a user's file");
    std::string other = dir.Make("notes.txt", "mine");
    // A marker naming a user's file of another form is not obeyed.
    FWriteWholeFile(journal / "~cor-00000001.pending", other);
    SetSafeWriteStepHookForTest(SweepMidway);
    std::string path = dir / "w.txt";
    ASSERT_EQ(FWriteFileSafely(path.c_str(), [](Fn fn) { return FWriteFn(fn, "w", 1); }), 1);
    EXPECT_EQ(cSweptDuringWrite, 0) << "the running write's file was taken";
    EXPECT_EQ(Disk(path), "w");
    EXPECT_EQ(CSweepSafeWriteLeftovers(), 0);
    EXPECT_EQ(Disk(lookalike), "a user's file");
    EXPECT_EQ(Disk(other), "mine");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"notes.txt", "w.txt", "~cor-0000ABCD.saving"}));
    EXPECT_TRUE(Names(journal.Path()).empty());
}

// A target the editor opens (its full path under the longest it takes) is saved however short its
// name, though the temporary name beside it is longer than that name.
TEST_F(SafeWrite, ATargetWithALongPathAndAShortNameIsReplaced)
{
    std::string sub = dir.Path();
    while (sub.size() < 240) {
        sub += "\\" + std::string(std::min<size_t>(60, 244 - sub.size()), 'd');
        ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(sub).c_str(), nullptr));
    }
    for (const char* szName : {"a.c", "b", "nine.text"}) {
        std::string path = sub + "\\" + szName;
        SCOPED_TRACE(path);
        ASSERT_LT(path.size(), 256u);
        ASSERT_TRUE(FWriteWholeFile(path, "old"));
        ErcClear();
        std::string text = Pattern(5000, 7);
        ASSERT_EQ(FWriteFileSafely(path.c_str(), WriteString, &text), 1);
        EXPECT_TRUE(Disk(path) == text);
        EXPECT_FALSE(FErcPending());
    }
    EXPECT_EQ(Names(sub), (std::vector<std::string>{"a.c", "b", "nine.text"}));
    EXPECT_TRUE(Names(journal.Path()).empty());
}

}  // namespace
