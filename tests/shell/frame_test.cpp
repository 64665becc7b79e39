// The frame window in this process: keys reaching it while the MDI client has the focus, its
// command routing, the saved rectangle's reading, the command-line words and the hand-over's
// packing and sender check.
#include <gtest/gtest.h>
#include "testutil.h"
#include "docenv.h"
#include "docfixture.h"
#include "testframe.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/docfetch.h"
#include "doc/typing.h"
#include "doc/workspace.h"
#include "commands/cmd.h"
#include "commands/cmdinfo.h"
#include "commands/cmdhandlers.h"
#include "shell/cmdline.h"
#include "shell/config.h"
#include "shell/keymap.h"
#include "shell/main.h"
#include "shell/status.h"
#include "toolbox/bmp.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/keyinp.h"
#include "toolbox/menu.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<int> cmdsAsked;
void RecordingCmdSource(int icmd, CmdInfo* pinfo, char* szName)
{
    cmdsAsked.push_back(icmd);
    pinfo->kind = cmdkCommand;
    pinfo->pfnHandler = [](int) { return 0; };
    snprintf(szName, 256, "Command %d", icmd);
}

std::vector<std::pair<UINT, WPARAM>> frameMsgs;
WNDPROC procFrame;
LRESULT CALLBACK FrameSpy(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == msgCommandKey || msg == WM_CHAR)
        frameMsgs.push_back({msg, wp});
    return ::CallWindowProcW(procFrame, hwnd, msg, wp, lp);
}

std::vector<UINT> clientChars;
WNDPROC procClient;
LRESULT CALLBACK ClientSpy(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CHAR || msg == msgCommandKey)
        clientChars.push_back(msg);
    return ::CallWindowProcW(procClient, hwnd, msg, wp, lp);
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRegisterFrameClass(::GetModuleHandleW(nullptr)));
        RECT rc = {40, 40, 640, 480};
        ASSERT_NE(HwndCreateMainFrame(&rc), nullptr);
        procFrame = (WNDPROC)::SetWindowLongPtrW(hwndMainFrame, GWLP_WNDPROC, (LONG_PTR)FrameSpy);
        procClient = (WNDPROC)::SetWindowLongPtrW(hwndMdiClient, GWLP_WNDPROC, (LONG_PTR)ClientSpy);
        ::ShowWindow(hwndMainFrame, SW_SHOW);
        ::SetForegroundWindow(hwndMainFrame);
        frameMsgs.clear();
        clientChars.clear();
        cmdsAsked.clear();
        SetCmdInfoSource(RecordingCmdSource);
        SetAppRunState(appRunNormal);
    }
    void TearDown() override
    {
        SetCmdInfoSource(nullptr);
        SetAppRunState(0);
        ::DestroyWindow(hwndMainFrame);
        hwndMainFrame = hwndMdiClient = nullptr;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    // The main loop's key step and dispatch, for what is queued now.
    static void PumpLikeMainLoop()
    {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (FKeyDispatch(&msg))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
};

// The MDI client takes the client area above the status bar's strip.
TEST_F(FrameTest, MdiClientFillsTheClientAreaAboveTheStatusBar)
{
    ASSERT_NE(HwndStatusBar(), nullptr);
    RECT rcClient, rcMdi;
    ::GetClientRect(hwndMainFrame, &rcClient);
    rcClient.bottom -= StatusBarHeight();
    ::GetWindowRect(hwndMdiClient, &rcMdi);
    ::MapWindowPoints(nullptr, hwndMainFrame, reinterpret_cast<POINT*>(&rcMdi), 2);
    EXPECT_TRUE(::EqualRect(&rcClient, &rcMdi));
    ::SetWindowPos(hwndMainFrame, nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
    ::GetClientRect(hwndMainFrame, &rcClient);
    rcClient.bottom -= StatusBarHeight();
    ::GetWindowRect(hwndMdiClient, &rcMdi);
    ::MapWindowPoints(nullptr, hwndMainFrame, reinterpret_cast<POINT*>(&rcMdi), 2);
    EXPECT_TRUE(::EqualRect(&rcClient, &rcMdi));
}

TEST_F(FrameTest, KeyWithMdiClientFocusedReachesTheFrameAndMakesNoChar)
{
    ::SetFocus(hwndMdiClient);
    ASSERT_EQ(::GetFocus(), hwndMdiClient);
    // As the system queues a typed 'a' for the focus window.
    ::PostMessageW(hwndMdiClient, WM_KEYDOWN, 'A', 0x001E0001);
    PumpLikeMainLoop();
    ASSERT_EQ(frameMsgs.size(), 1u);
    EXPECT_EQ(frameMsgs[0].first, msgCommandKey);
    EXPECT_EQ(frameMsgs[0].second, (WPARAM)'a');
    EXPECT_TRUE(clientChars.empty());
    MSG msg;
    EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_CHAR, WM_CHAR, PM_NOREMOVE));
}

