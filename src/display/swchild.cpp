// swchild.cpp: embedded source windows (not built yet: see swchild.h).
#include "display/swchild.h"

Sw* SwCreateChild(HWND /*hwndParent*/, const RECT* /*prc*/, Doc* /*pdoc*/, uint32_t /*grf*/) { return nullptr; }

void SwDestroyChild(Sw* /*psw*/) {}
