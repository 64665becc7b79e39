// The rebar of the main toolbars in the real frame: the default layout, showing and hiding bands
// by their commands, the saved layout's XML form and its limits, clicks reaching the commands and
// the frame following the rebar's height.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "mouse_util.h"
#include "commands/cmd.h"
#include "commands/cmdhandlers.h"
#include "commands/cmdinfo.h"
#include "shell/config.h"
#include "shell/main.h"
#include "shell/status.h"
#include "toolbox/mdi.h"
#include "toolbox/menu.h"
#include "toolbox/shellsvc.h"
#include "toolbox/rbar.h"
#include "toolbox/xmldoc.h"
#include <commctrl.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Filled by the handlers that RecordingCmdSource hands out. It outlives a single test, so SetUp
// empties it.
std::vector<int> cmdsRun;
// Gives whatever command is asked about a handler that only notes the number it is run with, so a
// test can tell which command a click reached without that command's own effect. The lambda
// captures nothing and relies on the number passed in at run time.
void RecordingCmdSource(int icmd, CmdInfo* pinfo, char* szName)
{
    pinfo->kind = cmdkCommand;
    pinfo->pfnHandler = [](int icmdRun) {
        cmdsRun.push_back(icmdRun);
        return 0;
    };
    snprintf(szName, 256, "Command %d", icmd);
}

// The window's rectangle in client coordinates of the main frame, so it can be compared directly
// with GetClientRect, whose origin is 0,0. The mapping treats the RECT as two POINTs, hence the
// count of 2.
RECT RcInFrame(HWND hwnd)
{
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    ::MapWindowPoints(nullptr, hwndMainFrame, (POINT*)&rc, 2);
    return rc;
}

// The bands in display order: id, visible, the band's top.
struct BandSeen {
    int id;
    bool fVisible;
    // In the rebar's own client coordinates. Bands on the same row are expected to have the same
    // top, which is how the layout test tells rows apart.
    int top;
};
// Asks the control itself rather than the records in prb, so the tests see what the rebar really
// holds. The index i is a display position and changes when bands move; wID stays with its band.
std::vector<BandSeen> Bands(const Rebar* prb)
{
    std::vector<BandSeen> v;
    int c = (int)::SendMessageW(prb->hwndRebar, RB_GETBANDCOUNT, 0, 0);
    for (int i = 0; i < c; ++i) {
        REBARBANDINFOW rbbi = {};
        // The control tells the structure's version by cbSize, so this has to be set before the
        // message is sent.
        rbbi.cbSize = REBARBANDINFOW_V6_SIZE;
        // Only the members named in the mask are filled in: wID and fStyle.
        rbbi.fMask = RBBIM_ID | RBBIM_STYLE;
        ::SendMessageW(prb->hwndRebar, RB_GETBANDINFOW, i, (LPARAM)&rbbi);
        RECT rc = {};
        ::SendMessageW(prb->hwndRebar, RB_GETRECT, i, (LPARAM)&rc);
        v.push_back({(int)rbbi.wID, !(rbbi.fStyle & RBBS_HIDDEN), (int)rc.top});
    }
    return v;
}
// Display order with hidden bands included, so a comparison before and after hiding a band shows
// whether it kept its place.
std::vector<int> Ids(const Rebar* prb)
{
    std::vector<int> v;
    for (const BandSeen& b : Bands(prb))
        v.push_back(b.id);
    return v;
}

