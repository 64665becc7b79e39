// Command lines applied with real documents in a real frame: line numbers, the document brought to
// the front, quoted names, options by their exact case, the symbol option and the Reset requests.
#include <gtest/gtest.h>
#include "testutil.h"
#include "docenv.h"
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/workspace.h"
#include "shell/cmdline.h"
#include "shell/config.h"
#include "shell/main.h"
#include "toolbox/dlgalert.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include <set>
#include <string>
#include <vector>

namespace {

class CmdLineApply : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(FInitScreen(nullptr));
        ASSERT_TRUE(InitCmdTable());
    }
    static void TearDownTestSuite() { CloseRecoveryFile(); }
    void SetUp() override
    {
        StartDocLayers("CorlithCmdLineTest\\4.0", false);
        ResetConfigurationDefaults();
        ASSERT_TRUE(FRegisterFrameClass(::GetModuleHandleW(nullptr)));
        RECT rc = {20, 20, 820, 520};
        ASSERT_NE(HwndCreateMainFrame(&rc), nullptr);
        SetAppRunState(appRunNormal);
        std::string lines;
        for (int i = 1; i <= 40; ++i)
            lines += "line " + std::to_string(i) + "\r\n";
        dir.Make("a.c", lines);
        dir.Make("b.c", lines);
        dir.Make("my file.c", lines);
        SetResetRequests(ResetRequests{});
    }
    void TearDown() override
    {
        SetResetRequests(ResetRequests{});
        FCloseAllDocs(false, false);
        pdocCurrent = nullptr;
        ::DestroyWindow(hwndMainFrame);
        hwndMainFrame = hwndMdiClient = nullptr;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        StopDocLayers(false);
    }
    void Apply(const std::string& line, bool fLoadWorkspace = false)
    {
        CmdLineArgs args;
        args.Parse(("corlith4.exe " + line).c_str());
        args.Apply(fLoadWorkspace, dir.Path().c_str());
    }
    // The caret line of the document's window, -1 when it has none open.
    int32_t CaretLine(const char* szName)
    {
        Doc* pdoc = PdocFromPath((dir / szName).c_str());
        for (Sw* psw = PswFirst(); pdoc && psw; psw = psw->pswNext)
            if (psw->pdoc == pdoc)
                return psw->sel.lnFirst;
        return -1;
    }
    std::string CurrentName()
    {
        char sz[256] = "";
        GetDocPath(pdocCurrent, sz);
        const char* pch = strrchr(sz, '\\');
        return pch ? pch + 1 : sz;
    }
    TempDir dir;
};

TEST_F(CmdLineApply, FilesOpenAtTheirLinesAndTheMarkedOneComesToTheFront)
{
    const struct {
        const char* szLine;
        int32_t lnA, lnB, lnMy;   // -1: not open
        const char* szFront;      // null: any
    } rgCase[] = {
        {"+12 a.c b.c", 11, 0, -1, nullptr},
        {"+0 a.c", 0, -1, -1, nullptr},
        {"+-3 a.c", 0, -1, -1, nullptr},
        {"+b.c a.c", 0, 0, -1, "b.c"},
        {"\"my file.c\"", -1, -1, 0, nullptr},
        {"+7 \"my file.c\" b.c", -1, 0, 6, nullptr},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.szLine);
        Apply(c.szLine);
        EXPECT_EQ(CaretLine("a.c"), c.lnA);
        EXPECT_EQ(CaretLine("b.c"), c.lnB);
        EXPECT_EQ(CaretLine("my file.c"), c.lnMy);
        if (c.szFront)
            EXPECT_EQ(CurrentName(), c.szFront);
        ASSERT_TRUE(FCloseAllDocs(false, false));
        pdocCurrent = nullptr;
    }
}

