// swmdi.cpp: the source windows as a set: the current window and the most-recently-used list,
// showing documents, captions and numbers, and the states and layouts kept in workspaces.
#include "display/swmdi.h"
#include "commands/cmdedit.h"
#include "display/outline.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "display/swedit.h"
#include "desk/winpal.h"
#include "desk/wintabpal.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/mdi.h"
#include "toolbox/shellsvc.h"
#include <windows.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Tracks which source windows are open, which one is current and in what order they were used, and
// builds the showing of documents, captions and workspace storage on that. Two lists run through
// the same window records: all windows, newest first, from PswFirst, and the most recently used
// ones from pswMru. A new current window goes through SetCurSw, which reorders the second list,
// sets pdocCurrent and only then notifies. Restoring layouts goes in stages: the records are read
// and window records made, then their links are resolved, and last the real windows are created.
Sw* pswCur;         // the current window, null for none
Sw* pswMru;         // most-recently-used list through pswNextMru
int cActivationHolds;
int cScrollHolds;
int fForegroundSeam = -1;

}  // namespace



namespace {

// A window can be in the all-windows list and not in this one: it was never made current, or
// SwLeaveMru took it out. FWriteWindowLayouts puts those first.
bool FInMru(Sw* psw)
{
    for (Sw* p = pswMru; p; p = p->pswNextMru)
        if (p == psw)
            return true;
    return false;
}

bool FInAll(Sw* psw)
{
    for (Sw* p = PswFirst(); p; p = p->pswNext)
        if (p == psw)
            return true;
    return false;
}

void UnlinkMru(Sw* psw)
{
    // Walking the address of each link lets the head and an inner link be patched by the same
    // assignment, with no special case for the first window.
    for (Sw** pp = &pswMru; *pp; pp = &(*pp)->pswNextMru)
        if (*pp == psw) {
            *pp = psw->pswNextMru;
            break;
        }
    // Cleared even when the window was not in the list, so the record keeps no stale link.
    psw->pswNextMru = nullptr;
}

bool FEditorForeground()
{
    if (fForegroundSeam != -1)
        return fForegroundSeam != 0;
    HWND hwnd = ::GetForegroundWindow();
    DWORD pid = 0;
    if (hwnd)
        ::GetWindowThreadProcessId(hwnd, &pid);
    // With no foreground window at all the answer is false, and SwShowDoc then leaves activation
    // alone.
    return hwnd && pid == ::GetCurrentProcessId();
}

// The first MDI window on the document in most-recently-used order, then any other.
Sw* PswShowingDoc(Doc* pdoc)
{
    for (Sw* psw = pswMru; psw; psw = psw->pswNextMru)
        if (psw->pdoc == pdoc && (psw->grf & fSwMdi))
            return psw;
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        if (psw->pdoc == pdoc && (psw->grf & fSwMdi))
            return psw;
    return nullptr;
}

}  // namespace

bool fSwScrollLinked;

// ---- Lists and queries ----

Sw* PswFirst() { return PswAllHead(); }
Sw* PswCurrent() { return pswCur; }

// Unlike PswShowingDoc this also accepts windows without fSwMdi. The second pass is for windows
// missing from the most-recently-used list.
Sw* SwFindByDoc(Doc* pdoc)
{
    for (Sw* psw = pswMru; psw; psw = psw->pswNextMru)
        if (psw->pdoc == pdoc)
            return psw;
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        if (psw->pdoc == pdoc)
            return psw;
    return nullptr;
}

bool FDocHasWindow(Doc* pdoc)
{
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        if (psw->pdoc == pdoc)
            return true;
    return false;
}

int CSwOnDoc(Doc* pdoc)
{
    int c = 0;
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        c += psw->pdoc == pdoc && (psw->grf & fSwMdi);
    return c;
}

Sw* SwFindByCaption(const char* sz)
{
    char szCaption[300];
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext) {
        if (!(psw->grf & fSwMdi))
            continue;
        SwGetCaption(psw, szCaption);
        if (strcmp(szCaption, sz) == 0)
            return psw;
    }
    return nullptr;
}

Sw* SwFirstOtherMdi(Sw* psw)
{
    for (Sw* p = PswFirst(); p; p = p->pswNext)
        if (p != psw && (p->grf & fSwMdi))
            return p;
    return nullptr;
}

