// Crash recovery in the real corlith4: typing, an idle checkpoint, the process killed, a new start
// answered Yes, and the recovered documents saved and read back from the disk.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include "testutil.h"
#include "apprun.h"
#include <map>
#include <string>
#include <vector>

namespace {

const wchar_t wszAdvancedKey[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Options\\Advanced";
const int cmdNew = 56, cmdClose = 58;

std::string AppDataDir()
{
    wchar_t wsz[MAX_PATH];
    ::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, wsz);
    return Utf8FromWsz(wsz) + "\\Corlith 4.0";
}
std::string LogText()
{
    std::string data;
    FReadWholeFile(AppDataDir() + "\\Logs\\COR4.LOG", &data);
    return data;
}


std::string TextOf(HWND hwnd)
{
    wchar_t wsz[1024] = L"";
    ::GetWindowTextW(hwnd, wsz, 1024);
    return Utf8FromWsz(wsz);
}

// A dialog box of process pid on screen, with the text of its static items.
struct Box {
    HWND hwnd = nullptr;
    std::string title, text;
};
Box BoxOfProcess(DWORD pid)
{
    Box box;
    struct Find {
        DWORD pid;
        Box* pbox;
    } f = {pid, &box};
    ::EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* pf = reinterpret_cast<Find*>(lp);
            DWORD pidWnd = 0;
            wchar_t wszClass[64];
            ::GetWindowThreadProcessId(hwnd, &pidWnd);
            if (pidWnd != pf->pid || !::IsWindowVisible(hwnd) || !::GetClassNameW(hwnd, wszClass, 64)
                || wcscmp(wszClass, L"#32770"))
                return TRUE;
            pf->pbox->hwnd = hwnd;
            pf->pbox->title = TextOf(hwnd);
            ::EnumChildWindows(
                hwnd,
                [](HWND hwndChild, LPARAM lpBox) -> BOOL {
                    wchar_t wsz[64];
                    if (::GetClassNameW(hwndChild, wsz, 64) && !_wcsicmp(wsz, L"Static"))
                        reinterpret_cast<Box*>(lpBox)->text += TextOf(hwndChild);
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(pf->pbox));
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&f));
    return box;
}

// One run of the program, as in the other real-program tests.
class AppRun {
public:
    ~AppRun()
    {
        if (pi_.hProcess) {
            if (::WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT)
                ::TerminateProcess(pi_.hProcess, 99);
            ::CloseHandle(pi_.hProcess);
            ::CloseHandle(pi_.hThread);
        }
    }
    bool FStart(const std::string& args, const std::string& dir) { return FStartApp(args, dir, &pi_); }
    DWORD Pid() const { return pi_.dwProcessId; }
    bool FEnded() const { return ::WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0; }
    HWND HwndFrame() const { return HwndAppFrame(pi_.dwProcessId); }
    HWND HwndWaitFrame() const
    {
        for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 30000 && !FEnded(); ::Sleep(50))
            if (HWND hwnd = HwndFrame())
                return hwnd;
        return nullptr;
    }
    // The next dialog box it shows; an empty box when none came or the program ended.
    Box WaitBox(DWORD ms = 30000) const
    {
        for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < ms && !FEnded(); ::Sleep(50)) {
            Box box = BoxOfProcess(pi_.dwProcessId);
            if (box.hwnd)
                return box;
        }
        return Box{};
    }
    void WaitBoxGone(HWND hwnd) const
    {
        for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 10000 && ::IsWindow(hwnd); ::Sleep(50)) {
        }
    }
    void Kill()
    {
        ::TerminateProcess(pi_.hProcess, 9);
        ::WaitForSingleObject(pi_.hProcess, 30000);
    }
    int WaitExit() const
    {
        if (::WaitForSingleObject(pi_.hProcess, 30000) != WAIT_OBJECT_0)
            return -1000;
        DWORD code = 0;
        ::GetExitCodeProcess(pi_.hProcess, &code);
        return (int)code;
    }

private:
    PROCESS_INFORMATION pi_ = {};
};

