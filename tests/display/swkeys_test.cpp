// Source-window messages and keys: key codes through the key map to commands or the typing
// engine (real key input under the main loop's dispatch), the fixed tables of embedded windows,
// the replies to the window messages and the context menus.
#include <gtest/gtest.h>
#include "testframe.h"
#include "docfixture.h"
#include "hangguard.h"
#include "testutil.h"
#include "keyinput.h"
#include "commands/cmd.h"
#include "commands/cmdinfo.h"
#include "display/sw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "doc/docfetch.h"
#include "doc/typing.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/confxml.h"
#include "shell/keymap.h"
#include "shell/main.h"
#include "toolbox/keyinp.h"
#include "toolbox/mdi.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/sound.h"
#include <imm.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Call {
    int cmd;
    int source;
    Sw* pswCurrent;
};
std::vector<Call> calls;
PfnCmdInfoSource pfnRegistry;

int RecordingHandler(int icmd)
{
    calls.push_back({icmd, CmdSourceRunning(), PswCurrent()});
    return 0;
}

// The real rows; every handler but those of Enter, Backspace, Tab and Delete Character is the
// recorder.
void RecordingSource(int icmd, CmdInfo* pinfo, char* szName)
{
    pfnRegistry(icmd, pinfo, szName);
    if (pinfo->pfnHandler && icmd != 3 && icmd != 4 && icmd != 5 && icmd != 15)
        pinfo->pfnHandler = RecordingHandler;
}

std::vector<int> Cmds()
{
    std::vector<int> v;
    for (const Call& c : calls)
        v.push_back(c.cmd);
    return v;
}

