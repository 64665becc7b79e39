// winuni.cpp: UTF-8 wrappers of the wide system calls.
#include "toolbox/winuni.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include <io.h>
#include <fcntl.h>
#include <share.h>
#include <direct.h>
#include <winnetwk.h>
#include <cstring>
#include <string>
#include <cwchar>

// ---- WszArg ----

WszArg::WszArg() : fPassThrough(0), pvPassThrough(nullptr), pwchHeap(nullptr), cwch(0)
{
    // An object built without a text still answers Wsz(), with this empty inline buffer, so the
    // terminator has to be there from the start.
    rgwchInline[0] = 0;
}

// Converts strlen + 1 bytes, so the NUL is converted too and cwch counts it: "abc" gives cwch 4.
// Code that needs the length without the terminator calls Convert with a byte count instead, as
// CountedArg does. An identifier or null is passed on by value, since strlen would read it as an
// address.
WszArg::WszArg(const char* sz) : WszArg()
{
    if (FIsIdPv(sz))
        Convert(sz, 0);
    else
        Convert(sz, (int)strlen(sz) + 1);
}

WszArg::~WszArg() { FreeHeap(); }

// Convert and ExtendLongPath call this before they take a new buffer, and the destructor calls it
// again at the end. Clearing the pointer keeps the block from being freed twice.
void WszArg::FreeHeap()
{
    if (pwchHeap)
        FreePv(pwchHeap);
    pwchHeap = nullptr;
}

// Short texts skip the measuring pass: a UTF-8 byte never yields more than one UTF-16 unit, so
// fewer than 32 bytes always fit the inline buffer with room to spare. Longer ones are measured
// once and converted straight into the buffer that holds them.
wchar_t* WszArg::Convert(const char* p, int cb)
{
    // The object can be reused: the old text goes first, so pointers got from an earlier Wsz() or
    // Convert() are dead from here on.
    FreeHeap();
    rgwchInline[0] = 0;
    cwch = 0;
    // The value itself becomes the argument, so a resource number, an atom or a null reaches the
    // system call unchanged. cwch stays 0, which tells counted callers that there is no text.
    if (FIsIdPv(p)) {
        fPassThrough = 1;
        pvPassThrough = (void*)p;
        return (wchar_t*)p;
    }
    fPassThrough = 0;
    pvPassThrough = nullptr;
    // An empty counted text gives the empty inline buffer and not null, so the system call sees a
    // real string of length 0.
    if (cb <= 0)
        return rgwchInline;
    wchar_t* pwch = rgwchInline;
    int cwchRoom = cwchInline - 1;
    // With the 128-unit buffer, 31 bytes give 124 and go straight to the conversion, while 40
    // bytes give 160 and are measured first. Those 40 bytes then usually still land inline,
    // because the measured size decides between the buffers, not this test.
    if (4 * cb >= cwchInline) {
        int n = ::MultiByteToWideChar(CP_UTF8, 0, p, cb, nullptr, 0);
        if (n <= 0)
            return rgwchInline;
        // For 200 ASCII bytes n is 200, so 201 units are allocated: 200 for the text and one for
        // the terminator written below. The conversion is told of n units only, which keeps that
        // last unit free.
        if (n + 1 >= cwchInline) {
            pwchHeap = (wchar_t*)PvAllocCb((uint32_t)(n + 1) * sizeof(wchar_t), false);
            if (!pwchHeap)
                return rgwchInline;   // the allocator has reported it; the call gets the empty text
            pwch = pwchHeap;
            cwchRoom = n;
        }
    }
    // The count is given explicitly, so the system adds no terminator of its own unless the input
    // bytes contain one. Malformed UTF-8 does not fail here, because no flag asks for that: it
    // becomes replacement characters.
    int cwchDone = ::MultiByteToWideChar(CP_UTF8, 0, p, cb, pwch, cwchRoom);
    if (cwchDone <= 0)
        cwchDone = 0;
    pwch[cwchDone] = 0;
    cwch = cwchDone;
    return pwch;
}

// The pointer belongs to this object and lasts until the next Convert or ExtendLongPath, or until
// the object dies. A wrapper may therefore hand it to a call that finishes with it before
// returning, but not to one that keeps it.
wchar_t* WszArg::Wsz() const
{
    if (fPassThrough)
        return (wchar_t*)pvPassThrough;
    return pwchHeap ? pwchHeap : const_cast<wchar_t*>(rgwchInline);
}

namespace {

const int cwchLongPath = 248;   // the shortest path the plain form may refuse (folders: 260 - 12)

// True for "C:\x" and "c:/x", false for "C:x", which is relative to the drive's current folder.
// The tests run left to right and stop at a terminator, so a shorter text is not read past its
// end.
bool FIsDriveAbs(const wchar_t* w)
{
    return ((w[0] >= L'A' && w[0] <= L'Z') || (w[0] >= L'a' && w[0] <= L'z')) && w[1] == L':'
           && (w[2] == L'\\' || w[2] == L'/');
}

bool FIsSlash(wchar_t wch) { return wch == L'\\' || wch == L'/'; }

// Only the wide side is folded, so sz must be given in upper case. A wide text shorter than cch
// stops at its NUL, which matches no letter. What follows the first cch characters is not looked
// at, so callers compare the lengths themselves where a prefix is not enough.
bool FEqualAsciiNoCase(const wchar_t* pwch, const char* sz, size_t cch)
{
    for (size_t i = 0; i < cch; i++) {
        wchar_t wch = pwch[i];
        if (wch >= L'a' && wch <= L'z')
            wch = (wchar_t)(wch - L'a' + L'A');
        if (wch != (wchar_t)(unsigned char)sz[i])
            return false;
    }
    return true;
}

// The start of the last component: after the last separator or a drive's colon.
const wchar_t* PwchLastComponent(const wchar_t* wsz)
{
    // "a\b.txt" gives "b.txt", "C:nul" gives "nul", and a path ending in a separator gives the
    // empty text. A colon counts only as the second character, so "COM1:" stays whole.
    const wchar_t* pwch = wsz;
    for (const wchar_t* p = wsz; *p; p++)
        if (FIsSlash(*p) || (*p == L':' && p == wsz + 1))
            pwch = p + 1;
    return pwch;
}

// The length of a last name as the system keeps it: without trailing dots and blanks.
size_t CwchNameKept(const wchar_t* wszName)
{
    // "nul. " gives 3 and "aux.h" gives 5; a name made of dots alone gives 0.
    size_t cwch = wcslen(wszName);
    while (cwch && (wszName[cwch - 1] == L'.' || wszName[cwch - 1] == L' '))
        cwch--;
    return cwch;
}

} // namespace

bool FLastNameIsDeviceW(const wchar_t* wszPath)
{
    if (!wszPath)
        return false;
    const wchar_t* wszName = PwchLastComponent(wszPath);
    // A device name still means the device with an extension or a colon behind it, so the
    // comparison stops at the first of either: "aux.h" is tested as "aux" and "COM1:" as "COM1".
    // Blanks before that point are dropped as well, so "nul .txt" is tested as "nul".
    size_t cch = wcscspn(wszName, L".:");
    while (cch && wszName[cch - 1] == L' ')
        cch--;
    // The length must match as well as the letters; otherwise "CONSOLE" would pass for "CON".
    static const char* const rgsz[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* sz : rgsz)
        if (cch == strlen(sz) && FEqualAsciiNoCase(wszName, sz, cch))
            return true;
    // Windows also takes a superscript one, two or three for the port's digit.
    wchar_t wchDigit = cch == 4 ? wszName[3] : 0;
    // The digit stays 0 unless the name has exactly four characters, so "COM" and "COM10" both
    // fail, and so does "COM0".
    return (FEqualAsciiNoCase(wszName, "COM", 3) || FEqualAsciiNoCase(wszName, "LPT", 3)) &&
           ((wchDigit >= L'1' && wchDigit <= L'9') || wchDigit == 0xB9 || wchDigit == 0xB2 || wchDigit == 0xB3);
}

