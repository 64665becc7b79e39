// win.h: Win, the object behind every window the program creates and every control it adopts.
// One window procedure (WinThunkProc) finds the object in the window's user data and hands the
// message to Win::WindowProc, which records it and calls one virtual operation; an operation a
// class does not override forwards the message to prevProc. The object belongs to its window
// and deletes itself on WM_NCDESTROY. UI thread only.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include <cstdint>
#include "toolbox/draw.h"
#include "toolbox/keyinp.h"
#include "toolbox/rect.h"

LRESULT CALLBACK WinThunkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Registers a class with WinThunkProc: style 0 means 0x48, a null cursor the arrow, brush -1
// the window colour. True when registered (or already registered).
bool FRegisterWinClass(const wchar_t* wszName, UINT style, HICON hicon, HCURSOR hcur, HBRUSH hbr, int cbClassExtra);

// Deferred positioning shared by all windows: the outermost End applies the batch.
void BeginDeferPositions(int count);
void EndDeferPositions();

const UINT msgQueryEditColors = 2039;

class Win {
public:
    Win();
    virtual ~Win();
    Win(const Win&) = delete;
    Win& operator=(const Win&) = delete;

    // Slots in table order. Results are the message's result unless said otherwise.
    virtual bool Create(const wchar_t* wszClass, const char* szTitle, const Xywh* pbox, DWORD style, DWORD exStyle, HWND hwndParent);
    virtual bool CreateWithParam(const wchar_t* wszClass, const char* szTitle, const RECT* prc, DWORD style, DWORD exStyle, void* pvParam, HWND hwndParent);
    virtual bool CreateRc(const wchar_t* wszClass, const char* szTitle, const RECT* prc, DWORD style, DWORD exStyle, HWND hwndParent);
    virtual void DeleteSelf(int flags);   // bit 0: free the memory
    virtual void SetRect(const RECT* prc, bool fRedraw);
    virtual void SetXywh(const Xywh* pbox, bool fRedraw);
    virtual void OnCreated();
    virtual LRESULT OnDestroy(WPARAM wp, LPARAM lp);
    virtual LRESULT OnEraseBkgnd(HDC hdc);
    virtual LRESULT OnPaint();
    virtual LRESULT OnPrint(HDC hdc, UINT flags);
    virtual LRESULT OnPrintClient(HDC hdc, UINT flags);
    virtual LRESULT OnNcPaint(HRGN hrgn);
    virtual LRESULT OnSize(UINT kind, int cx, int cy);
    virtual LRESULT OnMove();
    virtual LRESULT OnActivate(WPARAM wp, LPARAM lp);
    virtual LRESULT Reserved16(WPARAM wp, LPARAM lp);
    virtual LRESULT OnCommand(int code, int id, HWND hwndCtl);
    virtual LRESULT OnSysCommand(UINT cmd);
    virtual LRESULT OnSetCursor(HWND hwndCursor, int hitTest, UINT msgMouse);
    virtual LRESULT OnLButtonDown(UINT keys, int x, int y);
    virtual LRESULT OnRButtonDown(UINT keys, int x, int y);
    virtual LRESULT OnMButtonDown(UINT keys, int x, int y);
    virtual LRESULT OnLButtonUp(UINT keys, int x, int y);
    virtual LRESULT OnRButtonUp(UINT keys, int x, int y);
    virtual LRESULT OnMButtonUp(UINT keys, int x, int y);
    virtual LRESULT OnNcLButtonDown(int hitTest, int x, int y);
    virtual LRESULT OnNcRButtonDown(int hitTest, int x, int y);
    virtual LRESULT OnNcMButtonDown(int hitTest, int x, int y);
    virtual LRESULT OnLButtonDblClk(UINT keys, int x, int y);
    virtual LRESULT OnRButtonDblClk(UINT keys, int x, int y);
    virtual LRESULT OnMButtonDblClk(UINT keys, int x, int y);
    virtual LRESULT OnNcLButtonDblClk(int hitTest, int x, int y);
    virtual LRESULT OnNcRButtonDblClk(int hitTest, int x, int y);
    virtual LRESULT OnNcMButtonDblClk(int hitTest, int x, int y);
    virtual LRESULT OnMouseMove(UINT keys, int x, int y);
    virtual LRESULT OnCommandKey(KeyCode kc);
    virtual LRESULT OnKeyDown(UINT vk, LPARAM keyData);
    virtual LRESULT OnSysKeyDown(UINT vk, LPARAM keyData);
    virtual LRESULT OnChar(UINT ch, LPARAM keyData);
    virtual LRESULT OnVScroll(int code, int pos, HWND hwndBar);
    virtual LRESULT OnHScroll(int code, int pos, HWND hwndBar);
    virtual LRESULT OnNotify(int idCtl, NMHDR* pnmh);
    virtual LRESULT OnGetMinMaxInfo(MINMAXINFO* pmmi);
    virtual LRESULT OnNcHitTest(int x, int y);
    virtual LRESULT OnMouseActivate(WPARAM wp, LPARAM lp);
    virtual void    OnMouseEnter();
    virtual LRESULT OnMouseLeave();
    virtual LRESULT OnMouseHover();
    virtual LRESULT OnNcActivate(bool fActive);
    virtual LRESULT OnSizing(UINT edge, RECT* prc);
    virtual LRESULT OnGetDlgCode(WPARAM wp, LPARAM lp);
    virtual LRESULT Reserved52(WPARAM wp, LPARAM lp);
    virtual LRESULT OnParentNotify(UINT event, UINT idChild, LPARAM lp);
    virtual LRESULT OnShowWindow(bool fShow, UINT status);
    virtual LRESULT OnContextMenu(HWND hwndClick, int x, int y);
    virtual LRESULT OnTransparencyChanged(int percent);
    virtual LRESULT OnEnterIdle(WPARAM wp, LPARAM lp);
    virtual LRESULT OnSetFocus(HWND hwndLosing);
    virtual LRESULT OnKillFocus(HWND hwndGetting);
    virtual LRESULT OnDrawItem(int idCtl, DRAWITEMSTRUCT* pdis);
    virtual LRESULT OnNcCalcSize(NCCALCSIZE_PARAMS* pncp);
    virtual LRESULT OnNcCalcSizeRect(RECT* prc);
    virtual LRESULT Paint(HDC hdc, const RECT* prcPaint, bool fErase);
    virtual LRESULT OnDrag(void* pdrag);
    virtual LRESULT OnTimer(UINT_PTR idTimer);
    virtual LRESULT OnDropFiles(HDROP hdrop, int cFiles);
    virtual LRESULT OnCtlColorStatic(HDC hdc, HWND hwndCtl);
    virtual LRESULT OnCtlColorBtn(HDC hdc, HWND hwndCtl);
    virtual LRESULT OnCtlColorEdit(HDC hdc, HWND hwndCtl);
    virtual LRESULT OnQueryEditColors(HWND hwndSelf, LPARAM lpColors);
    virtual LRESULT OnTouch(int cInputs, HANDLE htouch);
    virtual LRESULT OnGetText(int cchBuf, wchar_t* pwchBuf);
    virtual LRESULT OnCbInsertString(int index, LPARAM lpString);
    virtual LRESULT OnCbShowDropdown(bool fShow);
    virtual LRESULT OnImeStartComposition();
    virtual LRESULT OnImeEndComposition();
    virtual LRESULT OnImeNotify(WPARAM wp, LPARAM lp);
    virtual LRESULT OnImeComposition(WPARAM wp, LPARAM lp);
    virtual LRESULT Reserved79();
    virtual LRESULT Reserved80();
    virtual LRESULT Reserved81();
    virtual LRESULT Reserved82();
    virtual LRESULT Reserved83();
    virtual LRESULT WindowProc(UINT msgNew, WPARAM wpNew, LPARAM lpNew);

