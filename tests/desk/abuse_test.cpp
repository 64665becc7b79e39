// Callers and layouts that turn on the desk: a golden layout cut at every offset, values out of
// range, ids used twice, a panel that destroys its host from its own command, a host closed from
// inside its own tab change, and the fifty-host limit met by a layout while the tray is full.
#include "deskfixture.h"

namespace {

std::string XmlText(const XmlNode* p)
{
    int cb = p->CbWrite(0);
    std::string s((size_t)cb + 1, '\0');
    char* pchEnd = p->PchWrite(0, s.data());
    s.resize((size_t)(pchEnd - s.data()));
    return s;
}

// A test panel that runs a hook when its host activates it.
class HookPanel : public TestPanel {
public:
    std::function<void(HookPanel*)> onActivate;
    void OnHostActivate(bool fActive) override
    {
        TestPanel::OnHostActivate(fActive);
        if (fActive && onActivate)
            onActivate(this);
    }
};

class AbuseTest : public DeskTest {
protected:
    TestFactory factory;

    std::string Golden()
    {
        std::string s;
        EXPECT_TRUE(FReadWholeFile(SzTestData("desk/panelhost_two.xml"), &s));
        return s;
    }
    static std::string Area(const std::string& hosts, bool fTray = true)
    {
        return std::string("<Layout><PanelArea><TabTray IsVisible=\"") + (fTray ? "1" : "0") + "\"/><Floating>" + hosts
            + "</Floating></PanelArea></Layout>";
    }
    // Loads a whole layout text; false when it does not parse.
    bool LoadArea(const std::string& text)
    {
        XmlNode* proot = XmlParseText(text.c_str(), "");
        ErcClear();
        if (!proot)
            return false;
        deskMgr.LoadXml(proot, &factory);
        proot->Delete();
        return true;
    }
    // What every loaded layout must leave: panels in the host that lists them, at most twenty,
    // shown hosts on the screen and not minimised, minimised ones in the tray, ids unique.
    void CheckHosts(const std::string& what)
    {
        RECT work;
        GetWorkAreaAtPoint(10, 10, &work);
        std::set<std::string> ids;
        for (int i = 0; i < deskMgr.cHosts; ++i) {
            Floater* p = deskMgr.rgphost[i];
            ASSERT_LE(p->cPanels, Desk::cPanelsMax) << what;
            for (int k = 0; k < p->cPanels; ++k)
                ASSERT_EQ(p->rgppal[k]->phost, p) << what;
            EXPECT_TRUE(ids.insert(p->szId).second) << what << " id " << p->szId;
            EXPECT_NE(p->szId[0], 0) << what;
            EXPECT_EQ(deskMgr.FindHost(p->szId), p) << what;
            if (::IsWindowVisible(p->hwnd)) {
                RECT rc, inter;
                ::GetWindowRect(p->hwnd, &rc);
                EXPECT_TRUE(::IntersectRect(&inter, &rc, &work)) << what;
                EXPECT_GE(rc.top, work.top) << what;
                EXPECT_GT(rc.right - rc.left, 0) << what;
                EXPECT_GT(rc.bottom - rc.top, 0) << what;
                EXPECT_FALSE(p->fMinimized) << what;
            }
        }
    }
};

// The golden layout cut at every offset: whatever parses loads without a crash, and what loads
// saves and loads again to the same text.
TEST_F(AbuseTest, AGoldenLayoutCutAtEveryOffsetLoadsSoundlyOrNotAtAll)
{
    std::string full = Area(Golden());
    int cLoaded = 0;
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        std::string what = "cut " + std::to_string(cut);
        if (!LoadArea(full.substr(0, cut)))
            continue;
        ++cLoaded;
        CheckHosts(what);
        XmlNode* psave = XmlNode::Create("Layout");
        ASSERT_TRUE(deskMgr.SaveXml(psave));
        std::string first = XmlText(psave);
        deskMgr.LoadXml(psave, &factory);
        psave->Delete();
        psave = XmlNode::Create("Layout");
        ASSERT_TRUE(deskMgr.SaveXml(psave));
        EXPECT_EQ(XmlText(psave), first) << what;
        psave->Delete();
    }
    // The whole text at least loads both panels.
    EXPECT_GT(cLoaded, 0);
    ASSERT_TRUE(LoadArea(full));
    ASSERT_EQ(deskMgr.cHosts, 1);
    EXPECT_EQ(deskMgr.rgphost[0]->cPanels, 2);
}

