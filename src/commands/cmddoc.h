// cmddoc.h: the file commands and the operations behind them that the rest of the editor calls:
// opening files for the user, untitled documents, saving with its questions, Save All and the
// Save Modified Files dialog, closing one or all documents, deferred closing inside batch
// operations, reloading and the check for files changed by other programs, checkpoints,
// backups, workspaces, the encoding chooser and the recent-file list. UI thread only.
//
// Results of the handlers and of the save procedure: 0 done, 1 failed, 2 cancelled. Inside the
// save procedure a document the user chose not to save ("&Skip File", No to the truncated-lines
// question) gives saveNotSaved; the commands report it as 0, while closing keeps the document.
#pragma once
#include <cstdint>
#include "commands/customcmd.h"

struct Doc;
struct Stl;

constexpr int saveNotSaved = 3;

// ---- Opening ----
// Opens a file for the user (an open document of that path is reused and, with a project given,
// attached to it); null after saying why. fOfferCreate asks to make a missing file. codePage -1,
// what every file the user names takes: the file's first bytes decide (UTFTypeOfTextFile), else
// the default encoding; another value is the user's choice of encoding.
Doc* PdocOpenInteractive(const char* szPath, bool fShow, bool fOfferCreate, int32_t ln, int32_t iproj, int32_t flags,
                         int32_t codePage);
// The same in the current project, not shown; the two reserved words are unused.
Doc* PdocOpenInteractiveInProject(const char* szPath, int32_t reserved1, int32_t reserved2, int32_t codePage);
// A name typed or passed by a caller (szName, 256 bytes, is made full): 0 opened, 1 failed, 2
// cancelled. fSpecial: workspace, project and clip files open as such.
int  OpenFileByName(char* szName, bool fSpecial, bool fShow, Doc** ppdoc, int32_t codePage);
int  OpenFileInWindow(const char* szName);
// Step 1 of opening: a name with a folder part made full (true when the folder exists); a bare
// name replaced by the file of the project symbol of that name (false when there is none).
bool ResolveOpenPath(char* szName);
// An untitled document "New%04d<ext>" (the name asked for with fAsk): 0, 1 or 2.
int  NewFileNamed(const char* szExt, bool fAsk);
// Shows the open document of the path; without one, the current document stays.
void ShowDocOrActiveWindow(const char* szPath);
// Makes the document the one shown (its window's caret at ln when it has a window).
void ShowDoc(Doc* pdoc, int32_t ln);

// ---- Saving ----
// The whole save procedure: 0 saved, 1 error, 2 cancelled, saveNotSaved.
int  SaveDocTo(Doc* pdoc, bool fSaveAs, const char* szExplicitPath);
int  SaveDoc(Doc* pdoc, bool fSaveAs);
// "Save changes to %s?" then the save: 0 saved or not wanted, 1 error, 2 cancelled,
// saveNotSaved when the save left it unsaved.
int  AskSaveChanges(Doc* pdoc);
// Save All (icmd 89) and Save All Quietly (256, also the save on deactivation): 0, or 2 when a
// save failed or was cancelled.
constexpr int cmdSaveAll = 89;
constexpr int cmdSaveAllQuietly = 256;
int  SaveAllDocs(int icmd, bool fSinceLastAutoSave);
// The system Save As dialog (path 256 bytes in and out); *pkind: 0-3 line-end formats, 4 all
// files, 6 workspaces; for 0-3 the chosen format comes back. 1 chosen, 2 cancelled.
int  FChooseSavePath(const char* szTitle, char* szPath, bool fAllowOpen, int* pkind);
int  RenameDocFile(Doc* pdoc, const char* szNewPath, bool fAskReplace);
// The system Open dialog's filter for the document types (pairs ended by an empty string).
const char* BuildOpenFilter();
constexpr int cbOpenFilterMax = 3960;
int  CbOpenFilter(const char* szFilter);   // bytes up to and including the closing empty string
// A document Save All would ask about: modified, and not a clip, hidden, scratch, command output
// or search-results document, nor one marked never to be saved.
bool FDocNeedsSave(const Doc* pdoc);
// Before closing all files at exit: true when the user cancelled or a document stayed unsaved.
bool FSaveAllPrompt(int cmd);

// ---- Closing ----
bool FCloseDoc(Doc* pdoc, bool fAsk);
bool FCloseDocNoAsk(Doc* pdoc);
// Closes every document (hidden clips stay, and with fSkipRunning the documents whose captured
// command still runs); with fAsk the modified ones are asked about first. True when every
// document meant was closed.
bool FCloseAllDocs(bool fAsk, bool fSkipRunning);
int  DeleteFileAndDoc(const char* szPath);
int  InsertFileAtSelection(const char* szPath);
void CloseOutputDocs();

// Deferred closing: inside a scope, closing a clean document only marks it.
void BeginDeferDocClose();
void EndDeferDocClose(bool fCloseNow, bool fInterrupt);
int  DeferDocCloseDepth();
bool FMarkDocForDeferredClose(Doc* pdoc);
bool FDocMarkedForDeferredClose(const Doc* pdoc);
void CloseDeferredDocs(int32_t wIgnored, bool fInterrupt);
void CloseDeferredDocsIfTooMany(bool fInterrupt);
// Frees clean documents that no window shows and nobody used for msIdle; stops at input when
// fInterrupt.
void UnloadIdleDocs(uint32_t msIdle, bool fInterrupt);

// The last closed path (Open Last) and the close-all-files counter of the exit path.
void RememberClosedDocPath(Doc* pdoc);
void ForgetClosedDocPath();
void GetRememberedPath(char* szBuf);   // 256 bytes; "" none
void SetRememberedPath(const char* szPath);
void EnterCloseAllFiles();
void LeaveCloseAllFiles();
int  CCloseAllCount();

// ---- Reloading, checkpoints, backups ----
// Compares the open documents with their files and reloads; false when interrupted.
bool CheckDocsChangedOutside(bool fFromIdle, bool fSkipAsked);
// Reloads a document from its file, as the reload question's Yes does.
bool FReloadDoc(Doc* pdoc);
// Whether the settings reload a document without unsaved changes, when its file changes,
// without asking.
bool FReloadsUnchangedDocsUnasked();
// The Select Encoding dialog: the chosen encoding or -1.
int32_t ChooseEncoding(const char* szTitle, const char* szButton, int32_t cpStart);

// ---- Recent files ----
// The list of recently opened files (at most 20, newest first); null while it does not exist.
// SetRecentFilesList takes ownership (null frees the list).
constexpr int cRecentFilesMax = 20;
Stl* PstlRecentFiles();
void SetRecentFilesList(Stl* stl);
void AddRecentFile(Doc* pdoc);
void AddRecentPath(const char* szPath);
void RemoveRecentFile(const char* szPath);
void AddRecentFiles(Stl* stlPaths);
const int32_t* RecentFilesSubmenu(int icmd);

// The command handler of the file commands.
int FileCmd(int icmd);

// ---- Test seams ----
// Stands for the system Save As and Open dialogs: (title, path in/out 256 bytes, kind) -> true
// when chosen. Null: the system's dialogs.
typedef bool (*PfnChoosePathForTest)(const char* szTitle, char* szPath, int* pkind);
void SetChoosePathForTest(PfnChoosePathForTest pfn);
// The free bytes a save sees on the target's drive (-1: the system's).
void SetFreeDiskSpaceForTest(int64_t cb);
// As at start-up: the untitled counter at 0, the read-only overwrite confirmation asked again.
void ResetFileCmdStateForTest();
