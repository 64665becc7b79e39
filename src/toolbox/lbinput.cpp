// lbinput.cpp: what the list control does with keys and the mouse: the selection step, keyboard
// actions and their translation, the press loop, the wheel, outline expansion, check boxes,
// type-ahead and the list's side of a drag over it.
#include "toolbox/lbstate.h"
#include "toolbox/strings.h"
#include "toolbox/drag.h"
#include "toolbox/draw.h"
#include "toolbox/screen.h"
#include "toolbox/sound.h"
#include "toolbox/toolbox.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Type-ahead memory: the list of the last key, when the search began and its first character.
HWND hwndTypeAhead;
DWORD tTypeAhead;
char chTypeAhead;
// Null means the system tick. SetLbTypeAheadClockForTest swaps in another clock, and TypeAhead
// reads time through TypeAheadNow alone.
DWORD (*pfnTypeAheadClock)();
DWORD TypeAheadNow() { return pfnTypeAheadClock ? pfnTypeAheadClock() : ::GetTickCount(); }

const UINT_PTR idTimerPress = 1;
const int msTypeAhead = 500;

int32_t Item(const LbState* pls, int row) { return LbItemOfRow(pls, row); }

// Slot numbers in this file run 10 above the index CmdOfToolboxEntry takes, so slot 21 asks for
// entry 11.
int CmdSlot(int slot) { return CmdOfToolboxEntry(slot - 10); }
// Command 0 matches no slot, so an entry that yields 0 is not taken for a command.
bool FIsCmd(int cmd, int slot) { return cmd != 0 && cmd == CmdSlot(slot); }

// Lowest and highest row of the selection; false when none is shown.
bool FSelectionBlock(const LbState* pls, int* plo, int* phi)
{
    // The result is just the outer bounds: selected rows 2, 5 and 9 give 2 and 9. Items without a
    // row are skipped. On false the outputs are INT32_MAX and -1, so callers test the return value
    // before using them.
    int lo = INT32_MAX, hi = -1;
    for (int i = 0; i < pls->pplSel->count; ++i) {
        int row = LbRowOfItem(pls, *(int32_t*)PInPl(pls->pplSel, i));
        if (row >= 0)
            lo = std::min(lo, row), hi = std::max(hi, row);
    }
    *plo = lo, *phi = hi;
    return hi >= 0;
}

void RedrawItemRow(LbState* pls, int item)
{
    int row = LbRowOfItem(pls, item);
    if (row >= 0)
        LbRedrawRows(pls->hwnd, row, 1);
}

// Zero outside outline mode (w[8]). With glyphs 16 wide and a scaled gap of 4, level 2 is indented
// by 40.
int IndentOf(LbState* pls, int item)
{
    return pls->options.w[8] ? LbLevel(pls, item) * (pls->dxGlyphs + ScaleToDpi(4)) : 0;
}

// Where a client point lies on its row: the check box and the expander glyph.
bool FPointInCheck(LbState* pls, int item, int x)
{
    if (!pls->options.w[13])
        return false;
    // xCheck and dxCheck are read after this call, so the hit test works on computed positions.
    LbComputePositions(pls);
    RECT rc;
    LbGetRowsRect(pls, &rc);
    int x0 = rc.left - pls->xScroll + pls->xCheck + IndentOf(pls, item);
    return x >= x0 && x < x0 + pls->dxCheck;
}

bool FPointInGlyph(LbState* pls, int item, int x)
{
    if (!pls->options.w[8] || pls->dxGlyphs <= 0)
        return false;
    RECT rc;
    LbGetRowsRect(pls, &rc);
    // The glyph sits at the very start of the indented row. The right edge is exclusive, as in
    // FPointInCheck.
    int x0 = rc.left - pls->xScroll + IndentOf(pls, item);
    return x >= x0 && x < x0 + pls->dxGlyphs;
}

int RowAtY(const LbState* pls, int y)
{
    RECT rc;
    LbGetRowsRect(pls, &rc);
    // The height test also guards the division below. With topRow 10 and rows 20 high, a point 45
    // below rc.top gives row 12; a point above the rows or past the last row gives -1.
    if (pls->dyRow <= 0 || y < rc.top)
        return -1;
    int row = pls->topRow + (y - rc.top) / pls->dyRow;
    return row < pls->cRows ? row : -1;
}

// The owner keeps the check state: this asks for it, works out the next one and sends it back.
// Either send may destroy the list, so fDestroyed is tested after both.
void ToggleOneCheck(LbState* pls, int item)
{
    LbNotify n = {};
    n.item = item;
    int state = LbSend(pls, lbrGetCheck, &n);
    if (pls->fDestroyed)
        return;
    // With w[15] the state cycles 0, 1, 2 and back to 0, after clamping odd replies into that
    // range. Without it, 0 becomes 1 and everything else becomes 0.
    int next = pls->options.w[15] ? (std::clamp(state, 0, 2) + 1) % 3 : state == 0 ? 1 : 0;
    n = LbNotify{};
    n.item = item;
    n.w[0] = next;
    LbSend(pls, lbrSetCheck, &n);
    if (!pls->fDestroyed)
        RedrawItemRow(pls, item);
}

// A selected item toggles the whole selection, each item by its own state.
void ToggleCheck(LbState* pls, int item)
{
    if (item < 0)
        return;
    if (!FLbItemSelected(pls, item)) {
        ToggleOneCheck(pls, item);
        return;
    }
    // The loop walks a copy because the owner is called for every item, and a selection changed
    // during such a call would shift the entries under the index.
    Plex* ppl = HplCopy(pls->pplSel, cbPlexHeader);
    if (!ppl)
        return;
    for (int i = 0; i < ppl->count && !pls->fDestroyed; ++i)
        ToggleOneCheck(pls, *(int32_t*)PInPl(ppl, i));
    FreeHpl(ppl);
}

// Moves the rows below row by cDelta rows (down when positive) and repaints the item's row.
void ShiftRowsBelow(LbState* pls, int row, int cDelta)
{
    // Callers adjust the counts first, so the layout is worked out with the new number of rows.
    LbLayout(pls);
    if (pls->fDestroyed)
        return;
    RECT rc;
    LbGetRowsRect(pls, &rc);
    int below = row + 1 - pls->topRow;
    // Moving pixels by an odd number of rows would put an even row's picture in an odd row's
    // place, so lists with w[22] or several columns repaint in full then. A shift of 2 still
    // scrolls, a shift of 3 does not.
    bool fBandedOdd = (pls->options.w[22] || pls->cColumns > 1) && (cDelta & 1);
    if (below >= 0 && below < pls->pageRows && !fBandedOdd && ::IsWindowVisible(pls->hwnd)) {
        RECT rcMove = {rc.left, rc.top + below * pls->dyRow, rc.right, rc.bottom};
        // The focus rectangle comes off before the scroll, or its pixels would travel with the
        // moved rows. It is shown again at the end if the list has the focus.
        LbShowFocusRect(pls, false);
        ::ScrollWindowEx(pls->hwnd, 0, cDelta * pls->dyRow, &rcMove, &rcMove, nullptr, nullptr, SW_INVALIDATE);
        LbRedrawRows(pls->hwnd, row, 1);
    } else
        ::InvalidateRect(pls->hwnd, &rc, FALSE);
    ::UpdateWindow(pls->hwnd);
    LbShowFocusRect(pls, ::GetFocus() == pls->hwnd);
}

