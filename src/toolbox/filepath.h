// filepath.h: taking paths apart and putting them together, what a path names on disk,
// temporary and backup files, directory walks, and deleting and copying folder contents.
// Included by file.h. UI thread only: several operations change the process's current
// directory for their work and restore it before returning.
//
// Paths are UTF-8 in 256-byte buffers (at most 255 characters), with "\" as separator; letter
// case is ignored in every comparison. A result that would need 256 characters or more is
// refused, never cut: the output (or the path edited in place) is left empty and "File path is
// too long: %s." is pending, so that a refused path cannot name its parent by accident.
//
// Deleting never touches a drive root, a share root, a relative path or the contents of a
// folder other than the one named; a linked folder (reparse point) met inside a tree is
// removed as a link, never emptied.
#pragma once
#include <windows.h>
#include <cstdint>
#include "toolbox/heap.h"

struct FileStamp;
typedef int Fn;

constexpr int cbPath = 256;            // a path buffer
constexpr int cbPathList = 2560;       // a ";"-separated list of paths

// ---- Names and extensions (in place unless an output is named) ----

void MakeValidFileName(char* sz);      // "+" -> "p"; controls, blank and * ? < > : / \ | " -> "_"
bool FFileNameChar(char ch);           // letter, digit, "-", "." or "_"
bool FQuoteChar(char ch);              // ' or "
bool FPunctChar(char ch);              // ASCII punctuation other than "_" and "$"
void CopyPathDotted(char* szDst, const char* szSrc);  // "/" and "\" become "."; szDst holds 256
// The extension's dot in the last component, or the end of the path.
const char* PchExtOfPath(const char* szPath);
inline char* PchExtOfPath(char* szPath) { return const_cast<char*>(PchExtOfPath((const char*)szPath)); }
bool FHasExt(const char* szPath, const char* szExt);     // szExt with its dot; ignoring case
void AddDefaultExt(char* szPath, const char* szExt);     // only when the path has no extension
void ChangeExt(char* szPath, const char* szExt);         // when different (ignoring case) or none
void ReplaceExt(char* szPath, const char* szExt);
void RemoveExt(char* szPath, char* szExtOut);            // szExtOut (may be null) gets it, dot included
int  CmpRemoveExt(char* szPath, const char* szExt);      // 0 when equal ignoring case (then cut)
void AppendExt(char* szPath, const char* szExt);         // with or without its dot
void MakePathWithExt(const char* szPath, const char* szExt, char* szOut);
bool FDeleteWithExt(const char* szPath, const char* szExt);
bool FPrefixSz(const char* sz, const char* szPrefix);    // case-sensitive
const char* PchFindSzNoCase(const char* szNeedle, const char* szText);  // null when absent

// ---- Taking paths apart and putting them together ----

// "/" -> "\"; a run of blanks and tabs that starts with a blank and reaches the end is cut; a
// final "\" is cut unless the path begins with "\" or has a drive letter.
void NormalizePath(char* szPath);
void CutTrailingBackslash(char* szPath);   // only from a path of 5 characters or more
char ChDriveOfPath(const char* szPath);    // the upper-case drive letter, or 0
void GetPathRoot(const char* szPath, char* szRoot);
bool FIsPathRoot(const char* szPath);
bool FIsNetOrDrive(const char* szPath);    // "\\..." or exactly "X:"
bool FBareFileName(const char* szPath);    // no drive, no "\", no ".."
bool FAbsolutePath(const char* szPath);    // drive or UNC, no ".\" start, no ".." component
bool FPathInDir(const char* szDir, const char* szPath);
// Directory and name (either output may be null; each holds 256).
void SplitPath(const char* szPath, char* szDir, char* szName);
void AppendPathPart(const char* szName, char* szPath);
void MakePath(const char* szDir, const char* szName, char* szOut);
void MakeFullPath(const char* szPath, char* szOut);
void MakeFullPathInDir(const char* szDir, const char* szPath, char* szOut);
void MakeFullPathBeside(const char* szFile, const char* szPath, char* szOut);
void MakeAbsoluteInDir(const char* szDir, char* szPath);
void MakeRelativePath(const char* szDir, const char* szPath, char* szOut);
void StripBaseDir(const char* szBase, const char* szPath, char* szOut);
void StripBaseDirInPlace(const char* szBase, char* szPath);
void GetCurDir(char* szOut);
bool FSetCurDir(const char* szPath);       // quotes around the path are taken off first
char* SzAllocPathList(const char* sz);     // 2560-byte heap buffer ("" or a copy of sz); FreePv

// ---- Display forms ----

