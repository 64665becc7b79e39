// The registry keys of the start-up, the environment stage, path variables, moving folders, the
// recovery question, the resource test and the advanced options.
#include <gtest/gtest.h>
#include "testutil.h"
#include "commands/cmdmisc.h"
#include "doc/docsave.h"
#include "shell/config.h"
#include "project/project.h"
#include "shell/hubinit.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/reg.h"
#include "toolbox/toolbox.h"
#include "toolbox/util.h"
#include <string>
#include <vector>

namespace {

// Both constants name the same key and must change together: the first is given to the program,
// the second lets the tests look into the registry on their own.
const char szTestProduct[] = "CorlithShellTest\\4.0";
const wchar_t wszTestKey[] = L"SOFTWARE\\Tamberlyn\\CorlithShellTest\\4.0";

// The text of the pending error, used both in checks and as the message of a failed start.
std::string PendingText()
{
    char sz[512];
    FGetErcText(sz, sizeof sz);
    return sz;
}

// Only opens the key and never creates it. The part is appended as it stands, so it is either
// empty for the product key itself or begins with a backslash.
bool FUserKeyExists(const std::wstring& sub)
{
    HKEY hkey;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(wszTestKey) + sub).c_str(), 0, KEY_READ, &hkey) != 0)
        return false;
    RegCloseKey(hkey);
    return true;
}

// Every test starts from the keys of the stages and a Paths key without folder values.
class StartEnv : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FInitDiskCache(1024); }
    void SetUp() override
    {
        // Has to come before the keys are opened, so that all the tests write under their own
        // product key.
        SetRegistryProductForTest(szTestProduct);
        ASSERT_TRUE(FInitRegistryKeys());
        ASSERT_TRUE(FOpenAppRegistryKeys());
        for (const wchar_t* wsz : {L"UserDataDir", L"SharedUserDataDir", L"SettingsDir", L"ProjectsDir", L"ClipsDir",
                                   L"BackupDir"})
            RegDeleteValueW(HkeyAppPaths(), wsz);
        // With no subkey named, this empties the Options key but keeps the key itself. Its
        // Advanced subkey goes too, which is why the keys are opened a second time below.
        RegDeleteTreeW(HkeyAppOptions(), nullptr);
        ASSERT_TRUE(FOpenAppRegistryKeys());
        // The folder paths are kept once found; without this a test would go on using the folders
        // of the one before.
        ClearFolderBlock();
        SetProjectListPath("");
        ErcClear();
    }
    void TearDown() override
    {
        // The scripted answer goes through a pointer to a local of the test, so the hook must not
        // outlive the test.
        SetAlertAnswerForTest(nullptr);
        SetMemoryAvailForTest(nullptr);
        // The values name temporary folders that are deleted with the test.
        RegDeleteValueW(HkeyAppPaths(), L"UserDataDir");
        RegDeleteValueW(HkeyAppPaths(), L"SettingsDir");
        ClearFolderBlock();
    }
    // Points the user data folder at a fresh folder of the test.
    void UseUserData(const TempDir& dir) { UseUserData(dir.Path()); }
    void UseUserData(const std::string& dir)
    {
        // The order matters: the value is written first, the remembered folders are dropped, and
        // only then does the environment stage look them up again.
        ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "UserDataDir", dir.c_str()));
        ClearFolderBlock();
        ASSERT_TRUE(FInitEnvironment()) << PendingText();
    }
};

TEST_F(StartEnv, TheStagesMakeTheProductKeyWithItsFourSubkeys)
{
    for (const wchar_t* wsz : {L"", L"\\Data", L"\\Paths", L"\\Options", L"\\Options\\Advanced"})
        EXPECT_TRUE(FUserKeyExists(wsz)) << Utf8FromWsz(wsz);
    EXPECT_NE(HkeyAppOptions(), nullptr);
    EXPECT_NE(HkeyAppAdvanced(), nullptr);
    // No installation on the test machine: the start goes on without the per-machine keys.
    EXPECT_EQ(HkeyAppInstall(), nullptr);
}

// A volatile key can have no ordinary subkeys: the system refuses to create them.
TEST_F(StartEnv, UncreatableKeysFailTheRegistryStages)
{
    HKEY hkeyVolatile;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tamberlyn\\CorlithVolatile", 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &hkeyVolatile, nullptr),
              0);
    // Closing the handle does not remove the key. It stays, still volatile, until it is deleted at
    // the end of the test.
    RegCloseKey(hkeyVolatile);
    // The stage now has to create "4.0" as an ordinary key below the volatile one, which the
    // system refuses.
    SetRegistryProductForTest("CorlithVolatile\\4.0");
    EXPECT_FALSE(FInitRegistryKeys());
    EXPECT_EQ(PendingText(), "Cannot access registry keys");
    ErcClear();

    // The product key opens, its Options key does not take the Advanced subkey.
    SetRegistryProductForTest(szTestProduct);
    ASSERT_TRUE(FInitRegistryKeys());
    // The Options key must be gone before it is made again: creating a key that exists merely
    // opens it, and it would not become volatile.
    RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(wszTestKey) + L"\\Options").c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, (std::wstring(wszTestKey) + L"\\Options").c_str());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(wszTestKey) + L"\\Options").c_str(), 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &hkeyVolatile, nullptr),
              0);
    RegCloseKey(hkeyVolatile);
    // Options itself opens this time, and the stage fails one step later at Advanced. The null
    // handles below show that it closes what it had already opened.
    EXPECT_FALSE(FOpenAppRegistryKeys());
    EXPECT_EQ(PendingText(), "Cannot access registry keys");
    EXPECT_EQ(HkeyAppOptions(), nullptr) << "every key of the stage is closed";
    EXPECT_EQ(HkeyAppAdvanced(), nullptr);

    RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(wszTestKey) + L"\\Options").c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, (std::wstring(wszTestKey) + L"\\Options").c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"SOFTWARE\\Tamberlyn\\CorlithVolatile");
    ErcClear();
    // Besides showing that the stage recovers, this reopens the keys for TearDown, which still
    // uses the Paths key.
    EXPECT_TRUE(FOpenAppRegistryKeys());
}

