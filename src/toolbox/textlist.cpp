// textlist.cpp: the Text List dialog.
#include "toolbox/textlist.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/dlgutil.h"
#include "toolbox/listbox.h"
#include "toolbox/plex.h"
#include "toolbox/sound.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Runs a dialog over a caller's string list and edits that list in place. FTextListEdit normally
// copies the list first, runs the dialog and puts the copy back on Cancel. TextListProc offers
// events to the caller's callback, then answers the list box's requests for row counts, texts and
// check states straight from pdesc->stl. An edit therefore changes the stl, calls Refill so that
// the list box reads it again, and then Changed, which marks the descriptor modified and updates
// the buttons from the new selection.
const DlgItem rgitTextList[] = {
    {1, 70, 1, 15, "OK", ditButton, difDefault | difEnds, txkOk, 0, 0},
    {3, 70, 1, 15, "Cancel", ditButton, difEnds, txkCancel, 0, 0},
    {5, 70, 1, 15, "&Add...", ditButton, 0, txkAdd, 0, 0},
    {7, 70, 1, 15, "&Delete", ditButton, 0, txkDelete, 0, 0},
    {9, 70, 1, 15, "Properties...", ditButton, 0, txkProperties, 0, 0},
    {9, 70, 1, 15, "Edit...", ditButton, 0, txkEdit, 0, 0},
    {11, 70, 1, 15, "All", ditButton, 0, txkAll, 0, 0},
    {13, 70, 1, 15, "None", ditButton, 0, txkNone, 0, 0},
    {11, 70, 1, 15, "Move &Up", ditButton, 0, txkMoveUp, 0, 0},
    {13, 70, 1, 15, "Move Dow&n", ditButton, 0, txkMoveDown, 0, 0},
    {11, 70, 1, 15, "Import...", ditButton, 0, txkImport, 0, 0},
    {13, 70, 1, 15, "Export...", ditButton, 0, txkExport, 0, 0},
    {15, 70, 1, 15, "custom", ditButton, difEnds | difReadBack, txkCustom, 0, 0},
    {17, 70, 1, 15, "Help", ditButton, 0, txkHelp, 0, 0},
    {0, 2, 3, 65, "", ditLabel, 0, txkDescription, 0, 0},
    {3, 2, 1, 35, "Strings:", ditLabel, 0, txkLabel, 0, 0},
    {4, 2, 14, 65, nullptr, ditList, difCentre | difSetByProgram | difSorted, txkList, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// The descriptors of the runs in progress, innermost last (a caller's callback may run another).
std::vector<TextListDesc*> descsRunning;

// The descriptor sits in the dialog's user data from dlgmInit on. Before that the innermost run's
// descriptor is used, and with no run in progress the result is null.
TextListDesc* PdescOf(DlgRunState* prs)
{
    auto pdesc = (TextListDesc*)DlgGetUser(prs);
    return pdesc ? pdesc : (descsRunning.empty() ? nullptr : descsRunning.back());
}

// Tri-state implies check-box mode even without txlCheckBoxes. In this mode a row is chosen by its
// value in the stl, otherwise by the list box's selection.
bool FCheckMode(const TextListDesc* pdesc) { return (pdesc->flags & (txlCheckBoxes | txlTriState)) != 0; }
HWND HwndList(DlgRunState* prs) { return HwndDlgItem(prs, txkList); }

void ShowItem(DlgRunState* prs, int key, bool fShow)
{
    HWND h = HwndDlgItem(prs, key);
    if (!h)
        return;
    ::ShowWindow(h, fShow ? SW_SHOWNA : SW_HIDE);
    // A hidden button must not answer its access key either.
    if (!fShow)
        ::EnableWindow(h, FALSE);
}

// Measures in the dialog's own font, so margins built from it follow the font. WM_GETFONT gives
// null for the system font; SelectObject then changes nothing and the DC's default font is
// measured.
int DxOfN(DlgRunState* prs)
{
    HDC hdc = ::GetDC(prs->hwnd);
    HGDIOBJ hfontOld = ::SelectObject(hdc, (HGDIOBJ)::SendMessageW(prs->hwnd, WM_GETFONT, 0, 0));
    SIZE size = {};
    ::GetTextExtentPoint32W(hdc, L"N", 1, &size);
    ::SelectObject(hdc, hfontOld);
    ::ReleaseDC(prs->hwnd, hdc);
    return size.cx;
}

// Sets the selection and the current row, which are separate: HplTextListChosen reads the first
// outside check-box mode, and LbCurSel the second. Row -1 passes an empty selection.
void SelectRow(DlgRunState* prs, int row)
{
    HWND h = HwndList(prs);
    Plex* ppl = HplNew(sizeof(int32_t), 1, false);
    if (ppl && row >= 0) {
        int32_t r = row;
        FAppendToPl(ppl, &r);
    }
    if (ppl)
        LbSetSelection(h, ppl);
    LbSetCurSel(h, row);
}

void Refill(DlgRunState* prs, int row)
{
    LbReload(HwndList(prs));
    SelectRow(prs, row);
}

// Call it after Refill, because the button states are worked out from the list box's selection and
// current row, which are out of date until then.
void Changed(TextListDesc* pdesc, DlgRunState* prs)
{
    pdesc->flags |= txlModified;
    TextListUpdateButtons(pdesc, prs);
}

// The index a text would take in the list's sorted order (case and leading underscores
// ignored); an equal text goes before its twin.
int IInsertSorted(Stl* stl, const char* sz, int32_t val)
{
    int i = 0;
    FFindSzInSortedStl(stl, sz, &i);
    return FInsertSzInStl(stl, i, sz, val) ? i : -1;
}

void ApplyListOptions(TextListDesc* pdesc, DlgRunState* prs)
{
    // The engine's list options, with this dialog's check boxes, selection and header.
    LbOptions lo;
    LbInitOptions(&lo);
    for (int w : {0, 1, 2, 4, 6, 23})
        lo.w[w] = 1;
    lo.w[7] = (pdesc->flags & txlMultiSelect) != 0;
    lo.w[13] = FCheckMode(pdesc);
    lo.w[15] = (pdesc->flags & txlTriState) != 0;
    // The header takes both the flag and a list of titles; either alone leaves it off.
    lo.w[10] = pdesc->stlColumnTitles && (pdesc->flags & txlHeader);
    lo.w[11] = pdesc->cColumns >= 2;
    lo.w[21] = 1;
    lo.w[14] = 0;
    LbSetOptions(HwndList(prs), &lo);
}

// Several columns: cells from tab-separated rows; the first column W wide and the others sharing
// the rest, or all equal; the first one stretches, all may be resized; ids are the indexes.
void SetUpColumns(TextListDesc* pdesc, DlgRunState* prs)
{
    HWND h = HwndList(prs);
    // Zero or negative counts take the single-column path, which also keeps c - 1 below from being
    // a zero divisor.
    int c = MinInt(pdesc->cColumns, cLbColumnsMax);
    if (!h)
        return;
    if (c < 2) {
        // One column, titled by id 0 when the header shows.
        LbColumn col;
        LbColumnInit(&col);
        LbSetSingleColumn(h, &col);
        return;
    }
    RECT rc;
    ::GetClientRect(h, &rc);
    // The columns share the client width less the scroll bar, when that shows, so that they do not
    // run beneath it.
    int dx = rc.right - rc.left;
    HWND hwndScroll = HwndLbScrollBar(h);
    if (hwndScroll && (::GetWindowLongW(hwndScroll, GWL_STYLE) & WS_VISIBLE)) {
        RECT rcScroll;
        ::GetWindowRect(hwndScroll, &rcScroll);
        dx -= rcScroll.right - rcScroll.left;
    }
    // With dx 300 and three columns, a first column of 120 leaves (300 - 120) / 2 = 90 for each
    // other one; dxFirstColumn 0 gives 100 each. A first column wider than the list gives the
    // others 0, not a negative width.
    int dxFirst = pdesc->dxFirstColumn > 0 ? pdesc->dxFirstColumn : dx / c;
    int dxOther = pdesc->dxFirstColumn > 0 ? MaxInt(0, dx - dxFirst) / (c - 1) : dx / c;
    for (int i = 0; i < c; ++i) {
        LbColumn col;
        LbColumnInit(&col);
        col.id = i;
        col.flags = lbcfResizable | (i == 0 ? lbcfStretch : 0);
        col.width = i == 0 ? dxFirst : dxOther;
        if (i == 0)
            LbSetColumn(h, 0, &col);
        else
            LbAddColumn(h, &col);
    }
    LbFitStretchColumn(h);
}

void Layout(DlgRunState* prs)
{
    RECT rcClient, rcOk, rcList;
    DlgGetClientRect(prs, &rcClient);
    DlgGetItemRect(prs, txkOk, &rcOk);
    int dxN2 = 2 * DxOfN(prs);
    // With a client right edge of 600, OK 100 wide and an N 8 wide, the buttons start at 484 and
    // the list ends at 468. Hidden buttons move too, so those sharing a row stay in one column.
    int xButtons = rcClient.right - (rcOk.right - rcOk.left) - dxN2;
    for (int i = 0; i < prs->cItems; ++i)
        if (prs->items[i].type == ditButton)
            DlgMoveItemX(prs, prs->items[i].key, xButtons);
    DlgGetItemRect(prs, txkList, &rcList);
    rcList.right = MaxInt(rcList.left + 1, xButtons - dxN2);
    rcList.bottom = MaxInt(rcList.top + 1, (int)rcClient.bottom - DyDlgChar() / 3);
    DlgSetItemRect(prs, txkList, &rcList);
    RECT rcDesc;
    DlgGetItemRect(prs, txkDescription, &rcDesc);
    rcDesc.right = rcList.right;
    DlgSetItemRect(prs, txkDescription, &rcDesc);
}

// Fits the fixed item table to the descriptor: sets texts, hides what was not asked for and closes
// the gaps, then fills the list and lays it out. Keys are settled before the button update, which
// looks items up by key.
void SetUp(TextListDesc* pdesc, DlgRunState* prs)
{
    uint32_t fl = pdesc->flags;
    if (pdesc->szTitle)
        DlgSetTitle(prs, pdesc->szTitle);
    DlgSetItemTextF(prs, txkLabel, "%s:", pdesc->szItemName ? pdesc->szItemName : "Strings");
    ApplyListOptions(pdesc, prs);

    // The progress texts go first so that a caller's szOk, applied below, still replaces
    // "Continue".
    if (fl & txlProgress) {
        DlgSetItemText(prs, txkOk, "Continue");
        DlgSetItemText(prs, txkCancel, "Close");
        DlgSetDefaultButton(prs, txkOk);
    }
    if (pdesc->szOk)
        DlgSetItemText(prs, txkOk, pdesc->szOk);
    if (pdesc->szAdd)
        DlgSetItemText(prs, txkAdd, pdesc->szAdd);
    ShowItem(prs, txkCancel, (fl & (txlCancel | txlProgress)) != 0);
    ShowItem(prs, txkAdd, (fl & txlAdd) != 0);
    ShowItem(prs, txkDelete, (fl & txlDelete) != 0);
    // These three pairs occupy the same two rows, so at most one may show: All/None wins over
    // Import/Export, which wins over Move Up/Down.
    bool fAllNone = (fl & txlAllNone) != 0;
    bool fImportExport = !fAllNone && (fl & txlImportExport);
    bool fMove = !fAllNone && !fImportExport && (fl & txlMoveUpDown);
    ShowItem(prs, txkAll, fAllNone);
    ShowItem(prs, txkNone, fAllNone);
    ShowItem(prs, txkImport, fImportExport);
    ShowItem(prs, txkExport, fImportExport);
    ShowItem(prs, txkMoveUp, fMove);
    ShowItem(prs, txkMoveDown, fMove);
    ShowItem(prs, txkHelp, (fl & txlHelp) != 0);
    ShowItem(prs, txkCustom, (fl & txlCustom) != 0);
    if (fl & txlCustom)
        DlgSetItemText(prs, txkCustom, pdesc->szCustom ? pdesc->szCustom : "");
    if (fl & txlEdit) {
        // "Edit..." takes the properties role and its key.
        ShowItem(prs, txkProperties, false);
        // The old holder gives up its key before Edit takes it, so that two items do not share
        // txkProperties. The command and button-update code then serves Edit with no case of its
        // own.
        DlgSetItemKey(prs, txkProperties, 0);
        DlgSetItemKey(prs, txkEdit, txkProperties);
    } else {
        ShowItem(prs, txkEdit, false);
        if (fl & txlProperties) {
            if (pdesc->szProperties)
                DlgSetItemText(prs, txkProperties, pdesc->szProperties);
        } else {
            ShowItem(prs, txkProperties, false);
        }
    }

    RECT rcDesc, rcLabel, rcList;
    DlgGetItemRect(prs, txkDescription, &rcDesc);
    DlgGetItemRect(prs, txkLabel, &rcLabel);
    DlgGetItemRect(prs, txkList, &rcList);
    if ((fl & txlDescription) && pdesc->szDescription) {
        DlgSetItemText(prs, txkDescription, pdesc->szDescription);
        // OK moves level with the description and Cancel one and a half button heights lower. With
        // buttons 20 high and the description's top at 10, OK lands at 10 and Cancel at 40.
        for (int key : {txkOk, txkCancel}) {
            RECT rc;
            DlgGetItemRect(prs, key, &rc);
            int dy = rc.top - rcDesc.top - (key == txkCancel ? (rc.bottom - rc.top) * 3 / 2 : 0);
            ::OffsetRect(&rc, 0, -dy);
            DlgSetItemRect(prs, key, &rc);
        }
    } else {
        // Without a description the label takes its place and the list starts just below the
        // label. The list's bottom is set afterwards by Layout.
        ShowItem(prs, txkDescription, false);
        int dyLabel = rcLabel.bottom - rcLabel.top;
        RECT rc = {rcLabel.left, rcDesc.top, rcLabel.right, rcDesc.top + dyLabel};
        DlgSetItemRect(prs, txkLabel, &rc);
        rcList.top = rc.bottom + DyDlgChar() / 3;
        DlgSetItemRect(prs, txkList, &rcList);
    }
    Refill(prs, pdesc->selection < pdesc->stl->count ? pdesc->selection : -1);
    // Changed is not used here, since opening the dialog must not mark the list modified.
    TextListUpdateButtons(pdesc, prs);
    Layout(prs);
    // The widths are shared out at the size the list is shown with.
    SetUpColumns(pdesc, prs);
}

void DeleteChosen(TextListDesc* pdesc, DlgRunState* prs)
{
    Plex* ppl = HplTextListChosen(pdesc, prs);
    if (!ppl)
        return;
    if (ppl->count > 1 && !FAlertYesNo("Are you sure you want to delete multiple items?")) {
        FreeHpl(ppl);
        return;
    }
    if (ppl->count > 0) {
        int first = *(int32_t*)PInPl(ppl, 0);
        // Going from the last entry to the first keeps the remaining row numbers valid, provided
        // ppl is in ascending order. With rows 1 and 3 of four chosen, 3 goes first, then 1, and
        // row MinInt(1, 1) = 1 is selected.
        for (int k = ppl->count - 1; k >= 0; --k)
            DeleteFromStl(pdesc->stl, *(int32_t*)PInPl(ppl, k));
        int c = pdesc->stl->count;
        Refill(prs, c == 0 ? -1 : MinInt(first, c - 1));
        Changed(pdesc, prs);
    }
    FreeHpl(ppl);
}

// Inserts the new text at its sorted place, then deletes the old row. The insertion comes first so
// that the old row is still there if it fails. The row's value, its check state, goes along.
void Rename(TextListDesc* pdesc, DlgRunState* prs)
{
    int row = LbCurSel(HwndList(prs));
    if (row < 0)
        row = ITextListFirstChosen(pdesc, prs);
    if (row < 0 || row >= pdesc->stl->count)
        return;
    char szPrompt[300], sz[256];
    snprintf(szPrompt, sizeof szPrompt, "%s:", pdesc->szItemName ? pdesc->szItemName : "Strings");
    int32_t val = 0;
    GetStlSzAndValue(pdesc->stl, row, sz, &val);
    if (!FPromptStringUntitled(szPrompt, sz) || FBlankSz(sz))
        return;
    int iNew = IInsertSorted(pdesc->stl, sz, val);
    if (iNew < 0)
        return;
    // Inserting at or above the old row pushes that row down; deleting an old row above the new
    // one pulls the new one up. Moving row 3 to place 1 deletes row 4 and selects 1; moving row 2
    // to place 5 deletes row 2 and selects 4.
    int iOld = iNew <= row ? row + 1 : row;
    DeleteFromStl(pdesc->stl, iOld);
    if (iOld < iNew)
        --iNew;
    Refill(prs, iNew);
    Changed(pdesc, prs);
}

// Import and Export have no case here; a caller that shows them must act on them in its callback,
// which sees the command first.
void OnCommand(TextListDesc* pdesc, DlgRunState* prs, int key)
{
    Stl* stl = pdesc->stl;
    switch (key) {
    case txkAdd: {
        char szPrompt[300], sz[256] = "";
        snprintf(szPrompt, sizeof szPrompt, "New %s:", pdesc->szItemName ? pdesc->szItemName : "Strings");
        // Cancelled or blank text, and text that starts with a space or tab, is dropped without a
        // message.
        if (!FPromptStringUntitled(szPrompt, sz) || FBlankSz(sz) || sz[0] == ' ' || sz[0] == '\t')
            return;
        int i = IInsertSorted(stl, sz, 0);
        if (i >= 0) {
            Refill(prs, i);
            Changed(pdesc, prs);
        }
        return;
    }
    case txkDelete:
        DeleteChosen(pdesc, prs);
        return;
    case txkProperties:
        Rename(pdesc, prs);
        return;
    case txkAll:
    case txkNone:
        // In check-box mode the values change, and All gives 1 even with three states. Otherwise
        // the values are left alone and the selection is replaced, by an empty Plex for None.
        if (FCheckMode(pdesc)) {
            for (int i = 0; i < stl->count; ++i)
                PstleAt(stl, i)->val = key == txkAll ? 1 : 0;
            Refill(prs, -1);
        } else {
            Plex* ppl = HplNew(sizeof(int32_t), key == txkAll ? stl->count : 0, false);
            for (int32_t i = 0; ppl && key == txkAll && i < stl->count; ++i)
                FAppendToPl(ppl, &i);
            if (ppl)
                LbSetSelection(HwndList(prs), ppl);
        }
        Changed(pdesc, prs);
        return;
    case txkMoveUp:
    case txkMoveDown: {
        int row = LbCurSel(HwndList(prs));
        // The current row moves, not the chosen set, and stays selected at its new place. Having
        // no current row beeps just as running off either end does.
        int other = key == txkMoveUp ? row - 1 : row + 1;
        if (row < 0 || other < 0 || other >= stl->count) {
            BeepError();
            return;
        }
        SwapStlEntries(stl, row, other);
        Refill(prs, other);
        Changed(pdesc, prs);
        return;
    }
    case txkCustom:
        // The item table marks this button difEnds, so a press would end the dialog unless it is
        // kept open here.
        if (!(pdesc->flags & txlCustomEnds))
            DlgKeepOpen(prs);
        return;
    case txkHelp:
        // The caller's topic stands in for the dialog's own help.
        DlgMarkHelpShown(prs);
        return;
    case txkList:
        TextListUpdateButtons(pdesc, prs);
        return;
    }
}

// The engine presses the default button after a double click unless another item is named: OK
// ends the dialog, the properties role renames, and the list itself (a button update) stands for
// doing nothing more.
void OnDoubleClick(TextListDesc* pdesc, DlgRunState* prs)
{
    // A double click means OK just where Cancel or Close also shows. Returning without naming an
    // item leaves the default press in place.
    if ((pdesc->flags & txlDoubleClickOk) && (pdesc->flags & (txlCancel | txlProgress)))
        return;
    if (pdesc->flags & (txlProperties | txlEdit)) {
        DlgPressItem(prs, txkProperties);
        return;
    }
    DlgPressItem(prs, txkList);
    if (FCheckMode(pdesc)) {
        int row = LbCurSel(HwndList(prs));
        if (row < 0 || row >= pdesc->stl->count)
            return;
        Stle* pstle = PstleAt(pdesc->stl, row);
        // Two states go 0, 1, 0; three go 0, 1, 2, 0. Both 1 and 2 count as chosen in
        // HplTextListChosen.
        int cStates = (pdesc->flags & txlTriState) ? 3 : 2;
        pstle->val = (pstle->val + 1) % cStates;
        ::InvalidateRect(HwndList(prs), nullptr, FALSE);
        Changed(pdesc, prs);
    }
}

int32_t TextListProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    // Binds the descriptor while this dialog is still the innermost run. Later events then find
    // the right one even after a callback has started another Text List on top.
    if (msg == dlgmInit && !DlgGetUser(prs) && !descsRunning.empty())
        DlgSetUser(prs, descsRunning.back());
    TextListDesc* pdesc = PdescOf(prs);
    if (!pdesc)
        return 0;
    int32_t result = 0;
    // A non-zero answer replaces the handling below entirely, even for dlgmInit, where SetUp would
    // then not run.
    if (pdesc->pfn && msg != dlgmWindowMessage && pdesc->pfn(pdesc, prs, msg, key, p1, p2, &result))
        return result;
    switch (msg) {
    case dlgmInit:
        if (pdesc->himl)
            LbSetImageList(HwndList(prs), pdesc->himl);
        SetUp(pdesc, prs);
        return 0;
    case dlgmRowIcon:
        return key == txkList && pdesc->himl && pdesc->pfnRowImage && p2 >= 0 && p2 < pdesc->stl->count
                   ? pdesc->pfnRowImage((int32_t)p2)
                   : -1;
    case dlgmSize:
        Layout(prs);
        return 0;
    case dlgmCommand:
        OnCommand(pdesc, prs, key);
        return 0;
    case dlgmRowCount:
        return key == txkList ? pdesc->stl->count : 0;
    case dlgmRowText: {
        // The buffer takes a counted string, a length byte and then the text, so st[0] + 1 bytes
        // are copied: 4 for "abc". A row out of range leaves length 0.
        auto st = (unsigned char*)p1;
        st[0] = 0;
        if (key == txkList && p2 >= 0 && p2 < pdesc->stl->count)
            memcpy(st, PstleAt(pdesc->stl, (int)p2)->st, PstleAt(pdesc->stl, (int)p2)->st[0] + 1);
        return 0;
    }
    case lbrColumnTitle: {
        // The notification carries the buffer in w[0] and the column id in w[1]. SetUpColumns
        // makes the ids equal to the indexes, so an id also picks the title.
        auto pn = (LbNotify*)p1;
        char* sz = pn ? (char*)pn->w[0] : nullptr;
        if (!sz)
            return 0;
        sz[0] = 0;
        if (pdesc->stlColumnTitles)
            GetStlSz(pdesc->stlColumnTitles, (int)pn->w[1], sz);
        return (int32_t)strlen(sz);
    }
    case 70:   // a row's check state
        return p2 >= 0 && p2 < pdesc->stl->count ? PstleAt(pdesc->stl, (int)p2)->val : 0;
    case 71: {  // a click set it
        auto pn = (LbNotify*)p1;
        if (pn && p2 >= 0 && p2 < pdesc->stl->count) {
            PstleAt(pdesc->stl, (int)p2)->val = (int32_t)pn->w[0];
            Changed(pdesc, prs);
        }
        return 0;
    }
    case dlgmDoubleClick:
        if (key == txkList)
            OnDoubleClick(pdesc, prs);
        return 0;
    case dlgmClose: {
        // The choice is read while the list still exists.
        int row = ITextListFirstChosen(pdesc, prs);
        pdesc->selection = row;
        return 0;
    }
    }
    return 0;
}

} // namespace