// The long-path form turns off the system's own path clean-up, so the path is made absolute
// and cleaned first (GetFullPathName accepts any length), then prefixed.
void WszArg::ExtendLongPath(bool fAlways)
{
    // Every early return from here on leaves the converted text as it was, so the system call then
    // gets the plain path and reports its own error.
    if (fPassThrough)
        return;
    const wchar_t* wsz = Wsz();
    size_t cwchPath = wcslen(wsz);
    if (FIsSlash(wsz[0]) && FIsSlash(wsz[1]) && (wsz[2] == L'?' || wsz[2] == L'.') && FIsSlash(wsz[3]))
        return;   // already a device or long-path form
    // A file named like a device ("src\aux.h") is reached only through the literal form; a bare
    // device name with no folder and no extension ("NUL", "COM1:") is meant as the device.
    const wchar_t* pwchName = PwchLastComponent(wsz);
    // Bare means that no folder is given: "nul", or "C:nul" with just a drive in front.
    bool fBare = pwchName == wsz || (pwchName == wsz + 2 && wsz[1] == L':');
    size_t cwchKept = CwchNameKept(pwchName);
    // "src\aux" and "aux.h" count as files; "NUL" and "NUL." count as the device, because the kept
    // part of the second holds no dot.
    bool fDevice = FLastNameIsDeviceW(pwchName) && (!fBare || wmemchr(pwchName, L'.', cwchKept));
    if (cwchPath < (size_t)cwchLongPath && !fDevice && !fAlways)
        return;
    // The system turns a whole path whose last name is a device into the device: the folder
    // is made full with a stand-in name, and the name put back.
    std::wstring probe;
    // For "src\aux.h" the probe is "src\x", which might become "D:\work\src\x"; the x is then
    // overwritten by "aux.h".
    if (fDevice) {
        probe.assign(wsz, pwchName - wsz);
        probe += L'x';
    }
    const wchar_t* wszIn = fDevice ? probe.c_str() : wsz;
    // Asked with no buffer, the system returns the size it needs, terminator included. Relative
    // paths are resolved against the current folder here.
    DWORD cwchFull = ::GetFullPathNameW(wszIn, 0, nullptr, nullptr);
    if (!cwchFull)
        return;
    // The name goes back as the system keeps any other: "nul." and "aux.h " are "nul" and "aux.h".
    size_t cwchName = fDevice ? cwchKept : 0;
    wchar_t* wszFull = (wchar_t*)PvAllocCb((cwchFull + cwchName + 8) * sizeof(wchar_t), false);
    if (!wszFull)
        return;
    DWORD cwchGot = ::GetFullPathNameW(wszIn, cwchFull, wszFull + 6, nullptr);
    if (!cwchGot || cwchGot >= cwchFull || (fDevice && wszFull[6 + cwchGot - 1] != L'x')) {
        FreePv(wszFull);
        return;
    }
    if (fDevice) {
        memcpy(wszFull + 6 + cwchGot - 1, pwchName, cwchName * sizeof(wchar_t));
        wszFull[6 + cwchGot - 1 + cwchName] = 0;
    }
    // The full path starts at unit 6 and the prefix is written backwards from there, so the path
    // itself need not move. A drive path needs 4 units and starts at 2; a server path needs 8 and
    // starts at 0, covering units 6 and 7.
    wchar_t* wszNew;
    if (FIsDriveAbs(wszFull + 6)) {
        wszNew = wszFull + 2;
        memcpy(wszNew, L"\\\\?\\", 4 * sizeof(wchar_t));
    } else if (FIsSlash(wszFull[6]) && FIsSlash(wszFull[7])) {
        // "\\server\share\..." becomes "\\?\UNC\server\share\...": the two leading slashes are dropped.
        wszNew = wszFull;
        memcpy(wszNew, L"\\\\?\\UNC", 7 * sizeof(wchar_t));
        wszNew[7] = L'\\';
    } else {
        // A full path of another shape has no long form built here, so the text stays as
        // converted.
        FreePv(wszFull);
        return;
    }
    // Keep the heap pointer at the block's start so that FreePv gets what was allocated.
    if (wszNew != wszFull)
        memmove(wszFull, wszNew, (wcslen(wszNew) + 1) * sizeof(wchar_t));
    // The old buffer is released only now, because wsz and pwchName may still point into it up to
    // the copy of the name above.
    FreeHeap();
    pwchHeap = wszFull;
    // Here cwch leaves out the terminator, unlike after the text constructor. Path callers use
    // Wsz() and do not depend on the count.
    cwch = (int32_t)wcslen(wszFull);
}

namespace {

// A path argument: converted, then in the long-path form when it needs it.
struct WszPathArg : WszArg {
    // Does not force the long form: a short path with an ordinary name goes to the system as
    // written, relative or not.
    explicit WszPathArg(const char* sz) : WszArg(sz) { ExtendLongPath(); }
};

// Converts a terminated UTF-16 result into the caller's buffer of cb bytes: at most cb - 1
// bytes and a NUL, the empty text when it does not fit. Returns the UTF-8 length.
int CbToCaller(const wchar_t* wsz, char* sz, int cb)
{
    // With a null buffer or no room nothing is written, so callers may pass on whatever buffer and
    // size they were given.
    if (!sz || cb <= 0)
        return 0;
    SzFromWsz(wsz, sz, cb - 1);
    return (int)strlen(sz);
}

// These types take the text conversion in the registry wrappers; data of the other types moves as
// raw bytes.
bool FIsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Counted text for drawing: exactly cb bytes (-1: up to the NUL).
struct CountedArg : WszArg {
    // Leaves the NUL out of the count, unlike the WszArg constructor: drawing calls take the count
    // as the characters to draw and would otherwise draw or measure the terminator too. A null
    // text gives null with count 0.
    CountedArg(const char* pch, int cb)
    {
        if (!FIsIdPv(pch) && cb < 0)
            cb = (int)strlen(pch);
        Convert(pch, FIsIdPv(pch) ? 0 : cb);
    }
};

} // namespace

// ---- Windows and dialogs ----

ATOM RegisterClassUtf8(const WNDCLASSA* pwc)
{
    WNDCLASSW wc;
    memcpy(&wc, pwc, sizeof wc);   // the two layouts differ only in the names' character type
    wchar_t wszMenu[256], wszClass[256];
    // A menu or class can be named by a number in place of a text; such a value is copied as it
    // is. Texts go into the stack buffers, which have to last only until RegisterClassW returns.
    if (!FIsIdPv(pwc->lpszMenuName)) {
        CchWszFromSz(pwc->lpszMenuName, wszMenu, 256);
        wc.lpszMenuName = wszMenu;
    } else {
        wc.lpszMenuName = (const wchar_t*)pwc->lpszMenuName;
    }
    if (!FIsIdPv(pwc->lpszClassName)) {
        CchWszFromSz(pwc->lpszClassName, wszClass, 256);
        wc.lpszClassName = wszClass;
    } else {
        wc.lpszClassName = (const wchar_t*)pwc->lpszClassName;
    }
    return ::RegisterClassW(&wc);
}

HWND CreateWindowUtf8(const char* szClass, const char* szTitle, DWORD style, int x, int y, int dx, int dy,
                      HWND hwndParent, HMENU hmenu, HINSTANCE hinst, void* pvParam)
{
    return CreateWindowExUtf8(0, szClass, szTitle, style, x, y, dx, dy, hwndParent, hmenu, hinst, pvParam);
}

HWND CreateWindowExUtf8(DWORD exStyle, const char* szClass, const char* szTitle, DWORD style, int x, int y, int dx,
                        int dy, HWND hwndParent, HMENU hmenu, HINSTANCE hinst, void* pvParam)
{
    // The class may be an atom and the title null; both pass through unchanged. Messages sent
    // during creation, such as WM_CREATE, see these converted copies, which are gone once the
    // function returns, so a handler must not keep the pointers.
    WszArg wClass(szClass), wTitle(szTitle);
    return ::CreateWindowExW(exStyle, wClass.Wsz(), wTitle.Wsz(), style, x, y, dx, dy, hwndParent, hmenu, hinst,
                             pvParam);
}

// Returns UTF-8 bytes, not characters. At most 254 UTF-16 units of the title are read, and the
// caller's buffer is emptied first, so a window without a title leaves no old text behind.
int GetWindowTextUtf8(HWND hwnd, char* szBuf, int cbBuf)
{
    wchar_t wsz[255];
    wsz[0] = 0;
    int cwch = ::GetWindowTextW(hwnd, wsz, 255);
    if (szBuf && cbBuf > 0)
        szBuf[0] = 0;
    if (cwch <= 0)
        return 0;
    return CbToCaller(wsz, szBuf, cbBuf);
}

BOOL SetWindowTextUtf8(HWND hwnd, const char* sz)
{
    WszArg w(sz);
    return ::SetWindowTextW(hwnd, w.Wsz());
}

// Returns the system's count of UTF-16 units, not the bytes written. When the call fails the
// caller's buffer is left as it was.
int GetClassNameUtf8(HWND hwnd, char* szBuf, int cbBuf)
{
    wchar_t wsz[255];
    int cwch = ::GetClassNameW(hwnd, wsz, 255);
    if (cwch > 0)
        CbToCaller(wsz, szBuf, cbBuf);
    return cwch;
}

BOOL SetDlgItemTextUtf8(HWND hdlg, int id, const char* sz)
{
    WszArg w(sz);
    return ::SetDlgItemTextW(hdlg, id, w.Wsz());
}

