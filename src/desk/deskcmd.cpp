// deskcmd.cpp: the panel commands. Only "Tab Tray" is built so far; the others are not available.
#include "commands/cmdhandlers.h"
#include "desk/traytabs.h"

namespace {
constexpr int cmdTabTray = 810;
}

int PanelCmd(int icmd)
{
    if (icmd == cmdTabTray)
        return TabTrayCmd(icmd);
    return CmdNotAvailable(icmd);
}
