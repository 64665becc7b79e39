// stbfile.h: file-name tables: sorted string tables (stb.h) whose values say where each name
// comes from, for adding files to projects, searches in files and the export of file lists.
// One project's table is cached per process. UI thread only.
//
// Values: -2 a folder (".." for the parent), -1 a file given by name or path (made a full path
// when used), 0 and above a position in the file index of the table's project. A project's own
// table holds no names, only the positions 0 to cFiles - 1; paths come from the file index.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

struct HeapBlock;

constexpr int32_t valStbFolder = -2;
constexpr int32_t valStbFile = -1;

// Gives false to leave a found file out.
typedef bool (*PfnFileNameFilter)(const char* szName, const WIN32_FIND_DATAA* pfd);

// With a project, no spec and no filter: a copy of the cached project table (made again when
// stale or for another project); otherwise HstbFileListUncached with folders. Null when out of
// memory.
HeapBlock* HstbFileList(const char* szSpec, int32_t iproj, PfnFileNameFilter pfnFilter);
// No project: the current directory's files matching each word of the spec (none: files of known
// document types), hidden ones and names starting with "." left out, then through the filter;
// with fAddFolders the current directory's folders too; sorted by name, ".." first, each name
// once. A project and a spec: the project's matching files; a project alone: HstbProjFileIndex.
HeapBlock* HstbFileListUncached(const char* szSpec, int32_t iproj, PfnFileNameFilter pfnFilter, bool fAddFolders);
HeapBlock* HstbProjFileIndex(int32_t iproj);   // null for a project that is not open
// Every folder holding a file stored with a relative path, once each in name order, as full
// paths with the value -2; the source root first when a file lies directly in it. Null when the
// project is not open or memory runs out.
HeapBlock* HstbSubfoldersOfProj(int32_t iproj);
void FreeFileList(HeapBlock* hstb);            // accepts null
// The current directory's folders (".." first unless it is a root, value -2), cached until the
// current directory or its contents change. Owned by the cache; null when out of memory.
const HeapBlock* HstbCurDirFolders();

// The filter of folder scans that add files to a project: a file passes when no stop was asked
// (the interrupt test, when the scan is interruptible), it is not yet in the scan's project, its
// name holds none of ".corproj_settings.xml", ".bookmarks.xml" and ".snippets.xml", and its
// document type is known and adds its files to projects. The scan's project is set first.
// Once an interruptible scan has been stopped, no further name passes and FProjScanStopped
// tells the caller that the table it got is partial.
void SetProjScanTarget(int32_t iproj, bool fInterruptible);
bool FProjScanFilter(const char* szName, const WIN32_FIND_DATAA* pfd);
bool FProjScanStopped();

bool FFileListFolder(const HeapBlock* hstb, int i, char* szOut);   // a folder entry, with its name
// A folder: its name, false. A file by name: its full path. A position: that project file's path.
bool FGetFileListPathOf(int32_t iproj, const HeapBlock* hstb, int i, char* szOut);
bool FGetFileListPath(const HeapBlock* hstb, int i, char* szOut);   // for the current project
// Negative values: the name (false for folders); else the file's path relative to the source root.
bool FGetFileListRelPath(int32_t iproj, const HeapBlock* hstb, int i, char* szOut);
// Negative values: the name display-cased (false for folders); else the current project's
// relative path in its display form.
bool FGetFileListDisplayName(const HeapBlock* hstb, int i, char* szOut);

void InvalidateFileListCache(int32_t iproj);   // when the cache holds that project's table
void DropFileListCache();

// A path's key for sets that ignore letter case as file names do (FoldFileIdentity).
std::string PathKeyNoCase(const char* sz);
