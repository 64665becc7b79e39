// cmdsvc.cpp: the installed command source.
#include "toolbox/cmdsvc.h"

namespace {
ICommandSource srcNone;
ICommandSource* psrcCur = &srcNone;
} // namespace

ICommandSource* CommandSource() { return psrcCur; }
void SetCommandSource(ICommandSource* psrc) { psrcCur = psrc ? psrc : &srcNone; }
