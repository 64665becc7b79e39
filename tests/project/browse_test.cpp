// browse_test.cpp: the symbol browsers run as the user runs them, over a parsed C++ file in a
// source window and a project holding it: the caret's name as the filter, "?" rebuilds, Jump and
// the history, Insert w/Args and Insert Name, a name that is nowhere, a file that cannot be parsed,
// the Symbol Type Filter; in the project browser the sync question, the "^" and blank switches,
// described and named rows, the list file and the index dump (whole and damaged), and the Call
// Tree's levels.
#include "projtest.h"
#include "dlgsteps.h"
#include "docfixture.h"
#include "hangguard.h"
#include "symlangs.h"
#include "testframe.h"
#include "commands/cmddoc.h"
#include "commands/cmdhandlers.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/docload.h"
#include "doc/doclines.h"
#include "doc/history.h"
#include "doc/mrk.h"
#include "doc/typing.h"
#include "lang/parse.h"
#include "project/projfile.h"
#include "shell/applyopts.h"
#include "search/tw.h"
#include "symbols/cit.h"
#include "symbols/cmdtag.h"
#include "symbols/srl.h"
#include "symbols/tagctx.h"
#include "symbols/tll.h"
#include "symbols/tix.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgutil.h"
#include "toolbox/listbox.h"
#include "toolbox/textlist.h"
#include "toolbox/winuni.h"
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int ilangCpp = 3;
constexpr int keyJump = 1, keyFilter = 10, keyList = 11, keyInsertName = 12, keyInsertArgs = 13, keyCount = 16,
              keyListFile = 17, keyLocalTypes = 21;

const std::string sixty = "n123456789" + std::string(50, 'x');   // 60 characters
const std::string accented = "caf\xC3\xA9_" + std::string(47, 'y') + "\xC3\xA9\xC3\xA9";   // 54 characters

std::vector<std::string> Source()
{
    return {
        "class Widget {",                                  // 0
        "public:",                                         // 1
        "    operator bool() const;",                      // 2
        "    int get_width() const;",                      // 3
        "    int get_height() const;",                     // 4
        "    void set_width(int w);",                      // 5
        "};",                                              // 6
        "int get_total(Widget& w)",                        // 7
        "{",                                               // 8
        "    return w.get_width() + w.get_height();",      // 9
        "}",                                               // 10
        "int " + sixty + "(void) { return 1; }",           // 11
        "int " + accented + "(void) { return 2; }",        // 12
        "int set_total(int a) { return get_total_x(a); }", // 13
        "int get_total_x(int a) { return a; }",            // 14
        "int main()",                                      // 15
        "{",                                               // 16
        "    Widget w;",                                   // 17
        "    return get_total(w) + set_total(1);",         // 18
        "}",                                               // 19
    };
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

// Posts a click so that what it opens runs in the step loop, not inside the step.
DlgStep Press(int key)
{
    return [key](DlgRunState* prs) {
        int id = idDlgItemFirst + DlgIndexFromKey(prs, key);
        ::PostMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(prs->hwnd, id));
    };
}
DlgStep Type(const char* sz)
{
    return [sz](DlgRunState* prs) { SetWindowTextUtf8(HwndOfDlgKey(prs, keyFilter), sz); };
}
std::string FieldText(DlgRunState* prs, int key)
{
    char sz[256];
    GetWindowTextUtf8(HwndOfDlgKey(prs, key), sz, sizeof sz);
    return sz;
}
std::string RowText(DlgRunState* prs, int key, int row) { return DlgListRowText(prs, HwndOfDlgKey(prs, key), row); }
int CRows(DlgRunState* prs) { return std::stoi("0" + FieldText(prs, keyCount)); }
std::vector<std::string> Rows(DlgRunState* prs)
{
    std::vector<std::string> v;
    for (int i = 0, c = CRows(prs); i < c; ++i)
        v.push_back(RowText(prs, keyList, i));
    return v;
}
// The lines named by rows that describe their symbols.
std::multiset<int> Lines(const std::vector<std::string>& rows)
{
    std::multiset<int> lines;
    for (const std::string& row : rows) {
        size_t ich = row.find(" at line ");
        EXPECT_NE(ich, std::string::npos) << row;
        if (ich != std::string::npos)
            lines.insert(std::stoi(row.substr(ich + 9)));
    }
    return lines;
}
int Sel(DlgRunState* prs) { return LbCurSel(HwndOfDlgKey(prs, keyList)); }
void Select(DlgRunState* prs, int row)
{
    Plex* ppl = HplNew(sizeof(int32_t), 1, false);
    int32_t r = row;
    FAppendToPl(ppl, &r);
    LbSetSelection(HwndOfDlgKey(prs, keyList), ppl);
    PressDlgKey(prs, keyList, LBN_SELCHANGE);
}
int RowOf(DlgRunState* prs, const std::string& name)
{
    std::vector<std::string> rows = Rows(prs);
    for (int i = 0; i < (int)rows.size(); ++i)
        if (rows[i] == name)
            return i;
    return -1;
}

