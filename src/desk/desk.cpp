// desk.cpp: the panel base (Desk::Palette) and the idle operations of the docking desktop.
#include "desk/desk.h"
#include "desk/desklay.h"
#include "shell/main.h"
#include "toolbox/bmp.h"
#include "toolbox/dlgalert.h"
#include "toolbox/draw.h"
#include "toolbox/gui.h"
#include "toolbox/heap.h"
#include "toolbox/listbox.h"
#include "toolbox/menu.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/sound.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <cstring>
#include <new>

namespace Desk {

namespace {
int cWindowFailForTest;
}

void SetWindowFailCountForTest(int count) { cWindowFailForTest = count; }

// The seam's next answer: true when this window creation is to fail.
bool FWindowFailForTest()
{
    // A count of 2 makes the next two creations fail; after that every call answers false until
    // the count is set again.
    if (cWindowFailForTest <= 0)
        return false;
    --cWindowFailForTest;
    return true;
}

// Copies at most cchMax bytes of sz, never cutting a UTF-8 character.
void CopyNameMax(char* szOut, const char* sz, int cchMax)
{
    int cch = 0;
    if (sz) {
        // Looking one byte past the limit tells a name that just fits from one that is too long.
        // szOut needs cchMax + 1 bytes; a null sz gives an empty string.
        cch = (int)strnlen(sz, (size_t)cchMax + 1);
        if (cch > cchMax) {
            cch = cchMax;
            // sz[cch] is the first byte left out. While it is a continuation byte the cut lies
            // inside a character, so it moves back: with a limit of 31 and a two-byte character at
            // bytes 30 and 31, 30 bytes are kept.
            while (cch > 0 && ((unsigned char)sz[cch] & 0xC0) == 0x80)
                --cch;
        }
        memmove(szOut, sz, (size_t)cch);
    }
    szOut[cch] = 0;
}

// ---- Panel base ----

void* Palette::operator new(size_t cb, const std::nothrow_t&) noexcept { return PvAllocCb((uint32_t)cb, true); }
void* Palette::operator new(size_t cb)
{
    void* pv = PvAllocCb((uint32_t)cb, true);
    if (!pv)
        throw std::bad_alloc();
    return pv;
}
void Palette::operator delete(void* pv) noexcept { FreePv(pv); }

// Builds only the object. The window, the name and the key map come from Create, so methods that
// can run earlier test hwnd or keymap.h first.
Palette::Palette()
    : szTitle(nullptr), szTabTitle(nullptr), himl(nullptr), szBitmap(nullptr), szSubtitle(nullptr),
      rgCmdContext(nullptr), keymap{0, nullptr}, fViewToolbar(true), pnextUpdate(nullptr), phost(nullptr),
      fHostWasHidden(false), ptb(nullptr), fShown(true), rcContent{}, updatePriority(100), fUpdated(false)
{
    szName[0] = 0;
    szSavedActive[0] = 0;
    rgCmdStorage[0] = 0;
}

Palette::~Palette()
{
    // A panel destroyed on its own leaves its host's list; one going with its host was let go first.
    if (phost)
        phost->RemovePanel(this);
    FreePsz(&szSubtitle);
    FreePsz(&szTitle);
    FreePsz(&szTabTitle);
    FreePsz(&szBitmap);
    if (himl)
        ::ImageList_Destroy(himl);
    himl = nullptr;
    KeyMapFree(&keymap);
}

Palette* Palette::Create(Palette* ppal, const char* szNameIn, const char* szTitleIn, int /*reserved*/)
{
    // Remembers who owns the object: on failure only a panel made here is deleted, while one
    // passed in stays with its caller.
    bool fOwn = ppal == nullptr;
    if (fOwn) {
        ppal = new (std::nothrow) Palette;
        if (!ppal)
            return nullptr;
    }
    // A panel that already has a window keeps it, and only its name, texts and key map are set up
    // below.
    if (!ppal->hwnd) {
        HWND hwndParent = deskMgr.hwndFrame ? deskMgr.hwndFrame : hwndMainFrame;
        RECT rc = {0, 0, 1, 1};
        if (!FRegisterDeskClasses() || FWindowFailForTest()
            || !ppal->CreateRc(L"cor_deskpalette", "", &rc, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, hwndParent)) {
            if (fOwn)
                delete ppal;
            return nullptr;
        }
    }
    CopyNameMax(ppal->szName, szNameIn, cchPanelName);
    ppal->SetTitle(szTitleIn ? szTitleIn : "", false);
    ppal->SetSubtitle("", false);
    ppal->SetTabTitle(szTitleIn ? szTitleIn : "");
    // An existing map is left alone, so keys bound by AddKeys or SetCommands before this call
    // survive.
    if (!ppal->keymap.h)
        KeyMapInit(&ppal->keymap);
    ::DragAcceptFiles(ppal->hwnd, TRUE);
    return ppal;
}

void Palette::Update(bool, bool) {}

// Dialog-style navigation for the keys a dialog moves by (Tab, Enter, Esc without Ctrl or Alt):
// every other key goes on to the key dispatch, where the panel's own key map answers first.
bool Palette::PreTranslateMessage(MSG* pmsg)
{
    if (!hwnd || (pmsg->message != WM_KEYDOWN && pmsg->message != WM_CHAR))
        return false;
    // Only keys meant for the panel or a window inside it are handled; the same key elsewhere is
    // none of its business.
    if (pmsg->hwnd != hwnd && !::IsChild(hwnd, pmsg->hwnd))
        return false;
    WPARAM k = pmsg->wParam;
    bool fNav = pmsg->message == WM_KEYDOWN ? (k == VK_TAB || k == VK_RETURN || k == VK_ESCAPE)
                                            : (k == '\t' || k == '\r' || k == 27);
    if (!fNav || (::GetKeyState(VK_CONTROL) & 0x8000) || (::GetKeyState(VK_MENU) & 0x8000))
        return false;
    // False when the dialog manager did not use the key, which then goes on to the normal
    // dispatch.
    return ::IsDialogMessageW(hwnd, pmsg) != 0;
}

void Palette::SaveSettings(XmlNode* pnode)
{
    pnode->FAddAttr("id", szName);
    pnode->FAddAttrInt("IsHidden", fShown ? 0 : 1);
    pnode->FAddAttrInt("ViewToolbar", fViewToolbar ? 1 : 0);
}

bool Palette::LoadSettings(const XmlNode* pnode)
{
    char sz[256];
    // The stored id may be longer than a panel name: up to 255 characters are read, then cut to
    // 31. Without the attribute the present name stays.
    if (pnode->FGetAttr("id", sz, 255))
        CopyNameMax(szName, sz, cchPanelName);
    // The two defaults differ: with no attributes the panel is shown but its toolbar is hidden.
    fShown = pnode->GetAttrIntOr("IsHidden", 0) == 0;
    fViewToolbar = pnode->GetAttrIntOr("ViewToolbar", 0) != 0;
    if (hwnd)
        ::ShowWindow(hwnd, fShown ? SW_SHOWNA : SW_HIDE);
    if (ptb)
        ToolbarShow(ptb, fViewToolbar);
    // Comes after ToolbarShow, because the layout reserves space only for a toolbar whose window
    // is visible.
    if (hwnd)
        LayoutToolbar(nullptr);
    return true;
}

void Palette::OnHostShow(bool) {}
void Palette::UpdateCommandStates() {}
void Palette::OnHostActivate(bool) {}

void Palette::GetSizeLimits(SIZE* pmin, SIZE* pmax)
{
    // One and a half inches by one: 144 by 96 pixels at 96 dpi.
    pmin->cx = screenInfo.dpiX * 3 / 2;
    pmin->cy = screenInfo.dpiX;
    pmax->cx = pmax->cy = 0;
}

void Palette::GetPreferredSize(SIZE* psize)
{
    psize->cx = 3 * screenInfo.dpiX;
    psize->cy = 2 * screenInfo.dpiX;
}

bool Palette::FHostQuery() { return true; }
void Palette::ShowHelp() { HelpOnTopic(""); }
bool Palette::FDeleteWhenClosed() { return false; }

const char* Palette::SetTitle(const char* sz, bool fRepaint)
{
    if (!sz)
        sz = "";
    // An unchanged title costs no allocation and no repaint. The host's caption shows only its
    // active panel, so other panels just store the text. The return value is the caller's pointer,
    // or "" for null, not the stored copy.
    if (!szTitle || strcmp(szTitle, sz) != 0) {
        AssignSzCopy(&szTitle, sz);
        if (phost && phost->ActivePanel() == this)
            phost->SetTitle(sz, fRepaint);
    }
    return sz;
}

const char* Palette::SetSubtitle(const char* sz, bool fRepaint)
{
    if (!sz)
        sz = "";
    if (!szSubtitle || strcmp(szSubtitle, sz) != 0) {
        AssignSzCopy(&szSubtitle, sz);
        if (phost && phost->ActivePanel() == this)
            phost->SetSubtitle(sz, fRepaint);
    }
    return sz;
}

void Palette::GetTitle(char* szBuf, int cbBuf) const
{
    if (cbBuf <= 0)
        return;
    // cbBuf counts the terminator, so a 256-byte buffer takes at most 255 bytes of title.
    CopyNameMax(szBuf, szTitle ? szTitle : "", cbBuf - 1);
}

void Palette::SetTabTitle(const char* sz) { AssignSzCopy(&szTabTitle, sz ? sz : ""); }

void Palette::SetImage(const char* szBitmapIn)
{
    AssignSzCopy(&szBitmap, szBitmapIn);
    if (himl)
        ::ImageList_Destroy(himl);
    SIZE size;
    himl = szBitmapIn ? HimlFromNamedBitmap(szBitmapIn, RGB(255, 0, 255), &size) : nullptr;
    if (phost && phost->ActivePanel() == this)
        phost->SetActive(-1);
}

int Palette::SetUpdatePriority(int priority)
{
    // The old priority is returned so that a caller can put it back later.
    int old = updatePriority;
    updatePriority = priority;
    return old;
}

void Palette::SetToolbar(const ToolbarButton* rgbtn)
{
    // The new toolbar is made before the old one is destroyed, so a failure leaves the panel with
    // the toolbar it had.
    Toolbar* ptbNew = ToolbarCreate(hwnd, 0, rgbtn, true);
    if (!ptbNew)
        return;
    if (ptb && ptb->hwnd)
        ::DestroyWindow(ptb->hwnd);
    ptb = ptbNew;
    ToolbarShow(ptb, true);
    // The arguments do not matter: OnSize lays out from the real client area.
    OnSize(0, 0, 0);
}

void Palette::ShowToolbar(bool fShow)
{
    // Stops here when nothing changes, so that the layout is not marked as changed for no reason.
    if (fShow == fViewToolbar)
        return;
    fViewToolbar = fShow;
    if (ptb)
        ToolbarShow(ptb, fShow);
    LayoutToolbar(nullptr);
    deskMgr.MarkLayoutChanged();
}

// Splits the client area between toolbar and content, with a 3-pixel gap. With a client height of
// 200 and a 26-pixel bar, a bar on top leaves 29 to 200 for the content and one at the bottom
// leaves 0 to 171. Without a visible toolbar the content gets everything. Has to run again after
// any change of size or toolbar.
const RECT* Palette::LayoutToolbar(RECT* prcOut)
{
    RECT rc = {};
    if (hwnd)
        ::GetClientRect(hwnd, &rc);
    // The toolbar's own style bit is read because IsWindowVisible would also be false while the
    // panel or its host is hidden, and the space would then be lost.
    if (ptb && ptb->hwnd && (::GetWindowLongW(ptb->hwnd, GWL_STYLE) & WS_VISIBLE)) {
        int dy = DyToolbar(ptb);
        RECT rcBar = {rc.left, rc.top, rc.right, rc.top + dy};
        if (deskMgr.fPanelToolbarBottom) {
            rcBar.top = rc.bottom - dy, rcBar.bottom = rc.bottom;
            // In a panel lower than its toolbar the limit gives an empty content area instead of
            // one turned upside down; MinInt does the same for a bar on top.
            rc.bottom = MaxInt(rc.top, rcBar.top - 3);
        } else {
            rc.top = MinInt(rc.bottom, rcBar.bottom + 3);
        }
        ToolbarSetRect(ptb, &rcBar);
    }
    if (hwnd)
        ::InvalidateRect(hwnd, nullptr, TRUE);
    rcContent = rc;
    if (prcOut)
        *prcOut = rc;
    // Points at the member, so the values change with the next layout.
    return &rcContent;
}

void Palette::AddKeys(const KeyBinding* rgkb, int count)
{
    if (!keymap.h)
        KeyMapInit(&keymap);
    for (int i = 0; i < count; ++i)
        KeyMapBind(&keymap, rgkb[i].cmd, rgkb[i].kc);
}

void Palette::FillBackdrop(HDC hdc)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    FillRectColor(hdc, &rc, GetFrameBackColor());
}