// The frame passes its focus on to the current source window, and deactivation puts pending typing
// into its document.
TEST_F(FrameTest, FocusGoesToTheCurrentWindowAndDeactivationCommitsTyping)
{
    StartDocLayers("CorlithFrameTest\\4.0", false);
    DocPtr pdoc = PdocFromLines({"abc"});
    ASSERT_TRUE(pdoc);
    Sw* psw = SwCreatePlain(pdoc.get(), -1);
    ASSERT_NE(psw, nullptr);
    ::SetFocus(hwndMdiClient);
    ::SendMessageW(hwndMainFrame, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(::GetFocus(), psw->hwnd);
    SwSetSel(psw, 0, 3, 0, 3);
    ASSERT_EQ(TypeChar('x'), 1);
    ASSERT_TRUE(FTypingPending());
    ::SendMessageW(hwndMainFrame, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(FTypingPending());
    Sln sln;
    DocFetchLine(pdoc.get(), 0, &sln);
    EXPECT_STREQ(sln.rgch, "abcx");
    CloseAllSourceWindows();
    pdoc.reset();
    StopDocLayers(false);
}

// Activation, moves, system commands and colour or setting changes of the frame stop the background
// work that is running; other messages and deactivation do not.
TEST_F(FrameTest, WindowStateChangesStopBackgroundWork)
{
    struct Case {
        UINT msg;
        WPARAM wParam;
        bool fStops;
    } rgcase[] = {
        {WM_QUERYOPEN, 0, true},        {WM_SYSCOLORCHANGE, 0, true},    {WM_NCACTIVATE, TRUE, true},
        {WM_ACTIVATE, WA_ACTIVE, true}, {WM_SYSCOMMAND, SC_ARRANGE, true}, {WM_WININICHANGE, 0, true},
        {WM_ACTIVATE, WA_INACTIVE, false}, {WM_GETTEXTLENGTH, 0, false}, {WM_WINDOWPOSCHANGED, 0, true},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.msg);
        PumpLikeMainLoop();
        ClearInterrupt();
        ASSERT_FALSE(FCheckInterrupt());
        if (c.msg == WM_WINDOWPOSCHANGED)
            ::SetWindowPos(hwndMainFrame, nullptr, 60, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        else
            ::SendMessageW(hwndMainFrame, c.msg, c.wParam, 0);
        EXPECT_EQ(FCheckInterrupt(), c.fStops);
    }
    ClearInterrupt();
}

// The frame's context menu, read while it is up and then cancelled.
std::vector<int> contextMenuIds;
void CALLBACK ReadPopupAndCancel(HWND, UINT, UINT_PTR idTimer, DWORD)
{
    ::KillTimer(nullptr, idTimer);
    HWND hwndMenu = ::FindWindowW(L"#32768", nullptr);
    HMENU hmenu = hwndMenu ? reinterpret_cast<HMENU>(::SendMessageW(hwndMenu, MN_GETHMENU, 0, 0)) : nullptr;
    for (int i = 0; hmenu && i < ::GetMenuItemCount(hmenu); ++i)
        contextMenuIds.push_back(static_cast<int>(::GetMenuItemID(hmenu, i)));
    ::EndMenu();
}

TEST_F(FrameTest, ContextMenuOffersFilesProjectsBarsAndPanels)
{
    ASSERT_TRUE(InitCmdTable());
    contextMenuIds.clear();
    ::SetTimer(nullptr, 0, 50, ReadPopupAndCancel);
    EXPECT_EQ(::SendMessageW(hwndMainFrame, WM_CONTEXTMENU, (WPARAM)hwndMainFrame, MAKELPARAM(100, 100)), 0);
    // Separators read as 0, the Toolbars submenu as -1.
    EXPECT_EQ(contextMenuIds, (std::vector<int>{56, 57, 75, 0, -1, 327, 289, 330, 349, 434, 0, 258}));
}

// A display change fits the frame's children again only when the frame's monitor changed.
TEST_F(FrameTest, DisplayChangeLaysOutOnlyForAnotherMonitor)
{
    RECT rcFitted;
    ::GetWindowRect(hwndMdiClient, &rcFitted);
    auto fFitted = [&] {
        RECT rc;
        ::GetWindowRect(hwndMdiClient, &rc);
        return ::EqualRect(&rc, &rcFitted) != 0;
    };
    // This frame has seen no monitor yet.
    ::MoveWindow(hwndMdiClient, 0, 0, 20, 20, FALSE);
    EXPECT_EQ(::SendMessageW(hwndMainFrame, WM_DISPLAYCHANGE, 24, MAKELPARAM(1280, 1024)), 0);
    EXPECT_TRUE(fFitted());
    ::MoveWindow(hwndMdiClient, 0, 0, 20, 20, FALSE);
    ::SendMessageW(hwndMainFrame, WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 1024));
    EXPECT_FALSE(fFitted());
}

// The system's own modal dialogs leave the program's dialog idle through the frame.
int cDialogIdle;
int32_t CountIdleProc(DlgRunState*, int msg, int, intptr_t, intptr_t)
{
    if (msg == dlgmIdle)
        ++cDialogIdle;
    return 0;
}

TEST_F(FrameTest, EnterIdleForADialogBoxRunsTheDialogsIdleStep)
{
    static const DlgItem rgit[] = {
        {1, 1, 1, 10, "OK", ditButton, difDefault | difEnds, dlgKeyOk, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    const DlgTable dt = {0, 0, 4, 20, "Idle", CountIdleProc, dlgfRowFirst, 0, rgit};
    DlgRunState* prs = DlgRunModeless(&dt, 0, nullptr, hwndMainFrame);
    ASSERT_TRUE(prs);
    int c = cDialogIdle;
    EXPECT_EQ(::SendMessageW(hwndMainFrame, WM_ENTERIDLE, MSGF_DIALOGBOX, (LPARAM)prs->hwnd), 0);
    EXPECT_EQ(cDialogIdle, c + 1);
    ::SendMessageW(hwndMainFrame, WM_ENTERIDLE, MSGF_MENU, (LPARAM)prs->hwnd);
    EXPECT_EQ(cDialogIdle, c + 1);
    DlgDestroyModeless(prs);
}

// Message 2029 opens the help page of the command run last, named without its trailing dots.
std::vector<std::string> helpUrls;
TEST_F(FrameTest, HelpOnTheLastCommandOpensItsPage)
{
    helpUrls.clear();
    SetHelpFilePath("corlith.chm");
    SetHelpViewerForTest([](const char* szUrl) { helpUrls.push_back(szUrl); });
    ::SendMessageW(hwndMainFrame, WM_COMMAND, 57, 0);
    EXPECT_EQ(::SendMessageW(hwndMainFrame, msgHelpOnLastCmd, 0, 0), 1);
    SetHelpViewerForTest(nullptr);
    SetHelpFilePath(nullptr);
    EXPECT_EQ(helpUrls, std::vector<std::string>{"corlith.chm::/Open.htm"});
}

// Esc in a window whose key map binds it to nothing else says nothing.
TEST_F(FrameTest, EscapeIsNoUnavailableCommand)
{
    SuppressAlerts();
    int cAlerts = CAlertsSuppressedShown();
    EXPECT_EQ(FrameCmd(cmdEscape), 0);
    EXPECT_EQ(CAlertsSuppressedShown(), cAlerts);
    ResumeAlerts();
}

TEST_F(FrameTest, CommandIdsFromTheFirstMdiChildReachNoCommand)
{
    ::SendMessageW(hwndMainFrame, WM_COMMAND, idFirstMdiChild, 0);
    ::SendMessageW(hwndMainFrame, WM_COMMAND, idFirstMdiChild + 49, 0);
    EXPECT_TRUE(cmdsAsked.empty());
    ::SendMessageW(hwndMainFrame, WM_COMMAND, 500, 0);
    EXPECT_EQ(cmdsAsked, std::vector<int>{500});
    // Not running: dropped.
    SetAppRunState(appClosing);
    ::SendMessageW(hwndMainFrame, WM_COMMAND, 501, 0);
    EXPECT_EQ(cmdsAsked, std::vector<int>{500});
}

TEST_F(FrameTest, HandOverFromAnotherProgramOrThisProcessIsDropped)
{
    std::string str = PackHandOver("C:\\dir", "x.exe b.c");
    COPYDATASTRUCT cds = {kindCommandLineHandOver, (DWORD)str.size(), str.data()};
    // This process: a window of itself never counts as another instance.
    EXPECT_EQ(::SendMessageW(hwndMainFrame, WM_COPYDATA, (WPARAM)hwndMainFrame, (LPARAM)&cds), 0);
    EXPECT_EQ(::SendMessageW(hwndMainFrame, WM_COPYDATA, 0, (LPARAM)&cds), 0);
    std::string strDir, strCmd;
    EXPECT_FALSE(FTakeHandOver(&strDir, &strCmd));
    // A window of another program (the desktop's).
    EXPECT_FALSE(FWindowOfSameProgram(::GetDesktopWindow()));
    EXPECT_TRUE(FWindowOfSameProgram(hwndMainFrame));
}

TEST_F(FrameTest, ExitWindowsRefusesUnseenAndFromMacrosOrDde)
{
    static int cCalls;
    cCalls = 0;
    SetExitWindowsForTest([](UINT, DWORD) -> BOOL { ++cCalls; return TRUE; });
    EXPECT_TRUE(FAlertsSuppressed());
    EXPECT_EQ(CmdExitOrRestartWindows(cmdExitWindows, cmdsrcMenu), 1);
    EXPECT_EQ(CmdExitOrRestartWindows(cmdRestartWindows, cmdsrcKey), 1);
    EXPECT_FALSE(RunCmd(cmdExitWindows, cmdsrcMacro));
    EXPECT_FALSE(RunCmd(cmdRestartWindows, cmdsrcDde));
    EXPECT_EQ(cCalls, 0);
    SetExitWindowsForTest(nullptr);
}

UINT cClipboardUpdates;
WNDPROC procFrameClip;
LRESULT CALLBACK ClipSpy(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CLIPBOARDUPDATE)
        ++cClipboardUpdates;
    return ::CallWindowProcW(procFrameClip, hwnd, msg, wp, lp);
}

// The clipboard notifications that reached the frame within a short wait.
UINT CClipboardUpdatesAfterSetting(const wchar_t* wsz)
{
    cClipboardUpdates = 0;
    EXPECT_TRUE(FPutClipboardText(wsz));
    for (DWORD t0 = ::GetTickCount(); !cClipboardUpdates && ::GetTickCount() - t0 < 2000;) {
        MSG msg;
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&msg);
        else
            ::Sleep(10);
    }
    return cClipboardUpdates;
}

TEST_F(FrameTest, CancelledCloseGivesUpTheRestartAndListensToTheClipboardAgain)
{
    StartDocLayers("CorlithFrameTest\\4.0", false);
    procFrameClip = (WNDPROC)::SetWindowLongPtrW(hwndMainFrame, GWLP_WNDPROC, (LONG_PTR)ClipSpy);
    ::AddClipboardFormatListener(hwndMainFrame);
    ASSERT_GT(CClipboardUpdatesAfterSetting(L"before"), 0u);
    SetWorkspaceFilePath("");
    Doc* pdoc = PdocNew("C:\\nowhere\\unsaved.c");
    ASSERT_NE(pdoc, nullptr);
    pdoc->flags |= fDocDirty;   // nothing can save it yet: the close is cancelled

    RequestRestart(2);
    EXPECT_EQ(AppRunState(), appRestart);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&msg);   // the WM_CLOSE the request posted
    EXPECT_TRUE(::IsWindow(hwndMainFrame));
    EXPECT_EQ(AppRunState(), appRunNormal);   // no restart left pending
    EXPECT_EQ(PdocFromPath("C:\\nowhere\\unsaved.c"), pdoc);
    EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_GT(CClipboardUpdatesAfterSetting(L"after"), 0u);

    // A plain close now goes ahead.
    pdoc->flags &= ~fDocDirty;
    ::SendMessageW(hwndMainFrame, WM_CLOSE, 0, 0);
    EXPECT_EQ(AppRunState(), appClosing);
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    ::SetWindowLongPtrW(hwndMainFrame, GWLP_WNDPROC, (LONG_PTR)procFrameClip);
    StopDocLayers(false);
}

