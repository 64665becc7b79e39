// history.cpp: the navigation history ring.
#include "doc/history.h"
#include "commands/cmdhandlers.h"
#include "doc/doc.h"
#include "doc/docmrk.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include <algorithm>
#include <cstdlib>

namespace {

// Keeps a ring of visited places and moves the caret among them. An entry holds a document and a
// mark id, and its line is looked up in the mark list at each use, so an entry whose mark is gone
// is passed over. Looking up the current place also moves iCur to the entry found, and PushPlace
// writes into the slot after it. Back, forward and toggle push the caret first, then skip entries
// near it, then show what is left through ShowEntry.
constexpr int cbHistoryHeader = 32;
HistoryRing* pring;
bool fToggled;

int32_t IdOfLastMark(MarkList* pmrkl) { return pmrkl->At(pmrkl->count - 1)->id; }

// The outputs are written when the mark is found and left alone otherwise.
bool FEntryPlace(const HistoryEntry* pe, int32_t* pln, int32_t* pich)
{
    MarkList* pmrkl = PmrklOfDocIf(pe->doc, kmrkHistory, false);
    int iElem = ImarkFindById(pmrkl, pe->id);
    if (iElem < 0)
        return false;
    *pln = pmrkl->At(iElem)->ln;
    *pich = pmrkl->At(iElem)->ich;
    return true;
}

// Walks from the current index by step (wrapping), at most count entries.
int FHistoryWalk(int step, Doc** ppdoc, int32_t* pln, int32_t* pich)
{
    if (!pring || pring->iCur < 0 || pring->count == 0)
        return 0;
    int c = pring->count;
    int i = pring->iCur % c;
    // Each entry is tried at most once, so a ring of dead entries ends the walk with 0 and iCur
    // unchanged.
    for (int n = 0; n < c; ++n) {
        const HistoryEntry* pe = pring->At(i);
        if (FEntryPlace(pe, pln, pich)) {
            pring->iCur = i;
            *ppdoc = pe->doc;
            return 1;
        }
        // Adding c keeps a backward step from going negative: with 5 entries, from 0 by -1 gives
        // 4.
        i = (i + step + c) % c;
    }
    return 0;
}

void StepCur(int step)
{
    if (!pring || pring->count == 0) {
        if (pring)
            pring->iCur = -1;
        return;
    }
    // The second modulo brings a negative remainder back into range.
    pring->iCur = ((pring->iCur + step) % pring->count + pring->count) % pring->count;
}

Sw* PswCurWithDoc() { Sw* psw = PswCurrent(); return psw && psw->pdoc ? psw : nullptr; }

// Passes over entries near the caret in the current document: within 10 lines, or on its very
// line when the selection is extended.
int FSkipNear(int step, bool fExtended, int (*pfnFind)(Doc**, int32_t*, int32_t*), Doc** ppdoc, int32_t* pln,
              int32_t* pich)
{
    Sw* psw = PswCurWithDoc();
    int32_t lnCaret = psw ? psw->sel.lnFirst : 0;
    // The comparison is strict: 10 passes over distances 0 to 9, and 1 passes over the caret's own
    // line.
    int32_t dlnNear = fExtended ? 1 : 10;
    // Bounded by the entry count, so when every place is near, the last one found is used.
    for (int n = 0; psw && n < pring->count; ++n) {
        if (*ppdoc != psw->pdoc || std::llabs(int64_t{*pln} - lnCaret) >= dlnNear || pring->count <= 1)
            break;
        StepCur(step);
        if (!pfnFind(ppdoc, pln, pich))
            return 0;
    }
    return 1;
}

// A history mark keeps the selection it was pushed with in two fields only link ends use: lnTarget
// holds the lines it spans plus one (0 for a caret) and iPartner the index its last line ends at.
// The span moves with the mark when lines change above it.
MarkEntry* PmarkOfEntry(const HistoryEntry* pe)
{
    MarkList* pmrkl = PmrklOfDocIf(pe->doc, kmrkHistory, false);
    int iElem = ImarkFindById(pmrkl, pe->id);
    return iElem < 0 ? nullptr : pmrkl->At(iElem);
}

void SetMarkExtent(MarkEntry* pmark, const Sel* psel)
{
    bool fRange = psel && !(psel->flags & fSelRect) && (psel->lnLast != psel->lnFirst || psel->ichLim != psel->ichFirst);
    pmark->lnTarget = fRange ? psel->lnLast - psel->lnFirst + 1 : 0;
    pmark->iPartner = fRange ? psel->ichLim : 0;
}

// Shows the current entry's place with its caret, and its selection when it was pushed with one.
void ShowEntry(Doc* pdoc, int32_t ln, int32_t ich)
{
    if (!SwShowDocSetCaret(pdoc, ln, ich))
        return;
    // Relies on the caller having just settled iCur on the entry being shown.
    const MarkEntry* pmark = pring && pring->iCur >= 0 ? PmarkOfEntry(pring->At(pring->iCur)) : nullptr;
    Sw* psw = PswCurrent();
    if (!pmark || pmark->lnTarget <= 0 || !psw || psw->pdoc != pdoc)
        return;
    int32_t lnLast = std::min<int64_t>(int64_t{ln} + pmark->lnTarget - 1, pdoc->cln - 1);
    // Edits may have left the end before the start; then the caret alone is shown.
    if (lnLast < ln || (lnLast == ln && pmark->iPartner < ich))
        return;
    SwSetSel(psw, ln, ich, lnLast, pmark->iPartner);
}

}  // namespace

