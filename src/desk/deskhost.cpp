// deskhost.cpp: the panel hosts (Desk::Floater): creation, panels and tabs, showing, closing,
// minimising to the tab tray, zoom, transparency, caption painting, hit testing and the
// "PanelHost" element.
#include "desk/desk.h"
#include "desk/desklay.h"
#include "desk/deskdrag.h"
#include "desk/deskzone.h"
#include "desk/traytabs.h"
#include "shell/main.h"
#include "toolbox/bmp.h"
#include "toolbox/color.h"
#include "toolbox/cortab.h"
#include "toolbox/dlgalert.h"
#include "toolbox/draw.h"
#include "toolbox/erc.h"
#include "toolbox/font.h"
#include "toolbox/gui.h"
#include "toolbox/heap.h"
#include "toolbox/menu.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/sound.h"
#include "toolbox/strings.h"
#include "toolbox/trackbar.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include "toolbox/xmldoc.h"
#include <climits>
#include <cstring>
#include <new>

namespace Desk {

bool FWindowFailForTest();
void CopyNameMax(char* szOut, const char* sz, int cchMax);

namespace {

// Shared by NewHost and FindOrCreateHost, so a failed creation reads the same in the log whichever
// of them asked.
const char szCannotCreate[] = "Floater.Create: cannot create";
const COLORREF rgbMagenta = RGB(255, 0, 255);

// Set once both caption fonts exist. The fonts and the line height below are shared by the hosts
// and kept from then on; a failed attempt leaves it false, so the next host creation tries again.
bool fCaptionReady;
HFONT hfontTitle, hfontSubtitle;
int dyCaptionLine;

// Each button table ends with tbkEnd. The ids come back to OnCommand as caption commands. A host
// has one toolbar made from each table and shows one of them at a time; ChooseCaptionToolbar picks
// which.
const ToolbarButton rgbtnFloating[] = {
    {tbkPush, idCapMinimize, "bmpMinMax"}, {tbkPush, idCapClose, "bmpCloseSmall"}, {tbkEnd, 0, ""}};
const ToolbarButton rgbtnTranslucent[] = {{tbkPush, idCapTransparency, "bmpWndTrans"},
                                          {tbkPush, idCapMinimize, "bmpMinMax"},
                                          {tbkPush, idCapClose, "bmpCloseSmall"},
                                          {tbkEnd, 0, ""}};
const ToolbarButton rgbtnDocked[] = {{tbkPush, idCapClose, "bmpCloseSmall"}, {tbkEnd, 0, ""}};

// The caption fonts: the UI font bold and italic at 11 points, and at 8 points.
bool FInitCaption()
{
    if (fCaptionReady)
        return true;
    FontDesc fd;
    GetUiFontDesc(&fd);
    // Sizes are in quarter points: 44 / 4 = 11 points here and 32 / 4 = 8 points for the subtitle.
    fd.qpSize = 44;
    fd.grfStyle = (uint8_t)((fd.grfStyle & ~(grfFontBold | grfFontItalic)) | grfFontBold | grfFontItalic);
    HFONT hfT = FontCreate(deviceScreen, &fd);
    // The description is fetched afresh, so that the bold and italic bits set for the title do not
    // carry over to the subtitle font.
    GetUiFontDesc(&fd);
    fd.qpSize = 32;
    HFONT hfS = FontCreate(deviceScreen, &fd);
    if (!hfT || !hfS) {
        DeleteFontHandle(hfT);
        DeleteFontHandle(hfS);
        return false;
    }
    hfontTitle = hfT, hfontSubtitle = hfS;
    // The taller of the two lines, so that the caption band, which is this height plus a small
    // margin, has room for either font.
    dyCaptionLine = MaxInt(DyFontLine(deviceScreen, hfT), DyFontLine(deviceScreen, hfS));
    fCaptionReady = true;
    return true;
}

// The two conversions undo each other: the rectangle {10, 20, 110, 70} becomes the box at 10, 20
// with size 100 by 50, and back.
void BoxOfRect(const RECT& rc, Xywh* pbox) { *pbox = Xywh{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top}; }
RECT RectOfBox(const Xywh& box) { return RECT{box.x, box.y, box.x + box.dx, box.y + box.dy}; }

// A rectangle from a layout that a window can take: ordered, and within 16-bit coordinates.
bool FSaneRect(const RECT& rc)
{
    // The limits are exclusive. An all-zero box, as the constructor leaves it, fails as well
    // because right must be greater than left; ShowHost and Zoom use that to tell a place that was
    // noted from one that never was.
    const int lim = 32000;
    return rc.right > rc.left && rc.bottom > rc.top && rc.left > -lim && rc.top > -lim && rc.right < lim
        && rc.bottom < lim;
}

// A floating rectangle that could not be reached (off every monitor's work area, or with too
// little of it left on one to take hold of the caption) is moved onto the nearest work area,
// its size kept up to the work area's.
void KeepHostRectReachable(RECT* prc)
{
    HMONITOR hmon = ::MonitorFromRect(prc, MONITOR_DEFAULTTONEAREST);
    RECT work;
    GetMonitorWorkArea(hmon, &work);
    // An empty work area would make the tests and clamps below meaningless, so the primary
    // monitor's is taken instead.
    if (work.right <= work.left || work.bottom <= work.top)
        GetPrimaryWorkArea(&work);
    int dx = prc->right - prc->left, dy = prc->bottom - prc->top;
    // Half an inch, at least 8 pixels: 48 at 96 dpi. This is the width that has to stay on the
    // work area for the caption to be grabbed; half of it is asked for in height.
    int grip = MaxInt(screenInfo.dpiX / 2, 8);
    RECT inter;
    // The top edge is tested by itself because the caption is there: a host whose top is above the
    // work area cannot be dragged back, however much of it shows below. Example at 96 dpi with a
    // work area 1920 wide: a host 300 wide at x = 1880 shows 40 pixels, less than 48, and is moved
    // to x = 1620.
    bool fReachable = ::IntersectRect(&inter, prc, &work) && inter.right - inter.left >= MinInt(dx, grip)
        && prc->top >= work.top && prc->top < work.bottom - MinInt(dy, grip / 2);
    if (fReachable)
        return;
    // The size is cut first, so that work.right - dx is never left of work.left and the clamps
    // below get a valid range.
    dx = MinInt(dx, work.right - work.left);
    dy = MinInt(dy, work.bottom - work.top);
    int x = ClampInt(prc->left, work.left, work.right - dx);
    int y = ClampInt(prc->top, work.top, work.bottom - dy);
    *prc = RECT{x, y, x + dx, y + dy};
}

// Border width on each side. OnNcCalcSize and OnNcCalcSizeRect take it off the window and
// OnNcPaint leaves out the client area by it, so the three must go on using this one function.
int DxBorder(const Floater* p) { return ScaleToDpi(p->FIsDocked() ? 2 : 4); }

} // namespace

HFONT HfontCaptionTitle() { return hfontTitle; }
HFONT HfontCaptionSubtitle() { return hfontSubtitle; }

// Being noexcept, a null result makes the new expression skip the constructor and yield null,
// which CreateHost tests for. The plain form below throws instead.
void* Floater::operator new(size_t cb, const std::nothrow_t&) noexcept { return PvAllocCb((uint32_t)cb, true); }
void* Floater::operator new(size_t cb)
{
    void* pv = PvAllocCb((uint32_t)cb, true);
    if (!pv)
        throw std::bad_alloc();
    return pv;
}
void Floater::operator delete(void* pv) noexcept { FreePv(pv); }

// Builds the bare object, with no window, id, toolbars or active panel (active is -1). CreateHost
// supplies the window, the id and the toolbars; the tab control waits until a second panel is
// shown.
Floater::Floater()
    : cDrag(0), fPlaced(false), fPendingMove(false), rcPending{}, resizeFlags(0), boxWindow{}, boxPredock{},
      pzone(nullptr), cPanels(0), rgppal{}, flags(0), dyCaption(0), sizeImage{}, fZoomedLegacy(false),
      fMinimized(false), szCapTitle(nullptr), szCapSubtitle(nullptr), himlCaption(nullptr), ptbCaption(nullptr),
      ptbFloating(nullptr), ptbTranslucent(nullptr), ptbDocked(nullptr), ptabs(nullptr), himlTabs(nullptr), rgszTabImage{}, cTabImages(0),
      boxPreZoom{}, boxDocked{}, active(-1), rcPanels{}
{
    szId[0] = 0;
}

Floater::~Floater()
{
    // The panels are not deleted with the host; they just lose their pointer to it. After
    // OnDestroy the list is empty already, so this matters for a host deleted by another route.
    for (int i = 0; i < cPanels; ++i)
        if (rgppal[i])
            rgppal[i]->phost = nullptr;
    cPanels = 0;
    // OnDestroy makes the same two removals. They are repeated here for a host deleted before it
    // had a window, as the failure paths of CreateHost do.
    if (TrayTabs* ptray = TrayTabs::Get())
        ptray->RemoveHost(this);
    deskMgr.RemoveHost(this);
    FreePsz(&szCapTitle);
    FreePsz(&szCapSubtitle);
    // The tab image list belongs to the host. himlCaption is not destroyed, because it is borrowed
    // from the active panel.
    if (himlTabs)
        ::ImageList_Destroy(himlTabs);
    himlTabs = nullptr;
    ForgetTabImages();
}

// Makes a registered, hidden host with a 1 by 1 rectangle; the caller places, fills and shows it.
// Until the window exists a failure deletes the object directly, afterwards it goes through
// DestroySelf so that the window goes too. Returns null on failure with nothing left registered.
Floater* Floater::CreateHost(bool fToolbars)
{
    if (!FInitCaption()) {
        LogError("Init: cannot create floater window");
        return nullptr;
    }
    if (!FRegisterDeskClasses())
        return nullptr;
    auto p = new (std::nothrow) Floater;
    if (!p)
        return nullptr;
    // Registered before it is named: the loop below looks the new id up with FindHost and goes on
    // until the answer is this very host, which needs it to be in the list.
    if (!deskMgr.AddHost(p)) {
        delete p;
        return nullptr;
    }
    // A number whose id a loaded host took already is passed over.
    do
        snprintf(p->szId, sizeof p->szId, "F%ud", deskMgr.nextHostNumber++);
    while (deskMgr.FindHost(p->szId) != p);
    AssignSzCopy(&p->szCapTitle, "");
    p->dyCaption = dyCaptionLine + ScaleToDpi(2);
    RECT rc = {0, 0, 1, 1};
    // The frame owns the pop-up, which keeps the host above the frame and hides it when the frame
    // is minimised.
    HWND hwndOwner = deskMgr.hwndFrame ? deskMgr.hwndFrame : hwndMainFrame;
    if (FWindowFailForTest()
        || !p->CreateRc(L"cor_deskpalhost", "PanelHost", &rc, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                        hwndOwner)) {
        delete p;
        return nullptr;
    }
    if (fToolbars) {
        // Each toolbar is made only if the one before it was, so a null ptbDocked at the end
        // stands for the failure of any of the three.
        p->ptbFloating = ToolbarCreate(p->hwnd, 0, rgbtnFloating, true);
        p->ptbTranslucent = p->ptbFloating ? ToolbarCreate(p->hwnd, 0, rgbtnTranslucent, true) : nullptr;
        p->ptbDocked = p->ptbTranslucent ? ToolbarCreate(p->hwnd, 0, rgbtnDocked, true) : nullptr;
        if (!p->ptbDocked) {
            p->DestroySelf();
            return nullptr;
        }
        ToolbarShow(p->ptbTranslucent, false);
        ToolbarShow(p->ptbDocked, false);
        ToolbarShow(p->ptbFloating, true);
        // ptbCaption must name the one toolbar on view: ChooseCaptionToolbar hides the old one
        // through it and does nothing when the choice equals it.
        p->ptbCaption = p->ptbFloating;
    }
    ::SetWindowPos(p->hwnd, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Swaps in the translucent toolbar when the transparency option is on; without toolbars it
    // does nothing.
    p->ChooseCaptionToolbar();
    p->NoteWindowRect();
    return p;
}

Floater* Floater::NewHost()
{
    Floater* p = CreateHost(true);
    if (!p)
        LogError(szCannotCreate);
    return p;
}

// The rectangle counts only for a host made here; one found by name stays where it is. True means
// that the host exists, not that the panel went in: a host already holding cPanelsMax panels is
// left as it was.
bool Floater::FindOrCreateHost(const char* szHostName, const char* szTitle, const RECT* prc, Palette* ppal)
{
    Floater* p = deskMgr.FindHost(szHostName);
    if (!p) {
        p = CreateHost(true);
        if (!p) {
            LogError(szCannotCreate);
            return false;
        }
        // The caller's name replaces the generated id, so that the next call with this name can
        // find the host.
        CopyNameMax(p->szId, szHostName, cchPanelName);
        if (prc && FSaneRect(*prc)) {
            RECT rc = *prc;
            KeepHostRectReachable(&rc);
            p->SetRect(&rc, true);
            BoxOfRect(rc, &p->boxPredock);
        }
    }
    if (ppal && p->cPanels < cPanelsMax)
        p->AddPanel(ppal, true);
    // The title is set after AddPanel, because activating the added panel puts that panel's own
    // title into the caption.
    p->SetTitle(szTitle ? szTitle : "", true);
    return true;
}

// ---- Panels ----

int Floater::IndexOfPanel(const Palette* ppal) const
{
    for (int i = 0; i < cPanels; ++i)
        if (rgppal[i] == ppal)
            return i;
    return -1;
}

bool Floater::AddPanel(Palette* ppal, bool fShow) { return InsertPanel(ppal, fShow, -1); }

// Moves a panel into this host at the given place; a negative or too large position appends.
// Refuses a null panel, one without a window, a full host and a panel already here, so that a
// panel is listed once. A refused panel stays as it was.
bool Floater::InsertPanel(Palette* ppal, bool fShow, int position)
{
    if (!ppal || !ppal->hwnd || cPanels >= cPanelsMax || IndexOfPanel(ppal) >= 0)
        return false;
    // A panel has one host at a time. RemovePanel also hides it and clears fShown, so a panel
    // taken from another host comes up shown only when fShow is true.
    if (ppal->phost)
        ppal->phost->RemovePanel(ppal);
    if (position < 0 || position > cPanels)
        position = cPanels;
    // Opens a gap; the check against cPanelsMax above guarantees the spare slot. With 4 panels and
    // position 1, entries 1 to 3 move to 2 to 4.
    memmove(&rgppal[position + 1], &rgppal[position], sizeof(Palette*) * (size_t)(cPanels - position));
    rgppal[position] = ppal;
    ++cPanels;
    // active is an index, so it follows its panel when the insertion is at or before it: inserting
    // at 1 with active 2 makes it 3.
    if (active >= position)
        ++active;
    ::SetParent(ppal->hwnd, hwnd);
    ppal->phost = this;
    if (fShow) {
        ppal->fShown = true;
        ::ShowWindow(ppal->hwnd, SW_SHOWNA);
    }
    // A shown panel also becomes the active one. A hidden panel gets no tab, and the active panel
    // keeps its place.
    if (ppal->fShown) {
        SelectPanel(position);
    } else {
        ::ShowWindow(ppal->hwnd, SW_HIDE);
        RebuildTabs();
        Layout();
    }
    deskMgr.MarkLayoutChanged();
    return true;
}

// The active panel when it is still shown, else the first shown one (or none).
static void ActivateShownPanel(Floater* p)
{
    // SetActive runs even when the active panel has not changed, so that its place, tab and
    // caption are brought up to date after the others changed. With no shown panel nothing is
    // activated.
    Palette* pactive = p->ActivePanel();
    if (pactive && pactive->fShown) {
        p->SetActive(p->active);
        return;
    }
    for (int i = 0; i < p->cPanels; ++i)
        if (p->rgppal[i]->fShown) {
            p->SetActive(i);
            return;
        }
}

// Takes the panel out of the list without destroying it: its window is hidden and handed to the
// frame. The host itself stays too; when no shown panel is left it is hidden by PanelsChanged.
void Floater::RemovePanel(Palette* ppal)
{
    int i = IndexOfPanel(ppal);
    if (i < 0)
        return;
    ++deskMgr.cPanelsLeft;
    // The active panel hears of its deactivation while it is still in the list and phost still
    // points here. An active panel further on moves down by one with the memmove.
    if (active == i) {
        ppal->OnHostActivate(false);
        active = -1;
    } else if (active > i) {
        --active;
    }
    memmove(&rgppal[i], &rgppal[i + 1], sizeof(Palette*) * (size_t)(cPanels - i - 1));
    rgppal[--cPanels] = nullptr;
    ppal->phost = nullptr;
    ppal->fShown = false;
    if (ppal->hwnd) {
        ::ShowWindow(ppal->hwnd, SW_HIDE);
        // Back to the frame: a panel out of its host must not go when the host is destroyed.
        HWND hwndFrame = deskMgr.hwndFrame ? deskMgr.hwndFrame : hwndMainFrame;
        if (hwndFrame && ::IsWindow(hwndFrame) && hwnd)
            ::SetParent(ppal->hwnd, hwndFrame);
    }
    // Without a window there are no tabs to rebuild and no area to lay out.
    if (!hwnd)
        return;
    // PanelsChanged only drops an active panel that is no longer shown; choosing the next one is
    // left to ActivateShownPanel, so the two calls go together in this order.
    PanelsChanged();
    ActivateShownPanel(this);
}

void Floater::ShowPanel(Palette* ppal, bool fShow)
{
    int i = IndexOfPanel(ppal);
    if (i < 0)
        return;
    // The flag is cleared before PanelsChanged counts, so that when this was the last shown panel
    // the count is 0 and the whole host is hidden with it.
    if (!fShow && ppal->fShown && CountShownPanels() <= 1) {
        ppal->fShown = false;
        PanelsChanged();
        ActivateShownPanel(this);
        ::ShowWindow(ppal->hwnd, SW_HIDE);
        return;
    }
    ppal->fShown = fShow;
    if (fShow) {
        SelectPanel(i);
        ShowHost(true);
        // Showing a panel brings the host up, so it no longer counts as minimised and
        // OnGetMinMaxInfo goes back to the panels' own size limits.
        fMinimized = false;
    } else {
        ::ShowWindow(ppal->hwnd, SW_HIDE);
        PanelsChanged();
        ActivateShownPanel(this);
    }
}

void Floater::SelectPanel(int index)
{
    // The tab control is made the first time more than one panel is shown and then kept;
    // PanelsChanged hides it when one or none is left. If it cannot be made, the host works on
    // without tabs.
    if (CountShownPanels() > 1) {
        if (!ptabs) {
            ptabs = CorTabControl::Create(hwnd);
            if (ptabs) {
                // The first bitmap fixes the image size of the whole list: that of the panel being
                // selected, else the default bitmap's, else 16 by 16 when neither loads.
                Palette* p = index >= 0 && index < cPanels ? rgppal[index] : nullptr;
                HBITMAP hbmp = HbmpLoadNamed(p && p->szBitmap ? p->szBitmap : "bmpShowCNW");
                int cx = 16, cy = 16;
                if (hbmp)
                    FGetBitmapSize(hbmp, &cx, &cy), BmpReleaseNamed(hbmp);
                himlTabs = ::ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, cPanelsMax, 4);
                ptabs->SetImageList(himlTabs);
                ptabs->SetCloseButtons(2);
            }
        }
        if (ptabs) {
            ::ShowWindow(ptabs->hwnd, SW_SHOWNA);
            RebuildTabs();
        }
    }
    // Layout comes before SetActive: it works out rcPanels, the rectangle into which SetActive
    // places the panel.
    Layout();
    SetActive(index);
    deskMgr.MarkLayoutChanged();
}

// Frees the names only. The images stay in the list, so a caller that goes on using the list must
// empty it at the same time.
void Floater::ForgetTabImages()
{
    for (int i = 0; i < cTabImages; ++i)
        FreePsz(&rgszTabImage[i]);
    cTabImages = 0;
}

// The tab image of this bitmap: each bitmap is loaded once into the tabs' image list and kept
// there by name, so that rebuilding the tabs (every panel added) does not load them all again.
int Floater::TabImage(const char* szBitmap)
{
    if (!szBitmap || !himlTabs)
        return -1;
    // The index of a name is also the index of its image. This holds only while names and images
    // are added and dropped together.
    for (int i = 0; i < cTabImages; ++i)
        if (strcmp(rgszTabImage[i], szBitmap) == 0)
            return i;
    int image = ImageListAddBitmapRes(himlTabs, szBitmap);
    // An image whose index does not match the next free name slot is used this once but not
    // remembered. The image count then differs from cTabImages, and the next RebuildTabs empties
    // both and starts again.
    if (image < 0 || image != cTabImages || cTabImages >= cTabImagesMax)
        return image;   // not kept by name
    // If the copy of the name fails the count does not grow, which leads to the same fresh start
    // at the next rebuild.
    rgszTabImage[cTabImages] = SzDup(szBitmap);
    if (rgszTabImage[cTabImages])
        ++cTabImages;
    return image;
}

void Floater::RebuildTabs()
{
    if (!ptabs)
        return;
    // The tabs go first, so that no tab refers to an image removed below.
    ptabs->DeleteAllTabs();
    // Images of panels long gone are dropped once the list could not hold a new set.
    if (himlTabs && (cTabImages + cPanels > cTabImagesMax || ::ImageList_GetImageCount(himlTabs) != cTabImages)) {
        ::ImageList_RemoveAll(himlTabs);
        // Names and images are dropped together, or TabImage would hand out indexes into an
        // emptied list.
        ForgetTabImages();
    }
    for (int i = 0; i < cPanels; ++i) {
        Palette* p = rgppal[i];
        // Hidden panels get no tab, so tab numbers and panel numbers differ: with panel 0 hidden,
        // tab 0 is panel 1. That is why each tab carries its panel's pointer and is looked up by
        // it.
        if (!p->fShown)
            continue;
        int image = TabImage(p->szBitmap);
        ptabs->InsertTab(-1, p->szTabTitle ? p->szTabTitle : "", image, (intptr_t)p);
    }
    if (Palette* pactive = ActivePanel())
        ptabs->SelectTabQuiet(ptabs->FindUserValue((intptr_t)pactive));
}

// Makes one panel the visible one and fills the caption from it. A negative index means the
// current panel again; with none active, or an index past the end, nothing happens.
void Floater::SetActive(int index)
{
    if (index < 0)
        index = active;
    if (index < 0 || index >= cPanels)
        return;
    Palette* p = rgppal[index];
    Palette* pold = ActivePanel();
    // The new panel is placed and shown before the old one is hidden, so that the bare host does
    // not show between them. It has to be placed now, because Layout passes over panels that are
    // neither visible nor active.
    PlacePanel(p);
    ::ShowWindow(p->hwnd, SW_SHOWNA);
    if (pold && pold != p) {
        pold->OnHostActivate(false);
        ::ShowWindow(pold->hwnd, SW_HIDE);
    }
    active = index;
    if (ptabs)
        ptabs->SelectTabQuiet(ptabs->FindUserValue((intptr_t)p));
    // Title and subtitle are copied from the panel and replace whatever SetTitle and SetSubtitle
    // had put there.
    AssignSzCopy(&szCapTitle, p->szTitle ? p->szTitle : "");
    AssignSzCopy(&szCapSubtitle, p->szSubtitle ? p->szSubtitle : "");
    // Borrowed from the panel, not owned. The zero size stands when there is no image.
    himlCaption = p->himl;
    sizeImage = SIZE{0, 0};
    if (himlCaption)
        GetImageSize(himlCaption, 0, &sizeImage);
    RedrawCaption();
    // The caption title has changed, so a host with a tray tab has the tray's tabs made anew.
    if (TrayTabs* ptray = TrayTabs::Get(); ptray && ptray->FHasHost(this))
        ptray->RebuildTabs();
    // Told last, when active, the tabs and the caption already agree on this panel, so that a
    // handler that asks the host gets the new state.
    p->OnHostActivate(true);
    deskMgr.MarkLayoutChanged();
}

// Brings the host into line after a panel was hidden or taken out: drops an active panel no longer
// shown, then redoes tabs, toolbar and layout, and hides the host when nothing is shown. It leaves
// no new panel active; RemovePanel and ShowPanel do that next.
void Floater::PanelsChanged()
{
    int cShown = CountShownPanels();
    if (cShown <= 1 && ptabs)
        ::ShowWindow(ptabs->hwnd, SW_HIDE);
    if (Palette* pactive = ActivePanel(); pactive && !pactive->fShown) {
        pactive->OnHostActivate(false);
        ::ShowWindow(pactive->hwnd, SW_HIDE);
        active = -1;
    }
    RebuildTabs();
    ChooseCaptionToolbar();
    Layout();
    if (cShown == 0) {
        ShowHost(false);
        LayoutMainFrame();
    }
    deskMgr.MarkLayoutChanged();
}

// Counts panels marked as shown whose windows are enabled. Whether the window is visible does not
// matter: a panel behind another tab is a hidden window but still counts.
int Floater::CountShownPanels() const
{
    int c = 0;
    for (int i = 0; i < cPanels; ++i)
        if (rgppal[i]->fShown && ::IsWindowEnabled(rgppal[i]->hwnd))
            ++c;
    return c;
}

// ---- Showing, closing, states ----

void Floater::KeepReachable()
{
    // A docked host is placed by its zone, and a hidden floating one is checked by ShowHost when
    // it comes up.
    if (!hwnd || FIsDocked() || !::IsWindowVisible(hwnd))
        return;
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    RECT rcKept = rc;
    KeepHostRectReachable(&rcKept);
    if (!::EqualRect(&rcKept, &rc)) {
        SetRect(&rcKept, true);
        deskMgr.MarkLayoutChanged();
    }
}

bool Floater::FInZoneWindow() const
{
    // pzone by itself is not enough: LiftOut makes the window a pop-up again but leaves pzone set,
    // so a host being dragged still belongs to the zone without being inside its window.
    return pzone && hwnd && (::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) && ::GetParent(hwnd) == pzone->hwnd;
}

void Floater::LiftOut()
{
    if (!hwnd || !(::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD))
        return;
    // The rectangle is in screen coordinates and is read while the window is still a child, so
    // that the pop-up can be put in exactly the same spot.
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
    ::SetWindowLongW(hwnd, GWL_STYLE, (style & ~WS_CHILD) | WS_POPUP);
    ::SetParent(hwnd, nullptr);
    // As a pop-up the window needs the frame as its owner again, or it could drop behind the
    // frame.
    HWND hwndOwner = deskMgr.hwndFrame ? deskMgr.hwndFrame : hwndMainFrame;
    ::SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, (LONG_PTR)hwndOwner);
    ::SetWindowPos(hwnd, HWND_TOP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

void Floater::Undock()
{
    if (!pzone)
        return;
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    // Asked before LiftOut, after which the answer would be false. A hidden host gave up its space
    // when it was hidden, so only a visible one has space to release.
    bool fInZone = FInZoneWindow() && ::IsWindowVisible(hwnd);
    DockZone* pz = pzone;
    LiftOut();
    // The link is cut before the space is released, so the zone shares it out while this host no
    // longer belongs to it; pz keeps the zone for the call.
    pzone = nullptr;
    if (fInZone)
        pz->ReleaseSpace(this, &rc);
    ChooseCaptionToolbar();
    Layout();
}

void Floater::ShowHost(bool fShow)
{
    if (!hwnd)
        return;
    // The state before the change: a docked host is reinserted only if it was hidden, and gives
    // its space away only if it was visible.
    bool fVisible = ::IsWindowVisible(hwnd) != 0;
    if (fShow) {
        if (!FIsDocked()) {
            RECT rc;
            ::GetWindowRect(hwnd, &rc);
            SIZE sizeMin, sizeMax;
            GetSizeLimits(&sizeMin, &sizeMax);
            // A host may still have the 1 by 1 rectangle it was created with, or one smaller than
            // its panels now need. It is grown to the minimum but not cut to the maximum.
            bool fGrow = rc.right - rc.left < sizeMin.cx || rc.bottom - rc.top < sizeMin.cy;
            if (fGrow) {
                rc.right = rc.left + MaxInt(rc.right - rc.left, sizeMin.cx);
                rc.bottom = rc.top + MaxInt(rc.bottom - rc.top, sizeMin.cy);
            }
            // Checked after the growth, because a larger host may reach off the work area. The
            // window is moved only when one of the two steps changed something.
            RECT rcKept = rc;
            KeepHostRectReachable(&rcKept);
            if (fGrow || !::EqualRect(&rcKept, &rc))
                SetRect(&rcKept, true);
            Show(true);
        } else if (!fVisible && !deskMgr.FLoading() && FInZoneWindow()) {
            // Back into the zone: at its old place when free, else at the zone's edge.
            pzone->ReinsertHost(this);
        } else {
            // A docked host that is visible already, or a layout being loaded: no neighbour is
            // asked to make room, the host simply takes the rectangle noted in boxDocked, when
            // there is a usable one.
            if (FInZoneWindow()) {
                RECT rc = RectOfBox(boxDocked);
                if (FSaneRect(rc))
                    SetScreenRect(&rc, true);
            }
            Show(true);
        }
    } else {
        RECT rc;
        ::GetWindowRect(hwnd, &rc);
        Show(false);
        // A hidden docked host keeps its zone; its space goes to the neighbours.
        if (fVisible && FInZoneWindow() && !deskMgr.FLoading()) {
            // Only a host that was visible comes here, so hiding it twice releases its space once.
            // The noted box is what SaveXml stores for a docked host that is hidden.
            BoxOfRect(rc, &boxDocked);
            pzone->ReleaseSpace(this, &rc);
        }
    }
    LayoutMainFrame();
    deskMgr.MarkLayoutChanged();
}

void Floater::Close()
{
    if (TrayTabs* ptray = TrayTabs::Get())
        ptray->RemoveHost(this);
    // Out of the tray it can no longer be restored from a tab: it is closed, not minimised.
    fMinimized = false;
    ShowHost(false);
    LayoutMainFrame();
    // The host is destroyed when it is empty or when its single panel is one to delete on closing;
    // otherwise it stays hidden with its panels. Callers must not touch the host after Close,
    // since it may be gone.
    if (cPanels == 0 || (cPanels == 1 && rgppal[0]->FDeleteWhenClosed()))
        DestroySelf();
}

// Sends the host to the tray or brings it back. Without a tray, minimising just hides the window
// and restoring goes through ShowHost. Asking for the state it is in already does nothing.
void Floater::SetMinimized(bool f)
{
    if (f == fMinimized || !hwnd)
        return;
    if (fZoomedLegacy) {
        fZoomedLegacy = false;
        BeepTimes(1);
    }
    fMinimized = f;
    TrayTabs* ptray = TrayTabs::Get();
    if (f) {
        if (ptray)
            ptray->AddHost(this, true);
        Show(false);
    } else if (CountShownPanels() == 0) {
        // Nothing to show: restored, it stays hidden rather than an empty frame.
    } else if (ptray && ptray->FHasHost(this)) {
        ptray->RestoreHost(this, true);
    } else {
        ShowHost(true);
    }
    NoteWindowRect();
    LayoutMainFrame();
    deskMgr.MarkLayoutChanged();
}

bool Floater::FZoomed() const
{
    // There is no flag for the zoomed state: it is read off the window, which fills its monitor's
    // work area or does not. Moving or sizing a zoomed host therefore ends the state by itself.
    if (FIsDocked() || !hwnd)
        return false;
    RECT rc, work;
    ::GetWindowRect(hwnd, &rc);
    GetWorkAreaOfWindow(hwnd, &work);
    return ::EqualRect(&rc, &work) != 0;
}

void Floater::Zoom(bool f)
{
    if (FIsDocked() || !hwnd || f == FZoomed())
        return;
    if (f) {
        RECT rc, work;
        ::GetWindowRect(hwnd, &rc);
        // Noted before the window grows; this is where the restore goes back to.
        BoxOfRect(rc, &boxPreZoom);
        GetWorkAreaOfWindow(hwnd, &work);
        // A zoomed host is opaque. The old transparency is not kept, so a restored host stays
        // opaque.
        SetTransparency(0);
        SetRect(&work, true);
    } else {
        RECT rc = RectOfBox(boxPreZoom);
        // No usable box was noted, as when the host came to fill the work area without Zoom. It
        // then keeps its corner and gets 4 by 3 inches, 384 by 288 pixels at 96 dpi.
        if (!FSaneRect(rc)) {
            ::GetWindowRect(hwnd, &rc);
            rc.right = rc.left + 4 * screenInfo.dpiX;
            rc.bottom = rc.top + 3 * screenInfo.dpiX;
        }
        // The monitors may have changed since the box was noted.
        FitRectOnScreen(&rc);
        SetRect(&rc, true);
    }
    NoteWindowRect();
    deskMgr.MarkLayoutChanged();
}

void Floater::ChooseCaptionToolbar()
{
    // Docked comes first, then the transparency option. OnSize and OnMove call this each time,
    // which costs little because an unchanged choice returns at once, as does a host made without
    // toolbars.
    Toolbar* ptb = FIsDocked() ? ptbDocked : deskMgr.fTransparencyOption ? ptbTranslucent : ptbFloating;
    if (!ptb || ptb == ptbCaption)
        return;
    if (ptbCaption)
        ToolbarShow(ptbCaption, false);
    ToolbarShow(ptb, true);
    // Set before Layout, which sizes and places whichever toolbar ptbCaption names.
    ptbCaption = ptb;
    Layout();
    RedrawCaption();
}

// The title lasts until the next SetActive, which takes the panel's own. A null title is stored as
// an empty one.
void Floater::SetTitle(const char* sz, bool fRepaint)
{
    AssignSzCopy(&szCapTitle, sz ? sz : "");
    if (fRepaint)
        RedrawCaption();
    if (TrayTabs* ptray = TrayTabs::Get(); ptray && ptray->FHasHost(this))
        ptray->RebuildTabs();
}

void Floater::SetSubtitle(const char* sz, bool fRepaint)
{
    AssignSzCopy(&szCapSubtitle, sz ? sz : "");
    if (fRepaint)
        RedrawCaption();
}

void Floater::NoteWindowRect()
{
    if (!hwnd)
        return;
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    if (FInZoneWindow())
        BoxOfRect(rc, &boxDocked);
    else if (!FIsDocked())   // a host lifted out by a drag keeps the place it left
        BoxOfRect(rc, &boxWindow);
}

// ---- Transparency and the caption menu ----

namespace {
// Holds the transparency to go back to while the pop-up is open.
int transparencyBefore;
void TransparencyMoved(int, int value, HWND hwndCaller)
{
    // The host is looked up by its window instead of through a kept pointer, so a host that has
    // gone in the meantime is simply not found.
    for (int i = 0; i < deskMgr.cHosts; ++i)
        if (deskMgr.rgphost[i]->hwnd == hwndCaller) {
            // The slider gives opacity in percent and the host stores transparency: 35 on the
            // slider is 65 here. The cap of 90 keeps a host from becoming invisible.
            deskMgr.rgphost[i]->SetTransparency(MinInt(100 - value, 90));
            deskMgr.MarkLayoutChanged();
        }
}
} // namespace

void Floater::RunTransparencyPopup()
{
    POINT pt;
    ::GetCursorPos(&pt);
    // Two inches wide and a quarter inch high, centred under the pointer: at 96 dpi with the
    // pointer at 500, 300 it spans 404 to 596 across and 306 to 330 down.
    RECT rc = {pt.x - screenInfo.dpiX, pt.y + 6, pt.x + screenInfo.dpiX, pt.y + 6 + screenInfo.dpiX / 4};
    TrackBarPopup* ppop = TrackBarPopupCreate(&rc, this, 20, 100);
    if (!ppop)
        return;
    transparencyBefore = transparency;
    // The slider starts at 20, so a host at transparency 90, which is opacity 10, opens with the
    // slider at 20.
    int value = ClampInt(100 - transparency, 20, 100);
    ppop->ptrack->SetPos(value);
    ppop->value = value;
    // The modal loop handles other messages, and the host may be destroyed in it. The window
    // handle is kept in a local, so that the test afterwards needs no member of a host that may be
    // gone.
    HWND hwndSelf = hwnd;
    int v = value;
    int fAccepted = ppop->RunModal(&v, TransparencyMoved, hwndSelf);
    if (!::IsWindow(hwndSelf))
        return;
    // Esc puts back what the host had before the pop-up.
    SetTransparency(fAccepted ? MinInt(100 - v, 90) : transparencyBefore);
    deskMgr.MarkLayoutChanged();
}

void Floater::ShowCaptionMenu()
{
    // Numbering starts at 1, so that 0 is no command and ends in the default case.
    enum { idClose = 1, idZoomIn, idMinimize, idZoomOut };
    MenuPopupItem rgitem[3];
    int c = 0;
    if (FIsDocked()) {
        rgitem[c++] = {idClose, "Close", true, false};
    } else {
        // Maximise and restore share one place in the menu, so three items are the most there can
        // be.
        bool fZoomed = FZoomed();
        rgitem[c++] = {(UINT_PTR)(fZoomed ? idZoomOut : idZoomIn), fZoomed ? "Restore" : "Maximize Window", true, false};
        rgitem[c++] = {idMinimize, "Minimize", true, false};
        rgitem[c++] = {idClose, "Close", true, false};
    }
    // The host may be destroyed while the menu is open; nothing of it is used until its window is
    // known to be there still.
    HWND hwndSelf = hwnd;
    int id = ShowMenuItems(rgitem, c, hwnd);
    if (!::IsWindow(hwndSelf))
        return;
    switch (id) {
    case idClose: Close(); break;
    case idZoomIn: Zoom(true); break;
    case idMinimize: SetMinimized(true); break;
    case idZoomOut: Zoom(false); break;
    default: break;
    }
}

// ---- Layout and painting ----

void Floater::GetCaptionRect(RECT* prc) const
{
    RECT rc = {};
    if (hwnd)
        ::GetClientRect(hwnd, &rc);
    // In client coordinates, and cut to the client height for a host smaller than its caption.
    // Without a window the rectangle is empty.
    rc.bottom = MinInt(rc.bottom, rc.top + dyCaption);
    *prc = rc;
}

// Divides the client area from the top down: caption, tabs when more than one panel is shown, and
// the rest for the panels. Run it after a change in the panel count, the docking state or the
// toolbar, since each of them alters the heights.
void Floater::Layout()
{
    if (!hwnd)
        return;
    int cShown = CountShownPanels();
    // A docked host with tabs shrinks its caption to a thin handle strip and has its toolbar on
    // the tab row instead.
    if (FIsDocked() && cShown > 1)
        flags |= hfTabRow;
    else
        flags &= ~hfTabRow;
    dyCaption = (flags & hfTabRow) ? ScaleToDpi(12) : dyCaptionLine + ScaleToDpi(2);
    RECT rcClient;
    ::GetClientRect(hwnd, &rcClient);
    int d1 = ScaleToDpi(1), d3 = ScaleToDpi(3);
    RECT rcContent = {rcClient.left + d1, MinInt(rcClient.bottom, rcClient.top + dyCaption), rcClient.right - d1,
                      rcClient.bottom - d1};
    // In a very low host the bottom margin would end above the top: with a client height of 20 and
    // a caption of 24, top is 20 and bottom 19. The height is then made 0 rather than negative.
    if (rcContent.bottom < rcContent.top)
        rcContent.bottom = rcContent.top;
    SIZE sizeBar = {};
    if (ptbCaption)
        ToolbarGetMaxSize(ptbCaption, &sizeBar);
    int yBar = rcClient.top + d3 - 1;
    if (cShown > 1 && ptabs) {
        SIZE sizeTabs;
        ptabs->CalcSize(&sizeTabs);
        RECT rcTabs = {rcContent.left, rcContent.top, rcContent.right, MinInt(rcContent.bottom, rcContent.top + sizeTabs.cy)};
        PlaceChildWindow(ptabs->hwnd, &rcTabs);
        // Centred on the tab row: a bar 16 high on tabs 22 high starts 3 pixels down.
        if (flags & hfTabRow)
            yBar = rcTabs.top + (rcTabs.bottom - rcTabs.top - sizeBar.cy) / 2;
        rcContent.top = rcTabs.bottom;
    }
    if (ptbCaption) {
        RECT rcBar = {rcClient.right - d3 - sizeBar.cx, yBar, rcClient.right - d3, yBar + sizeBar.cy};
        ToolbarSetRect(ptbCaption, &rcBar);
    }
    // Stored before any panel is placed, because PlacePanel reads it.
    rcPanels = rcContent;
    // Only the panels on view are placed: a hidden one is placed when it is activated, so that a
    // host of many tabs follows a resize at the cost of one.
    for (int i = 0; i < cPanels; ++i)
        if (::IsWindowVisible(rgppal[i]->hwnd) || i == active)
            PlacePanel(rgppal[i]);
    ::InvalidateRect(hwnd, nullptr, TRUE);
}

void Floater::PlacePanel(Palette* ppal)
{
    PlaceChildWindow(ppal->hwnd, &rcPanels);
}

void Floater::GetContentArea(RECT* prc) const
{
    ::GetClientRect(hwnd, prc);
    // Everything below the caption, the tab row included, so it is larger than rcPanels. This is
    // the area OnEraseBkgnd fills.
    prc->top = MinInt(prc->bottom, prc->top + dyCaption);
}

void Floater::RedrawCaption()
{
    if (!hwnd)
        return;
    // Painted at once instead of waiting for the next paint message, so a new title or toolbar
    // state shows immediately.
    HDC hdc = ::GetDC(hwnd);
    if (!hdc)
        return;
    PaintCaption(hdc);
    ::ReleaseDC(hwnd, hdc);
}

// Drawn into a memory bitmap first, so that the caption does not flicker.
void Floater::PaintCaption(HDC hdcOut)
{
    RECT rc;
    GetCaptionRect(&rc);
    int dx = rc.right - rc.left, dy = rc.bottom - rc.top;
    if (dx <= 0 || dy <= 0)
        return;
    HDC hdc = ::CreateCompatibleDC(hdcOut);
    HBITMAP hbmp = hdc ? ::CreateCompatibleBitmap(hdcOut, dx, dy) : nullptr;
    // If the memory DC or its bitmap cannot be made, the caption is drawn straight to the target.
    // The bitmap starts at 0, 0 while the target uses the caption's own position, hence the two
    // forms of rcDraw.
    HDC hdcDraw = hbmp ? hdc : hdcOut;
    HGDIOBJ hbmpOld = hbmp ? ::SelectObject(hdc, hbmp) : nullptr;
    RECT rcDraw = hbmp ? RECT{0, 0, dx, dy} : rc;
    bool fActive = (flags & hfCaptionActive) != 0;
    if (flags & hfTabRow) {
        FillRectColor(hdcDraw, &rcDraw, fActive ? screenInfo.rgbHighlight : GetFrameBackColor());
        int snap = MaxInt(screenInfo.dxUiN, 2);
        // The grip in the middle of the strip: two grooves, each a dark line with a light one
        // right below it, at 2 and 3 and at 5 and 6 pixels from the top of an 8 pixel band.
        int w = 3 * snap, x0 = rcDraw.left + (dx - w) / 2, y0 = rcDraw.top + (dy - 8) / 2;
        COLORREF rgbLight = RgbLighten(GetFrameBackColor(), 40), rgbDark = RgbHighlightShade(GetFrameBackColor());
        for (int k = 0; k < 2; ++k) {
            RECT rcLine = {x0, y0 + 2 + 3 * k, x0 + w, y0 + 3 + 3 * k};
            FillRectColor(hdcDraw, &rcLine, rgbDark);
            ::OffsetRect(&rcLine, 0, 1);
            FillRectColor(hdcDraw, &rcLine, rgbLight);
        }
    } else {
        if (fActive)
            FillThemeGradientShade(hdcDraw, &rcDraw, true);
        else
            FillThemeGradient(hdcDraw, &rcDraw);
        int x = rcDraw.left + ScaleToDpi(2);
        if (himlCaption)
            ::ImageList_Draw(himlCaption, 0, hdcDraw, x, rcDraw.top + (dy - sizeImage.cy) / 2, ILD_TRANSPARENT);
        // Below an inch and a half, 144 pixels at 96 dpi, the text is left out and the image
        // stands alone. The text starts at the same distance whether or not there is an image.
        if (dx >= screenInfo.dpiX * 3 / 2) {
            int xText = x + ScaleToDpi(22);
            ::SetBkMode(hdcDraw, TRANSPARENT);
            ::SetTextColor(hdcDraw, GetFrameTextColor());
            HGDIOBJ hfOld = ::SelectObject(hdcDraw, hfontTitle);
            const char* szT = szCapTitle ? szCapTitle : "";
            int dyT = DyFontLine(deviceScreen, hfontTitle);
            int yT = rcDraw.top + (dy - dyT) / 2;
            ExtTextOutUtf8(hdcDraw, xText, yT, 0, nullptr, szT, (int)strlen(szT), nullptr);
            // Measured while the title font is still selected; after the switch to the subtitle
            // font the width would be wrong.
            int xEnd = xText + DxTextExtent(hdcDraw, szT, (int)strlen(szT));
            const char* szS = szCapSubtitle ? szCapSubtitle : "";
            if (*szS) {
                ::SelectObject(hdcDraw, hfontSubtitle);
                int dyS = DyFontLine(deviceScreen, hfontSubtitle);
                // The two texts share their bottom edge: with a title line of 18 and a subtitle
                // line of 13, the subtitle starts 5 pixels lower.
                int xS = xEnd + 4, yS = yT + dyT - dyS;
                ExtTextOutUtf8(hdcDraw, xS, yS, 0, nullptr, szS, (int)strlen(szS), nullptr);
                int xSEnd = xS + DxTextExtent(hdcDraw, szS, (int)strlen(szS));
                // A thin corner line under the subtitle and up after it.
                COLORREF rgbLine = RgbHighlightShade(GetFrameBackColor());
                RECT rcUnder = {xS, yS + dyS, xSEnd + 2, yS + dyS + 1};
                RECT rcAfter = {xSEnd + 2, yS + dyS / 2, xSEnd + 3, yS + dyS + 1};
                FillRectColor(hdcDraw, &rcUnder, rgbLine);
                FillRectColor(hdcDraw, &rcAfter, rgbLine);
            }
            ::SelectObject(hdcDraw, hfOld);
        }
    }
    // The finished picture is copied in one step. The bitmap is then selected out before it is
    // deleted, since GDI does not delete a bitmap still in a DC.
    if (hbmp) {
        // The caption toolbar is a child window: the host's clipping keeps the fill off it.
        ::BitBlt(hdcOut, rc.left, rc.top, dx, dy, hdc, 0, 0, SRCCOPY);
        ::SelectObject(hdc, hbmpOld);
        ::DeleteObject(hbmp);
    }
    if (hdc)
        ::DeleteDC(hdc);
}

LRESULT Floater::OnEraseBkgnd(HDC hdc)
{
    // The caption is painted in the erase step as well, and the result 1 tells Windows not to
    // erase over it.
    PaintCaption(hdc);
    RECT rc;
    GetContentArea(&rc);
    FillRectColor(hdc, &rc, GetFrameBackColor());
    return 1;
}

LRESULT Floater::Paint(HDC hdc, const RECT*, bool)
{
    // Only the caption is the host's own to paint; tabs, toolbar and panels are child windows that
    // paint themselves.
    PaintCaption(hdc);
    return 0;
}

LRESULT Floater::OnNcCalcSize(NCCALCSIZE_PARAMS* pncp)
{
    // The rectangle comes in as the window and goes out as the client area: with a scaled border
    // of 4, a window of 300 by 200 keeps 292 by 192. OnNcCalcSizeRect does the same for the form
    // of the message that brings a single rectangle.
    int b = DxBorder(this);
    ::InflateRect(&pncp->rgrc[0], -b, -b);
    return 0;
}

LRESULT Floater::OnNcCalcSizeRect(RECT* prc)
{
    int b = DxBorder(this);
    ::InflateRect(prc, -b, -b);
    return 0;
}

// The frame: the theme backdrop; a docked host has a one-pixel outline in the highlight shade, a
// floating one two nested outlines, each bright above and left and deep below and right.
LRESULT Floater::OnNcPaint(HRGN)
{
    RECT rc;
    HDC hdc = GetWindowDC(&rc);
    if (!hdc)
        return 0;
    RECT rcClient;
    ::GetClientRect(hwnd, &rcClient);
    // The client area is clipped out, so that the backdrop filled over the whole window does not
    // wipe the panels.
    int b = DxBorder(this);
    ::ExcludeClipRect(hdc, b, b, b + rcClient.right, b + rcClient.bottom);
    FillThemeGradient(hdc, &rc);
    COLORREF rgbFrame = GetFrameBackColor();
    COLORREF rgbDeep = RgbHighlightShade(rgbFrame);
    if (FIsDocked()) {
        HPEN hpen = ::CreatePen(PS_SOLID, 1, rgbDeep);
        HGDIOBJ hpenOld = ::SelectObject(hdc, hpen);
        DrawRectOutline(hdc, &rc);
        ::SelectObject(hdc, hpenOld);
        ::DeleteObject(hpen);
    } else {
        COLORREF rgbBright = RgbLighten(RgbLighten(rgbFrame, 40), 40);
        // The second outline lies two pixels inside the first, which leaves a line of backdrop
        // between them.
        for (int k = 0; k < 2; ++k) {
            RECT r = rc;
            ::InflateRect(&r, -2 * k, -2 * k);
            RECT rcTop = {r.left, r.top, r.right, r.top + 1}, rcLeft = {r.left, r.top, r.left + 1, r.bottom};
            RECT rcBottom = {r.left, r.bottom - 1, r.right, r.bottom}, rcRight = {r.right - 1, r.top, r.right, r.bottom};
            FillRectColor(hdc, &rcTop, rgbBright);
            FillRectColor(hdc, &rcLeft, rgbBright);
            FillRectColor(hdc, &rcBottom, rgbDeep);
            FillRectColor(hdc, &rcRight, rgbDeep);
        }
    }
    ReleaseWindowDC(hdc);
    return 0;
}

LRESULT Floater::OnSize(UINT, int, int)
{
    ChooseCaptionToolbar();
    Layout();
    return 0;
}

LRESULT Floater::OnMove()
{
    HWND hwndFrame = deskMgr.hwndFrame ? deskMgr.hwndFrame : hwndMainFrame;
    // Moves that come while the frame is minimised are not noted, so the stored place stays the
    // one from before.
    if (!hwndFrame || !::IsIconic(hwndFrame)) {
        NoteWindowRect();
        ChooseCaptionToolbar();
    }
    return 0;
}

// Hides the base class method of the same name so that the noted boxes follow moves made by the
// program too. Calling Win::SetRect directly on a host would leave them to OnMove.
void Floater::SetRect(const RECT* prc, bool fRedraw)
{
    Win::SetRect(prc, fRedraw);
    NoteWindowRect();
}

void Floater::SetXywh(const Xywh* pbox, bool fRedraw)
{
    Win::SetXywh(pbox, fRedraw);
    NoteWindowRect();
}

// ---- Input ----

LRESULT Floater::OnActivate(WPARAM wp, LPARAM)
{
    bool fActive = LOWORD(wp) != WA_INACTIVE;
    RECT rc;
    GetCaptionRect(&rc);
    ::InvalidateRect(hwnd, &rc, FALSE);
    if (ptbCaption && ptbCaption->hwnd)
        ::InvalidateRect(ptbCaption->hwnd, nullptr, TRUE);
    if (fActive)
        flags |= hfCaptionActive;
    else
        flags &= ~hfCaptionActive;
    if (Palette* p = ActivePanel()) {
        // An alert raised by the panel's handler would take the activation away again in the
        // middle of this change, so alerts are held back around it.
        SuppressAlerts();
        p->OnHostActivate(fActive);
        ResumeAlerts();
    }
    if (fActive) {
        if (TrayTabs* ptray = TrayTabs::Get())
            ptray->RedrawHostTab(this);
        // The keys go to the active panel, not to the host's own window.
        HWND hwndFocus = ::GetFocus();
        Palette* p = ActivePanel();
        // Focus already inside the host is left where it is, so that the control the user was in
        // keeps the keys.
        if (p && p->hwnd && (!hwndFocus || hwndFocus == hwnd || !::IsChild(hwnd, hwndFocus)))
            ::SetFocus(p->hwnd);
    }
    return 0;
}

LRESULT Floater::OnNcActivate(bool fActive)
{
    // The message is answered here and not forwarded, which keeps the system from drawing a
    // caption of its own. TRUE lets the change of activation go ahead.
    if (fActive)
        flags |= hfCaptionActive;
    else
        flags &= ~hfCaptionActive;
    RedrawCaption();
    if (ptbCaption)
        ToolbarRedraw(ptbCaption);
    return TRUE;
}

// A press in the caption band of a layered host (whose caption answers HTCLIENT) drags it as a
// press on a caption would.
LRESULT Floater::OnLButtonDown(UINT, int x, int y)
{
    HWND hwndFrame = deskMgr.hwndFrame ? deskMgr.hwndFrame : hwndMainFrame;
    // A docked host is a child window and is not activated by itself; a floating one is, unless it
    // is already the frame's last active pop-up.
    if (!FIsDocked() && (!hwndFrame || ::GetLastActivePopup(hwndFrame) != hwnd))
        ::SetActiveWindow(hwnd);
    RECT rc;
    GetCaptionRect(&rc);
    POINT pt = {x, y};
    // The press arrives in client coordinates and DragHost takes screen ones. OnNcLButtonDown gets
    // screen coordinates from the start and needs no conversion.
    if (::PtInRect(&rc, pt)) {
        ::ClientToScreen(hwnd, &pt);
        DragHost(this, pt.x, pt.y);
    }
    return 0;
}

LRESULT Floater::OnNcLButtonDown(int hitTest, int x, int y)
{
    if (hitTest == HTCAPTION) {
        BringToTop();
        if (!FIsDocked())
            ::SetActiveWindow(hwnd);
        DragHost(this, x, y);
        return 0;
    }
    return Forward();
}

LRESULT Floater::OnNcRButtonDown(int hitTest, int, int)
{
    // The caption's menu comes on the release; the system's own caption handling stays out.
    if (hitTest == HTCAPTION)
        return 0;
    return Forward();
}

LRESULT Floater::OnNcRButtonUp(int hitTest, int, int)
{
    if (hitTest == HTCAPTION) {
        ShowCaptionMenu();
        return 0;
    }
    return Forward();
}

LRESULT Floater::OnLButtonDblClk(UINT, int x, int y)
{
    RECT rc;
    GetCaptionRect(&rc);
    POINT pt = {x, y};
    // For a layered host, whose caption counts as client area; other hosts get the double click in
    // OnNcLButtonDblClk.
    if (::PtInRect(&rc, pt) && !FIsDocked())
        Zoom(!FZoomed());
    return 0;
}

LRESULT Floater::OnNcLButtonDblClk(int hitTest, int, int)
{
    if (hitTest == HTCAPTION) {
        if (!FIsDocked())
            Zoom(!FZoomed());
        // Handled for a docked host too, though nothing happens there, so that the system does not
        // try to maximise a child window.
        return 0;
    }
    return Forward();
}

LRESULT Floater::OnParentNotify(UINT event, UINT, LPARAM)
{
    // A press inside a child window reaches the host only as this notice, and the floating host is
    // activated from it.
    if ((event == WM_LBUTTONDOWN || event == WM_RBUTTONDOWN || event == WM_MBUTTONDOWN) && !FIsDocked()) {
        HWND hwndFrame = deskMgr.hwndFrame ? deskMgr.hwndFrame : hwndMainFrame;
        if (!hwndFrame || ::GetLastActivePopup(hwndFrame) != hwnd)
            ::SetActiveWindow(hwnd);
    }
    return Forward();
}

LRESULT Floater::OnCommand(int code, int id, HWND hwndCtl)
{
    // The sender decides, not the id: a panel's control may use the same number as a caption
    // button.
    bool fCaption = hwndCtl && ((ptbFloating && hwndCtl == ptbFloating->hwnd)
                                || (ptbTranslucent && hwndCtl == ptbTranslucent->hwnd)
                                || (ptbDocked && hwndCtl == ptbDocked->hwnd));
    if (!fCaption) {
        HWND hwndFrame = deskMgr.hwndFrame ? deskMgr.hwndFrame : hwndMainFrame;
        // Commands from the panels' own controls belong to the frame and are passed on in their
        // original form.
        if (hwndFrame)
            ::SendMessageW(hwndFrame, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)hwndCtl);
        return 0;
    }
    switch (id) {
    case idCapClose: Close(); break;
    // A toggle, so the same button also restores a host that is minimised.
    case idCapMinimize: SetMinimized(!fMinimized); break;
    case idCapTransparency:
        if (FUseTransparency())
            RunTransparencyPopup();
        else if (FRemoteSession())
            AlertInfo("Window transparency is disabled in the remote session. See Options > Preferences:Remote.");
        else
            AlertInfo("Window transparency is not supported or is disabled.");
        break;
    case idCapDragHandle:
        if (Palette* p = ActivePanel()) {
            POINT pt;
            ::GetCursorPos(&pt);
            DragPanelOut(p, pt.x, pt.y);
        }
        break;
    default: BeepTimes(1); break;
    }
    return 0;
}

LRESULT Floater::OnCommandKey(KeyCode kc)
{
    if (kc == (kcCtrl | 'W')) {
        if (!FIsDocked()) {
            // The keys only hide the floating host: unlike Close, they do not touch its tray tab
            // and never destroy it or its panel.
            ShowHost(false);
            LayoutMainFrame();
            deskMgr.MarkLayoutChanged();
        }
    } else if (kc == (kcFunction | VK_F1)) {
        Palette* p = nullptr;
        if (ptabs && ::IsWindowVisible(ptabs->hwnd)) {
            intptr_t user = ptabs->GetSelectedUser();
            if (user != -1)
                p = (Palette*)user;
        } else if (cPanels > 0) {
            p = rgppal[0];
        }
        // The pointer came out of a tab's user value; it is used only after it was found in the
        // host's own list.
        if (p && IndexOfPanel(p) >= 0)
            p->ShowHelp();
        else
            HelpOnTopic("");
    }
    return 0;
}

LRESULT Floater::OnNotify(int, NMHDR* pnmh)
{
    if (!pnmh)
        return 0;
    // Tab notices come first, then the tooltip texts of the caption buttons; the rest is
    // forwarded.
    int code = (int)pnmh->code;
    if (ptabs && pnmh->hwndFrom == ptabs->hwnd) {
        if (code == tcnSelChange) {
            intptr_t user = ptabs->GetSelectedUser();
            int i = user != -1 ? IndexOfPanel((Palette*)user) : -1;
            SetActive(i >= 0 ? i : 0);
        } else if (code == tcnDragStart) {
            auto pnm = (const NmTabPoint*)pnmh;
            // The notice brings screen coordinates. They are converted for finding the tab, while
            // DragPanelOut is given the original ones.
            POINT pt = {pnm->x, pnm->y};
            ::ScreenToClient(ptabs->hwnd, &pt);
            int index = ptabs->TabFromPoint(pt.x, pt.y);
            // When the drag began beside the tabs, the selected one is meant.
            intptr_t user = index >= 0 ? ptabs->GetTabUser(index) : ptabs->GetSelectedUser();
            int i = user && user != -1 ? IndexOfPanel((Palette*)user) : -1;
            if (i >= 0)
                DragPanelOut(rgppal[i], pnm->x, pnm->y);
        } else if (code == tcnClose) {
            intptr_t user = ptabs->GetTabUser((int)pnmh->idFrom);
            int i = user ? IndexOfPanel((Palette*)user) : -1;
            if (i >= 0) {
                // The pointer is kept because the index does not survive the calls below. The
                // panel is hidden first, which activates another, then taken out of the list, and
                // only then destroyed, so that the host never holds a dead panel.
                Palette* p = rgppal[i];
                ShowPanel(p, false);
                if (p->FDeleteWhenClosed()) {
                    RemovePanel(p);
                    p->DestroySelf();
                }
            }
        }
        return 0;
    }
    if (code == (int)TTN_GETDISPINFOW) {
        // Static because the tooltip reads the text after this function has returned. One buffer
        // is enough, as each request fills it anew.
        static wchar_t wszTip[128];
        static const char* const rgszTip[] = {"",
                                              "Closes the panel window",
                                              "Maximizes and Restores panel window size",
                                              "Minimizes the panel window to the Tab Tray",
                                              "Adjusts the panel window transparency",
                                              "Click this handle to drag the panel into another window"};
        // The button's id is the index into the texts, so their order must follow the idCap
        // numbers. An id past the end gets an empty tip.
        UINT_PTR id = pnmh->idFrom;
        const char* sz = id < sizeof rgszTip / sizeof rgszTip[0] ? rgszTip[id] : "";
        CchWszFromSz(sz, wszTip, (int)(sizeof wszTip / sizeof wszTip[0]));
        auto pdi = (NMTTDISPINFOW*)pnmh;
        pdi->lpszText = wszTip;
        pdi->hinst = nullptr;
        return 0;
    }
    return Forward();
}

LRESULT Floater::OnGetMinMaxInfo(MINMAXINFO* pmmi)
{
    // The panels' minimum would be too large for a minimised host: an inch wide and little more
    // than the caption is allowed.
    if (fMinimized) {
        pmmi->ptMinTrackSize.x = screenInfo.dpiX;
        pmmi->ptMinTrackSize.y = dyCaption + 5 * ::GetSystemMetrics(SM_CYBORDER);
        return 0;
    }
    SIZE sizeMin, sizeMax;
    GetSizeLimits(&sizeMin, &sizeMax);
    pmmi->ptMinTrackSize.x = sizeMin.cx;
    pmmi->ptMinTrackSize.y = sizeMin.cy;
    // A maximum of 0 means no limit, and the system's own value stays.
    if (sizeMax.cx > 0)
        pmmi->ptMaxTrackSize.x = sizeMax.cx;
    if (sizeMax.cy > 0)
        pmmi->ptMaxTrackSize.y = sizeMax.cy;
    return 0;
}

// The own answer, or -1 for the default one.
int Floater::HitTestOwn(int x, int y)
{
    // Works in screen coordinates and on the whole window. The corners are tested first, then the
    // caption, then the edges, so that the ends of the caption size the host and its middle drags
    // it.
    RECT wr;
    ::GetWindowRect(hwnd, &wr);
    POINT pt = {x, y};
    if (!::PtInRect(&wr, pt))
        return -1;
    // The corner squares are as wide as a scroll bar, larger than the thin border, so that they
    // are easy to hit.
    int cs = ::GetSystemMetrics(SM_CXVSCROLL), d1 = ScaleToDpi(1);
    bool fLeft = x < wr.left + cs, fRight = x >= wr.right - cs - d1;
    bool fTop = y < wr.top + cs, fBottom = y >= wr.bottom - cs - d1;
    int code = 0;
    if (fTop && fLeft)
        code = HTTOPLEFT;
    else if (fTop && fRight)
        code = HTTOPRIGHT;
    else if (fBottom && fLeft)
        code = HTBOTTOMLEFT;
    else if (fBottom && fRight)
        code = HTBOTTOMRIGHT;
    if (!code) {
        RECT rcCap;
        GetCaptionRect(&rcCap);
        ::MapWindowPoints(hwnd, nullptr, (POINT*)&rcCap, 2);
        if (::PtInRect(&rcCap, pt))
            return HTCAPTION;
        int e = ::GetSystemMetrics(SM_CXSIZEFRAME) + d1;
        if (x < wr.left + e)
            code = HTLEFT;
        else if (x >= wr.right - e)
            code = HTRIGHT;
        else if (y < wr.top + e)
            code = HTTOP;
        else if (y >= wr.bottom - e)
            code = HTBOTTOM;
    }
    if (!code)
        return -1;
    if (FInZoneWindow()) {
        // An edge on the zone's inner boundary has nothing to give way to: it cannot be sized.
        RECT in;
        // One bit for each side of the host that lies on the zone's boundary: 1 top, 2 left, 4
        // bottom, 8 right.
        pzone->InnerRect(&in, true);
        unsigned bits = (wr.top <= in.top ? 1u : 0u) | (wr.left <= in.left ? 2u : 0u) | (wr.bottom >= in.bottom ? 4u : 0u)
            | (wr.right >= in.right ? 8u : 0u);
        unsigned need = 0;
        switch (code) {
        case HTTOP: need = 1; break;
        case HTLEFT: need = 2; break;
        case HTBOTTOM: need = 4; break;
        case HTRIGHT: need = 8; break;
        case HTTOPLEFT: need = 1 | 2; break;
        case HTTOPRIGHT: need = 1 | 8; break;
        case HTBOTTOMLEFT: need = 4 | 2; break;
        default: need = 4 | 8; break;
        }
        // One blocked side is enough to refuse a corner: a host at the zone's left boundary has
        // bit 2 set, so its top left corner, which needs 1 and 2, answers HTNOWHERE.
        if (bits & need)
            return HTNOWHERE;
    }
    return code;
}

LRESULT Floater::OnNcHitTest(int x, int y)
{
    LRESULT lr = Forward();
    // On a transparent, layered host the caption and a rim of 10 pixels stay client area, which
    // sends presses to OnLButtonDown; the space inside lets the mouse through.
    if (lr == HTCLIENT && FUseTransparency() && (::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED)) {
        RECT rc, rcCap;
        GetClientRectScreen(hwnd, &rc);
        GetCaptionRect(&rcCap);
        ::MapWindowPoints(hwnd, nullptr, (POINT*)&rcCap, 2);
        POINT pt = {x, y};
        RECT rcInner = rc;
        ::InflateRect(&rcInner, -10, -10);
        if (::PtInRect(&rcCap, pt) || !::PtInRect(&rcInner, pt))
            return HTCLIENT;
        return HTTRANSPARENT;
    }
    int own = HitTestOwn(x, y);
    // HTNOWHERE is 0 and a real answer, so the test is for 0 and up; -1 keeps the default.
    return own >= 0 ? own : lr;
}

LRESULT Floater::OnSizing(UINT edge, RECT* prc)
{
    if (prc)
        deskMgr.FSizeHost(this, edge, prc);
    // TRUE tells Windows that the rectangle may have been changed and is to be used.
    return TRUE;
}

LRESULT Floater::OnShowWindow(bool fShow, UINT)
{
    for (int i = 0; i < cPanels; ++i)
        rgppal[i]->OnHostShow(fShow);
    return Forward();
}

LRESULT Floater::OnDestroy(WPARAM wp, LPARAM lp)
{
    // A docked host going (in its zone or lifted out by a drag) leaves its space to the
    // neighbours, unless its zone goes too. The window is hidden by now: its space counts as held
    // while no other host of the zone covers it.
    if (pzone && deskMgr.IndexOfZone(pzone) >= 0) {
        DockZone* pz = pzone;
        pzone = nullptr;
        // The space is the last noted docked box. An empty one means that the host never had a
        // place, and an overlap with any shown host means that the space has been taken over; in
        // neither case is there anything to release.
        RECT rc = RectOfBox(boxDocked), rgrc[cHostsMax], rcI;
        int c = pz->ShownHostRects(this, rgrc, nullptr);
        bool fHeld = !::IsRectEmpty(&rc);
        for (int k = 0; k < c && fHeld; ++k)
            if (::IntersectRect(&rcI, &rc, &rgrc[k]))
                fHeld = false;
        if (fHeld)
            pz->ReleaseSpace(this, &rc);
    }
    pzone = nullptr;
    // The panels' windows go with this one: they are let go first, so none reaches back here.
    for (int i = 0; i < cPanels; ++i)
        rgppal[i]->phost = nullptr;
    cPanels = 0;
    active = -1;
    // Tabs and toolbars are child windows that go with this one. The pointers are cleared so that
    // a late message does not reach them.
    ptabs = nullptr;
    ptbCaption = ptbFloating = ptbTranslucent = ptbDocked = nullptr;
    if (TrayTabs* ptray = TrayTabs::Get())
        ptray->RemoveHost(this);
    deskMgr.RemoveHost(this);
    // Comes last, when no list points to the host any more; nothing of the host is used after it.
    return Win::OnDestroy(wp, lp);
}

LRESULT Floater::WindowProc(UINT msgNew, WPARAM wp, LPARAM lp)
{
    if (msgNew == WM_WINDOWPOSCHANGING) {
        ::DefWindowProcW(hwnd, msgNew, wp, lp);
        return 0;
    }
    // The coordinates are read as signed 16-bit values, since they are negative on a monitor to
    // the left of or above the primary one.
    if (msgNew == WM_NCRBUTTONUP)
        return OnNcRButtonUp((int)wp, (short)LOWORD(lp), (short)HIWORD(lp));
    return Win::WindowProc(msgNew, wp, lp);
}

// ---- Own operations ----

bool Floater::PreTranslateMessage(MSG* pmsg)
{
    // Ctrl+Tab goes to the next shown panel and Ctrl+Shift+Tab to the one before; Alt leaves the
    // keys alone. The key is used up even when there is nothing to switch to.
    if (hwnd && ::GetActiveWindow() == hwnd && pmsg->message == WM_KEYDOWN && pmsg->wParam == VK_TAB
        && (::GetKeyState(VK_CONTROL) & 0x8000) && !(::GetKeyState(VK_MENU) & 0x8000)) {
        bool fBack = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
        if (cPanels > 0) {
            // With no active panel the start is chosen so that the first step lands on the first
            // panel going forward and on the last going back.
            int start = active >= 0 ? active : (fBack ? 0 : cPanels - 1);
            for (int k = 1; k <= cPanels; ++k) {
                // The remainder of a negative number is negative in C++, so the count is added and
                // a second remainder taken: from 0 back by 1 with 3 panels gives -1, then 2.
                int i = ((start + (fBack ? -k : k)) % cPanels + cPanels) % cPanels;
                if (rgppal[i]->fShown) {
                    SetActive(i);
                    break;
                }
            }
        }
        return true;
    }
    for (int i = 0; i < cPanels; ++i) {
        Palette* p = rgppal[i];
        // Only panels on view get the message, and the first that takes it ends the round.
        if (p->hwnd && ::IsWindowVisible(p->hwnd) && p->PreTranslateMessage(pmsg))
            return true;
    }
    return false;
}

bool Floater::BeforeUpdate(bool, bool) { return true; }

void Floater::UpdateCommandStates()
{
    for (int i = 0; i < cPanels; ++i)
        rgppal[i]->UpdateCommandStates();
}

void Floater::AfterDrag()
{
    ChooseCaptionToolbar();
    if (FIsDocked()) {
        // A docked host is opaque and has no place in the tray, so both floating states end here.
        SetTransparency(0);
        if (TrayTabs* ptray = TrayTabs::Get())
            ptray->RemoveHost(this);
        for (int i = 0; i < cPanels; ++i)
            rgppal[i]->fHostWasHidden = false;
    }
}

void Floater::GetSizeLimits(SIZE* pmin, SIZE* pmax)
{
    // Half an inch each way is the least, even for an empty host. Above it the largest minimum of
    // the shown panels counts in each direction, since any of them may come to the front: 120 by
    // 80 and 90 by 150 give 120 by 150.
    int half = screenInfo.dpiX / 2;
    pmin->cx = pmin->cy = half;
    pmax->cx = pmax->cy = 0;
    Palette* pOnly = nullptr;
    int cShown = 0;
    for (int i = 0; i < cPanels; ++i) {
        Palette* p = rgppal[i];
        if (!p->fShown)
            continue;
        SIZE mn, mx;
        p->GetSizeLimits(&mn, &mx);
        pmin->cx = MaxInt(pmin->cx, mn.cx);
        pmin->cy = MaxInt(pmin->cy, mn.cy);
        pOnly = p, ++cShown;
    }
    // A maximum applies only to a panel shown alone; with several, one panel's limit must not hold
    // back the others. 0 means no limit.
    if (cShown == 1) {
        SIZE mn, mx;
        pOnly->GetSizeLimits(&mn, &mx);
        pmax->cx = mx.cx > 0 ? mx.cx : 0;
        pmax->cy = mx.cy > 0 ? mx.cy : 0;
    }
}

bool Floater::FHostQuery()
{
    Palette* pOnly = nullptr;
    int cShown = 0;
    for (int i = 0; i < cPanels; ++i)
        if (rgppal[i]->fShown)
            pOnly = rgppal[i], ++cShown;
    // The question goes to a panel that is shown alone; with several or none the answer is true.
    return cShown == 1 ? pOnly->FHostQuery() : true;
}

void Floater::GetPreferredSize(SIZE* psize)
{
    // Each direction takes the largest wish among the shown, enabled panels. 0 by 0 means that
    // there was none.
    psize->cx = psize->cy = 0;
    for (int i = 0; i < cPanels; ++i) {
        Palette* p = rgppal[i];
        if (!p->fShown || !::IsWindowEnabled(p->hwnd))
            continue;
        SIZE s;
        p->GetPreferredSize(&s);
        psize->cx = MaxInt(psize->cx, s.cx);
        psize->cy = MaxInt(psize->cy, s.cy);
    }
}

// ---- The "PanelHost" element ----

bool Floater::SaveXml(XmlNode* pparent)
{
    // Stops at the first part that cannot be stored and returns false; what was added by then
    // stays under the parent node.
    XmlNode* p = pparent ? pparent->AddChild("PanelHost") : nullptr;
    if (!p)
        return false;
    bool fOk = true;
    if (szCapTitle && *szCapTitle)
        fOk = p->FAddAttr("Title", szCapTitle);
    // A docked host stores where it sits in its zone (hidden: where it sat).
    RECT rcWindow = RectOfBox(FIsDocked() ? boxDocked : boxWindow);
    // The live rectangle is taken except for a hidden docked host, whose space may have gone to
    // its neighbours; for that one the noted box stands.
    if (hwnd && (!FIsDocked() || ::IsWindowVisible(hwnd)))
        ::GetWindowRect(hwnd, &rcWindow);
    RECT rcPredock = RectOfBox(boxPredock);
    Palette* pactive = ActivePanel();
    fOk = fOk && p->FAddAttr("id", szId) && p->FAddAttrInt("IsHidden", hwnd && ::IsWindowVisible(hwnd) ? 0 : 1)
        && p->FAddAttrInt("PctTrans", transparency) && p->FAddRectElement("WindowRect", &rcWindow)
        && p->FAddRectElement("PredockRect", &rcPredock) && p->FAddAttrInt("IsMinimized", fMinimized ? 1 : 0)
        && p->FAddAttrInt("PanelCount", cPanels) && p->FAddAttr("idPalActive", pactive ? pactive->szName : "-1");
    XmlNode* ppanels = fOk ? p->AddChild("Panels") : nullptr;
    if (!ppanels)
        return false;
    for (int i = 0; i < cPanels; ++i) {
        XmlNode* ppanel = ppanels->AddChild("Panel");
        if (!ppanel)
            return false;
        rgppal[i]->SaveSettings(ppanel);
    }
    return true;
}

// Replaces the host's contents with those of the element, docked into pzoneLoad or floating when
// that is null. Bad or missing attributes fall back to what the host has, and panels that cannot
// be made are skipped, so false comes back only for a missing node or window.
bool Floater::LoadXml(const XmlNode* pnode, PaletteFactory* pfactory, DockZone* pzoneLoad)
{
    if (!pnode || !hwnd)
        return false;
    // Goes from the end, so that no entry has to move. DestroyInHost must take the panel out of
    // the list, or this loop would not end.
    while (cPanels > 0)
        rgppal[cPanels - 1]->DestroyInHost();
    char sz[cchHostTitle + 1];
    if (pnode->FGetAttr("Title", sz, cchHostTitle)) {
        CopyNameMax(sz, sz, cchHostTitle);
        AssignSzCopy(&szCapTitle, sz);
    }
    if (pnode->FGetAttr("id", sz, cchHostTitle)) {
        // A layout that names two hosts alike (or none) keeps the id made here: FindHost would
        // reach only one of them.
        CopyNameMax(sz, sz, cchPanelName);
        Floater* pother = sz[0] ? deskMgr.FindHost(sz) : nullptr;
        if (sz[0] && (!pother || pother == this))
            CopyNameMax(szId, sz, cchPanelName);
        else
            LogWarning("PanelHost: id \"%s\" is used already, %s kept", sz, szId);
    }
    bool fHidden = pnode->GetAttrIntOr("IsHidden", 0) != 0;
    int32_t pct = 0;
    if (pnode->ReadAttrIntChecked("PctTrans", INT_MIN, INT_MAX, nullptr, transparency, &pct) == 1)
        SetTransparency(ClampInt(pct, 0, 90));
    RECT rcNow;
    ::GetWindowRect(hwnd, &rcNow);
    // Fallbacks in steps: an unusable WindowRect leaves the present rectangle, and an unusable
    // PredockRect takes the window rectangle decided just before.
    RECT rcWindow = rcNow, rc;
    if (pnode->FGetRectElement("WindowRect", &rc) && FSaneRect(rc))
        rcWindow = rc;
    RECT rcPredock = rcWindow;
    if (pnode->FGetRectElement("PredockRect", &rc) && FSaneRect(rc))
        rcPredock = rc;
    // Set before the frame is recalculated, because the border width depends on whether the host
    // is docked.
    pzone = pzoneLoad;
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!pzone)
        KeepHostRectReachable(&rcWindow);
    BoxOfRect(rcPredock, &boxPredock);
    if (pzone) {
        // Attached first, then placed from screen coordinates, so that the placing happens inside
        // the zone. The box is noted because ShowHost puts a docked host back by it while a layout
        // loads.
        pzone->AttachHost(this);
        SetScreenRect(&rcWindow, true);
        BoxOfRect(rcWindow, &boxDocked);
    } else {
        SetRect(&rcWindow, true);
    }
    fMinimized = pnode->GetAttrIntOr("IsMinimized", 0) != 0;
    fZoomedLegacy = pnode->GetAttrIntOr("IsZoomed", 0) != 0;
    if (const XmlNode* ppanels = pnode->FindChild("Panels")) {
        for (const XmlNode* pp = ppanels->firstChild; pp; pp = pp->next) {
            if (!pp->name || _stricmp(pp->name, "Panel") != 0 || !pp->FindAttr("id"))
                continue;
            if (cPanels >= cPanelsMax)
                break;
            char szPanel[cchPanelName + 1];
            pp->FGetAttr("id", sz, cchHostTitle);
            CopyNameMax(szPanel, sz, cchPanelName);
            Palette* ppal = pfactory ? pfactory->CreatePanel(szPanel) : nullptr;
            if (!ppal)
                continue;
            // A panel that cannot read its settings is dropped and the others are still loaded.
            if (!ppal->LoadSettings(pp)) {
                ppal->DestroyInHost();
                continue;
            }
            // A panel the factory handed out a second time stays where it is.
            if (!AddPanel(ppal, ppal->fShown) && !ppal->phost)
                ppal->DestroySelf();
        }
    }
    char szActive[cchPanelName + 1] = "";
    if (pnode->FGetAttr("idPalActive", sz, cchHostTitle))
        CopyNameMax(szActive, sz, cchPanelName);
    // The stored panel is taken if it is here and shown, else the first shown one. This has to
    // follow the loop above, where each shown panel became active as it was added.
    int iActive = -1;
    for (int i = 0; i < cPanels && iActive < 0; ++i)
        if (rgppal[i]->fShown && strcmp(rgppal[i]->szName, szActive) == 0)
            iActive = i;
    for (int i = 0; i < cPanels && iActive < 0; ++i)
        if (rgppal[i]->fShown)
            iActive = i;
    if (iActive >= 0)
        SetActive(iActive);
    ChooseCaptionToolbar();
    // A minimised host is hidden until its tab restores it; a host with nothing to show stays hidden.
    if (fHidden || fMinimized || CountShownPanels() == 0)
        Show(false);
    else
        ShowHost(true);
    NoteWindowRect();
    return true;
}

} // namespace Desk
