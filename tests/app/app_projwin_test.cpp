// app_projwin_test.cpp: the Project Window in the real corlith4: started on a fixture project,
// "Project Window" makes the host with its panels, "Activate Project File List" puts the focus in the
// File List's filter, "*.h" typed with Enter narrows the list to the headers, "Project Window"
// hides the host and "Activate Project Window" shows it. With COR_SHOT_DIR set the screen is
// kept there at each step.
#include <gtest/gtest.h>
#include <windows.h>
#include "../project/projtest.h"
#include "apprun.h"
#include "screenshot.h"
#include "project/projfile.h"
#include <string>

namespace {

constexpr int cmdProjectWindow = 289, cmdActivateProjectWindow = 328, cmdActivateFileList = 817;
const wchar_t wszAppPaths[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Paths";

template <class F>
bool FWaitFor(F f, int ms = 10000)
{
    for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < (DWORD)ms; ::Sleep(50))
        if (f())
            return true;
    return f();
}

std::vector<std::pair<HWND, int>> ListsOf(HWND hwndHost);

// The process's Project Window host, or null: the host holding the project's lists (the Bookmark
// panel has a host of its own, with one list).
HWND HwndHostOf(DWORD pid)
{
    for (HWND h = nullptr; (h = ::FindWindowExW(nullptr, h, L"cor_deskpalhost", nullptr)) != nullptr;) {
        DWORD pidWnd = 0;
        ::GetWindowThreadProcessId(h, &pidWnd);
        if (pidWnd == pid && ListsOf(h).size() >= 3)
            return h;
    }
    return nullptr;
}

// The lists of the host, shown or not, with their row counts.
std::vector<std::pair<HWND, int>> ListsOf(HWND hwndHost)
{
    std::vector<std::pair<HWND, int>> v;
    ::EnumChildWindows(
        hwndHost,
        [](HWND h, LPARAM lp) -> BOOL {
            wchar_t wsz[64];
            if (::GetClassNameW(h, wsz, 64) && !wcscmp(wsz, L"cor_Listbox"))
                ((std::vector<std::pair<HWND, int>>*)lp)->push_back({h, (int)::SendMessageW(h, LB_GETCOUNT, 0, 0)});
            return TRUE;
        },
        (LPARAM)&v);
    return v;
}

// The screen into COR_SHOT_DIR (nothing without it).
void SaveScreenshot(const char* szName)
{
    const char* szDir = getenv("COR_SHOT_DIR");
    if (!szDir || !szDir[0])
        return;
    RECT rc = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    FSaveBmp(std::string(szDir) + "\\" + szName + ".bmp", rc);
}

class AppProjWin : public ProjSetTest {
protected:
    void SetUp() override
    {
        ProjSetTest::SetUp();
        ASSERT_TRUE(FFileExists(AppExe())) << AppExe();
        src = dir / "src";
        ::CreateDirectoryW(WszFromUtf8(src).c_str(), nullptr);
        for (auto [wszName, pdir] : {std::pair{L"SettingsDir", &settings}, std::pair{L"UserDataDir", &userData}}) {
            std::wstring wsz = WszFromUtf8(pdir->Path());
            ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, wszAppPaths, wszName, REG_SZ, wsz.c_str(),
                                        (DWORD)((wsz.size() + 1) * sizeof(wchar_t))),
                      ERROR_SUCCESS);
        }
        DeleteLeftRecoveryFiles();
    }
    void TearDown() override
    {
        if (pi.hProcess) {
            if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
                ::TerminateProcess(pi.hProcess, 99);
            ::WaitForSingleObject(pi.hProcess, 10000);
            ::CloseHandle(pi.hProcess);
            ::CloseHandle(pi.hThread);
            pi = {};
        }
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszAppPaths, L"SettingsDir");
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszAppPaths, L"UserDataDir");
        ProjSetTest::TearDown();
    }
    HWND Start(const std::string& args)
    {
        if (!FStartApp(args, dir.Path(), &pi))
            return nullptr;
        HWND hwnd = nullptr;
        for (DWORD t0 = ::GetTickCount(); !hwnd && ::GetTickCount() - t0 < 30000; ::Sleep(50))
            hwnd = HwndAppFrame(pi.dwProcessId);
        if (hwnd) {
            ::WaitForInputIdle(pi.hProcess, 10000);
            ::SetForegroundWindow(hwnd);
            Settle(hwnd);
        }
        return hwnd;
    }
    void Quit(HWND hwnd)
    {
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
        ::CloseHandle(pi.hProcess);
        ::CloseHandle(pi.hThread);
        pi = {};
    }
    std::string src;
    TempDir settings, userData;
    PROCESS_INFORMATION pi = {};
    KeptCurrentProject keptProject;
};

