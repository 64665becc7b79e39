// macfunc.cpp: the macro language's built-in functions. None of these is built yet.
#include "commands/cmdhandlers.h"

// A built-in that is not there fails the macro.
int MacBufFunc(int icmd)
{
    CmdNotAvailable(icmd);
    return 0;
}

// A built-in that is not there fails the macro.
int MacWndFunc(int icmd)
{
    CmdNotAvailable(icmd);
    return 0;
}

// A built-in that is not there fails the macro.
int MacProjFunc(int icmd)
{
    CmdNotAvailable(icmd);
    return 0;
}

// A built-in that is not there fails the macro.
int MacStrFunc(int icmd)
{
    CmdNotAvailable(icmd);
    return 0;
}

// A built-in that is not there fails the macro.
int MacSymFunc(int icmd)
{
    CmdNotAvailable(icmd);
    return 0;
}
