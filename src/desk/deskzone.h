// deskzone.h: the four dock zones around the work area: child windows of the frame (class
// "cor_dockzone") with a splitter band of s pixels on their work-area side, holding docked hosts
// as child windows. A zone holding no visible host is a collapsed strip of s along its side of
// the desk. UI thread only.
//
// Zone element ("Left", "Top", "Right" or "Bottom" inside "DockZones"):
//   Rect       the zone's screen rectangle (Left, Top, Right, Bottom)
//   Contents   one PanelHost per host bound to the zone, shown or hidden
#pragma once
#include <windows.h>
#include "toolbox/win.h"

struct XmlNode;

namespace Desk {

class Floater;
class PaletteFactory;

class DockZone : public Win {
public:
    DockZone(int typeIn);
    // A zone of this type (side numbering) as a visible child of the frame; null on failure.
    static DockZone* Create(int type, HWND hwndParent);

    // The zone without its band, and the band, in frame client coordinates or on the screen.
    void InnerRect(RECT* prc, bool fScreen) const;
    void BandRect(RECT* prc, bool fScreen) const;
    void WindowRectClient(RECT* prc) const;
    // Shrinks to a strip of s along its side of the desk.
    void Collapse();
    // After the zone's window moved or changed size: its hosts follow (scaled with fScale).
    void OnResized(bool fScale);
    void NoteRect();

    // The zone's rectangle when its first host arrives (a quarter or a fifth of the desk), and
    // the largest one (75 percent); frame client coordinates.
    void DefaultRect(RECT* prc) const;
    void MaxRect(RECT* prc) const;
    // Binds the host to the zone as a child window, its screen rectangle kept; opaque.
    void AttachHost(Floater* phost);
    // Unbinds the host; the freed rectangle prc (screen) goes to the neighbours, and a zone left
    // without a shown host collapses.
    void RemoveHost(Floater* phost, const RECT* prc);
    // The space of a docked host that was hidden goes to its neighbours; the host keeps the zone.
    void ReleaseSpace(Floater* phost, const RECT* prc);
    // Docks an attached host at rcTarget (screen): into half of phostSplit, or as a new column or
    // row at side (the zone grows by it), or where it lies (sideNone).
    void DockInto(Floater* phost, const RECT* prcTarget, int side, Floater* phostSplit);
    // The zone's work-area edge moves to its shown hosts (unless docking, fitting, splitting or
    // resizing).
    void FitToHosts();
    // A hidden host of this zone goes back at its docked rectangle when nothing covers it there,
    // else at the zone's edge.
    void ReinsertHost(Floater* phost);
    int  CountShownHosts(const Floater* phostExcept) const;
    // The shown hosts of the zone but one, their screen rectangles; their number.
    int  ShownHostRects(const Floater* phostExcept, RECT* rgrc, Floater** rgphost) const;
    // The splitter followed from ptScreen until the release (Esc: nothing changes).
    void TrackSplitter(POINT ptScreen);

    bool SaveXml(XmlNode* pparent, const char* szName);
    // Applies Rect (mapped from rcWorkSaved onto the desk when they differ) and loads the hosts
    // of Contents into the zone.
    bool LoadXml(const XmlNode* pnode, PaletteFactory* pfactory, const RECT* prcWorkSaved);

    LRESULT OnEraseBkgnd(HDC hdc) override;
    LRESULT OnPaint() override;
    LRESULT OnSize(UINT kind, int cx, int cy) override;
    LRESULT OnDestroy(WPARAM wp, LPARAM lp) override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    LRESULT OnLButtonDown(UINT keys, int x, int y) override;
    LRESULT OnSetCursor(HWND hwndCursor, int hitTest, UINT msgMouse) override;

    bool vertical;      // left and right zones
    bool horizontal;    // top and bottom zones
    int  type;          // 0 left, 1 top, 2 right, 3 bottom
    RECT rectangle;     // the last screen rectangle
    int  cDocking, cFitting, cSplitting, cResizing;
};

// Docks a host as a new outermost column or row of the zone, of its current thickness (within
// the zone's largest), starting from the zone's default rectangle when the zone is empty.
void DockAtZoneEdge(Floater* phost, DockZone* pzone);

} // namespace Desk
