// main.h: the frame window (class "cor4_Frame" with its MDI client), its title, its saved
// rectangle, the close and restart paths, the start-up flags and the command lines other
// instances hand over. UI thread only.
#pragma once
#include "toolbox/rbar.h"
#include <windows.h>
#include <cstdint>
#include <string>

constexpr char szAppTitle[] = "Corlith 4.0";
extern const wchar_t wszFrameClass[];   // L"cor4_Frame"

// The start-up flags (AppFlags) are the environment stage's, in hubinit.h.

// The run states beside appRunNormal (1).
constexpr int32_t appStarting = 0;
constexpr int32_t appClosing = 2;
constexpr int32_t appRestart = 5;
bool FAppClosing();

// ---- Input clock ----
// Keys, button presses and commands stamp input and activity; mouse movement activity only.
void StampInput();
void StampActivity();
uint32_t MsSinceLastInput();
uint32_t MsSinceLastActivity();

// The log's start and end banners: a dash line, "Corlith Starting" or "Corlith Shutting Down",
// the version line, "Process ID %u", a dash line.
void LogStartupBanner();
void LogShutdownBanner();

// ---- Private messages of the frame ----
constexpr UINT msgHelpOnLastCmd = 2029;
constexpr UINT msgExternalRequest = 2065;
constexpr UINT idFirstMdiChild = 20000;   // identifiers from here are the MDI client's
constexpr UINT_PTR idTimerMainLoop = 1;

// ---- The frame ----
// Registers the toolkit's window classes the frame needs, then "cor4_Frame".
bool FRegisterFrameClass(HINSTANCE hinst);
// Creates the frame at the rectangle, hidden, with its MDI client filling the client area; sets
// hwndMainFrame and hwndMdiClient. Null, nothing left, when either is missing.
HWND HwndCreateMainFrame(const RECT* prc);
LRESULT CALLBACK FrameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Remembers the monitor the frame is on, against which display changes are compared (start-up).
void RememberFrameMonitor();
// Lays out the frame's children: the status bar, the tab tray's strip above it, the rebar, and
// the MDI client in the rest, which the desk is told as its area.
void LayoutMainFrame();
// The frame title: "(No Project) - Corlith 4.0", "%s Project - Corlith 4.0" or "%s Project [R/O]
// - Corlith 4.0"; the project name also goes to the MDI client's background.
void UpdateAppTitle();
// The title again when the window in front, its caption or its maximised state changed since (idle).
void UpdateAppTitleIfStale();

// "WindowRect" ("%d, %d, %d, %d") and "WindowShow" (0 normal, 1 maximised, 2 minimised) of the
// Data key. A readable rectangle is moved onto a visible monitor; without one (missing, not four
// numbers, a number beyond 16-bit window coordinates, empty) the primary work area inset by 30
// and show state 1: false then.
bool ReadSavedFrameRect(RECT* prc, int* pshow);
// Reads the values from the strings given (null: missing); the parsing half of the above.
bool FParseSavedFrameRect(const char* szRect, const char* szShow, RECT* prc, int* pshow);
// Stores the frame's last normal rectangle and its show state.
void StoreFrameRect();
// The last normal rectangle of the frame (refreshed on move and size).
void GetNormalFrameRect(RECT* prc);

// ---- Close and restart ----
// The close questions and the saving of what lives on: false when cancelled (AppState back to 1,
// a pending restart given up, the clipboard listener registered again).
bool FQueryCloseApp(bool fSaveFiles);
void CloseAndShutdownApp();
// Exit and Suspend (141): the close without saving ("... files will not be saved ..."); the edits
// stay for recovery, the frame goes. 2 when cancelled, 0 otherwise.
constexpr int cmdExitAndSuspend = 141;
int CmdExitAndSuspend();
// AppState 5 and the kind (0 plain, 1 reset-config, 2 reset-layout, 3 reset-workspace), then
// WM_CLOSE to the frame.
void RequestRestart(int kind);
// The arguments the restart starts the program with for a kind ("/restart ...").
const char* SzRestartArgs(int kind);

// Lets a message through the user-interface privilege filter (action 1 add, 2 remove);
// WM_COPYDATA is never let through.
void AllowWindowMessage(UINT msg, DWORD action);

// ---- Command lines from other instances ----
// The hand-over is a WM_COPYDATA of kind 0x2001 from a window of the sending instance: the
// directory and the command line, each as a 32-bit byte count and its bytes (UTF-8); a command
// line of cbCmdLineMax bytes or more is refused, as no sender makes one.
constexpr ULONG_PTR kindCommandLineHandOver = 0x2001;
std::string PackHandOver(const std::string& strDir, const std::string& strCmdLine);
bool FUnpackHandOver(const void* pv, size_t cb, std::string* pstrDir, std::string* pstrCmdLine);
// The frame's answers: taken; dropped (another program, a malformed line, or this instance is
// starting or closing: the sender then starts by itself). "Later" is a sender's wait-and-ask-again,
// which no frame answers now. SendHandOver adds "no answer" (the frame hung or went).
constexpr int handOverDropped = 0, handOverTaken = 1, handOverLater = 2, handOverNoAnswer = -1;
// Sends the directory and command line to the frame of another instance from hwndFrom (a window
// of this process): the frame's answer.
int SendHandOver(HWND hwndTo, HWND hwndFrom, const char* szDir, const char* szCmdLine);
// From the end of start-up on, the frame takes hand-overs while no close is under way.
void OpenForHandOvers();
// True when the window belongs to a process of this program file, run by this user in this logon
// session.
bool FWindowOfSameProgram(HWND hwnd);
// True when the window belongs to a process run by this user in this logon session (any program).
bool FWindowOfThisUser(HWND hwnd);
bool FHandOverPending();
// The oldest queued hand-over; false when none waits.
bool FTakeHandOver(std::string* pstrDir, std::string* pstrCmdLine);
// Applies the queued hand-overs in order; false when pfnStop (may be null) ended it early.
bool FApplyHandOvers(bool (*pfnStop)());

