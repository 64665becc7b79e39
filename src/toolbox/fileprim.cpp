// fileprim.cpp: file primitives over the system's file calls.
#include "toolbox/fileprim.h"
#include "toolbox/file.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <cstring>

// Wraps the system's file, mapping, directory-search and file-time calls for the layers above.
// Opens by name run from ErcOpenFile through ErcOpenFileEx and ErcOpenNamedFile down to
// HOpenNamed, which refuses device names before the open and handles that are not disk files after
// it. The other primitives work on the raw handle that comes out and keep no record of it.
// Searches go through FFindFileIn, where a start must come before any step, and the state between
// calls is the handle in the slot. The module itself holds just the shared search slot and the
// test hook.
const char ercCannotOpenFile[] = "Cannot open file: %s";
const char ercCannotCreateFile[] = "Cannot create file: %s";
const char ercErrorClosingFile[] = "Error closing file";
const char ercFileRead[] = "File read error";
const char ercFileWrite[] = "File write error";
const char ercFileTooLarge[] = "File is too large";
const char ercFileSeek[] = "File seeking error";
const char ercNotAFile[] = "%s is not a file.";

namespace {

HANDLE hSharedFind;   // the search of callers that bring no slot of their own; null when none
PfnNamedOpen pfnNamedOpenHook;

// The modes are plain numbers, not bits: 48 & 32 is not zero, so testing shareRead as a mask would
// also match shareWrite.
DWORD ShareFlags(int share)
{
    switch (share) {
    case shareRead:
        return FILE_SHARE_READ;
    case shareWrite:
        return FILE_SHARE_WRITE;
    default:
        return 0;
    }
}

} // namespace

bool FPathNamesDevice(const char* szPath)
{
    if (!szPath)
        return false;
    auto fSlash = [](char ch) { return ch == '\\' || ch == '/'; };
    // Each index is read only after the character before it has matched, so a short string is
    // never read past its terminator.
    if (fSlash(szPath[0]) && fSlash(szPath[1]) && (szPath[2] == '.' || szPath[2] == '?') && fSlash(szPath[3])) {
        if (szPath[2] == '.')
            return true;
        const char* pch = szPath + 4;   // a literal path is a file's only on a drive or a share
        // "| 0x20" folds a capital to its small letter ('C' 0x43 becomes 'c' 0x63). The slash
        // after the colon is required: "\\?\C:\x" is a file path, but "\\?\C:" alone counts as a
        // device.
        bool fDrive = ((pch[0] | 0x20) >= 'a' && (pch[0] | 0x20) <= 'z') && pch[1] == ':' && fSlash(pch[2]);
        return !fDrive && _strnicmp(pch, "UNC\\", 4) != 0;
    }
    if (strpbrk(szPath, "\\/"))
        return false;
    // The system drops trailing dots and blanks: "nul." and "nul " are "NUL".
    size_t cchKept = strlen(szPath);
    while (cchKept && (szPath[cchKept - 1] == '.' || szPath[cchKept - 1] == ' '))
        cchKept--;
    // A dot left after the trimming means a real extension: "nul.txt" keeps its dot and is a file,
    // while "nul." was cut to "nul" and goes on to the name check.
    if (memchr(szPath, '.', cchKept))
        return false;
    const char* pch = szPath;
    if (((pch[0] | 0x20) >= 'a' && (pch[0] | 0x20) <= 'z') && pch[1] == ':')
        pch += 2;   // "C:NUL" is the device too
    char szName[16];
    size_t cch = strcspn(pch, ":");
    // The colon search runs on the untrimmed text, so its length is clipped to the kept part:
    // "nul. " gives 5, clipped to 3. A skipped drive prefix ends in ":", which trimming never
    // removes, so pch cannot lie beyond the kept end and the subtraction cannot wrap.
    if (pch + cch > szPath + cchKept)
        cch = (size_t)(szPath + cchKept - pch);
    if (cch == 0 || cch >= sizeof szName)
        return false;
    memcpy(szName, pch, cch);
    szName[cch] = 0;
    return FReservedDeviceName(szName);
}

namespace {

// The open itself: null with the system's error set and, through *pfNotFile, whether the path
// or the handle was refused as no file.
HANDLE HOpenNamed(const char* szPath, DWORD access, DWORD share, DWORD disposition, DWORD flags, bool* pfNotFile)
{
    *pfNotFile = false;
    // Runs ahead of every check, so the hook also sees empty and device paths that are then
    // refused.
    if (pfnNamedOpenHook)
        pfnNamedOpenHook(szPath, access);
    if (!szPath || !*szPath) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    // Must come before the open: the literal form would take a bare "NUL" as an ordinary file
    // name, and a create would then make such a file.
    if (FPathNamesDevice(szPath)) {
        *pfNotFile = true;
        ::SetLastError(ERROR_INVALID_FUNCTION);
        return nullptr;
    }
    HANDLE h = CreateFileLiteralUtf8(szPath, access, share, disposition, flags);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    // A device or pipe would block a reader or swallow a writer's bytes: never used.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        *pfNotFile = true;
        ::SetLastError(ERROR_INVALID_FUNCTION);
        // The error is set after the close, which could otherwise replace it.
        return nullptr;
    }
    return h;
}

} // namespace

