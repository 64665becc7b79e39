// cmdopen.h: the file-list dialog that picks files of the current directory or of the current
// project (Load File, Insert File, and the project and search dialogs that bring their own
// callbacks or item tables). One run at a time keeps its state in one record; the filter text
// and the "Project Wide" choice outlast the run. UI thread only.
#pragma once
#include "project/stbfile.h"
#include "toolbox/dlg.h"
#include <cstdint>

struct HeapBlock;
struct Plex;

// Item keys of the dialog.
enum : int {
    flkMain = 1, flkClose = 2, flkHelp = 6, flkList = 80, flkName = 81, flkSelectAll = 82, flkSingleDir = 83,
    flkShowDirs = 85, flkProjectWide = 86, flkSubdirs = 87, flkDirLabel = 88, flkBrowse = 89, flkMore = 92,
};

// Called when the main button (key 1) or "Single Directory" (key 83) chooses: szPath the chosen
// full path, or "" when several rows are selected; pplRows the selected rows of the dialog's
// table (sorted 32-bit indexes, FileListPathAt gives their paths). 0 done, 1 failed, 2 cancelled;
// the dialog stays open either way.
typedef int (*PfnFileListAccept)(int key, const char* szPath, const Plex* pplRows);
// The caller's item callback: every event of the dialog procedure, after the dialog's own work;
// its answer to the row requests (count, text) of its own items is the dialog's.
typedef int32_t (*PfnFileListItem)(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2);

// Runs the dialog. szTitle null: the program name; szMore / szSingleDir null: no such button;
// *phstb (may be null) a table to show first, and the table shown last when it ends (the
// caller frees it with FreeFileList); pfSubdirs null: no "Subdirs Also". Without an accept
// callback a chosen file ends the dialog with its full path in szPathOut (256 bytes). The key
// that ended it: 1 (main button), 83 ("Single Directory" without a callback), 2 (Close, Esc)
// or 92 ("More...").
int RunFileListDlg(const char* szTitle, const char* szButton, const char* szMore, const char* szSingleDir,
                   const char* szHelp, HeapBlock** phstb, bool fMustExist, bool fProjectWideAllowed, bool fSelectAll,
                   bool* pfSubdirs, PfnFileListAccept pfnAccept, PfnFileNameFilter pfnFilter,
                   PfnFileListItem pfnItem, char* szPathOut);
// The same state around the caller's own item table, which holds the dialog's items by the keys
// above (the caption of key 1 is the table's).
int RunFileListDlgVariant(const DlgTable* pdt, const char* szHelp, HeapBlock** phstb, bool fMustExist,
                          bool fProjectWideAllowed, bool fSelectAll, bool* pfSubdirs, PfnFileListAccept pfnAccept,
                          PfnFileNameFilter pfnFilter, PfnFileListItem pfnItem, char* szPathOut);

// While the dialog runs: the full path of row i of its table (false, with the folder's full path,
// for a folder row; false and "" outside the table).
bool FileListPathAt(int i, char* szOut);
// The current filter ("" for all files), 256 bytes.
void GetFileListFilter(char* szOut);
// Test seam: the module the folder bitmap is loaded from (null: the program's).
void SetFileListBitmapModuleForTest(HINSTANCE hinst);
// The dialog's handling of one item event (key), and its dialog procedure; dialogs of other
// modules that show the same list call them for it.
void FileListItemEvent(DlgRunState* prs, int key);
int32_t FileListDlgProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2);

// Load File: opens each chosen file, the dialog staying open until Close. 0 when a file was
// opened, 1 when an open failed last, 2 when nothing was opened.
int LoadFileCmd();
// Insert File: the chosen file's text replaces the current document's selection. 0, 1 or 2.
int InsertFileCmd();
