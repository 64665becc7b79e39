// Folders, the Paths key and temporary files.
#include <gtest/gtest.h>
#include "testutil.h"
#include "shell/hubinit.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/reg.h"
#include "toolbox/util.h"
#include <shlobj.h>
#include <string>

namespace {

// Checks where the user data, backup and temporary folders are found, with the Paths key under a
// registry branch of the tests' own. A test writes a value there, calls ClearFolderBlock so that
// the next lookup starts afresh, and then asks for the folder. SetUp makes the same call, and
// TearDown deletes both values, so that no test sees a folder another one named.
class Folders : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FInitDiskCache(1024);
        ASSERT_EQ(FRegInit("CorlithShellTest\\4.0"), 1);
    }
    void SetUp() override { ClearFolderBlock(); }
    void TearDown() override
    {
        // A test that wrote neither value makes both deletions fail, which does no harm.
        RegDeleteValueW(HkeyAppPaths(), L"UserDataDir");
        RegDeleteValueW(HkeyAppPaths(), L"BackupDir");
    }
};

TEST_F(Folders, UserDataFolderIsInMyDocumentsUnlessThePathsKeyNamesOne)
{
    char szDocs[256], szData[256];
    ASSERT_TRUE(FGetFolderPath(CSIDL_PERSONAL, szDocs));
    GetUserDataDir(szData);
    EXPECT_EQ(std::string(szData), std::string(szDocs) + "\\Corlith 4.0");
    EXPECT_TRUE(FDirExists(szData));

    TempDir dir;
    ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "UserDataDir", dir.Path().c_str()));
    ClearFolderBlock();
    GetUserDataDir(szData);
    EXPECT_STREQ(szData, dir.Path().c_str());
    // A value naming no folder is passed over.
    ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "UserDataDir", (dir.Path() + "\\missing").c_str()));
    ClearFolderBlock();
    GetUserDataDir(szData);
    EXPECT_EQ(std::string(szData), std::string(szDocs) + "\\Corlith 4.0");
}

TEST_F(Folders, BackupFolderAndTheTestForPathsInIt)
{
    TempDir dir;
    ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "UserDataDir", dir.Path().c_str()));
    ClearFolderBlock();
    char szBackup[256];
    GetBackupDir(szBackup);
    // BackupDir is not set here, so the backup folder must follow the user data folder.
    EXPECT_EQ(std::string(szBackup), dir / "Backup");
    EXPECT_TRUE(FDirExists(szBackup));
    EXPECT_TRUE(FPathInBackupFolder((dir / "Backup\\a.cpp").c_str()));
    EXPECT_FALSE(FPathInBackupFolder((dir / "a.cpp").c_str()));
    // "Backup2" begins with "Backup", so comparing bare prefixes would accept this path.
    EXPECT_FALSE(FPathInBackupFolder((dir / "Backup2\\a.cpp").c_str()));
}

TEST_F(Folders, TemporaryFilesAreCreatedOpenInTheTemporaryFolder)
{
    char szTemp[256], szPath[256];
    GetTempDir(szTemp);
    EXPECT_TRUE(FDirExists(szTemp));
    Fn fn = FnCreateTempFile(szPath);
    ASSERT_NE(fn, fnNil);
    EXPECT_TRUE(FPathInDir(szTemp, szPath));
    // A match exactly at the folder's length means the name follows the folder directly, with no
    // subfolder between.
    EXPECT_EQ(std::string(szPath).rfind("\\TFX"), strlen(szTemp));
    EXPECT_TRUE(FWriteFn(fn, "x", 1));
    Fn fn2 = FnCreateTempFile(nullptr);
    ASSERT_NE(fn2, fnNil);
    EXPECT_NE(fn2, fn);
    DeleteOpenFile(fn);
    DeleteOpenFile(fn2);
    EXPECT_FALSE(FFileExists(szPath));
}

}  // namespace
