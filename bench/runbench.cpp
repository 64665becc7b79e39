// runbench: the process runner capturing a child's output, the child being this program writing
// lines of 80 bytes (and once one line without line ends). Prints MB/s; asserts nothing.
// Usage: bench_runbench [size in MB, default 4]
#include "benchclock.h"
#include "toolbox/dlgalert.h"
#include "toolbox/heap.h"
#include "toolbox/runproc.h"
#include "toolbox/winuni.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Emit(uint32_t cb, bool fLines)
{
    std::string chunk;
    for (int i = 0; i < 1024; i++)
        chunk += fLines ? std::string(79, (char)('a' + i % 26)) + "\n" : std::string(80, 'x');
    HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE);
    for (uint32_t cbDone = 0; cbDone < cb; cbDone += (uint32_t)chunk.size()) {
        DWORD cbWritten;
        if (!::WriteFile(h, chunk.data(), (DWORD)chunk.size(), &cbWritten, nullptr))
            return 1;
    }
    return 0;
}

void Run(const char* szExe, uint32_t cb, bool fLines, const char* szCapture)
{
    char szCmd[700];
    snprintf(szCmd, sizeof szCmd, "\"%s\" --emit %u %d", szExe, (unsigned)cb, fLines ? 1 : 0);
    double t0 = SecondsNow();
    DWORD dwExit = 1;
    int f = FRunProcess(szCmd, false, true, szCapture, &dwExit);
    double sec = SecondsNow() - t0;
    printf("%-40s %8.2f MB/s  (%.3f s, %s, exit %u)\n", fLines ? "capture, 80-byte lines" : "capture, no line ends",
           (double)cb / (1024.0 * 1024.0) / sec, sec, f ? "ok" : "failed", (unsigned)dwExit);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && strcmp(argv[1], "--emit") == 0)
        return Emit((uint32_t)strtoul(argv[2], nullptr, 10), argv[3][0] == '1');
    SuppressAlerts();
    FHeapInit();
    uint32_t cb = (uint32_t)((argc > 1 ? atof(argv[1]) : 4.0) * 1024 * 1024);
    char szExe[600], szTemp[300], szCapture[600];
    GetModuleFileNameUtf8(nullptr, szExe, sizeof szExe);
    GetTempPathUtf8(sizeof szTemp, szTemp);
    snprintf(szCapture, sizeof szCapture, "%srunbench-%lu.txt", szTemp, ::GetCurrentProcessId());
    Run(szExe, cb, true, szCapture);
    Run(szExe, cb, false, szCapture);
    DeleteFileUtf8(szCapture);
    return 0;
}
