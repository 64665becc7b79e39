// bookpal.cpp: the Bookmark panel: its rows and their texts, the filter box as line number or
// comment, the commands, the options dialog and section, the project's bookmark file and the
// document events.
#include "desk/bookpal.h"
#include "desk/bookmark.h"
#include "desk/desklay.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/history.h"
#include "project/project.h"
#include "search/tw.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "shell/main.h"
#include "symbols/sad.h"
#include "symbols/ttm.h"
#include "toolbox/coreditbox.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/plex.h"
#include "toolbox/screen.h"
#include "toolbox/sound.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Set by the BookPal constructor and cleared by its destructor; it is null when the panel could
// not be created, so code that gets it through BookPal::Get() tests it first.
BookPal* pbookpalTheOne;
BookmarkPanelOptions optsBookmarks;
PfnChooseBookmarkFile pfnChooseFileForTest;
// Bookmark files that exist but failed to load in this run: writing the model there would put
// another project's bookmarks over the user's file.
std::vector<std::string> filesUnloadable;

constexpr int cmdBookmarkDlg = 108, cmdNewBookmark = 746, cmdDeleteBookmark = 747, cmdGoToBookmark = 748,
              cmdBookmarkProperties = 749, cmdBookmarkWindow = 750, cmdActivateBookmarkWindow = 751,
              cmdBookmarkOptions = 752, cmdSetBookmarkLine = 753, cmdLoadBookmarks = 826, cmdSaveBookmarks = 827,
              cmdDeleteAllBookmarks = 833, cmdEditBookmark = 834;

// ShowMark puts this text in the filter box and OpenItem compares against it, so Enter on the
// untouched hint makes a bookmark with an empty comment instead of one named after the hint.
const char szAddHint[] = "Press Enter to add new bookmark";
// A label and its pattern, each ended by a zero byte; the literal's own terminator supplies the
// second zero that closes the list.
const char szFileFilter[] = "Bookmark Files (*.bookmarks.xml)\0*.bookmarks.xml\0";

// The flagged entry is the menu's default item.
const int32_t rgcmdContext[] = {cmdNewBookmark, cmdDeleteBookmark, cmdDeleteAllBookmarks, cmdSetBookmarkLine,
                                cmdEditBookmark, -1, (int32_t)(cmdGoToBookmark | 0x80000000u), -1, cmdLoadBookmarks,
                                cmdSaveBookmarks, -1, cmdBookmarkOptions, Desk::cmdPanelToolbar, -1,
                                Desk::cmdPanelHide, 0};

const KeyBinding rgkbPanel[] = {
    {cmdNewBookmark, kcCtrl | 'N'},    {cmdDeleteBookmark, kcCtrl | 'X'}, {cmdDeleteBookmark, kcNonChar | VK_DELETE},
    {cmdLoadBookmarks, kcCtrl | 'O'},  {cmdSaveBookmarks, kcCtrl | 'S'},  {cmdBookmarkOptions, kcCtrl | 'Q'},
    {cmdEditBookmark, kcCtrl | 'E'},
};

const ToolbarButton rgbtnBookPal[] = {
    {tbkPush, cmdNewBookmark, "bmpNewBookmark"}, {tbkPush, cmdDeleteBookmark, "bmpDelBookmark"},
    {tbkPush, cmdGoToBookmark, "bmpGoto"},       {tbkSeparator, 0, ""},
    {tbkPush, cmdLoadBookmarks, "bmpOpen"},      {tbkPush, cmdSaveBookmarks, "bmpSave"},
    {tbkSeparator, 0, ""},                       {tbkPush, cmdBookmarkOptions, "bmpProps"},
    {tbkEnd, 0, ""},
};

// The selection bookmarks are made at: the current window's on the current document.
const Sel* PselCurrent()
{
    // A window that shows another document than pdocCurrent counts as having no selection, so a
    // bookmark is not made in a file the user is not working on.
    Sw* psw = PswCurrent();
    if (!pdocCurrent || !psw || psw->pdoc != pdocCurrent)
        return nullptr;
    return &psw->sel;
}

// Optional blanks and tabs, an optional "-", then digits only. *pn is clamped to 32 bits.
bool FIntegerText(const char* sz, int64_t* pn)
{
    // Blanks are skipped at the front only: " -5" gives -5, while "12 " and "12a" are not numbers
    // and OpenItem takes them as comments.
    while (*sz == ' ' || *sz == '\t')
        ++sz;
    bool fNeg = *sz == '-';
    if (fNeg)
        ++sz;
    // Empty text and a lone "-" have no digits and are refused.
    if (!*sz)
        return false;
    int64_t n = 0;
    for (; *sz; ++sz) {
        if (*sz < '0' || *sz > '9')
            return false;
        // Digits stop being added once n reaches 4294967296, which keeps n from overflowing while
        // the rest of the text is still checked. "99999999999" ends as 9999999999, still above any
        // 32-bit line count, so OpenItem rejects it as out of range.
        if (n < 0x100000000LL)
            n = n * 10 + (*sz - '0');
    }
    *pn = fNeg ? -n : n;
    return true;
}

// Compares without case, as file paths here may differ in case and still mean the same file.
bool FUnloadable(const char* szPath)
{
    for (const std::string& s : filesUnloadable)
        if (FEqualSzNoCase(s.c_str(), szPath))
            return true;
    return false;
}

bool FChooseFile(bool fSave, const char* szTitle, char* szPath)
{
    // szPath goes in as the suggested path or pattern and comes back as the choice. A test hook
    // replaces both dialogs, so no window opens.
    if (pfnChooseFileForTest)
        return pfnChooseFileForTest(fSave, szTitle, szPath);
    if (fSave)
        return FChooseSaveFile(szTitle, szFileFilter, "xml", szPath, nullptr);
    return FChooseOpenFile(szTitle, szFileFilter, "xml", szPath);
}

