// externbench: a running corlith4 driven from outside, in one run: a file opened by a DDE OPEN until
// its window is shown, beside the same done by a second corlith4 handing the file over; then, with
// 200 windows open, the Window menu opened (its list built again after a window change) beside the
// File menu opened after the same change. Prints the median and the slowest of each in ms; asserts
// nothing.
// Usage: bench_externbench CORLITH4_EXE [rounds, default 15]
#include "benchclock.h"
#include <windows.h>
#include <dde.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The one global instance is shared state: ClientProc writes it while messages are dispatched,
// FStartConversation and FDdeExecute read it. A null hwndServer means the conversation is still
// being set up, and ClientProc relies on that to tell the two kinds of WM_DDE_ACK apart.
struct DdeClient {
    HWND hwnd = nullptr, hwndServer = nullptr;
    bool fAck = false;
} client;

LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_DDE_ACK) {
        // The reply to WM_DDE_INITIATE carries the server's window in wp and two plain atoms in
        // lp, which the receiver must delete. Later replies answer an execute and have a packed
        // lp, so unpacking the first kind or reading atoms from the second would go wrong.
        if (!client.hwndServer) {
            client.hwndServer = reinterpret_cast<HWND>(wp);
            ::GlobalDeleteAtom(LOWORD(lp));
            ::GlobalDeleteAtom(HIWORD(lp));
        } else {
            // For an execute, hi is the handle of the command string that FDdeExecute allocated.
            // The server hands it back with the reply, so it is freed here and not by the sender.
            UINT_PTR lo, hi;
            ::UnpackDDElParam(WM_DDE_ACK, lp, &lo, &hi);
            ::FreeDDElParam(WM_DDE_ACK, lp);
            ::GlobalFree(reinterpret_cast<HGLOBAL>(hi));
            // Says only that a reply came; the status word in lo is not looked at. That is why
            // main also checks for the window's caption.
            client.fAck = true;
        }
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// Empties the thread's queue without blocking. Posted acknowledgements reach ClientProc only
// through this dispatch.
void Pump()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&msg);
}

// WM_DDE_INITIATE is sent, and the server answers it with a sent message too, so ClientProc has
// already stored hwndServer when the call returns and no pumping is needed. A frame that does not
// answer leaves it null, which gives false.
bool FStartConversation(HWND hwndFrame)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ClientProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"bench_ddeclient";
    ::RegisterClassW(&wc);
    client.hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    ATOM a = ::GlobalAddAtomW(L"Corlith"), t = ::GlobalAddAtomW(L"System");
    DWORD_PTR r;
    ::SendMessageTimeoutW(hwndFrame, WM_DDE_INITIATE, (WPARAM)client.hwnd, MAKELPARAM(a, t), 0, 10000, &r);
    ::GlobalDeleteAtom(a);
    ::GlobalDeleteAtom(t);
    return client.hwndServer != nullptr;
}

// Executes one string; false when no acknowledgement came within a minute.
bool FDdeExecute(const std::wstring& w)
{
    // The size counts the terminating zero, which the server needs to find the end of the string.
    // Once posted, the block must stay allocated until the acknowledgement brings it back.
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, (w.size() + 1) * sizeof(wchar_t));
    memcpy(::GlobalLock(h), w.c_str(), (w.size() + 1) * sizeof(wchar_t));
    ::GlobalUnlock(h);
    // Cleared before posting; a flag left from the previous command would end the wait at once.
    client.fAck = false;
    if (!::PostMessageW(client.hwndServer, WM_DDE_EXECUTE, (WPARAM)client.hwnd, (LPARAM)h))
        return false;
    for (double t0 = SecondsNow(); !client.fAck && SecondsNow() - t0 < 60;) {
        Pump();
        // Wakes on a new message or after 5 ms, so the loop neither spins nor sleeps through a
        // reply. The second test of fAck skips this wait when Pump has just delivered the reply.
        if (!client.fAck)
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return client.fAck;
}

