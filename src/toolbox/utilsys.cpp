// utilsys.cpp: the system record, the environment, special folders, GUID texts, OLE set-up
// and plain text on the clipboard.
#include "toolbox/util.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/font.h"
#include "toolbox/heap.h"
#include "toolbox/reg.h"
#include "toolbox/shellsvc.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// These stay 0 until FInitUtils or SetWinVersionForTest fills them, and the predicates below don't
// check for that: before then FWinVistaOrLater and FNT5OrLater simply answer false.
int verMajor, verMinor, build;
bool fNT;
// Major version in the high 16 bits, minor in the low 16, as DllVersion packs them. An unknown
// version is 0 and so counts as older than any other.
uint32_t verComctl;
bool fRemoteSession;
DWORD tickRemoteRead;
// Needed beside tickRemoteRead because a tick of 0 can't be told from "not read yet".
bool fRemoteRead;
// The last options key handed in, kept so that FRemoteSession can refresh without one. Only the
// handle is stored, so the caller must leave the key open for as long as refreshes can happen.
HKEY hkeyTerminal;
bool fTransparentWindows = true;
bool fNoTransparentRemote;
int percentScaleRemote = 100;
bool fLargeMemory;
SYSTEM_INFO sysInfo;
bool fOleDone;

typedef LONG(WINAPI* PfnRtlGetVersion)(OSVERSIONINFOW*);

// The version as the kernel has it: unlike GetVersionEx it does not depend on the program's
// manifest naming the running system.
bool FQueryVersion(OSVERSIONINFOEXW* pvi)
{
    // The size field has to be set before either call: it tells the system that the longer EX
    // structure, with the product fields, is meant.
    memset(pvi, 0, sizeof *pvi);
    pvi->dwOSVersionInfoSize = sizeof *pvi;
    HMODULE hntdll = ::GetModuleHandleW(L"ntdll.dll");
    auto pfn = hntdll ? (PfnRtlGetVersion)(void*)::GetProcAddress(hntdll, "RtlGetVersion") : nullptr;
    if (pfn && pfn((OSVERSIONINFOW*)pvi) == 0)
        return true;
    return ::GetVersionExW((OSVERSIONINFOW*)pvi) != 0;
}
} // namespace

// The order matters. The version comes first because ReadTerminalSettings and InitWheel choose
// their path by it, and the options key is stored before FRemoteSession needs it.
// SetRemoteScalePercent must be called earlier than this, since the percentage is read here and
// nowhere else. False means that the version could not be found, and then nothing after it has
// been set up.
bool FInitUtils(HKEY hkeyOptions)
{
    OSVERSIONINFOEXW vi;
    if (!FQueryVersion(&vi))
        return false;
    verMajor = (int)vi.dwMajorVersion;
    verMinor = (int)vi.dwMinorVersion;
    build = (int)vi.dwBuildNumber;
    fNT = vi.dwPlatformId == VER_PLATFORM_WIN32_NT;
    verComctl = DllVersion(L"comctl32.dll");
    ReadTerminalSettings(hkeyOptions);
    if (FRemoteSession())
        SetFontScalePercent(percentScaleRemote);
    InitWheel();
    int32_t n = 1;
    // A missing key or a missing value leaves transparency on; only a stored 0 turns it off.
    fTransparentWindows = hkeyOptions && FRegGetInt(hkeyOptions, "TransparentWindows", &n) ? n != 0 : true;
    ReadMemoryStatus();
    char sz[64];
    snprintf(sz, sizeof sz, "Windows version %d.%d.%d", verMajor, verMinor, build);
    LogInitStage(sz);
    return true;
}

