// cmdinfo.cpp: the command table as the other subsystems read it.
#include "commands/cmdinfo.h"
#include <cstring>

namespace {

PfnCmdInfoSource pfnSource = nullptr;

}  // namespace

void GetCmdInfo(int icmd, CmdInfo* pinfo, char* szName)
{
    *pinfo = CmdInfo{};
    szName[0] = 0;
    if (!pfnSource)
        return;
    pfnSource(icmd, pinfo, szName);
    szName[cchCmdNameMax] = 0;   // a provider's overlong name is cut, never read past
}

void SetCmdInfoSource(PfnCmdInfoSource pfn) { pfnSource = pfn; }
PfnCmdInfoSource CmdInfoSource() { return pfnSource; }
