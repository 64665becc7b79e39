// cmdsmw.cpp: the symbol window commands and the "Symbol Window Options" dialog.
#include "search/cmdsmw.h"
#include "commands/cmd.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/doclines.h"
#include "search/smw.h"
#include "shell/config.h"
#include "shell/main.h"
#include "toolbox/shellsvc.h"
#include "symbols/cmdtag.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgcom.h"
#include "toolbox/draw.h"
#include "toolbox/font.h"
#include "toolbox/sound.h"
#include "toolbox/util.h"
#include <windows.h>
#include <algorithm>

namespace {

// SortCmd subtracts cmdSortName from the three direct sort commands to get modes 0, 1 and 2, so
// their ids must stay consecutive and in this order.
constexpr int cmdSortSymbolWindow = 290, cmdSymbolWindow = 291, cmdSortName = 316, cmdSortLine = 317,
              cmdSortType = 318, cmdActivate = 329, cmdSelectSymbol = 363, cmdCutSymbol = 364,
              cmdCopySymbol = 365, cmdPasteSymbol = 366, cmdDuplicateSymbol = 367, cmdOptions = 445;
// The editor's own commands, which RowCmd runs once it has turned the chosen rows into a text
// selection.
constexpr int cmdCut = 90, cmdCopy = 91, cmdPaste = 92, cmdDuplicate = 248;

// *ppsw is set even when the result is null, and is itself null without a current window.
SymbolPane* PpaneCurrent(Sw** ppsw)
{
    Sw* psw = PswCurrent();
    *ppsw = psw;
    return psw ? psw->psympane : nullptr;
}

// The pane re-tracks the caret at once, not after the usual pause.
void Retrack(Sw* psw)
{
    psw->tickSymSync = 0;
    if (psw->psympane)
        SmwTrackCaret(psw->psympane, psw->sel.lnFirst, psw->sel.ichFirst);
}

// The selected rows of the current pane: 0 with them, 1 when they cannot be read, -1 (do
// nothing, 0) without a pane.
int ReadSelection(Sw** ppsw, std::vector<int>* prows, int* pfirst, int* plast, bool* pfRun)
{
    SymbolPane* ppane = PpaneCurrent(ppsw);
    if (!ppane)
        return -1;
    if (!TwSelection(ppane->ptw, prows, pfirst, plast, pfRun))
        return 1;
    return 0;
}

// Selects the source text behind the rows, so that an ordinary edit command can act on it. Rows
// with a gap between them are refused, because one text selection would also take in the symbols
// between them.
bool FSelectRun(Sw* psw, const std::vector<int>& rows, int first, int last, bool fRun)
{
    if (!fRun || rows.empty())
        return false;
    return SmwSelectRows(psw, first, last) != 0;
}

int Fail()
{
    BeepError();
    return 1;
}

// Each row command becomes a text selection followed by the editor command of the same kind.
// Having no pane counts as done (0), while a failed selection or a refused edit command beeps and
// gives 1.
int RowCmd(int icmd)
{
    Sw* psw;
    std::vector<int> rows;
    int first, last;
    bool fRun;
    int r = ReadSelection(&psw, &rows, &first, &last, &fRun);
    if (r < 0)
        return 0;
    if (r > 0)
        return 1;
    switch (icmd) {
    case cmdSelectSymbol: return FSelectRun(psw, rows, first, last, fRun) ? 0 : Fail();
    case cmdCutSymbol:
        if (!FSelectRun(psw, rows, first, last, fRun) || !RunCmd(cmdCut, cmdsrcMenu))
            return Fail();
        return 0;
    case cmdCopySymbol: {
        // Copying must not move the user's selection, so it is put back whether or not the copy
        // worked.
        Sel selKept = psw->sel;
        bool fOk = FSelectRun(psw, rows, first, last, fRun) && RunCmd(cmdCopy, cmdsrcMenu);
        SwSetSelFromSel(psw, &selKept);
        return fOk ? 0 : Fail();
    }
    case cmdPasteSymbol: {
        // Rows that are not one run: the first selected row alone.
        if (!fRun && !rows.empty())
            first = last = rows[0];
        // The rows are selected only to learn where the first one starts. The selection is then
        // collapsed to that line's start, so that the paste goes in above the symbol and doesn't
        // replace it.
        if (rows.empty() || !SmwSelectRows(psw, first, last))
            return Fail();
        int32_t lnAt = psw->sel.lnFirst;
        SwSetSel(psw, lnAt, 0, lnAt, 0);
        if (!RunCmd(cmdPaste, cmdsrcMenu))
            return Fail();
        // A definition copied from the end of a file has no line end of its own: the symbol it
        // went above keeps its own line.
        Sel sel = psw->sel;
        if (sel.lnLast > lnAt && sel.ichLim > 0 && FDocSplitLine(psw->pdoc, sel.lnLast, sel.ichLim, false))
            SwSetSel(psw, sel.lnLast + 1, 0, sel.lnLast + 1, 0);
        return 0;
    }
    case cmdDuplicateSymbol:
        if (!FSelectRun(psw, rows, first, last, fRun) || !RunCmd(cmdDuplicate, cmdsrcMenu))
            return Fail();
        return 0;
    }
    return 2;
}

int SortCmd(int icmd)
{
    Sw* psw;
    SymbolPane* ppane = PpaneCurrent(&psw);
    if (!ppane)
        return 0;
    // The cycling command steps through four modes, 3 wrapping to 0. The direct commands reach
    // only the first three: 318 - 316 gives mode 2.
    int mode = icmd == cmdSortSymbolWindow ? (SmwSortMode(ppane) + 1) % 4 : icmd - cmdSortName;
    SmwSetSortMode(ppane, mode);
    // Sorting moves the rows, so the caret's symbol has to be found again.
    Retrack(psw);
    return 0;
}

// Brings the document's window forward, makes sure it has a pane and gives that pane the focus. An
// existing pane is pointed out by a zoom from the main frame to its box; a missing one is created
// and filled first.
int ActivateCmd()
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 2;
    // The document may be shown in another window than the current one, and the pane wanted is
    // that window's. On null the current window is kept.
    if (Sw* pswShown = SwShowDoc(psw->pdoc, -1))
        psw = pswShown;
    if (psw->psympane) {
        RECT rcFrom, rcTo;
        HWND hwndBox = HwndSmwBox(psw->psympane);
        if (hwndMainFrame && hwndBox && ::GetWindowRect(hwndMainFrame, &rcFrom) && ::GetWindowRect(hwndBox, &rcTo))
            ZoomSteps(&rcFrom, &rcTo, 0, nullptr);
    } else {
        if (!FSwShowSymbolPane(psw, nullptr, 0))
            return 1;
        psw->psympane->fOpenedByCmd = true;
        SmwRebuild(psw->psympane, true);
    }
    if (HWND hwndBox = HwndSmwBox(psw->psympane))
        ::SetFocus(hwndBox);
    return 0;
}

