// keymap.cpp: key maps.
#include "shell/keymap.h"
#include "toolbox/toolbox.h"

int32_t CmdOfKey(KeyCode)
{
    return 0;
}

void InitKeyMaps() { SetKeyMapLookup(CmdOfKey); }
