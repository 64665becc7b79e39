// Running dialogs: modal runs driven from a timer, values in and out, the range warning, the
// text cap, positions and their image, modeless runs, and item operations with the real list.
#include <gtest/gtest.h>
#include "dlgsteps.h"
#include "toolkit_util.h"
#include "testutil.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/listbox.h"
#include "toolbox/plex.h"
#include "toolbox/shellsvc.h"
#include "toolbox/winuni.h"
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- The real list, watched: counts the selection reads the engine makes ----

struct ListSpy {
    int cGetCurSel = 0;
    WNDPROC procPrev = nullptr;
} gSpy;

LRESULT CALLBACK SpyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == LB_GETCURSEL)
        ++gSpy.cGetCurSel;
    return ::CallWindowProcW(gSpy.procPrev, hwnd, msg, wParam, lParam);
}

void WatchList(HWND hwndList)
{
    gSpy = ListSpy{};
    gSpy.procPrev = (WNDPROC)::SetWindowLongPtrW(hwndList, GWLP_WNDPROC, (LONG_PTR)SpyProc);
}

// A request to the dialog as the list sends it (message 2026 to its owner); the text it brought
// back in *psText.
LRESULT AskOwner(HWND hwndList, int code, intptr_t item, std::string* psText = nullptr)
{
    char sz[256] = {};
    LbNotify n = {};
    n.code = code;
    n.id = ::GetDlgCtrlID(hwndList);
    n.hwnd = hwndList;
    n.item = item;
    n.w[0] = code == lbrTypeAhead ? (intptr_t)item : (intptr_t)sz;
    LRESULT lr = ::SendMessageW(::GetParent(hwndList), msgLbRequest, (WPARAM)code, (LPARAM)&n);
    if (psText)
        *psText = sz;
    return lr;
}

// ---- A dialog procedure that records what it was told and can be given a script ----

struct Call {
    int msg, key;
};
std::vector<Call> gCalls;
std::function<void(DlgRunState*, int msg, int key)> gOnCall;
const char* const rgszRows[] = {"apple", "banana", "blueberry", "cherry", "_date"};

int32_t RecordingProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    if (msg != dlgmWindowMessage && msg != dlgmIdle)
        gCalls.push_back({msg, key});
    switch (msg) {
    case dlgmRowCount:
        return 5;
    case dlgmRowText: {
        unsigned char* st = (unsigned char*)p1;
        const char* sz = p2 >= 0 && p2 < 5 ? rgszRows[p2] : "";
        st[0] = (unsigned char)strlen(sz);
        memcpy(st + 1, sz, st[0]);
        return 0;
    }
    }
    if (gOnCall)
        gOnCall(prs, msg, key);
    return 0;
}

int CCalls(int msg, int key)
{
    int c = 0;
    for (const Call& call : gCalls)
        c += call.msg == msg && call.key == key;
    return c;
}

int RunScripted(const DlgTable* pdt, intptr_t* values, std::vector<DlgStep> steps)
{
    return RunWithDlgSteps(std::move(steps), [&] { return DlgRun(pdt, 0, values); });
}

void Command(DlgRunState* prs, int key, int code = BN_CLICKED)
{
    int i = DlgIndexFromKey(prs, key);
    ASSERT_GE(i, 0);
    ::SendMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(idDlgItemFirst + i, code), (LPARAM)HwndDlgItem(prs, key));
}

void SetText(DlgRunState* prs, int key, const char* sz) { SetWindowTextUtf8(HwndDlgItem(prs, key), sz); }

// Keys of the fixture table.
enum { kName = 10, kCount = 11, kWrap = 12, kDir = 13, kUp = 14, kMid = 15, kDown = 16, kFruit = 17, kList = 18, kNotes = 19 };

