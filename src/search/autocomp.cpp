// autocomp.cpp: the completion pop-up, its candidates and its commit, and the completion calls
// of the typing engine and the idle scheduler.
#include "search/autocomp.h"
#include "search/complete.h"
#include "search/tw.h"
#include "display/style.h"
#include "display/sw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/sln.h"
#include "doc/typing.h"
#include "extras/templatemgr.h"
#include "lang/langbase.h"
#include "lang/tlu.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "symbols/lookup.h"
#include "symbols/sad.h"
#include "symbols/srl.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tgl.h"
#include "symbols/tll.h"
#include "symbols/ttm.h"
#include "toolbox/dlgalert.h"
#include "toolbox/font.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstring>
#include <string>

// The one pop-up of the process. It is set as the last step of a successful PautocompCreate and is
// null before that and after destruction, so the calls at the end test it first.
AutoComp* pautocomp;

namespace {

const wchar_t wszAutoCompClass[] = L"cor_autocomp";
constexpr int idAutoCompList = 1;
bool fClassRegistered;

// The icon of a row's symbol type (the symbol window's image list).
int IImageOfType(int tt) { return ISymbolTypeImage(tt); }

// The last level of a location's name, levels turned back into dots for qualified names.
void ShortNameOf(const TagLoc* ploc, char* szOut) { GetSadLastLevel(&ploc->info.sad, szOut); }

bool FFunctionType(int tt) { return tt < cTt && FTtmHasType(&ttmFunctionOrProto, tt); }

// The prefix comparison of the best-row search: over the typed name's length, but never past
// the row name's end.
bool FBeginsWith(const char* szName, const char* szTyped, bool fCase)
{
    // The typed text "pri" matches "printf", while "printfx" fails on length alone. An empty typed
    // text matches every name, so right after a qualifier the first row is the best one.
    size_t cch = strlen(szTyped);
    if (strlen(szName) < cch)
        return false;
    return fCase ? strncmp(szName, szTyped, cch) == 0 : _strnicmp(szName, szTyped, cch) == 0;
}

// Only the two low flag bits take part, so references that differ in other flags still count as
// the same. The document is compared by pointer alone; Collect checks its id and change count
// separately.
bool FSameRef(const TagRef& a, const TagRef& b)
{
    return strcmp(a.szName, b.szName) == 0 && a.kind == b.kind && a.lnName == b.lnName && a.ichName == b.ichName &&
           a.lnCaret == b.lnCaret && a.ichCaret == b.ichCaret && memcmp(&a.ttmAccept, &b.ttmAccept, sizeof(Ttm)) == 0 &&
           memcmp(&a.ttmPrefer, &b.ttmPrefer, sizeof(Ttm)) == 0 && (a.flags & 3) == (b.flags & 3) &&
           strcmp(a.szQualifier, b.szQualifier) == 0 && a.doc == b.doc;
}

// Both ways of listing a container's members, the open document's list and the index, pass through
// this test, so they offer the same kinds of entry.
bool FMemberCandidate(int tt) { return tt != ttCodeBlock && tt != ttParameter && tt != ttBaseClassRef && tt != ttTypeRef; }

// The entry of the location in its open document's symbol list, at any level.
bool FFindEntryOfLoc(const Tgl* ptgl, const TagLoc* ploc, const Tgl** pptgl, int* pi, int depth)
{
    // The depth limit bounds the recursion; entries nested deeper than that are not found.
    if (!FTglChild(ptgl) || depth > 20)
        return false;
    char szWant[256];
    GetSadLastLevel(&ploc->info.sad, szWant);
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        // Lines and type are compared first as the cheap test. The name decides between entries
        // that share a line.
        if (pe->lnName == ploc->info.lnName && pe->lnFirst == ploc->info.lnFirst && pe->tt == ploc->info.tt) {
            int cch = std::min<int>(pe->cchName, cchTgleNameMax);
            int ichLast = 0;
            // Byte 2 separates the levels of an entry's name. For "A", byte 2, "run" the separator
            // is at index 1, so ichLast becomes 2 and "run" is compared.
            for (int k = 0; k < cch; ++k)
                if (pe->rgchName[k] == 2)
                    ichLast = k + 1;
            if (std::string(pe->rgchName + ichLast, cch - ichLast) == szWant) {
                *pptgl = ptgl;
                *pi = i;
                return true;
            }
        }
        if (FFindEntryOfLoc(pe->child, ploc, pptgl, pi, depth + 1))
            return true;
    }
    return false;
}