int WinVerMajor() { return verMajor; }
int WinVerMinor() { return verMinor; }
int WinVerBuild() { return build; }
bool FWin9x() { return !fNT && verMajor == 4; }
bool FWin98OrNT5() { return fNT ? verMajor > 4 : verMajor > 4 || (verMajor == 4 && verMinor != 0); }
bool FNT5OrLater() { return fNT && verMajor > 4; }
bool FWinVersion4OrLater() { return verMajor > 3; }
bool FWinVistaOrLater() { return verMajor > 5; }
// The row means 6.2 and 6.3 (Windows 8 and 8.1): Windows 10's 10.0 is not one of them.
bool FWinMajor6Minor2() { return verMajor == 6 && verMinor >= 2; }
bool FWinNT351() { return verMajor == 3 && verMinor == 50; }
// The limits are packed versions: 0x40046 is 4.70 (0x46 = 70), 0x40047 is 4.71 and 0x5004F is
// 5.79. With the strict comparisons FComctlAfter471 starts at 4.72 and FComctl580OrLater at 5.80.
bool FComctlBefore470() { return verComctl < 0x40046; }
bool FComctlAfter471() { return verComctl > 0x40047; }
bool FComctl580OrLater() { return verComctl > 0x5004F; }
bool FLargeMemory() { return fLargeMemory; }
const SYSTEM_INFO* PSystemInfo() { return &sysInfo; }

// Replaces the version fields alone. What FInitUtils derived from them, such as the wheel
// settings, stays until InitWheel and the others run again.
void SetWinVersionForTest(int major, int minor, int buildNew, bool fNTNew, uint32_t verComctlNew)
{
    verMajor = major, verMinor = minor, build = buildNew, fNT = fNTNew, verComctl = verComctlNew;
}

// Asks whether the product type equals workstation and turns the answer round, so domain
// controllers count as servers too. A call that fails also reads as a server.
bool FServerOS()
{
    OSVERSIONINFOEXW vi = {};
    vi.dwOSVersionInfoSize = sizeof vi;
    vi.wProductType = VER_NT_WORKSTATION;
    ULONGLONG cond = ::VerSetConditionMask(0, VER_PRODUCT_TYPE, VER_EQUAL);
    return !::VerifyVersionInfoW(&vi, VER_PRODUCT_TYPE, cond);
}

// A failed query counts as mains power, but a line status of 255 (unknown) does not: only 1 gives
// true there.
bool FOnAcPower()
{
    SYSTEM_POWER_STATUS ps;
    return !::GetSystemPowerStatus(&ps) || ps.ACLineStatus == 1;
}

// A stored TerminalServerSession value wins over the system's own answer in both directions: 0
// makes a remote session count as local. A null key means "use the key from before", which is how
// the periodic refresh calls this.
void ReadTerminalSettings(HKEY hkeyOptions)
{
    if (hkeyOptions)
        hkeyTerminal = hkeyOptions;
    int32_t n = 0;
    if (hkeyTerminal && FRegGetInt(hkeyTerminal, "TerminalServerSession", &n))
        fRemoteSession = n != 0;
    else if (fNT && verMajor >= 5)
        fRemoteSession = ::GetSystemMetrics(SM_REMOTESESSION) != 0;
    else
        fRemoteSession = false;
}

// Reads the setting again at most once a minute, so it is cheap enough for drawing code to call.
// The unsigned subtraction stays right when the tick count wraps to 0 after about 49.7 days.
bool FRemoteSession()
{
    DWORD tick = ::GetTickCount();
    if (!fRemoteRead || tick - tickRemoteRead >= 60000) {
        ReadTerminalSettings(nullptr);
        tickRemoteRead = tick;
        fRemoteRead = true;
    }
    return fRemoteSession;
}

void SetRemoteNoTransparent(bool f) { fNoTransparentRemote = f; }
void SetRemoteScalePercent(int percent) { percentScaleRemote = percent; }

bool FUseTransparency()
{
    return fTransparentWindows && fNT && verMajor >= 5 && !(FRemoteSession() && fNoTransparentRemote);
}

typedef HRESULT(CALLBACK* PfnDllGetVersion)(DLLVERSIONINFO*);

// Returns the version packed for direct comparison: 5.82 becomes 0x50052. The result is 0 if the
// library can't be loaded, has no DllGetVersion or reports failure.
uint32_t DllVersion(const wchar_t* wszDll)
{
    HMODULE hmod = ::LoadLibraryW(wszDll);
    if (!hmod)
        return 0;
    uint32_t ver = 0;
    auto pfn = (PfnDllGetVersion)(void*)::GetProcAddress(hmod, "DllGetVersion");
    if (pfn) {
        DLLVERSIONINFO dvi = {};
        // DllGetVersion looks at this size to see which form of the structure it was given, and
        // refuses one it doesn't know.
        dvi.cbSize = sizeof dvi;
        if (SUCCEEDED(pfn(&dvi)))
            ver = (dvi.dwMajorVersion << 16) | (dvi.dwMinorVersion & 0xFFFF);
    }
    ::FreeLibrary(hmod);
    return ver;
}

