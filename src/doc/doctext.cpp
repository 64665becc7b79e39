// doctext.cpp: document text views.
#include "doc/doctext.h"
#include "doc/docfetch.h"
#include "doc/sln.h"
#include "lang/langbase.h"
#include "lang/tokline.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/util.h"
#include <cstring>

namespace {

// Turns a range of a document's lines into one contiguous buffer and maps offsets in it back to
// line positions. FDocTextViewGetRange normalizes the request, serves it from the buffer when it
// lies inside the range built, and otherwise has FLoadBufferFromDoc build it anew. Both paths
// leave ibBase at the start of the range served, and the two mapping functions count from that
// base, so offsets belong to the latest request. The entries array ties each line read to its
// buffer offset and is searched in both directions. Edits mark the text stale or drop it, and
// ResetText returns the view to having no text.
void ResetText(DocTextView* pv)
{
    FreePv(pv->pchText);
    FreePv(pv->entries);
    pv->pchText = nullptr;
    pv->entries = nullptr;
    pv->ibEnd = 0;
    pv->cEntries = 0;
    pv->lnFrom = -1;
    pv->ichFrom = pv->lnTo = pv->ichTo = 0;
    pv->ibBase = 0;
    pv->iEntryCache = -1;
}

// An index past the line limit names the start of the next line.
void NormalizePos(int32_t* pln, int* pich)
{
    if (*pich > 4095) {
        ++*pln;
        *pich = 0;
    }
}

void ClampToLine(Doc* pdoc, int32_t ln, int* pich)
{
    if (ln >= 0 && ln < pdoc->cln && *pich > 0) {
        int cch = CchLineOfDoc(pdoc, ln);
        if (*pich > cch)
            *pich = cch;
    }
}

// Positions in order: (ln1, ich1) at or before (ln2, ich2).
bool FAtOrBefore(int32_t ln1, int ich1, int32_t ln2, int ich2) { return ln1 < ln2 || (ln1 == ln2 && ich1 <= ich2); }

// Builds the text of the range; the text pointer and count are relative to the new base.
bool FLoadBufferFromDoc(DocTextView* pv, int32_t lnFrom, int ichFrom, int32_t lnTo, int ichTo, const char** ppch,
                        int32_t* pcch)
{
    Doc* pdoc = pv->doc;
    ResetText(pv);
    ++pv->cLoads;
    // An end at index 0 takes nothing from lnTo, so the whole document, asked for as (cln, 0),
    // ends with line cln - 1.
    int32_t lnLast = ichTo == 0 ? lnTo - 1 : lnTo;
    if (lnLast > pdoc->cln - 1)
        lnLast = pdoc->cln - 1;
    int64_t cb0 = 0;
    int32_t cln = lnLast >= lnFrom ? lnLast - lnFrom + 1 : 0;
    for (int32_t ln = lnFrom; ln <= lnLast; ++ln)
        cb0 += CbStoredLine(pdoc, ln);
    // Stored bytes, CR LF for each line and the closing NUL: three lines of 10 bytes need 30 + 6 +
    // 1 = 37. The limit below keeps offsets within int32_t.
    int64_t cbBuf = cb0 + 2 * int64_t(cln) + 1;
    if (cbBuf > 0x7FFFFFF0) {
        ErcRaiseLowMemory();
        return false;
    }
    pv->pchText = static_cast<char*>(PvAllocNoZero(static_cast<uint32_t>(cbBuf)));
    // One entry more than there are lines, for the final entry that closes the last line. cEntries
    // counts the lines alone, so that entry sits at entries[cEntries].
    pv->entries = static_cast<DocTextViewEntry*>(PvAllocNoZero(static_cast<uint32_t>(sizeof(DocTextViewEntry) * (size_t(cln) + 1))));
    if (!pv->pchText || !pv->entries) {
        ResetText(pv);
        return false;
    }
    FilteredReader rd;
    InitFilteredReader(&rd);
    int32_t ib = 0;
    int32_t cchTail = 0;
    // An empty range skips the reader and still gets a valid index: from (5, 0) to (5, 0) lnLast
    // is 4 and the final entry is {5, 0}.
    if (cln > 0) {
        if (!BeginFilteredRead(pdoc, lnFrom, pv->fStripComments, pv->fCommentsOnly, pv->fSkipInactive,
                               pv->fBlankStrings, true, pv->fInterruptible, ' ', &rd)) {
            ResetText(pv);
            return false;
        }
        Sln sln;
        int32_t ln;
        // The reader may leave lines out, so fewer than cln entries can result, and each keeps its
        // own line number.
        while (pv->cEntries < cln && ReadFilteredLine(&rd, &ln, &sln)) {
            if (ln > lnLast)
                break;
            if (ib + sln.cch + 2 > cbBuf - 1)
                break;   // never: the buffer holds every stored byte plus a line end per line
            pv->entries[pv->cEntries++] = {ln, ib};
            memcpy(pv->pchText + ib, sln.rgch, sln.cch);
            ib += sln.cch;
            // The last line is stored whole so that later requests can be mapped in it; the count
            // given out stops at ichTo. With 10 characters and ichTo 4 the tail is 6 + 2 = 8.
            if (ln == lnTo && ichTo > 0)
                cchTail = sln.cch > ichTo ? sln.cch - ichTo + 2 : 2;
            pv->pchText[ib++] = '\r';
            pv->pchText[ib++] = '\n';
        }
    }
    pv->entries[pv->cEntries] = {lnLast + 1, ib};
    pv->ibEnd = ib;
    pv->pchText[ib] = 0;
    pv->lnFrom = lnFrom;
    pv->ichFrom = ichFrom;
    pv->lnTo = lnTo;
    pv->ichTo = ichTo;
    // ichFrom applies when lnFrom itself was read. If that line was left out, the text starts at
    // the first line that was.
    int32_t ibStart = pv->cEntries > 0 && pv->entries[0].ln == lnFrom ? ichFrom : 0;
    if (ibStart > ib)
        ibStart = ib;
    pv->ibBase = ibStart;
    *ppch = pv->pchText + ibStart;
    *pcch = ib - ibStart - cchTail;
    // An end before the start on one line gives an empty range: 10 characters from 7 to 4 count 12
    // - 7 - 8 = -3.
    if (*pcch < 0)
        *pcch = 0;
    return true;
}

// The entry at or before offset ib (absolute), starting from the cached one.
int IEntryOfIb(DocTextView* pv, int32_t ib)
{
    int c = pv->cEntries;
    int i = pv->iEntryCache;
    // A neighbouring entry exists even for the last line, since the final entry follows it.
    if (i >= 0 && i < c && pv->entries[i].ib <= ib && ib < pv->entries[i + 1].ib)
        return i;
    int lo = 0, hi = c;   // entries[c] is the final entry
    while (lo < hi) {
        // Rounded up, because lo = mid would otherwise loop forever once hi is lo + 1.
        int mid = (lo + hi + 1) / 2;
        if (pv->entries[mid].ib <= ib)
            lo = mid;
        else
            hi = mid - 1;
    }
    pv->iEntryCache = lo;
    return lo;
}

}  // namespace

