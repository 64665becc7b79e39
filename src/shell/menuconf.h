// menuconf.h: the frame's menu bar and main toolbar layout as the configuration keeps them: the
// default menus, the "Menus" section (menus by their position's default name, items by command
// name, user commands marked "Allocated", older files' menus brought up to date) and the
// "Toolbars" section (the main rebar's band layout under "MainToolbar"). UI thread only.
#pragma once
#include <cstdint>

struct XmlNode;

enum class MenuSection { Menus, MainToolbar, Count };

// The section table's entries. Writers return 1, or 0 when memory runs out.
int  FWriteMenuSection(MenuSection s, XmlNode* psection);
void ReadMenuSection(MenuSection s, const XmlNode* psection);
void ResetMenuSections();   // the default menus, and the default toolbar layout when it shows

// "File", "Edit", ..., "Work" for positions 0-9, "OtherMenu" beyond.
const char* MenuDefaultName(int pos);
// The upper-case access letter: the default name's first, 'K' for "Work", 'O' beyond.
char MenuAccessLetter(int pos);

// Empties the bar and builds the default menus File to Help.
void ResetMenus();
// Every menu of the bar in order; the per-window commands of the Window menu are released first
// (they are never saved). With fRefresh the menus are marked for a rebuild afterwards.
int  WriteMenus(XmlNode* psection, bool fRefresh);
void ReadMenus(const XmlNode* psection);
// Nothing is written while the frame has no rebar.
int  WriteMainToolbar(XmlNode* psection);
void ReadMainToolbar(const XmlNode* psection);

// The command lists of the submenus Toolbars, Panels, Arrange Windows, Outlining and File Type
// and Language (ending at 0), and the providers that hand them to the menus.
const int32_t* MenuLayoutSubmenu(int icmd);
void InstallMenuSubmenus();

constexpr int cMenuItemsReadMax = 300;
