// wintabpal.cpp: the window tabs bar: its window and strip, building the tabs, the strip's
// notices, its menu, the options and the commands.
#include "desk/wintabpal.h"
#include "commands/cmd.h"
#include "commands/cmdedit.h"
#include "desk/desk.h"
#include "desk/desklay.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "doc/docsave.h"
#include "doc/history.h"
#include "lang/parse.h"
#include "shell/hubinit.h"
#include "shell/main.h"
#include "toolbox/bmp.h"
#include "toolbox/cortab.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/draw.h"
#include "toolbox/gui.h"
#include "toolbox/menu.h"
#include "toolbox/shellsvc.h"
#include "toolbox/heap.h"
#include "toolbox/htmlutil.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Set as the last step of a successful Create and cleared by the destructor. The static functions
// reach the bar through it, so they must cope with null.
WinTabs* pwintabsTheOne;
bool fClassRegistered;
// The hint is shown once per run: OnCommand clears this before the alert.
bool fHintDue = true;
WindowTabSettings settings;

constexpr int cmdClose = 58, cmdCloseWindow = 153, cmdCloseOthers = 811, cmdCopyPath = 805, cmdExplorer = 804,
              cmdWindowTabs = 736, cmdWindowTabOptions = 738;
constexpr int ilangSearchResults = 5;

const int32_t rgcmdTabMenu[] = {cmdClose, cmdCloseOthers, -1, cmdCopyPath, cmdExplorer, -1, cmdWindowTabs,
                                cmdWindowTabOptions, 0};
const char szHint[] = "Window Tabs can be enabled again by selecting View > Window Tabs.";
// The index is the SortOrder value: 0, written as "Name", puts the most recent window first, and
// 1, written as "Usage", sorts by tab name. The null ends the table and must never be picked as an
// order.
const char* const rgszSortOrder[] = {"Name", "Usage", "OpenTime", "ReverseOpenTime", nullptr};

// Decides which windows get a tab. A window that passes has a document, which RebuildTabs relies
// on when it reads pdoc->ilang without a test.
bool FTabbedWindow(Sw* psw)
{
    return psw && psw->hwnd && FSwPlainMdi(psw) && psw->pdoc && !(psw->pdoc->flags & fDocHidden);
}

// Leading underscores and letter case do not count, so "_Init.c" sorts as "init.c". Names that
// differ only in these compare equal, and the stable sort then keeps them most recent first.
int CompareNames(const char* pa, const char* pb)
{
    while (*pa == '_')
        ++pa;
    while (*pb == '_')
        ++pb;
    return _stricmp(pa, pb);
}

// Copies sz into szOut (cbOut bytes) with its markup characters as entities.
void CopyEscaped(const char* sz, char* szOut, int cbOut)
{
    // The escaping works in place on the copy, so szOut must not overlap sz. Text longer than
    // cbOut - 1 bytes is cut before it is escaped.
    snprintf(szOut, (size_t)cbOut, "%s", sz);
    EscapeAngleBrackets(szOut, cbOut);
}

} // namespace

void ResetWindowTabsHintForTest() { fHintDue = true; }

// ---- Options ----

bool WindowTabSettings::WriteXml(XmlNode* pparent) const
{
    XmlNode* p = pparent->AddChild("WindowTabOptions");
    if (!p)
        return false;
    // An order outside the table is saved as 1, which keeps the index off the closing null.
    int order = SortOrder >= 0 && SortOrder < 4 ? SortOrder : 1;
    return p->FAddAttrInt("IsVisible", IsVisible) && p->FAddAttrInt("ShowPathInfo", ShowPathInfo)
           && p->FAddAttrEnum("SortOrder", order, rgszSortOrder);
}

void WindowTabSettings::ReadXml(const XmlNode* pparent)
{
    // With no section, all three options are 1. Once a section is found, IsVisible starts from 0
    // instead, while the other two keep 1 as their starting value.
    IsVisible = ShowPathInfo = SortOrder = 1;
    const XmlNode* p = pparent ? pparent->FindChild("WindowTabOptions") : nullptr;
    if (!p)
        return;
    IsVisible = 0;
    p->ReadAttrIntChecked("IsVisible", 0, 1, nullptr, IsVisible, &IsVisible);
    p->ReadAttrIntChecked("ShowPathInfo", 0, 1, nullptr, ShowPathInfo, &ShowPathInfo);
    // Only "Name" gives the most recent on the left: the open-time orders would leave the strip
    // empty, so they read as tab-name order like any word not in the table.
    char sz[64];
    SortOrder = p->FGetAttr("SortOrder", sz, sizeof sz - 1) && _stricmp(sz, rgszSortOrder[0]) == 0 ? 0 : 1;
}

