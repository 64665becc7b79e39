// menu.cpp: the menu set, menus built from command lists, states, status texts and pop-ups.
#include "toolbox/menu.h"
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include "toolbox/cmdsvc.h"
#include "toolbox/erc.h"
#include "toolbox/mdi.h"
#include "toolbox/shellsvc.h"
#include "toolbox/winuni.h"

namespace {
// Keeps the menu bar as a set of records, each a list of commands, and builds the system's menus
// from them. NewMenuDesc makes a record, IAppendMenu adds it to the set, and FBuildMenuInBar turns
// it into a pop-up in the bar, with names, keys, submenus and bitmaps from the command source. A
// record's index in rgpmdSet gives its place in the bar, so set and bar have to change together.
// Edits mark a record dirty with flag bit 1; some rebuild it at once, others leave that to
// RebuildDirtyMenus. Check and enable states are kept in the record as well as the live menu, so
// they survive a rebuild.
int cMenus;
MenuDesc* rgpmdSet[cMenuSetMax];
// Goes up with changes to the set or its menus, so a caller can compare MenuSetChangeCount with an
// earlier value.
int cChanges;
HMENU hmenuFrame;
// A count and not a flag, since a pop-up may open while another is still up.
int cPopupsOpen;

// Also the length of the rgcmdPath array, so FBuild must not write at this depth or beyond.
const int cSubmenuDepthMax = 8;

void NoteChange() { ++cChanges; }

// The bar position of menu i: a maximised child's system menu takes the first one.
int PosInBar(int imenu) { return imenu + (FMdiActiveMaximized() ? 1 : 0); }

void SetFrameMenu(HMENU hmenu)
{
    // With an MDI client the menu has to go through it, so that it can keep a maximised child's
    // buttons in the bar; the 0 leaves the window menu unchanged.
    if (hwndMdiClient)
        ::SendMessageW(hwndMdiClient, WM_MDISETMENU, (WPARAM)hmenu, 0);
    else if (hwndMainFrame)
        ::SetMenu(hwndMainFrame, hmenu);
}

// The result is an index from 0 to 25 for whatever byte comes in, so it fits rgiOwner. Other
// characters are clamped and share a slot: '1' counts as A, '_' as Z.
int LetterOf(unsigned char ch)
{
    if (ch >= 'a' && ch <= 'z')
        ch = (unsigned char)(ch - 'a' + 'A');
    if (ch < 'A')
        return 0;
    if (ch > 'Z')
        return 25;
    return ch - 'A';
}

// Plain names on the left, with the access letter they get on the right. The mark's index in the
// right text is the letter's index in the left one: 2 for both "Cu&t" and the t of "Cut".
const char* const rgszStd[][2] = {
    {"Cut", "Cu&t"}, {"Copy", "&Copy"}, {"Paste", "&Paste"}, {"Undo", "&Undo"}, {"Save", "&Save"},
    {"Open", "&Open"}, {"Close", "&Close"}, {"Save As...", "Save &As..."}, {"Exit", "E&xit"},
    {"New", "&New"}, {"Recent Files", "Recent &Files"},
};

// Chooses item i's access letter; rgiOwner[letter] is the item holding it (-1 free).
void AssignMenuMnemonic(MenuDesc* pmd, int i, const char* szName, int* rgiOwner)
{
    MenuItem* pitem = &pmd->rgitem[i];
    pitem->ichAccess = pitem->letter = -1;
    const char* sz = szName;
    for (auto& std : rgszStd)
        if (strcmp(szName, std[0]) == 0)
            sz = std[1];
    for (int ich = 0; sz[ich]; ++ich) {
        if (sz[ich] == '&' && sz[ich + 1] && sz[ich + 1] != '&') {
            int letter = LetterOf((unsigned char)sz[ich + 1]);
            int iPrev = rgiOwner[letter];
            // A marked letter beats an earlier holder, which is left without one: with "Copy"
            // before "Close", Close takes the C and Copy shows no access letter.
            if (iPrev >= 0 && iPrev != i)
                pmd->rgitem[iPrev].ichAccess = pmd->rgitem[iPrev].letter = -1;
            rgiOwner[letter] = i;
            pitem->ichAccess = ich;
            pitem->letter = letter;
            return;
        }
        if (sz[ich] == '&')
            ++ich;   // "&&" is a literal ampersand
    }
    // Without a mark the first character whose letter is still free is used: "Find" after "File"
    // gets its i. Bytes inside a UTF-8 character are skipped, as a mark there would split it. If
    // nothing is free, the item has no letter.
    for (int ich = 0; szName[ich]; ++ich) {
        unsigned char ch = (unsigned char)szName[ich];
        if (ch == ' ' || ch == '\t' || ch == '.' || (ch & 0xC0) == 0x80)
            continue;
        int letter = LetterOf(ch);
        if (rgiOwner[letter] < 0) {
            rgiOwner[letter] = i;
            pitem->ichAccess = ich;
            pitem->letter = letter;
            return;
        }
    }
}

bool FOnPath(const int* rgcmdPath, int depth, int cmd)
{
    // Looks at the first depth entries only; those after them have not been filled in.
    for (int i = 0; i < depth; ++i)
        if (rgcmdPath[i] == cmd)
            return true;
    return false;
}

// Builds the pop-up of a record and, by recursion, its submenus. pmd->hmenu is set only at the
// end, so on failure the caller finds it null. A null pposDefault, as used for submenus, means the
// default item is not wanted.
bool FBuild(MenuDesc* pmd, int* pposDefault, int* rgcmdPath, int depth)
{
    if (pposDefault)
        *pposDefault = -1;
    HMENU hmenu = ::CreatePopupMenu();
    if (!hmenu)
        return false;
    ICommandSource* psrc = CommandSource();
    int rgiOwner[26];
    for (int& i : rgiOwner)
        i = -1;
    char szName[256];
    // Letters are settled for the whole menu before any text is made, because a later item can
    // still take the letter of an earlier one.
    for (int i = 0; i < pmd->cItems; ++i) {
        MenuItem* pitem = &pmd->rgitem[i];
        pitem->ichAccess = pitem->letter = -1;
        if (pitem->cmd == -1)
            continue;
        psrc->GetCmdName(pitem->cmd, szName, sizeof szName);
        szName[sizeof szName - 1] = 0;
        if (szName[0] != '-')
            AssignMenuMnemonic(pmd, i, szName, rgiOwner);
    }
    for (int i = 0; i < pmd->cItems; ++i) {
        MenuItem* pitem = &pmd->rgitem[i];
        if (pitem->cmd != -1) {
            psrc->GetCmdName(pitem->cmd, szName, sizeof szName);
            szName[sizeof szName - 1] = 0;
        }
        // Both a -1 entry and a command whose name starts with '-' become separators.
        if (pitem->cmd == -1 || szName[0] == '-') {
            if (!::AppendMenuW(hmenu, MF_SEPARATOR, 0, nullptr))
                goto LFail;
            continue;
        }
        // Room for a name of 255 bytes, one inserted ampersand, a tab, a key text of 63 and the
        // terminator: 321 bytes in all.
        char szText[256 + 2 + 64];
        int cb = 0;
        for (int ich = 0; szName[ich]; ++ich) {
            // A name that carries its own mark has '&' at this index already and must not get a
            // second one.
            if (ich == pitem->ichAccess && szName[ich] != '&')
                szText[cb++] = '&';
            szText[cb++] = szName[ich];
        }
        szText[cb] = 0;
        if (KeyCode kc = psrc->KeyOfCmd(pitem->cmd)) {
            char szKey[64];
            psrc->KeyDisplayText(kc, szKey, sizeof szKey);
            szKey[sizeof szKey - 1] = 0;
            if (szKey[0])
                snprintf(szText + cb, sizeof szText - cb, "\t%s", szKey);
        }
        if ((pitem->flags & mifDefault) && pposDefault)
            *pposDefault = i;
        // A command with a list of its own becomes a submenu; one too deep or already on the path
        // is added below as a plain item.
        const int32_t* rgSub = psrc->GetCmdSubmenu(pitem->cmd);
        // A submenu naming a command already on the path would nest without end.
        if (rgSub && depth < cSubmenuDepthMax && !FOnPath(rgcmdPath, depth, pitem->cmd)) {
            MenuDesc* psub = NewMenuDesc(szText, -1, rgSub);
            rgcmdPath[depth] = pitem->cmd;
            // A submenu with nothing in it (no recent files yet) stays, greyed.
            if (psub && FBuild(psub, nullptr, rgcmdPath, depth + 1)
                && AppendMenuUtf8(hmenu, MF_POPUP | MF_STRING | (psub->cItems == 0 ? MF_GRAYED : 0),
                                  (UINT_PTR)psub->hmenu, szText)) {
                // Frees just the old record, and only once its replacement is in the menu. The old
                // system menu goes when FBuildMenuInBar deletes the pop-up that held it.
                FreeMenuDesc(pitem->psub);
                pitem->psub = psub;
                continue;
            }
            // A submenu that cannot be built is dropped.
            if (psub && psub->hmenu)
                ::DestroyMenu(psub->hmenu), psub->hmenu = nullptr;
            FreeMenuDesc(psub);
            continue;
        }
        // Takes the states from the record, so that a rebuilt menu shows the same checks and
        // greyed items.
        UINT mf = MF_STRING | ((pitem->flags & mifChecked) ? MF_CHECKED : 0) | ((pitem->flags & mifGreyed) ? MF_GRAYED : 0);
        if (!AppendMenuUtf8(hmenu, mf, (UINT_PTR)(uint32_t)pitem->cmd, szText))
            goto LFail;
        if (HBITMAP hbmp = psrc->GetCmdBitmap(pitem->cmd)) {
            MENUITEMINFOW mii = {};
            mii.cbSize = sizeof mii;
            mii.fMask = MIIM_BITMAP;
            mii.hbmpItem = hbmp;
            ::SetMenuItemInfoW(hmenu, (UINT)i, TRUE, &mii);
        }
    }
    pmd->hmenu = hmenu;
    return true;
LFail:
    ::DestroyMenu(hmenu);   // submenus go with it; their records stay with the items
    for (int i = 0; i < pmd->cItems; ++i)
        if (pmd->rgitem[i].psub)
            pmd->rgitem[i].psub->hmenu = nullptr;
    pmd->hmenu = nullptr;
    return false;
}

// Builds menu i and puts it at its bar position, replacing the pop-up it had there.
bool FBuildMenuInBar(int imenu)
{
    MenuDesc* pmd = rgpmdSet[imenu];
    // Kept here because the build overwrites pmd->hmenu, and the old pop-up is still in the bar
    // until the new one is ready.
    HMENU hmenuOld = pmd->hmenu;
    int posDefault;
    // Bit 1 means dirty and bit 2 that stateCached is valid. Dropping bit 2 makes
    // UpdateMenuEnables go through the new items even if the state is unchanged.
    pmd->flags &= ~3u;
    if (!FBuildMenuPopup(pmd, &posDefault)) {
        if (hmenuOld && hmenuFrame)
            ::DeleteMenu(hmenuFrame, (UINT)PosInBar(imenu), MF_BYPOSITION);
        else if (hmenuOld)
            ::DestroyMenu(hmenuOld);
        pmd->hmenu = nullptr;
        return false;
    }
    if (posDefault >= 0)
        ::SetMenuDefaultItem(pmd->hmenu, (UINT)posDefault, TRUE);
    if (hmenuFrame) {
        // The new pop-up goes in front of the old one, which moves up by one and is deleted there.
        // With a maximised child, menu 2 goes in at 3 and its old pop-up is removed from 4.
        UINT pos = (UINT)PosInBar(imenu);
        InsertMenuUtf8(hmenuFrame, pos, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)pmd->hmenu, pmd->szName);
        if (hmenuOld)
            ::DeleteMenu(hmenuFrame, pos + 1, MF_BYPOSITION);
    } else if (hmenuOld) {
        ::DestroyMenu(hmenuOld);
    }
    NoteChange();
    return true;
}

}  // namespace
bool FBuildMenuPopup(MenuDesc* pmd, int* pposDefault)
{
    // Needs no initial values: depth 0 says that the path is empty.
    int rgcmdPath[cSubmenuDepthMax];
    return FBuild(pmd, pposDefault, rgcmdPath, 0);
}
namespace {
bool FValidMenu(int imenu) { return imenu >= 0 && imenu < cMenus; }

// Appends a record to the set and builds it; -1 without a free slot (the record is freed).
int IAppendMenu(MenuDesc* pmd)
{
    // Takes over the record in every case: on failure it has been freed, and the caller must not
    // touch it again.
    if (cMenus >= cMenuSetMax) {
        FreeMenuDesc(pmd);
        return -1;
    }
    rgpmdSet[cMenus++] = pmd;
    if (!FBuildMenuInBar(cMenus - 1)) {
        // The decrement gives back the slot just filled: with 5 menus the record went to index 5,
        // and cMenus returns from 6 to 5.
        FreeMenuDesc(rgpmdSet[--cMenus]);
        return -1;
    }
    return cMenus - 1;
}

void SetItemFromEntry(MenuItem* pitem, int32_t entry)
{
    *pitem = MenuItem{0, -1, -1, -1, nullptr};
    // Tested first, because -1 has the top bit set too. In other entries that bit marks the
    // default item and the rest is the command: 0x80000065 is command 101 as default.
    if (entry != -1) {
        pitem->cmd = entry & 0x7FFFFFFF;
        if ((uint32_t)entry & 0x80000000u)
            pitem->flags |= mifDefault;
    }
}

MenuDesc* PmdAlloc(int count)
{
    // MenuDesc already contains one item, so 5 items need room for 4 more, and 0 or 1 need none.
    // calloc leaves handle, flags and count at zero.
    size_t cb = sizeof(MenuDesc) + sizeof(MenuItem) * (count > 1 ? count - 1 : 0);
    auto* pmd = (MenuDesc*)calloc(1, cb);
    return pmd;
}
} // namespace

