// libimport_test.cpp: importing libraries through the stand-in reflection programs: a good run
// adds the pair, the reflected "*.cs" file and its symbols; the retry with reflector64.exe and
// its 1004 message; a reflector that never ends is cancelled and ended; java.exe only from
// PATH's absolute folders; a failed re-import keeps the old project and pair; names that cannot
// leave the projects folder; the stored list form; the current project refused; the Framework
// root question; the list dialog and its commands; an import project that cannot be made or
// replaced.
#include "projtest.h"
#include "dlgsteps.h"
#include "symlangs.h"
#include "commands/pathsearch.h"
#include "project/projset.h"
#include "symbols/libimport.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/listbox.h"
#include "toolbox/stl.h"
#include "toolbox/textlist.h"
#include "toolbox/xmldoc.h"
#include <tlhelp32.h>
#include <string>
#include <vector>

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

namespace {

// ---- The list's questions, the dialog and the commands ----

int cAsks;
std::vector<std::string> asksSeen;   // the start folder each question came with

// The first question is answered with its start folder, the others are cancelled.
bool AnswerStartFolderOnce(int, const char*, char* szPath)
{
    asksSeen.push_back(szPath);
    return ++cAsks == 1;
}

// Posts a click so that what it opens runs in the step loop, not inside the step.
DlgStep Press(int key)
{
    return [key](DlgRunState* prs) {
        int id = idDlgItemFirst + DlgIndexFromKey(prs, key);
        ::PostMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(prs->hwnd, id));
    };
}
DlgStep SelectRow(int row)
{
    return [row](DlgRunState* prs) {
        Plex* ppl = HplNew(sizeof(int32_t), 1, false);
        int32_t r = row;
        FAppendToPl(ppl, &r);
        LbSetSelection(HwndOfDlgKey(prs, txkList), ppl);
        PressDlgKey(prs, txkList, LBN_SELCHANGE);
    };
}

std::vector<std::string> Libraries(const Stl* stl)
{
    std::vector<std::string> v;
    for (int i = 0; i < stl->count; ++i) {
        char sz[256];
        GetImportedLibLibrary(stl, i, sz);
        v.push_back(sz);
    }
    return v;
}

}  // namespace

// An import into the project that is current is refused with its message; the list keeps its pair.
TEST_F(LibImport, ImportIntoTheCurrentProjectIsRefused)
{
    ASSERT_EQ(ImportLibrary(stl, lib.c_str(), nullptr, -1), 1) << Pending();
    std::string infoBefore = Info(0);
    int32_t iproj = IprojOpenProject((Project(0) + ".corproj").c_str(), true);
    ASSERT_GE(iproj, 0) << Pending();
    iprojCurrent = iproj;
    alertsSeen.clear();
    answerYesNo = IDYES;
    EXPECT_EQ(ImportLibrary(stl, lib.c_str(), nullptr, -1), 0);
    EXPECT_EQ(alertsSeen, (std::vector<std::string>{"You are trying to import into the current project. Please close "
                                                    "the current project before importing."}));
    EXPECT_EQ(Libraries(stl), (std::vector<std::string>{lib}));
    iprojCurrent = -1;
    PprojOf(iproj)->cUse = 1;
    ProjClose(iproj, false);
    EXPECT_EQ(Info(0), infoBefore);
}

// Choosing the Framework's root folder asks whether all versions are meant; No asks for a folder
// again, starting in the same place.
TEST_F(LibImport, FrameworkRootAsksAndNoAsksAnew)
{
    cAsks = 0;
    asksSeen.clear();
    SetImportAskForTest(AnswerStartFolderOnce);
    answerYesNo = IDNO;
    EXPECT_EQ(ImportByKind(stl, 3, -1), 0);
    SetImportAskForTest(nullptr);
    ASSERT_EQ(asksSeen.size(), 2u);
    EXPECT_FALSE(asksSeen[0].empty());
    EXPECT_EQ(asksSeen[1], asksSeen[0]);
    ASSERT_EQ(alertsSeen.size(), 1u);
    EXPECT_EQ(alertsSeen[0].rfind("Are you sure you want to import symbols from ALL versions of the Framework?", 0), 0u);
    EXPECT_EQ(stl->count, 0);
}

