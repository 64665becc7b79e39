// The system record, the environment, special folders, GUID texts and clipboard text.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/font.h"
#include "toolbox/heap.h"
#include "toolbox/reg.h"
#include "toolbox/shellsvc.h"
#include "toolbox/stl.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <shlobj.h>
#include <cstring>
#include <string>

namespace {

// Compares the toolbox's Windows helpers with what the registry, the Win32 calls or a child
// process report independently. SysinfoTest supplies a scratch registry key: tests write settings
// into it, then call FInitUtils or ReadTerminalSettings, since a written value counts only after
// such a call. The version record, terminal settings, font scale and clipboard outlast a single
// test, so tests set what they depend on and the fixture reloads the record at the end. Work that
// changes a thread's COM apartment, or needs a second clipboard user, runs in a child process that
// answers through its exit code.
const char szTestKey[] = "Software\\CorlithSysinfoTest";

// Gives each test an empty key. The tree is deleted before creation as well as afterwards, because
// a run that broke off may have left values behind that would be read as settings.
class SysinfoTest : public ::testing::Test {
protected:
    HKEY hkey = nullptr;
    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, WszFromUtf8(szTestKey).c_str());
        hkey = HkeyCreateSubkey(HKEY_CURRENT_USER, szTestKey);
        ASSERT_NE(hkey, nullptr);
    }
    void TearDown() override
    {
        ::RegCloseKey(hkey);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, WszFromUtf8(szTestKey).c_str());
        FInitUtils(nullptr);   // the real version again for later tests
    }
};

TEST_F(SysinfoTest, VersionComesFromTheKernelAndIsLogged)
{
    char szDir[256];
    GetLogDir(szDir);
    std::string path = std::string(szDir) + "\\COR4.LOG";
    // Logging is off while the old file is deleted and on again just before FInitUtils, so that
    // the version line searched for below comes from this call.
    EnableLogFile(false);
    ::DeleteFileW(WszFromUtf8(path).c_str());
    EnableLogFile(true);
    ASSERT_TRUE(FInitUtils(hkey));
    // The log is still open for writing here; without the flush the version line could be missing
    // from the text read next.
    FlushLogFile();
    std::string log;
    FReadWholeFile(path, &log);
    EnableLogFile(false);

    // The registry's own record of the version the prefix emulates.
    HKEY hkeyNt;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion", 0,
                              KEY_READ, &hkeyNt), ERROR_SUCCESS);
    wchar_t wszBuild[32] = L"";
    DWORD cb = sizeof wszBuild;
    ::RegQueryValueExW(hkeyNt, L"CurrentBuildNumber", nullptr, nullptr, (BYTE*)wszBuild, &cb);
    DWORD dwMajor = 0;
    // RegQueryValueExW overwrites cb with the size of the value it read, so it must be set again
    // before the next query, now to the 4 bytes of a DWORD.
    cb = sizeof dwMajor;
    bool fHasMajor = ::RegQueryValueExW(hkeyNt, L"CurrentMajorVersionNumber", nullptr, nullptr, (BYTE*)&dwMajor,
                                        &cb) == ERROR_SUCCESS;
    ::RegCloseKey(hkeyNt);
    EXPECT_EQ(WinVerBuild(), _wtoi(wszBuild));
    // Windows before 10 has no CurrentMajorVersionNumber value, so the major version is compared
    // only where the registry records one.
    if (fHasMajor) {
        EXPECT_EQ(WinVerMajor(), (int)dwMajor);
    }
    // The test program has no manifest: the compatibility answer may be lower, never higher.
    OSVERSIONINFOW vi = {};
    vi.dwOSVersionInfoSize = sizeof vi;
    ::GetVersionExW(&vi);
    EXPECT_GE(WinVerMajor(), (int)vi.dwMajorVersion);

    char szLine[64];
    snprintf(szLine, sizeof szLine, "Windows version %d.%d.%d", WinVerMajor(), WinVerMinor(), WinVerBuild());
    EXPECT_NE(log.find(szLine), std::string::npos) << log;
    EXPECT_TRUE(FWinVistaOrLater());
    EXPECT_GT(PSystemInfo()->dwPageSize, 0u);
    EXPECT_GE(PSystemInfo()->dwNumberOfProcessors, 1u);
}

