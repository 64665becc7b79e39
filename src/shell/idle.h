// idle.h: the idle scheduler: one pass of background work each time the main loop finds the
// queue empty, cut short by any input; the hover tips shown from it; the background project
// synchronisation. UI thread only.
//
// Tick stamps are 32-bit milliseconds compared by unsigned subtraction, so a tick count that
// wraps changes nothing.
#pragma once
#include <windows.h>
#include <cstdint>

// Milliseconds of the idle clock (the tick count unless a test sets its own).
DWORD IdleNow();

// One idle pass.
void DoIdleTasks();
// Takes the queued requests of other programs one at a time; false when stopped by input.
bool FDrainServerMessages();

// ---- Background project synchronisation ----
struct ProjectSyncRecord {
    DWORD tickScan;         // last change scan of the project's files
    DWORD tickMasterList;   // last master-list check
};
// The record the idle pass uses; both stamps start with the main loop.
ProjectSyncRecord& IdleSyncRecord();
// Master list every 10 s, the change scan every max(RunEveryMinutes, 1) minutes, then a step of
// the re-parse. False when interrupted or a step failed.
bool FBackgroundProjectSync(ProjectSyncRecord* prec);
// True when background work should pause: from level 2 while a modal state, a mouse capture or a
// busy symbol-window pane is in force; above 2 while the Context Window works; above 3 while a
// hover tip is due.
bool FBackgroundShouldYield(int level);
void SetContextWindowDue(bool fDue);

// ---- Hover tips ----
void ShowHoverTip();
void CloseHoverTip();    // destroys a shown tip and stamps the hover check
bool FHoverTipDue();
HWND HwndHoverTip();     // the tip shown, null when none
// The main loop shows every message it takes: input (keys, clicks, the wheel, commands), activation
// and a mouse movement out of the hover rectangle close a shown tip.
void HoverTipSeesMessage(const MSG* pmsg);
const char* SzHoverTipText();   // the text of the last tip shown
// FAppInForeground, or the test's answer.
bool FIdleAppInForeground();

// Makes every document's read-only check due (clip, hidden and scratch documents skipped), and
// the changed-outside check; both when the frame is activated.
void TouchDocReadOnlyChecks();
void MakeChangedOutsideCheckDue();

// ---- Test seams ----
// The idle clock (null: the tick count again). The main loop's input stamps read it too.
void SetIdleClockForTest(DWORD (*pfn)());
// Power: -1 the system's answer, 0 on battery, 1 on mains.
void SetPowerStateForTest(int state);
// Foreground: -1 the system's answer, 0 in the background, 1 in the foreground.
void SetForegroundForTest(int state);
// Called with the step's name just before each step does its work (null: none).
void SetIdleStepHookForTest(void (*pfn)(const char* szStep));
// The project operations of the synchronisation.
struct ProjectSyncOps {
    bool (*pfnHasMasterList)(int32_t iproj);
    bool (*pfnSyncMasterList)(int32_t iproj);
    bool (*pfnAddNewFiles)(int32_t iproj);
    bool (*pfnScan)(int32_t iproj);
    bool (*pfnReparse)(int32_t iproj);
};
void SetProjectSyncOpsForTest(const ProjectSyncOps* pops);   // null: the project layer's own
// The hit test of a source window at a client point: false when the window is none. *pzone: 1
// text, 2 and 7 the margin's selection zones, 3 a source-link mark, 5 a bookmark mark; *pln the
// line.
typedef bool (*PfnHoverHitTest)(HWND hwnd, POINT pt, int* pzone, int32_t* pln, int* pich);
void SetHoverHitTestForTest(PfnHoverHitTest pfn);
// A source-link mark's target for the tip: false when the line has none.
struct HoverLink {
    char szPath[256];
    int32_t ln;
};
typedef bool (*PfnHoverLinkAt)(HWND hwnd, int32_t ln, HoverLink* plink);
void SetHoverLinkForTest(PfnHoverLinkAt pfn);
// Help mode for the margin's tip.
void SetHelpModeForTest(bool fOn);
