// desk.h: the docking desktop's panels and panel hosts. Every dockable panel is a Desk::Palette,
// a child window (class "cor_deskpalette") inside a Desk::Floater, the host (class
// "cor_deskpalhost") that draws the caption with the active panel's image, title and subtitle,
// a small caption toolbar, a row of tabs when several panels are shown, and a thin frame. Hosts
// float (pop-ups owned by the frame) or are docked (child windows of a dock zone, deskzone.h,
// with a flat caption and its grip above their tabs), go to the tab tray, zoom, turn translucent
// and are saved and loaded as "PanelHost" elements. The idle operations the scheduler calls stay
// at the end. UI thread only.
//
// "PanelHost" element (Floater::SaveXml / LoadXml):
//   attributes Title (at most 255 characters read), id (31), IsHidden, PctTrans (0..90 read;
//   applied only when present), IsMinimized, IsZoomed (read, never written), PanelCount (never
//   read), idPalActive (31; "-1" for none)
//   elements   WindowRect, PredockRect (Left, Top, Right, Bottom in screen pixels), Panels with one
//              Panel per panel: attributes id, IsHidden, ViewToolbar and what the panel adds.
//   Any child named PanelHost or Floater (case-insensitive) reads as a host; at most 20 panels load.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <cstdint>
#include <new>
#include "shell/keymap.h"
#include "toolbox/toolbar.h"
#include "toolbox/win.h"

struct XmlNode;
class CorTabControl;

namespace Desk {

class Floater;
class DockZone;     // the dock zones come with the desk manager's zones
class PaletteFactory;

const int cchPanelName = 31;      // panel and host names
const int cchHostTitle = 255;     // a host title read from a layout
const int cPanelsMax = 20;        // panels in one host
const int cPanelCommandsMax = 40; // commands of a panel's context menu

// Commands that reach a panel through its OnCommand.
const int cmdPanelHide = 321;     // "Hide": closes the host
const int cmdPanelToolbar = 457;  // "Toolbar": shows or hides the panel toolbar
const int cmdPanelClose = 58;     // "Close"

// Caption toolbar commands of a host.
const int idCapClose = 1, idCapZoom = 2, idCapMinimize = 3, idCapTransparency = 4, idCapDragHandle = 5;

// What the host, the desk manager and the layout code call on every panel; Desk::Palette gives
// the base behaviour.
class IPalette {
public:
    virtual void Update(bool fAll, bool fIdle) = 0;
    virtual bool PreTranslateMessage(MSG* pmsg) = 0;
    virtual void SaveSettings(XmlNode* pnode) = 0;
    virtual bool LoadSettings(const XmlNode* pnode) = 0;
    virtual void OnHostShow(bool fShow) = 0;
    virtual void UpdateCommandStates() = 0;
    virtual void OnHostActivate(bool fActive) = 0;
    virtual void GetSizeLimits(SIZE* pmin, SIZE* pmax) = 0;   // 0 in max: no limit
    virtual void GetPreferredSize(SIZE* psize) = 0;
    virtual bool FHostQuery() = 0;
    virtual void ShowHelp() = 0;
    virtual bool FDeleteWhenClosed() = 0;

protected:
    ~IPalette() = default;
};

// A {command, key} pair of a panel's command table; a zero command ends the table.
struct PanelCommand {
    int32_t cmd;
    KeyCode kc;
};

class Palette : public Win, public IPalette {
public:
    Palette();
    ~Palette() override;
    // From the program's heap, so that its allocation failures reach panels too.
    static void* operator new(size_t cb, const std::nothrow_t&) noexcept;
    static void* operator new(size_t cb);
    static void operator delete(void* pv) noexcept;

    // Makes the panel's window (when it has none) as a hidden child of the desk's frame, then the
    // name (31 characters), title, empty subtitle, tab title and key map. A null ppal makes a
    // plain panel. Null when allocation or the window fails; the caller deletes its own object.
    static Palette* Create(Palette* ppal, const char* szName, const char* szTitle, int reserved);

