// filepath.cpp: paths, what they name on disk, temporary and backup files, directory walks.
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/fileprim.h"
#include "toolbox/stb.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// While this is true, PrettyCasePath returns at once and paths keep the case they came with.
bool fKeepPathCase = true;
// While this is false, AbbrevPath leaves every path whole, whatever length the caller allows.
bool fAbbrevPaths = true;
HeapBlock* hstbSubdirs;      // the cached subdirectory list
// Has meaning only while hstbSubdirs is non-null. HstbSubdirsOfCurDir compares it with the current
// directory, without regard to case, to decide whether the cached list still serves.
char szSubdirsDir[256];      // the directory it was built for

inline bool FLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
inline char ChLower(char ch) { return ch >= 'A' && ch <= 'Z' ? (char)(ch + 32) : ch; }
inline char ChUpper(char ch) { return ch >= 'a' && ch <= 'z' ? (char)(ch - 32) : ch; }

// The lengths are compared first, so the block comparison gets a count that is valid for both
// strings.
bool FEqualNoCase(const char* sz1, const char* sz2)
{
    size_t cch = strlen(sz1);
    return cch == strlen(sz2) && FEqualRgchNoCase(sz1, sz2, (int)cch);
}

// Refuses a result of 256 characters or more: the output becomes empty and the error is pending.
bool FTooLong(size_t cch, const char* szShown, char* szOut)
{
    if (cch <= (size_t)cchSzMax)
        return false;
    // The shown text is copied before szOut is emptied, because callers such as AppendPathPart
    // pass the same buffer for both.
    char sz[256];
    snprintf(sz, sizeof sz, "%s", szShown);
    ErcSetCode(ERROR_FILENAME_EXCED_RANGE, ercPathTooLong, sz);
    if (szOut)
        szOut[0] = 0;
    return true;
}

// szOut = sz1 + sz2, or empty when that needs 256 characters or more. szOut may be sz1.
bool FConcat(char* szOut, const char* sz1, const char* sz2)
{
    // Both lengths are taken before anything is written, since szOut may be sz1 and the second
    // move overwrites its terminator.
    size_t cch1 = strlen(sz1), cch2 = strlen(sz2);
    if (FTooLong(cch1 + cch2, sz1, szOut))
        return false;
    memmove(szOut, sz1, cch1);
    memmove(szOut + cch1, sz2, cch2);
    szOut[cch1 + cch2] = 0;
    return true;
}

// Callers detect an overlong source by an empty result, so one that must tell it from an empty
// source has to look at sz as well, as MakePath does. The buffers may overlap.
void CopyPath(char* szOut, const char* sz)
{
    size_t cch = strlen(sz);
    if (FTooLong(cch, sz, szOut))
        return;
    memmove(szOut, sz, cch + 1);
}

// A null or empty path gives the same answer as a missing file, so the predicates built on this
// need no null test of their own.
DWORD Attrs(const char* szPath)
{
    if (!szPath || !*szPath)
        return INVALID_FILE_ATTRIBUTES;
    char szSys[cbSysPath];
    return GetFileAttributesUtf8(SzSysPath(szPath, szSys));
}

// The path goes to a directory search, where "*" or "?" would match some other entry. FFileFound,
// FGetFileStamp and CbOfFile therefore refuse wildcards before they call this.
bool FFindOne(const char* szPath, WIN32_FIND_DATAA* pfd)
{
    char szSys[cbSysPath];
    HANDLE h = FindFirstFileUtf8(SzSysPath(szPath, szSys), pfd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(h);
    return true;
}

// The entries of a directory other than "." and "..", in directory-search order.
void ListDir(const char* szDir, std::vector<WIN32_FIND_DATAA>* prgfd)
{
    char szPattern[300];
    // The separator is added only where the directory lacks one: "C:\a" gives "C:\a\*" and "C:\"
    // gives "C:\*". An empty directory gives "*", which searches the current one.
    snprintf(szPattern, sizeof szPattern, "%s%s*", szDir,
             szDir[0] && szDir[strlen(szDir) - 1] != '\\' ? "\\" : "");
    WIN32_FIND_DATAA fd;
    // The entries are gathered in full and the search is closed before the caller acts on them, so
    // callers can delete, recurse and change directory with no search left open. A folder that
    // cannot be searched yields an empty list, just as an empty one does.
    HANDLE h = FindFirstFileUtf8(szPattern, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!FDotOrDotDot(fd.cFileName))
            prgfd->push_back(fd);
    } while (FindNextFileUtf8(h, &fd));
    ::FindClose(h);
}

// Returns a std::string so that deep walks are not bound by the 255 characters of the fixed
// buffers. An empty directory gives the bare name, without a leading backslash.
std::string SzJoin(const char* szDir, const char* szName)
{
    std::string s = szDir;
    if (!s.empty() && s.back() != '\\')
        s += '\\';
    return s + szName;
}

