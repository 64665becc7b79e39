// projrebuild.h: rebuilding a project's derived data (file index, symbol index pairs, symbol
// chains) from its two record files, the re-index that only makes the symbol index pairs again,
// the reset of a project's data and the Rebuild Project operation. UI thread only.
//
// A rebuild keeps only what the record files can vouch for: every file record's chain of
// top-level symbol records is walked, and a walk ends at a record that is not live, of another
// file, out of shape (a parent, a name of 80 or more, a type above 62, a negative position), one
// it has already visited, or after as many records as the file holds. The chain is cut there and
// the file's write time zeroed, so that synchronisation parses it again. Nested records are
// always dropped (their parents lose the child link, their files are parsed again); records no
// chain reaches are deleted. Nothing of a failed rebuild is committed.
#pragma once
#include <cstdint>
#include "toolbox/filedb.h"

// s x (k + 5) + 2 x f, where k is floor(log2 s) but at least 1.
int  CProgressRebuild(int32_t cFiles, int32_t cSyms);

// The full rebuild of an open (or opening) project from its two record files. Alerts
// "Project: %s has been rebuilt." or "Project: %s has NOT been rebuilt.".
bool FRebuildProject(int32_t iproj, const char* szBasePath, Hfdb hfdbProj, Hfdb hfdbSym);
// Marks every live symbol record, clears the mark on every record a file's chain reaches, cuts
// what does not hold together and deletes what is still marked. *ppos is the progress position.
bool FReclaimAndChain(Hfdb hfdbProj, Hfdb hfdbSym, const char* szProj, int* ppos);
// A new file index from the live file records; a cancel keeps the old one.
bool FBuildFileIndex(int32_t iproj, Hfdb hfdbProj, int posBase);
// New index pairs at the base path from every file's chain of top-level records.
bool FBuildSymbolIndexes(int32_t iproj, Hfdb hfdbProj, Hfdb hfdbSym, int posBase);
// New index pairs from every live symbol record, made under temporary names in the data folder
// and swapped in; a failed rename puts back what was renamed, and the old pairs stay.
bool FReindexSymbols(int32_t iproj, int posBase);
bool FReindexProject(int32_t iproj);          // the open sequence's re-index
bool FReindexProjectSymbols(int32_t iproj);   // the command's
// Empties the file index, both record files and both index pairs (made when not open).
bool FResetProjData(int32_t iproj);
bool FRebuildProjectFiles(int32_t iproj);     // mode 1
// Modes: 0 every file stale, 1 the files (FRebuildProject), 2 at open: the file list again and
// every file stale, 3 the file list again (from the master file list when the project keeps
// one). Ctrl held in modes 2 and 3: the re-index only.
bool FRebuildProjectMode(int32_t iproj, int mode);
// Either file of the index pair named by szBase (the pair adds "b" and "d") exists.
bool FPairOnDisk(const char* szBase);

// The change check's marking mode: every file of the language (-1 all; every file when the
// project carries the rebuilt flag, which this clears) gets its three stale bits, and the
// project is marked changed. False for a read-only project or one that is not open.
bool FMarkProjFilesStale(int32_t iproj, int ilang);

// Test seam: the nth index-pair rename of later re-index swaps fails (0 the first; -1 never).
void SetReindexRenameFailureForTest(int iStep);