// ---- Menu set ----

void MenuSetInit()
{
    for (int i = 0; i < cMenus; ++i)
        FreeMenuDesc(rgpmdSet[i]);
    cMenus = 0;
    NoteChange();
    // Uses the menu the frame already has, or an empty new bar if it has none.
    hmenuFrame = hwndMainFrame ? ::GetMenu(hwndMainFrame) : nullptr;
    if (!hmenuFrame)
        hmenuFrame = ::CreateMenu();
    SetFrameMenu(hmenuFrame);
}

int MenuSetCount() { return cMenus; }
int MenuSetChangeCount() { return cChanges; }
HMENU HmenuFrame() { return hmenuFrame; }

MenuDesc* NewMenuDesc(const char* szName, int count, const int32_t* rgEntry)
{
    int cWords = count;
    // A negative count means the list ends with a 0. Words of -2 are placeholders and take no
    // item: 101, -2, -1, 102, 0 is four words but three items.
    if (count < 0) {
        count = cWords = 0;
        for (const int32_t* p = rgEntry; p && *p; ++p, ++cWords)
            if (*p != -2)
                ++count;
    }
    MenuDesc* pmd = PmdAlloc(count);
    if (!pmd)
        return nullptr;
    snprintf(pmd->szName, sizeof pmd->szName, "%s", szName ? szName : "");
    // A name longer than its field keeps whole characters.
    size_t cb = strlen(pmd->szName);
    if (szName && szName[cb]) {
        // If the cut falls inside a character, the next source byte is a continuation byte.
        // Stepping back to the lead byte and ending there drops the whole character.
        while (cb > 0 && ((unsigned char)szName[cb] & 0xC0) == 0x80)
            --cb;
        pmd->szName[cb] = 0;
    }
    // A given count is the number of words: placeholders among them leave items unused, and
    // nothing past the list is read.
    int i = 0;
    for (int iWord = 0; rgEntry && iWord < cWords; ++iWord) {
        if (rgEntry[iWord] == -2)
            continue;
        SetItemFromEntry(&pmd->rgitem[i++], rgEntry[iWord]);
    }
    pmd->cItems = i;
    return pmd;
}

