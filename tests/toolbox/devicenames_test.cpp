// Files named like devices ("aux.h", "con.c", "nul.h") are files to the one open of a named file,
// to the path wrappers and to the safe replacement; a path that names a device on purpose is
// refused and nothing reaches the device.
#include <gtest/gtest.h>
#include "hangguard.h"
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filesafe.h"
#include "toolbox/fileprim.h"
#include "toolbox/filepath.h"
#include "toolbox/winuni.h"
#include <cstring>
#include <string>

namespace {

const char* const rgszDeviceNamed[] = {"aux.h", "con.c", "nul.h", "prn.txt", "com1.c", "lpt9.h", "NUL", "Aux"};

std::string PendingText()
{
    char sz[600] = "";
    FGetErcText(sz, sizeof sz);
    return sz;
}

class DeviceNames : public ::testing::Test {
protected:
    void SetUp() override { ErcClear(); }
    void TearDown() override { ErcClear(); }
    TempDir dir;
    HangGuard guard{"device-named files", 60000};
};

// Every such name, in a folder, is created, written, read, queried, moved and deleted as a file.
TEST_F(DeviceNames, FilesNamedLikeDevicesAreFiles)
{
    for (const char* sz : rgszDeviceNamed) {
        std::string path = dir / sz;
        std::string bytes = std::string("int f_") + sz + "(void);\r\n";
        HANDLE h = nullptr;
        ASSERT_FALSE(ErcOpenFile(path.c_str(), true, false, true, shareNone, &h)) << sz << ": " << PendingText();
        ASSERT_FALSE(ErcWriteFile(h, bytes.data(), (uint32_t)bytes.size())) << sz;
        ErcCloseHandle(h);
        std::string got;
        ASSERT_TRUE(FReadWholeFile(path, &got)) << sz;
        EXPECT_EQ(got, bytes) << sz;

        ASSERT_FALSE(ErcOpenNamedFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, &h)) << sz;
        char buf[128] = "";
        uint32_t cb = sizeof buf;
        EXPECT_FALSE(ErcReadFile(h, buf, &cb));
        EXPECT_EQ(std::string(buf, cb), bytes) << sz;
        ErcCloseHandle(h);

        DWORD attrs = GetFileAttributesUtf8(path.c_str());
        EXPECT_TRUE(attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) << sz;
        std::string moved = dir / (std::string("moved-") + sz);
        ASSERT_TRUE(MoveFileUtf8(path.c_str(), moved.c_str())) << sz;
        ASSERT_TRUE(MoveFileUtf8(moved.c_str(), path.c_str())) << sz;
        EXPECT_TRUE(DeleteFileUtf8(path.c_str())) << sz;
        EXPECT_EQ(GetFileAttributesUtf8(path.c_str()), INVALID_FILE_ATTRIBUTES) << sz;
    }
}

// The literal form of the full path still reaches a file by its short (8.3) name and by a path
// with forward slashes or "..", which the full path resolves first.
TEST_F(DeviceNames, ShortNamesAndUncleanPathsStillOpen)
{
    std::string path = dir.Make("a rather long file name.text", "bytes");
    wchar_t wszShort[MAX_PATH];
    ASSERT_GT(::GetShortPathNameW(WszFromUtf8(path).c_str(), wszShort, MAX_PATH), 0u);
    std::string shortPath = Utf8FromWsz(wszShort);
    std::string unclean = path;
    for (char& ch : unclean)
        if (ch == '\\')
            ch = '/';
    unclean.insert(unclean.rfind('/'), "/sub/..");
    for (const std::string& p : {shortPath, unclean}) {
        HANDLE h = nullptr;
        ASSERT_FALSE(ErcOpenNamedFile(p.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, &h))
            << p << ": " << PendingText();
        char buf[16];
        uint32_t cb = sizeof buf;
        EXPECT_FALSE(ErcReadFile(h, buf, &cb));
        EXPECT_EQ(std::string(buf, cb), "bytes") << p;
        ErcCloseHandle(h);
    }
}

// The safe replacement writes its temporary file and moves it over the target by literal paths:
// a target named "aux.c" gets the new bytes and keeps none of the old.
TEST_F(DeviceNames, SafeReplacementReplacesTheFile)
{
    for (const char* sz : {"aux.h", "nul.h", "com1.c"}) {
        std::string path = dir / sz;
        ASSERT_TRUE(FWriteWholeFile(path, "old bytes"));
        const char* szNew = "new";
        ASSERT_EQ(FWriteFileSafely(path.c_str(), [&](Fn fn) { return FWriteFn(fn, szNew, 3); }), 1)
            << sz << ": " << PendingText();
        std::string got;
        ASSERT_TRUE(FReadWholeFile(path, &got));
        EXPECT_EQ(got, "new") << sz;
        HANDLE hFind;
        WIN32_FIND_DATAA fd;
        int cFiles = 0;
        hFind = FindFirstFileUtf8((dir / "*").c_str(), &fd);
        ASSERT_NE(hFind, INVALID_HANDLE_VALUE);
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ++cFiles;
        } while (FindNextFileUtf8(hFind, &fd));
        ::FindClose(hFind);
        EXPECT_EQ(cFiles, 1) << sz << ": no temporary file is left";
        ASSERT_TRUE(DeleteFileUtf8(path.c_str()));
    }
}

