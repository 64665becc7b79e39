// The MDI client and menus built from command lists, with a command table and key map as doubles.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "fake_commands.h"
#include "toolbox/cmdsvc.h"
#include "toolbox/draw.h"
#include "toolbox/mdi.h"
#include "toolbox/menu.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the MDI client and the command menus against real windows and compares the results with
// what Windows reports: menu texts and states, window styles and rectangles, painted pixels. Menus
// come from lists of command ids, whose names, masks and submenus the fixture's FakeCommands
// supplies. Messages to the frame pass through FrameProc, which notes the last command here before
// handing them to the toolkit. Pop-up tracking blocks the test thread, so a MenuKeys thread types
// the answers meanwhile. The frame handle, client handle and command source outlive a single test,
// so SetUp sets them and TearDown clears them.
int cmdLastCommand;
// hwndMdiClient is read afresh for every message, because the frame already receives messages
// during its own creation, before MdiCreateClient has run.
LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // The low word holds the command id. The message still goes on to FrameDefProc, so recording
    // it does not change how it is handled.
    if (msg == WM_COMMAND)
        cmdLastCommand = (int)LOWORD(wp);
    return FrameDefProc(hwnd, hwndMdiClient, msg, wp, lp);
}
LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return MdiChildDefProc(hwnd, msg, wp, lp); }

// Looks the item up by position, so separators can be asked for as well; they and positions that
// do not exist give an empty string, as wsz starts out empty.
std::string ItemText(HMENU hmenu, int pos)
{
    wchar_t wsz[300] = L"";
    ::GetMenuStringW(hmenu, (UINT)pos, wsz, 300, MF_BYPOSITION);
    char sz[600];
    ::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, sz, sizeof sz, nullptr, nullptr);
    return sz;
}

class MdiTest : public ScreenTest {
protected:
    FakeCommands fake;
    HWND hwndFrame = nullptr;
    void SetUp() override
    {
        // The base fixture comes up first and goes down last, so everything below happens within
        // its lifetime.
        ScreenTest::SetUp();
        WNDCLASSW wc = {};
        wc.lpfnWndProc = FrameProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        // Window classes stay registered for the life of the process. From the second test on
        // these registrations fail and the classes from the first one serve, which is why the
        // result is not checked.
        wc.lpszClassName = L"corTestFrame";
        ::RegisterClassW(&wc);
        wc.lpfnWndProc = ChildProc;
        wc.lpszClassName = L"corTestChild";
        ::RegisterClassW(&wc);
        hwndFrame = ::CreateWindowExW(0, L"corTestFrame", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr,
                                      nullptr, wc.hInstance, nullptr);
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_TRUE(hwndFrame);
        hwndMainFrame = hwndFrame;
        ::SetMenu(hwndFrame, ::CreateMenu());
        ASSERT_TRUE(MdiCreateClient(hwndFrame, nullptr, -1, 5000));
        ::ShowWindow(hwndFrame, SW_SHOWNOACTIVATE);
        // Lists hold bare ids, so the source of names has to be in place before the first AddMenu.
        SetCommandSource(&fake);
        MenuSetInit();
    }
    void TearDown() override
    {
        // Menus are cleared while the frame still exists, since DestroyWindow also destroys the
        // menu bar attached to the window.
        ClearMenuBar();
        SetCommandSource(nullptr);
        ::DestroyWindow(hwndFrame);
        // These globals would otherwise carry handles of destroyed windows into the next test.
        hwndMainFrame = hwndMdiClient = nullptr;
        MdiDestroyWindowMenu();
        ScreenTest::TearDown();
    }
};

