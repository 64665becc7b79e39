// winuni.h: the boundary between the program's UTF-8 text and the system's wide (UTF-16) calls.
// Every system call that takes or returns text has a wrapper here named after it with Utf8
// appended; callers never build UTF-16 text themselves.
//
// Conventions of every wrapper:
// - Arguments in the system call's order; text arguments are zero-terminated UTF-8.
// - A pointer below 0x10000 (null, a resource or menu identifier, an atom) is not text and
//   reaches the system unchanged. Identifiers are written MAKEINTRESOURCEA(id), or cast.
// - The result is the system call's, unchanged, unless the declaration says otherwise.
// - Text results go into the caller's buffer of cb bytes: at most cb - 1 bytes and a NUL, and
//   a text that does not fit gives the empty text. Nothing is written past the buffer, and the
//   buffer is written only when the call succeeded.
// - Records with texts (find data, class, dialog and shell-operation records) are the system's
//   narrow layouts (the ...A types) carrying UTF-8.
// - Paths of 248 UTF-16 units or more that name a drive or a share get the system's long-path
//   form ("\\?\", "\\?\UNC\") after being made absolute, so that they work where the plain
//   form is limited to 260 units. So do paths whose last name is a device name with a folder or
//   an extension ("src\aux.h", "C:\t\nul"), which the plain form takes as the device; that name
//   loses its trailing dots and blanks, as the system trims any other ("nul." is the file "nul").
//   A bare "NUL", "nul." or "COM1:" stays the device.
// - No wrapper raises an error of the program's own or shows a message; callers interpret the
//   results. No state: any thread may call them.
#pragma once
#include <windows.h>
#include <commdlg.h>
#include <cderr.h>
#include <shellapi.h>
#include <wininet.h>
#include <cstdint>
#include <cstdio>

// The UTF-16 copy of one UTF-8 argument, for the duration of one system call. Short texts use
// the inline buffer; longer ones a heap buffer owned (and freed) by the argument.
class WszArg {
public:
    WszArg();                        // nothing converted yet: Wsz() is the empty text
    explicit WszArg(const char* sz); // a zero-terminated text (terminator included) or an identifier
    ~WszArg();
    WszArg(const WszArg&) = delete;
    WszArg& operator=(const WszArg&) = delete;

    // Converts cb bytes of UTF-8 (the count may include the terminator or not). Returns the text
    // handed to the system: always terminated by a zero unit after the units produced; the empty
    // text when the conversion fails or its heap buffer cannot be had; p itself for an identifier.
    wchar_t* Convert(const char* p, int cb);
    // The pointer to hand to the system: the pass-through value, else the heap buffer when there
    // is one, else the inline buffer.
    wchar_t* Wsz() const;
    int CwchConverted() const { return cwch; }   // units produced by the last Convert (0 for an identifier)
    bool FPassThrough() const { return fPassThrough != 0; }
    // Rewrites a long absolute path into the system's long-path form (see the header comment).
    // Nothing for identifiers, short paths, relative paths and paths already in that form.
    // fAlways: any path that names a drive or a share, whatever its length.
    void ExtendLongPath(bool fAlways = false);

private:
    static const int cwchInline = 128;
    void FreeHeap();

    int32_t  fPassThrough;            // set when the argument goes to the system unchanged
    void*    pvPassThrough;           // null, or an identifier below 0x10000
    wchar_t  rgwchInline[cwchInline]; // the text when it fits, terminator included
    wchar_t* pwchHeap;                // the text when it does not fit; null while the inline buffer serves
    int32_t  cwch;                    // units produced by the conversion, the extra zero unit not counted
};

// ---- Windows and dialogs ----

// The class record is copied; its names (null or UTF-8) are converted into 255 units each. The atom.
ATOM    RegisterClassUtf8(const WNDCLASSA* pwc);
HWND    CreateWindowUtf8(const char* szClass, const char* szTitle, DWORD style, int x, int y, int dx, int dy,
                         HWND hwndParent, HMENU hmenu, HINSTANCE hinst, void* pvParam);
