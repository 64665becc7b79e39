// projrebuild.h: rebuilding a project's derived data (file index, symbol index pairs, symbol
// chains) from its two record files, and the re-index. UI thread only.
//
// Not built yet: each operation leaves the project's files as they are, gives false and leaves
// its reason pending ("project needs rebuilding." or "project needs re-indexing."), so that an
// open that needs one ends with the project closed.
#pragma once
#include <cstdint>
#include "toolbox/filedb.h"

bool FRebuildProject(int32_t iproj, const char* szBasePath, Hfdb hfdbProj, Hfdb hfdbSym);
// Modes: 0 quick, 1 the files, 2 at open (new index pairs), 3 everything.
bool FRebuildProjectMode(int32_t iproj, int mode);
bool FReindexProject(int32_t iproj);
