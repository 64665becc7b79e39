// hubinit.h: the program's folders, its registry keys, the temporary-file helper and the swap
// file that every document appends its new lines to.
#pragma once
#include "toolbox/file.h"
#include <windows.h>

// Forgets the folders found so far (the start of the environment stage, and after the Paths
// key changed); each getter below finds its folder on first use and when it no longer exists.
void ClearFolderBlock();
// The user data folder: "UserDataDir" of the Paths key when it names an existing folder, else
// "Corlith 4.0" in My Documents (created). 256-byte buffer.
void GetUserDataDir(char* szBuf);
// The temporary folder: the system's temporary path when it exists, else "Temp" in the user
// data folder (created; the user data folder when that fails), made absolute. 256-byte buffer.
void GetTempDir(char* szBuf);
// The backup folder: "BackupDir" when it exists, else "Backup" in the user data folder
// (created); "" when that fails (backups off). 256-byte buffer.
void GetBackupDir(char* szBuf);
bool FPathInBackupFolder(const char* szPath);
// The clips folder: "ClipsDir" when it exists, else "Clips" in the user data folder (created);
// the user data folder when that fails. 256-byte buffer.
void GetClipsDir(char* szBuf);
// The projects folder: "ProjectsDir" when it exists, else "Projects" in the user data folder
// (created); the user data folder when that fails. 256-byte buffer.
void GetProjectsDir(char* szBuf);
// The project list file: "project_list.cordb" in the projects folder unless one was set
// (an empty text goes back to that default). 256-byte buffer.
void GetProjectListPath(char* szBuf);
void SetProjectListPath(const char* szPath);
// Copies szText (at most 255 characters out) with the path variables replaced, ignoring case:
// "%CORLITH_USER_DIR%", "%TEMP_DIR%" and, with a project, "%PROJECT_DATA_DIR%",
// "%PROJECT_SOURCE_DIR%" and "%PROJECT_NAME%". A result that would pass 255 characters keeps
// the variable unreplaced.
char* ExpandPathVars(const char* szText, char* szOut, int32_t iproj);
// The command-line state that opens a project without remembering it as the last one.
bool FProjectNotRemembered();
void SetProjectNotRemembered(bool fOn);
// A new temporary file "TFXXXXXX" in the temporary folder, opened read-write; szPath (may be
// null) gets its path. -1 when it cannot be created.
Fn FnCreateTempFile(char* szPath);
// The per-user "Data" and "Paths" keys (created on first use); null when the registry cannot be opened.
HKEY HkeyAppData();
HKEY HkeyAppPaths();
// Creates the swap file. False, with "Cannot create temporary scratch file; ..." pending and
// logged, when it cannot be made.
bool FCreateSwapFile();
void DeleteSwapFile();        // at shutdown
// The error state of one operation: cleared before it, tested after it.
void ClearOperationErrors();
void SetOperationReported();  // an error of the operation was already shown
bool FOperationReported();
// The recovery question at start-up: 3 recover, 4 skip and discard, 2 keep the file for a later
// start. No asks once more whether to skip for good (No the default; No asks again from the
// start). Recovers (3) unasked while alerts are suppressed.
int AskRecoverSession();
