// cmdconf.cpp: the key and menu assignment commands and the display toggles. None of these is built yet.
#include "commands/cmdhandlers.h"

int AssignCmd(int icmd) { return CmdNotAvailable(icmd); }