TEST(HandOver, PartsTravelWholeAndDamagedPacketsAreRefused)
{
    std::string strDir = "C:\\a;b\\" + std::string(300, 'd');   // past an atom's 255, with the old separator
    std::string strCmd = "\"C:\\x\\corlith4.exe\" \"my;file.c\" " + std::string(600, 'f');
    std::string pkt = PackHandOver(strDir, strCmd);
    std::string dir, cmd;
    ASSERT_TRUE(FUnpackHandOver(pkt.data(), pkt.size(), &dir, &cmd));
    EXPECT_EQ(dir, strDir);
    EXPECT_EQ(cmd, strCmd);
    const struct {
        const char* what;
        std::string data;
    } bad[] = {
        {"empty", ""},
        {"cut count", pkt.substr(0, 3)},
        {"cut part", pkt.substr(0, pkt.size() - 1)},
        {"trailing bytes", pkt + "x"},
        {"count past the end", std::string("\xff\xff\xff\x7f", 4) + "abc"},
        {"NUL inside", PackHandOver(std::string("a\0b", 3), "c")},
        {"line past the parser", PackHandOver("C:\\d", "x.exe " + std::string(cbCmdLineMax, 'f'))},
    };
    for (const auto& c : bad)
        EXPECT_FALSE(FUnpackHandOver(c.data.data(), c.data.size(), &dir, &cmd)) << c.what;
}

