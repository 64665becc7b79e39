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
