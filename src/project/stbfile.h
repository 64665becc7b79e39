// stbfile.h: file-name tables: string tables (stb.h) of names whose values say where each
// name comes from. UI thread only.
//   -2          a folder (its name; ".." the parent)
//   -1          a file given by name or path, made a full path when used
//   0 and above a position in the file index of the project the table was made for
#pragma once
#include <cstdint>
#include <string>
#include "toolbox/filepath.h"

struct HeapBlock;

// No project: the files of the current directory matching each word of the spec (all files of
// known document types without one), hidden ones and names beginning with "." left out, then
// pfnFilter (may be null); with fAddFolders its folders follow (".." unless at a root). Sorted
// by name, ".." first, repeated names once. With a project: HstbProjFilesMatching for a spec,
// else HstbProjFileIndex. Null when memory runs out.
HeapBlock* HstbFileListUncached(const char* szSpec, int32_t iproj, PfnNameFilter pfnFilter, bool fAddFolders);
// The positions 0 to cFiles - 1 of the project's file index, without names.
HeapBlock* HstbProjFileIndex(int32_t iproj);
// Entry i as a path: a folder gives its name and false; -1 its name made full; a position the
// full path of that project file (false when it cannot be read).
bool FGetFileListPathOf(int32_t iproj, const HeapBlock* hstb, int i, char* szOut);
// Every folder holding a file stored with a relative path, once each in name order, as full
// paths with the value -2; the source root first when a file lies directly in it. Null when the
// project is not open or memory runs out.
HeapBlock* HstbSubfoldersOfProj(int32_t iproj);
// A path's key for sets that ignore letter case (ASCII upper case, as paths compare).
std::string PathKeyNoCase(const char* sz);