TEST(SavedFrameRect, BadValuesGiveTheInsetWorkAreaOrAreMovedOntoIt)
{
    RECT work;
    GetPrimaryWorkArea(&work);
    RECT inset = {work.left + 30, work.top + 30, work.right - 30, work.bottom - 30};
    const struct {
        const char* szRect;
        const char* szShow;
        bool fRead;
        int show;
    } cases[] = {
        {nullptr, nullptr, false, 1}, {"x", "0", false, 1},          {"1, 2", "0", false, 1},
        {"", "0", false, 1},          {"1, 2, 3, 4, 5", "0", false, 1}, {"300, 300, 100, 100", "0", false, 1},
        // Numbers no window has: their width would overflow into a frame far off the screen.
        {"-2000000000, -2000000000, 2000000000, 2000000000", "0", false, 1},
        {"-2147483648, 0, 2147483647, 500", "0", false, 1},
        {"99999999999, 0, 100, 100", "0", false, 1},
        {"0, 0, 40000, 500", "0", false, 1},
    };
    for (const auto& c : cases) {
        RECT rc;
        int show = -1;
        EXPECT_EQ(FParseSavedFrameRect(c.szRect, c.szShow, &rc, &show), c.fRead) << (c.szRect ? c.szRect : "(none)");
        EXPECT_TRUE(::EqualRect(&rc, &inset)) << (c.szRect ? c.szRect : "(none)");
        EXPECT_EQ(show, c.show);
    }
    RECT rc;
    int show;
    ASSERT_TRUE(FParseSavedFrameRect("100, 120, 700, 620", "0", &rc, &show));
    EXPECT_EQ(rc.left, 100);
    EXPECT_EQ(rc.bottom, 620);
    EXPECT_EQ(show, 0);
    ASSERT_TRUE(FParseSavedFrameRect("100,120,700,620", "7", &rc, &show));
    EXPECT_EQ(show, 1);   // an unknown show state maximises
    // Off every monitor: the same size, on the work area.
    ASSERT_TRUE(FParseSavedFrameRect("-9000, -9000, -8400, -8500", "2", &rc, &show));
    EXPECT_EQ(rc.right - rc.left, 600);
    EXPECT_EQ(rc.bottom - rc.top, 500);
    RECT inter;
    EXPECT_TRUE(::IntersectRect(&inter, &rc, &work) && ::EqualRect(&inter, &rc));
    EXPECT_EQ(show, 2);
}