// Overwrites the whole descriptor without freeing a list it already holds, so call it before
// setting stl.
void TextListInit(TextListDesc* pdesc)
{
    *pdesc = TextListDesc{};
    // 0x560 is 0x400 + 0x100 + 0x40 + 0x20: txlCancel, txlHelp, txlDelete and txlAdd.
    pdesc->flags = 0x560;
    pdesc->selection = -1;
}

// The caller frees the result, as ITextListFirstChosen does. In check-box mode the rows come out
// in ascending order, and a failed append gives null rather than a short answer that would look
// complete.
Plex* HplTextListChosen(TextListDesc* pdesc, DlgRunState* prs)
{
    if (!FCheckMode(pdesc))
        return HplexLbSelection(HwndList(prs));
    Plex* ppl = HplNew(sizeof(int32_t), 4, false);
    for (int32_t i = 0; ppl && i < pdesc->stl->count; ++i)
        if (PstleAt(pdesc->stl, i)->val > 0 && !FAppendToPl(ppl, &i)) {
            FreeHpl(ppl);
            return nullptr;
        }
    return ppl;
}

int ITextListFirstChosen(TextListDesc* pdesc, DlgRunState* prs)
{
    Plex* ppl = HplTextListChosen(pdesc, prs);
    int row = ppl && ppl->count > 0 ? *(int32_t*)PInPl(ppl, 0) : -1;
    FreeHpl(ppl);
    return row;
}

