// settings_test.cpp: project settings, their file and the condition-variable scan.
#include "projtest.h"
#include "doc/doc.h"
#include "doctypes.h"
#include "toolbox/filepath.h"
#include "toolbox/stl.h"
#include "toolbox/xmlfile.h"
#include <cstring>
#include <random>
#include <vector>

namespace {

class ProjSettingsTest : public ProjTest {
protected:
    void SetUp() override
    {
        ProjTest::SetUp();
        proj = std::make_unique<TestProject>(dir.Path(), dir / "src");
        ASSERT_TRUE(proj->FOk());
        settingsPath = std::string(proj->P()->szBasePath) + ".corproj_settings.xml";
    }
    void TearDown() override
    {
        proj.reset();
        ProjTest::TearDown();
    }
    // A settings file of the given children under a current ProjectSettings root.
    void WriteSettings(const std::string& children)
    {
        ASSERT_TRUE(FWriteWholeFile(settingsPath, "<ProjectSettings AppVer=\"4.00.0113\" AppVerMinReader=\"4.00.0034\">" +
                                                      children + "</ProjectSettings>"));
    }
    std::unique_ptr<TestProject> proj;
    std::string settingsPath;
};

std::vector<std::string> ChildNames(const XmlNode* pnode)
{
    std::vector<std::string> names;
    for (const XmlNode* p = pnode->firstChild; p; p = p->next)
        if (p->name[0] != '$')
            names.push_back(p->name);
    return names;
}

}  // namespace

TEST_F(ProjSettingsTest, TheFileHoldsTheKeysInOrderAndTheRootRelative)
{
    ProjRec* p = proj->P();
    p->settings.IndexFragments = 1;
    p->settings.GlobalWorkspace = 1;
    ASSERT_TRUE(FSaveProjSettings(p));
    EXPECT_EQ(std::string(p->settings.SourceDir), dir / "src") << "kept absolute";
    XmlNode* pxml = XmlReadFile(settingsPath.c_str());
    ASSERT_TRUE(pxml);
    EXPECT_STREQ(pxml->name, "ProjectSettings");
    char sz[256];
    ASSERT_TRUE(pxml->FGetAttr("AppVer", sz, 255));
    EXPECT_STREQ(sz, "4.00.0034");
    ASSERT_TRUE(pxml->FGetAttr("AppVerMinReader", sz, 255));
    EXPECT_STREQ(sz, "4.00.0034");
    EXPECT_EQ(ChildNames(pxml), (std::vector<std::string>{"GlobalConfiguration", "GlobalWorkspace", "LocalsInDb",
                                                          "IndexMembers", "IndexFragments", "UseMasterFileList",
                                                          "SourceDir", "BackupDir", "MasterFileList",
                                                          "IsImportProject", "Imports", "ParseConditions"}));
    pxml->FindChild("SourceDir")->GetValue(sz, 255);
    EXPECT_STREQ(sz, "src");
    pxml->FindChild("IndexFragments")->GetValue(sz, 255);
    EXPECT_STREQ(sz, "1");
    pxml->Delete();
    // Read back into a fresh object: the same settings, the root absolute again.
    p->settings.IndexFragments = 0;
    p->settings.GlobalWorkspace = 0;
    strcpy(p->settings.SourceDir, "elsewhere");
    ASSERT_TRUE(FReloadProjSettings(proj->iproj));
    EXPECT_EQ(p->settings.IndexFragments, 1);
    EXPECT_EQ(p->settings.GlobalWorkspace, 1);
    EXPECT_EQ(std::string(p->settings.SourceDir), dir / "src");
}

