// cmdwind.cpp: the window commands, the Last Window switcher and the Pick Window and Link Window
// dialogs.
#include "commands/cmdwind.h"
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "commands/cmdhandlers.h"
#include "desk/desk.h"
#include "display/sw.h"
#include "display/swdraw.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/history.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/keymap.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/dlgutil.h"
#include "toolbox/listbox.h"
#include "toolbox/mdi.h"
#include "toolbox/menu.h"
#include "toolbox/plex.h"
#include "toolbox/sound.h"
#include "toolbox/shellsvc.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Set for the whole of LastWindowCmd's loop. The loop dispatches messages, which can bring the
// same command in again, and this flag makes that second call return 2 at once.
// FWindowSwitchRunning shows it to other modules.
bool fSwitchRunning;        // Last Window is in its loop
bool fPickByName = true;    // Pick Window's saved order

// WindowCmd, TileWindowsKeeping and ActivateWindowEntry may pass null here, so FSwPlainMdi has to
// turn a null window down before hwnd is read.
bool FDocWindow(Sw* psw) { return FSwPlainMdi(psw) && psw->hwnd; }

// Compares the pointer with the open documents and does not follow it, so it can be asked about a
// document that has been closed since the pointer was taken.
bool FDocOpen(const Doc* pdoc)
{
    for (Doc* p = pdocFirst; p; p = p->next)
        if (p == pdoc)
            return true;
    return false;
}

// A window seen earlier is still the same one: records are freed at destruction and their memory
// may come back as another window's.
struct SwRef {
    Sw* psw;
    uint32_t id;
    // The id is looked up first and its record compared with the kept pointer. Only when they
    // agree does FDocWindow read through psw, which may otherwise point to freed memory.
    bool FAlive() const { return PswFromId(id) == psw && FDocWindow(psw); }
};

// Gives the windows in the order of the window list, which activation through the recent-use chain
// does not define; RgswDocWindowsMru gives the recent-use order. The result is a copy, so callers
// may minimize or activate windows while they walk it.
std::vector<Sw*> RgswDocWindowsAll()
{
    std::vector<Sw*> v;
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        if (FDocWindow(psw))
            v.push_back(psw);
    return v;
}

// Goes by recent use: with several other windows on the document, the one used last is returned.
Sw* PswOtherOnDoc(Sw* pswCur)
{
    for (Sw* psw : RgswDocWindowsMru())
        if (psw != pswCur && psw->pdoc == pswCur->pdoc)
            return psw;
    return nullptr;
}

// Touches only minimized and maximized windows, so one that already has its normal size is not
// sent a needless restore.
void RestoreIfNeeded(Sw* psw)
{
    if (psw->hwnd && (::IsIconic(psw->hwnd) || ::IsZoomed(psw->hwnd)))
        MdiRestore(psw->hwnd);
}

// A new plain window on the current window's document, at its top line and with its selection.
Sw* PswNewWindowLike(Sw* pswCur)
{
    Sw* psw = SwCreatePlain(pswCur->pdoc, pswCur->lnTop);
    if (!psw)
        return nullptr;
    psw->lnTop = pswCur->lnTop;
    // The selection is copied to a local first, so the new window is set from a value of its own
    // and not from the current window's record.
    Sel sel = pswCur->sel;
    SwSetSelFromSel(psw, &sel);
    SwInvalidate(psw);
    return psw;
}

// UpdateWindow paints at once instead of waiting for a paint message. In the Last Window loop the
// user thus sees each choice before the next key is looked at.
void ActivateAndPaint(Sw* psw)
{
    SwActivate(psw);
    if (psw->hwnd) {
        ::InvalidateRect(psw->hwnd, nullptr, FALSE);
        ::UpdateWindow(psw->hwnd);
    }
}

