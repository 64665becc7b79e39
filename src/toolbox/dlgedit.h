// dlgedit.h: dialog edits and editable combos with the shared history of typed strings.
// UI thread only.
#pragma once
#include <windows.h>

// Gives a dialog edit the history behaviour, or the list-follower behaviour when a list item
// follows it. While the history is empty the edit keeps its system behaviour.
void DlgEditSubclass(HWND hwndEdit, bool fListFollows);
// The same for an editable combo (its inner edit follows the list).
void DlgComboSubclass(HWND hwndCombo, bool fListFollows);
