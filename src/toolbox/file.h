// file.h: the process-wide open-file table, its disk cache of 8 KB pages and whole-file mappings.
// UI thread only: nothing here is locked.
//
// A file is named by its open file number (Fn, 0..1999; -1 none). One entry per file: paths are
// made full and long before they are looked up (ignoring case), so "a/b.c", "A\B.C" and the
// short name of the same file share one entry and one system handle, by reference count.
// The table keeps each file's recorded size and position itself. Reads and writes go through a
// mapped view of the whole file, or through the shared page cache (write-back, LRU, read-ahead).
//
// Handles are opened so that other processes may read but not write (share mode 32). A name that
// is a reserved device name ("aux.c", "nul.txt") opens the disk file of that name, and a handle
// that is not a disk file is refused: nothing here ever waits on a device.
//
// Failures return 0, -1 or null with the pending error (erc.h) set; read and write failures are
// also stored on the FileInfo and set the status bits below.
//
// Dirty pages whose write-back fails stay dirty (and marked) and are tried again; meanwhile the
// cache serves other files from its clean slots.
//
// A view whose file can no longer give its pages (cut short from outside, a removed medium)
// faults when touched. Where the table itself touches a view (reads, writes, line reads and
// copies) the fault is caught and reported as "File read error for %s" or "File write error
// for %s". Pointers the table hands out (PvMappedFn, PvReadAtFn) are not guarded: a caller
// that reads through them takes that risk itself.
#pragma once
#include <windows.h>
#include <cstdint>
#include "toolbox/erc.h"
#include "toolbox/fileprim.h"

typedef int Fn;
constexpr Fn fnNil = -1;
constexpr int cFnMax = 2000;              // slots of the table
constexpr uint32_t cbFilePage = 8192;     // one cache page
constexpr int cFilePagesMax = 128;        // the cache holds 2..128 pages
constexpr uint32_t cbDiskCacheDefaultKb = 1024;

// Error codes of the file layer (compare by identity). The primitives' codes (ercCannotOpenFile,
// ercCannotCreateFile, ercErrorClosingFile, ercFileRead, ercFileWrite, ercFileTooLarge,
// ercFileSeek) and the share modes (shareNone 16, shareRead 32, shareWrite 48) are in fileprim.h.
extern const char ercFileWriteErrorFor[];  // "File write error for %s"
extern const char ercFileReadErrorFor[];   // "File read error for %s"
extern const char ercTooManyFiles[];       // "Too many files are open."
extern const char ercFileCorrupted[];      // "File is corrupted: %s."
extern const char ercPathTooLong[];        // "File path is too long: %s."
extern const char ercNotDiskFile[];        // "Not a disk file: %s."

// Process-wide status bits, cleared by the command layer before an operation, tested after it.
constexpr uint32_t fsReadError = 0x4;
constexpr uint32_t fsWriteError = 0x8;
constexpr uint32_t fsOpenNotFound = 0x10;  // the last open failed: file or path not found
constexpr uint32_t fsOpenFailed = 0x20;    // the last open failed for another reason
constexpr uint32_t fsBadMagic = 0x100;     // a record file had the wrong magic
uint32_t GrfFileStatus();
void SetFileStatus(uint32_t grf);          // ORs the bits in
void ClearFileStatus(uint32_t grf = 0xFFFFFFFF);

// FileInfo flag bits.
constexpr uint32_t ffiWritten = 0x1;       // set by every write
constexpr uint32_t ffiReadOnly = 0x4;      // the handle cannot write, or the read-only attribute is set
constexpr uint32_t ffiNeedsSysFlush = 0x8; // written (write call, view or new size) since the last forced flush
constexpr uint32_t ffiReadAhead = 0x10;    // a cache miss while reading loads the following pages too
constexpr uint32_t ffiOpenFailed = 0x20;   // the last attempt to open the handle failed
constexpr uint32_t ffiDocOwned = 0x80;     // the document layer's; never set or tested here
constexpr uint32_t ffiMapOK = 0x100;       // mapping allowed; cleared when making a mapping fails
constexpr uint32_t ffiSequential = 0x200;  // opened for sequential access
constexpr uint32_t ffiPlaceholder = 0x400; // reads give "?", a line read "\r\n"; writes are dropped
constexpr uint32_t ffiViewWindowed = 0x800; // the view is mapped afresh every cbViewTouchedMax bytes touched through it

