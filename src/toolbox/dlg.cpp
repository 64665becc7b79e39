// dlg.cpp: the dialog engine's shared item font.
#include "toolbox/dlg.h"
#include "toolbox/screen.h"

HFONT HfontDlg() { return screenInfo.hfontUi; }