void AdjustCounts(LbState* pls, int cDelta)
{
    // This must be read before cItems changes, because it compares endItem with the old count.
    bool fFull = pls->firstItem == 0 && pls->endItem == pls->cItems;
    // An owner's count past what rows can number is taken as that many.
    pls->cItems = (int)std::clamp<int64_t>((int64_t)pls->cItems + cDelta, 0, 0x3FFFFFFF);
    // A list showing everything keeps doing so: 100 of 100 items plus 5 gives an end of 105. A
    // partial range keeps its end unless the shrunken count falls below it.
    if (fFull || pls->endItem > pls->cItems)
        pls->endItem = std::max(pls->firstItem, fFull ? pls->cItems : std::min(pls->endItem, pls->cItems));
    // With a filter on, cRows does not follow from the item range, so it is left as it is.
    if (!pls->fFilter)
        pls->cRows = pls->endItem - pls->firstItem;
}

// The owner does the expanding and replies with the number of items added. A reply of 0 or less
// means nothing changed, and the list then leaves its counts and its picture alone.
void ExpandItem(LbState* pls, int item, bool fAll)
{
    LbNotify n = {};
    n.item = item;
    int c = LbSend(pls, fAll ? lbrExpandAll : lbrExpand, &n);
    if (pls->fDestroyed || c <= 0)
        return;
    AdjustCounts(pls, c);
    ShiftRowsBelow(pls, LbRowOfItem(pls, item), c);
    // A successful expansion takes the focus if the list does not have it, also when it was asked
    // for through LbExpand.
    if (!pls->fDestroyed && ::GetFocus() != pls->hwnd)
        ::SetFocus(pls->hwnd);
}

void CollapseItem(LbState* pls, int item)
{
    LbNotify n = {};
    n.item = item;
    int c = LbSend(pls, lbrCollapse, &n);
    if (pls->fDestroyed || c <= 0)
        return;
    // The count shrinks before the trim below, which compares with the new value: 100 items less
    // 10 leaves 90, so a selected item 95 goes. The trim runs backwards because deleting an entry
    // moves the later ones down.
    AdjustCounts(pls, -c);
    // Selected items now past the end go.
    for (int i = pls->pplSel->count - 1; i >= 0; --i)
        if (*(int32_t*)PInPl(pls->pplSel, i) >= pls->cItems)
            DeleteFromPl(pls->pplSel, i, 1);
    ShiftRowsBelow(pls, LbRowOfItem(pls, item), -c);
}

// This is no toggle: an item in state 1 or 3 is collapsed first and then expanded afresh, which
// also lets fAll reach the levels below an item that was already open.
void ExpandIt(LbState* pls, int item, bool fAll)
{
    if (item < 0 || item >= pls->cItems)
        return;
    int state = LbExpandStateOf(pls, item);
    if (state == 1 || state == 3)
        CollapseItem(pls, item);
    if (!pls->fDestroyed)
        ExpandItem(pls, item, fAll);
}

void ToggleExpandIt(LbState* pls, int item)
{
    if (item < 0 || item >= pls->cItems)
        return;
    // State 1 collapses and state 2 expands; any other state is left alone.
    int state = LbExpandStateOf(pls, item);
    if (state == 1)
        CollapseItem(pls, item);
    else if (state == 2)
        ExpandItem(pls, item, false);
}

// One step of a scroll run by SmoothScroll; stops when the list went.
bool ScrollStep(void* pv, int cLines)
{
    LbState* pls = (LbState*)pv;
    if (pls->fDestroyed)
        return false;
    // The step is relative to the topRow of the moment, so successive steps of one smooth scroll
    // add up.
    LbScrollToRow(pls, pls->topRow + cLines);
    return !pls->fDestroyed;
}

void ScrollBy(LbState* pls, int cRows, bool fSmooth)
{
    // Distances greater than the number of whole visible rows jump at once, even when smooth
    // scrolling is on.
    if (fSmooth && FSmoothScrollOn() && std::abs(cRows) <= CLbWholeRows(pls))
        SmoothScroll(cRows, ScrollStep, pls, false);
    else
        LbScrollToRow(pls, pls->topRow + cRows);
}

void SelectRowNotify(LbState* pls, int row)
{
    if (pls->cRows <= 0)
        return;
    // Clamping lets callers pass one row too far: Up on row 0 asks for row -1 and gets row 0,
    // which LbChangeSelection then ignores if that row is already the sole selection.
    row = std::clamp(row, 0, pls->cRows - 1);
    LbChangeSelection(pls, row, row, true, 0);
}

// Grows or shrinks the selected block by one row while pls->anchor marks the end that stays. With
// anchor 3 and block 3 to 5, Down adds row 6, while Up removes row 5 and leaves 4 as the moving
// end.
void ShiftExtend(LbState* pls, bool fDown)
{
    if (!pls->options.w[7] || pls->cRows <= 0)
        return;
    int lo, hi;
    bool fAny = FSelectionBlock(pls, &lo, &hi);
    int dir = fDown ? 1 : -1;
    int moving;
    // With a single row, that row becomes the anchor. With no selection row 0 does, and it is
    // selected before its neighbour is added.
    if (!fAny || lo == hi) {
        int from = fAny ? lo : 0;
        pls->anchor = from;
        int to = std::clamp(from + dir, 0, pls->cRows - 1);
        if (!fAny)
            LbChangeSelection(pls, from, from, false, 1);
        if (to != from)
            LbChangeSelection(pls, to, to, false, 1);
        moving = to;
    } else {
        // The anchor may lie at neither end of the current block, for instance when something else
        // changed the selection. The top row then takes its place.
        if (pls->anchor != lo && pls->anchor != hi)
            pls->anchor = lo;
        bool fEndIsHi = pls->anchor == lo;
        int end = fEndIsHi ? hi : lo;
        // The step goes outwards when the moving end is the lower one and the key is Down, or the
        // upper one and the key is Up.
        bool fOutwards = fEndIsHi == fDown;
        if (fOutwards) {
            moving = std::clamp(end + dir, 0, pls->cRows - 1);
            if (moving != end)
                LbChangeSelection(pls, moving, moving, false, 1);
        } else {
            // The block has at least two different ends here, so the row next to the removed one
            // still lies within its bounds and needs no clamping.
            LbChangeSelection(pls, end, end, false, 2);
            moving = end + dir;
        }
    }
    if (pls->fDestroyed)
        return;
    // Adding and removing rows does not scroll in LbChangeSelection; only its mode 0 does. The
    // moving end is therefore brought into view here.
    LbScrollIntoView(pls, moving);
    // The calls above pass fNotify as false, so the owner hears of the step once, and under w[5]
    // rather than w[1].
    if (pls->options.w[5])
        LbNotifyParent(pls, 1);
}

// ---- Type-ahead ----