UINT GetDlgItemTextUtf8(HWND hdlg, int id, char* szBuf, int cbBuf)
{
    if (!szBuf || cbBuf <= 0)
        return 0;
    wchar_t wsz[255];
    wsz[0] = 0;
    // Taking no more than cbBuf units avoids reading text that could not fit anyway, but it does
    // not ensure a fit. With cbBuf 10, nine two-byte letters are 9 units but 18 bytes, so
    // CbToCaller gives the empty text and the result is 0.
    UINT cwch = ::GetDlgItemTextW(hdlg, id, wsz, cbBuf < 255 ? cbBuf : 255);
    szBuf[0] = 0;
    if (!cwch)
        return 0;
    return (UINT)CbToCaller(wsz, szBuf, cbBuf);
}

int MessageBoxUtf8(HWND hwnd, const char* szText, const char* szCaption, UINT flags)
{
    WszArg wText(szText), wCaption(szCaption);
    return ::MessageBoxW(hwnd, wText.Wsz(), wCaption.Wsz(), flags);
}

HWND FindWindowUtf8(const char* szClass, const char* szTitle)
{
    WszArg wClass(szClass), wTitle(szTitle);
    return ::FindWindowW(wClass.Wsz(), wTitle.Wsz());
}

// The converted text lives only as long as the call, which is enough for a sent message but would
// not be for a posted one. The receiver must copy what it wants to keep.
LRESULT SendMessageTextUtf8(HWND hwnd, UINT msg, WPARAM wParam, const char* sz)
{
    WszArg w(sz);
    return ::SendMessageW(hwnd, msg, wParam, (LPARAM)w.Wsz());
}

// Nothing is converted: if the message takes a text, lParam must already point to UTF-16.
LRESULT SendMessageRaw(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageW(hwnd, msg, wParam, lParam);
}

BOOL InsertMenuUtf8(HMENU hmenu, UINT pos, UINT flags, UINT_PTR id, const char* szItem)
{
    // With these flags szItem is a bitmap handle or a value of the program's own, not text, so
    // reading it as a string would be wrong.
    if (flags & (MF_BITMAP | MF_OWNERDRAW))
        return ::InsertMenuW(hmenu, pos, flags, id, (const wchar_t*)szItem);
    WszArg w(szItem);
    return ::InsertMenuW(hmenu, pos, flags, id, w.Wsz());
}

BOOL AppendMenuUtf8(HMENU hmenu, UINT flags, UINT_PTR id, const char* szItem)
{
    // The same rule as in InsertMenuUtf8: a bitmap or owner-drawn item carries a value, not text.
    if (flags & (MF_BITMAP | MF_OWNERDRAW))
        return ::AppendMenuW(hmenu, flags, id, (const wchar_t*)szItem);
    WszArg w(szItem);
    return ::AppendMenuW(hmenu, flags, id, w.Wsz());
}

namespace {

// The file buffer given to the dialog has at least this many units, even when the caller's own is
// smaller or absent.
const int cwchDialogFile = 1021;

// Heap UTF-16 copy for the dialog record; identifiers and null pass through.
wchar_t* WszDupOrId(const char* sz)
{
    if (FIsIdPv(sz))
        return (wchar_t*)sz;
    return WszDupFromSz(sz);
}

// Applies the same test as WszDupOrId, so exactly the values that were not copied are skipped. A
// field filled by one must be released by the other.
void FreeDupOrId(const wchar_t* wsz)
{
    if (!FIsIdPv(wsz))
        FreePv((void*)wsz);
}

// Kept apart from CommDlgExtendedError because two failures are found by the wrapper and unknown
// to the system: no memory for the file buffer, and a selection too long for the caller. It is 0
// after a success and after a cancelled dialog.
thread_local DWORD errFileDialog;   // the last file dialog's error, FileDialogErrorUtf8

// The multiple-selection list (folder, names, an empty item) into the caller's buffer, whole or
// not at all: false, with nothing written, when it does not fit.
bool FCopyMultiSelection(const wchar_t* pwch, char* szBuf, int cbBuf)
{
    if (!szBuf || cbBuf < 2)
        return false;
    // Starts at 1 for the NUL that closes the list. The items "C:\a", "b" and "c" need 1 + 5 + 2 +
    // 2 = 10 bytes.
    int cbNeed = 1;
    // Measuring everything first is what keeps the caller's buffer untouched on failure. The loop
    // steps over each item and its NUL and ends at the empty item.
    for (const wchar_t* p = pwch; *p; p += wcslen(p) + 1) {
        int cbItem = ::WideCharToMultiByte(CP_UTF8, 0, p, (int)wcslen(p), nullptr, 0, nullptr, nullptr);
        if (cbItem <= 0)
            return false;
        cbNeed += cbItem + 1;
        if (cbNeed > cbBuf)
            return false;
    }
    // The first pass has shown that everything fits, so this one writes without further tests.
    char* pch = szBuf;
    for (; *pwch; pwch += wcslen(pwch) + 1) {
        int cwchItem = (int)wcslen(pwch);
        int cbItem = ::WideCharToMultiByte(CP_UTF8, 0, pwch, cwchItem, pch, cbBuf - (int)(pch - szBuf), nullptr, nullptr);
        pch[cbItem] = 0;
        pch += cbItem + 1;
    }
    *pch = 0;
    if (pch == szBuf)
        pch[1] = 0;   // an empty list is two NULs
    return true;
}

// Builds a wide copy of the caller's record, runs the dialog on it, and copies back what the
// dialog changes. The caller's record is written only after success, except that a selection too
// long for the buffer is noticed after the filter index and the two offsets are stored.
BOOL RunFileDialog(OPENFILENAMEA* pofn, bool fSave)
{
    OPENFILENAMEW ofn;
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;   // no places bar, whatever the caller's record says
    ofn.hwndOwner = pofn->hwndOwner;
    ofn.hInstance = pofn->hInstance;
    // A filter is a list of texts ended by an empty one, so it needs the copy that goes past the
    // first NUL.
    ofn.lpstrFilter = FIsIdPv(pofn->lpstrFilter) ? (const wchar_t*)pofn->lpstrFilter
                                                  : WszDupFromMultiSz(pofn->lpstrFilter);
    ofn.nFilterIndex = pofn->nFilterIndex;
    // A UTF-8 buffer of n bytes never holds more than n UTF-16 units: large selections fit.
    DWORD cwchFile = pofn->nMaxFile > (DWORD)cwchDialogFile && !FIsIdPv(pofn->lpstrFile) ? pofn->nMaxFile
                                                                                         : cwchDialogFile;
    // Zero-filled, so the dialog starts with an empty name when the caller gives no file buffer.
    wchar_t* rgwchFile = (wchar_t*)PvAllocCb(cwchFile * sizeof(wchar_t), true);
    errFileDialog = 0;
    if (!rgwchFile) {
        errFileDialog = CDERR_MEMALLOCFAILURE;
        return FALSE;
    }
    // The buffer works both ways: the text in it is the name the dialog proposes, and the choice
    // comes back in the same place.
    if (!FIsIdPv(pofn->lpstrFile))
        CchWszFromSz(pofn->lpstrFile, rgwchFile, (int)cwchFile);
    ofn.lpstrFile = rgwchFile;
    ofn.nMaxFile = cwchFile;
    ofn.lpstrInitialDir = WszDupOrId(pofn->lpstrInitialDir);
    ofn.lpstrTitle = WszDupOrId(pofn->lpstrTitle);
    ofn.Flags = pofn->Flags;
    ofn.nFileOffset = pofn->nFileOffset;
    ofn.nFileExtension = pofn->nFileExtension;
    ofn.lpstrDefExt = WszDupOrId(pofn->lpstrDefExt);
    ofn.lCustData = pofn->lCustData;
    ofn.lpfnHook = pofn->lpfnHook;
    ofn.lpTemplateName = WszDupOrId(pofn->lpTemplateName);

    BOOL fOk = fSave ? ::GetSaveFileNameW(&ofn) : ::GetOpenFileNameW(&ofn);
    // Read straight after the dialog, before the clean-up calls could disturb it.
    if (!fOk)
        errFileDialog = ::CommDlgExtendedError();
    if (fOk) {
        pofn->nFilterIndex = ofn.nFilterIndex;
        pofn->nFileOffset = ofn.nFileOffset;
        pofn->nFileExtension = ofn.nFileExtension;
        if (!FIsIdPv(pofn->lpstrFile) && pofn->nMaxFile > 0) {
            // The result is a list with NULs inside, so the single-text copy would stop after the
            // first item.
            if (pofn->Flags & OFN_ALLOWMULTISELECT) {
                // A cut list would name the wrong files, so the whole call is turned into a
                // failure and the caller learns the reason from FileDialogErrorUtf8.
                if (!FCopyMultiSelection(rgwchFile, pofn->lpstrFile, (int)pofn->nMaxFile)) {
                    fOk = FALSE;
                    errFileDialog = FNERR_BUFFERTOOSMALL;
                }
            } else
                CbToCaller(rgwchFile, pofn->lpstrFile, (int)pofn->nMaxFile);
        }
    }
    FreeDupOrId(ofn.lpstrFilter);
    FreeDupOrId(ofn.lpstrInitialDir);
    FreeDupOrId(ofn.lpstrTitle);
    FreeDupOrId(ofn.lpstrDefExt);
    FreeDupOrId(ofn.lpTemplateName);
    FreePv(rgwchFile);
    return fOk;
}

} // namespace

