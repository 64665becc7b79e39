// The editor end to end: the built corlith4 under the system's input opens a copy of a C file,
// takes typing, an undo, Go To Line and more typing, saves, and closes on Alt+F4 with exit code
// 0, the file holding exactly the edits and no temporary or recovery file left behind.
#include <gtest/gtest.h>
#include <windows.h>
#include "testutil.h"
#include "apprun.h"
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> FolderFiles(const std::string& dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(WszFromUtf8(dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(Utf8FromWsz(fd.cFileName));
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    return names;
}

}  // namespace

TEST(EditApp, TypingUndoGoToLineSaveAndAltF4EndToEnd)
{
    ASSERT_TRUE(FFileExists(AppExe())) << AppExe();
    TempDir dir, settings, data;
    std::string fixture;
    ASSERT_TRUE(FReadWholeFile(SzTestData("commands\\edit.c"), &fixture));
    dir.Make("edit.c", fixture);
    ASSERT_TRUE(FSetAppDirs(settings.Path(), data.Path()));
    std::set<std::string> tempBefore = TempFiles();

    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(FStartApp("-ni edit.c", dir.Path(), &pi));
    HWND hwndFrame = nullptr;
    for (DWORD t0 = ::GetTickCount(); !hwndFrame && ::GetTickCount() - t0 < 30000; ::Sleep(50))
        hwndFrame = HwndAppFrame(pi.dwProcessId);
    std::string focusClass;
    DWORD code = 1000;
    if (hwndFrame) {
        ::WaitForInputIdle(pi.hProcess, 10000);
        ::SetForegroundWindow(hwndFrame);
        for (DWORD t0 = ::GetTickCount(); ClassOf(HwndFocusOf(hwndFrame)) != "cor_Sw" && ::GetTickCount() - t0 < 10000;)
            ::Sleep(50);
        focusClass = ClassOf(HwndFocusOf(hwndFrame));
        Settle(hwndFrame);
        Type("one ");
        Settle(hwndFrame);
        Chord('Z', true);     // Undo
        Settle(hwndFrame);
        Type("two ");
        Settle(hwndFrame);
        Chord('G', true);     // Go To Line...
        ::Sleep(500);
        Type("3");
        Chord(VK_RETURN);
        Settle(hwndFrame);
        Type("x;");
        Settle(hwndFrame);
        Chord('S', true);     // Save
        Settle(hwndFrame);
        Chord(VK_F4, false, true);
        if (::WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(pi.hProcess, &code);
    }
    EndAppRun(pi);
    ClearAppDirs();

    ASSERT_NE(hwndFrame, nullptr);
    EXPECT_EQ(focusClass, "cor_Sw");
    EXPECT_EQ(code, 0u);
    std::string saved;
    ASSERT_TRUE(FReadWholeFile(dir / "edit.c", &saved));
    EXPECT_EQ(saved, "two int main(void)\r\n{\r\nx;    return 0;\r\n}\r\n");
    EXPECT_EQ(FolderFiles(dir.Path()), (std::vector<std::string>{"edit.c"}));
    EXPECT_EQ(TempFiles(), tempBefore);
}
