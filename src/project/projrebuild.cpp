// projrebuild.cpp: rebuild and re-index (see projrebuild.h: not built yet).
#include "project/projrebuild.h"
#include "project/projset.h"
#include "toolbox/erc.h"

bool FRebuildProject(int32_t /*iproj*/, const char* /*szBasePath*/, Hfdb /*hfdbProj*/, Hfdb /*hfdbSym*/)
{
    ErcSet(ercProjNeedsRebuild);
    return false;
}

bool FRebuildProjectMode(int32_t /*iproj*/, int /*mode*/)
{
    ErcSet(ercProjNeedsRebuild);
    return false;
}

bool FReindexProject(int32_t /*iproj*/)
{
    ErcSet(ercProjNeedsReindex);
    return false;
}
