// searcher_test.cpp: searches and replacements over files into the search-results buffer: the
// buffer's lines against a golden file, the file loops' walks and filters, a file another process
// holds, the word index passing files over, the statistics, replace in files and keyword spans.
#include <gtest/gtest.h>
#include "../project/projtest.h"
#include "docfixture.h"
#include "commands/cmd.h"
#include "doc/docedit.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "doc/mrklink.h"
#include "project/projsync.h"
#include "project/stbfile.h"
#include "search/find.h"
#include "search/findkey.h"
#include "search/search.h"
#include "search/searcher.h"
#include "search/wordidx.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "symbols/ttm.h"
#include "toolbox/dlgalert.h"
#include "toolbox/filepath.h"
#include "toolbox/stb.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The doc types of these tests: the three fixed ones, then C, Java, HTML, JavaScript and text.
void SetSearchDocTypes()
{
    struct T {
        const char* szName;
        int ilang;
        const char* szFilter;
    };
    const T rg[] = {
        {"Default", 0, ""},      {"Custom Command Output", 0, ""}, {"Search Results", 5, "*.SearchResults"},
        {"C", 3, "*.c;*.h"},     {"Java", 7, "*.java"},            {"HTML", 8, "*.html"},
        {"JavaScript", 13, "*.js"}, {"Text", 0, "*.txt"},
    };
    TestDocType rgdt[8];
    for (int i = 0; i < 8; ++i) {
        GetDocType(0, &rgdt[i]);
        rgdt[i].ilang = rg[i].ilang;
        snprintf(rgdt[i].szName, sizeof rgdt[i].szName, "%s", rg[i].szName);
        snprintf(rgdt[i].szFilter, sizeof rgdt[i].szFilter, "%s", rg[i].szFilter);
    }
    ASSERT_TRUE(FSetDocTypeTable(rgdt, 8));
}

// A table of files by full path (value -1) and folders (-2).
struct Table {
    HeapBlock* h = HstbNewForCount(16);
    ~Table() { FreeFileList(h); }
    Table& File(const std::string& path)
    {
        EXPECT_TRUE(FAppendSzToStb(h, path.c_str(), valStbFile));
        return *this;
    }
    Table& Folder(const std::string& path)
    {
        EXPECT_TRUE(FAppendSzToStb(h, path.c_str(), valStbFolder));
        return *this;
    }
};

// The lines of a document from ln on, each followed by a line end.
std::string LinesFrom(Doc* pdoc, int32_t ln)
{
    std::string s;
    for (; ln < pdoc->cln; ++ln)
        s += LineOf(pdoc, ln) + "\n";
    return s;
}

class Searcher : public ProjSetTest {
protected:
    void SetUp() override
    {
        ProjSetTest::SetUp();
        src = dir / "src";
        ::CreateDirectoryW(WszFromUtf8(src).c_str(), nullptr);
        SetSearchDocTypes();
        SearchPrefs().SearchResultsChange = 2;   // append
        appFlagsWas = AppFlags();
        ClearInterrupt();
    }
    void TearDown() override
    {
        SetAppFlags(appFlagsWas);
        SearchPrefs().SearchResultsChange = 0;
        SetSaveWriteLimitForTest(-1);
        while (pdocFirst)
            DocFree(pdocFirst, false);
        ClearInterrupt();
        iprojCurrent = -1;
        ProjSetTest::TearDown();
    }
    std::string Write(const std::string& rel, const std::string& text)
    {
        std::string path = src + "\\" + rel;
        EXPECT_TRUE(FWriteWholeFile(path, text)) << path;
        return path;
    }
    void MakeDir(const std::string& rel, bool fHidden = false)
    {
        std::wstring w = WszFromUtf8(src + "\\" + rel);
        ::CreateDirectoryW(w.c_str(), nullptr);
        if (fHidden)
            ::SetFileAttributesW(w.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
    }
    // A project of the files, synchronised (signatures written), made current.
    int32_t Project(const std::vector<std::string>& paths)
    {
        int32_t iproj = IprojCreateProjectEx("p", src.c_str(), data.c_str(), true, false, true, false);
        EXPECT_GE(iproj, 0) << Pending();
        for (const std::string& p : paths)
            EXPECT_GE(RnAddPathToProj(iproj, p.c_str()), 0) << p;
        EXPECT_TRUE(FSyncProject(iproj, true, false, true, false, false)) << Pending();
        iprojCurrent = iproj;
        return iproj;
    }
    static SearchOptions Opts(int parts = 0xF)
    {
        SearchOptions o;
        SetDefaultSearchOptions(&o, smSimple);
        o.IgnoreCase = 0;
        o.FindWholeWords = 1;
        o.ResultContainer = (parts >> 3) & 1;
        o.ResultFileName = (parts >> 2) & 1;
        o.ResultLineNumber = (parts >> 1) & 1;
        o.ResultLineText = parts & 1;
        return o;
    }
    // One search into the results buffer; its header line in *plnHeader.
    Doc* Search(SearchRun* prun, const SearchOptions& o, const char* szPattern, const Table& t,
                int32_t* plnHeader = nullptr, uint32_t grf = fSearchNoDisplay)
    {
        Doc* pdoc = PdocSearchResultsIfOpen();
        int32_t cln = pdoc && !(pdoc->cln == 1 && LineOf(pdoc, 0).empty()) ? pdoc->cln : 0;
        prun->Init();
        EXPECT_EQ(SearchFilesIntoResults(prun, &o, szPattern, t.h, nullptr, -1, grf), 1) << szPattern;
        if (plnHeader)
            *plnHeader = cln;
        return PdocSearchResultsIfOpen();
    }
    uint32_t appFlagsWas = 0;
    std::string src;
};

}  // namespace

