// dlg.h: what the toolkit uses of the dialog engine so far. UI thread only.
#pragma once
#include <windows.h>

// The shared font of dialog items: the user-interface font until the engine makes its own.
HFONT HfontDlg();