BOOL GetOpenFileNameUtf8(OPENFILENAMEA* pofn) { return RunFileDialog(pofn, false); }
BOOL GetSaveFileNameUtf8(OPENFILENAMEA* pofn) { return RunFileDialog(pofn, true); }
DWORD FileDialogErrorUtf8() { return errFileDialog; }

BOOL WinHelpUtf8(HWND hwnd, const char* szHelpFile, UINT cmd, ULONG_PTR data)
{
    WszArg wFile(szHelpFile);
    // For these three commands data points to a text, which is converted and must outlive the
    // call, hence the return inside the block. For the others it is a number or another kind of
    // pointer and goes on unchanged.
    if (cmd == HELP_KEY || cmd == HELP_COMMAND || cmd == HELP_PARTIALKEY) {
        WszArg wData((const char*)data);
        return ::WinHelpW(hwnd, wFile.Wsz(), cmd, (ULONG_PTR)wData.Wsz());
    }
    return ::WinHelpW(hwnd, wFile.Wsz(), cmd, data);
}

namespace {
typedef HWND(WINAPI* PfnHtmlHelpW)(HWND, const wchar_t*, UINT, DWORD_PTR);
PfnHtmlHelpW pfnHtmlHelpW;
volatile LONG fHtmlHelpTried;
} // namespace

HWND HtmlHelpUtf8(HWND hwndCaller, const char* szFile, UINT cmd, DWORD_PTR data)
{
    // The exchange returns 0 to the first caller only, so the library is looked for once, even if
    // it is absent. It is not unloaded again, which keeps the function pointer valid.
    if (!::InterlockedExchange(&fHtmlHelpTried, 1)) {
        HMODULE hmod = ::LoadLibraryW(L"hhctrl.ocx");
        if (hmod)
            pfnHtmlHelpW = (PfnHtmlHelpW)(void*)::GetProcAddress(hmod, "HtmlHelpW");
    }
    if (!pfnHtmlHelpW)
        return nullptr;
    // Only the file name is converted. Whatever data points to must already have the form
    // HtmlHelpW expects for the command.
    WszArg wFile(szFile);
    return pfnHtmlHelpW(hwndCaller, wFile.Wsz(), cmd, data);
}

// ---- Resources and modules ----

HBITMAP LoadBitmapUtf8(HINSTANCE hinst, const char* szName)
{
    // A resource given by number passes through WszArg unchanged, here and in the resource
    // wrappers below.
    WszArg w(szName);
    return ::LoadBitmapW(hinst, w.Wsz());
}

HCURSOR LoadCursorUtf8(HINSTANCE hinst, const char* szName)
{
    WszArg w(szName);
    return ::LoadCursorW(hinst, w.Wsz());
}

HICON LoadIconUtf8(HINSTANCE hinst, const char* szName)
{
    WszArg w(szName);
    return ::LoadIconW(hinst, w.Wsz());
}

HANDLE LoadImageUtf8(HINSTANCE hinst, const char* szName, UINT type, int dx, int dy, UINT flags)
{
    WszArg w(szName);
    return ::LoadImageW(hinst, w.Wsz(), type, dx, dy, flags);
}

HRSRC FindResourceUtf8(HMODULE hmod, const char* szName, const char* szType)
{
    // Name and type are independent: either may be a number such as RT_RCDATA while the other is a
    // text.
    WszArg wName(szName), wType(szType);
    return ::FindResourceW(hmod, wName.Wsz(), wType.Wsz());
}

HMODULE LoadLibraryUtf8(const char* szFile)
{
    // Plain WszArg and not the path form: a bare module name must reach the system as it is, so
    // that its usual search finds the file.
    WszArg w(szFile);
    return ::LoadLibraryW(w.Wsz());
}

HMODULE GetModuleHandleUtf8(const char* szModule)
{
    // A null name stays null, which asks for the program's own module.
    WszArg w(szModule);
    return ::GetModuleHandleW(w.Wsz());
}

// Returns the system's count of UTF-16 units, or 255 for a path that was cut. The count can be
// above 0 while the buffer is empty, so callers should look at the text as well.
DWORD GetModuleFileNameUtf8(HMODULE hmod, char* szBuf, DWORD cbBuf)
{
    wchar_t wsz[255];
    DWORD cwch = ::GetModuleFileNameW(hmod, wsz, 255);
    if (szBuf && cbBuf > 0)
        szBuf[0] = 0;
    // A path that filled the whole buffer was cut: it gives the empty text.
    if (cwch > 0 && cwch < 255)
        CbToCaller(wsz, szBuf, (int)cbBuf);
    return cwch;
}

// ---- Drawing and measuring ----

BOOL ExtTextOutUtf8(HDC hdc, int x, int y, UINT options, const RECT* prc, const char* pch, int cb, const INT* pdx)
{
    // The count handed on is in UTF-16 units, and pdx is read by unit too: a two-byte letter takes
    // one entry, not two. A null text arrives as null with count 0, which still allows a call that
    // just fills the rectangle.
    CountedArg w(pch, cb);
    return ::ExtTextOutW(hdc, x, y, options, prc, w.Wsz(), (UINT)w.CwchConverted(), pdx);
}

int DrawTextUtf8(HDC hdc, const char* pch, int cb, RECT* prc, UINT format)
{
    CountedArg w(pch, cb);
    // The system may write an ellipsis into a modified text: not into the wrapper's copy.
    return ::DrawTextW(hdc, w.Wsz(), w.CwchConverted(), prc, format & ~DT_MODIFYSTRING);
}

BOOL TextOutUtf8(HDC hdc, int x, int y, const char* pch, int cb)
{
    CountedArg w(pch, cb);
    return ::TextOutW(hdc, x, y, w.Wsz(), w.CwchConverted());
}

LONG TabbedTextOutUtf8(HDC hdc, int x, int y, const char* pch, int cb, int cTabs, const INT* rgTabs, int xOrigin)
{
    CountedArg w(pch, cb);
    return ::TabbedTextOutW(hdc, x, y, w.Wsz(), w.CwchConverted(), cTabs, rgTabs, xOrigin);
}

BOOL GetTextExtentUtf8(HDC hdc, const char* pch, int cb, SIZE* psize)
{
    // The size is measured on the same conversion that the drawing wrappers use, so measured and
    // drawn text agree.
    CountedArg w(pch, cb);
    return ::GetTextExtentPoint32W(hdc, w.Wsz(), w.CwchConverted(), psize);
}

DWORD GetTabbedTextExtentUtf8(HDC hdc, const char* pch, int cb, int cTabs, const INT* rgTabs)
{
    CountedArg w(pch, cb);
    return ::GetTabbedTextExtentW(hdc, w.Wsz(), w.CwchConverted(), cTabs, rgTabs);
}

// The device settings are ignored and null is passed on, so the driver's defaults apply.
HDC CreateDCUtf8(const char* szDriver, const char* szDevice, const char* szPort, const DEVMODEA*)
{
    WszArg wDriver(szDriver), wDevice(szDevice), wPort(szPort);
    return ::CreateDCW(wDriver.Wsz(), wDevice.Wsz(), wPort.Wsz(), nullptr);
}

// Ignores the device settings just as CreateDCUtf8 does.
HDC CreateICUtf8(const char* szDriver, const char* szDevice, const char* szPort, const DEVMODEA*)
{
    WszArg wDriver(szDriver), wDevice(szDevice), wPort(szPort);
    return ::CreateICW(wDriver.Wsz(), wDevice.Wsz(), wPort.Wsz(), nullptr);
}

// ---- Files and folders ----

HANDLE CreateFileUtf8(const char* szPath, DWORD access, DWORD share, SECURITY_ATTRIBUTES* psa, DWORD disposition,
                      DWORD flags, HANDLE hTemplate)
{
    // Long paths and names such as "src\aux.h" work here because the path form extends them, while
    // a bare "NUL" still opens the device.
    WszPathArg w(szPath);
    return ::CreateFileW(w.Wsz(), access, share, psa, disposition, flags, hTemplate);
}

HANDLE CreateFileLiteralUtf8(const char* szPath, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    WszArg w(szPath);
    // Passing true gives a short path the literal form as well, where CreateFileUtf8 would leave a
    // path under 248 units with an ordinary name as it is.
    w.ExtendLongPath(true);
    return ::CreateFileW(w.Wsz(), access, share, nullptr, disposition, flags, nullptr);
}

BOOL DeleteFileUtf8(const char* szPath)
{
    WszPathArg w(szPath);
    return ::DeleteFileW(w.Wsz());
}