// The 64-bit status: its low 32 bits would misread machines with 4 GB or more.
void ReadMemoryStatus()
{
    MEMORYSTATUSEX ms = {};
    ms.dwLength = sizeof ms;
    // Both the physical memory and the free address space must reach 0x20000000 bytes (512 MB). If
    // the query fails, the earlier answer stands.
    if (::GlobalMemoryStatusEx(&ms))
        fLargeMemory = ms.ullTotalPhys >= 0x20000000ull && ms.ullAvailVirtual >= 0x20000000ull;
    ::GetSystemInfo(&sysInfo);
}

// Returns 1 when OLE is ready and 0 after raising an error. OleInitialize binds the calling thread
// to a single-threaded apartment, so the first call belongs on the thread that will use OLE.
int FInitOle()
{
    if (fOleDone)
        return 1;
    HRESULT hr = ::OleInitialize(nullptr);
    if (FAILED(hr)) {
        ERC_RAISE("OleInitialize failed.");
        return 0;
    }
    // COM has to be initialised before this call, and a process can set its security just once.
    // The -1 leaves the choice of authentication services to COM.
    hr = ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    if (FAILED(hr)) {
        ERC_RAISE("CoInitalizeSecurity failed.");
        return 0;
    }
    // Set after both steps have succeeded, so that later calls return early and don't ask for
    // process security a second time.
    fOleDone = true;
    return 1;
}

// szBuf needs 39 bytes: 38 characters with braces and the terminator. Without braces the text has
// 36 characters. On failure it is left empty and the result is 0.
int FNewGuidText(char* szBuf, bool fBraces)
{
    GUID g;
    if (FAILED(::CoCreateGuid(&g))) {
        szBuf[0] = 0;
        return 0;
    }
    snprintf(szBuf, 39,
             fBraces ? "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"
                     : "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
             (unsigned long)g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
             g.Data4[5], g.Data4[6], g.Data4[7]);
    return 1;
}

typedef HRESULT(WINAPI* PfnSHGetFolderPathW)(HWND, int, HANDLE, DWORD, LPWSTR);

// Asking to create the folder can fail where the folder is there (seen on a new Wine prefix):
// then ask for the existing one. Stack buffers only: the log asks for its folder under its lock.
HRESULT HrGetFolderPath(int csidl, char* szBuf)
{
    // Every failing path, E_NOTIMPL at the end included, depends on this to leave the caller an
    // empty text.
    szBuf[0] = 0;
    static const wchar_t* const rgwszLib[] = {L"shell32.dll", L"shfolder.dll"};
    // The second library gets its turn only when the first can't be loaded or lacks the function.
    // Once the function has been called, its result is final, even a failure.
    for (const wchar_t* wszLib : rgwszLib) {
        HMODULE hmod = ::LoadLibraryW(wszLib);
        if (!hmod)
            continue;
        auto pfn = (PfnSHGetFolderPathW)(void*)::GetProcAddress(hmod, "SHGetFolderPathW");
        if (!pfn) {
            ::FreeLibrary(hmod);
            continue;
        }
        wchar_t wsz[MAX_PATH] = L"";
        HRESULT hr = pfn(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, wsz);
        if (FAILED(hr) && (csidl & CSIDL_FLAG_CREATE))
            hr = pfn(nullptr, csidl & ~CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, wsz);
        ::FreeLibrary(hmod);
        if (FAILED(hr))
            return hr;
        // An empty result from a non-empty path means that the conversion failed; an empty path is
        // passed on with the system's own code.
        if (!SzFromWsz(wsz, szBuf, 255)[0] && wsz[0])
            return E_FAIL;   // longer than 255 bytes
        return hr;
    }
    return E_NOTIMPL;
}

