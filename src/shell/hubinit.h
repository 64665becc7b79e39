// hubinit.h: the program's folders, its registry keys, the temporary-file helper and the swap
// file that every document appends its new lines to.
#pragma once
#include "toolbox/file.h"
#include <windows.h>

// The temporary folder: the system's temporary path when it exists, else "Temp" in the user
// data folder (created), made absolute. 256-byte buffer.
void GetTempDir(char* szBuf);
// A new temporary file "TFXXXXXX" in the temporary folder, opened read-write; szPath (may be
// null) gets its path. -1 when it cannot be created.
Fn FnCreateTempFile(char* szPath);
// The per-user "Data" key (created on first use); null when the registry cannot be opened.
HKEY HkeyAppData();
// Creates the swap file. False, with "Cannot create temporary scratch file; ..." pending and
// logged, when it cannot be made.
bool FCreateSwapFile();
void DeleteSwapFile();        // at shutdown
// The error state of one operation: cleared before it, tested after it.
void ClearOperationErrors();
void SetOperationReported();  // an error of the operation was already shown
bool FOperationReported();
