// appidle.cpp: idle trimming and the final shutdown.
#include "shell/appidle.h"
#include "project/project.h"
#include "project/projsync.h"
#include "shell/config.h"
#include "toolbox/shellsvc.h"
#include "symbols/tag.h"
#include "toolbox/bmp.h"
#include "toolbox/font.h"
#include "toolbox/pen.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"

namespace {

bool fContextWindowDue, fHoverTipUp;
DWORD tickSyncChecked;
bool fSyncCheckDue = true;

}  // namespace

void DoIdleTasks()
{
    TrimFontCache();
    FreePenCache();
    PurgeNamedBitmaps();
}

void ShutdownApp()
{
    FreeScreen();
    PurgeNamedBitmaps();
    FreeFontCache();
    FreePenCache();
    SdbcFreeLookupCaches();
}

bool FBackgroundShouldYield(int level)
{
    if (level >= 2 && (FInModalState() || ::GetCapture()))
        return true;
    if (level >= 3 && fContextWindowDue)
        return true;
    return level >= 4 && fHoverTipUp;
}

void SetContextWindowDue(bool fDue) { fContextWindowDue = fDue; }
void SetHoverTipUp(bool fUp) { fHoverTipUp = fUp; }

void RestartSyncTimer()
{
    tickSyncChecked = ::GetTickCount();
    fSyncCheckDue = false;
}

bool FBackgroundSyncStep()
{
    if (iprojCurrent < 0 || fSyncDeferred)
        return false;
    DWORD msPeriod = (DWORD)ProjSyncOpts().RunEveryMinutes * 60000u;
    bool fCheck = fSyncCheckDue || (msPeriod && ::GetTickCount() - tickSyncChecked >= msPeriod);
    EnterBackgroundWork();
    bool fChecked = false;
    bool fDone = FSyncProjectInBackground(iprojCurrent, fCheck, &fChecked);
    LeaveBackgroundWork();
    // A check that was stopped is asked again at the next step.
    if (fChecked)
        RestartSyncTimer();
    return fDone;
}
