// autocomp_test.cpp: the completion pop-up in a test frame over a C++ document, driven by real
// keys and the idle scheduler's clock.
#include <gtest/gtest.h>
#include "testframe.h"
#include "docfixture.h"
#include "dlgsteps.h"
#include "keyinput.h"
#include "testutil.h"
#include "commands/cmd.h"
#include "display/sw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/typing.h"
#include "extras/templatemgr.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "search/autocomp.h"
#include "search/complete.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/idle.h"
#include "shell/keymap.h"
#include "shell/main.h"
#include "symbols/tll.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include "toolbox/dlgalert.h"
#include "toolbox/sound.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <string>
#include <vector>

namespace {

// Runs the member, scope and snippet completion list through a live MDI frame and source window. A
// test opens lines as a parsed C++ document, puts the caret where typing should start, sends keys,
// and then either moves the fake clock through an idle pass or calls the completion command
// directly. What shows is read back from the global pautocomp, whose list box supplies rows and
// selection. The fixture's psw is the window opened last, and the line and focus checks use it.
// Time moves only when a test calls IdleAfter, so the pause before the list opens is exact to the
// millisecond.
constexpr int ilangCpp = 3;
// Shared by the tests in this process and not put back by SetUp, so the clock only runs forward
// from one test to the next.
DWORD tickNow = 100000;
DWORD FakeClock() { return tickNow; }
// The null test matters because the message pump can call this filter while no pop-up object
// exists.
bool PreFilter(MSG* pmsg) { return pautocomp && pautocomp->PreTranslate(pmsg); }

const std::vector<std::string> rglnFixture = {
    "struct Point {",
    "    int x;",
    "    int y;",
    "    int Xtra;",
    "    void move(int dx, int dy);",
    "};",
    "namespace geo {",
    "int area;",
    "int angle;",
    "}",
    "void f()",
    "{",
    "    Point pt;",
    "    ",
    "}",
};
// Zero-based index of the line holding four spaces inside f(), just after "Point pt;". Adding a
// line above it in rglnFixture means changing this too.
constexpr int32_t lnBlank = 13;

class AutoCompTest : public ::testing::Test {
protected:
    HWND hwndFrame = nullptr;
    std::vector<DocPtr> docs;
    int32_t stateWas = 0;
    Sw* psw = nullptr;