bool FDocEnsureTextView(Doc* pdoc)
{
    if (pdoc->textView)
        return true;
    auto* pv = static_cast<DocTextView*>(PvAlloc(sizeof(DocTextView)));
    if (!pv)
        return false;
    pv->doc = pdoc;
    // -1 means no range built and no entry cached; 0 would name real ones.
    pv->lnFrom = -1;
    pv->iEntryCache = -1;
    pdoc->textView = pv;
    pdoc->textViewHolds = 0;
    pdoc->fTextViewStale = 0;
    return true;
}

void FDocTextViewSetOptions(Doc* pdoc, const DocTextViewOptions* popt)
{
    if (!FDocEnsureTextView(pdoc))
        return;
    DocTextView* pv = pdoc->textView;
    // fInterruptible is stored but not compared, so changing it alone keeps the built text.
    bool fChanged = pv->fStripComments != popt->fStripComments || pv->fCommentsOnly != popt->fCommentsOnly ||
                    pv->fSkipInactive != popt->fSkipInactive || pv->fBlankStrings != popt->fBlankStrings ||
                    pv->fSuspendParsing != popt->fSuspendParsing;
    pv->fStripComments = popt->fStripComments;
    pv->fCommentsOnly = popt->fCommentsOnly;
    pv->fSkipInactive = popt->fSkipInactive;
    pv->fBlankStrings = popt->fBlankStrings;
    pv->fSuspendParsing = popt->fSuspendParsing;
    pv->fInterruptible = popt->fInterruptible;
    if (fChanged)
        ResetText(pv);
}