// Lets everything but keyboard input run: timers, paints and posted messages of the switch.
// False when the program is asked to quit (the request stays for the main loop).
bool FPumpNonKeyMessages()
{
    MSG msg;
    // At most 200 messages are handled in one call, so a steady stream of timers or posted
    // messages cannot keep LastWindowCmd from looking at the keyboard again.
    for (int i = 0; i < 200; ++i) {
        if (!::PeekMessageW(&msg, nullptr, 0, WM_KEYFIRST - 1, PM_REMOVE) &&
            !::PeekMessageW(&msg, nullptr, WM_KEYLAST + 1, 0xFFFFFFFF, PM_REMOVE))
            break;
        // PeekMessage hands out WM_QUIT whatever the filter range, and taking it removes it from
        // the queue. It is therefore posted again with the same exit code before the false return
        // ends the switch.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return true;
}

// The next window of the ring from i in the direction, skipping windows gone meanwhile; -1 when
// none is left.
int INextAlive(const std::vector<SwRef>& ring, int i, int dir)
{
    int c = static_cast<int>(ring.size());
    // k runs up to c itself, so the last window tried is the one at i. With one live window left
    // the result is that window, and -1 means that i is gone as well.
    for (int k = 1; k <= c; ++k) {
        // The remainder of a negative number is negative in C++, hence the second + c and % c.
        // With c = 3, i = 0 and dir = -1: -1 % 3 = -1, then + 3 = 2, the last window of the ring.
        int j = ((i + dir * k) % c + c) % c;
        if (ring[j].FAlive())
            return j;
    }
    return -1;
}

// Shows the first choice at once, then loops while Ctrl is held, moving through a ring fixed at
// the start. Activating windows on the way disturbs the recent-use order, so the old order is
// rebuilt at the end and only the final choice is put in front. Returns 2 when a switch is already
// running or there is no current window, and 0 otherwise, also when fewer than two document
// windows leave nothing to switch to.
int LastWindowCmd()
{
    if (fSwitchRunning || !PswCurrent())
        return 2;
    std::vector<Sw*> mru = RgswDocWindowsMru();
    if (mru.size() < 2)
        return 0;
    // The whole recent-use order, so that windows outside the switch keep their places too.
    std::vector<SwRef> order, ring;
    // This list takes every window of the recent-use chain, while ring holds document windows
    // only. Ids are kept with the pointers because windows can be destroyed while the loop
    // dispatches messages.
    for (Sw* psw = PswCurrent(); psw; psw = psw->pswNextMru)
        order.push_back({psw, psw->idSw});
    for (Sw* psw : mru)
        ring.push_back({psw, psw->idSw});
    fSwitchRunning = true;
    bool fShift = ::GetKeyState(VK_SHIFT) < 0;
    // The ring is in recent-use order. Without Shift the choice starts at its second window; with
    // Shift it starts at the end, the window unused for longest. At least two windows are certain
    // here, so both indexes are valid.
    int iChosen = fShift ? static_cast<int>(ring.size()) - 1 : 1;
    ActivateAndPaint(ring[iChosen].psw);
    // While Ctrl is down, each press of a key bound to this command moves the choice on; any other
    // key ends the switch and stays queued for its window.
    for (;;) {
        MSG msg;
        // The key is only looked at, not taken. Each branch below decides whether to remove it,
        // and leaving the loop without removing it keeps it queued for the window that ends up
        // active.
        if (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE)) {
            UINT m = msg.message;
            bool fDown = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
            bool fUp = m == WM_KEYUP || m == WM_SYSKEYUP;
            if (fUp && msg.wParam == VK_CONTROL)
                break;
            // Key releases, characters and presses of Shift or Ctrl themselves are removed and
            // ignored. Left in the queue, they would be found again on each pass and hide the keys
            // behind them.
            if (!fDown || msg.wParam == VK_SHIFT || msg.wParam == VK_CONTROL) {
                ::PeekMessageW(&msg, msg.hwnd, m, m, PM_REMOVE);
                continue;
            }
            KeyCode kc = KeyCodeFromMsg(&msg);
            // The key is looked up in the current key map instead of being compared with a fixed
            // key, so the switch goes on working when the user binds the command to something
            // else.
            if (CmdOfKeyInMap(GlobalKeyMap(), kc, false) != cmdLastWindow)
                break;
            ::PeekMessageW(&msg, msg.hwnd, m, m, PM_REMOVE);
            // Shift is read again for each press, so the direction can be changed in the middle of
            // a switch.
            bool fBack = ::GetKeyState(VK_SHIFT) < 0;
            int iNext = INextAlive(ring, iChosen, fBack ? -1 : 1);
            if (iNext < 0)
                break;
            iChosen = iNext;
            ActivateAndPaint(ring[iChosen].psw);
            if (!FPumpNonKeyMessages())
                break;
            continue;
        }
        // Covers a Ctrl release that never arrives here as a message, and a command started
        // without Ctrl, as from a menu. The switch then ends on the first pass that finds no key
        // waiting. Both the physical state and the state as of the last message taken must say the
        // key is up.
        if (::GetAsyncKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_CONTROL) >= 0)
            break;
        if (!FPumpNonKeyMessages())
            break;
        // A chosen window that has gone does not end the switch while another window of the ring
        // is left; a replacement is picked after the loop.
        if (!ring[iChosen].FAlive() && INextAlive(ring, iChosen, 1) < 0)
            break;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    // The order as it was, without the windows that went meanwhile, then the choice in front.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (PswFromId(it->id) == it->psw && FSwListed(it->psw))
            SwMoveToFront(it->psw);
    // The chosen window may have closed during the last messages. The next live window of the ring
    // then takes its place, and with none left nothing is activated.
    Sw* pswChosen = ring[iChosen].FAlive() ? ring[iChosen].psw : nullptr;
    if (!pswChosen) {
        int i = INextAlive(ring, iChosen, 1);
        pswChosen = i >= 0 ? ring[i].psw : nullptr;
    }
    if (pswChosen) {
        SwActivate(pswChosen);
        SetCurSw(pswChosen);
    }
    // Cleared before the tabs are refreshed, so that code asking FWindowSwitchRunning during the
    // refresh is told the switch is over.
    fSwitchRunning = false;
    RefreshWindowTabs(1, 0);
    return 0;
}

// Works as a toggle. When the document has another window, that one is destroyed and psw is
// maximized; otherwise a second window is made and the two are tiled. With three windows on the
// document, one call removes only the most recently used of the others.
int SplitWindowCmd(Sw* psw)
{
    if (Sw* pswOther = PswOtherOnDoc(psw)) {
        SwDestroy(pswOther);
        SwActivate(psw);
        MdiMaximize(psw->hwnd);
        return 0;
    }
    Sw* pswNew = PswNewWindowLike(psw);
    if (!pswNew)
        return 2;
    TileWindowsKeeping(psw);
    return 0;
}

