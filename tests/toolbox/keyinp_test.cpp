// Key codes through their settings text: modifiers, names, mouse codes, characters, bad texts.
#include <gtest/gtest.h>
#include "toolbox/keyinp.h"
#include <string>
#include <initializer_list>

namespace {

// Checks key codes in both directions between number and settings text, then the codes made from
// window messages. A code holds a character or key number in its low 16 bits, with modifier and
// kind bits above them, and the same values recur in the text and message tests. The message tests
// set the thread's key state first, then pass a message to KeyCodeFromMessage and compare the code
// and its readable name. The last test sends a real key through a message loop with FKeyDispatch.
std::string Text(KeyCode kc)
{
    char sz[cbKeyCodeText];
    EXPECT_EQ(KeyCodeText(kc, sz), sz);
    return sz;
}

TEST(KeyCodeText, RoundTripsThroughText)
{
    // Codes are sums of bits: 0x30000 is Shift, 0x40000 Ctrl, 0x80000 Alt, 0x100000 a function
    // key, 0x200000 the mouse and 0x400000 the keypad. So "(CS)F5" is 0x100000 + 0x40000 + 0x30000
    // + 0x74 = 0x170074. For the mouse the low bits are the buttons (R 1, L 2, M 4, T1 8, T2
    // 0x10), with 0x4000 for a double click and 0x8000 for SEL.
    struct Case {
        KeyCode kc;
        const char* sz;
    } cases[] = {
        {0x78, "x"},
        {0x41, "A"},
        {13, "Enter"},
        {9, "Tab"},
        {8, "BackSpace"},
        {32, "Space"},
        {27, "Esc"},
        {0x30009, "(S)Tab"},   // Shift+Tab writes the first name of its low byte
        {0x4000D, "(C)Enter"},
        {0x40041, "(C)A"},
        {0x70041, "(CS)A"},
        {0x100070, "F1"},
        {0x100074, "F5"},
        {0x130074, "(S)F5"},
        {0x170074, "(CS)F5"},
        {0x10007B, "F12"},
        {0x800028, "Down"},
        {0x80002D, "Ins"},
        {0x80002E, "Del"},
        {0x800021, "PgUp"},
        {0x8C0023, "(CA)End"},
        {0x40002D, "(N)-"},                 // keypad minus with Num Lock off
        {0x4F002B, "(CASN)+"},              // every modifier, in the written order
        {0x244002, "(C)mouse(DL)"},
        {0x200001, "mouse(R)"},
        {0x200002, "mouse(L)"},
        {0x200003, "mouse(LR)"},
        {0x200004, "mouse(M)"},
        {0x200007, "mouse(LMR)"},
        {0x200008, "mouse(T1)"},
        {0x200010, "mouse(T2)"},
        {0x208002, "mouse(L+SEL)"},
        {0x20C002, "mouse(DL+SEL)"},
        {0x2B4001, "(AS)mouse(DR)"},
        {0x28, "("},                        // the opening parenthesis alone is a character
        {0x29, ")"},
        {0x30028, "(S)("},
        {0x40029, "(C))"},
        {0xE9, "\xC3\xA9"},                 // characters above 127 are UTF-8 in the file
        {0x20AC, "\xE2\x82\xAC"},
        {0x10D, "\xC4\x8D"},                // low byte 13, but a letter, not Enter
        {0x3010D, "(S)\xC4\x8D"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.kc), c.sz) << std::hex << c.kc;
        EXPECT_EQ(KeyCodeFromText(c.sz), c.kc) << c.sz;
    }
}