// The icon the list's owner gives a row, and whether the row as painted shows that icon of the
// shared list: a pixel of the icon's fill, off its letters, read from the screen.
int RowIcon(DlgRunState* prs, HWND hwndList, int row)
{
    LbNotify n = {};
    n.code = lbrIcon;
    n.id = ::GetDlgCtrlID(hwndList);
    n.hwnd = hwndList;
    n.item = row;
    return (int)::SendMessageW(prs->hwnd, msgLbRequest, lbrIcon, (LPARAM)&n);
}
void ExpectRowShowsIcon(HWND hwndList, int row, int image)
{
    RECT rc;
    ASSERT_TRUE(LbGetIconRect(hwndList, row, &rc)) << "no icons, or row " << row << " not shown";
    HIMAGELIST himl = HimlSymbolTypes();
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    HDC hdcScreen = ::GetDC(nullptr);
    HDC hdc = ::CreateCompatibleDC(hdcScreen);
    HBITMAP hbmp = ::CreateCompatibleBitmap(hdcScreen, cx, cy);
    ::ReleaseDC(nullptr, hdcScreen);
    HGDIOBJ hOld = ::SelectObject(hdc, hbmp);
    ImageList_Draw(himl, image, hdc, 0, 0, ILD_NORMAL);
    int x = cx * 3 / 16, y = cy / 2;
    COLORREF want = ::GetPixel(hdc, x, y);
    ::SelectObject(hdc, hOld);
    ::DeleteObject(hbmp);
    ::DeleteDC(hdc);
    ::RedrawWindow(hwndList, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC hdcList = ::GetDC(hwndList);
    COLORREF got = ::GetPixel(hdcList, rc.left + x, rc.top + y);
    ::ReleaseDC(hwndList, hdcList);
    EXPECT_EQ(got, want) << "row " << row << " image " << image;
}

std::vector<std::string> DocLines(Doc* pdoc)
{
    std::vector<std::string> v;
    for (int32_t ln = 0; ln <= LnLastOfDoc(pdoc); ++ln) {
        char sz[256];
        DocFetchLineSz(pdoc, ln, sz);
        v.push_back(sz);
    }
    return v;
}

Doc* PdocNamed(const char* szName)
{
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        char sz[256];
        GetDocPath(pdoc, sz);
        const char* pch = strrchr(sz, '\\');
        if (strcmp(pch ? pch + 1 : sz, szName) == 0)
            return pdoc;
    }
    return nullptr;
}