// Absent keys: the source root from the older key or the data folder; the two path texts their
// defaults. A text longer than 255 bytes is never cut into a path: it counts as absent, and so
// does a root whose full path would be.
TEST_F(ProjSettingsTest, AbsentOrOverlongKeysTakeTheirDefaults)
{
    std::string longText(300, 'x');
    struct Case {
        std::string children;
        std::string source;   // relative to the data folder ("" the data folder itself)
        const char* backup;
    } cases[] = {
        {"<RelativeHomeDir>src</RelativeHomeDir>", "src", "%PROJECT_DATA_DIR%\\Backup"},
        {"", "", "%PROJECT_DATA_DIR%\\Backup"},
        {"<SourceDir></SourceDir><RelativeHomeDir>old</RelativeHomeDir><BackupDir>B</BackupDir>", "old", "B"},
        {"<SourceDir>" + longText + "</SourceDir><BackupDir>" + longText + "</BackupDir>", "", "%PROJECT_DATA_DIR%\\Backup"},
        {"<SourceDir>..\\other</SourceDir>", "..\\other", "%PROJECT_DATA_DIR%\\Backup"},
        // Short enough as text, too long once joined to the data folder: a root must be full.
        {"<SourceDir>" + std::string(250, 'r') + "</SourceDir>", "", "%PROJECT_DATA_DIR%\\Backup"},
    };
    for (const Case& c : cases) {
        WriteSettings(c.children);
        ProjRec* p = proj->P();
        p->settings.UseMasterFileList = 1;
        ASSERT_TRUE(FReloadProjSettings(proj->iproj)) << c.children;
        char szWant[256];
        MakeFullPathInDir(dir.Path().c_str(), c.source.empty() ? "." : c.source.c_str(), szWant);
        EXPECT_EQ(std::string(p->settings.SourceDir), szWant) << c.children;
        EXPECT_STREQ(p->settings.BackupDir, c.backup) << c.children;
        EXPECT_STREQ(p->settings.MasterFileList, "%PROJECT_SOURCE_DIR%\\%PROJECT_NAME%_filelist.txt");
        EXPECT_EQ(p->settings.UseMasterFileList, 0);
    }
    char sz[256];
    GetProjBackupDir(proj->iproj, sz);
    EXPECT_EQ(std::string(sz), dir.Path() + "\\Backup");
}

// A flush writes the settings file only when its text would change or the file is no longer
// the one written last: a changed setting is saved, an unchanged one costs no write, and a file
// written or removed from outside is written again.
TEST_F(ProjSettingsTest, FlushesWriteTheFileOnlyWhenItWouldChange)
{
    ProjRec* p = proj->P();
    auto flush = [&] {
        ProjSetDirty(proj->iproj, true);
        EXPECT_TRUE(FFlushProject(proj->iproj)) << proj->iproj;
        FileStamp stamp{};
        FGetFileStamp(settingsPath.c_str(), &stamp);
        return stamp;
    };
    auto value = [&](const char* szKey) {
        XmlNode* pxml = XmlReadFile(settingsPath.c_str());
        char sz[256] = "";
        if (pxml && pxml->FindChild(szKey))
            pxml->FindChild(szKey)->GetValue(sz, 255);
        if (pxml)
            pxml->Delete();
        return std::string(sz);
    };
    // A write after a write: the file's time moves on (the system keeps 100 ns).
    const FileStamp first = flush();
    ASSERT_NE(first.ftLastWrite, 0u);
    ::Sleep(20);
    FileStamp again = flush();
    EXPECT_TRUE(FEqualFileStamps(&again, &first)) << "nothing changed, nothing written";
    p->settings.IndexFragments = !p->settings.IndexFragments;
    ::Sleep(20);
    FileStamp changed = flush();
    EXPECT_FALSE(FEqualFileStamps(&changed, &first));
    EXPECT_EQ(value("IndexFragments"), std::to_string(p->settings.IndexFragments));
    // Written from outside, then removed: each time the next flush puts the project's text back.
    WriteSettings("<IndexFragments>7</IndexFragments>");
    flush();
    EXPECT_EQ(value("IndexFragments"), std::to_string(p->settings.IndexFragments));
    ASSERT_TRUE(::DeleteFileW(WszFromUtf8(settingsPath).c_str()));
    flush();
    EXPECT_EQ(value("IndexFragments"), std::to_string(p->settings.IndexFragments));
}

// A file this program refuses (a newer reader, another kind, damaged text) stays byte for byte
// through flushes; the project runs on its defaults.
TEST_F(ProjSettingsTest, ARefusedFileIsNeverWrittenOver)
{
    const char* rgszFile[] = {
        "<ProjectSettings AppVer=\"9.00.0001\" AppVerMinReader=\"9.00.0000\"><IndexFragments>1</IndexFragments></ProjectSettings>",
        "<Other AppVer=\"4.00.0113\" AppVerMinReader=\"4.00.0034\"/>",
        "\x01\x02 not xml at all",
    };
    for (const char* szFile : rgszFile) {
        proj.reset();
        ASSERT_TRUE(FWriteWholeFile(settingsPath, szFile));
        proj = std::make_unique<TestProject>(dir.Path(), dir / "src");
        ProjRec* p = proj->P();
        int32_t fFragments = p->settings.IndexFragments;
        EXPECT_FALSE(FReloadProjSettings(proj->iproj)) << szFile;
        EXPECT_EQ(p->settings.IndexFragments, fFragments);
        for (int i = 0; i < 2; ++i) {
            ProjSetDirty(proj->iproj, true);
            EXPECT_TRUE(FFlushProject(proj->iproj));
        }
        std::string bytes;
        ASSERT_TRUE(FReadWholeFile(settingsPath, &bytes));
        EXPECT_EQ(bytes, szFile);
        ErcClear();
    }
}

