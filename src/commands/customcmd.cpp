// customcmd.cpp: asking whether captured custom commands still run.
#include "commands/customcmd.h"
#include "doc/doc.h"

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