// The buffer's blocks for a small project, one search after another: every combination of
// result parts, names only, nothing found, the statistics wording, a long pattern cut on a whole
// character; the buffer's own path in the list is not searched.
TEST_F(Searcher, ResultsOfAProjectMatchTheGoldenFile)
{
    std::string a = Write("a.c", "int count;\r\nvoid tally(void)\r\n{\r\n    count = count + count;\r\n}\r\n");
    std::string b = Write("b.c", "/* count in a comment */\r\nint other;\r\n");
    MakeDir("sub");
    std::string c = Write("sub\\c.c", "int total(void) { return 0; }\r\nstatic int count;\r\n");
    int32_t iproj = Project({a, b, c});
    ASSERT_GE(iproj, 0);
    char szResults[256];
    GetSearchResultsPath(szResults);
    EXPECT_EQ(std::string(szResults), Base("p") + ".SearchResults");
    Table t;
    t.File(a).File(b).File(c).File(szResults);
    struct Row {
        const char* szPattern;
        int parts;   // container, name, line, text
        bool fSearchInfo;
        int skipComments;
    };
    const std::string longPattern = std::string(49, 'x') + "\xC3\xA9" + "tail";
    const Row rows[] = {
        {"count", 0xF, false, 0}, {"count", 0x4, false, 0}, {"count", 0x0, false, 0}, {"count", 0x3, false, 1},
        {"count", 0x6, false, 0}, {"absent_word", 0xF, false, 0}, {"absent_word", 0xF, true, 0},
        {"count", 0x4, true, 0},  {longPattern.c_str(), 0xF, false, 0},
    };
    std::vector<int32_t> headers;
    for (const Row& r : rows) {
        SetAppFlags(r.fSearchInfo ? appfSearchInfo : 0);
        SearchOptions o = Opts(r.parts);
        o.SkipComments = r.skipComments;
        SearchRun run;
        int32_t ln;
        Doc* pdoc = Search(&run, o, r.szPattern, t, &ln);
        ASSERT_TRUE(pdoc);
        headers.push_back(ln);
        EXPECT_EQ(run.CErrors(), 0);
        run.Free();
    }
    Doc* pdoc = PdocSearchResultsIfOpen();
    ASSERT_TRUE(pdoc);
    CheckGoldenFile(LinesFrom(pdoc, 0), "search/results.golden");
    EXPECT_TRUE(pdoc->flags & fDocSearchResults);
    EXPECT_EQ(pdoc->idoctype, idoctypeSearchResults);
    // Each block starts where the previous one ended.
    for (int32_t ln : headers)
        EXPECT_EQ(LineOf(pdoc, ln).rfind("---- ", 0), 0u) << ln;
    // A match line leads to its file and line.
    int32_t lnTally = -1;
    for (int32_t ln = 0; ln < pdoc->cln && lnTally < 0; ++ln)
        if (LineOf(pdoc, ln).rfind("tally", 0) == 0)
            lnTally = ln;
    ASSERT_GE(lnTally, 0);
    char szPath[256];
    int32_t lnTarget = -1;
    ASSERT_TRUE(FResolveSourceLink(pdoc, lnTally, szPath, &lnTarget, nullptr));
    EXPECT_TRUE(FSameFile(szPath, a.c_str())) << szPath;
    EXPECT_EQ(lnTarget, 3);
    ProjClose(iproj, false);
}

// Without a project the buffer is the running instance's, in the temporary folder; a results
// line longer than a line may be is cut on a whole character.
TEST_F(Searcher, WithoutAProjectTheBufferIsTheInstancesAndLongLinesAreCut)
{
    std::string text;
    while (text.size() < 4080)
        text += "\xC3\xA9";
    std::string a = Write("long.c", "int count; /*" + text + "*/\r\n");
    char szResults[256], szTemp[256], szWant[256];
    GetSearchResultsPath(szResults);
    GetTempDir(szTemp);
    snprintf(szWant, sizeof szWant, "%s\\Sr%u.SearchResults", szTemp, (unsigned)::GetCurrentProcessId());
    EXPECT_TRUE(FEqualSzNoCase(szResults, szWant)) << szResults;
    Table t;
    t.File(a);
    SearchRun run;
    int32_t ln;
    Doc* pdoc = Search(&run, Opts(0x5), "count", t, &ln);
    ASSERT_TRUE(pdoc);
    ASSERT_EQ(pdoc->cln, ln + 2);
    std::string line = LineOf(pdoc, ln + 1);
    EXPECT_LE(line.size(), (size_t)cchSrLineMax);
    EXPECT_GE(line.size(), (size_t)cchSrLineMax - 1);
    EXPECT_EQ(line.substr(line.size() - 2), "\xC3\xA9") << "ends on a whole character";
    EXPECT_EQ(LineOf(pdoc, ln), "---- count Matches (1 in 1 files) ----");
    run.Free();
}

namespace {

// The files a names-only block lists (the lines after its header), as file names.
std::set<std::string> NamesListed(Doc* pdoc, int32_t lnHeader)
{
    std::set<std::string> names;
    for (int32_t ln = lnHeader + 1; ln < pdoc->cln; ++ln) {
        std::string s = LineOf(pdoc, ln);
        if (s.rfind("---- ", 0) == 0)
            break;
        names.insert(s.substr(s.rfind('\\') + 1));
    }
    return names;
}

using Names = std::set<std::string>;

}  // namespace

