// cmdfile.h: the file commands as the document layer calls them.
#pragma once
#include <cstdint>
#include "commands/customcmd.h"

struct Doc;

// Opens a file as a document in the current project (the open document of that path when there
// is one); null when it cannot be opened, after saying so.
Doc* PdocOpenInteractiveInProject(const char* szPath, int32_t reserved1, int32_t reserved2, int32_t codePage);

// Closes the document without asking to save. No window shows documents yet, so closing frees it.
bool FCloseDocNoAsk(Doc* pdoc);

struct Stl;

// The list of recently opened files; null while it does not exist. SetRecentFilesList takes
// ownership (null frees the list).
Stl* PstlRecentFiles();
void SetRecentFilesList(Stl* stl);

// The path the file commands remember as current (256 bytes); "" none.
void GetRememberedPath(char* szBuf);
void SetRememberedPath(const char* szPath);
void ClearRememberedPath();

// The close-all counter: above 0 while all files are being closed.
void CloseAllCountRaise();
void CloseAllCountLower();
int  CCloseAllCount();

// A document Save All would ask about: modified, and not a clip, hidden, scratch, command output
// or search-results document, nor one marked never to be saved.
bool FDocNeedsSave(const Doc* pdoc);
// Before closing all files: true when the user cancelled. No document can be saved from here
// while the file commands' save dialog is missing, so any document that needs saving cancels,
// which keeps its changes.
bool FSaveAllPrompt(int cmdSaveAll);
// Closes every document (hidden clips stay, and with fSkipRunning the documents whose captured
// command still runs); with fAsk each modified one is asked about first. True when every
// document meant was closed.
bool CloseAllDocs(bool fAsk, bool fSkipRunning);
// Closes one document, asking first when fAsk and it needs saving; false when it stays open.
bool FCloseDoc(Doc* pdoc, bool fAsk);