// ---- "Symbol Window Options" ----

enum : int {
    // Three ranges: 10 to 12 are the font and color buttons, 20 to 25 the check boxes that rgcheck
    // lists, 30 and 31 the two action buttons.
    keyFont = 10, keyTextColor, keyBackColor, keyClasses = 20, keyStructs, keyEnums, keyLocals, keyChanges,
    keyLong, keyApply = 30, keyTypes,
};

struct OptionsRun {
    SymbolPaneOptions kept;   // for Cancel
    bool fChanged;
};
// The way for OptionsProc to reach the running dialog's state, which lives on the stack of
// SymbolWindowOptionsDlg. Null while no dialog runs, so it has to be tested before use.
OptionsRun* prunOptions;

struct CheckBit {
    int key;
    uint32_t bit;   // a flags-word bit, or 0 for the two option words
};
// Kept in the order of the check boxes in rgitOptions, because the dialog's starting values are
// filled in by index from this table.
const CheckBit rgcheck[] = {
    {keyClasses, fTgvExpandClasses}, {keyStructs, fTgvExpandStructs}, {keyEnums, fTgvExpandEnums},
    {keyLocals, fTgvExpandLocals},   {keyChanges, 0},                 {keyLong, 0},
};

bool FCheckValue(int key)
{
    const SymbolPaneOptions& o = SymPaneOpts();
    if (key == keyChanges)
        return o.ShowChanges != 0;
    if (key == keyLong)
        return o.ShowLongFunctions != 0;
    for (const CheckBit& c : rgcheck)
        if (c.key == key)
            return (o.grfSort & c.bit) != 0;
    return false;
}