// A path meant as the device is refused by the open, for reading and writing, and by the safe
// replacement, with "%s is not a file." naming it as given; a name of that form in a folder or
// with an extension is a file.
TEST_F(DeviceNames, PathsNamingADeviceAreRefused)
{
    const struct {
        const char* sz;
        bool fDevice;
    } cases[] = {
        {"NUL", true},          {"nul:", true},       {"COM1", true},           {"lpt9", true},
        {"C:NUL", true},        {"\\\\.\\NUL", true}, {"\\\\.\\COM1", true},    {"\\\\?\\GLOBALROOT\\x", true},
        {"nul.txt", false},     {"src\\aux", false},  {"C:\\t\\con.c", false},  {"\\\\?\\C:\\t\\aux.h", false},
        {"COM10", false},       {"console", false},
        // Trailing dots and blanks fall away, and Windows reads a superscript digit as a port's.
        {"nul.", true},         {"nul ", true},       {"con. . ", true},        {"C:nul.", true},
        {"COM\xC2\xB9", true},   {"lpt\xC2\xB3:", true}, {"conin$", true},         {"aux.h.", false},
        {"CLOCK$", false},      {"COM\xC2\xB9.c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FPathNamesDevice(c.sz), c.fDevice) << c.sz;

    for (const char* sz : {"NUL", "\\\\.\\NUL", "\\\\.\\COM1", "nul:"}) {
        for (DWORD disposition : {(DWORD)OPEN_EXISTING, (DWORD)CREATE_ALWAYS}) {
            ErcClear();
            HANDLE h = (HANDLE)1;
            EXPECT_EQ(ErcOpenNamedFile(sz, GENERIC_READ | GENERIC_WRITE, 0, disposition, 0, &h), ercNotAFile) << sz;
            EXPECT_EQ(h, nullptr) << sz;
            EXPECT_EQ(PendingText(), std::string(sz) + " is not a file.");
        }
        ErcClear();
        int cCalls = 0;
        EXPECT_EQ(FWriteFileSafely(sz, [&](Fn) { ++cCalls; return true; }), 0) << sz;
        EXPECT_EQ(cCalls, 0) << sz << ": nothing was written";
        EXPECT_EQ(PendingText(), std::string(sz) + " is not a file.");
        HANDLE h = nullptr;
        EXPECT_FALSE(FOpenNamedFileQuiet(sz, GENERIC_READ, 0, OPEN_EXISTING, 0, &h)) << sz;
        EXPECT_EQ(::GetLastError(), (DWORD)ERROR_INVALID_FUNCTION);
    }
}

// A handle that is not a disk file is closed at once and refused: under Wine the Z: drive is the
// host's root, where "Z:\dev\null" looks like any file path and opens a character device.
TEST_F(DeviceNames, HandleThatIsNoDiskFileIsRefused)
{
    for (DWORD access : {(DWORD)GENERIC_READ, (DWORD)GENERIC_WRITE}) {
        ErcClear();
        HANDLE h = (HANDLE)1;
        EXPECT_EQ(ErcOpenNamedFile("Z:\\dev\\null", access, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0, &h),
                  ercNotAFile);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(PendingText(), "Z:\\dev\\null is not a file.");
    }
}

// Every spelling of a device-named file in a folder reaches one file, named as the system names
// any file: trailing dots and blanks fall away ("nul." is "nul"), so no file is made that only the
// literal form could reach again.
TEST_F(DeviceNames, EverySpellingInAFolderIsOneFileAsTheSystemNamesIt)
{
    const struct {
        const char* szTyped;
        const char* szOnDisk;
    } cases[] = {
        {"AUX.h", "AUX.h"},       {"con.tar.gz", "con.tar.gz"}, {"COM\xC2\xB9", "COM\xC2\xB9"},
        {"LPT\xC2\xB2.c", "LPT\xC2\xB2.c"}, {"nul.", "nul"},       {"nul ", "nul"},
        {"con. . ", "con"},       {"aux.h.", "aux.h"},          {"aux.h ", "aux.h"},
        {"prn .txt", "prn .txt"}, {"conin$", "conin$"},         {"conout$", "conout$"},
        {"CLOCK$", "CLOCK$"},     {"plain.", "plain"},
    };
    for (const auto& c : cases) {
        std::string typed = dir / c.szTyped, onDisk = dir / c.szOnDisk;
        HANDLE h = nullptr;
        ASSERT_FALSE(ErcOpenFile(typed.c_str(), true, false, true, shareNone, &h)) << c.szTyped << ": " << PendingText();
        ASSERT_FALSE(ErcWriteFile(h, c.szTyped, (uint32_t)strlen(c.szTyped)));
        ErcCloseHandle(h);
        EXPECT_EQ(NamesMatching(dir / "*"), std::vector<std::string>{c.szOnDisk}) << c.szTyped;
        std::string got;
        EXPECT_TRUE(FReadWholeFile(onDisk, &got) && got == c.szTyped) << c.szTyped;
        EXPECT_TRUE(FSameFile(typed.c_str(), onDisk.c_str())) << c.szTyped;
        EXPECT_TRUE(DeleteFileUtf8(typed.c_str())) << c.szTyped;
        for (const std::string& name : NamesMatching(dir / "*"))
            ADD_FAILURE() << c.szTyped << " left " << name << ": " << ::DeleteFileW((L"\\\\?\\" + WszFromUtf8(dir / name)).c_str());
    }
}

// A folder named like a device is made, entered, searched, reached by a relative path with ".."
// and removed like any folder.
TEST_F(DeviceNames, FolderNamedLikeADeviceIsAFolder)
{
    std::string con = dir / "con", sub = dir / "sub";
    ASSERT_TRUE(MkdirUtf8(con.c_str()));
    ASSERT_TRUE(MkdirUtf8(sub.c_str()));
    char szWas[256];
    GetCurDir(szWas);
    ASSERT_TRUE(FSetCurDir(con.c_str()));
    HANDLE h = nullptr;
    EXPECT_FALSE(ErcOpenFile("nul.h", true, false, true, shareNone, &h)) << PendingText();
    if (h)
        ErcCloseHandle(h);
    ASSERT_TRUE(FSetCurDir(sub.c_str()));
    EXPECT_FALSE(ErcOpenNamedFile("..\\con\\nul.h", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, &h))
        << PendingText();
    if (h)
        ErcCloseHandle(h);
    FSetCurDir(szWas);
    EXPECT_EQ(NamesMatching(con + "\\*"), std::vector<std::string>{"nul.h"});
    DWORD attrs = GetFileAttributesUtf8(con.c_str());
    EXPECT_TRUE(attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(DeleteFileUtf8((con + "\\nul.h").c_str()));
    EXPECT_TRUE(RemoveDirectoryUtf8(con.c_str()));
    EXPECT_EQ(NamesMatching(dir / "*"), std::vector<std::string>{"sub"});
}

// The forms the path wrappers hand the system: a device-named last name on a drive or a share gets
// the literal form of the cleaned full path, trimmed as the system trims names; a bare device name
// and a path typed in the literal form stay as they are; other short paths too, unless asked.
TEST(DeviceNameForms, LiteralFormsOfDriveAndSharePaths)
{
    const struct {
        const char* sz;
        bool fAlways;
        const wchar_t* wszWant;
    } cases[] = {
        {"C:\\t\\aux.h", false, L"\\\\?\\C:\\t\\aux.h"},
        {"C:\\t\\nul.", false, L"\\\\?\\C:\\t\\nul"},
        {"C:/t/sub/../prn .txt", false, L"\\\\?\\C:\\t\\prn .txt"},
        {"C:\\t\\COM\u00b9", false, L"\\\\?\\C:\\t\\COM\u00b9"},
        {"\\\\srv\\sh\\con.c", false, L"\\\\?\\UNC\\srv\\sh\\con.c"},
        {"\\\\srv\\sh\\d\\..\\lpt\u00b2.h ", false, L"\\\\?\\UNC\\srv\\sh\\lpt\u00b2.h"},
        {"\\\\?\\C:\\t\\aux.h.", true, L"\\\\?\\C:\\t\\aux.h."},
        {"\\\\.\\COM1", true, L"\\\\.\\COM1"},
        {"NUL", false, L"NUL"},
        {"nul.", false, L"nul."},
        {"C:\\t\\plain.c", false, L"C:\\t\\plain.c"},
        {"C:\\t\\plain.c", true, L"\\\\?\\C:\\t\\plain.c"},
        {"\\\\srv\\sh\\x.c", true, L"\\\\?\\UNC\\srv\\sh\\x.c"},
    };
    for (const auto& c : cases) {
        WszArg w(c.sz);
        w.ExtendLongPath(c.fAlways);
        EXPECT_EQ(std::wstring(w.Wsz()), c.wszWant) << c.sz;
    }
}

// The tests' own clean-up takes files and folders named like devices with the rest, read-only
// ones and ones deep inside such folders included.
TEST(DeviceNamedTree, RemoveTreeTakesEverything)
{
    std::string path;
    {
        TempDir dir;
        path = dir.Path();
        for (const char* sz : {"con", "con\\aux", "sub"})
            ASSERT_TRUE(MkdirUtf8((dir / sz).c_str())) << sz;
        for (const char* sz : {"aux.c", "nul.txt", "com1", "con\\prn.h", "con\\aux\\lpt1.c", "sub\\nul"})
            dir.Make(sz, "x");
        ASSERT_TRUE(SetFileAttributesUtf8((dir / "aux.c").c_str(), FILE_ATTRIBUTE_READONLY));
        ASSERT_NE(GetFileAttributesUtf8((dir / "con\\aux\\lpt1.c").c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_EQ(::GetFileAttributesW(WszFromUtf8(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
