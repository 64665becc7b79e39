// cmdsvc.cpp: the installed command source.
#include "toolbox/cmdsvc.h"
#include <cstdio>

namespace {
// Keeps the installed command source behind a pointer that starts at a do-nothing default, so the
// pointer handed to callers is never null.
ICommandSource srcNone;
ICommandSource* psrcCur = &srcNone;
} // namespace

ICommandSource* CommandSource() { return psrcCur; }
void SetCommandSource(ICommandSource* psrc) { psrcCur = psrc ? psrc : &srcNone; }

void ICommandSource::KeyDisplayText(KeyCode kc, char* szBuf, int cbBuf)
{
    char szName[cbKeyCodeName];
    KeyCodeName(kc, szName);
    snprintf(szBuf, (size_t)cbBuf, "%s", szName);
}
