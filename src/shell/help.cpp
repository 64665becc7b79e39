// help.cpp: the help commands. None of these is built yet.
#include "commands/cmdhandlers.h"

int HelpCmd(int icmd) { return CmdNotAvailable(icmd); }
