// counter.cpp: thread-safe statistics counters.
#include "toolbox/counter.h"

// Counters and the module locks are globals that may be touched before start-up has set them
// up (and from workers), so a lock is created on first use with a tiny spin on a creation flag.
void EnsureCriticalSection(CRITICAL_SECTION* pcs, volatile LONG* pfInit, DWORD spin)
{
    if (*pfInit == 2)
        return;
    if (::InterlockedCompareExchange(pfInit, 1, 0) == 0) {
        if (spin)
            ::InitializeCriticalSectionAndSpinCount(pcs, spin);
        else
            ::InitializeCriticalSection(pcs);
        ::InterlockedExchange(pfInit, 2);
        return;
    }
    while (*pfInit != 2)
        ::Sleep(0);
}

void Counter::Init(int32_t v)
{
    EnsureCriticalSection(&cs, &fInit, 4000);
    ::EnterCriticalSection(&cs);
    value = v;
    ::LeaveCriticalSection(&cs);
}

int32_t Counter::Add(int32_t n)
{
    EnsureCriticalSection(&cs, &fInit, 0);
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