// The row's comparable text: display or key text, leading underscores off, lower case.
int CchTypeText(LbState* pls, int row, char* sz)
{
    int item = Item(pls, row);
    if (item < 0)
        return -1;
    int cch;
    // With w[17] the owner writes the key text into sz, which must hold 256 chars. Its reply is
    // clamped to 255 so that the terminator fits.
    if (pls->options.w[17]) {
        memset(sz, 0, 256);
        LbNotify n = {};
        n.item = item;
        n.w[0] = (intptr_t)sz;
        n.w[1] = pls->rgcol[0].id;
        cch = std::clamp(LbSend(pls, lbrKeyText, &n), 0, 255);
        sz[cch] = 0;
    } else
        cch = CchLbItemText(pls, item, pls->rgcol[0].id, sz);
    int skip = 0;
    while (skip < cch && sz[skip] == '_')
        ++skip;
    // The extra one carries the terminator along: "__Foo" has cch 5 and skip 2, so 4 chars move,
    // and the result is "foo" with length 3.
    memmove(sz, sz + skip, cch - skip + 1);
    cch -= skip;
    for (int i = 0; i < cch; ++i)
        if (sz[i] >= 'A' && sz[i] <= 'Z')
            sz[i] += 'a' - 'A';
    return cch;
}

void TypeAhead(LbState* pls, char ch)
{
    // The typed letter is folded the same way as the row text in CchTypeText, so that strncmp can
    // compare the two directly.
    if (ch >= 'A' && ch <= 'Z')
        ch += 'a' - 'A';
    DWORD now = TypeAheadNow();
    char rgch[2];
    int cch;
    // The window runs from the first key and later keys do not extend it. A further key replaces
    // the second character: a, b, c typed within 500 ms searches "ab" and then "ac". The unsigned
    // subtraction stays right when the tick count wraps.
    if (hwndTypeAhead == pls->hwnd && now - tTypeAhead < (DWORD)msTypeAhead) {
        rgch[0] = chTypeAhead, rgch[1] = ch;
        cch = 2;
    } else {
        hwndTypeAhead = pls->hwnd;
        tTypeAhead = now;
        chTypeAhead = ch;
        rgch[0] = ch;
        cch = 1;
    }
    // The key has been remembered by now, so typing into an empty list still starts a search.
    if (pls->cRows <= 0)
        return;
    char sz[256];
    int curRow = LbRowOfItem(pls, LbCurItem(pls));
    int found = -1;
    // The binary search needs rows in name order, so it is kept to lists with w[21] that are
    // neither filtered nor outlines. Other lists take the circular walk further down.
    if (pls->options.w[21] && !pls->fFilter && !pls->options.w[8]) {
        bool fCurMatches = curRow >= 0 && CchTypeText(pls, curRow, sz) >= 0 && strncmp(sz, rgch, cch) == 0;
        if (pls->fDestroyed)
            return;
        // The second key narrows the search, and a current row that already fits both characters
        // stays selected.
        if (fCurMatches && cch == 2)
            return;
        // Repeating an initial steps to the next row while that row still begins with it.
        if (fCurMatches && curRow + 1 < pls->cRows) {
            CchTypeText(pls, curRow + 1, sz);
            // Past the last item with the initial, the walk starts again at the first.
            if (strncmp(sz, rgch, cch) == 0)
                found = curRow + 1;
        }
        if (found < 0) {
            // The program's sorted lists are in the name order ("_" after the letters), so the search
            // compares that way; a row it lands on that does not begin with the text (a list in
            // another order) sends it through the rows one by one.
            char szTyped[3] = {rgch[0], cch > 1 ? rgch[1] : '\0', '\0'};
            // Finds the first row that does not sort before the typed text. For "ba" in apple,
            // bar, bat, cat: mid 2 gives hi 2, mid 1 gives hi 1, mid 0 gives lo 1, so the search
            // lands on "bar".
            int lo = 0, hi = pls->cRows;
            while (lo < hi && !pls->fDestroyed) {
                int mid = lo + (hi - lo) / 2;
                CchTypeText(pls, mid, sz);
                if (ComparePrefixName(szTyped, sz) > 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            // lo may equal cRows when every row sorts before the text, so the range is tested
            // before the row is read. A negative length, for a row without an item, fails the
            // length test, and sz is then not looked at.
            found = lo < pls->cRows && CchTypeText(pls, lo, sz) >= cch && strncmp(sz, rgch, cch) == 0 ? lo : -1;
            for (int row = 0; found < 0 && row < pls->cRows && !pls->fDestroyed; ++row)
                if (CchTypeText(pls, row, sz) >= cch && strncmp(sz, rgch, cch) == 0)
                    found = row;
        }
    } else {
        // One character starts after the current row so that repeated keys move on; two start on
        // it, as it may still match. With 5 rows, current row 4 and one character, start is 5 and
        // the modulo visits rows 0, 1, 2, 3 and then 4.
        int start = curRow < 0 ? 0 : cch == 1 ? curRow + 1 : curRow;
        for (int i = 0; i < pls->cRows && !pls->fDestroyed; ++i) {
            int row = (start + i) % pls->cRows;
            if (CchTypeText(pls, row, sz) >= cch && strncmp(sz, rgch, cch) == 0) {
                found = row;
                break;
            }
        }
    }
    if (found >= 0 && !pls->fDestroyed)
        LbChangeSelection(pls, found, found, true, 0);
}

// ---- Keys ----

bool FPlainKey(KeyCode kc, KeyCode value) { return (kc & ~kcKeypad) == value; }

// The built-in table, after the owner's translation answered 0.
int ActionOfKey(KeyCode kc)
{
    // The fixed keys ignore the keypad bit, but CmdBoundToKey below gets the key code with that
    // bit still in it.
    KeyCode k = kc & ~kcKeypad;
    if (k == (kcCtrl | 'A'))
        return CmdSlot(21);
    // Modifiers must match exactly: Down is 2, Ctrl+Down is 8 and Shift+Down is 12. The actions
    // are the case numbers in LbRunCommand.
    static const struct {
        KeyCode kc;
        int action;
    } rgkey[] = {
        {kcNonChar | VK_UP, 1}, {kcNonChar | VK_DOWN, 2}, {kcNonChar | VK_PRIOR, 3}, {kcNonChar | VK_NEXT, 4},
        {kcNonChar | VK_HOME, 5}, {kcNonChar | VK_END, 6}, {kcCtrl | kcNonChar | VK_UP, 7},
        {kcCtrl | kcNonChar | VK_DOWN, 8}, {kcShift | kcNonChar | VK_UP, 10}, {kcShift | kcNonChar | VK_DOWN, 12},
    };
    for (auto& e : rgkey)
        if (k == e.kc)
            return e.action;
    // A key bound to some other command yields 0, and LbOnKey then sends the key to the owner.
    // Slot 20 is not in this set, so a key bound to it goes that way too, unless the owner's
    // translation returned the command.
    int cmd = CmdBoundToKey(kc);
    for (int slot : {13, 12, 21, 14, 24, 25})
        if (FIsCmd(cmd, slot))
            return cmd;
    return 0;
}

bool FListCommandOrAction(int cmd)
{
    // Numbers 9 and 11 have no case in LbRunCommand, so they do not count as actions.
    if (cmd >= 1 && cmd <= 12 && cmd != 9 && cmd != 11)
        return true;
    for (int slot : {12, 13, 14, 20, 21, 24, 25})
        if (FIsCmd(cmd, slot))
            return true;
    return false;
}

} // namespace

// ---- The selection step ----

void LbNotifyParent(LbState* pls, int code)
{
    if (pls->fDestroyed || !pls->hwndOwner)
        return;
    // An id of -1 stands for "not looked up yet"; the control's id is fetched at a notification
    // and then kept.
    if (pls->id == -1)
        pls->id = ::GetDlgCtrlID(pls->hwnd);
    ::SendMessageW(pls->hwndOwner, WM_COMMAND, MAKEWPARAM(pls->id, code), (LPARAM)pls->hwnd);
}

void LbScrollIntoView(LbState* pls, int row)
{
    if (row < 0 || row >= pls->cRows)
        return;
    int whole = CLbWholeRows(pls);
    // A last row that is partly cut off does not count as visible, since only whole rows are
    // compared.
    if (row >= pls->topRow && row < pls->topRow + whole)
        return;
    int top;
    if (pls->options.w[8]) {
        int item = Item(pls, row);
        int level = LbLevel(pls, item);
        int parentRow = -1;
        // The nearest row above with a level one less; a short walk, as outline owners' parents are near.
        for (int r = row - 1, c = 0; r >= 0 && level > 0 && c < 100000 && !pls->fDestroyed; --r, ++c)
            if (LbLevel(pls, Item(pls, r)) == level - 1) {
                parentRow = r;
                break;
            }
        if (pls->fDestroyed)
            return;
        // The parent goes to the top if the row still fits below it: parent 10, row 18 and 12
        // whole rows give top 10. Otherwise the row lands near the middle: row 30 with 12 whole
        // rows gives top 24.
        top = parentRow >= 0 && row - parentRow < whole ? parentRow : row - (whole + 1) / 2;
    } else
        top = row - whole / 5;
    // In a plain list the row ends up a fifth of the way down, so row 100 with 20 whole rows gives
    // top 96 and leaves some rows above it in view.
    LbScrollToRow(pls, top);
}

// Mode 0 replaces the selection with rows first to last, mode 1 adds them and mode 2 removes them.
// A first of -1 names no rows, so in mode 0 it clears the selection. The selection holds item
// numbers in the order they were added, not in row order.
void LbChangeSelection(LbState* pls, int first, int last, bool fNotify, int mode)
{
    if (pls->fDestroyed)
        return;
    first = std::clamp(first, -1, pls->cRows - 1);
    last = std::clamp(last, first, pls->cRows - 1);
    Plex* ppl = pls->pplSel;
    bool fShow = pls->options.w[0] != 0;
    bool fFocus = (pls->stateBits & lbsFocusShown) != 0;
    if (mode == 2) {
        LbShowFocusRect(pls, false);
        // Runs backwards because a deletion moves the later entries down. This mode returns
        // without notifying the owner, whatever fNotify says.
        for (int i = ppl->count - 1; i >= 0; --i) {
            int row = LbRowOfItem(pls, *(int32_t*)PInPl(ppl, i));
            if (row >= first && row <= last && first >= 0)
                DeleteFromPl(ppl, i, 1);
        }
        if (fShow && first >= 0)
            LbRedrawRows(pls->hwnd, first, last - first + 1);
        LbShowFocusRect(pls, fFocus);
        return;
    }
    // Choosing the row that is already the whole selection changes nothing, so there is no scroll,
    // no repaint and no notification.
    if (first >= 0 && first == last && ppl->count == 1 && *(int32_t*)PInPl(ppl, 0) == Item(pls, first))
        return;
    // In an outline, rows can be added only at the level of the current item. Adding rows 3 to 6
    // with levels 1, 1, 2, 1 to a level 1 selection stops at row 4; if the first row differs, last
    // falls below first and nothing is added.
    if (first >= 0 && pls->options.w[8] && mode == 1 && ppl->count > 0) {
        int level = LbLevel(pls, LbCurItem(pls));
        for (int r = first; r <= last; ++r)
            if (LbLevel(pls, Item(pls, r)) != level) {
                last = r - 1;
                break;
            }
        if (pls->fDestroyed)
            return;
    }
    if (mode == 0) {
        LbScrollIntoView(pls, first);
        if (pls->fDestroyed)
            return;
        // Scrolling may have shown the focus rectangle, so its state is read again before it is
        // hidden.
        fFocus = fFocus || (pls->stateBits & lbsFocusShown) != 0;
        LbShowFocusRect(pls, false);
        if (fShow) {
            // For a large selection one repaint of the window replaces a row lookup for every
            // item.
            if (ppl->count > 64)
                ::InvalidateRect(pls->hwnd, nullptr, FALSE);
            else
                for (int i = 0; i < ppl->count; ++i)
                    RedrawItemRow(pls, *(int32_t*)PInPl(ppl, i));
        }
        // The old rows had to be redrawn before this, since the selection is the only record of
        // which rows they were.
        EmptyPl(ppl);
    } else
        LbShowFocusRect(pls, false);
    if (first >= 0 && last >= first) {
        int c = last - first + 1;
        // Added rows that are selected already stay where they are in the order.
        std::vector<int32_t> sorted;
        // The search works on a sorted copy, because the selection itself must keep its order.
        if (ppl->count > 0) {
            sorted.assign((int32_t*)PInPl(ppl, 0), (int32_t*)PInPl(ppl, 0) + ppl->count);
            std::sort(sorted.begin(), sorted.end());
        }
        int cOld = ppl->count;
        // Room for all the rows is made at the end, filled with the new ones, and the rest is cut
        // off. With item 5 selected, adding items 4 to 6 makes three places, fills two and leaves
        // 5, 4, 6. If the insertion fails, the rows are not added.
        if (PInsertInPl(ppl, -1, c, nullptr)) {
            int32_t* p = (int32_t*)PInPl(ppl, cOld);
            int cAdded = 0;
            for (int r = first; r <= last; ++r) {
                int32_t item = Item(pls, r);
                if (sorted.empty() || !std::binary_search(sorted.begin(), sorted.end(), item))
                    p[cAdded++] = item;
            }
            if (cAdded < c)
                DeleteFromPl(ppl, cOld + cAdded, c - cAdded);
        }
        if (fShow)
            LbRedrawRows(pls->hwnd, first, c);
    }
    LbShowFocusRect(pls, fFocus || ::GetFocus() == pls->hwnd);
    if (fNotify && ppl->count > 0 && pls->options.w[1])
        LbNotifyParent(pls, 1);
}

// ---- Actions and commands ----

void LbRunCommand(LbState* pls, int cmd)
{
    if (cmd <= 0 || (cmd & 0x8000))
        return;
    LbDropTip();
    // The hold is taken before the owner is called, because pls is read again after those calls.
    LbHold hold(pls);
    int curRow = LbRowOfItem(pls, LbCurItem(pls));
    if (FIsCmd(cmd, 20))
        LbCopyListItems(pls);
    else if (FIsCmd(cmd, 21))
        LbSelectAll(pls->hwnd);
    else if (FIsCmd(cmd, 12))
        LbSearchList(pls, true);
    else if (FIsCmd(cmd, 13))
        LbSearchList(pls, false);
    else if (FIsCmd(cmd, 24))
        ExpandIt(pls, LbCurItem(pls), false);
    else if (FIsCmd(cmd, 25)) {
        int item = LbCurItem(pls);
        if (item >= 0)
            CollapseItem(pls, item);
    } else if (FIsCmd(cmd, 14)) {
        // Without a current item the state counts as 3, which ends in the beep. An open item is
        // collapsed first, so that the owner expands all of it anew.
        int item = LbCurItem(pls);
        int state = item >= 0 ? LbExpandStateOf(pls, item) : 3;
        if (state == 1) {
            CollapseItem(pls, item);
            if (!pls->fDestroyed)
                ExpandItem(pls, item, true);
        } else if (state == 2)
            ExpandItem(pls, item, true);
        else
            BeepError();
    } else
        switch (cmd) {
        case 1:
        case 2:
            // When the list shows no selection, the arrow keys scroll by a row instead of moving
            // it.
            if (pls->options.w[0])
                SelectRowNotify(pls, curRow < 0 ? 0 : curRow + (cmd == 1 ? -1 : 1));
            else
                ScrollBy(pls, cmd == 1 ? -1 : 1, false);
            break;
        case 3:
        case 4: {
            // One row of the old page stays in view: 12 whole rows give a step of 11. A list too
            // low for that still moves by one row.
            int page = std::max(1, CLbWholeRows(pls) - 1);
            ScrollBy(pls, cmd == 3 ? -page : page, true);
            if (!pls->fDestroyed)
                SelectRowNotify(pls, pls->topRow);
            break;
        }
        case 5: SelectRowNotify(pls, 0); break;
        case 6: SelectRowNotify(pls, pls->cRows - 1); break;
        case 7: ScrollBy(pls, -1, true); break;
        case 8: ScrollBy(pls, 1, true); break;
        case 10: ShiftExtend(pls, false); break;
        case 12: ShiftExtend(pls, true); break;
        }
}

void LbOnKey(LbState* pls, KeyCode kc)
{
    LbHold hold(pls);
    LbNotify n = {};
    n.item = LbCurItem(pls);
    n.w[0] = (intptr_t)kc;
    // The owner sees the key first, and a reply of 0 means it has dealt with it. The current item
    // is read again afterwards because the owner may have changed it.
    if (!LbSend(pls, lbrKey, &n) || pls->fDestroyed)
        return;
    int cur = LbCurItem(pls);
    if (cur >= 0) {
        if (pls->options.w[8]) {
            if (FPlainKey(kc, ' ')) {
                ToggleExpandIt(pls, cur);
                return;
            }
            // In an outline these keys end here even if there is nothing to expand, so they reach
            // neither the translation nor type-ahead.
            if (FPlainKey(kc, '+') || FPlainKey(kc, kcNonChar | VK_RIGHT)) {
                if (LbExpandStateOf(pls, cur) == 2)
                    ExpandItem(pls, cur, false);
                return;
            }
            if (FPlainKey(kc, '-') || FPlainKey(kc, kcNonChar | VK_LEFT)) {
                if (LbExpandStateOf(pls, cur) == 1)
                    CollapseItem(pls, cur);
                return;
            }
        } else if (pls->options.w[13] && FPlainKey(kc, ' ')) {
            // Reached only outside outline mode; in an outline the space bar opens and closes the
            // item instead.
            ToggleCheck(pls, cur);
            return;
        }
    }
    if (kc & (kcCtrl | kcAlt | kcFunction | kcKeypad | kcNonChar)) {
        n = LbNotify{};
        n.item = cur;
        n.w[0] = (intptr_t)kc;
        // The owner's translation comes before the built-in table; a reply of 0 leaves the key to
        // ActionOfKey.
        int r = LbSend(pls, lbrTranslateKey, &n);
        if (pls->fDestroyed)
            return;
        if (!r)
            r = ActionOfKey(kc);
        // A command that is no list command is the frame's: the key goes on as if unhandled.
        if (r && FListCommandOrAction(r))
            LbRunCommand(pls, r);
        else if (pls->hwndOwner)
            ::SendMessageW(pls->hwndOwner, msgCommandKey, (WPARAM)kc, 0);
        return;
    }
    KeyCode value = kc & kcValueMask;
    // Shifted punctuation ("_", ":") keeps its Shift bit in the key code; it is typed all the same.
    if ((kc & ~kcShift) == value && value >= 32 && value <= 127) {
        TypeAhead(pls, (char)value);
        return;
    }
    // The key code must match exactly, so Escape or Enter with a modifier bit set does not close
    // anything.
    if (kc == VK_ESCAPE && pls->hwndOwner)
        ::SendMessageW(pls->hwndOwner, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    else if (kc == VK_RETURN && pls->hwndOwner)
        ::SendMessageW(pls->hwndOwner, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
}

// ---- Mouse ----

namespace {

// What one press remembers from one mouse position to the next. PressLoop owns it on its stack,
// and PressAt, TrackRow and FAskDrag read and change it.
struct Press {
    LbState* pls;
    bool fCtrl, fShift;
    // Selected again if the button is released outside the rows.
    int itemBefore;
    int pressedItem;       // the item under the press, -1 none
    // Decides whether Ctrl adds or removes rows for the whole press.
    bool fPressedWasSelected;
    int tracked = -1;      // the tracked row
    bool fDragAsked = false;
    bool fDragStarted = false;
};

bool FAskDrag(Press* pp, POINT pt)
{
    // Set before the owner is asked, so a refused drag is not asked for again during the same
    // press.
    pp->fDragAsked = true;
    LbState* pls = pp->pls;
    int row = LbRowOfItem(pls, pp->pressedItem);
    // Tracking may have moved the selection to other rows. It goes back to the pressed item first,
    // because FLbBeginDrag drags the current item.
    if (row >= 0)
        LbChangeSelection(pls, row, row, false, 0);
    if (pls->fDestroyed)
        return false;
    pp->fDragStarted = FLbBeginDrag(pls->hwnd, pt);
    return pp->fDragStarted;
}

void TrackRow(Press* pp, int row)
{
    LbState* pls = pp->pls;
    // Mouse moves and timer ticks within one row do nothing. Leaving the rows is recorded as -1,
    // so coming back to the same row counts as a change.
    if (row == pp->tracked)
        return;
    pp->tracked = row;
    if (row < 0)
        return;
    if (pls->options.w[7] && pp->fCtrl)
        LbChangeSelection(pls, row, row, false, pp->fPressedWasSelected ? 2 : 1);
    else if (pls->options.w[7] && pp->fShift) {
        // Shift moves the nearer end of the block to the row. With block 4 to 10, row 2 gives 2 to
        // 10, row 12 gives 4 to 12, row 8 removes 9 and 10, and row 6 removes 4 and 5.
        int lo, hi;
        if (!FSelectionBlock(pls, &lo, &hi))
            LbChangeSelection(pls, row, row, false, 0);
        else if (row < lo)
            LbChangeSelection(pls, row, hi, false, 1);
        else if (row > hi)
            LbChangeSelection(pls, lo, row, false, 1);
        else if (row > (lo + hi) / 2) {
            if (row < hi)
                LbChangeSelection(pls, row + 1, hi, false, 2);
        } else if (row > lo)
            LbChangeSelection(pls, lo, row - 1, false, 2);
    } else
        LbChangeSelection(pls, row, row, false, 0);
    if (!pls->fDestroyed && pls->options.w[5])
        LbNotifyParent(pls, 4096);
}

// One position of the press; false when the press ends (a drag started).
bool PressAt(Press* pp, POINT pt)
{
    LbState* pls = pp->pls;
    RECT rc;
    LbGetRowsRect(pls, &rc);
    int dyRow = std::max(1, pls->dyRow);
    // Moving out sideways asks for a drag at once. If the owner refuses, the press goes on, but no
    // row is tracked while the mouse is out there.
    if (pt.x < rc.left || pt.x >= rc.right) {
        if (!pp->fDragAsked && FAskDrag(pp, pt))
            return false;
        return true;
    }
    if (pt.y < rc.top || pt.y >= rc.bottom) {
        bool fAbove = pt.y < rc.top;
        int dist = fAbove ? rc.top - pt.y : pt.y - rc.bottom + 1;
        // Above or below the rows the mouse usually means scrolling, so a drag is asked for only
        // beyond three row heights: with rows of 20, at 61 pixels but not at 60.
        if (!pp->fDragAsked && dist > 3 * dyRow) {
            if (FAskDrag(pp, pt))
                return false;
            if (pls->fDestroyed)
                return false;
        }
        // The scroll speeds up with distance, one row per row height: 50 pixels out with rows of
        // 20 scrolls 2 rows, and 4 is the limit.
        int c = std::clamp(dist / dyRow, 1, 4);
        PaceFrame();
        LbScrollToRow(pls, pls->topRow + (fAbove ? -c : c));
        if (pls->fDestroyed)
            return false;
        // The edge row just scrolled in is tracked, so the selection follows the scroll. At the
        // bottom this is the last whole row, or the last row of a short list.
        int row = fAbove ? pls->topRow : std::min(pls->topRow + CLbWholeRows(pls), pls->cRows) - 1;
        TrackRow(pp, row);
        return true;
    }
    TrackRow(pp, RowAtY(pls, pt.y));
    return true;
}

bool FPressGone(LbState* pls) { return pls->fDestroyed || ::GetCapture() != pls->hwnd; }

void PressLoop(LbState* pls, bool fLeft, bool fCtrl, bool fShift, POINT ptPress)
{
    Press press = {pls, fCtrl, fShift, LbCurItem(pls), -1, false};
    pls->clickedColumn = -1;
    {
        RECT rc;
        LbGetRowsRect(pls, &rc);
        int x = rc.left - pls->xScroll;
        for (int i = 0; i < pls->cColumns; ++i) {
            int w = pls->rgcol[i].width;
            // A single column takes the full width of the rows, whatever its own width says.
            if (i == 0 && pls->cColumns == 1)
                w = rc.right - rc.left;
            if (ptPress.x >= x && ptPress.x < x + w) {
                // A press in a column without this flag leaves clickedColumn at -1.
                if (pls->rgcol[i].flags & lbcfClickColumn)
                    pls->clickedColumn = i;
                break;
            }
            x += w;
        }
    }
    int rowPress = -1;
    RECT rcRows;
    LbGetRowsRect(pls, &rcRows);
    if (::PtInRect(&rcRows, ptPress))
        rowPress = RowAtY(pls, ptPress.y);
    press.pressedItem = Item(pls, rowPress);
    // Must be read before PressAt, which changes the selection.
    press.fPressedWasSelected = press.pressedItem >= 0 && FLbItemSelected(pls, press.pressedItem);
    // A check box reacts on the press itself. It returns before the capture and the timer are set,
    // so the selection stays as it was.
    if (fLeft && press.pressedItem >= 0 && FPointInCheck(pls, press.pressedItem, ptPress.x)) {
        ToggleCheck(pls, press.pressedItem);
        return;
    }
    // While this is set, LbOnMouseButton ignores buttons that arrive through the messages
    // dispatched below. The 50 ms timer keeps calling PressAt when the mouse is still, so
    // scrolling past the edge goes on.
    pls->fPressing = true;
    ::SetTimer(pls->hwnd, idTimerPress, 50, nullptr);
    ::SetCapture(pls->hwnd);
    POINT ptEnd = ptPress;
    bool fGoing = PressAt(&press, ptPress);
    // Only a left press loops, until the next mouse message other than a move.
    while (fLeft && fGoing && !FPressGone(pls)) {
        MSG msg;
        // GetMessageW returns 0 for WM_QUIT and takes it off the queue, so it is posted again for
        // the outer message loop to see.
        if (!::GetMessageW(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage((int)msg.wParam);
            break;
        }
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == pls->hwnd) {
            // The casts keep the sign: with the mouse captured, points left of or above the window
            // are negative.
            ptEnd = {(short)LOWORD(msg.lParam), (short)HIWORD(msg.lParam)};
            fGoing = PressAt(&press, ptEnd);
        } else if (msg.message == WM_TIMER && msg.hwnd == pls->hwnd && msg.wParam == idTimerPress) {
            // The tick is used here and not dispatched. It carries no mouse position, so the
            // cursor is asked for it.
            GetCursorPosClient(pls->hwnd, &ptEnd);
            fGoing = PressAt(&press, ptEnd);
        } else if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.message != WM_MOUSEMOVE) {
            if (msg.hwnd == pls->hwnd)
                ptEnd = {(short)LOWORD(msg.lParam), (short)HIWORD(msg.lParam)};
            else {
                // The point is relative to the window that got the message, so it is mapped to the
                // list before the release is judged.
                POINT pt = {(short)LOWORD(msg.lParam), (short)HIWORD(msg.lParam)};
                ::MapWindowPoints(msg.hwnd, pls->hwnd, &pt, 1);
                ptEnd = pt;
            }
            break;
        } else if (msg.message == WM_MOUSEMOVE)
            continue;
        else {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // The list went, or another window took the mouse: its record is left alone.
    if (pls->fDestroyed)
        return;
    pls->fPressing = false;
    ::KillTimer(pls->hwnd, idTimerPress);
    // Read before the capture is released. If another window has taken it, the press counts as
    // called off and the owner is not notified.
    bool fLost = ::GetCapture() != pls->hwnd;
    if (!fLost)
        ::ReleaseCapture();
    if (fLost || press.fDragStarted || pls->fDestroyed)
        return;
    LbGetRowsRect(pls, &rcRows);
    // Releasing outside the rows cancels: the item that was current before the press is selected
    // again, or nothing if it has no row, and no notification follows.
    if (!::PtInRect(&rcRows, ptEnd) || press.tracked < 0) {
        int row = LbRowOfItem(pls, press.itemBefore);
        if (row >= 0)
            LbChangeSelection(pls, row, row, false, 0);
        else
            LbChangeSelection(pls, -1, -1, false, 0);
        return;
    }
    // A list that reports no selection changes sends nothing: code 0 would read as a click.
    if (int code = pls->options.w[5] ? 4096 : pls->options.w[1] ? 1 : 0)
        LbNotifyParent(pls, code);
    if (pls->fDestroyed || !fLeft)
        return;
    // The expander acts on release, and only if the tracked row still holds the item that was
    // pressed. Sliding off it calls the action off.
    int item = Item(pls, press.tracked);
    if (item >= 0 && item == press.pressedItem) {
        if (FPointInGlyph(pls, item, ptPress.x) && LbExpandStateOf(pls, item) != 3)
            ToggleExpandIt(pls, item);
        else if (FPointInCheck(pls, item, ptPress.x))
            ToggleCheck(pls, item);
    }
}

} // namespace

void LbOnMouseButton(LbState* pls, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LbHold hold(pls);
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    if (pls->fPressing)
        return;
    // The owner sees the button first; a reply of 0 keeps the list from acting on it.
    LbNotify n = {};
    n.item = LbItemFromPoint(pls->hwnd, pt.x, pt.y);
    n.w[4] = pt.x, n.w[5] = pt.y;
    n.w[6] = msg;
    n.w[8] = pls->rgcol[0].id;
    if (!LbSend(pls, lbrMouse, &n) || pls->fDestroyed)
        return;
    bool fCtrl = (wParam & MK_CONTROL) != 0, fShift = (wParam & MK_SHIFT) != 0;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (pls->options.w[4] && ::GetFocus() != pls->hwnd)
            ::SetFocus(pls->hwnd);
        if (pls->fDestroyed)
            return;
        // A right press leaves a selection of several rows alone instead of reducing it to the row
        // under the mouse.
        if (msg == WM_LBUTTONDOWN || pls->pplSel->count <= 1)
            PressLoop(pls, msg == WM_LBUTTONDOWN, fCtrl, fShift, pt);
        break;
    case WM_LBUTTONDBLCLK: {
        // The second click runs as an ordinary press without modifiers, so the row is selected
        // before the owner hears of the double click.
        PressLoop(pls, true, false, false, pt);
        if (pls->fDestroyed || !pls->options.w[2])
            return;
        int item = LbCurItem(pls);
        // Below the last row the item that stays current was not double-clicked.
        if (item < 0 || LbItemFromPoint(pls->hwnd, pt.x, pt.y) < 0)
            return;
        if (pls->options.w[8]) {
            LbComputePositions(pls);
            RECT rc;
            LbGetRowsRect(pls, &rc);
            // In an outline a double click left of the text falls on the indent, the glyph or the
            // check box, and is not reported.
            if (pt.x < rc.left - pls->xScroll + pls->xText + IndentOf(pls, item))
                return;
        }
        LbNotifyParent(pls, 2);
        break;
    }
    case WM_RBUTTONDBLCLK:
        if (pls->options.w[2] && LbCurItem(pls) >= 0 && LbItemFromPoint(pls->hwnd, pt.x, pt.y) >= 0)
            LbNotifyParent(pls, 6);
        break;
    }
}

void LbOnWheel(LbState* pls, int delta)
{
    // This value stays in force if the system setting cannot be read.
    UINT lines = 3;
    ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    int page = CLbWholeRows(pls);
    // A negative delta scrolls down: -240 with 3 lines gives 2 notches and 6 rows. A delta smaller
    // than one notch gives 0 here and is raised to one row below.
    int notches = -delta / WHEEL_DELTA;
    int c = lines == WHEEL_PAGESCROLL ? (delta < 0 ? page : -page) : notches * (int)lines;
    if (c == 0)
        c = delta < 0 ? 1 : delta > 0 ? -1 : 0;
    if (c == 0)
        return;
    // One message moves the list by no more than a page, whatever the lines setting is.
    c = c > 0 ? std::clamp(c, 1, page) : std::clamp(c, -page, -1);
    LbScrollToRow(pls, pls->topRow + c);
}

// ---- Drag over the list ----

namespace {

// DrawFocusRect inverts pixels, so a second call on the same rectangle removes the first. topRow
// and dropRow must therefore not change between the two calls.
void XorDropRow(LbState* pls)
{
    if (pls->dropRow < pls->topRow || pls->dropRow >= pls->topRow + pls->pageRows)
        return;
    RECT rc;
    LbGetRowsRect(pls, &rc);
    rc.top += (pls->dropRow - pls->topRow) * pls->dyRow;
    rc.bottom = std::min<LONG>(rc.bottom, rc.top + pls->dyRow);
    if (HDC hdc = ::GetDC(pls->hwnd)) {
        ::SetTextColor(hdc, pls->rgbText);
        ::SetBkColor(hdc, pls->rgbBack);
        ::DrawFocusRect(hdc, &rc);
        ::ReleaseDC(pls->hwnd, hdc);
    }
}

void HideDropRow(LbState* pls)
{
    // fDropShown pairs the drawing with its removal; without it, hiding twice would draw the frame
    // again.
    if (pls->fDropShown)
        XorDropRow(pls);
    pls->fDropShown = false;
}

void SetDropRow(LbState* pls, int row)
{
    if (row == pls->dropRow && pls->fDropShown == (row >= 0))
        return;
    // The old frame is removed while dropRow still names its row; assigning first would invert the
    // wrong one.
    HideDropRow(pls);
    pls->dropRow = row;
    if (row >= 0) {
        XorDropRow(pls);
        pls->fDropShown = true;
    }
}

} // namespace

// Returns 1 when the list accepts the drag at this point and 0 when it does not. LbOnDragMessage
// uses the answer to decide whether the owner hears of it.
int LbDragOver(HWND hwnd, const DragRecord* pdr)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    if (!pls || !pdr)
        return 0;
    DWORD now = ::GetTickCount();
    switch (pdr->phase) {
    case dragEnter:
        HideDropRow(pls);
        pls->dropRow = -1;
        pls->ptDrag = {pdr->x, pdr->y};
        pls->tDragMoved = now;
        return 1;
    case dragLeave:
    case dragDrop:
        HideDropRow(pls);
        // On a drop the frame goes but dropRow stays, so the target row can still be read
        // afterwards.
        pls->dropRow = pdr->phase == dragLeave ? -1 : pls->dropRow;
        if (pdr->phase == dragLeave)
            return 1;
        break;
    case dragOver:
        break;
    default:
        return 0;
    }
    if (pdr->hwndTarget != hwnd) {
        SetDropRow(pls, -1);
        return 0;
    }
    POINT pt = {pdr->x, pdr->y};
    if (pdr->phase == dragOver) {
        if (pt.x != pls->ptDrag.x || pt.y != pls->ptDrag.y) {
            pls->ptDrag = pt;
            pls->tDragMoved = now;
        } else if (now - pls->tDragMoved > 500) {
            RECT rc;
            LbGetRowsRect(pls, &rc);
            int dyRows = rc.bottom - rc.top;
            if (dyRows > 2 * pls->dyRow) {
                // The zone is half an inch, but at most a third of the height: at 96 dpi with 300
                // pixels of rows, min(48, 100) gives 48.
                int zone = std::min<int>(screenInfo.dpiY / 2, dyRows / 3);
                int dir = pt.y < rc.top + zone ? -1 : pt.y >= rc.bottom - zone ? 1 : 0;
                if (dir && (dir < 0 ? pls->topRow > 0 : pls->topRow + CLbWholeRows(pls) < pls->cRows)) {
                    // The frame must go before the rows move, because it can only be removed at
                    // the place where it was drawn.
                    HideDropRow(pls);
                    // The longer the pointer rests, the faster it goes: after 9000 ms the step is
                    // 1 + 2 = 3 rows, and 6 is the limit.
                    int c = std::min(6, 1 + (int)((now - pls->tDragMoved) / 4000));
                    LbScrollToRow(pls, pls->topRow + dir * c);
                    if (pls->fDestroyed)
                        return 0;
                    ::Sleep(62);
                }
            }
        }
    }
    // Looked up after any scroll, since another item may now lie under the pointer.
    int item = LbItemFromPoint(hwnd, pt.x, pt.y);
    int row = item >= 0 ? LbRowOfItem(pls, item) : -1;
    if (pdr->phase == dragOver) {
        if (row >= 0) {
            LbNotify n = {};
            n.item = item;
            // Preset to yes; the owner clears it to refuse the highlight. That removes the frame
            // but does not alter the return value.
            n.w[0] = 1;
            LbSend(pls, lbrDropHighlight, &n);
            if (pls->fDestroyed)
                return 0;
            if (!n.w[0])
                row = -1;
        }
        SetDropRow(pls, row);
    }
    // An item dragged within its own list is not accepted on itself.
    bool fSelf = pdr->hwndSource == hwnd && item >= 0 && item == pls->dragItem;
    return fSelf ? 0 : 1;
}

LRESULT LbOnDragMessage(LbState* pls, WPARAM, LPARAM lParam)
{
    const DragRecord* pdr = (const DragRecord*)lParam;
    if (!pdr)
        return 0;
    int own = LbDragOver(pls->hwnd, pdr);
    if (pls->fDestroyed)
        return 0;
    // Only the over and drop phases depend on the list's answer; the other phases are passed to
    // the owner regardless.
    if ((pdr->phase == dragOver || pdr->phase == dragDrop) && !own)
        return 0;
    return pls->hwndOwner ? ::SendMessageW(pls->hwndOwner, 2035, (WPARAM)pdr, (LPARAM)pdr) : 0;
}

bool FLbBeginDrag(HWND hwnd, POINT pt)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    if (!pls)
        return false;
    int item = LbCurItem(pls);
    // Kept so that LbDragOver can recognise the item being dragged over itself.
    pls->dragItem = item;
    LbNotify n = {};
    n.item = item;
    int row = LbRowOfItem(pls, item);
    RECT rc;
    LbGetRowsRect(pls, &rc);
    int top = rc.top + (row - pls->topRow) * pls->dyRow;
    // The owner gets the row's rectangle in client coordinates, then the mouse point, and its
    // reply tells whether a drag began.
    n.w[0] = rc.left, n.w[1] = top, n.w[2] = rc.right, n.w[3] = top + pls->dyRow;
    n.w[4] = pt.x, n.w[5] = pt.y;
    return LbSend(pls, lbrBeginDrag, &n) != 0;
}

// ---- Calls on a list window ----

void SetLbTypeAheadClockForTest(DWORD (*pfnTick)())
{
    pfnTypeAheadClock = pfnTick;
    // Forgetting the window makes the next key start a new search, so times from two clocks are
    // not compared.
    hwndTypeAhead = nullptr;
}

// Takes an item number, not a row. An item of -1, or one without a row, clears the selection; the
// owner is not notified in either case.
void LbSelectRow(HWND hwnd, int item)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    if (!pls)
        return;
    item = std::clamp(item, -1, pls->cItems - 1);
    int row = LbRowOfItem(pls, item);
    if (row >= 0)
        LbChangeSelection(pls, row, row, false, 0);
    else
        LbChangeSelection(pls, -1, -1, false, 0);
}

