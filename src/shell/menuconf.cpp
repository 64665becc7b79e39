// menuconf.cpp: the default menus, the "Menus" and "Toolbars" sections and the layout submenus.
#include "shell/menuconf.h"
#include "commands/cmd.h"
#include "commands/cmdhandlers.h"
#include "shell/config.h"
#include "shell/confxml.h"
#include "shell/main.h"
#include "toolbox/menu.h"
#include "toolbox/rbar.h"
#include "toolbox/strings.h"
#include "toolbox/xmldoc.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Turns lists of command names into the frame's menu bar and submenus, and moves the bar and the
// main toolbar's layout to and from configuration XML. Both the built-in texts and the saved items
// are resolved by name, so a command index is never stored and a name that resolves to nothing
// drops out of its menu. Resetting and reading follow one path: register the submenu providers,
// empty the bar, add menus by position, redraw. Reading also patches the finished bar for files of
// older versions. The submenu lists are built on first request and then kept for the rest of the
// run.
const char szSeparatorItem[] = "---Menu Separator---";

// Item lists: command names separated by "; ", "---" for a separator. A name may end in a blank
// when its row's does ("Vertical Scroll Bar ").
const char* const rgszDefaultMenus[] = {
    "New; Open...; Browse Files...; Recent Files; Open Backup File...; Open As Encoding...; ---; Close; Close All; "
    "Reload File; Rename or Move...; Delete File...; Reload Modified Files; Reload As Encoding...; ---; Save; "
    "Save As...; Save All; Save A Copy...; Save Selection...; Save As Encoding...; Save New Backup File; ---; "
    "Print...; Page Setup...; ---; Load Workspace...; Save Workspace...; ---; Exit",
    "Undo; Redo; Undo All; Redo All; ---; Cut; Copy; Paste; Duplicate; ---; Cut To Clip...; Copy To Clip...; "
    "Paste From Clip...; ---; Insert Snippet; Insert File...; Renumber...; Smart Rename...; ---; Select All; "
    "Select Function or Symbol; Select Block; Special Edit; Browser Mode; ---; Start Recording; Stop Recording; "
    "Play Recording",
    "Search...; Search Files...; Search Project...; Search Web...; Activate Search Bar; Activate Project Search Bar; "
    "---; Lookup References...; Search Forward; Search Backward; ---; Replace...; Replace Files...; ---; "
    "Bookmark...; Selection History...; Go To Line...; ---; Go Back; Go Forward; ---; Jump To Link; "
    "Go To Previous Link; Go To Next Link; Parse Source Links...; ---; Browse Project Symbols...; "
    "Jump To Definition",
    "New Project...; Open Project...; Close Project; Remove Project...; ---; Copy Project...; ---; "
    "Export Project to HTML...; ---; Add and Remove Project Files...; Synchronize Files...; "
    "Open Project Master File List...; Export Project File List...; ---; Project Report...; Rebuild Project...; "
    "Project Settings...; ---; Import External Symbols...; Import External Symbols for Current Project...",
    "Preferences...; ---; File Type Options...; Style Properties...; Visual Theme; ---; Key Assignments...; "
    "Menu Assignments...; ---; Load Configuration...; Save Configuration...",
    "Compare Files...; Compare with Backup File...; Directory Compare; ---; Reformat Source Code; "
    "Reformat Source Code Options...; ---; Activate Snippet Window; ---; Custom Commands...",
    "Toolbars; Panels; ---; Full Screen; ---; Window Tabs; Tab Tray; Status Bar; Horizontal Scroll Bar; "
    "Vertical Scroll Bar ; ---; File Search Bar; Project Search Bar; ---; Line Numbers; Show Outlining; "
    "Show Nesting Lines; Symbol Window; Overview; Mono Font View; Visible Tabs and Spaces; ---; Load Layout...; "
    "Save Layout...; Reset Layout...",
    "New Window; Close Window; ---; Arrange Windows; ---; Link Window...; Link All Windows; Pick Window...; ---",
    "Help...; Create Key List; Create Command List; ---; Check for Updates...; Corlith Website; About Corlith...",
};
// Nine lists, File to Help; position 9, "Work", has a name and an access letter but no default
// items.
const int cDefaultMenus = sizeof rgszDefaultMenus / sizeof rgszDefaultMenus[0];