// Frees the record and those of its submenus, but no system menu: the caller sees to the handles,
// mostly by deleting the pop-up from the bar first.
void FreeMenuDesc(MenuDesc* pmd)
{
    if (!pmd)
        return;
    for (int i = 0; i < pmd->cItems; ++i)
        FreeMenuDesc(pmd->rgitem[i].psub);
    free(pmd);
}

void FreeMenuList(MenuDesc** rgpmd, int count)
{
    for (int i = 0; i < count; ++i)
        FreeMenuDesc(rgpmd[i]);
}

void ClearMenuBar()
{
    HMENU hmenuOld = hmenuFrame;
    // The frame gets the new empty bar before the old one is destroyed, so it is never left with a
    // dead handle.
    hmenuFrame = ::CreateMenu();
    SetFrameMenu(hmenuFrame);
    if (hmenuOld)
        ::DestroyMenu(hmenuOld);   // the built pop-ups go with it
    for (int i = 0; i < cMenus; ++i)
        FreeMenuDesc(rgpmdSet[i]);
    cMenus = 0;
    NoteChange();
}

bool FCopyMenuSet(MenuSetSnapshot* psnap)
{
    psnap->cMenus = 0;
    for (int m = 0; m < cMenus; ++m) {
        const MenuDesc* pmdFrom = rgpmdSet[m];
        MenuDesc* pmd = PmdAlloc(pmdFrom->cItems);
        if (!pmd) {
            FreeMenuList(psnap->rgpmd, psnap->cMenus);
            psnap->cMenus = 0;
            return false;
        }
        memcpy(pmd, pmdFrom, sizeof(MenuDesc) + sizeof(MenuItem) * (pmdFrom->cItems > 1 ? pmdFrom->cItems - 1 : 0));
        // A copy shares nothing with the live set: no system menu, and no submenu records, which
        // would otherwise be freed twice. Flag bit 1 marks it as still to be built.
        pmd->hmenu = nullptr;
        pmd->flags = 1;
        for (int i = 0; i < pmd->cItems; ++i)
            pmd->rgitem[i].psub = nullptr;
        psnap->rgpmd[psnap->cMenus++] = pmd;
    }
    return true;
}

