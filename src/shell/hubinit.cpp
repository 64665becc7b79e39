// hubinit.cpp: folders, registry keys, temporary files and the swap file.
#include "shell/hubinit.h"
#include "doc/doc.h"
#include "project/project.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/shellsvc.h"
#include "toolbox/fileprim.h"
#include "toolbox/reg.h"
#include "toolbox/toolbox.h"
#include "doc/docsave.h"
#include "doc/workspace.h"
#include "desk/clippal.h"
#include "toolbox/filedb.h"
#include "toolbox/util.h"
#include <shlobj.h>
#include "toolbox/winuni.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char szProductDefault[] = "Corlith\\4.0";
const char szProgramFile[] = "corlith4.exe";
const char szUserDataName[] = "Corlith 4.0";
const char ercRegistry[] = "Cannot access registry keys";

// Replaces szProductDefault in FInitRegistryKeys unless it is empty.
char szProductForTest[256];

// The open sub-keys, null while closed. Data, Paths, Options and Advanced lie below the user's
// key, Install below the machine key.
HKEY hkeyData;
HKEY hkeyPaths;
HKEY hkeyOptions;
HKEY hkeyAdvanced;
HKEY hkeyInstall;

uint32_t grfAppFlags;
// Seconds between background file checks. ApplyOptionsKey sets it back to 15 before it reads the
// registry, so a value that has been removed does not linger.
int cSecFileCheck = 15;

// Setting the handle to null makes a second close harmless and lets HkeyAppData and HkeyAppPaths
// see that they must open the key again.
void CloseKey(HKEY* phkey)
{
    if (*phkey)
        ::RegCloseKey(*phkey);
    *phkey = nullptr;
}

// A folder named by a value of the Paths key, when that names an existing folder.
bool FPathsValueDir(const char* szValue, char* szBuf)
{
    // HkeyAppPaths opens the key on demand, so this works before FOpenAppRegistryKeys as long as
    // the user's root key is there.
    HKEY hkey = HkeyAppPaths();
    char sz[256];
    // A relative value would name another folder with every current directory.
    if (!hkey || !FRegGetSz(hkey, szValue, sz, sizeof sz) || !sz[0] || !FAbsolutePath(sz) || !FDirExists(sz))
        return false;
    // The stored text may end in a backslash. It is cut before the path is made full, and an empty
    // result counts as no value.
    CutTrailingBackslash(sz);
    MakeFullPath(sz, szBuf);
    return szBuf[0] != 0;
}

// A sub-folder of the user data folder, created when missing; false when it cannot be made.
bool FUserDataSubdir(const char* szName, char* szBuf)
{
    char szData[256];
    // Goes through GetUserDataDir, which may itself create the parent folder. When that gives an
    // empty string, szBuf stays empty too and no sub-folder is tried.
    GetUserDataDir(szData);
    szBuf[0] = 0;
    if (!szData[0])
        return false;
    MakePath(szData, szName, szBuf);
    return szBuf[0] && FEnsureDir(szBuf);
}

// Set once an error of the running operation has been shown, and cleared with the other error
// state by ClearOperationErrors.
bool fOperationReported;

// The folder block: each folder is found on first use, and again once it no longer exists.
struct FolderBlock {
    char szProgram[256];
    char szStartup[256];
    char szUserName[256];
    char szComSpec[256];
    // Indexed by the ShellDir value and filled through rgcsidlShell, so the enum, this array and
    // that table must keep the same order.
    char rgszShell[6][256];     // ShellDir order
    char szUserData[256];
    char szSharedUserData[256];
    char rgszAppData[3][256];   // AppDataDir order
    char szTemp[256];
    char szBackup[256];
    // The last result of GetProjectBackupDir. It is worked out anew at each call because it
    // depends on the current project, so it is not a cache like its neighbours.
    char szProjectBackup[256];
    char szSettings[256];
    char szClips[256];
    char szProjects[256];
};
// Zeroed by ClearFolderBlock. An empty string marks a folder that has not been found, and its
// getter looks for it again at the next call.
FolderBlock folders;
// A project list chosen explicitly. While it is empty, GetProjectListPath uses the list in the
// projects folder.
char szProjectList[256];
bool fProjectNotRemembered;

// The cached folder into szBuf; false when it must be found (again).
bool FCachedDir(const char* szCached, char* szBuf)
{
    // The disk is asked at each call, so a folder deleted or unplugged during the session is
    // looked up again instead of being handed out.
    if (!szCached[0] || !FDirExists(szCached))
        return false;
    strcpy(szBuf, szCached);
    return true;
}

// Cuts to 255 characters and turns null into an empty string, so the target is terminated whatever
// comes in.
void Copy256(char* szDst, const char* szSrc) { snprintf(szDst, 256, "%s", szSrc ? szSrc : ""); }

// A file of a folder of the block; "" without the folder, never a name relative to the current
// directory.
void MakeFileInDir(const char* szDir, const char* szName, char* szOut)
{
    szOut[0] = 0;
    if (szDir[0])
        MakePath(szDir, szName, szOut);
}

}  // namespace

// ---- Registry keys ----

void SetRegistryProductForTest(const char* szProduct) { Copy256(szProductForTest, szProduct); }

// The cached sub-keys are closed before FRegInit because they may lie under the product that was
// open before. The test product wins over the default when one is set.
bool FInitRegistryKeys()
{
    CloseAppRegistryKeys();
    if (FRegInit(szProductForTest[0] ? szProductForTest : szProductDefault) != 1) {
        ErcRaiseSz("hubinit", __LINE__, ercRegistry);
        return false;
    }
    return true;
}

// Opens the whole set afresh. A missing machine key gives only a warning and leaves hkeyInstall
// null, but a machine key without its Install sub-key is an error. The user's keys are created
// when missing, and if one of them cannot be had all are closed again, so a failure leaves no
// half-open set.
bool FOpenAppRegistryKeys()
{
    CloseAppRegistryKeys();
    if (HkeyRegMachine()) {
        hkeyInstall = HkeyOpenKey(HkeyRegMachine(), "Install", false);
        if (!hkeyInstall) {
            LogError("Could not open HKLM registry keys.");
            ErcRaiseSz("hubinit", __LINE__, ercRegistry);
            return false;
        }
    } else {
        LogWarning("HKLM registry keys for Corlith are missing. Didn't run the installer?");
    }
    HKEY hkeyUser = HkeyRegUser();
    hkeyData = HkeyCreateSubkey(hkeyUser, "Data");
    hkeyPaths = HkeyCreateSubkey(hkeyUser, "Paths");
    hkeyOptions = HkeyCreateSubkey(hkeyUser, "Options");
    hkeyAdvanced = HkeyCreateSubkey(hkeyOptions, "Advanced");
    if (!hkeyData || !hkeyPaths || !hkeyOptions || !hkeyAdvanced) {
        LogError("Could not open or create registry keys.");
        CloseAppRegistryKeys();
        ErcRaiseSz("hubinit", __LINE__, ercRegistry);
        return false;
    }
    return true;
}

