// corlith4 run as a user runs it, watched from this process: the frame it shows, the start-up
// stages in its log, a clean close, the saved frame rectangle, "-ub", "-?" and the hand-over to
// a running instance.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include "testutil.h"
#include "apprun.h"
#include "appfixture.h"
#include "project/project.h"
#include "toolbox/filedb.h"
#include "project/projfile.h"
#include "project/projdb.h"
#include "project/projset.h"
#include "shell/main.h"
#include "toolbox/keyinp.h"
#include <algorithm>
#include <cstdlib>
#include <random>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {


TEST_F(AppTest, StartsShowsTheFrameAndClosesLeavingNothingBehind)
{
    App app;
    ASSERT_TRUE(app.FStart("a.c", dir.Path()));
    HWND hwnd = app.HwndWaitFrame();
    ASSERT_NE(hwnd, nullptr);
    wchar_t wszTitle[128];
    ::GetWindowTextW(hwnd, wszTitle, 128);
    EXPECT_EQ(Utf8FromWsz(wszTitle), "(No Project) - Corlith 4.0");
    HWND hwndClient = ::FindWindowExW(hwnd, nullptr, L"MDIClient", nullptr);
    ASSERT_NE(hwndClient, nullptr);
    // The command line's file is shown in a source window of its own.
    HWND hwndSw = HwndWaitSw(hwndClient, 50);
    ASSERT_NE(hwndSw, nullptr);
    wchar_t wszCaption[64];
    ::GetWindowTextW(hwndSw, wszCaption, 64);
    EXPECT_EQ(Utf8FromWsz(wszCaption), "a.c");
    // The MDI client fills the client area down to the tab tray's strip above the status bar.
    HWND hwndStatus = ::FindWindowExW(hwnd, nullptr, L"cor_statusbar", nullptr);
    ASSERT_NE(hwndStatus, nullptr);
    EXPECT_TRUE(::IsWindowVisible(hwndStatus));
    HWND hwndTray = ::FindWindowExW(hwnd, nullptr, L"cor_traytabs", nullptr);
    ASSERT_NE(hwndTray, nullptr);
    EXPECT_TRUE(::IsWindowVisible(hwndTray));
    RECT rcClient, rcMdi, rcStatus, rcTray;
    auto rectIn = [hwnd](HWND h, RECT* prc) {
        ::GetWindowRect(h, prc);
        ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(prc), 2);
    };
    ::GetClientRect(hwnd, &rcClient);
    rectIn(hwndClient, &rcMdi);
    rectIn(hwndStatus, &rcStatus);
    rectIn(hwndTray, &rcTray);
    EXPECT_EQ(rcStatus.bottom, rcClient.bottom);
    EXPECT_GT(rcStatus.bottom, rcStatus.top);
    EXPECT_EQ(rcTray.bottom, rcStatus.top);
    EXPECT_GT(rcTray.bottom, rcTray.top);
    // Between them the four dock zones, empty, are strips of one thickness around the MDI client.
    int s = 0, cZones = 0;
    for (HWND h = nullptr; (h = ::FindWindowExW(hwnd, h, L"cor_dockzone", nullptr)) != nullptr; ++cZones) {
        RECT rcZone;
        rectIn(h, &rcZone);
        int t = std::min(rcZone.right - rcZone.left, rcZone.bottom - rcZone.top);
        EXPECT_TRUE(s == 0 || t == s);
        s = t;
    }
    EXPECT_EQ(cZones, 4);
    EXPECT_GE(s, 3);
    EXPECT_EQ(rcMdi.bottom + s, rcTray.top);
    // "Tab Tray" hides the strip and the MDI client takes it; again, the strip comes back.
    for (bool fShown : {false, true}) {
        ::PostMessageW(hwnd, WM_COMMAND, 810, 0);
        for (int k = 0; k < 100 && (::IsWindowVisible(hwndTray) != 0) != fShown; ++k)
            ::Sleep(50);
        ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
        EXPECT_EQ(::IsWindowVisible(hwndTray) != 0, fShown);
        rectIn(hwndClient, &rcMdi);
        EXPECT_EQ(rcMdi.bottom + s, fShown ? rcTray.top : rcStatus.top);
    }
    // The toolbars' rebar runs along the top; the MDI client takes the rest.
    HWND hwndRebar = ::FindWindowExW(hwnd, nullptr, L"cor_Rebar", nullptr);
    ASSERT_NE(hwndRebar, nullptr);
    EXPECT_TRUE(::IsWindowVisible(hwndRebar));
    RECT rcRebar;
    ::GetWindowRect(hwndRebar, &rcRebar);
    ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&rcRebar), 2);
    EXPECT_EQ(rcRebar.top, rcClient.top);
    EXPECT_EQ(rcRebar.right - rcRebar.left, rcClient.right - rcClient.left);
    EXPECT_GT(rcRebar.bottom, rcClient.top);
    // The window tabs' strip 2 pixels below the rebar, as wide as the frame; the rest below it.
    HWND hwndTabs = ::FindWindowExW(hwnd, nullptr, L"cor_wintabs", nullptr);
    ASSERT_NE(hwndTabs, nullptr);
    EXPECT_TRUE(::IsWindowVisible(hwndTabs));
    RECT rcTabs;
    rectIn(hwndTabs, &rcTabs);
    EXPECT_EQ(rcTabs.top, rcRebar.bottom + 2);
    EXPECT_GT(rcTabs.bottom, rcTabs.top);
    EXPECT_EQ(rcTabs.right - rcTabs.left, rcClient.right - rcClient.left);
    RECT rcBelow = {rcClient.left + s, rcTabs.bottom + s, rcClient.right - s, rcTray.top - s};
    EXPECT_TRUE(::EqualRect(&rcBelow, &rcMdi));
    EXPECT_TRUE(::IsZoomed(hwnd));   // no saved rectangle: maximised

    // While it runs, its swap file is there.
    EXPECT_GT(TempFiles().size(), tempBefore.size());
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitExit(), 0);
    EXPECT_EQ(TempFiles(), tempBefore);

    std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    const char* stages[] = {"Corlith Starting", "Init: heap", "Init: registry 1", "Init: registry 2", "Init: utils",
                            "Init: screen", "Init: environment", "Init: COM begin", "Init: COM end", "CmdLine=",
                            "Init: DeskMgr", "Init: project db", "Init: about", "Init: base project",
                            "Init: cmd line", "Init: loading clips", "Init: AppUpdater", "Init: main loop",
                            "Corlith Shutting Down"};
    int i = 0;
    for (const char* sz : stages) {
        int iNext = IndexOfLine(lines, sz, i);
        EXPECT_GE(iNext, 0) << sz << " missing or out of order";
        if (iNext >= 0)
            i = iNext + 1;
    }
    // The shutdown banner is the last thing written.
    int iShut = IndexOfLine(lines, "Corlith Shutting Down");
    ASSERT_GE(iShut, 0);
    EXPECT_EQ(IndexOfLine(lines, "Corlith Shutting Down", iShut + 1), -1);
    for (int j = iShut + 1; j < (int)lines.size(); ++j)
        EXPECT_TRUE(lines[j].find("Version") == 0 || lines[j].find("Process ID") == 0 || lines[j].find("---") == 0
                    || lines[j].empty())
            << lines[j];

    std::string work;
    ASSERT_TRUE(FReadWholeFile(WorkspacePath(), &work));
    EXPECT_TRUE(FContainsNoCase(work, fileA));
    EXPECT_EQ(RegData(L"WindowShow"), "1");
    EXPECT_NE(RegData(L"WindowRect"), "(missing)");
    for (const wchar_t* wszKey : {L"Data", L"Paths", L"Options", L"Options\\Advanced"}) {
        HKEY hkey;
        std::wstring path = std::wstring(L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\") + wszKey;
        EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &hkey), ERROR_SUCCESS)
            << Utf8FromWsz(wszKey);
        ::RegCloseKey(hkey);
    }
}