// Ties the command of a submenu row to the text of its items, in the same "; " list form as the
// default menus.
struct SubmenuDef {
    int32_t icmd;
    const char* szItems;
};
const SubmenuDef rgSubmenus[] = {
    {596, "Main Toolbar; ---; Browse Toolbar; File Toolbar; Edit Toolbar; Search Toolbar; Navigation Toolbar; "
          "Symbols Toolbar; Arrangement Toolbar; View Toolbar; Help Toolbar; Source Control Toolbar; Build Toolbar; "
          "Outline Toolbar; Layout Toolbar"},
    {781, "Clip Window; Bookmark Window; Context Window; Relation Window; Window List; FTP Browser; Snippet Window; "
          "---; Directory Compare; File Compare; ---; Project Window; Project Folder Browser; Project File List; "
          "Project File Types; Project Symbol List; Project Symbol Categories"},
    {782, "Cascade Windows; Tile Horizontal; Tile Vertical; Tile One Window; Tile Two Windows"},
    {807, "Collapse; Collapse All; Expand All; Show Outlining; ---; Outlining Options..."},
    {809, "File Type Options...; Language Properties...; Syntax Keyword List...; Language Options..."},
};
const int cSubmenus = sizeof rgSubmenus / sizeof rgSubmenus[0];
// Runs parallel to rgSubmenus. An empty vector means not built yet, since a built one holds at
// least its closing 0.
std::vector<int32_t> rgvSubmenuLists[cSubmenus];

// Indexed by menu position; the count must agree with the limits in MenuDefaultName and
// MenuAccessLetter.
const char* const rgszMenuNames[] = {"File", "Edit", "Search", "Project", "Options", "Tools", "View", "Window",
                                     "Help", "Work"};

// A name as a menu's item gives it, to its command: leading blanks, trailing dots and a trailing
// blank do not count; 0 when no command has it.
int IcmdOfItemName(const char* szName)
{
    // One byte more than a full-length name and its terminator need, so that the blank added for
    // the second lookup still fits.
    char sz[cchCmdNameMax + 2];
    while (*szName == ' ' || *szName == '\t')
        ++szName;
    snprintf(sz, cchCmdNameMax + 1, "%s", szName);
    TrimTrailingBlanks(sz);
    size_t cch = strlen(sz);
    while (cch && sz[cch - 1] == '.')
        sz[--cch] = 0;
    if (!cch)
        return 0;
    // The bare name is tried first. "Vertical Scroll Bar " is looked up as "Vertical Scroll Bar",
    // and only when that gives 0 is it looked up again with one blank at its end.
    int icmd = IcmdFromName(sz);
    if (!icmd) {
        // Some rows' names end in a blank.
        sz[cch] = ' ';
        sz[cch + 1] = 0;
        icmd = IcmdFromName(sz);
    }
    return icmd;
}

// "a; b; ---; c" to command indices (-1 separators); names no command has are left out.
std::vector<int32_t> CommandsOfList(const char* szList)
{
    std::vector<int32_t> v;
    const char* pch = szList;
    while (*pch) {
        // Only a semicolon followed by a blank separates names. In "Vertical Scroll Bar ; ---" the
        // blank before the semicolon therefore stays in the first name.
        const char* pchEnd = strstr(pch, "; ");
        size_t cch = pchEnd ? (size_t)(pchEnd - pch) : strlen(pch);
        std::string name(pch, cch);
        if (name == "---") {
            v.push_back(icmdSeparator);
        } else if (int icmd = IcmdOfItemName(name.c_str())) {
            // An unknown name is skipped, but the separators around it stay.
            v.push_back(icmd);
        }
        pch += cch;
        if (pchEnd)
            pch += 2;
    }
    return v;
}

