// Documents whose files are named like devices: opened, edited, saved and reopened they keep
// their bytes; a Save As or a rename to a device ("NUL", "\\.\COM1") is refused and writes nothing.
#include <gtest/gtest.h>
#include "hangguard.h"
#include "testutil.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "doc/sln.h"
#include "commands/cmddoc.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/reg.h"
#include <windows.h>
#include <string>

namespace {

// Takes documents with device-like names through the document layer. One test rewrites a line in
// each of these files and compares the bytes on disk, and the other tries three ways of moving an
// ordinary document onto a device. The fixture gives every test fresh folders and frees leftover
// documents before it deletes their files. The bytes C2 B9 are UTF-8 for superscript one, which
// Windows accepts as a port digit just like 1.
const char* const rgszFile[] = {"aux.h", "con.c", "nul.h", "prn.txt", "com1.c", "lpt9.h", "COM\xC2\xB9.c", "conout$"};

std::string ErrText()
{
    char sz[600] = "";
    FGetErcText(sz, sizeof sz);
    return sz;
}

std::string LineOf(Doc* pdoc, int32_t ln)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    return std::string(sln.rgch, sln.cch);
}

class DeviceSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetConfigurationDefaults();
        ErcClear();
        // Sends backups to the test's own folder. The value outlives the test object, so TearDown
        // has to delete it.
        ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "BackupDir", backups.Path().c_str()));
    }
    void TearDown() override
    {
        // A failed ASSERT leaves its document open. The head is read again on each pass because
        // DocFree changes the list.
        while (pdocFirst)
            DocFree(pdocFirst, false);
        // Deleted here because the folders are destroyed only after TearDown, and an ordinary path
        // ending in a reserved name can resolve to the device.
        for (const char* sz : rgszFile)
            ::DeleteFileW(WszOpenForm(dir / sz).c_str());
        ::RegDeleteValueW(HkeyAppPaths(), L"BackupDir");
        ErcClear();
    }
    TempDir dir;
    TempDir backups;
    HangGuard guard{"device-named documents", 60000};
};

TEST_F(DeviceSave, OpenEditSaveReopenKeepsTheBytes)
{
    for (const char* sz : rgszFile) {
        std::string path = dir / sz;
        ASSERT_TRUE(FWriteWholeFile(path, std::string("int f(void);\r\n// ") + sz + "\r\n"));
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        ASSERT_TRUE(pdoc) << sz << ": " << ErrText();
        ASSERT_EQ(LineOf(pdoc, 1), std::string("// ") + sz) << "the file's text, not a device's";
        Sln sln;
        SlnFromSz("int g(int n);", &sln);
        ASSERT_TRUE(FDocReplaceLine(pdoc, 0, &sln));
        ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 0, false)) << sz << ": " << ErrText();
        // Freed first, so the second open has to load from disk.
        DocFree(pdoc, false);
        std::string got;
        ASSERT_TRUE(FReadWholeFile(path, &got)) << sz;
        EXPECT_EQ(got, std::string("int g(int n);\r\n// ") + sz + "\r\n") << sz;
        pdoc = PdocOpen(path.c_str(), -1, false);
        ASSERT_TRUE(pdoc) << sz;
        EXPECT_EQ(LineOf(pdoc, 0), "int g(int n);") << sz;
        DocFree(pdoc, false);
    }
}

TEST_F(DeviceSave, SaveAsToADeviceIsRefused)
{
    std::string path = dir.Make("a.c", "int a;\r\n");
    Doc* pdoc = PdocOpen(path.c_str(), -1, false);
    ASSERT_TRUE(pdoc);
    // The bare name would otherwise be made full in the current folder.
    wchar_t wszCwd[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, wszCwd);
    std::wstring literalNul = std::wstring(L"\\\\?\\") + wszCwd + (wszCwd[wcslen(wszCwd) - 1] == L'\\' ? L"" : L"\\") + L"NUL";
    // Win32 drops trailing dots and spaces, so "nul." and "nul " also come down to NUL.
    for (const char* szTarget : {"NUL", "\\\\.\\COM1", "\\\\.\\NUL", "nul.", "nul ", "COM\xC2\xB9"}) {
        // Saved as, and renamed by the document layer and by the command.
        for (int how = 0; how < 3; ++how) {
            ErcClear();
            // The command reports success as 0, the other two as nonzero. The == 0 gives all three
            // the same sense, with f at 0 for a refusal.
            int f = how == 0 ? FDocSaveAs(pdoc, szTarget, false, 0)
                  : how == 1 ? FDocRename(pdoc, szTarget)
                             : RenameDocFile(pdoc, szTarget, false) == 0;
            EXPECT_EQ(f, 0) << szTarget << " " << how;
            if (how < 2)
                EXPECT_EQ(ErrText(), std::string(szTarget) + " is not a file.");
            char szDocPath[256];
            GetDocPath(pdoc, szDocPath);
            EXPECT_STREQ(szDocPath, path.c_str()) << "the document keeps its file";
            EXPECT_EQ(::GetFileAttributesW(literalNul.c_str()), INVALID_FILE_ATTRIBUTES) << "no file named NUL was made";
        }
    }
    std::string got;
    ASSERT_TRUE(FReadWholeFile(path, &got));
    EXPECT_EQ(got, "int a;\r\n");
}

} // namespace