TEST(KeyCodeText, ReadOnlyFormsAndLossyCodes)
{
    // These spellings are accepted but not written, so they are checked in one direction only:
    // "Back-Tab" gives 0x30009, which is written as "(S)Tab".
    struct Case {
        const char* sz;
        KeyCode kc;
    } cases[] = {
        {"Back-Tab", 0x30009},
        {"(SC)F5", 0x170074},           // modifier letters in any order
        {"(CxS)F5", 0x170074},          // other letters are ignored
        {"(NASC)Space", 0x4F0020},
        {"mouse(CLK)", 0x200000},       // a click without a named button
        {"(A)mouse(T2+SEL)", 0x288010},
        {"mouse(DLMR)", 0x204007},
        {"\xC3", 0xC3},                 // a single byte stands for itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyCodeFromText(c.sz), c.kc) << c.sz;

    // F13 to F16 and Help have names, so a bound key reads back; unnamed button combinations
    // write "CLK", code 0 writes nothing.
    EXPECT_EQ(Text(0x10007C), "F13");
    EXPECT_EQ(KeyCodeFromText("(S)F16"), 0x13007Fu);
    EXPECT_EQ(Text(0x80002F), "Help");
    EXPECT_EQ(KeyCodeFromText("(C)Help"), 0x84002Fu);
    // Right and middle together (1 + 4) lose their buttons in the text: "mouse(CLK)" reads back as
    // 0x200000, not 0x200005.
    EXPECT_EQ(Text(0x200005), "mouse(CLK)");
    EXPECT_EQ(Text(0), "");
}

TEST(KeyCodeText, BadTextsGiveZero)
{
    // A text must be understood to its end, or the whole of it gives 0: "(S)Foo" does not fall
    // back to Shift alone. "\xC3x" fails although "\xC3" by itself is accepted.
    const char* rgsz[] = {
        "", "F99", "F17", "F0", "Enterx", "xy", "(CS", "(C)", "(CS)", "()", "(S)Foo",
        "\xC3x",                // a broken UTF-8 sequence
        "\xF0\x9F\x98\x80",     // a character beyond 16 bits
        "\xC0\x80",             // an overlong NUL
    };
    for (const char* sz : rgsz)
        EXPECT_EQ(KeyCodeFromText(sz), 0u) << sz;
    EXPECT_EQ(KeyCodeFromText(nullptr), 0u);
    // Alt alone is the one code of modifiers only, and comes back.
    EXPECT_EQ(Text(kcAlt), "(A)");
    EXPECT_EQ(KeyCodeFromText("(A)"), kcAlt);
}

// Every plain character, and every named key under every modifier set, comes back unchanged.
TEST(KeyCodeText, SweepsRoundTrip)
{
    // Stops the sweep after ten failures; otherwise one broken rule could report tens of thousands
    // of characters.
    int cBad = 0;
    for (KeyCode ch = 1; ch <= 0xFFFF && cBad < 10; ++ch)
        if (KeyCodeFromText(Text(ch).c_str()) != ch) {
            ADD_FAILURE() << std::hex << ch << " -> " << Text(ch);
            ++cBad;
        }
    const KeyCode rgkcKeys[] = {0x100070, 0x100075, 0x10007B, 0x80002D, 0x800027, 0x800023, 13, 9, 'Z', '7',
                                0x200002, 0x204001, 0x208004, 0x200010};
    // Each of the four bits switches one modifier, so 0 to 15 covers every set; 5, for example, is
    // Shift with Alt.
    for (int mods = 0; mods < 16; ++mods) {
        KeyCode kcMods = (mods & 1 ? kcShift : 0) | (mods & 2 ? kcCtrl : 0) | (mods & 4 ? kcAlt : 0)
                         | (mods & 8 ? kcKeypad : 0);
        for (KeyCode kc : rgkcKeys)
            EXPECT_EQ(KeyCodeFromText(Text(kc | kcMods).c_str()), kc | kcMods) << std::hex << (kc | kcMods);
    }
}

} // namespace

// ---- Codes of window messages ----

