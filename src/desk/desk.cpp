// desk.cpp: the docking desktop's idle operations, while no panel exists.
#include "desk/desk.h"

void UpdatePanels(int /*fForce*/, int /*fStopAtInput*/) {}
void RefreshWindowTabs(int /*fForce*/, int /*fFlag*/) {}
void SaveLayoutIfChanged() {}
void ClipPalIdleStep() {}
bool FFocusInPanel() { return false; }
