// cortheme.cpp: visual themes, their store in "themes.xml", the Visual Theme submenu and the
// Manage Visual Themes and Define Visual Theme dialogs.
#include "shell/cortheme.h"
#include "commands/cmd.h"
#include "commands/cmdhandlers.h"
#include "display/stymain.h"
#include "shell/config.h"
#include "shell/confxml.h"
#include "shell/hubinit.h"
#include "shell/main.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/menu.h"
#include "toolbox/plex.h"
#include "toolbox/shellsvc.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/textlist.h"
#include "toolbox/winuni.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include "toolbox/xmlkeep.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// This theme is built in, not stored: HstlThemeNames adds its name to the lists, ApplyTheme turns
// it into a reset to defaults, DefineTheme refuses it and ReadThemesFile drops a stored theme that
// uses it. The name is compared without regard to case.
const char szDefaultThemeName[] = "Default Theme";

namespace {

const char szThemesRoot[] = "CorlithVisualThemes";
const char szThemesFile[] = "themes.xml";
const char szInstalledThemes[] = "default.themes.xml";
// A leading "<" marks a temporary theme. The Manage dialog keeps these two in the store while it
// runs; WriteThemesFile strips names of this form from what it saves.
const char szCurrentSettings[] = "<Current Settings>";
const char szPreviousSettings[] = "<Previous Settings>";
const char szThemeFilter[] = "Theme Files (*theme*.xml)\0*theme*.xml\0\0";
constexpr VersionWord verThemesMin = 0x0400001E;   // 4.00.0030

// The themes document and what is derived from it. LoadThemes fills pdoc on demand and
// FreeThemesDoc drops it, so between operations it is usually null. plist points into pdoc and is
// good only as long as pdoc is. The menu names, the changed flag and the blocked flag outlive the
// document.
struct ThemeStore {
    XmlNode* pdoc = nullptr;
    XmlNode* plist = nullptr;
    // Decides whether ManageVisualThemes writes the file when its dialog closes. DefineTheme and
    // RenameTheme set it for temporary themes as well; a successful write clears it.
    bool fChanged = false;
    Stl* stlMenu = nullptr;       // the submenu's names, sorted
    bool fFileBlocked = false;    // "themes.xml" did not read: never written in this run
};
ThemeStore store;
// Command 839, a separator, then one command per theme and a closing 0. The size leaves room for
// the 0 even with cThemeMenuNamesMax themes.
int32_t rgThemeMenu[2 + cThemeMenuNamesMax + 1] = {839, icmdSeparator, 0};

const char* const rgszColorParts[] = {"DisplayColors", "DisplayPreferences"};
const char* const rgszPanelParts[] = {
    "SymbolPane",          "ClipWindow",          "BookmarkWindow",        "FTPWindow",
    "ContextWindow",       "ProjectSymbolWindow", "ProjectFileWindow",     "ProjectFileTypeWindow",
    "ProjectSymbolTypeWindow", "ProjectFolderWindow", "FileCompareWindow", "DirectoryCompareWindow",
    "SnippetWindow",       "WindowListWindow",    "RelationWindow"};

// Both masks are full so that all 44 rows are searched, the high word's included.
int IRow(const char* szElement) { return SectionIndexOfElement(szElement, maskConfigAll, maskConfigAll); }

// The order a theme's parts are applied in.
std::vector<int> ApplyOrder()
{
    std::vector<int> v;
    for (const char* sz : rgszColorParts)
        v.push_back(IRow(sz));
    v.push_back(IRow("Styles"));
    for (const char* sz : rgszPanelParts)
        v.push_back(IRow(sz));
    return v;
}

void ThemesPath(char* szOut)
{
    char szDir[256];
    GetSettingsDir(szDir);
    MakePath(szDir, szThemesFile, szOut);
}

void InstalledThemesPath(char* szOut)
{
    char szDir[256], szSub[256];
    GetProgramDir(szDir);
    MakePath(szDir, "themes", szSub);
    MakePath(szSub, szInstalledThemes, szOut);
}

XmlNode* PdocNewThemes()
{
    XmlNode* proot = XmlNode::Create(szThemesRoot);
    if (!proot)
        return nullptr;
    // The same version that ReadThemesFile passes to its check, so files made from this document
    // can be read back.
    proot->SetDocVersion(verThemesMin);
    proot->AddComment("This file contains Corlith themes for visual settings.");
    proot->AddComment("https://corlith.example/");
    proot->AddComment("");
    if (!proot->AddChild("ThemeList")) {
        proot->Delete();
        return nullptr;
    }
    return proot;
}

bool FThemeNode(const XmlNode* p) { return p->name && strcmp(p->name, "Theme") == 0; }

// szOut must hold 256 bytes: up to 255 characters and the terminator.
void ThemeNameOf(const XmlNode* p, char* szOut)
{
    szOut[0] = 0;
    p->FGetAttr("Name", szOut, 255);
}

bool FReservedName(const char* sz) { return sz[0] == '<'; }
// The longest name ThemeNameOf gives back whole: a longer one no lookup or menu item would find.
bool FNameTooLong(const char* sz) { return strlen(sz) > 255; }
bool FDefaultName(const char* sz) { return FEqualSzNoCase(sz, szDefaultThemeName); }

// Every stored name (reserved ones too, when fReserved) and "Default Theme", sorted.
Stl* HstlThemeNames(bool fReserved)
{
    Stl* stl = HstlNew(16);
    if (!stl)
        return nullptr;
    // Added by hand because the store does not hold it. The function does not load the store: with
    // no document in memory the list is just this one name. The caller frees the list.
    bool fOk = FInsertSzInSortedStl(stl, szDefaultThemeName, 0) != 0;
    for (const XmlNode* p = store.plist ? store.plist->firstChild : nullptr; fOk && p; p = p->next) {
        char sz[256];
        if (!FThemeNode(p))
            continue;
        ThemeNameOf(p, sz);
        if (!sz[0] || (!fReserved && FReservedName(sz)))
            continue;
        fOk = FInsertSzInSortedStl(stl, sz, 0) != 0;
    }
    if (!fOk)
        FreePhstl(&stl);
    return stl;
}

// The style sheet may have been replaced, so the names that refer to styles are looked up again
// before anything is repainted with them.
void RefreshAfterTheme()
{
    FixConfigStyleReferences();
    SetConfigDirty();
    RepaintAllSourceWindows();
    if (hwndMainFrame)
        ::RedrawWindow(hwndMainFrame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

bool FReadBytes(const char* szPath, std::string* pout)
{
    HANDLE h = nullptr;
    if (!FOpenNamedFileQuiet(szPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0, &h))
        return false;
    pout->clear();
    char buf[4096];
    DWORD cb = 0;
    bool fOk = true;
    // At the end of the file ReadFile succeeds with 0 bytes, which leaves the loop with fOk true;
    // a failing read leaves it with fOk false.
    while ((fOk = ::ReadFile(h, buf, sizeof buf, &cb, nullptr) != 0) && cb > 0)
        pout->append(buf, cb);
    ::CloseHandle(h);
    return fOk;
}

// The import choice: the file's theme names checked; unchecked ones are dropped from the file's
// list. False on cancel.
bool FPickThemesToImport(XmlNode* plistFile)
{
    TextListDesc desc;
    TextListInit(&desc);
    desc.flags = txlCheckBoxes | txlCancel | txlDescription | txlAllNone;
    desc.szTitle = "Import Themes";
    desc.szItemName = "Themes In File";
    desc.szDescription = "Select which themes you want to import from the file. Existing themes with the same name "
                         "will be replaced by the imported theme.";
    desc.stl = HstlNew(16);
    if (!desc.stl)
        return false;
    for (const XmlNode* p = plistFile->firstChild; p; p = p->next) {
        char sz[256];
        if (FThemeNode(p)) {
            ThemeNameOf(p, sz);
            // The entry's value is its check mark: 1 starts the theme checked, and a value of 0 or
            // less after the dialog means it was unchecked.
            FAppendSzInStl(desc.stl, sz, 1);
        }
    }
    bool fPicked = false;
    // OK with nothing checked warns and shows the list again; the loop ends on cancel or with at
    // least one theme checked.
    for (;;) {
        if (!FTextListEdit(&desc))
            break;
        int cChecked = 0;
        for (int i = 0; i < desc.stl->count; ++i)
            cChecked += PstleAt(desc.stl, i)->val > 0;
        if (cChecked == 0) {
            AlertWarning("%s", "You did not select any themes to import. Please checkmark at least 1 theme.");
            continue;
        }
        fPicked = true;
        break;
    }
    if (fPicked) {
        for (XmlNode* p = plistFile->firstChild; p;) {
            // Taken before the node may be deleted, since p->next cannot be read afterwards.
            XmlNode* pnext = p->next;
            char sz[256];
            if (FThemeNode(p)) {
                ThemeNameOf(p, sz);
                int i;
                if (FSearchSzInStl(desc.stl, sz, &i, nullptr) && PstleAt(desc.stl, i)->val <= 0)
                    p->Delete();
            }
            p = pnext;
        }
    }
    FreeHstl(desc.stl);
    return fPicked;
}

// ---- The Manage Visual Themes dialog ----

struct ManageState {
    bool fDialogChanged = false;
};
ManageState manage;

// Gives the first chosen row of a list that allows several, and an empty string when none is
// chosen or the row is out of range. Callers take the empty string as no selection.
void SelectedName(TextListDesc* pdesc, DlgRunState* prs, char* szOut)
{
    szOut[0] = 0;
    int row = ITextListFirstChosen(pdesc, prs);
    if (row >= 0 && row < pdesc->stl->count)
        GetStlSz(pdesc->stl, row, szOut);
}

void RefillManage(TextListDesc* pdesc, DlgRunState* prs, const char* szSelect)
{
    // Built before the dialog is touched, so when memory runs out the old list stays on show. The
    // new list is handed to TextListSetList and not freed here.
    Stl* stl = HstlThemeNames(true);
    if (!stl)
        return;
    // -1 selects nothing: used when szSelect is null or empty, or when the name is not in the new
    // list.
    int i = -1;
    if (szSelect && szSelect[0] && !FSearchSzInStl(stl, szSelect, &i, nullptr))
        i = -1;
    pdesc->selection = i;
    TextListSetList(pdesc, prs, stl);
    TextListUpdateButtons(pdesc, prs);
}

void UpdateManageButtons(TextListDesc* pdesc, DlgRunState* prs)
{
    char sz[256];
    SelectedName(pdesc, prs, sz);
    // Delete, Rename and Save need a theme that is stored and permanent. Define stays available
    // with no selection or a temporary one, and goes off only for "Default Theme".
    bool fStored = sz[0] && !FDefaultName(sz) && !FReservedName(sz);
    DlgEnableItem(prs, txkDelete, fStored);
    DlgEnableItem(prs, txkProperties, fStored);
    DlgEnableItem(prs, txkExport, fStored);
    DlgEnableItem(prs, txkAdd, !FDefaultName(sz));
}

// ---- The Define Visual Theme dialog ----

enum { dvkList = 20, dvkColors, dvkPanels, dvkStyles };
const char szNewThemeRow[] = "New Theme...";

const DlgItem rgitDefine[] = {
    {0, 2, 2, 56, "You can save the current visual settings to a new or existing theme.", ditLabel, 0, 0, 0, 0},
    {2, 2, 1, 28, "Save To:", ditLabel, 0, 0, 0, 0},
    {3, 2, 8, 28, nullptr, ditList, difCentre, dvkList, 0, 0},
    {2, 32, 5, 26, "Include In Theme", ditGroupBox, 0, 0, 0, 0},
    {3, 33, 1, 24, "Colors of UI elements", ditCheck, 0, dvkColors, 0, 0},
    {4, 33, 1, 24, "Panel fonts and colors", ditCheck, 0, dvkPanels, 0, 0},
    {5, 33, 1, 24, "Style Properties", ditCheck, 0, dvkStyles, 0, 0},
    {10, 32, 1, 12, "Define", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {10, 46, 1, 12, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// The rows of the running Define dialog: "New Theme...", then the names it may save to.
std::vector<std::string>* prgDefineRows;

// Reads the check boxes while the dialog runs. FRunDefineDialog works out the same flags from its
// values array once the dialog has closed, so a new part must be added in both places.
uint32_t ThemePartsChecked(DlgRunState* prs)
{
    return (DlgGetItemValue(prs, dvkColors) ? themeColors : 0) | (DlgGetItemValue(prs, dvkPanels) ? themePanels : 0)
           | (DlgGetItemValue(prs, dvkStyles) ? themeStyles : 0);
}

// Feeds the list from prgDefineRows, which FRunDefineDialog points at its own rows while the
// dialog runs; without rows there is nothing to serve.
int32_t DefineProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    if (!prgDefineRows)
        return 0;
    const std::vector<std::string>& rows = *prgDefineRows;
    switch (msg) {
    case dlgmRowCount:
        return key == dvkList ? (int32_t)rows.size() : 0;
    case dlgmRowText:
    case 20: {
        auto st = reinterpret_cast<unsigned char*>(p1);
        // Set before the range test, so a row outside the list reads as empty text.
        st[0] = 0;
        if (key == dvkList && p2 >= 0 && p2 < (intptr_t)rows.size())
            StCutFromSz(rows[p2].c_str(), st);
        return 0;
    }
    case dlgmInit:
    case dlgmCommand:
        // A theme of no parts would apply nothing, and would replace one that held some.
        DlgEnableItem(prs, dlgKeyOk, ThemePartsChecked(prs) != 0);
        return 0;
    }
    return 0;
}

// Runs the dialog until a theme is defined (its name in szDefined) or the user cancels (false).
// szSelected, the Manage list's selection, is preselected when it is offered.
bool FRunDefineDialog(const char* szSelected, char* szDefined)
{
    std::vector<std::string> rows = {szNewThemeRow};
    Stl* stl = HstlThemeNames(false);
    if (!stl)
        return false;
    // The list's row, then the colour, panel and style boxes, in the order of the controls. The
    // array lives outside the loop, so when a name is refused the dialog comes back with the
    // choices the user had made.
    intptr_t values[4] = {0, 1, 1, 1};
    for (int i = 0; i < stl->count; ++i) {
        char sz[256];
        GetStlSz(stl, i, sz);
        // The size before push_back is the index this name is about to get: with "New Theme..." at
        // 0, the first name gets 1.
        if (szSelected && FEqualSzNoCase(sz, szSelected))
            values[0] = (intptr_t)rows.size();
        rows.push_back(sz);
    }
    FreeHstl(stl);
    // The outer rows are put back at the end, so a nested run does not leave DefineProc with a
    // pointer to rows that are gone. Every exit after this point must pass the restoring line.
    std::vector<std::string>* prgOuter = prgDefineRows;
    prgDefineRows = &rows;
    const DlgTable dt = {0, 0, 12, 60, "Define Visual Theme", DefineProc, dlgfRowFirst, 0, rgitDefine};
    bool fDefined = false;
    while (DlgRun(&dt, 0, values) == dlgKeyOk) {
        uint32_t flags = (values[1] ? themeColors : 0) | (values[2] ? themePanels : 0) | (values[3] ? themeStyles : 0);
        int row = (int)values[0];
        // Row 0 is "New Theme..."; a row outside the list, such as -1 for no selection, is treated
        // the same way and asks for a name.
        bool fNew = row <= 0 || row >= (int)rows.size();
        char szName[256];
        if (fNew) {
            strcpy(szName, "Unititled Theme");
            if (!FPromptString("Define New Visual Theme", "Save current settings as this Theme name:", szName))
                continue;
            TrimBlanks(szName);
            if (!szName[0])
                continue;
        } else {
            snprintf(szName, sizeof szName, "%s", rows[row].c_str());
        }
        // Covers chosen rows as well as typed names, because the list offers "Default Theme" too.
        if (FDefaultName(szName)) {
            AlertWarning("%s", "You cannot redefine the Default Theme because it is preset.");
            continue;
        }
        // Such a theme would never be saved, and could replace the dialog's own temporary ones.
        if (FReservedName(szName)) {
            AlertWarning("%s", "A theme name cannot begin with \"<\".");
            continue;
        }
        // FindTheme ignores case, so typing "dark" asks about replacing an existing "Dark".
        if (fNew && FindTheme(szName)
            && !FAlertYesNo("A theme named %s already exists. Do you want to replace it?", szName))
            continue;
        if (!fNew && !FAlertYesNo("Are you sure you want to redefine the %s theme?", szName))
            continue;
        if (!flags)
            continue;
        if (!DefineTheme(szName, flags))
            break;
        // szDefined is filled on success alone; after a false return the caller must not read it.
        strcpy(szDefined, szName);
        fDefined = true;
        break;
    }
    prgDefineRows = prgOuter;
    return fDefined;
}

void DefineFromDialog(TextListDesc* pdesc, DlgRunState* prs)
{
    char szSelected[256], szName[256];
    SelectedName(pdesc, prs, szSelected);
    if (!FRunDefineDialog(szSelected, szName))
        return;
    manage.fDialogChanged = true;
    store.fChanged = true;
    RefillManage(pdesc, prs, szName);
}

void RenameFromDialog(TextListDesc* pdesc, DlgRunState* prs)
{
    char szOld[256], szNew[256];
    SelectedName(pdesc, prs, szOld);
    if (!szOld[0] || FDefaultName(szOld) || FReservedName(szOld))
        return;
    strcpy(szNew, szOld);
    if (!FPromptString("Rename Visual Theme", "New Theme Name:", szNew))
        return;
    TrimBlanks(szNew);
    // An empty, default or reserved new name drops the rename without a message.
    if (!szNew[0] || FDefaultName(szNew) || FReservedName(szNew))
        return;
    RenameTheme(szOld, szNew);
    manage.fDialogChanged = true;
    store.fChanged = true;
    RefillManage(pdesc, prs, szNew);
}

void DeleteFromDialog(TextListDesc* pdesc, DlgRunState* prs)
{
    Plex* ppl = HplTextListChosen(pdesc, prs);
    if (!ppl)
        return;
    // The chosen rows are indexes into pdesc->stl. That list is not refilled until the loop is
    // done, so deleting a theme from the store does not shift the rows still to come.
    for (int k = 0; k < ppl->count; ++k) {
        char sz[256];
        int row = *(int32_t*)PInPl(ppl, k);
        if (row < 0 || row >= pdesc->stl->count)
            continue;
        GetStlSz(pdesc->stl, row, sz);
        // The name is tested again here because the Delete button follows the first chosen row,
        // while a multiple selection may also take in the default or a temporary theme.
        if (!FReservedName(sz) && !FDefaultName(sz) && RemoveTheme(sz))
            store.fChanged = true;
    }
    FreeHpl(ppl);
    manage.fDialogChanged = true;
    RefillManage(pdesc, prs, nullptr);
}

void ApplyFromDialog(TextListDesc* pdesc, DlgRunState* prs)
{
    char sz[256];
    SelectedName(pdesc, prs, sz);
    if (!sz[0] || !ApplyTheme(sz))
        return;
    // The snapshot taken when the dialog opened now describes the settings before this change, so
    // it is renamed to offer a way back. Applying theme A and then B renames nothing the second
    // time, as no "<Current Settings>" is left: "<Previous Settings>" still means the state at
    // opening.
    RenameTheme(szCurrentSettings, szPreviousSettings);
    RefillManage(pdesc, prs, sz);
}

void SaveSelectedThemes(TextListDesc* pdesc, DlgRunState* prs)
{
    XmlNode* pdoc = PdocNewThemes();
    if (!pdoc)
        return;
    XmlNode* plist = pdoc->FindChild("ThemeList");
    Plex* ppl = HplTextListChosen(pdesc, prs);
    int cMoved = 0;
    char szFirst[256] = "";
    for (int k = 0; ppl && k < ppl->count; ++k) {
        char sz[256];
        int row = *(int32_t*)PInPl(ppl, k);
        if (row < 0 || row >= pdesc->stl->count)
            continue;
        GetStlSz(pdesc->stl, row, sz);
        const XmlNode* ptheme = FReservedName(sz) ? nullptr : FindTheme(sz);
        // A copy, so that the store keeps its theme and the new document owns everything its
        // Delete frees.
        XmlNode* pcopy = ptheme ? XmlCloneTree(ptheme) : nullptr;
        if (!pcopy)
            continue;
        plist->AppendChild(pcopy);
        // Keeps the first copied theme's name for the proposed file name; rows that were skipped
        // do not count.
        if (!cMoved++)
            strcpy(szFirst, sz);
    }
    FreeHpl(ppl);
    if (cMoved) {
        char szDir[256], szName[256], szPath[256];
        GetSettingsDir(szDir);
        // A single theme "Dark" proposes "Dark_theme.xml", several propose "untitled.themes.xml".
        // Both fit the pattern *theme*.xml, so the saved file shows up in the import dialog's
        // filter.
        if (cMoved == 1) {
            MakeValidFileName(szFirst);
            snprintf(szName, sizeof szName, "%s_theme.xml", szFirst);
        } else {
            strcpy(szName, "untitled.themes.xml");
        }
        MakePath(szDir, szName, szPath);
        // Cancelling the file choice skips the write and so shows no error.
        if (FChooseSaveFile("Save Themes", szThemeFilter, "xml", szPath, nullptr) && !pdoc->FWriteFile(szPath))
            AlertWarningWithError("%s", "The themes could not be saved.");
    }
    pdoc->Delete();
}

void ImportFromDialog(TextListDesc* pdesc, DlgRunState* prs)
{
    char szPath[256] = "";
    if (!FChooseOpenFile("Import Themes", szThemeFilter, "xml", szPath))
        return;
    ImportThemesFile(szPath, true);
    RefillManage(pdesc, prs, nullptr);
    RebuildThemeMenu();
    manage.fDialogChanged = true;
}

// Returning 1 marks the event as handled here; 0 leaves it to the list dialog. The buttons keep
// the list dialog's own keys, so Export carries the "Save..." action and Properties the
// "Rename..." one.
int32_t ManageCallback(TextListDesc* pdesc, DlgRunState* prs, int event, int key, intptr_t, intptr_t, int32_t* presult)
{
    *presult = 0;
    if (event == dlgmInit) {
        DlgSetItemText(prs, txkExport, "Save...");
        return 0;
    }
    if (event != dlgmCommand)
        return 0;
    switch (key) {
    case txkButtonsUpdated: UpdateManageButtons(pdesc, prs); return 1;
    // Applying keeps the dialog open, so that several themes can be tried in one visit.
    case txkCustom: DlgKeepOpen(prs); ApplyFromDialog(pdesc, prs); return 1;
    case txkAdd: DefineFromDialog(pdesc, prs); return 1;
    case txkProperties: RenameFromDialog(pdesc, prs); return 1;
    case txkDelete: DeleteFromDialog(pdesc, prs); return 1;
    case txkImport: ImportFromDialog(pdesc, prs); return 1;
    case txkExport: SaveSelectedThemes(pdesc, prs); return 1;
    default: return 0;
    }
}

}  // namespace

// ---- The store ----

XmlNode* ReadThemesFile(const char* szPath)
{
    // The caller owns the returned document and must Delete it. Null means the file did not parse
    // or failed the version check.
    XmlNode* pdoc = XmlReadFile(szPath);
    if (!pdoc) {
        ErcClear();
        AlertWarning(ercXmlNotValidFile, szPath, "theme");
        return nullptr;
    }
    if (!pdoc->FCheckDocVersion(szThemesRoot, "theme", verThemesMin)) {
        pdoc->Delete();
        return nullptr;
    }
    if (XmlNode* plist = pdoc->FindChild("ThemeList")) {
        for (XmlNode* p = plist->firstChild; p;) {
            XmlNode* pnext = p->next;
            char sz[256];
            if (FThemeNode(p)) {
                ThemeNameOf(p, sz);
                // A stored theme of this name could not be applied anyway: ApplyTheme tests for
                // the built-in name before it looks in the store.
                if (FDefaultName(sz))
                    p->Delete();
            }
            p = pnext;
        }
    }
    return pdoc;
}

int LoadThemes()
{
    // Calling this again is cheap and keeps changes made in memory; the file is read again only
    // after FreeThemesDoc.
    if (store.pdoc)
        return 1;
    char szPath[256];
    ThemesPath(szPath);
    // A missing file is no error: the store starts empty. Once the file has failed to read, it is
    // not tried again, so the user is warned once and later calls work on an empty store in
    // memory.
    if (!store.fFileBlocked && FFileExists(szPath)) {
        store.pdoc = ReadThemesFile(szPath);
        // Saving an empty store over it would lose every theme it holds.
        store.fFileBlocked = store.pdoc == nullptr;
    }
    if (!store.pdoc && !(store.pdoc = PdocNewThemes()))
        return 0;
    store.plist = store.pdoc->FindChild("ThemeList");
    // A file that passed the checks may still lack the list; it gets an empty one, so after
    // success plist is not null.
    if (!store.plist && !(store.plist = store.pdoc->AddChild("ThemeList"))) {
        FreeThemesDoc();
        return 0;
    }
    return 1;
}

// Pointers from FindTheme are dead after this, and changes not yet written are lost, because the
// next LoadThemes starts from the file again.
void FreeThemesDoc()
{
    if (store.pdoc)
        store.pdoc->Delete();
    store.pdoc = nullptr;
    store.plist = nullptr;
}

int WriteThemesFile()
{
    if (store.fFileBlocked || !LoadThemes())
        return 0;
    // Stripping works on a copy so that the store itself keeps its temporary themes.
    XmlNode* pcopy = XmlCloneTree(store.pdoc);
    if (!pcopy)
        return 0;
    // Temporary themes of the dialog are never saved.
    if (XmlNode* plist = pcopy->FindChild("ThemeList")) {
        for (XmlNode* p = plist->firstChild; p;) {
            XmlNode* pnext = p->next;
            char sz[256];
            if (FThemeNode(p)) {
                ThemeNameOf(p, sz);
                if (FReservedName(sz))
                    p->Delete();
            }
            p = pnext;
        }
    }
    char szPath[256];
    ThemesPath(szPath);
    int fOk = pcopy->FWriteFile(szPath);
    pcopy->Delete();
    // A failed write leaves the flag set, so the themes still count as unsaved.
    if (fOk)
        store.fChanged = false;
    return fOk;
}

// Loads the store when needed and returns the first match, ignoring case. The node belongs to the
// store: it is good until that theme is removed or the document is freed.
XmlNode* FindTheme(const char* szName)
{
    if (!LoadThemes())
        return nullptr;
    for (XmlNode* p = store.plist->firstChild; p; p = p->next) {
        char sz[256];
        if (!FThemeNode(p))
            continue;
        ThemeNameOf(p, sz);
        if (FEqualSzNoCase(sz, szName))
            return p;
    }
    return nullptr;
}

int RemoveTheme(const char* szName)
{
    int c = 0;
    // A file may hold several themes of one name, so the search starts over from the head after
    // each deletion until none is left. The result is the number removed.
    while (XmlNode* p = FindTheme(szName)) {
        p->Delete();
        ++c;
    }
    return c;
}

int DefineTheme(const char* szName, uint32_t flags)
{
    if (!szName[0] || FNameTooLong(szName) || FDefaultName(szName) || !LoadThemes())
        return 0;
    // Removing the old theme first means a redefinition replaces it and does not leave two of one
    // name; the new one goes to the end of the list.
    RemoveTheme(szName);
    XmlNode* ptheme = store.plist->AddChild("Theme");
    if (!ptheme || !ptheme->FAddAttr("Name", szName))
        return 0;
    bool fOk = true;
    // Each chosen part writes its sections as children of the theme, and the first failure stops
    // the rest. With themeColors alone the theme can hold just DisplayColors and
    // DisplayPreferences, so applying it later leaves styles and panels as they are.
    if (flags & themeColors)
        for (const char* sz : rgszColorParts)
            fOk = fOk && WriteSectionDisplayPart(IRow(sz), ptheme);
    if (flags & themePanels)
        for (const char* sz : rgszPanelParts)
            fOk = fOk && WriteSectionDisplayPart(IRow(sz), ptheme);
    if (flags & themeStyles)
        fOk = fOk && WriteSectionDisplayPart(IRow("Styles"), ptheme);
    if (!fOk) {
        // A theme cut short would apply half of what it says.
        ptheme->Delete();
        return 0;
    }
    store.fChanged = true;
    return 1;
}

int ApplyTheme(const char* szName)
{
    // Comes before the lookup because the built-in theme has no node to find.
    if (FDefaultName(szName)) {
        ApplyDefaultTheme();
        return 1;
    }
    const XmlNode* ptheme = FindTheme(szName);
    if (!ptheme)
        return 0;
    // The loop visits all the parts whatever the theme holds: a section without a child in the
    // theme keeps its present settings.
    for (int isect : ApplyOrder())
        ReadSectionDisplayPart(isect, ptheme);
    RefreshAfterTheme();
    return 1;
}

// Resets colours, styles and panels alike, where a stored theme may touch just some of them.
void ApplyDefaultTheme()
{
    for (int isect : ApplyOrder())
        ResetSectionDisplayPart(isect);
    RefreshAfterTheme();
}

int RenameTheme(const char* szOld, const char* szNew)
{
    // A name over the limit counts as a theme not found, since FindTheme could not match it once
    // stored.
    XmlNode* p = FNameTooLong(szNew) ? nullptr : FindTheme(szOld);
    if (!p || !p->FSetAttr("Name", szNew))
        return 0;
    store.fChanged = true;
    return 1;
}

// Returns 0 when the file could not be read and 1 otherwise, also when the user cancels the
// choice. With fAsk false every theme in the file is taken without a question. The store changes
// in memory only; writing it is up to the caller.
int ImportThemesFile(const char* szPath, bool fAsk)
{
    XmlNode* pfile = ReadThemesFile(szPath);
    if (!pfile)
        return 0;
    XmlNode* plistFile = pfile->FindChild("ThemeList");
    if (plistFile && LoadThemes() && (!fAsk || FPickThemesToImport(plistFile))) {
        // All the names are cleared before any copy is added. In a single pass, a file with two
        // themes of one name would have the second remove the copy just made of the first.
        for (const XmlNode* p = plistFile->firstChild; p; p = p->next) {
            char sz[256];
            if (FThemeNode(p)) {
                ThemeNameOf(p, sz);
                RemoveTheme(sz);
            }
        }
        // Copies: the file's nodes live in its reader's memory, which goes with it.
        for (const XmlNode* p = plistFile->firstChild; p; p = p->next)
            if (FThemeNode(p))
                if (XmlNode* pcopy = XmlCloneTree(p))
                    store.plist->AppendChild(pcopy);
        store.fChanged = true;
    }
    pfile->Delete();
    return 1;
}

int ImportInstalledThemes(bool fAsk)
{
    char szPath[256];
    InstalledThemesPath(szPath);
    int fOk = ImportThemesFile(szPath, fAsk);
    // The import leaves its document loaded, so the submenu is built from the new themes without
    // waiting for the write.
    RebuildThemeMenu();
    WriteThemesFile();
    return fOk;
}

// Compares the user's theme file with the installed one by write time. Without a user file the
// installed themes are taken over silently; with one, the user is asked, provided the installed
// file is newer and its contents differ.
void CheckInstalledThemes()
{
    char szStore[256], szInstalled[256];
    ThemesPath(szStore);
    InstalledThemesPath(szInstalled);
    WIN32_FIND_DATAA fdStore, fdInstalled;
    if (FFileFound(szStore, &fdStore)) {
        // Zero means equal times and counts as not newer: an installed file from 10:00 against a
        // store from 12:00 ends here without a question.
        if (!FFileFound(szInstalled, &fdInstalled)
            || ::CompareFileTime(&fdInstalled.ftLastWriteTime, &fdStore.ftLastWriteTime) <= 0)
            return;
        std::string a, b;
        if (FReadBytes(szStore, &a) && FReadBytes(szInstalled, &b) && a == b)
            return;
        if (!FAlertYesNo("%s", "There are new installed visual themes.\n\nDo you want to import the new themes? You will "
                               "get to pick which themes to import. A backup version of your old theme file will be "
                               "saved in the same folder.")) {
            // Not asked again for this installed file.
            HANDLE h = nullptr;
            // With the store's time set to now, the time comparison above ends the next check
            // early, until a later installed file arrives. Access to the attributes is enough to
            // change the time.
            if (FOpenNamedFileQuiet(szStore, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0,
                                    &h)) {
                SetFileTimeNow(h);
                ::CloseHandle(h);
            }
            return;
        }
        char szDir[256], szName[256], szBackupName[300], szBackup[256];
        SplitPath(szStore, szDir, szName);
        snprintf(szBackupName, sizeof szBackupName, "Backup of %s", szName);
        MakePath(szDir, szBackupName, szBackup);
        // Must come before the import, because WriteThemesFile below replaces the file being
        // backed up.
        FCopyFile(szStore, szBackup);
        ImportThemesFile(szInstalled, true);
    } else {
        if (!FFileExists(szInstalled))
            return;
        LogMsg("Importing new installed themes");
        ImportThemesFile(szInstalled, false);
    }
    // The menu is built and the file written while the document is still loaded; freeing it first
    // would make both start again from the old file.
    RebuildThemeMenu();
    // Runs after a cancelled choice too: the rewritten file gets a new write time, so the same
    // installed file is not offered again.
    WriteThemesFile();
    FreeThemesDoc();
}

void InitThemes()
{
    SetCmdSubmenuProvider(843, ThemeSubmenu);
    LoadThemes();
    RebuildThemeMenu();
    // The submenu needs just the names, which stay in store.stlMenu; the document is read again
    // when a theme is used.
    FreeThemesDoc();
}

// ---- The submenu ----

void RebuildThemeMenu()
{
    // Tells whether the caller is working on the document. If so it is left in place, as it may
    // hold changes not yet written; if not, it is loaded here for the names and freed again.
    bool fLoaded = store.pdoc != nullptr;
    if (!fLoaded && !LoadThemes())
        return;
    if (Stl* stl = HstlThemeNames(false)) {
        // Replaced only once the new list exists, so a failure keeps the old names.
        FreeHstl(store.stlMenu);
        store.stlMenu = stl;
    }
    if (!fLoaded)
        FreeThemesDoc();
    int n = 2;
    int cNames = store.stlMenu ? store.stlMenu->count : 0;
    // A command stands for a position in the sorted list, not for a theme: the one with key 2 runs
    // whatever name is third after the latest rebuild. Commands from earlier rebuilds are found
    // again and reused.
    for (int pos = 0; pos < cNames && pos < cThemeMenuNamesMax; ++pos) {
        int icmd = IcmdFindAllocated(cmdUserTheme, pos);
        if (!icmd) {
            AllocatedCmd ac = {cmdUserTheme, pos, ""};
            icmd = IcmdAllocate(&ac);
        }
        // n runs apart from pos, so a command that could not be allocated leaves no 0 in the
        // middle, which would end the menu early.
        if (icmd)
            rgThemeMenu[n++] = icmd;
    }
    rgThemeMenu[n] = 0;
    SetCmdSubmenuProvider(843, ThemeSubmenu);
    InvalidateMenusOfCommand(843);
}

const int32_t* ThemeSubmenu(int /*icmd*/) { return rgThemeMenu; }

void ThemeMenuName(int pos, char* szOut)
{
    // Stays empty for a position past the list, which RunThemeCommand takes as nothing to apply.
    szOut[0] = 0;
    if (store.stlMenu && pos >= 0 && pos < store.stlMenu->count)
        GetStlSz(store.stlMenu, pos, szOut);
}

int RunThemeCommand(int icmd)
{
    char szName[256];
    ThemeMenuName(GetAllocatedCmdKey(icmd), szName);
    if (!szName[0])
        return 1;
    bool fLoaded = store.pdoc != nullptr;
    int fOk = ApplyTheme(szName);
    if (!fLoaded)
        FreeThemesDoc();
    // The sense turns round here: ApplyTheme gives 1 for success, the command gives 0.
    return fOk ? 0 : 1;
}

int ManageVisualThemes()
{
    if (!LoadThemes())
        return 2;
    // Records the settings in force as a temporary theme, so that the user can return to them
    // after trying others.
    DefineTheme(szCurrentSettings, themeAll);
    // DefineTheme has just set the flag, but the snapshot is no change worth writing; from here on
    // it reports what the dialog does.
    store.fChanged = false;
    manage = ManageState{};
    TextListDesc desc;
    TextListInit(&desc);
    desc.flags = txlAdd | txlDelete | txlProperties | txlCustom | txlImportExport | txlDescription | txlMultiSelect;
    desc.szTitle = "Manage Visual Themes";
    desc.szItemName = "Theme";
    desc.szCustom = "Apply Theme";
    desc.szAdd = "Define...";
    desc.szProperties = "Rename...";
    desc.szDescription = "A Theme is a collection of font and color settings, plus style settings used in source code "
                         "windows. To record the current settings to a new theme, click the 'Define' button.";
    desc.pfn = ManageCallback;
    desc.stl = HstlThemeNames(true);
    if (!desc.stl) {
        RemoveTheme(szCurrentSettings);
        FreeThemesDoc();
        return 2;
    }
    FTextListEdit(&desc);
    FreeHstl(desc.stl);
    // Both names are removed, because applying a theme has renamed the snapshot. This comes before
    // the menu is rebuilt and the file written.
    RemoveTheme(szCurrentSettings);
    RemoveTheme(szPreviousSettings);
    if (store.fChanged) {
        RebuildThemeMenu();
        if (!WriteThemesFile()) {
            char szPath[256];
            ThemesPath(szPath);
            // A file that did not read was named when it was read.
            if (!store.fFileBlocked)
                AlertWarningWithError("The themes could not be saved to %s.", szPath);
            // What was not saved is gone with the document: the submenu offers what the file holds.
            FreeThemesDoc();
            RebuildThemeMenu();
        }
    }
    FreeThemesDoc();
    return 0;
}

int CThemeNames()
{
    // Counts temporary names and "Default Theme" too. It does not load the store, so with no
    // document in memory the answer is 1.
    Stl* stl = HstlThemeNames(true);
    int c = stl ? stl->count : 0;
    FreeHstl(stl);
    return c;
}

bool FThemeStoreChanged() { return store.fChanged; }

void ResetThemesForTest()
{
    // The document and the name list are freed first, since the fresh ThemeStore assigned below
    // overwrites the pointers to them.
    FreeThemesDoc();
    FreeHstl(store.stlMenu);
    store = ThemeStore{};
    // Ends the submenu right after the separator, so no theme commands remain in it.
    rgThemeMenu[2] = 0;
}

// Rows 839 (Manage Visual Themes...), 843 (the submenu) and the theme commands of base 844.
int ThemeCmd(int icmd)
{
    if (icmd == 839)
        return ManageVisualThemes();
    // Ids from icmdUserFirst up are taken as theme commands, whose key gives the position in the
    // submenu. Any other id, the submenu's own 843 included, does nothing and returns 0.
    if (icmd >= icmdUserFirst)
        return RunThemeCommand(icmd);
    return 0;
}