bool FTextListHasChoice(TextListDesc* pdesc, DlgRunState* prs) { return ITextListFirstChosen(pdesc, prs) >= 0; }

namespace {
// Shown in its own right (the dialog itself may not be visible yet).
bool FItemShown(DlgRunState* prs, int key)
{
    HWND h = HwndDlgItem(prs, key);
    return h && (::GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE);
}
} // namespace

void TextListUpdateButtons(TextListDesc* pdesc, DlgRunState* prs)
{
    int first = ITextListFirstChosen(pdesc, prs);
    bool fChoice = first >= 0;
    int row = LbCurSel(HwndList(prs));
    if (row < 0)
        row = first;
    // Hidden buttons are passed over, since enabling one would bring back the access key that
    // ShowItem took away.
    for (int key : {txkDelete, txkProperties, txkExport})
        if (FItemShown(prs, key))
            DlgEnableItem(prs, key, fChoice);
    // SetUp shows or hides the pair together, so Move Up speaks for both. In a list of three,
    // chosen row 0 enables just Move Down and row 2 just Move Up.
    if (FItemShown(prs, txkMoveUp)) {
        DlgEnableItem(prs, txkMoveUp, fChoice && row > 0);
        DlgEnableItem(prs, txkMoveDown, fChoice && row >= 0 && row + 1 < pdesc->stl->count);
    }
    // The callback's answer is ignored. It must not call TextListUpdateButtons unguarded on this
    // event, or the two would call each other without end.
    int32_t result = 0;
    if (pdesc->pfn)
        pdesc->pfn(pdesc, prs, dlgmCommand, txkButtonsUpdated, 0, 0, &result);
}