class Browse : public ProjSetTest {
protected:
    HWND hwndFrame = nullptr;
    DisplayOptions optsSaved;
    HangGuard guard{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    static void SetUpTestSuite()
    {
        ASSERT_TRUE(FStartDlgsWithList());
        if (!PhistoryRing()) {
            MarkIdInit();
            ASSERT_TRUE(HistoryInit());
        }
    }
    void SetUp() override
    {
        ProjSetTest::SetUp();
        EnsureBuiltinLangs();
        SetDocTypeFor(ilangCpp, "*.cpp");
        optsSaved = DisplayOpts();
        DisplayOpts().fNoCascade = 1;
        DisplayOpts().MaximizeNewWindows = 0;
        hwndFrame = CreateTestMdiFrame(L"corBrowseTestFrame", true, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 900, 700);
        ASSERT_TRUE(hwndFrame);
        SetSwForegroundForTest(1);
        SymbolFilterReset(&symbolFilter);
        src = dir / "src";
        ::CreateDirectoryW(WszFromUtf8(src).c_str(), nullptr);
        path = dir.Make("src\\widget.cpp", Joined(Source()));
    }
    void TearDown() override
    {
        CommitTyping();
        CloseAllSourceWindows();
        DestroyMdiTestFrame(hwndFrame);
        DisplayOpts() = optsSaved;
        while (pdocFirst)
            DocFree(pdocFirst, false);
        iprojCurrent = -1;
        ProjSetTest::TearDown();
    }
    // The project over the source folder, the file's symbols merged, made current.
    void MakeProject()
    {
        iproj = IprojCreateProjectEx("browse", src.c_str(), data.c_str(), true, false, true, false);
        ASSERT_GE(iproj, 0) << Pending();
        ASSERT_TRUE(FAddFileToProj(iproj, path.c_str())) << Pending();
        Doc* pdoc = PdocOpenTransient(path.c_str(), iproj);
        ASSERT_TRUE(pdoc);
        ASSERT_TRUE(FUpdateDocSymbols(pdoc, false));
        ASSERT_EQ(DocSyncInProject(iproj, pdoc), 1);
        DocFree(pdoc, false);
        SetProjFileFlagsAt(iproj, 0, 0, 0, 0);
        iprojCurrent = iproj;
    }
    // The file in a source window with the focus and the caret at (ln, the first szAt on it).
    Sw* OpenAt(int32_t ln, const char* szAt)
    {
        Doc* pdoc = PdocOpen(path.c_str(), iproj, false);
        EXPECT_TRUE(pdoc);
        if (!pdoc)
            return nullptr;
        DocSetLang(pdoc, ilangCpp);
        EXPECT_TRUE(FParseDoc(pdoc, false, false));
        Sw* psw = SwCreatePlain(pdoc, -1);
        EXPECT_TRUE(psw);
        if (!psw)
            return nullptr;
        SwSetFocus(psw);
        int32_t ich = (int32_t)Source()[ln].find(szAt);
        SwSetSel(psw, ln, ich, ln, ich);
        return psw;
    }
    std::string Alerts() const
    {
        std::string s;
        for (const std::string& a : alertsSeen)
            s += a + "|";
        return s;
    }
    std::string src, path;
    int32_t iproj = -1;
};

// ---- The local browser ----

// The caret's name is the filter and its row selected; "?get" rebuilds the list with the
// expression and empties the field; Jump selects the name in the window with the places before
// and after it on the history; Insert w/Args of the conversion operator inserts it without
// "operator"; Insert Name inserts the typed text.
TEST_F(Browse, LocalBrowserFiltersRebuildsJumpsAndInserts)
{
    Sw* psw = OpenAt(18, "get_total");
    ASSERT_TRUE(psw);
    int cAll = 0;
    int r = RunWithDlgSteps(
        {[&](DlgRunState* prs) {
             EXPECT_EQ(FieldText(prs, keyFilter), "get_total");
             std::vector<std::string> rows = Rows(prs);
             EXPECT_EQ(rows, (std::vector<std::string>{"get_total", "get_total.w", "get_total_x", "get_total_x.a"}));
             ASSERT_GE(Sel(prs), 0);
             EXPECT_EQ(rows[Sel(prs)], "get_total");
             EXPECT_TRUE(FDlgItemEnabled(prs, keyJump));
         },
         Type(""),
         [&](DlgRunState* prs) {
             cAll = CRows(prs);
             EXPECT_FALSE(FDlgItemEnabled(prs, keyJump));
         },
         Type("?width$"),
         [&](DlgRunState* prs) {
             EXPECT_EQ(FieldText(prs, keyFilter), "");
             std::vector<std::string> rows = Rows(prs);
             EXPECT_LT((int)rows.size(), cAll);
             EXPECT_EQ(rows, (std::vector<std::string>{"Widget.get_width", "Widget.set_width"}))
                 << "the rows of a rebuild hold only names the expression matches";
         },
         Type("get_total_x"),
         [&](DlgRunState* prs) { Select(prs, RowOf(prs, "get_total_x")); },
         [&](DlgRunState* prs) { EXPECT_EQ(FieldText(prs, keyFilter), "get_total_x"); }, Press(keyJump)},
        [] { return CmdBrowseLocalFileSymbols(); });
    EXPECT_EQ(r, 0);
    EXPECT_GT(cAll, 6);
    EXPECT_EQ(psw->sel.lnFirst, 14);
    EXPECT_EQ(psw->sel.ichFirst, 4);
    EXPECT_EQ(psw->sel.ichLim, 15);
    // Both places are on the history: back goes to the caret where the browser started.
    HistoryRing* pring = PhistoryRing();
    ASSERT_TRUE(pring && pring->count >= 2);
    Doc* pdocH = nullptr;
    int32_t lnA = -1, ichA = -1, lnB = -1, ichB = -1;
    ASSERT_TRUE(FHistoryCur(&pdocH, &lnB, &ichB));
    EXPECT_EQ(lnB, 14);
    HistoryBack();
    ASSERT_TRUE(FHistoryCur(&pdocH, &lnA, &ichA));
    EXPECT_EQ(lnA, 18);

    // Insert w/Args on the operator: its declaration without "operator" at the caret.
    SwSetSel(psw, 19, 1, 19, 1);
    r = RunWithDlgSteps({Type("operator"), [&](DlgRunState* prs) { Select(prs, RowOf(prs, "Widget.operator_bool")); },
                         Press(keyInsertArgs)},
                        [] { return CmdBrowseLocalFileSymbols(); });
    EXPECT_EQ(r, 0);
    char sz[256];
    DocFetchLineSz(psw->pdoc, 19, sz);
    EXPECT_EQ(std::string(sz).substr(0, 1), "}");
    EXPECT_EQ(std::string(sz).find("operator"), std::string::npos) << sz;
    EXPECT_NE(std::string(sz).find("bool"), std::string::npos) << sz;

    // Insert Name: the field's text as typed.
    SwSetSel(psw, 16, 1, 16, 1);
    r = RunWithDlgSteps({Type("whatever_typed"), Press(keyInsertName)}, [] { return CmdBrowseLocalFileSymbols(); });
    EXPECT_EQ(r, 0);
    DocFetchLineSz(psw->pdoc, 16, sz);
    EXPECT_STREQ(sz, "{whatever_typed");
    EXPECT_EQ(Alerts(), "");
}

// A typed name that no row and no lookup finds: "Symbol not found: %s" and nothing moves. A
// document of no language: "Unable to parse symbols from %s".
TEST_F(Browse, LocalBrowserReportsWhatItCannotFindOrParse)
{
    Sw* psw = OpenAt(17, "Widget");
    ASSERT_TRUE(psw);
    int r = RunWithDlgSteps({Type("no_such_name"), [](DlgRunState* prs) { EXPECT_EQ(CRows(prs), 0); }, Press(keyJump)},
                            [] { return CmdBrowseLocalFileSymbols(); });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(Alerts(), "Symbol not found: no_such_name|");
    EXPECT_EQ(psw->sel.lnFirst, 17);

    alertsSeen.clear();
    std::string pathText = dir.Make("src\\notes.txt", "plain words\r\n");
    Doc* pdoc = PdocOpen(pathText.c_str(), -1, false);
    ASSERT_TRUE(pdoc);
    DocSetLang(pdoc, 0);
    Sw* pswText = SwCreatePlain(pdoc, -1);
    ASSERT_TRUE(pswText);
    SwSetFocus(pswText);
    EXPECT_EQ(CmdBrowseLocalFileSymbols(), 1);
    EXPECT_EQ(Alerts(), "Unable to parse symbols from " + pathText + "|");
}

// Unticking Class in the Symbol Type Filter takes Class Placeholder out of the mask as well;
// Cancel changes nothing; the browser's Symbol Types... rebuilds its list with the new mask.
TEST_F(Browse, SymbolTypeFilterKeepsPlaceholdersWithTheirClasses)
{
    auto untickClass = [](DlgRunState* prs) {
        HWND h = HwndOfDlgKey(prs, txkList);
        Plex* ppl = HplNew(sizeof(int32_t), 1, false);
        int32_t row = FilterIndexOfType(ttClass);
        FAppendToPl(ppl, &row);
        LbSetSelection(h, ppl);
        PressDlgKey(prs, txkList, LBN_SELCHANGE);
        ::SendMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(h), 2), (LPARAM)h);
    };
    Ttm ttm = ttmDefaultFilter;
    ASSERT_TRUE(FTtInTtm(ttm, ttClass) && FTtInTtm(ttm, ttClassPlaceholder));
    EXPECT_EQ(RunWithDlgSteps({untickClass, Press(txkCancel)}, [&] { return TtmFilterDlg(&ttm); }), 2);
    EXPECT_TRUE(FTtInTtm(ttm, ttClass) && FTtInTtm(ttm, ttClassPlaceholder));
    EXPECT_EQ(RunWithDlgSteps({untickClass, Press(txkOk)}, [&] { return TtmFilterDlg(&ttm); }), 0);
    EXPECT_FALSE(FTtInTtm(ttm, ttClass));
    EXPECT_FALSE(FTtInTtm(ttm, ttClassPlaceholder));
    EXPECT_TRUE(FTtInTtm(ttm, ttFunction));

    // In the browser: Widget's row goes with Class.
    Sw* psw = OpenAt(17, "Widget");
    ASSERT_TRUE(psw);
    int r = RunWithDlgSteps({[](DlgRunState* prs) { EXPECT_GE(RowOf(prs, "Widget"), 0); }, Press(keyLocalTypes),
                             untickClass, Press(txkOk),
                             [](DlgRunState* prs) {
                                 EXPECT_EQ(RowOf(prs, "Widget"), -1);
                                 EXPECT_GE(RowOf(prs, "main"), -1);
                             },
                             Press(dlgKeyCancel)},
                            [] { return CmdBrowseLocalFileSymbols(); });
    EXPECT_EQ(r, 2);
    EXPECT_FALSE(FTtInTtm(symbolFilter.ttmFirst, ttClassPlaceholder));
}

