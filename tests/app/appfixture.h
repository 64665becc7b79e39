// appfixture.h: corlith4 run by the app tests: a run of the program, its log, its registry values,
// its frame's windows and dialogs, as a user would see them.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include "testutil.h"
#include "apprun.h"
#include "screenshot.h"
#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

const wchar_t wszDataKey[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Data";

std::string DocumentsDir()
{
    wchar_t wsz[MAX_PATH];
    ::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, wsz);
    return Utf8FromWsz(wsz);
}
std::string LogPath(const char* szName = "COR4.LOG") { return DocumentsDir() + "\\Corlith 4.0\\Logs\\" + szName; }
const char* const rgszLogNames[] = {"COR4.LOG", "COR4-2.LOG", "COR4-3.LOG", "COR4-4.LOG"};
std::string WorkspacePath() { return DocumentsDir() + "\\Corlith 4.0\\global.corwork"; }

std::string RegData(const wchar_t* wszValue)
{
    wchar_t wsz[256];
    DWORD cb = sizeof wsz;
    if (::RegGetValueW(HKEY_CURRENT_USER, wszDataKey, wszValue, RRF_RT_REG_SZ, nullptr, wsz, &cb) != ERROR_SUCCESS)
        return "(missing)";
    return Utf8FromWsz(wsz);
}

void SetRegData(const wchar_t* wszValue, const char* sz)
{
    if (!sz) {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszDataKey, wszValue);
        return;
    }
    std::wstring w = WszFromUtf8(sz);
    ::RegSetKeyValueW(HKEY_CURRENT_USER, wszDataKey, wszValue, REG_SZ, w.c_str(), (DWORD)(w.size() + 1) * 2);
}

// One run of the program.
class App {
public:
    App() = default;
    ~App()
    {
        if (pi_.hProcess) {
            if (::WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT)
                ::TerminateProcess(pi_.hProcess, 99);
            ::CloseHandle(pi_.hProcess);
            ::CloseHandle(pi_.hThread);
        }
    }
    bool FStart(const std::string& args, const std::string& dir)
    {
        return FStartApp(args, dir, &pi_);
    }
    HWND HwndFrame() const { return HwndAppFrame(pi_.dwProcessId); }
    // Ends the process at once, as a crash or a kill does.
    void Kill() const
    {
        ::TerminateProcess(pi_.hProcess, 9);
        ::WaitForSingleObject(pi_.hProcess, 30000);
    }
    bool FEnded() const { return ::WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0; }
    DWORD Pid() const { return pi_.dwProcessId; }
    // The visible frame once it shows and the program idles; null when it ended or took too long.
    HWND HwndWaitFrame(DWORD ms = 30000) const
    {
        for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < ms; ::Sleep(50)) {
            if (HWND hwnd = HwndFrame()) {
                ::WaitForInputIdle(pi_.hProcess, 5000);
                return hwnd;
            }
            if (::WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0)
                return nullptr;
        }
        return nullptr;
    }
    // The exit code, or -1000 when it did not end in time; *pfFrameSeen tells whether a visible
    // frame was ever there meanwhile.
    int WaitExit(DWORD ms = 30000, bool* pfFrameSeen = nullptr) const
    {
        for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < ms;) {
            if (pfFrameSeen && HwndFrame())
                *pfFrameSeen = true;
            if (::WaitForSingleObject(pi_.hProcess, 20) == WAIT_OBJECT_0) {
                DWORD code = 0;
                ::GetExitCodeProcess(pi_.hProcess, &code);
                return (int)code;
            }
        }
        return -1000;
    }

private:
    PROCESS_INFORMATION pi_ = {};
};

// The log's lines without their tag and time stamp (a run that found the log in use by another
// instance writes the next log name).
std::vector<std::string> LogLines(const char* szName = "COR4.LOG")
{
    std::string data;
    std::vector<std::string> lines;
    if (!FReadWholeFile(LogPath(szName), &data))
        return lines;
    size_t ib = 0;
    while (ib < data.size()) {
        size_t ibEnd = data.find('\n', ib);
        if (ibEnd == std::string::npos)
            ibEnd = data.size();
        std::string line = data.substr(ib, ibEnd - ib);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // "TT mm/dd/yy hh:mm:ss: text"
        bool fStamped = line.size() >= 21 && line[4] == '/' && line[7] == '/' && line.compare(19, 2, ": ") == 0;
        lines.push_back(fStamped ? line.substr(21) : line);
        ib = ibEnd + 1;
    }
    return lines;
}

