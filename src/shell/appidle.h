// appidle.h: the shell's idle tasks and its final shutdown of the toolkit's shared objects.
// UI thread only.
#pragma once

// While the program is idle in the background: trims the font handles and the caches of pens
// and named bitmaps.
void DoIdleTasks();
// At exit: frees the screen record's objects, the named bitmaps, the font cache and the pens.
void ShutdownApp();

// ---- Background synchronisation ----

// True when background work should give the processor back now: from level 2 while a modal
// state or a mouse capture is in force, from 3 while the Context Window is due, from 4 while a
// hover tip is up.
bool FBackgroundShouldYield(int level);
void SetContextWindowDue(bool fDue);
void SetHoverTipUp(bool fUp);
// The background synchronisation period starts again now.
void RestartSyncTimer();
// The idle step: the current project's stale files are synchronised a little at a time, with a
// change check once every RunEveryMinutes (and at the first step). False when the step stopped
// early or there was nothing to do; the stale bits say what is left.
bool FBackgroundSyncStep();
