// Key codes through their settings text: modifiers, names, mouse codes, characters, bad texts.
#include <gtest/gtest.h>
#include "toolbox/keyinp.h"
#include <string>

namespace {

std::string Text(KeyCode kc)
{
    char sz[cbKeyCodeText];
    EXPECT_EQ(SzFromKeyCode(kc, sz), sz);
    return sz;
}

TEST(KeyCodeText, RoundTripsThroughText)
{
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
        EXPECT_EQ(KeyCodeFromSz(c.sz), c.kc) << c.sz;
    }
}

TEST(KeyCodeText, ReadOnlyFormsAndLossyCodes)
{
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
        EXPECT_EQ(KeyCodeFromSz(c.sz), c.kc) << c.sz;

    // Codes the text cannot carry: unnamed function keys write only their modifiers, unnamed
    // button combinations write "CLK", code 0 writes nothing.
    EXPECT_EQ(Text(0x10007C), "");           // F13
    EXPECT_EQ(Text(0x13007C), "(S)");
    EXPECT_EQ(Text(0x200005), "mouse(CLK)");
    EXPECT_EQ(Text(0), "");
}

TEST(KeyCodeText, BadTextsGiveZero)
{
    const char* rgsz[] = {
        "", "F13", "F0", "Enterx", "xy", "(CS", "(C)", "()", "(S)Foo",
        "\xC3x",                // a broken UTF-8 sequence
        "\xF0\x9F\x98\x80",     // a character beyond 16 bits
        "\xC0\x80",             // an overlong NUL
    };
    for (const char* sz : rgsz)
        EXPECT_EQ(KeyCodeFromSz(sz), 0u) << sz;
    EXPECT_EQ(KeyCodeFromSz(nullptr), 0u);
}

// Every plain character, and every named key under every modifier set, comes back unchanged.
TEST(KeyCodeText, SweepsRoundTrip)
{
    int cBad = 0;
    for (KeyCode ch = 1; ch <= 0xFFFF && cBad < 10; ++ch)
        if (KeyCodeFromSz(Text(ch).c_str()) != ch) {
            ADD_FAILURE() << std::hex << ch << " -> " << Text(ch);
            ++cBad;
        }
    const KeyCode rgkcKeys[] = {0x100070, 0x100075, 0x10007B, 0x80002D, 0x800027, 0x800023, 13, 9, 'Z', '7',
                                0x200002, 0x204001, 0x208004, 0x200010};
    for (int mods = 0; mods < 16; ++mods) {
        KeyCode kcMods = (mods & 1 ? kcShift : 0) | (mods & 2 ? kcCtrl : 0) | (mods & 4 ? kcAlt : 0)
                         | (mods & 8 ? kcKeypad : 0);
        for (KeyCode kc : rgkcKeys)
            EXPECT_EQ(KeyCodeFromSz(Text(kc | kcMods).c_str()), kc | kcMods) << std::hex << (kc | kcMods);
    }
}

} // namespace