// Cut and mutated settings files: the reader answers, and whatever it refused is kept.
TEST_F(ProjSettingsTest, MutatedSettingsNeverHangAndRefusalsKeepTheFile)
{
    ASSERT_TRUE(FSaveProjSettings(proj->P()));
    std::string good;
    ASSERT_TRUE(FReadWholeFile(settingsPath, &good));
    std::mt19937 rng(105);
    for (size_t i = 0; i < good.size(); i += 2) {
        std::string bad = (i & 2) ? good.substr(0, i) : good;
        if (!(i & 2))
            bad[i] = (char)(rng() & 0xFF);
        proj.reset();
        ASSERT_TRUE(FWriteWholeFile(settingsPath, bad));
        proj = std::make_unique<TestProject>(dir.Path(), dir / "src");
        bool fRead = FReloadProjSettings(proj->iproj);
        EXPECT_TRUE(strlen(proj->P()->settings.SourceDir) < 256);
        ProjSetDirty(proj->iproj, true);
        EXPECT_TRUE(FFlushProject(proj->iproj));
        std::string after;
        ASSERT_TRUE(FReadWholeFile(settingsPath, &after));
        if (!fRead && FFileExists(settingsPath)) {
            EXPECT_EQ(after, bad) << i;
        }
        ErcClear();
    }
}

TEST(ProjScan, IfLinesGiveTheirWordsAndIncludeGuardsNone)
{
    struct Case {
        const char* line;
        const char* next;
        std::vector<std::string> words;
    } cases[] = {
        {"#if A && B", nullptr, {"A", "B"}},
        {"  #  ifdef FOO // BAR", nullptr, {"FOO"}},
        {"#elif defined(C) || D /* E */", nullptr, {"C", "D"}},
        {"#ifndef X_H", "   #define X_H", {}},
        {"#ifndef Y_H", "#define Z_H", {"Y_H"}},
        {"#if 0x1F + N > 2", nullptr, {"N"}},
        {"#if $a || _b || ~c", nullptr, {"$a", "_b", "~c"}},
        {"#else ELSE", nullptr, {}},
        {"#include INC", nullptr, {}},
        {"x = A; // #if B", nullptr, {}},
    };
    for (const Case& c : cases) {
        Stl* stl = HstlNew(10);
        ASSERT_TRUE(FScanConditionLine(c.line, c.next, stl));
        std::vector<std::string> got;
        for (int i = 0; i < stl->count; ++i) {
            char sz[256];
            GetStlSz(stl, i, sz);
            got.push_back(sz);
        }
        EXPECT_EQ(got, c.words) << c.line;
        FreeHstl(stl);
    }
}

// The project-wide scan: C-family files in record order, blank lines skipped before a guard's
// "#define", the list sorted with case.
TEST_F(ProjSettingsTest, TheScanWalksTheProjectsCFamilyFiles)
{
    TestDocType dtDefault, dtC;
    GetDocType(0, &dtDefault);
    dtC = dtDefault;
    strcpy(dtC.szName, "C");
    strcpy(dtC.szFilter, "*.c; *.h");
    dtC.ilang = 1;
    TestDocType rg[] = {dtDefault, dtDefault, dtDefault, dtC};
    FSetDocTypeTable(rg, 4);
    ::CreateDirectoryW(WszFromUtf8(dir / "src").c_str(), nullptr);
    std::string h = dir.Make("src\\a.h", "#ifndef A_H\r\n\r\n  \r\n#define A_H\r\n#if beta\r\n#endif\r\n#endif\r\n");
    std::string c = dir.Make("src\\b.c", "#ifdef Alpha\r\n#elif Beta\r\n#endif\r\n");
    std::string t = dir.Make("src\\c.txt", "#if TEXT\r\n");
    for (const std::string& f : {h, c, t})
        ASSERT_GE(proj->Add(f), 0);
    Stl* stl = nullptr;
    ASSERT_TRUE(FScanConditionVariables(proj->iproj, &stl));
    ASSERT_TRUE(stl);
    std::vector<std::string> got;
    for (int i = 0; i < stl->count; ++i) {
        char sz[256];
        GetStlSz(stl, i, sz);
        got.push_back(sz);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"Alpha", "Beta", "beta"}));
    FreeHstl(stl);
    EXPECT_FALSE(PdocFromPath(c.c_str())) << "documents opened for the scan are closed";
    FSetDocTypeTable(nullptr, 0);
}