// The members of a container of an open document, from its entry's child list.
bool FAddMembersFromDocList(const TagLoc* pcont, Tll* ptll)
{
    // False means that the container was not found here and sends FFindCompletions on to
    // FTagLocListContents. True ends the search for this container, even when it added nothing.
    if (!pcont->doc || !pcont->doc->tgl)
        return false;
    const Tgl* ptgl = nullptr;
    int i = -1;
    if (!FFindEntryOfLoc(pcont->doc->tgl, pcont, &ptgl, &i, 0))
        return false;
    const Tgl* pchild = PtgleAt(ptgl, i)->child;
    // The container was found and has no child list. That is a complete answer, so the result is
    // true and the slower listing is not tried.
    if (!FTglChild(pchild))
        return true;
    for (int j = 0; j < CTgle(pchild); ++j) {
        if (!FMemberCandidate(PtgleAt(pchild, j)->tt))
            continue;
        // A list waiting for its next parse still gives the location (without its entry).
        TagLoc loc;
        TagLocFromTgle(&loc, pchild, j);
        loc.doc = pcont->doc;
        if (loc.info.sad.szName[0])
            FAddToTll(ptll, &loc);
    }
    return true;
}

// The candidates of the reference. A name being typed is a prefix the lookup completes; right
// after a qualifier the name is empty, and the lookup gives the qualifier's container: its
// members are the candidates then.
bool FFindCompletions(TagRef* pref, Tll** pptll, bool fBackground)
{
    // The typed name is only the beginning of what is wanted, so an exact match must not be
    // demanded. The change stays in the caller's copy of the reference.
    pref->flags &= ~fRefExactName;
    bool fMembers = !pref->szName[0] && pref->szQualifier[0];
    if (!FTagRefLookupForCompletion(pref, pptll, fBackground))
        return false;
    // A prefix chooses no row of its own: the best-row search does.
    if (*pptll)
        (*pptll)->iCur = -1;
    if (!fMembers || !*pptll)
        return true;
    // The lookup's rows are the containers, not the candidates. They move to a list of their own,
    // and the emptied result list is then filled with their members.
    Tll* ptllContainers = TllCreate();
    if (!ptllContainers)
        return false;
    TllMergeFrom(ptllContainers, *pptll);
    TllDeleteAt(*pptll, 0, CTll(*pptll));
    (*pptll)->iCur = -1;
    for (int i = 0; i < CTll(ptllContainers); ++i) {
        // This has to be a copy, because the steps below replace it with the location of its type.
        TagLoc cont = *PlocAt(ptllContainers, i);
        // A variable stands for its declared type.
        if (cont.info.tt < cTt && !FTtmHasType(&ttmTypeOrScope, cont.info.tt)) {
            uint32_t grf = grfLookupSymbols | grfLookupQuiet | (fBackground ? grfLookupInterruptible : 0);
            if (!FTagLocDeclaredType(&cont, false, grf))
                continue;
            TluToBottomBaseType(&cont, false, grf);
        }
        // An open document's own list is preferred; the index is asked only when the container is
        // not in it.
        if (FAddMembersFromDocList(&cont, *pptll))
            continue;
        Srl* psrl = nullptr;
        if (!FTagLocListContents(&cont, &ttmAll, &psrl, false, fBackground) || !psrl)
            continue;
        for (int j = 0; j < CSrle(psrl); ++j) {
            TagLoc loc;
            if (TagLocFromSrle(psrl, j, &loc) && FMemberCandidate(loc.info.tt))
                FAddToTll(*pptll, &loc);
        }
        FreeSrl(psrl);
        // An interrupt ends the gathering with the members found so far. Collect tests for an
        // interrupt again and then drops the whole list, so a partial one is not shown as
        // complete.
        if (fBackground && FCheckInterrupt())
            break;
    }
    FreeTll(ptllContainers);
    TllSortByName(*pptll);
    return true;
}

}  // namespace

// A type set is a bit array of 32-bit words: type 40 is bit 8 of word 1. Types outside 0 to 255
// are in no set.
bool FTtmHasType(const Ttm* pttm, int tt) { return tt >= 0 && tt < 256 && (pttm->rgw[tt / 32] >> (tt % 32)) & 1; }

