// keymap.h: the key maps: which command a key code runs. UI thread only.
// No key map is loaded yet: every key answers 0 (not bound).
#pragma once
#include <cstdint>
#include "toolbox/keyinp.h"
#include "toolbox/toolbox.h"

// The command index bound to the key in the current key map; 0 when the key is not bound.
int32_t CmdOfKey(KeyCode kc);
// Makes the key maps known to the toolbox (its edit-control key translation asks CmdOfKey).
void InitKeyMaps();
// Test seam: the bindings CmdOfKey answers from until key maps are loaded (null: none).
void SetKeyBindingsForTest(PfnCmdOfKey pfn);
