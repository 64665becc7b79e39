// The tab tray: minimising into it, tab clicks and close buttons by the real pointer, its menu's
// Close and the one-shot hint, the blank tab of a loading layout, and the host list's limit and
// ids.
#include "deskfixture.h"
#include "desk/deskgeom.h"
#include "desk/deskzone.h"

namespace {

class TrayTest : public DeskTest {
protected:
    POINT TabCentre(Floater* p)
    {
        int i = ptray->ptabs->FindUserValue((intptr_t)p);
        RECT rc = {};
        EXPECT_TRUE(i >= 0 && ptray->ptabs->GetTabRect(i, &rc));
        ::MapWindowPoints(ptray->ptabs->hwnd, nullptr, (POINT*)&rc, 2);
        return CentreOf(rc);
    }
    void LayoutTray()
    {
        LayoutMainFrame();
        PumpLikeMainLoop(30);
    }
};

TEST_F(TrayTest, MinimisingAddsOneTabAndMinimisingAgainAddsNone)
{
    Floater* p = HostWith({"Tray"});
    ASSERT_NE(p, nullptr);
    ptray->Show(false);
    ::SendMessageW(p->hwnd, WM_COMMAND, MAKEWPARAM(Desk::idCapMinimize, 0), (LPARAM)p->ptbCaption->hwnd);
    EXPECT_TRUE(p->fMinimized);
    EXPECT_FALSE(::IsWindowVisible(p->hwnd));
    EXPECT_TRUE(::IsWindowVisible(ptray->hwnd));   // shown for its first tab
    ASSERT_EQ(ptray->TabCount(), 1);
    EXPECT_STREQ(ptray->ptabs->SzTabLabel(0), "Tray");
    p->SetMinimized(false);
    EXPECT_TRUE(::IsWindowVisible(p->hwnd));
    EXPECT_EQ(ptray->TabCount(), 1);   // the tab stays for the next minimise
    p->SetMinimized(true);
    EXPECT_EQ(ptray->TabCount(), 1);
    EXPECT_FALSE(ptray->AddHost(p, true));
    EXPECT_EQ(ptray->cHosts, 1);
    // The strip sits between the desk (the MDI client over the bottom dock zone) and the frame's
    // bottom.
    RECT rcTray, rcMdi, rcFrame, rcZone;
    GetWindowRectInParent(ptray->hwnd, &rcTray);
    GetWindowRectInParent(hwndMdiClient, &rcMdi);
    GetWindowRectInParent(deskMgr.Zone(Desk::sideBottom)->hwnd, &rcZone);
    ::GetClientRect(hwndFrame, &rcFrame);
    EXPECT_EQ(rcTray.bottom, rcFrame.bottom);
    EXPECT_EQ(rcZone.bottom, rcTray.top);
    EXPECT_EQ(rcMdi.bottom, rcZone.top);
    EXPECT_GT(rcTray.bottom - rcTray.top, 0);
}

TEST_F(TrayTest, ATabClickRestoresTheHostAndActivatesItsPanelASecondMinimisesItAndItsCloseButtonClosesIt)
{
    Floater* p = HostWith({"Left", "Right"});
    ASSERT_NE(p, nullptr);
    p->SetActive(0);
    p->SetMinimized(true);
    LayoutTray();
    POINT pt = TabCentre(p);
    ::Sleep(300);   // a new strip takes no close clicks for its first quarter second
    ASSERT_TRUE(FRunInput([&] { InputClick(pt); }, 300));
    EXPECT_FALSE(p->fMinimized);
    EXPECT_TRUE(::IsWindowVisible(p->hwnd));
    EXPECT_EQ(p->ActivePanel(), Panel(p, 0));
    EXPECT_EQ(::GetActiveWindow(), p->hwnd);
    ASSERT_TRUE(FRunInput([&] { InputClick(pt); }, 300));
    EXPECT_TRUE(p->fMinimized);
    EXPECT_FALSE(::IsWindowVisible(p->hwnd));
    EXPECT_EQ(ptray->TabCount(), 1);
    // The selected tab's close button closes the host: hidden, out of the tray, not destroyed.
    int iTab = ptray->ptabs->FindUserValue((intptr_t)p);
    ptray->ptabs->SelectTabQuiet(iTab);
    RECT rcClose;
    ASSERT_TRUE(ptray->ptabs->FGetCloseRect(iTab, &rcClose));
    ::MapWindowPoints(ptray->ptabs->hwnd, nullptr, (POINT*)&rcClose, 2);
    std::string id = p->szId;
    ASSERT_TRUE(FRunInput([&] {
        ::SetCursorPos(CentreOf(rcClose).x - 3, CentreOf(rcClose).y);
        ::Sleep(80);
        InputClick(CentreOf(rcClose));
    }, 300));
    EXPECT_EQ(ptray->TabCount(), 0);
    ASSERT_EQ(deskMgr.FindHost(id.c_str()), p);
    EXPECT_FALSE(::IsWindowVisible(p->hwnd));
    EXPECT_FALSE(p->fMinimized);
    // Shown again through its panel, it is not minimised and not in the tray.
    Panel(p, 1)->Activate();
    EXPECT_TRUE(::IsWindowVisible(p->hwnd));
    EXPECT_EQ(ptray->TabCount(), 0);
}

TEST_F(TrayTest, CloseFromTheTraysMenuTwiceShowsTheHintOnce)
{
    Floater* p = HostWith({"Hint"});
    ASSERT_NE(p, nullptr);
    p->SetMinimized(true);
    LayoutTray();
    int cBefore = CAlertsSuppressedShown();
    for (int round = 0; round < 2; ++round) {
        ptray->Show(true);
        LayoutTray();
        ASSERT_TRUE(::IsWindowVisible(ptray->hwnd));
        POINT pt = TabCentre(p);
        ASSERT_TRUE(FRunInput([&] {
            InputClick(pt, true);
            ::Sleep(300);
            InputKey(VK_DOWN);
            ::Sleep(30);
            InputKey(VK_RETURN);
        }, 300));
        EXPECT_FALSE(::IsWindowVisible(ptray->hwnd)) << round;
        EXPECT_EQ(CAlertsSuppressedShown(), cBefore + 1) << round;
    }
    EXPECT_STREQ(SzLastSuppressedAlert(),
                 "The Tab Tray can be enabled again by selecting Options > Preferences: Display, and clicking 'Tab Tray'.");
    // The hidden tray keeps its host's tab; "Tab Tray" shows it again.
    EXPECT_EQ(ptray->TabCount(), 1);
    TabTrayCmd(810);
    EXPECT_TRUE(::IsWindowVisible(ptray->hwnd));
}

TEST_F(TrayTest, TheBlankTabOfALoadingLayoutComesAndGoes)
{
    TestFactory factory;
    std::vector<int> tabsDuring;
    factory.onCreate = [&] { tabsDuring.push_back(ptray->TabCount() * 10 + (ptray->ptabs->FindUserValue(0) >= 0)); };
    struct Case {
        const char* szMinimised;   // IsMinimized of the stored host
        int cTabsAfter;
    } rgcase[] = {{"0", 0}, {"1", 1}};
    for (const Case& c : rgcase) {
        ptray->Show(false);
        tabsDuring.clear();
        std::string text = std::string("<Layout><PanelArea><TabTray IsVisible=\"1\"/><Floating>")
            + "<PanelHost id=\"H\" IsHidden=\"1\" IsMinimized=\"" + c.szMinimised
            + "\"><WindowRect Left=\"100\" Top=\"100\" Right=\"400\" Bottom=\"350\"/>"
              "<Panels><Panel id=\"TestLoaded\"/></Panels></PanelHost></Floating></PanelArea></Layout>";
        XmlNode* proot = XmlParseText(text.c_str(), "");
        ASSERT_NE(proot, nullptr);
        ASSERT_TRUE(deskMgr.LoadXml(proot, &factory));
        proot->Delete();
        EXPECT_EQ(tabsDuring, std::vector<int>{11}) << c.szMinimised;   // one tab, the blank one
        EXPECT_TRUE(::IsWindowVisible(ptray->hwnd));
        EXPECT_EQ(ptray->TabCount(), c.cTabsAfter);
        EXPECT_LT(ptray->ptabs->FindUserValue(0), 0);
        Floater* p = deskMgr.FindHost("H");
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(::IsWindowVisible(p->hwnd));
        // Saved: the tray counts as visible only with a tab.
        XmlNode* psave = XmlNode::Create("Layout");
        ASSERT_TRUE(deskMgr.SaveXml(psave));
        const XmlNode* ptt = psave->FindChild("PanelArea")->FindChild("TabTray");
        ASSERT_NE(ptt, nullptr);
        EXPECT_EQ(ptt->GetAttrIntOr("IsVisible", -1), c.cTabsAfter > 0 ? 1 : 0);
        psave->Delete();
    }
}

TEST_F(TrayTest, AFiftyFirstHostIsRefusedIdsCountUpAndFindHostMindsCase)
{
    std::vector<Floater*> hosts;
    for (int i = 0; i < cHostsMax; ++i) {
        Floater* p = Floater::CreateHost(true);
        ASSERT_NE(p, nullptr) << i;
        hosts.push_back(p);
    }
    EXPECT_STREQ(hosts[0]->szId, "F0d");
    EXPECT_STREQ(hosts[1]->szId, "F1d");
    EXPECT_STREQ(hosts[49]->szId, "F49d");
    ErcClear();
    EXPECT_EQ(Floater::CreateHost(true), nullptr);
    EXPECT_EQ(Floater::NewHost(), nullptr);
    EXPECT_EQ(deskMgr.cHosts, cHostsMax);
    EXPECT_EQ(deskMgr.FindHost("F0d"), hosts[0]);
    EXPECT_EQ(deskMgr.FindHost("f0d"), nullptr);
    EXPECT_EQ(deskMgr.FindHost("F0D"), nullptr);
    // Every one minimised has a tab (the tray and the list hold as many).
    for (Floater* p : hosts)
        p->SetMinimized(true);
    EXPECT_EQ(ptray->TabCount(), cHostsMax);
    // A host that goes takes its tab and its place in the list with it, the others keep their order.
    hosts[3]->DestroySelf();
    EXPECT_EQ(ptray->TabCount(), cHostsMax - 1);
    EXPECT_EQ(deskMgr.cHosts, cHostsMax - 1);
    EXPECT_EQ(deskMgr.rgphost[3], hosts[4]);
    Floater* pNew = Floater::CreateHost(true);
    ASSERT_NE(pNew, nullptr);
    EXPECT_STREQ(pNew->szId, "F50d");
}

} // namespace
