// smwpane_test.cpp: the symbol window pane in MDI source windows of a test frame: its place beside
// the text, its title, hint and type-ahead, its edge, dropping definitions, the symbol lists
// behind it (invalidation, collapsed rows, type sets, expanders, icons, the caret), its section
// and layout record, and the commands through RunCmd.
#include <gtest/gtest.h>
#include "testframe.h"
#include "docfixture.h"
#include "dlgsteps.h"
#include "hangguard.h"
#include "testutil.h"
#include "commands/cmd.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "doc/docload.h"
#include "doc/typing.h"
#include "doc/undo.h"
#include "lang/parse.h"
#include "search/cmdsmw.h"
#include "search/smw.h"
#include "search/tw.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "shell/idle.h"
#include "shell/keymap.h"
#include "shell/main.h"
#include "symbols/cmdtag.h"
#include "symbols/tgl.h"
#include "toolbox/textlist.h"
#include "toolbox/toolbar.h"
#include "doc/docedit.h"
#include "toolbox/coreditbox.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgutil.h"
#include "toolbox/listbox.h"
#include "toolbox/screen.h"
#include "toolbox/sound.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int ilangC = 1, ilangSearchResults = 5, ilangTokenMacros = 11;

const std::vector<std::string> linesC = {
    "struct point {",      // 0
    "    int x;",          // 1
    "    int y;",          // 2
    "};",                  // 3
    "int zeta(void)",      // 4
    "{",                   // 5
    "    return 1;",       // 6
    "}",                   // 7
    "int alpha(void)",     // 8
    "{",                   // 9
    "    return 2;",       // 10
    "}",                   // 11
    "int beta(void)",      // 12
    "{",                   // 13
    "    return 3;",       // 14
    "}",                   // 15
};

void Pump()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

DWORD tFake;
DWORD FakeNow() { return tFake; }

std::vector<UINT> beeps;

class SymbolPaneTest : public ::testing::Test {
protected:
    HWND hwndFrame = nullptr;
    std::vector<DocPtr> docs;
    DocPtr pdocClip;
    Doc* pdocClipWas = nullptr;
    int32_t stateWas = 0;
    HangGuard guard{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    void SetUp() override
    {
        ResetConfigurationDefaults();
        ASSERT_TRUE(InitCmdTable());
        InitKeyMaps();
        KeyMapSetBuiltIn(GlobalKeyMap(), keyMapStandard);
        stateWas = AppRunState();
        SetAppRunState(appRunNormal);
        beeps.clear();
        SetBeepHook([](UINT type) { beeps.push_back(type); });
        DisplayOpts().fNoCascade = 1;
        DisplayOpts().MaximizeNewWindows = 0;
        hwndFrame = CreateTestMdiFrame(L"corSmwTestFrame", true, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 900, 700);
        ASSERT_TRUE(hwndFrame);
        SetSwForegroundForTest(1);
        ASSERT_TRUE(FStartDlgsWithList());
        ASSERT_TRUE(TwInit());
        pdocClip = PdocFromLines({""});
        pdocClipWas = pdocClipboard;
        pdocClipboard = pdocClip.get();
    }
    void TearDown() override
    {
        CloseAllSourceWindows();
        DestroyMdiTestFrame(hwndFrame);
        docs.clear();
        pdocClipboard = pdocClipWas;
        pdocClip.reset();
        SetBeepHook(nullptr);
        SetAppRunState(stateWas);
        SetIdleClockForTest(nullptr);
        ClearConfigDirty();
        Pump();
    }
    Doc* NewDoc(const std::vector<std::string>& lines, int ilang = ilangC)
    {
        docs.push_back(PdocFromLines(lines));
        Doc* pdoc = docs.back().get();
        DocSetLang(pdoc, ilang);
        EXPECT_TRUE(FUpdateDocSymbols(pdoc, false));
        return pdoc;
    }
    // A window on the document with a pane of the options' settings.
    Sw* Window(Doc* pdoc, bool fPane = true)
    {
        Sw* psw = SwCreatePlain(pdoc, -1);
        EXPECT_TRUE(psw);
        if (!psw)
            return nullptr;
        SwSetFocus(psw);
        if (fPane && !psw->psympane)
            EXPECT_TRUE(FSwShowSymbolPane(psw, nullptr, 0));
        ::UpdateWindow(psw->hwnd);
        Pump();
        SwSetSel(psw, 0, 0, 0, 0);
        return psw;
    }
    int Run(int icmd, std::vector<DlgStep> steps = {})
    {
        RunWithDlgSteps(std::move(steps), [icmd] { return RunCmd(icmd, cmdsrcKey); });
        return LastCmdResult();
    }
};

Tw* PtwOf(Sw* psw) { return psw && psw->psympane ? psw->psympane->ptw : nullptr; }

int RowNamed(Tw* ptw, const char* sz)
{
    for (int row = 0; ptw && row < CTgvRows(&ptw->tgv); ++row) {
        char szRow[256];
        TwRowText(ptw, row, nullptr, szRow);
        if (strcmp(szRow, sz) == 0)
            return row;
    }
    return -1;
}

std::string SelectedText(Tw* ptw)
{
    char sz[256] = "";
    TwRowText(ptw, TwSelectedRow(ptw), nullptr, sz);
    return sz;
}

void SelectRows(Tw* ptw, std::vector<int> rows)
{
    Plex* ppl = HplNew(sizeof(int32_t), (int)rows.size() + 1, false);
    for (int row : rows)
        FAppendToPl(ppl, &row);
    LbSetCurSel(HwndOfTw(ptw), rows.empty() ? -1 : rows[0]);
    LbSetSelection(HwndOfTw(ptw), ppl);
}

// Pixels of the color in the rectangle of the window as painted.
int CPixels(HWND hwnd, const RECT& rc, COLORREF cr)
{
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HDC hdc = ::GetDC(hwnd);
    int c = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            c += ::GetPixel(hdc, x, y) == cr;
    ::ReleaseDC(hwnd, hdc);
    return c;
}

// Pixels clearly red (text is drawn smoothed: few are exactly the colour).
int CRedPixels(HWND hwnd, const RECT& rc)
{
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HDC hdc = ::GetDC(hwnd);
    int c = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            COLORREF cr = ::GetPixel(hdc, x, y);
            c += GetRValue(cr) > 160 && GetGValue(cr) < 100 && GetBValue(cr) < 100;
        }
    ::ReleaseDC(hwnd, hdc);
    return c;
}