HWND HwndFrameOf(DWORD pid)
{
    // Carries the process id into the callback and the window out of it, since a lambda passed as
    // a Windows callback cannot capture.
    struct F {
        DWORD pid;
        HWND hwnd;
    } f = {pid, nullptr};
    ::EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* pf = reinterpret_cast<F*>(lp);
            DWORD p = 0;
            wchar_t wsz[32];
            ::GetWindowThreadProcessId(hwnd, &p);
            // An invisible frame does not count, so main's polling goes on until the frame is on
            // screen.
            if (p == pf->pid && ::IsWindowVisible(hwnd) && ::GetClassNameW(hwnd, wsz, 32) && !wcscmp(wsz, L"cor4_Frame")) {
                pf->hwnd = hwnd;
                // FALSE stops the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}

// Walks the MDI client's direct children, each search starting after the last one found. The
// caption must equal the bare file name, such as f000.c; a path or an added mark would not match.
// For another process's window GetWindowTextW reads the caption the system keeps, so polling sends
// the application no message.
bool FWindowCaptioned(HWND hwndClient, const std::wstring& caption)
{
    for (HWND h = ::FindWindowExW(hwndClient, nullptr, L"cor_Sw", nullptr); h; h = ::FindWindowExW(hwndClient, h, L"cor_Sw", nullptr)) {
        wchar_t wsz[300] = L"";
        ::GetWindowTextW(h, wsz, 300);
        if (caption == wsz)
            return true;
    }
    return false;
}

bool FPopupMenuShown(DWORD pid)
{
    struct F {
        DWORD pid;
        bool f;
    } f = {pid, false};
    ::EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* pf = reinterpret_cast<F*>(lp);
            DWORD p = 0;
            wchar_t wsz[32];
            ::GetWindowThreadProcessId(hwnd, &p);
            // #32768 is the system's own class for popup menus, so any program may have one; the
            // process id keeps other programs' menus out.
            if (p == pf->pid && ::IsWindowVisible(hwnd) && ::GetClassNameW(hwnd, wsz, 32) && !wcscmp(wsz, L"#32768")) {
                pf->f = true;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.f;
}

// ms from the menu's access key to its popup shown; -1 when it did not show.
double MsOpenMenu(HWND hwndFrame, DWORD pid, wchar_t chMnemonic)
{
    HWND hwndClient = ::FindWindowExW(hwndFrame, nullptr, L"MDIClient", nullptr);
    // Another window in front: the Window menu's list is built again.
    ::SendMessageTimeoutW(hwndClient, WM_MDINEXT, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
    ::SendMessageTimeoutW(hwndFrame, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
    // The clock starts only after the WM_NULL above has returned, which shows that the frame is
    // handling messages again after the window change. The menu command is posted because a menu
    // runs its own message loop, and a sent command would not return before the menu closed.
    double t0 = SecondsNow();
    ::PostMessageW(hwndFrame, WM_SYSCOMMAND, SC_KEYMENU, chMnemonic);
    bool fShown = false;
    // Sleep(0) gives up the time slice without adding a fixed delay to the figure. The result is
    // kept in fShown, so a timeout after 20 s can be told from a menu that appeared.
    while (!(fShown = FPopupMenuShown(pid)) && SecondsNow() - t0 < 20)
        ::Sleep(0);
    double ms = (SecondsNow() - t0) * 1000;
    ::SendMessageTimeoutW(hwndFrame, WM_CANCELMODE, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
    // Waits for the popup to go away; the next call would otherwise find the old one and report
    // almost no time.
    for (double t1 = SecondsNow(); FPopupMenuShown(pid) && SecondsNow() - t1 < 10;)
        ::Sleep(1);
    return fShown ? ms : -1;
}

// Takes the vector by value, so sorting leaves the caller's order alone. With an even count the
// median is the upper of the two middle values: 4 runs give index 2, the third smallest.
void Print(const char* szWhat, std::vector<double> v)
{
    if (v.empty()) {
        printf("%-52s failed\n", szWhat);
        return;
    }
    std::sort(v.begin(), v.end());
    printf("%-52s median %7.1f ms, slowest %7.1f ms (%zu runs)\n", szWhat, v[v.size() / 2], v.back(), v.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bench_externbench CORLITH4_EXE [rounds]\n");
        return 2;
    }
    // Text that is not a number gives 0 from atoi and so becomes one round.
    int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 15;
    wchar_t wszApp[MAX_PATH], wszTemp[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, wszApp, MAX_PATH);
    ::GetTempPathW(MAX_PATH, wszTemp);
    std::wstring dir = std::wstring(wszTemp) + L"externbench" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(dir.c_str(), nullptr);
    // Each opening round uses up two files, so at most 100 rounds of that kind can run, whatever
    // count was asked for.
    const int cFiles = 200;
    std::vector<std::wstring> names;
    for (int i = 0; i < cFiles; ++i) {
        wchar_t wsz[32];
        swprintf(wsz, 32, L"f%03d.c", i);
        names.push_back(wsz);
        HANDLE h = ::CreateFileW((dir + L"\\" + wsz).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        const char sz[] = "int f(void) { return 0; }\r\n";
        DWORD cb;
        ::WriteFile(h, sz, sizeof sz - 1, &cb, nullptr);
        ::CloseHandle(h);
    }
    // Kept in a writable string because CreateProcessW may modify the command line it is given.
    std::wstring cmd = std::wstring(L"\"") + wszApp + L"\" -s -ni";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) {
        fprintf(stderr, "corlith4 did not start\n");
        return 1;
    }
    HWND hwndFrame = nullptr;
    // The sleep is the loop's step, so the frame is looked for about every 20 ms, for up to a
    // minute.
    for (double t0 = SecondsNow(); !hwndFrame && SecondsNow() - t0 < 60; ::Sleep(20))
        hwndFrame = HwndFrameOf(pi.dwProcessId);
    ::WaitForInputIdle(pi.hProcess, 10000);
    if (!hwndFrame || !FStartConversation(hwndFrame)) {
        fprintf(stderr, "no frame or no DDE conversation\n");
        ::TerminateProcess(pi.hProcess, 1);
        return 1;
    }
    HWND hwndClient = ::FindWindowExW(hwndFrame, nullptr, L"MDIClient", nullptr);
    std::vector<double> dde, handOver, menuWindow, menuFile;
    int iFile = 0;
    // Alternating rounds, so that both meet the same machine and the same number of windows.
    for (int r = 0; r < rounds && iFile + 2 <= cFiles; ++r) {
        double t0 = SecondsNow();
        // The caption is looked for just once, right after the acknowledgement: the window must
        // exist by then or the round is not counted.
        bool fOk = FDdeExecute(L"[OPEN(\"" + dir + L"\\" + names[iFile] + L"\")]") && FWindowCaptioned(hwndClient, names[iFile]);
        if (fOk)
            dde.push_back((SecondsNow() - t0) * 1000);
        // Advances even after a failure, so no file is opened twice and each timing is a first
        // opening.
        ++iFile;
        // The bare name is found because the second process starts with dir as its current folder.
        std::wstring cmdSecond = std::wstring(L"\"") + wszApp + L"\" " + names[iFile];
        PROCESS_INFORMATION pi2;
        t0 = SecondsNow();
        if (::CreateProcessW(nullptr, cmdSecond.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi2)) {
            bool fShown = false;
            // Polls the first process's windows, so the time covers the second process's start as
            // well as the hand-over. Its exit is awaited only after the figure is taken, which
            // keeps it out of the next round.
            while (!(fShown = FWindowCaptioned(hwndClient, names[iFile])) && SecondsNow() - t0 < 60)
                ::Sleep(0);
            if (fShown)
                handOver.push_back((SecondsNow() - t0) * 1000);
            ::WaitForSingleObject(pi2.hProcess, 30000);
            ::CloseHandle(pi2.hProcess);
            ::CloseHandle(pi2.hThread);
        }
        ++iFile;
    }
    // Opens what is left, untimed, to reach 200 windows: after the default 15 rounds 30 files are
    // used and 170 remain.
    for (; iFile < cFiles; ++iFile)
        FDdeExecute(L"[OPEN(\"" + dir + L"\\" + names[iFile] + L"\")]");
    ::SetForegroundWindow(hwndFrame);
    for (int r = 0; r < rounds; ++r) {
        double ms = MsOpenMenu(hwndFrame, pi.dwProcessId, L'w');
        if (ms >= 0)
            menuWindow.push_back(ms);
        ms = MsOpenMenu(hwndFrame, pi.dwProcessId, L'f');
        if (ms >= 0)
            menuFile.push_back(ms);
    }
    Print("DDE OPEN to window shown", dde);
    Print("second corlith4 hand-over to window shown", handOver);
    Print("Window menu opened, 200 windows", menuWindow);
    Print("File menu opened, 200 windows", menuFile);
    FDdeExecute(L"[EXIT()]");
    // The files are deleted only once the process has ended or been terminated, as files it held
    // open could refuse deletion.
    if (::WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0)
        ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    for (const std::wstring& n : names)
        ::DeleteFileW((dir + L"\\" + n).c_str());
    ::RemoveDirectoryW(dir.c_str());
    return 0;
}