// Searches from the window after psw to the end of the list, then from the head up to psw, so
// stepping wraps round: with MDI windows A, B, C it goes from C to A. When there is no other MDI
// window psw itself comes back, so a null psw can give null.
Sw* SwNextMdi(Sw* psw)
{
    for (Sw* p = psw ? psw->pswNext : nullptr; p; p = p->pswNext)
        if (p->grf & fSwMdi)
            return p;
    for (Sw* p = PswFirst(); p && p != psw; p = p->pswNext)
        if (p->grf & fSwMdi)
            return p;
    return psw;
}

// There is no wrap here, unlike SwNextMdi: the end of the list gives null.
Sw* SwNextMdiMru(Sw* psw)
{
    for (Sw* p = psw ? psw->pswNextMru : nullptr; p; p = p->pswNextMru)
        if (p->grf & fSwMdi)
            return p;
    return nullptr;
}

bool FSwUnobscured(Sw* psw)
{
    if (!(psw->grf & fSwMdi))
        return true;
    if (psw->hwnd && ::IsIconic(psw->hwnd))
        return false;
    // A maximised current window covers the other MDI windows, so those count as obscured while
    // the current one does not.
    return !(pswCur && pswCur != psw && FSwZoomed(pswCur));
}

void SwClearVisited()
{
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        if (psw->grf & fSwMdi)
            psw->grf &= ~fSwVisited;
}

void SwSetPartner(Sw* psw, Sw* pswOther) { psw->pswLink = pswOther; }

void SwForgetPartner(Sw* psw)
{
    // Windows linked to psw inherit its own link, so a chain A to B to C becomes A to C when B
    // goes. If A and B link to each other, A gets null, because it would otherwise be linked to
    // itself.
    for (Sw* p = PswFirst(); p; p = p->pswNext)
        if ((p->grf & fSwMdi) && p->pswLink == psw)
            p->pswLink = psw->pswLink != p ? psw->pswLink : nullptr;
}

void DestroyDocWindows(Doc* pdoc)
{
    // Each destruction changes the list: start over after every one.
    for (Sw* psw = PswFirst(); psw;) {
        // Records without a window handle stay. Starting over comes to an end only if SwDestroy
        // makes the window fail this test, by taking it off the list or clearing what is tested.
        if (psw->pdoc == pdoc && (psw->grf & fSwMdi) && psw->hwnd) {
            SwDestroy(psw);
            psw = PswFirst();
            continue;
        }
        psw = psw->pswNext;
    }
}

// Holds are counted, so they nest and each needs its own release. While one is open, SwShowDoc
// makes an existing window current without activating it.
void HoldActivation() { ++cActivationHolds; }
// A release without a hold is ignored; a negative count would cancel the next real hold.
void ReleaseActivation() { if (cActivationHolds > 0) --cActivationHolds; }
void HoldScroll() { ++cScrollHolds; }
void ReleaseScroll() { if (cScrollHolds > 0) --cScrollHolds; }
bool FScrollHeld() { return cScrollHolds > 0; }

void SwAddWindow(Sw* psw)
{
    // Linking a listed window a second time would turn the list into a loop, so such a window only
    // becomes current.
    if (!FInAll(psw)) {
        psw->pswNext = PswAllHead();
        PswAllHead() = psw;
        NoteSwListChange();
        NotifyWindowList(WindowEvent::Created, psw);
    }
    SetCurSw(psw);
}

void SwRemoveWindow(Sw* psw)
{
    for (Sw** pp = &PswAllHead(); *pp; pp = &(*pp)->pswNext)
        if (*pp == psw) {
            *pp = psw->pswNext;
            NoteSwListChange();
            NotifyWindowList(WindowEvent::Destroyed, psw);
            break;
        }
    psw->pswNext = nullptr;
    // Must come before SetCurSw(pswMru) below, or the window being removed could be picked as the
    // current one again.
    UnlinkMru(psw);
    if (pswCur == psw) {
        pswCur = nullptr;
        SetCurSw(pswMru);
        // With no window left to take over, SetCurSw(nullptr) finds pswCur already null and
        // returns at once, so the current document has to be cleared here.
        if (!pswCur)
            pdocCurrent = nullptr;
    }
}

void SwMoveToFront(Sw* psw)
{
    // Unlinking first keeps a window that is already in the list from being linked twice.
    UnlinkMru(psw);
    psw->pswNextMru = pswMru;
    pswMru = psw;
}

