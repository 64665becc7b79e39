// cmd.h: running a command by its index. UI thread only.
// Only the table's handlers exist yet: no command states, masks, recording or queue.
#pragma once
#include <cstdint>

// Runs the command icmd from the source (0 menus and buttons, 1 keys, 2 macros, 3 DDE): 0 done,
// 1 failed (no such command, or one without a handler). Nothing runs unless the program is
// running (AppState 1).
int RunCmd(int icmd, int source);
// The source of the command running now (0 when none runs).
int CmdSourceRunning();