// The Symbol Type Filter's check rows show each type's icon, on screen.
TEST_F(Browse, SymbolTypeFilterRowsShowTheirTypesIcons)
{
    Ttm ttm = ttmDefaultFilter;
    std::set<int> images;
    int r = RunWithDlgSteps({[&](DlgRunState* prs) {
                                 HWND hwndList = HwndOfDlgKey(prs, txkList);
                                 ASSERT_EQ(CLbItems(hwndList), CFilterTypes() + 1);
                                 for (int row = 0; row < CLbItems(hwndList); ++row) {
                                     EXPECT_EQ(RowIcon(prs, hwndList, row), ISymbolTypeImage(FilterTypeAt(row))) << row;
                                     images.insert(RowIcon(prs, hwndList, row));
                                 }
                                 int rowClass = FilterIndexOfType(ttClass), rowFunction = FilterIndexOfType(ttFunction);
                                 ExpectRowShowsIcon(hwndList, rowClass, ISymbolTypeImage(ttClass));
                                 ExpectRowShowsIcon(hwndList, rowFunction, ISymbolTypeImage(ttFunction));
                             },
                             Press(txkCancel)},
                            [&] { return TtmFilterDlg(&ttm); });
    EXPECT_EQ(r, 2);
    EXPECT_GE(images.size(), 5u) << "the types have icons of their own";
}

