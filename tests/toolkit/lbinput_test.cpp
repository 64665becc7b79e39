// The list control's input: keys by SendInput (type-ahead with its clock, the key table, Shift
// extension, outline and check-box keys, translation and the key map), the mouse from a second
// thread (selection by modifiers, the press loop, drags, expanders, check boxes, double clicks),
// the drag over a list, typed-text filtering and prefix selection, Search List and Copy List.
#include <gtest/gtest.h>
#include "dlgsteps.h"
#include "hangguard.h"
#include "mouse_util.h"
#include "toolkit_util.h"
#include "shell/config.h"
#include "toolbox/dlgalert.h"
#include "toolbox/drag.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/keyinp.h"
#include "toolbox/lbsearch.h"
#include "toolbox/listbox.h"
#include "toolbox/plex.h"
#include "toolbox/rex.h"
#include "toolbox/strings.h"
#include "toolbox/syllable.h"
#include "toolbox/toolbox.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct XmlDeleter {
    void operator()(XmlNode* p) const { p->Delete(); }
};
using XmlPtr = std::unique_ptr<XmlNode, XmlDeleter>;

// ---- The owner: a flat list of names, or an outline of nodes ----

struct Node {
    int level;
    std::string text;
    std::vector<int> children;   // node indexes
    bool fExpanded = false;
};

struct InOwner {
    std::vector<std::string> names;
    // Outline mode: every node, and the nodes shown in row order.
    std::vector<Node> nodes;
    std::vector<int> shown;
    std::vector<int> checks;
    std::function<int32_t(LbNotify*)> hook;   // answers first when it returns non-negative
    std::vector<int> codes;                   // requests in order
    std::vector<int> commands;                // WM_COMMAND codes (high word) from the list
    std::vector<int> ids;                     // WM_COMMAND ids without a control (IDOK, IDCANCEL)
    std::vector<KeyCode> keys;                // message 2025
    int cBeginDrag = 0;
    int answerBeginDrag = 0;
} gIn;

int CountOf(const LbNotify* pn) { return gIn.nodes.empty() ? (int)gIn.names.size() : (int)gIn.shown.size(); (void)pn; }

std::string TextOf(int item)
{
    if (!gIn.nodes.empty())
        return item >= 0 && item < (int)gIn.shown.size() ? gIn.nodes[gIn.shown[item]].text : "";
    return item >= 0 && item < (int)gIn.names.size() ? gIn.names[item] : "";
}

// The descendants shown below a shown item.
int CShownBelow(int item)
{
    int level = gIn.nodes[gIn.shown[item]].level, c = 0;
    for (int i = item + 1; i < (int)gIn.shown.size() && gIn.nodes[gIn.shown[i]].level > level; ++i)
        ++c;
    return c;
}

int Expand(int item, bool fAll)
{
    std::vector<int> add;
    std::function<void(int)> walk = [&](int node) {
        for (int child : gIn.nodes[node].children) {
            add.push_back(child);
            if (fAll) {
                gIn.nodes[child].fExpanded = !gIn.nodes[child].children.empty();
                walk(child);
            } else if (gIn.nodes[child].fExpanded)
                walk(child);
        }
    };
    int node = gIn.shown[item];
    gIn.nodes[node].fExpanded = true;
    walk(node);
    gIn.shown.insert(gIn.shown.begin() + item + 1, add.begin(), add.end());
    return (int)add.size();
}

int Collapse(int item)
{
    int c = CShownBelow(item);
    gIn.nodes[gIn.shown[item]].fExpanded = false;
    gIn.shown.erase(gIn.shown.begin() + item + 1, gIn.shown.begin() + item + 1 + c);
    return c;
}

int32_t InAnswer(LbNotify* pn)
{
    gIn.codes.push_back((int)pn->code);
    if (gIn.hook) {
        int32_t r = gIn.hook(pn);
        if (r >= 0)
            return r;
    }
    int item = (int)pn->item;
    switch (pn->code) {
    case lbrCount: return CountOf(pn);
    case lbrText: {
        std::string s = TextOf(item);
        memcpy((char*)pn->w[0], s.c_str(), std::min<size_t>(s.size() + 1, 256));
        return (int32_t)s.size();
    }
    case lbrKey: case lbrMouse: return 1;
    case lbrLevel: return gIn.nodes.empty() || item < 0 || item >= (int)gIn.shown.size() ? 0 : gIn.nodes[gIn.shown[item]].level;
    case lbrExpandState: {
        if (gIn.nodes.empty() || item < 0 || item >= (int)gIn.shown.size())
            return 3;
        const Node& n = gIn.nodes[gIn.shown[item]];
        return n.children.empty() ? 3 : n.fExpanded ? 1 : 2;
    }
    case lbrExpand: return Expand(item, false);
    case lbrExpandAll: return Expand(item, true);
    case lbrCollapse: return Collapse(item);
    case lbrGetCheck: return item >= 0 && item < (int)gIn.checks.size() ? gIn.checks[item] : 0;
    case lbrSetCheck:
        if (item >= 0 && item < (int)gIn.checks.size())
            gIn.checks[item] = (int)pn->w[0];
        return 0;
    case lbrBeginDrag: ++gIn.cBeginDrag; return gIn.answerBeginDrag;
    case lbrFilterText: return 1;   // go on as without a hook
    }
    return 0;
}

LRESULT CALLBACK InOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case msgLbRequest: return InAnswer((LbNotify*)lParam);
    case WM_COMMAND:
        if (lParam)
            gIn.commands.push_back(HIWORD(wParam));
        else
            gIn.ids.push_back(LOWORD(wParam));
        return 0;
    case msgCommandKey: gIn.keys.push_back((KeyCode)wParam); return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The main loop's step: keys go through the key dispatch as message 2025.
void PumpLikeMainLoop(int ms)
{
    DWORD t0 = ::GetTickCount();
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (FKeyDispatch(&msg))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(5);
    } while (::GetTickCount() - t0 < (DWORD)ms);
}

bool fMainLoopPump;
void KeyInput(std::vector<std::pair<WORD, bool>> keys)
{
    SendKeys(keys);
    if (fMainLoopPump)
        PumpLikeMainLoop(40);
    else
        PumpMessages(40);
}
void Key(WORD vk, WORD vkMod = 0)
{
    if (vkMod)
        KeyInput({{vkMod, true}, {vk, true}, {vk, false}, {vkMod, false}});
    else
        KeyInput({{vk, true}, {vk, false}});
}

DWORD tFake = 100000;
DWORD FakeTick() { return tFake; }

// Sorted names.
std::vector<std::string> Fruit()
{
    return {"apple", "apricot", "avocado", "banana", "blackberry", "blueberry", "bog", "cherry", "date", "fig", "grape"};
}

std::vector<std::string> Numbered(int c)
{
    std::vector<std::string> v;
    char sz[32];
    for (int i = 0; i < c; ++i) {
        snprintf(sz, sizeof sz, "item%06d", i);
        v.push_back(sz);
    }
    return v;
}

const int32_t cmdSearchList = 501, cmdSearchForward = 502, cmdExpandSpecial = 503, cmdCopyList = 504,
              cmdSelectAll = 505, cmdExpand = 506, cmdCollapse = 507;

int32_t KeyMapDouble(KeyCode kc)
{
    if (kc == (kcCtrl | 'Q'))
        return cmdSelectAll;
    if (kc == (kcCtrl | 'W'))
        return 999;   // bound, but no list command
    return 0;
}

class LbInputTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(FStartDlgsWithList());
        gIn = InOwner{};
        fMainLoopPump = false;
        int32_t rgcmd[cToolboxCommands] = {};
        rgcmd[12 - 10] = cmdSearchList, rgcmd[13 - 10] = cmdSearchForward, rgcmd[14 - 10] = cmdExpandSpecial;
        rgcmd[20 - 10] = cmdCopyList, rgcmd[21 - 10] = cmdSelectAll, rgcmd[24 - 10] = cmdExpand;
        rgcmd[25 - 10] = cmdCollapse;
        SetToolboxCommands(rgcmd);
        SetKeyMapLookup(KeyMapDouble);
        SetLbTypeAheadClockForTest(FakeTick);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = InOwnerProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"lbinput_owner";
        ::RegisterClassW(&wc);
        hwndOwner = ::CreateWindowExW(0, L"lbinput_owner", L"owner", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 60, 200,
                                      500, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(hwndOwner);
        ::SetForegroundWindow(hwndOwner);
        PumpMessages(30);
    }
    void TearDown() override
    {
        SetLbTypeAheadClockForTest(nullptr);
        SetInterruptCheckForTest(nullptr);
        SetKeyMapLookup(nullptr);
        int32_t rgcmd[cToolboxCommands] = {};
        SetToolboxCommands(rgcmd);
        if (::GetCapture())
            ::ReleaseCapture();
        if (hwndOwner)
            ::DestroyWindow(hwndOwner);
        ScreenTest::TearDown();
    }
    // A list at (10, 10), 300 x 10 rows tall, by message 2026 to the owner.
    HWND MakeList(const std::function<void(LbOptions*)>& adjust = nullptr, int cRowsTall = 10)
    {
        LbOptions lo;
        LbInitOptions(&lo);
        if (adjust)
            adjust(&lo);
        RECT rc = {10, 10, 310, 10 + 40};
        HWND hwnd = HwndLbCreate(hwndOwner, &rc, &lo, true);
        if (!hwnd)
            return nullptr;
        int dy = DyLbRow(hwnd);
        RECT rcWin, rcCli;
        ::GetWindowRect(hwnd, &rcWin);
        ::GetClientRect(hwnd, &rcCli);
        int dyFrame = (rcWin.bottom - rcWin.top) - rcCli.bottom;
        ::SetWindowPos(hwnd, nullptr, 0, 0, 300, cRowsTall * dy + dyFrame, SWP_NOMOVE | SWP_NOZORDER);
        ::SetFocus(hwnd);
        PumpMessages(20);
        return hwnd;
    }
    // Screen point of a row's middle, x pixels in.
    POINT PtRow(HWND hwnd, int rowInView, int x = 60)
    {
        POINT pt = {x, rowInView * DyLbRow(hwnd) + DyLbRow(hwnd) / 2};
        ::ClientToScreen(hwnd, &pt);
        return pt;
    }
    HWND hwndOwner = nullptr;
};