// The last window on a document closes the document too, and 2 means that this close did not go
// through. With more windows on it, only this one is destroyed and the document stays open.
int CloseWindowCmd(Sw* psw)
{
    if (CSwOnDoc(psw->pdoc) <= 1) {
        // The document is taken from the window and its path remembered before FCloseDoc, since
        // neither can be read once the close has succeeded.
        Doc* pdoc = psw->pdoc;
        RememberClosedDocPath(pdoc);
        return FCloseDoc(pdoc, true) ? 0 : 2;
    }
    SwDestroy(psw);
    return 0;
}

// Steps through the window list, not through recent use, and wraps at both ends: with three
// windows, going back from index 0 gives (-1 % 3 + 3) % 3 = 2. A current window that is not in the
// list counts as index 0.
int SelectNextWindowCmd(bool fNext)
{
    std::vector<Sw*> all = RgswDocWindowsAll();
    Sw* pswCur = PswCurrent();
    if (all.empty())
        return 1;
    auto it = std::find(all.begin(), all.end(), pswCur);
    int i = it == all.end() ? 0 : static_cast<int>(it - all.begin());
    int c = static_cast<int>(all.size());
    Sw* psw = all[((i + (fNext ? 1 : -1)) % c + c) % c];
    // The position is pushed before the switch and again after it, so the history holds both the
    // place left and the place reached.
    HistoryPushCurPos();
    SwActivate(psw);
    SetCurSw(psw);
    HistoryPushCurPos();
    return 0;
}

int SyncFileWindowsCmd(Sw* pswCur)
{
    for (Sw* psw : RgswDocWindowsAll())
        if (psw != pswCur && psw->pdoc == pswCur->pdoc) {
            // SwScrollBy takes a distance, not a line: with the current window's top line at 120
            // and this one's at 100, it is scrolled by 20. Selections are left alone.
            SwScrollBy(psw, pswCur->lnTop - psw->lnTop);
            SwInvalidate(psw);
        }
    return 0;
}

int LinkAllWindowsCmd()
{
    // The question comes only when linking is about to be turned on; turning it off needs no
    // answer.
    if (!fSwScrollLinked && !FAlertYesNo("OK to link all windows so they will scroll together?"))
        return 2;
    fSwScrollLinked = !fSwScrollLinked;
    return 0;
}

int ActivateSearchResultsCmd()
{
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (pdoc->flags & fDocSearchResults)
            return SwShowDoc(pdoc, -1) ? 0 : 1;
    BeepError();
    return 1;
}

int SpecialColorCmd(Sw* psw)
{
    COLORREF cr = SwGetBackColor(psw);
    if (!FChooseColorTitled("Window Background Color", &cr))
        return 2;
    SwSetBackColor(psw, true, cr);
    return 0;
}

// ---- Link Window dialog ----