namespace {

// Gives each test a window to address messages to and a thread key state with nothing held.
// KeyCodeFromMessage takes the modifiers of key messages from that state, so a test calls Keys
// before it passes the message.
struct KeyMsgTest : ::testing::Test {
    HWND hwnd = nullptr;
    void SetUp() override
    {
        hwnd = ::CreateWindowW(L"STATIC", L"keys", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(hwnd);
        Keys({});
    }
    void TearDown() override
    {
        // Key state and default procedure belong to the thread or the program, not to this object,
        // and would carry over into later tests.
        Keys({});
        SetKeyDefaultProcForTest(nullptr);
        ::DestroyWindow(hwnd);
    }
    // The thread's key state: the keys held, Num Lock on or off.
    static void Keys(std::initializer_list<int> rgvk, bool fNumLock = false)
    {
        // In this array bit 0x80 means the key is down, while bit 1 means a toggle key is on; Num
        // Lock therefore gets 1.
        BYTE state[256] = {};
        for (int vk : rgvk)
            state[vk] = 0x80;
        // The left-hand keys have entries of their own, and a real press sets both. The right-hand
        // entries stay clear.
        if (state[VK_SHIFT])
            state[VK_LSHIFT] = 0x80;
        if (state[VK_CONTROL])
            state[VK_LCONTROL] = 0x80;
        if (state[VK_MENU])
            state[VK_LMENU] = 0x80;
        if (fNumLock)
            state[VK_NUMLOCK] = 1;
        ::SetKeyboardState(state);
    }
    static LPARAM Lp(UINT vk, bool fExtended = false, bool fAlt = false)
    {
        // Builds lParam as the system does: repeat count 1, the scan code from bit 16, the
        // extended-key flag in bit 24 and the Alt flag in bit 29.
        return 1 | (LPARAM)::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) << 16 | (fExtended ? 1 << 24 : 0) | (fAlt ? 1 << 29 : 0);
    }
    // The name for display, not the settings text: 0x130074 is "Shift+F5" here and "(S)F5" there.
    static std::string Name(KeyCode kc)
    {
        char sz[cbKeyCodeName];
        return KeyCodeName(kc, sz);
    }
};

// Kept outside the fixture because a window procedure is a plain function and gets no pointer to
// the test.
int cDefaultSeen;
UINT vkDefaultSeen;
// Returns without calling the system's procedure, so the test can count the keys passed on without
// setting off a real window switch.
LRESULT CALLBACK DefaultRecorder(HWND, UINT, WPARAM wp, LPARAM)
{
    ++cDefaultSeen;
    vkDefaultSeen = (UINT)wp;
    return 0;
}

TEST_F(KeyMsgTest, KeyPressesGiveTheirCodes)
{
    // Shift is folded into a plain letter, so Shift+A is just 0x41, but it stays as a modifier
    // once Ctrl is held: 0x70041. Num Lock decides whether a keypad key is a character: minus is
    // 0x2D with it on and 0x40002D with it off. Modifier and lock keys by themselves, and key
    // releases, give 0.
    struct Case {
        std::initializer_list<int> keys;
        bool fNumLock;
        UINT msg;
        UINT vk;
        bool fExtended;
        KeyCode kc;
        const char* szName;
    } cases[] = {
        {{}, false, WM_KEYDOWN, 'A', false, 0x61, "a"},
        {{VK_SHIFT}, false, WM_KEYDOWN, 'A', false, 0x41, "A"},
        {{VK_CONTROL, VK_SHIFT}, false, WM_KEYDOWN, 'A', false, 0x70041, "Ctrl+Shift+A"},
        {{}, false, WM_KEYDOWN, VK_F5, false, 0x100074, "F5"},
        {{VK_SHIFT}, false, WM_KEYDOWN, VK_F5, false, 0x130074, "Shift+F5"},
        {{}, false, WM_KEYDOWN, VK_F13, false, 0x10007C, "F13"},
        {{}, false, WM_KEYDOWN, VK_DOWN, true, 0x800028, "Down"},
        {{}, false, WM_KEYDOWN, VK_HELP, false, 0x80002F, "Help"},
        {{}, false, WM_KEYDOWN, VK_RETURN, false, 13, "Enter"},
        {{VK_SHIFT}, false, WM_KEYDOWN, VK_TAB, false, 0x30009, "Shift+Tab"},
        {{}, false, WM_KEYDOWN, VK_SUBTRACT, false, 0x40002D, "(KeyPad) -"},
        {{}, true, WM_KEYDOWN, VK_SUBTRACT, false, 0x2D, "-"},
        {{}, false, WM_KEYDOWN, VK_DECIMAL, false, 0x80002E, "Del"},
        {{}, true, WM_KEYDOWN, VK_DECIMAL, false, '.', "."},
        {{}, true, WM_KEYDOWN, VK_NUMPAD7, false, '7', "7"},
        {{VK_CONTROL}, false, WM_KEYDOWN, VK_OEM_1, false, 0x4003B, "Ctrl+;"},
        {{VK_CONTROL}, false, WM_KEYDOWN, VK_SCROLL, false, 0, ""},
        {{VK_MENU}, false, WM_SYSKEYDOWN, 'X', false, 0x80058, "Alt+X"},
        {{}, false, WM_KEYDOWN, VK_SHIFT, false, 0, ""},
        {{}, false, WM_KEYDOWN, VK_CAPITAL, false, 0, ""},
        {{}, false, WM_KEYUP, 'A', false, 0, ""},
        {{VK_CONTROL}, false, WM_CHAR, 'q', false, 0x40071, "Ctrl+q"},
    };
    for (const Case& c : cases) {
        Keys(c.keys, c.fNumLock);
        KeyCode kc = KeyCodeFromMessage(hwnd, c.msg, c.vk, Lp(c.vk, c.fExtended, c.msg == WM_SYSKEYDOWN));
        EXPECT_EQ(kc, c.kc) << std::hex << c.vk;
        // Code 0 stands for no key, so its empty name in the table is not compared.
        if (kc) {
            EXPECT_EQ(Name(kc), c.szName);
        }
        MSG msg;
        // Finding the code may turn the key press into a character message. One left in the queue
        // would make the main loop handle the same press twice.
        EXPECT_FALSE(::PeekMessageW(&msg, hwnd, WM_CHAR, WM_SYSCHAR, PM_REMOVE)) << "the character was left queued";
    }
}

// AltGr is a plain Ctrl press followed by the right Alt: its characters come without modifiers,
// unlike the same character typed with the left Alt and Ctrl.
TEST_F(KeyMsgTest, AltGrGivesThePlainCharacter)
{
    // Both halves of the test use this same state and the same '@' message. Only the Alt press
    // before it differs, so KeyCodeFromMessage has to remember it from call to call.
    Keys({VK_CONTROL, VK_MENU});
    EXPECT_EQ(KeyCodeFromMessage(hwnd, WM_KEYDOWN, VK_CONTROL, Lp(VK_CONTROL)), 0u);
    // The extended flag marks the right Alt, which together with the Ctrl press before it makes
    // AltGr.
    EXPECT_EQ(KeyCodeFromMessage(hwnd, WM_KEYDOWN, VK_MENU, Lp(VK_MENU, true)), 0u);
    EXPECT_EQ(KeyCodeFromMessage(hwnd, WM_CHAR, '@', Lp('Q', false, true)), 0x40u);
    // A press of the left Alt ends the AltGr state, so '@' now keeps its modifiers: 0x40000 +
    // 0x80000 + 0x40 = 0xC0040.
    EXPECT_EQ(KeyCodeFromMessage(hwnd, WM_SYSKEYDOWN, VK_MENU, Lp(VK_MENU, false, true)), 0u);
    EXPECT_EQ(KeyCodeFromMessage(hwnd, WM_CHAR, '@', Lp('Q', false, true)), 0xC0040u);
}

TEST_F(KeyMsgTest, SystemSwitchKeysGoToTheDefaultProcedure)
{
    SetKeyDefaultProcForTest(DefaultRecorder);
    cDefaultSeen = 0;
    Keys({VK_MENU});
    // Alt+Tab, Alt+Esc and Ctrl+Esc are handed to the default procedure and give 0, so the caller
    // sees no key. The recorder's count therefore goes from 0 to 3.
    EXPECT_EQ(KeyCodeFromMessage(hwnd, WM_SYSKEYDOWN, VK_TAB, Lp(VK_TAB, false, true)), 0u);
    EXPECT_EQ(cDefaultSeen, 1);
    EXPECT_EQ(vkDefaultSeen, (UINT)VK_TAB);
    EXPECT_EQ(KeyCodeFromMessage(hwnd, WM_SYSKEYDOWN, VK_ESCAPE, Lp(VK_ESCAPE, false, true)), 0u);
    Keys({VK_CONTROL});
    EXPECT_EQ(KeyCodeFromMessage(hwnd, WM_KEYDOWN, VK_ESCAPE, Lp(VK_ESCAPE)), 0u);
    EXPECT_EQ(cDefaultSeen, 3);
    // With another modifier too the key is the program's.
    Keys({VK_CONTROL, VK_SHIFT});
    // Ctrl+Shift+Esc is 0x40000 + 0x30000 + 0x1B, and the count stays at 3 because nothing was
    // passed on.
    EXPECT_EQ(KeyCodeFromMessage(hwnd, WM_KEYDOWN, VK_ESCAPE, Lp(VK_ESCAPE)), 0x7001Bu);
    EXPECT_EQ(cDefaultSeen, 3);
}

TEST_F(KeyMsgTest, MouseButtonsGiveTheirCodes)
{
    // No key is held in the thread's state here, so Ctrl and Shift come from the message's flags.
    // The other buttons held are added to the one pressed: L (2) with thumb 1 (8) gives 0x20000A,
    // which has no name of its own and reads "Mouse Click".
    struct Case {
        UINT msg;
        WPARAM flags;
        KeyCode kc;
        const char* szName;
    } cases[] = {
        {WM_LBUTTONDBLCLK, MK_LBUTTON | MK_CONTROL, 0x244002, "Ctrl+Double L Click"},
        {WM_LBUTTONDOWN, MK_LBUTTON, 0x200002, "L Click"},
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 0x200003, "L+R Click"},
        {WM_RBUTTONDOWN, MK_RBUTTON | MK_LBUTTON | MK_MBUTTON, 0x200007, "L+M+R Click"},
        {WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, 0x230004, "Shift+M Click"},
        {WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), 0x200010, "Thumb 2 Click"},
        {WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1 | MK_LBUTTON, XBUTTON1), 0x20000A, "Mouse Click"},
        {WM_LBUTTONUP, MK_CONTROL, 0, ""},
        {WM_MOUSEWHEEL, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // The quick test and the code must agree: a message has a code exactly when it is a button
        // press, so releases and the wheel have none.
        EXPECT_EQ(FIsMouseDownMsg(c.msg), c.kc != 0);
        KeyCode kc = KeyCodeFromMessage(hwnd, c.msg, c.flags, 0);
        EXPECT_EQ(kc, c.kc) << c.msg;
        if (kc) {
            EXPECT_EQ(Name(kc), c.szName);
        }
    }
    EXPECT_EQ(Text(0x244002), "(C)mouse(DL)");
}