// A folder entry is walked with FindSubdirs by the file specification, into every folder that is
// not hidden, only files of a known type; the type filter and the path to skip (any case) hold
// for every file.
TEST_F(Searcher, FolderWalksFollowTheSpecificationAndTheFilters)
{
    MakeDir("sub");
    MakeDir("sub\\deep");
    MakeDir("hid", true);
    for (const char* rel : {"a.c", "x.dat", "sub\\b.c", "sub\\deep\\c.h", "sub\\e.java", "hid\\d.c"})
        Write(rel, "int count;\r\n");
    char szCurWas[256];
    GetCurDir(szCurWas);
    const std::string skipA = src + "\\A.C";
    struct Row {
        int subdirs;
        const char* szSpec;
        int32_t idt;
        bool fSkipA;
        Names want;
    } rows[] = {
        {1, "*.c;*.h", idtAnySearch, false, {"a.c", "b.c", "c.h"}},
        {1, "", idtAnySearch, false, {"a.c", "b.c", "c.h", "e.java"}},
        {1, "*.c", idtAnySearch, false, {"a.c", "b.c"}},
        {1, "", 4, false, {"e.java"}},
        {1, "", idtAnySearch, true, {"b.c", "c.h", "e.java"}},
        {0, "", idtAnySearch, false, {}},
    };
    for (const Row& r : rows) {
        Table t;
        t.Folder(src);
        SearchOptions o = Opts(0x4);
        o.FindSubdirs = r.subdirs;
        SearchRun run;
        run.Init();
        run.idtFilter = r.idt;
        snprintf(run.szFileSpec, sizeof run.szFileSpec, "%s", r.szSpec);
        if (r.fSkipA)
            snprintf(run.szSkipPath, sizeof run.szSkipPath, "%s", skipA.c_str());
        Doc* pdocWas = PdocSearchResultsIfOpen();
        int32_t ln = pdocWas && !(pdocWas->cln == 1 && LineOf(pdocWas, 0).empty()) ? pdocWas->cln : 0;
        ASSERT_EQ(SearchFilesIntoResults(&run, &o, "count", t.h, nullptr, -1, fSearchNoDisplay), 1);
        Doc* pdoc = PdocSearchResultsIfOpen();
        ASSERT_TRUE(pdoc);
        EXPECT_EQ(NamesListed(pdoc, ln), r.want) << r.szSpec << " type " << r.idt << " skip " << r.fSkipA;
        EXPECT_EQ(run.cFilesSearched, (int)r.want.size()) << "only the files that pass are counted";
        char szCur[256];
        GetCurDir(szCur);
        EXPECT_STREQ(szCur, szCurWas) << "the current directory is restored";
        run.Free();
    }
}

// Look Up Reference searches the files of the symbol's language family, pages too for their
// script languages; with MatchAllLanguages every file whose language holds source code.
TEST_F(Searcher, LookUpReferenceSearchesTheSymbolsLanguages)
{
    Table t;
    for (const char* rel : {"a.c", "e.java", "p.html", "s.js", "n.txt"})
        t.File(Write(rel, "int count;\r\n"));
    struct Row {
        int ilang;
        int matchAll;
        Names want;
    } rows[] = {
        {3, 0, {"a.c"}},
        {1, 0, {"a.c"}},   // ANSI C and C/C++ are one family
        {7, 0, {"e.java"}},
        {13, 0, {"p.html", "s.js"}},
        {3, 1, {"a.c", "e.java", "s.js"}},
        {8, 1, {"a.c", "e.java", "p.html", "s.js", "n.txt"}},
    };
    const int32_t matchAllWas = LookupPrefs().MatchAllLanguages;
    for (const Row& r : rows) {
        LookupPrefs().MatchAllLanguages = r.matchAll;
        SearchOptions o = Opts(0x4);
        o.SearchMethod = smReference;
        SearchRun run;
        run.Init();
        run.target.ilang = (uint8_t)r.ilang;
        // The reference check itself is the reference search's; here only the files chosen.
        o.FindExactReference = 0;
        Doc* pdocWas = PdocSearchResultsIfOpen();
        int32_t ln = pdocWas && !(pdocWas->cln == 1 && LineOf(pdocWas, 0).empty()) ? pdocWas->cln : 0;
        ASSERT_EQ(SearchFilesIntoResults(&run, &o, "count", t.h, nullptr, -1, fSearchNoDisplay), 1);
        EXPECT_EQ(NamesListed(PdocSearchResultsIfOpen(), ln), r.want) << r.ilang << " all " << r.matchAll;
        run.Free();
    }
    LookupPrefs().MatchAllLanguages = matchAllWas;
    // Chosen entries are searched whatever their language.
    SearchOptions o = Opts(0x4);
    o.SearchMethod = smReference;
    o.FindExactReference = 0;
    SearchRun run;
    run.Init();
    run.target.ilang = 3;
    const int32_t rgi[] = {1, 4};
    Doc* pdocWas = PdocSearchResultsIfOpen();
    int32_t ln = pdocWas->cln;
    ASSERT_EQ(SearchFilesIntoResults(&run, &o, "count", t.h, rgi, 2, fSearchNoDisplay), 1);
    EXPECT_EQ(NamesListed(PdocSearchResultsIfOpen(), ln), (Names{"e.java", "n.txt"}));
    run.Free();
}