TEST_F(MdiTest, ClientChildrenAndFrameAnswers)
{
    char szClass[64];
    GetClassNameUtf8(hwndMdiClient, szClass, sizeof szClass);
    // Compared without regard to case because Windows registers the class as "MDIClient".
    EXPECT_STRCASEEQ(szClass, "mdiclient");
    LONG style = ::GetWindowLongW(hwndMdiClient, GWL_STYLE);
    for (LONG bit : {WS_CLIPSIBLINGS, WS_CLIPCHILDREN, WS_VSCROLL, WS_HSCROLL})
        EXPECT_TRUE(style & bit) << std::hex << bit;

    HWND hwnd1 = MdiCreateChild(L"corTestChild", "one", 0, 0, nullptr);
    ASSERT_TRUE(hwnd1);
    EXPECT_EQ(MdiGetActive(), hwnd1);
    EXPECT_FALSE(FMdiActiveMaximized());
    MdiMaximize(hwnd1);
    EXPECT_TRUE(FMdiActiveMaximized());
    HWND hwnd2 = MdiCreateChild(L"corTestChild", "two", 0, 0, nullptr);
    ASSERT_TRUE(hwnd2);
    EXPECT_TRUE(::IsZoomed(hwnd2)) << "a child made while the active one is maximised opens maximised";
    MdiRestore(hwnd2);
    EXPECT_FALSE(::IsZoomed(hwnd2));
    MdiCascade();
    MdiTile(true);
    RECT rc1, rc2;
    ::GetWindowRect(hwnd1, &rc1);
    ::GetWindowRect(hwnd2, &rc2);
    // Either child may be the left one. Touching edges pass, as a RECT's right edge lies just
    // outside the window.
    EXPECT_TRUE(rc1.right <= rc2.left || rc2.right <= rc1.left) << "vertical tiling puts them side by side";

    // FrameProc passes these three on untouched, so the answers are those of FrameDefProc.
    EXPECT_EQ(::SendMessageW(hwndFrame, msgPrivateDrag, 0, 0), 0);
    EXPECT_EQ(::SendMessageW(hwndFrame, WM_XBUTTONDOWN, 0, 0), 1);
    EXPECT_EQ(::SendMessageW(hwndFrame, WM_NCXBUTTONUP, 0, 0), 1);
}

