// clippal.cpp: the clip panel's change counter.
#include "desk/clippal.h"

namespace {

uint32_t cClipChanges;

}  // namespace

void ClipPanelNoteChange() { ++cClipChanges; }
uint32_t ClipPanelChangeCount() { return cClipChanges; }