bool InstallMenuSet(MenuSetSnapshot* psnap)
{
    // Takes over the snapshot's records, which end up in the set or freed; the snapshot is left
    // empty. After a first failure the remaining ones are freed, while menus installed before it
    // stay.
    ClearMenuBar();
    int count = psnap->cMenus < cMenuSetMax ? psnap->cMenus : cMenuSetMax;
    bool fOk = true;
    for (int m = 0; m < count; ++m) {
        MenuDesc* pmd = psnap->rgpmd[m];
        // As with AddMenu, the last slot stays free for a pop-up command menu (a set copied
        // while one was up holds it last).
        if (fOk && m == cMenuSetMax - 1) {
            ErcRaise(__FILE__, __LINE__, "Too many menus: %s", pmd->szName);
            fOk = false;
        }
        if (!fOk) {
            FreeMenuDesc(pmd);
            continue;
        }
        pmd->hmenu = nullptr;
        pmd->flags |= 1;
        rgpmdSet[cMenus++] = pmd;
        if (!FBuildMenuInBar(cMenus - 1)) {
            FreeMenuDesc(rgpmdSet[--cMenus]);
            fOk = false;
        }
    }
    psnap->cMenus = 0;
    NoteChange();
    // Changes to the bar do not show on the screen until it is redrawn.
    RedrawMenuBar();
    return fOk;
}