// One open file. Owned by the table; valid from the first OpenFn of its path to its last CloseFn.
struct FileInfo {
    uint32_t flags;           // ffi... bits
    HANDLE   hFile;           // the system handle, null while closed
    Erc      ercLast;         // the last I/O failure on this file, null when none
    DWORD    tickErc;         // when ercLast was recorded
    uint32_t serial;          // from a process-wide counter, one per new slot
    uint32_t cb;              // recorded size; while mapped, the size of the mapping
    uint32_t pos;             // current position
    int32_t  cRef;            // users of this entry
    HANDLE   hMap;            // the mapping object, null when not mapped
    uint8_t* pbView;          // the mapped view of the whole file, null when not mapped
    DWORD    tickMapCheck;    // last mapping check (open, unmapping, remap checks)
    uint32_t cAccess;         // reads, writes and pointer requests; reset every 100
    uint32_t shareMode;       // share mode of the handle (16, 32, 48)
    uint32_t cWrites;         // incremented by every write
    uint32_t cWritesAtStamp;  // cWrites when the time stamp was last refreshed
    uint32_t cbViewTouched;   // bytes read or written through the view since it was mapped
    bool     fHandleReadOnly; // the handle was opened (or had to be reopened) without write access
    char     szPath[256];     // the full, long path the file was opened under (UTF-8)
};

// A file's last-write time and size; equal when both parts are. A zero time means unknown.
struct FileStamp {
    uint64_t ftLastWrite;     // system file time (100 ns units since 1601, UTC)
    uint32_t cb;              // the size's low 32 bits
};

// ---- Table and cache life ----

// Allocates the page cache (kb rounded up to pages, clamped to 2..128; less when memory is short,
// at least 4). 1, or 0 after the alert "Out of memory for disk cache.". OpenFn calls it with the
// default size when it was never called.
int  FInitDiskCache(uint32_t kb);
// Flushes every file, then builds a cache of the new size. 0 (old cache kept) on failure; nothing
// and 1 when the cache was never made.
int  FResizeDiskCache(uint32_t kb);
// Drops one reference of every open file; files that reach 0 are flushed and closed. Frees the cache.
void ShutdownFileTable();
int  CPagesOfDiskCache();
void SetDiskCacheReorder(bool fOn);        // on by default: a flush first sorts a file's dirty pages into
                                           // consecutive slots so that they go out in long writes

// Counts of the system reads and writes the cache and the table made (diagnostics and tests).
struct DiskCacheStats {
    uint32_t cSysReads;
    uint64_t cbSysRead;
    uint32_t cSysWrites;
    uint64_t cbSysWritten;
    uint32_t cSysFlushes;     // handles forced to the disk
};
void GetDiskCacheStats(DiskCacheStats* pstats);
void ResetDiskCacheStats();

// Diagnostics and tests: the cache's marks of one page of fn (fcpError: it failed to load, or
// its last write-back failed; fcpDirty), or -1 when the page is not in the cache.
constexpr int fcpError = 0x1;
constexpr int fcpDirty = 0x2;
int  GrfCachedPageOfFn(Fn fn, uint32_t page);
// Test seam: the system handle of fn becomes h (a handle that fails some operations); the old
// one is returned, for the test to put back.
HANDLE HSwapFnHandleForTest(Fn fn, HANDLE h);

// Mapping switch of the preferences (on by default); switching it off unmaps every file.
void EnableFileMapping(bool fOn);
bool FFileMappingEnabled();

// ---- Opening and closing ----

// The Fn of path, or -1. A path already open gets one more reference (with fCreate: -1, the open
// file untouched). A path of 256 characters or more is refused ("File path is too long: %s.").
Fn   OpenFn(const char* szPath, bool fCreate, bool fReadOnly, bool fSeq, bool fFileMakeOK);
Fn   OpenFnRW(const char* szPath, bool fCreate);                  // read-write, random, mappable
Fn   OpenFnSeq(const char* szPath, bool fCreate, bool fReadOnly); // sequential, mappable
// Drops one reference; the last one writes the dirty pages, closes the handle and frees the slot.
void CloseFn(Fn fn);
Fn   FnFindOpen(const char* szPath);       // the Fn of the same file, or -1
int  CFnsOpen();                           // occupied slots
int  FReopenFn(Fn fn);                     // 1 when the handle is open (reopened with its settings)
// With one reference: closes, frees the slot and deletes the file (its cached pages are dropped).
// With more: logs and does nothing.
void DeleteOpenFile(Fn fn);
// Renames the file of fn (one reference only) and reopens it; 1 when renamed.
int  FRenameFn(Fn fn, const char* szNewPath);
void SwapFns(Fn fn1, Fn fn2);              // each number now names the other file