void Palette::SetCommands(const PanelCommand* rgpc)
{
    if (!keymap.h)
        KeyMapInit(&keymap);
    int n = 0;
    // Stops at the zero command or after 40; rgCmdStorage has one more slot for the closing zero.
    // A null table gives an empty menu. The commands are copied, so the caller's table need not
    // outlive the call. Key 0 means no binding, and bindings made earlier are not removed.
    for (; rgpc && rgpc[n].cmd && n < cPanelCommandsMax; ++n) {
        rgCmdStorage[n] = rgpc[n].cmd;
        if (rgpc[n].kc)
            KeyMapBind(&keymap, rgpc[n].cmd, rgpc[n].kc);
    }
    rgCmdStorage[n] = 0;
    rgCmdContext = rgCmdStorage;
}

bool Palette::FIsVisible() const
{
    // True only when the panel itself can be seen. FIsShownInHost is also true for a panel hidden
    // behind another tab of a visible host.
    return phost && phost->hwnd && ::IsWindowVisible(phost->hwnd) && hwnd && ::IsWindowVisible(hwnd);
}

bool Palette::FIsShownInHost() const { return phost && phost->hwnd && ::IsWindowVisible(phost->hwnd) && !phost->fMinimized; }
bool Palette::FIsDocked() const { return phost && phost->pzone; }

