// swchild.h: source windows embedded in a dialog pane (previews of the chooser and of Symbol
// Info). Embedded windows are not built yet: SwCreateChild makes none and answers null, so a
// preview pane stays empty; callers treat null as "no preview".
#pragma once
#include <windows.h>
#include <cstdint>

struct Doc;
struct Sw;

constexpr uint32_t fSwChildNoOverview = 0x1;   // without the overview bar

// An embedded source window over rc of hwndParent showing pdoc (or nothing); null when none can be had.
Sw*  SwCreateChild(HWND hwndParent, const RECT* prc, Doc* pdoc, uint32_t grf);
void SwDestroyChild(Sw* psw);   // accepts null
