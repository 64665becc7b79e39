// macfunc.cpp: the macro language's built-in functions. None of these is built yet.
#include "commands/cmdhandlers.h"

namespace {

// A built-in that is not there fails the macro (built-ins return non-zero for success).
int MacFuncMissing(int icmd)
{
    CmdNotAvailable(icmd);
    return 0;
}

}  // namespace

int MacBufFunc(int icmd) { return MacFuncMissing(icmd); }

int MacWndFunc(int icmd) { return MacFuncMissing(icmd); }

int MacProjFunc(int icmd) { return MacFuncMissing(icmd); }

int MacStrFunc(int icmd) { return MacFuncMissing(icmd); }

int MacSymFunc(int icmd) { return MacFuncMissing(icmd); }
