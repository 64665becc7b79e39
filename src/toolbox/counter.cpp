// counter.cpp: thread-safe statistics counters.
#include "toolbox/counter.h"

// Counters are globals that may be touched before Init (and from workers), so the lock is
// created on first use with a tiny spin on a creation flag.
void Counter::EnsureLock(DWORD spin)
{
    if (fInit == 2)
        return;
    if (::InterlockedCompareExchange(&fInit, 1, 0) == 0) {
        if (spin)
            ::InitializeCriticalSectionAndSpinCount(&cs, spin);
        else
            ::InitializeCriticalSection(&cs);
        ::InterlockedExchange(&fInit, 2);
        return;
    }
    while (fInit != 2)
        ::Sleep(0);
}

void Counter::Init(int32_t v)
{
    EnsureLock(4000);
    ::EnterCriticalSection(&cs);
    value = v;
    ::LeaveCriticalSection(&cs);
}

int32_t Counter::Add(int32_t n)
{
    EnsureLock(0);
    ::EnterCriticalSection(&cs);
    value = (int32_t)((uint32_t)value + (uint32_t)n);
    int32_t v = value;
    ::LeaveCriticalSection(&cs);
    return v;
}

int32_t Counter::Subtract(int32_t n) { return Add((int32_t)(0u - (uint32_t)n)); }
int32_t Counter::Increment() { return Add(1); }
int32_t Counter::Decrement() { return Add(-1); }
int32_t Counter::Value() { return Add(0); }