void SwLeaveMru(Sw* psw) { UnlinkMru(psw); }
bool FSwListed(Sw* psw) { return psw && FInAll(psw); }

// ---- Current window and showing documents ----

void SwActivate(Sw* psw)
{
    if (psw && psw->hwnd && (psw->grf & fSwMdi))
        MdiActivate(psw->hwnd);
}

void SetCurSw(Sw* psw)
{
    // Being current is not enough to stop here: a current window that is no longer at the head of
    // the list goes on, so that it is moved back to the front.
    if (psw == pswCur && (!psw || pswMru == psw))
        return;
    if (!psw) {
        EndDragLineSequence();
        pswCur = nullptr;
        pdocCurrent = nullptr;
        NoteSwListChange();
        NotifyWindowList(WindowEvent::Current, nullptr);
        return;
    }
    EndDragLineSequenceUnlessOn(psw->pdoc);
    SwMoveToFront(psw);
    pswCur = psw;
    pdocCurrent = psw->pdoc;
    if (psw->pdoc)
        psw->pdoc->tickLastUse = ::GetTickCount();
    // The list, the current window and the current document are all set by now, so whoever is
    // notified reads the new state.
    NoteSwListChange();
    NotifyWindowList(WindowEvent::Current, psw);
}

void SetSwForegroundForTest(int f) { fForegroundSeam = f; }

Sw* SwShowDoc(Doc* pdoc, int32_t ln)
{
    if (!pdoc)
        return nullptr;
    Sw* psw = PswShowingDoc(pdoc);
    if (pdoc->flags & fDocHidden) {
        DocSetHidden(pdoc, false);
        // Only the clipboard and scratch documents keep fDocNoSave when they come out of hiding.
        if (pdoc != pdocClipboard && !(pdoc->flags & fDocScratch))
            pdoc->flags &= ~fDocNoSave;
    }
    // -1 has to survive the clamp, since it means no scrolling below; another line, even one past
    // the end, lands inside the text.
    int32_t lnShow = ln == -1 ? -1 : std::clamp(ln, 0, LnLastOfDoc(pdoc));
    if (psw) {
        // In the background or under an activation hold the window becomes current in the lists
        // only: it is neither restored from minimised nor activated.
        if (!FEditorForeground() || cActivationHolds > 0) {
            SetCurSw(psw);
        } else {
            if (psw->hwnd && ::IsIconic(psw->hwnd))
                MdiRestore(psw->hwnd);
            SwActivate(psw);
            // Needed as well, because SwActivate does nothing for a record without a window. If
            // activation already made the window current, this returns at once.
            SetCurSw(psw);
        }
        if (lnShow != -1) {
            SwRevealLine(psw, lnShow);
            SwScrollToLine(psw, lnShow, false);
            SwInvalidate(psw);
        }
    } else {
        psw = SwCreatePlain(pdoc, lnShow);
        if (!psw)
            return nullptr;
        // Reached only when a window was just made, so showing an open document again does not
        // repeat the warning.
        if (pdoc->flags2 & fDoc2LongLines) {
            char szPath[256];
            GetDocPath(pdoc, szPath);
            AlertWarning("%s contains lines longer than the maximum.\nOne or more lines were truncated.", szPath);
        }
    }
    // Paints now, without waiting for the paint message to come through the queue.
    if (psw->hwnd)
        ::UpdateWindow(psw->hwnd);
    WinTabs::SyncIfStale();
    return psw;
}

Sw* SwShowDocAtPos(Doc* pdoc, int32_t ln, int32_t ich)
{
    Sw* psw = SwShowDoc(pdoc, ln);
    if (psw && ln != -1 && PswCurrent())
        CurSwSetCaret(std::clamp(ln, 0, LnLastOfDoc(pdoc)), ich);
    return psw;
}

// A document with a window record but no window (a caller's own record) is shown by making
// that record current. The line may come from a stale source: the caret stays inside the text.
bool SwShowDocSetCaret(Doc* pdoc, int32_t ln, int ich)
{
    if (!pdoc)
        return false;
    ln = std::clamp(ln, 0, LnLastOfDoc(pdoc));
    Sw* psw = SwFindByDoc(pdoc);
    if (psw && !psw->hwnd)
        SetCurSw(psw);
    else if (!(psw = SwShowDoc(pdoc, ln)))
        return false;
    SetCurSw(psw);
    // Through the window, so that the caret, the wanted column and the painted selection follow.
    if (psw->hwnd) {
        SwSetSel(psw, ln, ich, ln, ich);
        SwEnsurePosVisible(psw, ln, ich);
    } else {
        SelSetPos(&psw->sel, ln, ich, ln, ich);
    }
    psw->sel.doc = pdoc;
    return true;
}

