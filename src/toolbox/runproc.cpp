// runproc.cpp: the process runner and its pipe line reader.
#include "toolbox/runproc.h"
#include "toolbox/counter.h"
#include "toolbox/fileprim.h"
#include "toolbox/heap.h"
#include "toolbox/winuni.h"
#include <cstring>

namespace {

CRITICAL_SECTION csStart;
volatile LONG fStartLock;

// One asynchronous run, owned by its worker.
struct RunJob {
    char       szCmdLine[cchRunJobMax + 1];   // the command line, whole
    char       szCapture[cchRunJobMax + 1];   // the capture path, "" without capture
    int32_t    fEcho;                         // echo captured bytes to our standard output
    int32_t    fCapture;                      // capture into szCapture
    PfnRunDone pfn;                           // called on the worker with the result (may be null)
    void*      pvUser;                        // handed to pfn
};

void WriteAll(HANDLE h, const char* pch, int cch)
{
    while (cch > 0) {
        DWORD cb = 0;
        if (!::WriteFile(h, pch, (DWORD)cch, &cb, nullptr) || cb == 0)
            return;
        pch += cb;
        cch -= (int)cb;
    }
}

// Takes the next block from the pipe when the last is used up; false at the pipe's end.
bool FFillPipeLines(PipeLines* ppl)
{
    if (ppl->ib < ppl->cb)
        return true;
    ppl->ib = ppl->cb = 0;
    if (ppl->fEnd)
        return false;
    while (ppl->hProcess) {
        DWORD cbWaiting = 0;
        if (!::PeekNamedPipe(ppl->h, nullptr, 0, nullptr, &cbWaiting, nullptr)) {
            ppl->fEnd = true;   // broken: every writer has gone
            return false;
        }
        if (cbWaiting)
            break;
        if (::WaitForSingleObject(ppl->hProcess, 20) == WAIT_OBJECT_0) {
            // Ended: what it wrote before is in the pipe by now.
            if (!::PeekNamedPipe(ppl->h, nullptr, 0, nullptr, &cbWaiting, nullptr) || !cbWaiting) {
                ppl->fEnd = true;
                return false;
            }
            break;
        }
    }
    DWORD cbGot = 0;
    if (!::ReadFile(ppl->h, ppl->rgb, sizeof ppl->rgb, &cbGot, nullptr) || cbGot == 0) {
        ppl->fEnd = true;
        return false;
    }
    ppl->cb = (int)cbGot;
    if (ppl->hEcho)
        WriteAll(ppl->hEcho, ppl->rgb, ppl->cb);
    return true;
}

void CloseIf(HANDLE* ph)
{
    if (*ph && *ph != INVALID_HANDLE_VALUE)
        ::CloseHandle(*ph);
    *ph = nullptr;
}

DWORD WINAPI RunWorker(void* pv)
{
    RunJob* pjob = (RunJob*)pv;
    DWORD dwExit = 0;
    int result = FRunProcess(pjob->szCmdLine, pjob->fEcho != 0, pjob->fCapture != 0, pjob->szCapture, &dwExit)
                     ? (int)dwExit
                     : -1;
    if (pjob->pfn)
        pjob->pfn(pjob->pvUser, result);
    FreePv(pjob);
    return 0;
}

} // namespace

void InitPipeLines(PipeLines* ppl, HANDLE hPipe, HANDLE hEcho)
{
    ppl->h = hPipe;
    ppl->hEcho = hEcho;
    ppl->hProcess = nullptr;
    ppl->ib = ppl->cb = 0;
    ppl->fEnd = false;
}

bool FReadPipeLine(PipeLines* ppl, char* pch, int* pcch, int cchMax)
{
    int cch = 0;
    while (cch < cchMax && FFillPipeLines(ppl)) {
        const char* pchFrom = ppl->rgb + ppl->ib;
        int cbScan = ppl->cb - ppl->ib;
        if (cbScan > cchMax - cch)
            cbScan = cchMax - cch;
        int cb = 0;
        while (cb < cbScan && pchFrom[cb] != '\n' && pchFrom[cb] != '\r')
            cb++;
        bool fLineEnd = cb < cbScan;
        if (fLineEnd)
            cb++;
        memcpy(pch + cch, pchFrom, cb);
        cch += cb;
        ppl->ib += cb;
        if (fLineEnd) {
            // After a CR the next byte decides: an LF belongs to this line, anything else to the next.
            if (pch[cch - 1] == '\r' && FFillPipeLines(ppl) && ppl->rgb[ppl->ib] == '\n') {
                pch[cch++] = '\n';
                ppl->ib++;
            }
            break;
        }
    }
    *pcch = cch;
    return cch > 0;
}

