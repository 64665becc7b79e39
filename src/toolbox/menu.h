// menu.h: menus built from command lists: the menu set of the frame's bar, their submenus, and
// pop-ups at the cursor. A command list is 32-bit words: 0 ends it, -1 a separator, -2 a
// placeholder left out, any other value a command index in bits 0-30 with bit 31 marking the
// default item. Names, keys, masks and submenus come from the command source. UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>

const int cMenuSetMax = 15;   // the temporary pop-up menu included
const int cbMenuName = 32;

const uint32_t mifChecked = 0x2, mifGreyed = 0x4, mifDefault = 0x8;

struct MenuDesc;
struct MenuItem {
    uint32_t flags;
    int32_t  ichAccess;   // position of the access letter in the item text, -1 none
    int32_t  letter;      // 0-25 for A-Z, -1 none
    int32_t  cmd;         // -1 separator
    MenuDesc* psub;       // the submenu of a command that opens one
};
struct MenuDesc {
    int32_t  cItems;
    HMENU    hmenu;       // null until built
    uint32_t flags;       // bit 0 must be rebuilt, bit 1 greys computed for stateCached
    uint32_t stateCached;
    char     szName[cbMenuName];
    MenuItem rgitem[1];   // cItems of them
};

struct MenuPopupItem {
    UINT_PTR    id;
    const char* szText;   // (const char*)1: the display name of command id; null: a separator
    bool        fEnabled;
    bool        fChecked;
};

// A copy of the menu set, owned by whoever holds it until it is installed.
struct MenuSetSnapshot {
    int       cMenus;
    MenuDesc* rgpmd[cMenuSetMax];
};

// ---- Menu set ----
void MenuSetInit();                // empties the set; the main window's menu becomes the bar
int  MenuSetCount();
int  MenuSetChangeCount();
MenuDesc* NewMenuDesc(const char* szName, int count, const int32_t* rgEntry);   // count words; < 0: up to 0
void FreeMenuDesc(MenuDesc* pmd);  // with its submenus
void FreeMenuList(MenuDesc** rgpmd, int count);
HMENU HmenuFrame();
void ClearMenuBar();
// Copies every record, without their pop-ups and submenus (those are built again); false when
// memory runs out (nothing is left in the snapshot).
bool FCopyMenuSet(MenuSetSnapshot* psnap);
// Clears the bar and makes the snapshot's records the set (the snapshot is emptied), building
// each in order; a menu that cannot be built ends the set there, and a 15th is refused (the
// pop-up's slot). False in those cases, the records left out freed.
bool InstallMenuSet(MenuSetSnapshot* psnap);
int  AddMenu(const char* szName, int count, const int32_t* rgEntry);   // 1 added, 0 refused or failed
void DeleteMenuFromBar(int imenu);
MenuDesc* PmdOfMenu(int imenu);
void RedrawMenuBar();
bool FPopupMenuActive();

// ---- Items ----
int  MenuItemCount(int imenu);
int  CmdOfMenuItem(int imenu, int pos);
// The menu's command list (bit 31 on the default item, -1 for separators) into rgEntry, which
// holds MenuItemCount entries; *pcount the number written (0 for no such menu).
void GetMenuCommands(int imenu, int32_t* rgEntry, int* pcount);
int  IItemOfCommand(int imenu, int cmd);
int  IMenuOfCommand(int cmd);
bool FFindMenuCommand(int cmd, int* pimenu, int* ppos);
bool FInsertMenuItem(int imenu, int pos, int32_t entry);
void DeleteMenuItem(int imenu, int pos);
bool SetMenuCommands(int imenu, const int32_t* rgEntry, int count);
void RemoveCommandFromMenus(int cmd);

// ---- Rebuilding and states ----
void InvalidateAllMenus();
void InvalidateMenusOfCommand(int cmd);
bool RebuildMenuIfDirty(int imenu);
void RebuildDirtyMenus();
void CheckMenuCommand(int cmd, bool fChecked);
void EnableMenuCommand(int cmd, bool fEnabled);
void UpdateMenuEnables(uint32_t state, bool fForce);

// Builds pmd's pop-up; the default item's position or -1; false on failure (hmenu null).
bool FBuildMenuPopup(MenuDesc* pmd, int* pposDefault);

// Status-bar description of a menu selection (WM_MENUSELECT's flags and menu handle).
void MenuSelectStatus(UINT flags, HMENU hmenu);

// ---- Pop-ups at the cursor ----
int  ShowMenuItems(const MenuPopupItem* rgitem, int count, HWND hwndOwner);   // id, 0 none, -1 failed
int  PopupCommandMenu(HWND hwndOwner, const int32_t* rgEntry, bool fReturnChoice);
void TrackCommandPopup(HWND hwndOwner, const int32_t* rgEntry);
