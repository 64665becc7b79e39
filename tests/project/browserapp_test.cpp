// browserapp_test.cpp: the Project Folder Browser in the built corlith4 on a fixture project opened
// by "/p": "Project Folder Browser" shows it in the project's source folder; a pattern typed into
// its path box with Enter filters the list; a missing folder with a pattern is refused with a
// notice; a full path ending in a pattern goes there. A screenshot is kept in COR_SHOT_DIR.
#include "projtest.h"
#include "apprun.h"
#include "screenshot.h"
#include "project/projfile.h"
#include "toolbox/listbox.h"
#include <string>

namespace {

// Drives the built app from outside, as a user would, through real mouse and keyboard input, and
// reads the results back from its windows. The fixture writes a small source tree, the test makes
// a project over it and starts the app, and the helpers find the browser panel, type into its box
// and look for a message box. What is seen is gathered in one struct and checked only after the
// process has ended. Input goes to the screen, so the panel must be raised before each run of
// typing.
constexpr int cmdProjFolderBrowser = 466;

// The panel window named by its title-less class under the process's hosts: the first
// "cor_deskpalette" holding an edit box and two lists.
struct BrowserWindows {
    HWND hwndPanel = nullptr, hwndBox = nullptr, hwndDirs = nullptr, hwndFiles = nullptr;
};

// Walks the top-level windows of the process and, under each, its descendants; when nothing
// matches, all four handles stay null, so callers can poll until hwndPanel is set.
BrowserWindows FindBrowser(DWORD pid)
{
    BrowserWindows bw;
    struct Ctx {
        DWORD pid;
        BrowserWindows* pbw;
    } ctx = {pid, &bw};
    ::EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* pc = (Ctx*)lp;
            DWORD pidWnd = 0;
            ::GetWindowThreadProcessId(hwnd, &pidWnd);
            if (pidWnd != pc->pid)
                return TRUE;
            ::EnumChildWindows(
                hwnd,
                [](HWND h, LPARAM lp2) -> BOOL {
                    auto* pbw = (BrowserWindows*)lp2;
                    if (ClassOf(h) != "cor_deskpalette" || !::IsWindowVisible(h))
                        return TRUE;
                    BrowserWindows found;
                    found.hwndPanel = h;
                    for (HWND c = ::GetWindow(h, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
                        std::string cls = ClassOf(c);
                        // The first list met in sibling order becomes hwndDirs and a later one
                        // hwndFiles, so the two depend on the order of the panel's children.
                        if (cls == "cor_editbox")
                            found.hwndBox = c;
                        else if (cls == "cor_Listbox")
                            (found.hwndDirs ? found.hwndFiles : found.hwndDirs) = c;
                    }
                    // hwndFiles is set only once a second list is met, so this test also proves
                    // that hwndDirs is set.
                    if (found.hwndBox && found.hwndFiles) {
                        *pbw = found;
                        return FALSE;
                    }
                    return TRUE;
                },
                (LPARAM)pc->pbw);
            // Stopping the inner walk does not stop the outer one; the filled panel handle is what
            // ends it.
            return pc->pbw->hwndPanel ? FALSE : TRUE;
        },
        (LPARAM)&ctx);
    return bw;
}

std::string TextOf(HWND hwnd)
{
    // Holds 511 characters and the terminator, and stays empty if the app does not answer within 5
    // seconds.
    wchar_t wsz[512] = L"";
    ::SendMessageTimeoutW(hwnd, WM_GETTEXT, 512, (LPARAM)wsz, SMTO_ABORTIFHUNG, 5000, nullptr);
    return Utf8FromWsz(wsz);
}

