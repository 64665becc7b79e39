// sound.h: the beeps of alerts and refused commands, with a mute counter. UI thread only.
#pragma once
#include <windows.h>

void SuspendBeeps();    // mutes until the matching ResumeBeeps (nests)
void ResumeBeeps();
bool FBeepsSuspended();
// min(count, 10) default beeps, the first at once, each further one after 125 ms; while muted
// the beeps are silent and the waits remain.
void BeepTimes(int count);
// The sound of an alert kind: 3-5 the error sound, 6 and 12 the warning sound, 11 a default beep,
// 166 ms, then the warning sound, 13 a default beep; other kinds nothing.
void BeepForAlert(int kind);
void BeepError();       // the sound of kind 3

// Test seam: with a hook set, each sound that would play goes to it (the system's MessageBeep
// type: 0xFFFFFFFF default, MB_ICONHAND error, MB_ICONEXCLAMATION warning) instead of the speaker.
typedef void (*PfnBeepHook)(UINT type);
void SetBeepHook(PfnBeepHook pfn);