namespace {

// holdfile.exe holding a file open, sharing nothing, until its input is closed.
class HeldFile {
public:
    explicit HeldFile(const std::string& path)
    {
        const char* szExe = getenv("COR_HOLDFILE_EXE");
        if (!szExe)
            return;
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        HANDLE hOutRead, hOutWrite, hInRead;
        if (!::CreatePipe(&hOutRead, &hOutWrite, &sa, 0) || !::CreatePipe(&hInRead, &hInWrite_, &sa, 0))
            return;
        ::SetHandleInformation(hOutRead, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(hInWrite_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = hInRead;
        si.hStdOutput = hOutWrite;
        si.hStdError = hOutWrite;
        std::wstring cmd = L"\"" + WszFromUtf8(std::string("Z:") + szExe) + L"\" \"" + WszFromUtf8(path) + L"\"";
        for (wchar_t& ch : cmd)
            if (ch == L'/')
                ch = L'\\';
        PROCESS_INFORMATION pi;
        BOOL fStarted = ::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                         nullptr, &si, &pi);
        ::CloseHandle(hOutWrite);
        ::CloseHandle(hInRead);
        if (fStarted) {
            ::CloseHandle(pi.hThread);
            hProcess_ = pi.hProcess;
            char buf[16] = {};
            DWORD cb = 0;
            fHeld_ = ::ReadFile(hOutRead, buf, 4, &cb, nullptr) && cb == 4 && !memcmp(buf, "held", 4);
        }
        ::CloseHandle(hOutRead);
    }
    ~HeldFile() { Release(); }
    bool FHeld() const { return fHeld_; }
    // Closes its input: the child lets the file go and ends. Its exit code.
    DWORD Release()
    {
        DWORD code = (DWORD)-1;
        if (hInWrite_) {
            ::CloseHandle(hInWrite_);
            hInWrite_ = nullptr;
        }
        if (hProcess_) {
            ::WaitForSingleObject(hProcess_, 30000);
            ::GetExitCodeProcess(hProcess_, &code);
            ::CloseHandle(hProcess_);
            hProcess_ = nullptr;
        }
        return code;
    }

private:
    HANDLE hInWrite_ = nullptr;
    HANDLE hProcess_ = nullptr;
    bool fHeld_ = false;
};

}  // namespace

// A file another process holds is named in the error block with its link and the rest is
// searched; an open document with unsaved changes is searched as it stands in memory.
TEST_F(Searcher, AHeldFileIsAnErrorAndAnOpenDocumentIsSearchedInMemory)
{
    std::string a = Write("a.c", "int count;\r\n");
    std::string b = Write("b.c", "int count;\r\n");
    std::string c = Write("c.c", "int other;\r\n");
    Doc* pdocC = PdocOpen(c.c_str(), -1, false);
    ASSERT_TRUE(pdocC);
    ASSERT_TRUE(FDocInsertLineSz(pdocC, 1, "long count;"));
    DocSetDirty(pdocC);
    HeldFile held(b);
    ASSERT_TRUE(held.FHeld());
    Table t;
    t.File(a).File(b).File(c);
    SearchRun run;
    int32_t ln;
    Doc* pdoc = Search(&run, Opts(0x5), "count", t, &ln);
    ASSERT_TRUE(pdoc);
    EXPECT_EQ(held.Release(), 0u);
    EXPECT_EQ(run.CErrors(), 1);
    std::string want = "---- count Matches (2 in 2 files) ----\n" + a + " : int count;\n" + c +
                       " : long count;\n---- count Search Errors Encountered (1) ----\n"
                       "The following 1 files could not be processed:\n" +
                       b + " : File could not be opened.\n";
    EXPECT_EQ(LinesFrom(pdoc, ln), want);
    char szPath[256];
    int32_t lnTarget = -1;
    ASSERT_TRUE(FResolveSourceLink(pdoc, pdoc->cln - 1, szPath, &lnTarget, nullptr));
    EXPECT_TRUE(FSameFile(szPath, b.c_str()));
    EXPECT_EQ(lnTarget, 0);
    std::string onDisk;
    ASSERT_TRUE(FReadWholeFile(c, &onDisk));
    EXPECT_EQ(onDisk, "int other;\r\n") << "searched in memory, never saved";
    EXPECT_TRUE(pdocC->flags & fDocDirty);
    run.Free();
}

// Files whose signatures rule the word out are never opened: the counts say so, and the
// statistics since start-up add them up.
TEST_F(Searcher, FilesTheIndexRulesOutAreNotSearched)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i)
        paths.push_back(Write("f" + std::to_string(i) + ".c", i == 2 ? "int zeta;\r\n" : "int other;\r\n"));
    int32_t iproj = Project(paths);
    ASSERT_GE(iproj, 0);
    HeapBlock* hstb = HstbFileList(nullptr, iproj, nullptr);
    ASSERT_TRUE(hstb);
    ASSERT_EQ(CStb(hstb), 5);
    SetAppFlags(appfSearchInfo);
    SearchStats before = SearchStatsSoFar();
    SearchOptions o = Opts(0x4);
    SearchRun run;
    run.Init();
    int32_t lnHeader = -1;
    Doc* pdoc = OpenSearchResults("zeta", &lnHeader, true);
    ASSERT_TRUE(pdoc);
    run.grf = fSearchNoDisplay;
    ASSERT_EQ(run.Setup(&o, "zeta", nullptr, pdoc), 0);
    ASSERT_NE(run.wordHash, wordHashNone);
    ASSERT_TRUE(run.SearchFileList(hstb));
    run.FinishResults(pdoc, lnHeader);
    EXPECT_EQ(LineOf(pdoc, lnHeader), "---- zeta Matches (1 found in 1 of 1 files searched) ----");
    EXPECT_EQ(run.cFilesSearched, 1);
    const SearchStats& after = SearchStatsSoFar();
    EXPECT_EQ(after.cFilesSearched - before.cFilesSearched, 1);
    EXPECT_EQ(after.cFilesMatched - before.cFilesMatched, 1);
    EXPECT_EQ(after.cFilesListed, 5);
    // A word the index cannot rule out (a keyword of C) opens every file.
    SearchRun run2;
    run2.Init();
    run2.grf = fSearchNoDisplay;
    ASSERT_EQ(run2.Setup(&o, "int", nullptr, pdoc), 0);
    ASSERT_TRUE(run2.SearchFileList(hstb));
    EXPECT_EQ(run2.cFilesSearched, 5);
    EXPECT_EQ(run2.cFilesMatched, 5);
    run.Free();
    run2.Free();
    FreeFileList(hstb);
    ProjClose(iproj, false);
}

