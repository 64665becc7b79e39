// hook.cpp: the custom-command hook's run.
#include "tools/hook/hook.h"
#include "tools/hook/hookrec.h"
#include "toolbox/fileprim.h"
#include "toolbox/runproc.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <cstdio>
#include <cstring>

namespace {

constexpr int cchLineMax = 4093;

// Accepts null and INVALID_HANDLE_VALUE and leaves the handle null, so a failure path can close
// all its handles whether or not the capture branch opened them.
void CloseIf(HANDLE* ph)
{
    if (*ph && *ph != INVALID_HANDLE_VALUE)
        ::CloseHandle(*ph);
    *ph = nullptr;
}

// Failure texts go to standard error; the console stays until a key so the user can read them.
int Fail(const char* szText)
{
    fputs(szText, stderr);
    fputs("\n", stderr);
    fflush(stderr);
    fputs("\nPress the Enter key to continue...", stdout);
    fflush(stdout);
    getchar();
    return 1;
}

} // namespace

// The failure texts are string literals, so the caller never frees them. The command's own exit
// code is not read: a command that starts and then fails still returns null here.
const char* SzHookRunCommand(const char* szCmdLine, bool fEcho, bool fCapture, const char* szCapture)
{
    HANDLE hIn = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE hOut = ::GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE hErr = ::GetStdHandle(STD_ERROR_HANDLE);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE hFile = nullptr, hRead = nullptr, hWrite = nullptr;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hIn;
    si.hStdOutput = hOut;
    si.hStdError = hErr;
    if (fCapture) {
        if (!FOpenNamedFileQuiet(szCapture, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, &hFile))
            return "Can't create capture file.";
        ::SetHandleInformation(hFile, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        if (!::CreatePipe(&hRead, &hWrite, &sa, cbRunPipe)) {
            CloseIf(&hFile);
            return "Can't create pipe.";
        }
        // Both streams share one write end, so errors and normal output reach the capture file
        // through the same pipe.
        si.hStdOutput = si.hStdError = hWrite;
    }
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessUtf8(nullptr, szCmdLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        CloseIf(&hRead);
        CloseIf(&hWrite);
        CloseIf(&hFile);
        return "Can't create process.";
    }
    ::CloseHandle(pi.hThread);
    if (fCapture) {
        // The child has its own copy of the write end. While this one stays open the pipe never
        // reports its end, and the read loop below would hang after the child exits.
        CloseIf(&hWrite);
        static char rgch[cchLineMax + 2];
        static PipeLines pl;
        InitPipeLines(&pl, hRead, fEcho ? hOut : nullptr);
        int cch;
        while (FReadPipeLine(&pl, rgch, &cch, cchLineMax)) {
            // Ends an unterminated line with LF: a last line "abc" is written as 4 bytes. A full
            // 4093-byte piece grows to 4094, which still fits the 4095-byte buffer.
            if (rgch[cch - 1] != '\n')
                rgch[cch++] = '\n';
            DWORD cb;
            ::WriteFile(hFile, rgch, (DWORD)cch, &cb, nullptr);
        }
        CloseIf(&hRead);
        CloseIf(&hFile);
    }
    // The wait comes after the pipe is drained; waiting first could deadlock with a child blocked
    // on a full pipe.
    DWORD dw = ::WaitForSingleObject(pi.hProcess, INFINITE);
    ::CloseHandle(pi.hProcess);
    return dw == WAIT_OBJECT_0 ? nullptr : "WaitForSingleObject failed.";
}

int HookMain(int argc, char** argv)
{
    if (argc < 4)
        return Fail("Bad CorHook call.  This program should be invoked by Corlith only.");
    if (strcmp(argv[1], szHookMagic) != 0)
        return Fail("Bad CorHook call.");
    const char* szExdat = argv[2];
    const char* szSemaphore = argv[3];
    char szMsg[400];
    HANDLE h = nullptr;
    if (!FOpenNamedFileQuiet(szExdat, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, &h)) {
        snprintf(szMsg, sizeof szMsg, "Could not open %s (error %u).\n", szExdat, (unsigned)::GetLastError());
        return Fail(szMsg);
    }
    uint8_t rgb[cbHookRecord];
    DWORD cb = 0;
    // The error is taken before CloseHandle can change it. A file that is merely too short reads
    // successfully and is reported below with error 0.
    unsigned err = ::ReadFile(h, rgb, sizeof rgb, &cb, nullptr) ? 0 : (unsigned)::GetLastError();
    ::CloseHandle(h);
    if (cb < sizeof rgb) {
        snprintf(szMsg, sizeof szMsg, "Could not read %s (error %u).\n", szExdat, err);
        return Fail(szMsg);
    }
    static HookCmdRecord rec;
    ReadHookRecord(rgb, &rec);
    static char szCmdLine[cchHookCmdLineMax + 1];
    HookCommandLine(&rec, szCmdLine);
    printf("Run: %s\n", szCmdLine);
    // The child writes to the console directly, past this program's stdio buffer, so without the
    // flush its output could appear before the "Run:" line.
    fflush(stdout);
    if (const char* szFail = SzHookRunCommand(szCmdLine, rec.fEcho != 0, rec.szOutFile[0] != 0, rec.szOutFile))
        return Fail(szFail);
    if (rec.fPause) {
        fputs("\nPress the Enter key to return to Corlith...", stdout);
        fflush(stdout);
        getchar();
    }
    // Comes after the pause, so the editor is not signalled until the user has pressed Enter.
    if (!DeleteFileUtf8(szSemaphore)) {
        snprintf(szMsg, sizeof szMsg, "Could not delete %s (error %u).", szSemaphore, (unsigned)::GetLastError());
        return Fail(szMsg);
    }
    return 0;
}
