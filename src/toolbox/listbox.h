// listbox.h: the owner-data list control "cor_Listbox" as the dialog engine and its callers see it:
// the request protocol to the owner, the options record and the calls made on a list window.
// The control asks its owner for every row through message 2026 (wParam the request code, lParam
// an LbNotify); the calls here talk to the control through its messages, so that a window of
// that class which is not (yet) a full list answers what it can. UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>

struct Plex;

const UINT msgLbRequest = 2026;          // to the owner: wParam code, lParam LbNotify*
const UINT msgLbSetVisibleRange = 2030;  // wParam first, lParam end (-1: the item count)
const UINT msgLbSetOptions = 2034;       // lParam const LbOptions*
const UINT msgLbCopySelection = 2037;    // answer: a new sorted Plex of 32-bit rows
const UINT msgLbReplaceSelection = 2038; // lParam Plex*; non-zero answer: the list took it

// Request codes of the owner protocol.
enum LbRequest : int32_t {
    lbrCount = 1, lbrText = 2, lbrDrawCell = 3, lbrRowHeight = 4, lbrMouse = 5, lbrTranslateKey = 6,
    lbrKey = 7, lbrTypeAhead = 8, lbrPaintBegin = 9, lbrPaintEnd = 10, lbrBeginDrag = 12, lbrLevel = 13,
    lbrExpand = 14, lbrCollapse = 15, lbrExpandAll = 16, lbrExpandState = 17, lbrIcon = 18,
    lbrNextAtLevel = 19, lbrLayout = 20, lbrColumnTitle = 21, lbrColumnClick = 22, lbrGetCheck = 23,
    lbrSetCheck = 24, lbrMeasureCell = 25, lbrKeyText = 26, lbrFilterText = 27,
};

// The request record: words 0..3 fixed, the rest by code. The words are pointer-sized here so
// that buffers, windows and device contexts fit.
struct LbNotify {
    intptr_t code;      // 0
    intptr_t id;        // 1 control id
    HWND hwnd;          // 2 list window
    intptr_t item;      // 3 item, -1 none
    intptr_t w[13];     // 4..16: w[0] text buffer (256 bytes) or key code; w[1] column id; ...
};

typedef int32_t (*PfnLbNotify)(LbNotify* pn);

// Options: 25 switch words and the notification callback (word 25; null: message 2026).
struct LbOptions {
    int32_t w[25];
    PfnLbNotify pfnNotify;
};
// Zeros, with the default-1 words 0, 1, 2, 4, 11, 12 and 21 set.
void LbInitOptions(LbOptions* plo);
void LbSetOptions(HWND hwnd, const LbOptions* plo);

int  LbCurSel(HWND hwnd);                 // the current item, -1 for none
void LbSetCurSel(HWND hwnd, int item);    // no notification
int  CLbItems(HWND hwnd);                 // the item count, 0 when the window gives none
void LbReload(HWND hwnd);                 // asks the owner for the rows again
// A new Plex of 32-bit rows: the selection sorted; empty when the window gives none. Null only
// when memory runs out.
Plex* HplexLbSelection(HWND hwnd);
// Replaces the selection by ppl; the list takes it (freed here when the window does not).
void LbSetSelection(HWND hwnd, Plex* ppl);
void LbSetVisibleRange(HWND hwnd, int first, int end);
// Selects the row matching the text of hwndText (flags 1, 2 prefix rules, 4 uninterrupted);
// false when pending input interrupted it.
bool FLbSelectFromWindowText(HWND hwnd, HWND hwndText, int flags);

// The truncated-row tip: one at most, shown over a cut row of a list under the cursor.
void LbDropTip();
bool FLbTipPreTranslate(MSG* pmsg);   // true when the tip took the message
void LbTipAtCursor(HWND hwnd);
