// detailpal.cpp: the Context window.
#include "search/detailpal.h"
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "commands/cmdmisc.h"
#include "desk/deskgeom.h"
#include "desk/desklay.h"
#include "desk/bookmark.h"
#include "desk/bookpal.h"
#include "desk/symlistpal.h"
#include "desk/winpal.h"
#include "display/sw.h"
#include "display/swchild.h"
#include "display/swcon.h"
#include "display/swdraw.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/sln.h"
#include "doc/typing.h"
#include "project/projfile.h"
#include "project/projfilebrowser.h"
#include "project/project.h"
#include "project/projpals.h"
#include "search/search.h"
#include "search/autocomp.h"
#include "search/searchproj.h"
#include "search/smw.h"
#include "search/cmdtrack.h"
#include "search/findref.h"
#include "search/tw.h"
#include "shell/config.h"
#include "shell/main.h"
#include "shell/idle.h"
#include "symbols/cmdtag.h"
#include "symbols/lookup.h"
#include "symbols/syminfo.h"
#include "symbols/tagdesc.h"
#include "symbols/tagctx.h"
#include "symbols/tagdoc.h"
#include "symbols/tagsel.h"
#include "symbols/tll.h"
#include "symbols/ttm.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgcom.h"
#include "toolbox/erc.h"
#include "toolbox/fileprim.h"
#include "toolbox/filepath.h"
#include "toolbox/file.h"
#include "symbols/sad.h"
#include "shell/dta.h"
#include "toolbox/menu.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/sound.h"
#include "toolbox/toolbar.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include "toolbox/xmldoc.h"
#include <windowsx.h>
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Commands of the Context window.
constexpr int cwContextWindow = 349, cwContextFont = 351, cwJumpDef = 352, cwLookupRefs = 353,
              cwBrowseProject = 355, cwShowInRelation = 356, cwLock = 358, cwRename = 359,
              cwContextOptions = 360, cwLineNumbers = 447, cwMonoFont = 717, cwGoBack = 761,
              cwGoForward = 762, cwOverview = 836, cwSymbolInfo = 864, cwProjectSymbolList = 461;

// The lock button is a check button, so that ToolbarCheckButton can show optsContext.IsLocked on
// it. The table goes to SetToolbar as a bare pointer without a count, so the tbkEnd row must stay
// last.
const ToolbarButton rgbtnContext[] = {
    {tbkPush, cwGoBack, "bmpGoBack"},     {tbkPush, cwGoForward, "bmpGoFore"},
    {tbkPush, cwJumpDef, "bmpJump"},      {tbkPush, cwSymbolInfo, "bmpSymInfo"},
    {tbkPush, cwBrowseProject, "bmpBrowse"}, {tbkPush, cwLookupRefs, "bmpRef"},
    {tbkPush, cwShowInRelation, "bmpShowRW"}, {tbkSeparator, 0, ""},
    {tbkCheck, cwLock, "bmpLock"},        {tbkSeparator, 0, ""},
    {tbkPush, cwContextOptions, "bmpProps"}, {tbkEnd, 0, ""},
};
// The list is handed over without a length, so the closing 0 must stay. The ids of this window end
// up in DetailPal::DoCommand, while the two Desk ids are passed to the base class by OnCommand.
const int32_t rgcmdContextMenu[] = {(int32_t)(cwJumpDef | 0x80000000u), cwLookupRefs, cwShowInRelation, cwRename,
                                    cwBrowseProject, cwSymbolInfo, -1, cwGoBack, cwGoForward, -1, cwOverview,
                                    cwLock, cwContextOptions, Desk::cmdPanelToolbar, -1, Desk::cmdPanelHide, 0};

// Filled while the program's statics are built, so code that asks for the options before ReadXml
// has run finds the defaults and not zeros, which would mean a scale of 0 percent.
ContextWindowOptions optsContext = [] {
    ContextWindowOptions o{};
    o.SetDefaults();
    return o;
}();
DetailPal* pdetailTheOne;
Doc* pdocContextEmpty;
DWORD (*pfnTickTest)();
uint32_t (*pfnSinceInputTest)();
void (*pfnLogHook)(const char*);


uint32_t MsSinceInput() { return pfnSinceInputTest ? pfnSinceInputTest() : MsSinceLastInput(); }

// The scratch document the view holds while it has nothing to show. The kept pointer is tested on
// each call, because the document can have been closed since; it is then made anew. The answer is
// null when that fails, and callers must check for it.
Doc* PdocContextEmpty()
{
    if (FDocStillOpen(pdocContextEmpty))
        return pdocContextEmpty;
    pdocContextEmpty = PdocNewScratch("$context_empty");
    return pdocContextEmpty;
}

// The size of a file on disk; -1 when it cannot be read.
int64_t CbFileOnDisk(const char* szPath)
{
    WIN32_FILE_ATTRIBUTE_DATA fad;
    WszArg wsz(szPath);
    if (!::GetFileAttributesExW(wsz.Wsz(), GetFileExInfoStandard, &fad))
        return -1;
    // The high half is widened to 64 bits before the shift, else its bits would be lost: a high
    // part of 1 and a low part of 0 give 4,294,967,296 bytes.
    return ((int64_t)fad.nFileSizeHigh << 32) | fad.nFileSizeLow;
}

bool FLocHasPath(const TagLoc* ploc) { return TagLocPath(ploc)[0] != 0; }

// Mouse hook of the view. The owner pointer is compared with the current panel before it is used,
// so a message that arrives after the panel has gone is declined and no dead object is touched.
bool FViewMouse(void* pvOwner, Sw*, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* p = static_cast<DetailPal*>(pvOwner);
    return p == pdetailTheOne && p->OnMouse(msg, wParam, lParam);
}

// The document position under a point of the view's client area; false outside the text.
bool FViewPosAt(Sw* psw, int x, int y, int32_t* pln, int32_t* pich)
{
    if (!psw || !psw->pdoc || x < psw->xText)
        return false;
    int32_t ln = LnAtY(psw, y);
    if (ln < 0 || ln >= psw->pdoc->cln)
        return false;
    *pln = ln;
    *pich = SwIchFromX(psw, ln, x);
    return true;
}

// Whether an identifier character stands at the position. A point right of the line's end gives an
// index at or past cch and so false. Bytes from 0x80 up count as identifier characters, which lets
// names with non-ASCII letters be clicked; the unsigned casts keep such bytes from reaching
// isalnum as negative numbers.
bool FIdentAt(Sw* psw, int32_t ln, int32_t ich)
{
    Sln sln;
    DocFetchLine(psw->pdoc, ln, &sln);
    if (ich < 0 || ich >= sln.cch)
        return false;
    char ch = sln.rgch[ich];
    return ch == '_' || (unsigned char)ch >= 0x80 || isalnum((unsigned char)ch);
}

}  // namespace

// ---- Options ----

void SetTrackingDefaults(TrackingOptions* pto) { *pto = TrackingOptions{1, 0, 0, 0}; }

COLORREF CrContextDefaultBack() { return ::GetSysColor(COLOR_WINDOW); }

void ContextWindowOptions::SetDefaults()
{
    IsVisible = IsLocked = 0;
    SetTrackingDefaults(&tracking);
    ListDisplay.InitDefault();
    BackColor = CrContextDefaultBack();
    FirstMatchOnly = 0;
    ShowBaseStructure = 1;
    ViewLineNumbers = IsMonoFontView = ShowOverview = 0;
    PercentScale = 100;
}

// The chain stops at the first attribute that cannot be added, so after false the node may be
// partly filled. The tracking fields go into a child node of their own, where ReadXml looks for
// them.
bool ContextWindowOptions::WriteXml(XmlNode* p) const
{
    if (!p->FAddAttrInt("IsVisible", IsVisible) || !p->FAddAttrInt("IsLocked", IsLocked) ||
        !p->FAddAttrInt("IsMonoFontView", IsMonoFontView) || !p->FAddAttrInt("ViewLineNumbers", ViewLineNumbers) ||
        !p->FAddAttrInt("ShowOverview", ShowOverview) || !p->FAddAttrInt("PercentScale", PercentScale) ||
        !p->FAddAttrInt("ShowBaseStructure", ShowBaseStructure) || !p->FAddAttrColor("BackColor", BackColor) ||
        !ListDisplay.WriteXml("ListDisplay", p))
        return false;
    XmlNode* pto = p->AddChild("TrackingOptions");
    return pto && pto->FAddAttrInt("tracktype", tracking.tracktype) && pto->FAddAttrInt("InComments", tracking.InComments) &&
           pto->FAddAttrInt("InStrings", tracking.InStrings) && pto->FAddAttrInt("InAnyFile", tracking.InAnyFile);
}