// A C file given on the command line is typed by its name, gets its language and shows its
// keywords in their colour; the configuration written at the close keeps the language's name.
TEST_F(AppTest, ACFileOpensInItsLanguageAndShowsKeywordsInTheirColour)
{
    const std::string config = DocumentsDir() + "\\Corlith 4.0\\Settings\\config_all.xml";
    ::DeleteFileW(WszFromUtf8(config).c_str());
    App app;
    ASSERT_TRUE(app.FStart("a.c", dir.Path()));
    HWND hwnd = app.HwndWaitFrame();
    ASSERT_NE(hwnd, nullptr);
    HWND hwndClient = ::FindWindowExW(hwnd, nullptr, L"MDIClient", nullptr);
    ASSERT_NE(hwndClient, nullptr);
    HWND hwndSw = HwndWaitSw(hwndClient, 50);
    ASSERT_NE(hwndSw, nullptr);
    // "int" of "int a;" in the keyword colour of the default sheet.
    int cGreen = 0;
    for (int k = 0; k < 50 && cGreen == 0; ++k) {
        ::Sleep(100);
        cGreen = CPixelsOfColor(hwndSw, RGB(0, 0x80, 0));
    }
    EXPECT_GT(cGreen, 10);
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitExit(), 0);
    std::string xml;
    ASSERT_TRUE(FReadWholeFile(config, &xml));
    size_t ib = xml.find("Name=\"C/C++ Source File\"");
    ASSERT_NE(ib, std::string::npos);
    EXPECT_EQ(xml.find("Language=", ib), xml.find("Language=\"C/C++ Language\"", ib)) << xml.substr(ib, 200);
}

// The Base project is made at a start that finds no row for it in the project list, with a copy
// of the macro file shipped beside the program; a later start leaves it alone.
TEST_F(AppTest, AStartWithoutTheBaseProjectMakesItOnceWithTheShippedMacroFile)
{
    std::string projects = DocumentsDir() + "\\Corlith 4.0\\Projects";
    std::wstring wszBase = WszFromUtf8(projects + "\\Base") + L'\0';   // double-terminated for the shell
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = wszBase.c_str();
    op.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&op);
    ::DeleteFileW(WszFromUtf8(projects + "\\project_list.cordb").c_str());
    std::string exe = AppExe();
    std::string shipped = exe.substr(0, exe.find_last_of('\\')) + "\\utils.em";
    const std::string macro = "macro Hello()\r\n{\r\n}\r\n";
    ASSERT_TRUE(FWriteWholeFile(shipped, macro));
    std::string copy = projects + "\\Base\\utils.em";
    for (int round = 0; round < 2; ++round) {
        App app;
        ASSERT_TRUE(app.FStart("", dir.Path()));
        HWND hwnd = app.HwndWaitFrame();
        ASSERT_NE(hwnd, nullptr);
        wchar_t wszTitle[128];
        ::GetWindowTextW(hwnd, wszTitle, 128);
        EXPECT_EQ(Utf8FromWsz(wszTitle), "(No Project) - Corlith 4.0") << "the Base project never becomes current";
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(app.WaitExit(), 0);
        if (round == 0) {
            EXPECT_TRUE(FFileExists(projects + "\\Base\\Base.corproj"));
            std::string got;
            EXPECT_TRUE(FReadWholeFile(copy, &got));
            EXPECT_EQ(got, macro);
            ::DeleteFileW(WszFromUtf8(copy).c_str());
        } else {
            EXPECT_FALSE(FFileExists(copy)) << "the second start made the Base project again";
        }
    }
    ::DeleteFileW(WszFromUtf8(shipped).c_str());
}

