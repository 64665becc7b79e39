// cmdmark.cpp: following source links and the Selection History dialog.
#include "commands/cmdmark.h"
#include "commands/cmddoc.h"
#include "commands/cmdhandlers.h"
#include "commands/cmdwind.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/docmrk.h"
#include "doc/docsave.h"
#include "doc/history.h"
#include "doc/mrk.h"
#include "doc/mrklink.h"
#include "shell/status.h"
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgutil.h"
#include "toolbox/listbox.h"
#include "toolbox/sound.h"
#include "toolbox/strings.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The link walk's position is kept as a document and a label, not as an index: GoToLinkCmd builds
// the list of ends anew at each call and finds its place by comparing names with szLabel. The
// pointer is borrowed, so ForgetSourceLinkDoc has to be called when the document goes away.
Doc* pdocLink;                 // the link document, null for none
char szLabel[256];             // the label of the link last followed
bool fShowBothEnds;

// A source end of the link document, in line order.
struct LinkEnd {
    int32_t ln;
    std::string name;      // its own name: the label
    std::string partner;   // the destination mark's name in the target
    std::string file;      // the target's path
};

std::vector<LinkEnd> RgLinkEnds(Doc* pdoc)
{
    // The names are copied into strings, so the result stays usable while documents are opened and
    // their mark lists change. A document without a link list gives an empty vector.
    std::vector<LinkEnd> v;
    MarkList* pmrkl = PmrklOfDocIf(pdoc, kmrkLinks, false);
    for (int i = 0; pmrkl && i < pmrkl->count; ++i) {
        const MarkEntry* pe = pmrkl->At(i);
        if (pe->type != tmrkLinkSource)
            continue;
        char szName[256], szPartner[256], szFile[256];
        SzFromSt(PstMarkName(pmrkl, i), szName);
        SzFromSt(PstLinkPartnerName(pmrkl, i), szPartner);
        SzFromSt(PstLinkFileName(pmrkl, i), szFile);
        v.push_back({pe->ln, szName, szPartner, szFile});
    }
    // The sort is stable so that ends on one line keep their order in the mark list; ILinkAtLine
    // takes the first of them.
    std::stable_sort(v.begin(), v.end(), [](const LinkEnd& a, const LinkEnd& b) { return a.ln < b.ln; });
    return v;
}

// The source end on the line, -1 when none.
int ILinkAtLine(const std::vector<LinkEnd>& ends, int32_t ln)
{
    for (size_t i = 0; i < ends.size(); ++i)
        if (ends[i].ln == ln)
            return static_cast<int>(i);
    return -1;
}

// For a selection of several lines this is its first line, so a link further down in the selection
// is not seen.
int32_t LnCaret(Sw* psw) { return psw->sel.lnFirst; }

int JumpToLinkCmd()
{
    // Result 1 means there is no window to work in, 2 that nothing was reached. A line that
    // resolves to no link falls back to showing the remembered link document, so the command also
    // leads back from a target to its list.
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    Doc* pdoc = psw->pdoc;
    char szPath[256] = "";
    int32_t lnTarget = 0;
    unsigned char stName[256] = {0};
    if (FResolveSourceLink(pdoc, LnCaret(psw), szPath, &lnTarget, stName)) {
        Doc* pdocTarget = PdocOpenInteractiveInProject(szPath, 0, 0, -1);
        if (!pdocTarget)
            return 2;
        if (!SwShowDocSetCaret(pdocTarget, lnTarget, 0))
            return 2;
        if (Sw* pswTarget = PswCurrent()) {
            // The line is read back from the window, so the selection goes where the caret really
            // landed.
            SwSelectLines(pswTarget, pswTarget->sel.lnFirst, pswTarget->sel.lnFirst);
            SwEnsureLineVisible(pswTarget, pswTarget->sel.lnFirst);
        }
        // stName is a counted string, so a zero first byte means a link without a name. Such a
        // link leaves the walk alone: without a label GoToLinkCmd could not find its place again.
        if (stName[0]) {
            SetSourceLinkDoc(pdoc);
            char sz[256];
            SetSourceLinkLabel(SzFromSt(stName, sz));
        }
        return 0;
    }
    if (Doc* pdocList = GetSourceLinkDoc()) {
        SwShowDoc(pdocList, -1);
        return 0;
    }
    AlertWarning("There is no link at the current selection or the link destination is gone.");
    return 2;
}

// The destination mark of a link in its target, -1 when it is gone.
int32_t LnDestination(Doc* pdocTarget, const LinkEnd& end)
{
    MarkList* pmrkl = PmrklOfDocIf(pdocTarget, kmrkLinks, false);
    int i = ImarkFindByName(pmrkl, end.partner.c_str());
    if (i < 0)
        return -1;
    const MarkEntry* pe = pmrkl->At(i);
    // The link list holds source ends as well, so a mark found by name counts as a destination
    // only when its type says so.
    return pe->type == tmrkLinkTarget ? pe->ln : -1;
}

}  // namespace