TEST_F(StartEnv, EnvironmentFindsTheProgramAndUserFolders)
{
    ASSERT_TRUE(FInitEnvironment()) << PendingText();
    char szExe[256], szExeDir[256], sz[256], szDocs[256];
    GetModuleFileNameA(nullptr, szExe, sizeof szExe);
    SplitPath(szExe, szExeDir, nullptr);
    CutTrailingBackslash(szExeDir);
    GetProgramDir(sz);
    // Compared without regard to case, because the two sources may spell the same Windows path
    // differently.
    EXPECT_EQ(_stricmp(sz, szExeDir), 0) << sz << " / " << szExeDir;
    EXPECT_STREQ(SzToolboxProgramDir(), sz);
    GetShellDir(ShellDir::MyDocuments, szDocs);
    GetUserDataDir(sz);
    // SetUp removed the UserDataDir value, so this is the default place in My Documents.
    EXPECT_EQ(std::string(sz), std::string(szDocs) + "\\Corlith 4.0");
    EXPECT_STREQ(SzToolboxUserDataDir(), sz);
    GetCommandInterpreter(sz);
    EXPECT_NE(sz[0], 0);
    for (AppDataDir kind : {AppDataDir::Common, AppDataDir::Local, AppDataDir::Roaming}) {
        GetAppDataDir(kind, sz);
        EXPECT_TRUE(FDirExists(sz)) << sz;
    }
    GetLocalAppDataFile("cor4update.dat", sz);
    // Tests for an ending: the last match must begin exactly as many characters before the end as
    // the suffix is long.
    EXPECT_EQ(std::string(sz).rfind("\\4.0\\cor4update.dat"), strlen(sz) - strlen("\\4.0\\cor4update.dat"));
}

// The settings folder by its "SettingsDir" value: only an existing folder counts.
TEST_F(StartEnv, SettingsFolderFromItsValueOrInTheUserDataFolder)
{
    TempDir data, other;
    std::string file = other.Make("plain.txt", "x");
    // An empty value stands for a deleted registry value. The first three rows fall back to the
    // Settings folder in the user data folder, and the last drops the final backslash.
    struct Case {
        const char* name;
        std::string value;
        std::string expected;
    } rgcase[] = {
        {"missing value", "", data / "Settings"},
        {"missing folder", other / "gone", data / "Settings"},
        {"a file", file, data / "Settings"},
        {"an existing folder", other.Path(), other.Path()},
        {"with a final backslash", other.Path() + "\\", other.Path()},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.name);
        if (c.value.empty())
            RegDeleteValueW(HkeyAppPaths(), L"SettingsDir");
        else
            ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "SettingsDir", c.value.c_str()));
        // Called after the value is written, since it is what makes the folders be looked up
        // again.
        UseUserData(data);
        char sz[256];
        GetSettingsDir(sz);
        EXPECT_EQ(std::string(sz), c.expected);
        // No one made the default folder beforehand, so finding it shows that the lookup creates
        // it.
        EXPECT_TRUE(FDirExists(sz));
        GetLayoutFilePath(sz);
        EXPECT_EQ(std::string(sz), c.expected + "\\layout.xml");
    }
    // "Settings" taken by a file, or too long a name beside a long user data folder: the user data
    // folder itself. A value relative to the current directory is no folder of its own.
    TempDir dataFile;
    dataFile.Make("Settings", "not a folder");
    // The prefix lifts the usual length limit for creating directories; it is cut off again below,
    // being 4 characters long.
    std::wstring wszLong = L"\\\\?\\" + WszFromUtf8(data.Path()) + L"\\";
    // Fills the path up to 250 characters: a base of 40 gives 40 + 1 + 209. Adding "\\Settings" or
    // "\\Projects" makes 259, more than the 255 a path buffer holds.
    wszLong += std::wstring(250 - data.Path().size() - 1, L'd');
    ASSERT_TRUE(CreateDirectoryW(wszLong.c_str(), nullptr));
    std::string longDir = Utf8FromWsz(wszLong.substr(4));
    ASSERT_EQ(longDir.size(), 250u);
    char szCwd[300];
    GetCurrentDirectoryA(sizeof szCwd, szCwd);
    // Makes relative values resolve inside the other folder, where "gone" does not exist and "rel"
    // is created further down.
    SetCurrentDirectoryA(other.Path().c_str());
    for (const std::string& user : {dataFile.Path(), longDir}) {
        for (const char* szValue : {"", "gone"}) {
            if (szValue[0])
                ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "SettingsDir", szValue));
            else
                RegDeleteValueW(HkeyAppPaths(), L"SettingsDir");
            UseUserData(user);
            char sz[256];
            GetSettingsDir(sz);
            EXPECT_EQ(std::string(sz), user);
            GetProjectsDir(sz);
            // Only the name Settings is taken by a file in the first folder, so Projects is still
            // made there. In the long folder neither name fits.
            EXPECT_EQ(std::string(sz), user == longDir ? user : user + "\\Projects");
        }
    }
    // The folder exists below the current directory, so a lookup relative to it would succeed; the
    // value must be refused all the same.
    ASSERT_TRUE(CreateDirectoryA((other / "rel").c_str(), nullptr));
    ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "SettingsDir", "rel"));
    UseUserData(data.Path());
    {
        char sz[256];
        GetSettingsDir(sz);
        EXPECT_EQ(std::string(sz), data / "Settings");
        GetBackupDir(sz);
        EXPECT_EQ(std::string(sz), data / "Backup");
    }
    // Put back before the temporary folders are deleted, since Windows does not remove a directory
    // that is a process's current one.
    SetCurrentDirectoryA(szCwd);
    RemoveDirectoryW(wszLong.c_str());

    // A folder removed while running is found again.
    RegDeleteValueW(HkeyAppPaths(), L"SettingsDir");
    UseUserData(data);
    // Removed without clearing the folder block, so the getter itself has to notice the loss and
    // make the folder again.
    RemoveDirectoryA((data / "Settings").c_str());
    char sz[256];
    GetSettingsDir(sz);
    EXPECT_EQ(std::string(sz), data / "Settings");
    EXPECT_TRUE(FDirExists(sz));
}

