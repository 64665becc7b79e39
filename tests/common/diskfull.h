// diskfull.h: a whole-file write that meets a disk taking no more bytes, through the write
// routine's step seam: the temporary file's handle becomes one that can only read, so every
// write of its bytes to the system fails, as the cache's write-back or the flush meets it.
#pragma once
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/file.h"
#include "toolbox/filesafe.h"

inline bool FDiskFullStep(int step, Fn fn, const char* szTemp)
{
    if (step != swsCreated)
        return true;
    HANDLE hRead = ::CreateFileW(WszFromUtf8(szTemp).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(hRead, INVALID_HANDLE_VALUE);
    ::CloseHandle(HSwapFnHandleForTest(fn, hRead));
    return true;
}

// The disk is full for the writes made while one lives.
struct DiskFull {
    DiskFull() { SetSafeWriteStepHookForTest(FDiskFullStep); }
    ~DiskFull() { SetSafeWriteStepHookForTest(nullptr); }
};

// True when the folder holds no temporary file of a whole-file write.
inline bool NoWriteLeftovers(const std::string& dir)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(WszFromUtf8(dir + "\\~cor-*.saving").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return true;
    ::FindClose(h);
    return false;
}
