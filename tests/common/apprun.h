// apprun.h: starting the built corlith4 from a test and finding its frame.
#pragma once
#include <windows.h>
#include "testutil.h"
#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>

// corlith4.exe as a Windows path (the build hands its place over in COR_APP_EXE).
inline std::string AppExe()
{
    const char* sz = getenv("COR_APP_EXE");
    std::string path = std::string("Z:") + (sz ? sz : "/nonexistent/corlith4.exe");
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Starts corlith4 with args in the folder dir; false when it did not start.
inline bool FStartApp(const std::string& args, const std::string& dir, PROCESS_INFORMATION* ppi)
{
    std::wstring cmd = WszFromUtf8("\"" + AppExe() + "\"" + (args.empty() ? "" : " " + args));
    return FCreateTestProcess(cmd, WszFromUtf8(dir).c_str(), ppi);
}

// Deletes the recovery files in the temporary folder: one a killed or timed-out run left would make
// the next start ask about it first.
inline void DeleteLeftRecoveryFiles()
{
    wchar_t wszTemp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, wszTemp);
    WIN32_FIND_DATAW fd;
    HANDLE hfind = ::FindFirstFileW((std::wstring(wszTemp) + L"*.cor_recovery").c_str(), &fd);
    for (BOOL f = hfind != INVALID_HANDLE_VALUE; f; f = ::FindNextFileW(hfind, &fd))
        ::DeleteFileW((std::wstring(wszTemp) + fd.cFileName).c_str());
    if (hfind != INVALID_HANDLE_VALUE)
        ::FindClose(hfind);
}

