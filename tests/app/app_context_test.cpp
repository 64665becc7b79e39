// app_context_test.cpp: the Context window in the real corlith4: a.c calling f of b.c, both open;
// a posted "Context Window" docks the panel at the bottom, the caret moved onto the call by keys
// shows f's definition from b.c (the panel's trace and a kept screen), "Lock Context Window"
// checks its button, and after Alt+F4 a restart brings back the docked panel still locked.
// With COR_SHOT_DIR set, the screen is kept there as bitmaps.
#include "appfixture.h"
#include <cstdio>

namespace {

constexpr int cmdContextWindow = 349, cmdLockContext = 358;
const wchar_t wszAdvancedKey[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Options\\Advanced";
const wchar_t wszAppPaths[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Paths";

// The process's visible panel host docked in a zone, or null.
HWND HwndDockedHost(HWND hwndFrame)
{
    struct Find {
        HWND found;
    } f = {nullptr};
    ::EnumChildWindows(
        hwndFrame,
        [](HWND h, LPARAM lp) -> BOOL {
            if (ClassOf(h) == "cor_deskpalhost" && ClassOf(::GetParent(h)) == "cor_dockzone" && ::IsWindowVisible(h)) {
                ((Find*)lp)->found = h;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&f);
    return f.found;
}

// The toolbar among the host's descendants that has a button for the command, or null.
HWND HwndToolbarWith(HWND hwndHost, int cmd)
{
    struct Find {
        int cmd;
        HWND found;
    } f = {cmd, nullptr};
    ::EnumChildWindows(
        hwndHost,
        [](HWND h, LPARAM lp) -> BOOL {
            auto* pf = (Find*)lp;
            if (ClassOf(h) == "ToolbarWindow32" && ::SendMessageW(h, TB_COMMANDTOINDEX, pf->cmd, 0) >= 0) {
                pf->found = h;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&f);
    return f.found;
}

class AppContextTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        fileA = dir.Make("a.c", "int main(void)\r\n{\r\n    return f(1);\r\n}\r\n");
        fileB = dir.Make("b.c", "int f(int x)\r\n{\r\n    return x + 1;\r\n}\r\n");
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, wszAdvancedKey, L"LogContextWindow", REG_SZ, L"1", 4),
                  ERROR_SUCCESS);
        // Settings of a folder of the test's own: the Context window's section starts at its defaults.
        std::wstring wsz = WszFromUtf8(settings.Path());
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, wszAppPaths, L"SettingsDir", REG_SZ, wsz.c_str(),
                                    (DWORD)((wsz.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        SetRegData(L"CurrentProject", nullptr);
    }
    void TearDown() override
    {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszAdvancedKey, L"LogContextWindow");
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszAppPaths, L"SettingsDir");
    }
    TempDir settings;
};

TEST_F(AppContextTest, FollowsTheCaretToTheDefinitionLocksAndComesBackAfterARestart)
{
    HWND hwndHost = nullptr;
    {
        App app;
        ASSERT_TRUE(app.FStart("-ni b.c a.c", dir.Path()));
        HWND hwnd = app.HwndWaitFrame();
        ASSERT_NE(hwnd, nullptr);
        HWND hwndSwA = HwndSourceWindow(hwnd, "a.c");
        ASSERT_NE(hwndSwA, nullptr);
        ::SetForegroundWindow(hwnd);
        ASSERT_TRUE(FWaitFor([&] { return HwndFocusOf(hwnd) == hwndSwA; }));
        HWND hwndClient = ::FindWindowExW(hwnd, nullptr, L"MDIClient", nullptr);

        ::PostMessageW(hwnd, WM_COMMAND, cmdContextWindow, 0);
        ASSERT_TRUE(FWaitFor([&] { return (hwndHost = HwndDockedHost(hwnd)) != nullptr; }));
        RECT rcHost, rcClient;
        ::GetWindowRect(hwndHost, &rcHost);
        ::GetWindowRect(hwndClient, &rcClient);
        EXPECT_GE(rcHost.top, rcClient.bottom - 2) << "docked below the work area";
        EXPECT_GT(rcHost.right - rcHost.left, (rcClient.right - rcClient.left) / 2) << "across the bottom";
        EXPECT_TRUE(FWaitFor([&] { return HwndFocusOf(hwnd) == hwndSwA; })) << "the focus went back";

        // The caret onto "f" of "return f(1);" by keys; the panel follows once the keys stop.
        Chord(VK_HOME, true);
        Chord(VK_DOWN);
        Chord(VK_DOWN);
        Chord(VK_HOME);
        Chord(VK_HOME);
        for (int i = 0; i < 11; ++i)
            Chord(VK_RIGHT);
        Settle(hwnd, 1500);
        ::Sleep(500);
        KeepScreen("context-follows");

        HWND hwndTb = HwndToolbarWith(hwndHost, cmdLockContext);
        ASSERT_NE(hwndTb, nullptr);
        EXPECT_FALSE(::SendMessageW(hwndTb, TB_ISBUTTONCHECKED, cmdLockContext, 0));
        ::PostMessageW(hwnd, WM_COMMAND, cmdLockContext, 0);
        EXPECT_TRUE(FWaitFor([&] { return ::SendMessageW(hwndTb, TB_ISBUTTONCHECKED, cmdLockContext, 0) != 0; }));
        KeepScreen("context-locked");

        Chord(VK_F4, false, true);
        for (int i = 0; i < 3 && !app.FEnded(); ++i)
            if (!FWaitFor([&] { return app.FEnded(); }, 3000))
                Chord('N');
        EXPECT_EQ(app.WaitExit(), 0);
    }
    std::vector<std::string> lines = LogLines();
    int iShow = IndexOfLine(lines, "Context Window: ShowCode: symbol=f, file=");
    ASSERT_GE(iShow, 0) << "f was never shown";
    EXPECT_TRUE(FContainsNoCase(lines[iShow], fileB)) << lines[iShow];
    EXPECT_GE(IndexOfLine(lines, "Context Window: CW ShowCode: done.", iShow), 0);

    // The next start: the panel docked at the bottom again, still locked.
    App app;
    ASSERT_TRUE(app.FStart("-ni b.c a.c", dir.Path()));
    HWND hwnd = app.HwndWaitFrame();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(FWaitFor([&] { return (hwndHost = HwndDockedHost(hwnd)) != nullptr; }));
    if (hwndHost) {
        HWND hwndTb = HwndToolbarWith(hwndHost, cmdLockContext);
        ASSERT_NE(hwndTb, nullptr);
        EXPECT_TRUE(FWaitFor([&] { return ::SendMessageW(hwndTb, TB_ISBUTTONCHECKED, cmdLockContext, 0) != 0; }));
    }
    ::Sleep(300);
    KeepScreen("context-restarted");
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitExit(), 0);
}

}  // namespace
