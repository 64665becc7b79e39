// bookpal.h: the Bookmark panel ("BookmarkPanel" in its host "BookmarkPanelHost"): every bookmark
// of the program-wide model (bookmark.h) in one list, the commands that add, delete, edit, go to,
// load and save them, the project's bookmark file kept up to date, and the document events it
// hands on to the model. The filter box doubles as the place where a new bookmark's comment or a
// line number is typed. One panel per program, made at start-up. UI thread only.
//
// Configuration section "BookmarkWindow":
//   <BookmarkOptions SaveOnExit DeleteOnFileClose PrefixWithLetter ConfirmDelete/>   (a missing
//     attribute reads 0, ConfirmDelete 1; nothing else is read without the element)
//   <ListDisplay .../>   the list's font and colours (FontColor)
// Bookmark files of projects: "<project name>.bookmarks.xml" in the project's data folder; without
// a project "global.bookmarks.xml" in the user data folder's "Bookmarks".
#pragma once
#include "desk/listerwindow.h"
#include "toolbox/listbx.h"
#include <string>
#include <vector>

struct BookmarkRec;
struct Doc;
struct XmlNode;
class BookPal;

struct BookmarkPanelOptions {
    int32_t   SaveOnExit = 1;          // keep bookmarks in the project's bookmark file
    int32_t   DeleteOnFileClose = 0;   // a file's bookmarks go when it closes
    int32_t   PrefixWithLetter = 0;    // stored and kept; rows always carry letters
    int32_t   ConfirmDelete = 0;       // ask before deleting the selected bookmarks
    FontColor ListDisplay = {};        // the list's font and colours

    void SetDefaults();
    bool WriteXml(XmlNode* psection) const;   // false when memory runs out
    void ReadXml(const XmlNode* psection);
};
BookmarkPanelOptions& BookmarkOpts();

// A row: the bookmark's name key, its symbol type, and the texts the row is made of.
struct BookPalRow {
    std::string key;
    int32_t     symType = -1;
    std::string location;   // "a.c line 12"
    std::string symbol;     // the key's display form, "" without one
    std::string comment;
};

class LbBook : public ListBox {
public:
    BookPal* ppal = nullptr;
    int32_t GetCount() override;
    int32_t GetItemText(int item, int colId, char* szBuf) override;
    int32_t GetIcon(int item) override;
    int32_t OnKey(KeyCode kc) override;
};

class BookPal : public ListerPalette {
public:
    BookPal();
    ~BookPal() override;

    static BookPal* Get();   // null when there is none
    // The model, the option defaults and the panel in its floating host; false when the model
    // cannot be made (a panel that cannot be made is logged and left out).
    static bool FStartup();
    static BookPal* Create();       // null when one exists or it cannot be made
    static BookPal* CreateHost();   // the panel (made when missing) in its host; null on failure

    // IListerPalette / Desk::IPalette.
    int  OpenItem(int row, const char* szFilter) override;
    void MarkListChanged() override { ++cStale; }
    void Update(bool fAll, bool fIdle) override;
    void OnHostActivate(bool fActive) override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;

    // Rows.
    void BuildRows();
    void RebuildRows();   // when visible and stale or the model changed
    void RowText(int row, char* szBuf) const;   // 256 bytes
    int  RowOfName(const char* szName) const;   // -1 none
    BookmarkRec* CurrentMark() const;           // the current row's bookmark, null none

    // Commands.
    int  DoCommand(int icmd);
    int  CmdBookmark();
    int  CmdToggleWindow();
    int  CmdOptions();
    int  CmdSave();
    int  CmdLoad();
    void ShowMark(BookmarkRec* prec);
    int  DeleteSelected(bool fAsk);
    // Copies the bookmarks of the file's marks into the model: each replaces the one on the same
    // file and line, else the one of its name; the others are added. False when the file is not
    // a bookmark file this reads (reported, nothing merged).
    bool FMergeFile(const char* szPath);
    // The bookmarks of the rows written to the file; false when writing fails.
    bool FSaveRows(const std::vector<int>& rowsChosen, const char* szPath);

    std::vector<BookPalRow> rows;
    LbBook* plbb = nullptr;
    int32_t cChangeBuilt = -1;   // the model's change count at the last build
    int32_t cStale = 1;
    int32_t cStaleBuilt = 0;
    int32_t cChangeSaved = 0;    // the model's change count at the last save or load

private:
    int  AddAtSelection(const char* szComment);
    bool FAskComment(char* szComment);
    int  EditMark();
    void SelectNewRow(const char* szName);
};

// The bookmark file of a project (-1: the global one); szOut holds 256 bytes.
void GetBookmarkFile(int32_t iproj, char* szOut);
// The current project's bookmark file written from the model (nothing with SaveOnExit off); false
// when writing failed. A file that failed to load in this run is never written over.
bool FBookmarksAutoSave();
// The current project's bookmark file into the model, or the model emptied when there is none;
// true when a file was loaded.
bool FBookmarksAutoLoad();

// Document events from the document code.
void BookPalOnDocClosed(Doc* pdoc);   // before the document is freed
void BookPalMarkStale();

// The panel commands: 108, 746-753, 826, 827, 833, 834.
int BookPalCmd(int icmd);
// A click on a bookmark glyph: the panel shows the bookmark of the line.
void BookPalShowMarkAt(Doc* pdoc, int32_t ln);

// Test seam: the file chooser of Load and Save (fSave, title, path in and out, 256 bytes); true
// when a file was chosen. Null: the system's dialogs.
typedef bool (*PfnChooseBookmarkFile)(bool fSave, const char* szTitle, char* szPath);
void SetBookmarkFileChooserForTest(PfnChooseBookmarkFile pfn);
