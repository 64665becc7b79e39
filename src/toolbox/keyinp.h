// keyinp.h: key and mouse codes: the 32-bit KeyCode every bindable key press and mouse click
// becomes, and its text form in settings files ("(CS)F5", "Tab", "(C)mouse(DL)", "x").
// No state; any thread.
//
// KeyCode bits:
//   0-15      the character, or the virtual key (function keys, non-character keys, and
//             letters as capitals with Ctrl), or the mouse buttons below
//   0x30000   Shift (both bits, always together)   0x40000  Ctrl      0x80000  Alt
//   0x100000  function key F1-F16                  0x200000 mouse code
//   0x400000  key of the numeric keypad            0x800000 non-character key (arrows, Ins, ...)
// Mouse codes: 1 right, 2 left, 4 middle, 8 first extra ("T1"), 0x10 second extra ("T2"),
// 0x4000 double click, 0x8000 the select variant ("+SEL").
#pragma once
#include <cstdint>

typedef uint32_t KeyCode;

const KeyCode kcShift = 0x30000;
const KeyCode kcCtrl = 0x40000;
const KeyCode kcAlt = 0x80000;
const KeyCode kcFunction = 0x100000;
const KeyCode kcMouse = 0x200000;
const KeyCode kcKeypad = 0x400000;
const KeyCode kcNonChar = 0x800000;
const KeyCode kcValueMask = 0xFFFF;

const KeyCode kcMouseRight = 0x1;
const KeyCode kcMouseLeft = 0x2;
const KeyCode kcMouseMiddle = 0x4;
const KeyCode kcMouseT1 = 0x8;
const KeyCode kcMouseT2 = 0x10;
const KeyCode kcMouseDouble = 0x4000;
const KeyCode kcMouseSelect = 0x8000;

// Longest text SzFromKeyCode writes is "(CASN)mouse(DLMR+SEL)" and its NUL; 32 bytes are enough.
const int cbKeyCodeText = 32;

// Writes the settings text of kc into szBuf (cbKeyCodeText bytes) and returns szBuf: "(" and the
// letters C, A, S, N of the modifiers set, ")" (only when any is set); then the mouse form, the
// key's name, or the character itself in UTF-8. A key without a name (F13) writes only the
// modifiers; code 0 writes "".
char* SzFromKeyCode(KeyCode kc, char* szBuf);
// Reads a settings text back: optional "(" modifier letters ")", then a single character, a key
// name, or a text beginning with "mouse". 0 when it names no key.
KeyCode KeyCodeFromSz(const char* sz);

// True when the user asked to cancel since the last poll: Esc without Shift, Ctrl or Alt, or
// Break. UI thread only.
bool FUserCancel();