// ---- Access ----

void     SeekFn(Fn fn, uint32_t pos);      // a position beyond the recorded size raises it
void     SeekFnRelative(Fn fn, int32_t dpos);
void     SeekFnFromEnd(Fn fn, uint32_t dpos);  // position = size - dpos (0 at least)
uint32_t PosOfFn(Fn fn);
uint32_t CbOfFn(Fn fn);
FileInfo* PfiOfFn(Fn fn);                  // null for a number that names no file
void     GetFnPath(Fn fn, char* szBuf);    // 256-byte buffer; "" for no file
void*    PvMappedFn(Fn fn);                // the view, or null when not mapped
// Moves cb bytes at the position (reads are clipped to the recorded size) and advances it.
// The count moved, or -1 with the error pending.
int  CbReadWriteFn(Fn fn, void* pv, uint32_t cb, bool fWrite);
int  FReadFn(Fn fn, void* pv, uint32_t cb);          // 1 when exactly cb bytes were read
int  FWriteFn(Fn fn, const void* pv, uint32_t cb);   // 1 when exactly cb bytes were written
// The bytes at pos: inside the view, inside one cache page (valid until the next file operation;
// the position is unchanged) or, when they span pages, read into pvBuf (the position then ends
// after them). *pcbOut = the bytes available (clipped to the size). Null on failure.
const void* PvReadAtFn(Fn fn, uint32_t pos, void* pvBuf, uint32_t cb, uint32_t* pcbOut);
// Reads up to and including the next line feed, at most cchMax bytes. The count, 0 at the end, -1 on error.
int  CchReadLineFn(Fn fn, char* pch, int cchMax);
// A line without its line end (LF or CR LF), zero-terminated in a buffer of cbBuf bytes (at most
// cbBuf - 1 bytes are read). 1, or 0 at the end or on error with the buffer empty.
int  FReadLineSzFn(Fn fn, char* szBuf, int cbBuf);
int  FWriteStToFn(Fn fn, const unsigned char* st);   // the length byte, then the characters; 1 when all moved
int  FReadStFromFn(Fn fn, unsigned char* st);        // into a 256-byte buffer; 1 when all moved
// Writes the dirty pages (or flushes the view), then forces what was written since the last
// forced flush to the disk; a file with nothing written since is not forced again. 1 or 0.
int  FFlushFn(Fn fn);
// Writes the dirty pages (or flushes the view) without waiting for the disk: for bytes whose loss
// in a crash costs work, never data. 1 or 0.
int  FWriteBackFn(Fn fn);
int  FFlushAllFns();                       // stops at the first failure
// FFlushFn for a file written through views of its own (which the table does not see): its
// handle is forced to the disk however little the table wrote. 1 or 0.
int  FForceFnToDisk(Fn fn);
int  FSetSizeFn(Fn fn, uint32_t cb);       // 1 or 0; refused for a read-only file
void TruncateFn(Fn fn);                    // size and position 0
int  FGetFnStamp(Fn fn, FileStamp* pstamp);          // 1, or 0 with a zero stamp
// The same; the file's writes are forced to the disk first only with fToDisk (the stamp does not
// need it: the system has every write once our pages are written back).
int  FGetFnStampEx(Fn fn, FileStamp* pstamp, bool fToDisk);
int  FGetPathStamp(const char* szPath, FileStamp* pstamp);
// Copies cb bytes from the source at posSrc to the destination's position. 1 or 0.
int  FCopyBytesFn(Fn fnSrc, uint32_t posSrc, Fn fnDst, uint32_t cb);
int  FCopyFnToFn(Fn fnSrc, Fn fnDst);      // the whole source, at the destination's position
int  FCopyFile(const char* szSrc, const char* szDst);
int  FCopyFnToPath(Fn fn, const char* szDst);
int  CmpFileContents(const char* szPath1, const char* szPath2);  // 0 when the contents are equal
// fExclusive: reopens read-write with no sharing (1), or read-only shared for reading when that
// fails (0). Without it the normal share mode is restored.
int  FGetExclusiveFn(Fn fn, bool fExclusive);
void ReopenFnReadOnly(Fn fn);
int  TouchFn(Fn fn);                       // last-write time = now; 1 or 0
int  TouchFile(const char* szPath);
int  RefreshFnSize(Fn fn);                 // reopens the handle and takes the system's size; 1 or 0
void SetFnMapAllowed(Fn fn, bool fAllowed);
void SetFnReadAhead(Fn fn, bool fOn);
void SetFnPlaceholder(Fn fn, bool fOn);
bool FFnPlaceholder(Fn fn);
bool FFnWritableOnDisk(Fn fn);             // an existing non-directory without the read-only attribute
int  FRemapFn(Fn fn);                      // maps now when allowed and not mapped; 1 when mapped afterwards
// Maps the file with at least cb bytes (the file grows on disk to that size). 1 when mapped.
int  FRemapFnSize(Fn fn, uint32_t cb);
// From here on the file's view is mapped afresh after every 16 MB read or written through it, so
// that a scan of a large file holds only its latest pages, not the whole file, in the working
// set. Only for files whose callers copy what they read (no pointer into the view kept past the
// next access of the file).
void SetFnViewWindowed(Fn fn);
void UnmapAllFns();
void FnIdleRemap();                        // idle step: remaps files at most once a second

