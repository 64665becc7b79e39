// runproc.h: runs a command line as a hidden child process, optionally capturing its standard
// output and standard error into a file line by line, and waits for its exit code; or does the
// same on a worker thread and reports through a callback. The hook program reads its child's
// output with the same line reader.
//
// Any thread. Child starts are serialised: the pipe's write end is inheritable only while its own
// child is being started, so no other run's child can hold it open (which would keep that pipe
// from ever ending).
#pragma once
#include <windows.h>
#include <cstdint>

constexpr int cchRunJobMax = 511;        // command line and capture path of an asynchronous run
constexpr DWORD cbRunPipe = 32000;       // the capture pipe's buffer
constexpr int cchRunChunkMax = 239;      // bytes of child output per captured line
constexpr int cbPipeBlock = 65536;      // bytes the line reader takes from the pipe in one read

// result: the child's exit code, or -1 when the run failed. Called on the worker thread.
typedef void (*PfnRunDone)(void* pvUser, int result);

// Starts szCmdLine (UTF-8) hidden, with the caller's standard input. With fCapture every byte the
// child writes to standard output or error goes to szCapture (created anew), one line per chunk
// read, each ended by a line feed; with fEcho the bytes are also written to the caller's standard
// output. Waits for the child. 1 and *pdwExit (may be null) when the child ran and its output was
// all written; 0 otherwise (no error text; the exit code is still stored when the child ran).
int FRunProcess(const char* szCmdLine, bool fEcho, bool fCapture, const char* szCapture, DWORD* pdwExit);
// The same on a worker thread, then pfn(pvUser, exit code or -1) there. 1 when the worker
// started; 0, and no callback, when the command line or capture path is longer than
// cchRunJobMax bytes or the job or thread cannot be had.
int FRunProcessAsync(const char* szCmdLine, bool fEcho, bool fCapture, const char* szCapture, PfnRunDone pfn,
                     void* pvUser);

// The line reader over one pipe. The pipe is read in blocks of whatever is waiting (a read per
// line, let alone per byte, costs a system call each, which is what bounds the speed of a capture);
// lines are then cut from the block in memory. Every byte read is echoed at once when hEcho is
// set, so prompts without a line end show while the child waits for input.
struct PipeLines {
    HANDLE h;                  // the pipe's read end
    HANDLE hEcho;              // every byte read is written here too (may be null)
    // The writing child (may be null): once it has ended, an empty pipe is its end, whoever else
    // holds the write end (a console host the child left behind when it was killed).
    HANDLE hProcess;
    int    ib;                 // next byte of rgb to hand out
    int    cb;                 // bytes held in rgb
    bool   fEnd;               // the pipe has ended or failed: no further read
    char   rgb[cbPipeBlock];   // the last block read
};
void InitPipeLines(PipeLines* ppl, HANDLE hPipe, HANDLE hEcho);
// One line of at most cchMax bytes (cchMax >= 1) into pch, with its line end: LF, CR LF or a lone
// CR. A CR LF pair is never split: when the CR fills the line its LF is stored too, so pch holds
// cchMax + 1 bytes. *pcch gets the count; false (and 0) once the pipe has ended.
bool FReadPipeLine(PipeLines* ppl, char* pch, int* pcch, int cchMax);
