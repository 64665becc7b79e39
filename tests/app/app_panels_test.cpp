// app_panels_test.cpp: the Window List and the window tabs in the real corlith4, driven by posted
// commands and real key input: three files open, "Activate Window List" shows the floating panel
// with a row per window and the focus in its filter, a typed name and Enter bring that window to
// the front, the panel shown again and its caption dragged to the work area's left edge docks it,
// and "Window Tabs" hides and shows the strip. With COR_SHOT_DIR set, the screen is
// kept there as bitmaps at each step.
#include "appfixture.h"
#include <cstdio>

namespace {

constexpr int cmdActivateWindowList = 636, cmdWindowTabs = 736;

void TypeText(const wchar_t* wsz)
{
    std::vector<INPUT> v;
    for (const wchar_t* p = wsz; *p; ++p)
        for (bool fUp : {false, true}) {
            INPUT in = {};
            in.type = INPUT_KEYBOARD;
            in.ki.wScan = *p;
            in.ki.dwFlags = KEYEVENTF_UNICODE | (fUp ? KEYEVENTF_KEYUP : 0);
            v.push_back(in);
        }
    ::SendInput((UINT)v.size(), v.data(), sizeof(INPUT));
}

void PressKey(WORD vk)
{
    INPUT rg[2] = {};
    rg[0].type = rg[1].type = INPUT_KEYBOARD;
    rg[0].ki.wVk = rg[1].ki.wVk = vk;
    rg[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, rg, sizeof(INPUT));
}

void InputMoveTo(POINT pt)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = ::MulDiv(pt.x, 65536, ::GetSystemMetrics(SM_CXSCREEN)) + 1;
    in.mi.dy = ::MulDiv(pt.y, 65536, ::GetSystemMetrics(SM_CYSCREEN)) + 1;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &in, sizeof in);
}

void InputButton(DWORD flags)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    ::SendInput(1, &in, sizeof in);
}

// A press at from, moves in steps to to, and the release there, paced as a hand would.
void DragMouse(POINT from, POINT to)
{
    InputMoveTo(from);
    ::Sleep(100);
    InputButton(MOUSEEVENTF_LEFTDOWN);
    ::Sleep(150);
    const int n = 10;
    for (int k = 1; k <= n; ++k) {
        InputMoveTo(POINT{from.x + (to.x - from.x) * k / n, from.y + (to.y - from.y) * k / n});
        ::Sleep(50);
    }
    ::Sleep(200);
    InputButton(MOUSEEVENTF_LEFTUP);
    ::Sleep(100);
}

std::string ActiveSwCaption(HWND hwndClient)
{
    HWND hwnd = (HWND)::SendMessageW(hwndClient, WM_MDIGETACTIVE, 0, 0);
    wchar_t wsz[300] = L"";
    if (hwnd)
        ::GetWindowTextW(hwnd, wsz, 300);
    return Utf8FromWsz(wsz);
}

class AppPanelsTest : public AppTest {};