TEST_F(MdiTest, BackgroundGradientAndSolid)
{
    const COLORREF rgbBack = RGB(0, 64, 128);
    MdiSetBackColor(rgbBack);
    // Without text, the sampled columns and the pixel count below see the background alone.
    MdiSetBackgroundText(nullptr);
    ::SetWindowPos(hwndMdiClient, nullptr, 0, 0, 200, 2000, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rc;
    ::GetClientRect(hwndMdiClient, &rc);
    int cy = rc.bottom;
    // The gradient peaks a quarter of the way down. For a client height of 2000 that is row 500,
    // and with a dpiY of 96 the fade is over at row 500 + 4 * 96 = 884.
    int yQ = cy / 4;
    DibCanvas canvas(rc.right, cy);
    COLORREF c = RgbMdiGradientPeak(rgbBack);
    // Each channel is averaged with 0xE6 twice, rounding down each time. Red goes 0, 115, 172;
    // green 64, 147, 188; blue 128, 179, 204, so the peak is RGB(172, 188, 204).
    EXPECT_EQ(c, RGB((0xE6 + (0xE6 + 0) / 2) / 2, (0xE6 + (0xE6 + 64) / 2) / 2, (0xE6 + (0xE6 + 128) / 2) / 2));
    SetGradients(true);
    // Where gradients are unavailable only the solid case further down is checked.
    if (FCanUseGradients()) {
        ::SendMessageW(hwndMdiClient, WM_PRINTCLIENT, (WPARAM)canvas.Hdc(), PRF_CLIENT);
        // Up to 8 levels of difference per channel are allowed, so a row slightly off the exact
        // end of a blend still matches.
        auto fClose = [](COLORREF a, COLORREF b) {
            return abs(GetRValue(a) - GetRValue(b)) <= 8 && abs(GetGValue(a) - GetGValue(b)) <= 8 && abs(GetBValue(a) - GetBValue(b)) <= 8;
        };
        EXPECT_PRED2(fClose, canvas.At(5, 0), rgbBack);
        EXPECT_PRED2(fClose, canvas.At(5, yQ), c);
        int yEnd = yQ + 4 * screenInfo.dpiY;
        // On a high-dpi screen the fade can reach past the bottom of the client, and then there is
        // no solid part to look at.
        if (yEnd < cy) {
            EXPECT_PRED2(fClose, canvas.At(5, yEnd - 1), rgbBack);
            EXPECT_EQ(canvas.At(5, cy - 1), rgbBack);
        }
    }
    SetGradients(false);
    // Filled with a foreign colour first, so pixels left over from the gradient pass cannot count
    // as painted.
    canvas.Fill(RGB(1, 2, 3));
    ::SendMessageW(hwndMdiClient, WM_PRINTCLIENT, (WPARAM)canvas.Hdc(), PRF_CLIENT);
    EXPECT_EQ(canvas.Count(rgbBack), rc.right * cy) << "solid without gradients";
    // The switch is global, so it is put back on for the tests that follow.
    SetGradients(true);
}

// Ids start above zero because a zero ends a command list.
enum { cmdNew = 10, cmdOpen, cmdClose, cmdSave, cmdSaveAs, cmdSaveAll, cmdSep, cmdSelf, cmdGrey };
// The submenu of cmdSelf lists cmdSelf again, which would recurse without end if submenus were
// simply expanded.
const int32_t rgSelf[] = {cmdSelf, cmdNew, 0};

// The entries give name, status text, shortcut letter, two state masks and a submenu list. For
// cmdGrey, 0x1 must be present in the state and 0x4 absent for the item to be enabled. A name that
// begins with "-" makes a separator.
void FillFileCommands(FakeCommands* pf)
{
    pf->cmds[cmdNew] = {"New", "Makes a file.", 0, 0, 0, nullptr};
    pf->cmds[cmdOpen] = {"Open", "Opens a file.", 'O', 0, 0, nullptr};
    pf->cmds[cmdClose] = {"Close", "", 0, 0, 0, nullptr};
    pf->cmds[cmdSave] = {"Save", "", 0, 0, 0, nullptr};
    pf->cmds[cmdSaveAs] = {"Save As...", "", 0, 0, 0, nullptr};
    pf->cmds[cmdSaveAll] = {"Save All", "", 0, 0, 0, nullptr};
    pf->cmds[cmdSep] = {"-group", "", 0, 0, 0, nullptr};
    pf->cmds[cmdSelf] = {"Recent", "", 0, 0, 0, rgSelf};
    pf->cmds[cmdGrey] = {"Grey", "", 0, 0x1, 0x4, nullptr};
}

TEST_F(MdiTest, MenuTextsSeparatorsAndPlaceholders)
{
    FillFileCommands(&fake);
    // In a list -2 is a placeholder that gives no item and -1 a separator. Nine entries before the
    // zero, less one placeholder, leave eight items.
    const int32_t rg[] = {cmdNew, cmdOpen, -2, cmdClose, -1, cmdSave, cmdSaveAs, cmdSaveAll, cmdSep, 0};
    ASSERT_EQ(AddMenu("&File", -1, rg), 1);
    MenuDesc* pmd = PmdOfMenu(0);
    ASSERT_TRUE(pmd && pmd->hmenu);
    ASSERT_EQ(pmd->cItems, 8) << "the placeholder leaves no item";
    ASSERT_EQ(::GetMenuItemCount(pmd->hmenu), 8);
    // A letter marks one item only, and initials of words are preferred. "Save" takes S, so "Save
    // As..." gets the A of its second word; "Save All" finds S and A both taken and falls back to
    // the v.
    const char* rgszWant[] = {"&New", "&Open\tCtrl+O", "&Close", "", "&Save", "Save &As...", "Sa&ve All", ""};
    int rgpos[] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ItemText(pmd->hmenu, rgpos[i]), rgszWant[i]) << rgpos[i];
    // Position 3 comes from the -1 and position 7 from the name "-group".
    for (int pos : {3, 7}) {
        MENUITEMINFOW mii = {};
        mii.cbSize = sizeof mii;
        mii.fMask = MIIM_FTYPE;
        ::GetMenuItemInfoW(pmd->hmenu, (UINT)pos, TRUE, &mii);
        EXPECT_TRUE(mii.fType & MFT_SEPARATOR) << pos;
    }
    // The command id doubles as the Windows item id, which is what WM_COMMAND later brings back.
    EXPECT_EQ((int)::GetMenuItemID(pmd->hmenu, 1), (int)cmdOpen);
}

