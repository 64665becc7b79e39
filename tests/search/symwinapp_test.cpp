// symwinapp_test.cpp: the symbol window beside a source window in the built corlith4 under the
// system's input: the pane a C file opens with, Alt+F8 taking it away and back, Alt+F7 moving the
// pane's order on (round to name order), Alt+L and a typed name putting the caret on that
// definition, its edge dragged wider by the mouse; Alt+F4, then a start without arguments showing
// the window again with its pane as wide and in the order it was left.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include "testutil.h"
#include "apprun.h"
#include "screenshot.h"
#include <string>

namespace {

const wchar_t wszAppData[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Data";
constexpr int cmdSortName = 316;

HWND HwndPaneOf(HWND hwndSw)
{
    HWND hwnd = hwndSw ? ::FindWindowExW(hwndSw, nullptr, L"cor_Smw", nullptr) : nullptr;
    return hwnd && ::IsWindowVisible(hwnd) ? hwnd : nullptr;
}

int WidthOf(HWND hwnd)
{
    RECT rc = {};
    if (hwnd)
        ::GetWindowRect(hwnd, &rc);
    return rc.right - rc.left;
}

// The order the pane's toolbar shows checked: 0 name, 1 line, 2 type, 3 none of them (source order).
int CheckedOrder(HWND hwndPane)
{
    HWND hwndTb = hwndPane ? ::FindWindowExW(hwndPane, nullptr, TOOLBARCLASSNAMEW, nullptr) : nullptr;
    if (!hwndTb)
        return -1;
    for (int i = 0; i < 3; ++i) {
        DWORD_PTR r = 0;
        ::SendMessageTimeoutW(hwndTb, TB_ISBUTTONCHECKED, cmdSortName + i, 0, SMTO_ABORTIFHUNG, 5000, &r);
        if (r)
            return i;
    }
    return 3;
}

// The pointer moved to the screen point, as the mouse moves it.
void MoveTo(POINT pt)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = (LONG)((pt.x * 65535 + ::GetSystemMetrics(SM_CXSCREEN) / 2) / (::GetSystemMetrics(SM_CXSCREEN) - 1));
    in.mi.dy = (LONG)((pt.y * 65535 + ::GetSystemMetrics(SM_CYSCREEN) / 2) / (::GetSystemMetrics(SM_CYSCREEN) - 1));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &in, sizeof in);
    ::Sleep(40);
}
void Button(bool fUp)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = fUp ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN;
    ::SendInput(1, &in, sizeof in);
    ::Sleep(60);
}

// The pane's right edge, grabbed halfway down, dragged dx to the right.
void DragEdge(HWND hwndPane, int dx)
{
    RECT rc;
    ::GetClientRect(hwndPane, &rc);
    POINT pt = {rc.right - 2, rc.bottom / 3};
    ::ClientToScreen(hwndPane, &pt);
    MoveTo(pt);
    Button(false);
    for (int i = 1; i <= 4; ++i)
        MoveTo({pt.x + dx * i / 4, pt.y});
    // The last place again after a pause: the button goes up where the pointer was last seen.
    ::Sleep(150);
    MoveTo({pt.x + dx, pt.y});
    ::Sleep(150);
    Button(true);
}

// The run's frame, once it shows and a source window has the focus; null when it did not.
HWND HwndWaitApp(const PROCESS_INFORMATION& pi)
{
    HWND hwndFrame = nullptr;
    for (DWORD t0 = ::GetTickCount(); !hwndFrame && ::GetTickCount() - t0 < 30000; ::Sleep(50))
        hwndFrame = HwndAppFrame(pi.dwProcessId);
    if (!hwndFrame)
        return nullptr;
    ::WaitForInputIdle(pi.hProcess, 10000);
    ::SetForegroundWindow(hwndFrame);
    for (DWORD t0 = ::GetTickCount(); !HwndFocusSw(hwndFrame) && ::GetTickCount() - t0 < 10000;)
        ::Sleep(50);
    Settle(hwndFrame, 600);
    return hwndFrame;
}

// Alt+F4, anything asked answered No, the run ended and closed: the exit code, 1000 when the
// program did not end by itself.
DWORD CloseApp(const PROCESS_INFORMATION& pi)
{
    DWORD code = DwCloseAppByKeys(pi);
    EndAppRun(pi);
    return code;
}

}  // namespace

