// wintabs_test.cpp: the window tabs bar over real source windows: one tab per window in either
// order, the strip's place in the frame layout, its close button and menu by real input, the
// tip's escaped markup, the hint of turning it off, and its options element by table.
#include "listfixture.h"
#include "doc/docfetch.h"
#include "doc/sln.h"
#include "toolbox/cortab.h"
#include "toolbox/xmlfile.h"
#include <algorithm>
#include <set>

namespace {

constexpr int ilangCpp = 3;

class WinTabsTest : public ListDeskTest {
protected:
    Doc* pdocClipSaved = nullptr;
    void SetUp() override
    {
        ListDeskTest::SetUp();
        pdocClipSaved = pdocClipboard;
        pdocClipboard = PdocNew(nullptr);
        ASSERT_NE(pdocClipboard, nullptr);
        pdocClipboard->flags |= fDocHidden | fDocNoSave;
    }
    void TearDown() override
    {
        ListDeskTest::TearDown();
        if (pdocClipboard && FDocOpen(pdocClipboard))
            DocFree(pdocClipboard, false);
        pdocClipboard = pdocClipSaved;
    }
    WinTabs* Bar()
    {
        WinTabs::SetVisible(true);
        WinTabs* p = WinTabs::Get();
        EXPECT_TRUE(p && p->ptabs && ::IsWindowVisible(p->hwnd));
        return p;
    }
    // The windows of the tabs, in order, and how many of them the strip shows.
    static std::vector<Sw*> TabWindows(const WinTabs* p)
    {
        std::vector<Sw*> v;
        for (int i = 0; i < p->ptabs->TabCount(); ++i)
            v.push_back((Sw*)p->ptabs->GetTabUser(i));
        return v;
    }
    static int CShown(WinTabs* p)
    {
        int n = 0;
        while (n < p->ptabs->TabCount() && p->ptabs->FTabShown(n))
            ++n;
        return n;
    }
    static POINT ScreenCentreOfTab(WinTabs* p, int i)
    {
        RECT rc;
        p->ptabs->GetTabRect(i, &rc);
        ::MapWindowPoints(p->ptabs->hwnd, nullptr, (POINT*)&rc, 2);
        return CentreOf(rc);
    }
};

TEST_F(WinTabsTest, OneTabPerWindowMostRecentFirstInAStripBelowTheTop)
{
    WindowTabOpts().SortOrder = 0;
    Doc* pdocA = NewDoc("C:\\w\\a&b.c");
    Doc* pdocB = NewDoc("C:\\w\\b.c");
    Sw* pswA1 = NewWindow(pdocA);
    Sw* pswB = NewWindow(pdocB);
    Sw* pswA2 = NewWindow(pdocA);
    WinTabs* p = Bar();
    ASSERT_NE(p, nullptr);
    RefreshWindowTabs(0, 0);
    EXPECT_EQ(TabWindows(p), (std::vector<Sw*>{pswA2, pswB, pswA1}));
    EXPECT_EQ(p->ptabs->GetSelection(), 0);
    // Labels are markup: the "&" of the name comes through as an entity.
    EXPECT_STREQ(p->ptabs->SzTabLabel(2), "a&amp;b.c (C:\\w):2");
    WindowTabOpts().ShowPathInfo = 0;
    WinTabs::MarkStale();
    RefreshWindowTabs(0, 0);
    EXPECT_STREQ(p->ptabs->SzTabLabel(2), "a&amp;b.c:2");
    SwActivate(pswA1);
    PumpLikeMainLoop(20);
    RefreshWindowTabs(0, 0);
    EXPECT_EQ(TabWindows(p), (std::vector<Sw*>{pswA1, pswA2, pswB}));
    EXPECT_EQ(p->ptabs->GetSelection(), 0);
    // A window going takes its tab at once.
    SwDestroy(pswB);
    EXPECT_EQ(TabWindows(p), (std::vector<Sw*>{pswA1, pswA2}));
    // The frame gives the strip its height 2 pixels below the top, the MDI client the rest below.
    LayoutMainFrame();
    RECT rcBar, rcMdi;
    ::GetWindowRect(p->hwnd, &rcBar);
    ::MapWindowPoints(nullptr, hwndFrame, (POINT*)&rcBar, 2);
    ::GetWindowRect(hwndMdiClient, &rcMdi);
    ::MapWindowPoints(nullptr, hwndFrame, (POINT*)&rcMdi, 2);
    EXPECT_EQ(rcBar.top, 2);
    EXPECT_EQ(rcBar.bottom - rcBar.top, p->DyWanted());
    EXPECT_GT(p->DyWanted(), 0);
    EXPECT_GE(rcMdi.top, rcBar.bottom);
    // Hidden, the strip takes nothing.
    EXPECT_EQ(WinTabs::CmdToggle(), 0);
    EXPECT_FALSE(::IsWindowVisible(p->hwnd));
    EXPECT_EQ(WindowTabOpts().IsVisible, 0);
    ::GetWindowRect(hwndMdiClient, &rcMdi);
    ::MapWindowPoints(nullptr, hwndFrame, (POINT*)&rcMdi, 2);
    EXPECT_LT(rcMdi.top, rcBar.bottom);
}

TEST_F(WinTabsTest, InTabNameOrderTheMostRecentWindowsThatFitComeInNameOrder)
{
    WindowTabOpts().SortOrder = 1;
    WindowTabOpts().ShowPathInfo = 0;
    const char* rgsz[] = {"_kilo", "Echo", "alpha", "Zulu", "mike", "bravo", "_Golf", "delta", "x-ray", "Charlie",
                          "india", "hotel", "Juliet", "foxtrot", "lima", "oscar", "Papa", "november"};
    std::vector<Sw*> windows;   // in creation order: the last is the most recent
    for (const char* sz : rgsz)
        windows.push_back(NewWindow(NewDoc(("C:\\w\\" + std::string(sz) + "_long_file_name.c").c_str())));
    WinTabs* p = Bar();
    ASSERT_NE(p, nullptr);
    RefreshWindowTabs(0, 0);
    int n = CShown(p);
    ASSERT_GT(n, 1);
    ASSERT_LT(n, (int)windows.size());   // more windows than fit
    std::vector<Sw*> tabs = TabWindows(p);
    ASSERT_EQ(tabs.size(), windows.size());
    std::set<Sw*> shown(tabs.begin(), tabs.begin() + n);
    std::set<Sw*> recent(windows.end() - n, windows.end());
    EXPECT_EQ(shown, recent);
    for (int i = 1; i < n; ++i) {
        std::string a = Caption(tabs[(size_t)i - 1]), b = Caption(tabs[(size_t)i]);
        a.erase(0, a.find_first_not_of('_'));
        b.erase(0, b.find_first_not_of('_'));
        EXPECT_LT(_stricmp(a.c_str(), b.c_str()), 0) << a << " before " << b;
    }
    // The active (most recent) window's tab is among them and selected.
    EXPECT_EQ((Sw*)p->ptabs->GetSelectedUser(), windows.back());
    // An old window activated comes among those shown at the next refresh.
    SwActivate(windows[0]);
    PumpLikeMainLoop(20);
    RefreshWindowTabs(0, 0);
    int iOld = p->ptabs->FindUserValue((intptr_t)windows[0]);
    ASSERT_GE(iOld, 0);
    EXPECT_TRUE(p->ptabs->FTabShown(iOld));
    EXPECT_EQ(p->ptabs->GetSelection(), iOld);
}

TEST_F(WinTabsTest, TheCloseButtonRunsCloseWindowOnThatWindowOnly)
{
    Doc* pdoc = NewDoc("C:\\w\\two.c");
    Doc* pdocOther = NewDoc("C:\\w\\other.c");
    Sw* pswOther = NewWindow(pdocOther);
    Sw* psw1 = NewWindow(pdoc);
    Sw* psw2 = NewWindow(pdoc);
    WinTabs* p = Bar();
    ASSERT_NE(p, nullptr);
    RefreshWindowTabs(0, 0);
    int i = p->ptabs->FindUserValue((intptr_t)psw2);
    ASSERT_EQ(p->ptabs->GetSelection(), i);
    RECT rc;
    ASSERT_TRUE(p->ptabs->FGetCloseRect(i, &rc));
    ::MapWindowPoints(p->ptabs->hwnd, nullptr, (POINT*)&rc, 2);
    POINT pt = CentreOf(rc);
    PumpLikeMainLoop(300);   // a strip takes no close click in its first quarter second
    ASSERT_TRUE(FRunInput([pt] {
        ::SetCursorPos(pt.x - 3, pt.y);   // over the tab first, as a hand comes
        ::Sleep(80);
        InputClick(pt);
    }));
    EXPECT_FALSE(FSwListed(psw2));
    EXPECT_TRUE(FSwListed(psw1));
    EXPECT_TRUE(FSwListed(pswOther));
    EXPECT_TRUE(FDocOpen(pdoc));
    EXPECT_EQ(TabWindows(p).size(), 2u);
}

TEST_F(WinTabsTest, TheTabMenuClosesOtherWindowsAndCopiesTheFilePath)
{
    WindowTabOpts().SortOrder = 0;
    Doc* pdocA = NewDoc("C:\\w\\keep.c");
    Doc* pdocB = NewDoc("C:\\w\\go1.c");
    Doc* pdocC = NewDoc("C:\\w\\go2.c");
    Sw* pswA = NewWindow(pdocA);
    NewWindow(pdocB);
    NewWindow(pdocC);
    WinTabs* p = Bar();
    ASSERT_NE(p, nullptr);
    RefreshWindowTabs(0, 0);
    int i = p->ptabs->FindUserValue((intptr_t)pswA);
    ASSERT_EQ(i, 2);
    // Right click on keep.c's tab; the menu's third entry past the separator is "Copy File Path".
    POINT pt = ScreenCentreOfTab(p, i);
    ASSERT_TRUE(FRunInput([pt] {
        InputClick(pt, true);
        ::Sleep(300);
        for (int k = 0; k < 3; ++k)
            InputKey(VK_DOWN);
        InputKey(VK_RETURN);
    }));
    Sln sln;
    DocFetchLine(pdocClipboard, 0, &sln);
    EXPECT_EQ(std::string(sln.rgch, (size_t)sln.cch), "C:\\w\\keep.c");
    // Again: "Close Other Windows" is the second entry.
    pt = ScreenCentreOfTab(p, p->ptabs->FindUserValue((intptr_t)pswA));
    ASSERT_TRUE(FRunInput([pt] {
        InputClick(pt, true);
        ::Sleep(300);
        for (int k = 0; k < 2; ++k)
            InputKey(VK_DOWN);
        InputKey(VK_RETURN);
    }));
    PumpLikeMainLoop(50);
    EXPECT_EQ(PswCurrent(), pswA);
    EXPECT_FALSE(FDocHasWindow(pdocB));
    EXPECT_FALSE(FDocHasWindow(pdocC));
    EXPECT_TRUE(FSwListed(pswA));
    EXPECT_EQ(TabWindows(p), (std::vector<Sw*>{pswA}));
}

TEST_F(WinTabsTest, TheTipShowsPathSymbolAndTypeWithTheirMarkupCharactersEscaped)
{
    const std::vector<std::string> lines = {"struct Key {", "    int v;", "};",
                                            "bool operator<(const Key& a, const Key& b)", "{",
                                            "    bool r = a.v < b.v;", "    return r;", "}", "int plain;"};
    Doc* pdoc = NewDoc("C:\\w\\R&D <old>\\less.cpp", lines, ilangCpp);
    Sw* psw = NewWindow(pdoc);
    WinTabs* p = Bar();
    ASSERT_NE(p, nullptr);
    char szType[64];
    GetDocTypeName(pdoc, szType);
    std::string type = szType[0] ? "<br><i>Type: " + std::string(szType) + "</i>" : "";
    psw->sel.lnFirst = psw->sel.lnLast = 5;
    char sz[256];
    p->TipText(psw, sz);
    EXPECT_EQ(std::string(sz), "C:\\w\\R&amp;D &LT;old&GT;\\less.cpp<br><hr><b>operator&LT;</b>" + type);
    // Outside any symbol: the path and the type only.
    psw->sel.lnFirst = psw->sel.lnLast = 8;
    p->TipText(psw, sz);
    EXPECT_EQ(std::string(sz), "C:\\w\\R&amp;D &LT;old&GT;\\less.cpp" + type);
    // As the strip asks for it.
    RefreshWindowTabs(0, 0);
    NmTabTip nm = {};
    nm.hdr.hwndFrom = p->ptabs->hwnd;
    nm.hdr.code = (UINT)tcnGetTip;
    nm.index = 0;
    ::SendMessageW(p->hwnd, WM_NOTIFY, 0, (LPARAM)&nm);
    EXPECT_STREQ(nm.szText, sz);
}

TEST_F(WinTabsTest, TurningTheBarOffFromItsMenuSaysHowToGetItBackOncePerRun)
{
    WinTabs* p = Bar();
    ASSERT_NE(p, nullptr);
    int c0 = CAlertsSuppressedShown();
    p->OnCommand(0, 736, nullptr);
    EXPECT_FALSE(::IsWindowVisible(p->hwnd));
    EXPECT_EQ(CAlertsSuppressedShown(), c0 + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(), "Window Tabs can be enabled again by selecting View > Window Tabs.");
    p->OnCommand(0, 736, nullptr);
    EXPECT_TRUE(::IsWindowVisible(p->hwnd));
    p->OnCommand(0, 736, nullptr);
    EXPECT_FALSE(::IsWindowVisible(p->hwnd));
    EXPECT_EQ(CAlertsSuppressedShown(), c0 + 1);
}

TEST(WindowTabOptions, ReadByTable)
{
    struct Case {
        const char* szXml;   // the element's attributes; null: no element
        int visible, path, order;
    } rgcase[] = {
        {nullptr, 1, 1, 1},
        {"", 0, 1, 1},
        {"IsVisible=\"1\" ShowPathInfo=\"0\"", 1, 0, 1},
        {"IsVisible=\"1\" SortOrder=\"Name\"", 1, 1, 0},
        {"IsVisible=\"1\" SortOrder=\"name\"", 1, 1, 0},
        {"IsVisible=\"1\" SortOrder=\"Usage\"", 1, 1, 1},
        {"IsVisible=\"1\" SortOrder=\"OpenTime\"", 1, 1, 1},
        {"IsVisible=\"1\" SortOrder=\"ReverseOpenTime\"", 1, 1, 1},
        {"IsVisible=\"1\" SortOrder=\"Sideways\"", 1, 1, 1},
        {"IsVisible=\"7\" ShowPathInfo=\"x\"", 0, 1, 1},
    };
    for (const Case& c : rgcase) {
        std::string xml = "<Layout>";
        if (c.szXml)
            xml += std::string("<WindowTabOptions ") + c.szXml + "/>";
        xml += "</Layout>";
        SCOPED_TRACE(xml);
        XmlNode* proot = XmlParseText(xml.c_str(), "layout.xml");
        ASSERT_NE(proot, nullptr);
        WindowTabSettings s;
        s.IsVisible = s.ShowPathInfo = s.SortOrder = 5;
        s.ReadXml(proot->Root());
        EXPECT_EQ(s.IsVisible, c.visible);
        EXPECT_EQ(s.ShowPathInfo, c.path);
        EXPECT_EQ(s.SortOrder, c.order);
        // Written back, the words of 0 and 1 stay the table's.
        XmlNode* pout = XmlNode::Create("Layout");
        ASSERT_TRUE(s.WriteXml(pout));
        char sz[32];
        ASSERT_TRUE(pout->FindChild("WindowTabOptions")->FGetAttr("SortOrder", sz, 31));
        EXPECT_STREQ(sz, c.order == 0 ? "Name" : "Usage");
        pout->Delete();
        proot->Delete();
    }
}

}  // namespace
