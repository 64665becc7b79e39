// cmdinfo.cpp: the command table as the other subsystems read it.
#include "commands/cmdinfo.h"
#include <cstring>

namespace {

PfnCmdInfoSource pfnSource = nullptr;

}  // namespace

void GetCmdInfo(int icmd, CmdInfo* pinfo, char* szName)
{
    pinfo->kind = 0;
    pinfo->pfnHandler = nullptr;
    szName[0] = 0;
    if (icmd < icmdFirst || icmd > icmdLast || !pfnSource)
        return;
    pfnSource(icmd, pinfo, szName);
    szName[cchCmdNameMax] = 0;   // a provider's overlong name is cut, never read past
}

void SetCmdInfoSource(PfnCmdInfoSource pfn) { pfnSource = pfn; }
