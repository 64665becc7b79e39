// idle.cpp: the idle pass, its clock and the background project synchronisation.
#include "shell/idle.h"
#include "project/cmdproj.h"
#include "commands/cmddoc.h"
#include "commands/customcmd.h"
#include "commands/macevent.h"
#include "commands/poptools.h"
#include "commands/record.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "doc/sysclip.h"
#include "doc/typing.h"
#include "doc/workspace.h"
#include "lang/parse.h"
#include "search/tw.h"
#include "symbols/tgl.h"
#include "display/swdraw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "desk/desk.h"
#include "desk/desklay.h"
#include "extras/ftp.h"
#include "extras/print.h"
#include "project/project.h"
#include "project/projil.h"
#include "project/projsync.h"
#include "search/complete.h"
#include "search/search.h"
#include "shell/applyopts.h"
#include "shell/appupdate.h"
#include "shell/appidle.h"
#include "shell/config.h"
#include "shell/cormsg.h"
#include "shell/confxml.h"
#include "shell/hubinit.h"
#include "shell/main.h"
#include "shell/status.h"
#include "commands/cmd.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/listbox.h"
#include "toolbox/shellsvc.h"
#include "toolbox/sound.h"
#include "toolbox/util.h"
#include <string>

namespace {

DWORD (*pfnIdleClock)();
int powerForTest = -1, foregroundForTest = -1;
void (*pfnStepHook)(const char*);
const ProjectSyncOps* popsForTest;

// The stamps of the idle clock. fStarted: the main loop's start has stamped them.
bool fStarted;
DWORD tickRecovery, tickChangedOutside, tickBackupPurge, tickFtpSweep, tickHousekeeping;
bool fFtpStamped;
ProjectSyncRecord syncRecord;
bool fInBracket;

constexpr DWORD msBudget = 2000, msQuiet = 250, msTypingQuiet = 125, msBatteryWait = 30000, msFtpSweep = 900000,
                msBackupPurge = 1800000, msIdleProjects = 1800000, msMasterList = 10000,
                msUnloadHidden = 60000;

void Step(const char* sz)
{
    if (pfnStepHook)
        pfnStepHook(sz);
}

// The main loop's start stamps what starts with it; a test that resets the clock restarts them.
void StartClockOnce()
{
    if (fStarted)
        return;
    fStarted = true;
    DWORD now = IdleNow();
    tickRecovery = now;
    tickChangedOutside = 0;
    tickBackupPurge = now - (msBackupPurge + 1);   // the first purge runs at once
    fFtpStamped = false;
    tickHousekeeping = now - 1000;
    syncRecord = {now, now};
}

bool FOnMainsPower()
{
    if (powerForTest >= 0)
        return powerForTest == 1;
    SYSTEM_POWER_STATUS sps;
    // Unknown (255) counts as mains: only a machine known to run on battery stops working.
    return !::GetSystemPowerStatus(&sps) || sps.ACLineStatus != 0;
}


void OpenBracket()
{
    if (!fInBracket) {
        fInBracket = true;
        EnterBackgroundWork();
    }
}

void CloseBracket()
{
    if (fInBracket) {
        fInBracket = false;
        LeaveBackgroundWork();
    }
}

// The interrupt test of every step: a true answer ends the pass, its bracket closed first.
bool FStop()
{
    if (!FCheckInterrupt())
        return false;
    CloseBracket();
    return true;
}

bool FOverBudget(DWORD tickPassStart) { return IdleNow() - tickPassStart > msBudget; }

// Settings in seconds are compared in 64 bits: their milliseconds need not fit 32.
int64_t MsOfSeconds(int32_t seconds) { return (int64_t)MaxInt(seconds, 0) * 1000; }
bool FElapsed(DWORD tick, int64_t ms) { return (int64_t)(DWORD)(IdleNow() - tick) >= ms; }
// A stamp that makes the interval due now (as far back as the clock reaches).
DWORD TickDueNow(int64_t ms) { return IdleNow() - (DWORD)(ms > 0xFFFFFFFFll ? 0xFFFFFFFFll : ms); }

// The default project operations: the project layer's background forms.
bool FHasMasterListReal(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    return pproj && pproj->settings.UseMasterFileList;
}
bool FSyncMasterListReal(int32_t iproj) { return FSyncMasterListIfChanged(iproj, true); }
bool FAddNewFilesReal(int32_t iproj) { return FAddNewFiles(iproj, true); }
bool FScanReal(int32_t iproj) { return FCheckModifiedFiles(iproj, true, false, -1); }
bool FReparseReal(int32_t iproj) { return FReparseFiles(iproj, true, true, false); }
const ProjectSyncOps opsReal = {FHasMasterListReal, FSyncMasterListReal, FAddNewFilesReal, FScanReal, FReparseReal};
const ProjectSyncOps& SyncOps() { return popsForTest ? *popsForTest : opsReal; }

bool FDocSkippedByChecks(const Doc* pdoc) { return pdoc->flags & (fDocClip | fDocHidden | fDocScratch); }

// The frame comes to the front for a handed-over command line, also past a foreground lock.
void BringFrameToFront()
{
    if (!hwndMainFrame)
        return;
    DWORD msLock = 0;
    bool fLock = ::SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &msLock, 0);
    if (fLock)
        ::SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, (void*)(UINT_PTR)0, 0);
    if (::IsIconic(hwndMainFrame))
        ::ShowWindow(hwndMainFrame, SW_RESTORE);
    ::SetForegroundWindow(hwndMainFrame);
    if (fLock) {
        ::Sleep(100);
        ::SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, (void*)(UINT_PTR)msLock, 0);
    }
}