// Values no screen and no saved layout has: the host still lands on the screen with a size.
TEST_F(AbuseTest, HugeNegativeAndEmptyRectanglesAndPercentsLoadAsAReachableHost)
{
    struct Case {
        const char* window;
        const char* pct;
    } rgcase[] = {
        {"Left=\"2147483647\" Top=\"2147483647\" Right=\"-2147483648\" Bottom=\"-2147483648\"", "2147483647"},
        {"Left=\"-2147483648\" Top=\"-2147483648\" Right=\"2147483647\" Bottom=\"2147483647\"", "-2147483648"},
        {"Left=\"99999999999999999999\" Top=\"1\" Right=\"5\" Bottom=\"9\"", "99999999999999999999"},
        {"Left=\"500\" Top=\"400\" Right=\"100\" Bottom=\"100\"", "-1"},
        {"Left=\"300\" Top=\"300\" Right=\"300\" Bottom=\"300\"", "x"},
        {"Left=\"-31999\" Top=\"-31999\" Right=\"-31000\" Bottom=\"-31000\"", "50"},
        {"Left=\"31000\" Top=\"31000\" Right=\"31999\" Bottom=\"31999\"", ""},
        {"Left=\"1e9\" Top=\"0x10\" Right=\" 400\" Bottom=\"+300\"", "+20"},
    };
    for (const Case& c : rgcase) {
        std::string host = std::string("<PanelHost id=\"H\" PctTrans=\"") + c.pct + "\"><WindowRect " + c.window
            + "/><PredockRect " + c.window + "/><Panels><Panel id=\"TestOne\"/></Panels></PanelHost>";
        ASSERT_TRUE(LoadArea(Area(host))) << c.window;
        ASSERT_EQ(deskMgr.cHosts, 1) << c.window;
        Floater* p = deskMgr.rgphost[0];
        EXPECT_TRUE(::IsWindowVisible(p->hwnd)) << c.window;
        EXPECT_GE(p->transparency, 0) << c.pct;
        EXPECT_LE(p->transparency, 90) << c.pct;
        CheckHosts(c.window);
    }
}

// Two hosts stored under one id, or under none: each loads, each keeps an id of its own that
// finds it, and the panels of both stay.
TEST_F(AbuseTest, HostsStoredUnderOneIdOrNoneEachKeepAnIdOfTheirOwn)
{
    std::string golden = Golden();
    std::string noId = "<PanelHost id=\"\"><Panels><Panel id=\"TestThree\"/></Panels></PanelHost>";
    ASSERT_TRUE(LoadArea(Area(golden + golden + noId + noId)));
    ASSERT_EQ(deskMgr.cHosts, 4);
    EXPECT_STREQ(deskMgr.rgphost[0]->szId, "TestPanelHost");
    int cPanels = 0;
    for (int i = 0; i < deskMgr.cHosts; ++i)
        cPanels += deskMgr.rgphost[i]->cPanels;
    EXPECT_EQ(cPanels, 6);
    CheckHosts("duplicates");
    // Saved and loaded again, the ids stay as they were made unique.
    XmlNode* psave = XmlNode::Create("Layout");
    ASSERT_TRUE(deskMgr.SaveXml(psave));
    std::string first = XmlText(psave);
    deskMgr.LoadXml(psave, &factory);
    psave->Delete();
    CheckHosts("reloaded");
    psave = XmlNode::Create("Layout");
    ASSERT_TRUE(deskMgr.SaveXml(psave));
    EXPECT_EQ(XmlText(psave), first);
    psave->Delete();
    // A stored id that a host made later would be given.
    deskMgr.nextHostNumber = 0;
    ASSERT_TRUE(LoadArea(Area("<PanelHost id=\"F1d\"><Panels><Panel id=\"TestA\"/></Panels></PanelHost>"
                              "<PanelHost><Panels><Panel id=\"TestB\"/></Panels></PanelHost>")));
    ASSERT_EQ(deskMgr.cHosts, 2);
    EXPECT_STREQ(deskMgr.rgphost[0]->szId, "F1d");
    CheckHosts("a made id taken");
}

