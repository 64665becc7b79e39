// keyinput.h: real input sent from a worker thread while the test's thread dispatches messages as
// the main loop does, so that keys reach the key map and modal loops the input opens pump for it.
#pragma once
#include <windows.h>
#include "toolbox/keyinp.h"
#include <functional>
#include <thread>
#include <utility>
#include <vector>

// A filter the main loop offers every message first (null: none); true when it took the message.
inline bool (*&PumpPreFilter())(MSG*)
{
    static bool (*pfn)(MSG*) = nullptr;
    return pfn;
}

// Messages as the main loop handles them: key messages go through the key map first.
inline void PumpAsMainLoop()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if ((PumpPreFilter() && PumpPreFilter()(&msg)) || FKeyDispatch(&msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// Runs send on a worker thread while this one pumps; true when it finished within msMax. A short
// pump afterwards lets the last input's messages through.
inline bool FRunInputPumping(const std::function<void()>& send, DWORD msMax)
{
    HANDLE hDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        send();
        ::SetEvent(hDone);
    });
    DWORD tStart = ::GetTickCount();
    bool fDone = false;
    while (::GetTickCount() - tStart < msMax && !fDone) {
        fDone = ::MsgWaitForMultipleObjects(1, &hDone, FALSE, 20, QS_ALLINPUT) == WAIT_OBJECT_0;
        PumpAsMainLoop();
    }
    worker.join();
    ::CloseHandle(hDone);
    for (int i = 0; i < 10; ++i) {
        ::Sleep(10);
        PumpAsMainLoop();
    }
    return fDone;
}

// Key presses (true) and releases sent at once.
inline bool FSendKeys(const std::vector<std::pair<WORD, bool>>& keys)
{
    return FRunInputPumping(
        [&] {
            std::vector<INPUT> v;
            for (auto [vk, fDown] : keys) {
                INPUT in = {};
                in.type = INPUT_KEYBOARD;
                in.ki.wVk = vk;
                in.ki.dwFlags = fDown ? 0 : KEYEVENTF_KEYUP;
                v.push_back(in);
            }
            ::SendInput(static_cast<UINT>(v.size()), v.data(), sizeof(INPUT));
        },
        5000);
}