TEST_F(StartEnv, PathVariablesExpandInOnePassAndNeverCut)
{
    TempDir data;
    // A user data folder whose name looks like a variable: its value is not expanded again.
    std::string odd = data / "%TEMP_DIR%";
    ASSERT_TRUE(CreateDirectoryA(odd.c_str(), nullptr));
    // Gets the program and temp folders from an ordinary set-up before the odd folder takes over
    // as user data folder.
    UseUserData(data);
    char szProgram[256], szTemp[256], szWin[256];
    GetProgramDir(szProgram);
    GetTempDir(szTemp);
    GetShellDir(ShellDir::Windows, szWin);
    ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "UserDataDir", odd.c_str()));
    ClearFolderBlock();
    ASSERT_TRUE(FInitEnvironment());
    // Names match in any case and may stand back to back. Unknown or unclosed names and single
    // percent signs stay as they are: "100% %%TEMP_DIR%" keeps "100% %" and expands only the
    // variable after it.
    struct Case {
        std::string text, expected;
    } rgcase[] = {
        {"%program_dir%\\a.txt", std::string(szProgram) + "\\a.txt"},
        {"%PROGRAM_DIR%%Temp_Dir%", std::string(szProgram) + szTemp},
        {"%CORLITH_USER_DIR%\\b", odd + "\\b"},
        {"%WINDOWS_DIR%", szWin},
        {"%PROJECT_NAME%.txt", "%PROJECT_NAME%.txt"},   // no project
        {"%UNKNOWN%\\%TEMP_DIR", "%UNKNOWN%\\%TEMP_DIR"},
        {"100% %%TEMP_DIR%", std::string("100% %") + szTemp},
        {"", ""},
    };
    for (const Case& c : rgcase) {
        char sz[256];
        // On success the function returns the buffer it was given, which tells success from the
        // null of a failure.
        EXPECT_EQ(ExpandPathVars(c.text.c_str(), sz, -1), sz) << c.text;
        EXPECT_EQ(std::string(sz), c.expected) << c.text;
    }
    // 255 characters fit; one more fails, leaving nothing behind.
    std::string prefix = std::string(szProgram) + "\\";
    for (size_t cch : {254u, 255u, 256u, 300u}) {
        // The padding is counted so that the expanded text has exactly cch characters: with a
        // prefix of 30, cch 255 takes 225 letters x.
        std::string text = "%PROGRAM_DIR%\\" + std::string(cch - prefix.size(), 'x');
        // Starts with text in the buffer, so the empty string found after a failure must have been
        // put there by the call.
        char sz[256] = "junk";
        ErcClear();
        char* psz = ExpandPathVars(text.c_str(), sz, -1);
        if (cch <= 255) {
            EXPECT_EQ(psz, sz);
            EXPECT_EQ(strlen(sz), cch);
        } else {
            EXPECT_EQ(psz, nullptr) << cch;
            EXPECT_STREQ(sz, "");
            EXPECT_EQ(ErcGetLast(), ercPathTooLong);
        }
    }
    // Text without variables has the same limit: 256 characters fail, and the 255 left by
    // substr(1) fit.
    std::string longText(256, 'y');
    char sz[256];
    EXPECT_EQ(ExpandPathVars(longText.c_str(), sz, -1), nullptr);
    EXPECT_EQ(ExpandPathVars(longText.substr(1).c_str(), sz, -1), sz);
}

// Options values are decimal text; for the flags only the lowest bit counts.
TEST_F(StartEnv, OptionsValuesSetTheStartUpFlags)
{
    // Every value is written to all six flags and to the check period. "2" has its lowest bit
    // clear, so the flags are off while the period is 2. "-1" is odd and sets the flags but is no
    // period, so the default of 15 is used. Zero, non-decimal and overflowing text also give 15.
    struct Case {
        const char* value;
        bool fOn;
        int cSec;
    } rgcase[] = {
        {"1", true, 1}, {"3", true, 3}, {"2", false, 2}, {" 1 ", true, 1}, {"0", false, 15},
        {"x", false, 15}, {"1x", false, 15}, {"", false, 15}, {"-1", true, 15}, {"99999999999", false, 15},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.value);
        // One flag that the options control is already set, so a row with fOn false must clear it;
        // the other has no option and must survive.
        SetAppFlags(appfCloseAfterStart | appfNoDoubleBuffer);
        for (const char* szName : {"HeapStatus", "SearchInfo", "LowColor", "NoSplash", "NoDoubleBuffer",
                                   "RefHighlightBorders", "BackgroundFileCheckSeconds"})
            ASSERT_TRUE(FRegSetSz(HkeyAppOptions(), szName, c.value));
        ASSERT_TRUE(FInitEnvironment());
        uint32_t grf = appfHeapStatus | appfSearchInfo | appfLowColor | appfNoSplash | appfNoDoubleBuffer
                       | appfRefHighlightBorders;
        // Compares the six flags as one mask: either all of them are set or none is.
        EXPECT_EQ(AppFlags() & grf, c.fOn ? grf : 0u);
        EXPECT_EQ(CSecBackgroundFileCheck(), c.cSec);
        EXPECT_TRUE(AppFlags() & appfCloseAfterStart) << "a flag of the command line stays";
    }
    SetAppFlags(0);
}