    // Order counts here: the frame must exist before the pop-up is created on it, and the snippet
    // directory is set before FInit. The message filter goes in last, once pautocomp is there to
    // receive messages.
    void SetUp() override
    {
        ResetConfigurationDefaults();
        ASSERT_TRUE(InitCmdTable());
        InitKeyMaps();
        stateWas = AppRunState();
        SetAppRunState(appRunNormal);
        SetBeepHook([](UINT) {});
        SuppressAlerts();
        DisplayOpts().fNoCascade = 1;
        DisplayOpts().MaximizeNewWindows = 0;
        hwndFrame = CreateTestMdiFrame(L"corAutoCompTestFrame", true, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 900, 700);
        ASSERT_TRUE(hwndFrame);
        SetSwForegroundForTest(1);
        ASSERT_TRUE(FStartDlgsWithList());
        ASSERT_NE(PautocompCreate(hwndFrame), nullptr);
        SnippetMgr::SetSnippetDir(TempPath().c_str());
        SnippetMgr::Shutdown();
        ASSERT_TRUE(SnippetMgr::FInit());
        SnippetMgr::AddBuiltins();
        SetSnippetOptionDefaults();
        SetIdleClockForTest(FakeClock);
        PumpPreFilter() = PreFilter;
    }
    // Undoes SetUp from the outside in. The filter goes first so no message reaches a pop-up being
    // destroyed, and pending typing is committed while its window and document still exist.
    // Windows were created from raw Doc pointers, so they and the frame are closed before docs
    // releases the documents.
    void TearDown() override
    {
        PumpPreFilter() = nullptr;
        CommitTyping();
        CompletionHide();
        AutoCompDestroy();
        CloseAllSourceWindows();
        DestroyMdiTestFrame(hwndFrame);
        docs.clear();
        SnippetMgr::Shutdown();
        SnippetMgr::SetSnippetDir("");
        SetIdleClockForTest(nullptr);
        SetBeepHook(nullptr);
        SetAppRunState(stateWas);
        PumpAsMainLoop();
    }
    // Makes the new window psw, replacing any earlier one, while docs keeps earlier documents
    // alive until TearDown. The path takes its number from docs.size(), so documents in one test
    // get different names: ac1.cpp, ac2.cpp and so on. Language and path are set before parsing,
    // and the caret is placed only after focus and pending messages have settled.
    Sw* Open(const std::vector<std::string>& lines, int32_t ln, int ich)
    {
        docs.push_back(PdocFromLines(lines, true));
        Doc* pdoc = docs.back().get();
        pdoc->ilang = ilangCpp;
        pdoc->lang = PlangOfIlang(ilangCpp);
        DocSetPath(pdoc, ("C:\\fix\\ac" + std::to_string(docs.size()) + ".cpp").c_str());
        EXPECT_TRUE(FEnsureDocParsed(pdoc, false, false));
        psw = SwCreatePlain(pdoc, -1);
        EXPECT_TRUE(psw);
        SwSetFocus(psw);
        ::UpdateWindow(psw->hwnd);
        PumpAsMainLoop();
        SwSetSel(psw, ln, ich, ln, ich);
        SwUpdate(psw);
        return psw;
    }
    // Types the text with real keys ('.' ':' '"' '/' through their shifted keys).
    void Keys(const std::string& s)
    {
        std::vector<std::pair<WORD, bool>> keys;
        for (char c : s) {
            // The low byte is the virtual key and bit 0 of the high byte means Shift. For ':' on a
            // US layout this gives Shift down, the semicolon key down and up, then Shift up, so
            // Shift is never held over into the next character.
            SHORT vks = ::VkKeyScanW(static_cast<wchar_t>(c));
            WORD vk = LOBYTE(vks);
            bool fShift = (HIBYTE(vks) & 1) != 0;
            if (fShift)
                keys.push_back({VK_SHIFT, true});
            keys.push_back({vk, true});
            keys.push_back({vk, false});
            if (fShift)
                keys.push_back({VK_SHIFT, false});
        }
        ASSERT_TRUE(FSendKeys(keys));
        // Marks the input time after the keys are sent, so that the milliseconds passed to
        // IdleAfter count from the end of the typing.
        StampInput();
    }
    void Key(WORD vk) { ASSERT_TRUE(FSendKeys({{vk, true}, {vk, false}})); }
    // An idle pass ms after the last input.
    void IdleAfter(DWORD ms)
    {
        tickNow += ms;
        DoIdleTasks();
        PumpAsMainLoop();
    }
    bool Shown() { return FCompletionListVisible(); }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> v;
        for (int i = 0; i < CTll(pautocomp->ptll); ++i) {
            char sz[256];
            pautocomp->plb->GetRowText(i, sz);
            v.push_back(sz);
        }
        return v;
    }
    std::string SelectedRow()
    {
        int i = LbCurSel(pautocomp->plb->hwnd);
        if (i < 0)
            return "<none>";
        char sz[256];
        pautocomp->plb->GetRowText(i, sz);
        return sz;
    }
    std::string Line(int32_t ln) { return LineOf(psw->pdoc, ln); }
};

using Rowset = std::vector<std::string>;

TEST_F(AutoCompTest, MembersAfterTheDotOnceTypingPauses)
{
    EditOpts().AutoCompleteDetailMode = 0;
    Open(rglnFixture, lnBlank, 4);
    Keys("pt.");
    // 124 ms is one short of the pause; the extra 1 ms below brings the total to 125, and the list
    // must open exactly there.
    IdleAfter(124);
    EXPECT_FALSE(Shown());
    IdleAfter(1);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Rows(), (Rowset{"move", "x", "Xtra", "y"}));
    EXPECT_EQ(::GetFocus(), psw->hwnd);
    // Under the caret line.
    int x, y, dy, dx;
    // Column 7 is the caret after typing: four spaces plus the three characters of "pt.".
    ASSERT_TRUE(FSwCaretRect(psw, lnBlank, 7, &x, &y, &dy, &dx));
    POINT pt = {x, y + dy};
    ::ClientToScreen(psw->hwnd, &pt);
    RECT rc;
    ::GetWindowRect(pautocomp->hwnd, &rc);
    EXPECT_EQ(rc.left, pt.x);
    EXPECT_EQ(rc.top, pt.y);
    // A case-blind match selects its row; typing on keeps the list up to date.
    Keys("X");
    IdleAfter(10);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(SelectedRow(), "Xtra");
    // With case ignored, both x and Xtra begin with the typed letter. "X" has to land on Xtra
    // although x is listed first, and after the backspace "x" has to land on x, so the exact case
    // decides between them.
    Keys("\bx");
    IdleAfter(10);
    EXPECT_EQ(SelectedRow(), "x");
}

