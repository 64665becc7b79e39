// The own edit box driven by real input where the rule is about input: clicks, typing against
// the 255-byte limit, caret keys, the hint, paste, the history, the parent's notices, the text as
// UTF-16 and the input-method window; its completion drop-down and its loop; the path box over a
// fixture tree.
#include <gtest/gtest.h>
#include "dlgsteps.h"
#include "toolkit_util.h"
#include "mouse_util.h"
#include "testutil.h"
#include "toolbox/coreditbox.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgedit.h"
#include "toolbox/listbox.h"
#include "toolbox/patheditbox.h"
#include "toolbox/screen.h"
#include "toolbox/sound.h"
#include "toolbox/toolbox.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <imm.h>
#include <functional>
#include <string>
#include <vector>

namespace {

// Drives the edit box and the path box built on it through a real parent window, mostly with
// injected keys and clicks, and checks text, selection, focus and the notices the parent gets.
// Input goes into the system queue, so a test sends it, pumps messages, and only then looks at the
// box. The notices and beeps collect in file-level variables, which tests reset just before the
// step they measure. Three fixtures build on each other: a bare parent, a box with three list
// entries, and a path box over a small folder tree. Where a drop-down loop holds up the test,
// queued keys or a timer do the work inside it.
std::vector<int> codes;   // WM_COMMAND codes the parent received from the box
// A control's WM_COMMAND carries its window in lParam and the notice code in the high word of
// wParam. Commands from menus have a zero lParam and are not recorded.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && lParam && ::GetClassNameW((HWND)lParam, nullptr, 0) >= 0)
        codes.push_back(HIWORD(wParam));
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

int cBeeps;
void CountBeep(UINT) { ++cBeeps; }

void Keys(std::vector<std::pair<WORD, bool>> keys)   // (virtual key, down)
{
    SendKeys(keys);
}
// The modifier goes down first and comes up last, so the key is seen with it held. All events go
// out in one batch.
void Press(WORD vk, WORD vkMod = 0)
{
    if (vkMod)
        Keys({{vkMod, true}, {vk, true}, {vk, false}, {vkMod, false}});
    else
        Keys({{vk, true}, {vk, false}});
}
void TypeText(const std::wstring& wsz)
{
    // Each UTF-16 unit gets its own down and up event, so a character outside the basic plane
    // arrives as two keystrokes, which the box must join. U+1F600, for instance, makes four
    // events.
    std::vector<INPUT> v;
    for (wchar_t wch : wsz)
        for (bool fUp : {false, true}) {
            // The virtual key must stay 0 here: with KEYEVENTF_UNICODE the character travels in
            // the scan code field.
            INPUT in = {};
            in.type = INPUT_KEYBOARD;
            in.ki.wScan = wch;
            in.ki.dwFlags = KEYEVENTF_UNICODE | (fUp ? KEYEVENTF_KEYUP : 0);
            v.push_back(in);
        }
    ::SendInput((UINT)v.size(), v.data(), sizeof(INPUT));
}
// Takes screen coordinates. The first pump lets the pointer's move be handled before the button
// goes down; the last one lets the box act on the click before the caller checks it.
void ClickAt(POINT pt, bool fDouble = false)
{
    ::SetCursorPos(pt.x, pt.y);
    PumpMessages(20);
    // No pumping or waiting between the two clicks, so that they fall within the system's
    // double-click time.
    for (int k = 0; k < (fDouble ? 2 : 1); ++k) {
        INPUT rgin[2] = {};
        rgin[0].type = rgin[1].type = INPUT_MOUSE;
        rgin[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        rgin[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        ::SendInput(2, rgin, sizeof(INPUT));
    }
    PumpMessages(60);
}

int32_t KeyMapDouble(KeyCode kc) { return kc == (kcCtrl | 'Q') ? 1007 : 0; }   // copy on Ctrl+Q

// Gives each test a visible parent that holds the focus, so a box made by Box() starts unfocused.
class EditBoxTest : public ScreenTest {
protected:
    HWND hwndParent = nullptr;
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(FStartDlgsWithList());
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"cor_editboxtest";
        ::RegisterClassW(&wc);
        hwndParent = ::CreateWindowExW(0, L"cor_editboxtest", L"Parent", WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100,
                                       500, 200, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(hwndParent, nullptr);
        ::SetForegroundWindow(hwndParent);
        ::SetFocus(hwndParent);
        // The counters are shared by all tests of the file and would otherwise still hold the
        // previous test's values.
        codes.clear();
        cBeeps = 0;
        SetBeepHook(CountBeep);
        PumpMessages(50);
    }
    void TearDown() override
    {
        // The beep hook, the key lookup and the work area are process-wide. Left set, they would
        // change how boxes in later tests behave.
        SetBeepHook(nullptr);
        SetKeyMapLookup(nullptr);
        SetEditBoxWorkAreaForTest(nullptr);
        // One test destroys the parent itself, so the window may be gone already.
        if (::IsWindow(hwndParent))
            ::DestroyWindow(hwndParent);
        PumpMessages(20);
        ScreenTest::TearDown();
    }
    CorEditBox* Box(bool fCompletion, int y = 10)
    {
        RECT rc = {10, y, 310, y + 24};
        return CorEditBoxNewForHwnd(hwndParent, &rc, true, fCompletion, false);
    }
    // Turns an offset from the left edge of the text area into a screen point at mid-height, the
    // form that ClickAt needs.
    static POINT PtInText(CorEditBox* pbox, int dx)
    {
        POINT pt = {pbox->rcText.left + dx, (pbox->rcText.top + pbox->rcText.bottom) / 2};
        ::ClientToScreen(pbox->hwnd, &pt);
        return pt;
    }
    static std::vector<std::string> CompletionList(CorEditBox* pbox)
    {
        std::vector<std::string> v;
        for (int i = 0; i < pbox->CListItems(); ++i) {
            char sz[256];
            pbox->GetListItem(i, sz);
            v.push_back(sz);
        }
        return v;
    }
};

std::string Sel(CorEditBox* pbox)
{
    int a, b;
    pbox->GetSel(&a, &b);
    return std::to_string(a) + "-" + std::to_string(b);
}

TEST_F(EditBoxTest, ClickSelectsAllWhenUnfocusedAndPlacesTheCaretWhenFocused)
{
    CorEditBox* pbox = Box(false);
    ASSERT_NE(pbox, nullptr);
    pbox->FSetText("hello world");
    // Starts from an empty selection, so that the 0-11 below can only come from the click.
    pbox->SetSel(0, 0);
    ClickAt(PtInText(pbox, 2));
    EXPECT_EQ(::GetFocus(), pbox->hwnd);
    EXPECT_EQ(Sel(pbox), "0-11");
    ClickAt(PtInText(pbox, 200));   // past the text: the caret at its end
    EXPECT_EQ(Sel(pbox), "11-11");
    ClickAt(PtInText(pbox, 1));
    EXPECT_EQ(Sel(pbox), "0-0");
    // A double click takes the word.
    int dxHello = 0;
    {
        // The width of "hello w" is measured with the dialog font rather than written as a pixel
        // count, so the click falls on the word at any font size. Offset 7 lies within "world",
        // which spans 6 to 11.
        HDC hdc = ::GetDC(pbox->hwnd);
        HGDIOBJ h = ::SelectObject(hdc, HfontDlg());
        SIZE size;
        ::GetTextExtentPoint32W(hdc, L"hello w", 7, &size);
        dxHello = size.cx;
        ::SelectObject(hdc, h);
        ::ReleaseDC(pbox->hwnd, hdc);
    }
    ClickAt(PtInText(pbox, dxHello), true);
    EXPECT_EQ(Sel(pbox), "6-11");
}

TEST_F(EditBoxTest, TypingPastTheLimitBeepsAndChangesNothing)
{
    CorEditBox* pbox = Box(false);
    ASSERT_NE(pbox, nullptr);
    ::SetFocus(pbox->hwnd);
    // The limit counts UTF-8 bytes, not characters: 252 + 4 = 256 is refused, 251 + 4 = 255 fits.
    // A character that does not fit is refused whole, never in part.
    struct Case {
        int cbFill;               // ASCII bytes already there
        std::wstring wszTyped;
        bool fTaken;
    } rgcase[] = {
        {255, L"x", false},
        {254, L"x", true},
        {254, L"\u00e9", false},          // two bytes, one left
        {253, L"\u00e9", true},
        {253, L"\u20ac", false},          // three bytes
        {252, L"\U0001F600", false},      // four bytes, outside the basic plane
        {251, L"\U0001F600", true},
    };
    for (const Case& c : rgcase) {
        std::string sz(c.cbFill, 'a');
        // Puts the caret behind the filling with nothing selected; a selection would be replaced
        // by the typed character and make room for it.
        pbox->SetTextCaretEnd(sz.c_str());
        cBeeps = 0;
        codes.clear();
        TypeText(c.wszTyped);
        PumpMessages(60);
        std::string szWanted = sz + (c.fTaken ? Utf8FromWsz(c.wszTyped) : "");
        EXPECT_EQ(pbox->SzText(), szWanted) << c.cbFill;
        // One beep or one change notice per character, also for the one that comes as two UTF-16
        // units: a box that handled the halves separately would give two.
        EXPECT_EQ(cBeeps, c.fTaken ? 0 : 1) << c.cbFill;
        EXPECT_EQ(codes.size(), c.fTaken ? 1u : 0u) << c.cbFill;
        EXPECT_LE(strlen(pbox->SzText()), 255u);
    }
    // Typed over a selection, a character replaces it even in a full box.
    pbox->FSetText(std::string(255, 'b').c_str());
    // Setting the text has left all 255 bytes selected, so typing leaves the new character alone
    // in the box.
    TypeText(L"\u00e9");
    PumpMessages(60);
    EXPECT_EQ(pbox->SzText(), Utf8FromWsz(L"\u00e9"));
}

TEST_F(EditBoxTest, CaretKeysAndNoCaretWhileTextIsSelected)
{
    CorEditBox* pbox = Box(false);
    ASSERT_NE(pbox, nullptr);
    ::SetFocus(pbox->hwnd);
    pbox->FSetText("one two three");
    pbox->SetSel(4, 7);
    POINT pt;
    ::GetCaretPos(&pt);
    // While text is selected the caret is not destroyed but parked far to the left, out of sight.
    // Collapsing the selection brings it back into the box.
    EXPECT_LT(pt.x, -10000);
    Press(VK_RIGHT);
    PumpMessages(40);
    // An arrow key with text selected only collapses the selection: Right goes to its end, 7, not
    // one further to 8. Left goes to its start, as a case below shows.
    EXPECT_EQ(Sel(pbox), "7-7");
    ::GetCaretPos(&pt);
    EXPECT_GE(pt.x, 0);
    EXPECT_LT(pt.x, 300);
    pbox->SetSel(4, 7);
    Press(VK_RIGHT, VK_CONTROL);
    PumpMessages(40);
    // From the selection 4-7 Ctrl+Right reaches the end of the text, while from a bare caret at 4
    // the table below expects 8.
    EXPECT_EQ(Sel(pbox), "13-13");
    struct Case {
        int a, b;
        WORD vk, vkMod;
        const char* szWanted;
    } rgcase[] = {
        {4, 4, VK_RIGHT, VK_CONTROL, "8-8"}, {8, 8, VK_LEFT, VK_CONTROL, "4-4"}, {4, 7, VK_LEFT, 0, "4-4"},
        {4, 4, VK_RIGHT, VK_SHIFT, "4-5"},  {5, 5, VK_END, VK_SHIFT, "5-13"},   {5, 5, VK_HOME, 0, "0-0"},
        {6, 6, VK_BACK, 0, "5-5"},          {6, 6, VK_DELETE, 0, "6-6"},
    };
    for (const Case& c : rgcase) {
        // The text is set anew for each case because two of them delete a character. Backspace at
        // 6 moves the caret to 5; Delete at 6 leaves it there.
        pbox->FSetText("one two three");
        pbox->SetSel(c.a, c.b);
        Press(c.vk, c.vkMod);
        PumpMessages(40);
        EXPECT_EQ(Sel(pbox), c.szWanted) << c.vk << " " << c.vkMod;
    }
    EXPECT_STREQ(pbox->SzText(), "one tw three");   // the last case deleted the "o"
    // Characters outside the basic plane move as one.
    pbox->SetTextCaretEnd(Utf8FromWsz(L"a\U0001F600").c_str());
    Press(VK_LEFT);
    PumpMessages(40);
    // The text is one byte plus four, so a single Left goes from 5 to 1. Delete then removes all
    // four bytes at once.
    EXPECT_EQ(Sel(pbox), "1-1");
    Press(VK_DELETE);
    PumpMessages(40);
    EXPECT_STREQ(pbox->SzText(), "a");
}

TEST_F(EditBoxTest, HintShowsOnlyWhileEmptyAndUnfocused)
{
    CorEditBox* pbox = Box(false);
    ASSERT_NE(pbox, nullptr);
    // Unthemed, the hint is drawn in a fixed grey that can be counted exactly.
    pbox->fThemed = false;
    pbox->SetHintText("Filter");
    // Paints the box into a bitmap and counts the pixels of the hint's grey. Calling Paint
    // directly makes the result independent of what is on the screen and of any pending WM_PAINT.
    auto greyPixels = [&] {
        RECT rc;
        ::GetClientRect(pbox->hwnd, &rc);
        HDC hdcScreen = ::GetDC(nullptr);
        HDC hdc = ::CreateCompatibleDC(hdcScreen);
        // Made from the screen DC, since a bitmap compatible with a fresh memory DC would be
        // monochrome and hold no grey.
        HBITMAP hbmp = ::CreateCompatibleBitmap(hdcScreen, rc.right, rc.bottom);
        ::ReleaseDC(nullptr, hdcScreen);
        HGDIOBJ hOld = ::SelectObject(hdc, hbmp);
        pbox->Paint(hdc, &rc, true);
        int c = 0;
        for (int y = 0; y < rc.bottom; ++y)
            for (int x = 0; x < rc.right; ++x)
                c += ::GetPixel(hdc, x, y) == RGB(0x80, 0x80, 0x80);
        ::SelectObject(hdc, hOld);
        ::DeleteObject(hbmp);
        ::DeleteDC(hdc);
        return c;
    };
    // A loose lower bound, as the number of pure grey pixels depends on the font. The zero
    // expected elsewhere is exact, so nothing else in the box may be painted in this grey.
    EXPECT_GT(greyPixels(), 10);
    ::SetFocus(pbox->hwnd);
    EXPECT_EQ(greyPixels(), 0);
    ::SetFocus(hwndParent);
    EXPECT_GT(greyPixels(), 10);
    pbox->FSetText("x");
    EXPECT_EQ(greyPixels(), 0);
}

TEST_F(EditBoxTest, PasteKeepsTheFirstLineAndLosingTheFocusRecordsTheText)
{
    CorEditBox* pbox = Box(false);
    ASSERT_NE(pbox, nullptr);
    ::SetFocus(pbox->hwnd);
    // The caret stands behind the "<", which shows that the paste inserts at the caret and keeps
    // what was there.
    pbox->SetTextCaretEnd("<");
    const char szClip[] = "first line\r\nsecond";
    ASSERT_TRUE(FSetClipboardText(pbox->hwnd, szClip, (int)strlen(szClip), true));
    codes.clear();
    Press('V', VK_CONTROL);
    PumpMessages(60);
    EXPECT_STREQ(pbox->SzText(), "<first line");
    // The whole paste counts as one change, not one per character.
    EXPECT_EQ(codes, std::vector<int>{EN_CHANGE});
    // A key the key map binds to Copy acts as Ctrl+C.
    int32_t rgcmd[cToolboxCommands] = {};
    // Two parts work together: the key lookup turns Ctrl+Q into 1007, and this table tells the box
    // that 1007 means Copy. Neither is enough by itself.
    rgcmd[icmdToolboxCopy] = 1007;
    SetToolboxCommands(rgcmd);
    SetKeyMapLookup(KeyMapDouble);
    // Bytes 1 to 6 are "first", without the "<". The clipboard still holds the two pasted lines,
    // so reading back "first" proves that the copy took place.
    pbox->SetSel(1, 6);
    Press('Q', VK_CONTROL);
    PumpMessages(60);
    char sz[64] = "";
    CbGetClipboardText(sz, 63);
    EXPECT_STREQ(sz, "first");
    // Unchanged text still goes into the history when the focus leaves.
    DlgHistoryClear();
    ::SetFocus(hwndParent);
    std::vector<std::string> history = DlgHistoryEntries();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history[0], "<first line");
}

// The same actions are reported with edit codes in plain mode and with combo box codes in
// completion mode. The lists are compared whole, so order and number count too.
TEST_F(EditBoxTest, NoticeCodesOfBothModes)
{
    struct Case {
        bool fCompletion;
        std::vector<int> codesWanted;
    } rgcase[] = {{false, {EN_SETFOCUS, EN_CHANGE, EN_KILLFOCUS}},
                  {true, {CBN_SETFOCUS, CBN_EDITCHANGE, CBN_DROPDOWN, CBN_CLOSEUP, CBN_KILLFOCUS}}};
    for (const Case& c : rgcase) {
        CorEditBox* pbox = Box(c.fCompletion);
        ASSERT_NE(pbox, nullptr);
        if (c.fCompletion)
            ::SendMessageW(pbox->hwnd, CB_INSERTSTRING, (WPARAM)-1, (LPARAM) "row");
        // Cleared after the row is inserted, so only the focus change and what follows is
        // recorded.
        codes.clear();
        ::SetFocus(pbox->hwnd);
        TypeText(L"k");
        PumpMessages(40);
        if (c.fCompletion) {
            pbox->ShowDropDown(true);
            pbox->ShowDropDown(false);
        }
        ::SetFocus(hwndParent);
        EXPECT_EQ(codes, c.codesWanted) << c.fCompletion;
        // A box without completion answers -1 to list messages; with completion the answer is the
        // index at which the row went in.
        EXPECT_EQ(::SendMessageW(pbox->hwnd, CB_INSERTSTRING, 0, (LPARAM) "x"), c.fCompletion ? 0 : -1);
        // Both modes are made at the same place in the same parent, so the first box must go
        // before the next comes.
        pbox->DestroySelf();
    }
}

TEST_F(EditBoxTest, TextComesAsUtf16AndTheCompositionWindowStandsAtTheCaret)
{
    CorEditBox* pbox = Box(false);
    ASSERT_NE(pbox, nullptr);
    pbox->FSetText(Utf8FromWsz(L"ab\u00e9\U0001F600z").c_str());
    wchar_t wsz[16];
    // Six units: a, b, é, two for the character outside the basic plane, and z. The terminator is
    // not counted.
    EXPECT_EQ(::SendMessageW(pbox->hwnd, WM_GETTEXT, 16, (LPARAM)wsz), 6);
    EXPECT_EQ(std::wstring(wsz), L"ab\u00e9\U0001F600z");
    // Room for 5 leaves 4 units beside the terminator. The fourth would be the first half of a
    // pair, so the text stops after 3.
    EXPECT_EQ(::SendMessageW(pbox->hwnd, WM_GETTEXT, 5, (LPARAM)wsz), 3) << "a pair is not split";
    EXPECT_EQ(std::wstring(wsz), L"ab\u00e9");
    char sz[5];
    // Here the size counts UTF-8 bytes: a and b take one each and é two, which fills the 4 bytes
    // beside the terminator.
    EXPECT_EQ(pbox->GetText(sz, 5), 4) << "nor a UTF-8 character";

    ::SetFocus(pbox->hwnd);
    pbox->SetTextCaretEnd("abc");
    POINT ptCaret;
    ::GetCaretPos(&ptCaret);
    ::SendMessageW(pbox->hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    HIMC himc = ::ImmGetContext(pbox->hwnd);
    // A system without an input method gives no context. The text checks above have run by then,
    // so only the composition part is skipped.
    if (!himc)
        GTEST_SKIP() << "no input context under this system";
    COMPOSITIONFORM cf = {};
    ASSERT_TRUE(::ImmGetCompositionWindow(himc, &cf));
    ::ImmReleaseContext(pbox->hwnd, himc);
    EXPECT_EQ(cf.dwStyle & CFS_POINT, (DWORD)CFS_POINT);
    // Both points are in the box's client coordinates, so they can be compared directly.
    EXPECT_EQ(cf.ptCurrentPos.x, ptCaret.x);
    EXPECT_EQ(cf.ptCurrentPos.y, ptCaret.y);
}

TEST_F(EditBoxTest, LongMultiByteTextsAreCutOnACharacterWithinTheLimit)
{
    CorEditBox* pbox = Box(false);
    ASSERT_NE(pbox, nullptr);
    std::string szLong;
    for (int i = 0; i < 150; ++i)
        szLong += "\xC3\xA9";   // 300 bytes
    pbox->FSetText(szLong.c_str());
    // The limit of 255 would fall in the middle of the 128th two-byte character, so 127 whole ones
    // are kept: 254 bytes.
    EXPECT_EQ(strlen(pbox->SzText()), 254u);
    EXPECT_EQ(std::string(pbox->SzText()), szLong.substr(0, 254));
    // An offset inside a character is moved to its edge.
    pbox->SetSel(3, 3);
    // The second character occupies bytes 2 and 3. Offset 3 points between them and goes back to
    // 2.
    EXPECT_EQ(Sel(pbox), "2-2");

    ::SetFocus(pbox->hwnd);
    ASSERT_TRUE(FSetClipboardText(pbox->hwnd, szLong.c_str(), (int)szLong.size(), true));
    // The paste fills the room that is left with whole two-byte characters: after 1 byte there is
    // room for 127 of them, giving 255; after 253 for one, giving 255; after 254 for none, so the
    // text stays as it was.
    struct Case {
        int cbFill;
        size_t cbWanted;
    } rgcase[] = {{0, 254}, {1, 255}, {254, 254}, {253, 255}};
    for (const Case& c : rgcase) {
        pbox->SetTextCaretEnd(std::string(c.cbFill, 'a').c_str());
        Press('V', VK_CONTROL);
        PumpMessages(60);
        EXPECT_EQ(strlen(pbox->SzText()), c.cbWanted) << c.cbFill;
        wchar_t wsz[300];
        int cwch = (int)::SendMessageW(pbox->hwnd, WM_GETTEXT, 300, (LPARAM)wsz);
        // Half a character would not survive the way to UTF-16 and back, so equality shows that
        // the cut fell between characters.
        EXPECT_EQ(Utf8FromWsz(std::wstring(wsz, cwch)), pbox->SzText()) << "whole characters only";
    }
}

// The quit is posted by a timer while the button is still held, so it arrives in the middle of the
// drag. The box must let go of the mouse and leave the quit for the loop outside.
TEST_F(EditBoxTest, QuitDuringAMouseDragEndsItAndIsPassedOn)
{
    CorEditBox* pbox = Box(false);
    ASSERT_NE(pbox, nullptr);
    pbox->FSetText("some text");
    ::SetFocus(pbox->hwnd);
    ::SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR idEvent, DWORD) {
        ::KillTimer(nullptr, idEvent);
        ::PostQuitMessage(5);
    });
    POINT pt = PtInText(pbox, 3);
    ::SetCursorPos(pt.x, pt.y);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    ::SendInput(1, &in, sizeof in);
    DWORD t0 = ::GetTickCount();
    MSG m;
    bool fQuit = false;
    // A loop of its own, because the test has to see the WM_QUIT and its exit code. The time limit
    // keeps a lost quit from hanging the run.
    while (::GetTickCount() - t0 < 2000 && !fQuit) {
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                fQuit = true;
                // Leaves the quit in m, where its exit code is read after both loops have ended.
                break;
            }
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
        ::Sleep(5);
    }
    // Injected input changes the system's button state, so the button has to be released again for
    // the tests that follow.
    in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(1, &in, sizeof in);
    PumpMessages(30);
    EXPECT_TRUE(fQuit);
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_NE(::GetCapture(), pbox->hwnd);
}