    // IPalette, base behaviour.
    void Update(bool fAll, bool fIdle) override;
    bool PreTranslateMessage(MSG* pmsg) override;
    void SaveSettings(XmlNode* pnode) override;
    bool LoadSettings(const XmlNode* pnode) override;
    void OnHostShow(bool fShow) override;
    void UpdateCommandStates() override;
    void OnHostActivate(bool fActive) override;
    void GetSizeLimits(SIZE* pmin, SIZE* pmax) override;
    void GetPreferredSize(SIZE* psize) override;
    bool FHostQuery() override;
    void ShowHelp() override;
    bool FDeleteWhenClosed() override;

    // Appearance and content.
    const char* SetTitle(const char* sz, bool fRepaint);
    const char* SetSubtitle(const char* sz, bool fRepaint);
    void GetTitle(char* szBuf, int cbBuf) const;
    void SetTabTitle(const char* sz);
    void SetImage(const char* szBitmap);
    int  SetUpdatePriority(int priority);
    void SetToolbar(const ToolbarButton* rgbtn);
    void ShowToolbar(bool fShow);
    const RECT* LayoutToolbar(RECT* prcOut);
    void AddKeys(const KeyBinding* rgkb, int count);
    const RECT* GetContentRect() const { return &rcContent; }
    void FillBackdrop(HDC hdc);
    void SetCommands(const PanelCommand* rgpc);

    // Visibility and focus.
    bool FIsVisible() const;
    bool FIsShownInHost() const;
    bool FIsDocked() const;
    bool FHasFocus() const;
    bool FIsActive() const;
    void Show(bool fShow);
    void Activate();
    void DestroyInHost();
    void SaveShowState();
    void RestoreShowState();
    void ReturnFocus();
    // The context menu's choice without running it (0 for none).
    int TrackContextMenu(HWND hwndClick, int x, int y);

    // Win operations.
    LRESULT OnEraseBkgnd(HDC hdc) override;
    LRESULT OnPaint() override;
    LRESULT OnSize(UINT kind, int cx, int cy) override;
    LRESULT OnActivate(WPARAM wp, LPARAM lp) override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    LRESULT OnCommandKey(KeyCode kc) override;
    LRESULT OnNotify(int idCtl, NMHDR* pnmh) override;
    LRESULT OnNcHitTest(int x, int y) override;
    LRESULT OnContextMenu(HWND hwndClick, int x, int y) override;

    char        szName[cchPanelName + 1];   // written as the XML id
    char*       szTitle;          // caption title while active in its host; owned
    char*       szTabTitle;       // text of its tab in the host and the tray; owned
    HIMAGELIST  himl;             // from the panel bitmap, magenta transparent; owned
    char*       szBitmap;         // the bitmap's resource name; owned
    char*       szSubtitle;       // second caption text; owned
    const int32_t* rgCmdContext;  // zero-terminated context-menu commands, or null
    KeyMapList  keymap;           // the panel's own bindings, asked before the host's
    bool        fViewToolbar;     // "ViewToolbar"
    Palette*    pnextUpdate;      // the desk manager's update chain
    Floater*    phost;            // the host it sits in; null until added
    bool        fHostWasHidden;   // noted by SaveShowState
    Toolbar*    ptb;              // the panel toolbar, or null
    bool        fShown;           // shown inside its host ("IsHidden" negated)
    RECT        rcContent;        // the client area left after the toolbar
    int32_t     updatePriority;   // higher first in an update pass; 0 or less never
    bool        fUpdated;         // set once an update pass has updated it
    char        szSavedActive[cchPanelName + 1];   // the host's active panel noted by SaveShowState
    int32_t     rgCmdStorage[cPanelCommandsMax + 1];   // backing store of the context list
};

// Makes panels by the names a layout stores (names compared without case by the real factory).
class PaletteFactory {
public:
    virtual ~PaletteFactory() = default;
    virtual Palette* CreatePanel(const char* szName) = 0;
};

// Host flags.
const uint32_t hfCarried = 0x1, hfCaptionActive = 0x2, hfTabRow = 0x4, hfKeep = 0x8;

class Floater : public Win {
public:
    Floater();
    ~Floater() override;
    static void* operator new(size_t cb, const std::nothrow_t&) noexcept;
    static void* operator new(size_t cb);
    static void operator delete(void* pv) noexcept;