TEST_F(AutoCompTest, WhereNoListShows)
{
    struct Case {
        const char* typed;
        bool fShown;
        bool fInComments;
    } rgcase[] = {
        {"pt:", false, false}, {"geo::", true, false},   {"\"pt.", false, false}, {"1.", false, false},
        {"// pt.", false, false}, {"// pt.", true, true}, {"pt ", false, false},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.typed);
        // Set for each case because "// pt." appears twice, once expecting no list and once
        // expecting one, with this option as the only difference.
        EditOpts().AutoCompleteInComments = c.fInComments;
        Open(rglnFixture, lnBlank, 4);
        Keys(c.typed);
        IdleAfter(200);
        EXPECT_EQ(Shown(), c.fShown);
        if (c.fShown && std::string(c.typed) == "geo::") {
            EXPECT_EQ(Rows(), (Rowset{"angle", "area"}));
        }
        CommitTyping();
        CompletionHide();
        CloseAllSourceWindows();
    }
}

TEST_F(AutoCompTest, CompleteSnippetListsOnlySnippets)
{
    Open(rglnFixture, lnBlank, 4);
    Keys("pt.");
    // The command opens the list at once, with no idle pass. After "pt." the rows are just the two
    // snippets that fit in mid-line; the members of Point stay out, as do the whole-line snippets
    // looked for below.
    ASSERT_EQ(CmdCompleteSymbol(779), 0);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Rows(), (Rowset{"date - insert today's date", "time - insert the current time"}));
    CompletionHide();
    // At a line's start the whole-line snippets come too, beside the symbols.
    Open(rglnFixture, lnBlank, 4);
    Keys("i");
    ASSERT_EQ(CmdCompleteSymbol(411), 0);
    ASSERT_TRUE(Shown());
    Rowset rows = Rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "if - if block"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "ife - if-else block"), rows.end());
}

TEST_F(AutoCompTest, LongListsShowTwentyRowsInsideTheScreen)
{
    std::vector<std::string> lines = {"struct Many {"};
    for (int i = 0; i < 25; ++i)
        lines.push_back("    int m" + std::to_string(100 + i) + ";");
    lines.insert(lines.end(), {"};", "void g()", "{", "    Many s;", "    ", "}"});
    RECT rcWork;
    GetWorkAreaAtPoint(0, 0, &rcWork);
    ::SetWindowPos(hwndFrame, nullptr, rcWork.right - 420, rcWork.bottom - 360, 900, 700, SWP_NOZORDER);
    // size() - 2 is the indented blank line just before the closing brace: 32 lines here, so index
    // 30.
    Open(lines, static_cast<int32_t>(lines.size()) - 2, 4);
    Keys("s.");
    IdleAfter(200);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(CTll(pautocomp->ptll), 25);
    RECT rc, rcClient;
    ::GetWindowRect(pautocomp->hwnd, &rc);
    ::GetClientRect(pautocomp->hwnd, &rcClient);
    // The client area is one row height more than the twenty rows. With 25 members not all of them
    // fit, hence the scroll bar checked below.
    EXPECT_EQ(rcClient.bottom, 21 * DyLbRow(pautocomp->plb->hwnd));
    EXPECT_EQ(rc.bottom, rcWork.bottom - 8);
    EXPECT_LE(rc.right, rcWork.right - 8);
    EXPECT_TRUE(::IsWindowVisible(HwndLbScrollBar(pautocomp->plb->hwnd)));
}