int CNotFace(HWND hwnd, const RECT& rc)
{
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HDC hdc = ::GetDC(hwnd);
    COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    int c = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            c += ::GetPixel(hdc, x, y) != face;
    ::ReleaseDC(hwnd, hdc);
    return c;
}

}  // namespace

// ---- The pane in its window ----

TEST_F(SymbolPaneTest, PaneNarrowsTheTextByItsWidthAndGivesItBack)
{
    Sw* psw = Window(NewDoc(linesC), false);
    ASSERT_TRUE(psw);
    int32_t xTextBefore = psw->xText;
    RECT rcTextBefore = psw->rcText;
    ASSERT_TRUE(FSwShowSymbolPane(psw, nullptr, 150));
    ASSERT_TRUE(psw->psympane);
    EXPECT_EQ(psw->xText, xTextBefore + 150);
    EXPECT_EQ(psw->dxSymPane, 150);
    RECT rcPane;
    ::GetWindowRect(psw->psympane->hwnd, &rcPane);
    EXPECT_EQ(rcPane.right - rcPane.left, 150);
    EXPECT_TRUE(::IsWindowVisible(HwndSmwList(psw->psympane)));
    EXPECT_GE(RowNamed(PtwOf(psw), "zeta"), 0);
    // A second show changes nothing.
    EXPECT_TRUE(FSwShowSymbolPane(psw, nullptr, 150));
    EXPECT_EQ(psw->xText, xTextBefore + 150);
    SwHideSymbolPane(psw);
    EXPECT_FALSE(psw->psympane);
    EXPECT_EQ(psw->xText, xTextBefore);
    EXPECT_EQ(psw->dxSymPane, 0);
    EXPECT_EQ(psw->rcText.right, rcTextBefore.right);
    EXPECT_EQ(PtwFirst(), nullptr);
}

