// keyinp.cpp: the settings text of key and mouse codes.
#include "toolbox/keyinp.h"
#include <windows.h>
#include "toolbox/shellsvc.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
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
    {0x80002F, "Help"},   // named so that a bound Help key is saved and reads back
};
const KeyName rgknFunction[] = {
    {0x100070, "F1"}, {0x100071, "F2"}, {0x100072, "F3"},  {0x100073, "F4"},  {0x100074, "F5"},  {0x100075, "F6"},
    {0x100076, "F7"}, {0x100077, "F8"}, {0x100078, "F9"},  {0x100079, "F10"}, {0x10007A, "F11"}, {0x10007B, "F12"},
    // Named so that F13 to F16 are saved and read back, not written empty.
    {0x10007C, "F13"}, {0x10007D, "F14"}, {0x10007E, "F15"}, {0x10007F, "F16"},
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
KeyCode MouseCodeFromTextAt(const char* sz)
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

namespace {

// The key's own name or character, as both forms write it, at pch; returns the end.
char* PchKeyName(KeyCode kc, char* pch)
{
    const char* szName = nullptr;
    if (kc & kcFunction)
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
    return pch;
}

char* PchMouseCodeName(KeyCode kc, char* pch)
{
    if (kc & kcMouseDouble)
        pch = PchAppend(pch, "Double ");
    const char* sz;
    switch (kc & 0x1F) {
    case kcMouseRight: sz = "R Click"; break;
    case kcMouseLeft: sz = "L Click"; break;
    case kcMouseLeft | kcMouseRight: sz = "L+R Click"; break;
    case kcMouseMiddle: sz = "M Click"; break;
    case kcMouseLeft | kcMouseMiddle | kcMouseRight: sz = "L+M+R Click"; break;
    case kcMouseT1: sz = "Thumb 1 Click"; break;
    case kcMouseT2: sz = "Thumb 2 Click"; break;
    default: sz = "Mouse Click"; break;
    }
    pch = PchAppend(pch, sz);
    if (kc & kcMouseSelect)
        pch = PchAppend(pch, " (select)");
    return pch;
}

} // namespace

char* MouseCodeText(KeyCode kc, char* szBuf)
{
    *PchMouseCodeText(kc, szBuf) = 0;
    return szBuf;
}

char* MouseCodeName(KeyCode kc, char* szBuf)
{
    *PchMouseCodeName(kc, szBuf) = 0;
    return szBuf;
}

KeyCode MouseCodeFromText(const char* sz)
{
    return sz && strncmp(sz, "mouse", 5) == 0 ? MouseCodeFromTextAt(sz) : 0;
}

char* KeyCodeName(KeyCode kc, char* szBuf)
{
    char* pch = szBuf;
    if (kc & kcCtrl)
        pch = PchAppend(pch, "Ctrl+");
    if (kc & kcAlt)
        pch = PchAppend(pch, "Alt+");
    if (kc & kcShift)
        pch = PchAppend(pch, "Shift+");
    if (kc & kcKeypad)
        pch = PchAppend(pch, "(KeyPad) ");
    pch = kc & kcMouse ? PchMouseCodeName(kc, pch) : PchKeyName(kc, pch);
    *pch = 0;
    return szBuf;
}

char* KeyCodeText(KeyCode kc, char* szBuf)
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
    pch = kc & kcMouse ? PchMouseCodeText(kc, pch) : PchKeyName(kc, pch);
    *pch = 0;
    return szBuf;
}

KeyCode KeyCodeFromText(const char* sz)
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
    // "(A)" is Alt pressed and released alone, which key maps bind; other modifier sets without
    // a key name nothing.
    if (cb == 0)
        return pchClose && kcMods == kcAlt ? kcAlt : 0;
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
        return kcMods | MouseCodeFromTextAt(pch);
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

bool FCancelPollDue(uint32_t* ptickLast)
{
    uint32_t tick = ::GetTickCount();
    if (*ptickLast != 0 && tick - *ptickLast < msCancelPollGap)
        return false;
    *ptickLast = tick ? tick : 1;
    return true;
}