// Writes straight into the live options, not into a copy, which is why Cancel needs the snapshot
// in OptionsRun.
void StoreCheck(int key, bool f)
{
    SymbolPaneOptions& o = SymPaneOpts();
    if (key == keyChanges)
        o.ShowChanges = f;
    else if (key == keyLong)
        o.ShowLongFunctions = f;
    else
        for (const CheckBit& c : rgcheck)
            if (c.key == key)
                o.grfSort = f ? o.grfSort | c.bit : o.grfSort & ~c.bit;
}

void ApplyAndRebuild()
{
    BeginWaitCursor();
    ApplySymbolPaneOptions();
    TwRefreshAll(pdocCurrent, false);
    TwApplyColors();
    EndWaitCursor();
}

// Local definitions are kept as a flag in grfSort, not in the type set. The filter dialog
// therefore works on a copy with a pseudo type added or removed to match the flag, and the answer
// is turned back into the flag afterwards.
void SymbolTypesStep(DlgRunState* prs)
{
    SymbolPaneOptions& o = SymPaneOpts();
    Ttm ttm = o.ttm;
    if (o.grfSort & fTgvExpandLocals)
        TtmAdd(&ttm, ttLocalsPseudo);
    else
        TtmRemove(&ttm, ttLocalsPseudo);
    // Any result but 0 leaves the options untouched, since only the copy was edited.
    if (TtmFilterDlg(&ttm) != 0)
        return;
    bool fLocals = FTtInTtm(ttm, ttLocalsPseudo);
    bool fEnums = FTtInTtm(ttm, ttEnumConstant);
    // The pseudo type must not reach the stored set. Enum constants are different: they stay in
    // the set and are mirrored in their flag as well.
    TtmRemove(&ttm, ttLocalsPseudo);
    o.ttm = ttm;
    o.grfSort = fLocals ? o.grfSort | fTgvExpandLocals : o.grfSort & ~fTgvExpandLocals;
    o.grfSort = fEnums ? o.grfSort | fTgvExpandEnums : o.grfSort & ~fTgvExpandEnums;
    // Two check boxes show the same flags as the filter dialog, so they are brought into line with
    // its answer.
    if (prs) {
        DlgSetItemValue(prs, keyLocals, fLocals);
        DlgSetItemValue(prs, keyEnums, fEnums);
    }
    prunOptions->fChanged = true;
    SetConfigDirty();
}

