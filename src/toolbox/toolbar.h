// toolbar.h: rows of bitmap buttons over the common toolbar control, each running a command of
// the command table by its index, with hover texts from the command's name, key and
// description. UI thread only.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <cstdint>
#include "toolbox/plex.h"

// A row of a button table (static data of the caller; 28 bytes; a row of kind 0 ends the table).
const int32_t tbkEnd = 0, tbkPush = 1, tbkCheck = 2, tbkSeparator = 9;
const int cbToolbarBitmapName = 20;
struct ToolbarButton {
    int32_t kind;                           // tbk...
    int32_t cmd;                            // the command run on a click; 0 for a separator
    char    szBitmap[cbToolbarBitmapName];  // bitmap resource name; empty for a separator
};
static_assert(sizeof(ToolbarButton) == 28, "button table rows are 28 bytes");
const int cToolbarRowsMax = 200;

extern const char ercToolbarCreate[];   // "Unable to create toolbar"

// One element per table row.
struct ToolbarElement {
    HGDIOBJ hobj;    // deleted with the toolbar; null so far
    int32_t image;   // image-list index, -1 for a separator
    int32_t reserved;
};
static_assert(sizeof(ToolbarElement) == 16, "zeroed 16-byte elements");

const uint32_t tbfFlat = 0x20;

// The toolbar record: a Plex of ToolbarElement, stored in the window's user data.
struct Toolbar : Plex {
    uint32_t   flags;     // tbfFlat: the flat style recorded
    HWND       hwnd;
    int32_t    dxImage, dyImage;   // the button images' size after DPI scaling
    int32_t    cRows;     // rows taken from the table, separators included
    int32_t    idOwner;   // given at creation (the rebar's band id), 0 when none
    HIMAGELIST himl;      // owned

    Toolbar() : Plex(sizeof(ToolbarElement), 4, false), flags(0), hwnd(nullptr), dxImage(0), dyImage(0), cRows(0), idOwner(0), himl(nullptr) {}
    ToolbarElement* Element(int i) const { return (ToolbarElement*)At(i); }
};

// A toolbar at the parent's client origin (the caller places it); null with ercToolbarCreate
// pending when the table is empty or longer than cToolbarRowsMax rows, or a bitmap, the window
// or the image list cannot be had. The image size is that of the first row with a bitmap. The
// record lives as long as the window.
Toolbar* ToolbarCreate(HWND hwndParent, int idOwner, const ToolbarButton* rgbtn, bool fFlat);
Toolbar* ToolbarCreateSingle(HWND hwndParent, int cmd, const char* szBitmap);
void FreeToolbar(Toolbar* ptb);   // done when the window is destroyed; accepts null

HWND HwndOfToolbar(const Toolbar* ptb);
void ToolbarShow(Toolbar* ptb, bool fShow);
void ToolbarSetRect(Toolbar* ptb, const RECT* prc);   // without activating or changing the Z order
int  DyToolbar(const Toolbar* ptb);                   // 0 without a window
void ToolbarRedraw(Toolbar* ptb);
int  ToolbarButtonCount(const Toolbar* ptb);
void ToolbarGetMaxSize(const Toolbar* ptb, SIZE* psize);
void ToolbarCheckButton(Toolbar* ptb, int cmd, bool fSet);
void ToolbarSetFlat(Toolbar* ptb, bool fFlat);
// The parent's client area 8 pixels in from the left and 1 down, as high as the toolbar, at the
// top or the bottom.
void GetPanelToolbarRect(const Toolbar* ptb, bool fTop, RECT* prc);
int  ImageListAddBitmapRes(HIMAGELIST himl, const char* szBitmap);   // the image index or -1

// "Open..." with Ctrl+O and "Opens a file." gives "Open (Ctrl+O) - opens a file"; at most
// cbBuf - 1 bytes, cut on a character boundary.
void GetCmdHoverText(int cmd, char* szBuf, int cbBuf);
// Answers a tool tip's request for a button's text (code -530); false for other notifications.
bool FToolbarTipText(NMHDR* pnmh);
HWND HwndUnderCursor();
// Test seam: toolbar records alive.
int CToolbarsForTest();