// A pending edit error: browse mode asks whether to leave it, any other is shown; then cleared.
void ReportPendingEditError()
{
    int code = EditErrorCode();
    if (code == ercEditBrowseMode && EditOpts().fBrowserMode) {
        BeepError();
        ClearEditError();   // cleared first: the question must never come twice for one refusal
        if (FAlertYesNoDefNo("You are in Browser Mode, so you cannot edit this file. \n\nSelect Edit > Browser Mode to "
                             "toggle the mode.\n\nDo you want to turn off Browse Mode now?"))
            RunCmd(772, cmdsrcMenu);
        return;
    }
    char szMsg[256], szDoc[256];
    snprintf(szMsg, sizeof szMsg, "%s", SzEditErrorMessage(code));
    snprintf(szDoc, sizeof szDoc, "%s", SzEditErrorDoc() ? SzEditErrorDoc() : "");
    ClearEditError();
    AlertWarning("%s\n\n%s", szMsg, szDoc);
}

// The pass while the focus is in a docking panel or a search bar: the panels' side only.
void PanelBranch()
{
    TrimDrawingCaches();
    FindBarIdleStep();
    SearchProjIdleStep();
    if (FContextWindowVisible()) {
        OpenBracket();
        ContextWindowIdleUpdate(true);
        CloseBracket();
        if (FStop())
            return;
    }
    if (FStop())
        return;
    deskMgr.IdleStep();
    if (FStop())
        return;
    RefreshWindowTabs(0, 1);
    ShowHoverTip();
}