std::vector<int> Selection(HWND hwnd) { return LbSelectedRows(hwnd); }

int TopItem(HWND hwnd) { return (int)::SendMessageW(hwnd, LB_GETTOPINDEX, 0, 0); }

int CCode(int code) { return (int)std::count(gIn.commands.begin(), gIn.commands.end(), code); }

// ---- Keys ----

// Sorted lists are in the name order, where "_" follows the letters: "m" then "_" lands on "m_count".
TEST_F(LbInputTest, TypeAheadSearchesInTheListsOwnOrder)
{
    HangGuard guard("type-ahead order");
    gIn = InOwner{};
    gIn.names = {"alpha", "m_count", "mac", "main", "m_zed", "max", "zeta"};
    std::sort(gIn.names.begin(), gIn.names.end(), [](const std::string& a, const std::string& b) {
        return CompareNameSz(a.c_str(), b.c_str()) < 0;
    });
    ASSERT_LT(std::find(gIn.names.begin(), gIn.names.end(), "max") - gIn.names.begin(),
              std::find(gIn.names.begin(), gIn.names.end(), "m_count") - gIn.names.begin());
    fMainLoopPump = true;
    HWND hwnd = MakeList([&](LbOptions* plo) { plo->w[21] = 1; });
    ASSERT_TRUE(hwnd);
    auto row = [&](const char* sz) {
        return static_cast<int>(std::find(gIn.names.begin(), gIn.names.end(), sz) - gIn.names.begin());
    };
    tFake += 1000;
    Key('M');
    EXPECT_EQ(LbCurSel(hwnd), row("mac"));
    tFake += 100;
    Key(VK_OEM_MINUS, VK_SHIFT);
    EXPECT_EQ(LbCurSel(hwnd), row("m_count"));
    tFake += 1000;
    Key('Z');
    EXPECT_EQ(LbCurSel(hwnd), row("zeta"));
    ::DestroyWindow(hwnd);
}

TEST_F(LbInputTest, TypeAheadWalksNarrowsAndPairsWithTheFirstLetter)
{
    HangGuard guard("type-ahead");
    for (bool fSorted : {true, false}) {
        SCOPED_TRACE(fSorted ? "binary search" : "linear walk");
        gIn = InOwner{};
        gIn.names = Fruit();
        fMainLoopPump = true;
        HWND hwnd = MakeList([&](LbOptions* plo) { plo->w[21] = fSorted; });
        ASSERT_TRUE(hwnd);
        struct Step {
            WORD vk;
            DWORD dt;   // ms since the previous key
            int item;
        } rgstep[] = {
            {'A', 1000, 0}, {'A', 600, 1}, {'A', 600, 2}, {'A', 600, 0},   // the initial walks, then wraps
            {'B', 600, 3}, {'L', 100, 4},                                   // "bl" narrows
            {'O', 100, 6},                                                  // "bo": pairs with the first
            {'A', 300, 0},                                                  // 500 ms after the first: a new search
            {'C', 1000, 7}, {'Z', 600, 7},                                  // nothing begins with z
        };
        for (const Step& s : rgstep) {
            tFake += s.dt;
            Key(s.vk);
            EXPECT_EQ(LbCurSel(hwnd), s.item) << "key " << (char)s.vk;
        }
        EXPECT_GT(CCode(1), 0);   // type-ahead selects with notification
        ::DestroyWindow(hwnd);
    }
}

TEST_F(LbInputTest, KeyTableMovesTheSelectionAndScrolls)
{
    HangGuard guard("key table");
    gIn.names = Numbered(100);
    HWND hwnd = MakeList([](LbOptions* plo) { plo->w[7] = 1; });
    ASSERT_TRUE(hwnd);
    // Ten rows in view: a page step is nine rows.
    struct Step {
        WORD vk, vkMod;
        int cur, top;
    } rgstep[] = {
        {VK_DOWN, 0, 0, 0},          // from none, Down selects row 0
        {VK_DOWN, 0, 1, 0},
        {VK_UP, 0, 0, 0},
        {VK_UP, 0, 0, 0},            // clamped
        {VK_NEXT, 0, 9, 9},          // one row less than a page, the new top selected
        {VK_NEXT, 0, 18, 18},
        {VK_PRIOR, 0, 9, 9},
        {VK_END, 0, 99, 90},
        {VK_HOME, 0, 0, 0},
        {VK_DOWN, VK_CONTROL, 0, 1}, // Ctrl+arrows scroll, the selection stays
        {VK_DOWN, VK_CONTROL, 0, 2},
        {VK_UP, VK_CONTROL, 0, 1},
    };
    for (const Step& s : rgstep) {
        Key(s.vk, s.vkMod);
        EXPECT_EQ(LbCurSel(hwnd), s.cur) << "vk " << s.vk << " mod " << s.vkMod;
        EXPECT_EQ(TopItem(hwnd), s.top) << "vk " << s.vk << " mod " << s.vkMod;
    }
    // Shift+Down then Shift+Up: one row again; a reversed pair grows upwards.
    LbSelectRow(hwnd, 5);
    gIn.commands.clear();
    Key(VK_DOWN, VK_SHIFT);
    EXPECT_EQ(Selection(hwnd), (std::vector<int>{5, 6}));
    Key(VK_UP, VK_SHIFT);
    EXPECT_EQ(Selection(hwnd), (std::vector<int>{5}));
    Key(VK_UP, VK_SHIFT);
    Key(VK_UP, VK_SHIFT);
    EXPECT_EQ(Selection(hwnd), (std::vector<int>{3, 4, 5}));
    Key(VK_DOWN, VK_SHIFT);
    EXPECT_EQ(Selection(hwnd), (std::vector<int>{4, 5}));
    EXPECT_EQ(CCode(1), 0);   // extension notifies only under word 5
    // Esc and Enter end dialogs.
    Key(VK_ESCAPE);
    Key(VK_RETURN);
    EXPECT_EQ(gIn.ids, (std::vector<int>{IDCANCEL, IDOK}));
    ::DestroyWindow(hwnd);
}

TEST_F(LbInputTest, OwnerTranslationKeyMapAndSwallowedKeys)
{
    HangGuard guard("translation");
    gIn.names = Numbered(30);
    fMainLoopPump = true;
    HWND hwnd = MakeList([](LbOptions* plo) { plo->w[7] = 1; });
    ASSERT_TRUE(hwnd);
    LbSelectRow(hwnd, 3);
    struct Case {
        WORD vk, vkMod;
        int32_t answer7, answer6;   // -1 the default answer
        int cur;                    // afterwards
        int cSelected;
        bool fToParent;             // the key went on to the parent as 2025
    } rgcase[] = {
        {VK_DOWN, 0, 0, -1, 3, 1, false},                   // 7 answered 0: swallowed
        {VK_DOWN, 0, -1, 1, 2, 1, false},                   // the owner turns Down into Up
        {'K', VK_CONTROL, -1, -1, 2, 1, true},              // untranslated, unbound: the parent's
        {'W', VK_CONTROL, -1, -1, 2, 1, true},              // bound to a command that is no list command
        {'Q', VK_CONTROL, -1, -1, 2, 30, false},            // the key map's Select All
        {VK_HOME, 0, -1, -1, 0, 1, false},
        {'A', VK_CONTROL, -1, -1, 0, 30, false},            // the table's Select All
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE("vk " + std::to_string(c.vk));
        gIn.keys.clear();
        gIn.hook = [&](LbNotify* pn) -> int32_t {
            if (pn->code == lbrKey)
                return c.answer7;
            if (pn->code == lbrTranslateKey)
                return c.answer6;
            return -1;
        };
        Key(c.vk, c.vkMod);
        EXPECT_EQ(LbCurSel(hwnd), c.cur);
        EXPECT_EQ(CLbSelected(hwnd), c.cSelected);
        EXPECT_EQ(!gIn.keys.empty(), c.fToParent);
        if (c.fToParent && !gIn.keys.empty()) {
            EXPECT_EQ(gIn.keys[0], kcCtrl | c.vk);
        }
    }
    ::DestroyWindow(hwnd);
}

// A: A1 (A1a), A2; B: B1; C.
void MakeTree()
{
    gIn.nodes = {{0, "A", {1, 3}}, {1, "A1", {2}}, {2, "A1a", {}}, {1, "A2", {}}, {0, "B", {5}}, {1, "B1", {}}, {0, "C", {}}};
    gIn.shown = {0, 4, 6};
}

std::vector<std::string> ShownTexts()
{
    std::vector<std::string> v;
    for (int n : gIn.shown)
        v.push_back(gIn.nodes[n].text);
    return v;
}

TEST_F(LbInputTest, OutlineAndCheckBoxKeys)
{
    HangGuard guard("outline keys");
    MakeTree();
    HWND hwnd = MakeList();
    ASSERT_TRUE(hwnd);
    LbSetOutline(hwnd, true, true);
    LbSelectRow(hwnd, 0);
    using V = std::vector<std::string>;
    struct Step {
        WORD vk;
        V shown;
        int rows;
    } rgstep[] = {
        {VK_SPACE, {"A", "A1", "A2", "B", "C"}, 5},
        {VK_RIGHT, {"A", "A1", "A2", "B", "C"}, 5},   // expanded already: nothing
        {VK_LEFT, {"A", "B", "C"}, 3},
        {VK_ADD, {"A", "A1", "A2", "B", "C"}, 5},
        {VK_SUBTRACT, {"A", "B", "C"}, 3},
        {VK_SUBTRACT, {"A", "B", "C"}, 3},
        {VK_RIGHT, {"A", "A1", "A2", "B", "C"}, 5},
    };
    for (const Step& s : rgstep) {
        Key(s.vk);
        EXPECT_EQ(ShownTexts(), s.shown) << "vk " << s.vk;
        EXPECT_EQ(CLbItems(hwnd), s.rows);
        EXPECT_EQ(LbCurSel(hwnd), 0);   // these keys never move the selection
    }
    // Expand Special on an expanded item expands every level.
    ::SendMessageW(hwnd, WM_COMMAND, cmdExpandSpecial, 0);
    EXPECT_EQ(ShownTexts(), (V{"A", "A1", "A1a", "A2", "B", "C"}));
    ::DestroyWindow(hwnd);

    // Check boxes: Space toggles; three-state cycles.
    gIn = InOwner{};
    gIn.names = Fruit();
    gIn.checks.assign(gIn.names.size(), 0);
    for (bool fTri : {false, true}) {
        SCOPED_TRACE(fTri ? "three-state" : "two-state");
        std::fill(gIn.checks.begin(), gIn.checks.end(), 0);
        hwnd = MakeList([&](LbOptions* plo) { plo->w[13] = 1, plo->w[15] = fTri; });
        ASSERT_TRUE(hwnd);
        LbSelectRow(hwnd, 2);
        std::vector<int> seen;
        for (int i = 0; i < 4; ++i) {
            Key(VK_SPACE);
            seen.push_back(gIn.checks[2]);
        }
        EXPECT_EQ(seen, fTri ? (std::vector<int>{1, 2, 0, 1}) : (std::vector<int>{1, 0, 1, 0}));
        EXPECT_EQ(LbCurSel(hwnd), 2);
        ::DestroyWindow(hwnd);
    }
}