// The program's resources: its icon and the bitmap of every toolbar button in the band table.
TEST(AppResources, IconAndEveryBandBitmapLoad)
{
    HMODULE hmod = ::LoadLibraryExW(WszFromUtf8(AppExe()).c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(hmod, nullptr);
    HICON hicon = (HICON)::LoadImageW(hmod, L"$iconApp", IMAGE_ICON, 32, 32, 0);
    EXPECT_NE(hicon, nullptr);
    if (hicon)
        ::DestroyIcon(hicon);
    int cLoaded = 0;
    for (int i = 0; i < cToolbarBands; ++i)
        for (const ToolbarButton* pb = ToolbarBands[i].rgbtn; pb && pb->kind; ++pb) {
            if (pb->kind == 9)
                continue;
            HBITMAP hbmp = (HBITMAP)::LoadImageW(hmod, WszFromUtf8(pb->szBitmap).c_str(), IMAGE_BITMAP, 0, 0, 0);
            EXPECT_NE(hbmp, nullptr) << pb->szBitmap;
            BITMAP bm = {};
            if (hbmp && ::GetObjectW(hbmp, sizeof bm, &bm)) {
                EXPECT_EQ(bm.bmWidth, 16) << pb->szBitmap;
                EXPECT_EQ(bm.bmHeight, 16) << pb->szBitmap;
                ++cLoaded;
            }
            if (hbmp)
                ::DeleteObject(hbmp);
        }
    EXPECT_EQ(cLoaded, 64);
    ::FreeLibrary(hmod);
}

TEST_F(AppTest, TheLastNormalRectangleIsKeptForTheNextStart)
{
    SetRegData(L"WindowRect", "100, 120, 700, 620");
    SetRegData(L"WindowShow", "0");
    {
        App app;
        ASSERT_TRUE(app.FStart("", dir.Path()));
        HWND hwnd = app.HwndWaitFrame();
        ASSERT_NE(hwnd, nullptr);
        EXPECT_FALSE(::IsZoomed(hwnd));
        RECT rc;
        ::GetWindowRect(hwnd, &rc);
        EXPECT_EQ(rc.left, 100);
        EXPECT_EQ(rc.top, 120);
        EXPECT_EQ(rc.right, 700);
        EXPECT_EQ(rc.bottom, 620);
        ::SetWindowPos(hwnd, nullptr, 150, 160, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
        // Maximised at close: the normal rectangle stays the one saved.
        ::ShowWindow(hwnd, SW_MAXIMIZE);
        ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(app.WaitExit(), 0);
    }
    EXPECT_EQ(RegData(L"WindowRect"), "150, 160, 650, 560");
    EXPECT_EQ(RegData(L"WindowShow"), "1");
}

TEST_F(AppTest, UnattendedRunClosesByItselfAndKeepsARecoveryFile)
{
    {
        App app;
        ASSERT_TRUE(app.FStart("-ub a.c", dir.Path()));
        EXPECT_EQ(app.WaitExit(), 0);
        EXPECT_EQ(TempFiles(), tempBefore);
        std::vector<std::string> lines = LogLines();
        EXPECT_GE(IndexOfLine(lines, "Corlith Shutting Down"), 0);
        std::string work;
        ASSERT_TRUE(FReadWholeFile(WorkspacePath(), &work));
        EXPECT_TRUE(FContainsNoCase(work, fileA));
    }
    // Beside another run's recovery file: nothing is recovered, the file stays.
    std::string recovery = TempPath() + "apptest.cor_recovery";
    ASSERT_TRUE(FWriteWholeFile(recovery, "not a real recovery file"));
    {
        App app;
        ASSERT_TRUE(app.FStart("-ub a.c", dir.Path()));
        EXPECT_EQ(app.WaitExit(), 0);
    }
    EXPECT_TRUE(FFileExists(recovery));
    std::set<std::string> after = TempFiles();
    after.erase("apptest.cor_recovery");
    EXPECT_EQ(after, tempBefore);
    ::DeleteFileW(WszFromUtf8(recovery).c_str());
}

// A configuration file that does not read is reported and left as it was: the run goes on with
// the defaults and saves nothing over it, at idle time or at the close.
TEST_F(AppTest, AMalformedConfigurationIsLeftAsItWasWithAWarning)
{
    std::string settings = DocumentsDir() + "\\Corlith 4.0\\Settings";
    // Run alone, no earlier start has made the folders.
    ::CreateDirectoryW(WszFromUtf8(DocumentsDir() + "\\Corlith 4.0").c_str(), nullptr);
    ::CreateDirectoryW(WszFromUtf8(settings).c_str(), nullptr);
    std::string all = settings + "\\config_all.xml";
    ::DeleteFileW(WszFromUtf8(settings + "\\config_master.xml").c_str());
    const std::string malformed = "<?xml version=\"1.0\"?>\r\n<CorlithConfiguration AppVer=\"4.00.0113\" "
                                  "AppVerMinReader=\"4.00.0032\"><GeneralPreferences SaveRecovery";
    ASSERT_TRUE(FWriteWholeFile(all, malformed));
    {
        App app;
        ASSERT_TRUE(app.FStart("-ub a.c", dir.Path()));
        EXPECT_EQ(app.WaitExit(), 0);
    }
    std::vector<std::string> lines = LogLines();
    EXPECT_GE(IndexOfLine(lines, "cannot load configuration"), 0);
    int iWarn = IndexOfLine(lines, "not saved over");
    ASSERT_GE(iWarn, 0);
    EXPECT_TRUE(FContainsNoCase(lines[iWarn], all)) << lines[iWarn];
    std::string after;
    ASSERT_TRUE(FReadWholeFile(all, &after));
    EXPECT_EQ(after, malformed);
    EXPECT_TRUE(FFileExists(settings + "\\config_master.xml"));
    ::DeleteFileW(WszFromUtf8(all).c_str());
}

TEST_F(AppTest, HelpOptionExitsWithoutEverShowingAFrame)
{
    App app;
    ASSERT_TRUE(app.FStart("-?", dir.Path()));
    bool fSeen = false;
    EXPECT_EQ(app.WaitExit(30000, &fSeen), 0);
    EXPECT_FALSE(fSeen);
    EXPECT_EQ(TempFiles(), tempBefore);
}

TEST_F(AppTest, SecondInstanceHandsFilesOverUnlessToldNotTo)
{
    App first;
    ASSERT_TRUE(first.FStart("a.c", dir.Path()));
    HWND hwnd = first.HwndWaitFrame();
    ASSERT_NE(hwnd, nullptr);
    {
        App second;
        ASSERT_TRUE(second.FStart("b.c", dir.Path()));
        bool fSeen = false;
        EXPECT_EQ(second.WaitExit(30000, &fSeen), 0);
        EXPECT_FALSE(fSeen);
    }
    {
        App other;
        ASSERT_TRUE(other.FStart("-ni b.c", dir.Path()));
        HWND hwndOther = other.HwndWaitFrame();
        ASSERT_NE(hwndOther, nullptr);
        EXPECT_NE(hwndOther, hwnd);
        ::PostMessageW(hwndOther, WM_CLOSE, 0, 0);
        EXPECT_EQ(other.WaitExit(), 0);
    }
    // A hand-over from a window of this test program is dropped.
    std::string dropped = dir.Make("dropped.c", "x\r\n");
    HWND hwndMine = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hwndMine, nullptr);
    EXPECT_EQ(SendHandOver(hwnd, hwndMine, dir.Path().c_str(), "x.exe dropped.c"), handOverDropped);
    ::DestroyWindow(hwndMine);
    // The frame has had its idle pass for the handed-over b.c once it answers again.
    ::Sleep(500);
    ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.WaitExit(), 0);

    std::vector<std::string> lines = LogLines();
    EXPECT_GE(IndexOfLine(LogLines("COR4-2.LOG"), "Sending command line: "), 0);
    EXPECT_GE(IndexOfLine(lines, "Command line from another program dropped"), 0);
    std::string work;
    ASSERT_TRUE(FReadWholeFile(WorkspacePath(), &work));
    EXPECT_TRUE(FContainsNoCase(work, fileA));
    EXPECT_TRUE(FContainsNoCase(work, fileB));
    EXPECT_FALSE(FContainsNoCase(work, dropped));
}

// The handed-over line is logged and applied by the running instance, which comes to the front;
// a start-up directory holding ";" arrives whole.
TEST_F(AppTest, AHandedOverLineIsHandledWholeAndBringsTheFrameToTheFront)
{
    std::string semi = dir.Path() + "\\x;y";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(semi).c_str(), nullptr));
    std::string fileC = semi + "\\c.c";
    ASSERT_TRUE(FWriteWholeFile(fileC, "int c;\r\n"));
    App first;
    ASSERT_TRUE(first.FStart("a.c", dir.Path()));
    HWND hwnd = first.HwndWaitFrame();
    ASSERT_NE(hwnd, nullptr);
    // Something else in front first.
    HWND hwndOther = ::CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                       nullptr, nullptr, nullptr, nullptr);
    ::SetForegroundWindow(hwndOther);
    // A line far past 510 bytes keeps its last word.
    std::string fileLong = dir.Make(std::string(120, 'l') + ".c", "int l;\r\n");
    std::string lineLong;
    for (int i = 0; i < 150; ++i)
        lineLong += "a.c ";
    lineLong += std::string(120, 'l') + ".c";
    const std::pair<std::string, std::string> runs[] = {{"b.c", dir.Path()}, {"c.c", semi}, {lineLong, dir.Path()}};
    for (const auto& run : runs) {
        App second;
        ASSERT_TRUE(second.FStart(run.first, run.second));
        EXPECT_EQ(second.WaitExit(), 0);
    }
    bool fFront = false;
    for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 10000 && !fFront; ::Sleep(50)) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&msg);
        fFront = ::GetForegroundWindow() == hwnd;
    }
    EXPECT_TRUE(fFront) << "the frame came to the front";
    ::DestroyWindow(hwndOther);
    ::Sleep(500);
    ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.WaitExit(), 0);
    std::vector<std::string> lines = LogLines();
    int iB = IndexOfLine(lines, "Handling external command request: ");
    ASSERT_GE(iB, 0);
    EXPECT_NE(lines[iB].find("b.c"), std::string::npos) << lines[iB];
    int iC = IndexOfLine(lines, "Handling external command request: ", iB + 1);
    ASSERT_GE(iC, 0);
    EXPECT_NE(lines[iC].find("c.c"), std::string::npos) << lines[iC];
    std::string work;
    ASSERT_TRUE(FReadWholeFile(WorkspacePath(), &work));
    EXPECT_TRUE(FContainsNoCase(work, fileB));
    EXPECT_TRUE(FContainsNoCase(work, fileC)) << "opened from the directory holding \";\"";
    EXPECT_TRUE(FContainsNoCase(work, fileLong)) << "the last word of a long line";
}

