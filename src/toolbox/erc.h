// erc.h: the pending error, the trace log file and the trace buffer.
// One lock (the log lock) guards all three; alerts are shown only after it is released.
#pragma once
#include <cstdint>
#include <cstdio>
#include "toolbox/dlgalert.h"

// An error code is the address of its predefined message format: codes compare by identity,
// so each one is a single named constant (declared extern here or in the raising module).
typedef const char* Erc;

extern const char ercLowMemory[];   // "Low Memory"

// Pending error. Every raise returns the code it recorded (the format), null for a null format.
// While low-memory suppression is on, "Low Memory" raised by any of them (the heap's included)
// records nothing and writes no error line.
Erc  ErcSet(const char* szFormat, ...);                          // records with GetLastError; no log
Erc  ErcSetCode(uint32_t sysErr, const char* szFormat, ...);     // the same with the given system error
Erc  ErcRaise(const char* szModule, int line, const char* szFormat, ...);  // ErcSet, then the error line
Erc  ErcRaiseSz(const char* szModule, int line, const char* sz); // the text is taken literally
// Records erc with an already formatted text and the given system error, then the error line.
Erc  ErcRaiseCodeText(const char* szModule, int line, Erc erc, uint32_t sysErr, const char* szText);
// The given system error is recorded and is also the format's first argument.
template <typename... A>
Erc ErcRaiseCode(const char* szModule, int line, const char* szFormat, uint32_t sysErr, A... a)
{
    char szCut[cchFormatMax + 1];
    char sz[512] = "";
    if (szFormat)
        snprintf(sz, sizeof sz, CutLongFormat(szFormat, szCut), sysErr, a...);
    return ErcRaiseCodeText(szModule, line, szFormat, sysErr, sz);
}
Erc  ErcRaiseLowMemory();
Erc  ErcTake();              // the pending code, then clears it
void ErcClear();
void ErcClearLowMemory();    // ErcClear when the pending error is "Low Memory"
Erc  ErcGetLast();
bool FErcPending();
uint32_t ErcSysError();
bool FErcLowMemory();
int  FGetErcText(char* szBuf, int cbBuf);  // 1 and the text, or 0 and the empty text
void SuppressLowMemoryErc();
void UnsuppressLowMemoryErc();
void ErcAlertPending();      // "Error: %s" once per code
void ErcMarkReported(Erc erc);
void LogErcAt(const char* szModule, int line);
inline const char* SzOrEmpty(const char* sz) { return sz ? sz : ""; }

#define ERC_RAISE(...) ErcRaise(__FILE__, __LINE__, __VA_ARGS__)

// Trace log.
int  FErcInit(const char* szAppFolder);   // "Corlith 4.0"; opens the log when UseLogFile is on
void EnableLogFile(bool fOn);
bool FUseLogFile();
void GetLogDir(char* szBuf);              // 256-byte buffer
int  FnOpenLogFile();                     // the log file number, -1 when no candidate could be opened
void GetOldLogPath(char* szBuf);          // 256-byte buffer
void CloseLogFile();
void TruncateLargeLog();
void EmptyLogFile();
void LogEmptied();
void FlushLogFile();
void WriteLogLine(const char* sz);
void LogTagged(const char* szTag, const char* sz);
void LogSz(const char* sz);
void LogError(const char* szFormat, ...);
void LogWarning(const char* szFormat, ...);
void LogMsg(const char* szFormat, ...);
void LogDashLine();
void LogInitStage(const char* szStage);

// Trace mode and the trace buffer.
bool FTraceMode();
void SetTraceMode(bool fOn);
void DumpTraceBuffer();
void ResetTraceBuffer();
void TraceCall(const char* szModule, int line, const char* szFunc, const char* szFormat, ...);
const char* SzTraceBuffer();              // the buffer's text (tests and diagnostics)
int  CbTraceBufferUsed();

bool FEqualRgchNoCase(const char* pch1, const char* pch2, int cch);
bool FPrefixSzNoCase(const char* sz, const char* szPrefix);