// ---- The list ----

int32_t LbAutoComp::GetCount() { return pac ? CTll(pac->ptll) : 0; }
int32_t LbAutoComp::GetItemText(int item, int, char* szBuf) { return GetRowText(item, szBuf); }

int32_t LbAutoComp::GetIcon(int item)
{
    if (!pac || item < 0 || item >= CTll(pac->ptll))
        return 0;
    return IImageOfType(PlocAt(pac->ptll, item)->info.tt);
}

// The text is the first that applies: a function's signature in detail mode, a snippet's name with
// its description, or the plain short name. szOut needs 256 bytes, and longer text is cut to fit.
int32_t LbAutoComp::GetRowText(int row, char* szOut)
{
    szOut[0] = 0;
    if (!pac || row < 0 || row >= CTll(pac->ptll))
        return 0;
    const TagLoc* ploc = PlocAt(pac->ptll, row);
    // Building the text can look up symbols, and alerts are held back meanwhile. The hold must be
    // released once, so the branches below set fDone and do not return early.
    SuppressAlerts();
    bool fDone = false;
    // A signature costs a lookup for each row, so lists longer than cAutoCompDetailRowsMax show
    // plain names.
    if (EditOpts().AutoCompleteDetailMode && FFunctionType(ploc->info.tt) && CTll(pac->ptll) <= cAutoCompDetailRowsMax) {
        char sz[1024];
        if (FGetSymbolSignature(ploc, sz, sizeof sz, true, false) && sz[0]) {
            snprintf(szOut, 256, "%s", sz);
            fDone = true;
        }
    }
    if (!fDone && ploc->info.tt == ttSnippet) {
        char szName[256];
        ShortNameOf(ploc, szName);
        const TemplateList* plist = PtemplateListProgram();
        const Template* ptmpl = plist ? plist->FindForLoc(ploc) : nullptr;
        std::string desc = ptmpl ? ptmpl->description : "";
        if (desc.empty() && ptmpl) {
            // No description: the start of the text, blanks collapsed.
            std::string text;
            // At most 65 characters are taken. Leading blanks are dropped and each run of blanks
            // becomes one, so a line break, a tab and "for (;;)" give just "for (;;)".
            for (const char* p = ptmpl->text; *p && text.size() < 65; ++p) {
                char c = (*p == '\n' || *p == '\r' || *p == '\t') ? ' ' : *p;
                if (c == ' ' && (text.empty() || text.back() == ' '))
                    continue;
                text += c;
            }
            // Trailing dots go as well as the blank that a final line break left behind.
            while (!text.empty() && (text.back() == '.' || text.back() == ' '))
                text.pop_back();
            desc = text;
        }
        snprintf(szOut, 256, "%s - %s", szName, desc.c_str());
        fDone = true;
    }
    if (!fDone)
        ShortNameOf(ploc, szOut);
    ResumeAlerts();
    return static_cast<int32_t>(strlen(szOut));
}

// ---- The pop-up ----

AutoComp* PautocompCreate(HWND hwndOwner)
{
    // There is one pop-up per process. Once it exists, hwndOwner is ignored and the existing one
    // is returned.
    if (pautocomp)
        return pautocomp;
    AutoComp* pac = new (std::nothrow) AutoComp;
    if (!pac)
        return nullptr;
    // A failed registration leaves the flag false, so the next call tries again.
    if (!fClassRegistered) {
        HBRUSH hbr = ::CreateSolidBrush(RGB(255, 255, 250));
        fClassRegistered = FRegisterWinClass(wszAutoCompClass, 0x803, nullptr, ::LoadCursorW(nullptr, IDC_ARROW), hbr, 0);
    }
    int dpi = screenInfo.dpiX > 0 ? screenInfo.dpiX : 96;
    // A provisional size of one inch by two, 96 by 192 pixels at 96 dpi. MoveTo works out the real
    // size before the window is shown.
    RECT rc = {0, 0, dpi, 2 * dpi};
    if (!fClassRegistered || !pac->CreateRc(wszAutoCompClass, "AutoComplete", &rc, 0x86800000, WS_EX_TOPMOST, hwndOwner)) {
        delete pac;
        return nullptr;
    }
    pac->ptll = TllCreate();
    LbAutoComp* plb = new (std::nothrow) LbAutoComp;
    // Words 1, 2, 3, 5, 12, 13 and 22 counted from one: the list's defaults.
    LbOptions lo;
    LbInitOptions(&lo);
    if (plb) {
        // The list asks for its rows through pac, so the link is set before Create. Until rows are
        // collected the count is that of the empty ptll made above.
        plb->pac = pac;
        if (!plb->Create(pac->hwnd, &rc, &lo, true)) {
            delete plb;
            plb = nullptr;
        }
    }
    // Once the window exists, the object is given up through DestroyWindow, as in AutoCompDestroy,
    // and is not deleted directly.
    if (!pac->ptll || !plb) {
        ::DestroyWindow(pac->hwnd);
        return nullptr;
    }
    ::SetWindowLongPtrW(plb->hwnd, GWLP_ID, idAutoCompList);
    pac->plb = plb;
    if (HIMAGELIST himl = HimlSymbolTypes())
        LbSetImageList(plb->hwnd, himl);
    FontDesc fd;
    FontDescSet(&fd, "Consolas", 36);
    plb->SetFont(&fd);
    pac->cChangeCommit = 0;
    pac->cMoveNesting = 0;
    // Published last, so a failure on the way leaves the pointer null and the next call starts
    // afresh.
    pautocomp = pac;
    return pac;
}