void SetKeepPathCase(bool fOn);            // on by default: PrettyCasePath leaves paths alone
bool FKeepPathCase();
void SetAbbrevPaths(bool fOn);             // on by default; off: AbbrevPath leaves paths alone
bool FAbbrevPaths();
void PrettyCasePath(char* szPath);
void PrettyCasePathSt(unsigned char* st);
void MakeNameDirDisplay(char* szPath);     // "name (dir)" for a path with a "\"
void FormatPathForDisplay(char* szPath);
void AbbrevPath(char* szPath, int cchMax); // inner folders become "..." until it fits
inline void AbbrevPath40(char* szPath) { AbbrevPath(szPath, 40); }

// ---- What a path names on disk ----

bool FIsDirectory(const char* szPath);
bool FPathMissing(const char* szPath);
bool FFileExists(const char* szPath);      // an existing non-directory
bool FFileReadOnly(const char* szPath);
bool FWritableFile(const char* szPath);    // an existing non-directory without the read-only attribute
bool FHasWildcards(const char* szPath);
bool FDotOrDotDot(const char* szName);
bool FDirExists(const char* szPath);
bool FParentDirExists(const char* szPath);
bool FFileFound(const char* szPath, WIN32_FIND_DATAA* pfd);  // pfd (may be null) gets the find data
bool FDirHasSubdirs(const char* szDir);
bool FSetReadOnlyAttr(const char* szPath, int mode);         // 0 clears, 1 sets
bool FGetFileStamp(const char* szPath, FileStamp* pstamp);   // by a directory search; zero when not found
uint32_t CbOfFile(const char* szPath);
bool FEqualFileStamps(const FileStamp* p1, const FileStamp* p2);
bool FFileTimeNewer(uint64_t ft1, uint64_t ft2);             // ft1 set, and ft2 unset or earlier
uint32_t CbFreeDiskSpace(const char* szPath);                // 0xFFFFFFFF from 4 GB on; 0 on failure

// ---- Creating, copying and deleting ----

bool FDeleteFile(const char* szPath);
bool FMakeDir(const char* szPath);
bool FEnsureDir(const char* szPath);
bool FMakeDirPath(const char* szPath);
// Copies or moves the files (not folders, no recursion) of one folder into another, replacing
// files of the same names without asking.
bool FMoveOrCopyDirFiles(const char* szSrcDir, const char* szDstDir, bool fCopy);
bool FDeleteDirTreeShell(const char* szDir);    // the folder and everything in it
bool FDeleteDirFilesShell(const char* szDir);   // the files directly in the folder
bool FDeleteDirTree(const char* szDir);         // stops at a hidden entry
bool FDeletePath(const char* szPath);           // an absolute path, not a root, not open
// An unused name in szDir (256-byte output): with an extension, the prefix's first two characters,
// six digits and the extension; without, the system's temporary name (the file is then created).
int  FMakeTempName(const char* szPrefix, const char* szExt, const char* szDir, char* szOut);
// Makes a new temporary file and opens it read-write (create, random, mappable). -1 on failure
// (szOut, when given, then holds "<temp file>" if no name could be made).
Fn   FnCreateTemp(const char* szPrefix, const char* szExt, const char* szDir, char* szOut);
int  FBackupFile(const char* szPath);           // "Backup of <name>" beside the file; 1 when none is needed
// Copies the file to prefix + base + "-" + UTC time "yyyymmddhhmmss" + extension beside it, a
// name no file has yet. szOut (may be null) gets the backup's path; 1 when made.
int  BackupFileStamped(const char* szPath, const char* szPrefix, char* szOut);

// ---- Directory scans ----

// Called for the current directory, then for every subdirectory below it that is not hidden;
// 0 stops the walk.
typedef int (*PfnEnumDir)(const char* szDir, const WIN32_FIND_DATAA* pfd, void* pvUser);
int  FEnumDirTree(PfnEnumDir pfn, void* pvUser);
// The filter gets each file's find data: -1 aborts (result 0), 0 skips, other values count.
typedef int (*PfnFileFilter)(const WIN32_FIND_DATAA* pfd);
int  CFilesInDir(const char* szDir, PfnFileFilter pfnFilter);
int  CFilesInDirTree(const char* szDir, PfnFileFilter pfnFilter);
typedef int (*PfnNameFilter)(const char* szName);
// Appends the entries found for the pattern (attribute filter as in a directory search: 0 all,
// -1 files only, else entries with one of its bits; 16 folders) that are not hidden and do not
// begin with "."; with the value -2 for folders (filter 16), else -1. 1, or 0 when an append failed.
int  FillStbWithFiles(HeapBlock* hstb, const char* szPattern, int attrFilter, PfnNameFilter pfnName,
                      const char* szDirPrefix);
int  FAppendPathToStb(HeapBlock* hstb, const char* szPath, int attr);
// The subdirectories of the current directory (".." first unless at a root), sorted by name.
// Owned by this module and rebuilt when the current directory changes.
HeapBlock* HstbSubdirsOfCurDir();