bool Palette::FHasFocus() const
{
    // Climbs from the focus window to the top, so focus in any nested control counts. GetParent
    // gives the owner of a pop-up, so a pop-up owned by the panel counts as well.
    for (HWND h = ::GetFocus(); h; h = ::GetParent(h))
        if (h == hwnd)
            return hwnd != nullptr;
    return false;
}

bool Palette::FIsActive() const
{
    if (FHasFocus())
        return true;
    HWND hwndFrame = deskMgr.hwndFrame ? deskMgr.hwndFrame : hwndMainFrame;
    // Without the focus, a panel is still active when its host is the frame's last active pop-up
    // and the panel is in front there.
    return phost && hwndFrame && ::GetLastActivePopup(hwndFrame) == phost->hwnd && phost->ActivePanel() == this;
}

void Palette::Show(bool fShow)
{
    if (phost)
        phost->ShowPanel(this, fShow);
}

void Palette::Activate()
{
    Floater* p = phost;
    if (!p)
        return;
    // A zoom flag from an old layout is dropped with a beep, and activation carries on.
    if (p->fZoomedLegacy) {
        p->fZoomedLegacy = false;
        BeepTimes(1);
    }
    if (p->fMinimized) {
        // Its tray tab stays, so that one click on it minimises the host again.
        p->fMinimized = false;
        p->ShowHost(true);
        p->NoteWindowRect();
        deskMgr.MarkLayoutChanged();
    }
    // A panel hidden within its host must first be shown there; one already shown only has to be
    // brought to the front.
    int i = p->IndexOfPanel(this);
    if (!fShown)
        p->ShowPanel(this, true);
    else
        p->SetActive(i);
    p->ShowHost(true);
    // Only a floating host is a top-level window that can be activated; a docked one is a child of
    // its zone.
    if (!p->FIsDocked() && p->hwnd)
        ::SetActiveWindow(p->hwnd);
}