// The bar's text of a menu: an ampersand before its access letter.
void MenuBarText(const char* szName, int pos, char* szOut)
{
    char chLetter = MenuAccessLetter(pos);
    // A name that already has an ampersand keeps its own access letter.
    if (strchr(szName, '&')) {
        snprintf(szOut, cbMenuName, "%s", szName);
        return;
    }
    const char* pch = szName;
    // The cast keeps bytes above 127 from reaching toupper as negative values, for which it is
    // undefined. The first match in either case wins: "Work" at position 9 looks for K and becomes
    // "Wor&k".
    while (*pch && toupper((unsigned char)*pch) != chLetter)
        ++pch;
    // The letter does not occur in the name, so the menu is shown without an access letter.
    if (!*pch) {
        snprintf(szOut, cbMenuName, "%s", szName);
        return;
    }
    snprintf(szOut, cbMenuName, "%.*s&%s", (int)(pch - szName), szName, pch);
}

// The position only selects the access letter; AddMenu is not given it, so callers must add menus
// in bar order.
bool FAddMenuAt(const char* szName, int pos, const std::vector<int32_t>& items)
{
    char szBar[cbMenuName];
    MenuBarText(szName, pos, szBar);
    return AddMenu(szBar, (int)items.size(), items.empty() ? nullptr : items.data()) != 0;
}

// The menu set is initialised when the frame has no menu yet; otherwise the existing bar is
// cleared.
void EmptyMenuBar()
{
    if (!HmenuFrame())
        MenuSetInit();
    else
        ClearMenuBar();
}

bool FInAnyMenu(int icmd) { return IMenuOfCommand(icmd) >= 0; }

// Puts icmd right after (fAfter) or at the anchor's place when the anchor is in some menu and
// icmd is in none.
void InsertByAnchor(const char* szAnchor, const char* szNew, bool fAfter)
{
    int icmdAnchor = IcmdOfItemName(szAnchor);
    int icmdNew = IcmdOfItemName(szNew);
    int imenu, pos;
    // The order of the tests matters: imenu and pos are used only after FFindMenuCommand has
    // succeeded. A command the user already placed in some menu is not added a second time.
    if (!icmdAnchor || !icmdNew || FInAnyMenu(icmdNew) || !FFindMenuCommand(icmdAnchor, &imenu, &pos))
        return;
    FInsertMenuItem(imenu, fAfter ? pos + 1 : pos, icmdNew);
}

// Sections from versions below these are not read at all, so the menus or toolbar in place stay as
// they are.
constexpr VersionWord verMenusFirstRead = 0x0400001C;   // 4.00.0028
constexpr VersionWord verToolbarFirstRead = 0x04000009; // 4.00.0009

// Works on the bar already built, with the steps from oldest to newest. The version is not changed
// between them, so a file from 4.00.0030 passes through all four. Each step marks the
// configuration dirty even when it inserted nothing.
void ConvertOlderMenus(VersionWord ver)
{
    if (ver < 0x04000028) {   // 4.00.0040
        InsertByAnchor("Import External Symbols...", "Import External Symbols for Current Project...", true);
        SetConfigDirty();
    }
    if (ver < 0x0400002F) {   // 4.00.0047
        int icmdCopy = IcmdOfItemName("Copy Project...");
        int icmdRemove = IcmdOfItemName("Remove Project...");
        int imenu, pos;
        // Both inserts use the same position, so the second pushes the first down. With "Remove
        // Project..." at 3, the copy command goes to 3, then the separator takes 3, leaving
        // separator 3, copy 4, remove 5.
        if (icmdCopy && !FInAnyMenu(icmdCopy) && FFindMenuCommand(icmdRemove, &imenu, &pos)
            && FInsertMenuItem(imenu, pos, icmdCopy))
            FInsertMenuItem(imenu, pos, icmdSeparator);
        SetConfigDirty();
    }
    if (ver < 0x04000031) {   // 4.00.0049
        InsertByAnchor("Save Selection...", "Save New Backup File", true);
        SetConfigDirty();
    }
    if (ver < 0x04000051) {   // 4.00.0081
        InsertByAnchor("Open Backup File...", "Open As Encoding...", true);
        InsertByAnchor("Reload Modified Files", "Reload As Encoding...", true);
        // The anchor may have been inserted only by the 4.00.0049 step above, so this step has to
        // come after it.
        InsertByAnchor("Save New Backup File", "Save As Encoding...", true);
        SetConfigDirty();
    }
}

}  // namespace

