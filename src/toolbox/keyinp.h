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
#include <windows.h>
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

// Longest text KeyCodeText writes is "(CASN)mouse(DLMR+SEL)" and its NUL; 32 bytes are enough.
const int cbKeyCodeText = 32;

// Writes the settings text of kc into szBuf (cbKeyCodeText bytes) and returns szBuf: "(" and the
// letters C, A, S, N of the modifiers set, ")" (only when any is set); then the mouse form, the
// key's name, or the character itself in UTF-8. A function key without a name writes only the
// modifiers; code 0 writes "".
char* KeyCodeText(KeyCode kc, char* szBuf);
// Reads a settings text back: optional "(" modifier letters ")", then a single character, a key
// name, or a text beginning with "mouse"; "(A)" alone is Alt alone (0x80000). 0 when it names
// no key.
KeyCode KeyCodeFromText(const char* sz);
// The display form into szBuf (cbKeyCodeName bytes): "Ctrl+", "Alt+", "Shift+", "(KeyPad) " as
// set, then the mouse name, the key name or the character ("Ctrl+Double L Click", "Shift+F5").
const int cbKeyCodeName = 64;
char* KeyCodeName(KeyCode kc, char* szBuf);
// The mouse part alone: "mouse(DL+SEL)" and "Double L Click (select)"; the parser takes a text
// beginning with "mouse" and gives the code with its mouse bit.
char* MouseCodeText(KeyCode kc, char* szBuf);
char* MouseCodeName(KeyCode kc, char* szBuf);
KeyCode MouseCodeFromText(const char* sz);

// ---- Codes of window messages ----
// The modifier state is the thread's key state (GetKeyState), so tests set it with
// SetKeyboardState. Ctrl and Alt presses are remembered (for AltGr) across calls.

// The code of a key-down, system-key-down, character or mouse-button-down message; 0 when it
// gives none. A key-down may take the character message it produces off the queue; Alt+Tab,
// Alt+Esc, Ctrl+Esc, the Alt release and the input-method key go to the default procedure.
KeyCode KeyCodeFromMsg(MSG* pmsg);
KeyCode KeyCodeFromMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
KeyCode KeyCodeFromKeyDown(WPARAM wParam, LPARAM lParam);
// The mouse code of a button-down or double-click message; keyFlags is its wParam (MK_ flags,
// the extra button in the high word).
KeyCode KeyCodeFromMouse(UINT msg, WPARAM keyFlags);
bool FIsMouseDownMsg(UINT msg);   // button downs and double clicks, not releases or the wheel
bool FIsKeyMsg(UINT msg);         // key-down, character and system-key-down

// Test seam: the procedure given the messages the system must see (DefaultWindowProc when null).
void SetKeyDefaultProcForTest(WNDPROC pfn);

// The main loop's step: a key message with a code is sent as msgCommandKey 2025 (wParam the
// code, lParam the message's) to the message's window, or to the frame when no window or the
// MDI client has the focus; true then, and the message must be neither translated nor
// dispatched (no WM_CHAR follows). False for every other message.
const UINT msgCommandKey = 2025;
bool FKeyDispatch(MSG* pmsg);

// ---- Codes as values ----
bool FKeyCodeIsChar(KeyCode kc);      // a printable character 32..127 without Ctrl/Alt/key bits
KeyCode KeyCodeUpper(KeyCode kc);     // a plain character below 128 in upper case
KeyCode KeyCodeAscii(KeyCode kc);     // low byte cleared when the character is 128 or above

// True when the user asked to cancel since the last poll: Esc without Shift, Ctrl or Alt, or
// Break. UI thread only.
bool FUserCancel();
// FUserCancel for a long loop that tests often: the system is asked at most once every
// msCancelPollGap (*ptickLast, start it at 0, holds the tick of the last ask). Each ask is a
// round trip to the window server, and a press is remembered until asked, so none is lost: it is
// seen at most the gap later.
constexpr uint32_t msCancelPollGap = 30;
bool FUserCancelPolled(uint32_t* ptickLast);
// True when msCancelPollGap has passed since the last ask that was due (*ptickLast, start it at
// 0); then *ptickLast becomes now. For loops whose own cancel test asks the window server.
bool FCancelPollDue(uint32_t* ptickLast);
// Forgets the Esc and Break presses the system remembered since the last poll.
void ResetCancelKeys();
// Flag 1: the primary button (the right one when swapped) is down; flag 2: either main button.
bool FMouseButtonDown(int flags);
// The mouse position in hwnd's client coordinates.
void GetCursorPosClient(HWND hwnd, POINT* ppt);