// The folder comes from the full path of the project's bookmark file, so the load and save dialogs
// start where automatic saving writes. szOut needs room for a 256-byte path.
void GetBookmarkFolder(int32_t iproj, char* szOut)
{
    char szFile[256], szName[256];
    GetBookmarkFile(iproj, szFile);
    SplitPath(szFile, szOut, szName);
}

} // namespace

// ---- Options ----

void BookmarkPanelOptions::SetDefaults()
{
    SaveOnExit = 1;
    DeleteOnFileClose = 0;
    PrefixWithLetter = 0;
    ConfirmDelete = 0;
    ListDisplay.InitArial();
}

// The font is written as a sibling of the BookmarkOptions element, directly under the section, and
// ReadXml looks for it there. The chain stops at the first write that fails.
bool BookmarkPanelOptions::WriteXml(XmlNode* psection) const
{
    XmlNode* p = psection->AddChild("BookmarkOptions");
    return p && p->FAddAttrInt("SaveOnExit", SaveOnExit) && p->FAddAttrInt("DeleteOnFileClose", DeleteOnFileClose)
           && p->FAddAttrInt("PrefixWithLetter", PrefixWithLetter) && p->FAddAttrInt("ConfirmDelete", ConfirmDelete)
           && ListDisplay.WriteXml("ListDisplay", psection);
}

void BookmarkPanelOptions::ReadXml(const XmlNode* psection)
{
    const XmlNode* p = psection ? psection->FindChild("BookmarkOptions") : nullptr;
    // Without the element the current settings stay as they are, the font included.
    if (!p)
        return;
    // Once the element exists, reading starts from these values and not from those of SetDefaults:
    // SaveOnExit begins at 0 and ConfirmDelete at 1.
    SaveOnExit = DeleteOnFileClose = PrefixWithLetter = 0;
    ConfirmDelete = 1;
    p->ReadAttrIntChecked("SaveOnExit", 0, 1, nullptr, 0, &SaveOnExit);
    p->ReadAttrIntChecked("DeleteOnFileClose", 0, 1, nullptr, 0, &DeleteOnFileClose);
    p->ReadAttrIntChecked("PrefixWithLetter", 0, 1, nullptr, 0, &PrefixWithLetter);
    p->ReadAttrIntChecked("ConfirmDelete", 0, 1, nullptr, 1, &ConfirmDelete);
    // Read into a local first, so that a font that cannot be read leaves ListDisplay unchanged.
    FontColor fc;
    if (fc.ReadXml("ListDisplay", psection))
        ListDisplay = fc;
}

BookmarkPanelOptions& BookmarkOpts() { return optsBookmarks; }

// ---- The list ----

int32_t LbBook::GetCount() { return ppal ? (int32_t)ppal->rows.size() : 0; }

// szBuf must hold 256 bytes, since RowText may write 255 and a terminator. A row outside the list
// gives an empty text and length 0.
int32_t LbBook::GetItemText(int item, int, char* szBuf)
{
    szBuf[0] = 0;
    if (!ppal || item < 0 || item >= (int)ppal->rows.size())
        return 0;
    ppal->RowText(item, szBuf);
    return (int32_t)strlen(szBuf);
}

int32_t LbBook::GetIcon(int item)
{
    // ppal is set only after the list box window exists, so calls that arrive during its creation
    // find no panel and must be answered without one.
    if (!ppal || item < 0 || item >= (int)ppal->rows.size())
        return -1;
    return NormalizeSymType(ppal->rows[(size_t)item].symType);
}

// Returns 0 for a key handled here and 1 for one left to others. Insert and Ctrl+V both make a
// bookmark; Delete and Ctrl+X both delete, with the confirmation if that option is on.
int32_t LbBook::OnKey(KeyCode kc)
{
    if (!ppal)
        return 1;
    if (kc == (kcNonChar | VK_INSERT) || kc == (kcCtrl | 'V')) {
        ppal->DoCommand(cmdNewBookmark);
        return 0;
    }
    if (kc == (kcNonChar | VK_DELETE) || kc == (kcCtrl | 'X')) {
        ppal->DeleteSelected(true);
        return 0;
    }
    return 1;
}

// ---- The panel ----

BookPal::BookPal()
{
    snprintf(szName, sizeof szName, "%s", "BookmarkPanel");
    opts.flags = (opts.flags | lfTypeAhead | lfFilterShown) & ~lfFilterDropDown;
    pbookpalTheOne = this;
}

BookPal::~BookPal()
{
    // Clears the pointer only if it still refers to this object, so destroying another instance
    // does not unregister the current panel.
    if (pbookpalTheOne == this)
        pbookpalTheOne = nullptr;
}

BookPal* BookPal::Get() { return pbookpalTheOne; }

