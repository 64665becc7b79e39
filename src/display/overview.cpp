// overview.cpp: the overview and scroll-bar commands. None of these is built yet.
#include "commands/cmdhandlers.h"

int OverviewCmd(int icmd) { return CmdNotAvailable(icmd); }