bool FUserCancelPolled(uint32_t* ptickLast) { return FCancelPollDue(ptickLast) && FUserCancel(); }

void ResetCancelKeys()
{
    ::GetAsyncKeyState(VK_ESCAPE);
    ::GetAsyncKeyState(VK_CANCEL);
}

bool FMouseButtonDown(int flags)
{
    bool fLeft = ::GetAsyncKeyState(VK_LBUTTON) < 0;
    bool fRight = ::GetAsyncKeyState(VK_RBUTTON) < 0;
    if ((flags & 1) && (::GetSystemMetrics(SM_SWAPBUTTON) ? fRight : fLeft))
        return true;
    return (flags & 2) && (fLeft || fRight);
}

void GetCursorPosClient(HWND hwnd, POINT* ppt)
{
    if (!::GetCursorPos(ppt))
        *ppt = POINT{0, 0};
    ::ScreenToClient(hwnd, ppt);
}

bool FKeyCodeIsChar(KeyCode kc)
{
    unsigned ch = kc & kcValueMask;
    return ch >= 32 && ch <= 127 && (kc & 0xDC0000) == 0;
}

KeyCode KeyCodeUpper(KeyCode kc)
{
    unsigned ch = kc & kcValueMask;
    if ((kc & (kcMouse | kcFunction | kcNonChar)) || ch >= 128 || ch < 'a' || ch > 'z')
        return kc;
    return (kc & ~kcValueMask) | (ch - 'a' + 'A');
}

KeyCode KeyCodeAscii(KeyCode kc) { return (kc & kcValueMask) < 128 ? kc : kc & ~0xFFu; }

// ---- Codes of window messages ----