BookPal* BookPal::Create()
{
    // One panel at a time: a second call gives null rather than the existing panel. CreateHost is
    // the call that reuses it.
    if (pbookpalTheOne)
        return nullptr;
    auto p = new (std::nothrow) BookPal;
    if (!p)
        return nullptr;
    // The font must be in opts before the base class creates the window from it.
    p->opts.fc = optsBookmarks.ListDisplay;
    if (!p->ListerPalette::Create("BookmarkPanel", "Bookmarks", 0)) {
        p->DestroySelf();
        return nullptr;
    }
    p->rgCmdContext = rgcmdContext;
    p->AddKeys(rgkbPanel, (int)(sizeof rgkbPanel / sizeof rgkbPanel[0]));
    p->SetImage("bmpBookmark");
    p->SetUpdatePriority(120);
    auto plbb = new (std::nothrow) LbBook;
    LbOptions lo;
    LbInitOptions(&lo);
    for (int i : {0, 1, 2, 4, 7, 11, 12, 21, 23})
        lo.w[i] = 1;
    // The list box is deleted here by hand because the panel does not hold it yet; p->plbb is set
    // only after creation succeeds.
    if (!plbb || !plbb->Create(p->hwnd, nullptr, &lo, false)) {
        delete plbb;
        p->DestroySelf();
        return nullptr;
    }
    plbb->ppal = p;
    p->plbb = plbb;
    p->SetListBox(plbb);
    p->SetToolbar(rgbtnBookPal);
    if (HIMAGELIST himl = HimlSymbolTypes())
        LbSetImageList(plbb->hwnd, himl);
    p->SetCueText("Bookmark Item or Line Number");
    p->SetCueCommand(cmdBookmarkDlg);
    p->ShowFilter(true);
    return p;
}

BookPal* BookPal::CreateHost()
{
    // May be called again: an existing panel is reused, and a floating host is looked for or made
    // only if the panel has none. A panel whose host fails is left in place though null is
    // returned.
    BookPal* p = pbookpalTheOne ? pbookpalTheOne : Create();
    if (!p)
        return nullptr;
    RECT rc = {ScaleToDpi(100), ScaleToDpi(210), ScaleToDpi(500), ScaleToDpi(400)};
    if (!p->phost && !Desk::Floater::FindOrCreateHost("BookmarkPanelHost", "Bookmarks", &rc, p))
        return nullptr;
    return p;
}

bool BookPal::FStartup()
{
    // The bookmark model is required and its failure stops startup. A missing panel is merely
    // logged, and the program runs on with BookPal::Get() giving null.
    if (!FBookmarksStartup())
        return false;
    optsBookmarks.SetDefaults();
    filesUnloadable.clear();
    if (!CreateHost())
        LogError("Cannot create Bookmark panel");
    return true;
}

void BookPal::RowText(int row, char* szBuf) const
{
    szBuf[0] = 0;
    if (row < 0 || row >= (int)rows.size())
        return;
    const BookPalRow& r = rows[(size_t)row];
    std::string s;
    // Rows 0 to 25 get "a" to "z", rows 26 to 51 get "za" to "zz", and later rows get no letter.
    // The letters go by sorted position, so a bookmark's letter can change after a rebuild.
    if (row < 26)
        s += (char)('a' + row);
    else if (row < 52)
        s += std::string("z") + (char)('a' + row - 26);
    if (!r.comment.empty()) {
        if (!s.empty())
            s += " - ";
        s += r.comment;
    }
    if (!r.symbol.empty()) {
        if (!s.empty())
            s += " - ";
        s += r.symbol + " - ";
    } else if (!s.empty()) {
        s += " - ";
    }
    s += r.location;
    // At most 255 bytes, cut on a whole character.
    size_t cb = 0;
    while (cb < s.size()) {
        size_t cbCh = (size_t)CbUtf8Char(s.c_str() + cb);
        // With 254 bytes taken, a two-byte character would make 256, so the text ends at 254
        // rather than with half a character.
        if (cb + cbCh > 255)
            break;
        cb += cbCh;
    }
    memcpy(szBuf, s.data(), cb);
    szBuf[cb] = 0;
}

// Looks for the bookmark's name in the model, which is not part of the displayed text. Gives -1 if
// the rows were built before the bookmark existed.
int BookPal::RowOfName(const char* szNameKey) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (FEqualSzNoCase(rows[i].key.c_str(), szNameKey))
            return (int)i;
    return -1;
}

BookmarkRec* BookPal::CurrentMark() const
{
    int row = plbb && plbb->hwnd ? LbCurSel(plbb->hwnd) : -1;
    if (row < 0 || row >= (int)rows.size() || !pbmlProgram)
        return nullptr;
    // The row is resolved by name each time, so rows older than the model give null and not a
    // dangling record. The record belongs to the model: copy what is needed from it before
    // changing the model.
    return pbmlProgram->FindByName(rows[(size_t)row].key.c_str());
}

// Replaces the rows from the whole model, without asking whether they are out of date; RebuildRows
// makes that test. With no model the list becomes empty.
void BookPal::BuildRows()
{
    std::vector<BookPalRow> rowsNew;
    BookmarkList* pbml = pbmlProgram;
    for (int i = 0; pbml && i < pbml->Count(); ++i) {
        const BookmarkRec* p = pbml->At(i);
        BookPalRow r;
        r.key = p->name;
        r.symType = p->symType;
        char szPath[256];
        // Files in the current project's source tree are shown relative to the project; remote
        // files and files elsewhere keep their stored path.
        if (iprojCurrent >= 0 && !p->ftpSite && FInProjSourceTree(iprojCurrent, p->file))
            GetProjRelativePath(iprojCurrent, p->file, szPath);
        else
            snprintf(szPath, sizeof szPath, "%s", p->file);
        char szLoc[300];
        snprintf(szLoc, sizeof szLoc, "%s line %d", szPath, p->line + 1);
        r.location = szLoc;
        Sad sad;
        if (p->FKeySad(&sad)) {
            char szSym[512];
            SadFormatDefault(&sad, szSym, LangIdOfFile(p->file));
            r.symbol = szSym;
        }
        r.comment = p->comment;
        rowsNew.push_back(std::move(r));
    }
    // Each row's sort text made once: joined inside the comparison, it led the rebuild's time.
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(rowsNew.size());
    // The text runs comment, symbol and location together, so a row without a comment sorts among
    // the others by its symbol, and one with neither by its path.
    for (size_t i = 0; i < rowsNew.size(); ++i)
        order.emplace_back(rowsNew[i].comment + rowsNew[i].symbol + rowsNew[i].location, i);
    // Stable, so rows with equal text keep the model's order and do not swap places between
    // rebuilds.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return CompareNameSz(a.first.c_str(), b.first.c_str()) < 0;
    });
    std::vector<BookPalRow> rowsSorted;
    rowsSorted.reserve(rowsNew.size());
    for (const auto& o : order)
        rowsSorted.push_back(std::move(rowsNew[o.second]));
    rowsNew.swap(rowsSorted);
    rows.swap(rowsNew);
    // The reload asks for no selected row, so callers that want one, such as SelectNewRow, must
    // select it after the rebuild.
    if (plbb && plbb->hwnd)
        LbReloadAndSelect(plbb->hwnd, -1);
    // Both counters are recorded after the rows are in place; RebuildRows compares them to decide
    // whether the rows are still current.
    cChangeBuilt = pbml ? pbml->ChangeCount() : 0;
    cStaleBuilt = cStale;
}

