// shellsvc.h: what the toolbox uses of the application shell and of the window toolkit: the
// frame windows, the queue of requests from other programs, the progress display's nesting,
// the cancel keys, the screen's DPI and work area, the shared cursors and the smooth-scroll
// clock. UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>

// ---- Application shell ----

extern HWND hwndMainFrame;   // the frame window; null until it exists
extern HWND hwndMdiClient;   // the frame's MDI client window; null until it exists
extern bool fAllowWmIniChange;   // option "AllowWmIniChange": redo the system set-up on setting changes

// The inter-program message server's queue: the server notes each request it queues and each
// one it takes. FServerMsgPending is true while at least one waits.
void NoteServerMsgQueued();
void NoteServerMsgTaken();
bool FServerMsgPending();

// ---- Window toolkit ----

// Rectangles are the system's RECT {left, top, right, bottom}; boxes are origin and size.
struct Xywh {
    int32_t x;    // left
    int32_t y;    // top
    int32_t dx;   // width
    int32_t dy;   // height
};
void RcToXywh(const RECT* prc, Xywh* pxywh);     // reads all corners first: the output may alias
void XywhToRc(const Xywh* pxywh, RECT* prc);     // reads all fields first: the output may alias

// Progress displays open (nesting); wait cursors are not changed while one is shown.
void BeginProgressShown();
void EndProgressShown();
bool FProgressShown();

// Forgets the Esc and Break presses the system remembered since the last poll.
void ResetCancelKeys();
// Flag 1: the primary button (the right one when swapped) is down; flag 2: either main button.
bool FMouseButtonDown(int flags);

// The screen's logical pixels per inch, read from the screen on first use (InitScreenDpi reads
// them again); ScaleToDpi scales a length at 96 DPI to the horizontal DPI.
void InitScreenDpi();
int  DxScreenDpi();
int  DyScreenDpi();
int  ScaleToDpi(int n);

// The primary monitor's work area as the toolkit recorded it (read on first use).
void GetPrimaryWorkArea(RECT* prc);

// The toolkit's wait cursor (the system's hourglass until the toolkit loads its own set).
HCURSOR HcurToolkitWait();

// Sets the toolkit's last-scroll time one second ahead so that its next smooth scroll jumps.
void SkipNextSmoothScroll();
DWORD TickToolkitLastScroll();
