// deskfixture.h: what the desk tests share: a frame with its MDI client and the desk over it, a
// tray, test panels that note what reaches them, a panel factory, real input from a worker
// thread while this thread runs the main loop's steps (the desk's pre-translation, then the key
// dispatch), and reading a window's pixels.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/cmd.h"
#include "desk/desk.h"
#include "desk/desklay.h"
#include "desk/traytabs.h"
#include "shell/main.h"
#include "shell/keymap.h"
#include "testframe.h"
#include "testutil.h"
#include "toolbox/cortab.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"

using Desk::Floater;
using Desk::Palette;

// Every test panel's update, in order: its name and the pass's two flags.
inline std::vector<std::string>& UpdateLog()
{
    static std::vector<std::string> log;
    return log;
}

// A panel that notes its commands, activations, updates and settings, and can be told to ask for
// deletion on close, to fail its settings, or to do something while it updates.
class TestPanel : public Palette {
public:
    std::function<void()> onUpdate;
    void Update(bool fAll, bool fIdle) override
    {
        UpdateLog().push_back(std::string(szName) + (fAll ? " all" : "") + (fIdle ? " idle" : ""));
        if (onUpdate)
            onUpdate();
    }
    static int cLive;
    std::vector<int> commands;
    std::vector<int> hostActivations;   // 1 activated, 0 deactivated
    bool fDelete = false;
    bool fLoadOk = true;
    TestPanel() { ++cLive; }
    ~TestPanel() override { --cLive; }
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override
    {
        commands.push_back(id);
        return Palette::OnCommand(code, id, hwndCtl);
    }
    void OnHostActivate(bool fActive) override { hostActivations.push_back(fActive ? 1 : 0); }
    bool FDeleteWhenClosed() override { return fDelete; }
    bool LoadSettings(const XmlNode* pnode) override
    {
        Palette::LoadSettings(pnode);
        return fLoadOk;
    }
};

// A test panel with its window, title and bitmap; null when it cannot be made.
inline TestPanel* NewPanel(const char* szName, const char* szTitle, const char* szBitmap = "bmpShowCNW")
{
    auto p = new (std::nothrow) TestPanel;
    if (!p)
        return nullptr;
    if (!Palette::Create(p, szName, szTitle, 0)) {
        delete p;
        return nullptr;
    }
    if (szBitmap)
        p->SetImage(szBitmap);
    return p;
}

// Makes the test panels a layout names: any name beginning with "Test" (case kept), titled with the
// rest of the name, except those in failLoad, which fail their settings. Every panel made is noted.
class TestFactory : public Desk::PaletteFactory {
public:
    std::set<std::string> failLoad;
    std::vector<std::string> made;
    std::function<void()> onCreate;   // run before each panel is made
    Palette* CreatePanel(const char* szName) override
    {
        if (onCreate)
            onCreate();
        if (strncmp(szName, "Test", 4) != 0)
            return nullptr;
        TestPanel* p = NewPanel(szName, szName + 4);
        if (p) {
            p->fLoadOk = !failLoad.count(szName);
            made.push_back(szName);
        }
        return p;
    }
};

// The main loop's steps for every message: the desk first, then the key dispatch.
inline void PumpLikeMainLoop(int ms)
{
    DWORD tStart = ::GetTickCount();
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (deskMgr.PreTranslateMessage(&msg) || FKeyDispatch(&msg))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(5);
    } while (::GetTickCount() - tStart < (DWORD)ms);
}

// Pumps like the main loop until f() holds or msMax has passed; f()'s last answer.
inline bool FPumpUntil(const std::function<bool()>& f, int msMax = 3000)
{
    DWORD tStart = ::GetTickCount();
    while (!f()) {
        if (::GetTickCount() - tStart >= (DWORD)msMax)
            return false;
        PumpLikeMainLoop(10);
    }
    return true;
}

// Runs script on a worker thread (its SendInput goes to this thread's windows) while this thread
// pumps like the main loop; then pumps msAfter more. False when the script did not end in 10 s.
inline bool FRunInput(const std::function<void()>& script, int msAfter = 300)
{
    HANDLE hDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        script();
        ::SetEvent(hDone);
    });
    DWORD tStart = ::GetTickCount();
    bool fDone = false;
    while (::GetTickCount() - tStart < 10000) {
        DWORD r = ::MsgWaitForMultipleObjects(1, &hDone, FALSE, 20, QS_ALLINPUT);
        PumpLikeMainLoop(0);
        if (r == WAIT_OBJECT_0) {
            fDone = true;
            break;
        }
    }
    worker.join();
    ::CloseHandle(hDone);
    PumpLikeMainLoop(msAfter);
    return fDone;
}

inline void InputKeys(const std::vector<std::pair<WORD, bool>>& keys)
{
    std::vector<INPUT> v;
    for (auto [vk, fDown] : keys) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwFlags = fDown ? 0 : KEYEVENTF_KEYUP;
        v.push_back(in);
    }
    ::SendInput((UINT)v.size(), v.data(), sizeof(INPUT));
}
inline void InputKey(WORD vk) { InputKeys({{vk, true}, {vk, false}}); }
inline void InputChord(WORD vkMod, WORD vk) { InputKeys({{vkMod, true}, {vk, true}, {vk, false}, {vkMod, false}}); }

