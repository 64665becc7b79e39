// trackbar.h: the common trackbar as a wrapped control, and the small pop-up holding one that the
// user sets with the mouse or the keys and that closes by itself (a click outside accepts, Esc or
// five seconds without a key or click cancels). UI thread only.
#pragma once
#include "toolbox/button.h"

class TrackBarControl : public WinWrapper {
public:
    void SetPos(int value);   // moves the thumb and redraws
    int  GetPos();
};

// A visible child with automatic ticks every max(1, (max - min) / 10) units at prc (null:
// 0,0-1,1); null when it cannot be made.
TrackBarControl* TrackBarCreate(const RECT* prc, HWND hwndParent, int minimum, int maximum);

// (scroll code, value, the caller's window): line and page steps, top and bottom with the value
// read from the trackbar; code 5 (thumb dragged) with the thumb's position.
typedef void (*TrackBarCallback)(int code, int value, HWND hwndCaller);

class TrackBarPopup : public WinWrapper {
public:
    LRESULT OnHScroll(int code, int pos, HWND hwndBar) override;
    // 1 accepted (*pvalue holds the value), 0 cancelled. The pop-up is destroyed in every case:
    // the caller must not touch it afterwards. WM_QUIT ends the loop (posted again) as a cancel.
    int RunModal(int* pvalue, TrackBarCallback pfn, HWND hwndCaller);

    TrackBarControl* ptrack = nullptr;
    int value = 0;
    TrackBarCallback pfnCallback = nullptr;
    HWND hwndCaller = nullptr;
};

// The pop-up at prc (screen), moved, not resized, to lie inside the owner's window (the primary
// work area without an owner), shown without activation; null when it cannot be made.
TrackBarPopup* TrackBarPopupCreate(const RECT* prcScreen, Win* pwinOwner, int minimum, int maximum);

const UINT_PTR idTimerTrackBarPopup = 106;
// Test seam: the idle time after which the pop-up cancels (0: the 5000 ms default).
void SetTrackBarTimeoutForTest(UINT ms);
