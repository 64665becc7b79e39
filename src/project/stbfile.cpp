// stbfile.cpp: file-name tables of a folder or of a project.
#include "project/stbfile.h"
#include "project/project.h"
#include "shell/dta.h"
#include "toolbox/stb.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// The caller's filter while a spec-less scan admits only files of known document types.
PfnNameFilter pfnKnownTypeNext;

int FKnownTypeName(const char* szName)
{
    return IdoctypeOfFileName(szName) != 0 && (!pfnKnownTypeNext || pfnKnownTypeNext(szName));
}

// A stored path is relative when it names neither a drive nor a root.
bool FStoredRelative(const char* sz) { return sz[0] && sz[0] != '\\' && !ChDriveOfPath(sz); }

}  // namespace

std::string PathKeyNoCase(const char* sz)
{
    std::string s(sz);
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z')
            ch = (char)(ch - 32);
    return s;
}

HeapBlock* HstbProjFileIndex(int32_t iproj)
{
    int32_t cFiles = CFilesOfProj(iproj);
    HeapBlock* hstb = HstbNew(cFiles + 1, cFiles + 1);
    for (int32_t pos = 0; hstb && pos < cFiles; ++pos)
        if (!FAppendSzToStb(hstb, "", pos))
            FreePh(&hstb);
    return hstb;
}

HeapBlock* HstbFileListUncached(const char* szSpec, int32_t iproj, PfnNameFilter pfnFilter, bool fAddFolders)
{
    if (FProjOpen(iproj))
        return szSpec && szSpec[0] ? HstbProjFilesMatching(iproj, szSpec) : HstbProjFileIndex(iproj);
    HeapBlock* hstb = HstbNewForCount(30);
    if (!hstb)
        return nullptr;
    bool fOk = true;
    if (szSpec && szSpec[0]) {
        const char* pch = szSpec;
        char szWord[256];
        while (fOk && FScanListWord(&pch, szWord, sizeof szWord)) {
            NormalizePath(szWord);
            if (szWord[0])
                fOk = FillStbWithFiles(hstb, szWord, -1, pfnFilter, nullptr) != 0;
        }
    } else {
        pfnKnownTypeNext = pfnFilter;
        fOk = FillStbWithFiles(hstb, "*", -1, FKnownTypeName, nullptr) != 0;
        pfnKnownTypeNext = nullptr;
    }
    if (fOk && fAddFolders) {
        HeapBlock* hstbDirs = HstbSubdirsOfCurDir();
        fOk = hstbDirs && FAppendStbToStb(hstb, hstbDirs);
    }
    if (!fOk) {
        FreeH(hstb);
        return nullptr;
    }
    SortStbByName(hstb);
    RemoveAdjacentDupsStb(hstb);
    for (int i = 1; i < CStb(hstb); ++i) {
        char sz[256];
        SzOfStb(hstb, i, sz);
        if (strcmp(sz, "..") == 0) {
            for (int j = i; j > 0; --j)
                SwapStbEntries(hstb, j, j - 1);
            break;
        }
    }
    return hstb;
}

bool FGetFileListPathOf(int32_t iproj, const HeapBlock* hstb, int i, char* szOut)
{
    char szName[256];
    int32_t value;
    GetStbSzAndValue(hstb, i, szName, &value);
    if (value == -2) {
        CopyCut(szOut, szName);
        return false;
    }
    if (value < 0) {
        MakeFullPath(szName, szOut);
        return szOut[0] != 0;
    }
    return GetProjFilePathOfRec(iproj, RnFileOfProjPos(iproj, value), szOut);
}

HeapBlock* HstbSubfoldersOfProj(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return nullptr;
    HeapBlock* hstb = HstbNewForCount(16);
    if (!hstb)
        return nullptr;
    std::set<std::string> seen;
    bool fRoot = false, fOk = true;
    for (int32_t pos = 0; fOk && pos < pproj->cFiles; ++pos) {
        FileRec rec;
        if (!FReadFileRec(iproj, RnFileOfProjPos(iproj, pos), &rec) || !FStoredRelative(rec.szPath))
            continue;
        char szDir[256], szFull[256];
        SplitPath(rec.szPath, szDir, nullptr);
        if (!szDir[0]) {
            fRoot = true;
            continue;
        }
        MakePath(pproj->settings.SourceDir, szDir, szFull);
        if (szFull[0] && seen.insert(PathKeyNoCase(szFull)).second)
            fOk = FAppendSzToStb(hstb, szFull, -2) != 0;
    }
    SortStbByName(hstb);
    if (fOk && fRoot)
        fOk = FInsertSzInStb(hstb, 0, pproj->settings.SourceDir, -2) != 0;
    if (!fOk)
        FreePh(&hstb);
    return hstb;
}
