// keymap.cpp: key maps.
#include "shell/keymap.h"
#include "toolbox/toolbox.h"

namespace {
PfnCmdOfKey pfnBindingsForTest;
}  // namespace

int32_t CmdOfKey(KeyCode kc)
{
    return pfnBindingsForTest ? pfnBindingsForTest(kc) : 0;
}

void SetKeyBindingsForTest(PfnCmdOfKey pfn) { pfnBindingsForTest = pfn; }

void InitKeyMaps() { SetKeyMapLookup(CmdOfKey); }
