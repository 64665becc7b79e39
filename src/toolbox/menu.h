// menu.h: the program's menus as the window procedures see them. UI thread only.
#pragma once
#include <windows.h>

// Shows the status-bar description of the command a menu selection (WM_MENUSELECT's wParam and
// lParam) points at, or clears the status text when the selection is not a command.
void ShowMenuItemHelp(WPARAM wParam, LPARAM lParam);