// Makes the window current, goes to the top of its file, types ch there and saves (Ctrl+S), each
// key as the main loop hands it to the window.
void TypeAtTopAndSave(HWND hwndFrame, HWND hwndSw, wchar_t ch)
{
    HWND hwndClient = ::FindWindowExW(hwndFrame, nullptr, L"MDIClient", nullptr);
    ::SendMessageTimeoutW(hwndClient, WM_MDIACTIVATE, (WPARAM)hwndSw, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    for (KeyCode kc : {kcCtrl | kcNonChar | VK_HOME, (KeyCode)ch, kcCtrl | 'S'})
        ::SendMessageTimeoutW(hwndSw, msgCommandKey, kc, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
}

// Files named on the command line are read as their first bytes say, so typing and saving keeps
// their encoding and mark; reopened from the workspace at the next start, they are read so again.
TEST_F(AppTest, CommandLineFilesKeepTheirEncodingThroughTypingAndSaving)
{
    const std::string u16Name = "u16.txt", u8Name = "u8.txt";
    const std::string u16 = dir.Make(u16Name, std::string("\xFF\xFE\x2D\x4E\x87\x65\r\0\n\0", 10));   // "中文"
    const std::string u8 = dir.Make(u8Name, "\xE4\xB8\xAD\xE6\x96\x87\r\n");
    const struct {
        std::string args;
        wchar_t ch;   // typed at the top of each file
        std::string u16After, u8After;
    } runs[] = {
        {"u16.txt u8.txt", L'\u00E9', std::string("\xFF\xFE\xE9\0\x2D\x4E\x87\x65\r\0\n\0", 12),
         "\xC3\xA9\xE4\xB8\xAD\xE6\x96\x87\r\n"},
        {"", L'\u00DF', std::string("\xFF\xFE\xDF\0\xE9\0\x2D\x4E\x87\x65\r\0\n\0", 14),
         "\xC3\x9F\xC3\xA9\xE4\xB8\xAD\xE6\x96\x87\r\n"},
    };
    for (const auto& run : runs) {
        App app;
        ASSERT_TRUE(app.FStart(run.args, dir.Path()));
        HWND hwnd = app.HwndWaitFrame();
        ASSERT_NE(hwnd, nullptr) << run.args;
        for (const std::string* pname : {&u16Name, &u8Name}) {
            HWND hwndSw = HwndSourceWindow(hwnd, pname->c_str());
            ASSERT_NE(hwndSw, nullptr) << *pname << " in the run of \"" << run.args << "\"";
            TypeAtTopAndSave(hwnd, hwndSw, run.ch);
        }
        ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(app.WaitExit(), 0);
        std::string got16, got8;
        ASSERT_TRUE(FReadWholeFile(u16, &got16));
        ASSERT_TRUE(FReadWholeFile(u8, &got8));
        EXPECT_EQ(got16, run.u16After) << "run of \"" << run.args << "\"";
        EXPECT_EQ(got8, run.u8After) << "run of \"" << run.args << "\"";
    }
}

// A default encoding in the configuration that the system cannot convert is refused as it is read
// (the log says so) and plain files open all the same.
TEST_F(AppTest, ABadStoredDefaultEncodingIsRefusedAndFilesStillOpen)
{
    std::string settings = DocumentsDir() + "\\Corlith 4.0\\Settings";
    ::CreateDirectoryW(WszFromUtf8(DocumentsDir() + "\\Corlith 4.0").c_str(), nullptr);
    ::CreateDirectoryW(WszFromUtf8(settings).c_str(), nullptr);
    std::string all = settings + "\\config_all.xml";
    ::DeleteFileW(WszFromUtf8(settings + "\\config_master.xml").c_str());
    ASSERT_TRUE(FWriteWholeFile(all, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CorlithConfiguration "
                                     "AppVer=\"4.00.0113\" AppVerMinReader=\"4.00.0032\"><FilePreferences "
                                     "DefaultEncoding=\"99999\"/></CorlithConfiguration>\r\n"));
    {
        App app;
        ASSERT_TRUE(app.FStart("a.c", dir.Path()));
        HWND hwnd = app.HwndWaitFrame();
        ASSERT_NE(hwnd, nullptr);
        EXPECT_NE(HwndSourceWindow(hwnd, "a.c"), nullptr) << "a.c did not open";
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(app.WaitExit(), 0);
    }
    std::vector<std::string> lines = LogLines();
    int i = IndexOfLine(lines, "Setting refused in ");
    ASSERT_GE(i, 0);
    EXPECT_TRUE(FContainsNoCase(lines[i], all + ": FilePreferences DefaultEncoding=\"99999\"; it stays 65001"))
        << lines[i];
    ::DeleteFileW(WszFromUtf8(all).c_str());
}

// ---- Instances started together ----

// Runs per count of instances (COR_TOGETHER_RUNS sets it for a longer run by hand).
int CTogetherRuns()
{
    const char* sz = getenv("COR_TOGETHER_RUNS");
    return sz && atoi(sz) > 0 ? atoi(sz) : 3;
}

// Instances started at once, each with a file of its own, as a file manager opens a selection:
// once all but one have gone, one frame holds every file once.
TEST_F(AppTest, InstancesStartedTogetherEndInOneFrameHoldingEveryFile)
{
    const int cRuns = CTogetherRuns();
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        char sz[32];
        snprintf(sz, sizeof sz, "together%02d.c", i);
        names.push_back(sz);
        dir.Make(sz, "int t;\r\n");
    }
    for (int cProcs : {6, 12}) {
        const std::vector<std::string> want(names.begin(), names.begin() + cProcs);
        for (int run = 0; run < cRuns; ++run) {
            SCOPED_TRACE(testing::Message() << cProcs << " instances, run " << run);
            ::DeleteFileW(WszFromUtf8(WorkspacePath()).c_str());
            std::vector<std::unique_ptr<App>> apps;
            for (int i = 0; i < cProcs; ++i) {
                apps.push_back(std::make_unique<App>());
                ASSERT_TRUE(apps.back()->FStart(want[i], dir.Path())) << ::GetLastError();
            }
            // Settled: every instance has either gone or shows its frame.
            int cLeft = cProcs;
            for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 60000; ::Sleep(100)) {
                int cSettled = 0;
                cLeft = 0;
                for (const auto& app : apps) {
                    bool fGone = app->FEnded();
                    cLeft += !fGone;
                    cSettled += fGone || app->HwndFrame();
                }
                if (cSettled == cProcs)
                    break;
            }
            std::vector<HWND> frames = VisibleFrames();
            EXPECT_EQ(cLeft, 1);
            EXPECT_EQ(frames.size(), 1u);
            if (frames.size() == 1) {
                std::vector<std::string> captions = SourceCaptionsAwaiting(frames[0], want);
                EXPECT_EQ(captions, want);
            }
            for (HWND hwnd : frames)
                ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
            for (const auto& app : apps)
                EXPECT_EQ(app->WaitExit(), 0);
        }
    }
}