// A modified document's title gets a red "*"; a pane too short for the title shows none.
TEST_F(SymbolPaneTest, TitleHasARedStarWhenModifiedAndNoneInAShortPane)
{
    TempDir dir;
    std::string text;
    for (const std::string& l : linesC)
        text += l + "\r\n";
    docs.emplace_back(PdocOpen(dir.Make("title.c", text).c_str(), -1, false));
    Doc* pdoc = docs.back().get();
    ASSERT_TRUE(pdoc);
    DocSetLang(pdoc, ilangC);
    ASSERT_TRUE(FUpdateDocSymbols(pdoc, false));
    Sw* psw = Window(pdoc);
    ASSERT_TRUE(psw && psw->psympane);
    HWND hwndPane = psw->psympane->hwnd;
    RECT rc;
    ::GetClientRect(hwndPane, &rc);
    RECT rcTitle = {0, 0, rc.right, 20};
    pdoc->flags &= ~0x1u;
    EXPECT_EQ(CRedPixels(hwndPane, rcTitle), 0);
    EXPECT_GT(CNotFace(hwndPane, RECT{0, 0, rc.right - 2, 18}), 10);   // the name is drawn
    pdoc->flags |= 0x1;
    EXPECT_GT(CRedPixels(hwndPane, rcTitle), 3);
    // Short: the frame made low enough that the pane is under twice the small icon height.
    int dyMin = 2 * ::GetSystemMetrics(SM_CYSMICON);
    ::MoveWindow(hwndPane, 0, 0, rc.right, dyMin - 4, TRUE);
    EXPECT_FALSE(psw->psympane->fTitle);
    EXPECT_EQ(CRedPixels(hwndPane, RECT{0, 0, rc.right, dyMin - 4}), 0);
    EXPECT_EQ(CNotFace(hwndPane, RECT{0, 0, rc.right - 2, 2}), 0);
}

// The hint names the first key of "Activate Symbol Window"; a new binding changes it.
TEST_F(SymbolPaneTest, HintFollowsTheActivateKey)
{
    Sw* psw = Window(NewDoc(linesC));
    ASSERT_TRUE(psw && psw->psympane);
    CorEditBox* pbox = psw->psympane->pbox;
    ASSERT_TRUE(pbox && pbox->szHint);
    EXPECT_STREQ(pbox->szHint, "Symbol Name (Alt+L)");
    KeyMapBind(GlobalKeyMap(), 329, kcCtrl | kcShift | 'Y');
    KeyMapBind(GlobalKeyMap(), 0, 0x8004C);
    SmwRefreshHint(psw->psympane);
    char szKey[100];
    KeyCodeName(KeyOfCmd(329), szKey);
    EXPECT_EQ(std::string(pbox->szHint), std::string("Symbol Name (") + szKey + ")");
}

// Typing in "Symbol Name" selects the best row in name order, and nothing in the others.
TEST_F(SymbolPaneTest, TypingSelectsRowsOnlyInNameOrder)
{
    Sw* psw = Window(NewDoc(linesC));
    ASSERT_TRUE(psw && psw->psympane);
    SymbolPane* ppane = psw->psympane;
    for (int mode : {1, 0}) {
        SmwSetSortMode(ppane, mode);
        TwSelectRow(ppane->ptw, 0);
        std::string before = SelectedText(ppane->ptw);
        ppane->pbox->FSetText("");
        ppane->pbox->OnChange();
        for (const char* sz : {"b", "be"}) {
            ppane->pbox->FSetText(sz);
            ppane->pbox->OnChange();
        }
        if (mode == 0)
            EXPECT_EQ(SelectedText(ppane->ptw), "beta");
        else
            EXPECT_EQ(SelectedText(ppane->ptw), before);
    }
}

// Below one column unit the pane closes and the stored width stays; wider, it is the new width.
TEST_F(SymbolPaneTest, EdgeDragClosesBelowAColumnUnitElseStoresTheWidth)
{
    Sw* psw = Window(NewDoc(linesC));
    ASSERT_TRUE(psw && psw->psympane);
    int32_t widthBefore = SymPaneOpts().Width;
    int32_t xTextNoPane = psw->xText - psw->dxSymPane;
    ClearConfigDirty();
    SmwEndEdgeDrag(psw->psympane, DxSymPaneColumnUnit() - 1);
    EXPECT_FALSE(psw->psympane);
    EXPECT_EQ(SymPaneOpts().Width, widthBefore);
    EXPECT_EQ(psw->xText, xTextNoPane);
    ASSERT_TRUE(FSwShowSymbolPane(psw, nullptr, 0));
    int cx = DxSymPaneColumnUnit() + 37;
    SmwEndEdgeDrag(psw->psympane, cx);
    ASSERT_TRUE(psw->psympane);
    EXPECT_EQ(SymPaneOpts().Width, cx);
    EXPECT_EQ(psw->dxSymPane, cx);
    EXPECT_EQ(psw->xText, xTextNoPane + cx);
    EXPECT_TRUE(FConfigDirty());
    RECT rcPane;
    ::GetWindowRect(psw->psympane->hwnd, &rcPane);
    EXPECT_EQ(rcPane.right - rcPane.left, cx);
}