// Tests the reparse flag alone, so a linked file would pass too. Callers combine it with
// FDirEntry.
bool FLinkDir(const WIN32_FIND_DATAA& fd) { return (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool FDirEntry(const WIN32_FIND_DATAA& fd) { return (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool FHidden(const WIN32_FIND_DATAA& fd) { return (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0; }

// Joins the two halves into one number that can be compared directly: high 1 and low 0 give
// 4294967296.
uint64_t FtOf(const FILETIME& ft) { return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime; }

void Unquote(const char* sz, char* szOut)
{
    size_t cch = strlen(sz);
    // Strips one pair of quotes, and only when both ends carry the same character. A lone quote
    // character is shorter than two and is kept; two quotes with nothing between them give an
    // empty result.
    if (cch >= 2 && FQuoteChar(sz[0]) && sz[cch - 1] == sz[0]) {
        memcpy(szOut, sz + 1, cch - 2);
        szOut[cch - 2] = 0;
    } else {
        CopyPath(szOut, sz);
    }
}

// The form the system resolves a path to ("." and ".." gone, long names, no final "\\" but on a
// root): what a deletion is judged by, since "R:\\." is the root it names.
void ResolvedPath(const char* szPath, char* szOut)
{
    char szFull[256];
    MakeFullPath(szPath, szFull);
    if (!szFull[0] || !FCanonicalFilePath(szFull, szOut)) {
        szOut[0] = 0;
        return;
    }
    // A root keeps its final backslash because "C:" without it means the current directory of that
    // drive. So "C:\a\" becomes "C:\a" while "C:\" stays.
    size_t cch = strlen(szOut);
    if (cch > 1 && szOut[cch - 1] == '\\' && !FIsPathRoot(szOut))
        szOut[cch - 1] = 0;
}

// A folder that may be emptied or removed: absolute after being made full, not a root of a drive
// or share, without wildcards, and an existing directory.
bool FDeletableDir(const char* szDir, char* szFull)
{
    // Emptied first, so the early refusals leave no path behind. The later tests may refuse with
    // szFull filled, so callers must go by the return value.
    szFull[0] = 0;
    if (!szDir || !*szDir || FHasWildcards(szDir))
        return false;
    ResolvedPath(szDir, szFull);
    // The root and absolute tests run on the resolved form, not on the caller's text, since a
    // spelling with dots can name a root without looking like one.
    return szFull[0] && FAbsolutePath(szFull) && !FIsPathRoot(szFull) && FIsDirectory(szFull);
}

bool FDeleteFileForce(const char* szPath)
{
    // Windows refuses to delete a read-only file, so the attribute goes first. Its result is
    // ignored: whether the deletion works is what counts.
    FSetReadOnlyAttr(szPath, 0);
    char szSys[cbSysPath];
    return DeleteFileUtf8(SzSysPath(szPath, szSys)) != 0;
}

// A linked folder goes as a link, never through to its target: a junction is removed as a
// folder; a Unix symbolic link that Wine shows as one is a file to the host.
bool FRemoveLink(const char* szPath)
{
    if (RemoveDirectoryUtf8(szPath))
        return true;
    char szSys[cbSysPath];
    return DeleteFileUtf8(SzSysPath(szPath, szSys)) != 0;
}

// Everything in a folder, by full paths. A linked folder is removed as a link: what it points at
// belongs to another folder.
bool FDeleteContentsForce(const char* szDir)
{
    std::vector<WIN32_FIND_DATAA> rgfd;
    ListDir(szDir, &rgfd);
    // Hidden and read-only entries are removed too, unlike in FDeleteContents. The first failure
    // ends the walk, and what was deleted before it stays deleted.
    for (const WIN32_FIND_DATAA& fd : rgfd) {
        std::string s = SzJoin(szDir, fd.cFileName);
        if (FDirEntry(fd)) {
            // This test has to come before the recursion. Descending through a link would empty
            // the folder it points at.
            if (FLinkDir(fd)) {
                if (!FRemoveLink(s.c_str()))
                    return false;
                continue;
            }
            if (!FDeleteContentsForce(s.c_str()))
                return false;
            // A read-only folder would refuse to be removed, so its attributes are reset once it
            // is empty.
            SetFileAttributesUtf8(s.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!RemoveDirectoryUtf8(s.c_str()))
                return false;
        } else if (!FDeleteFileForce(s.c_str())) {
            return false;
        }
    }
    return true;
}

// FDeleteDirTree's walk: stops at a hidden entry or the first failure.
bool FDeleteContents(const char* szDir)
{
    std::vector<WIN32_FIND_DATAA> rgfd;
    ListDir(szDir, &rgfd);
    for (const WIN32_FIND_DATAA& fd : rgfd) {
        // Entries listed before the hidden one are already gone by now, so a refusal can leave the
        // folder partly emptied.
        if (FHidden(fd))
            return false;
        std::string s = SzJoin(szDir, fd.cFileName);
        if (FDirEntry(fd)) {
            if (!FLinkDir(fd)) {
                // Entering the subfolder also proves that it can be reached. On failure the
                // current directory is left somewhere inside the tree, and FDeleteDirTree puts it
                // back.
                if (!SetCurrentDirectoryUtf8(s.c_str()) || !FDeleteContents(s.c_str()))
                    return false;
                // Windows will not remove a folder that is a process's current directory, so the
                // walk steps back up before removing the one it has just emptied.
                if (!SetCurrentDirectoryUtf8(szDir))
                    return false;
                if (!RemoveDirectoryUtf8(s.c_str()))
                    return false;
            } else if (!FRemoveLink(s.c_str())) {
                return false;
            }
        } else {
            char szSys[cbSysPath];
            // The read-only attribute is not cleared here, so a read-only file ends the walk
            // instead of being forced out as in FDeleteFileForce.
            if (!DeleteFileUtf8(SzSysPath(s.c_str(), szSys)))
                return false;
        }
    }
    return true;
}

// Counts the files in a folder and, with fTree, in the folders below it. Hidden entries are passed
// over, a hidden folder with everything under it, and linked folders are not entered. pfAbort
// carries a stop up through the recursion, because a returned 0 may also be an honest count.
int CFilesIn(const char* szDir, PfnFileFilter pfnFilter, bool fTree, bool* pfAbort)
{
    std::vector<WIN32_FIND_DATAA> rgfd;
    ListDir(szDir, &rgfd);
    int c = 0;
    for (const WIN32_FIND_DATAA& fd : rgfd) {
        if (FHidden(fd))
            continue;
        if (FDirEntry(fd)) {
            if (fTree && !FLinkDir(fd)) {
                c += CFilesIn(SzJoin(szDir, fd.cFileName).c_str(), pfnFilter, true, pfAbort);
                if (*pfAbort)
                    return 0;
            }
            continue;
        }
        // The filter's answer has three meanings: -1 abandons the whole count, 0 leaves the file
        // out, and any other value counts it as one. Without a filter each visible file counts.
        int v = pfnFilter ? pfnFilter(&fd) : 1;
        if (v == -1) {
            *pfAbort = true;
            return 0;
        }
        if (v != 0)
            c++;
    }
    return c;
}

// Visits each folder before the folders beneath it, with that folder made current while the
// callback runs. Returns 0 as soon as a callback does, and that 0 ends the walk at every level
// above.
int FEnumBelow(const char* szDir, PfnEnumDir pfn, void* pvUser)
{
    std::vector<WIN32_FIND_DATAA> rgfd;
    ListDir(szDir, &rgfd);
    for (const WIN32_FIND_DATAA& fd : rgfd) {
        if (!FDirEntry(fd) || FHidden(fd) || FLinkDir(fd))   // a link could lead back up: a walk without end
            continue;
        std::string s = SzJoin(szDir, fd.cFileName);
        // A folder that cannot be entered is skipped together with its subtree. This is not
        // treated as a failure of the walk.
        if (!SetCurrentDirectoryUtf8(s.c_str()))
            continue;
        if (!pfn(s.c_str(), &fd, pvUser) || !FEnumBelow(s.c_str(), pfn, pvUser))
            return 0;
        // The deeper walk has moved the current directory, so it is set back before the next
        // sibling. After a stop this line is not reached, and FEnumDirTree restores the starting
        // directory.
        SetCurrentDirectoryUtf8(szDir);
    }
    return 1;
}

// The system's free-space query (no wrapper of its own).
bool FDiskFreeSpaceEx(const char* szPath, uint64_t* pcbAvail, uint64_t* pcbTotal, uint64_t* pcbFree)
{
    WszArg wsz(szPath);
    ULARGE_INTEGER avail, total, free;
    // The three outputs are written only on success, so a caller must not read them after a false
    // return.
    if (!::GetDiskFreeSpaceExW(wsz.Wsz(), &avail, &total, &free))
        return false;
    *pcbAvail = avail.QuadPart;
    *pcbTotal = total.QuadPart;
    *pcbFree = free.QuadPart;
    return true;
}

bool FMoveFileReplace(const char* szFrom, const char* szTo)
{
    // Literal forms: a file named like a device is moved as a file.
    WszArg wszFrom(szFrom), wszTo(szTo);
    wszFrom.ExtendLongPath(true);
    wszTo.ExtendLongPath(true);
    // MOVEFILE_COPY_ALLOWED lets the move cross volumes, where the system copies the file and then
    // deletes the source. An existing target file is replaced.
    return ::MoveFileExW(wszFrom.Wsz(), wszTo.Wsz(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

} // namespace

// ---- Names and extensions ----

void MakeValidFileName(char* sz)
{
    // Works in place and keeps the length: "a+b:c" becomes "apb_c". Bytes from 128 up are not
    // touched, so multi-byte UTF-8 characters stay whole.
    for (; *sz; sz++) {
        unsigned char ch = (unsigned char)*sz;
        if (ch == '+')
            *sz = 'p';
        else if ((ch >= 1 && ch <= 32) || strchr("*?<>:/\\|\"", ch))
            *sz = '_';
    }
}

bool FFileNameChar(char ch) { return FLetter(ch) || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == '_'; }
bool FQuoteChar(char ch) { return ch == '\'' || ch == '"'; }
// The range test comes first because ispunct accepts only values that fit an unsigned char, and it
// also keeps the answer to ASCII whatever the locale.
bool FPunctChar(char ch) { return (unsigned char)ch < 0x80 && ispunct((unsigned char)ch) && ch != '_' && ch != '$'; }

// Turns separators into dots, so "a\b/c" becomes "a.b.c". A longer source is cut at cchSzMax
// characters without raising an error, unlike CopyPath.
void CopyPathDotted(char* szDst, const char* szSrc)
{
    int i = 0;
    for (; szSrc[i] && i < cchSzMax; i++)
        szDst[i] = szSrc[i] == '/' || szSrc[i] == '\\' ? '.' : szSrc[i];
    szDst[i] = 0;
}

// Returns the last dot of the final name, or the terminator when there is none, never null.
// Callers rely on this to test the character or to cut there. In "C:\a.b\c" the dot belongs to a
// folder, so the result is the end of the string; in ".cfg" the whole name is the extension.
const char* PchExtOfPath(const char* szPath)
{
    const char* pchName = szPath;
    for (const char* p = szPath; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            pchName = p + 1;
    const char* pchDot = strrchr(pchName, '.');
    return pchDot ? pchDot : pchName + strlen(pchName);
}

// szExt must include its dot. An empty szExt asks whether the path has no extension.
bool FHasExt(const char* szPath, const char* szExt) { return FEqualNoCase(PchExtOfPath(szPath), szExt); }

// A name that ends in a dot already has the extension "." and is left alone. If the result would
// be too long, the path comes back empty.
void AddDefaultExt(char* szPath, const char* szExt)
{
    if (!*PchExtOfPath(szPath))
        FConcat(szPath, szPath, szExt);
}

// When the extension already matches apart from case, the path keeps its own spelling; otherwise
// it is replaced.
void ChangeExt(char* szPath, const char* szExt)
{
    char* pchExt = PchExtOfPath(szPath);
    if (*pchExt && FEqualNoCase(pchExt, szExt))
        return;
    ReplaceExt(szPath, szExt);
}

// Cuts the old extension and then appends szExt as given, so szExt brings its own dot. It must not
// point into szPath, because the cut happens before it is read.
void ReplaceExt(char* szPath, const char* szExt)
{
    *PchExtOfPath(szPath) = 0;
    FConcat(szPath, szPath, szExt);
}

// The extension is handed out with its dot, and has to be copied before the cut destroys its first
// character.
void RemoveExt(char* szPath, char* szExtOut)
{
    char* pchExt = PchExtOfPath(szPath);
    if (szExtOut)
        memmove(szExtOut, pchExt, strlen(pchExt) + 1);
    *pchExt = 0;
}

// Returns the comparison result, so 0 means that the extension matched and was removed, the
// reverse of the F functions.
int CmpRemoveExt(char* szPath, const char* szExt)
{
    char* pchExt = PchExtOfPath(szPath);
    int cmp = _stricmp(pchExt, szExt);
    if (cmp == 0)
        *pchExt = 0;
    return cmp;
}

// Adds to whatever extension is there: "a.txt" with "bak" gives "a.txt.bak". The dot is supplied
// when szExt lacks one, so an empty szExt still adds a dot.
void AppendExt(char* szPath, const char* szExt)
{
    // When even the dot does not fit, the path has been emptied. Going on would leave the bare
    // extension looking like a valid path.
    if (szExt[0] != '.' && !FConcat(szPath, szPath, "."))
        return;
    FConcat(szPath, szPath, szExt);
}

void MakePathWithExt(const char* szPath, const char* szExt, char* szOut)
{
    CopyPath(szOut, szPath);
    // An overlong source has become empty, and appending to it would make a path out of the
    // extension alone. FDeleteWithExt relies on the empty result to delete nothing.
    if (szOut[0])
        AppendExt(szOut, szExt);
}

bool FDeleteWithExt(const char* szPath, const char* szExt)
{
    char sz[256];
    MakePathWithExt(szPath, szExt, sz);
    return sz[0] && FDeleteFile(sz);
}

bool FPrefixSz(const char* sz, const char* szPrefix) { return strncmp(sz, szPrefix, strlen(szPrefix)) == 0; }

const char* PchFindSzNoCase(const char* szNeedle, const char* szText)
{
    size_t cch = strlen(szNeedle);
    for (const char* p = szText; *p; p++)
        if (FEqualRgchNoCase(p, szNeedle, (int)cch))
            return p;
    // Reached for an empty needle only when the text is empty too, which counts as a match at its
    // start.
    return cch == 0 ? szText : nullptr;
}

// ---- Taking paths apart and putting them together ----

void NormalizePath(char* szPath)
{
    for (char* p = szPath; *p; p++)
        if (*p == '/')
            *p = '\\';
    size_t cch = strlen(szPath);
    size_t ich = cch;
    while (ich > 0 && (szPath[ich - 1] == ' ' || szPath[ich - 1] == '\t'))
        ich--;
    // Trailing blanks are cut only when their run begins with a space: "a" followed by a space and
    // a tab loses both, while "a" followed by a tab alone keeps it.
    if (ich < cch && szPath[ich] == ' ')
        szPath[cch = ich] = 0;
    // Only a relative path loses its final backslash: "sub\" becomes "sub", but "C:\sub\", "\sub\"
    // and "\\srv\share\" keep theirs.
    if (cch > 0 && szPath[cch - 1] == '\\' && szPath[0] != '\\' && !ChDriveOfPath(szPath))
        szPath[cch - 1] = 0;
}

// Length is what protects a drive root here: "C:\" has three characters and stays, while "C:\a\"
// has five and is cut.
void CutTrailingBackslash(char* szPath)
{
    size_t cch = strlen(szPath);
    if (cch >= 5 && szPath[cch - 1] == '\\')
        szPath[cch - 1] = 0;
}

char ChDriveOfPath(const char* szPath) { return szPath[0] && szPath[1] == ':' ? ChUpper(szPath[0]) : 0; }

// Copies the leading part that counts as the root. "C:\a" gives "C:\", "C:a" gives "C:", "\a"
// gives "\", "\\srv\share\x" gives "\\srv\share\", and a relative "a\b" gives its first part, "a".
void GetPathRoot(const char* szPath, char* szRoot)
{
    size_t cch = 0;
    if (szPath[0] && szPath[1] == ':') {
        cch = szPath[2] == '\\' ? 3 : 2;
    } else if (szPath[0] == '\\' && szPath[1] == '\\') {
        const char* pchServerEnd = strchr(szPath + 2, '\\');
        // A network root needs both a server and a share with at least one character each. "\\srv"
        // alone falls back to a root of "\", so FIsPathRoot does not take it for a root.
        if (pchServerEnd && pchServerEnd > szPath + 2 && pchServerEnd[1] && pchServerEnd[1] != '\\') {
            const char* pchShareEnd = strchr(pchServerEnd + 1, '\\');
            cch = pchShareEnd ? (size_t)(pchShareEnd - szPath) + 1 : strlen(szPath);
        } else {
            cch = 1;
        }
    } else if (szPath[0] == '\\') {
        cch = 1;
    } else {
        const char* pch = strchr(szPath, '\\');
        cch = pch ? (size_t)(pch - szPath) : strlen(szPath);
    }
    if (cch > (size_t)cchSzMax)
        cch = cchSzMax;
    memmove(szRoot, szPath, cch);
    szRoot[cch] = 0;
}

// A path is a root when GetPathRoot gives it back unchanged. This also holds for an empty string
// and for a single relative name such as "abc", so the answer means a real root only for an
// absolute path.
bool FIsPathRoot(const char* szPath)
{
    char szRoot[256];
    GetPathRoot(szPath, szRoot);
    return strcmp(szRoot, szPath) == 0;
}

// True for anything that begins with two backslashes and for a bare "C:", but not for "C:\". The
// Shell deletions use it to refuse such targets before they resolve anything.
bool FIsNetOrDrive(const char* szPath)
{
    return (szPath[0] == '\\' && szPath[1] == '\\') || (szPath[0] && szPath[1] == ':' && !szPath[2]);
}

// Refuses a drive, a separator or ".." anywhere, so "a..b" is refused as well. Normalizing works
// on a copy and drops one final separator, so "sub/" passes as "sub".
bool FBareFileName(const char* szPath)
{
    char sz[256];
    snprintf(sz, sizeof sz, "%s", szPath);
    NormalizePath(sz);
    return !(sz[0] && sz[1] == ':') && !strchr(sz, '\\') && !strstr(sz, "..");
}

// Needs a drive letter with a colon, or two leading backslashes, and no ".." component. The
// character after the colon is not examined, so "C:a" passes. Forward slashes are not recognized
// as separators here.
bool FAbsolutePath(const char* szPath)
{
    bool fDrive = FLetter(szPath[0]) && szPath[1] == ':';
    bool fUnc = szPath[0] == '\\' && szPath[1] == '\\';
    if (!fDrive && !fUnc)
        return false;
    for (const char* p = szPath; (p = strstr(p, "..")) != nullptr; p += 2) {
        // Only a whole component counts as "..". In "C:\a\..\b" the dots stand between backslashes
        // and the path is refused; in "C:\a..b" they are part of a name. The last case covers
        // "C:..", where the colon comes before the dots.
        bool fStart = p == szPath || p[-1] == '\\' || (p == szPath + 2 && fDrive);
        if (fStart && (p[2] == 0 || p[2] == '\\'))
            return false;
    }
    return true;
}

// The folder itself counts as being inside. The character after the prefix must end the path or be
// a backslash, which keeps "C:\ab" out of "C:\a". Pass szDir without a final backslash, or that
// test looks one character too far along.
bool FPathInDir(const char* szDir, const char* szPath)
{
    size_t cchDir = strlen(szDir);
    if (!cchDir || !*szPath || strlen(szPath) < cchDir || !FEqualRgchNoCase(szDir, szPath, (int)cchDir))
        return false;
    return szPath[cchDir] == 0 || szPath[cchDir] == '\\';
}

// Splits at the last backslash, or at the colon if that comes later. Both parts are built in local
// buffers, so either output may be szPath itself, and either may be null.
void SplitPath(const char* szPath, char* szDir, char* szName)
{
    char szD[256] = "", szN[256] = "";
    const char* pchColon = strchr(szPath, ':');
    const char* pchBs = strrchr(szPath, '\\');
    const char* pchSep = pchColon > pchBs ? pchColon : pchBs;
    if (szPath[0] == '\\' && szPath[1] == '\\' && FIsPathRoot(szPath)) {
        snprintf(szD, sizeof szD, "%s", szPath);
    } else if (!pchSep) {
        // With no separator the text is a name, unless it starts with a dot: then "." and ".."
        // count as directories, and so does anything else that begins that way.
        snprintf(szPath[0] == '.' ? szD : szN, 256, "%s", szPath);
    } else {
        snprintf(szN, sizeof szN, "%s", pchSep + 1);
        // The separator stays with the directory where dropping it would change the meaning:
        // "C:\a" splits into "C:\" and "a", "C:a" into "C:" and "a", "\a" into "\" and "a".
        // Elsewhere it goes, so "C:\a\b" gives "C:\a" and "b".
        bool fKeep = *pchSep == ':' || (pchSep == strchr(szPath, '\\')
                                        && (pchSep == szPath || (pchSep == szPath + 2 && szPath[1] == ':')));
        size_t cch = (size_t)(pchSep - szPath) + (fKeep ? 1 : 0);
        if (cch > (size_t)cchSzMax)
            cch = cchSzMax;
        memcpy(szD, szPath, cch);
        szD[cch] = 0;
    }
    if (szDir)
        memcpy(szDir, szD, strlen(szD) + 1);
    if (szName)
        memcpy(szName, szN, strlen(szN) + 1);
}

// Joins with a single backslash: the leading ones of szName are skipped, and one is added only if
// a non-empty szPath lacks it. An empty name therefore leaves "C:\a" as "C:\a\". A result that is
// too long empties szPath.
void AppendPathPart(const char* szName, char* szPath)
{
    while (*szName == '\\')
        szName++;
    size_t cch = strlen(szPath);
    bool fSep = cch && szPath[cch - 1] != '\\';
    if (FTooLong(cch + fSep + strlen(szName), szPath, szPath))
        return;
    if (fSep)
        szPath[cch++] = '\\';
    memmove(szPath + cch, szName, strlen(szName) + 1);
}

// Builds in a local buffer, so szOut may be szDir or szName.
void MakePath(const char* szDir, const char* szName, char* szOut)
{
    char sz[256];
    CopyPath(sz, szDir);
    // An empty copy of a non-empty directory means it was too long. Without this test the name
    // alone would come out and would point into the current directory.
    if (!sz[0] && *szDir)
        return void(szOut[0] = 0);
    AppendPathPart(szName, sz);
    memcpy(szOut, sz, strlen(sz) + 1);
}

void GetCurDir(char* szOut)
{
    char sz[256];
    // A failed query yields an empty string, which FSetCurDir later refuses, so restoring such a
    // saved directory does nothing.
    if (!GetCurrentDirectoryUtf8(sizeof sz, sz))
        sz[0] = 0;
    NormalizePath(sz);
    memcpy(szOut, sz, strlen(sz) + 1);
}

bool FSetCurDir(const char* szPath)
{
    char sz[256];
    Unquote(szPath, sz);
    return sz[0] && SetCurrentDirectoryUtf8(sz);
}

// Resolves the directory part by making it current, as the system sees it; a directory that
// cannot be made current is resolved by the system's name rules alone.
void MakeFullPath(const char* szPath, char* szOut)
{
    char sz[256];
    CopyPath(sz, szPath);
    if (!sz[0]) {
        szOut[0] = 0;
        return;
    }
    NormalizePath(sz);
    // An absolute path is only normalized and copied. The disk is not asked, and the path need not
    // exist.
    if (FAbsolutePath(sz)) {
        memmove(szOut, sz, strlen(sz) + 1);
        return;
    }
    char szDir[256], szName[256], szResult[256];
    SplitPath(sz, szDir, szName);
    // A final ".." is a folder to enter, not a name to append, so "a\.." becomes the directory
    // part as a whole. A plain ".." has already been put there by SplitPath.
    if (!strcmp(szName, "..")) {
        memcpy(szDir, sz, strlen(sz) + 1);
        szName[0] = 0;
    }
    if (!szDir[0]) {
        GetCurDir(szResult);
    } else {
        // With "C:\a\b" current, "..\x" makes ".." current, reads back "C:\a", appends "x" and
        // gives "C:\a\x". The current directory belongs to the whole process, so other threads see
        // the change until it is restored.
        char szSaved[256];
        GetCurDir(szSaved);
        if (FSetCurDir(szDir)) {
            GetCurDir(szResult);
            FSetCurDir(szSaved);
        } else {
            char szFull[256];
            if (!FCanonicalFilePath(sz, szFull)) {
                szOut[0] = 0;
                return;
            }
            memcpy(szOut, szFull, strlen(szFull) + 1);
            return;
        }
    }
    if (szName[0])
        AppendPathPart(szName, szResult);
    memcpy(szOut, szResult, strlen(szResult) + 1);
}

// Resolves szPath as if szDir were current and then goes back. When szDir cannot be entered, which
// includes an empty szDir, the two are joined as text and resolved from the present directory.
void MakeFullPathInDir(const char* szDir, const char* szPath, char* szOut)
{
    char szSaved[256];
    GetCurDir(szSaved);
    if (FSetCurDir(szDir)) {
        MakeFullPath(szPath, szOut);
        FSetCurDir(szSaved);
        return;
    }
    char sz[256];
    if (FAbsolutePath(szPath))
        CopyPath(sz, szPath);
    else
        MakePath(szDir, szPath, sz);
    MakeFullPath(sz, szOut);
}

void MakeFullPathBeside(const char* szFile, const char* szPath, char* szOut)
{
    if (FAbsolutePath(szPath)) {
        CopyPath(szOut, szPath);
        return;
    }
    char szDir[256];
    // A bare szFile has no directory part, and the empty szDir then makes MakeFullPathInDir work
    // from the current directory.
    SplitPath(szFile, szDir, nullptr);
    MakeFullPathInDir(szDir, szPath, szOut);
}

// Only joins the two texts, with no resolving: a ".." in szPath is still there afterwards. szPath
// needs room for 256 characters and becomes empty if the result is too long.
void MakeAbsoluteInDir(const char* szDir, char* szPath)
{
    if (FAbsolutePath(szPath))
        return;
    char sz[256];
    MakePath(szDir, szPath, sz);
    memcpy(szPath, sz, strlen(sz) + 1);
}

// Drops the leading components both paths share, then writes one ".." for each one left in szDir,
// followed by the rest of szPath. From "C:\a\b" to "C:\a\c\d" two are shared, which gives
// "..\c\d".
void MakeRelativePath(const char* szDir, const char* szPath, char* szOut)
{
    auto split = [](const char* sz, std::vector<std::string>* prg) {
        std::string part;
        for (const char* p = sz;; p++) {
            if (*p == '\\' || !*p) {
                // Empty parts are not stored, so doubled, leading and trailing backslashes make no
                // difference to the comparison.
                if (!part.empty())
                    prg->push_back(part);
                part.clear();
                if (!*p)
                    break;
            } else {
                part += *p;
            }
        }
    };
    std::vector<std::string> rgDir, rgPath;
    split(szDir, &rgDir);
    split(szPath, &rgPath);
    size_t k = 0;
    while (k < rgDir.size() && k < rgPath.size() && FEqualNoCase(rgDir[k].c_str(), rgPath[k].c_str()))
        k++;
    std::string s;
    // With nothing in common, as on different drives, no relative form exists and szPath is passed
    // on unchanged.
    if (k == 0) {
        s = szPath;
    } else if (k == rgDir.size() && k == rgPath.size()) {
        s = ".";
    } else {
        for (size_t i = k; i < rgDir.size(); i++)
            s += s.empty() ? ".." : "\\..";
        for (size_t i = k; i < rgPath.size(); i++) {
            if (!s.empty())
                s += '\\';
            s += rgPath[i];
        }
    }
    CopyPath(szOut, s.c_str());
}

// "C:\a\b\c" with base "C:\a" gives "b\c", and the base itself gives an empty string. A path
// outside the base is copied whole.
void StripBaseDir(const char* szBase, const char* szPath, char* szOut)
{
    if (!FPathInDir(szBase, szPath)) {
        CopyPath(szOut, szPath);
        return;
    }
    const char* pch = szPath + strlen(szBase);
    if (*pch == '\\')
        pch++;
    // Has to be memmove: StripBaseDirInPlace passes one buffer as both source and destination.
    memmove(szOut, pch, strlen(pch) + 1);
}

void StripBaseDirInPlace(const char* szBase, char* szPath) { StripBaseDir(szBase, szPath, szPath); }

// The caller owns the block, which holds cbPathList bytes whatever the length of sz, and gets null
// if the allocation fails. A longer list is cut to fit. With a null sz no text is written here.
char* SzAllocPathList(const char* sz)
{
    char* szList = (char*)PvAlloc(cbPathList);
    if (szList && sz)
        snprintf(szList, cbPathList, "%s", sz);
    return szList;
}

// ---- Display forms ----

void SetKeepPathCase(bool fOn) { fKeepPathCase = fOn; }
bool FKeepPathCase() { return fKeepPathCase; }
void SetAbbrevPaths(bool fOn) { fAbbrevPaths = fOn; }
bool FAbbrevPaths() { return fAbbrevPaths; }

void PrettyCasePath(char* szPath)
{
    if (fKeepPathCase || !*szPath)
        return;
    auto lower = [](char* pch, char* pchLim) {
        for (; pch < pchLim && *pch; pch++)
            *pch = ChLower(*pch);
    };
    char* pchEnd = szPath + strlen(szPath);
    // An opening parenthesis marks the "name (folder)" form that MakeNameDirDisplay produces,
    // where the name comes first and not after the last backslash.
    char* pchParen = strchr(szPath, '(');
    if (pchParen) {
        char chSave = *pchParen;
        *pchParen = 0;
        // The text is ended at the parenthesis for a moment, so that only the name is judged and
        // not the folder behind it. The saved character must go back before any lowering.
        bool fMixed = FMixedCase(szPath);
        *pchParen = chSave;
        if (fMixed) {
            lower(pchParen, pchEnd);
        } else {
            lower(szPath, pchEnd);
            szPath[0] = ChUpper(szPath[0]);
        }
        return;
    }
    char* pchBs = strrchr(szPath, '\\');
    char* pchName = pchBs ? pchBs + 1 : szPath;
    // A name in mixed case is taken as it is and only its folder is lowered. Otherwise all is
    // lowered and the name gets a capital: "C:\DOCS\README.TXT" becomes "c:\docs\Readme.txt".
    if (FMixedCase(pchName)) {
        lower(szPath, pchName);
    } else {
        lower(szPath, pchEnd);
        *pchName = ChUpper(*pchName);
    }
}

// The first byte of st holds the length, at most 255, so the copy with its terminator fits in 256
// bytes. Only the case changes, so the length byte stays right.
void PrettyCasePathSt(unsigned char* st)
{
    char sz[256];
    memcpy(sz, st + 1, st[0]);
    sz[st[0]] = 0;
    PrettyCasePath(sz);
    memcpy(st + 1, sz, st[0]);
}

// A display text, not a path: one that grows past 255 characters is cut.
void MakeNameDirDisplay(char* szPath)
{
    if (!strchr(szPath, '\\'))
        return;
    char szDir[256], szName[256];
    // Both parts are copied out before szPath is overwritten: "C:\a\b.txt" becomes "b.txt (C:\a)".
    // The buffer must hold 256 characters, as the result is longer than the path.
    SplitPath(szPath, szDir, szName);
    snprintf(szPath, 256, "%s (%s)", szName, szDir);
}

void FormatPathForDisplay(char* szPath)
{
    // The order matters: PrettyCasePath recognizes the parenthesis that this step puts in.
    MakeNameDirDisplay(szPath);
    PrettyCasePath(szPath);
}

// Replaces folders before the name with "...", starting from the last, until the path fits cchMax
// or only the root is left. The result may therefore still be too long. The name itself is never
// shortened.
void AbbrevPath(char* szPath, int cchMax)
{
    size_t cch = strlen(szPath);
    if (!fAbbrevPaths || cchMax <= 7 || cch <= (size_t)cchMax)
        return;
    char szRoot[256];
    GetPathRoot(szPath, szRoot);
    size_t cchRoot = strlen(szRoot);
    // Without a backslash after the root there is no folder to leave out.
    if (cchRoot > cch || !strchr(szPath + cchRoot, '\\'))
        return;
    char szBase[256], szName[256];
    SplitPath(szPath, szBase, szName);
    for (;;) {
        char* pchBs = strrchr(szBase, '\\');
        if (strlen(szBase) <= cchRoot - (szRoot[cchRoot - 1] == '\\' ? 1 : 0) || !pchBs
            || pchBs < szBase + (cchRoot ? cchRoot - 1 : 0))
            break;
        *pchBs = 0;
        char sz[300];
        // An early step can lengthen the path. "C:\aa\bb\cc\f.txt" has 17 characters; with a limit
        // of 16 the first step gives "C:\aa\bb\...\f.txt" with 18, the second "C:\aa\...\f.txt"
        // with 15. szPath must have room for such steps, up to 255 characters.
        snprintf(sz, sizeof sz, "%s\\...\\%s", szBase, szName);
        if (strlen(sz) > (size_t)cchSzMax)
            break;
        memcpy(szPath, sz, strlen(sz) + 1);
        if (strlen(szPath) <= (size_t)cchMax || strlen(szPath) < 8)
            break;
    }
}

// ---- What a path names on disk ----

bool FIsDirectory(const char* szPath)
{
    DWORD a = Attrs(szPath);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Also true for a null or empty path, and when the attributes cannot be read for some other
// reason.
bool FPathMissing(const char* szPath) { return Attrs(szPath) == INVALID_FILE_ATTRIBUTES; }

bool FFileExists(const char* szPath)
{
    DWORD a = Attrs(szPath);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FFileReadOnly(const char* szPath)
{
    DWORD a = Attrs(szPath);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_READONLY);
}

// Looks at attributes only; permissions and locks can still refuse a write. This is not the
// opposite of FFileReadOnly, as both are false for a folder or a missing file.
bool FWritableFile(const char* szPath)
{
    DWORD a = Attrs(szPath);
    return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

bool FHasWildcards(const char* szPath) { return strpbrk(szPath, "*?") != nullptr; }
bool FDotOrDotDot(const char* szName) { return !strcmp(szName, ".") || !strcmp(szName, ".."); }

bool FDirExists(const char* szPath)
{
    if (!szPath || !*szPath || FHasWildcards(szPath))
        return false;
    if (FAbsolutePath(szPath))
        return FIsDirectory(szPath);
    char szSaved[256];
    GetCurDir(szSaved);
    // A relative folder is tested by entering it and going back, so one that exists but cannot be
    // entered counts as absent.
    bool f = SetCurrentDirectoryUtf8(szPath) != 0;
    if (f)
        FSetCurDir(szSaved);
    return f;
}

bool FParentDirExists(const char* szPath)
{
    char sz[256], szDir[256];
    snprintf(sz, sizeof sz, "%s", szPath);
    NormalizePath(sz);
    SplitPath(sz, szDir, nullptr);
    // A bare name has no directory part, and its parent is then the current directory. Only the
    // immediate parent is tested.
    return FDirExists(szDir[0] ? szDir : ".");
}

bool FFileFound(const char* szPath, WIN32_FIND_DATAA* pfd)
{
    if (!*szPath || FHasWildcards(szPath))
        return false;
    char szName[256];
    SplitPath(szPath, nullptr, szName);
    if (!strcmp(szName, ".."))
        return false;
    WIN32_FIND_DATAA fd;
    // The search supplies the size and times as well as the attributes. pfd is filled only when a
    // file was found, and may be null.
    if (!FFindOne(szPath, &fd) || (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (pfd)
        *pfd = fd;
    return true;
}

// Stops at the first subfolder: a folder of many files is read whole only when it has none.
bool FDirHasSubdirs(const char* szDir)
{
    char szPattern[300];
    snprintf(szPattern, sizeof szPattern, "%s%s*", szDir, szDir[0] && szDir[strlen(szDir) - 1] != '\\' ? "\\" : "");
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileUtf8(szPattern, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool f = false;
    // Links and hidden folders count as well, though the walks in this file skip them.
    do
        f = FDirEntry(fd) && !FDotOrDotDot(fd.cFileName);
    while (!f && FindNextFileUtf8(h, &fd));
    ::FindClose(h);
    return f;
}

// Mode 1 sets the attribute and 0 clears it; any other mode changes nothing and returns false. The
// present attributes are read first so that the others survive.
bool FSetReadOnlyAttr(const char* szPath, int mode)
{
    char szSys[cbSysPath];
    const char* sz = SzSysPath(szPath, szSys);
    DWORD a = GetFileAttributesUtf8(sz);
    if (a == INVALID_FILE_ATTRIBUTES || (mode != 0 && mode != 1))
        return false;
    a = mode ? a | FILE_ATTRIBUTE_READONLY : a & ~FILE_ATTRIBUTE_READONLY;
    return SetFileAttributesUtf8(sz, a) != 0;
}

bool FGetFileStamp(const char* szPath, FileStamp* pstamp)
{
    *pstamp = FileStamp{};
    WIN32_FIND_DATAA fd;
    if (!*szPath || FHasWildcards(szPath) || !FFindOne(szPath, &fd))
        return false;
    // The stamp was zeroed on entry, so after a failure both fields are 0. The size kept is the
    // low 32 bits.
    pstamp->ftLastWrite = FtOf(fd.ftLastWriteTime);
    pstamp->cb = fd.nFileSizeLow;
    return true;
}

// A result of 0 may mean an empty file, a missing one or a path with wildcards. Only the low 32
// bits of the size are returned.
uint32_t CbOfFile(const char* szPath)
{
    WIN32_FIND_DATAA fd;
    return *szPath && !FHasWildcards(szPath) && FFindOne(szPath, &fd) ? fd.nFileSizeLow : 0;
}

// Any difference in time counts, in either direction. Two stamps from failed reads are both zero
// and compare equal.
bool FEqualFileStamps(const FileStamp* p1, const FileStamp* p2)
{
    return p1->cb == p2->cb && p1->ftLastWrite == p2->ftLastWrite;
}

// A time of 0 stands for no file: it is never newer, and any real time is newer than it. Equal
// times give false.
bool FFileTimeNewer(uint64_t ft1, uint64_t ft2) { return ft1 != 0 && (ft2 == 0 || ft2 < ft1); }

uint32_t CbFreeDiskSpace(const char* szPath)
{
    char sz[260];
    snprintf(sz, sizeof sz, "%s", szPath);
    size_t cch = strlen(sz);
    // The system's query wants a network path to end in a backslash, so "\\srv\share" is given
    // one.
    if (sz[0] == '\\' && sz[1] == '\\' && cch && sz[cch - 1] != '\\' && cch + 1 < sizeof sz)
        strcat(sz, "\\");
    uint64_t cbAvail, cbTotal, cbFree;
    if (!FDiskFreeSpaceEx(sz, &cbAvail, &cbTotal, &cbFree))
        return 0;
    uint64_t cb = cbAvail ? cbAvail : cbFree ? cbFree : cbTotal;
    // More than 32 bits can hold is reported as the maximum: 8 GiB free gives 4294967295. A 0 may
    // also mean that the query failed.
    return cb >= 0x100000000ull ? 0xFFFFFFFF : (uint32_t)cb;
}

// ---- Creating, copying and deleting ----

bool FDeleteFile(const char* szPath)
{
    char szSys[cbSysPath];
    return *szPath && DeleteFileUtf8(SzSysPath(szPath, szSys)) != 0;
}

bool FMakeDir(const char* szPath) { return *szPath && MkdirUtf8(szPath) == 1; }
bool FEnsureDir(const char* szPath) { return FIsDirectory(szPath) || FMakeDir(szPath); }

// Creates each missing level from the root down: for "C:\a\b" first "C:\a", then "C:\a\b". The
// root itself is never created. Levels made before a failure remain.
bool FMakeDirPath(const char* szPath)
{
    char szFull[256];
    MakeFullPath(szPath, szFull);
    if (!szFull[0])
        return false;
    if (FIsDirectory(szFull))
        return true;
    char szRoot[256];
    GetPathRoot(szFull, szRoot);
    size_t ich = strlen(szRoot);
    for (;;) {
        const char* pchBs = strchr(szFull + ich, '\\');
        size_t ichEnd = pchBs ? (size_t)(pchBs - szFull) : strlen(szFull);
        // An empty component, from a doubled or final backslash, names no folder and is skipped.
        if (ichEnd > ich) {
            char szPart[256];
            memcpy(szPart, szFull, ichEnd);
            szPart[ichEnd] = 0;
            if (!FEnsureDir(szPart))
                return false;
        }
        if (!pchBs)
            return true;
        ich = ichEnd + 1;
    }
}

// Handles the files directly in the folder, hidden ones included, and leaves subfolders where they
// are. A failure on one file does not stop the others; it only makes the result false.
bool FMoveOrCopyDirFiles(const char* szSrcDir, const char* szDstDir, bool fCopy)
{
    if (FEqualNoCase(szSrcDir, szDstDir))
        return true;
    char szSrc[256];
    ResolvedPath(szSrcDir, szSrc);
    // A root is accepted as the source of a copy but not of a move, which would strip the drive or
    // share of its files.
    if (!szSrc[0] || !FIsDirectory(szSrc) || FHasWildcards(szSrc) || (!fCopy && FIsPathRoot(szSrc)))
        return false;
    if (!FMakeDirPath(szDstDir))
        return false;
    std::vector<WIN32_FIND_DATAA> rgfd;
    ListDir(szSrc, &rgfd);
    bool fOk = true;
    for (const WIN32_FIND_DATAA& fd : rgfd) {
        if (FDirEntry(fd))
            continue;
        std::string sFrom = SzJoin(szSrc, fd.cFileName), sTo = SzJoin(szDstDir, fd.cFileName);
        if (sTo.size() > (size_t)cchSzMax) {
            fOk = false;
            continue;
        }
        if (fCopy) {
            FSetReadOnlyAttr(sTo.c_str(), 0);   // a read-only target would refuse the copy
            // The copy stands before "&& fOk" so that it is tried even after an earlier failure.
            // The move below is written in the same order for the same reason.
            fOk = CopyFileUtf8(sFrom.c_str(), sTo.c_str(), FALSE) && fOk;
        } else {
            fOk = FMoveFileReplace(sFrom.c_str(), sTo.c_str()) && fOk;
        }
    }
    return fOk;
}

// Removes the folder with everything in it, hidden and read-only entries too, without changing the
// current directory itself beyond what resolving the path needs. FDeleteDirTree is the stricter
// variant that stops at a hidden entry.
bool FDeleteDirTreeShell(const char* szDir)
{
    char szFull[256];
    if (!szDir || FIsNetOrDrive(szDir) || !FDeletableDir(szDir, szFull))
        return false;
    if (!FDeleteContentsForce(szFull))
        return false;
    SetFileAttributesUtf8(szFull, FILE_ATTRIBUTE_NORMAL);
    return RemoveDirectoryUtf8(szFull) != 0;
}

// Deletes the files directly in the folder and keeps the folder and its subfolders. It goes on
// after a failure and reports it at the end.
bool FDeleteDirFilesShell(const char* szDir)
{
    char szFull[256];
    if (!szDir || FIsNetOrDrive(szDir) || !FDeletableDir(szDir, szFull))
        return false;
    std::vector<WIN32_FIND_DATAA> rgfd;
    ListDir(szFull, &rgfd);
    bool fOk = true;
    for (const WIN32_FIND_DATAA& fd : rgfd)
        if (!FDirEntry(fd))
            fOk = FDeleteFileForce(SzJoin(szFull, fd.cFileName).c_str()) && fOk;
    return fOk;
}

bool FDeleteDirTree(const char* szDir)
{
    char szFull[256];
    if (!FDeletableDir(szDir, szFull))
        return false;
    char szSaved[256], szParent[256];
    // The walk moves the current directory, so the caller's is noted first. The parent is noted
    // too, as the place to stand while the folder itself is removed.
    GetCurDir(szSaved);
    SplitPath(szFull, szParent, nullptr);
    bool fOk = SetCurrentDirectoryUtf8(szFull) && FDeleteContents(szFull);
    if (fOk) {
        fOk = SetCurrentDirectoryUtf8(szParent) && RemoveDirectoryUtf8(szFull);
    }
    // Back where the caller was, or beside the folder when the caller was inside it.
    if (fOk && FPathInDir(szFull, szSaved))
        FSetCurDir(szParent);
    else if (!FSetCurDir(szSaved))
        FSetCurDir(szParent);
    return fOk;
}

bool FDeletePath(const char* szPath)
{
    if (!szPath || !FAbsolutePath(szPath) || FIsPathRoot(szPath) || FHasWildcards(szPath))
        return false;
    // The search of the open files may itself leave an error pending. It is cleared only if none
    // was pending before, so that an earlier error is not lost.
    Erc ercBefore = ErcGetLast();
    // A path that is open in the file table is not deleted.
    if (FnFindOpen(szPath) >= 0)
        return false;
    if (!ercBefore)
        ErcClear();
    if (FIsDirectory(szPath))
        return FDeleteDirTree(szPath);
    if (FFileExists(szPath))
        return FDeleteFile(szPath);
    return false;
}

// Finds a free name in szDir and returns 1, or 0 with szOut empty. With szExt the name is only
// found free, not taken, which is why FnCreateTemp creates the file itself.
int FMakeTempName(const char* szPrefix, const char* szExt, const char* szDir, char* szOut)
{
    szOut[0] = 0;
    char szD[256], szSaved[256];
    Unquote(szDir, szD);
    GetCurDir(szSaved);
    if (!szD[0] || !SetCurrentDirectoryUtf8(szD))
        return 0;
    int fOk = 0;
    if (szExt) {
        char szPre[3] = {0, 0, 0};
        for (int i = 0; i < 2 && szPrefix[i]; i++)
            szPre[i] = szPrefix[i];
        // The search starts at the low 16 bits of the tick count and wraps after 65535. With
        // prefix "abc", extension "tmp" and 1234 as the start, the first name tried is
        // "ab001234.tmp": two prefix characters, then six digits.
        uint32_t n = ::GetTickCount() & 0xFFFF;
        // Every one of the 65,536 names may be taken: then there is none, not an endless search.
        for (int cTries = 0; cTries < 0x10000; cTries++, n = (n + 1) & 0xFFFF) {
            char szName[300], szPath[300];
            snprintf(szName, sizeof szName, "%s%06u%s%s", szPre, (unsigned)n, szExt[0] == '.' || !szExt[0] ? "" : ".",
                     szExt);
            snprintf(szPath, sizeof szPath, "%s%s%s", szD, szD[strlen(szD) - 1] == '\\' ? "" : "\\", szName);
            // The number always takes six digits, so every further name would be just as long and
            // trying on is pointless.
            if (strlen(szPath) > (size_t)cchSzMax) {
                FTooLong(strlen(szPath), szPath, nullptr);
                break;
            }
            if (Attrs(szPath) == INVALID_FILE_ATTRIBUTES) {
                memcpy(szOut, szPath, strlen(szPath) + 1);
                fOk = 1;
                break;
            }
        }
        if (!fOk)
            LogError("Cannot create temp file in directory: %s", szD);
    } else {
        char szBuf[260];
        // With 0 as its number the system call picks a unique name and creates the file, so that
        // name is already taken when it is returned.
        if (GetTempFileNameUtf8(szD, szPrefix, 0, szBuf) && strlen(szBuf) <= (size_t)cchSzMax) {
            memcpy(szOut, szBuf, strlen(szBuf) + 1);
            fOk = 1;
        } else {
            ErcSet(ercCannotCreateFile, szD);
            LogError("Cannot create temp file in directory: %s", szD);
        }
    }
    // Both ways through the search end here, so the caller's directory comes back whether or not a
    // name was found.
    FSetCurDir(szSaved);
    return fOk;
}

// The name is taken with a create-new open before the table opens it, so that another process
// that found the same free name cannot share it.
Fn FnCreateTemp(const char* szPrefix, const char* szExt, const char* szDir, char* szOut)
{
    char szPath[256];
    for (int cTries = 0; cTries < 100; cTries++) {
        if (!FMakeTempName(szPrefix, szExt, szDir, szPath)) {
            if (szOut)
                strcpy(szOut, "<temp file>");
            return -1;
        }
        // Only names made with an extension need this step; without one, FMakeTempName has left an
        // existing file behind.
        if (szExt) {
            HANDLE h = nullptr;
            if (!FOpenNamedFileQuiet(szPath, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, &h)) {
                // Only a name that was taken in the meantime is worth another try. Any other
                // cause, such as a folder that cannot be written, would fail again.
                if (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS)
                    continue;
                ErcSet(ercCannotCreateFile, szPath);
                LogError("Cannot create temp file: %s", szPath);
                if (szOut)
                    memcpy(szOut, szPath, strlen(szPath) + 1);
                return -1;
            }
            ::CloseHandle(h);
        }
        if (szOut)
            memcpy(szOut, szPath, strlen(szPath) + 1);
        Fn fn = OpenFn(szPath, true, false, false, true);
        if (fn < 0) {
            LogError("Cannot create temp file: %s", szPath);
            // The file exists by now, so it is deleted when the table cannot open it. Otherwise an
            // empty file would stay behind.
            FDeleteFile(szPath);
        }
        return fn;
    }
    if (szOut)
        strcpy(szOut, "<temp file>");
    LogError("Cannot create temp file in directory: %s", szDir);
    return -1;
}

// Copies "C:\a\x.txt" to "C:\a\Backup of x.txt", replacing an older backup. With no file to back
// up it returns 1, as nothing is at risk; BackupFileStamped returns 0 in that case.
int FBackupFile(const char* szPath)
{
    if (!FFileFound(szPath, nullptr))
        return 1;
    char szDir[256], szName[256], szBackupName[300], szBackup[256];
    SplitPath(szPath, szDir, szName);
    snprintf(szBackupName, sizeof szBackupName, "Backup of %s", szName);
    MakePath(szDir, szBackupName, szBackup);
    if (!szBackup[0])
        return 0;
    FDeleteFile(szBackup);
    return FCopyFile(szPath, szBackup);
}

int BackupFileStamped(const char* szPath, const char* szPrefix, char* szOut)
{
    if (szOut)
        szOut[0] = 0;
    if (!FFileFound(szPath, nullptr))
        return 0;
    char szDir[256], szName[256], szBase[300];
    SplitPath(szPath, szDir, szName);
    snprintf(szBase, sizeof szBase, "%s%s", SzOrEmpty(szPrefix), szName);
    char szExt[256];
    // The extension is taken off so that the time stamp can go between it and the name.
    RemoveExt(szBase, szExt);
    char szBackup[256];
    // The stamp is the UTC time to the second, as fourteen digits. If that name exists, the loop
    // sleeps and builds it anew until the second changes, so an earlier backup is not overwritten.
    for (;;) {
        SYSTEMTIME st;
        ::GetSystemTime(&st);
        char szNew[400];
        snprintf(szNew, sizeof szNew, "%s-%04u%02u%02u%02u%02u%02u%s%s", szBase, st.wYear, st.wMonth, st.wDay, st.wHour,
                 st.wMinute, st.wSecond, szExt[0] && szExt[0] != '.' ? "." : "", szExt);
        MakePath(szDir, szNew, szBackup);
        if (!szBackup[0])
            return 0;
        if (!FFileExists(szBackup))
            break;
        ::Sleep(1);
    }
    FDeleteFile(szBackup);
    if (!FCopyFile(szPath, szBackup))
        return 0;
    if (szOut)
        memcpy(szOut, szBackup, strlen(szBackup) + 1);
    return 1;
}

// ---- Directory scans ----

int FEnumDirTree(PfnEnumDir pfn, void* pvUser)
{
    char szStart[256];
    GetCurDir(szStart);
    // The starting folder is reported with made-up search data: only the attribute and the name
    // are filled, while times and size stay 0. At a drive root the name is empty too.
    WIN32_FIND_DATAA fd = {};
    fd.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    SplitPath(szStart, nullptr, fd.cFileName);
    int f = pfn(szStart, &fd, pvUser) && FEnumBelow(szStart, pfn, pvUser);
    // Runs after a stop as well, when the walk has left the current directory somewhere below.
    FSetCurDir(szStart);
    return f;
}

int CFilesInDir(const char* szDir, PfnFileFilter pfnFilter)
{
    bool fAbort = false;
    return CFilesIn(szDir, pfnFilter, false, &fAbort);
}

// The total covers the visible files of the whole tree. A filter that returns -1 makes it 0,
// whatever was counted before.
int CFilesInDirTree(const char* szDir, PfnFileFilter pfnFilter)
{
    bool fAbort = false;
    int c = CFilesIn(szDir, pfnFilter, true, &fAbort);
    return fAbort ? 0 : c;
}

int FillStbWithFiles(HeapBlock* hstb, const char* szPattern, int attrFilter, PfnNameFilter pfnName,
                     const char* szDirPrefix)
{
    // Paired with the call at the end, so the loop must be left by break and not by return.
    SuppressLowMemoryErc();
    HANDLE hFind = nullptr;
    WIN32_FIND_DATAA fd;
    char szName[256];
    int fOk = 1;
    for (bool fFirst = true; FFindFileIn(&hFind, fFirst, attrFilter, szPattern, &fd, szName, sizeof szName);
         fFirst = false) {
        // The test for a leading dot drops "." and ".." and any other name that begins with one.
        if (FHidden(fd) || szName[0] == '.' || (pfnName && !pfnName(szName)))
            continue;
        char szEntry[600];
        if (szDirPrefix)
            snprintf(szEntry, sizeof szEntry, "%s\\%s", szDirPrefix, szName);
        else
            snprintf(szEntry, sizeof szEntry, "%s", szName);
        // Entries from a directory search, filter 16, are tagged -2 and others -1.
        // HstbSubdirsOfCurDir gives its folders the same -2. A failed append ends the fill, and
        // the entries added so far stay in the table.
        if (!FAppendSzToStb(hstb, szEntry, attrFilter == 16 ? -2 : -1)) {
            fOk = 0;
            break;
        }
    }
    if (hFind && hFind != INVALID_HANDLE_VALUE)
        ::FindClose(hFind);
    UnsuppressLowMemoryErc();
    return fOk;
}

int FAppendPathToStb(HeapBlock* hstb, const char* szPath, int attr)
{
    return FAppendSzToStb(hstb, szPath, attr == 16 ? -2 : -1);
}

// The table belongs to the cache: callers must not free it, and a later call from another
// directory does. The folder is not read again while it stays current, so subfolders created in
// the meantime do not show.
HeapBlock* HstbSubdirsOfCurDir()
{
    char szCur[256];
    GetCurDir(szCur);
    if (hstbSubdirs && FEqualNoCase(szCur, szSubdirsDir))
        return hstbSubdirs;
    FreePh(&hstbSubdirs);
    HeapBlock* h = HstbNew(90, 10);
    if (!h)
        return nullptr;
    // A drive root such as "C:\" has three characters and no parent to offer, so ".." is added
    // only to longer paths.
    if (strlen(szCur) > 3)
        FAppendSzToStb(h, "..", -2);
    std::vector<WIN32_FIND_DATAA> rgfd;
    ListDir(szCur, &rgfd);
    for (const WIN32_FIND_DATAA& fd : rgfd)
        if (FDirEntry(fd))
            FAppendSzToStb(h, fd.cFileName, -2);
    SortStbByName(h);
    // The cache is set only once the table is filled and sorted, and the directory name is stored
    // with it so that the two always match.
    hstbSubdirs = h;
    memcpy(szSubdirsDir, szCur, strlen(szCur) + 1);
    return hstbSubdirs;
}