enum { lwkLabel = 20, lwkList = linkListKey, lwkTwoWay = linkTwoWayKey };
const DlgItem rgitLinkWindow[] = {
    {0, 2, 1, 40, "Link Window To:", ditLabel, 0, lwkLabel, 0, 0},
    {1, 2, 10, 44, nullptr, ditList, difCentre, lwkList, 0, 0},
    {11, 2, 1, 20, "Two Way", ditCheck, 0, lwkTwoWay, 1, 0},
    {1, 48, 1, 14, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {3, 48, 1, 14, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {5, 48, 1, 14, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// Shared by LinkWindowCmd and the dialog procedure. A list row's number is its index in rows, so
// row 0 always means no link. iSel and fTwoWay carry the starting values in and the user's choices
// out.
struct LinkDlgState {
    std::vector<std::pair<std::string, SwRef>> rows;   // "<none>" first
    int iSel = 0;
    bool fTwoWay = true;
};
// The dialog procedure is given no state of its own and finds it here. LinkWindowCmd sets it
// around DlgRun and then puts the former value back, so a nested run does not leave the outer
// dialog with a dead pointer.
LinkDlgState* plinkRunning;

int32_t LinkWindowProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    LinkDlgState* ps = plinkRunning;
    if (!ps)
        return 0;
    HWND hList = HwndDlgItem(prs, lwkList);
    switch (msg) {
    case dlgmInit:
        LbReload(hList);
        LbSelectRow(hList, ps->iSel);
        ::CheckDlgButton(prs->hwnd, idDlgItemFirst + DlgIndexFromKey(prs, lwkTwoWay), ps->fTwoWay ? BST_CHECKED : 0);
        return 0;
    case dlgmRowCount:
        return key == lwkList ? static_cast<int32_t>(ps->rows.size()) : 0;
    case dlgmRowText:
    case 20: {
        auto st = reinterpret_cast<unsigned char*>(p1);
        // The text is a length-prefixed string. Setting the length to 0 first gives an empty text
        // for another key or for a row number outside rows.
        st[0] = 0;
        if (key == lwkList && p2 >= 0 && p2 < static_cast<intptr_t>(ps->rows.size()))
            StCutFromSz(ps->rows[p2].first.c_str(), st);
        return 0;
    }
    case dlgmCommand:
        if (key == dlgKeyOk) {
            // The choices are copied out while the controls still exist; LinkWindowCmd uses them
            // only after DlgRun has returned.
            ps->iSel = LbCurSel(hList);
            ps->fTwoWay = ::IsDlgButtonChecked(prs->hwnd, idDlgItemFirst + DlgIndexFromKey(prs, lwkTwoWay)) == BST_CHECKED;
        } else if (key == dlgKeyHelp) {
            DlgMarkHelpShown(prs);
        }
        return 0;
    }
    return 0;
}

int LinkWindowCmd(Sw* pswCur)
{
    LinkDlgState st;
    st.rows.push_back({"<none>", SwRef{nullptr, 0}});
    std::vector<std::pair<std::string, SwRef>> others;
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext) {
        // This takes in every MDI window that has a handle, not just the plain document windows
        // FDocWindow accepts.
        if (psw == pswCur || !(psw->grf & fSwMdi) || !psw->hwnd)
            continue;
        char sz[300];
        SwGetCaption(psw, sz);
        others.push_back({sz, SwRef{psw, psw->idSw}});
    }
    std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
        unsigned char stA[256], stB[256];
        StCutFromSz(a.first.c_str(), stA);
        StCutFromSz(b.first.c_str(), stB);
        return CompareNameSt(stA, stB) < 0;
    });
    for (auto& r : others) {
        if (r.second.psw == pswCur->pswLink)
            st.iSel = static_cast<int>(st.rows.size());
        st.rows.push_back(r);
    }
    LinkDlgState* psOuter = plinkRunning;
    plinkRunning = &st;
    DlgTable dt = {0, 0, 13, 64, "Link Window", LinkWindowProc, dlgfRowFirst, 0, rgitLinkWindow};
    // Taken before the dialog runs, because pswCur itself may be destroyed while it is open and
    // its id could not be read afterwards.
    const SwRef refCur{pswCur, pswCur->idSw};
    int key = DlgRun(&dt, 0, nullptr);
    plinkRunning = psOuter;
    // Windows may have closed while the dialog was open, and their records come back as others.
    auto fAlive = [](const SwRef& ref) { return PswFromId(ref.id) == ref.psw && FSwListed(ref.psw); };
    if (key != dlgKeyOk || !fAlive(refCur))
        return 2;
    // Row 0, no selection and a number outside the list all give null here, which LinkWindowTo
    // takes as a request to unlink.
    const SwRef* pref = st.iSel > 0 && st.iSel < static_cast<int>(st.rows.size()) ? &st.rows[st.iSel].second : nullptr;
    if (pref && !fAlive(*pref))
        return 2;
    LinkWindowTo(pswCur, pref ? pref->psw : nullptr, st.fTwoWay);
    return 0;
}

// ---- Pick Window dialog ----