BOOL CopyFileUtf8(const char* szFrom, const char* szTo, BOOL fFailIfExists)
{
    // The two paths are judged separately, so one may be in the long form while the other stays
    // plain.
    WszPathArg wFrom(szFrom), wTo(szTo);
    return ::CopyFileW(wFrom.Wsz(), wTo.Wsz(), fFailIfExists);
}

BOOL MoveFileUtf8(const char* szFrom, const char* szTo)
{
    WszPathArg wFrom(szFrom), wTo(szTo);
    return ::MoveFileW(wFrom.Wsz(), wTo.Wsz());
}

DWORD GetFileAttributesUtf8(const char* szPath)
{
    WszPathArg w(szPath);
    return ::GetFileAttributesW(w.Wsz());
}

BOOL SetFileAttributesUtf8(const char* szPath, DWORD attrs)
{
    WszPathArg w(szPath);
    return ::SetFileAttributesW(w.Wsz(), attrs);
}

BOOL RemoveDirectoryUtf8(const char* szPath)
{
    WszPathArg w(szPath);
    return ::RemoveDirectoryW(w.Wsz());
}

int MkdirUtf8(const char* szPath)
{
    WszPathArg w(szPath);
    // Turns the library's 0 for success into 1, and its failure into 0.
    return _wmkdir(w.Wsz()) == 0 ? 1 : 0;
}

int OpenUtf8(const char* szPath, int oflag) { return OpenPermUtf8(szPath, oflag, 0); }

// Sharing is left open, so others may read and write the file meanwhile. pmode matters only when
// oflag creates a file; OpenUtf8 passes 0 for it.
int OpenPermUtf8(const char* szPath, int oflag, int pmode)
{
    WszPathArg w(szPath);
    return _wsopen(w.Wsz(), oflag, _SH_DENYNO, pmode);
}

FILE* FopenUtf8(const char* szPath, const char* szMode)
{
    WszPathArg w(szPath);
    // The mode is not a path, so it takes the plain conversion.
    WszArg wMode(szMode);
    return _wfsopen(w.Wsz(), wMode.Wsz(), _SH_DENYNO);
}

namespace {

void FindDataFromWide(const WIN32_FIND_DATAW& fdw, WIN32_FIND_DATAA* pfd)
{
    pfd->dwFileAttributes = fdw.dwFileAttributes;
    pfd->ftCreationTime = fdw.ftCreationTime;
    pfd->ftLastAccessTime = fdw.ftLastAccessTime;
    pfd->ftLastWriteTime = fdw.ftLastWriteTime;
    pfd->nFileSizeHigh = fdw.nFileSizeHigh;
    pfd->nFileSizeLow = fdw.nFileSizeLow;
    pfd->dwReserved0 = fdw.dwReserved0;
    pfd->dwReserved1 = fdw.dwReserved1;
    // The record's name field has 260 bytes. A name of 100 three-byte characters needs 300, so it
    // comes out empty while the other fields are filled; a caller walking a folder must expect
    // that.
    CbToCaller(fdw.cFileName, pfd->cFileName, sizeof pfd->cFileName);
    CbToCaller(fdw.cAlternateFileName, pfd->cAlternateFileName, sizeof pfd->cAlternateFileName);
}

} // namespace

HANDLE FindFirstFileUtf8(const char* szPattern, WIN32_FIND_DATAA* pfd)
{
    WszPathArg w(szPattern);
    WIN32_FIND_DATAW fdw;
    HANDLE h = ::FindFirstFileW(w.Wsz(), &fdw);
    // Failure is INVALID_HANDLE_VALUE, not null, and leaves the caller's record unwritten.
    if (h != INVALID_HANDLE_VALUE)
        FindDataFromWide(fdw, pfd);
    return h;
}

BOOL FindNextFileUtf8(HANDLE hFind, WIN32_FIND_DATAA* pfd)
{
    WIN32_FIND_DATAW fdw;
    BOOL f = ::FindNextFileW(hFind, &fdw);
    if (f)
        FindDataFromWide(fdw, pfd);
    return f;
}

DWORD GetCurrentDirectoryUtf8(DWORD cbBuf, char* szBuf)
{
    wchar_t wsz[255];
    DWORD cwch = ::GetCurrentDirectoryW(255, wsz);
    // A count of 255 or more is the size the system would have needed, not a length, and wsz then
    // holds no usable path. The caller gets the empty text but still sees that count.
    if (cwch > 0 && cwch < 255)
        CbToCaller(wsz, szBuf, (int)cbBuf);
    else if (szBuf && cbBuf > 0)
        szBuf[0] = 0;
    return cwch;
}

namespace {

// A folder path as the system reads it for a folder: one named "con" or "aux" would be the
// device unless a separator ends the path.
const wchar_t* WszFolderPath(const WszArg& w, std::wstring* pbuf)
{
    const wchar_t* wsz = w.Wsz();
    // A passed-through value is not a text to measure; length 0 sends it back unchanged.
    size_t cwch = w.FPassThrough() ? 0 : wcslen(wsz);
    if (!cwch || FIsSlash(wsz[cwch - 1]) || !FLastNameIsDeviceW(wsz))
        return wsz;
    // "C:\work\aux" becomes "C:\work\aux\". The result points either into w or into the caller's
    // buffer, so both must outlive its use.
    pbuf->assign(wsz, cwch);
    *pbuf += L'\\';
    return pbuf->c_str();
}

} // namespace

BOOL SetCurrentDirectoryUtf8(const char* szPath)
{
    WszArg w(szPath);
    // Declared out here so that a rebuilt path is still alive during the call.
    std::wstring buf;
    return ::SetCurrentDirectoryW(WszFolderPath(w, &buf));
}

UINT GetWindowsDirectoryUtf8(char* szBuf, UINT cbBuf)
{
    wchar_t wsz[260];
    // The result is the system's count of UTF-16 units; a count of 260 or more means that the path
    // did not fit and gives the empty text.
    UINT cwch = ::GetWindowsDirectoryW(wsz, 260);
    if (cwch > 0 && cwch < 260)
        CbToCaller(wsz, szBuf, (int)cbBuf);
    else if (szBuf && cbBuf > 0)
        szBuf[0] = 0;
    return cwch;
}

DWORD GetTempPathUtf8(DWORD cbBuf, char* szBuf)
{
    wchar_t wsz[255];
    // Follows the same rule as GetCurrentDirectoryUtf8: a path that does not fit gives the empty
    // text and the size needed.
    DWORD cwch = ::GetTempPathW(255, wsz);
    if (cwch > 0 && cwch < 255)
        CbToCaller(wsz, szBuf, (int)cbBuf);
    else if (szBuf && cbBuf > 0)
        szBuf[0] = 0;
    return cwch;
}

// There is no size parameter: the caller's buffer must have 260 bytes. With unique 0 the system
// also creates the file, so a successful call leaves one on disk.
UINT GetTempFileNameUtf8(const char* szDir, const char* szPrefix, UINT unique, char* szBuf)
{
    WszArg wDir(szDir), wPrefix(szPrefix);
    wchar_t wsz[MAX_PATH + 1];
    UINT u = ::GetTempFileNameW(wDir.Wsz(), wPrefix.Wsz(), unique, wsz);
    if (u)
        CbToCaller(wsz, szBuf, 260);
    return u;
}

DWORD SearchPathUtf8(const char* szPath, const char* szFile, const char* szExt, DWORD cbBuf, char* szBuf,
                     char** ppszFilePart)
{
    WszArg wPath(szPath), wFile(szFile), wExt(szExt);
    wchar_t wsz[260];
    DWORD cwch = ::SearchPathW(wPath.Wsz(), wFile.Wsz(), wExt.Wsz(), 260, wsz, nullptr);
    // If nothing is found or the path is too long, szBuf is not touched, so only the returned
    // count tells the caller whether to read it.
    if (cwch > 0 && cwch < cbBuf && cwch < 260)
        CbToCaller(wsz, szBuf, (int)cbBuf);
    // The start of the file name within the result is not worked out; the pointer is cleared so
    // that callers do not use an old one.
    if (ppszFilePart)
        *ppszFilePart = nullptr;
    return cwch;
}

namespace {

// One path as the system's double-terminated list; null for null.
wchar_t* WszListOfOnePath(const char* sz)
{
    if (FIsIdPv(sz))
        return (wchar_t*)sz;
    int cb = (int)strlen(sz);
    // The bytes are counted without their NUL, so n is the bare length: "C:\a" gives 4, and 6
    // units are allocated, the last two staying zero. An empty path gives two zeros. Text after
    // the first NUL is not read, so one path is all this can carry.
    int n = cb ? ::MultiByteToWideChar(CP_UTF8, 0, sz, cb, nullptr, 0) : 0;
    if (n < 0)
        n = 0;
    wchar_t* wsz = (wchar_t*)PvAllocCb((uint32_t)(n + 2) * sizeof(wchar_t), true);
    if (!wsz)
        return nullptr;
    if (n)
        CchWszFromRgch(sz, cb, wsz, n);
    return wsz;   // zero-filled: both terminators are there
}

} // namespace