// A missing attribute gets the default it has in SetDefaults, and flags other than IsVisible are
// reduced to 0 or 1. Numbers are forced into range, since the file may hold anything: a
// PercentScale of 5 becomes 10, one of 5000 becomes 1000, and a tracktype of 9 becomes 2. Without
// the TrackingOptions child the tracking defaults are set. A panel that already exists takes the
// new options at once.
void ContextWindowOptions::ReadXml(const XmlNode* p)
{
    IsVisible = p->GetAttrIntOr("IsVisible", 0);
    IsLocked = p->GetAttrIntOr("IsLocked", 0) != 0;
    IsMonoFontView = p->GetAttrIntOr("IsMonoFontView", 0) != 0;
    ViewLineNumbers = p->GetAttrIntOr("ViewLineNumbers", 0) != 0;
    PercentScale = std::clamp(p->GetAttrIntOr("PercentScale", 100), 10, 1000);
    ShowBaseStructure = p->GetAttrIntOr("ShowBaseStructure", 1) != 0;
    ShowOverview = p->GetAttrIntOr("ShowOverview", 0) != 0;
    COLORREF cr;
    BackColor = p->FGetAttrColor("BackColor", &cr) ? cr : CrContextDefaultBack();
    ListDisplay.ReadXml("ListDisplay", p);
    if (const XmlNode* pto = p->FindChild("TrackingOptions")) {
        tracking.tracktype = std::clamp(pto->GetAttrIntOr("tracktype", 1), 0, 2);
        tracking.InComments = pto->GetAttrIntOr("InComments", 0) != 0;
        tracking.InStrings = pto->GetAttrIntOr("InStrings", 0) != 0;
        tracking.InAnyFile = pto->GetAttrIntOr("InAnyFile", 0) != 0;
    } else {
        SetTrackingDefaults(&tracking);
    }
    if (DetailPal* ppal = DetailPal::Get())
        ppal->ApplyOptions();
}

ContextWindowOptions& ContextWindowOpts() { return optsContext; }

// ---- Logging and clocks ----

void LogContextWindow(const char* szFormat, ...)
{
    bool fLog = AdvancedExtraValues().LogContextWindow != 0;
    if (!fLog && !pfnLogHook)
        return;
    char sz[256];
    va_list args;
    va_start(args, szFormat);
    vsnprintf(sz, sizeof sz, szFormat, args);
    va_end(args);
    for (char* pch = sz; *pch; ++pch)
        if (*pch == '%')
            *pch = '_';
    if (pfnLogHook)
        pfnLogHook(sz);
    if (fLog)
        LogMsg("Context Window: %s", sz);
}

// Replaces the two clocks that decide when Update may run, so that a test can step through the
// delays without waiting. Passing null for one brings its system clock back.
void SetContextClockForTest(DWORD (*pfnTick)(), uint32_t (*pfnMsSinceInput)())
{
    pfnTickTest = pfnTick;
    pfnSinceInputTest = pfnMsSinceInput;
}
void SetContextLogHookForTest(void (*pfn)(const char*)) { pfnLogHook = pfn; }
DWORD ContextTick() { return pfnTickTest ? pfnTickTest() : ::GetTickCount(); }

// ---- Sources ----

bool FSameTagLoc(const TagLoc* pa, const TagLoc* pb)
{
    const SadInfo& a = pa->info;
    const SadInfo& b = pb->info;
    if ((a.tt == ttFile) != (b.tt == ttFile))
        return false;
    if (a.lnFirst != b.lnFirst || a.ichFirst != b.ichFirst || a.lnName != b.lnName || a.ichName != b.ichName)
        return false;
    if (_stricmp(a.sad.szPath, b.sad.szPath) != 0 || _stricmp(a.sad.szName, b.sad.szName) != 0)
        return false;
    return memcmp(a.sad.rgInstance, b.sad.rgInstance, sizeof a.sad.rgInstance) == 0;
}

// The default title and subtitle. A file is titled by its path relative to the current project,
// another symbol by its display name. Both buffers are emptied first, so without a current
// location the caller gets empty texts. They must hold 256 characters, as UpdateTitles provides.
void DetailContext::Describe(char* szKind, char* szDesc)
{
    szKind[0] = szDesc[0] = 0;
    TagLoc loc;
    if (!powner || !powner->FGetCurrentLoc(&loc))
        return;
    if (loc.info.tt == ttFile) {
        GetProjRelativePath(iprojCurrent, TagLocPath(&loc), szKind);
        GetTagLocDescription(&loc, szDesc, false);
    } else {
        GetTagLocDisplayName(&loc, szKind);
        GetTagLocDescription(&loc, szDesc, true);
    }
}

namespace {

// What the list panels may deliver: no folder, no file the editor has no document type for.
bool FListLocDelivered(const TagLoc* ploc)
{
    if (ploc->info.tt == ttDirectory)
        return false;
    return ploc->info.tt != ttFile || DocTypeOfFile(TagLocPath(ploc)) != 0;
}

// Adds a row delivered by a list panel. The fLocListItem mark matters later: ShowCode applies its
// file size limit to locations that carry it, so that walking down a file list does not load huge
// files.
bool FAddListLoc(Tll* ptll, TagLoc* ploc)
{
    if (!FListLocDelivered(ploc))
        return false;
    ploc->grf |= fLocListItem;
    return FAddToTll(ptll, ploc) != 0;
}

// The part after the last backslash, or the whole text when there is none: "C:\src\a.c" gives
// "a.c". szOut must have room for 256 characters.
void FileTitleOf(const char* szPath, char* szOut)
{
    const char* pch = strrchr(szPath, '\\');
    snprintf(szOut, 256, "%s", pch ? pch + 1 : szPath);
}

void DescribeSizeAndDate(uint32_t cb, uint64_t ft, char* szDesc)
{
    // The 64-bit time is split into the two 32-bit halves that FILETIME holds; the first cast
    // keeps the low half.
    FILETIME ftw;
    ftw.dwLowDateTime = (DWORD)ft;
    ftw.dwHighDateTime = (DWORD)(ft >> 32);
    char szDate[64];
    FormatFileDate(&ftw, szDate, sizeof szDate);
    snprintf(szDesc, 256, "%u bytes; modified on %s", cb, szDate);
}

// The owner's current location from a list: a symbol or other row described by its last level and
// the long description (false); true, texts empty, for a file the caller describes itself when
// fFileDetail.
bool FDescribeListLoc(DetailPal* powner, bool fFileDetail, TagLoc* ploc, char* szKind, char* szDesc)
{
    szKind[0] = szDesc[0] = 0;
    if (!powner || !powner->FGetCurrentLoc(ploc))
        return false;
    if (fFileDetail && ploc->info.tt == ttFile)
        return true;
    GetSadLastLevel(&ploc->info.sad, szKind);
    GetTagLocDescription(ploc, szDesc, true);
    return false;
}

} // namespace

// Like the other sources, answers true when it claims the update; DetailPal::Update then asks no
// later source. This one claims it while the window panel is visible and the focus is in it, so a
// row there decides what is shown.
bool DetConWinPal::GetLocations(Tll* ptll)
{
    WinPal* pwp = WinPal::Get();
    if (!pwp || !pwp->hwnd || !pwp->FIsVisible() || !WinPal::FFocusInPanel())
        return false;
    Doc* pdoc = nullptr;
    int32_t ln = 0;
    char szPath[256];
    if (!pwp->GetCurrentRowInfo(&pdoc, &ln, szPath) || !pdoc)
        return false;
    char szDocPath[256];
    GetDocPath(pdoc, szDocPath);
    TagLoc loc;
    TagLocFromFile(&loc, szDocPath, iprojCurrent, false);
    loc.doc = pdoc;
    // The file location is narrowed to the one line of the current row. ShowCode selects the whole
    // line lnFirst of a file, so this is the line that gets highlighted.
    loc.info.lnFirst = loc.info.lnName = loc.info.lnLast = ln;
    loc.info.ichFirst = loc.info.ichName = 0;
    loc.info.cln = 1;
    return FAddToTll(ptll, &loc) != 0;
}

