// Breaking the desk: random sequences of host and panel operations checked after every step
// against a plain model, allocation and window failures while hosts and panels are made, and
// layouts whose rectangles lie off the screen. (Docking comes with the dock zones: every host
// here floats.)
#include "deskfixture.h"
#include "toolbox/heap.h"
#include <algorithm>
#include <random>

namespace {

// What the test expects of one host. It is tied to the real one by id and not by pointer, since
// saving and loading can replace the host objects while the ids must come through unchanged.
struct ModelHost {
    std::string id;
    std::vector<std::string> panels;   // names, in tab order
    bool fVisible = false;
    bool fMinimised = false;
    bool fInTray = false;
    // Kept up while the host is hidden too, but Check compares it only for a visible host.
    std::string active;                // "" none
};

// Step applies one random operation to the desk and to the model, then Check compares the two. The
// panel pointers come from the desk, so an entry has to leave the map when its panel is destroyed:
// CShown and FirstShownOrActive follow these pointers.
class BreakTest : public DeskTest {
protected:
    std::vector<ModelHost> model;
    // Looked up with operator[], which puts in a null pointer for an unknown name, so each name in
    // a model host needs its entry here first.
    std::map<std::string, TestPanel*> panels;   // every panel made, by name (free ones included)
    std::set<std::string> freePanels;           // made, in no host
    TestFactory factory;
    // A fixed seed: the same sequence runs each time, so a failure can be repeated.
    std::mt19937 rng{8788};
    int cMade = 0;
    // One "operation:host" entry per step, "-" when there was no host to pick; Check attaches it
    // to its failures.
    std::string trace;

    // A number from 0 to n - 1. For n of 0 nothing is drawn and the answer is 0, so an empty model
    // does not use up a random number.
    int Rand(int n) { return n > 0 ? (int)(rng() % (unsigned)n) : 0; }
    Floater* HostOf(const ModelHost& m) { return deskMgr.FindHost(m.id.c_str()); }
    ModelHost* ModelOf(const std::string& panel)
    {
        for (ModelHost& m : model)
            if (std::find(m.panels.begin(), m.panels.end(), panel) != m.panels.end())
                return &m;
        return nullptr;
    }
    static bool FShown(TestPanel* p) { return p->fShown; }
    // Counts from the real panels' fShown flags, not from the model, so it has to be called after
    // the desk has done the operation.
    int CShown(const ModelHost& m)
    {
        int c = 0;
        for (const std::string& n : m.panels)
            c += panels[n]->fShown ? 1 : 0;
        return c;
    }
    // The active panel while it is still shown, else the first shown one in tab order, else "".
    // With A, B and C shown and C active, hiding B keeps C, while hiding C gives A.
    std::string FirstShownOrActive(const ModelHost& m)
    {
        if (!m.active.empty() && panels[m.active]->fShown)
            return m.active;
        for (const std::string& n : m.panels)
            if (panels[n]->fShown)
                return n;
        return "";
    }
    // The counter keeps names unique: "TestP0" titled "P0", then "TestP1". The "Test" prefix is
    // what TestFactory accepts on loading, and it cuts the title the same way, so names and titles
    // survive a reload.
    TestPanel* MakePanel()
    {
        std::string name = "TestP" + std::to_string(cMade++);
        TestPanel* p = NewPanel(name.c_str(), name.c_str() + 4);
        if (p)
            panels[name] = p;
        return p;
    }

