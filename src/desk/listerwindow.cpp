// listerwindow.cpp: the list panel base: the filter box and its hint, the keys between box, list
// and panel, the type-ahead selection, the open step and the saved columns.
#include "desk/listerwindow.h"
#include "desk/desklay.h"
#include "shell/keymap.h"
#include "shell/main.h"
#include "toolbox/coreditbox.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgedit.h"
#include "toolbox/draw.h"
#include "toolbox/heap.h"
#include "toolbox/keyinp.h"
#include "toolbox/listbx.h"
#include "toolbox/plex.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <cstdio>
#include <cstring>

namespace {

// The edit commands whose keys stay with the filter box under any binding.
constexpr int rgcmdEditKeys[] = {90, 91, 92, 87};   // Cut, Copy, Paste, Undo

// An Alt combination normally arrives as WM_SYSKEYDOWN and fails this test, so from the filter box
// it goes on to the dialog handling instead of the panel.
bool FPlainKeyDown(const MSG* pmsg) { return pmsg->message == WM_KEYDOWN; }

// Keys the filter box keeps whatever the modifiers: its editing and caret keys.
bool FKeyStaysInBox(KeyCode kc)
{
    // Modifiers are stripped for the caret keys below, so Shift+Home or Ctrl+Left matches just as
    // the bare key does.
    KeyCode bare = kc & ~(kcShift | kcCtrl | kcAlt);
    // Ctrl together with Alt is left out because AltGr reports both. The flag test on the next
    // lines keeps function, keypad and non-character keys whose value equals one of these letters
    // from matching.
    if ((kc & kcCtrl) && !(kc & kcAlt)) {
        KeyCode v = kc & kcValueMask;
        if (!(kc & (kcNonChar | kcFunction | kcKeypad)) && (v == 'X' || v == 'C' || v == 'V' || v == 'Z' || v == 'A'))
            return true;
    }
    switch (bare) {
    case kcNonChar | VK_DELETE:
    case kcNonChar | VK_UP:
    case kcNonChar | VK_DOWN:
    case kcNonChar | VK_LEFT:
    case kcNonChar | VK_RIGHT:
    case kcNonChar | VK_HOME:
    case kcNonChar | VK_END:
    case kcNonChar | VK_CONTROL:
        return true;
    default:
        break;
    }
    // The lookup uses kc with its modifiers, so a key the user has bound to one of the edit
    // commands also stays in the box.
    for (int cmd : rgcmdEditKeys)
        if (CmdOfKey(kc) == cmd)
            return true;
    return false;
}

// Trims in place. For " ab " p starts at the 'a', cb drops from 3 to 2, and the result is "ab".
// With nothing but blanks p reaches the terminator, cb is 0 and the string becomes empty.
void TrimBlanksTabs(char* sz)
{
    char* p = sz;
    while (*p == ' ' || *p == '\t')
        ++p;
    size_t cb = strlen(p);
    while (cb > 0 && (p[cb - 1] == ' ' || p[cb - 1] == '\t'))
        --cb;
    // Source and destination overlap when leading blanks were skipped, hence memmove; the
    // terminator is written afterwards because cb leaves it out.
    memmove(sz, p, cb);
    sz[cb] = 0;
}

} // namespace

ListerPalette::ListerPalette()
{
    LbInitOptions(&opts.lbo);
    for (int i : {0, 1, 2, 4, 11, 12, 21})
        opts.lbo.w[i] = 1;
    // From the initial 0 this gives 0x25. lfFilterDropDown stays clear; Create reads it just once,
    // when it makes the box, so setting it later does not change the box.
    opts.flags = (opts.flags & ~0x18u) | lfFilterShown | lfTypeAhead | lfDefault5;
    opts.dpiX = screenInfo.dpiX ? screenInfo.dpiX : 96;
    opts.dpiY = screenInfo.dpiY ? screenInfo.dpiY : 96;
    opts.dpiX2 = 2 * opts.dpiX;
    opts.fc.InitDefault();
}

// The list and the filter box belong to their windows, so only the hint text and the brush are
// released here.
ListerPalette::~ListerPalette()
{
    FreePsz(&szCue);
    if (hbrFilter)
        ::DeleteObject(hbrFilter);
}