// While a child is maximised Windows puts the child's system menu at position 0 of the bar, so
// menu i of the set sits at position i + 1. A rebuild that ignored this would replace the system
// menu instead.
TEST_F(MdiTest, MaximisedChildShiftsTheBarAndRebuildReplaces)
{
    FillFileCommands(&fake);
    const int32_t rg0[] = {cmdNew, 0}, rg1[] = {cmdOpen, 0};
    HWND hwnd = MdiCreateChild(L"corTestChild", "c", 0, 0, nullptr);
    ASSERT_TRUE(hwnd);
    MdiMaximize(hwnd);
    ASSERT_TRUE(FMdiActiveMaximized());
    HMENU hmenuBar = ::GetMenu(hwndFrame);
    // Taken after maximising, so it already includes the items Windows added to the bar.
    int cBefore = ::GetMenuItemCount(hmenuBar);
    ASSERT_EQ(AddMenu("Zero", -1, rg0), 1);
    // The result is again 1 and not an index: AddMenu reports success, and 0 when the set is full.
    ASSERT_EQ(AddMenu("One", -1, rg1), 1);
    EXPECT_EQ(::GetSubMenu(hmenuBar, 1), PmdOfMenu(0)->hmenu);
    const int32_t rgNew[] = {cmdSave, cmdClose, 0};
    ASSERT_TRUE(SetMenuCommands(0, rgNew, -1));
    EXPECT_EQ(::GetMenuItemCount(hmenuBar), cBefore + 2) << "the rebuilt menu replaces its position";
    EXPECT_EQ(::GetSubMenu(hmenuBar, 1), PmdOfMenu(0)->hmenu);
    EXPECT_EQ(::GetSubMenu(hmenuBar, 2), PmdOfMenu(1)->hmenu);
    EXPECT_EQ(ItemText(PmdOfMenu(0)->hmenu, 1), "&Close");
}

TEST_F(MdiTest, MasksStatusSubmenusAndTheSetLimit)
{
    FillFileCommands(&fake);
    const int32_t rg[] = {cmdGrey, cmdOpen, cmdSelf, 0};
    ASSERT_EQ(AddMenu("M", -1, rg), 1);
    HMENU hmenu = PmdOfMenu(0)->hmenu;
    // State 0x1 alone enables cmdGrey. 0x0 and 0x2 lack the needed bit, and 0x5 has it but also
    // the forbidden 0x4.
    struct { uint32_t state; bool fEnabled; } rgcase[] = {{0x0, false}, {0x1, true}, {0x5, false}, {0x2, false}};
    for (auto& k : rgcase) {
        UpdateMenuEnables(k.state, false);
        UINT st = ::GetMenuState(hmenu, 0, MF_BYPOSITION);
        EXPECT_EQ(!(st & MF_GRAYED), k.fEnabled) << k.state;
        // cmdOpen has both masks zero, so no state greys it.
        EXPECT_FALSE(::GetMenuState(hmenu, 1, MF_BYPOSITION) & MF_GRAYED);
    }
    UpdateMenuEnables(0, true);
    EXPECT_FALSE(::GetMenuState(hmenu, 0, MF_BYPOSITION) & MF_GRAYED) << "forced enables all";

    // A submenu that names itself builds once and holds itself as a plain item.
    HMENU hsub = ::GetSubMenu(hmenu, 2);
    ASSERT_TRUE(hsub);
    EXPECT_EQ(::GetMenuItemCount(hsub), 2);
    EXPECT_FALSE(::GetSubMenu(hsub, 0));
    EXPECT_EQ((int)::GetMenuItemID(hsub, 0), (int)cmdSelf);

    // The arguments are packed as in WM_MENUSELECT: item id in the low word, flags in the high
    // one. Flags of 0xFFFF with a null menu are how Windows announces that the menu closed, which
    // clears the status text.
    MenuSelectStatus(MAKEWPARAM(cmdOpen, MF_STRING), hmenu);
    EXPECT_EQ(fake.status, "Opens a file.");
    MenuSelectStatus(MAKEWPARAM(0, 0xFFFF), nullptr);
    EXPECT_EQ(fake.status, "");

    // One menu exists already, so this fills the set to cMenuSetMax - 1. The last slot is kept for
    // a temporary pop-up, so the next AddMenu is refused.
    for (int i = 1; i < cMenuSetMax - 1; ++i)
        ASSERT_EQ(AddMenu("X", -1, rg), 1) << i;
    EXPECT_EQ(AddMenu("Fifteenth", -1, rg), 0);
    EXPECT_EQ(MenuSetCount(), cMenuSetMax - 1);
}