namespace {

WNDPROC pfnDefaultForTest;
LPARAM lpLastCtrl, lpLastAlt;   // key data of the last Ctrl and Alt presses, for AltGr

const LPARAM lpExtended = 1 << 24;
const LPARAM lpAltContext = 1 << 29;

bool FDown(int vk) { return ::GetKeyState(vk) < 0; }
bool FToggled(int vk) { return (::GetKeyState(vk) & 1) != 0; }

LRESULT PassToDefault(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return (pfnDefaultForTest ? pfnDefaultForTest : DefaultWindowProc)(hwnd, msg, wp, lp);
}

// AltGr arrives as a plain Ctrl press followed by the right (extended) Alt.
bool FAltGr()
{
    return (lpLastAlt & lpExtended) && !(lpLastCtrl & lpExtended) && FDown(VK_CONTROL) && FDown(VK_MENU);
}

KeyCode KcMouseModifiers(WPARAM flags)
{
    KeyCode kc = kcMouse;
    if (flags & MK_CONTROL)
        kc |= kcCtrl;
    if (flags & MK_SHIFT)
        kc |= kcShift;
    if (FDown(VK_MENU))
        kc |= kcAlt;
    return kc;
}

// With Ctrl these keys give their US-layout character, not the virtual key.
unsigned ChCtrlTranslation(unsigned vk, bool* pfFound)
{
    static const struct {
        unsigned vk;
        unsigned ch;
    } rg[] = {
        {VK_OEM_1, ';'}, {VK_OEM_PLUS, '='}, {VK_OEM_COMMA, ','}, {VK_OEM_MINUS, '-'}, {VK_OEM_PERIOD, '.'},
        {VK_OEM_2, '/'}, {VK_OEM_3, '`'},    {VK_OEM_4, '['},     {VK_OEM_5, '\\'},    {VK_OEM_6, ']'},
        {VK_OEM_7, '\''}, {VK_SCROLL, 0},    {VK_OEM_8, 0},       {VK_OEM_102, 0},
    };
    for (const auto& e : rg)
        if (e.vk == vk) {
            *pfFound = true;
            return e.ch;
        }
    *pfFound = false;
    return vk;
}

bool FLetterOrDigit(unsigned ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'); }

KeyCode KcKeyPress(MSG* pmsg)
{
    unsigned vk = (unsigned)pmsg->wParam;
    bool fAltGr = FAltGr();
    bool fCtrl = FDown(VK_CONTROL) && !fAltGr;
    KeyCode bits = 0;
    if ((pmsg->lParam & lpAltContext) && !fAltGr)
        bits |= kcAlt;
    if (fCtrl)
        bits |= kcCtrl;
    if (FDown(VK_SHIFT))
        bits |= kcShift;
    unsigned value = vk;
    bool fValueSet = false;   // the keypad gave the value: no translation
    // Virtual keys of letters and digits are their capitals and digits; 0x60.. are keypad and F keys.
    if (!((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
        if (vk >= VK_F1 && vk <= VK_F16)
            bits |= kcFunction;
        else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
            if (bits == kcAlt) {
                // The system builds the character from the Alt code: let it translate.
                bits = 0;
                pmsg->lParam &= ~lpAltContext;
                goto translate;
            }
            value = '0' + (vk - VK_NUMPAD0);
            fValueSet = true;
        } else if (vk == VK_DECIMAL) {
            if (FToggled(VK_NUMLOCK))
                value = '.';
            else {
                bits |= kcNonChar;
                value = VK_DELETE;
            }
            fValueSet = true;
        } else if (vk == VK_ADD || vk == VK_SUBTRACT || vk == VK_MULTIPLY || vk == VK_DIVIDE || vk == VK_SEPARATOR) {
            static const char rgch[] = {'*', '+', '5', '-', '.', '/'};   // VK_MULTIPLY .. VK_DIVIDE
            value = (unsigned char)rgch[vk - VK_MULTIPLY];
            if (!FToggled(VK_NUMLOCK))
                bits |= kcKeypad;
            fValueSet = true;
        } else if (vk == VK_INSERT || vk == VK_DELETE || (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_HELP)
            bits |= kcNonChar;
    }
    {
        KeyCode mods = bits & (kcShift | kcCtrl | kcAlt);
        if ((vk == VK_TAB && mods == kcAlt) || (vk == VK_ESCAPE && (mods == kcAlt || mods == kcCtrl))) {
            PassToDefault(pmsg->hwnd, pmsg->message, pmsg->wParam, pmsg->lParam);
            return 0;
        }
    }
    pmsg->lParam &= ~lpAltContext;
    if (fValueSet) {
        if (pmsg->wParam && (bits & kcAlt))
            pmsg->lParam |= lpAltContext;
        return bits | value;
    }
    if (fCtrl) {
        bool fFound;
        value = ChCtrlTranslation(vk, &fFound);
        if (value == 0)
            return 0;
    } else {
translate:
        MSG msgKey = *pmsg;
        msgKey.message = WM_KEYDOWN;
        ::TranslateMessage(&msgKey);
        MSG msgChar;
        if (::PeekMessageW(&msgChar, pmsg->hwnd, WM_CHAR, WM_CHAR, PM_REMOVE)
            || ::PeekMessageW(&msgChar, pmsg->hwnd, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE))
            value = (unsigned)msgChar.wParam & kcValueMask;
        else if (bits == 0)
            return 0;
    }
    if (bits == kcShift && FLetterOrDigit(value))
        bits = 0;
    if (bits & kcAlt)
        pmsg->lParam |= lpAltContext;
    if (bits && (bits & ~(kcShift | kcCtrl | kcAlt)) == 0 && value >= 'a' && value <= 'z')
        value -= 'a' - 'A';
    return bits | value;
}

} // namespace

void SetKeyDefaultProcForTest(WNDPROC pfn) { pfnDefaultForTest = pfn; }

bool FIsMouseDownMsg(UINT msg)
{
    switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK:
        return true;
    }
    return false;
}

bool FIsKeyMsg(UINT msg) { return msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_SYSKEYDOWN; }

KeyCode KeyCodeFromMouse(UINT msg, WPARAM flags)
{
    KeyCode kc = KcMouseModifiers(flags);
    bool fL = flags & MK_LBUTTON, fR = flags & MK_RBUTTON, fM = flags & MK_MBUTTON;
    bool fX1 = flags & MK_XBUTTON1, fX2 = flags & MK_XBUTTON2;
    KeyCode b = 0;
    switch (msg) {
    case WM_LBUTTONDBLCLK: return kc | kcMouseDouble | kcMouseLeft;
    case WM_RBUTTONDBLCLK: return kc | kcMouseDouble | kcMouseRight;
    case WM_MBUTTONDBLCLK: return kc | kcMouseDouble | kcMouseMiddle;
    case WM_LBUTTONDOWN:
        b = fM ? 6 : 2;
        if (fR) b |= 1;
        if (fX1) b |= 8;
        if (fX2) b |= 0x10;
        break;
    case WM_RBUTTONDOWN:
        b = fL ? 3 : 1;
        if (fM) b |= 4;
        if (fX1) b |= 8;
        if (fX2) b |= 0x10;
        break;
    case WM_MBUTTONDOWN:
        b = fR ? 5 : 4;
        if (fL) b |= 2;
        if (fX1) b |= 8;
        if (fX2) b |= 0x10;
        break;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
        b = HIWORD(flags) == XBUTTON2 ? 0x10 : 8;
        if (fL) b |= 2;
        if (fM) b |= 4;
        if (fR) b |= 1;
        break;
    default:
        return 0;
    }
    return kc | b;
}

KeyCode KeyCodeFromMsg(MSG* pmsg)
{
    UINT msg = pmsg->message;
    if (FIsMouseDownMsg(msg))
        return KeyCodeFromMouse(msg, pmsg->wParam);
    if ((msg == WM_SYSKEYUP && pmsg->wParam == VK_MENU) || ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && pmsg->wParam == VK_PROCESSKEY)) {
        PassToDefault(pmsg->hwnd, msg, pmsg->wParam, pmsg->lParam);
        return 0;
    }
    if (!FIsKeyMsg(msg))
        return 0;
    if (msg == WM_CHAR) {
        bool fAltGr = FAltGr();
        KeyCode bits = 0;
        if (!fAltGr && FDown(VK_CONTROL))
            bits |= kcCtrl;
        if (!fAltGr && (pmsg->lParam & lpAltContext))
            bits |= kcAlt;
        if (FDown(VK_SHIFT))
            bits |= kcShift;
        return bits | ((KeyCode)pmsg->wParam & kcValueMask);
    }
    switch (pmsg->wParam) {
    case VK_SHIFT: case VK_PAUSE: case VK_CAPITAL: case VK_NUMLOCK:
        return 0;
    case VK_CONTROL:
        lpLastCtrl = pmsg->lParam;
        return 0;
    case VK_MENU:
        lpLastAlt = pmsg->lParam;
        return 0;
    }
    return KcKeyPress(pmsg);
}

KeyCode KeyCodeFromMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MSG m = {};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    return KeyCodeFromMsg(&m);
}

KeyCode KeyCodeFromKeyDown(WPARAM wParam, LPARAM lParam)
{
    return KeyCodeFromMessage(::GetFocus(), (lParam & lpAltContext) ? WM_SYSKEYDOWN : WM_KEYDOWN, wParam, lParam);
}

// Mouse codes are taken by the windows that bind them; only keys go through here.
bool FKeyDispatch(MSG* pmsg)
{
    if (!FIsKeyMsg(pmsg->message) && pmsg->message != WM_SYSKEYUP)
        return false;
    KeyCode kc = KeyCodeFromMsg(pmsg);
    if (!kc)
        return false;
    // The MDI client has no use for keys: with it (or nothing) focused they are the frame's.
    HWND hwndFocus = ::GetFocus();
    HWND hwnd = pmsg->hwnd;
    if ((!hwndFocus || (hwndMdiClient && hwndFocus == hwndMdiClient)) && hwndMainFrame)
        hwnd = hwndMainFrame;
    else if (!hwnd)
        hwnd = hwndFocus;
    ::SendMessageW(hwnd, msgCommandKey, kc, pmsg->lParam);
    return true;
}
