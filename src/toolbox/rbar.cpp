// rbar.cpp: the rebar of the main toolbars and its saved layout.
#include "toolbox/rbar.h"
#include "toolbox/erc.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/strings.h"
#include "toolbox/theme.h"
#include "toolbox/xmldoc.h"
#include <commctrl.h>
#include <shlwapi.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

// Keeps a host window with a common-controls rebar inside it, one band per toolbar of a definition
// table, and converts the arrangement to and from a ToolbarLayout that can be stored as XML.
// FRegisterRebarClass has to succeed first; RebarCreate then makes the windows, adds the bands and
// settles the row starts. The Rebar record hangs in the host's window bytes and is deleted on
// WM_DESTROY, so a pointer to it is dead once the host is gone. The record's rgband stays in the
// order of creation while the control holds the order the user sees, so the two are matched by
// band id.
const char ercComctlTooOld[] =
    "Internet Explorer 3.02 or newer, or ComCtl32.dll version 4.70 or newer is required.";

namespace {

const wchar_t wszRebarHost[] = L"cor_Rebar";
const char ercNoWindow[] = "Unable to create window";

// Common-controls version as major * 100 + minor (4.70 = 470); 400 when the library cannot say.
int ComctlVersion()
{
    // Filled in on the first call and reused. 400 is stored before the library is asked, so a
    // failed probe stays below the 470 that FRegisterRebarClass demands. Version 5.82 gives 582.
    static int ver;
    if (ver)
        return ver;
    ver = 400;
    HMODULE hmod = ::GetModuleHandleW(L"comctl32.dll");
    if (!hmod)
        hmod = ::LoadLibraryW(L"comctl32.dll");
    auto pfn = hmod ? (DLLGETVERSIONPROC)(void*)::GetProcAddress(hmod, "DllGetVersion") : nullptr;
    DLLVERSIONINFO dvi = {};
    dvi.cbSize = sizeof dvi;
    if (pfn && SUCCEEDED(pfn(&dvi)))
        ver = (int)(dvi.dwMajorVersion * 100 + dvi.dwMinorVersion);
    return ver;
}
// 4.71 itself still counts as old. The newer paths use variable-height bands, RB_SHOWBAND,
// RB_GETRECT and the double-click toggle style.
bool FNewerThan471() { return ComctlVersion() > 471; }

// All row breaks share one id, so asking for that id gives null and not the first break in the
// table.
const ToolbarDef* PdefOfId(const ToolbarDef* rgdef, int cdef, int idBand)
{
    for (int i = 0; i < cdef; ++i)
        if (rgdef[i].idBand == idBand && idBand != idBandRowBreak)
            return &rgdef[i];
    return nullptr;
}

// Row breaks are passed over so that a name cannot resolve to their shared id. Toolbar ids start
// at 0, so LoadXml can take a negative result as unknown.
int IdOfName(const ToolbarDef* rgdef, int cdef, const char* sz)
{
    for (int i = 0; i < cdef; ++i)
        if (rgdef[i].idBand != idBandRowBreak && FEqualSzNoCase(rgdef[i].szName, sz))
            return rgdef[i].idBand;
    return -1;
}

// The size without the fields added for Windows Vista. An older control refuses a cbSize it does
// not know, and the fields used here all lie within this size.
UINT CbBandInfo() { return REBARBANDINFOW_V6_SIZE; }

// Measures the toolbar's window as it stands and appends a band for it. On false the toolbar has
// no band and is still the caller's to destroy.
bool FAddBand(Rebar* prb, Toolbar* ptb, int idBand, const ToolbarBandLayout& band)
{
    ToolbarSetFlat(ptb, prb->fFlat);
    HWND hwndTb = HwndOfToolbar(ptb);
    RECT rc;
    ::GetWindowRect(hwndTb, &rc);
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    REBARBANDINFOW rbbi = {};
    rbbi.cbSize = CbBandInfo();
    rbbi.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID | RBBIM_BACKGROUND;
    rbbi.fStyle = RBBS_FIXEDBMP | (band.flags & tblVisible ? 0 : RBBS_HIDDEN) | (band.flags & tblNewRow ? RBBS_BREAK : 0)
                  | (FNewerThan471() ? RBBS_VARIABLEHEIGHT : 0);
    rbbi.hwndChild = hwndTb;
    rbbi.wID = (UINT)idBand;
    rbbi.hbmBack = nullptr;
    rbbi.cxMinChild = 0;
    // Minimum, initial and maximum height are all the toolbar's own, so a variable-height band
    // cannot be stretched. The control reads the last three only with RBBS_VARIABLEHEIGHT.
    rbbi.cyMinChild = rbbi.cyChild = rbbi.cyMaxChild = rbbi.cyIntegral = (UINT)cy;
    if (FNewerThan471()) {
        SIZE size = {};
        ToolbarGetMaxSize(ptb, &size);
        rbbi.fMask |= RBBIM_IDEALSIZE;
        rbbi.cxIdeal = (UINT)size.cx;
    } else {
        rbbi.fMask |= RBBIM_IDEALSIZE;
        // Older controls get the window's width held to 10..200 as the ideal size: 350 becomes
        // 200.
        rbbi.cxIdeal = (UINT)std::clamp(cx, 10, 200);
    }
    // A width of 0 or less means the default: the toolbar's width plus a sixth of an inch. At 96
    // dpi a 300 pixel toolbar gets 316.
    rbbi.cx = band.width > 0 ? (UINT)band.width : (UINT)(cx + screenInfo.dpiX / 6);
    // Index -1 appends, so the order of the calls becomes the order of the bands.
    return ::SendMessageW(prb->hwndRebar, RB_INSERTBANDW, (WPARAM)-1, (LPARAM)&rbbi) != 0;
}

RebarBand* PbandOfId(Rebar* prb, int idBand)
{
    for (int i = 0; i < prb->cBands; ++i)
        if (prb->rgband[i].idBand == idBand)
            return &prb->rgband[i];
    return nullptr;
}

// The control lays hidden bands out not at all, their row starts included: a row start of a
// hidden band is carried by the next shown band, so that rows stay where the layout put them.
void ApplyBreaks(Rebar* prb)
{
    int c = (int)::SendMessageW(prb->hwndRebar, RB_GETBANDCOUNT, 0, 0);
    // Set while a hidden band's row start waits for a shown band. With A shown, B hidden with its
    // own break and C shown, C gets the break and is marked fBorrowed. Once B is shown again
    // nothing is carried to C, and C loses the break.
    bool fCarry = false;
    for (int i = 0; i < c; ++i) {
        REBARBANDINFOW rbbi = {};
        rbbi.cbSize = CbBandInfo();
        rbbi.fMask = RBBIM_STYLE | RBBIM_ID;
        if (!::SendMessageW(prb->hwndRebar, RB_GETBANDINFOW, (WPARAM)i, (LPARAM)&rbbi))
            continue;
        RebarBand* pband = PbandOfId(prb, (int)rbbi.wID);
        if (!pband)
            continue;
        bool fBreak = (rbbi.fStyle & RBBS_BREAK) != 0;
        bool fWant;
        if (rbbi.fStyle & RBBS_HIDDEN) {
            fCarry = fCarry || pband->fOwnBreak;
            pband->fBorrowed = false;
            // The hidden band keeps its own break in its style, because that style is taken as the
            // user's choice when the band is next shown.
            fWant = pband->fOwnBreak;
        } else {
            // A shown band's style is what the user left it with, unless it was only borrowed.
            if (!pband->fBorrowed)
                pband->fOwnBreak = fBreak;
            else if (!fBreak)
                pband->fBorrowed = false;
            // A band with its own break borrows nothing: the carried start and its own fall
            // together into one row start.
            pband->fBorrowed = fCarry && !pband->fOwnBreak;
            fWant = pband->fOwnBreak || fCarry;
            // The first shown band uses up the carry. Without this every later band would start a
            // row too.
            fCarry = false;
        }
        if (fWant != fBreak) {
            rbbi.fMask = RBBIM_STYLE;
            rbbi.fStyle = fWant ? rbbi.fStyle | RBBS_BREAK : rbbi.fStyle & ~RBBS_BREAK;
            ::SendMessageW(prb->hwndRebar, RB_SETBANDINFOW, (WPARAM)i, (LPARAM)&rbbi);
        }
    }
}

// Creates a toolbar and a band for each usable entry of the layout, in order of ordinal. An entry
// that fails is skipped and the rest go on, so the rebar may end up with fewer bands than the
// layout.
void AddToolbars(Rebar* prb, const ToolbarLayout* playout)
{
    ToolbarBandLayout rgband[cLayoutBandsMax];
    // The count may come from outside, so it is held to the array's size before the copy.
    int c = std::clamp(playout->cBands, 0, cLayoutBandsMax);
    std::copy(playout->rgband, playout->rgband + c, rgband);
    // Sorting a copy leaves the caller's layout alone. The sort must be stable because LoadXml
    // gives 0 for a missing ordinal: 2, 0, 0 puts the two zeros first in their stored order.
    std::stable_sort(rgband, rgband + c, [](const ToolbarBandLayout& a, const ToolbarBandLayout& b) { return a.ordinal < b.ordinal; });
    HWND hwndParent = ::GetParent(prb->hwndHost);
    for (int i = 0; i < c; ++i) {
        const ToolbarBandLayout& band = rgband[i];
        const ToolbarDef* pdef = PdefOfId(prb->rgdef, prb->cdef, band.idBand);
        // The record holds each toolbar once and at most cRebarBandsMax of them.
        if (!pdef || !pdef->rgbtn || IBandOfToolbar(prb, band.idBand) >= 0 || prb->cBands >= cRebarBandsMax)
            continue;
        // The toolbar starts as a child of the host's parent; inserting its band makes the rebar
        // its parent.
        Toolbar* ptb = ToolbarCreate(hwndParent, band.idBand, pdef->rgbtn, prb->fFlat);
        if (!ptb)
            continue;
        if (!FAddBand(prb, ptb, band.idBand, band)) {
            ::DestroyWindow(HwndOfToolbar(ptb));
            continue;
        }
        ToolbarShow(ptb, (band.flags & tblVisible) != 0);
        // Recorded only after the control took the band, so rgband has no entry without one. The
        // break counts as the band's own until ApplyBreaks decides about borrowing.
        prb->rgband[prb->cBands++] = RebarBand{band.idBand, ptb, (band.flags & tblNewRow) != 0, false};
    }
    // Done once after the loop, since a hidden band's row start may pass to a band inserted later.
    ApplyBreaks(prb);
}

LRESULT CALLBACK RebarHostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_NCCREATE has stored the record and again after WM_DESTROY, so a message that
    // uses it must test it.
    auto prb = (Rebar*)::GetWindowLongPtrW(hwnd, 0);
    switch (msg) {
    case WM_NCCREATE:
        ::SetWindowLongPtrW(hwnd, 0, (LONG_PTR)((CREATESTRUCTW*)lParam)->lpCreateParams);
        break;
    // The slot is cleared before the record is deleted. Child windows are destroyed after their
    // parent's WM_DESTROY, and a late notification from the rebar must find null and not freed
    // memory.
    case WM_DESTROY:
        ::SetWindowLongPtrW(hwnd, 0, 0);
        // The toolbars were made children of the rebar control and go with it.
        delete prb;
        return 0;
    case WM_NOTIFY: {
        auto pnmh = (NMHDR*)lParam;
        // Rows wrapped or dragged by the user change the rebar's height, and the host follows. The
        // notification still goes on to the parent, which can then lay out the rest of its window.
        if (prb && pnmh->hwndFrom == prb->hwndRebar && pnmh->code == RBN_HEIGHTCHANGE) {
            RECT rc;
            ::GetWindowRect(prb->hwndRebar, &rc);
            ::SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return ::SendMessageW(::GetParent(hwnd), WM_NOTIFY, wParam, lParam);
    }
    case WM_COMMAND:
        // A zero lParam is replaced by the host's handle; a real control handle passes unchanged.
        return ::SendMessageW(::GetParent(hwnd), WM_COMMAND, wParam, lParam ? lParam : (LPARAM)hwnd);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return 0;
    case WM_ERASEBKGND:
        // Claiming the background as erased leaves the area to the rebar on top of it and avoids
        // flicker.
        return 1;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Creates the host and then the rebar in it. After a failure hwndHost may already be set, and
// RebarCreate goes by that to choose how to clean up.
bool FCreateWindows(Rebar* prb, HWND hwndParent)
{
    RECT rc;
    ::GetClientRect(hwndParent, &rc);
    // A provisional height of one inch; the control's height notifications and RebarFitParent
    // bring the real one.
    int cy = screenInfo.dpiY > 0 ? screenInfo.dpiY : 96;
    // The record travels as the creation parameter that WM_NCCREATE stores. The host is made
    // without WS_VISIBLE, so nothing appears until RebarShow.
    prb->hwndHost = ::CreateWindowExW(0, wszRebarHost, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                      rc.right, cy, hwndParent, nullptr, ::GetModuleHandleW(nullptr), prb);
    if (!prb->hwndHost) {
        ErcRaise(__FILE__, __LINE__, ercNoWindow);
        return false;
    }
    // CCS_NOPARENTALIGN stops the control from placing and sizing itself along its parent, which
    // is left to RebarFitParent. RBS_VARHEIGHT lets each row take the height of its own bands.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | RBS_BANDBORDERS
                  | RBS_VARHEIGHT | CCS_NODIVIDER | CCS_NOPARENTALIGN | (FNewerThan471() ? RBS_DBLCLKTOGGLE : 0);
    prb->hwndRebar = ::CreateWindowExW(WS_EX_TOOLWINDOW, REBARCLASSNAMEW, L"", style, 0, 0, rc.right, cy, prb->hwndHost,
                                       nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!prb->hwndRebar) {
        ErcRaise(__FILE__, __LINE__, ercNoWindow);
        return false;
    }
    REBARINFO rbi = {sizeof rbi, 0, nullptr};
    if (!::SendMessageW(prb->hwndRebar, RB_SETBARINFO, 0, (LPARAM)&rbi))
        return false;
    ThemeSetWindowTheme(prb->hwndRebar, L" ", L" ");
    ::SendMessageW(prb->hwndRebar, RB_SETBKCOLOR, 0, (LPARAM)GetFrameBackColor());
    return true;
}

} // namespace

// Must run before a rebar is created. The version is checked first, so an old library leaves
// nothing registered.
int FRegisterRebarClass()
{
    if (ComctlVersion() < 470) {
        ErcRaise(__FILE__, __LINE__, ercComctlTooOld);
        return 0;
    }
    WNDCLASSW wc = {};
    wc.style = CS_CLASSDC | CS_DBLCLKS;
    wc.lpfnWndProc = RebarHostProc;
    wc.cbWndExtra = sizeof(void*);   // the record (4 bytes on the 32-bit system the layout names)
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = wszRebarHost;
    // A second call finds the class in place and still succeeds.
    if (!::RegisterClassW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return 0;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_COOL_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    return 1;
}

// Turns the table into a layout in table order. The rows A, break, B give A ordinal 0 and B
// ordinal 1 with tblNewRow.
Rebar* RebarCreateDefault(HWND hwndParent, const ToolbarDef* rgdef, int cdef, bool fFlat, bool fBackdrop)
{
    auto playout = new (std::nothrow) ToolbarLayout;
    if (!playout)
        return nullptr;
    playout->flags = (fFlat ? tlfFlat : 0) | (fBackdrop ? tlfBackdrop : 0);
    // Remembers a break until the next toolbar. Several breaks in a row act as one, and one at the
    // end of the table has no effect.
    bool fBreak = false;
    for (int i = 0; i < cdef && playout->cBands < cLayoutBandsMax; ++i) {
        if (rgdef[i].idBand == idBandRowBreak) {
            fBreak = true;
            continue;
        }
        ToolbarBandLayout& band = playout->rgband[playout->cBands];
        band = {rgdef[i].idBand, 0, playout->cBands,
                (rgdef[i].fShownByDefault ? tblVisible : 0u) | (fBreak ? tblNewRow : 0u)};
        fBreak = false;
        ++playout->cBands;
    }
    Rebar* prb = RebarCreate(hwndParent, rgdef, cdef, playout);
    // RebarCreate keeps no pointer to the layout, so it can go at once.
    delete playout;
    return prb;
}

// Null means no memory or no windows. Toolbars that could not be made do not fail the call.
Rebar* RebarCreate(HWND hwndParent, const ToolbarDef* rgdef, int cdef, const ToolbarLayout* playout)
{
    auto prb = new (std::nothrow) Rebar;
    if (!prb)
        return nullptr;
    prb->fFlat = (playout->flags & tlfFlat) != 0;
    prb->fBackdrop = (playout->flags & tlfBackdrop) != 0;
    // The table is kept by pointer and read again by RebarAddMissingToolbars, so it must outlive
    // the rebar.
    prb->rgdef = rgdef;
    prb->cdef = cdef;
    if (!FCreateWindows(prb, hwndParent)) {
        // Once the host exists it owns the record, and deleting the record here as well would free
        // it twice.
        if (prb->hwndHost)
            ::DestroyWindow(prb->hwndHost);   // frees the record
        else
            delete prb;
        return nullptr;
    }
    AddToolbars(prb, playout);
    return prb;
}

void RebarAddMissingToolbars(Rebar* prb)
{
    if (!prb)
        return;
    auto playout = new (std::nothrow) ToolbarLayout;
    if (!playout)
        return;
    for (int i = 0; i < prb->cdef && playout->cBands < cLayoutBandsMax; ++i) {
        const ToolbarDef& def = prb->rgdef[i];
        if (def.idBand == idBandRowBreak || IBandOfToolbar(prb, def.idBand) >= 0)
            continue;
        // The ordinals only rank the new bands among themselves, as FAddBand appends them after
        // those present: with 3 bands there, they run from 3. The table's row breaks are not
        // applied to them.
        playout->rgband[playout->cBands++] = {def.idBand, 0, prb->cBands + playout->cBands,
                                              def.fShownByDefault ? tblVisible : 0u};
    }
    AddToolbars(prb, playout);
    delete playout;
}

// Reads the arrangement back from the control, so the user's dragging and resizing are included. A
// return of 0 leaves the layout emptied, not as it was.
int RebarGetLayout(const Rebar* prb, ToolbarLayout* playout)
{
    *playout = ToolbarLayout{};
    if (!prb || !prb->hwndRebar)
        return 0;
    int cRows = (int)::SendMessageW(prb->hwndRebar, RB_GETROWCOUNT, 0, 0);
    if (cRows <= 0)
        return 0;
    int cBands = (int)::SendMessageW(prb->hwndRebar, RB_GETBANDCOUNT, 0, 0);
    int row = 0;
    // The lower edge of the current row. With a first row 28 high, a band whose top is at 30
    // starts the second row; if that row is 30 high, the edge moves to 58.
    int yRowBottom = (int)::SendMessageW(prb->hwndRebar, RB_GETROWHEIGHT, 0, 0);
    playout->flags = (prb->fFlat ? tlfFlat : 0) | (prb->fBackdrop ? tlfBackdrop : 0);
    bool fHiddenBreak = false;   // a hidden band since the last shown one starts the row
    for (int i = 0; i < cBands && playout->cBands < cLayoutBandsMax; ++i) {
        REBARBANDINFOW rbbi = {};
        rbbi.cbSize = CbBandInfo();
        rbbi.fMask = RBBIM_STYLE | RBBIM_SIZE | RBBIM_ID;
        if (!::SendMessageW(prb->hwndRebar, RB_GETBANDINFOW, (WPARAM)i, (LPARAM)&rbbi))
            continue;
        ToolbarBandLayout& band = playout->rgband[playout->cBands++];
        bool fHidden = (rbbi.fStyle & RBBS_HIDDEN) != 0;
        // The control's present index becomes the ordinal, which is how a dragged order is kept.
        band = {(int32_t)rbbi.wID, (int32_t)rbbi.cx, i, fHidden ? 0u : tblVisible};
        const RebarBand* pband = PbandOfId(const_cast<Rebar*>(prb), (int)rbbi.wID);
        if (fHidden) {
            // A hidden band has no place of its own on a row: its own break is what it keeps.
            if (pband ? pband->fOwnBreak : (rbbi.fStyle & RBBS_BREAK) != 0) {
                band.flags |= tblNewRow;
                fHiddenBreak = true;
            }
            continue;
        }
        // The row start belongs to a hidden band, which has saved it as its own. Saving it here
        // too would give this band a break of its own after a restore.
        if (pband && pband->fBorrowed)
            fHiddenBreak = true;
        RECT rc = {};
        if (FNewerThan471())
            ::SendMessageW(prb->hwndRebar, RB_GETRECT, (WPARAM)i, (LPARAM)&rc);
        else
            ::GetWindowRect(prb->hwndRebar, &rc);
        // The row count bounds the steps, so the height of a row that does not exist is never
        // added.
        if (rc.top >= yRowBottom && row + 1 < cRows) {
            if (!fHiddenBreak)
                band.flags |= tblNewRow;
            ++row;
            yRowBottom += (int)::SendMessageW(prb->hwndRebar, RB_GETROWHEIGHT, (WPARAM)i, 0);
        }
        fHiddenBreak = false;
    }
    return 1;
}

// On 0 the elements added so far stay in the tree.
int ToolbarLayout::SaveXml(XmlNode* pnodeParent, const char* szElement, const ToolbarDef* rgdef, int cdef) const
{
    XmlNode* pnode = pnodeParent ? pnodeParent->AddChild(szElement) : nullptr;
    XmlNode* pbars = pnode ? pnode->AddChild("Toolbars") : nullptr;
    if (!pbars)
        return 0;
    for (int i = 0; i < cBands && i < cLayoutBandsMax; ++i) {
        const ToolbarBandLayout& band = rgband[i];
        const ToolbarDef* pdef = PdefOfId(rgdef, cdef, band.idBand);
        XmlNode* pbar = pbars->AddChild("Toolbar");
        if (!pbar || !pbar->FAddAttr("Name", pdef ? pdef->szName : "") || !pbar->FAddAttrInt("Width", band.width)
            || !pbar->FAddAttrInt("Ordinal", band.ordinal)
            || !pbar->FAddAttrInt("IsVisible", (band.flags & tblVisible) ? 1 : 0)
            || !pbar->FAddAttrInt("NewRow", (band.flags & tblNewRow) ? 1 : 0))
            return 0;
    }
    return 1;
}

int ToolbarLayout::LoadXml(const XmlNode* pnodeParent, const char* szElement, const ToolbarDef* rgdef, int cdef)
{
    const XmlNode* pnode = pnodeParent ? pnodeParent->FindChild(szElement) : nullptr;
    const XmlNode* pbars = pnode ? pnode->FindChild("Toolbars") : nullptr;
    if (!pbars)
        return 0;
    // Changed only after both elements were found, which keeps the old layout when one is missing.
    // The flags are not in the XML, so the caller sets flat and backdrop after loading.
    cBands = 0;
    flags = 0;
    int cDropped = 0;
    for (const XmlNode* pbar = pbars->firstChild; pbar; pbar = pbar->next) {
        char szName[256] = "";
        if (!pbar->name || strcmp(pbar->name, "Toolbar") != 0)
            continue;
        pbar->FGetAttr("Name", szName, 255);
        int id = IdOfName(rgdef, cdef, szName);
        bool fTwice = false;
        // The first element for a toolbar wins; later ones only add to the dropped count.
        for (int i = 0; i < cBands && !fTwice; ++i)
            fTwice = rgband[i].idBand == id;
        if (id < 0 || fTwice || cBands >= cRebarBandsMax) {
            ++cDropped;
            continue;
        }
        ToolbarBandLayout& band = rgband[cBands++];
        band.idBand = id;
        // Missing attributes read as 0: default width, hidden, no new row. If no element has an
        // ordinal, the stable sort in AddToolbars keeps the document's order.
        band.width = pbar->GetAttrIntOr("Width", 0);
        band.ordinal = pbar->GetAttrIntOr("Ordinal", 0);
        band.flags = (pbar->GetAttrIntOr("IsVisible", 0) ? tblVisible : 0u) | (pbar->GetAttrIntOr("NewRow", 0) ? tblNewRow : 0u);
    }
    if (cDropped)
        LogMsg("Toolbar layout: %d Toolbar elements dropped (unknown, repeated or beyond %d)", cDropped, cRebarBandsMax);
    return 1;
}

// SW_SHOWNA shows the windows without taking the activation from the one that has it.
void RebarShow(Rebar* prb, bool fShow)
{
    if (!prb)
        return;
    ::ShowWindow(prb->hwndRebar, fShow ? SW_SHOWNA : SW_HIDE);
    ::ShowWindow(prb->hwndHost, fShow ? SW_SHOWNA : SW_HIDE);
}

// Sets the rebar's width first, reads the height that results from any rewrapping, and only then
// sizes the host to match.
void RebarFitParent(Rebar* prb)
{
    if (!prb || !prb->hwndHost)
        return;
    HWND hwndParent = ::GetParent(prb->hwndHost);
    // A minimized parent has an empty client area, and fitting to it would squeeze the bands
    // together.
    if (::IsIconic(hwndParent))
        return;
    RECT rc, rcBar;
    ::GetClientRect(hwndParent, &rc);
    ::GetWindowRect(prb->hwndRebar, &rcBar);
    int cy = rcBar.bottom - rcBar.top;
    ::SetWindowPos(prb->hwndRebar, nullptr, 0, 0, rc.right, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // The control may change its height for the new width.
    ::GetWindowRect(prb->hwndRebar, &rcBar);
    ::SetWindowPos(prb->hwndHost, nullptr, 0, 0, rc.right, rcBar.bottom - rcBar.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The result is cleared first, so without a host the caller gets an empty rectangle.
void RebarGetRect(const Rebar* prb, RECT* prc)
{
    *prc = RECT{};
    if (!prb || !prb->hwndHost)
        return;
    ::GetWindowRect(prb->hwndHost, prc);
    ::MapWindowPoints(nullptr, ::GetParent(prb->hwndHost), (POINT*)prc, 2);
}

void RebarRedraw(Rebar* prb)
{
    // Only invalidates, down to the toolbars; the painting comes with the next WM_PAINT messages.
    if (prb && prb->hwndHost)
        ::RedrawWindow(prb->hwndHost, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void RebarDestroy(Rebar* prb)
{
    if (prb && prb->hwndHost)
        ::DestroyWindow(prb->hwndHost);
}

void RebarSetBackColor(Rebar* prb, COLORREF cr)
{
    if (prb && prb->hwndRebar)
        ::SendMessageW(prb->hwndRebar, RB_SETBKCOLOR, 0, (LPARAM)cr);
}

// Looks in the record first, then asks the control for the present index. Dragging a band changes
// that index, so it must not be kept for later.
int IBandOfToolbar(const Rebar* prb, int idBand)
{
    if (!prb || !prb->hwndRebar)
        return -1;
    for (int i = 0; i < prb->cBands; ++i)
        if (prb->rgband[i].idBand == idBand)
            return (int)::SendMessageW(prb->hwndRebar, RB_IDTOINDEX, (WPARAM)idBand, 0);
    return -1;
}

namespace {
Toolbar* PtbOfId(const Rebar* prb, int idBand)
{
    for (int i = 0; prb && i < prb->cBands; ++i)
        if (prb->rgband[i].idBand == idBand)
            return prb->rgband[i].ptb;
    return nullptr;
}
} // namespace

// Changes the toolbar window and its band together, then runs ApplyBreaks, because hiding or
// showing one band can move a row start to or from its neighbour.
void RebarShowToolbar(Rebar* prb, int idBand, bool fShow)
{
    int iBand = IBandOfToolbar(prb, idBand);
    Toolbar* ptb = PtbOfId(prb, idBand);
    if (iBand < 0 || !ptb)
        return;
    if (FNewerThan471()) {
        ToolbarShow(ptb, fShow);
        ::SendMessageW(prb->hwndRebar, RB_SHOWBAND, (WPARAM)iBand, fShow);
        ApplyBreaks(prb);
        return;
    }
    REBARBANDINFOW rbbi = {};
    rbbi.cbSize = CbBandInfo();
    rbbi.fMask = RBBIM_STYLE;
    ::SendMessageW(prb->hwndRebar, RB_GETBANDINFOW, (WPARAM)iBand, (LPARAM)&rbbi);
    // Nothing to do when the band is already in the wanted state.
    if (((rbbi.fStyle & RBBS_HIDDEN) == 0) == fShow)
        return;
    ToolbarShow(ptb, fShow);
    rbbi.fStyle = fShow ? rbbi.fStyle & ~RBBS_HIDDEN : rbbi.fStyle | RBBS_HIDDEN;
    ::SendMessageW(prb->hwndRebar, RB_SETBANDINFOW, (WPARAM)iBand, (LPARAM)&rbbi);
    ApplyBreaks(prb);
}

bool FRebarToolbarVisible(const Rebar* prb, int idBand)
{
    int iBand = IBandOfToolbar(prb, idBand);
    if (iBand < 0)
        return false;
    REBARBANDINFOW rbbi = {};
    rbbi.cbSize = CbBandInfo();
    rbbi.fMask = RBBIM_STYLE;
    // A failed query counts as not visible.
    return ::SendMessageW(prb->hwndRebar, RB_GETBANDINFOW, (WPARAM)iBand, (LPARAM)&rbbi) && !(rbbi.fStyle & RBBS_HIDDEN);
}

void RebarCheckButton(Rebar* prb, int idBand, int cmd, bool fSet)
{
    if (Toolbar* ptb = PtbOfId(prb, idBand); ptb && IBandOfToolbar(prb, idBand) >= 0)
        ToolbarCheckButton(ptb, cmd, fSet);
}

void RebarSetBackdrop(Rebar* prb, bool fBackdrop)
{
    // The stored flag is what RebarGetLayout reports as tlfBackdrop.
    if (!prb || prb->fBackdrop == fBackdrop)
        return;
    prb->fBackdrop = fBackdrop;
    int c = (int)::SendMessageW(prb->hwndRebar, RB_GETBANDCOUNT, 0, 0);
    for (int i = 0; i < c; ++i) {
        REBARBANDINFOW rbbi = {};
        rbbi.cbSize = CbBandInfo();
        rbbi.fMask = RBBIM_BACKGROUND;
        rbbi.hbmBack = nullptr;
        ::SendMessageW(prb->hwndRebar, RB_SETBANDINFOW, (WPARAM)i, (LPARAM)&rbbi);
    }
}