// May be called at any time and more than once, since CloseKey skips handles that are null.
void CloseAppRegistryKeys()
{
    CloseKey(&hkeyAdvanced);
    CloseKey(&hkeyOptions);
    CloseKey(&hkeyPaths);
    CloseKey(&hkeyData);
    CloseKey(&hkeyInstall);
}

// Opens the key on first use when the user's root key exists, so callers need not wait for
// FOpenAppRegistryKeys. The result is null without that root key.
HKEY HkeyAppData()
{
    if (!hkeyData && HkeyRegUser())
        hkeyData = HkeyCreateSubkey(HkeyRegUser(), "Data");
    return hkeyData;
}

HKEY HkeyAppPaths()
{
    if (!hkeyPaths && HkeyRegUser())
        hkeyPaths = HkeyCreateSubkey(HkeyRegUser(), "Paths");
    return hkeyPaths;
}

// Unlike the Data and Paths keys, these three are not opened on demand: they are null until
// FOpenAppRegistryKeys has run, and callers must test for that.
HKEY HkeyAppOptions() { return hkeyOptions; }
HKEY HkeyAppAdvanced() { return hkeyAdvanced; }
HKEY HkeyAppInstall() { return hkeyInstall; }

// Reads a number stored as text. Blanks around it and one sign are accepted; no digits, other
// trailing characters or a value above 4294967295 give false and leave *pn untouched. For example
// " 15 " gives 15, while "15s" is refused.
bool FRegGetDecimal(HKEY hkey, const char* szName, int32_t* pn)
{
    char sz[64];
    if (!FRegGetSz(hkey, szName, sz, sizeof sz))
        return false;
    const char* pch = sz;
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    bool fNeg = *pch == '-';
    if (*pch == '-' || *pch == '+')
        ++pch;
    if (*pch < '0' || *pch > '9')
        return false;
    int64_t n = 0;
    for (; *pch >= '0' && *pch <= '9'; ++pch) {
        n = n * 10 + (*pch - '0');
        // Tested after each digit, so n never exceeds ten times the limit plus 9 and the 64-bit
        // sum cannot overflow, however long the text is.
        if (n > 0xFFFFFFFFll)
            return false;
    }
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    if (*pch)
        return false;
    // Numbers written unsigned come back with the same bits.
    *pn = (int32_t)(uint32_t)(fNeg ? -n : n);
    return true;
}

// ---- Start-up flags ----

uint32_t AppFlags() { return grfAppFlags; }
void SetAppFlags(uint32_t grf) { grfAppFlags = grf; }
int CSecBackgroundFileCheck() { return cSecFileCheck; }

namespace {

// The flag values of the Options key: only the lowest bit of the number counts.
void ApplyOptionsKey()
{
    static const struct {
        const char* szName;
        uint32_t appf;
    } rgflag[] = {
        {"HeapStatus", appfHeapStatus},         {"SearchInfo", appfSearchInfo},
        {"LowColor", appfLowColor},             {"NoSplash", appfNoSplash},
        {"NoDoubleBuffer", appfNoDoubleBuffer}, {"RefHighlightBorders", appfRefHighlightBorders},
    };
    // Only these two flags are switched off first, so they follow the registry alone. The other
    // four can only be added here, and a value given earlier through SetAppFlags survives.
    grfAppFlags &= ~(appfNoDoubleBuffer | appfRefHighlightBorders);
    HKEY hkey = HkeyAppOptions();
    for (const auto& flag : rgflag) {
        int32_t n;
        if (hkey && FRegGetDecimal(hkey, flag.szName, &n) && (n & 1))
            grfAppFlags |= flag.appf;
    }
    int32_t cSec;
    cSecFileCheck = 15;
    // No interval at all would check every file at every idle pass.
    if (hkey && FRegGetDecimal(hkey, "BackgroundFileCheckSeconds", &cSec) && cSec > 0)
        cSecFileCheck = cSec;
}

// Indexed by ShellDir. A changed order here would hand out the wrong folder without any error.
const int rgcsidlShell[6] = {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_COMMON_DOCUMENTS,
                             CSIDL_PERSONAL, CSIDL_WINDOWS, CSIDL_DESKTOPDIRECTORY};
// Indexed by AppDataDir, in the order common, local, roaming.
const int rgcsidlAppData[3] = {CSIDL_COMMON_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_APPDATA};

// The program folder: "InstallDir" when it names a folder, else the running program's folder.
bool FFindProgramDir()
{
    char sz[256] = "";
    // A value that names no existing folder is dropped rather than reported, so a program that was
    // moved after installing still starts from where it lies.
    if (hkeyInstall && FRegGetSz(hkeyInstall, "InstallDir", sz, sizeof sz) && sz[0]) {
        CutTrailingBackslash(sz);
        if (!FDirExists(sz))
            sz[0] = 0;
    } else {
        sz[0] = 0;
    }
    if (!sz[0]) {
        char szExe[256];
        DWORD cch = GetModuleFileNameUtf8(nullptr, szExe, sizeof szExe);
        if (cch == 0 || !szExe[0]) {
            ErcRaise("hubinit", __LINE__, "Module not loaded: %s", szProgramFile);
            return false;
        }
        // Only the folder part of the running program's path is wanted. It is checked on disk like
        // the registry value.
        SplitPath(szExe, sz, nullptr);
        CutTrailingBackslash(sz);
        if (!sz[0] || !FDirExists(sz)) {
            ErcRaise("hubinit", __LINE__, "Unable to locate program directory %s of %s", sz, szProgramFile);
            return false;
        }
    }
    MakeFullPath(sz, folders.szProgram);
    if (!folders.szProgram[0]) {
        ErcRaise("hubinit", __LINE__, "Unable to locate program directory %s of %s", sz, szProgramFile);
        return false;
    }
    // Refuses a volume without long file names at start-up, before any folder or file of the
    // program is made.
    if (!FLongNameVolume(folders.szProgram)) {
        ErcRaise("hubinit", __LINE__, "Long file name support is required: %s", folders.szProgram);
        return false;
    }
    return true;
}

}  // namespace

