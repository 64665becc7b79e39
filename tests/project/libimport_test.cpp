// libimport_test.cpp: importing libraries through the stand-in reflection programs: a good run
// adds the pair, the reflected "*.cs" file and its symbols; the retry with reflector64.exe and
// its 1004 message; a reflector that never ends is cancelled and ended; java.exe only from
// PATH's absolute folders; a failed re-import keeps the old project and pair; names that cannot
// leave the projects folder; the stored list form.
#include "projtest.h"
#include "symlangs.h"
#include "commands/pathsearch.h"
#include "project/projset.h"
#include "symbols/libimport.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/stl.h"
#include "toolbox/xmldoc.h"
#include <tlhelp32.h>
#include <string>

namespace {

std::string ExeDir()
{
    wchar_t wsz[MAX_PATH];
    ::GetModuleFileNameW(nullptr, wsz, MAX_PATH);
    std::string s = Utf8FromWsz(wsz);
    return s.substr(0, s.rfind('\\'));
}

void SetEnv(const char* szName, const char* szValue)
{
    ::SetEnvironmentVariableW(WszFromUtf8(szName).c_str(), szValue ? WszFromUtf8(szValue).c_str() : nullptr);
}

int CProcessesNamed(const wchar_t* wszName)
{
    HANDLE h = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof pe;
    int c = 0;
    for (BOOL f = ::Process32FirstW(h, &pe); f; f = ::Process32NextW(h, &pe))
        c += _wcsicmp(pe.szExeFile, wszName) == 0;
    ::CloseHandle(h);
    return c;
}

class LibImport : public ProjSetTest {
protected:
    void SetUp() override
    {
        ProjSetTest::SetUp();
        EnsureBuiltinLangs();
        SetDocTypeFor(14, "*.cs;*.java");
        SetReflectorDirForTest(ExeDir().c_str());
        for (const char* sz : {"COR_STUB_REFLECTOR_EXIT", "COR_STUB_REFLECTOR64_EXIT", "COR_STUB_JAVA_EXIT"})
            SetEnv(sz, nullptr);
        wchar_t wsz[32768];
        ::GetEnvironmentVariableW(L"PATH", wsz, 32768);
        pathSaved = wsz;
        lib = dir.Make("lib.dll", "not really an assembly");
        stl = HstlNew(4);
        ASSERT_TRUE(stl);
    }
    void TearDown() override
    {
        FreeHstl(stl);
        ::SetEnvironmentVariableW(L"PATH", pathSaved.c_str());
        SetReflectorDirForTest(nullptr);
        ProjSetTest::TearDown();
    }
    std::string Project(int i) const
    {
        char sz[256];
        GetImportedLibProject(stl, i, sz);
        return sz;
    }
    std::string Info(int i) const
    {
        char sz[1024];
        ImportInfoText(stl, i, sz);
        return sz;
    }
    bool FSaw(const std::string& text) const
    {
        for (const std::string& s : alertsSeen)
            if (s.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::wstring pathSaved;
    std::string lib;
    Stl* stl = nullptr;
};

TEST_F(LibImport, GoodRunsAddThePairTheSourcesAndTheCounts)
{
    struct Case {
        const char* code;
        const char* code64;   // null: reflector64.exe must not run
    } rgcase[] = {{"0", nullptr}, {"1000", nullptr}, {"5", "0"}};
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.code);
        EmptyStl(stl);
        SetEnv("COR_STUB_REFLECTOR_EXIT", c.code);
        SetEnv("COR_STUB_REFLECTOR64_EXIT", c.code64 ? c.code64 : "99");
        answerYesNo = IDYES;   // a second case replaces the first one's project
        ASSERT_EQ(ImportLibrary(stl, lib.c_str(), nullptr, -1), 1) << Pending();
        ASSERT_EQ(stl->count, 1);
        char szBase[256];
        ASSERT_TRUE(ImportProjectPath(lib.c_str(), nullptr, szBase));
        EXPECT_EQ(Project(0), szBase);
        std::string folder = std::string(szBase).substr(0, std::string(szBase).rfind('\\'));
        std::string cs;
        ASSERT_TRUE(FReadWholeFile(folder + "\\lib.cs", &cs));
        std::string first = cs.substr(0, cs.find('\n'));
        std::string exe = ExeDir() + (c.code64 ? "\\reflector64.exe\"" : "\\reflector.exe\"");
        EXPECT_EQ(first.find("// \"" + exe), 0u) << "run by its full path: " << first;
        std::string info = Info(0);
        EXPECT_NE(info.find("Symbols were imported from a single library file."), std::string::npos) << info;
        EXPECT_NE(info.find("Contains 1 files and "), std::string::npos) << info;
        EXPECT_EQ(info.find("and 0 symbols"), std::string::npos) << "the sync parsed the reflected file: " << info;
    }
}

TEST_F(LibImport, FailuresLeaveTheListAndSayWhy)
{
    SetEnv("COR_STUB_REFLECTOR_EXIT", "5");
    SetEnv("COR_STUB_REFLECTOR64_EXIT", "1004");
    EXPECT_EQ(ImportLibrary(stl, lib.c_str(), nullptr, -1), 0);
    EXPECT_EQ(stl->count, 0);
    EXPECT_TRUE(FSaw("A file I/O error occured while loading the .NET assembly."));
    EXPECT_FALSE(FSaw("unblocked"));
    EXPECT_EQ(ErcGetLast(), ercReflectionError);
}

// A reflector that never ends: Esc in the wait's progress ends it.
TEST_F(LibImport, HangingReflectorIsCancelledAndEnded)
{
    SetEnv("COR_STUB_REFLECTOR_EXIT", "hang");
    UINT_PTR id = ::SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
        if (PdlgProgress() && PdlgProgress()->hwnd)
            ::PostMessageW(PdlgProgress()->hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
    });
    int r = ImportLibrary(stl, lib.c_str(), nullptr, -1);
    ::KillTimer(nullptr, id);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(stl->count, 0);
    EXPECT_TRUE(FSaw("Operation Canceled")) << "the pending error is shown";
    EXPECT_EQ(CProcessesNamed(L"reflector.exe"), 0) << "the child was left running";
}