void SetNamedOpenHookForTest(PfnNamedOpen pfn) { pfnNamedOpenHook = pfn; }

Erc ErcOpenNamedFile(const char* szPath, DWORD access, DWORD share, DWORD disposition, DWORD flags, HANDLE* ph)
{
    bool fNotFile;
    *ph = HOpenNamed(szPath, access, share, disposition, flags, &fNotFile);
    if (*ph)
        return nullptr;
    if (fNotFile)
        return ErcSetCode(ERROR_INVALID_FUNCTION, ercNotAFile, SzOrEmpty(szPath));
    // OPEN_ALWAYS counts as creating even when the file already exists, because the failed call
    // was allowed to make it.
    bool fCreate = disposition == CREATE_ALWAYS || disposition == CREATE_NEW || disposition == OPEN_ALWAYS;
    return ErcSet(fCreate ? ercCannotCreateFile : ercCannotOpenFile, SzOrEmpty(szPath));
}

bool FOpenNamedFileQuiet(const char* szPath, DWORD access, DWORD share, DWORD disposition, DWORD flags, HANDLE* ph)
{
    bool fNotFile;
    *ph = HOpenNamed(szPath, access, share, disposition, flags, &fNotFile);
    return *ph != nullptr;
}

Erc ErcOpenFileEx(const char* szPath, bool fCreate, bool fReadOnly, bool fSeq, int share, bool fUnbuffered,
                  HANDLE* ph)
{
    DWORD flags = FILE_ATTRIBUTE_NORMAL | (fSeq ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_FLAG_RANDOM_ACCESS);
    // Without buffering Windows requires sector-aligned offsets, lengths and buffers. ErcSeekFile,
    // ErcReadFile and ErcWriteFile pass their arguments on unchanged, so the caller has to keep to
    // that.
    if (fUnbuffered)
        flags |= FILE_FLAG_NO_BUFFERING;
    return ErcOpenNamedFile(szPath, fReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE, ShareFlags(share),
                            fCreate ? CREATE_ALWAYS : OPEN_EXISTING, flags, ph);
}

Erc ErcOpenFile(const char* szPath, bool fCreate, bool fReadOnly, bool fSeq, int share, HANDLE* ph)
{
    return ErcOpenFileEx(szPath, fCreate, fReadOnly, fSeq, share, false, ph);
}

Erc ErcCloseHandle(HANDLE h)
{
    if (!::CloseHandle(h))
        return ERC_RAISE(ercErrorClosingFile);
    return nullptr;
}

Erc ErcSeekFile(HANDLE h, uint32_t ib)
{
    LARGE_INTEGER li, liNew;
    // Widened from unsigned to 64 bits, so an offset such as 3,000,000,000 stays positive. Windows
    // accepts a position beyond the end of the file, so success does not show that ib lies inside
    // it.
    li.QuadPart = ib;
    if (!::SetFilePointerEx(h, li, &liNew, FILE_BEGIN) || liNew.QuadPart != (LONGLONG)ib)
        return ErcSet(ercFileSeek);
    return nullptr;
}

Erc ErcReadFile(HANDLE h, void* pv, uint32_t* pcb)
{
    DWORD cbRead = 0;
    // *pcb is both request and result, so a loop must set it again before each call. With 100
    // bytes left, a request for 4096 succeeds with 100, and the next one succeeds with 0.
    BOOL f = ::ReadFile(h, pv, *pcb, &cbRead, nullptr);
    *pcb = cbRead;
    if (!f)
        return ERC_RAISE(ercFileRead);
    return nullptr;
}

// The layers above trust the sizes they wrote, so a write that stops short must not pass.
Erc ErcWriteFile(HANDLE h, const void* pv, uint32_t cb)
{
    DWORD cbWritten = 0;
    if (!::WriteFile(h, pv, cb, &cbWritten, nullptr))
        return ERC_RAISE(ercFileWrite);
    // The system reported success here and so left no error of its own; one is set before the
    // failure is raised.
    if (cbWritten != cb) {
        ::SetLastError(ERROR_WRITE_FAULT);
        return ERC_RAISE(ercFileWrite);
    }
    return nullptr;
}