void AutoCompDestroy()
{
    // Delete is used only for an object without a window; one with a window goes through
    // DestroyWindow.
    if (pautocomp && pautocomp->hwnd)
        ::DestroyWindow(pautocomp->hwnd);
    else
        delete pautocomp;
    pautocomp = nullptr;
}

AutoComp::~AutoComp()
{
    FreeTll(ptll);
    ptll = nullptr;
    // The test matters for an object that failed halfway through creation: it was never published
    // and must not clear the pointer to another.
    if (pautocomp == this)
        pautocomp = nullptr;
}

LRESULT AutoComp::OnEraseBkgnd(HDC hdc)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    COLORREF rgbText = 0, rgbBack = RGB(255, 255, 250);
    // The list's own background colour is used, so that no differently coloured edge shows around
    // its rows. Before the list exists the default colour serves.
    if (plb)
        LbGetColors(plb->hwnd, &rgbText, &rgbBack);
    HBRUSH hbr = ::CreateSolidBrush(rgbBack);
    ::FillRect(hdc, &rc, hbr);
    ::DeleteObject(hbr);
    return 1;
}

LRESULT AutoComp::OnPaint()
{
    // The window draws nothing itself, since the list fills its client area. The begin and end
    // pair still has to run: it validates the region, and without it Windows would keep sending
    // WM_PAINT.
    PAINTSTRUCT ps;
    ::BeginPaint(hwnd, &ps);
    ::EndPaint(hwnd, &ps);
    return 0;
}

LRESULT AutoComp::OnSize(UINT, int cx, int cy)
{
    // The list may not exist yet when a size message arrives during creation.
    if (plb && plb->hwnd)
        ::MoveWindow(plb->hwnd, 0, 0, cx, cy, TRUE);
    return 0;
}

LRESULT AutoComp::OnCommand(int code, int, HWND hwndCtl)
{
    // Without a selected row the notification is ignored, because Commit would hide the list and
    // insert nothing.
    if (plb && hwndCtl == plb->hwnd && code == 2 && LbCurSel(plb->hwnd) >= 0)
        Commit();
    return 0;
}

LRESULT AutoComp::OnKeyDown(UINT vk, LPARAM keyData)
{
    if ((vk == VK_UP || vk == VK_DOWN) && plb)
        ::SendMessageW(plb->hwnd, WM_KEYDOWN, vk, keyData);
    return 0;
}

bool AutoComp::FVisible() const { return hwnd && ::IsWindowVisible(hwnd); }

void AutoComp::Hide()
{
    if (FVisible())
        ::ShowWindow(hwnd, SW_HIDE);
}

bool AutoComp::GetSelectedLoc(TagLoc* ploc)
{
    // Rows of the list and entries of ptll share one index. When nothing is selected or the row is
    // out of range, ploc is left untouched.
    int row = plb ? LbCurSel(plb->hwnd) : -1;
    if (row < 0 || row >= CTll(ptll))
        return false;
    *ploc = *PlocAt(ptll, row);
    return true;
}