void DetConWinPal::Describe(char* szKind, char* szDesc)
{
    szKind[0] = szDesc[0] = 0;
    TagLoc loc;
    if (!powner || !powner->FGetCurrentLoc(&loc))
        return;
    const char* szPath = TagLocPath(&loc);
    FileTitleOf(szPath, szKind);
    Doc* pdoc = PdocFromPath(szPath);
    if (pdoc)
        snprintf(szDesc, 256, "at line %d - total %d lines; %d bytes", (int)loc.info.lnFirst + 1, (int)pdoc->cln,
                 (int)std::min<int64_t>(CbOfDoc(pdoc), INT32_MAX));
}

bool DetConBookPal::GetLocations(Tll* ptll)
{
    BookPal* ppal = BookPal::Get();
    if (!ppal || !ppal->hwnd || !ppal->FHasFocus())
        return false;
    BookmarkRec* prec = ppal->CurrentMark();
    if (!prec)
        return false;
    TagLoc loc;
    prec->ToTagLoc(&loc);
    return FAddToTll(ptll, &loc) != 0;
}

void DetConBookPal::Describe(char* szKind, char* szDesc)
{
    szDesc[0] = 0;
    snprintf(szKind, 256, "Bookmark");
    TagLoc loc;
    if (powner && powner->FGetCurrentLoc(&loc))
        GetTagLocDescription(&loc, szDesc, true);
}

// The focus is not asked for here: a visible completion list with a selected entry is enough to
// claim the update.
bool DetConAutoComp::GetLocations(Tll* ptll)
{
    TagLoc loc;
    if (!pautocomp || !pautocomp->FVisible() || !pautocomp->GetSelectedLoc(&loc))
        return false;
    return FAddToTll(ptll, &loc) != 0;
}

bool DetConSmw::GetLocations(Tll* ptll)
{
    Sw* psw = PswCurrent();
    SymbolPane* ppane = psw ? psw->psympane : nullptr;
    if (!ppane)
        return false;
    HWND hwndList = HwndSmwList(ppane);
    HWND hwndFocus = ::GetFocus();
    // The focus may be in the list itself or in a child window of it. Both count, and so does the
    // pane's box, so typing there also drives the Context window.
    bool fInList = hwndList && (hwndFocus == hwndList || ::IsChild(hwndList, hwndFocus));
    if (!fInList && !FSmwFocusInBox(ppane))
        return false;
    TagLoc loc;
    if (!FSmwSelectedLoc(ppane, &loc))
        return false;
    return FAddToTll(ptll, &loc) != 0;
}

bool DetConProjFileBrowser::GetLocations(Tll* ptll)
{
    ProjFileBrowser* pfb = PprojFileBrowser();
    if (!pfb || !pfb->hwnd || !pfb->FHasFocus())
        return false;
    TagLoc loc;
    if (!pfb->FGetSelectedLocation(&loc))
        return false;
    return FAddListLoc(ptll, &loc);
}

void DetConProjFileBrowser::Describe(char* szKind, char* szDesc)
{
    TagLoc loc;
    if (!FDescribeListLoc(powner, true, &loc, szKind, szDesc))
        return;
    const char* szPath = TagLocPath(&loc);
    FileStamp stamp = {};
    if (!FGetFileStamp(szPath, &stamp))
        return;
    FileTitleOf(szPath, szKind);
    DescribeSizeAndDate(stamp.cb, stamp.ftLastWrite, szDesc);
}

// The panel is looked up on each call and not kept, so a source made at start finds a panel that
// was created later. A kind without a case, such as 1, gives null, and GetLocations then declines.
SymListPal* DetConSymListPal::Ppal() const
{
    switch (kind) {
    case 0: return PprojListPlace(placeProjFileList);
    case 2: return PprojListPlace(placeProjFileTypes);
    case 3: return PprojListPlace(placeProjSymbolTypes);
    case 4: return PprojListPlace(placeProjSymbols);
    default: return nullptr;
    }
}

bool DetConSymListPal::GetLocations(Tll* ptll)
{
    SymListPal* ppal = Ppal();
    TagLoc loc;
    if (!ppal || !ppal->hwnd || !ppal->GetFocusedItem(&loc))
        return false;
    return FAddListLoc(ptll, &loc);
}

// Only kind 0, the File List, describes files itself; for the other kinds FDescribeListLoc has
// filled both texts. A file without a project record keeps its title and an empty description.
void DetConSymListPal::Describe(char* szKind, char* szDesc)
{
    TagLoc loc;
    if (!FDescribeListLoc(powner, kind == 0, &loc, szKind, szDesc))
        return;
    // The File List describes its file from the project's record, not the disk.
    const char* szPath = TagLocPath(&loc);
    FileTitleOf(szPath, szKind);
    SymListPal* ppal = Ppal();
    int32_t rn = ppal ? RnProjFile(ppal->iproj, szPath) : -1;
    FileRec rec;
    if (rn >= 0 && FReadFileRec(ppal->iproj, rn, &rec))
        DescribeSizeAndDate(rec.cb, rec.ftWrite, szDesc);
}

// ---- The list ----

int32_t LbTll::GetCount() { return CTll(ptll); }

int32_t LbTll::GetIcon(int item)
{
    if (item < 0 || item >= CTll(ptll))
        return -1;
    return ISymbolTypeImage(NormalizeSymType(PlocAt(ptll, item)->info.tt));
}

// Rows are numbered from 1, so item 0 starts with "1 ". A file row shows just its description,
// another row its name and description. The result is cut to 255 characters, so szBuf needs 256;
// an index out of range gives an empty text and 0.
int32_t LbTll::GetItemText(int item, int, char* szBuf)
{
    szBuf[0] = 0;
    if (item < 0 || item >= CTll(ptll))
        return 0;
    const TagLoc* ploc = PlocAt(ptll, item);
    char szDesc[256];
    GetTagLocDescription(ploc, szDesc, true);
    char szName[256];
    SadGetDisplayName(&ploc->info.sad, szName, 99, 255);
    if (ploc->info.tt == ttFile)
        snprintf(szBuf, 256, "%d %s", item + 1, szDesc);
    else
        snprintf(szBuf, 256, "%d %s - %s", item + 1, szName, szDesc);
    return (int32_t)strlen(szBuf);
}

// ---- The panel ----

DetailPal::DetailPal()
{
    snprintf(szName, sizeof szName, "%s", "ContextPanel");
    ClearTagLoc(&locShown);
    // Sets the last update ten seconds back, so the first one need not wait. The unsigned
    // arithmetic also holds shortly after the tick count starts: at tick 3000 the field wraps, and
    // now minus the field is still 10,000.
    tickLastUpdate = ContextTick() - 10000;
}

// The mouse hook goes first, so that the view cannot call into a half-destroyed panel. The source
// registered through SetDetConSw is unregistered before it is deleted, and the list box loses its
// pointer to ptllShown, which is freed here.
DetailPal::~DetailPal()
{
    if (psw)
        SetSwChildMouseOwner(psw, nullptr, nullptr);
    for (int i = 0; i < cSources; ++i) {
        if (rgpdc[i] == PdetconSw())
            SetDetConSw(nullptr);
        delete rgpdc[i];
        rgpdc[i] = nullptr;
    }
    cSources = 0;
    FreeTll(ptllShown);
    FreeTll(ptllResult);
    ptllShown = ptllResult = nullptr;
    if (plb && plb->hwnd)
        plb->ptll = nullptr;
    // The view goes with the panel's window; a record left without one is freed here.
    if (psw && FSwListed(psw) && !psw->hwnd)
        SwFree(psw);
    psw = nullptr;
    // Create may delete a panel that was not yet registered, so the global pointer is cleared only
    // if it names this one.
    if (pdetailTheOne == this)
        pdetailTheOne = nullptr;
}

DetailPal* DetailPal::Get() { return pdetailTheOne; }

