// cortheme.h: visual themes: named snapshots of the visual part of the configuration (colours,
// the overview options, panel fonts and colours, the style sheet), kept in "themes.xml" of the
// settings folder, applied from the Visual Theme submenu or the Manage Visual Themes dialog. The
// built-in "Default Theme" is never stored and puts those parts back to their defaults. The
// store's document is loaded on demand and freed after each operation. UI thread only.
//
// A "themes.xml" that exists but does not read is never written over in that run; the alert
// names it once.
#pragma once
#include <cstdint>

struct XmlNode;

extern const char szDefaultThemeName[];   // "Default Theme"
constexpr uint32_t themeColors = 1, themePanels = 2, themeStyles = 4, themeAll = 7;
constexpr int cThemeMenuNamesMax = 47;

// Loads "themes.xml" (or starts an empty store) unless loaded. 1, or 0 when memory runs out.
int  LoadThemes();
void FreeThemesDoc();            // the store's document; the submenu's names stay
// Writes the store to "themes.xml" (not over a file that did not read). 1 when written.
int  WriteThemesFile();
// A themes file read and checked, every stored "Default Theme" removed; null (after the alert
// naming the file) when it does not read or is not a themes file.
XmlNode* ReadThemesFile(const char* szPath);
void RebuildThemeMenu();
// 0 for "Default Theme"; flags choose the parts (themeAll: all).
int  DefineTheme(const char* szName, uint32_t flags);
int  ApplyTheme(const char* szName);          // 0 when no theme has the name
void ApplyDefaultTheme();
int  RenameTheme(const char* szOld, const char* szNew);
XmlNode* FindTheme(const char* szName);       // the first, ignoring case
int  RemoveTheme(const char* szName);         // every theme of the name; the count
// Merges a themes file's themes into the store (with fAsk the user picks which). 1 once read.
int  ImportThemesFile(const char* szPath, bool fAsk);
int  ImportInstalledThemes(bool fAsk);
void CheckInstalledThemes();
void InitThemes();
int  RunThemeCommand(int icmd);
void ThemeMenuName(int pos, char* szOut);     // 256 bytes; "" out of range
int  ManageVisualThemes();
// The theme commands' list for the menus (ends at 0).
const int32_t* ThemeSubmenu(int icmd);

// The sorted names of the store (reserved ones included, "Default Theme" always), for tests and
// the dialog; and the changed flag.
int  CThemeNames();
bool FThemeStoreChanged();
void ResetThemesForTest();
