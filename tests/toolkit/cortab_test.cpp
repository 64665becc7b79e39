// The tab strip: overflow and its menu, selection and deletion, close buttons and their guard
// time, press-and-hold drags and clicks by real input, middle clicks, header mode with its
// divider drag, markup labels and the base line of style 0.
#include <gtest/gtest.h>
#include "hangguard.h"
#include "mouse_util.h"
#include "toolkit_util.h"
#include "testutil.h"
#include "toolbox/color.h"
#include "toolbox/cortab.h"
#include "toolbox/listbox.h"
#include "toolbox/screen.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Tests the tab strip inside a parent window that records each notification and command it gets.
// Some tests send window messages straight to the strip, while the press-and-hold and divider
// tests inject real mouse input. File-level flags make the parent misbehave on purpose, posting a
// quit or destroying the strip while it answers. A replaceable clock and a menu hook take the
// place of real time and of a real menu. The fixture creates parent and strip, and a test inserts
// its tabs and calls Place before it relies on positions. The last part checks the titles that a
// list passes to its header strip.
struct Note {
    int code;
    UINT_PTR idFrom;
    WPARAM wParam;
    int x, y, item;
};
std::vector<Note> gNotes;
std::vector<std::pair<int, HWND>> gCommands;
bool gQuitOnSelect, gQuitPendingAtDrag, gDestroyOnTip;

// Copies what a test may want to check, since the structure behind lParam belongs to the sender.
// The code decides which structure it is, so each cast stands behind its own test.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NOTIFY) {
        NMHDR* pnm = (NMHDR*)lParam;
        Note n = {(int)pnm->code, pnm->idFrom, wParam, 0, 0, -1};
        if ((int)pnm->code == tcnSelChange && gQuitOnSelect)
            ::PostQuitMessage(3);
        // Runs while the strip is still inside its notification. The peek does not remove the
        // quit, so it only tells whether one is waiting.
        if ((int)pnm->code == tcnDragStart) {
            MSG m;
            gQuitPendingAtDrag = ::PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
        }
        if ((int)pnm->code == tcnDragStart)
            n.x = ((NmTabPoint*)lParam)->x, n.y = ((NmTabPoint*)lParam)->y;
        if ((int)pnm->code == tcnHeaderClick)
            n.item = ((NMHEADERW*)lParam)->iItem;
        if ((int)pnm->code == tcnGetTip) {
            NmTabTip* ptip = (NmTabTip*)lParam;
            n.item = ptip->index;
            // Only tab 1 gets a text; for the others the buffer is left as the strip passed it.
            if (ptip->index == 1)
                strcpy(ptip->szText, "the tip of tab 1");
            if (gDestroyOnTip)
                ::DestroyWindow(pnm->hwndFrom);
        }
        // Recorded last, but from the local copy, so it works even when the sender has just been
        // destroyed.
        gNotes.push_back(n);
        return 0;
    }
    if (msg == WM_COMMAND)
        gCommands.push_back({LOWORD(wParam), (HWND)lParam});
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

int CNotes(int code)
{
    int c = 0;
    for (const Note& n : gNotes)
        c += n.code == code;
    return c;
}

DWORD tickFake;
DWORD FakeTick() { return tickFake; }

std::vector<std::string> gMenuItems;
std::vector<bool> gMenuChecks;
std::string gMenuChoose;
// Stands in for the pop-up menu: notes the labels and check marks, then answers with the index of
// the wanted label, or -1 as if the user had closed the menu.
int MenuHook(const char* const* rgsz, const bool* rgf, int count)
{
    gMenuItems.assign(rgsz, rgsz + count);
    gMenuChecks.assign(rgf, rgf + count);
    for (int i = 0; i < count; ++i)
        if (gMenuChoose == rgsz[i])
            return i;
    return -1;
}

class CorTabTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        gNotes.clear();
        gCommands.clear();
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"tabtest_parent";
        ::RegisterClassW(&wc);
        hwndParent = ::CreateWindowExW(0, L"tabtest_parent", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 30, 30, 900,
                                       300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(hwndParent);
        ::SetForegroundWindow(hwndParent);
        ptab = CorTabControl::Create(hwndParent);
        ASSERT_TRUE(ptab);
        // Unthemed, so the drawing does not depend on the theme.
        ptab->SetThemed(false);
    }
    void TearDown() override
    {
        // The clock and the menu hook are static and would carry over to later strips.
        CorTabControl::SetClockForTest(nullptr);
        CorTabControl::SetMenuHookForTest(nullptr);
        if (hwndParent)
            ::DestroyWindow(hwndParent);
        ScreenTest::TearDown();
    }
    // Gives the strip the requested width and the height it asks for itself, then lays it out
    // anew. Called after tabs are added or modes changed, so that the rectangles the tests read
    // are up to date.
    void Place(int dx)
    {
        SIZE size;
        ptab->CalcSize(&size);
        ::SetWindowPos(ptab->hwnd, nullptr, 10, 10, dx, size.cy, SWP_NOZORDER | SWP_SHOWWINDOW);
        ptab->Repaint();
    }
    POINT CentreOf(int index)
    {
        RECT rc;
        ptab->GetTabRect(index, &rc);
        return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    HWND hwndParent = nullptr;
    CorTabControl* ptab = nullptr;
};

const char* const rgszFruit[] = {"kiwi", "apple", "<b>mango</b>", "banana", "cherry", "fig", "grape", "lemon", "date", "elder"};

TEST_F(CorTabTest, OverflowShowsWhatFitsAndTheMenuListsEveryTab)
{
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(ptab->InsertTab(-1, rgszFruit[i], -1, 100 + i), i);
    Place(4000);
    EXPECT_EQ(ptab->ShownCount(), 10);
    EXPECT_FALSE(::IsWindowVisible(ptab->HwndMenuButton()));
    // Read while all tabs are shown, because these edges decide how wide the strip must be for
    // six.
    RECT rc5, rc6;
    ptab->GetTabRect(5, &rc5);
    ptab->GetTabRect(6, &rc6);
    // Narrow enough that the menu button appears, so its width can be measured.
    Place(200);
    RECT rcMenu = ptab->MenuButtonRect();
    int dxMenu = rcMenu.right - rcMenu.left;
    ASSERT_GT(dxMenu, 0);
    // Room for six: the sixth ends before the menu button's room, the seventh does not.
    Place(rc5.right + dxMenu + 2 * ScaleToDpi(3) + 1);
    // The width is the sixth tab's right edge plus the button, two margins of 3 scaled pixels and
    // one pixel to spare. Tab 6 would have to fit in that one pixel.
    EXPECT_EQ(ptab->ShownCount(), 6);
    EXPECT_TRUE(::IsWindowVisible(ptab->HwndMenuButton()));
    EXPECT_TRUE(ptab->FTabShown(5));
    EXPECT_FALSE(ptab->FTabShown(6));
    EXPECT_EQ(ptab->TabFromPoint(CentreOf(2).x, CentreOf(2).y), 2);
    // Measuring the strip (as a host does at each resize) leaves the button shown.
    SIZE size;
    ptab->CalcSize(&size);
    EXPECT_TRUE(::IsWindowVisible(ptab->HwndMenuButton()));
    EXPECT_EQ(ptab->ShownCount(), 6);
    // A label set anew is measured anew: a longer third label pushes the sixth tab out.
    ptab->SetTab(2, "cherry cherry cherry cherry", -1, 102);
    // No call to Place in between: the strip redoes its layout by itself when the count is asked
    // for.
    EXPECT_LT(ptab->ShownCount(), 6);
    ptab->SetTab(2, rgszFruit[2], -1, 102);
    EXPECT_EQ(ptab->ShownCount(), 6);

    // The menu, through the button's command: every label without markup, sorted by name, the
    // selected one checked; the ninth chosen is selected while the strip still shows six.
    ptab->SelectTabQuiet(1);
    CorTabControl::SetMenuHookForTest(MenuHook);
    gMenuChoose = "date";
    ::SendMessageW(ptab->hwnd, WM_COMMAND, MAKEWPARAM(cmdTabMenu, BN_CLICKED), (LPARAM)ptab->HwndMenuButton());
    // "mango" appears without its bold tags and is sorted by the bare word, not by the "<".
    std::vector<std::string> sorted = {"apple", "banana", "cherry", "date", "elder", "fig", "grape", "kiwi", "lemon", "mango"};
    EXPECT_EQ(gMenuItems, sorted);
    ASSERT_EQ(gMenuChecks.size(), 10u);
    EXPECT_TRUE(gMenuChecks[0]);   // apple is tab 1
    EXPECT_EQ(std::count(gMenuChecks.begin(), gMenuChecks.end(), true), 1);
    // "date" is the ninth label, index 8 in the strip though 3 in the sorted menu, so the choice
    // has to be mapped back.
    EXPECT_EQ(ptab->GetSelection(), 8);
    EXPECT_EQ(ptab->GetSelectedUser(), 108);
    EXPECT_EQ(CNotes(tcnSelChange), 1);
    EXPECT_EQ(ptab->ShownCount(), 6);

    // Deleting a tab before the selected one keeps the same tab selected.
    ptab->DeleteTab(2);
    // The index drops from 8 to 7 while the user value stays 108: the selection belongs to the
    // tab, not to the position.
    EXPECT_EQ(ptab->GetSelection(), 7);
    EXPECT_EQ(ptab->GetSelectedUser(), 108);
    ptab->DeleteTab(9);   // out of range: nothing
    EXPECT_EQ(ptab->TabCount(), 9);
    ptab->DeleteTab(7);
    // Deleting the selected tab selects no neighbour.
    EXPECT_EQ(ptab->GetSelection(), -1);
    // The tab with 109 started at 9 and has lost two tabs in front of it.
    EXPECT_EQ(ptab->FindUserValue(109), 7);
    EXPECT_EQ(ptab->InsertTab(20, "x", -1, 0), -1);
}

