// appidle.h: the shell's idle tasks and its final shutdown of the toolkit's shared objects.
// UI thread only.
#pragma once

// While the program is idle in the background: trims the font handles and the caches of pens
// and named bitmaps.
void DoIdleTasks();
// At exit: frees the screen record's objects, the named bitmaps, the font cache and the pens.
void ShutdownApp();
