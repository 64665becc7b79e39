// winpal.h: the Window List panel ("WindowPanel" in its host "WindowPanelHost"): the open source
// windows, most recent first or by name, optionally with the symbol at each caret and with the
// open files that have no window, and the commands that act on the selected rows. One panel per
// program, registered in a global for the window events and the commands. UI thread only.
//
// Configuration section of the Window List (WindowListOptions): attributes SortByName,
// ShowAllFiles, ShowSymbol (each 0 when missing), element ListDisplay (FontColor).
#pragma once
#include "desk/listerwindow.h"
#include "toolbox/listbx.h"
#include <string>
#include <vector>

struct Doc;
struct Sw;
struct XmlNode;
class WinPal;

struct WindowListOptions {
    int32_t   SortByName = 0;
    int32_t   ShowAllFiles = 0;
    int32_t   ShowSymbol = 1;
    FontColor ListDisplay = {};

    void SetDefaults();
    bool WriteXml(XmlNode* psection) const;   // false when memory runs out
    void ReadXml(const XmlNode* psection);
};
WindowListOptions& WindowListOpts();

// A row: the window caption (or a windowless file's display name), the path with the caret
// line, and the symbol text.
struct WinPalRow {
    std::string key;
    std::string path;
    int32_t     ln = 0;
    std::string symbol;
    Doc*        pdoc = nullptr;
    uint32_t    idSw = 0;        // the window's, 0 for a file without one
    bool        fWindow = false;
};

class LbWind : public ListBox {
public:
    WinPal* ppal = nullptr;
    void SetupColumns();
    int32_t GetCount() override;
    int32_t GetItemText(int item, int colId, char* szBuf) override;
    int32_t GetColumnTitle(int colId, char* szBuf) override;
    void    OnColumnClick(int colId) override;
    int32_t OnFilterText(const char* szText, int flag) override;
};

class WinPal : public ListerPalette {
public:
    WinPal();
    ~WinPal() override;

    // The panel and its host (made when missing); null when either fails.
    static WinPal* Create();
    static WinPal* Get();   // null when there is none

    int  OpenItem(int row, const char* szFilter) override;
    int  DropFiles(HDROP hdrop) override;
    void MarkListChanged() override { ++cStale; }
    void Update(bool fAll, bool fIdle) override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;

    // Window events from the source windows.
    void OnWindowCaptionChanged(Sw* psw);
    void OnWindowActivated(Sw* psw);

    void BuildRows();
    void RebuildRows();   // when visible and stale
    void ApplyOptions();
    Sw*  WindowOfRow(int row);
    Sw*  RowWindow(const WinPalRow& r);
    int  DoCommand(int icmd);
    int  CmdOptions();
    void OnHeaderClick(int col);
    int  IRowOfSw(Sw* psw) const;

    // For the Context window: the focus is in the panel; the current row's document (null when
    // not open), caret line and path.
    static bool FFocusInPanel();
    bool GetCurrentRowInfo(Doc** ppdoc, int32_t* pln, char* szPath);

    std::vector<WinPalRow> rows;
    LbWind* plbw = nullptr;
    int32_t cStale = 1;
    int32_t cBuilt = 0;
    int32_t cBusy = 0;
};

// The panel commands: 635-637 and 690-697.
int WinPalCmd(int icmd);

// What the source windows tell the window list and the window tabs.
enum class WindowEvent { Created, Current, Activated, Destroyed, Caption };
void NotifyWindowList(WindowEvent ev, Sw* psw);
