// cmdwind.h: the commands that arrange, switch, split, link and colour the source windows, and
// the Pick Window and Link Window dialogs. Only document windows (plain MDI source windows) take
// part. UI thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Doc;
struct Sw;

// Command rows of the window commands.
constexpr int cmdTileTwoWindows = 41;
constexpr int cmdNewWindow = 110;
constexpr int cmdLinkWindow = 111;
constexpr int cmdShowClipboard = 112;
constexpr int cmdSelectPrevWindow = 113;
constexpr int cmdSelectNextWindow = 152;
constexpr int cmdCloseWindow = 153;
constexpr int cmdTileOneWindow = 154;
constexpr int cmdZoomWindow = 155;
constexpr int cmdLinkAllWindows = 264;
constexpr int cmdSyncFileWindows = 265;
constexpr int cmdCascadeWindows = 280;
constexpr int cmdTileHorizontal = 281;
constexpr int cmdTileVertical = 287;
constexpr int cmdHorizontalScrollBar = 319;
constexpr int cmdSplitWindow = 354;
constexpr int cmdActivateSearchResults = 410;
constexpr int cmdLastWindow = 417;
constexpr int cmdPickWindow = 458;
constexpr int cmdVertEnhancedScrollBar = 631;
constexpr int cmdVertScrollBar = 632;
constexpr int cmdSpecialWindowColor = 672;
constexpr int cmdRemoveWindowColor = 673;

// The document windows in most-recently-used order (the current one first).
std::vector<Sw*> RgswDocWindowsMru();

// Keeps the current window and, with pswSecond, that one shown normal; every other document
// window is minimised and the children are tiled horizontally.
void TileWindowsKeeping(Sw* pswSecond);

// ---- Pick Window ----
struct PickRow {
    std::string text;   // prefix and caption or path, "\tno window" for a windowless document
    Sw*  psw;           // null for a document without a window
    Doc* pdoc;
    uint32_t idSw;      // psw's id: a record freed meanwhile may come back as another window
};
// The rows in name order (fByName) or by recent use.
std::vector<PickRow> RgPickRows(bool fByName);
// Pick Window's buttons on the rows (selected: the rows' indexes; iFocus the focused row, -1
// none). 0, or 2 when a document was kept on closing.
constexpr int pickActivate = 30, pickDone = 31, pickClose = 32, pickSave = 33, pickSaveAs = 34, pickMinimize = 35,
              pickRestore = 36, pickTileHorz = 37, pickTileVert = 38;
constexpr int pickListKey = 21, linkListKey = 21, linkTwoWayKey = 22;   // the dialogs' lists and check box
int PickWindowAction(int key, const std::vector<PickRow>& rows, const std::vector<int>& selected, int iFocus);
bool FPickWindowByName();   // the saved order of the dialog
void SetPickWindowByName(bool f);

// ---- Link Window ----
// Links psw to pswTo (null: unlinks); with fTwoWay pswTo links back, and unlinking also unlinks
// the former partner when it pointed back.
void LinkWindowTo(Sw* psw, Sw* pswTo, bool fTwoWay);

bool FWindowSwitchRunning();   // Last Window is switching

// ---- The Window menu's windows ----
// Lists the document windows at the end of the Window menu (menu 7), one allocated command of
// row 114 each (made on first use, kept while the window lives), by name or from the current one
// down the recent-use order, as many as fit the screen, then Pick Window...; the current window's
// entry checked. Nothing is done while the windows and the menu set are as at the last build.
// True when it was built and a current window's entry was checked.
bool RebuildWindowMenuList();
// The Window menu entry of a window: 0 when it has none (fAllocate: one is made).
int  IcmdWindowEntry(Sw* psw, bool fAllocate);
// Command 114 of a window: that window, restored when minimised, becomes the current one. 1 when
// the window is gone.
int  ActivateWindowEntry(int icmd);

int WindowCmd(int icmd);
