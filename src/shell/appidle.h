// appidle.h: the shell's idle tasks and its final shutdown of the toolkit's shared objects.
// UI thread only.
#pragma once

// One idle pass: while the program runs, the command lines other instances handed over (the
// frame brought to the front first) and a step of background synchronisation; always the
// trimming of the font handles and the caches of pens and named bitmaps.
void DoIdleTasks();
// Frees the screen record's objects, the named bitmaps, the font cache and the pens.
void FreeDrawingObjects();
// Frees the documents left once nothing of the user's is open (the program's hidden ones); a
// scratch document's temporary files go with it.
void FreeRemainingDocs();
// The last step of every run, once: the recovery file goes (unless suspended), the shutdown
// banner, the remaining hidden documents and the swap file (unless suspended), the languages,
// the history, the drawing objects, the lookup caches, the open-file table, the registry keys
// and the log.
void ShutdownApp();
// Exit and Suspend: the recovery and swap files stay for the next start.
void SetAppSuspended(bool fOn);
bool FAppSuspended();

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
