// benchclock.h: the benchmarks' clock.
#pragma once
#include <windows.h>

// Seconds from the performance counter.
inline double SecondsNow()
{
    static LARGE_INTEGER freq;
    if (!freq.QuadPart)
        ::QueryPerformanceFrequency(&freq);
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(freq.QuadPart);
}