const char* MenuDefaultName(int pos) { return pos >= 0 && pos < 10 ? rgszMenuNames[pos] : "OtherMenu"; }

// The first letters of positions 0 to 8 all differ. "Work" takes K because W already belongs to
// "Window".
char MenuAccessLetter(int pos)
{
    if (pos == 9)
        return 'K';
    if (pos < 0 || pos > 9)
        return 'O';
    return rgszMenuNames[pos][0];
}

void ResetMenus()
{
    InstallMenuSubmenus();
    EmptyMenuBar();
    for (int i = 0; i < cDefaultMenus; ++i)
        FAddMenuAt(MenuDefaultName(i), i, CommandsOfList(rgszDefaultMenus[i]));
    RedrawMenuBar();
}

int WriteMenus(XmlNode* psection, bool fRefresh)
{
    // One command per open window: they name windows of this run only.
    RemoveAllocatedCmdsOfBase(cmdUserWindow);
    int fOk = 1;
    for (int imenu = 0; fOk && imenu < MenuSetCount(); ++imenu) {
        XmlNode* pmenu = psection->AddChild("Menu");
        // The default name of the position is written, not the title shown in the bar.
        if (!pmenu || !pmenu->FAddAttr("Name", MenuDefaultName(imenu))) {
            fOk = 0;
            break;
        }
        int cItems = MenuItemCount(imenu);
        for (int pos = 0; pos < cItems; ++pos) {
            int icmd = CmdOfMenuItem(imenu, pos);
            char szName[cchCmdNameMax + 1];
            if (icmd == icmdSeparator) {
                strcpy(szName, szSeparatorItem);
            } else {
                CmdInfo info;
                // The name is what ReadMenus later resolves; a command that yields an empty one
                // could not be found again and is left out.
                FillCmdInfo(icmd, &info, szName, false, true);
                if (!szName[0])
                    continue;
            }
            XmlNode* pitem = pmenu->AddChild("item");
            // The "Allocated" mark tells ReadMenus to define the user command anew instead of
            // looking its name up.
            if (!pitem || !pitem->FAddAttr("Command", szName)
                || (icmd >= icmdUserFirst && !pitem->FAddAttr("Allocated", "1"))) {
                fOk = 0;
                // Leaves only the item loop; the outer loop then ends because fOk is 0.
                break;
            }
        }
    }
    if (fRefresh)
        InvalidateAllMenus();
    return fOk;
}