void Palette::DestroyInHost()
{
    // Leaves the host first, so that the host's panel list never holds a panel whose window is
    // gone.
    if (phost)
        phost->RemovePanel(this);
    DestroySelf();
}

void Palette::SaveShowState()
{
    // Notes what RestoreShowState must undo: either the host was hidden, or another panel was in
    // front of this one. At most one of the two is set, and neither when the panel was already
    // visible.
    fHostWasHidden = false;
    szSavedActive[0] = 0;
    if (!phost || !phost->hwnd || !::IsWindowVisible(phost->hwnd))
        fHostWasHidden = true;
    else if (!::IsWindowVisible(hwnd))
        if (Palette* pactive = phost->ActivePanel())
            CopyNameMax(szSavedActive, pactive->szName, cchPanelName);
}

void Palette::RestoreShowState()
{
    Floater* p = phost;
    // The notes are kept when the host is hidden or minimised now, since there is nothing to put
    // back yet.
    if (!p || !p->hwnd || !::IsWindowVisible(p->hwnd) || p->fMinimized)
        return;
    if (fHostWasHidden) {
        fHostWasHidden = false;
        p->ShowHost(false);
        LayoutMainFrame();
        deskMgr.MarkLayoutChanged();
    } else if (szSavedActive[0]) {
        // The panel is looked up by name because positions may have shifted since it was noted. If
        // it has left the host nothing is selected, and the note is dropped either way.
        for (int i = 0; i < p->cPanels; ++i)
            if (strcmp(p->rgppal[i]->szName, szSavedActive) == 0) {
                p->SetActive(i);
                break;
            }
        szSavedActive[0] = 0;
    }
}