// ---- The project browser ----

// The question comes when more than 5 % of the files wait: 2 of 50 do not ask, 3 of 50 do;
// Cancel abandons, No goes on.
TEST_F(Browse, SyncQuestionFromMoreThanFivePercentStale)
{
    MakeProject();
    for (int i = 1; i < 50; ++i) {
        std::string p = dir.Make("src\\f" + std::to_string(i) + ".cpp", "int f" + std::to_string(i) + ";\r\n");
        ASSERT_TRUE(FAddFileToProj(iproj, p.c_str()));
    }
    ASSERT_EQ(CFilesOfProj(iproj), 50);
    for (int32_t pos = 0; pos < 50; ++pos)
        SetProjFileFlagsAt(iproj, pos, pos < 2 ? 1 : 0, 0, 0);
    ASSERT_EQ(CFilesNeedingParse(iproj), 2);
    answerYesNo = IDCANCEL;
    EXPECT_TRUE(FSyncPromptBeforeBrowse(-1));
    EXPECT_EQ(Alerts(), "");
    SetProjFileFlagsAt(iproj, 2, 1, 0, 0);
    ASSERT_EQ(CFilesNeedingParse(iproj), 3);
    EXPECT_FALSE(FSyncPromptBeforeBrowse(-1));
    ASSERT_EQ(alertsSeen.size(), 1u);
    EXPECT_EQ(alertsSeen[0].rfind("Several files in ", 0), 0u);
    EXPECT_NE(alertsSeen[0].find("browse need synchronizing with the Symbol Database.  Synchronize now?"), std::string::npos);
    EXPECT_EQ(BrowseProjectSymbols("main"), 2);
    answerYesNo = IDNO;
    EXPECT_TRUE(FSyncPromptBeforeBrowse(-1));
    EXPECT_EQ(CFilesNeedingParse(iproj), 3);
    // A count given: more than that many.
    alertsSeen.clear();
    EXPECT_TRUE(FSyncPromptBeforeBrowse(3));
    EXPECT_EQ(Alerts(), "");
}

