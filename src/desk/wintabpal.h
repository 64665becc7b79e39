// wintabpal.h: the window tabs bar (class "cor_wintabs"), a strip above the source windows with
// one tab per source window, most recently activated first or, of those that fit, by name. A
// tab's click activates its window, its close button closes it, its menu closes others, copies
// the path or shows the file in Explorer, and its tip shows the path, the symbol at the caret and
// the document type. One bar per program. UI thread only.
//
// "WindowTabOptions" element of the layout (WindowTabSettings): IsVisible (0 when missing),
// ShowPathInfo (1), SortOrder as a word: "Name" 0 (most recent on the left), "Usage" 1 (tab
// name); any other word, "OpenTime" and "ReverseOpenTime" included, and none read as 1. A missing
// element leaves every option 1.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <cstdint>
#include <new>
#include "toolbox/win.h"

class CorTabControl;
struct Sw;
struct XmlNode;

struct WindowTabSettings {
    int32_t IsVisible = 1;
    int32_t ShowPathInfo = 1;
    int32_t SortOrder = 1;

    bool WriteXml(XmlNode* pparent) const;   // the element; false when memory runs out
    void ReadXml(const XmlNode* pparent);    // the element under pparent, or the defaults
};
WindowTabSettings& WindowTabOpts();

class WinTabs : public Win {
public:
    WinTabs();
    ~WinTabs() override;
    static void* operator new(size_t cb, const std::nothrow_t&) noexcept;
    static void* operator new(size_t cb);
    static void operator delete(void* pv) noexcept;

    // The bar (shown), or null when one exists already or anything fails.
    static WinTabs* Create();
    static WinTabs* Get();

    // Entry points for the rest of the program.
    static void SetVisible(bool fVisible);
    static void MarkStale();
    static void ForgetWindow(Sw* psw);   // its tab goes; the tabs are stale
    static void OnWindowActivated();
    static int  OnWindowCaptionChanged(Sw* psw);   // negative when the window has no tab
    static void SyncIfStale();
    static int  CmdToggle();
    static int  CmdOptions();

    void RebuildTabs(Sw* pswActive);
    int  DyWanted() const;   // the strip's height for the frame layout (0 when hidden)
    void TabCaption(Sw* psw, bool fPath, char* szBuf) const;   // 300 bytes, as markup
    void TipText(Sw* psw, char* szBuf) const;                  // 256 bytes

    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    LRESULT OnNotify(int idCtl, NMHDR* pnmh) override;
    LRESULT OnSize(UINT kind, int cx, int cy) override;
    LRESULT OnRButtonUp(UINT keys, int x, int y) override;
    LRESULT OnParentNotify(UINT event, UINT idChild, LPARAM lp) override;
    LRESULT OnEraseBkgnd(HDC hdc) override;

    CorTabControl* ptabs = nullptr;
    int32_t    cChanges = 1;
    int32_t    cBuilt = 0;
    HIMAGELIST himl = nullptr;   // owned
    int32_t    reservedMinusOne = -1;
    int32_t    reservedZero = 0;
};

// Rebuilds the tabs when stale (fForce: always); then, when the active window's tab lies beyond
// those that fit, again so that it shows.
void RefreshWindowTabs(int fForce, int fFlag);

// Test seam: the one-time hint of turning the bar off can be shown again.
void ResetWindowTabsHintForTest();
