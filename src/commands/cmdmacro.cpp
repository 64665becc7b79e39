// cmdmacro.cpp: Run Macro, Calculate and macros run as commands. None of these is built yet.
#include "commands/cmdhandlers.h"

int MacroCmd(int icmd) { return CmdNotAvailable(icmd); }
