// extcmd.cpp: the compare, FTP, snippet, printing and formatter commands. None of these is built yet.
#include "commands/cmdhandlers.h"

int ExtrasCmd(int icmd) { return CmdNotAvailable(icmd); }
