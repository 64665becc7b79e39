// traytabs.h: the tab tray (class "cor_traytabs"), the strip above the status bar that holds a tab
// for every floating host minimised to it. The tab stays while its host is restored, so that one
// click minimises it again; it goes when the host is closed or destroyed. One tray per program,
// made at start-up. UI thread only.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <cstdint>
#include "desk/desk.h"
#include "desk/desklay.h"

class CorTabControl;

class TrayTabs : public Win {
public:
    TrayTabs();
    ~TrayTabs() override;
    static void* operator new(size_t cb, const std::nothrow_t&) noexcept;
    static void* operator new(size_t cb);
    static void operator delete(void* pv) noexcept;

    // The tray (made and shown on first call); null when anything fails (nothing is left then).
    static TrayTabs* Create();
    static TrayTabs* Get();   // null when there is none

    void Show(bool fShow);
    // Gives the host a tab (shown tray first). False when it had one already (animated into it
    // with fAnimate) or the tray is full.
    bool AddHost(Desk::Floater* phost, bool fAnimate);
    void RestoreHost(Desk::Floater* phost, bool fAnimate);
    void RemoveHost(Desk::Floater* phost);
    void RedrawHostTab(Desk::Floater* phost);
    void RebuildTabs();
    void AddBlankTab();
    void RemoveBlankTab();
    bool FHasHost(const Desk::Floater* phost) const;
    int  TabCount() const;
    int  DyWanted() const;   // the strip's height for the frame layout (0 when hidden)

    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    LRESULT OnNotify(int idCtl, NMHDR* pnmh) override;
    LRESULT OnSize(UINT kind, int cx, int cy) override;
    LRESULT OnRButtonUp(UINT keys, int x, int y) override;
    LRESULT OnParentNotify(UINT event, UINT idChild, LPARAM lp) override;
    LRESULT OnEraseBkgnd(HDC hdc) override;

    CorTabControl* ptabs;
    HFONT      hfont;
    HIMAGELIST himl;
    int32_t    cHosts;
    Desk::Floater* rgphost[cHostsMax];

private:
    void ShowContextMenu();
    void GetSlotAfterLastTab(RECT* prc);
};

// "Tab Tray": the tray shown or hidden.
int TabTrayCmd(int icmd);
// Test seam: the one-shot hint of the tray's "Close" can be shown again.
void ResetTrayHintForTest();