// Takes ownership of the source in each case: when the table is full it is deleted here, and the
// caller must not use it again. Null is accepted and answered with false, so Create can pass the
// result of a nothrow new directly.
bool DetailPal::AddSource(DetailContext* pdc)
{
    if (!pdc)
        return false;
    if (cSources >= cContextSourcesMax) {
        delete pdc;
        return false;
    }
    pdc->powner = this;
    rgpdc[cSources++] = pdc;
    return true;
}

// Builds the panel with its view, its list and its sources, or returns the existing one.
// pdetailTheOne is set near the end, so Get does not hand out a panel that is still being built;
// each failure before that removes what was made and returns null.
DetailPal* DetailPal::Create()
{
    if (pdetailTheOne && pdetailTheOne->hwnd)
        return pdetailTheOne;
    Doc* pdocEmpty = PdocContextEmpty();
    if (!pdocEmpty)
        return nullptr;
    auto p = new (std::nothrow) DetailPal;
    if (!p)
        return nullptr;
    if (!Desk::Palette::Create(p, "ContextPanel", "Context", 0)) {
        delete p;
        return nullptr;
    }
    RECT rc = {0, 0, 1, 1};
    p->psw = SwCreateChild(p->hwnd, &rc, pdocEmpty, 0);
    p->ptllResult = TllCreate();
    p->ptllShown = TllCreate();
    p->plb = new (std::nothrow) LbTll;
    LbOptions lo;
    LbInitOptions(&lo);
    if (!p->psw || !p->ptllResult || !p->ptllShown || !p->plb || !p->plb->Create(p->hwnd, nullptr, &lo, false)) {
        // A list object whose window was not made is deleted by hand here. The member is then
        // cleared before DestroySelf, so the destructor does not reach for it.
        if (p->plb && !p->plb->hwnd)
            delete p->plb;
        p->plb = nullptr;
        p->DestroySelf();
        return nullptr;
    }
    p->plb->ptll = p->ptllShown;
    if (HIMAGELIST himl = HimlSymbolTypes())
        LbSetImageList(p->plb->hwnd, himl);
    LbSetThemed(p->plb->hwnd, true);
    p->plb->SetFontColor(&optsContext.ListDisplay);
    p->SetUpdatePriority(80);
    p->rgCmdContext = rgcmdContextMenu;
    p->SetToolbar(rgbtnContext);
    p->SetImage("bmpShowCNW");
    if (p->ptb)
        ToolbarCheckButton(p->ptb, cwLock, optsContext.IsLocked != 0);
    auto* pcon = new (std::nothrow) DetConSw;
    // The order of these calls is the order of priority: Update stops at the first source that
    // claims the moment. AddSource stands left of the &&, so it is called even after a failure,
    // and each allocated source has an owner that frees it.
    bool fOk = p->AddSource(pcon);
    fOk = p->AddSource(new (std::nothrow) DetConWinPal) && fOk;
    fOk = p->AddSource(new (std::nothrow) DetConClip) && fOk;
    fOk = p->AddSource(new (std::nothrow) DetConBookPal) && fOk;
    fOk = p->AddSource(new (std::nothrow) DetConAutoComp) && fOk;
    fOk = p->AddSource(new (std::nothrow) DetConRelPal) && fOk;
    fOk = p->AddSource(new (std::nothrow) DetConDirDiff) && fOk;
    fOk = p->AddSource(new (std::nothrow) DetConSmw) && fOk;
    fOk = p->AddSource(new (std::nothrow) DetConProjFileBrowser) && fOk;
    // The project lists are asked in this order: File List, symbols, file types, symbol types.
    for (int kind : {0, 4, 2, 3})
        fOk = p->AddSource(new (std::nothrow) DetConSymListPal(kind)) && fOk;
    fOk = p->AddSource(new (std::nothrow) DetConTemplate) && fOk;
    if (!fOk) {
        p->DestroySelf();
        return nullptr;
    }
    SetDetConSw(pcon);
    SetSwChildMouseOwner(p->psw, FViewMouse, p);
    pdetailTheOne = p;
    p->ApplyOptions();
    return p;
}

void DetailPal::ShowHelp() { HelpOnTopic("Context Window"); }

void DetailPal::UpdateCommandStates()
{
    CheckMenuCommand(cwLock, optsContext.IsLocked != 0);
    CheckMenuCommand(cwLineNumbers, optsContext.ViewLineNumbers != 0);
    CheckMenuCommand(cwOverview, optsContext.ShowOverview != 0);
    if (ptb)
        ToolbarCheckButton(ptb, cwLock, optsContext.IsLocked != 0);
}

// Whether the idle code should ask for another update. The gap is 1000 ms, or 1500 while typing is
// pending, and after that the last source that claimed decides. With no such source the answer is
// false. The unsigned difference stays right when the tick count wraps.
bool DetailPal::FUpdateDue()
{
    DWORD msGap = FTypingPending() ? 1500 : 1000;
    if (ContextTick() - tickLastUpdate < msGap)
        return false;
    return pdcLast && pdcLast->FUpdateDue();
}

// Finds what the user is looking at and shows it. Guards come first: no update when locked, hidden
// or holding the focus, or too soon after input. Then the sources are asked in order until one
// claims; its locations replace the list and the first goes to ShowCode. When no source claims,
// the code shown before stays.
void DetailPal::Update(bool /*fAll*/, bool fIdle)
{
    // A panel shown in a host that is hidden or in the tray is not ready rather than closed.
    if (optsContext.IsLocked || !phost || !phost->hwnd || !fShown || !hwnd)
        return;
    if (!FIsShownInHost()) {
        LogContextWindow("Not Ready");
        return;
    }
    // While the user works inside the panel its contents are left alone, else a click on a row or
    // a followed symbol would soon be replaced.
    if (FHasFocus())
        return;
    uint32_t msInput = MsSinceInput();
    if (msInput < 250) {
        LogContextWindow("time delay not passed");
        return;
    }
    DWORD now = ContextTick();
    Sw* pswCur = PswCurrent();
    // The one-second gap between updates is waived while the user moves about in the source
    // window. With input 400 ms ago and the last update 300 ms ago, an update runs if the focus is
    // in that window; with the focus elsewhere it waits another 700 ms.
    bool fFollowingCaret = msInput <= 1000 && pswCur && pswCur->hwnd && ::GetFocus() == pswCur->hwnd;
    if (!fFollowingCaret && now - tickLastUpdate < 1000)
        return;
    tickLastUpdate = now;
    if (!ptllResult && !(ptllResult = TllCreate())) {
        LogContextWindow("TLL Create failed");
        return;
    }
    TllDeleteAt(ptllResult, 0, CTll(ptllResult));
    fInterruptible = fIdle;
    // Background work and mouse coalescing are opened here and closed after the loop, and nothing
    // between returns. A new early exit must leave by break, or both would stay open.
    EnterBackgroundWork();
    bool fCoalesce = AdvancedExtraValues().ContextWindowOpt1 != 0;
    if (fCoalesce)
        BeginCoalesceMouseMoves();
    bool fInterrupted = false;
    // Cleared before the search, so that UpdateTitles and FUpdateDue do not rely on a source that
    // no longer claims. A source that claims but adds no location becomes pdcLast, and the view
    // keeps its old contents.
    pdcLast = nullptr;
    for (int i = 0; i < cSources; ++i) {
        DetailContext* pdc = rgpdc[i];
        pdc->powner = this;
        pdc->fInterruptible = fInterruptible;
        if (pdc->GetLocations(ptllResult)) {
            pdcLast = pdc;
            if (CTll(ptllResult) > 0) {
                // With the first-match option just entry 0 is kept: of three matches, the two from
                // index 1 on are deleted. Layout then sees a single entry and hides the list.
                if (optsContext.FirstMatchOnly && CTll(ptllResult) > 1)
                    TllDeleteAt(ptllResult, 1, CTll(ptllResult) - 1);
                TllDeleteAt(ptllShown, 0, CTll(ptllShown));
                TllMergeFrom(ptllShown, ptllResult);
                // Laid out before ShowCode, because the number of entries decides whether the list
                // is shown and how high the view is, and ShowCode scrolls the view to its lines.
                Layout();
                if (plb && plb->hwnd)
                    LbReload(plb->hwnd);
                // A copy, since ShowCode writes flags and the document pointer into the location
                // it is given.
                TagLoc loc = *PlocAt(ptllShown, 0);
                ShowCode(&loc, true);
            }
            break;
        }
        if (FCheckInterruptIf(fInterruptible)) {
            fInterrupted = true;
            break;
        }
    }
    fCompleted = !fInterrupted;
    if (fCoalesce)
        EndCoalesceMouseMoves();
    LeaveBackgroundWork();
}