Erc ErcFlushFile(HANDLE h)
{
    // Windows flushes only through a handle with write access, so a handle opened read-only ends
    // here as a write error.
    if (!::FlushFileBuffers(h))
        return ERC_RAISE(ercFileWrite);
    return nullptr;
}

Erc ErcGetFileSize(HANDLE h, uint32_t* pcbLow, uint32_t* pcbHigh)
{
    LARGE_INTEGER li;
    if (!::GetFileSizeEx(h, &li)) {
        *pcbLow = 0xFFFFFFFF;
        *pcbHigh = 0;
        return ErcRaiseCodeText(__FILE__, __LINE__, ercFileTooLarge, 0, ercFileTooLarge);
    }
    *pcbLow = (uint32_t)li.QuadPart;
    *pcbHigh = (uint32_t)((uint64_t)li.QuadPart >> 32);
    // A file of exactly 4 GB gives low 0 and high 1 along with the error. A size that could not be
    // read leaves high at 0, which lets a caller tell the two failures apart.
    if (*pcbHigh != 0)
        return ErcRaiseCodeText(__FILE__, __LINE__, ercFileTooLarge, 0, ercFileTooLarge);
    return nullptr;
}

int FMapFileHandle(HANDLE h, bool fReadOnly, uint32_t cb, HANDLE* phMap, void** ppv)
{
    *phMap = nullptr;
    *ppv = nullptr;
    // A cb of 0 means the file's current size. In read-write mode a cb beyond the end of the file
    // makes the file grow to that size; in read-only mode it fails.
    HANDLE hMap = CreateFileMappingUtf8(h, nullptr, fReadOnly ? PAGE_READONLY : PAGE_READWRITE, 0, cb, nullptr);
    if (!hMap)
        return 0;
    // The final 0 views the whole mapping, and FILE_MAP_WRITE allows reading as well.
    void* pv = ::MapViewOfFile(hMap, fReadOnly ? FILE_MAP_READ : FILE_MAP_WRITE, 0, 0, 0);
    if (!pv) {
        ::CloseHandle(hMap);
        return 0;
    }
    *phMap = hMap;
    *ppv = pv;
    return 1;
}

void UnmapFileHandle(HANDLE hMap, void* pv)
{
    if (pv)
        ::UnmapViewOfFile(pv);
    if (hMap)
        ::CloseHandle(hMap);
}

// The null arguments leave the creation and last-access times alone. The result is ignored, so a
// handle without the right to write attributes leaves the time unchanged and nobody is told.
void SetFileTimeNow(HANDLE h)
{
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    ::SetFileTime(h, nullptr, nullptr, &ft);
}

bool FFileTimeNotOlder(const FILETIME* pft1, const FILETIME* pft2) { return ::CompareFileTime(pft1, pft2) >= 0; }

namespace {

// A file written in winter shows its winter time in summer: the offset is the one in force at
// the file's date, not today's.
bool FLocalFromFileTime(const FILETIME* pft, SYSTEMTIME* pstLocal)
{
    SYSTEMTIME stUtc;
    return ::FileTimeToSystemTime(pft, &stUtc) && FLocalFromUtcTime(&stUtc, pstLocal);
}

// The formatters call this first because they have no failure branch: a time that cannot be
// converted simply leaves the empty text.
void EmptyText(char* szBuf, int cbBuf)
{
    if (szBuf && cbBuf > 0)
        szBuf[0] = 0;
}

} // namespace

void FormatFileDate(const FILETIME* pft, char* szBuf, int cbBuf)
{
    EmptyText(szBuf, cbBuf);
    SYSTEMTIME st;
    if (FLocalFromFileTime(pft, &st))
        GetDateFormatUtf8(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, szBuf, cbBuf);
}

void FormatFileTime(const FILETIME* pft, char* szBuf, int cbBuf)
{
    EmptyText(szBuf, cbBuf);
    SYSTEMTIME st;
    if (FLocalFromFileTime(pft, &st))
        GetTimeFormatUtf8(LOCALE_USER_DEFAULT, 0, &st, nullptr, szBuf, cbBuf);
}

void FormatFileDateTime(const FILETIME* pft, char* szBuf, int cbBuf)
{
    EmptyText(szBuf, cbBuf);
    SYSTEMTIME st;
    if (FLocalFromFileTime(pft, &st))
        FormatLocalDateTime(&st, " - ", szBuf, cbBuf);
}