// ---- Mouse ----

// Runs a mouse script from a second thread while this one dispatches.
void Mouse(const std::function<void()>& script) { ASSERT_TRUE(FRunInputScript(script)); }

void ClickScript(POINT pt, WORD vkMod = 0, bool fRight = false)
{
    if (vkMod)
        SendKeys({{vkMod, true}});
    SendMouseAt(0, pt.x, pt.y);
    ::Sleep(30);
    SendMouseAt(fRight ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN, pt.x, pt.y);
    ::Sleep(30);
    SendMouseAt(fRight ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP, pt.x, pt.y);
    ::Sleep(30);
    if (vkMod)
        SendKeys({{vkMod, false}});
    ::Sleep(::GetDoubleClickTime() + 100);   // no double click with the next one
}

TEST_F(LbInputTest, ClicksSelectByModifiersAndTheRightButtonKeepsASelection)
{
    HangGuard guard("clicks");
    gIn.names = Numbered(50);
    HWND hwnd = MakeList([](LbOptions* plo) { plo->w[7] = 1; });
    ASSERT_TRUE(hwnd);
    using V = std::vector<int>;
    struct Step {
        int row;
        WORD vkMod;
        bool fRight;
        V sel;
    } rgstep[] = {
        {2, 0, false, {2}},
        {4, VK_CONTROL, false, {2, 4}},
        {6, VK_SHIFT, false, {2, 3, 4, 5, 6}},
        {3, VK_CONTROL, false, {2, 4, 5, 6}},    // a selected row taken away
        {5, 0, true, {2, 4, 5, 6}},               // right click inside a multiple selection keeps it
        {1, 0, false, {1}},
        {8, 0, true, {8}},                        // with one selected a right click selects
    };
    for (const Step& s : rgstep) {
        if (s.vkMod) {
            // Under Wine the pointer's events carry the real keyboard's modifiers, so injected
            // Ctrl and Shift never reach a click: the press is posted with its flags instead.
            LPARAM lp = MAKELPARAM(60, s.row * DyLbRow(hwnd) + DyLbRow(hwnd) / 2);
            WPARAM mk = MK_LBUTTON | (s.vkMod == VK_CONTROL ? MK_CONTROL : MK_SHIFT);
            Mouse([&] {
                ::PostMessageW(hwnd, WM_LBUTTONDOWN, mk, lp);
                ::Sleep(30);
                ::PostMessageW(hwnd, WM_LBUTTONUP, 0, lp);
                ::Sleep(30);
            });
        } else
            Mouse([&] { ClickScript(PtRow(hwnd, s.row), 0, s.fRight); });
        EXPECT_EQ(Selection(hwnd), s.sel) << "row " << s.row << " mod " << s.vkMod;
    }
    // Double clicks: code 2 (left) and 6 (right).
    gIn.commands.clear();
    POINT pt = PtRow(hwnd, 3);
    Mouse([&] {
        SendMouseAt(0, pt.x, pt.y);
        for (int i = 0; i < 2; ++i) {
            SendMouseAt(MOUSEEVENTF_LEFTDOWN, pt.x, pt.y);
            SendMouseAt(MOUSEEVENTF_LEFTUP, pt.x, pt.y);
        }
        ::Sleep(600);
        for (int i = 0; i < 2; ++i) {
            SendMouseAt(MOUSEEVENTF_RIGHTDOWN, pt.x, pt.y);
            SendMouseAt(MOUSEEVENTF_RIGHTUP, pt.x, pt.y);
        }
        ::Sleep(100);
    });
    EXPECT_EQ(CCode(2), 1);
    EXPECT_EQ(CCode(6), 1);
    EXPECT_EQ(LbCurSel(hwnd), 3);
    // Without option word 2 double clicks only select.
    LbOptions lo;
    LbGetOptions(hwnd, &lo);
    lo.w[2] = 0;
    LbSetOptions(hwnd, &lo);
    gIn.commands.clear();
    pt = PtRow(hwnd, 5);
    Mouse([&] {
        ::Sleep(600);
        SendMouseAt(0, pt.x, pt.y);
        for (int i = 0; i < 2; ++i) {
            SendMouseAt(MOUSEEVENTF_LEFTDOWN, pt.x, pt.y);
            SendMouseAt(MOUSEEVENTF_LEFTUP, pt.x, pt.y);
        }
        ::Sleep(100);
    });
    EXPECT_EQ(LbCurSel(hwnd), 5);
    EXPECT_EQ(CCode(2), 0);
    ::DestroyWindow(hwnd);
}

// A list that reports no selection changes sends no WM_COMMAND for a click: code 0 would read
// as a button click or a menu command to its parent.
TEST_F(LbInputTest, ClickWithoutSelectionNoticesSendsNoCommand)
{
    HangGuard guard("quiet click");
    gIn.names = Numbered(20);
    HWND hwnd = MakeList([](LbOptions* plo) { plo->w[1] = plo->w[5] = 0; });
    ASSERT_TRUE(hwnd);
    LPARAM lp = MAKELPARAM(60, 3 * DyLbRow(hwnd) + DyLbRow(hwnd) / 2);
    gIn.commands.clear();
    Mouse([&] {
        ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, lp);
        ::Sleep(30);
        ::PostMessageW(hwnd, WM_LBUTTONUP, 0, lp);
        ::Sleep(30);
    });
    EXPECT_EQ(LbCurSel(hwnd), 3);
    EXPECT_EQ(CCode(0), 0);
    EXPECT_EQ(CCode(1), 0);
    ::DestroyWindow(hwnd);
}

// Double clicks on the blank space below the last row report nothing: the item that stays
// current was not double-clicked.
TEST_F(LbInputTest, DoubleClicksBelowTheRowsReportNothing)
{
    HangGuard guard("double click below");
    gIn.names = {"alpha", "beta", "gamma"};
    HWND hwnd = MakeList();
    ASSERT_TRUE(hwnd);
    LbSelectRow(hwnd, 1);
    auto dbl = [&](int row, bool fRight) {
        LPARAM lp = MAKELPARAM(60, row * DyLbRow(hwnd) + DyLbRow(hwnd) / 2);
        if (fRight)
            ::SendMessageW(hwnd, WM_RBUTTONDBLCLK, MK_RBUTTON, lp);
        else {
            ::PostMessageW(hwnd, WM_LBUTTONUP, 0, lp);   // ends the press loop
            ::SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, lp);
        }
        PumpMessages(20);
    };
    struct Case {
        int row;
        bool fRight;
        int code, cCodes;
    } rgcase[] = {{6, false, 2, 0}, {6, true, 6, 0}, {2, false, 2, 1}, {2, true, 6, 1}};
    for (const Case& c : rgcase) {
        SCOPED_TRACE("row " + std::to_string(c.row) + (c.fRight ? " right" : " left"));
        gIn.commands.clear();
        dbl(c.row, c.fRight);
        EXPECT_EQ(CCode(c.code), c.cCodes);
        EXPECT_EQ(LbCurSel(hwnd), c.row < 3 ? c.row : 1);
    }
    ::DestroyWindow(hwnd);
}

TEST_F(LbInputTest, PressLoopRestoresScrollsDragsAndReportsLive)
{
    HangGuard guard("press loop");
    gIn.names = Numbered(200);
    HWND hwnd = MakeList([](LbOptions* plo) { plo->w[5] = 1; });
    ASSERT_TRUE(hwnd);
    LbSelectRow(hwnd, 2);
    // Pressed on row 5, dragged over rows 6 and 7, released outside the list: row 2 again, unnotified.
    gIn.commands.clear();
    Mouse([&] {
        POINT pt = PtRow(hwnd, 5);
        SendMouseAt(0, pt.x, pt.y);
        SendMouseAt(MOUSEEVENTF_LEFTDOWN, pt.x, pt.y);
        ::Sleep(60);
        for (int r : {6, 7}) {
            POINT p = PtRow(hwnd, r);
            SendMouseAt(0, p.x, p.y);
            ::Sleep(60);
        }
        POINT out = PtRow(hwnd, 7, 400);
        SendMouseAt(0, out.x, out.y);
        ::Sleep(60);
        SendMouseAt(MOUSEEVENTF_LEFTUP, out.x, out.y);
        ::Sleep(50);
    });
    EXPECT_EQ(LbCurSel(hwnd), 2);
    EXPECT_GE(CCode(4096), 2);   // every change reported live under word 5
    EXPECT_EQ(CCode(1), 0);
    EXPECT_EQ(gIn.cBeginDrag, 1);   // leaving sideways asks once
    EXPECT_EQ(::GetCapture(), nullptr);

    // Held past the top: the timer scrolls, the owner is asked to drag once.
    ::SendMessageW(hwnd, LB_SETTOPINDEX, 100, 0);
    gIn.cBeginDrag = 0;
    gIn.commands.clear();
    Mouse([&] {
        POINT pt = PtRow(hwnd, 3);
        SendMouseAt(0, pt.x, pt.y);
        SendMouseAt(MOUSEEVENTF_LEFTDOWN, pt.x, pt.y);
        ::Sleep(60);
        POINT above = PtRow(hwnd, -6);   // more than three rows above
        SendMouseAt(0, above.x, above.y);
        ::Sleep(600);
        POINT back = PtRow(hwnd, 1);
        SendMouseAt(0, back.x, back.y);
        ::Sleep(60);
        SendMouseAt(MOUSEEVENTF_LEFTUP, back.x, back.y);
        ::Sleep(50);
    });
    EXPECT_EQ(gIn.cBeginDrag, 1);
    EXPECT_LT(TopItem(hwnd), 95);   // scrolled by timer ticks while the mouse stood still
    EXPECT_EQ(LbCurSel(hwnd), TopItem(hwnd) + 1);
    EXPECT_GE(CCode(4096), 1);

    // An owner that starts its drag ends the press: nothing is restored.
    gIn.answerBeginDrag = 1;
    gIn.cBeginDrag = 0;
    Mouse([&] {
        POINT pt = PtRow(hwnd, 4);
        SendMouseAt(0, pt.x, pt.y);
        SendMouseAt(MOUSEEVENTF_LEFTDOWN, pt.x, pt.y);
        ::Sleep(60);
        POINT out = PtRow(hwnd, 4, -40);
        SendMouseAt(0, out.x, out.y);
        ::Sleep(60);
        SendMouseAt(MOUSEEVENTF_LEFTUP, out.x, out.y);
    });
    EXPECT_EQ(gIn.cBeginDrag, 1);
    EXPECT_EQ(LbCurSel(hwnd), TopItem(hwnd) + 4);
    ::DestroyWindow(hwnd);
}