// The tray closed from its menu while a host sits in it, saved and loaded: the host keeps its tab
// (the tray stays closed) and "Tab Tray" brings both back in reach.
TEST_F(AbuseTest, AMinimisedHostSavedWithTheTrayClosedKeepsItsTabForTheTrayCommand)
{
    Floater* p = HostWith({"One"});
    ASSERT_NE(p, nullptr);
    p->SetMinimized(true);
    ASSERT_TRUE(ptray->FHasHost(p));
    ::SendMessageW(ptray->hwnd, WM_COMMAND, Desk::cmdPanelClose, 0);
    ASSERT_FALSE(::IsWindowVisible(ptray->hwnd));
    XmlNode* psave = XmlNode::Create("Layout");
    ASSERT_TRUE(deskMgr.SaveXml(psave));
    std::string text = XmlText(psave);
    psave->Delete();
    ASSERT_TRUE(LoadArea(text));
    ASSERT_EQ(deskMgr.cHosts, 1);
    p = deskMgr.rgphost[0];
    EXPECT_TRUE(p->fMinimized);
    EXPECT_FALSE(::IsWindowVisible(p->hwnd));
    EXPECT_TRUE(ptray->FHasHost(p));
    EXPECT_FALSE(::IsWindowVisible(ptray->hwnd));
    TabTrayCmd(0);
    EXPECT_TRUE(::IsWindowVisible(ptray->hwnd));
    EXPECT_EQ(ptray->TabCount(), 1);
}

// "Hide" sent to a panel that asks to go when closed: its host goes with it inside the panel's
// own command, and nothing touches either afterwards.
TEST_F(AbuseTest, APanelWhoseHideDestroysItsHostInsideItsOwnCommandLeavesNothingBehind)
{
    Floater* p = HostWith({"Only"});
    ASSERT_NE(p, nullptr);
    Panel(p, 0)->fDelete = true;
    HWND hwndHost = p->hwnd, hwndPanel = Panel(p, 0)->hwnd;
    std::string id = p->szId;
    int cLiveBefore = TestPanel::cLive;
    ::SendMessageW(hwndPanel, WM_COMMAND, MAKEWPARAM(Desk::cmdPanelHide, 0), 0);
    PumpLikeMainLoop(30);
    EXPECT_FALSE(::IsWindow(hwndHost));
    EXPECT_FALSE(::IsWindow(hwndPanel));
    EXPECT_EQ(deskMgr.FindHost(id.c_str()), nullptr);
    EXPECT_EQ(TestPanel::cLive, cLiveBefore - 1);
    // The same from the panel's key map path (Esc after the host went is a no-op, not a crash).
    Floater* p2 = HostWith({"A", "B"});
    ASSERT_NE(p2, nullptr);
    ::SendMessageW(Panel(p2, 1)->hwnd, WM_COMMAND, MAKEWPARAM(Desk::cmdPanelHide, 0), 0);
    EXPECT_FALSE(::IsWindowVisible(p2->hwnd));
    EXPECT_EQ(p2->cPanels, 2);   // two panels: kept, hidden
}