// The timed part of the pass (after 250 ms without activity).
void TimedPart(bool fForeground, bool fAllowed)
{
    uint32_t msIdle = MsSinceLastInput();
    DWORD tickPassStart = IdleNow();
    if (msIdle > msBatteryWait && !FOnMainsPower()) {
        Step("battery wait");
        // Messages the checks set aside are not in the queue: waiting over them would hold them
        // until the next input. Put back, they are handled first and the next pass waits.
        if (DeferredMsgQueue::FRepostAll())
            return;
        ::WaitMessage();
        return;
    }
    if (msIdle > 3000) {
        if (!fFtpStamped) {
            fFtpStamped = true;
            tickFtpSweep = IdleNow();
        } else if (IdleNow() - tickFtpSweep > msFtpSweep) {
            Step("ftp sweep");
            tickFtpSweep = IdleNow();
            CloseAllFtpSessions();
        }
    }
    ClearInterrupt();
    if (!FTypingPending()) {
        Step("macro events");
        RunQueuedMacEvents(true);
    }
    if (FStop())
        return;
    Step("timed");
    OpenBracket();
    if (FStop())
        return;
    Step("find bars");
    FindBarIdleStep();
    SearchProjIdleStep();
    if (FStop())
        return;
    if (Sw* psw = PswCurrent()) {
        Step("current window");
        SwUpdate(psw);
        SwSyncSymbolPaneToCaret(psw);
        if (FStop())
            return;
    }
    if (EditOpts().UseAutoComplete && FTypingPending()) {
        Step("completion list");
        CompletionRefresh();
    }
    Step("poptools");
    PopTools::Update();
    Step("windows");
    if (SwUpdateAllIdle(FStop))
        return;
    Step("captions");
    SwUpdateChangedCaptions();
    UpdateAppTitleIfStale();
    if (FStop())
        return;
    Step("documents");
    CloseDeferredDocs(0, true);
    if (FStop())
        return;
    UnloadIdleDocs(msUnloadHidden, true);
    if (FStop())
        return;
    Step("idle projects");
    CloseIdleProjects(msIdleProjects);
    if (FStop())
        return;
    Step("flush projects");
    // A first index's held entries go in a step at a time: the flush would write them in one.
    if (!FWriteHeldIndexEntriesInSteps(FStop))
        return;
    FFlushProjectFiles();
    ClipPalIdleStep();
    if (FStop())
        return;
    if (msIdle > 500 && FAnyDocModified()
        && FElapsed(tickRecovery, MsOfSeconds(GeneralPrefs().SaveRecoveryInSeconds))) {
        Step("checkpoint");
        // A failure is stamped too: tried at every pass, a recovery file that cannot be written
        // would end each one here and nothing after this step would ever run again.
        bool fWritten = FCheckpointRecovery(false);
        tickRecovery = IdleNow();
        if (!fWritten) {
            CloseBracket();
            return;
        }
    }
    if (FStop())
        return;
    int64_t msCheck = MsOfSeconds(CSecBackgroundFileCheck());
    if (pdocCurrent && fAllowed) {
        for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
            if (FDocSkippedByChecks(pdoc) || !FElapsed(pdoc->tickReadOnlyChecked, msCheck))
                continue;
            Step("read-only");
            DocUpdateReadOnly(pdoc);
            pdoc->tickReadOnlyChecked = IdleNow();
            if (FStop())
                return;
        }
    }
    Step("status");
    StatusUpdatePos();
    if (!fForeground && FileOpts().SaveOnInactive) {
        Step("save inactive");
        SaveAllDocs(cmdSaveAllQuietly, true);
        if (FStop())
            return;
    }
    if (fAllowed) {
        Step("panels");
        ContextWindowIdleUpdate(true);
        if (FStop())
            return;
        deskMgr.IdleStep();
        if (FStop())
            return;
    }
    Step("tabs");
    RefreshWindowTabs(0, 1);
    if (msIdle > 1000)
        Step("custom commands");
    if (FStop())
        return;
    if (FOverBudget(tickPassStart)) {
        Step("over budget");
        CloseBracket();
        return;
    }
    Step("marks");
    if (FStop())
        return;
    Step("trim");
    TrimDrawingCaches();
    if (FRecordingCmds() || (msIdle > 500 && FLowOnMemory()) || !fAllowed) {
        CloseBracket();
        return;
    }
    if (fForeground && FileOpts().ShareFiles && FileOpts().ReloadFiles && FElapsed(tickChangedOutside, msCheck)) {
        Step("changed outside");
        if (!CheckDocsChangedOutside(true, true)) {
            CloseBracket();
            return;
        }
        tickChangedOutside = IdleNow();
        if (FStop())
            return;
    }
    if (msIdle > 500) {
        Step("symbols");
        // The windows' documents from the current one down: parsed where they are stale.
        bool fParsed = false;
        for (Sw* psw = PswFirst(); psw; psw = psw->pswNext) {
            Doc* pdoc = psw->pdoc;
            if (!pdoc || (pdoc->tgl && pdoc->tgl->state == tglParsed) || !pdoc->lang)
                continue;
            if (FUpdateDocSymbols(pdoc, true)) {
                fParsed = true;
                if (pdoc == pdocCurrent) {
                    StatusInvalidatePos();
                    StatusUpdatePos();
                }
            }
            if (FStop())
                return;
        }
        if (!fParsed)
            SwUpdateAll();
        if (FStop())
            return;
        Step("symbol trees");
        if (!TwRefreshAll(nullptr, true) || FStop())
            return;
        ErcClearLowMemory();
        if (FOverBudget(tickPassStart)) {
            Step("over budget");
            CloseBracket();
            return;
        }
        if (IdleNow() - tickBackupPurge > msBackupPurge) {
            Step("backup purge");
            if (FileOpts().CleanupBackup)
                FPurgeOldBackups(true);
            tickBackupPurge = IdleNow();
            if (FStop())
                return;
        }
    }
    Step("hover tip");
    ShowHoverTip();
    if (hwndMainFrame)
        LbTipAtCursor(hwndMainFrame);   // a cut row of a list under the mouse
    if (FStop())
        return;
    Sw* pswPage = PswCurrent();
    if (pswPage && pswPage->pdoc && DisplayOpts().PageNumInStatusbar) {
        Step("page layout");
        PageOfLine(pswPage->pdoc, pswPage->sel.lnFirst, true);
        if (FStop())
            return;
    }
    if (FOverBudget(tickPassStart)) {
        Step("over budget");
        CloseBracket();
        return;
    }
    if (ProjSyncOpts().RunInBackground && iprojCurrent >= 0 && !fSyncDeferred && msIdle > 2000) {
        Step("project sync");
        if (!FBackgroundProjectSync(&syncRecord)) {
            CloseBracket();
            return;
        }
    }
    Step("update check");
    AppUpdater::IdleCheck();
    if (AppFlags() & 0x1) {
        Step("heap status");
        ShowHeapStatus();
    }
    if (FStop())
        return;
    if (msIdle > 3000) {
        Step("rebuild notice");
        ProjectRebuildNotice(false);
        if (FStop())
            return;
    }
    Step("end");
    CloseBracket();
}

}  // namespace