void TextListSetList(TextListDesc* pdesc, DlgRunState* prs, Stl* stl)
{
    // Handing in the list already held must not free it.
    if (pdesc->stl != stl)
        FreeHstl(pdesc->stl);
    pdesc->stl = stl;
    if (prs)
        Refill(prs, pdesc->selection < (stl ? stl->count : 0) ? pdesc->selection : -1);
}

void TextListRefill(DlgRunState* prs, int row)
{
    if (prs)
        Refill(prs, row);
}

int FTextListEdit(TextListDesc* pdesc)
{
    if (!pdesc || !pdesc->stl)
        return 0;
    Stl* stlCopy = nullptr;
    // Progress mode makes no copy, so edits stay after Close. Otherwise a failed copy stops the
    // run before the dialog shows, since Cancel could not be honoured.
    if (!(pdesc->flags & txlProgress) && !(stlCopy = HstlCopy(pdesc->stl)))
        return 0;
    pdesc->flags &= ~txlModified;
    DlgTable dt = {0, 0, 20, 88, "Text List", TextListProc, dlgfRowFirst | dlgfSizing, pdesc->posKey, rgitTextList};
    int selectionBefore = pdesc->selection;
    // Pushed before DlgRun because dlgmInit, which reads it, arrives during that call. The pop
    // uncovers an outer run's descriptor again.
    descsRunning.push_back(pdesc);
    int key = DlgRun(&dt, 0, nullptr);
    descsRunning.pop_back();
    pdesc->keyEnd = key;
    if (key == dlgKeyCancel) {
        // dlgmClose stores the selection however the run ends, so it is undone here, even when
        // there is no copy of the list to restore.
        pdesc->selection = selectionBefore;
        if (stlCopy)
            StlMoveFrom(pdesc->stl, stlCopy);
        return 0;
    }
    FreeHstl(stlCopy);
    return 1;
}