TEST_F(LbInputTest, ListDestroyedOrCaptureLostMidPress)
{
    HangGuard guard("destroyed mid-press");
    for (bool fDestroy : {true, false}) {
        SCOPED_TRACE(fDestroy ? "destroyed" : "capture lost");
        gIn = InOwner{};
        gIn.names = Numbered(100);
        HWND hwnd = MakeList([](LbOptions* plo) { plo->w[5] = 1; });
        ASSERT_TRUE(hwnd);
        // While the button is held, the owner's timer takes the list away (or the capture).
        static HWND hwndVictim;
        static bool fKill;
        hwndVictim = hwnd;
        fKill = fDestroy;
        UINT_PTR idt = ::SetTimer(nullptr, 0, 150, [](HWND, UINT, UINT_PTR id, DWORD) {
            ::KillTimer(nullptr, id);
            if (fKill)
                ::DestroyWindow(hwndVictim);
            else
                ::SetCapture(::GetParent(hwndVictim));
        });
        Mouse([&] {
            POINT pt = PtRow(hwnd, 2);
            SendMouseAt(0, pt.x, pt.y);
            SendMouseAt(MOUSEEVENTF_LEFTDOWN, pt.x, pt.y);
            ::Sleep(400);
            POINT p = PtRow(hwnd, 5);
            SendMouseAt(0, p.x, p.y);
            ::Sleep(60);
            SendMouseAt(MOUSEEVENTF_LEFTUP, p.x, p.y);
        });
        ::KillTimer(nullptr, idt);
        if (::GetCapture())
            ::ReleaseCapture();
        EXPECT_EQ(::IsWindow(hwnd) != 0, !fDestroy);
        if (!fDestroy) {
            EXPECT_EQ(LbCurSel(hwnd), 2);   // the press ended where the capture went
            ::DestroyWindow(hwnd);
        }
    }
}

TEST_F(LbInputTest, ExpanderClicksAndCheckBoxesOfTheSelection)
{
    HangGuard guard("expander and checks");
    MakeTree();
    HWND hwnd = MakeList();
    ASSERT_TRUE(hwnd);
    LbSetOutline(hwnd, true, true);
    ::UpdateWindow(hwnd);
    POINT ptGlyph = PtRow(hwnd, 0, 3);   // the level-0 glyph column
    Mouse([&] { ClickScript(ptGlyph); });
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"A", "A1", "A2", "B", "C"}));
    Mouse([&] { ClickScript(ptGlyph); });
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"A", "B", "C"}));
    Mouse([&] { ClickScript(PtRow(hwnd, 0, 100)); });   // on the text: no toggle
    EXPECT_EQ(CLbItems(hwnd), 3);
    ::DestroyWindow(hwnd);

    gIn = InOwner{};
    gIn.names = Fruit();
    gIn.checks.assign(gIn.names.size(), 0);
    gIn.checks[1] = 1, gIn.checks[3] = 2;
    hwnd = MakeList([](LbOptions* plo) { plo->w[7] = plo->w[13] = 1; });
    ASSERT_TRUE(hwnd);
    ::UpdateWindow(hwnd);
    Plex* ppl = HplNew(sizeof(int32_t), 4, false);
    for (int32_t i : {1, 2, 3})
        FAppendToPl(ppl, &i);
    LbSetSelection(hwnd, ppl);
    int dy = DyLbRow(hwnd);
    int xBox = 4 + dy / 4;   // inside the check box after the margin
    Mouse([&] { ClickScript(PtRow(hwnd, 2, xBox)); });
    EXPECT_EQ(std::vector<int>(gIn.checks.begin(), gIn.checks.begin() + 4), (std::vector<int>{0, 0, 1, 0}));   // each by its own state
    EXPECT_EQ(Selection(hwnd), (std::vector<int>{1, 2, 3}));
    Mouse([&] { ClickScript(PtRow(hwnd, 6, xBox)); });   // an unselected row: only it
    EXPECT_EQ(gIn.checks[6], 1);
    EXPECT_EQ(gIn.checks[2], 1);
    ::DestroyWindow(hwnd);
}

TEST_F(LbInputTest, DropOnItselfIsRefusedAndTheDropZoneScrolls)
{
    HangGuard guard("drag over");
    gIn.names = Numbered(100);
    HWND hwnd = MakeList();
    ASSERT_TRUE(hwnd);
    HWND hwndOther = MakeList();
    ASSERT_TRUE(hwndOther);
    LbSelectRow(hwnd, 3);
    ASSERT_FALSE(FLbBeginDrag(hwnd, POINT{10, 10}));   // records item 3 as the dragged one
    int dy = DyLbRow(hwnd);
    auto over = [&](HWND hwndSrc, HWND hwndTarget, int y) {
        DragRecord dr = {};
        dr.phase = dragOver, dr.hwndSource = hwndSrc, dr.hwndTarget = hwndTarget, dr.x = 50, dr.y = y;
        return LbDragOver(hwndTarget, &dr);
    };
    DragRecord enter = {dragEnter, 0, hwnd, hwnd, 0, 0, nullptr, 0};
    LbDragOver(hwnd, &enter);
    EXPECT_EQ(over(hwnd, hwnd, 3 * dy + 2), 0);    // onto itself
    EXPECT_EQ(LbDropTargetRow(hwnd), 3);
    EXPECT_EQ(over(hwnd, hwnd, 4 * dy + 2), 1);
    EXPECT_EQ(over(hwndOther, hwnd, 3 * dy + 2), 1);   // the same item number from another list
    // Resting in the bottom zone scrolls after half a second.
    int y = 10 * dy - 2;
    over(hwnd, hwnd, y);
    ::Sleep(550);
    over(hwnd, hwnd, y);
    EXPECT_GE(TopItem(hwnd), 1);
    DragRecord leave = {dragLeave, 0, hwnd, hwnd, 0, 0, nullptr, 0};
    EXPECT_EQ(LbDragOver(hwnd, &leave), 1);
    ::DestroyWindow(hwndOther);
    ::DestroyWindow(hwnd);
}

// ---- Filtering and prefix selection ----

std::vector<std::string> RowTexts(HWND hwnd)
{
    Plex* ppl = HplexLbRows(hwnd);
    std::vector<std::string> v;
    for (int i = 0; ppl && i < ppl->count; ++i)
        v.push_back(TextOf(*(int32_t*)ppl->At(i)));
    FreeHpl(ppl);
    return v;
}

bool FDimmedAll(HWND hwnd)
{
    int first, end;
    LbGetVisibleRange(hwnd, &first, &end);
    return first == 0 && end == CLbItems(hwnd) && LbCurSel(hwnd) == -1;
}