enum { pwkLabel = 20, pwkList = pickListKey };
// Only Done carries difEnds. The other buttons leave the dialog open, and for Activate
// PickWindowProc ends it through DlgEndWith once the action has run.
const DlgItem rgitPickWindow[] = {
    {0, 2, 1, 40, "Window:", ditLabel, 0, pwkLabel, 0, 0},
    {1, 2, 16, 56, nullptr, ditList, difSetByProgram | difCentre, pwkList, 0, 0},
    {1, 60, 1, 14, "Activate", ditButton, difDefault, pickActivate, 0, 0},
    {3, 60, 1, 14, "Done", ditButton, difEnds, pickDone, 0, 0},
    {5, 60, 1, 14, "&Close Window", ditButton, 0, pickClose, 0, 0},
    {7, 60, 1, 14, "&Save", ditButton, 0, pickSave, 0, 0},
    {8, 60, 1, 14, "Sav&e As", ditButton, 0, pickSaveAs, 0, 0},
    {10, 60, 1, 14, "&Minimize", ditButton, 0, pickMinimize, 0, 0},
    {11, 60, 1, 14, "&Restore", ditButton, 0, pickRestore, 0, 0},
    {13, 60, 1, 14, "Tile &Horiz", ditButton, 0, pickTileHorz, 0, 0},
    {14, 60, 1, 14, "Tile &Vert", ditButton, 0, pickTileVert, 0, 0},
    {16, 60, 1, 14, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// The list's rows are numbered as in this vector, so a selection read from the list is valid only
// until PickReload next replaces the rows.
struct PickDlgState {
    std::vector<PickRow> rows;
};
PickDlgState* ppickRunning;

void PickReload(DlgRunState* prs, PickDlgState* ps, Sw* pswSelect)
{
    // The rows are rebuilt before LbReload, since the list gets its count and texts from them
    // through PickWindowProc. If pswSelect is null or has no row, the first row is selected.
    ps->rows = RgPickRows(fPickByName);
    HWND hList = HwndDlgItem(prs, pwkList);
    LbReload(hList);
    int iSel = 0;
    for (size_t i = 0; i < ps->rows.size(); ++i)
        if (pswSelect && ps->rows[i].psw == pswSelect)
            iSel = static_cast<int>(i);
    if (!ps->rows.empty())
        LbSelectRow(hList, iSel);
    // The column's title names the order.
    LbColumn col;
    if (FLbGetColumn(hList, 0, &col))
        LbSetColumn(hList, 0, &col);
}

int32_t PickWindowProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    PickDlgState* ps = ppickRunning;
    if (!ps)
        return 0;
    HWND hList = HwndDlgItem(prs, pwkList);
    switch (msg) {
    case dlgmInit: {
        LbColumn col;
        LbColumnInit(&col);
        col.flags = lbcfStretch | lbcfClickable;
        LbSetSingleColumn(hList, &col);
        LbShowHeader(hList, true);
        PickReload(prs, ps, PswCurrent());
        return 0;
    }
    case dlgmRowCount:
        return key == pwkList ? static_cast<int32_t>(ps->rows.size()) : 0;
    case dlgmRowText:
    case 20: {
        auto st = reinterpret_cast<unsigned char*>(p1);
        st[0] = 0;
        if (key == pwkList && p2 >= 0 && p2 < static_cast<intptr_t>(ps->rows.size()))
            StCutFromSz(ps->rows[p2].text.c_str(), st);
        return 0;
    }
    case lbrColumnTitle: {
        // The first word of the notification holds the address of the title buffer. The title is
        // written there as a zero-terminated string and its length is the answer.
        auto pn = reinterpret_cast<LbNotify*>(p1);
        const char* sz = fPickByName ? "Name" : "Recent";
        strcpy(reinterpret_cast<char*>(pn->w[0]), sz);
        return static_cast<int32_t>(strlen(sz));
    }
    case lbrColumnClick:
        // Clicking the title flips the order, and the new order is kept for later runs and saved
        // with the configuration. The reload then selects the current window, not the row that was
        // selected before.
        SetPickWindowByName(!fPickByName);
        PickReload(prs, ps, PswCurrent());
        return 0;
    case dlgmDoubleClick:
        if (key == pwkList)
            DlgPressItem(prs, pickActivate);
        return 0;
    case dlgmCommand:
        if (key == dlgKeyHelp) {
            DlgMarkHelpShown(prs);
            return 0;
        }
        // Depends on the numbering of the pick keys: every action must lie between pickActivate
        // and pickTileVert. Done falls within that range but has no action.
        if (key >= pickActivate && key <= pickTileVert && key != pickDone) {
            std::vector<int> selected;
            Plex* ppl = HplexLbSelection(hList);
            // The selected row numbers are copied to a vector and the list's own copy is freed
            // before the action runs, so the action works on a fixed set even when it opens or
            // closes windows.
            for (int i = 0; ppl && i < ppl->count; ++i)
                selected.push_back(*static_cast<int32_t*>(PInPl(ppl, i)));
            FreeHpl(ppl);
            PickWindowAction(key, ps->rows, selected, LbCurSel(hList));
            if (key == pickActivate) {
                DlgEndWith(prs, pickActivate);
                return 0;
            }
            // Needed after every action, also one that was cancelled halfway, because windows and
            // documents named in the old rows may be gone.
            PickReload(prs, ps, PswCurrent());
        }
        return 0;
    }
    return 0;
}

int PickWindowCmd()
{
    PickDlgState st;
    PickDlgState* psOuter = ppickRunning;
    ppickRunning = &st;
    DlgTable dt = {0, 0, 18, 76, "Pick Window", PickWindowProc, dlgfRowFirst, 0, rgitPickWindow};
    DlgRun(&dt, 0, nullptr);
    ppickRunning = psOuter;
    return 0;
}

// Rows are a snapshot, so psw may have been freed since. The id lookup comes before FSwListed for
// that reason. A windowless document's row has a null psw and is never alive in this sense.
bool FRowWindowAlive(const PickRow& row) { return row.psw && PswFromId(row.idSw) == row.psw && FSwListed(row.psw); }

// A row's window, made for a windowless document; null when the row's window is gone.
Sw* PswOfRow(const PickRow& row)
{
    if (row.psw)
        return FRowWindowAlive(row) ? row.psw : nullptr;
    // Only a row without a window gets here. Showing its document creates the window, so merely
    // asking for a row's window can open one.
    if (!row.pdoc || !FDocOpen(row.pdoc))
        return nullptr;
    return SwShowDoc(row.pdoc, -1);
}

}  // namespace

// The chain starts at the current window. When that is a document window it is element 0, and
// element 1 is the window used before it, which Last Window and Tile Two Windows rely on.
std::vector<Sw*> RgswDocWindowsMru()
{
    std::vector<Sw*> v;
    for (Sw* psw = PswCurrent(); psw; psw = psw->pswNextMru)
        if (FDocWindow(psw))
            v.push_back(psw);
    return v;
}

// Leaves the current window and pswSecond, which may be null, at normal size and minimizes all
// other document windows before tiling. Does nothing when the current window is not a document
// window.
void TileWindowsKeeping(Sw* pswSecond)
{
    Sw* pswCur = PswCurrent();
    if (!FDocWindow(pswCur))
        return;
    std::vector<Sw*> rgMin;
    // The others are hidden while they are minimized and shown again only after the kept windows
    // are restored, which avoids showing each step. SW_SHOWMINNOACTIVE brings them back without
    // taking the activation.
    for (Sw* psw : RgswDocWindowsAll()) {
        if (psw == pswCur || psw == pswSecond)
            continue;
        ::ShowWindow(psw->hwnd, SW_HIDE);
        MinimizeWindow(psw->hwnd);
        rgMin.push_back(psw);
    }
    RestoreIfNeeded(pswCur);
    if (pswSecond && FDocWindow(pswSecond))
        RestoreIfNeeded(pswSecond);
    for (Sw* psw : rgMin)
        ::ShowWindow(psw->hwnd, SW_SHOWMINNOACTIVE);
    SwActivate(pswCur);
    SetCurSw(pswCur);
    MdiTile(false);
}