WindowTabSettings& WindowTabOpts() { return settings; }

// ---- The bar ----

void* WinTabs::operator new(size_t cb, const std::nothrow_t&) noexcept { return PvAllocCb((uint32_t)cb, true); }
// The plain form must throw because the language lets callers assume a non-null result. Create
// uses the nothrow form and tests for null.
void* WinTabs::operator new(size_t cb)
{
    void* pv = PvAllocCb((uint32_t)cb, true);
    if (!pv)
        throw std::bad_alloc();
    return pv;
}
void WinTabs::operator delete(void* pv) noexcept { FreePv(pv); }

WinTabs::WinTabs() = default;

WinTabs::~WinTabs()
{
    // Only the registered bar clears the global and turns the option off. A bar that failed
    // halfway through Create was never registered and leaves both alone.
    if (pwintabsTheOne == this) {
        pwintabsTheOne = nullptr;
        settings.IsVisible = 0;
    }
    if (himl)
        ::ImageList_Destroy(himl);
    himl = nullptr;
}

WinTabs* WinTabs::Get() { return pwintabsTheOne; }

// Returns null when a bar already exists, when there is no main frame, or when a step fails.
// Callers therefore check the global first and call this only when it is null.
WinTabs* WinTabs::Create()
{
    if (pwintabsTheOne)
        return nullptr;
    HWND hwndFrame = hwndMainFrame;
    if (!hwndFrame)
        return nullptr;
    auto p = new (std::nothrow) WinTabs;
    if (!p)
        return nullptr;
    if (!fClassRegistered)
        fClassRegistered = FRegisterWinClass(L"cor_wintabs", 0, nullptr, nullptr, nullptr, 0);
    RECT rc = {0, 0, 0, 0};
    // Until the window exists the object is simply deleted; after that, a failure has to go
    // through DestroySelf so that the window goes too.
    if (!fClassRegistered || !p->CreateRc(L"cor_wintabs", "", &rc, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, hwndFrame)) {
        delete p;
        return nullptr;
    }
    p->ptabs = CorTabControl::Create(p->hwnd);
    // Loaded only to learn the image size, which the image list needs when it is made. The
    // pictures themselves are added by name below, so the bitmap can be released at once.
    HBITMAP hbmp = p->ptabs ? HbmpLoadNamed("bmpFileCode") : nullptr;
    int cx = 0, cy = 0;
    bool fSized = hbmp && FGetBitmapSize(hbmp, &cx, &cy);
    if (hbmp)
        BmpReleaseNamed(hbmp);
    p->himl = fSized ? ::ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, 2, 2) : nullptr;
    // One test covers every earlier failure: without a tab control there is no bitmap, so no size
    // and no image list. The order of the two adds matters, as RebuildTabs and
    // OnWindowCaptionChanged use index 1 for search results.
    if (!p->himl || ImageListAddBitmapRes(p->himl, "bmpFileCode") < 0 || ImageListAddBitmapRes(p->himl, "bmpFileSearch") < 0) {
        p->DestroySelf();
        return nullptr;
    }
    p->ptabs->SetContextMenu(rgcmdTabMenu);
    p->ptabs->SetStyle(0);
    p->ptabs->SetCloseButtons(2);
    p->ptabs->SetImageList(p->himl);
    if (screenInfo.hfontUi)
        ::SendMessageW(p->ptabs->hwnd, WM_SETFONT, (WPARAM)screenInfo.hfontUi, FALSE);
    ::ShowWindow(p->ptabs->hwnd, SW_SHOWNA);
    pwintabsTheOne = p;
    ::ShowWindow(p->hwnd, SW_SHOWNA);
    return p;
}

int WinTabs::DyWanted() const
{
    // IsWindowVisible also looks at the parents, so the height is 0 while the main frame itself is
    // hidden.
    if (!hwnd || !::IsWindowVisible(hwnd) || !ptabs)
        return 0;
    SIZE size;
    ptabs->CalcSize(&size);
    return size.cy;
}