// A function row dropped on another moves the whole function before it in one undo step; a drop
// on a row of the dragged run changes nothing.
TEST_F(SymbolPaneTest, DropMovesTheWholeFunctionBeforeTheTargetInOneUndoStep)
{
    Doc* pdoc = NewDoc(linesC);
    Sw* psw = Window(pdoc);
    ASSERT_TRUE(psw && psw->psympane);
    SymbolPane* ppane = psw->psympane;
    std::string textBefore = TextOf(pdoc);
    SelectRows(ppane->ptw, {RowNamed(ppane->ptw, "beta")});
    EXPECT_FALSE(FSmwDropRows(ppane, RowNamed(ppane->ptw, "beta"), true));
    EXPECT_EQ(TextOf(pdoc), textBefore);
    ASSERT_TRUE(FSmwDropRows(ppane, RowNamed(ppane->ptw, "zeta"), true));
    EXPECT_EQ(TextOf(pdoc), "struct point {|    int x;|    int y;|};|"
                            "int beta(void)|{|    return 3;|}|"
                            "int zeta(void)|{|    return 1;|}|"
                            "int alpha(void)|{|    return 2;|}|");
    ASSERT_TRUE(FUndo(pdoc));
    EXPECT_EQ(TextOf(pdoc), textBefore);
    // A run of two rows dropped on its own second row: nothing.
    ASSERT_TRUE(FUpdateDocSymbols(pdoc, false));
    ASSERT_TRUE(TwRefreshAll(pdoc, false));
    int rowAlpha = RowNamed(ppane->ptw, "alpha");
    SelectRows(ppane->ptw, {rowAlpha, rowAlpha + 1});
    EXPECT_FALSE(FSmwDropRows(ppane, rowAlpha + 1, true));
    EXPECT_EQ(TextOf(pdoc), textBefore);
}

// ---- The lists ----

// One typed character makes both panes on the document stale; the next idle pass rebuilds them.
TEST_F(SymbolPaneTest, TwoPanesOnOneDocumentInvalidatedByOneCharacterAndRebuiltWhenIdle)
{
    Doc* pdoc = NewDoc(linesC);
    Sw* psw1 = Window(pdoc);
    Sw* psw2 = Window(pdoc);
    ASSERT_TRUE(psw1 && psw2 && psw1 != psw2 && psw1->psympane && psw2->psympane);
    ASSERT_TRUE(TwValid(PtwOf(psw1)) && TwValid(PtwOf(psw2)));
    SwSetSel(psw2, 8, 4, 8, 4);
    int cchg1 = PtwOf(psw1)->cchgModel, cchg2 = PtwOf(psw2)->cchgModel;
    ASSERT_TRUE(TypeCharInSw(psw2, 'q'));
    FDocFlushPendingLine();
    // Until the idle pass parses again, both show what they showed.
    EXPECT_EQ(pdoc->tgl->state, tglStaleState);
    EXPECT_EQ(RowNamed(PtwOf(psw1), "qalpha"), -1);
    tFake = 0x200000;
    SetIdleClockForTest(FakeNow);
    tFake -= 1000;
    StampInput();
    tFake += 1000;
    ClearInterrupt();
    DoIdleTasks();
    SetIdleClockForTest(nullptr);
    EXPECT_TRUE(TwValid(PtwOf(psw1)));
    EXPECT_TRUE(TwValid(PtwOf(psw2)));
    EXPECT_GT(PtwOf(psw1)->cchgModel, cchg1);
    EXPECT_GT(PtwOf(psw2)->cchgModel, cchg2);
    EXPECT_GE(RowNamed(PtwOf(psw1), "qalpha"), 0);
    EXPECT_GE(RowNamed(PtwOf(psw2), "qalpha"), 0);
}

