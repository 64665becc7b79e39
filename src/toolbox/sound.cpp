// sound.cpp: beeps.
#include "toolbox/sound.h"

namespace {

int cBeepsSuspended;
PfnBeepHook pfnBeepHook;

constexpr UINT beepDefault = 0xFFFFFFFF;
constexpr UINT beepError = MB_ICONHAND;
constexpr UINT beepWarning = MB_ICONEXCLAMATION;

void Play(UINT type)
{
    // Tested before the hook, so a hook is not told of muted sounds either.
    if (cBeepsSuspended > 0)
        return;
    if (pfnBeepHook)
        pfnBeepHook(type);
    else
        ::MessageBeep(type);
}

} // namespace

void SuspendBeeps() { cBeepsSuspended++; }
// The count has no floor, so each call must answer an earlier SuspendBeeps.
void ResumeBeeps() { cBeepsSuspended--; }
bool FBeepsSuspended() { return cBeepsSuspended > 0; }
void SetBeepHook(PfnBeepHook pfn) { pfnBeepHook = pfn; }

void BeepTimes(int count)
{
    // Ten beeps mean nine waits, so the calling thread is held for about 1.1 seconds at most.
    if (count > 10)
        count = 10;
    for (int i = 0; i < count; i++) {
        if (i > 0)
            ::Sleep(125);
        Play(beepDefault);
    }
}

void BeepForAlert(int kind)
{
    switch (kind) {
    case 3:
    case 4:
    case 5:
        Play(beepError);
        break;
    case 6:
    case 12:
        Play(beepWarning);
        break;
    case 11:
        // MessageBeep returns without waiting for the sound to end, so the pause keeps the two
        // apart.
        Play(beepDefault);
        ::Sleep(166);
        Play(beepWarning);
        break;
    case 13:
        Play(beepDefault);
        break;
    default:
        break;
    }
}

void BeepError() { BeepForAlert(3); }
