// desklay.h: the desk manager, one global object set up at the "DeskMgr" start-up stage. It owns
// the docking desktop of the frame window: the list of panel hosts, the desk's metrics and
// preferences, the idle updates of panels, the main loop's key pre-translation for panels, the
// modal disabling of hosts and the layout-changed flag; the four dock zones and the layout of the
// frame's desk area between them and the work area; and the "PanelArea" element of the layout
// files. UI thread only.
//
// "PanelArea" element (SaveXml / LoadXml):
//   WorkArea   the desk rectangle (screen; Left, Top, Right, Bottom)
//   TabTray    IsVisible: 1 when the tray was shown with at least one tab
//   DockZones  Left, Top, Right, Bottom (read Top, Left, Bottom, Right): each a zone element
//   Floating   one PanelHost (or Floater) per host not bound to a zone
#pragma once
#include <windows.h>
#include <cstdint>
#include "desk/desk.h"

struct XmlNode;

const int cHostsMax = 50;

class DeskMgr {
public:
    // Refuses (false) before the desk's static data exists, or when a window class cannot be
    // registered. The third argument is ignored.
    bool Init(HWND hwndFrameIn, HINSTANCE hinstIn, void* reserved, HWND hwndWorkAreaIn);
    // Destroys every host and lays the frame out again.
    void CloseAllHosts();

    bool PreTranslateMessage(MSG* pmsg);
    // The idle scheduler's step: the active panels' updates, yielding to input.
    void IdleStep() { UpdatePanels(false, true); }
    // Hidden empty hosts go (unless kept); then the panels of the visible hosts (fIdle without
    // fAll: each host's active one) update, highest priority first, ties in host and tab order,
    // priority 0 or less never. With fIdle the pass ends between panels at pending input. False
    // when a host refused the pass or input ended it.
    bool UpdatePanels(bool fAll, bool fIdle);
    // The focus (or, in the background, the frame's last active pop-up) is in a host.
    bool FFocusInHost() const;
    void UpdateCommandStates();
    void ToolbarCommandState(HWND hwnd);
    void RelayoutPanels();
    void SetPanelToolbarBottom(bool f) { fPanelToolbarBottom = f; }
    void SetTransparencyOption(bool f);
    void RemoveTransparency();
    void RedrawAll();
    void EnableAll(bool f);
    void MarkLayoutChanged();
    // After a display change: every shown floating host is kept within reach.
    void KeepHostsReachable();

    // The host list: 50 at most, in creation order.
    bool AddHost(Desk::Floater* phost);
    void RemoveHost(Desk::Floater* phost);
    Desk::Floater* FindHost(const char* szId) const;   // exact, case-sensitive
    int  IndexOfHost(const Desk::Floater* phost) const;
    int  IndexOfHwnd(HWND hwnd) const;
    bool FPanelLive(const Desk::Palette* ppal) const;

    // The desk area in frame client coordinates, from the frame layout: the zones follow it and
    // the work area takes what they leave. ReapplyDeskRect runs it again (the frame moved, the
    // display changed).
    void SetDeskRect(const RECT* prcClient);
    void ReapplyDeskRect();
    void OnFrameResized(const RECT* prcScreen);
    // The zones over the desk, each clamped to [s, 75 percent]; then the work area.
    void LayoutZones(bool fScale);
    // The work area between the zones (unless a layout is loading).
    void LayoutWorkArea();
    // Every shown host with a pending move takes it, all in one deferred positioning.
    void ApplyPendingMoves();
    // A host being sized to *prc at this edge (WMSZ_...): the moving edges snap to the frame, the
    // work area, the zones, the other hosts and the other monitors; the neighbours of the same
    // placement touching a moved edge follow. False, and *prc the host's rectangle again, when
    // any of them would leave its zone or its limits.
    bool FSizeHost(Desk::Floater* phost, UINT edge, RECT* prc);
    Desk::DockZone* Zone(int type) const { return type >= 0 && type < 4 ? rgpzone[type] : nullptr; }
    int  IndexOfZone(const Desk::DockZone* pzone) const;
    // Docks the host of that id at the edge of the zone of that side (0 left, 1 top, 2 right, any
    // other bottom); nothing without such a host.
    void DockHostByName(const char* szId, int side);
    void ForgetZone(const Desk::DockZone* pzone);

    // The "PanelArea" element of a layout. LoadXml replaces every host; false without PanelArea
    // (nothing changed then).
    bool SaveXml(XmlNode* proot);
    bool LoadXml(const XmlNode* proot, Desk::PaletteFactory* pfactory);
    bool FLoading() const { return cLoading > 0 || cZoneLoading > 0; }

    HWND      hwndFrame;            // parent of new panels, owner of floating hosts
    HINSTANCE hinst;                // source of the desk cursors
    HWND      hwndWorkArea;         // the MDI client
    RECT      rcDeskClient;         // the desk area (frame client coordinates)
    RECT      rcFrame;              // the frame's screen rectangle
    RECT      rcDesk;               // the desk area (screen); (0, 0, 1, 1) until the first layout
    RECT      rcDeskPrev;
    RECT      rcWorkSaved;          // "WorkArea" of the last layout loaded
    int32_t   cHosts;
    Desk::Floater* rgphost[cHostsMax];
    uint32_t  nextHostNumber;       // for "F%ud"
    int32_t   dxMin, dyMin;         // one inch, half an inch
    int32_t   dxZoneMin, dyZoneMin;
    Desk::DockZone* rgpzone[4];     // by side: left, top, right, bottom
    HCURSOR   rghcur[8];
    bool      fPanelToolbarBottom;  // "PanelToolbarBottom"
    int32_t   cMoveNesting;
    int32_t   cLoading, cZoneLoading;
    bool      fLayoutChanged;
    Desk::Palette* pchainUpdate;
    bool      fTransparencyOption;  // "EnableTransparentPanels"
    int32_t   dxSplitter;           // s: max(width of a blank in the UI font, 3)
    bool      fInited;
    int32_t   cDisabled;            // EnableAll nesting seen from the modal state
    uint32_t  cPanelsLeft;          // counts panels leaving hosts and hosts leaving the list
};

extern DeskMgr deskMgr;

// Registers the desk's window classes (once); false when one cannot be registered.
bool FRegisterDeskClasses();

// The layout-changed note the configuration save asks for.
void SetLayoutDirty();
bool FLayoutDirty();
void ClearLayoutDirty();

// What the shell calls: the start-up stage over the frame and its MDI client; the modal state's
// first enter and last leave; the display preferences.
bool FInitDeskMgr(HWND hwndFrame, HWND hwndMdiClient);
void ApplyDeskPreferences(bool fPanelToolbarBottom, bool fTransparentPanels);