int AddMenu(const char* szName, int count, const int32_t* rgEntry)
{
    // The last slot stays free for a pop-up command menu.
    if (cMenus >= cMenuSetMax - 1) {
        ErcRaise(__FILE__, __LINE__, "Too many menus: %s", szName ? szName : "");
        return 0;
    }
    MenuDesc* pmd = NewMenuDesc(szName, count, rgEntry);
    if (!pmd)
        return 0;
    return IAppendMenu(pmd) >= 0 ? 1 : 0;
}

void DeleteMenuFromBar(int imenu)
{
    if (!FValidMenu(imenu))
        return;
    MenuDesc* pmd = rgpmdSet[imenu];
    // Deleting from the bar also destroys the pop-up, so DestroyMenu is needed only when there is
    // no bar.
    if (pmd->hmenu) {
        if (hmenuFrame)
            ::DeleteMenu(hmenuFrame, (UINT)PosInBar(imenu), MF_BYPOSITION);
        else
            ::DestroyMenu(pmd->hmenu);
    }
    FreeMenuDesc(pmd);
    // Closes the gap, so that later menus keep matching their bar positions: deleting menu 2 of 6
    // moves three pointers.
    memmove(&rgpmdSet[imenu], &rgpmdSet[imenu + 1], sizeof(MenuDesc*) * (cMenus - imenu - 1));
    --cMenus;
    NoteChange();
}

MenuDesc* PmdOfMenu(int imenu) { return FValidMenu(imenu) ? rgpmdSet[imenu] : nullptr; }

void RedrawMenuBar()
{
    if (hwndMainFrame)
        ::DrawMenuBar(hwndMainFrame);
}

bool FPopupMenuActive() { return cPopupsOpen > 0; }

// ---- Items ----

int MenuItemCount(int imenu) { return FValidMenu(imenu) ? rgpmdSet[imenu]->cItems : 0; }

int CmdOfMenuItem(int imenu, int pos)
{
    // A separator's command is -1 too, so the answer does not tell it from a bad position.
    if (!FValidMenu(imenu) || pos < 0 || pos >= rgpmdSet[imenu]->cItems)
        return -1;
    return rgpmdSet[imenu]->rgitem[pos].cmd;
}