TEST_F(MdiTest, CopiedSetInstallsAgain)
{
    FillFileCommands(&fake);
    // The top bit on an id marks the default item; it is kept in the stored list but is not part
    // of the command id.
    const int32_t rg0[] = {cmdNew, (int32_t)(cmdOpen | 0x80000000u), -1, cmdClose, 0}, rg1[] = {cmdSelf, 0};
    ASSERT_EQ(AddMenu("&File", -1, rg0), 1);
    ASSERT_EQ(AddMenu("Sub", -1, rg1), 1);
    MenuSetSnapshot snap;
    ASSERT_TRUE(FCopyMenuSet(&snap));
    EXPECT_EQ(snap.cMenus, 2);
    // Changing menu 0 after the copy shows that the snapshot holds its own items.
    const int32_t rgOther[] = {cmdSave, 0};
    ASSERT_TRUE(SetMenuCommands(0, rgOther, -1));
    ASSERT_TRUE(InstallMenuSet(&snap));
    EXPECT_EQ(snap.cMenus, 0) << "the records now belong to the set";
    ASSERT_EQ(MenuSetCount(), 2);
    EXPECT_EQ(::GetMenuItemCount(HmenuFrame()), 2);
    EXPECT_EQ(ItemText(HmenuFrame(), 0), "&File");
    int32_t rg[8];
    int count;
    // The count leaves out the closing zero, so the four entries fit in rg with room to spare.
    GetMenuCommands(0, rg, &count);
    EXPECT_EQ(std::vector<int32_t>(rg, rg + count), (std::vector<int32_t>{cmdNew, (int32_t)(cmdOpen | 0x80000000u), -1, cmdClose}))
        << "the copy kept the old items";
    // TRUE asks for a position and not an id; the marked cmdOpen is second in the list.
    EXPECT_EQ((int)::GetMenuDefaultItem(PmdOfMenu(0)->hmenu, TRUE, 0), 1);
    EXPECT_EQ(ItemText(PmdOfMenu(0)->hmenu, 1), "&Open\tCtrl+O");
    EXPECT_TRUE(::GetSubMenu(PmdOfMenu(1)->hmenu, 0)) << "submenus are built again";

    // A full set (as copied while a pop-up is up) installs without the pop-up's slot.
    snap.cMenus = cMenuSetMax;
    for (auto& pmd : snap.rgpmd)
        pmd = NewMenuDesc("M", -1, rg1);
    // False says that not every record found a place, although all but one were installed.
    EXPECT_FALSE(InstallMenuSet(&snap));
    EXPECT_EQ(MenuSetCount(), cMenuSetMax - 1);
    EXPECT_EQ(::GetMenuItemCount(HmenuFrame()), cMenuSetMax - 1);
}

// Presses keys once a pop-up menu is up, from a thread of its own since tracking blocks; ends
// the menu after two seconds should the keys not reach it.
class MenuKeys {
public:
    // The key list is captured by value because the thread goes on after the constructor's
    // argument is gone.
    explicit MenuKeys(std::vector<WORD> rgvk) : thread_([rgvk] {
        HWND hwndMenu = nullptr;
        for (int i = 0; i < 300 && !hwndMenu; ++i) {
            // "#32768" is the window class Windows uses for pop-up menus. The loop looks for a
            // visible one for about three seconds.
            HWND hwnd = ::FindWindowW(L"#32768", nullptr);
            if (hwnd && ::IsWindowVisible(hwnd))
                hwndMenu = hwnd;
            else
                ::Sleep(10);
        }
        ::Sleep(50);
        for (WORD vk : rgvk) {
            // Each key is sent as a press followed by its release.
            INPUT rgin[2] = {};
            rgin[0].type = rgin[1].type = INPUT_KEYBOARD;
            rgin[0].ki.wVk = rgin[1].ki.wVk = vk;
            rgin[1].ki.dwFlags = KEYEVENTF_KEYUP;
            ::SendInput(2, rgin, sizeof(INPUT));
            ::Sleep(40);
        }
        for (int i = 0; i < 200; ++i) {
            HWND hwnd = ::FindWindowW(L"#32768", nullptr);
            if (!hwnd || !::IsWindowVisible(hwnd))
                return;
            ::Sleep(10);
        }
        ::EndMenu();
    }) {}
    // Joining here means that leaving the enclosing block waits until the key thread is done.
    ~MenuKeys() { thread_.join(); }

private:
    std::thread thread_;
};

