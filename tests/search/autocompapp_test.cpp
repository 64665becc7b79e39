// autocompapp_test.cpp: completion and snippets in the built corlith4 under the system's input:
// "pt." opens the pop-up under the caret (kept as a screenshot), Down and Enter insert a member;
// "fo", Complete Snippet (Ctrl+E) and Enter insert the "for" loop, and "k" typed over its first
// placeholder fills in the others; the file saved, Alt+F4, the file read back.
#include <gtest/gtest.h>
#include <windows.h>
#include "testutil.h"
#include "apprun.h"
#include "screenshot.h"
#include <string>

namespace {

const wchar_t wszAppData[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Data";

// The process's visible completion pop-up, waited for; null when none shows.
HWND HwndWaitPopup(DWORD pid, DWORD ms)
{
    for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < ms; ::Sleep(50)) {
        for (HWND hwnd = ::FindWindowW(L"cor_autocomp", nullptr); hwnd;
             hwnd = ::FindWindowExW(nullptr, hwnd, L"cor_autocomp", nullptr)) {
            DWORD pidWnd = 0;
            ::GetWindowThreadProcessId(hwnd, &pidWnd);
            if (pidWnd == pid && ::IsWindowVisible(hwnd))
                return hwnd;
        }
    }
    return nullptr;
}

TEST(AutoCompApp, MemberAndSnippetByKeysThenSaved)
{
    ASSERT_TRUE(FFileExists(AppExe())) << AppExe();
    TempDir dir, settings, data;
    std::string path = dir.Make("p.cpp", "struct Point {\r\n    int x;\r\n    int y;\r\n};\r\nvoid f()\r\n{\r\n"
                                         "    Point pt;\r\n    \r\n}\r\n");
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(data / "Snippets").c_str(), nullptr));
    dir.Make("..\\" + data.Path().substr(data.Path().find_last_of('\\') + 1) + "\\Snippets\\global.snippets.xml",
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
             "<CorlithCodeSnippets AppVer=\"4.00.0100\" AppVerMinReader=\"4.00.0019\">\r\n<SnippetList>\r\n"
             "<Snippet Name=\"for\" Description=\"for loop\" Language=\"All with { }\" Enabled=\"1\" "
             "EnableVariables=\"1\" StartOnNewLine=\"1\"><![CDATA[for ($i$ = 0; $i$ < $lim$; ++$i$)\n\t{\n\t$end$\n\t}\n]]>"
             "</Snippet>\r\n</SnippetList>\r\n</CorlithCodeSnippets>\r\n");
    ASSERT_TRUE(FSetAppDirs(settings.Path(), data.Path()));
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszAppData, L"CurrentProject");

    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(FStartApp("-ni p.cpp", dir.Path(), &pi));
    HWND hwndFrame = nullptr;
    for (DWORD t0 = ::GetTickCount(); !hwndFrame && ::GetTickCount() - t0 < 30000; ::Sleep(50))
        hwndFrame = HwndAppFrame(pi.dwProcessId);
    DWORD code = 1000;
    HWND hwndMember = nullptr, hwndSnippet = nullptr;
    RECT rcPopup = {}, rcCaret = {};
    std::string focusAfterPopup;
    if (hwndFrame) {
        ::WaitForInputIdle(pi.hProcess, 10000);
        ::SetForegroundWindow(hwndFrame);
        for (DWORD t0 = ::GetTickCount(); ClassOf(HwndFocusOf(hwndFrame)) != "cor_Sw" && ::GetTickCount() - t0 < 10000;)
            ::Sleep(50);
        Settle(hwndFrame);
        // To the blank line of f's body.
        Chord(VK_HOME, true);
        for (int i = 0; i < 7; ++i)
            Chord(VK_DOWN);
        Chord(VK_END);
        Type("pt.");
        hwndMember = HwndWaitPopup(pi.dwProcessId, 5000);
        if (hwndMember) {
            Settle(hwndFrame);
            ::GetWindowRect(hwndMember, &rcPopup);
            GUITHREADINFO gti = {};
            gti.cbSize = sizeof gti;
            if (::GetGUIThreadInfo(pi.dwThreadId, &gti) && gti.hwndCaret) {
                rcCaret = gti.rcCaret;
                ::MapWindowPoints(gti.hwndCaret, nullptr, reinterpret_cast<POINT*>(&rcCaret), 2);
            }
            focusAfterPopup = ClassOf(HwndFocusOf(hwndFrame));
            EXPECT_TRUE(FSaveBmp(TempPath() + "autocompapp_members.bmp", rcPopup));
            Chord(VK_DOWN);
            Chord(VK_RETURN);
            Settle(hwndFrame);
        }
        // A new line, "fo" and Complete Snippet: the loop goes in, "k" over its first placeholder.
        Chord(VK_END);
        Chord(VK_RETURN);
        Type("fo");
        Chord('E', true);
        hwndSnippet = HwndWaitPopup(pi.dwProcessId, 5000);
        if (hwndSnippet) {
            Chord(VK_RETURN);
            Settle(hwndFrame);
            Type("k");
            Settle(hwndFrame);
        }
        Chord('S', true);
        Settle(hwndFrame, 500);
        Chord(VK_F4, false, true);
        if (::WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(pi.hProcess, &code);
    }
    if (code == 1000)
        ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    ClearAppDirs();
    ASSERT_TRUE(hwndFrame);
    ASSERT_TRUE(hwndMember) << "no pop-up after \"pt.\"";
    // Under the caret line, at the caret.
    EXPECT_NEAR(rcPopup.left, rcCaret.left, 2);
    EXPECT_GE(rcPopup.top, rcCaret.bottom - 2);
    EXPECT_LE(rcPopup.top, rcCaret.bottom + 4);
    EXPECT_EQ(focusAfterPopup, "cor_Sw");
    EXPECT_TRUE(hwndSnippet) << "no pop-up after Ctrl+E";
    EXPECT_EQ(code, 0u);
    std::string got;
    ASSERT_TRUE(FReadWholeFile(path, &got));
    // The loop takes the blank line's place at the smart indentation (a tab); its lines already
    // at that indentation stay as they are.
    EXPECT_EQ(got, "struct Point {\r\n    int x;\r\n    int y;\r\n};\r\nvoid f()\r\n{\r\n"
                   "    Point pt;\r\n    pt.y\r\n\tfor (k = 0; k < $lim$; ++k)\r\n\t{\r\n\t$end$\r\n\t}\r\n}\r\n");
}

}  // namespace