// A file handed over while the frame's close asks about unsaved files is not taken by the closing
// instance, which could lose it: the second instance shows it in a frame of its own at once, and
// whatever the close's answer the first never opens it.
TEST_F(AppTest, AFileHandedOverWhileTheFrameClosesOpensInAFrameOfItsOwn)
{
    for (bool fCancel : {true, false}) {
        SCOPED_TRACE(fCancel ? "close cancelled" : "close goes ahead");
        ::DeleteFileW(WszFromUtf8(WorkspacePath()).c_str());
        App first;
        ASSERT_TRUE(first.FStart("a.c", dir.Path()));
        HWND hwnd = first.HwndWaitFrame();
        ASSERT_NE(hwnd, nullptr);
        ASSERT_EQ(SourceCaptionsAwaiting(hwnd, {"a.c"}), std::vector<std::string>{"a.c"});
        HWND hwndClient = ::FindWindowExW(hwnd, nullptr, L"MDIClient", nullptr);
        ::PostMessageW(::FindWindowExW(hwndClient, nullptr, L"cor_Sw", nullptr), WM_CHAR, 'x', 1);
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        DWORD pidFirst = first.Pid();
        HWND hwndDlg = HwndWaitTopWindow(pidFirst, "Save Modified Files");
        ASSERT_NE(hwndDlg, nullptr);

        App second;
        ASSERT_TRUE(second.FStart("b.c", dir.Path()));
        HWND hwndSecond = second.HwndWaitFrame();
        ASSERT_NE(hwndSecond, nullptr) << "the second instance started by itself";
        EXPECT_NE(hwndSecond, hwnd);
        EXPECT_EQ(SourceCaptionsAwaiting(hwndSecond, {"b.c"}), std::vector<std::string>{"b.c"});
        ASSERT_TRUE(FClickDlgButton(hwndDlg, fCancel ? "Cancel" : "Save &None"));
        if (fCancel) {
            ::Sleep(500);
            ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
            EXPECT_EQ(SourceCaptions(hwnd), std::vector<std::string>{"a.c"});
            ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
            hwndDlg = HwndWaitTopWindow(pidFirst, "Save Modified Files");
            ASSERT_NE(hwndDlg, nullptr);
            ASSERT_TRUE(FClickDlgButton(hwndDlg, "Save &None"));
        }
        EXPECT_EQ(first.WaitExit(), 0);
        ::PostMessageW(hwndSecond, WM_CLOSE, 0, 0);
        EXPECT_EQ(second.WaitExit(), 0);
        std::string data;
        ASSERT_TRUE(FReadWholeFile(fileA, &data));
        EXPECT_EQ(data, "int a;\r\n") << "nothing was saved unasked";
        EXPECT_GE(IndexOfLine(LogLines(), "refused: this instance is not running"), 0);
    }
}

}  // namespace

// Last Window in the running editor: Ctrl held over three presses of Ctrl+Tab walks the three
// windows round to the first, and the next single press takes the one used before it.
namespace {

std::string ActiveCaption(HWND hwndClient)
{
    HWND hwnd = (HWND)::SendMessageW(hwndClient, WM_MDIGETACTIVE, 0, 0);
    wchar_t wsz[300] = L"";
    if (hwnd)
        ::GetWindowTextW(hwnd, wsz, 300);
    return Utf8FromWsz(wsz);
}

// Whether the frame's title names the window in front as the frame formats it: a maximised window's
// caption in brackets after the title, none otherwise. Waits up to two seconds for the idle pass.
bool FTitleNamesTheFrontWindow(HWND hwndFrame, HWND hwndClient)
{
    for (int k = 0; k < 40; ++k) {
        HWND hwndFront = (HWND)::SendMessageW(hwndClient, WM_MDIGETACTIVE, 0, 0);
        wchar_t wsz[400] = L"";
        ::GetWindowTextW(hwndFrame, wsz, 400);
        std::string title = Utf8FromWsz(wsz);
        std::string want = "(No Project) - Corlith 4.0";
        if (hwndFront && ::IsZoomed(hwndFront))
            want += " - [" + ActiveCaption(hwndClient) + "]";
        if (hwndFront && title == want)
            return true;
        ::Sleep(50);
    }
    return false;
}

// Ctrl held over the presses, then a pause for the switch to end.
void SendCtrlTabsAndWait(int cTabs)
{
    SendCtrlTabs(cTabs, 400);
    ::Sleep(400);
}

}  // namespace

TEST_F(AppTest, CtrlTabWalksTheWindowsByRecentUseAndTheTitleFollows)
{
    dir.Make("c.c", "int c;\r\n");
    App app;
    ASSERT_TRUE(app.FStart("a.c b.c c.c", dir.Path()));
    HWND hwnd = app.HwndWaitFrame();
    ASSERT_NE(hwnd, nullptr);
    HWND hwndClient = ::FindWindowExW(hwnd, nullptr, L"MDIClient", nullptr);
    ASSERT_NE(hwndClient, nullptr);
    int cWindows = 0;
    for (int k = 0; k < 50 && cWindows < 3; ++k) {
        cWindows = 0;
        for (HWND h = ::FindWindowExW(hwndClient, nullptr, L"cor_Sw", nullptr); h;
             h = ::FindWindowExW(hwndClient, h, L"cor_Sw", nullptr))
            ++cWindows;
        if (cWindows < 3)
            ::Sleep(100);
    }
    ASSERT_EQ(cWindows, 3);
    ::SetForegroundWindow(hwnd);
    ::Sleep(300);
    std::string first = ActiveCaption(hwndClient);
    ASSERT_FALSE(first.empty());
    SendCtrlTabsAndWait(3);
    EXPECT_EQ(ActiveCaption(hwndClient), first);
    SendCtrlTabsAndWait(1);
    std::string second = ActiveCaption(hwndClient);
    EXPECT_NE(second, first);
    SendCtrlTabsAndWait(1);
    EXPECT_EQ(ActiveCaption(hwndClient), first);
    // The frame's title follows the window in front, however it came there.
    EXPECT_EQ(first, "c.c");   // the last file named came to the front at the start
    EXPECT_TRUE(FTitleNamesTheFrontWindow(hwnd, hwndClient));
    SendCtrlTabsAndWait(1);
    EXPECT_EQ(ActiveCaption(hwndClient), second);
    EXPECT_TRUE(FTitleNamesTheFrontWindow(hwnd, hwndClient)) << second;
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitExit(), 0);
}

// The real program killed while it saves a 30 MB file: the file holds its old bytes or its new
// ones, and the next start removes the temporary file the killed save left beside it.
namespace {

std::vector<std::string> FolderNames(const std::string& dir) { return NamesMatching(dir + "\\*"); }

bool FSaveTempIn(const std::string& dir)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(WszFromUtf8(dir + "\\~cor-*.saving").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(h);
    return true;
}

}  // namespace

