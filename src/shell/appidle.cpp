// appidle.cpp: idle trimming and the final shutdown.
#include "shell/appidle.h"
#include "extras/templatemgr.h"
#include "doc/doc.h"
#include "doc/history.h"
#include "doc/workspace.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "project/project.h"
#include "project/projsync.h"
#include "shell/cmdline.h"
#include "shell/config.h"
#include "shell/confxml.h"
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
#include "search/tw.h"
#include "toolbox/fsel.h"
#include "toolbox/listbox.h"
#include "toolbox/pen.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"

namespace {

// Releases the program's shared state and lets the drawing caches be trimmed while it still runs.
// The two flags steer the end: fShutDown makes ShutdownApp a single pass, and fSuspended, which
// must be set before that call, makes it leave the recovery and swap files alone. ShutdownApp
// saves first and closes the log last, so the steps before it can still write there.
bool fSuspended, fShutDown;

}  // namespace

void TrimDrawingCaches()
{
    TrimFontCache();
    FreePenCache();
    PurgeNamedBitmaps();
}

void FreeDrawingObjects()
{
    LbFreeGlobals();
    FselTerm();
    TwFreeIcons();
    FreeScreen();
    PurgeNamedBitmaps();
    FreeFontCache();
    FreePenCache();
}

void FreeRemainingDocs()
{
    // The head is read afresh on each round, so the loop ends only because DocFree unlinks the
    // document it is given.
    while (pdocFirst)
        DocFree(pdocFirst, (pdocFirst->flags & fDocScratch) != 0);
}

void SetAppSuspended(bool fOn) { fSuspended = fOn; }
bool FAppSuspended() { return fSuspended; }

void ShutdownApp()
{
    // Tested and set before any work, so a second or nested call frees nothing twice.
    if (fShutDown)
        return;
    fShutDown = true;
    if (!fSuspended)
        CloseRecoveryFile();
    SetAppRunState(appClosing);
    SaveConfigurationIfModified();
    if (!SnippetMgr::FSaveGlobalSnippets())
        LogWarning("The global snippets could not be saved");
    LogShutdownBanner();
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

void RestartSyncTimer() { IdleSyncRecord().tickScan = IdleNow(); }

bool FBackgroundSyncStep()
{
    // A negative index means that no project is current.
    if (iprojCurrent < 0 || fSyncDeferred)
        return false;
    EnterBackgroundWork();
    // The result is kept so that the background bracket is closed before returning.
    bool fDone = FBackgroundProjectSync(&IdleSyncRecord());
    LeaveBackgroundWork();
    return fDone;
}