// True is returned for messages the pop-up has dealt with: a click outside the list, which hides
// it, and the up and down arrows, which move the selection. Other keys give false, so typing goes
// on in the text window while the list is open.
bool AutoComp::PreTranslate(MSG* pmsg)
{
    if (!FVisible())
        return false;
    switch (pmsg->message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        // Clicks on the list or on its child windows must reach it, or rows could not be chosen
        // with the mouse.
        if (plb && (pmsg->hwnd == plb->hwnd || ::IsChild(plb->hwnd, pmsg->hwnd)))
            return false;
        Hide();
        return true;
    case WM_KEYDOWN:
        if ((pmsg->wParam == VK_UP || pmsg->wParam == VK_DOWN) && plb) {
            ::SendMessageW(plb->hwnd, WM_KEYDOWN, pmsg->wParam, pmsg->lParam);
            return true;
        }
        return false;
    default: return false;
    }
}

// Sizes the pop-up for its current rows and keeps its right and bottom edges inside the work area.
// It is placed without being activated, so the text window stays the active one. The list must
// hold its rows before the call, since they determine the size.
void AutoComp::MoveTo(int x, int y)
{
    ++cMoveNesting;
    SIZE size = {0, 0};
    LbCalcSize(plb->hwnd, cAutoCompRowsShown, &size);
    // The border of the pop-up around the list.
    RECT rcFrame = {0, 0, size.cx, size.cy};
    ::AdjustWindowRectEx(&rcFrame, static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    // The adjusted frame starts at negative coordinates. With a border of one pixel, a client of
    // 200 by 100 gives -1, -1, 201, 101 and so a window of 202 by 102.
    size.cx = rcFrame.right - rcFrame.left;
    size.cy = rcFrame.bottom - rcFrame.top;
    RECT rcWork;
    GetWorkAreaAtPoint(x, y, &rcWork);
    // With y 900, a height of 200 and a work area ending at 1040, the bottom would be 1100, so y
    // becomes 1040 - 200 - 8 = 832.
    if (y + size.cy >= rcWork.bottom)
        y = rcWork.bottom - size.cy - 8;
    if (x + size.cx >= rcWork.right)
        x = rcWork.right - size.cx - 8;
    ptLastMove = POINT{x, y};
    ::SetWindowPos(hwnd, HWND_TOPMOST, x, y, size.cx, size.cy, SWP_NOACTIVATE);
    ::UpdateWindow(hwnd);
    if (plb)
        ::UpdateWindow(plb->hwnd);
    --cMoveNesting;
}

// A true result with *prow at -1 means that there are rows but none begins with the typed text;
// Update then shows the list with no selection. False means an empty list or an interrupt, and
// Update hides the pop-up for both.
bool AutoComp::FindBestRow(Tll* ptllNew, const char* szTyped, int* prow, bool fBackground)
{
    *prow = -1;
    int c = CTll(ptllNew);
    // A row that the list has already chosen wins over the prefix search. Code that reorders or
    // refills a list must therefore reset iCur to -1.
    if (ptllNew->iCur >= 0 && ptllNew->iCur < c) {
        *prow = ptllNew->iCur;
        return true;
    }
    // The first pass respects letter case and the second ignores it. For "str" with the rows "Str"
    // and "strcpy" the first pass picks "strcpy"; "Str" would win only if no row matched exactly.
    for (int pass = 0; pass < 2 && *prow < 0 && c > 0; ++pass) {
        for (int i = 0; i < c; ++i) {
            // The test runs on rows 15, 31, 47 and so on, so short lists are searched without it.
            if (fBackground && i % 16 == 15 && FCheckInterrupt())
                return false;
            char szName[256];
            ShortNameOf(PlocAt(ptllNew, i), szName);
            if (FBeginsWith(szName, szTyped, pass == 0)) {
                *prow = i;
                break;
            }
        }
    }
    return c > 0;
}

// Decides whether completion applies at the caret and builds the candidates. On true the caller
// owns *pptll; on false it is null and a list already on screen stays, except where this method
// hides it. Explicit requests skip the option tests and the nothing-changed tests, but not the
// tests of the text itself.
bool AutoComp::Collect(Sw* psw, Tll** pptll, bool fExplicit, bool fBackground, bool fSnippetsOnly, TagRef* prefOut)
{
    *pptll = nullptr;
    bool fSnippets = true;
    Doc* pdoc = psw->pdoc;
    int32_t ln = psw->sel.lnFirst;
    int ich = psw->sel.ichFirst;
    if (!pdoc || ln < 0 || ln >= pdoc->cln)
        return false;
    int ilang = IlangAtPos(pdoc, ln, ich);
    if (ilang == 0)
        return false;
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdoc, &dt);
    if (!fExplicit && !dt.AllowAutocomplete)
        return false;
    // Kept in the object because Commit needs it later, when it tells CompletionInsert whether the
    // name goes into code or into a comment.
    fInComment = FDocInComment(pdoc, ln, ich) ? 1 : 0;
    if (!fExplicit) {
        if (fInComment && !EditOpts().AutoCompleteInComments)
            return false;
        // Nothing has changed since the last commit, so the list does not open again over the name
        // just inserted.
        if (DocChangeCount(pdoc) == cChangeCommit)
            return false;
    }
    // The reference is the part of the word before the caret (empty right after ".", "->" or
    // "::"), with the qualifier before it.
    TagRef ref;
    {
        Sln slnRef;
        DocFetchLine(pdoc, ln, &slnRef);
        char szLine[cbSlnText];
        memcpy(szLine, slnRef.rgch, static_cast<size_t>(slnRef.cch));
        szLine[slnRef.cch] = 0;
        int ichRef = std::min<int>(ich, slnRef.cch);
        // For "p->na" with the caret at 5 the scan stops after ">", giving a start of 3, so the
        // reference is "na". Text after the caret plays no part.
        int ichStart = ichRef;
        while (ichStart > 0 && FLangIdentChar(ilang, szLine[ichStart - 1]))
            --ichStart;
        ref.lnCaret = ln;
        ref.ichCaret = ich;
        ClearTagRef(&ref);
        if (!TagRefFromPos(&ref, pdoc, ln, szLine, ichStart, ichRef, true, ln, ich))
            return false;
    }
    // The same document (by its id: a new one may take a freed one's place) with nothing typed.
    bool fSameText = ref.doc == refLast.doc && pdoc->docId == docIdLast && DocChangeCount(pdoc) == cChangeLast;
    // A cheap early way out when the caret has not moved either. The full comparison has to wait
    // until the reference has its final accept set.
    if (!fExplicit && fSameText && ref.lnCaret == refLast.lnCaret && ref.ichCaret == refLast.ichCaret)
        return false;
    // Snippets are not members, so they are not offered after a qualifier.
    if (ref.szQualifier[0] || !dt.AllowSnippets)
        fSnippets = false;
    if (ttCodeBlock < 256)
        ref.ttmAccept.rgw[ttCodeBlock / 32] &= ~(1u << (ttCodeBlock % 32));
    if (!ref.szName[0] && !ref.szQualifier[0])
        return false;
    // A word that cannot begin an identifier, such as a number, opens no list.
    if (ref.szName[0] && !FLangIdentStart(ref.lang >= 0 ? ref.lang : ilang, ref.szName[0]))
        return false;
    // Right after a qualifier the name is empty: the character before the caret tells.
    int sty = ref.szName[0] ? SwStyleAt(psw, ref.lnName, ref.ichName) : ich > 0 ? SwStyleAt(psw, ln, ich - 1) : 0;
    if (sty == 1 || sty == 5)
        return false;
    // The display style can reveal a comment that FDocInComment did not report, so it may set the
    // flag but never clears it.
    if (FCommentStyle(sty))
        fInComment = 1;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    int ichFirstText = 0;
    while (ichFirstText < sln.cch && (sln.rgch[ichFirstText] == ' ' || sln.rgch[ichFirstText] == '\t'))
        ++ichFirstText;
    int ichWord = std::min<int>(ich, sln.cch);
    while (ichWord > 0 && FLangIdentChar(ilang, sln.rgch[ichWord - 1]))
        --ichWord;
    // For a tab followed by "fo" with the caret at 3 both positions are 1, so the word is first on
    // its line. For "x fo" the word starts at 2 and the text at 0, so it is not. Only the snippet
    // search uses this.
    bool fAtLineStart = ichWord <= ichFirstText;
    if (ich > 0 && ich <= sln.cch) {
        char c1 = sln.rgch[ich - 1];
        char c2 = ich >= 2 ? sln.rgch[ich - 2] : 0;
        // A single colon, as after a label, ends completion; the second colon of "::" lets it go
        // on.
        if (c1 == ':' && c2 != ':') {
            Hide();
            return false;
        }
        if (!FLangIdentChar(ilang, c1)) {
            // Of the characters that are not part of a name, only those that can end ".", "->" or
            // "::" keep the list open. A space or a bracket, for example, closes it.
            if (c1 != '.' && c1 != '>' && c1 != ':') {
                Hide();
                return false;
            }
            fSnippets = false;
        }
    }
    if (!fExplicit && fSameText && FSameRef(ref, refLast))
        return false;
    Tll* ptllNew = TllCreate();
    if (!ptllNew)
        return false;
    if (EditOpts().AutoCompleteCaseSens && FLangCaseSensitive(ref.lang >= 0 ? ref.lang : ilang))
        ref.flags |= fRefMatchCase;
    else
        ref.flags &= ~fRefMatchCase;
    // The lookup works on a copy because FFindCompletions changes the flags. The unchanged
    // reference is what Update stores for the next comparison.
    TagRef refLookup = ref;
    // A failed lookup does not end completion: the pending error is cleared and the list is made
    // again if the lookup left none, so snippets can still be offered.
    if (!fSnippetsOnly && !FFindCompletions(&refLookup, &ptllNew, fBackground)) {
        if (!ptllNew)
            ptllNew = TllCreate();
        ErcClear();
    }
    if (!ptllNew)
        return false;
    if (fBackground && FCheckInterrupt()) {
        FreeTll(ptllNew);
        Hide();
        return false;
    }
    if (fSnippetsOnly || (SnippetOpts().UseAutoComplete && fSnippets)) {
        if (AddSnippetCompletions(ptllNew, ref.szName, ref.lang >= 0 ? ref.lang : ilang, fAtLineStart) > 0) {
            // Adding and sorting move the rows, so a chosen row would no longer be the right one.
            // FindBestRow then searches symbols and snippets together.
            ptllNew->iCur = -1;
            TllSortByName(ptllNew);
        }
    }
    *pptll = ptllNew;
    *prefOut = ref;
    // These two are recorded as soon as a list is built. refLast follows only when Update takes
    // the list over, so a list dropped in between does not count as shown.
    docIdLast = pdoc->docId;
    cChangeLast = DocChangeCount(pdoc);
    return true;
}

