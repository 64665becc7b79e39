// The "PanelHost" element and the "PanelArea" around it: a golden round trip, what a layout's
// values load as, panels that cannot be made, the active panel, older element names, hosts from
// another screen, and damaged text.
#include "deskfixture.h"
#include <random>

namespace {

std::string XmlText(const XmlNode* p)
{
    int cb = p->CbWrite(0);
    std::string s((size_t)cb + 1, '\0');
    char* pchEnd = p->PchWrite(0, s.data());
    s.resize((size_t)(pchEnd - s.data()));
    return s;
}

class LayoutTest : public DeskTest {
protected:
    TestFactory factory;
    // The host element read from text (its first element child of the root, or the root itself).
    XmlNode* Parse(const std::string& text)
    {
        XmlNode* p = XmlParseText(text.c_str(), "");
        return p;
    }
    // A fresh host loaded from one PanelHost element.
    Floater* Load(const std::string& text)
    {
        XmlNode* proot = Parse(text);
        if (!proot)
            return nullptr;
        Floater* p = Floater::CreateHost(true);
        if (p)
            p->LoadXml(proot, &factory, nullptr);
        proot->Delete();
        return p;
    }
    static std::string Saved(Floater* p)
    {
        XmlNode* proot = XmlNode::Create("Root");
        EXPECT_TRUE(p->SaveXml(proot));
        std::string s = proot->firstChild ? XmlText(proot->firstChild) : "";
        proot->Delete();
        return s;
    }
    static RECT WorkArea()
    {
        RECT rc;
        GetWorkAreaAtPoint(10, 10, &rc);
        return rc;
    }
};

TEST_F(LayoutTest, AHostWithTwoPanelsRoundTripsAsTheGoldenFile)
{
    Floater* p = HostWith({"One", "Two"}, RECT{120, 130, 520, 430});
    ASSERT_NE(p, nullptr);
    strcpy(p->szId, "TestPanelHost");
    p->boxPredock = Xywh{60, 70, 300, 200};
    p->SetTransparency(30);
    Panel(p, 0)->fViewToolbar = false;
    std::string saved = Saved(p);
    std::string lf = saved;
    for (size_t at; (at = lf.find('\r')) != std::string::npos;)
        lf.erase(at, 1);
    CheckGoldenFile(lf, "desk/panelhost_two.xml");
    // Loaded into a new host and saved again: the same text. (The first goes: a host kept under the
    // same id would leave the new one its made id.)
    p->DestroySelf();
    Floater* p2 = Load(saved);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2->cPanels, 2);
    EXPECT_EQ(p2->ActivePanel(), Panel(p2, 1));
    EXPECT_TRUE(::IsWindowVisible(p2->hwnd));
    EXPECT_EQ(Saved(p2), saved);
    BYTE alpha = 0;
    ASSERT_TRUE(::GetLayeredWindowAttributes(p2->hwnd, nullptr, &alpha, nullptr));
    EXPECT_EQ(alpha, MulDivRound(254, 70, 100));
}

TEST_F(LayoutTest, PctTransLoadsClampedToZeroToNinety)
{
    struct Case {
        const char* szAttr;   // null: absent
        int expected;         // from a host at 25 before the load
    } rgcase[] = {{"95", 90}, {"-5", 0}, {"40", 40}, {"90", 90}, {"0", 0}, {"abc", 25}, {nullptr, 25}, {"99999999999", 25}};
    for (const Case& c : rgcase) {
        std::string text = "<PanelHost id=\"H\"";
        if (c.szAttr)
            text += std::string(" PctTrans=\"") + c.szAttr + "\"";
        text += "><WindowRect Left=\"100\" Top=\"100\" Right=\"400\" Bottom=\"300\"/><Panels><Panel id=\"TestP\"/></Panels></PanelHost>";
        XmlNode* proot = Parse(text);
        ASSERT_NE(proot, nullptr);
        Floater* p = Floater::CreateHost(true);
        ASSERT_NE(p, nullptr);
        p->SetTransparency(25);
        p->LoadXml(proot, &factory, nullptr);
        proot->Delete();
        EXPECT_EQ(p->transparency, c.expected) << (c.szAttr ? c.szAttr : "(absent)");
        p->DestroySelf();
    }
}

TEST_F(LayoutTest, PanelsTheFactoryDoesNotKnowOrThatFailTheirSettingsAreLeftOutAndTwentyAtMostLoad)
{
    factory.failLoad = {"TestBad"};
    std::string text = "<PanelHost id=\"H\" idPalActive=\"TestGood\"><Panels>"
                       "<Panel id=\"Unknown\"/><Panel id=\"TestBad\"/><Panel id=\"TestGood\"/><Panel/>";
    for (int i = 0; i < 25; ++i)
        text += "<Panel id=\"TestMany" + std::to_string(i) + "\"/>";
    text += "</Panels></PanelHost>";
    int cLive = TestPanel::cLive;
    Floater* p = Load(text);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->cPanels, 20);
    EXPECT_STREQ(p->rgppal[0]->szName, "TestGood");
    EXPECT_STREQ(p->rgppal[19]->szName, "TestMany18");
    for (int i = 0; i < p->cPanels; ++i)
        EXPECT_STRNE(p->rgppal[i]->szName, "TestBad");
    // The failing panel was destroyed: only the loaded ones live on.
    EXPECT_EQ(TestPanel::cLive, cLive + 20);
    EXPECT_EQ(p->ActivePanel(), p->rgppal[0]);
}