    // The ASSERTs guard what later lines dereference or index. A fatal one returns from Check
    // alone, so the loop in the test has to look for failures itself.
    void Check(int step)
    {
        SCOPED_TRACE(trace);
        ASSERT_EQ(deskMgr.cHosts, (int)model.size()) << step;
        RECT work;
        GetWorkAreaAtPoint(10, 10, &work);
        for (const ModelHost& m : model) {
            Floater* p = HostOf(m);
            ASSERT_NE(p, nullptr) << m.id;
            ASSERT_EQ(p->cPanels, (int)m.panels.size()) << m.id;
            for (int i = 0; i < p->cPanels; ++i) {
                ASSERT_EQ(p->rgppal[i], panels[m.panels[i]]) << m.id << " " << i;
                ASSERT_EQ(p->rgppal[i]->phost, p);
            }
            EXPECT_EQ(::IsWindowVisible(p->hwnd) != 0, m.fVisible) << m.id;
            EXPECT_EQ(p->fMinimized, m.fMinimised) << m.id;
            EXPECT_EQ(ptray->FHasHost(p), m.fInTray) << m.id;
            int cShown = p->CountShownPanels();
            if (m.fVisible) {
                ASSERT_NE(p->ActivePanel(), nullptr) << m.id;
                EXPECT_EQ(p->ActivePanel()->szName, m.active) << m.id;
                EXPECT_TRUE(p->ActivePanel()->fShown);
                // IsWindowVisible also needs visible parents, so this count means something only
                // for a visible host. Several panels may be marked shown, but just the active
                // one's window is on view; the others wait behind their tabs.
                int cVisible = 0;
                for (int i = 0; i < p->cPanels; ++i)
                    cVisible += ::IsWindowVisible(p->rgppal[i]->hwnd) ? 1 : 0;
                EXPECT_EQ(cVisible, 1) << m.id;
                RECT rc, inter;
                ::GetWindowRect(p->hwnd, &rc);
                // Any overlap with the work area will do, but the top edge may not lie above it,
                // where the caption would be out of reach.
                EXPECT_TRUE(::IntersectRect(&inter, &rc, &work) && rc.top >= work.top) << m.id;
                EXPECT_STREQ(p->szCapTitle, p->ActivePanel()->szTitle) << m.id;
            }
            // Checked for hidden hosts too. With one shown panel or none the tab strip may still
            // exist, but it must not be visible.
            if (cShown > 1) {
                ASSERT_NE(p->ptabs, nullptr);
                EXPECT_EQ(p->ptabs->TabCount(), cShown) << m.id;
            } else if (p->ptabs) {
                EXPECT_FALSE(::IsWindowVisible(p->ptabs->hwnd)) << m.id;
            }
        }
        for (const std::string& n : freePanels)
            EXPECT_EQ(panels[n]->phost, nullptr) << n;
    }

