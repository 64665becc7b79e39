// cmdsearch.cpp: the search, symbol-window and relation commands. None of these is built yet.
#include "commands/cmdhandlers.h"

int SearchCmd(int icmd) { return CmdNotAvailable(icmd); }
