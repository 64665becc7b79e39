// testutil.h: helpers shared by the test programs.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <set>
#include <functional>
#include <string>
#include <vector>

// The fixture folder of the test sources as a Windows path ("Z:\...\tests\data\rel").
std::string SzTestData(const std::string& rel);

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    // Writes a file of the folder and returns its path.
    std::string Make(const std::string& name, const std::string& data) const;

private:
    std::string path_;
};

std::wstring WszFromUtf8(const std::string& sz);
std::string Utf8FromWsz(const std::wstring& wsz);
// By SendInput: one key pressed or released, with its scan code.
void SendVk(WORD vk, bool fUp);
// By SendInput: Ctrl down, cTabs presses of Tab, Ctrl up after msHold (the switch keys of Last Window).
void SendCtrlTabs(int cTabs, int msHold);
// The temporary folder, with its final backslash.
std::string TempPath();
// The program's temporary files ("TF...") and recovery files directly in the temporary folder.
std::set<std::string> TempFiles();
// The wide form the helpers below open a path by: "\\?\" and the path when its last name is a
// device name ("aux.h"), so a fixture named like a device is made and read as a file.
std::wstring WszOpenForm(const std::string& path);
bool FReadWholeFile(const std::string& path, std::string* pData);
// Waits for the child h to signal hev (it reached the step to cut short), then lets it run msDelay
// more ms (-1: to its end) and kills it there. Its exit code; -1 when it was killed, -1000 without
// a child. Closes both handles.
int ChildExitOrKillAfter(HANDLE h, HANDLE hev, int msDelay);
// The names a wildcard path finds ("." and ".." left out), sorted.
std::vector<std::string> NamesMatching(const std::string& spec);
// got against the golden file at rel below the test data (its line ends CR LF or LF), naming the
// first line that differs; with COR_UPDATE_GOLDEN set the file is written from got instead.
void CheckGoldenFile(const std::string& got, const std::string& rel);
bool FWriteWholeFile(const std::string& path, const std::string& data);
bool FFileExists(const std::string& path);
// Puts the text on the Windows clipboard as another program would.
bool FPutClipboardText(const wchar_t* wsz);
void RemoveTree(const std::string& path);   // refuses anything outside the temporary folder
// The GDI objects this process holds (stock objects included); -1 when they cannot be counted.
int CGdiObjects();

// Tests that inject allocation failures or trace mode start and end with the heap's test seam off,
// the reserve held, trace mode off and no pending error.
class HeapStateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Child processes: a test starts its own program again to act as a second process.
// Registers fn under name; the program run with "--corlith-child=name [arg]" runs fn(arg) only.
typedef int (*ChildFn)(const char* szArg);
struct ChildRegistration {
    ChildRegistration(const char* name, ChildFn fn);
};
#define TEST_CHILD(name) \
    static int name##_child(const char*); \
    static ChildRegistration name##_reg(#name, name##_child); \
    static int name##_child(const char* szArg)

// Starts this program as child `name`; returns the process handle (caller closes), null on failure.
HANDLE HStartChild(const char* name, const std::string& arg = "");
// CreateProcessW in folder wszDir (null: this one's). Wine now and then fails a launch among many at
// once with ERROR_INTERNAL_ERROR before the program runs at all: that launch is tried again.
bool FCreateTestProcess(std::wstring cmd, const wchar_t* wszDir, PROCESS_INFORMATION* ppi);
// Runs child `name` to its end; returns its exit code, or -1000 when it did not start or end in time.
int RunChild(const char* name, const std::string& arg = "", DWORD msTimeout = 60000);

// Runs a shell command on the Linux side (Wine starts Linux programs) and waits until fDone.
bool FOnHost(const std::string& script, const std::function<bool()>& fDone);
// The Linux path of a Windows path ("" when Wine gives none).
std::string UnixPath(const std::string& path);

// A second process that holds a file open for writing, sharing it only for reading, from the
// constructor until Release or the destructor.
class FileHolder {
public:
    explicit FileHolder(const std::string& path);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    bool FHeld() const { return fHeld_; }   // the child has the file open
    void Release();                         // ends the child

private:
    HANDLE hChild_ = nullptr;
    bool fHeld_ = false;
};

// Internal: runs a registered child when the command line asks for one; true when it did.
bool FRunChildFromArgs(int argc, char** argv, int* pExit);

// A top-down 32-bit DIB section selected into a memory DC.
class DibCanvas {
public:
    DibCanvas(int cx, int cy, COLORREF rgbFill = RGB(255, 255, 255));
    ~DibCanvas();
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;
    HDC Hdc() const { return hdc_; }
    COLORREF At(int x, int y) const;   // flushes GDI first
    int Count(COLORREF rgb) const;     // pixels of that colour
    int CountIn(const RECT& rc, COLORREF rgb) const;   // the same inside rc
    void Fill(COLORREF rgb);

private:
    HDC hdc_ = nullptr;
    HBITMAP hbmp_ = nullptr;
    HGDIOBJ hbmpOld_ = nullptr;
    uint32_t* px_ = nullptr;
    int cx_, cy_;
};

// ---- Record-file images for readers of binary settings ----
void AddU32(std::string* ps, uint32_t u);   // appends u little-endian
// The record-file image of a list of items after a header of cbHeader bytes (bytes past 44 from
// extra, zero-filled).
std::string PlvImage(const std::vector<std::string>& rgitem, int cbHeader, const std::string& extra = "");
// A string-list entry: its 32-bit value, a length byte and the name.
std::string StleImage(int32_t val, const std::string& name);
