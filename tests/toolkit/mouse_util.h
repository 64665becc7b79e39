// mouse_util.h: real mouse and key input for the toolkit tests: SendInput from a worker thread
// while the UI thread keeps dispatching, so that loops which poll the button see it change.
#pragma once
#include <windows.h>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

// Virtual keys in order, each pressed (true) or released (false), in one SendInput.
inline void SendKeys(const std::vector<std::pair<WORD, bool>>& keys)
{
    std::vector<INPUT> v;
    for (auto [vk, fDown] : keys) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwFlags = fDown ? 0 : KEYEVENTF_KEYUP;
        v.push_back(in);
    }
    ::SendInput((UINT)v.size(), v.data(), sizeof(INPUT));
}

inline void SendMouseAt(DWORD flags, int x, int y)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in.mi.dx = (x * 65536 + 32768) / ::GetSystemMetrics(SM_CXSCREEN);
    in.mi.dy = (y * 65536 + 32768) / ::GetSystemMetrics(SM_CYSCREEN);
    ::SendInput(1, &in, sizeof in);
}

// Dispatches messages on this thread while script runs on another; false when the script
// did not end within msMax.
inline bool FRunInputScript(const std::function<void()>& script, DWORD msMax = 10000)
{
    HANDLE hDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        script();
        ::SetEvent(hDone);
    });
    DWORD tStart = ::GetTickCount();
    bool fDone = false;
    while (::GetTickCount() - tStart < msMax) {
        DWORD r = ::MsgWaitForMultipleObjects(1, &hDone, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (r == WAIT_OBJECT_0) {
            fDone = true;
            break;
        }
    }
    worker.join();
    // What the script's last input caused.
    for (int i = 0; i < 10; ++i) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(10);
    }
    ::CloseHandle(hDone);
    return fDone;
}

inline void PumpMessages(int ms)
{
    DWORD tStart = ::GetTickCount();
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(5);
    } while (::GetTickCount() - tStart < (DWORD)ms);
}
