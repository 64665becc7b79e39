// refapp_test.cpp: the reference commands in the built corlith4 on the small C project opened by
// "/p": Search Project from the Search menu by keys, Lookup References on a call listing the
// three files' real references, the results saved and followed line by line, Smart Rename of the
// function renaming it on disk in the three files with the local and the comment kept.
#include "refproj.h"
#include "apprun.h"
#include "screenshot.h"
#include <set>
#include <string>
#include <vector>

namespace {

using namespace refproj;

// A window's text, a control's of another process too (GetWindowText gives only captions there).
std::string TextOf(HWND hwnd)
{
    wchar_t wsz[512] = L"";
    DWORD_PTR res = 0;
    ::SendMessageTimeoutW(hwnd, WM_GETTEXT, 512, (LPARAM)wsz, SMTO_ABORTIFHUNG, 5000, &res);
    return Utf8FromWsz(wsz);
}

// A child of the dialog showing the text, or null.
HWND HwndChildWithText(HWND hwndDlg, const std::string& text)
{
    struct Find {
        std::string text;
        HWND hwnd;
    } f = {text, nullptr};
    ::EnumChildWindows(
        hwndDlg,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* pf = reinterpret_cast<Find*>(lp);
            if (TextOf(hwnd) == pf->text) {
                pf->hwnd = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}

HWND HwndMdiClient(HWND hwndFrame) { return ::FindWindowExW(hwndFrame, nullptr, L"MDIClient", nullptr); }

HWND HwndActiveChild(HWND hwndFrame)
{
    return (HWND)::SendMessageW(HwndMdiClient(hwndFrame), WM_MDIGETACTIVE, 0, 0);
}

// The MDI child whose caption holds the text, or null.
HWND HwndChildCaptioned(HWND hwndFrame, const std::string& part)
{
    for (HWND h = ::GetWindow(HwndMdiClient(hwndFrame), GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        if (TextOf(h).find(part) != std::string::npos)
            return h;
    return nullptr;
}

// Answers a question box the run may put up (Search Results already holding text: Replace).
void AnswerQuestionIfAny(DWORD pid, HWND hwndFrame)
{
    HWND hwnd = ::GetForegroundWindow();
    DWORD pidWnd = 0;
    ::GetWindowThreadProcessId(hwnd, &pidWnd);
    if (hwnd && pidWnd == pid && hwnd != hwndFrame && TextOf(hwnd).find("Search") == std::string::npos)
        Chord(VK_RETURN);
}

class RefApp : public RefProject {
protected:
    void TearDown() override
    {
        ClearAppDirs();
        RefProject::TearDown();
    }
    KeptCurrentProject keptProject;   // the run by /p records this test's project
};

}  // namespace

TEST_F(RefApp, SearchProjectLookupReferencesAndSmartRenameByKeys)
{
    ASSERT_TRUE(FFileExists(AppExe())) << AppExe();
    char szBase[256];
    GetProjBasePath(iproj, szBase);
    const std::string base = szBase;
    ProjClose(iproj, true);
    iprojCurrent = -1;
    TempDir settings, userData;
    ASSERT_TRUE(FSetAppDirs(settings.Path(), userData.Path()));
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(FStartApp("-ni /p \"" + base + "\" \"" + paths["a.c"] + "\"", dir.Path(), &pi));
    HWND hwndFrame = nullptr;
    for (DWORD t0 = ::GetTickCount(); !hwndFrame && ::GetTickCount() - t0 < 30000; ::Sleep(50))
        hwndFrame = HwndAppFrame(pi.dwProcessId);
    DWORD code = 1000;
    std::string projectDlgLabel, lookupLabel, lookupText;
    bool fProjectDlg = false, fLookupDlg = false, fRenameDlg = false, fAsked = false;
    std::vector<std::string> landed;
    const std::string resultsPath = base + ".SearchResults";
    std::string resultsAfterProject;
    if (hwndFrame) {
        ::WaitForInputIdle(pi.hProcess, 10000);
        ::SetForegroundWindow(hwndFrame);
        ::Sleep(1500);
        Settle(hwndFrame);
        // Search Project... from the Search menu: the third item.
        Chord('S', false, true);
        Settle(hwndFrame);
        Chord(VK_DOWN);
        Chord(VK_DOWN);
        Chord(VK_RETURN);
        HWND hwndDlg = HwndWaitTitled(pi.dwProcessId, L"Search Project");
        fProjectDlg = hwndDlg != nullptr;
        if (hwndDlg) {
            Type("twice");
            Chord(VK_RETURN);
            Settle(hwndFrame);
            AnswerQuestionIfAny(pi.dwProcessId, hwndFrame);
            Settle(hwndFrame);
        }
        // Ctrl+/ on the call of a.c's line 5.
        if (HWND h = HwndChildCaptioned(hwndFrame, "a.c"))
            ::SendMessageW(HwndMdiClient(hwndFrame), WM_MDIACTIVATE, (WPARAM)h, 0);
        Settle(hwndFrame);
        Chord(VK_HOME, true);
        for (int i = 0; i < 4; ++i)
            Chord(VK_DOWN);
        Chord(VK_HOME);
        for (int i = 0; i < 20; ++i)
            Chord(VK_RIGHT);
        Chord(VK_OEM_2, true);
        hwndDlg = HwndWaitTitled(pi.dwProcessId, L"Lookup References");
        fLookupDlg = hwndDlg != nullptr;
        if (hwndDlg) {
            Settle(hwndDlg);
            lookupLabel = HwndChildWithText(hwndDlg, "&Find References To:") ? "&Find References To:" : "";
            lookupText = HwndChildWithText(hwndDlg, "count_items") ? "count_items" : "";
            // "&Skip Comments" on.
            Chord('S', false, true);
            Chord(VK_RETURN);
            Settle(hwndFrame);
            AnswerQuestionIfAny(pi.dwProcessId, hwndFrame);
            Settle(hwndFrame);
            ::Sleep(500);
            RECT rcFrame, rcShot;
            ::GetWindowRect(hwndFrame, &rcFrame);
            RECT rcScreen = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
            ::IntersectRect(&rcShot, &rcFrame, &rcScreen);
            EXPECT_TRUE(FSaveBmp(TempPath() + "refapp_results.bmp", rcShot));
        }
        // The results window is current: saved, then each line followed.
        Chord('S', true);
        Settle(hwndFrame);
        HWND hwndResults = HwndActiveChild(hwndFrame);
        for (int line = 1; line <= 6 && hwndResults; ++line) {
            ::SendMessageW(HwndMdiClient(hwndFrame), WM_MDIACTIVATE, (WPARAM)hwndResults, 0);
            Settle(hwndFrame);
            Chord(VK_HOME, true);
            for (int i = 0; i < line; ++i)
                Chord(VK_DOWN);
            Chord('L', true);
            Settle(hwndFrame);
            landed.push_back(TextOf(HwndActiveChild(hwndFrame)));
        }
        // Ctrl+' on the function's name in a.c's first line, a new name, Enter.
        if (HWND h = HwndChildCaptioned(hwndFrame, "a.c"))
            ::SendMessageW(HwndMdiClient(hwndFrame), WM_MDIACTIVATE, (WPARAM)h, 0);
        Settle(hwndFrame);
        Chord(VK_HOME, true);
        for (int i = 0; i < 6; ++i)
            Chord(VK_RIGHT);
        Chord(VK_OEM_7, true);
        hwndDlg = HwndWaitTitled(pi.dwProcessId, L"Smart Rename");
        fRenameDlg = hwndDlg != nullptr;
        if (hwndDlg) {
            Settle(hwndDlg);
            Chord(VK_HOME);
            Chord(VK_END, false, false, true);
            Type("tally_items");
            // "Skip Comments" (S&kip) on: the comment keeps the old name.
            Chord('K', false, true);
            Chord(VK_RETURN);
            // "Confirm Each Replacement" is on by default: All at the first question.
            if (HWND hwndAsk = HwndWaitTitled(pi.dwProcessId, L"Replace ? ", 10000)) {
                fAsked = true;
                Settle(hwndAsk);
                Chord('A', false, true);
            }
            Settle(hwndFrame);
            ::Sleep(500);
            // a.c was open in its window: it is changed there and saved here.
            if (HWND h = HwndChildCaptioned(hwndFrame, "a.c"))
                ::SendMessageW(HwndMdiClient(hwndFrame), WM_MDIACTIVATE, (WPARAM)h, 0);
            Settle(hwndFrame);
            Chord('S', true);
            Settle(hwndFrame);
        }
        Chord(VK_F4, false, true);
        Settle(hwndFrame);
        AnswerQuestionIfAny(pi.dwProcessId, hwndFrame);
        if (::WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(pi.hProcess, &code);
    }
    EndAppRun(pi);
    ASSERT_NE(hwndFrame, nullptr);
    EXPECT_TRUE(fProjectDlg) << "Search Project... from the Search menu";
    EXPECT_TRUE(fLookupDlg) << "Ctrl+/ opens Lookup References";
    EXPECT_EQ(lookupLabel, "&Find References To:");
    EXPECT_EQ(lookupText, "count_items");
    // The saved results: the three files' real references, nothing of other()'s local.
    std::string results;
    ASSERT_TRUE(FReadWholeFile(resultsPath, &results)) << resultsPath;
    std::set<std::string> rows;
    for (const char* sz : {"a.c line 1 ", "a.c line 5 ", "b.c line 1 ", "b.c line 4 ", "c.c line 1 ", "c.c line 4 "})
        EXPECT_NE(results.find(sz), std::string::npos) << sz << " in\n" << results;
    for (const char* sz : {"b.c line 8 ", "b.c line 9 ", "a.c line 3 ", "a.c line 4 "})
        EXPECT_EQ(results.find(sz), std::string::npos) << sz << " in\n" << results;
    EXPECT_EQ(results.find("twice"), std::string::npos) << "the lookup's results replaced Search Project's";
    const std::vector<std::string> files = {"a.c", "a.c", "b.c", "b.c", "c.c", "c.c"};
    ASSERT_EQ(landed.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_NE(landed[i].find(files[i]), std::string::npos) << "line " << i + 1 << " landed in " << landed[i];
    EXPECT_TRUE(fRenameDlg) << "Ctrl+' opens Smart Rename";
    EXPECT_TRUE(fAsked) << "the first replacement is confirmed";
    ExpectFiles({{"a.c", Renamed(linesA, "tally_items", {2, 3})},
                 {"b.c", Renamed(linesB, "tally_items", {7, 8})},
                 {"c.c", Renamed(linesC, "tally_items")}},
                "renamed by the program");
    EXPECT_EQ(code, 0u);
}