// A collapsed class stays collapsed after a re-parse; of two functions of one name the one nearest
// the saved position.
TEST_F(SymbolPaneTest, CollapsedRowsStayCollapsedAfterAReparse)
{
    std::vector<std::string> lines = {"class Shape:",      "    def area(self):", "        return 0",
                                      "def twin():",       "    def inner():",    "        pass",
                                      "def twin():",       "    def inner():",    "        pass"};
    Doc* pdoc = NewDoc(lines, 22);
    Sw* psw = Window(pdoc);
    ASSERT_TRUE(psw && psw->psympane);
    Tw* ptw = PtwOf(psw);
    ASSERT_TRUE(TwValid(ptw));
    auto rowsNamed = [ptw](const char* szName) {
        std::vector<int> rows;
        for (int row = 0; row < CTgvRows(&ptw->tgv); ++row) {
            char sz[256];
            TwRowText(ptw, row, nullptr, sz);
            if (strcmp(sz, szName) == 0)
                rows.push_back(row);
        }
        return rows;
    };
    int rowShape = RowNamed(ptw, "Shape");
    ASSERT_GE(rowShape, 0);
    ASSERT_EQ(TgvRowState(&ptw->tgv, rowShape), 1);
    ptw->plist->Collapse(rowShape);
    std::vector<int> twins = rowsNamed("twin");
    ASSERT_EQ(twins.size(), 2u);
    ASSERT_EQ(TgvRowState(&ptw->tgv, twins[1]), 1);
    ptw->plist->Collapse(twins[1]);
    // A line inserted at the top moves everything: the names find their rows again.
    ASSERT_TRUE(FDocInsertLineSz(pdoc, 0, "import os"));
    ASSERT_TRUE(FUpdateDocSymbols(pdoc, false));
    ASSERT_TRUE(TwRefreshAll(pdoc, false));
    ASSERT_TRUE(TwValid(ptw));
    EXPECT_EQ(TgvRowState(&ptw->tgv, RowNamed(ptw, "Shape")), 2);
    twins = rowsNamed("twin");
    ASSERT_EQ(twins.size(), 2u);
    EXPECT_EQ(TgvRowState(&ptw->tgv, twins[0]), 1);
    EXPECT_EQ(TgvRowState(&ptw->tgv, twins[1]), 2);
}

// A new type set reaches every list but those of search results and token macros; each is
// rebuilt.
TEST_F(SymbolPaneTest, NewTypeSetLeavesSearchResultsAndTokenMacroListsAlone)
{
    Sw* pswC = Window(NewDoc(linesC));
    Sw* pswResults = Window(NewDoc({"x"}, ilangSearchResults));
    Sw* pswMacros = Window(NewDoc({"x"}, ilangTokenMacros));
    ASSERT_TRUE(PtwOf(pswC) && PtwOf(pswResults) && PtwOf(pswMacros));
    Ttm ttmResults = PtwOf(pswResults)->ttm;
    Ttm ttmMacros = PtwOf(pswMacros)->ttm;
    Ttm ttmFunctions;
    TtmSetSingle(&ttmFunctions, ttFunction);
    TwSetTypeSet(&ttmFunctions);
    EXPECT_EQ(TtmCompare(&PtwOf(pswC)->ttm, &ttmFunctions), 0);
    EXPECT_EQ(TtmCompare(&PtwOf(pswResults)->ttm, &ttmResults), 0);
    EXPECT_EQ(TtmCompare(&PtwOf(pswMacros)->ttm, &ttmMacros), 0);
    for (Sw* psw : {pswC, pswResults, pswMacros})
        EXPECT_TRUE(PtwOf(psw)->grf & fTwStale);
    ASSERT_TRUE(TwRefreshAll(nullptr, false));
    EXPECT_LT(RowNamed(PtwOf(pswC), "point"), 0);
    EXPECT_GE(RowNamed(PtwOf(pswC), "zeta"), 0);
}