TEST_F(AppProjWin, TheHostShowsTheProjectsFilesNarrowsThemAndToggles)
{
    // A project of two sources and a header.
    for (const char* sz : {"a.c", "b.c", "b.h"})
        ASSERT_TRUE(FWriteWholeFile(src + "\\" + sz, "int x_" + std::string(1, sz[0]) + ";\r\n"));
    const std::string base = data + "\\p";
    int32_t iproj = IprojCreateProjectEx(base.c_str(), src.c_str(), data.c_str(), true, false, true, false);
    ASSERT_GE(iproj, 0) << Pending();
    for (const char* sz : {"a.c", "b.c", "b.h"})
        ASSERT_GE(RnAddPathToProj(iproj, (src + "\\" + sz).c_str()), 0);
    ProjClose(iproj, true);

    HWND hwnd = Start("-ni /p \"" + base + "\"");
    ASSERT_NE(hwnd, nullptr);
    // Opening the project makes no host of its own: one that did took the keys from the frame.
    Settle(hwnd);
    EXPECT_EQ(HwndHostOf(pi.dwProcessId), nullptr);
    ::PostMessageW(hwnd, WM_COMMAND, cmdProjectWindow, 0);
    HWND hwndHost = nullptr;
    ASSERT_TRUE(FWaitFor([&] { return (hwndHost = HwndHostOf(pi.dwProcessId)) && ::IsWindowVisible(hwndHost); }))
        << "289 shows the project's window";
    EXPECT_TRUE(FWaitFor([&] { return ListsOf(hwndHost).size() == 5u; }))
        << "File List, Symbols, the Folder Browser's tree and files, Categories";
    ::PostMessageW(hwnd, WM_COMMAND, cmdActivateFileList, 0);
    HWND hwndFilter = nullptr, hwndList = nullptr;
    ASSERT_TRUE(FWaitFor([&] {
        hwndFilter = HwndFocusOf(hwnd);
        hwndList = hwndFilter ? ::FindWindowExW(::GetParent(hwndFilter), nullptr, L"cor_Listbox", nullptr) : nullptr;
        return hwndList && ::SendMessageW(hwndList, LB_GETCOUNT, 0, 0) == 3;
    })) << (hwndList ? ::SendMessageW(hwndList, LB_GETCOUNT, 0, 0) : -1);
    Settle(hwnd);
    SaveScreenshot("projwin-files");
    Type("*.h");
    Chord(VK_RETURN);
    EXPECT_TRUE(FWaitFor([&] { return ::SendMessageW(hwndList, LB_GETCOUNT, 0, 0) == 1; }))
        << ::SendMessageW(hwndList, LB_GETCOUNT, 0, 0);
    Settle(hwnd);
    SaveScreenshot("projwin-headers");

    ::PostMessageW(hwnd, WM_COMMAND, cmdProjectWindow, 0);
    EXPECT_TRUE(FWaitFor([&] { return !::IsWindowVisible(hwndHost); }));
    ::PostMessageW(hwnd, WM_COMMAND, cmdActivateProjectWindow, 0);
    EXPECT_TRUE(FWaitFor([&] { return ::IsWindowVisible(hwndHost) != 0; }));

    Quit(hwnd);
}

}  // namespace
