// projfile.h: a project's file records (".corproj"), the file index that keeps them in path
// order with their stale bits, lookup by path, adding, removing and renaming files, the
// search-index record files, parse-cache paths and the wildcard rules that pick project files.
// UI thread only. Included by project.h.
//
// File record (record file of kind 1840, 328 bytes, written field by field):
//   offset  width  field
//   0       4      live marker (the record-file layer's)
//   4       256    path: relative to the source root when inside it, else absolute;
//                  zero-filled after the text. Without a terminator the record is damaged
//                  ("File is corrupted: %s.") and never used
//   260     8      last-write time (FILETIME low, high) when last parsed or added
//   268     4      first symbol record in ".corp_sym", -2 none
//   272     4      line count at the last merge
//   276     4      search record R (".corp_xr"), -1 none
//   280     4      search record F (".corp_xf"), -1 none
//   284     4      size in bytes (with the time, the file stamp); 0 until known
//   288     4      metrics A
//   292     4      metrics B
//   296     12     zero
//   308     4      search record C (".corp_xc"), -1 none
//   312     16     zero
//
// File index word (cFiles words, in ".corp_xm" as raw little-endian words): bits 0-23 the record
// number, 24 search index stale, 25 symbols stale, 26 parse cache stale, 27-31 zero. The words
// are sorted by the file's path relative to the source root in its display form ("name (dir)"),
// in the file-name order ignoring case, then by the relative path itself, then by the file
// identity (FFileIdentity) of the full path. Two paths are one file only when their identities
// are equal: "a[1].c" and "a{1}.c", equal in the name order, are two files side by side, and
// "été.c" is the file "ÉTÉ.c" although the name order puts them apart. Stored paths are in
// their plain form (FCanonicalFilePath).
#pragma once
#include <cstdint>
#include "toolbox/filedb.h"

struct Doc;
struct FileStamp;
struct HeapBlock;
struct Stl;

constexpr uint32_t cbFileRec = 328;
constexpr uint32_t rnFileMask = 0xFFFFFF;
constexpr uint32_t grfFileSearchStale = 1u << 24;
constexpr uint32_t grfFileSymStale = 1u << 25;
constexpr uint32_t grfFileCacheStale = 1u << 26;
constexpr uint32_t grfFileNew = grfFileSearchStale | grfFileSymStale | grfFileCacheStale;
constexpr uint32_t cbSearchRec = 2024;
constexpr VersionWord verSearchIndexOldest = 0x04000049;

struct FileRec {
    char     szPath[256];
    uint64_t ftWrite;       // FILETIME as one number
    int32_t  rnFirstSym;    // -2 none
    int32_t  cLines;
    int32_t  rnSearchR, rnSearchF, rnSearchC;   // -1 none
    uint32_t cb;
    uint32_t metricsA, metricsB;
};

void InitFileRec(FileRec* prec);   // zero, first symbol -2, search records -1
void EncodeFileRec(const FileRec* prec, uint8_t* pb);   // cbFileRec bytes
// false ("File is corrupted: %s." with the file's path pending) for a path without terminator.
bool FDecodeFileRec(Hfdb hfdb, const uint8_t* pb, FileRec* prec);
// Calls pfn(rn, rec) for every intact live record after rnAfter, in record order, until it
// returns true: that record's number, else -1. Damaged records are passed over (and reported).
template <typename F>
int32_t RnWalkFileRecs(Hfdb hfdb, int32_t rnAfter, F pfn)
{
    uint8_t rgb[cbFileRec];
    FileRec rec;
    for (int32_t rn = RnNextRec(hfdb, rnAfter, rgb, nullptr); rn >= 0; rn = RnNextRec(hfdb, rn, rgb, nullptr))
        if (FDecodeFileRec(hfdb, rgb, &rec) && pfn(rn, rec))
            return rn;
    return -1;
}
// Reads and decodes file record rn of the project; false on a read error or a damaged record.
bool FReadFileRec(int32_t iproj, int32_t rn, FileRec* prec);
bool FWriteFileRec(int32_t iproj, int32_t rn, const FileRec* prec);

// ---- Lookup ----