// Accepts S_OK alone. The system answers S_FALSE for a valid folder id whose folder doesn't exist,
// and that counts as failure here, though SUCCEEDED would let it through.
int FGetFolderPath(int csidl, char* szBuf)
{
    if (HrGetFolderPath(csidl, szBuf) == S_OK)
        return 1;
    szBuf[0] = 0;
    return 0;
}

// All or nothing: a value that doesn't fit gives false and an empty text, not a shortened one. A
// variable that is set but empty is treated like a missing one.
bool FGetEnvVar(const char* szName, char* szBuf, int cbBuf)
{
    if (cbBuf <= 0)
        return false;
    DWORD cch = GetEnvironmentVariableUtf8(szName, szBuf, (DWORD)cbBuf);
    if (cch == 0 || cch >= (DWORD)cbBuf || !szBuf[0]) {
        szBuf[0] = 0;
        return false;
    }
    szBuf[cbBuf - 1] = 0;
    return true;
}

// A missing variable, one of 256 bytes or more and one that doesn't start with a number all give
// 0, so callers can't tell these from a stored "0".
int GetEnvVarInt(const char* szName)
{
    char sz[256];
    if (!FGetEnvVar(szName, sz, sizeof sz))
        return 0;
    return atoi(sz);
}

// Splits at semicolons into a new list that passes to the caller. Null or empty text gives an
// empty list, and nullptr means that the list could not be made.
Stl* HstlFromSemicolonList(const char* sz)
{
    Stl* stl = HstlNew(10);
    if (!stl)
        return nullptr;
    const char* pch = sz ? sz : "";
    while (*pch) {
        char szPiece[256];
        int cch = 0;
        // Control characters are dropped, and so is what exceeds 255 bytes, but the scan still
        // runs to the semicolon so that the rest of a long piece isn't taken for a new one. The
        // unsigned cast keeps UTF-8 bytes from 0x80 up, which would be negative as signed char.
        for (; *pch && *pch != ';'; pch++)
            if ((unsigned char)*pch >= 0x20 && cch < 255)
                szPiece[cch++] = *pch;
        if (*pch == ';')
            pch++;
        szPiece[cch] = 0;
        // True for pieces that are empty or all blanks, as both lengths then agree: "C:\a;; ;D:\b"
        // yields two entries.
        if (strspn(szPiece, " \t") == (size_t)cch)
            continue;
        NormalizePath(szPiece);
        FAppendSzInStl(stl, szPiece, 0);
    }
    return stl;
}

// Any failure on the way, such as a drive without a disk, answers false, so the caller falls back
// to short names.
bool FLongNameVolume(const char* szPath)
{
    char szRoot[260];
    GetPathRoot(szPath, szRoot);
    wchar_t wszRoot[260];
    if (!CchWszFromSz(szRoot, wszRoot, 260) && szRoot[0])
        return false;
    DWORD cchComponentMax = 0;
    if (!::GetVolumeInformationW(wszRoot, nullptr, 0, nullptr, &cchComponentMax, nullptr, nullptr, 0))
        return false;
    return cchComponentMax > 8;
}

// Writes the byte count as four bytes in the machine's own order, then the bytes. HReadSizedBlock
// reads the same layout, so the two must change together.
bool FWriteSizedBlock(int fn, const HeapBlock* h)
{
    uint32_t cb = h->cb;
    return FWriteFn(fn, &cb, 4) && FWriteFn(fn, h->pv, cb);
}

// The block returned belongs to the caller. On failure the result is nullptr and the file position
// may already have moved.
HeapBlock* HReadSizedBlock(int fn)
{
    uint32_t cb;
    if (!FReadFn(fn, &cb, 4))
        return nullptr;
    // A damaged size must not reach the allocator: it could spend the emergency reserve.
    uint32_t pos = PosOfFn(fn), cbFile = CbOfFn(fn);
    // pos now stands behind the size field. In a 100-byte file with that field at offset 0, pos is
    // 4 and at most 96 is accepted. The inner test keeps the subtraction from wrapping if pos is
    // at or beyond the end.
    if (cb > (pos < cbFile ? cbFile - pos : 0)) {
        char szPath[256];
        GetFnPath(fn, szPath);
        ErcSetCode(ERROR_INVALID_DATA, ercFileCorrupted, szPath);
        return nullptr;
    }
    HeapBlock* h = HAlloc(cb);
    if (!h)
        return nullptr;
    if (!FReadFn(fn, h->pv, cb)) {
        FreePh(&h);
        return nullptr;
    }
    return h;
}