int32_t OptionsProc(DlgRunState* prs, int msg, int key, intptr_t, intptr_t)
{
    if (msg == dlgmInit) {
        for (const CheckBit& c : rgcheck)
            DlgSetItemValue(prs, c.key, FCheckValue(c.key));
        return 0;
    }
    // The steps below write to prunOptions without testing it again, SymbolTypesStep included.
    if (msg != dlgmCommand || !prunOptions)
        return 0;
    SymbolPaneOptions& o = SymPaneOpts();
    switch (key) {
    case keyFont: {
        // The chooser edits a copy, so giving it up changes nothing. A new font or color is shown
        // at once and doesn't set fChanged, which stands for changes that need the outlines
        // rebuilt.
        FontDesc desc = o.Font;
        if (FChooseFontDesc("Symbol Window Font", 0, &desc)) {
            o.Font = desc;
            TwSetFont(&desc);
            SetConfigDirty();
        }
        return 1;
    }
    case keyTextColor:
    case keyBackColor: {
        COLORREF* pcr = key == keyTextColor ? &o.TextColor : &o.BackColor;
        COLORREF cr = *pcr;
        if (FChooseColor(&cr)) {
            *pcr = cr;
            TwSetColors(o.TextColor, o.BackColor);
            SetConfigDirty();
        }
        return 1;
    }
    case keyApply:
        ApplyAndRebuild();
        // The panes now match the options, so OK needn't rebuild them again. The snapshot stays as
        // it was, and Cancel still returns to the options from before the dialog.
        prunOptions->fChanged = false;
        return 1;
    case keyTypes: SymbolTypesStep(prs); return 1;
    }
    // A check box changes the option at once, but the panes follow only on Apply Now or OK.
    for (const CheckBit& c : rgcheck)
        if (c.key == key) {
            StoreCheck(key, DlgGetItemValue(prs, key) != 0);
            prunOptions->fChanged = true;
            SetConfigDirty();
        }
    return 0;
}