// Puts the view on the empty document and forgets the shown location. Callers that need the old
// location must copy it first, and those that release or close a document call this before, so
// that the view no longer points to it.
void DetailPal::ShowEmpty()
{
    Doc* pdocEmpty = PdocContextEmpty();
    if (psw && FSwListed(psw) && pdocEmpty && psw->pdoc != pdocEmpty) {
        SwSetDoc(psw, pdocEmpty);
        SwInvalidate(psw);
    }
    ClearTagLoc(&locShown);
    SetTitle("", false);
    SetSubtitle("", true);
}

// Brings a location into the view: loads or synchronises its document, records it in the history,
// selects the name and sets the titles. The answer is 1 when it is shown or deliberately skipped,
// as with a too big file, and 0 when it cannot be shown now. fDirty forces the full path even for
// the location already shown, and is left set when the answer is 0.
int DetailPal::ShowCode(TagLoc* ploc, bool fAddToHistory)
{
    ploc->grf = (ploc->grf & ~fLocInterruptible) | (fInterruptible ? fLocInterruptible : 0);
    LogContextWindow("ShowCode: symbol=%s, file=%s", ploc->info.sad.szName, TagLocPath(ploc));
    if (!psw || !FSwListed(psw))
        return 0;
    bool fShowing = locShown.info.sad.szName[0] != 0 || FLocHasPath(&locShown);
    if (ploc->info.tt == ttSnippet) {
        // Snippets come with the snippet panel; until then nothing of one can be shown.
        fDirty = false;
        return 1;
    }
    if (!FLocHasPath(ploc))
        return 0;
    Doc* pdocOpen = ploc->doc && FDocStillOpen(ploc->doc) ? ploc->doc : PdocFromPath(TagLocPath(ploc));
    // Applies to list rows whose file is not open yet; an open document costs no loading. A size
    // of -1, for a file that cannot be read, passes this test, and the load below then decides.
    if ((ploc->grf & fLocListItem) && !pdocOpen && CbFileOnDisk(TagLocPath(ploc)) > cbShowFromListMax) {
        LogContextWindow("ShowCode: file too big");
        fDirty = false;
        return 1;
    }
    // The symbol layer sets the virtual bit for every symbol of a document in a project, so the bit
    // alone would hide nearly every symbol: only a document marked as a virtual file counts.
    if ((ploc->info.grf & fSadiVirtual) && pdocOpen && (pdocOpen->flags & fDocVirtualFile)) {
        LogContextWindow("ShowCode: not updated - virtual symbols");
        fDirty = false;
        return 1;
    }
    if (ploc->doc && !FDocStillOpen(ploc->doc))
        ploc->doc = nullptr;
    if (!ploc->doc)
        ploc->doc = pdocOpen;
    // Shortcut for the location already shown. FTagLocSyncDoc gets the location by pointer and may
    // change it, so it is compared again afterwards, this time with its document too. If the
    // symbol has moved, control goes on to the selection below.
    if (!fDirty && fShowing && FSameTagLoc(ploc, &locShown)) {
        if (!FTagLocSyncDoc(ploc, fInterruptible)) {
            LogContextWindow("ShowCode: tlu not updated");
            return 0;
        }
        if (FSameTagLoc(ploc, &locShown) && ploc->doc == locShown.doc && psw->pdoc == ploc->doc) {
            LogContextWindow("ShowCode: tlu same");
            return 1;
        }
    }
    // The same file is already in the view, so the document stays and just the selection moves.
    // After an edit or a parse, marked by fDirty, the view is also redrawn.
    if (locShown.doc && FDocStillOpen(locShown.doc) && _stricmp(TagLocPath(&locShown), TagLocPath(ploc)) == 0 &&
        psw->pdoc == locShown.doc) {
        if (!ploc->doc)
            ploc->doc = locShown.doc;
        if (!FTagLocSyncDoc(ploc, fInterruptible)) {
            LogContextWindow("ShowCode: tlu not updated; making empty");
            ShowEmpty();
            return 0;
        }
        if (!ploc->doc) {
            LogContextWindow("ERROR ShowCode: cannot open file");
            return 0;
        }
        if (fDirty) {
            SwInvalidate(psw);
            ++cShowLoads;
        }
    } else {
        // The old location is copied because ShowEmpty clears it. The view leaves the old document
        // before that is released, and the release is skipped when the new location uses the same
        // one.
        TagLoc locPrev = locShown;
        ShowEmpty();
        if (locPrev.doc && locPrev.doc != ploc->doc && FDocStillOpen(locPrev.doc))
            TagLocReleaseDoc(&locPrev);
        if (!FTagLocLoadDoc(ploc) || !ploc->doc) {
            LogContextWindow("ShowCode: file differs, but tlu not updated");
            return 0;
        }
        SwSetDoc(psw, ploc->doc);
        ++cShowLoads;
        ApplyViewOptions();
    }
    locShown = *ploc;
    if (fAddToHistory) {
        bool fSame = iHistory >= 0 && iHistory < iHistoryMax && FSadInfoEqual(&rgHistory[iHistory], &ploc->info) &&
                     rgHistory[iHistory].lnName == ploc->info.lnName;
        if (!fSame) {
            // A full history drops its oldest entry: the rest moves down by one and iHistory is
            // set so that the increment below lands on the last slot.
            if (iHistory + 1 >= cHistoryMax) {
                memmove(&rgHistory[0], &rgHistory[1], sizeof(rgHistory[0]) * (cHistoryMax - 1));
                iHistory = cHistoryMax - 2;
            }
            rgHistory[++iHistory] = ploc->info;
            // A new entry cuts off what lay ahead. With five entries and iHistory at 2, the new
            // one goes to index 3, iHistoryMax becomes 4, and the former last entry can no longer
            // be reached by Forward.
            iHistoryMax = iHistory + 1;
        }
    }
    int32_t lnFirst, ichFirst, lnLim, ichLim;
    if (ploc->info.tt == ttFile) {
        // A file has no name to select, so its whole line is selected, from column 0 to the
        // end-of-line position.
        lnFirst = lnLim = ploc->info.lnFirst;
        ichFirst = 0;
        ichLim = ichCarEol;
    } else {
        NameRangeOfSadInfo(&ploc->info, &lnFirst, &ichFirst, &lnLim, &ichLim);
    }
    int32_t lnLast = LnLastOfDoc(psw->pdoc);
    // The stored lines may lie past the end of a document that has shrunk, so both are clamped.
    // lnLim is held at or after lnFirst, which keeps the line count passed on at 1 or more.
    lnFirst = std::clamp(lnFirst, 0, lnLast);
    lnLim = std::clamp(lnLim, lnFirst, lnLast);
    SwEnsureLinesVisible(psw, lnFirst, lnLim - lnFirst + 1, false);
    SwSetSel(psw, lnFirst, ichFirst, lnLim, ichLim);
    SwInvalidate(psw);
    if (psw->hwnd && ::IsWindowVisible(psw->hwnd))
        SwUpdateDisplay(psw, 0);
    UpdateTitles();
    fDirty = false;
    LogContextWindow("CW ShowCode: done.");
    return 1;
}

// What commands and titles act on: the selected row while the list is visible, else the location
// in the view. The output is cleared first, so after false it holds no old values.
bool DetailPal::FGetCurrentLoc(TagLoc* plocOut)
{
    ClearTagLoc(plocOut);
    if (plb && plb->hwnd && ::IsWindowVisible(plb->hwnd)) {
        int i = LbCurSel(plb->hwnd);
        if (i >= 0 && i < CTll(ptllShown)) {
            *plocOut = *PlocAt(ptllShown, i);
            return true;
        }
    }
    if (locShown.info.sad.szName[0]) {
        *plocOut = locShown;
        return true;
    }
    return false;
}