// Returns this, or null when the panel window or the filter box cannot be made. If the box fails,
// the panel window already exists. A hint given before this call was only stored, so it is handed
// to the new box here.
ListerPalette* ListerPalette::Create(const char* szNameIn, const char* szTitleIn, int flags)
{
    if (!Palette::Create(this, szNameIn, szTitleIn, flags))
        return nullptr;
    pfilter = CorEditBoxNew(this, nullptr, false, (opts.flags & lfFilterDropDown) != 0, true);
    if (!pfilter)
        return nullptr;
    if (szCue)
        pfilter->SetHintText(szCue);
    return this;
}

// The pointer is kept even when the list has no window, which is why the other methods test
// plb->hwnd as well as plb. The closing OnSize call ignores its arguments and serves purely to lay
// out the panel.
void ListerPalette::SetListBox(ListBox* plbIn)
{
    plb = plbIn;
    if (!plb || !plb->hwnd)
        return;
    plb->SetFont(&opts.fc.font);
    LbSetColors(plb->hwnd, opts.fc.rgbText, opts.fc.rgbBack);
    LbSetThemed(plb->hwnd, true);
    ::ShowWindow(plb->hwnd, SW_SHOWNA);
    OnSize(0, 0, 0);
}

HWND ListerPalette::HwndList() const { return plb ? plb->hwnd : nullptr; }
HWND ListerPalette::HwndFilter() const { return pfilter ? pfilter->hwnd : nullptr; }

// ---- Filter box and hint ----

void ListerPalette::SetCueText(const char* sz)
{
    AssignSzCopy(&szCue, sz ? sz : "");
    // The plain text goes in first because RefreshCue returns early while the panel is hidden or
    // no command is set. Zeroing kcCue then makes it add the key again if the command has one.
    if (pfilter)
        pfilter->SetHintText(szCue);
    kcCue = 0;
    RefreshCue();
}

void ListerPalette::SetCueCommand(int cmd)
{
    if (cmd == cmdCue)
        return;
    cmdCue = cmd;
    kcCue = 0;
    RefreshCue();
}

// Rebuilds the hint only when the command's key differs from the one last shown, so frequent calls
// from Update cost little. With szCue "Find" and a key named "Ctrl+F" the box shows "Find
// (Ctrl+F)".
void ListerPalette::RefreshCue()
{
    if (!pfilter || !FIsVisible() || !(opts.flags & lfFilterShown) || !szCue || !cmdCue)
        return;
    KeyCode kc = KeyOfCmd(cmdCue);
    if (kc == kcCue)
        return;
    kcCue = kc;
    char sz[256];
    if (kc) {
        char szKey[cbKeyCodeName];
        snprintf(sz, sizeof sz, "%s (%s)", szCue, KeyCodeName(kc, szKey));
    } else {
        // Reached when the command had a key at the last build and has since lost it.
        snprintf(sz, sizeof sz, "%s", szCue);
    }
    pfilter->SetHintText(sz);
}

void ListerPalette::ShowFilter(bool fShow)
{
    if (((opts.flags & lfFilterShown) != 0) == fShow)
        return;
    // Counting this as a filter change puts cFilterChanges ahead of cSynced, so the next
    // SyncSelectionToFilter searches again.
    ++cFilterChanges;
    opts.flags = fShow ? opts.flags | lfFilterShown : opts.flags & ~lfFilterShown;
    if (pfilter && pfilter->hwnd) {
        ::ShowWindow(pfilter->hwnd, fShow ? SW_SHOWNA : SW_HIDE);
        ::EnableWindow(pfilter->hwnd, fShow);
    }
    OnSize(0, 0, 0);
}

// szBuf must hold cbEditBoxText bytes. It is emptied first, so the caller gets a valid string even
// when there is no box.
void ListerPalette::GetFilterText(char* szBuf)
{
    szBuf[0] = 0;
    if (pfilter)
        pfilter->GetText(szBuf, cbEditBoxText);
}