    // pm points into the model vector, so it is not used after the push_back in case 0 or the
    // erase in case 4. A case whose condition does not hold changes nothing, and Check still runs.
    void Step(int step)
    {
        // 0 to 10 have their own cases; 11 falls to the default.
        int op = Rand(12);
        int ih = Rand((int)model.size());
        ModelHost* pm = model.empty() ? nullptr : &model[ih];
        Floater* p = pm ? HostOf(*pm) : nullptr;
        trace += std::to_string(op) + ":" + (pm ? pm->id : "-") + " ";
        switch (op) {
        case 0:   // a new host with a few panels
            if (model.size() < 8) {
                Floater* pNew = Floater::CreateHost(true);
                ASSERT_NE(pNew, nullptr);
                // Left is 80 to 679 and top 80 to 479; the width comes out at 200 to 399 and the
                // height at 150 to 349.
                RECT rc = {80 + Rand(600), 80 + Rand(400), 0, 0};
                rc.right = rc.left + 200 + Rand(200), rc.bottom = rc.top + 150 + Rand(200);
                pNew->SetRect(&rc, true);
                ModelHost m;
                m.id = pNew->szId;
                // None to three panels. Each one added becomes the selected one, so the last is
                // active; a host that gets none stays hidden.
                for (int k = Rand(4); k > 0; --k) {
                    TestPanel* pp = MakePanel();
                    ASSERT_TRUE(pNew->AddPanel(pp, true));
                    m.panels.push_back(pp->szName);
                    m.active = pp->szName;
                }
                if (!m.panels.empty()) {
                    pNew->ShowHost(true);
                    m.fVisible = true;
                }
                model.push_back(m);
            }
            break;
        case 1:   // a panel added, a free one when there is one
            if (p) {
                TestPanel* pp = nullptr;
                // The second draw happens only when a free panel exists.
                if (!freePanels.empty() && Rand(2)) {
                    pp = panels[*freePanels.begin()];
                    freePanels.erase(freePanels.begin());
                } else {
                    pp = MakePanel();
                }
                bool fOk = p->AddPanel(pp, true);
                // A host takes at most 20 panels: one with 19 accepts another, one with 20
                // refuses. A refused panel, new or reused, goes to the free ones.
                EXPECT_EQ(fOk, pm->panels.size() < 20);
                if (fOk) {
                    // Selected, but the host is not shown by adding.
                    pm->panels.push_back(pp->szName);
                    pm->active = pp->szName;
                } else {
                    freePanels.insert(pp->szName);
                }
            }
            break;
        case 2:   // a panel shown or hidden inside its host
            if (p && !pm->panels.empty()) {
                std::string n = pm->panels[Rand((int)pm->panels.size())];
                bool fShow = Rand(2);
                // Showing a panel also brings up its host, restores it and selects the panel. Tray
                // membership is left as it was.
                panels[n]->Show(fShow);
                if (fShow) {
                    pm->fVisible = true;
                    pm->fMinimised = false;
                    pm->active = n;
                } else {
                    // Read after Show(false), so the hidden panel no longer counts. Hiding the
                    // last shown panel hides the host.
                    pm->active = FirstShownOrActive(*pm);
                    if (CShown(*pm) == 0)
                        pm->fVisible = false;
                }
            }
            break;
        case 3:   // a panel taken out of its host
            if (p && !pm->panels.empty()) {
                int i = Rand((int)pm->panels.size());
                std::string n = pm->panels[i];
                p->RemovePanel(panels[n]);
                pm->panels.erase(pm->panels.begin() + i);
                freePanels.insert(n);
                // The removed panel may be the one named active, and it is still in the map. The
                // model moves on to another only because a removed panel no longer counts as
                // shown.
                pm->active = FirstShownOrActive(*pm);
                if (CShown(*pm) == 0)
                    pm->fVisible = false;
            }
            break;
        case 4:   // closed
            if (p) {
                // Worked out before Close, which may destroy the panel whose flag is read here. A
                // host goes when it is empty or when its single panel asks for deletion; with two
                // or more panels it is only hidden.
                bool fGoes = pm->panels.empty() || (pm->panels.size() == 1 && panels[pm->panels[0]]->fDelete);
                if (pm->panels.size() == 1 && Rand(3) == 0)
                    panels[pm->panels[0]]->fDelete = true, fGoes = true;
                p->Close();
                if (fGoes) {
                    // Uses the stored names alone, as the panels themselves are gone by now.
                    for (const std::string& n : pm->panels)
                        panels.erase(n);
                    model.erase(model.begin() + ih);
                } else {
                    // A closed host that stays also leaves the tray, but keeps its panels and its
                    // active name.
                    pm->fVisible = pm->fMinimised = pm->fInTray = false;
                }
            }
            break;
        case 5:   // minimised or restored
            if (p && (pm->fVisible || pm->fMinimised)) {
                bool f = !pm->fMinimised;
                p->SetMinimized(f);
                pm->fMinimised = f;
                // A host with nothing left to show stays hidden when restored.
                pm->fVisible = !f && CShown(*pm) > 0;
                if (pm->fVisible)
                    pm->active = FirstShownOrActive(*pm);
                // Restoring does not take the host out of the tray again, so the flag is set here
                // and never cleared in this case.
                if (f)
                    pm->fInTray = true;
            }
            break;
        case 6:   // a panel activated
            if (p && !pm->panels.empty()) {
                std::string n = pm->panels[Rand((int)pm->panels.size())];
                panels[n]->Activate();
                pm->fVisible = true;
                pm->fMinimised = false;
                pm->active = n;
            }
            break;
        case 7:   // Ctrl+W
            if (p && pm->fVisible) {
                // Hides the host as Close does, but leaves its tray membership alone and never
                // removes the host.
                p->OnCommandKey(kcCtrl | 'W');
                pm->fVisible = false;
            }
            break;
        case 8:   // a tab clicked
            if (p && pm->fVisible && p->ptabs && CShown(*pm) > 1) {
                int iTab = Rand(p->ptabs->TabCount());
                // The panel comes from the tab's user data, because hidden panels have no tab:
                // with the first panel hidden, tab 0 is not the host's panel 0.
                auto pp = (Palette*)p->ptabs->GetTabUser(iTab);
                p->ptabs->SelectTab(iTab);
                pm->active = pp->szName;
            }
            break;
        case 9: {   // saved and loaded again
            XmlNode* proot = XmlNode::Create("Layout");
            ASSERT_TRUE(deskMgr.SaveXml(proot));
            // Loading replaces the panels in hosts, so their pointers are dropped first and read
            // back from the new hosts afterwards. Free panels are not in the layout and keep their
            // entries.
            for (ModelHost& m : model)
                for (const std::string& n : m.panels)
                    panels.erase(n);
            factory.made.clear();
            ASSERT_TRUE(deskMgr.LoadXml(proot, &factory));
            proot->Delete();
            for (int i = 0; i < deskMgr.cHosts; ++i)
                for (int k = 0; k < deskMgr.rgphost[i]->cPanels; ++k)
                    panels[deskMgr.rgphost[i]->rgppal[k]->szName] = static_cast<TestPanel*>(deskMgr.rgphost[i]->rgppal[k]);
            // Hosts with no panel are saved and load as hidden, empty hosts; minimised ones get their
            // tabs back, and only they.
            for (ModelHost& m : model) {
                m.fInTray = m.fMinimised;
                if (m.panels.empty())
                    m.fVisible = false;
                // The new panels' own shown flags decide; the earlier active panel stays active if
                // it came back shown.
                m.active = m.fVisible ? FirstShownOrActive(m) : m.active;
            }
            break;
        }
        case 10:   // zoomed and back
            if (p && pm->fVisible) {
                RECT rcBefore, rc, work;
                ::GetWindowRect(p->hwnd, &rcBefore);
                // Zooming must fill the work area exactly and unzooming must bring back the very
                // same rectangle, so the model has nothing to change.
                p->Zoom(true);
                ::GetWindowRect(p->hwnd, &rc);
                GetWorkAreaOfWindow(p->hwnd, &work);
                EXPECT_TRUE(::EqualRect(&rc, &work));
                p->Zoom(false);
                ::GetWindowRect(p->hwnd, &rc);
                EXPECT_TRUE(::EqualRect(&rc, &rcBefore));
            }
            break;
        // The model is left alone, so Check demands that each host keeps its visibility, minimised
        // state and tray membership through both commands.
        default:   // the tray's Close and "Tab Tray" again
            ::SendMessageW(ptray->hwnd, WM_COMMAND, Desk::cmdPanelClose, 0);
            TabTrayCmd(810);
            break;
        }
        Check(step);
    }
};

TEST_F(BreakTest, RandomHostAndPanelSequencesKeepToAPlainModel)
{
    // Stops at the first failure of either kind: once desk and model disagree, later steps would
    // only report the same difference again.
    for (int step = 0; step < 400 && !HasFatalFailure(); ++step) {
        Step(step);
        if (HasFailure())
            break;
    }
}

TEST_F(BreakTest, AllocationFailuresWhileHostsAndPanelsAreMadeLeaveNothingHalfMade)
{
    int cLive = TestPanel::cLive;
    for (int n = 0; n < 40; ++n) {
        // The countdown differs in each round, so the failures strike at different stages of
        // making the host and the panel.
        SetHeapFailCountdown(n, 3);
        Floater* p = Floater::CreateHost(true);
        TestPanel* pp = p ? NewPanel("TestAlloc", "Alloc") : nullptr;
        // A panel the host refused has no owner and must be destroyed here, or the live count
        // below would not come back to its start.
        if (pp && !p->AddPanel(pp, true))
            pp->DestroySelf(), pp = nullptr;
        // Switched off before the checks, since showing the host may need memory too.
        SetHeapFailCountdown(0, 0);
        ErcClear();
        // What was made works; what was not left nothing in the list.
        for (int i = 0; i < deskMgr.cHosts; ++i) {
            Floater* ph = deskMgr.rgphost[i];
            ASSERT_NE(ph->hwnd, nullptr);
            ASSERT_TRUE(::IsWindow(ph->hwnd));
            ASSERT_NE(ph->ptbCaption, nullptr);
        }
        if (p && pp) {
            p->ShowHost(true);
            EXPECT_EQ(p->ActivePanel(), pp);
            EXPECT_TRUE(::IsWindowVisible(pp->hwnd));
        }
        // Closing the hosts must destroy their panels as well, including in rounds where only the
        // host was made.
        deskMgr.CloseAllHosts();
        EXPECT_EQ(deskMgr.cHosts, 0);
        EXPECT_EQ(TestPanel::cLive, cLive);
    }
}

TEST_F(BreakTest, WindowFailuresLeaveNoHostAndNoPanelBehind)
{
    int cLive = TestPanel::cLive;
    // Set again before each call, because one setting is used up by one failed window.
    Desk::SetWindowFailCountForTest(1);
    EXPECT_EQ(Floater::CreateHost(true), nullptr);
    EXPECT_EQ(deskMgr.cHosts, 0);
    Desk::SetWindowFailCountForTest(1);
    EXPECT_FALSE(Floater::FindOrCreateHost("TestHost", "t", nullptr, nullptr));
    EXPECT_EQ(deskMgr.cHosts, 0);
    Desk::SetWindowFailCountForTest(1);
    EXPECT_EQ(NewPanel("TestNoWindow", "x"), nullptr);
    Desk::SetWindowFailCountForTest(1);
    // Not a TestPanel, so the live count says nothing about it; only the null result is checked.
    EXPECT_EQ(Palette::Create(nullptr, "Plain", "Plain", 0), nullptr);
    EXPECT_EQ(TestPanel::cLive, cLive);
    // A layout whose hosts cannot be made loads the others.
    TestFactory factoryLoad;
    const char* text = "<L><PanelArea><Floating><PanelHost id=\"A\"><Panels><Panel id=\"TestA\"/></Panels></PanelHost>"
                       "<PanelHost id=\"B\"><Panels><Panel id=\"TestB\"/></Panels></PanelHost></Floating></PanelArea></L>";
    XmlNode* proot = XmlParseText(text, "");
    ASSERT_NE(proot, nullptr);
    // The single failure falls on the first host, A. Loading still succeeds, and B takes the first
    // place in the list with its panel.
    Desk::SetWindowFailCountForTest(1);
    EXPECT_TRUE(deskMgr.LoadXml(proot, &factoryLoad));
    proot->Delete();
    ASSERT_EQ(deskMgr.cHosts, 1);
    EXPECT_STREQ(deskMgr.rgphost[0]->szId, "B");
    EXPECT_EQ(deskMgr.rgphost[0]->cPanels, 1);
}

// Panels go by two routes, their window destroyed directly and DestroyInHost, taking the host from
// three to two, one and none. The host must follow each time: another panel selected, the tab
// strip hidden at one, the host itself hidden at none.
TEST_F(BreakTest, PanelsDestroyedOnTheirOwnLeaveTheirHostConsistent)
{
    Floater* p = HostWith({"A", "B", "C"});
    ASSERT_NE(p, nullptr);
    ::DestroyWindow(Panel(p, 2)->hwnd);   // the active one
    ASSERT_EQ(p->cPanels, 2);
    ASSERT_NE(p->ActivePanel(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(p->ActivePanel()->hwnd));
    EXPECT_EQ(p->ptabs->TabCount(), 2);
    Panel(p, 0)->DestroyInHost();
    EXPECT_EQ(p->cPanels, 1);
    EXPECT_FALSE(::IsWindowVisible(p->ptabs->hwnd));
    ::DestroyWindow(Panel(p, 0)->hwnd);
    EXPECT_EQ(p->cPanels, 0);
    EXPECT_FALSE(::IsWindowVisible(p->hwnd));
    // An empty host closed goes.
    std::string id = p->szId;
    // The id was copied first because an empty host is destroyed by Close, after which p must not
    // be used.
    p->Close();
    EXPECT_EQ(deskMgr.FindHost(id.c_str()), nullptr);
}

} // namespace