const DlgItem rgitValues[] = {
    {0, 1, 1, 8, "Name", ditLabel, 0, 0, 0, 0},
    {0, 10, 1, 20, nullptr, ditEdit, 0, kName, 0, 16},
    {1, 1, 1, 8, "Count", ditLabel, 0, 0, 0, 0},
    {1, 10, 1, 8, nullptr, ditEdit, difSigned, kCount, 10, 20},
    {2, 1, 1, 20, "Wrap", ditCheck, 0, kWrap, 0, 0},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, kDir, 0, 0},
    {3, 1, 1, 8, "Up", ditRadio, 0, kUp, 0, 5},
    {3, 10, 1, 8, "Mid", ditRadio, 0, kMid, 0, 5},
    {3, 20, 1, 8, "Down", ditRadio, 0, kDown, 0, 5},
    {4, 1, 1, 20, nullptr, ditChoice, 0, kFruit, 0, 0},
    {6, 1, 3, 20, nullptr, ditList, 0, kList, 0, 0},
    {6, 24, 1, 10, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {7, 24, 1, 10, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {8, 24, 1, 10, "Notes", ditValueText, 0, kNotes, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtValues = {0, 0, 10, 40, "Values", RecordingProc, dlgfRowFirst, 0, rgitValues};
const int cValues = 9;   // name, count, wrap, dir, fruit, list, notes: entries in item order

class DlgRunTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        DlgInit(::GetModuleHandleW(nullptr));
        ASSERT_TRUE(DlgRegisterClasses(::GetModuleHandleW(nullptr)));
        ASSERT_TRUE(FLbRegisterClass());
        gCalls.clear();
        gOnCall = nullptr;
        SuppressAlerts();
        hwndMainFrame = nullptr;
    }
    void TearDown() override
    {
        gOnCall = nullptr;
        ResumeAlerts();
        if (hwndMain_)
            ::DestroyWindow(hwndMain_);
        hwndMainFrame = nullptr;
        DlgFreePositions();
        DlgInitPositions();
        ScreenTest::TearDown();
    }
    // The fixture table run modeless over szName with a count of 15.
    static DlgRunState* RunValues(char (&szName)[16], intptr_t (&values)[cValues])
    {
        for (intptr_t& v : values)
            v = 0;
        values[0] = (intptr_t)szName;
        values[1] = 15;
        return DlgRunModeless(&dtValues, 0, values, nullptr);
    }
    // A visible top-level window as the program's main window.
    HWND MakeMain(int x, int y)
    {
        hwndMain_ = CreateWindowExUtf8(0, "STATIC", "main", WS_POPUP | WS_VISIBLE | WS_BORDER, x, y, 700, 600,
                                       nullptr, nullptr, nullptr, nullptr);
        hwndMainFrame = hwndMain_;
        return hwndMain_;
    }
    HWND hwndMain_ = nullptr;
};

// ---- Modal runs ----

TEST_F(DlgRunTest, ValuesGoInAndComeBack)
{
    char szName[16] = "old";
    intptr_t values[cValues] = {(intptr_t)szName, 12, 1, 2, 1, 3, (intptr_t)"note"};
    std::string sNameShown, sCountShown, sNotesShown;
    bool fWrapShown = false, fDownShown = false;
    int fruitShown = -1;
    LbOptions listOptions = {};
    int cListRows = -1;
    int r = RunScripted(&dtValues, values, {
        [&](DlgRunState* prs) {
            char sz[64];
            GetWindowTextUtf8(HwndDlgItem(prs, kName), sz, sizeof sz), sNameShown = sz;
            GetWindowTextUtf8(HwndDlgItem(prs, kCount), sz, sizeof sz), sCountShown = sz;
            GetWindowTextUtf8(HwndDlgItem(prs, kNotes), sz, sizeof sz), sNotesShown = sz;
            fWrapShown = ::SendMessageW(HwndDlgItem(prs, kWrap), BM_GETCHECK, 0, 0) == BST_CHECKED;
            fDownShown = ::SendMessageW(HwndDlgItem(prs, kDown), BM_GETCHECK, 0, 0) == BST_CHECKED;
            fruitShown = (int)::SendMessageW(HwndDlgItem(prs, kFruit), CB_GETCURSEL, 0, 0);
            LbGetOptions(HwndDlgItem(prs, kList), &listOptions);
            cListRows = CLbItems(HwndDlgItem(prs, kList));
        },
        [](DlgRunState* prs) {
            SetText(prs, kName, "Grace");
            SetText(prs, kCount, " 17 ");
            Command(prs, kWrap);                // toggles it off
            Command(prs, kUp);                  // the group's key comes back
            ::SendMessageW(HwndDlgItem(prs, kFruit), CB_SETCURSEL, 4, 0);
            Command(prs, kFruit, CBN_SELENDOK);
            LbSetCurSel(HwndDlgItem(prs, kList), 2);
            Command(prs, kList, LBN_SELCHANGE);
        },
        [](DlgRunState* prs) { Command(prs, dlgKeyOk); },
    });
    EXPECT_EQ(r, dlgKeyOk);
    EXPECT_EQ(sNameShown, "old");
    EXPECT_EQ(sCountShown, "12");
    EXPECT_EQ(sNotesShown, "note");
    EXPECT_TRUE(fWrapShown);
    EXPECT_TRUE(fDownShown);
    EXPECT_EQ(fruitShown, 1);
    EXPECT_STREQ(szName, "Grace");
    EXPECT_EQ(values[1], 17);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(values[3], 0);
    EXPECT_EQ(values[4], 4);
    EXPECT_EQ(values[5], 2);
    EXPECT_EQ(CCalls(dlgmCommand, kDir), 1);   // the radio button reports as its group
    EXPECT_EQ(CCalls(dlgmCommand, kUp), 0);
    EXPECT_EQ(CCalls(dlgmInit, 0), 1);
    EXPECT_EQ(CCalls(dlgmClose, 0), 1);
    // The list got its options (show selection, own context menu, horizontal scrolling) and its
    // rows from the dialog.
    EXPECT_EQ(listOptions.w[6], 1);
    EXPECT_EQ(listOptions.w[23], 1);
    EXPECT_EQ(listOptions.w[14], 0);
    EXPECT_EQ(cListRows, 5);
}

TEST_F(DlgRunTest, EndingKeys)
{
    // OK ends with 1, Cancel and the close box with 2; message 1 with DlgKeepOpen keeps it open
    // after OK and after Cancel; Enter without a default button does nothing.
    intptr_t values[cValues] = {(intptr_t) "", 15, 0, 0, 0, 0, 0};
    char szName[16];
    values[0] = (intptr_t)szName;
    struct Case {
        const char* name;
        std::vector<std::function<void(DlgRunState*)>> steps;
        int result;
        int cClose;
    };
    int cKeep = 0;
    const DlgTable& dt = dtValues;
    std::vector<Case> cases;
    cases.push_back({"ok", {[](DlgRunState* prs) { Command(prs, dlgKeyOk); }}, dlgKeyOk, 1});
    cases.push_back({"cancel button", {[](DlgRunState* prs) { Command(prs, dlgKeyCancel); }}, dlgKeyCancel, 1});
    cases.push_back({"escape", {[](DlgRunState* prs) { ::SendMessageW(prs->hwnd, WM_COMMAND, IDCANCEL, 0); }}, dlgKeyCancel, 1});
    cases.push_back({"close box", {[](DlgRunState* prs) { ::PostMessageW(prs->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }}, dlgKeyCancel, 1});
    for (int kind = 0; kind < 2; ++kind)
        cases.push_back({kind ? "kept open after cancel" : "kept open after ok",
                         {[&cKeep, kind](DlgRunState* prs) {
                              cKeep = 1;
                              Command(prs, kind ? dlgKeyCancel : dlgKeyOk);
                          },
                          [kind](DlgRunState* prs) {
                              EXPECT_TRUE(::IsWindow(prs->hwnd));
                              Command(prs, kind ? dlgKeyCancel : dlgKeyOk);
                          }},
                         kind ? dlgKeyCancel : dlgKeyOk, 2});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        gCalls.clear();
        cKeep = 0;
        gOnCall = [&cKeep](DlgRunState* prs, int msg, int) {
            if (msg == dlgmClose && cKeep-- > 0)
                DlgKeepOpen(prs);
        };
        EXPECT_EQ(RunScripted(&dt, values, c.steps), c.result);
        EXPECT_EQ(CCalls(dlgmClose, 0), c.cClose);
    }

    // Enter with no default button: nothing; the dialog stays until Cancel.
    DlgItem rgit[] = {
        {0, 1, 1, 20, nullptr, ditEdit, 0, kName, 0, 16},
        {2, 1, 1, 10, "Go", ditButton, difEnds, 5, 0, 0},
        {2, 12, 1, 10, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    DlgTable dtNoDefault = {0, 0, 4, 30, "No default", RecordingProc, dlgfRowFirst, 0, rgit};
    gOnCall = nullptr;
    gCalls.clear();
    intptr_t v1[1] = {(intptr_t)szName};
    EXPECT_EQ(RunScripted(&dtNoDefault, v1, {
                  [](DlgRunState* prs) { ::SendMessageW(prs->hwnd, WM_COMMAND, IDOK, 0); },
                  [](DlgRunState* prs) { ::PostMessageW(HwndDlgItem(prs, kName), WM_KEYDOWN, VK_RETURN, 0x1C0001); },
                  [](DlgRunState* prs) {
                      EXPECT_TRUE(::IsWindow(prs->hwnd));
                      Command(prs, dlgKeyCancel);
                  },
              }),
              dlgKeyCancel);
    EXPECT_EQ(CCalls(dlgmCommand, 5), 0);
    EXPECT_EQ(CCalls(dlgmClose, 0), 1);
}

TEST_F(DlgRunTest, CommandDuringProcedureCallIsIgnored)
{
    // A procedure that, on Wrap, sends OK itself (as a message box it opened might): ignored.
    gOnCall = [](DlgRunState* prs, int msg, int key) {
        if (msg == dlgmCommand && key == kWrap)
            Command(prs, dlgKeyOk);
    };
    char szName[16];
    intptr_t values[cValues] = {(intptr_t)szName, 15};
    EXPECT_EQ(RunScripted(&dtValues, values, {
                  [](DlgRunState* prs) { Command(prs, kWrap); },
                  [](DlgRunState* prs) {
                      EXPECT_TRUE(::IsWindow(prs->hwnd));
                      Command(prs, dlgKeyCancel);
                  },
              }),
              dlgKeyCancel);
    EXPECT_EQ(CCalls(dlgmCommand, dlgKeyOk), 0);
    EXPECT_EQ(CCalls(dlgmCommand, kWrap), 1);
}

TEST_F(DlgRunTest, EndedByDispatchedMessageReturnsWithOwnerEnabledAndFocusBack)
{
    HWND hwndMain = MakeMain(50, 50);
    HWND hwndEdit = CreateWindowExUtf8(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 5, 5, 100, 20, hwndMain, nullptr,
                                       nullptr, nullptr);
    ::SetFocus(hwndEdit);
    bool fMainDisabledDuring = false;
    char szName[16];
    intptr_t values[cValues] = {(intptr_t)szName, 15};
    // The step runs inside a dispatched timer message and ends the dialog from there.
    int r = RunScripted(&dtValues, values, {
        [&](DlgRunState* prs) {
            fMainDisabledDuring = !::IsWindowEnabled(hwndMainFrame);
            EXPECT_EQ(::GetWindow(prs->hwnd, GW_OWNER), hwndMainFrame);
            Command(prs, dlgKeyOk);
        },
    });
    EXPECT_EQ(r, dlgKeyOk);
    EXPECT_TRUE(fMainDisabledDuring);
    EXPECT_TRUE(::IsWindowEnabled(hwndMain));
    EXPECT_EQ(::GetFocus(), hwndEdit);
    EXPECT_FALSE(FInModalState());
    EXPECT_EQ(PdlgCurrent(), nullptr);
}

TEST_F(DlgRunTest, QuitEndsTheLoopAndIsPostedAgain)
{
    char szName[16];
    intptr_t values[cValues] = {(intptr_t)szName, 15};
    EXPECT_EQ(RunScripted(&dtValues, values, {[](DlgRunState*) { ::PostQuitMessage(3); }}), dlgKeyCancel);
    MSG msg;
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(PdlgCurrent(), nullptr);
}

// ---- Values: the range warning, the text cap, unknown keys (modeless, so the test drives it) ----

TEST_F(DlgRunTest, NumberOutOfRangeWarnsAndKeepsTheDialogOpen)
{
    char szName[16];
    intptr_t values[cValues] = {(intptr_t)szName, 15};
    DlgRunState* prs = DlgRunModeless(&dtValues, 0, values, nullptr);
    ASSERT_TRUE(prs);
    HWND hwnd = prs->hwnd;
    // Long texts are read whole: their first 63 bytes alone would read as 15.
    const std::string rgsLong[] = {"15" + std::string(70, ' ') + "x", std::string(61, '0') + "150"};
    std::vector<const char*> rgsz = {"abc", "99999999999", "5", "21", "-4294967286", "1 5", ""};
    for (const std::string& s : rgsLong)
        rgsz.push_back(s.c_str());
    for (const char* sz : rgsz) {
        SCOPED_TRACE(sz);
        int cShown = CAlertsSuppressedShown();
        SetText(prs, kCount, sz);
        Command(prs, dlgKeyOk);
        ASSERT_TRUE(::IsWindow(hwnd));
        EXPECT_EQ(CAlertsSuppressedShown(), cShown + 1);
        EXPECT_STREQ(SzLastSuppressedAlert(), "Number must be between 10 and 20.");
        DWORD ichStart = 0, ichEnd = 0;
        ::SendMessageW(HwndDlgItem(prs, kCount), EM_GETSEL, (WPARAM)&ichStart, (LPARAM)&ichEnd);
        EXPECT_EQ(ichStart, 0u);
        EXPECT_EQ(ichEnd, strlen(sz));
        EXPECT_EQ(values[1], 10);   // the lower bound
    }
    SetText(prs, kCount, "20");
    Command(prs, dlgKeyOk);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(values[1], 20);
}

TEST_F(DlgRunTest, TextStopsInsideItsBuffer)
{
    // The name's buffer is 16 bytes: a longer text is cut on a character, guard bytes untouched.
    struct Guarded {
        char sz[16];
        char guard[8];
    } buf;
    memset(&buf, 0x5A, sizeof buf);
    intptr_t values[cValues] = {(intptr_t)buf.sz, 15};
    DlgRunState* prs = DlgRunModeless(&dtValues, 0, values, nullptr);
    ASSERT_TRUE(prs);
    SetText(prs, kName, "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5\xCE\xB6\xCE\xB7\xCE\xB8");   // 8 x 2 bytes
    ASSERT_TRUE(FDlgGetValues(prs, values, true));
    EXPECT_STREQ(buf.sz, "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5\xCE\xB6\xCE\xB7");   // 14 bytes + NUL
    for (char ch : buf.guard)
        EXPECT_EQ(ch, 0x5A);
    char sz[300];
    memset(sz, 0x5A, sizeof sz);
    EXPECT_EQ(DlgGetItemText(prs, kName, sz), 14);
    EXPECT_EQ(sz[15], 0x5A);
    // Without a buffer size: at most 255 characters.
    DlgSetItemExtra(prs, kName, 0);
    SetText(prs, kName, std::string(400, 'x').c_str());
    EXPECT_EQ(DlgGetItemText(prs, kName, sz), 255);
    DlgDestroyModeless(prs);
}

// U+1F600 in UTF-8: two UTF-16 units, four bytes.
const std::string sGrin = "\xF0\x9F\x98\x80";
std::string Repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

TEST_F(DlgRunTest, TextOutsideTheBasicPlaneIsReadWholeAndCutOnACharacter)
{
    char szName[16];
    intptr_t values[cValues];
    DlgRunState* prs = RunValues(szName, values);
    ASSERT_TRUE(prs);
    // A plain edit holds any text: what is read of it depends on the reader's buffer alone.
    HWND hwndPlain = CreateWindowExUtf8(0, "EDIT", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hwndPlain);
    const std::string sLong = std::string(300, 'x');
    struct Case {
        std::string text;
        int cb;
        std::string want;
    } rgcase[] = {
        {Repeat(sGrin, 130), 1024, Repeat(sGrin, 130)},   // 260 units, 520 bytes: all of it
        {Repeat(sGrin, 130), 256, Repeat(sGrin, 63)},     // 252 bytes: the 64th would pass 255
        {Repeat(sGrin, 130), 16, Repeat(sGrin, 3)},
        {"ab" + Repeat(sGrin, 2), 7, "ab" + sGrin},       // 6 bytes fit, the pair after does not
        {"ab" + Repeat(sGrin, 2), 6, "ab"},
        {sLong, 1024, sLong},                             // more than 255 units when the buffer holds them
        {std::string(254, 'a') + sGrin, 256, std::string(254, 'a')},
        {"\xE2\x82\xAC" "abc", 3, ""},                    // the euro sign is 3 bytes: 2 do not hold it
        {"", 16, ""},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(std::to_string(c.text.size()) + " bytes into " + std::to_string(c.cb));
        SetWindowTextUtf8(hwndPlain, c.text.c_str());
        std::vector<char> buf(c.cb + 8, 0x5A);
        EXPECT_EQ(CbControlText(hwndPlain, buf.data(), c.cb), (int)c.want.size());
        EXPECT_TRUE(std::string(buf.data()) == c.want) << strlen(buf.data()) << " bytes";
        for (int i = c.cb; i < c.cb + 8; ++i)
            ASSERT_EQ(buf[i], 0x5A);
        // A field with a buffer of that size shows and gives the same.
        DlgSetItemExtra(prs, kName, c.cb);
        SetText(prs, kName, c.text.c_str());
        std::vector<char> szItem(c.cb + 1);
        EXPECT_EQ(DlgGetItemText(prs, kName, szItem.data()), (int)c.want.size());
        EXPECT_TRUE(std::string(szItem.data()) == c.want) << strlen(szItem.data()) << " bytes";
        values[0] = (intptr_t)buf.data();
        ASSERT_TRUE(FDlgGetValues(prs, values, true));
        EXPECT_TRUE(std::string(buf.data()) == c.want) << strlen(buf.data()) << " bytes";
    }
    ::DestroyWindow(hwndPlain);
    DlgDestroyModeless(prs);
}

// Blank and equal look at the whole text, however long.
TEST_F(DlgRunTest, BlankAndEqualSeeTheWholeText)
{
    char szName[16];
    intptr_t values[cValues];
    DlgRunState* prs = RunValues(szName, values);
    ASSERT_TRUE(prs);
    DlgSetItemExtra(prs, kName, 2000);
    const std::string sA255(255, 'a');
    struct Case {
        std::string text;
        bool fBlank;
    } rgcase[] = {
        {std::string(300, ' ') + "x", false},
        {Repeat("\xE4\xB8\xAD", 100), false},   // 300 bytes
        {std::string(300, ' ') + "\t", true},
        {"", true},
    };
    for (const Case& c : rgcase) {
        SetText(prs, kName, c.text.c_str());
        EXPECT_EQ(FDlgItemBlank(prs, kName), c.fBlank) << c.text.size();
    }
    SetText(prs, kName, std::string(1500, 'x').c_str());
    EXPECT_FALSE(FDlgItemTextEmpty(prs, kName));
    SetText(prs, kName, "");
    EXPECT_TRUE(FDlgItemTextEmpty(prs, kName));
    SetText(prs, kName, (sA255 + "b").c_str());
    EXPECT_FALSE(FDlgItemTextEquals(prs, kName, sA255.c_str()));
    EXPECT_TRUE(FDlgItemTextEquals(prs, kName, (std::string(255, 'A') + "B").c_str()));
    SetText(prs, kName, "Yes");
    EXPECT_TRUE(FDlgItemTextEquals(prs, kName, "yES"));
    EXPECT_FALSE(FDlgItemTextEquals(prs, kName, "yes "));
    DlgDestroyModeless(prs);
}

// What the user can type into a field is what its buffer keeps, so the caller gets what was shown.
TEST_F(DlgRunTest, FieldTakesNoMoreThanItsBufferKeeps)
{
    char szName[16];
    intptr_t values[cValues];
    DlgRunState* prs = RunValues(szName, values);
    ASSERT_TRUE(prs);
    HWND hwndName = HwndDlgItem(prs, kName);
    auto shown = [&] {
        char sz[256];
        GetWindowTextUtf8(hwndName, sz, sizeof sz);
        return std::string(sz);
    };
    auto typed = [&](const std::string& s) {
        WszArg w(s.c_str());
        for (const wchar_t* pwch = w.Wsz(); *pwch; ++pwch)
            ::SendMessageW(hwndName, WM_CHAR, *pwch, 1);
    };
    auto read = [&] {
        EXPECT_TRUE(FDlgGetValues(prs, values, true));
        return std::string(szName);
    };
    // 40 characters typed: 15 stay.
    typed(std::string(40, 'k'));
    EXPECT_EQ(shown(), std::string(15, 'k'));
    EXPECT_EQ(read(), shown());
    // Two-byte letters: 7 fill 14 of the 15 bytes.
    SetText(prs, kName, "");
    typed(Repeat("\xD0\xB6", 12));
    EXPECT_EQ(shown(), Repeat("\xD0\xB6", 7));
    EXPECT_EQ(read(), shown());
    // A paste in the middle keeps what was there and as much of the paste as fits, whole.
    SetText(prs, kName, "abcdef");
    ::SendMessageW(hwndName, EM_SETSEL, 3, 3);
    WszArg wPaste((Repeat(sGrin, 4) + "zz").c_str());
    ::SendMessageW(hwndName, EM_REPLACESEL, TRUE, (LPARAM)wPaste.Wsz());
    EXPECT_EQ(shown(), "abc" + Repeat(sGrin, 2) + "def");
    EXPECT_EQ(read(), shown());
    // A text set by the program is cut to the buffer too.
    DlgSetItemText(prs, kName, Repeat("\xE2\x82\xAC", 9).c_str());
    EXPECT_EQ(shown(), Repeat("\xE2\x82\xAC", 5));
    EXPECT_EQ(read(), shown());
    // A new buffer size moves the limit.
    DlgSetItemExtra(prs, kName, 6);
    SetText(prs, kName, "");
    typed(std::string(40, 'q'));
    EXPECT_EQ(shown(), "qqqqq");
    DlgDestroyModeless(prs);
}

// Out of memory only the start of a long text can be read: the field is still cut to what its
// buffer keeps, and a text that could not be read whole is neither blank nor equal to another.
TEST_F(DlgRunTest, FieldIsCutAndJudgedWithoutMemory)
{
    char szName[16];
    intptr_t values[cValues];
    DlgRunState* prs = RunValues(szName, values);
    ASSERT_TRUE(prs);
    HWND hwndName = HwndDlgItem(prs, kName);
    DlgSetItemExtra(prs, kName, 300);
    struct Case {
        std::wstring text;
        int cwchShown;   // units the field keeps
    } rgcase[] = {
        {std::wstring(600, L'x'), 255},            // only what could be read stays, whole
        {std::wstring(400, 0x4E2D), 99},           // three bytes each: 99 of the 255 read fit
        {std::wstring(200, L'y'), 200},            // read whole: fits
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.text.size());
        SetHeapFailCountdown(0, 1000);
        ::SetWindowTextW(hwndName, c.text.c_str());
        int cwch = ::GetWindowTextLengthW(hwndName);
        SetHeapFailCountdown(0, 0);
        EXPECT_EQ(cwch, c.cwchShown);
    }
    DlgSetItemExtra(prs, kName, 2000);
    std::wstring wSpaces(300, L' ');
    ::SetWindowTextW(hwndName, (wSpaces + L"x").c_str());
    SetHeapFailCountdown(0, 1000);
    bool fBlank = FDlgItemBlank(prs, kName);
    SetHeapFailCountdown(0, 0);
    EXPECT_FALSE(fBlank);
    // Nor is a text equal to one that could not be converted.
    ::SetWindowTextW(hwndName, L"");
    SetHeapFailCountdown(0, 1000);
    bool fEqual = FDlgItemTextEquals(prs, kName, std::string(200, 'a').c_str());
    SetHeapFailCountdown(0, 0);
    EXPECT_FALSE(fEqual);
    DlgDestroyModeless(prs);
}

// Random typing, pasting, deleting and setting (lone surrogates included) in fields of several
// buffer sizes: the field never shows more than its buffer keeps, and reads back as shown.
TEST_F(DlgRunTest, RandomEditingReadsBackAsShown)
{
    std::mt19937 rng(3);
    auto shown = [](HWND h) {
        int cwch = ::GetWindowTextLengthW(h);
        std::wstring w(cwch + 1, 0);
        w.resize(std::max(::GetWindowTextW(h, w.data(), cwch + 1), 0));
        int cb = w.empty() ? 0 : ::WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
        std::string s(cb, 0);
        if (cb)
            ::WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), s.data(), cb, nullptr, nullptr);
        return s;
    };
    const wchar_t rgwchPool[] = {L'a', L'Z', 0xE9, 0x4E2D, L' ', 0xD83D, 0xDE00};
    std::vector<char> buf(16);
    DlgItem rgit[] = {
        {0, 1, 1, 20, nullptr, ditEdit, 0, kName, 0, 16},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    DlgTable dt = {0, 0, 3, 30, "Random", RecordingProc, dlgfRowFirst, 0, rgit};
    intptr_t values[1] = {(intptr_t)buf.data()};
    DlgRunState* prs = DlgRunModeless(&dt, 0, values, nullptr);
    ASSERT_TRUE(prs);
    HWND h = HwndDlgItem(prs, kName);
    for (int cb : {16, 7, 4, 3, 1}) {
        SCOPED_TRACE(cb);
        DlgSetItemExtra(prs, kName, cb);   // a shorter buffer cuts the text at once
        ASSERT_LE((int)shown(h).size(), cb - 1);
        for (int iter = 0; iter < 150; ++iter) {
            int op = rng() % 5;
            std::wstring w;
            for (int i = 0, n = (int)(rng() % 8); i < n; ++i)
                w += rgwchPool[rng() % 7];
            if (op == 0) {
                for (wchar_t wch : w)
                    ::SendMessageW(h, WM_CHAR, wch, 1);
            } else if (op == 1) {
                ::SendMessageW(h, EM_REPLACESEL, TRUE, (LPARAM)w.c_str());
            } else if (op == 2) {
                int cwch = ::GetWindowTextLengthW(h) + 1;
                ::SendMessageW(h, EM_SETSEL, rng() % cwch, rng() % cwch);
            } else if (op == 3) {
                ::SetWindowTextW(h, w.c_str());
            } else {
                ::SendMessageW(h, WM_CHAR, 8, 1);   // Backspace
            }
            std::string s = shown(h);
            ASSERT_LE((int)s.size(), cb - 1) << iter;
            ASSERT_TRUE(FDlgGetValues(prs, values, true));
            ASSERT_EQ(std::string(buf.data()), s) << iter;
        }
    }
    DlgDestroyModeless(prs);
}

// A multi-line field reports no change for a text set on it: the program's texts are cut all the same.
TEST_F(DlgRunTest, MultiLineFieldTakesNoMoreThanItsBufferKeeps)
{
    char szNotes[12] = "";
    DlgItem rgit[] = {
        {0, 1, 3, 20, nullptr, ditEdit, difWantReturn, kNotes, 0, (int32_t)sizeof szNotes},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    DlgTable dt = {0, 0, 5, 30, "Notes", RecordingProc, dlgfRowFirst, 0, rgit};
    intptr_t values[1] = {(intptr_t)szNotes};
    DlgRunState* prs = DlgRunModeless(&dt, 0, values, nullptr);
    ASSERT_TRUE(prs);
    HWND hwnd = HwndDlgItem(prs, kNotes);
    ASSERT_TRUE(::GetWindowLongW(hwnd, GWL_STYLE) & ES_MULTILINE);
    DlgSetItemText(prs, kNotes, ("ab\r\n" + Repeat(sGrin, 3)).c_str());
    char sz[64];
    GetWindowTextUtf8(hwnd, sz, sizeof sz);
    EXPECT_EQ(std::string(sz), "ab\r\n" + Repeat(sGrin, 1));   // 8 bytes: a second pair would pass 11
    ASSERT_TRUE(FDlgGetValues(prs, values, true));
    EXPECT_STREQ(szNotes, sz);
    DlgDestroyModeless(prs);
}

TEST_F(DlgRunTest, EditableComboTakesNoMoreThanItsBufferKeeps)
{
    char szFruit[8] = "";
    char szLong[] = "\xD0\xB6\xD0\xB6\xD0\xB6\xD0\xB6\xD0\xB6";   // 10 bytes
    DlgItem rgit[] = {
        {0, 1, 1, 20, nullptr, ditCombo, 0, kFruit, 0, (int32_t)sizeof szFruit},
        {6, 1, 3, 20, nullptr, ditList, 0, kList, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    DlgTable dt = {0, 0, 10, 30, "Combo", RecordingProc, dlgfRowFirst, 0, rgit};
    intptr_t values[2] = {(intptr_t)szLong, 0};
    DlgRunState* prs = DlgRunModeless(&dt, 0, values, nullptr);
    ASSERT_TRUE(prs);
    HWND hwndCombo = HwndDlgItem(prs, kFruit);
    HWND hwndEdit = ::FindWindowExW(hwndCombo, nullptr, L"Edit", nullptr);
    ASSERT_TRUE(hwndEdit);
    char sz[64];
    // Texts the program sets are cut to the buffer as well: the first value, a text, a
    // length-prefixed text, values set again.
    const std::string sCut = "\xD0\xB6\xD0\xB6\xD0\xB6";
    GetWindowTextUtf8(hwndCombo, sz, sizeof sz);
    EXPECT_EQ(std::string(sz), sCut);
    SetWindowTextUtf8(hwndCombo, "");
    DlgSetItemText(prs, kFruit, szLong);
    GetWindowTextUtf8(hwndCombo, sz, sizeof sz);
    EXPECT_EQ(std::string(sz), sCut);
    const unsigned char st[] = "\x09" "abcdefghi";
    DlgSetItemTextSt(prs, kFruit, st);
    GetWindowTextUtf8(hwndCombo, sz, sizeof sz);
    EXPECT_EQ(std::string(sz), "abcdefg");
    DlgSetValues(prs, values);
    GetWindowTextUtf8(hwndCombo, sz, sizeof sz);
    EXPECT_EQ(std::string(sz), sCut);
    SetWindowTextUtf8(hwndCombo, "");
    for (wchar_t wch : std::wstring(20, L'm'))
        ::SendMessageW(hwndEdit, WM_CHAR, wch, 1);
    GetWindowTextUtf8(hwndCombo, sz, sizeof sz);
    EXPECT_EQ(std::string(sz), std::string(7, 'm'));
    ::SendMessageW(hwndEdit, EM_SETSEL, 0, -1);
    WszArg wPaste(("ab" + Repeat(sGrin, 3)).c_str());
    ::SendMessageW(hwndEdit, EM_REPLACESEL, TRUE, (LPARAM)wPaste.Wsz());
    GetWindowTextUtf8(hwndCombo, sz, sizeof sz);
    EXPECT_EQ(std::string(sz), "ab" + sGrin);   // 6 bytes: a second pair would pass the 7
    EXPECT_LE(strlen(sz), 7u);
    values[0] = (intptr_t)szFruit;
    ASSERT_TRUE(FDlgGetValues(prs, values, true));
    EXPECT_STREQ(szFruit, sz);
    DlgDestroyModeless(prs);
}

TEST_F(DlgRunTest, UnknownKeyOrIndexChangesNothing)
{
    char szName[16];
    intptr_t values[cValues] = {(intptr_t)szName, 15, 1};
    DlgRunState* prs = DlgRunModeless(&dtValues, 0, values, nullptr);
    ASSERT_TRUE(prs);
    std::vector<DlgItem> before = prs->items;
    EXPECT_EQ(DlgGetItemValue(prs, 999), 0);
    DlgSetItemValue(prs, 999, 5);
    DlgSetItemText(prs, 999, "x");
    DlgEnableItem(prs, 999, false);
    EXPECT_EQ(DlgItemAt(prs, prs->cItems), nullptr);
    EXPECT_EQ(DlgItemAt(prs, -1), nullptr);
    EXPECT_FALSE(HwndDlgItem(prs, 999));
    EXPECT_EQ(DlgGetItemText(prs, 999, szName), 0);
    ASSERT_EQ(before.size(), prs->items.size());
    EXPECT_EQ(memcmp(before.data(), prs->items.data(), before.size() * sizeof(DlgItem)), 0);
    // Known keys read and set by value.
    EXPECT_EQ(DlgGetItemValue(prs, kCount), 15);
    EXPECT_EQ(DlgGetItemValue(prs, kWrap), 1);
    DlgSetItemValue(prs, kDir, 2);
    EXPECT_EQ(::SendMessageW(HwndDlgItem(prs, kDown), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(::SendMessageW(HwndDlgItem(prs, kUp), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    DlgSetItemValue(prs, kCount, -7);
    EXPECT_EQ(DlgGetItemValue(prs, kCount), -7);
    DlgDestroyModeless(prs);
}

// ---- Modeless runs ----

TEST_F(DlgRunTest, ModelessRunPumpDestroy)
{
    char szName[16];
    intptr_t values[cValues] = {(intptr_t)szName, 15};
    DlgRunState* prs = DlgRunModeless(&dtValues, 0, values, nullptr);
    ASSERT_TRUE(prs);
    HWND hwnd = prs->hwnd;
    EXPECT_EQ(DlgPump(prs), 0);
    gCalls.clear();
    DlgDestroyModeless(prs);
    EXPECT_FALSE(::IsWindow(hwnd));
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].msg, dlgmCommand);
    EXPECT_EQ(gCalls[0].key, dlgKeyCancel);
    EXPECT_EQ(gCalls[1].msg, dlgmClose);

    // A button pressed while pumped ends it: the pump gives its key.
    prs = DlgRunModeless(&dtValues, 0, values, nullptr);
    ASSERT_TRUE(prs);
    hwnd = prs->hwnd;
    SetText(prs, kCount, "12");
    ::PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(idDlgItemFirst + DlgIndexFromKey(prs, dlgKeyOk), BN_CLICKED), 0);
    EXPECT_EQ(DlgPumpFor(prs, 200, false), dlgKeyOk);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(values[1], 12);
}

// ---- Positions ----

const char szPosHex[] =
    "02000000020000002400000014000000000000000000000000000000"   // count 2, element 36, growth 20
    "4d000000640000003200000090010000f4010000"                   // key 77: 100,50 - 400,500
    "0a000000140000001e00000028000000"                           // owner 10,20 - 30,40
    "feffffff0100000002000000030000000400000000000000000000000000000000000000";   // key -2, no owner

std::string Hex(const uint8_t* pb, size_t cb)
{
    static const char rgch[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < cb; ++i)
        s += rgch[pb[i] >> 4], s += rgch[pb[i] & 15];
    return s;
}
std::vector<uint8_t> Bytes(const char* szHex)
{
    std::vector<uint8_t> rgb;
    for (size_t i = 0; szHex[i] && szHex[i + 1]; i += 2)
        rgb.push_back((uint8_t)std::stoi(std::string(szHex + i, 2), nullptr, 16));
    return rgb;
}

TEST_F(DlgRunTest, PositionImageReadsBackAndRefusesDamage)
{
    std::vector<uint8_t> rgb = Bytes(szPosHex);
    ASSERT_TRUE(FReadDlgPositions(rgb.data(), (int)rgb.size()));
    EXPECT_EQ(CDlgPositions(), 2);
    ASSERT_EQ(CbDlgPositionsImage(), (int)rgb.size());
    std::vector<uint8_t> rgbOut(rgb.size() + 4, 0xEE);
    EXPECT_EQ(CbWriteDlgPositions(rgbOut.data(), (int)rgbOut.size()), (int)rgb.size());
    EXPECT_EQ(Hex(rgbOut.data(), rgb.size()), szPosHex);
    EXPECT_EQ(CbWriteDlgPositions(rgbOut.data(), (int)rgb.size() - 1), 0);

    // Through a file, as the workspace keeps it.
    TempDir dir;
    Fn fn = OpenFnRW((dir / "pos.bin").c_str(), true);
    ASSERT_GE(fn, 0);
    ASSERT_TRUE(DlgSavePositions(fn));
    std::vector<uint8_t> rgbFile(CbOfFn(fn));
    SeekFn(fn, 0);
    ASSERT_TRUE(FReadFn(fn, rgbFile.data(), (uint32_t)rgbFile.size()));
    EXPECT_EQ(Hex(rgbFile.data(), rgbFile.size()), szPosHex);
    SeekFn(fn, 0);
    DlgFreePositions();
    EXPECT_TRUE(DlgSavePositions(fn));   // no list: nothing written
    EXPECT_EQ(PosOfFn(fn), 0u);
    ASSERT_TRUE(DlgLoadPositions(fn));
    EXPECT_EQ(CDlgPositions(), 2);
    CloseFn(fn);

    // Another element size is dropped, the list kept; a cut or inconsistent image fails and
    // leaves no block behind; a header alone is an empty list.
    std::vector<uint8_t> rgb37 = rgb;
    rgb37[8] = 37;
    rgb37.resize(28 + 2 * 37);
    struct Damage {
        const char* name;
        std::vector<uint8_t> rgb;
        bool fOk;
        int cAfter;
    } rgd[] = {
        {"element size 37", rgb37, true, 2},
        {"cut in a record", std::vector<uint8_t>(rgb.begin(), rgb.end() - 5), false, 2},
        {"cut in the header", std::vector<uint8_t>(rgb.begin(), rgb.begin() + 20), false, 2},
        {"negative count", [&] { auto r = rgb; r[3] = 0x80; return r; }(), false, 2},
        {"huge count", [&] { auto r = rgb; r[2] = 0x7F; return r; }(), false, 2},
        {"zero element size", [&] { auto r = rgb; r[8] = 0; return r; }(), false, 2},
        {"header only", std::vector<uint8_t>(rgb.begin(), rgb.begin() + 28), false, 2},
    };
    rgd[6].rgb[0] = 0;   // count 0
    rgd[6].fOk = true, rgd[6].cAfter = 0;
    for (const Damage& d : rgd) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(FReadDlgPositions(rgb.data(), (int)rgb.size()));
        int cBlocks = CHeapBlocks();
        EXPECT_EQ(FReadDlgPositions(d.rgb.data(), (int)d.rgb.size()), d.fOk);
        EXPECT_EQ(CDlgPositions(), d.cAfter);
        if (!d.fOk) {
            EXPECT_EQ(CHeapBlocks(), cBlocks);
        }
    }

    // Mutated and cut images never crash; what is accepted holds together.
    uint32_t seed = 18;
    auto rand = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
    for (int n = 0; n < 3000; ++n) {
        std::vector<uint8_t> r = rgb;
        for (int k = 1 + rand() % 4; k > 0; --k)
            r[rand() % r.size()] = (uint8_t)rand();
        r.resize(rand() % (r.size() + 1));
        ASSERT_TRUE(FReadDlgPositions(rgb.data(), (int)rgb.size()));
        int cBlocks = CHeapBlocks();
        if (FReadDlgPositions(r.data(), (int)r.size())) {
            ASSERT_EQ(CbDlgPositionsImage(), 28 + CDlgPositions() * 36);
        } else {
            ASSERT_EQ(CHeapBlocks(), cBlocks);
            ASSERT_EQ(CDlgPositions(), 2);
        }
    }
    // A failing allocation leaves the old list and no block behind.
    for (int nSucceed = 0; nSucceed < 4; ++nSucceed) {
        ASSERT_TRUE(FReadDlgPositions(rgb.data(), (int)rgb.size()));
        std::vector<uint8_t> rgbOne(rgb.begin(), rgb.begin() + 28 + 36);
        rgbOne[0] = 1;
        int cBlocks = CHeapBlocks();
        SetHeapFailCountdown(nSucceed, 1);
        bool fOk = FReadDlgPositions(rgbOne.data(), (int)rgbOne.size());
        SetHeapFailCountdown(0, 0);
        ErcClear();
        EXPECT_EQ(CDlgPositions(), fOk ? 1 : 2) << nSucceed;
        if (!fOk) {
            EXPECT_EQ(CHeapBlocks(), cBlocks) << nSucceed;
        }
    }

    // The same through a file: a truncated image fails with nothing left allocated.
    fn = OpenFnRW((dir / "cut.bin").c_str(), true);
    ASSERT_GE(fn, 0);
    ASSERT_TRUE(FWriteFn(fn, rgb.data(), (uint32_t)rgb.size() - 5));
    SeekFn(fn, 0);
    int cBlocks = CHeapBlocks();
    EXPECT_FALSE(DlgLoadPositions(fn));
    EXPECT_EQ(CHeapBlocks(), cBlocks);
    CloseFn(fn);
}

TEST_F(DlgRunTest, PositionReusedWhileOwnerUnchanged)
{
    HWND hwndMain = MakeMain(40, 40);
    DlgItem rgit[] = {
        {1, 1, 1, 10, "OK", ditButton, difDefault | difEnds, dlgKeyOk, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    DlgTable dt = {0, 0, 4, 20, "Placed", RecordingProc, dlgfRowFirst, 77, rgit};
    RECT rcSeen = {};
    auto look = [&rcSeen](DlgRunState* prs) { ::GetWindowRect(prs->hwnd, &rcSeen); };
    auto ok = [](DlgRunState* prs) { Command(prs, dlgKeyOk); };
    // First run: moved by the user (here the test), then closed: stored with the owner's rectangle.
    RunScripted(&dt, nullptr, {[](DlgRunState* prs) { ::SetWindowPos(prs->hwnd, nullptr, 300, 260, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }, ok});
    ASSERT_EQ(CDlgPositions(), 1);
    // Second run: it comes back there.
    RunScripted(&dt, nullptr, {look, ok});
    EXPECT_EQ(rcSeen.left, 300);
    EXPECT_EQ(rcSeen.top, 260);
    // The owner moved: the stored place is not used (the dialog is fitted to the owner instead).
    ::SetWindowPos(hwndMain, nullptr, 200, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RunScripted(&dt, nullptr, {look, ok});
    EXPECT_FALSE(rcSeen.left == 300 && rcSeen.top == 260);
    RECT rcMain;
    ::GetWindowRect(hwndMain, &rcMain);
    EXPECT_GE(rcSeen.left, rcMain.left);
    EXPECT_LE(rcSeen.right, rcMain.right);
}

// ---- Item operations with the stand-in list ----

const DlgItem rgitOps[] = {
    {0, 1, 1, 20, nullptr, ditEdit, 0, kName, 0, 32},
    {1, 1, 3, 20, nullptr, ditList, 0, kList, 0, 0},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, kDir, 0, 0},
    {5, 1, 1, 8, "Up", ditRadio, 0, kUp, 0, 2},
    {5, 10, 1, 8, "Down", ditRadio, 0, kDown, 0, 2},
    {6, 1, 1, 20, "Wrap", ditCheck, 0, kWrap, 0, 0},
    {7, 1, 1, 10, "OK", ditButton, difDefault | difEnds, dlgKeyOk, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtOps = {0, 0, 9, 30, "Ops", RecordingProc, dlgfRowFirst, 0, rgitOps};

TEST_F(DlgRunTest, ItemOperationsWithTheList)
{
    char szName[32] = "ban";
    intptr_t values[5] = {(intptr_t)szName, 1, 0, 0};
    DlgRunState* prs = DlgRunModeless(&dtOps, 0, values, nullptr);
    ASSERT_TRUE(prs);
    EXPECT_EQ(PdlgFromHwnd(prs->hwnd), prs);

    // Disabling the radio group disables its buttons.
    DlgEnableItem(prs, kDir, false);
    EXPECT_FALSE(::IsWindowEnabled(HwndDlgItem(prs, kUp)));
    EXPECT_FALSE(::IsWindowEnabled(HwndDlgItem(prs, kDown)));
    DlgEnableItem(prs, kDir, true);
    EXPECT_TRUE(::IsWindowEnabled(HwndDlgItem(prs, kDown)));
    // Disabling the focused edit passes the focus on first.
    HWND hwndEdit = HwndDlgItem(prs, kName);
    ::SetFocus(hwndEdit);
    ASSERT_EQ(::GetFocus(), hwndEdit);
    DlgEnableItem(prs, kName, false);
    EXPECT_FALSE(::IsWindowEnabled(hwndEdit));
    EXPECT_NE(::GetFocus(), hwndEdit);
    EXPECT_FALSE(FDlgItemEnabled(prs, kName));
    DlgEnableItem(prs, kName, true);

    // Selecting from the edit happens once per change of its text.
    HWND hwndList = HwndDlgItem(prs, kList);
    WatchList(hwndList);
    LbSetCurSel(hwndList, 1);
    int cAsked = gSpy.cGetCurSel;
    EXPECT_TRUE(FDlgSelectListFromEdit(prs, kName, kList, false));
    EXPECT_EQ(gSpy.cGetCurSel, cAsked + 1);
    EXPECT_EQ(prs->items[DlgIndexFromKey(prs, kList)].value, 1);
    EXPECT_TRUE(FDlgItemUnmodified(prs, kName));
    EXPECT_TRUE(FDlgSelectListFromEdit(prs, kName, kList, false));
    EXPECT_EQ(gSpy.cGetCurSel, cAsked + 1);
    Command(prs, kName, EN_CHANGE);   // the user typed
    EXPECT_FALSE(FDlgItemUnmodified(prs, kName));
    EXPECT_TRUE(FDlgSelectListFromEdit(prs, kName, kList, false));
    EXPECT_EQ(gSpy.cGetCurSel, cAsked + 2);

    // The list's requests come back through messages 12 and 11 and the type-ahead.
    std::string sText;
    EXPECT_EQ(CLbItems(hwndList), 5);
    EXPECT_EQ(AskOwner(hwndList, lbrCount, 0), 5);
    EXPECT_EQ(AskOwner(hwndList, lbrText, 2, &sText), 9);
    EXPECT_EQ(sText, "blueberry");
    EXPECT_EQ(AskOwner(hwndList, lbrKey, 0), 1);
    EXPECT_EQ(AskOwner(hwndList, 99, 0), 0);
    struct TypeAhead {
        int curSel;
        intptr_t kc;
        int row;
    } rgta[] = {
        {0, 'b', 1},       // from the row after the current one
        {1, 'b', 2},       // again: the next "b" row
        {2, 'b', 1},       // wraps around
        {0, 'L', 2},       // a second character within 500 ms: "bl"
        {0, 'z', -1},
        {0, 0x800028, -1}, // a non-character key
    };
    for (const TypeAhead& ta : rgta) {
        SCOPED_TRACE(ta.kc);
        LbSetCurSel(hwndList, ta.curSel);
        if (ta.kc == 'L')
            AskOwner(hwndList, lbrTypeAhead, 'b');
        EXPECT_EQ(AskOwner(hwndList, lbrTypeAhead, ta.kc), ta.row);
        ::Sleep(ta.kc == 'b' ? 600 : 0);   // so that the next "b" starts afresh
    }
    EXPECT_GE(CCalls(dlgmRowCount, kList), 1);
    EXPECT_GE(CCalls(dlgmRowText, kList), 1);

    // Text operations.
    DlgSetItemText(prs, kName, "  \t");
    EXPECT_TRUE(FDlgItemBlank(prs, kName));
    EXPECT_TRUE(FDlgItemHasText(prs, kName));
    DlgSetItemTextF(prs, kName, "n=%d", 42);
    EXPECT_TRUE(FDlgItemTextEquals(prs, kName, "N=42"));
    DWORD ichStart = 1, ichEnd = 0;
    ::SendMessageW(hwndEdit, EM_GETSEL, (WPARAM)&ichStart, (LPARAM)&ichEnd);
    EXPECT_EQ(ichStart, 0u);
    EXPECT_EQ(ichEnd, 4u);
    DlgSetCueBanner(prs, kName, "type here");
    DlgSetItemKey(prs, kWrap, 40);
    EXPECT_FALSE(FDlgHasItem(prs, kWrap));
    EXPECT_TRUE(FDlgHasItem(prs, 40));
    EXPECT_EQ(DlgGetItemExtent(prs, kName), 20);
    DlgDestroyModeless(prs);
}

} // namespace

namespace {

// ---- Double clicks, pressed items, user items and separators ----

TEST_F(DlgRunTest, DoubleClickPressesTheDefaultOrThePressedItem)
{
    DlgItem rgit[] = {
        {0, 1, 3, 20, nullptr, ditList, difCentre, kList, 0, 0},
        {0, 0, 0, 0, nullptr, ditRadioGroup, 0, kDir, 0, 0},
        {4, 1, 1, 8, "Up", ditRadio, 0, kUp, 0, 1},
        {4, 10, 1, 8, "Down", ditRadio, 0, kDown, 0, 1},
        {5, 1, 1, 10, "Go", ditButton, difEnds, 5, 0, 0},
        {5, 12, 1, 10, "OK", ditButton, difDefault | difEnds, dlgKeyOk, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    DlgTable dt = {0, 0, 7, 30, "Double", RecordingProc, dlgfRowFirst, 0, rgit};
    struct Case {
        int key, code;
        bool fPressGo;
        int keyEnded;
    } rgc[] = {
        {kList, LBN_DBLCLK, false, dlgKeyOk},
        {kList, LBN_DBLCLK, true, 5},
        {kDown, BN_DOUBLECLICKED, false, dlgKeyOk},
        {kDown, BN_CLICKED, false, 0},   // a plain click reports the group and ends nothing
    };
    for (const Case& c : rgc) {
        SCOPED_TRACE(c.key * 100 + c.code + c.fPressGo * 1000);
        gCalls.clear();
        bool fPress = c.fPressGo;
        gOnCall = [fPress](DlgRunState* prs, int msg, int) {
            if (msg == dlgmDoubleClick && fPress)
                DlgPressItem(prs, 5);
        };
        intptr_t values[3] = {0, 0};
        DlgRunState* prs = DlgRunModeless(&dt, 0, values, nullptr);
        ASSERT_TRUE(prs);
        HWND hwnd = prs->hwnd;
        Command(prs, c.key, c.code);
        EXPECT_EQ(CCalls(dlgmDoubleClick, c.key), c.code == BN_CLICKED ? 0 : 1);
        if (c.keyEnded) {
            EXPECT_FALSE(::IsWindow(hwnd));
            EXPECT_EQ(CCalls(dlgmCommand, c.keyEnded), 1);
            EXPECT_EQ(CCalls(dlgmCommand, c.keyEnded == 5 ? dlgKeyOk : 5), 0);
        } else {
            EXPECT_EQ(CCalls(dlgmCommand, kDir), 1);
            Command(prs, kDown, BN_CLICKED);   // the checked button again: reported again
            EXPECT_EQ(CCalls(dlgmCommand, kDir), 2);
            EXPECT_EQ(DlgGetItemValue(prs, kDir), 1);
            DlgDestroyModeless(prs);
        }
    }
}

TEST_F(DlgRunTest, UserItemsAndSeparatorsAreEngineControls)
{
    const int kUser = 30, kLine = 31;
    DlgItem rgit[] = {
        {0, 1, 1, 20, "Section", ditSeparator, 0, kLine, 0, 0},
        {1, 1, 3, 20, nullptr, ditUser, 0x8, kUser, 0, 0},
        {0, 25, 4, 1, nullptr, ditVSeparator, 0, 32, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    DlgTable dt = {0, 0, 5, 30, "User", RecordingProc, dlgfRowFirst, 0, rgit};
    intptr_t values[1] = {7};
    DlgRunState* prs = DlgRunModeless(&dt, 0, values, nullptr);
    ASSERT_TRUE(prs);   // the classes are registered, so the dialog could be made
    HWND hwndUser = HwndDlgItem(prs, kUser);
    ASSERT_TRUE(hwndUser);
    EXPECT_EQ(::SendMessageW(hwndUser, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS);
    EXPECT_EQ(::SendMessageW(HwndDlgItem(prs, kLine), WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    gCalls.clear();
    ::SendMessageW(hwndUser, WM_CHAR, 'x', 0x2D0001);
    ::InvalidateRect(hwndUser, nullptr, TRUE);
    ::UpdateWindow(hwndUser);
    ::SetWindowPos(hwndUser, nullptr, 0, 0, 50, 40, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(CCalls(dlgmUserKey, kUser), 1);
    EXPECT_EQ(CCalls(dlgmUserPaint, kUser), 1);
    EXPECT_EQ(CCalls(dlgmUserSize, kUser), 1);
    intptr_t v = 0;
    ASSERT_TRUE(FDlgGetValues(prs, &v, true));
    EXPECT_EQ(v, 7);   // the value kept for the procedure
    DlgDestroyModeless(prs);
}

} // namespace

namespace {

TEST_F(DlgRunTest, ProcedureThatDestroysItsOwnDialog)
{
    // During initialisation: the dialog is not made, the run gives 2.
    gOnCall = [](DlgRunState* prs, int msg, int) {
        if (msg == dlgmInit)
            ::DestroyWindow(prs->hwnd);
    };
    char szName[16];
    intptr_t values[cValues] = {(intptr_t)szName, 15};
    EXPECT_EQ(DlgRun(&dtValues, 0, values), dlgKeyCancel);
    EXPECT_EQ(PdlgCurrent(), nullptr);
    // During a command of a modal run: the loop sees the window go and returns its key.
    MakeMain(60, 60);
    gOnCall = [](DlgRunState* prs, int msg, int key) {
        if (msg == dlgmCommand && key == kWrap)
            ::DestroyWindow(prs->hwnd);
    };
    EXPECT_EQ(RunScripted(&dtValues, values, {[](DlgRunState* prs) { Command(prs, kWrap); }}), kWrap);
    EXPECT_TRUE(::IsWindowEnabled(hwndMainFrame));
    EXPECT_FALSE(FInModalState());
    // A modeless dialog destroyed from its own command.
    gOnCall = [](DlgRunState* prs, int msg, int key) {
        if (msg == dlgmCommand && key == kWrap)
            DlgDestroyModeless(prs);
    };
    DlgRunState* prs = DlgRunModeless(&dtValues, 0, values, nullptr);
    ASSERT_TRUE(prs);
    HWND hwnd = prs->hwnd;
    Command(prs, kWrap);
    EXPECT_FALSE(::IsWindow(hwnd));
}

} // namespace

namespace {

TEST_F(DlgRunTest, HiddenUntilShownAndShowRanges)
{
    DlgItem rgit[] = {
        {0, 1, 1, 20, nullptr, ditEdit, 0, kName, 0, 16},
        {1, 1, 2, 20, nullptr, ditBox, 0, 40, 0, 0},
        {4, 1, 1, 10, "OK", ditButton, difDefault | difEnds, dlgKeyOk, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    DlgTable dt = {0, 0, 6, 30, "Hidden", RecordingProc, dlgfRowFirst | dlgfHidden, 0, rgit};
    char szName[16] = "x";
    intptr_t values[1] = {(intptr_t)szName};
    DlgRunState* prs = DlgRunModeless(&dt, 0, values, nullptr);
    ASSERT_TRUE(prs);
    EXPECT_FALSE(::IsWindowVisible(prs->hwnd));
    ::ShowWindow(prs->hwnd, SW_SHOW);   // suppressed too
    EXPECT_FALSE(::IsWindowVisible(prs->hwnd));
    DlgShow(prs);
    EXPECT_TRUE(::IsWindowVisible(prs->hwnd));
    DlgShowItemRange(prs, 0, 0, false);   // every control but the box
    EXPECT_FALSE(::IsWindowVisible(HwndDlgItem(prs, kName)));
    EXPECT_FALSE(::IsWindowVisible(HwndDlgItem(prs, dlgKeyOk)));
    EXPECT_TRUE(::IsWindowVisible(HwndDlgItem(prs, 40)));
    DlgShowItemRange(prs, kName, kName, true);
    EXPECT_TRUE(::IsWindowVisible(HwndDlgItem(prs, kName)));
    EXPECT_FALSE(::IsWindowVisible(HwndDlgItem(prs, dlgKeyOk)));
    DlgDestroyModeless(prs);
}

} // namespace

namespace {

TEST_F(DlgRunTest, LongTextsBuildAndReadBackCapped)
{
    std::string sTitle(3000, 'T'), sCheck = std::string(2990, 'c') + "&Zed";
    DlgItem rgit[] = {
        {0, 1, 1, 20, sCheck.c_str(), ditCheck, 0, kWrap, 0, 0},
        {1, 1, 1, 20, nullptr, ditValueText, difReadBack, kNotes, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    DlgTable dt = {0, 0, 3, 30, sTitle.c_str(), RecordingProc, dlgfRowFirst, 0, rgit};
    std::string sValue(70000, 'v');
    char szBack[256];
    memset(szBack, 0x5A, sizeof szBack);
    intptr_t values[2] = {0, (intptr_t)sValue.c_str()};
    DlgRunState* prs = DlgRunModeless(&dt, 0, values, nullptr);
    ASSERT_TRUE(prs);
    EXPECT_EQ(::GetWindowTextLengthW(prs->hwnd), 3000);
    EXPECT_EQ(::GetWindowTextLengthW(HwndDlgItem(prs, kWrap)), (int)sCheck.size());   // its own "&" kept
    values[1] = (intptr_t)szBack;
    ASSERT_TRUE(FDlgGetValues(prs, values, true));
    EXPECT_EQ(strlen(szBack), 255u);   // 255 characters in the 256-byte default buffer
    DlgDestroyModeless(prs);
}

} // namespace

namespace {

TEST_F(DlgRunTest, SizingDialogGetsItsSizeBack)
{
    HWND hwndMain = MakeMain(30, 30);
    DlgItem rgit[] = {
        {1, 1, 1, 10, "OK", ditButton, difDefault | difEnds, dlgKeyOk, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    DlgTable dt = {0, 0, 4, 20, "Sized", RecordingProc, dlgfRowFirst | dlgfSizing, 78, rgit};
    DlgRunState* prs = DlgRunModeless(&dt, 0, nullptr, hwndMain);
    ASSERT_TRUE(prs);
    ::SetWindowPos(prs->hwnd, nullptr, 120, 130, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    DlgDestroyModeless(prs);
    prs = DlgRunModeless(&dt, 0, nullptr, hwndMain);
    ASSERT_TRUE(prs);
    RECT rc;
    ::GetWindowRect(prs->hwnd, &rc);
    EXPECT_EQ(rc.left, 120);
    EXPECT_EQ(rc.top, 130);
    EXPECT_EQ(rc.right - rc.left, 400);
    EXPECT_EQ(rc.bottom - rc.top, 300);
    DlgDestroyModeless(prs);
    EXPECT_EQ(CDlgPositions(), 1);   // updated, not appended
}

} // namespace
