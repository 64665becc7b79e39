// appupdate.h: the update checker. No update server is asked yet: it keeps no state and starts
// no worker. UI thread only.
#pragma once

struct AppUpdater {
    // The start-up step; fReset clears the kept state first ("reset-update"). Never fails.
    static bool FInit(bool fReset);
    // The idle pass's step: the notice of a newer release, when one is known and not yet shown.
    // Nothing is ever known until a server is asked.
    static void IdleCheck();
};