// Only OK and Cancel carry difEnds; the other buttons leave the dialog open.
const DlgItem rgitOptions[] = {
    {1, 46, 1, 14, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {3, 46, 1, 14, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {5, 46, 1, 14, "Font...", ditButton, 0, keyFont, 0, 0},
    {7, 46, 1, 14, "Text Color...", ditButton, 0, keyTextColor, 0, 0},
    {9, 46, 1, 14, "Back Color...", ditButton, 0, keyBackColor, 0, 0},
    {11, 46, 1, 14, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {1, 2, 8, 42, "Outline Display", ditGroupBox, 0, 0, 0, 0},
    {2, 4, 1, 38, "Show class members", ditCheck, 0, keyClasses, 0, 0},
    {3, 4, 1, 38, "Show structure members", ditCheck, 0, keyStructs, 0, 0},
    {4, 4, 1, 38, "Show enum constants", ditCheck, 0, keyEnums, 0, 0},
    {5, 4, 1, 38, "Show local definitions", ditCheck, 0, keyLocals, 0, 0},
    {6, 4, 1, 38, "Highlight edited symbols", ditCheck, 0, keyChanges, 0, 0},
    {7, 4, 1, 38, "Show long functions in bold", ditCheck, 0, keyLong, 0, 0},
    {10, 2, 1, 16, "Apply Now", ditButton, 0, keyApply, 0, 0},
    {10, 20, 1, 18, "Symbol Types...", ditButton, 0, keyTypes, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

}  // namespace

// Must name the same commands that SymbolWindowCmd handles; a new one belongs in both.
bool FSymbolWindowCmd(int icmd)
{
    switch (icmd) {
    case cmdSortSymbolWindow: case cmdSymbolWindow: case cmdSortName: case cmdSortLine: case cmdSortType:
    case cmdActivate: case cmdSelectSymbol: case cmdCutSymbol: case cmdCopySymbol: case cmdPasteSymbol:
    case cmdDuplicateSymbol: case cmdOptions:
        return true;
    }
    return false;
}

int SymbolWindowCmd(int icmd)
{
    switch (icmd) {
    case cmdSymbolWindow: {
        Sw* psw = PswCurrent();
        if (!psw)
            return 2;
        // Marks the pane's state as the user's own choice, so that SwSymbolPanesFollowDocTypes
        // leaves this window alone from now on.
        psw->grf |= fSwSymbolWindow;
        return SwToggleSymbolWindow(psw) ? 0 : 2;
    }
    case cmdActivate: return ActivateCmd();
    case cmdOptions: return SymbolWindowOptionsDlg();
    case cmdSortSymbolWindow: case cmdSortName: case cmdSortLine: case cmdSortType: return SortCmd(icmd);
    }
    // What is left is taken for a row command; RowCmd answers 2 for one it doesn't know.
    return RowCmd(icmd);
}

// Gives 1 when the pane was hidden or shown, 0 without a window or when it could not be created. A
// new pane starts from the stored options and width and is filled at once.
int SwToggleSymbolWindow(Sw* psw)
{
    if (!psw)
        return 0;
    if (psw->psympane) {
        SwHideSymbolPane(psw);
        return 1;
    }
    const SymbolPaneOptions& o = SymPaneOpts();
    SymPaneSettings set;
    set.grfSort = o.grfSort;
    memcpy(set.rgwTypes, o.ttm.rgw, sizeof set.rgwTypes);
    if (!FSwShowSymbolPane(psw, &set, o.Width))
        return 0;
    SmwRebuild(psw->psympane, true);
    return 1;
}

void SwSymbolPanesFollowDocTypes()
{
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext) {
        if (!psw->hwnd || !(psw->grf & fSwMdi) || (psw->grf & fSwSymbolWindow))
            continue;
        // Toggles only on a mismatch, so a repeated call changes nothing once the panes agree with
        // their documents.
        if (FDocWantsSymbolPane(psw->pdoc) != (psw->psympane != nullptr))
            SwToggleSymbolWindow(psw);
    }
}

int SmwSelectRows(Sw* psw, int rowFirst, int rowLast)
{
    if (!psw || !psw->psympane || rowFirst < 0 || rowLast < 0 || !TwValid(psw->psympane->ptw))
        return 0;
    const Tgv* ptgv = &psw->psympane->ptw->tgv;
    const Tgle* peFirst = PtgleOfRow(ptgv, rowFirst);
    const Tgle* peLast = PtgleOfRow(ptgv, rowLast);
    if (!peFirst || !peLast)
        return 0;
    int32_t lnFirst = peFirst->lnFirst;
    int32_t lnLast = std::max(peFirst->lnLast, peLast->lnLast);
    for (int row = rowFirst; row <= rowLast; ++row)
        if (const Tgle* pe = PtgleOfRow(ptgv, row))
            lnLast = std::max(lnLast, pe->lnLast);
    // Whole lines: the line end of the last goes with the definition.
    if (lnLast + 1 < psw->pdoc->cln)
        return SwSetSel(psw, lnFirst, 0, lnLast + 1, 0) ? 1 : 0;
    // The last definition reaches the document's end, so there is no next line whose start could
    // close the selection.
    return SwSetSel(psw, lnFirst, 0, psw->pdoc->cln - 1, 4096) ? 1 : 0;
}

// Expects ascending rows. {4, 5, 6} gives true with 4 and 6; {4, 6} gives false with both ends at
// 4, the part before the gap. An empty list gives false and -1 for both.
bool FRowsContiguous(const std::vector<int>& rows, int* pfirst, int* plast)
{
    *pfirst = *plast = -1;
    if (rows.empty())
        return false;
    *pfirst = *plast = rows[0];
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i] != rows[i - 1] + 1)
            return false;
        *plast = rows[i];
    }
    return true;
}

int SymbolWindowOptionsDlg()
{
    OptionsRun run = {SymPaneOpts(), false};
    // Saved and put back after the run, so that a nested run would not lose the outer one's state.
    OptionsRun* prunBefore = prunOptions;
    prunOptions = &run;
    static const DlgTable dt = {0, 0, 13, 62, "Symbol Window Options", OptionsProc, dlgfRowFirst, 0, rgitOptions};
    intptr_t values[16] = {};
    for (size_t i = 0; i < std::size(rgcheck); ++i)
        values[i] = FCheckValue(rgcheck[i].key);
    int key = DlgRun(&dt, 0, values);
    prunOptions = prunBefore;
    if (key == dlgKeyOk) {
        if (run.fChanged) {
            ApplySymbolPaneOptions();
            TwRefreshAll(pdocCurrent, false);
        }
        TwApplyColors();
        return 0;
    }
    // Puts back everything changed since the dialog opened, including what Apply Now had already
    // put into effect.
    SymPaneOpts() = run.kept;
    ApplySymbolPaneOptions();
    TwApplyColors();
    return 2;
}
