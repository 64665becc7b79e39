// sysclip.h: the bridge between the "System Clipboard" document and the Windows clipboard.
// Text another program puts on the clipboard is imported into the document (polled by the
// clipboard sequence number); when the document changes, the editor claims the clipboard with
// delayed rendering and hands the text over only when a program asks for it. The clipboard is
// opened for hwndMainFrame. UI thread only.
#pragma once
#include "doc/doc.h"
#include <windows.h>
#include <cstdint>

constexpr uint32_t cbClipImportMax = 0xA00000;   // larger clipboard data is refused
constexpr DWORD msClipPollDelay = 333;           // a requested check waits this long

// Clears the state, notes the sequence number, listens for clipboard changes on hwndMainFrame and
// imports the clipboard. Called once the frame window exists.
void InitClipboardBridge();
// Imports CF_UNICODETEXT, else CF_TEXT (converted from its CF_LOCALE's code page, else the ANSI
// one) into the clipboard document. True when imported or when the clipboard holds no text;
// false without the document or an open clipboard, or for data over 0xA00000 bytes (warned about
// once until an import succeeds).
bool FImportClipboard();
// Both first retry a pending claim; while it stays pending nothing is imported.
bool FSyncFromClipboard();      // imports when the sequence number changed; false when that failed
void RequestClipboardCheck();   // a clipboard notification: check at the next poll after 333 ms
// The Windows clipboard changed since the document last mirrored it (imported or handed over);
// while a claim is pending this program's text is the newest, and before the bridge starts nothing
// is mirrored: neither counts as changed.
bool FClipboardChangedSinceMirror();
bool FPollClipboard();          // true when no check or claim is pending afterwards
void ClipboardExpectOwnText();  // the next check imports even while this program owns the clipboard
// Opens and empties the clipboard and announces CF_UNICODETEXT with no data. When another program
// holds the clipboard it tries a few times over about 100 ms, then leaves the claim pending for
// the next poll or sync.
void ClaimClipboard();
// Hands the document's text to the clipboard: with fOpen (at exit) opening and emptying it first,
// else into the clipboard the system opened for a render request. False without the document,
// while it has a running append or failed edit, or when the text could not be handed over.
bool FRenderClipboard(bool fOpen);
// The document layer's step for an edit of the clipboard document (not while sync is suspended).
void ClipboardDocChanged(Doc* pdoc);
// Reloads still-imported text with the destination's wrap width before a paste.
void ClipboardPrepareForPaste(Doc* pdocDst);
void ClipDataFree();
// At exit: when this program still owns the clipboard or a claim is pending, renders the text
// for good.
void ClipboardBridgeShutdown();
// The frame window's messages for the bridge: render requests and clipboard changes. True when
// handled (*plr holds the result).
bool FClipboardBridgeMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plr);

// Loads the imported data into pdoc, lines wrapped before width - 1 characters (width 10..4092),
// with an empty line after each wrapped paragraph when fParagraphs.
bool FLoadClipData(Doc* pdoc, int width, bool fParagraphs);
// The same for UTF-8 text: lines end at CR, LF or CR LF, a NUL ends the text; fFinalEol is set
// exactly when the text ends with a line end; the clip source becomes "System Clipboard", "Text".
bool FLoadClipText(Doc* pdoc, const char* pch, uint32_t cch, int width, bool fParagraphs);
// The document's text as the clipboard gets it (CR LF line ends, the last only with fFinalEol;
// "Word Wrapped Text" clips rejoined into paragraphs). An allocator block (FreePv), null with
// "Not enough memory for Windows Clipboard." shown when it cannot be had; *pcb its length.
char* PchClipExport(Doc* pdoc, uint32_t* pcb);
bool FExportToClipboard(Doc* pdoc, bool fOpen);
// CF_TEXT bytes in code page cp as UTF-8 (an allocator block, *pcb its length); null on failure.
char* PchUtf8FromCodePage(const char* pch, uint32_t cb, UINT cp, uint32_t* pcb);
int32_t ClipSyncedCount();