// ---- Guarded access to mapped views ----

// True when addr lies in one of the caller's own mapped views (called from the fault handler).
typedef bool (*PfnOwnsAddress)(void* pvOwns, const void* addr);
// Runs pfn(pv) with the view ranges pv1/cb1 and pv2/cb2 (either may be null) and the views that
// pfnOwns claims (may be null) guarded: a fault there ends pfn at once and gives false, with
// *piFault 0 or 1 for the range that faulted, 2 for one of pfnOwns's. Guards nest. pfn must
// hold nothing that needs undoing (no destructors run past a fault). UI thread only.
bool FRunGuarded(const void* pv1, size_t cb1, const void* pv2, size_t cb2, PfnOwnsAddress pfnOwns, void* pvOwns,
                 void (*pfn)(void*), void* pv, int* piFault);
// The same over the whole views of two open files (either may be null).
inline bool FRunGuarded(FileInfo* pfi1, FileInfo* pfi2, void (*pfn)(void*), void* pv, int* piFault)
{
    return FRunGuarded(pfi1 ? pfi1->pbView : nullptr, pfi1 ? pfi1->cb : 0, pfi2 ? pfi2->pbView : nullptr,
                       pfi2 ? pfi2->cb : 0, nullptr, nullptr, pfn, pv, piFault);
}

// ---- Paths as the table sees them ----

// The full, long form of a path that the table looks files up by (256-byte output): "\\?\"
// taken off, short (8.3) names expanded, runs of separators made one; letter case as given
// (an expanded name as the disk spells it). 0 with "File path is too long: %s." when either
// form has 256 characters or more, or the empty path.
int  FCanonicalFilePath(const char* szPath, char* szOut);

// ---- Which file a path names ----
// One notion of "the same file" for the table, documents and projects: two paths name one file
// exactly when their identities are equal (compare them with strcmp). The identity is the
// canonical form (FCanonicalFilePath) with every letter upper-cased as Windows folds file names
// (every script, not only ASCII: "é" is "É", "ж" is "Ж", "ß" stays; "[" and "{" stay two).
constexpr int cbFileIdentity = 400;        // an identity: 255 UTF-8 bytes may grow when upper-cased
// The identity of the file szPath names into szIdent (cbFileIdentity bytes). 0 (szIdent "") when the path
// has no canonical form (empty, too long), with that error pending.
int  FFileIdentity(const char* szPath, char* szIdent);
// The fold alone, for a path that is canonical already (a full path as stored) or for one name.
void FoldFileIdentity(const char* szPath, char* szIdent);
// True when both paths have identities and they are equal.
bool FSameFile(const char* szPath1, const char* szPath2);
// True when the last component of the path is a reserved device name ("aux.c", "COM1", "nul.txt").
bool FReservedDeviceName(const char* szPath);
// The form to hand to the system (szOut holds 280 bytes): "\\?\" + the full path when the last
// component is a reserved device name, else the path itself.
const char* SzSysPath(const char* szPath, char* szOut);
constexpr int cbSysPath = 280;

#include "toolbox/filepath.h"