// cb counts bytes without a terminator, and 0 puts an empty text on the clipboard. With fOpen
// false the caller must already have the clipboard open and emptied, and closes it afterwards.
bool FSetClipboardText(HWND hwnd, const char* pb, int cb, bool fOpen)
{
    int cwch = cb > 0 ? ::MultiByteToWideChar(CP_UTF8, 0, pb, cb, nullptr, 0) : 0;
    if (cb > 0 && cwch == 0)
        return false;
    HGLOBAL hg = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, ((size_t)cwch + 1) * sizeof(wchar_t));
    if (!hg)
        return false;
    wchar_t* pwch = (wchar_t*)::GlobalLock(hg);
    if (!pwch) {
        ::GlobalFree(hg);
        return false;
    }
    if (cwch)
        ::MultiByteToWideChar(CP_UTF8, 0, pb, cb, pwch, cwch);
    pwch[cwch] = 0;
    ::GlobalUnlock(hg);
    // Converting and allocating are finished by now, so a failure in those steps leaves the
    // clipboard's old contents untouched.
    if (fOpen) {
        if (!::OpenClipboard(hwnd)) {
            ::GlobalFree(hg);
            return false;
        }
        ::EmptyClipboard();
    }
    // On success the system owns hg, and it must not be freed or written to any more.
    bool fOk = ::SetClipboardData(CF_UNICODETEXT, hg) != nullptr;
    if (!fOk)
        ::GlobalFree(hg);   // the system took no ownership
    if (fOpen)
        ::CloseClipboard();
    return fOk;
}

// szBuf must hold cbMax + 1 bytes, as the terminator comes on top of cbMax. Returns the byte count
// without it; no text, oversized data and failure all give 0.
int CbGetClipboardText(char* szBuf, int cbMax)
{
    if (cbMax < 0)
        cbMax = 0;
    szBuf[0] = 0;
    if (!::OpenClipboard(hwndMainFrame))
        return 0;
    int cbOut = 0;
    // The handle stays the clipboard's property: it is not freed here, and it is used only until
    // CloseClipboard.
    HANDLE h = ::GetClipboardData(CF_UNICODETEXT);
    SIZE_T cbData = h ? ::GlobalSize(h) : 0;
    const wchar_t* pwch = h && cbData < cbClipboardTextMax ? (const wchar_t*)::GlobalLock(h) : nullptr;
    if (pwch) {
        // The block's size bounds the search, as the program that supplied the data may have left
        // out the terminator.
        int cwch = 0, cwchLim = (int)(cbData / sizeof(wchar_t));
        while (cwch < cwchLim && pwch[cwch])
            cwch++;
        int cb = cwch ? ::WideCharToMultiByte(CP_UTF8, 0, pwch, cwch, nullptr, 0, nullptr, nullptr) : 0;
        char* pb = cb > 0 ? (char*)PvAllocNoZero((uint32_t)cb + 1) : nullptr;
        if (pb) {
            ::WideCharToMultiByte(CP_UTF8, 0, pwch, cwch, pb, cb, nullptr, nullptr);
            // When nothing is cut, the step back below looks at this byte, so it must be set and
            // not be left over from the allocation.
            pb[cb] = 0;
            // Example: "aé" is 3 bytes. With cbMax 2 the cut falls on the second byte of "é", so
            // the count goes back to 1 and only "a" is copied.
            cbOut = cb < cbMax ? cb : cbMax;
            // A cut inside a character would leave invalid UTF-8: back up to its first byte.
            cbOut = (int)(PchUtf8CharStart(pb + cbOut, pb) - pb);
            memcpy(szBuf, pb, (size_t)cbOut);
            szBuf[cbOut] = 0;
            FreePv(pb);
        }
        ::GlobalUnlock(h);
    }
    ::CloseClipboard();
    return cbOut;
}