// ---- The drop-down ----

class DropDownTest : public EditBoxTest {
protected:
    CorEditBox* pbox = nullptr;
    void SetUp() override
    {
        EditBoxTest::SetUp();
        pbox = Box(true, 40);
        ASSERT_NE(pbox, nullptr);
        Stl* stl = HstlNew(4);
        for (const char* sz : {"alpha", "beta", "gamma"})
            FAppendSzInStl(stl, sz, 0);
        pbox->AddListItems(-1, stl);
        FreeHstl(stl);
        ::SetFocus(pbox->hwnd);
        // Cleared last, because setting the focus has just sent a CBN_SETFOCUS.
        codes.clear();
    }
};

// While the drop-down loop runs, work comes from a timer.
std::function<void()> gInLoop;
// Fires once: the timer is killed before the work runs, since that work pumps messages itself and
// would otherwise be started again from within.
void CALLBACK InLoopTimer(HWND, UINT, UINT_PTR idEvent, DWORD)
{
    ::KillTimer(nullptr, idEvent);
    if (gInLoop)
        gInLoop();
}

TEST_F(DropDownTest, DownOpensWithTheFirstRowEnterTakesAnEntryEscHides)
{
    // The loop runs inside the first key and takes the queued ones.
    codes.clear();
    // All keys are queued beforehand, since the test gets no control back until the drop-down
    // closes. The first Down opens it on "alpha", the second moves to "beta", and Enter takes it
    // with the whole text selected.
    Keys({{VK_DOWN, true}, {VK_DOWN, false}, {VK_DOWN, true}, {VK_DOWN, false}, {VK_RETURN, true}, {VK_RETURN, false}});
    PumpMessages(100);
    EXPECT_STREQ(pbox->SzText(), "beta");
    EXPECT_EQ(Sel(pbox), "0-4");
    EXPECT_FALSE(pbox->FDropDownVisible());
    EXPECT_EQ(codes, (std::vector<int>{CBN_DROPDOWN, CBN_CLOSEUP}));

    codes.clear();
    Keys({{VK_DOWN, true}, {VK_DOWN, false}, {VK_ESCAPE, true}, {VK_ESCAPE, false}});
    PumpMessages(100);
    // Esc hides the list but does not bring back the earlier text, which was "beta".
    EXPECT_STREQ(pbox->SzText(), "alpha");   // row 0 was taken when it opened
    EXPECT_FALSE(pbox->FDropDownVisible());
    EXPECT_EQ(codes, (std::vector<int>{CBN_DROPDOWN, CBN_CLOSEUP}));
    EXPECT_EQ(::GetFocus(), pbox->hwnd);
}