void LbSelectAll(HWND hwnd)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    if (!pls || !pls->options.w[7] || pls->cRows <= 0)
        return;
    // The current item stays first.
    int cur = LbRowOfItem(pls, LbCurItem(pls));
    LbChangeSelection(pls, 0, pls->cRows - 1, false, 0);
    // The replacement stored the rows in order from 0, so the current item sits at index cur.
    // Rotating with cur 3 turns 0, 1, 2, 3, 4 into 3, 0, 1, 2, 4.
    if (cur > 0 && pls->pplSel->count > cur) {
        int32_t* p = (int32_t*)PInPl(pls->pplSel, 0);
        std::rotate(p, p + cur, p + cur + 1);
    }
}

void LbClearSelection(HWND hwnd)
{
    LbSetSelection(hwnd, HplNew(sizeof(int32_t), 10, false));
}

void LbReloadAndSelect(HWND hwnd, int item)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    if (!pls)
        return;
    // -2 asks to keep the current item. It is read here because the selection is emptied further
    // down.
    if (item == -2)
        item = LbCurItem(pls);
    LbMeasureFont(pls);
    LbReloadRows(pls);
    if (pls->fDestroyed)
        return;
    // Emptying first also keeps LbChangeSelection from returning early when the same item is
    // selected again, so that its row is scrolled into view and redrawn.
    EmptyPl(pls->pplSel);
    // The last page stays filled.
    int whole = CLbWholeRows(pls);
    if (pls->topRow > std::max(0, pls->cRows - whole))
        LbScrollToRow(pls, pls->cRows - whole);
    LbSelectRow(hwnd, item);
}

