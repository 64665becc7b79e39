// The desk's update passes: priority order with ties in host and tab order, idle passes reaching
// only active tabs, an activation reaching one panel, input ending a pass between panels, hidden
// empty hosts going unless kept, and an update closing another host meanwhile.
#include "deskfixture.h"

namespace {

DWORD tickFake;
DWORD FakeTick() { return tickFake += 20; }

class UpdateTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        UpdateLog().clear();
        SetInterruptClockForTest(FakeTick);
    }
    void TearDown() override
    {
        SetInterruptClockForTest(nullptr);
        ClearInterrupt();
        DeskTest::TearDown();
    }
    // One pass from a drained queue and a clear interrupt; the log of that pass.
    std::vector<std::string> Pass(bool fAll, bool fIdle, bool* pfResult = nullptr)
    {
        PumpLikeMainLoop(20);
        UpdateLog().clear();
        ClearInterrupt();
        bool f = deskMgr.UpdatePanels(fAll, fIdle);
        if (pfResult)
            *pfResult = f;
        return UpdateLog();
    }
    using Log = std::vector<std::string>;
};

} // namespace

TEST_F(UpdateTest, PassesGoByPriorityThenHostAndTabOrder)
{
    Floater* pa = HostWith({"A1", "A2"}, RECT{50, 50, 350, 300});
    Floater* pb = HostWith({"B1"}, RECT{400, 50, 700, 300});
    Floater* pc = HostWith({"C1"}, RECT{50, 350, 350, 600});
    ASSERT_TRUE(pa && pb && pc);
    Panel(pb, 0)->SetUpdatePriority(200);
    // An idle pass: the active tab of each visible host, 200 first.
    EXPECT_EQ((Log{"TestB1 idle", "TestA2 idle", "TestC1 idle"}), Pass(false, true));
    // Every panel: ties by host, then tab order.
    EXPECT_EQ((Log{"TestB1 all", "TestA1 all", "TestA2 all", "TestC1 all"}), Pass(true, false));
    // Priority 0 or less never; a hidden host's panels never.
    Panel(pa, 0)->SetUpdatePriority(0);
    Panel(pb, 0)->SetUpdatePriority(-5);
    pc->ShowHost(false);
    EXPECT_EQ((Log{"TestA2 all"}), Pass(true, false));

    // An activation reaches that panel only.
    UpdateLog().clear();
    ::SendMessageW(Panel(pa, 0)->hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ((Log{"TestA1"}), UpdateLog());
}

TEST_F(UpdateTest, InputEndsAnIdlePassBetweenPanelsAndTheNextStartsFromTheTop)
{
    Floater* p3 = HostWith({"P3"}, RECT{50, 50, 350, 300});
    Floater* p2 = HostWith({"P2"}, RECT{400, 50, 700, 300});
    Floater* p1 = HostWith({"P1"}, RECT{50, 350, 350, 600});
    ASSERT_TRUE(p1 && p2 && p3);
    Panel(p3, 0)->SetUpdatePriority(300);
    Panel(p2, 0)->SetUpdatePriority(200);
    Panel(p1, 0)->SetUpdatePriority(100);
    bool f = false;
    EXPECT_EQ((Log{"TestP3 idle", "TestP2 idle", "TestP1 idle"}), Pass(false, true, &f));
    EXPECT_TRUE(f);

    HWND hwnd = hwndFrame;
    Panel(p2, 0)->onUpdate = [hwnd] { ::PostMessageW(hwnd, WM_KEYDOWN, 'A', 0x1E0001); };
    UpdateLog().clear();
    ClearInterrupt();
    EXPECT_FALSE(deskMgr.UpdatePanels(false, true));
    EXPECT_EQ((Log{"TestP3 idle", "TestP2 idle"}), UpdateLog());
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    Panel(p2, 0)->onUpdate = nullptr;
    EXPECT_EQ((Log{"TestP3 idle", "TestP2 idle", "TestP1 idle"}), Pass(false, true, &f));
    EXPECT_TRUE(f);

    // Without fIdle input does not end the pass.
    Panel(p3, 0)->onUpdate = [hwnd] { ::PostMessageW(hwnd, WM_KEYDOWN, 'A', 0x1E0001); };
    EXPECT_EQ((Log{"TestP3 all", "TestP2 all", "TestP1 all"}), Pass(true, false, &f));
    EXPECT_TRUE(f);
    while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
}

TEST_F(UpdateTest, HiddenEmptyHostsGoAtTheNextPassUnlessKept)
{
    Floater* pgone = Floater::CreateHost(true);
    Floater* pkept = Floater::CreateHost(true);
    Floater* pfull = HostWith({"Full"});
    ASSERT_TRUE(pgone && pkept && pfull);
    pkept->flags |= Desk::hfKeep;
    pfull->ShowHost(false);
    std::string idGone = pgone->szId, idKept = pkept->szId, idFull = pfull->szId;
    Pass(false, true);
    EXPECT_EQ(deskMgr.FindHost(idGone.c_str()), nullptr);
    EXPECT_EQ(deskMgr.FindHost(idKept.c_str()), pkept);
    EXPECT_EQ(deskMgr.FindHost(idFull.c_str()), pfull);
}

TEST_F(UpdateTest, AnUpdateThatClosesAnotherHostSkipsItsPanels)
{
    Floater* pa = HostWith({"First"}, RECT{50, 50, 350, 300});
    Floater* pb = HostWith({"Second", "Third"}, RECT{400, 50, 700, 300});
    ASSERT_TRUE(pa && pb);
    Panel(pa, 0)->SetUpdatePriority(200);
    Panel(pa, 0)->onUpdate = [pb] { pb->DestroySelf(); };
    bool f = false;
    EXPECT_EQ((Log{"TestFirst all"}), Pass(true, false, &f));
    EXPECT_TRUE(f);
    EXPECT_EQ(deskMgr.cHosts, 1);
}