    // A new host, registered with the desk manager ("F%ud"), its window hidden at (0, 0, 1, 1);
    // with fToolbars its three caption toolbars. Null when the caption set-up, the list (50
    // hosts), the window or a toolbar fails; nothing is left then.
    static Floater* CreateHost(bool fToolbars);
    static Floater* NewHost();   // CreateHost (1); logs "Floater.Create: cannot create" on failure
    // The host named szHostName, made at prc when missing, then ppal (may be null) added, shown
    // and selected, and the host titled szTitle. False when no host could be had.
    static bool FindOrCreateHost(const char* szHostName, const char* szTitle, const RECT* prc, Palette* ppal);

    // Panels.
    bool AddPanel(Palette* ppal, bool fShow);
    bool InsertPanel(Palette* ppal, bool fShow, int position);
    void RemovePanel(Palette* ppal);
    void ShowPanel(Palette* ppal, bool fShow);
    void SelectPanel(int index);
    void SetActive(int index);
    void PanelsChanged();
    int  CountShownPanels() const;
    int  IndexOfPanel(const Palette* ppal) const;
    Palette* ActivePanel() const { return active >= 0 && active < cPanels ? rgppal[active] : nullptr; }

    // Showing, closing, states.
    void ShowHost(bool fShow);
    void Close();
    void SetMinimized(bool f);
    void Zoom(bool f);
    bool FZoomed() const;
    // A shown floating host no longer on any monitor's work area (a monitor gone) is moved onto
    // the nearest one, as a layout's are.
    void KeepReachable();
    void ChooseCaptionToolbar();
    void SetTitle(const char* sz, bool fRepaint);
    void SetSubtitle(const char* sz, bool fRepaint);
    bool FIsDocked() const { return pzone != nullptr; }
    // Bound to a zone and a child window of it (not lifted out by a drag).
    bool FInZoneWindow() const;
    // A child host becomes a pop-up owned by the frame at the same screen rectangle (its zone
    // binding kept); Undock also unbinds it and gives its space to the neighbours.
    void LiftOut();
    void Undock();
    // The transparency pop-up below the cursor; its value v gives min(100 - v, 90) percent.
    void RunTransparencyPopup();
    // The caption menu at the cursor, the choice run.
    void ShowCaptionMenu();
    void RedrawCaption();
    void Layout();
    void GetCaptionRect(RECT* prc) const;   // client coordinates
    void NoteWindowRect();

    // Own operations.
    virtual bool PreTranslateMessage(MSG* pmsg);
    virtual bool BeforeUpdate(bool fAll, bool fIdle);
    virtual void UpdateCommandStates();
    virtual bool SaveXml(XmlNode* pparent);
    virtual bool LoadXml(const XmlNode* pnode, PaletteFactory* pfactory, DockZone* pzoneLoad);
    virtual void AfterDrag();
    virtual void GetSizeLimits(SIZE* pmin, SIZE* pmax);
    virtual bool FHostQuery();
    virtual void GetPreferredSize(SIZE* psize);

