// difftool.h: the line-difference tool: reads two text files whole, compares them line by line and writes
// the differences as a normal diff ("3c3,4", "0a1,2", "5,6d4", each optionally followed by its lines).
// One run at a time: the trace switch and the message streams are program-wide. Every failure writes its
// message to the error stream and returns failure at once; the caller ends the run with -1.
#pragma once
#include <stdint.h>
#include <stdio.h>

constexpr int cbDiffLineMax = 4096;  // bytes of the line buffer: the line, its line end and the NUL

struct DiffOptions {
    uint8_t fIgnoreCase;    // -i: letters compare without case
    uint8_t fIgnoreSpace;   // -b: each run of blanks and tabs reads as one blank
    uint8_t fIgnoreBlank;   // -B: accepted, no effect
    uint8_t fIgnoreEol;     // -n: line ends take no part in comparing
    uint8_t fCommandsOnly;  // -C: print the commands without the lines
};

// Kinds of command in the edit list.
enum : int32_t {
    diffopMatch = 1,   // lines common to both files
    diffopDelete = 2,  // lines of A that B lacks
    diffopInsert = 3,  // lines of B that A lacks
    diffopChange = 4,  // lines of A replaced by lines of B
};

struct DiffOp {
    int32_t op;      // diffopMatch .. diffopChange
    int32_t startA;  // first line in A, 0-based; for an insert the line it follows (-1 at the top)
    int32_t countA;  // lines in A; 1 for an insert
    int32_t startB;  // first line in B, 0-based; for a delete the line it follows in B (-1 at the top)
    int32_t countB;  // lines in B; 1 for a delete
    DiffOp* next;    // the next command in file order, or null
};

struct DiffConsole {
    FILE* pfOut;   // the trace goes here (the run's standard output)
    FILE* pfErr;   // error messages (the run's standard error)
    bool  fTrace;  // -D: trace reading, computing and merging
};
extern DiffConsole g_diffcon;  // standard output and error, no trace, until DiffToolMain sets it

// A line is a heap copy of its bytes with its byte count kept in front of them, so a NUL byte stays
// part of the line; the bytes are NUL-terminated as well. The lines of one file are cut from a chain of
// large blocks (a heap call per line would be most of the reading time), which the file's line array
// owns: the pointer before its first entry holds the chain.
struct DiffLineBlock {
    DiffLineBlock* next;    // the block filled before this one, or null
    size_t         cbUsed;  // bytes of rgb in use
    size_t         cbRoom;  // bytes rgb holds
    char           rgb[];   // the lines, each after its 4-byte count
};
// Copies cb bytes into the chain at *ppblk, adding a block when the newest is full; null when out of
// memory (no message).
char*   SzNewDiffLine(DiffLineBlock** ppblk, const char* pch, int32_t cb);
int32_t CbDiffLine(const char* sz);   // bytes of the line, its line end included
void    FreeDiffLines(char** rgsz);   // frees a file's line array and its lines' blocks; accepts null
void    FreeDiffOps(DiffOp* pop);                    // frees a command list; accepts null

// A file being read: the open stream with a read-ahead buffer and one byte of push-back.
struct DiffFile {
    FILE*       pf;          // opened "rb"; owned by whoever opened it
    const char* szPath;      // the path in UTF-8, for messages
    int32_t     ib;          // next byte in rgb
    int32_t     cb;          // bytes in rgb
    int         chBack;      // a byte to be read again, or -1
    bool        fFailed;     // a line could not be read; the message has been written
    DiffLineBlock* pblk;     // the blocks the lines read so far were cut from, newest first
    uint8_t     rgb[65536];  // bytes read ahead
};

// Reads the next line, collapsing blank runs when popt->fIgnoreSpace. Returns the new line (it lives in
// pdf->pblk), or null at the end of the file and on failure (then pdf->fFailed is set).
char* SzReadDiffLine(DiffFile* pdf, const DiffOptions* popt);

// Reads a whole file into a null-terminated array of lines (the caller owns it: FreeDiffLines), starting
// with room for cLinesRoom lines; *pcLines gets the count. Null on failure (message written).
char** RgszReadFileLines(const wchar_t* wzPath, int32_t* pcLines, int32_t cLinesRoom, const DiffOptions* popt);

// The engine's element callback: line i of a line array.
const void* DiffLineAt(const void* pvLines, int32_t i, void* pvContext);
// Compares two lines up to their first CR, LF or end; 0 when equal.
int DiffCompareIgnoringEol(const char* szA, const char* szB, bool fIgnoreCase);
// The engine's compare callback, chosen by the DiffOptions at pvOptions; 0 when equal.
int DiffCompareLines(const void* pvA, const void* pvB, void* pvOptions);
// A hash of a line that agrees with DiffCompareLines under the same options.
uint32_t DiffHashLine(const void* pvLine, void* pvOptions);

// Computes the edit list of A against B into *ppop (the caller owns it; null when both are empty).
// Returns 0, or -1 on failure (message written, *ppop null).
int DiffComputeOps(char** rgszA, int32_t cA, char** rgszB, int32_t cB, const DiffOptions* popt, DiffOp** ppop);
// Turns each delete followed by its insert into one change, in place. Returns 0, or -1 on a trace assertion.
int DiffMergeChanges(DiffOp* pop);
// Prints the commands (and, without -C, their lines) to pf. Returns 0, or -1 on a bad command.
int DiffPrintNormal(FILE* pf, const DiffOp* pop, char** rgszA, char** rgszB, const DiffOptions* popt);

// The whole run on a command line (argv[0] is the program). Returns the exit code: 0 when the comparison
// ran, whether or not the files differ; -1 after the usage text or an error.
int DiffToolMain(int argc, wchar_t** argv, FILE* pfOut, FILE* pfErr);