void GetMenuCommands(int imenu, int32_t* rgEntry, int* pcount)
{
    *pcount = 0;
    if (!FValidMenu(imenu))
        return;
    const MenuDesc* pmd = rgpmdSet[imenu];
    // The reverse of SetItemFromEntry, without a closing 0. The caller provides room for
    // MenuItemCount words.
    for (int i = 0; i < pmd->cItems; ++i) {
        const MenuItem& item = pmd->rgitem[i];
        rgEntry[i] = item.cmd == -1 ? -1 : (int32_t)((uint32_t)item.cmd | ((item.flags & mifDefault) ? 0x80000000u : 0));
    }
    *pcount = pmd->cItems;
}

int IItemOfCommand(int imenu, int cmd)
{
    if (!FValidMenu(imenu))
        return -1;
    // Finds the first of several equal items and does not look into submenus.
    for (int i = 0; i < rgpmdSet[imenu]->cItems; ++i)
        if (rgpmdSet[imenu]->rgitem[i].cmd == cmd)
            return i;
    return -1;
}

bool FFindMenuCommand(int cmd, int* pimenu, int* ppos)
{
    for (int m = 0; m < cMenus; ++m) {
        int pos = IItemOfCommand(m, cmd);
        if (pos >= 0) {
            *pimenu = m;
            *ppos = pos;
            return true;
        }
    }
    return false;
}

int IMenuOfCommand(int cmd)
{
    int imenu, pos;
    return FFindMenuCommand(cmd, &imenu, &pos) ? imenu : -1;
}

bool FInsertMenuItem(int imenu, int pos, int32_t entry)
{
    if (!FValidMenu(imenu) || entry == -2)
        return false;
    MenuDesc* pmdOld = rgpmdSet[imenu];
    // A position out of range, such as -1, appends the item.
    if (pos < 0 || pos > pmdOld->cItems)
        pos = pmdOld->cItems;
    MenuDesc* pmd = PmdAlloc(pmdOld->cItems + 1);
    if (!pmd)
        return false;
    // Copies what comes before the items, including the system handle, by which the rebuild finds
    // the pop-up it has to replace.
    memcpy(pmd, pmdOld, sizeof(MenuDesc) - sizeof(MenuItem));
    memcpy(pmd->rgitem, pmdOld->rgitem, sizeof(MenuItem) * pos);
    SetItemFromEntry(&pmd->rgitem[pos], entry);
    memcpy(pmd->rgitem + pos + 1, pmdOld->rgitem + pos, sizeof(MenuItem) * (pmdOld->cItems - pos));
    pmd->cItems = pmdOld->cItems + 1;
    pmd->flags |= 1;
    // Plain free, because the submenu records now belong to the new block; FreeMenuDesc would
    // destroy them under it.
    free(pmdOld);
    rgpmdSet[imenu] = pmd;
    NoteChange();
    return RebuildMenuIfDirty(imenu);
}

void DeleteMenuItem(int imenu, int pos)
{
    if (!FValidMenu(imenu) || pos < 0 || pos >= rgpmdSet[imenu]->cItems)
        return;
    MenuDesc* pmd = rgpmdSet[imenu];
    FreeMenuDesc(pmd->rgitem[pos].psub);
    memmove(pmd->rgitem + pos, pmd->rgitem + pos + 1, sizeof(MenuItem) * (pmd->cItems - pos - 1));
    --pmd->cItems;
    // Marks the record only: the visible menu keeps the item until a rebuild.
    pmd->flags |= 1;
    NoteChange();
}

bool SetMenuCommands(int imenu, const int32_t* rgEntry, int count)
{
    if (!FValidMenu(imenu))
        return false;
    MenuDesc* pmdOld = rgpmdSet[imenu];
    MenuDesc* pmd = NewMenuDesc(pmdOld->szName, count, rgEntry);
    if (!pmd)
        return false;
    // Handing on the handle lets the rebuild remove the old pop-up. The new items start without
    // the checks and greying of the old ones.
    pmd->hmenu = pmdOld->hmenu;
    pmd->flags = 1;
    FreeMenuDesc(pmdOld);
    rgpmdSet[imenu] = pmd;
    NoteChange();
    return RebuildMenuIfDirty(imenu);
}

void RemoveCommandFromMenus(int cmd)
{
    // Each deletion moves the later items down, so the search starts afresh until no copy of the
    // command is left in that menu.
    for (int m = 0; m < cMenus; ++m)
        for (int pos; (pos = IItemOfCommand(m, cmd)) >= 0;)
            DeleteMenuItem(m, pos);
}

