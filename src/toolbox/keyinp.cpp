// keyinp.cpp: the settings text of key and mouse codes.
#include "toolbox/keyinp.h"
#include <windows.h>
#include "toolbox/strings.h"
#include <cstring>

namespace {

struct KeyName {
    KeyCode kc;        // the code the name reads back as
    const char* sz;    // the name written for codes with the same low byte
};

// The first row of a low byte wins when writing: 13 is listed twice and 0x30009 (Shift+Tab)
// writes as "(S)Tab"; "Back-Tab" is only read.
const KeyName rgknChar[] = {
    {13, "Enter"}, {13, "Enter"}, {9, "Tab"}, {8, "BackSpace"}, {32, "Space"}, {27, "Esc"}, {0x30009, "Back-Tab"},
};
const KeyName rgknNonChar[] = {
    {0x80002D, "Ins"},  {0x80002E, "Del"},  {0x800027, "Right"}, {0x800025, "Left"}, {0x800026, "Up"},
    {0x800028, "Down"}, {0x800021, "PgUp"}, {0x800022, "PgDn"},  {0x800024, "Home"}, {0x800023, "End"},
};
const KeyName rgknFunction[] = {
    {0x100070, "F1"}, {0x100071, "F2"}, {0x100072, "F3"},  {0x100073, "F4"},  {0x100074, "F5"},  {0x100075, "F6"},
    {0x100076, "F7"}, {0x100077, "F8"}, {0x100078, "F9"},  {0x100079, "F10"}, {0x10007A, "F11"}, {0x10007B, "F12"},
};

template <int N>
const char* SzNameOfLowByte(const KeyName (&rgkn)[N], KeyCode kc)
{
    for (const KeyName& kn : rgkn)
        if ((kn.kc & 0xFF) == (kc & 0xFF))
            return kn.sz;
    return nullptr;
}

template <int N>
bool FCodeOfName(const KeyName (&rgkn)[N], const char* sz, KeyCode* pkc)
{
    for (const KeyName& kn : rgkn)
        if (strcmp(kn.sz, sz) == 0) {
            *pkc = kn.kc;
            return true;
        }
    return false;
}

char* PchAppend(char* pch, const char* sz)
{
    size_t cb = strlen(sz);
    memcpy(pch, sz, cb);
    return pch + cb;
}

// "mouse(" + "D" when double + the buttons + "+SEL" when select + ")"; combinations without a
// name of their own write "CLK" and read back without buttons.
char* PchMouseCodeText(KeyCode kc, char* pch)
{
    pch = PchAppend(pch, "mouse(");
    if (kc & kcMouseDouble)
        *pch++ = 'D';
    const char* szButtons;
    switch (kc & 0x1F) {
    case kcMouseRight: szButtons = "R"; break;
    case kcMouseLeft: szButtons = "L"; break;
    case kcMouseLeft | kcMouseRight: szButtons = "LR"; break;
    case kcMouseMiddle: szButtons = "M"; break;
    case kcMouseLeft | kcMouseMiddle | kcMouseRight: szButtons = "LMR"; break;
    case kcMouseT1: szButtons = "T1"; break;
    case kcMouseT2: szButtons = "T2"; break;
    default: szButtons = "CLK"; break;
    }
    pch = PchAppend(pch, szButtons);
    if (kc & kcMouseSelect)
        pch = PchAppend(pch, "+SEL");
    *pch++ = ')';
    return pch;
}

// sz begins with "mouse". "LR" is tried before "L" so that both buttons are not read as one.
KeyCode MouseCodeFromSz(const char* sz)
{
    const char* pch = sz + 5;
    if (*pch == '(')
        ++pch;
    KeyCode kc = kcMouse;
    if (*pch == 'D') {
        kc |= kcMouseDouble;
        ++pch;
    }
    static const KeyName rgknButtons[] = {
        {kcMouseLeft | kcMouseRight, "LR"},
        {kcMouseLeft | kcMouseMiddle | kcMouseRight, "LMR"},
        {kcMouseLeft, "L"},
        {kcMouseRight, "R"},
        {kcMouseMiddle, "M"},
        {kcMouseT1, "T1"},
        {kcMouseT2, "T2"},
    };
    for (const KeyName& kn : rgknButtons)
        if (strncmp(pch, kn.sz, strlen(kn.sz)) == 0) {
            kc |= kn.kc;
            break;
        }
    if (strstr(pch, "+SEL"))
        kc |= kcMouseSelect;
    return kc;
}

} // namespace

