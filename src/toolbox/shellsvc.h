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

// ---- Window toolkit ----

// The modal state: a nesting count. The first enter would disable the docking desktop's floating
// panel windows and the last leave enable them again; there are none yet, so only the count moves.
void EnterModalState();
void LeaveModalState();
int  CModalState();
// Closes the splash window; there is none yet, so nothing happens.
void CloseSplash();


// The primary monitor's work area as the toolkit recorded it (read on first use).
void GetPrimaryWorkArea(RECT* prc);