void SwHideAll()
{
    if (!hwndMdiClient)
        return;
    MdiHideClient();
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        if ((psw->grf & fSwMdi) && psw->hwnd)
            ::ShowWindow(psw->hwnd, SW_HIDE);
    MdiShowClient();
}

void SwShowAll()
{
    if (!hwndMdiClient)
        return;
    // SW_SHOWNA shows a window without activating it, so the active window does not change on the
    // way; the focus goes to the current window at the end.
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        if ((psw->grf & fSwMdi) && psw->hwnd)
            ::ShowWindow(psw->hwnd, SW_SHOWNA);
    if (pswCur && pswCur->hwnd)
        ::SetFocus(pswCur->hwnd);
}

// ---- Repainting and captions ----

void SwRefreshAll(bool /*fPanes*/)
{
    if (hwndMainFrame)
        ::InvalidateRect(hwndMainFrame, nullptr, FALSE);
    SwResetMarginsAll();
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext) {
        // Minimised MDI windows and those behind a maximised current one are passed over, which
        // saves painting what cannot be seen.
        if ((psw->grf & fSwMdi) && !FSwUnobscured(psw))
            continue;
        SwInvalidate(psw);
        if (psw->hwnd) {
            ::InvalidateRect(psw->hwnd, nullptr, FALSE);
            ::UpdateWindow(psw->hwnd);
        }
    }
}

void SwRefreshAllAndPanes() { SwRefreshAll(true); }

void SwRefreshDoc(Doc* pdoc)
{
    SwResetMarginsAll();
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext) {
        if (psw->pdoc != pdoc || ((psw->grf & fSwMdi) && !FSwUnobscured(psw)))
            continue;
        SwInvalidate(psw);
        if (psw->hwnd) {
            ::InvalidateRect(psw->hwnd, nullptr, FALSE);
            ::UpdateWindow(psw->hwnd);
        }
    }
}

namespace {
void RetitleSw(Sw* psw)
{
    if (!psw->hwnd)
        return;
    char szCaption[300];
    SwGetCaption(psw, szCaption);
    SetWindowTitle(psw->hwnd, szCaption);
    NoteSwListChange();
    NotifyWindowList(WindowEvent::Caption, psw);
}
}  // namespace

void SwUpdateCaptions(Doc* pdoc)
{
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        if (psw->pdoc == pdoc && (psw->grf & fSwMdi))
            RetitleSw(psw);
}

void SwUpdateChangedCaptions()
{
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext) {
        Doc* pdoc = psw->pdoc;
        if (!pdoc)
            continue;
        // The state last shown in the captions is kept as two more bits in the document's flags.
        // After a first edit fDocDirty is set and fDocShownDirty is not, so the two differ and the
        // captions are redone.
        uint32_t grfNow = (pdoc->flags & fDocDirty ? fDocShownDirty : 0) | (pdoc->flags & fDocReadOnly ? fDocShownReadOnly : 0);
        if ((pdoc->flags & (fDocShownDirty | fDocShownReadOnly)) == grfNow)
            continue;
        // Storing the shown state makes further windows on the same document compare equal, so its
        // captions are redone once per change, not once per window.
        pdoc->flags = (pdoc->flags & ~(fDocShownDirty | fDocShownReadOnly)) | grfNow;
        SwUpdateCaptions(pdoc);
    }
}

void SwRepaintFrame()
{
    if (hwndMainFrame)
        ::RedrawWindow(hwndMainFrame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    NoteSwListChange();
}

void SwUpdateAllCaptions()
{
    // The numbers come first because captions show them. False is passed because the loop below
    // retitles the MDI windows anyway.
    SwRenumber(false);
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        if (psw->grf & fSwMdi)
            RetitleSw(psw);
}

// A window's number counts the newer MDI windows on its document, so the newest shows the
// plain name and the oldest the highest number.
void SwRenumber(bool fRetitle)
{
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext) {
        if (!(psw->grf & fSwMdi))
            continue;
        int32_t n = 0;
        // New windows join at the head, so those before psw are the newer ones. For A, B, C opened
        // in that order on one document the list is C, B, A and the numbers are 0, 1, 2; when B
        // closes, A drops to 1.
        for (Sw* p = PswFirst(); p != psw; p = p->pswNext)
            n += p->pdoc == psw->pdoc && (p->grf & fSwMdi);
        if (n != psw->iWindow) {
            psw->iWindow = n;
            if (fRetitle)
                RetitleSw(psw);
        }
    }
}

