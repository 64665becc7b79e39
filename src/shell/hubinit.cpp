// hubinit.cpp: folders, registry keys, temporary files and the swap file.
#include "shell/hubinit.h"
#include "doc/doc.h"
#include "project/project.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/reg.h"
#include "toolbox/util.h"
#include <shlobj.h>
#include "toolbox/winuni.h"
#include <cstdio>
#include <cstring>

namespace {

HKEY hkeyData;
HKEY hkeyPaths;

// A folder named by a value of the Paths key, when that names an existing folder.
bool FPathsValueDir(const char* szValue, char* szBuf)
{
    HKEY hkey = HkeyAppPaths();
    char sz[256];
    if (!hkey || !FRegGetSz(hkey, szValue, sz, sizeof sz) || !sz[0] || !FDirExists(sz))
        return false;
    CutTrailingBackslash(sz);
    MakeFullPath(sz, szBuf);
    return true;
}

// A sub-folder of the user data folder, created when missing; false when it cannot be made.
bool FUserDataSubdir(const char* szName, char* szBuf)
{
    char szData[256];
    GetUserDataDir(szData);
    if (!szData[0])
        return false;
    MakePath(szData, szName, szBuf);
    return FEnsureDir(szBuf);
}

bool fOperationReported;

// The folder block: each folder is found on first use, and again once it no longer exists.
struct FolderBlock {
    char szUserData[256];
    char szTemp[256];
    char szBackup[256];
    char szClips[256];
    char szProjects[256];
};
FolderBlock folders;
char szProjectList[256];
bool fProjectNotRemembered;

// The cached folder into szBuf; false when it must be found (again).
bool FCachedDir(const char* szCached, char* szBuf)
{
    if (!szCached[0] || !FDirExists(szCached))
        return false;
    strcpy(szBuf, szCached);
    return true;
}

}  // namespace

void ClearFolderBlock() { folders = FolderBlock{}; }

void GetUserDataDir(char* szBuf)
{
    if (FCachedDir(folders.szUserData, szBuf))
        return;
    if (!FPathsValueDir("UserDataDir", szBuf)) {
        char szDocs[256];
        szBuf[0] = 0;
        if (FGetFolderPath(CSIDL_PERSONAL, szDocs) && szDocs[0]) {
            MakePath(szDocs, "Corlith 4.0", szBuf);
            if (!FEnsureDir(szBuf))
                szBuf[0] = 0;
        }
    }
    strcpy(folders.szUserData, szBuf);
}

void GetTempDir(char* szBuf)
{
    if (FCachedDir(folders.szTemp, szBuf))
        return;
    char sz[256] = "";
    DWORD cch = GetTempPathUtf8(sizeof sz, sz);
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

void GetBackupDir(char* szBuf)
{
    if (FCachedDir(folders.szBackup, szBuf))
        return;
    if (!FPathsValueDir("BackupDir", szBuf) && !FUserDataSubdir("Backup", szBuf))
        szBuf[0] = 0;
    strcpy(folders.szBackup, szBuf);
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

void GetProjectListPath(char* szBuf)
{
    if (szProjectList[0]) {
        strcpy(szBuf, szProjectList);
        return;
    }
    char szDir[256];
    GetProjectsDir(szDir);
    MakePath(szDir, "project_list.cordb", szBuf);
}

void SetProjectListPath(const char* szPath) { snprintf(szProjectList, sizeof szProjectList, "%s", szPath ? szPath : ""); }

namespace {

// Replaces every occurrence of szVar (ignoring case) by szValue while the text stays within 255.
void ReplaceVarNoCase(char* sz, const char* szVar, const char* szValue)
{
    size_t cchVar = strlen(szVar), cchValue = strlen(szValue);
    for (char* pch = sz; (pch = const_cast<char*>(PchFindSzNoCase(szVar, pch))) != nullptr;) {
        size_t cch = strlen(sz);
        if (cch - cchVar + cchValue > 255) {
            pch += cchVar;
            continue;
        }
        memmove(pch + cchValue, pch + cchVar, strlen(pch + cchVar) + 1);
        memcpy(pch, szValue, cchValue);
        pch += cchValue;
    }
}

}  // namespace

char* ExpandPathVars(const char* szText, char* szOut, int32_t iproj)
{
    snprintf(szOut, 256, "%s", szText);
    if (!strchr(szOut, '%'))
        return szOut;
    char sz[256];
    GetUserDataDir(sz);
    ReplaceVarNoCase(szOut, "%CORLITH_USER_DIR%", sz);
    GetTempDir(sz);
    ReplaceVarNoCase(szOut, "%TEMP_DIR%", sz);
    if (FProjOpen(iproj)) {
        GetProjDataDir(iproj, sz);
        ReplaceVarNoCase(szOut, "%PROJECT_DATA_DIR%", sz);
        GetProjSourceDir(iproj, sz);
        ReplaceVarNoCase(szOut, "%PROJECT_SOURCE_DIR%", sz);
        GetProjName(iproj, sz);
        ReplaceVarNoCase(szOut, "%PROJECT_NAME%", sz);
    }
    return szOut;
}

bool FProjectNotRemembered() { return fProjectNotRemembered; }
void SetProjectNotRemembered(bool fOn) { fProjectNotRemembered = fOn; }

bool FPathInBackupFolder(const char* szPath)
{
    char szDir[256];
    GetBackupDir(szDir);
    return szDir[0] && FPathInDir(szDir, szPath);
}

Fn FnCreateTempFile(char* szPath)
{
    char szDir[256];
    GetTempDir(szDir);
    return FnCreateTemp("TFXXXXXX", nullptr, szDir, szPath);
}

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

int AskRecoverSession()
{
    if (FAlertsSuppressed())
        return 3;
    for (;;) {
        int id = AlertBox("The previous session did not end normally.  Do you want to recover the unsaved changes?",
                          kalertYesNoCancel, 0);
        if (id == IDYES)
            return 3;
        if (id != IDNO)
            return 2;
        if (AlertBox("Skip recovery and discard the unsaved changes?", kalertYesNo, 1) == IDYES)
            return 4;
    }
}
