// app_bookmarks_test.cpp: bookmarks in the real corlith4: "New Bookmark" on line 5 of a C file
// draws the glyph in the margin, a click on the glyph shows the Bookmark panel with its row
// selected, Alt+F4 writes "global.bookmarks.xml" in the user data folder's "Bookmarks", and the
// next start shows the glyph and the row again. The screen with the panel beside the glyph is
// kept as "bookmarks_panel.bmp" in the temporary folder.
#include "appfixture.h"

namespace {

constexpr int cmdNewBookmark = 746, cmdActivateBookmarkWindow = 751;
const COLORREF rgbGlyph = RGB(0, 160, 176);   // the margin's bookmark flag

std::string GlobalBookmarksPath() { return DocumentsDir() + "\\Corlith 4.0\\Bookmarks\\global.bookmarks.xml"; }

// The Bookmark panel's host once it shows with a list of cRows rows; null when it did not.
HWND HwndBookmarkList(DWORD pid, int cRows)
{
    HWND hwndList = nullptr;
    FWaitFor(
        [&] {
            HWND hwndHost = HwndOfProcess(pid, L"cor_deskpalhost");
            hwndList = hwndHost ? HwndDescendant(hwndHost, "cor_Listbox") : nullptr;
            return hwndList && ::SendMessageW(hwndList, LB_GETCOUNT, 0, 0) == cRows;
        },
        10000);
    return hwndList && ::SendMessageW(hwndList, LB_GETCOUNT, 0, 0) == cRows ? hwndList : nullptr;
}

// The screen point of a glyph pixel in the window's client area; false when none shows.
bool FFindGlyph(HWND hwnd, POINT* ppt, int* pcPixels)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    POINT org = {0, 0};
    ::ClientToScreen(hwnd, &org);
    std::vector<COLORREF> v = ScreenPixels(RECT{org.x, org.y, org.x + rc.right, org.y + rc.bottom});
    *pcPixels = 0;
    bool fFound = false;
    for (int y = 0; y < rc.bottom; ++y)
        for (int x = 0; x < rc.right; ++x)
            if (v[(size_t)y * rc.right + x] == rgbGlyph) {
                ++*pcPixels;
                if (!fFound) {
                    *ppt = POINT{org.x + x + 2, org.y + y + 2};
                    fFound = true;
                }
            }
    return fFound;
}

void ClickAt(POINT pt)
{
    ::SetCursorPos(pt.x, pt.y);
    ::Sleep(80);
    for (DWORD flags : {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}) {
        INPUT in = {};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = flags;
        ::SendInput(1, &in, sizeof in);
        ::Sleep(60);
    }
}

class AppBookmarksTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ::DeleteFileW(WszFromUtf8(GlobalBookmarksPath()).c_str());
        std::string text;
        for (int i = 1; i <= 12; ++i)
            text += "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\r\n";
        dir.Make("five.c", text);
    }
    void TearDown() override { ::DeleteFileW(WszFromUtf8(GlobalBookmarksPath()).c_str()); }
    // The program started on the file: its frame, and its source window in *phwndSw.
    HWND HwndStartOnFile(App* papp, HWND* phwndSw)
    {
        *phwndSw = nullptr;
        if (!papp->FStart("five.c", dir.Path()))
            return nullptr;
        HWND hwnd = papp->HwndWaitFrame();
        if (hwnd)
            *phwndSw = HwndSourceWindow(hwnd, "five.c");
        return hwnd;
    }
};

TEST_F(AppBookmarksTest, ANewBookmarkDrawsItsGlyphAClickShowsItsRowAndTheNextStartHasIt)
{
    {
        App app;
        HWND hwndSw;
        HWND hwnd = HwndStartOnFile(&app, &hwndSw);
        ASSERT_NE(hwnd, nullptr);
        ASSERT_NE(hwndSw, nullptr);
        ::SetForegroundWindow(hwnd);
        Settle(hwnd, 400);
        // The caret to line 5 by the keyboard.
        Chord(VK_HOME, true);
        for (int i = 0; i < 4; ++i)
            Chord(VK_DOWN);
        Settle(hwnd);
        POINT pt;
        int cPixels = 0;
        EXPECT_FALSE(FFindGlyph(hwndSw, &pt, &cPixels)) << "no glyph before the bookmark";

        // "New Bookmark": its comment question, answered as it comes ("none": no comment).
        ::PostMessageW(hwnd, WM_COMMAND, cmdNewBookmark, 0);
        HWND hdlg = HwndWaitTopWindow(app.Pid(), "New Bookmark");
        ASSERT_NE(hdlg, nullptr);
        ::Sleep(200);
        ASSERT_TRUE(FClickDlgButton(hdlg, "OK"));
        ASSERT_TRUE(FWaitFor([&] { return !::IsWindow(hdlg); }, 10000));
        Settle(hwnd, 400);
        ASSERT_TRUE(FWaitFor([&] { return FFindGlyph(hwndSw, &pt, &cPixels); }, 10000)) << "the glyph is drawn";
        // On line 5: four line heights below the first line's glyph row would be the first line.
        RECT rcSw;
        ::GetClientRect(hwndSw, &rcSw);
        POINT ptTop = {0, 0};
        ::ClientToScreen(hwndSw, &ptTop);
        EXPECT_GT(pt.y - ptTop.y, 4 * 8) << "below the first lines";

        // A click on the glyph: the panel shows with the bookmark's row selected.
        ClickAt(pt);
        HWND hwndList = HwndBookmarkList(app.Pid(), 1);
        ASSERT_NE(hwndList, nullptr);
        EXPECT_TRUE(FWaitFor([&] { return ::SendMessageW(hwndList, LB_GETCURSEL, 0, 0) == 0; }));
        Settle(hwnd, 500);
        RECT rcScreen = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        EXPECT_TRUE(FSaveBmp(TempPath() + "bookmarks_panel.bmp", rcScreen));

        // Alt+F4 on the frame: the global bookmark file is written.
        ::SetForegroundWindow(hwnd);
        Settle(hwnd, 300);
        Chord(VK_F4, false, true);
        EXPECT_EQ(app.WaitExit(), 0);
    }
    std::string saved;
    ASSERT_TRUE(FReadWholeFile(GlobalBookmarksPath(), &saved)) << GlobalBookmarksPath();
    EXPECT_NE(saved.find("<CorlithBookmarks"), std::string::npos);
    EXPECT_NE(saved.find("five.c\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("Line=\"4\""), std::string::npos) << saved;
    EXPECT_NE(IndexOfLine(LogLines(), "Saving bookmarks to"), -1);

    // The next start: the glyph in the margin and the row in the panel.
    App app;
    HWND hwndSw;
    HWND hwnd = HwndStartOnFile(&app, &hwndSw);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_NE(hwndSw, nullptr);
    EXPECT_NE(IndexOfLine(LogLines(), "Loading bookmarks from"), -1);
    POINT pt;
    int cPixels = 0;
    EXPECT_TRUE(FWaitFor([&] { return FFindGlyph(hwndSw, &pt, &cPixels); }, 10000));
    ::PostMessageW(hwnd, WM_COMMAND, cmdActivateBookmarkWindow, 0);
    EXPECT_NE(HwndBookmarkList(app.Pid(), 1), nullptr);
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitExit(), 0);
}

}  // namespace
