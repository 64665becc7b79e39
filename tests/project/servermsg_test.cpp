// Another program's request to let go of a project: an open project other than the current one and
// not held by running work is released and the answer 1 goes to the reply window; the current one,
// a held one and one not open get no answer and stay as they were.
#include "projtest.h"
#include "shell/cormsg.h"
#include "shell/main.h"
#include "toolbox/shellsvc.h"

namespace {

// The value of the 2066 answer waiting for hwnd, or -1 when none came.
LPARAM TakeReply(HWND hwnd)
{
    MSG msg;
    if (!::PeekMessageW(&msg, hwnd, msgServerReply, msgServerReply, PM_REMOVE))
        return -1;
    EXPECT_EQ(msg.wParam, wParamServer);
    return msg.lParam;
}

TEST_F(ProjTest, ACloseRequestReleasesOnlyAnIdleProjectThatIsNotCurrent)
{
    HWND hwnd = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    TestProject cur(dir.Path(), dir.Path(), -1, "current");
    TestProject other(dir.Path(), dir.Path(), -1, "other");
    ASSERT_TRUE(cur.FOk() && other.FOk());
    iprojCurrent = cur.iproj;
    auto request = [&](const std::string& path) {
        ServerMsg msg;
        msg.type = srvmCloseProjType;
        msg.hwndReply = hwnd;
        msg.data = path;
        CorServerRx(msg);
    };
    const std::string pathCur = cur.P()->szBasePath, pathOther = other.P()->szBasePath;

    request(pathCur);
    EXPECT_EQ(TakeReply(hwnd), -1);
    EXPECT_EQ(IprojFromBasePath(pathCur.c_str()), cur.iproj);

    other.P()->cHold = 1;
    request(pathOther);
    EXPECT_EQ(TakeReply(hwnd), -1) << "held by running work";
    other.P()->cHold = 0;
    other.P()->cRebuild = 1;
    request(pathOther);
    EXPECT_EQ(TakeReply(hwnd), -1) << "being rebuilt";
    other.P()->cRebuild = 0;
    EXPECT_EQ(IprojFromBasePath(pathOther.c_str()), other.iproj);

    request(dir.Path() + "\\not open");
    EXPECT_EQ(TakeReply(hwnd), -1);

    request(pathOther);
    EXPECT_EQ(TakeReply(hwnd), srvReplyClosed);
    EXPECT_EQ(IprojFromBasePath(pathOther.c_str()), -1);
    other.iproj = -1;

    ServerMsg text;
    text.type = srvmTextType;
    text.hwndReply = hwnd;
    text.data = "hi";
    CorServerRx(text);
    EXPECT_EQ(TakeReply(hwnd), srvReplyText);
    text.type = 3;
    CorServerRx(text);
    EXPECT_EQ(TakeReply(hwnd), -1);
    ::DestroyWindow(hwnd);
}

}  // namespace

namespace {

// The rebuild notice: without deferred questions it says the projects are healthy; with a project
// waiting for its rebuild the idle pass posts the notice's command once, however often it runs.
TEST_F(ProjTest, TheRebuildNoticeIsPostedOnceAndSaysWhenAllIsWell)
{
    HWND hwnd = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    HWND hwndFrameWas = hwndMainFrame;
    hwndMainFrame = hwnd;
    int cShown = CAlertsSuppressedShown();
    ProjectRebuildNotice(true);
    EXPECT_EQ(CAlertsSuppressedShown(), cShown + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(), "Projects are healthy. No projects need rebuilding.");
    ProjectRebuildNotice(false);
    MSG msg;
    EXPECT_FALSE(::PeekMessageW(&msg, hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));

    AddProjQuestion((dir / "old").c_str(), projqCorrupted);
    ProjectRebuildNotice(false);
    EXPECT_FALSE(::PeekMessageW(&msg, hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) << "a damaged project is no rebuild";
    AddProjQuestion((dir / "stale").c_str(), projqReindex);
    ProjectRebuildNotice(false);
    ProjectRebuildNotice(false);
    ASSERT_TRUE(::PeekMessageW(&msg, hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, (WPARAM)cmdProjectRebuildNotice);
    EXPECT_FALSE(::PeekMessageW(&msg, hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    hwndMainFrame = hwndFrameWas;
    ::DestroyWindow(hwnd);
}

}  // namespace
