// status.h: the status bar at the bottom of the frame (window class "cor_statusbar"): the main
// pane's messages and caret position, the second pane's lasting information, and the "INS"/"OVR"
// and "BRO" panes. Texts are UTF-8. UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>

struct Sw;

constexpr int cchStatusTextMax = 255;   // bytes of a pane's text, cut on a character boundary

// Registers the class and makes the child window "Status" of the frame on the first call; every
// call resets both text colours to the frame text colour. True when the window exists.
bool CreateStatusBar();
HWND HwndStatusBar();   // null before it is made or after it went
void DestroyStatusBar();

void StatusMsg(const char* szFormat, ...);       // nothing while suspended
void StatusInfoMsg(const char* szFormat, ...);   // nothing while locked; null clears the pane
void StatusClearInfo();
void StatusClear();
void StatusCanceled();
void StatusSuspend();
void StatusResume();
void StatusLockInfo();
void StatusUnlockInfo();
void StatusBeginBusy(const char* szText);
void StatusEndBusy();
void StatusShowPos();
void StatusHold();
void StatusShowPosOf(Sw* psw, int32_t ln, int ich);
void StatusInvalidatePos();
void StatusUpdatePos();
void ShowHeapStatus();
COLORREF SetMainPaneColor(COLORREF rgb);
COLORREF SetInfoPaneColor(COLORREF rgb);
void SetStatusBarVisible(bool fOn);
bool FStatusBarVisible();   // the display option "StatusBar"

// The strip's height: h + (h + 1) / 2 for the user-interface font's text height h.
int StatusBarHeight();
// The strip at the bottom of the frame's client rectangle; empty when the bar is off.
void GetStatusBarRect(const RECT* prcClient, RECT* prc);

const char* SzStatusMainText();
const char* SzStatusInfoText();

// The panes within a bar's client rectangle at a horizontal DPI: 0 main, 1 second, 2 "INS",
// 3 "BRO"; the text's left (or centre) and top.
struct StatusPanes {
    RECT rgrc[4];
    int rgxText[4];
    int yText;
};
void ComputeStatusPanes(const RECT* prcClient, int dpiX, int dyText, int dxAveChar, StatusPanes* ppanes);

// Command 54 Show File Status and command 327 Status Bar.
int StatusCmd(int icmd);
// Command 23: flushes typing, flips insertion and overtype, repaints the bar.
int CmdToggleInsertMode();

// Test seam: the status clock for the 250 ms update spacing (null: the tick count).
void SetStatusClockForTest(DWORD (*pfn)());