// A dialogue prepared in advance: answers are given in order, and the other lists record what was
// asked, under which title and with which default.
struct AlertScript {
    std::vector<int> answers;
    std::vector<std::string> texts;
    std::vector<std::string> titles;
    std::vector<int> defaults;
};
// The hook is a plain function without a context argument, so it finds its script here. It must be
// set before an alert can appear and must point at a script that outlives it.
AlertScript* pscript;

// The test program runs with alerts suppressed; questions reach the answer seam only without.
class AlertsShown {
public:
    // Alerts are resumed for the lifetime of the object, so a fatal check that leaves the test
    // early still suppresses them again.
    AlertsShown() { ResumeAlerts(); }
    ~AlertsShown() { SuppressAlerts(); }
};

int ScriptedAnswer(const char* sz, int, int iDefault)
{
    pscript->texts.push_back(sz);
    pscript->titles.push_back(SzLastAlertTitle());
    pscript->defaults.push_back(iDefault);
    // The question is recorded first, so the first one sees a size of 1 and takes answers[0].
    // Questions beyond the script get Cancel and stay on record, which is how a test notices one
    // too many.
    if (pscript->texts.size() > pscript->answers.size())
        return IDCANCEL;
    return pscript->answers[pscript->texts.size() - 1];
}

TEST_F(StartEnv, RecoveryQuestionAnswers)
{
    // The two questions alternate. Yes to the first gives 3 and Cancel gives 2. No leads to the
    // second, where Yes gives 4 and No returns to the first. So No, No, Yes ends at the first
    // question with 3, and No, No, No, Yes at the second with 4.
    struct Case {
        std::vector<int> answers;
        int result;
    } rgcase[] = {
        {{IDYES}, 3},
        {{IDCANCEL}, 2},
        {{IDNO, IDYES}, 4},
        {{IDNO, IDNO, IDYES}, 3},
        {{IDNO, IDNO, IDNO, IDYES}, 4},
    };
    AlertsShown shown;
    for (const Case& c : rgcase) {
        AlertScript script{c.answers, {}, {}, {}};
        pscript = &script;
        SetAlertAnswerForTest(ScriptedAnswer);
        EXPECT_EQ(AskRecovery(), c.result);
        // Fatal, because texts[0], texts[1] and defaults[1] are indexed below.
        ASSERT_EQ(script.texts.size(), c.answers.size());
        EXPECT_EQ(script.titles[0], "Corlith Recovery Alert");
        EXPECT_EQ(script.texts[0].rfind("A previous editing session did not end normally.\n\nDo you want to attempt "
                                        "to recover unsaved changes?",
                                        0),
                  0u);
        if (c.answers.size() > 1) {
            EXPECT_EQ(script.texts[1].rfind("Are you sure you want to skip recovery?", 0), 0u);
            EXPECT_EQ(script.defaults[1], 1) << "No is the default of the second question";
        }
    }
    SetAlertAnswerForTest(nullptr);
    // With alerts suppressed nothing can be asked, and the result is the same 3 as for Yes.
    SuppressAlerts();
    EXPECT_EQ(AskRecovery(), 3);
    // Balances the call above, so that the destructor of shown finds alerts resumed as it left
    // them.
    ResumeAlerts();
}

// Values handed out by the memory hook, which takes no context and so reads them from here.
uint64_t cbPageForTest, cbVirtualForTest;
void MemoryForTest(uint64_t* pcbPage, uint64_t* pcbVirtual)
{
    *pcbPage = cbPageForTest;
    *pcbVirtual = cbVirtualForTest;
}

// Either amount below the limit is enough to be low; exactly the limit is not. Of the values tried
// for SkipResourceCheck only "1" skips the test, while "0" and "yes" leave it on.
TEST_F(StartEnv, ResourcesAreLowBelowTenMegabytesUnlessTheCheckIsSkipped)
{
    const uint64_t cbLimit = 10485760;
    struct Case {
        uint64_t cbPage, cbVirtual;
        const char* skip;
        bool fLow;
    } rgcase[] = {
        {cbLimit, cbLimit, nullptr, false}, {cbLimit - 1, cbLimit * 100, nullptr, true},
        {cbLimit * 100, cbLimit - 1, nullptr, true}, {0, 0, "1", false}, {0, 0, "0", true}, {0, 0, "yes", true},
    };
    for (const Case& c : rgcase) {
        if (c.skip)
            FRegSetSz(HkeyAppOptions(), "SkipResourceCheck", c.skip);
        else
            RegDeleteValueW(HkeyAppOptions(), L"SkipResourceCheck");
        cbPageForTest = c.cbPage;
        cbVirtualForTest = c.cbVirtual;
        SetMemoryAvailForTest(MemoryForTest);
        EXPECT_EQ(FSystemResourcesLow(), c.fLow) << c.cbPage << " " << c.cbVirtual << " " << (c.skip ? c.skip : "-");
    }
    SetMemoryAvailForTest(nullptr);
    RegDeleteValueW(HkeyAppOptions(), L"SkipResourceCheck");
    EXPECT_FALSE(FSystemResourcesLow()) << "the test machine has memory";
}