// Builds the rows in three steps: windows in the order asked for, then open documents without a
// window, then the menu prefixes. The windowless documents come last in both orders, and their
// null psw and id 0 tell them apart.
std::vector<PickRow> RgPickRows(bool fByName)
{
    std::vector<Sw*> wins = fByName ? RgswDocWindowsAll() : RgswDocWindowsMru();
    std::vector<std::pair<std::string, Sw*>> named;
    for (Sw* psw : wins) {
        char sz[300];
        SwGetCaption(psw, sz);
        named.push_back({sz, psw});
    }
    if (fByName)
        std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
            unsigned char stA[256], stB[256];
            // A leading '!' in the caption is skipped for the comparison only: "!b.c" sorts as
            // "b.c" but is still shown with its mark.
            StCutFromSz(a.first.c_str() + (a.first[0] == '!'), stA);
            StCutFromSz(b.first.c_str() + (b.first[0] == '!'), stB);
            return CompareNameSt(stA, stB) < 0;
        });
    std::vector<PickRow> rows;
    for (auto& r : named)
        rows.push_back({r.first, r.second, r.second->pdoc, r.second->idSw});
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        if (FDocHasWindow(pdoc) || (pdoc->flags & (fDocHidden | fDocScratch | fDocClip)) || pdoc == pdocClipboard)
            continue;
        char szPath[256];
        GetDocPath(pdoc, szPath);
        rows.push_back({std::string(szPath) + "\tno window", nullptr, pdoc, 0});
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        char szPrefix[8];
        // Prefixes are added after sorting, so they follow the final row numbers and have no
        // influence on the order.
        GetMenuPrefix(static_cast<int>(i), false, szPrefix);
        rows[i].text = szPrefix + rows[i].text;
    }
    return rows;
}

// Takes the rows as they were when the list was filled, so row numbers are checked against their
// count and windows and documents are checked again before use. Returns 0 when done, 1 when the
// row to activate has no window any more, and 2 when a close or save was stopped.
int PickWindowAction(int key, const std::vector<PickRow>& rows, const std::vector<int>& selected, int iFocus)
{
    auto fSelected = [&](int i) { return std::find(selected.begin(), selected.end(), i) != selected.end(); };
    int c = static_cast<int>(rows.size());
    switch (key) {
    case pickActivate: {
        // Several rows may be selected, but only the first of them is activated.
        if (selected.empty() || selected[0] < 0 || selected[0] >= c)
            return 0;
        Sw* psw = PswOfRow(rows[selected[0]]);
        if (!psw)
            return 1;
        // A maximized window stays as it is; any other is restored, which brings back a minimized
        // one.
        if (psw->hwnd && !::IsZoomed(psw->hwnd))
            MdiRestore(psw->hwnd);
        SwActivate(psw);
        SetCurSw(psw);
        return 0;
    }
    case pickClose:
        for (int i : selected) {
            if (i < 0 || i >= c)
                continue;
            const PickRow& row = rows[i];
            // A window gone meanwhile has nothing left to close.
            if (!FDocOpen(row.pdoc) || (row.psw && !FRowWindowAlive(row)))
                continue;
            // The windows are counted anew for each row. With both windows of a document selected,
            // the first row finds 2 and destroys just its window; the second finds 1 and closes
            // the document.
            if (row.psw && CSwOnDoc(row.pdoc) > 1) {
                SwDestroy(row.psw);
                continue;
            }
            RememberClosedDocPath(row.pdoc);
            if (!FCloseDoc(row.pdoc, true))
                return 2;
        }
        return 0;
    case pickSave:
    case pickSaveAs:
        // A result of 2 from SaveDoc stops the remaining saves; after any other result the next
        // selected document is tried. Rows whose document has been closed are passed over.
        for (int i : selected)
            if (i >= 0 && i < c && FDocOpen(rows[i].pdoc) && SaveDoc(rows[i].pdoc, key == pickSaveAs) == 2)
                return 2;
        return 0;
    case pickMinimize:
    case pickRestore: {
        // The windows are collected first because PswOfRow may create some. The list of all
        // windows is taken after that, so the new ones are hidden and shown again with the rest.
        std::vector<Sw*> rgsw;
        for (int i : selected)
            if (i >= 0 && i < c)
                if (Sw* psw = PswOfRow(rows[i]))
                    rgsw.push_back(psw);
        std::vector<Sw*> all = RgswDocWindowsAll();
        for (Sw* psw : all)
            ::ShowWindow(psw->hwnd, SW_HIDE);
        for (Sw* psw : rgsw) {
            if (key == pickMinimize)
                MinimizeWindow(psw->hwnd);
            else
                MdiRestore(psw->hwnd);
        }
        // Each window is shown in the state it now has and without being activated, so the loop
        // does not change which window is active.
        for (Sw* psw : RgswDocWindowsAll())
            ::ShowWindow(psw->hwnd, ::IsIconic(psw->hwnd) ? SW_SHOWMINNOACTIVE : SW_SHOWNA);
        return 0;
    }
    case pickTileHorz:
    case pickTileVert: {
        Sw* pswFocus = nullptr;
        // Goes over every row, not only the selected ones: the selected windows are restored and
        // the rest minimized before tiling. A windowless document also gets a window here, through
        // PswOfRow.
        for (int i = 0; i < c; ++i) {
            Sw* psw = PswOfRow(rows[i]);
            if (!psw)
                continue;
            if (fSelected(i))
                MdiRestore(psw->hwnd);
            else
                MinimizeWindow(psw->hwnd);
            if (i == iFocus)
                pswFocus = psw;
        }
        // Activation waits until the loop is done, since restoring and minimizing the other
        // windows can move it.
        if (pswFocus) {
            SwActivate(pswFocus);
            SetCurSw(pswFocus);
        }
        MdiTile(key == pickTileVert);
        return 0;
    }
    }
    return 0;
}