// szBuf must hold 300 bytes. The result is already escaped and goes to the strip as it is.
void WinTabs::TabCaption(Sw* psw, bool fPath, char* szBuf) const
{
    char sz[300];
    if (fPath && psw->pdoc) {
        char szName[256];
        GetDocCaption(psw->pdoc, szName, true);
        // iWindow counts from 0 and only later windows of a document get a number: the first shows
        // "main.c", the one with iWindow 1 shows "main.c:2".
        if (psw->iWindow > 0)
            snprintf(sz, sizeof sz, "%s:%d", szName, psw->iWindow + 1);
        else
            snprintf(sz, sizeof sz, "%s", szName);
    } else {
        SwGetCaption(psw, sz);
    }
    // Labels are markup: a name with "&" or "<" is shown as it is.
    CopyEscaped(sz, szBuf, 300);
}

// Joins the path, the symbol at the first selected line and the document type, leaving out the
// last two when empty. szBuf must hold 256 bytes, and is an empty string when there is no window
// or document.
void WinTabs::TipText(Sw* psw, char* szBuf) const
{
    szBuf[0] = 0;
    if (!psw || !psw->pdoc)
        return;
    char szPath[256];
    GetDocPath(psw->pdoc, szPath);
    char szPiece[256];
    CopyEscaped(szPath, szPiece, sizeof szPiece);
    std::string s = szPiece;
    char szSym[256];
    if (FGetSymbolAtLine(psw->pdoc, psw->sel.lnFirst, szSym, true) && szSym[0]) {
        CopyEscaped(szSym, szPiece, sizeof szPiece);
        char sz[300];
        snprintf(sz, sizeof sz, "<br><hr><b>%s</b>", szPiece);
        s += std::string(sz).substr(0, 255);
    }
    char szType[64];
    GetDocTypeName(psw->pdoc, szType);
    if (szType[0]) {
        CopyEscaped(szType, szPiece, sizeof szPiece);
        char sz[300];
        snprintf(sz, sizeof sz, "<br><i>Type: %s</i>", szPiece);
        s += std::string(sz).substr(0, 255);
    }
    // Cut at 255 bytes, never inside an entity or a tag.
    size_t cb = s.size();
    if (cb > 255) {
        cb = 255;
        size_t lt = s.rfind('<', cb), gt = s.rfind('>', cb);
        if (lt != std::string::npos && (gt == std::string::npos || gt < lt))
            cb = lt;
        size_t amp = s.rfind('&', cb), semi = s.rfind(';', cb);
        if (amp != std::string::npos && (semi == std::string::npos || semi < amp) && cb - amp < 6)
            cb = amp;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character starts
        // at 254, s[255] is such a byte, so cb drops to 254 and the whole character is left out.
        while (cb > 0 && ((unsigned char)s[cb] & 0xC0) == 0x80)
            --cb;
    }
    memcpy(szBuf, s.data(), cb);
    szBuf[cb] = 0;
}