// The order matters. The shell folders come first because the user data folder defaults to one
// below My Documents, and the program folder must be known before GetAppDataDir, which falls back
// on it. Only a missing Program Files folder or an unusable program folder stops the start; the
// other folders may stay empty.
bool FInitEnvironment()
{
    ClearFolderBlock();
    (void)FOnAcPower();
    DWORD cb = sizeof folders.szUserName;
    if (!GetUserNameUtf8(folders.szUserName, &cb))
        folders.szUserName[0] = 0;
    // Results are not checked one by one, since some systems lack a folder of the list, such as
    // the x86 program folder on 32-bit Windows. Only Program Files is required, just below.
    for (int i = 0; i < 6; ++i)
        FGetFolderPath(rgcsidlShell[i], folders.rgszShell[i]);
    if (!folders.rgszShell[(int)ShellDir::ProgramFiles][0]) {
        ErcRaise("hubinit", __LINE__, "Cannot find the Program Files folder");
        return false;
    }
    // Kept from start-up because the current directory can change while the program runs.
    GetCurDir(folders.szStartup);
    if (!FGetEnvVar("COMSPEC", folders.szComSpec, sizeof folders.szComSpec))
        strcpy(folders.szComSpec, "CMD.EXE");
    if (!FFindProgramDir())
        return false;
    char sz[256];
    // The texts in sz are thrown away. The calls here and below fill the block and create missing
    // folders now instead of at first use.
    GetUserDataDir(sz);
    GetSharedUserDataDir(sz);
    for (int i = 0; i < 3; ++i)
        GetAppDataDir((AppDataDir)i, sz);
    SetToolboxProgramDir(folders.szProgram);
    GetUserDataDir(sz);
    // The toolbox keeps its own setting of this folder, so SetUserDataDir has to pass on a change
    // as well.
    SetToolboxUserDataDir(sz);
    GetTempDir(sz);
    GetProjectBackupDir(sz);
    GetSettingsDir(sz);
    GetProjectsDir(sz);
    GetClipsDir(sz);
    GetProjectListPath(sz);
    ApplyOptionsKey();
    return true;
}

// ---- Folders ----

void ClearFolderBlock() { folders = FolderBlock{}; }

void GetProgramDir(char* szBuf) { strcpy(szBuf, folders.szProgram); }
void GetStartupDir(char* szBuf) { strcpy(szBuf, folders.szStartup); }
void GetCommandInterpreter(char* szBuf) { strcpy(szBuf, folders.szComSpec[0] ? folders.szComSpec : "CMD.EXE"); }
void GetLogonUserName(char* szBuf) { strcpy(szBuf, folders.szUserName); }

// Unlike the folders below, a cached shell folder is not checked on disk again. Only an empty
// entry is asked for once more, and szBuf is empty when the system has no such folder.
void GetShellDir(ShellDir dir, char* szBuf)
{
    char* szCached = folders.rgszShell[(int)dir];
    if (!szCached[0])
        FGetFolderPath(rgcsidlShell[(int)dir], szCached);
    strcpy(szBuf, szCached);
}

// Takes the UserDataDir value, else "Corlith 4.0" below My Documents, which is created when
// missing. When neither works the result is empty, and since an empty cache entry does not count,
// the next call tries again.
void GetUserDataDir(char* szBuf)
{
    if (FCachedDir(folders.szUserData, szBuf))
        return;
    if (!FPathsValueDir("UserDataDir", szBuf)) {
        char szDocs[256];
        szBuf[0] = 0;
        GetShellDir(ShellDir::MyDocuments, szDocs);
        if (szDocs[0]) {
            MakePath(szDocs, szUserDataName, szBuf);
            if (!szBuf[0] || !FEnsureDir(szBuf))
                szBuf[0] = 0;
        }
    }
    strcpy(folders.szUserData, szBuf);
}

// Works like GetUserDataDir but settles for less: if its own sub-folder cannot be made, the shared
// documents folder itself is used.
void GetSharedUserDataDir(char* szBuf)
{
    if (FCachedDir(folders.szSharedUserData, szBuf))
        return;
    if (!FPathsValueDir("SharedUserDataDir", szBuf)) {
        char szShared[256];
        GetShellDir(ShellDir::SharedDocuments, szShared);
        szBuf[0] = 0;
        if (szShared[0]) {
            MakePath(szShared, "Corlith 4.0 Shared", szBuf);
            if (!szBuf[0] || !FEnsureDir(szBuf))
                strcpy(szBuf, szShared);
        }
    }
    strcpy(folders.szSharedUserData, szBuf);
}

// Builds the two levels "Corlith" and "4.0" below the system's folder, one after the other, for
// instance AppData\Local\Corlith\4.0. If either cannot be made, the program folder takes its
// place, so the result is empty only before that folder is known.
void GetAppDataDir(AppDataDir dir, char* szBuf)
{
    char* szCached = folders.rgszAppData[(int)dir];
    if (FCachedDir(szCached, szBuf))
        return;
    char szBase[256], szCorlith[256];
    szBuf[0] = 0;
    if (FGetFolderPath(rgcsidlAppData[(int)dir], szBase) && szBase[0]) {
        MakePath(szBase, "Corlith", szCorlith);
        if (szCorlith[0] && FEnsureDir(szCorlith)) {
            MakePath(szCorlith, "4.0", szBuf);
            if (!szBuf[0] || !FEnsureDir(szBuf))
                szBuf[0] = 0;
        }
    }
    if (!szBuf[0])
        strcpy(szBuf, folders.szProgram);
    strcpy(szCached, szBuf);
}

void GetLocalAppDataFile(const char* szName, char* szOut)
{
    char szDir[256];
    GetAppDataDir(AppDataDir::Local, szDir);
    MakeFileInDir(szDir, szName, szOut);
}

// Prefers the system's temporary folder, then "Temp" below the user data folder, then the user
// data folder itself.
void GetTempDir(char* szBuf)
{
    if (FCachedDir(folders.szTemp, szBuf))
        return;
    char sz[256] = "";
    DWORD cch = GetTempPathUtf8(sizeof sz, sz);
    // A result of the buffer's size or more means that the path did not fit, so the buffer is not
    // used.
    if (cch == 0 || cch >= sizeof sz)
        sz[0] = 0;
    if (!sz[0] || !FDirExists(sz)) {
        if (!FUserDataSubdir("Temp", sz))
            GetUserDataDir(sz);
    }
    MakeFullPath(sz, szBuf);
    CutTrailingBackslash(szBuf);
    strcpy(folders.szTemp, szBuf);
}

// The general backup folder, whatever project is open. Both ways out refresh szProjectBackup,
// which may equal this folder or be the current project's own. The result is empty when no folder
// can be made.
void GetBackupDir(char* szBuf)
{
    if (FCachedDir(folders.szBackup, szBuf)) {
        GetProjectBackupDir(folders.szProjectBackup);
        return;
    }
    if (!FPathsValueDir("BackupDir", szBuf) && !FUserDataSubdir("Backup", szBuf))
        szBuf[0] = 0;
    strcpy(folders.szBackup, szBuf);
    GetProjectBackupDir(folders.szProjectBackup);
}

