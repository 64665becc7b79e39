// menu.cpp: menu selections.
#include "toolbox/menu.h"

// The program installs no menu set and has no status bar yet, so no selection is one of its
// commands and there is no status text to show or clear.
void ShowMenuItemHelp(WPARAM, LPARAM) {}
