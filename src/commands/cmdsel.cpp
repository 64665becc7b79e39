// cmdsel.cpp: the movement, selection and navigation commands, and the source-link commands. None of these is built yet.
#include "commands/cmdhandlers.h"

int MoveCmd(int icmd) { return CmdNotAvailable(icmd); }