// The current project's backup folder while one is open, else the general one. With a project
// open, a folder that is unset or cannot be made gives an empty result and not the general folder.
void GetProjectBackupDir(char* szBuf)
{
    char sz[256] = "";
    if (iprojCurrent >= 0 && FProjOpen(iprojCurrent)) {
        GetProjBackupDir(iprojCurrent, sz);
        if (sz[0] && !FMakeDirPath(sz))
            sz[0] = 0;
    } else {
        // The lookup of GetBackupDir is repeated here instead of called, because GetBackupDir
        // calls this function and the two would never return.
        if (!FCachedDir(folders.szBackup, sz)) {
            if (!FPathsValueDir("BackupDir", sz) && !FUserDataSubdir("Backup", sz))
                sz[0] = 0;
            strcpy(folders.szBackup, sz);
        }
    }
    // GetBackupDir and AfterBackupMove pass the block's own field as szBuf. The copy is left out
    // then, since the last line fills that field anyway.
    if (szBuf != folders.szProjectBackup)
        strcpy(folders.szProjectBackup, sz);
    strcpy(szBuf, sz);
}

// Settings, clips and projects follow one pattern: the value under Paths, then a sub-folder of the
// user data folder, then the user data folder itself. In the last case the folder is shared with
// other files, which FOtherBlockDir detects before anything is moved or removed.
void GetSettingsDir(char* szBuf)
{
    if (FCachedDir(folders.szSettings, szBuf))
        return;
    if (!FPathsValueDir("SettingsDir", szBuf) && !FUserDataSubdir("Settings", szBuf))
        GetUserDataDir(szBuf);
    strcpy(folders.szSettings, szBuf);
}

void GetClipsDir(char* szBuf)
{
    if (FCachedDir(folders.szClips, szBuf))
        return;
    if (!FPathsValueDir("ClipsDir", szBuf) && !FUserDataSubdir("Clips", szBuf))
        GetUserDataDir(szBuf);
    strcpy(folders.szClips, szBuf);
}

void GetProjectsDir(char* szBuf)
{
    if (FCachedDir(folders.szProjects, szBuf))
        return;
    if (!FPathsValueDir("ProjectsDir", szBuf) && !FUserDataSubdir("Projects", szBuf))
        GetUserDataDir(szBuf);
    strcpy(folders.szProjects, szBuf);
}

// An explicit path from SetProjectListPath wins. Otherwise the name is built at each call and so
// follows a change of the projects folder at once.
void GetProjectListPath(char* szBuf)
{
    if (szProjectList[0]) {
        strcpy(szBuf, szProjectList);
        return;
    }
    char szDir[256];
    GetProjectsDir(szDir);
    MakeFileInDir(szDir, "project_list.cordb", szBuf);
}

// Null or an empty text goes back to the list in the projects folder.
void SetProjectListPath(const char* szPath) { Copy256(szProjectList, szPath); }

void GetLayoutFilePath(char* szBuf)
{
    char szDir[256];
    GetSettingsDir(szDir);
    MakeFileInDir(szDir, "layout.xml", szBuf);
}

void GetDefaultWorkspacePath(char* szBuf)
{
    char szDir[256];
    GetUserDataDir(szDir);
    MakeFileInDir(szDir, "global.corwork", szBuf);
}

// An empty folder name is ruled out first, so without a backup folder no path counts as being
// inside one.
bool FPathInProjectBackupDir(const char* szPath)
{
    char szDir[256];
    GetProjectBackupDir(szDir);
    return szDir[0] && FPathInDir(szDir, szPath);
}

bool FPathInProjectsDir(const char* szPath)
{
    char szDir[256];
    GetProjectsDir(szDir);
    return szDir[0] && FPathInDir(szDir, szPath);
}

// ---- Path variables ----

namespace {

enum class VarValue { Program, ProgramFiles, ProgramFilesX86, UserData, LocalAppData, RoamingAppData, SharedDocs,
                      MyDocs, Windows, Desktop, Temp, ProjData, ProjSource, ProjName };

// ExpandPathVars takes the first entry that matches. Each name has its percent signs only at the
// two ends, so none can be the beginning of another and the order is free.
const struct {
    const char* szName;
    VarValue value;
} rgvar[] = {
    {"%PROGRAM_DIR%", VarValue::Program},
    {"%PROGRAMFILES_DIR%", VarValue::ProgramFiles},
    {"%PROGRAMFILESX86_DIR%", VarValue::ProgramFilesX86},
    {"%CORLITH_USER_DIR%", VarValue::UserData},
    {"%LOCAL_APPDATA_DIR%", VarValue::LocalAppData},
    {"%APPDATA_DIR%", VarValue::RoamingAppData},
    {"%SHARED_DOCUMENTS_DIR%", VarValue::SharedDocs},
    {"%MYDOCUMENTS_DIR%", VarValue::MyDocs},
    {"%WINDOWS_DIR%", VarValue::Windows},
    {"%DESKTOP_DIR%", VarValue::Desktop},
    {"%TEMP_DIR%", VarValue::Temp},
    {"%PROJECT_DATA_DIR%", VarValue::ProjData},
    {"%PROJECT_SOURCE_DIR%", VarValue::ProjSource},
    {"%PROJECT_NAME%", VarValue::ProjName},
};

// The value of a variable; false when it has none here (a project variable without a project).
bool FVarValue(VarValue value, int32_t iproj, char* sz)
{
    switch (value) {
    case VarValue::Program: GetProgramDir(sz); break;
    case VarValue::ProgramFiles: GetShellDir(ShellDir::ProgramFiles, sz); break;
    case VarValue::ProgramFilesX86: GetShellDir(ShellDir::ProgramFilesX86, sz); break;
    case VarValue::UserData: GetUserDataDir(sz); break;
    case VarValue::LocalAppData: GetAppDataDir(AppDataDir::Local, sz); break;
    case VarValue::RoamingAppData: GetAppDataDir(AppDataDir::Roaming, sz); break;
    case VarValue::SharedDocs: GetShellDir(ShellDir::SharedDocuments, sz); break;
    case VarValue::MyDocs: GetShellDir(ShellDir::MyDocuments, sz); break;
    case VarValue::Windows: GetShellDir(ShellDir::Windows, sz); break;
    case VarValue::Desktop: GetShellDir(ShellDir::Desktop, sz); break;
    case VarValue::Temp: GetTempDir(sz); break;
    case VarValue::ProjData:
    case VarValue::ProjSource:
    case VarValue::ProjName:
        // Without an open project the variable has no value, and ExpandPathVars then leaves its
        // name in the text as written.
        if (!FProjOpen(iproj))
            return false;
        if (value == VarValue::ProjData)
            GetProjDataDir(iproj, sz);
        else if (value == VarValue::ProjSource)
            GetProjSourceDir(iproj, sz);
        else
            GetProjName(iproj, sz);
        break;
    }
    return true;
}

}  // namespace

// ---- Display names and the shell ----