void DetailPal::UpdateTitles()
{
    TagLoc loc;
    if (!pdcLast || !FGetCurrentLoc(&loc))
        return;
    char szKind[256], szDesc[256];
    pdcLast->powner = this;
    pdcLast->Describe(szKind, szDesc);
    SetTitle(szKind, false);
    SetSubtitle(szDesc, true);
}

// Must run while the document is still open. The view leaves it and the location lists drop their
// pointers to it; the locations themselves stay and can be opened again by path. Pointers that
// were already out of date are looked up anew by path first, as the result may be the closing
// document.
void DetailPal::OnDocClosing(Doc* pdoc)
{
    if (!pdoc)
        return;
    if (locShown.doc && !FDocStillOpen(locShown.doc))
        locShown.doc = PdocFromPath(TagLocPath(&locShown));
    bool fShownDoc = locShown.doc == pdoc || (psw && FSwListed(psw) && psw->pdoc == pdoc);
    if (fShownDoc) {
        ShowEmpty();
        pdcLast = nullptr;
    }
    for (Tll* ptll : {ptllShown, ptllResult})
        for (int i = 0; i < CTll(ptll); ++i) {
            TagLoc* ploc = PlocAt(ptll, i);
            if (ploc->doc && !FDocStillOpen(ploc->doc))
                ploc->doc = PdocFromPath(TagLocPath(ploc));
            if (ploc->doc == pdoc)
                ploc->doc = nullptr;
        }
    for (int i = 0; i < cSources; ++i) {
        rgpdc[i]->powner = this;
        rgpdc[i]->OnDocClosing(pdoc);
    }
}

void DetailPal::OnDocParsed(Doc* pdoc)
{
    // A parse can move or change the shown symbol. The mark keeps ShowCode from taking its
    // shortcut for the same location.
    if (pdoc && locShown.doc == pdoc)
        fDirty = true;
    for (int i = 0; i < cSources; ++i) {
        rgpdc[i]->powner = this;
        rgpdc[i]->OnDocParsed(pdoc);
    }
}

void DetailPal::ReleaseShownDoc()
{
    Doc* pdoc = psw && FSwListed(psw) ? psw->pdoc : nullptr;
    ShowEmpty();
    // Edits of a document open without a window are not thrown away unasked.
    if (pdoc && pdoc != pdocContextEmpty && FDocStillOpen(pdoc) && !FDocHasWindow(pdoc) && !(pdoc->flags & fDocDirty))
        FCloseDocNoAsk(pdoc);
}

void DetailPal::ApplyViewOptions()
{
    if (!psw || !FSwListed(psw))
        return;
    SwSetScale(psw, optsContext.PercentScale);
    SwSetMonoFontView(psw, optsContext.IsMonoFontView != 0);
}

void DetailPal::ApplyOptions()
{
    if (psw && FSwListed(psw))
        SwSetBackColor(psw, true, optsContext.BackColor);
    ApplyViewOptions();
    if (plb && plb->hwnd)
        plb->SetFontColor(&optsContext.ListDisplay);
    UpdateCommandStates();
    if (hwnd)
        ::InvalidateRect(hwnd, nullptr, TRUE);
    if (psw && psw->hwnd)
        ::InvalidateRect(psw->hwnd, nullptr, FALSE);
}

// With one entry or none the list is hidden and the view fills the panel. Otherwise they stand
// side by side in a wide panel and one above the other in the rest. Sizes are held at 0 or more,
// since a small panel could make them negative.
void DetailPal::Layout()
{
    if (!hwnd || !psw || !FSwListed(psw) || !psw->hwnd || !plb || !plb->hwnd)
        return;
    RECT rc;
    LayoutToolbar(&rc);
    int s = ScaleToDpi(1);
    rc.left += s;
    rc.right -= s + 1;
    if (rc.right < rc.left)
        rc.right = rc.left;
    if (CTll(ptllShown) <= 1) {
        ::ShowWindow(plb->hwnd, SW_HIDE);
        ::MoveWindow(psw->hwnd, rc.left, rc.top, rc.right - rc.left, std::max<int>(0, rc.bottom - rc.top), TRUE);
    } else {
        int w = rc.right - rc.left, h = rc.bottom - rc.top;
        int two = ScaleToDpi(2);
        if (PercentOf(w, h) > 200) {
            // The list gets about a third. Unscaled, with left 1 and right 899, x is 300: the list
            // is 297 wide, the view starts at 302, and four pixels between them stay free.
            int x = (rc.left + rc.right) / 3;
            ::MoveWindow(plb->hwnd, rc.left, rc.top, std::max<int>(0, x - two - rc.left), h, TRUE);
            ::MoveWindow(psw->hwnd, x + two, rc.top, std::max<int>(0, rc.right - x - two), h, TRUE);
        } else {
            int dyRow = DyLbRow(plb->hwnd);
            // The list is as high as its rows need but ends above the middle. Three rows of 16
            // need 3 * 17 + 2 = 53; unscaled, with top 30 and bottom 430, it ends at 83, before
            // the limit of 228, and the view starts at 87.
            int cyList = CTll(ptllShown) * (dyRow + 1) + 2;
            int yMid = (rc.top + rc.bottom) / 2 - two;
            int yBottom = std::min<int>(rc.top + cyList, yMid);
            ::MoveWindow(plb->hwnd, rc.left, rc.top, w, std::max<int>(0, yBottom - rc.top), TRUE);
            int yView = yBottom + ScaleToDpi(4);
            ::MoveWindow(psw->hwnd, rc.left, yView, w, std::max<int>(0, rc.bottom - yView), TRUE);
        }
        ::ShowWindow(plb->hwnd, SW_SHOWNA);
    }
    SwSetBackColor(psw, true, optsContext.BackColor);
    ::ShowWindow(psw->hwnd, SW_SHOWNA);
}

LRESULT DetailPal::OnSize(UINT kind, int cx, int cy)
{
    LRESULT lr = Desk::Palette::OnSize(kind, cx, cy);
    // The size message can arrive while Create is still making the children, so the layout waits
    // until both exist.
    if (psw && plb)
        Layout();
    return lr;
}

LRESULT DetailPal::OnCommand(int code, int id, HWND hwndCtl)
{
    if (plb && hwndCtl && hwndCtl == plb->hwnd) {
        int i = LbCurSel(plb->hwnd);
        if ((code == 1 || code == 4096) && i >= 0 && i < CTll(ptllShown)) {
            // Both branches work on a copy, so that the called code does not change the list's own
            // entry.
            TagLoc loc = *PlocAt(ptllShown, i);
            ShowCode(&loc, true);
        } else if (code == 2 && i >= 0 && i < CTll(ptllShown)) {
            TagLoc loc = *PlocAt(ptllShown, i);
            TagLocJump(&loc);
        }
        return 0;
    }
    if (id == IDOK) {
        TagLoc loc;
        if (FGetCurrentLoc(&loc))
            TagLocJump(&loc);
        return 0;
    }
    // These ids must be sorted out before the range test below, which would otherwise send them to
    // DoCommand, where they have no case.
    if (id == IDCANCEL || id == Desk::cmdPanelToolbar || id == Desk::cmdPanelHide)
        return Desk::Palette::OnCommand(code, id, hwndCtl);
    if (id > 0 && id < 0xF000) {
        DoCommand(id);
        return 0;
    }
    return Desk::Palette::OnCommand(code, id, hwndCtl);
}

void DetailPal::SetMouseCursor(int x, int y)
{
    int32_t ln, ich;
    bool fSymbol = FViewPosAt(psw, x, y, &ln, &ich) && FIdentAt(psw, ln, ich);
    ::SetCursor(::LoadCursorW(nullptr, fSymbol ? IDC_HAND : IDC_ARROW));
}