TEST_F(StartEnv, AdvancedOptionsLoadFromTheRegistryClamped)
{
    HKEY hkey = HkeyAppAdvanced();
    ASSERT_NE(hkey, nullptr);
    // Out of range values are brought to the nearest bound: a page limit of 3 becomes 5 and 200000
    // becomes 100000, a reserve of 100 becomes 400 and 2500 becomes 2000. The last row must keep
    // what the row before it loaded, so the order of the rows matters.
    struct Case {
        const char* limit;
        const char* reserve;
        const char* maxMap;
        int32_t limitExpected;
        uint32_t reserveMB, maxMapMB;
    } rgcase[] = {
        {"3", "100", "5000", 5, 400, 1000},
        {"762", "2500", "-4", 1000, 2000, 0},
        {"200000", "800", "12", 100000, 800, 12},
        {"lots", "", "0x10", 100000, 800, 12},   // not decimal: kept
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.limit);
        FRegSetSz(hkey, "IndexFileMapPageLimit", c.limit);
        FRegSetSz(hkey, "DatabaseReserveFreeMB", c.reserve);
        FRegSetSz(hkey, "DatabaseMaxMapFileMB", c.maxMap);
        LoadAdvancedOptions();
        EXPECT_EQ(AdvancedExtraValues().IndexFileMapPageLimit, c.limitExpected);
        // The registry holds megabytes and the program bytes. The largest reserve, 2000 MB, is
        // 2097152000 bytes and still fits in 32 bits.
        EXPECT_EQ(AdvancedExtraValues().DatabaseReserveFreeMB, c.reserveMB * 1048576u);
        EXPECT_EQ(AdvancedExtraValues().DatabaseMaxMapFileMB, c.maxMapMB * 1048576u);
    }
    // Record values: present ones replace the switch, others keep it; the toolbox's switches follow.
    FRegSetSz(hkey, "NoSymCache", "1");
    FRegSetSz(hkey, "NoLowMemNotice", "on");
    FRegSetSz(hkey, "NoFileMapping", "1");
    LoadAdvancedOptions();
    EXPECT_EQ(AdvancedOptionValue(advNoSymCache), 1);
    // "on" is not decimal, so the switch keeps its earlier value of 0.
    EXPECT_EQ(AdvancedOptionValue(advNoLowMemNotice), 0);
    EXPECT_FALSE(FFileMappingEnabled());
    // Written back as decimal text and read the same.
    AdvancedOptions opts;
    // The whole record is read before two switches are changed, so that writing it back leaves the
    // other values as they were.
    ReadAdvancedOptions(&opts);
    opts.rgval[advNoFileMapping] = 0;
    opts.rgval[advNoSymCache] = 0;
    WriteAdvancedOptions(&opts);
    char sz[32];
    ASSERT_TRUE(FRegGetSz(hkey, "NoFileMapping", sz, sizeof sz));
    EXPECT_STREQ(sz, "0");
    ASSERT_TRUE(FRegGetSz(hkey, "DatabaseReserveFreeMB", sz, sizeof sz));
    // The registry held an empty string here since the last row, so "800" can only come from the
    // value kept in memory.
    EXPECT_STREQ(sz, "800");
    // Loads again so that the checks below look at the text just written and not at the values
    // still held from before.
    LoadAdvancedOptions();
    EXPECT_TRUE(FFileMappingEnabled());
    EXPECT_EQ(AdvancedOptionValue(advNoSymCache), 0);
    RegDeleteTreeW(hkey, nullptr);
}

int AnswerYes(const char*, int, int) { return IDYES; }

// Moving keeps what is not the program's and removes the old folder only when it is left empty
// and belongs to nothing else.
TEST_F(StartEnv, MovingTheSettingsFolderMovesOnlySettingsFiles)
{
    TempDir data, dest;
    UseUserData(data);
    char szOld[256];
    GetSettingsDir(szOld);
    ASSERT_EQ(std::string(szOld), data / "Settings");
    FWriteWholeFile(data / "Settings\\config_all.xml", "<a/>");
    // The upper-case extension checks that settings files are recognised without regard to case.
    FWriteWholeFile(data / "Settings\\menus.CF3", "m");
    FWriteWholeFile(data / "Settings\\notes.txt", "mine");
    // The hook is reached only while alerts are shown, so both this line and the AlertsShown
    // object are needed.
    SetAlertAnswerForTest(AnswerYes);
    AlertsShown shown;
    // The target does not exist yet, so the move has to create it.
    SetSettingsDir((dest / "new").c_str());
    char sz[256];
    GetSettingsDir(sz);
    EXPECT_EQ(std::string(sz), dest / "new");
    ASSERT_TRUE(FRegGetSz(HkeyAppPaths(), "SettingsDir", sz, sizeof sz));
    EXPECT_EQ(std::string(sz), dest / "new");
    EXPECT_TRUE(FFileExists(dest / "new\\config_all.xml"));
    EXPECT_TRUE(FFileExists(dest / "new\\menus.CF3"));
    EXPECT_FALSE(FFileExists(dest / "new\\notes.txt"));
    EXPECT_TRUE(FFileExists(data / "Settings\\notes.txt")) << "the user's own file stays";

    // Back into the user data folder itself: the emptied folder goes, the user data folder stays.
    FDeleteFile((data / "Settings\\notes.txt").c_str());
    SetSettingsDir(data.Path().c_str());
    EXPECT_TRUE(FFileExists(data / "config_all.xml"));
    EXPECT_FALSE(FDirExists((dest / "new").c_str()));
    // The settings files now lie directly in the user data folder, so this move takes them out of
    // it and must still leave the folder standing.
    SetSettingsDir((dest / "again").c_str());
    EXPECT_TRUE(FFileExists(dest / "again\\config_all.xml"));
    EXPECT_TRUE(FDirExists(data.Path().c_str())) << "the user data folder is never removed";
}