void Palette::ReturnFocus()
{
    HWND hwndFrame = deskMgr.hwndFrame ? deskMgr.hwndFrame : hwndMainFrame;
    if (!hwndFrame)
        return;
    ::SetActiveWindow(hwndFrame);
    // The active document window gets the focus; without one, or without an MDI client, the frame
    // does.
    HWND hwndChild = hwndMdiClient ? (HWND)::SendMessageW(hwndMdiClient, WM_MDIGETACTIVE, 0, 0) : nullptr;
    ::SetFocus(hwndChild ? hwndChild : hwndFrame);
}

int Palette::TrackContextMenu(HWND, int, int)
{
    if (!rgCmdContext || !rgCmdContext[0])
        return 0;
    // While the menu is up the panel's own map is current, so that the keys are those of this
    // panel. The old map must be put back before any return.
    KeyMapList* pmapOld = SetCurrentKeyMap(&keymap);
    int cmd = PopupCommandMenu(hwnd, rgCmdContext, true);
    SetCurrentKeyMap(pmapOld);
    return cmd > 0 ? cmd : 0;
}

LRESULT Palette::OnContextMenu(HWND hwndClick, int x, int y)
{
    if (!rgCmdContext)
        return Forward();
    // The menu runs its own message loop, in which the panel's window may be destroyed. The handle
    // is kept in a local so that the test below does not depend on the object.
    HWND hwndSelf = hwnd;
    int cmd = TrackContextMenu(hwndClick, x, y);
    if (cmd <= 0 || !::IsWindow(hwndSelf))
        return 0;
    // List box commands belong to the list that was clicked, not to the panel, provided that
    // window still exists.
    if (FListBoxCommand(cmd) && hwndClick && ::IsWindow(hwndClick))
        ::SendMessageW(hwndClick, WM_COMMAND, (WPARAM)cmd, 0);
    else
        OnCommand(0, cmd, hwnd);
    return 0;
}

