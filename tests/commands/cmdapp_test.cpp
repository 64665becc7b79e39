// The registry and the run path inside the built program: the toolbar image of a command from
// corlith4's own resources, and commands sent to a running corlith4 as WM_COMMAND.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include "testutil.h"
#include "apprun.h"
#include "commands/cmd.h"
#include "toolbox/bmp.h"
#include "toolbox/erc.h"
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The 32-bit pixels of a bitmap, top row first, as COLORREF values.
std::vector<COLORREF> Pixels(HBITMAP hbmp, int* pcx)
{
    BITMAP bm = {};
    std::vector<COLORREF> rg;
    if (!::GetObjectW(hbmp, sizeof bm, &bm))
        return rg;
    std::vector<uint32_t> rgbgr((size_t)bm.bmWidth * bm.bmHeight);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = bm.bmWidth;
    bmi.bmiHeader.biHeight = -bm.bmHeight;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    HDC hdc = ::GetDC(nullptr);
    int c = ::GetDIBits(hdc, hbmp, 0, bm.bmHeight, rgbgr.data(), &bmi, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, hdc);
    if (c != bm.bmHeight)
        return rg;
    for (uint32_t px : rgbgr)
        rg.push_back(RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF));
    *pcx = bm.bmWidth;
    return rg;
}

}  // namespace

TEST(CmdImages, OwnBitmapLoadsOnceWithTheMenuColourBehindIt)
{
    ASSERT_TRUE(InitCmdTable());
    CmdRecord& rec = CommandTable[57];
    ASSERT_STREQ(rec.szImage, "bmpOpen");
    ASSERT_EQ(rec.hbmpCache, nullptr);
    // The test program has no such resource: no image, and nothing kept.
    EXPECT_EQ(GetCmdBitmap(57), nullptr);
    EXPECT_EQ(rec.hbmpCache, nullptr);
    HMODULE hmod = ::LoadLibraryExW(WszFromUtf8(AppExe()).c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(hmod, nullptr) << AppExe();
    SetCmdImageModuleForTest(hmod);
    // The copy in the menu colour cannot be made: still none, and tried again next time.
    SetBmpCreateFailForTest(true);
    EXPECT_EQ(GetCmdBitmap(57), nullptr);
    SetBmpCreateFailForTest(false);
    EXPECT_EQ(rec.hbmpCache, nullptr);
    HBITMAP hbmp = GetCmdBitmap(57);   // tried again, and made this time
    ASSERT_NE(hbmp, nullptr);
    EXPECT_EQ(GetCmdBitmap(57), hbmp);
    CmdInfo info;
    FillCmdInfo(57, &info, nullptr, false, false);
    EXPECT_EQ(info.hbmp, hbmp);

    // The image itself where the resource has ink, the menu colour where it has the mask.
    int cx = 0, cxSource = 0;
    std::vector<COLORREF> rgpx = Pixels(hbmp, &cx);
    HBITMAP hbmpSource = static_cast<HBITMAP>(::LoadImageW(hmod, L"bmpOpen", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(hbmpSource, nullptr);
    std::vector<COLORREF> rgpxSource = Pixels(hbmpSource, &cxSource);
    ::DeleteObject(hbmpSource);
    ASSERT_EQ(rgpx.size(), 256u);
    ASSERT_EQ(rgpxSource.size(), 256u);
    const COLORREF rgbMenu = ::GetSysColor(COLOR_MENU), rgbMask = RGB(255, 0, 255);
    EXPECT_EQ(rgpxSource[0], rgbMask);
    EXPECT_EQ(rgpx[0], rgbMenu);   // a corner of the mask
    int cInk = 0;
    for (size_t i = 0; i < rgpx.size(); ++i) {
        EXPECT_NE(rgpx[i], rgbMask);
        if (rgpxSource[i] == rgbMask) {
            EXPECT_EQ(rgpx[i], rgbMenu) << i;
        } else {
            EXPECT_EQ(rgpx[i], rgpxSource[i]) << i;
            ++cInk;
        }
    }
    EXPECT_GT(cInk, 20);

    ::DeleteObject(rec.hbmpCache);
    rec.hbmpCache = nullptr;
    SetCmdImageModuleForTest(nullptr);
    ::FreeLibrary(hmod);
}

namespace {

const wchar_t wszAppKey[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0";

std::string LogDir()
{
    wchar_t wsz[MAX_PATH];
    ::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, wsz);
    return Utf8FromWsz(wsz) + "\\Corlith 4.0\\Logs\\";
}

// The "command: " lines of the log corlith4 wrote (the one holding its start banner).
std::vector<std::string> AppCommandLines()
{
    std::vector<std::string> lines;
    for (const char* szName : {"COR4.LOG", "COR4-2.LOG", "COR4-3.LOG", "COR4-4.LOG"}) {
        std::string data;
        if (!FReadWholeFile(LogDir() + szName, &data) || data.find("Init: main loop") == std::string::npos)
            continue;
        for (size_t ib = data.find("command: "); ib != std::string::npos; ib = data.find("command: ", ib + 1))
            lines.push_back(data.substr(ib, data.find_first_of("\r\n", ib) - ib));
    }
    return lines;
}

}  // namespace

// Browser Mode posted to the frame runs and is logged; indices that name nothing run nothing
// (no log line, no message box that would keep the program from closing).
TEST(CmdApp, FrameRunsPostedCommandsAndLogsThem)
{
    ASSERT_TRUE(FFileExists(AppExe())) << AppExe();
    // The log this program may hold stays out of the way of the one corlith4 writes.
    CloseLogFile();
    for (const char* szName : {"COR4.LOG", "COR4-2.LOG", "COR4-3.LOG", "COR4-4.LOG"})
        ::DeleteFileW(WszFromUtf8(LogDir() + szName).c_str());
    // A workspace an earlier run left would reopen its files, and a vanished one stops the start
    // with an alert.
    ::DeleteFileW(WszFromUtf8(LogDir() + "..\\global.corwork").c_str());
    DeleteLeftRecoveryFiles();
    std::wstring wszAdvanced = std::wstring(wszAppKey) + L"\\Options\\Advanced";
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, wszAdvanced.c_str(), L"LogCommands", REG_SZ, L"1", 4),
              ERROR_SUCCESS);
    TempDir dir;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(FStartApp("", dir.Path(), &pi));
    HWND hwndFrame = nullptr;
    for (DWORD t0 = ::GetTickCount(); !hwndFrame && ::GetTickCount() - t0 < 30000; ::Sleep(50))
        hwndFrame = HwndAppFrame(pi.dwProcessId);
    DWORD code = 1000;
    if (hwndFrame) {
        ::WaitForInputIdle(pi.hProcess, 5000);
        for (WPARAM id : {772, 4000, 19999})
            ::PostMessageW(hwndFrame, WM_COMMAND, id, 0);
        ::SendMessageTimeoutW(hwndFrame, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
        ::PostMessageW(hwndFrame, WM_CLOSE, 0, 0);
        if (::WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(pi.hProcess, &code);
    }
    EndAppRun(pi);
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszAdvanced.c_str(), L"LogCommands");
    ASSERT_NE(hwndFrame, nullptr);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(AppCommandLines(), (std::vector<std::string>{"command: Browser Mode"}));
}
