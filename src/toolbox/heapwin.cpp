// heapwin.cpp: the allocator's view of system memory.
#include "toolbox/heap.h"
#include "toolbox/erc.h"
#include "toolbox/strings.h"
#include <windows.h>
#include <cstdio>

namespace {
// Saturates rather than wraps: 5 GB (0x140000000) gives 0xFFFFFFFF, where a bare cast would leave
// 1 GB.
uint32_t CbClamp32(DWORDLONG cb) { return cb > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)cb; }
}

uint32_t CbAvailVirtual()
{
    MEMORYSTATUSEX ms = {};
    // The query fails unless the structure's size is set first.
    ms.dwLength = sizeof ms;
    if (!::GlobalMemoryStatusEx(&ms))
        return 0;
    return CbClamp32(ms.ullAvailVirtual);
}

void LogMemoryStatus()
{
    MEMORYSTATUSEX ms = {};
    ms.dwLength = sizeof ms;
    if (!::GlobalMemoryStatusEx(&ms))
        return;
    char szPage[40], szVirt[40], sz[128];
    SzFromUThousands(CbClamp32(ms.ullAvailPageFile), szPage);
    SzFromUThousands(CbClamp32(ms.ullAvailVirtual), szVirt);
    snprintf(sz, sizeof sz, "GlobalMemoryStatus.cbAvailPageFile=%s, cbAvailVirtual=%s", szPage, szVirt);
    LogSz(sz);
}

// GPTR memory is fixed and zero-filled, so the handle is the pointer itself and GlobalFreePv can
// pass it straight to GlobalFree; null on failure.
void* PvGlobalAlloc(uint32_t cb) { return ::GlobalAlloc(GPTR, cb); }

void GlobalFreePv(void* pv)
{
    if (pv)
        ::GlobalFree(pv);
}
