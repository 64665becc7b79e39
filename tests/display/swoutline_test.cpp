// Folding in real source windows: the formatted fold and the rows after it, the margin's plus and
// minus glyphs, toggling by call and by click, folding every block of a C file (or of a
// selection) to its depth limit, removing the outline, revealing a line a jump goes to, the
// outlining commands through the command table, scrolling by shown rows, the glyphs through a
// workspace round trip, and a window switched to another document.
#include <gtest/gtest.h>
#include "testframe.h"
#include "docfixture.h"
#include "hangguard.h"
#include "symlangs.h"
#include "testutil.h"
#include "commands/cmd.h"
#include "display/format.h"
#include "display/outline.h"
#include "display/stymain.h"
#include "display/sw.h"
#include "display/swdraw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "lang/parse.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "shell/keymap.h"
#include "shell/main.h"
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "toolbox/file.h"
#include "toolbox/mdi.h"
#include "toolbox/shellsvc.h"
#include "toolbox/sound.h"
#include <algorithm>
#include <string>
#include <vector>

namespace {

// 40 lines; a function over lines 10-20 whose body is a code block.
std::vector<std::string> LinesWithFunction()
{
    std::vector<std::string> v;
    for (int i = 0; i < 40; ++i)
        v.push_back("int v" + std::to_string(i) + " = " + std::to_string(i) + ";");
    v[10] = "int f(int a)";
    v[11] = "{";
    for (int i = 12; i < 20; ++i)
        v[i] = "    a += " + std::to_string(i) + ";";
    v[19] = "    return a;";
    v[20] = "}";
    return v;
}

const std::vector<std::string> linesDirectives = {
    "#if A",          // 0
    "int a;",         // 1
    "#else",          // 2
    "int b;",         // 3
    "#endif",         // 4
    "#region R",      // 5
    "int c;",         // 6
    "int d;",         // 7
    "#endregion",     // 8
    "int f(void)",    // 9
    "{",              // 10
    "    return 0;",  // 11
    "}",              // 12
    "int z;",         // 13
};

std::string DisplayOf(const Fli* pfli) { return std::string(pfli->slnDisplay.rgch, pfli->slnDisplay.cch); }

// The context menus the windows build, as they would pop them up, and the item chosen.
struct PopupSeen {
    std::vector<int32_t> list;
    int choice = 0;
} popupSeen;

int RecordPopup(HWND, const int32_t* rgEntry)
{
    popupSeen.list.clear();
    for (int i = 0; rgEntry[i]; ++i)
        popupSeen.list.push_back(rgEntry[i]);
    return popupSeen.choice;
}

void Pump()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

class SwOutlineTest : public ::testing::Test {
protected:
    HWND hwndFrame = nullptr;
    DisplayOptions optsSaved;
    DocPtr pdoc;
    Sw* psw = nullptr;
    int32_t stateWas = 0;
    HangGuard guard{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    void SetUp() override
    {
        InitTypeSets();   // the collapsible types are built from the standard masks
        EnsureBuiltinLangs();
        SetDefaultDocTypes();
        ASSERT_TRUE(InitCmdTable());
        stateWas = AppRunState();
        SetAppRunState(appRunNormal);
        optsSaved = DisplayOpts();
        DisplayOpts().fNoCascade = 1;
        DisplayOpts().MaximizeNewWindows = 0;
        DisplayOpts().AlwaysShowOutlineMarks = 0;
        DisplayOpts().ShowNestingLines = 0;
        DisplayOpts().ShowCurLineMarker = 0;
        if (!PCurStyleSheet())
            SetCurStyleSheet(StyleSheetNew(), false);
        hwndFrame = CreateTestMdiFrame(L"corSwOutlineTestFrame", true);
        ASSERT_TRUE(hwndFrame);
        SetSwForegroundForTest(1);
        SetBeepHook([](UINT) {});
    }
    void TearDown() override
    {
        CloseAllSourceWindows();
        SetBeepHook(nullptr);
        pdoc.reset();
        DestroyMdiTestFrame(hwndFrame);
        DisplayOpts() = optsSaved;
        SetAppRunState(stateWas);
        FreeDocTypes();
    }
    DocPtr NewDoc(const std::vector<std::string>& lines, bool fParse)
    {
        DocPtr p = PdocFromLines(lines);
        EXPECT_TRUE(p);
        if (!p)
            return p;
        EXPECT_TRUE(FDocSetPath(p.get(), "fixture.c"));
        DocDetectType(p.get());
        if (fParse) {
            EXPECT_TRUE(FEnsureDocParsed(p.get(), false, true));
        }
        return p;
    }
    Sw* OpenWindow(Doc* p)
    {
        Sw* pswNew = SwCreatePlain(p, 0);
        EXPECT_NE(pswNew, nullptr);
        if (!pswNew)
            return nullptr;
        if (::IsZoomed(pswNew->hwnd))
            MdiRestore(pswNew->hwnd);
        ::MoveWindow(pswNew->hwnd, 0, 0, 800, 600, TRUE);
        Repaint(pswNew);
        return pswNew;
    }
    void Open(const std::vector<std::string>& lines, bool fParse = true)
    {
        pdoc = NewDoc(lines, fParse);
        ASSERT_TRUE(pdoc);
        psw = OpenWindow(pdoc.get());
        ASSERT_NE(psw, nullptr);
    }
    void Repaint(Sw* p)
    {
        SwInvalidate(p);
        ::InvalidateRect(p->hwnd, nullptr, FALSE);
        ::UpdateWindow(p->hwnd);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    std::string Formatted(int32_t ln, int32_t* plnNext)
    {
        HDC hdc = ::GetDC(psw->hwnd);
        SwBeginFormat(psw, hdc);
        FormatDocLine(ln);
        const Fli* pfli = PfliCur();
        std::string s = DisplayOf(pfli);
        *plnNext = pfli->lnNext;
        SwEndFormat(psw);
        ::ReleaseDC(psw->hwnd, hdc);
        return s;
    }
    // The line of the row after the one showing ln, -1 when ln begins no row.
    int32_t LnOfRowAfter(int32_t ln)
    {
        int irow = IrowOfLine(psw, ln);
        if (irow < 0 || irow + 1 >= psw->crow || ProwsOfSw(psw)[irow].ln != ln)
            return -1;
        return ProwsOfSw(psw)[irow + 1].ln;
    }
    // The glyph square of ln's row: pixels that differ from the margin's ground (taken at the
    // centre of line lnBare's glyph place, where no block starts), and pixels of the ink at the
    // square's centre (both signs cross there), over the square and in its middle column: a
    // plus has its upright there, a minus only the crossing.
    struct Ink {
        int cDiff = -1, cInk = -1, cInkMiddle = -1;
    };
    Ink GlyphInk(int32_t ln, int32_t lnBare)
    {
        Ink ink;
        RECT rc, rcBare;
        SwGlyphRect(psw, ln, &rc);
        SwGlyphRect(psw, lnBare, &rcBare);
        EXPECT_GE(rc.top, 0) << "line " << ln << " has no row";
        EXPECT_GE(rcBare.top, 0) << "line " << lnBare << " has no row";
        if (rc.top < 0 || rcBare.top < 0)
            return ink;
        HDC hdc = ::GetDC(psw->hwnd);
        COLORREF crGround = ::GetPixel(hdc, (rcBare.left + rcBare.right) / 2, (rcBare.top + rcBare.bottom) / 2);
        int xMid = (rc.left + rc.right) / 2;
        COLORREF crInk = ::GetPixel(hdc, xMid, (rc.top + rc.bottom) / 2);
        ink = Ink{0, 0, 0};
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) {
                COLORREF cr = ::GetPixel(hdc, x, y);
                ink.cDiff += cr != crGround;
                ink.cInk += cr == crInk;
                ink.cInkMiddle += cr == crInk && x == xMid;
            }
        ::ReleaseDC(psw->hwnd, hdc);
        return ink;
    }
};

}  // namespace

TEST_F(SwOutlineTest, AFoldShowsItsFirstLineThenTheLineAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(Open(LinesWithFunction()));
    ASSERT_TRUE(SwCollapseAt(psw, 10, 20));
    EXPECT_TRUE(psw->grf & fSwOutlineMarks);
    int32_t cHidden = 0;
    EXPECT_TRUE(SwOutlineCollapsedAt(psw, 10, &cHidden));
    EXPECT_EQ(cHidden, 10);
    int32_t lnNext = 0;
    std::string s = Formatted(10, &lnNext);
    EXPECT_NE(s.find("int f(int a) ..."), std::string::npos) << s;
    EXPECT_EQ(lnNext, 21);
    EXPECT_EQ(Formatted(9, &lnNext).find("..."), std::string::npos);
    EXPECT_EQ(lnNext, 10);
    Repaint(psw);
    EXPECT_EQ(LnOfRowAfter(10), 21);
    EXPECT_EQ(LnOfRowAfter(9), 10);
    EXPECT_EQ(SwOutlineValueAtLine(psw, 10), 0);
    EXPECT_EQ(SwOutlineValueAtLine(psw, 9), 1);
    // Caret steps and row scrolling pass over the hidden lines.
    EXPECT_EQ(LnStepVisible(psw, 10, 1), 21);
    EXPECT_EQ(LnStepVisible(psw, 21, -1), 10);
    EXPECT_EQ(SwLnBackVisible(psw, 21, 11), 0);
    EXPECT_EQ(SwLnBackVisible(psw, 21, 12), -1);
    psw->lnTop = 5;
    Repaint(psw);
    SwScrollLines(psw, 6);   // six rows, the fold one of them
    EXPECT_EQ(psw->lnTop, 21);
    SwScrollLines(psw, -1);
    EXPECT_EQ(psw->lnTop, 10);
    SwScrollLinesEx(psw, -5);   // five document lines, each shown
    EXPECT_EQ(psw->lnTop, 5);
    SwScrollLinesEx(psw, 16);   // lines 6 to 21: six of them shown
    EXPECT_EQ(psw->lnTop, 21);
    // Lines inserted above the fold move it along.
    SwScrollLines(psw, -30);
    ASSERT_TRUE(FDocInsertLineSz(pdoc.get(), 2, "int n1;"));
    ASSERT_TRUE(FDocInsertLineSz(pdoc.get(), 2, "int n2;"));
    ASSERT_TRUE(FDocInsertLineSz(pdoc.get(), 2, "int n3;"));
    EXPECT_FALSE(SwOutlineCollapsedAt(psw, 10, nullptr));
    EXPECT_TRUE(SwOutlineCollapsedAt(psw, 13, &cHidden));
    EXPECT_EQ(cHidden, 10);
    // And a line deleted inside it makes it one shorter.
    ASSERT_TRUE(FDocDeleteLines(pdoc.get(), 16, 1));
    EXPECT_TRUE(SwOutlineCollapsedAt(psw, 13, &cHidden));
    EXPECT_EQ(cHidden, 9);
}

TEST_F(SwOutlineTest, DeletingAFoldsFirstLineShowsTheRestOfIt)
{
    ASSERT_NO_FATAL_FAILURE(Open(LinesWithFunction()));
    auto CHidden = [this] {
        int c = 0;
        for (int32_t ln = 0; ln < pdoc->cln; ++ln)
            c += FOutlineLineHidden(psw->poutline, ln);
        return c;
    };
    // Deleted, or joined onto the line above: the fold around it stays as it was.
    for (bool fJoin : {false, true}) {
        SCOPED_TRACE(fJoin ? "joined" : "deleted");
        ASSERT_TRUE(SwCollapseAt(psw, 2, 30));
        ASSERT_TRUE(SwExpandAt(psw, 2));
        ASSERT_TRUE(SwCollapseAt(psw, 10, 20));
        ASSERT_EQ(CHidden(), 10);
        if (fJoin) {
            Sln sln;
            DocFetchLine(pdoc.get(), 10, &sln);
            ASSERT_TRUE(FDocJoinLines(pdoc.get(), 9, &sln, false));
        } else {
            ASSERT_TRUE(FDocDeleteLines(pdoc.get(), 10, 1));
        }
        EXPECT_EQ(CHidden(), 0);
        EXPECT_FALSE(SwOutlineCollapsedAt(psw, 9, nullptr));
        EXPECT_TRUE(SwOutlineExpandedAt(psw, 2, nullptr));
        Repaint(psw);
        EXPECT_EQ(LnOfRowAfter(9), 10);
        ASSERT_TRUE(FDocInsertLineSz(pdoc.get(), 10, "int back;"));
        SwExpandAll(psw);
    }
}

TEST_F(SwOutlineTest, GlyphsShowPlusForAFoldAndMinusWhenOpenAndTheyToggle)
{
    ASSERT_NO_FATAL_FAILURE(Open(LinesWithFunction()));
    ASSERT_TRUE(SwCollapseAt(psw, 10, 10));   // the block of the line: the function
    int32_t cHidden = 0;
    ASSERT_TRUE(SwOutlineCollapsedAt(psw, 10, &cHidden));
    EXPECT_EQ(cHidden, 10);
    Repaint(psw);
    Ink plus = GlyphInk(10, 3);
    EXPECT_EQ(GlyphInk(3, 4).cDiff, 0) << "no block at line 3";
    EXPECT_GT(plus.cDiff, 0);

    EXPECT_TRUE(SwToggleAt(psw, 10));
    EXPECT_TRUE(SwOutlineExpandedAt(psw, 10, nullptr));
    Repaint(psw);
    EXPECT_EQ(LnOfRowAfter(10), 11);
    Ink minus = GlyphInk(10, 3);
    EXPECT_GT(minus.cInk, 1);
    EXPECT_GT(plus.cInk, minus.cInk);
    EXPECT_GT(plus.cInkMiddle, 1) << "the plus has its upright";
    EXPECT_EQ(minus.cInkMiddle, 1) << "the minus has none";

    // The second toggle folds again through the block lookup.
    EXPECT_TRUE(SwToggleAt(psw, 10));
    EXPECT_TRUE(SwOutlineCollapsedAt(psw, 10, &cHidden));
    EXPECT_EQ(cHidden, 10);

    // A click on the glyph toggles too.
    Repaint(psw);
    RECT rc;
    SwGlyphRect(psw, 10, &rc);
    ASSERT_GE(rc.top, 0);
    LPARAM lp = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    SwOnMouseButton(psw->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    EXPECT_TRUE(SwOutlineExpandedAt(psw, 10, nullptr));

    SwRemoveOutlining(psw);
    EXPECT_EQ(COutlineBlocks(psw->poutline), 0);
    EXPECT_FALSE(psw->grf & fSwOutlineMarks);
}

TEST_F(SwOutlineTest, CollapseAllFoldsDirectiveBlocksAndSymbols)
{
    ASSERT_NO_FATAL_FAILURE(Open(linesDirectives));
    SwSetCaret(psw, 13, 0);
    SwCollapseAll(psw);
    EXPECT_TRUE(psw->grf & fSwOutlineMarks);
    struct Fold {
        int32_t ln, cHidden;
    };
    for (const Fold& f : {Fold{0, 3}, Fold{2, 1}, Fold{5, 2}, Fold{9, 3}}) {
        int32_t cHidden = -1;
        EXPECT_TRUE(SwOutlineCollapsedAt(psw, f.ln, &cHidden)) << f.ln;
        EXPECT_EQ(cHidden, f.cHidden) << f.ln;
    }
    for (int32_t ln : {4, 8, 13})
        EXPECT_FALSE(FOutlineLineHidden(psw->poutline, ln)) << ln;
    // A region keyword counts over its own length.
    {
        DocPtr pdocX = NewDoc({"#regionX", "int c;", "int d;", "#endregion", "int z;"}, true);
        ASSERT_TRUE(pdocX);
        Sw* pswX = OpenWindow(pdocX.get());
        ASSERT_NE(pswX, nullptr);
        SwCollapseAll(pswX);
        int32_t cHidden = -1;
        EXPECT_TRUE(SwOutlineCollapsedAt(pswX, 0, &cHidden));
        EXPECT_EQ(cHidden, 2);
        SwDestroy(pswX);
    }

    // Inside a selection only the blocks it holds: the region, selected to column 0 after it.
    SwRemoveOutlining(psw);
    ASSERT_TRUE(SwSetSel(psw, 5, 0, 9, 0));
    SwCollapseAll(psw);
    EXPECT_TRUE(SwOutlineCollapsedAt(psw, 5, nullptr));
    EXPECT_FALSE(SwOutlineCollapsedAt(psw, 0, nullptr));
    EXPECT_FALSE(SwOutlineCollapsedAt(psw, 9, nullptr));
    EXPECT_EQ(COutlineBlocks(psw->poutline), 1);
}

TEST_F(SwOutlineTest, CollapseAllStopsBelowTheTenthNestingLevel)
{
    std::vector<std::string> lines(60, "x");
    ASSERT_NO_FATAL_FAILURE(Open(lines, false));
    // Symbols nested 13 deep, level d over lines 2d .. 50 - 2d.
    Tgl* ptgl = TglNew(pdoc.get());
    ASSERT_NE(ptgl, nullptr);
    FreeTgl(pdoc->tgl);
    pdoc->tgl = ptgl;
    Tgl* ptglLevel = ptgl;
    for (int d = 0; d <= 12; ++d) {
        std::string name = "f" + std::to_string(d);
        if (d == 0) {
            ASSERT_TRUE(TglAddSymbol(ptgl, ttFunction, name.c_str(), 0, 0, 0, 50, 1, 0, 0, true));
        } else {
            ASSERT_TRUE(TglAddChild(ptglLevel, 0, ttFunction, name.c_str(), 2 * d, 0, 50 - 2 * d, 1, 2 * d, 0));
            ptglLevel = PtgleAt(ptglLevel, 0)->child;
            ASSERT_TRUE(FTglChild(ptglLevel)) << d;
        }
    }
    SwCollapseAll(psw);
    for (int d = 0; d <= 12; ++d)
        EXPECT_EQ(SwOutlineCollapsedAt(psw, 2 * d, nullptr), d <= depthCollapseAllMax) << "depth " << d;
}

TEST_F(SwOutlineTest, AJumpToAHiddenLineRevealsIt)
{
    ASSERT_NO_FATAL_FAILURE(Open(LinesWithFunction()));
    ASSERT_TRUE(SwCollapseAt(psw, 2, 30));
    ASSERT_TRUE(SwCollapseAt(psw, 10, 20));
    ASSERT_TRUE(FOutlineLineHidden(psw->poutline, 15));
    EXPECT_EQ(SwShowDoc(pdoc.get(), 15), psw);
    EXPECT_FALSE(FOutlineLineHidden(psw->poutline, 15));
    EXPECT_TRUE(SwOutlineExpandedAt(psw, 2, nullptr));
    EXPECT_TRUE(SwOutlineExpandedAt(psw, 10, nullptr));
    Repaint(psw);
    EXPECT_TRUE(FSwLineShown(psw, 15));
}

TEST_F(SwOutlineTest, PageDownCountsShownLinesOverAFold)
{
    std::vector<std::string> v;
    for (int i = 0; i < 300; ++i)
        v.push_back("int v" + std::to_string(i) + ";");
    ASSERT_NO_FATAL_FAILURE(Open(v, false));
    ASSERT_EQ(PswCurrent(), psw);
    psw->lnTop = 5;
    Repaint(psw);
    ASSERT_TRUE(RunCmd(11, cmdsrcMenu));   // Page Down, nothing folded
    int32_t step = psw->lnTop - 5;
    ASSERT_GT(step, 4);
    ASSERT_LT(step, 200);
    psw->lnTop = 5;
    ASSERT_TRUE(SwCollapseAt(psw, 8, 60));   // 9 to 60 hidden
    Repaint(psw);
    ASSERT_TRUE(RunCmd(11, cmdsrcMenu));
    EXPECT_EQ(psw->lnTop, 5 + step + 52);
    EXPECT_EQ(psw->lnTop, LnStepVisible(psw, 5, step));
}

TEST_F(SwOutlineTest, TheOutliningRowsRunThroughTheCommandTable)
{
    ASSERT_NO_FATAL_FAILURE(Open(linesDirectives));
    ASSERT_EQ(PswCurrent(), psw);
    SwSetCaret(psw, 9, 0);
    ASSERT_TRUE(RunCmd(481, cmdsrcMenu));   // Collapse: the function around the caret
    EXPECT_TRUE(SwOutlineCollapsedAt(psw, 9, nullptr));
    ASSERT_TRUE(RunCmd(480, cmdsrcMenu));   // Expand
    EXPECT_TRUE(SwOutlineExpandedAt(psw, 9, nullptr));
    ASSERT_TRUE(RunCmd(706, cmdsrcMenu));   // Toggle Expansions: folds
    EXPECT_TRUE(SwOutlineCollapsedAt(psw, 9, nullptr));
    ASSERT_TRUE(RunCmd(706, cmdsrcMenu));   // and opens
    EXPECT_TRUE(SwOutlineExpandedAt(psw, 9, nullptr));
    ASSERT_TRUE(SwSetSel(psw, 1, 0, 3, 2));
    ASSERT_TRUE(RunCmd(706, cmdsrcMenu));   // with a selection: its lines
    int32_t cHidden = 0;
    EXPECT_TRUE(SwOutlineCollapsedAt(psw, 1, &cHidden));
    EXPECT_EQ(cHidden, 2);
    SwSetCaret(psw, 13, 0);
    ASSERT_TRUE(RunCmd(703, cmdsrcMenu));   // Collapse All
    for (int32_t ln : {0, 5, 9})
        EXPECT_TRUE(SwOutlineCollapsedAt(psw, ln, nullptr)) << ln;
    ASSERT_TRUE(RunCmd(702, cmdsrcMenu));   // Expand All
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        EXPECT_FALSE(FOutlineLineHidden(psw->poutline, ln)) << ln;
    ASSERT_TRUE(psw->grf & fSwOutlineMarks);
    ASSERT_TRUE(RunCmd(704, cmdsrcMenu));   // Show Outlining, shown: removes it
    EXPECT_FALSE(psw->grf & fSwOutlineMarks);
    EXPECT_EQ(COutlineBlocks(psw->poutline), 0);
    ASSERT_TRUE(RunCmd(704, cmdsrcMenu));   // not shown: shows it
    EXPECT_TRUE(psw->grf & fSwOutlineMarks);

    ClearConfigDirty();
    int32_t fNesting = DisplayOpts().ShowNestingLines;
    ASSERT_TRUE(RunCmd(806, cmdsrcMenu));   // Show Nesting Lines
    EXPECT_NE(DisplayOpts().ShowNestingLines, fNesting);
    EXPECT_TRUE(FConfigDirty());
    ASSERT_TRUE(RunCmd(806, cmdsrcMenu));
    EXPECT_EQ(DisplayOpts().ShowNestingLines, fNesting);
}

TEST_F(SwOutlineTest, AWorkspaceRoundTripKeepsTheGlyphsShown)
{
    ASSERT_NO_FATAL_FAILURE(Open(LinesWithFunction()));
    Sw* pswPlain = OpenWindow(pdoc.get());
    ASSERT_NE(pswPlain, nullptr);
    SwShowOutlineGlyphs(psw, true);
    ASSERT_TRUE(psw->grf & fSwOutlineMarks);
    ASSERT_FALSE(pswPlain->grf & fSwOutlineMarks);
    char szDir[MAX_PATH];
    ::GetTempPathA(MAX_PATH, szDir);
    std::string path = std::string(szDir) + "swoutline_layout.bin";
    ::DeleteFileA(path.c_str());
    Fn fn = OpenFnRW(path.c_str(), true);
    ASSERT_NE(fn, fnNil);
    SwDocPair pairs[] = {{1, pdoc.get()}};
    ASSERT_TRUE(FWriteWindowLayouts(fn, pairs, 1));
    SwDestroy(pswPlain);
    SwDestroy(psw);
    psw = nullptr;
    ASSERT_EQ(PswFirst(), nullptr);
    SeekFn(fn, 0);
    int cMade = -1;
    EXPECT_EQ(FReadWindowLayouts(fn, pairs, 1, 0x04000071, &cMade), 1);
    CloseFn(fn);
    ::DeleteFileA(path.c_str());
    ASSERT_EQ(cMade, 2);
    int cWithGlyphs = 0;
    for (Sw* p = PswFirst(); p; p = p->pswNext)
        cWithGlyphs += (p->grf & fSwOutlineMarks) != 0;
    EXPECT_EQ(cWithGlyphs, 1);
    // And new windows show them from the start when the option asks.
    DisplayOpts().AlwaysShowOutlineMarks = 1;
    Sw* pswNew = OpenWindow(pdoc.get());
    ASSERT_NE(pswNew, nullptr);
    EXPECT_TRUE(pswNew->grf & fSwOutlineMarks);
}

// The menus' Expand or Collapse item follows the fold at the first selected line: the margin
// menu's click moves the caret first, the text menu takes the caret as it is; the item chosen
// comes back as a command and runs.
TEST_F(SwOutlineTest, ContextMenusOfferExpandOnAFoldedLineElseCollapse)
{
    ASSERT_NO_FATAL_FAILURE(Open(LinesWithFunction()));
    ASSERT_EQ(PswCurrent(), psw);
    SetSwPopupForTest(RecordPopup);
    popupSeen = PopupSeen{};
    auto RightClick = [&](int x, int y) {
        POINT pt = {x, y};
        ::ClientToScreen(psw->hwnd, &pt);
        ::SendMessageW(psw->hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(psw->hwnd), MAKELPARAM(pt.x, pt.y));
    };
    auto Has = [](int32_t cmd) {
        return std::find(popupSeen.list.begin(), popupSeen.list.end(), cmd) != popupSeen.list.end();
    };
    struct Case {
        bool fFolded;     // the function's block (10 to 20) folded first
        bool fMargin;     // a click in the margin at the line, else in the text with the caret there
        int32_t ln;
        int32_t cmdWant;  // 480 Expand, 481 Collapse
    } rgcase[] = {
        {true, true, 10, 480},  {true, true, 3, 481},   {false, true, 10, 481},
        {true, false, 10, 480}, {true, false, 21, 481}, {false, false, 10, 481},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(testing::Message() << "folded " << c.fFolded << " margin " << c.fMargin << " line " << c.ln);
        SwExpandAll(psw);
        if (c.fFolded)
            ASSERT_TRUE(SwCollapseAt(psw, 10, 20));
        psw->lnTop = 0;
        Repaint(psw);
        popupSeen.list.clear();
        RECT rc;
        SwGlyphRect(psw, c.ln, &rc);
        ASSERT_GE(rc.top, 0);
        if (c.fMargin) {
            SwSetCaret(psw, 30, 0);
            RightClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
            EXPECT_EQ(psw->sel.lnFirst, c.ln) << "the click moved the caret";
        } else {
            SwSetCaret(psw, c.ln, 0);
            RightClick(psw->xText + 40, (rc.top + rc.bottom) / 2);
        }
        ASSERT_FALSE(popupSeen.list.empty());
        EXPECT_TRUE(Has(c.cmdWant));
        EXPECT_FALSE(Has(c.cmdWant == 480 ? 481 : 480));
        EXPECT_TRUE(Has(c.fMargin ? 704 : 807)) << "Show Outlining, or the Outlining submenu";
    }
    // The item chosen comes back to the frame as a command, which runs it on the caret's line.
    struct Choice {
        bool fFolded;
        int32_t cmd;
        int state;   // afterwards: 0 folded at 10, 1 opened at 10, 2 no outline left
    } rgchoice[] = {{true, 480, 1}, {false, 481, 0}, {true, 704, 2}};
    for (const Choice& c : rgchoice) {
        SCOPED_TRACE(testing::Message() << "choice " << c.cmd);
        SwExpandAll(psw);
        if (c.fFolded)
            ASSERT_TRUE(SwCollapseAt(psw, 10, 20));
        Repaint(psw);
        RECT rc;
        SwGlyphRect(psw, 10, &rc);
        ASSERT_GE(rc.top, 0);
        SwSetCaret(psw, 30, 0);
        popupSeen.choice = c.cmd;
        Pump();
        RightClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        MSG msg;
        ASSERT_TRUE(::PeekMessageW(&msg, hwndFrame, WM_COMMAND, WM_COMMAND, PM_REMOVE));
        ASSERT_EQ(msg.wParam, static_cast<WPARAM>(c.cmd));
        ASSERT_TRUE(RunCmd(static_cast<int>(msg.wParam), cmdsrcMenu));
        EXPECT_EQ(SwOutlineCollapsedAt(psw, 10, nullptr), c.state == 0);
        EXPECT_EQ(SwOutlineExpandedAt(psw, 10, nullptr), c.state == 1);
        EXPECT_EQ(COutlineBlocks(psw->poutline) == 0, c.state == 2);
    }
    popupSeen.choice = 0;
    SetSwPopupForTest(nullptr);
}

// The outline option reaches the windows already open when the record is applied; applied again
// unchanged it leaves what a window shows on its own.
TEST_F(SwOutlineTest, TheOutlineOptionShowsAndHidesTheGlyphsOfOpenWindows)
{
    ASSERT_NO_FATAL_FAILURE(Open(LinesWithFunction()));
    Sw* pswBelow = psw;
    psw = OpenWindow(pdoc.get());   // on top: its pixels are read
    ASSERT_NE(psw, nullptr);
    ApplyDisplayOptions();   // the option is off
    ASSERT_FALSE(psw->grf & fSwOutlineMarks);
    Repaint(psw);
    EXPECT_EQ(GlyphInk(10, 3).cDiff, 0) << "no glyph without the option";

    DisplayOpts().AlwaysShowOutlineMarks = 1;
    ApplyDisplayOptions();
    Pump();   // no repaint asked for here: the change repaints
    EXPECT_TRUE(psw->grf & fSwOutlineMarks);
    EXPECT_TRUE(pswBelow->grf & fSwOutlineMarks);
    EXPECT_GT(GlyphInk(10, 3).cDiff, 0) << "the function's block shows its glyph";

    DisplayOpts().AlwaysShowOutlineMarks = 0;
    ApplyDisplayOptions();
    Pump();
    EXPECT_FALSE(psw->grf & fSwOutlineMarks);
    EXPECT_FALSE(pswBelow->grf & fSwOutlineMarks);
    EXPECT_EQ(GlyphInk(10, 3).cDiff, 0);

    SwShowOutlineGlyphs(psw, true);
    ApplyDisplayOptions();
    EXPECT_TRUE(psw->grf & fSwOutlineMarks);
    EXPECT_FALSE(pswBelow->grf & fSwOutlineMarks);
}

TEST_F(SwOutlineTest, AWindowSwitchedToAnotherDocumentFoldsNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open(LinesWithFunction()));
    ASSERT_TRUE(SwCollapseAt(psw, 10, 20));
    // The whole-document notice of a new language keeps the fold; new text drops it.
    SwOnDocChangeAll(pdoc.get(), 4, 0, lnWholeDoc);
    EXPECT_TRUE(SwOutlineCollapsedAt(psw, 10, nullptr));
    DocPtr pdocOther = NewDoc(LinesWithFunction(), true);
    ASSERT_TRUE(pdocOther);
    SwSetDoc(psw, pdocOther.get());
    ASSERT_NE(psw->poutline, nullptr);
    EXPECT_EQ(psw->poutline->pdoc, pdocOther.get());
    EXPECT_EQ(COutlineBlocks(psw->poutline), 0);
    int32_t lnNext = 0;
    EXPECT_EQ(Formatted(10, &lnNext).find("..."), std::string::npos);
    EXPECT_EQ(lnNext, 11);
    Repaint(psw);
    EXPECT_EQ(LnOfRowAfter(10), 11);
    // Back on the first document, the fold made there is gone too.
    SwSetDoc(psw, pdoc.get());
    EXPECT_FALSE(SwOutlineCollapsedAt(psw, 10, nullptr));
    ASSERT_TRUE(SwCollapseAt(psw, 10, 20));
    ASSERT_TRUE(DocSetText(pdoc.get(), "int a;\r\nint b;"));
    EXPECT_EQ(COutlineBlocks(psw->poutline), 0);
}

// The document layer's kinds reach the rows as it means them: inserted and deleted lines lose
// their rows (laid out again), lines changed in place keep theirs, marked for repaint.
TEST_F(SwOutlineTest, DocumentEditKindsDropOrRepaintTheRowsOfTheirLines)
{
    ASSERT_NO_FATAL_FAILURE(Open(LinesWithFunction()));
    struct Case {
        int kind;
        bool fDropped;
    };
    for (const Case& c : {Case{kedInsert, true}, Case{kedDelete, true}, Case{kedChange, false}, Case{3, false}}) {
        SCOPED_TRACE(c.kind);
        Repaint(psw);
        int irow = IrowOfLine(psw, 5);
        ASSERT_GE(irow, 0);
        ASSERT_EQ(ProwsOfSw(psw)[irow].ln, 5);
        ProwsOfSw(psw)[irow].grfRow &= ~fRowDirty;
        SwOnDocChange(psw, c.kind, 5, 5);
        const SwRow& row = ProwsOfSw(psw)[irow];
        EXPECT_EQ(row.ln == -1, c.fDropped);
        EXPECT_EQ((row.grfRow & fRowDirty) != 0, !c.fDropped);
    }
}

// The outline option changed with no window open, then with many: MDI windows follow it, one
// switched to no document among them as well, and an embedded window keeps its own state.
TEST_F(SwOutlineTest, TheOutlineOptionWithNoWindowsManyAndOneWithoutADocument)
{
    ASSERT_EQ(PswFirst(), nullptr);
    for (int32_t f : {1, 0, 1, 0}) {
        DisplayOpts().AlwaysShowOutlineMarks = f;
        ApplyDisplayOptions();   // nothing to reach
    }
    pdoc = NewDoc(LinesWithFunction(), true);
    ASSERT_TRUE(pdoc);
    std::vector<Sw*> rgpsw;
    for (int i = 0; i < 12; ++i) {
        Sw* p = OpenWindow(pdoc.get());
        ASSERT_NE(p, nullptr);
        rgpsw.push_back(p);
    }
    SwSetDoc(rgpsw[5], nullptr);
    Sw* pswEmbedded = SwNew(pdoc.get(), false);
    ASSERT_NE(pswEmbedded, nullptr);
    for (int32_t f : {1, 1, 0, 1, 0}) {
        SCOPED_TRACE(testing::Message() << "option " << f);
        DisplayOpts().AlwaysShowOutlineMarks = f;
        ApplyDisplayOptions();
        Pump();
        for (size_t i = 0; i < rgpsw.size(); ++i)
            EXPECT_EQ((rgpsw[i]->grf & fSwOutlineMarks) != 0, f != 0) << "window " << i;
        EXPECT_FALSE(pswEmbedded->grf & fSwOutlineMarks);
    }
    // A window opened afterwards takes the option as it stands.
    DisplayOpts().AlwaysShowOutlineMarks = 1;
    ApplyDisplayOptions();
    Sw* pswLate = OpenWindow(pdoc.get());
    ASSERT_NE(pswLate, nullptr);
    EXPECT_TRUE(pswLate->grf & fSwOutlineMarks);
    SwFree(pswEmbedded);
}