// The source windows of a frame by caption, with their places in the MDI client when not
// maximised.
struct SwInfo {
    HWND hwnd;
    RECT rc;
};
std::multimap<std::string, SwInfo> SourceWindows(HWND hwndFrame)
{
    std::multimap<std::string, SwInfo> sws;
    HWND hwndClient = ::FindWindowExW(hwndFrame, nullptr, L"MDIClient", nullptr);
    for (HWND h = ::FindWindowExW(hwndClient, nullptr, L"cor_Sw", nullptr); h;
         h = ::FindWindowExW(hwndClient, h, L"cor_Sw", nullptr)) {
        WINDOWPLACEMENT wp = {};
        wp.length = sizeof wp;
        ::GetWindowPlacement(h, &wp);
        sws.insert({TextOf(h), {h, wp.rcNormalPosition}});
    }
    return sws;
}
std::multimap<std::string, SwInfo> WaitSourceWindows(HWND hwndFrame, size_t c)
{
    std::multimap<std::string, SwInfo> sws;
    for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 30000; ::Sleep(100)) {
        sws = SourceWindows(hwndFrame);
        if (sws.size() >= c)
            break;
    }
    return sws;
}
// The active source window's caption, and whether it is maximised.
std::string ActiveSw(HWND hwndFrame, bool* pfZoomed)
{
    HWND hwndClient = ::FindWindowExW(hwndFrame, nullptr, L"MDIClient", nullptr);
    DWORD_PTR lr = 0;
    ::SendMessageTimeoutW(hwndClient, WM_MDIGETACTIVE, 0, 0, SMTO_ABORTIFHUNG, 10000, &lr);
    HWND hwnd = reinterpret_cast<HWND>(lr);
    *pfZoomed = hwnd && ::IsZoomed(hwnd);
    return hwnd ? TextOf(hwnd) : "";
}
HWND HwndSw(const std::multimap<std::string, SwInfo>& sws, const std::string& caption)
{
    auto it = sws.find(caption);
    return it == sws.end() ? nullptr : it->second.hwnd;
}

// Activates a source window of the frame, in front.
void Activate(HWND hwndFrame, HWND hwndSw)
{
    ::SetForegroundWindow(hwndFrame);
    HWND hwndClient = ::FindWindowExW(hwndFrame, nullptr, L"MDIClient", nullptr);
    ::SendMessageTimeoutW(hwndClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(hwndSw), 0, SMTO_ABORTIFHUNG, 10000,
                          nullptr);
}

// Types lower-case letters (and keys) into the active window as a user does.
void TypeKeys(const std::vector<WORD>& vks)
{
    for (WORD vk : vks) {
        SendVk(vk, false);
        SendVk(vk, true);
    }
}

size_t CountOf(const std::string& hay, const std::string& needle, size_t ibFrom = 0)
{
    size_t c = 0;
    for (size_t ib = hay.find(needle, ibFrom); ib != std::string::npos; ib = hay.find(needle, ib + 1))
        ++c;
    return c;
}

// Types keys and End after them, and waits until End has run: what came before it has as well.
// False when it did not run.
bool FTypeAndWait(std::vector<WORD> vks)
{
    const char szEnd[] = "command: End Of Line";
    size_t cBefore = CountOf(LogText(), szEnd);
    vks.push_back(VK_END);
    TypeKeys(vks);
    for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 10000; ::Sleep(50))
        if (CountOf(LogText(), szEnd) > cBefore)
            return true;
    return false;
}

class AppRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FFileExists(AppExe())) << AppExe();
        ::DeleteFileW(WszFromUtf8(AppDataDir() + "\\Logs\\COR4.LOG").c_str());
        ::DeleteFileW(WszFromUtf8(AppDataDir() + "\\global.corwork").c_str());
        DeleteLeftRecoveryFiles();
        // A checkpoint a second after the last change; commands logged, to know what ran before one.
        ::CreateDirectoryW(WszFromUtf8(AppDataDir()).c_str(), nullptr);
        ::CreateDirectoryW(WszFromUtf8(AppDataDir() + "\\Settings").c_str(), nullptr);
        ASSERT_TRUE(FWriteWholeFile(Config(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CorlithConfiguration "
                                              "AppVer=\"4.00.0113\" AppVerMinReader=\"4.00.0032\"><GeneralPreferences "
                                              "SaveRecoveryInSeconds=\"1\"/></CorlithConfiguration>\r\n"));
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, wszAdvancedKey, L"LogCommands", REG_SZ, L"1", 4), ERROR_SUCCESS);
    }
    void TearDown() override
    {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszAdvancedKey, L"LogCommands");
        ::DeleteFileW(WszFromUtf8(Config()).c_str());
        DeleteLeftRecoveryFiles();
    }
    static std::string Config() { return AppDataDir() + "\\Settings\\config_all.xml"; }
};

