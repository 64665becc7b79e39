// deskzone.h: the four dock zones around the work area: child windows of the frame (class
// "cor_dockzone") with a splitter band of s pixels on their work-area side. A zone holding no
// visible host is a collapsed strip of s along its side of the desk. UI thread only.
#pragma once
#include <windows.h>
#include "toolbox/win.h"

namespace Desk {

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

    LRESULT OnEraseBkgnd(HDC hdc) override;
    LRESULT OnPaint() override;
    LRESULT OnSize(UINT kind, int cx, int cy) override;
    LRESULT OnDestroy(WPARAM wp, LPARAM lp) override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;

    bool vertical;      // left and right zones
    bool horizontal;    // top and bottom zones
    int  type;          // 0 left, 1 top, 2 right, 3 bottom
    RECT rectangle;     // the last screen rectangle
    int  cDocking, cFitting, cSplitting, cResizing;
};

} // namespace Desk