// A panel that closes (and so destroys) its host when the host activates it, reached from the
// tab row's own selection change: the host and both panels go, and nothing is left in the tray.
TEST_F(AbuseTest, AHostClosedFromInsideItsOwnTabChangeGoesCleanly)
{
    Floater* p = HostWith({"A"});
    ASSERT_NE(p, nullptr);
    auto ph = new HookPanel;
    ASSERT_TRUE(Palette::Create(ph, "TestHook", "Hook", 0));
    ASSERT_TRUE(p->AddPanel(ph, true));
    p->SetActive(0);
    ASSERT_NE(p->ptabs, nullptr);
    ASSERT_EQ(p->ptabs->TabCount(), 2);
    p->SetMinimized(true);
    p->SetMinimized(false);
    ASSERT_TRUE(ptray->FHasHost(p));
    HWND hwndHost = p->hwnd;
    std::string id = p->szId;
    int cLiveBefore = TestPanel::cLive;
    ph->onActivate = [](HookPanel* self) {
        self->phost->DestroySelf();
    };
    int iTab = p->ptabs->FindUserValue((intptr_t)ph);
    ASSERT_GE(iTab, 0);
    p->ptabs->SelectTab(iTab);   // notifies the host as a click would
    PumpLikeMainLoop(30);
    EXPECT_FALSE(::IsWindow(hwndHost));
    EXPECT_EQ(deskMgr.FindHost(id.c_str()), nullptr);
    EXPECT_EQ(TestPanel::cLive, cLiveBefore - 2);
    EXPECT_EQ(ptray->TabCount(), 0);
}

// A layout of more hosts than the limit, loaded while fifty minimised hosts fill the tray: the
// old ones go, fifty load, every minimised one has its tab, and a fifty-first is still refused.
TEST_F(AbuseTest, ALayoutOfMoreHostsThanTheLimitLoadedOverAFullTrayKeepsFiftyAndTheirTabs)
{
    for (int i = 0; i < cHostsMax; ++i) {
        Floater* p = HostWith({"P" + std::to_string(i)}, RECT{100 + i, 100, 400 + i, 300});
        ASSERT_NE(p, nullptr);
        p->SetMinimized(true);
    }
    ASSERT_EQ(ptray->TabCount(), cHostsMax);
    std::string hosts;
    for (int i = 0; i < cHostsMax + 5; ++i)
        hosts += "<PanelHost id=\"L" + std::to_string(i) + "\" IsMinimized=\"" + (i % 2 ? "1" : "0")
            + "\"><WindowRect Left=\"100\" Top=\"100\" Right=\"400\" Bottom=\"300\"/><Panels><Panel id=\"TestN"
            + std::to_string(i) + "\"/></Panels></PanelHost>";
    int cLiveBefore = TestPanel::cLive;
    ASSERT_TRUE(LoadArea(Area(hosts)));
    EXPECT_EQ(deskMgr.cHosts, cHostsMax);
    EXPECT_STREQ(deskMgr.rgphost[0]->szId, "L0");
    EXPECT_STREQ(deskMgr.rgphost[cHostsMax - 1]->szId, ("L" + std::to_string(cHostsMax - 1)).c_str());
    // The old fifty panels went and fifty new ones stand: none of the five over the limit was made.
    EXPECT_EQ(TestPanel::cLive, cLiveBefore);
    EXPECT_EQ(factory.made.size(), (size_t)cHostsMax);
    int cMinimised = 0;
    for (int i = 0; i < deskMgr.cHosts; ++i) {
        Floater* p = deskMgr.rgphost[i];
        if (p->fMinimized) {
            ++cMinimised;
            EXPECT_TRUE(ptray->FHasHost(p)) << p->szId;
        }
    }
    EXPECT_EQ(cMinimised, cHostsMax / 2);
    EXPECT_EQ(ptray->TabCount(), cMinimised);
    CheckHosts("over the limit");
    EXPECT_EQ(Floater::CreateHost(true), nullptr);
    // A tab click on the last one restores it.
    Floater* plast = deskMgr.rgphost[cHostsMax - 1];
    ASSERT_TRUE(plast->fMinimized);
    plast->SetMinimized(false);
    EXPECT_TRUE(::IsWindowVisible(plast->hwnd));
}

} // namespace
