// The built corlith4 on fresh settings with a file open: a screenshot of its frame is kept, the
// menu bar shows its menus, Alt+F typed through the system's input opens the File menu, and the
// main rebar spans the frame above the MDI client with its toolbars drawn.
#include <gtest/gtest.h>
#include <windows.h>
#include "testutil.h"
#include "apprun.h"
#include "screenshot.h"
#include <map>
#include <string>
#include <vector>

namespace {


// Pixels that are not the area's most common colour (its background).
int CForeground(const std::vector<COLORREF>& v)
{
    std::map<COLORREF, int> counts;
    for (COLORREF cr : v)
        ++counts[cr];
    int cMost = 0;
    for (auto& [cr, c] : counts)
        cMost = std::max(cMost, c);
    return (int)v.size() - cMost;
}

// A visible "#32768" pop-up menu window of the process, or null.
HWND HwndPopupMenuOf(DWORD pid)
{
    struct Find {
        DWORD pid;
        HWND hwnd;
    } f = {pid, nullptr};
    ::EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* pf = reinterpret_cast<Find*>(lp);
            wchar_t wsz[64];
            DWORD pidWnd = 0;
            ::GetWindowThreadProcessId(hwnd, &pidWnd);
            if (pidWnd == pf->pid && ::IsWindowVisible(hwnd) && ::GetClassNameW(hwnd, wsz, 64)
                && !wcscmp(wsz, L"#32768")) {
                pf->hwnd = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}

RECT WindowRect(HWND hwnd)
{
    RECT rc = {};
    ::GetWindowRect(hwnd, &rc);
    return rc;
}

}  // namespace

TEST(MenuApp, TheFrameShowsItsMenuBarOpensFileOnAltFAndShowsTheRebar)
{
    ASSERT_TRUE(FFileExists(AppExe())) << AppExe();
    // Settings and user data of its own: its workspace (a.c open) must not reach later runs.
    TempDir dir, settings, data;
    dir.Make("a.c", "int main(void)\r\n{\r\n    return 0;\r\n}\r\n");
    ASSERT_TRUE(FSetAppDirs(settings.Path(), data.Path()));
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(FStartApp("-ni a.c", dir.Path(), &pi));
    HWND hwndFrame = nullptr;
    for (DWORD t0 = ::GetTickCount(); !hwndFrame && ::GetTickCount() - t0 < 30000; ::Sleep(50))
        hwndFrame = HwndAppFrame(pi.dwProcessId);
    bool fPopup = false;
    RECT rcFrame = {}, rcBar = {}, rcClient = {}, rcRebar = {}, rcMdi = {};
    int cBarInk = 0, cAboveInk = 0, cToolbars = 0;
    bool fMenu = false;
    std::vector<int> rgToolbarInk;
    if (hwndFrame) {
        ::WaitForInputIdle(pi.hProcess, 10000);
        ::SetForegroundWindow(hwndFrame);
        ::Sleep(1500);   // the first paint of every part
        ::SendMessageTimeoutW(hwndFrame, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
        rcFrame = WindowRect(hwndFrame);
        // A maximized frame reaches past the screen's edges, which the screen cannot give.
        RECT rcScreen = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}, rcShot;
        ::IntersectRect(&rcShot, &rcFrame, &rcScreen);
        // Kept for a look at what the user saw; the temporary folder keeps it out of the tree.
        EXPECT_TRUE(FSaveBmp(TempPath() + "menuapp_frame.bmp", rcShot));
        // Menus live in their process: the bar is found by its place, one menu line above the
        // client area.
        fMenu = ::GetMenu(hwndFrame) != nullptr;
        POINT pt = {0, 0};
        ::ClientToScreen(hwndFrame, &pt);
        ::GetClientRect(hwndFrame, &rcClient);
        ::OffsetRect(&rcClient, pt.x, pt.y);
        rcBar = {rcClient.left, rcClient.top - ::GetSystemMetrics(SM_CYMENU), rcClient.right, rcClient.top};
        RECT rcAbove = rcBar;
        ::OffsetRect(&rcAbove, 0, -::GetSystemMetrics(SM_CYMENU) / 2);
        cAboveInk = CForeground(ScreenPixels({rcAbove.left, rcAbove.top, rcAbove.right, rcBar.top}));
        cBarInk = CForeground(ScreenPixels(rcBar));
        HWND hwndRebar = ::FindWindowExW(hwndFrame, nullptr, L"cor_Rebar", nullptr);
        HWND hwndMdi = ::FindWindowExW(hwndFrame, nullptr, L"MDIClient", nullptr);
        if (hwndRebar && ::IsWindowVisible(hwndRebar)) {
            rcRebar = WindowRect(hwndRebar);
            HWND hwndBands = ::GetWindow(hwndRebar, GW_CHILD);
            for (HWND h = hwndBands ? ::GetWindow(hwndBands, GW_CHILD) : nullptr; h; h = ::GetWindow(h, GW_HWNDNEXT)) {
                if (!::IsWindowVisible(h))
                    continue;
                ++cToolbars;
                rgToolbarInk.push_back(CForeground(ScreenPixels(WindowRect(h))));
            }
        }
        if (hwndMdi)
            rcMdi = WindowRect(hwndMdi);

        ::SetForegroundWindow(hwndFrame);
        SendVk(VK_MENU, false);
        SendVk('F', false);
        SendVk('F', true);
        SendVk(VK_MENU, true);
        for (DWORD t0 = ::GetTickCount(); !fPopup && ::GetTickCount() - t0 < 5000; ::Sleep(50))
            fPopup = HwndPopupMenuOf(pi.dwProcessId) != nullptr;
        for (int i = 0; i < 3; ++i) {
            SendVk(VK_ESCAPE, false);
            SendVk(VK_ESCAPE, true);
            ::Sleep(100);
        }
        ::PostMessageW(hwndFrame, WM_CLOSE, 0, 0);
        ::WaitForSingleObject(pi.hProcess, 30000);
    }
    if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
        ::TerminateProcess(pi.hProcess, 99);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    ClearAppDirs();

    ASSERT_NE(hwndFrame, nullptr);
    EXPECT_TRUE(fMenu);
    // A menu-bar-high strip between the caption and the client area, with its names drawn.
    EXPECT_GT(rcBar.top, rcFrame.top + ::GetSystemMetrics(SM_CYCAPTION));
    EXPECT_GT(cBarInk, 50);
    (void)cAboveInk;
    EXPECT_TRUE(fPopup);
    // The rebar spans the client area's width above the MDI client; each toolbar shows buttons.
    EXPECT_EQ(rcRebar.left, rcClient.left);
    EXPECT_EQ(rcRebar.right, rcClient.right);
    EXPECT_GT(rcRebar.bottom, rcRebar.top);
    EXPECT_LE(rcRebar.bottom, rcMdi.top);
    EXPECT_GE(cToolbars, 10);
    for (size_t i = 0; i < rgToolbarInk.size(); ++i)
        EXPECT_GT(rgToolbarInk[i], 20) << "toolbar " << i;
}