// The drop-down's list handles its own clicks: a click on a row takes its entry.
TEST_F(DropDownTest, ClickOnARowTakesItsEntry)
{
    // Called directly, this shows the list and returns at once; opening by key or by
    // CB_SHOWDROPDOWN enters the loop instead.
    pbox->ShowDropDown(true);
    ASSERT_TRUE(pbox->FDropDownVisible());
    HWND hwndList = ::FindWindowExW(pbox->HwndDropDown(), nullptr, L"cor_Listbox", nullptr);
    ASSERT_TRUE(hwndList);
    // One and a half row heights down is the middle of the second row: with rows of 20 pixels, y =
    // 30 lies in 20 to 40.
    POINT pt = {20, DyLbRow(hwndList) * 3 / 2};
    ::ClientToScreen(hwndList, &pt);
    ClickAt(pt);
    EXPECT_STREQ(pbox->SzText(), "beta");
    pbox->ShowDropDown(false);
}

TEST_F(DropDownTest, OpensUpwardNearTheWorkAreasBottom)
{
    RECT rcBox;
    ::GetWindowRect(pbox->hwnd, &rcBox);
    // Room below the box in inches, by way of the DPI: three inches are enough to open downward,
    // one inch is not. At 96 DPI these are 288 and 96 pixels.
    struct Case {
        int dyBelow;
        bool fUp;
    } rgcase[] = {{3 * screenInfo.dpiY, false}, {screenInfo.dpiY, true}};
    for (const Case& c : rgcase) {
        // The work area is placed relative to the box, so the outcome does not depend on the real
        // screen's height.
        RECT rcWork = {0, 0, 1280, rcBox.bottom + c.dyBelow};
        SetEditBoxWorkAreaForTest(&rcWork);
        pbox->ShowDropDown(true);
        ASSERT_TRUE(pbox->FDropDownVisible());
        RECT rcDrop;
        ::GetWindowRect(pbox->HwndDropDown(), &rcDrop);
        if (c.fUp)
            EXPECT_EQ(rcDrop.bottom, rcBox.top);
        else
            EXPECT_EQ(rcDrop.top, rcBox.bottom);
        EXPECT_GT(rcDrop.bottom - rcDrop.top, 10);
        pbox->ShowDropDown(false);
    }
}