TEST_F(AppTest, ASaveKilledMidwayLeavesTheOldOrTheNewFileAndTheNextStartCleansUp)
{
    std::string work = dir.Path() + "\\save";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(work).c_str(), nullptr));
    std::string old;
    old.reserve(31u << 20);
    char sz[80];
    for (int i = 0; old.size() < (30u << 20); ++i)
        old.append(sz, snprintf(sz, sizeof sz, "%08d the quick brown fox jumps over the lazy dog\r\n", i));
    const std::string fresh = "X" + old;
    std::string path = work + "\\big.txt";
    std::mt19937 rng(1);
    DWORD msWrite = 0;
    int cMidway = 0;
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(FWriteWholeFile(path, old));
        App app;
        ASSERT_TRUE(app.FStart("big.txt", work));
        HWND hwnd = app.HwndWaitFrame();
        ASSERT_NE(hwnd, nullptr);
        HWND hwndClient = ::FindWindowExW(hwnd, nullptr, L"MDIClient", nullptr);
        HWND hwndSw = HwndWaitSw(hwndClient, 100);
        ASSERT_NE(hwndSw, nullptr);
        ::SendMessageTimeoutW(hwndSw, WM_CHAR, 'X', 1, SMTO_ABORTIFHUNG, 10000, nullptr);
        ::PostMessageW(hwnd, WM_COMMAND, 59, 0);   // Save
        // The save writes its temporary file beside the target: it has begun.
        DWORD t0 = ::GetTickCount();
        while (!FSaveTempIn(work) && ::GetTickCount() - t0 < 60000)
            ::Sleep(1);
        ASSERT_TRUE(FSaveTempIn(work)) << "the save never began";
        DWORD tWrite = ::GetTickCount();
        if (run == 0) {
            while (FSaveTempIn(work) && ::GetTickCount() - tWrite < 60000)
                ::Sleep(1);
            msWrite = ::GetTickCount() - tWrite;
            ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
            ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
            EXPECT_EQ(app.WaitExit(), 0);
        } else {
            ::Sleep(rng() % (msWrite * 6 / 5 + 1));
            cMidway += FSaveTempIn(work);
            app.Kill();
        }
        std::string disk;
        ASSERT_TRUE(FReadWholeFile(path, &disk));
        EXPECT_TRUE(disk == old || disk == fresh) << "the file holds " << disk.size() << " bytes of neither";
        if (run == 0)
            EXPECT_TRUE(disk == fresh);
        // What the killed run left in the temporary folder besides its markers would make the
        // next start ask about recovery.
        for (const std::string& name : TempFiles())
            if (!tempBefore.count(name))
                ::DeleteFileW(WszFromUtf8(TempPath() + name).c_str());
        App next;
        ASSERT_TRUE(next.FStart("", work));
        HWND hwndNext = next.HwndWaitFrame();
        ASSERT_NE(hwndNext, nullptr);
        ::PostMessageW(hwndNext, WM_CLOSE, 0, 0);
        EXPECT_EQ(next.WaitExit(), 0);
        EXPECT_EQ(FolderNames(work), std::vector<std::string>{"big.txt"});
    }
    EXPECT_GT(cMidway, 0) << "no kill landed while the temporary file was being written";
}

// Browse Local Symbols in the real program: command 105 opens the dialog over the file's symbols,
// a name typed into its field and Enter jump to that symbol, its name selected (Copy then puts
// exactly the name on the clipboard).
namespace {

// The visible window of the process with the title, or null.
HWND HwndOfProcessTitled(DWORD pid, const wchar_t* wszTitle)
{
    struct Find {
        DWORD pid;
        const wchar_t* wszTitle;
        HWND hwnd;
    } f = {pid, wszTitle, nullptr};
    ::EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* pf = reinterpret_cast<Find*>(lp);
            DWORD pidWnd = 0;
            ::GetWindowThreadProcessId(hwnd, &pidWnd);
            wchar_t wsz[128] = L"";
            ::GetWindowTextW(hwnd, wsz, 128);
            if (pidWnd == pf->pid && ::IsWindowVisible(hwnd) && !wcscmp(wsz, pf->wszTitle)) {
                pf->hwnd = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}

std::string ClipboardText()
{
    std::string s;
    if (!::OpenClipboard(nullptr))
        return s;
    if (HANDLE h = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* pwsz = (const wchar_t*)::GlobalLock(h)) {
            s = Utf8FromWsz(pwsz);
            ::GlobalUnlock(h);
        }
    }
    ::CloseClipboard();
    return s;
}

std::string FrameTitle(HWND hwnd)
{
    wchar_t wsz[256] = L"";
    ::GetWindowTextW(hwnd, wsz, 256);
    return Utf8FromWsz(wsz);
}

HWND HwndWaitWindowTitled(const wchar_t* wszTitle, DWORD ms = 15000)
{
    for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < ms; ::Sleep(50))
        if (HWND h = ::FindWindowW(nullptr, wszTitle))
            return h;
    return nullptr;
}

void SetUserValue(const wchar_t* wszKey, const wchar_t* wszValue, const std::string& sz)
{
    if (sz.empty()) {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszKey, wszValue);
        return;
    }
    std::wstring w = WszFromUtf8(sz);
    ::RegSetKeyValueW(HKEY_CURRENT_USER, wszKey, wszValue, REG_SZ, w.c_str(), (DWORD)(w.size() + 1) * 2);
}

void PressKey(WORD vk)
{
    SendVk(vk, false);
    SendVk(vk, true);
}

}  // namespace

TEST_F(AppTest, BrowseLocalSymbolsTypedNameAndEnterJumpToIt)
{
    std::string text = "int first(void) { return 1; }\r\n";
    for (int i = 0; i < 60; ++i)
        text += "int filler_" + std::to_string(i) + ";\r\n";
    text += "int target_fn(int x) { return x + first(); }\r\n";
    dir.Make("syms.c", text);
    App app;
    ASSERT_TRUE(app.FStart("syms.c", dir.Path()));
    HWND hwnd = app.HwndWaitFrame();
    ASSERT_NE(hwnd, nullptr);
    HWND hwndClient = ::FindWindowExW(hwnd, nullptr, L"MDIClient", nullptr);
    ASSERT_NE(hwndClient, nullptr);
    HWND hwndSw = HwndWaitSw(hwndClient, 50);
    ASSERT_NE(hwndSw, nullptr);
    ::SetForegroundWindow(hwnd);
    ::Sleep(300);
    ::PostMessageW(hwnd, WM_COMMAND, 105, 0);
    HWND hwndDlg = nullptr;
    for (int k = 0; k < 100 && !hwndDlg; ++k) {
        hwndDlg = HwndOfProcessTitled(app.Pid(), L"Browse Local Symbols");
        if (!hwndDlg)
            ::Sleep(100);
    }
    ASSERT_NE(hwndDlg, nullptr);
    HWND hwndEdit = ::FindWindowExW(hwndDlg, nullptr, L"Edit", nullptr);
    ASSERT_NE(hwndEdit, nullptr);
    ::SetForegroundWindow(hwndDlg);
    ::SendMessageW(hwndEdit, WM_SETTEXT, 0, (LPARAM)L"target_fn");
    ::Sleep(500);
    // The count beside the field: the rows holding the typed name (the function, its parameter).
    int cRows = -1;
    for (HWND h = ::FindWindowExW(hwndDlg, nullptr, L"Static", nullptr); h; h = ::FindWindowExW(hwndDlg, h, L"Static", nullptr)) {
        wchar_t wsz[32] = L"";
        ::GetWindowTextW(h, wsz, 32);
        if (wsz[0] && wcsspn(wsz, L"0123456789") == wcslen(wsz))
            cRows = _wtoi(wsz);
    }
    EXPECT_GE(cRows, 1) << "the list holds the file's symbols";
    const char* szShots = getenv("COR_SHOT_PAUSE");   // a moment to take a screenshot by hand
    if (szShots)
        ::Sleep((DWORD)atoi(szShots));
    ::SetForegroundWindow(hwndDlg);
    ::SetFocus(hwndEdit);
    PressKey(VK_RETURN);
    for (int k = 0; k < 100 && ::IsWindow(hwndDlg); ++k)
        ::Sleep(50);
    ASSERT_FALSE(::IsWindow(hwndDlg)) << "Enter did not end the dialog";
    ::Sleep(300);
    if (szShots)
        ::Sleep((DWORD)atoi(szShots));
    ::OpenClipboard(nullptr);
    ::EmptyClipboard();
    ::CloseClipboard();
    ::PostMessageW(hwnd, WM_COMMAND, 91, 0);   // Copy
    std::string copied;
    for (int k = 0; k < 50 && copied.empty(); ++k) {
        ::Sleep(100);
        copied = ClipboardText();
    }
    EXPECT_EQ(copied, "target_fn");
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitExit(), 0);
}

