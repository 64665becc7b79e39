// filesafe.cpp: whole-file writes through a temporary file beside the target, put in its place in
// one step, with markers that let the next start remove what a killed write left.
#include "toolbox/filesafe.h"
#include "toolbox/fileprim.h"
#include "toolbox/erc.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include <cstdio>
#include <cstring>

const char ercCannotReplaceFile[] = "Cannot replace file: %s";

namespace {

const char szTempPrefix[] = "~cor-";
const char szTempExt[] = ".saving";
const char szMarkerExt[] = ".pending";

char szJournalDir[256];
PfnSafeWriteStep pfnStepHook;
uint32_t serialWrite;

bool FStep(int step, Fn fn, const char* szTemp)
{
    if (!pfnStepHook || pfnStepHook(step, fn, szTemp))
        return true;
    ::SetLastError(ERROR_WRITE_FAULT);
    return false;
}

bool FHexDigits(const char* pch, int cch)
{
    for (int i = 0; i < cch; ++i) {
        char ch = pch[i];
        if (!((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')))
            return false;
    }
    return true;
}

// "~cor-" + 8 hex digits + szExt, as the whole of the last component.
bool FOwnName(const char* szPath, const char* szExt)
{
    const char* pchName = szPath;
    for (const char* pch = szPath; *pch; ++pch)
        if (*pch == '\\' || *pch == '/' || *pch == ':')
            pchName = pch + 1;
    size_t cchPrefix = sizeof szTempPrefix - 1, cchExt = strlen(szExt);
    return strlen(pchName) == cchPrefix + 8 + cchExt && _strnicmp(pchName, szTempPrefix, cchPrefix) == 0 &&
           FHexDigits(pchName + cchPrefix, 8) && _stricmp(pchName + cchPrefix + 8, szExt) == 0;
}

// A pending write's marker: made before its temporary file, held open (no deleting, no writing by
// others) while the write runs, deleted when it ends. A marker nobody holds is a killed write's.
struct Marker {
    HANDLE h = INVALID_HANDLE_VALUE;
    char szPath[256] = "";

    bool FOpen(uint32_t id, const char* szTemp)
    {
        Close();
        if (!szJournalDir[0])
            return true;
        char szName[64];
        snprintf(szName, sizeof szName, "%s%08X%s", szTempPrefix, id, szMarkerExt);
        MakePath(szJournalDir, szName, szPath);
        if (!szPath[0])
            return false;
        if (!FOpenNamedFileQuiet(szPath, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, &h)) {
            h = INVALID_HANDLE_VALUE;
            szPath[0] = 0;
            return false;
        }
        DWORD cbWritten = 0;
        DWORD cb = static_cast<DWORD>(strlen(szTemp));
        if (!::WriteFile(h, szTemp, cb, &cbWritten, nullptr) || cbWritten != cb) {
            Close();
            return false;
        }
        return true;
    }
    void Close()
    {
        DWORD err = ::GetLastError();
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
        if (szPath[0])
            DeleteFileUtf8(szPath);
        szPath[0] = 0;
        ::SetLastError(err);
    }
};

uint32_t IdNext()
{
    ++serialWrite;
    return (::GetTickCount() * 2654435761u) ^ (::GetCurrentProcessId() << 16) ^ (serialWrite * 40503u);
}

// The folder in which the temporary file is named: the target's own, or its short (8.3) form
// when the temporary name would not fit after the long one (a short target name at the end
// of a long path). The same folder either way, so the replace stays one rename.
void TempFolderOf(const char* szDir, char* szOut)
{
    snprintf(szOut, 256, "%s", szDir);
    if (strlen(szDir) + 1 + (sizeof szTempPrefix - 1) + 8 + (sizeof szTempExt - 1) <= static_cast<size_t>(cchSzMax))
        return;
    WszArg wszDir(szDir);
    wchar_t wszShort[256];
    DWORD cwch = ::GetShortPathNameW(wszDir.Wsz(), wszShort, 256);
    char szShort[256];
    if (cwch > 0 && cwch < 256 && SzFromWsz(wszShort, szShort, sizeof szShort - 1) && szShort[0] &&
        strlen(szShort) < strlen(szDir))
        snprintf(szOut, 256, "%s", szShort);
}

// Makes the temporary file (create-new: never another's) and its marker. fnNil on failure.
Fn FnCreateTempBeside(const char* szTargetDir, char* szTemp, Marker* pmarker)
{
    char szDir[256];
    TempFolderOf(szTargetDir, szDir);
    for (int cTries = 0; cTries < 100; ++cTries) {
        uint32_t id = IdNext();
        char szName[64];
        snprintf(szName, sizeof szName, "%s%08X%s", szTempPrefix, id, szTempExt);
        MakePath(szDir, szName, szTemp);
        if (!szTemp[0]) {
            ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return fnNil;
        }
        if (GetFileAttributesUtf8(szTemp) != INVALID_FILE_ATTRIBUTES)
            continue;
        // The marker first: a process killed from here on leaves a temporary file it names.
        if (!pmarker->FOpen(id, szTemp)) {
            if (::GetLastError() == ERROR_FILE_EXISTS)
                continue;
            LogError("cannot write the marker of a pending write in %s", szJournalDir);
        }
        HANDLE h = nullptr;
        if (!FOpenNamedFileQuiet(szTemp, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, &h)) {
            DWORD err = ::GetLastError();
            pmarker->Close();
            if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS)
                continue;
            ErcSetCode(err, ercCannotCreateFile, szTemp);
            ::SetLastError(err);
            return fnNil;
        }
        ::CloseHandle(h);
        Fn fn = OpenFn(szTemp, true, false, true, true);
        if (fn == fnNil) {
            DWORD err = ::GetLastError();
            DeleteFileUtf8(szTemp);
            pmarker->Close();
            ::SetLastError(err);
        }
        return fn;
    }
    ErcSetCode(ERROR_FILE_EXISTS, ercCannotCreateFile, szDir);
    ::SetLastError(ERROR_FILE_EXISTS);
    return fnNil;
}

// Wine's ReplaceFileW moves the target aside before it moves the new file in: a process killed
// between the two leaves no file at all. There the move alone does it (one rename).
bool FReplaceFileAtomic()
{
    static int f = -1;
    if (f < 0) {
        HMODULE hmod = ::GetModuleHandleW(L"ntdll.dll");
        f = !(hmod && ::GetProcAddress(hmod, "wine_get_version"));
    }
    return f != 0;
}

// Puts the temporary file in the target's place. The system's error on failure, the target untouched.
DWORD ErrReplace(const char* szTemp, const char* szPath)
{
    // Both in the literal form: a target named "aux.c" is replaced as a file, never the device.
    WszArg wszTarget(szPath), wszTemp(szTemp);
    wszTarget.ExtendLongPath(true);
    wszTemp.ExtendLongPath(true);
    if (FReplaceFileAtomic() && ::ReplaceFileW(wszTarget.Wsz(), wszTemp.Wsz(), nullptr,
                                               REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                               nullptr, nullptr))
        return 0;
    DWORD err = ::GetLastError();
    // The replaced file keeps its attributes with a move too (a read-only one refuses either way).
    DWORD attrs = ::GetFileAttributesW(wszTarget.Wsz());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        DWORD keep = attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        ::SetFileAttributesW(wszTemp.Wsz(), keep ? keep : FILE_ATTRIBUTE_NORMAL);
    }
    if (::MoveFileExW(wszTemp.Wsz(), wszTarget.Wsz(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    DWORD errMove = ::GetLastError();
    return attrs == INVALID_FILE_ATTRIBUTES ? errMove : (errMove ? errMove : err);
}

// The file an existing path finally names, through symbolic links and linked folders, into
// szOut (256 bytes): the replace must take that file's place, not the link's. szPath itself
// when it names no file yet, names no link, or the final form does not fit.
void FinalPathOf(const char* szPath, char* szOut)
{
    snprintf(szOut, 256, "%s", szPath);
    HANDLE h = nullptr;
    if (!FOpenNamedFileQuiet(szPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, &h))
        return;
    wchar_t wsz[300];
    DWORD cwch = ::GetFinalPathNameByHandleW(h, wsz, 300, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle(h);
    if (cwch == 0 || cwch >= 300)
        return;
    char szFinal[300], szCanon[256];
    const wchar_t* pwch = wsz;
    if (wcsncmp(pwch, L"\\\\?\\UNC\\", 8) == 0) {
        szFinal[0] = '\\';   // "\\?\UNC\server" is "\\server"
        if (!SzFromWsz(pwch + 7, szFinal + 1, sizeof szFinal - 2)[0])
            return;
    } else if (!SzFromWsz(pwch + (wcsncmp(pwch, L"\\\\?\\", 4) == 0 ? 4 : 0), szFinal, sizeof szFinal - 1)[0]) {
        return;
    }
    // The same file under its own spelling: nothing to follow.
    if (strlen(szFinal) > static_cast<size_t>(cchSzMax) || !FCanonicalFilePath(szFinal, szCanon) || FSameFile(szCanon, szPath))
        return;
    snprintf(szOut, 256, "%s", szCanon);
}

}  // namespace

int FWriteFileSafely(const char* szPath, PfnWriteNewFile pfnWrite, void* pvUser)
{
    char szFull[256], szDir[256], szTemp[256];
    // "NUL" or "\\.\COM1" made full would be a file the user never meant.
    if (FPathNamesDevice(szPath)) {
        ErcSetCode(ERROR_INVALID_FUNCTION, ercNotAFile, szPath);
        ::SetLastError(ERROR_INVALID_FUNCTION);
        return 0;
    }
    MakeFullPath(szPath, szFull);
    if (!szFull[0]) {
        if (!FErcPending())
            ErcSetCode(ERROR_INVALID_NAME, ercCannotCreateFile, SzOrEmpty(szPath));
        ::SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    // The table's handle on the file would be left naming the old one.
    if (FnFindOpen(szFull) != fnNil) {
        ErcSetCode(ERROR_SHARING_VIOLATION, ercCannotReplaceFile, szFull);
        ::SetLastError(ERROR_SHARING_VIOLATION);
        return 0;
    }
    // A read-only file is not written, as the system refuses to open it for writing (a move
    // would replace it all the same under Wine); a folder is no file to replace.
    char szSys[cbSysPath];
    DWORD attrs = GetFileAttributesUtf8(SzSysPath(szFull, szSys));
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
        ErcSetCode(ERROR_ACCESS_DENIED, ercCannotReplaceFile, szFull);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // Through a link the linked file is the one replaced (and checked as above).
    char szReal[256];
    FinalPathOf(szFull, szReal);
    if (strcmp(szReal, szFull) != 0) {
        if (FnFindOpen(szReal) != fnNil) {
            ErcSetCode(ERROR_SHARING_VIOLATION, ercCannotReplaceFile, szFull);
            ::SetLastError(ERROR_SHARING_VIOLATION);
            return 0;
        }
        attrs = GetFileAttributesUtf8(SzSysPath(szReal, szSys));
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
            ErcSetCode(ERROR_ACCESS_DENIED, ercCannotReplaceFile, szFull);
            ::SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    SplitPath(szReal, szDir, nullptr);
    Marker marker;
    Fn fn = FnCreateTempBeside(szDir, szTemp, &marker);
    if (fn == fnNil)
        return 0;
    DWORD err = 0;
    bool fOk = FStep(swsCreated, fn, szTemp);
    if (!fOk)
        err = ::GetLastError();
    if (fOk) {
        SeekFn(fn, 0);
        ::SetLastError(0);
        fOk = pfnWrite(fn, pvUser) != 0;
        if (!fOk)
            err = ErcSysError() ? ErcSysError() : ::GetLastError();
    }
    if (fOk && !(FStep(swsWritten, fn, szTemp) && FFlushFn(fn) && FStep(swsFlushed, fn, szTemp))) {
        err = ::GetLastError();
        fOk = false;
    }
    if (!fOk) {
        DeleteOpenFile(fn);
        DeleteFileUtf8(szTemp);   // when the table could not delete it
    } else {
        CloseFn(fn);
        if (!FStep(swsClosed, fnNil, szTemp)) {
            err = ::GetLastError();
            fOk = false;
        } else if ((err = ErrReplace(szTemp, szReal)) != 0) {
            fOk = false;
        }
        if (!fOk)
            DeleteFileUtf8(szTemp);
    }
    if (fOk) {
        FStep(swsReplaced, fnNil, szTemp);
        marker.Close();
        return 1;
    }
    if (!err)
        err = ERROR_WRITE_FAULT;
    if (!FErcPending())
        ErcSetCode(err, ercCannotReplaceFile, szFull);
    LogError("could not write %s (system error %u)", szFull, static_cast<unsigned>(err));
    marker.Close();
    ::SetLastError(err);
    return 0;
}

void SetSafeWriteJournalDir(const char* szDir) { snprintf(szJournalDir, sizeof szJournalDir, "%s", SzOrEmpty(szDir)); }

bool FSafeWriteTempName(const char* szPath) { return FOwnName(szPath, szTempExt); }

int CSweepSafeWriteLeftovers()
{
    if (!szJournalDir[0])
        return 0;
    char szPattern[300];
    snprintf(szPattern, sizeof szPattern, "%s\\%s*%s", szJournalDir, szTempPrefix, szMarkerExt);
    WIN32_FIND_DATAA fd;
    HANDLE hFind = FindFirstFileUtf8(szPattern, &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return 0;
    int cRemoved = 0;
    do {
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !FOwnName(fd.cFileName, szMarkerExt))
            continue;
        char szMarker[256];
        MakePath(szJournalDir, fd.cFileName, szMarker);
        if (!szMarker[0])
            continue;
        HANDLE h = nullptr;
        if (!FOpenNamedFileQuiet(szMarker, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &h))
            continue;
        char szTemp[257] = "";
        DWORD cbRead = 0;
        bool fRead = ::ReadFile(h, szTemp, 256, &cbRead, nullptr) && cbRead < 256;
        ::CloseHandle(h);
        szTemp[fRead ? cbRead : 0] = 0;
        // A running write holds its marker: deleting it fails, and its file stays.
        if (!DeleteFileUtf8(szMarker))
            continue;
        // Only a file of the temporary form, which only a write made (create-new) under that name.
        if (!fRead || !FAbsolutePath(szTemp) || !FSafeWriteTempName(szTemp))
            continue;
        DWORD attrs = GetFileAttributesUtf8(szTemp);
        if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) || FnFindOpen(szTemp) != fnNil)
            continue;
        if (DeleteFileUtf8(szTemp))
            ++cRemoved;
    } while (FindNextFileUtf8(hFind, &fd));
    ::FindClose(hFind);
    return cRemoved;
}

void SetSafeWriteStepHookForTest(PfnSafeWriteStep pfn) { pfnStepHook = pfn; }
