// The panel base in a floating host, driven by real keys: Esc undoing a bring-forward, titles
// behind other tabs, the context command table, the panel's own key map ahead of the frame's,
// the toolbar's place and the click-through of a translucent panel.
#include "deskfixture.h"

int TestPanel::cLive;

namespace {

class PanelTest : public DeskTest {};

TEST_F(PanelTest, EscAfterSaveShowStateHidesAHostThatWasHiddenAndBringsBackTheTabThatWasActive)
{
    // The host was hidden: the panel is brought forward, Esc hides the host again.
    Floater* p = HostWith({"Alpha"});
    ASSERT_NE(p, nullptr);
    TestPanel* pa = Panel(p, 0);
    p->Close();
    ASSERT_FALSE(::IsWindowVisible(p->hwnd));
    pa->SaveShowState();
    EXPECT_TRUE(pa->fHostWasHidden);
    pa->Activate();
    ::SetFocus(pa->hwnd);
    ASSERT_TRUE(::IsWindowVisible(p->hwnd));
    ASSERT_TRUE(FRunInput([] { InputKey(VK_ESCAPE); }));
    EXPECT_FALSE(::IsWindowVisible(p->hwnd));
    EXPECT_FALSE(pa->fHostWasHidden);
    EXPECT_EQ(deskMgr.FindHost(p->szId), p);   // hidden, not destroyed

    // Another tab was active: Esc makes it active again.
    Floater* p2 = HostWith({"One", "Two"});
    ASSERT_NE(p2, nullptr);
    TestPanel* pOne = Panel(p2, 0);
    ASSERT_EQ(p2->ActivePanel(), Panel(p2, 1));
    pOne->SaveShowState();
    EXPECT_STREQ(pOne->szSavedActive, "TestTwo");
    pOne->Activate();
    ::SetFocus(pOne->hwnd);
    ASSERT_EQ(p2->ActivePanel(), pOne);
    ASSERT_TRUE(FRunInput([] { InputKey(VK_ESCAPE); }));
    EXPECT_EQ(p2->ActivePanel(), Panel(p2, 1));
    EXPECT_TRUE(::IsWindowVisible(p2->hwnd));
    EXPECT_STREQ(pOne->szSavedActive, "");
}

TEST_F(PanelTest, ATitleChangedBehindAnotherTabLeavesTheCaptionUntilThePanelIsActivated)
{
    Floater* p = HostWith({"First", "Second"});
    ASSERT_NE(p, nullptr);
    TestPanel* pFirst = Panel(p, 0);
    ASSERT_EQ(CaptionTitle(p), "Second");
    pFirst->SetTitle("First, renamed", true);
    EXPECT_EQ(CaptionTitle(p), "Second");
    pFirst->Activate();
    EXPECT_EQ(CaptionTitle(p), "First, renamed");
    // The active panel's change shows at once, its subtitle too.
    pFirst->SetTitle("First again", true);
    pFirst->SetSubtitle("sub", true);
    EXPECT_EQ(CaptionTitle(p), "First again");
    EXPECT_STREQ(p->szCapSubtitle, "sub");
}

TEST_F(PanelTest, SetCommandsTakesFortyOfFortyFive)
{
    TestPanel* p = NewPanel("TestCmds", "Cmds");
    ASSERT_NE(p, nullptr);
    std::vector<Desk::PanelCommand> table;
    for (int i = 0; i < 45; ++i)
        table.push_back({600 + i, kcCtrl | kcFunction | (KeyCode)(VK_F1 + (i % 12)) | (i >= 12 ? kcShift : 0)
                                      | (i >= 24 ? kcAlt : 0) | (i >= 36 ? kcNonChar : 0)});
    table.push_back({0, 0});
    p->SetCommands(table.data());
    ASSERT_EQ(p->rgCmdContext, p->rgCmdStorage);
    int n = 0;
    while (p->rgCmdContext[n])
        ++n;
    EXPECT_EQ(n, 40);
    EXPECT_EQ(p->rgCmdContext[39], 639);
    EXPECT_EQ(CmdOfKeyInMap(&p->keymap, table[39].kc, true), 639);
    EXPECT_EQ(CmdOfKeyInMap(&p->keymap, table[40].kc, true), 0);
    // A pair without a key is a menu command only.
    Desk::PanelCommand two[] = {{700, 0}, {701, kcCtrl | 'Q'}, {0, 0}};
    p->SetCommands(two);
    EXPECT_EQ(p->rgCmdContext[0], 700);
    EXPECT_EQ(p->rgCmdContext[2], 0);
    EXPECT_EQ(CmdOfKeyInMap(&p->keymap, kcCtrl | 'Q', true), 701);
    p->DestroySelf();
}

TEST_F(PanelTest, AKeyBoundInThePanelsMapRunsItsCommandThoughTheFrameBindsIt)
{
    KeyMapBind(GlobalKeyMap(), 100, kcCtrl | 'K');
    KeyMapBind(GlobalKeyMap(), 101, kcCtrl | 'J');
    Floater* p = HostWith({"Keys"});
    ASSERT_NE(p, nullptr);
    TestPanel* pk = Panel(p, 0);
    pk->SetToolbar(std::vector<ToolbarButton>{{tbkPush, 640, "bmpSave"}, {tbkEnd, 0, ""}}.data());
    KeyBinding rgkb[] = {{640, kcCtrl | 'K'}, {Desk::cmdPanelToolbar, kcCtrl | 'T'}, {Desk::cmdPanelHide, kcCtrl | 'H'}};
    pk->AddKeys(rgkb, 3);
    struct Case {
        WORD vk;
        std::vector<int> panelCommands;   // what reached the panel's OnCommand
        std::vector<int> frameCommands;   // what went on to the frame
        bool fToolbar, fHostShown;
    } rgcase[] = {
        {'K', {640}, {640}, true, true},                   // the panel's own command, not the frame's 100
        {'J', {}, {}, true, true},                         // unbound in the panel: the host ignores it
        {'T', {Desk::cmdPanelToolbar}, {}, false, true},   // "Toolbar" toggles the panel toolbar
        {'H', {Desk::cmdPanelHide}, {}, false, false},     // "Hide" closes the host
    };
    for (const Case& c : rgcase) {
        pk->commands.clear();
        FrameCommands().clear();
        ::SetActiveWindow(p->hwnd);
        ::SetFocus(pk->hwnd);
        ASSERT_EQ(::GetFocus(), pk->hwnd);
        ASSERT_TRUE(FRunInput([&] { InputChord(VK_CONTROL, c.vk); }));
        EXPECT_EQ(pk->commands, c.panelCommands) << (char)c.vk;
        EXPECT_EQ(FrameCommands(), c.frameCommands) << (char)c.vk;
        EXPECT_EQ(pk->fViewToolbar, c.fToolbar) << (char)c.vk;
        EXPECT_EQ(::IsWindowVisible(p->hwnd) != 0, c.fHostShown) << (char)c.vk;
    }
    KeyMapUnbindCommand(GlobalKeyMap(), 100);
    KeyMapUnbindCommand(GlobalKeyMap(), 101);
}

TEST_F(PanelTest, TheToolbarStandsAtTheBottomOrTopThreePixelsFromTheContent)
{
    Floater* p = HostWith({"Bar"});
    ASSERT_NE(p, nullptr);
    TestPanel* pb = Panel(p, 0);
    ToolbarButton rgbtn[] = {{tbkPush, 640, "bmpSave"}, {tbkPush, 641, "bmpOpen"}, {tbkEnd, 0, ""}};
    pb->SetToolbar(rgbtn);
    ASSERT_NE(pb->ptb, nullptr);
    for (bool fBottom : {true, false}) {
        deskMgr.fPanelToolbarBottom = fBottom;
        deskMgr.RelayoutPanels();
        RECT rcClient, rcBar;
        ::GetClientRect(pb->hwnd, &rcClient);
        GetWindowRectInParent(pb->ptb->hwnd, &rcBar);
        const RECT& rcContent = *pb->GetContentRect();
        EXPECT_EQ(rcBar.right - rcBar.left, rcClient.right - rcClient.left) << fBottom;
        EXPECT_GT(rcBar.bottom - rcBar.top, 0);
        if (fBottom) {
            EXPECT_EQ(rcBar.bottom, rcClient.bottom);
            EXPECT_EQ(rcContent.top, rcClient.top);
            EXPECT_EQ(rcContent.bottom, rcBar.top - 3);
        } else {
            EXPECT_EQ(rcBar.top, rcClient.top);
            EXPECT_EQ(rcContent.top, rcBar.bottom + 3);
            EXPECT_EQ(rcContent.bottom, rcClient.bottom);
        }
    }
    // Without its toolbar the content takes the whole client area.
    pb->ShowToolbar(false);
    RECT rcClient;
    ::GetClientRect(pb->hwnd, &rcClient);
    EXPECT_TRUE(::EqualRect(pb->GetContentRect(), &rcClient));
}

TEST_F(PanelTest, ATranslucentPanelLetsClicksThroughElevenPixelsInsideAndKeepsTheTenPixelBorder)
{
    ASSERT_TRUE(FUseTransparency());
    Floater* p = HostWith({"Glass"});
    ASSERT_NE(p, nullptr);
    TestPanel* pg = Panel(p, 0);
    RECT rc;
    GetClientRectScreen(pg->hwnd, &rc);
    int ymid = (rc.top + rc.bottom) / 2, xmid = (rc.left + rc.right) / 2;
    auto hit = [&](int x, int y) { return (int)::SendMessageW(pg->hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)); };
    // Opaque: the whole panel is the panel's.
    EXPECT_EQ(hit(xmid, ymid), HTCLIENT);
    p->SetTransparency(40);
    BYTE alpha = 0;
    DWORD lwa = 0;
    ASSERT_TRUE(::GetLayeredWindowAttributes(p->hwnd, nullptr, &alpha, &lwa));
    EXPECT_EQ(alpha, MulDivRound(254, 60, 100));
    struct Case {
        int x, y, code;
    } rgcase[] = {
        {rc.left, ymid, HTCLIENT},           {rc.left + 9, ymid, HTCLIENT},    {rc.left + 10, ymid, HTTRANSPARENT},
        {xmid, ymid, HTTRANSPARENT},         {rc.right - 10, ymid, HTCLIENT},  {rc.right - 11, ymid, HTTRANSPARENT},
        {xmid, rc.top + 9, HTCLIENT},        {xmid, rc.top + 10, HTTRANSPARENT}, {xmid, rc.bottom - 10, HTCLIENT},
        {xmid, rc.bottom - 11, HTTRANSPARENT},
    };
    for (const Case& c : rgcase)
        EXPECT_EQ(hit(c.x, c.y), c.code) << c.x - rc.left << "," << c.y - rc.top;
    // The host answers the same way around its panel, and keeps its caption.
    RECT rcCap;
    p->GetCaptionRect(&rcCap);
    ::MapWindowPoints(p->hwnd, nullptr, (POINT*)&rcCap, 2);
    EXPECT_EQ(::SendMessageW(p->hwnd, WM_NCHITTEST, 0, MAKELPARAM(xmid, (rcCap.top + rcCap.bottom) / 2)), HTCLIENT);
    EXPECT_EQ(::SendMessageW(p->hwnd, WM_NCHITTEST, 0, MAKELPARAM(xmid, ymid)), HTTRANSPARENT);
    p->SetTransparency(0);
    EXPECT_EQ(hit(xmid, ymid), HTCLIENT);
}

} // namespace