bool FDocTextViewGetRange(Doc* pdoc, int32_t lnFrom, int ichFrom, int32_t lnTo, int ichTo, const char** ppch,
                          int32_t* pcch)
{
    *ppch = "";
    *pcch = 0;
    if (!FDocEnsureTextView(pdoc))
        return false;
    DocTextView* pv = pdoc->textView;
    if (pdoc->fTextViewStale) {
        ResetText(pv);
        pdoc->fTextViewStale = 0;
    }
    // This comes before the clamping, which would turn index 4096 into the end of the same line
    // instead of the next line's start.
    NormalizePos(&lnFrom, &ichFrom);
    NormalizePos(&lnTo, &ichTo);
    // A position past its line's text is the line's end, whether the text is built or served.
    ClampToLine(pdoc, lnFrom, &ichFrom);
    ClampToLine(pdoc, lnTo, &ichTo);
    if (pv->lnFrom >= 0 && pv->pchText && FAtOrBefore(pv->lnFrom, pv->ichFrom, lnFrom, ichFrom) &&
        FAtOrBefore(lnTo, ichTo, pv->lnTo, pv->ichTo)) {
        // Both offsets are taken before the base moves, as they are relative to it. With base 20
        // and offsets 15 and 40, the new base is 35 and the count 25.
        int32_t ibStart = IbOfTextPos(pv, lnFrom, ichFrom);
        int32_t ibEnd = IbOfTextPos(pv, lnTo, ichTo);
        pv->ibBase += ibStart;
        *ppch = pv->pchText + pv->ibBase;
        *pcch = ibEnd - ibStart;
        return true;
    }
    // Parsing runs only from the idle loop, which cannot run while the text is built.
    bool fOk = FLoadBufferFromDoc(pv, lnFrom, ichFrom, lnTo, ichTo, ppch, pcch);
    if (!fOk) {
        *ppch = "";
        *pcch = 0;
    }
    return fOk;
}

bool FDocTextViewWhole(Doc* pdoc, const char** ppch, int32_t* pcch)
{
    return FDocTextViewGetRange(pdoc, 0, 0, pdoc->cln, 0, ppch, pcch);
}

void DocPosOfTextOffset(LnIch* ppos, Doc* pdoc, int32_t ib)
{
    DocTextView* pv = pdoc->textView;
    if (!pv) {
        ppos->ln = ppos->ich = -1;
        return;
    }
    if (!pv->entries) {
        ppos->ln = ppos->ich = 0;
        return;
    }
    int32_t ibAbs = ib + pv->ibBase;
    int i = IEntryOfIb(pv, ibAbs);
    ppos->ln = pv->entries[i].ln;
    // Offsets on the CR or LF give indexes past the line's text: 10 or 11 for a line of 10
    // characters.
    ppos->ich = ibAbs - pv->entries[i].ib;
    if (i == pv->cEntries)
        ppos->ich = 0;
}

int32_t IbOfTextPos(DocTextView* pv, int32_t ln, int ich)
{
    if (!pv->entries || pv->cEntries == 0)
        return 0;
    if (ln < pv->entries[0].ln || (ln == pv->entries[0].ln && ich < 0))
        return 0;
    if (ln >= pv->entries[pv->cEntries].ln)
        return pv->ibEnd - pv->ibBase;
    int i = pv->iEntryCache;
    // Callers that move line by line hit the cached entry or the one after it, without a search.
    if (!(i >= 0 && i < pv->cEntries && pv->entries[i].ln == ln)) {
        if (i >= 0 && i + 1 < pv->cEntries && pv->entries[i + 1].ln == ln) {
            ++i;
        } else {
            int lo = 0, hi = pv->cEntries - 1;
            while (lo < hi) {
                int mid = (lo + hi + 1) / 2;
                if (pv->entries[mid].ln <= ln)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            i = lo;
            if (pv->entries[i].ln != ln)
                return pv->entries[i + 1].ib - pv->ibBase;   // a line left out: where the next one starts
        }
        pv->iEntryCache = i;
    }
    int32_t ibLineEnd = pv->entries[i + 1].ib;
    int32_t ib = pv->entries[i].ib + ich;
    // The limit includes the line end, so index 50 on a line of 10 characters gives 12.
    if (ib > ibLineEnd)
        ib = ibLineEnd;
    return ib - pv->ibBase;
}

bool FDocTextViewHasText(Doc* pdoc)
{
    DocTextView* pv = pdoc->textView;
    return pv && pv->lnFrom >= 0 && pv->pchText && pv->ibEnd > 0;
}

void DocTextViewHold(Doc* pdoc) { ++pdoc->textViewHolds; }

void DocTextViewRelease(Doc* pdoc)
{
    // A release without a hold is ignored. The last one drops a text that went stale in the
    // meantime.
    if (pdoc->textViewHolds <= 0)
        return;
    if (--pdoc->textViewHolds == 0 && pdoc->fTextViewStale && pdoc->textView) {
        ResetText(pdoc->textView);
        pdoc->fTextViewStale = 0;
    }
}

void DocTextViewFree(Doc* pdoc)
{
    DocTextView* pv = pdoc->textView;
    if (!pv || pdoc->textViewHolds > 0)
        return;
    ResetText(pv);
    FreePv(pv);
    pdoc->textView = nullptr;
    pdoc->fTextViewStale = 0;
}

void DocTextViewDropText(Doc* pdoc)
{
    // The view keeps its options and hold count, and the next request builds the text again.
    if (pdoc->textView)
        ResetText(pdoc->textView);
}