int SHFileOperationUtf8(SHFILEOPSTRUCTA* pop)
{
    SHFILEOPSTRUCTW op;
    memset(&op, 0, sizeof op);
    op.hwnd = pop->hwnd;
    op.wFunc = pop->wFunc;
    op.pFrom = WszListOfOnePath(pop->pFrom);
    op.pTo = WszListOfOnePath(pop->pTo);
    op.fFlags = pop->fFlags;
    op.fAnyOperationsAborted = pop->fAnyOperationsAborted;
    op.hNameMappings = pop->hNameMappings;
    WszArg wTitle(pop->lpszProgressTitle);
    op.lpszProgressTitle = wTitle.Wsz();
    int res = ::SHFileOperationW(&op);
    // Copied back whatever the result, because an operation the user stopped is reported here and
    // not by the result alone.
    pop->fAnyOperationsAborted = op.fAnyOperationsAborted;
    // If name mappings were asked for, the handle goes to the caller, who has to release it.
    pop->hNameMappings = op.hNameMappings;
    FreeDupOrId(op.pFrom);
    FreeDupOrId(op.pTo);
    return res;
}

// The caller's record size is ignored, since the system is told the size of the wide record used
// here.
DWORD_PTR SHGetFileInfoUtf8(const char* szPath, DWORD attrs, SHFILEINFOA* psfi, UINT, UINT flags)
{
    SHFILEINFOW sfi;
    memset(&sfi, 0, sizeof sfi);
    DWORD_PTR res;
    if (flags & SHGFI_PIDL) {   // the "path" is an item list, not text
        res = ::SHGetFileInfoW((const wchar_t*)szPath, attrs, psfi ? &sfi : nullptr, sizeof sfi, flags);
    } else {
        WszArg w(szPath);
        res = ::SHGetFileInfoW(w.Wsz(), attrs, psfi ? &sfi : nullptr, sizeof sfi, flags);
    }
    // Callers that want just the returned value may pass no record.
    if (!psfi)
        return res;
    psfi->hIcon = sfi.hIcon;
    psfi->iIcon = sfi.iIcon;
    psfi->dwAttributes = sfi.dwAttributes;
    // The texts are copied only when asked for, and not at all together with a system icon index
    // or an executable type; the caller's fields then keep what they held.
    if (res && !(flags & (SHGFI_SYSICONINDEX | SHGFI_EXETYPE))) {
        if (flags & SHGFI_DISPLAYNAME)
            CbToCaller(sfi.szDisplayName, psfi->szDisplayName, sizeof psfi->szDisplayName);
        if (flags & SHGFI_TYPENAME)
            CbToCaller(sfi.szTypeName, psfi->szTypeName, sizeof psfi->szTypeName);
    }
    return res;
}

UINT DragQueryFileUtf8(HDROP hdrop, UINT index, char* szBuf, UINT cbBuf)
{
    wchar_t wsz[255];
    wsz[0] = 0;
    // Index 0xFFFFFFFF asks how many files were dropped, so no buffer is passed and none is
    // copied. For a file the result is a length in UTF-16 units, not bytes.
    UINT n = ::DragQueryFileW(hdrop, index, index == 0xFFFFFFFF ? nullptr : wsz, 255);
    if (index != 0xFFFFFFFF && n && szBuf)
        CbToCaller(wsz, szBuf, (int)cbBuf);
    return n;
}

HANDLE CreateFileMappingUtf8(HANDLE hFile, SECURITY_ATTRIBUTES* psa, DWORD protect, DWORD cbHigh, DWORD cbLow,
                             const char* szName)
{
    // A null name stays null, which makes a mapping without a name.
    WszArg w(szName);
    return ::CreateFileMappingW(hFile, psa, protect, cbHigh, cbLow, w.Wsz());
}

HANDLE OpenFileMappingUtf8(DWORD access, BOOL fInherit, const char* szName)
{
    WszArg w(szName);
    return ::OpenFileMappingW(access, fInherit, w.Wsz());
}

DWORD WNetAddConnectionUtf8(const char* szRemote, const char* szPassword, const char* szLocal)
{
    // A null and an empty password mean different things to the system, as do a null and an empty
    // local name; WszArg keeps the two apart.
    WszArg wRemote(szRemote), wPassword(szPassword), wLocal(szLocal);
    return ::WNetAddConnectionW(wRemote.Wsz(), wPassword.Wsz(), wLocal.Wsz());
}

DWORD WNetCancelConnectionUtf8(const char* szName, BOOL fForce)
{
    WszArg w(szName);
    return ::WNetCancelConnectionW(w.Wsz(), fForce);
}

// ---- Registry, environment and system ----

LONG RegCreateKeyExUtf8(HKEY hkey, const char* szSubkey, DWORD reserved, const char* szClass, DWORD options,
                        REGSAM access, SECURITY_ATTRIBUTES*, HKEY* phkey, DWORD* pdisposition)
{
    WszArg wSubkey(szSubkey), wClass(szClass);
    // The security attributes are ignored, so a new key gets the default ones.
    return ::RegCreateKeyExW(hkey, wSubkey.Wsz(), reserved, wClass.Wsz(), options, access, nullptr, phkey,
                             pdisposition);
}

LONG RegOpenKeyExUtf8(HKEY hkey, const char* szSubkey, DWORD options, REGSAM access, HKEY* phkey)
{
    WszArg w(szSubkey);
    return ::RegOpenKeyExW(hkey, w.Wsz(), options, access, phkey);
}

LONG RegOpenKeyUtf8(HKEY hkey, const char* szSubkey, HKEY* phkey)
{
    WszArg w(szSubkey);
    return ::RegOpenKeyW(hkey, w.Wsz(), phkey);
}

// A string is stored whole, however long: a value cut to nothing would be a loss reported as
// success.
LONG RegSetValueExUtf8(HKEY hkey, const char* szName, DWORD reserved, DWORD type, const BYTE* pb, DWORD cb)
{
    WszArg wName(szName);
    // Numbers and binary data go through byte for byte; converting them would change the value.
    if (!FIsStringType(type) || !pb)
        return ::RegSetValueExW(hkey, wName.Wsz(), reserved, type, pb, cb);
    // Convert takes an int, so a larger size would turn negative and store an empty value.
    if (cb > 0x7FFFFFFF)
        return ERROR_INVALID_PARAMETER;
    WszArg wData;
    // Exactly the caller's bytes are converted: "abc" with cb 4 gives 4 units and stores 8 bytes,
    // its NUL included.
    wData.Convert((const char*)pb, (int)cb);
    if (cb > 0 && wData.CwchConverted() == 0)
        return ERROR_NO_UNICODE_TRANSLATION;   // the conversion failed as a whole
    return ::RegSetValueExW(hkey, wName.Wsz(), reserved, type, (const BYTE*)wData.Wsz(),
                            (DWORD)wData.CwchConverted() * sizeof(wchar_t));
}

LONG RegQueryValueExUtf8(HKEY hkey, const char* szName, DWORD* pReserved, DWORD* ptype, BYTE* pb, DWORD* pcb)
{
    WszArg wName(szName);
    // A buffer is required, so this wrapper cannot be asked just for a size. The upper limit also
    // keeps the doubling below from overflowing.
    if (!pb || !pcb || *pcb > 1048576)
        return ERROR_BAD_LENGTH;
    // A UTF-8 text of n bytes has at most n UTF-16 units: twice the caller's size holds every
    // text that can fit it. Two spare units: a string stored without its terminator still ends in one.
    DWORD cbQuery = *pcb * 2;
    BYTE* pbQuery = (BYTE*)PvAllocCb(cbQuery + 2 * sizeof(wchar_t), true);
    if (!pbQuery)
        return ERROR_BAD_LENGTH;
    DWORD type = REG_NONE;
    DWORD cbGot = cbQuery;
    LONG res = ::RegQueryValueExW(hkey, wName.Wsz(), pReserved, &type, pbQuery, &cbGot);
    // The type is reported even on failure; it is REG_NONE if the system supplied none.
    if (ptype)
        *ptype = type;
    if (res == ERROR_SUCCESS) {
        if (FIsStringType(type)) {
            const wchar_t* wsz = (const wchar_t*)pbQuery;
            // Length -1 measures up to and including the terminator, which the spare zero units
            // guarantee. A two-byte and a three-byte letter need 2 + 3 + 1 = 6 bytes; with *pcb 5
            // the query has room for 10 and succeeds, and the next test reports ERROR_MORE_DATA.
            int cbNeed = ::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, nullptr, 0, nullptr, nullptr);
            if (cbNeed <= 0)
                cbNeed = 1;
            if ((DWORD)cbNeed > *pcb) {
                // The UTF-8 form is longer than the UTF-16 one that fitted: a failure, not an empty value.
                pb[0] = 0;
                res = ERROR_MORE_DATA;
            } else {
                SzFromWsz(wsz, (char*)pb, (int)*pcb - 1);
                *pcb = (DWORD)strlen((char*)pb) + 1;
            }
        } else if (cbGot > *pcb) {
            // The query buffer is twice the caller's, so binary data can fit there and still be
            // too long for pb.
            res = ERROR_MORE_DATA;
        } else {
            memcpy(pb, pbQuery, cbGot);
        }
    }
    FreePv(pbQuery);
    return res;
}