int IndexOfLine(const std::vector<std::string>& lines, const std::string& sz, int iFrom = 0)
{
    for (int i = iFrom; i < (int)lines.size(); ++i)
        if (lines[i].find(sz) != std::string::npos)
            return i;
    return -1;
}

bool FContainsNoCase(std::string hay, std::string needle)
{
    for (char& c : hay)
        c = (char)tolower((unsigned char)c);
    for (char& c : needle)
        c = (char)tolower((unsigned char)c);
    return hay.find(needle) != std::string::npos;
}

// The first source window of an MDI client, waited for cTries times 100 ms; null when none came.
HWND HwndWaitSw(HWND hwndClient, int cTries)
{
    HWND hwndSw = nullptr;
    for (int k = 0; k < cTries && !hwndSw; ++k) {
        hwndSw = ::FindWindowExW(hwndClient, nullptr, L"cor_Sw", nullptr);
        if (!hwndSw)
            ::Sleep(100);
    }
    return hwndSw;
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FFileExists(AppExe())) << AppExe();
        for (const char* sz : rgszLogNames)
            ::DeleteFileW(WszFromUtf8(LogPath(sz)).c_str());
        ::DeleteFileW(WszFromUtf8(WorkspacePath()).c_str());
        SetRegData(L"WindowRect", nullptr);
        SetRegData(L"WindowShow", nullptr);
        DeleteLeftRecoveryFiles();
        tempBefore = TempFiles();
        fileA = dir.Make("a.c", "int a;\r\n");
        fileB = dir.Make("b.c", "int b;\r\n");
    }
    TempDir dir;
    std::string fileA, fileB;
    std::set<std::string> tempBefore;
};

// The source window of that caption among the frame's MDI children, waited for; null when none.
HWND HwndSourceWindow(HWND hwndFrame, const char* szCaption)
{
    HWND hwndClient = ::FindWindowExW(hwndFrame, nullptr, L"MDIClient", nullptr);
    for (int k = 0; k < 100 && hwndClient; ++k) {
        for (HWND h = ::FindWindowExW(hwndClient, nullptr, L"cor_Sw", nullptr); h;
             h = ::FindWindowExW(hwndClient, h, L"cor_Sw", nullptr)) {
            wchar_t wsz[128];
            ::GetWindowTextW(h, wsz, 128);
            if (Utf8FromWsz(wsz) == szCaption)
                return h;
        }
        ::Sleep(100);
    }
    return nullptr;
}


// The pixels #rrggbb of a window's client area as the screen shows them.
int CPixelsOfColor(HWND hwnd, COLORREF cr)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    POINT pt = {0, 0};
    ::ClientToScreen(hwnd, &pt);
    std::vector<COLORREF> v = ScreenPixels(RECT{pt.x, pt.y, pt.x + rc.right, pt.y + rc.bottom});
    return (int)std::count(v.begin(), v.end(), cr);
}

std::vector<HWND> VisibleFrames()
{
    std::vector<HWND> v;
    ::EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            wchar_t wsz[64];
            if (::IsWindowVisible(hwnd) && ::GetClassNameW(hwnd, wsz, 64) && !wcscmp(wsz, L"cor4_Frame"))
                reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&v));
    return v;
}