// Two files edited and a new one typed, the program killed after its checkpoint, and a start
// with or without the same file names: Yes brings all three back, modified, in their windows,
// each file once, and saving writes what was typed.
TEST_F(AppRecoveryTest, AKilledRunsUnsavedTextComesBackAndSavesByteForByte)
{
    const struct {
        const char* name;
        const char* args;    // of the start after the crash
        const char* front;   // the window in front after it
    } cases[] = {{"the same file names and one more", "a.c b.c c.c", "c.c"}, {"no file names", "", "n.c"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string a = dir.Make("a.c", "int a;\r\nint a2;\r\n");
        std::string b = dir.Make("b.c", "int b;\r\n");
        dir.Make("c.c", "int c;\r\n");
        std::string n = dir / "n.c";
        DeleteLeftRecoveryFiles();
        ::DeleteFileW(WszFromUtf8(AppDataDir() + "\\Logs\\COR4.LOG").c_str());

        std::multimap<std::string, SwInfo> before;
        std::string frontBefore;
        bool fZoomedBefore = false;
        {
            AppRun run;
            ASSERT_TRUE(run.FStart("a.c b.c", dir.Path()));
            HWND hwnd = run.HwndWaitFrame();
            ASSERT_NE(hwnd, nullptr);
            auto sws = WaitSourceWindows(hwnd, 2);
            ASSERT_NE(HwndSw(sws, "a.c"), nullptr);
            ASSERT_NE(HwndSw(sws, "b.c"), nullptr);
            Activate(hwnd, HwndSw(sws, "a.c"));
            ASSERT_TRUE(FTypeAndWait({'X', 'A'}));
            Activate(hwnd, HwndSw(sws, "b.c"));
            ASSERT_TRUE(FTypeAndWait({'Y', 'B'}));
            // A new document, named in the New File box.
            ::PostMessageW(hwnd, WM_COMMAND, cmdNew, 0);
            Box box = run.WaitBox();
            ASSERT_EQ(box.title, "New File");
            HWND hwndEdit = ::FindWindowExW(box.hwnd, nullptr, L"Edit", nullptr);
            ASSERT_NE(hwndEdit, nullptr);
            ::SendMessageW(hwndEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(WszFromUtf8(n).c_str()));
            ::PostMessageW(box.hwnd, WM_COMMAND, IDOK, 0);
            run.WaitBoxGone(box.hwnd);
            sws = WaitSourceWindows(hwnd, 3);
            ASSERT_NE(HwndSw(sws, "n.c"), nullptr) << sws.size();
            // A checkpoint logged after the last typing has run holds all of it.
            Activate(hwnd, HwndSw(sws, "n.c"));
            ASSERT_TRUE(FTypeAndWait({'Z', 'Z'}));
            size_t ibFrom = LogText().rfind("command: End Of Line");
            bool fCheckpoint = false;
            for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 30000 && !fCheckpoint; ::Sleep(100)) {
                std::string log = LogText();
                fCheckpoint = CountOf(log, ".cor_recovery", ibFrom) > 0;
            }
            ASSERT_TRUE(fCheckpoint) << LogText().substr(ibFrom);
            // The checkpoint is written on the frame's thread: once it answers, the file is whole.
            ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
            before = SourceWindows(hwnd);
            frontBefore = ActiveSw(hwnd, &fZoomedBefore);
            EXPECT_EQ(frontBefore, "n.c");
            run.Kill();
        }
        ASSERT_EQ(before.size(), 3u);

        AppRun run;
        ASSERT_TRUE(run.FStart(c.args, dir.Path()));
        Box ask = run.WaitBox();
        ASSERT_EQ(ask.title, "Corlith Recovery Alert");
        ::PostMessageW(ask.hwnd, WM_COMMAND, IDYES, 0);
        run.WaitBoxGone(ask.hwnd);
        Box done = run.WaitBox();
        ::PostMessageW(done.hwnd, WM_COMMAND, IDOK, 0);
        ASSERT_NE(done.text.find("Recovery was successful.  There are 3 files containing unsaved changes."),
                  std::string::npos)
            << done.title << ": " << done.text;
        run.WaitBoxGone(done.hwnd);
        HWND hwnd = run.HwndWaitFrame();
        ASSERT_NE(hwnd, nullptr);
        // The command line's files follow the recovery: shown, not opened a second time.
        ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
        size_t cWindows = strstr(c.args, "c.c") ? 4 : 3;
        auto sws = WaitSourceWindows(hwnd, cWindows);
        Box extra = BoxOfProcess(run.Pid());
        EXPECT_EQ(extra.hwnd, nullptr) << extra.title << ": " << extra.text;
        ASSERT_EQ(sws.size(), cWindows);
        EXPECT_EQ(sws.count("c.c"), cWindows - 3);
        // The last file named is in front, else the document current at the crash, maximised as
        // the front window was; the others keep their places (a maximised window's own place
        // does not read back under Wine).
        bool fZoomed = false;
        EXPECT_EQ(ActiveSw(hwnd, &fZoomed), c.front);
        EXPECT_EQ(fZoomed, fZoomedBefore);
        for (const auto& sw : before) {
            SCOPED_TRACE(sw.first);
            ASSERT_EQ(sws.count(sw.first), 1u);
            if (fZoomed && (sw.first == c.front || sw.first == frontBefore))
                continue;
            const RECT& rcNow = sws.find(sw.first)->second.rc;
            EXPECT_TRUE(::EqualRect(&rcNow, &sw.second.rc))
                << rcNow.left << "," << rcNow.top << "," << rcNow.right << "," << rcNow.bottom << " was "
                << sw.second.rc.left << "," << sw.second.rc.top << "," << sw.second.rc.right << ","
                << sw.second.rc.bottom;
        }
        // Each comes back modified: closing it asks to save, and Yes saves it.
        for (const char* caption : {"a.c", "b.c", "n.c"}) {
            SCOPED_TRACE(caption);
            HWND hwndSw = HwndSw(sws, caption);
            Activate(hwnd, hwndSw);
            ::PostMessageW(hwnd, WM_COMMAND, cmdClose, 0);
            Box askSave = run.WaitBox();
            EXPECT_EQ(askSave.text.find(std::string("Save changes to ") + caption + " ("), 0u) << askSave.text;
            ::PostMessageW(askSave.hwnd, WM_COMMAND, IDYES, 0);
            run.WaitBoxGone(askSave.hwnd);
            // The window goes once the save is done, which a loaded machine may answer later.
            for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 30000 && ::IsWindow(hwndSw); ::Sleep(50))
                ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
            EXPECT_FALSE(::IsWindow(hwndSw));
        }
        const std::pair<std::string, std::string> want[] = {
            {a, "xaint a;\r\nint a2;\r\n"}, {b, "ybint b;\r\n"}, {n, "zz\r\n"}};
        for (const auto& w : want) {
            std::string got;
            for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 10000; ::Sleep(100))
                if (FReadWholeFile(w.first, &got) && got == w.second)
                    break;
            EXPECT_EQ(got, w.second) << w.first;
        }
        EXPECT_EQ(SourceWindows(hwnd).size(), cWindows - 3);
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.WaitExit(), 0);
    }
}

}  // namespace