// The list dialog works on the list itself: Cancel after a removal brings the list back as it
// was, OK keeps the removal. The commands edit the list for all projects under its title, 780
// as 737 while no project is open.
TEST_F(LibImport, ListDialogRoundTripAndTheCommands)
{
    ASSERT_TRUE(FStartDlgsWithList());
    const std::string projA = projectsDir + "\\_import_a\\_import_a", projB = projectsDir + "\\_import_b\\_import_b";
    ASSERT_TRUE(FInsertImportPair(stl, -1, "C:\\libs\\a.dll", projA.c_str()));
    ASSERT_TRUE(FInsertImportPair(stl, -1, "C:\\libs\\b.dll", projB.c_str()));
    answerYesNo = IDNO;   // keep the data files
    int r = RunWithDlgSteps({SelectRow(0), Press(txkDelete),
                             [this](DlgRunState*) { EXPECT_EQ(Libraries(stl), (std::vector<std::string>{"C:\\libs\\b.dll"})); },
                             Press(txkCancel)},
                            [this] { return ImportListDialog(stl, "Imports"); });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(Libraries(stl), (std::vector<std::string>{"C:\\libs\\a.dll", "C:\\libs\\b.dll"}));
    ASSERT_EQ(alertsSeen.size(), 1u);
    EXPECT_EQ(alertsSeen[0].rfind("The import library will be removed from the list:\nC:\\libs\\a.dll\n", 0), 0u) << alertsSeen[0];
    r = RunWithDlgSteps({SelectRow(1), Press(txkDelete), Press(txkOk)},
                        [this] { return ImportListDialog(stl, "Imports"); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Libraries(stl), (std::vector<std::string>{"C:\\libs\\a.dll"}));
    char sz[512];
    GetImportListText(stl, sz, sizeof sz);
    EXPECT_EQ(std::string(sz), "\"" + projA + "\"");

    Stl* stlGlobal = HstlNew(4);
    ASSERT_TRUE(FInsertImportPair(stlGlobal, -1, "C:\\libs\\g.dll", projB.c_str()));
    SetGlobalImportedLibs(stlGlobal);
    iprojCurrent = -1;
    for (int icmd : {737, 780}) {
        SCOPED_TRACE(icmd);
        std::string title;
        r = RunWithDlgSteps({[&](DlgRunState* prs) {
                                 wchar_t wsz[256];
                                 ::GetWindowTextW(prs->hwnd, wsz, 256);
                                 title = Utf8FromWsz(wsz);
                             },
                             Press(txkOk)},
                            [icmd] { return ImportExternalSymbolsCmd(icmd); });
        EXPECT_EQ(r, 0);
        EXPECT_EQ(title, "Import External Symbols (For All Projects)");
        EXPECT_EQ(Libraries(PGlobalImportedLibs()), (std::vector<std::string>{"C:\\libs\\g.dll"}));
    }
    EXPECT_STREQ(SzGlobalImportListText(), ("\"" + projB + "\"").c_str());
    SetGlobalImportedLibs(nullptr);
}

// The import project cannot be made (its folder's name is taken by a file), or the old one is
// held by a second process when a re-import would replace it: the error text, the list unchanged.
TEST_F(LibImport, ImportProjectThatCannotBeMadeOrReplaced)
{
    char szBase[256];
    ASSERT_TRUE(ImportProjectPath(lib.c_str(), nullptr, szBase));
    std::string folder = std::string(szBase).substr(0, std::string(szBase).rfind('\\'));
    ASSERT_TRUE(FInsertImportPair(stl, -1, "C:\\other.dll", (projectsDir + "\\_import_other\\_import_other").c_str()));
    std::string blocker = dir.Make(folder.substr(dir.Path().size() + 1), "a file where the folder goes");
    EXPECT_EQ(ImportLibrary(stl, lib.c_str(), nullptr, -1), 0);
    ASSERT_FALSE(alertsSeen.empty());
    EXPECT_EQ(alertsSeen.back(), "There was an error creating the import project: " + std::string(szBase) +
                                     "\n\nPlease exit any other instances of Corlith and try again.");
    EXPECT_EQ(Libraries(stl), (std::vector<std::string>{"C:\\other.dll"}));
    ASSERT_TRUE(::DeleteFileW(WszFromUtf8(blocker).c_str()));

    // A good import, then its project file held by another process while it is imported again.
    ASSERT_EQ(ImportLibrary(stl, lib.c_str(), nullptr, -1), 1) << Pending();
    std::string infoBefore = Info(1);
    std::wstring cmd = L"\"" + WszFromUtf8(ExeDir() + "\\reflector.exe") + L"\" --hold \"" +
                       WszFromUtf8(std::string(szBase) + ".corproj") + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // Held once it can no longer be opened for writing.
    bool fHeld = false;
    for (int i = 0; i < 500 && !fHeld; ++i) {
        HANDLE h = ::CreateFileW(WszFromUtf8(std::string(szBase) + ".corproj").c_str(), GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            fHeld = true;
        else
            ::CloseHandle(h), ::Sleep(20);
    }
    alertsSeen.clear();
    answerYesNo = IDYES;
    int r = fHeld ? ImportLibrary(stl, lib.c_str(), nullptr, -1) : -1;
    ::TerminateProcess(pi.hProcess, 0);
    ::WaitForSingleObject(pi.hProcess, 10000);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    ASSERT_TRUE(fHeld);
    EXPECT_EQ(r, 0);
    ASSERT_FALSE(alertsSeen.empty());
    EXPECT_EQ(alertsSeen.back(), "There was an error creating the import project: " + std::string(szBase) +
                                     "\n\nPlease exit any other instances of Corlith and try again.");
    EXPECT_EQ(Libraries(stl), (std::vector<std::string>{"C:\\other.dll", lib}));
    EXPECT_EQ(Info(1), infoBefore);
}

namespace {

// A folder of libraries is reflected file by file, names of any script and outside the basic
// plane among them: each one's source comes back under its own name, none lost or misspelt.
TEST_F(LibImport, FolderImportReflectsEveryLibraryByItsOwnName)
{
    std::string libs = dir / "libs", out = dir / "out";
    ::CreateDirectoryW(WszFromUtf8(libs).c_str(), nullptr);
    ::CreateDirectoryW(WszFromUtf8(out).c_str(), nullptr);
    const std::vector<std::string> names = {"alpha", "caf\xC3\xA9", "\xCE\xB1\xCE\xB2\xCE\xB3", "smile\xF0\x9F\x98\x80", "zeta"};
    for (const std::string& n : names)
        dir.Make("libs\\" + n + ".dll", "not really an assembly");
    dir.Make("libs\\notes.txt", "not a library");
    int32_t iproj = IprojCreateProjectEx("folderimport", out.c_str(), data.c_str(), true, false, true, false);
    ASSERT_GE(iproj, 0) << Pending();
    EXPECT_EQ(ImportDirTree(libs.c_str(), iproj, "*.dll"), 1) << Pending();
    for (const std::string& n : names) {
        std::string cs;
        EXPECT_TRUE(FReadWholeFile(out + "\\" + n + ".cs", &cs)) << n;
        EXPECT_NE(cs.find(n + ".dll"), std::string::npos) << "the stub was given the library's own path: " << cs;
    }
    ProjClose(iproj, false);
}

}  // namespace

namespace {

// One library imported under a second name for the same file keeps one pair, its project
// replaced in place; a different file of the same name would be its own library.
TEST_F(LibImport, OneLibraryUnderTwoNamesIsOnePair)
{
    answerYesNo = IDYES;   // the second import replaces the first's project
    ASSERT_EQ(ImportLibrary(stl, lib.c_str(), nullptr, -1), 1) << Pending();
    std::string other = dir / "sub";
    ::CreateDirectoryW(WszFromUtf8(other).c_str(), nullptr);
    std::string folder = lib.substr(0, lib.rfind('\\'));
    for (const std::string& alias : {folder + "\\sub\\..\\lib.dll", folder + "\\.\\LIB.DLL"}) {
        SCOPED_TRACE(alias);
        ASSERT_EQ(ImportLibrary(stl, alias.c_str(), nullptr, -1), 1) << Pending();
        EXPECT_EQ(stl->count, 1);
        EXPECT_EQ(IImportedLib(stl, lib.c_str()), 0);
    }
    EXPECT_FALSE(FErcPending());
    EXPECT_EQ(IImportedLib(stl, (folder + "\\missing.dll").c_str()), -1);
    EXPECT_FALSE(FErcPending());
}

}  // namespace
