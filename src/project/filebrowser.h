// filebrowser.h: FileBrowser, a dockable panel that browses the disk: a path box on top, the
// folder tree (DirListBox) and the file list (FileListBox) below it, side by side or one above
// the other with a splitter between them. A derived panel steers it through IFileBrowser: which
// files are listed, what it hears of changes and how the chosen entries open. UI thread only:
// listing a folder changes the process's current directory for a while.
#pragma once
#include "desk/desk.h"
#include "toolbox/fontcolor.h"
#include "toolbox/fsel.h"
#include "toolbox/listbx.h"

class CorEditBox;
class FileBrowser;
struct Plex;

// The browser options, shared with the derived panel's settings.
struct BrowserOptions {
    int32_t   fShowSize = 0;        // the "Size" column
    int32_t   fShowDate = 0;        // the "Modified" column
    int32_t   fAutoLayout = 1;      // the orientation follows the panel's shape
    int32_t   pctSplit = 50;        // the folder tree's share, 20..80
    int32_t   fSelectCurFile = 1;   // the derived panel's word: follow the current file
    FontColor fc = {};              // both lists' font and colours
};
constexpr int pctSplitMin = 20, pctSplitMax = 80, pctSplitDefault = 50;

// What OnBrowserChanged hears.
constexpr int fbcDirectory = 1, fbcSelection = 2, fbcPattern = 3;

class IFileBrowser {
public:
    // Whether a disk entry is listed; setting fseStop in its flags ends the listing.
    virtual bool FIncludeFile(const char* szDir, const char* szName, FselEntry* pentry) = 0;
    virtual void OnBrowserChanged(int kind) = 0;
    // Opens the chosen entries; true when it did.
    virtual bool FOpenSelection() = 0;

protected:
    ~IFileBrowser() = default;
};

class FileListBox : public ListBox {
public:
    FileBrowser* pfb = nullptr;
    int32_t GetCount() override;
    int32_t GetItemText(int item, int colId, char* szBuf) override;
    int32_t GetIcon(int item) override;
    int32_t GetColumnTitle(int colId, char* szBuf) override;
    void    OnColumnClick(int colId) override;
};

class DirListBox : public ListBox {
public:
    FileBrowser* pfb = nullptr;
    int32_t GetCount() override;
    int32_t GetItemText(int item, int colId, char* szBuf) override;
    int32_t GetIcon(int item) override;
    int32_t GetColumnTitle(int colId, char* szBuf) override;
    int32_t GetLevel(int item) override;
    int32_t Expand(int item, int fAllLevels) override;
    int32_t Collapse(int item) override;
    int32_t GetExpandState(int item) override;
    int32_t NextAtLevel(int item, int level) override;
};

// Which list a selection belongs to.
enum class BrowserList { None, Files, Dirs };

// The file browser's time budget for file icons while listing; the rest come in idle time.
constexpr uint32_t msBrowserFileIcons = 500;

class FileBrowser : public Desk::Palette, public IFileBrowser {
public:
    FileBrowser();
    ~FileBrowser() override;

    // The shared images (once), the panel window, the empty table and tree, the path box, the
    // hidden "STATIC" window and both lists; then the start folder with pattern "*". On any
    // failure the panel is destroyed and the result is null (the object is gone then).
    static FileBrowser* Create(FileBrowser* pfb, const char* szTitle, const char* szStartDir, const char* szPanelName);

