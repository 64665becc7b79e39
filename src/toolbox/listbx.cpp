// listbx.cpp: the ListBox object over the list control, its column settings and the floating
// list pop-up.
#include "toolbox/listbx.h"
#include "toolbox/coreditbox.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

// ---- ListBox ----

ListBox::ListBox() = default;

ListBox::~ListBox()
{
    // A "Font & Colors" run showing its changes on this list stops doing so.
    FontColorListGone(this);
    DeleteFontHandle(hfontOwned);
    hfontOwned = nullptr;
}

void ListBox::DeleteSelf(int flags)
{
    DeleteFontHandle(hfontOwned);
    hfontOwned = nullptr;
    WinWrapper::DeleteSelf(flags);
}

bool ListBox::Create(HWND hwndParent, const RECT* prc, const LbOptions* plo, bool fVisible)
{
    if (hwnd)
        return false;
    LbOptions lo;
    if (plo)
        lo = *plo;
    else
        LbInitOptions(&lo);
    lo.pfnNotify = RouteRequest;
    RECT rc = prc ? *prc : RECT{0, 0, 1, 1};
    HWND hwndNew = HwndLbCreate(hwndParent, &rc, &lo, fVisible);
    if (!hwndNew)
        return false;
    if (hfontOwned)
        ::SendMessageW(hwndNew, WM_SETFONT, (WPARAM)hfontOwned, FALSE);
    else
        FontDescFromHfont(HfontLb(hwndNew), deviceScreen, &fontDesc);
    if (!Attach(hwndNew, nullptr)) {
        ::DestroyWindow(hwndNew);
        return false;
    }
    // The control asked for its rows while nobody was bound to answer.
    LbReload(hwndNew);
    return true;
}

int32_t ListBox::RouteRequest(LbNotify* pn)
{
    if (!pn || !pn->hwnd)
        return 0;
    auto pwin = (Win*)::GetWindowLongPtrW(pn->hwnd, GWLP_USERDATA);
    auto plb = dynamic_cast<ListBox*>(pwin);
    if (!plb || plb->hwnd != pn->hwnd)
        return 0;
    return plb->Dispatch(pn);
}

int32_t ListBox::Dispatch(LbNotify* pn)
{
    intptr_t* w = pn->w;
    int item = (int)pn->item;
    switch (pn->code) {
    case lbrCount: return GetCount();
    case lbrText: return GetItemText(item, (int)w[1], (char*)w[0]);
    case lbrRowHeight: return GetRowHeight();
    case lbrMouse: return OnMouse(pn);
    case lbrKey: return OnKey((KeyCode)w[0]);
    case lbrTranslateKey: return TranslateKey((KeyCode)w[0]);
    case lbrTypeAhead: return Reserved6(w[0]);
    case 11: Reserved7(); return 0;
    case lbrBeginDrag: {
        RECT rc = {(LONG)w[0], (LONG)w[1], (LONG)w[2], (LONG)w[3]};
        return BeginDrag(item, (int)w[4], (int)w[5], &rc);
    }
    case lbrIcon: return GetIcon(item);
    case lbrGetCheck: return GetCheck(item);
    case lbrSetCheck: return SetCheck(item, (int)w[0]);
    case lbrKeyText: return GetKeyText(item, (int)w[1], (char*)w[0]);
    case lbrColumnTitle: return GetColumnTitle((int)w[1], (char*)w[0]);
    case lbrColumnClick: OnColumnClick((int)w[8]); return 0;
    case lbrColumnResized: OnColumnResized((int)w[8], (int)w[0]); return 0;
    case lbrFilterText: return OnFilterText((const char*)w[0], (int)w[1]);
    case 28: return Reserved17(pn);
    case lbrLevel: return GetLevel(item);
    case lbrExpand: return Expand(item, 0);
    case lbrExpandAll: return Expand(item, 1);
    case lbrCollapse: return Collapse(item);
    case lbrExpandState: return GetExpandState(item);
    case lbrNextAtLevel: return NextAtLevel(item, (int)w[0]);
    case lbrPaintBegin: OnPaintBegin(pn); return 0;
    case lbrDrawCell: DrawCell(pn); return 0;
    case lbrPaintEnd: OnPaintEnd(pn); return 0;
    case lbrMeasureCell: MeasureCell(pn); return 1;
    }
    return 0;
}