void AutoComp::Update(Sw* psw, bool fExplicit, bool fBackground, bool fSnippetsOnly)
{
    if (!psw || !psw->pdoc || !plb)
        return;
    int32_t ln = psw->sel.lnFirst;
    int ich = psw->sel.ichFirst;
    int x = 0, y = 0, dy = 0, dxCell = 0;
    // Without a caret position in the window there is nowhere to put the list.
    if (!psw->hwnd || !FSwCaretRect(psw, ln, ich, &x, &y, &dy, &dxCell)) {
        Hide();
        return;
    }
    if (FVisible()) {
        Sln sln;
        DocFetchLine(psw->pdoc, ln, &sln);
        int ichText = 0;
        while (ichText < sln.cch && (sln.rgch[ichText] == ' ' || sln.rgch[ichText] == '\t'))
            ++ichText;
        // The caret is back in the line's leading blanks, for example after the word was erased,
        // so nothing is left to complete.
        if (ich <= ichText) {
            Hide();
            return;
        }
    }
    Tll* ptllNew = nullptr;
    TagRef ref;
    if (!Collect(psw, &ptllNew, fExplicit, fBackground, fSnippetsOnly, &ref))
        return;
    int row = -1;
    if (!FindBestRow(ptllNew, ref.szName, &row, fBackground)) {
        Hide();
        FreeTll(ptllNew);
        return;
    }
    // The pop-up takes ownership of the new list here. The list window reads its rows from ptll,
    // so it must be reloaded straight after the exchange.
    FreeTll(ptll);
    ptll = ptllNew;
    refLast = ref;
    LbReloadAndSelect(plb->hwnd, row);
    if (row < 0)
        LbClearSelection(plb->hwnd);
    LbSetColors(plb->hwnd, GetFrameTextColor(), GetFrameBackColor());
    if (fBackground && FCheckInterrupt()) {
        Hide();
        return;
    }
    // The list goes directly below the caret's line: y + dy is the bottom of that line in the text
    // window, turned into screen coordinates.
    POINT pt = {x, y + dy};
    ::ClientToScreen(psw->hwnd, &pt);
    if (!FVisible()) {
        // The flush of pending typing is held while the window is moved and shown, and the release
        // must follow on the same path.
        HoldTypingFlush();
        MoveTo(pt.x, pt.y);
        Show(true);
        ReleaseTypingFlush();
    } else {
        RECT rc;
        ::GetWindowRect(hwnd, &rc);
        ::InflateRect(&rc, -2, -2);
        // The pop-up is over the caret, so it moves below it. Otherwise it stays where it is and
        // MoveTo only fits its size to the new rows, which keeps it from following each typed
        // letter.
        if (::PtInRect(&rc, pt)) {
            MoveTo(pt.x, pt.y);
        } else {
            ::GetWindowRect(hwnd, &rc);
            MoveTo(rc.left, rc.top);
        }
    }
    // The focus belongs in the text window, so that typing continues there while the list is open.
    SwSetFocus(psw);
}