bool FPickWindowByName() { return fPickByName; }

void SetPickWindowByName(bool f)
{
    // The configuration is marked as changed only for a real change, so setting the same order
    // again causes no save.
    if (f != fPickByName) {
        fPickByName = f;
        SetConfigDirty();
    }
}

void LinkWindowTo(Sw* psw, Sw* pswTo, bool fTwoWay)
{
    // The former partner is read before the link is overwritten. On a two-way unlink its link is
    // cleared only if it still points back: with A linked to B and B linked to C, unlinking A
    // leaves B's link to C. FSwListed comes first because the former partner may have been
    // destroyed.
    Sw* pswFormer = psw->pswLink;
    psw->pswLink = pswTo;
    if (pswTo && fTwoWay)
        pswTo->pswLink = psw;
    else if (!pswTo && fTwoWay && pswFormer && FSwListed(pswFormer) && pswFormer->pswLink == psw)
        pswFormer->pswLink = nullptr;
}

bool FWindowSwitchRunning() { return fSwitchRunning; }

// ---- The Window menu's windows ----

namespace {
constexpr int imenuWindow = 7;
uint32_t cSwChangesBuilt;   // window-list and caption changes at the last build
int cMenuChangesBuilt = -1; // menu-set changes right after it
// Kept besides the change counters, so that a menu whose length differs from the last build is
// rebuilt too.
int cItemsBuilt;

bool FWindowEntry(int icmd)
{
    // Numbers below icmdUserFirst are not allocated commands and cannot be window entries, so they
    // are ruled out without filling in a CmdInfo.
    if (icmd < icmdUserFirst)
        return false;
    CmdInfo info;
    FillCmdInfo(icmd, &info, nullptr, false, true);
    return info.icmd == cmdUserWindow;
}

bool FCaptionBefore(Sw* pswA, Sw* pswB)
{
    char szA[300], szB[300];
    SwGetCaption(pswA, szA);
    SwGetCaption(pswB, szB);
    unsigned char stA[256], stB[256];
    StCutFromSz(szA + (szA[0] == '!'), stA);
    StCutFromSz(szB + (szB[0] == '!'), stB);
    return CompareNameSt(stA, stB) < 0;
}
}  // namespace

int IcmdWindowEntry(Sw* psw, bool fAllocate)
{
    // The entry is keyed by the window's id and not by its address. A later window that reuses the
    // memory therefore does not inherit the command of a destroyed one.
    int32_t key = static_cast<int32_t>(psw->idSw);
    int icmd = IcmdFindAllocated(cmdUserWindow, key);
    if (!icmd && fAllocate) {
        AllocatedCmd ac = {cmdUserWindow, key, ""};
        icmd = IcmdAllocate(&ac);
    }
    return icmd;
}