// The program's settings and data folders (its Paths key) pointed at the two folders; false when
// the registry refused one; left recovery files go too. ClearAppDirs takes them away again.
inline const wchar_t* WszAppPathsKey() { return L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Paths"; }
inline bool FSetAppDirs(const std::string& settings, const std::string& data)
{
    for (auto [wszName, psz] : {std::pair{L"SettingsDir", &settings}, std::pair{L"UserDataDir", &data}}) {
        std::wstring wsz = WszFromUtf8(*psz);
        if (::RegSetKeyValueW(HKEY_CURRENT_USER, WszAppPathsKey(), wszName, REG_SZ, wsz.c_str(),
                              (DWORD)((wsz.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
            return false;
    }
    DeleteLeftRecoveryFiles();
    return true;
}
inline void ClearAppDirs()
{
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, WszAppPathsKey(), L"SettingsDir");
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, WszAppPathsKey(), L"UserDataDir");
}

// What is left of a run ended (terminated while it still runs) and its handles closed.
inline void EndAppRun(const PROCESS_INFORMATION& pi)
{
    if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
        ::TerminateProcess(pi.hProcess, 99);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
}

// The process's visible top-level window titled wsz (a dialog), waited for up to ms; null when
// none came.
inline HWND HwndWaitTitled(DWORD pid, const wchar_t* wsz, DWORD ms = 15000)
{
    for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < ms; ::Sleep(50)) {
        HWND hwnd = ::FindWindowW(nullptr, wsz);
        DWORD pidWnd = 0;
        if (hwnd)
            ::GetWindowThreadProcessId(hwnd, &pidWnd);
        if (hwnd && pidWnd == pid && ::IsWindowVisible(hwnd))
            return hwnd;
    }
    return nullptr;
}

// The visible frame of process pid, or null.
inline HWND HwndAppFrame(DWORD pid)
{
    struct FrameFind {
        DWORD pid;
        HWND hwnd;
    } f = {pid, nullptr};
    ::EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* pf = reinterpret_cast<FrameFind*>(lp);
            wchar_t wsz[64];
            DWORD pidWnd = 0;
            ::GetWindowThreadProcessId(hwnd, &pidWnd);
            if (pidWnd == pf->pid && ::IsWindowVisible(hwnd) && ::GetClassNameW(hwnd, wsz, 64)
                && !wcscmp(wsz, L"cor4_Frame")) {
                pf->hwnd = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}

// The project the program opens at its next start ("CurrentProject" under its Data key), kept
// while one lives and put back after: a run on a test's project by /p records that project, and
// every later start, the test's folder long deleted, would show "There was an error opening
// project" before its frame.
class KeptCurrentProject {
public:
    KeptCurrentProject()
    {
        wchar_t wsz[MAX_PATH];
        DWORD cb = sizeof wsz;
        fHad_ = ::RegGetValueW(HKEY_CURRENT_USER, wszKey, L"CurrentProject", RRF_RT_REG_SZ, nullptr, wsz, &cb)
                == ERROR_SUCCESS;
        if (fHad_)
            value_ = wsz;
    }
    ~KeptCurrentProject()
    {
        if (fHad_)
            ::RegSetKeyValueW(HKEY_CURRENT_USER, wszKey, L"CurrentProject", REG_SZ, value_.c_str(),
                              (DWORD)((value_.size() + 1) * sizeof(wchar_t)));
        else
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszKey, L"CurrentProject");
    }
    KeptCurrentProject(const KeptCurrentProject&) = delete;
    KeptCurrentProject& operator=(const KeptCurrentProject&) = delete;

private:
    static constexpr const wchar_t* wszKey = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Data";
    bool fHad_ = false;
    std::wstring value_;
};

// ---- Keys for the program under test: real input to whatever window has the focus ----

// A key with modifiers held around it, then a moment for the program to take it.
inline void Chord(WORD vk, bool fCtrl = false, bool fAlt = false, bool fShift = false)
{
    if (fCtrl)
        SendVk(VK_CONTROL, false);
    if (fAlt)
        SendVk(VK_MENU, false);
    if (fShift)
        SendVk(VK_SHIFT, false);
    SendVk(vk, false);
    SendVk(vk, true);
    if (fShift)
        SendVk(VK_SHIFT, true);
    if (fAlt)
        SendVk(VK_MENU, true);
    if (fCtrl)
        SendVk(VK_CONTROL, true);
    ::Sleep(60);
}

// Text typed key by key (characters of the keyboard's layout).
inline void Type(const char* sz)
{
    for (; *sz; ++sz) {
        SHORT s = ::VkKeyScanW((wchar_t)*sz);
        Chord(LOBYTE(s), false, false, (HIBYTE(s) & 1) != 0);
    }
}

// A pause, then a round trip through the frame's thread, so that what the keys started has run.
inline void Settle(HWND hwndFrame, DWORD msPause = 250)
{
    ::Sleep(msPause);
    ::SendMessageTimeoutW(hwndFrame, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
}

// The window with the keyboard focus in the frame's thread.
inline HWND HwndFocusOf(HWND hwndFrame)
{
    GUITHREADINFO gti = {};
    gti.cbSize = sizeof gti;
    return ::GetGUIThreadInfo(::GetWindowThreadProcessId(hwndFrame, nullptr), &gti) ? gti.hwndFocus : nullptr;
}

// The window's class name, empty for none.
inline std::string ClassOf(HWND hwnd)
{
    wchar_t wsz[64] = L"";
    if (hwnd)
        ::GetClassNameW(hwnd, wsz, 64);
    return Utf8FromWsz(wsz);
}

// The source window with the focus in the frame's thread, or null.
inline HWND HwndFocusSw(HWND hwndFrame)
{
    HWND hwnd = HwndFocusOf(hwndFrame);
    return ClassOf(hwnd) == "cor_Sw" ? hwnd : nullptr;
}

// Alt+F4, then up to three questions answered No: the exit code, 1000 when the program did not end
// within 30 s (EndAppRun then ends it).
inline DWORD DwCloseAppByKeys(const PROCESS_INFORMATION& pi)
{
    DWORD code = 1000;
    Chord(VK_F4, false, true);
    for (int i = 0; i < 3 && ::WaitForSingleObject(pi.hProcess, 3000) == WAIT_TIMEOUT; ++i)
        Chord('N');
    if (::WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(pi.hProcess, &code);
    return code;
}
