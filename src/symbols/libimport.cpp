// libimport.cpp: the imported-library lists.
#include "symbols/libimport.h"
#include "commands/cmdhandlers.h"
#include "symbols/tag.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"

namespace {

Stl* stlGlobalImports;

}  // namespace

Stl* PGlobalImportedLibs() { return stlGlobalImports; }

void SetGlobalImportedLibs(Stl* stl)
{
    if (stl == stlGlobalImports)
        return;
    FreeHstl(stlGlobalImports);
    stlGlobalImports = stl;
    SdbcFlushLookupCaches();
}

void GetImportedLibProject(const Stl* stl, int i, char* szOut)
{
    szOut[0] = 0;
    if (!stl || i < 0 || i >= stl->count)
        return;
    char szLib[256];
    GetSzPairFromStl(stl, i, szLib, nullptr, szOut, nullptr);
}

int ImportExternalSymbolsCmd(int icmd) { return CmdNotAvailable(icmd); }
