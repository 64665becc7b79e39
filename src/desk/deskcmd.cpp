// deskcmd.cpp: the panel commands. None of these is built yet.
#include "commands/cmdhandlers.h"

int PanelCmd(int icmd) { return CmdNotAvailable(icmd); }