TEST_F(SysinfoTest, VersionTestsKeepTheirMeaning)
{
    // The rows pin the borders of each test. FWinMajor6Minor2 is true for 6.2 and 6.3 but not for
    // 10.0, so it is no "8 or later" test; FWin98OrNT5 takes 4.10 without NT as well as 5.0 with
    // it.
    struct Case {
        int major, minor;
        bool fNT;
        bool f9x, f98OrNT5, fNT5, fVista, f6Minor2, fNT351;
    } rgcase[] = {
        {4, 0, false, true, false, false, false, false, false},    // Windows 95
        {4, 10, false, true, true, false, false, false, false},    // Windows 98
        {3, 50, true, false, false, false, false, false, true},    // NT 3.51
        {5, 0, true, false, true, true, false, false, false},      // 2000
        {6, 1, true, false, true, true, true, false, false},       // 7
        {6, 2, true, false, true, true, true, true, false},        // 8
        {6, 3, true, false, true, true, true, true, false},        // 8.1
        {10, 0, true, false, true, true, true, false, false},      // 10
    };
    for (const Case& c : rgcase) {
        SetWinVersionForTest(c.major, c.minor, 1, c.fNT, 0x60000);
        EXPECT_EQ(FWin9x(), c.f9x) << c.major << "." << c.minor;
        EXPECT_EQ(FWin98OrNT5(), c.f98OrNT5) << c.major << "." << c.minor;
        EXPECT_EQ(FNT5OrLater(), c.fNT5) << c.major << "." << c.minor;
        EXPECT_EQ(FWinVistaOrLater(), c.fVista) << c.major << "." << c.minor;
        EXPECT_EQ(FWinMajor6Minor2(), c.f6Minor2) << c.major << "." << c.minor;
        EXPECT_EQ(FWinNT351(), c.fNT351) << c.major << "." << c.minor;
    }
    // The last argument is the common controls version, major in the high word and minor in the
    // low word: 0x40046 is 4.70 (0x46 = 70), which is neither before 4.70 nor after 4.71, and
    // 0x50050 is 5.80.
    SetWinVersionForTest(5, 0, 2195, true, 0x40046);
    EXPECT_FALSE(FComctlBefore470());
    EXPECT_FALSE(FComctlAfter471());
    SetWinVersionForTest(5, 0, 2195, true, 0x50050);
    EXPECT_TRUE(FComctl580OrLater());
}

TEST_F(SysinfoTest, TerminalSettingOverridesTheSystem)
{
    ASSERT_TRUE(FInitUtils(hkey));
    RegWriteInt(hkey, "TerminalServerSession", 1);
    // ReadTerminalSettings alone is enough to switch between remote and local; the transparency
    // setting below is followed by a full FInitUtils.
    ReadTerminalSettings(hkey);
    EXPECT_TRUE(FRemoteSession());
    RegWriteInt(hkey, "TerminalServerSession", 0);
    ReadTerminalSettings(hkey);
    EXPECT_FALSE(FRemoteSession());
    EXPECT_TRUE(FUseTransparency());
    RegWriteInt(hkey, "TransparentWindows", 0);
    ASSERT_TRUE(FInitUtils(hkey));
    EXPECT_FALSE(FUseTransparency());
}