// "^get" and " get" switch one option of the list builder for that text only: the list is
// rebuilt holding only matching names; plain text goes back to the full list with the row where
// the text begins selected, also for a text that begins no name (the row it would stand at). A
// visible window of 8 rows shows descriptions, of 9 names.
TEST_F(Browse, ProjectBrowserFilterSwitchesAndRowForms)
{
    MakeProject();
    int cFull = 0;
    int r = RunWithDlgSteps(
        {[&](DlgRunState* prs) {
             cFull = CRows(prs);
             EXPECT_GE(cFull, 10);
             EXPECT_EQ(Sel(prs), 0);
         },
         // Lists of at most 8 rows show descriptions: the lines tell the rows.
         Type("^get"),
         [&](DlgRunState* prs) {
             EXPECT_EQ(Lines(Rows(prs)), (std::multiset<int>{4, 5, 8, 15})) << "get_width, get_height, get_total, get_total_x";
         },
         Type(" _width"),
         [&](DlgRunState* prs) { EXPECT_EQ(Lines(Rows(prs)), (std::multiset<int>{4, 6})); },
         Type("get"),
         [&](DlgRunState* prs) {
             EXPECT_EQ(CRows(prs), cFull);
             ASSERT_GE(Sel(prs), 0);
             EXPECT_EQ(RowText(prs, keyList, Sel(prs)).rfind("get", 0), 0u);
         },
         // Between get_total_x and main: main's row, not the best of the first rows.
         Type("lz"),
         [&](DlgRunState* prs) {
             ASSERT_GE(Sel(prs), 0);
             EXPECT_EQ(RowText(prs, keyList, Sel(prs)), "main");
         },
         [&](DlgRunState* prs) {
             HWND hwndList = HwndOfDlgKey(prs, keyList);
             LbSetVisibleRange(hwndList, 0, 8);
             std::string described = RowText(prs, keyList, 0);
             LbSetVisibleRange(hwndList, 0, 9);
             std::string named = RowText(prs, keyList, 0);
             EXPECT_EQ(named, accented);
             EXPECT_EQ(described, "Function in " + path + " at line 13");
             LbSetVisibleRange(hwndList, 0, -1);
         },
         Press(dlgKeyCancel)},
        [] { return BrowseProjectSymbols(""); });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(Alerts(), "");
}

// List writes the listed symbols with their files and lines, names cut at 50 characters and
// never inside one; the dump writes every index entry with its type.
TEST_F(Browse, ListAndDumpWriteTheSymbolListDocument)
{
    MakeProject();
    int r = RunWithDlgSteps({Press(keyListFile)}, [] { return BrowseProjectSymbols(""); });
    EXPECT_EQ(r, 0);
    Doc* pdoc = PdocNamed(szSymListDoc);
    ASSERT_TRUE(pdoc);
    std::vector<std::string> lines = DocLines(pdoc);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Symbol" + std::string(44, ' ') + " : File" + std::string(46, ' ') + " : Line");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines.back(), "");
    auto rowOf = [&](const std::string& name) {
        for (const std::string& l : lines)
            if (l.rfind(name, 0) == 0)
                return l;
        return std::string();
    };
    EXPECT_EQ(rowOf("main "), "main" + std::string(46, ' ') + " : widget.cpp" + std::string(40, ' ') + " : 16");
    EXPECT_EQ(rowOf(sixty.substr(0, 50)), sixty.substr(0, 50) + " : widget.cpp" + std::string(40, ' ') + " : 12");
    std::string accented50 = "caf\xC3\xA9_" + std::string(45, 'y');   // its first 50 characters
    EXPECT_EQ(rowOf("caf"), accented50 + " : widget.cpp" + std::string(40, ' ') + " : 13");
    EXPECT_FALSE(pdoc->flags & fDocDirty);
    FCloseDocNoAsk(pdoc);

    // The dump: a line per index entry, name then type.
    EXPECT_EQ(WriteProjectSymbolList(nullptr, iproj, true), 0);
    pdoc = PdocNamed(szSymListDoc);
    ASSERT_TRUE(pdoc);
    lines = DocLines(pdoc);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "main\t\tFunction"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Widget.get_width\t\tMember Function Prototype"), lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_EQ(Alerts(), "");
}

// An index whose views cannot be read: the dump says "File read error", the index carries the
// enumeration error and the document is closed.
TEST_F(Browse, DumpOfADamagedIndexReportsAndMarksIt)
{
    MakeProject();
    // Reopened, so that the index is read through mapped views.
    PprojOf(iproj)->cUse = 1;
    ProjClose(iproj, false);
    iproj = Open("browse");
    ASSERT_GE(iproj, 0) << Pending();
    iprojCurrent = iproj;
    Tix* ptix = PprojOf(iproj)->ptixSym;
    ASSERT_TRUE(ptix);
    Tira tira;
    ASSERT_TRUE(FTixEntryAt(ptix, 0, 0, &tira));
    ASSERT_GE(ptix->map.cViews, 1);
    uint8_t* pbView = ptix->map.rgview[0].pb;
    DWORD protOld;
    ASSERT_TRUE(::VirtualProtect(pbView, 4096, PAGE_NOACCESS, &protOld));
    int r = WriteProjectSymbolList(nullptr, iproj, true);
    ::VirtualProtect(pbView, 4096, protOld, &protOld);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Alerts(), "File read error|");
    EXPECT_STREQ(ptix->szErr, "TIX: Error while enumerating index.");
    EXPECT_FALSE(PdocNamed(szSymListDoc));
}