TEST_F(StartEnv, AFailedMoveOrABadTargetChangesNothing)
{
    TempDir data, dest;
    UseUserData(data);
    FWriteWholeFile(data / "Settings\\a.xml", "a");
    FWriteWholeFile(data / "Settings\\b.xml", "b");
    // b.xml cannot be written in the new folder: a folder has that name.
    CreateDirectoryA((dest / "ro").c_str(), nullptr);
    CreateDirectoryA((dest / "ro\\b.xml").c_str(), nullptr);
    std::string file = dest.Make("file.txt", "x");
    // Only the question has an answer. The failure message that follows is recorded as the second
    // text and gets the Cancel of an exhausted script.
    AlertScript script{{IDYES}, {}, {}, {}};
    pscript = &script;
    SetAlertAnswerForTest(ScriptedAnswer);
    AlertsShown shown;
    SetSettingsDir((dest / "ro").c_str());
    ASSERT_EQ(script.texts.size(), 2u);
    EXPECT_EQ(script.texts[1], "The settings files could not be copied.  The settings folder location has not been "
                               "changed.");
    char sz[256];
    GetSettingsDir(sz);
    EXPECT_EQ(std::string(sz), data / "Settings");
    EXPECT_TRUE(FFileExists(data / "Settings\\a.xml"));
    EXPECT_TRUE(FFileExists(data / "Settings\\b.xml"));
    EXPECT_FALSE(FFileExists(dest / "ro\\a.xml")) << "copies made before the failure are taken back";

    // A file, the same folder in other letters, an empty name: nothing is asked or changed.
    script = AlertScript{};
    for (std::string target : {file, (data / "SETTINGS"), std::string()}) {
        SetSettingsDir(target.c_str());
        GetSettingsDir(sz);
        EXPECT_EQ(std::string(sz), data / "Settings") << target;
    }
    EXPECT_TRUE(script.texts.empty());
    // Neither the failed move nor the refused targets may have written the registry value.
    EXPECT_FALSE(FRegGetSz(HkeyAppPaths(), "SettingsDir", sz, sizeof sz));
}

TEST_F(StartEnv, MovingBackupsMovesOnlyBackupCopies)
{
    TempDir data, dest;
    UseUserData(data);
    // The number in brackets before the extension is what marks a backup copy; the readme has none
    // and must stay behind.
    FWriteWholeFile(data / "Backup\\a(123).cpp", "a");
    FWriteWholeFile(data / "Backup\\readme.txt", "r");
    SetAlertAnswerForTest(AnswerYes);
    AlertsShown shown;
    SetBackupDir(dest.Path().c_str());
    char sz[256];
    GetBackupDir(sz);
    EXPECT_EQ(std::string(sz), dest.Path());
    EXPECT_TRUE(FFileExists(dest / "a(123).cpp"));
    EXPECT_FALSE(FFileExists(dest / "readme.txt"));
    EXPECT_TRUE(FFileExists(data / "Backup\\readme.txt"));
    GetProjectBackupDir(sz);
    EXPECT_EQ(std::string(sz), dest.Path()) << "no project: the backup folder";
    // TearDown removes only the user data and settings values, so this one is taken back here.
    RegDeleteValueW(HkeyAppPaths(), L"BackupDir");
}

