// appidle.cpp: idle trimming and the final shutdown.
#include "shell/appidle.h"
#include "doc/doc.h"
#include "doc/history.h"
#include "doc/workspace.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "project/project.h"
#include "project/projsync.h"
#include "shell/cmdline.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "shell/main.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/reg.h"
#include <string>
#include "toolbox/shellsvc.h"
#include "symbols/tag.h"
#include "toolbox/bmp.h"
#include "toolbox/font.h"
#include "toolbox/listbox.h"
#include "toolbox/pen.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"

namespace {

bool fContextWindowDue, fHoverTipUp;
bool fSuspended, fShutDown;
DWORD tickSyncChecked;
bool fSyncCheckDue = true;

}  // namespace

void DoIdleTasks()
{
    if (AppRunState() == appRunNormal) {
        std::string strDir, strCmdLine;
        while (FTakeHandOver(&strDir, &strCmdLine)) {
            if (hwndMainFrame) {
                if (::IsIconic(hwndMainFrame))
                    ::ShowWindow(hwndMainFrame, SW_RESTORE);
                ::SetForegroundWindow(hwndMainFrame);
            }
            HandleExternalCommandRequest(strCmdLine.c_str(), strDir.c_str());
            if (FCheckInterrupt())
                return;
        }
        FBackgroundSyncStep();
        if (FCheckInterrupt())
            return;
        if (hwndMainFrame)
            LbTipAtCursor(hwndMainFrame);
    }
    TrimFontCache();
    FreePenCache();
    PurgeNamedBitmaps();
}

void FreeDrawingObjects()
{
    LbFreeGlobals();
    FreeScreen();
    PurgeNamedBitmaps();
    FreeFontCache();
    FreePenCache();
}

void FreeRemainingDocs()
{
    while (pdocFirst)
        DocFree(pdocFirst, (pdocFirst->flags & fDocScratch) != 0);
}

void SetAppSuspended(bool fOn) { fSuspended = fOn; }
bool FAppSuspended() { return fSuspended; }

void ShutdownApp()
{
    if (fShutDown)
        return;
    fShutDown = true;
    if (!fSuspended)
        CloseRecoveryFile();
    LogShutdownBanner();
    SetAppRunState(appClosing);
    // What is left after the close are the program's own hidden documents; after Exit and
    // Suspend every document keeps its files for the recovery.
    if (!fSuspended) {
        FreeRemainingDocs();
        DeleteSwapFile();
    }
    fLangShuttingDown = true;
    DestroyLangTable();
    HistoryFree();
    FreeDrawingObjects();
    SdbcFreeLookupCaches();
    ShutdownFileTable();
    CloseAppRegistryKeys();
    RegShutdown();
    CloseLogFile();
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
