// extcmd.cpp: the compare, FTP, snippet, printing and formatter commands. Of these only the
// snippet commands are built yet.
#include "commands/cmd.h"
#include "commands/cmdhandlers.h"
#include "commands/cmdinfo.h"
#include "extras/doctemplate.h"
#include "extras/templatemgr.h"

int ExtrasCmd(int icmd)
{
    if (icmd == 794)
        return CmdExpandTextVariables(icmd);
    if (icmd >= icmdUserFirst) {
        CmdInfo info;
        FillCmdInfo(icmd, &info, nullptr, false, false);
        if (info.icmd == cmdInsertSnippetN)
            return CmdInsertSnippetN(icmd);
    }
    return CmdNotAvailable(icmd);
}