void AutoComp::IdleUpdate()
{
    Sw* psw = PswCurrent();
    if (!psw)
        return;
    SwUpdate(psw);
    // The calls that enter and leave background work must stay paired around the update. Passing
    // fBackground lets waiting input stop the lookup and the row search.
    EnterBackgroundWork();
    Update(psw, false, true, false);
    LeaveBackgroundWork();
}

void AutoComp::Commit()
{
    char szPlaceholder[256] = "";
    Sw* psw = PswCurrent();
    if (FTypingPending()) {
        // The placeholder has to be taken before CommitTyping ends the typing it belongs to. In a
        // snippet document it is dropped, so no replacement is made there.
        TakeTypingPlaceholder(szPlaceholder);
        if (psw && psw->pdoc && (psw->pdoc->flags2 & fDoc2Snippet))
            szPlaceholder[0] = 0;
        CommitTyping();
    }
    // Hiding leaves ptll and the selection in place, so the chosen row can still be read below.
    Hide();
    TagLoc loc;
    if (GetSelectedLoc(&loc)) {
        char szName[256] = "";
        CompletionInsert(&loc, fInComment == 0, szName);
        // The current window is asked for again after each step that may have changed it, rather
        // than relying on the earlier pointer.
        psw = PswCurrent();
        // Every occurrence of the placeholder in the document becomes the inserted name, so that
        // places which took the unfinished name follow the completed one.
        if (szPlaceholder[0] && szName[0] && psw && psw->pdoc)
            ReplaceAllInDoc(psw->pdoc, szPlaceholder, szName);
    }
    psw = PswCurrent();
    // Typing can go on at once after the insertion. An extended selection is left alone.
    if (psw && psw->pdoc && !psw->sel.fExtended)
        FStartTypingBatch();
    if (psw && psw->pdoc)
        cChangeCommit = DocChangeCount(psw->pdoc);
}

