// project.cpp: the open-project table. It is empty until the project layer opens projects, so
// no index names an open project.
#include "project/project.h"

int32_t iprojCurrent = -1;

bool FProjOpen(int32_t /*iproj*/) { return false; }

void ProjRelease(int32_t /*iproj*/) {}

int32_t RnProjFile(int32_t /*iproj*/, const char* /*szPath*/) { return -1; }

Iproj* PprojOf(int32_t /*iproj*/) { return nullptr; }

bool FProjReadOnly(int32_t /*iproj*/) { return false; }

CondSet* PcondsetOfProj(int32_t /*iproj*/) { return nullptr; }

Stl* StlProjDefines(int32_t /*iproj*/) { return nullptr; }

bool FProjDataDir(int32_t /*iproj*/, char* szDir)
{
    szDir[0] = 0;
    return false;
}
