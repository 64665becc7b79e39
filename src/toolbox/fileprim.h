// fileprim.h: the file primitives under the open-file table: open, close, seek, read, write,
// flush, size, mapping, directory search and file-time text. Each Erc-returning primitive
// gives null on success, or records its fixed code (pending error, erc.h) and returns it;
// a failing primitive leaves the handle as it was and never retries.
// UI thread only (the shared search handle is not guarded).
#pragma once
#include "toolbox/erc.h"
#include <windows.h>
#include <cstdint>

// The file layer's fixed codes ("recorded": pending only; "raised": also logged).
extern const char ercCannotOpenFile[];    // "Cannot open file: %s"    recorded, with the path
extern const char ercCannotCreateFile[];  // "Cannot create file: %s"  recorded, with the path
extern const char ercErrorClosingFile[];  // "Error closing file"      raised
extern const char ercFileRead[];          // "File read error"         raised
extern const char ercFileWrite[];         // "File write error"        raised
extern const char ercFileTooLarge[];      // "File is too large"       raised
extern const char ercFileSeek[];          // "File seeking error"      recorded
extern const char ercNotAFile[];          // "%s is not a file."       recorded, with the path

// Share modes, as numbers: any value other than these two also means no sharing.
const int shareNone = 16;    // others may neither read nor write
const int shareRead = 32;    // others may read
const int shareWrite = 48;   // others may write

// Directory-search record: the system's, with UTF-8 names (winuni.h).
typedef WIN32_FIND_DATAA FindData;

// True when a path names a device on purpose: the device namespace ("\\.\COM1"), a literal
// path that is neither a drive's nor a share's ("\\?\GLOBALROOT\..."), or a bare device name with
// no folder and no extension ("NUL", "com1:", "nul.", "COM¹"). A file named like a device in a
// folder or with an extension ("src\aux.h", "nul.txt") is a file.
bool FPathNamesDevice(const char* szPath);
// The one open of a file a user or a project names (CreateFile's access, share, disposition and
// flags): the literal ("\\?\") form of the full path, so that "aux.h" or "con.c" is the file and
// never the device. A path that names a device on purpose, or a handle the system does not call a
// disk file (closed at once, never read or written), is "%s is not a file." with the path as
// given. *ph is the handle, or null on failure with the error recorded.
Erc ErcOpenNamedFile(const char* szPath, DWORD access, DWORD share, DWORD disposition, DWORD flags, HANDLE* ph);
// The same open for a probe that reports nothing: no error recorded (the pending one stays),
// the system's error in GetLastError (ERROR_INVALID_FUNCTION for no file).
bool FOpenNamedFileQuiet(const char* szPath, DWORD access, DWORD share, DWORD disposition, DWORD flags, HANDLE* ph);
// Test seam: called with the path and access of every open above (null: none).
typedef void (*PfnNamedOpen)(const char* szPath, DWORD access);
void SetNamedOpenHookForTest(PfnNamedOpen pfn);

// Opens (or with fCreate creates, replacing any existing file) szPath: read access only when
// fReadOnly, else read and write; the sequential-scan hint with fSeq, else random access.
// *ph is the handle, or null on failure.
Erc ErcOpenFile(const char* szPath, bool fCreate, bool fReadOnly, bool fSeq, int share, HANDLE* ph);
// The same, with the system's no-buffering flag when fUnbuffered.
Erc ErcOpenFileEx(const char* szPath, bool fCreate, bool fReadOnly, bool fSeq, int share, bool fUnbuffered,
                  HANDLE* ph);
Erc ErcCloseHandle(HANDLE h);
Erc ErcSeekFile(HANDLE h, uint32_t ib);   // from the start; fails unless the system lands on ib
// Reads up to *pcb bytes; *pcb becomes the count read (0 at the end of the file is success).
Erc ErcReadFile(HANDLE h, void* pv, uint32_t* pcb);
// Writes all cb bytes; a write the system completes only partly is a failure too.
Erc ErcWriteFile(HANDLE h, const void* pv, uint32_t cb);
Erc ErcFlushFile(HANDLE h);
// The size's low and high words (both set whenever the system gave the size). "File is too
// large" when the size cannot be read (system error 0) or needs more than 32 bits.
Erc ErcGetFileSize(HANDLE h, uint32_t* pcbLow, uint32_t* pcbHigh);

// Maps cb bytes (read-only or read-write) and views all of them. 1; or 0 with both outs null
// (nothing recorded; an empty file cannot be mapped).
int  FMapFileHandle(HANDLE h, bool fReadOnly, uint32_t cb, HANDLE* phMap, void** ppv);
void UnmapFileHandle(HANDLE hMap, void* pv);   // accepts nulls
void SetFileTimeNow(HANDLE h);                  // last-write time = now (UTC)
bool FFileTimeNotOlder(const FILETIME* pft1, const FILETIME* pft2);   // *pft1 >= *pft2

// Local date (the user's short format), local time (the user's format), and both joined by
// " - ". The local time is the one in force at that date. The empty text on failure.
void FormatFileDate(const FILETIME* pft, char* szBuf, int cbBuf);
void FormatFileTime(const FILETIME* pft, char* szBuf, int cbBuf);
void FormatFileDateTime(const FILETIME* pft, char* szBuf, int cbBuf);

// Directory search. phSlot holds the search (null: the shared slot); fFirst starts a new one
// for szPattern (closing the slot's previous search), else the slot's search goes on.
// attrFilter: 0 every entry, -1 only entries that are not folders, else entries with at least
// one of its attribute bits. After a start without wildcards an entry that does not count ends
// the search; otherwise the search steps on to the first entry that counts. 1 with *pfd and,
// when szName is given, the name cut to cbName - 1 bytes (at a character's start); 0 when
// nothing (more) counts. A share root ("\\server\share") that exists is a folder named by the
// whole path.
int  FFindFileIn(HANDLE* phSlot, bool fFirst, int attrFilter, const char* szPattern, FindData* pfd, char* szName,
                 int cbName);
int  FFindFile(bool fFirst, int attrFilter, const char* szPattern, FindData* pfd, char* szName);  // 256-byte name
void CloseSharedFind();
