// testutil.cpp: test helpers.
#include "testutil.h"
#include <winternl.h>
#include <algorithm>
#include "toolbox/draw.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/winuni.h"
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <sstream>

// Stands between the tests and Windows: text conversion, key input, scratch folders, whole files,
// child processes, pixels and binary images. Paths travel as UTF-8 strings and turn wide at the
// Windows call; the whole-file helpers take them through WszOpenForm. A child is this same program
// started again: HStartChild puts a flag and a name on the command line, and FRunChildFromArgs
// finds the function that a ChildRegistration stored during static initialisation. FileHolder
// builds on that, with a named event that tells it when the child has the file open.
std::wstring WszFromUtf8(const std::string& sz)
{
    int cwch = ::MultiByteToWideChar(CP_UTF8, 0, sz.data(), (int)sz.size(), nullptr, 0);
    std::wstring wsz(cwch, L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, sz.data(), (int)sz.size(), wsz.data(), cwch);
    return wsz;
}

std::string Utf8FromWsz(const std::wstring& wsz)
{
    int cb = ::WideCharToMultiByte(CP_UTF8, 0, wsz.data(), (int)wsz.size(), nullptr, 0, nullptr, nullptr);
    std::string sz(cb, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wsz.data(), (int)wsz.size(), sz.data(), cb, nullptr, nullptr);
    return sz;
}

void SendVk(WORD vk, bool fUp)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = (WORD)::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    in.ki.dwFlags = fUp ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &in, sizeof in);
}

void SendCtrlTabs(int cTabs, int msHold)
{
    // Ctrl down and the Tabs go in one SendInput, so no other input can fall between them; cTabs 2
    // makes 1 + 2 * 2 = 5 events.
    std::vector<INPUT> v;
    auto key = [&v](WORD vk, bool fDown) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwFlags = fDown ? 0 : KEYEVENTF_KEYUP;
        v.push_back(in);
    };
    key(VK_CONTROL, true);
    for (int i = 0; i < cTabs; ++i) {
        key(VK_TAB, true);
        key(VK_TAB, false);
    }
    ::SendInput(static_cast<UINT>(v.size()), v.data(), sizeof(INPUT));
    ::Sleep(msHold);
    // Emptied so that the second SendInput, which sends one event, starts at the release of Ctrl
    // and not at the press still in v[0].
    v.clear();
    key(VK_CONTROL, false);
    ::SendInput(1, v.data(), sizeof(INPUT));
}

std::string TempPath()
{
    wchar_t wsz[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH, wsz);
    return Utf8FromWsz(wsz);
}

std::set<std::string> TempFiles()
{
    std::set<std::string> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(WszFromUtf8(TempPath() + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = Utf8FromWsz(fd.cFileName);
        // "TF" counts at the start of the name in either case, the recovery mark anywhere in it;
        // folders are passed over.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            && (!_strnicmp(name.c_str(), "TF", 2) || name.find(".cor_recovery") != std::string::npos))
            names.insert(name);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    return names;
}

std::string SzTestData(const std::string& rel)
{
    // With COR_TEST_DATA "/src/data", rel "a/b.txt" becomes "Z:\src\data\a\b.txt". Without the
    // variable the path lies below "Z:\nonexistent".
    const char* root = getenv("COR_TEST_DATA");
    std::string path = std::string("Z:") + (root ? root : "/nonexistent") + "/" + rel;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

TempDir::TempDir()
{
    wchar_t wszTemp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH, wszTemp);
    // One counter for all TempDirs of the process: with the process id in the name, two that are
    // alive together get different folders.
    static LONG serial;
    for (;;) {
        wchar_t wsz[MAX_PATH + 32];
        swprintf(wsz, MAX_PATH + 32, L"%lscortest-%lu-%ld", wszTemp, ::GetCurrentProcessId(),
                 ::InterlockedIncrement(&serial));
        // Creating fails on a folder that already exists, so one left by an earlier process with
        // the same id is not taken over; the next serial is tried.
        if (::CreateDirectoryW(wsz, nullptr)) {
            path_ = Utf8FromWsz(wsz);
            return;
        }
    }
}

TempDir::~TempDir() { RemoveTree(path_); }

void RemoveTree(const std::string& path)
{
    // Only ever below the temporary folder: a wrong path here would empty a drive.
    wchar_t wszTemp[MAX_PATH + 1];
    DWORD cwchTemp = ::GetTempPathW(MAX_PATH, wszTemp);
    std::wstring wdir = WszFromUtf8(path);
    // cwchTemp counts the final backslash but no terminator. With "C:\T\" (5), the path "C:\T" is
    // too short and "C:\Tx\y" differs at the backslash, so both are refused, while "C:\T\x"
    // passes. Below 4 the call failed or gave no more than a drive's root.
    if (cwchTemp < 4 || wdir.size() <= cwchTemp || _wcsnicmp(wdir.c_str(), wszTemp, cwchTemp) != 0)
        return;
    // Through the toolbox's path wrappers: "aux.c" or a folder "con" is reached as the file, never
    // as the device.
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((wdir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L".."))
                continue;
            std::string child = path + "\\" + Utf8FromWsz(fd.cFileName);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // A read-only file cannot be deleted, so its attributes are reset first.
                SetFileAttributesUtf8(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileUtf8(child.c_str());
            }
        } while (::FindNextFileW(h, &fd));
        ::FindClose(h);
    }
    // Comes last: a folder must be empty to be removed, and the search handle on it must be
    // closed.
    RemoveDirectoryUtf8(path.c_str());
}

