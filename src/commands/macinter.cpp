// macinter.cpp: running macro frames. None runs until the interpreter runs one.
#include "commands/macinter.h"
#include "commands/cmdhandlers.h"

bool FMacroRunningOnDoc(Doc* /*pdoc*/) { return false; }

// The interpreter's operators; two of them only ever fail when called as commands.
int MacroOpCmd(int icmd)
{
    if (icmd == 569 || icmd == 571)
        return 1;
    CmdNotAvailable(icmd);
    return 0;
}