// The status bar's message.
std::string StatusText(HWND hwndFrame)
{
    wchar_t wsz[300] = L"";
    ::GetWindowTextW(::FindWindowExW(hwndFrame, nullptr, L"cor_statusbar", nullptr), wsz, 300);
    return Utf8FromWsz(wsz);
}

// The control of a dialog with that text, its access key's "&" not counted.
HWND HwndDlgControlTexted(HWND hwndDlg, const wchar_t* wszClass, const wchar_t* wszText)
{
    for (HWND h = ::FindWindowExW(hwndDlg, nullptr, wszClass, nullptr); h; h = ::FindWindowExW(hwndDlg, h, wszClass, nullptr)) {
        wchar_t wsz[128] = L"";
        ::GetWindowTextW(h, wsz, 128);
        std::wstring w;
        for (const wchar_t* pwch = wsz; *pwch; ++pwch)
            if (*pwch != L'&')
                w += *pwch;
        if (w == wszText)
            return h;
    }
    return nullptr;
}

// The button of a dialog with that text, clicked as the mouse would.
bool FClickDlgButton(HWND hwndDlg, const wchar_t* wszText)
{
    HWND h = HwndDlgControlTexted(hwndDlg, L"Button", wszText);
    if (!h || !::IsWindowEnabled(h))
        return false;
    ::PostMessageW(h, BM_CLICK, 0, 0);
    return true;
}

// New Project by its keys in the running program of frame hwnd: the name typed into the dialog,
// Enter on it and on the settings, then Add All and Close in Add and Remove Project Files over the
// cFiles files already in the project's folder.
void MakeProjectByKeys(HWND hwnd, const char* szName, int cFiles)
{
    ::SetForegroundWindow(hwnd);
    ::Sleep(300);
    SendVk(VK_MENU, false);
    SendVk(VK_SHIFT, false);
    PressKey('N');
    SendVk(VK_SHIFT, true);
    SendVk(VK_MENU, true);
    HWND hwndName = HwndWaitWindowTitled(L"New Project");
    ASSERT_NE(hwndName, nullptr);
    // The name box (the dialog's fourth item) takes the name as typed.
    HWND hwndEdit = ::GetDlgItem(hwndName, 1003);
    ASSERT_NE(hwndEdit, nullptr);
    ::SendMessageW(hwndEdit, WM_SETTEXT, 0, (LPARAM)L"");
    ::SetForegroundWindow(hwndName);
    ::SendMessageW(hwndName, WM_NEXTDLGCTL, (WPARAM)hwndEdit, TRUE);
    for (const char* pch = szName; *pch; ++pch)
        PressKey((WORD)*pch);
    PressKey(VK_RETURN);
    HWND hwndSettings = HwndWaitWindowTitled(L"New Project Settings");
    ASSERT_NE(hwndSettings, nullptr);
    ::SetForegroundWindow(hwndSettings);
    PressKey(VK_RETURN);
    HWND hwndFiles = HwndWaitWindowTitled(L"Add and Remove Project Files");
    ASSERT_NE(hwndFiles, nullptr);
    ::SetForegroundWindow(hwndFiles);
    ::Sleep(300);
    EXPECT_TRUE(FClickDlgButton(hwndFiles, L"Add All"));
    const std::wstring wszLabel = L"Project Files: (" + std::to_wstring(cFiles) + L")";
    bool fAdded = false;
    for (DWORD t0 = ::GetTickCount(); !fAdded && ::GetTickCount() - t0 < 60000; ::Sleep(100))
        fAdded = HwndDlgControlTexted(hwndFiles, L"Static", wszLabel.c_str()) != nullptr;
    EXPECT_TRUE(fAdded) << "the label counts every file";
    if (getenv("COR_SHOT_PAUSE"))
        ::Sleep(3000);   // a screenshot of the dialog is taken meanwhile
    EXPECT_TRUE(FClickDlgButton(hwndFiles, L"Close"));
}

// The idle pass in the real program: the status bar names the file it synchronises, and a key
// pressed meanwhile is answered with the pass stopped: at the close most files are left stale,
// for the next pass to take up.
TEST_F(AppTest, TheIdleSyncNamesItsFileAndAKeyStopsThePass)
{
    const wchar_t wszPaths[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Paths";
    std::string projects = dir / "Projects";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(projects).c_str(), nullptr));
    std::string folder = projects + "\\BULK";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(folder).c_str(), nullptr));
    constexpr int cFiles = 600;
    for (int i = 0; i < cFiles; ++i) {
        std::string text;
        for (int j = 0; j < 20; ++j)
            text += "int fn_" + std::to_string(i) + "_" + std::to_string(j) + "(int x)\n{\n    return x + " +
                    std::to_string(j) + ";\n}\n";
        char szName[16];
        snprintf(szName, sizeof szName, "f%03d.c", i);
        ASSERT_TRUE(FWriteWholeFile(folder + "\\" + szName, text));
    }
    SetUserValue(wszPaths, L"ProjectsDir", projects);
    SetUserValue(wszDataKey, L"CurrentProject", "");
    {
        App app;
        ASSERT_TRUE(app.FStart("a.c", dir.Path()));
        HWND hwnd = app.HwndWaitFrame();
        ASSERT_NE(hwnd, nullptr);
        MakeProjectByKeys(hwnd, "BULK", cFiles);
        ASSERT_FALSE(HasFatalFailure());
        // Nothing of the test's own touches the frame from here until the key: an activation
        // would stop the pass itself.
        std::string text;
        for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 60000; ::Sleep(20))
            if ((text = StatusText(hwnd)).rfind("Synchronizing ", 0) == 0)
                break;
        EXPECT_EQ(text.rfind("Synchronizing f", 0), 0u) << text;
        EXPECT_NE(text.find(".c ("), std::string::npos) << "the file and its folder: " << text;
        PressKey(VK_RIGHT);
        for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 20000; ::Sleep(20))
            if ((text = StatusText(hwnd)).find("Col 2") != std::string::npos)
                break;
        EXPECT_EQ(text.rfind("Line 1  Col 2", 0), 0u) << "the key moved the caret: " << text;
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(app.WaitExit(), 0);
    }
    int32_t iproj = IprojOpenProject((folder + "\\bulk.corproj").c_str(), true);
    ASSERT_GE(iproj, 0);
    ProjRec* pproj = PprojOf(iproj);
    ASSERT_EQ(pproj->cFiles, cFiles);
    int cParsed = 0;
    for (int32_t pos = 0; pos < pproj->cFiles; ++pos)
        cParsed += (RgwFileIndex(pproj)[pos] & grfFileSymStale) == 0;
    ProjClose(iproj, false);
    // The key may stop the parse of the file named itself: that file keeps its bit too.
    EXPECT_LT(cParsed, cFiles / 2) << "the key stopped the pass: " << cParsed << " files parsed";
}