TEST(SearchStatistics, TheStatusTextByTable)
{
    const SearchStats was = SearchStatsSoFar();
    struct Row {
        SearchStats stats;   // matched, searched, listed
        const char* szWant;
    } rows[] = {
        {{0, 0, 0}, "100% skips;  100% false finds; 0 searched; 0 found"},
        {{1, 1, 5}, "100% skips;  0% false finds; 1 searched; 1 found"},
        {{1, 5, 5}, "0% skips;  80% false finds; 5 searched; 1 found"},
        {{2, 4, 10}, "75% skips;  50% false finds; 4 searched; 2 found"},
        {{0, 3, 3}, "0% skips;  100% false finds; 3 searched; 0 found"},
    };
    for (const Row& r : rows) {
        SetSearchStatsForTest(r.stats);
        char sz[128];
        SearchStatsText(sz, sizeof sz);
        EXPECT_STREQ(sz, r.szWant);
    }
    SetSearchStatsForTest(was);
}

namespace {

int cInterruptChecks, cChecksBeforeKey;
bool PostKeyAfterSomeChecks()
{
    if (++cInterruptChecks == cChecksBeforeKey)
        ::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, 'K', 0);
    return false;
}

}  // namespace

// A key pressed while a background run goes on stops it; what it found until then stays listed.
TEST_F(Searcher, APostedKeyStopsABackgroundRunAndKeepsItsResults)
{
    Table t;
    for (int i = 0; i < 6; ++i)
        t.File(Write("f" + std::to_string(i) + ".c", "int count;\r\n"));
    cInterruptChecks = 0;
    cChecksBeforeKey = 4;
    SetInterruptCheckForTest(PostKeyAfterSomeChecks);
    SearchRun run;
    run.Init();
    int32_t lnHeader = -1;
    Doc* pdoc = OpenSearchResults("count", &lnHeader, true);
    ASSERT_TRUE(pdoc);
    run.grf = fSearchBackground;
    ASSERT_GE(run.Setup(PsearchOptionsGlobal(), "count", nullptr, pdoc), 0);
    run.opt = Opts(0x4);
    EXPECT_FALSE(run.SearchFileList(t.h));
    run.FinishResults(pdoc, lnHeader);
    SetInterruptCheckForTest(nullptr);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ClearInterrupt();
    EXPECT_TRUE(run.fInterrupted);
    EXPECT_GT(run.cFilesSearched, 0);
    EXPECT_LT(run.cFilesSearched, 6);
    EXPECT_EQ(pdoc->cln - lnHeader - 1, run.cFilesSearched) << "each file searched before the key stays listed";
    char sz[64];
    snprintf(sz, sizeof sz, "---- count Matches (%d in %d files) ----", run.cFilesSearched, run.cFilesSearched);
    EXPECT_EQ(LineOf(pdoc, lnHeader), sz);
    run.Free();
}

namespace {

// "Replace ? " answered through its buttons by a timer: Yes cYesBeforeCancel times, then Cancel.
int cConfirmAnswers, cYesBeforeCancel;
void CALLBACK AnswerYesThenCancel(HWND, UINT, UINT_PTR, DWORD)
{
    HWND hwnd = ::FindWindowW(nullptr, L"Replace ? ");
    HWND hwndYes = hwnd ? ::GetDlgItem(hwnd, 1000) : nullptr;
    if (!hwndYes || !::IsWindowEnabled(hwndYes))
        return;   // still searching
    int id = ++cConfirmAnswers <= cYesBeforeCancel ? 1000 : 1003;
    ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(hwnd, id));
}

}  // namespace

class ReplaceFiles : public Searcher {
protected:
    struct FileCase {
        std::string path;
        std::string text;
    };
    // w1, w2 writable, r read-only, u without the word, o open in the editor.
    void MakeTree()
    {
        files.clear();
        for (const char* name : {"w1.c", "o.c", "r.c", "u.c", "w2.c"}) {
            std::string text = strcmp(name, "u.c") ? "int count;\r\ncount++;\r\n" : "int other;\r\n";
            files[name] = Write(name, text);
            texts[name] = text;
        }
        ::SetFileAttributesW(WszFromUtf8(files["r.c"]).c_str(), FILE_ATTRIBUTE_READONLY);
        pdocOpen = PdocOpen(files["o.c"].c_str(), -1, false);
        ASSERT_TRUE(pdocOpen);
    }
    void TearDown() override
    {
        for (auto& f : files)
            ::SetFileAttributesW(WszFromUtf8(f.second).c_str(), FILE_ATTRIBUTE_NORMAL);
        Searcher::TearDown();
    }
    int Replace(SearchRun* prun, const SearchOptions& o)
    {
        Table t;
        for (const char* name : {"w1.c", "o.c", "r.c", "u.c", "w2.c"})
            t.File(files[name]);
        prun->Init();
        EXPECT_EQ(prun->SetupReplace(&o, "count", "total", nullptr, nullptr), 0);
        int r = prun->ReplaceFileIndexes(nullptr, -1, t.h);
        prun->WriteErrors();
        return r;
    }
    std::string OnDisk(const char* name)
    {
        std::string s;
        EXPECT_TRUE(FReadWholeFile(files[name], &s));
        return s;
    }
    bool FChangedOnDisk(const char* name) { return OnDisk(name) != texts[name]; }
    std::map<std::string, std::string> files, texts;
    Doc* pdocOpen = nullptr;
};

