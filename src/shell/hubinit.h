// hubinit.h: the program's registry keys and folders, the path variables, the start-up flags
// read from the Options key, the temporary-file helper and the swap file that every document
// appends its new lines to. UI thread only.
#pragma once
#include "toolbox/file.h"
#include <windows.h>

// ---- Registry keys ----

// The "registry 1" stage: creates or opens the per-user product key "Corlith\4.0" under
// SOFTWARE\Tamberlyn and opens the per-machine keys of the same path read-only (left null when
// absent). False, with "Cannot access registry keys" pending, when the per-user keys cannot be
// opened or created.
bool FInitRegistryKeys();
// The "registry 2" stage: the per-user subkeys "Data", "Paths", "Options" and "Advanced" inside
// "Options", created when missing; with a per-machine product key its "Install" subkey opened
// read-only (a missing per-machine key is only a logged warning). False, with every key of the
// stage closed and "Cannot access registry keys" pending, when one of them fails.
bool FOpenAppRegistryKeys();
void CloseAppRegistryKeys();  // at shutdown
// The keys of the stage above. Data and Paths are also created on first use, for callers that
// run without the start-up stages; null when the registry cannot be opened.
HKEY HkeyAppData();
HKEY HkeyAppPaths();
HKEY HkeyAppOptions();
HKEY HkeyAppAdvanced();
HKEY HkeyAppInstall();        // per-machine, read-only; null without an installation
// Test seam: the product subkey FInitRegistryKeys opens (null: "Corlith\4.0").
void SetRegistryProductForTest(const char* szProduct);
// Reads a registry value written as decimal text (blanks around it allowed, an optional sign).
// False, *pn untouched, when the value is missing or is not such a number.
bool FRegGetDecimal(HKEY hkey, const char* szName, int32_t* pn);

// ---- Start-up flags ----

constexpr uint32_t appfHeapStatus = 0x1;
constexpr uint32_t appfSearchInfo = 0x2;
constexpr uint32_t appfLowColor = 0x4;
constexpr uint32_t appfNoSplash = 0x8;
constexpr uint32_t appfCloseAfterStart = 0x80;
constexpr uint32_t appfNoDoubleBuffer = 0x100;
constexpr uint32_t appfRefHighlightBorders = 0x800;
uint32_t AppFlags();
void SetAppFlags(uint32_t grf);
// Seconds between the read-only and changed-outside checks of open files ("BackgroundFileCheck
// Seconds" of the Options key, 15 by default).
int CSecBackgroundFileCheck();

// ---- The environment stage and the folders ----

// The "environment" stage: clears the folder block and finds every folder in turn (the shell's
// folders, the program folder, the user data folder and its sub-folders, the application-data
// and temporary folders), tells the toolbox the program and user data folders, and applies the
// Options key's values to AppFlags. False, with the reason pending ("Module not loaded: %s",
// "Unable to locate program directory %s of %s", "Long file name support is required: %s", or
// the shell's Program Files folder missing), for the start-up's failure alert.
bool FInitEnvironment();

// Forgets the folders found so far (the start of the environment stage, and after the Paths
// key changed); each getter below finds its folder on first use and when it no longer exists.
void ClearFolderBlock();
// The user data folder: "UserDataDir" of the Paths key when it names an existing folder, else
// "Corlith 4.0" in My Documents (created); "" when neither can be had. 256-byte buffer.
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
// The settings folder: "SettingsDir" when it exists, else "Settings" in the user data folder
// (created); the user data folder when that fails. 256-byte buffer.
void GetSettingsDir(char* szBuf);
// The project backup folder: with a current project its backup folder (created; "" when it
// cannot be), else the backup folder. 256-byte buffer.
void GetProjectBackupDir(char* szBuf);
bool FPathInProjectBackupDir(const char* szPath);
bool FPathInProjectsDir(const char* szPath);
// The shared user data folder: "SharedUserDataDir" when it exists, else "Corlith 4.0 Shared" in
// Shared Documents (created), else Shared Documents itself.
void GetSharedUserDataDir(char* szBuf);
// The program folder ("InstallDir" of the Install key when it exists, else the running
// program's folder), the current directory at start, the command interpreter ("COMSPEC", else
// "CMD.EXE") and the logged-on user's name; "" before FInitEnvironment found them.
void GetProgramDir(char* szBuf);
void GetStartupDir(char* szBuf);
void GetCommandInterpreter(char* szBuf);
void GetLogonUserName(char* szBuf);
// The shell's folders, in the order the environment stage looks them up.
enum class ShellDir { ProgramFiles, ProgramFilesX86, SharedDocuments, MyDocuments, Windows, Desktop };
void GetShellDir(ShellDir dir, char* szBuf);    // "" when the shell has none
// "Corlith\4.0" in the common, local and roaming application-data folders (each level created),
// the program folder when that fails.
enum class AppDataDir { Common, Local, Roaming };
void GetAppDataDir(AppDataDir dir, char* szBuf);
void GetLocalAppDataFile(const char* szName, char* szOut);
// "layout.xml" in the settings folder; "global.corwork" in the user data folder.
void GetLayoutFilePath(char* szBuf);
void GetDefaultWorkspacePath(char* szBuf);

