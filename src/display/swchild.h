// swchild.h: source windows embedded in another window (the Context window's view, previews of
// the chooser and of Symbol Info): not MDI, read-only key table, no caret selection by mouse,
// never the current window. UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>

struct Doc;
struct Sw;

constexpr uint32_t fSwChildNoOverview = 0x1;   // without the overview bar
constexpr uint32_t fSwChildEdge = 0x2;         // with a static edge

// An embedded source window (class "cor_Sw", named "sw_child") over *prc of hwndParent showing
// pdoc, or the shared empty scratch document when pdoc is null; the current window stays current.
// Null when the record or the window cannot be made (nothing is left then).
Sw*  SwCreateChild(HWND hwndParent, const RECT* prc, Doc* pdoc, uint32_t grf);
void SwDestroyChild(Sw* psw);   // accepts null
// The scratch document embedded windows show when given none: one empty line, hidden, no-save.
Doc* PdocEmbeddedEmpty();

// The owner of an embedded window may take its mouse buttons and cursor: pfn gets every button
// message and WM_SETCURSOR of the client area first and returns true when it handled it. Null
// pfn lets the window go by its own handling again. A few windows at most have one.
typedef bool (*PfnSwChildMouse)(void* pvOwner, Sw* psw, UINT msg, WPARAM wParam, LPARAM lParam);
void SetSwChildMouseOwner(Sw* psw, PfnSwChildMouse pfn, void* pvOwner);
// Asked by the window's procedure; false when no owner took the message.
bool FSwChildMouse(Sw* psw, UINT msg, WPARAM wParam, LPARAM lParam);