// A visible message box of the process and its text, or null.
HWND HwndAlert(DWORD pid, std::string* pText)
{
    // Passing the last handle back resumes the search after it, so dialogs of other processes are
    // stepped over.
    for (HWND h = nullptr; (h = ::FindWindowExW(nullptr, h, L"#32770", nullptr)) != nullptr;) {
        DWORD pidWnd = 0;
        ::GetWindowThreadProcessId(h, &pidWnd);
        if (pidWnd != pid || !::IsWindowVisible(h))
            continue;
        for (HWND c = ::GetWindow(h, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
            if (ClassOf(c) == "Static" && !TextOf(c).empty())
                *pText += TextOf(c);
        return h;
    }
    return nullptr;
}

// The click lands on whatever window is topmost at the centre of hwnd, so hwnd must be uncovered
// there.
void ClickIn(HWND hwnd)
{
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    ::SetCursorPos((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ::Sleep(50);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, in, sizeof(INPUT));
    ::Sleep(100);
}

// Selects the box's text and types over it, then Enter.
void TypeIntoBox(HWND hwndFrame, HWND hwndBox, const char* sz)
{
    ClickIn(hwndBox);
    // The selection makes the typing replace the old text; without it a second pattern would be
    // added to the first.
    Chord('A', true);
    Type(sz);
    Settle(hwndFrame);
    Chord(VK_RETURN);
    Settle(hwndFrame, 400);
}

class BrowserApp : public ProjSetTest {
protected:
    void SetUp() override
    {
        ProjSetTest::SetUp();
        src = dir / "src";
        // The empty suffix makes src itself first, since sub cannot be created before its parent.
        for (const char* d : {"", "\\sub"})
            ::CreateDirectoryW(WszFromUtf8(src + d).c_str(), nullptr);
        // The row counts expected by the test rest on exactly these files: three in src and two in
        // sub.
        for (const char* f : {"a.c", "b.c", "notes.txt", "sub\\c.c", "sub\\d.h"})
            ASSERT_TRUE(FWriteWholeFile(src + "\\" + f, "int x;\r\n"));
        SuppressAlerts();
    }
    void TearDown() override
    {
        ClearAppDirs();
        ResumeAlerts();
        ProjSetTest::TearDown();
    }
    std::string src;
    KeptCurrentProject keptProject;
};

TEST_F(BrowserApp, ShowsTheSourceFolderAndNavigatesByTheBox)
{
    ASSERT_TRUE(FFileExists(AppExe())) << AppExe();
    const std::string base = data + "\\p";
    int32_t iproj = IprojCreateProjectEx(base.c_str(), src.c_str(), data.c_str(), true, false, true, false);
    ASSERT_GE(iproj, 0) << Pending();
    // Only a.c joins the project, yet b.c and notes.txt are expected in the list too: it shows the
    // folder on disk, not the project's members.
    ASSERT_GE(RnAddPathToProj(iproj, (src + "\\a.c").c_str()), 0);
    ProjClose(iproj, true);
    TempDir settings, userData;
    ASSERT_TRUE(FSetAppDirs(settings.Path(), userData.Path()));
    DeleteLeftRecoveryFiles();
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(FStartApp("-ni /p \"" + base + "\"", dir.Path(), &pi));
    HWND hwndFrame = nullptr;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32 ms.
    for (DWORD t0 = ::GetTickCount(); !hwndFrame && ::GetTickCount() - t0 < 30000; ::Sleep(50))
        hwndFrame = HwndAppFrame(pi.dwProcessId);
    struct Seen {
        // A count of -1 means the step was never reached, which tells it apart from an empty list.
        int cFilesShown = -1, cFilesFiltered = -1, cFilesSub = -1;
        std::string boxAfterPath, alertText;
        bool fAlert = false;
    } seen;
    if (hwndFrame) {
        ::WaitForInputIdle(pi.hProcess, 10000);
        ::SetForegroundWindow(hwndFrame);
        Settle(hwndFrame, 1500);
        // Shown by the command, or already there when the project's panels came up with it.
        BrowserWindows bw = FindBrowser(pi.dwProcessId);
        if (!bw.hwndPanel) {
            ::PostMessageW(hwndFrame, WM_COMMAND, MAKEWPARAM(cmdProjFolderBrowser, 0), 0);
            for (DWORD t0 = ::GetTickCount(); !bw.hwndPanel && ::GetTickCount() - t0 < 10000; ::Sleep(100))
                bw = FindBrowser(pi.dwProcessId);
        }
        if (bw.hwndPanel) {
            Settle(hwndFrame, 800);
            // The clicks go by screen position, so the window that hosts the panel is brought to
            // the top first.
            HWND hwndHost = ::GetAncestor(bw.hwndPanel, GA_ROOT);
            ::SetWindowPos(hwndHost, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
            ::SetForegroundWindow(hwndHost);
            Settle(hwndFrame);
            seen.cFilesShown = CLbItems(bw.hwndFiles);
            TypeIntoBox(hwndFrame, bw.hwndBox, "*.c");
            seen.cFilesFiltered = CLbItems(bw.hwndFiles);
            if (const char* szDir = getenv("COR_SHOT_DIR")) {
                RECT rc = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
                FSaveBmp(std::string(szDir) + "\\after-pattern.bmp", rc);
            }
            TypeIntoBox(hwndFrame, bw.hwndBox, (src + "\\sub\\*.h").c_str());
            seen.cFilesSub = CLbItems(bw.hwndFiles);
            seen.boxAfterPath = TextOf(bw.hwndBox);
            if (const char* szDir = getenv("COR_SHOT_DIR")) {
                RECT rc = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
                FSaveBmp(std::string(szDir) + "\\folder-browser.bmp", rc);
            }
            // This folder does not exist under the one being browsed, so the app should answer
            // with a message box, polled for up to 5 seconds.
            TypeIntoBox(hwndFrame, bw.hwndBox, "nope\\*.c");
            for (DWORD t0 = ::GetTickCount(); !seen.fAlert && ::GetTickCount() - t0 < 5000; ::Sleep(100))
                seen.fAlert = HwndAlert(pi.dwProcessId, &seen.alertText) != nullptr;
            // Enter dismisses the message box, which would otherwise stand in the way of closing
            // the app.
            if (seen.fAlert)
                Chord(VK_RETURN);
            Settle(hwndFrame);
        }
        Chord(VK_F4, false, true);
        ::WaitForSingleObject(pi.hProcess, 20000);
    }
    // A wait of zero only asks whether the process still runs; this covers both an app that did
    // not close and one whose frame never appeared.
    if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
        ::TerminateProcess(pi.hProcess, 99);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    // Checked only here because a failed ASSERT returns at once and would have skipped the cleanup
    // above.
    ASSERT_NE(hwndFrame, nullptr);
    EXPECT_EQ(seen.cFilesShown, 5) << "\"..\", a.c, b.c, notes.txt and sub";
    // The pattern drops notes.txt and the sub folder, but the ".." row stays.
    EXPECT_EQ(seen.cFilesFiltered, 3) << "\"..\", a.c and b.c";
    EXPECT_EQ(seen.cFilesSub, 2) << "\"..\" and d.h";
    EXPECT_EQ(seen.boxAfterPath, src + "\\sub\\*.h");
    EXPECT_TRUE(seen.fAlert);
    EXPECT_NE(seen.alertText.find("Not a valid directory: nope"), std::string::npos) << seen.alertText;
}

}  // namespace