void BookPal::RebuildRows()
{
    // A hidden panel does no work. The counters stay different, so the first call after it is
    // shown again builds the rows.
    if (!FIsVisible())
        return;
    // The model's count covers changes to the bookmarks themselves; cStale lets other code force a
    // rebuild, for instance after a load or a document closing.
    if (cStaleBuilt != cStale || (pbmlProgram && cChangeBuilt != pbmlProgram->ChangeCount()))
        BuildRows();
}

// The counter is raised first because the new row must exist before it can be found. In a hidden
// panel the rows are not rebuilt, and a name not found leaves the selection alone.
void BookPal::SelectNewRow(const char* szNameKey)
{
    ++cStale;
    RebuildRows();
    int row = RowOfName(szNameKey);
    if (row >= 0)
        SelectItem(row);
}

void BookPal::Update(bool fAll, bool fIdle)
{
    ListerPalette::Update(fAll, fIdle);
    // The title stays: the host's caption shows it, and an empty one leaves the caption blank.
    if (!szTabTitle || strcmp(szTabTitle, "Bookmarks") != 0)
        SetTabTitle("Bookmarks");
    // While the user works in a filled panel nothing below runs, since a rebuild or a cleared
    // filter would disturb typing and selection. Automatic saving waits too;
    // BookmarksProjectClosing catches what is still unsaved.
    if (FHasFocus() && !rows.empty())
        return;
    RebuildRows();
    // An empty focused panel is rebuilt first, so new bookmarks appear, but its filter text is
    // kept because the user may be typing a comment.
    if (FHasFocus() && rows.empty())
        return;
    SetFilterText("");
    SyncSelectionToFilter(false);
    // The slower steps below are each preceded by a test for waiting input in an idle pass. Work
    // skipped here is picked up by a later pass, as the counters remain unequal.
    if (FCheckInterruptIf(fIdle) || !pbmlProgram)
        return;
    // A save that fails leaves cChangeSaved as it was, so a later pass tries again.
    if (pbmlProgram->ChangeCount() != cChangeSaved)
        FBookmarksAutoSave();
    if (FCheckInterruptIf(fIdle))
        return;
    // Resync reports whether it changed something; the rows show line numbers and symbols, so they
    // are rebuilt then.
    if (pbmlProgram->Resync(nullptr, true)) {
        ++cStale;
        RebuildRows();
    }
}

void BookPal::OnHostActivate(bool fActive)
{
    ListerPalette::OnHostActivate(fActive);
    if (!fActive)
        return;
    RebuildRows();
    if (pbmlProgram && pbmlProgram->Resync(nullptr, true)) {
        ++cStale;
        RebuildRows();
    }
}

// Enter or a double click: a row goes to its bookmark; a number without a row goes to that line
// of the active file; other text becomes the comment of a new bookmark at the caret.
int BookPal::OpenItem(int row, const char* szFilter)
{
    // Returns 1 when the request was dealt with, 0 when there was nothing to open or the jump
    // failed, and 2 when a bookmark could not be added. A selected row takes precedence over the
    // filter text.
    if (row >= 0) {
        BookmarkRec* p = CurrentMark();
        if (!p || !p->Jump())
            return 0;
        RestoreShowState();
        return 1;
    }
    if (!szFilter || !szFilter[0])
        return 0;
    int64_t n = 0;
    if (FIntegerText(szFilter, &n)) {
        Sw* psw = PswCurrent();
        // Valid numbers run from 1 to the file's line count. Others beep and clear the box, yet
        // return 1, so the number is not then used as a comment.
        if (!psw || !psw->pdoc || n < 1 || n > psw->pdoc->cln) {
            BeepError();
            SetFilterText("");
            return 1;
        }
        int32_t ln = (int32_t)(n - 1);
        // The position is pushed before and after the move, so that the history can lead back to
        // the start as well as to the target line.
        HistoryPushCurPos();
        SwScrollToLine(psw, ln, true);
        SwSetSel(psw, ln, 0, ln, 0);
        SetSelAnchor(ln, 0);
        HistoryPushCurPos();
    } else {
        const char* szComment = strcmp(szFilter, szAddHint) == 0 ? "" : szFilter;
        if (AddAtSelection(szComment) != 0)
            return 2;
    }
    RestoreShowState();
    return 1;
}