int32_t ListBox::GetRowHeight() { return std::max(4, screenInfo.dyUiText); }

LRESULT ListBox::OnLButtonDown(UINT, int, int) { return Forward(); }
LRESULT ListBox::OnMouseMove(UINT, int, int) { return Forward(); }
// The control answers the drag message itself (or hands it to its owner).
LRESULT ListBox::OnDrag(void*) { return Forward(); }

// ---- Font and colours ----

void ListBox::SetColors(COLORREF rgbText, COLORREF rgbBack) { LbSetColors(hwnd, rgbText, rgbBack); }

bool ListBox::SetFont(const FontDesc* pdesc)
{
    if (!pdesc)
        return false;
    HFONT hfont = FontCreate(deviceScreen, pdesc);
    // FontCreate stands the device font in for one it could not make.
    if (!hfont || hfont == (HFONT)::GetStockObject(DEVICE_DEFAULT_FONT))
        return false;
    if (hwnd)
        ::SendMessageW(hwnd, WM_SETFONT, (WPARAM)hfont, TRUE);
    fontDesc = *pdesc;
    HFONT hfontOld = hfontOwned;
    hfontOwned = hfont;
    DeleteFontHandle(hfontOld);
    return true;
}

void ListBox::GetFontColor(FontColor* pfc)
{
    pfc->font = fontDesc;
    LbGetColors(hwnd, &pfc->rgbText, &pfc->rgbBack);
}

void ListBox::SetFontColor(const FontColor* pfc)
{
    SetFont(&pfc->font);
    LbSetColors(hwnd, pfc->rgbText, pfc->rgbBack);
}

int ListBox::EditFontColor()
{
    FontColor fc;
    GetFontColor(&fc);
    const FontColor fcKept = fc;
    // The font the control shows, which may be one it was given directly rather than ours.
    HFONT hfontBefore = hwnd ? HfontLb(hwnd) : nullptr;
    bool fOwnedBefore = hfontBefore && hfontBefore == hfontOwned;
    bool fListGone = false;
    bool fOk = FEditFontColor(nullptr, &fc, this, &fListGone);
    if (fListGone)   // the object went with its window while the dialog ran
        return fOk ? 1 : 0;
    if (fOk) {
        if (hwnd)
            RedrawWindowAll(hwnd);
        return 1;
    }
    // Only a font the preview replaced is put back. One given to the control directly is still
    // alive (a preview deletes only ours): the control gets that very font again. Ours was
    // deleted by the preview and is made again from its description.
    if (!hwnd) {
        if (memcmp(&fontDesc, &fcKept.font, sizeof fontDesc) != 0)
            SetFont(&fcKept.font);
    } else if (HfontLb(hwnd) != hfontBefore) {
        if (hfontBefore && !fOwnedBefore) {
            ::SendMessageW(hwnd, WM_SETFONT, (WPARAM)hfontBefore, FALSE);
            HFONT hfontPreview = hfontOwned;
            hfontOwned = nullptr;
            DeleteFontHandle(hfontPreview);
            fontDesc = fcKept.font;
        } else {
            SetFont(&fcKept.font);
        }
    }
    LbSetColors(hwnd, fcKept.rgbText, fcKept.rgbBack);
    if (hwnd)
        RedrawWindowAll(hwnd);
    return 0;
}

// ---- Columns ----

void ListBox::GetColumns(LbColumnSet* pset)
{
    memset(pset, 0, sizeof *pset);
    if (!hwnd || !HwndLbHeader(hwnd)) {
        pset->cColumns = 1;
        LbColumnInit(&pset->rgcol[0]);
        return;
    }
    // The control keeps each column's width in step with its header tab, and unlike the tab it
    // keeps a width of 0 as 0.
    int c = std::min(CLbColumns(hwnd), cLbColumnSetMax);
    for (int i = 0; i < c; ++i)
        if (FLbGetColumn(hwnd, i, &pset->rgcol[pset->cColumns]))
            ++pset->cColumns;
}