LONG RegDeleteValueUtf8(HKEY hkey, const char* szName)
{
    WszArg w(szName);
    return ::RegDeleteValueW(hkey, w.Wsz());
}

DWORD GetEnvironmentVariableUtf8(const char* szName, char* szBuf, DWORD cbBuf)
{
    if (!szBuf || cbBuf == 0)
        return 0;
    szBuf[0] = 0;
    // The limit keeps the size in bytes, twice this number, within 32 bits and the later casts to
    // int positive.
    if (cbBuf > 0x7FFFFFF)
        cbBuf = 0x7FFFFFF;
    WszArg wName(szName);
    wchar_t rgwch[256];
    wchar_t* pwch = rgwch;
    // One unit per byte of the caller's buffer is enough, since a value with more units than that
    // could not fit as UTF-8 either. Small requests stay on the stack.
    if (cbBuf > 256) {
        pwch = (wchar_t*)PvAllocCb(cbBuf * sizeof(wchar_t), false);
        if (!pwch)
            return 0;
    }
    DWORD cwch = ::GetEnvironmentVariableW(wName.Wsz(), pwch, cbBuf);
    DWORD cb = 0;
    // A count of cbBuf or more is the size needed, not a length, so nothing was read. The caller
    // cannot tell a value that is missing, empty or too long apart: all give 0 and the empty text.
    if (cwch > 0 && cwch < cbBuf)
        cb = (DWORD)CbToCaller(pwch, szBuf, (int)cbBuf);
    if (pwch != rgwch)
        FreePv(pwch);
    return cb;
}

DWORD GetProfileStringUtf8(const char* szSection, const char* szKey, const char* szDefault, char* szBuf, DWORD cbBuf)
{
    WszArg wSection(szSection), wKey(szKey), wDefault(szDefault);
    wchar_t wsz[255];
    wsz[0] = 0;
    DWORD cwch = ::GetProfileStringW(wSection.Wsz(), wKey.Wsz(), wDefault.Wsz(), wsz, 255);
    // Makes sure that the copy below ends inside the buffer, whatever the system left there.
    wsz[254] = 0;
    CbToCaller(wsz, szBuf, (int)cbBuf);
    return cwch;
}

// *pcbBuf is read as the size of the buffer and not written back, so the caller takes the length
// from the text.
BOOL GetUserNameUtf8(char* szBuf, DWORD* pcbBuf)
{
    wchar_t wsz[255];
    DWORD cwch = 255;
    if (!szBuf || !pcbBuf || !::GetUserNameW(wsz, &cwch))
        return 0;
    CbToCaller(wsz, szBuf, (int)*pcbBuf);
    return 1;
}

ATOM GlobalAddAtomUtf8(const char* sz)
{
    WszArg w(sz);
    return ::GlobalAddAtomW(w.Wsz());
}

UINT GlobalGetAtomNameUtf8(ATOM atom, char* szBuf, int cbBuf)
{
    wchar_t wsz[255];
    UINT cwch = ::GlobalGetAtomNameW(atom, wsz, 255);
    // The buffer is written only on success; the result is in UTF-16 units.
    if (cwch > 0)
        CbToCaller(wsz, szBuf, cbBuf);
    return cwch;
}

int GetDateFormatUtf8(LCID lcid, DWORD flags, const SYSTEMTIME* pst, const char* szFormat, char* szBuf, int cbBuf)
{
    // A null format stays null, and the system then uses the locale's own, as chosen by flags.
    WszArg wFormat(szFormat);
    wchar_t wsz[255];
    int cwch = ::GetDateFormatW(lcid, flags, pst, wFormat.Wsz(), wsz, 255);
    if (cwch > 0)
        CbToCaller(wsz, szBuf, cbBuf);
    return cwch;
}

int GetTimeFormatUtf8(LCID lcid, DWORD flags, const SYSTEMTIME* pst, const char* szFormat, char* szBuf, int cbBuf)
{
    // Null works as in GetDateFormatUtf8: it selects the locale's own format.
    WszArg wFormat(szFormat);
    wchar_t wsz[255];
    int cwch = ::GetTimeFormatW(lcid, flags, pst, wFormat.Wsz(), wsz, 255);
    if (cwch > 0)
        CbToCaller(wsz, szBuf, cbBuf);
    return cwch;
}

BOOL CreateProcessUtf8(const char* szApp, const char* szCmdLine, SECURITY_ATTRIBUTES* psaProcess,
                       SECURITY_ATTRIBUTES* psaThread, BOOL fInherit, DWORD flags, void* pvEnvironment,
                       const char* szDir, STARTUPINFOW* psi, PROCESS_INFORMATION* ppi)
{
    // CreateProcessW may write into the command line while it runs, so it must get a writable
    // buffer; the converted copy is one, and a constant text would not do. The environment block
    // and the startup record are not converted and must already suit the flags.
    WszArg wApp(szApp), wCmdLine(szCmdLine), wDir(szDir);
    std::wstring bufDir;
    return ::CreateProcessW(wApp.Wsz(), wCmdLine.Wsz(), psaProcess, psaThread, fInherit, flags, pvEnvironment,
                            szDir ? WszFolderPath(wDir, &bufDir) : nullptr, psi, ppi);
}

HINSTANCE ShellExecuteUtf8(HWND hwnd, const char* szOp, const char* szFile, const char* szParams, const char* szDir,
                           int show)
{
    // A null operation stays null and so asks for the file type's default action.
    WszArg wOp(szOp), wFile(szFile), wParams(szParams), wDir(szDir);
    return ::ShellExecuteW(hwnd, wOp.Wsz(), wFile.Wsz(), wParams.Wsz(), wDir.Wsz(), show);
}

// ---- Internet ----

HINTERNET InternetOpenUtf8(const char* szAgent, DWORD accessType, const char* szProxy, const char* szBypass,
                           DWORD flags)
{
    WszArg wAgent(szAgent), wProxy(szProxy), wBypass(szBypass);
    return ::InternetOpenW(wAgent.Wsz(), accessType, wProxy.Wsz(), wBypass.Wsz(), flags);
}

namespace {

// A header block of cbHeaders bytes ((DWORD)-1: zero-terminated) into w; the units to pass.
DWORD CwchHeaderArg(WszArg* pw, const char* szHeaders, DWORD cbHeaders)
{
    // Without a header text the count is 0, and the two callers test FPassThrough() to hand the
    // system a null pointer.
    if (FIsIdPv(szHeaders)) {
        pw->Convert(szHeaders, 0);
        return 0;
    }
    // The terminator is left out of the count, as it is not part of the headers.
    pw->Convert(szHeaders, cbHeaders == (DWORD)-1 ? (int)strlen(szHeaders) : (int)cbHeaders);
    return (DWORD)pw->CwchConverted();
}

// A wide result into the caller's buffer; false (ERROR_INSUFFICIENT_BUFFER) when it does not fit.
bool FWideToCaller(const wchar_t* wsz, char* sz, DWORD cb)
{
    // Length 0 is ambiguous: it is right for an empty source and a failure for any other, so the
    // source decides.
    if (CbToCaller(wsz, sz, (int)cb) > 0 || !wsz[0])
        return true;
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
}

} // namespace

HINTERNET InternetOpenUrlUtf8(HINTERNET hinet, const char* szUrl, const char* szHeaders, DWORD cbHeaders,
                              DWORD flags, DWORD_PTR context)
{
    WszArg wUrl(szUrl);
    WszArg wHeaders;
    DWORD cwchHeaders = CwchHeaderArg(&wHeaders, szHeaders, cbHeaders);
    return ::InternetOpenUrlW(hinet, wUrl.Wsz(), wHeaders.FPassThrough() ? nullptr : wHeaders.Wsz(), cwchHeaders,
                              flags, context);
}

HINTERNET InternetConnectUtf8(HINTERNET hinet, const char* szServer, INTERNET_PORT port, const char* szUser,
                              const char* szPassword, DWORD service, DWORD flags, DWORD_PTR context)
{
    WszArg wServer(szServer), wUser(szUser), wPassword(szPassword);
    return ::InternetConnectW(hinet, wServer.Wsz(), port, wUser.Wsz(), wPassword.Wsz(), service, flags, context);
}