Doc* SetSourceLinkDoc(Doc* pdoc)
{
    Doc* pdocOld = pdocLink;
    pdocLink = pdoc;
    return pdocOld;
}

void SetSourceLinkLabel(const char* sz)
{
    // The way through a counted string cuts the label to what szLabel holds, and the local copy
    // lets a caller pass szLabel itself. Null acts as "".
    unsigned char st[256];
    StCutFromSz(sz ? sz : "", st);
    SzFromSt(st, szLabel);
}

Doc* GetSourceLinkDoc() { return pdocLink; }
const char* SzSourceLinkLabel() { return szLabel; }

void ForgetSourceLinkDoc(Doc* pdoc)
{
    // The label stays as it was; only the document is dropped, so GetSourceLinkDoc gives null and
    // GoToLinkCmd returns 2 until a new list is chosen.
    if (pdoc && pdoc == pdocLink)
        pdocLink = nullptr;
}

void ReportNoLinks()
{
    StatusMsg("No links.");
    BeepTimes(1);
}

void SetShowBothLinkEnds(bool f) { fShowBothEnds = f; }

int GoToLinkCmd(int icmd)
{
    // First the list is chosen: the current document when the caret is on a source end or the
    // document holds search results, else the remembered one. Then the start index is worked out,
    // and the loop walks on from there until a destination still exists.
    Sw* psw = PswCurrent();
    bool fOnLink = false;
    if (psw && psw->pdoc) {
        std::vector<LinkEnd> ends = RgLinkEnds(psw->pdoc);
        int i = ILinkAtLine(ends, LnCaret(psw));
        if (i >= 0) {
            SetSourceLinkDoc(psw->pdoc);
            SetSourceLinkLabel(ends[i].name.c_str());
            fOnLink = true;
        } else if (psw->pdoc->flags & fDocSearchResults) {
            // Search results count as the list even with the caret off a link, on a heading for
            // instance. The label is left unchanged here, so fresh results whose ends do not carry
            // it start at index 0.
            SetSourceLinkDoc(psw->pdoc);
            fOnLink = true;
        }
    }
    Doc* pdocList = GetSourceLinkDoc();
    if (!pdocList)
        return 2;
    std::vector<LinkEnd> ends = RgLinkEnds(pdocList);
    if (ends.empty())
        return 2;
    int iStart = 0;
    if (icmd != cmdGoToFirstLink) {
        int iCur = 0;
        for (size_t i = 0; i < ends.size(); ++i)
            if (ends[i].name == szLabel)
                iCur = static_cast<int>(i);
        // On a link, the link itself is followed first; away from it, the walk moves by one. With
        // the label at index 2, a call from the target window starts at 3 for next and at 1 for
        // previous, while a call with the caret on that end in the list starts at 2 for both.
        if (icmd == cmdGoToPrevLink)
            iStart = std::max(0, iCur - (fOnLink ? 0 : 1));
        else
            iStart = iCur + (fOnLink ? 0 : 1);
    }
    for (int i = iStart;; ++i) {
        if (i >= static_cast<int>(ends.size())) {
            ReportNoLinks();
            return 2;
        }
        const LinkEnd& end = ends[i];
        // The label moves on before the file is opened. If the opening fails, the next call from
        // outside the list counts from this link and goes past it instead of trying it again.
        SetSourceLinkLabel(end.name.c_str());
        char szPath[256];
        snprintf(szPath, sizeof szPath, "%s", end.file.c_str());
        Doc* pdocTarget = nullptr;
        if (OpenFileByName(szPath, false, false, &pdocTarget, -1) != 0 || !pdocTarget)
            return 2;
        // The list may have been closed by the opening (deferred closes, a reload).
        if (GetSourceLinkDoc() != pdocList)
            return 2;
        int32_t lnDest = LnDestination(pdocTarget, end);
        // The destination mark is gone from the target, so the walk goes on to the following end;
        // running out of ends is reported above.
        if (lnDest < 0)
            continue;
        // The place being left is recorded before any window changes, and the place reached is
        // recorded at the end.
        HistoryPushCurPos();
        Sw* pswList = SwFindByDoc(pdocList);
        bool fMaximized = PswCurrent() && FSwZoomed(PswCurrent());
        // With the option on, the first link shows both ends even from a maximized window; the
        // next and previous links do so only when the current window is not maximized.
        if (fShowBothEnds && (icmd == cmdGoToFirstLink || !fMaximized)) {
            Sw* pswShown = SwShowDoc(pdocList, end.ln);
            if (pswShown)
                SwSelectLines(pswShown, end.ln, end.ln);
            HistoryPushCurPos();
            Sw* pswTarget = SwShowDoc(pdocTarget, lnDest);
            // Tiling needs two different windows; when one window has shown both documents in turn
            // there is nothing to put side by side.
            if (pswShown && pswTarget && pswTarget != pswShown)
                TileWindowsKeeping(pswShown);
            pswList = pswShown;
        } else {
            if (pswList)
                SwSelectLines(pswList, end.ln, end.ln);
            SwShowDoc(pdocTarget, lnDest);
        }
        // The list's window was obtained before the target was shown, so it is looked up among the
        // listed windows before it is used again.
        if (pswList && FSwListed(pswList))
            SwEnsureLineVisible(pswList, end.ln);
        // The destination line is selected only if the current window really shows the target;
        // otherwise the selection would land in another document.
        if (Sw* pswCur = PswCurrent(); pswCur && pswCur->pdoc == pdocTarget) {
            SwSelectLines(pswCur, lnDest, lnDest);
            SwEnsureLineVisible(pswCur, lnDest);
        }
        HistoryPushCurPos();
        return 0;
    }
}