DWORD IdleNow() { return pfnIdleClock ? pfnIdleClock() : ::GetTickCount(); }

void SetIdleClockForTest(DWORD (*pfn)())
{
    pfnIdleClock = pfn;
    fStarted = false;
}
void SetPowerStateForTest(int state) { powerForTest = state; }
void SetForegroundForTest(int state) { foregroundForTest = state; }
bool FIdleAppInForeground() { return foregroundForTest >= 0 ? foregroundForTest == 1 : FAppInForeground(); }
void SetIdleStepHookForTest(void (*pfn)(const char*)) { pfnStepHook = pfn; }
void SetProjectSyncOpsForTest(const ProjectSyncOps* pops) { popsForTest = pops; }

ProjectSyncRecord& IdleSyncRecord()
{
    StartClockOnce();
    return syncRecord;
}

bool FDrainServerMessages()
{
    // The queue's own requests are what this step takes: only input stops it.
    ServerMsg msg;
    BeginNoRequestCheck();
    bool fStopped = false;
    while (!(fStopped = FCheckInterrupt()) && FDequeueServerMsg(&msg))
        CorServerRx(msg);
    EndNoRequestCheck();
    return !fStopped;
}

void DoIdleTasks()
{
    if (AppRunState() != appRunNormal)
        return;
    StartClockOnce();
    ClearInterrupt();
    ResetTraceBuffer();
    Step("drain");
    if (!FDrainServerMessages() || FStop())
        return;
    if (Sw* psw = PswCurrent()) {
        Step("references");
        OpenBracket();
        SwHighlightRefsAtCaret(psw);
        CloseBracket();
        if (FStop())
            return;
        Step("update");
        SwUpdate(psw);
        if (FStop())
            return;
    }
    SwRefreshCommentLine(PswCurrent(), IdleNow());
    if (EditOpts().UseAutoComplete && FTypingPending() && (FCompletionListVisible() || MsSinceLastActivity() >= msTypingQuiet)) {
        Step("completion");
        OpenBracket();
        CompletionRefresh();
        CloseBracket();
    }
    Step("clipboard");
    if (WinVerMajor() >= 6)
        FPollClipboard();
    else if (::GetClipboardOwner() && !FWindowOfThisProcess(::GetClipboardOwner()) && MsSinceLastActivity() > msTypingQuiet)
        FSyncFromClipboard();
    if (MsSinceLastActivity() < msQuiet)
        return;
    Step("cursor");
    if (FStop())
        return;
    bool fForeground = FIdleAppInForeground();
    bool fAllowed = !GeneralPrefs().SleepInBackground || fForeground;
    Step("project corruption");
    if (FCheckCurrentProjectCorruption())
        return;
    if (FEditErrorPending()) {
        Step("edit error");
        ReportPendingEditError();
    }
    if (AppFlags() & 0x2) {
        Step("search statistics");
        char szStats[128];
        SearchStatsText(szStats, sizeof szStats);
        StatusInfoMsg("%s", szStats);
    }
    ClearInterrupt();
    if (FConfigDirty()) {
        Step("save configuration");
        SaveConfigurationIfModified();
    }
    SaveLayoutIfChanged();
    if (IdleNow() - tickHousekeeping >= 1000) {
        tickHousekeeping = IdleNow();
        FnIdleRemap();
    }
    UpdatePanelToggleButtons();
    if (deskMgr.FFocusInHost() || FFocusInSearchBars()) {
        Step("panel branch");
        PanelBranch();
        return;
    }
    if (FHandOverPending()) {
        Step("hand-over");
        BringFrameToFront();
        FApplyHandOvers(FStop);
        return;
    }
    if (FCapturedCmdsRunning())
        return;
    TimedPart(fForeground, fAllowed);
    CloseBracket();
}