TEST_F(SysinfoTest, RemoteSessionTakesTheRemoteScale)
{
    EXPECT_EQ(SetFontScalePercent(0), 100) << "0 only asks";
    // Setting the remote percent does not change the scale by itself. It is applied by FInitUtils,
    // and only when the session counts as remote: 150 stays without effect until
    // TerminalServerSession is 1.
    SetRemoteScalePercent(150);
    RegWriteInt(hkey, "TerminalServerSession", 0);
    ASSERT_TRUE(FInitUtils(hkey));
    EXPECT_EQ(SetFontScalePercent(0), 100) << "a local session keeps the scale";
    RegWriteInt(hkey, "TerminalServerSession", 1);
    ASSERT_TRUE(FInitUtils(hkey));
    EXPECT_EQ(SetFontScalePercent(0), 150);
    SetRemoteScalePercent(100);
    ASSERT_TRUE(FInitUtils(hkey));
    EXPECT_EQ(SetFontScalePercent(0), 100);
    // A nonzero argument sets the scale and returns the one it replaces, so 125 returns 100 and
    // the following 100 returns 125. That also leaves the shared scale at 100 for later tests.
    EXPECT_EQ(SetFontScalePercent(125), 100) << "the previous percent";
    EXPECT_EQ(SetFontScalePercent(100), 125);
    RegWriteInt(hkey, "TerminalServerSession", 0);
    ReadTerminalSettings(hkey);
}

