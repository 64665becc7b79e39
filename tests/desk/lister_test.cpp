// lister_test.cpp: the list panel base on a test panel of 80 rows in a shown floating host: the
// filter hint following the key map, counted filter changes, keys typed into the box by real
// input, Esc, Enter against a double click, the type-ahead sync and the saved columns.
#include "listfixture.h"
#include "toolbox/plex.h"
#include "dlgsteps.h"
#include "toolbox/util.h"

namespace {

// Four named rows, then more than a page of numbered ones.
const char* const rgszRows[] = {"alpha", "beta", "gamma", "delta"};
constexpr int cRows = 80;

class RowsList : public ListBox {
public:
    int32_t GetCount() override { return cRows; }
    int32_t GetItemText(int item, int, char* szBuf) override
    {
        if (item >= 0 && item < 4)
            snprintf(szBuf, 256, "%s", rgszRows[item]);
        else
            snprintf(szBuf, 256, "row %d", item);
        return (int32_t)strlen(szBuf);
    }
};

class TestLister : public ListerPalette {
public:
    struct Open {
        int row;
        bool fSynced;   // the filter's changes were all synced when it came
    };
    std::vector<Open> opens;
    std::vector<KeyCode> keys;
    int OpenItem(int row, const char*) override
    {
        opens.push_back({row, cSynced == cFilterChanges});
        return 1;
    }
    LRESULT OnCommandKey(KeyCode kc) override
    {
        keys.push_back(kc);
        return ListerPalette::OnCommandKey(kc);
    }
};

constexpr int cmdCue = 637;          // unbound in the default key map
constexpr KeyCode kcCue = kcCtrl | kcShift | 'K';

class ListerTest : public ListDeskTest {
protected:
    TestLister* ppal = nullptr;
    Floater* phost = nullptr;

