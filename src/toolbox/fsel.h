// fsel.h: folder listings and the file selection lists. The listing gives the entries of a folder
// that match a pattern, each with its attributes, size, time and icon, sorted by name. The
// selection turns four items of a hosting dialog into a file chooser: a path edit box for a name,
// a folder, a pattern or a path; a label showing the current folder; a file list; and the folder
// tree around the current folder. The dialog keeps its own buttons and asks the selection for the
// chosen paths. UI thread only: changing folder changes the process's current directory.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <cstdint>
#include "toolbox/dlg.h"
#include "toolbox/stl.h"
#include "toolbox/trl.h"

struct Plex;

// The data block of a listing entry (24 bytes after the entry's text).
const uint32_t fseDirectory = 0x1, fseReadOnly = 0x2, fseParent = 0x4, fseStop = 0x8;
// The entry's icon was asked for (icon 0 is a real image of the shell's list).
const uint32_t fseIconKnown = 0x10;
#pragma pack(push, 4)
struct FselEntry {
    uint32_t attrs;        // fse...
    uint32_t cbSize;       // low part of the size
    FILETIME ftWrite;
    int32_t iIcon;         // in the system image list; 0 when not asked for
    uint32_t cbSizeHigh;   // high part of the size
};
#pragma pack(pop)
static_assert(sizeof(FselEntry) == 24, "listing entries carry 24 bytes");
inline uint64_t CbOfFselEntry(const FselEntry& entry) { return (uint64_t)entry.cbSizeHigh << 32 | entry.cbSize; }

// (folder, name, entry in and out): non-zero to list it; setting fseStop ends the listing.
typedef int (*PfnFselFilter)(const char* szDir, const char* szName, FselEntry* pentry);

// Attribute masks: only entries sharing a FILE_ATTRIBUTE_ bit with a non-zero mask are taken.
// Hidden entries, "." and ".." are never listed, nor names longer than 255 bytes. With fYield,
// pending input after any 100 entries gives up (null). With fParent a ".." entry comes first
// except in a drive root. Null when the folder cannot be read or memory runs out.
Stl* HstlFileList(const char* szDir, const char* szPattern, bool fYield, PfnFselFilter pfnFilter, uint32_t attrMask,
                  bool fParent, bool fFullPaths, bool fIcons);
Stl* HstlDirFiles(const char* szDir, const char* szPattern, bool fYield, PfnFselFilter pfnFilter);
// A browser's listing: names only, ".." first except in a root, icons for folders always and for
// files until msFileIcons have passed (0: throughout; the clock is read every 100 entries). The
// filter gets pv first. Null as HstlFileList.
typedef int (*PfnFselFilterWith)(void* pv, const char* szDir, const char* szName, FselEntry* pentry);
Stl* HstlBrowserList(const char* szDir, const char* szPattern, bool fYield, PfnFselFilterWith pfnFilter, void* pv,
                     uint32_t msFileIcons);
// Test seam: the clock of the file-icon budget (null: the tick count).
void SetFselClockForTest(DWORD (*pfnTick)());
// The shell's small icon of a name by its attributes alone (without touching the file); 0 none.
int  IconFselOfName(const char* szName, bool fDir);
// A listing's row: the name in display casing, then with the column flags a tab and the size
// and a tab and the date for a file (256-byte buffer, cut on a character). The length.
int  CchFselRowText(const Stl* stl, int row, uint32_t flagsColumns, char* sz);
// Sorts a listing whose values are the entries' ranks in name order (RankFselListing after it
// is made) by the order.
void RankFselListing(Stl* stl);
void SortFselListing(Stl* stl, int order);
// The folder tree and file list set up as the selection lists are: the tree outlined, one column
// dxDirs wide; the file list's stretched name column dxName wide (minimum one inch) and the size
// and date columns by the flags; both with the shell's small icons and headers.
void FselSetupListWindows(HWND hwndDirs, HWND hwndFiles, uint32_t flagsColumns, int dxDirs, int dxName);
void GetFselEntry(const Stl* stl, int i, char* szName, FselEntry* pentry);   // 256-byte name

// ---- Shared icon lists (start-up to exit) ----

// The shell's small image list with the Windows folder's closed and open icons, and the own list of
// "bmpFselFile", "bmpFselDir", "bmpFselUpDir" (images 0, 1, 2). False when the own list cannot be
// made; the shell's list may still be there.
bool FselInit();
void FselTerm();
HIMAGELIST HimlFselSystem();   // the shell's list, else the own one; never destroy it
HIMAGELIST HimlFselOwn();      // null before FselInit
int  IconFselClosedDir();      // in HimlFselSystem()
int  IconFselOpenDir();

// ---- The selection ----