TEST(SymbolWindowApp, PaneShownHiddenFollowedSortedWidenedAndKeptByKeysAndMouse)
{
    ASSERT_TRUE(FFileExists(AppExe())) << AppExe();
    TempDir dir, settings, data;
    dir.Make("a.c", "int gamma(int x)\r\n{\r\n    return x;\r\n}\r\n\r\nint alpha(void)\r\n{\r\n    return 1;\r\n}\r\n"
                    "\r\nint beta;\r\n");
    ASSERT_TRUE(FSetAppDirs(settings.Path(), data.Path()));
    KeptCurrentProject kept;
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszAppData, L"CurrentProject");
    DeleteLeftRecoveryFiles();

    // First run.
    bool fPaneAtStart = false, fHidden = false, fBack = false, fBoxFocused = false, fTextFocused = false;
    int widthAtStart = 0, widthDragged = 0, orderBefore = -1, orderAfter = -1, orderName = -1;
    DWORD code1 = 1000;
    {
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(FStartApp("-ni a.c", dir.Path(), &pi));
        if (HWND hwndFrame = HwndWaitApp(pi)) {
            HWND hwndSw = HwndFocusSw(hwndFrame);
            HWND hwndPane = HwndPaneOf(hwndSw);
            fPaneAtStart = hwndPane != nullptr;
            widthAtStart = WidthOf(hwndPane);
            Chord(VK_F8, false, true);
            Settle(hwndFrame);
            fHidden = hwndSw && !HwndPaneOf(hwndSw);
            Chord(VK_F8, false, true);
            Settle(hwndFrame, 500);
            hwndPane = HwndPaneOf(hwndSw);
            fBack = hwndPane != nullptr;
            // Alt+F7: the next order; two more come round to name order.
            orderBefore = CheckedOrder(hwndPane);
            Chord(VK_F7, false, true);
            Settle(hwndFrame, 400);
            orderAfter = CheckedOrder(hwndPane);
            for (int i = 0; i < 2; ++i) {
                Chord(VK_F7, false, true);
                Settle(hwndFrame, 300);
            }
            orderName = CheckedOrder(hwndPane);
            // Alt+L, the name typed, Enter: the caret on the name, where an X goes in.
            Chord('L', false, true);
            Settle(hwndFrame);
            HWND hwndFocus = HwndFocusOf(hwndFrame);
            fBoxFocused = hwndPane && hwndFocus && ::GetParent(hwndFocus) == hwndPane;
            Type("alpha");
            Settle(hwndFrame, 400);
            if (hwndPane) {
                RECT rc;
                ::GetWindowRect(hwndPane, &rc);
                FSaveBmp(ShotPath("symwinapp_typed.bmp"), rc);
            }
            Chord(VK_RETURN);
            Settle(hwndFrame);
            fTextFocused = HwndFocusOf(hwndFrame) == hwndSw;
            Type("X");
            Settle(hwndFrame);
            // The edge dragged 60 pixels wider.
            if (hwndPane) {
                DragEdge(hwndPane, 60);
                Settle(hwndFrame);
                widthDragged = WidthOf(HwndPaneOf(hwndSw));
            }
            Chord('S', true);
            Settle(hwndFrame);
        }
        code1 = CloseApp(pi);
    }
    std::string a;
    EXPECT_TRUE(FReadWholeFile(dir / "a.c", &a));

    // Second run, no arguments: the workspace's window comes back with its pane.
    int widthRestored = 0, orderRestored = -1;
    bool fSwRestored = false;
    DWORD code2 = 1000;
    {
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(FStartApp("-ni", dir.Path(), &pi));
        if (HWND hwndFrame = HwndWaitApp(pi)) {
            HWND hwndSw = HwndFocusSw(hwndFrame);
            fSwRestored = hwndSw != nullptr;
            HWND hwndPane = HwndPaneOf(hwndSw);
            widthRestored = WidthOf(hwndPane);
            orderRestored = CheckedOrder(hwndPane);
        }
        code2 = CloseApp(pi);
    }
    ClearAppDirs();

    EXPECT_TRUE(fPaneAtStart) << "a C file opens with its pane";
    EXPECT_GT(widthAtStart, 0);
    EXPECT_TRUE(fHidden) << "Alt+F8 takes the pane away";
    EXPECT_TRUE(fBack) << "Alt+F8 brings it back";
    EXPECT_TRUE(fBoxFocused) << "Alt+L puts the focus in the pane's box";
    EXPECT_TRUE(fTextFocused) << "Enter goes back to the text";
    EXPECT_NE(a.find("int Xalpha(void)"), std::string::npos) << a;
    ASSERT_GE(orderBefore, 0);
    EXPECT_EQ(orderAfter, (orderBefore + 1) % 4);
    EXPECT_EQ(orderName, 0);
    EXPECT_NEAR(widthDragged, widthAtStart + 60, 3);
    EXPECT_EQ(code1, 0u);
    EXPECT_TRUE(fSwRestored) << "the workspace's window comes back";
    EXPECT_EQ(widthRestored, widthDragged);
    EXPECT_EQ(orderRestored, orderName);
    EXPECT_EQ(code2, 0u);
}
