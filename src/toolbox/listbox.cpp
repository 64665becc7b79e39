// listbox.cpp: the calls on a list window, through the control's own messages.
#include "toolbox/listbox.h"
#include "toolbox/plex.h"
#include <cstring>
#include <initializer_list>

namespace {
HWND hwndTip;   // the truncated-row tip; only a full list shows one
} // namespace

void LbInitOptions(LbOptions* plo)
{
    memset(plo, 0, sizeof *plo);
    for (int i : {0, 1, 2, 4, 11, 12, 21})
        plo->w[i] = 1;
}

void LbSetOptions(HWND hwnd, const LbOptions* plo) { ::SendMessageW(hwnd, msgLbSetOptions, 0, (LPARAM)plo); }

int LbCurSel(HWND hwnd)
{
    if (!hwnd)
        return -1;
    return (int)::SendMessageW(hwnd, LB_GETCURSEL, 0, 0);
}

void LbSetCurSel(HWND hwnd, int item) { ::SendMessageW(hwnd, LB_SETCURSEL, (WPARAM)item, 0); }

int CLbItems(HWND hwnd)
{
    int c = hwnd ? (int)::SendMessageW(hwnd, LB_GETCOUNT, 0, 0) : 0;
    return c < 0 ? 0 : c;
}

void LbReload(HWND hwnd) { ::SendMessageW(hwnd, LB_RESETCONTENT, 0, 0); }

Plex* HplexLbSelection(HWND hwnd)
{
    Plex* ppl = hwnd ? (Plex*)::SendMessageW(hwnd, msgLbCopySelection, 0, 0) : nullptr;
    return ppl ? ppl : HplNew(sizeof(int32_t), 0, false);
}

void LbSetSelection(HWND hwnd, Plex* ppl)
{
    if (!hwnd || !::SendMessageW(hwnd, msgLbReplaceSelection, 0, (LPARAM)ppl))
        FreeHpl(ppl);
}

void LbSetVisibleRange(HWND hwnd, int first, int end)
{
    ::SendMessageW(hwnd, msgLbSetVisibleRange, (WPARAM)first, (LPARAM)end);
}

// The prefix search works on the rows of a full list; a window without them has nothing to
// select and is never interrupted.
bool FLbSelectFromWindowText(HWND hwnd, HWND hwndText, int flags)
{
    (void)hwnd, (void)hwndText, (void)flags;
    return true;
}

void LbDropTip()
{
    if (hwndTip && ::IsWindow(hwndTip))
        ::DestroyWindow(hwndTip);
    hwndTip = nullptr;
}

bool FLbTipPreTranslate(MSG* pmsg)
{
    (void)pmsg;
    return false;   // no tip is up
}

void LbTipAtCursor(HWND hwnd) { (void)hwnd; }
