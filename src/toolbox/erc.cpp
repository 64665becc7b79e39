// erc.cpp: the pending error, the trace log and the trace buffer.
#include "toolbox/erc.h"
#include "toolbox/counter.h"
#include "toolbox/dlgalert.h"
#include "toolbox/strings.h"
#include "toolbox/toolbox.h"
#include "toolbox/util.h"
#include <windows.h>
#include <shlobj.h>
#include <io.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Raise with this array itself: a literal with the same text elsewhere may have another address
// and would pass as an ordinary error.
const char ercLowMemory[] = "Low Memory";

namespace {

const int cchErcText = 512;              // 511 characters and the NUL
const int cbTraceBuffer = 32768;
const int ibTraceRefill = 32639;         // fewer than 128 bytes of room: start over
const uint32_t cbLogMax = 10485760;
const DWORD dtickSlowStartup = 4999;

CRITICAL_SECTION csLog;
volatile LONG fLogLock;                  // 0 none, 1 being created, 2 ready

// The pending error.
Erc ercPending;
// The finished text is copied here, while ercPending keeps only the pointer it was given, for
// comparing and returning.
char szErcText[cchErcText];
uint32_t sysErrPending;
// The error last shown to the user. Recording a new error doesn't reset it, so the same code
// raised again stays quiet until ErcClear runs.
Erc ercReported;
bool fLowMemoryPending;
int cSuppressLowMemory;

// The log.
bool fUseLogFile = true;
int fdLog = -1;                          // the log file, locked while open
// Kept after the file is closed or deleted, so that reopening goes back to the same file first.
char szLogPath[256];
char szAppFolder[256];
DWORD tickLastStage;
bool fStageLogged;

// Trace mode and buffer.
bool fTraceMode;
char rgchTrace[cbTraceBuffer];
int ibTrace;

void EnsureLogLock() { EnsureCriticalSection(&csLog, &fLogLock, 0); }

// A critical section may be entered again by the thread that holds it, so functions here call one
// another with the lock already held.
struct LogLock {
    LogLock() { EnsureLogLock(); ::EnterCriticalSection(&csLog); }
    ~LogLock() { ::LeaveCriticalSection(&csLog); }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;
};

// Formats with the format guard: at most 462 characters of format, 511 of text.
void FormatV(char* sz, int cb, const char* szFormat, va_list ap)
{
    char szCut[cchFormatMax + 1];
    vsnprintf(sz, cb, CutLongFormat(szFormat, szCut), ap);
}

// Every raise records here (no code: no text either). Low Memory is recognised by identity,
// however it was raised, so that growing containers can clear it before their second attempt;
// and while it is suppressed it records nothing, the heap's own raise included. False then:
// the caller writes no error line either.
bool FRecordErc(Erc erc, const char* szText, uint32_t sysErr)
{
    LogLock lock;
    if (erc == ercLowMemory && cSuppressLowMemory > 0)
        return false;
    ercPending = erc;
    // The text goes through "%s" because it may contain percent signs of its own.
    snprintf(szErcText, sizeof szErcText, "%s", erc ? SzOrEmpty(szText) : "");
    sysErrPending = sysErr;
    fLowMemoryPending = erc == ercLowMemory;
    return true;
}

bool FRecordV(uint32_t sysErr, const char* szFormat, va_list ap)
{
    char sz[cchErcText];
    FormatV(sz, sizeof sz, szFormat, ap);
    return FRecordErc(szFormat, sz, sysErr);
}

// A null format means no error and clears everything. Otherwise the format pointer is the code,
// and it is returned even when a suppressed Low Memory recorded nothing.
Erc ErcSetV(uint32_t sysErr, const char* szFormat, va_list ap)
{
    if (!szFormat) {
        ErcClear();
        return nullptr;
    }
    FRecordV(sysErr, szFormat, ap);
    return szFormat;
}

// The empty path converts too (to the empty text, which names no file).
bool FWidePath(const char* sz, wchar_t (&wsz)[MAX_PATH + 1])
{
    return CchWszFromSz(sz, wsz, MAX_PATH + 1) > 0 || !*sz;
}

// Creates just the last folder of the path, so the parent must exist. A plain file of that name
// gives false, while a folder that appears between the check and the creation counts as success.
bool FEnsureDir(const char* sz)
{
    wchar_t wsz[MAX_PATH + 1];
    if (!FWidePath(sz, wsz))
        return false;
    DWORD attr = ::GetFileAttributesW(wsz);
    if (attr != INVALID_FILE_ATTRIBUTES)
        return (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return ::CreateDirectoryW(wsz, nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

// Appends "\\" and szName to a 256-byte path; false when it would not fit.
bool FJoinPath(char* szPath, const char* szName)
{
    size_t cch = strlen(szPath);
    size_t cchName = strlen(szName);
    bool fSep = cch && szPath[cch - 1] != '\\' && szPath[cch - 1] != '/';
    // 255 characters and the NUL fill the buffer. The check precedes any write, so a failed join
    // leaves the path unchanged; a path ending in a separator, such as "C:\", gets no second one.
    if (cch + fSep + cchName > 255)
        return false;
    if (fSep)
        szPath[cch++] = '\\';
    memcpy(szPath + cch, szName, cchName + 1);
    return true;
}

// Functions ending in Locked expect the caller to hold the log lock.
void CloseLogLocked()
{
    CloseLogFd(fdLog);
    fdLog = -1;
}

void WriteRawLocked(const char* pch, size_t cb)
{
    if (fdLog < 0 || !cb)
        return;
    FWriteLogBytes(fdLog, pch, (int)cb);
}

// The file is locked while open, so callers close it first.
void DeleteLogFile()
{
    wchar_t wsz[MAX_PATH + 1];
    if (szLogPath[0] && FWidePath(szLogPath, wsz))
        ::DeleteFileW(wsz);
}

void LogTaggedLocked(const char* szTag, const char* sz)
{
    if (!fUseLogFile || !sz || !*sz || fdLog < 0)
        return;
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    char szLine[512];
    int cch = snprintf(szLine, sizeof szLine - 2, "%s%s%02u/%02u/%02u %02u:%02u:%02u: %s",
                       szTag && *szTag ? szTag : " ", " ", st.wMonth, st.wDay, st.wYear % 100, st.wHour, st.wMinute,
                       st.wSecond, sz);
    if (cch < 0)
        return;
    // snprintf returns the length the whole text would have had, but wrote at most 509 characters.
    // Cutting to 509 leaves bytes 509 and 510 for the line end; no NUL is needed, since the length
    // is passed on.
    if (cch > (int)sizeof szLine - 3)
        cch = sizeof szLine - 3;
    szLine[cch++] = '\r';
    szLine[cch++] = '\n';
    WriteRawLocked(szLine, cch);
}

// Takes its text and system error from the pending error, so the error must be recorded first. In
// trace mode the calls that led up to it follow the line.
void LogErrorLineLocked(const char* szModule, int line)
{
    char sz[cchErcText + 128];
    snprintf(sz, sizeof sz, "ERROR! %s : system error=%u 0x%x, module=%s line %u", szErcText, sysErrPending,
             sysErrPending, szModule ? szModule : "n/a", (unsigned)line);
    LogTaggedLocked("E", sz);
    if (fTraceMode)
        DumpTraceBuffer();
}

// Appends text cut to the room left before the buffer's last byte.
void TraceAppend(const char* sz)
{
    // One byte is held back for the NUL, so the terminator fits even when the text has been cut to
    // nothing.
    int cchRoom = cbTraceBuffer - 1 - ibTrace;
    int cch = (int)strnlen(sz, cchRoom > 0 ? cchRoom : 0);
    memcpy(rgchTrace + ibTrace, sz, cch);
    ibTrace += cch;
    rgchTrace[ibTrace] = 0;
}

} // namespace

// ---- pending error ----

Erc ErcSet(const char* szFormat, ...)
{
    // Read before anything else, since later calls, the lock's creation included, may overwrite
    // the thread's last error.
    uint32_t sysErr = ::GetLastError();
    va_list ap;
    va_start(ap, szFormat);
    Erc erc = ErcSetV(sysErr, szFormat, ap);
    va_end(ap);
    return erc;
}

Erc ErcSetCode(uint32_t sysErr, const char* szFormat, ...)
{
    va_list ap;
    va_start(ap, szFormat);
    Erc erc = ErcSetV(sysErr, szFormat, ap);
    va_end(ap);
    return erc;
}

Erc ErcRaise(const char* szModule, int line, const char* szFormat, ...)
{
    uint32_t sysErr = ::GetLastError();
    bool fRecorded;
    if (szFormat) {
        va_list ap;
        va_start(ap, szFormat);
        fRecorded = FRecordV(sysErr, szFormat, ap);
        va_end(ap);
    } else {
        // Unlike ErcSet, a null format here still writes an error line, with empty text and the
        // current system error.
        fRecorded = FRecordErc(nullptr, nullptr, sysErr);
    }
    if (fRecorded)
        LogErcAt(szModule, line);
    return szFormat;
}

Erc ErcRaiseSz(const char* szModule, int line, const char* sz)
{
    // The text is recorded as it stands, not as a format, so percent signs in it survive. The
    // pointer itself serves as the code.
    return ErcRaiseCodeText(szModule, line, sz, ::GetLastError(), sz);
}

Erc ErcRaiseCodeText(const char* szModule, int line, Erc erc, uint32_t sysErr, const char* szText)
{
    if (FRecordErc(erc, szText, sysErr))
        LogErcAt(szModule, line);
    return erc;
}

Erc ErcRaiseLowMemory() { return ErcRaise(nullptr, 0, ercLowMemory); }

Erc ErcTake()
{
    // One lock spans the read and the clearing, so an error raised by another thread in between
    // can't be lost.
    LogLock lock;
    Erc erc = ercPending;
    ErcClear();
    return erc;
}

void ErcClear()
{
    LogLock lock;
    ercPending = nullptr;
    szErcText[0] = 0;
    sysErrPending = 0;
    ercReported = nullptr;
    fLowMemoryPending = false;
}

void ErcClearLowMemory()
{
    LogLock lock;
    if (fLowMemoryPending)
        ErcClear();
}

Erc ErcGetLast()
{
    LogLock lock;
    return ercPending;
}

bool FErcPending() { return ErcGetLast() != nullptr; }

uint32_t ErcSysError()
{
    LogLock lock;
    return sysErrPending;
}

bool FErcLowMemory()
{
    LogLock lock;
    return fLowMemoryPending;
}

// Returns 1 with the text, cut to the buffer, or 0 with an empty text when nothing is pending. A
// size of zero or less leaves the buffer untouched.
int FGetErcText(char* szBuf, int cbBuf)
{
    LogLock lock;
    if (cbBuf <= 0)
        return 0;
    if (!ercPending) {
        szBuf[0] = 0;
        return 0;
    }
    snprintf(szBuf, cbBuf, "%s", szErcText);
    return 1;
}

// Calls nest by counting, so each needs its own UnsuppressLowMemoryErc; recording resumes when the
// count is back at 0.
void SuppressLowMemoryErc()
{
    LogLock lock;
    ++cSuppressLowMemory;
}

void UnsuppressLowMemoryErc()
{
    LogLock lock;
    --cSuppressLowMemory;
}

// The text is copied and the error marked under the lock, but the alert is shown after it is
// released, so other threads can go on logging while it is up. The error stays pending afterwards.
void ErcAlertPending()
{
    char sz[cchErcText];
    {
        LogLock lock;
        if (!ercPending || ercPending == ercReported)
            return;
        snprintf(sz, sizeof sz, "%s", szErcText);
        ercReported = ercPending;
    }
    AlertWarning("Error: %s", sz);
}

void ErcMarkReported(Erc erc)
{
    LogLock lock;
    ercReported = erc;
}

void LogErcAt(const char* szModule, int line)
{
    LogLock lock;
    LogErrorLineLocked(szModule, line);
}

// ---- trace log ----

int FErcInit(const char* szApp)
{
    EnsureLogLock();
    {
        LogLock lock;
        // The folder name has to be in place before EnableLogFile, which may open the log in a
        // directory built from it.
        snprintf(szAppFolder, sizeof szAppFolder, "%s", SzOrEmpty(szApp));
        ibTrace = 0;
        rgchTrace[0] = 0;
    }
    EnableLogFile(fUseLogFile);
    return 1;
}

void EnableLogFile(bool fOn)
{
    {
        LogLock lock;
        fUseLogFile = fOn;
        if (!fOn) {
            CloseLogLocked();
        } else if (fdLog < 0) {
            if (FnOpenLogFile() >= 0)
                TruncateLargeLog();
        }
    }
    // Drops whatever error was pending, including one from before the call.
    ErcClear();
}

bool FUseLogFile() { return fUseLogFile; }

// Runs under the log lock: nothing here may allocate from the heap (its failure would log).
void GetLogDir(char* szBuf)
{
    // Builds the app folder and then "Logs" inside the documents folder, making each level before
    // the next is added. If any step fails, the root of the system drive serves instead. The
    // caller's buffer must hold 256 bytes.
    char sz[256];
    // Unlike FGetFolderPath, the shell's S_FALSE (a folder it names that is missing) counts here.
    if (SUCCEEDED(HrGetFolderPath(CSIDL_PERSONAL | CSIDL_FLAG_CREATE, sz)) && sz[0] && FJoinPath(sz, szAppFolder)
        && FEnsureDir(sz) && FJoinPath(sz, "Logs") && FEnsureDir(sz)) {
        memcpy(szBuf, sz, strlen(sz) + 1);
        return;
    }
    const char* szDrive = getenv("SystemDrive");
    snprintf(szBuf, 256, "%s\\", szDrive ? szDrive : "C:");
}

// Returns 0 when a log is open, already or now, and -1 when none could be opened; the descriptor
// itself stays in fdLog. The names are tried in turn, so a file that can't be opened, say because
// another process has it locked, leads to the next.
int FnOpenLogFile()
{
    LogLock lock;
    if (fdLog >= 0)
        return 0;
    if (szLogPath[0]) {
        fdLog = FdOpenLogFile(szLogPath);
        if (fdLog >= 0)
            return 0;
    }
    static const char* const rgszName[] = {"COR4.LOG", "COR4-2.LOG", "COR4-3.LOG", "COR4-4.LOG"};
    char szDir[256];
    GetLogDir(szDir);
    for (const char* szName : rgszName) {
        char sz[256];
        memcpy(sz, szDir, strlen(szDir) + 1);
        if (!FJoinPath(sz, szName))
            continue;
        fdLog = FdOpenLogFile(sz);
        if (fdLog >= 0) {
            memcpy(szLogPath, sz, strlen(sz) + 1);
            return 0;
        }
    }
    return -1;
}

// Gives the path of the log in use if one has ever been opened; only otherwise does it fall back
// to COR.LOG in the log folder, or to an empty text if that doesn't fit.
void GetOldLogPath(char* szBuf)
{
    LogLock lock;
    if (szLogPath[0]) {
        memcpy(szBuf, szLogPath, strlen(szLogPath) + 1);
        return;
    }
    GetLogDir(szBuf);
    if (!FJoinPath(szBuf, "COR.LOG"))
        szBuf[0] = 0;
}

void CloseLogFile()
{
    LogLock lock;
    CloseLogLocked();
}

void TruncateLargeLog()
{
    LogLock lock;
    if (fdLog < 0)
        return;
    __int64 cb = _filelengthi64(fdLog);
    // A negative length means the query failed, and the log is then left alone. Exactly 10485760
    // bytes is still kept.
    if (cb < 0 || cb <= (__int64)cbLogMax)
        return;
    CloseLogLocked();
    DeleteLogFile();
    FnOpenLogFile();
}

void EmptyLogFile()
{
    {
        LogLock lock;
        if (fdLog < 0)
            return;
        CloseLogLocked();
        DeleteLogFile();
        FnOpenLogFile();
    }
    LogEmptied();
}

void LogEmptied()
{
    char sz[64];
    LogDashLine();
    LogSz("Emptied the log file");
    snprintf(sz, sizeof sz, "Process ID %u", (unsigned)::GetCurrentProcessId());
    LogSz(sz);
}

void FlushLogFile()
{
    LogLock lock;
    // _commit makes the system write its buffered data for the file to disk.
    if (fdLog >= 0)
        _commit(fdLog);
}

// Writes no tag or time. The switch isn't checked here, but turning logging off closes the file,
// and then nothing is written.
void WriteLogLine(const char* sz)
{
    LogLock lock;
    WriteRawLocked(sz, strlen(sz));
    WriteRawLocked("\r\n", 2);
}

void LogTagged(const char* szTag, const char* sz)
{
    LogLock lock;
    LogTaggedLocked(szTag, sz);
}

void LogSz(const char* sz) { LogTagged(nullptr, sz); }

void LogError(const char* szFormat, ...)
{
    char sz[cchErcText];
    va_list ap;
    va_start(ap, szFormat);
    FormatV(sz, sizeof sz, szFormat, ap);
    va_end(ap);
    // The line and the trace go out under one lock, so no other thread's line lands between them.
    // The pending error isn't touched.
    LogLock lock;
    LogTaggedLocked("E", sz);
    if (fTraceMode)
        DumpTraceBuffer();
}

void LogWarning(const char* szFormat, ...)
{
    char sz[cchErcText];
    va_list ap;
    va_start(ap, szFormat);
    FormatV(sz, sizeof sz, szFormat, ap);
    va_end(ap);
    LogTagged("W", sz);
}

void LogMsg(const char* szFormat, ...)
{
    char sz[cchErcText];
    va_list ap;
    va_start(ap, szFormat);
    FormatV(sz, sizeof sz, szFormat, ap);
    va_end(ap);
    const char* szTag = nullptr;
    // The tag comes from how the finished text begins, in any case: "Error opening x" is tagged E.
    // Unlike LogError this dumps no trace.
    if (FPrefixSzNoCase(sz, "WARNING"))
        szTag = "W";
    else if (FPrefixSzNoCase(sz, "ERROR"))
        szTag = "E";
    LogTagged(szTag, sz);
}

void LogDashLine()
{
    if (fUseLogFile)
        WriteLogLine("-------------------------------------------------------");
}

void LogInitStage(const char* szStage)
{
    DWORD tick = ::GetTickCount();
    // The flag keeps the first stage from being measured against a zero stamp. A gap of 4999 ms
    // passes and 5000 ms warns.
    if (fStageLogged && tick - tickLastStage > dtickSlowStartup)
        LogWarning("Possible slow startup - last log entry was %u milliseconds ago.", (unsigned)(tick - tickLastStage));
    LogMsg("Init: %s", szStage);
    tickLastStage = ::GetTickCount();
    fStageLogged = true;
}

// ---- trace mode ----

bool FTraceMode() { return fTraceMode; }
void SetTraceMode(bool fOn) { fTraceMode = fOn; }

// The trace is written raw because a tagged line would be cut at 509 characters. The buffer isn't
// emptied, so a second error writes the same calls again.
void DumpTraceBuffer()
{
    LogLock lock;
    if (!fUseLogFile || fdLog < 0 || !ibTrace)
        return;
    LogTaggedLocked(nullptr, "## BEGIN TRACE LOG ##");
    WriteRawLocked(rgchTrace, ibTrace);
    LogTaggedLocked(nullptr, "## END TRACE LOG ##");
}

void ResetTraceBuffer()
{
    LogLock lock;
    if (!fTraceMode)
        return;
    ibTrace = 0;
    rgchTrace[0] = 0;
}

void TraceCall(const char* szModule, int line, const char* szFunc, const char* szFormat, ...)
{
    char szMsg[cchErcText] = "";
    if (szFormat && *szFormat) {
        va_list ap;
        va_start(ap, szFormat);
        FormatV(szMsg, sizeof szMsg, szFormat, ap);
        va_end(ap);
    }
    char szLine[16];
    snprintf(szLine, sizeof szLine, "%d", line);
    LogLock lock;
    // At 32639 bytes used there are still 128 free, so the line is appended; past that all earlier
    // lines are dropped first. A line longer than the room left is cut, its line end included.
    if (ibTrace > ibTraceRefill) {
        ibTrace = 0;
        rgchTrace[0] = 0;
    }
    TraceAppend(SzOrEmpty(szModule));
    TraceAppend(":");
    TraceAppend(szLine);
    TraceAppend(":");
    TraceAppend(SzOrEmpty(szFunc));
    if (szFormat && *szFormat) {
        TraceAppend(":  ");
        TraceAppend(szMsg);
    }
    TraceAppend("\r\n");
}

// Points into the live buffer, which later calls to TraceCall change.
const char* SzTraceBuffer() { return rgchTrace; }
int CbTraceBufferUsed() { return ibTrace; }

bool FEqualRgchNoCase(const char* pch1, const char* pch2, int cch)
{
    // Folds only A to Z and doesn't stop at a NUL, so both sides must have cch readable bytes
    // unless they differ earlier.
    for (int i = 0; i < cch; ++i) {
        unsigned char c1 = pch1[i], c2 = pch2[i];
        if (c1 >= 'A' && c1 <= 'Z')
            c1 += 32;
        if (c2 >= 'A' && c2 <= 'Z')
            c2 += 32;
        if (c1 != c2)
            return false;
    }
    return true;
}

bool FPrefixSzNoCase(const char* sz, const char* szPrefix)
{
    size_t cchPrefix = strlen(szPrefix);
    // A prefix one character longer than the text gets through, but the comparison then meets the
    // text's NUL and fails: "WARNIN" against "WARNING" differs at index 6.
    if (cchPrefix > strlen(sz) + 1)
        return false;
    return FEqualRgchNoCase(sz, szPrefix, (int)cchPrefix);
}