// ---- Workspace ----

namespace {

// 0 stands for not found, so a real document number must not be 0; FWriteWindowLayouts leaves out
// windows whose document gives 0.
uint32_t IdOfDoc(const Doc* pdoc, const SwDocPair* rgpair, int cpair)
{
    for (int i = 0; i < cpair; ++i)
        if (rgpair[i].pdoc == pdoc)
            return rgpair[i].id;
    return 0;
}

Doc* PdocOfId(uint32_t id, const SwDocPair* rgpair, int cpair)
{
    for (int i = 0; id && i < cpair; ++i)
        if (rgpair[i].id == id)
            return rgpair[i].pdoc;
    return nullptr;
}

void PutSel(int32_t rgw[10], const Sel& sel, uint32_t idDoc, uint32_t idSw)
{
    // The order is the file's: both lines, then both indexes. SelFromWords reads the words back by
    // position, so the two must change together.
    int32_t rgwSel[10] = {sel.lnFirst, sel.lnLast, sel.ichFirst, sel.ichLim, sel.fExtended ? 1 : 0,
                          static_cast<int32_t>(idDoc), static_cast<int32_t>(sel.flags), static_cast<int32_t>(idSw),
                          sel.xLeft, sel.xRight};
    memcpy(rgw, rgwSel, sizeof rgwSel);
}

// A stored selection as the window's, with the lines and indexes a damaged file may hold put
// back inside the document.
void SelFromWords(Sel* psel, Doc* pdoc, const int32_t rgw[10], bool fKeepColumn)
{
    auto pos = [](int32_t n) { return std::clamp(n, 0, lnWholeDoc); };
    psel->doc = pdoc;
    // SelSetPos wants line and index in pairs, hence words 0, 2, 1, 3. The limits here only catch
    // wild values; SelClampToDoc below fits the result to the document's real length.
    SelSetPos(psel, pos(rgw[0]), std::clamp(rgw[2], 0, ichCarEol), pos(rgw[1]), std::clamp(rgw[3], 0, ichCarEol));
    // Without fKeepColumn a column selection comes back as an ordinary one, since its flag is
    // masked out.
    psel->flags = static_cast<uint32_t>(rgw[6]) & (fKeepColumn ? ~0u : ~fSelRect);
    psel->xLeft = rgw[8];
    psel->xRight = rgw[9];
    SelClampToDoc(psel);
}

}  // namespace

bool FWriteDocWindowState(Doc* pdoc, int fn)
{
    // 48 bytes make 12 words: top line, horizontal scroll and ten for the selection. A document
    // without a window writes -1 and zeros, so the state has the same size either way.
    int32_t rgw[cbSwDocState / 4] = {};
    rgw[0] = -1;
    if (Sw* psw = SwFindByDoc(pdoc)) {
        rgw[0] = psw->lnTop;
        rgw[1] = psw->xScroll;
        PutSel(rgw + 2, psw->sel, 0, 0);
    }
    return FWriteFn(fn, rgw, sizeof rgw);
}

// A window's rows are the display's: until painting made them, only the top line counts as
// shown.
bool FReadDocWindowState(Doc* pdoc, int fn)
{
    int32_t rgw[cbSwDocState / 4];
    // Read before the test for -1, so the file position moves past the 48 bytes even when there is
    // nothing to restore.
    if (!FReadFn(fn, rgw, sizeof rgw))
        return false;
    if (rgw[0] == -1)
        return true;
    Sw* pswFirstOfDoc = SwFindByDoc(pdoc);
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext) {
        if (psw->pdoc != pdoc)
            continue;
        if (psw != pswFirstOfDoc) {
            psw->grf |= fSwStateRestored;
            continue;
        }
        Sel& sel = psw->sel;
        SelFromWords(&sel, pdoc, rgw + 2, true);
        // Only a column selection is tied to a window, and that is the one being restored; the
        // window number in the file is not used.
        sel.sw = (sel.flags & fSelRect) ? psw : nullptr;
        bool fShown = psw->crow > 0 ? FSwLineShown(psw, sel.lnFirst) : sel.lnFirst == psw->lnTop;
        if (!fShown) {
            psw->lnTop = std::clamp(rgw[0], 0, LnLastOfDoc(pdoc));
            psw->xScroll = std::max(0, rgw[1]);
        }
        psw->grf |= fSwSelDrawn | fSwInvalidAll;
    }
    return true;
}

