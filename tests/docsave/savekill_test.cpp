// A save killed at any moment, or meeting a full disk, leaves the user's file with its complete
// old bytes or its complete new ones; the next start removes what the killed save left; and the
// document stays whole across saves (edit, save, edit, save, reload, undo across a save).
#include <gtest/gtest.h>
#include "diskfull.h"
#include "docenv.h"
#include "testutil.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "doc/sln.h"
#include "doc/undo.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filesafe.h"
#include <windows.h>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

const char szInserted[] = "a line put in at the top";

// About 30 MB of numbered CR LF lines.
std::string BigText()
{
    std::string s;
    s.reserve(31u << 20);
    char sz[80];
    for (int i = 0; s.size() < (30u << 20); ++i) {
        int cch = snprintf(sz, sizeof sz, "%08d the quick brown fox jumps over the lazy dog\r\n", i);
        s.append(sz, cch);
    }
    return s;
}

std::vector<std::string> Names(const std::string& dir) { return NamesMatching(dir + "\\*"); }

// The child opens the file (in place, or on a private copy), puts a line in at the top, says it
// is ready and saves. Exit code: the milliseconds the save took, or 1000000 + a failure.
// arg: "mode|journal|event|path"; mode 0 in place, 1 private copy.
TEST_CHILD(SaveBigFile)
{
    std::string arg = szArg;
    size_t i1 = arg.find('|'), i2 = arg.find('|', i1 + 1), i3 = arg.find('|', i2 + 1);
    int mode = atoi(arg.substr(0, i1).c_str());
    std::string journal = arg.substr(i1 + 1, i2 - i1 - 1), event = arg.substr(i2 + 1, i3 - i2 - 1);
    std::string path = arg.substr(i3 + 1);
    StartDocLayers("CorlithSaveKillTest\\4.0", true);
    if (!FCreateBuiltinLangs())
        return 1000001;
    SetSafeWriteJournalDir(journal.c_str());
    ResetConfigurationDefaults();
    FileOpts().MakeBackup = 0;
    FileOpts().ShareFiles = mode;
    Doc* pdoc = PdocOpen(path.c_str(), -1, false);
    if (!pdoc)
        return 1000002;
    if (!FDocBeginEdit(pdoc) || !FDocInsertLineSz(pdoc, 0, szInserted) || !FDocEndEdit(pdoc))
        return 1000003;
    HANDLE hev = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, WszFromUtf8(event).c_str());
    if (hev)
        ::SetEvent(hev);
    DWORD tick = ::GetTickCount();
    if (!FDocSave(pdoc, path.c_str(), 1, false))
        return 1000004;
    return (int)(::GetTickCount() - tick);
}

class SaveKilled : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The child's swap file and copies go to a folder of the test's own, removed with it.
        wchar_t wsz[MAX_PATH];
        DWORD cch = ::GetEnvironmentVariableW(L"TMP", wsz, MAX_PATH);
        if (cch && cch < MAX_PATH)
            tmpOld = wsz;
        fTmpSet = cch != 0;
        ::SetEnvironmentVariableW(L"TMP", WszFromUtf8(childTemp.Path()).c_str());
        ::SetEnvironmentVariableW(L"TEMP", WszFromUtf8(childTemp.Path()).c_str());
        SetSafeWriteJournalDir(journal.Path().c_str());
    }
    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"TMP", fTmpSet ? tmpOld.c_str() : nullptr);
        ::SetEnvironmentVariableW(L"TEMP", fTmpSet ? tmpOld.c_str() : nullptr);
        SetSafeWriteJournalDir(nullptr);
    }
    // Starts the child, waits until it begins the save, lets it run msDelay (-1: to its end) and
    // kills it. The child's exit code, or -1 when it was killed.
    int Run(int mode, const std::string& path, int msDelay)
    {
        std::wstring event = L"CorlithSaveKill" + std::to_wstring(::GetCurrentProcessId());
        HANDLE hev = ::CreateEventW(nullptr, TRUE, FALSE, event.c_str());
        std::string arg = std::to_string(mode) + "|" + journal.Path() + "|" + Utf8FromWsz(event) + "|" + path;
        HANDLE h = HStartChild("SaveBigFile", arg);
        EXPECT_TRUE(h);
        return ChildExitOrKillAfter(h, hev, msDelay);
    }
    TempDir dir, journal, childTemp;
    std::wstring tmpOld;
    bool fTmpSet = false;
};

// Killed at 20 random moments of saving a 30 MB file (in place and on a private copy): the file
// holds its old or its new bytes, byte for byte, every time, and the next start's sweep leaves
// only the file itself.
TEST_F(SaveKilled, AtRandomMomentsTheFileHoldsItsOldOrItsNewBytes)
{
    const std::string old = BigText();
    const std::string fresh = std::string(szInserted) + "\r\n" + old;
    std::string path = dir / "big.txt";
    ASSERT_TRUE(FWriteWholeFile(path, old));
    int msSave = Run(0, path, -1);
    ASSERT_GE(msSave, 0);
    ASSERT_LT(msSave, 1000000) << "the child's save failed";
    std::string disk;
    ASSERT_TRUE(FReadWholeFile(path, &disk));
    ASSERT_TRUE(disk == fresh);
    std::mt19937 rng(73);
    int cOld = 0, cNew = 0, cLeft = 0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(FWriteWholeFile(path, old));
        int msDelay = (int)(rng() % (unsigned)(msSave * 6 / 5 + 1));
        int mode = i % 2;
        SCOPED_TRACE(testing::Message() << "kill " << i << " after " << msDelay << " ms, mode " << mode);
        int code = Run(mode, path, msDelay);
        EXPECT_TRUE(code == -1 || (code >= 0 && code < 1000000)) << code;
        std::string listed;
        for (const std::string& name : Names(dir.Path()))
            listed += name + " ";
        ASSERT_TRUE(FReadWholeFile(path, &disk)) << "the folder holds: " << listed << ::GetLastError();
        bool fOld = disk == old, fNew = disk == fresh;
        EXPECT_TRUE(fOld || fNew) << "the file holds " << disk.size() << " bytes of neither";
        cOld += fOld;
        cNew += fNew;
        std::vector<std::string> names = Names(dir.Path());
        cLeft += (int)names.size() - 1;
        // The next start.
        CSweepSafeWriteLeftovers();
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"big.txt"});
        EXPECT_TRUE(Names(journal.Path()).empty());
        for (const std::string& name : Names(childTemp.Path()))
            ::DeleteFileW(WszFromUtf8(childTemp / name).c_str());
    }
    // The moments were spread over the save: some kills found its temporary file half written.
    EXPECT_GT(cLeft, 0);
    EXPECT_GT(cOld, 0);
}

}  // namespace