HWND    CreateWindowExUtf8(DWORD exStyle, const char* szClass, const char* szTitle, DWORD style, int x, int y,
                           int dx, int dy, HWND hwndParent, HMENU hmenu, HINSTANCE hinst, void* pvParam);
// Reads at most 254 units of the window's text; the byte length of the UTF-8 text (0 when it
// does not fit or the call fails).
int     GetWindowTextUtf8(HWND hwnd, char* szBuf, int cbBuf);
BOOL    SetWindowTextUtf8(HWND hwnd, const char* sz);
int     GetClassNameUtf8(HWND hwnd, char* szBuf, int cbBuf);   // the system's count (255-unit buffer)
BOOL    SetDlgItemTextUtf8(HWND hdlg, int id, const char* sz);
// Asks for at most min(cbBuf, 255) units; the UTF-8 bytes of the text, which is always terminated.
UINT    GetDlgItemTextUtf8(HWND hdlg, int id, char* szBuf, int cbBuf);
int     MessageBoxUtf8(HWND hwnd, const char* szText, const char* szCaption, UINT flags);
HWND    FindWindowUtf8(const char* szClass, const char* szTitle);
LRESULT SendMessageTextUtf8(HWND hwnd, UINT msg, WPARAM wParam, const char* sz);  // lParam = the text
LRESULT SendMessageRaw(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);        // no conversion
// With MF_BITMAP or MF_OWNERDRAW in the flags the item is not text and passes unchanged.
BOOL    InsertMenuUtf8(HMENU hmenu, UINT pos, UINT flags, UINT_PTR id, const char* szItem);
BOOL    AppendMenuUtf8(HMENU hmenu, UINT flags, UINT_PTR id, const char* szItem);
// The record's texts are UTF-8. The dialog works on a file buffer of its own of nMaxFile units
// (1021 at least); on success the filter index, the file and extension offsets (in UTF-16 units,
// as the system gives them) and the file name (or, with OFN_ALLOWMULTISELECT, the list of folder
// and names ended by an empty item) are copied back. A list that does not fit the caller's buffer
// is not copied: the result is then FALSE. lpstrCustomFilter and lpstrFileTitle are not used.
BOOL    GetOpenFileNameUtf8(OPENFILENAMEA* pofn);
BOOL    GetSaveFileNameUtf8(OPENFILENAMEA* pofn);
// The last file dialog's error on this thread: the system's extended error, FNERR_BUFFERTOOSMALL
// also when the list did not fit the caller's buffer; 0 after success or a cancel.
DWORD   FileDialogErrorUtf8();
// The data is converted as text only for HELP_KEY, HELP_COMMAND and HELP_PARTIALKEY.
BOOL    WinHelpUtf8(HWND hwnd, const char* szHelpFile, UINT cmd, ULONG_PTR data);
// The help viewer's entry point, loaded on first use; null when the viewer is missing. The data
// passes unchanged.
HWND    HtmlHelpUtf8(HWND hwndCaller, const char* szFile, UINT cmd, DWORD_PTR data);

// ---- Resources and modules ----

HBITMAP LoadBitmapUtf8(HINSTANCE hinst, const char* szName);
HCURSOR LoadCursorUtf8(HINSTANCE hinst, const char* szName);
HICON   LoadIconUtf8(HINSTANCE hinst, const char* szName);
HANDLE  LoadImageUtf8(HINSTANCE hinst, const char* szName, UINT type, int dx, int dy, UINT flags);
HRSRC   FindResourceUtf8(HMODULE hmod, const char* szName, const char* szType);
HMODULE LoadLibraryUtf8(const char* szFile);
HMODULE GetModuleHandleUtf8(const char* szModule);
// System buffer of 255 units: a path of 255 units or more gives the empty text while the
// system's count is still returned.
DWORD   GetModuleFileNameUtf8(HMODULE hmod, char* szBuf, DWORD cbBuf);

// ---- Drawing and measuring (counted text: exactly cb bytes; the units produced are the count) ----