TEST_F(LayoutTest, idPalActiveNamesTheActivePanelElseTheFirstShown)
{
    struct Case {
        const char* szActive;
        const char* szHidden;   // the panel stored as hidden, or ""
        const char* szExpected;
    } rgcase[] = {{"TestB", "", "TestB"}, {"TestC", "", "TestC"}, {"-1", "", "TestA"}, {"TestZ", "", "TestA"},
                  {"TestB", "TestB", "TestA"}, {"TestA", "TestA", "TestB"}};
    for (const Case& c : rgcase) {
        std::string text = std::string("<PanelHost id=\"H\" idPalActive=\"") + c.szActive + "\"><Panels>";
        for (const char* sz : {"TestA", "TestB", "TestC"})
            text += std::string("<Panel id=\"") + sz + "\" IsHidden=\"" + (strcmp(sz, c.szHidden) ? "0" : "1") + "\"/>";
        text += "</Panels></PanelHost>";
        Floater* p = Load(text);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->ActivePanel(), nullptr) << c.szActive;
        EXPECT_STREQ(p->ActivePanel()->szName, c.szExpected) << c.szActive << " hidden " << c.szHidden;
        EXPECT_TRUE(::IsWindowVisible(p->ActivePanel()->hwnd));
        for (int i = 0; i < p->cPanels; ++i) {
            if (p->rgppal[i] != p->ActivePanel()) {
                EXPECT_FALSE(::IsWindowVisible(p->rgppal[i]->hwnd));
            }
        }
        p->DestroySelf();
    }
}

TEST_F(LayoutTest, APanelAreaLoadsFloaterElementsAndAMissingPredockRectTakesTheWindowRect)
{
    const char* text = "<Layout><PanelArea><WorkArea Left=\"0\" Top=\"0\" Right=\"900\" Bottom=\"700\"/>"
                       "<Floating>"
                       "<Floater id=\"Old\" Title=\"Old style\"><WindowRect Left=\"150\" Top=\"160\" Right=\"450\" Bottom=\"400\"/>"
                       "<Panels><Panel id=\"TestOld\"/></Panels></Floater>"
                       "<panelhost id=\"Lower\"><WindowRect Left=\"200\" Top=\"210\" Right=\"500\" Bottom=\"450\"/>"
                       "<PredockRect Left=\"1\" Top=\"2\" Right=\"301\" Bottom=\"202\"/>"
                       "<Panels><Panel id=\"TestLower\"/></Panels></panelhost>"
                       "<Other id=\"X\"/>"
                       "</Floating></PanelArea></Layout>";
    XmlNode* proot = Parse(text);
    ASSERT_NE(proot, nullptr);
    ASSERT_TRUE(deskMgr.LoadXml(proot, &factory));
    proot->Delete();
    ASSERT_EQ(deskMgr.cHosts, 2);
    Floater* pOld = deskMgr.FindHost("Old");
    Floater* pLower = deskMgr.FindHost("Lower");
    ASSERT_TRUE(pOld && pLower);
    EXPECT_EQ(pOld->boxPredock.x, 150);
    EXPECT_EQ(pOld->boxPredock.dx, 300);
    EXPECT_EQ(pOld->boxPredock.dy, 240);
    EXPECT_EQ(pLower->boxPredock.x, 1);
    EXPECT_EQ(pLower->boxPredock.dx, 300);
    RECT rc;
    ::GetWindowRect(pLower->hwnd, &rc);
    EXPECT_EQ(rc.left, 200);
    EXPECT_EQ(rc.bottom, 450);
    EXPECT_TRUE(::IsWindowVisible(pOld->hwnd));
    // A layout without a panel area is refused and changes nothing.
    proot = Parse("<Layout><Other/></Layout>");
    EXPECT_FALSE(deskMgr.LoadXml(proot, &factory));
    proot->Delete();
    EXPECT_EQ(deskMgr.cHosts, 2);
}