int HistoryInit()
{
    if (pring)
        return 1;
    pring = static_cast<HistoryRing*>(HplNewCb(cbHistoryHeader, sizeof(HistoryEntry), 20, true));
    if (!pring)
        return 0;
    // The first push then goes to slot 0.
    pring->iCur = -1;
    fToggled = false;
    return 1;
}

void HistoryFree()
{
    FreeHpl(pring);
    pring = nullptr;
}

HistoryRing* PhistoryRing() { return pring; }

namespace {

int PushPlace(Doc* pdoc, int32_t ln, int32_t ich, const Sel* psel)
{
    if (!pdoc || ln < 0 || ln >= pdoc->cln || (!pring && !HistoryInit()))
        return 0;
    Doc* pdocCur;
    int32_t lnCur, ichCur;
    // A place on the current entry's line adds nothing, and that entry keeps its old index and
    // selection.
    if (FHistoryCur(&pdocCur, &lnCur, &ichCur) && pdocCur == pdoc && lnCur == ln)
        return 1;
    MarkList* pmrkl = PmrklOfDoc(pdoc, kmrkHistory);
    if (!pmrkl || !FInsertMarkAt(pmrkl, pmrkl->count, tmrkHistory, ln, ich, ""))
        return 0;
    SetMarkExtent(pmrkl->At(pmrkl->count - 1), psel);
    // FInsertMarkAt draws the id itself, so it is read back from the mark just put at the end of
    // the list.
    HistoryEntry entry{pdoc, IdOfLastMark(pmrkl)};
    // After slot 99 comes slot 0. Entries beyond the slot written stay in the ring.
    int iSlot = pring->iCur + 1;
    if (iSlot >= cHistoryMax)
        iSlot = 0;
    if (iSlot < pring->count) {
        HistoryEntry* pe = pring->At(iSlot);
        // The overwritten entry's mark is deleted too, perhaps in another document; otherwise no
        // entry would refer to it. Ids, unlike indexes, survive that deletion.
        MarkList* pmrklOld = PmrklOfDocIf(pe->doc, kmrkHistory, false);
        int iName = InameOfMarkId(pmrklOld, pe->id);
        if (iName >= 0)
            MrklDeleteAt(pmrklOld, iName);
        *pring->At(iSlot) = entry;
    } else if (!FAppendToPl(pring, &entry)) {
        // Without a ring entry the new mark is taken back.
        MrklDeleteAt(pmrkl, InameOfMark(pmrkl, pmrkl->count - 1));
        return 0;
    } else {
        iSlot = pring->count - 1;
    }
    pring->iCur = iSlot;
    fToggled = false;
    return 1;
}

}  // namespace