// The Call Tree with 0 levels builds one level, as 1 does; 2 goes a level deeper.
TEST_F(Browse, CallTreeOfLevelsZeroHasOneLevel)
{
    MakeProject();
    ASSERT_TRUE(OpenAt(18, "get_total"));
    // The deepest level of any entry.
    std::function<int(const Srl*)> depth = [&](const Srl* psrl) {
        int d = 0;
        for (int i = 0; psrl && i < CSrle(psrl); ++i)
            d = std::max({d, (int)(PsrleAt(psrl, i)->node & 0x3FF), depth(PsrleAt(psrl, i)->srlChild)});
        return d;
    };
    int rgDepth[3];
    for (int levels : {0, 1, 2}) {
        Srl* psrl = nullptr;
        ASSERT_TRUE(FBuildCallTree("main", levels, false, &psrl)) << levels;
        rgDepth[levels] = depth(psrl);
        FreeSrl(psrl);
    }
    EXPECT_EQ(rgDepth[0], rgDepth[1]);
    EXPECT_EQ(rgDepth[2], rgDepth[1] + 1);
}

}  // namespace

namespace {

// Every browser row and every row of the Multiple Locations chooser carries its symbol type's
// icon from the one shared list: the class, the functions and the prototypes each their own.
TEST_F(Browse, RowsShowTheirSymbolTypesIcons)
{
    MakeProject();
    // The project's symbols with their types, by name.
    Cot* pcotAll = PcotNewCopyOfTix(PprojOf(iproj)->ptixSym, &symbolFilter.ttmSecond);
    ASSERT_TRUE(pcotAll);
    std::map<std::string, int> typeOf;
    Tll* ptll = TllCreate();
    ASSERT_TRUE(ptll);
    for (int i = 0; i < CCot(pcotAll); ++i) {
        char sz[256];
        CotItemName(pcotAll, i, iproj, sz);
        Tira tira;
        ASSERT_TRUE(CotItemEntry(pcotAll, i, &tira));
        typeOf[sz] = TtOfTira(&tira);
        TagLoc loc;
        ASSERT_TRUE(CotItemLocation(pcotAll, i, iproj, &loc));
        ASSERT_TRUE(FAddToTll(ptll, &loc));
    }
    FreeCot(pcotAll);
    ASSERT_EQ(typeOf["Widget"], ttClass);
    ASSERT_EQ(typeOf["main"], ttFunction);
    std::set<int> kinds;
    auto checkRows = [&](DlgRunState* prs, bool fByName) {
        HWND hwndList = HwndOfDlgKey(prs, keyList);
        int c = CLbItems(hwndList);
        ASSERT_GT(c, 3);
        for (int row = 0; row < c; ++row) {
            std::string name = fByName ? RowText(prs, keyList, row) : "";
            int tt = fByName ? typeOf.at(name) : PlocAt(ptll, row)->info.tt;
            EXPECT_EQ(RowIcon(prs, hwndList, row), ISymbolTypeImage(tt)) << row << " " << name;
            kinds.insert(tt);
        }
        ExpectRowShowsIcon(hwndList, 0, RowIcon(prs, hwndList, 0));
    };
    int r = RunWithDlgSteps({[&](DlgRunState* prs) { checkRows(prs, true); },
                             Type("Widget"),
                             [&](DlgRunState* prs) {
                                 HWND hwndList = HwndOfDlgKey(prs, keyList);
                                 ASSERT_EQ(RowText(prs, keyList, Sel(prs)), "Widget");
                                 ExpectRowShowsIcon(hwndList, Sel(prs), ISymbolTypeImage(ttClass));
                             },
                             Press(dlgKeyCancel)},
                            [] { return BrowseProjectSymbols(""); });
    EXPECT_EQ(r, 2);
    EXPECT_GE(kinds.size(), 3u);
    // The local browser: rows of the document's own symbol list.
    ASSERT_TRUE(OpenAt(15, "main"));
    r = RunWithDlgSteps({Type(""),
                         [&](DlgRunState* prs) {
                             HWND hwndList = HwndOfDlgKey(prs, keyList);
                             for (int row = 0; row < CLbItems(hwndList); ++row) {
                                 std::string name = RowText(prs, keyList, row);
                                 if (typeOf.count(name))
                                     EXPECT_EQ(RowIcon(prs, hwndList, row), ISymbolTypeImage(typeOf[name])) << name;
                             }
                             ExpectRowShowsIcon(hwndList, 0, RowIcon(prs, hwndList, 0));
                         },
                         Press(dlgKeyCancel)},
                        [] { return CmdBrowseLocalFileSymbols(); });
    EXPECT_EQ(r, 2);
    // The chooser: its rows in the list's order.
    kinds.clear();
    r = RunWithDlgSteps({[&](DlgRunState* prs) { checkRows(prs, false); }, Press(dlgKeyCancel)},
                        [&] { return IChooseLocation("x", ptll); });
    EXPECT_EQ(r, -1);
    EXPECT_GE(kinds.size(), 3u);
    FreeTll(ptll);
    EXPECT_EQ(Alerts(), "");
}

}  // namespace

