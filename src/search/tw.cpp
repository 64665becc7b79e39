// tw.cpp: the symbol-type icons.
#include "search/tw.h"
#include "search/smw.h"
#include "symbols/ttm.h"
#include "toolbox/bmp.h"
#include "toolbox/dlgalert.h"
#include "toolbox/util.h"

namespace {

// Both the name table and the bitmap array have this size, and the image list is filled by the
// same count, so a type code below 63 is a valid index into each of them.
constexpr int cTypeIcons = 63;

// The position in the table is the type code: a new name goes where its code falls, and a
// reordering would give types each other's icons. Types that share a name each load a bitmap of
// their own.
const char* const rgszTypeBitmap[cTypeIcons] = {
    "Function", "Macro", "Struct", "Union", "Typedef", "Global", "Const", "Enum", "Custom", "Function",
    "Class", "Method", "EnumConst", "Proto", "PreProc", "Search", "Label", "Member", "Interface", "Resource",
    "File", "Class", "Member", "BaseClass", "FileDir", "FuncTemplate", "ClassTemplate", "ClassTemplate",
    "Package", "Namespace", "Macro", "Curly", "Global", "ParseError", "HTMLTag", "HTMLTit", "MethodProto",
    "IDLModule", "IDLLibrary", "Interface", "Curly", "Global", "Import", "Selector", "CsProp", "CsIndexer",
    "CsEvent", "VHDLEntity", "VHDLArchit", "VHDLComponent", "Function", "VHDLConfig", "Member", "Extern",
    "Alias", "AliasTarget", "Global", "CsEvent", "Function", "Global", "TemplateType", "TemplateType",
    "Function",
};

// Owned handles, one per type code, kept beside the image list because TwTypeBitmap hands them out
// directly.
HBITMAP rghbmp[cTypeIcons];
HIMAGELIST himl;
int cxIcon, cyIcon;

// Works on a half-loaded set too: null handles are skipped, and what is deleted is reset to null,
// so a second call finds nothing to do.
void FreeAll()
{
    if (himl)
        ::ImageList_Destroy(himl);
    himl = nullptr;
    for (HBITMAP& hbmp : rghbmp) {
        if (hbmp)
            ::DeleteObject(hbmp);
        hbmp = nullptr;
    }
    cxIcon = cyIcon = 0;
}

// Stops at the first failure and leaves what it has already loaded in the globals; FEnsureIcons
// clears that up.
bool FLoadAll()
{
    for (int tt = 0; tt < cTypeIcons; ++tt)
        if (!(rghbmp[tt] = HbmpLoadScaledApp(rgszTypeBitmap[tt])))
            return false;
    BITMAP bm;
    if (!::GetObjectW(rghbmp[ttFunction], sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return false;
    // The Function bitmap sets the size for the whole list; the other bitmaps are stretched to it
    // by the copy below.
    cxIcon = bm.bmWidth;
    cyIcon = bm.bmHeight;
    himl = ::ImageList_Create(cxIcon, cyIcon, ILC_COLOR24 | ILC_MASK, cTypeIcons, 0);
    if (!himl)
        return false;
    for (int tt = 0; tt < cTypeIcons; ++tt) {
        // Adding with a mask colour blackens the source's masked pixels: the list gets a copy, so
        // that the type's bitmap keeps its white ground.
        auto hbmpCopy = (HBITMAP)::CopyImage(rghbmp[tt], IMAGE_BITMAP, cxIcon, cyIcon, 0);
        int i = hbmpCopy ? ::ImageList_AddMasked(himl, hbmpCopy, RGB(255, 255, 255)) : -1;
        if (hbmpCopy)
            ::DeleteObject(hbmpCopy);
        // Images are looked up by type code, so image tt must land at index tt. An add that fails
        // gives -1, which also ends the load here.
        if (i != tt)
            return false;
    }
    return true;
}

// A non-null image list stands for a complete set, since a failed load is freed before returning.
// After a failure the next call tries the whole load again.
bool FEnsureIcons()
{
    if (himl)
        return true;
    if (FLoadAll())
        return true;
    FreeAll();
    return false;
}

}  // namespace

int TwInit()
{
    if (FEnsureIcons())
        return 1;
    AlertWarning("%s", "Cannot load bitmap");
    return 0;
}

void TwFreeIcons()
{
    FreeAll();
    SmwFreeResources();
}

HIMAGELIST HimlSymbolTypes() { return FEnsureIcons() ? himl : nullptr; }

// Gives an index without loading anything, so it works before the icons exist.
int ISymbolTypeImage(int tt) { return NormalizeSymType(tt); }

// The image list is tested rather than the bitmap itself: it is made only after the bitmaps have
// loaded.
HBITMAP TwTypeBitmap(int tt) { return himl ? rghbmp[NormalizeSymType(tt)] : nullptr; }

void TwIconSize(int* pcx, int* pcy)
{
    *pcx = cxIcon;
    *pcy = cyIcon;
}

// The code is taken as it is, not normalized, so a code of 63 or above gives an empty name and not
// that of the type it is shown as.
const char* SzTwTypeBitmapName(int tt) { return tt >= 0 && tt < cTypeIcons ? rgszTypeBitmap[tt] : ""; }

// ---- Symbol lists ----

#include "doc/doc.h"
#include "symbols/sad.h"
#include "toolbox/drag.h"
#include "toolbox/screen.h"
#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int ilangSearchResults = 5, ilangTokenMacros = 11;

Tw* ptwFirst;
FontColor fcLists;      // shared text and background colours and the list font
bool fListLookSet;

// The index tells apart symbols of the same name, such as overloads, when RestoreCollapsed looks
// for the row again.
struct Collapsed {
    std::string name;   // the length-prefixed name's bytes
    int32_t iEntry;
};
// The saved collapsed names, per list (records are plain memory from the allocator).
struct TwExtra {
    Tw* ptw;
    std::vector<Collapsed> collapsed;
};
std::vector<TwExtra> extras;

// Finds the list's saved names, adding an empty set on first use. The pointer leads into the
// extras vector, so it holds only until another list is added to or dropped from it.
std::vector<Collapsed>* PcollapsedOf(Tw* ptw)
{
    for (TwExtra& x : extras)
        if (x.ptw == ptw)
            return &x.collapsed;
    extras.push_back({ptw, {}});
    return &extras.back().collapsed;
}

// Has to run before the record's memory is released: a later list could be allocated at the same
// address and would inherit these names.
void DropExtra(Tw* ptw)
{
    extras.erase(std::remove_if(extras.begin(), extras.end(), [ptw](const TwExtra& x) { return x.ptw == ptw; }),
                 extras.end());
}

// The defaults are filled in on first use, so setters call this before they store a value;
// otherwise the first later read would overwrite it with the default.
const FontColor& ListLook()
{
    if (!fListLookSet) {
        fcLists.InitDefault();
        fListLookSet = true;
    }
    return fcLists;
}

HWND HwndList(const Tw* ptw) { return ptw && ptw->plist ? ptw->plist->Hwnd() : nullptr; }

// With a 16-pixel icon and a 15-pixel font line the row is 18 high; with a 20-pixel font line it
// is 20. While no icons are loaded their height counts as 0 and the font decides.
void MeasureRow(Tw* ptw)
{
    int cx = 0, cy = 0;
    TwIconSize(&cx, &cy);
    HWND hwnd = HwndList(ptw);
    int dyFont = hwnd ? DyLbFontLine(hwnd) : 0;
    ptw->dyRow = std::max(cy + 2, dyFont);
}

void ReloadKeepingSelection(Tw* ptw)
{
    HWND hwnd = HwndList(ptw);
    if (!hwnd)
        return;
    // Only line order is shown as an outline; the list box is told before the reload so that it
    // lays out the new rows in the right form.
    LbSetOutline(hwnd, TgvSortMode(&ptw->tgv) == tgvSortLine, true);
    LbReloadAndSelect(hwnd, -2);
    ::InvalidateRect(hwnd, nullptr, FALSE);
}

// Collapsed rows come back after a rebuild: by name, the one nearest the saved entry index.
void RestoreCollapsed(Tw* ptw)
{
    Tgv* ptgv = &ptw->tgv;
    std::vector<Collapsed>* pc = PcollapsedOf(ptw);
    // Collapsing applies only to the line order tree. In another order the saved names stay
    // untouched and wait for the next build in line order.
    if (TgvSortMode(ptgv) != tgvSortLine || ptgv->ptrl != ptgv->rgptrl[0])
        return;
    std::vector<Collapsed> kept;
    for (const Collapsed& c : *pc) {
        int rowBest = -1, distBest = INT32_MAX;
        // The row count is read afresh for each name, because collapsing an earlier one has
        // removed rows and shifted those below it.
        for (int row = 0; row < CTgvRows(ptgv); ++row) {
            const Tgle* pe = PtgleOfRow(ptgv, row);
            // The lengths are compared first, so memcmp never reads past the shorter name.
            if (!pe || pe->cchName != c.name.size() || memcmp(pe->rgchName, c.name.data(), pe->cchName) != 0)
                continue;
            // For a saved index of 40 and namesakes at entries 12 and 43 the distances are 28 and
            // 3, so the second is collapsed. On a tie the upper row wins.
            int dist = std::abs(ITgvEntryOfRow(ptgv, row) - c.iEntry);
            if (dist < distBest) {
                distBest = dist;
                rowBest = row;
            }
        }
        // A name without a row is left out of the kept set and so forgotten.
        if (rowBest < 0)
            continue;
        TgvCollapseRow(ptgv, rowBest);
        kept.push_back(c);
    }
    *pc = kept;
}

void QualifiedName(const Tgl* ptgl, int i, char* szOut)
{
    // Parents first: "Outer.Inner.name".
    std::string s;
    TglEntryName(ptgl, i, szOut);
    s = szOut;
    const Tgl* p = ptgl;
    // Climbs at most 15 parents, putting each name in front. A parent that cannot be found ends
    // the climb, and the name then starts at the level reached.
    for (int c = 0; p && p->parent && c < 15; ++c) {
        int iParent = ItgleParent(p);
        if (iParent < 0)
            break;
        char sz[256];
        TglEntryName(p->parent, iParent, sz);
        s = std::string(sz) + "." + s;
        p = p->parent;
    }
    // Cut to 255 bytes on a whole character.
    size_t cb = std::min<size_t>(s.size(), 255);
    // s[cb] is the first byte cut off; while it is a UTF-8 continuation byte the cut lies inside a
    // character. With a two-byte character at 254 and 255, cb goes from 255 to 254 and the
    // character is dropped whole.
    while (cb > 0 && cb < s.size() && (s[cb] & 0xC0) == 0x80)
        --cb;
    memcpy(szOut, s.data(), cb);
    szOut[cb] = 0;
}

}  // namespace

// ---- The list box ----

int32_t TwList::GetCount() { return ptw && TwValid(ptw) ? CTgvRows(&ptw->tgv) : 0; }

int32_t TwList::GetItemText(int item, int, char* szBuf)
{
    // The row's style is asked for together with its text, so the holder is called each time the
    // list box fetches a row that has an entry.
    if (!ptw)
        return 0;
    int cch = TwRowText(ptw, item, nullptr, szBuf);
    if (ptw->pevents)
        if (TgvEntry* pe = PtgvEntryOfRow(&ptw->tgv, item))
            ptw->pevents->OnListRowStyle(ptw, item, *pe);
    return cch;
}

// The record is attached before the window is created, so the base class answers until MeasureRow
// has stored a height.
int32_t TwList::GetRowHeight() { return ptw && ptw->dyRow > 0 ? ptw->dyRow : ListBox::GetRowHeight(); }

// Without a holder the answer is 1, which leaves the event to the list box.
int32_t TwList::OnMouse(LbNotify* pn) { return ptw && ptw->pevents ? ptw->pevents->OnListMouse(ptw, pn) : 1; }

int32_t TwList::OnKey(KeyCode kc) { return ptw && ptw->pevents ? ptw->pevents->OnListKey(ptw, kc) : 1; }

int32_t TwList::BeginDrag(int item, int x, int y, const RECT*)
{
    return ptw && ptw->pevents ? ptw->pevents->OnListBeginDrag(ptw, item, POINT{x, y}) : 0;
}

int32_t TwList::GetIcon(int item) { return ptw && TwValid(ptw) ? TwModelRowIcon(&ptw->tgv, item) : -1; }

int32_t TwList::GetLevel(int item)
{
    // Outside line order the rows are flat, whatever level the entries carry.
    return ptw && TgvSortMode(&ptw->tgv) == tgvSortLine ? TgvRowLevel(&ptw->tgv, item) : 0;
}

int32_t TwList::Expand(int item, int)
{
    if (!ptw || !TwValid(ptw))
        return 0;
    // The flag is up only while the tree changes, so that code reached from there can tell an
    // expansion is under way. The names are saved afterwards, from the rows as they now stand.
    ptw->grf |= fTwExpanding;
    int c = TgvExpandRow(&ptw->tgv, item);
    ptw->grf &= ~fTwExpanding;
    TwSaveCollapsed(ptw);
    return c;
}

int32_t TwList::Collapse(int item)
{
    if (!ptw || !TwValid(ptw))
        return 0;
    ptw->grf |= fTwExpanding;
    int c = TgvCollapseRow(&ptw->tgv, item);
    ptw->grf &= ~fTwExpanding;
    TwSaveCollapsed(ptw);
    return c;
}

int32_t TwList::GetExpandState(int item) { return ptw && TwValid(ptw) ? TgvRowState(&ptw->tgv, item) : 3; }

int32_t TwList::NextAtLevel(int item, int level)
{
    // In a flat list each row is its own neighbour at the same level, so the next row is the
    // answer.
    if (!ptw || !TwValid(ptw) || TgvSortMode(&ptw->tgv) != tgvSortLine)
        return item + 1;
    return TrlNextAtLevel(ptw->tgv.ptrl, item, level);
}

LRESULT TwList::OnDrag(void* pdrag)
{
    if (ptw && ptw->pevents)
        return ptw->pevents->OnListDrag(ptw, (DragRecord*)pdrag);
    return ListBox::OnDrag(pdrag);
}

void TwList::DeleteSelf(int flags)
{
    // The window went with its parent: the record keeps no pointer to the object.
    if (ptw)
        ptw->plist = nullptr;
    // Cleared before the base class call, which may free this object; nothing of it may be touched
    // after that call.
    ptw = nullptr;
    ListBox::DeleteSelf(flags);
}

// ---- Records ----

Tw* TwCreate(HWND hwndParent, const RECT* prc, Doc* pdoc, uint32_t grfSort, const Ttm* pttm, TwEvents* pevents)
{
    auto* ptw = new (std::nothrow) Tw();
    if (!ptw)
        return nullptr;
    // Created stale with an empty model: the symbols are first read by a later TwRebuild.
    ptw->grf = fTwStale;
    ptw->ttm = *pttm;
    ptw->grfSort = grfSort;
    ptw->lnTracked = ptw->ichTracked = -1;
    ptw->pevents = pevents;
    TgvInit(&ptw->tgv, pdoc, pttm, grfSort);
    ptw->plist = new (std::nothrow) TwList();
    if (!ptw->plist) {
        delete ptw;
        return nullptr;
    }
    // Set before Create, since the window may already ask for counts and heights while it is being
    // made.
    ptw->plist->ptw = ptw;
    LbOptions lo;
    LbInitOptions(&lo);
    lo.w[7] = 1;   // several rows may be selected
    if (!ptw->plist->Create(hwndParent, prc, &lo, false)) {
        delete ptw->plist;
        delete ptw;
        return nullptr;
    }
    HWND hwnd = ptw->plist->Hwnd();
    const FontColor& fc = ListLook();
    ptw->plist->SetFont(&fc.font);
    LbSetColors(hwnd, fc.rgbText, fc.rgbBack);
    if (HIMAGELIST himlTypes = HimlSymbolTypes())
        LbSetImageList(hwnd, himlTypes);
    LbSetMultiSelect(hwnd, true);
    LbSetOutline(hwnd, (grfSort & maskTgvSort) == tgvSortLine, true);
    MeasureRow(ptw);
    // Joins the chain last, so the failure paths above have nothing to unlink.
    ptw->ptwNext = ptwFirst;
    ptwFirst = ptw;
    return ptw;
}

void TwDestroy(Tw* ptw)
{
    if (!ptw)
        return;
    // Walking the links rather than the records lets the first list be unlinked like any other.
    for (Tw** pp = &ptwFirst; *pp; pp = &(*pp)->ptwNext)
        if (*pp == ptw) {
            *pp = ptw->ptwNext;
            break;
        }
    if (ptw->plist) {
        // Cut first, so that calls arriving while the window goes down find no record, and
        // DeleteSelf does not write into one about to be freed.
        ptw->plist->ptw = nullptr;
        if (ptw->plist->Hwnd())
            ptw->plist->DestroySelf();
        else
            delete ptw->plist;
        ptw->plist = nullptr;
    }
    TgvFree(&ptw->tgv);
    DropExtra(ptw);
    delete ptw;
}

Tw* PtwFirst() { return ptwFirst; }
HWND HwndOfTw(const Tw* ptw) { return HwndList(ptw); }

void TwShow(Tw* ptw, bool fShow)
{
    // SW_SHOWNA shows the window without activating it, so the focus stays where it is.
    if (HWND hwnd = HwndList(ptw))
        ::ShowWindow(hwnd, fShow ? SW_SHOWNA : SW_HIDE);
}

void TwMove(Tw* ptw, const RECT* prc)
{
    if (HWND hwnd = HwndList(ptw))
        ::MoveWindow(hwnd, prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top, TRUE);
}

void TwSetDoc(Tw* ptw, Doc* pdoc)
{
    if (!ptw)
        return;
    TgvFree(&ptw->tgv);
    ptw->tgv.pdoc = pdoc;
    TwInvalidate(ptw);
}

void TwInvalidate(Tw* ptw)
{
    if (!ptw)
        return;
    ptw->grf |= fTwStale;
    // Forgetting the position makes TwTrackCaret look it up again after the rebuild, even when the
    // caret has not moved.
    ptw->lnTracked = ptw->ichTracked = -1;
    // The model's document must survive this call: TwRebuild and the per-document loops read pdoc
    // from the emptied model.
    TgvFree(&ptw->tgv);
}

void InvalidateDocSymbolTrees(Doc* pdoc)
{
    for (Tw* ptw = ptwFirst; ptw; ptw = ptw->ptwNext)
        if (ptw->tgv.pdoc == pdoc)
            TwInvalidate(ptw);
}

// Pending input may cut this short; lists not reached stay stale until a later refresh.
void SymbolWindowsDocChanged(Doc* pdoc) { TwRefreshAll(pdoc, true); }

void ProjSymbolPanelDocChanged(Doc*) {}

// A stale list comes in two forms. With an empty model the symbols are walked again; with entries
// still present, as after TwSetSortMode, the model is already right and only the list box has to
// be reloaded.
int TwRebuild(Tw* ptw, bool fInterruptible)
{
    if (!ptw || !(ptw->grf & fTwStale))
        return 0;
    Tgv* ptgv = &ptw->tgv;
    if (!ptgv->pplEntries) {
        // Built aside, so an interrupted or failed build leaves the record as it was, still stale.
        Tgv tgvNew;
        TgvInit(&tgvNew, ptgv->pdoc, &ptw->ttm, ptw->grfSort);
        // An interruptible build looks at the queue as idle work does (paced), also when a
        // command asked for it: a check per 20 symbols would otherwise cost more than the build.
        if (fInterruptible)
            EnterBackgroundWork();
        int fBuilt = TgvBuild(&tgvNew, &ptw->ttm, ptw->grfSort, ptgv->pdoc, nullptr, fInterruptible);
        if (fInterruptible)
            LeaveBackgroundWork();
        if (!fBuilt)
            return 0;
        // The plain copy below hands the entries and trees over to the record, so tgvNew must not
        // be freed. The collapsed rows are restored before the list box reloads and counts the
        // rows.
        TgvFree(ptgv);
        *ptgv = tgvNew;
        RestoreCollapsed(ptw);
    }
    ptw->grf &= ~fTwStale;
    ++ptw->cchgModel;
    ReloadKeepingSelection(ptw);
    return 1;
}

bool TwRefreshAll(Doc* pdoc, bool fInterruptible)
{
    for (Tw* ptw = ptwFirst; ptw; ptw = ptw->ptwNext) {
        if (pdoc && ptw->tgv.pdoc != pdoc)
            continue;
        if (ptw->grf & fTwStale)
            TwRebuild(ptw, fInterruptible);
        // Asked after each list, whether or not it was rebuilt. A result of true means only that
        // no input came: a list whose build failed is still stale.
        if (fInterruptible && FCheckInterrupt())
            return false;
    }
    return true;
}

void TwSetSortMode(Tw* ptw, int mode)
{
    if (!ptw)
        return;
    mode = std::clamp(mode, 0, 3);
    // Only the low four bits change: 0x2C01 with mode 2 becomes 0x2C02, and the expansion flags
    // stay.
    ptw->grfSort = (ptw->grfSort & ~maskTgvSort) | (uint32_t)mode;
    if ((ptw->grf & fTwStale) || !TwValid(ptw)) {
        TwInvalidate(ptw);
        return;
    }
    // TwRebuild does nothing for a list that is not stale, so the flag is raised although the
    // model may be good. If the sort fails the model is freed, and the same call then builds it
    // anew in the new order.
    ptw->grf |= fTwStale;
    // Source order is the walk's: a model in another order is built again.
    if (!TgvSort(&ptw->tgv, mode, true, false))
        TgvFree(&ptw->tgv);
    TwRebuild(ptw, false);
}

void TwSetFlags(uint32_t grf)
{
    for (Tw* ptw = ptwFirst; ptw; ptw = ptw->ptwNext) {
        // The whole word is replaced, so each list also takes the sort mode held in grf. The lists
        // are only emptied here; rebuilding is left to a later call.
        ptw->grfSort = grf;
        TwInvalidate(ptw);
    }
}

void TwSetTypeSet(const Ttm* pttm)
{
    for (Tw* ptw = ptwFirst; ptw; ptw = ptw->ptwNext) {
        Doc* pdoc = ptw->tgv.pdoc;
        // A list without a document counts as an ordinary one and takes the new type set.
        int ilang = pdoc ? pdoc->ilang : -1;
        if (ilang != ilangSearchResults && ilang != ilangTokenMacros)
            ptw->ttm = *pttm;
        TwInvalidate(ptw);
    }
}

void TwSetColors(COLORREF crText, COLORREF crBack)
{
    ListLook();
    fcLists.rgbText = crText;
    fcLists.rgbBack = crBack;
    TwApplyColors();
}

void TwApplyColors()
{
    const FontColor& fc = ListLook();
    for (Tw* ptw = ptwFirst; ptw; ptw = ptw->ptwNext)
        if (HWND hwnd = HwndList(ptw)) {
            LbSetColors(hwnd, fc.rgbText, fc.rgbBack);
            ::InvalidateRect(hwnd, nullptr, TRUE);
        }
}

void TwSetFont(const FontDesc* pdesc)
{
    ListLook();
    fcLists.font = *pdesc;
    for (Tw* ptw = ptwFirst; ptw; ptw = ptw->ptwNext)
        if (ptw->plist && ptw->plist->SetFont(pdesc)) {
            // Measured before the reload, because the list box asks GetRowHeight for the height
            // while it lays out the rows.
            MeasureRow(ptw);
            LbReload(ptw->plist->Hwnd());
        }
}

void TwGetColors(COLORREF* pcrText, COLORREF* pcrBack)
{
    const FontColor& fc = ListLook();
    *pcrText = fc.rgbText;
    *pcrBack = fc.rgbBack;
}

HFONT HfontTw() { return ptwFirst && HwndList(ptwFirst) ? HfontLb(HwndList(ptwFirst)) : nullptr; }

bool TwValid(const Tw* ptw) { return ptw && !(ptw->grf & fTwStale) && TgvValid(&ptw->tgv); }

int TwSelectedRow(const Tw* ptw)
{
    if (!TwValid(ptw))
        return -1;
    int row = LbCurSel(HwndList(ptw));
    // The list box may still hold a row from before the model changed, so it is checked against
    // the model's own count.
    return row >= 0 && row < CTgvRows(&ptw->tgv) ? row : -1;
}

void TwSelectRow(Tw* ptw, int row)
{
    HWND hwnd = HwndList(ptw);
    if (!hwnd)
        return;
    // Without a valid model there is no row count to go by: the row is passed on as given, and a
    // request for no row is dropped.
    if (!TwValid(ptw)) {
        if (row != -1)
            LbSelectRow(hwnd, row);
        return;
    }
    // Both tests are needed: when several rows are selected the current one may already be the
    // wanted row, and the call must still go through.
    if (row != LbCurSel(hwnd) || CLbSelected(hwnd) != 1)
        LbSelectRow(hwnd, row);
}

Tgle* TwSelectedSymbol(const Tw* ptw)
{
    int row = TwSelectedRow(ptw);
    return row >= 0 ? PtgleOfRow(&ptw->tgv, row) : nullptr;
}

int32_t TwRowSymbolLine(const Tw* ptw, int row)
{
    const Tgle* pe = ptw ? PtgleOfRow(&ptw->tgv, row) : nullptr;
    return pe ? pe->lnFirst : -1;
}

// Gives the first run of selected rows. For rows 3, 4, 5 and 8 the first is 3, the last 5 and the
// selection is not contiguous. An empty selection is a success with both at -1.
bool TwSelection(Tw* ptw, std::vector<int>* prows, int* pfirst, int* plast, bool* pfContiguous)
{
    prows->clear();
    *pfirst = *plast = -1;
    *pfContiguous = false;
    HWND hwnd = HwndList(ptw);
    if (!hwnd)
        return false;
    Plex* ppl = HplexLbSelection(hwnd);
    if (!ppl)
        return false;
    for (int i = 0; i < ppl->count; ++i)
        prows->push_back(*(int32_t*)PInPl(ppl, i));
    // The selection array belongs to the caller and is released once its rows are copied.
    FreeHpl(ppl);
    if (prows->empty())
        return true;
    *pfirst = (*prows)[0];
    *plast = *pfirst;
    bool fRun = true;
    for (size_t i = 1; i < prows->size() && fRun; ++i) {
        if ((*prows)[i] != (*prows)[i - 1] + 1)
            fRun = false;
        else
            *plast = (*prows)[i];
    }
    // Rows next to each other in name or type order need not be neighbours in the text, so several
    // rows are never reported as a run there.
    if (TgvSortMode(&ptw->tgv) != tgvSortLine && prows->size() > 1)
        fRun = false;
    *pfContiguous = fRun;
    return true;
}

int TwRowText(const Tw* ptw, int row, Tgle* peOut, char* szOut)
{
    szOut[0] = 0;
    return ptw ? TwModelRowText(&ptw->tgv, row, peOut, szOut) : 0;
}

int TwModelRowIcon(const Tgv* ptgv, int row)
{
    const Tgle* pe = PtgleOfRow(ptgv, row);
    if (!pe)
        return -1;
    // TgvBlockName needs somewhere to put the name; here only its yes or no matters.
    char sz[256];
    Tgl* ptglChild;
    if ((pe->tt == ttNamespace || pe->tt == ttPackage) && TgvBlockName(pe, sz, &ptglChild))
        return ttPackage;
    return NormalizeSymType(pe->tt);
}

int TwModelRowText(const Tgv* ptgv, int row, Tgle* peOut, char* szOut)
{
    szOut[0] = 0;
    TgvEntry* pentry = PtgvEntryOfRow(ptgv, row);
    if (!pentry)
        return 0;
    const Tgle* pe = PtgleAt(pentry->ptgl, ITgvEntry(*pentry));
    if (peOut)
        CbCopyTgle(pentry->ptgl, ITgvEntry(*pentry), peOut);
    Tgl* ptglChild;
    // The branch is empty because the test itself has already written the dotted name into szOut.
    if ((pe->tt == ttNamespace || pe->tt == ttPackage) && TgvBlockName(pe, szOut, &ptglChild)) {
    } else if (TgvSortMode(ptgv) == tgvSortLine) {
        // The level shows the nesting: the name's last part alone.
        // A directive's text is not a qualified name, whatever dots it holds.
        const char* pch = pe->rgchName;
        // The byte 2 separates the parts of a stored name; the last one found wins, so Outer,
        // Inner and run joined by it give run. For a directive the loop ends at once and the whole
        // text is kept.
        for (int ich = 0; ich < pe->cchName && pe->tt != ttDirective; ++ich)
            if (pe->rgchName[ich] == '\x02')
                pch = pe->rgchName + ich + 1;
        int cch = (int)(pe->rgchName + pe->cchName - pch);
        memcpy(szOut, pch, cch);
        szOut[cch] = 0;
    } else {
        QualifiedName(pentry->ptgl, ITgvEntry(*pentry), szOut);
    }
    // Turns separators still in the text into dots, and comes before the length is taken so that
    // the length fits the final text.
    SymSepToDots(szOut);
    return (int)strlen(szOut);
}

void TwSaveCollapsed(Tw* ptw)
{
    // Leaving early keeps the names saved last, which is what lets them outlive the freeing of the
    // model and be restored after a rebuild.
    if (!TwValid(ptw) || !ptw->tgv.ptrl)
        return;
    std::vector<Collapsed>* pc = PcollapsedOf(ptw);
    pc->clear();
    for (int row = 0; row < CTgvRows(&ptw->tgv); ++row) {
        if (TgvRowState(&ptw->tgv, row) != 2)
            continue;
        const Tgle* pe = PtgleOfRow(&ptw->tgv, row);
        if (pe)
            pc->push_back({std::string(pe->rgchName, pe->cchName), ITgvEntryOfRow(&ptw->tgv, row)});
    }
}

void TwTrackCaret(Tw* ptw, int32_t ln, int32_t ich)
{
    if (!TwValid(ptw) || (ln == ptw->lnTracked && ich == ptw->ichTracked))
        return;
    // Stored before the search, so a position that lies in no symbol is not searched for again on
    // each call; the selection then stays as it was.
    ptw->lnTracked = ln;
    ptw->ichTracked = ich;
    int row = TgvRowAt(&ptw->tgv, ln, ich);
    if (row >= 0)
        TwSelectRow(ptw, row);
}