TEST_F(AppPanelsTest, TheWindowListActivatesAWindowByNameAndTheWindowTabsStripHidesAndShows)
{
    dir.Make("c.c", "int c;\r\n");
    App app;
    ASSERT_TRUE(app.FStart("a.c b.c c.c", dir.Path()));
    HWND hwnd = app.HwndWaitFrame();
    ASSERT_NE(hwnd, nullptr);
    HWND hwndClient = ::FindWindowExW(hwnd, nullptr, L"MDIClient", nullptr);
    ASSERT_NE(hwndClient, nullptr);
    auto cWindows = [&] {
        int c = 0;
        for (HWND h = ::FindWindowExW(hwndClient, nullptr, L"cor_Sw", nullptr); h;
             h = ::FindWindowExW(hwndClient, h, L"cor_Sw", nullptr))
            ++c;
        return c;
    };
    ASSERT_TRUE(FWaitFor([&] { return cWindows() == 3; }));
    ASSERT_EQ(ActiveSwCaption(hwndClient), "c.c");
    HWND hwndTabs = ::FindWindowExW(hwnd, nullptr, L"cor_wintabs", nullptr);
    ASSERT_NE(hwndTabs, nullptr);
    EXPECT_TRUE(::IsWindowVisible(hwndTabs));
    ::SetForegroundWindow(hwnd);
    ::Sleep(500);
    KeepScreen("wintabs");

    // "Activate Window List": the floating panel, one row per window, the focus in its filter.
    ::PostMessageW(hwnd, WM_COMMAND, cmdActivateWindowList, 0);
    HWND hwndHost = nullptr;
    ASSERT_TRUE(FWaitFor([&] { return (hwndHost = HwndOfProcess(app.Pid(), L"cor_deskpalhost")) != nullptr; }));
    HWND hwndList = nullptr, hwndFilter = nullptr;
    ASSERT_TRUE(FWaitFor([&] {
        hwndList = HwndDescendant(hwndHost, "cor_Listbox");
        hwndFilter = HwndDescendant(hwndHost, "cor_editbox");
        return hwndList && hwndFilter && ::SendMessageW(hwndList, LB_GETCOUNT, 0, 0) == 3;
    }));
    EXPECT_EQ(::SendMessageW(hwndList, LB_GETCURSEL, 0, 0), 0);   // the active window's row
    EXPECT_TRUE(FWaitFor([&] { return HwndFocusOf(hwnd) == hwndFilter; }));
    ::Sleep(300);
    KeepScreen("winlist");

    // The second row's name, typed, and Enter: its window comes to the front, the panel goes.
    TypeText(L"b.c");
    wchar_t wszFilter[64] = L"";
    EXPECT_TRUE(FWaitFor([&] {
        ::SendMessageW(hwndFilter, WM_GETTEXT, 64, (LPARAM)wszFilter);
        return Utf8FromWsz(wszFilter) == "b.c";
    })) << Utf8FromWsz(wszFilter);
    ::Sleep(300);
    KeepScreen("winlist-typed");
    EXPECT_EQ(::SendMessageW(hwndList, LB_GETCURSEL, 0, 0), 1) << ::SendMessageW(hwndList, LB_GETCOUNT, 0, 0);
    PressKey(VK_RETURN);
    EXPECT_TRUE(FWaitFor([&] { return ActiveSwCaption(hwndClient) == "b.c"; })) << ActiveSwCaption(hwndClient);
    EXPECT_TRUE(FWaitFor([&] { return !::IsWindowVisible(hwndHost); }));
    EXPECT_EQ(cWindows(), 3);

    // Shown again (and active: Wine raises the frame over an owned window when the frame is
    // activated), the floating panel's caption dragged to the work area's left edge docks it in a
    // zone there: the host becomes the zone's child and the source windows move over.
    ::PostMessageW(hwnd, WM_COMMAND, cmdActivateWindowList, 0);
    ASSERT_TRUE(FWaitFor([&] { return ::IsWindowVisible(hwndHost) != 0 && HwndFocusOf(hwnd) == hwndFilter; }));
    ::Sleep(400);
    RECT rcMdiFloating;
    ::GetWindowRect(hwndClient, &rcMdiFloating);
    POINT ptCaption = {30, 6};
    ::ClientToScreen(hwndHost, &ptCaption);
    EXPECT_EQ(::WindowFromPoint(ptCaption), hwndHost) << ClassOf(::WindowFromPoint(ptCaption)) << " "
                                                      << ClassOf(::GetParent(::WindowFromPoint(ptCaption)));
    DragMouse(ptCaption, POINT{rcMdiFloating.left + 2, (rcMdiFloating.top + rcMdiFloating.bottom) / 2});
    EXPECT_TRUE(FWaitFor([&] { return ClassOf(::GetParent(hwndHost)) == "cor_dockzone"; }))
        << ClassOf(::GetParent(hwndHost));
    EXPECT_TRUE(::IsWindowVisible(hwndHost));
    RECT rcMdiDocked, rcHost;
    EXPECT_TRUE(FWaitFor([&] {
        ::GetWindowRect(hwndClient, &rcMdiDocked);
        return rcMdiDocked.left > rcMdiFloating.left;
    }));
    ::GetWindowRect(hwndHost, &rcHost);
    EXPECT_LE(rcHost.right, rcMdiDocked.left);
    EXPECT_EQ(::SendMessageW(hwndList, LB_GETCOUNT, 0, 0), 3);
    ::Sleep(400);
    KeepScreen("winlist-docked");

    // "Window Tabs" hides the strip (the MDI client moves up into it) and shows it again.
    RECT rcMdiShown;
    ::GetWindowRect(hwndClient, &rcMdiShown);
    for (bool fShown : {false, true}) {
        ::PostMessageW(hwnd, WM_COMMAND, cmdWindowTabs, 0);
        EXPECT_TRUE(FWaitFor([&] { return (::IsWindowVisible(hwndTabs) != 0) == fShown; }));
        ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
        RECT rcMdi;
        ::GetWindowRect(hwndClient, &rcMdi);
        if (fShown)
            EXPECT_EQ(rcMdi.top, rcMdiShown.top);
        else
            EXPECT_LT(rcMdi.top, rcMdiShown.top);
    }
    ::Sleep(300);
    KeepScreen("wintabs-again");
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitExit(), 0);
}

}  // namespace
