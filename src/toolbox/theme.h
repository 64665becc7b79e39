// theme.h: the visual-styles library bound at run time, so that the program runs without it and
// can switch themed drawing off (by the user's choice, or in remote sessions with "NoThemes").
// UI thread only.
#pragma once
#include <windows.h>

typedef HANDLE Htheme;

bool FLoadThemeLibrary();   // true when the library is (now) loaded
void FreeThemeLibrary();
bool FThemeActive();        // library, not barred, switch on, system theme and application themed
bool FAppThemed();
void SetAppTheming(bool fOn);
void ThemeEnableDialogTexture(HWND hwnd, DWORD flags);
void ThemeSetWindowTheme(HWND hwnd, const wchar_t* wszApp, const wchar_t* wszIdList);
// These five assume the library was loaded; a missing entry gives the answer shown.
Htheme HthemeOpen(HWND hwnd, const wchar_t* wszClassList);    // 0
HRESULT ThemeClose(Htheme htheme);                             // 1
HRESULT ThemeDrawBackground(Htheme htheme, HDC hdc, int part, int state, const RECT* prc, const RECT* prcClip);  // 1
HRESULT ThemeGetFont(Htheme htheme, HDC hdc, int part, int state, LOGFONTW* plf);   // 1
bool FThemePartDefined(Htheme htheme, int part, int state);    // true; false without the library

// The remote-access preference "NoThemes" (bars themed drawing in a remote session).
void SetRemoteNoThemes(bool f);
bool FThemesBarredRemotely();

// Test seam: the library's file name (null: "UxTheme.dll" again). Unloads the library.
void SetThemeLibraryNameForTest(const wchar_t* wszName);
