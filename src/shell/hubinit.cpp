// hubinit.cpp: folders, registry keys, temporary files and the swap file.
#include "shell/hubinit.h"
#include "doc/doc.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/reg.h"
#include "toolbox/winuni.h"
#include <cstring>

namespace {

HKEY hkeyData;
bool fOperationReported;

}  // namespace

void GetTempDir(char* szBuf)
{
    char sz[256] = "";
    DWORD cch = GetTempPathUtf8(sizeof sz, sz);
    if (cch == 0 || cch >= sizeof sz)
        sz[0] = 0;
    if (!sz[0] || !FDirExists(sz)) {
        // No usable system folder: "Temp" beside the program's data.
        char szDocs[256];
        GetLogDir(szDocs);
        char szParent[256], szName[256];
        CutTrailingBackslash(szDocs);
        SplitPath(szDocs, szParent, szName);
        MakePath(szParent, "Temp", sz);
        FEnsureDir(sz);
    }
    MakeFullPath(sz, szBuf);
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