    void SetUp() override
    {
        ListDeskTest::SetUp();
        KeyMapUnbindCommand(GlobalKeyMap(), cmdCue);
        ppal = new TestLister;
        ASSERT_TRUE(ppal->Create("TestLister", "Lister", 0));
        auto plb = new RowsList;
        LbOptions lo;
        LbInitOptions(&lo);
        ASSERT_TRUE(plb->Create(ppal->hwnd, nullptr, &lo, false));
        ppal->SetListBox(plb);
        ppal->SetCueText("Find Row");
        ppal->SetCueCommand(cmdCue);
        ppal->ShowFilter(true);
        phost = ShownHostOf(ppal);
        ASSERT_NE(phost, nullptr);
        LbSelectRow(ppal->HwndList(), 0);
    }
    void TearDown() override
    {
        KeyMapUnbindCommand(GlobalKeyMap(), cmdCue);
        ListDeskTest::TearDown();
    }
    std::string Hint() const { return ppal->pfilter->szHint ? ppal->pfilter->szHint : ""; }
    int Cur() const { return LbCurSel(ppal->HwndList()); }
    void FocusFilter()
    {
        ::SetActiveWindow(phost->hwnd);
        ::SetFocus(ppal->HwndFilter());
        PumpLikeMainLoop(20);
    }
};

TEST_F(ListerTest, TheHintNamesTheCueKeyAtTheNextUpdateWhileVisibleAndUnfocused)
{
    EXPECT_EQ(Hint(), "Find Row");
    ASSERT_TRUE(KeyMapBind(GlobalKeyMap(), cmdCue, kcCue));
    // While the panel holds the focus its update leaves the hint alone.
    FocusFilter();
    ppal->Update(false, true);
    EXPECT_EQ(Hint(), "Find Row");
    ::SetFocus(hwndFrame);
    ppal->Update(false, true);
    EXPECT_EQ(Hint(), "Find Row (Ctrl+Shift+K)");
    // The key goes again: the bare text comes back. A hidden panel is not touched meanwhile.
    KeyMapUnbindCommand(GlobalKeyMap(), cmdCue);
    phost->ShowHost(false);
    ppal->Update(false, true);
    EXPECT_EQ(Hint(), "Find Row (Ctrl+Shift+K)");
    phost->ShowHost(true);
    ppal->Update(false, true);
    EXPECT_EQ(Hint(), "Find Row");
}

TEST_F(ListerTest, SettingTheFilterToItsOwnTextCountsNoChangeAndDrawsNothing)
{
    int c0 = ppal->cFilterChanges;
    ppal->SetFilterText("be");
    EXPECT_EQ(ppal->cFilterChanges, c0 + 1);
    char sz[256];
    ppal->GetFilterText(sz);
    EXPECT_STREQ(sz, "be");
    PumpLikeMainLoop(20);
    PaintCounter paints(ppal->HwndFilter());
    ppal->SetFilterText("be");
    PumpLikeMainLoop(20);
    EXPECT_EQ(ppal->cFilterChanges, c0 + 1);
    EXPECT_EQ(paints.Count(), 0);
    ppal->SetFilterText("bet");
    EXPECT_EQ(ppal->cFilterChanges, c0 + 2);
    EXPECT_GT(paints.Count(), 0);   // a real change draws at once
}

TEST_F(ListerTest, PageKeysInTheBoxMoveTheListCtrlCStaysAndOtherCtrlKeysReachThePanel)
{
    ppal->SetFilterText("");
    FocusFilter();
    ASSERT_TRUE(FRunInput([] { InputKey(VK_NEXT); }));
    EXPECT_EQ(::GetFocus(), ppal->HwndFilter());
    int afterPage = Cur();
    EXPECT_GT(afterPage, 0);
    ASSERT_TRUE(FRunInput([] { InputKey(VK_PRIOR); }));
    EXPECT_LT(Cur(), afterPage);
    // Typed text, all selected, copied by Ctrl+C: the box keeps the key, the panel never sees it.
    ASSERT_TRUE(FRunInput([] {
        TypeUnicode(L"gam");
        ::Sleep(50);
        InputChord(VK_CONTROL, 'A');
        InputChord(VK_CONTROL, 'C');
    }));
    char sz[256];
    ppal->GetFilterText(sz);
    EXPECT_STREQ(sz, "gam");
    EXPECT_EQ(Cur(), 2);   // typing selected the row it names
    char szClip[256] = "";
    int cb = CbGetClipboardText(szClip, sizeof szClip - 1);
    EXPECT_EQ(std::string(szClip, cb > 0 ? cb : 0), "gam");
    for (KeyCode kc : ppal->keys)
        EXPECT_NE(kc & ~kcShift, kcCtrl | 'C');
    ppal->keys.clear();
    ASSERT_TRUE(FRunInput([] { InputChord(VK_CONTROL, 'J'); }));
    ASSERT_EQ(ppal->keys.size(), 1u);
    EXPECT_EQ(ppal->keys[0], kcCtrl | 'J');
    EXPECT_EQ(::GetFocus(), ppal->HwndFilter());
}

TEST_F(ListerTest, EscEmptiesTheFilterRestoresTheShowStateAndReturnsTheFocus)
{
    Sw* psw = NewWindow(NewDoc("C:\\w\\esc.c"));
    for (bool fText : {true, false}) {
        SCOPED_TRACE(fText ? "with text" : "empty");
        phost->ShowHost(false);
        ::SetFocus(psw->hwnd);
        ppal->SaveShowState();
        ppal->Activate();
        FocusFilter();
        if (fText)
            ASSERT_TRUE(FRunInput([] { TypeUnicode(L"de"); }));
        char sz[256];
        ppal->GetFilterText(sz);
        EXPECT_EQ(sz[0] != 0, fText);
        ASSERT_TRUE(FRunInput([] { InputKey(VK_ESCAPE); }));
        ppal->GetFilterText(sz);
        EXPECT_STREQ(sz, "");
        EXPECT_FALSE(::IsWindowVisible(phost->hwnd));
        EXPECT_EQ(::GetFocus(), psw->hwnd);
    }
}

TEST_F(ListerTest, EnterSyncsToTheFilterThenOpensADoubleClickOpensWithoutSyncing)
{
    FocusFilter();
    // Set by the program: counted, not synced until a trigger comes.
    ppal->SetFilterText("gamma");
    EXPECT_EQ(Cur(), 0);
    ASSERT_TRUE(FRunInput([] { InputKey(VK_RETURN); }));
    ASSERT_EQ(ppal->opens.size(), 1u);
    EXPECT_EQ(ppal->opens[0].row, 2);
    EXPECT_TRUE(ppal->opens[0].fSynced);
    // Opening empties the filter (and syncs the empty text).
    char sz[256];
    ppal->GetFilterText(sz);
    EXPECT_STREQ(sz, "");

    ppal->opens.clear();
    FocusFilter();
    ppal->SetFilterText("delta");
    RECT rc;
    ::GetWindowRect(ppal->HwndList(), &rc);
    int dyRow = DyLbRow(ppal->HwndList());
    POINT pt = {rc.left + 20, rc.top + dyRow / 2 + 1};
    if (HWND hwndHeader = HwndLbHeader(ppal->HwndList()); hwndHeader && ::IsWindowVisible(hwndHeader)) {
        RECT rcHeader;
        ::GetWindowRect(hwndHeader, &rcHeader);
        pt.y = rcHeader.bottom + dyRow / 2 + 1;
    }
    int row = LbItemFromPoint(ppal->HwndList(), 20, pt.y - rc.top);
    ASSERT_GE(row, 0);
    ASSERT_NE(row, 3);
    ASSERT_TRUE(FRunInput([pt] {
        ::SetCursorPos(pt.x, pt.y);
        ::Sleep(30);
        for (int i = 0; i < 2; ++i) {
            InputMouse(MOUSEEVENTF_LEFTDOWN);
            InputMouse(MOUSEEVENTF_LEFTUP);
        }
    }));
    ASSERT_EQ(ppal->opens.size(), 1u);
    EXPECT_EQ(ppal->opens[0].row, row);
    EXPECT_FALSE(ppal->opens[0].fSynced);
}

TEST_F(ListerTest, NoTypeAheadSyncWhileTheListHasTheFocus)
{
    ::SetActiveWindow(phost->hwnd);
    ::SetFocus(ppal->HwndList());
    PumpLikeMainLoop(20);
    ppal->SetFilterText("delta");
    EXPECT_EQ(ppal->SyncSelectionToFilter(false), 0);
    EXPECT_EQ(Cur(), 0);
    // Focus elsewhere, the same sync selects the row, once for this change.
    ::SetFocus(hwndFrame);
    EXPECT_EQ(ppal->SyncSelectionToFilter(false), 1);
    EXPECT_EQ(Cur(), 3);
    EXPECT_EQ(ppal->cSynced, ppal->cFilterChanges);
}

TEST_F(ListerTest, ColumnsAreSavedOnlyForTwoOrMoreAndComeBackWithTheirWidths)
{
    auto save = [&] {
        XmlNode* p = XmlNode::Create("Panel");
        ppal->SaveSettings(p);
        return p;
    };
    XmlNode* pOne = save();
    EXPECT_EQ(pOne->FindChild("Columns"), nullptr);
    EXPECT_NE(pOne->FindAttr("id"), nullptr);
    pOne->Delete();

    HWND hwndList = ppal->HwndList();
    LbColumn col;
    LbColumnInit(&col);
    col.width = 120;
    col.id = 0;
    LbSetSingleColumn(hwndList, &col);
    col.width = 90;
    col.id = 1;
    ASSERT_TRUE(LbAddColumn(hwndList, &col));
    LbShowHeader(hwndList, true);
    XmlNode* pTwo = save();
    const XmlNode* pcols = pTwo->FindChild("Columns");
    ASSERT_NE(pcols, nullptr);
    EXPECT_EQ(pcols->cChildren, 2);
    // Other widths on the list; loading the saved element puts them back.
    col.width = 40;
    LbSetColumn(hwndList, 1, &col);
    EXPECT_TRUE(ppal->LoadSettings(pTwo));
    LbColumn got;
    ASSERT_TRUE(FLbGetColumn(hwndList, 1, &got));
    EXPECT_EQ(got.width, 90);
    pTwo->Delete();
}

}  // namespace