TEST_F(LbInputTest, FilterTextMayBeginWithALetterOfAnyScript)
{
    HangGuard guard("filters of any script");
    gIn.names = {"Apfel.txt", "Makefile", "Manual.txt", "\xc3\x9c" "bersicht.txt", "\xd0\x96\xd1\x83\xd1\x80\xd0\xbd\xd0\xb0\xd0\xbb.txt"};
    std::sort(gIn.names.begin(), gIn.names.end(), [](const std::string& a, const std::string& b) {
        return CompareNameSz(a.c_str(), b.c_str()) < 0;
    });
    HWND hwnd = MakeList();
    ASSERT_TRUE(hwnd);
    struct {
        const char* text;
        const char* cur;
    } cases[] = {{"\xc3\x9c" "b", "\xc3\x9c" "bersicht.txt"}, {"\xd0\x96\xd1\x83\xd1\x80", "\xd0\x96\xd1\x83\xd1\x80\xd0\xbd\xd0\xb0\xd0\xbb.txt"}, {"Ma", "Makefile"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(FLbFilterText(hwnd, "", 0));
        ASSERT_TRUE(FLbFilterText(hwnd, c.text, 0));
        ASSERT_GE(LbCurSel(hwnd), 0);
        EXPECT_EQ(TextOf(LbCurSel(hwnd)), c.cur);
        for (const std::string& row : RowTexts(hwnd))
            EXPECT_EQ(row.rfind(c.text, 0), 0u) << row;
    }
    // A text that begins with a mark or a symbol is no filter text: every row stays, none selected.
    ASSERT_TRUE(FLbFilterText(hwnd, "\xc2\xa7x", 0));
    EXPECT_TRUE(FDimmedAll(hwnd) || (RowTexts(hwnd).size() == 5u && LbCurSel(hwnd) == -1));
}

TEST_F(LbInputTest, FiltersByFragmentsOrPrefix)
{
    HangGuard guard("filters");
    gIn.names = {"FileOpen", "FileOpenRecent", "GetFileName", "OpenFile", "_OpenFileDialog", "openFileNow",
                 "Other", "file/path.cpp", "fileX", "filezilla"};
    std::sort(gIn.names.begin(), gIn.names.end(), [](const std::string& a, const std::string& b) {
        return CompareNameSz(a.c_str(), b.c_str()) < 0;
    });
    HWND hwnd = MakeList();
    ASSERT_TRUE(hwnd);
    using V = std::vector<std::string>;
    // Fragment filtering: prefix first, fewer fragments next, then by name.
    ASSERT_TRUE(FLbFilterText(hwnd, "fileop", 0));
    EXPECT_EQ(RowTexts(hwnd), (V{"FileOpen", "FileOpenRecent"}));
    ASSERT_TRUE(FLbFilterText(hwnd, "openfi", 0));
    EXPECT_EQ(RowTexts(hwnd), (V{"OpenFile", "_OpenFileDialog", "openFileNow"}));
    ASSERT_TRUE(FLbFilterText(hwnd, "file", 0));
    V rows = RowTexts(hwnd);
    ASSERT_GE(rows.size(), 7u);
    // The four that begin with "file" first (by name), then the fragment matches by fewer fragments.
    EXPECT_EQ(V(rows.begin(), rows.begin() + 6), (V{"file/path.cpp", "FileOpen", "FileOpenRecent", "fileX", "filezilla", "OpenFile"}));
    EXPECT_STREQ(TextOf(LbCurSel(hwnd)).c_str(), "file/path.cpp");   // prefix in the same case
    // The same rows again change nothing, the selection included; afresh, the case chooses.
    ASSERT_TRUE(FLbFilterText(hwnd, "File", 0));
    EXPECT_STREQ(TextOf(LbCurSel(hwnd)).c_str(), "file/path.cpp");
    ASSERT_TRUE(FLbFilterText(hwnd, "", 0));
    ASSERT_TRUE(FLbFilterText(hwnd, "File", 0));
    EXPECT_STREQ(TextOf(LbCurSel(hwnd)).c_str(), "FileOpen");
    EXPECT_EQ(RowTexts(hwnd), rows);
    // Prefix selection: a visible window, not a filter list.
    struct Prefix {
        const char* text;
        int cRows;           // -1: all rows dimmed, none selected
        const char* cur;
    } rgprefix[] = {
        {"file/", 1, "file/path.cpp"},
        {"fil*", -1, nullptr},   // a wildcard: prefix mode, and no name begins with "fil*"
        {"f", 5, "file/path.cpp"},
        {"o", 4, "OpenFile"},
        {"zzz", -1, nullptr},
        {"^fileo", 2, "FileOpen"},   // a caret toggles prefix mode
        {"x..", -1, nullptr},
    };
    for (const Prefix& p : rgprefix) {
        SCOPED_TRACE(p.text);
        ASSERT_TRUE(FLbFilterText(hwnd, p.text, 0));
        if (p.cRows < 0)
            EXPECT_TRUE(FDimmedAll(hwnd));
        else {
            EXPECT_EQ((int)RowTexts(hwnd).size(), p.cRows);
            EXPECT_STREQ(TextOf(LbCurSel(hwnd)).c_str(), p.cur);
        }
    }
    ASSERT_TRUE(FLbFilterText(hwnd, "", 0));
    EXPECT_EQ((int)RowTexts(hwnd).size(), (int)gIn.names.size());
    EXPECT_EQ(LbCurSel(hwnd), -1);
    // Fragment filtering switched off: typed text selects by prefix.
    LbSetFilterFragments(false);
    ASSERT_TRUE(FLbFilterText(hwnd, "openfi", 0));
    EXPECT_EQ((int)RowTexts(hwnd).size(), 3);   // OpenFile, _OpenFileDialog, openFileNow by prefix
    LbSetFilterFragments(true);
    ::DestroyWindow(hwnd);
}

// The editing preference reaches every list: off, typed text selects by prefix.
TEST_F(LbInputTest, FilterFragmentsPreferenceReachesTheLists)
{
    gIn.names = {"FileOpen", "Other"};
    HWND hwnd = MakeList();
    ASSERT_TRUE(hwnd);
    EditingOptions saved = EditOpts();
    for (int fOn : {0, 1}) {
        SCOPED_TRACE(fOn);
        XmlPtr p(XmlNode::Create("EditingPreferences"));
        p->FAddAttrInt("ListboxFilterFragments", fOn);
        ReadEditingPrefsXml(p.get());
        ASSERT_TRUE(FLbFilterText(hwnd, "FiOp", 0));
        // Fragments: "FileOpen" by its fragments; prefix: nothing begins with "FiOp".
        EXPECT_EQ(RowTexts(hwnd), fOn ? std::vector<std::string>{"FileOpen"} : gIn.names);
        EXPECT_EQ(LbCurSel(hwnd), fOn ? 0 : -1);
    }
    EditOpts() = saved;
    LbSetFilterFragments(true);
    ::DestroyWindow(hwnd);
}

TEST_F(LbInputTest, PrefixSelectionCaseRules)
{
    gIn.names = {"_Foo", "foo", "Foo", "FOO", "fooBar", "FooBar"};
    std::stable_sort(gIn.names.begin(), gIn.names.end(), [](const std::string& a, const std::string& b) {
        return CompareNameSz(a.c_str(), b.c_str()) < 0;
    });
    HWND hwnd = MakeList([](LbOptions* plo) { plo->w[20] = 1; });
    ASSERT_TRUE(hwnd);
    struct Case {
        const char* text;
        int flags;
        const char* cur;
        int cRows;
    } rgcase[] = {
        {"foo", 0, nullptr, 6},      // lower case: the first of the run
        {"FOO", 0, "FOO", 6},        // all capitals: exact text
        {"FooB", 0, "FooBar", 2},    // mixed case: same case
        {"fooB", 0, "fooBar", 2},
        {"_f", 0, "_Foo", 6},        // an underscore: kept, case ignored
        {"Foo", 1, "Foo", 4},        // flag 1: the run of equal texts only
        {"foo", 2, "foo", 6},        // flag 2: the case rules for any text
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(std::string(c.text) + " flags " + std::to_string(c.flags));
        ASSERT_TRUE(FLbFilterText(hwnd, c.text, c.flags));
        if (c.cur)
            EXPECT_STREQ(TextOf(LbCurSel(hwnd)).c_str(), c.cur);
        else
            EXPECT_EQ(LbCurSel(hwnd), LbItemFromPoint(hwnd, 20, 2));   // the first row of the run
        EXPECT_EQ((int)RowTexts(hwnd).size(), c.cRows);
    }
    ::DestroyWindow(hwnd);
}

TEST_F(LbInputTest, FilterHookAnswersAndAKeyInterruptsALongFilter)
{
    HangGuard guard("hook and interrupt");
    gIn.names = Numbered(100000);
    HWND hwnd = MakeList([](LbOptions* plo) { plo->w[19] = 1; });
    ASSERT_TRUE(hwnd);
    struct Case {
        int answer;
        bool fResult;
        int cRows;        // afterwards; -1 all dimmed
        bool fOwnerFilter;   // a later letter first tells the owner its filter ends
    } rgcase[] = {
        {0, false, 100000, false}, {1, true, -2, false}, {2, true, 100000, true}, {3, true, 100000, false},
        {4, true, 100000, false}, {5, true, -1, false}, {6, true, -2, false},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE("answer " + std::to_string(c.answer));
        ASSERT_TRUE(FLbFilterText(hwnd, "", 4));
        std::vector<std::string> texts;
        std::vector<intptr_t> flags;
        gIn.hook = [&](LbNotify* pn) -> int32_t {
            if (pn->code != lbrFilterText)
                return -1;
            texts.push_back((const char*)pn->w[0]);
            flags.push_back(pn->w[1]);
            return c.answer;
        };
        EXPECT_EQ(FLbFilterText(hwnd, "item00012", 4), c.fResult);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0], "item00012");
        EXPECT_EQ(flags[0], 1);
        int cRows = (int)RowTexts(hwnd).size();
        if (c.cRows == -1)
            EXPECT_TRUE(FDimmedAll(hwnd));
        else if (c.cRows == -2)
            EXPECT_EQ(cRows, 10);   // the prefix's run (item000120 .. 129) or the fragment filter
        else
            EXPECT_EQ(cRows, c.cRows);
        gIn.hook = [&](LbNotify* pn) -> int32_t {
            if (pn->code != lbrFilterText)
                return -1;
            texts.push_back((const char*)pn->w[0]);
            flags.push_back(pn->w[1]);
            return 1;
        };
        texts.clear(), flags.clear();
        FLbFilterText(hwnd, "item1", 4);
        // The hook, and before the letter's work the owner's filter is ended with an empty text.
        EXPECT_EQ(texts.size(), c.fOwnerFilter ? 2u : 1u);
        if (c.fOwnerFilter && texts.size() == 2) {
            EXPECT_EQ(texts[1], "");
            EXPECT_EQ(flags[1], 0);
        }
        gIn.hook = nullptr;
    }
    // A key arriving during a filter over every row ends it with 0; the rows stay as they were.
    LbOptions lo;
    LbGetOptions(hwnd, &lo);
    lo.w[19] = 0;
    LbSetOptions(hwnd, &lo);
    ASSERT_TRUE(FLbFilterText(hwnd, "item0001", 4));
    std::vector<std::string> before = RowTexts(hwnd);
    ASSERT_EQ(before.size(), 100u);
    ::PostMessageW(hwnd, WM_KEYDOWN, 'X', 0);
    EXPECT_FALSE(FLbFilterText(hwnd, "item09", 0));
    EXPECT_EQ(RowTexts(hwnd), before);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    ClearInterrupt();
    // Uninterrupted (flag 4), the same filter runs to its end.
    ::PostMessageW(hwnd, WM_KEYDOWN, 'X', 0);
    EXPECT_TRUE(FLbFilterText(hwnd, "item09", 4));
    EXPECT_EQ(RowTexts(hwnd).size(), 10000u);
    while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    ClearInterrupt();
    ::DestroyWindow(hwnd);
}

