// appidle.h: the shell's idle trimming and its final shutdown of the toolkit's shared objects.
// The idle pass itself is in idle.h. UI thread only.
#pragma once
#include "shell/idle.h"

// The idle pass's trimming of the font handles and the caches of pens and named bitmaps.
void TrimDrawingCaches();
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

// The background synchronisation period starts again now.
void RestartSyncTimer();
// One step of the idle pass's synchronisation of the current project, in a background bracket
// (FBackgroundProjectSync with the pass's record). False when it stopped early or there was
// nothing to do; the stale bits say what is left.
bool FBackgroundSyncStep();
