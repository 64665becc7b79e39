// dlgedit.h: the typed-string history of dialog edits and editable combos, and the edit and combo
// behaviours built on it. One history is shared by all dialogs: Up and Down in a field cycle
// through it, leaving a field stores its text. Read-only and password edits never take part.
// UI thread only.
//
// Saved image (inside the workspace file): u32 byte size of the table block, then the block (a
// string table, stb.h, in insertion order, most recent first, at most 19 entries).
#pragma once
#include <windows.h>
#include <cstdint>
#include "toolbox/heap.h"
#include "toolbox/keyinp.h"

const int cDlgHistoryMax = 19;   // entries kept

// Adds a length-prefixed text: texts shorter than 2 characters are ignored; a text already in the
// history is exchanged with the first entry; otherwise it goes first and the 20th is dropped.
void DlgHistoryAdd(const unsigned char* st);
void DlgHistoryAddSz(const char* sz);         // cut at 255 bytes
void DlgHistoryAddWindowText(HWND hwnd);      // nothing for a password edit
void DlgHistoryClear();
int  CDlgHistory();                           // entries (0 before the first use)
void GetDlgHistoryEntry(int i, char* sz);     // 256-byte buffer; empty out of range
// The history's image into fn; false when a write failed.
bool DlgHistorySave(int fn);
// Reads the image at fn's position and skips past it. A block that cannot be read (short, damaged,
// more than 19 entries) keeps the current history, with no error left pending; true in any case.
bool DlgHistoryLoad(int fn);

// Up / Down on a field: the key handling of history edits. True when handled.
bool DlgHistoryKey(HWND hwnd, KeyCode kc);

// Gives a dialog edit the history behaviour, or with fListFollows the list-follower behaviour
// (the navigation keys go to the dialog, so that the list after it moves).
void DlgEditSubclass(HWND hwndEdit, bool fListFollows);
// The same for an editable combo; with fListFollows its inner edit becomes a list follower.
void DlgComboSubclass(HWND hwndCombo, bool fListFollows);

// True when two length-prefixed texts are equal byte for byte.
bool FStEqual(const unsigned char* st1, const unsigned char* st2);
// Sends the control's parent WM_COMMAND with the control's identifier and the code.
void SendCommandToParent(HWND hwndCtl, int code);

// The dialog's colour query of an edit (private message 2039, wParam the combo, lParam this
// record, filled with the list colours and no brush); a non-zero answer uses the colours.
const UINT msgDlgEditColors = 2039;
struct DlgEditColors {
    COLORREF rgbText;
    COLORREF rgbBack;
    HBRUSH hbr;
};
