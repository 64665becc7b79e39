// clippal.h: the clip panel's change counter, raised when a clip changes.
#pragma once
#include <cstdint>

void ClipPanelNoteChange();
uint32_t ClipPanelChangeCount();