// Expanders only in line order; type 70 gets the Custom Tag icon; the caret selects the smallest
// enclosing row.
TEST_F(SymbolPaneTest, ExpandersIconsAndCaretTracking)
{
    Sw* psw = Window(NewDoc(linesC));
    ASSERT_TRUE(psw && psw->psympane);
    Tw* ptw = PtwOf(psw);
    HWND hwndList = HwndOfTw(ptw);
    int rowPoint = RowNamed(ptw, "point");
    for (int mode : {0, 1, 2, 3}) {
        SmwSetSortMode(psw->psympane, mode);
        LbOptions lo;
        LbGetOptions(hwndList, &lo);
        int row = RowNamed(ptw, mode == 1 ? "point" : "point");
        EXPECT_EQ(ptw->plist->GetLevel(RowNamed(ptw, mode == 1 ? "x" : "point.x")) > 0, mode == 1) << mode;
        (void)row;
    }
    SmwSetSortMode(psw->psympane, 1);
    rowPoint = RowNamed(ptw, "point");
    EXPECT_EQ(LbGetExpandState(hwndList, rowPoint), 1);
    // Type 70 through the list's icon request.
    Tgle* pe = PtgleOfRow(&ptw->tgv, RowNamed(ptw, "zeta"));
    ASSERT_TRUE(pe);
    uint8_t ttWas = pe->tt;
    pe->tt = 70;
    EXPECT_EQ(ptw->plist->GetIcon(RowNamed(ptw, "zeta")), ttCustomTag);
    pe->tt = ttWas;
    EXPECT_EQ(ptw->plist->GetIcon(RowNamed(ptw, "zeta")), ttFunction);
    // The caret in "y" of the structure: the member row, not the structure's.
    TwTrackCaret(ptw, 2, 8);
    EXPECT_EQ(SelectedText(ptw), "y");
    TwTrackCaret(ptw, 6, 5);
    EXPECT_EQ(SelectedText(ptw), "zeta");
    TwTrackCaret(ptw, 3, 1);
    EXPECT_EQ(SelectedText(ptw), "point");
}

// ---- Stored forms ----

TEST_F(SymbolPaneTest, SectionRoundTripsAndMissingSortingReads0x2C01)
{
    SymbolPaneOptions& o = SymPaneOpts();
    o.Width = 211;
    o.TextColor = RGB(1, 2, 3);
    o.BackColor = RGB(40, 50, 60);
    o.ShowChanges = 0;
    o.ShowLongFunctions = 1;
    o.grfSort = 2 | fTgvExpandLocals | fTgvExpandStructs;
    TtmSetSingle(&o.ttm, ttFunction);
    TtmAdd(&o.ttm, ttClass);
    SymbolPaneOptions written = o;
    XmlNode* proot = XmlNode::Create("SymbolPane");
    ASSERT_TRUE(proot);
    ASSERT_TRUE(FWriteSymbolPaneOptions(proot));
    ResetSymbolPaneOptions();
    ReadSymbolPaneOptions(proot);
    EXPECT_EQ(o.Width, 211);
    EXPECT_EQ(o.TextColor, written.TextColor);
    EXPECT_EQ(o.BackColor, written.BackColor);
    EXPECT_EQ(o.ShowChanges, 0);
    EXPECT_EQ(o.ShowLongFunctions, 1);
    EXPECT_EQ(o.grfSort, written.grfSort);
    EXPECT_TRUE(FTtInTtm(o.ttm, ttClassPlaceholder));   // follows Class
    for (int tt : {ttFunction, ttClass})
        EXPECT_TRUE(FTtInTtm(o.ttm, tt)) << tt;
    for (int tt : {ttStructure, ttVariable, ttMacro, ttEnumConstant})
        EXPECT_FALSE(FTtInTtm(o.ttm, tt)) << tt;
    EXPECT_STREQ(o.Font.szFace, written.Font.szFace);
    proot->Delete();

    XmlNode* pbare = XmlNode::Create("SymbolPane");
    pbare->FAddAttrInt("Width", 90);
    XmlNode* psort = XmlNode::Create("SymbolPane");
    XmlNode* pchild = psort->AddChild("SymbolSorting");
    pchild->FAddAttrInt("SortMode", 9);
    pchild->FAddAttrInt("ExpandEnums", 1);
    ReadSymbolPaneOptions(pbare);
    EXPECT_EQ(o.grfSort, 0x2C01u);
    EXPECT_EQ(o.ShowChanges, 1);
    EXPECT_EQ(o.ShowLongFunctions, 1);
    EXPECT_EQ(o.Width, 90);
    EXPECT_EQ(GrfSortFromXml(psort), 3u | fTgvExpandEnums);
    pbare->Delete();
    psort->Delete();
    ResetSymbolPaneOptions();
}