// SendInput types into whatever window has the keyboard, so the frame is brought to the foreground
// and focused first.
TEST_F(MdiTest, PopupsAnsweredByKeys)
{
    FillFileCommands(&fake);
    ::SetForegroundWindow(hwndFrame);
    ::SetFocus(hwndFrame);
    // A null text gives a separator, and a text pointer of 1 asks for the name from the command
    // table, which is why id 102 is added to the fake below.
    const MenuPopupItem rgitem[] = {
        {101, "First", true, false}, {0, nullptr, false, false}, {102, (const char*)1, true, true}, {103, "Third", true, false},
    };
    fake.cmds[102] = {"Second by name", "", 0, 0, 0, nullptr};
    struct { std::vector<WORD> keys; int want; } rgcase[] = {
        {{VK_DOWN, VK_RETURN}, 101},
        {{VK_DOWN, VK_DOWN, VK_RETURN}, 102},   // the separator is skipped
        {{VK_ESCAPE}, 0},
    };
    for (auto& k : rgcase) {
        int id;
        {
            // Created before the call because ShowMenuItems does not return until the menu closes.
            MenuKeys keys(k.keys);
            id = ShowMenuItems(rgitem, 4, hwndFrame);
        }
        EXPECT_EQ(id, k.want) << k.keys.size();
        EXPECT_FALSE(FPopupMenuActive());
    }

    const int32_t rgbar[] = {cmdSave, 0};
    ASSERT_EQ(AddMenu("Bar", -1, rgbar), 1);
    const int32_t rgpop[] = {cmdOpen, -1, cmdClose, 0};
    // With fReturn the choice is the return value and no command is sent. Without it the result is
    // 0 and the id reaches FrameProc; no messages are pumped afterwards, so it must arrive before
    // PopupCommandMenu returns.
    struct { std::vector<WORD> keys; bool fReturn; int want; int wantSent; } rgpopcase[] = {
        {{VK_DOWN, VK_DOWN, VK_RETURN}, true, cmdClose, 0},
        {{VK_ESCAPE}, true, 0, 0},
        {{VK_DOWN, VK_RETURN}, false, 0, cmdOpen},   // sent to the owner instead
    };
    for (auto& k : rgpopcase) {
        // Both are reset for each case, so a value from the previous one cannot pass; -1 can never
        // be a menu count.
        cmdLastCommand = 0;
        fake.cMenusAtUpdate = -1;
        int cmd;
        {
            MenuKeys keys(k.keys);
            cmd = PopupCommandMenu(hwndFrame, rgpop, k.fReturn);
        }
        EXPECT_EQ(cmd, k.want);
        EXPECT_EQ(cmdLastCommand, k.wantSent);
        EXPECT_EQ(fake.cMenusAtUpdate, 2) << "the temporary menu joins the set while it is up";
        EXPECT_EQ(MenuSetCount(), 1) << "and leaves it after";
        EXPECT_EQ(::GetMenuItemCount(HmenuFrame()), 1);
    }

    // The pop-up greys what the bar greys: the shell's update covers the temporary menu too.
    const int32_t rgbar2[] = {cmdGrey, cmdSave, 0};
    ASSERT_EQ(AddMenu("Bar2", -1, rgbar2), 1);
    fake.fApplyMasks = true;
    // State 0x4 refuses cmdGrey on both counts: the needed 0x1 is missing and the forbidden 0x4 is
    // set.
    fake.state = 0x4;
    const int32_t rgpop2[] = {cmdOpen, cmdGrey, 0};
    {
        MenuKeys keys({VK_ESCAPE});
        EXPECT_EQ(PopupCommandMenu(hwndFrame, rgpop2, true), 0);
    }
    // The order is that of rgpop2, cmdOpen first and cmdGrey second, while Bar2 on the bar has
    // cmdGrey at position 0.
    EXPECT_EQ(fake.rgfGreyedNewest, (std::vector<bool>{false, true}));
    EXPECT_TRUE(::GetMenuState(PmdOfMenu(1)->hmenu, 0, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_FALSE(::GetMenuState(PmdOfMenu(1)->hmenu, 1, MF_BYPOSITION) & MF_GRAYED);
}

} // namespace