    // False when already bound or the window cannot be made. Messages of the creation itself go
    // to DefaultWindowProc; OnCreated runs once bound.
    bool CreateEx(const wchar_t* wszClass, const char* szTitle, const RECT* prc, DWORD style, DWORD exStyle,
                  HWND hwndParent, void* pvParam, WNDPROC procPrev);
    bool CreateSimplePopup(bool fBorder);
    void SetPos(int x, int y, int cx, int cy, bool fRedraw);
    void SetScreenRect(const RECT* prc, bool fRedraw);
    void BringToTop();
    void EnsureOnScreen();
    int  Show(bool fShow) { return ShowEx(fShow, true); }
    int  ShowEx(bool fShow, bool fNoActivate);
    LRESULT SetTransparency(int percent);
    int  AnimateRect(const RECT* prcFrom, const RECT* prcTo, bool fMove, bool fShow);   // steps taken
    int  GetText(char* szBuf, int cbBuf);
    void DisableVisualStyle();
    HDC  BeginBuffer(HDC hdc, bool fCopyScreen);
    HDC  BeginBufferRect(HDC hdc, bool fCopyScreen, const RECT* prc);
    HDC  EndBuffer();
    HDC  GetDC();
    int  ReleaseDC(HDC hdc);
    HDC  GetWindowDC(RECT* prc);
    void ReleaseWindowDC(HDC hdc);
    HDC  BeginPaint(PAINTSTRUCT* pps);
    void EndPaint(PAINTSTRUCT* pps);
    void DestroySelf();   // destroys the window (the object goes with it), else deletes the object

    LRESULT Forward();   // the recorded message to prevProc; 0 without one
    struct Frame;        // one dispatch in progress, told when the object goes

    HWND    hwnd;
    void*   pvUser;                 // left to derived classes
    WNDPROC prevProc;               // where unhandled messages go
    int32_t fHideByTransparency;    // stays layered; hiding makes it fully transparent
    int32_t fMouseInside;
    int32_t fWantHover;
    UINT    msg;                    // the message being dispatched
    WPARAM  wParam;
    LPARAM  lParam;
    int32_t transparency;           // percent, 0 opaque
    DblBuf  buf;
    HBITMAP snapshot;               // kept by AnimateRect
    int32_t snapshotCx, snapshotCy;

protected:
    // The procedure WM_NCDESTROY goes to after the object is gone.
    virtual WNDPROC ProcAfterDestroy() const;

private:
    Frame* pframeTop_ = nullptr;
    HDC hdcPaintSaved_ = nullptr;   // the paint DC while OnPaint buffers
    bool fPaintBuffered_ = false;
};


// The Rollup Window command of the panel frames: each panel rolls itself up, so the command does
// nothing (0).
int RollupCmd(int icmd);