TEST(CmdLine, WordsQuotesAndOptions)
{
    CmdLineArgs args;
    args.Parse("\"C:\\Program Files\\corlith4.exe\" +12 \"my file.c\" b.c -ni /P x \"open");
    // The unclosed quote ends its (empty) word; the rest is one more word.
    ASSERT_EQ(args.cWords, 8);
    const char* want[] = {"+12", "my file.c", "b.c", "-ni", "/P", "x", "", "open"};
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(args.rgszWords[i], want[i]);
    EXPECT_TRUE(args.FHasOption("NI"));
    EXPECT_TRUE(args.FHasOption("p"));   // presence tests ignore case
    EXPECT_FALSE(args.FHasOption("n"));
    char sz[256];
    ASSERT_TRUE(args.FGetOptionArg("p", sz));
    EXPECT_STREQ(sz, "x");

    args.Parse("prog a\"b c\"d e\"f g");
    ASSERT_EQ(args.cWords, 4);
    EXPECT_STREQ(args.rgszWords[0], "ab cd");
    EXPECT_STREQ(args.rgszWords[1], "e");      // an unclosed quote ends the word
    EXPECT_STREQ(args.rgszWords[2], "f");
    EXPECT_STREQ(args.rgszWords[3], "g");

    std::string many = "prog";
    for (int i = 0; i < 320; ++i)
        many += " w";
    args.Parse(many.c_str());
    EXPECT_EQ(args.cWords, cCmdLineWordsMax);
}