// A key arriving while typed text selects by prefix ends the work with 0, and the rows shown
// before (a filter list, or a prefix's visible window) stay as they were.
TEST_F(LbInputTest, AnInterruptedPrefixSelectionKeepsTheRows)
{
    HangGuard guard("prefix interrupt");
    gIn.names = Numbered(1000);
    for (bool fPrefixMode : {false, true}) {
        SCOPED_TRACE(fPrefixMode ? "prefix window" : "filter list");
        HWND hwnd = MakeList([&](LbOptions* plo) { plo->w[20] = fPrefixMode; });
        ASSERT_TRUE(hwnd);
        ASSERT_TRUE(FLbFilterText(hwnd, "item0001", 4));
        std::vector<std::string> before = RowTexts(hwnd);
        ASSERT_EQ(before.size(), 100u);
        for (const char* text : {"i", "item00050"}) {
            SCOPED_TRACE(text);
            ::PostMessageW(hwnd, WM_KEYDOWN, 'X', 0);
            EXPECT_FALSE(FLbFilterText(hwnd, text, fPrefixMode ? 1 : 0));
            EXPECT_EQ(RowTexts(hwnd), before);
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
            }
            ClearInterrupt();
        }
        ::DestroyWindow(hwnd);
    }
}

// ---- Giving way in every phase of a filter ----

// The interrupt check's stand-in: the check numbered checkAt (from 1) reports input pending;
// every check notes how many row texts the owner had been asked for by then.
struct CheckSeam {
    int checkAt = 0;
    int cChecks = 0;
    int cReads = 0;
    std::vector<int> readsAtCheck;
} gSeam;

bool FSeamCheck()
{
    gSeam.readsAtCheck.push_back(gSeam.cReads);
    return ++gSeam.cChecks == gSeam.checkAt;
}

// Arms the seam for one filter call (0: no check reports input).
void ArmSeam(int checkAt)
{
    gSeam.checkAt = checkAt;
    gSeam.cChecks = 0;
    gSeam.readsAtCheck.clear();
    SetInterruptCheckForTest(FSeamCheck);
}

void DisarmSeam()
{
    SetInterruptCheckForTest(nullptr);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    ClearInterrupt();
}

// Counts the owner's text answers, and posts a key when asked for item itemPostKey.
int itemPostKey = -1;
void CountReads()
{
    gIn.hook = [](LbNotify* pn) -> int32_t {
        if (pn->code == lbrText) {
            ++gSeam.cReads;
            if ((int)pn->item == itemPostKey)
                ::PostMessageW(pn->hwnd, WM_KEYDOWN, 'X', 0);
        }
        return -1;
    };
}

// What a user sees of a list: the item of every row, the selected rows, the current item and
// the visible item window.
struct LbView {
    std::vector<int> rows, sel;
    int cur = -1, first = 0, end = 0;
    bool operator==(const LbView&) const = default;
};

std::vector<int> VectorOf(Plex* ppl)
{
    std::vector<int> v;
    for (int i = 0; ppl && i < ppl->count; ++i)
        v.push_back(*(int32_t*)ppl->At(i));
    FreeHpl(ppl);
    return v;
}

LbView ViewOf(HWND hwnd)
{
    LbView v;
    v.rows = VectorOf(HplexLbRows(hwnd));
    v.sel = VectorOf(HplexLbSelection(hwnd));
    v.cur = LbCurSel(hwnd);
    LbGetVisibleRange(hwnd, &v.first, &v.end);
    return v;
}

void ExpectSameView(const LbView& a, const LbView& b)
{
    EXPECT_EQ(a.rows.size(), b.rows.size());
    EXPECT_TRUE(a.rows == b.rows);
    EXPECT_EQ(a.sel, b.sel);
    EXPECT_EQ(a.cur, b.cur);
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.end, b.end);
}

// Names of one to three words in mixed letter cases, some with underscores or digits, in the
// lists' name order; the same every run.
std::vector<std::string> MixedNames(int c, uint32_t seed)
{
    static const char* const rgword[] = {"item", "Item", "ITEM", "file", "File", "open", "Open", "get", "Get",
                                         "set", "name", "Name", "path", "list", "List", "it", "fi"};
    std::mt19937 rng(seed);
    std::vector<std::string> v;
    for (int i = 0; i < c; ++i) {
        std::string s = rng() % 8 == 0 ? "_" : "";
        for (int w = 0, cw = 1 + (int)(rng() % 3); w < cw; ++w) {
            if (w && rng() % 4 == 0)
                s += "_";
            s += rgword[rng() % std::size(rgword)];
        }
        if (rng() % 3 == 0)
            s += std::to_string(rng() % 100);
        v.push_back(s);
    }
    std::stable_sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
        return CompareNameSz(a.c_str(), b.c_str()) < 0;
    });
    return v;
}

bool FContainsNoCase(const std::string& s, const char* sz)
{
    for (size_t i = 0; i + strlen(sz) <= s.size(); ++i)
        if (_strnicmp(s.c_str() + i, sz, strlen(sz)) == 0)
            return true;
    return false;
}

// A plain model of the rows typed text leaves in a list of names (fragment filtering on, no
// hook, no prefix option): the items in row order; every item when all rows stay (shown, or
// dimmed for no match).
std::vector<int> ModelRows(const std::vector<std::string>& names, std::string text)
{
    std::vector<int> all(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        all[i] = (int)i;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    bool fPrefix = false;
    if (!text.empty() && (text[0] == ' ' || text[0] == '^'))
        fPrefix = true, text.erase(0, 1);
    if (text.find_first_of("*?/\\") != std::string::npos || text.find("..") != std::string::npos)
        fPrefix = true;
    if (text.empty() || !(isalnum((unsigned char)text[0]) || text[0] == '_'))
        return all;
    auto psetTyped = std::make_unique<SyllableSet>();
    auto psetItem = std::make_unique<SyllableSet>();
    std::vector<int> rows;
    if (!fPrefix && text.size() > 1 && SplitIntoSyllables(text.c_str(), psetTyped.get()) > 0) {
        char szFirst[256];
        GetSyllable(psetTyped.get(), 0, szFirst);
        std::vector<std::pair<int, int>> kept;   // {score, item}
        for (int i = 0; i < (int)names.size(); ++i) {
            if (!FContainsNoCase(names[i], szFirst))
                continue;
            int score = 0;
            if (ComparePrefixName(text.c_str(), names[i].c_str()) != 0) {
                int c = SplitIntoSyllables(names[i].c_str(), psetItem.get());
                if (!FMatchSyllables(psetTyped.get(), psetItem.get()))
                    continue;
                score = 1 | (std::min(c, 31) << 1);
            }
            kept.push_back({score, i});
        }
        std::stable_sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first)
                return a.first < b.first;
            return CompareNameSz(names[a.second].c_str(), names[b.second].c_str()) < 0;
        });
        for (const auto& k : kept)
            rows.push_back(k.second);
    } else if (text.find_first_not_of('_') != std::string::npos) {
        for (int i = 0; i < (int)names.size(); ++i)
            if (ComparePrefixName(text.c_str(), names[i].c_str()) == 0)
                rows.push_back(i);
    }
    return rows.empty() ? all : rows;
}

// A filter over many rows gives way at every check for input, in every phase of its work
// (reading, sorting, copying, installing): it answers 0 with the rows as they were, and filtering
// again then gives exactly what one uninterrupted filter gives.
TEST_F(LbInputTest, AFilterGivesWayAtEveryCheckAndThenEndsAsAnUninterruptedOne)
{
    HangGuard guard("filter interrupted at each check");
    gIn.names = MixedNames(16000, 7);
    const char* szText = "item";
    HWND hwnd = MakeList();
    ASSERT_TRUE(hwnd);
    CountReads();
    // The uninterrupted result: the model's rows; and where the checks fall.
    ASSERT_TRUE(FLbFilterText(hwnd, "open", 4));
    gSeam.cReads = 0;
    ArmSeam(0);
    ASSERT_TRUE(FLbFilterText(hwnd, szText, 0));
    std::vector<int> readsAtCheck = gSeam.readsAtCheck;
    DisarmSeam();
    LbView done = ViewOf(hwnd);
    std::vector<int> model = ModelRows(gIn.names, szText);
    ASSERT_GT(model.size(), 4000u);   // several sort runs and merge passes
    EXPECT_TRUE(done.rows == model);
    ASSERT_GE(done.cur, 0);
    // The checks: the last one while rows are read, every one after the reading, and none at all.
    int cChecks = (int)readsAtCheck.size(), cRowsRead = readsAtCheck.empty() ? 0 : readsAtCheck.back();
    std::vector<int> rgcheckAt = {1};
    int cAfterReading = 0;
    for (int i = 0; i < cChecks; ++i) {
        if (readsAtCheck[i] >= cRowsRead)
            rgcheckAt.push_back(i + 1), ++cAfterReading;
        else if (i + 1 < cChecks && readsAtCheck[i + 1] >= cRowsRead)
            rgcheckAt.push_back(i + 1);
    }
    EXPECT_GE(cAfterReading, 3);   // the sort, the copy and the install each give way
    rgcheckAt.push_back(cChecks + 1);
    // From another filter's rows, and from these rows with the selection moved on.
    for (bool fSameRows : {false, true}) {
        for (int checkAt : rgcheckAt) {
            SCOPED_TRACE(std::string(fSameRows ? "same rows" : "other rows") + ", input at check "
                         + std::to_string(checkAt) + " of " + std::to_string(cChecks));
            ASSERT_TRUE(FLbFilterText(hwnd, "", 4));
            ASSERT_TRUE(FLbFilterText(hwnd, fSameRows ? szText : "open", 4));
            if (fSameRows)
                LbSelectRow(hwnd, done.rows[3]);
            LbView before = ViewOf(hwnd);
            ArmSeam(checkAt);
            bool fDone = FLbFilterText(hwnd, szText, 0);
            DisarmSeam();
            EXPECT_EQ(fDone, checkAt > cChecks);
            if (!fDone)
                ExpectSameView(ViewOf(hwnd), before);
            ASSERT_TRUE(FLbFilterText(hwnd, szText, 0));
            ExpectSameView(ViewOf(hwnd), fSameRows ? before : done);
        }
    }
    // A real key that arrives as the last row is read: the filter gives way before its sort.
    ASSERT_TRUE(FLbFilterText(hwnd, "open", 4));
    LbView before = ViewOf(hwnd);
    itemPostKey = (int)gIn.names.size() - 1;
    EXPECT_FALSE(FLbFilterText(hwnd, szText, 0));
    itemPostKey = -1;
    DisarmSeam();
    ExpectSameView(ViewOf(hwnd), before);
    ASSERT_TRUE(FLbFilterText(hwnd, szText, 0));
    ExpectSameView(ViewOf(hwnd), done);
    gIn.hook = nullptr;
    ::DestroyWindow(hwnd);
}