// Returns 0 when added, 1 when there is no usable selection or model, and 2 when the model
// refuses. The model picks the name and returns it in szNew, by which the new row is then found.
int BookPal::AddAtSelection(const char* szComment)
{
    const Sel* psel = PselCurrent();
    if (!psel || !pbmlProgram)
        return 1;
    char szNew[32];
    if (!pbmlProgram->FAddFromSel(psel, szComment, szNew))
        return 2;
    SelectNewRow(szNew);
    return 0;
}

void BookPal::ShowMark(BookmarkRec* prec)
{
    // The show state is saved before activation changes it; OpenItem and the go-to command restore
    // it once the user has picked a target.
    SaveShowState();
    ActivateWithFilter();
    ++cStale;
    RebuildRows();
    if (prec) {
        // The filter is cleared and synchronised before the row is selected, so that leftover
        // filter text does not decide the selection.
        SetFilterText("");
        SyncSelectionToFilter(false);
        SelectItem(RowOfName(prec->name));
    } else {
        // No bookmark at this place: with no row selected and the hint in the focused box, Enter
        // reaches OpenItem's branch that adds one.
        SelectItem(-1);
        SetFilterText(szAddHint);
        if (pfilter && pfilter->hwnd)
            ::SetFocus(pfilter->hwnd);
    }
}

int BookPal::CmdBookmark()
{
    RebuildRows();
    SetFilterText("");
    SyncSelectionToFilter(false);
    SelectItem(-1);
    Sw* psw = PswCurrent();
    if (psw && psw->pdoc && pbmlProgram) {
        // Looks at the first line of the selection. A bookmark there is selected; without one,
        // ShowMark gets null and offers to add one.
        ShowMark(pbmlProgram->FindAtLine(psw->pdoc, psw->sel.lnFirst));
    } else {
        SaveShowState();
        ActivateWithFilter();
        ++cStale;
        RebuildRows();
    }
    return 0;
}

int BookPal::CmdToggleWindow()
{
    deskMgr.MarkLayoutChanged();
    // Remembered before activation, which moves the focus, so that showing the panel by this
    // command leaves the user typing where they were.
    HWND hwndFocus = ::GetFocus();
    if (FIsVisible()) {
        // The last panel shown in its host takes the host with it.
        if (phost && phost->CountShownPanels() <= 1)
            phost->Close();
        else
            Show(false);
        return 0;
    }
    Activate();
    if (FIsVisible()) {
        ++cStale;
        RebuildRows();
        if (hwndFocus && ::IsWindow(hwndFocus))
            ::SetFocus(hwndFocus);
    }
    return 0;
}

// szComment must hold 256 bytes. The prompt starts with "none", and leaving that word gives an
// empty comment, so "none" itself cannot be entered as a comment here.
bool BookPal::FAskComment(char* szComment)
{
    if (FIsVisible())
        ActivateWithFilter();
    HWND hwndActive = ::GetActiveWindow();
    snprintf(szComment, 256, "%s", "none");
    bool fOk = FPromptString("New Bookmark", "Bookmark Comment:", szComment);
    if (hwndActive && ::IsWindow(hwndActive))
        ::SetActiveWindow(hwndActive);
    if (fOk && strcmp(szComment, "none") == 0)
        szComment[0] = 0;
    return fOk;
}

// Returns 2 if there is no model or the user declines, otherwise 0, even when nothing was
// selected. The question is asked only if the caller, the option and a current bookmark all call
// for it.
int BookPal::DeleteSelected(bool fAsk)
{
    if (!pbmlProgram)
        return 2;
    if (fAsk && optsBookmarks.ConfirmDelete && CurrentMark()
        && !FAlertYesNoDefNo("OK to delete the selected bookmark(s)?"))
        return 2;
    // Names are gathered before the first deletion, because they stay valid while positions and
    // record pointers in the model may not.
    std::vector<std::string> names;
    if (Plex* ppl = HplexSelection()) {
        for (int i = 0; i < ppl->count; ++i) {
            int row = *(int32_t*)PInPl(ppl, i);
            if (row >= 0 && row < (int)rows.size())
                names.push_back(rows[(size_t)row].key);
        }
        FreeHpl(ppl);
    }
    // With no selected rows reported, the row at the caret is used.
    if (names.empty())
        if (BookmarkRec* p = CurrentMark())
            names.push_back(p->name);
    for (const std::string& s : names)
        pbmlProgram->FDelete(s.c_str());
    ++cStale;
    RebuildRows();
    return 0;
}

