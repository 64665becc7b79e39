// mainloop.cpp: the program entry of corlith4: the start-up stages in their fixed order, the
// hand-over to a running instance, the second start-up phase and the main message loop.
#include "extras/doctemplate.h"
#include "extras/templatemgr.h"
#include "search/autocomp.h"
#include "commands/cmd.h"
#include "commands/cmdmisc.h"
#include "commands/macevent.h"
#include "desk/bookpal.h"
#include "desk/traytabs.h"
#include "desk/wintabpal.h"
#include "search/search.h"
#include "display/formatsym.h"
#include "doc/doc.h"
#include "doc/history.h"
#include "doc/mrk.h"
#include "doc/sysclip.h"
#include "doc/typing.h"
#include "doc/workspace.h"
#include "lang/cond.h"
#include "lang/langman.h"
#include "project/project.h"
#include "project/projfile.h"
#include "project/projset.h"
#include "project/projsync.h"
#include "shell/appidle.h"
#include "shell/appupdate.h"
#include "shell/cmdline.h"
#include "shell/config.h"
#include "shell/confxml.h"
#include "shell/cortheme.h"
#include "shell/hubinit.h"
#include "shell/idle.h"
#include "shell/keymap.h"
#include "shell/main.h"
#include "symbols/cmdtag.h"
#include "symbols/lookup.h"
#include "symbols/tag.h"
#include "symbols/ttm.h"
#include "toolbox/filesafe.h"
#include "toolbox/cmdsvc.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/keyinp.h"
#include "toolbox/listbox.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/theme.h"
#include "toolbox/toolbox.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <cstdio>
#include <cstdlib>
#include "search/smw.h"
#include <cstring>
#include <string>