int CGdiObjects()
{
    if (DWORD c = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS))
        return (int)c;
    // Wine answers 0 (not implemented). Its GDI handle table, the process's own, is where the
    // process block says (offset 0xF8 in 64-bit): 65536 entries of 24 bytes, the type byte at 14
    // zero when the entry is free.
    struct Entry {
        uint64_t object;
        uint32_t owner;
        uint16_t unique;
        uint8_t type, flags;
        uint64_t user;
    };
    // The fields add up to 8 + 4 + 2 + 1 + 1 + 8 = 24, which puts type at byte 14. A change of
    // size would make the loop below read the wrong bytes.
    static_assert(sizeof(Entry) == 24, "GDI handle entries are 24 bytes");
    auto pbPeb = (const char*)NtCurrentTeb()->ProcessEnvironmentBlock;
    // The process block holds a pointer to the table at this offset, not the table itself, hence
    // the extra dereference.
    auto rgentry = *(const Entry* const*)(pbPeb + 0xF8);
    if (!rgentry)
        return -1;
    int c = 0;
    for (int i = 0; i < 0x10000; i++)
        if (rgentry[i].type)
            c++;
    return c;
}

std::wstring WszOpenForm(const std::string& path)
{
    std::wstring w = WszFromUtf8(path);
    // The prefix turns off Windows' own path parsing, so it is put only before a full drive path
    // with backslashes: "C:\t\aux.h" becomes "\\?\C:\t\aux.h". A relative path comes back
    // unchanged.
    if (FLastNameIsDeviceW(w.c_str()) && w.size() > 3 && w[1] == L':' && w[2] == L'\\')
        return L"\\\\?\\" + w;
    return w;
}