char* SzFromKeyCode(KeyCode kc, char* szBuf)
{
    char* pch = szBuf;
    if (kc & (kcShift | kcCtrl | kcAlt | kcKeypad)) {
        *pch++ = '(';
        if (kc & kcCtrl)
            *pch++ = 'C';
        if (kc & kcAlt)
            *pch++ = 'A';
        if (kc & kcShift)
            *pch++ = 'S';
        if (kc & kcKeypad)
            *pch++ = 'N';
        *pch++ = ')';
    }
    const char* szName = nullptr;
    if (kc & kcMouse)
        pch = PchMouseCodeText(kc, pch);
    else if (kc & kcFunction)
        szName = SzNameOfLowByte(rgknFunction, kc);
    else if (kc & kcNonChar)
        szName = SzNameOfLowByte(rgknNonChar, kc);
    else {
        // Names go by the low byte, so only codes below 256 may have one: U+010D is a letter,
        // not Enter.
        unsigned ch = kc & kcValueMask;
        if (ch < 0x100)
            szName = SzNameOfLowByte(rgknChar, kc);
        // Settings files are UTF-8: characters above 127 are written as their UTF-8 sequence.
        if (!szName && ch != 0)
            pch += CbUtf8FromWch((wchar_t)ch, pch);
    }
    if (szName)
        pch = PchAppend(pch, szName);
    *pch = 0;
    return szBuf;
}

KeyCode KeyCodeFromSz(const char* sz)
{
    if (!sz)
        return 0;
    KeyCode kcMods = 0;
    const char* pch = sz;
    // A lone "(" is the character itself; the modifier group needs its ")".
    const char* pchClose = pch[0] == '(' && pch[1] ? strchr(pch + 1, ')') : nullptr;
    if (pchClose) {
        for (const char* p = pch + 1; p < pchClose; ++p) {
            switch (*p) {
            case 'A': kcMods |= kcAlt; break;
            case 'C': kcMods |= kcCtrl; break;
            case 'N': kcMods |= kcKeypad; break;
            case 'S': kcMods |= kcShift; break;
            }
        }
        pch = pchClose + 1;
    }
    size_t cb = strlen(pch);
    if (cb == 0)
        return 0;
    if (cb == 1)
        return kcMods | (uint8_t)pch[0];
    // One UTF-8 character of two or three bytes; four-byte characters do not fit 16 bits.
    if (cb <= 3 && (size_t)CbUtf8Char(pch) == cb && ((uint8_t)pch[0] & 0xC0) == 0xC0) {
        KeyCode ch = (KeyCode)WchFromUtf8(pch) & kcValueMask;
        return ch ? kcMods | ch : 0;
    }
    KeyCode kc;
    if (FCodeOfName(rgknFunction, pch, &kc) || FCodeOfName(rgknChar, pch, &kc) || FCodeOfName(rgknNonChar, pch, &kc))
        return kcMods | kc;
    if (strncmp(pch, "mouse", 5) == 0)
        return kcMods | MouseCodeFromSz(pch);
    return 0;
}

// The low bit of the asynchronous state says "pressed since the last call"; the high bit "down".
bool FUserCancel()
{
    bool fEsc = (::GetAsyncKeyState(VK_ESCAPE) & 0x8001) != 0;
    bool fBreak = (::GetAsyncKeyState(VK_CANCEL) & 0x8001) != 0;
    bool fModifier = ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0;
    return fBreak || (fEsc && !fModifier);
}
