// cmdwind.cpp: the window commands. None of these is built yet.
#include "commands/cmdhandlers.h"

int WindowCmd(int icmd) { return CmdNotAvailable(icmd); }