// Replaces the window entries at the end of the menu when windows or menus have changed since the
// last build. True means that it was rebuilt and the current window has an entry; false covers an
// unchanged menu as well.
bool RebuildWindowMenuList()
{
    if (MenuSetCount() <= imenuWindow)
        return false;
    // Saving the menus frees the entries, and a menu edit may have dropped them: then the
    // set's changes differ too.
    if (cSwChangesBuilt == CSwListChanges() && cMenuChangesBuilt == MenuSetChangeCount()
        && cItemsBuilt == MenuItemCount(imenuWindow))
        return false;
    // Entries are removed from the end, so the positions still to be examined do not move. With 12
    // fixed items, 3 windows and Pick Window, c goes from 16 to 15 to 12, and the new entries
    // start at position 12.
    int c = MenuItemCount(imenuWindow);
    if (c > 0 && CmdOfMenuItem(imenuWindow, c - 1) == cmdPickWindow)
        DeleteMenuItem(imenuWindow, --c);
    while (c > 0 && FWindowEntry(CmdOfMenuItem(imenuWindow, c - 1)))
        DeleteMenuItem(imenuWindow, --c);
    RECT rcWork;
    GetWorkAreaOfWindow(hwndMainFrame, &rcWork);
    int dyItem = std::max(1, ::GetSystemMetrics(SM_CYMENUSIZE));
    // Estimates how many entries fit on the screen, kept between 15 and 100. A work area 1040 high
    // with 20 per item gives (1040 - 20) / 20 = 51, and 12 fixed items leave 39.
    int cRoom = std::clamp((static_cast<int>(rcWork.bottom - rcWork.top) - 20) / dyItem - c, 15, 100);
    std::vector<Sw*> wins = DisplayOpts().SortWindowMenuByName ? RgswDocWindowsAll() : RgswDocWindowsMru();
    wins.erase(std::remove_if(wins.begin(), wins.end(), [](Sw* psw) { return psw->pdoc && (psw->pdoc->flags & fDocHidden); }),
               wins.end());
    if (DisplayOpts().SortWindowMenuByName)
        std::stable_sort(wins.begin(), wins.end(), FCaptionBefore);
    int icmdCurrent = 0;
    int n = 0;
    for (Sw* psw : wins) {
        if (n > cRoom)
            break;
        // An entry that cannot be allocated or inserted ends the list early. Pick Window is still
        // added behind the entries made so far, so the windows left out can be reached there.
        int icmd = IcmdWindowEntry(psw, true);
        if (!icmd || !FInsertMenuItem(imenuWindow, c + n, icmd))
            break;
        psw->iWindowMenu = n++;
        if (psw == PswCurrent())
            icmdCurrent = icmd;
    }
    FInsertMenuItem(imenuWindow, c + n, cmdPickWindow);
    if (icmdCurrent)
        CheckMenuCommand(icmdCurrent, true);
    // Recorded last, because the deletions and insertions above change the menus themselves. Taken
    // any earlier, the values would differ at the next call and force another rebuild.
    cSwChangesBuilt = CSwListChanges();
    cMenuChangesBuilt = MenuSetChangeCount();
    cItemsBuilt = MenuItemCount(imenuWindow);
    return icmdCurrent != 0;
}

int ActivateWindowEntry(int icmd)
{
    CmdInfo info;
    FillCmdInfo(icmd, &info, nullptr, false, true);
    // The key is a window id. For a destroyed window the lookup gives no document window, and the
    // stale menu entry ends with 1.
    Sw* psw = info.icmd == cmdUserWindow ? PswFromId(static_cast<uint32_t>(info.key)) : nullptr;
    if (!FDocWindow(psw))
        return 1;
    if (::IsIconic(psw->hwnd))
        MdiRestore(psw->hwnd);
    SwActivate(psw);
    SetCurSw(psw);
    return 0;
}

// The commands in the first switch work without a current document window. The second switch is
// reached only with one, so its handlers use psw and its document without checking them again.
int WindowCmd(int icmd)
{
    Sw* psw = PswCurrent();
    bool fWin = FDocWindow(psw);
    switch (icmd) {
    case cmdCascadeWindows:
        MdiCascade();
        return 0;
    case cmdTileHorizontal:
    case cmdTileVertical:
        MdiTile(icmd == cmdTileVertical);
        return 0;
    case cmdShowClipboard:
        return pdocClipboard && SwShowDoc(pdocClipboard, -1) ? 0 : 1;
    case cmdActivateSearchResults:
        return ActivateSearchResultsCmd();
    case cmdLastWindow:
        return LastWindowCmd();
    case cmdLinkAllWindows:
        return LinkAllWindowsCmd();
    case cmdPickWindow:
        return PickWindowCmd();
    case cmdSelectNextWindow:
    case cmdSelectPrevWindow:
        return SelectNextWindowCmd(icmd == cmdSelectNextWindow);
    }
    // The rest act on the current document window.
    if (!fWin)
        return 1;
    switch (icmd) {
    case cmdTileOneWindow:
        TileWindowsKeeping(nullptr);
        return 0;
    case cmdTileTwoWindows: {
        std::vector<Sw*> mru = RgswDocWindowsMru();
        // fWin makes the current window element 0 here, so element 1 is the document window used
        // before it. With a single window, null is passed and that window is tiled alone.
        TileWindowsKeeping(mru.size() > 1 ? mru[1] : nullptr);
        return 0;
    }
    case cmdSplitWindow:
        return SplitWindowCmd(psw);
    case cmdNewWindow:
        return PswNewWindowLike(psw) ? 0 : 1;
    case cmdCloseWindow:
        return CloseWindowCmd(psw);
    case cmdZoomWindow:
        if (FSwZoomed(psw))
            MdiRestore(psw->hwnd);
        else
            MdiMaximize(psw->hwnd);
        return 0;
    case cmdSyncFileWindows:
        return SyncFileWindowsCmd(psw);
    case cmdLinkWindow:
        return LinkWindowCmd(psw);
    case cmdHorizontalScrollBar:
        if (psw->hwndHBar)
            SwRemoveHScrollBar(psw);
        else if (!FSwAddHScrollBar(psw))
            return 1;
        SetConfigDirty();
        return 0;
    case cmdVertScrollBar:
        SwToggleVertBar(psw);
        SetConfigDirty();
        return 0;
    case cmdSpecialWindowColor:
        return SpecialColorCmd(psw);
    case cmdRemoveWindowColor:
        SwSetBackColor(psw, false, 0xFFFFFF);
        return 0;
    }
    // The overview scroll bar does not exist yet.
    return CmdNotAvailable(icmd);
}