void ReadMenus(const XmlNode* psection)
{
    VersionWord ver = DocAppVer(psection);
    // Returns before the bar is emptied, so the menus in place survive a section that is too old.
    if (ver < verMenusFirstRead)
        return;
    InstallMenuSubmenus();
    EmptyMenuBar();
    int pos = 0;
    for (const XmlNode* pmenu = psection->firstChild; pmenu; pmenu = pmenu->next) {
        // Other elements are passed over without advancing pos, so they do not shift the access
        // letters of later menus.
        if (!pmenu->name || strcmp(pmenu->name, "Menu") != 0)
            continue;
        char szName[256];
        std::vector<int32_t> items;
        // A menu without a name gets the default one for its position and is added empty; its
        // items are not read.
        if (!pmenu->FGetAttr("Name", szName, 255)) {
            snprintf(szName, sizeof szName, "%s", MenuDefaultName(pos));
        } else {
            // The limit counts the items kept, not the elements seen, so unknown names do not use
            // it up.
            for (const XmlNode* pitem = pmenu->firstChild; pitem && (int)items.size() < cMenuItemsReadMax;
                 pitem = pitem->next) {
                char szCmd[256];
                if (!pitem->name || strcmp(pitem->name, "item") != 0 || !pitem->FGetAttr("Command", szCmd, 255))
                    continue;
                int icmd;
                // A leading dash is enough for a separator, which covers both "---" and the longer
                // text WriteMenus stores.
                if (szCmd[0] == '-')
                    icmd = icmdSeparator;
                else if (pitem->FindAttr("Allocated"))
                    icmd = IcmdDefineUserCmd(szCmd);
                else
                    icmd = IcmdOfItemName(szCmd);
                // Separators pass this test because their index is -1; only 0, an unknown name, is
                // dropped.
                if (icmd)
                    items.push_back(icmd);
            }
        }
        FAddMenuAt(szName, pos, items);
        ++pos;
    }
    // Must follow the loop, because the anchors are searched for in the finished bar.
    ConvertOlderMenus(ver);
    RedrawMenuBar();
}

int WriteMainToolbar(XmlNode* psection)
{
    Rebar* prb = PrebarMain();
    if (!prb)
        return 1;
    auto playout = std::make_unique<ToolbarLayout>();
    // A layout that cannot be fetched counts as nothing to write, not as a failure, so 1 is
    // returned here too.
    if (!RebarGetLayout(prb, playout.get()))
        return 1;
    return playout->SaveXml(psection, "MainToolbar", ToolbarBands, cToolbarBands);
}

void ReadMainToolbar(const XmlNode* psection)
{
    if (DocAppVer(psection) < verToolbarFirstRead)
        return;
    auto playout = std::make_unique<ToolbarLayout>();
    // The rebar is rebuilt only after a successful load; otherwise the toolbars stay as they were.
    if (!playout->LoadXml(psection, "MainToolbar", ToolbarBands, cToolbarBands))
        return;
    RecreateMainToolbar(playout.get());
}

// ---- The section table's entries ----

int FWriteMenuSection(MenuSection s, XmlNode* psection)
{
    return s == MenuSection::Menus ? WriteMenus(psection, true) : WriteMainToolbar(psection);
}

void ReadMenuSection(MenuSection s, const XmlNode* psection)
{
    if (s == MenuSection::Menus)
        ReadMenus(psection);
    else
        ReadMainToolbar(psection);
}

void ResetMenuSections()
{
    ResetMenus();
    // Without a rebar there is no layout to reset, and none is created here.
    if (PrebarMain())
        RecreateMainToolbar(nullptr);
}

// ---- Submenus ----

const int32_t* MenuLayoutSubmenu(int icmd)
{
    for (int i = 0; i < cSubmenus; ++i) {
        if (rgSubmenus[i].icmd != icmd)
            continue;
        std::vector<int32_t>& v = rgvSubmenuLists[i];
        // Built on the first request. The vector is not changed afterwards, so the pointer handed
        // out stays valid.
        if (v.empty()) {
            v = CommandsOfList(rgSubmenus[i].szItems);
            // The 0 marks the end for the reader of the list, which gets a bare pointer and no
            // count.
            v.push_back(0);
        }
        return v.data();
    }
    return nullptr;
}

// One provider serves all the submenu rows and tells them apart by command. Registering builds no
// list, and both ResetMenus and ReadMenus do it again each time.
void InstallMenuSubmenus()
{
    for (const SubmenuDef& def : rgSubmenus)
        SetCmdSubmenuProvider(def.icmd, MenuLayoutSubmenu);
}

// The submenu rows open their lists; run on their own they have nothing to do.
int MenuLayoutCmd(int /*icmd*/) { return 0; }
