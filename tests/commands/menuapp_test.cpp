// The built corlith4 on fresh settings with a file open: a screenshot of its frame is kept, the
// menu bar shows its menus, Alt+F typed through the system's input opens the File menu, and the
// main rebar spans the frame above the MDI client with its toolbars drawn.
#include <gtest/gtest.h>
#include <windows.h>
#include "testutil.h"
#include "apprun.h"
#include <map>
#include <string>
#include <vector>

namespace {

const wchar_t wszAppPaths[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Paths";

// The screen's pixels of a rectangle (screen coordinates), top row first.
std::vector<COLORREF> ScreenPixels(const RECT& rc)
{
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    std::vector<COLORREF> v;
    if (cx <= 0 || cy <= 0)
        return v;
    HDC hdcScreen = ::GetDC(nullptr);
    HDC hdc = ::CreateCompatibleDC(hdcScreen);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = cx;
    bmi.bmiHeader.biHeight = -cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* pvBits = nullptr;
    HBITMAP hbmp = ::CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &pvBits, nullptr, 0);
    HGDIOBJ hold = ::SelectObject(hdc, hbmp);
    ::BitBlt(hdc, 0, 0, cx, cy, hdcScreen, rc.left, rc.top, SRCCOPY);
    ::GdiFlush();
    auto* pu = (const uint32_t*)pvBits;
    for (int i = 0; i < cx * cy; ++i)
        v.push_back(RGB((pu[i] >> 16) & 0xFF, (pu[i] >> 8) & 0xFF, pu[i] & 0xFF));
    ::SelectObject(hdc, hold);
    ::DeleteObject(hbmp);
    ::DeleteDC(hdc);
    ::ReleaseDC(nullptr, hdcScreen);
    return v;
}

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

// The 24-bit BMP file of the screen's rectangle.
bool FSaveBmp(const std::string& path, const RECT& rc)
{
    std::vector<COLORREF> v = ScreenPixels(rc);
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    if (v.empty())
        return false;
    int cbRow = (cx * 3 + 3) & ~3;
    std::string data;
    BITMAPFILEHEADER bf = {};
    BITMAPINFOHEADER bi = {};
    bf.bfType = 0x4D42;
    bf.bfOffBits = sizeof bf + sizeof bi;
    bf.bfSize = bf.bfOffBits + cbRow * cy;
    bi.biSize = sizeof bi;
    bi.biWidth = cx;
    bi.biHeight = cy;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    data.append((const char*)&bf, sizeof bf);
    data.append((const char*)&bi, sizeof bi);
    for (int y = cy - 1; y >= 0; --y) {
        std::string row(cbRow, '\0');
        for (int x = 0; x < cx; ++x) {
            COLORREF cr = v[(size_t)y * cx + x];
            row[x * 3] = (char)GetBValue(cr);
            row[x * 3 + 1] = (char)GetGValue(cr);
            row[x * 3 + 2] = (char)GetRValue(cr);
        }
        data += row;
    }
    return FWriteWholeFile(path, data);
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
    std::wstring wszSettings = WszFromUtf8(settings.Path());
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, wszAppPaths, L"SettingsDir", REG_SZ, wszSettings.c_str(),
                                (DWORD)((wszSettings.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    std::wstring wszData = WszFromUtf8(data.Path());
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, wszAppPaths, L"UserDataDir", REG_SZ, wszData.c_str(),
                                (DWORD)((wszData.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    PROCESS_INFORMATION pi = {};
    DeleteLeftRecoveryFiles();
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
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszAppPaths, L"SettingsDir");
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszAppPaths, L"UserDataDir");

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
