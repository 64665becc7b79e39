// shellsvc.h: what the toolbox uses of the application shell and of the window toolkit: the
// frame windows, the queue of requests from other programs, the modal state and the splash,
// the screen's DPI and work area, the shared cursors and the smooth-scroll
// clock. UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>
#include "toolbox/keyinp.h"   // the cancel keys and mouse buttons live there

// ---- Application shell ----

extern HWND hwndMainFrame;   // the frame window; null until it exists
extern HWND hwndMdiClient;   // the frame's MDI client window; null until it exists
extern bool fAllowWmIniChange;   // option "AllowWmIniChange": redo the system set-up on setting changes

// The inter-program message server's queue: the server notes each request it queues and each
// one it takes. FServerMsgPending is true while at least one waits.
void NoteServerMsgQueued();
void NoteServerMsgTaken();
bool FServerMsgPending();

// The current theme's display colours "Frame and Panel Background" and "Frame and Panel Text";
// the button face and button text colours while no theme is loaded.
COLORREF GetFrameBackColor();
COLORREF GetFrameTextColor();
// Test seam: fixed frame colours (fSet false: the system's again).
void SetFrameColorsForTest(bool fSet, COLORREF rgbBack, COLORREF rgbText);

// The modal state: a nesting count; the first enter disables the floating panel windows of the
// docking desktop, the last leave enables them again (through the hook the desk sets).
void EnterModalState();
void LeaveModalState();
bool FInModalState();
void SetModalStateHook(void (*pfn)(bool fEnable));

// The splash window, once shown: CloseSplash lets it stay at least 2 seconds, then destroys it.
void SetSplashWindow(HWND hwnd);
void CloseSplash();

// Help: the topic named by a text (trailing dots cut), the contents when sz is null or empty.
// Nothing happens while no help file is set.
void SetHelpFilePath(const char* szPath);
void HelpOnTopic(const char* sz);
// Test seam: receives what the viewer would open ("file::/topic.htm", or the file alone) in its place.
void SetHelpViewerForTest(void (*pfn)(const char* szUrl));

// ---- Window toolkit ----



// The primary monitor's work area as the toolkit recorded it (read on first use).
void GetPrimaryWorkArea(RECT* prc);

