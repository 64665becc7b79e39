// runproc.cpp: the process runner and its pipe line reader.
#include "toolbox/runproc.h"
#include "toolbox/counter.h"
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

bool FReadByte(HANDLE h, char* pch)
{
    DWORD cb = 0;
    return ::ReadFile(h, pch, 1, &cb, nullptr) && cb == 1;
}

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

// The bytes of one line as the pipe gives them. A read by single bytes costs a system call each
// (slow under some systems); bytes already waiting are taken in one read instead, but never past
// the first line end nor past the room left, so a call consumes exactly what a byte-by-byte
// reader would.
struct PipeBytes {
    HANDLE h;
    char   rgb[256];
    int    ib;   // next byte of rgb to hand out
    int    cb;   // bytes taken into rgb
};

bool FNextPipeByte(PipeBytes* ppb, int cbRoom, char* pch)
{
    if (ppb->ib < ppb->cb) {
        *pch = ppb->rgb[ppb->ib++];
        return true;
    }
    ppb->ib = ppb->cb = 0;
    DWORD cbWant = cbRoom < (int)sizeof ppb->rgb ? (DWORD)cbRoom : (DWORD)sizeof ppb->rgb;
    DWORD cbPeeked = 0;
    if (cbWant > 1 && ::PeekNamedPipe(ppb->h, ppb->rgb, cbWant, &cbPeeked, nullptr, nullptr) && cbPeeked > 1) {
        DWORD cbTake = 0;
        while (cbTake < cbPeeked && ppb->rgb[cbTake] != '\n' && ppb->rgb[cbTake] != '\r')
            cbTake++;
        if (cbTake < cbPeeked)
            cbTake++;   // the line end itself
        DWORD cbGot = 0;
        if (!::ReadFile(ppb->h, ppb->rgb, cbTake, &cbGot, nullptr) || cbGot == 0)
            return false;
        ppb->cb = (int)cbGot;
        ppb->ib = 1;
        *pch = ppb->rgb[0];
        return true;
    }
    return FReadByte(ppb->h, pch);
}

bool FEchoBreak(char ch) { return ch == ' ' || ch == ':' || ch == '>' || ch == ']'; }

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

bool FReadPipeLine(char* pch, int* pcch, int cchMax, HANDLE hPipe, HANDLE hEcho, int* pchCarry)
{
    int cch = 0, cchEchoed = 0;
    char ch;
    bool fHave = false;
    if (*pchCarry != chPipeNone) {
        ch = (char)*pchCarry;
        *pchCarry = chPipeNone;
        fHave = true;
    }
    PipeBytes pb;
    pb.h = hPipe;
    pb.ib = pb.cb = 0;
    while (fHave || (cch < cchMax && FNextPipeByte(&pb, cchMax - cch, &ch))) {
        fHave = false;
        pch[cch++] = ch;
        if (hEcho && FEchoBreak(ch)) {
            WriteAll(hEcho, pch + cchEchoed, cch - cchEchoed);
            cchEchoed = cch;
        }
        if (ch == '\n')
            break;
        if (ch == '\r') {
            char chNext;
            if (FNextPipeByte(&pb, 1, &chNext)) {
                if (chNext == '\n')
                    pch[cch++] = chNext;
                else
                    *pchCarry = (unsigned char)chNext;
            }
            break;
        }
    }
    if (hEcho && cch > cchEchoed)
        WriteAll(hEcho, pch + cchEchoed, cch - cchEchoed);
    *pcch = cch;
    return cch > 0;
}

int FRunProcess(const char* szCmdLine, bool fEcho, bool fCapture, const char* szCapture, DWORD* pdwExit)
{
    HANDLE hFile = nullptr, hRead = nullptr, hWrite = nullptr;
    if (fCapture) {
        // Our own handle: the child writes to the pipe, never to the file.
        hFile = CreateFileUtf8(szCapture ? szCapture : "", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile == INVALID_HANDLE_VALUE)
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
        // Lines are gathered and written in large pieces: nobody reads the file before the run ends.
        char rgbOut[32768];
        int cbOut = 0;
        auto flush = [&]() {
            DWORD cb = 0;
            if (fWritten && cbOut && (!::WriteFile(hFile, rgbOut, (DWORD)cbOut, &cb, nullptr) || cb != (DWORD)cbOut))
                fWritten = false;
            cbOut = 0;
        };
        char rgch[cchRunChunkMax + 2];
        int cch, chCarry = chPipeNone;
        // The pipe is drained to its end even when the file fails, so the child never blocks.
        while (FReadPipeLine(rgch, &cch, cchRunChunkMax, hRead, hEcho, &chCarry)) {
            if (rgch[cch - 1] != '\n')
                rgch[cch++] = '\n';
            if (cbOut + cch > (int)sizeof rgbOut)
                flush();
            memcpy(rgbOut + cbOut, rgch, cch);
            cbOut += cch;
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