void ListBox::SetColumns(const LbColumnSet* pset)
{
    if (!hwnd || !pset)
        return;
    int c = std::min({CLbColumns(hwnd), (int)pset->cColumns, cLbColumnSetMax});
    for (int i = 0; i < c; ++i) {
        LbColumn col;
        if (!FLbGetColumn(hwnd, i, &col))
            continue;
        col.width = pset->rgcol[i].width;
        LbSetColumn(hwnd, i, &col);
    }
}

bool LbColumnSet::ReadXml(const XmlNode* pparent)
{
    const XmlNode* pcols = pparent ? pparent->FindChild("Columns") : nullptr;
    if (!pcols)
        return false;
    int c = 0;
    for (const XmlNode* p = pcols->firstChild; p && c < cLbColumnSetMax; p = p->next) {
        // Comments and the reader's own records are no columns.
        if (!p->name || p->name[0] == '!' || p->name[0] == '$')
            continue;
        LbColumn& col = rgcol[c++];
        p->FGetAttrInt("ID", &col.id);
        p->FGetAttrInt("Width", &col.width);
    }
    cColumns = c;
    return true;
}

bool LbColumnSet::WriteXml(XmlNode* pparent) const
{
    int c = std::clamp((int)cColumns, 0, cLbColumnSetMax);
    if (c < 2 || !pparent)
        return true;
    XmlNode* pcols = pparent->AddChild("Columns");
    if (!pcols)
        return false;
    for (int i = 0; i < c; ++i) {
        char szName[16];
        snprintf(szName, sizeof szName, "Column%u", (unsigned)i);
        XmlNode* pcol = pcols->AddChild(szName);
        if (!pcol || !pcol->FAddAttrInt("ID", rgcol[i].id) || !pcol->FAddAttrInt("Width", rgcol[i].width))
            return false;
    }
    return true;
}

// ---- FloatingListBox ----

namespace {
// pwin while it is still the object bound to hwndOf; a window gone unbinds its object first.
template <class T> T* PwinStillBound(T* pwin, HWND hwndOf)
{
    if (!pwin || !hwndOf || !::IsWindow(hwndOf) || (Win*)::GetWindowLongPtrW(hwndOf, GWLP_USERDATA) != pwin)
        return nullptr;
    return pwin;
}
}  // namespace

LRESULT FloatingListBox::OnSize(UINT, int cx, int cy)
{
    if (PwinStillBound(pwinInner, hwndInner) && ::IsChild(hwnd, hwndInner))
        ::MoveWindow(hwndInner, 0, 0, cx, cy, TRUE);
    return 0;
}

LRESULT FloatingListBox::OnCommand(int code, int id, HWND)
{
    if (CorEditBox* pboxLive = PwinStillBound(pbox, hwndBox))
        return pboxLive->OnCommand(code, id, hwnd);
    return Forward();
}

FloatingListBox* FloatingListBoxNew(CorEditBox* pbox, Win* pwinInner)
{
    auto pfl = new (std::nothrow) FloatingListBox;
    if (!pfl)
        return nullptr;
    pfl->pbox = pbox;
    pfl->pwinInner = pwinInner;
    pfl->hwndBox = pbox ? pbox->hwnd : nullptr;
    pfl->hwndInner = pwinInner ? pwinInner->hwnd : nullptr;
    if (!pfl->CreateSimplePopup(true)) {
        delete pfl;
        return nullptr;
    }
    if (pwinInner && pwinInner->hwnd) {
        ::SetParent(pwinInner->hwnd, pfl->hwnd);
        RECT rc;
        ::GetClientRect(pfl->hwnd, &rc);
        ::MoveWindow(pwinInner->hwnd, 0, 0, rc.right, rc.bottom, FALSE);
        ::ShowWindow(pwinInner->hwnd, SW_SHOWNA);
    }
    return pfl;
}
