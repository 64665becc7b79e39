// cmdsmw.h: the commands of the symbol windows: showing, activating, sorting and configuring
// them, and selecting, cutting, copying, pasting and duplicating the whole definitions of the
// rows selected in the current source window's pane. UI thread only.
#pragma once
#include <vector>

struct Sw;

// Whether the command is one of the symbol windows' (290, 291, 316-318, 329, 363-367, 445).
bool FSymbolWindowCmd(int icmd);
// The command handler: 0 done, 1 failed (after a beep), 2 cancelled or not possible.
int  SymbolWindowCmd(int icmd);
// Hides a shown pane (1), or shows one with the options' flags, type set and width and rebuilds
// its list interruptibly (1; 0 when it cannot be made).
int  SwToggleSymbolWindow(Sw* psw);
// Every window the user has not toggled gets its pane as its document type now says.
void SwSymbolPanesFollowDocTypes();
// The symbols of rows first..last selected in the window, widened to whole lines from the first
// symbol's start to the last one's end; 0 without a pane, a row or a valid list.
int  SmwSelectRows(Sw* psw, int rowFirst, int rowLast);
// first and last -1; true when rows is not empty and each row follows the one before (first and
// last then span the run).
bool FRowsContiguous(const std::vector<int>& rows, int* pfirst, int* plast);
// "Symbol Window Options": 0 on OK, 2 on Cancel (the options as before the dialog).
int  SymbolWindowOptionsDlg();
