// deskdrag.h: dragging hosts and panels. A press on a host's caption runs a modal loop that moves
// the host, glues and snaps it to nearby edges, and shows where it would land with translucent
// proxies: docked into a zone (a new column or row, a free part, or half of a docked host),
// beside another floating host, or into another host's tabs. A panel dragged from its tab is torn
// off into a new host. Esc, a capture taken away or the host destroyed ends the drag with
// everything as it was (a lifted docked host goes back into its zone). UI thread only.
#pragma once
#include <windows.h>
#include "desk/desk.h"
#include "toolbox/win.h"

namespace Desk {

class IDragger {
public:
    virtual void Show(bool fShow) = 0;
    virtual void Move(int x, int y) = 0;
    virtual void Drop() = 0;

protected:
    ~IDragger() = default;
};

// The translucent rectangle that shows where a drag would put a host (class "cor_draggerproxy").
class DraggerProxy : public Win {
public:
    static DraggerProxy* Create();
    // Shown over everything at rc (screen), or hidden.
    void Place(const RECT* prc);
    void Hide();

    LRESULT OnEraseBkgnd(HDC hdc) override;
    LRESULT OnPaint() override;
    LRESULT WindowProc(UINT msgNew, WPARAM wp, LPARAM lp) override;

    bool* pfCaptureLost = nullptr;   // set when the mouse capture leaves this window
};

// The stand-in tab left in a host while one of its panels is torn off.
class DummyPal : public Palette {
public:
    static DummyPal* Make(const char* szTabTitle);
};

class DraggerBase : public IDragger {
public:
    virtual ~DraggerBase();
    void Show(bool fShow) override;
    void Move(int x, int y) override;
    void Drop() override {}
    // The modal loop from the cursor at ptStart: false when cancelled (Esc, the capture lost,
    // the host gone).
    bool RunDragLoop(POINT ptStart);

    POINT ptGrab = {};             // cursor minus the dragged rectangle's origin
    POINT ptStart = {}, ptLast = {};
    DraggerProxy* pproxy = nullptr;
    HWND hwndDragged = nullptr;
    RECT rcTarget = {}, rcDragged = {}, rcShown = {};
    bool fTimer = false;
    DWORD tickStart = 0, tickLastMove = 0;
    RECT rcStart = {};
    int state = 0;
    bool fCaptureLost = false;

protected:
    virtual bool FLive() const { return hwndDragged && ::IsWindow(hwndDragged); }
    virtual void Cancel() {}
    virtual bool FStart() { return true; }
};

class FloaterDragger : public DraggerBase {
public:
    FloaterDragger(Floater* phostIn, Palette* ppanelIn);
    ~FloaterDragger() override;
    void Show(bool fShow) override;
    void Move(int x, int y) override;
    void Drop() override;

    Floater* phost;
    Palette* ppanel = nullptr;        // a panel being dragged out of its host
    int tabPos = -1, iPanel = -1;
    int side = -1;
    DockZone* pzoneTarget = nullptr;
    bool fStartedDocked = false, fUndockPending = false;
    DockZone* pzoneSource = nullptr;
    bool fTearOffPending = false;
    bool fInert = false;              // a tear-off that cannot happen: the drag does nothing
    Floater* phostSplit = nullptr;
    Floater* phostTarget = nullptr;
    RECT rcTargetTab = {};
    int iTab = -1;
    Palette* pplaceholder = nullptr;
    Floater* phostPlaceholder = nullptr;
    DraggerProxy* pghost = nullptr;   // the torn panel's outline
    RECT rcGhost = {};
    DraggerProxy* pmarker = nullptr;  // the insertion point among tabs
    int stateShown = -1;

protected:
    bool FLive() const override;
    void Cancel() override;
    bool FStart() override;

private:
    void TearOff();
    void SnapToHosts();
    bool FTabDropAt(POINT pt);
    bool FZoneDropAt(POINT pt);
    void PutBackLifted(const RECT* prc);
};

// A modal drag of the whole host from the screen point; false when nothing was dropped.
bool DragHost(Floater* phost, int x, int y);
// A modal drag of one panel out of its host (from its tab or the drag handle).
bool DragPanelOut(Palette* ppanel, int x, int y);

// What the last drag ended in (for tests): its final state, and whether it was cancelled.
struct DragRecord {
    int state;
    bool fCancelled;
    bool fDropped;
};
const DragRecord& LastDragRecord();

} // namespace Desk
