// cmdpref.cpp: the preference commands. None of these is built yet.
#include "commands/cmdhandlers.h"

int PrefCmd(int icmd) { return CmdNotAvailable(icmd); }