// Runs each test against a real frame with the default toolbars and the recording command source.
// A failed ASSERT in SetUp skips the test body, but TearDown still runs.
class RebarTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Both window classes must exist before the frame and its rebar are created.
        ASSERT_TRUE(FRegisterFrameClass(::GetModuleHandleW(nullptr)));
        ASSERT_TRUE(FRegisterRebarClass());
        RECT rc = {0, 0, 1260, 700};
        ASSERT_NE(HwndCreateMainFrame(&rc), nullptr);
        ::ShowWindow(hwndMainFrame, SW_SHOW);
        ::SetForegroundWindow(hwndMainFrame);
        // A null layout stands for the default one from the ToolbarBands table.
        RecreateMainToolbar(nullptr);
        ASSERT_NE(PrebarMain(), nullptr);
        cmdsRun.clear();
        SetCmdInfoSource(RecordingCmdSource);
        SetAppRunState(appRunNormal);
        // Cleared after the toolbars are built, so that a test which expects a dirty configuration
        // does not pass because of the setup.
        ClearConfigDirty();
        // Lets the messages from showing and activating the frame be handled before the test
        // measures anything.
        PumpMessages(50);
    }
    void TearDown() override
    {
        // The source and the run state are global, so they are put back for the tests that follow.
        SetCmdInfoSource(nullptr);
        SetAppRunState(0);
        ::DestroyWindow(hwndMainFrame);
        // The MDI client goes down with its parent frame, so both handles are stale from here on.
        hwndMainFrame = hwndMdiClient = nullptr;
        MSG m;
        // Takes out a WM_QUIT that destroying the frame may have posted; left in the queue, it
        // could end a message loop in a later test on this thread.
        while (::PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        ScreenTest::TearDown();
    }
    // Checks that rebar and MDI client meet without gap or overlap across the frame's full width.
    // It fetches the rebar anew, so it also works after the toolbars were recreated.
    static void ExpectMdiBelowRebar()
    {
        RECT rcClient, rcBar = RcInFrame(PrebarMain()->hwndHost), rcMdi = RcInFrame(hwndMdiClient);
        ::GetClientRect(hwndMainFrame, &rcClient);
        EXPECT_EQ(rcBar.top, 0);
        EXPECT_EQ(rcBar.right, rcClient.right);
        EXPECT_EQ(rcMdi.top, rcBar.bottom);
        // Down to the status bar's strip when it shows.
        HWND hwndStatus = HwndStatusBar();
        EXPECT_EQ(rcMdi.bottom, hwndStatus && ::IsWindowVisible(hwndStatus) ? RcInFrame(hwndStatus).top : rcClient.bottom);
        EXPECT_EQ(rcMdi.right, rcClient.right);
    }
};

TEST_F(RebarTest, DefaultLayoutFollowsTheTableWithItsRowBreakAndHiddenBands)
{
    Rebar* prb = PrebarMain();
    std::vector<int> idsWanted;
    // Row breaks are entries of the table but not bands of the control, so they are left out of
    // the expected ids.
    for (int i = 0; i < cToolbarBands; ++i)
        if (ToolbarBands[i].idBand != idBandRowBreak)
            idsWanted.push_back(ToolbarBands[i].idBand);
    EXPECT_EQ(Ids(prb), idsWanted);
    std::vector<BandSeen> bands = Bands(prb);
    for (const BandSeen& b : bands)
        EXPECT_EQ(b.fVisible, b.id != 6 && b.id != 7 && b.id != 8) << "band " << b.id;
    // Browse to View on the first row, Outline and Layout below it.
    int topFirst = bands[0].top;
    // Only visible bands are compared, since a hidden one takes no place on a row.
    for (const BandSeen& b : bands) {
        if (!b.fVisible)
            continue;
        if (b.id == 10 || b.id == 12)
            EXPECT_GT(b.top, topFirst) << "band " << b.id;
        else
            EXPECT_EQ(b.top, topFirst) << "band " << b.id;
    }
    EXPECT_EQ(::SendMessageW(prb->hwndRebar, RB_GETROWCOUNT, 0, 0), 2);
    ExpectMdiBelowRebar();
}

// Command 597 toggles band 0 and command 606 toggles band 8. The id order is compared while the
// band is hidden as well, which shows that it stays in the control and is not removed and inserted
// again.
TEST_F(RebarTest, ShowHideCommandHidesTheBandAndShowsItAgainInItsPlace)
{
    Rebar* prb = PrebarMain();
    std::vector<int> idsBefore = Ids(prb);
    EXPECT_TRUE(FRebarToolbarVisible(prb, 0));
    FrameCmd(597);
    EXPECT_FALSE(FRebarToolbarVisible(prb, 0));
    EXPECT_TRUE(FConfigDirty());
    EXPECT_EQ(Ids(prb), idsBefore);
    FrameCmd(597);
    EXPECT_TRUE(FRebarToolbarVisible(prb, 0));
    EXPECT_EQ(Ids(prb), idsBefore);
    // Positions count from 0, so the band is back in second place.
    EXPECT_EQ(IBandOfToolbar(prb, 0), 1);
    // A hidden-by-default band comes up the same way, and goes.
    FrameCmd(606);
    EXPECT_TRUE(FRebarToolbarVisible(prb, 8));
    FrameCmd(606);
    EXPECT_FALSE(FRebarToolbarVisible(prb, 8));
}