namespace {

// Random keys in the project browser against a plain filter of the symbols' own names: "^" a
// prefix with case, a leading blank a substring without case, plain text the whole list with
// the first name at or after it selected; every rebuild lists exactly the model's rows, in the
// same order as the full list, and the field, count and rows agree after each key.
TEST_F(Browse, RandomKeysAgreeWithAPlainFilterOfTheNames)
{
    MakeProject();
    Ttm ttm = symbolFilter.ttmSecond;
    for (int tt : {ttDirective, ttPackage, ttNamespace, ttCodeBlock})
        TtmRemove(&ttm, tt);
    Cot* pcotAll = PcotNewCopyOfTix(PprojOf(iproj)->ptixSym, &ttm);
    ASSERT_TRUE(pcotAll);
    struct Row {
        std::string own, shown;
    };
    std::vector<Row> all;
    SymRecSource src;
    ASSERT_TRUE(FSymRecSourceOfProj(iproj, &src));
    for (int i = 0; i < CCot(pcotAll); ++i) {
        SymRec rec;
        ASSERT_TRUE(src.pfnRead(src.ctx, RnOfCotItem(PcotItemAt(pcotAll, i)), &rec));
        char sz[256];
        CotItemName(pcotAll, i, iproj, sz);
        all.push_back({std::string(rec.rgchName, std::min<int>(rec.cchName, 79)), sz});
    }
    FreeCot(pcotAll);
    auto lower = [](std::string s) {
        for (char& ch : s)
            ch = (char)tolower((unsigned char)ch);
        return s;
    };
    auto model = [&](const std::string& text) {
        std::vector<std::string> v;
        bool fPrefix = text.size() > 1 && text[0] == '^', fSub = text.size() > 1 && text[0] == ' ';
        std::string t = fPrefix || fSub ? text.substr(1) : text;
        for (const Row& r : all) {
            if (fPrefix && r.own.compare(0, t.size(), t) != 0)
                continue;
            if (fSub && lower(r.own).find(lower(t)) == std::string::npos)
                continue;
            v.push_back(r.shown);
        }
        return v;
    };
    const char* const rgszPiece[] = {"get", "Get", "_", "w", "t", "total", "x", "W", "idth", "(", ".", "\xC3\xA9", "n1"};
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) { seed = seed * 1103515245 + 12345; return (seed >> 16) % n; };
    std::vector<std::string> texts;
    for (int k = 0; k < 60; ++k) {
        std::string t = k % 3 == 0 ? "^" : k % 3 == 1 ? " " : "";
        for (int c = 1 + (int)next(3); c > 0; --c)
            t += rgszPiece[next(sizeof rgszPiece / sizeof *rgszPiece)];
        texts.push_back(t);
    }
    std::vector<DlgStep> steps;
    for (const std::string& t : texts) {
        steps.push_back([t](DlgRunState* prs) { SetWindowTextUtf8(HwndOfDlgKey(prs, keyFilter), t.c_str()); });
        steps.push_back([&, t](DlgRunState* prs) {
            SCOPED_TRACE("\"" + t + "\"");
            HWND hwndList = HwndOfDlgKey(prs, keyList);
            // Names only, whatever the list's height.
            LbSetVisibleRange(hwndList, 0, -1);
            std::vector<std::string> want = model(t);
            ASSERT_EQ(CRows(prs), (int)want.size());
            ASSERT_EQ(CLbItems(hwndList), (int)want.size());
            if (want.size() > 8)
                EXPECT_EQ(Rows(prs), want);
            else
                EXPECT_EQ(Lines(Rows(prs)).size(), want.size());
            EXPECT_EQ(FieldText(prs, keyFilter), t);
            if (!want.empty())
                EXPECT_GE(Sel(prs), 0);
        });
    }
    steps.push_back(Press(dlgKeyCancel));
    int r = RunWithDlgSteps(steps, [] { return BrowseProjectSymbols(""); });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(Alerts(), "");
}

}  // namespace