TEST_F(CorTabTest, MenuCutsLongLabelsOnAWholeCharacter)
{
    std::string sLong;
    for (int i = 0; i < 200; ++i)
        sLong += "\xC3\xA9";   // 400 bytes of two-byte characters
    ptab->InsertTab(-1, ("<i>" + sLong + "</i>").c_str(), -1, 1);
    ptab->InsertTab(-1, "a &lt;b&gt; &amp; c", -1, 2);
    Place(60);
    CorTabControl::SetMenuHookForTest(MenuHook);
    gMenuChoose = "";
    ptab->ShowTabMenu();
    ASSERT_EQ(gMenuItems.size(), 2u);
    // Inserted second but sorted first. The entities are turned into the characters they stand
    // for.
    EXPECT_EQ(gMenuItems[0], "a <b> & c");
    // 127 whole two-byte characters. A cut at 255 would leave the first half of the 128th.
    EXPECT_EQ(gMenuItems[1], sLong.substr(0, 254));
    EXPECT_EQ(ptab->GetSelection(), -1);   // nothing chosen
}

TEST_F(CorTabTest, CloseButtonsGuardTimeMiddleClickAndWidth)
{
    for (int i = 0; i < 3; ++i)
        ptab->InsertTab(-1, rgszFruit[i], -1, i);
    Place(800);
    int rgdx[3];
    // Widths without close buttons, as the base for the comparison below.
    for (int i = 0; i < 3; ++i)
        rgdx[i] = ptab->GetTabWidth(i);
    // Close mode 2 widens every tab by the close room, shown or not.
    ptab->SetCloseButtons(2);
    Place(800);
    RECT rcClose;
    ASSERT_TRUE(ptab->FGetCloseRect(0, &rcClose));
    // The close button is square, so its height also gives its width; a gap of 5 scaled pixels
    // comes on top.
    int dxRoom = ScaleToDpi(5) + (rcClose.bottom - rcClose.top);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ptab->GetTabWidth(i), rgdx[i] + dxRoom) << i;

    // A release on the close button within 250 ms of creation only selects.
    ::DestroyWindow(ptab->hwnd);
    // The clock has to be in place before the strip is created, because the guard time counts from
    // creation.
    tickFake = 5000;
    CorTabControl::SetClockForTest(FakeTick);
    ptab = CorTabControl::Create(hwndParent);
    ASSERT_TRUE(ptab);
    for (int i = 0; i < 3; ++i)
        ptab->InsertTab(-1, rgszFruit[i], -1, i);
    ptab->SetCloseButtons(1);
    Place(800);
    // The pointer is moved there first, as a real mouse would be, then pressed and released at the
    // same point.
    auto clickClose = [&](int index) {
        RECT rc;
        ptab->FGetCloseRect(index, &rc);
        LPARAM lp = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        ::SendMessageW(ptab->hwnd, WM_MOUSEMOVE, 0, lp);
        ::SendMessageW(ptab->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, lp);
        ::SendMessageW(ptab->hwnd, WM_LBUTTONUP, 0, lp);
    };
    // 200 ms after creation, inside the guard time. The next step makes it 300 ms, past the 250.
    tickFake += 200;
    clickClose(1);
    EXPECT_EQ(CNotes(tcnClose), 0);
    EXPECT_EQ(ptab->GetSelection(), 1);
    tickFake += 100;
    clickClose(2);
    ASSERT_EQ(CNotes(tcnClose), 1);
    EXPECT_EQ(gNotes.back().idFrom, 2u);
    EXPECT_EQ(gNotes.back().wParam, 2u);
    // The early click did select tab 1, yet the parent was not told: selecting by way of the close
    // button sends no tcnSelChange.
    EXPECT_EQ(CNotes(tcnSelChange), 0);

    // A middle click asks to close the tab under it.
    gNotes.clear();
    POINT pt = CentreOf(0);
    ::SendMessageW(ptab->hwnd, WM_MBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    ASSERT_EQ(CNotes(tcnClose), 1);
    EXPECT_EQ(gNotes.back().wParam, 0u);
    EXPECT_EQ(ptab->GetSelection(), 0);

    // Tabs of one width: a tab removed before the pressed close button's tab, between press
    // and release, leaves another tab's button under the pointer; that tab is not closed.
    for (int i = 0; i < 3; ++i)
        ptab->InsertTab(-1, rgszFruit[3 + i], -1, 3 + i);
    // With equal widths the tabs move by exactly one place when one is removed.
    for (int i = 0; i < ptab->TabCount(); ++i)
        ptab->SetTabWidth(i, 90);
    Place(800);
    gNotes.clear();
    RECT rc;
    ASSERT_TRUE(ptab->FGetCloseRect(3, &rc));
    LPARAM lp = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ::SendMessageW(ptab->hwnd, WM_MOUSEMOVE, 0, lp);
    ::SendMessageW(ptab->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    // The pressed tab 3 becomes tab 2, and the former tab 4 slides under the pointer as the new
    // tab 3. Its index equals the pressed one, so a comparison of indexes alone would close the
    // wrong tab.
    ptab->DeleteTab(1);
    ::SendMessageW(ptab->hwnd, WM_LBUTTONUP, 0, lp);
    EXPECT_EQ(CNotes(tcnClose), 0);
}

TEST_F(CorTabTest, HeldPressStartsADragAndAQuickClickSelects)
{
    HangGuard guard("HeldPress");
    for (int i = 0; i < 3; ++i)
        ptab->InsertTab(-1, rgszFruit[i], -1, i);
    Place(800);
    ::UpdateWindow(hwndParent);
    struct {
        // The hold is this time plus 30 ms: 30 ms stays a click, 730 ms becomes a drag.
        const char* what;
        int index;
        DWORD msHold;
        int cDrag;
    } rgcase[] = {{"quick click", 1, 0, 0}, {"held press", 2, 700, 1}};
    for (auto& c : rgcase) {
        SCOPED_TRACE(c.what);
        gNotes.clear();
        POINT pt = CentreOf(c.index);
        ::ClientToScreen(ptab->hwnd, &pt);
        ASSERT_TRUE(FRunInputScript([&] {
            SendMouseAt(0, pt.x, pt.y);
            ::Sleep(100);
            SendMouseAt(MOUSEEVENTF_LEFTDOWN, pt.x, pt.y);
            ::Sleep(c.msHold + 30);
            SendMouseAt(MOUSEEVENTF_LEFTUP, pt.x, pt.y);
            ::Sleep(100);
        }));
        EXPECT_EQ(ptab->GetSelection(), c.index);
        // A held press selects as well, and only once.
        EXPECT_EQ(CNotes(tcnSelChange), 1);
        ASSERT_EQ(CNotes(tcnDragStart), c.cDrag);
        if (c.cDrag) {
            // The drag comes after the selection, as the last notice. Its point is in screen
            // coordinates, like pt after the conversion above.
            EXPECT_EQ(gNotes.back().code, tcnDragStart);
            EXPECT_EQ(gNotes.back().x, pt.x);
            EXPECT_EQ(gNotes.back().y, pt.y);
        }
    }
    // A quit posted while a held press becomes a drag stays for the main loop.
    gQuitOnSelect = true, gQuitPendingAtDrag = false;
    gNotes.clear();
    POINT pt = CentreOf(0);
    ::ClientToScreen(ptab->hwnd, &pt);
    ASSERT_TRUE(FRunInputScript([&] {
        SendMouseAt(0, pt.x, pt.y);
        ::Sleep(100);
        SendMouseAt(MOUSEEVENTF_LEFTDOWN, pt.x, pt.y);
        ::Sleep(730);
        SendMouseAt(MOUSEEVENTF_LEFTUP, pt.x, pt.y);
        ::Sleep(100);
    }));
    gQuitOnSelect = false;
    ASSERT_EQ(CNotes(tcnDragStart), 1);
    EXPECT_TRUE(gQuitPendingAtDrag);
}

// A sink that allows resizing and sets a width of its own.
struct ResizeSink : CorTabEvents {
    // widthOut lies far from any width the drag proposes, so it is clear whose value was used in
    // the end.
    int cBegin = 0, widthIn = -1, widthOut = 77;
    RECT rcLimits = {0, 0, 2000, 2000};
    int OnBeginResize(CorTabControl*, int, RECT* prc) override
    {
        ++cBegin;
        *prc = rcLimits;
        return 1;
    }
    // Keeps the width the strip proposes, then puts another in its place. The result 1 accepts the
    // column width.
    int OnColumnWidth(CorTabControl*, int, int* pwidth) override
    {
        widthIn = *pwidth;
        *pwidth = widthOut;
        return 1;
    }
};

TEST_F(CorTabTest, HeaderModeClicksAndDividers)
{
    HangGuard guard("HeaderMode");
    ptab->SetHeaderMode(true);
    for (int i = 0; i < 3; ++i) {
        ptab->InsertTab(-1, rgszFruit[i], -1, i);
        // A fixed width gives the drag below a known start, whatever the font.
        ptab->SetTabWidth(i, 120);
    }
    Place(800);
    ::UpdateWindow(hwndParent);
    POINT pt = CentreOf(1);
    ::SendMessageW(ptab->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    // In header mode the click is reported on the press, without waiting for the release, and
    // selects nothing.
    ASSERT_EQ(CNotes(tcnHeaderClick), 1);
    EXPECT_EQ(gNotes.back().item, 1);
    EXPECT_EQ(CNotes(tcnSelChange), 0);

    // The size cursor over a divider, the arrow elsewhere.
    RECT rc0;
    ptab->GetTabRect(0, &rc0);
    POINT ptDiv = {rc0.right, (rc0.top + rc0.bottom) / 2};
    ::ClientToScreen(ptab->hwnd, &ptDiv);
    ::SetCursorPos(ptDiv.x, ptDiv.y);
    ::SendMessageW(ptab->hwnd, WM_SETCURSOR, (WPARAM)ptab->hwnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // System cursors are shared, so loading one again gives the same handle and a plain comparison
    // is enough.
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_SIZEWE));
    ::SetCursorPos(ptDiv.x - 40, ptDiv.y);
    ::SendMessageW(ptab->hwnd, WM_SETCURSOR, (WPARAM)ptab->hwnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));

    // A divider drag goes through the sink, which has the last word on the width; the own sink
    // refuses.
    for (bool fOwnSink : {true, false}) {
        // The refusing sink has to go first: it leaves the width at 120, so the divider is still
        // at ptDiv for the second round.
        SCOPED_TRACE(fOwnSink ? "own sink" : "resize sink");
        ResizeSink sink;
        ptab->SetEventSink(fOwnSink ? nullptr : &sink);
        ASSERT_TRUE(FRunInputScript([&] {
            SendMouseAt(0, ptDiv.x, ptDiv.y);
            ::Sleep(100);
            SendMouseAt(MOUSEEVENTF_LEFTDOWN, ptDiv.x, ptDiv.y);
            ::Sleep(150);
            for (int dx = 10; dx <= 50; dx += 10) {
                SendMouseAt(0, ptDiv.x + dx, ptDiv.y);
                ::Sleep(20);
            }
            ::Sleep(100);
            SendMouseAt(MOUSEEVENTF_LEFTUP, ptDiv.x + 50, ptDiv.y);
            ::Sleep(150);
        }));
        if (fOwnSink) {
            EXPECT_EQ(ptab->GetTabWidth(0), 120);
        } else {
            EXPECT_EQ(sink.cBegin, 1);
            // The start width plus the pointer's way: 120 + 50. The strip then takes the 77 that
            // the sink wrote back.
            EXPECT_EQ(sink.widthIn, 170);
            EXPECT_EQ(ptab->GetTabWidth(0), 77);
        }
    }
    ptab->SetEventSink(nullptr);
}