// A closed writable file is saved and closed; the open one is left changed and unsaved; the
// read-only one is an error, or with ReplaceInReadOnlyFiles stays open unsaved; a file without
// the word is closed untouched.
TEST_F(ReplaceFiles, EachKindOfFileEndsAsItShould)
{
    const std::string replaced = "int total;\r\ntotal++;\r\n";
    for (int readOnlyToo : {0, 1}) {
        MakeTree();
        SearchOptions o = Opts(0x5);
        o.ReplaceConfirm = 0;
        o.ReplaceInReadOnlyFiles = readOnlyToo;
        SearchRun run;
        EXPECT_EQ(Replace(&run, o), 1);
        EXPECT_EQ(run.cMatches, 8);
        for (const char* name : {"w1.c", "w2.c"}) {
            EXPECT_EQ(OnDisk(name), replaced) << name;
            EXPECT_FALSE(PdocFromPath(files[name].c_str())) << name << " closed after its save";
        }
        EXPECT_FALSE(FChangedOnDisk("o.c"));
        EXPECT_TRUE(pdocOpen->flags & fDocDirty);
        EXPECT_EQ(TextOf(pdocOpen), "int total;|total++;|");
        EXPECT_FALSE(FChangedOnDisk("r.c"));
        EXPECT_FALSE(FChangedOnDisk("u.c"));
        EXPECT_FALSE(PdocFromPath(files["u.c"].c_str()));
        Doc* pdocR = PdocFromPath(files["r.c"].c_str());
        Doc* pdocRes = PdocSearchResultsIfOpen();
        if (readOnlyToo) {
            ASSERT_TRUE(pdocR);
            EXPECT_TRUE(pdocR->flags & fDocDirty);
            EXPECT_FALSE(pdocR->flags & fDocHidden);
            EXPECT_EQ(run.CErrors(), 0);
            EXPECT_FALSE(pdocRes) << "no error block, no buffer";
        } else {
            EXPECT_FALSE(pdocR);
            ASSERT_EQ(run.CErrors(), 1);
            ASSERT_TRUE(pdocRes);
            EXPECT_EQ(LinesFrom(pdocRes, 0), "---- count Search Errors Encountered (1) ----\n"
                                             "The following 1 files could not be processed:\n" +
                                                 files["r.c"] + " : " + szSrReadOnly + "\n");
        }
        run.Free();
        while (pdocFirst)
            DocFree(pdocFirst, false);
    }
}

// Cancelled in the confirmation part-way: the files changed so far stay changed, every later one
// is byte for byte as it was.
TEST_F(ReplaceFiles, CancelledPartWayLeavesTheRestUntouched)
{
    MakeTree();
    cConfirmAnswers = 0;
    cYesBeforeCancel = 3;   // both of w1.c, then one of o.c
    SearchOptions o = Opts(0x5);
    o.ReplaceConfirm = 1;
    SearchRun run;
    UINT_PTR idTimer = ::SetTimer(nullptr, 0, 30, AnswerYesThenCancel);
    EXPECT_EQ(Replace(&run, o), 0);
    ::KillTimer(nullptr, idTimer);
    EXPECT_EQ(cConfirmAnswers, 4);
    EXPECT_EQ(OnDisk("w1.c"), "int total;\r\ntotal++;\r\n");
    EXPECT_EQ(TextOf(pdocOpen), "int total;|count++;|");
    for (const char* name : {"o.c", "r.c", "u.c", "w2.c"})
        EXPECT_FALSE(FChangedOnDisk(name)) << name;
    for (const char* name : {"r.c", "u.c", "w2.c"})
        EXPECT_FALSE(PdocFromPath(files[name].c_str())) << name << " never opened";
    run.Free();
}

// A save that fails keeps the file open with its replacements, names it in the error block with
// the reason, and ends the loop.
TEST_F(ReplaceFiles, AFailedSaveKeepsTheReplacementsOpenAndNamesTheReason)
{
    MakeTree();
    SetSaveWriteLimitForTest(5);
    SearchOptions o = Opts(0x5);
    o.ReplaceConfirm = 0;
    SearchRun run;
    EXPECT_EQ(Replace(&run, o), 0);
    SetSaveWriteLimitForTest(-1);
    EXPECT_FALSE(FChangedOnDisk("w1.c"));
    Doc* pdocW1 = PdocFromPath(files["w1.c"].c_str());
    ASSERT_TRUE(pdocW1);
    EXPECT_EQ(TextOf(pdocW1), "int total;|total++;|");
    EXPECT_TRUE(pdocW1->flags & fDocDirty);
    EXPECT_FALSE(pdocW1->flags & fDocHidden);
    for (const char* name : {"o.c", "r.c", "u.c", "w2.c"})
        EXPECT_FALSE(FChangedOnDisk(name)) << name;
    EXPECT_FALSE(pdocOpen->flags & fDocDirty) << "the loop ended before the open document";
    ASSERT_EQ(run.CErrors(), 1);
    Doc* pdocRes = PdocSearchResultsIfOpen();
    ASSERT_TRUE(pdocRes);
    std::string last = LineOf(pdocRes, pdocRes->cln - 1);
    const std::string head = files["w1.c"] + " : Can't save replacement: ";
    EXPECT_EQ(last.rfind(head, 0), 0u) << last;
    EXPECT_GT(last.size(), head.size()) << "the reason is named";
    run.Free();
}