TEST_F(RebarTest, ShowHideCommandsAreCheckedInTheMenusByTheirBandsVisibility)
{
    MenuSetInit();
    const int32_t rgcmd[] = {597, 606, 0};
    ASSERT_EQ(AddMenu("View", 3, rgcmd), 1);
    // Reads the flag afresh on each call; item 0 is command 597 and item 1 is command 606.
    auto fChecked = [](int i) { return (PmdOfMenu(0)->rgitem[i].flags & mifChecked) != 0; };
    RecreateToolbars();
    EXPECT_TRUE(fChecked(0));    // File shows by default
    EXPECT_FALSE(fChecked(1));   // Build does not
    FrameCmd(597);
    FrameCmd(606);
    EXPECT_FALSE(fChecked(0));
    EXPECT_TRUE(fChecked(1));
    // The fixture does not touch the menus, so the test removes its own.
    ClearMenuBar();
}

TEST_F(RebarTest, BandDraggedByTheUserMarksTheConfigurationDirty)
{
    Rebar* prb = PrebarMain();
    RECT rcEdit = {};
    ::SendMessageW(prb->hwndRebar, RB_GETRECT, IBandOfToolbar(prb, 1), (LPARAM)&rcEdit);
    // Starts 3 pixels inside the band's left edge, where the gripper is, and ends near the rebar's
    // left edge at the same height, so that the band stays on its row.
    POINT ptFrom = {rcEdit.left + 3, (rcEdit.top + rcEdit.bottom) / 2}, ptTo = {5, ptFrom.y};
    ::ClientToScreen(prb->hwndRebar, &ptFrom);
    ::ClientToScreen(prb->hwndRebar, &ptTo);
    ::SetCursorPos(ptFrom.x, ptFrom.y);
    PumpMessages(30);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    ::SendInput(1, &in, sizeof in);
    PumpMessages(30);
    // Moves in ten steps with messages dispatched between them, so the rebar sees a drag and not
    // one jump. Multiplying before dividing makes the last step land exactly on the target: from
    // 205 to 5, k = 1 gives 185 and k = 10 gives 5.
    for (int k = 1; k <= 10; ++k) {
        ::SetCursorPos(ptFrom.x + (ptTo.x - ptFrom.x) * k / 10, ptFrom.y);
        PumpMessages(15);
    }
    in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(1, &in, sizeof in);
    PumpMessages(60);
    EXPECT_LT(IBandOfToolbar(prb, 1), 2) << "the Edit band moved left";
    EXPECT_TRUE(FConfigDirty());
}

