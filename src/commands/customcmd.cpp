// customcmd.cpp: asking whether captured custom commands still run.
#include "commands/customcmd.h"
#include "commands/cmdhandlers.h"
#include "doc/doc.h"

// Decides whether a document's captured command still runs, meaning its cmdRun exists without the
// stopped bit, and resolves custom command names through an installed finder.
bool FCustomCmdRunning(const Doc* pdoc)
{
    return pdoc->cmdRun && !(pdoc->cmdRun->flags & fCmdRunStopped);
}

bool FCapturedCmdsRunning()
{
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (FCustomCmdRunning(pdoc))
            return true;
    return false;
}

int CustomCmdHandler(int icmd) { return CmdNotAvailable(icmd); }

namespace {
PfnFindCustomCmd pfnFindCustom = nullptr;
}

void SetCustomCmdFinder(PfnFindCustomCmd pfn) { pfnFindCustom = pfn; }

bool FFindCustomCmd(const char* szName, char* szFound)
{
    // Emptied first, so szFound holds "" when no finder is installed; a finder's true with an
    // empty name still gives false.
    szFound[0] = 0;
    return pfnFindCustom && pfnFindCustom(szName, szFound) && szFound[0];
}
