// cmdopen.cpp: the file-list dialog and the Load File and Insert File commands built on it.
#include "commands/cmdopen.h"
#include "commands/cmddoc.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docsel.h"
#include "doc/paste.h"
#include "doc/sel.h"
#include "project/project.h"
#include "search/sthist.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/dlgutil.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/listbox.h"
#include "toolbox/plex.h"
#include "toolbox/shellsvc.h"
#include "toolbox/sound.h"
#include "toolbox/stb.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <commctrl.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The items in template order; absent optional buttons are left out of the run's copy.
// Positions are rows and columns (row first).
const DlgItem rgitFileList[] = {
    {1, 66, 1, 14, "Open", ditButton, difDefault, flkMain, 0, 0},
    {3, 66, 1, 14, "Select All", ditButton, 0, flkSelectAll, 0, 0},
    {5, 66, 1, 14, "Single Directory", ditButton, 0, flkSingleDir, 0, 0},
    {7, 66, 1, 14, "Show &Dirs", ditButton, 0, flkShowDirs, 0, 0},
    {9, 66, 1, 14, "Close", ditButton, difEnds, flkClose, 0, 0},
    {11, 66, 1, 14, "Help", ditButton, 0, flkHelp, 0, 0},
    {0, 2, 1, 62, "", ditLabel, 0, flkDirLabel, 0, 0},
    {1, 2, 1, 11, "File Name:", ditLabel, 0, 0, 0, 0},
    {1, 13, 1, 51, nullptr, ditEdit, 0, flkName, 0, 256},
    {3, 2, 14, 62, nullptr, ditList, difCentre | difBold, flkList, 0, 0},
    {17, 2, 1, 24, "Project Wide", ditCheck, 0, flkProjectWide, 0, 0},
    {17, 28, 1, 24, "Subdirs Also", ditCheck, 0, flkSubdirs, 0, 0},
    {13, 66, 1, 14, "Browse...", ditButton, 0, flkBrowse, 0, 0},
    {15, 66, 1, 14, "More...", ditButton, difEnds, flkMore, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// The state of one run.
struct FileListRun {
    // The texts are borrowed from the caller and have to last as long as the run. A null button
    // text keeps the caption the template gives.
    const char* szTitle = nullptr;
    const char* szButton = nullptr;
    const char* szMore = nullptr;
    const char* szSingleDir = nullptr;
    const char* szHelp = nullptr;
    bool fMustExist = false;
    bool fProjectWideAllowed = false;
    bool fSelectAll = false;
    bool fDirsMode = false;
    bool fSubdirs = false;
    // The run owns this table while it lasts. FillTable frees and replaces it, and RunWith hands
    // the last one back to the caller or frees it.
    HeapBlock* hstb = nullptr;          // the rows shown
    bool fTableGiven = false;           // the caller's table shows until the first rebuild
    PfnFileListAccept pfnAccept = nullptr;
    PfnFileNameFilter pfnFilter = nullptr;
    PfnFileListItem pfnItem = nullptr;
    // Filled by Choose when there is no accept callback; RunWith copies it out after the dialog
    // has ended.
    char szChosen[256] = "";
    char szDirAtStart[256] = "";
    HIMAGELIST himl = nullptr;          // the folder image; null draws "<DIR>"
};

// The dialog procedure and the callbacks' helpers find their state here. RunWith saves the former
// pointer and puts it back, so one run may start inside another.
FileListRun* prunCur;                   // the run in progress, null when none
char szFilter[256];                     // "" for all files; kept between runs

bool FHasItem(DlgRunState* prs, int key) { return FDlgHasItem(prs, key); }
HWND HwndList(DlgRunState* prs) { return HwndDlgItem(prs, flkList); }

bool FProjectWide(DlgRunState* prs)
{
    // All four conditions count: the caller allows it, a project is open, the dialog has the check
    // box (a caller's own table may lack it), and the box is checked.
    return prunCur->fProjectWideAllowed && iprojCurrent >= 0 && FHasItem(prs, flkProjectWide)
           && DlgGetItemValue(prs, flkProjectWide) != 0;
}

int CRows() { return prunCur->hstb ? CStb(prunCur->hstb) : 0; }

// The text a row shows: a file name of the current directory, a folder's name, or a project
// file's display form.
void RowText(int row, char* sz)
{
    sz[0] = 0;
    if (row < 0 || row >= CRows())
        return;
    // A value of zero or more gives the display form made from the table; below zero the stored
    // text is shown as it is.
    int32_t val = ValOfStb(prunCur->hstb, row);
    if (val >= 0)
        FGetFileListDisplayName(prunCur->hstb, row, sz);
    else
        SzOfStb(prunCur->hstb, row, sz);
}

bool FFolderRow(int row) { return row >= 0 && row < CRows() && ValOfStb(prunCur->hstb, row) == valStbFolder; }

// The full path a row stands for (a folder's too); false and "" when there is none.
bool FRowFullPath(int row, char* szOut)
{
    szOut[0] = 0;
    if (row < 0 || row >= CRows())
        return false;
    char sz[256];
    // A file's path comes from the table. For a folder that call fails, and the name it left in sz
    // is made into a full path from the current directory instead.
    if (FGetFileListPath(prunCur->hstb, row, sz)) {
        CopyCut(szOut, sz);
        return true;
    }
    if (!FFolderRow(row) || !sz[0]) {
        ErcClear();   // a path too long to make is only a row without a path
        return false;
    }
    MakeFullPath(sz, szOut);
    if (!szOut[0])
        ErcClear();
    return szOut[0] != 0;
}

std::vector<int32_t> SelectedRows(DlgRunState* prs)
{
    std::vector<int32_t> rows;
    Plex* ppl = HplexLbSelection(HwndList(prs));
    for (int i = 0; ppl && i < ppl->count; ++i) {
        int32_t row = *(int32_t*)PInPl(ppl, i);
        // Rows beyond the present table are dropped, so callers can use the result as indexes
        // without checking again.
        if (row >= 0 && row < CRows())
            rows.push_back(row);
    }
    FreeHpl(ppl);
    return rows;
}

void SelectRows(DlgRunState* prs, const std::vector<int32_t>& rows, int rowCurrent)
{
    HWND h = HwndList(prs);
    // Making a row current selects it alone: the whole selection goes in after it.
    if (rowCurrent >= 0)
        LbSetCurSel(h, rowCurrent);
    // One row that is also the current one is already selected by the call above. An empty list of
    // rows does go through here, which is how the callers clear the selection with {} and -1.
    if (rows.size() != 1 || rows[0] != rowCurrent) {
        Plex* ppl = HplNew(sizeof(int32_t), (int)rows.size() + 1, false);
        if (!ppl)
            return;
        for (int32_t row : rows)
            FAppendToPl(ppl, &row);
        LbSetSelection(h, ppl);
    }
    // The dialog item's own value is kept in step with the list's current row.
    if (int i = DlgIndexFromKey(prs, flkList); i >= 0)
        prs->items[i].value = rowCurrent;
}

void SelectAllRows(DlgRunState* prs)
{
    std::vector<int32_t> rows;
    for (int32_t row = 0; row < CRows(); ++row)
        rows.push_back(row);
    SelectRows(prs, rows, rows.empty() ? -1 : 0);
}

void SetName(DlgRunState* prs, const char* sz) { DlgSetItemText(prs, flkName, sz); }

void GetName(DlgRunState* prs, char* sz)
{
    DlgGetItemText(prs, flkName, sz);
    // Blanks around a typed name are never part of it.
    char* pch = sz;
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    // Source and target overlap, hence memmove; the extra byte is the terminator. Together with
    // the loop below, "  a.c " becomes "a.c".
    memmove(sz, pch, strlen(pch) + 1);
    size_t cch = strlen(sz);
    while (cch > 0 && (sz[cch - 1] == ' ' || sz[cch - 1] == '\t'))
        sz[--cch] = 0;
}

// The directory line: current directory, "\" and the filter, shortened to the label's width.
void ShowDirLabel(DlgRunState* prs)
{
    char szDir[256];
    GetCurDir(szDir);
    std::string s = szDir;
    // A root directory already ends in a backslash: "C:\" gives "C:\*.*" and not a doubled
    // separator.
    if (s.empty() || s.back() != '\\')
        s += '\\';
    s += szFilter[0] ? szFilter : "*.*";
    char sz[256];
    CopyCut(sz, s.c_str());
    HWND h = HwndDlgItem(prs, flkDirLabel);
    if (h) {
        RECT rc;
        ::GetClientRect(h, &rc);
        HDC hdc = ::GetDC(h);
        HGDIOBJ hOld = ::SelectObject(hdc, (HGDIOBJ)::SendMessageW(h, WM_GETFONT, 0, 0));
        // The text is measured in the label's own font and shortened until it fits or is down to 8
        // characters. Abbreviating may take out more than one character, so cch is set to the new
        // length plus one and the loop's decrement brings it back to the real length: 40 cut to 35
        // goes on with 35.
        for (int cch = (int)strlen(sz); cch > 8; --cch) {
            WszArg w(sz);
            SIZE size = {};
            ::GetTextExtentPoint32W(hdc, w.Wsz(), (int)wcslen(w.Wsz()), &size);
            if (size.cx <= rc.right - rc.left)
                break;
            AbbrevPath(sz, cch - 1);
            if ((int)strlen(sz) >= cch)   // nothing left to take out
                break;
            cch = (int)strlen(sz) + 1;
        }
        ::SelectObject(hdc, hOld);
        ::ReleaseDC(h, hdc);
    }
    DlgSetItemText(prs, flkDirLabel, sz);
}

// Fills the table for the mode: the current directory's folders, or its files matching the
// filter with its folders, or the project's files.
void FillTable(DlgRunState* prs)
{
    HeapBlock* hstb = nullptr;
    if (prunCur->fDirsMode) {
        // The folder table belongs to its provider, while the run frees whatever it shows, so the
        // run gets a copy.
        if (const HeapBlock* hstbFolders = HstbCurDirFolders())
            hstb = HDup(hstbFolders);
    } else if (FProjectWide(prs)) {
        hstb = HstbFileList(szFilter[0] ? szFilter : nullptr, iprojCurrent, prunCur->pfnFilter);
    } else {
        hstb = HstbFileList(szFilter[0] ? szFilter : "*.*", -1, prunCur->pfnFilter);
    }
    if (!hstb)
        hstb = HstbNewForCount(1);   // out of memory or an unreadable folder: an empty list
    // The new table is complete before the old one goes. From here on row numbers refer to the new
    // table, so a caller has to fetch paths of old rows beforehand.
    FreeFileList(prunCur->hstb);
    prunCur->hstb = hstb;
    prunCur->fTableGiven = false;
    // The list asks for its rows through CRows and RowText, so it is reloaded after the table has
    // been exchanged; then the old selection is cleared.
    LbReload(HwndList(prs));
    SelectRows(prs, {}, -1);
}

void SetFileListMode(DlgRunState* prs, bool fDirs)
{
    // The mode is set before FillTable, which reads it to decide what to list. The button's text
    // names the mode it would switch to.
    prunCur->fDirsMode = fDirs;
    DlgSetItemText(prs, flkShowDirs, fDirs ? "Show Files" : "Show &Dirs");
    FillTable(prs);
    // With a filter set, all rows shown start out selected, so the main button acts on the whole
    // match at once. This happens only where the dialog offers Select All.
    if (!fDirs && szFilter[0] && FHasItem(prs, flkSelectAll))
        SelectAllRows(prs);
}

// After a change of directory or filter.
void Rebuilt(DlgRunState* prs)
{
    // The typed text has been used up as a directory or filter, so the name is emptied and gets
    // the focus for the next entry.
    SetFileListMode(prs, false);
    ShowDirLabel(prs);
    SetName(prs, "");
    DlgFocusItem(prs, flkName);
}

void UpdateEnabling(DlgRunState* prs)
{
    char szName[256];
    GetName(prs, szName);
    std::vector<int32_t> rows = SelectedRows(prs);
    // One selected row does not enable the button by itself: selecting it puts its path into the
    // name, and the name enables it. Several rows count even when the name is empty.
    DlgEnableItem(prs, flkMain, szName[0] != 0 || rows.size() > 1);
    if (FHasItem(prs, flkSingleDir)) {
        char szPath[256] = "";
        if (rows.size() == 1)
            FRowFullPath(rows[0], szPath);
        else if (rows.empty() && szName[0])
            MakeFullPath(szName, szPath);
        // The path is worked out as in ConfirmSingleDir, from the one selected row or, without a
        // selection, from the name, so the button is enabled for what that method would accept.
        DlgEnableItem(prs, flkSingleDir, rows.size() <= 1 && szPath[0] && FIsDirectory(szPath) && !FProjectWide(prs));
    }
}

// A semicolon separates patterns, as in "*.c;*.h", so it marks a filter even without a wildcard.
bool FFilterText(const char* sz) { return FHasWildcards(sz) || strchr(sz, ';'); }
// ".." counts wherever it stands, so a plain name such as "a..b.c" is taken for a path as well;
// Confirm handles that case.
bool FHasDirPart(const char* sz) { return strchr(sz, ':') || strchr(sz, '\\') || strchr(sz, '/') || strstr(sz, ".."); }

// A filter as typed: "**" stands for all files, and so does "*.*".
void SetFilter(const char* sz)
{
    // Both are stored as "", because FillTable picks the pattern itself: "*.*" for a directory,
    // none at all for a project.
    if (!strcmp(sz, "**") || !strcmp(sz, "*.*"))
        szFilter[0] = 0;
    else
        CopyCut(szFilter, sz);
}

// Typing selects the first row that starts with the typed text; a filter, a path or a text no
// row starts with selects nothing, so that confirming takes the text itself.
void SelectBestMatch(DlgRunState* prs)
{
    char szName[256];
    GetName(prs, szName);
    int rowFound = -1;
    size_t cch = strlen(szName);
    if (cch > 0 && !FFilterText(szName) && !FHasDirPart(szName))
        for (int row = 0; row < CRows() && rowFound < 0; ++row) {
            char sz[256];
            RowText(row, sz);
            // The comparison covers the typed length and ignores case: "re" finds "Readme.txt".
            // Shorter rows are ruled out first, so the comparison stays within the row's text.
            if (strlen(sz) >= cch && FEqualRgchNoCase(sz, szName, (int)cch))
                rowFound = row;
        }
    // The name field is left alone, so selecting a row does not overwrite what is being typed.
    if (rowFound >= 0)
        SelectRows(prs, {rowFound}, rowFound);
    else
        SelectRows(prs, {}, -1);
}

// The accept callback's turn: the list comes back in files mode with the row at the old
// selection's place selected again.
int CallAccept(DlgRunState* prs, int key, const char* szPath, const std::vector<int32_t>& rows)
{
    // The callback gets a list of row numbers that is valid during the call only. If the list
    // cannot be made, the callback gets null.
    Plex* ppl = HplNew(sizeof(int32_t), (int)rows.size() + 1, false);
    for (int32_t row : rows)
        if (ppl)
            FAppendToPl(ppl, &row);
    int result = prunCur->pfnAccept(key, szPath, ppl);
    FreeHpl(ppl);
    // The callback may have ended the dialog, in which case there are no items left to refresh.
    if (!prs->hwnd)
        return result;
    // The row's number is kept, not its file. If the callback took the file at row 3 out of the
    // folder, the file that moved up to row 3 is selected next; if the list is now too short,
    // nothing is.
    int rowAgain = rows.empty() ? -1 : rows[0];
    prunCur->fDirsMode = false;
    DlgSetItemText(prs, flkShowDirs, "Show &Dirs");
    FillTable(prs);
    char sz[256] = "";
    if (rowAgain >= 0 && rowAgain < CRows()) {
        SelectRows(prs, {rowAgain}, rowAgain);
        FRowFullPath(rowAgain, sz);
    }
    SetName(prs, sz);
    return result;
}

// The chosen file: its path handed on, or the dialog ended with it.
void Choose(DlgRunState* prs, int key, const char* szPath, const std::vector<int32_t>& rows)
{
    // With a callback the dialog stays open and the user can choose again; without one the choice
    // is stored and the dialog ends.
    if (prunCur->pfnAccept) {
        CallAccept(prs, key, szPath, rows);
        return;
    }
    CopyCut(prunCur->szChosen, szPath);
    SetName(prs, szPath);
    DlgEndWith(prs, key);
}

// "Single Directory": the folder of the selected row or of the name.
void ConfirmSingleDir(DlgRunState* prs)
{
    std::vector<int32_t> rows = SelectedRows(prs);
    char szName[256], szPath[256] = "";
    GetName(prs, szName);
    if (rows.size() == 1)
        FRowFullPath(rows[0], szPath);
    else if (rows.empty() && szName[0])
        MakeFullPath(szName, szPath);
    // The name may have changed since the button was enabled, so the folder is checked once more.
    if (!szPath[0] || !FIsDirectory(szPath)) {
        BeepError();
        return;
    }
    Choose(prs, flkSingleDir, szPath, rows);
}

void Confirm(DlgRunState* prs)
{
    // The cases are tried in this order: several rows, one row, a folder to enter, a folder with a
    // filter, a filter alone, and last a file. Entering a folder or setting a filter rebuilds the
    // list and returns; a file goes to Choose.
    std::vector<int32_t> rows = SelectedRows(prs);
    if (rows.size() > 1) {
        // Several rows have no single path, so the path is empty and the callback works from the
        // row numbers.
        Choose(prs, flkMain, "", rows);
        return;
    }
    char szName[256];
    GetName(prs, szName);
    char szPath[256] = "";
    if (rows.size() == 1) {
        FRowFullPath(rows[0], szPath);
        // The text goes into the history as it stood in the name field, before the row's path
        // replaces it below.
        AddFileNameHistory(szName);
        if (FFolderRow(rows[0]) && !FIsDirectory(szPath)) {
            // The folder went since the list was made.
            AlertWarning("Not a valid directory: %s", szPath);
            SetFileListMode(prs, prunCur->fDirsMode);
            SetName(prs, "");
            return;
        }
        // From here a selected row is handled like a typed full path, so a folder row is entered
        // by the same code as a typed folder.
        CopyCut(szName, szPath);
    }
    if (!szName[0])
        return;

    char szFull[256] = "";
    if (FHasDirPart(szName)) {
        char szFirst[256];
        // Only the part before the first semicolon can name a folder: for "src\*.c;*.h" that is
        // "src\*.c".
        CopyCut(szFirst, szName);
        if (char* pch = strchr(szFirst, ';'))
            *pch = 0;
        MakeFullPath(szFirst, szFull);
        // A folder is entered, not chosen; choosing a folder is what Single Directory is for.
        if (szFull[0] && FIsDirectory(szFull)) {
            if (!FSetCurDir(szFull)) {
                AlertWarning("Not a valid directory: %s", szFull);
                return;
            }
            Rebuilt(prs);
            return;
        }
        if (!szFull[0] || !FFileExists(szFull)) {
            // A folder part with a filter after it: into the folder, the rest the filter. A plain
            // name after a folder that exists is a file of that folder.
            char szDir[256], szRest[256];
            SplitPath(szFirst, szDir, szRest);
            // The rest is found in the full typed text, so that the later patterns come along. For
            // "src\*.c;*.h" the first part has 7 characters and its name "*.c" has 3, so the rest
            // starts at 4: "*.c;*.h".
            const char* pchRest = szName + (strlen(szFirst) - strlen(szRest));
            char szDirFull[256] = "";
            if (szDir[0])
                MakeFullPath(szDir, szDirFull);
            else
                GetCurDir(szDirFull);   // ".." inside a plain name ("a..b.c")
            if (!szDirFull[0] || !FIsDirectory(szDirFull)) {
                ErcClear();
                AlertWarning("Not a valid directory: %s", szDir[0] ? szDir : szFirst);
                return;
            }
            // Without a filter after the folder, control falls through to the file checks below
            // with the path made above.
            if (FFilterText(pchRest)) {
                if (!FSetCurDir(szDirFull)) {
                    AlertWarning("Not a valid directory: %s", szDirFull);
                    return;
                }
                SetFilter(pchRest);
                Rebuilt(prs);
                return;
            }
        }
    } else if (FFilterText(szName)) {
        SetFilter(szName);
        Rebuilt(prs);
        return;
    }

    // A name with a folder part already has its full path; a plain name is completed from the
    // current directory.
    if (!szFull[0])
        MakeFullPath(szName, szFull);
    if (!szFull[0]) {
        // A name that cannot make a path of at most 255 characters names no file.
        ErcClear();
        AlertWarning("File not found: \"%s\".", szName);
        return;
    }
    // With Project Wide on, a file not found in the current directory is looked up by name in the
    // open project. If that fails, szFull keeps the first path, which the messages below then
    // show.
    if (!FFileExists(szFull) && FProjectWide(prs)) {
        char szProj[256];
        CopyCut(szProj, szName);
        if (FResolveProjFilePath(iprojCurrent, szProj) && szProj[0])
            CopyCut(szFull, szProj);
    }
    // Without fMustExist a name of a file that does not exist is passed on, and the receiver
    // decides what to do with it.
    if (prunCur->fMustExist && !FFileExists(szFull)) {
        AlertWarning("File not found: \"%s\".", szFull);
        return;
    }
    Choose(prs, flkMain, szFull, rows);
}

void Browse(DlgRunState* prs)
{
    char szCur[256], szPath[256] = "";
    GetCurDir(szCur);
    bool fChosen = FChooseOpenFiles(prunCur->szTitle ? prunCur->szTitle : szProductName, BuildOpenFilter(), nullptr, szPath,
                                    nullptr, prunCur->fMustExist, nullptr);
    // The system's file dialog can change the current directory, on which the list and relative
    // names depend, so it is put back whether or not a file was chosen.
    FSetCurDir(szCur);
    if (!fChosen || !szPath[0] || !prs->hwnd)
        return;
    // Confirm prefers a selected row to the name, so the selection is cleared first to make it
    // take the browsed path.
    SelectRows(prs, {}, -1);
    SetName(prs, szPath);
    Confirm(prs);
}

void OnInit(DlgRunState* prs)
{
    DlgSetTitle(prs, prunCur->szTitle ? prunCur->szTitle : szProductName);
    if (prunCur->szButton)
        DlgSetItemText(prs, flkMain, prunCur->szButton);
    if (prunCur->szMore)
        DlgSetItemText(prs, flkMore, prunCur->szMore);
    if (prunCur->szSingleDir)
        DlgSetItemText(prs, flkSingleDir, prunCur->szSingleDir);
    DlgEnableItem(prs, flkSingleDir, false);
    DlgEnableItem(prs, flkProjectWide, prunCur->fProjectWideAllowed && iprojCurrent >= 0);
    // Selecting several rows is possible only in runs that allow Select All.
    if (HWND h = HwndList(prs))
        LbSetMultiSelect(h, prunCur->fSelectAll);
    ShowDirLabel(prs);
    // A table from the caller is shown as it came; going through SetFileListMode would replace it
    // at once. It lasts until the first change of mode, directory or filter.
    if (prunCur->fTableGiven) {
        LbReload(HwndList(prs));
        SelectRows(prs, {}, -1);
    } else {
        SetFileListMode(prs, false);
    }
    UpdateEnabling(prs);
}

int DxFromDlu(int du)
{
    int dx = 0, dy = 0;
    DlgGetBaseUnits(&dx, &dy);
    // A horizontal dialog unit is a quarter of the base width: with a base of 8, 15 units are 30
    // pixels. The lower limit of 1 covers a base width not yet known.
    return du * std::max(dx, 1) / 4;
}

void DrawRow(LbNotify* pn)
{
    // The notification's words as used here: 0 to 3 the cell's rectangle, 4 the device context, 5
    // the state bits, where 1 is selected and 2 is greyed.
    HDC hdc = (HDC)pn->w[4];
    RECT rc = {(LONG)pn->w[0], (LONG)pn->w[1], (LONG)pn->w[2], (LONG)pn->w[3]};
    bool fSel = (pn->w[5] & 1) != 0;
    COLORREF rgbBack = ::GetSysColor(fSel ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    COLORREF rgbText = ::GetSysColor((pn->w[5] & 2) ? COLOR_GRAYTEXT : fSel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    HBRUSH hbr = ::CreateSolidBrush(rgbBack);
    ::FillRect(hdc, &rc, hbr);
    ::DeleteObject(hbr);
    int row = (int)pn->item;
    HGDIOBJ hOld = ::SelectObject(hdc, HfontDlg());
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, rgbText);
    int x = rc.left + 2;
    // The icon column is reserved for file rows as well, so that the names line up. MeasureRow
    // uses the same offset and has to change with it.
    int dxIcons = DxFromDlu(15);
    if (FFolderRow(row)) {
        if (prunCur->himl) {
            int cx = 16, cy = 16;
            ImageList_GetIconSize(prunCur->himl, &cx, &cy);
            // The image is centred in the row's height: a 16-pixel image in a 20-pixel row starts
            // 2 pixels down.
            ImageList_Draw(prunCur->himl, 0, hdc, x, rc.top + (rc.bottom - rc.top - cy) / 2, ILD_TRANSPARENT);
        } else {
            RECT rcDir = {x, rc.top, x + dxIcons, rc.bottom};
            ::DrawTextW(hdc, L"<DIR>", 5, &rcDir, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
    }
    char sz[256];
    RowText(row, sz);
    WszArg w(sz);
    RECT rcText = {x + dxIcons, rc.top, rc.right, rc.bottom};
    ::DrawTextW(hdc, w.Wsz(), -1, &rcText, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(hdc, hOld);
}

void MeasureRow(LbNotify* pn)
{
    // The input words are laid out as for DrawRow. The answer goes into words 9 to 12, the
    // rectangle the full text needs, and word 8, which tells whether it runs past the cell's right
    // edge.
    HDC hdc = (HDC)pn->w[4];
    RECT rc = {(LONG)pn->w[0], (LONG)pn->w[1], (LONG)pn->w[2], (LONG)pn->w[3]};
    char sz[256];
    RowText((int)pn->item, sz);
    WszArg w(sz);
    // Without a device context the text's width stays 0, and so the text counts as fitting.
    HGDIOBJ hOld = hdc ? ::SelectObject(hdc, HfontDlg()) : nullptr;
    SIZE size = {};
    if (hdc)
        ::GetTextExtentPoint32W(hdc, w.Wsz(), (int)wcslen(w.Wsz()), &size);
    if (hdc)
        ::SelectObject(hdc, hOld);
    int xText = rc.left + 2 + DxFromDlu(15);
    pn->w[9] = xText, pn->w[10] = rc.top, pn->w[11] = xText + size.cx, pn->w[12] = rc.bottom;
    pn->w[8] = xText + size.cx > rc.right;
}

HINSTANCE hinstBitmapsForTest;

HIMAGELIST HimlFolder()
{
    HINSTANCE hinst = hinstBitmapsForTest ? hinstBitmapsForTest : HinstDlg();
    HBITMAP hbmp = (HBITMAP)::LoadImageW(hinst, L"bmpFolder", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (!hbmp)
        return nullptr;
    BITMAP bm = {};
    ::GetObjectW(hbmp, sizeof bm, &bm);
    HIMAGELIST himl = ImageList_Create(bm.bmWidth, bm.bmHeight, ILC_COLOR24 | ILC_MASK, 1, 0);
    // The first image added to a new list gets index 0, so any other result is a failure. Magenta
    // becomes the transparent colour. The image list keeps its own copy, which is why the bitmap
    // can be deleted below.
    if (himl && ImageList_AddMasked(himl, hbmp, RGB(255, 0, 255)) != 0) {
        ImageList_Destroy(himl);
        himl = nullptr;
    }
    ::DeleteObject(hbmp);
    return himl;
}

// The values of the table's items that take one, in item order: a buffer for each text, no
// selection for a list, the start value of each check box.
struct RunValues {
    // values holds pointers into buffers. Growing the outer vector moves the inner vectors but not
    // their storage, so pointers taken earlier stay valid; the struct itself has to outlive the
    // dialog run.
    std::vector<intptr_t> values;
    std::vector<std::vector<char>> buffers;
};
void MakeValues(const DlgTable* pdt, bool fProjectWide, bool fSubdirs, RunValues* prv)
{
    // Labels and buttons take no value and add nothing here. The values are matched to items by
    // order alone, so a new item type that takes a value needs a case of its own.
    for (const DlgItem* pit = pdt->items; pit && pit->type != ditEnd; ++pit) {
        switch (pit->type) {
        case ditEdit: case ditValueText: case ditCombo:
            prv->buffers.emplace_back(std::max<int>(pit->extra, 256), 0);
            prv->values.push_back((intptr_t)prv->buffers.back().data());
            break;
        case ditCheck:
            prv->values.push_back(pit->key == flkProjectWide ? fProjectWide : pit->key == flkSubdirs ? fSubdirs : pit->value);
            break;
        case ditList:
            prv->values.push_back(pit->flags & difSetByProgram ? 0 : -1);
            break;
        case ditRadioGroup: case ditChoice: case ditUser:
            prv->values.push_back(pit->value);
            break;
        }
    }
}

// The choices both forms of the dialog take from their callers.
void SetRunChoices(FileListRun* prun, const char* szTitle, const char* szHelp, bool fMustExist, bool fProjectWideAllowed,
                   bool fSelectAll, PfnFileListAccept pfnAccept, PfnFileNameFilter pfnFilter, PfnFileListItem pfnItem)
{
    prun->szTitle = szTitle;
    prun->szHelp = szHelp;
    prun->fMustExist = fMustExist;
    prun->fProjectWideAllowed = fProjectWideAllowed;
    prun->fSelectAll = fSelectAll;
    prun->pfnAccept = pfnAccept;
    prun->pfnFilter = pfnFilter;
    prun->pfnItem = pfnItem;
}

int RunWith(const DlgTable* pdt, FileListRun* prun, HeapBlock** phstb, bool* pfSubdirs, char* szPathOut)
{
    if (szPathOut)
        szPathOut[0] = 0;
    prun->fSubdirs = pfSubdirs && *pfSubdirs;
    // The caller's table passes to the run and the caller's pointer is cleared, so the table has
    // one owner while the dialog may replace it.
    if (phstb && *phstb) {
        prun->hstb = *phstb;
        prun->fTableGiven = true;
        *phstb = nullptr;
    }
    GetCurDir(prun->szDirAtStart);
    prun->himl = HimlFolder();
    // The box starts from the saved preference, but off when the caller gave a table, since that
    // table is not the project's file list.
    bool fProjectWide = prun->fProjectWideAllowed && iprojCurrent >= 0 && GeneralPrefs().OpenDlgProjOnly && !prun->fTableGiven;
    RunValues rv;
    // Every Plex the list hands back through the values is the run's to free.
    MakeValues(pdt, fProjectWide, prun->fSubdirs, &rv);
    FileListRun* prunPrev = prunCur;
    prunCur = prun;
    int key = DlgRunWithProc(pdt, 0, rv.values.data(), FileListDlgProc);
    prunCur = prunPrev;
    if (pfSubdirs)
        *pfSubdirs = prun->fSubdirs;
    // Closing the dialog leaves the caller's path empty. So does a run with an accept callback,
    // because Choose then stores nothing.
    if (szPathOut && (key == flkMain || key == flkSingleDir))
        CopyCut(szPathOut, prun->szChosen);
    // The caller gets the table shown last, which may not be the one it passed in, and has to free
    // it with FreeFileList.
    if (phstb)
        *phstb = prun->hstb;
    else
        FreeFileList(prun->hstb);
    prun->hstb = nullptr;
    if (prun->himl)
        ImageList_Destroy(prun->himl);
    return key;
}

}  // namespace

bool FileListPathAt(int i, char* szOut)
{
    szOut[0] = 0;
    if (!prunCur || i < 0 || i >= CRows())
        return false;
    // A folder row gives its path but still returns false, so a caller collecting files can skip
    // folders by the result alone.
    if (FFolderRow(i)) {
        FRowFullPath(i, szOut);
        return false;
    }
    return FRowFullPath(i, szOut);
}

void GetFileListFilter(char* szOut) { CopyCut(szOut, szFilter); }

void SetFileListBitmapModuleForTest(HINSTANCE hinst) { hinstBitmapsForTest = hinst; }

void FileListItemEvent(DlgRunState* prs, int key)
{
    if (!prunCur)
        return;
    switch (key) {
    case flkMain:
        Confirm(prs);
        break;
    case flkSingleDir:
        ConfirmSingleDir(prs);
        break;
    case flkShowDirs:
        // The folder list is that of the current directory, so Project Wide is switched off first;
        // the files shown on switching back are then the directory's too.
        if (FHasItem(prs, flkProjectWide))
            DlgSetItemValue(prs, flkProjectWide, 0);
        SetFileListMode(prs, !prunCur->fDirsMode);
        SetName(prs, "");
        break;
    case flkSelectAll:
        SelectAllRows(prs);
        SetName(prs, "");
        break;
    case flkProjectWide:
        // The state is saved as a preference, and RunWith starts the next run from it.
        GeneralPrefs().OpenDlgProjOnly = DlgGetItemValue(prs, flkProjectWide) != 0;
        SetConfigDirty();
        SetFileListMode(prs, false);
        if (prunCur->fSelectAll)
            SelectAllRows(prs);
        SetName(prs, "");
        break;
    case flkSubdirs:
        prunCur->fSubdirs = DlgGetItemValue(prs, flkSubdirs) != 0;
        break;
    case flkList: {
        char sz[256] = "";
        std::vector<int32_t> rows = SelectedRows(prs);
        if (!rows.empty()) {
            int row = LbCurSel(HwndList(prs));
            // The current row need not be part of a multiple selection; in that case the first
            // selected row supplies the name.
            if (std::find(rows.begin(), rows.end(), row) == rows.end())
                row = rows[0];
            FRowFullPath(row, sz);
        }
        SetName(prs, sz);
        break;
    }
    case flkName:
        SelectBestMatch(prs);
        break;
    case flkBrowse:
        Browse(prs);
        break;
    case flkHelp:
        if (prunCur->szHelp)
            HelpOnTopic(prunCur->szHelp);
        DlgMarkHelpShown(prs);
        break;
    }
    // Confirm or the callback may have ended the dialog, and then its items must not be touched.
    if (prs->hwnd)
        UpdateEnabling(prs);
}

int32_t FileListDlgProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    if (!prunCur)
        return 0;
    int32_t result = 0;
    switch (msg) {
    case dlgmInit:
        OnInit(prs);
        break;
    case dlgmCommand:
        FileListItemEvent(prs, key);
        break;
    case dlgmRowCount:
        if (key == flkList)
            result = CRows();
        break;
    case dlgmRowText:
    case 20:   // the text type-ahead compares
        if (key == flkList) {
            unsigned char* st = (unsigned char*)p1;
            char sz[256];
            RowText((int)p2, sz);
            // The list expects a counted string, with the length in the first byte, so the row's
            // text is converted.
            StCutFromSz(sz, st);
        }
        break;
    case 14:   // row height
        if (key == flkList)
            result = std::max(DyDlgLine(), 18);
        break;
    case 15:   // draw a cell
        if (key == flkList)
            DrawRow((LbNotify*)p1);
        break;
    case 19:   // measure a cell
        if (key == flkList)
            MeasureRow((LbNotify*)p1);
        break;
    }
    // The caller's items (its combos and lists) answer their own row requests.
    if (prunCur->pfnItem && prs->hwnd) {
        // The caller's function sees the messages after they have been handled here. Its result is
        // used only for row counts and row texts of items other than the file list, so it cannot
        // alter the list's own rows.
        int32_t resultItem = prunCur->pfnItem(prs, msg, key, p1, p2);
        if (key != flkList && (msg == dlgmRowCount || msg == dlgmRowText))
            result = resultItem;
    }
    return result;
}

int RunFileListDlg(const char* szTitle, const char* szButton, const char* szMore, const char* szSingleDir,
                   const char* szHelp, HeapBlock** phstb, bool fMustExist, bool fProjectWideAllowed, bool fSelectAll,
                   bool* pfSubdirs, PfnFileListAccept pfnAccept, PfnFileNameFilter pfnFilter,
                   PfnFileListItem pfnItem, char* szPathOut)
{
    FileListRun run;
    SetRunChoices(&run, szTitle, szHelp, fMustExist, fProjectWideAllowed, fSelectAll, pfnAccept, pfnFilter, pfnItem);
    run.szButton = szButton;
    run.szMore = szMore;
    run.szSingleDir = szSingleDir;
    std::vector<DlgItem> items;
    // The optional items are copied only if the caller asked for them: a null caption, a null
    // pfSubdirs or a false flag leaves the item out. The rest of the code therefore checks
    // FHasItem before it uses one.
    for (const DlgItem* pit = rgitFileList; pit->type != ditEnd; ++pit) {
        if ((pit->key == flkSelectAll && !fSelectAll) || (pit->key == flkSingleDir && !szSingleDir)
            || (pit->key == flkProjectWide && !fProjectWideAllowed) || (pit->key == flkSubdirs && !pfSubdirs)
            || (pit->key == flkMore && !szMore))
            continue;
        DlgItem it = *pit;
        if (it.key == flkList && fSelectAll)
            it.flags |= difSetByProgram;
        items.push_back(it);
    }
    // The loop stops before the end marker, so it is added here. MakeValues walks the table until
    // it meets ditEnd.
    items.push_back(rgitFileList[sizeof rgitFileList / sizeof rgitFileList[0] - 1]);
    // The pointer to the items is taken once the vector is complete, because adding an item could
    // move them.
    DlgTable dt = {0, 0, 19, 81, nullptr, nullptr, dlgfRowFirst, 0, items.data()};
    return RunWith(&dt, &run, phstb, pfSubdirs, szPathOut);
}

int RunFileListDlgVariant(const DlgTable* pdt, const char* szHelp, HeapBlock** phstb, bool fMustExist,
                          bool fProjectWideAllowed, bool fSelectAll, bool* pfSubdirs, PfnFileListAccept pfnAccept,
                          PfnFileNameFilter pfnFilter, PfnFileListItem pfnItem, char* szPathOut)
{
    // Without a table nothing is run, and the caller's file table and path buffer are left as they
    // were.
    if (!pdt)
        return flkClose;
    FileListRun run;
    // The captions come from the caller's table, so the button texts of the run stay null and
    // OnInit leaves those items unchanged.
    SetRunChoices(&run, pdt->title, szHelp, fMustExist, fProjectWideAllowed, fSelectAll, pfnAccept, pfnFilter, pfnItem);
    return RunWith(pdt, &run, phstb, pfSubdirs, szPathOut);
}

// ---- Load File and Insert File ----

namespace {

int resultLoad;   // the last open's result in a Load File run; 2 while nothing was opened

int LoadFileAccept(int /*key*/, const char* szPath, const Plex* pplRows)
{
    std::vector<std::string> paths;
    // Two or more rows are turned into paths through FileListPathAt, which drops folders;
    // otherwise the single path is used.
    if (pplRows && pplRows->count > 1) {
        for (int i = 0; i < pplRows->count; ++i) {
            char sz[256];
            if (FileListPathAt(*(const int32_t*)PInPl(pplRows, i), sz))
                paths.push_back(sz);
        }
    } else if (szPath && szPath[0]) {
        paths.push_back(szPath);
    }
    if (paths.empty())
        return 2;
    // Up to 9 files are opened without asking; the question comes from 10 on.
    if (paths.size() > 9 && !FAlertYesNo("Do you want to open all %d files?", (int)paths.size()))
        return 2;
    int result = 0;
    // An interrupt left over from earlier is cleared, so that only one made during this loop stops
    // it.
    ClearInterrupt();
    for (const std::string& path : paths) {
        if (FCheckInterrupt()) {
            result = 2;
            break;
        }
        char sz[256];
        CopyCut(sz, path.c_str());
        int r = OpenFileByName(sz, false, true, nullptr, -1);
        if (r != 0) {
            result = r;
            break;
        }
        resultLoad = 0;
    }
    // A failed open (1) is reported even after earlier successes, while a cancelled one (2) does
    // not undo them: opening one file and cancelling the second leaves 0.
    if (result == 1)
        resultLoad = 1;
    if (Sw* psw = PswCurrent(); psw && psw->pdoc)
        DocMoveToFront(psw->pdoc);
    return result;
}

}  // namespace

int LoadFileCmd()
{
    // The callback may run several times or not at all while the dialog is open, so the result is
    // preset to 2 for a dialog closed without opening anything.
    resultLoad = 2;
    HeapBlock* hstb = nullptr;
    RunFileListDlg("Load File", "Open", nullptr, nullptr, "Load File", &hstb, false, true, true, nullptr,
                   LoadFileAccept, nullptr, nullptr, nullptr);
    FreeFileList(hstb);
    return resultLoad;
}

int InsertFileCmd()
{
    if (!pdocCurrent) {
        BeepError();
        return 1;
    }
    HeapBlock* hstb = nullptr;
    char szPath[256] = "";
    // Without an accept callback the dialog ends with the first choice and gives its path back.
    // The file must exist, and only one row can be selected.
    int key = RunFileListDlg("Insert File", "Insert", nullptr, nullptr, "Insert File", &hstb, true, true, false,
                             nullptr, nullptr, nullptr, nullptr, szPath);
    FreeFileList(hstb);
    if (key != flkMain || !szPath[0])
        return 2;
    return InsertFileAtSelection(szPath);
}
