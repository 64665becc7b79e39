// cmdlang.cpp: the File Type Options and language commands. None of these is built yet.
#include "commands/cmdhandlers.h"

int FileTypeCmd(int icmd) { return CmdNotAvailable(icmd); }

int LangCmd(int icmd) { return CmdNotAvailable(icmd); }