// ---- Rebuilding and states ----

void InvalidateAllMenus()
{
    for (int m = 0; m < cMenus; ++m)
        rgpmdSet[m]->flags |= 1;
}

void InvalidateMenusOfCommand(int cmd)
{
    for (int m = 0; m < cMenus; ++m)
        if (IItemOfCommand(m, cmd) >= 0)
            rgpmdSet[m]->flags |= 1;
}

bool RebuildMenuIfDirty(int imenu)
{
    if (!FValidMenu(imenu))
        return false;
    // A menu that needs no rebuild counts as success.
    if (!(rgpmdSet[imenu]->flags & 1))
        return true;
    return FBuildMenuInBar(imenu);
}

void RebuildDirtyMenus()
{
    for (int m = 0; m < cMenus; ++m)
        RebuildMenuIfDirty(m);
}

namespace {
void CheckIn(MenuDesc* pmd, int cmd, bool fChecked)
{
    for (int i = 0; i < pmd->cItems; ++i) {
        MenuItem* pitem = &pmd->rgitem[i];
        if (pitem->cmd == cmd) {
            // Recorded even when there is no system menu, so that the next build shows it.
            pitem->flags = fChecked ? (pitem->flags | mifChecked) : (pitem->flags & ~mifChecked);
            if (pmd->hmenu)
                ::CheckMenuItem(pmd->hmenu, (UINT)i, MF_BYPOSITION | (fChecked ? MF_CHECKED : MF_UNCHECKED));
        }
        if (pitem->psub)
            CheckIn(pitem->psub, cmd, fChecked);
    }
}

void SetItemEnabled(MenuDesc* pmd, int i, bool fEnabled)
{
    MenuItem* pitem = &pmd->rgitem[i];
    pitem->flags = fEnabled ? (pitem->flags & ~mifGreyed) : (pitem->flags | mifGreyed);
    if (pmd->hmenu)
        ::EnableMenuItem(pmd->hmenu, (UINT)i, MF_BYPOSITION | (fEnabled ? MF_ENABLED : MF_GRAYED));
}
} // namespace

void CheckMenuCommand(int cmd, bool fChecked)
{
    for (int m = 0; m < cMenus; ++m)
        CheckIn(rgpmdSet[m], cmd, fChecked);
}

void EnableMenuCommand(int cmd, bool fEnabled)
{
    // Covers repeated items, but unlike CheckMenuCommand it does not go down into submenus.
    for (int m = 0; m < cMenus; ++m)
        for (int i = 0; i < rgpmdSet[m]->cItems; ++i)
            if (rgpmdSet[m]->rgitem[i].cmd == cmd)
                SetItemEnabled(rgpmdSet[m], i, fEnabled);
}

void UpdateMenuEnables(uint32_t state, bool fForce)
{
    ICommandSource* psrc = CommandSource();
    for (int m = 0; m < cMenus; ++m) {
        MenuDesc* pmd = rgpmdSet[m];
        // Skips a menu whose items were already set for the same state.
        if (!fForce && (pmd->flags & 2) && pmd->stateCached == state)
            continue;
        for (int i = 0; i < pmd->cItems; ++i) {
            if (pmd->rgitem[i].cmd == -1)
                continue;
            bool fEnabled = true;
            if (!fForce) {
                uint32_t require, disable;
                psrc->GetCmdMasks(pmd->rgitem[i].cmd, &require, &disable);
                // One disabling bit is enough to grey an item, and one required bit is enough to
                // allow it: with state 5, a disable mask of 4 greys it, and a require mask of 3 is
                // met by bit 1. A require mask of 0 asks for nothing.
                fEnabled = !(disable & state) && !(require && !(require & state));
            }
            SetItemEnabled(pmd, i, fEnabled);
        }
        if (fForce) {
            // Forcing enables all commands whatever the state, so the cache is dropped and the
            // next normal call works the items out again.
            pmd->flags &= ~2u;
        } else {
            pmd->flags |= 2;
            pmd->stateCached = state;
        }
    }
}