// ---- Display names and the shell ----

// A path inside the project backup folder becomes its path relative to that folder with the
// file's time stamp: "a.c (date - time)". False, the path untouched, for any other path.
bool FormatBackupDisplayName(char* szPath);
// A backup as above; otherwise a path inside the user data folder relative to it; then the
// letters in their natural case. The short form is also cut to about 40 characters.
void GetFileDisplayName(char* szPath);
void GetShortFileDisplayName(const char* szPath, char* szOut);
// The path relative to the user data or the project backup folder; a path outside it unchanged.
void MakeUserDataRelative(const char* szPath, char* szOut);
void MakeProjectBackupRelative(const char* szPath, char* szOut);
// The file name an imported library's symbols are kept under: an absolute path inside the user
// data folder, My Documents, Shared Documents, Windows or Program Files is made relative to it,
// then the whole made a valid file name.
void LibraryFileNameFromPath(const char* szPath, char* szOut);
// Opens a path or an address with the shell's "open" in a normal window; with fMinimize the frame
// is minimised 2 s later. 1 (a failure of the shell is logged).
int OpenInShell(const char* szPath, bool fMinimize);
// Starts "explorer /select,"path"" without waiting. False for a path holding a quote (it would
// end the argument) or when the program does not start.
bool ShowInExplorer(const char* szPath);

// ---- Moving a folder (the Preferences pages) ----

// Each creates the new folder when missing and does nothing when it cannot be created or is the
// current one (ignoring case). With the question answered Yes only the program's files of that kind
// move (settings: its ".xml" and ".cf3" files; backups: backup copies; clips: the clip files),
// and the old folder is removed only when it is then empty and is no other folder of the block.
// A move that fails alerts and changes nothing. Then the registry value is stored.
void SetSettingsDir(const char* szDir);
void SetBackupDir(const char* szDir);
void SetClipsDir(const char* szDir);
// Asks whether to copy the projects folder's whole tree (all projects closed first); the project
// list file always follows into the new folder. After a copy the list's rows of projects inside
// the old folder name the same places in the new one, and the old folder may be removed.
void SetProjectsDir(const char* szDir);
void SetUserDataDir(const char* szDir);   // stores "UserDataDir" and tells the toolbox; no files move
// The project list file: "project_list.cordb" in the projects folder unless one was set
// (an empty text goes back to that default). 256-byte buffer.
void GetProjectListPath(char* szBuf);
void SetProjectListPath(const char* szPath);
// Copies szText into szOut (256 bytes) with the path variables replaced, ignoring case:
// "%PROGRAM_DIR%", "%PROGRAMFILES_DIR%", "%PROGRAMFILESX86_DIR%", "%CORLITH_USER_DIR%",
// "%LOCAL_APPDATA_DIR%", "%APPDATA_DIR%", "%SHARED_DOCUMENTS_DIR%", "%MYDOCUMENTS_DIR%",
// "%WINDOWS_DIR%", "%DESKTOP_DIR%", "%TEMP_DIR%" and, with a project (iproj open),
// "%PROJECT_DATA_DIR%", "%PROJECT_SOURCE_DIR%" and "%PROJECT_NAME%". One pass from left to
// right: a replaced value is not searched again; other "%" texts stay. Returns szOut, or null
// with szOut empty and "File path is too long: %s." pending when the text or the result would
// pass 255 characters (never cut).
char* ExpandPathVars(const char* szText, char* szOut, int32_t iproj);
// The command-line state that opens a project without remembering it as the last one.
bool FProjectNotRemembered();
void SetProjectNotRemembered(bool fOn);
// A new temporary file "TFXXXXXX" in the temporary folder, opened read-write; szPath (may be
// null) gets its path. -1 when it cannot be created.
Fn FnCreateTempFile(char* szPath);
// Creates the swap file. False, with "Cannot create temporary scratch file; ..." pending and
// logged, when it cannot be made.
bool FCreateSwapFile();
void DeleteSwapFile();        // at shutdown
// The error state of one operation: cleared before it, tested after it.
void ClearOperationErrors();
void SetOperationReported();  // an error of the operation was already shown
bool FOperationReported();
// The recovery question at start-up ("Corlith Recovery Alert"): 3 recover, 4 skip and discard
// (confirmed by a second question, No its default; No asks again from the start), 2 cancel the
// start and keep the file for later. Recovers (3) unasked while alerts are suppressed.
int AskRecovery();
// True when the available page file or virtual memory is below 10 MB, unless "SkipResourceCheck"
// of the Options key (read once) is nonzero.
bool FSystemResourcesLow();
// Test seam: the available page file and virtual memory FSystemResourcesLow reads (null: the
// system's), and forgets the "SkipResourceCheck" read so far.
typedef void (*PfnMemoryAvail)(uint64_t* pcbPageFile, uint64_t* pcbVirtual);
void SetMemoryAvailForTest(PfnMemoryAvail pfn);
