// startbench: corlith4 from its start to its frame shown, and from WM_CLOSE to its exit, beside a
// bare Win32 program (this one, run with --bare) opening and closing one window, in the same run.
// Prints the median and the slowest of each in ms; asserts nothing.
// Usage: bench_startbench CORLITH4_EXE [rounds, default 7]
#include "benchclock.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const wchar_t wszBareClass[] = L"bench_bare";

LRESULT CALLBACK BareProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

int RunBare()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = BareProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = wszBareClass;
    ::RegisterClassW(&wc);
    HWND hwnd = ::CreateWindowExW(0, wszBareClass, L"bare", WS_OVERLAPPEDWINDOW, 30, 30, 1220, 960, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    ::ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    ::UpdateWindow(hwnd);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}

struct Find {
    DWORD pid;
    const wchar_t* wszClass;
    HWND hwnd;
};
BOOL CALLBACK FindShown(HWND hwnd, LPARAM lp)
{
    auto* pf = reinterpret_cast<Find*>(lp);
    DWORD pid = 0;
    wchar_t wsz[64];
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid == pf->pid && ::IsWindowVisible(hwnd) && ::GetClassNameW(hwnd, wsz, 64) && !wcscmp(wsz, pf->wszClass)) {
        pf->hwnd = hwnd;
        return FALSE;
    }
    return TRUE;
}

// One run: ms to the window shown (and idle), ms from WM_CLOSE to the exit; false on failure.
bool FTimeOnce(const std::wstring& wszCmd, const wchar_t* wszClass, double* pmsStart, double* pmsClose)
{
    std::wstring cmd = wszCmd;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    double t0 = SecondsNow();
    if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    Find f = {pi.dwProcessId, wszClass, nullptr};
    while (!f.hwnd && SecondsNow() - t0 < 60) {
        ::EnumWindows(FindShown, reinterpret_cast<LPARAM>(&f));
        if (!f.hwnd)
            ::Sleep(1);
    }
    bool fOk = f.hwnd != nullptr;
    if (fOk) {
        ::WaitForInputIdle(pi.hProcess, 10000);
        double t1 = SecondsNow();
        ::PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
        fOk = ::WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
        double t2 = SecondsNow();
        *pmsStart = (t1 - t0) * 1000;
        *pmsClose = (t2 - t1) * 1000;
    }
    if (!fOk)
        ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    return fOk;
}

void Print(const char* szWhat, std::vector<double> v)
{
    if (v.empty()) {
        printf("%-44s failed\n", szWhat);
        return;
    }
    std::sort(v.begin(), v.end());
    printf("%-44s median %7.1f ms, slowest %7.1f ms (%zu runs)\n", szWhat, v[v.size() / 2], v.back(), v.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && !strcmp(argv[1], "--bare"))
        return RunBare();
    if (argc < 2) {
        fprintf(stderr, "usage: bench_startbench CORLITH4_EXE [rounds]\n");
        return 2;
    }
    int rounds = argc > 2 ? atoi(argv[2]) : 7;
    wchar_t wszSelf[MAX_PATH];
    ::GetModuleFileNameW(nullptr, wszSelf, MAX_PATH);
    wchar_t wszApp[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, wszApp, MAX_PATH);
    std::wstring cmdApp = std::wstring(L"\"") + wszApp + L"\" -s";
    std::wstring cmdBare = std::wstring(L"\"") + wszSelf + L"\" --bare";
    std::vector<double> appStart, appClose, bareStart, bareClose;
    // Alternating rounds, so that both meet the same machine; the first of each warms the caches.
    for (int i = 0; i <= rounds; ++i) {
        double s, c;
        if (FTimeOnce(cmdApp, L"cor4_Frame", &s, &c) && i > 0) {
            appStart.push_back(s);
            appClose.push_back(c);
        }
        if (FTimeOnce(cmdBare, wszBareClass, &s, &c) && i > 0) {
            bareStart.push_back(s);
            bareClose.push_back(c);
        }
    }
    Print("corlith4 start to frame shown", appStart);
    Print("bare Win32 program start to window shown", bareStart);
    Print("corlith4 WM_CLOSE to exit", appClose);
    Print("bare Win32 program WM_CLOSE to exit", bareClose);
    return 0;
}