// Options compare with their case: "/P" is no option; "/p" and "/f" want an argument, and a
// symbol given to "/f" is looked up (and reported when nowhere to be found).
TEST_F(CmdLineApply, OptionsByTheirExactNameAndTheSymbolOption)
{
    const struct {
        const char* szLine;
        const char* szAlert;   // the last notice given
    } rgCase[] = {
        {"/P", "Invalid Option: /P"},
        {"-Q a.c", "Invalid Option: -Q"},
        {"/f", "You must specify a symbol name with the /f option."},
        {"/p", "You must specify a project name with the /p and /pt options."},
        {"-print", "You must specify a file name with the /print option."},
        {"+", "Line number or file name should follow '+'."},
        {"a.c -f NoSuchSymbolAnywhere", "Symbol not found: NoSuchSymbolAnywhere"},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.szLine);
        int cShown = CAlertsSuppressedShown();
        Apply(c.szLine);
        EXPECT_GT(CAlertsSuppressedShown(), cShown);
        EXPECT_STREQ(SzLastSuppressedAlert(), c.szAlert);
        ASSERT_TRUE(FCloseAllDocs(false, false));
        pdocCurrent = nullptr;
    }
    // "-print" opens the file to print it and closes it again; nothing is left open.
    Apply("-print a.c");
    EXPECT_EQ(PdocFromPath((dir / "a.c").c_str()), nullptr);
}

// With the previous session's files not to be opened the start says so instead; the Reset
// dialog's first box leaves the project options undone.
TEST_F(CmdLineApply, ResetRequestsSkipTheWorkspaceAndTheProjectOptions)
{
    ResetRequests req;
    req.fWorkspace = true;
    SetResetRequests(req);
    int cShown = CAlertsSuppressedShown();
    Apply("", true);
    EXPECT_EQ(CAlertsSuppressedShown(), cShown + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(),
                 "The files from your previous session were not opened because the Reset option was used to start "
                 "Corlith.");
    req = ResetRequests{};
    req.fSkipProject = true;
    SetResetRequests(req);
    cShown = CAlertsSuppressedShown();
    Apply("/p NoSuchProject a.c /pc");
    EXPECT_EQ(CAlertsSuppressedShown(), cShown) << "nothing said: the options are only logged";
    EXPECT_EQ(CaretLine("a.c"), 0) << "the project's name was taken as its argument, the file still opens";
}

// The open documents, counted.
int CDocsOpen()
{
    int c = 0;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        ++c;
    return c;
}

// One file named every way a caller may spell it (case, a ".." step, forward slashes, its short
// name) opens one document, from the command line and from a DDE client alike.
TEST_F(CmdLineApply, OneFileUnderManyNamesOpensOneDocument)
{
    std::string longName = dir.Make("a rather long name.c", "int x;\r\n");
    ::CreateDirectoryW(WszFromUtf8(dir / "sub").c_str(), nullptr);
    wchar_t wszShort[MAX_PATH] = L"";
    std::string shortName;
    if (::GetShortPathNameW(WszFromUtf8(longName).c_str(), wszShort, MAX_PATH))
        shortName = Utf8FromWsz(wszShort);
    std::string slashed = longName;
    for (char& ch : slashed)
        if (ch == '\\')
            ch = '/';
    std::string upper = longName;
    for (char& ch : upper)
        ch = (char)toupper((unsigned char)ch);
    std::vector<std::string> names = {longName, upper, dir / "sub\\..\\a rather long name.c", slashed,
                                      dir / ".\\a rather long name.c"};
    if (!shortName.empty() && shortName != longName)
        names.push_back(shortName);
    for (bool fDde : {false, true}) {
        SCOPED_TRACE(fDde ? "DDE" : "command line");
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            if (fDde)
                EXPECT_EQ(DdeRunExecuteString(("[OPEN(\"" + name + "\")]").c_str()), 0x8000);
            else
                Apply("\"" + name + "\"");
            EXPECT_EQ(CDocsOpen(), 1);
            EXPECT_EQ(PdocFromPath(longName.c_str()), pdocFirst);
        }
        ASSERT_TRUE(FCloseAllDocs(false, false));
        pdocCurrent = nullptr;
    }
}