// ---- Frame commands ----
constexpr int cmdExit = 24;
constexpr int cmdExitWindows = 285;
constexpr int cmdRestartWindows = 286;
constexpr int cmdBrowserMode = 772;   // toggles browser mode: user files are read, not edited
// Run sources (RunCmd): menus and buttons, keys, macros, DDE and other programs.
constexpr int cmdsrcMenu = 0, cmdsrcKey = 1, cmdsrcMacro = 2, cmdsrcDde = 3;
// 285 and 286: always asks "OK to exit Windows?" in a shown box; refuses (1) while alerts are
// suppressed and when run from a macro or DDE. 0 done, 2 cancelled.
int CmdExitOrRestartWindows(int icmd, int source);
// Test seam: the system call that logs off or restarts (ExitWindowsEx when null).
typedef BOOL (*PfnExitWindows)(UINT flags, DWORD reason);
void SetExitWindowsForTest(PfnExitWindows pfn);

// ---- Command states and computed names ----
struct CmdInfo;
// CmdState bits the command masks test.
constexpr uint32_t cstDoc = 0x1, cstClipboard = 0x2, cstNoDoc = 0x4, cstProject = 0x8, cstUndo = 0x10,
                   cstPaste = 0x20, cstLowMemory = 0x40, cstTwoDocs = 0x80, cstSelection = 0x100,
                   cstRedo = 0x200, cstProjectReadOnly = 0x400, cstManyWindows = 0x800,
                   cstLinkedWindows = 0x1000, cstRecording = 0x2000, cstRecordingStored = 0x4000;
uint32_t GetCmdStateBits();
// The name a command computes at run time (256 bytes): false when it has none and keeps the
// table's. Project Settings while no project is open ("Default Project Settings...", unless
// the stable name is asked for), and a recent file's user command: its menu prefix and the
// file's path (relative to the current project's source folder, ampersands doubled), none past
// the list's end.
bool GetDynamicCmdName(int icmd, const CmdInfo* pinfo, bool fStableName, char* szName);

// ---- Low memory ----
bool FLowOnMemory();          // a low-memory error is pending, or the system resources are low
// False when memory is fine; else logs the memory report and says so (unless NoLowMemNotice).
bool FReportLowMemory();
void ReportOutOfMemory();     // the report, then "Not enough memory to complete operation."
void FreeMemoryForLowMemory();
void LogMemoryReport();

// The menus' check marks of the toggles (WM_INITMENU), each sent only when it differs from the
// last one sent; every one after ResetMenuStateCache, or when the menu set changed meanwhile.
// The number of marks sent. Panels and bars that do not exist count as not shown.
int UpdateMenuStates(HMENU hmenu);
void ResetMenuStateCache();

// The checked state of the toolbar buttons that show panels; there is no toolbar yet.
void UpdatePanelToggleButtons();
// The projects whose opening was deferred for a rebuild or a re-index (the deferred project
// questions), offered for it: command 854 (fAsk) shows the list; the idle pass (not fAsk) posts
// 854 once when there are some. Every listed project's question is settled either way.
constexpr int cmdProjectRebuildNotice = 854;
void ProjectRebuildNotice(bool fAsk);

// ---- The toolbar table and the main rebar ----
// Each band's buttons are a toolbar button table (toolbar.h): {kind 1 push, 2 check, 9 separator,
// 0 end; command; bitmap resource name}.
typedef ToolbarDef ToolbarBand;
extern const ToolbarBand ToolbarBands[];
extern const int cToolbarBands;
const char* SzToolbarBandName(int idBand);   // null when none
int IdToolbarBandOfName(const char* szName); // ignoring case; -1 when none
Rebar* PrebarMain();             // null while the frame has no toolbars
// Builds the rebar again from ToolbarBands with the layout it had (the default one the first
// time), toolbars the layout lacks appended, and shows it; RecreateMainToolbar takes the layout
// given instead (null: the default).
void RecreateToolbars();
void RecreateMainToolbar(const ToolbarLayout* playout);
void DestroyToolbars();
// The band whose show/hide command this is shown or hidden; the configuration becomes dirty.
void ToggleToolbarBand(int icmd);
bool FToolbarCmd(int icmd);      // a show/hide command of a band
// Each band's show/hide command is checked in the menus while its band shows.
void UpdateToolbarMenuChecks();