bool FBackgroundProjectSync(ProjectSyncRecord* prec)
{
    int32_t iproj = iprojCurrent;
    if (iproj < 0)
        return false;
    const ProjectSyncOps& ops = SyncOps();
    DWORD now = IdleNow();
    if (now - prec->tickMasterList > msMasterList) {
        if (ops.pfnHasMasterList(iproj)) {
            if (!ops.pfnSyncMasterList(iproj))
                return false;
        }
        prec->tickMasterList = IdleNow();
    }
    // In 64 bits: a period of 35,792 minutes or more does not fit 32 bits, and anything past the
    // clock's 49.7 days simply never comes round.
    int64_t msPeriod = (int64_t)ProjSyncOpts().RunEveryMinutes * 60000;
    if (msPeriod < 60000)
        msPeriod = 60000;
    if ((int64_t)(DWORD)(IdleNow() - prec->tickScan) > msPeriod) {
        if (!ops.pfnHasMasterList(iproj) && ProjSyncOpts().AddNewFiles && !ops.pfnAddNewFiles(iproj))
            return false;
        if (!ops.pfnScan(iproj))
            return false;
        prec->tickScan = IdleNow();
    }
    return ops.pfnReparse(iproj);
}

void TouchDocReadOnlyChecks()
{
    DWORD tick = TickDueNow(MsOfSeconds(CSecBackgroundFileCheck()));
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (!FDocSkippedByChecks(pdoc))
            pdoc->tickReadOnlyChecked = tick;
}

void MakeChangedOutsideCheckDue()
{
    tickChangedOutside = TickDueNow(MsOfSeconds(CSecBackgroundFileCheck()));
}