// A layout record with flag 0x4 brings the pane back with its order and types; an order above 3
// reads as line order.
TEST_F(SymbolPaneTest, LayoutRecordRestoresOrderAndTypes)
{
    Doc* pdoc = NewDoc(linesC);
    struct Case {
        uint32_t grf;
        int modeWant;
    } rgcase[] = {{0 | fTgvExpandStructs, 0}, {2, 2}, {9 | fTgvExpandClasses, 1}};
    for (const Case& c : rgcase) {
        SwLayoutRec rec = {};
        rec.idSw = 1;
        rec.rcNormal = {10, 10, 500, 400};
        rec.dxMargin = 8;
        rec.dxSymPane = 123;
        rec.xText = 8 + 123;
        rec.grf = fLaySymPane | fLayVertBar;
        rec.symPaneState = c.grf;
        Ttm ttm;
        TtmSetSingle(&ttm, ttFunction);
        memcpy(rec.rgbSymPane, ttm.rgw, sizeof rec.rgbSymPane);
        Sw* psw = SwNew(pdoc, true);
        ASSERT_TRUE(psw);
        ASSERT_EQ(SwCreateFromLayout(psw, &rec), 1);
        ASSERT_TRUE(psw->psympane);
        EXPECT_EQ(SmwSortMode(psw->psympane), c.modeWant);
        Ttm ttmPane = SmwTypeSet(psw->psympane);
        EXPECT_EQ(TtmCompare(&ttmPane, &ttm), 0);
        EXPECT_EQ(psw->dxSymPane, 123);
        EXPECT_EQ(psw->xText, 8 + 123);
        EXPECT_LT(RowNamed(PtwOf(psw), "point"), 0);
        SwDestroy(psw);
        Pump();
    }
}

// ---- Commands ----

// 290 four times returns to the start; from name order the third step is source order, in which
// no sort button is checked.
TEST_F(SymbolPaneTest, SortSymbolWindowCyclesThroughFourOrders)
{
    Sw* psw = Window(NewDoc(linesC));
    ASSERT_TRUE(psw && psw->psympane);
    EXPECT_EQ(Run(316), 0);
    EXPECT_EQ(SmwSortMode(psw->psympane), 0);
    HWND hwndTb = HwndOfToolbar(psw->psympane->ptb);
    std::vector<int> modes;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Run(290), 0);
        modes.push_back(SmwSortMode(psw->psympane));
        if (modes.back() == 3)
            for (int cmd : {316, 317, 318})
                EXPECT_FALSE(::SendMessageW(hwndTb, TB_ISBUTTONCHECKED, cmd, 0)) << cmd;
    }
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_TRUE(::SendMessageW(hwndTb, TB_ISBUTTONCHECKED, 316, 0));
    EXPECT_EQ(Run(318), 0);
    EXPECT_EQ(SmwSortMode(psw->psympane), 2);
    EXPECT_TRUE(::SendMessageW(hwndTb, TB_ISBUTTONCHECKED, 318, 0));
}

// 363-367 on a run of rows; 366 above the first selected symbol when rows are not consecutive;
// without a pane each does nothing and gives 0.
TEST_F(SymbolPaneTest, RowCommandsActOnWholeDefinitions)
{
    Doc* pdoc = NewDoc(linesC);
    Sw* psw = Window(pdoc);
    ASSERT_TRUE(psw && psw->psympane);
    Tw* ptw = PtwOf(psw);
    std::string textBefore = TextOf(pdoc);
    int rowAlpha = RowNamed(ptw, "alpha");
    SelectRows(ptw, {rowAlpha, rowAlpha + 1});
    EXPECT_EQ(Run(363), 0);
    EXPECT_EQ(psw->sel.lnFirst, 8);
    EXPECT_EQ(psw->sel.ichFirst, 0);
    EXPECT_EQ(psw->sel.lnLast, 15);
    EXPECT_EQ(psw->sel.ichLim, 4096);
    SwSetSel(psw, 0, 2, 0, 2);
    EXPECT_EQ(Run(365), 0);   // Copy keeps the selection
    EXPECT_EQ(psw->sel.lnFirst, 0);
    EXPECT_EQ(psw->sel.ichFirst, 2);
    // Not consecutive: "zeta" and "beta" selected, the copy pasted above "zeta".
    SelectRows(ptw, {RowNamed(ptw, "zeta"), RowNamed(ptw, "beta")});
    EXPECT_EQ(Run(363), 1);   // no run
    ASSERT_EQ(Run(366), 0);
    EXPECT_EQ(LineOf(pdoc, 4), "int alpha(void)");
    EXPECT_EQ(LineOf(pdoc, 11), "}");
    EXPECT_EQ(LineOf(pdoc, 12), "int zeta(void)");
    ASSERT_TRUE(FUpdateDocSymbols(pdoc, false));
    ASSERT_TRUE(TwRefreshAll(pdoc, false));
    SelectRows(ptw, {RowNamed(ptw, "point")});
    int clnBefore = pdoc->cln;
    EXPECT_EQ(Run(367), 0);
    EXPECT_EQ(pdoc->cln, clnBefore + 4);
    ASSERT_TRUE(FUpdateDocSymbols(pdoc, false));
    ASSERT_TRUE(TwRefreshAll(pdoc, false));
    SelectRows(ptw, {RowNamed(ptw, "point")});
    EXPECT_EQ(Run(364), 0);
    EXPECT_EQ(pdoc->cln, clnBefore);
    SwHideSymbolPane(psw);
    for (int cmd : {290, 316, 317, 318, 363, 364, 365, 366, 367})
        EXPECT_EQ(Run(cmd), 0) << cmd;
}

