// searcher_test.cpp: searches and replacements over files into the search-results buffer: the
// buffer's lines against a golden file, the file loops' walks and filters, a file another process
// holds, the word index passing files over, the statistics, replace in files and keyword spans.
#include <gtest/gtest.h>
#include "../project/projtest.h"
#include "docfixture.h"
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
#include "toolbox/dlgalert.h"
#include "toolbox/filepath.h"
#include "toolbox/stb.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstdio>
#include <cstdlib>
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
