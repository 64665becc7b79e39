// ghostwin.h: the borderless, never activated pop-up that shows a stretched snapshot (or light
// grey) during window animations. UI thread only.
#pragma once
#include "toolbox/win.h"

class GhostWin : public Win {
public:
    void SetBitmap(HBITMAP hbmp) { hbmp_ = hbmp; }   // not owned
    LRESULT Paint(HDC hdc, const RECT* prcPaint, bool fErase) override;
    LRESULT OnEraseBkgnd(HDC) override { return 1; }

private:
    HBITMAP hbmp_ = nullptr;
};

// A new ghost at a 1-pixel rectangle, owned by the main frame, 70 percent transparent; null when
// the window cannot be made.
GhostWin* GhostWinNew();