// A backup the editor made stays its own after its folder moved: the purge still finds it there.
TEST_F(StartEnv, ABackupMovedWithItsFolderIsStillPurged)
{
    TempDir data, dest, work;
    UseUserData(data);
    std::string temp = work.Make("copy.tmp", "old text");
    KeepBackup(temp.c_str(), (work / "report.txt").c_str());
    char szOld[256];
    GetBackupDir(szOld);
    WIN32_FIND_DATAW fd;
    // The number in the backup's name is not known in advance, so the file is searched for by
    // pattern and its real name used from here on.
    HANDLE h = ::FindFirstFileW(WszFromUtf8(std::string(szOld) + "\\report(*).txt").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ::FindClose(h);
    std::string name = Utf8FromWsz(fd.cFileName);
    SetAlertAnswerForTest(AnswerYes);
    {
        AlertsShown shown;
        SetBackupDir(dest.Path().c_str());
    }
    ASSERT_TRUE(FFileExists(dest / name));
    // The right to write attributes is enough to change the file's times.
    HANDLE hFile = ::CreateFileW(WszFromUtf8(dest / name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    FILETIME ft = {0, 0x01D00000};   // years ago
    ::SetFileTime(hFile, nullptr, nullptr, &ft);
    ::CloseHandle(hFile);
    // Switches the clean-up on with a limit of ten days, which the backdated write time exceeds by
    // far.
    FileOpts().CleanupBackup = 1;
    FileOpts().BackupAgingDays = 10;
    EXPECT_TRUE(FPurgeOldBackups(false));
    EXPECT_FALSE(FFileExists(dest / name));
    // Puts the clean-up options back for the tests that follow.
    ResetConfigurationDefaults();
    RegDeleteValueW(HkeyAppPaths(), L"BackupDir");
}

// Answers No to copying: the folder changes and the list goes along, while the projects and their
// rows stay as they were.
TEST_F(StartEnv, MovingTheProjectsFolderWithoutCopyingKeepsAProjectList)
{
    TempDir data, dest;
    UseUserData(data);
    ProjListRec rec = {};
    snprintf(rec.szBasePath, sizeof rec.szBasePath, "%s", (data / "Projects\\P1\\p1").c_str());
    ASSERT_GE(RnAddProjToList(&rec), 0);
    AlertScript script{{IDNO}, {}, {}, {}};
    pscript = &script;
    SetAlertAnswerForTest(ScriptedAnswer);
    {
        AlertsShown shown;
        SetProjectsDir(dest.Path().c_str());
    }
    char szList[256];
    GetProjectListPath(szList);
    EXPECT_EQ(std::string(szList), dest / "project_list.cordb");
    // The list at the old place remains, so the new folder received a copy of it.
    EXPECT_TRUE(FFileExists(data / "Projects\\project_list.cordb"));
    // The projects were not copied: their rows still name them where they are.
    char sz[256];
    snprintf(sz, sizeof sz, "%s", rec.szBasePath);
    EXPECT_GE(RnProjFromPath(sz), 0);
    // The path need not exist; the check concerns only whether it lies in the new projects folder.
    EXPECT_TRUE(FPathInProjectsDir((dest / "Base\\Base.corproj").c_str()));
    RegDeleteValueW(HkeyAppPaths(), L"ProjectsDir");
}

}  // namespace

namespace {

// Copying the projects: the whole tree goes (also into a folder inside the old one), and the
// list's rows inside the old folder name the new one.
TEST_F(StartEnv, CopyingTheProjectsFolderRewritesTheListRows)
{
    // Declared outside the loop, as it stands for a place that no move touches.
    TempDir other;
    for (bool fInside : {false, true}) {
        SCOPED_TRACE(fInside ? "inside" : "outside");
        TempDir data, dest;
        UseUserData(data);
        ASSERT_TRUE(FMakeDirPath((data / "Projects\\P1").c_str()));
        ASSERT_TRUE(FWriteWholeFile(data / "Projects\\P1\\p1.corproj", "p"));
        ProjListRec rec = {};
        snprintf(rec.szBasePath, sizeof rec.szBasePath, "%s", (data / "Projects\\P1\\p1").c_str());
        ASSERT_GE(RnAddProjToList(&rec), 0);
        // The same record is reused for a second row, a project outside the projects folder.
        snprintf(rec.szBasePath, sizeof rec.szBasePath, "%s", (other / "Q\\q").c_str());
        ASSERT_GE(RnAddProjToList(&rec), 0);
        // In the second pass the target lies inside the folder being copied, so the copy must not
        // descend into its own output. The check for a "moved" folder within the target shows that
        // it did not.
        std::string target = fInside ? data / "Projects\\moved" : dest / "moved";
        // Yes agrees to the copying, and No keeps the old files.
        AlertScript script{{IDYES, IDNO}, {}, {}, {}};
        pscript = &script;
        SetAlertAnswerForTest(ScriptedAnswer);
        {
            AlertsShown shown;
            SetProjectsDir(target.c_str());
        }
        EXPECT_EQ(script.texts.size(), 2u);
        EXPECT_TRUE(FFileExists(target + "\\P1\\p1.corproj"));
        EXPECT_TRUE(FFileExists(data / "Projects\\P1\\p1.corproj")) << "the old files were kept (No)";
        EXPECT_FALSE(FDirExists((target + "\\moved").c_str()));
        char szList[256];
        GetProjectListPath(szList);
        EXPECT_EQ(std::string(szList), target + "\\project_list.cordb");
        char sz[256];
        snprintf(sz, sizeof sz, "%s", (target + "\\P1\\p1").c_str());
        EXPECT_GE(RnProjFromPath(sz), 0);
        snprintf(sz, sizeof sz, "%s", (data / "Projects\\P1\\p1").c_str());
        // The row was rewritten rather than doubled, so the old path is no longer found although
        // its files are still there.
        EXPECT_LT(RnProjFromPath(sz), 0);
        snprintf(sz, sizeof sz, "%s", (other / "Q\\q").c_str());
        EXPECT_GE(RnProjFromPath(sz), 0) << "a project elsewhere keeps its row";
        RegDeleteValueW(HkeyAppPaths(), L"ProjectsDir");
        // The next pass has a new user data folder, so the remembered paths must go.
        ClearFolderBlock();
    }
}

}  // namespace

namespace {

// Without a user data folder (its name in My Documents taken by a file) the files of the block
// have no path rather than one relative to the current directory.
TEST_F(StartEnv, NoUserDataFolderGivesNoFilePaths)
{
    char szDocs[256];
    GetShellDir(ShellDir::MyDocuments, szDocs);
    std::string data = std::string(szDocs) + "\\Corlith 4.0", kept = data + ".kept";
    // Works on the default folder in My Documents, since SetUp removed the UserDataDir value. The
    // folder has to exist already, and it is put aside whole.
    ASSERT_TRUE(MoveFileA(data.c_str(), kept.c_str()));
    ASSERT_TRUE(FWriteWholeFile(data, "a file"));
    // The environment stage is not run again here, so the getters have to look the folders up
    // themselves.
    ClearFolderBlock();
    char sz[256];
    GetUserDataDir(sz);
    EXPECT_STREQ(sz, "");
    GetLayoutFilePath(sz);
    EXPECT_STREQ(sz, "");
    GetDefaultWorkspacePath(sz);
    EXPECT_STREQ(sz, "");
    GetProjectListPath(sz);
    EXPECT_STREQ(sz, "");
    // The file has to go first, because the rename does not replace an existing name. The path
    // checks above are non-fatal, so this restoring is reached even when one of them fails.
    DeleteFileA(data.c_str());
    ASSERT_TRUE(MoveFileA(kept.c_str(), data.c_str()));
    ClearFolderBlock();
}

}  // namespace

namespace {

// Every file of a clips folder of its own is a clip; in a folder shared with other files only the
// clip files are.
TEST_F(StartEnv, MovingClipsTakesTheClipFilesOnly)
{
    for (bool fShared : {false, true}) {
        SCOPED_TRACE(fShared ? "shared" : "own");
        TempDir data, dest;
        UseUserData(data);
        if (fShared)
            ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "ClipsDir", data.Path().c_str()));
        // UseUserData has already looked the folders up, so they must be dropped again for the new
        // ClipsDir value to count.
        ClearFolderBlock();
        char szOld[256];
        GetClipsDir(szOld);
        FWriteWholeFile(std::string(szOld) + "\\a.cli", "clip");
        FWriteWholeFile(std::string(szOld) + "\\note.txt", "text");
        SetAlertAnswerForTest(AnswerYes);
        {
            AlertsShown shown;
            SetClipsDir((dest / "clips").c_str());
        }
        char sz[256];
        GetClipsDir(sz);
        EXPECT_EQ(std::string(sz), dest / "clips");
        EXPECT_TRUE(FFileExists(dest / "clips\\a.cli"));
        // In its own folder the text file moves along, which empties the folder and lets it be
        // removed. In the shared one the text file stays, and so does the folder.
        EXPECT_EQ(FFileExists(dest / "clips\\note.txt"), !fShared);
        EXPECT_EQ(FFileExists(std::string(szOld) + "\\note.txt"), fShared);
        EXPECT_EQ(FDirExists(szOld), fShared) << "an emptied folder of its own goes";
        RegDeleteValueW(HkeyAppPaths(), L"ClipsDir");
    }
}

}  // namespace

