// shellsvc.cpp: the shell's and the toolkit's services the toolbox calls.
#include "toolbox/shellsvc.h"

HWND hwndMainFrame;
HWND hwndMdiClient;
bool fAllowWmIniChange = true;

namespace {
int cServerMsgQueued;   // requests of other programs waiting in the server's queue
int cModalState;        // nesting of modal runs, alerts and sheets
bool fFrameColorsFixed;  // the test seam
COLORREF rgbFrameBackFixed, rgbFrameTextFixed;
RECT rcPrimaryWork;     // empty until read
bool fPrimaryWorkRead;
} // namespace

void NoteServerMsgQueued() { ++cServerMsgQueued; }
void NoteServerMsgTaken()
{
    if (cServerMsgQueued > 0)
        --cServerMsgQueued;
}
bool FServerMsgPending() { return cServerMsgQueued > 0; }

COLORREF GetFrameBackColor() { return fFrameColorsFixed ? rgbFrameBackFixed : ::GetSysColor(COLOR_BTNFACE); }
COLORREF GetFrameTextColor() { return fFrameColorsFixed ? rgbFrameTextFixed : ::GetSysColor(COLOR_BTNTEXT); }

void SetFrameColorsForTest(bool fSet, COLORREF rgbBack, COLORREF rgbText)
{
    fFrameColorsFixed = fSet;
    rgbFrameBackFixed = rgbBack;
    rgbFrameTextFixed = rgbText;
}

void EnterModalState() { ++cModalState; }
void LeaveModalState()
{
    if (cModalState > 0)
        --cModalState;
}
int CModalState() { return cModalState; }
void CloseSplash() {}

void GetPrimaryWorkArea(RECT* prc)
{
    if (!fPrimaryWorkRead) {
        if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rcPrimaryWork, 0))
            rcPrimaryWork = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        fPrimaryWorkRead = true;
    }
    *prc = rcPrimaryWork;
}