TEST(KeyCodeValues, CharacterTestsAndCase)
{
    EXPECT_TRUE(FKeyCodeIsChar('a'));
    // Ctrl and the keypad bit do stop one, as do codes below the space and above ASCII.
    EXPECT_TRUE(FKeyCodeIsChar(0x30041));   // Shift does not stop a character
    EXPECT_FALSE(FKeyCodeIsChar(0x40041));
    EXPECT_FALSE(FKeyCodeIsChar(0x40002D));
    EXPECT_FALSE(FKeyCodeIsChar(31));
    EXPECT_FALSE(FKeyCodeIsChar(0xE9));
    // Only the letter changes and the modifier bits stay: 0x61 becomes 0x41 under Alt.
    EXPECT_EQ(KeyCodeUpper(0x80061), 0x80041u);
    EXPECT_EQ(KeyCodeUpper(0x800061), 0x800061u);   // a non-character key keeps its value
    EXPECT_EQ(KeyCodeUpper(0xE9), 0xE9u);
    EXPECT_EQ(KeyCodeAscii(0x4007A), 0x4007Au);
    // The low byte 0xAC is above 127 and is cleared, while the bits above it stay: 0x420AC becomes
    // 0x42000.
    EXPECT_EQ(KeyCodeAscii(0x420AC), 0x42000u);
}