    // The listing of a folder by the pattern through FIncludeFile; null when the folder cannot be
    // entered or (fInterruptible) pending input stopped it. The current directory is kept.
    Stl* HstlFileList(const char* szDirIn, const char* szPatternIn, bool fInterruptible);
    // Makes szDir current with the pattern (null: the current one); fRebuildTree builds the tree
    // anew, else the folder's node is looked up in it. False when the folder cannot be entered
    // (the list emptied, the text kept as the folder) or cannot be listed.
    bool GoToDirectory(const char* szDirIn, const char* szPatternIn, bool fRebuildTree);
    bool GoToDirectory(const char* szDirIn, const char* szPatternIn) { return GoToDirectory(szDirIn, szPatternIn, true); }
    // Goes to szDir (pattern "*", tree rebuilt) when it is not current or a pattern is in force,
    // and selects the entry named szName (case ignored); an empty name selects nothing.
    void GoToFile(const char* szDirIn, const char* szEntry);
    void Refresh();                          // the current folder again, pattern "*", tree rebuilt
    void ApplyPattern(const char* szPattern);
    // The selected file's path, else the box's text made full, else the selected folder; false
    // when there is none. 256-byte buffer.
    bool GetSelectedPath(char* szPath);
    // The selected rows of the file list, else (the box empty) of the tree, else none; *plist says
    // whose. Null only when memory runs out.
    Plex* GetSelection(BrowserList* plist);
    bool GetSelectionPath(BrowserList list, int row, char* szPath);
    // The selection walker: the selected file rows but "." and "..", else the selected folders,
    // else once the box's text, each as a full path; pfn returning false stops it (result false).
    typedef bool (*PfnEachPath)(FileBrowser* pfb, const char* szPath, void* pv);
    bool FForEachSelected(PfnEachPath pfn, void* pv);
    int  CSelectedPaths();
    void SetOptions(const BrowserOptions* popts);
    void SetSortMode(int mode);
    void SetPathBoxCue(const char* sz);
    void ResetAfterOpen();
    // Shell icons for the entries that have none (".." excepted); with fCheckInterrupt pending
    // input may stop it every 100 entries (false). Reloads the file list when done.
    bool FillMissingIcons(bool fCheckInterrupt);

    // IFileBrowser defaults: everything is listed, nothing is heard.
    bool FIncludeFile(const char*, const char*, FselEntry*) override { return true; }
    void OnBrowserChanged(int) override {}

    // Win.
    LRESULT OnSize(UINT kind, int cx, int cy) override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    LRESULT OnSetCursor(HWND hwndCursor, int hitTest, UINT msgMouse) override;
    LRESULT OnLButtonDown(UINT keys, int x, int y) override;
    LRESULT OnEnterIdle(WPARAM wp, LPARAM lp) override;

    // Desk::IPalette.
    bool PreTranslateMessage(MSG* pmsg) override;
    void SaveSettings(XmlNode* pnode) override;
    bool LoadSettings(const XmlNode* pnode) override;
    void OnHostActivate(bool fActive) override;

    // The panel's parts.
    void Layout();
    void BuildColumns();
    // Moves the splitter to the client point's share of the lists' area, clamped to 20..80.
    void SplitAt(int x, int y);
    // Lets the file list follow the box's text by type-ahead, unless the file list has the focus
    // or it already did since the text changed.
    void FollowBox();
    void OnEnter();
    void OpenChosen();   // the derived panel opens the selection; the path goes to the history
    void OnFileSelChange();
    void OnFileOpen();
    void OnDirSelChange();
    void OnBoxChange();
    void SetBoxText(const char* sz);
    void GetBoxText(char* sz);   // 256 bytes
    void UpdateBox();
    void ReloadFiles();
    void SortBy(int mode);
    bool FEntryAt(int row, FselEntry* pentry, char* szName) const;
    HWND HwndFiles() const { return plbFiles ? plbFiles->Hwnd() : nullptr; }
    HWND HwndDirs() const { return plbDirs ? plbDirs->Hwnd() : nullptr; }
    HWND HwndBox() const;
    const char* SzBaseDir(char* szBuf) const;   // 256 bytes

    BrowserOptions opts;              // columns, layout, split, font
    CorEditBox*  pbox = nullptr;      // the path box; owned by its window
    HWND         hwndStatic = nullptr;   // the hidden plain child
    DirListBox*  plbDirs = nullptr;   // owned by its window
    FileListBox* plbFiles = nullptr;  // owned by its window
    char szDir[256] = "";             // the current folder
    char szPattern[256] = "*";        // "*" for none
    Stl* stlFiles = nullptr;          // the listing, in the sort order
    Trl* trlDirs = nullptr;           // the folder tree (dirt.h nodes)
    int32_t sortMode = 0;             // FselOrder
    bool fIconsComplete = false;
    bool fFollowed = false;           // the file list followed the box since its last change
    bool fSettingText = false;        // the box's text is being set by the browser itself
    int32_t orientation = 1;          // 1 side by side, 0 stacked
    RECT rcDirs = {}, rcFiles = {}, rcSplitter = {};   // client coordinates

protected:
    static int IncludeThunk(void* pv, const char* szDir, const char* szName, FselEntry* pentry);
};

// Test seam: the clock the file-icon budget of every listing reads (null: the tick count).
inline void SetBrowserClockForTest(DWORD (*pfnTick)()) { SetFselClockForTest(pfnTick); }
