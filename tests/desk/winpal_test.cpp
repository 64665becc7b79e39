// winpal_test.cpp: the Window List over real source windows: three windows on two parsed C
// documents and a third document without a window. Row orders, the windowless file, symbols,
// marked rows, the commands on selected rows, dropped files, the options dialog and the section.
#include "listfixture.h"
#include "desk/deskconf.h"
#include "dlgsteps.h"
#include "toolbox/lbstate.h"
#include "toolbox/plex.h"
#include <shlobj.h>

namespace {

// Drives the Window List panel over real source windows and checks its row order, row text,
// selection and commands. SetUp gives each test the same documents: a.c with two windows, b.c with
// one and d.c with none. A test then opens the panel, changes windows, options or selected rows,
// and reads the result from the panel's rows, the list control or the windows themselves. Options
// live in shared settings: one set before Open is there for the first fill, one set later by hand
// needs ApplyOptions. Rows move as windows are used, so most tests look them up by key.
constexpr int ilangC = 1;

const std::vector<std::string> linesA = {"int alpha(void)", "{", "    int a = 1;", "    return a;", "}",
                                         "int beta(void)",  "{", "    int b = 2;", "    return b;", "}"};

// The pointers are not cleared when a command closes a window or file. After a close, the tests
// hand them only to FSwListed or FDocOpen, which ask whether the object is still there.
class WinPalTest : public ListDeskTest {
protected:
    Doc *pdocA = nullptr, *pdocB = nullptr, *pdocD = nullptr;
    Sw *pswA1 = nullptr, *pswA2 = nullptr, *pswB = nullptr;