TEST_F(LibImport, JavaOnlyFromPathsAbsoluteFolders)
{
    std::string jar = dir.Make("tools.jar", "jar");
    std::string javabin = ExeDir() + "\\javabin";
    char szFound[256];
    // On PATH (after a relative entry): found and run by its full path.
    std::wstring path = L"relative\\bin;" + WszFromUtf8(javabin) + L";" + pathSaved;
    ::SetEnvironmentVariableW(L"PATH", path.c_str());
    ASSERT_TRUE(FindOnPath("java", szFound));
    EXPECT_EQ(std::string(szFound), javabin + "\\java.exe");
    ASSERT_EQ(ImportLibrary(stl, jar.c_str(), nullptr, -1), 1) << Pending();
    char szBase[256];
    ASSERT_TRUE(ImportProjectPath(jar.c_str(), nullptr, szBase));
    std::string folder = std::string(szBase).substr(0, std::string(szBase).rfind('\\'));
    std::string src;
    ASSERT_TRUE(FReadWholeFile(folder + "\\tools.java", &src));
    EXPECT_NE(src.find("-classpath \"" + ExeDir() + "\" reflector"), std::string::npos) << src;
    // Only in the current folder (and as a relative PATH entry): never run.
    EmptyStl(stl);
    ::SetEnvironmentVariableW(L"PATH", (L".;javabin;" + pathSaved).c_str());
    wchar_t wszCur[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, wszCur);
    ::SetCurrentDirectoryW(WszFromUtf8(javabin).c_str());
    EXPECT_FALSE(FindOnPath("java", szFound));
    answerYesNo = IDYES;
    EXPECT_EQ(ImportLibrary(stl, jar.c_str(), nullptr, -1), 0);
    ::SetCurrentDirectoryW(wszCur);
    EXPECT_TRUE(FSaw("java.exe could not be found. Make sure your PATH environment variable points to java.exe."));
    EXPECT_EQ(stl->count, 0);
}

// Importing again builds aside: a failure keeps the old project, its files and its pair.
TEST_F(LibImport, FailedReimportKeepsTheOldImport)
{
    ASSERT_EQ(ImportLibrary(stl, lib.c_str(), nullptr, -1), 1) << Pending();
    std::string before = Project(0);
    std::string infoBefore = Info(0);
    answerYesNo = IDYES;
    SetEnv("COR_STUB_REFLECTOR_EXIT", "7");
    SetEnv("COR_STUB_REFLECTOR64_EXIT", "7");
    alertsSeen.clear();
    EXPECT_EQ(ImportLibrary(stl, lib.c_str(), nullptr, -1), 0);
    EXPECT_TRUE(FSaw("There already is an import library project with the same name"));
    ASSERT_EQ(stl->count, 1);
    EXPECT_EQ(Project(0), before);
    EXPECT_EQ(Info(0), infoBefore);
    EXPECT_FALSE(FDirExists((before.substr(0, before.rfind('\\')) + ".new").c_str())) << "the aside build is gone";
    // No to the question: nothing happens.
    answerYesNo = IDNO;
    EXPECT_EQ(ImportLibrary(stl, lib.c_str(), nullptr, -1), 0);
    EXPECT_EQ(Info(0), infoBefore);
}