namespace {

// szPath relative to szDir when inside it (the folder itself stays whole); false otherwise.
bool FRelativeToDir(const char* szDir, const char* szPath, char* szOut)
{
    // The length of the folder is also the place of the separator in szPath. With "C:\Data", 7
    // characters, the path "C:\Data\a\b.c" gives "a\b.c" from position 8. On false szOut is not
    // touched, which callers rely on.
    size_t cch = strlen(szDir);
    if (!szDir[0] || !FPathInDir(szDir, szPath) || !szPath[cch])
        return false;
    snprintf(szOut, 256, "%s", szPath + cch + 1);
    return true;
}

}  // namespace

// Rewrites szPath in place, so it must be a buffer of 256 bytes. A file in the project backup
// folder becomes its relative name with the time of its last write in brackets; for others the
// result is false and the path is unchanged.
bool FormatBackupDisplayName(char* szPath)
{
    char szDir[256], szRel[256];
    GetProjectBackupDir(szDir);
    if (!FRelativeToDir(szDir, szPath, szRel))
        return false;
    WIN32_FILE_ATTRIBUTE_DATA fad;
    WszArg wsz(szPath);
    wsz.ExtendLongPath();   // a backup named like a device is still a file
    char szWhen[128] = "";
    if (::GetFileAttributesExW(wsz.Wsz(), GetFileExInfoStandard, &fad))
        FormatFileDateTime(&fad.ftLastWriteTime, szWhen, sizeof szWhen);
    std::string sz = std::string(szRel) + " (" + szWhen + ")";
    snprintf(szPath, 256, "%s", sz.c_str());
    return true;
}

// Works in place on 256 bytes. Backups are tried first because their folder usually lies inside
// the user data folder, and the second test would otherwise show them without their time.
void GetFileDisplayName(char* szPath)
{
    if (FormatBackupDisplayName(szPath))
        return;
    char szDir[256], szRel[256];
    GetUserDataDir(szDir);
    if (FRelativeToDir(szDir, szPath, szRel))
        strcpy(szPath, szRel);
    PrettyCasePath(szPath);
}

void GetShortFileDisplayName(const char* szPath, char* szOut)
{
    snprintf(szOut, 256, "%s", szPath);
    GetFileDisplayName(szOut);
    AbbrevPath40(szOut);
}

namespace {

// Takes the getter rather than a folder, so the folder is the one valid at the time of the call. A
// path outside it is copied whole, cut to 255 characters.
void MakeRelativeToDirOf(void (*pfnGetDir)(char*), const char* szPath, char* szOut)
{
    char szDir[256];
    pfnGetDir(szDir);
    if (!FRelativeToDir(szDir, szPath, szOut))
        snprintf(szOut, 256, "%s", szPath);
}

}  // namespace

void MakeUserDataRelative(const char* szPath, char* szOut) { MakeRelativeToDirOf(GetUserDataDir, szPath, szOut); }

void MakeProjectBackupRelative(const char* szPath, char* szOut)
{
    MakeRelativeToDirOf(GetProjectBackupDir, szPath, szOut);
}

// Makes a file name out of a path, relative to the first of five folders that holds it. The user
// data folder is tried before My Documents because it lies inside it by default: "Corlith 4.0\a.c"
// below My Documents gives "a.c" and not "Corlith 4.0\a.c". A path in none of them is used whole.
void LibraryFileNameFromPath(const char* szPath, char* szOut)
{
    snprintf(szOut, 256, "%s", szPath);
    if (FAbsolutePath(szPath)) {
        char rgszDir[5][256];
        GetUserDataDir(rgszDir[0]);
        GetShellDir(ShellDir::MyDocuments, rgszDir[1]);
        GetShellDir(ShellDir::SharedDocuments, rgszDir[2]);
        GetShellDir(ShellDir::Windows, rgszDir[3]);
        GetShellDir(ShellDir::ProgramFiles, rgszDir[4]);
        for (const char* szDir : rgszDir)
            if (FRelativeToDir(szDir, szPath, szOut))
                break;
    }
    MakeValidFileName(szOut);
}

int OpenInShell(const char* szPath, bool fMinimize)
{
    HINSTANCE h = ShellExecuteUtf8(nullptr, "open", szPath, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success by a value above 32; smaller ones are error codes, which go
    // into the log.
    if ((INT_PTR)h <= 32)
        LogWarning("Unable to open \"%s\" (%d).", szPath, (int)(INT_PTR)h);
    if (fMinimize && hwndMainFrame) {
        ::Sleep(2000);
        ::ShowWindow(hwndMainFrame, SW_MINIMIZE);
    }
    return 1;
}

// The path is put between quotation marks on the command line, so one that contains such a mark is
// refused, as is an empty one. True means only that Explorer was started.
bool ShowInExplorer(const char* szPath)
{
    if (!szPath[0] || strchr(szPath, '"'))
        return false;
    std::string cmd = std::string("explorer /select,\"") + szPath + "\"";
    WszArg wsz(cmd.c_str());
    std::wstring line = wsz.Wsz();   // CreateProcess may write into its command line
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        LogWarning("Unable to start: %s", cmd.c_str());
        return false;
    }
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return true;
}

// Replaces known variables, letter case ignored, and copies everything else as it is, including
// single percent signs and unknown names. With "C:\Temp" as the temporary folder,
// "%TEMP_DIR%\a.txt" becomes "C:\Temp\a.txt". Inserted values are not searched for variables
// again. Returns szOut, or null when the result is too long.
char* ExpandPathVars(const char* szText, char* szOut, int32_t iproj)
{
    if (!szText)
        szText = "";
    char sz[256];
    size_t cch = 0;
    const char* pch = szText;
    while (*pch) {
        size_t cchTake = 1;
        const char* szValue = nullptr;
        char szVal[256];
        if (*pch == '%') {
            for (const auto& var : rgvar) {
                size_t cchName = strlen(var.szName);
                if (FEqualRgchNoCase(pch, var.szName, (int)cchName) && FVarValue(var.value, iproj, szVal)) {
                    szValue = szVal;
                    cchTake = cchName;
                    break;
                }
            }
        }
        size_t cchAdd = szValue ? strlen(szValue) : 1;
        // 255 characters and the final zero just fill the buffer. One more empties szOut and
        // raises the error instead of giving a cut path that names something else.
        if (cch + cchAdd > 255) {
            szOut[0] = 0;
            ErcSet(ercPathTooLong, szText);
            return nullptr;
        }
        memcpy(sz + cch, szValue ? szValue : pch, cchAdd);
        cch += cchAdd;
        pch += cchTake;
    }
    // The text was built in a local buffer, so szOut is written only once the whole result is
    // known to fit.
    sz[cch] = 0;
    memcpy(szOut, sz, cch + 1);
    return szOut;
}

// ---- Moving a folder ----

