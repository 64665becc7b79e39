// dlgcom.h: the system's common dialogs (save, open, font, colour, folder) over UTF-8 paths of at
// most 255 bytes, and the stock prompt dialogs. Every dialog is owned by the dialog owner unless
// said otherwise. UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>

struct Stl;

// Filters are the system's: description and pattern pairs, each ended by a NUL, the whole ended
// by one more NUL; null means "All Files (*.*)".

// The Save As dialog (title null: "Save As"), starting in the path's folder; path holds 256 bytes.
// The filter index, when given, goes in and comes back. True when a file was chosen (in path).
bool FChooseSaveFile(const char* szTitle, const char* szFilter, const char* szDefExt, char* szPath,
                     int* pFilterIndex);
// The Open dialog for one existing file.
bool FChooseOpenFile(const char* szTitle, const char* szFilter, const char* szDefExt, char* szPath);
// The Open dialog (title null: "Open"). Without a list the chosen path goes into szPath (the
// default extension appended to a name without one); with a list each chosen file is added as a
// full path, and a selection too large for the dialog's buffer is refused with a message. False
// when nothing was chosen, the selection was refused, or a list insertion failed.
bool FChooseOpenFiles(const char* szTitle, const char* szFilter, const char* szDefExt, char* szPath, Stl* stl,
                      bool fMustExist, int* pFilterIndex);
// Test seam: the byte size of the multiple-selection buffer (0: the normal 64 KB).
void SetOpenFilesBufferForTest(int cb);

// The font dialog initialised from plf: screen fonts with fScreen, printer fonts with fPrinter
// when a printer DC can be had. True when a font was chosen (in plf).
bool FChooseFont(LOGFONTW* plf, bool fScreen, bool fPrinter);
// The same under a title of the caller's (null: the system's); *piPointSize (when given) gets
// the chosen size in tenths of a point.
bool FChooseFontTitled(const char* szTitle, LOGFONTW* plf, bool fScreen, bool fPrinter, int* piPointSize);
// The full colour dialog; true when chosen (in *prgb). The 16 custom colours last as long as the
// program and start as the greys 16, 32, ..., 240 and 0.
bool FChooseColor(COLORREF* prgb);
bool FChooseColorTitled(const char* szTitle, COLORREF* prgb);   // szTitle null: the system's
// The folder browser (file-system folders only), opened at the nearest existing folder of the
// path; path (256 bytes) gets the folder. True when it names an existing folder.
bool FChooseFolder(const char* szTitle, char* szPath);
// The folder the browser opens at: the path itself when it is a folder, else each parent in turn
// (at most 100 steps), else the path itself. szOut holds 256 bytes.
void GetNearestExistingFolder(const char* szPath, char* szOut);

// ---- Stock dialogs (false when cancelled; buffers hold 256 bytes unless said) ----

// Asks for a string under the title (null: the product name); asks again while the answer is empty.
bool FPromptString(const char* szTitle, const char* szPrompt, char* szBuf);
bool FPromptStringUntitled(const char* szPrompt, char* szBuf);
// Shows the number's decimal text; on OK the number becomes the text's value.
bool FPromptNumber(const char* szPrompt, int* pn);
// A path, with a Browse button that picks a file starting in the typed folder or szDefaultFolder.
bool FPromptPath(const char* szTitle, const char* szPrompt, char* szBuf, const char* szDefaultFolder);
// A multi-line text of up to 1023 bytes (szBuf holds 1024); empty answers only with fAllowEmpty.
bool FPromptText(const char* szPrompt, char* szBuf, bool fAllowEmpty);
bool FPromptTwoStrings(const char* szTitle, const char* szPrompt1, char* szBuf1, const char* szPrompt2, char* szBuf2);
// A user name and a password; the password field hides what is typed and keeps no history.
bool FPromptLogin(const char* szTitle, const char* szPrompt, char* szUser, char* szPassword);
// With strict confirmations: the error sound and a dialog that is confirmed only by typing "yes"
// (any case) and pressing Yes; else a Yes/No question with No the default.
bool FConfirmTypedYes(const char* szFormat, ...);
void SetStrictConfirmations(bool f);   // the StrictConfirmations option
// Shows a long text read-only; the run's result. The caller's text is never written.
int  ShowTextBox(const char* szCaption, const char* szText);

// The product name, the title of alerts and stock dialogs.
extern const char szProductName[];   // "Corlith"
