// mditeardown.h: taking down what a test's MDI frame held.
#pragma once
#include <windows.h>
#include "display/sw.h"
#include "display/swmdi.h"
#include "toolbox/mdi.h"
#include "toolbox/shellsvc.h"

// Every source window: one with a window through the MDI client, one without freed.
inline void CloseAllSourceWindows()
{
    while (Sw* psw = PswFirst()) {
        if (psw->hwnd)
            SwDestroy(psw);
        else
            SwFree(psw);
    }
    SetSwForegroundForTest(-1);
}

// The frame with its MDI client, and the Window menu made for it.
inline void DestroyMdiTestFrame(HWND hwndFrame)
{
    ::DestroyWindow(hwndFrame);
    hwndMainFrame = hwndMdiClient = nullptr;
    MdiDestroyWindowMenu();
}