// The captions of the frame's MDI windows, sorted. Taken from one list of the windows (a walk
// window by window meets windows twice or not at all while the frame reorders them).
std::vector<std::string> SourceCaptions(HWND hwndFrame)
{
    struct Find {
        HWND hwndClient;
        std::vector<std::string> v;
    } f = {::FindWindowExW(hwndFrame, nullptr, L"MDIClient", nullptr), {}};
    if (!f.hwndClient)
        return f.v;
    ::EnumChildWindows(
        f.hwndClient,
        [](HWND h, LPARAM lp) -> BOOL {
            auto* pf = reinterpret_cast<Find*>(lp);
            wchar_t wsz[300] = L"";
            if (::GetParent(h) == pf->hwndClient && ::GetClassNameW(h, wsz, 300) && !wcscmp(wsz, L"cor_Sw")) {
                ::GetWindowTextW(h, wsz, 300);
                pf->v.push_back(Utf8FromWsz(wsz));
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    std::sort(f.v.begin(), f.v.end());
    return f.v;
}

// The captions of the frame's MDI windows once they are those wanted, or as they are after 20 s.
std::vector<std::string> SourceCaptionsAwaiting(HWND hwndFrame, const std::vector<std::string>& want)
{
    std::vector<std::string> captions;
    for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 20000; ::Sleep(100))
        if ((captions = SourceCaptions(hwndFrame)) == want)
            break;
    return captions;
}


// A top-level window of process pid whose title holds sz, within ms; null otherwise.
HWND HwndWaitTopWindow(DWORD pid, const char* sz, DWORD ms = 20000)
{
    struct Find {
        DWORD pid;
        std::wstring wsz;
        HWND hwnd;
    } f = {pid, WszFromUtf8(sz), nullptr};
    for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < ms && !f.hwnd; ::Sleep(50))
        ::EnumWindows(
            [](HWND hwnd, LPARAM lp) -> BOOL {
                auto* pf = reinterpret_cast<Find*>(lp);
                wchar_t wsz[256] = L"";
                DWORD pidWnd = 0;
                ::GetWindowThreadProcessId(hwnd, &pidWnd);
                if (pidWnd == pf->pid && ::IsWindowVisible(hwnd) && ::GetWindowTextW(hwnd, wsz, 256)
                    && wcsstr(wsz, pf->wsz.c_str())) {
                    pf->hwnd = hwnd;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}

// Clicks the button of a dialog with that text; false when it has none.
bool FClickDlgButton(HWND hwndDlg, const char* szText)
{
    std::pair<std::wstring, HWND> find = {WszFromUtf8(szText), nullptr};
    ::EnumChildWindows(
        hwndDlg,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* pf = reinterpret_cast<std::pair<std::wstring, HWND>*>(lp);
            wchar_t wsz[64] = L"";
            ::GetWindowTextW(hwnd, wsz, 64);
            if (pf->first == wsz) {
                pf->second = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    if (!find.second)
        return false;
    return ::PostMessageW(hwndDlg, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(find.second), BN_CLICKED), (LPARAM)find.second);
}

// The screen as a bitmap in COR_SHOT_DIR (nothing without it).
inline void KeepScreen(const char* szName)
{
    const char* szDir = getenv("COR_SHOT_DIR");
    if (!szDir || !szDir[0])
        return;
    int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    FSaveBmp(std::string(szDir) + "\\" + szName + ".bmp", RECT{0, 0, cx, cy});
}

// The visible top-level window of the class owned by process pid, or null.
HWND HwndOfProcess(DWORD pid, const wchar_t* wszClass)
{
    for (HWND h = nullptr; (h = ::FindWindowExW(nullptr, h, wszClass, nullptr)) != nullptr;) {
        DWORD pidWnd = 0;
        ::GetWindowThreadProcessId(h, &pidWnd);
        if (pidWnd == pid && ::IsWindowVisible(h))
            return h;
    }
    return nullptr;
}

// The first descendant of the class, or null.
HWND HwndDescendant(HWND hwnd, const char* szClass)
{
    struct Find {
        std::string cls;
        HWND found;
    } f = {szClass, nullptr};
    ::EnumChildWindows(
        hwnd,
        [](HWND h, LPARAM lp) -> BOOL {
            auto* pf = (Find*)lp;
            if (ClassOf(h) == pf->cls) {
                pf->found = h;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&f);
    return f.found;
}


// Polls f every 50 ms until it holds or ms have passed; f's last answer.
template <class F>
bool FWaitFor(F f, int ms = 8000)
{
    for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < (DWORD)ms; ::Sleep(50))
        if (f())
            return true;
    return f();
}

}  // namespace
