// help.h: help on commands. UI thread only.
#pragma once

// Help on a command: its page, found by the command's name (nothing for an index that names none).
void HelpOnCmd(int icmd);