TEST_F(LibImport, NamesStayOneComponentInsideTheProjectsFolder)
{
    std::string longName(130, 'x');
    for (const char* szGiven : {"a:b", "a\\b", "..", "nul", "...", longName.c_str()}) {
        SCOPED_TRACE(szGiven);
        char szName[256], szBase[256];
        ImportProjectName("", szGiven, szName);
        std::string name = szName;
        EXPECT_EQ(name.find_first_of(":\\/"), std::string::npos);
        EXPECT_EQ(name.find(".."), std::string::npos);
        EXPECT_LE(name.size(), 120u);
        ASSERT_TRUE(ImportProjectPath("", szGiven, szBase));
        EXPECT_TRUE(FPathInsideProjectsDir(szBase));
        EXPECT_EQ(std::string(szBase).find(projectsDir + "\\_import_"), 0u) << szBase;
    }
    char szName[256];
    ImportProjectName("", longName.c_str(), szName);
    EXPECT_EQ(strlen(szName), 36u) << "a GUID text";
    EXPECT_FALSE(FPathInsideProjectsDir((projectsDir + "\\..\\elsewhere").c_str()));
    EXPECT_FALSE(FPathInsideProjectsDir(projectsDir.c_str()));
}

// A pair whose project lies outside the projects folder, or is no import project, keeps its files.
TEST_F(LibImport, RemovingKeepsFilesOutsideAndOfOrdinaryProjects)
{
    std::string outside = dir / "outside";
    ::CreateDirectoryW(WszFromUtf8(outside).c_str(), nullptr);
    std::string outsideProj = dir.Make("outside\\_import_x.corproj", "x");
    std::string plain = dir.Make("Projects\\mine.corproj", "x");
    ASSERT_TRUE(FInsertImportPair(stl, -1, "lib1", (outside + "\\_import_x").c_str()));
    ASSERT_TRUE(FInsertImportPair(stl, -1, "lib2", (projectsDir + "\\mine").c_str()));
    EXPECT_EQ(RemoveImport(stl, "lib1", (outside + "\\_import_x").c_str(), false), 1);
    EXPECT_EQ(RemoveImport(stl, "lib2", (projectsDir + "\\mine").c_str(), false), 1);
    EXPECT_EQ(stl->count, 0);
    EXPECT_TRUE(FFileExists(outsideProj));
    EXPECT_TRUE(FFileExists(plain));
}

TEST_F(LibImport, ListTextAndStoredFormRoundTrip)
{
    ASSERT_TRUE(FInsertImportPair(stl, -1, "C:\\b.dll", "P:\\_import_b"));
    ASSERT_TRUE(FInsertImportPair(stl, 0, "C:\\a.dll", "P:\\_import_a"));
    char sz[512];
    GetImportListText(stl, sz, sizeof sz);
    EXPECT_STREQ(sz, "\"P:\\_import_a\";\"P:\\_import_b\"");
    XmlNode* proot = XmlNode::Create("Section");
    ASSERT_TRUE(FWriteImportList(stl, proot));
    // Items lacking a path or holding one longer than 255 bytes are skipped.
    XmlNode* plist = proot->FindChild("Imports")->FindChild("ImportedLibs");
    plist->AddChild("item")->FAddAttr("LibraryFile", "only");
    XmlNode* plong = plist->AddChild("item");
    plong->FAddAttr("LibraryFile", std::string(300, 'l').c_str());
    plong->FAddAttr("LibraryProject", "p");
    Stl* stlRead = nullptr;
    ASSERT_TRUE(FReadImportList(&stlRead, proot));
    ASSERT_TRUE(stlRead);
    ASSERT_EQ(stlRead->count, 2);
    char szLib[256];
    GetImportedLibLibrary(stlRead, 0, szLib);
    EXPECT_STREQ(szLib, "C:\\a.dll");
    GetImportedLibProject(stlRead, 1, szLib);
    EXPECT_STREQ(szLib, "P:\\_import_b");
    // Without "Imports" the list stays as it was.
    XmlNode* pempty = XmlNode::Create("Section");
    EXPECT_TRUE(FReadImportList(&stlRead, pempty));
    EXPECT_EQ(stlRead->count, 2);
    pempty->Delete();
    proot->Delete();
    FreeHstl(stlRead);
}

TEST_F(LibImport, IncludePathSplitsIntoDirectories)
{
    Stl* stlDirs = HstlNew(4);
    SplitIncludePath("a;;b;\t c ;  ", stlDirs);
    ASSERT_EQ(stlDirs->count, 3);
    char sz[256];
    GetStlSz(stlDirs, 2, sz);
    EXPECT_STREQ(sz, "c");
    FreeHstl(stlDirs);
}

}  // namespace