TEST_F(CorTabTest, MarkupLabelsAndTheBaseLineOfTabs)
{
    ptab->InsertTab(-1, "Same", -1, 0);
    ptab->InsertTab(-1, "<b>Same</b>", -1, 1);
    ptab->InsertTab(-1, "other", -1, 2);
    Place(600);
    EXPECT_GT(ptab->GetTabWidth(1), ptab->GetTabWidth(0));
    // Selecting the third tab leaves the first two unselected, so they differ only in the bold
    // text.
    ptab->SelectTabQuiet(2);
    RECT rcClient;
    ::GetClientRect(ptab->hwnd, &rcClient);
    // Printed into a bitmap of the client size, so pixels can be read without regard to other
    // windows on the screen.
    DibCanvas cv(rcClient.right, rcClient.bottom);
    ::SendMessageW(ptab->hwnd, WM_PRINTCLIENT, (WPARAM)cv.Hdc(), PRF_CLIENT);
    RECT rc0, rc1, rc2;
    ptab->GetTabRect(0, &rc0);
    ptab->GetTabRect(1, &rc1);
    ptab->GetTabRect(2, &rc2);
    // Counts dark pixels as a measure of the text drawn. The two pixels left out at each side keep
    // the tab's border out of the count.
    auto ink = [&](const RECT& rc) {
        int c = 0;
        for (int y = rc.top + 2; y < rc.bottom - 2; ++y)
            for (int x = rc.left + 2; x < rc.right - 2; ++x)
                c += RgbBrightness(cv.At(x, y)) < 90;
        return c;
    };
    int cPlain = ink(rc0), cBold = ink(rc1);
    EXPECT_GT(cPlain, 0);
    // More than a tenth above plain: with 200 dark pixels for plain text, bold needs over 220.
    EXPECT_GT(cBold, cPlain + cPlain / 10);
    // Style 0: the base line runs under every tab but the selected one.
    int y = rcClient.bottom - 1;
    // The reference is taken near the right end, beyond the last tab, where only the base line
    // reaches the bottom row.
    COLORREF rgbLine = cv.At(rcClient.right - 5, y);
    EXPECT_EQ(cv.At((rc0.left + rc0.right) / 2, y), rgbLine);
    EXPECT_NE(cv.At((rc2.left + rc2.right) / 2, y), rgbLine);
    EXPECT_NE(cv.At(rcClient.right - 5, y - 3), rgbLine);   // a line, not the face
    // Style 4 draws it across.
    ptab->SetStyle(tabsHeader);
    // Wipes the first picture, so the comparison cannot pass on pixels left over from it.
    cv.Fill(RGB(255, 255, 255));
    ::SendMessageW(ptab->hwnd, WM_PRINTCLIENT, (WPARAM)cv.Hdc(), PRF_CLIENT);
    EXPECT_EQ(cv.At((rc2.left + rc2.right) / 2, y), cv.At(rcClient.right - 5, y));
}