bool FReadWholeFile(const std::string& path, std::string* pData)
{
    // Sharing for writing is needed to read a file that another process has open for writing, such
    // as the one a FileHolder holds.
    HANDLE h = ::CreateFileW(WszOpenForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER cb;
    ::GetFileSizeEx(h, &cb);
    pData->resize((size_t)cb.QuadPart);
    DWORD cbRead = 0;
    // An empty file succeeds without a read, and a short read counts as failure. pData already has
    // the file's size by then, so its content means something only when the result is true.
    bool f = pData->empty() || (::ReadFile(h, pData->data(), (DWORD)pData->size(), &cbRead, nullptr)
                                && cbRead == pData->size());
    ::CloseHandle(h);
    return f;
}

bool FWriteWholeFile(const std::string& path, const std::string& data)
{
    // CREATE_ALWAYS drops the old content at the open, so a write that fails afterwards does not
    // leave the former file. Sharing nothing makes the open fail while another handle to the file
    // is in use for reading or writing.
    HANDLE h = ::CreateFileW(WszOpenForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD cb = 0;
    bool f = data.empty() || (::WriteFile(h, data.data(), (DWORD)data.size(), &cb, nullptr) && cb == data.size());
    ::CloseHandle(h);
    return f;
}

bool FFileExists(const std::string& path)
{
    // True for a folder as well, since only the attributes are asked for.
    return ::GetFileAttributesW(WszFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool FPutClipboardText(const wchar_t* wsz)
{
    if (!::OpenClipboard(nullptr))
        return false;
    ::EmptyClipboard();
    // In bytes, with the terminator that CF_UNICODETEXT requires: L"ab" takes 3 * 2 = 6.
    size_t cb = (wcslen(wsz) + 1) * sizeof(wchar_t);
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, cb);
    memcpy(::GlobalLock(h), wsz, cb);
    ::GlobalUnlock(h);
    // On success the system owns the memory, so it must not be freed here.
    bool fOk = ::SetClipboardData(CF_UNICODETEXT, h) != nullptr;
    ::CloseClipboard();
    return fOk;
}

namespace {
std::map<std::string, ChildFn>& Children()
{
    // Made on first use, because registrations in other source files run during static
    // initialisation, in no fixed order between files.
    static std::map<std::string, ChildFn> map;
    return map;
}
const char szChildFlag[] = "--corlith-child=";
} // namespace

ChildRegistration::ChildRegistration(const char* name, ChildFn fn) { Children()[name] = fn; }

bool FRunChildFromArgs(int argc, char** argv, int* pExit)
{
    // sizeof counts the terminator, so one less compares just the prefix; the name starts right
    // behind it. pExit stays untouched when this is no child run.
    if (argc < 2 || strncmp(argv[1], szChildFlag, sizeof szChildFlag - 1) != 0)
        return false;
    // An unregistered name still returns true, with exit code 99, so a mistyped child does not go
    // on to run the whole test program. A child started without an argument gets "".
    auto it = Children().find(argv[1] + sizeof szChildFlag - 1);
    *pExit = it == Children().end() ? 99 : it->second(argc > 2 ? argv[2] : "");
    return true;
}

HANDLE HStartChild(const char* name, const std::string& arg)
{
    wchar_t wszExe[MAX_PATH + 1];
    ::GetModuleFileNameW(nullptr, wszExe, MAX_PATH);
    // The program's path is quoted because it may contain blanks; the child reads the flag as
    // argv[1] and the argument as argv[2].
    std::wstring cmd = L"\"" + std::wstring(wszExe) + L"\" " + WszFromUtf8(std::string(szChildFlag) + name);
    if (!arg.empty())
        cmd += L" \"" + WszFromUtf8(arg) + L"\"";
    PROCESS_INFORMATION pi = {};
    if (!FCreateTestProcess(cmd, nullptr, &pi))
        return nullptr;
    ::CloseHandle(pi.hThread);
    return pi.hProcess;
}

bool FCreateTestProcess(std::wstring cmd, const wchar_t* wszDir, PROCESS_INFORMATION* ppi)
{
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    // At most five launches, with 200 ms between them; an error other than ERROR_INTERNAL_ERROR
    // ends the tries at once. cmd is taken by value because CreateProcessW may write into the
    // buffer it is given.
    for (int cTries = 0;; ++cTries) {
        if (::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, wszDir, &si, ppi))
            return true;
        if (::GetLastError() != ERROR_INTERNAL_ERROR || cTries == 4)
            return false;
        ::Sleep(200);
    }
}

int RunChild(const char* name, const std::string& arg, DWORD msTimeout)
{
    HANDLE h = HStartChild(name, arg);
    if (!h)
        return -1000;
    // Stays in place when the wait times out and the child is ended; the cast back to int gives
    // -1000 again.
    DWORD code = (DWORD)-1000;
    if (::WaitForSingleObject(h, msTimeout) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(h, &code);
    else
        ::TerminateProcess(h, 1);
    ::CloseHandle(h);
    return (int)code;
}

// The second process holds the file open for writing (others may only read it) until it is ended.
TEST_CHILD(HoldFileForWriting)
{
    HANDLE h = ::CreateFileW(WszFromUtf8(szArg).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 2;
    // Signalled only once the file is open, so whoever waits on the event can rely on the hold.
    // The sleep after it limits how long a child outlives a parent that did not end it.
    HANDLE hev = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, L"CorlithTestFileHeld");
    if (hev)
        ::SetEvent(hev);
    ::Sleep(60000);
    ::CloseHandle(h);
    return 0;
}

FileHolder::FileHolder(const std::string& path)
{
    // Must exist before the child starts, because the child only opens the event by this name and
    // does not create it.
    HANDLE hev = ::CreateEventW(nullptr, TRUE, FALSE, L"CorlithTestFileHeld");
    hChild_ = HStartChild("HoldFileForWriting", path);
    // A child that cannot open the file exits without signalling, so the wait runs its full 20
    // seconds and FHeld is false.
    fHeld_ = hChild_ && hev && ::WaitForSingleObject(hev, 20000) == WAIT_OBJECT_0;
    if (hev)
        ::CloseHandle(hev);
}

FileHolder::~FileHolder() { Release(); }

void FileHolder::Release()
{
    // Makes a second call do nothing, so the destructor may follow an explicit Release. The wait
    // after the termination matters: TerminateProcess returns before the process is gone, and the
    // file is free only when its handles are closed.
    if (!hChild_)
        return;
    ::TerminateProcess(hChild_, 0);
    ::WaitForSingleObject(hChild_, 10000);
    ::CloseHandle(hChild_);
    hChild_ = nullptr;
}

void HeapStateTest::SetUp()
{
    // The injection goes off before the reserve is taken, and the error is cleared last, so that
    // nothing from the steps before it stays pending.
    SetHeapFailCountdown(0, 0);
    FHeapReserve();
    ErcClear();
}

void HeapStateTest::TearDown()
{
    // gtest also runs this after a fatal assertion in the test body, so injected failures do not
    // carry over to the next test.
    SetHeapFailCountdown(0, 0);
    SetTraceMode(false);
    FHeapReserve();
    ErcClear();
}

std::string TempDir::Make(const std::string& name, const std::string& data) const
{
    std::string path = *this / name;
    // A failed write marks the test as failed but does not stop it; the path is returned either
    // way.
    EXPECT_TRUE(FWriteWholeFile(path, data));
    return path;
}

DibCanvas::DibCanvas(int cx, int cy, COLORREF rgbFill) : cx_(cx), cy_(cy)
{
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = cx;
    // Negative for top-down rows, so that row y starts at px_[y * cx_]; at 32 bits a pixel the
    // rows have no padding.
    bmi.bmiHeader.biHeight = -cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* pv = nullptr;
    // The pixel memory belongs to the bitmap: px_ is valid until hbmp_ is deleted and is not freed
    // on its own.
    hbmp_ = ::CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pv, nullptr, 0);
    px_ = (uint32_t*)pv;
    hdc_ = ::CreateCompatibleDC(nullptr);
    // Kept because a bitmap cannot be deleted while it is selected; the destructor puts the old
    // one back first.
    hbmpOld_ = ::SelectObject(hdc_, hbmp_);
    Fill(rgbFill);
}

DibCanvas::~DibCanvas()
{
    ::SelectObject(hdc_, hbmpOld_);
    ::DeleteDC(hdc_);
    ::DeleteObject(hbmp_);
}

void DibCanvas::Fill(COLORREF rgb)
{
    RECT rc = {0, 0, cx_, cy_};
    FillRectColor(hdc_, &rc, rgb);
}

COLORREF DibCanvas::At(int x, int y) const
{
    ::GdiFlush();
    // CLR_INVALID equals no RGB() value, so a CountIn rectangle may reach past the canvas without
    // adding to the count.
    if (x < 0 || y < 0 || x >= cx_ || y >= cy_)
        return CLR_INVALID;
    uint32_t p = px_[y * cx_ + x];
    // The DIB keeps red in the high byte and COLORREF keeps it in the low one: 0x00FF8000 becomes
    // RGB(255, 128, 0), which is 0x000080FF.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

int DibCanvas::Count(COLORREF rgb) const { return CountIn({0, 0, cx_, cy_}, rgb); }

int DibCanvas::CountIn(const RECT& rc, COLORREF rgb) const
{
    int c = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            c += At(x, y) == rgb;
    return c;
}

// ---- Record-file images ----

void AddU32(std::string* ps, uint32_t u) { ps->append(reinterpret_cast<const char*>(&u), 4); }

std::string PlvImage(const std::vector<std::string>& rgitem, int cbHeader, const std::string& extra)
{
    std::string store, offsets;
    for (const std::string& item : rgitem) {
        // The offset is taken before the item is added, so it points at the item's length word,
        // counted from the start of store. Items "ab" and "c" get offsets 0 and 6, and store ends
        // up 11 bytes long.
        AddU32(&offsets, static_cast<uint32_t>(store.size()));
        AddU32(&store, static_cast<uint32_t>(item.size()));
        store += item;
    }
    std::string s;
    for (uint32_t u : {static_cast<uint32_t>(rgitem.size()), static_cast<uint32_t>(rgitem.size()), 4u, 0u, 0u, 0u, 0u})
        AddU32(&s, u);
    for (uint32_t u : {static_cast<uint32_t>(store.size()), static_cast<uint32_t>(store.size()), 0u, 0u})
        AddU32(&s, u);
    std::string ext = extra;
    // The 7 + 4 words above are the 44 bytes, so cbHeader must be at least 44. With 52, extra is
    // cut or zero-filled to 8 bytes.
    ext.resize(cbHeader - 44, '\0');
    return s + ext + offsets + store;
}

std::string StleImage(int32_t val, const std::string& name)
{
    std::string s;
    AddU32(&s, static_cast<uint32_t>(val));
    // One byte holds the length, so a name may have at most 255 bytes. Value 1 with "ab" gives 01
    // 00 00 00 02 61 62.
    s += static_cast<char>(name.size());
    return s + name;
}

void CheckGoldenFile(const std::string& got, const std::string& rel)
{
    std::string path = SzTestData(rel);
    if (getenv("COR_UPDATE_GOLDEN")) {
        // Nothing is compared in this mode: the test passes once the file is written.
        ASSERT_TRUE(FWriteWholeFile(path, got));
        return;
    }
    std::string want;
    ASSERT_TRUE(FReadWholeFile(path, &want)) << path;
    std::istringstream sg(got), sw(want);
    std::string lg, lw;
    int iline = 1;
    while (std::getline(sw, lw)) {
        // Only the golden side loses its CR, so got must end its lines with LF alone.
        if (!lw.empty() && lw.back() == '\r')
            lw.pop_back();
        ASSERT_TRUE(std::getline(sg, lg)) << rel << ": output ends before line " << iline;
        ASSERT_EQ(lg, lw) << rel << " line " << iline;
        ++iline;
    }
    // The golden lines are used up here, so a further line in got is a failure. A missing line end
    // after the last line makes no difference to getline.
    EXPECT_FALSE(std::getline(sg, lg)) << rel << ": output goes on after line " << iline;
}

std::vector<std::string> NamesMatching(const std::string& spec)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(WszFromUtf8(spec).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = Utf8FromWsz(fd.cFileName);
        if (name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    // The search gives names in an order that depends on the file system; sorting makes lists
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

int ChildExitOrKillAfter(HANDLE h, HANDLE hev, int msDelay)
{
    int code = -1000;
    if (h) {
        HANDLE rgh[2] = {hev, h};
        // hev stands first because the lowest signalled index is returned: a child that signalled
        // and has already ended still counts as having reached the step.
        DWORD w = ::WaitForMultipleObjects(2, rgh, FALSE, 120000);
        EXPECT_EQ(w, WAIT_OBJECT_0) << "the child did not reach the step";
        // A child that ends by itself within msDelay keeps its own exit code; only one still
        // running is killed, and then -1 is returned in place of the 77.
        if (msDelay >= 0 && ::WaitForSingleObject(h, (DWORD)msDelay) == WAIT_TIMEOUT) {
            ::TerminateProcess(h, 77);
            code = -1;
        }
        ::WaitForSingleObject(h, 120000);
        DWORD dw = 0;
        ::GetExitCodeProcess(h, &dw);
        if (code != -1)
            code = (int)dw;
        ::CloseHandle(h);
    }
    ::CloseHandle(hev);
    return code;
}

// Runs a shell command on the Linux side (Wine starts Linux programs) and waits until fDone.
bool FOnHost(const std::string& script, const std::function<bool()>& fDone)
{
    // The script stands between double quotes, so a double quote inside it has to be escaped.
    std::wstring cmd = L"/bin/sh -c \"" + WszFromUtf8(script) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Wine starts a Linux program without a process handle and leaves the rest of pi as it
    // finds it: closing those values would close some other handle of ours (stdout, say).
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(L"/bin/sh", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hProcess) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    // With no process handle to wait on, fDone is polled up to 500 times, 10 ms apart, about 5
    // seconds. True means that fDone held, not that the command succeeded.
    for (int i = 0; i < 500; i++) {
        if (fDone())
            return true;
        ::Sleep(10);
    }
    return false;
}
std::string UnixPath(const std::string& path)
{
    typedef char*(CDECL * PfnUnixName)(const wchar_t*);
    // Looked up at run time because only Wine's kernel32 exports it; elsewhere pfn is null and the
    // result is "".
    auto pfn = (PfnUnixName)(void*)::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name");
    char* sz = pfn ? pfn(WszFromUtf8(path).c_str()) : nullptr;
    std::string s = sz ? sz : "";
    // Wine allocates the name on the process heap and leaves freeing it to the caller; s already
    // holds a copy.
    if (sz)
        ::HeapFree(::GetProcessHeap(), 0, sz);
    return s;
}
