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

}  // namespace