// ---- Selection History ----

namespace {

// The symbol holding the place: its name and type; false outside any symbol.
bool FSymbolAt(Doc* pdoc, int32_t ln, int32_t ich, std::string* pname, int* ptt)
{
    // The enclosing symbol is looked up first through the nested lists, then directly in the
    // document's own list. The index is checked against the list's count before the entry is read.
    Tgl* ptgl = nullptr;
    int i = TglFindEnclosing(pdoc, ln, ich, &ttmAll, &ptgl);
    if (i < 0 || !ptgl) {
        // A symbol without a list of its own holds the place in the document's list.
        ptgl = FTglChild(pdoc->tgl) ? pdoc->tgl : nullptr;
        i = ptgl ? TglSmallestAt(ptgl, ln, ich) : -1;
    }
    if (i < 0 || !ptgl || i >= CTgle(ptgl))
        return false;
    const Tgle* pe = PtgleAt(ptgl, i);
    // The length is given explicitly because the name's own count, not a terminator, marks its
    // end. A name of the form "A", byte 2, "B" comes out as "B".
    std::string name(pe->rgchName, pe->cchName);
    // Levels are separated by byte 2: the display name is the last level.
    size_t pos = name.rfind('\2');
    *pname = pos == std::string::npos ? name : name.substr(pos + 1);
    *ptt = pe->tt;
    return true;
}

// The list's key is the public selHistoryListKey, so code outside can address the list. The
// label's 20 is an item key and has nothing to do with the message number 20 in SelHistoryProc.
enum { shkLabel = 20, shkList = selHistoryListKey };
const DlgItem rgitSelHistory[] = {
    {0, 2, 1, 40, "Position:", ditLabel, 0, shkLabel, 0, 0},
    {1, 2, 14, 60, nullptr, ditList, difCentre, shkList, 0, 0},
    {1, 64, 1, 12, "Go To", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {3, 64, 1, 12, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {5, 64, 1, 12, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// iSel goes both ways: the row selected when the dialog opens, and the chosen row after OK.
struct SelHistoryState {
    std::vector<SelHistoryRow> rows;
    int iSel = 0;
};
// SelHistoryProc has no parameter for its caller's state, so it finds the state here.
// SelectionHistoryCmd sets it around DlgRun.
SelHistoryState* pshRunning;

int32_t SelHistoryProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    SelHistoryState* ps = pshRunning;
    if (!ps)
        return 0;
    HWND hList = HwndDlgItem(prs, shkList);
    switch (msg) {
    case dlgmInit:
        LbReload(hList);
        if (!ps->rows.empty())
            LbSelectRow(hList, ps->iSel);
        return 0;
    case dlgmRowCount:
        return key == shkList ? static_cast<int32_t>(ps->rows.size()) : 0;
    case dlgmRowText:
    case 20: {
        // p1 is the caller's buffer for a counted string and p2 the row. The buffer is emptied
        // first, so a row out of range or another item's key gives an empty text.
        auto st = reinterpret_cast<unsigned char*>(p1);
        st[0] = 0;
        if (key == shkList && p2 >= 0 && p2 < static_cast<intptr_t>(ps->rows.size()))
            StCutFromSz(ps->rows[p2].text.c_str(), st);
        return 0;
    }
    case dlgmCommand:
        if (key == dlgKeyOk) {
            // The choice is stored while the list can still be asked; SelectionHistoryCmd reads
            // iSel after DlgRun has returned. The first selected row counts, or the current row
            // when the selection is empty.
            Plex* ppl = HplexLbSelection(hList);
            ps->iSel = ppl && ppl->count > 0 ? *static_cast<int32_t*>(PInPl(ppl, 0)) : LbCurSel(hList);
            FreeHpl(ppl);
        } else if (key == dlgKeyHelp) {
            DlgMarkHelpShown(prs);
        }
        return 0;
    }
    return 0;
}

bool FDocListed(const Doc* pdoc)
{
    // Only pointers are compared and pdoc itself is not read, so this may be asked about a
    // document that has already been freed.
    for (Doc* p = pdocFirst; p; p = p->next)
        if (p == pdoc)
            return true;
    return false;
}

int SelectionHistoryCmd()
{
    SelHistoryState st;
    if (!FSelectionHistoryRows(&st.rows))
        return 1;
    if (Sw* psw = PswCurrent()) {
        // The row of the caret's document and line is preselected; of several the last, and so the
        // latest, wins. Without a match row 0 stays selected.
        for (size_t i = 0; i < st.rows.size(); ++i)
            if (st.rows[i].pdoc == psw->pdoc && st.rows[i].ln == psw->sel.lnFirst)
                st.iSel = static_cast<int>(i);
    }
    SelHistoryState* psOuter = pshRunning;
    pshRunning = &st;
    DlgTable dt = {0, 0, 16, 78, "Selection History", SelHistoryProc, dlgfRowFirst, 0, rgitSelHistory};
    int key = DlgRun(&dt, 0, nullptr);
    pshRunning = psOuter;
    if (key == dlgKeyOk && st.iSel >= 0 && st.iSel < static_cast<int>(st.rows.size())) {
        const SelHistoryRow& row = st.rows[st.iSel];
        // The row holds a bare document pointer and the document may have been closed while the
        // dialog ran, so it is looked up again before use.
        if (FDocListed(row.pdoc))
            SwShowDocSetCaret(row.pdoc, row.ln, row.ich);
    }
    return 0;
}

}  // namespace

bool FSelectionHistoryRows(std::vector<SelHistoryRow>* prows)
{
    prows->clear();
    HistoryRing* pring = PhistoryRing();
    if (!pring)
        return false;
    std::string symbolPrev;
    Doc* pdocPrev = nullptr;
    // A full ring has wrapped: its oldest entry follows the current one.
    int iStart = pring->count == cHistoryMax && pring->iCur >= 0 ? (pring->iCur + 1) % pring->count : 0;
    for (int k = 0; k < pring->count; ++k) {
        // If the ring held 4 entries, all used, with iCur 1, the start would be 2 and the order 2,
        // 3, 0, 1: oldest first.
        const HistoryEntry* pe = pring->At((iStart + k) % pring->count);
        if (!FDocListed(pe->doc))
            continue;
        MarkList* pmrkl = PmrklOfDocIf(pe->doc, kmrkHistory, false);
        // The entry is found by its mark's id, so the line shown is where the mark stands now. An
        // entry whose mark has gone gives no row.
        int iMark = ImarkFindById(pmrkl, pe->id);
        if (iMark < 0)
            continue;
        int32_t ln = pmrkl->At(iMark)->ln, ich = pmrkl->At(iMark)->ich;
        std::string symbol;
        int tt = -1;
        bool fInSymbol = FSymbolAt(pe->doc, ln, ich, &symbol, &tt);
        // A run of places in one symbol is one row.
        if (fInSymbol && !prows->empty() && pe->doc == pdocPrev && symbol == symbolPrev)
            continue;
        char szTitle[256];
        GetDocTitle(pe->doc, szTitle);
        std::string where = fInSymbol ? symbol + " in " + szTitle : std::string(szTitle);
        char szRow[600];
        snprintf(szRow, sizeof szRow, "%s  Line %d", where.c_str(), ln + 1);
        prows->push_back({szRow, pe->doc, ln, ich, tt});
        // Outside a symbol the name is emptied, so the next place in a symbol starts a row of its
        // own: places in A, A, outside and A give three rows. A merged run keeps the place of its
        // first entry.
        symbolPrev = fInSymbol ? symbol : std::string();
        pdocPrev = pe->doc;
    }
    return true;
}

int LinkCmd(int icmd)
{
    switch (icmd) {
    case cmdJumpToLink:
        return JumpToLinkCmd();
    case cmdSelectionHistory:
        return SelectionHistoryCmd();
    case cmdGoToNextLink:
    case cmdGoToFirstLink:
    case cmdGoToPrevLink:
        return GoToLinkCmd(icmd);
    }
    return CmdNotAvailable(icmd);
}
