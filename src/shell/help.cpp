// help.cpp: the help commands and help on a command. The commands are not built yet.
#include "shell/help.h"
#include "commands/cmd.h"
#include "commands/cmdhandlers.h"
#include "toolbox/shellsvc.h"

int HelpCmd(int icmd) { return CmdNotAvailable(icmd); }

void HelpOnCmd(int icmd)
{
    // The stable name: a page does not follow a caption that changes with the state.
    char szName[256];
    CmdInfo info;
    FillCmdInfo(icmd, &info, szName, false, true);
    if (szName[0])
        HelpOnTopic(szName);
}