void SwValidateRestoredState(Doc* pdoc)
{
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext) {
        if (psw->pdoc != pdoc || !(psw->grf & fSwStateRestored))
            continue;
        psw->grf &= ~fSwStateRestored;
        // A top line past the end goes back to the start, not to the last line: 500 in a document
        // of 300 lines becomes 0.
        if (psw->lnTop >= pdoc->cln) {
            psw->lnTop = 0;
            psw->xScroll = 0;
        }
        if (psw->sel.doc == pdoc)
            SelClampToDoc(&psw->sel);
    }
}

bool FWriteWindowLayouts(int fn, const SwDocPair* rgpair, int cpair)
{
    // Least recently used first: windows never current, then the list from its tail.
    std::vector<Sw*> order;
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        if ((psw->grf & fSwMdi) && !FInMru(psw))
            order.push_back(psw);
    std::vector<Sw*> mru;
    for (Sw* psw = pswMru; psw; psw = psw->pswNextMru)
        if (psw->grf & fSwMdi)
            mru.push_back(psw);
    // With C, B in the most-recently-used list and A not in it, the order is A, B, C, and the
    // records are numbered 1, 2, 3.
    order.insert(order.end(), mru.rbegin(), mru.rend());
    // Dropped before numbering, so that window numbers run without gaps and a link to a dropped
    // window is written as 0.
    std::erase_if(order, [&](Sw* psw) { return !IdOfDoc(psw->pdoc, rgpair, cpair); });
    auto numberOf = [&](const Sw* psw) -> uint32_t {
        for (size_t k = 0; psw && k < order.size(); ++k)
            if (order[k] == psw)
                return static_cast<uint32_t>(k + 1);
        return 0;
    };
    SwLayoutRec rec;
    for (size_t k = 0; k < order.size(); ++k) {
        Sw* psw = order[k];
        SwNoteNormalRect(psw);
        // The record is reused, so without clearing it a window without a symbol pane would write
        // the previous window's pane settings.
        memset(&rec, 0, sizeof rec);
        rec.idSw = static_cast<uint32_t>(k + 1);
        rec.idDoc = IdOfDoc(psw->pdoc, rgpair, cpair);
        rec.idPartner = numberOf(psw->pswPartner);
        rec.idLink = numberOf(psw->pswLink);
        rec.rcNormal = psw->rcNormal;
        // The pane has no stored width of its own here: what is left of the text after margin and
        // line numbers is taken. xText 260, line numbers 40 and margin 20 give 200.
        rec.dxSymPane = psw->xText - psw->dxLineNums - psw->dxMargin;
        rec.crOwnBack = psw->crOwnBack;
        rec.xText = psw->xText;
        rec.dxMargin = psw->dxMargin;
        PutSel(rec.rgwSel, psw->sel, IdOfDoc(psw->sel.doc, rgpair, cpair),
               (psw->sel.flags & fSelRect) ? numberOf(psw->sel.sw) : 0);
        rec.lnTop = psw->lnTop;
        rec.xScroll = psw->xScroll;
        uint32_t grf = 0;
        if (psw->hwnd && ::IsZoomed(psw->hwnd))
            grf |= fLayMaximized;
        else if (psw->hwnd && ::IsIconic(psw->hwnd))
            grf |= fLayMinimized;
        if (psw->psympane)
            grf |= fLaySymPane;
        if (psw->hwndHBar)
            grf |= fLayHBar;
        if (psw->grf & fSwSymbolWindow)
            grf |= fLaySymbolWindow;
        if (FSwHasVertBar(psw))
            grf |= fLayVertBar;
        if (psw->fOwnBack)
            grf |= fLayOwnBack;
        if (psw->grf & fSwOutlineMarks)
            grf |= fLayOutlineMarks;
        if (psw->povpane)
            grf |= fLayOverviewPane;
        rec.grf = grf;
        if (psw->psympane) {
            SymPaneSettings set;
            SwGetSymPaneSettings(psw, &set);
            rec.symPaneState = set.grfSort;
            memcpy(rec.rgbSymPane, set.rgwTypes, sizeof rec.rgbSymPane);
        }
        // The field has 16 bits; clamping keeps a larger width from wrapping round to a small one.
        rec.dxOvPane = static_cast<uint16_t>(std::clamp(psw->dxOvPane, 0, 0xffff));
        if (!FWriteFn(fn, &rec, sizeof rec))
            return false;
    }
    // A whole record of zeros ends the list: the reader stops at window number 0, which no real
    // record has.
    memset(&rec, 0, sizeof rec);
    return FWriteFn(fn, &rec, sizeof rec);
}