TEST(CmdLine, WhatGoesToARunningInstance)
{
    const struct {
        const char* sz;
        bool fForward;
    } cases[] = {
        {"prog", false},           {"prog a.c b.c", true},       {"prog -ni a.c", false}, {"prog -i -s a.c", true},
        {"prog -s a.c", false},    {"prog x.corproj", false},    {"prog w.CORWORK", false}, {"prog +3 a.c", true},
        {"prog -i x.corproj", true},
    };
    for (const auto& c : cases) {
        CmdLineArgs args;
        args.Parse(c.sz);
        EXPECT_EQ(args.FForwardToInstance(), c.fForward) << c.sz;
    }
}

// A file argument that does not fit a path whole is reported, never cut to another file's name;
// a workspace named that is not there is reported as a missing file is.
TEST(CmdLine, ArgumentsThatCannotBeTakenWholeAreReported)
{
    StartDocLayers("CorlithFrameTest\\4.0", false);
    TempDir dir;
    std::string name(300, 'n');
    // What a cut at 255 bytes would name exists.
    std::string whole = dir.Path() + "\\" + name + ".c";
    std::string cut = whole.substr(0, 255);
    ASSERT_TRUE(FWriteWholeFile(cut, "int cut;\r\n"));
    std::string nested = dir.Path() + "\\" + std::string(200, 'd');
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(nested).c_str(), nullptr));
    const struct {
        std::string line, dir, alert;
    } cases[] = {
        {"prog \"" + whole + "\"", dir.Path(), "File path is too long: " + whole + "."},
        {"prog \"+" + whole + "\"", dir.Path(), "File path is too long: " + whole + "."},
        // Short alone, too long in the start-up directory.
        {"prog " + std::string(100, 'm') + ".c", nested, "File path is too long: " + std::string(100, 'm') + ".c."},
        {"prog nothere.corwork", dir.Path(), "\"" + dir.Path() + "\\nothere.corwork\" does not exist."},
    };
    for (const auto& c : cases) {
        int cAlerts = CAlertsSuppressedShown();
        CmdLineArgs args;
        args.Parse(c.line.c_str());
        EXPECT_EQ(args.Apply(false, c.dir.c_str()), 1);
        EXPECT_EQ(pdocFirst, nullptr) << c.line;
        EXPECT_EQ(CAlertsSuppressedShown(), cAlerts + 1) << c.line;
        EXPECT_EQ(SzLastSuppressedAlert(), c.alert);
    }
    // What an unclosed quote leaves is an empty word: it names nothing and says nothing.
    int cAlerts = CAlertsSuppressedShown();
    CmdLineArgs args;
    args.Parse("prog \"");
    ASSERT_EQ(args.cWords, 1);
    args.Apply(false, dir.Path().c_str());
    EXPECT_EQ(CAlertsSuppressedShown(), cAlerts);
    EXPECT_EQ(pdocFirst, nullptr);
    StopDocLayers(false);
}