// A host off every screen, from a layout saved on another screen or left by a monitor gone (a
// display change), comes back onto the nearest work area with its size; a hidden one comes back
// when it is shown.
TEST_F(LayoutTest, AHostSavedOrLeftOffEveryScreenComesBackOntoTheNearestWorkArea)
{
    RECT work = WorkArea();
    struct Case {
        RECT rc;
        bool fMoved;
    } rgcase[] = {
        {{5000, 5000, 5400, 5300}, true},   {{-3000, 100, -2600, 400}, true}, {{100, -2000, 500, -1700}, true},
        {{work.right - 5, 100, work.right + 395, 400}, true},   // five pixels left on the screen
        {{100, work.bottom - 3, 500, work.bottom + 297}, true}, // the caption below the bottom edge
        {{100, 100, 500, 400}, false},      {{-20, -20, 6000, 6000}, true},
    };
    enum { wayLoaded, wayDisplayChange, wayShownAgain, cWays };
    for (const Case& c : rgcase) {
        for (int way = 0; way < cWays; ++way) {
            Floater* p = nullptr;
            if (way == wayLoaded) {
                char sz[512];
                snprintf(sz, sizeof sz,
                         "<PanelHost id=\"H\"><WindowRect Left=\"%ld\" Top=\"%ld\" Right=\"%ld\" Bottom=\"%ld\"/>"
                         "<Panels><Panel id=\"TestP\"/></Panels></PanelHost>",
                         c.rc.left, c.rc.top, c.rc.right, c.rc.bottom);
                p = Load(sz);
                ASSERT_NE(p, nullptr);
            } else {
                p = HostWith({"P"});
                ASSERT_NE(p, nullptr);
                if (way == wayShownAgain)
                    p->ShowHost(false);
                // Where the screen left it: placed there behind the desk's back.
                ::SetWindowPos(p->hwnd, nullptr, c.rc.left, c.rc.top, c.rc.right - c.rc.left, c.rc.bottom - c.rc.top,
                               SWP_NOZORDER | SWP_NOACTIVATE);
                deskMgr.KeepHostsReachable();
                if (way == wayShownAgain) {
                    RECT rcHidden;
                    ::GetWindowRect(p->hwnd, &rcHidden);
                    EXPECT_TRUE(::EqualRect(&rcHidden, &c.rc)) << "a hidden host is left until shown";
                    p->ShowHost(true);
                }
            }
            RECT rc, inter;
            ::GetWindowRect(p->hwnd, &rc);
            EXPECT_TRUE(::IntersectRect(&inter, &rc, &work) && ::EqualRect(&inter, &rc))
                << way << ": " << c.rc.left << "," << c.rc.top << " -> " << rc.left << "," << rc.top << ","
                << rc.right << "," << rc.bottom;
            EXPECT_EQ(!::EqualRect(&rc, &c.rc), c.fMoved) << way << ": " << c.rc.left << "," << c.rc.top;
            if (c.rc.right - c.rc.left <= work.right - work.left) {
                EXPECT_EQ(rc.right - rc.left, c.rc.right - c.rc.left) << way;
            }
            p->DestroySelf();
        }
    }
}

// Every reachable state of a damaged layout: no crash, every shown host on the screen, no host
// with more than twenty panels, every panel in the host that lists it.
TEST_F(LayoutTest, MutatedLayoutsNeverCrashAndLeaveEveryShownHostReachable)
{
    std::string golden;
    ASSERT_TRUE(FReadWholeFile(SzTestData("desk/panelhost_two.xml"), &golden));
    std::string area = "<Layout><PanelArea><TabTray IsVisible=\"1\"/><Floating>" + golden + golden
        + "</Floating></PanelArea></Layout>";
    std::mt19937 rng(87);
    const char rgchNoise[] = "<>/=\"' -9PanelHostFloaterIsMinimizedRect0123456789";
    RECT work = WorkArea();
    for (int round = 0; round < 300; ++round) {
        std::string text = area;
        int cEdits = 1 + (int)(rng() % 6);
        for (int k = 0; k < cEdits && !text.empty(); ++k) {
            size_t at = rng() % text.size();
            switch (rng() % 4) {
            case 0: text[at] = rgchNoise[rng() % (sizeof rgchNoise - 1)]; break;
            case 1: text.erase(at, 1 + rng() % 12); break;
            case 2: text.insert(at, text.substr(rng() % text.size(), 1 + rng() % 40)); break;
            default: text.resize(at); break;
            }
        }
        XmlNode* proot = XmlParseText(text.c_str(), "");
        ErcClear();
        if (!proot)
            continue;
        deskMgr.LoadXml(proot, &factory);
        proot->Delete();
        for (int i = 0; i < deskMgr.cHosts; ++i) {
            Floater* p = deskMgr.rgphost[i];
            ASSERT_LE(p->cPanels, Desk::cPanelsMax);
            for (int k = 0; k < p->cPanels; ++k)
                ASSERT_EQ(p->rgppal[k]->phost, p);
            if (::IsWindowVisible(p->hwnd)) {
                RECT rc, inter;
                ::GetWindowRect(p->hwnd, &rc);
                EXPECT_TRUE(::IntersectRect(&inter, &rc, &work)) << round;
                EXPECT_GE(rc.top, work.top) << round;
                EXPECT_FALSE(p->fMinimized) << round;
            }
        }
        // A layout saved from what loaded loads again to the same text.
        XmlNode* psave = XmlNode::Create("Layout");
        ASSERT_TRUE(deskMgr.SaveXml(psave));
        std::string first = XmlText(psave);
        deskMgr.LoadXml(psave, &factory);
        psave->Delete();
        psave = XmlNode::Create("Layout");
        ASSERT_TRUE(deskMgr.SaveXml(psave));
        EXPECT_EQ(XmlText(psave), first) << round;
        psave->Delete();
    }
}

} // namespace