// The product type as the system's own registry records it: "WinNT" is a workstation.
TEST_F(SysinfoTest, ServerOsFollowsTheProductType)
{
    char sz[64] = "";
    HKEY hkeyProduct = HkeyOpenKey(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\ProductOptions", false);
    bool fRead = hkeyProduct && FRegGetSz(hkeyProduct, "ProductType", sz, sizeof sz);
    // Closed before the skip, because GTEST_SKIP returns from the test at once.
    if (hkeyProduct)
        ::RegCloseKey(hkeyProduct);
    if (!fRead)
        GTEST_SKIP() << "no product type recorded";
    EXPECT_EQ(FServerOS(), _stricmp(sz, "WinNT") != 0) << sz;
}

// OLE on a thread that already joined the multi-threaded apartment: the failure is raised and
// not remembered, so that the call works once the thread has left it.
TEST_CHILD(ole_after_mta)
{
    (void)szArg;
    // Exit codes 10 and 11 mean that the preparation failed, 1 to 5 name the check that failed,
    // and 0 is success.
    if (FAILED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 10;
    ErcClear();
    // OleInitialize needs a single-threaded apartment, so it must fail on this thread.
    // CoUninitialize below takes the thread out of the multi-threaded one, which makes the later
    // calls possible.
    if (FInitOle() != 0)
        return 1;
    char sz[64];
    if (!FGetErcText(sz, sizeof sz) || strcmp(sz, "OleInitialize failed.") != 0)
        return 2;
    ::CoUninitialize();
    ErcClear();
    // Already initialised by someone else counts as success.
    if (FAILED(::OleInitialize(nullptr)))
        return 11;
    if (FInitOle() != 1 || FErcPending())
        return 3;
    // A repeated call after success must still return 1.
    if (FInitOle() != 1)
        return 4;
    // The thread is in a single-threaded apartment now.
    if (::CoInitializeEx(nullptr, COINIT_MULTITHREADED) != RPC_E_CHANGED_MODE)
        return 5;
    return 0;
}

TEST(OleTest, FailureIsRaisedAndRetried)
{
    // A separate process keeps the apartment changes away from the thread that runs the other
    // tests.
    EXPECT_EQ(RunChild("ole_after_mta"), 0);
}

class SizedBlockTest : public HeapStateTest {};

// Copies by length, so zero bytes inside the text are kept. The result can be null when memory
// runs out, and the caller releases it with FreePh.
HeapBlock* HBlockOf(const std::string& s)
{
    return HAllocCopy((uint32_t)s.size(), s.data());
}

TEST_F(SizedBlockTest, WriteReadBackAndDamagedSizes)
{
    TempDir dir;
    std::string path = dir / "blocks.bin";
    std::string big(20000, 0);
    // 7 and 256 have no common factor, so the pattern runs through all 256 byte values, zero
    // included; a write or read that stopped at a zero or translated line ends would show.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (char)(i * 7);
    HeapBlock* h1 = HBlockOf("abcde");
    HeapBlock* h2 = HBlockOf(big);
    ASSERT_TRUE(h1 && h2);
    Fn fn = OpenFnRW(path.c_str(), true);
    ASSERT_GE(fn, 0);
    EXPECT_TRUE(FWriteSizedBlock(fn, h1));
    EXPECT_TRUE(FWriteSizedBlock(fn, h2));
    CloseFn(fn);
    FreePh(&h1);
    FreePh(&h2);
    std::string data;
    ASSERT_TRUE(FReadWholeFile(path, &data));
    // 20000 is 0x4E20, stored as 20 4E 00 00. The explicit length 13 (4 + 5 + 4) is needed because
    // the literal contains zero bytes.
    EXPECT_EQ(data, std::string("\x05\0\0\0abcde\x20\x4e\0\0", 13) + big) << "a 4-byte size, low byte first";

    // The baseline is taken after both written blocks are freed, so every later count must come
    // back to it.
    int32_t cBlocks = CHeapBlocks();
    fn = OpenFnRW(path.c_str(), false);
    ASSERT_GE(fn, 0);
    h1 = HReadSizedBlock(fn);
    h2 = HReadSizedBlock(fn);
    ASSERT_TRUE(h1 && h2);
    EXPECT_EQ(std::string((const char*)h1->pv, h1->cb), "abcde");
    EXPECT_EQ(std::string((const char*)h2->pv, h2->cb), big);
    EXPECT_EQ(HReadSizedBlock(fn), nullptr) << "nothing left";
    FreePh(&h1);
    FreePh(&h2);
    CloseFn(fn);
    EXPECT_EQ(CHeapBlocks(), cBlocks);

    // A size beyond the end (small, or one no memory could hold), a cut size word, and no
    // memory: null and no block left behind. A damaged size never reaches the allocator.
    for (const std::string& bad : {std::string("\x10\0\0\0abc", 7), std::string("\x00\xff\xff\xff" "abc", 7),
                                   std::string("\x05\0", 2)}) {
        // The first size is 16 with 3 bytes left, the second is 0xFFFFFF00. The literal is split
        // before "abc" because those letters are hex digits and would otherwise be read as part of
        // the last escape.
        ASSERT_TRUE(FWriteWholeFile(path, bad));
        fn = OpenFnRW(path.c_str(), false);
        ASSERT_GE(fn, 0);
        ErcClear();
        EXPECT_EQ(HReadSizedBlock(fn), nullptr) << bad.size();
        EXPECT_TRUE(FHeapReserveHeld()) << bad.size();
        // Only the two samples with a complete size word, 7 bytes long, must report a corrupted
        // file; for the cut size word the test asks just for null.
        if (bad.size() == 7) {
            EXPECT_EQ(ErcGetLast(), ercFileCorrupted);
        }
        ErcClear();
        CloseFn(fn);
        EXPECT_EQ(CHeapBlocks(), cBlocks) << bad.size();
    }
    ASSERT_TRUE(FWriteWholeFile(path, std::string("\x05\0\0\0abcde", 9)));
    fn = OpenFnRW(path.c_str(), false);
    ASSERT_GE(fn, 0);
    // The file is valid this time, so null can come only from the failing heap. The failure is
    // switched off again before anything else may allocate.
    SetHeapFailCountdown(0, 1000);
    EXPECT_EQ(HReadSizedBlock(fn), nullptr);
    SetHeapFailCountdown(0, 0);
    CloseFn(fn);
    EXPECT_EQ(CHeapBlocks(), cBlocks);
}

TEST_F(SysinfoTest, EnvironmentVariables)
{
    ::SetEnvironmentVariableW(L"COR_T_NUM", L"12abc");
    ::SetEnvironmentVariableW(L"COR_T_TEXT", L"Gr\u00fc\u00dfe");
    ::SetEnvironmentVariableW(L"COR_T_UNSET", nullptr);
    // Leading digits are converted and the rest ignored. An unset variable gives 0, so the result
    // cannot tell it from a stored 0.
    EXPECT_EQ(GetEnvVarInt("COR_T_NUM"), 12);
    EXPECT_EQ(GetEnvVarInt("COR_T_UNSET"), 0);
    char sz[64];
    ASSERT_TRUE(FGetEnvVar("COR_T_TEXT", sz, sizeof sz));
    EXPECT_STREQ(sz, "Gr\xc3\xbc\xc3\x9f" "e");
    // The text is 5 characters but 7 bytes in UTF-8, 8 with the terminator. A buffer of 5 bytes
    // therefore fails, and it is emptied rather than left with a cut text.
    EXPECT_FALSE(FGetEnvVar("COR_T_TEXT", sz, 5));   // does not fit
    EXPECT_STREQ(sz, "");
    EXPECT_FALSE(FGetEnvVar("COR_T_UNSET", sz, sizeof sz));
    ::SetEnvironmentVariableW(L"COR_T_NUM", nullptr);
    ::SetEnvironmentVariableW(L"COR_T_TEXT", nullptr);
}

TEST_F(SysinfoTest, UserFoldersLieInThePrefix)
{
    char szProfile[256];
    ASSERT_TRUE(FGetEnvVar("USERPROFILE", szProfile, sizeof szProfile));
    for (int csidl : {CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_PERSONAL}) {
        char sz[256];
        ASSERT_EQ(FGetFolderPath(csidl, sz), 1) << csidl;
        EXPECT_EQ(_strnicmp(sz, szProfile, strlen(szProfile)), 0) << sz;
        DWORD attrs = GetFileAttributesUtf8(sz);
        // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would also pass for
        // a missing folder.
        EXPECT_TRUE(attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) << sz;
    }
    char sz[256];
    EXPECT_EQ(FGetFolderPath(0x7777, sz), 0);
}

TEST_F(SysinfoTest, SemicolonListKeepsRealPathsOnly)
{
    // Slashes become backslashes, trailing blanks and the control character are removed, and empty
    // or blank entries are dropped, so the six separated pieces give three strings.
    Stl* stl = HstlFromSemicolonList("C:/inc;;  \t;D:\\lib  ;x\x01y;");
    ASSERT_NE(stl, nullptr);
    ASSERT_EQ(stl->count, 3);
    const char* rgsz[] = {"C:\\inc", "D:\\lib", "xy"};
    for (int i = 0; i < 3; i++) {
        char sz[256];
        GetStlSz(stl, i, sz);
        EXPECT_STREQ(sz, rgsz[i]);
    }
    FreeHstl(stl);
}

TEST_F(SysinfoTest, GuidTexts)
{
    // 39 bytes hold the braced form of 38 characters and its terminator; the bare form has 36.
    char sz1[39], sz2[39];
    ASSERT_EQ(FNewGuidText(sz1, true), 1);
    ASSERT_EQ(FNewGuidText(sz2, false), 1);
    EXPECT_EQ(strlen(sz1), 38u);
    EXPECT_EQ(strlen(sz2), 36u);
    EXPECT_EQ(sz1[0], '{');
    EXPECT_EQ(sz1[37], '}');
    for (int i : {8, 13, 18, 23})
        EXPECT_EQ(sz2[i], '-');
    for (const char* pch = sz2; *pch; pch++)
        EXPECT_TRUE(*pch == '-' || (*pch >= '0' && *pch <= '9') || (*pch >= 'A' && *pch <= 'F')) << sz2;
    // The braces are left out of the comparison, which would otherwise differ even for equal
    // GUIDs.
    EXPECT_NE(std::string(sz1 + 1, 36), std::string(sz2));
}

TEST_F(SysinfoTest, LongNameVolume)
{
    char szTemp[256];
    GetTempPathUtf8(sizeof szTemp, szTemp);
    EXPECT_TRUE(FLongNameVolume(szTemp));
}

// ---- Clipboard ----

std::wstring WszClipboardRaw()
{
    // Reads through Win32 directly, so that FSetClipboardText is not checked by its own
    // counterpart. A clipboard held by someone else gives "<busy>", which no test expects, instead
    // of passing for an empty one.
    std::wstring wsz;
    if (!::OpenClipboard(nullptr))
        return L"<busy>";
    HANDLE h = ::GetClipboardData(CF_UNICODETEXT);
    if (h) {
        // The text is copied while the block is locked and the clipboard open; the handle belongs
        // to the clipboard and is not freed here.
        wsz = (const wchar_t*)::GlobalLock(h);
        ::GlobalUnlock(h);
    }
    ::CloseClipboard();
    return wsz;
}

// Has characters of 1, 2, 3 and 4 UTF-8 bytes, 20 bytes in all; the last kind needs a surrogate
// pair in UTF-16.
const char szUtf8Sample[] = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9d\x84\x9e end";
const wchar_t wszSample[] = L"Gr\u00fc\u00dfe \u20ac \U0001D11E end";

TEST(ClipboardTextTest, RoundTripsUtf8AsUnicodeText)
{
    ASSERT_TRUE(FSetClipboardText(nullptr, szUtf8Sample, (int)strlen(szUtf8Sample), true));
    EXPECT_EQ(WszClipboardRaw(), std::wstring(wszSample));
    char sz[128];
    EXPECT_EQ(CbGetClipboardText(sz, 100), (int)strlen(szUtf8Sample));
    EXPECT_STREQ(sz, szUtf8Sample);

    // Cuts: at the maximum, and never inside a character.
    struct Case {
        // The euro sign occupies bytes 8 to 10, so a maximum of 10 cuts back to 8 and 11 takes it
        // whole. The 4-byte character at 12 to 15 turns 13 into 12. The terminator comes on top of
        // the maximum, so the buffer needs cbMax + 1 bytes.
        int cbMax, cbExpected;
    } rgcase[] = {{0, 0}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {10, 8}, {11, 11}, {13, 12}, {16, 16}};
    for (const Case& c : rgcase) {
        // The fill makes sure that a terminator found below was written by this call.
        memset(sz, 'z', sizeof sz);
        EXPECT_EQ(CbGetClipboardText(sz, c.cbMax), c.cbExpected) << c.cbMax;
        EXPECT_EQ(sz[c.cbExpected], 0) << c.cbMax;
        EXPECT_EQ(memcmp(sz, szUtf8Sample, c.cbExpected), 0) << c.cbMax;
    }

    ASSERT_TRUE(FSetClipboardText(nullptr, "12345678901234567890", 20, true));
    EXPECT_EQ(CbGetClipboardText(sz, 10), 10);
    EXPECT_STREQ(sz, "1234567890");
}

TEST(ClipboardTextTest, NoUnicodeTextGivesEmpty)
{
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::CloseClipboard();
    char sz[16] = "junk";
    EXPECT_EQ(CbGetClipboardText(sz, 10), 0);
    EXPECT_STREQ(sz, "");

    // The caller's own open: the block is set into the open clipboard.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    // The last argument false is for a caller that has the clipboard open; with true the call
    // opens and closes it itself.
    EXPECT_TRUE(FSetClipboardText(nullptr, "abc", 3, false));
    ::CloseClipboard();
    EXPECT_EQ(CbGetClipboardText(sz, 10), 3);
    EXPECT_STREQ(sz, "abc");
}

TEST_CHILD(clip_read)
{
    char sz[128];
    int cb = CbGetClipboardText(sz, 100);
    return cb == (int)strlen(szArg) && strcmp(sz, szArg) == 0 ? 0 : 1;
}

TEST_CHILD(clip_write)
{
    return FSetClipboardText(nullptr, szArg, (int)strlen(szArg), true) ? 0 : 1;
}

TEST(ClipboardTextTest, AnotherProcessSeesTheText)
{
    ASSERT_TRUE(FSetClipboardText(nullptr, "from parent", 11, true));
    EXPECT_EQ(RunChild("clip_read", "from parent"), 0);
    // The child has ended when RunChild returns, so the text read next must have outlived the
    // process that set it.
    EXPECT_EQ(RunChild("clip_write", "from child"), 0);
    char sz[64];
    EXPECT_EQ(CbGetClipboardText(sz, 63), 10);
    EXPECT_STREQ(sz, "from child");
}

} // namespace