int HistoryPush(Doc* pdoc, int32_t ln, int32_t ich) { return PushPlace(pdoc, ln, ich, nullptr); }

void HistoryPushCurPos()
{
    if (Sw* psw = PswCurWithDoc())
        PushPlace(psw->pdoc, psw->sel.lnFirst, psw->sel.ichFirst, &psw->sel);
}

int FHistoryCur(Doc** ppdoc, int32_t* pln, int32_t* pich) { return FHistoryWalk(-1, ppdoc, pln, pich); }

int FHistoryCurForward(Doc** ppdoc, int32_t* pln, int32_t* pich) { return FHistoryWalk(1, ppdoc, pln, pich); }

void HistoryGo(bool fSkipNear)
{
    Sw* psw = PswCurWithDoc();
    Doc* pdoc;
    int32_t ln, ich;
    if (!psw || !FHistoryCur(&pdoc, &ln, &ich))
        return;
    if (fSkipNear && !FSkipNear(-1, psw->sel.fExtended != 0, FHistoryCur, &pdoc, &ln, &ich))
        return;
    ShowEntry(pdoc, ln, ich);
}

int HistoryBack()
{
    // Pushing first lets a later forward step return here. The entry just pushed is near the
    // caret, so the skip passes it.
    HistoryPushCurPos();
    HistoryGo(true);
    return 0;
}

int HistoryForward()
{
    Sw* psw = PswCurWithDoc();
    bool fExtended = psw && psw->sel.fExtended;
    HistoryPushCurPos();
    // The forward walk tests the current index first, so without this step it would find the place
    // just left.
    StepCur(1);
    Doc* pdoc;
    int32_t ln, ich;
    if (!FHistoryCurForward(&pdoc, &ln, &ich))
        return 2;
    if (!FSkipNear(1, fExtended, FHistoryCurForward, &pdoc, &ln, &ich))
        return 2;
    ShowEntry(pdoc, ln, ich);
    return 0;
}

void HistoryGoCurrent() { HistoryGo(false); }

int HistoryToggle()
{
    // Must come before the test: a push that adds an entry clears fToggled, so after the caret has
    // moved to another line the toggle starts by going back again. On the same line the push
    // changes nothing and the toggle goes forward.
    HistoryPushCurPos();
    if (fToggled) {
        HistoryForward();
    } else {
        HistoryPushCurPos();
        HistoryGo(true);
    }
    fToggled = !fToggled;
    return 0;
}

void HistoryDeleteAt(HistoryRing* pr, int index)
{
    if (!pr || index < 0 || index >= pr->count)
        return;
    DeleteFromPl(pr, index, 1);
    // With iCur 5, deleting entry 3 gives 4. Deleting entry 0 while it is current stays at 0 if
    // entries remain. The mark itself is not deleted.
    if (pr->iCur >= index) {
        --pr->iCur;
        if (pr->iCur < 0 && pr->count > 0)
            pr->iCur = 0;
    }
    if (pr->count == 0)
        pr->iCur = -1;
}

void HistoryRemoveDoc(Doc* pdoc)
{
    if (!pring)
        return;
    // From the end, since a deletion moves the later entries down.
    for (int i = pring->count - 1; i >= 0; --i)
        if (pring->At(i)->doc == pdoc)
            HistoryDeleteAt(pring, i);
}

int HistoryCmd(int icmd)
{
    if (icmd == 106)
        return HistoryForward();
    if (icmd == 107)
        return HistoryToggle();
    return HistoryBack();
}