// Takes the layout from the live rebar to a record, to XML, to a second record and into a new
// rebar, then compares the ends of that chain.
TEST_F(RebarTest, LayoutXmlRoundTripKeepsOrderWidthsRowsAndAHiddenBandsPlace)
{
    Rebar* prb = PrebarMain();
    ::SendMessageW(prb->hwndRebar, RB_MOVEBAND, IBandOfToolbar(prb, 5), 0);   // Window first
    FrameCmd(597);                                                             // File hidden
    ::SendMessageW(prb->hwndRebar, RB_SETBANDWIDTH, IBandOfToolbar(prb, 2), 300);
    auto playout = std::make_unique<ToolbarLayout>();
    ASSERT_EQ(RebarGetLayout(prb, playout.get()), 1);
    std::vector<int> idsBefore = Ids(prb);
    // The width is taken from the saved record, not assumed to be the 300 asked for, because the
    // rebar may adjust it.
    int cxSearch = 0;
    for (int i = 0; i < playout->cBands; ++i)
        if (playout->rgband[i].idBand == 2)
            cxSearch = playout->rgband[i].width;

    XmlNode* proot = XmlNode::Create("Toolbars");
    ASSERT_EQ(playout->SaveXml(proot, "MainToolbar", ToolbarBands, cToolbarBands), 1);
    char szName[64];
    XmlNode* pfirst = proot->FindChild("MainToolbar")->FindChild("Toolbars")->firstChild;
    ASSERT_NE(pfirst, nullptr);
    pfirst->FGetAttr("Name", szName, 63);
    EXPECT_STREQ(szName, "Window");
    auto pread = std::make_unique<ToolbarLayout>();
    ASSERT_EQ(pread->LoadXml(proot, "MainToolbar", ToolbarBands, cToolbarBands), 1);
    EXPECT_EQ(pread->cBands, playout->cBands);

    RecreateMainToolbar(pread.get());
    // Recreating replaces the rebar, so the earlier pointer must not be used any more.
    prb = PrebarMain();
    EXPECT_EQ(Ids(prb), idsBefore);
    EXPECT_FALSE(FRebarToolbarVisible(prb, 0));
    REBARBANDINFOW rbbi = {};
    rbbi.cbSize = REBARBANDINFOW_V6_SIZE;
    rbbi.fMask = RBBIM_SIZE;
    ::SendMessageW(prb->hwndRebar, RB_GETBANDINFOW, IBandOfToolbar(prb, 2), (LPARAM)&rbbi);
    EXPECT_EQ((int)rbbi.cx, cxSearch);
    EXPECT_EQ(::SendMessageW(prb->hwndRebar, RB_GETROWCOUNT, 0, 0), 2);
    // Showing the band again proves that its place was saved although it was hidden at the time.
    FrameCmd(597);
    EXPECT_TRUE(FRebarToolbarVisible(prb, 0));
    EXPECT_EQ(Ids(prb), idsBefore);
    ExpectMdiBelowRebar();
    proot->Delete();
}

TEST_F(RebarTest, OlderLayoutGainsMissingToolbarsUnknownNamesAndRepeatsAreDropped)
{
    XmlNode* proot = XmlNode::Create("Toolbars");
    XmlNode* pbars = proot->AddChild("MainToolbar")->AddChild("Toolbars");
    // Names match without regard to case, so "FILE" repeats "file"; "Bogus" and the empty name
    // match no toolbar. Of the five entries two bands remain, 0 and 11, in the order of their
    // first appearance.
    for (const char* sz : {"file", "Bogus", "Browse", "FILE", ""}) {
        XmlNode* pbar = pbars->AddChild("Toolbar");
        pbar->FAddAttr("Name", sz);
        pbar->FAddAttrInt("IsVisible", 1);
    }
    auto playout = std::make_unique<ToolbarLayout>();
    ASSERT_EQ(playout->LoadXml(proot, "MainToolbar", ToolbarBands, cToolbarBands), 1);
    ASSERT_EQ(playout->cBands, 2);
    EXPECT_EQ(playout->rgband[0].idBand, 0);
    EXPECT_EQ(playout->rgband[1].idBand, 11);
    EXPECT_EQ(playout->LoadXml(proot, "NoSuchElement", ToolbarBands, cToolbarBands), 0);
    EXPECT_EQ(playout->cBands, 2) << "a missing element leaves the layout alone";

    RecreateMainToolbar(playout.get());
    Rebar* prb = PrebarMain();
    std::vector<int> ids = Ids(prb);
    ASSERT_EQ(ids.size(), 13u);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 11);
    // The toolbars missing from the layout are expected behind the saved ones, in table order.
    std::vector<int> idsRest;
    for (int i = 0; i < cToolbarBands; ++i)
        if (ToolbarBands[i].idBand != idBandRowBreak && ToolbarBands[i].idBand != 0 && ToolbarBands[i].idBand != 11)
            idsRest.push_back(ToolbarBands[i].idBand);
    EXPECT_EQ(std::vector<int>(ids.begin() + 2, ids.end()), idsRest);
    EXPECT_FALSE(FRebarToolbarVisible(prb, 6));   // Help, hidden by default
    EXPECT_TRUE(FRebarToolbarVisible(prb, 1));    // Edit, shown by default
    proot->Delete();
}