TEST_F(DropDownTest, MenuButtonTogglesAndClickOutsideTabOrActivationEndTheLoop)
{
    RECT rcBtn;
    ::GetWindowRect(HwndOfToolbar(pbox->ptbMenu), &rcBtn);
    POINT ptBtn = {(rcBtn.left + rcBtn.right) / 2, (rcBtn.top + rcBtn.bottom) / 2};
    // Each case is one way of ending the loop. Its function runs from the timer, while the
    // drop-down is open and holds the mouse.
    struct Case {
        const char* szHow;
        std::function<void()> end;
    } rgcase[] = {
        {"click outside", [] { ClickAt(POINT{450, 250}); }},
        {"tab", [] { Press(VK_TAB); }},
        {"another window active", [this] {
             HWND h = ::CreateWindowExW(0, L"cor_editboxtest", L"Other", WS_POPUP | WS_VISIBLE | WS_CAPTION, 700, 500,
                                        100, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
             ::SetForegroundWindow(h);
             ::SetActiveWindow(h);
             // Lets the change of activation reach the box before the other window goes away and
             // the parent is put back in front.
             PumpMessages(60);
             ::DestroyWindow(h);
             ::SetForegroundWindow(hwndParent);
         }},
        {"the menu button", [ptBtn] { ClickAt(ptBtn); }},
    };
    for (const Case& c : rgcase) {
        ::SetForegroundWindow(hwndParent);
        ::SetFocus(pbox->hwnd);
        PumpMessages(30);
        bool fOpen = false, fCaptured = false;
        // The state is only noted here, inside the loop, and checked once the loop has ended. It
        // has to be read before the ending action, which closes the list and gives up the capture.
        gInLoop = [&] {
            fOpen = pbox->FDropDownVisible();
            fCaptured = ::GetCapture() == pbox->hwnd;
            c.end();
        };
        ::SetTimer(nullptr, 0, 150, InLoopTimer);
        ClickAt(ptBtn);   // opens it; the loop runs until the timer's work ends it
        PumpMessages(300);
        // The function refers to variables of this round, so it must not be left callable after
        // them.
        gInLoop = nullptr;
        EXPECT_TRUE(fOpen) << c.szHow;
        EXPECT_TRUE(fCaptured) << c.szHow;
        EXPECT_FALSE(pbox->FDropDownVisible()) << c.szHow;
        EXPECT_NE(::GetCapture(), pbox->hwnd) << c.szHow;
    }
}

TEST_F(DropDownTest, QuitOrTheBoxDestroyedEndsTheLoop)
{
    UINT_PTR id = ::SetTimer(nullptr, 0, 80, [](HWND, UINT, UINT_PTR idEvent, DWORD) {
        ::KillTimer(nullptr, idEvent);
        ::PostQuitMessage(3);
    });
    (void)id;
    // The message does not return while the drop-down loop runs, so what ends it has to come from
    // a timer set beforehand.
    DWORD t0 = ::GetTickCount();
    ::SendMessageW(pbox->hwnd, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_LT(::GetTickCount() - t0, 20000u);
    EXPECT_FALSE(pbox->FDropDownVisible());
    MSG m;
    // Taken off the queue, not just looked at: a quit left there would end the second loop below
    // at once.
    ASSERT_TRUE(::PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit is passed on";
    EXPECT_EQ(m.wParam, 3u);

    // Static, because a timer callback is a plain function pointer and its lambda cannot capture
    // locals.
    static HWND hwndToDestroy;
    hwndToDestroy = hwndParent;
    ::SetTimer(nullptr, 0, 80, [](HWND, UINT, UINT_PTR idEvent, DWORD) {
        ::KillTimer(nullptr, idEvent);
        ::DestroyWindow(hwndToDestroy);
    });
    // Fetched while the box still exists; after the loop pbox must not be used.
    HWND hwndDrop = pbox->HwndDropDown();
    t0 = ::GetTickCount();
    ::SendMessageW(pbox->hwnd, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_LT(::GetTickCount() - t0, 20000u);
    EXPECT_FALSE(::IsWindow(hwndParent));
    EXPECT_FALSE(::IsWindow(hwndDrop)) << "the pop-up goes with the box";
    pbox = nullptr;
}

// ---- The path box ----

class PathBoxTest : public EditBoxTest {
protected:
    TempDir dir;
    PathEditBox* ppath = nullptr;
    std::string base;
    void SetUp() override
    {
        EditBoxTest::SetUp();
        base = dir.Path() + "\\dir";
        // The empty name comes first, since CreateDirectoryW makes one level only and the others
        // need their parent. The hidden folder and the file below also begin with "ab" but must
        // not be offered; "xyz" is there for the listing without a prefix.
        for (const char* sz : {"", "\\abd", "\\abc", "\\Abe", "\\abhidden", "\\xyz"})
            ::CreateDirectoryW(WszFromUtf8(base + sz).c_str(), nullptr);
        ::SetFileAttributesW(WszFromUtf8(base + "\\abhidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
        dir.Make("dir\\abfile.txt", "x");
        RECT rc = {10, 40, 410, 64};
        ppath = new PathEditBox;
        ASSERT_NE(CorEditBoxCreate(ppath, hwndParent, &rc, true, true, false), nullptr);
        ppath->fPathMode = true;
        Stl* stl = HstlNew(4);
        // The owner's entry, a path outside the tree, so it is easy to tell whether the box shows
        // its own matches or the owner's list.
        FAppendSzInStl(stl, "C:\\earlier", 0);
        ppath->AddListItems(-1, stl);
        FreeHstl(stl);
        codes.clear();
    }
    // Sets all but the last character and sends that one to the box as a key message. The call is
    // synchronous, so the list can be checked right after it without pumping.
    void TypeLast(const std::string& szBefore, char ch)
    {
        ppath->SetTextCaretEnd(szBefore.c_str());
        ::SendMessageW(ppath->hwnd, msgCommandKey, (WPARAM)(unsigned char)ch, 0);
    }
};

TEST_F(PathBoxTest, TypingListsMatchingFoldersAndClosingRestoresTheOwnersList)
{
    TypeLast(base + "\\a", 'b');
    // Matching ignores case and so does the order, which puts "Abe" after "abd". Entries are full
    // paths.
    EXPECT_EQ(CompletionList(ppath), (std::vector<std::string>{base + "\\abc", base + "\\abd", base + "\\Abe"}));
    EXPECT_TRUE(ppath->FDropDownVisible());
    EXPECT_EQ(ppath->SzText(), base + "\\ab");
    // The typed text is not completed and no row is selected: the caret stays behind the three
    // characters added to the base path.
    EXPECT_EQ(Sel(ppath), std::to_string(base.size() + 3) + "-" + std::to_string(base.size() + 3));
    EXPECT_EQ(ppath->GetListSel(), -1);

    TypeLast(base, '\\');
    // With nothing after the backslash every visible subfolder is listed, now with "xyz".
    EXPECT_EQ(CompletionList(ppath),
              (std::vector<std::string>{base + "\\abc", base + "\\abd", base + "\\Abe", base + "\\xyz"}));
    ppath->ShowDropDown(false);
    EXPECT_EQ(CompletionList(ppath), std::vector<std::string>{"C:\\earlier"});
    EXPECT_EQ(ppath->SzText(), base + "\\");
    // The parent hears of neither the change nor the close.
    for (int code : codes)
        EXPECT_TRUE(code != CBN_EDITCHANGE && code != CBN_CLOSEUP) << code;

    TypeLast(dir.Path() + "\\nosuch\\a", 'b');
    // A folder that does not exist gives no matches: the list closes and the owner's entries are
    // back, without a call to ShowDropDown.
    EXPECT_FALSE(ppath->FDropDownVisible());
    EXPECT_EQ(CompletionList(ppath), std::vector<std::string>{"C:\\earlier"});
}

TEST_F(PathBoxTest, TypingWhileTheOwnersListShowsStillRestoresItOnClosing)
{
    ppath->ShowDropDown(true);
    ASSERT_TRUE(ppath->FDropDownVisible());
    // The matches replace a list that is already open, so the owner's entries must be kept aside
    // at this point and not only when the drop-down opens.
    TypeLast(base + "\\a", 'b');
    EXPECT_EQ(CompletionList(ppath), (std::vector<std::string>{base + "\\abc", base + "\\abd", base + "\\Abe"}));
    ppath->ShowDropDown(false);
    EXPECT_EQ(CompletionList(ppath), std::vector<std::string>{"C:\\earlier"});
}

TEST_F(PathBoxTest, GetPathNormalises)
{
    struct Case {
        const char* szText;
        const char* szPath;
    } rgcase[] = {{"C:/x/y  ", "C:\\x\\y"}, {"a\\b\\", "a\\b"}, {"C:\\", "C:\\"}, {"\\\\srv/share", "\\\\srv\\share"}};
    for (const Case& c : rgcase) {
        ppath->FSetText(c.szText);
        char sz[256];
        EXPECT_STREQ(ppath->GetPath(sz), c.szPath) << c.szText;
    }
}

} // namespace
