// dlgedit.cpp: dialog edits with history.
#include "toolbox/dlgedit.h"

// No typed string has been kept yet, so Up and Down have nothing to cycle through and the
// system procedures stay in place.
void DlgEditSubclass(HWND hwndEdit, bool fListFollows) { (void)hwndEdit, (void)fListFollows; }
void DlgComboSubclass(HWND hwndCombo, bool fListFollows) { (void)hwndCombo, (void)fListFollows; }