bool DetailPal::OnMouse(UINT msgMouse, WPARAM, LPARAM lpMouse)
{
    if (!psw || !FSwListed(psw) || !psw->hwnd)
        return false;
    POINT pt = {GET_X_LPARAM(lpMouse), GET_Y_LPARAM(lpMouse)};
    // The lParam of WM_SETCURSOR holds no position, so the pointer is read from the system and
    // converted to the view's coordinates.
    if (msgMouse == WM_SETCURSOR) {
        ::GetCursorPos(&pt);
        ::ScreenToClient(psw->hwnd, &pt);
        SetMouseCursor(pt.x, pt.y);
        return true;
    }
    // The first press of a double click has already arrived as a button press: it set the focus
    // and may have followed the symbol under it. The jump therefore goes to what that press left
    // as the current location.
    if (msgMouse == WM_LBUTTONDBLCLK) {
        TagLoc loc;
        if (FHasFocus() && FGetCurrentLoc(&loc))
            TagLocJump(&loc);
        return true;
    }
    if (msgMouse != WM_LBUTTONDOWN)
        return false;
    ::SetFocus(psw->hwnd);
    int32_t ln, ich;
    if (FViewPosAt(psw, pt.x, pt.y, &ln, &ich) && FIdentAt(psw, ln, ich)) {
        // The selection is put at the press before the reference is read from the view, so that
        // the symbol under the pointer is the one looked up. If the lookup finds nothing, the view
        // keeps its contents.
        SwSetSel(psw, ln, ich, ln, ich);
        TagRef ref;
        TagLoc loc;
        ClearTagLoc(&loc);
        if (TagRefFromSwOrClear(&ref, false, psw) && ref.szName[0] && FTagRefLookupOne(&ref, 11, &loc))
            ShowCode(&loc, true);
        return true;
    }
    // Elsewhere a press drags the text: columns by the horizontal movement, lines by the vertical.
    POINT ptLast = pt;
    ::SetCapture(psw->hwnd);
    // At least 1, because the drag distance is divided by it.
    int dyLine = std::max(1, DySwLine(psw));
    // GetAsyncKeyState reports the physical buttons, so with swapped buttons the right one is
    // asked. The loop also ends when another window takes the capture.
    while (::GetCapture() == psw->hwnd && (::GetAsyncKeyState(::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) & 0x8000)) {
        ::Sleep(50);
        POINT ptNow;
        ::GetCursorPos(&ptNow);
        ::ScreenToClient(psw->hwnd, &ptNow);
        int dLines = (ptLast.y - ptNow.y) / dyLine;
        if (dLines) {
            SwScrollLines(psw, dLines);
            // Moves on by whole lines only, so the rest of the movement is kept for the next turn:
            // with lines of 16, an upward drag of 40 scrolls two lines and carries 8 over.
            ptLast.y -= dLines * dyLine;
        }
        if (int dx = ptLast.x - ptNow.x) {
            SwScrollH(psw, dx);
            ptLast.x = ptNow.x;
        }
        MSG m;
        // The loop holds the UI thread, so the view's paint messages are fetched here, else the
        // scrolled text would not appear until the button is released. The view may have gone
        // meanwhile, hence the check after it.
        while (::PeekMessageW(&m, psw->hwnd, WM_PAINT, WM_PAINT, PM_REMOVE))
            ::DispatchMessageW(&m);
        if (!FSwListed(psw))
            return true;
    }
    if (::GetCapture() == psw->hwnd)
        ::ReleaseCapture();
    return true;
}

// History: Back and Forward walk the kept entries oldest to newest and stop at either end.
void DetailPal::GoHistory(int delta)
{
    int i = iHistory + delta;
    if (iHistoryMax <= 0 || i < 0 || i >= iHistoryMax)
        return;
    iHistory = i;
    TagLoc loc;
    ClearTagLoc(&loc);
    SetTagLocSadInfo(&loc, &rgHistory[i]);
    // False keeps the step out of the history; recording it could cut off the entries that Forward
    // needs.
    ShowCode(&loc, false);
}

// Runs a command on the current location or flips an option. 0 means done; 1 and 2 mean failed or
// not possible, and an id without a case gives 0. Changed options are marked for saving with
// SetConfigDirty.
int DetailPal::DoCommand(int icmd)
{
    LogContextWindow("Context Window %d", icmd);
    TagLoc loc;
    switch (icmd) {
    case cwJumpDef:
        if (!FGetCurrentLoc(&loc))
            return 1;
        return TagLocJump(&loc) == 0 ? 0 : 1;
    case cwLookupRefs:
        if (!FGetCurrentLoc(&loc))
            return 2;
        return LookupReferencesFor(loc.info.sad.szName) == 0 ? 0 : 1;
    case cwBrowseProject:
        return RunCmd(cwProjectSymbolList, 0) ? 0 : 2;
    case cwShowInRelation:
        // No Relation window exists yet to show the relations in.
        return 2;
    case cwLock:
        optsContext.IsLocked = !optsContext.IsLocked;
        if (ptb)
            ToolbarCheckButton(ptb, cwLock, optsContext.IsLocked != 0);
        CheckMenuCommand(cwLock, optsContext.IsLocked != 0);
        SetConfigDirty();
        return 0;
    case cwRename: {
        if (!FGetCurrentLoc(&loc))
            return 2;
        char szLast[256];
        // Renaming works on the last level of the symbol's name, without the levels that contain
        // it.
        GetSadLastLevel(&loc.info.sad, szLast);
        return SmartRenameName(szLast);
    }
    case cwLineNumbers:
        optsContext.ViewLineNumbers = !optsContext.ViewLineNumbers;
        CheckMenuCommand(cwLineNumbers, optsContext.ViewLineNumbers != 0);
        SetConfigDirty();
        if (psw && FSwListed(psw)) {
            SwInvalidate(psw);
            if (psw->hwnd)
                ::InvalidateRect(psw->hwnd, nullptr, FALSE);
        }
        return 0;
    case cwMonoFont:
        optsContext.IsMonoFontView = !optsContext.IsMonoFontView;
        SetConfigDirty();
        ApplyViewOptions();
        if (psw && psw->hwnd)
            ::InvalidateRect(psw->hwnd, nullptr, FALSE);
        return 0;
    case cwGoBack: GoHistory(-1); return 0;
    case cwGoForward: GoHistory(1); return 0;
    case cwOverview:
        optsContext.ShowOverview = !optsContext.ShowOverview;
        CheckMenuCommand(cwOverview, optsContext.ShowOverview != 0);
        SetConfigDirty();
        return 0;
    case cwSymbolInfo:
        if (!FGetCurrentLoc(&loc))
            return 2;
        return ShowSymbolInfo(&loc, true, false);
    case cwContextOptions: return ContextWindowOptionsDialog();
    }
    return 0;
}

// ---- Program-wide ----

bool FEnsureContextWindow()
{
    if (DetailPal::Get() && DetailPal::Get()->phost)
        return true;
    DetailPal* p = DetailPal::Create();
    if (!p)
        return false;
    RECT rc = {ScaleToDpi(400), ScaleToDpi(200), ScaleToDpi(750), ScaleToDpi(500)};
    int dx = (rc.right - rc.left), dy = (rc.bottom - rc.top);
    RECT rcWork;
    if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rcWork, 0)) {
        // Centres the window in the work area, the screen without the taskbar: unscaled it is 350
        // by 300, so a work area of 1920 by 1040 at 0,0 puts it at 785, 370. If the work area
        // cannot be read, the fixed position stays.
        rc.left = (rcWork.left + rcWork.right - dx) / 2;
        rc.top = (rcWork.top + rcWork.bottom - dy) / 2;
        rc.right = rc.left + dx;
        rc.bottom = rc.top + dy;
    }
    if (!Desk::Floater::FindOrCreateHost("ContextPanelHost", "Context", &rc, p)) {
        p->DestroySelf();
        return false;
    }
    deskMgr.DockHostByName("ContextPanelHost", Desk::sideBottom);
    return true;
}

// The wish is stored before the window is made, so it is kept even when the making fails.
// Switching off creates nothing; it closes the host of an existing panel.
void SetContextWindowVisible(bool fOn)
{
    optsContext.IsVisible = fOn;
    deskMgr.MarkLayoutChanged();
    SetConfigDirty();
    if (fOn && !FEnsureContextWindow())
        return;
    if (DetailPal* p = DetailPal::Get()) {
        if (fOn) {
            p->Show(true);
            if (p->phost && !::IsWindowVisible(p->phost->hwnd))
                p->phost->ShowHost(true);
        } else if (p->phost) {
            p->phost->Close();
        }
    }
}