// Looks for a visible tip with exactly the text ParentProc gives for tab 1. It goes through all
// windows of the thread and writes the result only on a match, so the caller has to clear the
// handle first.
BOOL CALLBACK FindTip(HWND hwnd, LPARAM lp)
{
    wchar_t wszClass[32], wszText[64];
    ::GetClassNameW(hwnd, wszClass, 32);
    ::GetWindowTextW(hwnd, wszText, 64);
    if (!wcscmp(wszClass, L"cor_Tip") && ::IsWindowVisible(hwnd) && !wcscmp(wszText, L"the tip of tab 1"))
        *(HWND*)lp = hwnd;
    return TRUE;
}

TEST_F(CorTabTest, HoverAsksTheParentForATip)
{
    for (int i = 0; i < 3; ++i)
        ptab->InsertTab(-1, rgszFruit[i], -1, i);
    Place(600);
    for (int index : {0, 1}) {
        POINT pt = CentreOf(index);
        ::SendMessageW(ptab->hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
        ::SendMessageW(ptab->hwnd, WM_MOUSEHOVER, 0, MAKELPARAM(pt.x, pt.y));
        // One request per hover: one after tab 0, two after tab 1.
        ASSERT_EQ(CNotes(tcnGetTip), index + 1);
        EXPECT_EQ(gNotes.back().item, index);
        HWND hwndTip = nullptr;
        ::EnumThreadWindows(::GetCurrentThreadId(), FindTip, (LPARAM)&hwndTip);
        EXPECT_EQ(hwndTip != nullptr, index == 1);   // an empty answer shows nothing
    }
    // Leaving the strip takes the tip away.
    ::SendMessageW(ptab->hwnd, WM_MOUSELEAVE, 0, 0);
    HWND hwndTip = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindTip, (LPARAM)&hwndTip);
    EXPECT_EQ(hwndTip, nullptr);
    // A parent that destroys the strip while answering gets no tip left behind.
    gDestroyOnTip = true;
    // Kept as a plain handle, because the strip's object goes with its window during the hover
    // message.
    HWND hwndStrip = ptab->hwnd;
    POINT pt = CentreOf(1);
    ::SendMessageW(hwndStrip, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    ::SendMessageW(hwndStrip, WM_MOUSEHOVER, 0, MAKELPARAM(pt.x, pt.y));
    gDestroyOnTip = false;
    ptab = nullptr;
    EXPECT_FALSE(::IsWindow(hwndStrip));
    ::EnumThreadWindows(::GetCurrentThreadId(), FindTip, (LPARAM)&hwndTip);
    EXPECT_EQ(hwndTip, nullptr);
    if (hwndTip)
        ::DestroyWindow(hwndTip);
}

TEST_F(CorTabTest, ButtonStyleSendsTheUserValueAsACommand)
{
    ptab->SetStyle(tabsButtons);
    ptab->InsertTab(-1, "one", -1, 4321);
    ptab->InsertTab(-1, "two", -1, 1234);
    Place(400);
    POINT pt = CentreOf(1);
    ::SendMessageW(ptab->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    // Sent on the press. The user value arrives in the low word of wParam, and the strip itself is
    // named as the sender.
    ASSERT_EQ(gCommands.size(), 1u);
    EXPECT_EQ(gCommands[0].first, 1234);
    EXPECT_EQ(gCommands[0].second, ptab->hwnd);
}

// Closes the context menu from outside. The menu's own message loop delivers the timer, so the
// right click in the test can return.
void CALLBACK EndMenuSoon(HWND, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(nullptr, id);
    ::EndMenu();
}

TEST_F(CorTabTest, ContextTabFollowsItsTabOnInsertAndDelete)
{
    HangGuard guard("ContextTabFollowsItsTabOnInsertAndDelete");
    static const int32_t rgCmd[] = {cmdTabMenu, 0};
    ptab->SetContextMenu(rgCmd);
    for (int i = 0; i < 4; ++i)
        ptab->InsertTab(-1, rgszFruit[i], -1, i);
    Place(800);
    POINT pt = CentreOf(2);
    ::SetTimer(nullptr, 0, 50, EndMenuSoon);
    ::SendMessageW(ptab->hwnd, WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    // Still set after the menu has closed, since a command chosen from it may need to know its
    // tab.
    ASSERT_EQ(ptab->ContextTab(), 2);
    // The cases build on each other and cannot be reordered: the tab starts at 2, moves to 3 when
    // one is inserted at 0, back to 2 when tab 1 goes, and ends as -1 when it is deleted itself.
    struct {
        const char* what;
        bool fInsert;
        int index, context;
    } rgcase[] = {{"insert after", true, 3, 2}, {"insert before", true, 0, 3}, {"delete before", false, 1, 2},
                  {"delete after", false, 3, 2}, {"delete it", false, 2, -1}};
    for (auto& c : rgcase) {
        if (c.fInsert)
            ptab->InsertTab(c.index, "new", -1, 9);
        else
            ptab->DeleteTab(c.index);
        EXPECT_EQ(ptab->ContextTab(), c.context) << c.what;
    }
}

// Held, a strip refilled with many tabs asks for no paint until it is let go, and its layout
// is still brought up to date when asked.
TEST_F(CorTabTest, HeldPaintWaitsForTheReleaseAndKeepsTheLayoutCurrent)
{
    HangGuard guard("HeldPaintWaitsForTheReleaseAndKeepsTheLayoutCurrent");
    ptab->InsertTab(-1, "one", -1, 1);
    Place(800);
    ::UpdateWindow(ptab->hwnd);
    RECT rc;
    // The update region must be empty at the start, or the check made while held would prove
    // nothing.
    ASSERT_FALSE(::GetUpdateRect(ptab->hwnd, &rc, FALSE));
    ptab->HoldPaint(true);
    ptab->DeleteAllTabs();
    for (int i = 0; i < 10; ++i)
        ptab->InsertTab(-1, rgszFruit[i], -1, 100 + i);
    ptab->DeleteTab(9);
    EXPECT_FALSE(::GetUpdateRect(ptab->hwnd, &rc, FALSE)) << "no paint asked for while held";
    EXPECT_EQ(ptab->TabCount(), 9);
    // Asked while held and before any paint: the layout is worked out on request, so callers never
    // see the state before the refill.
    EXPECT_TRUE(ptab->FTabShown(0));
    EXPECT_EQ(ptab->GetTabUser(0), 100);
    ptab->HoldPaint(false);
    EXPECT_TRUE(::GetUpdateRect(ptab->hwnd, &rc, FALSE)) << "one paint asked for at the release";
    ::UpdateWindow(ptab->hwnd);
    // The insertion that follows asks for a paint at once, so a surplus release leaves no
    // imbalance behind.
    ptab->HoldPaint(false);   // an extra release is harmless
    ptab->InsertTab(-1, "last", -1, 7);
    EXPECT_TRUE(::GetUpdateRect(ptab->hwnd, &rc, FALSE)) << "not held: each change asks again";
}

} // namespace

namespace {
// A list's column titles reach its header strip cut at 255 bytes on a whole character.
int32_t LongTitles(LbNotify* pn)
{
    if (pn->code != lbrColumnTitle)
        return 0;
    // 253 letters, then a four-byte character that the 256-byte buffer cannot hold whole.
    char* sz = (char*)pn->w[0];
    memset(sz, 'a', 253);
    memcpy(sz + 253, "\xF0\x9F\x98", 3);
    return 257;
}

TEST_F(CorTabTest, ListHeaderTitlesAreCutOnAWholeCharacter)
{
    ASSERT_TRUE(FLbRegisterClass());
    LbOptions lo;
    LbInitOptions(&lo);
    lo.pfnNotify = LongTitles;
    lo.w[10] = 1;
    RECT rc = {0, 0, 300, 200};
    HWND hwndList = HwndLbCreate(hwndParent, &rc, &lo, true);
    ASSERT_TRUE(hwndList);
    HWND hwndHeader = HwndLbHeader(hwndList);
    ASSERT_TRUE(hwndHeader);
    // The window's user data holds a Win pointer, so it has to be read as that type first and only
    // then cast down to the strip.
    auto pheader = static_cast<CorTabControl*>((Win*)::GetWindowLongPtrW(hwndHeader, GWLP_USERDATA));
    ASSERT_EQ(pheader->TabCount(), 1);
    // The three bytes of the unfinished character are dropped altogether, leaving the 253 letters.
    EXPECT_EQ(std::string(pheader->SzTabLabel(0)), std::string(253, 'a'));
}
} // namespace