    // Win operations.
    void SetRect(const RECT* prc, bool fRedraw) override;
    void SetXywh(const Xywh* pbox, bool fRedraw) override;
    LRESULT OnDestroy(WPARAM wp, LPARAM lp) override;
    LRESULT OnEraseBkgnd(HDC hdc) override;
    LRESULT OnNcPaint(HRGN hrgn) override;
    LRESULT OnSize(UINT kind, int cx, int cy) override;
    LRESULT OnMove() override;
    LRESULT OnActivate(WPARAM wp, LPARAM lp) override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    LRESULT OnLButtonDown(UINT keys, int x, int y) override;
    LRESULT OnNcLButtonDown(int hitTest, int x, int y) override;
    LRESULT OnNcRButtonDown(int hitTest, int x, int y) override;
    LRESULT OnNcRButtonUp(int hitTest, int x, int y);   // through WindowProc: Win has no slot
    LRESULT OnLButtonDblClk(UINT keys, int x, int y) override;
    LRESULT OnNcLButtonDblClk(int hitTest, int x, int y) override;
    LRESULT OnCommandKey(KeyCode kc) override;
    LRESULT OnNotify(int idCtl, NMHDR* pnmh) override;
    LRESULT OnGetMinMaxInfo(MINMAXINFO* pmmi) override;
    LRESULT OnNcHitTest(int x, int y) override;
    LRESULT OnNcActivate(bool fActive) override;
    LRESULT OnSizing(UINT edge, RECT* prc) override;
    LRESULT OnParentNotify(UINT event, UINT idChild, LPARAM lp) override;
    LRESULT OnShowWindow(bool fShow, UINT status) override;
    LRESULT OnNcCalcSize(NCCALCSIZE_PARAMS* pncp) override;
    LRESULT OnNcCalcSizeRect(RECT* prc) override;
    LRESULT Paint(HDC hdc, const RECT* prcPaint, bool fErase) override;
    LRESULT WindowProc(UINT msgNew, WPARAM wp, LPARAM lp) override;

    int32_t   cDrag;               // above 0 while a drag of this host runs
    bool      fPlaced;             // scratch of the overlap resolution after a zone change
    bool      fPendingMove;        // rcPending waits for a deferred move
    RECT      rcPending;           // that rectangle (screen)
    uint32_t  resizeFlags;         // scratch of a zone resize
    char      szId[cchPanelName + 1];
    Xywh      boxWindow;           // last known screen rectangle ("WindowRect")
    Xywh      boxPredock;          // floating rectangle to return to ("PredockRect")
    DockZone* pzone;               // null: floating; a hidden docked host keeps it
    int32_t   cPanels;             // 0..20
    Palette*  rgppal[cPanelsMax];  // tab order
    uint32_t  flags;               // hf...
    int32_t   dyCaption;           // caption height
    SIZE      sizeImage;           // image 0 of the active panel's image list
    bool      fZoomedLegacy;       // "IsZoomed" of old layouts
    bool      fMinimized;          // minimised to the tab tray ("IsMinimized")
    char*     szCapTitle;          // caption texts (copies); owned
    char*     szCapSubtitle;
    HIMAGELIST himlCaption;        // the active panel's; not owned
    Toolbar*  ptbCaption;          // the one shown of the three below
    Toolbar*  ptbFloating;         // Minimise, Close
    Toolbar*  ptbTranslucent;      // Transparency, Minimise, Close
    Toolbar*  ptbDocked;           // Close
    CorTabControl* ptabs;          // made when a second panel is shown
    HIMAGELIST himlTabs;           // the tabs' images; owned
    static constexpr int cTabImagesMax = 2 * cPanelsMax;
    char*     rgszTabImage[cTabImagesMax];   // the bitmap name of each image in himlTabs; owned
    int32_t   cTabImages;
    Xywh      boxPreZoom;          // floating rectangle before zooming
    Xywh      boxDocked;           // rectangle inside the dock zone (screen)
    int32_t   active;              // index of the active panel, -1 none
    RECT      rcPanels;            // where the panels go (client coordinates), from the last layout

private:
    void RebuildTabs();
    int TabImage(const char* szBitmap);
    void ForgetTabImages();
    void GetContentArea(RECT* prc) const;
    void PlacePanel(Palette* ppal);
    void PaintCaption(HDC hdc);
    int  HitTestOwn(int x, int y);
};

// The caption fonts of every host (made on first use); null before.
HFONT HfontCaptionTitle();
HFONT HfontCaptionSubtitle();

// Test seam: the next count window creations of panels and hosts fail.
void SetWindowFailCountForTest(int count);

} // namespace Desk

// ---- What the idle pass asks of the desktop ----

// Rebuilds the window tabs when stale (fForce: always).
void RefreshWindowTabs(int fForce, int fFlag);
// Saves the panel layout when it changed.
void SaveLayoutIfChanged();
// The Clip Window's idle step.
void ClipPalIdleStep();
