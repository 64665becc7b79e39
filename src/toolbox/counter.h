// counter.h: a signed 32-bit counter under its own critical section, usable before start-up
// has initialised it (the first operation that finds it uninitialised creates the lock).
#pragma once
#include <windows.h>
#include <cstdint>

// Creates *pcs on first use: *pfInit goes 0 (none), 1 (being created), 2 (ready); a caller that
// finds it being created waits until it is ready. spin 0 creates it without a spin count.
void EnsureCriticalSection(CRITICAL_SECTION* pcs, volatile LONG* pfInit, DWORD spin);

struct Counter {
    CRITICAL_SECTION cs;     // guards value
    volatile LONG    fInit;  // cs created (0 none, 1 being created, 2 ready)
    int32_t          value;  // the count

    void    Init(int32_t v);        // creates the lock with spin count 4000 and sets the value
    int32_t Increment();            // each returns the new value
    int32_t Decrement();
    int32_t Add(int32_t n);
    int32_t Subtract(int32_t n);
    int32_t Value();
};