// pdx, when given, holds one distance per UTF-16 unit.
BOOL    ExtTextOutUtf8(HDC hdc, int x, int y, UINT options, const RECT* prc, const char* pch, int cb, const INT* pdx);
// cb of -1 means a zero-terminated text. DT_MODIFYSTRING is ignored (the text is the wrapper's copy).
int     DrawTextUtf8(HDC hdc, const char* pch, int cb, RECT* prc, UINT format);
BOOL    TextOutUtf8(HDC hdc, int x, int y, const char* pch, int cb);
LONG    TabbedTextOutUtf8(HDC hdc, int x, int y, const char* pch, int cb, int cTabs, const INT* rgTabs, int xOrigin);
BOOL    GetTextExtentUtf8(HDC hdc, const char* pch, int cb, SIZE* psize);
DWORD   GetTabbedTextExtentUtf8(HDC hdc, const char* pch, int cb, int cTabs, const INT* rgTabs);
// The device mode is ignored (null is passed).
HDC     CreateDCUtf8(const char* szDriver, const char* szDevice, const char* szPort, const DEVMODEA* pdm);
HDC     CreateICUtf8(const char* szDriver, const char* szDevice, const char* szPort, const DEVMODEA* pdm);

// ---- Files and folders ----

HANDLE  CreateFileUtf8(const char* szPath, DWORD access, DWORD share, SECURITY_ATTRIBUTES* psa, DWORD disposition,
                       DWORD flags, HANDLE hTemplate);
// The same in the literal form of the full path whatever its length (the one open of a named
// file, fileprim.h, is its caller).
HANDLE  CreateFileLiteralUtf8(const char* szPath, DWORD access, DWORD share, DWORD disposition, DWORD flags);
// True when Windows reads the last name of the path as a device whatever its folder: CON, PRN,
// AUX, NUL, CONIN$, CONOUT$, COM1-COM9, LPT1-LPT9, and COM or LPT with a superscript one, two or
// three, in any case, before any extension, stream or trailing blanks ("aux.h", "nul ", "COM¹.c").
bool    FLastNameIsDeviceW(const wchar_t* wszPath);
BOOL    DeleteFileUtf8(const char* szPath);
BOOL    CopyFileUtf8(const char* szFrom, const char* szTo, BOOL fFailIfExists);
BOOL    MoveFileUtf8(const char* szFrom, const char* szTo);
DWORD   GetFileAttributesUtf8(const char* szPath);
BOOL    SetFileAttributesUtf8(const char* szPath, DWORD attrs);
BOOL    RemoveDirectoryUtf8(const char* szPath);
int     MkdirUtf8(const char* szPath);   // 1 when the folder was made, else 0
// The run time's open with sharing for readers and writers: the descriptor, or -1. OpenUtf8
// passes permission 0, so a file it creates is read-only: creators use OpenPermUtf8.
int     OpenUtf8(const char* szPath, int oflag);
int     OpenPermUtf8(const char* szPath, int oflag, int pmode);
FILE*   FopenUtf8(const char* szPath, const char* szMode);   // shared stream open; null on failure
// Find data with UTF-8 names (at most 259 and 13 bytes; a name that does not fit is empty),
// filled only on success.
HANDLE  FindFirstFileUtf8(const char* szPattern, WIN32_FIND_DATAA* pfd);
BOOL    FindNextFileUtf8(HANDLE hFind, WIN32_FIND_DATAA* pfd);
DWORD   GetCurrentDirectoryUtf8(DWORD cbBuf, char* szBuf);   // the system's count (255-unit buffer)
BOOL    SetCurrentDirectoryUtf8(const char* szPath);
UINT    GetWindowsDirectoryUtf8(char* szBuf, UINT cbBuf);    // the system's count (260-unit buffer)
DWORD   GetTempPathUtf8(DWORD cbBuf, char* szBuf);           // the system's count (255-unit buffer)
// szBuf holds 260 bytes: the name in at most 259 bytes and a NUL.
UINT    GetTempFileNameUtf8(const char* szDir, const char* szPrefix, UINT unique, char* szBuf);
// Converts when 0 < count < cbBuf; *ppszFilePart (when given) is always set to null. The system's count.
DWORD   SearchPathUtf8(const char* szPath, const char* szFile, const char* szExt, DWORD cbBuf, char* szBuf,
                       char** ppszFilePart);