// New Project by its keys in the real program: the name typed into the dialog, Enter on it and on
// the settings, then Add All and Close in Add and Remove Project Files over the files already in
// the project's folder; the frame's title names the project, the idle pass parses the files, and
// the next start opens the project again with both files' symbols in its records.
TEST_F(AppTest, ANewProjectMadeByKeysIsCurrentAndOpensAgainAtTheNextStart)
{
    const wchar_t wszPaths[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Paths";
    std::string projects = dir / "Projects";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(projects).c_str(), nullptr));
    std::string folder = projects + "\\WIDGET";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(folder).c_str(), nullptr));
    ASSERT_TRUE(FWriteWholeFile(folder + "\\caller.c", "int main(void)\n{\nhelper_in_other_file();\nreturn 0;\n}\n"));
    ASSERT_TRUE(FWriteWholeFile(folder + "\\other.c", "\n\nint helper_in_other_file(void)\n{\n    return 2;\n}\n"));
    SetUserValue(wszPaths, L"ProjectsDir", projects);
    SetUserValue(wszDataKey, L"CurrentProject", "");
    {
        App app;
        ASSERT_TRUE(app.FStart("", dir.Path()));
        HWND hwnd = app.HwndWaitFrame();
        ASSERT_NE(hwnd, nullptr);
        MakeProjectByKeys(hwnd, "WIDGET", 2);
        ASSERT_FALSE(HasFatalFailure());
        std::string title;
        for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 15000; ::Sleep(100))
            if ((title = FrameTitle(hwnd)).find("widget Project - ") != std::string::npos ||
                title.find("Widget Project - ") != std::string::npos || title.find("WIDGET Project - ") != std::string::npos)
                break;
        EXPECT_TRUE(FContainsNoCase(title, "widget Project - Corlith")) << title;
        EXPECT_TRUE(FFileExists(projects + "\\WIDGET\\WIDGET.corproj"));
        // The files were only recorded: the idle pass parses them once the program has been idle
        // a while.
        ::Sleep(6000);
        if (getenv("COR_SHOT_PAUSE"))
            ::Sleep(3000);   // a screenshot of the frame is taken meanwhile
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(app.WaitExit(), 0);
    }
    {
        App app;
        ASSERT_TRUE(app.FStart("\"" + folder + "\\caller.c\"", dir.Path()));
        HWND hwnd = app.HwndWaitFrame();
        ASSERT_NE(hwnd, nullptr);
        std::string title;
        for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 10000; ::Sleep(100))
            if (FContainsNoCase(title = FrameTitle(hwnd), "widget Project"))
                break;
        EXPECT_TRUE(FContainsNoCase(title, "widget Project - Corlith")) << title;
        HWND hwndClient = ::FindWindowExW(hwnd, nullptr, L"MDIClient", nullptr);
        ASSERT_NE(hwndClient, nullptr);
        HWND hwndSw = HwndWaitSw(hwndClient, 100);
        ASSERT_NE(hwndSw, nullptr);
        if (getenv("COR_SHOT_PAUSE"))
            ::Sleep(3000);   // a screenshot of the reopened project is taken meanwhile
        // Right after the start, the caret on the call and Ctrl+= open the file not yet open at
        // the definition, the name selected.
        ::SetForegroundWindow(hwnd);
        ::Sleep(300);
        PressKey(VK_DOWN);
        PressKey(VK_DOWN);
        for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 10000; ::Sleep(100))
            if (StatusText(hwnd).find("Line 3 ") == 0)
                break;
        EXPECT_EQ(StatusText(hwnd).find("Line 3 "), 0u) << StatusText(hwnd);
        SendVk(VK_CONTROL, false);
        PressKey(VK_OEM_PLUS);
        SendVk(VK_CONTROL, true);
        EXPECT_EQ(SourceCaptionsAwaiting(hwnd, {"caller.c", "other.c"}), (std::vector<std::string>{"caller.c", "other.c"}))
            << StatusText(hwnd);
        ::OpenClipboard(nullptr);
        ::EmptyClipboard();
        ::CloseClipboard();
        ::PostMessageW(hwnd, WM_COMMAND, 91, 0);   // Copy
        std::string copied;
        for (int k = 0; k < 50 && copied.empty(); ++k) {
            ::Sleep(100);
            copied = ClipboardText();
        }
        EXPECT_EQ(copied, "helper_in_other_file");
        if (getenv("COR_SHOT_PAUSE"))
            ::Sleep(3000);   // a screenshot of the definition is taken meanwhile
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(app.WaitExit(), 0);
    }
    // The idle pass of the first run parsed both files into the project's records.
    int32_t iproj = IprojOpenProject((folder + "\\widget.corproj").c_str(), true);
    ASSERT_GE(iproj, 0);
    std::set<std::string> names;
    SymRecSource srcRecs;
    ASSERT_TRUE(FSymRecSourceOfProj(iproj, &srcRecs));
    for (int32_t pos = 0; pos < PprojOf(iproj)->cFiles; ++pos) {
        SymRec rec;
        for (int32_t rn = RnFirstSymbolOfFile(iproj, RnFileOfProjPos(iproj, pos)); rn >= 0 && names.size() < 10;
             rn = rec.rnNext) {
            if (!srcRecs.pfnRead(srcRecs.ctx, rn, &rec))
                break;
            names.insert(std::string(rec.rgchName, rec.cchName));
        }
    }
    ProjClose(iproj, false);
    EXPECT_EQ(names, (std::set<std::string>{"helper_in_other_file", "main"}));
    // The Reset dialog by keys: its first box and Start open no project, while the project stays
    // the one the next start opens; Exit ends the start with no frame ever shown.
    for (bool fExit : {false, true}) {
        SCOPED_TRACE(fExit ? "Exit" : "box 1 and Start");
        App app;
        ASSERT_TRUE(app.FStart("-reset", dir.Path()));
        HWND hwndReset = HwndWaitWindowTitled(L"Corlith Reset");
        ASSERT_NE(hwndReset, nullptr);
        ::SetForegroundWindow(hwndReset);
        ::Sleep(200);
        if (fExit) {
            PressKey(VK_ESCAPE);
            bool fFrame = false;
            EXPECT_EQ(app.WaitExit(30000, &fFrame), 0);
            EXPECT_FALSE(fFrame);
            continue;
        }
        SendVk(VK_MENU, false);
        PressKey('P');
        SendVk(VK_MENU, true);
        if (getenv("COR_SHOT_PAUSE"))
            ::Sleep(3000);   // a screenshot of the dialog is taken meanwhile
        PressKey(VK_RETURN);
        HWND hwnd = app.HwndWaitFrame();
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(FrameTitle(hwnd), "(No Project) - Corlith 4.0");
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(app.WaitExit(), 0);
    }
    {
        App app;
        ASSERT_TRUE(app.FStart("", dir.Path()));
        HWND hwnd = app.HwndWaitFrame();
        ASSERT_NE(hwnd, nullptr);
        std::string title;
        for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 10000; ::Sleep(100))
            if (FContainsNoCase(title = FrameTitle(hwnd), "widget Project"))
                break;
        EXPECT_TRUE(FContainsNoCase(title, "widget Project - Corlith")) << title << " after the Reset dialog's start";
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(app.WaitExit(), 0);
    }
    SetUserValue(wszDataKey, L"CurrentProject", "");
    SetUserValue(wszPaths, L"ProjectsDir", "");
}
