// projsyncseam.h: what a rebuild asks of project synchronisation, which is not built yet.
// Each stands in for its synchronisation operation with what the project layer can do today;
// parsing the stale files is left to the synchronisation pass that comes later. UI thread only.
#pragma once
#include <cstdint>

struct Stl;

// For FSyncProject with check and mark all: every file gets its three stale bits. The files
// are not parsed here.
bool FSyncProjectSeam(int32_t iproj);
// For FAddFileList: each path is added with AddFileToProjQuiet. True.
bool FAddFileListSeam(int32_t iproj, const Stl* stlPaths);
// For FSyncMasterList: the master file list's plain file entries are added (relative ones to
// the source root); wildcard and folder entries are left to synchronisation (logged). False,
// "Cannot find the project master file list: %s" pending, when the list is missing.
bool FSyncMasterListSeam(int32_t iproj);