int FRunProcess(const char* szCmdLine, bool fEcho, bool fCapture, const char* szCapture, DWORD* pdwExit)
{
    HANDLE hFile = nullptr, hRead = nullptr, hWrite = nullptr;
    if (fCapture) {
        // Our own handle: the child writes to the pipe, never to the file.
        if (!FOpenNamedFileQuiet(szCapture, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, &hFile))
            return 0;
    }
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    BOOL fStarted;
    {
        // Pipe creation, the start and closing our write end happen under one lock: a child
        // started meanwhile by another run would inherit this write end and keep the pipe open.
        EnsureCriticalSection(&csStart, &fStartLock, 0);
        ::EnterCriticalSection(&csStart);
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        bool fPipe = !fCapture || (::CreatePipe(&hRead, &hWrite, &sa, cbRunPipe)
                                   && ::SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0));
        if (fPipe && fCapture)
            si.hStdOutput = si.hStdError = hWrite;
        fStarted = fPipe && CreateProcessUtf8(nullptr, szCmdLine, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                              nullptr, &si, &pi);
        CloseIf(&hWrite);
        ::LeaveCriticalSection(&csStart);
    }
    if (!fStarted) {
        CloseIf(&hRead);
        CloseIf(&hFile);
        return 0;
    }
    ::CloseHandle(pi.hThread);
    bool fWritten = true;
    if (fCapture) {
        HANDLE hEcho = fEcho ? ::GetStdHandle(STD_OUTPUT_HANDLE) : nullptr;
        if (hEcho == INVALID_HANDLE_VALUE)
            hEcho = nullptr;
        // Lines are cut straight into the output buffer, written in large pieces: nobody reads
        // the file before the run ends.
        PipeLines pl;
        InitPipeLines(&pl, hRead, hEcho);
        pl.hProcess = pi.hProcess;
        char rgbOut[32768];
        int cbOut = 0;
        auto flush = [&]() {
            DWORD cb = 0;
            if (fWritten && cbOut && (!::WriteFile(hFile, rgbOut, (DWORD)cbOut, &cb, nullptr) || cb != (DWORD)cbOut))
                fWritten = false;
            cbOut = 0;
        };
        // The pipe is drained to its end even when the file fails, so the child never blocks.
        for (int cch;;) {
            if (cbOut + cchRunChunkMax + 2 > (int)sizeof rgbOut)
                flush();
            if (!FReadPipeLine(&pl, rgbOut + cbOut, &cch, cchRunChunkMax))
                break;
            cbOut += cch;
            if (rgbOut[cbOut - 1] != '\n')
                rgbOut[cbOut++] = '\n';
        }
        flush();
        CloseIf(&hRead);
        CloseIf(&hFile);
    }
    DWORD dwExit = 0;
    bool fWaited = ::WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0
                   && ::GetExitCodeProcess(pi.hProcess, &dwExit);
    ::CloseHandle(pi.hProcess);
    if (!fWaited)
        return 0;
    if (pdwExit)
        *pdwExit = dwExit;
    return fWritten;
}

// A command line cut to the job's size would run something else: it is refused whole.
int FRunProcessAsync(const char* szCmdLine, bool fEcho, bool fCapture, const char* szCapture, PfnRunDone pfn,
                     void* pvUser)
{
    if (!szCmdLine || strlen(szCmdLine) > (size_t)cchRunJobMax
        || (szCapture && strlen(szCapture) > (size_t)cchRunJobMax))
        return 0;
    RunJob* pjob = (RunJob*)PvAlloc(sizeof(RunJob));
    if (!pjob)
        return 0;
    strcpy(pjob->szCmdLine, szCmdLine);
    if (szCapture)
        strcpy(pjob->szCapture, szCapture);
    pjob->fEcho = fEcho;
    pjob->fCapture = fCapture;
    pjob->pfn = pfn;
    pjob->pvUser = pvUser;
    HANDLE hThread = ::CreateThread(nullptr, 0, RunWorker, pjob, 0, nullptr);
    if (!hThread) {
        FreePv(pjob);
        return 0;
    }
    ::CloseHandle(hThread);
    return 1;
}