// 329 makes the pane when there is none and puts the focus in its box; 291 toggles it.
TEST_F(SymbolPaneTest, ActivateMakesAndFocusesTheBoxAndSymbolWindowToggles)
{
    Sw* psw = Window(NewDoc(linesC), false);
    ASSERT_TRUE(psw);
    ASSERT_FALSE(psw->psympane);
    EXPECT_EQ(Run(329), 0);
    ASSERT_TRUE(psw->psympane);
    EXPECT_TRUE(psw->psympane->fOpenedByCmd);
    EXPECT_EQ(::GetFocus(), HwndSmwBox(psw->psympane));
    EXPECT_EQ(Run(291), 0);
    EXPECT_FALSE(psw->psympane);
    EXPECT_TRUE(psw->grf & fSwSymbolWindow);
    EXPECT_EQ(Run(291), 0);
    EXPECT_TRUE(psw->psympane);
}

// Cancel after "Apply Now" puts back the options from before the dialog; Enum Constant chosen
// under "Symbol Types..." turns "Show enum constants" on.
TEST_F(SymbolPaneTest, OptionsDialogCancelAfterApplyAndEnumConstantsChoice)
{
    Sw* psw = Window(NewDoc(linesC));
    ASSERT_TRUE(psw && psw->psympane);
    SymbolPaneOptions before = SymPaneOpts();
    ASSERT_TRUE(before.grfSort & fTgvExpandClasses);
    EXPECT_EQ(Run(445, {[](DlgRunState* prs) { PressDlgKey(prs, 20); },
                        [](DlgRunState* prs) { PressDlgKey(prs, 30); },
                        [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }}),
              2);
    EXPECT_EQ(SymPaneOpts().grfSort, before.grfSort);
    EXPECT_EQ(PtwOf(psw)->grfSort, before.grfSort);

    SymPaneOpts().grfSort &= ~fTgvExpandEnums;
    TtmRemove(&SymPaneOpts().ttm, ttEnumConstant);
    bool fEnumsBox = false;
    EXPECT_EQ(Run(445, {[](DlgRunState* prs) { PressDlgKey(prs, 31); },
                        [](DlgRunState* prsTypes) {
                            // The type filter: the "Enum Constant" row ticked, then OK.
                            HWND h = HwndOfDlgKey(prsTypes, txkList);
                            Plex* ppl = HplNew(sizeof(int32_t), 1, false);
                            int32_t row = FilterIndexOfType(ttEnumConstant);
                            FAppendToPl(ppl, &row);
                            LbSetSelection(h, ppl);
                            PressDlgKey(prsTypes, txkList, LBN_SELCHANGE);
                            ::SendMessageW(prsTypes->hwnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(h), 2), (LPARAM)h);
                            PressDlgKey(prsTypes, txkOk);
                        },
                        [&fEnumsBox](DlgRunState* prs) {
                            fEnumsBox = DlgGetItemValue(prs, 22) != 0;
                            PressDlgKey(prs, dlgKeyOk);
                        }}),
              0);
    EXPECT_TRUE(fEnumsBox);
    EXPECT_TRUE(SymPaneOpts().grfSort & fTgvExpandEnums);
    EXPECT_TRUE(FTtInTtm(SymPaneOpts().ttm, ttEnumConstant));
    ResetSymbolPaneOptions();
}
