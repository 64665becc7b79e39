// hangguard.h: ends the test program when a case has not finished in two minutes (or the time given), so that a walk
// that loops shows as a failure, not as a run that never ends. Not a timing check.
#pragma once
#include <windows.h>
#include <cstdio>
#include <string>

class HangGuard {
public:
    explicit HangGuard(const std::string& what, DWORD ms = 120000) : what_(what), ms_(ms)
    {
        hDone_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        hThread_ = ::CreateThread(nullptr, 0, Watch, this, 0, nullptr);
    }
    ~HangGuard()
    {
        ::SetEvent(hDone_);
        ::WaitForSingleObject(hThread_, INFINITE);
        ::CloseHandle(hThread_);
        ::CloseHandle(hDone_);
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    static DWORD WINAPI Watch(void* pv)
    {
        HangGuard* p = (HangGuard*)pv;
        if (::WaitForSingleObject(p->hDone_, p->ms_) == WAIT_TIMEOUT) {
            fprintf(stderr, "case did not end: %s\n", p->what_.c_str());
            fflush(stderr);
            ::TerminateProcess(::GetCurrentProcess(), 3);
        }
        return 0;
    }
    std::string what_;
    DWORD ms_;
    HANDLE hDone_, hThread_;
};
