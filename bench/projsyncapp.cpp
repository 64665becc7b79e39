// projsyncapp: the real corlith4 driven by keys as a user drives it, from New Project to the first
// full index of a folder of source files: Alt+Shift+N, the name, Enter on the settings, Add All
// and Close in Add and Remove Project Files, then the synchronisation, once through Synchronize
// Files at once (command 135) and once left to the idle pass. While the idle pass runs, the
// user's input: a SendMessageTimeout round trip every 100 ms, and a typed key's echo (the caret
// moved, as the status bar shows it) for keys typed while a pass runs. Prints seconds and
// milliseconds; asserts nothing. The times start in the running program: Wine's start is not in
// them.
// Usage: bench_projsyncapp CORLITH4_EXE DATADIR   (DATADIR holds Projects\SYNCA and
// Projects\SYNCB, each the same files, and echo.c)
#include "benchclock.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring Wsz(const std::string& s)
{
    int cch = ::MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(cch > 0 ? cch - 1 : 0, L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), cch);
    return w;
}

void SetUserValue(const wchar_t* wszKey, const wchar_t* wszValue, const std::wstring& w)
{
    ::RegSetKeyValueW(HKEY_CURRENT_USER, wszKey, wszValue, REG_SZ, w.c_str(), (DWORD)(w.size() + 1) * 2);
}

void SendVk(WORD vk, bool fUp)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = (WORD)::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    in.ki.dwFlags = fUp ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &in, sizeof in);
}
void PressKey(WORD vk)
{
    SendVk(vk, false);
    SendVk(vk, true);
}

struct Find {
    DWORD pid;
    const wchar_t* wszClass;
    const wchar_t* wszTitle;
    HWND hwnd;
};
HWND HwndTop(DWORD pid, const wchar_t* wszClass, const wchar_t* wszTitle)
{
    Find f = {pid, wszClass, wszTitle, nullptr};
    ::EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* pf = reinterpret_cast<Find*>(lp);
            DWORD pidWnd = 0;
            wchar_t wsz[256] = L"";
            ::GetWindowThreadProcessId(hwnd, &pidWnd);
            if (pidWnd != pf->pid || !::IsWindowVisible(hwnd))
                return TRUE;
            if (pf->wszClass && (!::GetClassNameW(hwnd, wsz, 256) || wcscmp(wsz, pf->wszClass)))
                return TRUE;
            if (pf->wszTitle && (!::GetWindowTextW(hwnd, wsz, 256) || wcscmp(wsz, pf->wszTitle)))
                return TRUE;
            pf->hwnd = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}
HWND HwndWait(DWORD pid, const wchar_t* wszClass, const wchar_t* wszTitle, DWORD ms)
{
    for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < ms; ::Sleep(20))
        if (HWND h = HwndTop(pid, wszClass, wszTitle))
            return h;
    return nullptr;
}

// The dialog's control of that class and text, its access key's "&" not counted.
HWND HwndControl(HWND hwndDlg, const wchar_t* wszClass, const std::wstring& text)
{
    for (HWND h = ::FindWindowExW(hwndDlg, nullptr, wszClass, nullptr); h; h = ::FindWindowExW(hwndDlg, h, wszClass, nullptr)) {
        wchar_t wsz[128] = L"";
        ::GetWindowTextW(h, wsz, 128);
        std::wstring w;
        for (const wchar_t* pwch = wsz; *pwch; ++pwch)
            if (*pwch != L'&')
                w += *pwch;
        if (w == text)
            return h;
    }
    return nullptr;
}

std::wstring StatusText(HWND hwndFrame)
{
    wchar_t wsz[300] = L"";
    ::GetWindowTextW(::FindWindowExW(hwndFrame, nullptr, L"cor_statusbar", nullptr), wsz, 300);
    return wsz;
}
bool FSynchronizing(HWND hwndFrame) { return StatusText(hwndFrame).rfind(L"Synchronizing ", 0) == 0; }

struct App {
    PROCESS_INFORMATION pi = {};
    HWND hwnd = nullptr;
    bool FStart(const std::string& exe, const std::string& args, const std::string& dir)
    {
        std::wstring cmd = Wsz("\"" + exe + "\" " + args);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, Wsz(dir).c_str(), &si, &pi))
            return false;
        hwnd = HwndWait(pi.dwProcessId, L"cor4_Frame", nullptr, 60000);
        if (hwnd)
            ::WaitForInputIdle(pi.hProcess, 5000);
        return hwnd != nullptr;
    }
    void Close()
    {
        if (hwnd)
            ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        if (pi.hProcess) {
            if (::WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0)
                ::TerminateProcess(pi.hProcess, 1);
            ::CloseHandle(pi.hProcess);
            ::CloseHandle(pi.hThread);
        }
        pi = {};
        hwnd = nullptr;
    }
};