// The records are read once; the windows are made from the copies kept in that pass. A file cut
// short ends the read with 0, after the windows of the whole records before the cut are made.
int FReadWindowLayouts(int fn, const SwDocPair* rgpair, int cpair, uint32_t verWriter, int* pcMade)
{
    *pcMade = 0;
    struct Made {
        SwLayoutRec rec;
        Sw*         psw;
    };
    std::vector<Made> made;
    bool fReadOk = true;
    bool fOverLogged = false;
    for (;;) {
        SwLayoutRec rec;
        if (!FReadFn(fn, &rec, sizeof rec)) {
            fReadOk = false;
            break;
        }
        if (rec.idSw == 0)
            break;
        Doc* pdoc = PdocOfId(rec.idDoc, rgpair, cpair);
        // The record is skipped but reading goes on. Links to its number find no window later and
        // become null.
        if (!pdoc)
            continue;
        // Records over the limit are still read up to the end record, so that the file position is
        // right for whatever follows; the message is logged once.
        if (made.size() >= static_cast<size_t>(cswLayoutMax)) {
            if (!fOverLogged)
                LogError("More than %d window layouts: the rest are skipped", cswLayoutMax);
            fOverLogged = true;
            continue;
        }
        Sw* psw = SwNew(pdoc, true);
        if (!psw)
            continue;
        psw->grf |= fSwSelDrawn;
        SelFromWords(&psw->sel, pdoc, rec.rgwSel, false);
        made.push_back({rec, psw});
    }
    auto recordOf = [&](uint32_t id) -> Sw* {
        // Looked up by stored number, not by position, because skipped records leave gaps: if
        // record 2 of 3 was skipped, number 3 is at index 1.
        for (const Made& m : made)
            if (id && m.rec.idSw == id)
                return m.psw;
        return nullptr;
    };
    // A separate pass, because a record may name a partner or link that comes later in the file
    // and had no window record yet when it was read.
    for (Made& m : made) {
        m.psw->pswPartner = recordOf(m.rec.idPartner);
        m.psw->pswLink = recordOf(m.rec.idLink);
    }
    MdiHideClient();
    for (Made& m : made) {
        // Fixes to the copies for older writers must come before SwCreateFromLayout, which gets
        // the record.
        if (verWriter < 0x03000014)   // 3.00.0020: no symbol pane width of its own
            m.rec.dxSymPane = m.rec.xText - m.rec.dxMargin;
        if (verWriter < 0x0300008a)   // 3.00.0138: vertical bars always shown
            m.rec.grf |= fLayVertBar;
        if (SwCreateFromLayout(m.psw, &m.rec))
            ++*pcMade;
    }
    MdiShowClient();
    if (Sw* psw = PswCurrent())
        SwInvalidate(psw);
    // 0 reports a short read even though windows were made, so callers need *pcMade to know how
    // many.
    return fReadOk ? 1 : 0;
}

// SwOnLinesMoved moves the top line of every window for lines moved above it; lines inserted at
// the top line itself leave it there (the window is repainted whole), and only for the current
// window does the top follow them, so that the text it showed stays in view.
void SwAdjustScrollForLines(Doc* pdoc, int32_t ln, int32_t delta)
{
    Sw* psw = PswCurrent();
    // Does nothing for deletions, for lines inserted elsewhere or for a window not flagged
    // fSwInvalid.
    if (!psw || psw->pdoc != pdoc || delta <= 0 || ln != psw->lnTop || !(psw->grf & fSwInvalid))
        return;
    int32_t lnLast = pdoc->cln - 1;   // the count is already the new one
    psw->lnTop = static_cast<int32_t>(std::min<int64_t>(int64_t{psw->lnTop} + delta, std::max(0, lnLast)));
}