// Fills the strip from the window list, most recent first. In name order it then measures how many
// tabs fit, sorts just those and fills the strip again.
void WinTabs::RebuildTabs(Sw* pswActive)
{
    if (!ptabs)
        return;
    // Holds painting so that the first, unsorted fill is not seen. Each way out from here on must
    // release it.
    ptabs->HoldPaint(true);
    ptabs->DeleteAllTabs();
    // Taken before the work starts, so a change counted during the build leaves the two counters
    // unequal and the next pass builds again.
    cBuilt = cChanges;
    if (settings.SortOrder < 0 || settings.SortOrder > 1) {
        ptabs->HoldPaint(false);
        ptabs->Repaint();
        return;
    }
    struct Tab {
        Sw* psw;
        char szLabel[300];
        char szName[300];
    };
    std::vector<Tab> tabs;
    for (Sw* psw = PswCurrent(); psw; psw = psw->pswNextMru)
        if (FTabbedWindow(psw)) {
            tabs.emplace_back();
            Tab& t = tabs.back();
            t.psw = psw;
            SwGetCaption(psw, t.szName);
            if (settings.ShowPathInfo)
                TabCaption(psw, true, t.szLabel);
            else
                CopyEscaped(t.szName, t.szLabel, sizeof t.szLabel);
        }
    // The user value is the window pointer: FindUserValue looks tabs up by it and the notices read
    // it back. Tab i has to stay tabs[i], because the fitting count below indexes both.
    auto insertAll = [&] {
        for (const Tab& t : tabs) {
            int image = t.psw->pdoc->ilang == ilangSearchResults ? 1 : -1;
            ptabs->InsertTab(-1, t.szLabel, image, (intptr_t)t.psw);
        }
    };
    insertAll();
    if (settings.SortOrder == 1 && !tabs.empty()) {
        // The windows that fit, most recent first, go to the front in name order.
        RECT rc;
        ::GetClientRect(ptabs->hwnd, &rc);
        // FTabShown depends on a layout for the current width. With ten windows of which four fit,
        // cFit becomes 4: those four are sorted by name and the other six follow, most recent
        // first.
        ptabs->Layout(&rc);
        int cFit = 0;
        while (cFit < (int)tabs.size() && ptabs->FTabShown(cFit))
            ++cFit;
        // When not even the first tab fits, all of them are sorted by name.
        if (cFit == 0)
            cFit = (int)tabs.size();
        std::stable_sort(tabs.begin(), tabs.begin() + cFit,
                         [](const Tab& a, const Tab& b) { return CompareNames(a.szName, b.szName) < 0; });
        ptabs->DeleteAllTabs();
        insertAll();
    }
    int iActive = pswActive ? ptabs->FindUserValue((intptr_t)pswActive) : -1;
    // An active tab out of sight is left unselected in name order. Otherwise RefreshWindowTabs
    // would find a hidden selection and build again on every pass.
    if (iActive >= 0 && settings.SortOrder == 1 && !ptabs->FTabShown(iActive))
        iActive = -1;
    ptabs->HoldPaint(false);
    ptabs->SelectTabQuiet(iActive);   // painted now, with the new tabs
}

// Only counts the change. The build waits for SyncIfStale or RefreshWindowTabs, so many changes in
// a row cost one build.
void WinTabs::MarkStale()
{
    if (pwintabsTheOne)
        ++pwintabsTheOne->cChanges;
}

void WinTabs::ForgetWindow(Sw* psw)
{
    WinTabs* p = pwintabsTheOne;
    if (!p)
        return;
    ++p->cChanges;
    // The tab goes at once rather than at the next build, because its user value points to the
    // window being forgotten.
    int i = p->ptabs && psw ? p->ptabs->FindUserValue((intptr_t)psw) : -1;
    if (i >= 0)
        p->ptabs->DeleteTab(i);
}

void WinTabs::OnWindowActivated() { MarkStale(); }

// Relabels the tab in place and returns its index, or -1 when there is no bar or no tab for the
// window.
int WinTabs::OnWindowCaptionChanged(Sw* psw)
{
    WinTabs* p = pwintabsTheOne;
    if (!p || !p->ptabs || !psw)
        return -1;
    int i = p->ptabs->FindUserValue((intptr_t)psw);
    if (i < 0)
        return -1;
    char sz[300];
    p->TabCaption(psw, settings.ShowPathInfo != 0, sz);
    int image = psw->pdoc && psw->pdoc->ilang == ilangSearchResults ? 1 : -1;
    p->ptabs->SetTab(i, sz, image, (intptr_t)psw);
    // A new name may belong elsewhere in name order, so a build is due. In most recent order the
    // name does not affect the position.
    if (settings.SortOrder == 1)
        ++p->cChanges;
    return i;
}

void WinTabs::SyncIfStale()
{
    WinTabs* p = pwintabsTheOne;
    if (p && p->cBuilt != p->cChanges)
        p->RebuildTabs(PswCurrent());
}

void WinTabs::SetVisible(bool fVisible)
{
    settings.IsVisible = fVisible;
    deskMgr.MarkLayoutChanged();
    WinTabs* p = pwintabsTheOne;
    if (fVisible && !p)
        p = Create();
    // Hiding keeps the bar and its tabs, so showing it later needs no new window. This comes
    // before the layout because DyWanted gives 0 for a hidden bar.
    if (p && p->hwnd)
        ::ShowWindow(p->hwnd, fVisible ? SW_SHOWNA : SW_HIDE);
    LayoutMainFrame();
}