int LbSingleSel(HWND hwnd)
{
    LbState* pls = PlsOf(hwnd);
    // Both an empty and a multiple selection give -1.
    return pls && pls->pplSel->count == 1 ? *(int32_t*)PInPl(pls->pplSel, 0) : -1;
}

int CLbSelected(HWND hwnd)
{
    LbState* pls = PlsOf(hwnd);
    return pls ? pls->pplSel->count : 0;
}

bool FLbMultipleSelected(HWND hwnd) { return CLbSelected(hwnd) > 1; }

bool FLbIsSelected(HWND hwnd, int item)
{
    LbState* pls = PlsOf(hwnd);
    return pls && item >= 0 && FLbItemSelected(pls, item);
}

// Lists the item numbers in row order in a new Plex, which the caller owns. It is empty for a
// window without a list or without rows, and null if memory runs out.
Plex* HplexLbRows(HWND hwnd)
{
    LbState* pls = PlsOf(hwnd);
    int c = pls ? pls->cRows : 0;
    Plex* ppl = HplNew(sizeof(int32_t), c, false);
    if (!ppl || c == 0)
        return ppl;
    if (!PInsertInPl(ppl, -1, c, nullptr)) {
        FreeHpl(ppl);
        return nullptr;
    }
    int32_t* p = (int32_t*)PInPl(ppl, 0);
    for (int r = 0; r < c; ++r)
        p[r] = LbItemOfRow(pls, r);
    return ppl;
}

void LbExpand(HWND hwnd, int item, bool fAll)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    if (pls)
        ExpandIt(pls, item, fAll);
}

void LbCollapse(HWND hwnd, int item)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    // CollapseItem does not check its item, so the range is tested here; ExpandIt and
    // ToggleExpandIt make that test themselves.
    if (pls && item >= 0 && item < pls->cItems)
        CollapseItem(pls, item);
}

void LbToggleExpand(HWND hwnd, int item)
{
    LbState* pls = PlsOf(hwnd);
    LbHold hold(pls);
    if (pls)
        ToggleExpandIt(pls, item);
}