const uint32_t fselSizeColumn = 0x8, fselDateColumn = 0x10;
// Sort orders: the parent entry first; equal sizes or dates by name ascending.
enum FselOrder : int32_t {
    fseloName = 0, fseloSize = 1, fseloDate = 2, fseloNameDown = 3, fseloSizeDown = 4, fseloDateDown = 5,
};
// Notifications: the folder changed, the file selection changed, the pattern changed.
const int fselnDir = 1, fselnSelection = 2, fselnPattern = 3;

struct FselState;
typedef void (*PfnFselNotify)(FselState* pfs, int code);

// The caller's descriptor, copied by FselCreate.
struct FselDesc {
    uint32_t flags;            // fselSizeColumn, fselDateColumn; bit 0 set by FselDescInit
    int32_t order;             // FselOrder
    HWND hwndEdit;             // the path edit box (filled by FselCreate)
    HWND hwndLabel;            // the folder label
    HWND hwndDirs;             // the folder tree
    HWND hwndFiles;            // the file list
    char szDir[256];           // the current folder
    PfnFselFilter pfnFilter;   // decides which files are listed; null lists all
    PfnFselNotify pfnNotify;   // told of changes; may be null
    int32_t keyEdit, keyLabel, keyFiles, keyDirs;   // the dialog items
};
void FselDescInit(FselDesc* pdesc);   // cleared, flags 1

// Owned by the hosting dialog: made when it initialises, freed (FselFree) when it ends.
struct FselState {
    FselDesc desc;          // the descriptor with the items' windows
    DlgRunState* prs;       // the hosting dialog
    Trl* trlDirs;           // the folder tree (dirt.h nodes)
    Stl* stlFiles;          // the listing of the current folder
    char szPattern[256];    // "*" for all files; never a path
    bool fMatched;          // the typed text was already matched against the file list
    bool fSettingText;      // the edit box's text is being set by the selection itself
    int32_t cchLabel;       // label width in characters (32 until measured)
    int32_t orderSorted;    // the order stlFiles is in
};

// Binds the dialog's items and makes the empty tree and list; null when an item is missing or
// memory runs out.
FselState* FselCreate(const FselDesc* pdesc, DlgRunState* prs);
void FselFree(FselState* pfs);   // accepts null
// Sets the lists up, then lists szDir with pattern "*" and builds the tree around it.
void FselStart(FselState* pfs, const char* szDir);
void FselSetupLists(FselState* pfs);
// Makes szDir (relative to the current folder) current and lists it with the pattern (null: the
// current one); unless fKeepTree the tree shows it, built anew when it lacks it (with fKeepTree
// only its selection moves, to the folder's node when it has one). A folder that cannot be read
// leaves an empty list, szDir in the label and the tree as it was: 0.
int  FFselChangeDir(FselState* pfs, const char* szDir, const char* szPattern, bool fKeepTree);
// Lists the current folder with the pattern (one name; a pattern holding a path is refused, 0);
// the tree's selection moves to the folder's node when it has one.
int  FFselSetPattern(FselState* pfs, const char* szPattern);
int  FFselRefresh(FselState* pfs);   // the current folder again with pattern "*"
// Re-sorts the listing (selection kept) and reloads the file list; nothing when already in order.
void FselSort(FselState* pfs, int order);
int  CompareFselEntries(const Stle* pstle1, const Stle* pstle2, int order);

// The chosen paths. FFselGetPath: the selected file, else the typed text made full, else the
// selected folder (256-byte buffer); 0 when none, or the text names a device.
int  FFselGetPath(FselState* pfs, char* szPath);
// The selected rows of the file list, else (nothing typed) of the tree, with that list's window;
// empty (window null) when text is typed. Null only when memory runs out.
Plex* HplFselSelection(FselState* pfs, HWND* phwndList);
// (selection, full path, pv): 0 stops the walk.
typedef int (*PfnFselEach)(FselState* pfs, const char* szPath, void* pv);
// The typed text when no file is selected; else the selected folders when no file is selected;
// else every selected file but "..". 1, or 0 when the callback stopped it or a path does not fit.
int  FFselForEachSelected(FselState* pfs, PfnFselEach pfn, void* pv);
int  FselCountSelectedDirs(FselState* pfs);   // chosen paths that are existing folders
// OK: 1 when the selection acted on the typed text itself (a folder entered, a pattern set, a
// device refused), 0 when the dialog should act on it.
int  FFselOnOK(FselState* pfs);

// The hosting dialog procedure passes every event here first (its own arguments); true means
// handled, with the procedure's result in *presult.
bool FFselDialogHook(FselState* pfs, DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2, int32_t* presult);
// The window messages of the dialog (through the hook's message 255); true when handled.
bool FFselDispatch(FselState* pfs, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plr);
// The pattern into szText (256 bytes); 0 and "" when it is "*".
int  FselGetPattern(FselState* pfs, char* szText);
void FselMeasureLabel(FselState* pfs);
void FselUpdateLabel(FselState* pfs);
bool FFselOwnsList(FselState* pfs, HWND hwnd);