int WinTabs::CmdToggle()
{
    WinTabs* p = pwintabsTheOne;
    // The choice follows what is on screen rather than the stored option, so the command brings up
    // a bar that is missing even if the option says visible.
    bool fVisibleNow = p && p->hwnd && ::IsWindowVisible(p->hwnd);
    settings.IsVisible = !fVisibleNow;
    deskMgr.MarkLayoutChanged();
    // If the bar cannot be made, the option goes back to 0 and the result is 1.
    if (settings.IsVisible && !p && !(p = Create())) {
        settings.IsVisible = 0;
        return 1;
    }
    if (p && p->hwnd)
        ::ShowWindow(p->hwnd, settings.IsVisible ? SW_SHOWNA : SW_HIDE);
    LayoutMainFrame();
    if (settings.IsVisible) {
        // Here p is not null: the bar existed or was just made. The raised count makes the refresh
        // rebuild the strip.
        ++p->cChanges;
        RefreshWindowTabs(0, 0);
    }
    return 0;
}

namespace {

constexpr int keyUseTabs = 10, keyShowPath = 11, keySortGroup = 12, keyRecent = 13, keyName = 14;

// The items that carry a value must keep the order of values[] in CmdOptions: the two check boxes,
// then the radio group. The first radio gives 0, which is also the SortOrder for most recent
// first.
const DlgItem rgitTabOptions[] = {
    {0, 40, 1, 12, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 40, 1, 12, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {4, 40, 1, 12, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 1, 2, 37, "Window tabs appear above the source window area and always show tabs for the most recently activated windows.",
     ditLabel, 0, 0, 0, 0},
    {2, 1, 4, 37, "Options", ditGroupBox, 0, 0, 0, 0},
    {3, 2, 1, 34, "Use window tabs", ditCheck, 0, keyUseTabs, 0, 0},
    {4, 2, 1, 34, "Show path information in tabs", ditCheck, 0, keyShowPath, 0, 0},
    {6, 1, 4, 37, "Tab Sorting", ditGroupBox, 0, 0, 0, 0},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, keySortGroup, 0, 0},
    {7, 2, 1, 34, "&Most recent on the left", ditRadio, 0, keyRecent, 0, 0},
    {8, 2, 1, 34, "&Tab name", ditRadio, 0, keyName, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtTabOptions = {0, 0, 1100, 53, "Window Tab Options", nullptr, dlgfCaption, 0, rgitTabOptions};

} // namespace

int WinTabs::CmdOptions()
{
    // The dialog edits values[], so the options change only after OK. Any other ending restores
    // the saved copy and returns 2.
    WindowTabSettings saved = settings;
    intptr_t values[] = {settings.IsVisible, settings.ShowPathInfo, settings.SortOrder == 0 ? 0 : 1};
    if (DlgRun(&dtTabOptions, sizeof dtTabOptions, values) != dlgKeyOk) {
        settings = saved;
        return 2;
    }
    int order = values[2] == 0 ? 0 : 1;
    if (order != settings.SortOrder) {
        settings.SortOrder = order;
        deskMgr.MarkLayoutChanged();
        MarkStale();
    }
    if ((values[1] != 0) != (settings.ShowPathInfo != 0)) {
        settings.ShowPathInfo = values[1] != 0;
        deskMgr.MarkLayoutChanged();
        MarkStale();
    }
    bool fVisible = values[0] != 0;
    // Compared with the window's real state, so SetVisible and its layout run only when the bar
    // has to appear or go.
    if (fVisible != (pwintabsTheOne && ::IsWindowVisible(pwintabsTheOne->hwnd)))
        SetVisible(fVisible);
    else
        settings.IsVisible = fVisible;
    // Read again here because SetVisible may just have created the bar.
    if (WinTabs* p = pwintabsTheOne) {
        ++p->cChanges;
        RefreshWindowTabs(0, 0);
        RedrawWindowAll(p->hwnd);
    }
    return 0;
}

LRESULT WinTabs::OnNotify(int, NMHDR* pnmh)
{
    if (!pnmh || !ptabs || pnmh->hwndFrom != ptabs->hwnd)
        return Forward();
    int code = (int)pnmh->code;
    if (code == tcnSelChange) {
        auto psw = (Sw*)ptabs->GetSelectedUser();
        // The tab may outlive its window, so the pointer is checked against the window list before
        // use.
        if (psw && psw != (Sw*)-1 && FSwListed(psw)) {
            // Recorded on both sides of the switch, so the history holds the place left as well as
            // the place reached.
            HistoryPushCurPos();
            SwActivate(psw);
            HistoryPushCurPos();
        }
    } else if (code == tcnClose) {
        auto psw = (Sw*)ptabs->GetTabUser((int)pnmh->idFrom);
        if (psw && FSwListed(psw)) {
            // RunCmd takes no window, so the tab's window is made current first. After the command
            // psw may be gone and is not used again.
            SwActivate(psw);
            RunCmd(cmdCloseWindow, cmdsrcMenu);
            RefreshWindowTabs(0, 0);
        }
    } else if (code == tcnGetTip) {
        auto pnm = (NmTabTip*)pnmh;
        auto psw = (Sw*)ptabs->GetTabUser(pnm->index);
        // Emptied first, so a tab whose window is no longer listed gets an empty tip.
        pnm->szText[0] = 0;
        if (psw && FSwListed(psw))
            TipText(psw, pnm->szText);
    }
    return 0;
}

LRESULT WinTabs::OnCommand(int code, int id, HWND hwndCtl)
{
    // These two commands concern the whole bar and are handled before a tab is looked for.
    if (id == cmdWindowTabs) {
        CmdToggle();
        if (fHintDue && !(pwintabsTheOne && ::IsWindowVisible(pwintabsTheOne->hwnd))) {
            fHintDue = false;
            AlertInfo(szHint);
        }
        return 0;
    }
    if (id == cmdWindowTabOptions) {
        CmdOptions();
        return 0;
    }
    int iTab = ptabs ? ptabs->ContextTab() : -1;
    auto psw = iTab >= 0 ? (Sw*)ptabs->GetTabUser(iTab) : nullptr;
    // Without a usable tab the four tab commands end here and do nothing; other commands are
    // passed on.
    if (!psw || !FSwListed(psw))
        return id == cmdClose || id == cmdCloseOthers || id == cmdCopyPath || id == cmdExplorer ? 0 : Forward();
    char szPath[256];
    switch (id) {
    case cmdClose:
        SwActivate(psw);
        RunCmd(cmdCloseWindow, cmdsrcMenu);
        RefreshWindowTabs(0, 0);
        return 0;
    case cmdCloseOthers:
        SwActivate(psw);
        RunCmd(cmdCloseOthers, cmdsrcMenu);
        RefreshWindowTabs(0, 0);
        return 0;
    case cmdCopyPath:
        GetDocPath(psw->pdoc, szPath);
        // A document without a path leaves the clipboard as it was.
        if (szPath[0])
            SetClipboardLine(szPath);
        return 0;
    case cmdExplorer:
        GetDocPath(psw->pdoc, szPath);
        if (szPath[0])
            ShowInExplorer(szPath);
        return 0;
    default:
        break;
    }
    (void)code, (void)hwndCtl;
    return Forward();
}

LRESULT WinTabs::OnRButtonUp(UINT, int, int)
{
    TrackCommandPopup(hwnd, rgcmdTabMenu);
    return 0;
}

LRESULT WinTabs::OnParentNotify(UINT event, UINT idChild, LPARAM lp)
{
    (void)idChild, (void)lp;
    return event == WM_RBUTTONUP ? 0 : Forward();
}

LRESULT WinTabs::OnSize(UINT, int cx, int)
{
    if (ptabs) {
        SIZE size;
        ptabs->CalcSize(&size);
        ::SetWindowPos(ptabs->hwnd, nullptr, 0, 0, cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The width decides how many tabs fit, and so which ones are sorted by name, so a new size
    // calls for a build.
    ++cChanges;
    return 0;
}

LRESULT WinTabs::OnEraseBkgnd(HDC hdc)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    FillThemeBack(hdc, &rc);
    // Nonzero tells Windows that the background is already painted.
    return 1;
}

// ---- The idle pass's step ----

void RefreshWindowTabs(int fForce, int)
{
    WinTabs* p = WinTabs::Get();
    if (!p || !p->ptabs)
        return;
    Sw* pswActive = PswCurrent();
    if (fForce || p->cBuilt != p->cChanges)
        p->RebuildTabs(pswActive);
    // The active window's tab beyond those that fit: built again, it comes to the front.
    int iSel = p->ptabs->GetSelection();
    // Runs once per call, so a call builds at most twice.
    if (iSel >= 0 && !p->ptabs->FTabShown(iSel)) {
        ++p->cChanges;
        p->RebuildTabs(pswActive);
    }
}