    // A failed ASSERT here ends SetUp and the test body is not run, so the tests can use these
    // pointers unchecked.
    void SetUp() override
    {
        ListDeskTest::SetUp();
        ASSERT_TRUE(FStartDlgsWithList());
        pdocA = NewDoc("C:\\w\\a.c", linesA, ilangC);
        pdocB = NewDoc("C:\\w\\b.c", {"int gamma;", "int delta(void) { return 3; }"}, ilangC);
        pdocD = NewDoc("C:\\w\\d.c");
        ASSERT_TRUE(pdocA && pdocB && pdocD);
        // The order of creation is the order of use: pswB comes last and is the most recent, so
        // the list starts as b.c, a.c, a.c:2.
        pswA1 = NewWindow(pdocA);
        pswA2 = NewWindow(pdocA);
        pswB = NewWindow(pdocB);
        ASSERT_TRUE(pswA1 && pswA2 && pswB);
        pswA1->sel.lnFirst = pswA1->sel.lnLast = 2;   // in alpha ("a.c:2")
        pswA2->sel.lnFirst = pswA2->sel.lnLast = 8;   // in beta ("a.c")
        pswB->sel.lnFirst = pswB->sel.lnLast = 0;     // outside any function
    }
    // A failure is only recorded, as ASSERT cannot be used in a function that returns a value. The
    // result may be null, so callers assert on it before use.
    WinPal* Open()
    {
        EXPECT_EQ(WinPalCmd(636), 0);
        PumpLikeMainLoop(20);
        WinPal* p = WinPal::Get();
        EXPECT_TRUE(p && p->FIsVisible());
        return p;
    }
    // The update as the idle pass runs it, the focus elsewhere.
    static void IdleUpdate(WinPal* p)
    {
        ::SetFocus(hwndMdiClient);
        p->Update(false, true);
    }
    // Copies the keys in row order, so one comparison checks which rows exist and how they are
    // sorted.
    static std::vector<std::string> Keys(const WinPal* p)
    {
        std::vector<std::string> v;
        for (const WinPalRow& r : p->rows)
            v.push_back(r.key);
        return v;
    }
    // The match is exact, including case and any " *" at the end. Callers that index rows with the
    // result need the key to be present, as -1 is no valid index.
    static int RowOf(const WinPal* p, const std::string& key)
    {
        for (size_t i = 0; i < p->rows.size(); ++i)
            if (p->rows[i].key == key)
                return (int)i;
        return -1;
    }
    // Sets the current row to the first one given, then selects the whole set; an empty vector
    // gives current row -1. A failed ASSERT leaves only this helper, and the calling test goes on.
    static void SelectRows(WinPal* p, std::vector<int> rows)
    {
        // One item more than needed, so that an empty vector does not ask for a size of zero.
        Plex* ppl = HplNew(sizeof(int32_t), (int)rows.size() + 1, false);
        ASSERT_NE(ppl, nullptr);
        for (int r : rows)
            ASSERT_TRUE(FAppendToPl(ppl, &r));
        LbSetCurSel(p->HwndList(), rows.empty() ? -1 : rows[0]);
        LbSetSelection(p->HwndList(), ppl);
    }
};

TEST_F(WinPalTest, RowsComeMostRecentFirstAndByNameAfterANameHeaderClick)
{
    WinPal* p = Open();
    ASSERT_NE(p, nullptr);
    // The newer window on a.c is "a.c", the older "a.c:2".
    ASSERT_EQ(Caption(pswA1), "a.c:2");
    EXPECT_EQ(Keys(p), (std::vector<std::string>{"b.c", "a.c", "a.c:2"}));
    EXPECT_EQ(LbCurSel(p->HwndList()), 0);   // the active window's row
    SwActivate(pswA1);
    PumpLikeMainLoop(20);
    IdleUpdate(p);
    // Only the activated window moves, to the front; b.c and a.c keep their order behind it.
    EXPECT_EQ(Keys(p), (std::vector<std::string>{"a.c:2", "b.c", "a.c"}));
    // A real click on the "Name" header, twice.
    HWND hwndHeader = HwndLbHeader(p->HwndList());
    ASSERT_NE(hwndHeader, nullptr);
    RECT rc;
    ::GetWindowRect(hwndHeader, &rc);
    // 15 pixels in from the left edge, at half height, to land on the first column's header.
    POINT pt = {rc.left + 15, (rc.top + rc.bottom) / 2};
    // Activating source windows raised the frame over the floating host here: it comes forward.
    ::SetWindowPos(p->phost->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    PumpLikeMainLoop(20);
    // Real input goes to whatever window is on top at that point, so make sure it is the header
    // before clicking.
    ASSERT_TRUE(::WindowFromPoint(pt) == hwndHeader || ::IsChild(hwndHeader, ::WindowFromPoint(pt)));
    ASSERT_TRUE(FRunInput([pt] { InputClick(pt); }));
    EXPECT_EQ(WindowListOpts().SortByName, 1);
    EXPECT_EQ(Keys(p), (std::vector<std::string>{"a.c", "a.c:2", "b.c"}));
    EXPECT_EQ(LbCurSel(p->HwndList()), -1);
    // Sorted by name, an activation only moves the selection.
    SwActivate(pswB);
    PumpLikeMainLoop(20);
    EXPECT_EQ(LbCurSel(p->HwndList()), 2);
    ::SetWindowPos(p->phost->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    PumpLikeMainLoop(20);
    ASSERT_TRUE(FRunInput([pt] { InputClick(pt); }));
    EXPECT_EQ(WindowListOpts().SortByName, 0);
    // Usage order has kept up while the list was sorted by name: pswA1 was activated, then pswB,
    // so a.c:2 now stands before a.c.
    EXPECT_EQ(Keys(p), (std::vector<std::string>{"b.c", "a.c:2", "a.c"}));
}

TEST_F(WinPalTest, ATypedNameSelectsItsRowInUsageOrder)
{
    WinPal* p = Open();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(Keys(p), (std::vector<std::string>{"b.c", "a.c", "a.c:2"}));
    ::SetFocus(p->HwndFilter());
    // Case is ignored and the text may match inside a name: ":2" starts no row, yet finds a.c:2.
    // The first match in row order wins, so "a" gives row 1 and not row 2.
    struct Case {
        const wchar_t* wszTyped;
        int row;   // -1: none
    } rgcase[] = {{L"A.C:", 2}, {L"a", 1}, {L":2", 2}, {L"zz", -1}, {L"b", 0}};
    for (const Case& c : rgcase) {
        SCOPED_TRACE(Utf8FromWsz(c.wszTyped));
        // Without this, each case would add its text to that of the case before.
        p->SetFilterText("");
        ASSERT_TRUE(FRunInput([&c] { TypeUnicode(c.wszTyped); }));
        EXPECT_EQ(LbCurSel(p->HwndList()), c.row);
    }
}

TEST_F(WinPalTest, AllFilesAddsTheWindowlessFileSymbolsFollowCaretsAndModifiedRowsAreMarked)
{
    WinPal* p = Open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(RowOf(p, "d.c"), -1);
    pdocD->flags |= fDocDirty;
    pdocA->flags |= fDocDirty;
    WindowListOpts().ShowAllFiles = 1;
    p->ApplyOptions();
    IdleUpdate(p);
    ASSERT_EQ(p->rows.size(), 4u);
    // Among the modified documents' rows only the windowless one has the star in its key; a.c is
    // modified too, but its rows are still found below as "a.c" and "a.c:2".
    EXPECT_EQ(p->rows[3].key, "d.c *");
    EXPECT_FALSE(p->rows[3].fWindow);
    // The caret's function, none outside one.
    EXPECT_EQ(p->rows[(size_t)RowOf(p, "a.c:2")].symbol, "alpha");
    EXPECT_EQ(p->rows[(size_t)RowOf(p, "a.c")].symbol, "beta");
    EXPECT_EQ(p->rows[(size_t)RowOf(p, "b.c")].symbol, "");
    ASSERT_EQ(CLbColumns(p->HwndList()), 2);
    char sz[256];
    EXPECT_GT(p->plbw->GetItemText(RowOf(p, "a.c"), 1, sz), 0);
    EXPECT_STREQ(sz, "beta");
    // Rows of modified documents are marked as the list asks for their text.
    LbState* pls = PlsOf(p->HwndList());
    ASSERT_NE(pls, nullptr);
    for (size_t i = 0; i < p->rows.size(); ++i) {
        // Cleared before each request, so that a mark left by the previous row cannot count for
        // this one.
        pls->cRowBold = 0;
        p->plbw->GetItemText((int)i, 0, sz);
        // Both windows on a.c count as modified, since they share one document.
        bool fModified = p->rows[i].pdoc == pdocA || p->rows[i].pdoc == pdocD;
        EXPECT_EQ(pls->cRowBold > 0, fModified) << p->rows[i].key;
    }
    pls->cRowBold = 0;
    // Without the symbol column the list has one.
    WindowListOpts().ShowSymbol = 0;
    p->ApplyOptions();
    IdleUpdate(p);
    EXPECT_EQ(CLbColumns(p->HwndList()), 1);
    EXPECT_EQ(p->rows[(size_t)RowOf(p, "a.c:2")].symbol, "");
}

TEST_F(WinPalTest, CloseWindowOnOneOfAFilesTwoWindowsClosesOnlyItUnasked)
{
    // The document is modified, so an unwanted question about saving would show up in the alert
    // count. None is due while a second window keeps the file open.
    pdocA->flags |= fDocDirty;
    WinPal* p = Open();
    ASSERT_NE(p, nullptr);
    int cAlerts = CAlertsSuppressedShown();
    SelectRows(p, {RowOf(p, "a.c:2")});
    EXPECT_EQ(p->DoCommand(690), 0);
    PumpLikeMainLoop(20);
    EXPECT_EQ(CSwOnDoc(pdocA), 1);
    EXPECT_TRUE(FDocOpen(pdocA));
    EXPECT_FALSE(FSwListed(pswA1));
    EXPECT_TRUE(FSwListed(pswA2));
    EXPECT_EQ(CAlertsSuppressedShown(), cAlerts);
    EXPECT_EQ(Keys(p), (std::vector<std::string>{"b.c", "a.c"}));
    // The last window of a clean file closes the file, remembered as the last one closed.
    SelectRows(p, {RowOf(p, "b.c")});
    EXPECT_EQ(p->DoCommand(690), 0);
    PumpLikeMainLoop(20);
    EXPECT_FALSE(FDocOpen(pdocB));
    char szLast[256];
    GetRememberedPath(szLast);
    EXPECT_STREQ(szLast, "C:\\w\\b.c");
    EXPECT_EQ(Keys(p), (std::vector<std::string>{"a.c"}));
}

TEST_F(WinPalTest, ActivateWindowOnTheWindowlessFileOpensAWindowForIt)
{
    // Set before Open, so the first fill already has a row for d.c.
    WindowListOpts().ShowAllFiles = 1;
    WinPal* p = Open();
    ASSERT_NE(p, nullptr);
    int row = RowOf(p, "d.c");
    ASSERT_GE(row, 0);
    SelectRows(p, {row});
    EXPECT_EQ(p->DoCommand(697), 0);
    PumpLikeMainLoop(20);
    EXPECT_TRUE(FDocHasWindow(pdocD));
    ASSERT_NE(PswCurrent(), nullptr);
    EXPECT_EQ(PswCurrent()->pdoc, pdocD);
    // Enter on a row does the same through the open step.
    IdleUpdate(p);
    SelectRows(p, {RowOf(p, "b.c")});
    p->OnCommand(0, IDOK, nullptr);
    PumpLikeMainLoop(20);
    EXPECT_EQ(PswCurrent(), pswB);
}

TEST_F(WinPalTest, TileMinimiseAndRestoreActOnTheSelectedRows)
{
    WinPal* p = Open();
    ASSERT_NE(p, nullptr);
    // Rows b.c, a.c, a.c:2: the first and the last selected.
    SelectRows(p, {0, 2});
    EXPECT_EQ(p->DoCommand(695), 0);
    PumpLikeMainLoop(20);
    EXPECT_FALSE(::IsIconic(pswB->hwnd));
    EXPECT_FALSE(::IsIconic(pswA1->hwnd));
    // The window left out of the selection is minimised, not left in place.
    EXPECT_TRUE(::IsIconic(pswA2->hwnd));
    RECT rcB, rcA;
    ::GetWindowRect(pswB->hwnd, &rcB);
    ::GetWindowRect(pswA1->hwnd, &rcA);
    EXPECT_TRUE(rcB.bottom <= rcA.top || rcA.bottom <= rcB.top);   // one above the other
    // Looked up again, as the command before may have changed the row order.
    SelectRows(p, {RowOf(p, "b.c"), RowOf(p, "a.c:2")});
    EXPECT_EQ(p->DoCommand(693), 0);
    PumpLikeMainLoop(20);
    EXPECT_TRUE(::IsIconic(pswB->hwnd));
    EXPECT_TRUE(::IsIconic(pswA1->hwnd));
    SelectRows(p, {RowOf(p, "a.c:2")});
    EXPECT_EQ(p->DoCommand(694), 0);
    PumpLikeMainLoop(20);
    EXPECT_FALSE(::IsIconic(pswA1->hwnd));
    EXPECT_TRUE(::IsIconic(pswB->hwnd));
    // IsWindowVisible is also true for a minimised window, so this holds together with the
    // IsIconic check above.
    EXPECT_TRUE(::IsWindowVisible(pswB->hwnd));   // every window shown again
}

TEST_F(WinPalTest, DroppedFilesOpenInWindows)
{
    WinPal* p = Open();
    ASSERT_NE(p, nullptr);
    TempDir dir;
    std::vector<std::wstring> files;
    for (const char* sz : {"drop1.c", "drop2.c"}) {
        ASSERT_TRUE(FWriteWholeFile(dir.Path() + "\\" + sz, "int x;\r\n"));
        files.push_back(WszFromUtf8(dir.Path() + "\\" + sz));
    }
    // Starts at 1 for the empty string that ends the list of names; each name then adds its length
    // and its own terminator.
    size_t cwch = 1;
    for (const std::wstring& w : files)
        cwch += w.size() + 1;
    // GHND zero-fills the block, so the closing terminator is there without being written.
    HGLOBAL h = ::GlobalAlloc(GHND, sizeof(DROPFILES) + cwch * sizeof(wchar_t));
    ASSERT_NE(h, nullptr);
    auto pdf = (DROPFILES*)::GlobalLock(h);
    // The offset of the first name from the start of the block: the names follow the header
    // directly.
    pdf->pFiles = sizeof(DROPFILES);
    pdf->fWide = TRUE;
    auto pwch = (wchar_t*)(pdf + 1);
    for (const std::wstring& w : files) {
        memcpy(pwch, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
        pwch += w.size() + 1;
    }
    ::GlobalUnlock(h);
    EXPECT_EQ(p->DropFiles((HDROP)h), 1);
    PumpLikeMainLoop(20);
    for (const char* sz : {"drop1.c", "drop2.c"}) {
        Doc* pdoc = PdocFromPath((dir.Path() + "\\" + sz).c_str());
        ASSERT_NE(pdoc, nullptr) << sz;
        EXPECT_TRUE(FDocHasWindow(pdoc));
        docs.push_back(pdoc);
    }
    IdleUpdate(p);
    // Three windows from SetUp and two from the drop. The windowless d.c has no row, as
    // ShowAllFiles is off.
    EXPECT_EQ(p->rows.size(), 5u);
}

TEST_F(WinPalTest, OptionsOkStoresTheChoicesAndCancelLeavesThem)
{
    WinPal* p = Open();
    ASSERT_NE(p, nullptr);
    // Builds the step for one run of the dialog. The end key is captured by value because the step
    // runs after this lambda has returned.
    auto choose = [](int keyEnd) {
        return [keyEnd](DlgRunState* prs) {
            // "Name", "Include open files without windows" on, "Show current symbol" off.
            for (int key : {12, 13, 15})
                ::SendMessageW(HwndOfDlgKey(prs, key), BM_CLICK, 0, 0);
            PressDlgKey(prs, keyEnd);
        };
    };
    // Cancel goes first, while the defaults still stand. As it stores nothing, the same clicks in
    // the second run start from the same state.
    int r = RunWithDlgSteps({choose(dlgKeyCancel)}, [&] { return p->CmdOptions(); });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(WindowListOpts().SortByName, 0);
    EXPECT_EQ(WindowListOpts().ShowAllFiles, 0);
    EXPECT_EQ(WindowListOpts().ShowSymbol, 1);
    EXPECT_EQ(CLbColumns(p->HwndList()), 2);
    r = RunWithDlgSteps({choose(dlgKeyOk)}, [&] { return p->CmdOptions(); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(WindowListOpts().SortByName, 1);
    EXPECT_EQ(WindowListOpts().ShowAllFiles, 1);
    EXPECT_EQ(WindowListOpts().ShowSymbol, 0);
    EXPECT_EQ(CLbColumns(p->HwndList()), 1);
    EXPECT_EQ(Keys(p), (std::vector<std::string>{"a.c", "a.c:2", "b.c", "d.c"}));
}

TEST_F(WinPalTest, TheSectionRoundTripsAndAMissingShowSymbolReadsZero)
{
    // A reference to the shared settings, so the reset and the reads below show through it.
    WindowListOptions& o = WindowListOpts();
    o.SortByName = 1;
    o.ShowAllFiles = 1;
    o.ShowSymbol = 0;
    o.ListDisplay.rgbText = RGB(10, 20, 30);
    XmlNode* psection = XmlNode::Create("WindowListWindow");
    ASSERT_EQ(FWriteDeskSection(DeskSection::WindowListWindow, psection), 1);
    EXPECT_NE(psection->FindChild("ListDisplay"), nullptr);
    // After the reset, the values checked below can only have come from the section.
    ResetDeskSections();
    EXPECT_EQ(o.ShowSymbol, 1);
    ReadDeskSection(DeskSection::WindowListWindow, psection);
    EXPECT_EQ(o.SortByName, 1);
    EXPECT_EQ(o.ShowAllFiles, 1);
    EXPECT_EQ(o.ShowSymbol, 0);
    EXPECT_EQ(o.ListDisplay.rgbText, RGB(10, 20, 30));
    psection->Delete();
    XmlNode* pbare = XmlNode::Create("WindowListWindow");
    ASSERT_TRUE(pbare->FAddAttrInt("SortByName", 0));
    ResetDeskSections();
    ReadDeskSection(DeskSection::WindowListWindow, pbare);
    // The reset had just put this at 1, so a section without the attribute turns the symbol column
    // off instead of leaving the default.
    EXPECT_EQ(o.ShowSymbol, 0);
    pbare->Delete();
}

}  // namespace