// Names longer than a path may be: refused whole with the path-length message, never opened cut
// short; a name of the greatest length still opens.
TEST_F(CmdLineApply, ADdeNameLongerThanAPathIsRefusedNotCut)
{
    // A real file whose full path is 255 bytes.
    std::string folder = dir.Path();
    std::string sub = folder;
    while (sub.size() < 200) {
        sub += "\\dddddddddddddddddddd";
        ::CreateDirectoryW(WszFromUtf8(sub).c_str(), nullptr);
    }
    std::string longest = sub + "\\" + std::string(255 - sub.size() - 1 - 2, 'f') + ".c";
    ASSERT_EQ(longest.size(), 255u);
    ASSERT_TRUE(FWriteWholeFile(longest, "int f;\r\n"));
    EXPECT_EQ(DdeRunExecuteString(("[OPEN(" + longest + ")]").c_str()), 0x8000);
    EXPECT_EQ(CDocsOpen(), 1);
    EXPECT_EQ(PdocFromPath(longest.c_str()), pdocFirst);
    ASSERT_TRUE(FCloseAllDocs(false, false));
    pdocCurrent = nullptr;
    // The same file by a name made longer with "." steps, and a name past any path.
    std::string dotted = folder;
    for (size_t i = folder.size(); i < sub.size();) {
        size_t next = sub.find('\\', i + 1);
        if (next == std::string::npos)
            next = sub.size();
        dotted += sub.substr(i, next - i) + "\\.";
        i = next;
    }
    dotted += longest.substr(sub.size());
    ASSERT_GT(dotted.size(), 255u);
    for (const std::string& name : {dotted, std::string(300, 'x') + ".c", dir / (std::string(400, 'y') + ".c")}) {
        SCOPED_TRACE(name.size());
        int cShown = CAlertsSuppressedShown();
        int cGroups = 0;
        DdeRunExecuteString(("[OPEN(" + name + ")][NEW(.c)]").c_str(), &cGroups);
        EXPECT_EQ(cGroups, 1) << "the groups after a refused one do not run";
        EXPECT_EQ(CAlertsSuppressedShown(), cShown + 1);
        EXPECT_EQ(std::string(SzLastSuppressedAlert()).rfind("File path is too long: ", 0), 0u) << SzLastSuppressedAlert();
        EXPECT_EQ(CDocsOpen(), 0);
    }
}

// Words of a command line: quotes join blanks into a word anywhere in it, an unclosed quote ends
// its word, and a line longer than the parser holds loses its last words whole, never one cut short.
TEST_F(CmdLineApply, QuotedWordsAndAnOverlongLineNeverGiveANameCutShort)
{
    const struct {
        const char* szLine;
        std::vector<std::string> words;
    } rgCase[] = {
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"\" x", {"", "x"}},
        {"\"a b\"\"c d\"", {"a bc d"}},
        {"\"open x", {"", "open", "x"}},
        {"x\"", {"x"}},
        {"\t a \t b\t", {"a", "b"}},
        {"\"\"\"\"", {""}},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.szLine);
        CmdLineArgs args;
        args.Parse((std::string("corlith4.exe ") + c.szLine).c_str());
        std::vector<std::string> words(args.rgszWords, args.rgszWords + args.cWords);
        EXPECT_EQ(words, c.words);
    }
    // Lines past the limit, cut at every place within a long last name.
    std::string name = "\"" + std::string(60, 'n') + " tail.c\"";
    for (int pad = 0; pad < 80; pad += 3) {
        std::string line = "corlith4.exe";
        std::set<std::string> whole;
        int i = 0;
        while (line.size() + pad < (size_t)cbCmdLineMax - 40) {
            std::string w = "w" + std::to_string(i++) + std::string(20, 'x') + ".c";   // fewer words than the most
            line += " " + w;
            whole.insert(w);
        }
        line += std::string(pad, ' ') + " " + name;
        whole.insert(name.substr(1, name.size() - 2));
        CmdLineArgs args;
        args.Parse(line.c_str());
        ASSERT_GT(args.cWords, 100);
        ASSERT_LT(args.cWords, cCmdLineWordsMax);
        for (int k = 0; k < args.cWords; ++k)
            EXPECT_TRUE(whole.count(args.rgszWords[k])) << pad << ": " << args.rgszWords[k];
    }
}

}  // namespace