// With ReplaceConfirmFile a changed file is shown and the Close command asks whether to save it.
TEST_F(ReplaceFiles, ConfirmFileAsksThroughClose)
{
    MakeTree();
    ASSERT_TRUE(InitCmdTable());
    const int32_t stateWas = AppRunState();
    SetAppRunState(appRunNormal);
    answerYesNo = IDYES;
    SearchOptions o = Opts(0x5);
    o.ReplaceConfirm = 0;
    o.ReplaceConfirmFile = 1;
    SearchRun run;
    Replace(&run, o);
    bool fAsked = false;
    for (const std::string& s : alertsSeen)
        fAsked |= s.find("Save changes to") != std::string::npos && s.find("w1.c") != std::string::npos;
    EXPECT_TRUE(fAsked);
    EXPECT_EQ(OnDisk("w1.c"), "int total;\r\ntotal++;\r\n");
    EXPECT_FALSE(PdocFromPath(files["w1.c"].c_str())) << "closed by the command";
    SetAppRunState(stateWas);
    pdocCurrent = nullptr;
    run.Free();
}

// Keyword expressions over a project: each span is a results line with its link followed by the
// span's lines; files whose signatures lack a word are passed over; an expression that does not
// parse is said and nothing is searched.
TEST_F(Searcher, KeywordSpansAreListedWithTheirLines)
{
    std::string k1 = Write("k1.c", "int open_count;\r\nvoid f(void)\r\n{\r\n    open(x);\r\n    close(x);\r\n}\r\n");
    std::string k2 = Write("k2.c", "int g(void) { open(y); }\r\n");
    std::string k3 = Write("k3.c", "int h(void) { saving = 1; }\r\n");
    int32_t iproj = Project({k1, k2, k3});
    ASSERT_GE(iproj, 0);
    Table t;
    t.File(k1).File(k2).File(k3);
    struct Row {
        const char* szExpr;
        int variations;
        const char* szWant;
        int cSearched;
    } rows[] = {
        {"open close", 0, "---- open close Matches (1 in 1 files) ----\nf in k1.c\n    open(x);\n    close(x);\n", 1},
        {"open + close", 0, "---- open + close Matches (1 in 1 files) ----\nf in k1.c\n    open(x);\n    close(x);\n", 1},
        {"open", 0, "---- open Matches (2 in 2 files) ----\nf in k1.c\n    open(x);\nk2.c line 1\n"
                    "int g(void) { open(y); }\n", 2},
        {"NOT debug", 0, "---- NOT debug Matches (0 in 0 files) ----\n", 3},
        {"save", 1, "---- save Matches (1 in 1 files) ----\nk3.c line 1\nint h(void) { saving = 1; }\n", 1},
        {"save", 0, "---- save Matches (0 in 0 files) ----\n", 0},
    };
    for (const Row& r : rows) {
        SearchOptions o;
        SetDefaultSearchOptions(&o, smKeyword);
        o.LinesOfContext = 1;
        o.FindWordVariations = r.variations;
        o.FindFragments = 0;
        SearchRun run;
        int32_t ln;
        Doc* pdoc = Search(&run, o, r.szExpr, t, &ln);
        ASSERT_TRUE(pdoc);
        EXPECT_EQ(LinesFrom(pdoc, ln), r.szWant) << r.szExpr;
        EXPECT_EQ(run.cFilesSearched, r.cSearched) << r.szExpr;
        EXPECT_FALSE(run.pterms);
        run.Free();
    }
    // The span's results line leads to its first line.
    Doc* pdoc = PdocSearchResultsIfOpen();
    char szPath[256];
    int32_t lnTarget = -1;
    ASSERT_TRUE(FResolveSourceLink(pdoc, 1, szPath, &lnTarget, nullptr));
    EXPECT_TRUE(FSameFile(szPath, k1.c_str()));
    EXPECT_EQ(lnTarget, 3);
    // A syntax error: the alert, and the buffer as it was.
    int32_t clnWas = pdoc->cln;
    alertsSeen.clear();
    SearchOptions o;
    SetDefaultSearchOptions(&o, smKeyword);
    SearchRun run;
    run.Init();
    EXPECT_EQ(SearchFilesIntoResults(&run, &o, "open AND (", t.h, nullptr, -1, fSearchNoDisplay), -1);
    EXPECT_EQ(alertsSeen, (std::vector<std::string>{"Error in keyword expression: open AND ("}));
    EXPECT_EQ(pdoc->cln, clnWas);
    EXPECT_EQ(run.cFilesSearched, 0);
    run.Free();
    ProjClose(iproj, false);
}

// A run that collects reference locations gets one per match, with the match's text, and the
// symbol holding it (or, for files only, the file) as its container.
TEST_F(Searcher, ReferenceLocationsComeWithTheirContainers)
{
    std::string a = Write("a.c", "int count;\r\nvoid tally(void)\r\n{\r\n    count = count + count;\r\n}\r\n");
    Table t;
    t.File(a);
    for (uint32_t grfRefs : {fSearchRefsContainers, fSearchRefsContainers | fSearchRefsFiles}) {
        SymbolRefList refs;
        SearchRun run;
        run.Init();
        run.prefs = &refs;
        run.grf = fSearchNoDisplay | grfRefs;
        SearchOptions o = Opts(0x4);
        ASSERT_EQ(run.Setup(&o, "count", nullptr, nullptr), 0);
        ASSERT_TRUE(run.SearchFileList(t.h));
        ASSERT_EQ(CSymbolRefs(&refs), 4);
        const int32_t rgln[] = {0, 3, 3, 3}, rgich[] = {4, 4, 12, 20};
        for (int i = 0; i < 4; ++i) {
            const SymbolRef* pref = PsymrefAt(&refs, i);
            EXPECT_EQ(pref->ln, rgln[i]);
            EXPECT_EQ(pref->ich, rgich[i]);
            EXPECT_STREQ(pref->szName, "count");
            EXPECT_TRUE(FSameFile(pref->container.sad.szPath, a.c_str()));
            if (grfRefs & fSearchRefsFiles || i == 0)
                continue;
            EXPECT_STREQ(pref->container.sad.szName, "tally") << i;
        }
        if (grfRefs & fSearchRefsFiles) {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(PsymrefAt(&refs, i)->container.tt, ttFile) << i;
        }
        run.Free();
    }
}

