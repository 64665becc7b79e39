// cmd.cpp: running a command by its index.
#include "commands/cmd.h"
#include "commands/cmdinfo.h"
#include "shell/config.h"
#include "shell/main.h"
#include "toolbox/shellsvc.h"
#include <windows.h>

namespace {

int sourceRunning;

}  // namespace

int RunCmd(int icmd, int source)
{
    if (AppRunState() != appRunNormal)
        return 1;
    // The frame's own commands.
    if (icmd == cmdExit) {
        if (hwndMainFrame)
            ::PostMessageW(hwndMainFrame, WM_CLOSE, 0, 0);
        return 0;
    }
    if (icmd == cmdExitWindows || icmd == cmdRestartWindows)
        return CmdExitOrRestartWindows(icmd, source);
    CmdInfo info;
    char szName[cchCmdNameMax + 1];
    GetCmdInfo(icmd, &info, szName);
    if (!info.kind || !info.pfnHandler)
        return 1;
    int sourceWas = sourceRunning;
    sourceRunning = source;
    info.pfnHandler();
    sourceRunning = sourceWas;
    return 0;
}

int CmdSourceRunning() { return sourceRunning; }