// Random typing and erasing, each key's filter interrupted now and then at a random check: an
// interrupted filter leaves the list as it was; filtering again gives the model's rows, and the
// rows and selection of a list that was never interrupted.
TEST_F(LbInputTest, RandomTypingWithInterruptionsMatchesAPlainModel)
{
    HangGuard guard("random filter texts");
    gIn.names = MixedNames(2500, 11);
    HWND hwnd = MakeList();
    HWND hwndRef = MakeList();
    ASSERT_TRUE(hwnd && hwndRef);
    CountReads();
    std::mt19937 rng(5);
    const char rgch[] = "itemfilopnsagIFOGN_ 1^/";
    std::string text;
    int cInterrupted = 0;
    for (int step = 0; step < 160; ++step) {
        if (!text.empty() && rng() % 3 == 0)
            text.pop_back();
        else if (text.size() < 8)
            text += rgch[rng() % (sizeof rgch - 1)];
        SCOPED_TRACE("step " + std::to_string(step) + ": \"" + text + "\"");
        ASSERT_TRUE(FLbFilterText(hwndRef, text.c_str(), 4));
        LbView before = ViewOf(hwnd);
        ArmSeam(rng() % 2 ? 1 + (int)(rng() % 20) : 0);
        bool fDone = FLbFilterText(hwnd, text.c_str(), 0);
        DisarmSeam();
        if (!fDone) {
            ++cInterrupted;
            ExpectSameView(ViewOf(hwnd), before);
            ASSERT_TRUE(FLbFilterText(hwnd, text.c_str(), 0));
        }
        LbView view = ViewOf(hwnd);
        EXPECT_TRUE(view.rows == ModelRows(gIn.names, text));
        ExpectSameView(view, ViewOf(hwndRef));
        if (HasFailure())
            break;
    }
    EXPECT_GT(cInterrupted, 20);
    gIn.hook = nullptr;
    ::DestroyWindow(hwnd);
    ::DestroyWindow(hwndRef);
}

// The owner's rows change between filters (to none, one, all equal, names of equal score, names
// starting outside ASCII), each filter interrupted now and then at a random check: an interrupted
// filter leaves the list as it was, and filtering again gives the model's rows of the new names.
TEST_F(LbInputTest, RowsChangingBetweenInterruptedFiltersMatchAPlainModel)
{
    HangGuard guard("rows change between filters");
    HWND hwnd = MakeList();
    ASSERT_TRUE(hwnd);
    CountReads();
    std::mt19937 rng(17);
    auto newNames = [&]() -> std::vector<std::string> {
        switch (rng() % 6) {
        case 0: return {};
        case 1: return {"item"};
        case 2: return std::vector<std::string>(1500 + rng() % 1500, "FileOpen");
        case 3: {
            // The same score and the same name order under different cases.
            std::vector<std::string> v;
            for (int i = 0; i < 3000; ++i)
                v.push_back(i % 2 ? "openFile" : "OpenFile");
            return v;
        }
        case 4: {
            std::vector<std::string> v = MixedNames(2000, rng());
            for (size_t i = 0; i < v.size(); i += 3)
                v[i] = (i % 2 ? "\xc3\x9c" : "\xf0\x9f\x98\x80") + v[i];   // U+00DC, U+1F600
            std::stable_sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
                return CompareNameSz(a.c_str(), b.c_str()) < 0;
            });
            return v;
        }
        default: return MixedNames(1 + rng() % 6000, rng());
        }
    };
    const char rgch[] = "itemfilopnsagIFOGN_ 1^/";
    std::string text;
    int cInterrupted = 0;
    for (int step = 0; step < 120; ++step) {
        if (step % 6 == 0) {
            gIn.names = newNames();
            LbReload(hwnd);
        }
        if (!text.empty() && rng() % 3 == 0)
            text.pop_back();
        else if (text.size() < 8)
            text += rgch[rng() % (sizeof rgch - 1)];
        SCOPED_TRACE("step " + std::to_string(step) + ", " + std::to_string(gIn.names.size()) + " rows: \"" + text + "\"");
        LbView before = ViewOf(hwnd);
        ArmSeam(rng() % 2 ? 1 + (int)(rng() % 30) : 0);
        bool fDone = FLbFilterText(hwnd, text.c_str(), 0);
        DisarmSeam();
        if (!fDone) {
            ++cInterrupted;
            ExpectSameView(ViewOf(hwnd), before);
            ASSERT_TRUE(FLbFilterText(hwnd, text.c_str(), 0));
        }
        LbView view = ViewOf(hwnd);
        EXPECT_TRUE(view.rows == ModelRows(gIn.names, text));
        for (int item : view.sel)
            EXPECT_LT(item, (int)gIn.names.size());
        if (HasFailure())
            break;
    }
    EXPECT_GT(cInterrupted, 10);
    gIn.hook = nullptr;
    ::DestroyWindow(hwnd);
}

// The list destroyed from inside the check for input, at every check of a filter: the call answers
// false and nothing of the list is touched after (the hold keeps its record until the call ends).
HWND hwndDestroyAtCheck;
int checkDestroyAt, cChecksDestroy;
bool FDestroyAtCheck()
{
    if (++cChecksDestroy == checkDestroyAt && ::IsWindow(hwndDestroyAtCheck))
        ::DestroyWindow(hwndDestroyAtCheck);
    return false;
}

TEST_F(LbInputTest, AListDestroyedInsideTheCheckEndsTheFilter)
{
    HangGuard guard("list destroyed in a check");
    gIn.names = MixedNames(2500, 23);
    for (const char* text : {"item", "^item", "it/em"}) {
        for (checkDestroyAt = 1;; ++checkDestroyAt) {
            SCOPED_TRACE(std::string(text) + ", destroyed at check " + std::to_string(checkDestroyAt));
            HWND hwnd = MakeList();
            ASSERT_TRUE(hwnd);
            ASSERT_TRUE(FLbFilterText(hwnd, "open", 4));
            hwndDestroyAtCheck = hwnd;
            cChecksDestroy = 0;
            SetInterruptCheckForTest(FDestroyAtCheck);
            bool fDone = FLbFilterText(hwnd, text, 0);
            SetInterruptCheckForTest(nullptr);
            bool fDestroyed = !::IsWindow(hwnd);
            EXPECT_EQ(fDone, !fDestroyed);
            if (!fDestroyed) {
                ::DestroyWindow(hwnd);
                break;
            }
            ASSERT_LT(checkDestroyAt, 400);
        }
    }
}

// The heap failing at every allocation of a filter in turn: the call ends, the rows shown are the
// model's or every row, and none names an item past the end.
TEST_F(LbInputTest, AFilterUnderAllocationFailureAtEachStepKeepsTheListWhole)
{
    HangGuard guard("filter under allocation failure");
    gIn.names = MixedNames(3000, 29);
    HWND hwnd = MakeList();
    ASSERT_TRUE(hwnd);
    std::vector<int> all(gIn.names.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = (int)i;
    for (const char* text : {"item", "ITem_fi", "i"}) {
        std::vector<int> model = ModelRows(gIn.names, text);
        for (int nSucceed = 0; nSucceed < 30; ++nSucceed) {
            SCOPED_TRACE(std::string(text) + ", failing after " + std::to_string(nSucceed));
            ASSERT_TRUE(FLbFilterText(hwnd, "open", 4));
            SetHeapFailCountdown(nSucceed, 1000000);
            FLbFilterText(hwnd, text, 4);
            SetHeapFailCountdown(0, 0);
            FHeapReserve();
            ErcClear();
            LbView view = ViewOf(hwnd);
            EXPECT_TRUE(view.rows == model || view.rows == all || view.rows.empty());
            for (int item : view.sel)
                EXPECT_LT(item, (int)gIn.names.size());
            ASSERT_TRUE(FLbFilterText(hwnd, text, 4));
            EXPECT_TRUE(ViewOf(hwnd).rows == model);
            if (HasFailure())
                break;
        }
    }
    ::DestroyWindow(hwnd);
}

// No rows, and an owner whose answers are out of all proportion: every key, click, filter and
// list command leaves an empty list empty, and expansion counts stay within what rows can number.
TEST_F(LbInputTest, EmptyListsAndOutsizedAnswers)
{
    HangGuard guard("empty lists");
    HWND hwnd = MakeList([](LbOptions* plo) { plo->w[7] = plo->w[13] = 1; });
    ASSERT_TRUE(hwnd);
    for (WORD vk : {(WORD)VK_DOWN, (WORD)VK_END, (WORD)VK_NEXT, (WORD)VK_SPACE, (WORD)'A'})
        Key(vk);
    Key(VK_DOWN, VK_SHIFT);
    Mouse([&] { ClickScript(PtRow(hwnd, 2)); });
    EXPECT_TRUE(FLbFilterText(hwnd, "abc", 0));
    EXPECT_TRUE(FLbFilterText(hwnd, "a", 0));
    for (int32_t cmd : {cmdSelectAll, cmdCopyList, cmdExpand, cmdCollapse, cmdExpandSpecial})
        ::SendMessageW(hwnd, WM_COMMAND, cmd, 0);
    EXPECT_EQ(LbCurSel(hwnd), -1);
    EXPECT_EQ(CLbSelected(hwnd), 0);
    EXPECT_EQ(CLbItems(hwnd), 0);
    ::DestroyWindow(hwnd);

    // An expansion answering two thousand million rows.
    gIn.names = {"a", "b"};
    hwnd = MakeList();
    ASSERT_TRUE(hwnd);
    LbSetOutline(hwnd, true, false);
    gIn.hook = [](LbNotify* pn) -> int32_t {
        if (pn->code == lbrExpand)
            return 0x7FFFFFF0;
        if (pn->code == lbrExpandState)
            return 2;
        return -1;
    };
    LbExpand(hwnd, 0, false);
    EXPECT_GT(CLbItems(hwnd), 2);
    EXPECT_LE(CLbItems(hwnd), 0x3FFFFFFF);
    Key(VK_END);
    EXPECT_EQ(LbCurSel(hwnd), CLbItems(hwnd) - 1);
    gIn.hook = nullptr;
    ::DestroyWindow(hwnd);
}

// ---- Search List and Copy List ----

void SetEdit(DlgRunState* prs, const char* sz)
{
    HWND h = HwndOfDlgKey(prs, 100);
    ::SetWindowTextA(h, sz);
    ::SendMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(h), EN_CHANGE), (LPARAM)h);
}