// pFrom and pTo are each one UTF-8 path (not a list); the other fields are copied unchanged.
int     SHFileOperationUtf8(SHFILEOPSTRUCTA* pop);
// The wide record's own size is passed (cbInfo is ignored); icon, index and attributes are always
// copied; the display name (259 bytes) with SHGFI_DISPLAYNAME and the type name (79 bytes) with
// SHGFI_TYPENAME, never with SHGFI_SYSICONINDEX or SHGFI_EXETYPE or when the call returned 0.
DWORD_PTR SHGetFileInfoUtf8(const char* szPath, DWORD attrs, SHFILEINFOA* psfi, UINT cbInfo, UINT flags);
// Index 0xFFFFFFFF: the number of files. szBuf may be null. The system's count.
UINT    DragQueryFileUtf8(HDROP hdrop, UINT index, char* szBuf, UINT cbBuf);
HANDLE  CreateFileMappingUtf8(HANDLE hFile, SECURITY_ATTRIBUTES* psa, DWORD protect, DWORD cbHigh, DWORD cbLow,
                              const char* szName);
HANDLE  OpenFileMappingUtf8(DWORD access, BOOL fInherit, const char* szName);
DWORD   WNetAddConnectionUtf8(const char* szRemote, const char* szPassword, const char* szLocal);
DWORD   WNetCancelConnectionUtf8(const char* szName, BOOL fForce);

// ---- Registry, environment and system ----

// The security attributes are ignored (null is passed).
LONG    RegCreateKeyExUtf8(HKEY hkey, const char* szSubkey, DWORD reserved, const char* szClass, DWORD options,
                           REGSAM access, SECURITY_ATTRIBUTES* psa, HKEY* phkey, DWORD* pdisposition);
LONG    RegOpenKeyExUtf8(HKEY hkey, const char* szSubkey, DWORD options, REGSAM access, HKEY* phkey);
LONG    RegOpenKeyUtf8(HKEY hkey, const char* szSubkey, HKEY* phkey);
// String types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ): the cb bytes are converted whole, of any
// length, and stored with twice the units as byte count; ERROR_NO_UNICODE_TRANSLATION when
// they cannot be converted, ERROR_INVALID_PARAMETER for a count over 2 GB. Other types (or no
// data): the bytes unchanged.
LONG    RegSetValueExUtf8(HKEY hkey, const char* szName, DWORD reserved, DWORD type, const BYTE* pb, DWORD cb);
// String types: the text is converted into pb (at most *pcb - 1 bytes and a NUL) and *pcb becomes
// its length + 1; a text whose UTF-16 form needs more than *pcb bytes gives ERROR_MORE_DATA, and
// one whose UTF-8 form does not fit gives ERROR_MORE_DATA with the empty text. Other types: at
// most *pcb bytes copied, *pcb unchanged. 24 (ERROR_BAD_LENGTH) for a null buffer or size, a size
// above 1,048,576 bytes, or when the query buffer cannot be had.
LONG    RegQueryValueExUtf8(HKEY hkey, const char* szName, DWORD* pReserved, DWORD* ptype, BYTE* pb, DWORD* pcb);
LONG    RegDeleteValueUtf8(HKEY hkey, const char* szName);
// The UTF-8 length of the value; 0 when unset or empty, when its value needs cbBuf units or more,
// or when the wide buffer cannot be had.
DWORD   GetEnvironmentVariableUtf8(const char* szName, char* szBuf, DWORD cbBuf);
DWORD   GetProfileStringUtf8(const char* szSection, const char* szKey, const char* szDefault, char* szBuf,
                             DWORD cbBuf);   // the system's count (255-unit buffer)