// Many matches over files of every kind the loop reads straight from the disk: each listed line
// carries its file's line and leads back to it, across the buffer's edits; a file without the
// text is passed over yet counted, a match across the loop's 64 KB pieces, beside characters
// outside the basic plane, in upper case (ignored) and in a UTF-16 file is found; "needles" is
// never a whole-word match. Then the same search appended, ignoring case.
TEST_F(Searcher, ManyMatchesKeepTheirLinesAndLinksAndNoFileIsMissed)
{
    struct Want {
        std::string path;
        int32_t ln;
        std::string text;
    };
    std::vector<Want> wants, wantsNoCase;
    // A line is listed once, when one of its words is the pattern (in that case, or in any).
    auto add = [&](const std::string& path, const std::vector<std::string>& lines) {
        auto fWordChar = [](char ch) { return isalnum((unsigned char)ch) || ch == '_'; };
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& s = lines[i];
            std::string lower = s;
            for (char& ch : lower)
                ch = (char)tolower((unsigned char)ch);
            bool fCase = false, fNoCase = false;
            for (size_t at = lower.find("needle"); at != std::string::npos; at = lower.find("needle", at + 1)) {
                if ((at > 0 && fWordChar(s[at - 1])) || (at + 6 < s.size() && fWordChar(s[at + 6])))
                    continue;
                fNoCase = true;
                fCase = fCase || s.compare(at, 6, "needle") == 0;
            }
            if (fCase)
                wants.push_back({path, (int32_t)i, s});
            if (fNoCase)
                wantsNoCase.push_back({path, (int32_t)i, s});
        }
    };
    auto joined = [](const std::vector<std::string>& lines) {
        std::string s;
        for (const std::string& l : lines)
            s += l + "\r\n";
        return s;
    };
    std::vector<std::string> many;
    for (int i = 0; i < 2400; ++i)
        many.push_back(i % 3 == 0 ? "x = needle + " + std::to_string(i) + ";"
                                  : i % 3 == 1 ? "y = needles;" : "z = " + std::to_string(i) + ";");
    // "needle" starting 3 bytes before the first 64 KB boundary.
    std::vector<std::string> cross;
    size_t cb = 0;
    while (cb + 101 + 20 <= 65533) {
        cross.push_back(std::string(99, 'a'));
        cb += 101;
    }
    cross.push_back(std::string(65533 - cb - 1, 'b') + " needle tail");
    const std::vector<std::string> astral = {"int a; \xF0\x9F\x98\x80 needle \xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"};
    const std::vector<std::string> upper = {"int NEEDLE;", "Needle x;"};
    const std::vector<std::string> plural = {"needles", "needless"};
    const std::vector<std::string> none = {"int nothing;"};
    std::vector<std::string> paths = {Write("many.c", joined(many)), Write("cross.c", joined(cross)),
                                      Write("astral.c", joined(astral)), Write("upper.c", joined(upper)),
                                      Write("plural.c", joined(plural)), Write("none.c", joined(none))};
    add(paths[0], many);
    add(paths[1], cross);
    add(paths[2], astral);
    add(paths[3], upper);
    // UTF-16 with its mark: the bytes on disk do not hold the text as it is searched.
    std::string utf16 = "\xFF\xFE";
    for (char ch : std::string("int needle;\r\n"))
        utf16 += std::string(1, ch) + std::string(1, '\0');
    paths.push_back(Write("wide.c", utf16));
    wants.push_back({paths.back(), 0, "int needle;"});
    wantsNoCase.push_back(wants.back());
    ASSERT_GT(wants.size(), 2u * 256) << "the listing spans several of the buffer's edits";
    ASSERT_EQ(cross.back().find("needle") + cb, 65533u);
    Table t;
    for (const std::string& p : paths)
        t.File(p);
    for (bool fIgnoreCase : {false, true}) {
        const std::vector<Want>& want = fIgnoreCase ? wantsNoCase : wants;
        SearchOptions o = Opts(0x7);
        o.IgnoreCase = fIgnoreCase;
        SearchRun run;
        int32_t lnHeader;
        Doc* pdoc = Search(&run, o, "needle", t, &lnHeader);
        ASSERT_TRUE(pdoc);
        EXPECT_EQ(run.cFilesSearched, (int)paths.size()) << "a file passed over still counts as searched";
        EXPECT_EQ(run.CErrors(), 0);
        ASSERT_EQ(pdoc->cln - lnHeader - 1, (int32_t)want.size()) << fIgnoreCase;
        for (size_t i = 0; i < want.size(); ++i) {
            int32_t lnRes = lnHeader + 1 + (int32_t)i;
            std::string line = LineOf(pdoc, lnRes);
            std::string tail = " : " + want[i].text;
            ASSERT_GE(line.size(), tail.size()) << line;
            EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << i;
            char szPath[256];
            int32_t lnTarget = -1;
            ASSERT_TRUE(FResolveSourceLink(pdoc, lnRes, szPath, &lnTarget, nullptr)) << i;
            EXPECT_TRUE(FSameFile(szPath, want[i].path.c_str())) << i << " " << szPath;
            EXPECT_EQ(lnTarget, want[i].ln) << i;
        }
        run.Free();
    }
}