std::vector<std::string> gAlerts;

TEST_F(LbInputTest, SearchListAsksWrapsAndContinuesInAnotherList)
{
    HangGuard guard("search list");
    gIn.names = Fruit();
    HWND hwnd = MakeList();
    ASSERT_TRUE(hwnd);
    HWND hwnd2 = MakeList();
    ASSERT_TRUE(hwnd2);
    memset(ListSearchPattern, 0, sizeof ListSearchPattern);
    LbSetSearchEngine(rexPcre);
    Unsuppressed un;
    gAlerts.clear();
    SetAlertAnswerForTest([](const char* sz, int, int) {
        gAlerts.push_back(sz);
        return IDOK;
    });
    bool fOkWhenEmpty = true, fOkWithText = false;
    // Search Forward with no string yet asks; OK is enabled only with text.
    RunWithDlgSteps({[&](DlgRunState* prs) { fOkWhenEmpty = ::IsWindowEnabled(HwndOfDlgKey(prs, dlgKeyOk)) != 0; },
                     [&](DlgRunState* prs) { SetEdit(prs, "rr"); },
                     [&](DlgRunState* prs) {
                         fOkWithText = ::IsWindowEnabled(HwndOfDlgKey(prs, dlgKeyOk)) != 0;
                         PressDlgKey(prs, dlgKeyOk);
                     }},
                    [&] {
                        ::SendMessageW(hwnd, WM_COMMAND, cmdSearchForward, 0);
                        return 0;
                    });
    EXPECT_FALSE(fOkWhenEmpty);
    EXPECT_TRUE(fOkWithText);
    EXPECT_STREQ(ListSearchPattern, "rr");
    EXPECT_STREQ(TextOf(LbCurSel(hwnd)).c_str(), "blackberry");
    // Forward again: the next match, then wrapping; no dialog.
    ::SendMessageW(hwnd, WM_COMMAND, cmdSearchForward, 0);
    EXPECT_STREQ(TextOf(LbCurSel(hwnd)).c_str(), "blueberry");
    ::SendMessageW(hwnd, WM_COMMAND, cmdSearchForward, 0);
    EXPECT_STREQ(TextOf(LbCurSel(hwnd)).c_str(), "cherry");
    ::SendMessageW(hwnd, WM_COMMAND, cmdSearchForward, 0);
    EXPECT_STREQ(TextOf(LbCurSel(hwnd)).c_str(), "blackberry");
    // The string is kept for another list.
    LbSelectRow(hwnd2, 4);
    ::SendMessageW(hwnd2, WM_COMMAND, cmdSearchForward, 0);
    EXPECT_STREQ(TextOf(LbCurSel(hwnd2)).c_str(), "blueberry");
    EXPECT_TRUE(gAlerts.empty());
    // Not found.
    RunWithDlgSteps({[&](DlgRunState* prs) { SetEdit(prs, "kiwi"); }, [&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                    [&] {
                        ::SendMessageW(hwnd, WM_COMMAND, cmdSearchList, 0);
                        return 0;
                    });
    ASSERT_EQ(gAlerts.size(), 1u);
    EXPECT_EQ(gAlerts[0], "Not found in list: \"kiwi\"");
    // A bad expression: the pending error alert, the list unchanged.
    int cur = LbCurSel(hwnd);
    gAlerts.clear();
    RunWithDlgSteps({[&](DlgRunState* prs) {
                         SetEdit(prs, "(ab");
                         // The settings live as long as the process: checked whatever it was.
                         HWND hwndRegex = ::GetDlgItem(prs->hwnd, idDlgItemFirst + 6);
                         if (::SendMessageW(hwndRegex, BM_GETCHECK, 0, 0) != BST_CHECKED)
                             ::SendMessageW(hwndRegex, BM_CLICK, 0, 0);
                     },
                     [&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                    [&] {
                        ::SendMessageW(hwnd, WM_COMMAND, cmdSearchList, 0);
                        return 0;
                    });
    EXPECT_EQ(gAlerts.size(), 1u);
    if (!gAlerts.empty()) {
        EXPECT_NE(gAlerts[0].find("rror"), std::string::npos) << gAlerts[0];
    }
    EXPECT_EQ(LbCurSel(hwnd), cur);
    ErcClear();
    // Cancel changes nothing.
    RunWithDlgSteps({[&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }}, [&] {
        ::SendMessageW(hwnd, WM_COMMAND, cmdSearchList, 0);
        return 0;
    });
    EXPECT_EQ(LbCurSel(hwnd), cur);
    SetAlertAnswerForTest(nullptr);
    LbSetSearchEngine(rexOwn);
    ::DestroyWindow(hwnd2);
    ::DestroyWindow(hwnd);
}

// Search Forward from the last row wraps to the first match, also when the last row matches.
TEST_F(LbInputTest, SearchForwardFromTheLastRowWraps)
{
    HangGuard guard("search wraps");
    gIn.names = {"apple", "banana", "grape"};
    HWND hwnd = MakeList();
    ASSERT_TRUE(hwnd);
    Unsuppressed un;
    gAlerts.clear();
    SetAlertAnswerForTest([](const char* sz, int, int) {
        gAlerts.push_back(sz);
        return IDOK;
    });
    RunWithDlgSteps({[&](DlgRunState* prs) { SetEdit(prs, "ap"); }, [&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                    [&] {
                        ::SendMessageW(hwnd, WM_COMMAND, cmdSearchList, 0);
                        return 0;
                    });
    ASSERT_STREQ(ListSearchPattern, "ap");
    for (int step = 0; step < 3; ++step) {
        LbSelectRow(hwnd, step == 1 ? 0 : 2);
        ::SendMessageW(hwnd, WM_COMMAND, cmdSearchForward, 0);
        EXPECT_EQ(LbCurSel(hwnd), step == 1 ? 2 : 0) << "step " << step;
    }
    EXPECT_TRUE(gAlerts.empty());
    SetAlertAnswerForTest(nullptr);
    ::DestroyWindow(hwnd);
}

std::string ClipboardText()
{
    char sz[200000];
    int cb = CbGetClipboardText(sz, (int)sizeof sz - 1);
    return std::string(sz, cb);
}

TEST_F(LbInputTest, CopyListAsksAboveFiveHundredAndKeepsLevels)
{
    HangGuard guard("copy list");
    Unsuppressed un;
    int cAsked = 0;
    static int* pcAsked;
    static int answer;
    pcAsked = &cAsked;
    SetAlertAnswerForTest([](const char* sz, int, int) {
        ++*pcAsked;
        gAlerts.push_back(sz);
        return answer;
    });
    for (int c : {500, 501}) {
        SCOPED_TRACE(c);
        gIn = InOwner{};
        gIn.names = Numbered(c);
        HWND hwnd = MakeList();
        ASSERT_TRUE(hwnd);
        FSetClipboardText(hwndOwner, "before", 6, true);
        cAsked = 0;
        gAlerts.clear();
        answer = IDNO;
        ::SendMessageW(hwnd, WM_COMMAND, cmdCopyList, 0);
        EXPECT_EQ(cAsked, c > 500 ? 1 : 0);
        if (c > 500) {
            EXPECT_EQ(gAlerts[0], "OK to copy all 501 items?");
            EXPECT_EQ(ClipboardText(), "before");
            answer = IDYES;
            ::SendMessageW(hwnd, WM_COMMAND, cmdCopyList, 0);
        }
        std::string s = ClipboardText();
        EXPECT_EQ(s.substr(0, 22), "item000000\r\nitem000001");
        EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), c);
        ::DestroyWindow(hwnd);
    }
    // Levels as tabs; the selected items in item order through the dialog.
    gIn = InOwner{};
    MakeTree();
    HWND hwnd = MakeList([](LbOptions* plo) { plo->w[7] = 1; });
    ASSERT_TRUE(hwnd);
    LbSetOutline(hwnd, true, true);
    LbExpand(hwnd, 0, true);
    ::SendMessageW(hwnd, WM_COMMAND, cmdCopyList, 0);
    EXPECT_EQ(ClipboardText(), "A\r\n\tA1\r\n\t\tA1a\r\n\tA2\r\nB\r\nC\r\n");
    Plex* ppl = HplNew(sizeof(int32_t), 4, false);
    for (int32_t i : {3, 1})
        FAppendToPl(ppl, &i);
    LbSetSelection(hwnd, ppl);
    // Two selected: the dialog's default is the selected items.
    RunWithDlgSteps({[&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                    [&] {
                        ::SendMessageW(hwnd, WM_COMMAND, cmdCopyList, 0);
                        return 0;
                    });
    EXPECT_EQ(ClipboardText(), "\tA1\r\n\tA2\r\n");
    // The list destroyed while its text is built: the clipboard keeps what it had.
    FSetClipboardText(hwndOwner, "kept", 4, true);
    LbClearSelection(hwnd);
    int cTexts = 0;
    gIn.hook = [&](LbNotify* pn) -> int32_t {
        if (pn->code == lbrText && ++cTexts == 3) {
            ::DestroyWindow(pn->hwnd);
            return 0;
        }
        return -1;
    };
    ::SendMessageW(hwnd, WM_COMMAND, cmdCopyList, 0);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(ClipboardText(), "kept");
    gIn.hook = nullptr;
    SetAlertAnswerForTest(nullptr);
}

// An owner that answers a longer length than the text it wrote (the rest NUL bytes): the rows
// after it still reach the clipboard.
TEST_F(LbInputTest, CopyListKeepsTheRowsAfterATextWithNulBytes)
{
    HangGuard guard("copy nul");
    gIn.names = {"alpha", "beta", "gamma"};
    HWND hwnd = MakeList();
    ASSERT_TRUE(hwnd);
    gIn.hook = [](LbNotify* pn) -> int32_t {
        if (pn->code == lbrText && pn->item == 1) {
            strcpy((char*)pn->w[0], "beta");
            return 9;
        }
        return -1;
    };
    ::SendMessageW(hwnd, WM_COMMAND, cmdCopyList, 0);
    EXPECT_EQ(ClipboardText(), "alpha\r\nbeta\r\ngamma\r\n");
    gIn.hook = nullptr;
    ::DestroyWindow(hwnd);
}

} // namespace
