// dlgutil.h: operations on a running dialog's items, named by key. Each finds the first item
// with the key in the run state's copy and acts on its control (identifier 1000 + index) or its
// fields. An unknown key, or an index outside the items, does nothing and gives 0, false or no
// window. Texts are UTF-8. UI thread only.
#pragma once
#include "toolbox/dlg.h"

struct Plex;

// ---- Lookup and state ----
DlgRunState* PdlgFromHwnd(HWND hwndDlg);   // the run state in the dialog's user word
int  DlgIndexFromKey(DlgRunState* prs, int key);   // -1 when none
DlgItem* DlgItemAt(DlgRunState* prs, int i);        // null outside the items
bool FDlgHasItem(DlgRunState* prs, int key);
HWND HwndDlgItem(DlgRunState* prs, int key);
void DlgSetItemKey(DlgRunState* prs, int key, int keyNew);
void DlgSetItemTextAndKey(DlgRunState* prs, int key, const char* sz, int keyNew);
int  DlgGetItemExtra(DlgRunState* prs, int key);
void DlgSetItemExtra(DlgRunState* prs, int key, int extra);
int  DlgGetItemExtent(DlgRunState* prs, int key);   // width in table units; height with flag 0x10
void DlgSetItemUnmodified(DlgRunState* prs, int key, bool f);
bool FDlgItemUnmodified(DlgRunState* prs, int key);
void DlgSetItemSorted(DlgRunState* prs, int key, bool f);
void DlgSetUser(DlgRunState* prs, void* pv);
void* DlgGetUser(DlgRunState* prs);

// ---- Text ----
// Sets the text; an edit (an editable combo's edit) then has all of it selected.
void DlgSetItemText(DlgRunState* prs, int key, const char* sz);
void DlgSetItemTextSt(DlgRunState* prs, int key, const unsigned char* st);   // length-prefixed
void DlgSetItemTextF(DlgRunState* prs, int key, const char* szFormat, ...);   // 512-byte buffer
// Copies the text into szBuf: at most the item's extra bytes with the terminator (256 when 0),
// cut on a character. Its length in bytes.
int  DlgGetItemText(DlgRunState* prs, int key, char* szBuf);
bool FDlgItemHasText(DlgRunState* prs, int key);
bool FDlgItemTextEmpty(DlgRunState* prs, int key);
bool FDlgItemBlank(DlgRunState* prs, int key);      // empty or only spaces and tabs
bool FDlgItemTextEquals(DlgRunState* prs, int key, const char* sz);   // ignoring case
void DlgSetCueBanner(DlgRunState* prs, int key, const char* sz);
void DlgSetTitle(DlgRunState* prs, const char* sz);

// ---- Enabling, showing, focus and buttons ----
void DlgEnableItem(DlgRunState* prs, int key, bool fEnable);
void DlgEnableItemAt(DlgRunState* prs, int i, bool fEnable);   // the same by index
void DlgEnableItemRange(DlgRunState* prs, int keyFirst, int keyLast, bool fEnable);
bool FDlgItemEnabled(DlgRunState* prs, int key);
void DlgShowItemRange(DlgRunState* prs, int keyFirst, int keyLast, bool fShow);   // keyFirst 0: all
void DlgShowItemsAt(DlgRunState* prs, int iFirst, int iEnd, bool fShow);
void DlgShow(DlgRunState* prs);   // clears the hidden flag and shows the dialog
void DlgFocusItem(DlgRunState* prs, int key);
void DlgSetDefaultButton(DlgRunState* prs, int key);
void DlgPressItem(DlgRunState* prs, int key);   // acted on after the current command
void DlgKeepOpen(DlgRunState* prs);
void DlgEndWith(DlgRunState* prs, int result);
void DlgMarkHelpShown(DlgRunState* prs);

// ---- Lists and combos ----
// Empties and refills a list or combo, stores row as its value and selects it (-3: a list's last
// row, 0 when empty).
void DlgRefillList(DlgRunState* prs, int key, int row);
int  DlgGetItemRowCount(DlgRunState* prs, int key);
Plex* HplexDlgListSelection(DlgRunState* prs, int key);   // a new sorted Plex, or null
// Once per change of the edit's text: selects the list row matching it; false when interrupted.
bool FDlgSelectListFromEdit(DlgRunState* prs, int keyEdit, int keyList, bool fLoose);
void DlgSendItemMessage(DlgRunState* prs, int key, WPARAM wParam, LPARAM lParam);   // message 2030

// ---- Rectangles (the dialog's client coordinates) ----
void DlgGetClientRect(DlgRunState* prs, RECT* prc);
void DlgGetItemClientRect(DlgRunState* prs, int key, RECT* prc);
void DlgGetItemRect(DlgRunState* prs, int key, RECT* prc);
void DlgSetItemRect(DlgRunState* prs, int key, const RECT* prc);
void DlgMoveItemX(DlgRunState* prs, int key, int x);

// ---- User items ----
void DlgRepaintUserItem(DlgRunState* prs, int key);   // message 22 with the control and a DC