LRESULT Palette::OnCommandKey(KeyCode kc)
{
    if (keymap.h && keymap.count > 0) {
        // The panel's own bindings win: the host sees a key only when this map has no command for
        // it.
        int cmd = CmdOfKeyInMap(&keymap, kc, true);
        if (cmd) {
            OnCommand(0, cmd, hwnd);
            return 0;
        }
    }
    if (phost)
        return phost->OnCommandKey(kc);
    return 0;
}

LRESULT Palette::OnCommand(int code, int id, HWND)
{
    if (id == IDCANCEL) {
        // Restoring comes first because it may hide the host; the focus then goes to the document
        // or the frame.
        RestoreShowState();
        ReturnFocus();
    } else if (id == cmdPanelToolbar) {
        ShowToolbar(!fViewToolbar);
        deskMgr.MarkLayoutChanged();
    } else if (id == cmdPanelHide) {
        // Closes the whole host, with every panel in it, not just this one.
        if (phost)
            phost->Close();
    } else if (id < 0xF000 && hwnd) {
        ::SendMessageW(::GetParent(hwnd), WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)hwnd);
    }
    return 0;
}

LRESULT Palette::OnNotify(int idCtl, NMHDR* pnmh)
{
    if (pnmh && (int)pnmh->code == (int)TTN_GETDISPINFOW && ptb) {
        // The key names come from the panel's own map while the text is built.
        KeyMapList* pmapOld = SetCurrentKeyMap(&keymap);
        bool fDone = FToolbarTipText(pnmh);
        SetCurrentKeyMap(pmapOld);
        if (fDone)
            return 0;
    }
    (void)idCtl;
    return Forward();
}

LRESULT Palette::OnEraseBkgnd(HDC hdc)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    FillThemeGradient(hdc, &rc);
    // A nonzero result tells Windows that the background is done.
    return 1;
}

LRESULT Palette::OnPaint()
{
    // The base panel draws nothing, but the pair is needed: it validates the update region,
    // without which WM_PAINT would keep coming.
    PAINTSTRUCT ps;
    ::BeginPaint(hwnd, &ps);
    ::EndPaint(hwnd, &ps);
    return 0;
}

LRESULT Palette::OnSize(UINT, int, int)
{
    LayoutToolbar(nullptr);
    return 0;
}

LRESULT Palette::OnActivate(WPARAM wp, LPARAM)
{
    // The low word is zero when the window is being deactivated. The contents are refreshed only
    // on activation, with alerts held back; each SuppressAlerts needs its ResumeAlerts.
    if (LOWORD(wp)) {
        SuppressAlerts();
        Update(false, false);
        ResumeAlerts();
    }
    return 0;
}

// Through a translucent panel the mouse reaches the window below, except near its edges, where
// the panel can still be taken hold of.
LRESULT Palette::OnNcHitTest(int x, int y)
{
    // Only points in the client area are changed, so borders and the like keep their usual result.
    // In a 300 by 200 panel the inner 280 by 180 lets the mouse through. One less than 20 pixels
    // wide or high has no such area and stays solid.
    LRESULT lr = Forward();
    if (lr == HTCLIENT && FInLayeredWindow(hwnd)) {
        RECT rc;
        GetClientRectScreen(hwnd, &rc);
        ::InflateRect(&rc, -10, -10);
        POINT pt = {x, y};
        if (::PtInRect(&rc, pt))
            return HTTRANSPARENT;
    }
    return lr;
}

} // namespace Desk

// ---- The idle pass's operations ----

void SaveLayoutIfChanged() {}
void ClipPalIdleStep() {}