// Binary search of the index for a full path: true and its position, or false and the
// insertion point (0 after a read error, "File read error" pending).
bool FFindFilePos(int32_t iproj, const char* szPath, int32_t* ppos);
// Every word of the index in path order and no file under two: each found where it stands.
// False as well when a record cannot be read.
bool FFileIndexInOrder(int32_t iproj);
// The record number of a full path, -1 for a relative path, an absent file or no project.
int32_t RnProjFile(int32_t iproj, const char* szPath);
int32_t RnFileOfProjPos(int32_t iproj, int32_t pos);   // -1 outside the index
void GetProjFileFullPath(int32_t iproj, const FileRec* prec, char* szOut);
bool GetProjFilePathOfRec(int32_t iproj, int32_t rn, char* szOut);   // "" and false when unreadable
void GetFileRecStoredPath(const FileRec* prec, char* szOut);
void GetFileRecStamp(const FileRec* prec, FileStamp* pstamp);
int32_t RnFindFileRecByName(int32_t iproj, const char* szName, int32_t rnStart, FileRec* prec);
bool FResolveProjFilePath(int32_t iproj, char* szPath);
Stl* HstlProjFilePaths(int32_t iproj, bool fRaw);   // null when out of memory or no project
// (file name, index position) for every file matching the spec, in index order.
HeapBlock* HstbProjFilesMatching(int32_t iproj, const char* szSpec);
bool FMatchWildcard(const char* szName, const char* szPattern);
bool FMatchWildcardList(const char* szName, const char* szPatterns);
bool FIsImportFileName(const char* szPath);
bool FIsImportProjName(int32_t iproj);

// ---- Changes ----

int32_t RnAddFileRec(int32_t iproj, FileRec* prec, int32_t rnExisting);
int32_t RnAddDocToProj(int32_t iproj, Doc* pdoc);
int32_t RnAddPathToProj(int32_t iproj, const char* szPath);
bool FAddFileToProj(int32_t iproj, const char* szPath);
void AddFileToProjQuiet(int32_t iproj, const char* szPath);
bool FRemoveFileRec(int32_t iproj, int32_t rn, bool fInterruptible);
void RemoveFileFromProj(int32_t iproj, const char* szPath);
// The project's record of that file removed: false when the project has none or it could not go.
bool FRemoveProjectFile(int32_t iproj, const char* szPath);
int32_t RnRenameFileRec(int32_t iproj, int32_t rn, const char* szNewPath);
// A file renamed on disk in letter case only: its record takes the new spelling and its word,
// marks kept, the place that spelling sorts to. False, nothing changed, when the path names
// another file or the record cannot be written.
bool FRespellFileRec(int32_t iproj, int32_t rn, const char* szNewPath);
void RemoveFromFileIndex(int32_t iproj, int32_t rn);
// The three marks of a document's file (-1 leaves one): symbols bit 25, search 24, cache 26; a
// change marks the project changed without notification (not when held or read-only).
void SetDocProjFlags(int32_t iproj, Doc* pdoc, int symbols, int search, int cache);
bool FDocNeedsReparse(int32_t iproj, Doc* pdoc, bool fCheckStamp);
int32_t CFilesNeedingParse(int32_t iproj);
void MakeFileRecPathRelative(int32_t iproj, FileRec* prec);
// The marks of the file at an index position, as SetDocProjFlags sets them.
void SetProjFileFlagsAt(int32_t iproj, int32_t pos, int symbols, int search, int cache);
// RnProjFile's remembered answer is forgotten (every file-list change and slot release).
void DropRnProjFileCache();

// ---- Search index and parse cache ----

Hfdb HfdbOpenSearchIndex(int32_t iproj);
void DeleteSearchIndexFiles(int32_t iproj);
void DeleteSearchIndexRecs(int32_t iproj, int32_t rn);
bool FGetParseCachePath(int32_t iproj, const char* szPath, char* szOut);
bool FGetFileParseCachePath(int32_t iproj, int32_t rn, char* szOut);

// ---- The names the document and language layers know these by ----

inline void ProjMarkFile(int32_t iproj, Doc* pdoc, int a, int b, int c) { SetDocProjFlags(iproj, pdoc, a, b, c); }
inline bool FProjFileStale(int32_t iproj, Doc* pdoc, bool fCheckStamp) { return FDocNeedsReparse(iproj, pdoc, fCheckStamp); }
inline int32_t ProjAddDocFile(int32_t iproj, Doc* pdoc) { return RnAddDocToProj(iproj, pdoc); }
