// cortheme.cpp: the visual-theme commands. None of these is built yet.
#include "commands/cmdhandlers.h"

int ThemeCmd(int icmd) { return CmdNotAvailable(icmd); }