namespace {

// The values double as indexes of the first four folders listed in FOtherBlockDir, so both orders
// must change together.
enum class FolderKind { Settings, Backup, Clips, Projects };

bool FSameDir(const char* sz1, const char* sz2) { return _stricmp(sz1, sz2) == 0; }

// True when szDir is one of the block's folders other than the one of kind.
bool FOtherBlockDir(const char* szDir, FolderKind kind)
{
    char sz[256];
    GetProgramDir(sz);
    if (sz[0] && FSameDir(sz, szDir))
        return true;
    GetUserDataDir(sz);
    if (sz[0] && FSameDir(sz, szDir))
        return true;
    // The first four entries stand in FolderKind order, which lets the loop skip the folder being
    // moved by its index. Temp and shared data come after them and are compared for each kind.
    const char* rgsz[] = {folders.szSettings, folders.szBackup, folders.szClips, folders.szProjects,
                          folders.szTemp, folders.szSharedUserData};
    for (int i = 0; i < (int)(sizeof rgsz / sizeof rgsz[0]); ++i)
        if (i != (int)kind && rgsz[i][0] && FSameDir(rgsz[i], szDir))
            return true;
    for (const char* szApp : folders.rgszAppData)
        if (szApp[0] && FSameDir(szApp, szDir))
            return true;
    return false;
}

// Whether a file of the folder belongs to the program's files of that kind.
bool FFileOfKind(const char* szName, FolderKind kind, bool fOwnFolder)
{
    switch (kind) {
    case FolderKind::Settings: return FHasExt(szName, ".xml") || FHasExt(szName, ".cf3");
    case FolderKind::Backup: return FBackupFormName(szName);
    // Every file of a folder of its own is a clip; beside other files only clip files are.
    case FolderKind::Clips: return fOwnFolder || FHasExt(szName, ".cli");
    case FolderKind::Projects: return true;
    }
    return false;
}

// The names of the files of that kind directly in szDir ("\0"-separated); false when a path
// would not fit.
bool FListFilesOfKind(const char* szDir, const char* szDstDir, FolderKind kind, bool fOwnFolder, std::string* pnames)
{
    // 300 bytes hold a folder of 255 characters, the backslash, the star and the final zero.
    char szPattern[300];
    snprintf(szPattern, sizeof szPattern, "%s\\*", szDir);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileUtf8(szPattern, &fd);
    // Nothing found counts as success with an empty list, so the change of folder can go on.
    if (h == INVALID_HANDLE_VALUE)
        return true;
    bool fOk = true;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        if (!FFileOfKind(fd.cFileName, kind, fOwnFolder))
            continue;
        // Both full paths are checked while listing, so a name too long for either folder stops
        // the move before a single file is copied.
        if (strlen(szDir) + strlen(fd.cFileName) + 1 > 255 || strlen(szDstDir) + strlen(fd.cFileName) + 1 > 255) {
            fOk = false;
            break;
        }
        pnames->append(fd.cFileName);
        pnames->push_back('\0');
    } while (FindNextFileUtf8(h, &fd));
    FindClose(h);
    return fOk;
}

// Copies every listed file, then deletes the originals unless fCopy. A failed copy removes the
// copies it made (files that were not there before) and leaves the old folder whole.
bool FTransferFiles(const char* szSrcDir, const char* szDstDir, const std::string& names, bool fCopy)
{
    FFlushAllFns();
    std::vector<std::string> made;
    // Steps from name to name over the zero bytes: "a.xml" and "b.xml" take 6 bytes each, so ich
    // runs 0, 6 and ends at 12, the size of the string.
    for (size_t ich = 0; ich < names.size(); ich += strlen(names.c_str() + ich) + 1) {
        const char* szName = names.c_str() + ich;
        char szSrc[256], szDst[256];
        MakePath(szSrcDir, szName, szSrc);
        MakePath(szDstDir, szName, szDst);
        // Must be asked before the copy, which replaces a file of the same name. Only files new to
        // the target may be deleted when a later copy fails.
        bool fExisted = FFileExists(szDst);
        // The system's copy keeps the time stamps that backup aging and the clips read.
        if (!szSrc[0] || !szDst[0] || !CopyFileUtf8(szSrc, szDst, FALSE)) {
            for (const std::string& path : made)
                FDeleteFile(path.c_str());
            return false;
        }
        if (!fExisted)
            made.push_back(szDst);
    }
    // Originals go only after the last copy has succeeded, so no file is without a copy at any
    // point.
    if (!fCopy) {
        for (size_t ich = 0; ich < names.size(); ich += strlen(names.c_str() + ich) + 1) {
            char szSrc[256];
            MakePath(szSrcDir, names.c_str() + ich, szSrc);
            FDeleteFile(szSrc);
        }
    }
    return true;
}

// The new folder made absolute and created; false when it cannot be or is the current one.
bool FNewFolder(const char* szDir, const char* szCurrent, char* szNew)
{
    szNew[0] = 0;
    if (!szDir || !szDir[0])
        return false;
    MakeFullPath(szDir, szNew);
    CutTrailingBackslash(szNew);
    // The same folder, letter case ignored, counts as no change; otherwise files would be copied
    // onto themselves and then deleted.
    if (!szNew[0] || FSameDir(szNew, szCurrent))
        return false;
    // A missing path is created with its parents' path, while an existing one must be a folder and
    // not a file.
    if (FPathMissing(szNew) ? !FMakeDirPath(szNew) : !FIsDirectory(szNew)) {
        szNew[0] = 0;
        return false;
    }
    return true;
}

// Asks, moves the files of the kind and removes the old folder when it is then empty and no
// other folder of the block. False when the move failed (alerted) or was cancelled.
bool FMoveFolderFiles(const char* szOld, const char* szNew, FolderKind kind, const char* szQuestion,
                      const char* szFailure, bool (*pfnBeforeMove)())
{
    // Answering No is not a failure: the files stay in the old folder and the caller still
    // switches to the new one.
    if (!szOld[0] || !FDirExists(szOld) || !FAlertYesNo("%s", szQuestion))
        return true;
    // For backups and clips this closes the open documents. If that does not complete, nothing has
    // been moved yet and the change is dropped.
    if (pfnBeforeMove && !pfnBeforeMove())
        return false;
    std::string names;
    // The old folder is the kind's own when no other folder of the block has the same path. Only
    // then is each file in it taken for a clip and the emptied folder removed.
    bool fOwn = !FOtherBlockDir(szOld, kind);
    if (!FListFilesOfKind(szOld, szNew, kind, fOwn, &names) || !FTransferFiles(szOld, szNew, names, false)) {
        AlertWarning("%s", szFailure);
        return false;
    }
    if (fOwn)
        RemoveDirectoryUtf8(szOld);   // only succeeds when empty
    return true;
}

bool FCloseAllDocsForMove() { return FCloseAllFiles(false, true) != 0; }

