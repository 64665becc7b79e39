// resultswin_test.cpp: the search-results buffer in real windows: a run shows it in its source
// window, a click on a match line and Ctrl+L bring the match's file up at its line, Shift+F9
// steps to the next match; the frame is kept as a bitmap for a look.
#include <gtest/gtest.h>
#include "testframe.h"
#include "docfixture.h"
#include "doctypes.h"
#include "hangguard.h"
#include "testutil.h"
#include "keyinput.h"
#include "screenshot.h"
#include "commands/cmd.h"
#include "display/formatsym.h"
#include "display/stymain.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/docedit.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/keymap.h"
#include "search/find.h"
#include "search/searcher.h"
#include "toolbox/dlgalert.h"
#include "toolbox/file.h"
#include "toolbox/keyinp.h"
#include "toolbox/reg.h"
#include "toolbox/util.h"
#include "toolbox/sound.h"
#include "toolbox/stb.h"
#include "project/stbfile.h"
#include <thread>
#include <vector>

namespace {

// The frame's pixels as a BMP file.
bool FSaveWindowBmp(HWND hwnd, const std::string& path)
{
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    return FSaveBmp(path, rc);
}

class ResultsWindow : public ::testing::Test {
protected:
    HWND hwndFrame = nullptr;
    DisplayOptions optsSaved;
    int32_t stateWas = 0;
    TempDir dir;
    HangGuard guard{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    void SetUp() override
    {
        // What start-up does before the first window: the utilities' classes and the format masks.
        static bool fStarted;
        if (!fStarted) {
            HKEY hkey = HkeyCreateSubkey(HKEY_CURRENT_USER, "Software\\CorlithSearchTest\\Screen");
            ASSERT_TRUE(hkey);
            ASSERT_TRUE(FInitUtils(hkey));
            FormatInitTypeMasks();
            ::RegCloseKey(hkey);
            fStarted = true;
        }
        ResetConfigurationDefaults();
        ASSERT_TRUE(InitCmdTable());
        InitKeyMaps();
        stateWas = AppRunState();
        SetAppRunState(appRunNormal);
        SetBeepHook([](UINT) {});
        SuppressAlerts();
        TestDocType rgdt[4];
        for (TestDocType& dt : rgdt)
            GetDocType(0, &dt);
        rgdt[2].ilang = 5;
        snprintf(rgdt[2].szName, sizeof rgdt[2].szName, "Search Results");
        snprintf(rgdt[2].szFilter, sizeof rgdt[2].szFilter, "*.SearchResults");
        rgdt[3].ilang = 3;
        snprintf(rgdt[3].szFilter, sizeof rgdt[3].szFilter, "*.c");
        ASSERT_TRUE(FSetDocTypeTable(rgdt, 4));
        optsSaved = DisplayOpts();
        DisplayOpts().fNoCascade = 1;
        DisplayOpts().MaximizeNewWindows = 0;
        if (!PCurStyleSheet())
            SetCurStyleSheet(StyleSheetNew(), false);
        hwndFrame = CreateTestMdiFrame(L"corResultsWindowTestFrame", true, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 900,
                                       700);
        ASSERT_TRUE(hwndFrame);
        SetSwForegroundForTest(1);
    }
    void TearDown() override
    {
        CloseAllSourceWindows();
        while (pdocFirst)
            DocFree(pdocFirst, false);
        DestroyMdiTestFrame(hwndFrame);
        DisplayOpts() = optsSaved;
        SetBeepHook(nullptr);
        ResumeAlerts();
        SetAppRunState(stateWas);
        KeyMapSetBuiltIn(GlobalKeyMap(), keyMapStandard);
        FSetDocTypeTable(nullptr, 0);
        PumpAsMainLoop();
    }
};

}  // namespace

TEST_F(ResultsWindow, AClickAndCtrlLFollowAMatchAndShiftF9StepsOn)
{
    std::string a = dir.Make("a.c", "int x;\r\nint count;\r\nint y;\r\n");
    std::string b = dir.Make("b.c", "int z;\r\nint w;\r\nint v;\r\nlong count;\r\n");
    HeapBlock* hstb = HstbNewForCount(4);
    ASSERT_TRUE(FAppendSzToStb(hstb, a.c_str(), valStbFile));
    ASSERT_TRUE(FAppendSzToStb(hstb, b.c_str(), valStbFile));
    SearchOptions o;
    SetDefaultSearchOptions(&o, smSimple);
    o.ResultContainer = 0;
    o.ResultLineNumber = 1;
    SearchRun run;
    run.Init();
    ASSERT_EQ(SearchFilesIntoResults(&run, &o, "count", hstb, nullptr, -1, 0), 1);
    run.Free();
    FreeFileList(hstb);
    PumpAsMainLoop();
    Doc* pdocRes = PdocSearchResultsIfOpen();
    ASSERT_TRUE(pdocRes);
    ASSERT_EQ(pdocRes->cln, 3);
    Sw* pswRes = SwFindByDoc(pdocRes);
    ASSERT_TRUE(pswRes) << "the run shows the buffer in its window";
    ASSERT_TRUE(pswRes->hwnd);
    EXPECT_EQ(PswCurrent(), pswRes);
    // A click on the first match line, then Ctrl+L: a.c comes up with the caret on line 2.
    if (::IsZoomed(pswRes->hwnd))
        MdiRestore(pswRes->hwnd);
    ::MoveWindow(pswRes->hwnd, 0, 0, 800, 300, TRUE);
    SwInvalidate(pswRes);
    ::InvalidateRect(pswRes->hwnd, nullptr, FALSE);
    ::UpdateWindow(pswRes->hwnd);
    PumpAsMainLoop();
    int y = YOfLine(pswRes, 1) + 3;
    ASSERT_GE(y, 0);
    // The click's drag follows the pointer: it stands where the click is.
    POINT pt = {60, y};
    ::ClientToScreen(pswRes->hwnd, &pt);
    ::SetCursorPos(pt.x, pt.y);
    ::SendMessageW(pswRes->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, y));
    ::SendMessageW(pswRes->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(60, y));
    PumpAsMainLoop();
    EXPECT_EQ(pswRes->sel.lnFirst, 1);
    ::UpdateWindow(pswRes->hwnd);
    EXPECT_TRUE(FSaveWindowBmp(hwndFrame, ShotPath("searchresults.bmp")));
    ASSERT_TRUE(FSendKeys({{VK_CONTROL, true}, {'L', true}, {'L', false}, {VK_CONTROL, false}}));
    Sw* psw = PswCurrent();
    ASSERT_TRUE(psw && psw->pdoc);
    char szPath[256];
    GetDocPath(psw->pdoc, szPath);
    EXPECT_TRUE(FSameFile(szPath, a.c_str())) << szPath;
    EXPECT_EQ(psw->sel.lnFirst, 1);
    // Shift+F9: the next match, in b.c on its fourth line.
    ASSERT_TRUE(FSendKeys({{VK_SHIFT, true}, {VK_F9, true}, {VK_F9, false}, {VK_SHIFT, false}}));
    psw = PswCurrent();
    ASSERT_TRUE(psw && psw->pdoc);
    GetDocPath(psw->pdoc, szPath);
    EXPECT_TRUE(FSameFile(szPath, b.c_str())) << szPath;
    EXPECT_EQ(psw->sel.lnFirst, 3);
    // The frame as it stands, kept beside the test program for a look.
    for (Sw* p = PswFirst(); p; p = p->pswNext)
        if (p->hwnd)
            ::UpdateWindow(p->hwnd);
    PumpAsMainLoop();
    EXPECT_TRUE(FSaveWindowBmp(hwndFrame, ShotPath("searchresults-next.bmp")));
}
