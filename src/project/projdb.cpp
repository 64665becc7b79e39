// projdb.cpp: the symbol records of open projects. No project is open until the project layer
// opens one, so there is no record file to read.
#include "project/projdb.h"
#include "project/project.h"

bool FSymRecSourceOfProj(int32_t iproj, SymRecSource* psrc)
{
    psrc->ctx = nullptr;
    psrc->pfnRead = nullptr;
    return FProjOpen(iproj) && false;
}

int32_t ProjIdOf(int32_t iproj) { return FProjOpen(iproj) ? iproj : -1; }

bool FProjFilePath(int32_t /*iproj*/, int32_t /*rnFile*/, char* szPath)
{
    szPath[0] = 0;
    return false;
}

int32_t ProjChangeCount(int32_t /*iproj*/) { return 0; }

int32_t RnFirstSymbolOfFile(int32_t /*iproj*/, int32_t /*rnFile*/) { return rnChainEnd; }
