// mdi.h: the frame's MDI client (its background, children, arrangement), the frame's and the
// children's default procedures. The drag loop is in drag.h. UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>

// ---- MDI client and children ----
// The window menu is the frame menu's submenu at posWindowMenu, or (-1) one made here once.
bool MdiCreateClient(HWND hwndFrame, const RECT* prc, int posWindowMenu, UINT idFirstChild);
HWND MdiCreateChild(const wchar_t* wszClass, const char* szTitle, LPARAM lParam, DWORD style, const RECT* prc);
void MdiActivate(HWND hwndChild);
HWND MdiGetActive();
bool FMdiActiveMaximized();
void MdiDestroy(HWND hwndChild);
void MdiMaximize(HWND hwndChild);
void MdiRestore(HWND hwndChild);
void MinimizeWindow(HWND hwnd);
void MdiCascade();
void MdiTile(bool fVertical);
void MdiSetMenu(HMENU hmenuFrame, HMENU hmenuWindow);
void MdiHideClient();
void MdiShowClient();
void MdiDestroyWindowMenu();
HMENU HmenuMdiWindow();

void MdiSetBackColor(COLORREF rgb);
void MdiSetBackgroundText(const char* sz);
void MdiShowBackgroundText(bool fShow);
// The light colour the background's gradient reaches at the quarter line.
COLORREF RgbMdiGradientPeak(COLORREF rgbBack);

void SetWindowTitle(HWND hwnd, const char* szTitle);
LRESULT FrameDefProc(HWND hwndFrame, HWND hwndClient, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT MdiChildDefProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