void StorePathsValue(const char* szName, const char* szDir) { FRegSetSz(HkeyAppPaths(), szName, szDir); }

// What changing one of the user's folders involves: where it is kept, what the user is asked and
// told, what must happen before the files move and after the new folder is in place.
struct FolderMove {
    FolderKind kind;
    const char* szValue;          // the value under the Paths key
    void (*pfnGet)(char* szBuf);
    // The field of the folder block that caches this folder. It must be the one pfnGet reads, or
    // the old folder would still be handed out after the change.
    char* szField;
    const char* szQuestion;
    const char* szFailure;
    bool (*pfnBeforeMove)();
    void (*pfnAfter)(const char* szOld, const char* szNew);
};

// The common path for settings, backups and clips. Both early returns leave the registry and the
// block as they were, which is what the failure messages promise.
void SetFolderDir(const FolderMove& move, const char* szDir)
{
    char szOld[256], szNew[256];
    move.pfnGet(szOld);
    if (!FNewFolder(szDir, szOld, szNew))
        return;
    if (!FMoveFolderFiles(szOld, szNew, move.kind, move.szQuestion, move.szFailure, move.pfnBeforeMove))
        return;
    StorePathsValue(move.szValue, szNew);
    strcpy(move.szField, szNew);
    // Runs last because these callbacks read the folder through the block, which now holds the new
    // one.
    if (move.pfnAfter)
        move.pfnAfter(szOld, szNew);
}

void AfterBackupMove(const char* szOld, const char* szNew)
{
    // With no project open the project backup folder is the general one, so it has to be worked
    // out again after the move.
    GetProjectBackupDir(folders.szProjectBackup);
    NoteBackupsMoved(szOld, szNew);
}

void AfterClipsMove(const char*, const char*) { ClipsReload(); }

}  // namespace

void SetSettingsDir(const char* szDir)
{
    SetFolderDir({FolderKind::Settings, "SettingsDir", GetSettingsDir, folders.szSettings,
                  "Do you want to move your existing settings files to the new settings folder?",
                  "The settings files could not be copied.  The settings folder location has not been changed.",
                  nullptr, nullptr},
                 szDir);
}

void SetBackupDir(const char* szDir)
{
    SetFolderDir({FolderKind::Backup, "BackupDir", GetBackupDir, folders.szBackup,
                  "Do you want to move your existing backup files to the new backup folder?",
                  "The backup files could not be copied.  The backup folder location has not been changed.",
                  FCloseAllDocsForMove, AfterBackupMove},
                 szDir);
}

void SetClipsDir(const char* szDir)
{
    SetFolderDir({FolderKind::Clips, "ClipsDir", GetClipsDir, folders.szClips,
                  "Do you want to move your existing clips to the new clips folder?",
                  "The clips could not be copied.  The clips folder location has not been changed.",
                  FCloseAllDocsForMove, AfterClipsMove},
                 szDir);
}