// New Project by keys; the count of files Add All added, -1 when a step failed (said). *psAdd
// gets the seconds from the keys to the count shown.
int NewProjectByKeys(App* papp, const char* szName, double* psAdd)
{
    DWORD pid = papp->pi.dwProcessId;
    ::SetForegroundWindow(papp->hwnd);
    ::Sleep(300);
    double t0 = SecondsNow();
    HWND hwndName = nullptr;
    for (int i = 0; i < 3 && !hwndName; ++i) {
        ::SetForegroundWindow(papp->hwnd);
        SendVk(VK_MENU, false);
        SendVk(VK_SHIFT, false);
        PressKey('N');
        SendVk(VK_SHIFT, true);
        SendVk(VK_MENU, true);
        hwndName = HwndWait(pid, nullptr, L"New Project", 10000);
    }
    HWND hwndEdit = hwndName ? ::GetDlgItem(hwndName, 1003) : nullptr;
    if (!hwndEdit) {
        printf("New Project did not come up\n");
        return -1;
    }
    ::SendMessageW(hwndEdit, WM_SETTEXT, 0, (LPARAM)L"");
    ::SetForegroundWindow(hwndName);
    ::SendMessageW(hwndName, WM_NEXTDLGCTL, (WPARAM)hwndEdit, TRUE);
    for (const char* pch = szName; *pch; ++pch)
        PressKey((WORD)*pch);
    PressKey(VK_RETURN);
    HWND hwndSettings = HwndWait(pid, nullptr, L"New Project Settings", 20000);
    if (!hwndSettings) {
        printf("New Project Settings did not come up\n");
        return -1;
    }
    ::SetForegroundWindow(hwndSettings);
    PressKey(VK_RETURN);
    HWND hwndFiles = HwndWait(pid, nullptr, L"Add and Remove Project Files", 60000);
    HWND hwndAddAll = hwndFiles ? HwndControl(hwndFiles, L"Button", L"Add All") : nullptr;
    if (!hwndAddAll) {
        printf("Add and Remove Project Files did not come up\n");
        return -1;
    }
    ::PostMessageW(hwndAddAll, BM_CLICK, 0, 0);
    // The label counts the files once they are in: "Project Files: (N)", steady for a second.
    int cFiles = -1, cSteady = 0;
    for (DWORD t = ::GetTickCount(); ::GetTickCount() - t < 600000 && cSteady < 10; ::Sleep(100)) {
        int c = -1;
        for (HWND h = ::FindWindowExW(hwndFiles, nullptr, L"Static", nullptr); h; h = ::FindWindowExW(hwndFiles, h, L"Static", nullptr)) {
            wchar_t wsz[128] = L"";
            ::GetWindowTextW(h, wsz, 128);
            if (!wcsncmp(wsz, L"Project Files: (", 16))
                c = _wtoi(wsz + 16);
        }
        bool fBusy = HwndTop(pid, nullptr, L"Adding Files...") != nullptr;
        cSteady = c > 0 && c == cFiles && !fBusy ? cSteady + 1 : 0;
        cFiles = c;
    }
    *psAdd = SecondsNow() - t0 - 1.0;   // the steady second taken off
    HWND hwndClose = HwndControl(hwndFiles, L"Button", L"Close");
    if (!hwndClose || cFiles <= 0) {
        printf("the files were not added\n");
        return -1;
    }
    ::PostMessageW(hwndClose, BM_CLICK, 0, 0);
    for (DWORD t = ::GetTickCount(); ::IsWindow(hwndFiles) && ::GetTickCount() - t < 20000;)
        ::Sleep(20);
    return cFiles;
}

double Worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        printf("usage: projsyncapp CORLITH4_EXE DATADIR\n");
        return 2;
    }
    std::string exe = argv[1], data = argv[2];
    const wchar_t wszPaths[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Paths";
    const wchar_t wszData[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Data";
    SetUserValue(wszPaths, L"ProjectsDir", Wsz(data + "\\Projects"));
    SetUserValue(wszData, L"CurrentProject", L"");

    // Synchronize Files at once: command 135 right after Close, its progress watched to its end.
    {
        App app;
        if (!app.FStart(exe, "", data)) {
            printf("corlith4 did not start\n");
            return 1;
        }
        double sAdd = 0;
        double t0 = SecondsNow();
        int cFiles = NewProjectByKeys(&app, "SYNCA", &sAdd);
        if (cFiles < 0) {
            app.Close();
            return 1;
        }
        double tSync = SecondsNow();
        ::PostMessageW(app.hwnd, WM_COMMAND, 135, 0);
        // The command holds the message loop in its progress until it ends: a round trip is
        // answered by the progress's pump, the frame's title only after the command.
        HWND hwndProgress = HwndWait(app.pi.dwProcessId, L"#32770", nullptr, 3000);
        (void)hwndProgress;
        DWORD_PTR r;
        while (HwndTop(app.pi.dwProcessId, L"#32770", nullptr))
            ::Sleep(20);
        ::SendMessageTimeoutW(app.hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 600000, &r);
        double tEnd = SecondsNow();
        printf("%-44s %9.3f s  (%d files)\n", "New Project by keys: Add All", sAdd, cFiles);
        printf("%-44s %9.3f s\n", "Synchronize Files (135): the full index", tEnd - tSync);
        printf("%-44s %9.3f s\n", "New Project to the first full index (135)", tEnd - t0);
        fflush(stdout);
        app.Close();
    }

    // The idle pass, with the user's input meanwhile.
    SetUserValue(wszData, L"CurrentProject", L"");
    {
        App app;
        if (!app.FStart(exe, "echo.c", data)) {
            printf("corlith4 did not start\n");
            return 1;
        }
        double sAdd = 0;
        int cFiles = NewProjectByKeys(&app, "SYNCB", &sAdd);
        if (cFiles < 0) {
            app.Close();
            return 1;
        }
        ::SetForegroundWindow(app.hwnd);
        // The pass shows each file it takes on the status bar; the last name stays there after
        // it. It runs while the name changes; it has ended when the name has not changed for 5 s.
        double tClosed = SecondsNow(), tFirst = 0, tChange = 0, tNextTrip = 0, sPaused = 0;
        std::wstring last;
        std::vector<double> trips, echoes;
        bool fRight = true;
        int cKeys = 0;
        for (;;) {
            double now = SecondsNow();
            std::wstring text = StatusText(app.hwnd);
            if (text != last && text.rfind(L"Synchronizing ", 0) == 0) {
                if (!tFirst)
                    tFirst = now;
                tChange = now;
            }
            last = text;
            bool fRunning = tChange && now - tChange < 0.2;
            if (tChange && now - tChange > 5.0)
                break;
            if (now - tClosed > 1800) {
                printf("the idle pass did not end within 30 minutes\n");
                break;
            }
            if (now >= tNextTrip) {
                DWORD_PTR r;
                double t = SecondsNow();
                ::SendMessageTimeoutW(app.hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &r);
                if (fRunning)
                    trips.push_back((SecondsNow() - t) * 1000);
                tNextTrip = t + 0.1;
            }
            // A key while the pass runs; the next waits until the pass runs again (two idle
            // seconds after the key), and that pause is taken off the pass's time.
            if (fRunning && cKeys < 20) {
                double t = SecondsNow();
                PressKey(fRight ? VK_RIGHT : VK_LEFT);
                fRight = !fRight;
                ++cKeys;
                std::wstring want = fRight ? L"Col 1 " : L"Col 2 ";
                while (StatusText(app.hwnd).find(want) == std::wstring::npos && SecondsNow() - t < 10)
                    ;
                echoes.push_back((SecondsNow() - t) * 1000);
                while (!FSynchronizing(app.hwnd) && SecondsNow() - t < 30)
                    ::Sleep(5);
                last = StatusText(app.hwnd);
                tChange = SecondsNow();
                sPaused += tChange - t;
                continue;
            }
            ::Sleep(5);
        }
        double sRunning = tChange - tFirst - sPaused;
        double tLastSync = tChange;
        printf("%-44s %9.3f s  (%d files)\n", "New Project by keys: Add All", sAdd, cFiles);
        printf("%-44s %9.3f s  (the passes' own time; from Close to the last file shown %.3f s, with %d keys'\n"
               "%-44s              pauses of 2 s and the 2 s idle wait)\n",
               "idle pass: the full index", sRunning, tLastSync - tClosed, cKeys, "");
        printf("%-44s %9.3f s  (Add All and the passes' own time)\n", "New Project to the first full index (idle)",
               sAdd + sRunning);
        printf("%-44s median %8.3f ms  worst %8.3f ms  (%zu round trips)\n", "input during the idle pass: a round trip",
               Median(trips), Worst(trips), trips.size());
        printf("%-44s median %8.3f ms  worst %8.3f ms  (%zu keys)\n", "input during the idle pass: a key's echo",
               Median(echoes), Worst(echoes), echoes.size());
        fflush(stdout);
        app.Close();
    }
    return 0;
}
