// corlith4 driven by other programs while it runs: DDE clients (ANSI and Unicode windows) and
// senders of message 2065 requests, each a second process that prints what the editor answered;
// Exit and Suspend with its recovery; a hand-over to an instance that is closing.
#include <gtest/gtest.h>
#include <windows.h>
#include "testutil.h"
#include "apprun.h"
#include "appfixture.h"
#include "peers.h"
#include <string>
#include <vector>

namespace {

const wchar_t wszAdvancedKey[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Options\\Advanced";

void SetAdvanced(const wchar_t* wszName, const char* sz)
{
    if (!sz) {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszAdvancedKey, wszName);
        return;
    }
    std::wstring w = WszFromUtf8(sz);
    ::RegSetKeyValueW(HKEY_CURRENT_USER, wszAdvancedKey, wszName, REG_SZ, w.c_str(), (DWORD)(w.size() + 1) * 2);
}

using Lines = std::vector<std::string>;

// A dialog box of process pid titled exactly szTitle, within ms; null otherwise.
HWND HwndWaitBox(DWORD pid, const char* szTitle, DWORD ms = 20000)
{
    struct Find {
        DWORD pid;
        std::wstring title;
        HWND hwnd;
    } f = {pid, WszFromUtf8(szTitle), nullptr};
    for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < ms && !f.hwnd; ::Sleep(50))
        ::EnumWindows(
            [](HWND hwnd, LPARAM lp) -> BOOL {
                auto* pf = reinterpret_cast<Find*>(lp);
                wchar_t wsz[256] = L"", wszClass[32] = L"";
                DWORD pidWnd = 0;
                ::GetWindowThreadProcessId(hwnd, &pidWnd);
                if (pidWnd == pf->pid && ::IsWindowVisible(hwnd) && ::GetClassNameW(hwnd, wszClass, 32)
                    && !wcscmp(wszClass, L"#32770") && ::GetWindowTextW(hwnd, wsz, 256) >= 0 && pf->title == wsz) {
                    pf->hwnd = hwnd;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}

// A message box's text.
std::string BoxText(HWND hwndBox)
{
    wchar_t wsz[1024] = L"";
    ::GetDlgItemTextW(hwndBox, 0xFFFF, wsz, 1024);
    return Utf8FromWsz(wsz);
}

class ExternTest : public AppTest {
protected:
    // Starts corlith4 with a.c and waits for its window.
    HWND HwndStart(App* papp, const std::string& args = "a.c")
    {
        if (!papp->FStart(args, dir.Path()))
            return nullptr;
        HWND hwnd = papp->HwndWaitFrame();
        if (hwnd && args == "a.c")
            SourceCaptionsAwaiting(hwnd, {"a.c"});
        return hwnd;
    }
};

// One conversation per client: open a quoted name with a blank, insert a file at the caret and
// save with a command by name, acknowledged 0x8000; a Unicode window names a file outside the
// code page. NEW makes "New0001.c", CLOSE closes it, EXIT closes the program.
TEST_F(ExternTest, DdeClientsOpenInsertSaveAndCloseThroughTheFrame)
{
    std::string fileXY = dir.Make("x y.c", "int x;\r\n");
    std::string fileWide = dir.Make("\xF0\x9D\x84\x9E \xC3\xBC.c", "int w;\r\n");
    dir.Make("ins.txt", "// inserted\r\n");
    App app;
    HWND hwnd = HwndStart(&app);
    ASSERT_NE(hwnd, nullptr);
    const std::string frame = FrameArg(hwnd);

    EXPECT_EQ(RunPeer("DdePeer", {frame, "a", "[OPEN(\"x y.c\")][INSERT(\"ins.txt\")][RUNCMD(\"Save\")]"}),
              (Lines{"init 1", "ack 0x8000", "term 1"}));
    EXPECT_EQ(RunPeer("DdePeer", {frame, "w", "[OPEN(\"\xF0\x9D\x84\x9E \xC3\xBC.c\")][INSERT(ins.txt)][RUNCMD(Save)]"}),
              (Lines{"init 1", "ack 0x8000", "term 1"}));
    std::string data;
    ASSERT_TRUE(FReadWholeFile(fileXY, &data));
    EXPECT_EQ(data, "// inserted\r\nint x;\r\n");
    ASSERT_TRUE(FReadWholeFile(fileWide, &data));
    EXPECT_EQ(data, "// inserted\r\nint w;\r\n");

    EXPECT_EQ(RunPeer("DdePeer", {frame, "a", "[NEW(.c)]"}), (Lines{"init 1", "ack 0x8000", "term 1"}));
    EXPECT_EQ(SourceCaptionsAwaiting(hwnd, {"New0001.c", "a.c", "x y.c", "\xF0\x9D\x84\x9E \xC3\xBC.c"}),
              (Lines{"New0001.c", "a.c", "x y.c", "\xF0\x9D\x84\x9E \xC3\xBC.c"}));
    // One conversation, two executes: the new file closes without a question, then a name that is
    // no command gives 0x8000 and runs nothing.
    EXPECT_EQ(RunPeer("DdePeer", {frame, "a", "[CLOSE()]", "[RUNCMD(No Such Command)][NEW(.c)]"}),
              (Lines{"init 1", "ack 0x8000", "ack 0x8000", "term 1"}));
    EXPECT_EQ(SourceCaptionsAwaiting(hwnd, {"a.c", "x y.c", "\xF0\x9D\x84\x9E \xC3\xBC.c"}),
              (Lines{"a.c", "x y.c", "\xF0\x9D\x84\x9E \xC3\xBC.c"}));

    EXPECT_EQ(RunPeer("DdePeer", {frame, "w", "[EXIT()]"}).at(1), "ack 0x8000");
    EXPECT_EQ(app.WaitExit(), 0);
    Lines lines = LogLines();
    EXPECT_GE(IndexOfLine(lines, "DDE: OPEN(x y.c)"), 0);
}

// A malformed group is said in an information box the user closes; then the client has 0x8001.
TEST_F(ExternTest, AMalformedDdeStringIsShownAndAcknowledgedAsAnError)
{
    App app;
    HWND hwnd = HwndStart(&app);
    ASSERT_NE(hwnd, nullptr);
    HANDLE hPeer = nullptr;
    std::string request = TempPath() + "\\malformed.request";
    ASSERT_TRUE(FWriteWholeFile(request, FrameArg(hwnd) + "\na\n[OPEN(a.c]\n"));
    hPeer = HStartChild("DdePeer", request);
    ASSERT_NE(hPeer, nullptr);
    HWND hwndBox = HwndWaitBox(app.Pid(), "Corlith");
    ASSERT_NE(hwndBox, nullptr);
    EXPECT_EQ(BoxText(hwndBox), "DDE Exec syntax error: [OPEN(a.c]");
    // Another client meanwhile: the editor is busy with the first one's request.
    EXPECT_EQ(RunPeer("DdePeer", {FrameArg(hwnd), "w", "[NEW(.c)]"}), (Lines{"init 1", "ack 0x4000", "term 1"}));
    ::PostMessageW(hwndBox, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(::WaitForSingleObject(hPeer, 60000), WAIT_OBJECT_0);
    ::CloseHandle(hPeer);
    EXPECT_EQ(ReadLines(request + ".out"), (Lines{"init 1", "ack 0x8001", "term 1"}));
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitExit(), 0);
}

// Clients that lie or stall: an execute with no conversation is not acknowledged; a block with no
// terminator or past the size limit is refused (0); a client that leaves right after posting, or
// sleeps through the initiate, leaves the frame serving the next client.
TEST_F(ExternTest, DdeClientsThatLieOrStallAreRefusedAndTheFrameGoesOn)
{
    App app;
    HWND hwnd = HwndStart(&app);
    ASSERT_NE(hwnd, nullptr);
    const std::string frame = FrameArg(hwnd);
    EXPECT_EQ(RunPeer("DdePeer", {frame, "a noinit wait=3000", "[NEW(.c)]"}), (Lines{"ack none"}));
    EXPECT_EQ(RunPeer("DdePeer", {frame, "a nonul", "[NEW(.c)]"}), (Lines{"init 1", "ack 0x0000", "term 1"}));
    EXPECT_EQ(RunPeer("DdePeer", {frame, "w nonul", "[NEW(.c)]"}), (Lines{"init 1", "ack 0x0000", "term 1"}));
    EXPECT_EQ(RunPeer("DdePeer", {frame, "a huge=70000", "x"}), (Lines{"init 1", "ack 0x0000", "term 1"}));
    EXPECT_EQ(RunPeer("DdePeer", {frame, "a exitmid", "[NEW(.c)]"}), Lines{});
    EXPECT_EQ(RunPeer("DdePeer", {frame, "a stallinit"}).size(), 1u);
    EXPECT_EQ(RunPeer("DdePeer", {frame, "w", "[NEW(.h)]"}), (Lines{"init 1", "ack 0x8000", "term 1"}));
    // Only the client that left mid-conversation and the last one made a file.
    EXPECT_EQ(SourceCaptionsAwaiting(hwnd, {"New0001.c", "New0002.h", "a.c"}), (Lines{"New0001.c", "New0002.h", "a.c"}));
    Settle(hwnd, 300);
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    HWND hwndDlg = HwndWaitTopWindow(app.Pid(), "Save Modified Files", 5000);
    if (hwndDlg)
        FClickDlgButton(hwndDlg, "Save &None");
    EXPECT_EQ(app.WaitExit(), 0);
    Lines lines = LogLines();
    EXPECT_GE(IndexOfLine(lines, "DDE execute dropped: no conversation with that window"), 0);
    EXPECT_GE(IndexOfLine(lines, "DDE execute dropped: unreadable, too long or without a terminator"), 0);
    EXPECT_GE(IndexOfLine(lines, "DDE conversation dropped: the client did not take the acknowledgement"), 0);
}

// Requests in named mappings: a text is shown and answered 12345; requests that lie about their
// length, lack a terminator or a mapping, name a reply window that is none, or ask to close a
// project not open are dropped unanswered; the server answers again afterwards. With the option
// NoProjServerFunctions nothing is taken.
TEST_F(ExternTest, ServerRequestsAreReadWithinTheirViewAndAnsweredToTheirWindow)
{
    for (bool fOff : {false, true}) {
        SCOPED_TRACE(fOff ? "server off" : "server on");
        SetAdvanced(L"NoProjServerFunctions", fOff ? "1" : nullptr);
        for (const char* sz : rgszLogNames)
            ::DeleteFileW(WszFromUtf8(LogPath(sz)).c_str());
        App app;
        HWND hwnd = HwndStart(&app);
        ASSERT_NE(hwnd, nullptr);
        const std::string frame = FrameArg(hwnd);
        EXPECT_EQ(RunPeer("MsgPeer", {frame, "type=1", "hello there"}), (Lines{fOff ? "none" : "reply 12345"}));
        if (!fOff) {
            const struct {
                const char* szOpts;
                const char* szLog;
            } rgLies[] = {
                {"len=5000", "Server request dropped: length past the view"},
                {"len=4080 size=4096 nonul", "Server request dropped: data without a terminator"},
                {"len=200000 size=300000", "Server request dropped: length too large"},
                {"nomap", "Server request dropped: no mapping"},
                {"reply=1193046", "Server request dropped: its reply window is not of this user"},
                {"type=2", nullptr},
                {"type=7", nullptr},
            };
            for (const auto& lie : rgLies) {
                SCOPED_TRACE(lie.szOpts);
                EXPECT_EQ(RunPeer("MsgPeer", {frame, lie.szOpts, "C:\\no\\such project"}), Lines{"none"});
                if (lie.szLog)
                    EXPECT_GE(IndexOfLine(LogLines(), lie.szLog), 0);
            }
            EXPECT_EQ(RunPeer("MsgPeer", {frame, "type=1 post", "again"}), Lines{"reply 12345"});
        }
        Settle(hwnd, 300);
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(app.WaitExit(), 0);
        Lines lines = LogLines();
        EXPECT_EQ(IndexOfLine(lines, "CorServerRx: received data: hello there") >= 0, !fOff);
        EXPECT_EQ(IndexOfLine(lines, "CorServerRx: received data: again") >= 0, !fOff);
    }
    SetAdvanced(L"NoProjServerFunctions", nullptr);
}

// Names that are devices or lie outside the plane of most characters, from a DDE client and from a
// second instance: a device is never opened as a file and the frame goes on; a name beyond the
// 16-bit range arrives whole.
TEST_F(ExternTest, DeviceNamesAndWideNamesFromOutside)
{
    App app;
    HWND hwnd = HwndStart(&app);
    ASSERT_NE(hwnd, nullptr);
    const std::string frame = FrameArg(hwnd);
    for (const char* szDevice : {"aux.c", "NUL", "com1.txt", "CONOUT$"}) {
        SCOPED_TRACE(szDevice);
        HANDLE hPeer = nullptr;
        std::string request = TempPath() + "\\device.request";
        ASSERT_TRUE(FWriteWholeFile(request, frame + "\nw\n[OPEN(" + szDevice + ")][NEW(.c)]\n"));
        hPeer = HStartChild("DdePeer", request);
        ASSERT_NE(hPeer, nullptr);
        // The document layer offers to create the missing file or says why it cannot open it: the
        // user answers No or closes the box.
        while (::WaitForSingleObject(hPeer, 200) == WAIT_TIMEOUT)
            if (HWND hwndBox = HwndWaitBox(app.Pid(), "Corlith", 50))
                ::PostMessageW(hwndBox, WM_COMMAND, IDNO, 0);
        ::CloseHandle(hPeer);
        Lines out = ReadLines(request + ".out");
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[1], "ack 0x8000");
    }
    Settle(hwnd, 300);
    Lines captions = SourceCaptions(hwnd);
    for (const std::string& c : captions)
        EXPECT_TRUE(c == "a.c") << c << " opened";
    std::string wide = "\xF0\x9F\x98\x80 wide.c";
    dir.Make(wide, "int w;\r\n");
    App second;
    ASSERT_TRUE(second.FStart("\"" + wide + "\"", dir.Path()));
    EXPECT_EQ(second.WaitExit(), 0);
    EXPECT_EQ(SourceCaptionsAwaiting(hwnd, {"a.c", wide}), (Lines{"a.c", wide}));
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitExit(), 0);
}

// Menu keys posted by another program while the frame's menu is open already start no second menu
// loop (Wine ends the process then); the frame goes on serving.
TEST_F(ExternTest, MenuKeysPostedDuringAMenuLeaveTheFrameRunning)
{
    App app;
    HWND hwnd = HwndStart(&app);
    ASSERT_NE(hwnd, nullptr);
    for (int i = 0; i < 3; ++i) {
        ::PostMessageW(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 'w');
        ::Sleep(300);
        ::PostMessageW(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 'f');
        ::Sleep(300);
        ASSERT_FALSE(app.FEnded());
    }
    ::SendMessageTimeoutW(hwnd, WM_CANCELMODE, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    EXPECT_EQ(RunPeer("DdePeer", {FrameArg(hwnd), "w", "[NEW(.c)]"}), (Lines{"init 1", "ack 0x8000", "term 1"}));
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    HWND hwndDlg = HwndWaitTopWindow(app.Pid(), "Save Modified Files", 5000);
    if (hwndDlg)
        FClickDlgButton(hwndDlg, "Save &None");
    EXPECT_EQ(app.WaitExit(), 0);
}

// Exit and Suspend asks first: Cancel leaves the program running (a command still runs), OK ends it
// with code 0 keeping the edit, which the next start offers to recover.
TEST_F(ExternTest, ExitAndSuspendKeepsTheEditForTheNextStart)
{
    {
        App app;
        HWND hwnd = HwndStart(&app);
        ASSERT_NE(hwnd, nullptr);
        HWND hwndClient = ::FindWindowExW(hwnd, nullptr, L"MDIClient", nullptr);
        ::PostMessageW(::FindWindowExW(hwndClient, nullptr, L"cor_Sw", nullptr), WM_CHAR, 'q', 1);
        for (bool fOk : {false, true}) {
            Settle(hwnd, 300);
            ::PostMessageW(hwnd, WM_COMMAND, 141, 0);
            HWND hwndBox = HwndWaitBox(app.Pid(), "Corlith");
            ASSERT_NE(hwndBox, nullptr);
            EXPECT_EQ(BoxText(hwndBox), "Corlith will close, but files will not be saved.  You may recover your edits "
                                        "by running Corlith again.");
            ::PostMessageW(hwndBox, WM_COMMAND, fOk ? IDOK : IDCANCEL, 0);
            if (!fOk) {
                // Running again: a DDE client is served.
                EXPECT_EQ(RunPeer("DdePeer", {FrameArg(hwnd), "a", "[NEW(.c)]"}).at(1), "ack 0x8000");
                EXPECT_EQ(SourceCaptionsAwaiting(hwnd, {"New0001.c", "a.c"}), (Lines{"New0001.c", "a.c"}));
            }
        }
        EXPECT_EQ(app.WaitExit(), 0);
    }
    std::string data;
    ASSERT_TRUE(FReadWholeFile(fileA, &data));
    EXPECT_EQ(data, "int a;\r\n") << "nothing saved";
    App next;
    ASSERT_TRUE(next.FStart("", dir.Path()));
    HWND hwndAsk = HwndWaitBox(next.Pid(), "Corlith Recovery Alert");
    ASSERT_NE(hwndAsk, nullptr);
    ::PostMessageW(hwndAsk, WM_COMMAND, IDYES, 0);
    for (DWORD t0 = ::GetTickCount(); ::IsWindow(hwndAsk) && ::GetTickCount() - t0 < 10000;)
        ::Sleep(50);
    HWND hwndDone = HwndWaitBox(next.Pid(), "Corlith");
    ASSERT_NE(hwndDone, nullptr);
    std::string done = BoxText(hwndDone);
    EXPECT_EQ(done.find("Recovery was successful.  "), 0u) << done;
    EXPECT_EQ(done.find("No files contain"), std::string::npos) << "the typed letter came back: " << done;
    ::PostMessageW(hwndDone, WM_COMMAND, IDOK, 0);
    HWND hwnd = next.HwndWaitFrame();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_NE(HwndSourceWindow(hwnd, "a.c"), nullptr);
    // The recovered edit is unsaved: the close asks about it.
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    HWND hwndDlg = HwndWaitTopWindow(next.Pid(), "Save Modified Files");
    ASSERT_NE(hwndDlg, nullptr);
    FClickDlgButton(hwndDlg, "Save &None");
    EXPECT_EQ(next.WaitExit(), 0);
}

// Clients arriving while a question of the editor's own is up are told to come back (0x4000): no
// document is closed or made under the dialog. Many clients at once each get their own answer.
TEST_F(ExternTest, DdeClientsDuringAModalQuestionAreToldBusyAndManyAtOnceAreEachServed)
{
    App app;
    HWND hwnd = HwndStart(&app);
    ASSERT_NE(hwnd, nullptr);
    const std::string frame = FrameArg(hwnd);
    // Exit and Suspend's question (the program is closing), then a plain warning of a command.
    for (int cmd : {141, 48}) {
        SCOPED_TRACE(cmd);
        Settle(hwnd, 300);
        ::PostMessageW(hwnd, WM_COMMAND, (WPARAM)cmd, 0);
        HWND hwndBox = HwndWaitBox(app.Pid(), "Corlith");
        ASSERT_NE(hwndBox, nullptr);
        if (cmd == 48)
            EXPECT_EQ(BoxText(hwndBox), "Command not available.");
        EXPECT_EQ(RunPeer("DdePeer", {frame, "a", "[CLOSE()][NEW(.c)]"}), (Lines{"init 1", "ack 0x4000", "term 1"}));
        EXPECT_EQ(RunPeer("DdePeer", {frame, "w", "[EXIT()]"}), (Lines{"init 1", "ack 0x4000", "term 1"}));
        EXPECT_TRUE(::IsWindow(hwndBox));
        ::PostMessageW(hwndBox, WM_COMMAND, cmd == 141 ? IDCANCEL : IDOK, 0);
        Settle(hwnd, 300);
        EXPECT_EQ(SourceCaptions(hwnd), (Lines{"a.c"}));
    }
    // Eight clients at once, ANSI and Unicode: each conversation is acknowledged, every file made.
    std::vector<HANDLE> peers;
    std::vector<std::string> requests;
    for (int i = 0; i < 8; ++i) {
        std::string request = TempPath() + "\\many" + std::to_string(i) + ".request";
        ASSERT_TRUE(FWriteWholeFile(request, frame + (i % 2 ? "\nw" : "\na") + "\n[NEW(.h" + std::to_string(i) + ")]\n"));
        HANDLE h = HStartChild("DdePeer", request);
        ASSERT_NE(h, nullptr);
        peers.push_back(h);
        requests.push_back(request);
    }
    int cServed = 0;
    for (size_t i = 0; i < peers.size(); ++i) {
        EXPECT_EQ(::WaitForSingleObject(peers[i], 60000), WAIT_OBJECT_0);
        ::CloseHandle(peers[i]);
        Lines out = ReadLines(requests[i] + ".out");
        ASSERT_EQ(out.size(), 3u) << i;
        EXPECT_EQ(out[0], "init 1");
        EXPECT_EQ(out[2], "term 1");
        EXPECT_EQ(out[1], "ack 0x8000");
        cServed += out[1] == "ack 0x8000";
    }
    Settle(hwnd, 300);
    EXPECT_EQ(cServed, 8);
    EXPECT_EQ((int)SourceCaptions(hwnd).size(), 9);
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    HWND hwndDlg = HwndWaitTopWindow(app.Pid(), "Save Modified Files", 5000);
    if (hwndDlg)
        FClickDlgButton(hwndDlg, "Save &None");
    EXPECT_EQ(app.WaitExit(), 0);
}

}  // namespace
