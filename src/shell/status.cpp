// status.cpp: the status bar commands. None of these is built yet.
#include "commands/cmdhandlers.h"

int StatusCmd(int icmd) { return CmdNotAvailable(icmd); }