void ListerPalette::SetFilterText(const char* sz)
{
    if (!pfilter)
        return;
    // Setting the text already present returns here, leaving the caret, the selection and the
    // change count as they were. Null counts as empty text.
    char szOld[cbEditBoxText];
    pfilter->GetText(szOld, sizeof szOld);
    if (strcmp(szOld, sz ? sz : "") == 0)
        return;
    ++cFilterChanges;
    pfilter->FSetText(sz ? sz : "");
    // The new text is left selected so that the next typed character replaces it.
    pfilter->SelectAll();
    if (pfilter->hwnd)
        ::RedrawWindow(pfilter->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// An already empty box returns at once without touching the list selection. Otherwise the
// selection is synced to the empty text, which can move it; FinishOpen allows for that.
void ListerPalette::ClearFilter()
{
    if (!pfilter || !pfilter->SzText()[0])
        return;
    ++cFilterChanges;
    pfilter->Clear();
    if (pfilter->hwnd)
        ::InvalidateRect(pfilter->hwnd, nullptr, TRUE);
    SyncSelectionToFilter(false);
}

// The row is -1 when there is no list window; the text is trimmed, so a filter of blanks comes
// back empty.
void ListerPalette::GetChoice(int* prow, char* szText)
{
    GetFilterText(szText);
    TrimBlanksTabs(szText);
    *prow = plb && plb->hwnd ? LbCurSel(plb->hwnd) : -1;
}

// ---- List helpers ----

void ListerPalette::SelectItem(int row)
{
    // Makes the counters differ on purpose: with cFilterChanges at 5, cSynced becomes 4, and the
    // next sync searches the reloaded list although the text has not changed.
    cSynced = cFilterChanges - 1;
    if (plb && plb->hwnd)
        LbReloadAndSelect(plb->hwnd, row);
}

// The caller must dispose of the result: FinishOpen either passes it to LbSetSelection or frees it
// with FreeHpl.
Plex* ListerPalette::HplexSelection() { return plb && plb->hwnd ? HplexLbSelection(plb->hwnd) : nullptr; }

void ListerPalette::SelectAll()
{
    if (plb && plb->hwnd)
        LbSelectAll(plb->hwnd);
}

int ListerPalette::EditFontAndColor()
{
    if (!plb)
        return 0;
    if (!plb->EditFontColor())
        return 0;
    // The accepted choice is copied into opts.fc, from which SetListBox sets up a list.
    FontColor fc;
    fc.InitArial();
    plb->GetFontColor(&fc);
    opts.fc = fc;
    return 1;
}

// Returns 1 when the selection already reflects the filter or the search succeeds, else 0. With
// cFilterChanges 7 and cSynced 6 it searches; success sets cSynced to 7 and the next call returns
// at once. A failed search leaves cSynced behind, so a later call tries again.
int ListerPalette::SyncSelectionToFilter(bool fTyping)
{
    if ((opts.flags & (lfTypeAhead | lfFilterShown)) != (lfTypeAhead | lfFilterShown))
        return 0;
    if (cFilterChanges == cSynced)
        return 1;
    if (!plb || !plb->hwnd || !pfilter || !pfilter->hwnd)
        return 0;
    // While the list has the focus the user's own row stands, so Enter there opens that row and
    // not the filter's match.
    if (::GetFocus() == plb->hwnd)
        return 0;
    if (!FLbSelectFromWindowText(plb->hwnd, pfilter->hwnd, fTyping ? 0 : 4))
        return 0;
    cSynced = cFilterChanges;
    return 1;
}

void ListerPalette::ActivateWithFilter()
{
    // Visibility and focus are read before Activate, which can change both. The zoom animation
    // runs only if the panel was already visible with the focus elsewhere.
    bool fWasVisible = FIsVisible();
    HWND hwndFocus = ::GetFocus();
    bool fFocusHere = hwndFocus && hwnd && (hwndFocus == hwnd || ::IsChild(hwnd, hwndFocus));
    Activate();
    ClearFilter();
    if (fWasVisible && !fFocusHere && pfilter && pfilter->hwnd && ::IsWindowVisible(pfilter->hwnd) && hwndMainFrame)
        AnimateZoomWindows(hwndMainFrame, pfilter->hwnd);
}

void ListerPalette::FinishOpen()
{
    // The selection is taken before ClearFilter, whose sync can move it, and put back afterwards,
    // so the opened rows stay selected.
    Plex* pplKept = HplexSelection();
    ClearFilter();
    if (pplKept && plb && plb->hwnd)
        LbSetSelection(plb->hwnd, pplKept);
    else if (pplKept)
        FreeHpl(pplKept);
    RestoreShowState();
    ReturnFocus();
}

void ListerPalette::OnFilterNotify(int code)
{
    switch (code) {
    case 3:
    case 0x100:
        // Alerts are held off only during the activation; each SuppressAlerts needs its
        // ResumeAlerts.
        SuppressAlerts();
        Palette::OnActivate(6, 0);
        ResumeAlerts();
        break;
    case 4:
    case 0x200: {
        char sz[cbEditBoxText];
        GetFilterText(sz);
        // One-character filters are kept out of the history: "a" is dropped, "ab" is stored.
        if (strlen(sz) >= 2)
            DlgHistoryAddSz(sz);
        break;
    }
    case 5:
    case 0x300:
        // The order matters: the change is counted first, or the sync would see equal counters and
        // do nothing, and the derived panel gets to update its rows before they are searched.
        ++cFilterChanges;
        FilterTextChanged();
        if ((opts.flags & (lfTypeAhead | lfFilterShown)) == (lfTypeAhead | lfFilterShown))
            SyncSelectionToFilter(true);
        break;
    case 8:
        if (pfilter && pfilter->GetListSel() >= 0)
            ApplyFilterChoice();
        break;
    default:
        break;
    }
}

// ---- Win ----

LRESULT ListerPalette::OnSize(UINT, int, int)
{
    // The arguments are unused, so other methods call this with zeros to lay out again.
    // LayoutToolbar supplies the rectangle that the box and the list then share.
    RECT rc;
    LayoutToolbar(&rc);
    int dx = ScaleToDpi(3);
    rc.left += dx;
    rc.right -= dx + 1;
    // In a very narrow panel the margins would make the width negative; it becomes 0 instead.
    if (rc.right < rc.left)
        rc.right = rc.left;
    int top = rc.top;
    if ((opts.flags & lfFilterShown) && pfilter && pfilter->hwnd) {
        int dxBase = 0, dyBase = 0;
        DlgGetBaseUnits(&dxBase, &dyBase);
        // The box is one and a half base units high, rounded: a dyBase of 16 gives 16 + 8 = 24,
        // and the list starts 3 + 24 + 3 = 30 pixels below rc.top.
        int dy = dyBase + (dyBase + 1) / 2;
        ::MoveWindow(pfilter->hwnd, rc.left, rc.top + 3, rc.right - rc.left, dy, TRUE);
        ::ShowWindow(pfilter->hwnd, SW_SHOWNA);
        top = rc.top + 3 + dy + 3;
    }
    if (plb && plb->hwnd)
        ::MoveWindow(plb->hwnd, rc.left, top, rc.right - rc.left, MaxInt(rc.bottom - top, 0), TRUE);
    return 0;
}

void ListerPalette::OpenStep()
{
    int row;
    char szText[cbEditBoxText];
    GetChoice(&row, szText);
    // OpenItem may destroy the panel, so the window handle is kept in a local and checked before
    // any member is used again. A zero result leaves the filter and the focus alone.
    HWND hwndSelf = hwnd;
    if (OpenItem(row, szText) && ::IsWindow(hwndSelf))
        FinishOpen();
}

LRESULT ListerPalette::OnCommand(int code, int id, HWND hwndCtl)
{
    HWND hwndList = HwndList();
    HWND hwndBox = HwndFilter();
    // The null test matters: without a list hwndList is null too, and a command with no control
    // would be mistaken for a list notice.
    if (hwndCtl && hwndCtl == hwndList) {
        // The list's own notices come with its control id; Enter and Esc in it come as OK and
        // Cancel with no control.
        if (code == 2)
            OpenStep();
        else if (code == 4)
            Palette::OnActivate(1, 0);
        return 0;
    }
    // OK and Cancel coming from the box are let through to the branches below, so they act the
    // same wherever they come from.
    if (hwndCtl && hwndCtl == hwndBox && id != IDOK && id != IDCANCEL) {
        OnFilterNotify(code);
        return 0;
    }
    if (id == IDCANCEL) {
        ClearFilter();
        RestoreShowState();
        ReturnFocus();
        return 0;
    }
    if (id == IDOK) {
        // The selection can lag behind the filter text, so it is brought up to date before the
        // current row is read and opened.
        SyncSelectionToFilter(false);
        OpenStep();
        return 0;
    }
    if (id == cmdListSettings) {
        EditFontAndColor();
        return 0;
    }
    return Palette::OnCommand(code, id, hwndCtl);
}

LRESULT ListerPalette::OnCommandKey(KeyCode kc)
{
    if (plb && plb->hwnd) {
        // Shift is ignored only for the comparison; the list receives the full key code. With Ctrl
        // or Alt held the key goes to the base class.
        KeyCode bare = kc & ~kcShift;
        if (bare == (kcNonChar | VK_UP) || bare == (kcNonChar | VK_DOWN) || bare == (kcNonChar | VK_PRIOR)
            || bare == (kcNonChar | VK_NEXT)) {
            ::SendMessageW(plb->hwnd, msgCommandKey, kc, 0);
            return 0;
        }
    }
    return Palette::OnCommandKey(kc);
}

LRESULT ListerPalette::OnCtlColorEdit(HDC hdc, HWND hwndCtl)
{
    // Returning 0 leaves other controls uncoloured here. The null test keeps a missing control
    // from matching a missing filter box.
    if (!hwndCtl || hwndCtl != HwndFilter())
        return 0;
    return (LRESULT)CtlColorBrush(hdc, ::GetSysColor(COLOR_WINDOWTEXT), ::GetSysColor(COLOR_WINDOW), &hbrFilter);
}

LRESULT ListerPalette::OnDropFiles(HDROP hdrop, int)
{
    DropFiles(hdrop);
    return 0;
}

// ---- Desk::IPalette ----

void ListerPalette::Update(bool, bool)
{
    // Picks up a changed key binding while the panel is visible without the focus; OnHostActivate
    // refreshes the hint on activation changes.
    if (FIsVisible() && !FHasFocus())
        RefreshCue();
}

// Handles only messages for the panel or its descendants. With the box visible, special keys are
// first routed by where they were pressed; everything else goes to IsDialogMessageW, which turns
// Enter and Esc into the OK and Cancel commands OnCommand handles. True means the message is used
// up.
bool ListerPalette::PreTranslateMessage(MSG* pmsg)
{
    if (!hwnd || !pmsg->hwnd || (pmsg->hwnd != hwnd && !::IsChild(hwnd, pmsg->hwnd)))
        return false;
    HWND hwndBox = HwndFilter();
    bool fBoxShown = hwndBox && ::IsWindowVisible(hwndBox);
    if (fBoxShown && FIsKeyMsg(pmsg->message)) {
        // Read from a copy: a plain key's character, taken off the queue here, is made again by
        // the dialog handling below.
        MSG msgCopy = *pmsg;
        KeyCode kc = KeyCodeFromMsg(&msgCopy);
        // Plain and shifted characters are not special, so they reach the focused control as
        // typing.
        bool fSpecial = kc && !(kc & kcMouse) && (kc & (kcCtrl | kcAlt | kcFunction | kcKeypad | kcNonChar));
        if (fSpecial) {
            if (pmsg->hwnd == hwndBox || ::IsChild(hwndBox, pmsg->hwnd)) {
                // Page Down, for instance, is not a key the box keeps, so it goes to the panel and
                // OnCommandKey passes it to the list.
                if (FPlainKeyDown(pmsg) && !FKeyStaysInBox(kc)) {
                    ::SendMessageW(hwnd, msgCommandKey, kc, pmsg->lParam);
                    return true;
                }
            } else if (pmsg->hwnd == HwndList()) {
                // From the list only Ctrl+Tab, with or without Shift, goes to the panel; its other
                // keys take the dialog path.
                KeyCode bare = kc & ~kcShift;
                if (bare == (kcCtrl | VK_TAB) || bare == (kcCtrl | 9)) {
                    ::SendMessageW(hwnd, msgCommandKey, kc, pmsg->lParam);
                    return true;
                }
            } else {
                ::SendMessageW(hwnd, msgCommandKey, kc, pmsg->lParam);
                return true;
            }
        }
    }
    return ::IsDialogMessageW(hwnd, pmsg) != 0;
}

void ListerPalette::SaveSettings(XmlNode* pnode)
{
    Palette::SaveSettings(pnode);
    if (plb && plb->hwnd) {
        LbColumnSet set = {};
        plb->GetColumns(&set);
        set.WriteXml(pnode);
    }
}

bool ListerPalette::LoadSettings(const XmlNode* pnode)
{
    Palette::LoadSettings(pnode);
    LbColumnSet set = {};
    // Saved columns are applied only if the list window already exists, so SetListBox has to come
    // before this call.
    if (set.ReadXml(pnode) && plb && plb->hwnd)
        plb->SetColumns(&set);
    return true;
}

void ListerPalette::OnHostActivate(bool fActive)
{
    // Runs on deactivation too; only activation moves the focus, to the box when it is visible and
    // otherwise to the list.
    RefreshCue();
    if (!fActive)
        return;
    HWND hwndBox = HwndFilter();
    if (hwndBox && ::IsWindowVisible(hwndBox))
        ::SetFocus(hwndBox);
    else if (HWND hwndList = HwndList())
        ::SetFocus(hwndList);
}