inline void InputMouse(DWORD flags)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    ::SendInput(1, &in, sizeof in);
}
inline void InputClick(POINT pt, bool fRight = false)
{
    ::SetCursorPos(pt.x, pt.y);
    ::Sleep(30);
    InputMouse(fRight ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
    ::Sleep(30);
    InputMouse(fRight ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
}

inline POINT CentreOf(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

// The window's whole picture (its window DC, frame included) as 32-bit pixels, top row first.
struct WindowPixels {
    int cx = 0, cy = 0;
    std::vector<uint32_t> px;   // 0x00RRGGBB
    COLORREF At(int x, int y) const
    {
        uint32_t v = px[(size_t)y * cx + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
};
inline WindowPixels ReadWindowPixels(HWND hwnd)
{
    WindowPixels wp;
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    wp.cx = rc.right - rc.left, wp.cy = rc.bottom - rc.top;
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), wp.cx, -wp.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* pv = nullptr;
    HDC hdcWin = ::GetWindowDC(hwnd);
    HBITMAP hbmp = ::CreateDIBSection(hdcWin, &bi, DIB_RGB_COLORS, &pv, nullptr, 0);
    HDC hdc = ::CreateCompatibleDC(hdcWin);
    HGDIOBJ old = ::SelectObject(hdc, hbmp);
    ::BitBlt(hdc, 0, 0, wp.cx, wp.cy, hdcWin, 0, 0, SRCCOPY);
    ::GdiFlush();
    wp.px.assign((uint32_t*)pv, (uint32_t*)pv + (size_t)wp.cx * wp.cy);
    ::SelectObject(hdc, old);
    ::DeleteDC(hdc);
    ::DeleteObject(hbmp);
    ::ReleaseDC(hwnd, hdcWin);
    return wp;
}

// The frame's WM_COMMAND identifiers, as the desk sends commands on to it.
inline std::vector<int>& FrameCommands()
{
    static std::vector<int> v;
    return v;
}
inline LRESULT CALLBACK DeskTestFrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_COMMAND)
        FrameCommands().push_back(LOWORD(wp));
    return FrameDefProc(hwnd, hwndMdiClient, msg, wp, lp);
}

class DeskTest : public ::testing::Test {
protected:
    HKEY hkeyOptions = nullptr;
    HWND hwndFrame = nullptr;
    TrayTabs* ptray = nullptr;

    // fTransparent: the "TransparentWindows" value the system set-up reads (layered windows used).
    void SetUpDesk(bool fTransparent)
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CorlithDeskTest");
        hkeyOptions = HkeyCreateSubkey(HKEY_CURRENT_USER, "Software\\CorlithDeskTest\\Options");
        ASSERT_NE(hkeyOptions, nullptr);
        RegWriteInt(hkeyOptions, "TransparentWindows", fTransparent ? 1 : 0);
        ASSERT_TRUE(FInitUtils(hkeyOptions));
        screenSeams = ScreenSeams{};
        ASSERT_TRUE(FInitScreen(hkeyOptions));
        static bool fCommands;
        if (!fCommands) {
            ASSERT_TRUE(InitCmdTable());
            InitKeyMaps();
            fCommands = true;
        }
        SetFrameColorsForTest(true, RGB(212, 208, 200), RGB(0, 0, 0));
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DeskTestFrameProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"cor_desktestframe";
        ::RegisterClassW(&wc);
        hwndFrame = ::CreateWindowExW(0, L"cor_desktestframe", L"frame", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 900, 700,
                                      nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(hwndFrame, nullptr);
        hwndMainFrame = hwndFrame;
        ASSERT_TRUE(MdiCreateClient(hwndFrame, nullptr, -1, 5000));
        ::ShowWindow(hwndFrame, SW_SHOW);
        ::SetForegroundWindow(hwndFrame);
        ASSERT_TRUE(FInitDeskMgr(hwndFrame, hwndMdiClient));
        deskMgr.nextHostNumber = 0;
        deskMgr.fTransparencyOption = false;
        deskMgr.fPanelToolbarBottom = true;
        ptray = TrayTabs::Create();
        ASSERT_NE(ptray, nullptr);
        ResetTrayHintForTest();
        FrameCommands().clear();
        ErcClear();
        PumpLikeMainLoop(30);
    }
    void SetUp() override { SetUpDesk(true); }
    void TearDown() override
    {
        SetHeapFailCountdown(0, 0);
        Desk::SetWindowFailCountForTest(0);
        InputKeys({{VK_CONTROL, false}, {VK_SHIFT, false}, {VK_MENU, false}});
        deskMgr.CloseAllHosts();
        if (hwndFrame)
            DestroyMdiTestFrame(hwndFrame);
        EXPECT_EQ(TrayTabs::Get(), nullptr);
        SetModalStateHook(nullptr);
        SetFrameColorsForTest(false, 0, 0);
        FreeScreen();
        ::RegCloseKey(hkeyOptions);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CorlithDeskTest");
        ReadTerminalSettings(nullptr);
        ErcClear();
    }

    // A shown floating host at rc holding new test panels of these titles (names "Test" + title);
    // the last one is active.
    Floater* HostWith(const std::vector<std::string>& titles, RECT rc = RECT{100, 100, 460, 400})
    {
        Floater* p = Floater::CreateHost(true);
        if (!p)
            return nullptr;
        p->SetRect(&rc, true);
        for (const std::string& t : titles) {
            TestPanel* ppal = NewPanel(("Test" + t).c_str(), t.c_str());
            if (!ppal || !p->AddPanel(ppal, true))
                return nullptr;
        }
        p->ShowHost(true);
        PumpLikeMainLoop(20);
        return p;
    }
    static TestPanel* Panel(Floater* p, int i) { return static_cast<TestPanel*>(p->rgppal[i]); }
    static std::string CaptionTitle(Floater* p) { return p->szCapTitle ? p->szCapTitle : ""; }
};