namespace {

const char szRecoveryAborted[] = "Recovery Aborted";

HINSTANCE hinstApp;
bool fFirstInstance;
char szOwnSwap[256];   // the swap file this run made
bool fResetUpdate;

// ---- Stages whose owners build them elsewhere; each does what it does today ----

bool FStartupHeap()
{
    if (FHeapInit())
        return true;
    AlertBox("There is not enough memory to initialize and continue running.", kalertOk, 0);
    return false;
}

void AlertInitFailure()
{
    if (ErcGetLast() == szRecoveryAborted)
        return;
    char sz[512];
    FGetErcText(sz, sizeof sz);
    AlertWarning("Corlith cannot initialize: %s", sz);
}

void RaiseStartError(const char* szText) { ErcRaiseSz("mainloop", __LINE__, szText); }

// The swap file this run made goes when the start fails; a recovery's stays.
void DeleteOwnSwapFile()
{
    char sz[256] = "";
    if (FnSwap() != fnNil)
        GetFnPath(FnSwap(), sz);
    if (szOwnSwap[0] && FEqualSzNoCase(sz, szOwnSwap))
        DeleteSwapFile();
}

void ReleaseStartLock();

int FailureExit(bool fHandedOver)
{
    ReleaseStartLock();
    if (!fHandedOver)
        AlertInitFailure();
    // Nothing of the user's is open yet.
    FreeRemainingDocs();
    DeleteOwnSwapFile();
    LogShutdownBanner();
    CloseLogFile();
    return 0;
}

// Another run's recovery file that no running instance holds open.
bool FRecoveryFileWaiting()
{
    char szDir[256], szPattern[300];
    GetTempDir(szDir);
    snprintf(szPattern, sizeof szPattern, "%s\\*.cor_recovery", szDir);
    WIN32_FIND_DATAA fd;
    HANDLE hFind = FindFirstFileUtf8(szPattern, &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return false;
    bool fFound = false;
    do {
        char szPath[300];
        snprintf(szPath, sizeof szPath, "%s\\%s", szDir, fd.cFileName);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        HANDLE h = nullptr;
        if (FOpenNamedFileQuiet(szPath, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0, &h)) {
            ::CloseHandle(h);
            fFound = true;
        }
    } while (!fFound && FindNextFileUtf8(hFind, &fd));
    ::FindClose(hFind);
    return fFound;
}

HWND hwndOtherFrame;
BOOL CALLBACK FindOtherFrame(HWND hwnd, LPARAM)
{
    wchar_t wsz[32];
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid != ::GetCurrentProcessId() && ::GetClassNameW(hwnd, wsz, 32) && !wcscmp(wsz, wszFrameClass)) {
        hwndOtherFrame = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Hands the command line to the running instance's frame from a message-only window of this
// process (the receiver checks who sends): the frame's answer.
int HandOverToInstance(HWND hwndTo, const char* szCmdLine, bool fLog)
{
    char szDir[256] = "";
    GetCurDir(szDir);
    HWND hwndFrom = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, hinstApp, nullptr);
    if (!hwndFrom)
        return handOverNoAnswer;
    if (fLog)
        LogMsg("Sending command line: %s", szCmdLine);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwndTo, &pid);
    ::AllowSetForegroundWindow(pid);
    int answer = SendHandOver(hwndTo, hwndFrom, szDir, szCmdLine);
    ::DestroyWindow(hwndFrom);
    if (answer == handOverTaken)
        ::SetForegroundWindow(hwndTo);
    return answer;
}

// Which instance is the first is decided under one lock per user session: taken before looking
// for another frame and kept by the first until its frame takes hand-overs, so that instances
// started together find that one frame instead of each making its own.
HANDLE hStartLock;
bool fStartLockHeld;
constexpr DWORD msStartLockWait = 10000;   // a first instance stuck longer is not waited for

void TakeStartLock()
{
    if (!hStartLock) {
        wchar_t wszUser[257] = L"";
        DWORD cch = 257;
        ::GetUserNameW(wszUser, &cch);
        std::wstring wszName = std::wstring(L"Local\\Corlith4 start-up ") + wszUser;
        hStartLock = ::CreateMutexW(nullptr, FALSE, wszName.c_str());
        if (!hStartLock)
            return;
    }
    // An owner that ended without letting go leaves the lock abandoned, and so taken.
    DWORD w = ::WaitForSingleObject(hStartLock, msStartLockWait);
    fStartLockHeld = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
    if (!fStartLockHeld)
        LogWarning("Another instance is still starting; not waiting longer");
}

void ReleaseStartLock()
{
    if (fStartLockHeld)
        ::ReleaseMutex(hStartLock);
    fStartLockHeld = false;
}

enum class StartRole { first, another, handedOver };

// Looks for a running instance and hands it the command line. One that is starting or closing
// refuses for now: this one asks again until it takes the line or has gone (then this one is the
// first). The lock is kept only by a first instance.
StartRole DecideStartRole(const CmdLineArgs& args, const char* szCmdLine)
{
    constexpr int cNoAnswerMax = 3;
    // A frame that does not answer is waited for about 10 s in all: Wine does not see a hung
    // window, so each try may use its whole time-out.
    constexpr DWORD msNoAnswerMax = 10000;
    int cNoAnswer = 0;
    DWORD msNoAnswer = 0;
    for (int cTries = 0;; ++cTries) {
        TakeStartLock();
        hwndOtherFrame = nullptr;
        ::EnumWindows(FindOtherFrame, 0);
        if (!hwndOtherFrame)
            return StartRole::first;
        DWORD tickAsked = ::GetTickCount();
        int answer = args.FForwardToInstance() ? HandOverToInstance(hwndOtherFrame, szCmdLine, cTries == 0)
                                               : handOverDropped;
        ReleaseStartLock();
        if (answer == handOverTaken)
            return StartRole::handedOver;
        if (answer == handOverNoAnswer)
            msNoAnswer += ::GetTickCount() - tickAsked;
        // Not taken nor to be asked again: a start of its own, as without the other instance.
        if (answer == handOverDropped
            || (answer == handOverNoAnswer && (++cNoAnswer >= cNoAnswerMax || msNoAnswer >= msNoAnswerMax)))
            return StartRole::another;
        ::Sleep(200);
    }
}

// The Base project holds the macro and constant files shipped beside the program, so that
// lookups find their names in every project. It is made once: when the list has no row for it.
void EnsureBaseProject()
{
    char szBase[256], szRow[256];
    GetBaseProjectPath(szBase);
    CopyCut(szRow, szBase);
    if (!szBase[0] || RnProjFromPath(szRow) >= 0)
        return;
    SuppressAlerts();
    CommandSource()->StatusMsg("Creating the Base project...");
    int32_t iproj = IprojCreateProjectNamed("Base");
    if (iproj >= 0) {
        char szProg[256], szData[256];
        GetProgramDir(szProg);
        GetProjDataDir(iproj, szData);
        for (const char* szFile : {"utils.em", "stdconst.bas"}) {
            char szFrom[256], szTo[256];
            MakePath(szProg, szFile, szFrom);
            MakePath(szData, szFile, szTo);
            if (!szFrom[0] || !szTo[0] || !FFileExists(szFrom))
                continue;
            if (FFileExists(szTo) || FCopyFile(szFrom, szTo))
                FAddFileToProj(iproj, szTo);
        }
        FSyncProject(iproj, true, false, true, true, true);
        ProjRelease(iproj);
    } else {
        LogWarning("Unable to create the Base project.");
    }
    CommandSource()->StatusMsg("");
    ResumeAlerts();
    ClearOperationErrors();
}

bool FInitApplication(CmdLineArgs* pargs, int showSaved, int nCmdShow, bool* pfHandedOver)
{
    FLoadThemeLibrary();
    if (pargs->FHasOption("?")) {
        CloseLogFile();
        ::ExitProcess(0);
    }
    LoadAdvancedOptions();
    if (!FInitDiskCache(4096))
        return false;
    if (!InitCmdTable())
        return false;
    InitKeyMaps();
    static const char* const rgszReset[][2] = {{"reset-config", "Reset-config requested"},
                                              {"reset-workspace", "Reset-workspace requested"},
                                              {"reset-layout", "Reset-layout requested"},
                                              {"reset-update", "Reset-update requested"}};
    for (const auto& r : rgszReset)
        if (pargs->FHasOption(r[0]))
            LogMsg("%s", r[1]);
    ResetRequests req;
    req.fConfig = pargs->FHasOption("reset-config");
    req.fLayout = pargs->FHasOption("reset-layout");
    req.fWorkspace = pargs->FHasOption("reset-workspace");
    if (pargs->FHasOption("reset")) {
        LogMsg("Reset requested");
        if (!FRunResetDialog(&req)) {
            // Exit: the start ends without a word.
            LogMsg("Start-up ended from the Reset dialog");
            ErcSet(szRecoveryAborted);
            return false;
        }
    }
    SetResetRequests(req);
    fResetUpdate = pargs->FHasOption("reset-update");
    SetConfigResetRequested(req.fConfig);
    if (!FRegisterRebarClass())
        return false;
    // Without a tray hosts can still be minimised: they are hidden, without a tab.
    if (!TrayTabs::Create())
        LogWarning("The tab tray cannot be created.");
    if (!FInitGlobalConditions() || !FCreateBuiltinLangs())
        return false;
    InitTypeSets();
    FormatInitTypeMasks();
    // The symbol browsers' masks until the workspace brings the user's own.
    SymbolFilterReset(&symbolFilter);
    DocIdInit();
    if (!BookPal::FStartup())
        return false;
    MarkIdInit();
    // Whole-file writes of an earlier run that was killed leave temporary files: they go now.
    char szTempDir[256];
    GetTempDir(szTempDir);
    SetSafeWriteJournalDir(szTempDir);
    CSweepSafeWriteLeftovers();
    if (!FCreateSwapFile())
        return false;
    GetFnPath(FnSwap(), szOwnSwap);
    if (!HistoryInit())
        return false;
    ResetConfigurationDefaults();
    ClearMacroEvents();
    ResetWorkspaceState();
    pdocClipboard = PdocNew(nullptr);
    if (pdocClipboard) {
        DocSetPath(pdocClipboard, "Clipboard");
        pdocClipboard->flags |= fDocHidden | fDocNoSave;
    }
    PdocNewScratch("Scratch");

    SnippetVars::Init();
    if (!SnippetMgr::FInit())
        LogWarning("The snippet list cannot be made.");
    LogInitStage("project db");
    if (req.fSkipProject) {
        // The previous project stays remembered for the next start.
        LogMsg("The previous project is not opened (Reset)");
        SetProjectNotRemembered(true);
    } else if (!pargs->FHasOption("p") && !pargs->FHasOption("pc") && fFirstInstance) {
        UpdateAppTitle();
        char szProj[256];
        if (HkeyAppData() && FRegGetSz(HkeyAppData(), "CurrentProject", szProj, sizeof szProj) && szProj[0])
            FOpenProjectAsCurrent(szProj, false);
    }
    UpdateAppTitle();
    // A project opened above has loaded the configuration already when its parts follow it.
    SetConfigDirty();
    if (iprojCurrent < 0 || !FProjectPartsUsed())
        LoadConfigurationAtStart();
    InitThemes();
    LogInitStage("about");
    if (!TrayTabs::Get())
        TrayTabs::Create();
    // No layout file is read yet: the window tabs take their options as they start.
    if (WindowTabOpts().IsVisible)
        WinTabs::SetVisible(true);

    char szWork[256];
    GetDefaultWorkspacePath(szWork);
    if (iprojCurrent < 0)
        SetWorkspaceFilePath(szWork);

    // No saved layout is read yet: the toolbars start in their default layout.
    RecreateToolbars();

    int show = nCmdShow;
    if (showSaved == 1 && nCmdShow != SW_MINIMIZE && nCmdShow != SW_SHOWMINIMIZED && nCmdShow != SW_SHOWMINNOACTIVE)
        show = SW_SHOWMAXIMIZED;
    ::ShowWindow(hwndMainFrame, show);
    ::UpdateWindow(hwndMainFrame);
    FBookmarksAutoLoad();
    // No layout file is read yet: the Context window comes back from its own section's visibility.
    RestoreContextWindow();

    bool fRecover = false;
    if (AppFlags() & appfCloseAfterStart) {
        if (FRecoveryFileWaiting()) {
            CloseAllProjects();
            ErcSet(szRecoveryAborted);
            return false;
        }
    } else {
        RecoveryState state;
        fRecover = FCheckRecoveryAtStart(&state) == 1;
        if (!fRecover && state.fSkipped) {
            CloseAllProjects();
            ErcSet(szRecoveryAborted);
            return false;
        }
    }

    SetAppRunState(appRunNormal);
    ClearOperationErrors();
    if (!fRecover) {
        LogInitStage("base project");
        EnsureBaseProject();
        LogInitStage("cmd line");
        char szStart[256] = "";
        GetCurDir(szStart);
        pargs->Apply(true, szStart);
    } else if (!FRecoverAtStart()) {
        CloseAllProjects();
        ErcSet(szRecoveryAborted);
        return false;
    } else {
        // The line's files after the recovered ones: a file recovered is shown, not opened again.
        // The previous session's workspace is not: the recovery brought back its windows.
        LogInitStage("cmd line");
        char szStart[256] = "";
        GetCurDir(szStart);
        pargs->Apply(false, szStart);
    }
    LogInitStage("loading clips");
    ::UpdateWindow(hwndMainFrame);
    AllowWindowMessage(WM_DROPFILES, 1 /* MSGFLT_ADD */);
    AllowWindowMessage(0x0049 /* WM_COPYGLOBALDATA */, 1);
    ::DragAcceptFiles(hwndMainFrame, TRUE);
    if (pargs->szCommand[0])
        RunCommandOrMacroByName(pargs->szCommand);
    (void)pfHandedOver;
    return true;
}

bool FCreateAppWindow(int nCmdShow, bool* pfHandedOver)
{
    *pfHandedOver = false;
    static CmdLineArgs args;
    args.Clear();
    LogInitStage("COM begin");
    if (!FInitOle())
        return false;
    LogInitStage("COM end");
    srand(::GetTickCount());

    char szCmdLine[cbCmdLineMax];
    if (!WideCharToMultiByte(CP_UTF8, 0, ::GetCommandLineW(), -1, szCmdLine, sizeof szCmdLine, nullptr, nullptr)) {
        // A cut line would open the wrong file at the cut: none of it is used.
        szCmdLine[0] = 0;
        AlertWarning("The command line is longer than %d bytes and was ignored.", cbCmdLineMax - 1);
    }
    LogMsg("CmdLine=%s", szCmdLine);
    args.Parse(szCmdLine);

    if (args.FHasOption("restart"))
        ::Sleep(3000);
    if (args.FHasOption("ub")) {
        SetAppFlags(AppFlags() | appfCloseAfterStart);
        SuppressAlerts();
    }
    StartRole role = DecideStartRole(args, szCmdLine);
    fFirstInstance = role == StartRole::first;
    if (role == StartRole::handedOver) {
        *pfHandedOver = true;
        return false;
    }

    RECT rc;
    int showSaved = 0;
    ReadSavedFrameRect(&rc, &showSaved);
    if (!HwndCreateMainFrame(&rc)) {
        RaiseStartError("Can't create application window");
        return false;
    }
    if (!PautocompCreate(hwndMainFrame))
        LogWarning("The completion list cannot be made.");
    LogInitStage("DeskMgr");
    if (!FInitDeskMgr(hwndMainFrame, hwndMdiClient)) {
        RaiseStartError("Can't create application window");
        return false;
    }
    if (!FInitApplication(&args, showSaved, nCmdShow, pfHandedOver))
        return false;
    InitClipboardBridge();
    OpenForHandOvers();
    ReleaseStartLock();
    return true;
}

int RunMainLoop()
{
    for (;;) {
        ClearOperationErrors();
        ResetCancelKeys();
        // The interrupt test is sticky within one piece of work; each turn starts afresh.
        ClearInterrupt();
        MSG msg;
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DoIdleTasks();
            if (FCheckInterrupt() || FServerMsgPending() || DeferredMsgQueue::FRepostAll())
                continue;
            ::SetTimer(hwndMainFrame, idTimerMainLoop, 250, nullptr);
            ::WaitMessage();
            ::KillTimer(hwndMainFrame, idTimerMainLoop);
            continue;
        }
        if (FIsMouseDownMsg(msg.message) || msg.message == WM_MOUSEWHEEL || msg.message == WM_NCLBUTTONDOWN
            || msg.message == WM_NCRBUTTONDOWN || msg.message == WM_NCMBUTTONDOWN) {
            CommitTyping();
            StampInput();
        } else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN || msg.message == WM_COMMAND
                   || msg.message == WM_SYSCOMMAND) {
            StampInput();
        } else if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
            StampActivity();
        }
        HoverTipSeesMessage(&msg);
        if (msg.message == WM_MOUSEWHEEL) {
            POINT pt = {(short)LOWORD(msg.lParam), (short)HIWORD(msg.lParam)};
            HWND hwndUnder = ::WindowFromPoint(pt);
            if (hwndUnder && FWindowOfThisProcess(hwndUnder))
                msg.hwnd = hwndUnder;
        }
        if (msg.message == WM_QUIT) {
            ShutdownApp();
            return (int)msg.wParam;
        }
        if ((pautocomp && pautocomp->PreTranslate(&msg)) || FLbTipPreTranslate(&msg) || FSmwPreTranslate(&msg) ||
            deskMgr.PreTranslateMessage(&msg) || FKeyDispatch(&msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE hinst, HINSTANCE, LPSTR, int nCmdShow)
{
    hinstApp = hinst;
    if (!FErcInit(szAppTitle))
        return 0;
    LogStartupBanner();
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_COOL_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);

    LogInitStage("heap");
    if (!FStartupHeap()) {
        LogError("Can't initialize heap");
        return 0;
    }
    RestartSyncTimer();
    LogInitStage("registry 1");
    if (!FInitRegistryKeys())
        return FailureExit(false);
    LogInitStage("registry 2");
    if (!FOpenAppRegistryKeys())
        return FailureExit(false);
    InitRemoteAccessPrefs(&remoteAccessPrefs);
    LogInitStage("utils");
    if (!FInitUtils(HkeyAppOptions()))
        return 0;
    if (FSystemResourcesLow()
        && AlertBoxTitled("System resources are too low.", "Corlith", kalertWarnOkCancel, 0) != IDOK)
        return 0;
    LogInitStage("screen");
    if (!FInitScreen(HkeyAppOptions()))
        return FailureExit(false);
    LogInitStage("environment");
    if (!FInitEnvironment())
        return FailureExit(false);
    if (!FRegisterFrameClass(hinst)) {
        RaiseStartError("Window classes failed to register");
        return FailureExit(false);
    }
    bool fHandedOver = false;
    if (!FCreateAppWindow(nCmdShow, &fHandedOver))
        return FailureExit(fHandedOver);
    if (AppFlags() & appfCloseAfterStart) {
        CloseAndShutdownApp();
        return 0;
    }
    LogInitStage("AppUpdater");
    AppUpdater::FInit(fResetUpdate);
    RestartSyncTimer();
    StampInput();
    ::SetForegroundWindow(hwndMainFrame);
    RememberFrameMonitor();
    LogInitStage("main loop");
    return RunMainLoop();
}
