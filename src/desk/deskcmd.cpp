// deskcmd.cpp: the panel commands: the tab tray, the Bookmark panel, the Window List and the window tabs; the others
// are not available yet.
#include "commands/cmdhandlers.h"
#include "desk/bookpal.h"
#include "desk/traytabs.h"
#include "desk/winpal.h"
#include "desk/wintabpal.h"

namespace {
constexpr int cmdTabTray = 810, cmdWindowTabs = 736, cmdWindowTabOptions = 738;
}

int PanelCmd(int icmd)
{
    if (icmd == cmdTabTray)
        return TabTrayCmd(icmd);
    if ((icmd >= 635 && icmd <= 637) || (icmd >= 690 && icmd <= 697))
        return WinPalCmd(icmd);
    if (icmd == 108 || (icmd >= 746 && icmd <= 753) || icmd == 826 || icmd == 827 || icmd == 833 || icmd == 834)
        return BookPalCmd(icmd);
    if (icmd == cmdWindowTabs)
        return WinTabs::CmdToggle();
    if (icmd == cmdWindowTabOptions)
        return WinTabs::CmdOptions();
    return CmdNotAvailable(icmd);
}