// Display names: backups with their time stamp, user data paths relative to their folder, and
// the file names of imported libraries. A path merely starting like a folder is not inside it.
TEST_F(StartEnv, DisplayNamesOfBackupsAndUserDataPaths)
{
    TempDir data;
    UseUserData(data);
    std::string backup = data / "Backup\\a(1).c";
    ASSERT_TRUE(FWriteWholeFile(backup, "a"));
    char sz[256];
    snprintf(sz, sizeof sz, "%s", backup.c_str());
    ASSERT_TRUE(FormatBackupDisplayName(sz));
    std::string shown = sz;
    // The result is the file name followed by a part in brackets that contains " - ". The time
    // itself is not compared, as it changes with each run.
    EXPECT_EQ(shown.rfind("a(1).c (", 0), 0u) << shown;
    EXPECT_NE(shown.find(" - "), std::string::npos) << shown;
    EXPECT_EQ(shown.back(), ')') << shown;

    struct {
        std::string path, display, relative;
    } rows[] = {
        {data / "sub\\x.c", "sub\\x.c", "sub\\x.c"},
        {data.Path(), data.Path(), data.Path()},                              // the folder itself
        {data.Path() + "X\\y.c", data.Path() + "X\\y.c", data.Path() + "X\\y.c"},   // only a like start
        {"K:\\elsewhere\\z.c", "K:\\elsewhere\\z.c", "K:\\elsewhere\\z.c"},
    };
    for (const auto& r : rows) {
        // Filled anew for each row, since the display functions rewrite the buffer in place.
        snprintf(sz, sizeof sz, "%s", r.path.c_str());
        // A path that is no backup must be refused and left unchanged, which the next check
        // confirms.
        EXPECT_FALSE(FormatBackupDisplayName(sz)) << r.path;
        EXPECT_EQ(std::string(sz), r.path);
        GetFileDisplayName(sz);
        EXPECT_EQ(std::string(sz), r.display);
        MakeUserDataRelative(r.path.c_str(), sz);
        EXPECT_EQ(std::string(sz), r.relative);
    }
    MakeProjectBackupRelative(backup.c_str(), sz);
    EXPECT_EQ(std::string(sz), "a(1).c");

    // Comes to 101 characters, well above the 45 allowed, so the middle has to be shortened while
    // the file name is kept.
    std::string longPath = "K:\\" + std::string(60, 'd') + "\\" + std::string(30, 'e') + "\\file.c";
    GetShortFileDisplayName(longPath.c_str(), sz);
    EXPECT_LE(strlen(sz), 45u) << sz;
    EXPECT_NE(std::string(sz).find("file.c"), std::string::npos) << sz;

    // Inside the user data folder only the relative part counts, with its backslash turned into an
    // underscore.
    LibraryFileNameFromPath((data / "lib\\x.dll").c_str(), sz);
    EXPECT_EQ(std::string(sz), "lib_x.dll");
    // Elsewhere the full path is used, and the colon, the backslashes and the blank each become an
    // underscore.
    LibraryFileNameFromPath("K:\\a b\\c.dll", sz);
    EXPECT_EQ(std::string(sz), "K__a_b_c.dll");
    EXPECT_FALSE(ShowInExplorer("K:\\a\" /x.c")) << "a quote would end the argument";
}