namespace {

bool FCounts(const FindData* pfd, int attrFilter)
{
    if (attrFilter == 0)
        return true;
    // Must be tested before the mask below: as a DWORD, -1 has every bit set and would match
    // folders too. A mask matches on any one bit, so 18 accepts entries that are hidden (2) or
    // folders (16).
    if (attrFilter == -1)
        return !(pfd->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    return (pfd->dwFileAttributes & (DWORD)attrFilter) != 0;
}

bool FPatternHasWildcards(const char* sz) { return strpbrk(sz, "*?") != nullptr; }

bool FSlash(char ch) { return ch == '\\' || ch == '/'; }

// "\\server\share" with at most a trailing slash: the root of a share, which a directory
// search cannot find by itself.
bool FIsUncRoot(const char* sz)
{
    if (!FSlash(sz[0]) || !FSlash(sz[1]) || !sz[2] || FSlash(sz[2]) || sz[2] == '?' || sz[2] == '.')
        return false;
    const char* pch = sz + 2;
    while (*pch && !FSlash(*pch))
        ++pch;   // the server
    // "\\srv" and "\\srv\" stop here, having no share name. "\\srv\data" and "\\srv\data\" pass
    // the last test, and "\\srv\data\x" fails it.
    if (!*pch || !pch[1] || FSlash(pch[1]))
        return false;
    ++pch;
    while (*pch && !FSlash(*pch))
        ++pch;   // the share
    return !*pch || (FSlash(*pch) && !pch[1]);
}

void CopyName(const char* szFrom, char* szName, int cbName)
{
    if (!szName || cbName <= 0)
        return;
    size_t cb = strlen(szFrom);
    // szFrom + cbName - 1 is the first byte that does not fit. For "abé" (4 bytes) and cbName 4 it
    // is the second byte of "é", so the cut moves back to 2 and the name becomes "ab".
    if (cb > (size_t)cbName - 1)
        cb = (size_t)(PchUtf8CharStart(szFrom + cbName - 1, szFrom) - szFrom);   // never half a character
    memcpy(szName, szFrom, cb);
    szName[cb] = 0;
}

// Steps the search on to the next entry that counts; false at its end.
bool FFindNextCounting(HANDLE h, int attrFilter, FindData* pfd)
{
    // *pfd is overwritten by skipped entries too, so after a false result it may hold one that
    // does not count.
    do {
        if (!FindNextFileUtf8(h, pfd))
            return false;
    } while (!FCounts(pfd, attrFilter));
    return true;
}

// Search handles need FindClose, not CloseHandle. Resetting the slot to null makes a second close
// harmless and makes a later step report the end.
void CloseSlot(HANDLE* ph)
{
    if (*ph && *ph != INVALID_HANDLE_VALUE)
        ::FindClose(*ph);
    *ph = nullptr;
}

} // namespace

int FFindFileIn(HANDLE* phSlot, bool fFirst, int attrFilter, const char* szPattern, FindData* pfd, char* szName,
                int cbName)
{
    // A search started on the shared slot inside a loop over that same slot closes the outer one,
    // and the loop would then step through the inner search. Nested walks need slots of their own.
    HANDLE* ph = phSlot ? phSlot : &hSharedFind;
    if (fFirst) {
        // Reads the slot's old value, so a caller's slot must be set to null before its first
        // start.
        CloseSlot(ph);
        if (!szPattern)
            return 0;
        HANDLE h = FindFirstFileUtf8(szPattern, pfd);
        if (h == INVALID_HANDLE_VALUE) {
            if (!FIsUncRoot(szPattern))
                return 0;
            DWORD attrs = GetFileAttributesUtf8(szPattern);
            if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY))
                return 0;
            // Only the attributes and the name are known for a share root; size and times stay
            // zero. The slot remains null, so the next step returns 0 and the root is the single
            // result.
            memset(pfd, 0, sizeof *pfd);
            pfd->dwFileAttributes = attrs;
            CopyName(szPattern, pfd->cFileName, sizeof pfd->cFileName);
            if (!FCounts(pfd, attrFilter))
                return 0;
            CopyName(szPattern, szName, cbName);
            return 1;
        }
        *ph = h;
        // The handle is already in the slot, so it can still be closed when nothing counts. With
        // filter -1, "dir\sub" naming a folder returns 0 at once, while "dir\*" steps past folders
        // to the first file.
        if (!FCounts(pfd, attrFilter) && (!FPatternHasWildcards(szPattern) || !FFindNextCounting(h, attrFilter, pfd)))
            return 0;
    } else if (!*ph || !FFindNextCounting(*ph, attrFilter, pfd)) {
        // Reaching the end does not close the search. The handle stays in the slot until the next
        // start there or, for the shared slot, CloseSharedFind; the owner of a private slot must
        // see to its own.
        return 0;
    }
    CopyName(pfd->cFileName, szName, cbName);
    return 1;
}

int FFindFile(bool fFirst, int attrFilter, const char* szPattern, FindData* pfd, char* szName)
{
    return FFindFileIn(nullptr, fFirst, attrFilter, szPattern, pfd, szName, 256);
}

void CloseSharedFind() { CloseSlot(&hSharedFind); }