namespace {

// Copies the tree below szSrc into szDst, leaving out szSkip (the new folder when it lies inside
// the old one); the files and folders it creates are added to *pmade, last made last.
bool FCopyTree(const char* szSrc, const char* szDst, const char* szSkip, std::vector<std::string>* pmade)
{
    // Recorded in *pmade before its contents, so that undoing the list backwards empties a folder
    // before removing it. A folder that was there already is not recorded.
    if (!FDirExists(szDst)) {
        if (!FMakeDir(szDst))
            return false;
        pmade->push_back(szDst);
    }
    char szPattern[300];
    snprintf(szPattern, sizeof szPattern, "%s\\*", szSrc);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileUtf8(szPattern, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return true;
    bool fOk = true;
    do {
        if (FDotOrDotDot(fd.cFileName))
            continue;
        char szFrom[256], szTo[256];
        MakePath(szSrc, fd.cFileName, szFrom);
        MakePath(szDst, fd.cFileName, szTo);
        if (!szFrom[0] || !szTo[0]) {
            fOk = false;
            break;
        }
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Entering the new folder when it lies inside the old one would copy the copies
            // without end. Links to other folders are not followed either.
            if (FSameDir(szFrom, szSkip) || (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            if (!FCopyTree(szFrom, szTo, szSkip, pmade)) {
                fOk = false;
                break;
            }
            continue;
        }
        // As in FTransferFiles, a file that was already there is replaced but not recorded, so
        // undoing does not delete it.
        bool fExisted = FFileExists(szTo);
        if (!CopyFileUtf8(szFrom, szTo, FALSE)) {
            fOk = false;
            break;
        }
        if (!fExisted)
            pmade->push_back(szTo);
    } while (FindNextFileUtf8(h, &fd));
    FindClose(h);
    return fOk;
}

// Rows of the project list whose project lies in szOld now name the same place in szNew.
void RewriteProjectListRows(const char* szOld, const char* szNew)
{
    Hfdb hfdb = HfdbOpenProjectsDb();
    if (!hfdb)
        return;
    uint8_t rgb[cbProjListRec];
    // Starts before the first record with -1 and ends at a negative number. Each row is written
    // back under its own record number.
    for (int32_t rn = RnNextRec(hfdb, -1, rgb, nullptr); rn >= 0; rn = RnNextRec(hfdb, rn, rgb, nullptr)) {
        ProjListRec rec;
        if (!FDecodeProjListRec(hfdb, rgb, &rec) || !FPathInDir(szOld, rec.szBasePath))
            continue;
        char szRel[256], szPath[256];
        StripBaseDir(szOld, rec.szBasePath, szRel);
        MakePath(szNew, szRel, szPath);
        if (!szRel[0] || !szPath[0])
            continue;   // would not fit: the row keeps its project where it is
        // The path field is the 256 bytes from offset 4. It is zeroed first so that no end of a
        // longer old path remains behind the new one.
        memset(rgb + 4, 0, 256);
        memcpy(rgb + 4, szPath, strlen(szPath));
        FPutRec(hfdb, rn, rgb);
    }
    CloseHfdb(hfdb);
    ErcClear();
}

}  // namespace

// Copies the whole tree instead of moving it, and removes the old one only after a second
// question. Declining the copy still changes the folder; the existing projects then stay where
// they are.
void SetProjectsDir(const char* szDir)
{
    char szOld[256], szNew[256];
    GetProjectsDir(szOld);
    if (!FNewFolder(szDir, szOld, szNew))
        return;
    char szOldList[256], szNewList[256];
    // Both list paths are needed before the switch, because GetProjectListPath follows the
    // projects folder once that has changed.
    GetProjectListPath(szOldList);
    MakePath(szNew, "project_list.cordb", szNewList);
    if (!szNewList[0])
        return;
    bool fCopied = false;
    if (FDirExists(szOld) && FAlertYesNo("%s", "Do you want to copy your existing projects to the new projects folder?")) {
        // The projects are closed and the files flushed first, so that the tree is copied in a
        // finished state.
        CloseAllProjects();
        FFlushAllFns();
        std::vector<std::string> made;
        if (!FCopyTree(szOld, szNew, szNew, &made)) {
            // Undone from last to first: files and sub-folders go before the folder that holds
            // them. An entry that cannot be deleted as a file is removed as a folder.
            for (auto it = made.rbegin(); it != made.rend(); ++it)
                if (!FDeleteFile(it->c_str()))
                    RemoveDirectoryUtf8(it->c_str());
            AlertWarning("%s", "The project files could not be copied.  The project folder location has not been "
                               "changed.");
            return;
        }
        fCopied = true;
    }
    StorePathsValue("ProjectsDir", szNew);
    strcpy(folders.szProjects, szNew);
    // Without the copy only the list itself is taken along, so the projects remain known. A list
    // that is already in the new folder is left as it is.
    if (!fCopied && FFileExists(szOldList) && !FFileExists(szNewList))
        CopyFileUtf8(szOldList, szNewList, TRUE);
    // Drops an explicit list path, so that the list of the new projects folder is used from here
    // on.
    SetProjectListPath("");
    if (fCopied
        && FAlertYesNoDefNo("%s", "The project files have been copied to the new projects folder.\n\nDo you want to "
                                  "remove the old project data files?")
        && !FOtherBlockDir(szOld, FolderKind::Projects) && !FPathInDir(szOld, szNew))
        FDeleteDirTree(szOld);
    // Without the copy the projects stay where they are, and so do their rows.
    if (fCopied)
        RewriteProjectListRows(szOld, szNew);
}

// Moves no files. It stores the new place, updates the block and tells the toolbox.
void SetUserDataDir(const char* szDir)
{
    char szOld[256], szNew[256];
    GetUserDataDir(szOld);
    if (!FNewFolder(szDir, szOld, szNew))
        return;
    StorePathsValue("UserDataDir", szNew);
    strcpy(folders.szUserData, szNew);
    SetToolboxUserDataDir(szNew);
}

bool FProjectNotRemembered() { return fProjectNotRemembered; }
void SetProjectNotRemembered(bool fOn) { fProjectNotRemembered = fOn; }

bool FPathInBackupFolder(const char* szPath)
{
    // Every window caption asks this: a path outside the folder last found needs no disk check.
    if (folders.szBackup[0] && !FPathInDir(folders.szBackup, szPath))
        return false;
    // Reached when the path seems to be inside or no folder is cached. GetBackupDir then checks
    // the disk and may find another folder, so the path is compared again.
    char szDir[256];
    GetBackupDir(szDir);
    return szDir[0] && FPathInDir(szDir, szPath);
}

// Creates the file in the temporary folder and gives its path in szPath. The result is fnNil when
// it could not be made.
Fn FnCreateTempFile(char* szPath)
{
    char szDir[256];
    GetTempDir(szDir);
    return FnCreateTemp("TFXXXXXX", nullptr, szDir, szPath);
}

// Does nothing when a swap file is already set, so it can be called again. A failure is raised
// with the folder's name.
bool FCreateSwapFile()
{
    if (FnSwap() != fnNil)
        return true;
    char szPath[256] = "";
    Fn fn = FnCreateTempFile(szPath);
    if (fn == fnNil) {
        char szDir[256];
        GetTempDir(szDir);
        ErcRaise("hubinit", __LINE__,
                 "Cannot create temporary scratch file; possibly not enough space for temporary files, or you "
                 "don't have permissions for directory: %s.",
                 szDir);
        return false;
    }
    SetFnSwap(fn);
    return true;
}

void DeleteSwapFile()
{
    Fn fn = FnSwap();
    if (fn == fnNil)
        return;
    // Forgotten before it is deleted, so FnSwap does not return a file that is being removed.
    SetFnSwap(fnNil);
    DeleteOpenFile(fn);
}

void ClearOperationErrors()
{
    ClearFileStatus();
    ErcClear();
    fOperationReported = false;
}

void SetOperationReported() { fOperationReported = true; }
bool FOperationReported() { return fOperationReported; }

// Returns 3 to recover, 4 to go on without recovery and 2 to exit. With alerts suppressed the
// answer is 3, the choice that loses nothing.
int AskRecovery()
{
    if (FAlertsSuppressed())
        return 3;
    for (;;) {
        int id = AlertBoxTitled("A previous editing session did not end normally.\n\nDo you want to attempt to recover "
                                "unsaved changes?\n\nPress 'Yes' to recover previous edits.\nPress 'No' to continue "
                                "without recovery. You cannot recover later.\nPress 'Cancel' to exit Corlith. You can "
                                "still recover later.",
                                "Corlith Recovery Alert", kalertWarnYesNoCancel, 0);
        if (id == IDYES)
            return 3;
        // Anything but Yes or No, such as closing the box, counts as Cancel and keeps recovery
        // possible later.
        if (id != IDNO)
            return 2;
        // Skipping is final and therefore asked twice. Any answer but Yes goes back to the first
        // question.
        if (AlertBox("Are you sure you want to skip recovery?\n\nPress Yes if you want to skip recovery. If you do not "
                     "recover now, you will not be able to recover changes again later.",
                     kalertYesNo, 1) == IDYES)
            return 4;
    }
}

namespace {
PfnMemoryAvail pfnMemoryAvailForTest;
int fSkipResourceCheck = -1;   // -1 until read
}  // namespace

// Also forgets the stored option, so the next check reads SkipResourceCheck again.
void SetMemoryAvailForTest(PfnMemoryAvail pfn)
{
    pfnMemoryAvailForTest = pfn;
    fSkipResourceCheck = -1;
}

// True when either the page file or the address space has less than 10485760 bytes, 10 MB, left.
// If the system cannot tell, memory is taken to be sufficient.
bool FSystemResourcesLow()
{
    if (fSkipResourceCheck < 0) {
        int32_t n = 0;
        // Read once and kept. A missing key or value counts as 0, and any number other than 0
        // turns the check off.
        fSkipResourceCheck = HkeyAppOptions() && FRegGetDecimal(HkeyAppOptions(), "SkipResourceCheck", &n) && n != 0;
    }
    if (fSkipResourceCheck)
        return false;
    uint64_t cbPage = 0, cbVirtual = 0;
    if (pfnMemoryAvailForTest) {
        pfnMemoryAvailForTest(&cbPage, &cbVirtual);
    } else {
        MEMORYSTATUSEX ms = {};
        ms.dwLength = sizeof ms;
        if (!::GlobalMemoryStatusEx(&ms))
            return false;
        cbPage = ms.ullAvailPageFile;
        cbVirtual = ms.ullAvailVirtual;
    }
    const uint64_t cbLow = 10485760;
    return cbPage < cbLow || cbVirtual < cbLow;
}