TEST_F(RebarTest, ALayoutKeepsFiftyBandsAtMost)
{
    static ToolbarButton rgbtn[] = {{1, 56, "bmpNew"}, {0, 0, ""}};
    // The definitions keep bare pointers into names and rgbtn, so all three are static and outlive
    // the rebar built from them.
    static std::vector<ToolbarDef> defs;
    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < 60; ++i)
        names.push_back("Bar" + std::to_string(i));
    // Filled only once names is complete: a growing vector moves its strings, and pointers from
    // c_str() taken earlier could then dangle.
    defs.clear();
    for (int i = 0; i < 60; ++i)
        defs.push_back({names[i].c_str(), i, rgbtn, 0, true});
    XmlNode* proot = XmlNode::Create("Toolbars");
    XmlNode* pbars = proot->AddChild("MainToolbar")->AddChild("Toolbars");
    for (int i = 0; i < 60; ++i)
        pbars->AddChild("Toolbar")->FAddAttr("Name", names[i].c_str());
    auto playout = std::make_unique<ToolbarLayout>();
    ASSERT_EQ(playout->LoadXml(proot, "MainToolbar", defs.data(), (int)defs.size()), 1);
    EXPECT_EQ(playout->cBands, cRebarBandsMax);
    Rebar* prb = RebarCreate(hwndMainFrame, defs.data(), (int)defs.size(), playout.get());
    ASSERT_NE(prb, nullptr);
    EXPECT_EQ(prb->cBands, cRebarBandsMax);
    // Ten of the 60 definitions have no band yet, so there is something to add and the limit has
    // to stop it.
    RebarAddMissingToolbars(prb);
    EXPECT_EQ(prb->cBands, cRebarBandsMax) << "the record holds no more";
    EXPECT_EQ(::SendMessageW(prb->hwndRebar, RB_GETBANDCOUNT, 0, 0), cRebarBandsMax);
    // This rebar is a second one beside the main rebar, so the test destroys it itself.
    RebarDestroy(prb);
    proot->Delete();
}

TEST_F(RebarTest, AButtonClickRunsItsCommandAndAHeightChangeRelaysTheFrame)
{
    Rebar* prb = PrebarMain();
    HWND hwndFile = nullptr;
    for (int i = 0; i < prb->cBands; ++i)
        if (prb->rgband[i].idBand == 0)
            hwndFile = HwndOfToolbar(prb->rgband[i].ptb);
    ASSERT_NE(hwndFile, nullptr);
    RECT rcBtn;
    ASSERT_TRUE(::SendMessageW(hwndFile, TB_GETITEMRECT, 0, (LPARAM)&rcBtn));
    POINT pt = {(rcBtn.left + rcBtn.right) / 2, (rcBtn.top + rcBtn.bottom) / 2};
    ::ClientToScreen(hwndFile, &pt);
    ::SetCursorPos(pt.x, pt.y);
    PumpMessages(30);
    // Press and release go in one SendInput call, so no other input can fall between them.
    INPUT rgin[2] = {};
    rgin[0].type = rgin[1].type = INPUT_MOUSE;
    rgin[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    rgin[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, rgin, sizeof(INPUT));
    PumpMessages(100);
    EXPECT_EQ(cmdsRun, std::vector<int>{56});

    // Hiding the second row's bands through the rebar itself shrinks it; the frame follows.
    int dyBefore = RcInFrame(prb->hwndHost).bottom;
    // Bands 10 and 12 are the only visible ones on the second row, so hiding both takes the rebar
    // from two rows to one. The host's top is 0, so its bottom serves as its height.
    RebarShowToolbar(prb, 10, false);
    RebarShowToolbar(prb, 12, false);
    PumpMessages(50);
    EXPECT_LT(RcInFrame(prb->hwndHost).bottom, dyBefore);
    ExpectMdiBelowRebar();
}

} // namespace