// The main loop's step: a key sent by the system arrives at the focus window as 2025.
UINT kcArrived;
LRESULT CALLBACK KeyRecorder(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == msgCommandKey) {
        // Stays 0 until the key arrives, which is what the waiting loop tests.
        kcArrived = (UINT)wp;
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

TEST_F(KeyMsgTest, SentKeyArrivesAsCommandKey)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = KeyRecorder;
    wc.lpszClassName = L"KeyRecorderTest";
    ::RegisterClassW(&wc);
    // Has to be a visible window that can take the focus, because SendInput feeds the system's
    // input and not a given window.
    HWND hwndTop = ::CreateWindowW(wc.lpszClassName, L"keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                   nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hwndTop);
    ::SetForegroundWindow(hwndTop);
    ::SetFocus(hwndTop);
    kcArrived = 0;
    INPUT rgin[2] = {};
    rgin[0].type = rgin[1].type = INPUT_KEYBOARD;
    rgin[0].ki.wVk = rgin[1].ki.wVk = 'B';
    // The second event releases the key; without it the system would go on treating B as held.
    rgin[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(::SendInput(2, rgin, sizeof(INPUT)), 2u);
    // Input arrives some time after SendInput returns, so the loop waits up to 3 seconds. The
    // unsigned subtraction stays right when the tick count wraps.
    for (DWORD tStart = ::GetTickCount(); kcArrived == 0 && ::GetTickCount() - tStart < 3000;) {
        MSG msg;
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::Sleep(10);
            continue;
        }
        // True means the key has been dealt with. Translating and dispatching it as well would
        // deliver it a second time.
        if (!FKeyDispatch(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // The virtual key 'B' without Shift is the character 'b'.
    EXPECT_EQ(kcArrived, (UINT)'b');
    ::DestroyWindow(hwndTop);
}

} // namespace