TEST_F(AutoCompTest, DetailModeShowsDeclarationsOfUpToEightFunctions)
{
    EditOpts().AutoCompleteDetailMode = 1;
    // One count on each side of the limit of eight: with 2 functions the rows are full
    // declarations, with 9 they fall back to bare names.
    for (int cFunctions : {2, 9}) {
        SCOPED_TRACE(cFunctions);
        // Every document stays open in the test: each has a type of its own.
        std::string type = "Tool" + std::to_string(cFunctions);
        std::vector<std::string> lines = {"struct " + type + " {"};
        for (int i = 0; i < cFunctions; ++i)
            lines.push_back("    int run" + std::to_string(i) + "(int a, char* b);");
        lines.insert(lines.end(), {"};", "void g()", "{", "    " + type + " t;", "    ", "}"});
        Open(lines, static_cast<int32_t>(lines.size()) - 2, 4);
        Keys("t.");
        IdleAfter(200);
        ASSERT_TRUE(Shown());
        Rowset rows = Rows();
        ASSERT_EQ(rows.size(), static_cast<size_t>(cFunctions));
        // The declaration is respaced rather than copied from the source: "char* b" comes back as
        // "char * b".
        EXPECT_EQ(rows[0], cFunctions <= 8 ? "int run0(int a, char * b)" : "run0");
        CommitTyping();
        CompletionHide();
        CloseAllSourceWindows();
    }
}

TEST_F(AutoCompTest, EnterInsertsNameAndParametersAndNothingReopens)
{
    EditOpts().AutoCompleteDetailMode = 0;
    Open(rglnFixture, lnBlank, 4);
    Keys("pt.mo");
    IdleAfter(200);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(SelectedRow(), "move");
    Key(VK_RETURN);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(Line(lnBlank), "    pt.move(int dx, int dy)");
    // Columns 12 to 18 cover "int dx", the text just after the parenthesis at column 11, so the
    // next typing replaces the first parameter.
    EXPECT_EQ(psw->sel.ichFirst, 12);
    EXPECT_EQ(psw->sel.ichLim, 18);
    EXPECT_EQ(::GetFocus(), psw->hwnd);
    // 500 ms is well past the 125 ms pause, so a list that was going to reopen after the insertion
    // would have done so by now.
    IdleAfter(500);
    EXPECT_FALSE(Shown());
    // Up and Down move in the list while the focus stays in the window.
    Open(rglnFixture, lnBlank, 4);
    Keys("pt.");
    IdleAfter(200);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(SelectedRow(), "move");
    // From move, the two Downs pass x to Xtra and the Up returns to x. A data member then goes in
    // as its bare name, with no parentheses.
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_UP);
    EXPECT_EQ(SelectedRow(), "x");
    EXPECT_EQ(::GetFocus(), psw->hwnd);
    Key(VK_RETURN);
    EXPECT_EQ(Line(lnBlank), "    pt.x");
}

// A choice whose parameters would make the line longer than the editor keeps leaves the line
// as it was, and the pop-up closes.
TEST_F(AutoCompTest, AChoicePastTheLongestLineLeavesTheLine)
{
    EditOpts().AutoCompleteDetailMode = 0;
    std::vector<std::string> lines = rglnFixture;
    // Sizes the line so that only the parameters overflow it. The line starts at cchLineMax - 10
    // characters and "v" makes it cchLineMax - 9. Replacing "mov" with "move" would add 1 and
    // still fit, but "move(int dx, int dy)" adds 17 and ends 8 over.
    std::string tail = " /*" + std::string(cchLineMax - 24, 'c') + "*/";
    lines[lnBlank] = "    pt.mo" + tail;
    Open(lines, lnBlank, 9);
    Keys("v");
    IdleAfter(200);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(SelectedRow(), "move");
    // Taken after the "v" is typed, so the comparison covers only what Enter does.
    std::string before = Line(lnBlank);
    Key(VK_RETURN);
    EXPECT_FALSE(Shown());
    EXPECT_LE(Line(lnBlank).size(), (size_t)cchLineMax);
    EXPECT_EQ(Line(lnBlank), before);
}

TEST_F(AutoCompTest, AClickOutsideHides)
{
    Open(rglnFixture, lnBlank, 4);
    Keys("pt.");
    IdleAfter(200);
    ASSERT_TRUE(Shown());
    // Handed straight to PreTranslate instead of being posted, so its return value can be checked:
    // true for a press in the editor window, which hides the list, and false for one on the list
    // box, which leaves it open.
    MSG msg = {psw->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5), 0, {}};
    EXPECT_TRUE(pautocomp->PreTranslate(&msg));
    EXPECT_FALSE(Shown());
    // A press on the list itself is the list's.
    IdleAfter(10);
    Keys("x");
    IdleAfter(200);
    ASSERT_TRUE(Shown());
    msg.hwnd = pautocomp->plb->hwnd;
    EXPECT_FALSE(pautocomp->PreTranslate(&msg));
    EXPECT_TRUE(Shown());
}

}  // namespace