BOOL    GetUserNameUtf8(char* szBuf, DWORD* pcbBuf);   // 1 or 0; *pcbBuf is not updated
ATOM    GlobalAddAtomUtf8(const char* sz);
UINT    GlobalGetAtomNameUtf8(ATOM atom, char* szBuf, int cbBuf);   // the system's count
// szFormat may be null; the system's count (255-unit buffer).
int     GetDateFormatUtf8(LCID lcid, DWORD flags, const SYSTEMTIME* pst, const char* szFormat, char* szBuf, int cbBuf);
int     GetTimeFormatUtf8(LCID lcid, DWORD flags, const SYSTEMTIME* pst, const char* szFormat, char* szBuf, int cbBuf);
// Application name, command line and folder are converted (the command line into a writable
// buffer of the wrapper's own); the rest passes unchanged (no texts in the startup record).
BOOL    CreateProcessUtf8(const char* szApp, const char* szCmdLine, SECURITY_ATTRIBUTES* psaProcess,
                          SECURITY_ATTRIBUTES* psaThread, BOOL fInherit, DWORD flags, void* pvEnvironment,
                          const char* szDir, STARTUPINFOW* psi, PROCESS_INFORMATION* ppi);
HINSTANCE ShellExecuteUtf8(HWND hwnd, const char* szOp, const char* szFile, const char* szParams, const char* szDir,
                           int show);

// ---- Internet ----

HINTERNET InternetOpenUtf8(const char* szAgent, DWORD accessType, const char* szProxy, const char* szBypass,
                           DWORD flags);
// cbHeaders: bytes of UTF-8, or (DWORD)-1 for a zero-terminated text.
HINTERNET InternetOpenUrlUtf8(HINTERNET hinet, const char* szUrl, const char* szHeaders, DWORD cbHeaders,
                              DWORD flags, DWORD_PTR context);
HINTERNET InternetConnectUtf8(HINTERNET hinet, const char* szServer, INTERNET_PORT port, const char* szUser,
                              const char* szPassword, DWORD service, DWORD flags, DWORD_PTR context);
// No accept types: the request's headers carry them.
HINTERNET HttpOpenRequestUtf8(HINTERNET hConnect, const char* szVerb, const char* szObject, const char* szVersion,
                              const char* szReferrer, DWORD flags, DWORD_PTR context);
// cbHeaders as for InternetOpenUrlUtf8; the optional data goes unchanged.
BOOL HttpSendRequestUtf8(HINTERNET hRequest, const char* szHeaders, DWORD cbHeaders, void* pvOptional,
                         DWORD cbOptional);
// A header as text (no number flags) into szBuf (at most 65536 bytes). A text that does not fit
// gives FALSE with ERROR_INSUFFICIENT_BUFFER, never a cut or empty text.
BOOL HttpQueryInfoUtf8(HINTERNET hRequest, DWORD info, char* szBuf, DWORD cbBuf, DWORD* pindex);
// A header's bytes as the server sent them, zero-terminated, into pbBuf (at most 65536 bytes);
// FALSE with ERROR_INSUFFICIENT_BUFFER when they do not fit. For headers that are no text of ours,
// such as a redirect's place.
BOOL HttpQueryInfoBytes(HINTERNET hRequest, DWORD info, char* pbBuf, DWORD cbBuf, DWORD* pindex);
// Each part of the record is either a buffer with its capacity in bytes (at most 65536) or null
// with 0; the parts' lengths come back in bytes of UTF-8. Parts that do not fit give FALSE with
// ERROR_INSUFFICIENT_BUFFER. The whole URL is always zero-terminated.
BOOL InternetCrackUrlUtf8(const char* szUrl, DWORD flags, URL_COMPONENTSA* puc);
// The combined URL into szBuf (at most 65536 bytes); FALSE with ERROR_INSUFFICIENT_BUFFER when
// it does not fit.
BOOL InternetCombineUrlUtf8(const char* szBase, const char* szRelative, char* szBuf, DWORD cbBuf, DWORD flags);
// Text options only, into szBuf (at most 65536 bytes); FALSE with ERROR_INSUFFICIENT_BUFFER when
// the text does not fit.
BOOL InternetQueryOptionUtf8(HINTERNET h, DWORD option, char* szBuf, DWORD cbBuf);
BOOL DeleteUrlCacheEntryUtf8(const char* szUrl);
