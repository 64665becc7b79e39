// project.cpp: the open-project table. The projects subsystem fills it; until then it is empty
// (tests install a stand-in), and every question about a project that is not open gets the
// answer for "no project".
#include "project/project.h"
#include "doc/doc.h"
#include "toolbox/filepath.h"
#include <cstdio>
#include <cstring>

int32_t iprojCurrent = -1;
bool fParseCaching = true;
int32_t fSyncDeferred = 0;

namespace {

constexpr int cProjMax = 50;
ProjStandIn* rgpproj[cProjMax];

ProjStandIn* Pproj(int32_t iproj) { return iproj >= 0 && iproj < cProjMax ? rgpproj[iproj] : nullptr; }

}  // namespace

void InstallProjectForTest(int32_t iproj, ProjStandIn* pproj)
{
    if (iproj >= 0 && iproj < cProjMax)
        rgpproj[iproj] = pproj;
}

bool FProjOpen(int32_t iproj) { return Pproj(iproj) != nullptr; }

void ProjRelease(int32_t /*iproj*/) {}

bool IProjFileOfPath(int32_t iproj, const char* szPath, int32_t* pi)
{
    *pi = -1;
    ProjStandIn* p = Pproj(iproj);
    if (!p || !szPath)
        return false;
    int lo = 0, hi = p->cFiles - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int cmp = _stricmp(p->rgszFiles[mid], szPath);
        if (cmp == 0) {
            *pi = mid;
            return true;
        }
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return false;
}

int32_t RnProjFile(int32_t iproj, const char* szPath)
{
    int32_t i;
    return IProjFileOfPath(iproj, szPath, &i) ? i : -1;
}

Iproj* PprojOf(int32_t /*iproj*/) { return nullptr; }

bool FProjReadOnly(int32_t iproj) { return Pproj(iproj) && Pproj(iproj)->fReadOnly; }

bool FProjLocked(int32_t iproj) { return Pproj(iproj) && Pproj(iproj)->cHolds > 0; }

bool FProjDataDir(int32_t iproj, char* szDir)
{
    szDir[0] = 0;
    ProjStandIn* p = Pproj(iproj);
    if (!p || !p->szDataDir[0])
        return false;
    snprintf(szDir, 256, "%s", p->szDataDir);
    return true;
}

void GetProjSourceDir(int32_t iproj, char* szDir)
{
    ProjStandIn* p = Pproj(iproj);
    snprintf(szDir, 256, "%s", p ? p->szSourceRoot : "");
}

bool FPathUnderProjRoot(int32_t iproj, const char* szPath)
{
    ProjStandIn* p = Pproj(iproj);
    return p && p->szSourceRoot[0] && FPathInDir(p->szSourceRoot, szPath);
}

bool FProjFolderPackages(int32_t iproj)
{
    ProjStandIn* p = Pproj(iproj);
    return p && p->fFolderPackages != 0;
}

void MakeProjRelativePath(int32_t iproj, char* szPath)
{
    ProjStandIn* p = Pproj(iproj);
    if (!p || !p->szSourceRoot[0])
        return;
    char szRel[256];
    MakeRelativePath(p->szSourceRoot, szPath, szRel);
    if (szRel[0])
        strcpy(szPath, szRel);
}

bool FGetProjCachePath(int32_t iproj, const char* szSource, char* szOut)
{
    szOut[0] = 0;
    ProjStandIn* p = Pproj(iproj);
    if (!p || !p->szCacheDir[0] || strcmp(p->szCacheDir, "!") == 0)
        return false;
    char szRel[256];
    snprintf(szRel, sizeof szRel, "%s", szSource);
    MakeProjRelativePath(iproj, szRel);
    MakeValidFileName(szRel);
    if (strlen(szRel) + 6 >= sizeof szRel)
        return false;
    strcat(szRel, ".corsc");
    MakePath(p->szCacheDir, szRel, szOut);
    return szOut[0] != 0;
}

uint32_t GrfProjFile(int32_t iproj, int32_t iFile)
{
    ProjStandIn* p = Pproj(iproj);
    return p && iFile >= 0 && iFile < p->cFiles ? p->rggrfFile[iFile] : 0;
}

void ProjSetFileFlags(int32_t iproj, int32_t iFile, uint32_t grf)
{
    ProjStandIn* p = Pproj(iproj);
    if (p && iFile >= 0 && iFile < p->cFiles)
        p->rggrfFile[iFile] |= grf;
}

void ProjMarkFile(int32_t iproj, Doc* pdoc, int a, int b, int c)
{
    ProjStandIn* p = Pproj(iproj);
    if (!p || !pdoc || pdoc->fnBacking == fnNil)
        return;
    char szPath[256];
    GetDocPath(pdoc, szPath);
    int32_t i;
    if (!IProjFileOfPath(iproj, szPath, &i))
        return;
    const int rgbit[3] = {25, 24, 26};
    const int rgval[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        if (rgval[k] == -1)
            continue;
        uint32_t bit = 1u << rgbit[k];
        p->rggrfFile[i] = rgval[k] ? p->rggrfFile[i] | bit : p->rggrfFile[i] & ~bit;
    }
}

bool FProjFileStale(int32_t iproj, Doc* pdoc, bool /*fCheckStamp*/)
{
    if (!Pproj(iproj) || !pdoc || pdoc->fnBacking == fnNil)
        return false;
    char szPath[256];
    GetDocPath(pdoc, szPath);
    int32_t i;
    return IProjFileOfPath(iproj, szPath, &i) && (GrfProjFile(iproj, i) & (1u << 25));
}

bool SetProjNeedsSync(int32_t iproj, bool f)
{
    ProjStandIn* p = Pproj(iproj);
    if (!p || p->cHolds > 0)
        return false;
    p->fNeedsSync = f;
    return true;
}

bool FProjNeedsSync(int32_t iproj) { return Pproj(iproj) && Pproj(iproj)->fNeedsSync; }

int ProjVirtualSwitch(int32_t iproj) { return Pproj(iproj) ? Pproj(iproj)->fVirtual : 0; }

void ProjNoteSavedPath(int32_t iproj, const char* szPath)
{
    int32_t i;
    if (IProjFileOfPath(iproj, szPath, &i))
        SetProjNeedsSync(iproj, true);
}

// Adding files is the project layer's own work (new file records); a stand-in cannot grow.
int32_t ProjAddDocFile(int32_t /*iproj*/, Doc* /*pdoc*/) { return -1; }

void ProjRenameDocFile(Doc* pdoc, const char* /*szNewPath*/)
{
    if (pdoc->iproj >= 0)
        SetProjNeedsSync(pdoc->iproj, true);
}

// Synchronisation writes the project's symbol records, which only the project layer has.
int DocSyncInProject(int32_t iproj, Doc* pdoc)
{
    if (iproj < 0)
        return 0;
    ProjMarkFile(iproj, pdoc, 0, -1, -1);
    return 1;
}

void GetProjName(int32_t /*iproj*/, char* szBuf) { szBuf[0] = 0; }

int FOpenProjectAsCurrent(const char* /*szName*/, uint32_t /*flags*/) { return -1; }

CondSet* PcondsetOfProj(int32_t /*iproj*/) { return nullptr; }

Stl* StlProjDefines(int32_t /*iproj*/) { return nullptr; }