int CmdCompleteSymbol(int icmd)
{
    Sw* psw = PswCurrent();
    if (!pautocomp || !psw || !psw->pdoc)
        return 0;
    // Completion works on text being typed, so a typing batch is started if none is pending. If
    // that fails, the command gives 1 and shows nothing.
    if (!FTypingPending() && !FStartTypingBatch())
        return 1;
    // An explicit request is not interruptible, and command 779 offers snippets only.
    pautocomp->Update(psw, true, false, icmd == 779);
    return 0;
}

// ---- The typing engine's and the idle scheduler's calls ----

bool FAutoCompleteSpaceAfterFunction() { return EditOpts().AutoCompleteSpaceAfterFunction != 0; }
bool FAutoCompleteSpaceBetweenParams() { return EditOpts().AutoCompleteSpaceBetweenParams != 0; }

bool FCompletionListVisible() { return pautocomp && pautocomp->FVisible(); }

void CompletionHide()
{
    if (pautocomp)
        pautocomp->Hide();
}

void CompletionRefresh()
{
    // This goes through the idle path even when the typing engine asks, so the editing options and
    // the nothing-changed tests apply.
    if (pautocomp)
        pautocomp->IdleUpdate();
}

void CompletionAccept()
{
    // A hidden pop-up still has its last rows and selection, so without the visibility test an old
    // name could be inserted.
    if (pautocomp && pautocomp->FVisible())
        pautocomp->Commit();
}