TEST(ToolbarTable, BandsByNameAndIdentifier)
{
    EXPECT_STREQ(SzToolbarBandName(11), "Browse");
    EXPECT_EQ(IdToolbarBandOfName("layout"), 12);
    EXPECT_EQ(IdToolbarBandOfName(""), -1);   // the row break has no name to find
    EXPECT_EQ(SzToolbarBandName(-2), nullptr);
    int cBitmaps = 0;
    for (int i = 0; i < cToolbarBands; ++i)
        for (const ToolbarButton* pb = ToolbarBands[i].rgbtn; pb && pb->kind; ++pb)
            if (pb->kind != 9) {
                EXPECT_LE(strlen(pb->szBitmap), 19u);
                ++cBitmaps;
            }
    EXPECT_EQ(cBitmaps, 64);
}

// The buttons show pictures: each bitmap of the table is in the program, 16 x 16, drawn in more
// than one colour besides the mask, and most carry the shading of the icon set they come from
// (a placeholder shape has one ink).
TEST(ToolbarTable, ButtonImagesArePicturesNotPlaceholders)
{
    int cBitmaps = 0, cPictures = 0;
    std::set<std::vector<uint32_t>> images;
    for (int i = 0; i < cToolbarBands; ++i)
        for (const ToolbarButton* pb = ToolbarBands[i].rgbtn; pb && pb->kind; ++pb) {
            if (pb->kind == 9)
                continue;
            SCOPED_TRACE(pb->szBitmap);
            HBITMAP hbmp = HbmpLoadScaledApp(pb->szBitmap);
            ASSERT_NE(hbmp, nullptr);
            BITMAP bm = {};
            ::GetObjectW(hbmp, sizeof bm, &bm);
            EXPECT_EQ(bm.bmWidth, 16);
            EXPECT_EQ(bm.bmHeight, 16);
            BITMAPINFO bi = {};
            bi.bmiHeader = {sizeof(BITMAPINFOHEADER), bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            std::vector<uint32_t> px(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight));
            HDC hdc = ::GetDC(nullptr);
            int cRows = ::GetDIBits(hdc, hbmp, 0, static_cast<UINT>(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
            ::ReleaseDC(nullptr, hdc);
            ::DeleteObject(hbmp);
            ASSERT_EQ(cRows, bm.bmHeight);
            std::set<uint32_t> inks;
            for (uint32_t p : px)
                if ((p & 0xFFFFFF) != 0xFF00FF)
                    inks.insert(p & 0xFFFFFF);
            EXPECT_GE(inks.size(), 2u);
            if (inks.size() >= 8)
                ++cPictures;
            EXPECT_TRUE(images.insert(px).second) << "the same image as another button";
            ++cBitmaps;
        }
    EXPECT_GE(cPictures, cBitmaps * 3 / 4);
}

}  // namespace