// Acts on the visibility read from the configuration, so the options must have been read before.
// An existing panel is left as it is.
void RestoreContextWindow()
{
    if (optsContext.IsVisible && !DetailPal::Get())
        SetContextWindowVisible(true);
}

void ApplyContextWindowOptions(const ContextWindowOptions* popts)
{
    optsContext = *popts;
    if (DetailPal* p = DetailPal::Get())
        p->ApplyOptions();
}

int ContextWindowCmd(int icmd)
{
    if (icmd == cwContextWindow) {
        DetailPal* p = DetailPal::Get();
        bool fOn = !(p && p->FIsVisible());
        // Showing the panel may move the focus, so the window that had it gets it back and the
        // user can go on typing. The handle is tested because that window may have gone meanwhile.
        HWND hwndFocus = ::GetFocus();
        SetContextWindowVisible(fOn);
        if (fOn && hwndFocus && ::IsWindow(hwndFocus))
            ::SetFocus(hwndFocus);
        return fOn && !DetailPal::Get() ? 1 : 0;
    }
    DetailPal* p = DetailPal::Get();
    if (icmd == cwContextOptions && !p)
        return ContextWindowOptionsDialog();
    if (!p) {
        BeepTimes(1);
        return 1;
    }
    if (icmd == cwContextFont)
        return 0;
    return p->DoCommand(icmd);
}

void ContextWindowDocClosing(Doc* pdoc)
{
    if (DetailPal* p = DetailPal::Get())
        p->OnDocClosing(pdoc);
}

void ContextWindowDocParsed(Doc* pdoc)
{
    if (DetailPal* p = DetailPal::Get())
        p->OnDocParsed(pdoc);
}

// Lets go of a file before other code works on it on disk. Nothing happens unless the view shows
// this very file; a shown document without a path does not match.
void ContextWindowReleaseFile(const char* szPath)
{
    DetailPal* p = DetailPal::Get();
    if (!p || !p->psw || !FSwListed(p->psw) || !szPath || !szPath[0])
        return;
    char szShown[256];
    GetDocPath(p->psw->pdoc, szShown);
    if (szShown[0] && FSameDocPath(szShown, szPath))
        p->ReleaseShownDoc();
}

bool FContextWindowUpdateDue()
{
    DetailPal* p = DetailPal::Get();
    return p && p->FIsVisible() && !optsContext.IsLocked && p->FUpdateDue();
}

// ---- The idle pass and projects ----

void ContextWindowProjectChanged(int32_t /*iproj*/)
{
    // The dirty mark makes the next ShowCode refresh the view even if it finds the same location.
    if (DetailPal* p = DetailPal::Get())
        p->SetDirty();
}

bool FContextWindowVisible()
{
    DetailPal* p = DetailPal::Get();
    return p && p->hwnd && p->FIsVisible();
}

// Called from the idle loop. The due state is worked out after the update, so it reflects the new
// update time and source.
void ContextWindowIdleUpdate(bool fStopAtInput)
{
    DetailPal* p = DetailPal::Get();
    if (p && p->hwnd && p->fShown && p->phost)
        p->Update(false, fStopAtInput);
    SetContextWindowDue(FContextWindowUpdateDue());
}

// ---- The options dialog ----

namespace {

constexpr int keyListFont = 20, keyBackColor = 21, keyMatchGroup = 22, keyAllMatches = 23, keyFirstMatch = 24,
              keyBaseStructure = 25, keyLineNumbers = 26, keyOverview = 27, keyMonoFont = 28,
              keyTrackingOptions = 29, keyScale = 30;

const DlgItem rgitContextOptions[] = {
    {0, 44, 1, 14, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 44, 1, 14, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {4, 44, 1, 14, "List Font...", ditButton, 0, keyListFont, 0, 0},
    {6, 44, 1, 14, "Back Color...", ditButton, 0, keyBackColor, 0, 0},
    {8, 44, 1, 14, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 1, 4, 41, "Symbol Matching", ditGroupBox, 0, 0, 0, 0},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, keyMatchGroup, 0, 0},
    {1, 2, 1, 38, "Show &all matches on the current symbol", ditRadio, 0, keyAllMatches, 0, 0},
    {2, 2, 1, 38, "Show only the &first of multiple symbol matches", ditRadio, 0, keyFirstMatch, 0, 0},
    {4, 1, 6, 41, "Options", ditGroupBox, 0, 0, 0, 0},
    {5, 2, 1, 38, "Show &base structure for data structure variables", ditCheck, 0, keyBaseStructure, 0, 0},
    {6, 2, 1, 38, "Show line numbers", ditCheck, 0, keyLineNumbers, 0, 0},
    {7, 2, 1, 38, "Show Overview", ditCheck, 0, keyOverview, 0, 0},
    {8, 2, 1, 38, "Use 'Mono Font View'", ditCheck, 0, keyMonoFont, 0, 0},
    {10, 1, 1, 20, "Tracking Options...", ditButton, 0, keyTrackingOptions, 0, 0},
    {10, 24, 1, 10, "Scaling: (%)", ditLabel, 0, 0, 0, 0},
    {10, 35, 1, 7, nullptr, ditEdit, difUnsigned, keyScale, 0, 99999},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// The tracking fields the dialog edits until OK.
TrackingOptions trackingEdit;

// Font and colour are changed directly in optsContext so that the window shows them while the
// dialog is open; ContextWindowOptionsDialog takes them back on Cancel. The tracking fields go to
// trackingEdit and take effect on OK.
int32_t ContextOptionsProc(DlgRunState*, int msg, int key, intptr_t, intptr_t)
{
    if (msg != dlgmCommand)
        return 0;
    DetailPal* p = DetailPal::Get();
    switch (key) {
    case keyListFont:
        if (FEditFontColor("List Font", &optsContext.ListDisplay, p ? p->plb : nullptr))
            SetConfigDirty();
        if (p && p->plb && p->plb->hwnd)
            p->plb->SetFontColor(&optsContext.ListDisplay);
        break;
    case keyBackColor: {
        COLORREF cr = optsContext.BackColor;
        if (FChooseColorTitled("Context Window Background Color", &cr)) {
            optsContext.BackColor = cr;
            SetConfigDirty();
            if (p)
                p->ApplyOptions();
        }
        break;
    }
    case keyTrackingOptions: TrackingOptionsDialog(&trackingEdit); break;
    }
    return 0;
}

const DlgTable dtContextOptions = {0, 0, 1200, 59, "Context Window Options", ContextOptionsProc, dlgfCaption, 0,
                                   rgitContextOptions};

}  // namespace

int ContextWindowOptionsDialog()
{
    // Kept for Cancel, because the dialog's buttons change optsContext while it runs.
    ContextWindowOptions saved = optsContext;
    trackingEdit = optsContext.tracking;
    // The slots follow the value-bearing rows of rgitContextOptions: the radio group, the four
    // check boxes, then the scale. A change to the table's order must be repeated here and in the
    // reading below.
    intptr_t values[] = {optsContext.FirstMatchOnly ? 1 : 0, optsContext.ShowBaseStructure != 0,
                         optsContext.ViewLineNumbers != 0, optsContext.ShowOverview != 0,
                         optsContext.IsMonoFontView != 0, optsContext.PercentScale};
    if (DlgRun(&dtContextOptions, sizeof dtContextOptions, values) != dlgKeyOk) {
        ApplyContextWindowOptions(&saved);
        return 2;
    }
    // Starts from the current options and not from the saved ones, so that a font or colour chosen
    // in the dialog survives OK.
    ContextWindowOptions opts = optsContext;
    opts.FirstMatchOnly = values[0] == 1;
    opts.ShowBaseStructure = values[1] != 0;
    opts.ViewLineNumbers = values[2] != 0;
    opts.ShowOverview = values[3] != 0;
    opts.IsMonoFontView = values[4] != 0;
    // The edit field accepts up to 99999, so the scale is brought into the range ReadXml also
    // uses: 5 becomes 10 and 2000 becomes 1000.
    opts.PercentScale = (int32_t)std::clamp<intptr_t>(values[5], 10, 1000);
    opts.tracking = trackingEdit;
    ApplyContextWindowOptions(&opts);
    SetConfigDirty();
    RedrawWindowAll(hwndMainFrame);
    return 0;
}