void MenuSelectStatus(UINT flags, HMENU hmenu)
{
    ICommandSource* psrc = CommandSource();
    psrc->StatusInvalidatePos();
    UINT mf = HIWORD(flags);
    // 0xFFFF in the high word reports that the menu was closed. That, a system menu or a menu not
    // in the set clears the status text.
    if (hmenu && mf != 0xFFFF && !(mf & MF_SYSMENU)) {
        for (int m = 0; m < cMenus; ++m) {
            MenuDesc* pmd = rgpmdSet[m];
            if (pmd->hmenu != hmenu)
                continue;
            int cmd = LOWORD(flags);
            // For an item that opens a submenu, the low word holds its position instead of its
            // command.
            if (mf & MF_POPUP) {
                int pos = LOWORD(flags);
                cmd = pos < pmd->cItems ? pmd->rgitem[pos].cmd : -1;
            }
            if (cmd <= 0)
                break;
            char szDesc[512];
            psrc->GetCmdDescription(cmd, szDesc, sizeof szDesc);
            szDesc[sizeof szDesc - 1] = 0;
            psrc->StatusMsg(szDesc);
            return;
        }
    }
    psrc->StatusMsg("");
}

// ---- Pop-ups at the cursor ----

int ShowMenuItems(const MenuPopupItem* rgitem, int count, HWND hwndOwner)
{
    HMENU hmenu = ::CreatePopupMenu();
    if (!hmenu)
        return -1;
    char szName[256];
    for (int i = 0; i < count; ++i) {
        const MenuPopupItem& item = rgitem[i];
        BOOL fOk;
        if (!item.szText) {
            fOk = ::AppendMenuW(hmenu, MF_SEPARATOR | MF_GRAYED, 0, nullptr);
        } else {
            const char* sz = item.szText;
            // The value 1 is a marker, not a pointer: the text is then the name of the command in
            // item.id. It has to be tested before the text is read.
            if (sz == (const char*)1) {
                CommandSource()->GetCmdName((int)item.id, szName, sizeof szName);
                szName[sizeof szName - 1] = 0;
                sz = szName;
            }
            UINT mf = MF_STRING | (item.fEnabled ? 0 : MF_GRAYED) | (item.fChecked ? MF_CHECKED : 0);
            fOk = AppendMenuUtf8(hmenu, mf, item.id, sz);
        }
        if (!fOk) {
            ::DestroyMenu(hmenu);
            return -1;
        }
    }
    POINT pt;
    ::GetCursorPos(&pt);
    ++cPopupsOpen;
    // Returns the chosen id, or 0 if the menu is dismissed; the owner gets no notifications. The
    // answer -1 is kept for a menu that could not be built.
    int id = (int)::TrackPopupMenu(hmenu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, pt.x, pt.y, 0, hwndOwner, nullptr);
    --cPopupsOpen;
    ::DestroyMenu(hmenu);
    return id;
}

int PopupCommandMenu(HWND hwndOwner, const int32_t* rgEntry, bool fReturnChoice)
{
    // Read first, so that the menu opens where the user clicked even if the mouse moves during the
    // build.
    POINT pt;
    ::GetCursorPos(&pt);
    MenuDesc* pmd = NewMenuDesc("", -1, rgEntry);
    if (!pmd)
        return -1;
    // As a member of the set, the pop-up is reached by UpdateMenuEnables and MenuSelectStatus like
    // the others. On failure the record is already freed.
    int imenu = IAppendMenu(pmd);
    if (imenu < 0)
        return -1;
    ICommandSource* psrc = CommandSource();
    psrc->UpdateCommandStates(hwndOwner);
    HCURSOR hcurOld = ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    ++cPopupsOpen;
    int cmd = (int)::TrackPopupMenu(rgpmdSet[imenu]->hmenu, TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, 0, hwndOwner, nullptr);
    --cPopupsOpen;
    ::SetCursor(hcurOld);
    // The temporary menu is the set's last one unless the command changed the set.
    for (int m = cMenus - 1; m >= 0; --m)
        if (rgpmdSet[m] == pmd) {
            // Found by comparing pointers without reading through pmd, since the record may have
            // been freed if the set was replaced meanwhile.
            DeleteMenuFromBar(m);
            break;
        }
    if (fReturnChoice)
        return cmd;
    // Sent after the temporary menu is gone, so the command's handler sees the normal set. A
    // dismissed menu gives 0 and sends nothing.
    if (cmd)
        ::SendMessageW(hwndOwner, WM_COMMAND, (WPARAM)cmd, 0);
    return 0;
}

void TrackCommandPopup(HWND hwndOwner, const int32_t* rgEntry) { PopupCommandMenu(hwndOwner, rgEntry, false); }