// The pane embedded windows sit in, as a dialog's would: it counts the context menus it is asked for.
int cPaneContextMenus;
LRESULT CALLBACK PaneProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CONTEXTMENU) {
        ++cPaneContextMenus;
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

std::vector<int32_t> ListOf(const int32_t* rg)
{
    std::vector<int32_t> v;
    for (; *rg; ++rg)
        v.push_back(*rg);
    return v;
}

struct PopupSeen {
    int c = 0;
    HWND hwnd = nullptr;
    std::vector<int32_t> list;
    int choice = 0;   // what the user picks
};
PopupSeen popup;

int RecordPopup(HWND hwnd, const int32_t* rgEntry)
{
    ++popup.c;
    popup.hwnd = hwnd;
    popup.list = ListOf(rgEntry);
    return popup.choice;
}

class SwKeysTest : public ::testing::Test {
protected:
    HWND hwndFrame = nullptr;
    HWND hwndPane = nullptr;
    DisplayOptions optsSaved;
    std::vector<DocPtr> docs;
    std::vector<HWND> embedded;
    int32_t stateWas = 0;
    HangGuard guard{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    void SetUp() override
    {
        ResetConfigurationDefaults();
        ASSERT_TRUE(InitCmdTable());
        InitKeyMaps();
        pfnRegistry = CmdInfoSource();
        SetCmdInfoSource(RecordingSource);
        stateWas = AppRunState();
        SetAppRunState(appRunNormal);
        SetBeepHook([](UINT) {});
        SetSwPopupForTest(RecordPopup);
        popup = PopupSeen{};
        calls.clear();
        optsSaved = DisplayOpts();
        DisplayOpts().fNoCascade = 1;
        DisplayOpts().MaximizeNewWindows = 0;
        hwndFrame = CreateTestMdiFrame(L"corSwKeysTestFrame", true, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 900, 700);
        ASSERT_TRUE(hwndFrame);
        WNDCLASSW wc = {};
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpfnWndProc = PaneProc;
        wc.lpszClassName = L"corSwKeysTestPane";
        ::RegisterClassW(&wc);
        hwndPane = ::CreateWindowExW(0, L"corSwKeysTestPane", L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, hwndFrame,
                                     nullptr, wc.hInstance, nullptr);
        ASSERT_TRUE(hwndPane);
        cPaneContextMenus = 0;
        SetSwForegroundForTest(1);
    }
    void TearDown() override
    {
        CommitTyping();
        for (HWND hwnd : embedded)
            ::DestroyWindow(hwnd);
        CloseAllSourceWindows();
        DestroyMdiTestFrame(hwndFrame);
        DisplayOpts() = optsSaved;
        docs.clear();
        SetSwPopupForTest(nullptr);
        SetBeepHook(nullptr);
        SetCmdInfoSource(pfnRegistry);
        SetAppRunState(stateWas);
        KeyMapSetBuiltIn(GlobalKeyMap(), keyMapStandard);
        PumpAsMainLoop();
    }
    Doc* NewDoc(const std::vector<std::string>& lines)
    {
        docs.push_back(PdocFromLines(lines));
        return docs.back().get();
    }
    Sw* Mdi(Doc* pdoc)
    {
        Sw* psw = SwCreatePlain(pdoc, -1);
        EXPECT_TRUE(psw);
        if (psw) {
            psw->dxChar = 8;
            SwSetSel(psw, 0, 0, 0, 0);
        }
        return psw;
    }
    // An embedded window over part of the frame.
    Sw* Embedded(Doc* pdoc, uint32_t grfMore = 0)
    {
        Sw* psw = SwNew(pdoc, false);
        EXPECT_TRUE(psw);
        if (!psw)
            return nullptr;
        psw->grf |= grfMore;
        psw->dxMargin = 4;
        HWND hwnd = ::CreateWindowExW(0, L"cor_Sw", L"", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200, hwndPane, nullptr,
                                      ::GetModuleHandleW(nullptr), psw);
        EXPECT_TRUE(hwnd);
        if (hwnd)
            embedded.push_back(hwnd);
        SwSetSel(psw, 0, 0, 0, 0);
        return psw;
    }
    static void Rows(Sw* psw, int n, int dy = 16)
    {
        ASSERT_TRUE(FSwSetRowCount(psw, n));
        SwRow* rgrow = ProwsOfSw(psw);
        for (int i = 0; i < n; ++i)
            rgrow[i] = SwRow{psw->lnTop + i, 0, static_cast<int16_t>(dy), 1u << sRowLines};
    }
    static LRESULT Key(Sw* psw, KeyCode kc) { return ::SendMessageW(psw->hwnd, msgCommandKey, kc, 0); }
};


// ---- Real keys into an MDI window ----

TEST_F(SwKeysTest, KeysRunTheirCommandsOrAreTyped)
{
    Doc* pdoc = NewDoc({"abc", "def"});
    Sw* psw = Mdi(pdoc);
    ASSERT_TRUE(psw);
    SwSetFocus(psw);
    PumpAsMainLoop();
    ASSERT_EQ(::GetFocus(), psw->hwnd);

    ASSERT_TRUE(FSendKeys({{VK_CONTROL, true}, {'G', true}, {'G', false}, {VK_CONTROL, false}}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cmd, 66);   // Go To Line...
    EXPECT_EQ(calls[0].source, cmdsrcKey);
    EXPECT_EQ(calls[0].pswCurrent, psw);

    ASSERT_TRUE(FSendKeys({{'X', true}, {'X', false}, {VK_SPACE, true}, {VK_SPACE, false}}));
    CommitTyping();
    EXPECT_EQ(LineOf(pdoc, 0), "x abc");
    EXPECT_EQ(calls.size(), 1u);

    // The map decides: rebound, Ctrl+G runs the new command.
    ASSERT_TRUE(KeyMapBind(GlobalKeyMap(), 91, kcCtrl | 'G'));
    SwSetSel(psw, 0, 0, 0, 2);
    ASSERT_TRUE(FSendKeys({{VK_CONTROL, true}, {'G', true}, {'G', false}, {VK_CONTROL, false}}));
    EXPECT_EQ(Cmds(), (std::vector<int>{66, 91}));
}

TEST_F(SwKeysTest, UnboundKeysRestoreAMinimisedWindowAndInputMethodCharactersAreTyped)
{
    Doc* pdoc = NewDoc({"abc"});
    Sw* psw = Mdi(pdoc);
    ASSERT_TRUE(psw);
    const KeyCode kcUnbound = kcFunction | VK_F13;
    ASSERT_EQ(CmdOfKey(kcUnbound), 0);
    ::ShowWindow(psw->hwnd, SW_MINIMIZE);
    ASSERT_TRUE(::IsIconic(psw->hwnd));
    EXPECT_EQ(Key(psw, kcUnbound), 1);
    EXPECT_FALSE(::IsIconic(psw->hwnd));
    // A bound key runs its command and leaves the window as it is.
    ::ShowWindow(psw->hwnd, SW_MINIMIZE);
    EXPECT_EQ(Key(psw, kcCtrl | 'G'), 1);
    EXPECT_TRUE(::IsIconic(psw->hwnd));
    EXPECT_EQ(Cmds(), (std::vector<int>{66}));
    MdiRestore(psw->hwnd);

    // The same character by message 2025 and by the input method; both type.
    SwSetSel(psw, 0, 3, 0, 3);
    EXPECT_EQ(Key(psw, 0x4E2D), 1);
    ::SendMessageW(psw->hwnd, WM_IME_CHAR, 0x6587, 0);
    CommitTyping();
    EXPECT_EQ(LineOf(pdoc, 0), "abc\xE4\xB8\xAD\xE6\x96\x87");
}

TEST_F(SwKeysTest, InputMethodSurrogateHalvesJoinOnlyInTheirOwnWindow)
{
    Sw* psw = Mdi(NewDoc({""}));
    Sw* pswE = Embedded(NewDoc({""}));
    ASSERT_TRUE(psw && pswE);
    for (Sw* p : {psw, pswE}) {
        for (WPARAM wch : {0xD83Du, 0xDE00u, 0xDE00u, 0xD83Du, (unsigned)'y'})
            ::SendMessageW(p->hwnd, WM_IME_CHAR, wch, 0);
        CommitTyping();
        EXPECT_EQ(TextOf(p->pdoc), "\xF0\x9F\x98\x80y|");   // lone halves type nothing
    }
    // A first half typed in one window is no partner for a second half typed in another.
    ::SendMessageW(psw->hwnd, WM_IME_CHAR, 0xD83D, 0);
    ::SendMessageW(pswE->hwnd, WM_IME_CHAR, 0xDE00, 0);
    ::SendMessageW(psw->hwnd, WM_IME_CHAR, 0xDE00, 0);
    CommitTyping();
    EXPECT_EQ(TextOf(psw->pdoc), "\xF0\x9F\x98\x80y|");
    EXPECT_EQ(TextOf(pswE->pdoc), "\xF0\x9F\x98\x80y|");
}

TEST_F(SwKeysTest, TheCompositionWindowFollowsTheCaret)
{
    Doc* pdoc = NewDoc({"one", "two", "three", "four"});
    Sw* psw = Mdi(pdoc);
    ASSERT_TRUE(psw);
    Rows(psw, 4, 18);
    auto CompositionPoint = [&](int32_t ln, int32_t ich) {
        SwSetSel(psw, ln, ich, ln, ich);
        ::SendMessageW(psw->hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
        COMPOSITIONFORM cf = {};
        HIMC himc = ::ImmGetContext(psw->hwnd);
        EXPECT_TRUE(himc);
        if (himc) {
            EXPECT_TRUE(::ImmGetCompositionWindow(himc, &cf));
            ::ImmReleaseContext(psw->hwnd, himc);
        }
        return cf.ptCurrentPos;
    };
    POINT pt0 = CompositionPoint(0, 0);
    POINT pt = CompositionPoint(2, 3);
    EXPECT_EQ(pt0.x, psw->xText);
    EXPECT_EQ(pt0.y, psw->rcText.top);
    EXPECT_EQ(pt.x - pt0.x, 3 * psw->dxChar);
    EXPECT_EQ(pt.y - pt0.y, 2 * 18);
}

// ---- Embedded windows ----

TEST_F(SwKeysTest, EmbeddedWindowsUseTheirFixedTable)
{
    Doc* pdocMdi = NewDoc({"mdi"});
    Sw* pswMdi = Mdi(pdocMdi);
    ASSERT_TRUE(pswMdi);
    Doc* pdoc = NewDoc({"ab"});
    Sw* psw = Embedded(pdoc);
    ASSERT_TRUE(psw);
    ASSERT_EQ(PswCurrent(), pswMdi);

    // Ctrl+C copies whatever the key map says; the command runs with the embedded window current.
    ASSERT_TRUE(KeyMapBind(GlobalKeyMap(), 87, kcCtrl | 'C'));
    SwSetSel(psw, 0, 0, 0, 1);
    EXPECT_EQ(Key(psw, kcCtrl | 'C'), 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cmd, 91);
    EXPECT_EQ(calls[0].source, cmdsrcMenu);
    EXPECT_EQ(calls[0].pswCurrent, psw);
    // The MDI window is current again, and the embedded one left the recent-use list.
    EXPECT_EQ(PswCurrent(), pswMdi);
    for (Sw* p = pswMdi; p; p = p->pswNextMru)
        EXPECT_NE(p, psw);

    SwSetSel(psw, 0, 2, 0, 2);
    EXPECT_EQ(Key(psw, 'x'), 1);      // typed
    EXPECT_EQ(Key(psw, 13), 1);       // command 3, Enter: the document gains a line
    CommitTyping();
    EXPECT_EQ(TextOf(pdoc), "abx||");
    EXPECT_EQ(LineOf(pdocMdi, 0), "mdi");
    EXPECT_EQ(Cmds(), (std::vector<int>{91}));

    // Page Down and Ctrl+Z from the table; Ctrl+G, bound in the map, means nothing here.
    Key(psw, kcNonChar | VK_NEXT);
    Key(psw, kcCtrl | 'Z');
    Key(psw, kcCtrl | 'G');
    EXPECT_EQ(Cmds(), (std::vector<int>{91, 11, 87}));
}

// Enter on the last row scrolls one row; typing below that row scrolls only as far as the caret needs.
TEST_F(SwKeysTest, EnterOnTheLastRowScrollsOneRow)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i)
        lines.push_back("line " + std::to_string(i));
    Doc* pdoc = NewDoc(lines);
    Sw* psw = Mdi(pdoc);
    ASSERT_TRUE(psw);
    if (::IsZoomed(psw->hwnd))
        MdiRestore(psw->hwnd);
    ::MoveWindow(psw->hwnd, 0, 0, 700, 400, TRUE);
    SwSetFocus(psw);
    SwUpdate(psw);
    PumpAsMainLoop();
    ASSERT_GT(psw->crow, 5);
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        int32_t lnLast = LnLastRow(psw), lnTop = psw->lnTop;
        Sln sln;
        DocFetchLine(pdoc, lnLast, &sln);
        SwSetSel(psw, lnLast, sln.cch, lnLast, sln.cch);
        EXPECT_EQ(Key(psw, 13), 1);
        CommitTyping();
        SwUpdate(psw);
        EXPECT_EQ(psw->sel.lnFirst, lnLast + 1);
        EXPECT_EQ(psw->lnTop, lnTop + 1);
        EXPECT_TRUE(FSwLineShown(psw, lnLast + 1));
    }
}

// Key messages (a dialog's loop translates them): Backspace, Tab and Enter wait for their
// characters, which run the commands; keys the table lacks are the system's.
TEST_F(SwKeysTest, EmbeddedKeyMessagesLeaveBackspaceTabAndEnterToTheirCharacters)
{
    Doc* pdoc = NewDoc({"abc"});
    Sw* psw = Embedded(pdoc);
    ASSERT_TRUE(psw);
    SwSetSel(psw, 0, 3, 0, 3);
    for (WPARAM vk : {WPARAM(VK_BACK), WPARAM(VK_TAB), WPARAM(VK_RETURN), WPARAM('Q')}) {
        ::SendMessageW(psw->hwnd, WM_KEYDOWN, vk, 1);
        MSG msg;
        while (::PeekMessageW(&msg, psw->hwnd, WM_CHAR, WM_CHAR, PM_REMOVE)) {
        }
    }
    CommitTyping();
    EXPECT_EQ(TextOf(pdoc), "abc|");
    ::SendMessageW(psw->hwnd, WM_CHAR, 8, 1);
    CommitTyping();
    EXPECT_EQ(TextOf(pdoc), "ab|");
    ::SendMessageW(psw->hwnd, WM_CHAR, 13, 1);
    ::SendMessageW(psw->hwnd, WM_CHAR, 'q', 1);
    CommitTyping();
    EXPECT_EQ(TextOf(pdoc), "ab|q|");
    // A key the table binds runs at its key-down.
    ::SendMessageW(psw->hwnd, WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(Cmds(), (std::vector<int>{7}));
}

TEST_F(SwKeysTest, ReadOnlyEmbeddedWindowsScrollAndTypeNothing)
{
    Doc* pdoc = NewDoc({"abc"});
    Sw* psw = Embedded(pdoc, fSwReadOnlyKeys);
    ASSERT_TRUE(psw);
    for (KeyCode kc : {kcNonChar | VK_UP, kcNonChar | VK_DOWN, kcNonChar | VK_LEFT, kcNonChar | VK_RIGHT,
                       kcNonChar | VK_PRIOR, KeyCode('x'), KeyCode(13), kcCtrl | 'C', kcNonChar | VK_DELETE})
        EXPECT_EQ(Key(psw, kc), 1);
    CommitTyping();
    EXPECT_EQ(TextOf(pdoc), "abc|");
    EXPECT_EQ(Cmds(), (std::vector<int>{26, 25, 124, 123, 12}));
}

// Random key codes into an embedded window against a plain model: letters are typed at the
// caret, Backspace and Delete remove a character, everything else (commands, Ctrl and Alt keys,
// function keys, mouse codes) leaves the text as it is.
TEST_F(SwKeysTest, RandomKeysIntoAnEmbeddedWindowMatchAPlainModel)
{
    Doc* pdoc = NewDoc({"seed text"});
    Sw* psw = Embedded(pdoc);
    ASSERT_TRUE(psw);
    std::string model = "seed text";
    size_t caret = model.size();
    SwSetSel(psw, 0, static_cast<int32_t>(caret), 0, static_cast<int32_t>(caret));
    uint32_t seed = 4242;
    auto Next = [&](uint32_t n) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % n;
    };
    const KeyCode rgkcInert[] = {kcCtrl | 'G', kcAlt | 'X', kcFunction | VK_F5, kcMouse | kcMouseLeft,
                                 kcMouse | kcMouseDouble | kcMouseLeft, kcMouse | kcMouseSelect | 0x41,
                                 kcNonChar | VK_UP, kcNonChar | VK_NEXT, 27, 0};
    for (int step = 0; step < 400; ++step) {
        switch (Next(4)) {
        case 0:
        case 1: {
            char ch = static_cast<char>('a' + Next(26));
            Key(psw, static_cast<KeyCode>(ch));
            model.insert(caret++, 1, ch);
            break;
        }
        case 2:
            if (Next(2)) {
                Key(psw, 8);
                if (caret > 0)
                    model.erase(--caret, 1);
            } else {
                Key(psw, kcNonChar | VK_DELETE);
                if (caret < model.size())
                    model.erase(caret, 1);
            }
            break;
        default:
            Key(psw, rgkcInert[Next(10)]);
            break;
        }
        if (step % 50 == 49) {
            CommitTyping();
            ASSERT_EQ(LineOf(pdoc, 0), model) << step;
            ASSERT_EQ(psw->sel.ichFirst, static_cast<int32_t>(caret)) << step;
        }
    }
}

// ---- Replies ----

TEST_F(SwKeysTest, MessagesAndReplies)
{
    Doc* pdoc = NewDoc({"abc"});
    Sw* psw = Mdi(pdoc);
    ASSERT_TRUE(psw);
    HWND hwnd = psw->hwnd;
    EXPECT_EQ(::SendMessageW(hwnd, WM_GETDLGCODE, 0, 0), 0x85);

    psw->dxSymPane = 50;
    MINMAXINFO mmi = {};
    ::SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(mmi.ptMinTrackSize.x, screenInfo.dpiX + 50);
    EXPECT_EQ(mmi.ptMinTrackSize.y, screenInfo.dpiY + (screenInfo.dpiY + 1) / 2);

    EXPECT_EQ(::SendMessageW(hwnd, WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(HiconOfSw(psw)));
    EXPECT_EQ(::SendMessageW(hwnd, WM_ERASEBKGND, 0, 0), 0);

    // Commands from the window's children go on to the frame.
    PumpAsMainLoop();
    ::SendMessageW(hwnd, WM_COMMAND, 4321, 0);
    MSG msg;
    ASSERT_TRUE(::PeekMessageW(&msg, hwndFrame, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 4321u);

    // Closing from the system menu is the Close Window command, from a menu.
    ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cmd, 153);
    EXPECT_EQ(calls[0].source, cmdsrcMenu);
    EXPECT_TRUE(::IsWindow(hwnd));   // the recorder closes nothing

    // Ctrl over the window lets the cursor follow without a mouse move.
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    ASSERT_TRUE(::SetCursorPos((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    PumpAsMainLoop();
    ::SendMessageW(hwnd, WM_KEYDOWN, VK_CONTROL, 1);
    EXPECT_TRUE(::PeekMessageW(&msg, hwnd, WM_SETCURSOR, WM_SETCURSOR, PM_REMOVE));
    ::SendMessageW(hwnd, WM_KEYUP, VK_CONTROL, 0xC0000001);
    EXPECT_TRUE(::PeekMessageW(&msg, hwnd, WM_SETCURSOR, WM_SETCURSOR, PM_REMOVE));
    ASSERT_TRUE(::SetCursorPos(rc.right + 150, rc.bottom + 100));
    ::SendMessageW(hwnd, WM_KEYDOWN, VK_CONTROL, 1);
    EXPECT_FALSE(::PeekMessageW(&msg, hwnd, WM_SETCURSOR, WM_SETCURSOR, PM_REMOVE));
    ::SendMessageW(hwnd, WM_KEYUP, VK_CONTROL, 0xC0000001);
}

// A window whose record went gets the default procedure, and no command runs.
TEST_F(SwKeysTest, AWindowWithoutItsRecordGetsDefaultProcessing)
{
    Doc* pdoc = NewDoc({"abc"});
    Sw* psw = Embedded(pdoc);
    ASSERT_TRUE(psw);
    HWND hwnd = psw->hwnd;
    ::SetWindowLongPtrW(hwnd, 0, 0);
    EXPECT_EQ(::SendMessageW(hwnd, msgCommandKey, kcCtrl | 'C', 0), 0);
    EXPECT_EQ(::SendMessageW(hwnd, WM_GETDLGCODE, 0, 0), 0);
    ::SendMessageW(hwnd, WM_CHAR, 'x', 1);
    CommitTyping();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(TextOf(pdoc), "abc|");
    ::SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(psw));
}

// ---- Context menus ----

TEST_F(SwKeysTest, ContextMenusByPlaceAndState)
{
    Doc* pdoc = NewDoc({"l0", "l1", "l2", "l3", "l4", "l5"});
    Sw* psw = Mdi(pdoc);
    ASSERT_TRUE(psw);
    HWND hwnd = psw->hwnd;
    psw->dxMargin = 12;
    psw->dxLineNums = 0;
    psw->xText = 12;
    Rows(psw, 6, 16);
    auto RightClick = [&](int x, int y) {
        POINT pt = {x, y};
        ::ClientToScreen(hwnd, &pt);
        ::SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(pt.x, pt.y));
    };
    std::vector<int32_t> text = ListOf(rgcmdSwTextMenu), margin = ListOf(rgcmdSwMarginMenu);
    for (int32_t& e : text)
        if (e == 673)
            e = -2;          // no own colour: Remove Special Window Color is left out
        else if (e == 480)
            e = 481;         // nothing collapsed: Collapse

    // The margin with a caret: the caret goes to the start of the clicked line.
    SwSetSel(psw, 5, 1, 5, 1);
    RightClick(3, 16 * 3 + 4);
    EXPECT_EQ(popup.c, 1);
    EXPECT_EQ(popup.hwnd, hwnd);
    EXPECT_EQ(popup.list, margin);
    EXPECT_EQ(psw->sel.lnFirst, 3);
    EXPECT_EQ(psw->sel.ichFirst, 0);
    EXPECT_TRUE(FSelEmpty(&psw->sel));
    // With a selection it stays.
    SwSetSel(psw, 1, 0, 2, 1);
    RightClick(3, 16 * 4 + 4);
    EXPECT_EQ(popup.list, margin);
    EXPECT_EQ(psw->sel.lnFirst, 1);
    EXPECT_EQ(psw->sel.lnLast, 2);

    // The text: the entry after Special Window Color... by the window's own colour.
    RightClick(100, 20);
    EXPECT_EQ(popup.c, 3);
    EXPECT_EQ(popup.list, text);
    SwSetBackColor(psw, true, RGB(10, 20, 30));
    RightClick(100, 20);
    std::vector<int32_t> textOwn = text;
    for (int32_t& e : textOwn)
        if (e == -2)
            e = 673;
    EXPECT_EQ(popup.list, textOwn);
    SwSetBackColor(psw, false, 0);

    // A search-results document has its own list; the choice comes back as a command.
    pdoc->ilang = 5;
    popup.choice = 277;
    PumpAsMainLoop();
    RightClick(100, 20);
    EXPECT_EQ(popup.list.front(), 90);
    EXPECT_EQ(popup.list[6], 491);   // Searching Options...
    MSG msg;
    ASSERT_TRUE(::PeekMessageW(&msg, hwndFrame, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 277u);
    pdoc->ilang = 0;
    popup.choice = 0;

    // A map that binds the right button runs that instead, unless the menu was asked for.
    int c = popup.c;
    ASSERT_TRUE(KeyMapInsert(GlobalKeyMap(), 82, kcMouse | kcMouseRight));
    RightClick(100, 20);
    EXPECT_EQ(popup.c, c);
    ASSERT_TRUE(RunCmd(320, cmdsrcKey));
    RightClick(100, 20);
    EXPECT_EQ(popup.c, c + 1);
    ASSERT_TRUE(RunCmd(91, cmdsrcKey));
    RightClick(100, 20);
    EXPECT_EQ(popup.c, c + 1);
}

TEST_F(SwKeysTest, EmbeddedContextMenus)
{
    Doc* pdoc = NewDoc({"abc"});
    Sw* psw = Embedded(pdoc);
    ASSERT_TRUE(psw);
    // Without mouse selection the parent is asked.
    psw->fMouseSel = 0;
    ::SendMessageW(psw->hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(psw->hwnd), MAKELPARAM(20, 20));
    EXPECT_EQ(popup.c, 0);
    EXPECT_EQ(cPaneContextMenus, 1);
    psw->fMouseSel = 1;
    popup.choice = 88;
    ::SendMessageW(psw->hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(psw->hwnd), MAKELPARAM(20, 20));
    EXPECT_EQ(popup.c, 1);
    EXPECT_EQ(popup.list, ListOf(rgcmdSwEmbeddedMenu));
    EXPECT_EQ(cPaneContextMenus, 1);
    MSG msg;
    ASSERT_TRUE(::PeekMessageW(&msg, hwndFrame, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 88u);
}

}  // namespace