namespace {

constexpr int keyEditComment = 10, keyEditFile = 11, keyEditLine = 12;

const DlgItem rgitEditMark[] = {
    {1, 2, 1, 18, "Bookmark Comment:", ditLabel, 0, 0, 0, 0},
    {1, 21, 1, 44, nullptr, ditEdit, 0, keyEditComment, 0, 255},
    {3, 2, 1, 18, "File Path:", ditLabel, 0, 0, 0, 0},
    {3, 21, 1, 44, nullptr, ditEdit, 0, keyEditFile, 0, 255},
    {5, 2, 1, 18, "Line Number:", ditLabel, 0, 0, 0, 0},
    {5, 21, 1, 14, nullptr, ditEdit, difUnsigned, keyEditLine, 1, 2147483647},
    {7, 38, 1, 12, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {7, 52, 1, 12, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtEditMark = {0, 0, 9, 67, "Edit Bookmark", nullptr, dlgfRowFirst, 0, rgitEditMark};

} // namespace

int BookPal::EditMark()
{
    BookmarkRec* p = CurrentMark();
    if (!p)
        return 2;
    char szComment[256], szFile[256];
    snprintf(szComment, sizeof szComment, "%s", p->comment);
    snprintf(szFile, sizeof szFile, "%s", p->file);
    // Copied before the dialog runs: the record is looked up again by name afterwards, so p need
    // not survive the dialog.
    std::string name = p->name;
    // The values follow the order of the edit fields in rgitEditMark: comment, file, line. Adding
    // or moving a field there requires the same change here.
    intptr_t values[] = {(intptr_t)szComment, (intptr_t)szFile, p->line + 1};
    if (DlgRun(&dtEditMark, sizeof dtEditMark, values) != dlgKeyOk)
        return 2;
    // The field is unsigned and 32 bits wide, so it is widened before subtracting. Entering 12
    // stores 11, and a 0 would be held at 0 instead of becoming -1.
    int64_t line = (int64_t)(uint32_t)values[2];
    if (!pbmlProgram || !pbmlProgram->FSetMark(name.c_str(), szFile, (int32_t)std::max<int64_t>(line - 1, 0), szComment))
        return 2;
    SelectNewRow(name.c_str());
    return 0;
}

// Returns 0 when done, 1 when there is no selection to make a bookmark at, and 2 when it was
// cancelled or failed. CmdLoad and CmdSave rely on the model test made here.
int BookPal::DoCommand(int icmd)
{
    if (!pbmlProgram)
        return 2;
    switch (icmd) {
    case cmdNewBookmark: {
        if (!PselCurrent())
            return 1;
        char szComment[256];
        if (!FAskComment(szComment))
            return 2;
        return AddAtSelection(szComment);
    }
    case cmdDeleteBookmark:
        return DeleteSelected(true);
    case cmdGoToBookmark: {
        BookmarkRec* p = CurrentMark();
        if (!p || !p->Jump())
            return 2;
        RestoreShowState();
        return 0;
    }
    case cmdDeleteAllBookmarks:
        if (pbmlProgram->Count() > 0 && !FAlertYesNoDefNo("OK to delete ALL the bookmarks?"))
            return 2;
        pbmlProgram->DeleteAll();
        ++cStale;
        RebuildRows();
        return 0;
    case cmdEditBookmark:
        return EditMark();
    case cmdLoadBookmarks:
        return CmdLoad();
    case cmdSaveBookmarks:
        return CmdSave();
    // Reached by cmdSetBookmarkLine, and also by cmdBookmarkProperties and other numbers without a
    // case. It moves the selected bookmark to the editor's selection under its old name and
    // comment, or makes a new one if no row is selected.
    default: {
        const Sel* psel = PselCurrent();
        if (!psel)
            return 1;
        BookmarkRec* p = CurrentMark();
        if (!p)
            return DoCommand(cmdNewBookmark);
        // Copied because the call below rewrites the record these strings come from.
        std::string name = p->name, comment = p->comment;
        if (!pbmlProgram->FReplaceFromSel(psel, name.c_str(), comment.c_str()))
            return 2;
        ++cStale;
        RebuildRows();
        return 0;
    }
    }
}

// Copies the chosen bookmarks into a temporary list and saves that, leaving the model as it is.
// Rows whose bookmark is gone are skipped, but a failed copy or add ends the work before the file
// is written.
bool BookPal::FSaveRows(const std::vector<int>& rowsChosen, const char* szPath)
{
    BookmarkList* pbml = BookmarkList::New();
    if (!pbml)
        return false;
    bool fOk = true;
    for (int row : rowsChosen) {
        const BookmarkRec* p = row >= 0 && row < (int)rows.size() ? pbmlProgram->FindByName(rows[(size_t)row].key.c_str())
                                                                   : nullptr;
        if (!p)
            continue;
        BookmarkRec rec = {};
        if (!rec.FCopy(p) || !pbml->FAdd(&rec)) {
            fOk = false;
            break;
        }
    }
    fOk = fOk && pbml->FSaveFile(szPath);
    pbml->Free();
    return fOk;
}

int BookPal::CmdSave()
{
    std::vector<int> chosen;
    if (Plex* ppl = HplexSelection()) {
        for (int i = 0; i < ppl->count; ++i)
            chosen.push_back(*(int32_t*)PInPl(ppl, i));
        FreeHpl(ppl);
    }
    // Two or more selected rows are saved alone. With none or one, every row is saved and the list
    // shows them all selected, so the user sees what the dialog is about to write.
    if (chosen.size() <= 1) {
        // One row selected is the caret's: all of them are meant.
        if (rows.empty())
            return 0;
        chosen.clear();
        for (int i = 0; i < (int)rows.size(); ++i)
            chosen.push_back(i);
        // The caret row is read before LbSelectAll, which may move it, and then put back.
        int cur = plbb && plbb->hwnd ? LbCurSel(plbb->hwnd) : -1;
        if (plbb && plbb->hwnd) {
            LbSelectAll(plbb->hwnd);
            LbSelectRow(plbb->hwnd, cur);
        }
    }
    char szPath[256], szDir[256];
    GetBookmarkFolder(iprojCurrent, szDir);
    MakePath(szDir, "untitled.bookmarks.xml", szPath);
    if (!FChooseFile(true, "Save Bookmarks", szPath))
        return 2;
    if (!FSaveRows(chosen, szPath)) {
        AlertWarningWithError("Cannot save bookmarks to %s", szPath);
        return 2;
    }
    return 0;
}

// Adds a file's bookmarks to the model: one matching an existing bookmark replaces it, the others
// are added. False means that nothing was merged because the file did not load.
bool BookPal::FMergeFile(const char* szPath)
{
    BookmarkList* pbmlFile = BookmarkList::New();
    if (!pbmlFile)
        return false;
    if (pbmlFile->LoadFile(szPath) != 1) {
        pbmlFile->Free();
        return false;
    }
    // Done before merging, because the loop below matches by line and needs the lines as they are
    // now.
    pbmlFile->Resync(nullptr, false);
    for (int i = 0; i < pbmlFile->Count(); ++i) {
        const BookmarkRec* pnew = pbmlFile->At(i);
        // Place is tried before name. A file entry "m1" on the line of the model's "x" replaces
        // "x", and takes the name "m1" unless another bookmark already has it, in which case "x"
        // stays.
        BookmarkRec* pold = pbmlProgram->FindByFileLine(pnew->file, pnew->line);
        if (!pold)
            pold = pbmlProgram->FindByName(pnew->name);
        BookmarkRec rec = {};
        if (!rec.FCopy(pnew))
            break;
        if (!pold) {
            // A name another bookmark of the model has would make two one: the copy gets its own.
            if (pbmlProgram->FindByName(rec.name))
                rec.name[0] = 0;
            rec.doc = PdocFromPath(rec.file);
            pbmlProgram->FAdd(&rec);
            continue;
        }
        // The replaced bookmark's name stays the model's key unless the file's is free.
        if (!FEqualSzNoCase(pold->name, rec.name) && pbmlProgram->FindByName(rec.name))
            rec.FSetName(pold->name);
        rec.doc = PdocFromPath(rec.file);
        // Notified once for the old place and again for the new one, as a match by name can move
        // the bookmark to another file or line.
        pbmlProgram->Notify(pold->doc, pold->line, pold->line);
        // The old contents are released before the record is overwritten. The assignment hands
        // over what rec holds, so rec must not be freed afterwards.
        pold->Free();
        *pold = rec;
        pbmlProgram->Notify(pold->doc, pold->line, pold->line);
    }
    pbmlFile->Free();
    ++cStale;
    RebuildRows();
    return true;
}

int BookPal::CmdLoad()
{
    char szDir[256];
    GetBookmarkFolder(iprojCurrent, szDir);
    FSetCurDir(szDir);
    char szPath[256];
    MakePath(szDir, "*.bookmarks.xml", szPath);
    if (!FChooseFile(false, "Load Bookmarks", szPath))
        return 2;
    return FMergeFile(szPath) ? 0 : 2;
}

namespace {

constexpr int keySaveOnExit = 10, keyDeleteOnClose = 11, keyConfirmDelete = 12, keyFontColor = 100;

const DlgItem rgitBookOptions[] = {
    {0, 2, 1, 40, "Preserve bookmarks between sessions", ditCheck, 0, keySaveOnExit, 0, 0},
    {1, 2, 1, 40, "When a file closes, delete its bookmarks", ditCheck, 0, keyDeleteOnClose, 0, 0},
    {2, 2, 1, 40, "Confirm when deleting bookmarks", ditCheck, 0, keyConfirmDelete, 0, 0},
    {0, 44, 1, 14, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 44, 1, 14, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {4, 44, 1, 14, "Font & Color...", ditButton, 0, keyFontColor, 0, 0},
    {6, 44, 1, 14, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtBookOptions = {0, 0, 8, 60, "Bookmark Options", nullptr, dlgfRowFirst, 0, rgitBookOptions};

// The font applies at once, while the dialog is still open; CmdOptions puts the old one back if
// the dialog is not ended with OK.
int32_t BookOptionsProc(DlgRunState*, int msg, int key, intptr_t, intptr_t)
{
    if (msg == dlgmCommand && key == keyFontColor)
        if (BookPal* p = BookPal::Get(); p && p->EditFontAndColor())
            optsBookmarks.ListDisplay = p->opts.fc;
    return 0;
}

} // namespace

int BookPal::CmdOptions()
{
    // The whole set is kept, since the font button changes ListDisplay before the dialog ends. The
    // three values below follow the order of the check boxes in rgitBookOptions.
    BookmarkPanelOptions saved = optsBookmarks;
    FontColor fcSaved = opts.fc;
    intptr_t values[] = {optsBookmarks.SaveOnExit, optsBookmarks.DeleteOnFileClose, optsBookmarks.ConfirmDelete};
    int key = DlgRunWithProc(&dtBookOptions, sizeof dtBookOptions, values, BookOptionsProc);
    if (key == dlgKeyOk) {
        optsBookmarks.SaveOnExit = values[0] != 0;
        optsBookmarks.DeleteOnFileClose = values[1] != 0;
        optsBookmarks.ConfirmDelete = values[2] != 0;
        SetConfigDirty();
        return 0;
    }
    optsBookmarks = saved;
    opts.fc = fcSaved;
    // The list may already be showing the font being given up, so it has to be told of the
    // restored one.
    if (plbb)
        plbb->SetFontColor(&opts.fc);
    return 2;
}

LRESULT BookPal::OnCommand(int code, int id, HWND hwndCtl)
{
    switch (id) {
    case cmdNewBookmark: case cmdDeleteBookmark: case cmdGoToBookmark: case cmdBookmarkProperties:
    case cmdSetBookmarkLine: case cmdLoadBookmarks: case cmdSaveBookmarks: case cmdDeleteAllBookmarks:
    case cmdEditBookmark:
        // A message from the list box carries a control id that could equal a command number, so
        // it goes to the base class. Menu, key and toolbar commands come from elsewhere and are
        // run here.
        if (!hwndCtl || !plbb || hwndCtl != plbb->hwnd) {
            DoCommand(id);
            return 0;
        }
        break;
    case cmdBookmarkOptions:
        CmdOptions();
        return 0;
    default:
        break;
    }
    return ListerPalette::OnCommand(code, id, hwndCtl);
}

// ---- Files of projects ----

void GetBookmarkFile(int32_t iproj, char* szOut)
{
    char szDir[256], szName[256];
    // A project's file is in its data folder under the project's name. With no project it is
    // "global.bookmarks.xml" in the user's Bookmarks folder, or in the user data folder itself if
    // that cannot be made.
    if (iproj >= 0) {
        GetProjDataDir(iproj, szDir);
        GetProjName(iproj, szName);
    } else {
        char szData[256];
        GetUserDataDir(szData);
        MakePath(szData, "Bookmarks", szDir);
        if (!FEnsureDir(szDir))
            snprintf(szDir, sizeof szDir, "%s", szData);
        snprintf(szName, sizeof szName, "%s", "global");
    }
    char szFile[256];
    // The name is cut at 230 bytes; with the 14 of the ending and the terminator that makes 245,
    // which fits szFile with the ending intact.
    snprintf(szFile, sizeof szFile, "%.230s.bookmarks.xml", szName);
    MakePath(szDir, szFile, szOut);
}

// Returns true when there is nothing to do because saving is off or there is no model. The path
// comes from iprojCurrent, which must still be the project the model's bookmarks belong to.
bool FBookmarksAutoSave()
{
    if (!optsBookmarks.SaveOnExit || !pbmlProgram)
        return true;
    char szPath[256];
    GetBookmarkFile(iprojCurrent, szPath);
    BookPal* p = BookPal::Get();
    if (FUnloadable(szPath)) {
        // Left alone; counted as saved so the idle pass does not come back to it.
        if (p)
            p->cChangeSaved = pbmlProgram->ChangeCount();
        return false;
    }
    LogMsg("Saving bookmarks to %s", szPath);
    if (!pbmlProgram->FSaveFile(szPath)) {
        // The error is cleared because this runs unasked, in idle time or at closing, and should
        // not surface in a later message.
        ErcClear();
        return false;
    }
    if (p)
        p->cChangeSaved = pbmlProgram->ChangeCount();
    return true;
}

bool FBookmarksAutoLoad()
{
    if (!pbmlProgram)
        return false;
    char szPath[256];
    GetBookmarkFile(iprojCurrent, szPath);
    BookPal* p = BookPal::Get();
    bool fLoaded = false;
    // A file that failed once is not read again in this run; FStartup empties that list.
    if (FFileExists(szPath) && !FUnloadable(szPath)) {
        LogMsg("Loading bookmarks from %s", szPath);
        fLoaded = pbmlProgram->LoadFile(szPath) == 1;
        if (!fLoaded) {
            filesUnloadable.push_back(szPath);
            // Removes what a failed load may have left, so the model does not hold half a file or
            // the previous project's bookmarks.
            pbmlProgram->DeleteAll();
        }
    } else {
        pbmlProgram->DeleteAll();
    }
    if (p) {
        ++p->cStale;
        // Loading changes the model's count; taking it as saved keeps the next idle pass from
        // writing the same bookmarks straight back.
        p->cChangeSaved = pbmlProgram->ChangeCount();
    }
    return fLoaded;
}

// The argument is not used: the file is chosen by iprojCurrent, which must already be the opened
// project.
void LoadProjectBookmarks(int32_t) { FBookmarksAutoLoad(); }

// Must run before iprojCurrent changes, as the save takes its path from it. Without a panel there
// is no record of the last save, so it saves regardless.
void BookmarksProjectClosing()
{
    BookPal* p = BookPal::Get();
    if (pbmlProgram && (!p || pbmlProgram->ChangeCount() != p->cChangeSaved))
        FBookmarksAutoSave();
}

// ---- Events and commands ----

void BookPalOnDocClosed(Doc* pdoc)
{
    if (!pbmlProgram || !pdoc)
        return;
    // Asked first, because afterwards the bookmarks may be deleted or no longer tied to the
    // document. The rows are marked stale only if it had some.
    bool fAny = pbmlProgram->FAnyInDoc(pdoc);
    if (optsBookmarks.DeleteOnFileClose)
        pbmlProgram->DeleteInDoc(pdoc);
    else
        pbmlProgram->OnDocClosed(pdoc);
    if (fAny)
        BookPalMarkStale();
}

// Just raises the counter, which is cheap enough for event handlers; the rows are rebuilt at the
// next RebuildRows with the panel visible.
void BookPalMarkStale()
{
    if (BookPal* p = BookPal::Get())
        ++p->cStale;
}

void BookPalShowMarkAt(Doc* pdoc, int32_t ln)
{
    BookPal* p = BookPal::Get();
    if (!p || !pbmlProgram)
        return;
    // A line without a bookmark passes null, and the panel then opens with the hint for adding
    // one.
    p->ShowMark(pbmlProgram->FindAtLine(pdoc, ln));
}

int BookPalCmd(int icmd)
{
    BookPal* p = BookPal::Get();
    if (!p)
        return 2;
    switch (icmd) {
    case cmdBookmarkDlg:
    case cmdActivateBookmarkWindow:
        return p->CmdBookmark();
    case cmdBookmarkWindow:
        return p->CmdToggleWindow();
    case cmdBookmarkOptions:
        return p->CmdOptions();
    // Numbers not listed here go on to DoCommand, whose default branch treats unknown ones as a
    // request to move the selected bookmark.
    default:
        return p->DoCommand(icmd);
    }
}

// Passing null brings back the normal file dialogs.
void SetBookmarkFileChooserForTest(PfnChooseBookmarkFile pfn) { pfnChooseFileForTest = pfn; }
