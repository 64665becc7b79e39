// button.h: WinWrapper, a Win bound to a window it did not create (a system control), which
// forwards what it does not handle to the control's own procedure; and the two plain wrappers
// over BUTTON controls. UI thread only.
#pragma once
#include "toolbox/win.h"

class WinWrapper : public Win {
public:
    // Binds to hwnd (0 when null). An object already bound gives its old window its own
    // procedure back and destroys it; attaching the window it holds only rebinds. prevProc
    // becomes procPrev, or the window's current procedure. 1 when bound.
    int Attach(HWND hwndNew, WNDPROC procPrev);
    LRESULT OnPaint() override { return Forward(); }

protected:
    // The control's own procedure gets WM_NCDESTROY after the object is gone and frees its state.
    WNDPROC ProcAfterDestroy() const override { return prevProc; }
};

class Button : public WinWrapper {};

class Checkbox : public WinWrapper {
public:
    void SetCheck(int f);   // any non-zero flag checks; never the mixed state
    int  GetCheck();        // 0 or 1
};

// A BUTTON child (push button, or automatic check box, style 3) at rc (null: 0,0-1,1) with the
// text, id and dialog font; null when the control cannot be made or bound.
Button*   CreateButton(HWND hwndParent, const RECT* prc, bool fVisible, const char* szText, int id);
Checkbox* CreateCheckbox(HWND hwndParent, const RECT* prc, bool fVisible, const char* szText, int id);
Button*   CreateButtonIn(Win* pwinParent, const RECT* prc, bool fVisible, const char* szText, int id);
Checkbox* CreateCheckboxIn(Win* pwinParent, const RECT* prc, bool fVisible, const char* szText, int id);
