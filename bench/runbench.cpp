// runbench: the process runner capturing a child's output, the child being this program writing
// lines of 80 bytes (and once one line without line ends), beside a plain read of the same
// child's pipe in large blocks straight into the file (the floor of any capture). Prints MB/s
// and the runner's share of the plain read's speed; asserts nothing.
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

void CmdLine(char* szCmd, size_t cb, const char* szExe, uint32_t cbOut, bool fLines)
{
    snprintf(szCmd, cb, "\"%s\" --emit %u %d", szExe, (unsigned)cbOut, fLines ? 1 : 0);
}

double Run(const char* szExe, uint32_t cb, bool fLines, const char* szCapture)
{
    char szCmd[700];
    CmdLine(szCmd, sizeof szCmd, szExe, cb, fLines);
    double t0 = SecondsNow();
    DWORD dwExit = 1;
    int f = FRunProcess(szCmd, false, true, szCapture, &dwExit);
    double sec = SecondsNow() - t0;
    printf("%-40s %8.2f MB/s  (%.3f s, %s, exit %u)\n", fLines ? "capture, 80-byte lines" : "capture, no line ends",
           (double)cb / (1024.0 * 1024.0) / sec, sec, f ? "ok" : "failed", (unsigned)dwExit);
    return sec;
}

// The same child through the same kind of pipe, its blocks written to the file as they come.
double RunPlain(const char* szExe, uint32_t cb, const char* szCapture)
{
    char szCmd[700];
    CmdLine(szCmd, sizeof szCmd, szExe, cb, true);
    double t0 = SecondsNow();
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE hRead, hWrite;
    HANDLE hFile = CreateFileUtf8(szCapture, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE || !::CreatePipe(&hRead, &hWrite, &sa, cbRunPipe)) {
        printf("plain pipe read: no file or pipe\n");
        return 0;
    }
    ::SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = si.hStdError = hWrite;
    PROCESS_INFORMATION pi = {};
    BOOL fStarted = CreateProcessUtf8(nullptr, szCmd, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                                      &pi);
    ::CloseHandle(hWrite);
    uint64_t cbDone = 0;
    if (fStarted) {
        static char rgb[cbPipeBlock];
        DWORD cbGot, cbPut;
        while (::ReadFile(hRead, rgb, sizeof rgb, &cbGot, nullptr) && cbGot) {
            ::WriteFile(hFile, rgb, cbGot, &cbPut, nullptr);
            cbDone += cbGot;
        }
        ::WaitForSingleObject(pi.hProcess, INFINITE);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    ::CloseHandle(hRead);
    ::CloseHandle(hFile);
    double sec = SecondsNow() - t0;
    printf("%-40s %8.2f MB/s  (%.3f s, %s)\n", "plain pipe read, 80-byte lines", (double)cb / (1024.0 * 1024.0) / sec,
           sec, fStarted && cbDone >= cb ? "ok" : "failed");
    return sec;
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
    double secLines = Run(szExe, cb, true, szCapture);
    Run(szExe, cb, false, szCapture);
    double secPlain = RunPlain(szExe, cb, szCapture);
    if (secLines > 0 && secPlain > 0)
        printf("%-40s %8.2fx\n", "capture beside the plain read (goal 0.5x)", secPlain / secLines);
    DeleteFileUtf8(szCapture);
    return 0;
}