HINTERNET HttpOpenRequestUtf8(HINTERNET hConnect, const char* szVerb, const char* szObject, const char* szVersion,
                              const char* szReferrer, DWORD flags, DWORD_PTR context)
{
    WszArg wVerb(szVerb), wObject(szObject), wVersion(szVersion), wReferrer(szReferrer);
    return ::HttpOpenRequestW(hConnect, wVerb.Wsz(), wObject.Wsz(), wVersion.Wsz(), wReferrer.Wsz(), nullptr, flags,
                              context);
}

BOOL HttpSendRequestUtf8(HINTERNET hRequest, const char* szHeaders, DWORD cbHeaders, void* pvOptional,
                         DWORD cbOptional)
{
    WszArg wHeaders;
    DWORD cwchHeaders = CwchHeaderArg(&wHeaders, szHeaders, cbHeaders);
    return ::HttpSendRequestW(hRequest, wHeaders.FPassThrough() ? nullptr : wHeaders.Wsz(), cwchHeaders, pvOptional,
                              cbOptional);
}

namespace {

// A wide buffer for a text result of at most cbBuf bytes (a UTF-8 byte never yields more than
// one unit), with room for a terminator; null with the system error set when it cannot be had.
wchar_t* PwchResultBuffer(char* szBuf, DWORD cbBuf)
{
    // The cap of 65536 bytes keeps the size calculation far from overflow and refuses sizes that
    // no text result here should need.
    if (!szBuf || cbBuf == 0 || cbBuf > 0x10000) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    wchar_t* wsz = (wchar_t*)PvAllocCb((cbBuf + 1) * sizeof(wchar_t), false);
    if (!wsz)
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return wsz;
}

// A result the system gave as cbWide bytes (terminated or not) into the caller's buffer.
BOOL FWideResultToCaller(BOOL f, wchar_t* wsz, DWORD cbWide, char* szBuf, DWORD cbBuf)
{
    if (f) {
        // The extra unit from PwchResultBuffer makes index cbBuf valid. With cbBuf 100, a cbWide
        // of 24 puts the terminator at unit 12 and one of 300 puts it at unit 100.
        wsz[cbWide / sizeof(wchar_t) < cbBuf ? cbWide / sizeof(wchar_t) : cbBuf] = 0;
        f = FWideToCaller(wsz, szBuf, cbBuf);
    }
    // This function takes over the wide buffer and frees it on success and failure alike, so its
    // callers must not touch wsz afterwards.
    FreePv(wsz);
    return f;
}

} // namespace

BOOL HttpQueryInfoUtf8(HINTERNET hRequest, DWORD info, char* szBuf, DWORD cbBuf, DWORD* pindex)
{
    wchar_t* wsz = PwchResultBuffer(szBuf, cbBuf);
    if (!wsz)
        return FALSE;
    // The system is told the size in bytes and without the spare unit, which stays free for the
    // terminator.
    DWORD cbWide = cbBuf * sizeof(wchar_t);
    return FWideResultToCaller(::HttpQueryInfoW(hRequest, info, wsz, &cbWide, pindex), wsz, cbWide, szBuf, cbBuf);
}

// The system decodes header bytes by the ANSI code page; encoding them back the same way gives
// the bytes the server sent, whatever text they were meant to be.
BOOL HttpQueryInfoBytes(HINTERNET hRequest, DWORD info, char* pbBuf, DWORD cbBuf, DWORD* pindex)
{
    wchar_t* wsz = PwchResultBuffer(pbBuf, cbBuf);
    if (!wsz)
        return FALSE;
    DWORD cbWide = cbBuf * sizeof(wchar_t);
    BOOL f = ::HttpQueryInfoW(hRequest, info, wsz, &cbWide, pindex);
    if (f) {
        int cwch = (int)(cbWide / sizeof(wchar_t) < cbBuf ? cbWide / sizeof(wchar_t) : cbBuf);
        // One byte is held back for the NUL added below. An empty header skips the call, which
        // would treat a length of 0 as an error and not as an empty result.
        int cb = cwch ? ::WideCharToMultiByte(CP_ACP, 0, wsz, cwch, pbBuf, (int)cbBuf - 1, nullptr, nullptr) : 0;
        if (cwch && cb <= 0) {
            ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
            f = FALSE;
        } else {
            pbBuf[cb] = 0;
        }
    }
    FreePv(wsz);
    return f;
}

// Meant for options whose value is text: a number or a handle would be converted as if it were
// characters.
BOOL InternetQueryOptionUtf8(HINTERNET h, DWORD option, char* szBuf, DWORD cbBuf)
{
    wchar_t* wsz = PwchResultBuffer(szBuf, cbBuf);
    if (!wsz)
        return FALSE;
    DWORD cbWide = cbBuf * sizeof(wchar_t);
    return FWideResultToCaller(::InternetQueryOptionW(h, option, wsz, &cbWide), wsz, cbWide, szBuf, cbBuf);
}

BOOL DeleteUrlCacheEntryUtf8(const char* szUrl)
{
    WszArg wUrl(szUrl);
    return ::DeleteUrlCacheEntryW(wUrl.Wsz());
}

BOOL InternetCrackUrlUtf8(const char* szUrl, DWORD flags, URL_COMPONENTSA* puc)
{
    // Zeroed, so a part the caller did not ask for keeps a null buffer and length 0, and the
    // system skips it.
    URL_COMPONENTSW uc = {};
    uc.dwStructSize = sizeof uc;
    struct Part {
        char*     sz;     // the caller's buffer, or null
        DWORD*    pcb;    // its capacity in, the bytes written out
        wchar_t** ppwsz;  // the wide record's buffer
        DWORD*    pcwch;  // and its length
    } parts[] = {
        {puc->lpszScheme, &puc->dwSchemeLength, &uc.lpszScheme, &uc.dwSchemeLength},
        {puc->lpszHostName, &puc->dwHostNameLength, &uc.lpszHostName, &uc.dwHostNameLength},
        {puc->lpszUserName, &puc->dwUserNameLength, &uc.lpszUserName, &uc.dwUserNameLength},
        {puc->lpszPassword, &puc->dwPasswordLength, &uc.lpszPassword, &uc.dwPasswordLength},
        {puc->lpszUrlPath, &puc->dwUrlPathLength, &uc.lpszUrlPath, &uc.dwUrlPathLength},
        {puc->lpszExtraInfo, &puc->dwExtraInfoLength, &uc.lpszExtraInfo, &uc.dwExtraInfoLength},
    };
    // One wide buffer for every part: a UTF-8 byte never yields more than one unit.
    DWORD cwchAll = 0;
    for (const Part& part : parts) {
        if (!part.sz || *part.pcb == 0 || *part.pcb > 0x10000) {
            // Null with length 0 means that the part is not wanted. Null with another length would
            // ask the system for a pointer into the URL, which here is a temporary wide copy, so
            // that form is refused along with sizes out of range.
            if (part.sz || *part.pcb) {
                ::SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            continue;
        }
        // Six parts of at most 65536 units each cannot overflow the sum.
        cwchAll += *part.pcb;
    }
    wchar_t* pwch = cwchAll ? (wchar_t*)PvAllocCb(cwchAll * sizeof(wchar_t), false) : nullptr;
    if (cwchAll && !pwch) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The parts get neighbouring slices: a host of 256 and a path of 1024 take units 0 to 255 and
    // 256 to 1279 of a block of 1280.
    wchar_t* pwchNext = pwch;
    for (Part& part : parts) {
        if (part.sz) {
            *part.ppwsz = pwchNext;
            *part.pcwch = *part.pcb;
            pwchNext += *part.pcb;
        }
    }
    WszArg wUrl(szUrl);
    BOOL f = ::InternetCrackUrlW(wUrl.Wsz(), 0, flags, &uc);
    for (Part& part : parts) {
        if (f && part.sz) {
            // The first part that does not fit turns the whole call into a failure and stops
            // further copies, though parts copied before it stay written. *part.pcb still holds
            // the capacity here and becomes the length, without the NUL, only after the copy.
            f = FWideToCaller(*part.ppwsz, part.sz, *part.pcb);
            if (f)
                *part.pcb = (DWORD)strlen(part.sz);
        }
    }
    // Scheme and port are stored last, once every wanted part has fitted.
    if (f) {
        puc->nScheme = uc.nScheme;
        puc->nPort = uc.nPort;
    }
    FreePv(pwch);
    return f;
}

BOOL InternetCombineUrlUtf8(const char* szBase, const char* szRelative, char* szBuf, DWORD cbBuf, DWORD flags)
{
    wchar_t* wsz = PwchResultBuffer(szBuf, cbBuf);
    if (!wsz)
        return FALSE;
    WszArg wBase(szBase), wRelative(szRelative);
    // This call counts in UTF-16 units, where the query calls above count in bytes, hence the
    // multiplication before the shared helper.
    DWORD cwch = cbBuf;
    BOOL f = ::InternetCombineUrlW(wBase.Wsz(), wRelative.Wsz(), wsz, &cwch, flags);
    return FWideResultToCaller(f, wsz, cwch * sizeof(wchar_t), szBuf, cbBuf);
}
